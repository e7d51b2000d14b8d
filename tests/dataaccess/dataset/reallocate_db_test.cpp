// Datasets when their connection takes a new attachment in place of the old one (SwapOutHandle
// without closing the datasets), on an embedded database: a cursor that was open on the old
// attachment is given up first (its rows stay, nothing more is fetched from it), the dataset's
// and the dataset reads again on the new attachment.
#include <gtest/gtest.h>

#include <string>

#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

constexpr int Rows = 300;

class ReallocateDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    auto& Db = CreateDatabase(
        {.Script = "CREATE TABLE RA (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"});
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " +
                   std::to_string(Rows) +
                   ") DO BEGIN INSERT INTO RA VALUES (:I, 'r' || :I); I = I + 1; END END");
    Db.Commit(T);
  }
};

}  // namespace

// The attachment is swapped while the dataset's cursor is open: every transaction ends first,
// the dataset closes with it, and it opens and reads on the new attachment.
TEST_F(ReallocateDbTest, ADatasetReadsAgainOnTheNewAttachment) {
  for (TDA_CommitAction A : {caClose, caInvalidateCursor, caRefresh}) {
    SCOPED_TRACE(int(A));
    TDA_Query* Q = NewQuery(u"SELECT ID, N FROM RA ORDER BY ID");
    Q->KeyLinks()->SetText(u"RA.ID");
    Q->SetCommitAction(A);
    Q->Open();
    Db->SwapOutHandle(false);
    if (!Q->Active()) Q->Open();
    Q->Last();
    EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), Rows);
    delete Q;
  }
}

// The statements are given new handles while a cursor is still open (the connection does so
// after taking a new attachment): the cursor is given up with the rows fetched so far, and
// nothing is fetched from the handle that was never opened. The rest comes through the cursor
// that goes on from the last row fetched (the query is ordered), each row once. (The old
// attachment is still there in this case: its handles, forgotten, still hold their names.)
TEST_F(ReallocateDbTest, ACursorOpenWhenTheHandlesAreRenewedIsGivenUpWithItsRows) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM RA ORDER BY ID");
  Q->KeyLinks()->SetText(u"RA.ID");
  Q->Open();
  Q->MoveBy(4);
  ASSERT_TRUE(static_cast<TDA_Dataset*>(Q)->GetCursorIsOpen());
  const Integer Fetched = Q->GetBufferRowCount();
  ASSERT_LT(Fetched, Rows);
  Db->ReallocateStatements();
  EXPECT_FALSE(static_cast<TDA_Dataset*>(Q)->GetCursorIsOpen());
  Q->Last();
  EXPECT_EQ(Q->GetBufferRowCount(), Rows);
  EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), Rows);
  Integer Expected = 1;
  for (Q->First(); !Q->Eof(); Q->Next(), ++Expected)
    ASSERT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), Expected);
  EXPECT_EQ(Expected, Rows + 1);
}
