#include "DA_Component.h"

#include <exception>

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

void TDA_Component::BaseSetSession(TDA_Session* Value) {
  if (Value == FDA_Session) return;
  const Integer OldBusy = FBusyLevel;
  bool PushDown = true;
  // The old session's end-of-busy handler may raise as the periods end there: the component
  // leaves it all the same and takes its periods to the new one, or the old session would go
  // on listing a component that moved or was freed and both would lose the periods. The first
  // error reaches the caller once the move is done.
  std::exception_ptr EndFailed;
  auto Raise = OnScopeExit([&EndFailed] {
    if (EndFailed) std::rethrow_exception(EndFailed);
  });
  if (TDA_Session* Old = FDA_Session) {
    RemoveFreeNotification(Old);
    Old->RemoveTimerItem(this);
    while (FBusyLevel > 0) {
      try {
        EndBusy();  // lowers this component's level first, so the walk always ends
      } catch (...) {
        if (!EndFailed) EndFailed = std::current_exception();
      }
    }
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
    // The new session's begin handlers may refuse the carried periods: the component stays
    // with the periods that began there, and the move goes on to the components it owns (left
    // behind, they would stay in the old session), the refusal reaching the caller at the end.
    try {
      while (FBusyLevel < OldBusy) BeginBusy(true);
    } catch (...) {
      if (!EndFailed) EndFailed = std::current_exception();
    }
  }
  if (!PushDown) return;
  // Push the binding down, unless this component owns a session of its own.
  for (Integer I = 0; I < ComponentCount(); ++I)
    if (dynamic_cast<TDA_Session*>(Components(I))) return;
  std::vector<TComponent*> Stack;
  for (Integer I = ComponentCount() - 1; I >= 0; --I) Stack.push_back(Components(I));
  while (!Stack.empty()) {
    TComponent* C = Stack.back();
    Stack.pop_back();
    if (auto* D = dynamic_cast<TDA_Component*>(C)) {
      // An owned component's refused periods are carried like this one's own: it has moved
      // all the same, and stopping here would leave the components owned after it in the old
      // session. The first error reaches the caller once every one has moved.
      try {
        D->SetSession(Value);
      } catch (...) {
        if (!EndFailed) EndFailed = std::current_exception();
      }
    } else {
      for (Integer I = C->ComponentCount() - 1; I >= 0; --I) Stack.push_back(C->Components(I));
    }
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
