// Pointer lists and collections.
#include "Lists.h"

#include <algorithm>

#include "ClassesConsts.h"
#include "Guards.h"
#include "ListSort.h"
#include "SysUtils.h"

// ---------------------------------------------------------------------------------------------
// TList

TList::~TList() { Clear(); }

// Builds the message by formatting Msg with Data as its only argument, then throws EListError, so
// callers can use it as the failing branch of a check.
void TList::Error(const String& Msg, NativeInt Data) {
  throw EListError(Format(Msg, {static_cast<Int64>(Data)}));
}

Pointer TList::Get(Integer Index) const {
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
  return FList[static_cast<std::size_t>(Index)];
}

// Storing the pointer already in the slot does nothing and notifies nothing. Otherwise a non-null
// old pointer is reported as lnDeleted before a non-null new one is reported as lnAdded.
void TList::Put(Integer Index, Pointer Item) {
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
  Pointer& Slot = FList[static_cast<std::size_t>(Index)];
  if (Slot == Item) return;
  Pointer Old = Slot;
  Slot = Item;
  if (Old) Notify(Old, lnDeleted);
  if (Item) Notify(Item, lnAdded);
}

// Grows by 4 up to 8, by 16 while above 8 and up to 64, then by a quarter. For example, 4 becomes
// 8, 8 becomes 12, 12 becomes 28, and 72 becomes 90.
void TList::Grow() {
  Integer Delta;
  if (FCapacity > 64)
    Delta = FCapacity / 4;
  else if (FCapacity > 8)
    Delta = 16;
  else
    Delta = 4;
  SetCapacity(FCapacity + Delta);
}

// FCapacity is the list's own figure, kept apart from the vector's capacity. Reserving or
// shrinking the vector only follows it, and a capacity below Count raises EListError.
void TList::SetCapacity(Integer NewCapacity) {
  if (NewCapacity < Count()) Error(SListCapacityError, NewCapacity);
  if (NewCapacity == FCapacity) return;
  if (NewCapacity > FCapacity)
    FList.reserve(static_cast<std::size_t>(NewCapacity));
  else
    FList.shrink_to_fit();
  FCapacity = NewCapacity;
}

// Growing pads with nullptr and sends no notifications. Shrinking deletes from the end one item at
// a time through Delete, so each non-null item that goes is reported.
void TList::SetCount(Integer NewCount) {
  if (NewCount < 0) Error(SListCountError, NewCount);
  if (NewCount > FCapacity) SetCapacity(NewCount);
  if (NewCount > Count()) {
    FList.resize(static_cast<std::size_t>(NewCount), nullptr);
  } else {
    for (Integer I = Count() - 1; I >= NewCount; --I) Delete(I);
  }
}

// Returns the index the item received, which is the old Count.
Integer TList::Add(Pointer Item) {
  Integer Result = Count();
  if (Result == FCapacity) Grow();
  FList.push_back(Item);
  if (Item) Notify(Item, lnAdded);
  return Result;
}

// An Index equal to Count is allowed and appends the item.
void TList::Insert(Integer Index, Pointer Item) {
  if (Index < 0 || Index > Count()) Error(SListIndexError, Index);
  if (Count() == FCapacity) Grow();
  FList.insert(FList.begin() + Index, Item);
  if (Item) Notify(Item, lnAdded);
}

// The slot is erased before Notify runs, so an override sees the list without the item.
void TList::Delete(Integer Index) {
  if (Index < 0 || Index >= Count()) Error(SListIndexError, Index);
  Pointer Temp = FList[static_cast<std::size_t>(Index)];
  FList.erase(FList.begin() + Index);
  if (Temp) Notify(Temp, lnDeleted);
}

// Nothing is checked against Index here: the item is found by IndexOf and reported as lnExtracted,
// not lnDeleted. A nullptr result cannot tell a missing item from an extracted nullptr.
Pointer TList::Extract(Pointer Item) {
  Integer I = IndexOf(Item);
  if (I < 0) return nullptr;
  FList.erase(FList.begin() + I);
  Notify(Item, lnExtracted);
  return Item;
}

Integer TList::Remove(Pointer Item) {
  Integer Result = IndexOf(Item);
  if (Result >= 0) Delete(Result);
  return Result;
}

// A linear search from the front, so with duplicates the first index wins.
Integer TList::IndexOf(Pointer Item) const {
  auto It = std::find(FList.begin(), FList.end(), Item);
  return It == FList.end() ? -1 : static_cast<Integer>(It - FList.begin());
}

// Swaps the two slots and sends no notification.
void TList::Exchange(Integer Index1, Integer Index2) {
  if (Index1 < 0 || Index1 >= Count()) Error(SListIndexError, Index1);
  if (Index2 < 0 || Index2 >= Count()) Error(SListIndexError, Index2);
  std::swap(FList[static_cast<std::size_t>(Index1)], FList[static_cast<std::size_t>(Index2)]);
}

// Get checks CurIndex. The item is then taken out and reinserted at NewIndex without any
// notification.
void TList::Move(Integer CurIndex, Integer NewIndex) {
  if (CurIndex == NewIndex) return;
  if (NewIndex < 0 || NewIndex >= Count()) Error(SListIndexError, NewIndex);
  Pointer Item = Get(CurIndex);
  FList.erase(FList.begin() + CurIndex);
  FList.insert(FList.begin() + NewIndex, Item);
}

// Walks backwards so that deleting does not shift the indexes still to be visited.
void TList::Pack() {
  for (Integer I = Count() - 1; I >= 0; --I)
    if (!FList[static_cast<std::size_t>(I)]) Delete(I);
}

void TList::Clear() {
  // Through SetCount, so a descendant hears of every item that goes.
  SetCount(0);
  // With the count already 0, this also resets the capacity, so the next Add grows from 0.
  SetCapacity(0);
}

// Grows only when the list is full; otherwise it returns the list unchanged.
TList* TList::Expand() {
  if (Count() == FCapacity) Grow();
  return this;
}

Pointer TList::First() const { return Get(0); }

// On an empty list this asks Get for index -1, which raises EListError.
Pointer TList::Last() const { return Get(Count() - 1); }

// Swaps raw slots directly, so sorting runs no index checks and sends no notifications.
void TList::QuickSort(Integer L, Integer R, const TListSortCompare& Compare) {
  SortRange(
      L, R,
      [&](Integer I, Integer P) {
        return Compare(FList[static_cast<std::size_t>(I)], FList[static_cast<std::size_t>(P)]);
      },
      [&](Integer I, Integer J) {
        std::swap(FList[static_cast<std::size_t>(I)], FList[static_cast<std::size_t>(J)]);
      });
}

void TList::Sort(const TListSortCompare& Compare) {
  // With fewer than two items, or with an empty Compare, the list is left as it is.
  if (Count() > 1 && Compare) QuickSort(0, Count() - 1, Compare);
}

// With ListB given, this list first becomes a copy of ListA and is then combined with ListB.
// Without it, this list is combined with ListA. A missing source leaves the list alone.
void TList::Assign(TList* ListA, TListAssignOp AOperator, TList* ListB) {
  TList* Source;
  if (ListB) {
    Assign(ListA);
    Source = ListB;
  } else {
    Source = ListA;
  }
  if (!Source) return;
  switch (AOperator) {
    case laCopy: {
      Clear();
      // Takes the larger of the source's capacity and count, so the copy never grows while adding.
      SetCapacity(Source->Capacity() > Source->Count() ? Source->Capacity() : Source->Count());
      for (Integer I = 0; I < Source->Count(); ++I) Add(Source->FList[static_cast<std::size_t>(I)]);
      break;
    }
    // Keeps only the items that also occur in Source, walking backwards so deletes do not shift
    // unvisited items.
    case laAnd:
      for (Integer I = Count() - 1; I >= 0; --I)
        if (Source->IndexOf(FList[static_cast<std::size_t>(I)]) < 0) Delete(I);
      break;
    // Appends the source items not yet present. A duplicate within Source is added once, because
    // the second copy is already found.
    case laOr:
      for (Integer I = 0; I < Source->Count(); ++I)
        if (IndexOf(Source->FList[static_cast<std::size_t>(I)]) < 0)
          Add(Source->FList[static_cast<std::size_t>(I)]);
      break;
    // Gives the symmetric difference. For example, this {a,b} with source {b,c} collects Temp {c},
    // deletes b to leave {a}, then appends c to give {a,c}.
    case laXor: {
      TList Temp;
      for (Integer I = 0; I < Source->Count(); ++I)
        if (IndexOf(Source->FList[static_cast<std::size_t>(I)]) < 0)
          Temp.Add(Source->FList[static_cast<std::size_t>(I)]);
      for (Integer I = Count() - 1; I >= 0; --I)
        if (Source->IndexOf(FList[static_cast<std::size_t>(I)]) >= 0) Delete(I);
      for (Integer I = 0; I < Temp.Count(); ++I) Add(Temp.FList[static_cast<std::size_t>(I)]);
      break;
    }
    // Deletes every item that also occurs in Source.
    case laSrcUnique:
      for (Integer I = Count() - 1; I >= 0; --I)
        if (Source->IndexOf(FList[static_cast<std::size_t>(I)]) >= 0) Delete(I);
      break;
    // Walking Source backwards, it collects the source items missing here and replaces this list
    // with them, so they come out in reverse order. For example, this {a} with source {a,b,c}
    // becomes {c,b}.
    case laDestUnique: {
      TList Temp;
      for (Integer I = Source->Count() - 1; I >= 0; --I)
        if (IndexOf(Source->FList[static_cast<std::size_t>(I)]) < 0)
          Temp.Add(Source->FList[static_cast<std::size_t>(I)]);
      Assign(&Temp);
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TThreadList

void TThreadList::Add(Pointer Item) {
  // The lock covers both the duplicate check and the add, so no other thread can add between them.
  std::lock_guard<std::recursive_mutex> G(FLock);
  if (FDuplicates == dupAccept || FList.IndexOf(Item) == -1)
    FList.Add(Item);
  else if (FDuplicates == dupError)
    TList::Error(SDuplicateItem, reinterpret_cast<NativeInt>(Item));
}

void TThreadList::Clear() {
  std::lock_guard<std::recursive_mutex> G(FLock);
  FList.Clear();
}

void TThreadList::Remove(Pointer Item) {
  std::lock_guard<std::recursive_mutex> G(FLock);
  FList.Remove(Item);
}

// The lock stays held after returning. Each call must be matched by UnlockList on the same thread,
// and because the mutex is recursive that thread may nest calls.
TList* TThreadList::LockList() {
  FLock.lock();
  return &FList;
}

void TThreadList::UnlockList() { FLock.unlock(); }

// ---------------------------------------------------------------------------------------------
// TCollectionItem

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

// An item destroyed while in a collection takes itself out of it.
TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

// FCollection itself is set only by InsertItem and RemoveItem, which this calls in that order.
void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

// Found by a linear search of the owning collection's items.
Integer TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& L = FCollection->FItems;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : static_cast<Integer>(It - L.begin());
}

// An item outside any collection, or one already at Value, is left alone. Otherwise Value must be
// a valid index, and a successful move reports a whole-collection change.
void TCollectionItem::SetIndex(Integer Value) {
  Integer Cur = Index();
  if (Cur < 0 || Cur == Value) return;
  auto& L = FCollection->FItems;
  if (Value < 0 || Value >= static_cast<Integer>(L.size())) TList::Error(SListIndexError, Value);
  L.erase(L.begin() + Cur);
  L.insert(L.begin() + Value, this);
  Changed(true);
}

void TCollectionItem::Changed(bool AllItems) {
  // The whole collection is reported as nullptr, a single item as itself.
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

String TCollectionItem::GetDisplayName() { return ClassName(); }

// Value is ignored here; only a change of this item is reported.
void TCollectionItem::SetDisplayNameImpl(const String& Value) {
  (void)Value;
  Changed(false);
}

TPersistent* TCollectionItem::GetOwner() { return FCollection; }

String TCollectionItem::GetNamePath() {
  // For example, the item at index 2 of a collection named "Coll" gives "Coll[2]".
  if (FCollection) return FCollection->GetNamePath() + u"[" + IntToStr(Index()) + u"]";
  return ClassName();
}

// ---------------------------------------------------------------------------------------------
// TCollection

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(std::move(ItemClass)) {}

TCollection::~TCollection() {
  // No Update calls while the items go.
  FUpdateCount = 1;
  // The loop ends only because freeing the last item removes it from FItems, which the item's
  // destructor does through RemoveItem.
  while (!FItems.empty()) {
    TCollectionItem* Item = FItems.back();
    Notify(Item, cnDeleting);
    Item->Free();
  }
}

// The factory may create the item outside this collection, in which case it is attached here. A
// factory returning nullptr gives Added(nullptr) and a nullptr result.
TCollectionItem* TCollection::Add() {
  TCollectionItem* Result = FItemClass(this);
  if (Result && Result->FCollection != this) Result->SetCollection(this);
  Added(Result);
  return Result;
}

TCollectionItem* TCollection::Insert(Integer Index) {
  // The item is appended first and then moved, so an Index equal to the old Count is still valid.
  TCollectionItem* Result = Add();
  Result->SetIndex(Index);
  return Result;
}

void TCollection::Delete(Integer Index) {
  TCollectionItem* Item = Items(Index);
  // The cnDeleting notice comes before Free, and the item's destructor then sends cnExtracting.
  Notify(Item, cnDeleting);
  Item->Free();
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  TUpdateGuard Updating(this);
  {
    while (!FItems.empty()) {
      TCollectionItem* Item = FItems.back();
      Notify(Item, cnDeleting);
      Item->Free();
    }
  }
}

// Each source item is copied into a new item of this collection's own item class, in source order.
void TCollection::Assign(TPersistent* Source) {
  if (auto* Src = dynamic_cast<TCollection*>(Source)) {
    if (Src == this) return;
    TUpdateGuard Updating(this);
    {
      Clear();
      for (TCollectionItem* Item : Src->FItems) Add()->Assign(Item);
    }
    return;
  }
  TPersistent::Assign(Source);
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  // Changed runs even if the count was already 0, and Update fires only once the count reaches 0.
  Changed();
}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

// IDs come from FNextID, which only increases, so within one collection they are never reused.
TCollectionItem* TCollection::FindItemID(Integer ID) const {
  for (TCollectionItem* Item : FItems)
    if (Item->FID == ID) return Item;
  return nullptr;
}

TCollectionItem* TCollection::Items(Integer Index) const {
  if (Index < 0 || Index >= Count()) TList::Error(SListIndexError, Index);
  return FItems[static_cast<std::size_t>(Index)];
}

void TCollection::SetItems(Integer Index, TCollectionItem* Value) { Items(Index)->Assign(Value); }

String TCollection::GetNamePath() {
  TPersistent* Owner = GetOwner();
  if (!Owner) return ClassName();
  String S = Owner->GetNamePath();
  // For example, an owner path "Form1" gives "Form1.TCollection" for a plain TCollection; an empty
  // owner path gives just the class name.
  return S.empty() ? ClassName() : S + u"." + ClassName();
}

void TCollection::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  (void)Item;
  (void)Action;
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  // The item gets its ID before SetItemName and Notify run, so both can rely on it.
  Item->FID = FNextID++;
  SetItemName(Item);
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  // The cnExtracting notice is sent while the item is still in FItems.
  Notify(Item, cnExtracting);
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  if (It != FItems.end()) FItems.erase(It);
  Item->FCollection = nullptr;
  Changed();
}
