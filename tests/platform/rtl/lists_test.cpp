// Pointer lists, the locked list and collections.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Classes.h"
#include "SysUtils.h"

namespace {

// Turns a small integer into a distinct pointer so list contents can be written and compared as
// numbers.
Pointer P(std::intptr_t V) { return reinterpret_cast<Pointer>(V); }

// Reads the pointers back as integers for whole-list comparison.
std::vector<std::intptr_t> Items(const TList& L) {
  std::vector<std::intptr_t> R;
  for (Integer I = 0; I < L.Count(); ++I) R.push_back(reinterpret_cast<std::intptr_t>(L[I]));
  return R;
}

// Records what the list tells about its items.
class TNotifyingList : public TList {
public:
  // Records each (pointer, action) pair in the order the list reports them.
  std::vector<std::pair<std::intptr_t, TListNotification>> Seen;

protected:
  // Records every notification the list sends instead of acting on it.
  void Notify(Pointer Ptr, TListNotification Action) override {
    Seen.emplace_back(reinterpret_cast<std::intptr_t>(Ptr), Action);
  }
};

}  // namespace

TEST(List, GrowthFollowsThePlatformSteps) {
  TList L;
  std::vector<Integer> Capacities;
  Integer Last = -1;
  for (int I = 0; I < 200; ++I) {
    L.Add(P(I + 1));
    // Records a capacity only when it changes, giving the sequence of growth steps.
    if (L.Capacity() != Last) Capacities.push_back(Last = L.Capacity());
  }
  // +4 up to 8, +16 up to 64, then a quarter.
  EXPECT_EQ(Capacities, (std::vector<Integer>{4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228}));
  L.Clear();
  EXPECT_EQ(L.Capacity(), 0);
  EXPECT_EQ(L.Count(), 0);
}

TEST(List, EditingOperations) {
  TList L;
  for (int I = 1; I <= 5; ++I) L.Add(P(I));
  L.Insert(0, P(9));
  // Inserting at index Count is allowed and appends.
  L.Insert(L.Count(), P(8));
  EXPECT_EQ(Items(L), (std::vector<std::intptr_t>{9, 1, 2, 3, 4, 5, 8}));
  L.Delete(1);
  // After Delete(1) the list is 9,2,3,4,5,8, so swapping positions 0 and 5 gives 8,2,3,4,5,9.
  L.Exchange(0, 5);
  EXPECT_EQ(Items(L), (std::vector<std::intptr_t>{8, 2, 3, 4, 5, 9}));
  // Move takes 8 out of position 0 and reinserts it at position 3 of the shortened list.
  L.Move(0, 3);
  EXPECT_EQ(Items(L), (std::vector<std::intptr_t>{2, 3, 4, 8, 5, 9}));
  EXPECT_EQ(L.Extract(P(8)), P(8));
  EXPECT_EQ(L.Extract(P(77)), nullptr);
  // Remove returns the index the item had, here 2 in 2,3,4,5,9, and -1 once it is gone.
  EXPECT_EQ(L.Remove(P(4)), 2);
  EXPECT_EQ(L.Remove(P(4)), -1);
  EXPECT_EQ(L.IndexOf(P(9)), 3);
  EXPECT_EQ(L.First(), P(2));
  EXPECT_EQ(L.Last(), P(9));
  L.SetCount(6);  // new slots are nullptr
  L.SetItems(4, P(7));
  // SetCount(6) appends two nullptr slots and the first is set to 7, so Pack drops only the
  // remaining nullptr.
  L.Pack();
  EXPECT_EQ(Items(L), (std::vector<std::intptr_t>{2, 3, 5, 9, 7}));
  // The comparator returns B minus A, so the sort is descending.
  L.Sort([](Pointer A, Pointer B) {
    return static_cast<Integer>(reinterpret_cast<std::intptr_t>(B) -
                                reinterpret_cast<std::intptr_t>(A));
  });
  EXPECT_EQ(Items(L), (std::vector<std::intptr_t>{9, 7, 5, 3, 2}));
}

TEST(List, IndexErrorsNameTheIndex) {
  TList L;
  L.Add(P(1));
  struct Case {
    std::function<void()> Op;
    const char16_t* Message;
  };
  std::vector<Case> Cases = {
      {[&] { L.Items(1); }, u"List index out of bounds (1)"},
      {[&] { L.Delete(-1); }, u"List index out of bounds (-1)"},
      {[&] { L.Insert(2, nullptr); }, u"List index out of bounds (2)"},
      {[&] { L.Exchange(0, 5); }, u"List index out of bounds (5)"},
      {[&] { L.SetCapacity(0); }, u"List capacity out of bounds (0)"},
      {[&] { L.SetCount(-2); }, u"List count out of bounds (-2)"},
      {[&] {
         TList E;
         E.First();
       },
       u"List index out of bounds (0)"},
  };
  // Each message must name the offending value exactly as passed.
  for (const Case& K : Cases) {
    try {
      K.Op();
      ADD_FAILURE() << StringToUtf8(K.Message);
    } catch (const EListError& E) {
      EXPECT_EQ(E.Message(), K.Message);
    }
  }
}

TEST(List, NotifiesAddedExtractedAndDeleted) {
  TNotifyingList L;
  L.Add(P(1));
  L.Add(P(2));
  // The nullptr added here is also the only item that Clear does not report below.
  L.Add(nullptr);  // nothing is said about nullptr
  L.Extract(P(1));
  // Clear reports lnDeleted only for 2, since 1 was already extracted.
  L.Clear();
  using S = std::pair<std::intptr_t, TListNotification>;
  EXPECT_EQ(L.Seen, (std::vector<S>{{1, lnAdded}, {2, lnAdded}, {1, lnExtracted}, {2, lnDeleted}}));
}

TEST(ThreadList, LockedAddsFromThreadsAndDuplicates) {
  TThreadList L;
  std::vector<std::thread> Threads;
  // Each thread adds 500 distinct pointers (T*1000 + 1 upward), so without duplicates the locked
  // list must end with 2000 items.
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&L, T] {
      for (int I = 0; I < 500; ++I) L.Add(P(T * 1000 + I + 1));
    });
  for (auto& T : Threads) T.join();
  TList* List = L.LockList();
  EXPECT_EQ(List->Count(), 2000);
  // Locking a second time from the same thread returns the same list; each lock needs its own
  // UnlockList.
  EXPECT_EQ(L.LockList(), List);  // the lock is recursive
  L.UnlockList();
  L.UnlockList();

  L.Add(P(1));  // dupIgnore by default
  EXPECT_EQ(L.LockList()->Count(), 2000);
  L.UnlockList();
  L.SetDuplicates(dupError);
  EXPECT_THROW(L.Add(P(1)), EListError);
  // P(1) is already present from thread 0, so dupAccept makes two copies and both Remove calls are
  // needed before IndexOf returns -1.
  L.SetDuplicates(dupAccept);
  L.Add(P(1));
  L.Remove(P(1));
  L.Remove(P(1));
  EXPECT_EQ(L.LockList()->IndexOf(P(1)), -1);
  L.UnlockList();
}

namespace {

class TNamedItem : public TCollectionItem {
  MORVELT_CLASS(TNamedItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  String Text;
  // Copies Text from another TNamedItem and reports the change; any other source goes to the base
  // class.
  void Assign(TPersistent* Source) override {
    if (auto* S = dynamic_cast<TNamedItem*>(Source)) {
      Text = S->Text;
      Changed(false);
      return;
    }
    TCollectionItem::Assign(Source);
  }
  void SetText(const String& V) {
    Text = V;
    Changed(false);
  }

protected:
  // With Text empty the base display name is used; the test expects it to be the class name.
  String GetDisplayName() override {
    return Text.empty() ? TCollectionItem::GetDisplayName() : Text;
  }
};

class TWatchedCollection : public TOwnedCollection {
public:
  TWatchedCollection(TPersistent* AOwner) : TOwnedCollection(AOwner, ItemClassOf<TNamedItem>()) {}
  std::vector<std::string> Updates;
  std::vector<std::string> Notes;

protected:
  // Logs the changed item's display name, or "*" when the whole collection is reported as changed.
  void Update(TCollectionItem* Item) override {
    Updates.push_back(Item ? StringToUtf8(Item->DisplayName()) : std::string("*"));
  }
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override {
    static const char* Names[] = {"added", "extracting", "deleting"};
    // Names is indexed by the notification value, and the item's ID follows it.
    Notes.push_back(std::string(Names[Action]) + " " + std::to_string(Item->ID()));
  }
};

TNamedItem* Item(TCollection& C, Integer I) { return static_cast<TNamedItem*>(C.Items(I)); }

}  // namespace

TEST(Collection, ItemsIndexUpdatesAndOwner) {
  TComponent Owner(nullptr);
  Owner.SetName(u"Form1");
  TWatchedCollection C(&Owner);
  // IDs are given out in creation order: "a" gets 0, "b" gets 1 and "c" gets 2. After Insert(0)
  // the order is c, a, b.
  static_cast<TNamedItem*>(C.Add())->SetText(u"a");
  static_cast<TNamedItem*>(C.Add())->SetText(u"b");
  static_cast<TNamedItem*>(C.Insert(0))->SetText(u"c");
  EXPECT_EQ(C.Count(), 3);
  EXPECT_EQ(Item(C, 0)->Text, u"c");
  EXPECT_EQ(Item(C, 2)->Index(), 2);
  EXPECT_EQ(Item(C, 0)->ID(), 2);
  EXPECT_EQ(C.FindItemID(1), Item(C, 2));
  EXPECT_EQ(C.Owner(), &Owner);
  // The path is the owner's name, the collection's class name and the item's index.
  EXPECT_EQ(Item(C, 1)->GetNamePath(), u"Form1.TWatchedCollection[1]");
  EXPECT_EQ(Item(C, 1)->DisplayName(), u"a");

  C.Updates.clear();
  // "b" moves to the front, giving b, c, a.
  Item(C, 2)->SetIndex(0);  // moving changes the whole collection
  EXPECT_EQ(Item(C, 0)->Text, u"b");
  EXPECT_EQ(C.Updates, (std::vector<std::string>{"*"}));

  // Inside an update bracket nothing is reported; its end reports one change of all.
  C.Updates.clear();
  C.BeginUpdate();
  Item(C, 0)->SetText(u"x");
  // The added item gets ID 3, so the order is x(1), c(2), a(0), new(3).
  C.Add();
  C.EndUpdate();
  EXPECT_EQ(C.Updates, (std::vector<std::string>{"*"}));

  C.Notes.clear();
  // Deleting c (ID 2) reports "deleting" and then "extracting"; freeing x on its own reports only
  // "extracting 1".
  C.Delete(1);
  delete C.Items(0);  // an item freed on its own leaves the collection
  EXPECT_EQ(C.Count(), 2);
  EXPECT_EQ(C.Notes, (std::vector<std::string>{"deleting 2", "extracting 2", "extracting 1"}));
  // The added item has no Text, so its display name falls back to the base one.
  EXPECT_EQ(Item(C, 1)->DisplayName(), u"TNamedItem");

  TWatchedCollection Copy(nullptr);
  // Assign builds new items in Copy and copies Text through TNamedItem::Assign.
  Copy.Assign(&C);
  ASSERT_EQ(Copy.Count(), 2);
  EXPECT_EQ(Item(Copy, 0)->Text, u"a");
  EXPECT_THROW(Copy.Items(2), EListError);
  C.Clear();
  EXPECT_EQ(C.Count(), 0);
}
