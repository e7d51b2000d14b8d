// Counts and bookmarks of a buffered query on an embedded database: a closed, prepared query
// counts its current statement, not the one it was prepared with; with cached changes pending
// the count agrees with the rows listed, and the bookmark of a row whose key a pending edit
// changed finds that row. Rows read again (Close+Open, Refresh, a commit or rollback) show what
// they are: no empty row for a posted insert or a cached delete, the server's values for rows
// without a pending change, a reverted key edit's own key, a key edit's filter; Locate and
// Lookup find rows only by the values they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Query.h"
#include "live_tables.h"
#include "query_db_fixture.h"

namespace {

class PendingRowsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE RCT (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(10));"
        "INSERT INTO RCT VALUES (1, 'a');"
        "INSERT INTO RCT VALUES (2, 'b');"
        "INSERT INTO RCT VALUES (3, 'c');"
        "CREATE TABLE BIG (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(10));"
        "CREATE TABLE KM (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, N VARCHAR(10));"
        "CREATE TABLE KO (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, N VARCHAR(10));";
    // ID:V:N rows 2:1:b, 4:1:d, 6:1:f, 8:1:h; KO is the same for the cases that commit.
    for (const char* T : {"KM", "KO"})
      for (int i = 1; i <= 4; ++i)
        S += std::string("INSERT INTO ") + T + " VALUES (" + std::to_string(i * 2) + ", 1, '" +
             char('a' + i * 2 - 1) + "');";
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

namespace {
// A live query over one of the ID/V/N tables (or BIG, without V), in whole rows or key mode.
TDA_Query* Live(TDA_Query* Q, const String& T, bool KeyMode, bool Cache) {
  const bool V = T != u"BIG";
  Q->KeyLinks()->SetText(T + u".ID");
  Q->SetRequestLive(true);
  Q->SetFetchWholeRows(!KeyMode);
  Q->GetEditSQL()->SetText(u"UPDATE " + T + u" SET ID = :ID, " + (V ? u"V = :V, " : u"") +
                           u"N = :N WHERE ID = :OLD_ID");
  Q->GetInsertSQL()->SetText(
      u"INSERT INTO " + T +
      (V ? u" (ID, V, N) VALUES (:ID, :V, :N)" : u" (ID, N) VALUES (:ID, :N)"));
  Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
  Q->SetCachedUpdates(Cache);
  return Q;
}
// The rows a walk from the first to the end shows, as "ID:N" (an empty row shows ":").
std::vector<std::string> Listed(TDA_Dataset* D) {
  std::vector<std::string> R;
  D->First();
  while (!D->Eof()) {
    TDA_Column* I = D->Fields()->ByName(u"ID");
    R.push_back((I->IsNull() ? std::string() : std::to_string(I->GetAsInteger())) + ":" +
                StringToUtf8(D->Fields()->ByName(u"N")->GetAsString()));
    D->Next();
  }
  return R;
}
using TRows = std::vector<std::string>;
}  // namespace

// An insert posted among rows the buffer has not fetched yet is listed where it was made; when
// the fetch reaches its key, the row is not added again and no row goes missing or shows empty.
TEST_F(PendingRowsDbTest, APostedInsertAmongRowsNotFetchedYetIsListedOnceAndHidesNoRow) {
  for (bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode);
    TDA_Query* Q = Live(NewQuery(u"SELECT ID, N FROM BIG ORDER BY ID"), u"BIG", KeyMode, false);
    Q->Open();
    ASSERT_LT(Q->GetBufferRowCount(), 400);
    Q->Insert();
    Q->Fields()->ByName(u"ID")->SetAsInteger(1001);
    Q->Fields()->ByName(u"N")->SetAsString(u"new");
    Q->Post();
    TRows Want;
    for (int i = 1; i <= 600; ++i) Want.push_back(std::to_string(i * 2) + ":b" + std::to_string(i));
    Want.insert(Want.begin(), "1001:new");  // where it was inserted: before the first row
    const TRows Got = Listed(Q);
    const auto Diff = std::mismatch(Got.begin(), Got.end(), Want.begin(), Want.end());
    EXPECT_TRUE(Diff.first == Got.end() && Diff.second == Want.end())
        << "row " << (Diff.first - Got.begin()) << ": "
        << (Diff.first == Got.end() ? "end" : *Diff.first) << " instead of "
        << (Diff.second == Want.end() ? "end" : *Diff.second);
    EXPECT_EQ(Q->RecordCount(), 601);
    EXPECT_EQ(Q->GetBufferRowCount(), 601);
    Q->Free();
    Tr->Rollback();
  }
}

// Key mode and whole rows with cached updates: a row deleted in the cache stays hidden when the
// rows are read again; no empty row takes its place or comes at the end.
TEST_F(PendingRowsDbTest, ARowDeletedInTheCacheStaysHiddenWhenTheRowsAreReadAgain) {
  for (bool KeyMode : {false, true})
    for (Integer Gone : {2, 4, 8}) {
      SCOPED_TRACE(std::to_string(KeyMode) + " delete " + std::to_string(Gone));
      TDA_Query* Q = Live(NewQuery(u"SELECT ID, V, N FROM KM ORDER BY ID"), u"KM", KeyMode, true);
      Q->Open();
      ASSERT_TRUE(Q->Locate(u"ID", Variant(Gone), {}));
      Q->Delete();
      TRows Want{"2:b", "4:d", "6:f", "8:h"};
      Want.erase(
          std::find(Want.begin(), Want.end(), std::to_string(Gone) + ":" + char('a' + Gone - 1)));
      for (int Way = 0; Way < 2; ++Way) {
        if (Way == 0) {
          Q->Close();
          Q->Open();
        } else {
          Q->Refresh();
        }
        EXPECT_EQ(Listed(Q), Want) << Way;
        EXPECT_EQ(Q->RecordCount(), 3) << Way;
      }
      Q->CancelUpdates();
      Q->Free();
    }
}

// Key mode with a cached edit pending: when the rows are read again, the other rows show what
// the server holds now (another attachment's committed change), not what they showed before.
TEST_F(PendingRowsDbTest, ReadAgainWithACachedEditPendingTheOtherRowsShowTheServersValues) {
  TDA_Transaction* T2 = nullptr;
  TDA_Database* Cn2 = Connect(T2);
  const auto Other = [&](const String& Sql) { livetables::RunCommitted(Session, Cn2, T2, Sql); };
  for (bool KeyMode : {false, true})
    for (int Way = 0; Way < 3; ++Way) {
      SCOPED_TRACE(std::to_string(KeyMode) + " way " + std::to_string(Way));
      TDA_Query* Q = Live(NewQuery(u"SELECT ID, V, N FROM KO ORDER BY ID"), u"KO", KeyMode, true);
      Q->Open();
      Q->Edit();
      Q->Fields()->ByName(u"N")->SetAsString(u"e");
      Q->Post();
      Listed(Q);  // every row has been shown once
      Other(u"UPDATE KO SET N = 'OTHER' WHERE ID = 4");
      if (Way == 0) {
        Q->Close();
      } else if (Way == 1) {
        Tr->Commit();
        Q->Close();
      } else {
        Q->ApplyUpdates();
        Tr->Rollback();
        Q->Close();
      }
      Q->Open();
      EXPECT_EQ(Listed(Q), (TRows{"2:e", "4:OTHER", "6:f", "8:h"}));
      Q->CancelUpdates();
      Q->Free();
      Other(u"UPDATE KO SET N = 'd' WHERE ID = 4");
    }
}

// A key edit reverted, then another cached change of the same row: the row shows that change
// after the rows are read again, and applying writes it once.
TEST_F(PendingRowsDbTest, AChangeAfterARevertedKeyEditShowsAfterReadingAgainAndIsWrittenOnce) {
  for (bool KeyMode : {false, true})
    for (bool Delete : {false, true}) {
      SCOPED_TRACE(std::to_string(KeyMode) + (Delete ? " delete" : " edit"));
      TDA_Query* Q = Live(NewQuery(u"SELECT ID, V, N FROM KM ORDER BY ID"), u"KM", KeyMode, true);
      Q->Open();
      ASSERT_TRUE(Q->Locate(u"ID", Variant(4), {}));
      Q->Edit();
      Q->Fields()->ByName(u"ID")->SetAsInteger(5);
      Q->Post();
      Q->RevertRecord();
      EXPECT_EQ(Listed(Q), (TRows{"2:b", "4:d", "6:f", "8:h"}));
      ASSERT_TRUE(Q->Locate(u"ID", Variant(4), {}));
      if (Delete) {
        Q->Delete();
      } else {
        Q->Edit();
        Q->Fields()->ByName(u"N")->SetAsString(u"z");
        Q->Post();
      }
      Q->Close();
      Q->Open();
      const TRows Want = Delete ? TRows{"2:b", "6:f", "8:h"} : TRows{"2:b", "4:z", "6:f", "8:h"};
      EXPECT_EQ(Listed(Q), Want);
      Q->ApplyUpdates();
      Q->CommitUpdates();
      Q->Close();
      Q->Open();
      EXPECT_EQ(Listed(Q), Want);
      Q->Free();
      Tr->Rollback();
    }
}

// Key mode and whole rows with cached updates and a filter: a key edit that moved the row into
// the hidden range keeps it hidden when the rows are read again.
TEST_F(PendingRowsDbTest, ACachedKeyEditIntoTheFilteredRangeStaysHiddenWhenReadAgain) {
  for (bool KeyMode : {false, true})
    for (int Way = 0; Way < 3; ++Way) {
      SCOPED_TRACE(std::to_string(KeyMode) + " way " + std::to_string(Way));
      TDA_Query* Q = Live(NewQuery(u"SELECT ID, V, N FROM KM ORDER BY ID"), u"KM", KeyMode, true);
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"V")->GetAsInteger() != 8;
      });
      Q->SetFiltered(true);
      Q->Open();
      ASSERT_TRUE(Q->Locate(u"ID", Variant(4), {}));
      Q->Edit();
      Q->Fields()->ByName(u"ID")->SetAsInteger(9);
      Q->Fields()->ByName(u"V")->SetAsInteger(8);
      Q->Post();
      EXPECT_EQ(Listed(Q), (TRows{"2:b", "6:f", "8:h"}));
      if (Way == 0) {
        Q->Refresh();
      } else if (Way == 1) {
        Q->Close();
        Q->Open();
      } else {
        Q->ApplyUpdates();
        Tr->Rollback();
        if (!Q->Active()) Q->Open();
      }
      EXPECT_EQ(Listed(Q), (TRows{"2:b", "6:f", "8:h"}));
      Q->CancelUpdates();
      Q->Free();
      Tr->Rollback();
    }
}

// Locate and Lookup go by the values a row shows: a row whose cached change replaced a value is
// not found by the value it had (which the server still holds), a row deleted in the cache or
// hidden by the filter is found by neither, and the changed values find their rows, also when
// the rows were read again and the changed row is not fetched yet.
TEST_F(PendingRowsDbTest, LocateAndLookupFindRowsOnlyByTheValuesTheyShow) {
  struct TCase {
    const char* Change;
    const char16_t* Field;
    Variant Old, New;  // New unassigned: the row is gone from the list
    Integer Id;        // the row's ID once changed
  } Cases[] = {
      {"edit N", u"N", Variant(u"f"), Variant(u"z"), 6},
      {"edit key", u"ID", Variant(4), Variant(9), 9},
      {"delete", u"N", Variant(u"f"), Variant(), 6},
      {"delete key", u"ID", Variant(6), Variant(), 6},
      {"filter", u"N", Variant(u"h"), Variant(), 8},
      {"filter key", u"ID", Variant(8), Variant(), 8},
  };
  for (bool KeyMode : {false, true})
    for (int Way = 0; Way < 3; ++Way)  // as they are, all fetched, read again
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::to_string(KeyMode) + std::to_string(Way) + " " + C.Change);
        TDA_Query* Q = Live(NewQuery(u"SELECT ID, V, N FROM KM ORDER BY ID"), u"KM", KeyMode, true);
        Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          Accept = R->ByName(u"V")->GetAsInteger() != 8;
        });
        Q->SetFiltered(true);
        Q->Open();
        const std::string Ch = C.Change;
        ASSERT_TRUE(Q->Locate(u"ID", Variant(Ch.rfind("edit key", 0) == 0 ? 4 : C.Id), {}));
        if (Ch == "edit N") {
          Q->Edit();
          Q->Fields()->ByName(u"N")->SetAsString(u"z");
          Q->Post();
        } else if (Ch == "edit key") {
          Q->Edit();
          Q->Fields()->ByName(u"ID")->SetAsInteger(9);
          Q->Post();
        } else if (Ch.rfind("delete", 0) == 0) {
          Q->Delete();
        } else {
          Q->Edit();
          Q->Fields()->ByName(u"V")->SetAsInteger(8);
          Q->Post();
        }
        if (Way == 1) Q->Last();
        if (Way == 2) {
          Q->Close();
          Q->Open();
        }
        Q->First();
        EXPECT_FALSE(Q->Locate(C.Field, C.Old, {}));
        EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 2);  // not moved
        EXPECT_TRUE(VarIsEmpty(Q->Lookup(C.Field, C.Old, u"ID")));
        if (!VarIsEmpty(C.New)) {
          EXPECT_TRUE(Q->Locate(C.Field, C.New, {}));
          EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), C.Id);
          Q->First();
          EXPECT_EQ(Q->Lookup(C.Field, C.New, u"ID").AsInteger(), C.Id);
        }
        Q->CancelUpdates();
        Q->Free();
      }
  // A row far down, edited in the cache and not fetched again after a re-read.
  for (bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode);
    TDA_Query* Q = Live(NewQuery(u"SELECT ID, N FROM BIG ORDER BY ID"), u"BIG", KeyMode, true);
    Q->Open();
    ASSERT_TRUE(Q->Locate(u"ID", Variant(800), {}));
    Q->Edit();
    Q->Fields()->ByName(u"N")->SetAsString(u"zz");
    Q->Post();
    Q->Close();
    Q->Open();
    ASSERT_FALSE(Q->GetBufferHasEof());
    EXPECT_EQ(Q->Lookup(u"N", Variant(u"zz"), u"ID").AsInteger(), 800);
    EXPECT_TRUE(Q->Locate(u"N", Variant(u"zz"), {}));
    EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 800);
    Q->First();
    EXPECT_FALSE(Q->Locate(u"N", Variant(u"b400"), {}));
    EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 2);
    Q->CancelUpdates();
    Q->Free();
  }
}

// Cancelling the cached insert that was the only row buffered (a refresh read the rows again up
// to it) leaves the server's rows listed: the dataset does not look empty.
TEST_F(PendingRowsDbTest, CancellingTheOnlyRowBufferedLeavesTheServersRowsListed) {
  for (bool KeyMode : {false, true})
    for (bool Filter : {false, true}) {
      SCOPED_TRACE(std::to_string(KeyMode) + std::to_string(Filter));
      TDA_Query* Q = Live(NewQuery(u"SELECT ID, V, N FROM KM ORDER BY ID"), u"KM", KeyMode, true);
      if (Filter) {
        Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          Accept = R->ByName(u"ID")->GetAsInteger() != 2;
        });
        Q->SetFiltered(true);
      }
      Q->Open();
      Q->Insert();
      Q->Fields()->ByName(u"ID")->SetAsInteger(1);
      Q->Fields()->ByName(u"N")->SetAsString(u"a");
      Q->Post();
      Q->Refresh();
      ASSERT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 1);
      Q->CancelUpdates();
      EXPECT_FALSE(Q->Eof() && Q->Bof());
      EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), Filter ? 4 : 2);
      const TRows All = Filter ? TRows{"4:d", "6:f", "8:h"} : TRows{"2:b", "4:d", "6:f", "8:h"};
      EXPECT_EQ(Listed(Q), All);
      Q->Free();
    }
}
