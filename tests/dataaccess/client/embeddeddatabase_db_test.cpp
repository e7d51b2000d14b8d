// The shared database fixture: the script's data is there, Czech text survives the WIN1250
// database and the UTF-8 attachment, and a test's changes are gone after its transaction.
#include <gtest/gtest.h>

#include "EmbeddedDatabase.h"

namespace {

class EmbeddedDatabaseFixtureTest : public testsupport::EmbeddedDatabaseTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20));\n"
                              "-- a comment with a ; in it\n"
                              "INSERT INTO T VALUES (1, 'Příliš; žluťoučký');\n"
                              "/* another ; */ INSERT INTO T VALUES (2, NULL);"});
  }
};

TEST_F(EmbeddedDatabaseFixtureTest, ScriptDataTextAndRollback) {
  EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM T"), 2);
  EXPECT_EQ(Scalar("SELECT NAME FROM T WHERE ID = 1"), "Příliš; žluťoučký");
  EXPECT_EQ(Scalar("SELECT NAME FROM T WHERE ID = 2"), std::nullopt);
  EXPECT_EQ(Scalar("SELECT NAME FROM T WHERE ID = 3"), std::nullopt);
  EXPECT_EQ(Scalar("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE"),
            "WIN1250                        ");

  Exec("INSERT INTO T VALUES (3, 'č')");
  EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM T"), 3);
  TearDown();  // the end of a test: rolled back
  SetUp();
  EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM T"), 2);

  Exec("INSERT INTO T VALUES (4, 'ř')");
  Commit();
  TearDown();
  SetUp();
  EXPECT_EQ(Scalar("SELECT NAME FROM T WHERE ID = 4"), "ř");
  Exec("DELETE FROM T WHERE ID = 4");
  Commit();
}

TEST(EmbeddedDatabaseScript, SplitsAtSemicolonsOutsideQuotesAndComments) {
  using testsupport::TEmbeddedDatabase;
  EXPECT_EQ(TEmbeddedDatabase::SplitScript("A;\n B 'x;y' ;-- c;\nC /* ; */ D;; "),
            (std::vector<std::string>{"A", "B 'x;y' ", "C  D"}));
}

}  // namespace
