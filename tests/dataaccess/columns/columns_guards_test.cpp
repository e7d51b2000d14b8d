// Row and column behaviours each guarded by one case here: the current buffer as text, the
// bytes CleanBuffers and a NULL old value leave behind, trimming's read-time cut and its trailing
// control characters, prevent-state questions, equal copies under the strict-modify level,
// variants into floating-point columns, the schema flags without a schema, boolean characters,
// display names of names quoted at one end, and blob parameters made NULL.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "DA_ColumnsConsts.h"
#include "DA_NodeRecord.h"
#include "TickCount.h"
#include "columns_testutil.h"

using testsupport::MessageOf;

namespace {

// A statement whose server row can be re-read into a row node's current record.
class TCurStatement : public TStubStatement {
public:
  std::vector<Byte> ServerRow;
  Integer Loads = 0;
  Cardinal Timeout = 0;
  void LoadCurBuffer(TDA_Row* ARow) override {
    ++Loads;
    // An empty row: the server no longer has it, read as no record.
    PutRecord(ARow->RowNode(), ARow->PSQLDA(), ServerRow.empty() ? nullptr : ServerRow.data(),
              rbtCurRec);
  }
  Cardinal CurBufferTimeout() override { return Timeout; }
};

struct TClock {
  Cardinal Now = 1000;
  TClock() {
    SetTickCountSource([this] { return Now; });
  }
  ~TClock() { ResetTickCountSource(); }
};

String Hex(const Byte* P, std::size_t n) {
  return BinaryToHexText(P, static_cast<Integer>(n));
}

// Blob parameters as plain stand-ins; the statement "writes" a blob by handing out an id.
class TPlainBlobColumn : public TDA_Column {
public:
  using TDA_Column::TDA_Column;
  String GetAsString() override { return String(); }
  void SetAsString(const String&) override {}
};

class TBlobWriter : public TStubStatement {
public:
  std::vector<std::string> Written;
  TDA_Column* CreateColumnHook(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V1* V1,
                               XSQLVAR_V2* V2) override {
    const TDA_VarRef V{V1, V2};
    if ((V.sqltype() & ~1) == SQL_BLOB) return new TPlainBlobColumn(ARow, AFieldNo, V2, V1);
    return nullptr;
  }
  void PutBlobNodeData(TDA_Column*, TDA_BlobNode* ANode, Integer) override {
    Written.emplace_back(reinterpret_cast<const char*>(ANode->BlobBuffer),
                         static_cast<std::size_t>(ANode->BlobSize));
    ANode->BlobID.gds_quad_high = 0;
    ANode->BlobID.gds_quad_low = 100 + static_cast<ISC_ULONG>(Written.size());
  }
};

void SetContents(TDA_BlobNode* B, const std::string& Text) {
  FreeBlobNodeData(B);
  B->BlobBuffer = static_cast<Byte*>(std::malloc(Text.size() + 1));
  std::memcpy(B->BlobBuffer, Text.data(), Text.size());
  B->BlobBufLen = static_cast<Integer>(Text.size());
  B->BlobSize = static_cast<Integer>(Text.size());
  B->BlobChanged = true;
}

}  // namespace

TEST(ColumnsGuards, CurrentRowDataIsTheCurrentBufferAsTheServerNowHasIt) {
  TClock Clock;
  TCurStatement St;
  St.Vars = {Int_("A")};
  St.ServerRow = {0, 0, 7, 0, 0, 0};
  auto Row = BuildRow(St);
  // Without a node there is nothing to read again: the buffer as it stands (all NULL).
  EXPECT_EQ(Row->CurRowData(), u"FFFF00000000");
  TDA_NodeArena A(0);
  TDA_Node* N = A.AllocNode();
  Row->SetRowNode(N);
  // Never read: read now, not the NULL bytes the buffer was cleared to.
  EXPECT_EQ(Row->CurRowData(), u"000007000000");
  EXPECT_EQ(St.Loads, 1);
  // Stale: the server's newer row.
  St.Timeout = 100;
  St.ServerRow[2] = 8;
  Clock.Now += 101;
  EXPECT_EQ(Row->CurRowData(), u"000008000000");
  EXPECT_EQ(St.Loads, 2);
  // Setting it on another, never-read node: the server's row is read first and then
  // overwritten, so the text set is what the buffer keeps.
  TDA_Node* N2 = A.AllocNode();
  Row->SetRowNode(N2);
  Row->SetCurRowData(u"000009000000");
  EXPECT_EQ(Row->GetCurBuffer()[2], 9);
  EXPECT_EQ(St.Loads, 3);
  FreeNodeDataBuffers(N, true, true);
  FreeNodeDataBuffers(N2, true, true);
}

TEST(ColumnsGuards, ACurrentRecordNeverReadIsPresentAndOneReadEmptyIsAbsent) {
  TDA_NodeArena A(0);
  // The statement cannot read the server's row: nothing was ever loaded, so nothing says the
  // row is gone; its values read as NULL.
  TStubStatement Never;
  Never.Vars = {Int_("A")};
  auto Row = BuildRow(Never);
  Row->ByName(u"A")->SetAsInteger(5);
  TDA_Node* N = A.AllocNode();
  Row->SetRowNode(N);
  TDA_Column* C = Row->ByName(u"A");
  EXPECT_FALSE(C->CurIsAbsent());
  EXPECT_TRUE(C->CurIsNull());
  EXPECT_TRUE(VarIsNull(C->GetCurValue()));
  // Read, and the server returned no row: absent.
  TCurStatement Gone;
  Gone.Vars = {Int_("A")};
  auto Row2 = BuildRow(Gone);
  TDA_Node* N2 = A.AllocNode();
  Row2->SetRowNode(N2);
  TDA_Column* C2 = Row2->ByName(u"A");
  EXPECT_TRUE(C2->CurIsAbsent());
  EXPECT_EQ(Gone.Loads, 1);
  EXPECT_TRUE(VarIsEmpty(C2->GetCurValue()));
  // Read with a record: present with its value.
  Gone.ServerRow = {0, 0, 7, 0, 0, 0};
  TDA_Node* N3 = A.AllocNode();
  Row2->SetRowNode(N3);
  EXPECT_FALSE(C2->CurIsAbsent());
  EXPECT_EQ(C2->CurAsString(), u"7");
  for (TDA_Node* X : {N, N2, N3}) FreeNodeDataBuffers(X, true, true);
}

TEST(ColumnsGuards, CleanBuffersPadsAfterTheValueAndKeepsIt) {
  TStubStatement St;
  St.Vars = {VarChar("V", 5), Int_("I"), {SQL_LONG, 4, 0, 0, "NN", "T", "NN"}};
  auto Row = BuildRow(St);
  TDA_Column* V = Row->ByName(u"V");
  V->SetAsString(u"ab");
  Byte* D = V->NewColumnBuffer();
  std::memset(D + 4, 'x', 3);  // stale bytes behind the value
  TDA_Column* I = Row->ByName(u"I");
  std::memset(I->NewColumnBuffer(), 0x55, 4);  // NULL with stale data
  Row->CleanBuffers(true);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(D), 7), std::string("\x02\0ab   ", 7));
  EXPECT_EQ(V->AsString(), u"ab");
  EXPECT_EQ(Hex(I->NewColumnBuffer(), 4), u"00000000");
  EXPECT_TRUE(I->IsNull());
  EXPECT_FALSE(Row->ByName(u"NN")->IsNull());  // not nullable: its mark is reset
  // A NULL VARCHAR: length 0 and blanks.
  V->Clear();
  std::memset(D, 'y', 7);
  const ISC_SHORT Null = -1;
  std::memcpy(V->NewColumnInd(), &Null, 2);
  Row->CleanBuffers(false);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(D), 7), std::string("\0\0     ", 7));
}

TEST(ColumnsGuards, ANullOldValueIsBlankedInTheOldBuffer) {
  TStubStatement St;
  St.Vars = {Int_("I"), VarChar("V", 4)};
  auto Row = BuildRow(St);
  Row->ByName(u"I")->SetAsInteger(7);
  Row->ByName(u"V")->SetAsString(u"abc");
  Row->RefreshBuffers(false, false, false);
  ASSERT_EQ(Row->OldRowData(), u"0000070000000000030061626320");
  Row->ByName(u"I")->SysSetOldIsNull(true);
  Row->ByName(u"V")->SysSetOldIsNull(true);
  EXPECT_EQ(Row->OldRowData(), u"FFFF00000000FFFF000020202020");
}

TEST(ColumnsGuards, AStoredValueLongerThanTheColumnIsCutOnReadingInACheckingMode) {
  TStubStatement St;
  St.Vars = {VarChar("U", 2, DA_CHARSET_UTF8)};  // 2 characters, 8 bytes
  auto Row = BuildRow(St);
  TDA_ColumnText* U = dynamic_cast<TDA_ColumnText*>(Row->ByName(u"U"));
  ASSERT_NE(U, nullptr);
  U->SetAsString(u"ab");
  // Eight one-byte characters stored (as another program could have written them).
  const Word Count = 8;
  std::memcpy(U->NewColumnBuffer(), &Count, 2);
  std::memcpy(U->NewColumnBuffer() + 2, "abcdefgh", 8);
  for (TDA_ColumnTrimming M : {ctNoneCheckLen, ctRightCheckLen, ctNone}) {
    U->SetTrimming(M);
    EXPECT_EQ(MessageOf([&] { EXPECT_EQ(U->AsString(), u"ab"); }), u"(no exception)") << M;
    EXPECT_EQ(U->Trimming(), M);  // the cut does not change the mode
  }
  // Writing the same text in a checking mode is refused.
  U->SetTrimming(ctNoneCheckLen);
  EXPECT_NE(MessageOf([&] { U->SetAsString(u"abcdefgh"); }), u"(no exception)");
}

TEST(ColumnsGuards, TrailingControlCharactersGoInEveryWideModeAndSomeOrdinaryOnes) {
  TStubStatement St;
  St.Vars = {VarChar("S", 40)};
  auto Row = BuildRow(St);
  TDA_ColumnText* S = dynamic_cast<TDA_ColumnText*>(Row->ByName(u"S"));
  ASSERT_NE(S, nullptr);
  // Ordinary text keeps them in the modes that leave the end alone (none and left).
  for (Integer m = ctNone; m <= ctSentenceCheckLen; ++m) {
    const auto M = static_cast<TDA_ColumnTrimming>(m);
    S->SetTrimming(M);
    const bool Keeps = M == ctNone || M == ctNoneCheckLen || M == ctLeft || M == ctLeftCheckLen;
    EXPECT_EQ(S->SysApplyTrimming(u"ab \x01", false), Keeps ? u"ab \x01" : u"ab") << m;
    EXPECT_EQ(S->SysApplyTrimming(u"ab \x01", true), u"ab") << m;
    // A control character inside the text is no reason.
    EXPECT_EQ(S->SysApplyTrimming(u"a\x01" u"b", true), u"a\x01" u"b") << m;
  }
}

TEST(ColumnsGuards, APreventHandlerIsAskedOnceUntilTheListsAreReadAgain) {
  TStubStatement St;
  St.Vars = {Int_("A")};
  auto Row = BuildRow(St);
  TDA_Column* A = Row->ByName(u"A");
  Integer Asked = 0;
  A->SetOnPreventState([&](TDA_Column*, TDA_ColumnPreventState, bool&, bool& Prevent) {
    ++Asked;
    Prevent = false;
  });
  EXPECT_FALSE(A->GetPreventEditing());
  EXPECT_FALSE(A->GetPreventEditing());
  EXPECT_EQ(Asked, 1);
  EXPECT_FALSE(A->GetPreventInserting());  // each state is its own question
  EXPECT_EQ(Asked, 2);
  A->ApplyLayoutEntry(flkReadOnly, String());
  EXPECT_FALSE(A->GetPreventEditing());
  EXPECT_EQ(Asked, 3);
  A->ResetPreventHandled();
  EXPECT_FALSE(A->GetPreventEditing());
  EXPECT_EQ(Asked, 4);
}

TEST(ColumnsGuards, AnEqualCopyLeavesAnUnchangedRowUnchanged) {
  TStubStatement St;
  St.Vars = {Int_("I"), VarChar("S", 5)};
  auto Row = BuildRow(St);
  auto Src = BuildRow(St);
  Row->ByName(u"I")->SetAsInteger(5);
  Row->ByName(u"S")->SetAsString(u"ab");
  Row->RefreshBuffers(false, false, false);
  Src->ByName(u"I")->SetAsInteger(5);
  Src->ByName(u"S")->SetAsString(u"ab");
  Integer Before = 0;
  Row->SetBeforeModify([&](TDA_Row*, TDA_Column*) { ++Before; });
  Row->ByName(u"I")->Assign(Src->ByName(u"I"));
  Row->ByName(u"S")->Assign(Src->ByName(u"S"));
  // A browsing dataset would start editing on BeforeModify.
  EXPECT_EQ(Before, 0);
  EXPECT_EQ(Row->RowState(), rsUnmodified);
  EXPECT_EQ(Row->StrictModifyOnlyLevel(), 0);
  Src->ByName(u"I")->SetAsInteger(6);
  Row->ByName(u"I")->Assign(Src->ByName(u"I"));
  EXPECT_EQ(Before, 1);
  EXPECT_EQ(Row->RowState(), rsModified);
}

TEST(ColumnsGuards, SettingTrimmingDoesNotAnnounceTheListChange) {
  TStubStatement St;
  St.Vars = {VarChar("S", 5)};
  auto Row = BuildRow(St);
  TDA_StringList* L = St.FieldsList(flkTrimming);
  Integer Changes = 0;
  L->SetOnChange([&](TObject*) { ++Changes; });
  Row->ByName(u"S")->SetTrimming(ctAll);
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Row->ByName(u"S")->Trimming(), ctAll);
  EXPECT_EQ(L->GetLinkValue(u"S"), u"ALL");
  L->SetLinkValue(u"S", u"NONE");  // the handler is back afterwards
  EXPECT_EQ(Changes, 1);
}

TEST(ColumnsGuards, VariantsIntoFloatingPointColumnsStoreWhatDiffers) {
  TStubStatement St;
  St.Vars = {{SQL_DOUBLE + 1, 8, 0, 0, "D", "T", "D"}, {SQL_FLOAT + 1, 4, 0, 0, "F", "T", "F"}};
  auto Row = BuildRow(St);
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double Inf = std::numeric_limits<double>::infinity();
  struct Case {
    bool FromNull;
    double From, To;
  };
  const Case Cases[] = {{true, 0, 2.5}, {false, 2.5, -1.25}, {false, 2.5, NaN},
                        {false, NaN, 2.5}, {false, 1, Inf},  {false, 2.5, 2.5}};
  for (const char16_t* Name : {u"D", u"F"}) {
    TDA_Column* C = Row->ByName(Name);
    for (const Case& K : Cases) {
      if (K.FromNull)
        C->Clear();
      else if (Name[0] == u'F')
        C->SetAsFloat(K.From);
      else
        C->SetAsDouble(K.From);
      C->SetAsVariant(Variant(K.To));
      ASSERT_FALSE(C->IsNull()) << StringToUtf8(Name) << " " << K.To;
      const double Got = Name[0] == u'F' ? C->GetAsFloat() : C->GetAsDouble();
      if (std::isnan(K.To))
        EXPECT_TRUE(std::isnan(Got)) << StringToUtf8(Name);
      else
        EXPECT_EQ(Got, K.To) << StringToUtf8(Name) << " from " << K.From;
    }
  }
}

TEST(ColumnsGuards, SchemaFlagsWithoutASchemaAndCalculatedColumns) {
  TStubStatement St;
  St.Vars = {Int_("A"), {SQL_LONG + 1, 4, 0, 0, "", "", "X"}};
  auto Row = BuildRow(St);
  TDA_Column* A = Row->ByName(u"A");
  // No schema lists to ask (an unprepared statement, a schema reader): not computed, so the
  // column takes part in generated statements.
  EXPECT_FALSE(A->Computed());
  EXPECT_FALSE(A->IsCalculated());
  EXPECT_TRUE(Row->ByName(u"X")->IsCalculated());  // no relation: the client's own column
  EXPECT_FALSE(Row->ByName(u"X")->Computed());
}

TEST(ColumnsGuards, BooleanCharactersIncludeEveryLetterOfTheTexts) {
  TStubStatement St;
  St.Attributes.Add(u"B=BOOLEAN='Jq,Xi'");
  St.Vars = {{DA_SQL_BOOLEAN + 1, 1, 0, 0, "B", "T", "B"}};
  auto Row = BuildRow(St);
  TDA_Column* B = Row->ByName(u"B");
  EXPECT_TRUE(B->IsValidChar(u'X'));  // only in the false text
  EXPECT_TRUE(B->IsValidChar(u'q'));  // only in the true text
  EXPECT_FALSE(B->IsValidChar(u'Z'));
}

TEST(ColumnsGuards, DisplayNamesDropQuotesOnlyWhenTheyEncloseTheName) {
  TStubStatement St;
  St.Dialect = 1;  // names are upper-cased, never quoted
  St.Vars = {{SQL_LONG + 1, 4, 0, 0, "\"AB", "T", "\"AB"},
             {SQL_LONG + 1, 4, 0, 0, "AB\"", "T", "AB\""},
             {SQL_LONG + 1, 4, 0, 0, "\"C_D\"", "T", "\"C_D\""}};
  St.NoUnderscores = true;
  auto Row = BuildRow(St);
  const struct {
    Integer Index;
    const char16_t* Name;
  } Cases[] = {{0, u"\"AB"}, {1, u"AB\""}, {2, u"C_D"}};
  for (const auto& K : Cases) {
    TDA_Column* C = Row->ColumnAt(K.Index);
    EXPECT_EQ(C->GetDisplayName(), K.Name) << K.Index;
    EXPECT_EQ(C->GetDisplayLabel(), K.Name) << K.Index;
  }
}

TEST(ColumnsGuards, ANullBlobParameterIsNotWrittenAndAGivenOneIs) {
  TBlobWriter St;
  St.Vars = {{SQL_BLOB + 1, 8, 0, 0, "N", "T", "N"}, {SQL_BLOB + 1, 8, 0, 0, "G", "T", "G"}};
  TDA_Row Params(&St, rtParam);
  Params.SysUpdate(2);
  SetContents(Params.GetBlobNode(0), "left over");
  SetContents(Params.GetBlobNode(1), "given");
  ISC_SHORT Ind = -1;
  std::memcpy(Params.Var(0).sqlind(), &Ind, sizeof Ind);
  Ind = 0;
  std::memcpy(Params.Var(1).sqlind(), &Ind, sizeof Ind);
  Params.PostBlobBuffers(false);
  ASSERT_EQ(St.Written.size(), 1u);
  EXPECT_EQ(St.Written[0], "given");
  EXPECT_TRUE(Params.ColumnAt(0)->IsNull());
  EXPECT_EQ(Hex(reinterpret_cast<Byte*>(Params.Var(0).sqldata()), 8), u"0000000000000000");
  EXPECT_EQ(Hex(reinterpret_cast<Byte*>(Params.Var(1).sqldata()), 8), u"0000000065000000");
}
