#include "DA_TransactionDMLCache.h"

#include "DA_TranComponent.h"

namespace {

TDA_TranComponent* AsTranComponent(IDA_TransactionDataset* D) {
  return dynamic_cast<TDA_TranComponent*>(D);
}

// Hands the item to one receiver of a walk. A receiver that stops taking it in stops only
// itself, as an abort does everywhere else: the receivers after it hear the write all the same,
// so that one receiver's handler does not leave the others showing rows the server no longer
// holds. Its silent abort goes nowhere; an error goes, with the cache as sender, to the
// session's handler of errors an operation must not raise. (Caught around the whole walk, an
// error ended it and the receivers after the failing one never heard the write.)
void AnnounceToOne(TDA_DMLCacheItem* Item, IDA_TransactionDataset* D, TObject* Sender) {
  try {
    Item->AnnounceToDataset(D);
  } catch (EAbort&) {
  } catch (Exception& E) {
    TDA_Connection* C = Item->Connection;
    if (C && C->CheckSession(false)) C->BoundSession()->HandleInternalException(Sender, E);
  }
}

}  // namespace

void TDA_DMLCacheItem::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDA_DMLCacheItem*>(Source);
  if (!S) {
    TCollectionItem::Assign(Source);
    return;
  }
  Connection = S->Connection;
  KeyFieldNames = S->KeyFieldNames;
  KeyFieldValues = S->KeyFieldValues;
  DMLCacheItemType = S->DMLCacheItemType;
}

void TDA_DMLCacheItem::AnnounceToDataset(IDA_TransactionDataset* D) {
  if (!D || D->GetIsBindingCursor()) return;
  const TDA_DMLCacheFlags Flags = D->GetDMLCacheFlags();
  if (Flags.Empty()) return;
  const TDA_DMLCacheFlag Wanted = DMLCacheItemType == ditEdit     ? dcfReceiveEdit
                                  : DMLCacheItemType == ditInsert ? dcfReceiveInsert
                                                                  : dcfReceiveDelete;
  if (Flags.Contains(Wanted)) D->DoDMLCacheReceiveItem(this);
}

void TDA_DMLCacheItem::AnnounceToConnection(TObject* Sender) {
  if (!Connection) return;
  if (!Sender) Sender = Collection();
  for (Integer I = 0; I < Connection->DatasetCount(); ++I) {
    IDA_TransactionDataset* D = AsTransactionDataset(Connection->Dataset(I));
    if (!D || !D->GetActive()) continue;
    TDA_TranComponent* T = AsTranComponent(D);
    TDA_Transaction* Tr = T ? T->GetTransaction() : nullptr;
    if (Tr && Tr->Isolation() == tiCommitted) AnnounceToOne(this, D, Sender);
  }
}

void TDA_DMLCacheItem::AnnounceToTransaction(TDA_Transaction* ATransaction,
                                             IDA_TransactionDataset* Except, TObject* Sender) {
  if (!ATransaction) return;
  if (!Sender) Sender = Collection();
  for (Integer I = 0; I < ATransaction->_DatasetCount(); ++I) {
    IDA_TransactionDataset* D = AsTransactionDataset(ATransaction->Dataset(I));
    if (D && D != Except && D->GetActive()) AnnounceToOne(this, D, Sender);
  }
}

// ---------------------------------------------------------------------------------------------

TDA_TransactionDMLCache::TDA_TransactionDMLCache(TDA_Transaction* ATransaction)
    : TCollection(ItemClassOf<TDA_DMLCacheItem>()), FTransaction(ATransaction) {}

TDA_DMLCacheItem* TDA_TransactionDMLCache::DMLItem(Integer Index) const {
  return static_cast<TDA_DMLCacheItem*>(Items(Index));
}

void TDA_TransactionDMLCache::SetDMLItem(Integer Index, TDA_DMLCacheItem* Value) {
  if (TDA_DMLCacheItem* Item = DMLItem(Index)) Item->Assign(Value);
}

void TDA_TransactionDMLCache::Report(TDA_Connection* C, Exception& E) {
  if (C && C->CheckSession(false)) C->BoundSession()->HandleInternalException(this, E);
}

void TDA_TransactionDMLCache::AddItem(TDA_Connection* AConnection, TComponent* ADataset,
                                      TDA_DMLCacheItemType ItemType, const Variant& KeyFieldValues,
                                      const String& KeyFieldNames) {
  TDA_DMLCacheItem* Item = Add();
  IDA_TransactionDataset* D = AsTransactionDataset(ADataset);
  auto* T = dynamic_cast<TDA_TranComponent*>(ADataset);
  Item->Connection = T ? T->GetConnection() : AConnection;
  Item->KeyFieldNames = KeyFieldNames;
  Item->KeyFieldValues = KeyFieldValues;
  Item->DMLCacheItemType = ItemType;
  if (ADataset) {
    // A dataset that fails to take the change must not fail the one that made it: its post has
    // happened, and the item stays for the commit.
    // The walk tells a copy: a receiver's handler that ends the transaction settles the items in
    // the cache and frees this one, and the walk went on telling the freed item to the
    // transaction's other datasets.
    TDA_DMLCacheItem Told(nullptr);
    Told.Assign(Item);
    try {
      Told.AnnounceToTransaction(FTransaction, D, this);
    } catch (Exception& E) {
      Report(Told.Connection, E);
    }
    return;
  }
  // Never kept, the item leaves the cache before it is announced: a receiver's handler that ends
  // the transaction settles the items in the cache, and this one, freed there, was walked on
  // and then freed a second time here.
  Item->SetCollection(nullptr);
  std::unique_ptr<TDA_DMLCacheItem> Owned(Item);
  TDA_Connection* C = Item->Connection;
  try {
    Item->AnnounceToConnection(this);
  } catch (Exception& E) {
    Report(C, E);
  }
}

void TDA_TransactionDMLCache::ProcessItem(TDA_DMLCacheItem* Item) {
  std::unique_ptr<TDA_DMLCacheItem> Owned(Item);
  Item->SetCollection(nullptr);
  TDA_Connection* C = Item->Connection;
  if (!C || FTransaction->GetConnectionIndex(C) < 0) return;
  try {
    for (Integer I = 0; I < C->DatasetCount(); ++I) {
      IDA_TransactionDataset* D = AsTransactionDataset(C->Dataset(I));
      if (!D || !D->GetActive()) continue;
      TDA_TranComponent* T = AsTranComponent(D);
      TDA_Transaction* Tr = T ? T->GetTransaction() : nullptr;
      TDA_Transaction* Up = T ? T->GetTransactionForUpdates() : nullptr;
      if (Up == FTransaction || Tr == FTransaction) continue;
      if (Tr && Tr->Isolation() != tiCommitted) continue;
      AnnounceToOne(Item, D, this);
    }
  } catch (Exception& E) {
    Report(C, E);
  }
}

void TDA_TransactionDMLCache::ProcessItems(bool Commit) {
  while (Count() > 0) {
    TDA_DMLCacheItem* Item = DMLItem(0);
    if (Commit)
      ProcessItem(Item);
    else
      delete Item;
  }
}
