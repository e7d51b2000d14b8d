#include "DA_Transaction.h"

#include "ExceptionBoundary.h"

TDA_TransactionLink::TDA_TransactionLink(TComponent* AOwner) : TDA_Component(AOwner) {
  if (FDA_Session && !FHasNilAncestry)
    FDA_Session->AddToList(TDA_Session::lkTransactionLinks, this);
}

TDA_TransactionLink::~TDA_TransactionLink() {
  try {
    SetTransaction(nullptr);
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_TransactionLink destructor");
  }
  FOnProcessEvent = nullptr;
  FOnReceiveFocus = nullptr;
  try {
    SetSession(nullptr);
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_TransactionLink destructor");
  }
}

void TDA_TransactionLink::SetSession(TDA_Session* Value) {
  if (Value == FDA_Session) return;
  if (FDA_Session && !FHasNilAncestry)
    FDA_Session->RemoveFromList(TDA_Session::lkTransactionLinks, this);
  TDA_Component::SetSession(Value);
  if (FDA_Session && !FHasNilAncestry)
    FDA_Session->AddToList(TDA_Session::lkTransactionLinks, this);
}

void TDA_TransactionLink::Loaded() {
  TDA_Component::Loaded();
  if (FDA_Session)
    DoReceiveFocus(dynamic_cast<TDA_Transaction*>(FDA_Session->FocusedTransaction()));
}

void TDA_TransactionLink::SetTransaction(TDA_Transaction* Value) {
  if (Value == FDA_Transaction) return;
  FNewTransaction = Value;
  auto Clear = OnScopeExit([this] { FNewTransaction = nullptr; });
  ProcessEvent(tetBeforeAssignment);
  if (FDA_Transaction) FDA_Transaction->RemoveTransactionLink(this);
  FDA_Transaction = Value;
  if (FDA_Transaction) FDA_Transaction->AddTransactionLink(this);
  ProcessEvent(tetAfterAssignment);
}

void TDA_TransactionLink::SetReceiveFocus(bool Value) {
  if (Value == FReceiveFocus) return;
  FReceiveFocus = Value;
  if (Value && CheckSession(false))
    DoReceiveFocus(dynamic_cast<TDA_Transaction*>(FDA_Session->FocusedTransaction()));
}

void TDA_TransactionLink::DoReceiveFocus(TDA_Transaction* ATransaction) {
  if (!FReceiveFocus || ATransaction == FDA_Transaction) return;
  if (FOnReceiveFocus)
    FOnReceiveFocus(this, ATransaction);
  else
    SetTransaction(ATransaction);
}

void TDA_TransactionLink::ProcessEvent(TDA_TransactionEventType Event) {
  if (FOnProcessEvent) FOnProcessEvent(this, Event);
}
