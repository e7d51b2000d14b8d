// Refreshing a buffered query: where each refresh action puts the dataset, and what the refresh
// answers (true only when it found the row it was to keep, shown, neither before the first row
// nor after the last), after another statement changed the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "query_db_fixture.h"

namespace {

class RefreshStepsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string Script = "CREATE TABLE RS (ID INTEGER NOT NULL PRIMARY KEY);";
    for (int i = 10; i <= 100; i += 10) Script += "INSERT INTO RS VALUES (" + std::to_string(i) + ");";
    CreateDatabase({.Script = Script});
  }
  TDA_Query* OnId(Integer Id) {
    TDA_Query* Q = NewQuery(u"SELECT ID FROM RS ORDER BY ID");
    Q->KeyLinks()->SetText(u"ID");
    Q->Open();
    while (!Q->Eof() && this->Id(Q) != Id) Q->Next();
    return Q;
  }
  static Integer Id(TDA_Query* Q) { return Q->FieldByName(u"ID")->GetAsInteger(); }
};

enum TCall { cRefresh, cRefreshKeysOn20, cRefreshRows };

struct TRefreshCase {
  const char* Name;
  TDA_RefreshAction Action;
  TCall Call;
  Integer From;         // the row's ID before
  const char16_t* Sql;  // run before the refresh (empty: nothing)
  Integer Id;           // the row shown after (0: not checked)
  bool Result;
};

const TRefreshCase RefreshCases[] = {
    {"open: back to the first row", raOpen, cRefresh, 70, u"", 10, true},
    {"row number kept, a row in front gone", raKeepRowNum, cRefresh, 70,
     u"DELETE FROM RS WHERE ID = 10", 80, true},
    {"row number kept, two rows in front more", raKeepRowNum, cRefresh, 70,
     u"INSERT INTO RS VALUES (1); INSERT INTO RS VALUES (2)", 50, true},
    {"row number kept, that row number gone", raKeepRowNum, cRefresh, 100,
     u"DELETE FROM RS WHERE ID >= 90", 0, false},
    {"data position kept, a row in front gone", raKeepDataPos, cRefresh, 70,
     u"DELETE FROM RS WHERE ID = 10", 70, true},
    {"data position kept, the row gone", raKeepDataPos, cRefresh, 70,
     u"DELETE FROM RS WHERE ID = 70", 80, false},
    {"data position kept, the last row gone", raKeepDataPos, cRefresh, 100,
     u"DELETE FROM RS WHERE ID = 100", 10, false},
    {"data position or row number, the row gone", raKeepDataPosOrRowNum, cRefresh, 70,
     u"DELETE FROM RS WHERE ID = 70", 80, false},
    {"data position or row number, the last row gone", raKeepDataPosOrRowNum, cRefresh, 100,
     u"DELETE FROM RS WHERE ID = 100", 90, false},
    {"data position kept, every row gone", raKeepDataPos, cRefresh, 70, u"DELETE FROM RS", 0,
     false},
    {"keys at a bookmark, data position", raKeepDataPos, cRefreshKeysOn20, 70, u"", 20, true},
    {"keys at a bookmark, row number wins", raKeepRowNum, cRefreshKeysOn20, 70, u"", 70, true},
    {"rows only: the cursor stays", raOpen, cRefreshRows, 70, u"", 70, true},
};

}  // namespace

TEST_F(RefreshStepsDbTest, EachRefreshActionLandsAndAnswersAsAsked) {
  for (const TRefreshCase& C : RefreshCases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = OnId(20);
    const RawByteString On20 = Q->GetBookmark();
    Q->SetRefreshAction(C.Action);
    while (!Q->Eof() && Id(Q) != C.From) Q->Next();
    ASSERT_EQ(Id(Q), C.From);
    if (*C.Sql) {
      String Sql = C.Sql;
      for (std::size_t At; (At = Sql.find(u"; ")) != String::npos; Sql.erase(0, At + 2))
        Run(Sql.substr(0, At));
      Run(Sql);
    }
    bool Result = false;
    switch (C.Call) {
      case cRefresh: Result = Q->Refresh(); break;
      case cRefreshKeysOn20: Result = Q->RefreshKeys(On20); break;
      case cRefreshRows: Result = Q->RefreshRows(); break;
    }
    EXPECT_EQ(Result, C.Result);
    EXPECT_TRUE(Q->Active());
    if (C.Id) {
      ASSERT_FALSE(Q->Eof());
      EXPECT_EQ(Id(Q), C.Id);
    }
    delete Q;
    Tr->Rollback();
  }
}

// A closed query has nothing to refresh.
TEST_F(RefreshStepsDbTest, AClosedQueryAnswersFalse) {
  TDA_Query* Q = OnId(20);
  Q->Close();
  EXPECT_FALSE(Q->Refresh());
  EXPECT_FALSE(Q->RefreshKeys(RawByteString()));
  EXPECT_FALSE(Q->RefreshRows());
  EXPECT_FALSE(Q->Active());
  delete Q;
}

// ---- Refreshing with cached changes pending --------------------------------------------------

namespace {

class CachedRefreshDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string Script = "CREATE TABLE CR (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10));";
    for (int i = 10; i <= 100; i += 10)
      Script += "INSERT INTO CR VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
    CreateDatabase({.Script = Script});
  }
  TDA_BDataset* Cached(TDA_RefreshAction Action) {
    auto* D = new TDA_BDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, NAME FROM CR ORDER BY ID");
    D->KeyLinks()->SetText(u"CR.ID");
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    D->SetRefreshAction(Action);
    D->Open();
    return D;
  }
  static bool GoTo(TDA_BDataset* D, Integer Id) {
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == Id) return true;
    return false;
  }
  static Integer Id(TDA_BDataset* D) { return D->FieldByName(u"ID")->GetAsInteger(); }
  static Integer Id2(TDA_Query* Q) { return Q->FieldByName(u"ID")->GetAsInteger(); }
  static std::vector<Integer> Walk(TDA_BDataset* D) {
    std::vector<Integer> R;
    for (D->First(); !D->Eof(); D->Next()) R.push_back(Id(D));
    return R;
  }
};

enum TPending { pEditName, pDelete10, pDelete70, pInsert, pInsertApplied, pEditApplied };

struct TCachedRefreshCase {
  const char* Name;
  TDA_RefreshAction Action;
  TPending Pending;
  bool CloseOpen;       // close and open instead of a refresh
  Integer IdAfter;      // the row shown after (the row the change left current)
  Integer Count;        // rows listed
};

const TCachedRefreshCase CachedRefreshCases[] = {
    {"edit, data position", raKeepDataPos, pEditName, false, 70, 10},
    {"edit, row number", raKeepRowNum, pEditName, false, 70, 10},
    {"delete in front, data position", raKeepDataPos, pDelete10, false, 70, 9},
    {"delete in front, row number", raKeepRowNum, pDelete10, false, 70, 9},
    {"delete of the row, data position", raKeepDataPos, pDelete70, false, 80, 9},
    {"delete of the row, row number", raKeepRowNum, pDelete70, false, 80, 9},
    {"new row, data position", raKeepDataPos, pInsert, false, 55, 11},
    {"new row, close and open", raKeepDataPos, pInsert, true, 0, 11},
    {"applied new row, data position", raKeepDataPos, pInsertApplied, false, 55, 11},
    {"applied new row, close and open", raKeepDataPos, pInsertApplied, true, 0, 11},
    {"applied edit, data position", raKeepDataPos, pEditApplied, false, 70, 10},
};

}  // namespace

// The rows a refresh lists, and the row it keeps, with a change pending in the cache: a pending
// row is listed once, a deleted one not at all, and the row that was current stays current.
TEST_F(CachedRefreshDbTest, ARefreshKeepsTheCachedRowsAndThePosition) {
  for (const TCachedRefreshCase& C : CachedRefreshCases) {
    SCOPED_TRACE(C.Name);
    TDA_BDataset* D = Cached(C.Action);
    ASSERT_TRUE(GoTo(D, 70));
    switch (C.Pending) {
      case pEditName:
      case pEditApplied:
        D->Edit();
        D->FieldByName(u"NAME")->SetAsString(u"edited");
        D->Post();
        break;
      case pDelete10:
        ASSERT_TRUE(GoTo(D, 10));
        D->Delete();
        ASSERT_TRUE(GoTo(D, 70));
        break;
      case pDelete70:
        D->Delete();
        break;
      case pInsert:
      case pInsertApplied:
        D->Insert();
        D->FieldByName(u"ID")->SetAsInteger(55);
        D->FieldByName(u"NAME")->SetAsString(u"new");
        D->Post();
        break;
    }
    if (C.Pending == pInsertApplied || C.Pending == pEditApplied) D->ApplyUpdates();
    const Integer Before = Id(D);
    ASSERT_EQ(Before, C.IdAfter ? C.IdAfter : Before);
    if (C.CloseOpen) {
      D->Close();
      D->Open();
    } else {
      D->Refresh();
    }
    ASSERT_TRUE(D->Active());
    if (C.IdAfter) {
      ASSERT_FALSE(D->Eof());
      EXPECT_EQ(Id(D), C.IdAfter);
      if (C.Pending == pEditName || C.Pending == pEditApplied)
        EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"edited");
    }
    const std::vector<Integer> Rows = Walk(D);
    EXPECT_EQ(static_cast<Integer>(Rows.size()), C.Count);
    EXPECT_EQ(D->RecordCount(), C.Count);
    for (Integer Gone : {C.Pending == pDelete10 ? 10 : 0, C.Pending == pDelete70 ? 70 : 0})
      if (Gone) EXPECT_EQ(std::count(Rows.begin(), Rows.end(), Gone), 0);
    if (C.Pending == pInsert || C.Pending == pInsertApplied)
      EXPECT_EQ(std::count(Rows.begin(), Rows.end(), 55), 1);
    D->CancelUpdates();
    delete D;
    Tr->Rollback();
  }
}

// A parameter changed on an open query reopens it once from its first row, whatever the refresh
// action says (the row it was on belongs to the rows of the old value), and the scroll handlers
// hear of it once.
TEST_F(RefreshStepsDbTest, AParameterChangeReopensAtTheFirstRowForEveryAction) {
  for (TDA_RefreshAction Action : {raOpen, raKeepRowNum, raKeepDataPos, raKeepDataPosOrRowNum}) {
    for (bool Buffered : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(Action)) + (Buffered ? " buffered" : " query"));
      TDA_Dataset* D;
      if (Buffered) {
        auto* B = new TDA_BDataset(Session);
        B->SetConnection(Db);
        B->SetTransaction(Tr);
        D = B;
      } else {
        D = NewQuery(u"");
      }
      D->SetSQLText(u"SELECT ID FROM RS WHERE ID > :MIN ORDER BY ID");
      D->KeyLinks()->SetText(u"ID");
      D->SetRefreshAction(Action);
      D->SetRefreshOnParamChange(true);
      D->ParamByName(u"MIN")->SetAsInteger(0);
      D->Open();
      while (!D->Eof() && D->FieldByName(u"ID")->GetAsInteger() != 70) D->Next();
      ASSERT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 70);
      int Executes = 0, Scrolls = 0;
      D->SetBeforeExecute([&](TObject*) { ++Executes; });
      D->SetAfterScroll([&](TDA_Dataset*) { ++Scrolls; });
      D->ParamByName(u"MIN")->SetAsInteger(30);
      EXPECT_EQ(Executes, 1);
      EXPECT_EQ(Scrolls, 1);
      ASSERT_TRUE(D->Active());
      EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 40);
      EXPECT_EQ(D->RecordCount(), 7);
      delete D;
      Tr->Rollback();
    }
  }
}

// Closing with a row still being edited: a plain close posts the row, a close forced by the
// transaction's rollback lets it go (posting it into a transaction about to be undone would
// only report errors of a row nobody keeps).
TEST_F(RefreshStepsDbTest, AnEditOpenAtCloseIsPostedUnlessTheTransactionRollsBack) {
  Run(u"CREATE TABLE RE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10))");
  Tr->Commit();
  Run(u"INSERT INTO RE VALUES (1, 'one')");
  Tr->Commit();
  for (bool RollBack : {false, true}) {
    SCOPED_TRACE(RollBack ? "rollback" : "close");
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RE");
    Q->KeyLinks()->SetText(u"ID");
    Q->SetRequestLive(true);
    Q->Open();
    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(u"typed");
    int Posts = 0, Cancels = 0;
    Q->SetBeforePost([&](TDA_Dataset*) { ++Posts; });
    Q->SetBeforeCancel([&](TDA_Dataset*) { ++Cancels; });
    if (RollBack)
      Tr->Rollback();
    else
      Q->Close();
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(Posts, RollBack ? 0 : 1);
    EXPECT_EQ(Cancels, RollBack ? 1 : 0);
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
  Run(u"DROP TABLE RE");
  Tr->Commit();
}

// A refresh of a filtered buffer with a cached delete: row numbers count the rows shown, so the
// row number kept and the row kept are the same row; a row another statement changed so that
// the filter hides it is gone for a refresh that keeps the data position.
TEST_F(CachedRefreshDbTest, ARefreshOfAFilteredBufferCountsTheRowsShown) {
  const struct {
    const char* Name;
    TDA_RefreshAction Action;
    const char16_t* Sql;
    Integer IdAfter;
    bool Result;
  } Cases[] = {
      {"row number", raKeepRowNum, u"", 70, true},
      {"data position", raKeepDataPos, u"", 70, true},
      {"data position, row now filtered", raKeepDataPos,
       u"UPDATE CR SET NAME = 'hide' WHERE ID = 70", 80, false},
      {"data position or row number, row now filtered", raKeepDataPosOrRowNum,
       u"UPDATE CR SET NAME = 'hide' WHERE ID = 70", 80, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_BDataset* D = Cached(C.Action);
    D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* Row, bool& Accept) {
      const Integer Id = Row->ByName(u"ID")->GetAsInteger();
      Accept = Id != 20 && Id != 40 && Row->ByName(u"NAME")->GetAsString() != u"hide";
    });
    D->SetFiltered(true);
    ASSERT_TRUE(GoTo(D, 10));
    D->Delete();
    ASSERT_TRUE(GoTo(D, 70));
    const Integer RowNum = D->GetRowNum();
    EXPECT_EQ(RowNum - D->GetBofRowNum(), 4);  // 30, 50, 60, 70
    if (*C.Sql) Run(C.Sql);
    EXPECT_EQ(D->Refresh(), C.Result);
    ASSERT_FALSE(D->Eof());
    EXPECT_EQ(Id(D), C.IdAfter);
    if (C.Result) EXPECT_EQ(D->GetRowNum(), RowNum);
    const std::vector<Integer> Shown = C.IdAfter == 70
                                           ? std::vector<Integer>{30, 50, 60, 70, 80, 90, 100}
                                           : std::vector<Integer>{30, 50, 60, 80, 90, 100};
    EXPECT_EQ(Walk(D), Shown);
    D->CancelUpdates();
    delete D;
    Tr->Rollback();
  }
}

// Opening at a bookmark with a row number to fall back on: the bookmarked row when it is there,
// else the row at that number, else the last row; without a row number the first row.
TEST_F(RefreshStepsDbTest, OpeningAtABookmarkFallsBackOnTheRowNumber) {
  const struct {
    const char* Name;
    Integer Marked;       // the bookmarked row's ID
    bool GiveRowNum;      // its row number given too
    const char16_t* Sql;  // run while closed
    Integer IdAfter;
  } Cases[] = {
      {"row there", 70, true, u"", 70},
      {"row gone", 70, true, u"DELETE FROM RS WHERE ID = 70", 80},
      {"row gone, no row number", 70, false, u"DELETE FROM RS WHERE ID = 70", 10},
      {"last rows gone", 100, true, u"DELETE FROM RS WHERE ID >= 90", 80},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = OnId(C.Marked);
    ASSERT_EQ(Id(Q), C.Marked);
    const RawByteString B = Q->GetBookmark();
    const Integer N = Q->GetRowNum();
    Q->Close();
    if (*C.Sql) Run(C.Sql);
    Q->Open(B, String(), C.GiveRowNum ? N : DA_NoRowNum);
    ASSERT_TRUE(Q->Active());
    ASSERT_FALSE(Q->Eof());
    EXPECT_EQ(Id(Q), C.IdAfter);
    delete Q;
    Tr->Rollback();
  }
}

// A fetch aborted while the refresh finds its row again ends the repositioning: the refresh
// answers false.
TEST_F(RefreshStepsDbTest, AnAbortedFetchEndsTheRefreshWithFalse) {
  for (TDA_RefreshAction Action : {raKeepRowNum, raKeepDataPos}) {
    SCOPED_TRACE(static_cast<int>(Action));
    TDA_Query* Q = OnId(70);
    Q->SetRefreshAction(Action);
    bool Abort = true;
    Q->SetAfterFetchRow([&](TDA_Dataset* D) {
      if (Abort) {
        Abort = false;
        D->AbortFetching(true);
      }
    });
    EXPECT_FALSE(Q->Refresh());
    EXPECT_FALSE(Abort);
    delete Q;
    Tr->Rollback();
  }
}

// A cursor that keeps only its latest row: rows edited or deleted in the cache leave the buffer
// as the cursor moves on, with their changes, and an apply still writes every one of them.
TEST_F(CachedRefreshDbTest, AOneWayCursorKeepsTheChangesOfRowsItLeftBehind) {
  auto* D = new TDA_BDataset(Session);
  D->SetConnection(Db);
  D->SetTransaction(Tr);
  D->SetSQLText(u"SELECT ID, NAME FROM CR ORDER BY ID");
  D->KeyLinks()->SetText(u"CR.ID");
  D->SetRequestLive(true);
  D->SetUnidirectional(true);
  D->SetCachedUpdates(true);
  D->Open();
  ASSERT_EQ(Id(D), 10);
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"edited");
  D->Post();
  D->Next();
  ASSERT_EQ(Id(D), 20);
  D->Delete();
  ASSERT_FALSE(D->Eof());
  Integer Last = 0;
  for (; !D->Eof(); D->Next()) Last = Id(D);
  EXPECT_EQ(Last, 100);
  EXPECT_TRUE(D->GetUpdatesPending());
  D->ApplyUpdates();
  D->CommitUpdates();
  EXPECT_FALSE(D->GetUpdatesPending());
  delete D;
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM CR WHERE ID <= 20 ORDER BY ID");
  Q->Open();
  ASSERT_FALSE(Q->Eof());
  EXPECT_EQ(Id2(Q), 10);
  EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"edited");
  Q->Next();
  EXPECT_TRUE(Q->Eof());
  delete Q;
  Tr->Rollback();
}

// Giving the server resources back fetches every row first, so that the rows stay there to move
// over, and a refresh afterwards prepares and opens the query again at the row it was on.
TEST_F(RefreshStepsDbTest, FreeingServerResourcesKeepsTheRowsAndARefreshStillWorks) {
  for (TDA_RefreshAction Action : {raKeepRowNum, raKeepDataPos}) {
    SCOPED_TRACE(static_cast<int>(Action));
    TDA_Query* Q = OnId(30);
    Q->SetRefreshAction(Action);
    Q->FreeServerResources();
    EXPECT_FALSE(Q->TDA_Dataset::GetCursorIsOpen());
    EXPECT_EQ(Id(Q), 30);
    std::vector<Integer> Ids;
    for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Id(Q));
    EXPECT_EQ(Ids.size(), 10u);
    Q->First();
    Q->Next();
    Q->Next();
    ASSERT_EQ(Id(Q), 30);
    EXPECT_TRUE(Q->Refresh());
    EXPECT_EQ(Id(Q), 30);
    // Freed again, the query also closes and opens as any other.
    Q->FreeServerResources();
    Q->Close();
    EXPECT_FALSE(Q->Active());
    Q->Open();
    ASSERT_TRUE(Q->Active());
    EXPECT_EQ(Id(Q), 10);
    EXPECT_EQ(Q->RecordCount(), 10);
    delete Q;
    Tr->Rollback();
  }
}

// A refresh while a row is being edited posts the row first (into the cache here) and comes
// back to it, showing the value typed.
TEST_F(CachedRefreshDbTest, ARefreshDuringAnEditPostsTheRowIntoTheCache) {
  for (TDA_RefreshAction Action : {raKeepRowNum, raKeepDataPos}) {
    SCOPED_TRACE(static_cast<int>(Action));
    TDA_BDataset* D = Cached(Action);
    ASSERT_TRUE(GoTo(D, 70));
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(u"typed");
    EXPECT_TRUE(D->Refresh());
    EXPECT_EQ(D->State(), dssBrowse);
    EXPECT_EQ(Id(D), 70);
    EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"typed");
    EXPECT_TRUE(D->GetUpdatesPending());
    D->CancelUpdates();
    EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"n70");
    delete D;
    Tr->Rollback();
  }
}
