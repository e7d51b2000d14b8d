// Array columns in the rows of a buffered query on an embedded database: an array image read
// once stays with its row, so the row shows its elements again after a scroll without asking
// the server.
#include <gtest/gtest.h>

#include "DA_ColumnArray.h"
#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"

namespace {

class ArrayRowsDbTest : public testsupport::EmbeddedDatabaseTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE ART (ID INTEGER NOT NULL PRIMARY KEY,"
                              " A_INT INTEGER[2,3]);"});
  }
  void SetUp() override {
    EmbeddedDatabaseTest::SetUp();
    Session = new TDA_Session(nullptr);
    Session->SetClientLib(&Lib());
    Db = new TDA_Database(Session);
    Db->Params()->SetText(u"USER NAME=SYSDBA\r\nPASSWORD=masterkey\r\nSQL DIALECT=3");
    Db->SetPath(Utf8ToString(Path()));
    Db->Connect();
    Tr = new TDA_Transaction(Session);
    Tr->SetDA_Connection(Db);
  }
  void TearDown() override {
    if (Tr->Started()) Tr->Rollback();
    delete Session;
    EmbeddedDatabaseTest::TearDown();
  }
  TDA_Query* NewQuery(const String& Sql) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(Sql);
    return Q;
  }
  TDA_Session* Session = nullptr;
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

TEST_F(ArrayRowsDbTest, ALoadedArrayStaysLoadedWithItsRow) {
  Integer Id = 0;
  for (const char16_t* Values : {u"((1, 2, 3), \r\n (4, 5, 6))", u"((7, 8, 9), \r\n (1, 2, 3))"}) {
    TDA_Query* Ins = NewQuery(u"INSERT INTO ART (ID, A_INT) VALUES (:ID, :A_INT)");
    Ins->ParamByName(u"ID")->SetAsInteger(++Id);
    Ins->ParamByName(u"A_INT")->SetAsString(Values);
    Ins->ExecSQL();
  }
  TDA_Query* Q = NewQuery(u"SELECT ID, A_INT FROM ART ORDER BY ID");
  Q->Open();
  auto* A = dynamic_cast<TDA_ColumnArray*>(Q->FieldByName(u"A_INT"));
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->GetDisplayText(), u"( A_INT )");
  EXPECT_EQ(A->GetAsString(), u"((1, 2, 3), \r\n (4, 5, 6))");
  EXPECT_TRUE(A->GetIsLoaded());
  Q->Next();
  Q->Prior();
  EXPECT_TRUE(A->GetIsLoaded());
  EXPECT_EQ(A->GetDisplayText(), u"((1, 2, 3), \r\n (4, 5, 6))");
}

}  // namespace
