// Rows kept for a cached edit that a read from the bottom does not bring again (the rows come
// last first): each goes in right after the row it followed as that row arrives, the one that was
// first when the beginning is reached, one whose row does not come again last; one the server
// still holds is taken in its place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DA_NodeList.h"
#include "int_keys.h"

TEST(NodeListBottomReads, AKeptEditGoesInRightAfterItsRowAsTheRowsComeFromTheBottom) {
  const struct {
    const char* Name;
    Integer Edited;
    bool MarkedGone;              // a server read found it gone before the refresh
    std::vector<Integer> Server;  // the rows the read from the bottom brings, last first
    bool Beginning;               // the read reaches the beginning of the rows
    const char* Listed;
    bool Placed;  // linked by the list itself, found gone
  } Cases[] = {
      {"between two rows", 3, false, {4, 2, 1}, true, "1 2 3 4", true},
      {"between, before the beginning", 3, false, {4, 2}, false, "2 3 4", true},
      {"last", 4, false, {3, 2}, false, "2 3 4", true},
      {"the first row, before the beginning", 1, false, {4, 3, 2}, false, "2 3 4", false},
      {"the first row, the beginning reached", 1, false, {4, 3, 2}, true, "1 2 3 4", true},
      {"its row gone too", 3, false, {4, 1}, true, "1 4 3", true},
      {"still on the server", 3, false, {4, 3, 2, 1}, true, "1 2 3 4", false},
      {"marked gone", 3, true, {4, 2}, false, "2 3 4", true},
      {"marked gone, the first row", 1, true, {4, 3, 2}, true, "1 2 3 4", true},
      {"marked gone, back on the server", 2, true, {4, 3, 2, 1}, true, "1 2 3 4", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(nodekeys::KeyLen);
    TDA_Node* E = nullptr;
    for (Integer K = 1; K <= 4; ++K) {
      TDA_Node* N = L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
      if (K == C.Edited) E = N;
    }
    L.AfterFetchCursorEof(true);
    ASSERT_NE(E, nullptr);
    L.PostUpdate(E, rfEdited);
    if (C.MarkedGone) E->RowFlags |= RF(rfGoneOnServer);
    L.RemoveRecords(false, false, false);
    L.AfterExecute(rzBot);
    TDA_Node* Took = nullptr;
    for (const Integer K : C.Server) {
      TDA_Node* N = L.AfterFetchCursorRow(nodekeys::Key(K), false, false);
      if (K == C.Edited) Took = N;
    }
    if (C.Beginning) L.AfterFetchCursorEof(false);
    EXPECT_EQ(nodekeys::Listed(L), C.Listed);
    EXPECT_EQ(L.VerifyIndexes(), "");
    if (C.Placed) {
      EXPECT_EQ(Took, nullptr);
      EXPECT_TRUE(HasRF(E->RowFlags, rfGoneOnServer)) << "settled as found gone";
      EXPECT_TRUE(HasRF(E->RowFlags, rfEdited)) << "its edit still pending";
    }
    if (Took) EXPECT_EQ(Took, E) << "the server's row taken in the kept row's place";
    if (!C.Placed && !Took) EXPECT_FALSE(HasRF(E->RowFlags, rfGoneOnServer)) << "still parked";
  }
}

// A pending new row (key 9) inserted after row 2 of rows 1 to 5, the rows then read again from
// the bottom or from the middle (the window starting at row 3). Before the first row comes the
// server is asked about the row the new row followed, only where the list does not place that
// row itself: a server row (also one parked for its cached delete or its selection), not a kept
// edit or another new row. A row the server no longer holds leaves the new row nothing to wait
// for: read from the bottom it goes last at once, read from the middle once the rows read
// downwards end, the new rows behind it after it; one the server holds keeps it waiting.
TEST(NodeListBottomReads, ANewRowWhoseRowTheServerNoLongerHoldsGoesLast) {
  enum TBefore { kPlain, kDeleted, kSelected, kEdited, kNewRow };
  const struct {
    const char* Name;
    TBefore Before;  // what row 2 is (kNewRow: a new row 8 between row 2 and the new row 9)
    bool Held;       // the server still holds row 2
    const char* Asked;
    const char* Listed;  // after the read from the bottom, before any row comes
    const char* Window;  // read from the middle, once the rows read downwards end
  } Cases[] = {
      {"a server row, held", kPlain, true, "2", "", "3 4 5"},
      {"a server row, gone", kPlain, false, "2", "9", "3 4 5 9"},
      {"deleted in the cache, gone", kDeleted, false, "2", "9", "3 4 5 9"},
      {"selected, gone", kSelected, false, "2", "9", "3 4 5 9"},
      {"selected, held", kSelected, true, "2", "", "3 4 5"},
      {"kept for its edit", kEdited, false, "", "", "3 4 5"},
      {"behind another new row, its row gone", kNewRow, false, "2", "8 9", "3 4 5 8 9"},
  };
  for (const auto& C : Cases)
    for (const TDA_RefineZone Zone : {rzBot, rzMid}) {
      SCOPED_TRACE(std::string(C.Name) + (Zone == rzBot ? ", from the bottom" : ", a window"));
      TDA_NodeList L(nodekeys::KeyLen);
      TDA_Node* Row2 = nullptr;
      for (Integer K = 1; K <= 5; ++K) {
        TDA_Node* N = L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
        if (K == 2) Row2 = N;
      }
      L.AfterFetchCursorEof(true);
      const auto Insert = [&](Integer Key) {
        L.SetCurrentPos(3);  // before row 3
        L.CurrentInsert();
        TDA_Node* N = L.CurRef().Node;
        std::memcpy(N->KeyData(), nodekeys::Key(Key), nodekeys::KeyLen);
        L.PostUpdate(N, rfInserted);
      };
      if (C.Before == kNewRow) Insert(8);
      L.SetCurrentPos(C.Before == kNewRow ? 4 : 3);
      L.CurrentInsert();
      TDA_Node* N9 = L.CurRef().Node;
      const Integer K9 = 9;
      std::memcpy(N9->KeyData(), nodekeys::Key(K9), nodekeys::KeyLen);
      L.PostUpdate(N9, rfInserted);
      if (C.Before == kDeleted) L.PostUpdate(Row2, rfDeleted);
      if (C.Before == kSelected) L.SetNodeSelected(Row2, true);
      if (C.Before == kEdited) L.PostUpdate(Row2, rfEdited);
      L.RemoveRecords(false, false, false);
      L.FOnGetRestoreInsertedRecord =
          TDA_NodeBooleanEvent([](TDA_NodeList* S, TDA_Node* N, bool& Restore) {
            Restore = S->FAskingGone || HasRF(N->RowFlags, rfInserted);
          });
      L.FOnNeedRecord = TDA_NeedRecordEvent([](TDA_NodeList*, bool, bool& Aborted, Integer) {
        Aborted = true;
      });
      L.AfterExecute(Zone);
      std::string Asked;
      L.LinkWaitingForRowsGone([&](const std::string& Key) {
        Integer K;
        EXPECT_EQ(Key.size(), sizeof K);
        std::memcpy(&K, Key.data(), sizeof K);
        Asked += (Asked.empty() ? "" : " ") + std::to_string(K);
        return C.Held;
      });
      EXPECT_EQ(Asked, C.Asked) << "the keys the server was asked about";
      if (Zone == rzBot) {
        EXPECT_EQ(nodekeys::Listed(L), C.Listed);
      } else {
        EXPECT_EQ(nodekeys::Listed(L), "") << "nothing listed before the rows come";
        for (Integer K = 3; K <= 5; ++K) L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
        L.AfterFetchCursorEof(true);
        EXPECT_EQ(nodekeys::Listed(L), C.Window);
      }
      EXPECT_EQ(L.VerifyIndexes(), "");
    }
}
