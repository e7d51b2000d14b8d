// The buffered dataset's row numbers and moves on an embedded database: a model-based run that
// drives the dataset and a plain list side by side (moves, bookmarks, rows inserted and deleted
// on the server and announced to the buffer, refreshes) and compares them after every step, and a
// second seeded run of row changes (posts, cached changes, re-reads, Locate and Lookup, another
// user's commits) against a model of the server's and the dataset's rows;
// row numbers beyond the buffer, an aborted fetch, MoveBy's results, the record count with row
// limits, aggregates and a filtered estimate, rows leaving the buffer by row number and by
// bookmark, made-up keys for inserted rows, and errors while the current row is adjusted (reported)
// or a row taken out by number (raised).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Database.h"
#include "DA_NodeRecord.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "live_tables.h"
#include "model_seeds.h"
#include "session_handler_testutil.h"

namespace {

constexpr int Rows = 100;

std::string Script() {
  std::string S =
      "CREATE TABLE BR (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(20));"
      "CREATE TABLE BM (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(20));"
      "CREATE TABLE BX (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, N VARCHAR(20));"
      "CREATE TABLE RC (ID INTEGER NOT NULL, N VARCHAR(10), D DATE);"
      "INSERT INTO RC VALUES (1, 'it''s', DATE '2024-01-02');"
      "INSERT INTO RC VALUES (2, 'a' || ASCII_CHAR(9) || 'b', DATE '2024-01-01');";
  for (int i = 1; i <= Rows; ++i)
    S += "INSERT INTO BR VALUES (" + std::to_string(i) + ", 'r" + std::to_string(i) + "');";
  // The model run's table: every third number, so that rows can come in between.
  for (int i = 3; i <= 90; i += 3)
    S += "INSERT INTO BM VALUES (" + std::to_string(i) + ", 'm" + std::to_string(i) + "');";
  return S;
}

// The dataset with its protected fields in reach.
class TTestBDataset : public TDA_BDataset {
public:
  using TDA_BDataset::FCursorGen;
  using TDA_BDataset::FCursorRecordCount;
  using TDA_BDataset::FCursorRecordCountValid;
  using TDA_BDataset::FLastAllocatedKeyVal;
  using TDA_BDataset::FRefineZone;
  using TDA_BDataset::SysExecStatement;
  using TDA_BDataset::TDA_BDataset;
};

class BDatasetRowsDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Handler = std::make_unique<TRecordingHandler>();
    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Tr = NewTransaction(Db);
  }
  void TearDown() override {
    FreeSession();
    Handler.reset();
    DA_ApplicationHandler = nullptr;
    EmbeddedSessionTest::TearDown();
  }
  TTestBDataset* NewDataset(const String& Sql) {
    auto* D = new TTestBDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(Sql);
    return D;
  }
  // Runs a statement in the dataset's transaction.
  void Exec(const String& Sql) {
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(Sql);
    S.ExecSQL();
  }
  static Integer Id(TDA_Dataset* D) { return D->Fields()->Columns(0)->GetAsInteger(); }
  std::unique_ptr<TRecordingHandler> Handler;
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

namespace {

// The bookmark of an INTEGER key: its key buffer (null indicator, then the value) as hex.
RawByteString IntBookmark(Integer V) {
  const unsigned char B[6] = {0,
                              0,
                              static_cast<unsigned char>(V & 0xff),
                              static_cast<unsigned char>((V >> 8) & 0xff),
                              static_cast<unsigned char>((V >> 16) & 0xff),
                              static_cast<unsigned char>((V >> 24) & 0xff)};
  static const char* Hex = "0123456789ABCDEF";
  RawByteString S;
  for (unsigned char C : B) {
    S += Hex[C >> 4];
    S += Hex[C & 15];
  }
  return S;
}

// The list the dataset must agree with: the rows' keys in order and the current row number
// (0 on the beginning, Ids.size() + 1 on the end).
struct TModel {
  std::vector<Integer> Ids;
  Integer Cur = 0;
  Integer Count() const { return static_cast<Integer>(Ids.size()); }
  Integer At(Integer Row) const { return Ids[static_cast<std::size_t>(Row - 1)]; }
  Integer IndexOf(Integer Id) const {
    return static_cast<Integer>(std::find(Ids.begin(), Ids.end(), Id) - Ids.begin()) + 1;
  }
  bool OnRow() const { return Cur >= 1 && Cur <= Count(); }
  void SetRow(Int64 Row) { Cur = static_cast<Integer>(std::clamp<Int64>(Row, 0, Count() + 1)); }
};

}  // namespace

// The model run goes in whole-row mode and in key mode (the cursor fetches keys, each row is
// read by its key), each also under a row filter hiding every ninth ID. A filtered key-mode
// row is read and tested through the buffer row as it is fetched; in both modes a fetch or a
// row leaving the buffer can leave a reference on a hidden row.
enum TModelMode { mmWholeRows, mmKeys, mmWholeRowsFiltered, mmKeysFiltered };
class BDatasetRowsModelDbTest : public BDatasetRowsDbTest,
                                public testing::WithParamInterface<TModelMode> {};

TEST_P(BDatasetRowsModelDbTest, ModelRunOfMovesBookmarksRowChangesAndRefreshes) {
  TTestBDataset* D = NewDataset(u"SELECT ID, NAZEV FROM BM ORDER BY ID");
  D->KeyLinks()->SetText(u"ID");
  const bool KeyMode = GetParam() == mmKeys || GetParam() == mmKeysFiltered;
  const bool Filtered = GetParam() == mmWholeRowsFiltered || GetParam() == mmKeysFiltered;
  D->SetFetchWholeRows(!KeyMode);
  const auto Shown = [&](Integer Id) { return !Filtered || Id % 9 != 0; };
  if (Filtered) {
    D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->Columns(0)->GetAsInteger() % 9 != 0;
    });
    D->SetFiltered(true);
  }
  D->Open();
  ASSERT_EQ(D->CursorIsKeyFields(), KeyMode);
  TModel M;
  for (Integer i = 3; i <= 90; i += 3)
    if (Shown(i)) M.Ids.push_back(i);
  M.Cur = 1;
  std::mt19937 Rng(20261213);
  const auto Pick = [&](Integer Lo, Integer Hi) {
    return std::uniform_int_distribution<Integer>(Lo, Hi)(Rng);
  };
  std::string Step;
  const auto Compare = [&] {
    SCOPED_TRACE(Step);
    ASSERT_EQ(D->RowNum(), M.Cur);
    ASSERT_EQ(D->Bof(), M.Cur == 0);
    ASSERT_EQ(D->Eof(), M.Cur == M.Count() + 1);
    if (M.OnRow()) {
      ASSERT_EQ(Id(D), M.At(M.Cur));
      ASSERT_EQ(D->GetBookmark(), IntBookmark(M.At(M.Cur)));
    }
    ASSERT_LE(D->GetBufferRowCount(), M.Count());
  };
  // Every buffered row, read through the buffer row, must be the model's prefix.
  const auto CompareBuffer = [&] {
    SCOPED_TRACE(Step + " (buffer)");
    const Integer Saved = D->RowNum();
    for (Integer r = D->GetBofRowNum() + 1; r < D->GetEofRowNum(); ++r) {
      D->SetBufferRowNum(r);
      ASSERT_EQ(D->GetBufferRowNum(), r);
      ASSERT_EQ(D->GetBufferFields()->Columns(0)->GetAsInteger(), M.At(r));
    }
    ASSERT_EQ(D->RowNum(), Saved);  // the buffer row never moves the current row
  };
  int Inserted = 0, Deleted = 0, Refreshed = 0;
  // The rows on the server that the filter hides, which the model does not list.
  std::vector<Integer> OnServerHidden;
  for (Integer i = 9; i <= 90; i += 9)
    if (!Shown(i)) OnServerHidden.push_back(i);
  Compare();
  for (int i = 0; i < 400 && !HasFatalFailure(); ++i) {
    const int Op = Pick(0, 11);
    Step = "step " + std::to_string(i) + " op " + std::to_string(Op) + " at row " +
           std::to_string(M.Cur);
    switch (Op) {
      case 0:
        D->First();
        M.SetRow(1);
        break;
      case 1:
        D->Last();
        M.SetRow(M.Count());
        break;
      case 2:
        if (M.Cur > M.Count()) break;
        D->Next();
        M.SetRow(M.Cur + 1);
        break;
      case 3:
        if (M.Cur < 1) break;
        D->Prior();
        M.SetRow(M.Cur - 1);
        break;
      case 4: {
        const Integer By = Pick(-8, 8);
        const Integer Old = M.Cur;
        const Integer Moved = D->MoveBy(By);
        M.SetRow(static_cast<Int64>(M.Cur) + By);
        // The rows moved over: the end (the beginning, moving back) is no row.
        const Integer Want = M.Cur > M.Count() ? std::max<Integer>(0, M.Count() - Old)
                             : M.Cur < 1       ? std::min<Integer>(0, 1 - Old)
                                               : M.Cur - Old;
        ASSERT_EQ(Moved, Want) << Step;
        break;
      }
      case 5: {
        const Integer Row = Pick(-3, M.Count() + 4);
        D->SetRowNum(Row);
        M.SetRow(Row);
        break;
      }
      case 6: {
        if (M.Ids.empty()) break;
        const Integer Target = M.Ids[static_cast<std::size_t>(Pick(0, M.Count() - 1))];
        D->SetBookmark(IntBookmark(Target));
        M.Cur = M.IndexOf(Target);
        break;
      }
      case 7:
      case 8: {  // a row comes in on the server and is announced to the buffer
        if (!M.OnRow()) break;
        const Integer New = Pick(1, 95);
        if (std::find(M.Ids.begin(), M.Ids.end(), New) != M.Ids.end() ||
            std::find(OnServerHidden.begin(), OnServerHidden.end(), New) != OnServerHidden.end())
          break;
        const Integer Current = M.At(M.Cur);
        Exec(u"INSERT INTO BM VALUES (" + IntToStr(New) + u", 'n')");
        D->InsertBufferBookmark(IntBookmark(New));
        if (Shown(New))
          M.Ids.insert(std::lower_bound(M.Ids.begin(), M.Ids.end(), New), New);
        else
          OnServerHidden.push_back(New);
        M.Cur = M.IndexOf(Current);
        ++Inserted;
        break;
      }
      case 9:
      case 10: {  // a row goes on the server and is taken out of the buffer
        if (!M.OnRow() || M.Count() < 2) break;
        const Integer Row = Pick(1, M.Count());
        const Integer Gone = M.At(Row);
        const bool Buffered = Row < D->GetEofRowNum();
        const Integer Current = M.At(M.Cur);
        Exec(u"DELETE FROM BM WHERE ID = " + IntToStr(Gone));
        // In key mode a row not read yet is read by its key first: found gone on the server,
        // it leaves the buffer then, and there is nothing left to take out.
        const bool Taken = D->DeleteBufferBookmark(IntBookmark(Gone));
        if (!KeyMode) ASSERT_EQ(Taken, Buffered) << Step;
        M.Ids.erase(M.Ids.begin() + (Row - 1));
        // The current row stays, or the row after it takes its place (the row before it when
        // it was the last).
        if (Gone != Current) M.Cur = M.IndexOf(Current);
        M.Cur = std::min(M.Cur, M.Count());
        ++Deleted;
        break;
      }
      case 11:
        if (!M.OnRow()) break;
        D->Refresh();
        ++Refreshed;
        break;
    }
    Compare();
    if (i % 25 == 24) CompareBuffer();
  }
  CompareBuffer();
  // The run really changed the rows under the dataset.
  EXPECT_GE(Inserted, 10);
  EXPECT_GE(Deleted, 10);
  EXPECT_GE(Refreshed, 5);
}

INSTANTIATE_TEST_SUITE_P(Modes, BDatasetRowsModelDbTest,
                         testing::Values(mmWholeRows, mmKeys, mmWholeRowsFiltered, mmKeysFiltered),
                         [](const testing::TestParamInfo<TModelMode>& I) {
                           return std::string(I.param == mmWholeRows           ? "WholeRows"
                                              : I.param == mmKeys              ? "KeyMode"
                                              : I.param == mmWholeRowsFiltered ? "WholeRowsFiltered"
                                                                               : "KeyModeFiltered");
                         });

TEST_F(BDatasetRowsDbTest, RowNumbersFetchOnlyAsFarAsAskedAndStopAtTheEnds) {
  TTestBDataset* D = NewDataset(u"SELECT ID, NAZEV FROM BR ORDER BY ID");
  D->Open();
  EXPECT_EQ(D->RowNum(), 1);
  EXPECT_FALSE(D->GetBufferHasEof());
  D->SetRowNum(40);
  EXPECT_EQ(Id(D), 40);
  EXPECT_FALSE(D->GetBufferHasEof());
  EXPECT_LE(D->GetBufferRowCount(), 41);  // no more than the row asked for (and one to see on)
  // Beyond the last row: everything is fetched and the dataset stands on the end.
  D->SetRowNum(Rows + 50);
  EXPECT_TRUE(D->GetBufferHasEof());
  EXPECT_EQ(D->GetBufferRowCount(), Rows);
  EXPECT_EQ(D->RowNum(), Rows + 1);
  EXPECT_TRUE(D->Eof());
  D->SetRowNum(-5);  // before the first row: the beginning
  EXPECT_EQ(D->RowNum(), 0);
  EXPECT_TRUE(D->Bof());
  // CheckRowNum clamps to the buffer's ends and says whether it could look.
  for (auto [Asked, Expected] : {std::pair{-7, 0},
                                 {0, 0},
                                 {1, 1},
                                 {Rows, Rows},
                                 {Rows + 1, Rows + 1},
                                 {INT_MAX, Rows + 1},
                                 {INT_MIN, 0}}) {
    Integer R = Asked;
    EXPECT_TRUE(D->CheckRowNum(R));
    EXPECT_EQ(R, Expected) << Asked;
  }
  D->Close();
  Integer R = 5;
  D->Unprepare();
  EXPECT_FALSE(D->CheckRowNum(R));  // not prepared
  EXPECT_EQ(R, 5);
}

TEST_F(BDatasetRowsDbTest, LastFetchesEverythingAndFirstComesBackWithoutFetching) {
  TTestBDataset* D = NewDataset(u"SELECT ID, NAZEV FROM BR ORDER BY ID");
  int Scrolls = 0;
  D->SetAfterScroll([&](TDA_Dataset*) { ++Scrolls; });
  D->Last();
  EXPECT_TRUE(D->GetBufferHasEof());
  EXPECT_EQ(D->GetBufferRowCount(), Rows);
  EXPECT_EQ(D->RowNum(), Rows);
  EXPECT_EQ(Id(D), Rows);
  EXPECT_FALSE(D->Eof());
  const Integer CursorRows = D->CursorRowNum();
  D->First();
  EXPECT_EQ(D->RowNum(), 1);
  EXPECT_EQ(Id(D), 1);
  EXPECT_EQ(D->CursorRowNum(), CursorRows);  // nothing fetched again
  // Standing still loads the row again without scroll events.
  Scrolls = 0;
  D->SetRowNum(1);
  EXPECT_EQ(D->Fields()->Columns(1)->GetAsString(), u"r1");
  EXPECT_EQ(Scrolls, 0);
  D->SetRowNum(2);
  EXPECT_EQ(Scrolls, 1);
}

TEST_F(BDatasetRowsDbTest, MoveByReportsTheRowsActuallyMoved) {
  TTestBDataset* D = NewDataset(u"SELECT ID FROM BR ORDER BY ID");
  D->Open();
  struct TCase {
    Integer From, By, Result, RowNum;
  } Cases[] = {
      {1, 1, 1, 2},
      {1, 10, 10, 11},
      {50, -20, -20, 30},
      {3, -10, -2, 0},
      {Rows, 1, 0, Rows + 1},
      {Rows - 2, 5, 2, Rows + 1},
      {Rows + 1, 1, 0, Rows + 1},
      {Rows + 1, -1, -1, Rows},
      {7, 0, 0, 7},
      {1, INT_MAX, Rows - 1, Rows + 1},
      {Rows, INT_MIN, 1 - Rows, 0},
  };
  for (const TCase& C : Cases) {
    D->SetRowNum(C.From);
    EXPECT_EQ(D->MoveBy(C.By), C.Result) << C.From << " by " << C.By;
    EXPECT_EQ(D->RowNum(), C.RowNum) << C.From << " by " << C.By;
  }
}

TEST_F(BDatasetRowsDbTest, AnAbortedFetchLeavesTheRowWhereItWas) {
  TTestBDataset* D = NewDataset(u"SELECT ID FROM BR ORDER BY ID");
  D->Open();
  D->SetRowNum(5);
  // The user stops the fetch when row 20 comes in.
  D->SetAfterFetchRow([&](TDA_Dataset* S) {
    if (S->CursorRowNum() == 20) S->AbortFetching(true);
  });
  D->SetRowNum(60);
  EXPECT_EQ(D->RowNum(), 5);
  EXPECT_EQ(Id(D), 5);
  EXPECT_LT(D->GetBufferRowCount(), 60);
  EXPECT_FALSE(D->GetBufferHasEof());
  // While the abort stands, CheckRowNum refuses and changes nothing.
  D->ResetFetchingAborted(true);
  Integer R = 70;
  EXPECT_FALSE(D->CheckRowNum(R));
  EXPECT_EQ(R, 70);
  // A new request starts afresh.
  D->SetAfterFetchRow(TDA_DatasetEvent());
  D->SetRowNum(60);
  EXPECT_EQ(Id(D), 60);
}

TEST_F(BDatasetRowsDbTest, RecordCountHonoursRowLimitsAndAggregates) {
  struct TCase {
    const char16_t* Sql;
    Int64 Count;
  } Cases[] = {
      {u"SELECT ID FROM BR", Rows},
      {u"SELECT ID FROM BR ROWS 11 TO 20", 10},
      {u"SELECT ID FROM BR ROWS 7", 7},
      {u"SELECT FIRST 5 ID FROM BR", 5},
      {u"SELECT SKIP 95 ID FROM BR", 5},
      {u"SELECT FIRST 10 SKIP 95 ID FROM BR", 5},
      {u"SELECT ID FROM BR WHERE ID > 90", 10},
  };
  for (const TCase& C : Cases) {
    TTestBDataset* D = NewDataset(C.Sql);
    D->Open();
    EXPECT_EQ(D->RecordCount(), C.Count) << StringToUtf8(C.Sql);
    EXPECT_LE(D->GetBufferRowCount(), 2) << StringToUtf8(C.Sql);  // counted on the server
    delete D;
  }
  // An aggregate cannot be counted on the server: an open one is fetched to the end, one
  // that is not open cannot say.
  TTestBDataset* A = NewDataset(u"SELECT NAZEV, COUNT(*) FROM BR GROUP BY NAZEV");
  A->Prepare();
  EXPECT_EQ(testsupport::MessageOf([&] { A->SysGetCursorRecordCount(); }),
            u"Cannot get record count");
  A->Open();
  EXPECT_EQ(A->RecordCount(), Rows);
  EXPECT_TRUE(A->GetBufferHasEof());
  // Everything buffered: the buffer is the count, no query.
  TTestBDataset* B = NewDataset(u"SELECT ID FROM BR WHERE ID <= 30");
  B->Last();
  EXPECT_EQ(B->SysGetCursorRecordCount(), 30);
  // The count is 64-bit and never below what is buffered.
  static_assert(std::is_same_v<decltype(B->RecordCount()), Int64>);
}

TEST_F(BDatasetRowsDbTest, FilteredRecordCountIsEstimatedFromTheBuffer) {
  TTestBDataset* D = NewDataset(u"SELECT ID FROM BR ORDER BY ID");
  D->Open();
  D->SetRowNum(15);  // 15 rows buffered
  TDA_NodeList* L = D->NodeList();
  ASSERT_GE(D->GetBufferRowCount(), 15);
  while (D->GetBufferRowCount() > 15) {  // exactly 15 rows: the rest leave the buffer
    D->SetBufferRowNum(D->GetEofRowNum() - 1);
    L->BufferDelete();
  }
  // Five of them filtered away while the filter is on: 10 visible, 5 filtered.
  D->SetBufferRowNum(1);
  for (int i = 0; i < 5; ++i) {
    L->ToggleFilteredFlag(L->BufRef().Node);
    D->SetBufferRowNum(D->GetBufferRowNum() + 1);
  }
  L->SetFiltered(true);
  ASSERT_EQ(D->GetBufferRowCount(), 10);
  D->FCursorRecordCount = 100;
  D->FCursorRecordCountValid = true;
  EXPECT_EQ(D->RecordCount(), 67);  // 100 - round(100 * 5 / 15)
  L->SetFiltered(false);
  EXPECT_EQ(D->RecordCount(), 100);
}

TEST_F(BDatasetRowsDbTest, RowsLeaveTheBufferByRowNumberAndByBookmark) {
  TTestBDataset* D = NewDataset(u"SELECT ID, NAZEV FROM BR ORDER BY ID");
  D->KeyLinks()->SetText(u"ID");
  D->Last();
  D->SetRowNum(10);
  int Before = 0, After = 0;
  D->SetBeforeScroll([&](TDA_Dataset*) { ++Before; });
  D->SetAfterScroll([&](TDA_Dataset*) { ++After; });
  // Not the current row: the current row stays, one row fewer before it moves it up.
  EXPECT_TRUE(D->DeleteBufferRowNum(3));
  EXPECT_EQ(D->RowNum(), 9);
  EXPECT_EQ(Id(D), 10);
  EXPECT_EQ(Before + After, 0);
  // The current row: the row after it takes its place, with the scroll events.
  EXPECT_TRUE(D->DeleteBufferRowNum(9));
  EXPECT_EQ(D->RowNum(), 9);
  EXPECT_EQ(Id(D), 11);
  EXPECT_EQ(Before, 1);
  EXPECT_EQ(After, 1);
  EXPECT_EQ(D->GetBufferRowCount(), Rows - 2);
  // Nothing at or before the beginning, nothing at the end, nothing unknown.
  for (Integer Row : {0, -4, D->GetEofRowNum(), D->GetEofRowNum() + 3})
    EXPECT_FALSE(D->DeleteBufferRowNum(Row)) << Row;
  EXPECT_FALSE(D->DeleteBufferBookmark(RawByteString()));
  EXPECT_FALSE(D->DeleteBufferBookmark(IntBookmark(3)));  // already gone
  EXPECT_FALSE(D->DeleteBufferBookmark(IntBookmark(5000)));
  EXPECT_EQ(D->GetBufferRowCount(), Rows - 2);
  // By bookmark: the row with that key, wherever it is.
  EXPECT_TRUE(D->DeleteBufferBookmark(IntBookmark(50)));
  EXPECT_EQ(D->GetBufferRowCount(), Rows - 3);
  EXPECT_EQ(Id(D), 11);
  D->SetRowNum(47);
  EXPECT_EQ(Id(D), 49);
  D->Next();
  EXPECT_EQ(Id(D), 51);
  // The last row as the current row: the new last row is current.
  D->Last();
  EXPECT_TRUE(D->DeleteBufferRowNum(D->RowNum()));
  EXPECT_EQ(Id(D), Rows - 1);
  EXPECT_FALSE(D->Eof());
}

TEST_F(BDatasetRowsDbTest, InsertedRowsWithoutKeyColumnsGetTheNextMadeUpKey) {
  TTestBDataset* D = NewDataset(u"SELECT NAZEV FROM BR WHERE ID <= 3");
  D->SetKeyLinksAutoDefine(false);
  D->Last();
  ASSERT_TRUE(D->KeyVARMap().empty());
  ASSERT_FALSE(D->CursorIsKeyFields());
  const Integer Count = D->GetBufferRowCount();
  const auto KeyOfCurrent = [&] {
    Integer K;
    std::memcpy(&K, D->NodeList()->CurRef().Node->KeyData() + 2, sizeof K);
    return K;
  };
  for (auto [From, Next] : {std::pair{Integer(41), Integer(42)},
                            {Integer(INT_MAX), Integer(INT_MIN)},
                            {Integer(-1), Integer(0)}}) {
    D->FLastAllocatedKeyVal = From;
    D->SysInsertRow();
    EXPECT_EQ(D->FLastAllocatedKeyVal, Next);
    EXPECT_EQ(KeyOfCurrent(), Next);
    EXPECT_EQ(D->Fields()->RowNode(), D->NodeList()->CurRef().Node);
  }
  EXPECT_EQ(D->GetBufferRowCount(), Count + 3);
}

TEST_F(BDatasetRowsDbTest, ErrorsWhileTheCurrentRowIsAdjustedAreReportedAndARowTakenOutRaises) {
  TTestBDataset* D = NewDataset(u"SELECT ID FROM BR ORDER BY ID");
  D->Open();
  D->SetRowNum(4);
  D->SetAfterScroll([](TDA_Dataset*) { throw Exception(u"after scroll failed"); });
  // The adjustment reports its error through the session, so that the operation that took
  // the row out (a cancelled insert, say) finishes.
  EXPECT_EQ(testsupport::MessageOf([&] { D->SysAdjustCurrentRow(true, true); }),
            u"(no exception)");
  EXPECT_EQ(Handler->Reported, std::vector<String>{u"after scroll failed"});
  Handler->Reported.clear();
  // The buffer keeps what it reached: the row is gone and the next one is current.
  D->SetAfterScroll(TDA_DatasetEvent());
  EXPECT_EQ(D->RowNum(), 4);
  EXPECT_EQ(Id(D), 5);
  // The same for a row taken out by number while it is current.
  D->SetAfterScroll([](TDA_Dataset*) { throw Exception(u"after scroll failed"); });
  EXPECT_EQ(testsupport::MessageOf([&] { D->DeleteBufferRowNum(4); }), u"after scroll failed");
  EXPECT_TRUE(Handler->Reported.empty());
  D->SetAfterScroll(TDA_DatasetEvent());
  EXPECT_EQ(Id(D), 6);
}

TEST_F(BDatasetRowsDbTest, OpenedOutsideTheTopTheStatementIsNotRunAndTheGenerationWraps) {
  TTestBDataset* D = NewDataset(u"SELECT ID FROM BR ORDER BY ID");
  D->Prepare();
  for (TDA_RefineZone Z : {rzMid, rzBot}) {
    D->FRefineZone = Z;
    D->FCursorGen = -1;  // all ones
    ISC_STATUS Rc = 99;
    TDA_StatusVector Status;
    Status.fill(7);
    D->SysExecStatement(Rc, Status);
    EXPECT_EQ(Rc, 0);
    EXPECT_EQ(Status, TDA_StatusVector{});
    EXPECT_EQ(D->FCursorGen, 0);
    EXPECT_FALSE(D->GetCursorIsOpen(nullptr));
  }
  D->FRefineZone = rzTop;
  D->Open();
  EXPECT_TRUE(D->GetCursorIsOpen(nullptr));
  EXPECT_EQ(Id(D), 1);
}

TEST_F(BDatasetRowsDbTest, IsEmptyFetchesUntilItCanAnswer) {
  TTestBDataset* D = NewDataset(u"SELECT ID FROM BR WHERE ID <= 12 ORDER BY ID");
  EXPECT_TRUE(D->IsEmpty(1));  // not prepared
  D->Prepare();
  EXPECT_TRUE(D->IsEmpty(1));  // nothing buffered while closed
  D->Open();
  for (auto [MinRows, Empty] : {std::pair{1, false}, {5, false}, {12, false}, {13, true}})
    EXPECT_EQ(D->IsEmpty(MinRows), Empty) << MinRows;
  EXPECT_TRUE(D->GetBufferHasEof());
  TTestBDataset* None = NewDataset(u"SELECT ID FROM BR WHERE ID < 0");
  None->Open();
  EXPECT_TRUE(None->IsEmpty(1));
  EXPECT_FALSE(None->IsEmpty(0));
}

TEST_F(BDatasetRowsDbTest, RefineCriteriaQuoteTheFirstThreeOrderingValues) {
  struct TCase {
    const char16_t* Order;
    const char16_t* Row1;
    const char16_t* Row2;
  } Cases[] = {
      // A date is its raw data in hex (days since 17 November 1858), text a quoted literal.
      {u"ID, N, D", u"'1','it''s','CD:97EB0000'", u"'2','a'#9'b','CD:96EB0000'"},
      {u"D, ID", u"'CD:96EB0000','2',''", u"'CD:97EB0000','1',''"},
      {u"N", u"'a'#9'b','',''", u"'it''s','',''"},
      {u"ID, N, D, ID", u"'1','it''s','CD:97EB0000'", u"'2','a'#9'b','CD:96EB0000'"},
  };
  for (const TCase& C : Cases) {
    TTestBDataset* D = NewDataset(String(u"SELECT ID, N, D FROM RC ORDER BY ") + C.Order);
    D->Open();
    String Result = u"not set";
    D->GetRefineCriteria(D->Fields(), Result);
    EXPECT_EQ(Result, C.Row1) << StringToUtf8(C.Order);
    D->Next();
    D->GetRefineCriteria(D->Fields(), Result);
    EXPECT_EQ(Result, C.Row2) << StringToUtf8(C.Order);
    delete D;
  }
  // Without an ordering there is nothing to refine by.
  TTestBDataset* D = NewDataset(u"SELECT ID FROM RC");
  D->Open();
  String Result;
  D->GetRefineCriteria(D->Fields(), Result);
  EXPECT_EQ(Result, u"'','',''");
  // Without horizontal refinement the refine string is only kept; nothing reopens.
  D->SetOrderingRefineStr(u"'5'");
  EXPECT_EQ(D->GetOrderingRefineStr(), u"'5'");
  EXPECT_TRUE(D->Active());
  EXPECT_EQ(D->GetOrderingRefinePos(), 0);
}

TEST_F(BDatasetRowsDbTest, AKilledCursorWithoutASuccessorLeavesTheBufferAsComplete) {
  // No ordering, so no sync cursor that could read on from the buffer's last row.
  TTestBDataset* D = NewDataset(u"SELECT ID FROM BR");
  D->Open();
  D->SetRowNum(5);
  const Integer Buffered = D->GetBufferRowCount();
  D->KillCursor();
  EXPECT_TRUE(static_cast<TDA_Dataset*>(D)->GetCursorWasKilled());
  EXPECT_TRUE(D->Active());
  EXPECT_FALSE(D->GetBufferHasEof());
  // What is buffered is all there is.
  D->SetRowNum(50);
  EXPECT_TRUE(D->GetBufferHasEof());
  EXPECT_EQ(D->GetBufferRowCount(), Buffered);
  EXPECT_EQ(D->RowNum(), D->GetEofRowNum());
  EXPECT_TRUE(D->Eof());
}

// ---- The model run of row changes --------------------------------------------------------------
//
// Random sequences of posts (inserts, edits, key edits, deletes, each also written ahead with
// PostRetaining), cached changes with RevertRecord, Apply/Cancel/CommitUpdates, Commit and
// Rollback, Close+Open and Refresh, Locate and Lookup by the values rows show and by the ones
// they had, another attachment's committed changes and a switch of the filter, against a model
// of the server's rows and of the rows the dataset shows. An apply often leaves the transaction
// open, and the steps after it change, revert, cancel, read again and apply again rows whose
// earlier change the server already holds. After every step the current row is
// one the model shows, with its values; at the end of every sequence the changes are applied
// or cancelled and committed or rolled back, the list is walked and the server's rows compared
// with the model's. A failure names the seed and the step; MORVELT_MODEL_SEEDS=n runs n seeds
// (CI runs a few) from seed MORVELT_MODEL_SEED_FROM on (1 by default; a long run goes in
// shards, one process per range). Rows written ahead may take values the filter hides.
namespace {

struct TMRow {
  Integer V = 0;
  std::string N;
  bool operator==(const TMRow&) const = default;
};
using TMRows = std::map<Integer, TMRow>;

// A row the dataset lists: its key on the committed server (0: none, a new row), its values
// and its change from the committed row, as the user last posted them. A change applied in the
// open transaction (Applied) stands on the server as the apply wrote it (AppId, AppRow, AppInsert:
// written as an insert); a change posted since (Since) waits for the next apply.
enum TMState { msPlain, msInserted, msEdited, msDeleted };
struct TMListed {
  Integer Orig = 0;
  Integer Id = 0;
  TMRow Row;
  TMState State = msPlain;
  bool Applied = false;
  bool Since = false;
  Integer AppId = 0;
  TMRow AppRow;
  bool AppInsert = false;
};
TMListed NewListed(Integer Orig, Integer Id, const TMRow& Row, TMState State) {
  TMListed L;
  L.Orig = Orig;
  L.Id = Id;
  L.Row = Row;
  L.State = State;
  return L;
}

struct TRowModel {
  TMRows Com, Srv;  // committed; what the dataset's transaction sees
  std::vector<TMListed> Rows;
  bool Cached = false, Filtered = false;
  std::set<Integer> Used;   // every key ever given out: a key is never reused
  std::set<Integer> Dirty;  // keys written by the transaction since it last ended
  static bool Passes(const TMRow& R) { return R.V % 3 != 0; }
  bool Shown(const TMListed& L) const {
    return L.State != msDeleted && (!Filtered || Passes(L.Row));
  }
  TMListed* Find(Integer Id) {
    for (TMListed& L : Rows)
      if (L.Id == Id && L.State != msDeleted) return &L;
    return nullptr;
  }
  const TMListed* ShownRow(Integer Id) const {
    for (const TMListed& L : Rows)
      if (L.Id == Id && Shown(L)) return &L;
    return nullptr;
  }
  std::vector<std::string> ShownList() const {
    std::vector<std::pair<Integer, std::string>> R;
    for (const TMListed& L : Rows)
      if (Shown(L))
        R.emplace_back(L.Id, std::to_string(L.Id) + ":" + std::to_string(L.Row.V) + ":" + L.Row.N);
    std::sort(R.begin(), R.end());
    std::vector<std::string> S;
    for (auto& [Id, Text] : R) S.push_back(Text);
    return S;
  }
  static bool Unwritten(const TMListed& L) {
    return L.State != msPlain && (!L.Applied || L.Since);
  }
  bool Pending() const { return std::any_of(Rows.begin(), Rows.end(), Unwritten); }
  bool AnyChange() const {
    return std::any_of(Rows.begin(), Rows.end(),
                       [](const TMListed& L) { return L.State != msPlain; });
  }
  void Erase(const TMListed* L) { Rows.erase(Rows.begin() + (L - Rows.data())); }
  // The rows read again: every row without a cached change shows what the server holds (a
  // changed row stands for its committed row and for the row its apply wrote).
  void ReRead() {
    std::vector<TMListed> Kept;
    std::set<Integer> Covered;
    for (TMListed& L : Rows)
      if (L.State != msPlain) {
        Kept.push_back(L);
        if (L.Orig) Covered.insert(L.Orig);
        if (L.Applied) Covered.insert(L.AppId);
      }
    for (auto& [Id, Row] : Srv)
      if (!Covered.count(Id)) Kept.push_back(NewListed(Id, Id, Row, msPlain));
    Rows = std::move(Kept);
  }
  // A change posted to a listed row (cached): an applied row keeps what its apply wrote.
  static void PostChange(TMListed& L, Integer Id, const TMRow& R) {
    L.Id = Id;
    L.Row = R;
    if (L.State == msPlain) L.State = msEdited;
    if (L.Applied) L.Since = true;
  }
  // Deleted (cached): a new row not written yet is gone; an applied one waits for the next
  // apply to be deleted on the server.
  void PostDelete(TMListed& L) {
    if (L.State == msInserted && !L.Applied) return Erase(&L);
    L.State = msDeleted;
    if (L.Applied) L.Since = true;
  }
  // Every change not written yet goes to the server: an applied row's from the row its apply
  // wrote, any other's from its committed row.
  void Apply() {
    for (TMListed& L : Rows) {
      if (!Unwritten(L)) continue;
      const Integer From = L.Applied ? L.AppId : L.State != msInserted ? L.Orig : 0;
      if (From) Srv.erase(From);
      if (L.State != msDeleted) Srv[L.Id] = L.Row;
      Dirty.insert(From);
      Dirty.insert(L.Id);
      L.AppInsert = !From;
      L.AppId = L.Id;
      L.AppRow = L.Row;
      L.Applied = true;
      L.Since = false;
    }
  }
  // Takes back what is not written yet (RevertRecord, CancelUpdates): an applied row goes back
  // to what its apply wrote; an applied new row without a later change, reverted, is deleted by
  // the next apply; an applied edit without one stays.
  void TakeBack(TMListed& L, bool Revert) {
    if (L.Applied && L.Since) {
      L.Id = L.AppId;
      L.Row = L.AppRow;
      L.State = L.Orig ? msEdited : msInserted;
      L.Since = false;
    } else if (L.Applied) {
      if (Revert && L.AppInsert) PostDelete(L);
    } else if (L.State == msInserted) {
      Erase(&L);
    } else if (L.State != msPlain) {
      L.Id = L.Orig;
      L.Row = Srv.at(L.Orig);
      L.State = msPlain;
    }
  }
  void CancelUpdates() {
    for (std::size_t i = Rows.size(); i-- > 0;) TakeBack(Rows[i], false);
  }
  // The transaction ends. A commit makes what was applied final (a change posted since is a
  // change of the row the server now holds); a rollback leaves every change pending as the user
  // last posted it (a new row deleted since leaves nothing).
  void EndTransaction(bool Commit) {
    std::vector<TMListed> Kept;
    for (TMListed& L : Rows) {
      if (L.Applied && Commit) {
        if (!L.Since && L.State == msDeleted) continue;
        L.Orig = L.AppId;
        if (!L.Since) L.State = msPlain;
        else if (L.State != msDeleted) L.State = msEdited;
      } else if (L.Applied && !L.Orig && L.State == msDeleted) {
        continue;
      }
      L.Applied = L.Since = false;
      Kept.push_back(L);
    }
    Rows = std::move(Kept);
  }
};

struct TModelRunParam {
  bool KeyMode;
  bool Cached;
  unsigned Seed;
};

std::vector<TModelRunParam> ModelRuns() {
  const testsupport::TModelSeeds S = testsupport::ModelSeeds();
  std::vector<TModelRunParam> R;
  for (unsigned s = S.From; s < S.From + S.Count; ++s)
    for (bool KeyMode : {false, true})
      for (bool Cached : {false, true}) R.push_back({KeyMode, Cached, s});
  return R;
}

}  // namespace

class BDatasetRowChangesModelDbTest : public BDatasetRowsDbTest,
                                      public testing::WithParamInterface<TModelRunParam> {};

TEST_P(BDatasetRowChangesModelDbTest, ModelRunOfPostsCachedChangesAndReReads) {
  const TModelRunParam P = GetParam();
  std::mt19937 Rng(P.Seed * 7919u + (P.KeyMode ? 1u : 0u) + (P.Cached ? 2u : 0u));
  const auto Pick = [&](Integer Lo, Integer Hi) {
    return std::uniform_int_distribution<Integer>(Lo, Hi)(Rng);
  };
  TRowModel M;
  M.Cached = P.Cached;
  // The table starts afresh: even keys 2..40, values that the filter hides one in three.
  Exec(u"DELETE FROM BX");
  // Each run of the process has keys of its own (the first run 1..199, the next 1001..1199, ...):
  // another attachment's insert, which does not wait on locks, of a key an earlier run had used
  // and deleted was now and then refused as a duplicate while this run's transaction had rows
  // written, though no row held the key in any transaction; it went through once that
  // transaction ended. The rows' order and values are the same in every run of a seed.
  static Integer RunNo = 0;
  const Integer Base = 1000 * RunNo++;
  for (Integer i = 2; i <= 40; i += 2) {
    const TMRow R{i % 7, "s" + std::to_string(i)};
    Exec(u"INSERT INTO BX VALUES (" + IntToStr(Base + i) + u", " + IntToStr(R.V) + u", '" +
         Utf8ToString(R.N) + u"')");
    M.Com[Base + i] = R;
    M.Used.insert(Base + i);
  }
  Tr->Commit();
  M.Srv = M.Com;
  M.ReRead();
  // Another user, on an attachment of their own.
  TDA_Database* Db2 = NewConnection({.CharSet = u"WIN1250", .Connect = true});
  TDA_Transaction* Tr2 = NewTransaction(Db2);
  const auto Other = [&](const String& Sql) { livetables::RunCommitted(Session, Db2, Tr2, Sql); };
  TTestBDataset* D = NewDataset(u"SELECT ID, V, N FROM BX ORDER BY ID");
  D->KeyLinks()->SetText(u"BX.ID");
  D->SetRequestLive(true);
  D->SetFetchWholeRows(!P.KeyMode);
  D->GetEditSQL()->SetText(u"UPDATE BX SET ID = :ID, V = :V, N = :N WHERE ID = :OLD_ID");
  D->GetInsertSQL()->SetText(u"INSERT INTO BX (ID, V, N) VALUES (:ID, :V, :N)");
  D->GetDeleteSQL()->SetText(u"DELETE FROM BX WHERE ID = :OLD_ID");
  D->SetCachedUpdates(P.Cached);
  D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    Accept = TRowModel::Passes({R->ByName(u"V")->GetAsInteger(), ""});
  });
  M.Filtered = Pick(0, 1) == 1;
  D->SetFiltered(M.Filtered);
  D->Open();
  ASSERT_EQ(D->CursorIsKeyFields(), P.KeyMode);

  std::string Log;  // the steps taken, shown with a failure (also one that ends the run)
  struct TShowLog {
    const std::string& Log;
    ~TShowLog() {
      if (testing::Test::HasFailure())
        std::cerr << "The steps taken:\n" << Log << "\n" << std::flush;
    }
  } ShowLog{Log};
  RawByteString Mark;
  Integer MarkId = 0;
  std::string Step;
  int NameNo = 0;
  const auto FreshName = [&] { return "x" + std::to_string(++NameNo); };
  const auto FreshId = [&] {
    for (;;) {
      const Integer Id = Base + Pick(1, 199);
      if (M.Used.insert(Id).second) return Id;
    }
  };
  const auto Shows = [](const TMRow& R) { return " (" + std::to_string(R.V) + ", " + R.N + ")"; };
  const auto Cur = [&](const char16_t* Col) { return D->Fields()->ByName(Col); };
  const auto CurId = [&] { return Cur(u"ID")->GetAsInteger(); };
  const auto OnRow = [&] { return D->Active() && !D->Eof() && !D->Bof() && !D->IsEmpty(1); };
  const auto SetValues = [&](Integer Id, const TMRow& R) {
    Cur(u"ID")->SetAsInteger(Id);
    Cur(u"V")->SetAsInteger(R.V);
    Cur(u"N")->SetAsString(Utf8ToString(R.N));
  };
  // A row written in a transaction that has not ended is written to the model's server at once
  // (not cached) or is a cached change of the listed row.
  const auto Posted = [&](TMListed* L, Integer Id, const TMRow& R) {
    if (!P.Cached) {
      if (L) M.Srv.erase(L->Orig);
      M.Srv[Id] = R;
      M.Dirty.insert(Id);
      if (L) M.Dirty.insert(L->Orig);
      if (!L) {
        M.Rows.push_back(NewListed(Id, Id, R, msPlain));
      } else {
        L->Id = L->Orig = Id;
        L->Row = R;
      }
      return;
    }
    if (!L) {
      M.Rows.push_back(NewListed(0, Id, R, msInserted));
      return;
    }
    TRowModel::PostChange(*L, Id, R);
  };
  const auto Compare = [&] {
    SCOPED_TRACE(Step);
    ASSERT_TRUE(D->Active());
    ASSERT_EQ(D->State(), dssBrowse);
    if (OnRow()) {
      const TMListed* L = M.ShownRow(CurId());
      ASSERT_TRUE(L) << "row " << CurId() << " is not listed";
      ASSERT_EQ(Cur(u"V")->GetAsInteger(), L->Row.V) << "row " << L->Id;
      ASSERT_EQ(StringToUtf8(Cur(u"N")->GetAsString()), L->Row.N) << "row " << L->Id;
    }
    if (P.Cached) ASSERT_EQ(D->GetUpdatesPending(), M.Pending());
  };
  const auto CompareList = [&] {
    SCOPED_TRACE(Step + " (the list)");
    std::vector<std::string> Got;
    D->First();
    while (!D->Eof()) {
      Got.push_back(std::to_string(CurId()) + ":" + std::to_string(Cur(u"V")->GetAsInteger()) +
                    ":" + StringToUtf8(Cur(u"N")->GetAsString()));
      D->Next();
    }
    std::sort(Got.begin(), Got.end(), [](const std::string& A, const std::string& B) {
      return std::stoi(A) < std::stoi(B);
    });
    ASSERT_EQ(Got, M.ShownList());
    ASSERT_EQ(D->GetBufferRowCount(), static_cast<Integer>(Got.size()));
  };
  const auto CompareServer = [&] {
    SCOPED_TRACE(Step + " (the server)");
    TTestBDataset* S = new TTestBDataset(Session);
    S->SetConnection(Db2);
    S->SetTransaction(Tr2);
    S->SetSQLText(u"SELECT ID, V, N FROM BX ORDER BY ID");
    S->Open();
    TMRows Got;
    while (!S->Eof()) {
      Got[S->Fields()->ByName(u"ID")->GetAsInteger()] = {
          S->Fields()->ByName(u"V")->GetAsInteger(),
          StringToUtf8(S->Fields()->ByName(u"N")->GetAsString())};
      S->Next();
    }
    delete S;
    Tr2->Commit();
    ASSERT_EQ(Got.size(), M.Com.size());
    for (auto& [Id, Row] : M.Com) {
      ASSERT_TRUE(Got.count(Id)) << "row " << Id << " is missing on the server";
      ASSERT_EQ(Got[Id], Row) << "row " << Id;
    }
  };
  const auto ReOpen = [&] {
    if (D->Active()) D->Close();
    D->Open();
    M.ReRead();
  };
  // The transaction ends: the server's rows become the committed ones, or go back to them.
  const auto EndTransaction = [&](bool Commit) {
    if (Commit) {
      Tr->Commit();
      M.Com = M.Srv;
      if (P.Cached) D->CommitUpdates();
    } else {
      Tr->Rollback();
      M.Srv = M.Com;
      if (!P.Cached) M.Rows.clear();  // everything is read again below
    }
    M.EndTransaction(Commit);
    M.Dirty.clear();
    // A cached dataset still open shows its rows as the transaction's end left them; they are
    // read again (half the time) only after they were compared so.
    if (P.Cached && D->Active()) {
      Compare();
      if (!HasFailure()) CompareList();
      if (HasFailure() || Pick(0, 1)) return;
    }
    ReOpen();
  };
  // A value to find: one a row shows, one a row had before a change, or one nobody has.
  const auto SomeId = [&] {
    std::vector<Integer> Ids;
    for (const TMListed& L : M.Rows) {
      Ids.push_back(L.Id);
      if (L.Orig) Ids.push_back(L.Orig);
    }
    Ids.push_back(FreshId());
    return Ids[static_cast<std::size_t>(Pick(0, static_cast<Integer>(Ids.size()) - 1))];
  };
  const auto SomeName = [&] {
    std::vector<std::string> Names;
    for (const TMListed& L : M.Rows) {
      Names.push_back(L.Row.N);
      if (L.Orig && M.Srv.count(L.Orig)) Names.push_back(M.Srv.at(L.Orig).N);
    }
    Names.push_back("nobody");
    return Names[static_cast<std::size_t>(Pick(0, static_cast<Integer>(Names.size()) - 1))];
  };

  for (int Seq = 0; Seq < 5 && !HasFailure(); ++Seq) {
    for (int i = 0; i < 12 && !HasFailure(); ++i) {
      // The apply (op 16) comes three times as often as another op: its rows take the steps after.
      const int Op = [&] {
        const int Drawn = Pick(0, 23);
        return Drawn >= 22 ? 16 : Drawn;
      }();
      Step = "seed " + std::to_string(P.Seed) + " sequence " + std::to_string(Seq) + " step " +
             std::to_string(i) + " op " + std::to_string(Op) + " at row " +
             std::to_string(D->RowNum()) + (M.Filtered ? " filtered" : "");
      Log += Step;
      TMListed* L = OnRow() ? M.Find(CurId()) : nullptr;
      try {
        switch (Op) {
          case 0: D->First(); break;
          case 1: D->Last(); break;
          case 2:
            if (!D->Eof()) D->Next();
            break;
          case 3: D->MoveBy(Pick(-4, 4)); break;
          case 4: {  // an edit of values, or of the key too
            if (!L) break;
            const bool Key = Pick(0, 1) == 1;
            const Integer Id = Key ? FreshId() : L->Id;
            const TMRow R{Pick(0, 8), FreshName()};
            Log += (Key ? " key edit " + std::to_string(L->Id) + "->" + std::to_string(Id)
                        : " edit " + std::to_string(L->Id)) +
                   Shows(R);
            D->Edit();
            SetValues(Id, R);
            D->Post();
            Posted(L, Id, R);
            break;
          }
          case 5:
          case 6: {  // an insert, often of a key among rows not fetched yet
            const Integer Id = FreshId();
            const TMRow R{Pick(0, 8), FreshName()};
            Log += " insert " + std::to_string(Id) + Shows(R);
            if (Pick(0, 1))
              D->Append();
            else
              D->Insert();
            SetValues(Id, R);
            D->Post();
            Posted(nullptr, Id, R);
            break;
          }
          case 7: {
            if (!L) break;
            Log += " delete " + std::to_string(L->Id);
            D->Delete();
            if (!P.Cached) {
              M.Srv.erase(L->Orig);
              M.Dirty.insert(L->Orig);
              M.Rows.erase(M.Rows.begin() + (L - M.Rows.data()));
            } else {
              M.PostDelete(*L);
            }
            break;
          }
          case 8: {               // written ahead, then changed and posted, or an insert cancelled
            if (P.Cached) break;  // a cached dataset refuses to write ahead
            const bool Ins = !L || Pick(0, 1) == 1;
            const TMRow R1{Pick(0, 8), FreshName()};
            const Integer Id = Ins ? FreshId() : L->Id;
            Log += (Ins ? " retained insert " + std::to_string(Id)
                        : " retained edit " + std::to_string(Id)) +
                   Shows(R1);
            if (Ins)
              D->Insert();
            else
              D->Edit();
            SetValues(Id, R1);
            D->PostRetaining();
            if (Ins && Pick(0, 2) == 0) {
              Log += " cancel";
              D->Cancel();
              break;
            }
            TMRow R2{Pick(0, 8), FreshName()};
            Log += " post" + Shows(R2);
            Cur(u"V")->SetAsInteger(R2.V);
            Cur(u"N")->SetAsString(Utf8ToString(R2.N));
            D->Post();
            Posted(Ins ? nullptr : L, Id, R2);
            break;
          }
          case 9: {  // a cached change undone (of an applied row, what is not written yet)
            if (!P.Cached || !L || L->State == msPlain) break;
            Log += " revert " + std::to_string(L->Id);
            D->RevertRecord();
            M.TakeBack(*L, true);
            break;
          }
          case 10: {
            const Integer Id = SomeId();
            const TMListed* Want = M.ShownRow(Id);
            Log += " locate ID " + std::to_string(Id);
            ASSERT_EQ(D->Locate(u"ID", Variant(Id), {}), Want != nullptr) << Step;
            if (Want) ASSERT_EQ(CurId(), Id) << Step;
            const Variant V = D->Lookup(u"ID", Variant(Id), u"N");
            ASSERT_EQ(VarIsEmpty(V), Want == nullptr) << Step;
            if (Want) ASSERT_EQ(StringToUtf8(V.AsString()), Want->Row.N) << Step;
            break;
          }
          case 11: {
            const std::string N = SomeName();
            const TMListed* Want = nullptr;
            for (const TMListed& R : M.Rows)
              if (R.Row.N == N && M.Shown(R)) Want = &R;
            Log += " locate N " + N;
            const Variant Id = D->Lookup(u"N", Variant(Utf8ToString(N)), u"ID");
            ASSERT_EQ(VarIsEmpty(Id), Want == nullptr) << Step;
            if (Want) ASSERT_EQ(Id.AsInteger(), Want->Id) << Step;
            ASSERT_EQ(D->Locate(u"N", Variant(Utf8ToString(N)), {}), Want != nullptr) << Step;
            if (Want) ASSERT_EQ(CurId(), Want->Id) << Step;
            break;
          }
          case 12:
            Log += " close+open";
            ReOpen();
            break;
          case 13:
            Log += " refresh";
            D->Refresh();
            M.ReRead();
            break;
          case 14: {  // another user changes, adds or removes a row the transaction left alone
            std::vector<Integer> Free;
            for (const TMListed& R : M.Rows)
              if (R.State == msPlain && !M.Dirty.count(R.Id)) Free.push_back(R.Id);
            const int Kind = Free.empty() ? 1 : Pick(0, 2);
            if (Kind == 1) {
              const Integer Id = FreshId();
              const TMRow R{Pick(0, 8), FreshName()};
              Log += " other insert " + std::to_string(Id) + Shows(R);
              Other(u"INSERT INTO BX VALUES (" + IntToStr(Id) + u", " + IntToStr(R.V) + u", '" +
                    Utf8ToString(R.N) + u"')");
              M.Com[Id] = M.Srv[Id] = R;
            } else {
              const Integer Id =
                  Free[static_cast<std::size_t>(Pick(0, static_cast<Integer>(Free.size()) - 1))];
              if (Kind == 0) {
                const TMRow R{Pick(0, 8), FreshName()};
                Log += " other edit " + std::to_string(Id) + Shows(R);
                Other(u"UPDATE BX SET V = " + IntToStr(R.V) + u", N = '" + Utf8ToString(R.N) +
                      u"' WHERE ID = " + IntToStr(Id));
                M.Com[Id] = M.Srv[Id] = R;
              } else {
                Log += " other delete " + std::to_string(Id);
                Other(u"DELETE FROM BX WHERE ID = " + IntToStr(Id));
                M.Com.erase(Id);
                M.Srv.erase(Id);
              }
            }
            if (Pick(0, 1)) {
              Log += " close+open";
              ReOpen();
            } else {
              Log += " refresh";
              D->Refresh();
              M.ReRead();
            }
            break;
          }
          case 15:
            Log += " filter";
            M.Filtered = !M.Filtered;
            D->SetFiltered(M.Filtered);
            break;
          case 16: {  // applied, then committed, rolled back or left open to change rows further
            if (!P.Cached || !M.Pending()) break;
            const int End = Pick(0, 3);
            Log += End == 0 ? " apply+commit" : End == 1 ? " apply+rollback" : " apply";
            D->ApplyUpdates();
            M.Apply();
            if (End < 2) {
              EndTransaction(End == 0);
              break;
            }
            // The next steps are taken on an applied row, when one is shown.
            for (const TMListed& R : M.Rows)
              if (R.Applied && M.Shown(R)) {
                Log += " to " + std::to_string(R.Id);
                ASSERT_TRUE(D->Locate(u"ID", Variant(R.Id), {})) << Step;
                break;
              }
            break;
          }
          case 18:  // a bookmark kept, as a grid keeps one
            if (!L) break;
            Log += " bookmark " + std::to_string(L->Id);
            Mark = D->GetBookmark();
            MarkId = L->Id;
            break;
          case 19: {  // and gone back to: the row, when it is still listed under that key
            if (Mark.empty()) break;
            Log += " to bookmark " + std::to_string(MarkId);
            D->SetBookmark(Mark);
            if (M.ShownRow(MarkId)) ASSERT_EQ(CurId(), MarkId) << Step;
            break;
          }
          case 20:
          case 21: {  // to a row with a change (one applied in the open transaction, often)
            std::vector<Integer> Changed;
            for (const TMListed& R : M.Rows)
              if (R.State != msPlain && M.Shown(R)) Changed.push_back(R.Id);
            if (Changed.empty()) break;
            const Integer Id =
                Changed[static_cast<std::size_t>(Pick(0, static_cast<Integer>(Changed.size()) - 1))];
            Log += " to changed " + std::to_string(Id);
            ASSERT_TRUE(D->Locate(u"ID", Variant(Id), {})) << Step;
            ASSERT_EQ(CurId(), Id) << Step;
            break;
          }
          case 17:
            if (P.Cached && Pick(0, 1)) {
              Log += " cancel updates";
              D->CancelUpdates();
              M.CancelUpdates();
            } else {
              // Also with changes waiting: a commit leaves them pending as changes of the rows
              // the server then holds, a rollback as the user last posted them.
              const bool Commit = Pick(0, 1) == 1;
              Log += Commit ? " commit" : " rollback";
              EndTransaction(Commit);
            }
            break;
        }
      } catch (Exception& E) {
        ADD_FAILURE() << Step << ": " << StringToUtf8(E.Message());
      }
      Log += "\n";
      if (HasFailure()) break;
      Compare();
    }
    if (HasFailure()) break;
    Step = "seed " + std::to_string(P.Seed) + " end of sequence " + std::to_string(Seq);
    CompareList();
    if (HasFatalFailure()) break;
    try {
      // The changes go to the server, or are dropped; the transaction ends either way.
      if (P.Cached) {
        if (Pick(0, 3) == 0) {
          Log += "end: cancel updates\n";
          D->CancelUpdates();
          M.CancelUpdates();
        } else if (M.Pending()) {
          Log += "end: apply\n";
          D->ApplyUpdates();
          M.Apply();
        }
      }
      const bool Commit = Pick(0, 3) != 0;
      Log += Commit ? "end: commit\n" : "end: rollback\n";
      EndTransaction(Commit);
      if (!Commit && P.Cached) {
        // Rolled back, the applied changes are pending again: they are dropped now.
        D->CancelUpdates();
        M.CancelUpdates();
        Tr->Commit();
      }
    } catch (Exception& E) {
      ADD_FAILURE() << Step << ": " << StringToUtf8(E.Message());
      break;
    }
    CompareServer();
    if (HasFatalFailure()) break;
    CompareList();
  }
  delete D;
}

const auto ModelRunName = [](const testing::TestParamInfo<TModelRunParam>& I) {
  return std::string(I.param.KeyMode ? "KeyMode" : "WholeRows") + (I.param.Cached ? "Cached" : "") +
         "Seed" + std::to_string(I.param.Seed);
};
INSTANTIATE_TEST_SUITE_P(Seeds, BDatasetRowChangesModelDbTest, testing::ValuesIn(ModelRuns()),
                         ModelRunName);
// Seeds that found a fault, run in CI beside the few above. 147: CancelUpdates took back the new
// row the current row stood on, its node went to the next row fetched, and a Lookup answered
// the value of the row the buffer had shown before.
INSTANTIATE_TEST_SUITE_P(Found, BDatasetRowChangesModelDbTest,
                         testing::Values(TModelRunParam{false, true, 147}), ModelRunName);
