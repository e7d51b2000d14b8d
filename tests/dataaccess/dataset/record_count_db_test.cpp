// The record count of a buffered query on an embedded database: a closed, prepared query counts
// its current statement, not the one it was prepared with.
#include <gtest/gtest.h>

#include <string>

#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

class RecordCountDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE RCT (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(10));"
                              "INSERT INTO RCT VALUES (1, 'a');"
                              "INSERT INTO RCT VALUES (2, 'b');"
                              "INSERT INTO RCT VALUES (3, 'c');"});
  }
};

}  // namespace

TEST_F(RecordCountDbTest, AClosedPreparedQueryCountsItsChangedWhereSection) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM RCT\r\nWHERE ID <= 3\r\nORDER BY ID");
  Q->Prepare();
  EXPECT_EQ(Q->RecordCount(), 3);
  Q->GetSQLSection(ssWhere)->SetText(u"WHERE ID <= 1");
  EXPECT_FALSE(Q->Active());
  EXPECT_EQ(Q->RecordCount(), 1);
  Q->Open();
  EXPECT_EQ(Q->RecordCount(), 1);
}
