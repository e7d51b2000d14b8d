// A connection link: the small component through which another component (a transaction, a
// statement) listens to one connection's events and, when asked, follows the session's focused
// connection.
#pragma once

#include "DA_Connection.h"
#include "DA_FocusLink.h"

class TDA_ConnectionLink;
using TDA_ConnectionLinkEvent =
    TEvent<void(TDA_ConnectionLink* Link, TDA_ConnectionEventType Event)>;
using TDA_ConnectionLinkNotifyEvent =
    TEvent<void(TDA_ConnectionLink* Link, TDA_Connection* AConnection)>;

class TDA_ConnectionLink : public TDA_FocusLink, public IDA_ConnectionLinkClient {
  MORVELT_CLASS(TDA_ConnectionLink, TDA_FocusLink)
public:
  explicit TDA_ConnectionLink(TComponent* AOwner);
  ~TDA_ConnectionLink() override;

  TDA_Connection* DA_Connection() const { return FDA_Connection; }
  // Sends cetBeforeAssignment, moves between the connections' link lists, sends
  // cetAfterAssignment; clears the taken-by-default mark in every case.
  virtual void SetConnection(TDA_Connection* Value);
  void SetDA_Connection(TDA_Connection* Value) override { SetConnection(Value); }
  bool Connected() const { return FDA_Connection && FDA_Connection->Connected(); }
  TDA_ConnectionStatus ConnectionStatus() const {
    return FDA_Connection ? FDA_Connection->ConnectionStatus() : csDisconnected;
  }
  bool IsConnectionStored();

  virtual void DoReceiveFocus(TDA_Connection* AConnection);
  void ProcessEvent(TDA_ConnectionEventType Event) override;

  MORVELT_EVENT(TDA_ConnectionLinkEvent, OnProcessEvent)
  MORVELT_EVENT(TDA_ConnectionLinkNotifyEvent, OnReceiveFocus)

protected:
  void FollowSessionFocus() override;

private:
  TDA_Connection* FDA_Connection = nullptr;
  TDA_ConnectionLinkNotifyEvent FOnReceiveFocus;
  TDA_ConnectionLinkEvent FOnProcessEvent;
};
