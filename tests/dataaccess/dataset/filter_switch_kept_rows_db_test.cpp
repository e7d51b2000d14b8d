// A row the in-memory filter hides but that was kept shown (its leave refused when a cancel or
// RevertRecord took its values back, or a cancel walk broken off by the filter's error) on an
// embedded database: the filter switched off and on again asks about such rows again (and about
// no other row: the others keep the marks they have), so the row is hidden then as a change of
// the filter hides it; the current row leaves with one scroll pair, and refused it stays where
// it stands.
#include <gtest/gtest.h>

#include <string>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "filter_fixtures.h"
#include "row_walks.h"

namespace {

using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

using filterfixtures::ByEvent;
using filterfixtures::ByText;
using filterfixtures::Kinds;
using filterfixtures::LeaveRefused;
using filterfixtures::Named;
using filterfixtures::RevertRefused;
using filterfixtures::TFilterKind;
using filterfixtures::TKeptBy;
using filterfixtures::TKind;
using filterfixtures::WalkBrokenOff;

class FilterSwitchKeptRowsDbTest : public filterfixtures::KeptRowsDbTest {};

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
        ASSERT_NO_FATAL_FAILURE(OpenKept(K, WholeRows));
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
// AfterScroll, the switch is refused (the filter stays off, every row shown) and the row stays
// where it stands; a later switch on asks again and hides it.
TEST_F(FilterSwitchKeptRowsDbTest, TheSwitchesLeaveRefusedKeepsTheRowWhereItStands) {
  for (const TKind& K : Kinds)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(Named(K, WholeRows));
      ASSERT_NO_FATAL_FAILURE(OpenKept(K, WholeRows));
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
      EXPECT_FALSE(B->GetFiltered());
      EXPECT_EQ(B->RecordCount(), 4);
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
      ASSERT_NO_FATAL_FAILURE(OpenKept(K, WholeRows));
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

// The switch on asks the filter about the kept rows alone, once each: every other row keeps the
// mark it has (row 1, which the event hides too from now on, stays shown until the filter is
// asked about every row), and the next switch asks about no row at all. Every row is fetched
// first: a row fetched asks the filter as it comes.
TEST_F(FilterSwitchKeptRowsDbTest, TheSwitchOnAsksAboutTheKeptRowsAlone) {
  for (const TKeptBy By : {LeaveRefused, WalkBrokenOff, RevertRefused})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(Named({By, ByEvent}, WholeRows));
      ASSERT_NO_FATAL_FAILURE(Open(ByEvent, WholeRows));
      ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(By));
      B->FetchAll();
      ASSERT_EQ(Where(B), "2");
      B->SetFiltered(false);
      HideToo = u"one";
      Asked.clear();
      EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), NoException);
      EXPECT_EQ(Asked, "secret,");
      EXPECT_EQ(Where(B), "3");
      B->SetFiltered(false);
      Asked.clear();
      B->SetFiltered(true);
      EXPECT_EQ(Asked, "");
      EXPECT_EQ(Listed(B), "1:one,3:three,4:four,");
      B->RefreshFilteredRows();
      EXPECT_EQ(Listed(B), "3:three,4:four,");
      Drop();
    }
}

// The filter failing as it is asked about a kept row at the switch on: the switch is refused
// with nothing moved (the filter off, every row shown, no scroll event), and the row is asked
// about again at the next switch.
TEST_F(FilterSwitchKeptRowsDbTest, TheFilterFailingOnAKeptRowRefusesTheSwitch) {
  for (const bool Current : {true, false})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Current ? "the kept row current" : "the kept row not current") +
                   (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(Open(ByEvent, WholeRows));
      ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(LeaveRefused));
      if (!Current) ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
      B->SetFiltered(false);
      RaiseOn = u"secret";
      Hear();
      EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), "filter failed");
      Unhear();
      EXPECT_EQ(Heard, "");
      EXPECT_FALSE(B->GetFiltered());
      EXPECT_EQ(Where(B), Current ? "2" : "1");
      EXPECT_EQ(B->RecordCount(), 4);
      RaiseOn = String();
      Hear();
      EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), NoException);
      Unhear();
      EXPECT_EQ(Heard, Current ? "b:2:secret,a:3:three," : "a:1:one,");
      EXPECT_EQ(Listed(B), "1:one,3:three,4:four,");
      Drop();
    }
}

// The current row's leave refused at a change of the filter: the error reaches the caller, no
// AfterScroll; the row stays where it stands, shown and counted; a new text is taken back (row
// 4, which it hides, stays shown), a new event stays (row 4 hidden). Kept so, the row is asked
// about again at the next switch on and leaves with one pair.
TEST_F(FilterSwitchKeptRowsDbTest, AChangesLeaveRefusedKeepsTheRowForTheNextSwitch) {
  for (const TFilterKind Kind : {ByEvent, ByText})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Kind == ByEvent ? "filter event" : "filter text") +
                   (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(Open(Kind, WholeRows));
      ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(LeaveRefused));
      int Before = 0, After = 0;
      B->SetBeforeScroll([&](TDA_Dataset*) {
        ++Before;
        throw Exception(u"scroll refused");
      });
      B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
      if (Kind == ByText)
        EXPECT_EQ(Raised([&] { B->SetFilterInMemText(u"NAME <> \"secret\" AND ID < 4"); }),
                  "scroll refused");
      else
        EXPECT_EQ(Raised([&] {
                    B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
                      const String N = R->ByName(u"NAME")->GetAsString();
                      Accept = N != u"secret" && N != u"four";
                    });
                  }),
                  "scroll refused");
      Unhear();
      EXPECT_EQ(Before, 1);
      EXPECT_EQ(After, 0);
      EXPECT_EQ(Where(B), "2");
      EXPECT_EQ(B->FieldByName(u"NAME")->GetAsString(), u"secret");
      EXPECT_TRUE(B->GetFiltered());
      if (Kind == ByText) EXPECT_EQ(B->FilterInMemText(), u"NAME <> \"secret\"");
      EXPECT_EQ(B->RecordCount(), Kind == ByText ? 4 : 3);
      B->SetFiltered(false);
      Hear();
      EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), NoException);
      Unhear();
      EXPECT_EQ(Heard, "b:2:secret,a:3:three,");
      EXPECT_EQ(Listed(B), Kind == ByText ? "1:one,3:three,4:four," : "1:one,3:three,");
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
