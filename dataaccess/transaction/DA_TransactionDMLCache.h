// The record-change cache of a transaction: what its datasets inserted, edited or deleted,
// told at once to the transaction's other datasets and, when the transaction commits, to the
// read-committed datasets of other transactions on the same connection. A rollback discards it.
#pragma once

#include <memory>

#include "DA_Transaction.h"

enum TDA_DMLCacheItemType { ditEdit, ditInsert, ditDelete };

class TDA_DMLCacheItem : public TCollectionItem {
  MORVELT_CLASS(TDA_DMLCacheItem, TCollectionItem)
public:
  explicit TDA_DMLCacheItem(TCollection* Collection) : TCollectionItem(Collection) {}
  void Assign(TPersistent* Source) override;

  TDA_Connection* Connection = nullptr;
  String KeyFieldNames;
  Variant KeyFieldValues;
  TDA_DMLCacheItemType DMLCacheItemType = ditEdit;

  void AnnounceToDataset(IDA_TransactionDataset* Dataset);
  // Every active dataset of the item's connection whose transaction is read committed.
  // Sender: the cache named to the session's error handler (the item's own cache when none).
  void AnnounceToConnection(TObject* Sender = nullptr);
  // Every active dataset of ATransaction except Except (Sender as for AnnounceToConnection).
  void AnnounceToTransaction(TDA_Transaction* ATransaction, IDA_TransactionDataset* Except,
                             TObject* Sender = nullptr);
};

class TDA_TransactionDMLCache : public TCollection {
  MORVELT_CLASS(TDA_TransactionDMLCache, TCollection)
public:
  explicit TDA_TransactionDMLCache(TDA_Transaction* ATransaction);

  TDA_Transaction* Transaction() const { return FTransaction; }
  TDA_DMLCacheItem* Add() { return static_cast<TDA_DMLCacheItem*>(TCollection::Add()); }
  TDA_DMLCacheItem* DMLItem(Integer Index) const;
  void SetDMLItem(Integer Index, TDA_DMLCacheItem* Value);
  void AddItem(TDA_Connection* AConnection, TComponent* ADataset, TDA_DMLCacheItemType ItemType,
               const Variant& KeyFieldValues, const String& KeyFieldNames);
  // After a commit every item is told to the other transactions' datasets; after a rollback
  // the items are dropped.
  void ProcessItems(bool Commit);

private:
  void ProcessItem(TDA_DMLCacheItem* Item);
  void Report(TDA_Connection* C, Exception& E);
  TDA_Transaction* FTransaction;
  // Ends that dropped the items (rollbacks): a write being told when one comes is undone.
  Integer FDrops = 0;
};

// The datasets of a connection, and whether a component is one (through the interface).
IDA_TransactionDataset* AsTransactionDataset(TComponent* C);
