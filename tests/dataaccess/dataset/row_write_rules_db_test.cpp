// The rules a row write follows on an embedded database: how the application's parameters find
// their columns, the key data after a write that changed a key, a row inserted into a table
// without a key, a cursor that cannot be written at its position, a text longer than its
// column, and another user's change to a column this write did not touch.
#include <gtest/gtest.h>

#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

class RowWriteRulesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE OC (ID INTEGER NOT NULL PRIMARY KEY, OLD_CODE VARCHAR(10));"
                   "INSERT INTO OC VALUES (1, 'a');"
                   "CREATE TABLE KEYED (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10));"
                   "INSERT INTO KEYED VALUES (1, 'one');"
                   "INSERT INTO KEYED VALUES (2, 'two');"
                   "CREATE TABLE NK (X INTEGER, Y VARCHAR(10));"
                   "INSERT INTO NK VALUES (1, 'a');"
                   "CREATE TABLE HEAD (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10));"
                   "INSERT INTO HEAD VALUES (1, 'h');"
                   "CREATE TABLE LINE (ID INTEGER NOT NULL PRIMARY KEY, HEAD_ID INTEGER,"
                   " NAME VARCHAR(10));"
                   "INSERT INTO LINE VALUES (1, 1, 'l');"
                   "CREATE TABLE FLAGS (ID INTEGER NOT NULL PRIMARY KEY, FLAG CHAR(1));"
                   "INSERT INTO FLAGS VALUES (1, 'N');"
                   "CREATE TABLE SHARED (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20),"
                   " NOTE VARCHAR(20));"
                   "INSERT INTO SHARED VALUES (1, 'ours', 'note');"});
  }
  // One value as the server holds it, read through the writing transaction.
  String Stored(const String& Sql) {
    TDA_Query* R = NewQuery(Sql);
    R->Open();
    const String V = R->Eof() ? String(u"<none>") : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
};

// A parameter is its own column first; only a name that names no column is an old or new
// reference. A key column changed by the write is announced, so the key data follows it.
TEST_F(RowWriteRulesDbTest, ParametersNameTheirOwnColumnFirstAndAKeyChangeIsAnnounced) {
  TDA_Query* Q = NewQuery(u"SELECT ID, OLD_CODE FROM OC");
  Q->GetEditSQL()->SetText(u"UPDATE OC SET OLD_CODE = :OLD_CODE WHERE ID = :OLD_ID");
  Q->Open();
  Q->Edit();
  Q->FieldByName(u"OLD_CODE")->SetAsString(u"b");
  EXPECT_EQ(testsupport::MessageOf([&] { Q->Post(); }), u"(no exception)");
  EXPECT_EQ(Stored(u"SELECT OLD_CODE FROM OC WHERE ID = 1"), u"b");
  EXPECT_FALSE(Q->UpdateSQL()->GetDSQL(ukiModify)->KeyAffected());

  TDA_Query* K = NewQuery(u"SELECT ID, NAME FROM KEYED ORDER BY ID");
  K->GetEditSQL()->SetText(u"UPDATE KEYED SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
  K->Open();
  struct Case {
    const char16_t* Column;
    const char16_t* Value;
    bool KeyAffected;
  };
  for (const Case& C : {Case{u"NAME", u"uno", false}, Case{u"ID", u"10", true}}) {
    SCOPED_TRACE(testsupport::U8(C.Column));
    K->Edit();
    K->FieldByName(C.Column)->SetAsString(C.Value);
    K->Post();
    EXPECT_EQ(K->UpdateSQL()->GetDSQL(ukiModify)->KeyAffected(), C.KeyAffected);
  }
  // The row is found again under its new key: a second write reaches it.
  K->Edit();
  K->FieldByName(u"NAME")->SetAsString(u"ten");
  EXPECT_EQ(testsupport::MessageOf([&] { K->Post(); }), u"(no exception)");
  EXPECT_EQ(Stored(u"SELECT NAME FROM KEYED WHERE ID = 10"), u"ten");
}

// A table without a key is written through its rows' DB_KEY: a row inserted through the query
// brings its DB_KEY back, so it can be edited and deleted before any refresh.
TEST_F(RowWriteRulesDbTest, ARowInsertedIntoATableWithoutKeyCanBeEditedAndDeleted) {
  TDA_Query* Q = NewQuery(u"SELECT X, Y, RDB$DB_KEY FROM NK ORDER BY X");
  Q->SetRequestLive(true);
  Q->Open();
  Q->Append();
  Q->FieldByName(u"X")->SetAsInteger(2);
  Q->FieldByName(u"Y")->SetAsString(u"b");
  Q->Post();
  Q->Edit();
  Q->FieldByName(u"Y")->SetAsString(u"c");
  EXPECT_EQ(testsupport::MessageOf([&] { Q->Post(); }), u"(no exception)");
  EXPECT_EQ(Stored(u"SELECT Y FROM NK WHERE X = 2"), u"c");
  EXPECT_EQ(testsupport::MessageOf([&] { Q->Delete(); }), u"(no exception)");
  EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM NK WHERE X = 2"), u"0");
  EXPECT_EQ(Stored(u"SELECT Y FROM NK WHERE X = 1"), u"a");
}

// The server writes at a cursor's position only over one table: over a join the positioned
// modes offer no edit and no delete, and a single table keeps them.
TEST_F(RowWriteRulesDbTest, APositionedWriteOverAJoinIsNotOffered) {
  struct Case {
    const char* Name;
    const char16_t* Sql;
    TDA_UpdateMode Mode;
    bool Writable;
  };
  const char16_t* const Join =
      u"SELECT LINE.ID, LINE.NAME, HEAD.NAME AS HEAD_NAME FROM LINE JOIN HEAD ON HEAD.ID = "
      u"LINE.HEAD_ID";
  const Case Cases[] = {
      {"join, modified columns at the position",
       Join, umModCursorPos, false},
      {"join, all columns at the position",
       Join, umAllCursorPos, false},
      {"join, by key", Join, umAllWhereKey, true},
      {"one table at the position", u"SELECT ID, NAME FROM LINE", umModCursorPos, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(C.Sql);
    Q->SetRequestLive(true);
    Q->SetKeyRelation(u"LINE");
    Q->KeyLinks()->SetText(u"LINE.ID");
    Q->SetUpdateModeEdit(C.Mode);
    Q->SetUpdateModeDelete(C.Mode);
    Q->Open();
    EXPECT_EQ(Q->CanEdit(), C.Writable);
    EXPECT_EQ(Q->CanDelete(), C.Writable);
    if (C.Writable) {
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"m");
      EXPECT_EQ(testsupport::MessageOf([&] { Q->Post(); }), u"(no exception)");
      EXPECT_EQ(Stored(u"SELECT NAME FROM LINE WHERE ID = 1"), u"m");
      if (Tr->Started()) Tr->Rollback();
    }
    delete Q;
  }
}

// A text longer than its column is cut under the connection's defaults (the program's settings
// are written so); with the length check on, the write is refused naming the column, and the
// row keeps its value.
TEST_F(RowWriteRulesDbTest, ATextLongerThanItsColumnIsCutOrRefusedByTheLengthCheck) {
  struct Case {
    const char* Name;
    bool NoLengthCheck;
    const char16_t* Error;
    const char16_t* Stored;
  };
  const Case Cases[] = {
      {"defaults: cut", true, u"(no exception)", u"Y"},
      {"length check", false, u"FLAG too long: 1 characters expected but 3 characters found",
       u"N"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Db->SetDefaultNoLengthCheck(C.NoLengthCheck);
    TDA_Query* Q = NewQuery(u"SELECT ID, FLAG FROM FLAGS");
    Q->SetRequestLive(true);
    Q->Open();
    Q->Edit();
    EXPECT_EQ(testsupport::MessageOf([&] { Q->FieldByName(u"FLAG")->SetAsString(u"YES"); }),
              C.Error);
    Q->Post();
    EXPECT_EQ(Stored(u"SELECT FLAG FROM FLAGS WHERE ID = 1"), C.Stored);
    if (Tr->Started()) Tr->Rollback();
    delete Q;
  }
}

// The modes that write and compare only the modified columns leave another user's committed
// change to a column this write did not touch where it is; the all-column mode writes it over.
TEST_F(RowWriteRulesDbTest, ModifiedOnlyModesKeepAnotherUsersChangeToAnUntouchedColumn) {
  struct Case {
    TDA_UpdateMode Mode;
    const char16_t* Note;
  };
  TDA_Transaction* Tr2 = nullptr;
  Connect(Tr2);
  for (const Case& C : {Case{umModWhereKey, u"theirs"}, Case{umModWhereMod, u"theirs"},
                        Case{umAllWhereKey, u"note"}}) {
    SCOPED_TRACE(testsupport::U8(TDA_BDataset::GetUpdateModeStr(C.Mode)));
    Tr2->StartTransaction();
    Tr2->ExecuteImmediate(u"UPDATE SHARED SET NAME = 'ours', NOTE = 'note' WHERE ID = 1", true);
    Tr2->Commit();
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, NOTE FROM SHARED WHERE ID = 1");
    Q->SetRequestLive(true);
    Q->SetUpdateModeEdit(C.Mode);
    Q->Open();
    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(u"mine");
    Tr2->StartTransaction();
    Tr2->ExecuteImmediate(u"UPDATE SHARED SET NOTE = 'theirs' WHERE ID = 1", true);
    Tr2->Commit();
    EXPECT_EQ(testsupport::MessageOf([&] { Q->Post(); }), u"(no exception)");
    Tr->Commit();
    EXPECT_EQ(Stored(u"SELECT NAME FROM SHARED WHERE ID = 1"), u"mine");
    EXPECT_EQ(Stored(u"SELECT NOTE FROM SHARED WHERE ID = 1"), C.Note);
    if (Tr->Started()) Tr->Rollback();
    delete Q;
  }
}

}  // namespace
