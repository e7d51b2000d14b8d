// Inserts and deletes in either zone of the row node list: the rows before the edit keep their
// positions and row numbers, the rows after it move by one, and in the negative zone the
// boundary row changes zone; the references, the position index and the hidden counts follow.
// A delete from rows fetched only from the bottom moves the positions of the rows before it
// instead, and the row numbers all the same as everywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "DA_NodeList.h"

namespace {

// Rows 1, 2, 3 fetched from the bottom (positions -2, -1, 0) and, unless BottomOnly, rows 4,
// 5, 6 from the top (positions 1, 2, 3).
struct TZoneList {
  TDA_NodeList L{4};
  std::vector<TDA_Node*> Rows;  // list order
  explicit TZoneList(bool BottomOnly) {
    for (Integer k = 3; k >= 1; --k)
      Rows.insert(Rows.begin(),
                  L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&k), false, false));
    if (!BottomOnly)
      for (Integer k = 4; k <= 6; ++k)
        Rows.push_back(L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&k), false, true));
    L.BuildIndexes();
  }
  Integer Pos(TDA_Node* N) {
    Integer d, f, b;
    return L.PositionOfNode(N, d, f, b);
  }
  Integer RowNum(TDA_Node* N) {
    Integer d, f, b;
    const Integer p = L.PositionOfNode(N, d, f, b);
    return L.GetRowNum({N, p, d, f, b});
  }
  bool Shown(TDA_Node* N) const { return !HasRF(N->RowFlags, rfDeleted); }
};

TEST(NodeListZones, AnEditMovesTheRowsAfterItAndTheBoundaryRowChangesZone) {
  enum TOp { Insert, Delete };
  struct Case {
    const char* What;
    bool BottomOnly;  // the buffer holds only rows fetched from the bottom
    TOp Op;
    Integer At;           // index of the row inserted before or deleted (rows 1..6 are 0..5)
    Integer HiddenAt;     // index of a row deleted (hidden) beforehand, -1 for none
    bool BelowMoveUp;     // the rows before the edit move instead of those after it
  } Cases[] = {
      {"insert in the positive zone", false, Insert, 4, -1, false},
      {"delete in the positive zone", false, Delete, 4, -1, false},
      {"insert in the negative zone", false, Insert, 1, -1, false},
      {"delete in the negative zone", false, Delete, 1, -1, false},
      {"insert before the row at 0", false, Insert, 2, -1, false},
      {"delete the row at 0", false, Delete, 2, -1, false},
      {"insert before the row at 1", false, Insert, 3, -1, false},
      {"delete the row at 1", false, Delete, 3, -1, false},
      {"insert in the negative zone, the row at 0 hidden", false, Insert, 1, 2, false},
      {"delete in the negative zone, the row at 1 hidden", false, Delete, 0, 3, false},
      {"delete in the negative zone, a row before it hidden", false, Delete, 1, 0, false},
      {"insert before the first row fetched from the bottom", true, Insert, 0, -1, false},
      {"insert before the row at 0 fetched from the bottom", true, Insert, 2, -1, false},
      // Nothing can take position 0 from the positive zone: the end stays beyond 0, and the
      // rows before the deleted one move up (their row numbers stay all the same).
      {"delete from a buffer fetched only from the bottom", true, Delete, 1, -1, true},
      {"delete the row at 0 of a buffer fetched only from the bottom", true, Delete, 2, -1, true},
      {"delete from a buffer fetched only from the bottom, a row before it hidden", true, Delete,
       2, 0, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TZoneList Z(C.BottomOnly);
    TDA_NodeList& L = Z.L;
    if (C.HiddenAt >= 0) L.ToggleDeletedFlag(Z.Rows[static_cast<std::size_t>(C.HiddenAt)]);
    std::map<TDA_Node*, Integer> PosBefore, RowBefore;
    for (TDA_Node* N : Z.Rows) {
      PosBefore[N] = Z.Pos(N);
      if (Z.Shown(N)) RowBefore[N] = Z.RowNum(N);
    }
    const Integer BofBefore = L.BofRef().Pos, EofBefore = L.EofRef().Pos;
    const Integer BofRowBefore = L.GetBofRowNum(), EofRowBefore = L.GetEofRowNum();
    TDA_Node* Target = Z.Rows[static_cast<std::size_t>(C.At)];
    const Integer At = C.At;
    TDA_Node* New = nullptr;
    if (C.Op == Insert) {
      L.SetCurrentPos(PosBefore[Target]);
      ASSERT_EQ(L.CurRef().Node, Target);
      L.CurrentInsert();
      New = L.CurRef().Node;
      // The new row takes the position of the row it went before.
      EXPECT_EQ(L.CurRef().Pos, PosBefore[Target]);
      EXPECT_EQ(Z.Pos(New), PosBefore[Target]);
      EXPECT_EQ(Z.RowNum(New), RowBefore.count(Target) ? RowBefore[Target] : Z.RowNum(New));
    } else {
      L.DeleteNode(Target);
    }
    const Integer d = C.Op == Insert ? 1 : -1;
    if (C.BelowMoveUp) {
      EXPECT_EQ(L.BofRef().Pos, BofBefore + 1);
      EXPECT_EQ(L.EofRef().Pos, EofBefore);
    } else {
      EXPECT_EQ(L.BofRef().Pos, BofBefore);
      EXPECT_EQ(L.EofRef().Pos, EofBefore + d);
    }
    // Row numbers move after the edit only, wherever the positions moved.
    EXPECT_EQ(L.GetBofRowNum(), BofRowBefore);
    EXPECT_EQ(L.GetEofRowNum(), EofRowBefore + d);
    for (Integer i = 0; i < static_cast<Integer>(Z.Rows.size()); ++i) {
      TDA_Node* N = Z.Rows[static_cast<std::size_t>(i)];
      if (C.Op == Delete && i == At) continue;
      SCOPED_TRACE(i + 1);
      const bool After = i > At || (C.Op == Insert && i == At);
      const Integer Shift = C.BelowMoveUp ? (After ? 0 : 1) : (After ? d : 0);
      EXPECT_EQ(Z.Pos(N), PosBefore[N] + Shift);
      if (Z.Shown(N)) EXPECT_EQ(Z.RowNum(N), RowBefore[N] + (After ? d : 0));
      // Every row's zone follows its position.
      EXPECT_EQ(HasRF(N->RowFlags, rfNeg), Z.Pos(N) <= 0);
      EXPECT_EQ(HasRF(N->RowFlags, rfPos), Z.Pos(N) >= 1);
    }
    // The middle reference stands on the row at position 0.
    EXPECT_EQ(L.MidRef().Pos, 0);
    EXPECT_EQ(Z.Pos(L.MidRef().Node), 0);
    EXPECT_EQ(L.VerifyIndexes(), "");
    EXPECT_EQ(L.GetRowCount(),
              static_cast<Integer>(Z.Rows.size()) + d - (C.HiddenAt >= 0 ? 1 : 0));
  }
}

// Rows fetched only from the bottom, edited again and again: the beginning keeps its row number
// and the rows number on from it in list order, one by one, after every delete and insert; a
// list started again numbers from 1.
TEST(NodeListZones, RowsFetchedOnlyFromTheBottomNumberOnFromTheBeginningAfterEveryEdit) {
  TZoneList Z(true);
  TDA_NodeList& L = Z.L;
  const Integer Bof = L.GetBofRowNum();
  ASSERT_EQ(Bof, -3);
  const auto Numbering = [&](const char* Step) {
    SCOPED_TRACE(Step);
    Integer Expected = Bof, Rows = 0;
    for (TDA_Node* N = L.BofNode()->Next(); N != L.EofNode(); N = N->Next(), ++Rows)
      EXPECT_EQ(Z.RowNum(N), ++Expected) << Rows + 1;
    EXPECT_EQ(L.GetBofRowNum(), Bof);
    EXPECT_EQ(L.GetEofRowNum(), Bof + Rows + 1);
    EXPECT_EQ(L.GetCurRowNum(), Z.RowNum(L.CurRef().Node));
    EXPECT_EQ(L.VerifyIndexes(), "");
  };
  TDA_Node* Third = Z.Rows[2];
  L.SetCurrentPos(Z.Pos(Z.Rows[1]));
  L.CurrentDelete();
  ASSERT_EQ(L.CurRef().Node, Third);
  Numbering("the middle row deleted");
  L.CurrentInsert();
  Numbering("a row inserted before the last one");
  L.DeleteNode(Z.Rows[0]);
  Numbering("the first row deleted");
  L.DeleteNode(Third);
  Numbering("the last row deleted");
  L.RemoveRecords(false, false, false);
  const Integer k = 7;
  TDA_Node* N = L.AfterFetchCursorRow(reinterpret_cast<const Byte*>(&k), false, true);
  EXPECT_EQ(Z.RowNum(N), 1);
  EXPECT_EQ(L.GetBofRowNum(), 0);
}

}  // namespace
