// The component session: the session base plus what the data-access components need of it.
// It keeps the bound components by kind, the default session for components that find none,
// the passive-task timer that serves one component per tick, the busy and yield cursor, the
// focused connection, transaction, dataset and data source, the default connection and the
// state colours of data-aware controls. Every user-interface service goes through the
// installed application handler; without one the session runs without timer, cursor and
// colours of its own.
#pragma once

#include <vector>

#include "DA_Component.h"
#include "DA_ComponentSessionConsts.h"
#include "DA_Handlers.h"
#include "UITypes.h"

class TDA_Connection;

// What the session asks of a data source it focuses (the data sources stand on a higher floor).
class IDA_SessionDataSource {
public:
  virtual ~IDA_SessionDataSource() = default;
  virtual TDA_Component* FocusDataset() = 0;
  virtual bool AnnounceFocus() const = 0;
  virtual void DoGainFocus() = 0;
  virtual void DoLoseFocus() = 0;
};

// The busy and the yield cursor are crSQLWait and crAppStart (UITypes.h).

using TDA_ComponentList = std::vector<TDA_Component*>;
using TDA_GetDataLinkColorEvent =
    TEvent<void(TObject* Sender, TComponent* DataLink, TColor& StateColor)>;

class TDA_Session : public TDA_SessionBase {
  MORVELT_CLASS_PROPS(TDA_Session, TDA_SessionBase)
public:
  explicit TDA_Session(TComponent* AOwner);
  ~TDA_Session() override;

  // The default session: the established one, else the hook's, else (on the main thread only)
  // one made here. None on another thread without a hook.
  static TDA_Session* GetDefaultSession();
  static TDA_Session* DefaultSession() { return GetDefaultSession(); }

  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // ---- Registry of bound components ------------------------------------------------------
  TDA_Component* FindConnection(const String& Name) const;
  TDA_Component* FindTransaction(const String& Name) const;
  TDA_Connection* GetConnectionByName(const String& Name) const;
  const TDA_ComponentList& Session_Components() const { return FSession_Components; }
  const TDA_ComponentList& Session_Connections() const { return FSession_Connections; }
  const TDA_ComponentList& Session_ConnectionLinks() const { return FSession_ConnectionLinks; }
  const TDA_ComponentList& Session_Transactions() const { return FSession_Transactions; }
  const TDA_ComponentList& Session_TransactionLinks() const { return FSession_TransactionLinks; }
  const TDA_ComponentList& Session_Statements() const { return FSession_Statements; }
  const TDA_ComponentList& Session_Datasets() const { return FSession_Datasets; }
  const TDA_ComponentList& Session_DataSources() const { return FSession_DataSources; }
  const TDA_ComponentList& Session_DataLinks() const { return FSession_DataLinks; }
  const TDA_ComponentList& Session_Events() const { return FSession_Events; }
  // The lists a component's SetSession keeps. Adding is idempotent.
  enum TListKind {
    lkConnections,
    lkConnectionLinks,
    lkTransactions,
    lkTransactionLinks,
    lkStatements,
    lkDatasets,
    lkDataSources,
    lkDataLinks,
    lkEvents
  };
  void AddToList(TListKind Kind, TDA_Component* C);
  void RemoveFromList(TListKind Kind, TDA_Component* C);
  Integer cntComponents() const { return FcntComponents.load(); }

  // ---- Defaults and focus ------------------------------------------------------------------
  bool IsDefaultSession() const { return FIsDefaultSession; }
  TDA_Connection* DefaultConnection() const { return FDefaultConnection; }
  void SetDefaultConnection(TDA_Connection* Value);
  TDA_Component* FocusedConnection() const { return FFocusedConnection; }
  TDA_Component* FocusedTransaction() const { return FFocusedTransaction; }
  TDA_Component* FocusedDataset() const { return FFocusedDataset; }
  TDA_Component* FocusedDataSource() const { return FFocusedDataSource; }
  void SetFocusedConnection(TDA_Component* Value);
  void SetFocusedTransaction(TDA_Component* Value);
  void SetFocusedDataset(TDA_Component* Value);
  void SetFocusedDataSource(TDA_Component* Value);
  void AnnounceConnection();
  void AnnounceTransaction();
  void AnnounceDataSource();
  bool AllowDefaultConnection() const { return FAllowDefaultConnection; }
  void SetAllowDefaultConnection(bool Value) { FAllowDefaultConnection = Value; }
  bool AllowDefaultTransaction() const { return FAllowDefaultTransaction; }
  void SetAllowDefaultTransaction(bool Value) { FAllowDefaultTransaction = Value; }
  bool StoreActive() const { return FStoreActive; }
  void SetStoreActive(bool Value) { FStoreActive = Value; }
  TComponent* SessionPropsAsserted() const { return FSessionPropsAsserted; }
  void SetSessionPropsAsserted(TComponent* Value);
  Integer NextCursorNameSeed() { return ++FCursorNameSeed; }

  // ---- Busy, yield and cursor --------------------------------------------------------------
  void BeginBusy(bool Yield);
  void EndBusy();
  bool GetIsBusy() const { return FBusyLevel > 0 || FTimerIsBusy; }
  bool GetIsYielding() const { return FYieldLevel != -1; }
  Integer BusyLevel() const { return FBusyLevel; }
  Integer YieldLevel() const { return FYieldLevel; }
  void BeginLockCursor() { ++FLockCursorLevel; }
  void EndLockCursor() {
    if (FLockCursorLevel > 0) --FLockCursorLevel;
  }
  Integer LockCursorLevel() const { return FLockCursorLevel; }
  bool UseCursor() const { return FUseCursor; }
  void SetUseCursor(bool Value) { FUseCursor = Value; }
  TCursor BusyCursor() const { return FBusyCursor; }
  void SetBusyCursor(TCursor Value) { FBusyCursor = Value; }
  TCursor YieldCursor() const { return FYieldCursor; }
  void SetYieldCursor(TCursor Value);
  Cardinal RestoreCursorTicks() const { return FRestoreCursorTicks; }
  void SetRestoreCursorTicks(Cardinal Value) { FRestoreCursorTicks = Value; }
  Cardinal YieldCursorTick() const { return FYieldCursorTick; }
  Cardinal BusyCursorTick() const { return FBusyCursorTick; }
  void CheckScreenCursor(bool Force);
  TDA_TimerHandler* ScreenCursorTimer() const { return FScreenCursorTimer; }
  void BeginCallbackFreeze() { ++FCallbackFreezeLevel; }
  void EndCallbackFreeze() {
    if (FCallbackFreezeLevel > 0) --FCallbackFreezeLevel;
  }
  Integer CallbackFreezeLevel() const { return FCallbackFreezeLevel; }

  // ---- Passive tasks -------------------------------------------------------------------------
  Cardinal TimerInterval() const { return FTimerInterval; }
  void SetTimerInterval(Cardinal Value);
  TDA_TimerHandler* Timer() const { return FTimer; }
  void ResetPassiveMaintenance(TDA_Component* Component);
  void ResetTimerNotification(TDA_Component* Component) { ResetPassiveMaintenance(Component); }
  const TDA_ComponentList& TimerItems() const { return FTimerItems; }
  Integer TimerItemIndex() const { return FTimerItemIndex; }
  void ProcessPassiveTasks(TObject* Sender, bool& IsDone, bool& IsWaiting,
                           bool& IsAborted) override;
  void DoTimer(TObject* Sender);
  void DoAppCallback(TObject* Sender) override;

  // ---- Wake-up -------------------------------------------------------------------------------
  void WakeUp(TObject* Sender, bool UseDefaultWakeUp);
  virtual TNotifyEvent GetWakeup();
  virtual void SetWakeup(TNotifyEvent Value);

  void CloseConnections();
  void DoClientLibClosing() override;
  void FlushResources() override;
  void HandleInternalException(TObject* Sender, Exception& E) override;
  // Fills List with the parameters of the named alias of another database-access product's
  // configuration (empty when there is no such alias or no configuration). The reading is
  // DA_AliasInfoReader's.
  void GetAliasParams(const String& AliasName, TStrings* List);

  // ---- Colours -------------------------------------------------------------------------------
#define DA_SESSION_COLOUR(N)         \
  TColor N##Color() const;           \
  void Set##N##Color(TColor Value) { \
    F##N##Color = Value;             \
    F##N##ColorSetToDefault = false; \
  }                                  \
  bool Is##N##ColorStored() const { return !F##N##ColorSetToDefault; }
  DA_SESSION_COLOUR(Editing)
  DA_SESSION_COLOUR(Inserting)
  DA_SESSION_COLOUR(Deleting)
  DA_SESSION_COLOUR(Searching)
  DA_SESSION_COLOUR(ReadOnly)
  DA_SESSION_COLOUR(Selected)
  DA_SESSION_COLOUR(Invalid)
  DA_SESSION_COLOUR(Prepared)
  DA_SESSION_COLOUR(Browsing)
#undef DA_SESSION_COLOUR
  void DoGetDataLinkColor(TComponent* DataLink, TColor& Color);

  // ---- Events --------------------------------------------------------------------------------
  TNotifyEvent FOnBeginBusy, FOnEndBusy, FOnBeginYield, FOnEndYield;
  TDA_SessionTimerEvent FOnSessionTimer;
  TDA_GetDataLinkColorEvent FOnGetDataLinkColor;
  void SetOnBeginBusy(TNotifyEvent V) { FOnBeginBusy = std::move(V); }
  void SetOnEndBusy(TNotifyEvent V) { FOnEndBusy = std::move(V); }
  void SetOnBeginYield(TNotifyEvent V) { FOnBeginYield = std::move(V); }
  void SetOnEndYield(TNotifyEvent V) { FOnEndYield = std::move(V); }
  void SetOnSessionTimer(TDA_SessionTimerEvent V) { FOnSessionTimer = std::move(V); }
  void SetOnGetDataLinkColor(TDA_GetDataLinkColorEvent V) { FOnGetDataLinkColor = std::move(V); }

protected:
  Word GetExceptionCharID(TObject* Sender) override;
  void DoHandleError(TObject* Sender, ISC_STATUS ErrCode, const TDA_StatusVector& Status,
                     TStrings* ErrorMessage, TStrings* ErrorCodes, Integer SQLCode,
                     TStrings* SQLMessage, TStrings* SQL, bool& RaiseException) override;
  void DoProcessPassiveTasks(TObject* Sender, const TDA_QueueItem& aItem) override;
  void DoProcessCheckEvents(TObject* Sender, const TDA_QueueItem& aItem) override;
  void DoProcessWakeUp(TObject* Sender, const TDA_QueueItem& aItem) override;

private:
  TDA_ComponentList& ListOf(TListKind Kind);
  void GetScreenCursorTimer(bool Enable);
  void DoScreenCursorTimer(TObject* Sender);
  void RemoveTimerItem(TDA_Component* C);
  void AddToComponents(TDA_Component* C);
  void RemoveFromComponents(TDA_Component* C);
  void CleanUpOwned();
  void CleanUpChildren();
  static bool WantsTimer(TDA_Component* C);

  bool FIsDefaultSession = false;
  TDA_Connection* FDefaultConnection = nullptr;
  TDA_Component* FFocusedConnection = nullptr;
  TDA_Component* FFocusedTransaction = nullptr;
  TDA_Component* FFocusedDataset = nullptr;
  TDA_Component* FFocusedDataSource = nullptr;
  bool FStoreActive = false;
  Integer FBusyLevel = 0;
  Integer FYieldLevel = -1;
  Integer FLockCursorLevel = 0;
  bool FUseCursor = false;
  TCursor FBusyCursor = crSQLWait;
  TCursor FYieldCursor = crAppStart;
  Cardinal FTimerInterval = 0;
  Cardinal FRestoreCursorTicks = 100;
  Cardinal FYieldCursorTick = 0;
  Cardinal FBusyCursorTick = 0;
  bool FAllowDefaultConnection = true;
  bool FAllowDefaultTransaction = true;
  Integer FCursorNameSeed = 0;
  std::atomic<Integer> FcntComponents{0};
  Integer FCallbackFreezeLevel = 0;
  TNotifyEvent FOnWakeup;  // under FTimerCS
  TCriticalSection FTimerCS;
  TDA_ComponentList FTimerItems;
  Integer FTimerItemIndex = 0;
  TDA_TimerHandler* FTimer = nullptr;              // owned
  TDA_TimerHandler* FScreenCursorTimer = nullptr;  // owned
  bool FTimerIsBusy = false;
  bool FTimerIsDone = false;
  bool FTimerIsWaiting = false;
  bool FTimerIsAborted = false;
#define DA_SESSION_COLOUR_FIELD(N, D) \
  TColor F##N##Color = D;             \
  bool F##N##ColorSetToDefault = true;
  DA_SESSION_COLOUR_FIELD(Editing, DefaultEditingColor)
  DA_SESSION_COLOUR_FIELD(Inserting, DefaultInsertingColor)
  DA_SESSION_COLOUR_FIELD(Deleting, DefaultDeletingColor)
  DA_SESSION_COLOUR_FIELD(Searching, DefaultSearchingColor)
  DA_SESSION_COLOUR_FIELD(ReadOnly, DefaultReadOnlyColor)
  DA_SESSION_COLOUR_FIELD(Selected, DefaultSelectedColor)
  DA_SESSION_COLOUR_FIELD(Invalid, DefaultInvalidColor)
  DA_SESSION_COLOUR_FIELD(Prepared, DefaultPreparedColor)
  DA_SESSION_COLOUR_FIELD(Browsing, DefaultBrowsingColor)
#undef DA_SESSION_COLOUR_FIELD
  TComponent* FSessionPropsAsserted = nullptr;
  TDA_ComponentList FSession_Components, FSession_Events, FSession_Connections,
      FSession_ConnectionLinks, FSession_Transactions, FSession_TransactionLinks,
      FSession_Statements, FSession_Datasets, FSession_DataSources, FSession_DataLinks;

  friend class TDA_Component;
};

// ---- Process-wide state ----------------------------------------------------------------------
// The default session once established; the one made on the main thread; the holder that keeps
// it alive.
extern TDA_Session* GlobalDefaultSession;
extern TDA_Session* hDefaultSession;
extern TDA_Component* GlobalSessionHolder;
// Supplies the default session when installed; nothing in this system installs it.
using TDA_CustomGetDefaultSession = TDA_Session* (*)();
extern TDA_CustomGetDefaultSession DA_OnCustomGetDefaultSession;
// Reads alias records of the other product's configuration (target type, alias name, list). The
// reader lives with the schema helpers, a floor above the session, so the schema unit installs
// it at start-up; while it is not installed, aliases have no parameters.
using TDA_AliasInfoReader = void (*)(const String& TargetType, const String& AliasName,
                                     TStrings* List);
extern TDA_AliasInfoReader DA_AliasInfoReader;
// Every TDA_Connection of the process (items are TDA_Connection*).
extern TThreadList* Connection_List;
// Unbinds and frees the holder of the default session (and with it the main-thread default
// session). Runs at shut-down; tests call it to start from a clean state.
void DA_ReleaseDefaultSession();
