// The database component: a connection that carries its own transaction, so that an
// application talks to one object for both the attachment and a ready transaction. The
// transaction is made by CreateTransaction through the transaction unit's factory
// (DA_DefaultTransactionFactory); the transaction's own settings, events and operations are
// republished here by the transaction unit.
#pragma once

#include "DA_Connection.h"

class TDA_Database : public TDA_Connection {
  MORVELT_CLASS(TDA_Database, TDA_Connection)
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

private:
  TDA_Component* FDA_Transaction = nullptr;  // owned (its owner is this database)
};
