// A row the in-memory filter hides but that is kept shown against it (its leave refused when a
// cancel or RevertRecord took its values back, or a cancel walk broken off) met by the other
// steps a program takes with it: a refresh, a close and open, a rollback, a post of it, its
// delete, the SQL filter beside the event. Whatever step asks the filter about the row again
// hides it; a step that does not leaves it shown, and the next switch on hides it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
using filterfixtures::TKind;
using filterfixtures::WalkBrokenOff;

class FilterKeptRowsSecondReadsDbTest : public filterfixtures::KeptRowsDbTest {
protected:
  FilterKeptRowsSecondReadsDbTest() { DeletesRows = true; }
  // Rows 2 and 3 kept shown (the event), the dataset on row 3, the filter on: row 2 kept by its
  // revert, then row 3 renamed and kept the same way once the event hides "three" too, with no
  // switch of the filter between them.
  void KeepRowsTwoAndThreeShown(bool WholeRows) {
    ASSERT_NO_FATAL_FAILURE(Open(ByEvent, WholeRows));
    ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(RevertRefused));
    ASSERT_NO_FATAL_FAILURE(Rename(3, u"x3"));
    HideToo = u"three";
    B->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
    ASSERT_EQ(Raised([&] { B->RevertRecord(); }), "scroll refused");
    B->SetBeforeScroll(nullptr);
    ASSERT_EQ(Where(B), "3");
    ASSERT_EQ(Listed(B), "1:one,2:secret,3:three,4:four,");
  }
};

// The kept row current, the filter on, met by another step: what is shown after the step, and
// after the filter is switched off and on again. A refresh, a close and open and a rollback
// read the rows anew and ask the filter about each; a post asks about the posted row; a cancel
// of its delete gives it its server values again, which the filter hides. Nothing pending
// stays a kept row shown (the last two), and the next switch on hides it.
TEST_F(FilterKeptRowsSecondReadsDbTest, StepsAfterTheRowWasKeptShown) {
  struct TStep {
    const char* Name;
    std::function<void()> Do;
    const char* After;     // the rows shown after the step
    const char* Switched;  // after the filter switched off and on again
  };
  const TStep Steps[] = {
      {"refresh", [this] { B->Refresh(); }, "1:one,3:three,4:four,",
       "1:one,3:three,4:four,"},
      {"close and open",
       [this] {
         B->Close();
         B->Open();
       },
       "1:one,3:three,4:four,", "1:one,3:three,4:four,"},
      {"rollback and open",
       [this] {
         Tr->Rollback();
         B->Open();
       },
       "1:one,3:three,4:four,", "1:one,3:three,4:four,"},
      {"refreshed filtered rows", [this] { B->RefreshFilteredRows(); },
       "1:one,3:three,4:four,", "1:one,3:three,4:four,"},
      {"posted with a name the filter passes",
       [this] {
         B->Edit();
         B->FieldByName(u"NAME")->SetAsString(u"fine");
         B->Post();
       },
       "1:one,2:fine,3:three,4:four,", "1:one,2:fine,3:three,4:four,"},
      {"posted with a name the filter hides",
       [this] {
         B->Edit();
         B->FieldByName(u"NAME")->SetAsString(u"secret");
         B->Post();
       },
       "1:one,3:three,4:four,", "1:one,3:three,4:four,"},
      {"deleted, the delete cancelled",
       [this] {
         B->Delete();
         B->CancelUpdates();
       },
       "1:one,3:three,4:four,", "1:one,3:three,4:four,"},
      {"posted with a name the filter passes, that change cancelled",
       [this] {
         B->Edit();
         B->FieldByName(u"NAME")->SetAsString(u"fine");
         B->Post();
         B->CancelUpdates();
       },
       "1:one,3:three,4:four,", "1:one,3:three,4:four,"},
      {"applied with nothing pending", [this] { B->ApplyUpdates(); },
       "1:one,2:secret,3:three,4:four,", "1:one,3:three,4:four,"},
      {"another row's change applied",
       [this] {
         ASSERT_NO_FATAL_FAILURE(Rename(3, u"third"));
         B->ApplyUpdates();
       },
       "1:one,2:secret,3:third,4:four,", "1:one,3:third,4:four,"},
  };
  for (const TStep& S : Steps)
    for (const TKind& K : Kinds)
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE(std::string(S.Name) + ", " + Named(K, WholeRows));
        ASSERT_NO_FATAL_FAILURE(OpenKept(K, WholeRows));
        EXPECT_EQ(Raised([&] { S.Do(); }), NoException);
        EXPECT_TRUE(B->GetFiltered());
        const std::string After = Listed(B);
        EXPECT_EQ(After, S.After);
        EXPECT_EQ(B->RecordCount(), std::count(After.begin(), After.end(), ','));
        B->SetFiltered(false);
        EXPECT_EQ(B->RecordCount(), 4);
        B->SetFiltered(true);
        const std::string Switched = Listed(B);
        EXPECT_EQ(Switched, S.Switched);
        EXPECT_EQ(B->RecordCount(), std::count(Switched.begin(), Switched.end(), ','));
        Drop();
      }
}

// An SQL filter beside the event: the switch on reads the rows anew from the server, and each
// row read is asked about again, the kept row among them.
TEST_F(FilterKeptRowsSecondReadsDbTest, TheSwitchWithAnSqlFilterAsksTheRowsReadAnew) {
  for (const bool WholeRows : {false, true})
    for (const Integer StandOn : {1, 2}) {
      SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "keys") + ", standing on " +
                   std::to_string(StandOn));
      ASSERT_NO_FATAL_FAILURE(Open(ByEvent, WholeRows));
      ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(LeaveRefused));
      B->SetFiltered(false);
      B->SetFilterInSQLText(u"ID < 10");
      ASSERT_TRUE(B->Locate(u"ID", Variant(StandOn), TDA_LocateOptions{}));
      EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), NoException);
      EXPECT_EQ(Listed(B), "1:one,3:three,4:four,");
      EXPECT_EQ(B->RecordCount(), 3);
      Drop();
    }
}

// Two rows kept shown, one current and one not: the switch on asks both; the current one's leave
// refused keeps it (marked) while the other's answer holds, and the next switch asks the current
// one alone and hides it too.
TEST_F(FilterKeptRowsSecondReadsDbTest, TwoKeptRowsAtTheSwitch) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    ASSERT_NO_FATAL_FAILURE(KeepRowsTwoAndThreeShown(WholeRows));
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    B->SetFiltered(false);
    B->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
    EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), "scroll refused");
    B->SetBeforeScroll(nullptr);
    EXPECT_FALSE(B->GetFiltered());
    EXPECT_EQ(Where(B), "2");
    EXPECT_EQ(B->RecordCount(), 4);
    Asked.clear();
    Hear();
    EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), NoException);
    Unhear();
    EXPECT_EQ(Asked, "secret,");  // row 3's answer kept from the refused switch
    EXPECT_EQ(Heard, "b:2:secret,a:4:four,");
    EXPECT_EQ(Listed(B), "1:one,4:four,");
    EXPECT_EQ(B->RecordCount(), 2);
    Drop();
  }
}

// Locate and a bookmark reach the kept row while it is shown; once the switch on has asked about
// it, Locate finds it no more and the row count leaves it out.
TEST_F(FilterKeptRowsSecondReadsDbTest, LocateAndBookmarksReachTheKeptRowWhileItIsShown) {
  for (const TKind& K : Kinds)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(Named(K, WholeRows));
      ASSERT_NO_FATAL_FAILURE(OpenKept(K, WholeRows));
      const RawByteString Kept = B->GetBookmark();
      ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
      B->SetBookmark(Kept);
      EXPECT_EQ(Where(B), "2");
      ASSERT_TRUE(B->Locate(u"ID", Variant(4), TDA_LocateOptions{}));
      EXPECT_TRUE(B->Locate(u"NAME", Variant(u"secret"), TDA_LocateOptions{}));
      EXPECT_EQ(Where(B), "2");
      ASSERT_TRUE(B->Locate(u"ID", Variant(4), TDA_LocateOptions{}));
      B->SetFiltered(false);
      B->SetFiltered(true);
      EXPECT_FALSE(B->Locate(u"NAME", Variant(u"secret"), TDA_LocateOptions{}));
      EXPECT_FALSE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      EXPECT_EQ(Where(B), "4");
      EXPECT_EQ(B->RecordCount(), 3);
      Drop();
    }
}

// The kept row the last one shown: asked again (the switch on, the rows refreshed) it leaves for
// the row before it with one pair.
TEST_F(FilterKeptRowsSecondReadsDbTest, TheKeptLastRowLeavesForTheRowBeforeIt) {
  for (const bool Switch : {true, false})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Switch ? "switched on" : "rows refreshed") +
                   (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(Open(ByEvent, WholeRows));
      B->SetFiltered(false);
      ASSERT_NO_FATAL_FAILURE(Rename(4, u"x4"));
      B->SetFiltered(true);
      ASSERT_TRUE(B->Locate(u"ID", Variant(4), TDA_LocateOptions{}));
      HideToo = u"four";
      B->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
      ASSERT_EQ(Raised([&] { B->RevertRecord(); }), "scroll refused");
      B->SetBeforeScroll(nullptr);
      ASSERT_EQ(Where(B), "4");
      if (Switch) B->SetFiltered(false);
      Hear();
      EXPECT_EQ(Raised([&] {
                  if (Switch)
                    B->SetFiltered(true);
                  else
                    B->RefreshFilteredRows();
                }),
                NoException);
      Unhear();
      EXPECT_EQ(Heard, "b:4:four,a:3:three,");
      EXPECT_EQ(Where(B), "3");
      EXPECT_EQ(B->RecordCount(), 2);
      EXPECT_EQ(Listed(B), "1:one,3:three,");
      Drop();
    }
}

// The kept row current and in edit as the filter is switched on: the switch posts it first (the
// post asks the filter about it and leaves the mark), then asks about it as a kept row: hidden by
// the values posted it leaves with one pair, passed it stays.
TEST_F(FilterKeptRowsSecondReadsDbTest, TheKeptRowInEditIsPostedAndAskedAtTheSwitch) {
  struct TCase {
    const char* Name;  // the name given in the edit
    const char* Heard;
    const char* Listed;
  };
  const TCase Cases[] = {
      {"secret", "b:2:secret,a:3:three,", "1:one,3:three,4:four,"},
      {"fine", "a:2:fine,", "1:one,2:fine,3:three,4:four,"},
  };
  for (const TCase& C : Cases)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(Open(ByEvent, WholeRows));
      ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(LeaveRefused));
      B->SetFiltered(false);
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(Utf8ToString(C.Name));
      Hear();
      EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), NoException);
      Unhear();
      EXPECT_EQ(Heard, C.Heard);
      EXPECT_TRUE(B->GetFiltered());
      EXPECT_EQ(Listed(B), C.Listed);
      Drop();
    }
}

// The filter failing on a later row while every row is asked again with the filter on (the rows
// refreshed): the error reaches the caller and no move is told, so the dataset stays on the row
// it stands on, its values shown, and the next move goes on from there.
TEST_F(FilterKeptRowsSecondReadsDbTest, TheFilterFailingAsTheRowsAreAskedAgainMovesNoRow) {
  struct TCase {
    const char* Name;
    bool Kept;         // the current row kept shown (row 2), else row 3 hidden by the new answers
    const char* Next;  // where Next goes from there
  };
  const TCase Cases[] = {{"the kept row current", true, "3"},
                         {"a current row the new answers hide", false, "4"}};
  for (const TCase& C : Cases)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(Open(ByEvent, WholeRows));
      if (C.Kept) {
        ASSERT_NO_FATAL_FAILURE(KeepHiddenRowShown(LeaveRefused));
      } else {
        ASSERT_TRUE(B->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
        HideToo = u"three";
      }
      // Every row fetched first: a row fetched later asks the filter as it comes.
      const std::string Stood = Where(B);
      Listed(B);
      ASSERT_TRUE(B->Locate(u"ID", Variant(std::stoi(Stood)), TDA_LocateOptions{}));
      const String Name = B->FieldByName(u"NAME")->GetAsString();
      RaiseOn = u"four";
      Hear();
      EXPECT_EQ(Raised([&] { B->RefreshFilteredRows(); }), "filter failed");
      Unhear();
      RaiseOn = String();
      EXPECT_EQ(Heard, "");
      EXPECT_TRUE(B->GetFiltered());
      EXPECT_EQ(Where(B), Stood);
      EXPECT_EQ(B->FieldByName(u"NAME")->GetAsString(), Name);
      B->Next();
      EXPECT_EQ(Where(B), C.Next);
      if (C.Kept) {
        // The kept row kept its mark too: the next switch on asks it and it leaves with a pair.
        ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
        B->SetFiltered(false);
        Hear();
        EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), NoException);
        Unhear();
        EXPECT_EQ(Heard, "b:2:secret,a:3:three,");
      }
      Drop();
    }
}

// The filter failing on the second of two kept rows at the switch on, after it answered about
// the current one: the switch is refused with nothing moved, and the current row, whose leave
// was never asked for, still leaves with one pair at the next switch on.
TEST_F(FilterKeptRowsSecondReadsDbTest, TheFilterFailingOnALaterKeptRowKeepsTheCurrentOnesLeave) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    ASSERT_NO_FATAL_FAILURE(KeepRowsTwoAndThreeShown(WholeRows));
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    B->SetFiltered(false);
    RaiseOn = u"three";
    Hear();
    EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), "filter failed");
    Unhear();
    RaiseOn = String();
    EXPECT_EQ(Heard, "");
    EXPECT_FALSE(B->GetFiltered());
    EXPECT_EQ(Where(B), "2");
    EXPECT_EQ(B->RecordCount(), 4);
    Hear();
    EXPECT_EQ(Raised([&] { B->SetFiltered(true); }), NoException);
    Unhear();
    EXPECT_EQ(Heard, "b:2:secret,a:4:four,");
    EXPECT_EQ(Listed(B), "1:one,4:four,");
    Drop();
  }
}

}  // namespace
