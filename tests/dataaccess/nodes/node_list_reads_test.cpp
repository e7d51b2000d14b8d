// Rows the node list puts back in their places itself while the rows are read again: kept edits
// the read does not bring, rows kept for an edit and found gone on the server, pending new rows.
// What the references standing on such a row and the look-ups of its key answer once it is
// linked.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DA_NodeList.h"
#include "int_keys.h"

// The current or the buffer row looked up by its key while its row is parked (the refresh goes
// back to the row it stood on before the read reaches it) stands on the row in the stored chain.
// Once the list links that row in its place, the reference stands on a listed row and must say
// where: its position, its row number and a move from it.
TEST(NodeListReads, AReferenceOnAParkedRowFollowsItWhenTheListPlacesIt) {
  enum TKind { kEditNotBrought, kFoundGone, kNewRow };
  const struct {
    const char* Name;
    TKind Kind;
    bool Buffer;  // the buffer reference, else the current one
  } Cases[] = {
      {"a kept edit the read does not bring, current row", kEditNotBrought, false},
      {"a kept edit the read does not bring, buffer row", kEditNotBrought, true},
      {"a row found gone, current row", kFoundGone, false},
      {"a row found gone, buffer row", kFoundGone, true},
      {"a pending new row, current row", kNewRow, false},
      {"a pending new row, buffer row", kNewRow, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_NodeList L(nodekeys::KeyLen);
    for (Integer K : {1, 2, 3}) L.AfterFetchCursorRow(nodekeys::Key(K), false, true);
    TDA_Node* R = nullptr;
    const Integer K2 = 2;
    if (C.Kind == kNewRow) {
      // A new row inserted after row 2 (key 9), the rows read to their end.
      L.SetCurrentPos(3);
      L.CurrentInsert();
      R = L.CurRef().Node;
      const Integer K9 = 9;
      std::memcpy(R->KeyData(), nodekeys::Key(K9), nodekeys::KeyLen);
      L.PostUpdate(R, rfInserted);
    } else {
      L.SetCurrentPos(2);
      R = L.CurRef().Node;
      L.PostUpdate(R, rfEdited);
      if (C.Kind == kFoundGone) R->RowFlags |= RF(rfGoneOnServer);
    }
    Integer RKey;
    std::memcpy(&RKey, R->KeyData(), sizeof RKey);
    L.RemoveRecords(false, false, false);
    L.FOnGetRestoreInsertedRecord =
        TDA_NodeBooleanEvent([](TDA_NodeList* S, TDA_Node* N, bool& Restore) {
          // A kept edit is listed only as a found-gone row; a new row always comes back.
          Restore = S->FAskingGone || HasRF(N->RowFlags, rfInserted);
        });
    L.FOnNeedRecord = TDA_NeedRecordEvent([](TDA_NodeList*, bool, bool& Aborted, Integer) {
      Aborted = true;
    });
    L.AfterExecute(rzTop);
    // The server no longer brings row 2; a new row is not on the server at all.
    const Integer K1 = 1, K3 = 3;
    L.AfterFetchCursorRow(nodekeys::Key(K1), false, true);
    // Going back to the row: it is found where it stands now, parked.
    if (C.Buffer)
      ASSERT_TRUE(L.LookupBufferNode(nodekeys::Key(RKey)));
    else
      ASSERT_TRUE(L.LookupCurrentNode(nodekeys::Key(RKey)));
    ASSERT_EQ((C.Buffer ? L.BufRef() : L.CurRef()).Pos, StoredNodePos);
    if (C.Kind == kNewRow) L.AfterFetchCursorRow(nodekeys::Key(K2), false, true);
    L.AfterFetchCursorRow(nodekeys::Key(K3), false, true);
    L.AfterFetchCursorEof(true);
    const std::string Want = C.Kind == kNewRow ? "1 2 9 3" : "1 2 3";
    ASSERT_EQ(nodekeys::Listed(L), Want);
    const Integer At = C.Kind == kNewRow ? 3 : 2;
    const TDA_NodeRef& Ref = C.Buffer ? L.BufRef() : L.CurRef();
    EXPECT_EQ(Ref.Node, R);
    EXPECT_EQ(Ref.Pos, L.PosOfNode(R)) << "the reference says where its row stands";
    EXPECT_EQ(C.Buffer ? L.GetBufRowNum() : L.GetCurRowNum(), At);
    // A look-up of its key answers the row's place in the list.
    TDA_NodeRef Found;
    ASSERT_TRUE(L.LookupNode(nodekeys::Key(RKey), true, Found));
    EXPECT_EQ(Found.Node, R);
    EXPECT_EQ(Found.Pos, At);
    // A move from it goes on to the row after it.
    if (C.Buffer)
      L.BufferMoveBy(1);
    else
      L.CurrentMoveBy(1);
    const TDA_NodeRef& Moved = C.Buffer ? L.BufRef() : L.CurRef();
    ASSERT_TRUE(Moved.Node && !L.IsSentinel(Moved.Node));
    Integer MovedKey;
    std::memcpy(&MovedKey, Moved.Node->KeyData(), sizeof MovedKey);
    EXPECT_EQ(MovedKey, 3);
    EXPECT_EQ(L.VerifyIndexes(), "");
  }
}
