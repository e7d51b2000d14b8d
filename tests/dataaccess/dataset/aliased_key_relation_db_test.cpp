// Writing through a join whose relations FROM gives aliases: the key relation named by the
// program as the table (or found from FROM) is written by its alias where a statement of the
// dataset's own names it, and by the table where a statement of its own stands alone. The
// application's own DML, the generated DML in every fetch mode, the key links made from the
// schema, the table's DDL and the columns' read-only answers all reach the table's row. A post
// shows its row again in a key dataset over the same table (a quoted one too), and a new row
// applied with the transaction left open is read again by a Refresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Query.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

using testsupport::MessageOf;

namespace {

class AliasedKeyRelationDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    // RBB gives back what the server made of its NAME: a trigger marks every written name.
    auto& Db = CreateDatabase(
        {.Script = "CREATE TABLE AA (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "CREATE TABLE BB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "CREATE TABLE RBB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO AA VALUES (1, 'a1'); INSERT INTO AA VALUES (2, 'a2');"
                   "INSERT INTO AA VALUES (3, 'a3');"
                   "INSERT INTO BB VALUES (1, 'b1'); INSERT INTO BB VALUES (2, 'b2');"
                   "INSERT INTO RBB VALUES (1, 'r1'); INSERT INTO RBB VALUES (2, 'r2');"
                   // A table created quoted in mixed case, and one of the same name unquoted.
                   "CREATE TABLE \"Mixed\" (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "CREATE TABLE MIXED (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO \"Mixed\" VALUES (1, 'q1'); INSERT INTO MIXED VALUES (1, 'u1');"
                   // A table without a key: its rows are found by their DB_KEY.
                   "CREATE TABLE NK (ID INTEGER, NAME VARCHAR(20));"
                   "INSERT INTO NK VALUES (1, 'k1'); INSERT INTO NK VALUES (2, 'k2');"});
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TRIGGER RBB_BU FOR RBB BEFORE UPDATE AS BEGIN "
            "NEW.NAME = 'srv ' || NEW.NAME; END");
    Db.Commit(T);
  }
  // Every row of a table as "ID:NAME" in key order, read in the test's transaction.
  std::string Rows(const String& Table) {
    TDA_Query* R = NewQuery(u"SELECT ID, NAME FROM " + Table + u" ORDER BY ID");
    R->Open();
    std::string S;
    for (; !R->Eof(); R->Next())
      S += (S.empty() ? "" : " ") + StringToUtf8(R->Fields()->Columns(0)->GetAsString()) + ":" +
           StringToUtf8(R->Fields()->Columns(1)->GetAsString());
    delete R;
    return S;
  }
  // A live query writing KeyRel's rows, whole rows or keys only, keyed by Link.
  TDA_Query* LiveQuery(const String& Select, const String& KeyRel, bool WholeRows,
                       const String& Link) {
    TDA_Query* Q = NewQuery(Select);
    Q->SetKeyRelation(KeyRel);
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    TStringList L;
    L.SetText(Link);
    Q->SetKeyLinks(&L);
    return Q;
  }
  // The rows of a self join selecting ID, NAME and the previous row's NAME as PNAME, as
  // "ID:NAME/PNAME" in its order.
  static std::string SelfJoinRows(TDA_Query* Q) {
    std::string S;
    for (Q->First(); !Q->Eof(); Q->Next())
      S += (S.empty() ? "" : " ") + StringToUtf8(Q->FieldByName(u"ID")->GetAsString() + u":" +
                                                 Q->FieldByName(u"NAME")->GetAsString() + u"/" +
                                                 Q->FieldByName(u"PNAME")->GetAsString());
    return S;
  }
  // An open live self join of Table, whose rows 1 and 2 are named Prefix1 and Prefix2: an edit
  // of the first row, its re-read and a delete of the last each reach the listed row on the
  // server and the listing.
  void ExpectWritesReachTheListedRows(TDA_Query* Q, const String& Table,
                                      const std::string& Prefix) {
    const std::string N1 = Prefix + "1", N2 = Prefix + "2";
    EXPECT_EQ(SelfJoinRows(Q), "1:" + N1 + "/ 2:" + N2 + "/" + N1);
    Q->First();
    ASSERT_NO_THROW(Q->Edit());
    Q->FieldByName(u"NAME")->SetAsString(u"x");
    EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 1);
    EXPECT_EQ(Rows(Table), "1:x 2:" + N2);
    EXPECT_EQ(MessageOf([&] { Q->Refresh(); }), u"(no exception)");
    EXPECT_EQ(SelfJoinRows(Q), "1:x/ 2:" + N2 + "/x");
    Q->Last();
    EXPECT_EQ(MessageOf([&] { Q->Delete(); }), u"(no exception)");
    EXPECT_EQ(Rows(Table), "1:x");
  }
};

}  // namespace

// An edit typed into the key relation's column of an aliased join is written to that table's
// row only, by the application's own UPDATE (its parameters named by the alias, by the table or
// bare) and by the generated one; the row shows what was written, the other table is untouched.
TEST_F(AliasedKeyRelationDbTest, AnEditOverAnAliasedJoinWritesTheKeyRelationsRow) {
  struct TCase {
    const char* What;
    const char16_t* Select;
    const char16_t* KeyRel;
    const char16_t* Edit;  // empty: the generated UPDATE
    const char16_t* Table;
    bool WholeRows;
    const char* Stored;  // the table's rows afterwards
    const char* Shown;   // the edited row's second and third columns after the post
  } Cases[] = {
      {"own UPDATE, parameter named by the alias",
       u"SELECT B.ID, A.NAME, B.NAME FROM BB B JOIN AA A ON A.ID = B.ID ORDER BY B.ID", u"BB",
       u"UPDATE BB SET NAME = :B.NAME WHERE ID = :OLD_ID", u"BB", true, "1:x 2:b2", "a1 x"},
      {"own UPDATE, bare parameter names",
       u"SELECT B.ID, B.NAME, A.NAME AS ANAME FROM BB B JOIN AA A ON A.ID = B.ID ORDER BY B.ID",
       u"BB", u"UPDATE BB SET NAME = :NAME WHERE ID = :OLD_ID", u"BB", true, "1:x 2:b2", "x a1"},
      {"own UPDATE with RETURNING",
       u"SELECT R.ID, A.NAME, R.NAME FROM RBB R JOIN AA A ON A.ID = R.ID ORDER BY R.ID", u"RBB",
       u"UPDATE RBB SET NAME = :R.NAME WHERE ID = :OLD_ID RETURNING NAME", u"RBB", true,
       "1:srv x 2:r2", "a1 srv x"},
      {"generated UPDATE, key relation named, whole rows",
       u"SELECT B.ID, A.NAME, B.NAME FROM BB B JOIN AA A ON A.ID = B.ID ORDER BY B.ID", u"BB", u"",
       u"BB", true, "1:x 2:b2", "a1 x"},
      {"generated UPDATE, key relation named, keys only",
       u"SELECT B.ID, A.NAME, B.NAME FROM BB B JOIN AA A ON A.ID = B.ID ORDER BY B.ID", u"BB", u"",
       u"BB", false, "1:x 2:b2", "a1 x"},
      {"generated UPDATE, key relation named by its alias",
       u"SELECT B.ID, A.NAME, B.NAME FROM BB B JOIN AA A ON A.ID = B.ID ORDER BY B.ID", u"B", u"",
       u"BB", false, "1:x 2:b2", "a1 x"},
      {"generated UPDATE, the one relation aliased",
       u"SELECT B.ID, B.NAME, B.ID AS AGAIN FROM BB B ORDER BY B.ID", u"", u"", u"BB", true,
       "1:x 2:b2", "x 1"},
      {"generated UPDATE with a trigger, keys only",
       u"SELECT R.ID, A.NAME, R.NAME FROM RBB R JOIN AA A ON A.ID = R.ID ORDER BY R.ID", u"RBB",
       u"", u"RBB", false, "1:srv x 2:r2", "a1 srv x"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string OtherBefore = Rows(u"AA");
    TDA_Query* Q = NewQuery(C.Select);
    Q->SetKeyRelation(C.KeyRel);
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(C.WholeRows);
    if (*C.Edit) Q->GetEditSQL()->SetText(C.Edit);
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_EQ(Q->Fields()->Columns(0)->GetAsInteger(), 1);
      // The generated DML writes the key relation's key; the application's own writes what
      // it names.
      if (!*C.Edit) EXPECT_FALSE(Q->Fields()->Columns(0)->ReadOnly());
      ASSERT_NO_THROW(Q->Edit());
      // The key relation's NAME, wherever the select list puts it.
      TDA_Column* Typed = nullptr;
      for (Integer i = 0; i < Q->Fields()->ColumnCount(); ++i)
        if (TDA_Column* F = Q->Fields()->Columns(i);
            !Typed && F->RelName() == C.Table && F->SQLName() == u"NAME")
          Typed = F;
      ASSERT_NE(Typed, nullptr);
      Typed->SetAsString(u"x");
      EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
      EXPECT_EQ(Q->State(), dssBrowse);
      EXPECT_EQ(StringToUtf8(Q->Fields()->Columns(1)->GetAsString() + u" " +
                             Q->Fields()->Columns(2)->GetAsString()),
                C.Shown);
      EXPECT_EQ(Rows(C.Table), C.Stored);
      EXPECT_EQ(Rows(u"AA"), OtherBefore);
      // The rows walk on from there, the edited one once.
      std::vector<Integer> Ids;
      for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Q->Fields()->Columns(0)->GetAsInteger());
      EXPECT_EQ(Ids, (std::vector<Integer>{1, 2}));
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// An insert and a delete over an aliased join, with the key relation named, reach the table:
// generated and the application's own, whole rows and keys only, cached and not. The new row
// is read again after its post (the joined column is the server's) and stays in the list when
// it is edited once more: its key is the one written, also where the key row is described from
// the relation and the fields cursor names the key by the alias.
TEST_F(AliasedKeyRelationDbTest, AnInsertAndADeleteOverAnAliasedJoinReachTheTable) {
  struct TCase {
    const char* What;
    bool WholeRows;
    bool Cached;
    bool Own;
  } Cases[] = {{"generated, whole rows", true, false, false},
               {"generated, keys only", false, false, false},
               {"generated, keys only, cached", false, true, false},
               {"own DML, keys only", false, false, true},
               {"own DML, whole rows, cached", true, true, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(
        u"SELECT B.ID, B.NAME, A.NAME AS ANAME FROM BB B LEFT JOIN AA A ON A.ID = B.ID "
        u"ORDER BY B.ID");
    Q->SetKeyRelation(u"BB");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(C.WholeRows);
    Q->SetCachedUpdates(C.Cached);
    if (C.Own) {
      Q->GetInsertSQL()->SetText(u"INSERT INTO BB (ID, NAME) VALUES (:ID, :NAME)");
      Q->GetDeleteSQL()->SetText(u"DELETE FROM BB WHERE ID = :OLD_ID");
    }
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Append());
      Q->FieldByName(u"ID")->SetAsInteger(3);
      Q->FieldByName(u"NAME")->SetAsString(u"new");
      EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
      if (!C.Cached) {
        EXPECT_EQ(StringToUtf8(Q->FieldByName(u"ANAME")->GetAsString()), "a3");
      }
      ASSERT_NO_THROW(Q->Edit());
      Q->FieldByName(u"NAME")->SetAsString(u"again");
      EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
      Q->First();
      ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 1);
      EXPECT_EQ(MessageOf([&] { Q->Delete(); }), u"(no exception)");
      if (C.Cached) {
        EXPECT_EQ(MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
      }
      EXPECT_EQ(Rows(u"BB"), "2:b2 3:again");
      std::vector<Integer> Ids;
      for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
      EXPECT_EQ(Ids, (std::vector<Integer>{2, 3}));
      Q->Last();
      EXPECT_EQ(StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()), "again");
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// The key links made from the schema for a key relation named by the program while FROM gives
// it an alias: the primary key, qualified by the alias the server knows; and the table's DDL is
// that of the table, not of a relation named like the alias.
TEST_F(AliasedKeyRelationDbTest, KeyLinksAndTableDDLOfANamedKeyRelationUnderAnAlias) {
  for (const char16_t* KeyRel : {u"BB", u"B"}) {
    SCOPED_TRACE(StringToUtf8(KeyRel));
    TDA_Query* Q =
        NewQuery(u"SELECT B.ID, A.NAME, B.NAME FROM BB B JOIN AA A ON A.ID = B.ID ORDER BY B.ID");
    Q->SetKeyRelation(KeyRel);
    Q->SetKeyLinksAutoDefine(true);
    [&] {
      ASSERT_NO_THROW(Q->Open());
      EXPECT_FALSE(Q->GetKeyLinksAreDBKey());
      EXPECT_EQ(StringToUtf8(Trim(Q->GetKeyLinks()->Text())), "B.ID");
      TStringList DDL;
      ASSERT_NO_THROW(Q->GetCreateTableSQL(&DDL, false, true));
      EXPECT_NE(StringToUtf8(DDL.Text()).find("CREATE TABLE BB"), std::string::npos)
          << StringToUtf8(DDL.Text());
    }();
    delete Q;
  }
}

// A row posted by a list shows again in its key dataset when both write the same table, also a
// table created quoted in mixed case, whichever of them gives it an alias; a key dataset over the
// table of the same name unquoted (another table) is not read again. The server's row of the
// key dataset's table is changed behind its back: only a re-read shows "posted".
TEST_F(AliasedKeyRelationDbTest, APostedRowShowsAgainInAKeyDatasetOverTheSameQuotedTable) {
  struct TCase {
    const char* What;
    const char16_t* KeySQL;
    const char16_t* KeyRel;
    const char16_t* KeyTable;  // the table the key dataset shows, changed behind its back
    const char16_t* ListSQL;
    const char16_t* ListRel;
    bool ShownAgain;
  } Cases[] = {
      {"neither aliased", u"SELECT ID, NAME FROM \"Mixed\" WHERE ID = 1", u"", u"\"Mixed\"",
       u"SELECT ID, NAME FROM \"Mixed\" ORDER BY ID", u"", true},
      {"the list aliased", u"SELECT ID, NAME FROM \"Mixed\" WHERE ID = 1", u"", u"\"Mixed\"",
       u"SELECT M.ID, M.NAME FROM \"Mixed\" M ORDER BY M.ID", u"", true},
      {"both aliased, the key dataset's relation named",
       u"SELECT K.ID, K.NAME FROM \"Mixed\" K WHERE K.ID = 1", u"\"Mixed\"", u"\"Mixed\"",
       u"SELECT M.ID, M.NAME FROM \"Mixed\" M ORDER BY M.ID", u"", true},
      {"the list's relation named, under an alias",
       u"SELECT ID, NAME FROM \"Mixed\" WHERE ID = 1", u"", u"\"Mixed\"",
       u"SELECT M.ID, M.NAME, A.NAME AS ANAME FROM \"Mixed\" M JOIN AA A ON A.ID = M.ID "
       u"ORDER BY M.ID",
       u"\"Mixed\"", true},
      {"the unquoted table of the same name", u"SELECT ID, NAME FROM MIXED WHERE ID = 1", u"",
       u"MIXED", u"SELECT M.ID, M.NAME FROM \"Mixed\" M ORDER BY M.ID", u"", false},
      {"the unquoted table of the same name, both under one alias",
       u"SELECT M.ID, M.NAME FROM MIXED M WHERE M.ID = 1", u"", u"MIXED",
       u"SELECT M.ID, M.NAME FROM \"Mixed\" M ORDER BY M.ID", u"", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* KeyDs = NewQuery(C.KeySQL);
    KeyDs->SetKeyRelation(C.KeyRel);
    auto* KS = new TDA_DataSource(Session);
    KS->SetDataset(KeyDs);
    TDA_Query* List = NewQuery(C.ListSQL);
    List->SetKeyRelation(C.ListRel);
    List->SetRequestLive(true);
    [&] {
      ASSERT_NO_THROW(KeyDs->Open());
      TStringList L;
      L.SetText(u"ID=ID");
      List->SetKeyLinks(&L);
      ASSERT_NO_THROW(List->Open());
      List->SetKeySource(KS);
      ASSERT_EQ(List->FieldByName(u"ID")->GetAsInteger(), 1);
      // The key dataset's table changes behind its back (the list's own table in most cases).
      Run(u"UPDATE " + String(C.KeyTable) + u" SET NAME = 'posted' WHERE ID = 1");
      ASSERT_NO_THROW(List->Edit());
      List->FieldByName(u"NAME")->SetAsString(u"posted");
      EXPECT_EQ(MessageOf([&] { List->Post(); }), u"(no exception)");
      EXPECT_EQ(KeyDs->FieldByName(u"NAME")->GetAsString() == u"posted", C.ShownAgain)
          << StringToUtf8(KeyDs->FieldByName(u"NAME")->GetAsString());
    }();
    if (List->State() != dssBrowse) List->Cancel();
    List->SetKeySource(nullptr);
    delete List;
    delete KS;
    delete KeyDs;
    Tr->Rollback();
  }
}

// A new row applied from the cache with the transaction left open is the server's row in that
// transaction: a Refresh reads it under its key and lists it in its place in the order, with
// the values the server gives it (a joined column too), over one table and over a join, the
// key relation's table aliased or not.
TEST_F(AliasedKeyRelationDbTest, AnAppliedNewRowOfAJoinIsListedAfterARefresh) {
  struct TCase {
    const char* What;
    const char16_t* Select;
    bool WholeRows;
    const char* Last;  // the new row as listed last
  } Cases[] = {
      {"one table, whole rows", u"SELECT ID, NAME, NAME AS ANAME FROM BB ORDER BY ID", true,
       "3:new"},
      {"unaliased, whole rows",
       u"SELECT BB.ID, BB.NAME, AA.NAME AS ANAME FROM BB LEFT JOIN AA ON AA.ID = BB.ID "
       u"ORDER BY BB.ID",
       true, "3:a3"},
      {"unaliased, keys only",
       u"SELECT BB.ID, BB.NAME, AA.NAME AS ANAME FROM BB LEFT JOIN AA ON AA.ID = BB.ID "
       u"ORDER BY BB.ID",
       false, "3:a3"},
      {"aliased, whole rows",
       u"SELECT B.ID, B.NAME, A.NAME AS ANAME FROM BB B LEFT JOIN AA A ON A.ID = B.ID "
       u"ORDER BY B.ID",
       true, "3:a3"},
      {"aliased, keys only",
       u"SELECT B.ID, B.NAME, A.NAME AS ANAME FROM BB B LEFT JOIN AA A ON A.ID = B.ID "
       u"ORDER BY B.ID",
       false, "3:a3"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(C.Select);
    Q->SetKeyRelation(u"BB");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(C.WholeRows);
    Q->SetCachedUpdates(true);
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Append());
      Q->FieldByName(u"ID")->SetAsInteger(3);
      Q->FieldByName(u"NAME")->SetAsString(u"new");
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      ASSERT_EQ(Rows(u"BB"), "1:b1 2:b2 3:new");
      ASSERT_NO_THROW(Q->Refresh());
      std::vector<std::string> Listed;
      for (Q->First(); !Q->Eof(); Q->Next())
        Listed.push_back(StringToUtf8(Q->FieldByName(u"ID")->GetAsString() + u":" +
                                      Q->FieldByName(u"ANAME")->GetAsString()));
      const bool OneTable = std::string(C.What).rfind("one table", 0) == 0;
      EXPECT_EQ(Listed, (std::vector<std::string>{OneTable ? "1:b1" : "1:a1",
                                                  OneTable ? "2:b2" : "2:a2", C.Last}));
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    if (Q->GetUpdatesPending()) Q->CancelUpdates();
    delete Q;
    Tr->Rollback();
  }
}

// A key link may name its column by the table while FROM gives the table an alias: the server
// knows the table's columns only by the alias there, so every statement made from the link (the
// key select, the read of one row again after a write, the generated DML) names the alias. By
// the alias and bare, the link works as before; whole rows and keys only.
TEST_F(AliasedKeyRelationDbTest, AKeyLinkQualifiedByTheTableOfAnAliasedJoin) {
  struct TCase {
    const char16_t* Link;
    bool WholeRows;
  } Cases[] = {{u"BB.ID", true}, {u"BB.ID", false}, {u"B.ID", true},
               {u"B.ID", false}, {u"ID", true},     {u"ID", false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(String(C.Link) + (C.WholeRows ? u", whole rows" : u", keys only")));
    TDA_Query* Q = LiveQuery(
        u"SELECT B.ID, B.NAME, A.NAME AS ANAME FROM BB B JOIN AA A ON A.ID = B.ID ORDER BY B.ID",
        u"BB", C.WholeRows, C.Link);
    [&] {
      ASSERT_EQ(MessageOf([&] { Q->Open(); }), u"(no exception)");
      std::vector<Integer> Ids;
      for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Q->FieldByName(u"ID")->GetAsInteger());
      EXPECT_EQ(Ids, (std::vector<Integer>{1, 2}));
      Q->First();
      // The joined column makes the post read the row again, by its key.
      ASSERT_NO_THROW(Q->Edit());
      Q->FieldByName(u"NAME")->SetAsString(u"x");
      EXPECT_EQ(MessageOf([&] { Q->Post(); }), u"(no exception)");
      EXPECT_EQ(StringToUtf8(Q->FieldByName(u"NAME")->GetAsString() + u" " +
                             Q->FieldByName(u"ANAME")->GetAsString()),
                "x a1");
      Q->Last();
      EXPECT_EQ(MessageOf([&] { Q->Delete(); }), u"(no exception)");
      EXPECT_EQ(Rows(u"BB"), "1:x");
      EXPECT_EQ(Rows(u"AA"), "1:a1 2:a2 3:a3");
    }();
    if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// Going to a row the buffer has not read yet asks the server for its key first, by a seek
// statement made from the key link: qualified by the table of an aliased join, the link is
// written with the alias there too, so the server finds the row and nothing is reported.
TEST_F(AliasedKeyRelationDbTest, ARowBeyondTheBufferIsSoughtByAKeyLinkQualifiedByTheTable) {
  for (int Id = 3; Id <= 400; ++Id) Run(u"INSERT INTO BB VALUES (" + IntToStr(Id) + u", 'b')");
  std::vector<std::string> Swallowed;
  const TSwallowedExceptionHandler Before = SwallowedExceptionHandler();
  SetSwallowedExceptionHandler([&](const String& Where) {
    Swallowed.push_back(StringToUtf8(Where + u": " + CurrentExceptionMessage()));
  });
  for (const char16_t* Link : {u"BB.ID", u"B.ID"}) {
    SCOPED_TRACE(StringToUtf8(Link));
    Swallowed.clear();
    const String Sql =
        u"SELECT B.ID, B.NAME, A.NAME AS ANAME FROM BB B LEFT JOIN AA A ON A.ID = B.ID "
        u"ORDER BY B.ID";
    TStringList L;
    L.SetText(Link);
    TDA_Query* Q = NewQuery(Sql);
    Q->SetKeyRelation(u"BB");
    Q->SetKeyLinks(&L);
    TDA_Query* All = NewQuery(Sql);
    All->SetKeyRelation(u"BB");
    All->SetKeyLinks(&L);
    [&] {
      ASSERT_EQ(MessageOf([&] { Q->Open(); }), u"(no exception)");
      ASSERT_FALSE(Q->GetBufferHasEof());
      ASSERT_NO_THROW(All->Open());
      All->Last();
      ASSERT_EQ(All->FieldByName(u"ID")->GetAsInteger(), 400);
      EXPECT_EQ(MessageOf([&] { Q->SetBookmark(All->GetBookmark()); }), u"(no exception)");
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 400);
      EXPECT_EQ(Swallowed, std::vector<std::string>{});
    }();
    delete All;
    delete Q;
  }
  SetSwallowedExceptionHandler(Before);
}

// A table joined to itself: a key link qualified by the table stands for the instance the rows
// are written to, the key relation (by its alias, or the first instance FROM gives when the
// table is named). The key select, the read of one row again after a post, a re-read and the
// generated writes all reach the listed row, whichever instance FROM gives first.
TEST_F(AliasedKeyRelationDbTest, AKeyLinkQualifiedByTheTableOfASelfJoin) {
  const char16_t* Listed1st =
      u"SELECT B.ID, B.NAME, P.NAME AS PNAME FROM BB B LEFT JOIN BB P ON P.ID = B.ID - 1 "
      u"ORDER BY B.ID";
  const char16_t* Listed2nd =
      u"SELECT B.ID, B.NAME, P.NAME AS PNAME FROM BB P RIGHT JOIN BB B ON P.ID = B.ID - 1 "
      u"ORDER BY B.ID";
  struct TCase {
    const char* What;
    const char16_t* Select;
    const char16_t* KeyRel;
    const char16_t* Link;
    bool WholeRows;
  } Cases[] = {
      {"listed instance first, table named, keys only", Listed1st, u"BB", u"BB.ID", false},
      {"listed instance first, table named, whole rows", Listed1st, u"BB", u"BB.ID", true},
      {"listed instance first, alias named, keys only", Listed1st, u"B", u"BB.ID", false},
      {"listed instance second, alias named, keys only", Listed2nd, u"B", u"BB.ID", false},
      {"listed instance second, alias named, whole rows", Listed2nd, u"B", u"BB.ID", true},
      {"listed instance second, link by the alias", Listed2nd, u"B", u"B.ID", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = LiveQuery(C.Select, C.KeyRel, C.WholeRows, C.Link);
    [&] {
      ASSERT_EQ(MessageOf([&] { Q->Open(); }), u"(no exception)");
      ExpectWritesReachTheListedRows(Q, u"BB", "b");
    }();
    if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// A table without a key joined to itself: the key the dataset defines is the DB_KEY of the
// instance the rows are written to (the key relation, by its alias or as the first instance FROM
// gives), so an edit, a re-read and a delete reach the listed row, whole rows and keys only.
TEST_F(AliasedKeyRelationDbTest, TheDBKeyOfASelfJoinIsTheKeyRelationsInstance) {
  const char16_t* Listed1st =
      u"SELECT N.ID, N.NAME, P.NAME AS PNAME FROM NK N LEFT JOIN NK P ON P.ID = N.ID - 1 "
      u"ORDER BY N.ID";
  const char16_t* Listed2nd =
      u"SELECT N.ID, N.NAME, P.NAME AS PNAME FROM NK P RIGHT JOIN NK N ON P.ID = N.ID - 1 "
      u"ORDER BY N.ID";
  struct TCase {
    const char* What;
    const char16_t* Select;
    const char16_t* KeyRel;
    bool WholeRows;
  } Cases[] = {
      {"listed instance first, table named, whole rows", Listed1st, u"NK", true},
      {"listed instance first, table named, keys only", Listed1st, u"NK", false},
      {"listed instance second, alias named, whole rows", Listed2nd, u"N", true},
      {"listed instance second, alias named, keys only", Listed2nd, u"N", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(C.Select);
    Q->SetKeyRelation(C.KeyRel);
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(C.WholeRows);
    Q->SetKeyLinksAutoDefine(true);
    [&] {
      ASSERT_EQ(MessageOf([&] { Q->Open(); }), u"(no exception)");
      EXPECT_TRUE(Q->GetKeyLinksAreDBKey());
      ExpectWritesReachTheListedRows(Q, u"NK", "k");
    }();
    if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// A search by a condition over a table joined to itself, the key relation named by the alias of
// the second instance FROM gives and the key link by the table: the search cursor's rows are
// the listed rows, so each find lands on the next matching row.
TEST_F(AliasedKeyRelationDbTest, AFindOverASelfJoinLandsOnTheMatchingRows) {
  for (int Id = 3; Id <= 6; ++Id) Run(u"INSERT INTO BB VALUES (" + IntToStr(Id) + u", 'b')");
  for (bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys only");
    TDA_Query* Q = NewQuery(
        u"SELECT B.ID, B.NAME, P.NAME AS PNAME FROM BB P RIGHT JOIN BB B ON P.ID = B.ID - 1 "
        u"ORDER BY B.ID");
    Q->SetKeyRelation(u"B");
    Q->SetFetchWholeRows(WholeRows);
    TStringList L;
    L.SetText(u"BB.ID");
    Q->SetKeyLinks(&L);
    Q->SetFilterInSQLText(u"B.ID >= 3");
    [&] {
      ASSERT_EQ(MessageOf([&] { Q->Open(); }), u"(no exception)");
      std::vector<Integer> Found;
      bool More = false;
      EXPECT_EQ(MessageOf([&] { More = Q->FindFirst(); }), u"(no exception)");
      while (More && Found.size() < 10) {
        Found.push_back(Q->FieldByName(u"ID")->GetAsInteger());
        EXPECT_EQ(MessageOf([&] { More = Q->FindNext(); }), u"(no exception)");
      }
      EXPECT_EQ(Found, (std::vector<Integer>{3, 4, 5, 6}));
    }();
    delete Q;
  }
}
