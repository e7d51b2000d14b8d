// A buffered query over EXECUTE PROCEDURE on an embedded database: the procedure's single
// returned row is the dataset's one row, and an execute that fails leaves the dataset closed.
#include <gtest/gtest.h>

#include "DA_BDataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

class ExecProcedureDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    testsupport::TEmbeddedDatabase& Base = CreateDatabase({.Script = ""});
    // Bodies with semicolons go on their own.
    isc_tr_handle T = Base.StartTransaction();
    Base.Exec(T,
              "CREATE PROCEDURE PU_P (X INTEGER) RETURNS (A INTEGER, B VARCHAR(10)) AS BEGIN "
              "A = X + 6; B = 'row' || X; END");
    Base.Exec(T,
              "CREATE PROCEDURE PU_FAIL RETURNS (A INTEGER) AS DECLARE Z INTEGER = 0; BEGIN "
              "A = 1 / Z; END");
    Base.Commit(T);
  }
};

TEST_F(ExecProcedureDbTest, TheSingleReturnedRowIsTheDatasetsOneRow) {
  auto* Q = NewQuery(u"EXECUTE PROCEDURE PU_P(1)");
  Q->Open();
  ASSERT_TRUE(Q->Active());
  EXPECT_EQ(Q->GetState(), dssBrowse);
  EXPECT_EQ(Q->RecordCount(), 1);
  EXPECT_FALSE(Q->GetEof());
  EXPECT_EQ(Q->FieldByName(u"A")->GetAsInteger(), 7);
  EXPECT_EQ(Q->FieldByName(u"B")->GetAsString(), u"row1");
  // There is no second row, and moving back finds the same one.
  Q->Next();
  EXPECT_TRUE(Q->GetEof());
  EXPECT_EQ(Q->RecordCount(), 1);
  Q->First();
  EXPECT_EQ(Q->FieldByName(u"A")->GetAsInteger(), 7);
  // A second open after a close runs the procedure again.
  Q->Close();
  Q->Open();
  ASSERT_TRUE(Q->Active());
  EXPECT_EQ(Q->RecordCount(), 1);
  EXPECT_EQ(Q->FieldByName(u"B")->GetAsString(), u"row1");
  delete Q;
}

TEST_F(ExecProcedureDbTest, AFailingProcedureLeavesTheDatasetClosed) {
  auto* Q = NewQuery(u"EXECUTE PROCEDURE PU_FAIL");
  EXPECT_ANY_THROW(Q->Open());
  EXPECT_FALSE(Q->Active());
  EXPECT_NE(Q->GetState(), dssBrowse);
  // The dataset is still usable: another SQL opens in it.
  Q->SetSQLText(u"EXECUTE PROCEDURE PU_P(2)");
  Q->Open();
  ASSERT_TRUE(Q->Active());
  EXPECT_EQ(Q->FieldByName(u"A")->GetAsInteger(), 8);
  delete Q;
}

TEST_F(ExecProcedureDbTest, ARowThatFailsToBeTakenLeavesTheDatasetClosed) {
  // The procedure ran, but taking its row raises (a filter handler here): the dataset does not
  // stay active without its row.
  auto* Q = NewQuery(u"EXECUTE PROCEDURE PU_P(3)");
  bool Raise = true;
  Q->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row*, bool& Accept) {
    if (Raise) throw Exception(u"filter failed");
    Accept = true;
  });
  EXPECT_EQ(testsupport::MessageOf([&] { Q->Open(); }), u"filter failed");
  EXPECT_FALSE(Q->Active());
  EXPECT_NE(Q->GetState(), dssBrowse);
  Raise = false;
  Q->Open();
  ASSERT_TRUE(Q->Active());
  EXPECT_EQ(Q->RecordCount(), 1);
  EXPECT_EQ(Q->FieldByName(u"A")->GetAsInteger(), 9);
  delete Q;
}

}  // namespace
