// The ends of a dataset whose rows are all shown though each carries a hidden mark the options
// do not act on: a record filter the program has not switched on (every row flagged as failing
// it), and rows deleted in the cache while deleted rows are shown. The dataset is not empty: at
// its end it is not also at its beginning, and the other way round.
#include <gtest/gtest.h>

#include <string>

#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "EmbeddedDatabase.h"

namespace {

class NodeListEndsDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE NLE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO NLE VALUES (1, 'one');"
                              "INSERT INTO NLE VALUES (2, 'two');"
                              "INSERT INTO NLE VALUES (3, 'three');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db, /*LockWait=*/false);
  }
  void TearDown() override {
    if (Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  TDA_Query* Rows() {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT ID, NAME FROM NLE ORDER BY ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM NLE WHERE ID = :OLD_ID");
    TStringList L;
    L.SetText(u"ID");
    Q->SetKeyLinks(&L);
    Q->SetCachedUpdates(true);
    return Q;
  }
  // Bof and Eof after each of a few moves over the whole rows: B/b, E/e for true/false.
  static std::string Ends(TDA_Dataset* D) {
    std::string S;
    const auto Note = [&] { S += std::string(D->Bof() ? "B" : "b") + (D->Eof() ? "E" : "e") + " "; };
    D->First();
    Note();
    D->Last();
    D->Next();
    Note();
    D->First();
    D->Prior();
    Note();
    D->Last();
    Note();
    return S;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

TEST_F(NodeListEndsDbTest, RowsShownWithAMarkTheOptionsDoNotHideHaveTheirEnds) {
  TDA_Query* Plain = Rows();
  Plain->Open();
  const std::string Want = Ends(Plain);
  ASSERT_EQ(Plain->RecordCount(), 3);
  delete Plain;
  for (const bool WholeRows : {false, true}) {
    {
      SCOPED_TRACE(std::string("a record filter not switched on") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows();
      Q->SetFetchWholeRows(WholeRows);
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row*, bool& Accept) { Accept = false; });
      Q->Open();
      EXPECT_EQ(Ends(Q), Want);
      EXPECT_EQ(Q->RecordCount(), 3);
      delete Q;
    }
    {
      SCOPED_TRACE(std::string("every row deleted in the cache, deleted rows shown") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows();
      Q->SetFetchWholeRows(WholeRows);
      Q->Open();
      Q->SetFilterDeletedRecords(false);
      for (const Integer Id : {1, 2, 3}) {
        ASSERT_TRUE(Q->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
        Q->Delete();
      }
      ASSERT_EQ(Q->RecordCount(), 3);
      EXPECT_EQ(Ends(Q), Want);
      Q->CancelUpdates();
      delete Q;
    }
  }
}

}  // namespace
