// What a Cancel, a Post and a Delete of a one-way dataset do when a consumer raises on the
// changes they held back until the dataset rests.
#include <gtest/gtest.h>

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

std::string StateName(TDA_DatasetState S) {
  switch (S) {
    case dssBrowse: return "browse";
    case dssEdit: return "edit";
    case dssInsert: return "insert";
    default: return "other";
  }
}

// A one-way live query over OT with a consumer that refuses (raises) the data change it hears
// when the dataset is back in browse after an edit step.
class OneWayRefusingConsumerDbTest : public testsupport::ReportingQueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE OT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO OT VALUES (10, 'a');"
                              "INSERT INTO OT VALUES (20, 'b');"
                              "INSERT INTO OT VALUES (30, 'c');"});
  }
  void SetUp() override {
    testsupport::ReportingQueryDbTest::SetUp();
    Q = NewQuery(u"SELECT ID, NAME FROM OT ORDER BY ID");
    Q->KeyLinks()->SetText(u"OT.ID");
    Q->SetRequestLive(true);
    Q->GetEditSQL()->SetText(u"UPDATE OT SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM OT WHERE ID = :OLD_ID");
    Q->SetUnidirectional(true);
    S = new TDA_DataSource(Session);
    S->SetDataset(Q);
    L = new TDA_DataLink(Session);
    L->SetDataSource(S);
    L->SetOnDataChange([this](TDA_DataLink*, TDA_DataSource*, TDA_Column* Col) {
      if (Col || !Refuse || Q->State() != dssBrowse) return;
      Heard += "data " + StateName(Q->State()) + ":" +
               StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()) + ",";
      throw Exception(u"the consumer refused the row");
    });
  }
  void TearDown() override {
    Refuse = false;
    delete L;
    delete S;
    delete Q;
    testsupport::ReportingQueryDbTest::TearDown();
  }
  // The row's name on the server, empty when it is gone.
  String ServerName(Integer Id) {
    TDA_Query* R = NewQuery(u"SELECT NAME FROM OT WHERE ID = " + IntToStr(Id));
    R->Open();
    const String N = R->Eof() ? String() : R->FieldByName(u"NAME")->GetAsString();
    delete R;
    return N;
  }
  TDA_Query* Q = nullptr;
  TDA_DataSource* S = nullptr;
  TDA_DataLink* L = nullptr;
  bool Refuse = false;
  std::string Heard;
};

}  // namespace

// Cancel: the row is already back to its values when the consumer hears it; its refusal goes to
// the session's report, the cancel does not raise, and the dataset rests in browse on the row
// with its old values, able to edit and move on.
TEST_F(OneWayRefusingConsumerDbTest, ARefusalOfACancelsChangeIsReportedAndTheCancelEndsInBrowse) {
  Q->Open();
  Q->Next();
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"x");
  Refuse = true;
  EXPECT_EQ(Raised([&] { Q->Cancel(); }), NoException);
  Refuse = false;
  EXPECT_EQ(Heard, "data browse:b,");
  ASSERT_EQ(Handler->Reported.size(), 1u);
  EXPECT_EQ(StringToUtf8(Handler->Reported[0]), "the consumer refused the row");
  EXPECT_EQ(Q->State(), dssBrowse);
  EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"b");
  EXPECT_FALSE(Q->GetModified());
  Q->Next();
  EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 30);
}

// Post and Delete (a post of its own): the row is written and the dataset rests in browse before
// the consumer hears it; its refusal reaches the caller (nothing swallows it), and the after-post
// step ran.
TEST_F(OneWayRefusingConsumerDbTest, ARefusalOfAPostsChangeReachesTheCallerWithTheRowWritten) {
  const struct {
    const char* What;
    bool Delete;
    const char* Heard;
    const Char* OnServer;
  } Cases[] = {
      {"post of an edit", false, "data browse:x,", u"x"},
      {"delete", true, "data browse:,", u""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Heard.clear();
    Handler->Reported.clear();
    Q->Open();
    Q->Next();
    if (!C.Delete) {
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"x");
    }
    bool AfterPost = false;
    Q->SetAfterPost([&](TDA_Dataset*) { AfterPost = true; });
    Refuse = true;
    EXPECT_EQ(Raised([&] {
                if (C.Delete)
                  Q->Delete();
                else
                  Q->Post();
              }),
              "the consumer refused the row");
    Refuse = false;
    Q->SetAfterPost(nullptr);
    EXPECT_EQ(Heard, C.Heard);
    EXPECT_TRUE(Handler->Reported.empty());
    EXPECT_TRUE(AfterPost);
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_EQ(ServerName(20), String(C.OnServer));
    Q->Next();
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 30);
    Q->Close();
    Tr->Rollback();
  }
}
