/*
 * Implements the database component, which is a connection that creates, owns and forwards to its
 * own internal transaction. The constructor gets the transaction from the factory and binds it
 * back to this connection. It makes that transaction the only default transaction and, when there
 * is no session timer, sets its timeout checks to zero. Notification forgets the transaction if it
 * is freed elsewhere. The destructor closes and frees it. The property table and DefineProperties
 * stream the transaction's settings through the forwarders, and DefineProperties also reads the
 * older TransIsolation value.
 */
#include "DA_Database.h"

#include "ComponentStreams.h"
#include "ExceptionBoundary.h"

TDA_Database::TDA_Database(TComponent* AOwner) : TDA_Connection(AOwner) {
  // The call runs during construction, so it uses this class's CreateTransaction and not an
  // override from a derived class.
  FDA_Transaction = CreateTransaction(this);
  if (FDA_Transaction) {
    // With this registration, Notification clears FDA_Transaction if the transaction is freed by
    // someone else.
    FreeNotification(FDA_Transaction);
    if (auto* T = InternalTransaction()) T->SetDA_Connection(this);
    // Once FDefaultTransaction is set, GetDefaultTransaction no longer acquires another
    // transaction, and SetDefaultTransaction accepts only this one.
    FDefaultTransaction = FDA_Transaction;
  }
  // Without a session timer nothing would ever run the quiet commit at its time, so the limit
  // counts as due at once: retaining ends become full ends and no transaction stays open.
  bool NoTimer = true;
  try {
    NoTimer = !CheckSession(true) || FDA_Session->TimerInterval() == 0;
  } catch (Exception&) {
    NoTimer = true;  // no session, so no timer either
  }
  if (auto* T = dynamic_cast<TDA_Transaction*>(FDA_Transaction); T && NoTimer) {
    T->TimeoutProps()->SetAllowCheckOAT(0);
    T->TimeoutProps()->SetDefaultAllowCheckOAT(0);
  }
}

// This throws instead of returning null, so every forwarding accessor in the header can
// dereference the result directly.
TDA_Transaction* TDA_Database::InternalDA_Transaction() const {
  auto* T = dynamic_cast<TDA_Transaction*>(FDA_Transaction);
  if (!T)
    throw EDA_ConnectionError(const_cast<TDA_Database*>(this), SDA_InvalidInternalTransaction);
  return T;
}

// tiDirtyRead maps to committed isolation without record versions, and tiReadCommitted maps to
// committed with record versions. tiRepeatableRead maps to concurrency and leaves RecVersion
// unchanged. Any other identifier is ignored.
void TDA_Database::ReadTransIsolation(const String& Identifier) {
  if (SameText(Identifier, u"tiDirtyRead")) {
    SetIsolation(tiCommitted);
    SetRecVersion(false);
  } else if (SameText(Identifier, u"tiReadCommitted")) {
    SetIsolation(tiCommitted);
    SetRecVersion(true);
  } else if (SameText(Identifier, u"tiRepeatableRead")) {
    SetIsolation(tiConcurrency);
  }
}

TDA_Database::~TDA_Database() {
  // The transaction goes first, while the connection it unregisters from is still whole.
  if (TDA_Component* T = FDA_Transaction) {
    // Both fields are cleared before Close, so an opRemove notification raised while the
    // transaction is torn down matches nothing here.
    FDA_Transaction = nullptr;
    FDefaultTransaction = nullptr;
    if (auto* I = dynamic_cast<IDA_ConnectionTransaction*>(T)) {
      // A failing Close is reported and swallowed, so Free still runs and the destructor does not
      // throw.
      try {
        I->Close();
      } catch (Exception&) {
        ReportSwallowedException(u"TDA_Database destructor");
      }
    }
    T->Free();
  }
}

IDA_ConnectionTransaction* TDA_Database::InternalTransaction() const {
  return dynamic_cast<IDA_ConnectionTransaction*>(FDA_Transaction);
}

TDA_Component* TDA_Database::CreateTransaction(TComponent* AOwner) {
  // This returns null while no factory is installed; the database then has no internal
  // transaction, and every forwarder throws.
  return DA_DefaultTransactionFactory ? DA_DefaultTransactionFactory(AOwner) : nullptr;
}

void TDA_Database::Notification(TComponent* AComponent, TOperation Operation) {
  TDA_Connection::Notification(AComponent, Operation);
  if (Operation == opRemove && FDA_Transaction &&
      static_cast<TComponent*>(FDA_Transaction) == AComponent)
    FDA_Transaction = nullptr;
}

void TDA_Database::SetName(const String& Value) {
  TDA_Connection::SetName(Value);
  // For example, a database named DB1 gets a transaction named trDB1.
  if (FDA_Transaction) FDA_Transaction->SetName(u"tr" + Value);
}

void TDA_Database::SetAnnounceFocus(bool Value) {
  if (auto* T = InternalTransaction()) T->SetAnnounceFocus(Value);
  TDA_Connection::SetAnnounceFocus(Value);
}

void TDA_Database::SetFocus() {
  if (auto* T = InternalTransaction()) T->SetFocus();
  TDA_Connection::SetFocus();
}

TDA_Component* TDA_Database::GetDefaultTransaction() {
  // The default is acquired lazily, only while FDefaultTransaction is still null.
  if (!FDefaultTransaction) AcquireDefaultTransaction();
  return TDA_Connection::GetDefaultTransaction();
}

void TDA_Database::SetDefaultTransaction(TDA_Component* Value) {
  // A null value or the current default is accepted and changes nothing; any other transaction
  // raises an error.
  if (Value && Value != FDefaultTransaction)
    throw EDA_ConnectionError(this, SDA_CannotReplaceInternalTransaction);
}

void TDA_Database::ExecSQL(const String& Text) {
  auto* T = dynamic_cast<IDA_ConnectionTransaction*>(GetDefaultTransaction());
  if (!T) throw EDA_ConnectionError(this, SDA_InvalidInternalTransaction);
  T->ExecuteImmediate(Text, true);
}

// ---- Streaming ---------------------------------------------------------------------------------

#define DA_DB_PROP(Name, Type) \
  Published<&TDA_Database::Name, &TDA_Database::Set##Name>(u"" #Name, u"" Type)

// The events are not in the table: a property table holds values, and handlers are set in code.
MORVELT_PUBLISHED(TDA_Database, DA_DB_PROP(ReadOnly, "Boolean").Default(false),
                  DA_DB_PROP(Isolation, "TDA_Isolation").Default(tiCommitted),
                  DA_DB_PROP(RecVersion, "Boolean").Default(true),
                  DA_DB_PROP(LockTimeout, "Integer").Default(0),
                  DA_DB_PROP(LockWait, "Boolean").Default(false),
                  DA_DB_PROP(AutoCommit, "Boolean").Default(true),
                  DA_DB_PROP(TimeoutProps, "TDA_TimeoutProps"),
                  Published<&TDA_Database::_TransactionLinkCount>(u"_TransactionLinkCount",
                                                                  u"Integer"))
#undef DA_DB_PROP

void TDA_Database::DefineProperties(TFiler* Filer) {
  TDA_Connection::DefineProperties(Filer);
  // The writer is null, so TransIsolation is only read from older streams and never written;
  // ReadTransIsolation maps it onto Isolation and RecVersion.
  Filer->DefineProperty(
      u"TransIsolation", [this](TReader* R) { ReadTransIsolation(R->ReadIdent()); }, nullptr,
      false);
}
