// Rows kept for a cached edit whose server row another writer moved up in the order: a read from
// the bottom puts such a row in right after the row it followed as that row arrives (its key not
// among the rows after it), and when its key still comes further up, the kept row is taken in
// there: listed once, with its edit, the rows placed after it left where they were put.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DA_NodeList.h"

namespace {

constexpr Word MovedKeyLen = 4;

const Byte* MovedKey(const Integer& K) { return reinterpret_cast<const Byte*>(&K); }

std::string MovedListed(TDA_NodeList& L) {
  std::string S;
  for (TDA_Node* X = L.BofNode()->Next(); X != L.EofNode(); X = X->Next()) {
    Integer K;
    std::memcpy(&K, X->KeyData(), sizeof K);
    S += (S.empty() ? "" : " ") + std::to_string(K);
  }
  return S;
}

}  // namespace

TEST(NodeListBottomReads, AKeptEditWhoseRowMovedUpIsTakenInWhereItsRowArrives) {
  const struct {
    const char* Name;
    std::vector<Integer> Edited;  // of the rows 1..4, read from the top before
    bool MarkedForRead;           // the edited rows were marked for a server read
    bool MarkedGone;              // a server read found them gone before the refresh
    Integer CurrentOn;            // the current row is put on this kept row once 2 has come
    std::vector<Integer> Server;  // the rows the read from the bottom brings, last first
    bool Beginning;               // the read reaches the beginning of the rows
    const char* Listed;
  } Cases[] = {
      {"moved first", {3}, false, false, 0, {4, 2, 1, 3}, true, "3 1 2 4"},
      {"moved up by one", {3}, false, false, 0, {4, 2, 3, 1}, true, "1 3 2 4"},
      {"moved up, the beginning not reached", {3}, false, false, 0, {4, 2, 3}, false, "3 2 4"},
      {"the last row moved first", {4}, false, false, 0, {3, 2, 1, 4}, true, "4 1 2 3"},
      {"marked for a read, moved first", {3}, true, false, 0, {4, 2, 1, 3}, true, "3 1 2 4"},
      {"found gone before, back further up", {3}, false, true, 0, {4, 2, 1, 3}, true, "3 1 2 4"},
      {"the current row on it, moved first", {3}, false, false, 3, {4, 2, 1, 3}, true, "3 1 2 4"},
      // 2 moved last: 3, which followed it, is placed after it there, and taken in at its own
      // row's place when that arrives; 2 is not pulled back.
      {"a kept row that followed a row moved last", {2, 3}, false, false, 0, {2, 4, 3, 1}, true,
       "1 3 4 2"},
      // 2 moved first: 3, placed after 2's old place, stays there (its row does not come).
      {"a kept row that followed a row moved first", {2, 3}, false, false, 0, {4, 1, 2}, true,
       "2 1 3 4"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(MovedKeyLen);
    std::vector<TDA_Node*> Kept;
    for (Integer K = 1; K <= 4; ++K) {
      TDA_Node* N = L.AfterFetchCursorRow(MovedKey(K), false, true);
      for (const Integer E : C.Edited)
        if (E == K) Kept.push_back(N);
    }
    L.AfterFetchCursorEof(true);
    ASSERT_EQ(Kept.size(), C.Edited.size());
    for (TDA_Node* E : Kept) {
      L.PostUpdate(E, rfEdited);
      if (C.MarkedForRead) E->RowFlags |= RF(rfNeedServerSync);
      if (C.MarkedGone) E->RowFlags |= RF(rfGoneOnServer);
    }
    L.RemoveRecords(false, false, false);
    L.AfterExecute(rzBot);
    std::vector<TDA_Node*> Took;
    for (const Integer K : C.Server) {
      TDA_Node* N = L.AfterFetchCursorRow(MovedKey(K), false, false);
      for (std::size_t i = 0; i < Kept.size(); ++i)
        if (C.Edited[i] == K) {
          Took.push_back(N);
          EXPECT_EQ(N, Kept[i]) << "the server's row under " << K << " is the kept row";
        }
      if (C.CurrentOn && K == 2) {
        ASSERT_TRUE(L.LookupCurrentNode(MovedKey(C.CurrentOn)));
        ASSERT_NE(L.CurRef().Pos, StoredNodePos) << "placed in the list";
      }
    }
    if (C.Beginning) L.AfterFetchCursorEof(false);
    EXPECT_EQ(MovedListed(L), C.Listed);
    EXPECT_EQ(L.GetItemCount(), static_cast<Integer>(std::string(C.Listed).size() + 1) / 2)
        << "each row once";
    EXPECT_EQ(L.VerifyIndexes(), "");
    for (TDA_Node* E : Kept) {
      EXPECT_TRUE(HasRF(E->RowFlags, rfEdited)) << "its edit still pending";
      const bool Arrived = std::find(Took.begin(), Took.end(), E) != Took.end();
      EXPECT_EQ(HasRF(E->RowFlags, rfGoneOnServer), !Arrived) << "gone only when its row is";
      if (Arrived) {
        EXPECT_EQ(HasRF(E->RowFlags, rfNeedServerSync), C.MarkedForRead)
            << "the read mark as before";
        EXPECT_FALSE(HasRF(E->RowFlags, rfUnsorted)) << "in the server's order";
      }
    }
    if (C.CurrentOn) {
      TDA_Node* E = Kept.front();
      EXPECT_EQ(L.CurRef().Node, E) << "the current row stays on the kept row";
      EXPECT_EQ(L.CurRef().Pos, L.PosOfNode(E));
      EXPECT_EQ(L.GetRowsBetween(L.BofRef(), L.CurRef()), 1) << "first";
    }
  }
}
