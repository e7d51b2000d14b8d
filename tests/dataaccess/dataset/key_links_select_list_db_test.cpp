// Key links made from the schema are taken only where the key's columns are in the select list.
// A table may hold a quoted lower-case column beside an unquoted one of the same letters ("id"
// and ID are two columns): the one selected does not stand for the other, so the key falls back
// to the DB_KEY, and an edit lands on the row the dataset shows. Nor does a product of the key
// (ID * 2) select the key as a star would.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

class KeyLinksSelectListDbTest : public testsupport::QueryDbTest {
protected:
  // In both tables the unquoted ID of a row is the quoted "id" of the other row: a key taken
  // for the other column reaches the other row.
  static void SetUpTestSuite() {
    testsupport::TEmbeddedDatabase& Base = CreateDatabase({.Script = "CREATE TABLE QK (\"id\" INTEGER NOT NULL PRIMARY KEY, ID INTEGER, "
                              "NAME VARCHAR(20));"
                              "INSERT INTO QK VALUES (1, 2, 'a');"
                              "INSERT INTO QK VALUES (2, 1, 'b');"
                              "CREATE TABLE QU (ID INTEGER NOT NULL PRIMARY KEY, \"id\" INTEGER, "
                              "NAME VARCHAR(20));"
                              "INSERT INTO QU VALUES (1, 2, 'a');"
                              "INSERT INTO QU VALUES (2, 1, 'b');"
                              "CREATE TABLE P2 (A INTEGER NOT NULL, B INTEGER NOT NULL, "
                              "NAME VARCHAR(20), PRIMARY KEY (A, B));"
                              "INSERT INTO P2 VALUES (1, 1, 'a');"
                              "INSERT INTO P2 VALUES (1, 2, 'b');"
                              "CREATE TABLE JO (OID INTEGER NOT NULL PRIMARY KEY, "
                              "ONAME VARCHAR(20));"
                              "INSERT INTO JO VALUES (1, 'x');"
                              "INSERT INTO JO VALUES (2, 'y');"
                              // No key at all: every row is keyed by its DB_KEY.
                              "CREATE TABLE QN (N INTEGER, NAME VARCHAR(20));"
                              "INSERT INTO QN VALUES (1, 'n1');"
                              "INSERT INTO QN VALUES (2, 'n2');"
                              "INSERT INTO QN VALUES (3, 'n3');"
                              "INSERT INTO QN VALUES (4, 'n4');"
                              "INSERT INTO QN VALUES (5, 'n5');"
                              "INSERT INTO QN VALUES (6, 'n6');"
                              "CREATE TABLE QM (N INTEGER, TAG VARCHAR(20));"
                              "INSERT INTO QM VALUES (1, 't1');"
                              "INSERT INTO QM VALUES (5, 't5');"
                              "INSERT INTO QM VALUES (6, 't6');"
                              // A view of a join: its DB_KEY holds both rows' (16 bytes).
                              "CREATE VIEW QV (N, NAME, TAG) AS SELECT A.N, A.NAME, B.TAG "
                              "FROM QN A JOIN QM B ON B.N = A.N;"});
    isc_tr_handle T = Base.StartTransaction();
    Base.Exec(T,
              "CREATE PROCEDURE QP (A INTEGER) RETURNS (N INTEGER, NAME VARCHAR(20)) AS BEGIN "
              "FOR SELECT N, NAME FROM QN WHERE N >= :A INTO :N, :NAME DO SUSPEND; END");
    Base.Commit(T);
  }
  // The names of the rows as the server holds them, in key order: "a,edited".
  std::string NamesOf(const char16_t* Table) {
    TDA_Query* R = NewQuery(String(u"SELECT NAME FROM ") + Table + u" ORDER BY 1");
    std::string S;
    R->Open();
    for (; !R->Eof(); R->Next())
      S += (S.empty() ? "" : ",") + StringToUtf8(R->Fields()->ColumnAt(0)->GetAsString());
    delete R;
    return S;
  }
};

TEST_F(KeyLinksSelectListDbTest, AKeyColumnIsOnlyTheSelectedColumnOfItsExactName) {
  const struct {
    const char* Name;
    const char16_t* Select;
    const char16_t* Table;
    const char* Keys;  // the key links made
  } Cases[] = {
      {"the quoted key selected", u"SELECT \"id\", NAME FROM QK", u"QK", "QK.\"id\""},
      {"the unquoted column beside a quoted key", u"SELECT ID, NAME FROM QK", u"QK",
       "QK.RDB$DB_KEY"},
      {"the same under an alias", u"SELECT K.ID, K.NAME FROM QK K", u"QK", "K.RDB$DB_KEY"},
      {"the unquoted key selected", u"SELECT ID, NAME FROM QU", u"QU", "QU.ID"},
      {"the quoted column beside an unquoted key", u"SELECT \"id\", NAME FROM QU", u"QU",
       "QU.RDB$DB_KEY"},
      {"a product of the key selected", u"SELECT ID * 2 AS X, NAME FROM QU", u"QU",
       "QU.RDB$DB_KEY"},
      {"the key beside a product", u"SELECT ID, ID * 2 AS X, NAME FROM QU", u"QU", "QU.ID"},
      {"a star beside a product", u"SELECT QU.*, ID * 2 AS X FROM QU", u"QU", "QU.ID"},
      {"neither column selected", u"SELECT NAME FROM QU", u"QU", "QU.RDB$DB_KEY"},
      {"the quoted column under an alias", u"SELECT U.\"id\", U.NAME FROM QU U", u"QU",
       "U.RDB$DB_KEY"},
      // The item's column counts, whatever name it is selected under; an expression does not,
      // nor another column under the key's name.
      {"the key qualified by its table", u"SELECT QU.ID, NAME FROM QU", u"QU", "QU.ID"},
      {"the key qualified in lower case", u"select qu.id, name from qu", u"QU", "QU.ID"},
      {"the key renamed", u"SELECT ID AS K, NAME FROM QU", u"QU", "QU.ID"},
      {"the key renamed without AS", u"SELECT ID K, NAME FROM QU", u"QU", "QU.ID"},
      {"the key selected twice", u"SELECT ID, ID, NAME FROM QU", u"QU", "QU.ID"},
      {"a sum under the key's name", u"SELECT ID + 0 AS ID, NAME FROM QU", u"QU",
       "QU.RDB$DB_KEY"},
      {"the key in brackets", u"SELECT (ID) AS ID, NAME FROM QU", u"QU", "QU.RDB$DB_KEY"},
      {"the other column under the key's name", u"SELECT \"id\" AS ID, NAME FROM QU", u"QU",
       "QU.RDB$DB_KEY"},
      {"the star of a quoted alias", u"SELECT \"u\".* FROM QU \"u\"", u"QU", "\"u\".ID"},
      // A key of two columns is taken whole or not at all: by one of them, both rows are one.
      {"one column of a two-column key", u"SELECT A, NAME FROM P2", u"P2", "P2.RDB$DB_KEY"},
      {"both columns of a two-column key", u"SELECT B, A, NAME FROM P2", u"P2",
       "P2.A\r\nP2.B"},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys"));
      std::string Keys;
      TDA_Query* Q = NewQuery(C.Select);
      Q->SetRequestLive(true);
      Q->SetKeyLinksAutoDefine(true);
      Q->SetFetchWholeRows(Whole);
      const std::string Error = rowwalks::Raised([&] {
        Q->Open();
        Keys = StringToUtf8(Trim(Q->GetKeyLinks()->Text()));
        for (Q->First(); !Q->Eof() && Q->FieldByName(u"NAME")->GetAsString() != u"b";) Q->Next();
        if (Q->Eof()) throw Exception(u"no row b");
        Q->Edit();
        Q->FieldByName(u"NAME")->SetAsString(u"edited");
        Q->Post();
      });
      EXPECT_EQ(Error, rowwalks::NoException);
      EXPECT_EQ(Keys, C.Keys);
      // The row shown as b took the value, and no other.
      EXPECT_EQ(NamesOf(C.Table), "a,edited");
      if (Q->State() == dssEdit) Q->Cancel();
      delete Q;
      Tr->Rollback();
    }
}

// In a join the key relation is one of several, and a table joined to itself is one relation
// per alias: a star or a qualified column stands for the key column only where it names the
// key relation as the server does (an unquoted alias in any case, a quoted one by its case; a
// table under an alias by the alias alone). Another relation's star, another instance of the
// table, or an alias differing from the key relation's only by case selects another row's key:
// the dataset then could not open, or in key mode wrote the edit to the other row.
TEST_F(KeyLinksSelectListDbTest, AStarOrAQualifiedColumnCountsOnlyForTheKeyRelation) {
  const struct {
    const char* Name;
    const char16_t* Select;
    const char16_t* KeyRelation;  // empty: none given
    const char* Keys;
  } Cases[] = {
      {"another relation's star", u"SELECT JO.*, QU.NAME FROM QU JOIN JO ON JO.OID = 3 - QU.ID",
       u"QU", "QU.RDB$DB_KEY"},
      {"the key relation's star", u"SELECT QU.*, JO.ONAME FROM QU JOIN JO ON JO.OID = 3 - QU.ID",
       u"QU", "QU.ID"},
      {"a bare star over the join", u"SELECT * FROM QU JOIN JO ON JO.OID = 3 - QU.ID", u"QU",
       "QU.ID"},
      {"the star of a quoted alias",
       u"SELECT \"t\".*, JO.ONAME FROM QU \"t\" JOIN JO ON JO.OID = 3 - \"t\".ID", u"\"t\"",
       "\"t\".ID"},
      {"the star of an alias differing only by case",
       u"SELECT \"j\".*, J.NAME FROM QU J JOIN JO \"j\" ON \"j\".OID = 3 - J.ID", u"J",
       "J.RDB$DB_KEY"},
      {"the table's name for another instance of it",
       u"SELECT QU.ID, A.NAME FROM QU A JOIN QU ON QU.ID = 3 - A.ID", u"A", "A.RDB$DB_KEY"},
      {"an alias differing only by case",
       u"SELECT \"a\".ID, A.NAME FROM QU A JOIN QU \"a\" ON \"a\".ID = 3 - A.ID", u"A",
       "A.RDB$DB_KEY"},
      {"the key relation's column beside another instance's",
       u"SELECT A.ID, A.NAME, QU.NAME AS N FROM QU A JOIN QU ON QU.ID = 3 - A.ID", u"A", "A.ID"},
      {"an unquoted alias in another case", u"SELECT a.ID, a.NAME FROM QU A", u"", "A.ID"},
      {"an unquoted alias written in lower case", u"SELECT A.ID, a.NAME FROM QU a", u"", "A.ID"},
      {"a quoted alias", u"SELECT \"a\".ID, \"a\".NAME FROM QU \"a\"", u"", "\"a\".ID"},
      // Blanks, a line break or a comment may stand between a star's qualifier and its dot.
      {"the star of an alias with a blank before its dot", u"SELECT Q .* FROM QU Q", u"", "Q.ID"},
      {"the star of a quoted alias with a blank before its dot", u"SELECT \"q\" .* FROM QU \"q\"",
       u"", "\"q\".ID"},
      {"the star of an alias on the line before its dot", u"SELECT Q\r\n  .* FROM QU Q", u"",
       "Q.ID"},
      {"the star of an alias with a comment before its dot",
       u"SELECT Q /* every column */ .* FROM QU Q", u"", "Q.ID"},
      {"another relation's star with a blank before its dot",
       u"SELECT JO .*, QU.NAME FROM QU JOIN JO ON JO.OID = 3 - QU.ID", u"QU", "QU.RDB$DB_KEY"},
      {"the star of an alias with blanks on both sides of its dot", u"SELECT Q . * FROM QU Q", u"",
       "Q.ID"},
      {"the star of an alias with a line comment before its dot",
       u"SELECT Q -- every column\r\n.* FROM QU Q", u"", "Q.ID"},
      {"the star of an alias holding a doubled quote", u"SELECT \"a\"\"b\".* FROM QU \"a\"\"b\"",
       u"", "\"a\"\"b\".ID"},
      // A star the select list only seems to hold: in a comment, a text or a sub-select.
      {"the key relation's star in a comment",
       u"SELECT JO.ONAME /* QU.* */, QU.NAME FROM QU JOIN JO ON JO.OID = 3 - QU.ID", u"QU",
       "QU.RDB$DB_KEY"},
      {"the key relation's star in a text", u"SELECT QU.NAME, 'QU.*' AS S FROM QU", u"QU",
       "QU.RDB$DB_KEY"},
      {"the key relation's star in a text ending the item", u"SELECT QU.NAME, 'QU.*' FROM QU",
       u"QU", "QU.RDB$DB_KEY"},
      {"the key relation's star in a sub-select",
       u"SELECT QU.NAME, (SELECT COUNT(*) FROM JO WHERE EXISTS (SELECT QU.* FROM RDB$DATABASE)) "
       u"AS C FROM QU",
       u"QU", "QU.RDB$DB_KEY"},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys"));
      std::string Keys;
      std::vector<std::string> Shown;
      TDA_Query* Q = NewQuery(C.Select);
      Q->SetRequestLive(true);
      Q->SetKeyLinksAutoDefine(true);
      Q->SetFetchWholeRows(Whole);
      if (*C.KeyRelation) Q->SetKeyRelation(C.KeyRelation);
      const std::string Error = rowwalks::Raised([&] {
        Q->Open();
        Keys = StringToUtf8(Trim(Q->GetKeyLinks()->Text()));
        for (Q->First(); !Q->Eof() && Q->FieldByName(u"NAME")->GetAsString() != u"b";) Q->Next();
        if (Q->Eof()) throw Exception(u"no row b");
        Q->Edit();
        Q->FieldByName(u"NAME")->SetAsString(u"edited");
        Q->Post();
        // Read again, the rows show what the server holds.
        Q->Refresh();
        for (Q->First(); !Q->Eof(); Q->Next())
          Shown.push_back(StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()));
        std::sort(Shown.begin(), Shown.end());
      });
      EXPECT_EQ(Error, rowwalks::NoException);
      EXPECT_EQ(Keys, C.Keys);
      EXPECT_EQ(NamesOf(u"QU"), "a,edited");
      EXPECT_EQ(Shown, (std::vector<std::string>{"a", "edited"}));
      if (Q->State() == dssEdit) Q->Cancel();
      delete Q;
      Tr->Rollback();
    }
}

// A Locate by a column that is not the key, over rows keyed by their DB_KEY (the table's key is
// not selected), stands on the row holding the value, as it does over rows keyed by a column.
TEST_F(KeyLinksSelectListDbTest, ALocateOverDbKeyKeyLinksFindsTheRow) {
  for (const char16_t* Select : {u"SELECT ID, NAME FROM QU", u"SELECT NAME FROM QU"})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(Select) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(Select);
      Q->SetKeyLinksAutoDefine(true);
      Q->SetFetchWholeRows(Whole);
      bool Found = false;
      std::string At;
      const std::string Error = rowwalks::Raised([&] {
        Q->Open();
        Found = Q->Locate(u"NAME", Variant(String(u"b")), {});
        At = StringToUtf8(Q->FieldByName(u"NAME")->GetAsString());
      });
      EXPECT_EQ(Error, rowwalks::NoException);
      EXPECT_TRUE(Found);
      EXPECT_EQ(At, "b");
      delete Q;
      Tr->Rollback();
    }
}

// Every way of reaching a row by a key its DB_KEY makes, over rows not yet read: the locate
// cursor (or a kept bookmark) names the row's DB_KEY, and the key lookup reaches it. A search
// that names no row answers false and leaves the first row current.
TEST_F(KeyLinksSelectListDbTest, RowsKeyedByTheirDbKeyAreReachedByTheirKey) {
  const auto Locate = [](const char16_t* Fields, Variant V, TDA_LocateOptions O = {}) {
    return [=](TDA_Query* Q) {
      return std::string(Q->Locate(Fields, V, O) ? "found" : "not found");
    };
  };
  const struct {
    const char* Name;
    const char16_t* Select;
    bool OneWay;
    const char16_t* KeyRelation;  // a join's relation whose rows the dataset shows
    std::function<std::string(TDA_Query*)> Step;
    const char* Result;
    const char* At;  // the NAME of the current row afterwards
  } Cases[] = {
      {"a locate of a row not yet read", u"SELECT NAME FROM QN", false, u"",
       Locate(u"NAME", Variant(String(u"n5"))), "found", "n5"},
      {"a locate of the last row", u"SELECT NAME FROM QN", false, u"",
       Locate(u"NAME", Variant(String(u"n6"))), "found", "n6"},
      {"a locate by two columns", u"SELECT N, NAME FROM QN", false, u"",
       Locate(u"N;NAME", VarArrayOf({Variant(4), Variant(String(u"n4"))})), "found", "n4"},
      {"a locate without case, of a beginning", u"SELECT NAME FROM QN", false, u"",
       Locate(u"NAME", Variant(String(u"N4")), {lopCaseInsensitive, lopPartialKey}), "found",
       "n4"},
      {"a nearest locate", u"SELECT NAME FROM QN ORDER BY NAME", false, u"",
       Locate(u"NAME", Variant(String(u"n45")), {lopFindNearest}), "found", "n5"},
      {"a locate of a value no row holds", u"SELECT NAME FROM QN", false, u"",
       Locate(u"NAME", Variant(String(u"n9"))), "not found", "n1"},
      {"a locate on a one-way cursor", u"SELECT NAME FROM QN", true, u"",
       Locate(u"NAME", Variant(String(u"n5"))), "found", "n5"},
      {"a locate over a join keyed by its first relation's DB_KEY",
       u"SELECT A.NAME, B.TAG FROM QN A JOIN QM B ON B.N = A.N", false, u"A",
       Locate(u"TAG", Variant(String(u"t5"))), "found", "n5"},
      {"a locate over a view of a join, whose DB_KEY is longer",
       u"SELECT NAME FROM QV", false, u"", Locate(u"NAME", Variant(String(u"n6"))), "found",
       "n6"},
      {"a locate by a view's other column", u"SELECT N, NAME, TAG FROM QV", false, u"",
       Locate(u"TAG", Variant(String(u"t5"))), "found", "n5"},
      {"a locate over a view of a value no row holds", u"SELECT NAME FROM QV", false, u"",
       Locate(u"NAME", Variant(String(u"n4"))), "not found", "n1"},
      {"a lookup leaves the current row", u"SELECT N, NAME FROM QN", false, u"",
       [](TDA_Query* Q) {
         const Variant V = Q->Lookup(u"NAME", Variant(String(u"n5")), u"N");
         return VarIsEmpty(V) || VarIsNull(V) ? std::string("nothing")
                                              : StringToUtf8(V.AsString());
       },
       "5", "n1"},
      {"a lookup of a value no row holds", u"SELECT N, NAME FROM QN", false, u"",
       [](TDA_Query* Q) {
         const Variant V = Q->Lookup(u"NAME", Variant(String(u"n9")), u"N");
         return VarIsEmpty(V) || VarIsNull(V) ? std::string("nothing")
                                              : StringToUtf8(V.AsString());
       },
       "nothing", "n1"},
      {"a bookmark kept over a reopen", u"SELECT NAME FROM QN", false, u"",
       [](TDA_Query* Q) {
         while (!Q->Eof() && Q->FieldByName(u"NAME")->GetAsString() != u"n5") Q->Next();
         const RawByteString Mark = Q->GetBookmark();
         Q->Close();
         Q->Open();
         Q->SetBookmark(Mark);
         return std::string(Q->GetBookmark() == Mark ? "back" : "elsewhere");
       },
       "back", "n5"},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(C.Select);
      Q->SetKeyLinksAutoDefine(true);
      Q->SetFetchWholeRows(Whole);
      Q->SetUnidirectional(C.OneWay);
      Q->SetKeyRelation(C.KeyRelation);
      std::string Result, At, Keys;
      const std::string Error = rowwalks::Raised([&] {
        Q->Open();
        Keys = StringToUtf8(Trim(Q->GetKeyLinks()->Text()));
        Result = C.Step(Q);
        At = StringToUtf8(Q->FieldByName(u"NAME")->GetAsString());
      });
      EXPECT_EQ(Error, rowwalks::NoException);
      EXPECT_TRUE(EndsStr(u".RDB$DB_KEY", Utf8ToString(Keys))) << Keys;
      EXPECT_EQ(Result, C.Result);
      EXPECT_EQ(At, C.At);
      delete Q;
      Tr->Rollback();
    }
}

// The rows of a selectable procedure belong to no table: there is nothing to write them to.
// An edit is refused as such, whether the procedure takes its input as a parameter or as a
// literal, with or without an alias, and whether or not it gave rows (with none, an edit would
// insert a row).
TEST_F(KeyLinksSelectListDbTest, TheRowsOfAProcedureAreNotEdited) {
  const struct {
    const char16_t* Select;
    int A;           // the parameter's value, where the text has one
    const char* At;  // the NAME of the current row
  } Cases[] = {
      {u"SELECT * FROM QP(1)", 0, "n1"},
      {u"SELECT * FROM QP(1) X", 0, "n1"},
      {u"SELECT * FROM QP(:A)", 1, "n1"},
      {u"SELECT * FROM QP(:A) X", 1, "n1"},
      {u"SELECT X.N, X.NAME FROM QP(:A) X", 1, "n1"},
      {u"SELECT * FROM QP(99)", 0, ""},
      {u"SELECT * FROM QP(:A) X", 99, ""},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Select) + " with " + std::to_string(C.A) +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(C.Select);
      Q->SetRequestLive(true);
      Q->SetKeyLinksAutoDefine(true);
      Q->SetFetchWholeRows(Whole);
      String Keys, Edit;
      std::string At;
      const std::string Error = rowwalks::Raised([&] {
        Q->Prepare();
        if (C.A != 0) Q->ParamByName(u"A")->SetAsInteger(C.A);
        Q->Open();
        Keys = Trim(Q->GetKeyLinks()->Text());
        Edit = testsupport::MessageOf([&] { Q->Edit(); });
        At = StringToUtf8(Q->FieldByName(u"NAME")->GetAsString());
      });
      EXPECT_EQ(Error, rowwalks::NoException);
      EXPECT_EQ(StringToUtf8(Keys), "");
      EXPECT_EQ(StringToUtf8(Edit), "Cannot Edit current Row");
      EXPECT_EQ(Q->State(), dssBrowse);
      EXPECT_EQ(At, C.At);
      if (Q->State() != dssBrowse) Q->Cancel();
      delete Q;
      Tr->Rollback();
    }
}

// A procedure or a derived table named alone takes an inserted row only where the program says
// where it goes: an insert statement of its own, or a key relation naming a table. Then the row
// is written there; without either it is refused before anything reaches the server.
TEST_F(KeyLinksSelectListDbTest, AProcedureOrDerivedTableTakesARowOnlyWhereTheProgramSaysWhere) {
  const char16_t* const Insert = u"INSERT INTO QN (N, NAME) VALUES (:N, :NAME)";
  const struct {
    const char* Name;
    const char16_t* Select;
    const char16_t* KeyRelation;
    bool OwnInsert;
    bool CanInsert;
    const char* Post;  // what the post of the new row says
  } Cases[] = {
      {"a procedure alone", u"SELECT * FROM QP(99)", u"", false, false, "refused"},
      {"a procedure with an insert statement", u"SELECT * FROM QP(99)", u"", true, true,
       "(no exception)"},
      {"a derived table alone", u"SELECT * FROM (SELECT N, NAME FROM QN WHERE N > 90) D", u"",
       false, false, "refused"},
      {"a derived table with an insert statement",
       u"SELECT * FROM (SELECT N, NAME FROM QN WHERE N > 90) D", u"", true, true,
       "(no exception)"},
      {"a derived table with a key relation and an insert statement",
       u"SELECT * FROM (SELECT N, NAME FROM QN WHERE N > 90) D", u"QN", true, true,
       "(no exception)"},
      // The program's key relation is taken at its word; the statement the dataset would make
      // from it names a relation FROM does not hold, and the post says so, writing nothing.
      {"a derived table with a key relation and no insert statement",
       u"SELECT * FROM (SELECT N, NAME FROM QN WHERE N > 90) D", u"QN", false, true,
       "Failed to generate insert statement"},
      {"a table alone", u"SELECT N, NAME FROM QN WHERE N > 90", u"", false, true,
       "(no exception)"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(C.Select);
    Q->SetRequestLive(true);
    Q->SetKeyLinksAutoDefine(true);
    Q->SetKeyRelation(C.KeyRelation);
    if (C.OwnInsert) Q->GetInsertSQL()->SetText(Insert);
    bool CanInsert = false;
    String Refused;
    const std::string Error = rowwalks::Raised([&] {
      Q->Open();
      CanInsert = Q->GetCanInsert();
      Refused = testsupport::MessageOf([&] {
        Q->Insert();
        Q->FieldByName(u"N")->SetAsInteger(99);
        Q->FieldByName(u"NAME")->SetAsString(u"new");
        Q->Post();
      });
    });
    EXPECT_EQ(Error, rowwalks::NoException);
    EXPECT_EQ(CanInsert, C.CanInsert);
    const std::string Said = StringToUtf8(Refused);
    if (std::string(C.Post) == "refused")
      EXPECT_NE(Said, "(no exception)");
    else
      EXPECT_EQ(Said, C.Post);
    EXPECT_EQ(NamesOf(u"QN"), Said == "(no exception)" ? "n1,n2,n3,n4,n5,n6,new"
                                                        : "n1,n2,n3,n4,n5,n6");
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// A table joined to itself whose key relation's columns are selected only under other names,
// beside the other instance's star: the star's ID is the other row's key. The key falls back
// to the key relation's DB_KEY, and an edit of the key relation's column writes that one row,
// the row it was read from; taken for the key, the star's ID sent the edit to the other row.
TEST_F(KeyLinksSelectListDbTest, AnEditBesideTheOtherInstancesStarWritesTheKeyRelationsRow) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = NewQuery(
        u"SELECT \"t\".*, T.NAME AS N FROM QU T JOIN QU \"t\" ON \"t\".ID = 3 - T.ID");
    Q->SetRequestLive(true);
    Q->SetKeyLinksAutoDefine(true);
    Q->SetFetchWholeRows(Whole);
    Q->SetKeyRelation(u"T");
    std::string Keys;
    std::vector<std::string> Shown;
    const std::string Error = rowwalks::Raised([&] {
      Q->Open();
      Keys = StringToUtf8(Trim(Q->GetKeyLinks()->Text()));
      for (Q->First(); !Q->Eof() && Q->FieldByName(u"N")->GetAsString() != u"b";) Q->Next();
      if (Q->Eof()) throw Exception(u"no row b");
      Q->Edit();
      Q->FieldByName(u"N")->SetAsString(u"edited");
      Q->Post();
      Q->Refresh();
      for (Q->First(); !Q->Eof(); Q->Next())
        Shown.push_back(StringToUtf8(Q->FieldByName(u"N")->GetAsString()) + "/" +
                        StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()));
      std::sort(Shown.begin(), Shown.end());
    });
    EXPECT_EQ(Error, rowwalks::NoException);
    EXPECT_EQ(Keys, "T.RDB$DB_KEY");
    // Row 2 (b) took the value and row 1 kept its own: one row written, the one shown.
    EXPECT_EQ(NamesOf(u"QU"), "a,edited");
    EXPECT_EQ(Shown, (std::vector<std::string>{"a/edited", "edited/a"}));
    if (Q->State() == dssEdit) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

}  // namespace
