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
