// Values written through a live query's columns, on an embedded database with a second
// attachment where another user is involved: binary blobs reach the server, an edit that changes
// nothing overwrites nothing another user committed, a text the connection's character set
// cannot hold is refused naming the column, decimal text is stored as the same literal is
// stored by SQL, and the record count follows what the server holds after a refresh or re-open.
#include <gtest/gtest.h>

#include <string>

#include "DA_ColumnBlob.h"
#include "DA_ColumnErrors.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "StringPrinting.h"

namespace {

class ColumnWritesDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                   "DATA BLOB SUB_TYPE 0, NOTE BLOB SUB_TYPE 1);"
                   "INSERT INTO DOCS VALUES (1, 'one', 'bin', 'memo');"
                   "CREATE TABLE SETS (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(20), "
                   "B VARCHAR(20));"
                   "CREATE TABLE AMOUNTS (ID INTEGER NOT NULL PRIMARY KEY, N4 NUMERIC(18,4), "
                   "N0 NUMERIC(18,0), N2 NUMERIC(9,2), D0 DECIMAL(9,0));"
                   "CREATE TABLE TALLY (ID INTEGER NOT NULL PRIMARY KEY, KIND VARCHAR(5));"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Exec("UPDATE DOCS SET NAME = 'one', DATA = 'bin', NOTE = 'memo' WHERE ID = 1");
    Exec("DELETE FROM SETS");
    Exec("INSERT INTO SETS VALUES (1, 'a', 'b')");
    Exec("DELETE FROM TALLY");
    for (int i = 1; i <= 3; ++i)
      Exec("INSERT INTO TALLY VALUES (" + std::to_string(i) + ", '" + (i == 3 ? "y" : "x") + "')");
    Commit();
    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Tr = NewTransaction(Db, /*LockWait=*/false);
  }
  void TearDown() override {
    if (Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  TDA_Query* Live(const String& Sql) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(Sql);
    Q->SetRequestLive(true);
    return Q;
  }
  // The stored bytes of a binary blob, read back through the library's own transaction.
  RawByteString StoredBytes(Integer Id) {
    auto* R = new TDA_Dataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(u"SELECT DATA FROM DOCS WHERE ID = " + IntToStr(Id));
    R->Open();
    RawByteString B = R->Eof() || R->Fields()->Columns(0)->IsNull()
                          ? RawByteString("<null>")
                          : R->Fields()->Columns(0)->GetAsRawString();
    delete R;
    return B;
  }
  // A value as the other attachment reads it once the library committed.
  std::string Other(const std::string& Sql) {
    Commit();
    return Scalar(Sql).value_or("<null>");
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

// ---- Binary blobs ----------------------------------------------------------------------------

TEST_F(ColumnWritesDbTest, BinaryBlobsAreWrittenThroughALiveQuery) {
  const RawByteString Bytes("\x00\x01\xFF\xFE zero\x00end", 13);
  struct Case {
    const char* What;
    Integer Id;
    bool Insert;
    bool WriteBlob;  // else only NAME is changed
    bool Null;
    RawByteString Stored;
  };
  const Case Cases[] = {
      {"insert with bytes", 10, true, true, false, Bytes},
      {"insert with an empty value", 11, true, true, false, RawByteString()},
      {"edit of another column keeps the blob", 1, false, false, false, RawByteString("bin")},
      {"edit of the blob", 1, false, true, false, Bytes},
      {"edit to NULL", 1, false, true, true, RawByteString("<null>")},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = Live(u"SELECT ID, NAME, DATA FROM DOCS ORDER BY ID");
    Q->Open();
    if (C.Insert) {
      Q->Insert();
      Q->FieldByName(u"ID")->SetAsInteger(C.Id);
    } else {
      ASSERT_TRUE(Q->Locate(u"ID", Variant(C.Id), TDA_LocateOptions()));
      Q->Edit();
    }
    Q->FieldByName(u"NAME")->SetAsString(u"changed");
    TDA_Column* Data = Q->FieldByName(u"DATA");
    if (C.WriteBlob) {
      if (C.Null)
        Data->Clear();
      else
        Data->SetBlobData(C.Stored.data(), static_cast<Integer>(C.Stored.size()));
    }
    EXPECT_NO_THROW(Q->Post());
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_EQ(StoredBytes(C.Id), C.Stored);
    delete Q;
  }
  // The text blob beside it still travels as text.
  EXPECT_EQ(Other("SELECT CAST(NOTE AS VARCHAR(10)) FROM DOCS WHERE ID = 1"), "memo");
}

// ---- An unchanged write ----------------------------------------------------------------------

TEST_F(ColumnWritesDbTest, AnEditThatChangesNothingOverwritesNoOtherUsersChange) {
  TDA_Query* Q = Live(u"SELECT ID, A, B FROM SETS");
  Q->Open();
  // Another user changes B and commits after the row was read.
  Exec("UPDATE SETS SET B = 'theirs' WHERE ID = 1");
  Commit();
  Q->Edit();
  Q->FieldByName(u"A")->SetAsString(u"a");  // its own value
  Q->FieldByName(u"B")->SetAsString(u"b");
  EXPECT_FALSE(Q->FieldByName(u"A")->IsModified());
  EXPECT_NO_THROW(Q->Post());
  EXPECT_EQ(Q->State(), dssBrowse);
  Tr->Commit();
  EXPECT_EQ(Other("SELECT B FROM SETS WHERE ID = 1"), "theirs");
  EXPECT_EQ(Other("SELECT A FROM SETS WHERE ID = 1"), "a");
  // A real change is still written, in the query's own update mode (every column by key).
  Q->Open();
  Q->Edit();
  Q->FieldByName(u"A")->SetAsString(u"mine");
  Q->Post();
  Tr->Commit();
  EXPECT_EQ(Other("SELECT A FROM SETS WHERE ID = 1"), "mine");
  delete Q;
}

// ---- Character sets --------------------------------------------------------------------------

TEST_F(ColumnWritesDbTest, TextTheCharacterSetCannotHoldIsRefusedNamingTheColumn) {
  struct Case {
    const char16_t* Column;
    const char16_t* Text;
    bool Refused;
  };
  const Case Cases[] = {
      {u"NAME", u"Žluťoučký kůň €", false},
      {u"NAME", u"Жук", true},
      {u"NAME", u"a\U0001F600", true},
      {u"NOTE", u"Příliš", false},
      {u"NOTE", u"中文", true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testsupport::U8(C.Text));
    TDA_Query* Q = Live(u"SELECT ID, NAME, NOTE FROM DOCS WHERE ID = 1");
    Q->Open();
    Q->Edit();
    TDA_Column* Col = Q->FieldByName(C.Column);
    const String Before = Col->GetAsString();
    const String Msg =
        testsupport::MessageOf<EDA_ColumnError>([&] { Col->SetAsString(C.Text); });
    if (C.Refused) {
      EXPECT_NE(Msg.find(C.Column), String::npos) << testsupport::U8(Msg);
      EXPECT_NE(Msg.find(u"WIN1250"), String::npos) << testsupport::U8(Msg);
      EXPECT_EQ(Col->GetAsString(), Before);
    } else {
      EXPECT_EQ(Msg, u"(no exception)");
      Q->Post();
      Tr->Commit();
      Q->Open();
      EXPECT_EQ(Q->FieldByName(C.Column)->GetAsString(), C.Text);
    }
    if (Q->State() == dssEdit) Q->Cancel();
    delete Q;
  }
}

// ---- Decimal text ----------------------------------------------------------------------------

TEST_F(ColumnWritesDbTest, DecimalTextIsStoredAsTheSameLiteralThroughSql) {
  struct Case {
    const char* Column;
    const char* Text;
    const char* Stored;
  };
  const Case Cases[] = {
      {"N4", "1.23445", "1.2345"},    {"N4", "-1.23445", "-1.2345"}, {"N4", "1.23444", "1.2344"},
      {"N4", "0.00005", "0.0001"},    {"N0", "2.5", "3"},            {"N0", "-2.5", "-3"},
      {"N0", "1.4", "1"},             {"N2", "12.345", "12.35"},     {"N2", "12.355", "12.36"},
      {"D0", "7.5", "8"},
  };
  Integer Id = 100;
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Column) + " " + C.Text);
    const std::string Lib = std::to_string(++Id), Sql = std::to_string(++Id);
    TDA_Query* Q = Live(u"SELECT ID, N4, N0, N2, D0 FROM AMOUNTS");
    Q->Open();
    Q->Insert();
    Q->FieldByName(u"ID")->SetAsString(Utf8ToString(Lib));
    EXPECT_NO_THROW(Q->FieldByName(Utf8ToString(C.Column))->SetAsString(Utf8ToString(C.Text)));
    Q->Post();
    Tr->Commit();
    delete Q;
    Exec("INSERT INTO AMOUNTS (ID, " + std::string(C.Column) + ") VALUES (" + Sql + ", " + C.Text +
         ")");
    const std::string Through = "SELECT " + std::string(C.Column) + " FROM AMOUNTS WHERE ID = ";
    EXPECT_EQ(Other(Through + Sql), C.Stored);
    EXPECT_EQ(Other(Through + Lib), C.Stored);
  }
}

// ---- Record count ----------------------------------------------------------------------------

TEST_F(ColumnWritesDbTest, RecordCountFollowsTheServerAfterRefreshAndReopen) {
  TDA_Query* Q = Live(u"SELECT ID, KIND FROM TALLY ORDER BY ID");
  Q->Open();
  EXPECT_EQ(Q->RecordCount(), 3);
  // Another user deletes two rows.
  Exec("DELETE FROM TALLY WHERE ID > 1");
  Commit();
  Q->Refresh();
  EXPECT_EQ(Q->RecordCount(), 1);
  // A posted row that the rollback takes away again.
  Q->Insert();
  Q->FieldByName(u"ID")->SetAsInteger(50);
  Q->Post();
  EXPECT_EQ(Q->RecordCount(), 2);
  Tr->Rollback();
  Q->Close();
  Q->Open();
  EXPECT_EQ(Q->RecordCount(), 1);
  delete Q;
}

TEST_F(ColumnWritesDbTest, RecordCountOfAClosedDistinctQuery) {
  struct Case {
    const char16_t* Sql;
    Int64 Count;
  };
  const Case Cases[] = {
      {u"SELECT DISTINCT KIND FROM TALLY", 2},
      {u"SELECT DISTINCT KIND, ID FROM TALLY", 3},
      {u"SELECT DISTINCT KIND FROM TALLY WHERE ID < 3", 1},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testsupport::U8(C.Sql));
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(C.Sql);
    EXPECT_EQ(Q->RecordCount(), C.Count);
    Q->Open();
    EXPECT_EQ(Q->RecordCount(), C.Count);
    delete Q;
  }
}

}  // namespace

// ---- Blob columns ----------------------------------------------------------------------------

namespace {

class BlobColumnsDbTest : public ColumnWritesDbTest {
protected:
  void SetUp() override {
    ColumnWritesDbTest::SetUp();
    Exec("DELETE FROM DOCS WHERE ID > 1");
    Exec("INSERT INTO DOCS VALUES (2, 'same', 'bin', 'memo')");
    Exec("INSERT INTO DOCS VALUES (3, 'other', 'bix', 'memo!')");
    Exec("INSERT INTO DOCS VALUES (4, 'nulls', NULL, NULL)");
    Exec("INSERT INTO DOCS VALUES (5, 'empty', '', '')");
    Commit();
  }
  // The row of one document, its blobs not read yet.
  TDA_Query* Doc(Integer Id) {
    TDA_Query* Q = Live(u"SELECT ID, DATA, NOTE FROM DOCS WHERE ID = " + IntToStr(Id));
    Q->Open();
    return Q;
  }
  static TDA_ColumnBlob* Blob(TDA_Dataset* D, const char16_t* Name) {
    return dynamic_cast<TDA_ColumnBlob*>(D->FieldByName(Name));
  }
};

TEST_F(BlobColumnsDbTest, IsEqualToComparesThroughTheSessionWithoutLoadingEitherValue) {
  struct Case {
    Integer A, B;
    const char16_t* Column;
    bool Equal;
  };
  const Case Cases[] = {
      {1, 2, u"DATA", true}, {1, 3, u"DATA", false}, {1, 2, u"NOTE", true},
      {1, 3, u"NOTE", false}, {4, 4, u"DATA", true},  {1, 4, u"DATA", false},
      {5, 5, u"NOTE", true},  {5, 4, u"NOTE", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.A) + " " + std::to_string(C.B) + " " + testsupport::U8(C.Column));
    TDA_Query* A = Doc(C.A);
    TDA_Query* B = Doc(C.B);
    std::vector<TDA_BlobCallbackStatus> Progress;
    // The event of the statement's descriptor version.
    A->SetOnBlobCallback(
        [&](XSQLVAR_V1*, TDA_BlobCallbackStatus S, Integer&, Integer) { Progress.push_back(S); });
    A->SetOnBlobCallback2(
        [&](XSQLVAR_V2*, TDA_BlobCallbackStatus S, Integer&, Integer) { Progress.push_back(S); });
    TDA_ColumnBlob* X = Blob(A, C.Column);
    TDA_ColumnBlob* Y = Blob(B, C.Column);
    EXPECT_EQ(X->IsEqualTo(Y), C.Equal);
    EXPECT_EQ(Y->IsEqualTo(X), C.Equal);
    // Compared from the server: neither value was loaded for it.
    if (!X->IsNull()) {
      EXPECT_FALSE(X->GetIsLoaded());
    }
    if (!Y->IsNull()) {
      EXPECT_FALSE(Y->GetIsLoaded());
    }
    // The progress of a comparison of equal sizes reaches the statement's event.
    if (C.Equal && !X->IsNull() && X->GetBlobSize() > 0) {
      ASSERT_FALSE(Progress.empty());
      EXPECT_EQ(Progress.front(), bcsInitGet);
      EXPECT_EQ(Progress.back(), bcsFinalGet);
    }
    // Loaded or changed values compare by their contents.
    X->GetAsRawString();
    EXPECT_EQ(X->IsEqualTo(Y), C.Equal);
    A->Edit();
    X->SetAsRawString("changed");
    EXPECT_FALSE(X->IsEqualTo(Y));
    A->Cancel();
    delete A;
    delete B;
  }
}

TEST_F(BlobColumnsDbTest, LoadFromBlobSaveToBlobAndTheOldValue) {
  struct Case {
    Integer From;
    bool BlankIsNull;
    const char* Stored;  // what the target row holds afterwards
  };
  const Case Cases[] = {
      {3, false, "bix"}, {4, false, "<null>"}, {5, false, ""}, {5, true, "<null>"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.From) + (C.BlankIsNull ? " BLANKISNULL" : ""));
    TDA_Query* Source = Doc(C.From);
    TDA_Query* Target = Live(u"SELECT ID, DATA, NOTE FROM DOCS WHERE ID = 2");
    if (C.BlankIsNull) Target->ColumnAttributes()->SetText(u"DATA=BLANKISNULL");
    Target->Open();
    Target->Edit();
    TDA_ColumnBlob* To = Blob(Target, u"DATA");
    To->LoadFromBlob(Blob(Source, u"DATA"));
    EXPECT_EQ(To->IsNull(), std::string(C.Stored) == "<null>");
    EXPECT_TRUE(To->IsModified());
    EXPECT_EQ(To->GetOldAsRawString(), RawByteString("bin"));
    EXPECT_EQ(To->GetOldAsString(), u"bin");
    Target->Post();
    EXPECT_EQ(StoredBytes(2), RawByteString(C.Stored));
    Target->Edit();
    // Saving goes the other way round; an unchanged column's old value is its value.
    Blob(Target, u"NOTE")->SaveToBlob(To);
    EXPECT_EQ(To->GetAsString(), u"memo");
    EXPECT_EQ(Blob(Target, u"NOTE")->GetOldAsString(), u"memo");
    Target->Cancel();
    Tr->Rollback();
    delete Source;
    delete Target;
  }
}

TEST_F(BlobColumnsDbTest, ALoadedMemoShowsItsDisplayText) {
  TDA_Query* Q = Live(u"SELECT ID, DATA, NOTE FROM DOCS WHERE ID = 2");
  Q->Open();
  TDA_Column* Note = Q->FieldByName(u"NOTE");
  TDA_Column* Data = Q->FieldByName(u"DATA");
  Note->SetDisplayFormat(u"aa-aa;0;_");
  // Not loaded yet: the column's name in brackets; loaded: the text as any text column shows it.
  EXPECT_EQ(Note->GetDisplayText(), u"( " + Note->GetDisplayName() + u" )");
  Note->GetAsString();
  EXPECT_EQ(Note->GetDisplayText(), u"me-mo");
  Data->GetAsRawString();
  EXPECT_EQ(Data->GetDisplayText(), u"( " + Data->GetDisplayName() + u" )");
  delete Q;
}

}  // namespace
