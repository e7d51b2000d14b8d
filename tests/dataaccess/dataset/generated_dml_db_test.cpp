// Row writes without the application's DML, on an embedded database: the dataset writes its own
// UPDATE, INSERT and DELETE for every update mode (prepared once or built per row, by key, by
// column values or at the cursor's position), finds a row whose key is NULL through the IS NULL
// retry without taking the missed attempt's empty RETURNING output, and the published query
// writes its rows the same way.
#include <gtest/gtest.h>

#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"

namespace {

class GeneratedDmlDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    auto& Db = CreateDatabase(
        {.Script = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                   "NOTE VARCHAR(20) DEFAULT 'dflt', UP COMPUTED BY (UPPER(NAME)));"
                   "INSERT INTO ORGS VALUES (1, 'one', 'a');"
                   "INSERT INTO ORGS VALUES (2, 'two', NULL);"
                   "INSERT INTO ORGS VALUES (3, 'three', 'c');"
                   "CREATE TABLE PAIRS (A INTEGER, B VARCHAR(10), C VARCHAR(10));"
                   "INSERT INTO PAIRS VALUES (NULL, 'x', 'nx');"
                   "INSERT INTO PAIRS VALUES (1, 'y', 'ny');"
                   "CREATE TABLE WORDS (ID INTEGER NOT NULL PRIMARY KEY, \"VALUE\" VARCHAR(10),"
                   " \"Mixed\" VARCHAR(10));"
                   "INSERT INTO WORDS VALUES (1, 'v', 'm');"
                   "CREATE TABLE BLANKED (A INTEGER, B VARCHAR(10));"});
    // The server blanks whatever is inserted: the row it writes returns NULL in every column.
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TRIGGER BLANKED_BI FOR BLANKED BEFORE INSERT AS BEGIN "
            "NEW.A = NULL; NEW.B = NULL; END");
    Db.Commit(T);
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db, /*LockWait=*/false);
  }
  void TearDown() override {
    if (Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  template <class T = TDA_Dataset>
  T* Live(const String& Sql) {
    auto* D = new T(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(Sql);
    D->SetRequestLive(true);
    return D;
  }
  // One value read back through the same transaction ("<none>" when no row, "<null>" for NULL).
  String Stored(const String& Sql) {
    auto* R = new TDA_Dataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(Sql);
    R->Open();
    String V = u"<none>";
    if (!R->Eof())
      V = R->Fields()->Columns(0)->IsNull() ? String(u"<null>")
                                            : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
  String Name(Integer Id) { return Stored(u"SELECT NAME FROM ORGS WHERE ID = " + IntToStr(Id)); }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

const TDA_UpdateMode AllModes[] = {umAllWhereKey,  umModWhereKey, umModWhereMod, umAllWhereAll,
                                   umModWhereAll, umAllCursorPos, umModCursorPos};

TEST_F(GeneratedDmlDbTest, AnEditIsWrittenInEveryUpdateMode) {
  for (TDA_UpdateMode Mode : AllModes) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TDA_Dataset* D = Live(u"SELECT ID, NAME, NOTE FROM ORGS WHERE ID = 2");
    D->SetUpdateModeEdit(Mode);
    D->Open();
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(u"m" + IntToStr(static_cast<Integer>(Mode)));
    D->Post();
    EXPECT_EQ(D->State(), dssBrowse);
    EXPECT_EQ(D->WasPostSuccessful(), 1);
    EXPECT_EQ(Name(2), u"m" + IntToStr(static_cast<Integer>(Mode)));
    // Only row 2 changed, and its other columns kept their values.
    EXPECT_EQ(Name(1), u"one");
    EXPECT_EQ(Name(3), u"three");
    EXPECT_EQ(Stored(u"SELECT NOTE FROM ORGS WHERE ID = 2"), u"<null>");
    const String Last = D->UpdateSQL()->LastExecutedSQL(ukiModify);
    EXPECT_NE(Last.find(u"with UpdateMode "), String::npos) << StringToUtf8(Last);
    delete D;
  }
}

TEST_F(GeneratedDmlDbTest, InsertsWriteEveryColumnOrOnlyTheAssignedOnes) {
  struct Case {
    TDA_UpdateMode Mode;
    Integer Id;
    const char16_t* Note;  // the note of the stored row
  };
  // The new row starts with the column's server default; a NULL the program writes stands.
  const Case Cases[] = {{umAllWhereKey, 10, u"dflt"}, {umModWhereKey, 11, u"<null>"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Mode));
    TDA_Dataset* D = Live(u"SELECT ID, NAME, NOTE FROM ORGS ORDER BY ID");
    D->SetUpdateModeInsert(C.Mode);
    D->Open();
    D->Insert();
    D->FieldByName(u"ID")->SetAsInteger(C.Id);
    D->FieldByName(u"NAME")->SetAsString(u"new");
    if (C.Mode == umModWhereKey) D->FieldByName(u"NOTE")->SetIsNull(true);
    D->Post();
    EXPECT_FALSE(D->NeedToPost());
    EXPECT_EQ(Name(C.Id), u"new");
    EXPECT_EQ(Stored(u"SELECT NOTE FROM ORGS WHERE ID = " + IntToStr(C.Id)), C.Note);
    delete D;
  }
  // A key the table already holds: the server's refusal reaches the caller, nothing is written.
  TDA_Dataset* D = Live(u"SELECT ID, NAME, NOTE FROM ORGS");
  D->Open();
  D->Insert();
  D->FieldByName(u"ID")->SetAsInteger(1);
  D->FieldByName(u"NAME")->SetAsString(u"again");
  try {
    D->Post();
    ADD_FAILURE() << "a duplicate key was written";
  } catch (EDA_Error& E) {
    EXPECT_EQ(E.Kind(), ekUniqueViolation);
  }
  EXPECT_EQ(D->State(), dssInsert);
  EXPECT_EQ(Name(1), u"one");
}

TEST_F(GeneratedDmlDbTest, DeletesFindTheirRowInEveryMode) {
  for (TDA_UpdateMode Mode : AllModes) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TDA_Dataset* D = Live(u"SELECT ID, NAME, NOTE FROM ORGS WHERE ID = 3");
    D->SetUpdateModeDelete(Mode);
    D->Open();
    D->Delete();
    EXPECT_EQ(Name(3), u"<none>");
    EXPECT_EQ(Name(1), u"one");
    EXPECT_NE(D->UpdateSQL()->LastExecutedSQL(ukiDelete).find(u"DELETE FROM ORGS"),
              String::npos);
    delete D;
    Tr->Rollback();
  }
}

TEST_F(GeneratedDmlDbTest, ARowWithANullKeyIsFoundByTheIsNullRetry) {
  struct Case {
    const char16_t* Keys;
    TDA_UpdateMode Mode;
  };
  // Prepared (the parameter misses, the per-row text retries) and per row (IS NULL at once).
  const Case Cases[] = {{u"A", umAllWhereKey}, {u"A", umModWhereKey}, {u"A\r\nB", umAllWhereKey}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Mode));
    TDA_Dataset* D = Live(u"SELECT A, B, C FROM PAIRS WHERE A IS NULL");
    D->KeyLinks()->SetText(C.Keys);
    D->SetUpdateModeEdit(C.Mode);
    D->Open();
    ASSERT_TRUE(D->FieldByName(u"A")->IsNull());
    D->Edit();
    D->FieldByName(u"C")->SetAsString(u"changed");
    D->Post();
    EXPECT_EQ(D->State(), dssBrowse);
    // The values the retry returned stand; the missed attempt's empty output never reached them.
    EXPECT_TRUE(D->FieldByName(u"A")->IsNull());
    EXPECT_EQ(D->FieldByName(u"B")->GetAsString(), u"x");
    EXPECT_EQ(D->FieldByName(u"C")->GetAsString(), u"changed");
    EXPECT_EQ(Stored(u"SELECT C FROM PAIRS WHERE A IS NULL"), u"changed");
    EXPECT_EQ(Stored(u"SELECT C FROM PAIRS WHERE A = 1"), u"ny");
    delete D;
    Tr->Rollback();
  }
  // A delete keyed by A and B finds the row through B once A is written IS NULL.
  TDA_Dataset* D = Live(u"SELECT A, B, C FROM PAIRS WHERE A IS NULL");
  D->KeyLinks()->SetText(u"A\r\nB");
  D->SetUpdateModeDelete(umAllWhereKey);
  D->Open();
  D->Delete();
  EXPECT_EQ(Stored(u"SELECT B FROM PAIRS WHERE A IS NULL"), u"<none>");
  EXPECT_EQ(Stored(u"SELECT B FROM PAIRS WHERE A = 1"), u"y");
  // Keyed by A alone there is nothing left to bind: the row cannot be located.
  Tr->Rollback();
  TDA_Dataset* E = Live(u"SELECT A, B, C FROM PAIRS WHERE A IS NULL");
  E->KeyLinks()->SetText(u"A");
  E->SetUpdateModeDelete(umAllWhereKey);
  E->Open();
  EXPECT_EQ(testsupport::MessageOf([&] { E->Delete(); }), u"Record was not located to delete");
  EXPECT_EQ(Stored(u"SELECT B FROM PAIRS WHERE A IS NULL"), u"x");
}

TEST_F(GeneratedDmlDbTest, ReturningBringsTheServersValuesIntoTheRow) {
  // The computed column is never written but comes back with the row; without RETURNING the
  // row keeps what it had.
  struct Case {
    bool Returning;
    const char16_t* Up;
  };
  for (const Case& C : {Case{true, u"DOS"}, Case{false, u"TWO"}}) {
    SCOPED_TRACE(C.Returning);
    TDA_Dataset* D = Live(u"SELECT ID, NAME, UP FROM ORGS WHERE ID = 2");
    D->SetUpdateModeEdit(umAllWhereKey);
    D->SetUseReturningClause(C.Returning);
    D->Open();
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(u"dos");
    D->Post();
    EXPECT_EQ(D->FieldByName(u"UP")->GetAsString(), C.Up);
    const String Last = D->UpdateSQL()->LastExecutedSQL(ukiModify);
    EXPECT_EQ(Last.find(u"UP ="), String::npos) << StringToUtf8(Last);
    EXPECT_EQ(Last.find(u"RETURNING ") != String::npos, C.Returning) << StringToUtf8(Last);
    delete D;
    Tr->Rollback();
  }
}

TEST_F(GeneratedDmlDbTest, TheQueryAppendsEditsAndDeletesWithoutGivenDml) {
  auto* Q = Live<TDA_Query>(u"SELECT ID, NAME, NOTE FROM ORGS ORDER BY ID");
  Q->Open();
  Q->Append();
  Q->FieldByName(u"ID")->SetAsInteger(30);
  Q->FieldByName(u"NAME")->SetAsString(u"thirty");
  Q->Post();
  EXPECT_EQ(Name(30), u"thirty");
  EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 30);
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"trente");
  Q->Post();
  EXPECT_EQ(Name(30), u"trente");
  Q->First();
  EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 1);
  Q->Delete();
  EXPECT_EQ(Name(1), u"<none>");
  EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 2);
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"deux");
  Q->Post();
  EXPECT_EQ(Name(2), u"deux");
  EXPECT_EQ(Name(3), u"three");
  // Every edit mode, set before the query opens (the positioned ones through the query's
  // cursor on that row).
  for (TDA_UpdateMode Mode : AllModes) {
    SCOPED_TRACE(static_cast<int>(Mode));
    auto* P = Live<TDA_Query>(u"SELECT ID, NAME, NOTE FROM ORGS ORDER BY ID");
    P->SetUpdateModeEdit(Mode);
    P->Open();
    P->Last();
    EXPECT_EQ(P->FieldByName(u"ID")->GetAsInteger(), 30);
    P->Edit();
    P->FieldByName(u"NAME")->SetAsString(u"q" + IntToStr(static_cast<Integer>(Mode)));
    EXPECT_NO_THROW(P->Post());
    EXPECT_EQ(Name(30), u"q" + IntToStr(static_cast<Integer>(Mode)));
    EXPECT_EQ(Name(3), u"three");
    if (P->NeedToPost()) P->Cancel();
    delete P;
  }
}

TEST_F(GeneratedDmlDbTest, SearchedAndPreparedSwitchesPickTheirModes) {
  using TSet = void (TDA_Dataset::*)(bool);
  struct Case {
    TSet Set;
    bool Value;
    TDA_UpdateMode (TDA_Dataset::*Get)() const;
    TDA_UpdateMode From, To;
  };
  const Case Cases[] = {
      {&TDA_Dataset::SetSearchedEdits, false, &TDA_Dataset::UpdateModeEdit, umAllWhereKey,
       umAllCursorPos},
      {&TDA_Dataset::SetSearchedEdits, true, &TDA_Dataset::UpdateModeEdit, umAllCursorPos,
       umAllWhereKey},
      {&TDA_Dataset::SetSearchedEdits, true, &TDA_Dataset::UpdateModeEdit, umModCursorPos,
       umModWhereKey},
      {&TDA_Dataset::SetPreparedEdits, false, &TDA_Dataset::UpdateModeEdit, umAllWhereKey,
       umModWhereKey},
      {&TDA_Dataset::SetPreparedEdits, true, &TDA_Dataset::UpdateModeEdit, umModCursorPos,
       umAllCursorPos},
      {&TDA_Dataset::SetSearchedDeletes, false, &TDA_Dataset::UpdateModeDelete, umModWhereMod,
       umAllCursorPos},
      {&TDA_Dataset::SetPreparedDeletes, false, &TDA_Dataset::UpdateModeDelete, umAllWhereKey,
       umModWhereKey},
      {&TDA_Dataset::SetPreparedInserts, false, &TDA_Dataset::UpdateModeInsert, umAllWhereAll,
       umModWhereKey},
      {&TDA_Dataset::SetPreparedInserts, true, &TDA_Dataset::UpdateModeInsert, umModWhereAll,
       umAllWhereKey},
      // Already so: nothing changes.
      {&TDA_Dataset::SetSearchedEdits, true, &TDA_Dataset::UpdateModeEdit, umModWhereMod,
       umModWhereMod},
      {&TDA_Dataset::SetPreparedInserts, true, &TDA_Dataset::UpdateModeInsert, umAllCursorPos,
       umAllCursorPos},
  };
  for (const Case& C : Cases) {
    TDA_Dataset* D = Live(u"SELECT ID FROM ORGS");
    D->SetUpdateModeEdit(C.From);
    D->SetUpdateModeDelete(C.From);
    D->SetUpdateModeInsert(C.From);
    (D->*C.Set)(C.Value);
    EXPECT_EQ((D->*C.Get)(), C.To) << static_cast<int>(C.From) << " " << C.Value;
    delete D;
  }
}

TEST_F(GeneratedDmlDbTest, ASearchedWriteNeedsAKeyOfTheKeyRelation) {
  struct Case {
    const char16_t* Keys;
    bool Searched;
    bool CanWrite;
  };
  const Case Cases[] = {{u"O.ID", true, true},
                        {u"P.A", true, false},  // a key of the joined table
                        {u"O.ID\r\nP.A", true, false},
                        // At the cursor's position no key is needed, but the server
                        // writes a cursor in place only over one table.
                        {u"P.A", false, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Keys));
    auto* Q = Live<TDA_Query>(
        u"SELECT O.ID, O.NAME, P.A, P.B FROM ORGS O JOIN PAIRS P ON P.A = O.ID");
    Q->SetKeyRelation(u"O");
    Q->KeyLinks()->SetText(C.Keys);
    Q->SetSearchedEdits(C.Searched);
    Q->SetSearchedDeletes(C.Searched);
    Q->Open();
    ASSERT_FALSE(Q->Eof());
    EXPECT_EQ(Q->GetCanDoSearchedSQL(), C.Keys[0] == u'O' && C.Keys[4] == 0);
    EXPECT_EQ(Q->CanEdit(), C.CanWrite);
    EXPECT_EQ(Q->CanDelete(), C.CanWrite);
    delete Q;
  }
}

// Over a join that selects two columns of one name, the key link qualified by the key
// relation names the column the row is found by: the other relation's column of that name
// must not give its value to the WHERE clause, or the write lands on another row.
TEST_F(GeneratedDmlDbTest, AQualifiedKeyLinkFindsItsOwnRelationsColumnOverAJoin) {
  struct Case {
    TDA_UpdateKind Kind;
    TDA_UpdateMode Mode;
    bool Query;
    bool GivenKeys;  // false: the key links are defined from the schema
  };
  const Case Cases[] = {
      {ukiModify, umAllWhereKey, false, true}, {ukiModify, umModWhereKey, false, true},
      {ukiDelete, umAllWhereKey, false, true}, {ukiModify, umAllWhereKey, true, true},
      {ukiModify, umModWhereKey, true, true},  {ukiDelete, umAllWhereKey, true, true},
      {ukiModify, umModWhereKey, true, false}, {ukiDelete, umAllWhereKey, true, false},
      {ukiModify, umModWhereKey, false, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "kind " << C.Kind << " mode " << C.Mode << " query "
                                    << C.Query << " given keys " << C.GivenKeys);
    // Row 1 of A is joined to row 2 of B: B's row 2 is the one written.
    const String Sql =
        u"SELECT A.ID, A.NAME, B.ID, B.NAME FROM ORGS A JOIN ORGS B ON B.ID = A.ID + 1 "
        u"WHERE A.ID = 1";
    TDA_Dataset* D = C.Query ? static_cast<TDA_Dataset*>(Live<TDA_Query>(Sql)) : Live(Sql);
    D->SetKeyRelation(u"B");
    if (C.GivenKeys) D->KeyLinks()->SetText(u"B.ID");
    D->SetUpdateModeEdit(C.Mode);
    D->SetUpdateModeDelete(C.Mode);
    D->Open();
    ASSERT_FALSE(D->Eof());
    EXPECT_EQ(Trim(D->KeyLinks()->Text()), u"B.ID");
    if (C.Kind == ukiModify) {
      D->Edit();
      D->Fields()->Columns(3)->SetAsString(u"written");
      EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), u"(no exception)");
      EXPECT_EQ(Name(2), u"written");
      EXPECT_EQ(Name(1), u"one");
      // The row shown is the joined pair as written.
      EXPECT_EQ(D->Fields()->Columns(0)->GetAsInteger(), 1);
      EXPECT_EQ(D->Fields()->Columns(1)->GetAsString(), u"one");
      EXPECT_EQ(D->Fields()->Columns(2)->GetAsInteger(), 2);
      EXPECT_EQ(D->Fields()->Columns(3)->GetAsString(), u"written");
    } else {
      EXPECT_EQ(testsupport::MessageOf([&] { D->Delete(); }), u"(no exception)");
      EXPECT_EQ(Name(2), u"<none>");
      EXPECT_EQ(Name(1), u"one");
    }
    EXPECT_EQ(Name(3), u"three");
    if (D->NeedToPost()) D->Cancel();
    delete D;
    Tr->Rollback();
  }
}

// The same join with the row found by its DB_KEY, or with the rows fetched by their key (the
// values read row by row): the key link qualified by the key relation still gives the WHERE
// clause that relation's value, and the write reaches B's row only.
TEST_F(GeneratedDmlDbTest, AQualifiedKeyLinkFindsItsOwnRelationsKeyOverAJoinByDbKeyOrInKeyMode) {
  const String ById =
      u"SELECT A.ID, A.NAME, B.ID, B.NAME FROM ORGS A JOIN ORGS B ON B.ID = A.ID + 1 "
      u"WHERE A.ID = 1";
  const String ByDbKey =
      u"SELECT A.RDB$DB_KEY, A.ID, A.NAME, B.RDB$DB_KEY, B.ID, B.NAME "
      u"FROM ORGS A JOIN ORGS B ON B.ID = A.ID + 1 WHERE A.ID = 1";
  struct Case {
    const char* What;
    TDA_UpdateKind Kind;
    const String& Sql;
    const char16_t* Link;
    Integer NameCol;  // B.NAME's place in the row
    bool KeyMode;     // a query fetching its rows by their key
    TDA_UpdateMode Mode = umModWhereKey;  // (a delete: umAllWhereKey for the key modes)
  };
  const Case Cases[] = {
      {"DB_KEY, edit", ukiModify, ByDbKey, u"B.RDB$DB_KEY", 5, false},
      {"DB_KEY, delete", ukiDelete, ByDbKey, u"B.RDB$DB_KEY", 5, false},
      {"DB_KEY, edit, key mode", ukiModify, ByDbKey, u"B.RDB$DB_KEY", 5, true},
      {"DB_KEY, delete, key mode", ukiDelete, ByDbKey, u"B.RDB$DB_KEY", 5, true},
      {"ID, edit, key mode", ukiModify, ById, u"B.ID", 3, true},
      {"ID, delete, key mode", ukiDelete, ById, u"B.ID", 3, true},
      {"ID, edit, by every column", ukiModify, ById, u"B.ID", 3, false, umAllWhereAll},
      {"ID, edit, by the changed columns", ukiModify, ById, u"B.ID", 3, false, umModWhereMod},
      {"ID, delete, by every column", ukiDelete, ById, u"B.ID", 3, false, umAllWhereAll},
      {"DB_KEY, edit, by every column", ukiModify, ByDbKey, u"B.RDB$DB_KEY", 5, false,
       umAllWhereAll},
      {"ID, edit, by every column, key mode", ukiModify, ById, u"B.ID", 3, true, umAllWhereAll},
      {"quoted names, edit", ukiModify, ById, u"\"B\".\"ID\"", 3, false},
      {"quoted names, delete", ukiDelete, ById, u"\"B\".\"ID\"", 3, false},
      {"quoted names, edit, key mode", ukiModify, ById, u"\"B\".\"ID\"", 3, true},
  };
  for (const Case& C : Cases)
    for (bool Query : {false, true}) {
      if (C.KeyMode && !Query) continue;  // only a buffered dataset fetches by key
      SCOPED_TRACE(testing::Message() << C.What << (Query ? ", query" : ", plain dataset"));
      TDA_Dataset* D = nullptr;
      if (Query) {
        auto* Q = Live<TDA_Query>(C.Sql);
        Q->SetFetchWholeRows(!C.KeyMode);
        D = Q;
      } else {
        D = Live(C.Sql);
      }
      D->SetKeyRelation(u"B");
      D->KeyLinks()->SetText(C.Link);
      D->SetUpdateModeEdit(C.Mode);
      D->SetUpdateModeDelete(C.Mode == umModWhereKey ? umAllWhereKey : C.Mode);
      D->Open();
      ASSERT_FALSE(D->Eof());
      TDA_Column* BName = D->Fields()->Columns(C.NameCol);
      if (C.Kind == ukiModify) {
        D->Edit();
        BName->SetAsString(u"written");
        EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), u"(no exception)");
        EXPECT_EQ(Name(2), u"written");
        EXPECT_EQ(Name(1), u"one");
      } else {
        EXPECT_EQ(testsupport::MessageOf([&] { D->Delete(); }), u"(no exception)");
        EXPECT_EQ(Name(2), u"<none>");
        EXPECT_EQ(Name(1), u"one");
      }
      EXPECT_EQ(Name(3), u"three");
      if (D->NeedToPost()) D->Cancel();
      delete D;
      Tr->Rollback();
    }
}

// A column named by a reserved word, or created quoted in mixed case, is written in quotes:
// unquoted, the server refuses the text or looks for another column.
TEST_F(GeneratedDmlDbTest, ReservedAndQuotedColumnNamesAreWrittenQuoted) {
  const String Sql = u"SELECT ID, \"VALUE\", \"Mixed\" FROM WORDS";
  for (TDA_UpdateMode Mode : {umAllWhereKey, umModWhereMod, umAllWhereAll}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TDA_Dataset* D = Live(Sql + u" WHERE ID = 1");
    D->SetUpdateModeEdit(Mode);
    D->SetUpdateModeDelete(Mode);
    D->SetUpdateModeInsert(Mode);
    D->Open();
    D->Edit();
    const String Tag = IntToStr(static_cast<Integer>(Mode));
    D->Fields()->Columns(1)->SetAsString(u"v" + Tag);
    D->Fields()->Columns(2)->SetAsString(u"m" + Tag);
    D->Post();
    EXPECT_EQ(Stored(u"SELECT \"VALUE\" FROM WORDS WHERE ID = 1"), u"v" + Tag);
    EXPECT_EQ(Stored(u"SELECT \"Mixed\" FROM WORDS WHERE ID = 1"), u"m" + Tag);
    D->Insert();
    D->Fields()->Columns(0)->SetAsInteger(7);
    D->Fields()->Columns(1)->SetAsString(u"new");
    D->Fields()->Columns(2)->SetAsString(u"NEW");
    D->Post();
    EXPECT_EQ(Stored(u"SELECT \"Mixed\" FROM WORDS WHERE ID = 7"), u"NEW");
    delete D;
    D = Live(Sql + u" WHERE ID = 7");
    D->SetUpdateModeDelete(Mode);
    D->Open();
    D->Delete();
    EXPECT_EQ(Stored(u"SELECT ID FROM WORDS WHERE ID = 7"), u"<none>");
    delete D;
  }
}

// A text built for one row with RETURNING runs at once, never prepared; its values reach the
// row. One that comes back with only NULLs wrote no row it can show: the post fails and
// nothing stays written. Without RETURNING the per-row text is prepared.
TEST_F(GeneratedDmlDbTest, APerRowTextWithReturningRunsAtOnce) {
  TDA_Dataset* D = Live(u"SELECT ID, NAME, UP FROM ORGS WHERE ID = 2");
  D->SetUpdateModeEdit(umModWhereKey);
  D->Open();
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"dos");
  D->Post();
  EXPECT_EQ(D->FieldByName(u"UP")->GetAsString(), u"DOS");
  EXPECT_EQ(Name(2), u"dos");
  String Last = D->UpdateSQL()->LastExecutedSQL(ukiModify);
  const String Head =
      u"\r\n/* Execute Immediate */\r\n/* ZOZ System EditSQL with UpdateMode umModWhereKey */";
  EXPECT_EQ(Last.substr(0, Head.size()), Head) << StringToUtf8(Last);
  EXPECT_NE(Last.find(u"RETURNING "), String::npos) << StringToUtf8(Last);
  EXPECT_EQ(Last.back(), u';');
  // The row is gone (another statement of the transaction deleted it): the UPDATE returns
  // nothing, the post fails and the dataset stays in edit.
  TDA_Dataset* Del = Live(u"SELECT ID FROM ORGS WHERE ID = 2");
  Del->Open();
  Del->Delete();
  delete Del;
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"tres");
  EXPECT_EQ(testsupport::MessageOf([&] { D->Post(); }), u"Statement failed to return results");
  EXPECT_EQ(D->State(), dssEdit);
  D->Cancel();
  delete D;
  Tr->Rollback();
  // Without RETURNING the same text is prepared and run.
  D = Live(u"SELECT ID, NAME FROM ORGS WHERE ID = 2");
  D->SetUpdateModeEdit(umModWhereKey);
  D->SetUseReturningClause(false);
  D->Open();
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"dva");
  D->Post();
  Last = D->UpdateSQL()->LastExecutedSQL(ukiModify);
  EXPECT_EQ(Last.substr(0, 14), u"/* ZOZ System ") << StringToUtf8(Last);
  EXPECT_EQ(Last.find(u"Execute Immediate"), String::npos) << StringToUtf8(Last);
  EXPECT_EQ(Name(2), u"dva");
  delete D;
  Tr->Rollback();
  // An insert whose trigger nulls every written column: only the new row's DB_KEY comes back
  // non-NULL, and that is the row the server wrote. The post goes through and the row stays.
  D = Live(u"SELECT A, B FROM BLANKED");
  D->SetUpdateModeInsert(umModWhereKey);
  D->Open();
  D->Insert();
  D->FieldByName(u"A")->SetAsInteger(5);
  D->FieldByName(u"B")->SetAsString(u"five");
  D->Post();
  EXPECT_NE(D->State(), dssInsert);
  EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM BLANKED"), u"1");
  delete D;
  Tr->Rollback();
  // Two rows alike in every column: the text run at once finds both, fails, and leaves both
  // as they were. (The key links name a column that does not tell them apart; the rows'
  // DB_KEY, the key defined without them, would.)
  Tr->ExecuteImmediate(u"INSERT INTO PAIRS VALUES (7, 'd', 'dd')", true);
  Tr->ExecuteImmediate(u"INSERT INTO PAIRS VALUES (7, 'd', 'dd')", true);
  D = Live(u"SELECT A, B, C FROM PAIRS WHERE A = 7");
  D->KeyLinks()->SetText(u"PAIRS.A");
  D->SetUpdateModeEdit(umModWhereAll);
  D->Open();
  D->Edit();
  D->FieldByName(u"C")->SetAsString(u"both");
  const String Refused = testsupport::MessageOf([&] { D->Post(); });
  EXPECT_NE(Refused.find(u"multiple rows"), String::npos) << StringToUtf8(Refused);
  EXPECT_EQ(D->State(), dssEdit);
  EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM PAIRS WHERE C = 'both'"), u"0");
  D->Cancel();
  delete D;
}

}  // namespace
