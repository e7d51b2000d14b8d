// A query made Active while its form loads opens once loading has ended, with its rows; a query
// whose text the server refuses reports the server's error once through the session, and the
// form still loads, with the next query opening as it should.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

class DeferredOpenDbTest : public testsupport::ReportingQueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE PKS (CISLO_ORG INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(40));";
    for (int i = 1; i <= 5; ++i)
      S += "INSERT INTO PKS VALUES (" + std::to_string(i) + ", 'org " + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  // Made Active between BeginLoading and EndLoading, as a form's reader does.
  TDA_Query* LoadActive(const String& Sql) {
    TDA_Query* Q = NewQuery(Sql);
    Q->BeginLoading();
    Q->SetActive(true);
    EXPECT_FALSE(Q->Active());
    Q->EndLoading();
    return Q;
  }
};

}  // namespace

TEST_F(DeferredOpenDbTest, AQueryMadeActiveWhileLoadingOpensWhenLoadingEnds) {
  const std::vector<Integer> All{1, 2, 3, 4, 5};
  // Alone, and after a query whose text the server refused while its own form loaded.
  for (bool BadFirst : {false, true}) {
    SCOPED_TRACE(BadFirst ? "after a refused text" : "alone");
    Handler->Reported.clear();
    if (BadFirst) {
      TDA_Query* Bad = LoadActive(u"SELECT NOSUCH FROM PKS");
      EXPECT_FALSE(Bad->Active());
      ASSERT_EQ(Handler->Reported.size(), 1u);
      // The server's own words, not a complaint about a column nobody described.
      const std::string Msg = StringToUtf8(Handler->Reported[0]);
      EXPECT_NE(Msg.find("NOSUCH"), std::string::npos) << Msg;
      EXPECT_EQ(Msg.find("Unsupported column type"), std::string::npos) << Msg;
      Handler->Reported.clear();
    }
    TDA_Query* Q = LoadActive(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
    ASSERT_TRUE(Q->Active());
    EXPECT_TRUE(Handler->Reported.empty());
    EXPECT_EQ(Q->Fields()->Columns(1)->GetAsString(), u"org 1");
    EXPECT_EQ(Walk(Q), All);
  }
}
