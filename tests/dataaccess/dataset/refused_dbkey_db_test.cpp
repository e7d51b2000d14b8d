// A query whose key links fell back to the row's DB_KEY while the server refuses to select it
// beside the query's own list (an aggregate the text does not show as one): the buffered query
// drops the key and prepares once more without it, opens with no key links, and does not try the
// DB_KEY again at a later prepare of the same text. A query that fails for another reason still
// reports its own error; a new text may take the DB_KEY again.
#include <gtest/gtest.h>

#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

class RefusedDBKeyDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE KP (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10));"
                              "CREATE TABLE NK (X INTEGER, Y VARCHAR(10));"
                              "INSERT INTO KP VALUES (1, 'a1');"
                              "INSERT INTO KP VALUES (2, 'a2');"
                              "INSERT INTO NK VALUES (1, 'v1');"
                              "INSERT INTO NK VALUES (2, 'v2');"});
  }
  // A query that counts the prepare attempts it makes (each one is announced before it).
  TDA_Query* CountingQuery(const String& Sql, int& Attempts) {
    TDA_Query* Q = NewQuery(Sql);
    Q->SetBeforePrepare([&Attempts](TObject*) { ++Attempts; });
    return Q;
  }
};

// The DB_KEY that a keyed table whose key is not selected, or a table without keys, falls back
// to is refused beside LIST (which the text does not show as an aggregate): the query opens
// without key links, and its next prepare goes to the server once, without the DB_KEY.
TEST_F(RefusedDBKeyDbTest, ARefusedDBKeyIsDroppedAndNotTriedAgain) {
  const struct {
    const char* Name;
    const char16_t* Select;
    const char* Value;
  } Cases[] = {
      {"a keyed table, its key not selected", u"SELECT LIST(NAME, ',') FROM KP", "a1,a2"},
      {"the same under an alias", u"SELECT LIST(K.NAME, ',') FROM KP K", "a1,a2"},
      {"a table without keys", u"SELECT LIST(Y, ',') FROM NK", "v1,v2"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    int Attempts = 0;
    TDA_Query* Q = CountingQuery(C.Select, Attempts);
    EXPECT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
    EXPECT_TRUE(Q->Active());
    EXPECT_EQ(Q->Active() ? StringToUtf8(Q->Fields()->ColumnAt(0)->GetAsString()) : "", C.Value);
    EXPECT_EQ(StringToUtf8(Trim(Q->KeyLinks()->Text())), "");
    EXPECT_FALSE(Q->GetKeyLinksAreDBKey());
    EXPECT_EQ(Q->Fields()->ColumnCount(), 1);
    // The same text prepared again: one attempt, without the DB_KEY.
    Q->Close();
    Q->Unprepare();
    Attempts = 0;
    EXPECT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
    EXPECT_EQ(Attempts, 1);
    EXPECT_EQ(StringToUtf8(Trim(Q->KeyLinks()->Text())), "");
    EXPECT_FALSE(Q->GetKeyLinksAreDBKey());
    EXPECT_EQ(Q->Active() ? StringToUtf8(Q->Fields()->ColumnAt(0)->GetAsString()) : "", C.Value);
    delete Q;
    Tr->Rollback();
  }
}

// A text the server refuses for itself is reported with its own error, also after the DB_KEY was
// dropped, at every prepare; and the refusal belongs to the text it was met for: a new text over
// a table without keys takes the DB_KEY again, and rows are edited through it.
TEST_F(RefusedDBKeyDbTest, OtherErrorsStayAndANewTextMayTakeTheDBKeyAgain) {
  int Attempts = 0;
  TDA_Query* Q = CountingQuery(u"SELECT LIST(NOSUCH) FROM NK", Attempts);
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    const std::string Error = rowwalks::Raised([&] { Q->Open(); });
    EXPECT_NE(Error.find("NOSUCH"), std::string::npos) << Error;
    EXPECT_FALSE(Q->Active());
    EXPECT_FALSE(Q->Prepared());
    EXPECT_EQ(StringToUtf8(Trim(Q->KeyLinks()->Text())), "");
  }
  Q->SetSQLText(u"SELECT LIST(Y, ',') FROM NK");
  EXPECT_EQ(rowwalks::Raised([&] { Q->Open(); }), rowwalks::NoException);
  EXPECT_EQ(Q->Active() ? StringToUtf8(Q->Fields()->ColumnAt(0)->GetAsString()) : "", "v1,v2");
  Q->Close();
  Q->SetSQLText(u"SELECT X, Y FROM NK ORDER BY X");
  Q->SetRequestLive(true);
  EXPECT_EQ(rowwalks::Raised([&] {
              Q->Open();
              Q->Edit();
              Q->FieldByName(u"Y")->SetAsString(u"w1");
              Q->Post();
            }),
            rowwalks::NoException);
  EXPECT_EQ(StringToUtf8(Trim(Q->KeyLinks()->Text())), "NK.RDB$DB_KEY");
  EXPECT_TRUE(Q->GetKeyLinksAreDBKey());
  Q->Close();
  Q->SetSQLText(u"SELECT Y FROM NK WHERE X = 1");
  Q->Open();
  EXPECT_EQ(StringToUtf8(Q->FieldByName(u"Y")->GetAsString()), "w1");
  delete Q;
  Tr->Rollback();
}

}  // namespace
