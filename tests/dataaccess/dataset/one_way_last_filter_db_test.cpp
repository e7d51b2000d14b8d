// Last (and First after it) on a one-way cursor whose filter hides some of its rows: it lands on
// the last row shown, with that row's number; with every row hidden it finds no row, as with no
// rows at all. By a filter event and by a filter text kept in memory, in key mode and whole rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::Here;

class OneWayLastFilterDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE PK (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));";
    for (int i = 1; i <= 5; ++i)
      S += "INSERT INTO PK VALUES (" + std::to_string(i) + ", 1, 'n" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  // A cached live query over PK; Where narrows it; with Filter the rows named "hidden" are not
  // shown: by the filter event, or (InMemory) by a filter text kept in memory.
  TDA_Query* Rows(bool WholeRows, const String& Where = u" WHERE MID = 1", bool Filter = false,
                  bool InMemory = false) {
    TDA_Query* Q = NewQuery(u"SELECT ID, MID, NAME FROM PK" + Where + u" ORDER BY ID");
    Q->KeyLinks()->SetText(u"PK.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO PK (ID, MID, NAME) VALUES (:ID, :MID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE PK SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM PK WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    if (Filter && InMemory) {
      Q->SetFiltered(true);
      Q->SetFilterInMemText(u"NAME <> 'hidden'");
    } else if (Filter) {
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
      });
      Q->SetFiltered(true);
    }
    return Q;
  }
};

}  // namespace

// Last on a one-way cursor whose filter hides its last rows lands on the last row shown. It
// landed on no row at all: Bof and Eof both, row number 0, as if no row passed the filter.
TEST_F(OneWayLastFilterDbTest, LastOnAOneWayCursorWhoseLastRowsAreHidden) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    Run(u"UPDATE PK SET NAME = 'hidden' WHERE ID IN (4, 5)");
    TDA_Query* Q = Rows(WholeRows, u" WHERE MID = 1", /*Filter=*/true);
    Q->SetUnidirectional(true);
    Q->Open();
    Q->Last();
    EXPECT_EQ(Here(Q), "3:n3");
    EXPECT_FALSE(Q->Bof());
    EXPECT_FALSE(Q->Eof());
    delete Q;
    Tr->Rollback();
  }
}

// Last over rows hidden here and there: it lands on the last row shown, numbered among the shown
// rows; asked again it stays there; a Next then reaches the end, after which Last is refused.
// With every row hidden there is no row: Last is refused at once, as on a cursor without rows.
// First after Last reads the rows again and stands on the first row shown.
TEST_F(OneWayLastFilterDbTest, LastLandsOnTheLastRowShownWhereverRowsAreHidden) {
  const struct {
    const char* Name;
    const char16_t* Hidden;  // the IDs renamed "hidden" on the server
    const char* Last;        // where Last lands
    Integer RowNum;          // its number among the shown rows
    const char* First;       // where First lands afterwards
  } Cases[] = {
      {"nothing hidden", u"0", "5:n5", 5, "1:n1"},
      {"the last row", u"5", "4:n4", 4, "1:n1"},
      {"the last two rows", u"4, 5", "3:n3", 3, "1:n1"},
      {"a row between and the last", u"2, 5", "4:n4", 3, "1:n1"},
      {"every row but the first", u"2, 3, 4, 5", "1:n1", 1, "1:n1"},
      {"the first rows", u"1, 2", "5:n5", 3, "3:n3"},
      {"every row", u"1, 2, 3, 4, 5", "none", 0, "none"},
  };
  const std::string None = "(no exception)", AtEnd = "At end of dataset";
  for (const auto& C : Cases)
    for (const bool InMemory : {false, true})
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (InMemory ? ", filter text" : ", filter event") +
                     (WholeRows ? ", whole rows" : ", keys"));
        Run(String(u"UPDATE PK SET NAME = 'hidden' WHERE ID IN (") + C.Hidden + u")");
        TDA_Query* Q = Rows(WholeRows, u" WHERE MID = 1", /*Filter=*/true, InMemory);
        Q->SetUnidirectional(true);
        Q->Open();
        const bool Empty = std::string(C.Last) == "none";
        for (int Time = 1; Time <= 2; ++Time) {
          SCOPED_TRACE("Last, time " + std::to_string(Time));
          EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->Last(); })),
                    Empty ? AtEnd : None);
          EXPECT_EQ(Here(Q), C.Last);
          if (!Empty) EXPECT_EQ(Q->RowNum(), C.RowNum);
        }
        if (!Empty) {
          EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->Next(); })), None);
          EXPECT_TRUE(Q->Eof()) << Here(Q);
          EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->Last(); })), AtEnd);
        }
        EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->First(); })), None);
        EXPECT_EQ(Here(Q), C.First);
        delete Q;
        Tr->Rollback();
      }
}

// The rows read again for Last are the cursor's own business: the user sees one move, with one
// BeforeScroll where the dataset stood and one AfterScroll on the row it lands on.
TEST_F(OneWayLastFilterDbTest, LastOverHiddenLastRowsScrollsOnce) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    Run(u"UPDATE PK SET NAME = 'hidden' WHERE ID IN (4, 5)");
    TDA_Query* Q = Rows(WholeRows, u" WHERE MID = 1", /*Filter=*/true);
    Q->SetUnidirectional(true);
    Q->Open();
    std::string Seen;
    Q->SetBeforeScroll([&](TDA_Dataset* D) { Seen += "before " + Here(D) + ","; });
    Q->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Here(D) + ","; });
    Q->Last();
    EXPECT_EQ(Here(Q), "3:n3");
    // BeforeScroll on the row the dataset stood on, before the fetch to the end lets it go.
    EXPECT_EQ(Seen, "before 1:n1,after 3:n3,");
    Q->SetBeforeScroll(nullptr);
    Q->SetAfterScroll(nullptr);
    delete Q;
    Tr->Rollback();
  }
}

// Rows deleted in the cache are hidden as filtered ones are: Last after the last rows were
// deleted (and the rows read again by First) lands on the last row left, and the deletes stay
// pending through it.
TEST_F(OneWayLastFilterDbTest, LastAfterTheLastRowsWereDeletedInTheCache) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    TDA_Query* Q = Rows(WholeRows);
    Q->SetUnidirectional(true);
    Q->Open();
    for (const Integer Id : {4, 5}) {
      ASSERT_TRUE(rowwalks::GoTo(Q, Id)) << Id;
      Q->Delete();
    }
    Q->First();
    ASSERT_EQ(Here(Q), "1:n1");
    Q->Last();
    EXPECT_EQ(Here(Q), "3:n3");
    EXPECT_EQ(Q->RowNum(), 3);
    EXPECT_TRUE(Q->GetUpdatesPending());
    Q->CancelUpdates();
    delete Q;
    Tr->Rollback();
  }
}
