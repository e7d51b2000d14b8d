// Pointer lists (TList, TThreadList) and collections of owned items (TCollection,
// TOwnedCollection, TCollectionItem).
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "Objects.h"

enum TDuplicates { dupIgnore, dupAccept, dupError };
enum TListNotification { lnAdded, lnExtracted, lnDeleted };
enum TListAssignOp { laCopy, laAnd, laOr, laXor, laSrcUnique, laDestUnique };

// Compare function of TList.Sort: negative, 0 or positive as Item1 sorts before, with or
// after Item2.
using TListSortCompare = std::function<Integer(Pointer Item1, Pointer Item2)>;

// ---------------------------------------------------------------------------------------------
// An ordered list of untyped pointers. It owns nothing. Capacity grows as the platform's list
// grows: by 4 up to 8 entries, by 16 up to 64, then by a quarter.
class TList : public TObject {
  MORVELT_CLASS(TList, TObject)
public:
  TList() = default;
  ~TList() override;

  Integer Add(Pointer Item);
  void Insert(Integer Index, Pointer Item);
  void Delete(Integer Index);
  // Removes the first occurrence of Item and returns it (nullptr when absent).
  Pointer Extract(Pointer Item);
  // Removes the first occurrence of Item; its former index, or -1.
  Integer Remove(Pointer Item);
  Integer IndexOf(Pointer Item) const;
  void Exchange(Integer Index1, Integer Index2);
  void Move(Integer CurIndex, Integer NewIndex);
  // Removes every nullptr entry.
  void Pack();
  void Sort(const TListSortCompare& Compare);
  virtual void Clear();
  TList* Expand();
  Pointer First() const;
  Pointer Last() const;
  void Assign(TList* ListA, TListAssignOp AOperator = laCopy, TList* ListB = nullptr);

  Integer Count() const { return static_cast<Integer>(FList.size()); }
  void SetCount(Integer NewCount);
  Integer Capacity() const { return FCapacity; }
  void SetCapacity(Integer NewCapacity);
  Pointer Items(Integer Index) const { return Get(Index); }
  void SetItems(Integer Index, Pointer Item) { Put(Index, Item); }
  Pointer operator[](Integer Index) const { return Get(Index); }
  // Direct access to the storage (valid until the next change of Count).
  Pointer* List() { return FList.data(); }

  [[noreturn]] static void Error(const String& Msg, NativeInt Data);

protected:
  Pointer Get(Integer Index) const;
  void Put(Integer Index, Pointer Item);
  virtual void Grow();
  // Told about every item added, extracted or deleted (not about Put's replaced item).
  virtual void Notify(Pointer Ptr, TListNotification Action) {
    (void)Ptr;
    (void)Action;
  }

private:
  void QuickSort(Integer L, Integer R, const TListSortCompare& Compare);
  std::vector<Pointer> FList;
  Integer FCapacity = 0;
};

// ---------------------------------------------------------------------------------------------
// A TList behind a recursive lock: LockList returns the list with the lock held until the
// matching UnlockList.
class TThreadList : public TObject {
  MORVELT_CLASS(TThreadList, TObject)
public:
  TThreadList() = default;
  ~TThreadList() override = default;

  // Adds Item unless Duplicates forbids it (dupIgnore: silently skipped; dupError: EListError).
  void Add(Pointer Item);
  void Clear();
  void Remove(Pointer Item);
  TList* LockList();
  void UnlockList();
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

private:
  std::recursive_mutex FLock;
  TList FList;
  TDuplicates FDuplicates = dupIgnore;
};

// ---------------------------------------------------------------------------------------------
class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

// An item of a collection. Created through the collection (Add/Insert) or directly with the
// collection as argument; deleting the item takes it out of its collection.
class TCollectionItem : public TPersistent {
  MORVELT_CLASS(TCollectionItem, TPersistent)
public:
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  virtual void SetCollection(TCollection* Value);
  Integer ID() const { return FID; }
  // Position in the collection; -1 outside any.
  Integer Index() const;
  virtual void SetIndex(Integer Value);
  // The text shown for the item; the class name unless a descendant gives more.
  String DisplayName() { return GetDisplayName(); }
  void SetDisplayName(const String& Value) { SetDisplayNameImpl(Value); }
  String GetNamePath() override;

protected:
  // Tells the collection that this item (or, with AllItems, the whole collection) changed;
  // nothing while the collection is updating.
  void Changed(bool AllItems);
  virtual String GetDisplayName();
  virtual void SetDisplayNameImpl(const String& Value);
  TPersistent* GetOwner() override;

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  Integer FID = 0;
};

// Makes a new item of the collection's item class inside the collection.
using TCollectionItemClass = std::function<TCollectionItem*(TCollection* Collection)>;

// The usual factory: ItemClassOf<TMyItem>().
template <class T>
TCollectionItemClass ItemClassOf() {
  return [](TCollection* C) -> TCollectionItem* { return new T(C); };
}

// An ordered list of items of one class, which it owns.
class TCollection : public TPersistent {
  MORVELT_CLASS(TCollection, TPersistent)
public:
  explicit TCollection(TCollectionItemClass ItemClass);
  ~TCollection() override;

  TCollectionItem* Add();
  TCollectionItem* Insert(Integer Index);
  void Delete(Integer Index);
  void Clear();
  void Assign(TPersistent* Source) override;
  virtual void BeginUpdate();
  virtual void EndUpdate();
  TCollectionItem* FindItemID(Integer ID) const;

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TCollectionItem* Items(Integer Index) const;
  // Assigns Value to the item at Index.
  void SetItems(Integer Index, TCollectionItem* Value);
  Integer UpdateCount() const { return FUpdateCount; }
  String GetNamePath() override;

protected:
  // Called when an item (Item) or the whole collection (Item nullptr) changed, outside updates.
  virtual void Update(TCollectionItem* Item) { (void)Item; }
  virtual void Added(TCollectionItem* Item) { (void)Item; }
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
  void Changed();
  virtual void SetItemName(TCollectionItem* Item) { (void)Item; }

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);

  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  Integer FUpdateCount = 0;
  Integer FNextID = 0;
};

// A collection whose owner is known (GetOwner), as property collections of components are.
class TOwnedCollection : public TCollection {
  MORVELT_CLASS(TOwnedCollection, TCollection)
public:
  TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass)
      : TCollection(std::move(ItemClass)), FOwner(AOwner) {}
  TPersistent* Owner() const { return FOwner; }

protected:
  TPersistent* GetOwner() override { return FOwner; }

private:
  TPersistent* FOwner;
};
