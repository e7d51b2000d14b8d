/*
 * The session side of the data-access library: the process-wide default session, a session's setup
 * and teardown, its lists of bound components by kind, focus tracking, busy and yield periods that
 * drive the screen cursor, and the passive-task cycle served by a timer. Components join and leave
 * through TDA_Component::BaseSetSession, which calls AddToComponents and RemoveFromComponents and
 * keeps FcntComponents, and their BeginBusy and EndBusy forward to the counters here.
 * GetDefaultSession makes the default session on demand and binds GlobalSessionHolder to it;
 * DA_ReleaseDefaultSession undoes both at static teardown. The passive cycle serves one timer item
 * per tick through FTimerItemIndex and ends with the session's own OnSessionTimer.
 */
#include "DA_ComponentSession.h"

#include <algorithm>
#include <mutex>

#include "CodePages.h"
#include "DA_Connection.h"
#include "DA_ConnectionClients.h"
#include "DA_ConnectionLink.h"
#include "DA_Utils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "SysUtils.h"
#include "TickCount.h"

// GlobalDefaultSession is what GetDefaultSession returns once set; hDefaultSession is only the
// session this unit made itself on the main thread, so the two differ when a custom getter
// supplied the default.
TDA_Session* GlobalDefaultSession = nullptr;
TDA_Session* hDefaultSession = nullptr;
// An ownerless component bound to the default session, so that session's component count does not
// fall to zero, and free it, while ordinary components come and go.
TDA_Component* GlobalSessionHolder = nullptr;
TDA_CustomGetDefaultSession DA_OnCustomGetDefaultSession = nullptr;
TDA_AliasInfoReader DA_AliasInfoReader = nullptr;
TThreadList* Connection_List = nullptr;

namespace {

// Static object: the connection list exists from this unit's static setup on, and at static
// teardown the default session is released before the list goes; the global is cleared before the
// delete.
struct TConnectionListOwner {
  TConnectionListOwner() { Connection_List = new TThreadList(); }
  ~TConnectionListOwner() {
    DA_ReleaseDefaultSession();
    TThreadList* L = Connection_List;
    Connection_List = nullptr;
    delete L;
  }
} ConnectionListOwner;

// Busy periods begin and end around every dataset move: their cursor stamps, compared over
// hundreds of milliseconds, read the coarse clock.
Cardinal NowTick() {
  // Zero is mapped to 1 because a cursor stamp of 0 means "no stamp" in CheckScreenCursor, which
  // tests the stamps for > 0 and == 0.
  Cardinal T = GetCoarseTickCount();
  return T == 0 ? 1 : T;
}

bool IsOnMainThread() { return GetCurrentThreadId() == MainThreadID; }

// Removes the first match only; AddToList and AddToComponents never add a duplicate, so that is
// the only one. An absent component changes nothing.
void RemoveItem(TDA_ComponentList& L, TDA_Component* C) {
  auto It = std::find(L.begin(), L.end(), C);
  if (It != L.end()) L.erase(It);
}

}  // namespace

// The holder goes first: unbinding it may drop the default session's count to zero, and
// BaseSetSession then frees hDefaultSession and clears it, so the second block finds nothing left
// to free.
void DA_ReleaseDefaultSession() {
  // The global is cleared before the holder is unbound and deleted, so nothing reached meanwhile
  // reads a holder that is going.
  if (TDA_Component* Holder = GlobalSessionHolder) {
    GlobalSessionHolder = nullptr;
    Holder->SetSession(nullptr);
    delete Holder;
  }
  if (hDefaultSession) {
    TDA_Session* S = hDefaultSession;
    hDefaultSession = nullptr;
    // A default session supplied by a custom getter is not freed here; only the global pointer to
    // it is cleared below.
    if (GlobalDefaultSession == S) GlobalDefaultSession = nullptr;
    S->Free();
  }
  GlobalDefaultSession = nullptr;
}

// ---- Construction ------------------------------------------------------------------------------

TDA_Session::TDA_Session(TComponent* AOwner) : TDA_SessionBase(AOwner) {
  // Runs for every session; one made off the main thread returns at once, keeping the field
  // defaults for the cursor and the timer, so no timer is made for it.
  DA_ThreadUtilsInitialize();
  if (!IsOnMainThread()) return;
  TDA_CriticalSection* CS = AttachCS;
  if (CS) CS->Enter();
  // The guard leaves the critical section even when SetTimerInterval raises.
  auto Leave = OnScopeExit([CS] {
    if (CS) CS->Leave();
  });
  // Without an application handler the interval must be 0: SetTimerInterval raises for any other
  // value when there is no handler.
  if (DA_ApplicationHandler) {
    FUseCursor = true;
    SetTimerInterval(DA_DefaultTimerInterval);
  } else {
    FUseCursor = false;
    SetTimerInterval(0);
  }
}

TDA_Session::~TDA_Session() {
  try {
    // Stops the timer first; its error is reported, since nothing may leave a destructor.
    SetTimerInterval(0);
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_Session destructor");
  }
  // Marks the session as destroying, which its Notification and the components' Notification test
  // to skip announcing and list keeping.
  Destroying();
  // Close what is bound here: owned components first, then every bound one, each by kind.
  CleanUpOwned();
  // Owned components are closed first, then every bound one; CloseByKind swallows each close's
  // error.
  CleanUpChildren();
  // Each remaining component is unbound through its own SetSession; the explicit removal makes the
  // loop end even for a SetSession that leaves the entry in place.
  while (!FSession_Components.empty()) {
    TDA_Component* C = FSession_Components.back();
    C->SetSession(nullptr);
    RemoveItem(FSession_Components, C);
  }
  try {
    // Forced: puts a busy or yield cursor of this session back to the default and drops both
    // stamps and the cursor timer.
    CheckScreenCursor(true);
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_Session destructor");
  }
  delete FTimer;
  FTimer = nullptr;
  delete FScreenCursorTimer;
  FScreenCursorTimer = nullptr;
  // The globals stop naming this session so GetDefaultSession never returns a freed one.
  if (GlobalDefaultSession == this) GlobalDefaultSession = nullptr;
  if (hDefaultSession == this) hDefaultSession = nullptr;
}

namespace {

// Closes one bound component by its kind (it may be of several kinds).
void CloseByKind(TDA_Component* C) {
  // Each kind is tested on its own, so a component of two kinds gets both closes; an error is
  // reported and the session's walk goes on.
  try {
    if (auto* Cn = dynamic_cast<TDA_Connection*>(C)) Cn->ForceDisconnect();
    if (auto* Tr = dynamic_cast<IDA_ConnectionTransaction*>(C)) Tr->Close();
    if (auto* Ds = dynamic_cast<IDA_ConnectionDataset*>(C)) Ds->Close();
    if (auto* St = dynamic_cast<IDA_ConnectionStatement*>(C)) St->SysUnprepareForRelease();
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_Session.CloseByKind");
  }
}

}  // namespace

void TDA_Session::CleanUpOwned() {
  // The owned components from the last to the first; a clean-up may free or add some.
  std::vector<TComponent*> Done;
  Integer I = ComponentCount() - 1;
  while (I >= 0) {
    if (I >= ComponentCount()) {
      I = ComponentCount() - 1;
      continue;
    }
    TComponent* C = Components(I);
    auto* D = dynamic_cast<TDA_Component*>(C);
    // Components outside the library and those closed already are stepped over.
    if (!D || std::find(Done.begin(), Done.end(), C) != Done.end()) {
      --I;
      continue;
    }
    Done.push_back(C);
    const Integer Before = ComponentCount();
    CloseByKind(D);
    if (ComponentCount() != Before || I >= ComponentCount() || Components(I) != C)
      I = ComponentCount() - 1;
    else
      --I;
  }
}

// Done makes each bound component closed at most once though the walk may start over many times.
void TDA_Session::CleanUpChildren() {
  // Walk the live list from its end; whenever a clean-up changed the list (its length or the
  // component at the current place), start again from the new end.
  TDA_ComponentList& L = FSession_Components;
  std::vector<TDA_Component*> Done;
  Integer I = static_cast<Integer>(L.size()) - 1;
  while (I >= 0) {
    if (I >= static_cast<Integer>(L.size())) {
      I = static_cast<Integer>(L.size()) - 1;
      continue;
    }
    TDA_Component* C = L[I];
    if (std::find(Done.begin(), Done.end(), C) != Done.end()) {
      --I;
      continue;
    }
    Done.push_back(C);
    const std::size_t Before = L.size();
    CloseByKind(C);
    // Only when the list kept its length and the component stayed in place does the walk step
    // down; otherwise it restarts at the end.
    if (L.size() != Before || I >= static_cast<Integer>(L.size()) || L[I] != C)
      I = static_cast<Integer>(L.size()) - 1;
    else
      --I;
  }
}

// Order: the current global default, then the custom getter, then on the main thread the unit's
// own session, made and named on first use. Off the main thread with no custom getter the result
// is null, and CheckSession(true) then raises.
TDA_Session* TDA_Session::GetDefaultSession() {
  if (GlobalDefaultSession) return GlobalDefaultSession;
  TDA_Session* S = nullptr;
  if (DA_OnCustomGetDefaultSession) S = DA_OnCustomGetDefaultSession();
  if (!S && IsOnMainThread()) {
    if (!hDefaultSession) {
      hDefaultSession = new TDA_Session(nullptr);
      hDefaultSession->SetName(SDA_DefaultSessionName);
    }
    S = hDefaultSession;
  }
  // Whatever was found is marked default and becomes the global, so later calls return it at once.
  if (S) {
    S->FIsDefaultSession = true;
    GlobalDefaultSession = S;
    // The holder is made only once; its SetSession binds it and adds 1 to the session's component
    // count.
    if (!GlobalSessionHolder) {
      GlobalSessionHolder = new TDA_Component(nullptr);
      GlobalSessionHolder->SetSession(S);
    }
  }
  return S;
}

// After loading, moves the session to just after the owner's leading client-library components.
// Example: owner's list Lib, X, Session gives Pos 1, so the session moves to index 1; a session
// already first stays.
void TDA_Session::Loaded() {
  TDA_SessionBase::Loaded();
  TComponent* O = Owner();
  if (!O || ComponentIndex() == 0) return;
  Integer Pos = 0;
  while (Pos < O->ComponentCount() && dynamic_cast<TDA_ClientLib*>(O->Components(Pos))) ++Pos;
  // std::min keeps the index inside the owner's list.
  SetComponentIndex(std::min(Pos, O->ComponentCount() - 1));
}

void TDA_Session::Notification(TComponent* AComponent, TOperation Operation) {
  TDA_SessionBase::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  auto* C = static_cast<TDA_Component*>(static_cast<void*>(AComponent));
  // The session forgets the component as its setters would with none, except that the
  // component itself is half destroyed and gets no call: its field is cleared first, and the
  // setters' other steps run (announcing, and a removed dataset taking the focused connection
  // and transaction with it). Not while the session itself goes.
  const bool Announce = !ComponentState().Contains(csDestroying);
  // Each focus pointer naming the going component is cleared; the announcement only runs while the
  // session itself is not going.
  if (FFocusedConnection && static_cast<TComponent*>(FFocusedConnection) == AComponent) {
    FFocusedConnection = nullptr;
    if (Announce) AnnounceConnection();
  }
  if (FFocusedTransaction && static_cast<TComponent*>(FFocusedTransaction) == AComponent) {
    FFocusedTransaction = nullptr;
    if (Announce) AnnounceTransaction();
  }
  // A removed focused dataset takes the focused connection and transaction with it, through their
  // setters, so links are told.
  if (FFocusedDataset && static_cast<TComponent*>(FFocusedDataset) == AComponent) {
    FFocusedDataset = nullptr;
    if (Announce) {
      SetFocusedConnection(nullptr);
      SetFocusedTransaction(nullptr);
    }
  }
  if (FFocusedDataSource && static_cast<TComponent*>(FFocusedDataSource) == AComponent) {
    FFocusedDataSource = nullptr;
    if (Announce) AnnounceDataSource();
  }
  // The timers' pointers are cleared when they are freed by any other path, so the destructor does
  // not delete them again.
  if (FTimer && static_cast<TComponent*>(FTimer) == AComponent) FTimer = nullptr;
  if (FScreenCursorTimer && static_cast<TComponent*>(FScreenCursorTimer) == AComponent)
    FScreenCursorTimer = nullptr;
  // Not through SetDefaultConnection: the components that took this connection by default
  // would be told to drop it through its free notification, which it is running now; the
  // connection's destructor has cleared their links already.
  if (FDefaultConnection && static_cast<TComponent*>(FDefaultConnection) == AComponent)
    FDefaultConnection = nullptr;
  if (FSessionPropsAsserted == AComponent) FSessionPropsAsserted = nullptr;
  // Only the pointer is compared: the component may be half destroyed already.
  for (std::size_t I = 0; I < FTimerItems.size(); ++I)
    if (static_cast<TComponent*>(FTimerItems[I]) == AComponent) {
      // RemoveTimerItem keeps FTimerItemIndex on the item that was to come next.
      RemoveTimerItem(FTimerItems[I]);
      break;
    }
  (void)C;
}

// ---- Lists -------------------------------------------------------------------------------------

TDA_ComponentList& TDA_Session::ListOf(TListKind Kind) {
  // lkEvents, and any value not listed, falls through to the events list.
  switch (Kind) {
    case lkConnections: return FSession_Connections;
    case lkConnectionLinks: return FSession_ConnectionLinks;
    case lkTransactions: return FSession_Transactions;
    case lkTransactionLinks: return FSession_TransactionLinks;
    case lkStatements: return FSession_Statements;
    case lkDatasets: return FSession_Datasets;
    case lkDataSources: return FSession_DataSources;
    case lkDataLinks: return FSession_DataLinks;
    case lkEvents: break;
  }
  return FSession_Events;
}

void TDA_Session::AddToList(TListKind Kind, TDA_Component* C) {
  TDA_ComponentList& L = ListOf(Kind);
  // A component is listed at most once per kind, so RemoveItem's single removal is enough.
  if (std::find(L.begin(), L.end(), C) == L.end()) L.push_back(C);
}

void TDA_Session::RemoveFromList(TListKind Kind, TDA_Component* C) { RemoveItem(ListOf(Kind), C); }

void TDA_Session::AddToComponents(TDA_Component* C) {
  if (std::find(FSession_Components.begin(), FSession_Components.end(), C) ==
      FSession_Components.end())
    FSession_Components.push_back(C);
}

void TDA_Session::RemoveFromComponents(TDA_Component* C) { RemoveItem(FSession_Components, C); }

namespace {

// "Name" or "Owner.Name", compared without regard to case.
TDA_Component* FindByName(const TDA_ComponentList& L, const String& Name) {
  // The name is split at its first dot: "Form1.Conn" matches a component named Conn whose owner is
  // named Form1, while "Conn" matches Conn under any owner. The first match in list order wins.
  String OwnerName, CompName = Name;
  const Integer Dot = Pos(u".", Name);
  if (Dot > 0) {
    OwnerName = Copy(Name, 1, Dot - 1);
    CompName = Copy(Name, Dot + 1, static_cast<Integer>(Name.size()));
  }
  for (TDA_Component* C : L) {
    if (!SameText(C->Name(), CompName)) continue;
    if (Dot > 0 && !(C->Owner() && SameText(C->Owner()->Name(), OwnerName))) continue;
    return C;
  }
  return nullptr;
}

}  // namespace

TDA_Component* TDA_Session::FindConnection(const String& Name) const {
  return FindByName(FSession_Connections, Name);
}

TDA_Component* TDA_Session::FindTransaction(const String& Name) const {
  return FindByName(FSession_Transactions, Name);
}

// Entries of the connections list are taken as TDA_Connection without a check. The first pass
// compares the name, case aside, with each connection's DatabaseName and Database.
TDA_Connection* TDA_Session::GetConnectionByName(const String& Name) const {
  for (TDA_Component* C : FSession_Connections) {
    auto* Cn = static_cast<TDA_Connection*>(C);
    if (SameText(Cn->DatabaseName(), Name) || SameText(Cn->Database(), Name)) return Cn;
  }
  // A connect string names one database by its server and its whole path: a connection to a
  // file of the same name elsewhere (another folder, another server) is another database.
  TDA_Protocol Protocol;
  String Server, Path;
  ExtractConnectInfo(Name, Protocol, Server, Path);
  // Backslashes become slashes, so one path written either way on the same server matches; the
  // path comparison itself keeps case, the server comparison does not.
  const auto Normal = [](const String& P) { return StringReplace(P, u"\\", u"/", {rfReplaceAll}); };
  // A name that yields no path gets no second pass.
  if (Path.empty()) return nullptr;
  for (TDA_Component* C : FSession_Connections) {
    auto* Cn = static_cast<TDA_Connection*>(C);
    TDA_Protocol P2;
    String S2, Path2;
    ExtractConnectInfo(Cn->Database(), P2, S2, Path2);
    if (SameText(S2, Server) && Normal(Path2) == Normal(Path)) return Cn;
  }
  return nullptr;
}

// ---- Defaults and focus ------------------------------------------------------------------

void TDA_Session::SetDefaultConnection(TDA_Connection* Value) {
  if (Value == FDefaultConnection) return;
  // The free notification follows the new connection so its freeing reaches Notification.
  if (FDefaultConnection) RemoveFreeNotification(FDefaultConnection);
  FDefaultConnection = Value;
  if (Value) FreeNotification(Value);
  // A copy is walked because clearing a component's default connection may change the bound list.
  const TDA_ComponentList Bound = FSession_Components;
  for (TDA_Component* C : Bound)
    if (C->SetToDefaultConnection()) C->ClearDefaultConnection();
}

void TDA_Session::SetFocusedConnection(TDA_Component* Value) {
  // A component with nil ancestry never takes focus; setting the focused one again does nothing.
  if (Value && Value->HasNilAncestry()) return;
  if (Value == FFocusedConnection) return;
  auto* Old = dynamic_cast<TDA_Connection*>(FFocusedConnection);
  // The old connection loses focus before the field changes; a null value is announced at once, a
  // new connection only when its AnnounceFocus says so, and it gains focus last.
  if (Old) Old->DoLoseFocus();
  FFocusedConnection = Value;
  if (!Value) {
    AnnounceConnection();
    return;
  }
  FreeNotification(Value);
  auto* Cn = dynamic_cast<TDA_Connection*>(Value);
  if (Cn && Cn->AnnounceFocus()) AnnounceConnection();
  if (Cn) Cn->DoGainFocus();
}

void TDA_Session::SetFocusedDataset(TDA_Component* Value) {
  // The field is set before the partners are focused. A partner returned null is not applied: a
  // dataset with a connection and no transaction moves the connection focus and leaves the
  // transaction focus as it was.
  if ((Value && Value->HasNilAncestry()) || Value == FFocusedDataset) return;
  FFocusedDataset = Value;
  if (Value) {
    TDA_Component *Connection = nullptr, *Transaction = nullptr;
    Value->GetFocusPartners(Connection, Transaction);
    if (Connection) SetFocusedConnection(Connection);
    if (Transaction) SetFocusedTransaction(Transaction);
    FreeNotification(Value);
  } else {
    SetFocusedConnection(nullptr);
    SetFocusedTransaction(nullptr);
  }
}

void TDA_Session::SetFocusedDataSource(TDA_Component* Value) {
  // A data source that is not an IDA_SessionDataSource is still focused and announced, but brings
  // no dataset and gets no focus calls.
  if ((Value && Value->HasNilAncestry()) || Value == FFocusedDataSource) return;
  if (auto* Old = dynamic_cast<IDA_SessionDataSource*>(FFocusedDataSource)) Old->DoLoseFocus();
  FFocusedDataSource = Value;
  auto* New = dynamic_cast<IDA_SessionDataSource*>(Value);
  if (!Value) {
    AnnounceDataSource();
    return;
  }
  // The focused dataset follows the source's dataset; a null one clears the focused connection and
  // transaction.
  if (New) SetFocusedDataset(New->FocusDataset());
  FreeNotification(Value);
  if (!New || New->AnnounceFocus()) AnnounceDataSource();
  if (New) New->DoGainFocus();
}

// Links with ReceiveFocus follow the focused component; a link may change the lists while it
// is told, so each walk goes over a copy. Data links follow through their own focus step.
void TDA_Session::AnnounceConnection() {
  // Walking a copy keeps a link that changes the list from disturbing the walk.
  const TDA_ComponentList Links = FSession_ConnectionLinks;
  auto* Focused = dynamic_cast<TDA_Connection*>(FFocusedConnection);
  for (TDA_Component* C : Links)
    if (auto* L = dynamic_cast<TDA_ConnectionLink*>(C); L && L->ReceiveFocus())
      L->DoReceiveFocus(Focused);
}
void TDA_Session::AnnounceDataSource() {
  const TDA_ComponentList Links = FSession_DataLinks;
  for (TDA_Component* C : Links)
    if (auto* L = dynamic_cast<TDA_FocusLink*>(C); L && L->ReceiveFocus()) L->FollowSessionFocus();
}

void TDA_Session::SetSessionPropsAsserted(TComponent* Value) {
  // Only the default session accepts this; any other raises.
  if (!FIsDefaultSession) throw EDA_Error(this, SDA_OnlyDefaultSession);
  FSessionPropsAsserted = Value;
}

// ---- Busy and cursor ------------------------------------------------------------------------

void TDA_Session::BeginBusy(bool Yield) {
  // A begin whose handler raised has not begun: the yield level it took is given back, or the
  // session would read as yielding while idle and the next period would end a yield it never
  // began.
  const Integer OldYieldLevel = FYieldLevel;
  auto Undo = OnScopeFailure([this, OldYieldLevel] { FYieldLevel = OldYieldLevel; });
  // FYieldLevel is the busy depth where yielding began, -1 when not yielding. Example:
  // Begin(false) makes the level 1; Begin(true) then sets FYieldLevel to 1, takes the branch below
  // that tells OnBeginYield, and raises the level to 2.
  if (Yield && FYieldLevel == -1) FYieldLevel = FBusyLevel;
  if (FBusyLevel == 0) {
    if (FOnBeginBusy) FOnBeginBusy(this);
    // The application was told the period began: a yield handler that refuses after it tells
    // it the period ended, or its busy display would stay up with no period left to end it
    // (the caller ends nothing after a begin that raised). The yield's error goes on to the
    // caller; one of OnEndBusy goes to the exception boundary.
    auto Told = OnScopeFailure([this, OldYieldLevel] {
      FYieldLevel = OldYieldLevel;  // the cursor is settled for a session no longer yielding
      CheckScreenCursor(false);
      if (FOnEndBusy) FOnEndBusy(this);
    });
    if (Yield && FOnBeginYield) FOnBeginYield(this);
    // With no cursor in use, or while the timer is serving tasks, no stamp is taken and the cursor
    // is only checked.
    if (!FUseCursor || FTimerIsBusy) {
      CheckScreenCursor(false);
    } else {
      if (Yield)
        FYieldCursorTick = NowTick();
      else
        FBusyCursorTick = NowTick();
      // A nonzero FLockCursorLevel defers the cursor change; the stamp is already set for a later
      // check.
      if (FLockCursorLevel == 0) CheckScreenCursor(false);
    }
  } else if (FBusyLevel == FYieldLevel) {
    if (FOnBeginYield) FOnBeginYield(this);
    FYieldCursorTick = NowTick();
    if (FLockCursorLevel == 0) CheckScreenCursor(false);
  }
  // The level rises only when nothing above raised, so a begin that raised is not counted.
  ++FBusyLevel;
}

void TDA_Session::EndBusy() {
  // The level never goes below zero.
  if (GetIsBusy() && FBusyLevel > 0) --FBusyLevel;
  // The outermost period's end is told even when OnEndYield raised, or the application's busy
  // display would stay up: the yield handler's error reaches the caller, and one of OnEndBusy
  // after it goes to the exception boundary.
  auto Busy = OnScopeExitReporting(this, [this] {
    if (FBusyLevel != 0) return;
    CheckScreenCursor(false);
    if (FOnEndBusy) FOnEndBusy(this);
  });
  // The yield ends when the level falls back to the depth where it began; the busy stamp restarts
  // so the busy cursor can be shown after the yield cursor.
  if (FYieldLevel == FBusyLevel) {
    FYieldLevel = -1;
    FBusyCursorTick = NowTick();
    // Only rechecked while still busy; the outermost end is checked by the guard.
    if (FBusyLevel > 0 && FLockCursorLevel == 0) CheckScreenCursor(false);
    if (FOnEndYield) FOnEndYield(this);
  }
}

void TDA_Session::SetYieldCursor(TCursor Value) {
  if (Value == FYieldCursor) return;
  // The screen is changed only when it shows the old yield cursor: to the new one while yielding,
  // else to the default.
  if (DA_ApplicationHandler && DA_ApplicationHandler->GetScreenCursor() == FYieldCursor)
    DA_ApplicationHandler->SetScreenCursor(GetIsYielding() ? Value : crDefault);
  FYieldCursor = Value;
}

void TDA_Session::GetScreenCursorTimer(bool Enable) {
  // No handler means no timer; a handler that makes none leaves the field null, and the next call
  // tries again.
  if (!DA_ApplicationHandler) return;
  if (!FScreenCursorTimer) {
    FScreenCursorTimer = DA_ApplicationHandler->MakeTimer(this);
    if (!FScreenCursorTimer) return;
    FScreenCursorTimer->SetOnTimer(MakeMethod(this, &TDA_Session::DoScreenCursorTimer));
  }
  // The interval is reset to FRestoreCursorTicks on every call; false leaves the timer's enabled
  // state as it is.
  FScreenCursorTimer->SetInterval(FRestoreCursorTicks);
  if (Enable) FScreenCursorTimer->SetEnabled(true);
}

void TDA_Session::DoScreenCursorTimer(TObject* Sender) {
  (void)Sender;
  CheckScreenCursor(false);
}

void TDA_Session::CheckScreenCursor(bool Force) {
  if (!FUseCursor) return;
  const Cardinal Now = NowTick();
  TCursor Cur = DA_ApplicationHandler ? DA_ApplicationHandler->GetScreenCursor() : crDefault;
  const TCursor Orig = Cur;
  // Forced, or with no session timer, every stamp is dropped and a busy or yield cursor goes back
  // to the default.
  if (Force || FTimerInterval == 0) {
    if (Cur == FYieldCursor || Cur == FBusyCursor) Cur = crDefault;
    FYieldCursorTick = 0;
    FBusyCursorTick = 0;
    delete FScreenCursorTimer;
    FScreenCursorTimer = nullptr;
  } else {
    // A stamp expires once at least FRestoreCursorTicks have passed since it and its period has
    // ended; a stamp not before Now never expires. Example: yield stamp 1000, Now 1150, ticks 100,
    // yield level -1, so it has expired.
    const bool YieldExpired = FYieldCursorTick > 0 && FYieldCursorTick < Now &&
                              Now - FYieldCursorTick >= FRestoreCursorTicks && FYieldLevel <= -1;
    const bool BusyExpired = FBusyCursorTick > 0 && FBusyCursorTick < Now &&
                             Now - FBusyCursorTick >= FRestoreCursorTicks && FBusyLevel <= 0;
    if (YieldExpired || FYieldCursorTick == 0) {
      // An expired yield cursor gives way to the busy cursor while a busy stamp remains, with the
      // timer on to come back; otherwise to the default.
      if ((BusyExpired || FBusyCursorTick == 0) && Cur == FYieldCursor) {
        if (FBusyCursorTick > 0) {
          Cur = FBusyCursor;
          GetScreenCursorTimer(true);
        } else {
          Cur = crDefault;
          GetScreenCursorTimer(false);
        }
      }
      FYieldCursorTick = 0;
    }
    if (BusyExpired) {
      if (Cur == FBusyCursor) {
        Cur = crDefault;
        GetScreenCursorTimer(false);
      }
      FBusyCursorTick = 0;
    }
    // A live yield stamp shows the yield cursor while yielding; once yielding has ended it is
    // dropped.
    if (FYieldCursorTick > 0) {
      if (Cur != FYieldCursor) {
        if (FYieldLevel >= 0) {
          Cur = FYieldCursor;
          GetScreenCursorTimer(true);
        } else {
          FYieldCursorTick = 0;
        }
      }
    } else if (FBusyCursorTick > 0) {
      // A live busy stamp shows the busy cursor while busy, unless the yield cursor is up; when no
      // longer busy the stamp is dropped.
      if (Cur != FYieldCursor && Cur != FBusyCursor) {
        if (FBusyLevel > 0) {
          Cur = FBusyCursor;
          GetScreenCursorTimer(true);
        } else {
          FBusyCursorTick = 0;
        }
      }
    } else {
      // With no stamp left, any cursor of this session goes back to the default.
      if (Cur == FYieldCursor || Cur == FBusyCursor) Cur = crDefault;
      GetScreenCursorTimer(false);
    }
  }
  // The screen cursor is written only when it changed.
  if (Cur != Orig && DA_ApplicationHandler) DA_ApplicationHandler->SetScreenCursor(Cur);
}

// ---- Passive tasks -------------------------------------------------------------------------

bool TDA_Session::WantsTimer(TDA_Component* C) {
  // A component under a process never joins the timer items.
  return !C->ChildOfProcess() && C->NeedPassiveMaintenance();
}

// Example: items A, B, C with index 2, so C comes next; removing A leaves B, C with index 1, still
// C. The index never drops below 0.
void TDA_Session::RemoveTimerItem(TDA_Component* C) {
  auto It = std::find(FTimerItems.begin(), FTimerItems.end(), C);
  if (It == FTimerItems.end()) return;
  const Integer Index = static_cast<Integer>(It - FTimerItems.begin());
  FTimerItems.erase(It);
  if (Index <= FTimerItemIndex && FTimerItemIndex > 0) --FTimerItemIndex;
}

void TDA_Session::ResetPassiveMaintenance(TDA_Component* Component) {
  if (!Component) return;
  const bool Should = WantsTimer(Component);
  // Adds or removes the component so its place in the timer items matches WantsTimer; a null
  // component is ignored.
  const bool Is = std::find(FTimerItems.begin(), FTimerItems.end(), Component) != FTimerItems.end();
  if (Should && !Is)
    FTimerItems.push_back(Component);
  else if (!Should && Is)
    RemoveTimerItem(Component);
}

void TDA_Session::SetTimerInterval(Cardinal Value) {
  if (Value == FTimerInterval) return;
  if (DA_ApplicationHandler) {
    // The timer is made on first use and takes the new interval; without a handler any nonzero
    // interval raises before the field changes.
    if (!FTimer) FTimer = DA_ApplicationHandler->MakeTimer(this);
    if (FTimer) {
      FTimer->SetInterval(Value);
      FTimer->SetOnTimer(MakeMethod(this, &TDA_Session::DoTimer));
    }
  } else if (Value != 0) {
    throw EDA_Error(this, SDA_TimerNeedsHandler);
  }
  FTimerInterval = Value;
  // Every bound component is re-checked for the timer items, over a copy of the list.
  const TDA_ComponentList Bound = FSession_Components;
  for (TDA_Component* C : Bound) ResetPassiveMaintenance(C);
}

void TDA_Session::ProcessPassiveTasks(TObject* Sender, bool& IsDone, bool& IsWaiting,
                                      bool& IsAborted) {
  // Off the home thread the call is queued to run on that thread, and the outputs are left as they
  // are.
  if (!CheckHomeThread(false)) {
    QueueItem(Sender, QueueItemRec(WM_ProcessPassiveTasks, this, 0, 0, String()));
    return;
  }
  IsDone = true;
  IsWaiting = false;
  IsAborted = false;
  // A nested call reports done and changes nothing.
  if (FTimerIsBusy) return;
  TRestore<bool> Busy(FTimerIsBusy, true);
  // Index 0 starts a new cycle, so the summed flags start again.
  if (FTimerItemIndex == 0) {
    FTimerIsDone = true;
    FTimerIsWaiting = false;
    FTimerIsAborted = false;
  }
  bool ServingItem = false;
  try {
    bool LDone = FTimerIsDone, LWaiting = FTimerIsWaiting, LAborted = FTimerIsAborted;
    // Each call serves one item; past the last item the session's own handler runs and the cycle
    // ends. Example with two items: A, then B, then the handler, with index 0 again: three calls.
    if (FTimerItemIndex < static_cast<Integer>(FTimerItems.size())) {
      TDA_Component* Item = FTimerItems[FTimerItemIndex];
      ServingItem = true;
      Item->ProcessPassiveTasks(LDone, LWaiting, LAborted);
      ServingItem = false;
      ++FTimerItemIndex;
    } else {
      if (FOnSessionTimer) FOnSessionTimer(this, LDone, LWaiting, LAborted);
      FTimerItemIndex = 0;
    }
    // Done must hold for every step of the cycle; waiting or aborted from any step sticks until
    // the next cycle.
    FTimerIsDone = FTimerIsDone && LDone;
    FTimerIsWaiting = FTimerIsWaiting || LWaiting;
    FTimerIsAborted = FTimerIsAborted || LAborted;
    // Done is reported only at the cycle's end.
    IsDone = FTimerIsDone && FTimerItemIndex == 0;
    IsWaiting = FTimerIsWaiting;
    IsAborted = FTimerIsAborted;
  } catch (Exception& E) {
    // A raising item is reported and the cycle moves on to the next item on the next tick, so
    // one failing task cannot starve the others. The outputs stay as set above.
    if (ServingItem) ++FTimerItemIndex;
    HandleInternalException(this, E);
  }
}

void TDA_Session::DoTimer(TObject* Sender) {
  bool IsDone = false, IsWaiting = false, IsAborted = false;
  // The timer ignores the outputs; the cycle goes on at the next tick.
  ProcessPassiveTasks(Sender, IsDone, IsWaiting, IsAborted);
}

void TDA_Session::DoProcessPassiveTasks(TObject* Sender, const TDA_QueueItem& aItem) {
  (void)aItem;
  // Restarts the cycle at the first item and runs it straight through, stopping early when it is
  // done or aborted.
  FTimerItemIndex = 0;
  // Bounded by the number of items: a cycle of N items takes N + 1 calls.
  const std::size_t Budget = FTimerItems.size() + 2;
  for (std::size_t N = 0; N < Budget; ++N) {
    bool IsDone = false, IsWaiting = false, IsAborted = false;
    ProcessPassiveTasks(Sender, IsDone, IsWaiting, IsAborted);
    // A cycle that never reports done still ends once the budget is spent.
    if (IsDone || IsAborted) break;
  }
}

void TDA_Session::DoProcessCheckEvents(TObject* Sender, const TDA_QueueItem& aItem) {
  (void)Sender;
  // The item goes to the first events component whose pointer is its originator; none matching
  // means it is dropped.
  for (TDA_Component* C : FSession_Events)
    if (static_cast<TObject*>(C) == aItem.MsgOriginator) {
      C->DoSessionQueueItem(aItem);
      break;
    }
}

void TDA_Session::DoProcessWakeUp(TObject* Sender, const TDA_QueueItem& aItem) {
  (void)Sender;
  (void)aItem;
  // The handler is read under FTimerCS, so a SetWakeup on another thread does not race it.
  TNotifyEvent Handler = GetWakeup();
  if (Handler) Handler(this);
}

void TDA_Session::DoAppCallback(TObject* Sender) {
  const String Name = GetFullIdentName(this, false);
  if (ClientMonitorHooksIn()) OutputToMonitor(Name + u".DoAppCallback (Begin)");
  try {
    // A nested callback, or one during timer work, does nothing.
    if (!FTimerIsBusy) {
      TRestore<bool> Busy(FTimerIsBusy, true);
      // With no timer the application's callback handler runs, or, failing that, messages are
      // pumped here.
      if (FTimerInterval == 0) {
        bool IsDone = true, IsWaiting = false, IsTerminated = false;
        if (FOnAppCallback) {
          FOnAppCallback(this, IsDone, IsWaiting, IsTerminated);
        } else if (DA_ApplicationHandler) {
          DA_ApplicationHandler->ProcessMessages();
          ProcessPassiveTasks(Sender, IsDone, IsWaiting, IsTerminated);
        }
        // A callback reporting termination tells a component sender that it was aborted.
        if (IsTerminated)
          if (auto* C = dynamic_cast<TDA_Component*>(Sender)) C->DoAppCallbackAborted();
      } else if (DA_ApplicationHandler) {
        // The timer serves the passive tasks while messages are pumped.
        FTimerIsBusy = false;
        DA_ApplicationHandler->ProcessMessages();
      }
    }
  } catch (Exception& E) {
    HandleInternalException(this, E);
  }
  // The end line is written even after an error was handled above.
  if (ClientMonitorHooksIn()) OutputToMonitor(Name + u".DoAppCallback (End)");
}

// ---- Wake-up -------------------------------------------------------------------------------

TNotifyEvent TDA_Session::GetWakeup() {
  std::lock_guard<TCriticalSection> Lock(FTimerCS);
  return FOnWakeup;
}

void TDA_Session::SetWakeup(TNotifyEvent Value) {
  std::lock_guard<TCriticalSection> Lock(FTimerCS);
  FOnWakeup = std::move(Value);
}

void TDA_Session::WakeUp(TObject* Sender, bool UseDefaultWakeUp) {
  // The queue item is posted first in every case, even when the call then raises for lack of a
  // wake-up mechanism.
  QueueItem(Sender, QueueItemRec(WM_ProcessWakeUp, this, 0, 0, String()));
  TNotifyEvent Handler = GetWakeup();
  if (Handler) {
    Handler(Sender);
  } else if (UseDefaultWakeUp) {
    if (DA_ApplicationHandler) DA_ApplicationHandler->DoWakeUp(this);
  } else {
    throw EDA_Error(this, SDA_NoWakeupMechanism);
  }
}

// ---- Connections, errors, resources ---------------------------------------------------------

void TDA_Session::CloseConnections() {
  // Backwards, with a bounds check, because closing a connection may shrink the list.
  for (Integer I = static_cast<Integer>(FSession_Connections.size()) - 1; I >= 0; --I) {
    if (I >= static_cast<Integer>(FSession_Connections.size())) continue;
    static_cast<TDA_Connection*>(FSession_Connections[I])->Close();
  }
}

void TDA_Session::DoClientLibClosing() {
  TDA_SessionBase::DoClientLibClosing();
  CloseConnections();
}

void TDA_Session::FlushResources() {
  TDA_SessionBase::FlushResources();
  // Only connections that already have a schema cache flush one.
  for (TDA_Component* C : FSession_Connections)
    if (IDA_SchemaCache* Cache = static_cast<TDA_Connection*>(C)->SchemaCacheIfAny())
      Cache->FlushResources();
}

void TDA_Session::HandleInternalException(TObject* Sender, Exception& E) {
  (void)Sender;
  if (DA_ApplicationHandler) DA_ApplicationHandler->HandleException(this, E);
}

void TDA_Session::GetAliasParams(const String& AliasName, TStrings* List) {
  if (!List) return;
  // The list is cleared even when no alias reader is set.
  List->Clear();
  if (DA_AliasInfoReader) DA_AliasInfoReader(u"ALIAS", AliasName, List);
}


void TDA_Session::DoHandleError(TObject* Sender, ISC_STATUS ErrCode, const TDA_StatusVector& Status,
                                TStrings* ErrorMessage, TStrings* ErrorCodes, Integer SQLCode,
                                TStrings* SQLMessage, TStrings* SQL, bool& RaiseException) {
  // The sender component's handlers run first and may clear RaiseException; the base handling runs
  // only while it is still set.
  if (auto* C = dynamic_cast<TDA_Component*>(Sender))
    C->DoHandleError(Sender, ErrCode, Status, ErrorMessage, ErrorCodes, SQLCode, SQLMessage, SQL,
                     RaiseException);
  if (RaiseException)
    TDA_SessionBase::DoHandleError(Sender, ErrCode, Status, ErrorMessage, ErrorCodes, SQLCode,
                                   SQLMessage, SQL, RaiseException);
}

// ---- Colours -------------------------------------------------------------------------------

#define DA_SESSION_COLOUR_GET(N)                          \
  TColor TDA_Session::N##Color() const {                  \
    if (DA_ApplicationHandler && F##N##ColorSetToDefault) \
      return DA_ApplicationHandler->Get##N##Color();      \
    return F##N##Color;                                   \
  }
// While a colour is flagged as default and a handler exists, the handler's colour is returned
// instead of the stored one.
DA_SESSION_COLOUR_GET(Editing)
DA_SESSION_COLOUR_GET(Inserting)
DA_SESSION_COLOUR_GET(Deleting)
DA_SESSION_COLOUR_GET(Searching)
DA_SESSION_COLOUR_GET(ReadOnly)
DA_SESSION_COLOUR_GET(Selected)
DA_SESSION_COLOUR_GET(Invalid)
DA_SESSION_COLOUR_GET(Prepared)
DA_SESSION_COLOUR_GET(Browsing)
#undef DA_SESSION_COLOUR_GET

void TDA_Session::DoGetDataLinkColor(TComponent* DataLink, TColor& Color) {
  // No handler leaves the colour as passed in.
  if (FOnGetDataLinkColor) FOnGetDataLinkColor(this, DataLink, Color);
}

// ---- Published settings ------------------------------------------------------------------------

// A colour is stored once it was set on this session; until then the application handler's
// colour of its state shows through.
#define DA_SESSION_PROP(Name, Type) \
  Published<&TDA_Session::Name, &TDA_Session::Set##Name>(u"" #Name, u"" Type)
// Each colour is written only when its Is...ColorStored getter says so.
#define DA_SESSION_COLOUR(N)                       \
  Published<&TDA_Session::N##Color, &TDA_Session::Set##N##Color>(u"" #N "Color", u"TColor") \
      .Stored<&TDA_Session::Is##N##ColorStored>()

// The events are not in the table: a property table holds values, and handlers are set in code.
MORVELT_PUBLISHED(TDA_Session, DA_SESSION_PROP(AllowDefaultConnection, "Boolean").Default(true),
                  DA_SESSION_PROP(AllowDefaultTransaction, "Boolean").Default(true),
                  DA_SESSION_PROP(DefaultConnection, "TDA_Connection"),
                  DA_SESSION_COLOUR(Editing), DA_SESSION_COLOUR(Inserting),
                  DA_SESSION_COLOUR(Deleting), DA_SESSION_COLOUR(Searching),
                  DA_SESSION_COLOUR(ReadOnly), DA_SESSION_COLOUR(Selected),
                  DA_SESSION_COLOUR(Invalid), DA_SESSION_COLOUR(Prepared),
                  DA_SESSION_COLOUR(Browsing), DA_SESSION_PROP(StoreActive, "Boolean").Default(false),
                  DA_SESSION_PROP(TimerInterval, "Cardinal"),
                  DA_SESSION_PROP(RestoreCursorTicks, "Cardinal").Default(100),
                  DA_SESSION_PROP(UseCursor, "Boolean"))
#undef DA_SESSION_COLOUR
#undef DA_SESSION_PROP
