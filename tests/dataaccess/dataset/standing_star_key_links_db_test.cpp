// Key links over columns a star stands for where the statement cannot spell the star out: a
// derived table or a common table expression read whole by a bare star, stars left standing over
// a selectable procedure and a derived table, and items written between such stars. The key
// links name the columns as the outer query does (D.ID), in whole rows and in key mode alike; a
// row located, edited and refreshed by them is the row the dataset shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

class StandingStarKeyLinksDbTest : public testsupport::QueryDbTest {
protected:
  // NC and NB hold ten to eighty; the procedure PN lists NC. Joined by D.BID = 90 - P.ID, the
  // row of one source stands beside another key of the other, so a column taken for another
  // source's shows.
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE NC (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
        "CREATE TABLE NB (BID INTEGER NOT NULL PRIMARY KEY, BNAME VARCHAR(20));";
    for (int i = 1; i <= 8; ++i) {
      const std::string K = std::to_string(i * 10);
      S += "INSERT INTO NC VALUES (" + K + ", 'n" + K + "');";
      S += "INSERT INTO NB VALUES (" + K + ", 'b" + K + "');";
    }
    testsupport::TEmbeddedDatabase& Base = CreateDatabase({.Script = S});
    isc_tr_handle T = Base.StartTransaction();
    Base.Exec(T,
              "CREATE PROCEDURE PN RETURNS (ID INTEGER, NAME VARCHAR(20)) AS BEGIN "
              "FOR SELECT ID, NAME FROM NC INTO :ID, :NAME DO SUSPEND; END");
    Base.Exec(T, "CREATE VIEW NV AS SELECT ID, NAME FROM NC");
    Base.Commit(T);
  }
  static std::string Names(TDA_Query* Q) {
    std::string R;
    for (Integer i = 0; i < Q->Fields()->ColumnCount(); ++i)
      R += (i ? "," : "") + StringToUtf8(Q->Fields()->ColumnAt(i)->FullFieldName());
    return R;
  }
  static std::string Aliases(TDA_Query* Q) {
    std::string R;
    for (Integer i = 0; i < Q->Fields()->ColumnCount(); ++i)
      R += (i ? "," : "") + StringToUtf8(Q->Fields()->ColumnAt(i)->RelAliasName());
    return R;
  }
  // One value of the current row by a name of the outer query.
  static std::string Value(TDA_Query* Q, const char16_t* Name) {
    return StringToUtf8(Q->Fields()->ByName(Name)->GetAsString());
  }
};

const char16_t* const ProcAndDerived =
    u" FROM PN P JOIN (SELECT BID, BNAME FROM NB) D ON D.BID = 90 - P.ID";

const struct {
  const char* Name;
  String Select;
  const char16_t* Keys;
  const char* Names;      // the columns' full field names
  const char* Aliases;    // the relation each column is named by
  const char16_t* Check;  // a column of the row whose first key is 30
  const char* Checked;    // and the value it shows there
} Cases[] = {
    {"a bare star over a derived table", u"SELECT * FROM (SELECT ID, NAME FROM NC) D", u"D.ID",
     "D.ID,D.NAME", "D,D", u"D.NAME", "n30"},
    {"a bare star over a derived table under AS", u"SELECT * FROM (SELECT ID, NAME FROM NC) AS D",
     u"D.ID", "D.ID,D.NAME", "D,D", u"D.NAME", "n30"},
    {"a bare star over a derived table under a quoted lower-case alias",
     u"SELECT * FROM (SELECT ID, NAME FROM NC) \"d\"", u"\"d\".ID", "\"d\".ID,\"d\".NAME",
     "\"d\",\"d\"", u"\"d\".NAME", "n30"},
    {"a bare star over a derived table renaming its columns",
     u"SELECT * FROM (SELECT ID AS K, NAME AS N FROM NC) D", u"D.K", "K,N", "D,D", u"D.N", "n30"},
    {"a bare star over a common table expression",
     u"WITH D AS (SELECT ID, NAME FROM NC) SELECT * FROM D", u"D.ID", "D.ID,D.NAME", "D,D",
     u"D.NAME", "n30"},
    {"a bare star over a derived table beside a condition on it",
     u"SELECT * FROM (SELECT ID, NAME FROM NC) D WHERE D.ID < 70", u"D.ID", "D.ID,D.NAME", "D,D",
     u"D.NAME", "n30"},
    {"a procedure's star and a derived table's", String(u"SELECT P.*, D.*") + ProcAndDerived,
     u"D.BID", "P.ID,P.NAME,D.BID,D.BNAME", "P,P,D,D", u"P.ID", "60"},
    {"a derived table's star and a procedure's", String(u"SELECT D.*, P.*") + ProcAndDerived,
     u"D.BID", "D.BID,D.BNAME,P.ID,P.NAME", "D,D,P,P", u"P.NAME", "n60"},
    {"a key of each", String(u"SELECT P.*, D.*") + ProcAndDerived, u"D.BID\nP.ID",
     "P.ID,P.NAME,D.BID,D.BNAME", "P,P,D,D", u"P.NAME", "n60"},
    {"a computed item between the stars", String(u"SELECT P.*, 1 AS X, D.*") + ProcAndDerived,
     u"D.BID", "P.ID,P.NAME,X,D.BID,D.BNAME", "P,P,,D,D", u"P.ID", "60"},
    {"a relation's column between the stars",
     String(u"SELECT P.*, N.NAME AS NN, D.*") + ProcAndDerived + u" JOIN NC N ON N.ID = D.BID",
     u"D.BID", "P.ID,P.NAME,NN,D.BID,D.BNAME", "P,P,N,D,D", u"NN", "n30"},
    {"the procedure joined to itself, one's column between",
     u"SELECT A.*, A.NAME AS AN, B.* FROM PN A JOIN PN B ON B.ID = 90 - A.ID", u"B.ID",
     "A.ID,A.NAME,AN,B.ID,B.NAME", "A,A,A,B,B", u"AN", "n60"},
};

String Case(const char* Name) {
  for (const auto& C : Cases)
    if (std::string(C.Name) == Name) return C.Select;
  return String();
}

// The key links are taken in whole rows and in key mode; every row is listed once under its key,
// and a Locate by the first key stands on the row that shows it.
TEST_F(StandingStarKeyLinksDbTest, KeyLinksNameTheColumnsAStarStandsFor) {
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(C.Select);
      Q->KeyLinks()->SetText(String(C.Keys));
      Q->SetFetchWholeRows(Whole);
      const String First = Q->KeyLinks()->GetIndexName(0);
      std::string Shown, At;
      std::vector<Integer> Keys;
      bool Located = false;
      const std::string Error = rowwalks::Raised([&] {
        Q->Open();
        Shown = Names(Q) + " / " + Aliases(Q);
        for (Q->First(); !Q->Eof(); Q->Next())
          Keys.push_back(Q->Fields()->ByName(First)->GetAsInteger());
        Q->Last();
        Located = Q->Locate(First, Variant(Integer(30)), {});
        At = Value(Q, First.c_str()) + "/" + Value(Q, C.Check);
      });
      EXPECT_EQ(Error, rowwalks::NoException);
      EXPECT_EQ(Shown, std::string(C.Names) + " / " + C.Aliases);
      std::sort(Keys.begin(), Keys.end());
      const bool Limited = std::string(C.Name).find("condition") != std::string::npos;
      std::vector<Integer> Expected;
      for (Integer K = 10; K <= (Limited ? 60 : 80); K += 10) Expected.push_back(K);
      EXPECT_EQ(Keys, Expected);
      EXPECT_TRUE(Located);
      EXPECT_EQ(At, std::string("30/") + C.Checked);
      delete Q;
      Tr->Rollback();
    }
}

// An edit by the key links writes the row it was made on, through the program's own statement
// (a procedure or a common table expression takes no write) or through the derived table, and a
// refresh reads that row again: the dataset stands on it with the value written.
TEST_F(StandingStarKeyLinksDbTest, AnEditByTheKeyLinksWritesAndRereadsTheRowShown) {
  const struct {
    const char* Name;  // the case of the table above
    const char16_t* Key;
    const char16_t* Column;  // the column edited
    const char16_t* Edit;    // empty: the dataset's own statement, through the derived table
    const char16_t* Read;    // the written value, read back from the server for key 30
  } Edits[] = {
      {"a bare star over a derived table", u"D.ID", u"D.NAME",
       u"UPDATE NC SET NAME = :NAME WHERE ID = :OLD_ID", u"SELECT NAME FROM NC WHERE ID = 30"},
      {"a bare star over a derived table", u"D.ID", u"D.NAME", u"",
       u"SELECT NAME FROM NC WHERE ID = 30"},
      {"a bare star over a common table expression", u"D.ID", u"D.NAME",
       u"UPDATE NC SET NAME = :NAME WHERE ID = :OLD_ID", u"SELECT NAME FROM NC WHERE ID = 30"},
      {"a procedure's star and a derived table's", u"D.BID", u"D.BNAME",
       u"UPDATE NB SET BNAME = :BNAME WHERE BID = :OLD_BID",
       u"SELECT BNAME FROM NB WHERE BID = 30"},
      {"a derived table's star and a procedure's", u"D.BID", u"D.BNAME",
       u"UPDATE NB SET BNAME = :BNAME WHERE BID = :OLD_BID",
       u"SELECT BNAME FROM NB WHERE BID = 30"},
      {"a computed item between the stars", u"D.BID", u"D.BNAME",
       u"UPDATE NB SET BNAME = :BNAME WHERE BID = :OLD_BID",
       u"SELECT BNAME FROM NB WHERE BID = 30"},
      {"a relation's column between the stars", u"D.BID", u"D.BNAME",
       u"UPDATE NB SET BNAME = :BNAME WHERE BID = :OLD_BID",
       u"SELECT BNAME FROM NB WHERE BID = 30"},
  };
  for (const auto& E : Edits)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(E.Name) + (*E.Edit ? "" : ", its own statement") +
                   (Whole ? ", whole rows" : ", keys"));
      OnLiveQuery(
          Case(E.Name),
          [&](TDA_Query* Q) {
            Q->KeyLinks()->SetText(String(E.Key));
            Q->SetFetchWholeRows(Whole);
            if (*E.Edit) Q->GetEditSQL()->SetText(E.Edit);
          },
          [&](TDA_Query* Q) {
            std::string Shown, Written, Others, Reread;
            const std::string Error = rowwalks::Raised([&] {
              Q->Open();
              Q->Last();
              if (!Q->Locate(E.Key, Variant(Integer(30)), {})) throw Exception(u"not located");
              Q->Edit();
              Q->Fields()->ByName(E.Column)->SetAsString(u"edited");
              Q->Post();
              TDA_Query* R = NewQuery(E.Read);
              R->Open();
              Written = StringToUtf8(R->Fields()->ColumnAt(0)->GetAsString());
              delete R;
              // No other row took the value.
              const String Key = E.Key[2] == u'B' ? u"BID" : u"ID";
              const String Col = String(E.Column).substr(2);
              R = NewQuery(String(E.Read).substr(0, String(E.Read).find(u" WHERE")) + u" WHERE " +
                           Key + u" <> 30 AND " + Col + u" = 'edited'");
              R->Open();
              Others = R->Eof() ? "none" : "some";
              delete R;
              Q->Refresh();
              Shown = Value(Q, E.Key) + "/" + Value(Q, E.Column);
              // Written again by another statement, the row read again by its key alone shows
              // the new value, and its neighbour its own.
              const String Table = Key == u"BID" ? u"NB" : u"NC";
              Run(u"UPDATE " + Table + u" SET " + Col + u" = 'again' WHERE " + Key + u" = 30");
              Run(u"UPDATE " + Table + u" SET " + Col + u" = 'beside' WHERE " + Key + u" = 60");
              Q->RefreshRows();
              Reread = Value(Q, E.Key) + "/" + Value(Q, E.Column);
            });
            EXPECT_EQ(Error, rowwalks::NoException);
            EXPECT_EQ(Written, "edited");
            EXPECT_EQ(Others, "none");
            EXPECT_EQ(Shown, "30/edited");
            EXPECT_EQ(Reread, "30/again");
          });
    }
}

// A bare star over one table, a view or a procedure, under an alias or not, or over a join, names
// its columns as it did before stars over derived tables were named by their alias: by the
// relation's alias where FROM gives one, else by the relation. The default statements written
// over a table's star edit the row shown.
TEST_F(StandingStarKeyLinksDbTest, ABareStarOverARelationOrAJoinKeepsItsNames) {
  const struct {
    const char16_t* Select;
    const char* Names;
    const char* Aliases;
    const char* Keys;  // the key links made from the schema; empty: none (no edit tried)
  } Bare[] = {
      {u"SELECT * FROM NC", "NC.ID,NC.NAME", "NC,NC", "NC.ID"},
      {u"select * from nc", "NC.ID,NC.NAME", "NC,NC", "NC.ID"},
      {u"SELECT * FROM NC A", "A.ID,A.NAME", "A,A", "A.ID"},
      {u"SELECT * FROM NC AS \"a\"", "\"a\".ID,\"a\".NAME", "\"a\",\"a\"", "\"a\".ID"},
      {u"SELECT * FROM NC WHERE ID IN (SELECT BID FROM NB)", "NC.ID,NC.NAME", "NC,NC", "NC.ID"},
      {u"SELECT * FROM NV", "NV.ID,NV.NAME,DB_KEY", "NV,NV,NV", "NV.RDB$DB_KEY"},
      {u"SELECT * FROM NV W", "W.ID,W.NAME,DB_KEY", "W,W,W", "W.RDB$DB_KEY"},
      {u"SELECT * FROM PN", "PN.ID,PN.NAME", "PN,PN", ""},
      {u"SELECT * FROM PN P", "P.ID,P.NAME", "P,P", ""},
      {u"SELECT * FROM NC JOIN NB ON NB.BID = NC.ID", "NC.ID,NC.NAME,NB.BID,NB.BNAME",
       "NC,NC,NB,NB", ""},
      {u"SELECT * FROM NC A JOIN NB B ON B.BID = A.ID", "A.ID,A.NAME,B.BID,B.BNAME", "A,A,B,B", ""},
      // A derived table without a name has no alias to stand for.
      {u"SELECT * FROM (SELECT ID, NAME FROM NC)", "NC.ID,NC.NAME", "NC,NC", ""},
  };
  for (const auto& C : Bare)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Select) + (Whole ? ", whole rows" : ", keys"));
      OnLiveQuery(
          C.Select,
          [&](TDA_Query* Q) {
            Q->SetKeyLinksAutoDefine(true);
            Q->SetFetchWholeRows(Whole);
          },
          [&](TDA_Query* Q) {
            std::string Shown, Keys, Written;
            const std::string Error = rowwalks::Raised([&] {
              Q->Open();
              Shown = Names(Q) + " / " + Aliases(Q);
              if (!*C.Keys) return;
              Keys = StringToUtf8(Trim(Q->GetKeyLinks()->Text()));
              // The row of ID 30, found by walking, takes the edit through the default statement.
              for (Q->First(); !Q->Eof() && Q->Fields()->ColumnAt(0)->GetAsInteger() != 30;)
                Q->Next();
              if (Q->Eof()) throw Exception(u"no row 30");
              Q->Edit();
              Q->Fields()->ColumnAt(1)->SetAsString(u"edited");
              Q->Post();
              TDA_Query* R = NewQuery(u"SELECT ID FROM NC WHERE NAME = 'edited'");
              R->Open();
              for (; !R->Eof(); R->Next())
                Written += (Written.empty() ? "" : ",") +
                           StringToUtf8(R->Fields()->ColumnAt(0)->GetAsString());
              delete R;
            });
            EXPECT_EQ(Error, rowwalks::NoException);
            EXPECT_EQ(Shown, std::string(C.Names) + " / " + C.Aliases);
            EXPECT_EQ(Keys, C.Keys);
            EXPECT_EQ(Written, *C.Keys ? "30" : "");
          });
    }
}

}  // namespace
