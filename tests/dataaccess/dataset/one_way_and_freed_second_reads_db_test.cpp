// What a data-aware consumer hears from the edit steps (Insert, Cancel, Post, Delete): the state
// and data changes, how often and in which order, on a scrollable and on a one-way dataset, and a
// consumer that frees the dataset on such a data change. Rows added and deleted in the cache of a
// one-way cursor, walked on and read again.
#include <gtest/gtest.h>

#include <cctype>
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
  return "CREATE TABLE OW (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
         "INSERT INTO OW VALUES (10, 'a');"
         "INSERT INTO OW VALUES (20, 'b');"
         "INSERT INTO OW VALUES (30, 'c');"
         "INSERT INTO OW VALUES (40, 'd');";
}

using rowwalks::GoTo;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

std::string StateName(TDA_DatasetState S) {
  switch (S) {
    case dssBrowse:
      return "browse";
    case dssEdit:
      return "edit";
    case dssInsert:
      return "insert";
    case dssDelete:
      return "delete";
    case dssPrepared:
      return "prepared";
    case dssInactive:
      return "inactive";
    default:
      return "other";
  }
}

// The rows from where the dataset stands to its end, as "ID:NAME,".
std::string WalkOn(TDA_Dataset* D) {
  std::string Rows;
  for (; !D->Eof(); D->Next())
    Rows += StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
            StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",";
  return Rows;
}

class OneWayAndFreedDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewTable() {
    return livetables::MakeLive(NewQuery(u"SELECT ID, NAME FROM OW ORDER BY ID"), u"OW", {u"NAME"});
  }
  TDA_Query* OneWayCached() {
    TDA_Query* Q = NewTable();
    Q->SetUnidirectional(true);
    Q->SetCachedUpdates(true);
    return Q;
  }
  // Another dataset's writes, which a Receiver hears.
  TDA_Query* Writer() { return livetables::Announcing(NewTable()); }
  TDA_Query* Receiver() { return livetables::Hearing(NewTable()); }
  std::string ServerRows() {
    TDA_Query* F = NewTable();
    F->Open();
    std::string R = Listed(F);
    delete F;
    return R;
  }
};

const auto EditRow = [](TDA_Query* Q) {
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"typed");
};
const auto InsertRow = [](TDA_Query* Q) {
  Q->Insert();
  Q->FieldByName(u"ID")->SetAsInteger(15);
  Q->FieldByName(u"NAME")->SetAsString(u"ins");
};
const auto Nothing = [](TDA_Query*) {};

struct EditStep {
  const char* What;
  std::function<void(TDA_Query*)> Before, Step;
};

const EditStep EditSteps[] = {
    {"Insert", Nothing, [](TDA_Query* Q) { Q->Insert(); }},
    {"Cancel of an edit", EditRow, [](TDA_Query* Q) { Q->Cancel(); }},
    {"Cancel of an insert", InsertRow, [](TDA_Query* Q) { Q->Cancel(); }},
    {"Post of an edit", EditRow, [](TDA_Query* Q) { Q->Post(); }},
    {"Post of an insert", InsertRow, [](TDA_Query* Q) { Q->Post(); }},
    {"Delete", Nothing, [](TDA_Query* Q) { Q->Delete(); }},
};

// A consumer hears each edit step's changes: a state change once per state the dataset passes,
// the row's data change once (an insert tells it again after its after-event, as the new row is
// packed into its node), with the state and row it belongs to. A cancel tells both once the
// dataset rests, before its after-event; a post tells them as it lets the controls go, after its
// after-event. Standing on row 20 of a scrollable dataset.
TEST_F(OneWayAndFreedDbTest, AConsumerHearsEachEditStepsChangesOnceInOrder) {
  const char* Expected[] = {
      "before-insert,state insert,data insert:,after-insert,data insert:,",
      "before-cancel,state browse,data browse:20,after-cancel,",
      "before-cancel,state browse,data browse:20,after-cancel,",
      "before-post,after-post,state browse,data browse:20,",
      "before-post,after-post,state browse,data browse:15,",
      ("before-delete,state delete,before-post,after-post,state browse,data browse:30,"
       "after-delete,"),
  };
  for (std::size_t i = 0; i < std::size(EditSteps); ++i) {
    const EditStep& C = EditSteps[i];
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewTable();
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(Q);
    Q->Open();
    Q->Next();
    C.Before(Q);
    auto* L = new TDA_DataLink(Session);
    L->SetDataSource(S);
    std::string Seen;
    L->SetOnStateChanged([&](TDA_DataLink*, TDA_DataSource*) {
      Seen += "state " + StateName(Q->State()) + ",";
    });
    L->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column* Col) {
      if (Col) return;  // a column's own change, not the row's
      Seen += "data " + StateName(Q->State()) + ":" +
              StringToUtf8(Q->FieldByName(u"ID")->GetAsString()) + ",";
    });
    Q->SetBeforeInsert([&](TDA_Dataset*) { Seen += "before-insert,"; });
    Q->SetAfterInsert([&](TDA_Dataset*) { Seen += "after-insert,"; });
    Q->SetBeforeCancel([&](TDA_Dataset*) { Seen += "before-cancel,"; });
    Q->SetAfterCancel([&](TDA_Dataset*) { Seen += "after-cancel,"; });
    Q->SetBeforePost([&](TDA_Dataset*) { Seen += "before-post,"; });
    Q->SetAfterPost([&](TDA_Dataset*) { Seen += "after-post,"; });
    Q->SetBeforeDelete([&](TDA_Dataset*) { Seen += "before-delete,"; });
    Q->SetAfterDelete([&](TDA_Dataset*) { Seen += "after-delete,"; });
    EXPECT_EQ(Raised([&] { C.Step(Q); }), NoException);
    EXPECT_EQ(Seen, Expected[i]);
    delete L;
    delete S;
    delete Q;
    Tr->Rollback();
  }
}

// A consumer freeing the dataset on the first data change an edit step tells it, on a one-way
// dataset, which tells its consumers at once rather than holding the changes back: the step
// raises nothing and touches nothing of the freed dataset (the sanitizer sees to that), and its
// busy period is over. One case a step: a step that touches the freed dataset stops the program.
class OneWayFreedOnEditDbTest : public OneWayAndFreedDbTest,
                                public testing::WithParamInterface<std::size_t> {};

TEST_P(OneWayFreedOnEditDbTest, AConsumerMayFreeAOneWayDatasetOnTheDataChangeOfAnEditStep) {
  const EditStep& C = EditSteps[GetParam()];
  SCOPED_TRACE(C.What);
  TDA_Query* Q = NewTable();
  Q->SetUnidirectional(true);
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(Q);
  Q->Open();
  Q->Next();
  auto* L = new TDA_DataLink(Session);
  L->SetDataSource(S);
  bool Armed = false;
  L->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column* Col) {
    if (Armed && !Col && Q) delete std::exchange(Q, nullptr);
  });
  C.Before(Q);
  Armed = true;
  TDA_Query* Stepping = Q;
  EXPECT_EQ(Raised([&] { C.Step(Stepping); }), NoException);
  EXPECT_EQ(Q, nullptr);
  EXPECT_EQ(Session->BusyLevel(), 0);
  delete L;
  delete S;
  delete Q;
  Tr->Rollback();
}

INSTANTIATE_TEST_SUITE_P(Steps, OneWayFreedOnEditDbTest,
                         testing::Range<std::size_t>(0, std::size(EditSteps)),
                         [](const testing::TestParamInfo<std::size_t>& I) {
                           std::string N;
                           for (const char* P = EditSteps[I.param].What; *P; ++P)
                             if (std::isalnum(static_cast<unsigned char>(*P))) N += *P;
                           return N;
                         });

// A row deleted in the cache of a one-way cursor: the fields no longer show it, Next goes on to
// the rows after it (the deleted row not among them), read again from the first row it stays
// hidden, and the apply writes the delete.
TEST_F(OneWayAndFreedDbTest, ACachedDeleteOnAOneWayCursorShowsTheDeletedRowNoMore) {
  const struct {
    Integer Row;
    const char* WalkOn;  // the rows shown from there on
    const char* Rest;    // read again, and on the server after the apply
  } Cases[] = {
      {10, "20:b,30:c,40:d,", "20:b,30:c,40:d,"},
      {20, "30:c,40:d,", "10:a,30:c,40:d,"},
      {40, "", "10:a,20:b,30:c,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE("delete of " + std::to_string(C.Row));
    TDA_Query* B = OneWayCached();
    B->Open();
    while (B->FieldByName(u"ID")->GetAsInteger() != C.Row) B->Next();
    EXPECT_EQ(Raised([&] { B->Delete(); }), NoException);
    EXPECT_NE(B->FieldByName(u"ID")->GetAsString(), IntToStr(C.Row));
    std::string Rows;
    for (; !B->Eof(); B->Next())
      if (!B->FieldByName(u"ID")->IsNull())
        Rows += StringToUtf8(B->FieldByName(u"ID")->GetAsString()) + ":" +
                StringToUtf8(B->FieldByName(u"NAME")->GetAsString()) + ",";
    EXPECT_EQ(Rows, C.WalkOn);
    EXPECT_EQ(Raised([&] { B->First(); }), NoException);
    EXPECT_EQ(WalkOn(B), C.Rest);
    EXPECT_EQ(Raised([&] { B->ApplyUpdates(); }), NoException);
    EXPECT_EQ(ServerRows(), C.Rest);
    delete B;
    Tr->Rollback();
  }
}

// Rows added in the cache of a one-way cursor standing on row 20: two appended, one appended
// and another appended and cancelled, one inserted in the middle and the cursor read again from
// the first row. Each row is walked once where it was added, read again in the same place, and
// the apply writes the rows kept.
TEST_F(OneWayAndFreedDbTest, RowsAddedInTheCacheOfAOneWayCursorKeepTheirPlace) {
  const struct {
    const char* What;
    std::function<void(TDA_Query*)> Add;
    const char* WalkOn;     // from where the dataset stands after the additions
    const char* ReadAgain;  // after First
    const char* Server;     // after the apply
  } Cases[] = {
      {"appended twice",
       [](TDA_Query* B) {
         for (Integer Id : {25, 26}) {
           B->Append();
           B->FieldByName(u"ID")->SetAsInteger(Id);
           B->FieldByName(u"NAME")->SetAsString(u"n" + IntToStr(Id));
           B->Post();
         }
       },
       "26:n26,30:c,40:d,", "10:a,20:b,25:n25,26:n26,30:c,40:d,",
       "10:a,20:b,25:n25,26:n26,30:c,40:d,"},
      {"appended, then appended and cancelled",
       [](TDA_Query* B) {
         B->Append();
         B->FieldByName(u"ID")->SetAsInteger(25);
         B->FieldByName(u"NAME")->SetAsString(u"n25");
         B->Post();
         B->Append();
         B->FieldByName(u"ID")->SetAsInteger(26);
         B->Cancel();
       },
       "25:n25,30:c,40:d,", "10:a,20:b,25:n25,30:c,40:d,", "10:a,20:b,25:n25,30:c,40:d,"},
      {"inserted before row 20",
       [](TDA_Query* B) {
         B->Insert();
         B->FieldByName(u"ID")->SetAsInteger(15);
         B->FieldByName(u"NAME")->SetAsString(u"n15");
         B->Post();
       },
       "15:n15,20:b,30:c,40:d,", "10:a,15:n15,20:b,30:c,40:d,",
       "10:a,15:n15,20:b,30:c,40:d,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* B = OneWayCached();
    B->Open();
    B->Next();
    ASSERT_EQ(Where(B), "20");
    EXPECT_EQ(Raised([&] { C.Add(B); }), NoException);
    EXPECT_EQ(WalkOn(B), C.WalkOn);
    EXPECT_EQ(Raised([&] { B->First(); }), NoException);
    EXPECT_EQ(WalkOn(B), C.ReadAgain);
    EXPECT_EQ(Raised([&] { B->ApplyUpdates(); }), NoException);
    EXPECT_EQ(ServerRows(), C.Server);
    delete B;
    Tr->Rollback();
  }
}

// A changed edit that heard another dataset delete the row a row number named and add a row
// between: SetRowNum of that number finds the named row gone and goes as many rows on (back)
// from the edited row as were asked, once, with one pair of scroll events; the edit is posted.
TEST_F(OneWayAndFreedDbTest, SetRowNumToARowDeletedMeanwhileGoesAsManyRowsAsAsked) {
  const struct {
    Integer From, To, Added;
    const char* Lands;
    const char* Rows;
  } Moves[] = {
      {10, 30, 25, "25", "10:typed,20:b,25:x,40:d,"},
      {40, 10, 35, "20", "20:b,30:c,35:x,40:typed,"},
  };
  for (const auto& M : Moves) {
    SCOPED_TRACE(std::to_string(M.From) + " to " + std::to_string(M.To));
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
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
    ASSERT_TRUE(GoTo(A, M.To));
    A->Delete();
    A->Append();
    A->FieldByName(u"ID")->SetAsInteger(M.Added);
    A->FieldByName(u"NAME")->SetAsString(u"x");
    A->Post();
    EXPECT_EQ(Raised([&] { B->SetRowNum(Num); }), NoException);
    EXPECT_EQ(Where(B), M.Lands);
    EXPECT_EQ(Seen, "before " + std::to_string(M.From) + ",after " + M.Lands + ",");
    EXPECT_EQ(B->State(), dssBrowse);
    scrollevents::Drop(B);
    EXPECT_EQ(Listed(B), M.Rows);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

}  // namespace
