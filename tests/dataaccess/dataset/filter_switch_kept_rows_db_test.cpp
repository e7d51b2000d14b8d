// A row the in-memory filter hides but that was kept shown (its leave refused when a cancel took
// its values back, or a cancel walk broken off by the filter's error) on an embedded database:
// the filter switched off and on again asks about every row, so the row is hidden then as a
// change of the filter hides it; the current row leaves with one scroll pair, and refused it
// stays where it stands.
#include <gtest/gtest.h>

#include <string>

#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "row_walks.h"

namespace {

using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

enum TFilterKind { ByEvent, ByText };
enum TKeptBy { LeaveRefused, WalkBrokenOff };

class FilterSwitchKeptRowsDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO ORGS VALUES (1, 'one');"
                   "INSERT INTO ORGS VALUES (2, 'secret');"
                   "INSERT INTO ORGS VALUES (3, 'three');"
                   "INSERT INTO ORGS VALUES (4, 'four');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db, /*LockWait=*/false);
  }
  void TearDown() override {
    Drop();
    EmbeddedSessionTest::TearDown();
  }
  void Drop() {
    delete B;
    B = nullptr;
    RaiseOn = String();
    if (Tr->Started()) Tr->Rollback();
  }
  // "secret" hidden by the filter (an event or a text kept in memory); the event fails on a row
  // named RaiseOn.
  void Open(TFilterKind Kind, bool WholeRows) {
    B = new TDA_Query(Session);
    B->SetConnection(Db);
    B->SetTransaction(Tr);
    B->SetSQLText(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    TStringList L;
    L.SetText(u"ID");
    B->SetKeyLinks(&L);
    B->GetEditSQL()->SetText(u"UPDATE ORGS SET NAME = :NAME WHERE ID = :OLD_ID");
    B->SetCachedUpdates(true);
    B->SetFetchWholeRows(WholeRows);
    if (Kind == ByEvent)
      B->SetOnFilterRecord([this](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        const String N = R->ByName(u"NAME")->GetAsString();
        if (!RaiseOn.empty() && RaiseOn == N) throw Exception(u"filter failed");
        Accept = N != u"secret";
      });
    else
      B->SetFilterInMemText(u"NAME <> \"secret\"");
    B->SetFiltered(true);
    B->Open();
  }
  void Rename(Integer Id, const String& Name) {
    ASSERT_TRUE(B->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(Name);
    B->Post();
  }
  // Row 2 ("secret") renamed with the filter off, so that it is shown, then its change taken
  // back with the dataset on it: its leave refused, or (the event only) the walk broken off by
  // the filter failing on row 4 edited after it. Row 2 stays current and shown with the values
  // the filter hides; nothing of it pending.
  void KeepHiddenRowShown(TKeptBy By) {
    B->SetFiltered(false);
    ASSERT_NO_FATAL_FAILURE(Rename(2, u"shown"));
    if (By == WalkBrokenOff) ASSERT_NO_FATAL_FAILURE(Rename(4, u"bad"));
    B->SetFiltered(true);
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    if (By == LeaveRefused) {
      B->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
      ASSERT_EQ(Raised([&] { B->CancelUpdates(); }), "scroll refused");
      B->SetBeforeScroll(nullptr);
    } else {
      RaiseOn = u"four";
      ASSERT_EQ(Raised([&] { B->CancelUpdates(); }), "filter failed");
      RaiseOn = String();
    }
    ASSERT_EQ(Where(B), "2");
    ASSERT_EQ(B->FieldByName(u"NAME")->GetAsString(), u"secret");
  }
  std::string Seen(TDA_Dataset* D, const char* What) {
    return std::string(What) + ":" + StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
           StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",";
  }
  void Hear() {
    Heard.clear();
    B->SetBeforeScroll([this](TDA_Dataset* D) { Heard += Seen(D, "b"); });
    B->SetAfterScroll([this](TDA_Dataset* D) { Heard += Seen(D, "a"); });
  }
  void Unhear() {
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
  TDA_Query* B = nullptr;
  std::string Heard;
  String RaiseOn;
};

struct TKind {
  TKeptBy By;
  TFilterKind Filter;
};
// A walk broken off needs a filter that can fail: the event.
const TKind Kinds[] = {{LeaveRefused, ByEvent}, {LeaveRefused, ByText}, {WalkBrokenOff, ByEvent}};

std::string Named(const TKind& K, bool WholeRows) {
  return std::string(K.By == LeaveRefused ? "leave refused" : "walk broken off") +
         (K.Filter == ByEvent ? ", filter event" : ", filter text") +
         (WholeRows ? ", whole rows" : ", keys");
}

// Switched off and on again, the filter hides the kept row: the current row leaves for the row
// after it with one pair; a row not current is simply hidden, and the current row, which the
// filter passes, does not move: it hears the lone AfterScroll every switch of the filter tells
// as it shows the rows again in place (as in the test without a cache below).
TEST_F(FilterSwitchKeptRowsDbTest, SwitchedOffAndOnTheFilterHidesTheKeptRow) {
  struct TCase {
    const char* Name;
    Integer StandOn;  // where the dataset stands for the switch
    const char* Heard;
    const char* Now;
  };
  const TCase Cases[] = {
      {"the kept row current", 2, "b:2:secret,a:3:three,", "3"},
      {"the kept row not current", 1, "a:1:one,", "1"},
  };
  for (const TCase& C : Cases)
    for (const TKind& K : Kinds)
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + ", " + Named(K, WholeRows));
        ASSERT_NO_FATAL_FAILURE(Open(K.Filter, WholeRows));
        ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(K.By));
        if (C.StandOn != 2) ASSERT_TRUE(B->Locate(u"ID", Variant(C.StandOn), TDA_LocateOptions{}));
        B->SetFiltered(false);
        ASSERT_EQ(Where(B), std::to_string(C.StandOn));
        Hear();
        EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), NoException);
        Unhear();
        EXPECT_EQ(Heard, C.Heard);
        EXPECT_TRUE(B->GetFiltered());
        EXPECT_EQ(Where(B), C.Now);
        EXPECT_EQ(B->RecordCount(), 3);
        EXPECT_EQ(Listed(B), "1:one,3:three,4:four,");
        EXPECT_EQ(B->RecordCount(), 3);
        Drop();
      }
}

// The current kept row's leave refused at the switch: the error reaches the caller, no
// AfterScroll, the row stays where it stands, shown; a later switch on asks again and hides it.
TEST_F(FilterSwitchKeptRowsDbTest, TheSwitchesLeaveRefusedKeepsTheRowWhereItStands) {
  for (const TKind& K : Kinds)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(Named(K, WholeRows));
      ASSERT_NO_FATAL_FAILURE(Open(K.Filter, WholeRows));
      ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(K.By));
      B->SetFiltered(false);
      int Before = 0, After = 0;
      B->SetBeforeScroll([&](TDA_Dataset*) {
        ++Before;
        throw Exception(u"scroll refused");
      });
      B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
      EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), "scroll refused");
      Unhear();
      EXPECT_EQ(Before, 1);
      EXPECT_EQ(After, 0);
      EXPECT_EQ(Where(B), "2");
      EXPECT_EQ(B->FieldByName(u"NAME")->GetAsString(), u"secret");
      if (B->GetFiltered()) B->SetFiltered(false);
      Hear();
      EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), NoException);
      Unhear();
      EXPECT_EQ(Heard, "b:2:secret,a:3:three,");
      EXPECT_EQ(Listed(B), "1:one,3:three,4:four,");
      Drop();
    }
}

// The filter changed while on (another text, another event) asks about every row too: the kept
// row current leaves with one pair.
TEST_F(FilterSwitchKeptRowsDbTest, AChangedFilterHidesTheKeptRow) {
  for (const TKind& K : Kinds)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(Named(K, WholeRows));
      ASSERT_NO_FATAL_FAILURE(Open(K.Filter, WholeRows));
      ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(K.By));
      Hear();
      if (K.Filter == ByText)
        EXPECT_EQ(Raised([&] { B->SetFilterInMemText(u"NAME <> \"secret\" AND ID > 0"); }),
                  NoException);
      else
        EXPECT_EQ(Raised([&] {
                    B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
                      Accept = R->ByName(u"NAME")->GetAsString() != u"secret";
                    });
                  }),
                  NoException);
      Unhear();
      EXPECT_EQ(Heard, "b:2:secret,a:3:three,");
      EXPECT_EQ(Where(B), "3");
      EXPECT_EQ(Listed(B), "1:one,3:three,4:four,");
      EXPECT_EQ(B->RecordCount(), 3);
      Drop();
    }
}

// Without cached updates the switch keeps the flags the rows were fetched and posted with: a
// row posted with values the filter hides while it was off is hidden once it is on again, and
// one it passes stays (the current row does not move).
TEST_F(FilterSwitchKeptRowsDbTest, WithoutACacheTheSwitchHidesWhatTheFilterHides) {
  for (const TFilterKind Kind : {ByEvent, ByText})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Kind == ByEvent ? "filter event" : "filter text") +
                   (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(Open(Kind, WholeRows));
      B->Close();
      B->SetCachedUpdates(false);
      B->Open();
      B->SetFiltered(false);
      ASSERT_NO_FATAL_FAILURE(Rename(3, u"secret"));
      ASSERT_NO_FATAL_FAILURE(Rename(1, u"first"));
      B->SetFiltered(true);
      EXPECT_EQ(Where(B), "1");
      EXPECT_EQ(Listed(B), "1:first,4:four,");
      ASSERT_TRUE(B->Locate(u"ID", Variant(4), TDA_LocateOptions{}));
      B->SetFiltered(false);
      ASSERT_NO_FATAL_FAILURE(Rename(3, u"three"));
      Hear();
      B->SetFiltered(true);
      Unhear();
      EXPECT_EQ(Heard, "a:3:three,");
      EXPECT_EQ(Listed(B), "1:first,3:three,4:four,");
      Drop();
    }
}

// The filter asked again after a leave it asked for was refused (the switch on refused, then
// switched on; a change refused, then RefreshFilteredRows) judges every row by its own values:
// the rows it passes stay shown.
TEST_F(FilterSwitchKeptRowsDbTest, AskedAgainAfterARefusedLeaveTheRowsItPassesStayShown) {
  for (const bool Switch : {true, false})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Switch ? "switch on refused" : "change refused") +
                   (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(Open(ByText, WholeRows));
      ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(LeaveRefused));
      if (Switch) B->SetFiltered(false);
      B->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
      if (Switch)
        ASSERT_EQ(Raised([&] { B->SetFiltered(true); }), "scroll refused");
      else
        ASSERT_EQ(Raised([&] { B->SetFilterInMemText(u"NAME <> \"secret\" AND ID > 0"); }),
                  "scroll refused");
      Unhear();
      ASSERT_EQ(Where(B), "2");
      if (Switch)
        B->SetFiltered(true);
      else
        B->RefreshFilteredRows();
      EXPECT_EQ(B->RecordCount(), 3);
      EXPECT_EQ(Listed(B), "1:one,3:three,4:four,");
      Drop();
    }
}

}  // namespace
