// Which row writes run under a save point of their own, on an embedded database: a generated
// text that writes one row of a table at most (an insert into a keyed table, an update or delete
// found by every column of a primary or unique key) runs without one; anything that could change
// several rows, or that the program cannot vouch for (a view, a table without a key, a partial
// key, the application's own text), keeps it. Without the save point a failing row must still
// leave nothing of itself (its triggers' work included) and the earlier rows must stay: the
// server undoes a failed statement as a whole, whatever the transaction's undo setting.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "DA_BDataset.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

const String NoException = u"(no exception)";

class RowWriteGuardDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    auto& Db = CreateDatabase(
        {.Script =
             "CREATE EXCEPTION REFUSED 'refused';"
             "CREATE TABLE LOG_ (ID INTEGER);"
             "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
             "CREATE TABLE PAIRS (A INTEGER NOT NULL, B INTEGER NOT NULL, NAME VARCHAR(20), "
             "PRIMARY KEY (A, B));"
             "CREATE TABLE CODES (ID INTEGER, CODE VARCHAR(10) NOT NULL UNIQUE, NAME VARCHAR(20));"
             "CREATE TABLE LOOSE (ID INTEGER, NAME VARCHAR(20));"
             "CREATE VIEW ORGS_V (ID, NAME) AS SELECT ID, NAME FROM ORGS;"
             "INSERT INTO ORGS VALUES (1, 'one');"
             "INSERT INTO ORGS VALUES (2, 'two');"
             "INSERT INTO PAIRS VALUES (1, 1, 'one');"
             "INSERT INTO CODES VALUES (1, 'a', 'one');"
             "INSERT INTO LOOSE VALUES (1, 'one');"});
    // A trigger body has semicolons of its own: it goes in one piece. It writes before it
    // refuses, so a refused row that left anything behind shows in LOG_.
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TRIGGER ORGS_LOG FOR ORGS AFTER INSERT OR UPDATE AS BEGIN "
            "INSERT INTO LOG_ VALUES (NEW.ID); "
            "IF (NEW.NAME = 'refused') THEN EXCEPTION REFUSED; END");
    Db.Commit(T);
  }
  // One value read through the test's transaction ("<none>" without a row).
  String Stored(const String& Sql) {
    auto* R = new TDA_Dataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(Sql);
    R->Open();
    String V = u"<none>";
    if (!R->Eof()) V = R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
  TDA_BDataset* Live(const String& Sql, const String& Keys) {
    auto* D = new TDA_BDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(Sql);
    D->SetRequestLive(true);
    D->KeyLinks()->SetText(Keys);
    return D;
  }
};

// What each kind of write ran under, read from its statement after one row was written.
TEST_F(RowWriteGuardDbTest, OnlyAWriteThatCanChangeSeveralRowsKeepsItsSavePoint) {
  struct Case {
    const char* What;
    const char16_t* Sql;
    const char16_t* Keys;
    const char16_t* CustomEdit;  // the application's own edit text, or null
    TDA_UpdateMode Mode;
    bool EditGuarded, InsertGuarded, DeleteGuarded;
  };
  const Case Cases[] = {
      {"primary key", u"SELECT ID, NAME FROM ORGS", u"", nullptr, umAllWhereKey, false, false,
       false},
      // The edit's text is built for the row and, with RETURNING, run at once: under its own
      // save point, as every text run at once.
      {"primary key, every column compared", u"SELECT ID, NAME FROM ORGS", u"ID", nullptr,
       umAllWhereAll, true, false, false},
      {"primary key of two columns", u"SELECT A, B, NAME FROM PAIRS", u"A\r\nB", nullptr,
       umAllWhereKey, false, false, false},
      {"part of a primary key", u"SELECT A, B, NAME FROM PAIRS", u"A", nullptr, umAllWhereKey,
       true, false, true},
      {"unique key", u"SELECT ID, CODE, NAME FROM CODES", u"CODE", nullptr, umAllWhereKey, false,
       false, false},
      {"a column outside every key", u"SELECT ID, CODE, NAME FROM CODES", u"ID", nullptr,
       umAllWhereKey, true, false, true},
      {"a table without keys", u"SELECT ID, NAME FROM LOOSE", u"ID", nullptr, umAllWhereKey,
       true, true, true},
      {"a view", u"SELECT ID, NAME FROM ORGS_V", u"ID", nullptr, umAllWhereKey, true, true, true},
      {"the application's own text", u"SELECT ID, NAME FROM ORGS", u"ID",
       u"UPDATE ORGS SET NAME = :NAME WHERE ID = :OLD_ID", umAllWhereKey, true, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    std::unique_ptr<TDA_BDataset> D(Live(C.Sql, C.Keys));
    if (C.CustomEdit) D->GetEditSQL()->SetText(C.CustomEdit);
    D->SetUpdateModeEdit(C.Mode);
    D->SetUpdateModeDelete(C.Mode);
    D->Open();
    D->First();
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(u"edited");
    D->Post();
    D->Append();
    for (const char16_t* Col : {u"ID", u"A", u"B"})
      if (TDA_Column* K = D->FindField(Col)) K->SetAsInteger(7);
    if (TDA_Column* Code = D->FindField(u"CODE")) Code->SetAsString(u"b");
    D->FieldByName(u"NAME")->SetAsString(u"added");
    D->Post();
    D->Delete();
    EXPECT_EQ(D->UpdateSQL()->DSQL(ukiModify)->GuardsEachRow(), C.EditGuarded);
    EXPECT_EQ(D->UpdateSQL()->DSQL(ukiInsert)->GuardsEachRow(), C.InsertGuarded);
    EXPECT_EQ(D->UpdateSQL()->DSQL(ukiDelete)->GuardsEachRow(), C.DeleteGuarded);
    D.reset();
    Tr->Rollback();
  }
}

// Row 1 is written, then row 2, whose trigger logs it and then refuses it. Posted straight or
// applied from the cache, as an insert or an update, with or without the transaction's own
// undo log: row 2 and its log line are gone, row 1 and its log line stay, and the dataset is
// told of the refusal.
TEST_F(RowWriteGuardDbTest, AWriteWithoutASavePointThatFailsLeavesNothingOfItself) {
  struct Case {
    bool Cached, Insert, NoAutoUndo;
  };
  const Case Cases[] = {{false, true, false}, {false, false, false}, {true, true, false},
                        {true, false, false}, {false, false, true},  {true, true, true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Cached ? "cached " : "posted ") +
                 (C.Insert ? "insert" : "update") + (C.NoAutoUndo ? ", no auto undo" : ""));
    Tr->SetNoAutoUndo(C.NoAutoUndo);
    std::unique_ptr<TDA_BDataset> D(
        Live(u"SELECT ID, NAME FROM ORGS WHERE ID IN (1, 2, 11, 12) ORDER BY ID", u"ID"));
    // The key-based modes in the cache too: one prepared text per kind, as direct posts have.
    D->SetCachedUpdatesUpdateModeInsert(umAllWhereKey);
    D->SetCachedUpdatesUpdateModeEdit(umAllWhereKey);
    D->SetCachedUpdates(C.Cached);
    D->Open();
    const Integer First = C.Insert ? 11 : 1, Second = C.Insert ? 12 : 2;
    String Refusal = NoException;
    const TDA_UpdateKind Kind = C.Insert ? ukiInsert : ukiModify;
    // Read when the refusal is reported: a failed apply lets its statements go.
    std::optional<bool> Guarded;
    D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      Guarded = D->UpdateSQL()->DSQL(Kind)->GuardsEachRow();
      A = uacFail;
    });
    for (const Integer Id : {First, Second}) {
      if (C.Insert) {
        D->Append();
        D->FieldByName(u"ID")->SetAsInteger(Id);
      } else {
        ASSERT_TRUE(D->Locate(u"ID", Id, TDA_LocateOptions()));
        D->Edit();
      }
      D->FieldByName(u"NAME")->SetAsString(Id == Second ? u"refused" : u"written");
      const String Message = testsupport::MessageOf([&] { D->Post(); });
      if (Id == Second) Refusal = Message;
      else EXPECT_EQ(Message, NoException);
    }
    if (C.Cached) Refusal = testsupport::MessageOf([&] { D->ApplyUpdates(); });
    EXPECT_NE(Refusal.find(u"refused"), String::npos) << StringToUtf8(Refusal);
    EXPECT_EQ(Guarded, std::optional<bool>(false));
    const String Id1 = IntToStr(First), Id2 = IntToStr(Second);
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = " + Id1), u"written");
    EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM LOG_ WHERE ID = " + Id1), u"1");
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = " + Id2),
              C.Insert ? String(u"<none>") : String(u"two"));
    EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM LOG_ WHERE ID = " + Id2), u"0");
    if (D->State() != dssBrowse) D->Cancel();
    if (C.Cached) D->CancelUpdates();
    D.reset();
    Tr->Rollback();
  }
}

// A generated edit whose key is no key of the table finds two rows: without RETURNING the count
// tells, under the save point it ran in; with RETURNING the server refuses the statement itself.
// Either way neither row keeps the change.
TEST_F(RowWriteGuardDbTest, AGeneratedWriteThatHitsSeveralRowsIsUndone) {
  Run(u"INSERT INTO LOOSE VALUES (1, 'twin')");
  for (const bool Returning : {false, true}) {
    SCOPED_TRACE(Returning ? "with RETURNING" : "without RETURNING");
    std::unique_ptr<TDA_BDataset> D(Live(u"SELECT ID, NAME FROM LOOSE ORDER BY NAME", u"ID"));
    D->SetUpdateModeEdit(umAllWhereKey);
    D->SetUseReturningClause(Returning);
    D->Open();
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(u"both");
    const String Message = testsupport::MessageOf([&] { D->Post(); });
    if (Returning)
      EXPECT_NE(Message.find(u"multiple rows"), String::npos) << StringToUtf8(Message);
    else
      EXPECT_EQ(Message, u"Multiple records updated");
    EXPECT_TRUE(D->UpdateSQL()->DSQL(ukiModify)->GuardsEachRow());
    EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM LOOSE WHERE NAME = 'both'"), u"0");
    EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM LOOSE WHERE NAME IN ('one', 'twin')"), u"2");
    D->Cancel();
  }
}

// Without its save point a write still learns that its row is gone: another statement of the
// transaction deleted it, the update (whose RETURNING values then are all NULL) and the delete
// report it and change nothing else.
TEST_F(RowWriteGuardDbTest, AWriteWithoutASavePointStillReportsAMissingRow) {
  for (const TDA_UpdateKind Kind : {ukiModify, ukiDelete}) {
    SCOPED_TRACE(static_cast<int>(Kind));
    std::unique_ptr<TDA_BDataset> D(Live(u"SELECT ID, NAME FROM ORGS ORDER BY ID", u"ID"));
    D->Open();
    Run(u"DELETE FROM ORGS WHERE ID = 1");
    ASSERT_TRUE(D->Locate(u"ID", 1, TDA_LocateOptions()));
    String Message;
    if (Kind == ukiModify) {
      D->Edit();
      D->FieldByName(u"NAME")->SetAsString(u"lost");
      Message = testsupport::MessageOf([&] { D->Post(); });
      D->Cancel();
    } else {
      Message = testsupport::MessageOf([&] { D->Delete(); });
    }
    EXPECT_EQ(Message, Kind == ukiModify ? String(u"Record was not located to update")
                                         : String(u"Record was not located to delete"));
    EXPECT_FALSE(D->UpdateSQL()->DSQL(Kind)->GuardsEachRow());
    EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM ORGS"), u"1");
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 2"), u"two");
    D.reset();
    Tr->Rollback();
  }
}

}  // namespace
