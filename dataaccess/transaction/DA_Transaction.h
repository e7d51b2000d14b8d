// The transaction: one server transaction over one or more connections. It builds the
// transaction parameter block from its settings and starts the server transaction with one
// existence block per connection; around the server calls it keeps a state machine of pending
// work, fires its own and the session's events and tells its transaction links (and through
// them the statements and datasets bound to it) about every step. It also watches how long the
// server transaction has been open (timeouts and the oldest-active checks), coordinates its
// datasets when it ends (commit actions, post-all, cached updates) and keeps the record-change
// cache.
//
// Files: DA_Transaction.cpp (construction, settings, state, start), DA_TransactionEnd.cpp
// (commit, rollback, retaining forms, server calls), DA_TransactionTimeouts.cpp (timeout
// settings, oldest-active checks, pausing), DA_TransactionDatasets.cpp (commit actions,
// post/cancel all, cached updates, closing, immediate execution), DA_TransactionLink.cpp.
#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "DA_Component.h"
#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_ConnectionLink.h"
#include "DA_StringList.h"
#include "DA_TransactionClients.h"
#include "DA_TransactionConsts.h"
#include "PublishedProps.h"
#include "Variants.h"

class TDA_Transaction;
class TDA_TransactionLink;
class TDA_TransactionDMLCache;

enum TDA_Isolation { tiConcurrency, tiConsistency, tiCommitted };
MORVELT_ENUM_NAMES(TDA_Isolation, u"tiConcurrency", u"tiConsistency", u"tiCommitted")

enum TDA_TransactionState {
  tsNone,
  tsInactivePending,
  tsInactive,
  tsActivePending,
  tsActive,
  tsSavePointPending,
  tsLosePointPending,
  tsCommitRetainingPending,
  tsCommitPending,
  tsCommitRefreshPending,
  tsRollbackRetainingPending,
  tsRollbackPending,
  tsRollbackRefreshPending
};
using TDA_TransactionStates = Set<TDA_TransactionState>;
// The states of an end operation under way (the lose point is not one of them).
inline const TDA_TransactionStates PendingTransactionStates{
    tsSavePointPending,      tsCommitRetainingPending,   tsCommitPending,
    tsCommitRefreshPending,  tsRollbackRetainingPending, tsRollbackPending,
    tsRollbackRefreshPending};

enum TDA_TransactionEventType {
  tetBeforeAssignment,
  tetAfterAssignment,
  tetBeforeStart,
  tetAfterStart,
  tetBeforeCommit,
  tetAfterCommit,
  tetBeforeCommitRetaining,
  tetAfterCommitRetaining,
  tetBeforeSavePoint,
  tetAfterSavePoint,
  tetBeforeRollback,
  tetAfterRollback,
  tetBeforeRollbackRetaining,
  tetAfterRollbackRetaining,
  tetBeforeLosePoint,
  tetAfterLosePoint,
  tetBeforeEnd,
  tetAfterEnd,
  tetOnPostPendingChanged,
  tetOnCachedUpdatePendingChanged,
  tetOnStatusChanged,
  tetBeforeApplyUpdates,
  tetAfterApplyUpdates
};

// What a component asks its transaction for (CheckTransaction).
enum TDA_TransactionMode {
  tmUnknown,
  tmUnknownRead,
  tmUnknownWrite,
  tmPrepare,
  tmReadCursor,
  tmReadRecord,
  tmReadCurRec,
  tmReadBlob,
  tmWriteDML,
  tmWriteDDL,
  tmWriteBlob,
  tmExecProcRead,
  tmExecProcWrite,
  tmGenID,
  tmStartTran,
  tmCommitTran,
  tmSavePointTran,
  tmRollbackTran
};
bool IsWriteTransactionMode(TDA_TransactionMode Mode);

using TDA_TransactionEvent = TEvent<void(TObject* Sender)>;
using TDA_CustomizeTPBEvent =
    TEvent<void(TObject* Sender, TDA_Connection* AConnection, Integer& BufInd, char*& Buffer)>;
using TDA_TransactionCanPauseEvent = TEvent<void(TObject* Sender, bool& CanPause)>;
using TDA_TransactionLinkEvent =
    TEvent<void(TDA_TransactionLink* Sender, TDA_Transaction* ATransaction)>;
using TDA_TransactionLinkProcessEvent =
    TEvent<void(TDA_TransactionLink* Link, TDA_TransactionEventType Event)>;

// Drops a connection's cached schema after DDL; installed by the schema cache once it exists.
using TDA_SchemaInvalidateHook = void (*)(TDA_Connection* AConnection);
extern TDA_SchemaInvalidateHook DA_SchemaCacheInvalidate;

// One transaction existence block as the client's start call reads it: the client header does
// not declare it, so it is declared here with the natural layout of the platform (8-byte
// pointers, the length a 32-bit integer padded to the next pointer).
struct TDA_TEB {
  isc_db_handle* db_ptr;
  ISC_LONG tpb_len;
  char* tpb_ptr;
};

// ---------------------------------------------------------------------------------------------
// The timeout settings of a transaction. Times count in units of 1/88400 of a day.
class TDA_TimeoutProps : public TPersistent {
  MORVELT_CLASS_PROPS(TDA_TimeoutProps, TPersistent)
public:
  explicit TDA_TimeoutProps(TDA_Transaction* /*ATransaction*/) {}
  // Copies every setting except DisableCheckOATFromError.
  void Assign(TPersistent* Source) override;

  Word AllowCheckOAT() const { return FAllowCheckOAT; }
  void SetAllowCheckOAT(Word V) { FAllowCheckOAT = V; }
  bool IsAllowCheckOATStored() const { return FAllowCheckOAT != FDefaultAllowCheckOAT; }
  Word Attempt() const { return FAttempt; }
  void SetAttempt(Word V) { FAttempt = V; }
  Integer AttemptMaxRows() const { return FAttemptMaxRows; }
  void SetAttemptMaxRows(Integer V) { FAttemptMaxRows = V; }
  Word AttemptTicks() const { return FAttemptTicks; }
  void SetAttemptTicks(Word V) { FAttemptTicks = V; }
  Word AttemptRetry() const { return FAttemptRetry; }
  void SetAttemptRetry(Word V) { FAttemptRetry = V; }
  Word NextAttempt() const { return FNextAttempt; }
  void SetNextAttempt(Word V) { FNextAttempt = V; }
  Cardinal PromptUser() const { return FPromptUser; }
  void SetPromptUser(Cardinal V) { FPromptUser = V; }
  // Kept and copied; nothing reads it.
  SmallInt PromptUserDuration() const { return FPromptUserDuration; }
  void SetPromptUserDuration(SmallInt V) { FPromptUserDuration = V; }
  SmallInt PromptUserRetry() const { return FPromptUserRetry; }
  void SetPromptUserRetry(SmallInt V) { FPromptUserRetry = V; }
  Word NextPromptUser() const { return FNextPromptUser; }
  void SetNextPromptUser(Word V) { FNextPromptUser = V; }
  Cardinal ForceClosed() const { return FForceClosed; }
  void SetForceClosed(Cardinal V) { FForceClosed = V; }
  bool DisableCheckOATFromError() const { return FDisableCheckOATFromError; }
  void SetDisableCheckOATFromError(bool V) { FDisableCheckOATFromError = V; }
  SmallInt DefaultAllowCheckOAT() const { return FDefaultAllowCheckOAT; }
  void SetDefaultAllowCheckOAT(SmallInt V) { FDefaultAllowCheckOAT = V; }

private:
  Word FAllowCheckOAT = 120;
  Word FAttempt = 1200;
  Integer FAttemptMaxRows = 5000;
  Word FAttemptTicks = 150;
  Word FAttemptRetry = 5;
  Word FNextAttempt = 900;
  Cardinal FPromptUser = 0;
  SmallInt FPromptUserDuration = 15;
  SmallInt FPromptUserRetry = 60;
  Word FNextPromptUser = 0;
  Cardinal FForceClosed = 0;
  bool FDisableCheckOATFromError = false;
  SmallInt FDefaultAllowCheckOAT = 120;
};

// ---------------------------------------------------------------------------------------------
class TDA_Transaction : public TDA_Component, public IDA_ConnectionTransaction {
  MORVELT_CLASS_PROPS(TDA_Transaction, TDA_Component)
public:
  explicit TDA_Transaction(TComponent* AOwner);
  ~TDA_Transaction() override;

  void SetSession(TDA_Session* Value) override;
  bool NeedPassiveMaintenance() override;
  void FindSession(TDA_Session*& ASession) override;
  void ProcessPassiveTasks(bool& IsDone, bool& IsWaiting, bool& IsAborted) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // ---- Connections ---------------------------------------------------------------------
  void AddConnection(TDA_Connection* C);
  void RemoveConnection(TDA_Connection* C);
  TDA_Connection* GetConnection(Integer Index) const;
  Integer GetConnectionCount() const { return static_cast<Integer>(FConnectionLinkList.size()); }
  Integer GetConnectionIndex(TDA_Connection* C) const;
  isc_db_handle* GetPdbHandles(Integer Index) const;
  virtual TDA_Connection* GetDA_Connection() { return GetConnection(0); }
  void SetDA_Connection(TDA_Connection* C) override { SetConnectionAt(0, C); }
  TDA_Connection* DA_Connection1() const { return GetConnection(1); }
  void SetDA_Connection1(TDA_Connection* C) { SetConnectionAt(1, C); }
  TDA_Connection* DA_Connection2() const { return GetConnection(2); }
  void SetDA_Connection2(TDA_Connection* C) { SetConnectionAt(2, C); }
  bool IsDA_ConnectionStored() const { return GetConnectionCount() > 0; }
  void SysRemoveConnection(TDA_Connection* C) override { RemoveConnection(C); }
  void ProcessConnectionEvent(TDA_ConnectionLink* Link, TDA_ConnectionEventType Event);
  void AskDatasetsBeforeClose() override;

  // ---- Bound components (kept by them) -------------------------------------------------
  void AddStatement(TDA_Component* S);
  void RemoveStatement(TDA_Component* S);
  void AddDataset(TDA_Component* D);
  void RemoveDataset(TDA_Component* D);
  void AddTransactionLink(TDA_TransactionLink* L);
  void RemoveTransactionLink(TDA_TransactionLink* L);
  Integer _TransactionLinkCount() const {
    return static_cast<Integer>(FTransactionLinkList.size());
  }
  Integer _ConnectionCount() const { return GetConnectionCount(); }
  Integer _StatementCount() const { return static_cast<Integer>(FStatementList.size()); }
  Integer _DatasetCount() const { return static_cast<Integer>(FDatasetList.size()); }
  TDA_Component* Statement(Integer I) const;
  TDA_Component* Dataset(Integer I) const;
  TDA_TransactionLink* TransactionLink(Integer I) const;

  // ---- Settings ------------------------------------------------------------------------
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  TDA_Isolation Isolation() const { return FIsolation; }
  void SetIsolation(TDA_Isolation Value);
  bool RecVersion() const { return FRecVersion; }
  void SetRecVersion(bool Value);
  Integer LockTimeout() const { return FLockTimeout; }
  void SetLockTimeout(Integer Value);
  bool LockWait() const { return FLockWait; }
  void SetLockWait(bool Value);
  virtual bool GetAutoCommit() { return FAutoCommit || FServerAutoCommit; }
  bool AutoCommit() { return GetAutoCommit(); }
  virtual bool IsAutoCommitStored() { return GetAutoCommit() && !FServerAutoCommit; }
  virtual void SetAutoCommit(bool Value);
  bool AutoCommitRetains() const { return FAutoCommitRetains; }
  void SetAutoCommitRetains(bool Value) { FAutoCommitRetains = Value; }
  bool ServerAutoCommit() const { return FServerAutoCommit; }
  virtual void SetServerAutoCommit(bool Value);
  bool NoAutoUndo() const { return FNoAutoUndo; }
  virtual void SetNoAutoUndo(bool Value);
  bool AnnounceFocus() const { return FAnnounceFocus; }
  void SetAnnounceFocus(bool Value) override;
  SmallInt TPBLength() const { return FTPBLength; }
  void SetTPBLength(SmallInt Value) { FTPBLength = Value; }
  TDA_StringList* ConfirmCancelPrompt() const { return FConfirmCancelPrompt.get(); }
  void SetConfirmCancelPrompt(TStrings* Value);
  TDA_StringList* ConfirmClosePrompt() const { return FConfirmClosePrompt.get(); }
  void SetConfirmClosePrompt(TStrings* Value);
  TDA_TimeoutProps* TimeoutProps() const { return FTimeoutProps.get(); }
  void SetTimeoutProps(TDA_TimeoutProps* Value) { FTimeoutProps->Assign(Value); }
  // The prompt texts travel when they hold lines.
  bool IsConfirmCancelPromptStored() const { return FConfirmCancelPrompt->Count() > 0; }
  bool IsConfirmClosePromptStored() const { return FConfirmClosePrompt->Count() > 0; }
  TDA_TransactionDMLCache* DMLCache() const { return FDMLCache.get(); }

  // ---- Start ---------------------------------------------------------------------------
  void StartTransaction();
  bool Started() const { return FtrHandle != 0; }
  void SetStarted(bool Value);
  void Activate();
  virtual bool SysStart();
  void SysBeforeStart();
  void SysAfterStart();
  void SysFailedStart();
  virtual void API_Start();

  // ---- End -----------------------------------------------------------------------------
  void Commit();
  void CommitRetaining();
  void Rollback();
  void RollbackRetaining();
  void SavePoint();
  void LosePoint();
  void Refresh(bool CommitChanges);
  void ChangeIsolation(TDA_Isolation Value, bool CommitChanges);
  void Close() override;
  TModalResult CloseWithConfirm(bool AllowCancel);
  TModalResult EndWithConfirm(bool AllowCancel);
  void PostAll();
  void CancelAll();
  void ApplyUpdates(const std::vector<IDA_TransactionDataset*>& Datasets);
  void ApplyUpdates(const std::vector<IDA_TransactionDataset*>& Datasets, TDA_Isolation AIsolation);
  void CancelUpdates(const std::vector<IDA_TransactionDataset*>& Datasets);
  void ExecuteImmediate(const String& Command, bool ForUpdates) override;
  void CloseDatasets();

  bool SysCommitBegin(bool ARefresh, bool APostAll);
  void SysCommitEnd(bool ARefresh);
  void SysCommit(bool ARefresh);
  bool SysRollbackBegin(bool ARefresh);
  void SysRollbackEnd(bool ARefresh);
  void SysRollback(bool ARefresh);
  void SysCommitRetaining(bool ASavePoint);
  void SysRollbackRetaining(bool ALosePoint);
  void SysProcessCommitAction(bool ABegin, bool ACommit, bool ARefresh);
  void SysPostAll(bool IncludeCached);
  void SysCancelAll(bool IncludeCached);
  void SysApplyUpdates(const std::vector<IDA_TransactionDataset*>& Datasets,
                       TDA_Isolation AIsolation);
  void SysCommitUpdates(const std::vector<IDA_TransactionDataset*>& Datasets);
  virtual void API_Commit();
  virtual void API_CommitRetaining();
  virtual void API_Rollback();
  virtual void API_RollbackRetaining();
  bool CheckLostConnection(ISC_STATUS ErrorCode, const TDA_StatusVector& Status);
  void SysBeforeEnd();
  void SysAfterEnd();

  // ---- Status --------------------------------------------------------------------------
  TDA_TransactionState TransactionState() const { return FTransactionState; }
  void SetTransactionState(TDA_TransactionState S);
  void ResetTransactionState(bool AfterEnd);
  bool TransactionIsActive() const;
  bool GetTransactionIsActive() override { return TransactionIsActive(); }
  bool TransactionOpen() const { return Started() || FInTransaction || TransactionIsActive(); }
  bool InTransaction() const { return FInTransaction; }
  void UpdateStatus();
  Int64 ActivateCount() const { return FActivateCount; }
  Int64 ActivateSequence() const { return FActivateSequence; }
  isc_tr_handle* PtrHandle() { return &FtrHandle; }
  isc_tr_handle trHandle() const { return FtrHandle; }
  bool ServerConnectionWasLost() const { return FServerConnectionWasLost; }
  void SetServerConnectionWasLost() override { FServerConnectionWasLost = true; }
  TDateTime StartedDateTime() const { return FStartedDateTime; }
  TDateTime LastStarted() const { return FLastStarted; }
  TDateTime LastStopped() const { return FLastStopped; }
  // How many times the server transaction has ended (a retaining end that had to commit or
  // roll back and start anew counts): a cursor opened before the count moved is gone.
  Cardinal ServerEnds() const { return FServerEnds; }
  // A server transaction started or ended by a text run past the component: the time stamps
  // its own start (started and last started) or end (last stopped) would have set.
  void StampServerStateChange(bool NowStarted);
  bool ClosePending() const { return FClosePending; }
  bool OATPending() const { return FOATPending; }

  // ---- Pending work (kept by datasets) -------------------------------------------------
  Integer PostPendingCount() const { return FPostPendingCount; }
  void SysAdjustPostPendingCount(Integer Delta);
  void SysAdjustCachedUpdatePendingCount(IDA_TransactionDataset* Dataset, bool Pending);
  Integer GetCachedUpdatePendingCount() const;
  Integer CachedUpdatePendingCount() const { return GetCachedUpdatePendingCount(); }
  void BeginPostPendingNotify() { ++FWantPostPendingChanged; }
  void EndPostPendingNotify() { --FWantPostPendingChanged; }
  void BeginCachedUpdatePendingNotify() { ++FWantCachedUpdatePendingChanged; }
  void EndCachedUpdatePendingNotify() { --FWantCachedUpdatePendingChanged; }
  Integer ActivatePendingCount() const { return FActivatePendingCount; }
  void AdjustActivatePendingCount(Integer Delta);
  Integer OpenCursors() const { return FOpenCursors; }
  void AdjustOpenCursors(Integer Delta) { FOpenCursors += Delta; }
  Integer PessimisticLockCount() const { return FPessimisticLockCount; }
  void AdjustPessimisticLockCount(Integer Delta) { FPessimisticLockCount += Delta; }
  // Record changes: announced to the other datasets, kept for the next end.
  void AddDMLCacheItem(TDA_Connection* AConnection, TComponent* ADataset, Integer ItemType,
                       const Variant& KeyFieldValues, const String& KeyFieldNames);

  // ---- Timeouts and pausing ------------------------------------------------------------
  void CheckOAT();
  void SysTimeOutAttempt(bool& IsDone);
  void SysTimeOutPromptUser();
  // Days since the server transaction last started; 0 when not started.
  double GetTimeActive() const;
  // Whether a setting T (in 1/88400-day units) is due.
  bool IsTimeDue(double T) const { return GetTimeActive() > T / DA_TimeoutUnitsPerDay; }
  bool Pause(bool CommitChanges);
  bool Resume(bool WithRestart);
  bool IsPaused() const { return FPaused > 0; }
  bool CanPause();
  void DisablePause();
  void EnablePause() {
    if (FPauseDisabled > 0) --FPauseDisabled;
  }
  bool IsPauseDisabled() const { return FPauseDisabled > 0; }
  bool IsPausePending() const { return FIsPausePending; }
  void DoPauseChanged() {
    if (FOnPauseChanged) FOnPauseChanged(this);
  }

  // ---- Focus ---------------------------------------------------------------------------
  void SetFocus() override;
  void DoGainFocus() { Fire(FOnGainFocus); }
  void DoLoseFocus() { Fire(FOnLoseFocus); }
  void SysBeforeExecDDL() {}
  void SysAfterExecDDL() {}

  // Hands Event to every transaction link in list order.
  void ProcessEvent(TDA_TransactionEventType Event);

  // ---- Events --------------------------------------------------------------------------
#define DA_TRANSACTION_EVENT(Type, N)    \
  const Type& N() const { return F##N; } \
  void Set##N(Type V) { F##N = std::move(V); }
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, BeforeStart)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, AfterStart)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, BeforeCommitRetaining)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, AfterCommitRetaining)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, BeforeSavePoint)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, AfterSavePoint)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, BeforeLosePoint)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, AfterLosePoint)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, BeforeRollbackRetaining)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, AfterRollbackRetaining)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, BeforeCommit)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, AfterCommit)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, BeforeRollback)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, AfterRollback)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, BeforeEnd)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, AfterEnd)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, OnGainFocus)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, OnLoseFocus)
  DA_TRANSACTION_EVENT(TDA_CustomizeTPBEvent, OnCustomizeTPB)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, OnPauseChanged)
  DA_TRANSACTION_EVENT(TDA_TransactionCanPauseEvent, OnGetCanPause)
  DA_TRANSACTION_EVENT(TDA_TransactionEvent, OnTimeoutPromptUser)
#undef DA_TRANSACTION_EVENT

protected:
  void DoBeforeStart() { Fire(FBeforeStart); }
  void DoAfterStart() { Fire(FAfterStart); }
  void DoBeforeCommit() { Fire(FBeforeCommit); }
  void DoAfterCommit() { Fire(FAfterCommit); }
  void DoBeforeCommitRetaining() { Fire(FBeforeCommitRetaining); }
  void DoAfterCommitRetaining() { Fire(FAfterCommitRetaining); }
  void DoBeforeSavePoint() { Fire(FBeforeSavePoint); }
  void DoAfterSavePoint() { Fire(FAfterSavePoint); }
  void DoBeforeLosePoint() { Fire(FBeforeLosePoint); }
  void DoAfterLosePoint() { Fire(FAfterLosePoint); }
  void DoBeforeRollback() { Fire(FBeforeRollback); }
  void DoAfterRollback() { Fire(FAfterRollback); }
  void DoBeforeRollbackRetaining() { Fire(FBeforeRollbackRetaining); }
  void DoAfterRollbackRetaining() { Fire(FAfterRollbackRetaining); }
  void DoBeforeEnd() { Fire(FBeforeEnd); }
  void DoAfterEnd() { Fire(FAfterEnd); }
  // Fires a session event (BeforeStart, AfterCommit, ...) with this transaction as sender.
  void FireSession(TNotifyEvent TDA_SessionBase::*Field);
  void DoCustomizeTPB(TDA_Connection* AConnection, Integer& BufInd, char*& Buffer);
  bool IsDestroying() const { return ComponentState().Contains(csDestroying); }
  // Asks whether to keep the open work and keeps it (applies the cached updates, or commits)
  // or drops it, with or without keeping the server transaction; DA_mrCancel when the user
  // cancelled, else DA_mrOk.
  TModalResult ConfirmEnd(bool AllowCancel, bool Retaining);
  void Fire(const TDA_TransactionEvent& E) {
    if (E && !IsDestroying()) E(this);
  }
  void SetConnectionAt(Integer Index, TDA_Connection* C);
  void SysAdjustPendingCount();
  bool HasPendingWork() const;
  void CloseWithLosses();
  void ResetPassiveMaintenance();
  // A copy of the dataset list (the list can change while it is walked).
  std::vector<IDA_TransactionDataset*> DatasetInterfaces() const;
  IDA_TransactionDataset* DatasetAt(Integer I) const;
  // Whether the dataset (a TDA_TranComponent) writes through this transaction.
  bool IsDMLTransactionOf(IDA_TransactionDataset* D);
  void ReleaseRowLocks();
  void AfterServerEnd(bool CommitTicks);
  void Monitor(const String& Text);
  void ExecuteStatement(TDA_Connection* C, const String& Command);
  void HandleInternal(Exception& E);
  // Refreshes the datasets after a rollback retaining (Hard: it was a rollback and a new start;
  // Gone: the datasets whose cursors GiveUpGoneCursors gave up for it).
  void RefreshAfterRollbackRetaining(bool Hard, const std::vector<TDA_Component*>& Gone = {});
  std::vector<TDA_Component*> GiveUpGoneCursors();

  isc_tr_handle FtrHandle = 0;
  std::vector<std::unique_ptr<TDA_ConnectionLink>> FConnectionLinkList;
  TDA_ComponentList FStatementList;
  TDA_ComponentList FDatasetList;
  std::vector<TDA_TransactionLink*> FTransactionLinkList;
  TDA_TransactionState FTransactionState = tsNone;
  bool FReadOnly = false;
  TDA_Isolation FIsolation = tiCommitted;
  bool FRecVersion = true;
  Integer FLockTimeout = 0;
  bool FLockWait = false;
  bool FAutoCommit = false;
  bool FAutoCommitRetains = true;
  bool FServerAutoCommit = false;
  bool FNoAutoUndo = false;
  bool FAnnounceFocus = false;
  Integer FPostPendingCount = 0;
  std::unique_ptr<std::vector<IDA_TransactionDataset*>> FCachedUpdatePendingList;
  Integer FActivatePendingCount = 0;
  bool FActivateIsHappening = false;
  // Set when a commit's closing steps begin (the server work is saved by then); Activate and
  // ApplyUpdates clear it, to tell a commit that went through from one that failed when a
  // failure comes out of it.
  bool FCommitClosing = false;
  std::unique_ptr<TDA_StringList> FConfirmCancelPrompt;
  std::unique_ptr<TDA_StringList> FConfirmClosePrompt;
  SmallInt FTPBLength = 1024;
  std::unique_ptr<TDA_TransactionDMLCache> FDMLCache;
  Integer FWantPostPendingChanged = 0;
  Integer FWantCachedUpdatePendingChanged = 0;
  Int64 FActivateCount = 0;
  Int64 FActivateSequence = 0;
  TDateTime FStartedDateTime = 0, FLastStarted = 0, FLastStopped = 0;
  Cardinal FServerEnds = 0;
  // The monotonic clock at the last start: the time active is measured on it, so a change of
  // the wall clock neither ends nor prolongs a transaction.
  UInt64 FLastStartedTicks = 0;
  Integer FPaused = 0;
  Integer FPauseDisabled = 0;
  bool FResumeFromCommit = false;
  bool FIsPausePending = false;
  Integer FOpenCursors = 0;
  bool FInTransaction = false;
  bool FClosePending = false;
  bool FOATPending = false;
  Integer FPessimisticLockCount = 0;
  std::unique_ptr<TDA_TimeoutProps> FTimeoutProps;
  bool FServerConnectionWasLost = false;
  // A rollback the server refused, raised once the end step has run.
  std::exception_ptr FDeferredError;
  TDA_TransactionEvent FBeforeStart, FAfterStart, FBeforeCommitRetaining, FAfterCommitRetaining,
      FBeforeSavePoint, FAfterSavePoint, FBeforeLosePoint, FAfterLosePoint,
      FBeforeRollbackRetaining, FAfterRollbackRetaining, FBeforeCommit, FAfterCommit,
      FBeforeRollback, FAfterRollback, FBeforeEnd, FAfterEnd, FOnGainFocus, FOnLoseFocus,
      FOnPauseChanged, FOnTimeoutPromptUser;
  TDA_CustomizeTPBEvent FOnCustomizeTPB;
  TDA_TransactionCanPauseEvent FOnGetCanPause;
};

// The transaction a connection makes for itself: auto-commit, read committed, announcing focus.
// Those starting values are its stream defaults: a setting is written when it differs from them.
class TDA_TransactionDefault : public TDA_Transaction {
  MORVELT_CLASS_PROPS(TDA_TransactionDefault, TDA_Transaction)
public:
  explicit TDA_TransactionDefault(TComponent* AOwner);
  // Auto-commit is on from the start here: it is written when it is off.
  bool IsAutoCommitStored() override { return !GetAutoCommit(); }
};

// The read-only transaction of a connection's schema cache (read-only is its stream default).
class TDA_TransactionInternal : public TDA_TransactionDefault {
  MORVELT_CLASS_PROPS(TDA_TransactionInternal, TDA_TransactionDefault)
public:
  explicit TDA_TransactionInternal(TComponent* AOwner);
};

// ---------------------------------------------------------------------------------------------
// A transaction link: how a component listens to one transaction's events and, when asked,
// follows the session's focused transaction.
class TDA_TransactionLink : public TDA_FocusLink {
  MORVELT_CLASS_PROPS(TDA_TransactionLink, TDA_FocusLink)
public:
  explicit TDA_TransactionLink(TComponent* AOwner);
  ~TDA_TransactionLink() override;

  TDA_Transaction* DA_Transaction() const { return FDA_Transaction; }
  void SetTransaction(TDA_Transaction* Value);
  void SetDA_Transaction(TDA_Transaction* Value) { SetTransaction(Value); }
  // The transaction being assigned, while tetBeforeAssignment is processed.
  TDA_Transaction* NewTransaction() const { return FNewTransaction; }
  bool GetStarted() const { return FDA_Transaction && FDA_Transaction->Started(); }
  TDA_TransactionState GetTransactionState() const {
    return FDA_Transaction ? FDA_Transaction->TransactionState() : tsNone;
  }
  void DoReceiveFocus(TDA_Transaction* ATransaction);
  virtual void ProcessEvent(TDA_TransactionEventType Event);

  MORVELT_EVENT(TDA_TransactionLinkProcessEvent, OnProcessEvent)
  MORVELT_EVENT(TDA_TransactionLinkEvent, OnReceiveFocus)

protected:
  void FollowSessionFocus() override;

private:
  friend class TDA_Transaction;
  TDA_Transaction* FDA_Transaction = nullptr;
  TDA_Transaction* FNewTransaction = nullptr;
  TDA_TransactionLinkProcessEvent FOnProcessEvent;
  TDA_TransactionLinkEvent FOnReceiveFocus;
};
