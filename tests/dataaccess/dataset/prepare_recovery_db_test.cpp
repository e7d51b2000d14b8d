// A buffered query whose DB_KEY key links came with a prepare the server refused: the DB_KEY is
// remembered as refused for the text only where the text prepares without it. A text refused for
// another reason (a table that does not exist yet) takes the DB_KEY again at its next prepare, so
// that its rows can be edited once the table is there.
#include <gtest/gtest.h>

#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

class PrepareRecoveryDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE NK (X INTEGER, Y VARCHAR(10));"
                              "INSERT INTO NK VALUES (1, 'v1');"
                              "INSERT INTO NK VALUES (2, 'v2');"});
  }
  std::string Ys(const String& Table) {
    TDA_Query* Q = NewQuery(u"SELECT LIST(Y, ',') FROM (SELECT Y FROM " + Table + u" ORDER BY X)");
    Q->Open();
    const std::string R = StringToUtf8(Q->Fields()->ColumnAt(0)->GetAsString());
    delete Q;
    return R;
  }
};

// The query is refused while its table does not exist; once it does, the same text keys its rows
// by the DB_KEY again and an edit is written to the row it was made on (the refusal had been
// taken for the DB_KEY's, and the query opened without key links: every edit was refused).
TEST_F(PrepareRecoveryDbTest, ARefusalThatWasNotTheDBKeysLeavesTheDBKeyToTheText) {
  TDA_Query* Q = NewQuery(u"SELECT X, Y FROM NK2 ORDER BY X");
  Q->SetRequestLive(true);
  const std::string Refused = rowwalks::Raised([&] { Q->Open(); });
  EXPECT_NE(Refused.find("NK2"), std::string::npos) << Refused;
  EXPECT_FALSE(Q->Prepared());
  Run(u"CREATE TABLE NK2 (X INTEGER, Y VARCHAR(10))");
  Tr->Commit();
  Run(u"INSERT INTO NK2 SELECT X, Y FROM NK");
  EXPECT_EQ(rowwalks::Raised([&] {
              Q->Open();
              Q->Last();
              Q->Edit();
              Q->FieldByName(u"Y")->SetAsString(u"w2");
              Q->Post();
            }),
            rowwalks::NoException);
  EXPECT_EQ(StringToUtf8(Trim(Q->KeyLinks()->Text())), "NK2.RDB$DB_KEY");
  EXPECT_TRUE(Q->GetKeyLinksAreDBKey());
  delete Q;
  EXPECT_EQ(Ys(u"NK2"), "v1,w2");
  Tr->Rollback();
  Run(u"DROP TABLE NK2");
  Tr->Commit();
}

}  // namespace
