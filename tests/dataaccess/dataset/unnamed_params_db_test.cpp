// Parameters without a name ("?") in the statements a buffered query makes from its own text, on
// an embedded database: the rows read again by their key, the server's count, the Locate of a row
// not fetched yet and the key seek each bind every "?" to the value the query gives it, wherever
// the "?" stands (a WITH before the select list, FIRST/SKIP, ROWS, a macro's text, beside a
// master link or a named parameter).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

constexpr int Rows = 1200;

class UnnamedParamsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    // U: IDs 1..1200, N the last digit of the ID, S "r" + the ID.
    // M: two master rows; D: details of both, N the detail's number.
    std::string S =
        "CREATE TABLE U (ID INTEGER NOT NULL PRIMARY KEY, N INTEGER, S VARCHAR(12));"
        "CREATE TABLE M (ID INTEGER NOT NULL PRIMARY KEY);"
        "CREATE TABLE D (ID INTEGER NOT NULL PRIMARY KEY, M_ID INTEGER, N INTEGER,"
        " S VARCHAR(12));"
        "INSERT INTO M VALUES (1);"
        "INSERT INTO M VALUES (2);";
    for (int i = 1; i <= Rows; ++i)
      S += "INSERT INTO U VALUES (" + std::to_string(i) + ", " + std::to_string(i % 10) + ", 'r" +
           std::to_string(i) + "');";
    for (int i = 1; i <= 8; ++i)
      S += "INSERT INTO D VALUES (" + std::to_string(i) + ", " + std::to_string(i <= 4 ? 1 : 2) +
           ", " + std::to_string(i) + ", 'd" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  static Integer Id(TDA_Dataset* D) { return D->FieldByName(u"ID")->GetAsInteger(); }
  static std::vector<Integer> Ids(TDA_Dataset* D) {
    std::vector<Integer> V;
    for (D->First(); !D->Eof(); D->Next()) V.push_back(Id(D));
    return V;
  }
  static std::vector<Integer> Range(Integer From, Integer To) {
    std::vector<Integer> V;
    for (Integer i = From; i <= To; ++i) V.push_back(i);
    return V;
  }
  // A query on Sql whose parameters take Values in their order; a macro [[C]] stands for Cond.
  TDA_Query* Query(const String& Sql, const std::vector<Integer>& Values, bool WholeRows,
                   const String& Cond = String(), const String& Key = u"U.ID") {
    TDA_Query* Q = NewQuery(Sql);
    Q->KeyLinks()->SetText(Key);
    Q->SetFetchWholeRows(WholeRows);
    Q->SetMacroBegin(u"[[");
    Q->SetMacroEnd(u"]]");
    Q->SetOnMacroSubstitute([Cond](TObject*, const String& Name, String& Text, bool&) {
      if (Name == u"C") Text = Cond;
    });
    Q->Prepare();
    EXPECT_EQ(Q->ParamCount(), static_cast<Integer>(Values.size()));
    for (Integer i = 0; i < Q->ParamCount() && i < static_cast<Integer>(Values.size()); ++i)
      Q->Params()->Columns(i)->SetAsInteger(Values[static_cast<std::size_t>(i)]);
    return Q;
  }
};

// A text, the values of its parameters, and the IDs First..Last it gives.
struct TTextCase {
  const char16_t* Sql;
  std::vector<Integer> Values;
  Integer First, Last;  // the result: the IDs First..Last
  const char16_t* Cond = u"";
  const char16_t* Key = u"U.ID";
};

}  // namespace

// Each statement the query makes from its text (the rows read again by their key, the server's
// count, the Locate of a row the open has not fetched) keeps every "?" bound to the value the
// query gives it. The values are chosen so that a "?" taking another's value gives other rows.
TEST_F(UnnamedParamsDbTest, EveryStatementMadeFromTheTextKeepsTheValueOfEachUnnamedParameter) {
  const TTextCase Cases[] = {
      {u"SELECT ID, S FROM U WHERE ID > ? AND ID < ? ORDER BY ID", {100, 1101}, 101, 1100},
      // A "?" in a WITH before an unnamed FIRST, which the rows read by key leave out.
      {u"WITH X AS (SELECT ID, S FROM U WHERE ID > ?) SELECT FIRST ? ID, S FROM X WHERE ID < ? "
       u"ORDER BY ID",
       {100, 900, 1150}, 101, 1000, u"", u"ID"},
      // ROWS at the end, also left out by the rows read by key.
      {u"SELECT ID, S FROM U WHERE ID > ? ORDER BY ID ROWS ?", {100, 1000}, 101, 1100},
      // A macro whose text holds a "?", before another.
      {u"SELECT ID, S FROM U WHERE [[C]] AND ID < ? ORDER BY ID", {100, 1101}, 101, 1100,
       u"ID > ?"},
      {u"SELECT ID, S, CAST(? AS INTEGER) AS X FROM U WHERE [[C]] AND ID < ? ORDER BY ID",
       {7, 100, 1101}, 101, 1100, u"ID > ?"},
      {u"SELECT FIRST ? ID, S, CAST(? AS INTEGER) AS X FROM U WHERE ID > ? ORDER BY ID",
       {1000, 7, 100}, 101, 1100},
      // A named parameter whose name looks like the one a "?" is given.
      {u"SELECT FIRST ? ID, S FROM U WHERE ID > :PRM_7 AND ID < ? ORDER BY ID", {1000, 100, 1150},
       101, 1100},
      {u"SELECT ID, S FROM U WHERE ID > ? AND ID < ? UNION ALL SELECT ID, S FROM U WHERE ID < ? "
       u"ORDER BY 1",
       {100, 1101, 0}, 101, 1100},
  };
  for (const TTextCase& C : Cases)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Sql));
      SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
      TDA_Query* Q = Query(C.Sql, C.Values, WholeRows, C.Cond, C.Key);
      const String Escaped = testsupport::MessageOf([&] {
        Q->Open();
        EXPECT_FALSE(Q->GetBufferHasEof());
        EXPECT_EQ(Q->RecordCount(), C.Last - C.First + 1) << "count";
        EXPECT_TRUE(Q->Locate(u"ID", Variant(C.Last - 5), {})) << "locate";
        if (!Q->Eof()) EXPECT_EQ(Id(Q), C.Last - 5);
        EXPECT_FALSE(Q->Locate(u"ID", Variant(C.Last + 1), {})) << "locate beyond";
        EXPECT_FALSE(Q->Locate(u"ID", Variant(C.First - 1), {})) << "locate before";
        Run(u"UPDATE U SET S = 'x' WHERE ID = " + IntToStr(C.First + 3));
        Q->InvalidateRows();
        EXPECT_EQ(Ids(Q), Range(C.First, C.Last)) << "read again";
        EXPECT_TRUE(Q->Locate(u"ID", Variant(C.First + 3), {}));
        EXPECT_EQ(Q->FieldByName(u"S")->GetAsString(), u"x");
      });
      EXPECT_EQ(Escaped, u"(no exception)");
      delete Q;
      Tr->Rollback();
    }
}

// A query prepared again (its rows kept) after its text changed: its WHERE written through the
// query, or a macro's text changed. The rows read again by their key follow the new text and
// its parameters, here two "?" where the old text had one: read by the old text, the first
// value went to the old "?" and every row was found gone.
TEST_F(UnnamedParamsDbTest, ARowReadAgainAfterTheTextChangedFollowsTheNewText) {
  for (const bool WhereWritten : {true, false})
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(WhereWritten ? "WHERE written" : "macro changed");
      SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
      String Cond = u"ID > 1150";
      TDA_Query* Q = NewQuery(u"SELECT ID, S FROM U WHERE [[C]] ORDER BY ID");
      Q->KeyLinks()->SetText(u"U.ID");
      Q->SetFetchWholeRows(WholeRows);
      Q->SetMacroBegin(u"[[");
      Q->SetMacroEnd(u"]]");
      Q->SetOnMacroSubstitute([&Cond](TObject*, const String& Name, String& Text, bool&) {
        if (Name == u"C") Text = Cond;
      });
      const String Escaped = testsupport::MessageOf([&] {
        Q->Open();
        ASSERT_EQ(Ids(Q), Range(1151, 1200));
        Q->Close();
        if (WhereWritten) {
          TDA_StringList W;
          W.SetText(u"WHERE ID < ? AND ID > ?");
          Q->SetSQLSection(ssWhere, &W);
        } else {
          Cond = u"ID < ? AND ID > ?";
          Q->InvalidateSQL();
        }
        Q->Prepare();
        ASSERT_TRUE(Q->Prepared());
        ASSERT_EQ(Q->ParamCount(), 2);
        Q->Params()->Columns(0)->SetAsInteger(1101);
        Q->Params()->Columns(1)->SetAsInteger(100);
        Q->Open();
        EXPECT_EQ(Q->RecordCount(), 1000);
        Run(u"UPDATE U SET S = 'x' WHERE ID = 104");
        Q->InvalidateRows();
        EXPECT_EQ(Ids(Q), Range(101, 1100));
        EXPECT_TRUE(Q->Locate(u"ID", Variant(Integer(104)), {}));
        EXPECT_EQ(Q->FieldByName(u"S")->GetAsString(), u"x");
      });
      EXPECT_EQ(Escaped, u"(no exception)");
      delete Q;
      Tr->Rollback();
    }
}
