// A cached key edit taken back by CancelUpdates or RevertRecord, also after the rows were read again with the
// edit pending: the row is found again by its own key, by Locate and by Lookup, and shows the
// key and values the server holds; the key of the edit taken back finds nothing. On a table of
// its own and as a detail under its master row (the master cached or not), whole rows and keys
// only.
#include <gtest/gtest.h>

#include <string>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

std::string Script() {
  return "CREATE TABLE CK (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));"
         "INSERT INTO CK VALUES (10, 2, 'a');"
         "INSERT INTO CK VALUES (20, 2, 'b');"
         "INSERT INTO CK VALUES (30, 1, 'c');"
         "CREATE TABLE CM (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));"
         "INSERT INTO CM VALUES (1, 0, 'm1');"
         "INSERT INTO CM VALUES (2, 0, 'm2');";
}

// What a case does besides the key edit of row 10 to 12 (and its name to "k", or to "h", which
// the filter hides), then CancelUpdates (or the row's RevertRecord).
struct TCase {
  const char* Name;
  bool Inserts;      // two new rows (4, 5) posted before the key edit
  Integer EditOther;  // the row whose name is edited after the key edit (0: none)
  bool Refresh;       // the rows read again before CancelUpdates
  bool Hidden;        // the key edit gives the row the name the filter hides
  bool Revert = false;  // taken back by the row's RevertRecord instead of CancelUpdates
};

const TCase Cases[] = {
    {"key edit only", false, 0, false, false},
    {"key edit, read again", false, 0, true, false},
    {"key edit, another row edited", false, 20, false, false},
    {"key edit, another row edited, read again", false, 20, true, false},
    {"new rows, key edit, a new row edited", true, 4, false, false},
    {"new rows, key edit, a new row edited, read again", true, 4, true, false},
    {"key edit hiding the row", false, 0, false, true},
    {"key edit hiding the row, read again", false, 0, true, true},
    {"key edit, row reverted", false, 0, false, false, true},
    {"key edit, read again, row reverted", false, 0, true, false, true},
};

class CancelledKeyEditDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewCached(const String& T, bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, MID, NAME FROM " + T + u" ORDER BY ID");
    Q->KeyLinks()->SetText(T + u".ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + T +
                               u" (ID, MID, NAME) VALUES (:ID, :MID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE " + T +
                             u" SET ID = :ID, MID = :MID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    // Hides the rows named "h" (only a key edit gives that name).
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"NAME")->GetAsString() != u"h";
    });
    Q->SetFiltered(true);
    return Q;
  }

  // Runs the case on the open dataset D, whose rows are 10:a and 20:b (and 30:c on a table of
  // its own), and checks what CancelUpdates left.
  static void RunCase(TDA_Query* D, const TCase& C, const std::string& AllRows) {
    if (C.Inserts)
      for (Integer Id : {4, 5}) {
        D->Append();
        D->FieldByName(u"ID")->SetAsInteger(Id);
        D->FieldByName(u"MID")->SetAsInteger(2);
        D->FieldByName(u"NAME")->SetAsString(u"n");
        D->Post();
      }
    ASSERT_TRUE(rowwalks::GoTo(D, 10));
    D->Edit();
    D->FieldByName(u"ID")->SetAsInteger(12);
    D->FieldByName(u"NAME")->SetAsString(C.Hidden ? u"h" : u"k");
    D->Post();
    if (C.EditOther) {
      ASSERT_TRUE(rowwalks::GoTo(D, C.EditOther));
      D->Edit();
      D->FieldByName(u"NAME")->SetAsString(u"e");
      D->Post();
    }
    if (C.Refresh) D->Refresh();
    if (C.Revert) {
      ASSERT_TRUE(rowwalks::GoTo(D, 12));
      D->RevertRecord();
    } else {
      D->CancelUpdates();
    }
    EXPECT_FALSE(D->GetUpdatesPending());

    // Looked up first, while nothing has moved the dataset's rows since the cancel.
    const Variant Id = D->Lookup(u"ID", Variant(Integer(10)), u"ID");
    ASSERT_FALSE(VarIsEmpty(Id));
    EXPECT_EQ(Id.AsInteger(), 10);
    const Variant Name = D->Lookup(u"ID", Variant(Integer(10)), u"NAME");
    ASSERT_FALSE(VarIsEmpty(Name));
    EXPECT_EQ(StringToUtf8(Name.AsString()), "a");
    EXPECT_TRUE(VarIsEmpty(D->Lookup(u"ID", Variant(Integer(12)), u"ID")));

    D->First();
    EXPECT_TRUE(D->Locate(u"ID", Variant(Integer(10)), {}));
    EXPECT_EQ(rowwalks::Where(D), "10");
    EXPECT_EQ(StringToUtf8(D->FieldByName(u"NAME")->GetAsString()), "a");
    EXPECT_FALSE(D->Locate(u"ID", Variant(Integer(12)), {}));
    EXPECT_EQ(rowwalks::Where(D), "10");
    EXPECT_EQ(rowwalks::Listed(D), AllRows);
  }
};

TEST_F(CancelledKeyEditDbTest, RowFoundByItsOwnKeyAfterTheKeyEditIsCancelled) {
  for (bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", key mode"));
      TDA_Query* Q = NewCached(u"CK", WholeRows);
      Q->Open();
      RunCase(Q, C, "10:a,20:b,30:c,");
      delete Q;
      Tr->Rollback();
    }
}

TEST_F(CancelledKeyEditDbTest, DetailRowFoundByItsOwnKeyAfterTheKeyEditIsCancelled) {
  for (bool WholeRows : {true, false})
    for (bool MasterCached : {true, false})
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", key mode") +
                     (MasterCached ? ", master cached" : ""));
        TDA_Query* M = NewCached(u"CM", WholeRows);
        M->SetFiltered(false);
        M->SetCachedUpdates(MasterCached);
        auto* Src = new TDA_DataSource(Session);
        Src->SetDataset(M);
        TDA_Query* D = NewCached(u"CK", WholeRows);
        D->MasterLinks()->SetText(u"MID=ID");
        D->SetMasterSource(Src);
        M->Open();
        D->Open();
        ASSERT_TRUE(rowwalks::GoTo(M, 2));
        RunCase(D, C, "10:a,20:b,");
        delete D;
        delete Src;
        delete M;
        Tr->Rollback();
      }
}

}  // namespace
