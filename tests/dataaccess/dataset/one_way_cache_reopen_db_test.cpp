// A one-way cursor with changes waiting in its cache, read again from its first row (closed and
// opened, or First once it has moved on): the rows the server has are listed again with their
// values, a row deleted in the cache stays hidden, a new row of the cache shows at most once, and
// the next apply writes every change.
#include <gtest/gtest.h>

#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

std::string Walked(TDA_Dataset* D) {
  std::string L;
  for (; !D->Eof(); D->Next())
    L += StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
         StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",";
  return L;
}

// The listing without the entry given.
std::string Without(std::string L, const std::string& Entry) {
  if (const auto P = L.find(Entry); P != std::string::npos) L.erase(P, Entry.size());
  return L;
}

class OneWayCacheReopenDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE OW (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO OW VALUES (1, 'a');"
                   "INSERT INTO OW VALUES (2, 'b');"
                   "INSERT INTO OW VALUES (3, 'c');"});
  }
  TDA_Query* NewOW(bool OneWay) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM OW ORDER BY ID");
    Q->KeyLinks()->SetText(u"OW.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO OW (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE OW SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM OW WHERE ID = :OLD_ID");
    Q->SetUnidirectional(OneWay);
    Q->SetCachedUpdates(OneWay);
    return Q;
  }
};

}  // namespace

TEST_F(OneWayCacheReopenDbTest, ReadAgainTheRowsShowAsTheServerAndTheCacheHaveThem) {
  for (const bool Insert : {false, true}) {
    for (const bool ByFirst : {false, true}) {
      SCOPED_TRACE(std::string(Insert ? "a new row" : "a row deleted") +
                   (ByFirst ? ", First" : ", closed and opened"));
      TDA_Query* B = NewOW(true);
      B->Open();
      B->Next();  // on row 2
      if (Insert) {
        B->Insert();
        B->FieldByName(u"ID")->SetAsInteger(7);
        B->FieldByName(u"NAME")->SetAsString(u"seven");
        B->Post();
      } else {
        B->Delete();
      }
      ASSERT_TRUE(B->GetUpdatesPending());
      if (!B->Eof()) B->Next();
      if (ByFirst) {
        B->First();
      } else {
        B->Close();
        B->Open();
      }
      const std::string Rows = Walked(B);
      if (Insert) {
        EXPECT_EQ(Without(Rows, "7:seven,"), "1:a,2:b,3:c,") << Rows;
      } else {
        EXPECT_EQ(Rows, "1:a,3:c,");
      }
      EXPECT_TRUE(B->GetUpdatesPending());
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { B->ApplyUpdates(); })),
                "(no exception)");
      EXPECT_FALSE(B->GetUpdatesPending());
      TDA_Query* F = NewOW(false);
      F->Open();
      F->First();
      EXPECT_EQ(Walked(F), Insert ? "1:a,2:b,3:c,7:seven," : "1:a,3:c,");
      delete F;
      delete B;
      Tr->Rollback();
    }
  }
}
