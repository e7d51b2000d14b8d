// Moves of a row-list reference that a caller set up with a place and no row (a saved place):
// it goes by its place, rows hidden or not. A walk whose fetch moves the rows already listed, or
// lets them go (a one-way list).
// The ends' tests of a list whose rows are all marked hidden, shown or not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DA_NodeList.h"
#include "int_keys.h"

namespace {

// The key of the row a reference stands on; "bof" / "eof" for the sentinels.
std::string At(TDA_NodeList& L, const TDA_NodeRef& R) {
  if (R.Node == L.BofNode()) return "bof";
  if (R.Node == L.EofNode()) return "eof";
  if (!R.Node) return "none";
  Integer K;
  std::memcpy(&K, R.Node->KeyData(), sizeof K);
  return std::to_string(K);
}

}  // namespace

// Rows 1..4 with row 2 deleted in the cache (hidden), read from the top (positions 1..4) or from
// the bottom (positions -3..0). A reference with only a place moves from the row at that place:
// by one shown row, over the hidden one, or settles onto a shown row for 0. It lands with the
// position and hidden counts the list itself gives that row (its row number agrees).
TEST(NodeListPlaceMoves, APlaceWithoutARowMovesOverHiddenRowsFromTheRowThere) {
  const struct {
    Integer Place;  // position from the top read; the bottom read shifts it by -4
    Integer By;
    const char* Lands;
  } Cases[] = {
      {1, 1, "3"},  {2, 1, "3"},  {3, -1, "1"},   {2, -1, "1"}, {2, 0, "3"},
      {1, 2, "4"},  {0, 1, "1"},  {5, -1, "4"},   {4, 1, "eof"}, {1, -1, "bof"},
  };
  for (const bool FromBottom : {false, true})
    for (const auto& C : Cases) {
      const Integer Place = FromBottom ? C.Place - 4 : C.Place;
      SCOPED_TRACE(testing::Message() << (FromBottom ? "read from the bottom" : "read from the top")
                                      << ", place " << Place << " by " << C.By);
      TDA_NodeList L(nodekeys::KeyLen);
      if (FromBottom)
        for (Integer K : {4, 3, 2, 1}) L.AfterFetchCursorRow(nodekeys::Key(K), false, false);
      else
        for (Integer K : {1, 2, 3, 4}) L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
      ASSERT_EQ(nodekeys::Listed(L), "1 2 3 4");
      L.SetCurrentPos(FromBottom ? -2 : 2);
      ASSERT_EQ(At(L, L.CurRef()), "2");
      L.ToggleDeletedFlag(L.CurRef().Node);
      TDA_NodeRef R{nullptr, Place, 0, 0, 0};
      L.RefMoveBy(R, C.By, false);
      EXPECT_EQ(At(L, R), C.Lands);
      // The list's own reference to that row: same place, same counts.
      TDA_NodeRef Own;
      if (R.Node == L.BofNode())
        Own = L.BofRef();
      else if (R.Node == L.EofNode())
        Own = L.EofRef();
      else {
        L.SetCurrentPos(R.Pos);
        Own = L.CurRef();
      }
      EXPECT_EQ(Own.Node, R.Node);
      EXPECT_EQ(R.Pos, Own.Pos);
      EXPECT_EQ(R.DelCnt, Own.DelCnt);
      EXPECT_EQ(L.GetRowNum(R), L.GetRowNum(Own));
    }
}

// The stepping primitive itself, given a reference with no row: beyond either end it stands on
// that end, with the end's own place and counts; a place between the ends is a row's, which it
// steps from. Hidden rows or not, whichever way.
TEST(NodeListPlaceMoves, TheStepFromAPlaceWithoutARowStartsAtTheEndOrTheRowThere) {
  const struct {
    Integer Place, Direction;
    const char* Lands;
  } Cases[] = {{9, 1, "eof"}, {5, -1, "eof"}, {-3, 1, "bof"}, {0, -1, "bof"},
               {2, 1, "3"},   {3, -1, "1"},   {2, 0, "3"}};
  for (const bool Hide : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(testing::Message() << (Hide ? "row 2 hidden" : "none hidden") << ", place "
                                      << C.Place << " by " << C.Direction);
      TDA_NodeList L(nodekeys::KeyLen);
      for (Integer K : {1, 2, 3, 4}) L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
      if (Hide) {
        L.SetCurrentPos(2);
        L.ToggleDeletedFlag(L.CurRef().Node);
      }
      TDA_NodeRef R{nullptr, C.Place, 0, 0, 0};
      L.IterateNodeRef(R, C.Direction, false, false, false, false);
      // Nothing hidden, the step from row 2 by 0 stays there, and 3 by -1 goes to row 2.
      std::string Want = C.Lands;
      if (!Hide && C.Place == 2 && C.Direction == 0) Want = "2";
      if (!Hide && C.Place == 3 && C.Direction == -1) Want = "2";
      EXPECT_EQ(At(L, R), Want);
      if (R.Node == L.EofNode()) EXPECT_EQ(R.Pos, L.EofRef().Pos);
      if (R.Node == L.BofNode()) EXPECT_EQ(R.Pos, L.BofRef().Pos);
      if (R.Node && !L.IsSentinel(R.Node)) {
        L.SetCurrentPos(R.Pos);
        EXPECT_EQ(L.CurRef().Node, R.Node);
        EXPECT_EQ(L.CurRef().DelCnt, R.DelCnt);
      }
    }
}

// A walk that reads on at the end of the rows: the fetch that finds the end places a kept edit
// the read did not bring (the server lost its row) right after the row it followed, before the
// row the walk stands on, and every row after it moves up one place. The reference the walk
// leaves says where its row stands: its place, its row number, and the moves from it.
TEST(NodeListPlaceMoves, AWalkWhoseFetchPlacesAKeptEditBeforeItKnowsItsPlace) {
  const struct {
    const char* Name;
    Integer From;   // the current row's key (4 or 5), its place one less
    Integer By;     // its move, fetches allowed
    bool HideFour;  // row 4 deleted in the cache: the move walks over hidden rows
    bool HideFive;  // row 5 deleted in the cache (the settle's start)
    const char* Lands;
    const char* Back;  // after a move back by one, for a move
    Integer RowNum;    // the number of the row it stands on last
  } Cases[] = {
      {"a move by one from the last row", 5, 1, true, false, "eof", "5", 4},
      {"a settle from a hidden last row", 5, 0, true, true, "3", "", 3},
      {"a move by one from a hidden last row", 5, 1, true, true, "eof", "3", 3},
      {"a settle from a hidden last row, row 4 shown", 5, 0, false, true, "4", "", 4},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(nodekeys::KeyLen);
    for (Integer K : {1, 2, 3, 4, 5}) L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
    L.SetCurrentPos(2);
    L.PostUpdate(L.CurRef().Node, rfEdited);
    L.RemoveRecords(false, false, false);
    L.FOnGetRestoreInsertedRecord =
        TDA_NodeBooleanEvent([](TDA_NodeList* S, TDA_Node* N, bool& Restore) {
          Restore = S->FAskingGone || HasRF(N->RowFlags, rfInserted);
        });
    // The server holds rows 1, 3, 4 and 5: row 2 is gone.
    L.AfterExecute(rzTop);
    for (Integer K : {1, 3, 4, 5}) L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
    ASSERT_FALSE(L.FBufferHasEof);
    Integer Fetches = 0;
    L.FOnNeedRecord = TDA_NeedRecordEvent([&](TDA_NodeList* S, bool Asc, bool&, Integer) {
      ++Fetches;
      S->AfterFetchCursorEof(Asc);
    });
    L.SetCurrentPos(3);
    if (C.HideFour) L.ToggleDeletedFlag(L.CurRef().Node);
    L.SetCurrentPos(4);
    if (C.HideFive) L.ToggleDeletedFlag(L.CurRef().Node);
    L.SetCurrentPos(C.From - 1);
    ASSERT_EQ(At(L, L.CurRef()), std::to_string(C.From));
    L.RefMoveBy(L.CurRef(), C.By, true);
    ASSERT_EQ(Fetches, 1);
    ASSERT_EQ(nodekeys::Listed(L), "1 2 3 4 5") << "the kept edit in its place";
    EXPECT_EQ(At(L, L.CurRef()), C.Lands);
    // Its place counted from the beginning.
    Integer Place = L.BofRef().Pos;
    for (TDA_Node* N = L.BofNode(); N != L.CurRef().Node; N = N->Next()) ++Place;
    EXPECT_EQ(L.CurRef().Pos, Place);
    // Back by one shown row from the end; numbered among the rows shown from the first.
    if (C.By != 0) {
      L.CurrentMoveBy(-1);
      EXPECT_EQ(At(L, L.CurRef()), C.Back);
    }
    EXPECT_EQ(L.GetCurRowNum(), C.RowNum);
    EXPECT_EQ(L.VerifyIndexes(), "");
  }
}

// A settle (a move by 0) of a reference with a place and no row stands on the row at its place,
// hidden rows or not: the buffer row a caller put on a saved place is a row afterwards, which the
// ends' tests and a read of the buffer row need.
TEST(NodeListPlaceMoves, ASettleOfAPlaceWithoutARowStandsOnTheRowThere) {
  for (const bool Hide : {false, true}) {
    SCOPED_TRACE(Hide ? "row 3 hidden" : "none hidden");
    TDA_NodeList L(nodekeys::KeyLen);
    for (Integer K : {1, 2, 3, 4}) L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
    if (Hide) {
      L.SetCurrentPos(3);
      L.ToggleDeletedFlag(L.CurRef().Node);
    }
    L.HackBufferPos(2, 0, 0, 0, nullptr);
    L.BufferMoveBy(0);
    EXPECT_EQ(At(L, L.BufRef()), "2");
    EXPECT_EQ(L.BufRef().Pos, 2);
    EXPECT_FALSE(L.BufBof());
    EXPECT_FALSE(L.BufEof());
    TDA_NodeRef R{nullptr, 3, 0, 0, 0};
    L.RefMoveBy(R, 0, false);
    EXPECT_EQ(At(L, R), Hide ? "4" : "3");
  }
}

// The ends' tests of a list whose rows all carry a hidden mark: while the option hides them the
// list looks empty (at either end it is at both); while the option shows them it is not, and
// an end is that end only. So for the buffer row.
TEST(NodeListEnds, RowsMarkedButShownGiveTheListItsTwoEnds) {
  const struct {
    const char* Name;
    bool Deleted;  // else filtered
    bool Hidden;   // the option hides rows so marked
  } Cases[] = {
      {"filtered, filter on", false, true},
      {"filtered, filter off", false, false},
      {"deleted, deleted rows hidden", true, true},
      {"deleted, deleted rows shown", true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(nodekeys::KeyLen);
    for (Integer K : {1, 2, 3}) L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
    L.SetFiltered(!C.Deleted && C.Hidden);
    L.SetFilterDel(C.Deleted && C.Hidden);
    for (Integer P : {1, 2, 3}) {
      L.SetCurrentPos(P);
      if (C.Deleted)
        L.ToggleDeletedFlag(L.CurRef().Node);
      else
        L.ToggleFilteredFlag(L.CurRef().Node);
    }
    EXPECT_EQ(L.GetRowCount(), C.Hidden ? 0 : 3);
    L.SetCurrentPos(L.EofRef().Pos);
    L.SetBufferPos(L.EofRef().Pos);
    EXPECT_TRUE(L.CurEof());
    EXPECT_EQ(L.CurBof(), C.Hidden);
    EXPECT_TRUE(L.BufEof());
    EXPECT_EQ(L.BufBof(), C.Hidden);
    L.SetCurrentPos(L.BofRef().Pos);
    L.SetBufferPos(L.BofRef().Pos);
    EXPECT_TRUE(L.CurBof());
    EXPECT_EQ(L.CurEof(), C.Hidden);
    EXPECT_TRUE(L.BufBof());
    EXPECT_EQ(L.BufEof(), C.Hidden);
  }
}

// Rows read from the top, from the bottom, or from the middle (both zones), any of them deleted
// or filtered out: a reference with only a place moves and steps as the list's own reference at
// that place does, landing on the same row with the same place, counts and row number. The step
// from a place at or beyond an end stands on that end.
TEST(NodeListPlaceMoves, APlaceWithoutARowMovesAsTheListsOwnReferenceThere) {
  for (const char* Layout : {"top", "bottom", "middle"})
    for (Integer Hide = 0; Hide < 32; ++Hide) {
      TDA_NodeList L(nodekeys::KeyLen);
      const std::string Read = Layout;
      if (Read == "top")
        for (Integer K : {1, 2, 3, 4, 5}) L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
      else if (Read == "bottom")
        for (Integer K : {5, 4, 3, 2, 1}) L.AfterFetchCursorRow(nodekeys::Key(K), false, false);
      else {
        for (Integer K : {3, 4, 5}) L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
        for (Integer K : {2, 1}) L.AfterFetchCursorRow(nodekeys::Key(K), false, false);
      }
      ASSERT_EQ(nodekeys::Listed(L), "1 2 3 4 5");
      L.SetFiltered(true);
      // Bit i hides the row i + 1: the even ones deleted, the odd ones filtered out.
      for (Integer i = 0; i < 5; ++i)
        if (Hide & (1 << i)) {
          L.SetCurrentPos(L.BofRef().Pos + 1 + i);
          i % 2 ? L.ToggleFilteredFlag(L.CurRef().Node) : L.ToggleDeletedFlag(L.CurRef().Node);
        }
      for (Integer Place = L.BofRef().Pos - 1; Place <= L.EofRef().Pos + 1; ++Place)
        for (Integer By = -3; By <= 3; ++By) {
          SCOPED_TRACE(testing::Message() << "read from the " << Layout << ", hidden " << Hide
                                          << ", place " << Place << " by " << By);
          const bool Between = Place > L.BofRef().Pos && Place < L.EofRef().Pos;
          L.SetCurrentPos(Place);
          TDA_NodeRef Own = L.CurRef(), OwnStep = Own;
          TDA_NodeRef R{nullptr, Place, 7, 7, 7}, Step = R;
          L.RefMoveBy(R, By, false);
          L.RefMoveBy(Own, By, false);
          ASSERT_EQ(At(L, R), At(L, Own));
          ASSERT_EQ(R.Pos, Own.Pos);
          ASSERT_EQ(R.DelCnt, Own.DelCnt);
          ASSERT_EQ(R.FilCnt, Own.FilCnt);
          ASSERT_EQ(R.DblCnt, Own.DblCnt);
          ASSERT_EQ(L.GetRowNum(R), L.GetRowNum(Own));
          L.IterateNodeRef(Step, By, false, false, false, false);
          if (Between) L.IterateNodeRef(OwnStep, By, false, false, false, false);
          ASSERT_EQ(At(L, Step), At(L, OwnStep));
          ASSERT_EQ(Step.Pos, OwnStep.Pos);
          ASSERT_EQ(Step.DelCnt, OwnStep.DelCnt);
        }
    }
}

// A one-way list lets its rows go at each fetch. A settle from its hidden last row reads on, and
// the fetch lets that row go as well: kept on the stored chain (a cached delete, a selected row)
// or freed and taken for the fetched row (a row filtered out). The settle lands on the fetched
// row, at its place in the list.
TEST(NodeListPlaceMoves, ASettleOnAOneWayListGoesOnPastTheRowTheFetchLetGo) {
  const struct {
    const char* Name;
    bool Deleted;   // else filtered out
    bool Selected;  // kept on the stored chain for its mark
  } Cases[] = {
      {"a deleted row", true, false},
      {"a deleted row, selected", true, true},
      {"a row filtered out", false, false},
      {"a row filtered out, selected", false, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(nodekeys::KeyLen);
    L.FUnidirectional = true;
    L.AfterExecute(rzTop);
    L.AfterFetchCursorRow(nodekeys::Key(1), false, true);
    Integer Next = 2;
    L.FOnNeedRecord = TDA_NeedRecordEvent([&](TDA_NodeList* S, bool Asc, bool&, Integer) {
      if (Next > 3)
        S->AfterFetchCursorEof(Asc);
      else
        S->AfterFetchCursorRow(nodekeys::Key(Next++), false, true);
    });
    L.SetCurrentPos(L.EofRef().Pos - 1);
    ASSERT_EQ(At(L, L.CurRef()), "1");
    if (C.Selected) L.SetNodeSelected(L.CurRef().Node, true);
    L.SetFiltered(true);
    C.Deleted ? L.ToggleDeletedFlag(L.CurRef().Node) : L.ToggleFilteredFlag(L.CurRef().Node);
    L.CurrentMoveBy(0);
    ASSERT_EQ(At(L, L.CurRef()), "2");
    EXPECT_EQ(nodekeys::Listed(L), "2");
    EXPECT_EQ(L.CurRef().Pos, L.EofRef().Pos - 1);
    EXPECT_EQ(L.CurRef().DelCnt, 0);
    EXPECT_EQ(L.CurRef().FilCnt, 0);
    EXPECT_EQ(L.VerifyIndexes(), "");
    L.CurrentMoveBy(1);
    EXPECT_EQ(At(L, L.CurRef()), "eof");
  }
}
