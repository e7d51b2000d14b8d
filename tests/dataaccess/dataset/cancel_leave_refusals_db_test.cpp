// CancelUpdates with a cached detail open under a filtered master: a refused move of the current
// row keeps no change pending; and the rows a retaining rollback gives their records back answer
// those values to a Lookup and to the current row alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "cached_fixtures.h"
#include "row_walks.h"
#include "scroll_events.h"

namespace {

using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

class CancelLeaveRefusalsDbTest : public cachedfixtures::KeyedQueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script =
                        "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                        "UP COMPUTED BY (UPPER(NAME)));"
                        "INSERT INTO ORGS VALUES (1, 'one');"
                        "INSERT INTO ORGS VALUES (2, 'two');"
                        "INSERT INTO ORGS VALUES (3, 'three');"
                        "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, "
                        "NAME VARCHAR(20));"
                        "INSERT INTO DET VALUES (10, 1, 'd10');"
                        "INSERT INTO DET VALUES (20, 2, 'd20');"
                        "INSERT INTO DET VALUES (21, 2, 'd21');"
                        "CREATE TABLE SUB (ID INTEGER NOT NULL PRIMARY KEY, DET INTEGER, "
                        "NAME VARCHAR(20));"
                        "INSERT INTO SUB VALUES (100, 10, 's100');"
                        "INSERT INTO SUB VALUES (200, 20, 's200');"});
  }
  void TearDown() override {
    Drop();
    EmbeddedSessionTest::TearDown();
  }
  void Drop() {
    delete Sub;
    delete SubSource;
    Sub = nullptr;
    SubSource = nullptr;
    delete D;
    delete S;
    delete B;
    D = nullptr;
    S = nullptr;
    B = nullptr;
    if (Tr->Started()) Tr->Rollback();
  }
  TDA_Query* NewQuery(const String& Sql, const String& Table, const String& Cols,
                      const String& Sets, bool WholeRows) {
    TDA_Query* Q = KeyedQuery(Sql);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + Table + u" (" + Cols + u") VALUES (:" + Cols +
                               u")");
    Q->GetEditSQL()->SetText(u"UPDATE " + Table + u" SET " + Sets + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + Table + u" WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    Q->SetFetchWholeRows(WholeRows);
    return Q;
  }
  void OpenMaster(bool WholeRows) {
    B = NewQuery(u"SELECT ID, NAME, UP FROM ORGS ORDER BY ID", u"ORGS", u"ID, :NAME",
                 u"ID = :ID, NAME = :NAME", WholeRows);
    B->GetInsertSQL()->SetText(u"INSERT INTO ORGS (ID, NAME) VALUES (:ID, :NAME)");
    B->Open();
  }
  // The detail DET on ORGS; SUB under DET when Deep.
  void OpenChain(bool WholeRows, bool Deep) {
    OpenMaster(WholeRows);
    D = NewQuery(u"SELECT ID, ORG, NAME FROM DET ORDER BY ID", u"DET", u"ID, :ORG, :NAME",
                 u"ID = :ID, ORG = :ORG, NAME = :NAME", WholeRows);
    S = new TDA_DataSource(Session);
    S->SetDataset(B);
    D->MasterLinks()->SetText(u"ORG=ID");
    D->SetMasterSource(S);
    D->Open();
    if (!Deep) return;
    Sub = NewQuery(u"SELECT ID, DET, NAME FROM SUB ORDER BY ID", u"SUB", u"ID, :DET, :NAME",
                   u"ID = :ID, DET = :DET, NAME = :NAME", WholeRows);
    SubSource = new TDA_DataSource(Session);
    SubSource->SetDataset(D);
    Sub->MasterLinks()->SetText(u"DET=ID");
    Sub->SetMasterSource(SubSource);
    Sub->Open();
  }
  TDA_Query* B = nullptr;
  TDA_Query* D = nullptr;
  TDA_DataSource* S = nullptr;
  TDA_Query* Sub = nullptr;
  TDA_DataSource* SubSource = nullptr;
};

// A detail row whose link the cancel takes back to another master row is the current row: its
// leave is the one move the program hears (with a detail under it, taken back ahead of the walk;
// without, by the walk), and refused it is that move only. Every change is taken back all the
// same (a cached delete among them), the refusal reaching the caller.
TEST_F(CancelLeaveRefusalsDbTest, TheCurrentRowLeavingForAnotherMasterRowIsOneMoveRefusedAlone) {
  for (const bool Deep : {false, true})
    for (const bool Refuse : {false, true})
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE(std::string(Deep ? "a detail under it" : "no detail under it") +
                     (Refuse ? ", refused" : "") + (WholeRows ? ", whole rows" : ", keys"));
        ASSERT_NO_FATAL_FAILURE(OpenChain(WholeRows, Deep));
        ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
        D->Edit();
        D->FieldByName(u"ORG")->SetAsInteger(2);
        D->Post();
        ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
        ASSERT_TRUE(D->Locate(u"ID", Variant(21), TDA_LocateOptions{}));
        D->Delete();
        ASSERT_EQ(Listed(D), "10:d10,20:d20,");
        ASSERT_TRUE(D->Locate(u"ID", Variant(10), TDA_LocateOptions{}));
        int Before = 0, After = 0;
        D->SetBeforeScroll([&](TDA_Dataset*) {
          ++Before;
          if (Refuse) throw Exception(u"scroll refused");
        });
        D->SetAfterScroll([&](TDA_Dataset*) { ++After; });
        EXPECT_EQ(Raised([&] { D->CancelUpdates(); }), Refuse ? "scroll refused" : NoException);
        scrollevents::Drop(D);
        EXPECT_EQ(Before, 1);
        EXPECT_EQ(After, Refuse ? 0 : 1);
        if (!Refuse) EXPECT_EQ(Where(D), "20");
        if (Deep && !Refuse) EXPECT_EQ(Listed(Sub), "200:s200,");
        EXPECT_FALSE(D->GetUpdatesPending());
        EXPECT_EQ(D->CachedDeleteCount(), 0);
        EXPECT_EQ(D->CachedEditCount(), 0);
        // Refused, the row stands where it stood until the master row is read again.
        if (!Refuse) EXPECT_EQ(Listed(D), "20:d20,21:d21,");
        ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
        EXPECT_EQ(Listed(D), "10:d10,");
        ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
        EXPECT_EQ(Listed(D), "20:d20,21:d21,");
        Drop();
      }
}

// The current row is the row the retaining rollback gives its records back: a Lookup of it
// (the buffer row reading it first) and the row itself answer the values it has again.
TEST_F(CancelLeaveRefusalsDbTest, TheCurrentRowAndALookupOfItAgreeAfterARetainingRollback) {
  for (const bool LookupFirst : {false, true})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(LookupFirst ? "looked up first" : "the row first") +
                   (WholeRows ? ", whole rows" : ", keys"));
      ASSERT_NO_FATAL_FAILURE(OpenMaster(WholeRows));
      ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"k");
      B->Post();
      B->ApplyUpdates();
      Tr->RollbackRetaining();
      ASSERT_TRUE(B->Active());
      EXPECT_TRUE(B->GetUpdatesPending());
      const auto Up = [&] {
        const Variant V = B->Lookup(u"ID", Variant(1), u"UP");
        return VarIsEmpty(V) || VarIsNull(V) ? std::string("-") : StringToUtf8(V.AsString());
      };
      const auto Shown = [&] {
        return StringToUtf8(B->FieldByName(u"NAME")->GetAsString()) + "/" +
               StringToUtf8(B->FieldByName(u"UP")->GetAsString());
      };
      if (LookupFirst) EXPECT_EQ(Up(), "ONE");
      EXPECT_EQ(Where(B), "1");
      EXPECT_EQ(Shown(), "k/ONE");
      EXPECT_EQ(Up(), "ONE");
      B->Next();
      B->Prior();
      EXPECT_EQ(Shown(), "k/ONE");
      Drop();
    }
}

}  // namespace
