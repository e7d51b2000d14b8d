// The current row taken back (RevertRecord, CancelUpdates) to values the in-memory filter hides,
// on an embedded database: it leaves for the row after it (before it at the end), and the
// program hears that as one move, a BeforeScroll on the row taken back and an AfterScroll on the
// row it lands on; refused, the row stays where it stands with the values it has again. The
// cancel's own looks at its new rows with a detail open run no scroll events.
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
#include "filter_fixtures.h"
#include "row_walks.h"
#include "scroll_events.h"

namespace {

using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

enum TFilterKind { ByEvent, ByText };
enum TStep { Cancel, Revert };

class HiddenCurrentRowMovesDbTest : public cachedfixtures::KeyedQueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO ORGS VALUES (1, 'one');"
                   "INSERT INTO ORGS VALUES (2, 'secret');"
                   "INSERT INTO ORGS VALUES (3, 'three');"
                   "INSERT INTO ORGS VALUES (4, 'four');"
                   "INSERT INTO ORGS VALUES (5, 'secret');"
                   "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, "
                   "NOTE VARCHAR(20));"
                   "INSERT INTO DET VALUES (10, 1, 'd10');"
                   "INSERT INTO DET VALUES (30, 3, 'd30');"});
  }
  void TearDown() override {
    Drop();
    EmbeddedSessionTest::TearDown();
  }
  void Drop() {
    delete Det;
    delete Source;
    delete B;
    Det = nullptr;
    Source = nullptr;
    B = nullptr;
    if (Tr->Started()) Tr->Rollback();
  }
  TDA_Query* NewQuery(const String& Sql, const String& EditSql, bool WholeRows) {
    return CachedQuery(Sql, EditSql, WholeRows);
  }
  // The master, "secret" hidden by its filter (an event or a text kept in memory); a cached
  // detail open on it when asked for.
  void OpenMaster(TFilterKind Kind, bool WholeRows, bool Detail) {
    B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID",
                 u"UPDATE ORGS SET NAME = :NAME WHERE ID = :OLD_ID", WholeRows);
    if (Kind == ByEvent)
      B->SetOnFilterRecord([this](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        const String N = R->ByName(u"NAME")->GetAsString();
        if (RaiseOn == N) throw Exception(u"filter failed");
        Accept = N != u"secret";
      });
    else
      B->SetFilterInMemText(u"NAME <> \"secret\"");
    B->SetFiltered(true);
    B->Open();
    if (!Detail) return;
    Det = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID",
                   u"UPDATE DET SET NOTE = :NOTE WHERE ID = :OLD_ID", WholeRows);
    Source = new TDA_DataSource(Session);
    Source->SetDataset(B);
    Det->MasterLinks()->SetText(u"ORG=ID");
    Det->SetMasterSource(Source);
    Det->Open();
  }
  void Rename(Integer Id, const String& Name) { KeyedQueryDbTest::Rename(B, Id, Name); }
  // A hidden row renamed with the filter shown off, so that it is shown; the dataset on it.
  void ShowHiddenRow(Integer Id) {
    B->SetFiltered(false);
    ASSERT_NO_FATAL_FAILURE(Rename(Id, u"shown"));
    B->SetFiltered(true);
    ASSERT_TRUE(B->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
  }
  void Take(TStep Step) {
    if (Step == Cancel)
      B->CancelUpdates();
    else
      B->RevertRecord();
  }
  void Hear() { filterfixtures::HearPairs(B, Heard); }
  void Unhear() { scrollevents::Drop(B); }
  TDA_Query* B = nullptr;
  TDA_Query* Det = nullptr;
  TDA_DataSource* Source = nullptr;
  std::string Heard;
  String RaiseOn;  // the filter event fails on a row of this name
};

std::string Named(TStep Step, TFilterKind Kind, bool WholeRows) {
  return std::string(Step == Cancel ? "CancelUpdates" : "RevertRecord") +
         (Kind == ByEvent ? ", filter event" : ", filter text") +
         (WholeRows ? ", whole rows" : ", keys");
}

// No detail: the current row taken back leaves where the filter hides its values again (one
// pair, the BeforeScroll on the row with those values), and stays where it does not (none).
TEST_F(HiddenCurrentRowMovesDbTest, TheCurrentRowLeavesWithOneMoveWhereItsValuesAreHidden) {
  enum TSetUp { MiddleRowHidden, LastRowHidden, StaysShown };
  struct TCase {
    const char* Name;
    TSetUp SetUp;
    const char* Heard;
    const char* Now;
    const char* Rows;
    Integer Count;
  };
  const TCase Cases[] = {
      {"a row in the middle hidden again", MiddleRowHidden, "b:2:secret,a:3:three,", "3",
       "1:one,3:three,4:four,", 3},
      {"the last row hidden again", LastRowHidden, "b:5:secret,a:4:four,", "4",
       "1:one,3:three,4:four,", 3},
      {"a row shown with its values again", StaysShown, "", "3", "1:one,3:three,4:four,", 3},
  };
  for (const TCase& C : Cases)
    for (const TStep Step : {Cancel, Revert})
      for (const TFilterKind Kind : {ByEvent, ByText})
        for (const bool WholeRows : {false, true}) {
          SCOPED_TRACE(std::string(C.Name) + ", " + Named(Step, Kind, WholeRows));
          ASSERT_NO_FATAL_FAILURE(OpenMaster(Kind, WholeRows, false));
          switch (C.SetUp) {
            case MiddleRowHidden:
              ASSERT_NO_FATAL_FAILURE(ShowHiddenRow(2));
              break;
            case LastRowHidden:
              ASSERT_NO_FATAL_FAILURE(ShowHiddenRow(5));
              break;
            case StaysShown:
              ASSERT_NO_FATAL_FAILURE(Rename(3, u"mine"));
              break;
          }
          ASSERT_EQ(B->RecordCount(), C.SetUp == StaysShown ? 3 : 4);
          Hear();
          EXPECT_EQ(Raised([&] { Take(Step); }), NoException);
          Unhear();
          EXPECT_EQ(Heard, C.Heard);
          EXPECT_FALSE(B->GetUpdatesPending());
          EXPECT_EQ(Where(B), C.Now);
          EXPECT_EQ(B->RecordCount(), C.Count);
          EXPECT_EQ(Listed(B), C.Rows);
          EXPECT_EQ(B->RecordCount(), C.Count);
          Drop();
        }
}

// The program's BeforeScroll refuses the leave: the error reaches the caller, no AfterScroll,
// the row stays where it stands with the values it has again and nothing pending, shown until
// the filter is asked about every row again.
TEST_F(HiddenCurrentRowMovesDbTest, ALeaveRefusedKeepsTheRowWhereItStands) {
  for (const TStep Step : {Cancel, Revert})
    for (const TFilterKind Kind : {ByEvent, ByText})
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE(Named(Step, Kind, WholeRows));
        ASSERT_NO_FATAL_FAILURE(OpenMaster(Kind, WholeRows, false));
        ASSERT_NO_FATAL_FAILURE(ShowHiddenRow(2));
        int Refusals = 0, After = 0;
        B->SetBeforeScroll([&](TDA_Dataset*) {
          ++Refusals;
          throw Exception(u"scroll refused");
        });
        B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
        EXPECT_EQ(Raised([&] { Take(Step); }), "scroll refused");
        Unhear();
        EXPECT_EQ(Refusals, 1);
        EXPECT_EQ(After, 0);
        EXPECT_EQ(B->State(), dssBrowse);
        EXPECT_FALSE(B->GetUpdatesPending());
        EXPECT_EQ(Where(B), "2");
        EXPECT_EQ(B->FieldByName(u"NAME")->GetAsString(), u"secret");
        EXPECT_EQ(Listed(B), "1:one,2:secret,3:three,4:four,");
        B->RefreshFilteredRows();
        EXPECT_EQ(Listed(B), "1:one,3:three,4:four,");
        EXPECT_EQ(B->RecordCount(), 3);
        Drop();
      }
}

// The filter event fails on a row the walk takes back after the current row, which its values
// hide: the error reaches the caller, the current row stays where it stands with the values it
// has again, shown, and no move is heard (left hidden under the dataset, the listing from the
// first row lost the rows before it); the next cancel, the filter working again, lets the rest
// go.
TEST_F(HiddenCurrentRowMovesDbTest, AWalkTheFilterFailsLeavesTheCurrentRowShownWhereItStands) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    ASSERT_NO_FATAL_FAILURE(OpenMaster(ByEvent, WholeRows, false));
    B->SetFiltered(false);
    ASSERT_NO_FATAL_FAILURE(Rename(2, u"shown"));
    ASSERT_NO_FATAL_FAILURE(Rename(4, u"mine"));
    B->SetFiltered(true);
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    Hear();
    RaiseOn = u"four";
    EXPECT_EQ(Raised([&] { B->CancelUpdates(); }), "filter failed");
    RaiseOn = u"";
    EXPECT_EQ(Heard, "");
    EXPECT_TRUE(B->GetFiltered());
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_EQ(Where(B), "2");
    EXPECT_EQ(B->FieldByName(u"NAME")->GetAsString(), u"secret");
    EXPECT_EQ(Listed(B), "1:one,2:secret,3:three,4:four,");
    EXPECT_EQ(Raised([&] { B->CancelUpdates(); }), NoException);
    Unhear();
    EXPECT_FALSE(B->GetUpdatesPending());
    B->RefreshFilteredRows();
    EXPECT_EQ(Listed(B), "1:one,3:three,4:four,");
    EXPECT_EQ(B->RecordCount(), 3);
    Drop();
  }
}

// A cached detail open and a new master row in the cache: the cancel looks at the new row for
// detail rows on the server under it and drops the detail's cached rows under it, none of it a
// move. The program hears the current row's leave alone, once, and nothing where it stays.
TEST_F(HiddenCurrentRowMovesDbTest, NewRowsWithADetailOpenLeaveTheCurrentRowsMoveTheOnlyOne) {
  enum TSetUp { Stays, HiddenAgain, GoneOnServer };
  struct TCase {
    const char* Name;
    TSetUp SetUp;
    int Pairs;
    const char* Now;
    const char* Rows;
  };
  const TCase Cases[] = {
      {"the current row stays", Stays, 0, "3", "1:one,3:three,4:four,"},
      {"the current row hidden by its values again", HiddenAgain, 1, "4",
       "1:one,3:three,4:four,"},
      {"the current row's kept edit found gone", GoneOnServer, 1, "4", "1:one,4:four,"},
  };
  for (const TCase& C : Cases)
    for (const TFilterKind Kind : {ByEvent, ByText})
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (Kind == ByEvent ? ", filter event" : ", filter text") +
                     (WholeRows ? ", whole rows" : ", keys"));
        ASSERT_NO_FATAL_FAILURE(OpenMaster(Kind, WholeRows, true));
        B->Append();
        B->FieldByName(u"ID")->SetAsInteger(6);
        B->FieldByName(u"NAME")->SetAsString(u"new");
        B->Post();
        ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
        Det->Edit();
        Det->FieldByName(u"NOTE")->SetAsString(u"mine");
        Det->Post();
        Integer At = 3;
        switch (C.SetUp) {
          case Stays:
            break;
          case HiddenAgain:
            ASSERT_NO_FATAL_FAILURE(ShowHiddenRow(5));
            At = 5;
            break;
          case GoneOnServer:
            ASSERT_NO_FATAL_FAILURE(Rename(3, u"mine"));
            Run(u"DELETE FROM DET WHERE ORG = 3");
            Run(u"DELETE FROM ORGS WHERE ID = 3");
            B->Refresh();
            break;
        }
        ASSERT_TRUE(B->Locate(u"ID", Variant(At), TDA_LocateOptions{}));
        int Before = 0, After = 0;
        scrollevents::Count(B, Before, After);
        EXPECT_EQ(Raised([&] { B->CancelUpdates(); }), NoException);
        Unhear();
        EXPECT_EQ(Before, C.Pairs);
        EXPECT_EQ(After, C.Pairs);
        EXPECT_FALSE(B->GetUpdatesPending());
        EXPECT_EQ(Where(B), C.Now);
        EXPECT_EQ(Listed(B), C.Rows);
        Drop();
      }
}

}  // namespace
