// The database component: a connection that carries its own transaction, so that an
// application talks to one object for both the attachment and a ready transaction. The
// transaction is made by CreateTransaction through the transaction unit's factory
// (DA_DefaultTransactionFactory, which the transaction unit installs); the transaction's own
// settings, events and operations are republished here.
#pragma once

#include "DA_Connection.h"
#include "DA_Transaction.h"

class TDA_Database : public TDA_Connection {
  MORVELT_CLASS_PROPS(TDA_Database, TDA_Connection)
public:
  explicit TDA_Database(TComponent* AOwner);
  ~TDA_Database() override;

  // The internal transaction; none while no transaction factory is installed.
  TDA_Component* DA_Transaction() const { return FDA_Transaction; }
  IDA_ConnectionTransaction* InternalTransaction() const;

  void SetName(const String& Value) override;
  void SetAnnounceFocus(bool Value) override;
  TDA_Component* GetDefaultTransaction() override;
  // Only the internal transaction (or none) is accepted.
  void SetDefaultTransaction(TDA_Component* Value) override;
  void SetFocus() override;
  // Runs SQL at once in the default transaction.
  void ExecSQL(const String& Text);
  String GetDriverName() const { return SDA_DriverName; }

  // A new default transaction owned by AOwner.
  virtual TDA_Component* CreateTransaction(TComponent* AOwner);

  void Notification(TComponent* AComponent, TOperation Operation) override;

  // ---- The internal transaction's settings, events and operations -------------------------
  // The internal transaction as a transaction; raises "Invalid Internal DA_Transaction" when
  // there is none.
  TDA_Transaction* InternalDA_Transaction() const;
#define DA_DATABASE_FORWARD(Type, N)                       \
  Type N() const { return InternalDA_Transaction()->N(); } \
  void Set##N(Type V) { InternalDA_Transaction()->Set##N(V); }
  DA_DATABASE_FORWARD(bool, ReadOnly)
  DA_DATABASE_FORWARD(TDA_Isolation, Isolation)
  DA_DATABASE_FORWARD(bool, RecVersion)
  DA_DATABASE_FORWARD(Integer, LockTimeout)
  DA_DATABASE_FORWARD(bool, LockWait)
  DA_DATABASE_FORWARD(TDA_TimeoutProps*, TimeoutProps)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, BeforeStart)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, AfterStart)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, BeforeCommit)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, AfterCommit)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, BeforeCommitRetaining)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, AfterCommitRetaining)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, BeforeRollbackRetaining)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, AfterRollbackRetaining)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, BeforeRollback)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, AfterRollback)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, BeforeEnd)
  DA_DATABASE_FORWARD(TDA_TransactionEvent, AfterEnd)
  DA_DATABASE_FORWARD(TDA_CustomizeTPBEvent, OnCustomizeTPB)
#undef DA_DATABASE_FORWARD
  bool AutoCommit() const { return InternalDA_Transaction()->AutoCommit(); }
  void SetAutoCommit(bool V) { InternalDA_Transaction()->SetAutoCommit(V); }
  // The passive-task event of the transaction (the session re-evaluates its timer items).
  const TDA_SessionTimerEvent& TransactionOnSessionTimer() const {
    return InternalDA_Transaction()->OnSessionTimer();
  }
  void SetTransactionOnSessionTimer(TDA_SessionTimerEvent V) {
    InternalDA_Transaction()->SetOnSessionTimer(std::move(V));
  }
  Integer _TransactionLinkCount() const {
    return InternalDA_Transaction()->_TransactionLinkCount();
  }
  // The value older streams kept under "TransIsolation".
  void ReadTransIsolation(const String& Identifier);

protected:
  void DefineProperties(TFiler* Filer) override;

public:

  void ApplyUpdates(const std::vector<IDA_TransactionDataset*>& Datasets) {
    InternalDA_Transaction()->ApplyUpdates(Datasets);
  }
  void CancelUpdates(const std::vector<IDA_TransactionDataset*>& Datasets) {
    InternalDA_Transaction()->CancelUpdates(Datasets);
  }
  void StartTransaction() { InternalDA_Transaction()->StartTransaction(); }
  void Commit() { InternalDA_Transaction()->Commit(); }
  void Rollback() { InternalDA_Transaction()->Rollback(); }
  void RollbackRetaining() { InternalDA_Transaction()->RollbackRetaining(); }
  void Refresh(bool CommitChanges) { InternalDA_Transaction()->Refresh(CommitChanges); }
  void CommitRetaining() { InternalDA_Transaction()->CommitRetaining(); }
  void SavePoint() { InternalDA_Transaction()->SavePoint(); }
  void Activate() { InternalDA_Transaction()->Activate(); }
  void PostAll() { InternalDA_Transaction()->PostAll(); }
  void CancelAll() { InternalDA_Transaction()->CancelAll(); }
  void UpdateStatus() { InternalDA_Transaction()->UpdateStatus(); }
  TModalResult CloseWithConfirm() { return InternalDA_Transaction()->CloseWithConfirm(true); }
  TModalResult EndWithConfirm() { return InternalDA_Transaction()->EndWithConfirm(true); }
  bool InTransaction() const { return InternalDA_Transaction()->InTransaction(); }
  bool TransactionIsActive() const { return InternalDA_Transaction()->TransactionIsActive(); }
  isc_tr_handle* PtrHandle() const { return InternalDA_Transaction()->PtrHandle(); }
  TDA_TransactionState TransactionState() const {
    return InternalDA_Transaction()->TransactionState();
  }
  Integer PostPendingCount() const { return InternalDA_Transaction()->PostPendingCount(); }
  Integer CachedUpdatePendingCount() const {
    return InternalDA_Transaction()->CachedUpdatePendingCount();
  }

private:
  TDA_Component* FDA_Transaction = nullptr;  // owned (its owner is this database)
};
