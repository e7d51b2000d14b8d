// The binding of components to a connection and a transaction. TDA_ConComponent holds a
// connection through an owned connection link; TDA_TranComponent adds a transaction and a
// transaction for updates through owned transaction links. A component without explicit
// settings falls back to the session's default connection, the connection's default
// transaction, the schema-cache transaction or a default transaction of its own, lazily, when it
// is first used (CheckConnection, CheckTransaction). Statements and datasets descend from
// TDA_TranComponent and receive every event of their transactions in ProcessTransactionEvent.
#pragma once

#include "DA_Transaction.h"

using TDA_ProcessConnectionEvent =
    TEvent<void(TDA_ConnectionLink* Link, TDA_ConnectionEventType Event)>;
using TDA_ProcessTransactionEvent =
    TEvent<void(TDA_TransactionLink* Link, TDA_TransactionEventType Event)>;

// The connection's schema-cache transaction, once the schema cache exists; none until then.
using TDA_SchemaTransactionHook = TDA_Transaction* (*)(TDA_Connection* AConnection);
extern TDA_SchemaTransactionHook DA_SchemaCacheTransaction;

class TDA_ConComponent : public TDA_Component {
  MORVELT_CLASS_PROPS(TDA_ConComponent, TDA_Component)
public:
  explicit TDA_ConComponent(TComponent* AOwner);
  ~TDA_ConComponent() override;

  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The name taken over with a default connection goes with it: kept, it would bind the old
  // connection again by name on the next use, and as an explicit binding stored with the form.
  void ClearDefaultConnection() override {
    SetConnection(nullptr);
    FDatabaseName.clear();
  }
  void FindSession(TDA_Session*& ASession) override;

  TDA_ConnectionLink* DA_ConnectionLink() const { return FDA_ConnectionLink.get(); }
  virtual TDA_Connection* GetConnection() const;
  TDA_Connection* DA_Connection() const { return GetConnection(); }
  virtual void SetConnection(TDA_Connection* Value);
  void SetDA_Connection(TDA_Connection* Value) { SetConnection(Value); }
  virtual bool IsConnectionStored();
  virtual String GetDatabaseName();
  virtual void SetDatabaseName(const String& Value);
  virtual bool IsDatabaseNameStored();
  virtual TDA_Connection* GetDefaultConnection();
  virtual void ProcessConnectionEvent(TDA_ConnectionLink* Link, TDA_ConnectionEventType Event);
  virtual bool CheckConnection(bool RequestConnect);
  isc_db_handle* GetPdbHandle() const;
  bool UsingDefaultConnection();
  // The legacy stream value "Database": a connection name resolved when loading ends.
  void ReadDatabase(const String& Name) { FDatabaseFromReader = Name; }

protected:
  // The legacy stream property "Database": a connection name resolved when loading ends.
  void DefineProperties(TFiler* Filer) override;

public:
  void CheckDatabaseFromReader();

  MORVELT_EVENT(TDA_ProcessConnectionEvent, OnProcessConnectionEvent)

protected:
  bool IsDestroying() const { return ComponentState().Contains(csDestroying); }
  // Free notification across owners only (components of one owner go together).
  void MoveNotification(TComponent* Old, TComponent* New);

  String FDatabaseFromReader;
  std::unique_ptr<TDA_ConnectionLink> FDA_ConnectionLink;
  TDA_ProcessConnectionEvent FOnProcessConnectionEvent;
  String FDatabaseName;
};

class TDA_TranComponent : public TDA_ConComponent {
  MORVELT_CLASS_PROPS(TDA_TranComponent, TDA_ConComponent)
public:
  explicit TDA_TranComponent(TComponent* AOwner);
  ~TDA_TranComponent() override;

  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void SetConnection(TDA_Connection* Value) override;
  void FindSession(TDA_Session*& ASession) override;
  // Keeps the session's statement list: the statements (datasets among them) are the
  // components of this kind.
  void SetSession(TDA_Session* Value) override;

  TDA_TransactionLink* DA_TransactionLink() const { return FDA_TransactionLink.get(); }
  TDA_TransactionLink* DA_TransLinkForUpdates() const { return FDA_TransLinkForUpdates.get(); }
  virtual void SysActivateTrans(TDA_Transaction* Transaction);
  virtual bool IsTransactionStored();
  virtual void SetTransaction(TDA_Transaction* Value);
  virtual TDA_Transaction* GetTransaction() const;
  TDA_Transaction* DA_Transaction() const { return GetTransaction(); }
  void SetDA_Transaction(TDA_Transaction* Value) { SetTransaction(Value); }
  TDA_Transaction* GetTransactionForUpdates() const;
  // The connection, then the transaction for updates when there is one, else the transaction.
  void GetFocusPartners(TDA_Component*& AConnection, TDA_Component*& ATransaction) override;
  virtual void SetTransactionForUpdates(TDA_Transaction* Value);
  virtual TDA_Transaction* GetDefaultTransaction();
  virtual void SysHandleUnassignedTransaction(bool RequestStart, TDA_TransactionMode TranMode,
                                              bool MustReturnValidInstance,
                                              TDA_Transaction*& Transaction);
  virtual void ProcessTransactionEvent(TDA_TransactionLink* Link, TDA_TransactionEventType Event);
  virtual TDA_Transaction* CheckTransaction(bool RequestStart, TDA_TransactionMode TranMode,
                                            bool MustReturnValidInstance);
  bool UsingDefaultTransaction();
  // The component's own default transaction, when it made one.
  TDA_TransactionDefault* OwnDefaultTransaction() const { return FOwnDefaultTransaction; }
  // The legacy stream value "Transaction": a transaction name resolved when loading ends.
  void ReadTransaction(const String& Name) { FTransactionFromReader = Name; }

protected:
  // The legacy stream property "Transaction": a transaction name resolved when loading ends.
  void DefineProperties(TFiler* Filer) override;

public:
  void CheckTransactionFromReader();

  MORVELT_EVENT(TDA_ProcessTransactionEvent, OnProcessTransactionEvent)

protected:
  void FreeOwnDefaultTransaction();
  // Before the component moves to another connection: its own transaction follows it, which
  // ends that transaction under the datasets working in it; they ask first, and a refusal
  // raises before anything of the move happened.
  void AskOwnTransactionBeforeMove(TDA_Connection* Value);

  String FTransactionFromReader;
  std::unique_ptr<TDA_TransactionLink> FDA_TransactionLink;
  std::unique_ptr<TDA_TransactionLink> FDA_TransLinkForUpdates;
  TDA_ProcessTransactionEvent FOnProcessTransactionEvent;
  TDA_TransactionDefault* FOwnDefaultTransaction = nullptr;  // owned (owner: this component)
};
