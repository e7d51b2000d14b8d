// The session's part that knows transactions: the focused transaction, the links that follow it,
// and the character set of an error raised by a transaction or a component bound to one. The
// session itself stands below the transactions; these members are kept here, with them.
#include "DA_Column.h"
#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_TranComponent.h"
#include "DA_Transaction.h"

void TDA_Session::SetFocusedTransaction(TDA_Component* Value) {
  if (Value && Value->HasNilAncestry()) return;
  if (Value == FFocusedTransaction) return;
  if (auto* Old = dynamic_cast<TDA_Transaction*>(FFocusedTransaction)) Old->DoLoseFocus();
  FFocusedTransaction = Value;
  if (!Value) {
    AnnounceTransaction();
    return;
  }
  FreeNotification(Value);
  auto* Tr = dynamic_cast<TDA_Transaction*>(Value);
  if (Tr && Tr->AnnounceFocus()) AnnounceTransaction();
  if (Tr) Tr->DoGainFocus();
}

void TDA_Session::AnnounceTransaction() {
  const TDA_ComponentList Links = FSession_TransactionLinks;
  auto* Focused = dynamic_cast<TDA_Transaction*>(FFocusedTransaction);
  for (TDA_Component* C : Links)
    if (auto* L = dynamic_cast<TDA_TransactionLink*>(C); L && L->ReceiveFocus())
      L->DoReceiveFocus(Focused);
}

Word TDA_Session::GetExceptionCharID(TObject* Sender) {
  // A column answers with its own character set; one without (not text, or no connection)
  // leaves it to the base.
  if (auto* Col = dynamic_cast<TDA_Column*>(Sender)) {
    const Integer Id = Col->GetCharID();
    return Id >= 0 ? static_cast<Word>(Id) : TDA_SessionBase::GetExceptionCharID(Sender);
  }
  // Transactions and the components bound to a connection answer with their connection's id.
  TDA_Connection* Cn = dynamic_cast<TDA_Connection*>(Sender);
  if (auto* Tr = dynamic_cast<TDA_Transaction*>(Sender)) Cn = Tr->GetConnection(0);
  if (auto* Co = dynamic_cast<TDA_ConComponent*>(Sender)) Cn = Co->GetConnection();
  if (Cn) {
    const SmallInt Id = Cn->CharID();
    if (Id >= 0) return static_cast<Word>(Id);
  }
  return TDA_SessionBase::GetExceptionCharID(Sender);
}
