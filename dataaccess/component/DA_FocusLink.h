// What the connection link and the transaction link share: an entry in their session's list of
// links of their kind, kept as the link moves between sessions, and the choice to follow the
// object the session has in focus.
#pragma once

#include "DA_ComponentSession.h"

class TDA_FocusLink : public TDA_Component {
  MORVELT_CLASS(TDA_FocusLink, TDA_Component)
public:
  ~TDA_FocusLink() override;

  void Loaded() override;
  void SetSession(TDA_Session* Value) override;

  bool ReceiveFocus() const { return FReceiveFocus; }
  // Turned on, the link follows the session's focused object at once.
  void SetReceiveFocus(bool Value);

protected:
  TDA_FocusLink(TComponent* AOwner, TDA_Session::TListKind ListKind);
  // Takes the object the session has in focus, when the link follows focus and finds a session.
  virtual void FollowSessionFocus() {}

  bool FReceiveFocus = false;
  // The session announces a newly focused object through FollowSessionFocus.
  friend class TDA_Session;

private:
  const TDA_Session::TListKind FListKind;
};
