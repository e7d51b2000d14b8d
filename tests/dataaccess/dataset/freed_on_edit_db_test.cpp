// An edit step (Insert, Cancel, Post, Delete) whose data change a consumer answers by freeing the
// dataset, and a jump to a row number from a changed edit that heard another dataset's new row
// added between the edited row and the row the number named.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "live_tables.h"
#include "row_walks.h"
#include "scroll_events.h"

namespace {

std::string Script() {
  return "CREATE TABLE FE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
         "INSERT INTO FE VALUES (10, 'a');"
         "INSERT INTO FE VALUES (20, 'b');"
         "INSERT INTO FE VALUES (30, 'c');"
         "INSERT INTO FE VALUES (40, 'd');";
}

using rowwalks::Add;
using rowwalks::GoTo;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

class FreedOnEditDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewTable(bool KeyMode = false) {
    return livetables::MakeLive(NewQuery(u"SELECT ID, NAME FROM FE ORDER BY ID"), u"FE",
                                {u"NAME"}, !KeyMode);
  }
  TDA_Query* Writer() { return livetables::Announcing(NewTable()); }
  TDA_Query* Receiver(bool KeyMode = false) { return livetables::Hearing(NewTable(KeyMode)); }
  void ExpectFreedOnDataChange(const std::function<void(TDA_Query*)>& Before,
                               const std::function<void(TDA_Query*)>& Step,
                               const std::string& Rows);
};

// A consumer freeing the dataset on the data change an edit step tells: the step raises nothing
// and touches nothing of the freed dataset (the sanitizer sees to that), its busy period over,
// and the table holds Rows after (a cancelled row is not written on the way out).
void FreedOnEditDbTest::ExpectFreedOnDataChange(const std::function<void(TDA_Query*)>& Before,
                                                const std::function<void(TDA_Query*)>& Step,
                                                const std::string& Rows) {
  TDA_Query* Q = NewTable();
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(Q);
  Q->Open();
  Q->Next();
  auto* Consumer = new TDA_DataLink(Session);
  Consumer->SetDataSource(S);
  bool Armed = false;
  Consumer->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
    if (Armed && Q) delete std::exchange(Q, nullptr);
  });
  Before(Q);
  Armed = true;
  TDA_Query* Stepping = Q;
  EXPECT_EQ(Raised([&] { Step(Stepping); }), NoException);
  EXPECT_EQ(Q, nullptr);
  EXPECT_EQ(Session->BusyLevel(), 0);
  delete Consumer;
  delete S;
  delete Q;
  TDA_Query* Check = NewTable();
  Check->Open();
  EXPECT_EQ(Listed(Check), Rows);
  delete Check;
  Tr->Rollback();
}

const std::string Untouched = "10:a,20:b,30:c,40:d,";

const auto EditRow = [](TDA_Query* Q) {
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"typed");
};
const auto InsertRow = [](TDA_Query* Q) {
  Q->Insert();
  Q->FieldByName(u"ID")->SetAsInteger(15);
  Q->FieldByName(u"NAME")->SetAsString(u"ins");
};

// From an edit, the first data change is that of the post of the edited row.
TEST_F(FreedOnEditDbTest, AConsumerMayFreeTheDatasetOnTheDataChangeOfAnInsert) {
  for (bool FromEdit : {false, true}) {
    SCOPED_TRACE(FromEdit ? "from an edit" : "from browsing");
    ExpectFreedOnDataChange(FromEdit ? std::function<void(TDA_Query*)>(EditRow) : [](TDA_Query*) {},
                            [](TDA_Query* Q) { Q->Insert(); },
                            FromEdit ? "10:a,20:typed,30:c,40:d," : Untouched);
  }
}

TEST_F(FreedOnEditDbTest, AConsumerMayFreeTheDatasetOnTheDataChangeOfACancel) {
  for (bool Insert : {false, true}) {
    SCOPED_TRACE(Insert ? "an insert" : "an edit");
    ExpectFreedOnDataChange(Insert ? std::function<void(TDA_Query*)>(InsertRow) : EditRow,
                            [](TDA_Query* Q) { Q->Cancel(); }, Untouched);
  }
}

TEST_F(FreedOnEditDbTest, AConsumerMayFreeTheDatasetOnTheDataChangeOfAPostedEdit) {
  ExpectFreedOnDataChange(EditRow, [](TDA_Query* Q) { Q->Post(); }, "10:a,20:typed,30:c,40:d,");
}

TEST_F(FreedOnEditDbTest, AConsumerMayFreeTheDatasetOnTheDataChangeOfAPostedInsert) {
  ExpectFreedOnDataChange(InsertRow, [](TDA_Query* Q) { Q->Post(); },
                          "10:a,15:ins,20:b,30:c,40:d,");
}

// A delete posts at once and tells the row's leaving; from an edit, the edit's cancel tells its
// data change first, and the delete goes no further.
TEST_F(FreedOnEditDbTest, AConsumerMayFreeTheDatasetOnTheDataChangeOfADelete) {
  for (bool FromEdit : {false, true}) {
    SCOPED_TRACE(FromEdit ? "from an edit" : "from browsing");
    ExpectFreedOnDataChange(FromEdit ? std::function<void(TDA_Query*)>(EditRow) : [](TDA_Query*) {},
                            [](TDA_Query* Q) { Q->Delete(); },
                            FromEdit ? Untouched : "10:a,30:c,40:d,");
  }
}

// A changed edit on row 10 that heard row 25 added between it and row 30; SetRowNum of the
// number row 30 had (with row 20 hidden by a filter, too). The number named row 30 when it was
// asked: the move lands there, one pair of scroll events, not on the row added. The same
// backwards, from an edit on row 40 to row 10.
TEST_F(FreedOnEditDbTest, SetRowNumPastARowAddedBetweenLandsOnTheRowItNamed) {
  const struct {
    Integer From, To;
  } Moves[] = {{10, 30}, {40, 10}};
  for (const auto& M : Moves) {
    for (bool Filtered : {false, true}) {
      for (bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::to_string(M.From) + " to " + std::to_string(M.To) +
                     (Filtered ? ", row 20 hidden" : ", no filter") +
                     (KeyMode ? ", key mode" : ""));
        TDA_Query* A = Writer();
        TDA_Query* B = Receiver(KeyMode);
        if (Filtered) {
          B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
            Accept = R->ByName(u"ID")->GetAsInteger() != 20;
          });
          B->SetFiltered(true);
        }
        A->Open();
        B->Open();
        B->Last();
        ASSERT_TRUE(GoTo(B, M.To));
        const Integer Num = B->GetRowNum();
        ASSERT_TRUE(GoTo(B, M.From));
        std::string Seen;
        scrollevents::Record(B, Seen);
        B->Edit();
        B->FieldByName(u"NAME")->SetAsString(u"typed");
        ASSERT_NO_FATAL_FAILURE(Add(A, 25, u"mid"));
        EXPECT_EQ(Raised([&] { B->SetRowNum(Num); }), NoException);
        EXPECT_EQ(Where(B), std::to_string(M.To));
        EXPECT_EQ(Seen,
                  "before " + std::to_string(M.From) + ",after " + std::to_string(M.To) + ",");
        EXPECT_EQ(B->State(), dssBrowse);
        scrollevents::Drop(B);
        std::string Rows;
        for (const auto& [Id, Name] :
             {std::pair{10, "a"}, {20, "b"}, {25, "mid"}, {30, "c"}, {40, "d"}})
          if (!(Filtered && Id == 20))
            Rows += std::to_string(Id) + ":" + (Id == M.From ? "typed" : Name) + ",";
        EXPECT_EQ(Listed(B), Rows);
        delete A;
        delete B;
        Tr->Rollback();
      }
    }
  }
}

}  // namespace
