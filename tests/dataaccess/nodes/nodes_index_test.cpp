// The node list's position index and key hash against a plain vector model: seeded random
// fetches at both ends (single rows and runs), inserts, deletes (single rows and runs), rows
// stored away, deleted and filtered marks, key changes, refreshes; after every step the list
// goes to random positions, looks up random keys (present, stored and absent) and asks the
// position of random rows, and every answer must equal the model's: node, position and the
// three hidden counts. The indexes' own consistency check runs after every step as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "DA_NodeList.h"

namespace {

constexpr Word KeyLen = 8;

struct TIndexModel {
  TDA_NodeList L{KeyLen};
  std::vector<TDA_Node*> M;       // list order
  std::vector<TDA_Node*> Stored;  // rows stored away (the temp chain)
  Integer Z = 0;                  // rows of M in the negative zone (M[0..Z-1])
  Int64 NextKey = 1000;
  std::mt19937 Rng;
  explicit TIndexModel(unsigned Seed) : Rng(Seed) {}

  Integer R(Integer n) { return static_cast<Integer>(Rng() % static_cast<unsigned>(n)); }
  Integer N() const { return static_cast<Integer>(M.size()); }
  static Int64 KeyOf(const TDA_Node* X) {
    Int64 k;
    std::memcpy(&k, X->KeyData(), KeyLen);
    return k;
  }
  static bool Del(const TDA_Node* X) { return HasRF(X->RowFlags, rfDeleted); }
  static bool Fil(const TDA_Node* X) { return HasRF(X->RowFlags, rfFiltered); }
  Integer PosOfIndex(Integer i) const { return i - Z + 1; }
  Integer IndexOfPos(Integer p) const { return p + Z - 1; }

  // The reference the model expects at position p (a row's position).
  TDA_NodeRef Expected(Integer p) const {
    TDA_NodeRef E{M[static_cast<std::size_t>(IndexOfPos(p))], p, 0, 0, 0};
    const Integer Lo = p >= 1 ? Z : IndexOfPos(p), Hi = p >= 1 ? IndexOfPos(p) : Z - 1;
    for (Integer i = Lo; i <= Hi; ++i) {
      const TDA_Node* X = M[static_cast<std::size_t>(i)];
      E.DelCnt += Del(X);
      E.FilCnt += Fil(X);
      E.DblCnt += Del(X) && Fil(X);
    }
    return E;
  }

  void Fetch(bool Asc, Integer Count) {
    for (Integer k = 0; k < Count; ++k) {
      const Int64 Key = NextKey++;
      TDA_Node* X = L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&Key), false, Asc);
      ASSERT_NE(X, nullptr);
      if (Asc) {
        M.push_back(X);
      } else {
        M.insert(M.begin(), X);
        ++Z;
      }
      if (R(6) == 0) L.AfterFetchCursorRowSetFiltered(X, true, Asc);
    }
  }

  void Insert() {
    if (N() > 0) L.SetCurrentPos(L.BofRef().Pos + 1 + R(N()));
    const TDA_Node* Cur = L.CurRef().Node;
    Integer At = 0;
    if (Cur == L.EofNode())
      At = N();
    else if (Cur != L.BofNode())
      At = static_cast<Integer>(std::find(M.begin(), M.end(), Cur) - M.begin());
    L.CurrentInsert();
    TDA_Node* X = L.CurRef().Node;
    const Int64 Key = NextKey++;
    L.SetNodeKey(X, reinterpret_cast<const Byte*>(&Key), KeyLen);
    M.insert(M.begin() + At, X);
    // A row inserted in the negative zone moves the row at position 0 to the positive zone:
    // the zone keeps its size, and the rows before the new one their positions.
    ASSERT_EQ(HasRF(X->RowFlags, rfNeg), At < Z);
  }

  void Unlink(Integer i, bool Store) {
    TDA_Node* X = M[static_cast<std::size_t>(i)];
    const bool PositiveRows = N() > Z;
    if (Store) {
      L.StoreNode(X);
      Stored.push_back(X);
    } else {
      L.DeleteNode(X);
    }
    M.erase(M.begin() + i);
    // A row deleted from the negative zone brings the first positive row in as position 0,
    // when there is one; a stored row, or a delete without positive rows, shrinks the zone.
    if (i < Z && (Store || !PositiveRows)) --Z;
  }

  bool Vis(const TDA_Node* X) const {
    return !(Del(X) && L.FilterDel()) && !(Fil(X) && L.Filtered());
  }
  // A move by By shown rows from index From (-1: the beginning, N(): the end), as the model
  // sees it: the By-th shown row after (before) it, or the end (beginning) when there is none.
  Integer ExpectMove(Integer From, Integer By) const {
    const Integer d = By > 0 ? 1 : -1;
    Integer i = From, Left = By > 0 ? By : -By;
    while (Left > 0) {
      i += d;
      if (i < 0) return -1;
      if (i >= N()) return N();
      if (Vis(M[static_cast<std::size_t>(i)])) --Left;
    }
    return i;
  }
  Integer IndexOf(const TDA_Node* X) const {
    if (X == L.BofNode()) return -1;
    if (X == L.EofNode()) return N();
    return static_cast<Integer>(std::find(M.begin(), M.end(), X) - M.begin());
  }

  void Step() {
    switch (R(17)) {
      case 0:
      case 1: Fetch(R(3) != 0, R(4) == 0 ? 1 + R(300) : 1); break;
      case 2:
      case 3: Insert(); break;
      case 4:
        if (N() > 0) Unlink(R(N()), false);
        break;
      case 5:
        // A run of rows deleted together empties whole blocks.
        if (N() > 0) {
          const Integer From = R(N()), Count = std::min(N() - From, 1 + R(200));
          for (Integer k = 0; k < Count; ++k) Unlink(From, false);
        }
        break;
      case 6:
        if (N() > 0 && R(3) == 0) Unlink(R(N()), true);
        break;
      case 7:
      case 8:
        if (N() > 0) L.ToggleFilteredFlag(M[static_cast<std::size_t>(R(N()))]);
        break;
      case 9:
        if (N() > 0) L.ToggleDeletedFlag(M[static_cast<std::size_t>(R(N()))]);
        break;
      case 10:
        if (R(2))
          L.SetFiltered(!L.Filtered());
        else
          L.SetFilterDel(!L.FilterDel());
        break;
      case 11:
        // A row's key changes (an inserted row gets its server key, say).
        if (N() > 0) {
          TDA_Node* X = M[static_cast<std::size_t>(R(N()))];
          const Int64 Old = KeyOf(X), Key = NextKey++;
          L.SetNodeKey(X, reinterpret_cast<const Byte*>(&Key), KeyLen);
          TDA_NodeRef Ref;
          ASSERT_FALSE(L.LookupNode(reinterpret_cast<const Byte*>(&Old), false, Ref));
        }
        break;
      case 12:
        if (R(8) == 0) L.BuildIndexes();
        break;
      case 13:
        if (R(10) == 0) {
          // A refresh that keeps no row, or one that stores them all.
          const bool Store = R(2);
          L.RemoveRecords(Store, false, false);
          // Stored: the rows with something to keep (here a deleted mark) join the chain.
          Stored.clear();
          for (TDA_Node* X = L.FTempList; X; X = X->Next()) Stored.push_back(X);
          M.clear();
          Z = 0;
        }
        break;
      case 14: {
        // A long move over hidden rows (what setting RecNo does under a filter).
        const Integer By = (R(2) ? 1 : -1) * (1 + R(std::max<Integer>(1, N() + 10)));
        const Integer From = IndexOf(L.CurRef().Node);
        L.CurrentMoveBy(By);
        // In an empty list both sentinels mean the same.
        if (N() == 0) break;
        ASSERT_EQ(IndexOf(L.CurRef().Node), ExpectMove(From, By))
            << "move " << By << " from " << From << " of " << N();
        break;
      }
      default: Fetch(true, 1 + R(20)); break;
    }
  }

  void ExpectRef(const TDA_NodeRef& Got, const TDA_NodeRef& Want, const char* What) {
    ASSERT_EQ(Got.Node, Want.Node) << What << " at " << Want.Pos;
    ASSERT_EQ(Got.Pos, Want.Pos) << What;
    ASSERT_EQ(Got.DelCnt, Want.DelCnt) << What << " at " << Want.Pos;
    ASSERT_EQ(Got.FilCnt, Want.FilCnt) << What << " at " << Want.Pos;
    ASSERT_EQ(Got.DblCnt, Want.DblCnt) << What << " at " << Want.Pos;
  }

  void Check() {
    ASSERT_EQ(L.VerifyIndexes(), "");
    ASSERT_EQ(L.GetItemCount(), N());
    ASSERT_EQ(L.BofRef().Pos, -Z);
    if (N() == 0) return;
    // Far positions (through the index once built) and near ones (the walk).
    for (Integer k = 0; k < 6; ++k) {
      const Integer p = L.BofRef().Pos + 1 + R(N());
      L.SetBufferPos(p);
      ExpectRef(L.BufRef(), Expected(p), "buffer position");
      if (k == 0 && N() > 1) {
        const Integer q = p > L.BofRef().Pos + 1 ? p - 1 : p + 1;
        L.SetBufferPos(q);
        ExpectRef(L.BufRef(), Expected(q), "next position");
      }
    }
    // Keys: present rows, a stored row when asked for, an absent key.
    for (Integer k = 0; k < 4; ++k) {
      const Integer i = R(N());
      const Int64 Key = KeyOf(M[static_cast<std::size_t>(i)]);
      TDA_NodeRef Ref;
      ASSERT_TRUE(L.LookupNode(reinterpret_cast<const Byte*>(&Key), false, Ref)) << Key;
      ExpectRef(Ref, Expected(PosOfIndex(i)), "key lookup");
      Integer d, f, b;
      ASSERT_EQ(L.PositionOfNode(M[static_cast<std::size_t>(i)], d, f, b), PosOfIndex(i));
      ASSERT_EQ(L.PosOfNode(M[static_cast<std::size_t>(i)]), PosOfIndex(i));
    }
    if (!Stored.empty()) {
      const Int64 Key =
          KeyOf(Stored[static_cast<std::size_t>(R(static_cast<Integer>(Stored.size())))]);
      TDA_NodeRef Ref;
      ASSERT_TRUE(L.LookupNode(reinterpret_cast<const Byte*>(&Key), true, Ref));
      ASSERT_EQ(Ref.Pos, StoredNodePos);
      ASSERT_FALSE(L.LookupNode(reinterpret_cast<const Byte*>(&Key), false, Ref));
    }
    const Int64 Absent = -1;
    TDA_NodeRef Ref;
    ASSERT_FALSE(L.LookupNode(reinterpret_cast<const Byte*>(&Absent), true, Ref));
    ASSERT_EQ(Ref.Pos, InvalidNodePos);
    // The references the list keeps itself agree with the model.
    for (TDA_NodeRef* Own : {&L.CurRef(), &L.MidRef()}) {
      if (L.IsSentinel(Own->Node)) continue;
      const Integer i = static_cast<Integer>(std::find(M.begin(), M.end(), Own->Node) - M.begin());
      ASSERT_LT(i, N());
      ExpectRef(*Own, Expected(PosOfIndex(i)), "own reference");
    }
  }
};

void RunModel(unsigned Seed, Integer Steps) {
  TIndexModel T(Seed);
  T.Fetch(true, 400);
  T.Fetch(false, 300);
  for (Integer i = 0; i < Steps; ++i) {
    T.Step();
    if (!::testing::Test::HasFatalFailure()) T.Check();
    if (::testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << "seed " << Seed << " step " << i << " rows " << T.N();
      return;
    }
    // Keep the list between a few hundred and a few thousand rows.
    if (T.N() > 3000) {
      const Integer Count = T.N() - 2000;
      for (Integer k = 0; k < Count; ++k) T.Unlink(T.N() - 1, false);
    }
  }
}

TEST(NodeIndexModel, PositionsKeysAndHiddenCountsAgreeWithTheVectorModel) {
  for (unsigned Seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
    RunModel(Seed, 1500);
    if (::testing::Test::HasFatalFailure() || ::testing::Test::HasFailure()) return;
  }
}

// Blocks fill and split in the middle: thousands of inserts at one place, then their removal
// one by one, with the rows around them keeping their positions.
TEST(NodeIndex, InsertsAtOnePlaceSplitBlocksAndRemovalsEmptyThem) {
  TDA_NodeList L(KeyLen);
  for (Int64 k = 1; k <= 1000; ++k)
    L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&k), false, true);
  L.BuildIndexes();
  std::vector<TDA_Node*> Added;
  for (Int64 k = 0; k < 1000; ++k) {
    L.SetCurrentPos(500);
    L.CurrentInsert();
    const Int64 Key = 100000 + k;
    L.SetNodeKey(L.CurRef().Node, reinterpret_cast<const Byte*>(&Key), KeyLen);
    Added.push_back(L.CurRef().Node);
  }
  ASSERT_EQ(L.VerifyIndexes(), "");
  TDA_NodeRef R;
  const Int64 First = 100000, Last = 100999, After = 500;
  ASSERT_TRUE(L.LookupNode(reinterpret_cast<const Byte*>(&Last), false, R));
  EXPECT_EQ(R.Pos, 500);
  ASSERT_TRUE(L.LookupNode(reinterpret_cast<const Byte*>(&First), false, R));
  EXPECT_EQ(R.Pos, 1499);
  ASSERT_TRUE(L.LookupNode(reinterpret_cast<const Byte*>(&After), false, R));
  EXPECT_EQ(R.Pos, 1500);
  for (TDA_Node* X : Added) L.DeleteNode(X);
  ASSERT_EQ(L.VerifyIndexes(), "");
  ASSERT_TRUE(L.LookupNode(reinterpret_cast<const Byte*>(&After), false, R));
  EXPECT_EQ(R.Pos, 500);
  L.SetBufferPos(999);
  Int64 Key;
  std::memcpy(&Key, L.BufRef().Node->KeyData(), KeyLen);
  EXPECT_EQ(Key, 999);
}

}  // namespace
