// Refreshing a query whose current row is gone on the server, on a one-way and a two-way cursor,
// and switching a filter kept in memory on and off while the current row is one it hides: where
// the dataset lands, what the refresh answers and which scroll events the program hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"

using rowwalks::GoTo;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

namespace {

class OpenRefreshSixthReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE RS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (char C = 'a'; C <= 'e'; ++C)
      S += "INSERT INTO RS VALUES (" + std::to_string(C - 'a' + 1) + ", '" + std::string(1, C) +
           "');";
    CreateDatabase({.Script = S});
  }
  TDA_Query* NewLive() {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RS ORDER BY ID");
    Q->KeyLinks()->SetText(u"RS.ID");
    Q->SetRequestLive(true);
    Q->GetEditSQL()->SetText(u"UPDATE RS SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM RS WHERE ID = :OLD_ID");
    return Q;
  }
};

// The scroll events heard, each with the row the dataset stood on then: "B3,A4,".
struct TScrolls {
  std::string Heard;
  void Hook(TDA_Dataset* D) {
    D->SetBeforeScroll([this, D](TDA_Dataset*) { Heard += "B" + Where(D) + ","; });
    D->SetAfterScroll([this, D](TDA_Dataset*) { Heard += "A" + Where(D) + ","; });
  }
};

std::string RestFromHere(TDA_Dataset* D) {
  std::string Rest;
  for (; !D->Eof(); D->Next()) Rest += Where(D) + ",";
  return Rest;
}

}  // namespace

// Kept by its data position or else its row number, a row gone on the server whose number is
// past the rows there are now (the last row gone, or the rows from it on) leaves the dataset on
// the last row, not past it; the refresh answers false and tells one scroll. A one-way cursor
// reads its rows again up to that row as a two-way one seeks it. The SQL filter switched on
// over the current row refreshes the same way.
TEST_F(OpenRefreshSixthReadsDbTest, ARowGoneWithTheRowsAfterItKeepsTheLastRowByNumber) {
  struct TCase {
    bool OneWay;
    Integer StandOn;
    const char* Gone;
    bool ByFilter;
    const char* Lands;
    const char* Rest;
  } Cases[] = {
      {false, 5, "ID = 5", false, "4", "4,"},
      {true, 5, "ID = 5", false, "4", "4,"},
      {false, 3, "ID >= 3", false, "2", "2,"},
      {true, 3, "ID >= 3", false, "2", "2,"},
      // The row number held: the row that took it.
      {true, 3, "ID = 3", false, "4", "4,5,"},
      {false, 5, "ID = 5", true, "4", "4,"},
      {true, 5, "ID = 5", true, "4", "4,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.OneWay ? "one-way " : "two-way ") + (C.ByFilter ? "hid " : "") +
                 C.Gone);
    TDA_Query* Q = NewLive();
    Q->SetUnidirectional(C.OneWay);
    Q->SetRefreshAction(raKeepDataPosOrRowNum);
    Q->Open();
    while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() != C.StandOn) Q->Next();
    ASSERT_EQ(Where(Q), std::to_string(C.StandOn));
    if (C.ByFilter)
      Q->SetFilterInSQLText(u"::SQL::NOT (" + Utf8ToString(C.Gone) + u")");
    else
      Run(u"DELETE FROM RS WHERE " + Utf8ToString(C.Gone));
    TScrolls S;
    S.Hook(Q);
    bool Result = false;
    EXPECT_EQ(Raised([&] {
                if (C.ByFilter)
                  Q->SetFiltered(true);
                else
                  Result = !Q->Refresh();
              }),
              NoException);
    EXPECT_EQ(Where(Q), C.Lands);
    EXPECT_TRUE(C.ByFilter || Result) << "the refresh found the row";
    ASSERT_NE(S.Heard.rfind('A'), std::string::npos);
    EXPECT_EQ(S.Heard.substr(S.Heard.rfind('A')), std::string("A") + C.Lands + ",");
    Q->SetBeforeScroll(nullptr);
    Q->SetAfterScroll(nullptr);
    EXPECT_EQ(RestFromHere(Q), C.Rest);
    delete Q;
    Tr->Rollback();
  }
}

// Standing on a row the filter hides while it is off (the user moved onto it), the filter
// switched on moves the dataset off it to the row after it (before it at the end): one move, its
// BeforeScroll on the hidden row, where the program can still refuse it, and its AfterScroll
// where it lands. Refused there, the switch is refused: the filter stays off and the dataset on
// the row. The same for deleted rows hidden again while the current row is a cached delete.
TEST_F(OpenRefreshSixthReadsDbTest, TheFilterSwitchedOnOverTheCurrentRowMovesOffItWithOnePair) {
  enum THides { ByEvent, ByText, Deleted };
  struct TCase {
    THides Hides;
    const char* Name;
    Integer Id;
    const char* Heard;
    const char* Lands;
    const char* Rest;
  } Cases[] = {
      {ByEvent, "OnFilterRecord", 3, "B3,A4,", "4", "4,5,"},
      {ByText, "in-memory text", 3, "B3,A4,", "4", "4,5,"},
      {Deleted, "deleted", 3, "B3,A4,", "4", "4,5,"},
      {ByEvent, "OnFilterRecord", 5, "B5,A4,", "4", "4,"},
      {Deleted, "deleted", 5, "B5,A4,", "4", "4,"},
  };
  const auto Shape = [](TDA_Query* Q, THides H, Integer Id) {
    const String Name = Utf8ToString(std::string(1, static_cast<char>('a' + Id - 1)));
    if (H == ByEvent)
      Q->SetOnFilterRecord([Name](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != Name;
      });
    else if (H == ByText)
      Q->SetFilterInMemText(u"NAME <> \"" + Name + u"\"");
    else {
      Q->SetCachedUpdates(true);
      Q->SetFilterDeletedRecords(false);
    }
  };
  const auto SwitchOn = [](TDA_Query* Q, THides H) {
    if (H == Deleted)
      Q->SetFilterDeletedRecords(true);
    else
      Q->SetFiltered(true);
  };
  const auto IsOn = [](TDA_Query* Q, THides H) {
    return H == Deleted ? Q->GetFilterDeletedRecords() : Q->GetFiltered();
  };
  for (const TCase& C : Cases) {
    for (bool Refuse : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + " " + std::to_string(C.Id) + (Refuse ? " refused" : ""));
      TDA_Query* Q = NewLive();
      Q->Open();
      Shape(Q, C.Hides, C.Id);
      ASSERT_TRUE(GoTo(Q, C.Id));
      if (C.Hides == Deleted) {
        Q->Delete();
        ASSERT_EQ(Where(Q), std::to_string(C.Id));
      }
      ASSERT_FALSE(IsOn(Q, C.Hides));
      TScrolls S;
      S.Hook(Q);
      if (Refuse)
        Q->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"stay here"); });
      const std::string Error = Raised([&] { SwitchOn(Q, C.Hides); });
      Q->SetBeforeScroll(nullptr);
      Q->SetAfterScroll(nullptr);
      if (!Refuse) {
        EXPECT_EQ(Error, NoException);
        EXPECT_EQ(S.Heard, C.Heard);
        EXPECT_TRUE(IsOn(Q, C.Hides));
        EXPECT_EQ(Where(Q), C.Lands);
        EXPECT_EQ(RestFromHere(Q), C.Rest);
      } else {
        EXPECT_EQ(Error, "stay here");
        EXPECT_EQ(S.Heard, "");
        EXPECT_FALSE(IsOn(Q, C.Hides));
        EXPECT_EQ(Where(Q), std::to_string(C.Id));
      }
      if (Q->State() != dssBrowse) Q->Cancel();
      if (C.Hides == Deleted) Q->CancelUpdates();
      delete Q;
      Tr->Rollback();
    }
  }
}

// A one-way cursor standing on the row it deleted (the row hidden, its fields cleared), then
// refreshed: the refresh lands as its action says for a row gone, whether the delete was written
// at once, waits in the cache, or was applied from the cache before the refresh: by number, the
// row that took the deleted row's number (past the rows: the end); by data position, that row too
// (past the rows: the first row, or the last row when the row number is kept as well), answering
// that the row was not found; in either fetch mode. A delete waiting in the cache stays pending,
// and the next apply writes it; an applied one leaves nothing pending, the row gone from the
// server as after a written delete. A second refresh from where the first landed keeps that row.
TEST_F(OpenRefreshSixthReadsDbTest, AOneWayCursorOnTheRowItDeletedRefreshesAsForAGoneRow) {
  enum TDeleted { Written, Cached, Applied };
  const char* const DeletedNames[] = {"written", "cached", "applied from the cache"};
  struct TCase {
    TDA_RefreshAction Action;
    Integer Id;
    const char* Lands;
    bool Result;
  } Cases[] = {
      {raKeepRowNum, 1, "2", true},       {raKeepRowNum, 3, "4", true},
      {raKeepRowNum, 5, "eof", false},    {raKeepDataPos, 3, "4", false},
      {raKeepDataPos, 5, "1", false},     {raKeepDataPosOrRowNum, 3, "4", false},
      {raKeepDataPosOrRowNum, 5, "4", false},
  };
  for (const TCase& C : Cases)
    for (const TDeleted How : {Written, Cached, Applied})
      for (const bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::to_string(C.Action) + " on " + std::to_string(C.Id) + ", " +
                     DeletedNames[How] + (KeyMode ? ", keys fetched" : ""));
        TDA_Query* Q = NewLive();
        Q->SetFetchWholeRows(!KeyMode);
        Q->SetUnidirectional(true);
        Q->SetCachedUpdates(How != Written);
        Q->SetRefreshAction(C.Action);
        Q->Open();
        ASSERT_TRUE(GoTo(Q, C.Id));
        Q->Delete();
        if (How == Applied) EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
        bool Result = !C.Result;
        EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
        EXPECT_EQ(Where(Q), C.Lands);
        EXPECT_EQ(Result, C.Result);
        EXPECT_EQ(Q->GetUpdatesPending(), How == Cached);
        if (std::string(C.Lands) != "eof") {
          Result = false;
          EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
          EXPECT_EQ(Where(Q), C.Lands) << "second refresh";
          EXPECT_TRUE(Result) << "second refresh";
        }
        if (How == Cached) EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
        std::string Left;
        for (Integer Id = 1; Id <= 5; ++Id)
          if (Id != C.Id) Left += std::to_string(Id) + ",";
        Q->First();
        EXPECT_EQ(RestFromHere(Q), Left);
        delete Q;
        Tr->Rollback();
      }
}

// The same one-way cursor, its cached delete taken back before the refresh: the row is its own
// again (CancelUpdates), and the refresh keeps it (by number or by data position), nothing
// pending.
TEST_F(OpenRefreshSixthReadsDbTest, AOneWayCursorOnTheRowWhoseDeleteWasTakenBackRefreshesOnIt) {
  for (const TDA_RefreshAction Action : {raKeepRowNum, raKeepDataPos, raKeepDataPosOrRowNum})
    for (const Integer Id : {1, 3, 5}) {
      SCOPED_TRACE(std::to_string(Action) + " on " + std::to_string(Id));
      TDA_Query* Q = NewLive();
      Q->SetUnidirectional(true);
      Q->SetCachedUpdates(true);
      Q->SetRefreshAction(Action);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, Id));
      Q->Delete();
      EXPECT_EQ(Raised([&] { Q->CancelUpdates(); }), NoException);
      bool Result = false;
      EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
      EXPECT_EQ(Where(Q), std::to_string(Id));
      EXPECT_TRUE(Result);
      EXPECT_FALSE(Q->GetUpdatesPending());
      delete Q;
      Tr->Rollback();
    }
}
