// Editing and posting a dataset on an embedded database through the application's own DML: the
// road of one row (edit, insert, delete), the guards, the row count checks and their rollback,
// RETURNING values, the retry loop's reactions (no bound: the handler stops it), a post that fails after its DML
// ran, and a second attachment that locks or deletes the row being written.
#include <gtest/gtest.h>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Handlers.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "query_db_fixture.h"

namespace {

class TEditDataset : public TDA_Dataset {
public:
  using TDA_Dataset::TDA_Dataset;
  // A row write that fails before its DML runs, or after it ran on the server.
  enum TFail { NoFailure, BeforeDml, AfterDml } Fail = NoFailure;
  // So many writes are refused with a library error before one goes through.
  Integer RefuseWrites = 0;
  bool SysEditCursorRow() override {
    if (RefuseWrites > 0) {
      --RefuseWrites;
      throw EDA_Error(u"write refused");
    }
    if (Fail == BeforeDml) throw Exception(u"failed before the write");
    const bool Written = TDA_Dataset::SysEditCursorRow();
    if (Fail == AfterDml) throw Exception(u"failed after the write");
    return Written;
  }
};

class DatasetEditDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                   "NOTE VARCHAR(20));"
                   "INSERT INTO ORGS VALUES (1, 'one', NULL);"
                   "INSERT INTO ORGS VALUES (2, 'two', NULL);"
                   "INSERT INTO ORGS VALUES (3, 'three', NULL);"
                   "CREATE TABLE PAIRS (A INTEGER, B VARCHAR(10));"
                   "INSERT INTO PAIRS VALUES (NULL, 'x');"
                   "CREATE TABLE STOCK (ID INTEGER NOT NULL PRIMARY KEY,"
                   " QTY INTEGER CONSTRAINT QTY_NOT_NEGATIVE CHECK (QTY >= 0));"
                   "INSERT INTO STOCK VALUES (1, 5);"
                   "CREATE TABLE SHARED (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20),"
                   " NOTE VARCHAR(20));"
                   "INSERT INTO SHARED VALUES (1, 'ours', NULL);"
                   "CREATE TABLE STEPS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20),"
                   " NOTE VARCHAR(20));"
                   "INSERT INTO STEPS VALUES (1, 'one', NULL);"
                   "INSERT INTO STEPS VALUES (2, 'two', NULL);"
                   "CREATE TABLE REQ (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) NOT NULL,"
                   " CODE INTEGER DEFAULT 5 NOT NULL);"
                   "INSERT INTO REQ VALUES (1, 'one', 1);"});
  }
  TEditDataset* NewDataset(const String& Where = u"") {
    auto* D = new TEditDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, NAME, NOTE FROM ORGS " + Where + u" ORDER BY ID");
    D->GetEditSQL()->SetText(u"UPDATE ORGS SET NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID");
    D->GetInsertSQL()->SetText(u"INSERT INTO ORGS (ID, NAME) VALUES (:ID, :NAME)");
    D->GetDeleteSQL()->SetText(u"DELETE FROM ORGS WHERE ID = :OLD_ID");
    return D;
  }
  // The stored name of a row, read through the same transaction ("" when the row is gone).
  String StoredName(Integer Id, const String& Table = u"ORGS") {
    auto* R = new TEditDataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(u"SELECT NAME FROM " + Table + u" WHERE ID = " + IntToStr(Id));
    R->Open();
    const String N = R->Eof() ? String(u"<none>") : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return N;
  }
};

TEST_F(DatasetEditDbTest, EditPostAndCancelThroughTheGivenDml) {
  TEditDataset* D = NewDataset();
  D->Open();
  EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), u"Cannot Post current Row");
  D->PostRetaining();  // browsing: nothing to post, no error
  EXPECT_TRUE(D->CanEdit());
  D->Edit();
  EXPECT_EQ(D->State(), dssEdit);
  D->FieldByName(u"NAME")->SetAsString(u"first");
  D->Cancel();
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"one");
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"uno");
  D->Post();
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_EQ(D->WasPostSuccessful(), 1);
  EXPECT_TRUE(D->DatasetFlags().Contains(dsfEditWasPosted));
  EXPECT_EQ(StoredName(1), u"uno");
  EXPECT_EQ(D->UpdateSQL()->LastExecutedSQL(ukiModify),
            u"/* ZOZ Custom EditSQL */\r\n"
            u"UPDATE ORGS SET NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID;");
}

TEST_F(DatasetEditDbTest, WithoutDmlOrRequestLiveNothingCanBeChanged) {
  auto* D = new TEditDataset(Session);
  D->SetConnection(Db);
  D->SetTransaction(Tr);
  D->SetSQLText(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
  D->Open();
  EXPECT_FALSE(D->CanEdit());
  EXPECT_FALSE(D->CanDelete());
  EXPECT_EQ(testsupport::MessageOf([&] { D->Edit(); }), u"Cannot Edit current Row");
  EXPECT_EQ(testsupport::MessageOf([&] { D->Delete(); }), u"Cannot delete current Row");
  EXPECT_EQ(testsupport::MessageOf([&] { D->Cancel(); }), u"Cannot cancel current Row");
  EXPECT_EQ(D->State(), dssBrowse);
}

TEST_F(DatasetEditDbTest, InsertAndDeleteWithConfirmation) {
  TEditDataset* D = NewDataset();
  D->Open();
  D->Insert();
  EXPECT_EQ(D->State(), dssInsert);
  D->FieldByName(u"ID")->SetAsInteger(7);
  D->FieldByName(u"NAME")->SetAsString(u"seven");
  D->Post();
  EXPECT_EQ(StoredName(7), u"seven");
  EXPECT_TRUE(D->DatasetFlags().Contains(dsfInsertWasPosted));

  TEditDataset* E = NewDataset(u"WHERE ID = 7");
  E->Open();
  bool Confirm = false;
  E->SetOnConfirmDelete([&](TDA_Dataset*, bool& Ok) { Ok = Confirm; });
  EXPECT_THROW(E->Delete(), EAbort);  // declined: silent, the row stays
  EXPECT_EQ(E->State(), dssBrowse);
  EXPECT_EQ(StoredName(7), u"seven");
  Confirm = true;
  E->Delete();
  EXPECT_EQ(StoredName(7), u"<none>");
}

TEST_F(DatasetEditDbTest, RowCountOtherThanOneIsUndoneBeforeItIsReported) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"UPDATE ORGS SET NAME = :NAME WHERE ID >= :OLD_ID", u"Multiple records updated"},
      {u"UPDATE ORGS SET NAME = :NAME WHERE ID = -:OLD_ID", u"Record was not located to update"},
  };
  for (const Case& C : Cases) {
    TEditDataset* D = NewDataset();
    D->GetEditSQL()->SetText(C.Sql);
    D->Open();
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(u"changed");
    EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), C.Message);
    EXPECT_EQ(D->State(), dssEdit);  // the values stay for the user to correct
    for (Integer Id : {1, 2, 3}) EXPECT_NE(StoredName(Id), u"changed");
    D->Cancel();
  }
}

// The same for a new row and a delete: an INSERT that wrote no row or several, a DELETE that
// found none or several, is undone and reported; the new row stays for the user to correct, the
// row to delete stays the dataset's row, and the server holds what it held.
TEST_F(DatasetEditDbTest, AnInsertOrDeleteOfAnotherRowCountIsUndoneAndReported) {
  struct TCase {
    const char* What;
    bool Insert;
    const char16_t* Sql;
    const char16_t* Message;
  } Cases[] = {
      {"an insert that wrote no row", true,
       u"INSERT INTO ORGS (ID, NAME) SELECT :ID, :NAME FROM RDB$DATABASE WHERE 1 = 0",
       u"Record was not inserted"},
      {"an insert that wrote two rows", true,
       u"INSERT INTO ORGS (ID, NAME) SELECT ID + 100 + :ID, :NAME FROM ORGS WHERE ID <= 2",
       u"Multiple records inserted"},
      {"an insert that wrote one row", true, u"INSERT INTO ORGS (ID, NAME) VALUES (:ID, :NAME)",
       u"(no exception)"},
      {"a delete that found no row", false, u"DELETE FROM ORGS WHERE ID = -:OLD_ID",
       u"Record was not located to delete"},
      {"a delete that found three rows", false, u"DELETE FROM ORGS WHERE ID >= :OLD_ID",
       u"Multiple records deleted"},
      {"a delete that found one row", false, u"DELETE FROM ORGS WHERE ID = :OLD_ID",
       u"(no exception)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const bool Fails = String(C.Message) != u"(no exception)";
    TEditDataset* D = NewDataset();
    (C.Insert ? D->GetInsertSQL() : D->GetDeleteSQL())->SetText(C.Sql);
    D->Open();
    if (C.Insert) {
      D->Insert();
      D->FieldByName(u"ID")->SetAsInteger(7);
      D->FieldByName(u"NAME")->SetAsString(u"seven");
      EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), C.Message);
      if (Fails) {
        EXPECT_EQ(D->State(), dssInsert);
        EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"seven");
      }
      EXPECT_EQ(StoredName(7), Fails ? u"<none>" : u"seven");
      for (Integer Id : {107, 108, 109}) EXPECT_EQ(StoredName(Id), u"<none>") << Id;
      if (Fails) D->Cancel();
    } else {
      D->SetOnConfirmDelete([](TDA_Dataset*, bool& Ok) { Ok = true; });
      EXPECT_EQ(testsupport::MessageOf([&] { D->Delete(); }), C.Message);
      if (Fails) {
        EXPECT_EQ(D->State(), dssBrowse);
        EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 1);
      }
      EXPECT_EQ(StoredName(1), Fails ? u"one" : u"<none>");
      EXPECT_EQ(StoredName(2), u"two");
      EXPECT_EQ(StoredName(3), u"three");
    }
    delete D;
    Tr->Rollback();
  }
}

TEST_F(DatasetEditDbTest, APostThatFailsOnceItsDmlRanEndsAsAPostAndRaises) {
  // Failing before the DML, the post leaves the row in the edit for the user to correct;
  // failing after it ran on the server, the after-post steps run (the dataset browses,
  // AfterPost and AfterPosted fire) and then the error is raised all the same.
  struct TCase {
    TEditDataset::TFail Fail;
    String Message;
    TDA_DatasetState State;
    std::string Events;
    String Stored;
  };
  const TCase Cases[] = {
      {TEditDataset::BeforeDml, u"failed before the write", dssEdit, "", u"two"},
      {TEditDataset::AfterDml, u"failed after the write", dssBrowse, "AfterPost AfterPosted ",
       u"changed"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Message));
    TEditDataset* D = NewDataset();
    std::string Events;
    D->SetAfterPost([&](TDA_Dataset*) { Events += "AfterPost "; });
    D->SetAfterPosted([&](TDA_Dataset*) { Events += "AfterPosted "; });
    D->Open();
    D->Next();
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(u"changed");
    D->Fail = C.Fail;
    EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), C.Message);
    EXPECT_EQ(D->State(), C.State);
    EXPECT_EQ(Events, C.Events);
    EXPECT_EQ(StoredName(2), C.Stored);
    if (D->State() == dssEdit) D->Cancel();
    delete D;
    Tr->Rollback();
  }
}

TEST_F(DatasetEditDbTest, ReturningValuesReachTheRowAndAllNullIsSuccess) {
  TEditDataset* D = NewDataset(u"WHERE ID = 2");
  D->GetEditSQL()->SetText(
      u"UPDATE ORGS SET NAME = :NAME, NOTE = UPPER(:NAME) WHERE ID = :OLD_ID RETURNING NOTE");
  D->Open();
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"dos");
  D->Post();
  EXPECT_EQ(D->FieldByName(u"NOTE")->GetAsString(), u"DOS");
  D->GetEditSQL()->SetText(u"UPDATE ORGS SET NOTE = NULL WHERE ID = :OLD_ID RETURNING NOTE");
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"dos");
  D->Post();  // one row, the returned value NULL: a success
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_TRUE(D->FieldByName(u"NOTE")->IsNull());
}

TEST_F(DatasetEditDbTest, InvalidParameterNameIsReported) {
  TEditDataset* D = NewDataset();
  D->GetEditSQL()->SetText(u"UPDATE ORGS SET NAME = :NOSUCH WHERE ID = :OLD_ID");
  D->Open();
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"x");
  EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }),
            u"Invalid custom DML column reference: NOSUCH");
}

// A text that cannot be bound, or that the server refuses, is refused at every post (it is never
// kept half bound), and once the application corrects it the same edit posts.
TEST_F(DatasetEditDbTest, ARefusedTextIsRefusedAgainAndACorrectedOnePosts) {
  for (const char16_t* Bad : {u"UPDATE ORGS SET NAME = :NAME, NOTE = :NOSUCH WHERE ID = :OLD_ID",
                              u"UPDATE ORGS SET NAME = :NAME WHERE NOSUCHCOLUMN = :OLD_ID"}) {
    SCOPED_TRACE(StringToUtf8(Bad));
    TEditDataset* D = NewDataset(u"WHERE ID = 2");
    D->GetEditSQL()->SetText(Bad);
    D->Open();
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(u"x");
    const String First = testsupport::MessageOf([&] { D->Post(); });
    EXPECT_NE(First, u"(no exception)");
    EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), First);
    EXPECT_EQ(D->State(), dssEdit);
    EXPECT_EQ(StoredName(2), u"two");
    D->GetEditSQL()->SetText(u"UPDATE ORGS SET NAME = :NAME WHERE ID = :OLD_ID");
    EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), u"(no exception)");
    EXPECT_EQ(StoredName(2), u"x");
    delete D;
    Tr->Rollback();
  }
}

TEST_F(DatasetEditDbTest, ErrorReactionsAndRetriesUntilTheHandlerStops) {
  TEditDataset* D = NewDataset();
  D->Open();
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"x");
  int Calls = 0;
  TDA_DataAction Answer = dacRetry;
  D->SetOnPostError([&](TDA_Dataset*, EDA_Error&, TDA_DataAction& A) {
    ++Calls;
    A = Answer;
  });
  // Retried for as long as the handler asks: the 151st attempt writes the row.
  D->RefuseWrites = 150;
  D->Post();
  EXPECT_EQ(Calls, 150);
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_EQ(StoredName(1), u"x");
  // A failure the handler stops: abort ends the post silently, fail lets the error stand.
  D->GetEditSQL()->SetText(u"UPDATE ORGS SET NAME = :NAME WHERE ID >= :OLD_ID");
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"y");
  Calls = 0;
  Answer = dacAbort;
  EXPECT_THROW(D->Post(), EAbort);
  EXPECT_EQ(D->State(), dssEdit);
  EXPECT_EQ(Calls, 1);
  Answer = dacFail;
  EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), u"Multiple records updated");
  EXPECT_EQ(D->State(), dssEdit);
  EXPECT_EQ(Calls, 2);
  TDA_UpdateAction Seen = uacApplied;
  D->SetOnPostError(nullptr);
  D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
    Seen = A;
    A = uacSkip;  // without cached updates the error still reaches the caller
  });
  EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), u"Multiple records updated");
  EXPECT_EQ(Seen, uacFail);
  EXPECT_EQ(StoredName(2), u"two");
}

TEST_F(DatasetEditDbTest, SecondAttachmentLocksOrDeletesTheRow) {
  TDA_Transaction* Tr2 = nullptr;
  Connect(Tr2);
  Tr2->StartTransaction();
  Tr2->ExecuteImmediate(u"UPDATE ORGS SET NAME = 'held' WHERE ID = 3", true);
  TEditDataset* D = NewDataset(u"WHERE ID = 3");
  D->Open();
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"mine");
  try {
    D->Post();
    ADD_FAILURE() << "the locked row was written";
  } catch (EDA_Error& E) {
    EXPECT_TRUE(E.Kind() == ekLockConflict || E.Kind() == ekUpdateConflict) << int(E.Kind());
  }
  EXPECT_EQ(D->State(), dssEdit);
  D->Cancel();
  Tr2->Rollback();
  Tr->Rollback();

  TEditDataset* G = NewDataset(u"WHERE ID = 1");
  G->Open();
  Tr2->StartTransaction();
  Tr2->ExecuteImmediate(u"DELETE FROM ORGS WHERE ID = 1", true);
  Tr2->Commit();
  G->Edit();
  G->FieldByName(u"NAME")->SetAsString(u"gone");
  EXPECT_EQ(testsupport::MessageOf([&] { G->Post(); }), u"Record was not located to update");
}

// Another user changes and commits the row between our edit and our post. A write whose
// conditions name the old values must then report the row as not found (read committed) or
// the server's update conflict (snapshot), never write over the other change; the IS NULL
// retry stands in for the application's text only when that text compared a NULL.
TEST_F(DatasetEditDbTest, ARowChangedByAnotherUserIsReportedNotOverwritten) {
  struct Case {
    const char* Name;
    bool Query;                // the published (buffered) query, else the plain dataset
    const char16_t* EditSql;   // nullptr: generated
    TDA_UpdateMode Mode;
    TDA_Isolation Isolation;
    const char16_t* Column;    // the column the user changes to "mine"
    const char16_t* TheirSet;  // the other user's committed change (nullptr: none)
    const char16_t* Message;   // the post's error (nullptr: an update conflict)
    const char16_t* Stored;    // NAME/NOTE afterwards
  };
  const char16_t* const CheckName =
      u"UPDATE SHARED SET NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID AND NAME = :OLD_NAME";
  const char16_t* const NotLocated = u"Record was not located to update";
  const char16_t* const Written = u"(no exception)";
  const Case Cases[] = {
      {"given text, read committed", false, CheckName, umAllCursorPos, tiCommitted, u"NAME",
       u"NAME = 'theirs'", NotLocated, u"theirs/<null>"},
      {"given text, snapshot", false, CheckName, umAllCursorPos, tiConcurrency, u"NAME",
       u"NAME = 'theirs'", nullptr, u"theirs/<null>"},
      // Built for this row with RETURNING, it runs at once and comes back without a row.
      {"generated, modified columns compared", false, nullptr, umModWhereMod, tiCommitted,
       u"NAME", u"NAME = 'theirs'", u"Statement failed to return results", u"theirs/<null>"},
      {"generated, at the cursor's position", false, nullptr, umAllCursorPos, tiCommitted,
       u"NAME", u"NAME = 'theirs'", NotLocated, u"theirs/<null>"},
      {"query, given text", true, CheckName, umAllWhereKey, tiCommitted, u"NAME",
       u"NAME = 'theirs'", NotLocated, u"theirs/<null>"},
      // The generated per-row text would find the row by ID and NOTE IS NULL alone.
      {"given text, a NULL column edited", false, CheckName, umModWhereMod, tiCommitted,
       u"NOTE", u"NAME = 'theirs'", NotLocated, u"theirs/<null>"},
      {"given text that compared a NULL", false,
       u"UPDATE SHARED SET NOTE = :NOTE WHERE ID = :OLD_ID AND NOTE = :OLD_NOTE", umModWhereMod,
       tiCommitted, u"NOTE", nullptr, Written, u"ours/mine"},
  };
  TDA_Transaction* Tr2 = nullptr;
  Connect(Tr2);
  auto Stored = [&] {
    auto* R = new TEditDataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(u"SELECT NAME, NOTE FROM SHARED WHERE ID = 1");
    R->Open();
    String V;
    for (Integer i = 0; i < 2; ++i) {
      TDA_Column* C = R->Fields()->Columns(i);
      V += (i ? u"/" : u"") + (C->IsNull() ? String(u"<null>") : C->GetAsString());
    }
    delete R;
    return V;
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (Tr->Started()) Tr->Rollback();
    Tr->SetIsolation(C.Isolation);
    TDA_Dataset* D = C.Query ? static_cast<TDA_Dataset*>(new TDA_Query(Session))
                             : new TEditDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, NAME, NOTE FROM SHARED WHERE ID = 1");
    if (C.EditSql)
      D->GetEditSQL()->SetText(C.EditSql);
    else
      D->SetRequestLive(true);
    D->SetUpdateModeEdit(C.Mode);
    D->Open();
    D->Edit();
    D->FieldByName(C.Column)->SetAsString(u"mine");
    if (C.TheirSet) {
      Tr2->StartTransaction();
      Tr2->ExecuteImmediate(u"UPDATE SHARED SET " + String(C.TheirSet) + u" WHERE ID = 1", true);
      Tr2->Commit();
    }
    if (C.Message) {
      EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), C.Message);
    } else {
      try {
        D->Post();
        ADD_FAILURE() << "the changed row was written";
      } catch (EDA_Error& E) {
        EXPECT_EQ(E.Kind(), ekUpdateConflict) << StringToUtf8(E.Message());
      }
    }
    EXPECT_EQ(D->State(), C.Message == Written ? dssBrowse : dssEdit);
    if (D->State() == dssEdit) D->Cancel();
    Tr->Commit();  // whatever a failed post left behind would now stay
    EXPECT_EQ(Stored(), C.Stored);
    Tr->Commit();
    Tr2->StartTransaction();
    Tr2->ExecuteImmediate(u"UPDATE SHARED SET NAME = 'ours', NOTE = NULL WHERE ID = 1", true);
    Tr2->Commit();
    delete D;
  }
  Tr->SetIsolation(tiCommitted);
}

TEST_F(DatasetEditDbTest, GeneratedTextWritesColumnNamesNotAliasesAndIsNullPerRow) {
  auto* D = new TEditDataset(Session);
  D->SetConnection(Db);
  D->SetTransaction(Tr);
  D->SetSQLText(u"SELECT O.ID, O.NAME AS N, O.NOTE FROM ORGS O WHERE O.ID = 2");
  D->SetRequestLive(true);
  D->SetUpdateModeEdit(umAllWhereKey);
  D->SetUpdateModeDelete(umAllWhereKey);
  D->SetUseReturningClause(false);
  D->Open();
  String Text;
  bool WroteNull = true;
  TDA_GeneratedDML G;
  // The primary key finds the row; the select-list alias never reaches the SET list.
  ASSERT_TRUE(D->UpdateSQL()->GetSQLText(ukiModify, Text, String(), false, WroteNull, G));
  EXPECT_EQ(Text,
            u"/* ZOZ System EditSQL with UpdateMode umAllWhereKey */\r\n"
            u"UPDATE ORGS O\r\n"
            u"  SET O.ID = ?/* NEW.O.ID */\r\n"
            u"    , O.NAME = ?/* NEW.O.NAME */\r\n"
            u"    , O.NOTE = ?/* NEW.O.NOTE */\r\n"
            u"WHERE O.ID = ?/* OLD.O.ID */");
  EXPECT_FALSE(WroteNull);
  EXPECT_EQ(G.ActionCount, 3);
  EXPECT_EQ(G.Binds.size(), 4u);
  // With A as the key (old value NULL): a parameter in the prepared text, IS NULL per row.
  auto* P = new TEditDataset(Session);
  P->SetConnection(Db);
  P->SetTransaction(Tr);
  P->SetSQLText(u"SELECT A, B FROM PAIRS");
  P->KeyLinks()->SetText(u"A");
  P->SetRequestLive(true);
  P->SetUpdateModeDelete(umAllWhereKey);
  P->Open();
  ASSERT_TRUE(P->UpdateSQL()->GetSQLText(ukiDelete, Text, String(), false, WroteNull, G));
  EXPECT_EQ(Text, u"/* ZOZ System DeleteSQL with UpdateMode umAllWhereKey */\r\n"
                  u"DELETE FROM PAIRS\r\nWHERE PAIRS.A = ?/* OLD.PAIRS.A */");
  EXPECT_FALSE(WroteNull);
  // Only IS NULL conditions: nothing to bind, so nothing can be generated.
  EXPECT_FALSE(P->UpdateSQL()->GetSQLText(ukiDelete, Text, String(), true, WroteNull, G));
  EXPECT_TRUE(WroteNull);
}

// A row write the server refuses: the error keeps the server's own text, which names the
// constraint and the table, and carries the statement that was written, through the given DML
// and through the generated one.
TEST_F(DatasetEditDbTest, ARefusedRowWriteCarriesTheServersTextAndTheStatement) {
  for (bool Given : {true, false}) {
    SCOPED_TRACE(Given ? "given DML" : "generated DML");
    auto* D = new TEditDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, QTY FROM STOCK");
    if (Given)
      D->GetEditSQL()->SetText(u"UPDATE STOCK SET QTY = :QTY WHERE ID = :OLD_ID");
    else
      D->SetRequestLive(true);
    D->Open();
    D->Edit();
    D->FieldByName(u"QTY")->SetAsInteger(-1);
    try {
      D->Post();
      ADD_FAILURE() << "the refused row was written";
    } catch (EDA_ISCError& E) {
      const std::string Msg = StringToUtf8(E.Message());
      EXPECT_NE(Msg.find("QTY_NOT_NEGATIVE"), std::string::npos) << Msg;
      EXPECT_NE(Msg.find("STOCK"), std::string::npos) << Msg;
      const std::string Sql = StringToUtf8(E.SQL()->Text());
      EXPECT_NE(Sql.find("UPDATE STOCK"), std::string::npos) << Sql;
    }
    EXPECT_EQ(D->State(), dssEdit);
    D->Cancel();
    delete D;
  }
}

// ---- The pessimistic lock meets another writer -------------------------------------------------

// A lock that another transaction refuses reaches OnEditError and the caller as the server's own
// error, so that a handler can offer a retry by its kind; a row gone meanwhile is reported as not
// found, as any write that finds no row.
TEST_F(DatasetEditDbTest, APessimisticLockRefusedByTheServerKeepsTheServersError) {
  struct Case {
    const char* What;
    const char16_t* TheirWrite;
    bool Commit;               // the other writer commits (else it holds the row)
    const char16_t* Message;   // nullptr: the server's conflict error
  } Cases[] = {
      {"row held by another attachment", u"UPDATE ORGS SET NAME = 'held' WHERE ID = 50", false,
       nullptr},
      {"row deleted and committed by another", u"DELETE FROM ORGS WHERE ID = 50", true,
       u"Record was not located to update"},
  };
  TDA_Transaction* Tr2 = nullptr;
  Connect(Tr2);
  Tr2->StartTransaction();
  Tr2->ExecuteImmediate(u"INSERT INTO ORGS (ID, NAME) VALUES (50, 'fifty')", true);
  Tr2->Commit();
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM ORGS WHERE ID = 50");
    Q->SetName(u"Orgs");
    Q->SetRequestLive(true);
    Q->SetPessimisticLocking(true);
    Q->Open();
    Tr2->StartTransaction();
    Tr2->ExecuteImmediate(C.TheirWrite, true);
    if (C.Commit) Tr2->Commit();
    TDA_ErrorKind Seen = ekOther;
    int Asked = 0;
    Q->SetOnEditError([&](TDA_Dataset*, EDA_Error& E, TDA_DataAction&) {
      ++Asked;
      Seen = E.Kind();
    });
    try {
      Q->Edit();
      ADD_FAILURE() << "the lock was taken";
    } catch (EDA_Error& E) {
      if (!C.Message) {
        EXPECT_TRUE(E.Kind() == ekLockConflict || E.Kind() == ekDeadlock ||
                    E.Kind() == ekUpdateConflict)
            << int(E.Kind()) << " " << testsupport::U8(E.Message());
        EXPECT_EQ(E.Message().find(u"locked by another user"), String::npos);
      } else {
        EXPECT_EQ(E.Message(), C.Message);
      }
      EXPECT_EQ(Seen, E.Kind());
    }
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_FALSE(Q->IsRowLocked());
    if (Tr2->Started()) Tr2->Rollback();
    delete Q;
    Tr->Rollback();
  }
}

}  // namespace

// The before and after events of each operation, in their order and once each, and the state the
// operation ends in, on a query writing through its own DML (as the settings tables do). A
// handler named in Raise throws once it has logged itself.
namespace {
struct TEventLog {
  String Text;
  String Raise;
  void Hook(TDA_Query* Q) {
    auto Log = [this](const String& Name) {
      return [this, Name](TDA_Dataset*) {
        Text += (Text.empty() ? u"" : u" ") + Name;
        if (Name == Raise) throw Exception(Name + u" refused");
      };
    };
    Q->SetBeforeEdit(Log(u"BeforeEdit"));
    Q->SetAfterEdit(Log(u"AfterEdit"));
    Q->SetBeforeInsert(Log(u"BeforeInsert"));
    Q->SetAfterInsert(Log(u"AfterInsert"));
    Q->SetOnNewRecord(Log(u"NewRecord"));
    Q->SetBeforeDelete(Log(u"BeforeDelete"));
    Q->SetAfterDelete(Log(u"AfterDelete"));
    Q->SetBeforePost(Log(u"BeforePost"));
    Q->SetAfterPost(Log(u"AfterPost"));
    Q->SetAfterPosted(Log(u"AfterPosted"));
    Q->SetBeforeCancel(Log(u"BeforeCancel"));
    Q->SetAfterCancel(Log(u"AfterCancel"));
  }
};
}  // namespace

TEST_F(DatasetEditDbTest, EachOperationFiresItsEventsInOrderAndEndsInItsState) {
  struct Case {
    const char* Name;
    String Raise;  // the event whose handler throws
    std::function<void(TDA_Query*)> Steps;
    String Events;
    TDA_DatasetState State;
    String Stored1;  // row 1's stored name afterwards
    String Error;    // what the steps raised ("" for nothing)
  };
  auto SetName = [](TDA_Query* Q, const String& V) { Q->FieldByName(u"NAME")->SetAsString(V); };
  const Case Cases[] = {
      {"edit and post", u"",
       [&](TDA_Query* Q) { Q->Edit(); SetName(Q, u"uno"); Q->Post(); },
       u"BeforeEdit AfterEdit BeforePost AfterPost AfterPosted", dssBrowse, u"uno", u""},
      {"an unchanged edited row is cancelled by the browse check, not posted", u"",
       [&](TDA_Query* Q) { Q->Edit(); Q->CheckBrowseMode(); },
       u"BeforeEdit AfterEdit BeforeCancel AfterCancel", dssBrowse, u"one", u""},
      {"edit while editing does nothing", u"",
       [&](TDA_Query* Q) { Q->Edit(); Q->Edit(); },
       u"BeforeEdit AfterEdit", dssEdit, u"one", u""},
      {"insert and cancel", u"",
       [&](TDA_Query* Q) { Q->Insert(); Q->Cancel(); },
       u"BeforeInsert NewRecord AfterInsert BeforeCancel AfterCancel", dssBrowse, u"one", u""},
      {"an insert posts the changed edit first, after its before-event", u"",
       [&](TDA_Query* Q) { Q->Edit(); SetName(Q, u"uno"); Q->Insert(); },
       u"BeforeEdit AfterEdit BeforeInsert BeforePost AfterPost AfterPosted NewRecord AfterInsert",
       dssInsert, u"uno", u""},
      {"a refused after-edit cancels the edit", u"AfterEdit",
       [&](TDA_Query* Q) { Q->Edit(); },
       u"BeforeEdit AfterEdit BeforeCancel AfterCancel", dssBrowse, u"one", u"AfterEdit refused"},
      {"a refused new-row handler cancels the insert", u"NewRecord",
       [&](TDA_Query* Q) { Q->Insert(); },
       u"BeforeInsert NewRecord BeforeCancel AfterCancel", dssBrowse, u"one", u"NewRecord refused"},
      {"a refused before-delete leaves state and row", u"BeforeDelete",
       [&](TDA_Query* Q) { Q->Delete(); },
       u"BeforeDelete", dssBrowse, u"one", u"BeforeDelete refused"},
      {"delete posts at once", u"",
       [&](TDA_Query* Q) { Q->Delete(); },
       u"BeforeDelete BeforePost AfterPost AfterPosted AfterDelete", dssBrowse, u"<none>", u""},
      {"delete of an edited row cancels the edit first", u"",
       [&](TDA_Query* Q) { Q->Edit(); SetName(Q, u"uno"); Q->Delete(); },
       u"BeforeEdit AfterEdit BeforeDelete BeforeCancel AfterCancel BeforePost AfterPost "
       u"AfterPosted AfterDelete",
       dssBrowse, u"<none>", u""},
      {"a refused before-post of a delete returns to browsing", u"BeforePost",
       [&](TDA_Query* Q) { Q->Delete(); },
       u"BeforeDelete BeforePost", dssBrowse, u"one", u"BeforePost refused"},
      {"without auto-post a delete waits, and a cancel keeps the row", u"",
       [&](TDA_Query* Q) { Q->SetAutoPostDelete(false); Q->Delete(); Q->Cancel(); },
       u"BeforeDelete AfterDelete BeforeCancel AfterCancel", dssBrowse, u"one", u""},
      {"without auto-post a refused after-delete cancels the delete", u"AfterDelete",
       [&](TDA_Query* Q) { Q->SetAutoPostDelete(false); Q->Delete(); },
       u"BeforeDelete AfterDelete BeforeCancel AfterCancel", dssBrowse, u"one",
       u"AfterDelete refused"},
      {"without auto-post a declined post stays deleting until the cancel", u"",
       [&](TDA_Query* Q) {
         Q->SetAutoPostDelete(false);
         Q->SetOnConfirmDelete([](TDA_Dataset*, bool& Ok) { Ok = false; });
         Q->Delete();
         EXPECT_THROW(Q->Post(), EAbort);
         EXPECT_EQ(Q->State(), dssDelete);
         Q->Cancel();
       },
       u"BeforeDelete AfterDelete BeforePost BeforeCancel AfterCancel", dssBrowse, u"one", u""},
      {"a connection on its way out cancels an unchanged edit", u"",
       [&](TDA_Query* Q) {
         Q->Edit();
         Db->Disconnect();
         Db->Connect();
       },
       u"BeforeEdit AfterEdit BeforeCancel AfterCancel", dssInactive, u"one", u""},
      {"a retaining post writes and keeps the edit; a cancel keeps what was written", u"",
       [&](TDA_Query* Q) {
         Q->Edit();
         SetName(Q, u"uno");
         Q->PostRetaining();
         EXPECT_EQ(Q->State(), dssEdit);
         SetName(Q, u"later");
         Q->Cancel();
         EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"uno");
       },
       u"BeforeEdit AfterEdit BeforePost AfterPost AfterPosted BeforeCancel AfterCancel",
       dssBrowse, u"uno", u""},
      {"a retaining post inside a post runs once, and the post writes the same new row", u"",
       [&](TDA_Query* Q) {
         Q->SetBeforePost([](TDA_Dataset* D) { D->PostRetaining(); });
         Q->Insert();
         Q->FieldByName(u"ID")->SetAsInteger(5);
         SetName(Q, u"five");
         Q->Post();
         EXPECT_EQ(StoredName(5, u"STEPS"), u"five");
         EXPECT_EQ(Q->RecordCount(), 3);
       },
       u"BeforeInsert NewRecord AfterInsert AfterPost AfterPosted AfterPost AfterPosted",
       dssBrowse, u"one", u""},
      {"a cancel inside before-cancel does nothing", u"",
       [&](TDA_Query* Q) {
         Q->SetBeforeCancel([](TDA_Dataset* D) { D->Cancel(); });
         Q->Edit();
         Q->Cancel();
       },
       u"BeforeEdit AfterEdit AfterCancel", dssBrowse, u"one", u""},
      {"a post inside before-post does nothing", u"",
       [&](TDA_Query* Q) {
         Q->SetBeforePost([](TDA_Dataset* D) { D->Post(); });
         Q->Edit();
         SetName(Q, u"uno");
         Q->Post();
       },
       u"BeforeEdit AfterEdit AfterPost AfterPosted", dssBrowse, u"uno", u""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, NOTE FROM STEPS ORDER BY ID");
    Q->GetEditSQL()->SetText(u"UPDATE STEPS SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO STEPS (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM STEPS WHERE ID = :OLD_ID");
    Q->Open();
    TEventLog Log;
    Log.Hook(Q);
    Log.Raise = C.Raise;
    String Error;
    try {
      C.Steps(Q);
    } catch (Exception& E) {
      Error = E.Message();
    }
    EXPECT_EQ(testsupport::U8(Error), testsupport::U8(C.Error));
    EXPECT_EQ(testsupport::U8(Log.Text), testsupport::U8(C.Events));
    EXPECT_EQ(Q->State(), C.State);
    EXPECT_EQ(testsupport::U8(StoredName(1, u"STEPS")), testsupport::U8(C.Stored1));
    Log.Raise = u"";
    if (Q->GetNeedToPost()) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// What a control reads before it lets the user type: each capability answers from the query's
// switches, its own DML and its statement, and Edit on a result with no row starts a new row
// only where one may be inserted.
TEST_F(DatasetEditDbTest, TheCapabilitiesFollowTheSwitchesTheDmlAndTheStatement) {
  struct Case {
    const char* Name;
    String Sql;
    std::function<void(TDA_Query*)> Shape;
    bool Open;  // opened, else only prepared
    bool Edit, Insert, Delete, Modify;
    String EditGives;  // Edit's error, or the state it starts as text
  };
  const String All = u"SELECT ID, NAME FROM STEPS ORDER BY ID";
  auto Dml = [](TDA_Query* Q) {
    Q->GetEditSQL()->SetText(u"UPDATE STEPS SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO STEPS (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM STEPS WHERE ID = :OLD_ID");
  };
  const Case Cases[] = {
      {"no DML, not live: only a new row", All, [](TDA_Query*) {}, true,
       false, true, false, false, u"Cannot Edit current Row"},
      {"edit DML alone makes the row editable", All,
       [](TDA_Query* Q) {
         Q->GetEditSQL()->SetText(u"UPDATE STEPS SET NAME = :NAME WHERE ID = :OLD_ID");
       },
       true, true, true, false, true, u"edit"},
      {"live without DML", All, [](TDA_Query* Q) { Q->SetRequestLive(true); }, true,
       true, true, true, true, u"edit"},
      {"read-only", All, [&](TDA_Query* Q) { Dml(Q); Q->SetReadOnly(true); }, true,
       false, false, false, false, u"Cannot Edit current Row"},
      {"the transaction is read-only", All,
       [&](TDA_Query* Q) {
         Dml(Q);
         Tr->SetReadOnly(true);
         (void)Q;
       },
       true, false, false, false, false, u"Cannot Edit current Row"},
      {"a read-only transaction for updates", All,
       [&](TDA_Query* Q) {
         Dml(Q);
         TDA_Transaction* U = NewTransaction(Db, /*LockWait=*/false);
         U->SetReadOnly(true);
         Q->SetTransactionForUpdates(U);
       },
       true, false, false, false, false, u"Cannot Edit current Row"},
      {"a writable transaction for updates beside a read-only one", All,
       [&](TDA_Query* Q) {
         Dml(Q);
         Tr->SetReadOnly(true);
         Q->SetTransactionForUpdates(NewTransaction(Db, /*LockWait=*/false));
       },
       true, true, true, true, true, u"edit"},
      {"all three prevented", All,
       [&](TDA_Query* Q) {
         Dml(Q);
         Q->SetPreventEditing(true);
         Q->SetPreventInserting(true);
         Q->SetPreventDeleting(true);
       },
       true, false, false, false, false, u"Cannot Edit current Row"},
      {"editing and deleting prevented: a current row cannot be changed", All,
       [&](TDA_Query* Q) {
         Dml(Q);
         Q->SetPreventEditing(true);
         Q->SetPreventDeleting(true);
       },
       true, false, true, false, false, u"Cannot Edit current Row"},
      {"the handler refuses edits only", All,
       [&](TDA_Query* Q) {
         Dml(Q);
         Q->SetOnGetCanModify([](TDA_Dataset*, TDA_DatasetCanModify Op, bool& Ok) {
           if (Op == cmEdit) Ok = false;
         });
       },
       true, false, true, true, false, u"Cannot Edit current Row"},
      {"no row: Edit starts an insert", u"SELECT ID, NAME FROM STEPS WHERE ID < 0",
       Dml, true, false, true, false, true, u"insert"},
      {"no row, inserting prevented: Edit is refused",
       u"SELECT ID, NAME FROM STEPS WHERE ID < 0",
       [&](TDA_Query* Q) { Dml(Q); Q->SetPreventInserting(true); }, true,
       false, false, false, false, u"Cannot Edit current Row"},
      {"prepared, not opened: Edit starts an insert", All, Dml, false,
       false, true, false, true, u"insert"},
      {"a join without a key relation or insert DML cannot insert",
       u"SELECT O.ID, O.NAME, S.QTY FROM STEPS O JOIN STOCK S ON S.ID = O.ID",
       [](TDA_Query* Q) { Q->SetRequestLive(true); }, true,
       false, false, false, false, u"Cannot Edit current Row"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(C.Sql);
    EXPECT_FALSE(Q->CanEdit() || Q->CanInsert() || Q->CanDelete() || Q->CanModify());
    C.Shape(Q);
    if (C.Open)
      Q->Open();
    else
      Q->Prepare();
    EXPECT_EQ(Q->CanEdit(), C.Edit);
    EXPECT_EQ(Q->CanInsert(), C.Insert);
    EXPECT_EQ(Q->CanDelete(), C.Delete);
    EXPECT_EQ(Q->CanModify(), C.Modify);
    const String Gives = testsupport::MessageOf([&] { Q->Edit(); });
    const String Got = Gives != u"(no exception)" ? Gives
                       : Q->State() == dssEdit   ? String(u"edit")
                       : Q->State() == dssInsert ? String(u"insert")
                                                 : String(u"other");
    EXPECT_EQ(testsupport::U8(Got), testsupport::U8(C.EditGives));
    if (Q->GetNeedToPost()) Q->Cancel();
    delete Q;
    if (Tr->Started()) Tr->Rollback();
    Tr->SetReadOnly(false);
  }
}

// A pessimistic lock that was all its transaction did is given back when the edit is cancelled:
// another user can write the row, and the next edit locks it again.
TEST_F(DatasetEditDbTest, ACancelledEditGivesBackALockThatWasItsTransactionsOnlyChange) {
  TDA_Transaction* Tr2 = nullptr;
  Connect(Tr2);
  // Whether the other user's write of row 1 goes through (false: refused as locked).
  auto OtherWrites = [&] {
    Tr2->StartTransaction();
    bool Ok = true;
    try {
      Tr2->ExecuteImmediate(u"UPDATE STEPS SET NOTE = 'other' WHERE ID = 1", true);
    } catch (EDA_Error&) {
      Ok = false;
    }
    Tr2->Rollback();
    return Ok;
  };
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM STEPS WHERE ID = 1");
  Q->SetRequestLive(true);
  Q->SetPessimisticLocking(true);
  Q->Open();
  for (int Round = 1; Round <= 2; ++Round) {
    SCOPED_TRACE(Round);
    Q->Edit();
    EXPECT_TRUE(Q->IsRowLocked());
    EXPECT_FALSE(OtherWrites());
    Q->Cancel();
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_FALSE(Q->IsRowLocked());
    EXPECT_TRUE(OtherWrites());
  }
  delete Q;
  Tr->Rollback();
}

// The delete prompt: the program's own handler decides first; else the user's answer through
// the application handler, where only yes (1 or 6) deletes and anything else ends the delete
// silently with the row kept.
TEST_F(DatasetEditDbTest, TheDeletePromptDeletesOnlyOnYes) {
  struct TPrompting : TDA_ApplicationHandler {
    TPrompting() : TDA_ApplicationHandler(nullptr) {}
    TModalResult Answer = 0;
    int Asked = 0;
    TObject* Sender = nullptr;
    String Message;
    Integer Kind = -1;
    bool AllowCancel = true;
    TModalResult PromptUser(TObject* S, const String& M, Integer K, bool A) override {
      ++Asked;
      Sender = S;
      Message = M;
      Kind = K;
      AllowCancel = A;
      return Answer;
    }
  } Handler;
  TDA_ApplicationHandler* Was = DA_ApplicationHandler;
  DA_ApplicationHandler = &Handler;
  auto Restore = OnScopeExit([&] { DA_ApplicationHandler = Was; });
  struct Case {
    TModalResult Answer;
    int Handler;  // -1 no OnConfirmDelete; 0 it declines; 1 it confirms
    bool Deleted;
    int Asked;
  };
  const Case Cases[] = {{1, -1, true, 1},  {6, -1, true, 1},  {2, -1, false, 1},
                        {7, -1, false, 1}, {0, -1, false, 1}, {2, 1, true, 0},
                        {6, 0, false, 0}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "answer " << C.Answer << ", handler " << C.Handler);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM STEPS WHERE ID = 2");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM STEPS WHERE ID = :OLD_ID");
    Q->ConfirmDeletePrompt()->SetText(u"Delete the row?");
    if (C.Handler >= 0)
      Q->SetOnConfirmDelete([&](TDA_Dataset*, bool& Ok) { Ok = C.Handler == 1; });
    Q->Open();
    Handler.Answer = C.Answer;
    Handler.Asked = 0;
    const String Raised = testsupport::MessageOf([&] { Q->Delete(); });
    EXPECT_EQ(Handler.Asked, C.Asked);
    if (C.Asked) {
      EXPECT_EQ(Handler.Sender, Q);
      EXPECT_EQ(testsupport::U8(Trim(Handler.Message)), "Delete the row?");
      EXPECT_EQ(Handler.Kind, 1);
      EXPECT_FALSE(Handler.AllowCancel);
    }
    EXPECT_EQ(StoredName(2, u"STEPS") == u"<none>", C.Deleted);
    EXPECT_EQ(Q->State(), dssBrowse);
    if (!C.Deleted) EXPECT_NE(testsupport::U8(Raised), "(no exception)");
    delete Q;
    Tr->Rollback();
  }
}

// A required column left empty stops the post before any write, naming the column. A column
// with a server default starts a new row with that default; emptied again, it is not checked
// where the INSERT is made for the assigned columns alone (not prepared for all of them, no
// insert text of the program's own), and the server's own refusal reaches the caller.
TEST_F(DatasetEditDbTest, ARequiredColumnLeftEmptyStopsThePost) {
  struct Case {
    const char* Name;
    bool PreparedInserts;
    bool OwnInsert;
    bool SetName;
    bool ClearCode;
    String Missing;  // the column named by the error; "" posts; "server" the server refuses
  };
  const Case Cases[] = {
      {"the default kept", true, false, true, false, u""},
      {"the default kept, assigned columns only", false, false, true, false, u""},
      {"emptied, prepared for all columns", true, false, true, true, u"CODE"},
      {"emptied, own insert text", false, true, true, true, u"CODE"},
      {"emptied, assigned columns only: left to the server", false, false, true, true,
       u"server"},
      {"the first empty column is named", true, false, false, true, u"NAME"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, CODE FROM REQ");
    Q->SetRequestLive(true);
    Q->SetPreparedInserts(C.PreparedInserts);
    if (C.OwnInsert)
      Q->GetInsertSQL()->SetText(u"INSERT INTO REQ (ID, NAME, CODE) VALUES (:ID, :NAME, :CODE)");
    Q->Open();
    Q->Insert();
    EXPECT_EQ(Q->FieldByName(u"CODE")->GetAsInteger(), 5);
    Q->FieldByName(u"ID")->SetAsInteger(9);
    if (C.SetName) Q->FieldByName(u"NAME")->SetAsString(u"nine");
    if (C.ClearCode) Q->FieldByName(u"CODE")->Clear();
    const String Raised = testsupport::MessageOf([&] { Q->Post(); });
    if (C.Missing.empty()) {
      EXPECT_EQ(testsupport::U8(Raised), "(no exception)");
      EXPECT_EQ(Q->State(), dssBrowse);
      EXPECT_EQ(StoredName(9, u"REQ"), u"nine");
    } else {
      if (C.Missing == u"server")
        EXPECT_NE(Raised.find(u"CODE"), String::npos) << testsupport::U8(Raised);
      else
        EXPECT_EQ(testsupport::U8(Raised),
                  testsupport::U8(Format(E_FieldRequired,
                                         {Q->FieldByName(C.Missing)->GetDisplayName()})));
      EXPECT_EQ(Q->State(), dssInsert);
      EXPECT_EQ(StoredName(9, u"REQ"), u"<none>");
    }
    if (Q->GetNeedToPost()) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// The required-column check hands the focus to the control of the column it names, through the
// data sources of the dataset, before it raises: the first control bound to that column takes
// it, the others (and the controls of other columns) are left alone. On a query the column
// belongs to the row its binding cursor reads, which passes the request on to the query's data
// sources: the cursor has no controls of its own, so answering it there would focus none.
TEST_F(DatasetEditDbTest, ARequiredColumnLeftEmptyFocusesTheFirstControlBoundToIt) {
  // A control bound to one column: it takes the focus offered for that column.
  struct TControlLink : TDA_DataLink {
    TControlLink(TComponent* AOwner, String AColumn, std::vector<std::string>* ALog,
                 std::string AName)
        : TDA_DataLink(AOwner), Column(std::move(AColumn)), Log(ALog), Name(std::move(AName)) {}
    void FocusControl(TDA_Column*& C) override {
      if (!C || C->FieldName() != Column) return;
      Log->push_back(Name);
      C = nullptr;
    }
    String Column;
    std::vector<std::string>* Log;
    std::string Name;
  };
  for (const bool Buffered : {false, true}) {
    SCOPED_TRACE(Buffered ? "query" : "plain dataset");
    TDA_Dataset* D = nullptr;
    if (Buffered) {
      D = NewQuery(u"SELECT ID, NAME, CODE FROM REQ");
    } else {
      D = new TEditDataset(Session);
      D->SetConnection(Db);
      D->SetTransaction(Tr);
      D->SetSQLText(u"SELECT ID, NAME, CODE FROM REQ");
    }
    D->SetRequestLive(true);
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(D);
    std::vector<std::string> Focused;
    auto* OnName = new TControlLink(Session, u"NAME", &Focused, "name");
    auto* FirstOnCode = new TControlLink(Session, u"CODE", &Focused, "first on code");
    auto* SecondOnCode = new TControlLink(Session, u"CODE", &Focused, "second on code");
    const std::vector<TDA_DataLink*> Links = {OnName, FirstOnCode, SecondOnCode};
    for (TDA_DataLink* L : Links) L->SetDataSource(S);
    D->Open();
    D->Insert();
    D->FieldByName(u"ID")->SetAsInteger(9);
    D->FieldByName(u"NAME")->SetAsString(u"nine");
    D->FieldByName(u"CODE")->Clear();
    EXPECT_EQ(
        testsupport::U8(testsupport::MessageOf([&] { D->Post(); })),
        testsupport::U8(Format(E_FieldRequired, {D->FieldByName(u"CODE")->GetDisplayName()})));
    EXPECT_EQ(Focused, std::vector<std::string>{"first on code"});
    EXPECT_EQ(D->State(), dssInsert);
    D->Cancel();
    for (TDA_DataLink* L : Links) delete L;
    delete S;
    delete D;
    Tr->Rollback();
  }
}

// A row written ahead by a retaining post stays in its edit: a cancel of a new row takes it off
// the server again, a later post writes the rest into the same row.
TEST_F(DatasetEditDbTest, ARetainedNewRowIsTakenBackByCancelAndCompletedByPost) {
  for (const bool Complete : {false, true}) {
    SCOPED_TRACE(Complete ? "post" : "cancel");
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM STEPS ORDER BY ID");
    Q->GetEditSQL()->SetText(u"UPDATE STEPS SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO STEPS (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM STEPS WHERE ID = :OLD_ID");
    Q->Open();
    Q->Insert();
    Q->FieldByName(u"ID")->SetAsInteger(8);
    Q->FieldByName(u"NAME")->SetAsString(u"ahead");
    Q->PostRetaining();
    EXPECT_EQ(Q->State(), dssInsert);
    EXPECT_EQ(StoredName(8, u"STEPS"), u"ahead");
    Q->FieldByName(u"NAME")->SetAsString(u"later");
    if (Complete) {
      Q->Post();
      EXPECT_EQ(StoredName(8, u"STEPS"), u"later");
      EXPECT_EQ(Q->RecordCount(), 3);
    } else {
      Q->Cancel();
      EXPECT_EQ(StoredName(8, u"STEPS"), u"<none>");
      EXPECT_EQ(Q->RecordCount(), 2);
    }
    EXPECT_EQ(Q->State(), dssBrowse);
    delete Q;
    Tr->Rollback();
  }
}

// A new row started from search mode: cancelled, the dataset goes back to the criteria the
// user was typing; a dataset that was not searching goes back to prepared. Post and Cancel in
// search mode apply or drop the criteria.
TEST_F(DatasetEditDbTest, ANewRowStartedFromSearchModeGoesBackToItWhenCancelled) {
  struct Case {
    const char* Name;
    bool Search;
    std::function<void(TDA_Query*)> Steps;
    TDA_DatasetState State;
  };
  const Case Cases[] = {
      {"insert from search, cancelled", true, [](TDA_Query* Q) { Q->Insert(); Q->Cancel(); },
       dssSearch},
      {"insert from prepared, cancelled", false, [](TDA_Query* Q) { Q->Insert(); Q->Cancel(); },
       dssPrepared},
      // Append reads to the last row first, which applies the criteria and opens.
      {"append from search, cancelled", true, [](TDA_Query* Q) { Q->Append(); Q->Cancel(); },
       dssBrowse},
      {"append from prepared, posted", false,
       [this](TDA_Query* Q) {
         Q->Append();
         EXPECT_EQ(Q->State(), dssInsert);
         Q->FieldByName(u"ID")->SetAsInteger(4);
         Q->Post();
         EXPECT_EQ(StoredName(4, u"STEPS"), u"");
       },
       dssBrowse},
      {"insert from search, cancelled while the search refuses to start again", true,
       [](TDA_Query* Q) {
         Q->Insert();
         Q->SetBeforeSearch([](TDA_Dataset*) { throw Exception(u"no search now"); });
         EXPECT_EQ(testsupport::MessageOf([&] { Q->Cancel(); }), u"no search now");
         Q->SetBeforeSearch(nullptr);
       },
       dssPrepared},
      {"post in search mode opens", true, [](TDA_Query* Q) { Q->Post(); }, dssBrowse},
      {"cancel in search mode", true, [](TDA_Query* Q) { Q->Cancel(); }, dssPrepared},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM STEPS ORDER BY ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO STEPS (ID, NAME) VALUES (:ID, :NAME)");
    Q->Prepare();
    if (C.Search) Q->Search();
    C.Steps(Q);
    EXPECT_EQ(Q->State(), C.State);
    if (Q->GetNeedToPost()) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// The controls hear of a changed switch, and of an operation refused, so that they show the
// dataset's abilities as they are: once per change, not when a switch is set to what it was.
TEST_F(DatasetEditDbTest, ControlsHearOfChangedSwitchesAndOfRefusedOperations) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM STEPS ORDER BY ID");
  Q->Open();
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(Q);
  int Heard = 0;
  S->SetOnStateChanged([&](TDA_DataSource*, TDA_Dataset*) { ++Heard; });
  struct Case {
    const char* Name;
    std::function<void()> Step;
    int Heard;
  };
  const Case Cases[] = {
      {"read-only on", [&] { Q->SetReadOnly(true); }, 1},
      {"read-only on again", [&] { Q->SetReadOnly(true); }, 0},
      {"read-only off", [&] { Q->SetReadOnly(false); }, 1},
      {"prevent editing", [&] { Q->SetPreventEditing(true); }, 1},
      {"prevent editing again", [&] { Q->SetPreventEditing(true); }, 0},
      {"prevent inserting", [&] { Q->SetPreventInserting(true); }, 1},
      {"prevent deleting", [&] { Q->SetPreventDeleting(true); }, 1},
      {"prevent searching", [&] { Q->SetPreventSearching(true); }, 1},
      {"prevent searching off", [&] { Q->SetPreventSearching(false); }, 1},
      {"a refused edit", [&] { (void)testsupport::MessageOf([&] { Q->Edit(); }); }, 1},
      {"a refused insert", [&] { (void)testsupport::MessageOf([&] { Q->Insert(); }); }, 1},
      {"a refused append", [&] { (void)testsupport::MessageOf([&] { Q->Append(); }); }, 1},
      {"a refused delete", [&] { (void)testsupport::MessageOf([&] { Q->Delete(); }); }, 1},
      {"a refused post", [&] { (void)testsupport::MessageOf([&] { Q->Post(); }); }, 1},
      {"a refused cancel", [&] { (void)testsupport::MessageOf([&] { Q->Cancel(); }); }, 1},
      {"a retaining post with nothing to post", [&] { Q->PostRetaining(); }, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Heard = 0;
    C.Step();
    EXPECT_EQ(Heard, C.Heard);
  }
  S->SetOnStateChanged(nullptr);
  delete S;
  delete Q;
}

// A dataset that reads forward only has no buffer to hold a new row beside the read ones: an
// insert closes its cursor, and posted or cancelled it rests prepared; a deleted row leaves an
// empty row behind.
TEST_F(DatasetEditDbTest, AForwardOnlyDatasetClosesForANewRowAndEmptiesADeletedOne) {
  struct Case {
    const char* Name;
    std::function<void(TEditDataset*)> Steps;
    TDA_DatasetState State;
    bool Active;
    TDA_RowState Row;
    String Stored2, Stored7;
  };
  auto NewRow = [](TEditDataset* D) {
    D->Fields()->ByName(u"ID")->SetAsInteger(7);
    D->Fields()->ByName(u"NAME")->SetAsString(u"seven");
  };
  const Case Cases[] = {
      {"insert", [](TEditDataset* D) { D->Insert(); }, dssInsert, false, rsUnmodified, u"two",
       u"<none>"},
      {"append", [](TEditDataset* D) { D->Append(); }, dssInsert, false, rsUnmodified, u"two",
       u"<none>"},
      {"insert, post", [&](TEditDataset* D) { D->Insert(); NewRow(D); D->Post(); }, dssPrepared,
       false, rsUnmodified, u"two", u"seven"},
      {"insert, cancel", [&](TEditDataset* D) { D->Insert(); NewRow(D); D->Cancel(); },
       dssPrepared, false, rsNone, u"two", u"<none>"},
      {"delete", [](TEditDataset* D) { D->Delete(); }, dssBrowse, true, rsNone, u"<none>",
       u"<none>"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* D = new TEditDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, NAME FROM STEPS WHERE ID = 2");
    D->GetInsertSQL()->SetText(u"INSERT INTO STEPS (ID, NAME) VALUES (:ID, :NAME)");
    D->GetDeleteSQL()->SetText(u"DELETE FROM STEPS WHERE ID = :OLD_ID");
    D->Open();
    C.Steps(D);
    EXPECT_EQ(D->State(), C.State);
    EXPECT_EQ(D->Active(), C.Active);
    EXPECT_EQ(D->Fields()->RowState(), C.Row);
    EXPECT_EQ(StoredName(2, u"STEPS"), C.Stored2);
    EXPECT_EQ(StoredName(7, u"STEPS"), C.Stored7);
    if (D->GetNeedToPost()) D->Cancel();
    delete D;
    Tr->Rollback();
  }
}

// Each post marks the kind of write it made, for the program to see that rows were written;
// a cached change is not written yet and marks nothing.
TEST_F(DatasetEditDbTest, APostMarksTheKindOfWriteUnlessItIsCached) {
  const TDA_DatasetFlag Marks[] = {dsfEditWasPosted, dsfInsertWasPosted, dsfDeleteWasPosted};
  for (const bool Cached : {false, true})
    for (int Kind = 0; Kind < 3; ++Kind) {
      SCOPED_TRACE(testing::Message() << (Cached ? "cached " : "") << "kind " << Kind);
      TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM STEPS ORDER BY ID");
      Q->SetRequestLive(true);
      Q->SetCachedUpdates(Cached);
      Q->Open();
      switch (Kind) {
        case 0: Q->Edit(); Q->FieldByName(u"NAME")->SetAsString(u"x"); Q->Post(); break;
        case 1:
          Q->Insert();
          Q->FieldByName(u"ID")->SetAsInteger(6);
          Q->Post();
          break;
        default: Q->Delete(); break;
      }
      for (int M = 0; M < 3; ++M)
        EXPECT_EQ(Q->DatasetFlags().Contains(Marks[M]), !Cached && M == Kind) << M;
      if (Cached) Q->CancelUpdates();
      delete Q;
      Tr->Rollback();
    }
}

// A delete the server does not carry out goes to the delete's own error handler: its answer
// ends the delete with the error or silently, or tries again; with auto-post the dataset is
// back at rest either way, without it the delete still waits.
TEST_F(DatasetEditDbTest, TheDeleteErrorHandlersAnswerDecidesHowADeleteEnds) {
  struct Case {
    TDA_DataAction Answer;
    bool AutoPost;
    bool Silent;  // EAbort, else the error
    TDA_DatasetState State;
  };
  const Case Cases[] = {{dacFail, true, false, dssBrowse},
                        {dacAbort, true, true, dssBrowse},
                        {dacRetry, true, false, dssBrowse},
                        {dacFail, false, false, dssDelete},
                        {dacAbort, false, true, dssDelete}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "answer " << int(C.Answer) << " auto " << C.AutoPost);
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM STEPS WHERE ID = 2");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM STEPS WHERE ID = :OLD_ID AND 1 = 0");
    Q->SetAutoPostDelete(C.AutoPost);
    int Asked = 0;
    bool EditOrPostAsked = false;
    Q->SetOnDeleteError([&](TDA_Dataset*, EDA_Error&, TDA_DataAction& A) {
      // A retry is answered twice, then the handler gives up.
      A = ++Asked < 3 ? C.Answer : dacFail;
    });
    Q->SetOnPostError([&](TDA_Dataset*, EDA_Error&, TDA_DataAction&) { EditOrPostAsked = true; });
    Q->SetOnEditError([&](TDA_Dataset*, EDA_Error&, TDA_DataAction&) { EditOrPostAsked = true; });
    Q->Open();
    bool Aborted = false, Failed = false;
    try {
      Q->Delete();
      if (!C.AutoPost) Q->Post();
    } catch (EAbort&) {
      Aborted = true;
    } catch (Exception&) {
      Failed = true;
    }
    EXPECT_EQ(Aborted, C.Silent);
    EXPECT_EQ(Failed, !C.Silent);
    EXPECT_EQ(Asked, C.Answer == dacRetry ? 3 : 1);
    EXPECT_FALSE(EditOrPostAsked);
    EXPECT_EQ(Q->State(), C.State);
    EXPECT_EQ(StoredName(2, u"STEPS"), u"two");
    if (Q->GetNeedToPost()) Q->Cancel();
    EXPECT_EQ(Q->State(), dssBrowse);
    delete Q;
    Tr->Rollback();
  }
}
