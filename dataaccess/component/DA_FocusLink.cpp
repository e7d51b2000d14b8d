#include "DA_FocusLink.h"

#include "ExceptionBoundary.h"

TDA_FocusLink::TDA_FocusLink(TComponent* AOwner, TDA_Session::TListKind ListKind)
    : TDA_Component(AOwner), FListKind(ListKind) {
  if (FDA_Session && !FHasNilAncestry) FDA_Session->AddToList(FListKind, this);
}

TDA_FocusLink::~TDA_FocusLink() {
  // The descendant has let go of its object already; what is left is the session's list.
  RunQuietly(u"TDA_FocusLink destructor", [this] { SetSession(nullptr); });
}

void TDA_FocusLink::SetSession(TDA_Session* Value) {
  if (Value == FDA_Session) return;
  if (FDA_Session && !FHasNilAncestry) FDA_Session->RemoveFromList(FListKind, this);
  TDA_Component::SetSession(Value);
  if (FDA_Session && !FHasNilAncestry) {
    FDA_Session->AddToList(FListKind, this);
    // A link that follows focus takes the new session's focused object at once; a session
    // being read has none yet (Loaded does it then).
    if (!FDA_Session->ComponentState().Contains(csReading)) FollowSessionFocus();
  }
}

void TDA_FocusLink::Loaded() {
  TDA_Component::Loaded();
  if (FDA_Session) FollowSessionFocus();
}

void TDA_FocusLink::SetReceiveFocus(bool Value) {
  if (Value == FReceiveFocus) return;
  FReceiveFocus = Value;
  if (Value) FollowSessionFocus();
}
