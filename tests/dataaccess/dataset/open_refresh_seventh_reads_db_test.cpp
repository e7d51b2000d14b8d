// A dataset after it gave its server resources back, a one-way cursor on the row it deleted in
// its cache, and one refreshed to another row's bookmark: the first step after the free answers
// and tells as on the dataset that kept its statement, a Next from the deleted row reads the row
// after it, the place kept for that row holds through the steps that can follow the delete, and
// the refresh tells one scroll pair where it lands.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "open_events.h"
#include "query_db_fixture.h"
#include "row_walks.h"

using rowwalks::GoTo;
using rowwalks::Here;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

namespace {

class OpenRefreshSeventhReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE RV (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (char C = 'a'; C <= 'e'; ++C)
      S += "INSERT INTO RV VALUES (" + std::to_string(C - 'a' + 1) + ", '" + std::string(1, C) +
           "');";
    CreateDatabase({.Script = S});
  }
  TDA_Query* NewOneWay(bool KeyMode, bool Cached) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RV ORDER BY ID");
    Q->KeyLinks()->SetText(u"RV.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO RV (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE RV SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM RV WHERE ID = :OLD_ID");
    Q->SetUnidirectional(true);
    Q->SetFetchWholeRows(!KeyMode);
    Q->SetCachedUpdates(Cached);
    return Q;
  }
  std::string ServerRows() {
    TDA_Query* F = NewQuery(u"SELECT ID, NAME FROM RV ORDER BY ID");
    F->Open();
    const std::string L = rowwalks::Listed(F);
    delete F;
    return L;
  }
  // The rows 1 to 5 less the one given, as a walk lists them: "1,2,4,5,".
  static std::string AllBut(Integer Gone) {
    std::string L;
    for (Integer Id = 1; Id <= 5; ++Id)
      if (Id != Gone) L += std::to_string(Id) + ",";
    return L;
  }
};

// The rows Next reads from where the dataset stands, the current one first: "3,4,5,".
std::string RestFromHere(TDA_Dataset* D) {
  std::string Rest;
  for (; !D->Eof(); D->Next()) Rest += Where(D) + ",";
  return Rest;
}

// The scroll events heard, each with the row the dataset stood on then: "B3,A4,".
struct TScrolls {
  std::string Heard;
  void Hook(TDA_Dataset* D) {
    D->SetBeforeScroll([this, D](TDA_Dataset*) { Heard += "B" + Where(D) + ","; });
    D->SetAfterScroll([this, D](TDA_Dataset*) { Heard += "A" + Where(D) + ","; });
  }
};

}  // namespace

// A dataset gives its server resources back standing on a row (the first, a middle one, the
// last), one-way or two-way, whole rows or keys fetched. The first step after it is one that
// needs the cursor or the rows other than a move: a Locate (by key, behind or ahead of the row;
// by another column), a Lookup, the record count, a refresh, an edit posted (written at once, or
// cached and then applied), an apply of an edit made before the free, a new row inserted or
// appended and posted, a close and open. It answers, lands, tells its events and leaves the rows
// as on the same dataset that gave nothing back. On a one-way cursor the count read every row to
// count it, which let the row go: it answered 1, the one row then held, and stood before the
// first row. A Locate or Lookup prepared and opened the dataset anew as for a changed text: the
// open and close events were told, a second scroll pair, and a two-way Lookup left its row for
// the first. An insert prepared it anew too, closing it under the new row: after the post the
// new row was the only row listed.
TEST_F(OpenRefreshSeventhReadsDbTest, AFreedDatasetAnswersItsFirstStepAsOneThatKeptItsCursor) {
  struct TStep {
    const char* Name;
    bool Cached;
    bool EditFirst;  // an edit of the row cached before the free
    std::function<std::string(TDA_Query*)> Run;
  } Steps[] = {
      {"Locate ID 2", false, false,
       [](TDA_Query* Q) { return std::to_string(Q->Locate(u"ID", Variant(2), {})); }},
      {"Locate ID 4", false, false,
       [](TDA_Query* Q) { return std::to_string(Q->Locate(u"ID", Variant(4), {})); }},
      {"Locate NAME e", false, false,
       [](TDA_Query* Q) {
         return std::to_string(Q->Locate(u"NAME", Variant(String(u"e")), {}));
       }},
      {"RecordCount", false, false, [](TDA_Query* Q) { return std::to_string(Q->RecordCount()); }},
      {"RecordCount, cached", true, true,
       [](TDA_Query* Q) { return std::to_string(Q->RecordCount()); }},
      {"Refresh", false, false, [](TDA_Query* Q) { return std::to_string(Q->Refresh()); }},
      {"Edit, Post", false, false,
       [](TDA_Query* Q) {
         rowwalks::EditHere(Q);
         return std::string();
       }},
      {"Edit, Post, ApplyUpdates", true, false,
       [](TDA_Query* Q) {
         rowwalks::EditHere(Q);
         Q->ApplyUpdates();
         return std::string();
       }},
      {"ApplyUpdates", true, true,
       [](TDA_Query* Q) {
         Q->ApplyUpdates();
         return std::string();
       }},
      {"Lookup ID 2", false, false,
       [](TDA_Query* Q) { return StringToUtf8(VarToStr(Q->Lookup(u"ID", Variant(2), u"NAME"))); }},
      {"Insert, Post", false, false,
       [](TDA_Query* Q) {
         Q->Insert();
         Q->FieldByName(u"ID")->SetAsInteger(9);
         Q->FieldByName(u"NAME")->SetAsString(u"z");
         Q->Post();
         return std::string();
       }},
      {"Append, Post, cached", true, false,
       [](TDA_Query* Q) {
         rowwalks::Add(Q, 9, u"z");
         return std::string();
       }},
      {"Close, Open", true, true,
       [](TDA_Query* Q) {
         Q->Close();
         Q->Open();
         return std::string();
       }},
  };
  for (const TStep& S : Steps)
    for (const Integer Row : {1, 3, 5})
      for (const bool KeyMode : {false, true})
        for (const bool TwoWay : {false, true}) {
        SCOPED_TRACE(std::string(S.Name) + " on " + std::to_string(Row) +
                     (KeyMode ? ", keys fetched" : "") + (TwoWay ? ", two-way" : ""));
        const auto Go = [&](bool Free) {
          TDA_Query* Q = NewOneWay(KeyMode, S.Cached);
          Q->SetUnidirectional(!TwoWay);
          Q->Open();
          EXPECT_TRUE(GoTo(Q, Row));
          if (S.EditFirst) rowwalks::EditHere(Q);
          if (Free) {
            EXPECT_EQ(Raised([&] { Q->FreeServerResources(); }), NoException);
            EXPECT_EQ(Q->stHandle(), static_cast<isc_stmt_handle>(-1));
          }
          openevents::TEventCounts N;
          N.Hook(Q);
          std::string Answer;
          std::string Seen = Raised([&] { Answer = S.Run(Q); });
          Seen += " -> " + Answer + " on " + Here(Q) + ", scrolls " +
                  std::to_string(N.BeforeScroll) + "/" + std::to_string(N.AfterScroll) +
                  ", open/close " + std::to_string(N.BeforeOpen + N.AfterOpen) + "/" +
                  std::to_string(N.BeforeClose + N.AfterClose);
          Q->SetBeforeScroll(nullptr);
          Q->SetAfterScroll(nullptr);
          std::string Rest;
          Seen += ", " + Raised([&] { Rest = RestFromHere(Q); }) + " rest " + Rest;
          Seen += ", pending " + std::to_string(Q->GetUpdatesPending());
          if (S.Cached) Q->CancelUpdates();
          Seen += ", server " + ServerRows();
          delete Q;
          Tr->Rollback();
          return Seen;
        };
        const std::string Kept = Go(false);
        EXPECT_EQ(Go(true), Kept);
      }
}

// The record count of a freed one-way cursor, asked first: the rows there are, the cursor still
// on its row with the rest to read after it.
TEST_F(OpenRefreshSeventhReadsDbTest, AFreedOneWayCursorCountsItsRowsAndStaysOnItsRow) {
  for (const Integer Row : {1, 3})
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::to_string(Row) + (KeyMode ? ", keys fetched" : ""));
      TDA_Query* Q = NewOneWay(KeyMode, false);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, Row));
      Q->FreeServerResources();
      Int64 Count = 0;
      EXPECT_EQ(Raised([&] { Count = Q->RecordCount(); }), NoException);
      EXPECT_EQ(Count, 5);
      EXPECT_EQ(Where(Q), std::to_string(Row));
      std::string Rest;
      for (Integer Id = Row; Id <= 5; ++Id) Rest += std::to_string(Id) + ",";
      EXPECT_EQ(RestFromHere(Q), Rest);
      delete Q;
      Tr->Rollback();
    }
}

// Standing on the row it deleted in the cache (the row hidden, its fields cleared), a one-way
// cursor moved on reads the rows after it: Next lands on the row after the deleted one, a move
// by more rows as many rows on, past the last row at the end, with one scroll pair; the walk
// goes on from there and the apply writes the delete. Counted from a hidden row that has no
// number, the move went back before the first row, showing no row, for every row but the first.
TEST_F(OpenRefreshSeventhReadsDbTest, AOneWayCursorMovedOnFromTheRowItDeletedReadsTheRowsAfterIt) {
  struct TCase {
    Integer Id;
    Integer By;
    const char* Lands;
  } Cases[] = {
      {1, 1, "2"}, {2, 1, "3"},   {3, 1, "4"}, {4, 1, "5"},
      {5, 1, "eof"}, {3, 2, "5"}, {2, 3, "5"}, {4, 2, "eof"},
  };
  for (const TCase& C : Cases)
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE("delete of " + std::to_string(C.Id) + ", by " + std::to_string(C.By) +
                   (KeyMode ? ", keys fetched" : ""));
      TDA_Query* Q = NewOneWay(KeyMode, true);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, C.Id));
      Q->Delete();
      TScrolls S;
      S.Hook(Q);
      EXPECT_EQ(Raised([&] { Q->MoveBy(C.By); }), NoException);
      EXPECT_EQ(Where(Q), C.Lands);
      const std::string Lands = C.Lands;
      // One pair: its BeforeScroll on the hidden row, its AfterScroll where the move lands.
      ASSERT_EQ(S.Heard.find('B'), 0u) << S.Heard;
      EXPECT_EQ(S.Heard.substr(S.Heard.find(',') + 1), "A" + Lands + ",");
      Q->SetBeforeScroll(nullptr);
      Q->SetAfterScroll(nullptr);
      std::string Rest;
      if (Lands != "eof")
        for (Integer Id = std::stoi(Lands); Id <= 5; ++Id) Rest += std::to_string(Id) + ",";
      EXPECT_EQ(RestFromHere(Q), Rest);
      EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
      EXPECT_EQ(ServerRows().find(std::to_string(C.Id) + ":"), std::string::npos);
      Q->First();
      EXPECT_EQ(RestFromHere(Q), AllBut(C.Id));
      delete Q;
      Tr->Rollback();
    }
}

// The place a one-way cursor keeps for the row it deleted in the cache, through the steps that
// can come between the delete and a refresh: the apply ended by a retaining rollback (the delete
// pending again) or commit, a move on, a second delete, a close and open, the server resources
// given back. The refresh lands as its action says for the row the cursor stands on then (a row
// gone: the row that took its number, by data position answering false), never on a row the
// cache holds deleted, and the final apply leaves the server without the deleted rows.
TEST_F(OpenRefreshSeventhReadsDbTest, TheKeptPlaceOfADeletedRowHoldsThroughTheStepsAfterTheDelete) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Transaction*, TDA_Query*)> Then;
    const char* ByNumber;  // lands by row number: "row/result"
    const char* ByData;    // by data position
    const char* Gone;      // the rows deleted
  } Cases[] = {
      {"nothing", [](TDA_Transaction*, TDA_Query*) {}, "4/1", "4/0", "3"},
      {"apply, retaining rollback",
       [](TDA_Transaction* T, TDA_Query* Q) {
         Q->ApplyUpdates();
         T->RollbackRetaining();
       },
       "4/1", "4/0", "3"},
      {"apply, Next", [](TDA_Transaction*, TDA_Query* Q) { Q->ApplyUpdates(); Q->Next(); },
       "4/1", "4/1", "3"},
      {"apply, close, open",
       [](TDA_Transaction*, TDA_Query* Q) {
         Q->ApplyUpdates();
         Q->Close();
         Q->Open();
       },
       "1/1", "1/1", "3"},
      {"close, open",
       [](TDA_Transaction*, TDA_Query* Q) {
         Q->Close();
         Q->Open();
       },
       "1/1", "1/1", "3"},
      {"Next", [](TDA_Transaction*, TDA_Query* Q) { Q->Next(); }, "4/1", "4/1", "3"},
      {"Next, Delete",
       [](TDA_Transaction*, TDA_Query* Q) {
         Q->Next();
         Q->Delete();
       },
       "5/1", "5/0", "34"},
      {"Next, Delete, apply",
       [](TDA_Transaction*, TDA_Query* Q) {
         Q->Next();
         Q->Delete();
         Q->ApplyUpdates();
       },
       "5/1", "5/0", "34"},
      {"server resources given back",
       [](TDA_Transaction*, TDA_Query* Q) { Q->FreeServerResources(); }, "4/1", "4/0", "3"},
      {"apply, server resources given back",
       [](TDA_Transaction*, TDA_Query* Q) {
         Q->ApplyUpdates();
         Q->FreeServerResources();
       },
       "4/1", "4/0", "3"},
  };
  for (const TCase& C : Cases)
    for (const TDA_RefreshAction Action : {raKeepRowNum, raKeepDataPos})
      for (const bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + ", action " + std::to_string(Action) +
                     (KeyMode ? ", keys fetched" : ""));
        TDA_Query* Q = NewOneWay(KeyMode, true);
        Q->SetRefreshAction(Action);
        Q->Open();
        ASSERT_TRUE(GoTo(Q, 3));
        Q->Delete();
        EXPECT_EQ(Raised([&] { C.Then(Tr, Q); }), NoException);
        bool Result = false;
        EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
        EXPECT_EQ(Where(Q) + "/" + std::to_string(Result),
                  Action == raKeepRowNum ? C.ByNumber : C.ByData);
        EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
        std::string Left;
        for (Integer Id = 1; Id <= 5; ++Id)
          if (std::string(C.Gone).find(std::to_string(Id)) == std::string::npos)
            Left += std::to_string(Id) + ",";
        Q->First();
        EXPECT_EQ(RestFromHere(Q), Left);
        delete Q;
        Tr->Rollback();
      }
}

// RefreshKeys sent to another row's bookmark on a one-way cursor standing on row 3: it reads its
// rows again up to that row, behind or ahead of it, and lands there, with one scroll pair, its
// BeforeScroll on the row it stood on and its AfterScroll where it lands, as a two-way dataset
// tells it. The rows read on the way told a pair each, and landing on the row asked for told no
// AfterScroll of its own. Kept by number, the refresh stays on row 3.
TEST_F(OpenRefreshSeventhReadsDbTest, RefreshKeysOnAOneWayCursorToAnotherRowTellsOneScrollPair) {
  for (const TDA_RefreshAction Action :
       {raOpen, raKeepRowNum, raKeepDataPos, raKeepDataPosOrRowNum})
    for (const Integer Given : {1, 5})
      for (const bool KeyMode : {false, true}) {
        SCOPED_TRACE("action " + std::to_string(Action) + " given " + std::to_string(Given) +
                     (KeyMode ? ", keys fetched" : ""));
        TDA_Query* Q = NewOneWay(KeyMode, false);
        Q->SetRefreshAction(Action);
        Q->Open();
        ASSERT_TRUE(GoTo(Q, Given));
        const RawByteString Bm = Q->GetBookmark();
        ASSERT_TRUE(GoTo(Q, 3));
        TScrolls S;
        S.Hook(Q);
        bool Result = false;
        EXPECT_EQ(Raised([&] { Result = Q->RefreshKeys(Bm); }), NoException);
        EXPECT_TRUE(Result);
        const std::string Lands = Action == raKeepRowNum ? "3" : std::to_string(Given);
        EXPECT_EQ(Where(Q), Lands);
        EXPECT_EQ(S.Heard, "B3,A" + Lands + ",");
        Q->SetBeforeScroll(nullptr);
        Q->SetAfterScroll(nullptr);
        std::string Rest;
        for (Integer Id = std::stoi(Lands); Id <= 5; ++Id) Rest += std::to_string(Id) + ",";
        EXPECT_EQ(RestFromHere(Q), Rest);
        delete Q;
        Tr->Rollback();
      }
}
