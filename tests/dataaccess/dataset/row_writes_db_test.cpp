// Row writes of a buffered query on an embedded database, around the retry loop: a failed write
// leaves the server's current record to be read again, and pessimistic locking refuses to join
// cached updates.
#include <gtest/gtest.h>

#include <string>

#include "DA_BindingCursor.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

template <class F>
std::string Raised(F&& Fn) {
  return StringToUtf8(testsupport::MessageOf(std::forward<F>(Fn)));
}

class RowWritesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO ORGS VALUES (1, 'one');"
                   "INSERT INTO ORGS VALUES (2, 'two');"
                   "INSERT INTO ORGS VALUES (3, 'three');"});
  }
};

// A failed write marks the node's cached server record stale too: the next look at the current
// record goes to the server instead of showing the copy read before the failure.
TEST_F(RowWritesDbTest, AFailedWriteLeavesTheCurrentRecordToBeReadAgain) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
  Q->SetRequestLive(true);
  Q->Open();
  Q->Edit();
  Q->Fields()->GetCurBuffer();
  ASSERT_NE(Q->Fields()->GetCurBufferLoadedTickCount(), 0u);
  Q->SetOnUpdateRecord([](TDA_Dataset* D, TDA_UpdateKind, TDA_UpdateAction&) {
    throw EDA_Error(D, u"refused");
  });
  Q->FieldByName(u"NAME")->SetAsString(u"x");
  EXPECT_EQ(Raised([&] { Q->Post(); }), "refused");
  EXPECT_EQ(Q->State(), dssEdit);
  EXPECT_EQ(Q->Fields()->GetCurBufferLoadedTickCount(), 0u);
  Q->SetOnUpdateRecord(nullptr);
  Q->Cancel();
}

TEST_F(RowWritesDbTest, PessimisticLockingRefusesCachedUpdates) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
  Q->SetCachedUpdates(true);
  EXPECT_EQ(Raised([&] { Q->SetPessimisticLocking(true); }),
            "PessimisticLocking and CachedUpdates are incompatible.");
  EXPECT_FALSE(Q->PessimisticLocking());
  Q->SetCachedUpdates(false);
  Q->SetPessimisticLocking(true);
  EXPECT_TRUE(Q->PessimisticLocking());
  EXPECT_TRUE(Q->FieldsCursor()->PessimisticLocking());
  EXPECT_TRUE(Q->BufferCursor()->PessimisticLocking());
  EXPECT_EQ(Raised([&] { Q->SetCachedUpdates(true); }),
            "PessimisticLocking and CachedUpdates are incompatible.");
}

}  // namespace
