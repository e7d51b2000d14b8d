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
    // KN: 120 rows; V NULL in every seventh row, else in groups of ten, W 0 to 2 within them
    // (rows of one V and W come in threes and fours), NAME in groups of four, in mixed case.
    T = Db.StartTransaction();
    Db.Exec(T, "CREATE TABLE KN (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, W INTEGER, "
               "NAME VARCHAR(10))");
    Db.Commit(T);
    T = Db.StartTransaction();
    Db.Exec(T, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 120) DO BEGIN "
               "INSERT INTO KN VALUES (:I, IIF(MOD(:I, 7) = 0, NULL, :I / 10), MOD(:I, 3), "
               "IIF(MOD(:I / 4, 2) = 0, 'n', 'N') || LPAD(:I / 4, 2, '0')); I = I + 1; END END");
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

// Windows whose every level the select list shows, killed by a commit while their edge row stands
// inside a group of rows equal at the level the cursor that takes over compares (the last one):
// NULL at the first level, a second level with equal values, descending, compared without case;
// read whole and by keys. Walked back to the first row and on to the last from the row the commit
// came at, every row comes once; a second commit on the way is passed as well.
TEST_F(KilledCursorDbTest, AWindowOfLevelsTheRowsHoldReadsOnOnceAfterTheCommit) {
  struct TCase {
    const char16_t* Order;
    const char16_t* Refine;  // the window's refine values (nullptr: read from the top)
    int CommitAt;            // rows moved on before the commit
  } Cases[] = {
      {u"V, ID", nullptr, 4},  // the first 17 rows are NULL in V
      {u"V", nullptr, 9},
      {u"V, W", u"'5'", 2},
      {u"V DESC, W", u"'5'", 2},
      {u"V DESC, W DESC", nullptr, 20},  // NULL in V last, from row 104 on
      {u"V NULLS LAST, ID", nullptr, 106},
      {u"V, W", nullptr, 5},
      {u"NAME, ID", u"'N05'", 2},
      {u"NAME", u"'n04'", 1},
  };
  constexpr int KnRows = 120;
  for (const TCase& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Order) + (C.Refine ? " at " + StringToUtf8(C.Refine) : "") +
                   (Whole ? ", whole rows" : ", keys"));
      const String Order = C.Order;
      const String Link = Order.substr(0, Order.find_first_of(u" ,"));
      TDA_Query* Q = NewQuery(u"SELECT ID, V, W, NAME FROM KN");
      Q->KeyLinks()->SetText(u"ID");
      Q->SetFetchWholeRows(Whole);
      Q->SetCommitAction(caInvalidateCursor);
      if (Link == u"NAME") Q->ColumnAttributes()->SetText(u"NAME=NOCASE");
      Q->OrderingItems()->SetText(u"By=" + Order);
      Q->OrderingLinks()->SetText(Link + u"=1");
      Q->OrderingLinks()->SetLinkParamIsSet(Link, u"POS", true);
      Q->SetOrderingLinkName(Link);
      Q->SetOrderingItemNo(1);
      Q->Open();
      if (C.Refine) Q->SetOrderingRefineStr(C.Refine);
      Q->MoveBy(C.CommitAt);
      ASSERT_TRUE(Q->Active());
      const int Start = Id(Q);
      Tr->Commit();
      // Back to the first row, then on from the row the commit came at to the last.
      std::vector<int> Back;
      for (int Guard = 0; !Q->Bof() && Guard <= 2 * KnRows; ++Guard) {
        Back.push_back(Id(Q));
        Q->Prior();
      }
      std::vector<int> Ids(Back.rbegin(), Back.rend());
      for (int Guard = 0; !Q->Eof() && Id(Q) != Start && Guard <= 2 * KnRows; ++Guard) Q->Next();
      ASSERT_EQ(Id(Q), Start);
      Q->Next();
      for (int Guard = 0; !Q->Eof() && Guard <= 2 * KnRows; ++Guard) {
        Ids.push_back(Id(Q));
        if (Guard == 30) Tr->Commit();
        Q->Next();
      }
      std::set<int> Seen;
      for (int I : Ids) EXPECT_TRUE(Seen.insert(I).second) << "ID " << I << " twice";
      EXPECT_EQ(Ids.size(), std::size_t(KnRows));
      EXPECT_EQ(Seen.size(), std::size_t(KnRows));
      // Where the order leaves no two rows equal, in that order: the query's own, read once more.
      if (Order.find(u"ID") != String::npos) {
        const String By = Link == u"NAME" ? u"UPPER(NAME)" + Order.substr(4) : Order;
        TDA_Query* R = NewQuery(u"SELECT ID FROM KN ORDER BY " + By);
        std::vector<int> Expected;
        for (R->Open(); !R->Eof(); R->Next()) Expected.push_back(Id(R));
        delete R;
        EXPECT_EQ(Ids, Expected);
      }
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

// A window killed by a commit whose edge row (the last one it holds) another writer deletes before
// the window reads on: the cursor that takes over starts at the edge row's values and cannot meet
// the row itself, yet the rows after it come, each once, and none but the deleted one is missing.
// Ordered so that the edge row stands inside a group equal at the last level; read whole and by
// keys.
TEST_F(KilledCursorDbTest, AWindowWhoseEdgeRowAnotherWriterDeletedReadsOnFromIt) {
  struct TCase {
    const char16_t* Order;
    int CommitAt;
  } Cases[] = {
      {u"V", 9},
      {u"V, W", 5},
      {u"V DESC, W", 5},
      {u"V DESC, W DESC", 20},
  };
  constexpr int KnRows = 120;
  for (const TCase& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(StringToUtf8(C.Order) + (Whole ? ", whole rows" : ", keys"));
      const String Order = C.Order;
      const String Link = Order.substr(0, Order.find_first_of(u" ,"));
      TDA_Query* Q = NewQuery(u"SELECT ID, V, W, NAME FROM KN");
      Q->KeyLinks()->SetText(u"ID");
      Q->SetFetchWholeRows(Whole);
      Q->SetCommitAction(caInvalidateCursor);
      Q->OrderingItems()->SetText(u"By=" + Order);
      Q->OrderingLinks()->SetText(Link + u"=1");
      Q->OrderingLinks()->SetLinkParamIsSet(Link, u"POS", true);
      Q->SetOrderingLinkName(Link);
      Q->SetOrderingItemNo(1);
      Q->Open();
      Q->MoveBy(C.CommitAt);
      ASSERT_TRUE(Q->Active());
      std::vector<int> Ids;
      for (Q->First(); Q->GetRowNum() < Q->GetEofRowNum() - 1 && !Q->Eof(); Q->Next())
        Ids.push_back(Id(Q));
      ASSERT_FALSE(Q->Eof());
      const int Edge = Id(Q);
      Ids.push_back(Edge);
      Tr->Commit();
      // Another writer deletes the edge row before the window reads on.
      TDA_Transaction* T2 = nullptr;
      TDA_Database* Other = Connect(T2);
      auto RunOther = [&](const String& Sql) {
        TDA_Statement S(nullptr);
        S.SetSession(Session);
        S.SetConnection(Other);
        S.SetTransaction(T2);
        S.SetSQLText(Sql);
        S.ExecSQL();
        T2->Commit();
      };
      RunOther(u"DELETE FROM KN WHERE ID = " + IntToStr(Edge));
      for (Q->Next(); !Q->Eof() && Ids.size() <= 2 * KnRows; Q->Next()) Ids.push_back(Id(Q));
      delete Q;
      if (Tr->Started()) Tr->Rollback();
      // The row back for the next case.
      RunOther(u"INSERT INTO KN VALUES (" + IntToStr(Edge) + u", " +
               (Edge % 7 == 0 ? String(u"NULL") : IntToStr(Edge / 10)) + u", " +
               IntToStr(Edge % 3) + u", '" + String(Edge / 4 % 2 == 0 ? u"n" : u"N") +
               (Edge / 4 < 10 ? u"0" : u"") + IntToStr(Edge / 4) + u"')");
      delete T2;
      delete Other;
      std::set<int> Seen;
      for (int I : Ids) EXPECT_TRUE(Seen.insert(I).second) << "ID " << I << " twice";
      EXPECT_EQ(Seen.size(), std::size_t(KnRows)) << "edge row " << Edge;
    }
}
