/*
 * Keeps a link attached to at most one connection at a time, registered in that connection's link
 * list. Each reassignment is reported through OnProcessEvent as a before/after pair. Session focus
 * reaches the link through FollowSessionFocus and DoReceiveFocus, which either hand it to
 * OnReceiveFocus or reattach the link itself. The destructor detaches the link before clearing its
 * handlers.
 */
#include "DA_ConnectionLink.h"

#include "ExceptionBoundary.h"

TDA_ConnectionLink::TDA_ConnectionLink(TComponent* AOwner)
    : TDA_FocusLink(AOwner, TDA_Session::lkConnectionLinks) {}

// Detaching still fires both assignment events to the handler, which is why the handlers are
// cleared only afterwards. Any exception is reported and swallowed rather than leaving the
// destructor.
TDA_ConnectionLink::~TDA_ConnectionLink() {
  try {
    SetConnection(nullptr);
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_ConnectionLink destructor");
  }
  FOnProcessEvent = nullptr;
  FOnReceiveFocus = nullptr;
}

void TDA_ConnectionLink::FollowSessionFocus() {
  if (FDA_Session) DoReceiveFocus(dynamic_cast<TDA_Connection*>(FDA_Session->FocusedConnection()));
}

void TDA_ConnectionLink::SetConnection(TDA_Connection* Value) {
  if (Value != FDA_Connection) {
    ProcessEvent(cetBeforeAssignment);
    if (FDA_Connection) FDA_Connection->RemoveConnectionLink(this);
    FDA_Connection = Value;
    if (FDA_Connection) FDA_Connection->AddConnectionLink(this);
    ProcessEvent(cetAfterAssignment);
  }
  // Any explicit assignment, even of the same connection, drops the taken-by-default mark, so
  // IsConnectionStored then reports the connection as stored.
  FSetToDefaultConnection = false;
}

// When the session allows a default connection, a connection taken by default is not stored.
// Otherwise the connection is stored whenever one is set.
bool TDA_ConnectionLink::IsConnectionStored() {
  if (FDA_Connection && CheckSession(false) && FDA_Session->AllowDefaultConnection())
    return !FSetToDefaultConnection;
  return FDA_Connection != nullptr;
}

void TDA_ConnectionLink::DoReceiveFocus(TDA_Connection* AConnection) {
  // A link that does not follow focus, or that already points at this connection, ignores it.
  if (!FReceiveFocus || AConnection == FDA_Connection) return;
  if (FOnReceiveFocus)
    FOnReceiveFocus(this, AConnection);
  else
    SetConnection(AConnection);
}

void TDA_ConnectionLink::ProcessEvent(TDA_ConnectionEventType Event) {
  if (FOnProcessEvent) FOnProcessEvent(this, Event);
}
