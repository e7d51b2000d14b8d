// Rows keyed by a value that loses digits on the way through a variant (a TIMESTAMP with parts
// below the millisecond, a NUMERIC(18,4) past a double's digits) are written and deleted by
// their key exactly: each neighbour that such a rounding would reach instead is left alone, in
// every update mode that finds its row by key, prepared (one text for every row) or immediate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

// Each table's second row is the one a test changes; the first and third are the neighbours a
// key rounded to milliseconds or to a double would name instead.
class ExactKeysDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script =
                        "CREATE TABLE TS (K TIMESTAMP NOT NULL PRIMARY KEY, NAME VARCHAR(10));"
                        "INSERT INTO TS VALUES ('2026-01-02 10:00:00.1230', 'a');"
                        "INSERT INTO TS VALUES ('2026-01-02 10:00:00.1234', 'b');"
                        "INSERT INTO TS VALUES ('2026-01-02 10:00:00.1240', 'c');"
                        "CREATE TABLE NM (K NUMERIC(18,4) NOT NULL PRIMARY KEY, NAME VARCHAR(10));"
                        "INSERT INTO NM VALUES (12345678901234.5670, 'a');"
                        "INSERT INTO NM VALUES (12345678901234.5678, 'b');"
                        "INSERT INTO NM VALUES (12345678901234.5684, 'c');"});
  }
  // The names in key order, as the server holds them in this transaction.
  std::vector<std::string> Names(const Char* Table) {
    TDA_Query* R = NewQuery(String(u"SELECT NAME FROM ") + Table + u" ORDER BY K");
    std::vector<std::string> Out;
    R->Open();
    for (; !R->Eof(); R->Next()) Out.push_back(StringToUtf8(R->FieldByName(u"NAME")->AsString()));
    delete R;
    return Out;
  }
  // A live query on Table, on its second row.
  TDA_Query* OnSecondRow(const Char* Table) {
    TDA_Query* Q = NewQuery(String(u"SELECT K, NAME FROM ") + Table + u" ORDER BY K");
    Q->KeyLinks()->SetText(u"K");
    Q->SetRequestLive(true);
    return Q;
  }
};

const Char* const Tables[] = {u"TS", u"NM"};
const TDA_UpdateMode KeyModes[] = {umAllWhereKey, umModWhereKey, umAllWhereAll, umModWhereAll};

}  // namespace

TEST_F(ExactKeysDbTest, AnEditFindsExactlyItsRow) {
  for (const Char* Table : Tables) {
    for (TDA_UpdateMode Mode : KeyModes) {
      SCOPED_TRACE(StringToUtf8(Table) + " mode " + std::to_string(static_cast<int>(Mode)));
      TDA_Query* Q = OnSecondRow(Table);
      Q->SetUpdateModeEdit(Mode);
      Q->Open();
      Q->Next();
      ASSERT_EQ(Q->FieldByName(u"NAME")->AsString(), u"b");
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"edited");
      EXPECT_NO_THROW(Q->Post());
      EXPECT_EQ(Names(Table), (std::vector<std::string>{"a", "edited", "c"}));
      delete Q;
      Tr->Rollback();
    }
  }
}

TEST_F(ExactKeysDbTest, ADeleteRemovesExactlyItsRow) {
  for (const Char* Table : Tables) {
    for (TDA_UpdateMode Mode : {umAllWhereKey, umModWhereKey}) {
      SCOPED_TRACE(StringToUtf8(Table) + " mode " + std::to_string(static_cast<int>(Mode)));
      TDA_Query* Q = OnSecondRow(Table);
      Q->SetUpdateModeDelete(Mode);
      Q->Open();
      Q->Next();
      ASSERT_EQ(Q->FieldByName(u"NAME")->AsString(), u"b");
      EXPECT_NO_THROW(Q->Delete());
      EXPECT_EQ(Names(Table), (std::vector<std::string>{"a", "c"}));
      delete Q;
      Tr->Rollback();
    }
  }
}
