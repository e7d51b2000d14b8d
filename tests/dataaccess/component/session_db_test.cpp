// The session's application callback over a real fetch: a handler that answers "terminated"
// stops the dataset's fetch where it stands, without an error.
#include <gtest/gtest.h>

#include "../dataset/query_db_fixture.h"
#include "DA_Query.h"
#include "StringPrinting.h"

namespace {

// The abort generations of a dataset and of the datasets it owns, added up.
Integer AbortGenerations(TDA_Dataset* D) {
  Integer Sum = D->FetchingAbortedGen();
  for (Integer I = 0; I < D->ComponentCount(); ++I)
    if (auto* Owned = dynamic_cast<TDA_Dataset*>(D->Components(I))) Sum += AbortGenerations(Owned);
  return Sum;
}

class SessionCallbackDbTest : public testsupport::QueryDbTest {
protected:
  // Some thousands of rows: every system relation paired with every other.
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE MANY (N INTEGER);"
                              "INSERT INTO MANY SELECT A.RDB$RELATION_ID FROM RDB$RELATIONS A"
                              " CROSS JOIN RDB$RELATIONS B;"});
  }
  Integer Total() {
    isc_tr_handle T = Database().StartTransaction();
    const auto Text = Database().Scalar(T, "SELECT COUNT(*) FROM MANY");
    Database().Commit(T);
    return Text ? std::stoi(*Text) : -1;
  }
};

}  // namespace

TEST_F(SessionCallbackDbTest, ATerminatingHandlerStopsALongFetchAndKeepsTheRowsFetched) {
  struct Case {
    const char* What;
    int TerminateAt;  // 0: the handler never terminates
  } Cases[] = {{"terminated at the 50th call", 50}, {"never terminated", 0}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const Integer All = Total();
    ASSERT_GT(All, 1000);
    TDA_Query* Q = NewQuery(u"SELECT N FROM MANY");
    Q->SetCallbackInc(0);  // the application callback after every row
    int Calls = 0;
    TObject* From = nullptr;
    Session->FOnAppCallback = [&](TObject* Sender, bool&, bool&, bool& IsTerminated) {
      From = Sender;
      if (++Calls == C.TerminateAt) IsTerminated = true;
    };
    Q->Open();
    const Integer GenBefore = AbortGenerations(Q);
    Q->FetchAll();  // an abort is no error
    Session->FOnAppCallback = nullptr;
    EXPECT_EQ(From, Session);
    // The dataset doing the fetch heard the abort (the query, or the cursor it owns): its abort
    // generation moved on, which is what every fetch loop checks.
    EXPECT_EQ(AbortGenerations(Q) - GenBefore, C.TerminateAt ? 1 : 0);
    EXPECT_TRUE(Q->Active());
    if (C.TerminateAt) {
      // The abort is noticed at once: no callback runs after it, and the fetch stops there.
      EXPECT_EQ(Calls, C.TerminateAt);
      EXPECT_FALSE(Q->CursorEof());
      EXPECT_GT(Q->GetBufferRowCount(), 0);
      EXPECT_LT(Q->GetBufferRowCount(), All);
    } else {
      EXPECT_TRUE(Q->CursorEof());
      EXPECT_EQ(Q->GetBufferRowCount(), All);
    }
    delete Q;
  }
}
