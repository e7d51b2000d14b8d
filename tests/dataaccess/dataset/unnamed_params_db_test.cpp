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
// count, the Locate and the key seek of a row the open has not fetched) keeps every "?" bound to the value the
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
        const RawByteString Mark = Q->GetBookmark();
        EXPECT_FALSE(Q->Locate(u"ID", Variant(C.Last + 1), {})) << "locate beyond";
        EXPECT_FALSE(Q->Locate(u"ID", Variant(C.First - 1), {})) << "locate before";
        Run(u"UPDATE U SET S = 'x' WHERE ID = " + IntToStr(C.First + 3));
        Q->InvalidateRows();
        EXPECT_EQ(Ids(Q), Range(C.First, C.Last)) << "read again";
        EXPECT_TRUE(Q->Locate(u"ID", Variant(C.First + 3), {}));
        EXPECT_EQ(Q->FieldByName(u"S")->GetAsString(), u"x");
        // The key seek of a row not fetched yet, after the query was opened again.
        Q->Close();
        Q->Open();
        ASSERT_FALSE(Q->GetBufferHasEof());
        Q->SetBookmark(Mark);
        EXPECT_EQ(Id(Q), C.Last - 5) << "seek";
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

// A detail linked to its master row, with unnamed parameters in its text and, in one case, an SQL
// filter: the rows read again by their key and the count meet the link, the filter and each "?"
// with its own value. Row 4 changed so that the second "?" leaves it out, row 3 so that the filter
// does, leave the list; a value of the link in place of a "?" would keep them or lose the others.
TEST_F(UnnamedParamsDbTest, ADetailsRowsReadAgainKeepTheLinkTheFilterAndEachUnnamedValue) {
  for (const bool Filtered : {false, true})
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(Filtered ? "filtered" : "not filtered");
      SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
      TDA_Query* M = NewQuery(u"SELECT ID FROM M ORDER BY ID");
      M->KeyLinks()->SetText(u"M.ID");
      auto* Src = new TDA_DataSource(Session);
      Src->SetDataset(M);
      TDA_Query* D = NewQuery(u"SELECT ID, M_ID, N, S FROM D WHERE N > ? AND N < ? ORDER BY ID");
      D->KeyLinks()->SetText(u"D.ID");
      D->SetFetchWholeRows(WholeRows);
      D->MasterLinks()->SetText(u"M_ID=ID");
      D->SetMasterSource(Src);
      if (Filtered) {
        D->SetFilterInSQLText(u"S <> 'x'");
        D->SetFiltered(true);
      }
      const String Escaped = testsupport::MessageOf([&] {
        M->Open();
        D->Prepare();
        // The link's own parameter aside, the "?" in their order.
        std::vector<TDA_Column*> Unnamed;
        for (Integer i = 0; i < D->ParamCount(); ++i)
          if (!StartsText(u"MLNK_", D->Params()->Columns(i)->FieldName()))
            Unnamed.push_back(D->Params()->Columns(i));
        ASSERT_EQ(Unnamed.size(), 2u);
        Unnamed[0]->SetAsInteger(2);
        Unnamed[1]->SetAsInteger(7);
        D->Open();
        ASSERT_EQ(Ids(D), (std::vector<Integer>{3, 4}));
        EXPECT_EQ(D->RecordCount(), 2);
        Run(u"UPDATE D SET N = 7 WHERE ID = 4");
        Run(u"UPDATE D SET S = 'x' WHERE ID = 3");
        D->InvalidateRows();
        EXPECT_EQ(Ids(D), Filtered ? std::vector<Integer>{} : std::vector<Integer>{3});
        M->Next();
        EXPECT_EQ(Ids(D), (std::vector<Integer>{5, 6}));
        EXPECT_EQ(D->RecordCount(), 2);
        Run(u"UPDATE D SET N = 2 WHERE ID = 5");
        D->InvalidateRows();
        EXPECT_EQ(Ids(D), (std::vector<Integer>{6}));
      });
      EXPECT_EQ(Escaped, u"(no exception)");
      delete D;
      delete Src;
      delete M;
      Tr->Rollback();
    }
}

// The server's count of a forward-only cursor counts a grouped or united SELECT as a derived
// table: each "?" there keeps its value too, also one in the select list before the others or in
// a FIRST. The values give no rows when any two of them change places.
TEST_F(UnnamedParamsDbTest, TheCountOfAGroupedOrUnitedSelectKeepsEachUnnamedValue) {
  const struct {
    const char16_t* Sql;
    std::vector<Integer> Values;
    Int64 Count;
  } Cases[] = {
      {u"SELECT N, COUNT(*) FROM U WHERE ID > ? GROUP BY N HAVING COUNT(*) > ?", {1100, 5}, 10},
      {u"SELECT N, MAX(ID + CAST(? AS INTEGER)) FROM U WHERE ID > ? GROUP BY N HAVING COUNT(*) > ?",
       {0, 1100, 5}, 10},
      {u"SELECT FIRST ? N, COUNT(*) FROM U WHERE ID > ? GROUP BY N HAVING COUNT(*) > ?",
       {4, 1100, 5}, 4},
      {u"SELECT ID FROM U WHERE ID > ? UNION SELECT ID FROM U WHERE ID < ?", {1195, 3}, 7},
      {u"SELECT ID, CAST(? AS INTEGER) FROM U WHERE ID > ? UNION ALL SELECT ID, 0 FROM U "
       u"WHERE ID < ?",
       {0, 1195, 3}, 7},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Sql));
    TDA_Cursor Q(Session);
    Q.SetConnection(Db);
    Q.SetTransaction(Tr);
    Q.SetSQLText(C.Sql);
    ASSERT_EQ(testsupport::MessageOf([&] { Q.Prepare(); }), u"(no exception)");
    ASSERT_EQ(Q.ParamCount(), static_cast<Integer>(C.Values.size()));
    for (Integer i = 0; i < Q.ParamCount(); ++i)
      Q.Params()->Columns(i)->SetAsInteger(C.Values[static_cast<std::size_t>(i)]);
    EXPECT_EQ(testsupport::MessageOf([&] { EXPECT_EQ(Q.RecordCount(), C.Count); }),
              u"(no exception)");
  }
}
