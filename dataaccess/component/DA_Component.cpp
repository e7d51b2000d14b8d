#include "DA_Component.h"

#include "DA_ComponentSession.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "SysUtils.h"

TDA_Component::TDA_Component(TComponent* AOwner) : TComponent(AOwner) {
  FHasNilAncestry = AOwner == nullptr;
  for (TComponent* C = AOwner; C && !(FHasNilAncestry && FChildOfProcess); C = C->Owner()) {
    if (auto* D = dynamic_cast<TDA_Component*>(C)) {
      if (D->FHasNilAncestry) FHasNilAncestry = true;
      if (D->FChildOfProcess || D->FIsProcess) FChildOfProcess = true;
    }
  }
  TDA_Session* Initial = nullptr;
  if (auto* S = dynamic_cast<TDA_Session*>(AOwner))
    Initial = S;
  else if (auto* D = dynamic_cast<TDA_Component*>(AOwner))
    Initial = D->FDA_Session;
  if (Initial) BaseSetSession(Initial);
}

TDA_Component::~TDA_Component() {
  Destroying();
  FOnSessionTimer = nullptr;
  // The session's end-of-busy handler may raise as a busy component goes: the component has
  // left the session by then, and nothing may leave a destructor.
  RunQuietly(u"TDA_Component destructor", [this] { BaseSetSession(nullptr); });
}

void TDA_Component::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == static_cast<TComponent*>(FDA_Session) && FDA_Session) {
    // A session that only leaves its owner (moved to another form, or taken off) lives on and
    // still counts and lists this component: it is let go as setting no session does, or the
    // session would keep a component freed later and reach it when it goes itself.
    if (!AComponent->ComponentState().Contains(csDestroying)) {
      SetSession(nullptr);
    } else {
      // The session is going away: only its TComponent part may be left, so the list keeping
      // of the old session is skipped (the session empties its lists itself).
      FDA_Session = nullptr;
      FBusyLevel = 0;
    }
  }
}

TDA_Session* TDA_Component::DA_Session() {
  if (!FDA_Session) CheckSession(true);
  return FDA_Session;
}

bool TDA_Component::IsSessionStored() const {
  return FDA_Session && !FDA_Session->IsDefaultSession();
}

bool TDA_Component::CheckSession(bool MustExist) {
  if (!FDA_Session && !FCheckingSession) {
    TRestore<bool> Guard(FCheckingSession, true);
    if (!ComponentState().Contains(csDestroying)) {
      TDA_Session* Found = nullptr;
      FindSession(Found);
      if (Found)
        SetSession(Found);
      else if (GlobalDefaultSession)
        SetSession(GlobalDefaultSession);
      else if (MustExist)
        SetSession(TDA_Session::GetDefaultSession());
    }
  }
  if (!FDA_Session && MustExist) throw EDA_Error(this, SDA_SessionUndefined);
  return FDA_Session != nullptr;
}

TComponent* TDA_Component::FindComponentEx(const String& Name) const {
  TComponent* O = Owner();
  if (!O) return nullptr;
  const Integer Dot = Pos(u".", Name);
  if (Dot == 0) return O->FindComponent(Name);
  TComponent* Top = O->Owner();
  if (!Top) return nullptr;
  TComponent* First = Top->FindComponent(Copy(Name, 1, Dot - 1));
  if (!First) return nullptr;
  return First->FindComponent(Copy(Name, Dot + 1, static_cast<Integer>(Name.size())));
}

void TDA_Component::BeginBusy(bool Yield) {
  if (!FHasNilAncestry && CheckSession(false)) FDA_Session->BeginBusy(Yield);
  ++FBusyLevel;
}

void TDA_Component::EndBusy() {
  // A component with no period of its own ends none in the session (an end with no begin of
  // this component's, as after a move whose periods the new session refused): it would end
  // another component's period there, or tell the application of an end it never heard begin.
  if (FBusyLevel == 0) return;
  // The own level first: the session's end runs the application's OnEndBusy, whose error goes to
  // the caller and must not leave this component busy.
  --FBusyLevel;
  if (!FHasNilAncestry && CheckSession(false)) FDA_Session->EndBusy();
}

void TDA_Component::SetOnSessionTimer(TDA_SessionTimerEvent Handler) {
  FOnSessionTimer = std::move(Handler);
  if (CheckSession(false)) FDA_Session->ResetPassiveMaintenance(this);
}

void TDA_Component::DoWakeUp(TObject* Sender) {
  if (CheckSession(false)) FDA_Session->WakeUp(Sender, true);
}

void TDA_Component::DoHandleError(TObject* Sender, ISC_STATUS aErrCode,
                                  const TDA_StatusVector& aStatus, TStrings* aErrorMessage,
                                  TStrings* aErrorCodes, Integer aSQLCode, TStrings* aSQLMessage,
                                  TStrings* aSQL, bool& RaiseException) {
  (void)Sender;
  if (FOnErrorEx)
    FOnErrorEx(this, aErrCode, aStatus, aErrorMessage, aErrorCodes, aSQLCode, aSQLMessage, aSQL,
               RaiseException);
  if (FOnError)
    FOnError(this, aErrCode, aErrorMessage, aErrorCodes, aSQLCode, aSQLMessage, aSQL,
             RaiseException);
}

void TDA_Component::ProcessPassiveTasks(bool& IsDone, bool& IsWaiting, bool& IsAborted) {
  if (FOnSessionTimer) FOnSessionTimer(this, IsDone, IsWaiting, IsAborted);
}

void TDA_Component::FindSession(TDA_Session*& ASession) { FindSessionInOwners(ASession); }

namespace {

// One visit of the search: C itself, its directly owned sessions, then (only while nothing was
// found) everything it owns except the branch the search came from.
void VisitForSession(TComponent* C, TComponent* Excluded, TDA_Session*& Result) {
  if (auto* S = dynamic_cast<TDA_Session*>(C)) {
    Result = S;
  } else if (C) {
    for (Integer I = 0; I < C->ComponentCount(); ++I)
      if (auto* S = dynamic_cast<TDA_Session*>(C->Components(I))) {
        Result = S;
        break;
      }
  }
  if (Result || !C) return;
  for (Integer I = 0; I < C->ComponentCount() && !Result; ++I) {
    TComponent* Child = C->Components(I);
    if (Child != Excluded) VisitForSession(Child, Excluded, Result);
  }
}

}  // namespace

void TDA_Component::FindSessionInOwners(TDA_Session*& ASession) {
  // Bottom-up: a higher level that is, or directly owns, a session wins over a hit lower down.
  TComponent* Below = this;
  for (TComponent* C = Owner(); C; Below = C, C = C->Owner()) {
    TDA_Session* Here = nullptr;
    if (auto* S = dynamic_cast<TDA_Session*>(C)) {
      Here = S;
    } else {
      for (Integer I = 0; I < C->ComponentCount(); ++I)
        if (auto* S = dynamic_cast<TDA_Session*>(C->Components(I))) {
          Here = S;
          break;
        }
    }
    if (Here) {
      ASession = Here;
      continue;
    }
    if (!ASession) {
      for (Integer I = 0; I < C->ComponentCount() && !ASession; ++I) {
        TComponent* Child = C->Components(I);
        if (Child != Below) VisitForSession(Child, Below, ASession);
      }
    }
  }
}

void TDA_Component::SetSession(TDA_Session* Value) { BaseSetSession(Value); }

namespace {

// The component's busy periods end one by one; an end whose end-of-busy handler raises does not
// keep the rest from ending (the level is lowered first, so the walk ends).
void EndEveryBusyPeriod(TDA_Component* C) {
  if (C->BusyLevel() == 0) return;
  auto Rest = OnScopeExit([C] { EndEveryBusyPeriod(C); });
  C->EndBusy();
}

// The owned components on the stack move to the session one by one: one whose carried periods
// the session refuses has moved all the same, and the ones after it move too.
void MoveOwnedComponents(std::vector<TComponent*>& Stack, TDA_Session* Value) {
  while (!Stack.empty()) {
    TComponent* C = Stack.back();
    Stack.pop_back();
    if (auto* D = dynamic_cast<TDA_Component*>(C)) {
      auto Rest = OnScopeExit([&Stack, Value] { MoveOwnedComponents(Stack, Value); });
      D->SetSession(Value);
      return;
    }
    for (Integer I = C->ComponentCount() - 1; I >= 0; --I) Stack.push_back(C->Components(I));
  }
}

}  // namespace

void TDA_Component::BaseSetSession(TDA_Session* Value) {
  if (Value == FDA_Session) return;
  const Integer OldBusy = FBusyLevel;
  TDA_Session* const Old = FDA_Session;
  bool PushDown = true;
  // The steps of a move run in turn, each as a closing step of the one before: a handler of the
  // old session's period ends, or of the new session's period begins, may raise, and the move
  // goes on all the same (left half way, the old session went on listing a component that moved
  // or was freed, the periods were lost, and the components owned after a refusing one stayed
  // in the old session). The first error reaches the caller once the move is done; a later one
  // goes to the exception boundary.
  // Last, the binding pushed down, unless this component owns a session of its own.
  auto Down = OnScopeExit([this, Value, &PushDown] {
    if (!PushDown) return;
    for (Integer I = 0; I < ComponentCount(); ++I)
      if (dynamic_cast<TDA_Session*>(Components(I))) return;
    std::vector<TComponent*> Stack;
    for (Integer I = ComponentCount() - 1; I >= 0; --I) Stack.push_back(Components(I));
    MoveOwnedComponents(Stack, Value);
  });
  // The periods carried to the new session; one refused leaves the component with those that
  // began there.
  auto Carry = OnScopeExit([this, Value, OldBusy] {
    if (Value)
      while (FBusyLevel < OldBusy) BeginBusy(true);
  });
  auto Move = OnScopeExit([this, Old, Value, &PushDown] {
    if (Old) {
      if (!FHasNilAncestry) Old->RemoveFromComponents(this);
      const Integer Left = --Old->FcntComponents;
      if (Left == 0 && Old->FIsDefaultSession && hDefaultSession &&
          !hDefaultSession->ComponentState().Contains(csDestroying)) {
        // The last component left the default session: the main thread's default session goes.
        if (GlobalDefaultSession == hDefaultSession) GlobalDefaultSession = nullptr;
        if (Owner() == Old) Old->RemoveComponent(this);
        FDA_Session = nullptr;
        TDA_Session* Dying = hDefaultSession;
        hDefaultSession = nullptr;
        Dying->Free();
        PushDown = false;
      }
    }
    FDA_Session = Value;
    if (Value) {
      FreeNotification(Value);
      ++Value->FcntComponents;
      if (!FHasNilAncestry) Value->AddToComponents(this);
    }
  });
  if (Old) {
    RemoveFreeNotification(Old);
    Old->RemoveTimerItem(this);
    EndEveryBusyPeriod(this);
  }
}

void TDA_Component::GetChildren(const TGetChildProc&, TComponent*) {}

// ---- Published settings ------------------------------------------------------------------------

// The session is stored only when it is not the default one; the version is shown, never stored.
MORVELT_PUBLISHED(
    TDA_Component,
    Published<&TDA_Component::BoundSession, &TDA_Component::SetSession>(u"DA_Session",
                                                                        u"TDA_Session")
        .Stored<&TDA_Component::IsSessionStored>(),
    Published<&TDA_Component::Version, &TDA_Component::SetVersion>(u"Version", u"String")
        .Stored<&TDA_Component::NeverStored>())
