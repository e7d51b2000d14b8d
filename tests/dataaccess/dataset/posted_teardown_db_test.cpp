// A live query that wrote rows and is still prepared when what it hangs on goes, on an embedded
// database: the statements of its row writes give their handles back without reading their
// parameters again. Those parameters are bound from the query's row at every write; read as
// text at unprepare they ran the connection's decoding handler (and with it whatever that
// handler holds) while the session was being freed.
#include <gtest/gtest.h>

#include <algorithm>

#include "DA_Database.h"
#include "DA_Query.h"
#include "DA_UpdateSQL.h"
#include "StringPrinting.h"
#include "query_db_fixture.h"

namespace {

class PostedTeardownDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE PT_T (ID INTEGER NOT NULL PRIMARY KEY,"
                              " TAJNE VARCHAR(20), POZN VARCHAR(20));"
                              "INSERT INTO PT_T VALUES (1, 'cba', 'one');"
                              "INSERT INTO PT_T VALUES (2, 'fed', 'two');"});
  }
  void SetUp() override {
    testsupport::QueryDbTest::SetUp();
    // Coded by reversing the bytes; every call is counted here, in the fixture, so that a call
    // during the teardown is seen instead of landing in a test body that has returned.
    Db->ColumnSetting(TDA_Connection::csColumnCoding)->SetText(u"PT_T.TAJNE=rev, k1");
    Db->FOnColumnCoding = [this](TDA_Column*, const String&, const String&, Integer,
                                 RawByteString& Bytes) {
      ++Calls;
      std::reverse(Bytes.begin(), Bytes.end());
    };
  }
  // A live query that edited row 1, inserted row 3 and deleted row 2, and stays prepared.
  TDA_Query* PostedQuery() {
    TDA_Query* Q = NewQuery(u"SELECT ID, TAJNE, POZN FROM PT_T ORDER BY ID");
    Q->SetRequestLive(true);
    Q->Open();
    EXPECT_EQ(Q->FieldByName(u"TAJNE")->GetAsString(), u"abc");
    Q->Edit();
    Q->FieldByName(u"TAJNE")->SetAsString(u"xyz");
    Q->Post();
    Q->Append();
    Q->FieldByName(u"ID")->SetAsInteger(3);
    Q->FieldByName(u"TAJNE")->SetAsString(u"new");
    Q->Post();
    Q->First();
    Q->Next();
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 2);
    Q->Delete();
    EXPECT_TRUE(Q->Prepared());
    return Q;
  }
  Integer Calls = 0;
};

}  // namespace

// The write statements' parameters are the query's row at each write: an unprepare keeps none
// of them (a coded column's decoded value among them) and runs no decoding for them.
TEST_F(PostedTeardownDbTest, AWriteStatementKeepsNoParameterValuesWhenItsQueryUnprepares) {
  TDA_Query* Q = PostedQuery();
  std::vector<TDA_UpdateDSQL*> Writes;
  for (TDA_UpdateKind K : {ukiModify, ukiInsert, ukiDelete})
    if (TDA_UpdateDSQL* S = Q->UpdateSQL()->DSQL(K)) Writes.push_back(S);
  ASSERT_FALSE(Writes.empty());
  Calls = 0;
  Q->Unprepare();
  EXPECT_EQ(Calls, 0);
  for (TDA_UpdateDSQL* S : Writes) {
    SCOPED_TRACE(testsupport::U8(TDA_UpdateSQL::KindWord(S->UpdateKind())));
    EXPECT_FALSE(S->Prepared());
    EXPECT_EQ(S->OldParamValueLinks()->Count(), 0);
  }
  // The writes stood: prepared again, the query reads them.
  Q->Open();
  EXPECT_EQ(Q->FieldByName(u"TAJNE")->GetAsString(), u"xyz");
  Q->Last();
  EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 3);
  EXPECT_EQ(Q->FieldByName(u"TAJNE")->GetAsString(), u"new");
}

// The plainest teardown of such a query: its session is freed while the query is still prepared
// after its writes (the session frees the connection too).
TEST_F(PostedTeardownDbTest, APreparedQueryThatWroteRowsGoesWithItsSession) {
  PostedQuery();
  Calls = 0;
  RenewSession();
  EXPECT_EQ(Calls, 0);
  // The fixture's own connection and transaction went with the session.
  Db = Connect(Tr);
}

// Its connection lets go of the attachment: every statement on it gives its handle back.
TEST_F(PostedTeardownDbTest, APreparedQueryThatWroteRowsLosesItsConnection) {
  TDA_Query* Q = PostedQuery();
  Calls = 0;
  Db->ForceDisconnect();
  EXPECT_EQ(Calls, 0);
  EXPECT_FALSE(Q->Prepared());
  EXPECT_EQ(Q->UpdateSQL()->DSQL(ukiModify)->OldParamValueLinks()->Count(), 0);
}
