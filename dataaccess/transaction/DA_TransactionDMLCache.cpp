#include "DA_TransactionDMLCache.h"

#include <vector>

#include "DA_TranComponent.h"

// Hears the free of what a walk reads while it tells (the connection whose datasets it walks,
// the transaction): a receiver's handler may free either, and the walk then reads no more of it.
class TDA_DMLWalkWatch : public TComponent {
  MORVELT_CLASS(TDA_DMLWalkWatch, TComponent)
public:
  explicit TDA_DMLWalkWatch(TComponent* Watched) : TComponent(nullptr), FWatched(Watched) {
    if (FWatched) FreeNotification(FWatched);
  }
  ~TDA_DMLWalkWatch() override {
    if (FWatched) RemoveFreeNotification(FWatched);
  }
  TDA_DMLWalkWatch(const TDA_DMLWalkWatch&) = delete;
  TDA_DMLWalkWatch& operator=(const TDA_DMLWalkWatch&) = delete;
  bool Freed() const { return FFreed; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && AComponent == FWatched &&
        AComponent->ComponentState().Contains(csDestroying)) {
      FWatched = nullptr;
      FFreed = true;
    }
  }

private:
  TComponent* FWatched;
  bool FFreed = false;
};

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
  TDA_Connection* C = Item->Connection;
  const TDA_DMLWalkWatch Connection(C);
  try {
    Item->AnnounceToDataset(D);
  } catch (EAbort&) {
  } catch (Exception& E) {
    // A receiver that freed the connection and then failed leaves no session to report to.
    if (C && !Connection.Freed() && C->CheckSession(false))
      C->BoundSession()->HandleInternalException(Sender, E);
  }
}

// Tells each dataset of a holder's list (a transaction's, a connection's) as the list stood
// when the walk began, in its order. A receiver's handler may free a dataset (itself, closed
// for good, or one told before it): the list closes up, and a walk by index stepped over the
// dataset after the freed one, which never heard the write. A dataset is told only while the
// list still holds it, and a freed holder ends the walk.
template <class Holder, class Fn>
void WalkDatasets(Holder* H, Fn&& Tell) {
  if (!H) return;
  const TDA_DMLWalkWatch Watch(H);
  std::vector<TDA_Component*> Listed;
  for (Integer I = 0; I < H->_DatasetCount(); ++I) Listed.push_back(H->Dataset(I));
  for (TDA_Component* C : Listed) {
    if (Watch.Freed()) return;
    bool Still = false;
    for (Integer I = 0; I < H->_DatasetCount() && !Still; ++I) Still = H->Dataset(I) == C;
    if (Still) Tell(C);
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
  WalkDatasets(Connection, [this, Sender](TDA_Component* C) {
    IDA_TransactionDataset* D = AsTransactionDataset(C);
    if (!D || !D->GetActive()) return;
    TDA_TranComponent* T = AsTranComponent(D);
    TDA_Transaction* Tr = T ? T->GetTransaction() : nullptr;
    if (Tr && Tr->Isolation() == tiCommitted) AnnounceToOne(this, D, Sender);
  });
}

void TDA_DMLCacheItem::AnnounceToTransaction(TDA_Transaction* ATransaction,
                                             IDA_TransactionDataset* Except, TObject* Sender) {
  if (!ATransaction) return;
  if (!Sender) Sender = Collection();
  WalkDatasets(ATransaction, [this, Except, Sender](TDA_Component* C) {
    IDA_TransactionDataset* D = AsTransactionDataset(C);
    if (D && D != Except && D->GetActive()) AnnounceToOne(this, D, Sender);
  });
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
    // transaction's other datasets. After a commit there the rest still hear the write; after
    // a rollback the write is undone, and a dataset told of it would drop a deleted row the
    // server holds again, or list a new one it no longer has: the walk ends.
    TDA_DMLCacheItem Told(nullptr);
    Told.Assign(Item);
    const Integer Drops = FDrops;
    try {
      WalkDatasets(FTransaction, [this, &Told, D, Drops](TDA_Component* C) {
        if (FDrops != Drops) return;
        IDA_TransactionDataset* R = AsTransactionDataset(C);
        if (R && R != D && R->GetActive()) AnnounceToOne(&Told, R, this);
      });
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
  const TDA_DMLWalkWatch Connection(C);
  try {
    Item->AnnounceToConnection(this);
  } catch (Exception& E) {
    if (!Connection.Freed()) Report(C, E);
  }
}

void TDA_TransactionDMLCache::ProcessItem(TDA_DMLCacheItem* Item) {
  std::unique_ptr<TDA_DMLCacheItem> Owned(Item);
  Item->SetCollection(nullptr);
  TDA_Connection* C = Item->Connection;
  if (!C || FTransaction->GetConnectionIndex(C) < 0) return;
  const TDA_DMLWalkWatch Connection(C);
  try {
    WalkDatasets(C, [this, Item](TDA_Component* Listed) {
      IDA_TransactionDataset* D = AsTransactionDataset(Listed);
      if (!D || !D->GetActive()) return;
      TDA_TranComponent* T = AsTranComponent(D);
      TDA_Transaction* Tr = T ? T->GetTransaction() : nullptr;
      TDA_Transaction* Up = T ? T->GetTransactionForUpdates() : nullptr;
      if (Up == FTransaction || Tr == FTransaction) return;
      if (Tr && Tr->Isolation() != tiCommitted) return;
      AnnounceToOne(Item, D, this);
    });
  } catch (Exception& E) {
    if (!Connection.Freed()) Report(C, E);
  }
}

void TDA_TransactionDMLCache::ProcessItems(bool Commit) {
  if (!Commit) ++FDrops;
  // Only the writes the end found: a receiver's handler may write in this transaction while
  // they are told, and that write came after the end, in the transaction's next round, to be
  // told at that round's commit (or dropped by its rollback). Walked on to the cache's end, it
  // was told at once as committed and lost for its own end. New items come after the ones found,
  // which stay the first; a rollback meanwhile dropped those (and the walk ends with it).
  Integer Found = Count();
  const Integer Drops = FDrops;
  while (Found > 0 && Count() > 0 && FDrops == Drops) {
    TDA_DMLCacheItem* Item = DMLItem(0);
    --Found;
    if (Commit)
      ProcessItem(Item);
    else
      delete Item;
  }
}
