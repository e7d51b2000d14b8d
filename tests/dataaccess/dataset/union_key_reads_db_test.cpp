// A query over a UNION, or over grouped rows, with key links: its rows cannot be read by their
// keys alone, so it reads whole rows also where keys were asked for, and a search for a row not
// yet read finds it among the rows of every branch of the union, or by a column the group
// computes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_LocateCursor.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;

class UnionKeyReadsDbTest : public testsupport::QueryDbTest {
protected:
  // UA holds the even IDs 2..600 (NAME a1..a300), UB the odd IDs 3..601 (NAME b1..b300): more
  // rows than a first read brings.
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE UA (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
        "CREATE TABLE UB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (int i = 1; i <= 300; ++i) {
      S += "INSERT INTO UA VALUES (" + std::to_string(i * 2) + ", 'a" + std::to_string(i) + "');";
      S += "INSERT INTO UB VALUES (" + std::to_string(i * 2 + 1) + ", 'b" + std::to_string(i) +
           "');";
    }
    CreateDatabase({.Script = S});
  }
};

// Opened with key links given, in both fetch modes: the query reads whole rows, and a Locate by
// a column other than the key, or by the key, finds a row of either branch that the buffer does
// not hold yet, or answers false for a value no row holds and keeps the current row. The search on the server
// took the key select for the first branch's select list alone ("count of column list and
// variable list do not match"), and its condition reached only the first branch.
TEST_F(UnionKeyReadsDbTest, AUnionWithKeyLinksReadsWholeRowsAndFindsRowsOfEveryBranch) {
  const struct {
    const char16_t* Sql;
    const char* First;  // the first row's ID
  } Cases[] = {
      {u"SELECT ID, NAME FROM UA UNION ALL SELECT ID, NAME FROM UB ORDER BY 1", "2"},
      {u"SELECT ID, NAME FROM UA UNION ALL SELECT ID, NAME FROM UB ORDER BY 2 DESC", "199"},
      {u"SELECT ID, NAME FROM UA UNION SELECT ID, NAME FROM UB ORDER BY 1", "2"},
      {u"SELECT ID, NAME FROM UA UNION ALL SELECT ID, NAME FROM UB", "2"},
  };
  const struct {
    const char16_t* Field;
    Variant Value;
    bool Found;
    const char* At;  // the current row's ID afterwards
  } Searches[] = {
      {u"NAME", Variant(u"b290"), true, "581"},
      {u"NAME", Variant(u"a290"), true, "580"},
      {u"NAME", Variant(u"zz"), false, nullptr},
      {u"ID", Variant(591), true, "591"},
      {u"ID", Variant(590), true, "590"},
      {u"ID", Variant(9999), false, nullptr},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false})
      for (const auto& S : Searches) {
        SCOPED_TRACE(StringToUtf8(C.Sql) + (Whole ? ", whole rows" : ", keys asked") + ", " +
                     StringToUtf8(S.Field) + " " + StringToUtf8(VarToStr(S.Value)));
        TDA_Query* Q = NewQuery(C.Sql);
        Q->KeyLinks()->SetText(u"ID");
        Q->SetFetchWholeRows(Whole);
        ASSERT_EQ(Raised([&] { Q->Open(); }), NoException);
        EXPECT_FALSE(Q->CursorIsKeyFields());
        ASSERT_EQ(StringToUtf8(Q->FieldByName(u"ID")->GetAsString()), C.First);
        ASSERT_FALSE(Q->GetBufferHasEof());
        bool Found = !S.Found;
        EXPECT_EQ(Raised([&] { Found = Q->Locate(S.Field, S.Value, {}); }), NoException);
        EXPECT_EQ(Found, S.Found);
        EXPECT_EQ(StringToUtf8(Q->FieldByName(u"ID")->GetAsString()), S.At ? S.At : C.First);
        if (S.Found)
          EXPECT_EQ(StringToUtf8(Q->FieldByName(S.Field)->GetAsString()),
                    StringToUtf8(VarToStr(S.Value)));
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      }
}

// The same for grouped rows: a column the group computes has no value in a WHERE (the server
// refused the search, "Cannot use an aggregate ... in a WHERE clause"), so a Locate by it finds
// the row among the rows the query gives.
TEST_F(UnionKeyReadsDbTest, AGroupedQueryWithKeyLinksFindsARowByAComputedColumn) {
  const struct {
    const char16_t* Field;
    Variant Value;
    bool Found;
    const char* At;
  } Searches[] = {
      {u"M", Variant(u"a290"), true, "580"},
      {u"M", Variant(u"zz"), false, "2"},
      {u"ID", Variant(500), true, "500"},
  };
  for (const char16_t* Sql :
       {u"SELECT ID, MAX(NAME) AS M FROM UA GROUP BY ID ORDER BY 1",
        u"SELECT ID, MAX(NAME) AS M FROM UA GROUP BY ID HAVING COUNT(*) > 0 ORDER BY 1"})
    for (const bool Whole : {true, false})
      for (const auto& S : Searches) {
        SCOPED_TRACE(StringToUtf8(Sql) + (Whole ? ", whole rows" : ", keys asked") + ", " +
                     StringToUtf8(S.Field) + " " + StringToUtf8(VarToStr(S.Value)));
        TDA_Query* Q = NewQuery(Sql);
        Q->KeyLinks()->SetText(u"ID");
        Q->SetFetchWholeRows(Whole);
        ASSERT_EQ(Raised([&] { Q->Open(); }), NoException);
        ASSERT_FALSE(Q->GetBufferHasEof());
        bool Found = !S.Found;
        EXPECT_EQ(Raised([&] { Found = Q->Locate(S.Field, S.Value, {}); }), NoException);
        EXPECT_EQ(Found, S.Found);
        EXPECT_EQ(StringToUtf8(Q->FieldByName(u"ID")->GetAsString()), S.At);
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      }
}

}  // namespace

namespace {

// Where the search runs, told by the searching statement's prepares: a query the server can
// search by one statement is searched there (no row read beyond the first read); one it cannot
// is searched among the rows the query gives. FIRST and SKIP count the rows the query gives, not
// the rows a search statement gives: taken into that statement they named a row the query does
// not give, or none where the query gives one.
TEST_F(UnionKeyReadsDbTest, ASearchRunsOnTheServerOnlyWhereOneStatementGivesTheQuerysRows) {
  const struct {
    const char16_t* Sql;
    const char16_t* Field;
    Variant Value;
    bool Found;
    const char* At;  // the current row's ID afterwards
    bool OnServer;
  } Cases[] = {
      {u"SELECT ID, NAME FROM UA ORDER BY ID", u"NAME", Variant(u"a290"), true, "580", true},
      {u"SELECT ID, NAME FROM UA ORDER BY ID", u"NAME", Variant(u"zz"), false, "2", true},
      {u"SELECT ID, NAME FROM (SELECT ID, NAME FROM UA UNION ALL SELECT ID, NAME FROM UB) D "
       u"ORDER BY ID",
       u"NAME", Variant(u"b290"), true, "581", true},
      {u"SELECT DISTINCT ID, NAME FROM UA ORDER BY ID", u"NAME", Variant(u"a290"), true, "580",
       false},
      {u"SELECT SKIP 5 ID, NAME FROM UA ORDER BY ID", u"NAME", Variant(u"a290"), true, "580",
       false},
      {u"SELECT SKIP 5 ID, NAME FROM UA ORDER BY ID", u"NAME", Variant(u"a3"), false, "12",
       false},
      {u"SELECT FIRST 250 SKIP 5 ID, NAME FROM UA ORDER BY ID", u"NAME", Variant(u"a3"), false,
       "12", false},
      {u"SELECT FIRST 250 SKIP 5 ID, NAME FROM UA ORDER BY ID", u"NAME", Variant(u"a200"), true,
       "400", false},
      {u"SELECT ID, NAME FROM UA ORDER BY ID ROWS 6 TO 300", u"NAME", Variant(u"a290"), true,
       "580", false},
      {u"SELECT ID, NAME FROM UA ORDER BY ID OFFSET 5 ROWS", u"NAME", Variant(u"a290"), true,
       "580", false},
      {u"SELECT ID, NAME FROM UA ORDER BY ID OFFSET 5 ROWS FETCH NEXT 250 ROWS ONLY", u"NAME",
       Variant(u"a3"), false, "12", false},
      // A limit from the first row on takes the first matching rows, which include the first
      // the query gives: a row past the limit is found by the server and then not read.
      {u"SELECT FIRST 250 ID, NAME FROM UA ORDER BY ID", u"NAME", Variant(u"a290"), false, "2",
       true},
      {u"SELECT FIRST 250 ID, NAME FROM UA ORDER BY ID", u"NAME", Variant(u"a240"), true, "480",
       true},
      {u"SELECT ID, NAME FROM UA ORDER BY ID ROWS 250", u"NAME", Variant(u"a240"), true, "480",
       true},
      {u"SELECT ID, NAME FROM UA ORDER BY ID FETCH FIRST 250 ROWS ONLY", u"NAME",
       Variant(u"a290"), false, "2", true},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Sql) + (Whole ? ", whole rows" : ", keys asked") + ", " +
                   StringToUtf8(C.Field) + " " + StringToUtf8(VarToStr(C.Value)));
      TDA_Query* Q = NewQuery(C.Sql);
      Q->KeyLinks()->SetText(u"ID");
      Q->SetFetchWholeRows(Whole);
      ASSERT_EQ(Raised([&] { Q->Open(); }), NoException);
      ASSERT_FALSE(Q->GetBufferHasEof());
      bool Found = !C.Found;
      EXPECT_EQ(Raised([&] { Found = Q->Locate(C.Field, C.Value, {}); }), NoException);
      EXPECT_EQ(Found, C.Found);
      EXPECT_EQ(StringToUtf8(Q->FieldByName(u"ID")->GetAsString()), C.At);
      const bool Asked = Q->LocateCursor() && Q->LocateCursor()->PrepareCount() > 0;
      EXPECT_EQ(Asked, C.OnServer) << "searched on the server";
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

}  // namespace

namespace {

// Keys asked of a query with OFFSET or FETCH: a row read by its key through a statement that
// kept the limit was cut by it (OFFSET 5 past the one row the key names), so the query showed
// no row at all. It reads whole rows, as it does for FIRST, SKIP and ROWS, and gives its rows.
TEST_F(UnionKeyReadsDbTest, KeysAskedOfAQueryWithOffsetOrFetchGiveItsRows) {
  const struct {
    const char16_t* Sql;
    const char* First;
    Integer Count;
  } Cases[] = {
      {u"SELECT ID, NAME FROM UA ORDER BY ID OFFSET 5 ROWS", "12", 295},
      {u"SELECT ID, NAME FROM UA ORDER BY ID OFFSET 5 ROWS FETCH NEXT 10 ROWS ONLY", "12", 10},
      {u"SELECT ID, NAME FROM UA ORDER BY ID FETCH FIRST 10 ROWS ONLY", "2", 10},
      {u"SELECT ID, NAME FROM UA ORDER BY ID ROWS 6 TO 15", "12", 10},
      {u"SELECT ID, NAME FROM UA ORDER BY ID", "2", 300},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Sql));
    TDA_Query* Q = NewQuery(C.Sql);
    Q->KeyLinks()->SetText(u"ID");
    Q->SetFetchWholeRows(false);
    ASSERT_EQ(Raised([&] { Q->Open(); }), NoException);
    EXPECT_EQ(StringToUtf8(Q->FieldByName(u"ID")->GetAsString()), C.First);
    EXPECT_EQ(Q->RecordCount(), C.Count);
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
}

}  // namespace

namespace {

// A query ordered by a place in its select list or by an alias, or one giving distinct rows,
// searched for a row not read yet. The search statement reads the key alone: ordered by the
// place or the alias, it named a column it no longer has ("invalid ORDER BY position", "Column
// unknown"), and the Locate raised; such a search runs on the client. A nearest search orders by
// the searched columns themselves and stays on the server, which finds the nearest row without
// reading every row; for distinct rows too, whose keys are distinct.
TEST_F(UnionKeyReadsDbTest, ASearchOverAnOrderBySelectPlaceOrAliasFindsTheRow) {
  const struct {
    const char16_t* Sql;
    const char16_t* Field;
    Variant Value;
    bool Nearest;
    const char* At;  // the current row's ID afterwards
    bool OnServer;
  } Cases[] = {
      {u"SELECT ID, NAME FROM UA ORDER BY 2", u"NAME", Variant(u"a290"), false, "580", false},
      {u"SELECT ID, NAME FROM UA ORDER BY 2 DESC, 1", u"NAME", Variant(u"a290"), false, "580",
       false},
      {u"SELECT ID, NAME AS N FROM UA ORDER BY N", u"N", Variant(u"a290"), false, "580", false},
      {u"SELECT DISTINCT ID, NAME FROM UA ORDER BY 2", u"NAME", Variant(u"a290"), false, "580",
       false},
      {u"SELECT ID, NAME FROM UA ORDER BY NAME", u"NAME", Variant(u"a290"), false, "580", true},
      {u"SELECT ID, NAME FROM UA ORDER BY 2", u"NAME", Variant(u"a2895"), true, "58", true},
      {u"SELECT ID, NAME FROM UA ORDER BY 2 DESC, 1", u"NAME", Variant(u"a2895"), true, "578",
       true},
      {u"SELECT DISTINCT ID, NAME FROM UA ORDER BY 2", u"NAME", Variant(u"a2895"), true, "58",
       true},
      {u"SELECT DISTINCT ID, NAME FROM UA ORDER BY 1", u"ID", Variant(579), true, "580", true},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Sql) + (Whole ? ", whole rows" : ", keys asked") + ", " +
                   StringToUtf8(C.Field) + (C.Nearest ? " nearest " : " ") +
                   StringToUtf8(VarToStr(C.Value)));
      TDA_Query* Q = NewQuery(C.Sql);
      Q->KeyLinks()->SetText(u"ID");
      Q->SetFetchWholeRows(Whole);
      ASSERT_EQ(Raised([&] { Q->Open(); }), NoException);
      ASSERT_FALSE(Q->GetBufferHasEof());
      bool Found = false;
      EXPECT_EQ(Raised([&] {
                  Found = Q->Locate(C.Field, C.Value,
                                    C.Nearest ? TDA_LocateOptions{lopFindNearest}
                                              : TDA_LocateOptions{});
                }),
                NoException);
      EXPECT_TRUE(Found);
      EXPECT_EQ(StringToUtf8(Q->FieldByName(u"ID")->GetAsString()), C.At);
      const bool Asked = Q->LocateCursor() && Q->LocateCursor()->PrepareCount() > 0;
      EXPECT_EQ(Asked, C.OnServer) << "searched on the server";
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

}  // namespace

namespace {

// A nearest search the server cannot make for the query (a union, grouped rows, rows past a
// skip, no key links) runs over the rows the query gives: it lands on the first row at or after
// the values in the query's order, downwards in a descending one; with columns the order does not
// follow, on the row holding the least values at or after them. Compared for equal values only,
// it read every row and answered false wherever no row held the values themselves.
TEST_F(UnionKeyReadsDbTest, ANearestSearchAmongTheQuerysRowsLandsAtOrAfterTheValues) {
  const char16_t* Union = u"SELECT ID, NAME FROM UA UNION ALL SELECT ID, NAME FROM UB ";
  const struct {
    String Sql;
    bool Keyed;  // key links given
    const char16_t* Fields;
    Variant Values;
    bool Found;
    const char* At;  // the current row's ID afterwards
    bool NoCase = false;  // searched without case
  } Cases[] = {
      {String(Union) + u"ORDER BY 2", true, u"NAME", Variant(u"a2895"), true, "58"},
      {String(Union) + u"ORDER BY 2", true, u"NAME", Variant(u"a29"), true, "58"},
      {String(Union) + u"ORDER BY 2 DESC", true, u"NAME", Variant(u"a2895"), true, "578"},
      {String(Union) + u"ORDER BY 2", true, u"NAME", Variant(u"b999"), false, "2"},
      {String(Union) + u"ORDER BY 2 DESC", true, u"NAME", Variant(u"a0"), false, "199"},
      {String(Union) + u"ORDER BY 1", true, u"ID", Variant(9999), false, "2"},
      {String(Union) + u"ORDER BY 1", true, u"ID", Variant(1), true, "2"},
      {String(Union) + u"ORDER BY 1", true, u"ID", Variant(600), true, "600"},
      // A fraction an integer column cannot hold: the rows past it, not past its rounding.
      {String(Union) + u"ORDER BY 1", true, u"ID", Variant(300.4), true, "301"},
      {String(Union) + u"ORDER BY 1 DESC", true, u"ID", Variant(300.6), true, "300"},
      {String(Union) + u"ORDER BY 1", true, u"ID", Variant(u"300.4"), true, "301"},
      // Two levels: past the first level's value the second counts no more.
      {String(Union) + u"ORDER BY 2, 1", true, u"NAME;ID",
       VarArrayOf({Variant(u"a29"), Variant(57)}), true, "58"},
      {String(Union) + u"ORDER BY 2, 1", true, u"NAME;ID",
       VarArrayOf({Variant(u"a29"), Variant(59)}), true, "580"},
      // Ordered by ID, searched by NAME: the least name at or after 'a2995' is 'a3' (ID 6), not
      // the first row in the order whose name lies after it ('b1', ID 3).
      {String(Union) + u"ORDER BY 1", true, u"NAME", Variant(u"a2995"), true, "6"},
      {u"SELECT ID, MAX(NAME) AS M FROM UA GROUP BY ID ORDER BY 1", true, u"ID", Variant(579),
       true, "580"},
      {u"SELECT SKIP 5 ID, NAME FROM UA ORDER BY ID", true, u"ID", Variant(579), true, "580"},
      // The first rows skipped: the nearest row is the first the query gives.
      {u"SELECT SKIP 5 ID, NAME FROM UA ORDER BY ID", true, u"ID", Variant(5), true, "12"},
      {u"SELECT ID, NAME FROM UA ORDER BY ID OFFSET 5 ROWS", true, u"ID", Variant(579), true,
       "580"},
      {String(Union) + u"ORDER BY 2", false, u"NAME", Variant(u"a2895"), true, "58"},
      // Ordered with case ('B...' before 'a...'), searched without it: the least name at or after
      // 'A2895' without case is 'a29' (ID 58), not the first row of the order ('B1', ID 3).
      {u"SELECT ID, NAME FROM UA UNION ALL SELECT ID, UPPER(NAME) FROM UB ORDER BY 2", true,
       u"NAME", Variant(u"a2895"), true, "58", true},
      {u"SELECT ID, NAME FROM UA UNION ALL SELECT ID, UPPER(NAME) FROM UB ORDER BY 2 DESC", true,
       u"NAME", Variant(u"B2"), true, "5", true},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Sql) + (Whole ? ", whole rows" : ", keys asked") +
                   (C.Keyed ? ", keyed, " : ", no key links, ") + StringToUtf8(C.Fields) + " " +
                   StringToUtf8(VarToStr(VarIsArray(C.Values) ? C.Values.GetElement({0})
                                                              : C.Values)));
      TDA_Query* Q = NewQuery(C.Sql);
      if (C.Keyed) Q->KeyLinks()->SetText(u"ID");
      Q->SetFetchWholeRows(Whole);
      ASSERT_EQ(Raised([&] { Q->Open(); }), NoException);
      ASSERT_FALSE(Q->GetBufferHasEof());
      bool Found = !C.Found;
      EXPECT_EQ(Raised([&] { Found = Q->Locate(C.Fields, C.Values,
                                                  C.NoCase ? TDA_LocateOptions{lopFindNearest,
                                                                               lopCaseInsensitive}
                                                           : TDA_LocateOptions{lopFindNearest});
                        }),
                NoException);
      EXPECT_EQ(Found, C.Found);
      EXPECT_EQ(StringToUtf8(Q->FieldByName(u"ID")->GetAsString()), C.At);
      const bool Asked = Q->LocateCursor() && Q->LocateCursor()->PrepareCount() > 0;
      EXPECT_FALSE(Asked) << "searched on the server";
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

}  // namespace

namespace {

// Distinct rows of aggregates: the search statement put the aggregate in its WHERE, and the
// server refused it ("Cannot use an aggregate ... in a WHERE clause"), where distinct rows of
// plain columns are searched there. The one row the query gives is searched on the client.
TEST_F(UnionKeyReadsDbTest, ANearestSearchOverDistinctAggregatesRunsOnTheClient) {
  const struct {
    Variant Value;
    bool Nearest;
    bool Found;
  } Cases[] = {
      {Variant(u"a1"), true, true},    // the row's 'a99' lies after it
      {Variant(u"a99"), true, true},   // the row's own value
      {Variant(u"b"), true, false},    // past the only row
      {Variant(u"a1"), false, false},  // no row holds it
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(VarToStr(C.Value)) + (C.Nearest ? " nearest" : "") +
                   (Whole ? ", whole rows" : ", keys asked"));
      TDA_Query* Q = NewQuery(u"SELECT DISTINCT MAX(ID) AS ID, MAX(NAME) AS NAME FROM UA");
      Q->KeyLinks()->SetText(u"ID");
      Q->SetFetchWholeRows(Whole);
      ASSERT_EQ(Raised([&] { Q->Open(); }), NoException);
      bool Found = !C.Found;
      EXPECT_EQ(Raised([&] {
                  Found = Q->Locate(u"NAME", C.Value,
                                    C.Nearest ? TDA_LocateOptions{lopFindNearest}
                                              : TDA_LocateOptions{});
                }),
                NoException);
      EXPECT_EQ(Found, C.Found);
      EXPECT_EQ(StringToUtf8(Q->FieldByName(u"ID")->GetAsString()), "600");
      const bool Asked = Q->LocateCursor() && Q->LocateCursor()->PrepareCount() > 0;
      EXPECT_FALSE(Asked) << "searched on the server";
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

}  // namespace

namespace {

// Whole rows of a query with OFFSET or FETCH, read again by their keys (the rows invalidated):
// the statement reading one row by its key kept the limit, which counted from that one row, so
// OFFSET 5 left no row, and the rows read again were lost from the list.
TEST_F(UnionKeyReadsDbTest, RowsOfAQueryWithOffsetOrFetchReadAgainByTheirKeysStay) {
  const struct {
    const char16_t* Sql;
    const char* Rows;  // the rows walked from the first, read again
  } Cases[] = {
      {u"SELECT ID, NAME FROM UA WHERE ID < 30 ORDER BY ID OFFSET 5 ROWS",
       "12:a6,14:a7,16:a8,18:a9,20:a10,22:a11,24:a12,26:a13,28:a14,"},
      {u"SELECT ID, NAME FROM UA ORDER BY ID OFFSET 5 ROWS FETCH NEXT 3 ROWS ONLY",
       "12:a6,14:a7,16:a8,"},
      {u"SELECT ID, NAME FROM UA ORDER BY ID\r\nOFFSET 5 ROWS\r\nFETCH FIRST 3 ROWS ONLY",
       "12:a6,14:a7,16:a8,"},
      {u"SELECT ID, NAME FROM UA ORDER BY ID FETCH FIRST 3 ROWS ONLY", "2:a1,4:a2,6:a3,"},
      {u"SELECT ID, NAME FROM UA ORDER BY ID ROWS 6 TO 8", "12:a6,14:a7,16:a8,"},
  };
  const auto Walk = [](TDA_Query* Q) {
    std::string Rows;
    for (Q->First(); !Q->Eof(); Q->Next())
      Rows += StringToUtf8(Q->FieldByName(u"ID")->GetAsString()) + ":" +
              StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()) + ",";
    return Rows;
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Sql));
    TDA_Query* Q = NewQuery(C.Sql);
    Q->KeyLinks()->SetText(u"ID");
    Q->SetFetchWholeRows(true);
    ASSERT_EQ(Raised([&] { Q->Open(); }), NoException);
    EXPECT_EQ(Walk(Q), C.Rows) << "as read";
    EXPECT_EQ(Raised([&] { Q->InvalidateRows(); }), NoException);
    std::string Again;
    EXPECT_EQ(Raised([&] { Again = Walk(Q); }), NoException);
    EXPECT_EQ(Again, C.Rows) << "read again";
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
}

}  // namespace
