// The transaction: construction, connections, settings, state machine and start.
#include "DA_Transaction.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "DA_TranComponent.h"
#include "DA_TransactionDMLCache.h"
#include "DA_Utils.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "TickCount.h"

namespace {

TDA_Component* MakeDefaultTransaction(TComponent* AOwner) {
  return new TDA_TransactionDefault(AOwner);
}

// Connections and databases get their default transaction from this unit.
const bool FactoryInstalled = [] {
  DA_DefaultTransactionFactory = &MakeDefaultTransaction;
  return true;
}();

}  // namespace

bool IsWriteTransactionMode(TDA_TransactionMode Mode) {
  switch (Mode) {
    case tmUnknownWrite:
    case tmWriteDML:
    case tmWriteDDL:
    case tmWriteBlob:
    case tmExecProcWrite:
    case tmGenID: return true;
    default: return false;
  }
}

// ---- Construction --------------------------------------------------------------------------------

TDA_Transaction::TDA_Transaction(TComponent* AOwner) : TDA_Component(AOwner) {
  (void)FactoryInstalled;
  FConfirmCancelPrompt = std::make_unique<TDA_StringList>();
  FConfirmClosePrompt = std::make_unique<TDA_StringList>();
  FDMLCache = std::make_unique<TDA_TransactionDMLCache>(this);
  FStartedDateTime = FLastStarted = FLastStopped = Now();
  FTimeoutProps = std::make_unique<TDA_TimeoutProps>(this);
  if (auto* C = dynamic_cast<TDA_Connection*>(AOwner)) AddConnection(C);
  if (FDA_Session && !FHasNilAncestry) FDA_Session->AddToList(TDA_Session::lkTransactions, this);
}

TDA_Transaction::~TDA_Transaction() {
  TComponent::Destroying();
  try {
    while (IsPaused()) Resume(false);
  } catch (Exception&) {
    FPaused = 0;
  }
  RunQuietly(u"TDA_Transaction destructor", [this] {
    if (TransactionOpen()) Close();
  });
  while (!FTransactionLinkList.empty()) {
    TDA_TransactionLink* L = FTransactionLinkList.back();
    RunQuietly(u"TDA_Transaction destructor", [L] { L->SetTransaction(nullptr); });
    RemoveTransactionLink(L);
  }
  while (!FConnectionLinkList.empty())
    RemoveConnection(FConnectionLinkList.back()->DA_Connection());
  RunQuietly(u"TDA_Transaction destructor", [this] { SetSession(nullptr); });
}

void TDA_Transaction::SetSession(TDA_Session* Value) {
  if (Value == FDA_Session) return;
  // A transaction does not carry its server transaction over into another session. Moved by
  // the program, its datasets ask first, as on a disconnect (the session or the transaction
  // going is teardown and asks nothing).
  if (FDA_Session) {
    if (!IsDestroying() && !FDA_Session->ComponentState().Contains(csDestroying))
      AskDatasetsBeforeClose();
    Close();
  }
  if (TDA_Session* Old = FDA_Session; Old && !FHasNilAncestry) {
    if (Old->FocusedTransaction() == this) Old->SetFocusedTransaction(nullptr);
    Old->RemoveFromList(TDA_Session::lkTransactions, this);
  }
  TDA_Component::SetSession(Value);
  if (FDA_Session && !FHasNilAncestry) FDA_Session->AddToList(TDA_Session::lkTransactions, this);
}

bool TDA_Transaction::NeedPassiveMaintenance() {
  return Started() || TDA_Component::NeedPassiveMaintenance();
}

void TDA_Transaction::FindSession(TDA_Session*& ASession) {
  for (const auto& L : FConnectionLinkList) {
    TDA_Connection* C = L->DA_Connection();
    if (C && C->CheckSession(false)) {
      ASession = C->BoundSession();
      return;
    }
  }
  FindSessionInOwners(ASession);
}

void TDA_Transaction::Notification(TComponent* AComponent, TOperation Operation) {
  TDA_Component::Notification(AComponent, Operation);
  // A statement or dataset that only leaves the form (moved, or taken off) still works in this
  // transaction and stays listed, so that its end still reaches it; one being freed is forgotten.
  if (Operation != opRemove || !AComponent || !AComponent->ComponentState().Contains(csDestroying))
    return;
  auto Forget = [AComponent](TDA_ComponentList& L) {
    auto It = std::find_if(L.begin(), L.end(), [&](TDA_Component* C) {
      return static_cast<TComponent*>(C) == AComponent;
    });
    if (It != L.end()) L.erase(It);
  };
  Forget(FStatementList);
  Forget(FDatasetList);
}

void TDA_Transaction::ResetPassiveMaintenance() {
  if (FDA_Session && !FHasNilAncestry) FDA_Session->ResetPassiveMaintenance(this);
}

// ---- Connections ---------------------------------------------------------------------------------

void TDA_Transaction::AddConnection(TDA_Connection* C) {
  if (!C || GetConnectionIndex(C) >= 0) return;
  // A running transaction ends before it takes one more connection: its server transaction
  // covers only the attachments it started on. Ending it once the new link is in the list (as
  // the link's assignment event would) would reach for a connection the link does not have yet.
  // The program's call: a cached dataset of the transaction would lose its pending changes with
  // it, so the datasets ask first, as on a disconnect; refused, nothing has changed.
  if (TransactionOpen()) {
    if (!IsDestroying()) AskDatasetsBeforeClose();
    Close();
  }
  auto Link = std::make_unique<TDA_ConnectionLink>(nullptr);
  Link->SetOnProcessEvent(MakeMethod(this, &TDA_Transaction::ProcessConnectionEvent));
  TDA_ConnectionLink* L = Link.get();
  FConnectionLinkList.push_back(std::move(Link));
  L->SetConnection(C);
  C->AddTransaction(this);
}

void TDA_Transaction::RemoveConnection(TDA_Connection* C) {
  const Integer I = GetConnectionIndex(C);
  if (I < 0) return;
  std::unique_ptr<TDA_ConnectionLink> Link = std::move(FConnectionLinkList[I]);
  FConnectionLinkList.erase(FConnectionLinkList.begin() + I);
  Link->SetOnProcessEvent(nullptr);
  Link->SetConnection(nullptr);
  C->RemoveTransaction(this);
}

TDA_Connection* TDA_Transaction::GetConnection(Integer Index) const {
  if (Index < 0 || Index >= GetConnectionCount()) return nullptr;
  return FConnectionLinkList[Index]->DA_Connection();
}

Integer TDA_Transaction::GetConnectionIndex(TDA_Connection* C) const {
  if (!C) return -1;
  for (Integer I = 0; I < GetConnectionCount(); ++I)
    if (FConnectionLinkList[I]->DA_Connection() == C) return I;
  return -1;
}

isc_db_handle* TDA_Transaction::GetPdbHandles(Integer Index) const {
  TDA_Connection* C = GetConnection(Index);
  return C ? C->pdbHandle() : nullptr;
}

void TDA_Transaction::SetConnectionAt(Integer Index, TDA_Connection* C) {
  for (Integer I = 0; I < 3; ++I)
    if (C && GetConnection(I) == C) return;
  TDA_Connection* const Old = GetConnection(Index);
  // A running transaction ends on the connections it ran on before one of them is taken away
  // (the link of one given another connection ends it too): afterwards it could neither end on
  // that attachment nor tell it that its transaction is over.
  // Asked first as a disconnect is, unless the connection taken away is being freed (teardown).
  if ((Old || C) && TransactionOpen()) {
    if (!IsDestroying() && !(Old && Old->ComponentState().Contains(csDestroying)))
      AskDatasetsBeforeClose();
    Close();
  }
  if (Old) RemoveConnection(Old);
  if (C) AddConnection(C);
}

void TDA_Transaction::ProcessConnectionEvent(TDA_ConnectionLink* Link,
                                             TDA_ConnectionEventType Event) {
  if (Event != cetBeforeAssignment && Event != cetBeforeDisconnect) return;
  const bool Mine = std::any_of(FConnectionLinkList.begin(), FConnectionLinkList.end(),
                                [Link](const auto& L) { return L.get() == Link; });
  if (!Mine) return;
  if (Event == cetBeforeAssignment) {
    Close();
    return;
  }
  // The program disconnects one of the connections this transaction runs on: the disconnect
  // closes the transaction, and with it the work of every dataset reading in it, also of one
  // that reads through another of its connections (whose statements hear nothing of this
  // disconnect). Each dataset of the transaction asks first, as one on the disconnected
  // connection does: refused, the question raises and the disconnect stops before anything
  // closed. A connection being freed is teardown and asks nothing.
  TDA_Connection* C = Link->DA_Connection();
  if (!C || C->ComponentState().Contains(csDestroying)) return;
  AskDatasetsBeforeClose();
}

void TDA_Transaction::AskDatasetsBeforeClose() {
  // A transaction not running closes nothing.
  if (!TransactionOpen()) return;
  const TDA_ComponentList Datasets = FDatasetList;
  for (TDA_Component* D : Datasets) {
    // A dataset freed by an earlier one's question has left the list.
    if (std::find(FDatasetList.begin(), FDatasetList.end(), D) == FDatasetList.end()) continue;
    // Its transaction or its transaction for updates: the end of either cancels its pending
    // cached changes (CloseWithLosses).
    auto* T = dynamic_cast<TDA_TranComponent*>(D);
    if (!T || (T->GetTransaction() != this && T->GetTransactionForUpdates() != this)) continue;
    if (auto* I = dynamic_cast<IDA_TransactionDataset*>(D)) I->TransactionClosingOnDisconnect();
  }
}

// ---- Bound components ------------------------------------------------------------------------

namespace {
template <class L, class T>
void AddOnce(L& List, T* Item) {
  if (Item && std::find(List.begin(), List.end(), Item) == List.end()) List.push_back(Item);
}
template <class L, class T>
void RemoveOnce(L& List, T* Item) {
  auto It = std::find(List.begin(), List.end(), Item);
  if (It != List.end()) List.erase(It);
}
}  // namespace

void TDA_Transaction::AddStatement(TDA_Component* S) { AddOnce(FStatementList, S); }
void TDA_Transaction::RemoveStatement(TDA_Component* S) { RemoveOnce(FStatementList, S); }
void TDA_Transaction::AddDataset(TDA_Component* D) { AddOnce(FDatasetList, D); }
void TDA_Transaction::RemoveDataset(TDA_Component* D) {
  RemoveOnce(FDatasetList, D);
  if (FCachedUpdatePendingList)
    if (IDA_TransactionDataset* I = AsTransactionDataset(D))
      RemoveOnce(*FCachedUpdatePendingList, I);
}
void TDA_Transaction::AddTransactionLink(TDA_TransactionLink* L) {
  AddOnce(FTransactionLinkList, L);
}
void TDA_Transaction::RemoveTransactionLink(TDA_TransactionLink* L) {
  RemoveOnce(FTransactionLinkList, L);
}

TDA_Component* TDA_Transaction::Statement(Integer I) const {
  return I >= 0 && I < _StatementCount() ? FStatementList[I] : nullptr;
}
TDA_Component* TDA_Transaction::Dataset(Integer I) const {
  return I >= 0 && I < _DatasetCount() ? FDatasetList[I] : nullptr;
}
TDA_TransactionLink* TDA_Transaction::TransactionLink(Integer I) const {
  return I >= 0 && I < _TransactionLinkCount() ? FTransactionLinkList[I] : nullptr;
}

IDA_TransactionDataset* TDA_Transaction::DatasetAt(Integer I) const {
  return AsTransactionDataset(Dataset(I));
}

std::vector<IDA_TransactionDataset*> TDA_Transaction::DatasetInterfaces() const {
  std::vector<IDA_TransactionDataset*> R;
  for (TDA_Component* C : FDatasetList)
    if (IDA_TransactionDataset* D = AsTransactionDataset(C)) R.push_back(D);
  return R;
}

void TDA_Transaction::ProcessEvent(TDA_TransactionEventType Event) {
  // The count is read again on every step, and a link that leaves the list while it is told
  // does not make the one after it miss the event: the walk goes on from the link that now
  // stands where the told one was.
  for (std::size_t I = 0; I < FTransactionLinkList.size();) {
    TDA_TransactionLink* L = FTransactionLinkList[I];
    L->ProcessEvent(Event);
    if (I < FTransactionLinkList.size() && FTransactionLinkList[I] == L) ++I;
  }
}

// ---- Settings --------------------------------------------------------------------------------

void TDA_Transaction::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  CheckOAT();
  if (Started()) throw EDA_TransactionError(this, SDA_CannotChangeReadOnly);
  FReadOnly = Value;
}

void TDA_Transaction::SetIsolation(TDA_Isolation Value) {
  if (Value == FIsolation) return;
  CheckOAT();
  if (Started()) throw EDA_TransactionError(this, SDA_CannotChangeIsolation);
  FIsolation = Value;
}

void TDA_Transaction::SetRecVersion(bool Value) {
  if (Value == FRecVersion) return;
  CheckOAT();
  if (Started()) throw EDA_TransactionError(this, SDA_CannotChangeRecVersion);
  FRecVersion = Value;
}

void TDA_Transaction::SetLockTimeout(Integer Value) {
  if (Value == FLockTimeout) return;
  CheckOAT();
  if (Started()) throw EDA_TransactionError(this, SDA_CannotChangeLockWait);
  FLockTimeout = Value;
  if (Value > 0) FLockWait = true;
}

void TDA_Transaction::SetLockWait(bool Value) {
  if (Value == FLockWait) return;
  CheckOAT();
  if (Started()) throw EDA_TransactionError(this, SDA_CannotChangeLockWait);
  FLockWait = Value;
  if (!Value) FLockTimeout = 0;
}

void TDA_Transaction::SetNoAutoUndo(bool Value) {
  if (Started()) throw EDA_TransactionError(this, SDA_TransactionAlreadyStarted);
  FNoAutoUndo = Value;
}

void TDA_Transaction::SetServerAutoCommit(bool Value) {
  if (Value == FServerAutoCommit) return;
  // The switch ends the transaction under its datasets; a cached one asks first, as on a
  // disconnect (the close after the commit would cancel its pending changes).
  if (!IsDestroying()) AskDatasetsBeforeClose();
  if (Value && Started()) Commit();
  Close();
  FServerAutoCommit = Value;
}

void TDA_Transaction::SetAutoCommit(bool Value) {
  if (Value == FAutoCommit) return;
  FAutoCommit = Value;
  SetTransactionState(FTransactionState);
}

void TDA_Transaction::SetConfirmCancelPrompt(TStrings* Value) {
  FConfirmCancelPrompt->Assign(Value);
}

void TDA_Transaction::SetConfirmClosePrompt(TStrings* Value) { FConfirmClosePrompt->Assign(Value); }

void TDA_Transaction::SetAnnounceFocus(bool Value) {
  if (Value == FAnnounceFocus) return;
  FAnnounceFocus = Value;
  if (Value) SetFocus();
}

void TDA_Transaction::SetFocus() {
  if (CheckSession(false)) FDA_Session->SetFocusedTransaction(this);
}

// ---- State -----------------------------------------------------------------------------------

void TDA_Transaction::SetTransactionState(TDA_TransactionState S) {
  if (IsPaused()) throw EDA_TransactionError(this, SDA_TransactionPaused);
  if (GetAutoCommit() && S == tsActive && !FInTransaction) {
    if (Started() && !FServerAutoCommit) {
      if (FAutoCommitRetains) {
        SavePoint();
      } else if (SysCommitBegin(false, false)) {
        SysCommitEnd(false);
      }
    }
    return;
  }
  if (S == FTransactionState) return;
  if (FTransactionState == tsNone) {
    FActivateCount = std::numeric_limits<Int64>::min();
    FStartedDateTime = Now();
  }
  FTransactionState = S;
  UpdateStatus();
}

void TDA_Transaction::UpdateStatus() { ProcessEvent(tetOnStatusChanged); }

void TDA_Transaction::StampServerStateChange(bool NowStarted) {
  if (NowStarted) {
    FStartedDateTime = FLastStarted = Now();
    FLastStartedTicks = GetTickCount64();
  } else {
    FLastStopped = Now();
  }
}

void TDA_Transaction::Activate() {
  if (FActivateIsHappening) throw EDA_Error(this, SDA_ActivateAlreadyCalled);
  TRestore<bool> Guard(FActivateIsHappening, true);
  auto Count = [this] {
    if (FActivateCount != std::numeric_limits<Int64>::max()) ++FActivateCount;
    if (FActivateSequence == std::numeric_limits<Int64>::max())
      FActivateSequence = std::numeric_limits<Int64>::min();
    else
      ++FActivateSequence;
    FTimeoutProps->SetDisableCheckOATFromError(false);
    if (FActivatePendingCount > 0) FActivatePendingCount = 0;
  };
  {
    // An auto-commit whose work the server saved has used the activation up even when a user's
    // after-handler of that commit raised: the count goes up and the pending work is cleared
    // before the failure reaches the caller, or the transaction would read active with nothing
    // to save. A commit that failed leaves both as they were.
    FCommitClosing = false;
    auto Taken = OnScopeFailure([&] {
      if (FCommitClosing) Count();
    });
    switch (FTransactionState) {
      case tsNone:
      case tsInactive:
      case tsActivePending:
        SetTransactionState(tsActive);
        UpdateStatus();
        break;
      case tsActive: SetTransactionState(tsActive); break;
      default:
        if (!PendingTransactionStates.Contains(FTransactionState))
          throw EDA_TransactionError(this, SDA_CannotActivate);
        break;
    }
  }
  Count();
}

bool TDA_Transaction::HasPendingWork() const {
  return FPostPendingCount != 0 || GetCachedUpdatePendingCount() > 0 ||
         (FActivatePendingCount != 0 && !FActivateIsHappening);
}

void TDA_Transaction::SysAdjustPendingCount() {
  if (HasPendingWork()) {
    if (FTransactionState == tsNone || FTransactionState == tsInactive) {
      SetTransactionState(tsActivePending);
      UpdateStatus();
    }
  } else if (FTransactionState == tsActivePending) {
    SetTransactionState(tsInactive);
    UpdateStatus();
  }
}

void TDA_Transaction::SysAdjustPostPendingCount(Integer Delta) {
  FPostPendingCount += Delta;
  SysAdjustPendingCount();
  if (FWantPostPendingChanged > 0) ProcessEvent(tetOnPostPendingChanged);
}

void TDA_Transaction::SysAdjustCachedUpdatePendingCount(IDA_TransactionDataset* Dataset,
                                                        bool Pending) {
  if (!Dataset) return;
  const Integer Before = GetCachedUpdatePendingCount();
  if (Pending) {
    if (!FCachedUpdatePendingList)
      FCachedUpdatePendingList = std::make_unique<std::vector<IDA_TransactionDataset*>>();
    AddOnce(*FCachedUpdatePendingList, Dataset);
  } else if (FCachedUpdatePendingList) {
    RemoveOnce(*FCachedUpdatePendingList, Dataset);
  }
  if (GetCachedUpdatePendingCount() == Before) return;
  SysAdjustPendingCount();
  if (FWantCachedUpdatePendingChanged > 0) ProcessEvent(tetOnCachedUpdatePendingChanged);
}

Integer TDA_Transaction::GetCachedUpdatePendingCount() const {
  return FCachedUpdatePendingList ? static_cast<Integer>(FCachedUpdatePendingList->size()) : 0;
}

void TDA_Transaction::AdjustActivatePendingCount(Integer Delta) {
  FActivatePendingCount += Delta;
  SysAdjustPendingCount();
}

bool TDA_Transaction::TransactionIsActive() const {
  return HasPendingWork() || FTransactionState == tsActivePending ||
         FTransactionState == tsActive || PendingTransactionStates.Contains(FTransactionState);
}

void TDA_Transaction::ResetTransactionState(bool AfterEnd) {
  TDA_TransactionState S = FTransactionState;
  switch (S) {
    case tsSavePointPending:
    case tsLosePointPending:
    case tsCommitRetainingPending:
    case tsRollbackRetainingPending: S = Started() ? tsInactive : tsNone; break;
    case tsInactivePending:
    case tsCommitPending:
    case tsCommitRefreshPending:
    case tsRollbackPending:
    case tsRollbackRefreshPending: S = tsNone; break;
    default: break;
  }
  if (HasPendingWork()) {
    if (S == tsNone || S == tsInactive) S = tsActivePending;
  } else if (Started() && S == tsNone) {
    S = tsInactive;
  }
  if (!AfterEnd && S == tsNone) S = tsInactive;
  SetTransactionState(S);
}

// ---- Start -------------------------------------------------------------------------------------

void TDA_Transaction::SetStarted(bool Value) {
  if (Value)
    SysStart();
  else
    Close();
}

void TDA_Transaction::StartTransaction() {
  if (FInTransaction) throw EDA_TransactionError(this, SDA_TransactionAlreadyStarted);
  if (FServerAutoCommit) throw EDA_TransactionError(this, SDA_ExplicitWithServerAutoCommit);
  FInTransaction = true;
  {
    // A start the server refuses leaves no explicit transaction marked as running: the caller
    // may try again, instead of hearing that a transaction that never began is started. The
    // links hear the status once more, as it is left: the failed start told them while the
    // explicit transaction was still marked. A server transaction that began (a user's
    // after-start handler raised) is the explicit transaction, running until it is ended.
    auto Undo = OnScopeFailure([this] {
      if (!Started()) FInTransaction = false;
      UpdateStatus();
    });
    if (FIsolation == tiConcurrency) SetStarted(true);
  }
  UpdateStatus();
}

bool TDA_Transaction::SysStart() {
  if (Started()) return true;
  if (ComponentState().Contains(csReading) || ComponentState().Contains(csLoading)) {
    SetTransactionState(tsInactivePending);
    return false;
  }
  SysBeforeStart();
  if (!Started() && FTransactionState != tsNone) {
    {
      // A start the server refuses is undone as a refused before-start step is: no start is
      // left pending on a transaction that did not begin.
      auto Undo = OnScopeFailure([this] { SysFailedStart(); });
      API_Start();
    }
    SysAfterStart();
    UpdateStatus();
  }
  return Started();
}

void TDA_Transaction::SysFailedStart() {
  ResetTransactionState(true);
  UpdateStatus();
}

void TDA_Transaction::FireSession(TNotifyEvent TDA_SessionBase::*Field) {
  if (FDA_Session && (FDA_Session->*Field)) (FDA_Session->*Field)(this);
}

void TDA_Transaction::SysBeforeStart() {
  {
    auto Undo = OnScopeFailure([&] { SysFailedStart(); });
    if (FTransactionState == tsNone) SetTransactionState(tsInactivePending);
    DoBeforeStart();
    ProcessEvent(tetBeforeStart);
    FireSession(&TDA_SessionBase::FBeforeStart);
    for (Integer I = 0; I < GetConnectionCount(); ++I) {
      TDA_Connection* C = GetConnection(I);
      const bool Closing = (C->ConnectionStatus() == csDisconnectPending ||
                            C->ConnectionStatus() == csDropPending) &&
                           C->ConnectionClosing();
      if ((Closing && !FReadOnly) || !C->SysConnect(false)) SysFailedStart();
    }
  }
}

void TDA_Transaction::SysAfterStart() {
  SetTransactionState(FTransactionState == tsInactivePending ? tsInactive : FTransactionState);
  ProcessEvent(tetAfterStart);
  DoAfterStart();
  FireSession(&TDA_SessionBase::FAfterStart);
}

void TDA_Transaction::DoCustomizeTPB(TDA_Connection* AConnection, Integer& BufInd, char*& Buffer) {
  if (!FOnCustomizeTPB) return;
  const Integer Before = BufInd;
  char* const BeforeBuffer = Buffer;
  FOnCustomizeTPB(this, AConnection, BufInd, Buffer);
  // A handler that appends must move both by the same count; anything else is a fault of the
  // handler, and no transaction starts on a block that does not say what it holds.
  MORVELT_ASSERT(Buffer - BeforeBuffer == BufInd - Before && BufInd >= Before);
}

void TDA_Transaction::Monitor(const String& Text) {
  if (TDA_SessionBase::ClientMonitorHooksIn()) TDA_SessionBase::OutputToMonitor(Text);
}

void TDA_Transaction::API_Start() {
  CheckSession(true);
  if (GetConnectionCount() == 0) {
    TDA_Connection* C = nullptr;
    if (FDA_Session->AllowDefaultConnection() && FDA_Session->DefaultConnection())
      C = FDA_Session->DefaultConnection();
    else if (FDA_Session->Session_Connections().size() == 1)
      C = static_cast<TDA_Connection*>(FDA_Session->Session_Connections().front());
    if (C) AddConnection(C);
  }
  if (GetConnectionCount() == 0) throw EDA_TransactionError(this, SDA_TransactionNoConnections);
  bool DatabaseReadOnly = false;
  for (Integer I = 0; I < GetConnectionCount(); ++I) {
    TDA_Connection* C = GetConnection(I);
    C->SetConnected(true);
    if (!C->Connected()) return;  // a cancelled login abandons the start quietly
    TDA_ConnectCharacteristics Ch;
    C->GetCharacteristics(Ch);
    if (Ch.dbReadOnly) DatabaseReadOnly = true;
  }
  if (Started()) return;
  if (IsPaused()) throw EDA_TransactionError(this, SDA_TransactionPaused);

  const Integer Capacity = std::max<Integer>(FTPBLength, 0);
  const Integer Count = GetConnectionCount();
  auto Overrun = [this](Integer Needed) {
    throw EDA_Error(this, String(SDA_TPBOverrun) + IntToStr(Needed) + u".");
  };

  // The common part.
  std::vector<char> Common(static_cast<std::size_t>(Capacity) + 1, 0);
  std::vector<Byte> Head{DA_tpb_version3,
                         (FReadOnly || DatabaseReadOnly) ? DA_tpb_read : DA_tpb_write};
  switch (FIsolation) {
    case tiConcurrency: Head.push_back(DA_tpb_concurrency); break;
    case tiConsistency: Head.push_back(DA_tpb_consistency); break;
    case tiCommitted:
      Head.push_back(DA_tpb_read_committed);
      Head.push_back(FRecVersion ? DA_tpb_rec_version : DA_tpb_no_rec_version);
      break;
  }
  if (FServerAutoCommit) Head.push_back(DA_tpb_autocommit);
  if (FNoAutoUndo) Head.push_back(DA_tpb_no_auto_undo);
  auto LockPart = [this](TDA_Connection* C) {
    std::vector<Byte> L;
    if (FLockWait) {
      L.push_back(DA_tpb_wait);
      TDA_ConnectCharacteristics Ch;
      C->GetCharacteristics(Ch);
      if (FLockTimeout > 0 && !Ch.dbFBVersion.empty()) {
        L.push_back(DA_tpb_lock_timeout);
        L.push_back(4);
        for (int B = 0; B < 4; ++B)
          L.push_back(static_cast<Byte>((static_cast<Cardinal>(FLockTimeout) >> (8 * B)) & 0xFF));
      }
    } else {
      L.push_back(DA_tpb_nowait);
    }
    return L;
  };
  if (static_cast<Integer>(Head.size()) > Capacity)
    Overrun(static_cast<Integer>(Head.size() + LockPart(GetConnection(0)).size()));
  std::memcpy(Common.data(), Head.data(), Head.size());
  Integer CommonLen = static_cast<Integer>(Head.size());
  if (Count > 1) {
    char* P = Common.data() + CommonLen;
    DoCustomizeTPB(nullptr, CommonLen, P);
    if (CommonLen > Capacity) Overrun(CommonLen);
  }

  // One block: the existence blocks, then one parameter area per connection.
  const std::size_t TebBytes = sizeof(TDA_TEB) * static_cast<std::size_t>(Count);
  std::vector<char> Block(TebBytes + static_cast<std::size_t>(Capacity) * Count + 1, 0);
  auto* Tebs = reinterpret_cast<TDA_TEB*>(Block.data());
  for (Integer I = 0; I < Count; ++I) {
    TDA_Connection* C = GetConnection(I);
    char* Area = Block.data() + TebBytes + static_cast<std::size_t>(Capacity) * I;
    const std::vector<Byte> Lock = LockPart(C);
    Integer Len = CommonLen + static_cast<Integer>(Lock.size());
    if (Len > Capacity) Overrun(Len);
    std::memcpy(Area, Common.data(), static_cast<std::size_t>(CommonLen));
    std::memcpy(Area + CommonLen, Lock.data(), Lock.size());
    char* P = Area + Len;
    DoCustomizeTPB(C, Len, P);
    if (Len > Capacity) Overrun(Len);
    Tebs[I].db_ptr = C->pdbHandle();
    Tebs[I].tpb_len = static_cast<ISC_LONG>(Len);
    Tebs[I].tpb_ptr = Area;
  }

  Monitor(GetFullIdentName(this, false) + u".API_Start()");
  TDA_StatusVector Status{};
  const ISC_STATUS Code =
      FDA_Session->isc_start_multiple(Status.data(), &FtrHandle, static_cast<short>(Count), Tebs);
  if (Code != 0) {
    FtrHandle = 0;
    CheckLostConnection(Code, Status);
    FDA_Session->HandleException(this, Code, Status, true);
  }
  if (Started()) {
    FTimeoutProps->SetDisableCheckOATFromError(false);
    FTimeoutProps->SetNextAttempt(FTimeoutProps->Attempt());
    FTimeoutProps->SetNextPromptUser(static_cast<Word>(FTimeoutProps->PromptUser() & 0xFFFF));
    FLastStarted = Now();
    FLastStartedTicks = GetTickCount64();
    FServerConnectionWasLost = false;
    for (Integer I = 0; I < Count; ++I) {
      GetConnection(I)->AdjustStartedTransactionCount(1);
      GetConnection(I)->TouchKeepAlive();
    }
    ResetPassiveMaintenance();
  }
}

bool TDA_Transaction::CheckLostConnection(ISC_STATUS ErrorCode, const TDA_StatusVector& Status) {
  if (DA_ErrorCodeKind(ErrorCode) != ekConnectionLost &&
      DA_ErrorKindOf(Status.data()) != ekConnectionLost)
    return false;
  FServerConnectionWasLost = true;
  if (GetConnectionCount() == 1) {
    GetConnection(0)->SetLostConnection();
  } else {
    for (Integer I = 0; I < GetConnectionCount(); ++I) GetConnection(I)->VerifyConnection();
  }
  return true;
}

double TDA_Transaction::GetTimeActive() const {
  if (!Started()) return 0;
  return static_cast<double>(GetTickCount64() - FLastStartedTicks) / 86400000.0;
}

// ---- Default transactions ----------------------------------------------------------------------

TDA_TransactionDefault::TDA_TransactionDefault(TComponent* AOwner) : TDA_Transaction(AOwner) {
  FAutoCommit = true;
  FIsolation = tiCommitted;
  FAnnounceFocus = true;
}

TDA_TransactionInternal::TDA_TransactionInternal(TComponent* AOwner)
    : TDA_TransactionDefault(AOwner) {
  FReadOnly = true;
}

// ---- Published settings ------------------------------------------------------------------------

#define DA_TR_PROP(Get, Set, Name, Type) \
  Published<&TDA_Transaction::Get, &TDA_Transaction::Set>(u"" Name, u"" Type)

// The connections by reference (a component is not written inside its holder); the events are
// set in code, a property table holds values.
MORVELT_PUBLISHED(
    TDA_Transaction,
    DA_TR_PROP(GetDA_Connection, SetDA_Connection, "DA_Connection", "TDA_Connection")
        .Stored<&TDA_Transaction::IsDA_ConnectionStored>(),
    DA_TR_PROP(DA_Connection1, SetDA_Connection1, "DA_Connection1", "TDA_Connection"),
    DA_TR_PROP(DA_Connection2, SetDA_Connection2, "DA_Connection2", "TDA_Connection"),
    DA_TR_PROP(GetAutoCommit, SetAutoCommit, "AutoCommit", "Boolean")
        .Stored<&TDA_Transaction::IsAutoCommitStored>(),
    DA_TR_PROP(AutoCommitRetains, SetAutoCommitRetains, "AutoCommitRetains", "Boolean")
        .Default(true),
    DA_TR_PROP(ServerAutoCommit, SetServerAutoCommit, "ServerAutoCommit", "Boolean")
        .Default(false),
    DA_TR_PROP(NoAutoUndo, SetNoAutoUndo, "NoAutoUndo", "Boolean").Default(false),
    DA_TR_PROP(ConfirmCancelPrompt, SetConfirmCancelPrompt, "ConfirmCancelPrompt", "TStrings")
        .Stored<&TDA_Transaction::IsConfirmCancelPromptStored>(),
    DA_TR_PROP(ConfirmClosePrompt, SetConfirmClosePrompt, "ConfirmClosePrompt", "TStrings")
        .Stored<&TDA_Transaction::IsConfirmClosePromptStored>(),
    DA_TR_PROP(AnnounceFocus, SetAnnounceFocus, "AnnounceFocus", "Boolean").Default(false),
    DA_TR_PROP(ReadOnly, SetReadOnly, "ReadOnly", "Boolean").Default(false),
    DA_TR_PROP(Isolation, SetIsolation, "Isolation", "TDA_Isolation"),
    DA_TR_PROP(RecVersion, SetRecVersion, "RecVersion", "Boolean").Default(true),
    DA_TR_PROP(LockTimeout, SetLockTimeout, "LockTimeout", "Integer").Default(0),
    DA_TR_PROP(LockWait, SetLockWait, "LockWait", "Boolean").Default(false),
    DA_TR_PROP(TimeoutProps, SetTimeoutProps, "TimeoutProps", "TDA_TimeoutProps"),
    Published<&TDA_Transaction::_TransactionLinkCount>(u"_TransactionLinkCount", u"Integer"),
    Published<&TDA_Transaction::_ConnectionCount>(u"_ConnectionCount", u"Integer"),
    Published<&TDA_Transaction::_StatementCount>(u"_StatementCount", u"Integer"),
    Published<&TDA_Transaction::_DatasetCount>(u"_DatasetCount", u"Integer"))

// The default-transaction classes start from other values than a plain transaction; a row
// redeclared here keeps its place and takes the class's own starting value as its default, so
// that a setting changed from it is written and read back (AutoCommit through its stored test).
MORVELT_PUBLISHED(TDA_TransactionDefault,
                  DA_TR_PROP(AnnounceFocus, SetAnnounceFocus, "AnnounceFocus", "Boolean")
                      .Default(true))
MORVELT_PUBLISHED(TDA_TransactionInternal,
                  DA_TR_PROP(ReadOnly, SetReadOnly, "ReadOnly", "Boolean").Default(true))
#undef DA_TR_PROP

#define DA_TP_PROP(Name, Type) \
  Published<&TDA_TimeoutProps::Name, &TDA_TimeoutProps::Set##Name>(u"" #Name, u"" Type)
// AllowCheckOAT against the remembered default: a database without the session's timer starts at
// 0, and a 0 read back there is no change.
MORVELT_PUBLISHED(TDA_TimeoutProps,
                  DA_TP_PROP(AllowCheckOAT, "Word")
                      .Stored<&TDA_TimeoutProps::IsAllowCheckOATStored>(),
                  DA_TP_PROP(Attempt, "Word").Default(1200),
                  DA_TP_PROP(AttemptMaxRows, "Integer").Default(5000),
                  DA_TP_PROP(AttemptTicks, "Word").Default(150),
                  DA_TP_PROP(AttemptRetry, "Word").Default(5),
                  DA_TP_PROP(PromptUser, "Cardinal").Default(0),
                  DA_TP_PROP(PromptUserDuration, "SmallInt").Default(15),
                  DA_TP_PROP(PromptUserRetry, "SmallInt").Default(60),
                  DA_TP_PROP(ForceClosed, "Cardinal").Default(0))
#undef DA_TP_PROP
