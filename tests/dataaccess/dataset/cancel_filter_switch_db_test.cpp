// CancelUpdates of a master the in-memory filter restricts, with none, one or two cached details
// open, on an embedded database: the edited rows are taken back one by one ahead of the cancel
// walk (the details' rows follow their keys back), the filter shown off meanwhile where a hidden
// row is among them. The program hears one move at most: a BeforeScroll and an AfterScroll when
// the current row leaves (found gone on the server, or hidden by the values it has again), none
// when it stays; the rows the filter hides stay hidden and the record count counts the rest.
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

using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

class CancelFilterSwitchDbTest : public cachedfixtures::KeyedQueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO ORGS VALUES (1, 'one');"
                   "INSERT INTO ORGS VALUES (2, 'two');"
                   "INSERT INTO ORGS VALUES (3, 'three');"
                   "INSERT INTO ORGS VALUES (4, 'four');"
                   "INSERT INTO ORGS VALUES (5, 'secret');"
                   "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, "
                   "NOTE VARCHAR(20));"
                   "INSERT INTO DET VALUES (10, 1, 'd10');"
                   "INSERT INTO DET VALUES (20, 2, 'd20');"
                   "INSERT INTO DET VALUES (50, 5, 'd50');"});
  }
  void TearDown() override {
    Drop();
    EmbeddedSessionTest::TearDown();
  }
  // The datasets of one case freed, its changes rolled back.
  void Drop() {
    for (TDA_Query* D : Dets) delete D;
    for (TDA_DataSource* S : Sources) delete S;
    delete B;
    B = nullptr;
    Dets.clear();
    Sources.clear();
    if (Tr->Started()) Tr->Rollback();
  }
  TDA_Query* NewQuery(const String& Sql, const String& EditSql, bool WholeRows) {
    return CachedQuery(Sql, EditSql, WholeRows);
  }
  // The master, filtered by OnFilterRecord: "hidden" and "secret" are not shown; Raise makes
  // the filter fail. Details cached details open on it, each through a source of its own.
  void OpenMaster(bool WholeRows, int Details) {
    B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID",
                 u"UPDATE ORGS SET NAME = :NAME WHERE ID = :OLD_ID", WholeRows);
    B->SetOnFilterRecord([this](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      if (Raise) throw Exception(u"filter failed");
      const String N = R->ByName(u"NAME")->GetAsString();
      Accept = N != u"hidden" && N != u"secret";
    });
    B->SetFiltered(true);
    B->Open();
    for (int i = 0; i < Details; ++i) {
      TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID",
                              u"UPDATE DET SET NOTE = :NOTE WHERE ID = :OLD_ID", WholeRows);
      auto* S = new TDA_DataSource(Session);
      S->SetDataset(B);
      D->MasterLinks()->SetText(u"ORG=ID");
      D->SetMasterSource(S);
      D->Open();
      Dets.push_back(D);
      Sources.push_back(S);
    }
  }
  void Rename(Integer Id, const String& Name) { KeyedQueryDbTest::Rename(B, Id, Name); }
  // Row 5 ("secret", hidden) renamed with the filter shown off, so that it is shown.
  void ShowSecretRow() {
    B->SetFiltered(false);
    ASSERT_NO_FATAL_FAILURE(Rename(5, u"shown"));
    B->SetFiltered(true);
  }
  // The program's scroll handlers count; a refusal is not asked for here.
  void Count() { scrollevents::Count(B, Before, After); }
  void Uncount() { scrollevents::Drop(B); }
  TDA_Query* B = nullptr;
  std::vector<TDA_Query*> Dets;
  std::vector<TDA_DataSource*> Sources;
  bool Raise = false;
  int Before = 0, After = 0;
};

// Each arrangement with one and two cached details open, fetching keys and whole rows. Row 5
// ("secret") stays hidden throughout unless a case edits it.
TEST_F(CancelFilterSwitchDbTest, OneMoveAtMostAndTheHiddenRowsStayHidden) {
  enum TSetUp { HiddenEditStays, CurrentGone, CurrentHiddenByRevert, OnlyCurrentHiddenByRevert };
  struct TCase {
    const char* Name;
    TSetUp SetUp;
    int Pairs;  // the moves the program hears
    const char* Now;
    const char* Rows;
    Integer Count;
  };
  const TCase Cases[] = {
      {"a hidden edit and a shown one taken back, the current row stays", HiddenEditStays, 0, "2",
       "1:one,2:two,3:three,4:four,", 4},
      {"a hidden edit taken back, the current row's server row gone", CurrentGone, 1, "3",
       "1:one,3:three,4:four,", 3},
      {"a hidden edit taken back, the current row hidden by its own values", CurrentHiddenByRevert,
       1, "4", "1:one,2:two,3:three,4:four,", 4},
      {"only the current row taken back, hidden by its own values", OnlyCurrentHiddenByRevert, 1,
       "4", "1:one,2:two,3:three,4:four,", 4},
  };
  for (const TCase& C : Cases)
    for (const int Details : {1, 2})
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + ", details: " + std::to_string(Details) +
                     (WholeRows ? ", whole rows" : ", keys"));
        ASSERT_NO_FATAL_FAILURE(OpenMaster(WholeRows, Details));
        Integer At = 2;
        switch (C.SetUp) {
          case HiddenEditStays:
            ASSERT_NO_FATAL_FAILURE(Rename(1, u"hidden"));
            ASSERT_NO_FATAL_FAILURE(Rename(3, u"mine"));
            break;
          case CurrentGone:
            ASSERT_NO_FATAL_FAILURE(Rename(1, u"hidden"));
            ASSERT_NO_FATAL_FAILURE(Rename(2, u"mine"));
            Run(u"DELETE FROM ORGS WHERE ID = 2");
            B->Refresh();
            break;
          case CurrentHiddenByRevert:
            ASSERT_NO_FATAL_FAILURE(ShowSecretRow());
            ASSERT_NO_FATAL_FAILURE(Rename(1, u"hidden"));
            At = 5;
            break;
          case OnlyCurrentHiddenByRevert:
            ASSERT_NO_FATAL_FAILURE(ShowSecretRow());
            At = 5;
            break;
        }
        ASSERT_TRUE(B->Locate(u"ID", Variant(At), TDA_LocateOptions{}));
        Count();
        EXPECT_EQ(Raised([&] { B->CancelUpdates(); }), NoException);
        Uncount();
        EXPECT_EQ(Before, C.Pairs);
        EXPECT_EQ(After, C.Pairs);
        EXPECT_TRUE(B->GetFiltered());
        EXPECT_FALSE(B->GetUpdatesPending());
        EXPECT_EQ(Where(B), C.Now);
        EXPECT_EQ(B->RecordCount(), C.Count);
        EXPECT_EQ(Listed(B), C.Rows);
        EXPECT_EQ(B->RecordCount(), C.Count);
        for (TDA_Query* D : Dets) EXPECT_FALSE(D->GetUpdatesPending());
        Drop();
      }
}

// The filter fails while the cancel asks it about a row taken back: the error reaches the
// caller, the dataset stands where it stood, the filter is on again with the rows it hid hidden,
// the program has heard as many BeforeScrolls as AfterScrolls, and a cancel once the filter
// works again takes every change back and shows the row the filter hid only for its edit.
TEST_F(CancelFilterSwitchDbTest, AFailingFilterLeavesTheFilterOnAndASecondCancelFinishes) {
  for (const int Details : {0, 1, 2})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string("details: ") + std::to_string(Details) +
                   (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(OpenMaster(WholeRows, Details));
      ASSERT_NO_FATAL_FAILURE(Rename(1, u"hidden"));
      ASSERT_NO_FATAL_FAILURE(Rename(3, u"mine"));
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      Count();
      Raise = true;
      EXPECT_EQ(Raised([&] { B->CancelUpdates(); }), "filter failed");
      Raise = false;
      EXPECT_EQ(Before, After);
      EXPECT_TRUE(B->GetFiltered());
      EXPECT_EQ(B->State(), dssBrowse);
      EXPECT_EQ(Where(B), "2");
      EXPECT_EQ(Raised([&] { B->CancelUpdates(); }), NoException);
      Uncount();
      EXPECT_EQ(Before, After);
      EXPECT_FALSE(B->GetUpdatesPending());
      EXPECT_EQ(Where(B), "2");
      EXPECT_EQ(Listed(B), "1:one,2:two,3:three,4:four,");
      EXPECT_EQ(B->RecordCount(), 4);
      Drop();
    }
}

// The current row hidden by the values it has again, its leave refused by the program's
// BeforeScroll: the error reaches the caller, the row stays where it stands with those values,
// shown until the filter is asked about it again; the row the filter hid only for its edit is
// back. The filter asked about every row again hides it.
TEST_F(CancelFilterSwitchDbTest, TheLeaveOfACurrentRowItsValuesHideRefusedKeepsItWhereItStands) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    ASSERT_NO_FATAL_FAILURE(OpenMaster(WholeRows, 1));
    ASSERT_NO_FATAL_FAILURE(ShowSecretRow());
    ASSERT_NO_FATAL_FAILURE(Rename(1, u"hidden"));
    ASSERT_TRUE(B->Locate(u"ID", Variant(5), TDA_LocateOptions{}));
    int Refusals = 0, After = 0;
    B->SetBeforeScroll([&](TDA_Dataset*) {
      ++Refusals;
      throw Exception(u"scroll refused");
    });
    B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
    EXPECT_EQ(Raised([&] { B->CancelUpdates(); }), "scroll refused");
    Uncount();
    EXPECT_EQ(Refusals, 1);
    EXPECT_EQ(After, 0);
    EXPECT_TRUE(B->GetFiltered());
    EXPECT_FALSE(B->GetUpdatesPending());
    EXPECT_EQ(Where(B), "5");
    EXPECT_EQ(B->FieldByName(u"NAME")->GetAsString(), u"secret");
    EXPECT_EQ(Listed(B), "1:one,2:two,3:three,4:four,5:secret,");
    B->RefreshFilteredRows();
    EXPECT_EQ(Listed(B), "1:one,2:two,3:three,4:four,");
    EXPECT_EQ(B->RecordCount(), 4);
    EXPECT_FALSE(Dets[0]->GetUpdatesPending());
    Drop();
  }
}

// New rows taken back with a cached detail open: the cancel looks at each new row for detail
// rows on the server under it and drops the details' cached rows under it, the filter shown off
// while it does. The switches of the filter are no moves: every AfterScroll the program hears
// has its BeforeScroll; the current row stays, and the rows are those of the server.
TEST_F(CancelFilterSwitchDbTest, NewRowsTakenBackWithADetailOpenPairTheScrollEvents) {
  for (const char* Name : {"new", "hidden"})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string("a new row named ") + Name + (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(OpenMaster(WholeRows, 1));
      B->Append();
      B->FieldByName(u"ID")->SetAsInteger(6);
      B->FieldByName(u"NAME")->SetAsString(Utf8ToString(Name));
      B->Post();
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      Dets[0]->Edit();
      Dets[0]->FieldByName(u"NOTE")->SetAsString(u"mine");
      Dets[0]->Post();
      Count();
      EXPECT_EQ(Raised([&] { B->CancelUpdates(); }), NoException);
      Uncount();
      EXPECT_EQ(Before, After);
      EXPECT_FALSE(B->GetUpdatesPending());
      EXPECT_EQ(Where(B), "2");
      EXPECT_EQ(Listed(B), "1:one,2:two,3:three,4:four,");
      EXPECT_EQ(B->RecordCount(), 4);
      Drop();
    }
}

// The looks at the new rows are no moves either: with the current row staying where it stood,
// the program hears no scroll event at all (each new row looked at, and the way back to the
// current row, ran a pair).
TEST_F(CancelFilterSwitchDbTest, NewRowsTakenBackWithADetailOpenRunNoScrollEventsWhereTheRowStays) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    ASSERT_NO_FATAL_FAILURE(OpenMaster(WholeRows, 1));
    B->Append();
    B->FieldByName(u"ID")->SetAsInteger(6);
    B->FieldByName(u"NAME")->SetAsString(u"new");
    B->Post();
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    Dets[0]->Edit();
    Dets[0]->FieldByName(u"NOTE")->SetAsString(u"mine");
    Dets[0]->Post();
    Count();
    EXPECT_EQ(Raised([&] { B->CancelUpdates(); }), NoException);
    Uncount();
    EXPECT_EQ(Before, 0);
    EXPECT_EQ(After, 0);
    EXPECT_EQ(Where(B), "2");
    Drop();
  }
}

// Without a detail the cancel walk alone takes the edits back: the current row hidden by the
// values it has again leaves for the row before it (the last row shown) as it does with a
// detail open, and the program hears that move as one BeforeScroll and one AfterScroll.
TEST_F(CancelFilterSwitchDbTest, WithoutADetailACurrentRowItsValuesHideLeavesWithOneMove) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    ASSERT_NO_FATAL_FAILURE(OpenMaster(WholeRows, 0));
    ASSERT_NO_FATAL_FAILURE(ShowSecretRow());
    ASSERT_TRUE(B->Locate(u"ID", Variant(5), TDA_LocateOptions{}));
    Count();
    EXPECT_EQ(Raised([&] { B->CancelUpdates(); }), NoException);
    Uncount();
    EXPECT_EQ(Before, 1);
    EXPECT_EQ(After, 1);
    EXPECT_EQ(Where(B), "4");
    EXPECT_EQ(Listed(B), "1:one,2:two,3:three,4:four,");
    EXPECT_EQ(B->RecordCount(), 4);
    Drop();
  }
}

}  // namespace
