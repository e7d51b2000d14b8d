// How a query keys the rows it reads, whatever its select list holds around the key columns:
// rows read past the window of a query ordered by a column, from where it is asked, are keyed as
// the query's own rows are; and a query asked for keys only reads one shape of row for as long
// as it stays prepared, whichever of its orders it is given meanwhile.
#include <gtest/gtest.h>

#include <string>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "wk_window.h"

namespace {

class WindowKeyLayoutDbTest : public testsupport::QueryDbTest {
protected:
  // WK: rows 10 to 80 named so that their order by name is neither their order by ID nor by V
  // (V runs the other way from ID).
  static void SetUpTestSuite() { CreateDatabase({.Script = wkwindow::Script()}); }
  static std::string Id(TDA_Dataset* D, const char16_t* Col) { return wkwindow::Id(D, Col); }
  // The IDs from the first row to the end.
  static std::string Down(TDA_Dataset* D, const char16_t* Col) {
    std::string Ids;
    for (D->First(); !D->Eof(); D->Next()) Ids += Id(D, Col) + ",";
    return Ids;
  }
  // The IDs from the last row up to the first, in list order.
  static std::string Up(TDA_Dataset* D, const char16_t* Col) {
    std::string Ids;
    for (D->Last(); !D->Bof(); D->Prior()) Ids = Id(D, Col) + "," + Ids;
    return Ids;
  }
};

const std::string ByName = "20,40,30,10,50,60,70,80,";
const std::string ByNameDesc = "80,70,60,50,10,30,40,20,";
const std::string ByV = "80,70,60,50,40,30,20,10,";

}  // namespace

// The key columns stand elsewhere in the select list than first and in the key's order: behind
// an alias of their own, behind a column of the same name of another alias of the relation,
// behind computed columns, keyed by two columns in another order than selected, in an order
// running downwards. Read as whole rows and as keys, every row comes once walked either way,
// from the top and from a window opened where asked.
TEST_F(WindowKeyLayoutDbTest, RowsReadPastTheWindowAreKeyedAsTheQuerysOwn) {
  const struct {
    const char* What;
    const char16_t* Select;
    const char16_t* Key;
    const char16_t* IdColumn;
    const char16_t* Order;
    std::string Rows;
  } Cases[] = {
      {"a key column selected last under an alias", u"SELECT WK.NAME, WK.V, WK.ID AS K FROM WK",
       u"WK.ID", u"K", u"NAME", ByName},
      {"a key column behind another alias's column of its name",
       u"SELECT A.NAME, B.ID, A.ID FROM WK A JOIN WK B ON B.ID = A.ID", u"A.ID", u"ID",
       u"A.NAME", ByName},
      {"a key column behind computed columns",
       u"SELECT NAME || '' AS N2, V * 2 AS V2, ID, NAME FROM WK", u"ID", u"ID", u"NAME", ByName},
      {"an order running downwards", u"SELECT NAME, V, ID FROM WK", u"WK.ID", u"ID", u"NAME DESC",
       ByNameDesc},
      {"two key columns selected the other way round, downwards", u"SELECT NAME, ID, V FROM WK",
       u"WK.V\r\nWK.ID", u"ID", u"NAME DESC", ByNameDesc},
  };
  for (const bool Whole : {true, false})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(C.Select);
      Q->SetFetchWholeRows(Whole);
      Q->KeyLinks()->SetText(String(C.Key));
      wkwindow::OrderByName(Q, C.Order);
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  EXPECT_EQ(Down(Q, C.IdColumn), C.Rows);
                  EXPECT_EQ(Up(Q, C.IdColumn), C.Rows);
                  Q->First();
                  Q->Next();
                  const auto Second = Q->GetBookmark();
                  const std::string SecondId = Id(Q, C.IdColumn);
                  Q->SetOrderingRefineStr(u"'charlie'");
                  Q->Next();
                  EXPECT_EQ(Id(Q, C.IdColumn), "30");
                  EXPECT_FALSE(Q->GetBufferHasBof());
                  // A row above the window, by its bookmark: found by its key.
                  Q->SetBookmark(Second);
                  EXPECT_EQ(Id(Q, C.IdColumn), SecondId);
                  EXPECT_EQ(Up(Q, C.IdColumn), C.Rows);
                  EXPECT_EQ(Down(Q, C.IdColumn), C.Rows);
                }),
                rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
}

// An open query asked for keys, given another of its orders: one that names a column by an alias
// of the select list (or by its place there) reads whole rows, one that does not reads keys. The
// change prepares the query again over the columns its cursor was described with, so the choice
// made at the first prepare holds for every order the query has: the rows come in each order
// with their values, from whichever order the query was opened on.
TEST_F(WindowKeyLayoutDbTest, AnOpenKeyQueryGivenAnotherOrderReadsItsRows) {
  const struct {
    const char* What;
    const char16_t* Items;
    Integer From, To;
    std::string FromRows, ToRows;
    bool Keys;  // the query reads keys only
    const char16_t* TextOrder = u"";
  } Cases[] = {
      {"by a column, then by an alias", u"Plain=NAME\r\nAlias=W", 1, 2, ByName, ByV, false},
      {"by an alias, then by a column", u"Plain=NAME\r\nAlias=W", 2, 1, ByV, ByName, false},
      {"by a column, then by a place", u"Plain=NAME\r\nPlace=3", 1, 2, ByName, ByV, false},
      {"by a column, then by an alias in the downward form",
       u"Plain=NAME\r\nAlias=ID;W DESC", 1, -2, ByName, "10,20,30,40,50,60,70,80,", false},
      {"by a column, then by another", u"Plain=NAME\r\nOther=V", 1, 2, ByName, ByV, true},
      {"by a column, then by the text's own order, by an alias", u"Plain=NAME", 1, 0, ByName, ByV,
       false, u" ORDER BY W"},
      {"by the text's own order, by an alias, then by a column", u"Plain=NAME", 0, 1, ByV, ByName,
       false, u" ORDER BY W"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(String(u"SELECT ID, NAME, V + 0 AS W FROM WK") + C.TextOrder);
    Q->SetFetchWholeRows(false);
    Q->KeyLinks()->SetText(String(u"WK.ID"));
    Q->OrderingItems()->SetText(String(C.Items));
    Q->SetOrderingItemNo(C.From);
    EXPECT_EQ(rowwalks::Raised([&] {
                Q->Open();
                EXPECT_EQ(static_cast<TDA_BDataset*>(Q)->CursorIsKeyFields(), C.Keys);
                EXPECT_EQ(Down(Q, u"ID"), C.FromRows);
                Q->SetOrderingItemNo(C.To);
                EXPECT_EQ(static_cast<TDA_BDataset*>(Q)->CursorIsKeyFields(), C.Keys);
                EXPECT_EQ(Down(Q, u"ID"), C.ToRows);
                EXPECT_EQ(Up(Q, u"ID"), C.ToRows);
                Q->Last();
                EXPECT_EQ(StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()),
                          C.ToRows == ByV ? "delta" : "hotel");
                // And back.
                Q->SetOrderingItemNo(C.From);
                EXPECT_EQ(Down(Q, u"ID"), C.FromRows);
              }),
              rowwalks::NoException);
    delete Q;
    Tr->Rollback();
  }
}

// A row above a window opened where asked, looked up by its bookmark, with a record filter on
// (a row the filter passes) and without: each time it is asked for, the buffer row stands on it
// and shows its values, and the current row stays.
TEST_F(WindowKeyLayoutDbTest, ALookupByBookmarkReachesARowAboveTheWindow) {
  for (const bool Filtered : {false, true})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(Filtered ? "filtered" : "not filtered") +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(u"SELECT NAME, V, ID FROM WK");
      Q->SetFetchWholeRows(Whole);
      Q->KeyLinks()->SetText(String(u"WK.ID"));
      wkwindow::OrderByName(Q);
      if (Filtered) {
        // Hides echo, below the window's first row.
        Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          Accept = R->ByName(u"ID")->GetAsInteger() != 50;
        });
        Q->SetFiltered(true);
      }
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  Q->First();
                  Q->Next();
                  const auto Bravo = Q->GetBookmark();
                  Q->SetOrderingRefineStr(u"'charlie'");
                  Q->Next();
                  ASSERT_EQ(Id(Q, u"ID"), "30");
                  ASSERT_FALSE(Q->GetBufferHasBof());
                  const auto Charlie = Q->GetBookmark();
                  const auto BufferRow = [&] {
                    return (Q->GetBufferBookmark() == Bravo ? "on bravo: " : "elsewhere: ") +
                           StringToUtf8(Q->GetBufferFields()->ByName(u"NAME")->GetAsString());
                  };
                  for (const char* Time : {"first", "second"}) {
                    SCOPED_TRACE(Time);
                    EXPECT_EQ(StringToUtf8(VarToStr(Q->Lookup(Bravo, u"NAME"))), "bravo");
                    Q->SetBufferBookmark(Bravo);
                    EXPECT_EQ(BufferRow(), "on bravo: bravo");
                    Q->SetBufferBookmark(Charlie);
                  }
                  EXPECT_EQ(Q->GetBookmark(), Charlie);
                  EXPECT_EQ(Id(Q, u"ID"), "30");
                }),
                rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
}

// A row above a window opened where asked, looked up by its bookmark while a filter rejects it:
// hidden while the dataset is filtered (by a record filter or a filter text), so Lookup answers
// nothing and the buffer row does not stand on it; shown while it is not, with its values. The
// row after it, which the filter passes, is reached either way, and the current row stays.
TEST_F(WindowKeyLayoutDbTest, TheFilterJudgesARowAboveTheWindowLookedUpByItsBookmark) {
  const struct {
    const char* What;
    bool ByText;    // the filter is a filter text, not a record filter
    bool Filtered;  // rows the filter rejects are hidden
    std::string Alpha;
  } Cases[] = {
      {"a record filter, filtered", false, true, ""},
      {"a record filter, not filtered", false, false, "alpha"},
      {"a filter text, filtered", true, true, ""},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.What) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(u"SELECT NAME, V, ID FROM WK");
      Q->SetFetchWholeRows(Whole);
      Q->KeyLinks()->SetText(String(u"WK.ID"));
      wkwindow::OrderByName(Q);
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  Q->First();
                  const auto Alpha = Q->GetBookmark();
                  Q->Next();
                  const auto Bravo = Q->GetBookmark();
                  // Rejects alpha (ID 20), the first row by name.
                  if (C.ByText) {
                    Q->SetFilterInMemText(u"ID <> 20");
                  } else {
                    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
                      Accept = R->ByName(u"ID")->GetAsInteger() != 20;
                    });
                  }
                  Q->SetFiltered(C.Filtered);
                  Q->SetOrderingRefineStr(u"'charlie'");
                  Q->Next();
                  ASSERT_EQ(Id(Q, u"ID"), "30");
                  ASSERT_FALSE(Q->GetBufferHasBof());
                  const auto Charlie = Q->GetBookmark();
                  const auto Name = [&] {
                    return StringToUtf8(Q->GetBufferFields()->ByName(u"NAME")->GetAsString());
                  };
                  EXPECT_EQ(StringToUtf8(VarToStr(Q->Lookup(Alpha, u"NAME"))), C.Alpha);
                  Q->SetBufferBookmark(Alpha);
                  EXPECT_EQ(Q->GetBufferBookmark() == Alpha, !C.Alpha.empty());
                  if (!C.Alpha.empty()) EXPECT_EQ(Name(), C.Alpha);
                  EXPECT_EQ(StringToUtf8(VarToStr(Q->Lookup(Bravo, u"NAME"))), "bravo");
                  Q->SetBufferBookmark(Bravo);
                  EXPECT_TRUE(Q->GetBufferBookmark() == Bravo);
                  EXPECT_EQ(Name(), "bravo");
                  EXPECT_EQ(Q->GetBookmark(), Charlie);
                  EXPECT_EQ(Id(Q, u"ID"), "30");
                }),
                rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
}

// A row above a window opened where asked, looked up by its bookmark while cached changes are
// pending: an edit of another row, and an edit of the row itself, which shows its edited value.
// Values poked into the row by its bookmark first are the row's, shown by the lookups after.
TEST_F(WindowKeyLayoutDbTest, ALookupByBookmarkReachesARowAboveTheWindowWithChangesPending) {
  const struct {
    const char* What;
    bool EditBravo;  // the pending edit is bravo's own, else hotel's
    bool Poke;       // 7 is poked into bravo's V by its bookmark before the lookups
    std::string BravoV;
  } Cases[] = {
      {"another row edited", false, false, "50"},
      {"the row itself edited", true, false, "5"},
      {"another row edited, poked first", false, true, "7"},
      {"the row itself edited, poked first", true, true, "7"},
  };
  for (const auto& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.What) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(u"SELECT NAME, V, ID FROM WK");
      Q->SetFetchWholeRows(Whole);
      Q->SetCachedUpdates(true);
      Q->SetRequestLive(true);
      Q->GetEditSQL()->SetText(u"UPDATE WK SET V = :V WHERE ID = :OLD_ID");
      Q->KeyLinks()->SetText(String(u"WK.ID"));
      wkwindow::OrderByName(Q);
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  Q->First();
                  Q->Next();
                  const auto Bravo = Q->GetBookmark();
                  if (!C.EditBravo) Q->Last();
                  Q->Edit();
                  Q->FieldByName(u"V")->SetAsInteger(5);
                  Q->Post();
                  Q->SetOrderingRefineStr(u"'charlie'");
                  Q->Next();
                  ASSERT_EQ(Id(Q, u"ID"), "30");
                  ASSERT_FALSE(Q->GetBufferHasBof());
                  ASSERT_TRUE(Q->GetUpdatesPending());
                  const auto Charlie = Q->GetBookmark();
                  if (C.Poke) EXPECT_TRUE(Q->PokeValues(Bravo, u"V", Variant(7)));
                  for (const char* Time : {"first", "second"}) {
                    SCOPED_TRACE(Time);
                    EXPECT_EQ(StringToUtf8(VarToStr(Q->Lookup(Bravo, u"NAME"))), "bravo");
                    EXPECT_EQ(StringToUtf8(VarToStr(Q->Lookup(Bravo, u"V"))), C.BravoV);
                    Q->SetBufferBookmark(Bravo);
                    EXPECT_TRUE(Q->GetBufferBookmark() == Bravo);
                    EXPECT_EQ(
                        StringToUtf8(Q->GetBufferFields()->ByName(u"NAME")->GetAsString()),
                        "bravo");
                    Q->SetBufferBookmark(Charlie);
                  }
                  EXPECT_EQ(Q->GetBookmark(), Charlie);
                  EXPECT_EQ(Id(Q, u"ID"), "30");
                }),
                rowwalks::NoException);
      Q->CancelUpdates();
      delete Q;
      Tr->Rollback();
    }
}

// A query read from where asked, given another of its orders while open: one of three levels
// after one of one, and the other way round. Each order reads every row once in its order, walked
// up and down from a window opened where asked and down to the end from there.
TEST_F(WindowKeyLayoutDbTest, AnOrderOfOtherLevelsReadsEachRowOnceFromTheWindow) {
  for (const bool Whole : {true, false})
    for (const bool ThreeFirst : {true, false}) {
      SCOPED_TRACE(std::string(Whole ? "whole rows" : "keys") +
                   (ThreeFirst ? ", three levels, then one" : ", one level, then three"));
      TDA_Query* Q = NewQuery(u"SELECT ID, NAME, V FROM WK");
      Q->SetFetchWholeRows(Whole);
      Q->KeyLinks()->SetText(String(u"WK.ID"));
      Q->OrderingItems()->SetText(String(u"Three=V, NAME, ID\r\nOne=V"));
      Q->OrderingLinks()->SetText(u"V=1\r\nV=2");
      Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
      Q->SetOrderingLinkName(u"V");
      Q->SetOrderingItemNo(ThreeFirst ? 1 : 2);
      EXPECT_EQ(rowwalks::Raised([&] {
                  Q->Open();
                  for (const char* Order : {"the first order", "the second order"}) {
                    SCOPED_TRACE(Order);
                    EXPECT_EQ(Down(Q, u"ID"), ByV);
                    const auto AtFifty = [&] {
                      Q->First();
                      Q->SetOrderingRefineStr(u"'50'");
                      Q->Next();
                      EXPECT_EQ(Id(Q, u"ID"), "40");
                      EXPECT_FALSE(Q->GetBufferHasBof());
                    };
                    AtFifty();
                    EXPECT_EQ(Up(Q, u"ID"), ByV);
                    AtFifty();
                    std::string Rest;
                    for (; !Q->Eof(); Q->Next()) Rest += Id(Q, u"ID") + ",";
                    EXPECT_EQ(Rest, "40,30,20,10,");
                    Q->SetOrderingItemNo(ThreeFirst ? 2 : 1);
                  }
                }),
                rowwalks::NoException);
      delete Q;
      Tr->Rollback();
    }
}
