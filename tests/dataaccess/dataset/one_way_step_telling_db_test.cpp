// What a consumer of a one-way dataset hears: the changes of an edit step are told once the
// step lets its controls go (the rows the step left behind already in place), while rows read
// with the controls held are still told one by one as they pass. A row deleted in the cache
// is told as gone: the fields cleared.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;

std::string Script() {
  return "CREATE TABLE OT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
         "INSERT INTO OT VALUES (10, 'a');"
         "INSERT INTO OT VALUES (20, 'b');"
         "INSERT INTO OT VALUES (30, 'c');";
}

std::string StateName(TDA_DatasetState S) {
  switch (S) {
    case dssBrowse: return "browse";
    case dssEdit: return "edit";
    case dssInsert: return "insert";
    case dssDelete: return "delete";
    case dssPrepared: return "prepared";
    case dssInactive: return "inactive";
    default: return "other";
  }
}

class OneWayStepTellingDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    testsupport::QueryDbTest::SetUp();
    Q = NewQuery(u"SELECT ID, NAME FROM OT ORDER BY ID");
    Q->KeyLinks()->SetText(u"OT.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO OT (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE OT SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM OT WHERE ID = :OLD_ID");
    Q->SetUnidirectional(true);
    S = new TDA_DataSource(Session);
    S->SetDataset(Q);
    L = new TDA_DataLink(Session);
    L->SetDataSource(S);
    L->SetOnStateChanged(
        [this](TDA_DataLink*, TDA_DataSource*) { Seen += "state " + StateName(Q->State()) + ","; });
    L->SetOnDataChange([this](TDA_DataLink*, TDA_DataSource*, TDA_Column* Col) {
      if (Col) return;
      const String Id = Q->FieldByName(u"ID")->GetAsString();
      Seen += "data " + StateName(Q->State()) + ":" + (Id.empty() ? "-" : StringToUtf8(Id)) + ",";
    });
  }
  void TearDown() override {
    delete L;
    delete S;
    delete Q;
    testsupport::QueryDbTest::TearDown();
  }
  TDA_Query* Q = nullptr;
  TDA_DataSource* S = nullptr;
  TDA_DataLink* L = nullptr;
  std::string Seen;
};

// Standing on row 20: each step's state and data changes come after the step's own events
// that run with the controls held (before-post and after-post, the cancel's return to rest),
// and the state told is the one the dataset rests in.
TEST_F(OneWayStepTellingDbTest, AnEditStepTellsItsChangesAsItLetsTheControlsGo) {
  const struct {
    const char* What;
    std::function<void()> Before, Step;
    const char* Heard;
  } Cases[] = {
      {"post of an edit",
       [this] {
         Q->Edit();
         Q->FieldByName(u"NAME")->SetAsString(u"x");
       },
       [this] { Q->Post(); }, "before-post,after-post,state browse,data browse:20,"},
      {"cancel of an edit",
       [this] {
         Q->Edit();
         Q->FieldByName(u"NAME")->SetAsString(u"x");
       },
       [this] { Q->Cancel(); }, "state browse,data browse:20,"},
      {"delete", [] {}, [this] { Q->Delete(); },
       "state delete,before-post,after-post,state browse,data browse:-,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Q->Open();
    Q->Next();
    C.Before();
    Seen.clear();
    Q->SetBeforePost([this](TDA_Dataset*) { Seen += "before-post,"; });
    Q->SetAfterPost([this](TDA_Dataset*) { Seen += "after-post,"; });
    EXPECT_EQ(Raised([&] { C.Step(); }), NoException);
    EXPECT_EQ(Seen, C.Heard);
    Q->SetBeforePost(nullptr);
    Q->SetAfterPost(nullptr);
    Q->Close();
    if (Tr->Started()) Tr->Rollback();
  }
}

// Outside an edit step a one-way dataset still tells each row it reads with its controls held:
// the row is let go as the next one is read, so a consumer that waited for the controls would
// never see it.
TEST_F(OneWayStepTellingDbTest, RowsReadWithTheControlsHeldAreToldOneByOne) {
  Q->Open();
  Seen.clear();
  Q->DisableControls();
  Q->Next();
  Q->Next();
  Q->EnableControls();
  EXPECT_NE(Seen.find("data browse:20,"), std::string::npos) << Seen;
  EXPECT_NE(Seen.find("data browse:30,"), std::string::npos) << Seen;
}

// A row deleted in the cache: the consumer hears the fields cleared (not the deleted row), and
// the dataset reads on from the row after it; the last row deleted leaves nothing to read.
TEST_F(OneWayStepTellingDbTest, ACachedDeleteIsToldWithTheFieldsCleared) {
  Q->SetCachedUpdates(true);
  for (const Integer Row : {10, 30}) {
    SCOPED_TRACE(Row);
    Q->Open();
    while (Q->FieldByName(u"ID")->GetAsInteger() != Row) Q->Next();
    Seen.clear();
    EXPECT_EQ(Raised([&] { Q->Delete(); }), NoException);
    EXPECT_NE(Seen.find("data browse:-,"), std::string::npos) << Seen;
    EXPECT_EQ(Seen.find("data browse:" + std::to_string(Row)), std::string::npos) << Seen;
    EXPECT_TRUE(Q->FieldByName(u"ID")->IsNull());
    Q->Next();
    if (Row == 10) {
      EXPECT_FALSE(Q->Eof());
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 20);
    } else {
      EXPECT_TRUE(Q->Eof());
    }
    Q->CancelUpdates();
    Q->Close();
  }
}

}  // namespace
