// Rows and row nodes: the current buffer, loading from and storing into a node, and the row's
// blob contents around execution (posting, filing the ids, cancelling, carrying unposted
// contents in a cached row's node). Blob columns are plain stand-ins made by the statement's
// creation hook; the statement "writes" a blob by handing out ids.
#include <cstring>

#include "DA_NodeRecord.h"
#include "DA_NodesConsts.h"
#include "TickCount.h"
#include "columns_testutil.h"

using testsupport::MessageOf;

namespace {

class TPlainBlobColumn : public TDA_Column {
public:
  using TDA_Column::TDA_Column;
  String GetAsString() override { return String(); }
  void SetAsString(const String&) override {}
};

class TBlobStatement : public TStubStatement {
public:
  // The server's row (row-buffer form) that LoadCurBuffer stores into the node.
  std::vector<Byte> ServerRow;
  Integer CurLoads = 0;
  Cardinal Timeout = 0;
  // Ids handed out for written blobs: high word 0 (temporary), low word counting up.
  ISC_ULONG NextLow = 100;
  std::vector<std::string> Written;
  bool FailWrites = false;

  TDA_Column* CreateColumnHook(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V1* V1,
                               XSQLVAR_V2* V2) override {
    const TDA_VarRef V{V1, V2};
    const SmallInt T = static_cast<SmallInt>(V.sqltype() & ~1);
    if (T == SQL_BLOB || T == SQL_ARRAY) return new TPlainBlobColumn(ARow, AFieldNo, V2, V1);
    return nullptr;
  }
  void PutBlobNodeData(TDA_Column* AColumn, TDA_BlobNode* ANode, Integer) override {
    ASSERT_NE(AColumn, nullptr);
    if (FailWrites) throw Exception(u"write failed");
    Written.emplace_back(reinterpret_cast<const char*>(ANode->BlobBuffer),
                         static_cast<std::size_t>(ANode->BlobSize));
    ANode->BlobID.gds_quad_high = 0;
    ANode->BlobID.gds_quad_low = NextLow++;
  }
  void LoadCurBuffer(TDA_Row* ARow) override {
    ++CurLoads;
    // An empty row: the server no longer has it, read as no record (as a fetch finding nothing).
    PutRecord(ARow->RowNode(), ARow->PSQLDA(), ServerRow.empty() ? nullptr : ServerRow.data(),
              rbtCurRec);
  }
  Cardinal CurBufferTimeout() override { return Timeout; }
};

TVarSpec Blob(const std::string& Name) { return {SQL_BLOB + 1, 8, 0, 0, Name, "T", Name}; }

// Contents for a blob node, marked changed and without an id.
void SetContents(TDA_BlobNode* B, const std::string& Text) {
  FreeBlobNodeData(B);
  B->BlobBuffer = static_cast<Byte*>(std::malloc(Text.size() + 1));
  std::memcpy(B->BlobBuffer, Text.data(), Text.size());
  B->BlobBufLen = static_cast<Integer>(Text.size());
  B->BlobSize = static_cast<Integer>(Text.size());
  B->BlobChanged = true;
}
std::string ContentsOf(const TDA_BlobNode* B) {
  return B && B->BlobSize > 0 ? std::string(reinterpret_cast<const char*>(B->BlobBuffer),
                                            static_cast<std::size_t>(B->BlobSize))
                              : std::string();
}
ISC_QUAD IdOf(TDA_Row& Row, Integer i) {
  ISC_QUAD Q;
  std::memcpy(&Q, Row.Var(i).sqldata(), sizeof Q);
  return Q;
}
void SetId(TDA_Row& Row, Integer i, ISC_LONG High, ISC_ULONG Low) {
  const ISC_QUAD Q{High, Low};
  std::memcpy(Row.Var(i).sqldata(), &Q, sizeof Q);
}
void SetNull(TDA_Row& Row, Integer i, bool Null) {
  const ISC_SHORT Ind = Null ? -1 : 0;
  std::memcpy(Row.Var(i).sqlind(), &Ind, sizeof Ind);
}
Integer ChainLength(TDA_BlobNode* B) {
  Integer n = 0;
  for (; B; B = B->Next) ++n;
  return n;
}

struct TTicks {
  Cardinal Now = 1000;
  TTicks() {
    SetTickCountSource([this] { return Now; });
  }
  ~TTicks() { ResetTickCountSource(); }
};

}  // namespace

TEST(RowNode, CurrentBufferErrorsAndWhenItIsReadAgain) {
  TTicks Clock;
  TBlobStatement St;
  St.Vars = {Int_("A")};
  St.ServerRow = {0, 0, 7, 0, 0, 0};
  // A parameter row without a current buffer, then with one.
  TDA_Row Params(&St, rtParam);
  Params.SysUpdate(1);
  EXPECT_EQ(MessageOf([&] { Params.GetCurBuffer(); }), u"CurBuffer is not available");
  Params.UpdateBufferPointers(2);
  EXPECT_EQ(MessageOf([&] { Params.GetCurBuffer(); }), u"CurBuffer is for fields only");
  auto Row = BuildRow(St);
  EXPECT_EQ(MessageOf([&] { Row->GetCurBuffer(); }), u"CurBuffer requires a record node");

  TDA_NodeArena A(0);
  TDA_Node* N = A.AllocNode();
  Row->SetRowNode(N);
  EXPECT_EQ(Row->GetCurBufferLoadedTickCount(), 0u);
  EXPECT_EQ(Row->GetCurBuffer()[2], 7);
  EXPECT_EQ(St.CurLoads, 1);
  EXPECT_EQ(Row->GetCurBufferLoadedTickCount(), 1000u);
  // Timeout 0: read once per node, never again by age.
  Clock.Now += 1000000;
  Row->GetCurBuffer();
  EXPECT_EQ(St.CurLoads, 1);
  // Unpacked only when the generation changed: a scribble survives until the next read.
  Row->CurBuffer()[2] = 55;
  EXPECT_EQ(Row->GetCurBuffer()[2], 55);
  St.Timeout = 100;
  Clock.Now += 50;
  Row->GetCurBuffer();
  EXPECT_EQ(St.CurLoads, 2);  // older than 100 ms since the last store
  Row->CurBuffer()[2] = 55;
  Clock.Now += 100;  // exactly the timeout: still fresh
  EXPECT_EQ(Row->GetCurBuffer()[2], 55);
  EXPECT_EQ(St.CurLoads, 2);
  Clock.Now += 1;
  St.ServerRow[2] = 8;
  EXPECT_EQ(Row->GetCurBuffer()[2], 8);
  EXPECT_EQ(St.CurLoads, 3);
  // Another node starts over; the same node keeps its generation.
  TDA_Node* N2 = A.AllocNode();
  PutRecord(N2, Row->PSQLDA(), St.ServerRow.data(), rbtCurRec);
  Row->SetRowNode(N2);
  Row->CurBuffer()[2] = 0;
  EXPECT_EQ(Row->GetCurBuffer()[2], 8);
  EXPECT_EQ(St.CurLoads, 3);
  FreeNodeDataBuffers(N, true, true);
  FreeNodeDataBuffers(N2, true, true);
}

TEST(RowNode, LoadingAndStoringTheRecords) {
  TBlobStatement St;
  St.Vars = {Int_("A"), VarChar("B", 10)};
  auto Row = BuildRow(St);
  TDA_NodeArena A(0);
  TDA_Node* N = A.AllocNode();
  Row->SetRowNode(N);
  EXPECT_EQ(MessageOf([&] { Row->LoadFromNode(false, false); }), u"No record data to load");
  // A stored row comes back as it was, unmodified, with the old buffer equal to the new one.
  Row->ColumnAt(0)->SetAsInteger(42);
  Row->ColumnAt(1)->SetAsString(u"ab");
  Row->StoreBlobsToNode();
  EXPECT_EQ(N->RecordLen(), 6 + 6);
  Row->ClearBuffers(rsNone);
  Row->LoadFromNode(true, true);
  EXPECT_EQ(Row->RowState(), rsUnmodified);
  EXPECT_EQ(Row->ColumnAt(0)->AsInteger(), 42);
  EXPECT_EQ(Row->ColumnAt(1)->AsString(), u"ab");
  EXPECT_EQ(std::memcmp(Row->RowBuffer(), Row->OldBuffer(), Row->BufferLength()), 0);
  // With an old record (a pending cached change) the row is modified and shows both.
  PutRecord(N, Row->PSQLDA(), Row->RowBuffer(), rbtOldRec);
  Row->ColumnAt(0)->SetAsInteger(43);
  Row->StoreBlobsToNode();
  Row->LoadFromNode(false, false);
  EXPECT_EQ(Row->RowState(), rsModified);
  EXPECT_EQ(Row->ColumnAt(0)->AsInteger(), 43);
  Integer Old;
  std::memcpy(&Old, Row->OldBuffer() + 2, 4);
  EXPECT_EQ(Old, 42);
  Row->SetRowNode(nullptr);
  EXPECT_EQ(MessageOf([&] { Row->LoadFromNode(false, false); }), u"No record data to load");
  FreeNodeDataBuffers(N, true, true);
}

TEST(RowNode, BlobNodesOfTheRow) {
  TBlobStatement St;
  St.Vars = {Blob("P"), Int_("A"), Blob("Q")};
  auto Row = BuildRow(St);
  for (const Integer i : {-1, 1, 3, 99}) EXPECT_EQ(Row->GetBlobNode(i), nullptr) << i;
  ASSERT_NE(Row->GetBlobNode(0), nullptr);
  ASSERT_NE(Row->GetBlobNode(2), nullptr);
  EXPECT_EQ(Row->GetBlobNode(2)->BlobFieldNo, 2);
  EXPECT_EQ(Row->BlobCount(), 2);
  // Field rows forget their contents; parameter rows only the ids.
  SetContents(Row->GetBlobNode(0), "x");
  Row->ClearBlobNodes(false);
  EXPECT_EQ(Row->GetBlobNode(0)->BlobSize, -1);
  TDA_Row Params(&St, rtParam);
  Params.SysUpdate(3);
  SetContents(Params.GetBlobNode(2), "y");
  Params.GetBlobNode(2)->BlobID = {1, 2};
  Params.ClearBlobNodes(false);
  EXPECT_EQ(ContentsOf(Params.GetBlobNode(2)), "y");
  EXPECT_EQ(Params.GetBlobNode(2)->BlobID.gds_quad_low, 0u);
}

// A blob changed in a cached row and not posted stays with the node (zero id, its variable
// number) and comes back when the row is loaded again: also for the first variable, whose
// number is 0 (it used to be dropped as an empty carrier and its contents lost).
TEST(RowNode, UnpostedBlobContentsTravelWithTheCachedRow) {
  TBlobStatement St;
  St.Vars = {Blob("P"), Int_("A"), Blob("Q")};
  auto Row = BuildRow(St);
  TDA_NodeArena A(0);
  TDA_Node* N = A.AllocNode();
  Row->SetRowNode(N);
  SetNull(*Row, 0, false);
  SetNull(*Row, 2, false);
  SetContents(Row->GetBlobNode(0), "first");
  SetContents(Row->GetBlobNode(2), "third");
  Row->GetBlobNode(2)->BlobChanged = false;  // unchanged: stays out of the node
  Row->StoreBlobsToNode();
  ASSERT_EQ(ChainLength(N->BlobHeadOrNil()), 1);
  EXPECT_EQ(N->BlobHeadOrNil()->BlobFieldNo, 0);
  EXPECT_EQ(ContentsOf(N->BlobHeadOrNil()), "first");

  Row->ClearBlobNodes(false);
  EXPECT_EQ(Row->GetBlobNode(0)->BlobSize, -1);
  Row->LoadFromNode(false, true);
  EXPECT_EQ(ContentsOf(Row->GetBlobNode(0)), "first");
  EXPECT_TRUE(Row->GetBlobNode(0)->BlobChanged);
  // Copied, not moved: the chain stays the contents' home while the row shows another node.
  ASSERT_EQ(ChainLength(N->BlobHeadOrNil()), 1);
  EXPECT_EQ(ContentsOf(N->BlobHeadOrNil()), "first");

  // Another node loaded into the row: the row shows that node's contents (none), not those of
  // the node shown before; back on the first node, its contents come back.
  TDA_Node* Other = A.AllocNode();
  PutRecord(Other, Row->PSQLDA(), Row->RowBuffer(), rbtNewRec);
  Row->SetRowNode(Other);
  Row->LoadFromNode(false, true);
  for (Integer i : {0, 2}) {
    EXPECT_EQ(Row->GetBlobNode(i)->BlobSize, -1) << i;
    EXPECT_FALSE(Row->GetBlobNode(i)->BlobChanged) << i;
  }
  Row->SetRowNode(N);
  Row->LoadFromNode(false, true);
  EXPECT_EQ(ContentsOf(Row->GetBlobNode(0)), "first");
  EXPECT_TRUE(Row->GetBlobNode(0)->BlobChanged);
  FreeNodeDataBuffers(Other, true, true);

  // Key and buffer-fields rows carry nothing.
  Row->SetIsBufferFields(true);
  SetContents(Row->GetBlobNode(0), "not carried");
  Row->StoreBlobsToNode();
  ASSERT_EQ(ChainLength(N->BlobHeadOrNil()), 1);
  EXPECT_EQ(ContentsOf(N->BlobHeadOrNil()), "first");
  Row->SetIsBufferFields(false);

  // Cancelling clears the row's changed contents and the node's carriers, keeping what is
  // filed under an id.
  Row->StoreBlobsToNode();
  TDA_BlobNode* Filed = NewBlobNode();
  Filed->BlobID = {0, 9};
  Filed->BlobFieldNo = 2;
  Filed->BlobSize = 0;
  PutBlobNodeIntoList(N->BlobHead(), Filed, true);
  delete Filed;
  ASSERT_EQ(ChainLength(N->BlobHeadOrNil()), 2);
  Row->CancelBlobBuffers();
  EXPECT_EQ(Row->GetBlobNode(0)->BlobSize, -1);
  EXPECT_FALSE(Row->GetBlobNode(0)->BlobChanged);
  ASSERT_EQ(ChainLength(N->BlobHeadOrNil()), 1);
  EXPECT_EQ(N->BlobHeadOrNil()->BlobID.gds_quad_low, 9u);
  FreeNodeDataBuffers(N, true, true);
}

TEST(RowNode, PostingWritesChangedContentsAndFilesTheIds) {
  TBlobStatement St;
  St.Vars = {Blob("P"), Int_("A"), Blob("Q"), Blob("R")};
  auto Row = BuildRow(St);
  for (Integer i : {0, 2, 3}) SetNull(*Row, i, false);
  SetNull(*Row, 3, true);
  SetContents(Row->GetBlobNode(0), "abc");
  SetContents(Row->GetBlobNode(3), "null value");  // NULL: nothing to write
  SetContents(Row->GetBlobNode(2), "kept");
  Row->GetBlobNode(2)->BlobChanged = false;
  SetId(*Row, 2, 7, 7);
  // A stale reference in the row's own chain (no node attached).
  TDA_BlobNode Stale{};
  Stale.BlobID = {5, 5};
  Stale.BlobSize = -1;
  PutBlobNodeIntoList(*Row->GetPBlobHead(), &Stale, false);

  Row->PostBlobBuffers(false);
  ASSERT_EQ(St.Written, std::vector<std::string>{"abc"});
  EXPECT_EQ(IdOf(*Row, 0).gds_quad_low, 100u);
  EXPECT_EQ(Row->TempBlobIDCount(), 1);  // high word 0: a temporary id
  // Posting again writes nothing new: the value has its id.
  Row->PostBlobBuffers(false);
  EXPECT_EQ(St.Written.size(), 1u);

  // After a failed execution the ids go and the contents stay changed, to be written again.
  Row->AfterPostBuffers(false);
  EXPECT_EQ(IdOf(*Row, 0).gds_quad_low, 0u);
  EXPECT_TRUE(Row->GetBlobNode(0)->BlobChanged);
  Row->PostBlobBuffers(false);
  EXPECT_EQ(St.Written.size(), 2u);
  EXPECT_EQ(IdOf(*Row, 0).gds_quad_low, 101u);

  // After a successful one the nodes are no longer changed and the chain holds only ids that
  // some variable of the row holds.
  Row->AfterPostBuffers(true);
  EXPECT_FALSE(Row->GetBlobNode(0)->BlobChanged);
  TDA_BlobNode* Head = *Row->GetPBlobHead();
  ASSERT_EQ(ChainLength(Head), 1);
  EXPECT_EQ(Head->BlobID.gds_quad_low, 101u);
  EXPECT_EQ(ContentsOf(Head), "abc");

  // A failing write passes on and leaves the node changed.
  St.FailWrites = true;
  SetContents(Row->GetBlobNode(0), "again");
  SetId(*Row, 0, 0, 0);
  EXPECT_EQ(MessageOf([&] { Row->PostBlobBuffers(false); }), u"write failed");
  EXPECT_TRUE(Row->GetBlobNode(0)->BlobChanged);

  // Descriptor versions other than 1 and 2 are refused.
  Row->PSQLDA()->version = 3;
  EXPECT_EQ(MessageOf([&] { Row->PostBlobBuffers(false); }), u"Invalid sqlda_version");
  EXPECT_EQ(MessageOf([&] { Row->TrimBlobNodeCache(); }), u"Invalid SQLDA Version");
  Row->PSQLDA()->version = SQLDA_VERSION1;
}

// With the search flag, contents a cached row carries in its node are posted from there.
TEST(RowNode, PostingFindsContentsCarriedInTheNode) {
  TBlobStatement St;
  St.Vars = {Int_("A"), Blob("Q")};
  auto Row = BuildRow(St);
  TDA_NodeArena A(0);
  TDA_Node* N = A.AllocNode();
  Row->SetRowNode(N);
  SetNull(*Row, 1, false);
  SetContents(Row->GetBlobNode(1), "carried");
  Row->StoreBlobsToNode();
  Row->ClearBlobNodes(false);
  Row->PostBlobBuffers(false);
  EXPECT_TRUE(St.Written.empty());
  Row->PostBlobBuffers(true);
  ASSERT_EQ(St.Written, std::vector<std::string>{"carried"});
  EXPECT_EQ(IdOf(*Row, 1).gds_quad_low, 100u);
  FreeNodeDataBuffers(N, true, true);
}

namespace {
// A blob column as the column base sees one: the kind flag set, nothing else.
class TIdBlobColumn : public TPlainBlobColumn {
public:
  TIdBlobColumn(TDA_Row* R, SmallInt N, XSQLVAR_V2* V2, XSQLVAR_V1* V1)
      : TPlainBlobColumn(R, N, V2, V1) {
    FIsBlob = true;
  }
};
class TIdBlobStatement : public TBlobStatement {
public:
  TDA_Column* CreateColumnHook(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V1* V1,
                               XSQLVAR_V2* V2) override {
    const TDA_VarRef V{V1, V2};
    if ((V.sqltype() & ~1) == SQL_BLOB) return new TIdBlobColumn(ARow, AFieldNo, V2, V1);
    return nullptr;
  }
};
}  // namespace

TEST(RowNode, BlobIdsAndConflictsOfAColumnInItsNewOldAndCurrentBuffers) {
  TIdBlobStatement St;
  St.Vars = {Int_("A"), Blob("B")};
  auto Row = BuildRow(St);
  TDA_Column* A = Row->ColumnAt(0);
  TDA_Column* B = Row->ColumnAt(1);
  // Without a node nothing conflicts.
  EXPECT_EQ(B->HasConflict(cntHardValue), 0);
  EXPECT_FALSE(B->HasConflict(cntHardValue, cnsAbsent));
  SetNull(*Row, 1, false);
  SetId(*Row, 1, -2, 4000000000u);  // the low word is unsigned
  Row->RefreshBuffers(false, false, false);
  SetId(*Row, 1, 7, 8);
  EXPECT_EQ(B->AsBlobOrArrayID(), u"( 7, 8 )");
  EXPECT_EQ(B->OldAsBlobOrArrayID(), u"( -2, 4000000000 )");
  EXPECT_EQ(A->AsBlobOrArrayID(), u"");  // not a blob
  SetNull(*Row, 1, true);
  EXPECT_EQ(B->AsBlobOrArrayID(), u"");
  SetNull(*Row, 1, false);

  TDA_NodeArena Arena(0);
  TDA_Node* N = Arena.AllocNode();
  Row->SetRowNode(N);
  St.ServerRow.assign(Row->RowBuffer(), Row->RowBuffer() + Row->BufferLength());
  const ISC_QUAD Server{3, 4};
  std::memcpy(St.ServerRow.data() + (B->NewColumnBuffer() - Row->RowBuffer()), &Server,
              sizeof Server);
  EXPECT_EQ(B->CurAsBlobOrArrayID(), u"( 3, 4 )");
  EXPECT_EQ(A->CurAsBlobOrArrayID(), u"");

  Node_SetConflict(Row->PSQLDA(), N, Row->PSQLDA(), 1, cntSoftValue, cnsApplied,
                   Row->RowBuffer(), Row->RowBuffer());
  Node_SetConflict(Row->PSQLDA(), N, Row->PSQLDA(), 1, cntNewValue, cnsIgnored, Row->RowBuffer(),
                   Row->RowBuffer());
  struct Case {
    TDA_Column* Col;
    TDA_ConflictNodeType Type;
    Integer Status;
  };
  for (const Case& C : {Case{B, cntSoftValue, cnsApplied}, Case{B, cntNewValue, cnsIgnored},
                        Case{B, cntHardValue, 0}, Case{A, cntSoftValue, 0}}) {
    EXPECT_EQ(C.Col->HasConflict(C.Type), C.Status) << C.Type;
    for (Integer S = cnsAbsent; S <= cnsIgnored; ++S)
      EXPECT_EQ(C.Col->HasConflict(C.Type, S), C.Status != 0 && S == C.Status) << C.Type << S;
  }
  Row->SetRowNode(nullptr);
  FreeConflictInfo(N);
  FreeNodeDataBuffers(N, true, true);
}

TEST(RowNode, CurrentValuesReadTheServersRowAndKeepTheProgramsValue) {
  TBlobStatement St;
  St.Vars = {Int_("A"), VarChar("B", 10)};
  auto Row = BuildRow(St);
  TDA_Column* A = Row->ColumnAt(0);
  TDA_Column* B = Row->ColumnAt(1);
  // The server's row holds A 7 and B 'abc'; the program's row A 8 and B NULL.
  A->SetAsInteger(7);
  B->SetAsString(u"abc");
  St.ServerRow.assign(Row->RowBuffer(), Row->RowBuffer() + Row->BufferLength());
  A->SetAsInteger(8);
  B->Clear();
  TDA_NodeArena Arena(0);
  TDA_Node* N = Arena.AllocNode();
  Row->SetRowNode(N);
  EXPECT_FALSE(A->CurIsAbsent());
  EXPECT_TRUE(B->CurIsNotNull());
  EXPECT_EQ(A->CurAsString(), u"7");
  EXPECT_EQ(B->CurAsString(), u"abc");
  EXPECT_EQ(VarToStr(A->GetCurValue()), u"7");
  EXPECT_EQ(A->GetAsString(), u"8");  // read through the current buffer, then pointed back
  EXPECT_TRUE(B->IsNull());

  // NULL on the server: no text, a Null value.
  TBlobStatement St2;
  St2.Vars = St.Vars;
  auto Row2 = BuildRow(St2);
  Row2->ColumnAt(0)->SetAsInteger(1);
  St2.ServerRow.assign(Row2->RowBuffer(), Row2->RowBuffer() + Row2->BufferLength());
  Row2->ColumnAt(1)->SetAsString(u"new");
  TDA_Node* N2 = Arena.AllocNode();
  Row2->SetRowNode(N2);
  EXPECT_TRUE(Row2->ColumnAt(1)->CurIsNull());
  EXPECT_EQ(Row2->ColumnAt(1)->CurAsString(), u"");
  EXPECT_TRUE(VarIsNull(Row2->ColumnAt(1)->GetCurValue()));
  EXPECT_FALSE(Row2->ColumnAt(1)->CurIsAbsent());

  // Gone from the server: absent, NULL, Unassigned.
  TBlobStatement Gone;
  Gone.Vars = St.Vars;
  auto Row3 = BuildRow(Gone);
  Row3->ColumnAt(0)->SetAsInteger(5);
  TDA_Node* N3 = Arena.AllocNode();
  Row3->SetRowNode(N3);
  Gone.ServerRow.clear();
  EXPECT_TRUE(Row3->ColumnAt(0)->CurIsAbsent());
  EXPECT_TRUE(Row3->ColumnAt(0)->CurIsNull());
  EXPECT_EQ(Row3->ColumnAt(0)->CurAsString(), u"");
  EXPECT_TRUE(VarIsEmpty(Row3->ColumnAt(0)->GetCurValue()));
  for (TDA_Node* X : {N, N2, N3}) FreeNodeDataBuffers(X, true, true);
}
