// A cancelled new row leaves the buffer whatever the current row's adjustment meets afterwards:
// an after-scroll handler that refuses is reported through the session, the dataset is back in
// browse state, and every stored row is still there, once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

class AdjustRowErrorsDbTest : public testsupport::ReportingQueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE AR (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (int i = 1; i <= 6; ++i)
      S += "INSERT INTO AR VALUES (" + std::to_string(i) + ", 'row " + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  bool Refuse = false;  // the after-scroll handler refuses while set
};

}  // namespace

TEST_F(AdjustRowErrorsDbTest, ARefusedScrollDoesNotLeaveACancelledInsertHalfDone) {
  const std::vector<Integer> Stored{1, 2, 3, 4, 5, 6};
  enum TWay { wCancel, wCancelUpdates, wRevertRecord };
  const struct {
    const char* What;
    TWay Way;
  } Cases[] = {
      {"Cancel of an insert", wCancel},
      {"CancelUpdates of an insert, cached", wCancelUpdates},
      {"RevertRecord of a posted cached insert", wRevertRecord},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Handler->Reported.clear();
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM AR ORDER BY ID");
    Q->KeyLinks()->SetText(u"AR.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(C.Way != wCancel);
    Q->Open();
    Q->MoveBy(2);
    Q->Insert();
    Q->FieldByName(u"ID")->SetAsInteger(100);
    Q->FieldByName(u"NAME")->SetAsString(u"new");
    if (C.Way == wRevertRecord) Q->Post();
    Refuse = true;
    Q->SetAfterScroll([this](TDA_Dataset*) {
      if (Refuse) throw Exception(u"scroll refused");
    });
    EXPECT_EQ(testsupport::MessageOf([&] {
                switch (C.Way) {
                  case wCancel: Q->Cancel(); break;
                  case wCancelUpdates: Q->CancelUpdates(); break;
                  case wRevertRecord: Q->RevertRecord(); break;
                }
              }),
              u"(no exception)");
    Refuse = false;
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_EQ(Handler->Reported, std::vector<String>{u"scroll refused"});
    // The row shown is a stored row, and the next moves drop none of them.
    EXPECT_NE(Q->FieldByName(u"ID")->GetAsInteger(), 100);
    EXPECT_EQ(Walk(Q), Stored);
    EXPECT_EQ(Walk(Q), Stored);
    EXPECT_FALSE(Q->GetUpdatesPending());
    Q->SetAfterScroll(nullptr);
    delete Q;
  }
}
