// Rows of the node list made stale: what an edited, an inserted and a plain row keep when they
// are invalidated one by one, whose blob contents go when all blobs are dropped, and the blank
// a column value is cleared to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "DA_NodeList.h"
#include "DA_SQLDAHandle.h"

namespace {

using Bytes = std::vector<Byte>;

constexpr Word InvKeyLen = 4;

// One nullable INTEGER column: a row is its indicator and four data bytes.
struct TInvIntRow {
  TDA_SQLDAHandle D{MakeSQLDAHandle(1, SQLDA_VERSION1)};
  TInvIntRow() {
    const TDA_VarRef V = TDA_VarRef::At(D.get(), 0);
    V.Set_sqltype(static_cast<ISC_SHORT>(SQL_LONG | 1));
    V.Set_sqllen(4);
  }
  Bytes Row(Integer Value) const {
    Bytes B(6, 0);
    std::memcpy(B.data() + 2, &Value, 4);
    return B;
  }
  void Store(TDA_Node* N, Integer Value, TDA_RecordBufferType Kind = rbtNewRec) const {
    const Bytes B = Row(Value);
    PutRecord(N, D.get(), B.data(), Kind);
  }
  // The value of a packed record (indicator, then the data).
  static Integer Value(const Byte* Rec) {
    Integer V;
    std::memcpy(&V, Rec + 2, 4);
    return V;
  }
};

TDA_Node* FetchKey(TDA_NodeList& L, Integer Key) {
  Byte K[InvKeyLen];
  std::memcpy(K, &Key, InvKeyLen);
  return L.AfterFetchCursorRow(K, false, true);
}

void GiveBlobNode(TDA_Node* N) {
  TDA_BlobNode* B = NewBlobNode();
  B->BlobFieldNo = 0;
  B->BlobSize = 0;
  N->Extra().BlobHead = B;
}

}  // namespace

TEST(NodeInvalidate, EachKindOfRowKeepsWhatItMustWhenInvalidated) {
  TInvIntRow R;
  TDA_NodeList L(InvKeyLen);
  TDA_Node* Plain = FetchKey(L, 1);
  TDA_Node* Edited = FetchKey(L, 2);
  TDA_Node* Kept = FetchKey(L, 3);
  TDA_Node* Inserted = FetchKey(L, 4);
  for (TDA_Node* N : {Plain, Edited, Kept, Inserted}) R.Store(N, 10);
  // Edited rows: the old record holds 10, the record the edit (20), the server's copy aside.
  for (TDA_Node* N : {Edited, Kept}) {
    L.PostUpdate(N, rfEdited);
    R.Store(N, 20);
    R.Store(N, 30, rbtCurRec);
  }
  L.PostUpdate(Inserted, rfInserted);
  R.Store(Inserted, 10);  // the first cached change moved the record to the old one
  GiveBlobNode(Plain);
  Plain->RowFlags |= RF(rfSelected);

  // A plain row drops its record and keeps its flags; its blobs go only when asked.
  L.InvalidateNode(Plain, false, false);
  EXPECT_EQ(Plain->RecordData(), nullptr);
  EXPECT_TRUE(HasRF(Plain->RowFlags, rfSelected));
  EXPECT_NE(Plain->BlobHeadOrNil(), nullptr);
  L.InvalidateNode(Plain, false, true);
  EXPECT_EQ(Plain->BlobHeadOrNil(), nullptr);

  // An edited row: its edit becomes the old record, marked as one to read again; the server's
  // copy is gone. Keeping the old value leaves both records as they are.
  L.InvalidateNode(Edited, false, false);
  EXPECT_EQ(Edited->RecordData(), nullptr);
  EXPECT_EQ(Edited->OldRecLen(), -6);
  ASSERT_NE(Edited->OldRecData(), nullptr);
  EXPECT_EQ(TInvIntRow::Value(Edited->OldRecData()), 20);
  EXPECT_EQ(Edited->CurRecInfo(), nullptr);
  L.InvalidateNode(Kept, true, false);
  EXPECT_EQ(TInvIntRow::Value(Kept->RecordData()), 20);
  EXPECT_EQ(TInvIntRow::Value(Kept->OldRecData()), 10);
  EXPECT_EQ(Kept->OldRecLen(), 6);
  EXPECT_EQ(Kept->CurRecInfo(), nullptr);

  // An inserted row has no server row to read: nothing changes.
  L.InvalidateNode(Inserted, false, true);
  ASSERT_NE(Inserted->RecordData(), nullptr);
  EXPECT_EQ(TInvIntRow::Value(Inserted->RecordData()), 10);
  L.InvalidateNode(nullptr, false, true);  // nothing to do
}

TEST(NodeInvalidate, DroppingAllBlobsSparesRowsWithPendingChanges) {
  TInvIntRow R;
  TDA_NodeList L(InvKeyLen);
  TDA_Node* Plain = FetchKey(L, 1);
  TDA_Node* Edited = FetchKey(L, 2);
  TDA_Node* Inserted = FetchKey(L, 3);
  TDA_Node* Stored = FetchKey(L, 4);
  for (TDA_Node* N : {Plain, Edited, Inserted, Stored}) {
    R.Store(N, 1);
    GiveBlobNode(N);
  }
  L.PostUpdate(Edited, rfEdited);
  L.PostUpdate(Inserted, rfInserted);
  Stored->RowFlags |= RF(rfSelected);
  L.StoreNode(Stored);
  ASSERT_EQ(L.FTempList, Stored);
  L.InvalidateAllBlobs();
  EXPECT_EQ(Plain->BlobHeadOrNil(), nullptr);
  EXPECT_EQ(Stored->BlobHeadOrNil(), nullptr);  // rows waiting aside too
  EXPECT_NE(Edited->BlobHeadOrNil(), nullptr);
  EXPECT_NE(Inserted->BlobHeadOrNil(), nullptr);
  // The records stay: only the blob contents are read again.
  EXPECT_NE(Plain->RecordData(), nullptr);
}

TEST(NodeInvalidate, ABlankValueIsZerosAfterTheIndicator) {
  struct TCase {
    SmallInt Type, Len;
    std::size_t Written;  // data bytes of the row form: a VARCHAR has its length word too
  };
  for (const TCase& C : {TCase{SQL_VARYING, 5, 7}, TCase{SQL_LONG, 4, 4}}) {
    SCOPED_TRACE(C.Type);
    TDA_SQLDAHandle D = MakeSQLDAHandle(1, SQLDA_VERSION1);
    const TDA_VarRef V = TDA_VarRef::At(D.get(), 0);
    V.Set_sqltype(static_cast<ISC_SHORT>(C.Type | 1));
    V.Set_sqllen(C.Len);
    Bytes Buf(C.Written + 2, 0x55);
    Byte* P = Buf.data();
    SQLVAR_FillBlank(&D->sqlvar[0], P);
    EXPECT_EQ(P, Buf.data() + C.Written);
    EXPECT_EQ(Bytes(Buf.begin(), Buf.begin() + static_cast<std::ptrdiff_t>(C.Written)),
              Bytes(C.Written, 0));
    EXPECT_EQ(Buf[C.Written], 0x55);  // nothing past the value
    // Its packed length: a NULL value is its indicator only.
    const Bytes Null{0xFF, 0xFF};
    EXPECT_EQ(SQLVAR_DataBufLen(&D->sqlvar[0], Null.data()), 2);
  }
}
