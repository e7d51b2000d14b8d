// Counts and bookmarks of a buffered query on an embedded database: a closed, prepared query
// counts its current statement, not the one it was prepared with; with cached changes pending
// the count agrees with the rows listed, and the bookmark of a row whose key a pending edit
// changed finds that row.
#include <gtest/gtest.h>

#include <string>

#include "DA_BDataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

class PendingRowsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE RCT (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(10));"
                    "INSERT INTO RCT VALUES (1, 'a');"
                    "INSERT INTO RCT VALUES (2, 'b');"
                    "INSERT INTO RCT VALUES (3, 'c');"
                    "CREATE TABLE BIG (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(10));";
    // More rows than one fetch brings and than a key is looked up among without a hash.
    for (int i = 1; i <= 600; ++i)
      S += "INSERT INTO BIG VALUES (" + std::to_string(i * 2) + ", 'b" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
};

}  // namespace

TEST_F(PendingRowsDbTest, AClosedPreparedQueryCountsItsChangedWhereSection) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM RCT\r\nWHERE ID <= 3\r\nORDER BY ID");
  Q->Prepare();
  EXPECT_EQ(Q->RecordCount(), 3);
  Q->GetSQLSection(ssWhere)->SetText(u"WHERE ID <= 1");
  EXPECT_FALSE(Q->Active());
  EXPECT_EQ(Q->RecordCount(), 1);
  Q->Open();
  EXPECT_EQ(Q->RecordCount(), 1);
}

namespace {
// A live query over RCT with cached updates and its own DML.
TDA_Query* Cached(TDA_Query* Q) {
  Q->KeyLinks()->SetText(u"RCT.ID");
  Q->SetRequestLive(true);
  Q->GetEditSQL()->SetText(u"UPDATE RCT SET ID = :ID, N = :N WHERE ID = :OLD_ID");
  Q->GetInsertSQL()->SetText(u"INSERT INTO RCT (ID, N) VALUES (:ID, :N)");
  Q->GetDeleteSQL()->SetText(u"DELETE FROM RCT WHERE ID = :OLD_ID");
  Q->SetCachedUpdates(true);
  return Q;
}
Integer Id(TDA_Dataset* D) { return D->Fields()->ByName(u"ID")->GetAsInteger(); }
}  // namespace

TEST_F(PendingRowsDbTest, TheBookmarkOfARowWhoseKeyAPendingEditChangedFindsIt) {
  for (bool All : {false, true}) {
    SCOPED_TRACE(All);
    TDA_Query* Q = Cached(NewQuery(u"SELECT ID, N FROM RCT ORDER BY ID"));
    Q->SetSQLText(u"SELECT ID, N FROM BIG ORDER BY ID");
    Q->GetEditSQL()->SetText(u"UPDATE BIG SET ID = :ID, N = :N WHERE ID = :OLD_ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    Q->Open();
    if (All) Q->Last();
    Q->First();
    Q->Next();
    const RawByteString Old = Q->GetBookmark();
    Q->Edit();
    Q->Fields()->ByName(u"ID")->SetAsInteger(5001);
    Q->Post();
    const RawByteString B = Q->GetBookmark();
    for (int k = 0; k < 3; ++k) {
      Q->First();
      ASSERT_EQ(Id(Q), 2);
      Q->SetBookmark(B);
      EXPECT_EQ(Id(Q), 5001);
      EXPECT_EQ(Q->Fields()->ByName(u"N")->GetAsString(), u"b2");
      EXPECT_EQ(Q->GetBookmark(), B);
      // The bookmark the row had before the edit, as a grid holding it asks for it.
      Q->First();
      Q->SetBookmark(Old);
      EXPECT_EQ(Id(Q), 5001);
      EXPECT_EQ(Q->RowNum(), 2);
    }
    EXPECT_TRUE(Q->GetUpdatesPending());
    Q->CancelUpdates();
    Q->Free();
  }
}

// The count is taken on the server before the end is fetched: the pending inserts and deletes
// are what the server does not know of yet.
TEST_F(PendingRowsDbTest, TheCountWithPendingInsertsAndDeletesIsTheRowsListed) {
  TDA_Query* Q = Cached(NewQuery(u"SELECT ID, N FROM BIG ORDER BY ID"));
  Q->GetEditSQL()->SetText(u"UPDATE BIG SET ID = :ID, N = :N WHERE ID = :OLD_ID");
  Q->GetInsertSQL()->SetText(u"INSERT INTO BIG (ID, N) VALUES (:ID, :N)");
  Q->GetDeleteSQL()->SetText(u"DELETE FROM BIG WHERE ID = :OLD_ID");
  Q->KeyLinks()->SetText(u"BIG.ID");
  Q->Open();
  ASSERT_FALSE(Q->GetBufferHasEof());
  EXPECT_EQ(Q->RecordCount(), 600);
  for (Integer New : {1, 3}) {
    Q->Insert();
    Q->Fields()->ByName(u"ID")->SetAsInteger(New);
    Q->Fields()->ByName(u"N")->SetAsString(u"new");
    Q->Post();
  }
  EXPECT_EQ(Q->RecordCount(), 602);
  Q->First();
  Q->Delete();
  EXPECT_EQ(Q->RecordCount(), 601);
  Q->Refresh();
  EXPECT_EQ(Q->RecordCount(), 601);
  Q->Last();
  EXPECT_EQ(Q->RecordCount(), 601);
  EXPECT_EQ(Q->RowNum(), 601);
  // Applied but not committed: the server counts them now, and they are still pending.
  Q->ApplyUpdates();
  Q->Refresh();
  EXPECT_EQ(Q->RecordCount(), 601);
  Tr->Rollback();
}
