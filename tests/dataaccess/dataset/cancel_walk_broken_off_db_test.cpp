// A CancelUpdates walk that a handler breaks off (a filter raising on a row the walk takes back)
// while the current detail row waits at the walk's end to leave, its taken-back values naming
// another master row: the error reaches the caller with every change taken back, and the current
// row stays where it stood, loaded, with no move told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "chain_fixtures.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::GoTo;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

class CancelWalkBrokenOffDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = chainfixtures::ChainScript()}); }
};

// The filter raises on the last row the walk takes back (d21, edited to x21), after the current
// row was taken back and marked to leave at the walk's end: its link value back at another master
// row (row 10, moved to master row 2 and standing there), or its values again hidden by the
// filter (row 20, renamed and hidden as d20). The error reaches the caller with every change
// taken back, and the current row stays where it stood, loaded (the fields show it with the
// values it has again, so an edit there writes that row), with no move told; it leaves once its
// master row is read again.
TEST_F(CancelWalkBrokenOffDbTest, AWalkBrokenOffLeavesTheCurrentRowWhereItStood) {
  // The current row (edited first); whether its edit moves it to master row 2 (else renames
  // it, and the filter hides its old name); its ORG and NAME once taken back; master row 2's
  // rows read again at the end.
  struct TCase {
    const char* Name;
    Integer Current;
    bool ToOtherMaster;
    Integer Org;
    const char* Shown;
    const char* UnderTwo;
  };
  const TCase Cases[] = {
      {"taken back to another master row", 10, true, 1, "d10", "20:d20,21:d21,"},
      {"hidden by the filter with its values again", 20, false, 2, "d20", "21:d21,"},
  };
  for (const TCase& C : Cases)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", key mode"));
      ASSERT_NO_FATAL_FAILURE(OpenChain(WholeRows));
      bool Armed = false, Hide = false;
      Detail->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        const String Name = R->ByName(u"NAME")->GetAsString();
        Accept = !(Hide && Name == u"d20");
        if (Armed && Name == u"d21") throw Exception(u"filter failed");
      });
      Detail->SetFiltered(true);
      if (C.ToOtherMaster) {
        ASSERT_TRUE(GoTo(Master, 1));
        ASSERT_TRUE(GoTo(Detail, 10));
        Detail->Edit();
        Detail->FieldByName(u"ORG")->SetAsInteger(2);
        Detail->Post();
        ASSERT_TRUE(GoTo(Master, 2));
      } else {
        ASSERT_TRUE(GoTo(Master, 2));
        ASSERT_TRUE(GoTo(Detail, 20));
        Detail->Edit();
        Detail->FieldByName(u"NAME")->SetAsString(u"x20");
        Detail->Post();
      }
      ASSERT_TRUE(GoTo(Detail, 21));
      Detail->Edit();
      Detail->FieldByName(u"NAME")->SetAsString(u"x21");
      Detail->Post();
      Hide = !C.ToOtherMaster;
      ASSERT_EQ(Listed(Detail), C.ToOtherMaster ? "10:d10,20:d20,21:x21," : "20:x20,21:x21,");
      ASSERT_TRUE(GoTo(Detail, C.Current));
      int Before = 0, After = 0;
      Detail->SetBeforeScroll([&](TDA_Dataset*) { ++Before; });
      Detail->SetAfterScroll([&](TDA_Dataset*) { ++After; });
      Armed = true;
      EXPECT_EQ(Raised([&] { Detail->CancelUpdates(); }), "filter failed");
      Armed = false;
      Detail->SetBeforeScroll(nullptr);
      Detail->SetAfterScroll(nullptr);
      EXPECT_EQ(Before, 0);
      EXPECT_EQ(After, 0);
      EXPECT_EQ(Where(Detail), std::to_string(C.Current));
      EXPECT_EQ(Detail->FieldByName(u"ORG")->GetAsInteger(), C.Org);
      EXPECT_EQ(StringToUtf8(Detail->FieldByName(u"NAME")->GetAsString()), C.Shown);
      EXPECT_FALSE(Detail->GetUpdatesPending());
      EXPECT_EQ(Master->FieldByName(u"ID")->GetAsInteger(), 2);
      // An edit there writes the row the dataset stands on, not the last one the walk took back.
      Detail->Edit();
      Detail->FieldByName(u"NAME")->SetAsString(u"e");
      Detail->Post();
      EXPECT_EQ(Detail->FieldByName(u"ID")->GetAsInteger(), C.Current);
      Detail->CancelUpdates();
      EXPECT_FALSE(Detail->GetUpdatesPending());
      ASSERT_TRUE(GoTo(Master, 1));
      EXPECT_EQ(Listed(Detail), "10:d10,");
      ASSERT_TRUE(GoTo(Master, 2));
      EXPECT_EQ(Listed(Detail), C.UnderTwo);
      Drop();
    }
}

// Another row than the current one taken back to another master row before the filter breaks
// the walk off: it leaves this master row as after a whole walk (the current row stays, no move
// told), and nothing of it is left over for a later walk, also once its master row was read
// again and its record let go.
TEST_F(CancelWalkBrokenOffDbTest, ARowTakenBackBeforeTheBreakLeavesItsMasterRow) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    ASSERT_NO_FATAL_FAILURE(OpenChain(WholeRows));
    bool Armed = false;
    Detail->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = true;
      if (Armed && R->ByName(u"NAME")->GetAsString() == u"d21") throw Exception(u"filter failed");
    });
    Detail->SetFiltered(true);
    ASSERT_TRUE(GoTo(Master, 1));
    ASSERT_TRUE(GoTo(Detail, 10));
    Detail->Edit();
    Detail->FieldByName(u"ORG")->SetAsInteger(2);
    Detail->Post();
    ASSERT_TRUE(GoTo(Master, 2));
    ASSERT_TRUE(GoTo(Detail, 21));
    Detail->Edit();
    Detail->FieldByName(u"NAME")->SetAsString(u"x21");
    Detail->Post();
    ASSERT_TRUE(GoTo(Detail, 20));
    int Before = 0, After = 0;
    Detail->SetBeforeScroll([&](TDA_Dataset*) { ++Before; });
    Detail->SetAfterScroll([&](TDA_Dataset*) { ++After; });
    Armed = true;
    EXPECT_EQ(Raised([&] { Detail->CancelUpdates(); }), "filter failed");
    Armed = false;
    EXPECT_EQ(Before, 0);
    EXPECT_EQ(After, 0);
    EXPECT_EQ(Where(Detail), "20");
    Detail->SetBeforeScroll(nullptr);
    Detail->SetAfterScroll(nullptr);
    EXPECT_FALSE(Detail->GetUpdatesPending());
    EXPECT_EQ(Listed(Detail), "20:d20,21:d21,");
    // Read again under both master rows, then a walk of another change.
    ASSERT_TRUE(GoTo(Master, 1));
    EXPECT_EQ(Listed(Detail), "10:d10,");
    ASSERT_TRUE(GoTo(Master, 2));
    ASSERT_TRUE(GoTo(Detail, 20));
    Detail->Edit();
    Detail->FieldByName(u"NAME")->SetAsString(u"x20");
    Detail->Post();
    EXPECT_EQ(Raised([&] { Detail->CancelUpdates(); }), NoException);
    EXPECT_EQ(Where(Detail), "20");
    EXPECT_EQ(Listed(Detail), "20:d20,21:d21,");
    ASSERT_TRUE(GoTo(Master, 1));
    EXPECT_EQ(Listed(Detail), "10:d10,");
    Drop();
  }
}

// A master row with a cached detail open: its edits are taken back row by row ahead of the walk
// (for the details' rows to follow the keys back). The current master row, renamed, is hidden by
// the filter with its name again, and the filter raises on the next row taken back: the error
// reaches the caller with every change taken back, the current row shown where it stood with its
// name again (until the filter is asked about it again) and no move told; the detail shows that
// row's rows.
TEST_F(CancelWalkBrokenOffDbTest, AMasterRowsRevertsBrokenOffLeaveTheCurrentRowWhereItStood) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    ASSERT_NO_FATAL_FAILURE(OpenChain(WholeRows));
    bool Armed = false, Hide = false;
    Master->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      const String Name = R->ByName(u"NAME")->GetAsString();
      Accept = !(Hide && Name == u"two");
      if (Armed && Name == u"three") throw Exception(u"filter failed");
    });
    Master->SetFiltered(true);
    for (const Integer Id : {2, 3}) {
      ASSERT_TRUE(GoTo(Master, Id));
      Master->Edit();
      Master->FieldByName(u"NAME")->SetAsString(u"x" + IntToStr(Id));
      Master->Post();
    }
    Hide = true;
    ASSERT_EQ(Listed(Master), "1:one,2:x2,3:x3,");
    ASSERT_TRUE(GoTo(Master, 2));
    int Before = 0, After = 0;
    Master->SetBeforeScroll([&](TDA_Dataset*) { ++Before; });
    Master->SetAfterScroll([&](TDA_Dataset*) { ++After; });
    Armed = true;
    EXPECT_EQ(Raised([&] { Master->CancelUpdates(); }), "filter failed");
    Armed = false;
    Master->SetBeforeScroll(nullptr);
    Master->SetAfterScroll(nullptr);
    EXPECT_EQ(Before, After);
    EXPECT_EQ(Where(Master), "2") << "after " << Before << " pair(s)";
    EXPECT_EQ(StringToUtf8(Master->FieldByName(u"NAME")->GetAsString()), "two");
    EXPECT_EQ(Listed(Detail), "20:d20,21:d21,");
    EXPECT_EQ(Raised([&] { Master->CancelUpdates(); }), NoException);
    EXPECT_FALSE(Master->GetUpdatesPending());
    // Shown until the filter is asked about it again.
    EXPECT_EQ(Listed(Master), "1:one,2:two,3:three,");
    Master->RefreshFilteredRows();
    EXPECT_EQ(Listed(Master), "1:one,3:three,");
    Drop();
  }
}

}  // namespace
