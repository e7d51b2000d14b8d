// Columns of real statements on an embedded database: what the connection and the statement
// say about their columns (case and trailing defaults, the boolean resolver, column coding,
// labels) reaches the columns the server described, not only a stub's.
#include <gtest/gtest.h>

#include <algorithm>

#include "../dataset/query_db_fixture.h"
#include "DA_BlobStream.h"
#include "DA_ColumnArray.h"
#include "DA_Connection.h"
#include "DA_DataSource.h"
#include "DA_Query.h"
#include "StringPrinting.h"

namespace {

class ColumnsStatementDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    testsupport::TEmbeddedDatabase& Base = CreateDatabase({.Script = "CREATE TABLE CS_T (ID INTEGER NOT NULL PRIMARY KEY,"
                              " KOD_ORG VARCHAR(20), OK BOOLEAN, TAJNE VARCHAR(20), BIN BLOB SUB_TYPE BINARY);"
                              "INSERT INTO CS_T VALUES (1, 'abc', TRUE, 'cba', x'0102FF00');"
                              "CREATE TABLE CS_B (ID INTEGER NOT NULL PRIMARY KEY,"
                              " BIN BLOB SUB_TYPE BINARY, ARR INTEGER[3]);"
                              "INSERT INTO CS_B (ID, BIN) VALUES (1, 'stored');"
                              "CREATE TABLE CS_DDL (ID INTEGER NOT NULL PRIMARY KEY,"
                              " MNOZ INTEGER DEFAULT 5,"
                              " KOD VARCHAR(10) CHARACTER SET WIN1250 COLLATE PXW_CSY,"
                              " POZN BLOB SUB_TYPE TEXT, DATA BLOB SUB_TYPE BINARY,"
                              " CENA NUMERIC(15,2) DEFAULT 0 NOT NULL,"
                              " DVOJ COMPUTED BY (MNOZ * 2));"
                              "CREATE DOMAIN CS_D7 AS INTEGER DEFAULT 7;"
                              "CREATE DOMAIN CS_DX AS VARCHAR(5) DEFAULT 'x';"});
    // A body with semicolons goes on its own.
    isc_tr_handle T = Base.StartTransaction();
    Base.Exec(T,
                "CREATE PROCEDURE CS_P (A INTEGER, B CS_D7, C CS_DX, D INTEGER = 4)"
                " RETURNS (R INTEGER) AS BEGIN R = A + B; SUSPEND; END");
    Base.Commit(T);
  }
  // The described columns of a table, one line each, in their order: name, type, subtype,
  // length, scale, segment length, default, character set, collation, NOT NULL.
  std::vector<String> Described(const String& Table) {
    TDA_Query* Q = NewQuery(
        u"SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE,"
        u" F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, F.RDB$SEGMENT_LENGTH,"
        u" CAST(COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE) AS VARCHAR(100)),"
        u" F.RDB$CHARACTER_SET_ID, RF.RDB$COLLATION_ID, RF.RDB$NULL_FLAG"
        u" FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE"
        u" WHERE RF.RDB$RELATION_NAME = '" + Table + u"' AND RF.RDB$FIELD_NAME <> 'DVOJ'"
        u" ORDER BY RF.RDB$FIELD_POSITION");
    Q->Open();
    std::vector<String> Lines;
    for (; !Q->Eof(); Q->Next()) {
      String L;
      for (Integer i = 0; i < Q->Fields()->ColumnCount(); ++i)
        L += Q->Fields()->ColumnAt(i)->GetAsString() + u"|";
      Lines.push_back(L);
    }
    delete Q;
    return Lines;
  }
  // A prepared plain statement (no dataset behaviour) of the test table, owned by the session.
  TDA_Statement* Prepared(const String& Sql = u"SELECT ID, KOD_ORG, OK, TAJNE FROM CS_T") {
    auto* S = new TDA_Statement(Session);
    S->SetSession(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(Sql);
    S->Prepare();
    return S;
  }
};

}  // namespace

TEST_F(ColumnsStatementDbTest, TheConnectionsCaseAndTrailingDefaultsReachTheColumns) {
  struct TCase {
    bool NoCase, NoTrailing;
    String Attributes;  // the query's ColumnAttributes
    bool WantNoCase, WantNoTrailing;
  };
  for (const TCase& C : {TCase{false, false, u"", false, false},
                         TCase{true, false, u"", true, false},
                         TCase{false, true, u"", false, true},
                         TCase{true, true, u"KOD_ORG=YESCASE;YESTRAILING", false, false},
                         TCase{false, false, u"KOD_ORG=NOCASE", true, false}}) {
    SCOPED_TRACE(testing::Message() << C.NoCase << C.NoTrailing << testsupport::U8(C.Attributes));
    Db->SetDefaultNoCase(C.NoCase);
    Db->SetDefaultNoTrailing(C.NoTrailing);
    auto* Q = new TDA_Statement(Session);
    Q->SetSession(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT ID, KOD_ORG FROM CS_T");
    Q->ColumnAttributes()->SetText(C.Attributes);
    Q->Prepare();
    TDA_Column* K = Q->Fields()->ByName(u"KOD_ORG");
    ASSERT_NE(K, nullptr);
    EXPECT_EQ(K->GetIsAttributeSet(u"NOCASE"), C.WantNoCase);
    EXPECT_EQ(K->GetIsAttributeSet(u"NOTRAILING"), C.WantNoTrailing);
    // A case-insensitive column searches and orders by its upper-cased value.
    EXPECT_EQ(K->GetNoCaseFieldname(),
              C.WantNoCase ? u"UPPER( " + K->FullFieldName() + u" )" : String());
    delete Q;
  }
}

TEST_F(ColumnsStatementDbTest, TheConnectionsBooleanResolverServesTextWithoutBooleanMeaning) {
  TDA_Statement* Q = Prepared(u"SELECT ID, KOD_ORG, OK FROM CS_T");
  TDA_Column* K = Q->Fields()->ByName(u"KOD_ORG");
  TDA_Column* Ok = Q->Fields()->ByName(u"OK");
  ASSERT_NE(K, nullptr);
  ASSERT_NE(Ok, nullptr);
  // Without a handler: "ano" has no boolean meaning and 'x' is no character of a boolean.
  K->SetAsString(u"ano");
  EXPECT_THROW(K->GetAsBoolean(), EDA_Error);
  EXPECT_FALSE(Ok->IsValidChar(u'x'));
  std::vector<String> Asked;
  Db->FOnResolveBoolean = [&](TDA_Column* Col, const String& V) {
    EXPECT_EQ(Col, K);
    Asked.push_back(V);
    return V == u"ano";
  };
  EXPECT_TRUE(Ok->IsValidChar(u'x'));
  EXPECT_TRUE(K->GetAsBoolean());
  K->SetAsString(u"ne");
  EXPECT_FALSE(K->GetAsBoolean());
  // A text with a meaning of its own never reaches the handler.
  K->SetAsString(u"T");
  EXPECT_TRUE(K->GetAsBoolean());
  EXPECT_EQ(Asked, (std::vector<String>{u"ano", u"ne"}));
}

TEST_F(ColumnsStatementDbTest, ACodedColumnIsDecodedAfterReadingAndEncodedBeforeWriting) {
  // The stored row holds "cba": coded by reversing, it reads "abc".
  Db->ColumnSetting(TDA_Connection::csColumnCoding)->SetText(u"CS_T.TAJNE=rev, k1");
  std::vector<String> Calls;
  Db->FOnColumnCoding = [&](TDA_Column*, const String& Name, const String& Key, Integer Direction,
                            RawByteString& Bytes) {
    Calls.push_back(Name + u"/" + Key + u"/" + IntToStr(Direction));
    std::reverse(Bytes.begin(), Bytes.end());
  };
  TDA_Query* Q = NewQuery(u"SELECT ID, TAJNE, KOD_ORG FROM CS_T");
  Q->SetRequestLive(true);
  Q->Open();
  TDA_Column* T = Q->Fields()->ByName(u"TAJNE");
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(T->GetAsString(), u"abc");
  // Another column has no entry and is not coded.
  EXPECT_EQ(Q->Fields()->ByName(u"KOD_ORG")->GetAsString(), u"abc");
  Q->Edit();
  T->SetAsString(u"xyz");
  EXPECT_EQ(T->GetAsRawString(), RawByteString("zyx"));
  EXPECT_EQ(T->GetAsString(), u"xyz");
  Q->Post();
  ASSERT_FALSE(Calls.empty());
  EXPECT_EQ(Calls.front(), u"rev/k1/0");
  EXPECT_NE(std::find(Calls.begin(), Calls.end(), u"rev/k1/1"), Calls.end());
  // The server holds the coded bytes (an expression has no relation, so no coding).
  TDA_Query* Raw = NewQuery(u"SELECT CAST(TAJNE AS VARCHAR(20)) AS R FROM CS_T WHERE ID = 1");
  Raw->Open();
  EXPECT_EQ(Raw->Fields()->ByName(u"R")->GetAsString(), u"zyx");
  // The handler holds this body's list: it must not outlive it on the connection.
  Db->FOnColumnCoding = nullptr;
}

TEST_F(ColumnsStatementDbTest, LabelsShowUnderscoresAsBlanksUnlessTheStatementSaysOtherwise) {
  TDA_Statement* Q = Prepared();
  TDA_Column* K = Q->Fields()->ByName(u"KOD_ORG");
  ASSERT_NE(K, nullptr);
  EXPECT_TRUE(Q->DisplayLabelNoUnderscores());
  EXPECT_EQ(K->GetDisplayLabel(), u"KOD ORG");
  EXPECT_EQ(K->GetGridDisplayLabel(), u"KOD ORG");
  // The display name is the plain field name either way.
  EXPECT_EQ(K->GetDisplayName(), u"KOD_ORG");
  Q->SetDisplayLabelNoUnderscores(false);
  EXPECT_EQ(K->GetDisplayLabel(), u"KOD_ORG");
}

TEST_F(ColumnsStatementDbTest, AnExecutedProceduresParametersCarryTheirDeclaredDefaults) {
  // Parameters named after the procedure's own (PROC.PARAM) know their declaration.
  TDA_Statement* S = Prepared(u"EXECUTE PROCEDURE CS_P(:CS_P.A, :CS_P.B, :CS_P.C, :CS_P.D)");
  TDA_Row* P = S->Params();
  EXPECT_EQ(P->ByName(u"A")->GetSQLTypeSource(false), u"INTEGER");
  EXPECT_EQ(P->ByName(u"B")->GetSQLTypeSource(false), u"INTEGER DEFAULT 7");
  EXPECT_EQ(P->ByName(u"C")->GetSQLTypeSource(false), u"VARCHAR( 5 ) DEFAULT 'x'");
  // A default written in the declaration itself is the parameter's, not its domain's.
  EXPECT_EQ(P->ByName(u"D")->GetSQLTypeSource(false), u"INTEGER = 4");
  EXPECT_EQ(P->ByName(u"B")->GetSQLTypeSource(true), u"INTEGER");
  // Selecting from the procedure: the parameter has the default, its type text does not.
  TDA_Statement* Sel = Prepared(u"SELECT R FROM CS_P(:CS_P.A, :CS_P.B, :CS_P.C, :CS_P.D)");
  EXPECT_EQ(Sel->Params()->ByName(u"B")->DefaultSource(), u"DEFAULT 7");
  EXPECT_EQ(Sel->Params()->ByName(u"B")->GetSQLTypeSource(false), u"INTEGER");
  // Unnamed parameters name no procedure parameter.
  TDA_Statement* Plain = Prepared(u"EXECUTE PROCEDURE CS_P(?, ?, ?, ?)");
  EXPECT_EQ(Plain->Params()->ColumnAt(1)->GetSQLTypeSource(false), u"INTEGER");
}

TEST_F(ColumnsStatementDbTest, TheCreateTableTextOfATableWithBlobsDefaultsAndACollationRuns) {
  TDA_Query* Q = NewQuery(u"SELECT * FROM CS_DDL");
  TStringList Ddl;
  Q->GetCreateTableSQL(&Ddl, false, false);
  const String Text = Ddl.Text();
  SCOPED_TRACE(testsupport::U8(Text));
  // Lines as a table definition gives them (the names padded to 20 characters).
  TDA_Column* Dvoj = Q->Fields()->ByName(u"DVOJ");
  ASSERT_NE(Dvoj, nullptr);
  EXPECT_TRUE(EndsStr(u"/* Computed */", Dvoj->FieldSource(false)));
  EXPECT_EQ(Q->Fields()->ByName(u"MNOZ")->GetSQLTypeSource(true), u"INTEGER /* dv=5 */");
  EXPECT_EQ(Q->Fields()->ByName(u"POZN")->GetSQLTypeSource(false).substr(0, 31),
            u"BLOB SUB_TYPE TEXT SEGMENT SIZE");
  EXPECT_NE(Pos(u"COLLATE PXW_CSY", Text), 0);
  // The text runs under another name and gives the same columns (the computed one apart: a
  // copy holds its values).
  Run(StringReplace(Text, u"CS_DDL", u"CS_DDL_COPY", {rfReplaceAll}));
  const std::vector<String> Copy = Described(u"CS_DDL_COPY");
  std::vector<String> Original = Described(u"CS_DDL");
  ASSERT_EQ(Original.size(), 6u);
  EXPECT_EQ(Copy, Original);
}

namespace {
RawByteString BytesOf(const Variant& V) {
  EXPECT_EQ(V.VType(), varArray | varByte);
  EXPECT_EQ(VarArrayLowBound(V, 1), 0);
  RawByteString R;
  for (Integer i = 0; i <= VarArrayHighBound(V, 1); ++i)
    R += static_cast<char>(VarArrayGet(V, {i}).AsInteger());
  return R;
}
}  // namespace

TEST_F(ColumnsStatementDbTest, ABinaryBlobIsAByteArrayVariantAndAnEditOfItReverts) {
  const RawByteString Stored("\x01\x02\xFF\x00", 4), Edited("\x07\x08\x09", 3);
  TDA_Query* Q = NewQuery(u"SELECT ID, BIN FROM CS_T");
  Q->SetRequestLive(true);
  Q->Open();
  TDA_Column* B = Q->Fields()->ByName(u"BIN");
  ASSERT_NE(B, nullptr);
  EXPECT_EQ(BytesOf(B->GetAsVariant()), Stored);
  Q->Edit();
  // A byte array is written as the blob's bytes, and reads back as the same array.
  Variant A = VarArrayCreate({0, 2}, varByte);
  for (Integer i = 0; i < 3; ++i) VarArrayPut(A, Variant(static_cast<Integer>(7 + i)), {i});
  B->SetAsVariant(A);
  EXPECT_EQ(B->GetAsRawString(), Edited);
  EXPECT_EQ(BytesOf(B->GetAsVariant()), Edited);
  EXPECT_EQ(BytesOf(B->GetOldAsVariant()), Stored);
  // As the grid's Escape does: the edit is taken back.
  B->Revert();
  EXPECT_EQ(B->GetAsRawString(), Stored);
  // An array of a type without a binary form, and an array into a column other than a blob,
  // are refused.
  EXPECT_THROW(B->SetAsVariant(VarArrayOf({Variant(u"x")})), EDA_Error);
  EXPECT_THROW(Q->Fields()->ByName(u"ID")->SetAsVariant(A), EDA_Error);
  EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 1);
  Q->Cancel();
}

TEST_F(ColumnsStatementDbTest, ReadingTheOldValueOfAChangedBlobKeepsTheChange) {
  // The old value is read beside the change: the new value stays, and what is read is the
  // stored value, not the bytes a read-write stream changed in place.
  enum TChange { chWriteStream, chRawString, chReadWriteStream };
  enum TOldRead { orStream, orRawString, orString };
  auto Read = [](TDA_BlobStream* S) {
    RawByteString R(static_cast<std::size_t>(S->Size()), '\0');
    S->Seek(0, soBeginning);
    if (!R.empty()) S->ReadBuffer(R.data(), static_cast<Int64>(R.size()));
    return R;
  };
  for (const bool Buffered : {false, true})
    for (const TChange Change : {chWriteStream, chRawString, chReadWriteStream})
      for (const TOldRead OldRead : {orStream, orRawString, orString}) {
        SCOPED_TRACE(testing::Message() << (Buffered ? "buffered" : "statement") << " row, change "
                                        << Change << ", old read " << OldRead);
        TDA_Statement* S = nullptr;
        if (Buffered) {
          TDA_Query* Q = NewQuery(u"SELECT ID, BIN FROM CS_B WHERE ID = 1");
          Q->SetRequestLive(true);
          Q->Open();
          Q->Edit();
          S = Q;
        } else {
          S = Prepared(u"SELECT ID, BIN FROM CS_B WHERE ID = 1");
          S->Open();
          ASSERT_TRUE(S->Fetch());
        }
        TDA_Column* B = S->FieldByName(u"BIN");
        const RawByteString Changed = Change == chReadWriteStream ? "XXored" : "changed";
        switch (Change) {
          case chWriteStream: {
            std::unique_ptr<TDA_BlobStream> W(TDA_BlobStream::CreateForColumn(B, bsmWrite));
            W->WriteBuffer("changed", 7);
            break;
          }
          case chRawString: B->SetAsRawString("changed"); break;
          case chReadWriteStream: {
            std::unique_ptr<TDA_BlobStream> W(TDA_BlobStream::CreateForColumn(B, bsmReadWrite));
            W->Seek(0, soBeginning);
            W->WriteBuffer("XX", 2);
            break;
          }
        }
        switch (OldRead) {
          case orStream: {
            std::unique_ptr<TDA_BlobStream> R(TDA_BlobStream::CreateForColumn(B, bsmReadOld));
            EXPECT_EQ(Read(R.get()), "stored");
            break;
          }
          case orRawString: EXPECT_EQ(B->GetOldAsRawString(), "stored"); break;
          case orString: EXPECT_EQ(B->GetOldAsString(), u"stored"); break;
        }
        EXPECT_EQ(B->GetAsRawString(), Changed);
        std::unique_ptr<TDA_BlobStream> R(TDA_BlobStream::CreateForColumn(B, bsmRead));
        EXPECT_EQ(Read(R.get()), Changed);
        if (Buffered) dynamic_cast<TDA_Query*>(S)->Cancel();
        delete S;
      }
}

TEST_F(ColumnsStatementDbTest, ReadingTheOldValueOfAChangedArrayKeepsTheChange) {
  Run(u"UPDATE CS_B SET ARR = NULL WHERE ID = 1");
  {
    TDA_Query* Up = NewQuery(u"UPDATE CS_B SET ARR = :ARR WHERE ID = 1");
    Up->ParamByName(u"ARR")->SetAsString(u"(1, 2, 3)");
    Up->ExecSQL();
    delete Up;
  }
  TDA_Statement* S = Prepared(u"SELECT ID, ARR FROM CS_B WHERE ID = 1");
  S->Open();
  ASSERT_TRUE(S->Fetch());
  auto* A = dynamic_cast<TDA_ColumnArray*>(S->FieldByName(u"ARR"));
  ASSERT_NE(A, nullptr);
  A->SetAsString(u"(7, 8, 9)");
  EXPECT_EQ(A->GetOldAsString(), u"(1, 2, 3)");
  EXPECT_EQ(A->GetAsString(), u"(7, 8, 9)");
}

TEST_F(ColumnsStatementDbTest, MovingAColumnReportsTheNewLayoutOnce) {
  TDA_Statement* Q = Prepared(u"SELECT ID, KOD_ORG, OK FROM CS_T");
  Integer Reports = 0;
  Q->SetOnLayoutChanged([&](TObject*) { ++Reports; });
  Q->Fields()->ByName(u"OK")->SetIndex(0);
  EXPECT_EQ(Reports, 1);
  EXPECT_EQ(Q->Fields()->ColumnAt(0)->FieldName(), u"OK");
  EXPECT_EQ(Q->FieldsList(flkIndex)->Text(), u"OK\r\nID\r\nKOD_ORG\r\n");
  // The new order holds when the statement reads its lists again.
  Q->UpdateLayout();
  EXPECT_EQ(Q->Fields()->ColumnAt(0)->FieldName(), u"OK");
}

TEST_F(ColumnsStatementDbTest, ForcingOneColumnsControlsReadOnlyKeepsTheOthersPreventStates) {
  // A dataset whose columns are its own (a buffered one keeps them in its cursors' rows).
  auto* Q = new TDA_Cursor(Session);
  Q->SetConnection(Db);
  Q->SetTransaction(Tr);
  Q->SetSQLText(u"SELECT ID, KOD_ORG, OK FROM CS_T");
  Q->Open();
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(Q);
  Integer States = 0;
  Src->SetOnStateChanged([&](TDA_DataSource*, TDA_Dataset*) { ++States; });
  TDA_Column* Ok = Q->Fields()->ByName(u"OK");
  TDA_Column* K = Q->Fields()->ByName(u"KOD_ORG");
  Ok->SetPreventStates(TDA_ColumnPreventStates{vuvEditing});
  States = 0;
  K->SetForceControlsReadOnly(true);
  EXPECT_TRUE(K->ControlsReadOnly());
  EXPECT_TRUE(Ok->PreventStates().Contains(vuvEditing));
  EXPECT_EQ(States, 1);
  // The handler counts into this body: the teardown's close must not reach it.
  Src->SetOnStateChanged(nullptr);
}

// Entries by SQL type name (the connection looks columns up by their type): a column with a
// default is an INTEGER or a NUMERIC like any other, for attribute parameters and for layout
// lists alike.
TEST_F(ColumnsStatementDbTest, EntriesBySQLTypeNameReachColumnsWithADefault) {
  Db->SetFieldEntryTypes(TDA_ConnectionFieldEntryTypes{fetSQLType});
  Db->ColumnSetting(TDA_Connection::csColumnAttributes)
      ->SetText(u"INTEGER=MINVAL=1\r\nNUMERIC=MINVAL=2");
  Db->ColumnSetting(TDA_Connection::csFieldsDisplayFormat)->SetText(u"INTEGER=0.0");
  TDA_Statement* Q = Prepared(u"SELECT ID, MNOZ, CENA FROM CS_DDL");
  struct TCase {
    const char16_t* Name;
    const char16_t* MinVal;
    const char16_t* Format;
  };
  for (const TCase& C : {TCase{u"ID", u"1", u"0.0"}, TCase{u"MNOZ", u"1", u"0.0"},
                         TCase{u"CENA", u"2", u""}}) {
    TDA_Column* Col = Q->Fields()->ByName(C.Name);
    ASSERT_NE(Col, nullptr);
    SCOPED_TRACE(testsupport::U8(Col->GetSQLTypeSource(true)));
    EXPECT_EQ(Col->GetAttributeParams(u"MINVAL"), String(C.MinVal));
    EXPECT_EQ(Col->DisplayFormat(), String(C.Format));
  }
}

// A blob stored as NULL and then given a value: its old value reads as nothing, and reading it
// leaves the new value in place.
TEST_F(ColumnsStatementDbTest, ReadingTheNullOldValueOfAChangedBlobKeepsTheChange) {
  Run(u"INSERT INTO CS_B (ID) VALUES (20)");
  for (const bool Buffered : {false, true})
    for (const bool ByStream : {false, true}) {
      SCOPED_TRACE(testing::Message() << (Buffered ? "buffered" : "statement") << " row, "
                                      << (ByStream ? "write stream" : "raw string"));
      TDA_Statement* S = nullptr;
      if (Buffered) {
        TDA_Query* Q = NewQuery(u"SELECT ID, BIN FROM CS_B WHERE ID = 20");
        Q->SetRequestLive(true);
        Q->Open();
        Q->Edit();
        S = Q;
      } else {
        S = Prepared(u"SELECT ID, BIN FROM CS_B WHERE ID = 20");
        S->Open();
        ASSERT_TRUE(S->Fetch());
      }
      TDA_Column* B = S->FieldByName(u"BIN");
      ASSERT_TRUE(B->IsNull());
      if (ByStream) {
        std::unique_ptr<TDA_BlobStream> W(TDA_BlobStream::CreateForColumn(B, bsmWrite));
        W->WriteBuffer("changed", 7);
      } else {
        B->SetAsRawString("changed");
      }
      EXPECT_EQ(B->GetOldAsRawString(), "");
      {
        std::unique_ptr<TDA_BlobStream> R(TDA_BlobStream::CreateForColumn(B, bsmReadOld));
        EXPECT_EQ(R->Size(), 0);
      }
      EXPECT_EQ(B->GetAsRawString(), "changed");
      EXPECT_FALSE(B->IsNull());
      if (Buffered) dynamic_cast<TDA_Query*>(S)->Cancel();
      delete S;
    }
  // The same for an array column.
  TDA_Statement* S = Prepared(u"SELECT ID, ARR FROM CS_B WHERE ID = 20");
  S->Open();
  ASSERT_TRUE(S->Fetch());
  auto* A = dynamic_cast<TDA_ColumnArray*>(S->FieldByName(u"ARR"));
  ASSERT_NE(A, nullptr);
  A->SetAsString(u"(7, 8, 9)");
  EXPECT_EQ(A->GetOldAsString(), u"");
  {
    std::unique_ptr<TDA_BlobStream> R(TDA_BlobStream::CreateForColumn(A, bsmReadOld));
    EXPECT_EQ(R->Size(), 0);
  }
  EXPECT_EQ(A->GetAsString(), u"(7, 8, 9)");
  delete S;
  Run(u"DELETE FROM CS_B WHERE ID = 20");
}
