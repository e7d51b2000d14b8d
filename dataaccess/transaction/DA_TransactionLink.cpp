/*
 * Ties a link to one transaction at a time and keeps both sides registered with each other.
 * SetTransaction removes the link from the old transaction and adds it to the new one, firing the
 * before- and after-assignment events around the swap; during that call the incoming transaction
 * is held in FNewTransaction. Focus changes arrive through FollowSessionFocus and DoReceiveFocus,
 * which act only while ReceiveFocus is on, and either pass the transaction to an OnReceiveFocus
 * handler or assign it directly.
 */
#include "DA_Transaction.h"

#include "ExceptionBoundary.h"

TDA_TransactionLink::TDA_TransactionLink(TComponent* AOwner)
    : TDA_FocusLink(AOwner, TDA_Session::lkTransactionLinks) {}

TDA_TransactionLink::~TDA_TransactionLink() {
  try {
    // Detaching unregisters the link and fires both assignment events; an exception from them is
    // reported and swallowed so it never leaves the destructor.
    SetTransaction(nullptr);
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_TransactionLink destructor");
  }
  FOnProcessEvent = nullptr;
  FOnReceiveFocus = nullptr;
}

void TDA_TransactionLink::FollowSessionFocus() {
  // Unlike the connection link, finds a session of its own first.
  if (CheckSession(false))
    DoReceiveFocus(dynamic_cast<TDA_Transaction*>(FDA_Session->FocusedTransaction()));
}

void TDA_TransactionLink::SetTransaction(TDA_Transaction* Value) {
  // An unchanged value returns before any event fires, so handlers never see a no-op assignment.
  if (Value == FDA_Transaction) return;
  FNewTransaction = Value;
  // FNewTransaction is cleared on every exit, including when an event handler raises, so it is
  // non-null only inside this call.
  auto Clear = OnScopeExit([this] { FNewTransaction = nullptr; });
  ProcessEvent(tetBeforeAssignment);
  if (FDA_Transaction) FDA_Transaction->RemoveTransactionLink(this);
  FDA_Transaction = Value;
  if (FDA_Transaction) FDA_Transaction->AddTransactionLink(this);
  ProcessEvent(tetAfterAssignment);
}

void TDA_TransactionLink::DoReceiveFocus(TDA_Transaction* ATransaction) {
  // A handler decides what happens to the focused transaction; without one, the link simply takes
  // it.
  if (!FReceiveFocus || ATransaction == FDA_Transaction) return;
  if (FOnReceiveFocus)
    FOnReceiveFocus(this, ATransaction);
  else
    SetTransaction(ATransaction);
}

void TDA_TransactionLink::ProcessEvent(TDA_TransactionEventType Event) {
  if (FOnProcessEvent) FOnProcessEvent(this, Event);
}

// ---- Published settings ------------------------------------------------------------------------

// The events (OnReceiveFocus among them) are not in the table: a property table holds values,
// and handlers are set in code.
MORVELT_PUBLISHED(TDA_TransactionLink,
                  Published<&TDA_TransactionLink::DA_Transaction,
                            &TDA_TransactionLink::SetDA_Transaction>(u"DA_Transaction",
                                                                     u"TDA_Transaction"),
                  Published<&TDA_TransactionLink::ReceiveFocus,
                            &TDA_TransactionLink::SetReceiveFocus>(u"ReceiveFocus", u"Boolean")
                      .Default(false))
