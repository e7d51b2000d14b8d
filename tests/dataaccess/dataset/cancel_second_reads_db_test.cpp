// CancelUpdates and RevertRecord on a master the in-memory filter restricts, with cached details
// open (and a detail under the detail), on an embedded database: a move the program refuses at
// the cancel's end leaves no change half taken back; a detail of a detail follows the rows the
// cancel takes back; a row found by its own key after a take-back or a rollback answers its own
// values, also while a buffer row stood on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "cached_fixtures.h"
#include "row_walks.h"
#include "scroll_events.h"

namespace {

using rowwalks::Add;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

class CancelSecondReadsDbTest : public cachedfixtures::KeyedQueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script =
                        "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                        "UP COMPUTED BY (UPPER(NAME)));"
                        "INSERT INTO ORGS VALUES (1, 'one');"
                        "INSERT INTO ORGS VALUES (2, 'two');"
                        "INSERT INTO ORGS VALUES (3, 'three');"
                        "INSERT INTO ORGS VALUES (4, 'four');"
                        "INSERT INTO ORGS VALUES (5, 'secret');"
                        "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, "
                        "NAME VARCHAR(20));"
                        "INSERT INTO DET VALUES (10, 1, 'd10');"
                        "INSERT INTO DET VALUES (20, 2, 'd20');"
                        "INSERT INTO DET VALUES (21, 2, 'd21');"
                        "INSERT INTO DET VALUES (50, 5, 'd50');"
                        "CREATE TABLE SUB (ID INTEGER NOT NULL PRIMARY KEY, DET INTEGER, "
                        "NAME VARCHAR(20));"
                        "INSERT INTO SUB VALUES (100, 10, 's100');"
                        "INSERT INTO SUB VALUES (200, 20, 's200');"
                        "INSERT INTO SUB VALUES (210, 21, 's210');"});
  }
  void TearDown() override {
    Drop();
    EmbeddedSessionTest::TearDown();
  }
  void Drop() {
    for (auto It = Dets.rbegin(); It != Dets.rend(); ++It) delete *It;
    for (TDA_DataSource* S : Sources) delete S;
    delete B;
    B = nullptr;
    Dets.clear();
    Sources.clear();
    if (Tr->Started()) Tr->Rollback();
  }
  TDA_Query* NewQuery(const String& Table, const String& Link, bool WholeRows) {
    TDA_Query* Q = KeyedQuery(u"SELECT ID, " + Link + u", NAME FROM " + Table + u" ORDER BY ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + Table + u" (ID, " + Link +
                               u", NAME) VALUES (:ID, :" + Link + u", :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE " + Table + u" SET ID = :ID, " + Link + u" = :" + Link +
                             u", NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + Table + u" WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    Q->SetFetchWholeRows(WholeRows);
    return Q;
  }
  // The filter every dataset here has: "hidden" and "secret" are not shown.
  static void HideNames(TDA_Query* Q) {
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      const String N = R->ByName(u"NAME")->GetAsString();
      Accept = N != u"hidden" && N != u"secret";
    });
    Q->SetFiltered(true);
  }
  TDA_Query* OpenDetail(TDA_Query* Master, const String& Table, const String& Link,
                        bool WholeRows) {
    TDA_Query* D = NewQuery(Table, Link, WholeRows);
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(Master);
    D->MasterLinks()->SetText(Link + u"=ID");
    D->SetMasterSource(S);
    D->Open();
    Dets.push_back(D);
    Sources.push_back(S);
    return D;
  }
  // The master ORGS, filtered; a cached detail DET on it, and SUB under DET when Deep.
  void OpenChain(bool WholeRows, bool Deep) {
    B = NewQuery(u"ORGS", u"0 AS NONE", WholeRows);
    B->SetSQLText(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    B->GetInsertSQL()->SetText(u"INSERT INTO ORGS (ID, NAME) VALUES (:ID, :NAME)");
    B->GetEditSQL()->SetText(u"UPDATE ORGS SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    HideNames(B);
    B->Open();
    TDA_Query* D = OpenDetail(B, u"DET", u"ORG", WholeRows);
    if (Deep) OpenDetail(D, u"SUB", u"DET", WholeRows);
  }
  static std::string Looked(TDA_Query* Q, Integer Id) {
    const Variant V = Q->Lookup(u"ID", Variant(Id), u"NAME");
    return VarIsEmpty(V) || VarIsNull(V) ? "-" : StringToUtf8(V.AsString());
  }
  // CancelUpdates with a cached detail open, the program's BeforeScroll counting or refusing.
  enum TSetUp { NewRowWithDetailRows, HiddenByItsValues, GoneOnServer };
  struct TMoveCase {
    const char* Name;
    TSetUp SetUp;
    Integer At;       // the current row before
    int Pairs;        // the moves the program hears
    const char* Now;  // the current row after, not refused
  };
  // TextFilter: the master's rows hidden by a filter text kept in memory instead of the handler.
  void RunMoveCase(const TMoveCase& C, bool Refuse, bool WholeRows, bool TextFilter = false) {
    SCOPED_TRACE(std::string(C.Name) + (Refuse ? ", refused" : "") +
                 (WholeRows ? ", whole rows" : ", keys") + (TextFilter ? ", filter text" : ""));
    ASSERT_NO_FATAL_FAILURE(OpenChain(WholeRows, false));
    if (TextFilter) {
      B->SetOnFilterRecord(nullptr);
      B->SetFilterInMemText(u"NAME <> \"secret\"");
      B->SetFiltered(true);
    }
    TDA_Query* D = Dets[0];
    switch (C.SetUp) {
      case NewRowWithDetailRows:
        ASSERT_NO_FATAL_FAILURE(Add(B, 6, u"six"));
        ASSERT_NO_FATAL_FAILURE(Add(D, 60, u"d60"));
        break;
      case HiddenByItsValues:
        B->SetFiltered(false);
        ASSERT_NO_FATAL_FAILURE(Rename(B, 5, u"shown"));
        B->SetFiltered(true);
        break;
      case GoneOnServer: ASSERT_NO_FATAL_FAILURE(Rename(B, 2, u"mine")); break;
    }
    // A deleted master row besides.
    ASSERT_TRUE(B->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
    B->Delete();
    if (C.SetUp == GoneOnServer) {
      Run(u"DELETE FROM ORGS WHERE ID = 2");
      B->Refresh();
    }
    ASSERT_TRUE(B->Locate(u"ID", Variant(C.At), TDA_LocateOptions{}));
    int Before = 0, After = 0;
    B->SetBeforeScroll([&](TDA_Dataset*) {
      ++Before;
      if (Refuse) throw Exception(u"scroll refused");
    });
    B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
    const std::string Seen = Raised([&] { B->CancelUpdates(); });
    scrollevents::Drop(B);
    EXPECT_EQ(Seen, Refuse && C.Pairs ? "scroll refused" : NoException);
    EXPECT_EQ(Before, C.Pairs);
    EXPECT_EQ(After, Refuse ? 0 : C.Pairs);
    EXPECT_EQ(Where(B), Refuse ? std::to_string(C.At) : std::string(C.Now));
    EXPECT_FALSE(B->GetUpdatesPending());
    EXPECT_EQ(B->CachedInsertCount(), 0);
    EXPECT_EQ(B->CachedDeleteCount(), 0);
    EXPECT_EQ(B->CachedEditCount(), 0);
    EXPECT_EQ(Looked(B, 3), "three");
    EXPECT_EQ(Looked(B, 6), "-");
    EXPECT_FALSE(D->GetUpdatesPending());
  }
  TDA_Query* B = nullptr;
  std::vector<TDA_Query*> Dets;
  std::vector<TDA_DataSource*> Sources;
};

// The current row leaving at the cancel's end (its kept edit found gone on the server, or hidden
// by the values it has again, the filter a handler or a text kept in memory) is the one move the
// program hears; the gone row's move refused,
// the row stays and every change is taken back all the same, the deleted row back.
TEST_F(CancelSecondReadsDbTest, TheCurrentRowLeavingIsTheOneMoveTheProgramHears) {
  const TMoveCase Cases[] = {
      {"the current row hidden by its values", HiddenByItsValues, 5, 1, "4"},
      {"the current row's server row gone", GoneOnServer, 2, 1, "3"},
  };
  for (const TMoveCase& C : Cases)
    for (const bool Refuse : {false, true})
      for (const bool WholeRows : {false, true})
        for (const bool TextFilter : {false, true}) {
          if (Refuse && C.SetUp == HiddenByItsValues) continue;
          RunMoveCase(C, Refuse, WholeRows, TextFilter);
          Drop();
        }
}

// A detail with a detail of its own, filtered, takes back its edited rows ahead of its cancel
// walk: the rows under the detail's edited rows follow, the detail's program hears no move while
// its current row stays, and the detail under it shows the current row's rows again with no
// change pending anywhere.
TEST_F(CancelSecondReadsDbTest, ADetailOfADetailFollowsTheRowsTheCancelTakesBack) {
  enum TWhose { DetailCancels, MasterCancels };
  for (const TWhose Whose : {DetailCancels, MasterCancels})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(
          std::string(Whose == DetailCancels ? "the detail cancels" : "the master cancels") +
          (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(OpenChain(WholeRows, true));
      TDA_Query* D = Dets[0];
      TDA_Query* S = Dets[1];
      HideNames(D);
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      ASSERT_EQ(Listed(D), "20:d20,21:d21,");
      // Row 20 hidden by its edit, its sub row edited; row 21 edited, and current.
      ASSERT_TRUE(D->Locate(u"ID", Variant(20), TDA_LocateOptions{}));
      ASSERT_NO_FATAL_FAILURE(Rename(S, 200, u"s200 edited"));
      ASSERT_NO_FATAL_FAILURE(Rename(D, 20, u"hidden"));
      ASSERT_NO_FATAL_FAILURE(Rename(D, 21, u"d21 edited"));
      ASSERT_NO_FATAL_FAILURE(Rename(S, 210, u"s210 edited"));
      if (Whose == MasterCancels) ASSERT_NO_FATAL_FAILURE(Rename(B, 2, u"two edited"));
      ASSERT_EQ(Where(D), "21");
      int Before = 0, After = 0;
      scrollevents::Count(D, Before, After);
      TDA_Query* Cancels = Whose == DetailCancels ? D : B;
      EXPECT_EQ(Raised([&] { Cancels->CancelUpdates(); }), NoException);
      if (Whose == MasterCancels) {
        EXPECT_EQ(Raised([&] { D->CancelUpdates(); }), NoException);
        EXPECT_EQ(Raised([&] { S->CancelUpdates(); }), NoException);
      } else {
        EXPECT_EQ(Before, 0);
        EXPECT_EQ(After, 0);
        EXPECT_EQ(Raised([&] { S->CancelUpdates(); }), NoException);
      }
      scrollevents::Drop(D);
      EXPECT_EQ(Where(B), "2");
      EXPECT_EQ(Where(D), "21");
      EXPECT_EQ(StringToUtf8(D->FieldByName(u"NAME")->GetAsString()), "d21");
      EXPECT_EQ(Listed(S), "210:s210,");
      EXPECT_FALSE(B->GetUpdatesPending());
      EXPECT_FALSE(D->GetUpdatesPending());
      EXPECT_FALSE(S->GetUpdatesPending());
      EXPECT_EQ(Listed(D), "20:d20,21:d21,");
      ASSERT_TRUE(D->Locate(u"ID", Variant(20), TDA_LocateOptions{}));
      EXPECT_EQ(Listed(S), "200:s200,");
      Drop();
    }
}

// A row the buffer row stood on (a Lookup read it) has its values given back: by RevertRecord,
// by CancelUpdates, or by a rollback of the transaction that takes an applied key edit back to
// pending. The next Lookup and Locate by its key answer the row's values as they are now, with
// the filter on and off.
TEST_F(CancelSecondReadsDbTest, ALookupAfterTheValuesComeBackAnswersTheRowsOwnValues) {
  enum TBack { Revert, Cancel, ApplyRollback, ApplyRollbackRetaining };
  struct TCase {
    const char* Name;
    TBack Back;
    const char* Key12;  // what a lookup of the edit's key answers after
    const char* Key1;   // and of the row's own key
  };
  const TCase Cases[] = {
      {"reverted", Revert, "-", "one"},
      {"cancelled", Cancel, "-", "one"},
      // A rollback leaves the change pending as posted: the row is under its new key still.
      {"applied, rolled back", ApplyRollback, "k", "-"},
      {"applied, rolled back retaining", ApplyRollbackRetaining, "k", "-"},
  };
  for (const TCase& C : Cases)
    for (const bool Filtered : {false, true})
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (Filtered ? ", filtered" : "") +
                     (WholeRows ? ", whole rows" : ", keys"));
        ASSERT_NO_FATAL_FAILURE(OpenChain(WholeRows, false));
        B->SetFiltered(Filtered);
        ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
        B->Edit();
        B->FieldByName(u"ID")->SetAsInteger(12);
        B->FieldByName(u"NAME")->SetAsString(u"k");
        B->Post();
        ASSERT_TRUE(B->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
        // The buffer row stands on the edited row.
        ASSERT_EQ(Looked(B, 12), "k");
        switch (C.Back) {
          case Revert:
            ASSERT_TRUE(B->Locate(u"ID", Variant(12), TDA_LocateOptions{}));
            B->RevertRecord();
            break;
          case Cancel: B->CancelUpdates(); break;
          case ApplyRollback:
          case ApplyRollbackRetaining:
            B->ApplyUpdates();
            ASSERT_TRUE(B->Active());
            EXPECT_EQ(Looked(B, 12), "k");
            if (C.Back == ApplyRollback)
              Tr->Rollback();
            else
              Tr->RollbackRetaining();
            if (!B->Active()) B->Open();
            break;
        }
        EXPECT_EQ(Looked(B, 12), C.Key12);
        EXPECT_EQ(Looked(B, 1), C.Key1);
        EXPECT_EQ(B->Locate(u"ID", Variant(12), TDA_LocateOptions{}), std::string(C.Key12) != "-");
        EXPECT_EQ(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}), std::string(C.Key1) != "-");
        if (std::string(C.Key1) != "-")
          EXPECT_EQ(StringToUtf8(B->FieldByName(u"NAME")->GetAsString()), "one");
        Drop();
      }
}

// The looks the cancel takes at its new rows for detail rows under them are no moves of the
// program's: with the current row staying it hears none and has none to refuse. And a refusal of
// the one move it hears (the current row hidden by the values it has again) is of that move
// only: the cancel takes back every change all the same, the deleted row back, nothing pending
// (as when the leave of a row found gone is refused). Each look ran a BeforeScroll and an
// AfterScroll, and a refusal at a look undid the whole cancel: every change stayed pending.
TEST_F(CancelSecondReadsDbTest, TheCancelsLooksAtNewRowsAreNoMovesAndARefusalKeepsNoChange) {
  const TMoveCase NewRow = {"a new row with detail rows, the current row stays",
                            NewRowWithDetailRows, 2, 0, "2"};
  const TMoveCase Hidden = {"the current row hidden by its values", HiddenByItsValues, 5, 1, "4"};
  for (const bool WholeRows : {false, true}) {
    RunMoveCase(NewRow, false, WholeRows);
    Drop();
    RunMoveCase(NewRow, true, WholeRows);
    Drop();
    RunMoveCase(Hidden, true, WholeRows);
    Drop();
  }
}

// A rollback keeping the transaction open gives an applied edit its records from before the
// apply, pending again: a Lookup answers what the row shows, also when the buffer row stood on
// the row since a Lookup after the apply (which read the values the apply brought back).
TEST_F(CancelSecondReadsDbTest, ALookupAfterARetainingRollbackAnswersTheValuesTheRowHasAgain) {
  for (const bool LookedAfterApply : {false, true})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(LookedAfterApply ? "looked up after the apply" : "not looked up") +
                   (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(OpenChain(WholeRows, false));
      B->Close();
      B->SetSQLText(u"SELECT ID, NAME, UP FROM ORGS ORDER BY ID");
      B->Open();
      const auto Up = [&](Integer Id) {
        const Variant V = B->Lookup(u"ID", Variant(Id), u"UP");
        return VarIsEmpty(V) || VarIsNull(V) ? std::string("-") : StringToUtf8(V.AsString());
      };
      ASSERT_NO_FATAL_FAILURE(Rename(B, 1, u"k"));
      ASSERT_TRUE(B->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
      EXPECT_EQ(Up(1), "ONE");
      B->ApplyUpdates();
      if (LookedAfterApply) EXPECT_EQ(Up(1), "K");
      Tr->RollbackRetaining();
      ASSERT_TRUE(B->Active());
      EXPECT_TRUE(B->GetUpdatesPending());
      EXPECT_EQ(Up(1), "ONE");
      ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
      EXPECT_EQ(StringToUtf8(B->FieldByName(u"NAME")->GetAsString()), "k");
      EXPECT_EQ(StringToUtf8(B->FieldByName(u"UP")->GetAsString()), "ONE");
      Drop();
    }
}

// A detail with a detail of its own takes back an edit of its link value that had brought a row
// from master row 1 under master row 2: the row goes back under row 1. The current row leaving
// so is a move the program hears once (the detail under it shows the next row's rows); the
// current row staying, it hears none. The leave ran no scroll events at all: the visits' events
// were held, and only a row the filter hides again was told as the one move.
TEST_F(CancelSecondReadsDbTest, ADetailRowTakenBackToAnotherMasterRowIsAMoveHeardOnce) {
  struct TCase {
    Integer At;
    int Pairs;
  };
  for (const TCase C : {TCase{10, 1}, TCase{20, 0}})
    for (const bool Filtered : {false, true})
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE("current row " + std::to_string(C.At) + (Filtered ? ", filtered" : "") +
                     (WholeRows ? ", whole rows" : ", keys"));
        ASSERT_NO_FATAL_FAILURE(OpenChain(WholeRows, true));
        TDA_Query* D = Dets[0];
        TDA_Query* S = Dets[1];
        if (Filtered) HideNames(D);
        ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
        ASSERT_TRUE(D->Locate(u"ID", Variant(10), TDA_LocateOptions{}));
        D->Edit();
        D->FieldByName(u"ORG")->SetAsInteger(2);
        D->Post();
        ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
        ASSERT_EQ(Listed(D), "10:d10,20:d20,21:d21,");
        ASSERT_TRUE(D->Locate(u"ID", Variant(C.At), TDA_LocateOptions{}));
        int Before = 0, After = 0;
        scrollevents::Count(D, Before, After);
        EXPECT_EQ(Raised([&] { D->CancelUpdates(); }), NoException);
        scrollevents::Drop(D);
        EXPECT_EQ(Before, C.Pairs);
        EXPECT_EQ(After, C.Pairs);
        EXPECT_EQ(Where(D), "20");
        EXPECT_EQ(Listed(S), "200:s200,");
        EXPECT_FALSE(D->GetUpdatesPending());
        EXPECT_EQ(D->RecordCount(), 2);
        EXPECT_EQ(Listed(D), "20:d20,21:d21,");
        ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
        EXPECT_EQ(Listed(D), "10:d10,");
        Drop();
      }
}

}  // namespace
