// What a row write keeps from one row to the next, on an embedded database: the save point
// statements it prepares once still undo exactly the failing row of a cached apply (in a new
// transaction and on a new attachment too), the generated text it prepares once is built again
// when what it is built from changes, and the text it reports as run is the one it ran.
#include <gtest/gtest.h>

#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

const String NoException = u"(no exception)";

class RowWriteReuseDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                   "NOTE VARCHAR(20));"
                   "INSERT INTO ORGS VALUES (1, 'one', 'single');"
                   "INSERT INTO ORGS VALUES (2, 'two', 'twin');"
                   "INSERT INTO ORGS VALUES (3, 'three', 'twin');"
                   "INSERT INTO ORGS VALUES (4, 'four', NULL);"});
  }
  // One value read through the test's transaction ("<none>" without a row, "<null>" for NULL).
  String Stored(const String& Column, Integer Id) {
    auto* R = new TDA_Dataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(u"SELECT " + Column + u" FROM ORGS WHERE ID = " + IntToStr(Id));
    R->Open();
    String V = u"<none>";
    if (!R->Eof())
      V = R->Fields()->Columns(0)->IsNull() ? String(u"<null>")
                                            : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
  void EditName(TDA_Dataset* D, const String& Name) {
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  String Last(TDA_Dataset* D) { return D->UpdateSQL()->LastExecutedSQL(ukiModify); }
};

// The walk writes row 1, then row 2, whose text finds rows 2 and 3 (they share the note it
// searches by): that write is undone before it is reported, row 1 stays written in the
// transaction. The same holds in the next transaction and after the connection attached anew,
// where the save point statements prepared before are gone with their attachment.
TEST_F(RowWriteReuseDbTest, AFailingRowOfACachedApplyLeavesNothingOfItselfAndTheEarlierRowsStay) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME, NOTE FROM ORGS ORDER BY ID");
  Q->SetRequestLive(true);
  Q->SetCachedUpdates(true);
  Q->GetEditSQL()->SetText(u"UPDATE ORGS SET NAME = :NAME WHERE NOTE = :OLD_NOTE");
  for (const char* Round : {"first transaction", "next transaction", "new attachment"}) {
    SCOPED_TRACE(Round);
    if (std::string(Round) == "new attachment") {
      Db->Disconnect();
      Db->Connect();
    }
    if (!Q->Active()) Q->Open();
    Q->First();
    EditName(Q, u"first");
    Q->Next();
    EditName(Q, u"second");
    EXPECT_EQ(testsupport::MessageOf([&] { Q->ApplyUpdates(); }), u"Multiple records updated");
    EXPECT_EQ(Stored(u"NAME", 1), u"first");
    EXPECT_EQ(Stored(u"NAME", 2), u"two");
    EXPECT_EQ(Stored(u"NAME", 3), u"three");
    Tr->Rollback();
    Q->CancelUpdates();
  }
  // A write that finds one row still stands after all this.
  if (!Q->Active()) Q->Open();
  Q->First();
  EditName(Q, u"only");
  EXPECT_EQ(testsupport::MessageOf([&] { Q->ApplyUpdates(); }), NoException);
  EXPECT_EQ(Stored(u"NAME", 1), u"only");
  delete Q;
}

// The generated UPDATE is prepared once and run for every row; a change of what it is built
// from (the RETURNING setting, the update mode, the dataset's SQL and so its columns) gives the
// next row a text built anew, never the one held.
TEST_F(RowWriteReuseDbTest, AGeneratedTextIsBuiltAgainWhenWhatItIsBuiltFromChanges) {
  auto* D = new TDA_Dataset(Session);
  D->SetConnection(Db);
  D->SetTransaction(Tr);
  D->SetSQLText(u"SELECT ID, NAME FROM ORGS WHERE ID = 1");
  D->SetRequestLive(true);
  D->SetUpdateModeEdit(umAllWhereKey);
  D->Open();
  EditName(D, u"a");
  EXPECT_NE(Last(D).find(u"RETURNING"), String::npos) << StringToUtf8(Last(D));
  EditName(D, u"b");  // the same text again
  EXPECT_EQ(Stored(u"NAME", 1), u"b");
  D->SetUseReturningClause(false);
  EditName(D, u"c");
  EXPECT_EQ(Last(D).find(u"RETURNING"), String::npos) << StringToUtf8(Last(D));
  EXPECT_EQ(Stored(u"NAME", 1), u"c");
  // Both insert modes write every column; the text names the mode it was built for.
  for (auto [Mode, Id] : {std::pair{umAllWhereKey, 10}, std::pair{umAllWhereAll, 11}}) {
    D->SetUpdateModeInsert(Mode);
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"NAME")->SetAsString(u"new");
    D->Post();
    const String Insert = D->UpdateSQL()->LastExecutedSQL(ukiInsert);
    EXPECT_NE(Insert.find(Mode == umAllWhereKey ? u"with UpdateMode umAllWhereKey */"
                                                : u"with UpdateMode umAllWhereAll */"),
              String::npos)
        << StringToUtf8(Insert);
    EXPECT_EQ(Stored(u"NAME", Id), u"new");
  }
  // Another statement, other columns: NOTE is written, NAME is not even named.
  D->Close();
  D->SetSQLText(u"SELECT ID, NOTE FROM ORGS WHERE ID = 1");
  D->Open();
  D->Edit();
  D->FieldByName(u"NOTE")->SetAsString(u"noted");
  D->Post();
  EXPECT_NE(Last(D).find(u"NOTE"), String::npos) << StringToUtf8(Last(D));
  EXPECT_EQ(Last(D).find(u"NAME"), String::npos) << StringToUtf8(Last(D));
  EXPECT_EQ(Stored(u"NOTE", 1), u"noted");
  EXPECT_EQ(Stored(u"NAME", 1), u"c");
  delete D;
}

// What ran is reported as it was given: the prepared text trimmed with ";", the texts run at
// once under their heading, each trimmed with ";" and one per line, also after several rows.
TEST_F(RowWriteReuseDbTest, LastExecutedSqlIsTheTextThatRan) {
  struct Case {
    TDA_UpdateMode Mode;
    bool Returning;
    const char16_t* Expected;
  };
  const Case Cases[] = {
      {umAllWhereKey, false,
       u"/* ZOZ System EditSQL with UpdateMode umAllWhereKey */\r\n"
       u"UPDATE ORGS\r\n"
       u"  SET ORGS.ID = ?/* NEW.ORGS.ID */\r\n"
       u"    , ORGS.NAME = ?/* NEW.ORGS.NAME */\r\n"
       u"    , ORGS.NOTE = ?/* NEW.ORGS.NOTE */\r\n"
       u"WHERE ORGS.ID = ?/* OLD.ORGS.ID */;"},
      {umModWhereKey, true,
       u"\r\n/* Execute Immediate */\r\n"
       u"/* ZOZ System EditSQL with UpdateMode umModWhereKey */\r\n"
       u"UPDATE ORGS\r\n"
       u"  SET ORGS.ID = ?/* NEW.ORGS.ID */\r\n"
       u"    , ORGS.NAME = ?/* NEW.ORGS.NAME */\r\n"
       u"WHERE ORGS.ID = ?/* OLD.ORGS.ID */\r\n"
       u"RETURNING ID\r\n"
       u"        , NAME\r\n"
       u"        , NOTE;"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Mode));
    auto* D = new TDA_Dataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, NAME, NOTE FROM ORGS WHERE ID IN (2, 3)");
    D->SetRequestLive(true);
    D->SetUpdateModeEdit(C.Mode);
    D->SetUseReturningClause(C.Returning);
    D->Open();
    EditName(D, u"x");
    D->Next();
    EditName(D, u"y");
    EXPECT_EQ(Last(D), String(C.Expected)) << StringToUtf8(Last(D));
    EXPECT_EQ(Stored(u"NAME", 3), u"y");
    delete D;
    Tr->Rollback();
  }
}

}  // namespace
