// Key links made from the schema are taken only where the key's columns are in the select list.
// A table may hold a quoted lower-case column beside an unquoted one of the same letters ("id"
// and ID are two columns): the one selected does not stand for the other, so the key falls back
// to the DB_KEY, and an edit lands on the row the dataset shows. Nor does a product of the key
// (ID * 2) select the key as a star would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

class KeyLinksSelectListDbTest : public testsupport::QueryDbTest {
protected:
  // In both tables the unquoted ID of a row is the quoted "id" of the other row: a key taken
  // for the other column reaches the other row.
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE QK (\"id\" INTEGER NOT NULL PRIMARY KEY, ID INTEGER, "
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
                              "INSERT INTO JO VALUES (2, 'y');"});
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
