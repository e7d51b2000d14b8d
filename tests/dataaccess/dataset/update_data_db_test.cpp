// When the controls are asked for the values they hold (a link's UpdateData), on an embedded
// database: a prepare asks them only when a prepared dataset is searching (the criteria typed
// in go into the search); a first prepare or a re-prepare while browsing leaves the controls'
// text alone.
#include <gtest/gtest.h>

#include "DA_DataSource.h"
#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

class UpdateDataDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE UD (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(10));"
                              "INSERT INTO UD VALUES (1, 'one');"
                              "INSERT INTO UD VALUES (2, 'two');"});
  }
};

}  // namespace

TEST_F(UpdateDataDbTest, APrepareAsksTheControlsForTheirValuesOnlyWhileSearching) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM UD ORDER BY ID");
  Q->KeyLinks()->SetText(u"UD.ID");
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(Q);
  auto* Link = new TDA_DataLink(Session);
  Link->SetDataSource(Src);
  int Asked = 0;
  Link->SetOnUpdateData([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { ++Asked; });

  Q->Prepare();  // the first prepare
  EXPECT_EQ(Asked, 0);
  Q->Open();
  EXPECT_EQ(Asked, 0);
  // A re-prepare while browsing: the SQL changed, the dataset opens again.
  Q->SetSQLText(u"SELECT ID, N FROM UD WHERE ID > 0 ORDER BY ID");
  Q->Prepare();
  EXPECT_EQ(Asked, 0);
  Q->Open();
  EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 1);
  EXPECT_EQ(Asked, 0);

  // Searching: posting the criteria asks the controls for what was typed in.
  Q->Search();
  ASSERT_EQ(Q->State(), dssSearch);
  Q->Post();
  EXPECT_GE(Asked, 1);
  EXPECT_EQ(Q->State(), dssBrowse);
}
