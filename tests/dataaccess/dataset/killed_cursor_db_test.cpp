// An ordered query whose cursor a commit kills (CommitAction caInvalidateCursor, as the
// transaction's timed commit also does) goes on from the last row it holds through its sync
// cursors: every row comes once, walking forward and back, and FetchAll and Last reach the end.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

constexpr int Rows = 300;

class KilledCursorDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    // V runs in groups of ten (0 for IDs 1-9, 1 for 10-19, ...).
    auto& Db = CreateDatabase(
        {.Script = "CREATE TABLE KC (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);"});
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " +
                   std::to_string(Rows) +
                   ") DO BEGIN INSERT INTO KC VALUES (:I, :I / 10); I = I + 1; END END");
    Db.Commit(T);
  }
  // Ordered by Cols through the ordering properties (which give the query its sync cursors),
  // linked on V; with Window the link takes the position parameter, and the query opens a
  // window inside the order when it looks up a key that is not buffered.
  TDA_Query* OrderedQuery(const String& Cols, bool Window) {
    TDA_Query* Q = NewQuery(u"SELECT ID, V FROM KC");
    Q->KeyLinks()->SetText(u"ID");
    Q->SetCommitAction(caInvalidateCursor);
    Q->OrderingItems()->SetText(u"By=" + Cols);
    Q->OrderingLinks()->SetText(u"V=1");
    if (Window) Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
    Q->SetOrderingLinkName(u"V");
    Q->SetOrderingItemNo(1);
    return Q;
  }
  static int Id(TDA_Dataset* Q) { return Q->FieldByName(u"ID")->GetAsInteger(); }
  // Every ID once, 1 to Rows: the count and the first repeat, if any.
  static void ExpectEachOnce(const std::vector<int>& Ids) {
    std::set<int> Seen;
    for (int I : Ids) EXPECT_TRUE(Seen.insert(I).second) << "ID " << I << " twice";
    EXPECT_EQ(Ids.size(), std::size_t(Rows));
    EXPECT_EQ(Seen.size(), std::size_t(Rows));
  }
};

}  // namespace

TEST_F(KilledCursorDbTest, AfterTheCommitEveryRowComesOnce) {
  struct TCase {
    const char* What;
    const char16_t* Cols;
    bool Window;
    int CommitAt;  // the row the commit comes at (counted from the first)
  } Cases[] = {
      {"a window opened at V = 15", u"V, ID", true, 3},
      {"by ID", u"ID", false, 5},
      {"by V, inside a group", u"V", false, 14},
      {"by V and ID", u"V, ID", false, 14},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = OrderedQuery(C.Cols, C.Window);
    Q->Open();
    if (C.Window) {
      // Opened inside the order: a window at the key, read from the sync cursors both ways.
      ASSERT_TRUE(Q->GetHorizontalRefinement());
      Q->KeyFieldByName(u"ID")->SetAsInteger(150);
      ASSERT_TRUE(Q->LookupKeyForFields(true));
      ASSERT_EQ(Id(Q), 150);
    }
    Q->MoveBy(C.CommitAt - 1);
    ASSERT_TRUE(Q->Active());
    Tr->Commit();
    ASSERT_TRUE(Q->Active());
    std::vector<int> Ids;
    if (C.Window) {
      // Back to the start first, then on to the end: each direction from its own edge.
      std::vector<int> Back;
      for (int Guard = 0; !Q->Bof() && Guard <= Rows; ++Guard) {
        Back.push_back(Id(Q));
        Q->Prior();
      }
      Ids.assign(Back.rbegin(), Back.rend());
      // Forward again to the row the walk started at; the rows after it follow.
      for (int Guard = 0; !Q->Eof() && Id(Q) != Ids.back() && Guard <= Rows; ++Guard) Q->Next();
      Q->Next();
    }
    // A walk that never ends is cut at twice the rows. Forty rows on, a second commit kills
    // the cursor that took over (or the next one of its chain).
    const std::size_t SecondCommit = Ids.size() + 40;
    for (int Guard = 0; !Q->Eof() && Guard <= 2 * Rows; ++Guard) {
      Ids.push_back(Id(Q));
      if (Ids.size() == SecondCommit) Tr->Commit();
      Q->Next();
    }
    if (!C.Window) {
      // The rows before the commit were walked already: put them in front.
      std::vector<int> All;
      Q->First();
      for (int i = 0; i < C.CommitAt - 1; ++i) {
        All.push_back(Id(Q));
        Q->Next();
      }
      All.insert(All.end(), Ids.begin(), Ids.end());
      Ids = All;
    }
    ExpectEachOnce(Ids);
    delete Q;
  }
}

TEST_F(KilledCursorDbTest, AfterTheCommitFetchAllAndLastReachTheEnd) {
  for (bool ByLast : {false, true}) {
    SCOPED_TRACE(ByLast ? "Last" : "FetchAll");
    TDA_Query* Q = OrderedQuery(u"ID", false);
    Q->Open();
    Q->MoveBy(13);
    ASSERT_EQ(Id(Q), 14);
    Tr->Commit();
    if (ByLast) {
      Q->Last();
      EXPECT_EQ(Id(Q), Rows);
      EXPECT_TRUE(Q->GetBufferHasEof());
    } else {
      Q->FetchAll();
      EXPECT_EQ(Q->GetBufferRowCount(), Rows);
      EXPECT_EQ(Id(Q), 14);
    }
    EXPECT_EQ(Q->RecordCount(), Rows);
    // The buffer holds each row once.
    std::vector<int> Ids;
    for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Id(Q));
    ExpectEachOnce(Ids);
    delete Q;
  }
}

// In a window opened inside the order, or with the rows fetched from the end, FetchAll reads
// on through the internal cursors; after a commit killed them it reads as far as without the
// commit.
TEST_F(KilledCursorDbTest, AfterTheCommitFetchAllReadsAWindowAsFar) {
  for (bool FromEnd : {false, true}) {
    SCOPED_TRACE(FromEnd ? "rows fetched from the end" : "a window at ID 150");
    int Fetched[2] = {0, 0};
    for (bool Commit : {false, true}) {
      SCOPED_TRACE(Commit ? "after a commit" : "no commit");
      TDA_Query* Q = OrderedQuery(u"V, ID", true);
      Q->Open();
      if (FromEnd) {
        Q->Last();
        ASSERT_EQ(Id(Q), Rows);
        Q->MoveBy(-2);
      } else {
        Q->KeyFieldByName(u"ID")->SetAsInteger(150);
        ASSERT_TRUE(Q->LookupKeyForFields(true));
        ASSERT_EQ(Id(Q), 150);
        Q->MoveBy(2);
      }
      if (Commit) Tr->Commit();
      Q->FetchAll();
      Fetched[Commit] = Q->GetBufferRowCount();
      std::vector<int> Ids;
      for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Id(Q));
      ExpectEachOnce(Ids);
      delete Q;
    }
    EXPECT_GT(Fetched[0], 3);
    EXPECT_EQ(Fetched[1], Fetched[0]);
  }
}

// A window opened at V = 15 whose cursors a commit kills, the rows then marked stale (or not):
// every row selected, the selected bookmarks name each row once, read to both ends through the
// cursors that take over, and a walk from the first row lists each row once.
TEST_F(KilledCursorDbTest, AfterTheCommitTheSelectedBookmarksOfAWindowNameEachRowOnce) {
  struct TCase {
    const char* What;
    void (*Invalidate)(TDA_Query*);
  } Cases[] = {
      {"nothing marked", [](TDA_Query*) {}},
      {"every row marked", [](TDA_Query* Q) { Q->InvalidateRows(); }},
      {"the current row marked by number", [](TDA_Query* Q) { Q->InvalidateRowNum(Q->RowNum()); }},
      {"the current row marked by bookmark",
       [](TDA_Query* Q) { EXPECT_TRUE(Q->InvalidateBookmark(Q->GetBookmark())); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = OrderedQuery(u"V, ID", true);
    Q->Open();
    Q->SetOrderingRefineStr(u"'15'");
    Q->MoveBy(3);
    Tr->Commit();
    C.Invalidate(Q);
    Q->SelectAll(true);
    TStringList L;
    Q->SelectedBookmarks(&L);
    std::set<String> Named;
    for (Integer i = 0; i < L.Count(); ++i) EXPECT_TRUE(Named.insert(L.Strings(i)).second);
    EXPECT_EQ(Named.size(), std::size_t(Rows));
    std::vector<int> Ids;
    for (Q->First(); !Q->Eof() && Ids.size() <= 2 * std::size_t(Rows); Q->Next())
      Ids.push_back(Id(Q));
    ExpectEachOnce(Ids);
    delete Q;
  }
}
