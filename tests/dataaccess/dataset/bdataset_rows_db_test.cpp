// The buffered dataset's row numbers and moves on an embedded database: a model-based run that
// drives the dataset and a plain list side by side (moves, bookmarks, rows inserted and deleted
// on the server and announced to the buffer, refreshes) and compares them after every step;
// row numbers beyond the buffer, an aborted fetch, MoveBy's results, the record count with row
// limits, aggregates and a filtered estimate, rows leaving the buffer by row number and by
// bookmark, made-up keys for inserted rows, and errors while the current row is adjusted.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Database.h"
#include "DA_NodeRecord.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "session_handler_testutil.h"

namespace {

constexpr int Rows = 100;

std::string Script() {
  std::string S =
      "CREATE TABLE BR (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(20));"
      "CREATE TABLE BM (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(20));"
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
        ASSERT_EQ(Moved, By == 1 ? (M.Cur == M.Count() + 1 ? 0 : 1) : M.Cur - Old) << Step;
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
      {3, -10, -3, 0},
      {Rows, 1, 0, Rows + 1},
      {Rows - 2, 5, 3, Rows + 1},
      {Rows + 1, 1, 0, Rows + 1},
      {Rows + 1, -1, -1, Rows},
      {7, 0, 0, 7},
      {1, INT_MAX, Rows, Rows + 1},
      {Rows, INT_MIN, -Rows, 0},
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

TEST_F(BDatasetRowsDbTest, ErrorsWhileTheCurrentRowIsAdjustedReachTheCaller) {
  TTestBDataset* D = NewDataset(u"SELECT ID FROM BR ORDER BY ID");
  D->Open();
  D->SetRowNum(4);
  D->SetAfterScroll([](TDA_Dataset*) { throw Exception(u"after scroll failed"); });
  // Before, the error went to the application handler while the caller carried on.
  EXPECT_EQ(testsupport::MessageOf([&] { D->SysAdjustCurrentRow(true, true); }),
            u"after scroll failed");
  EXPECT_TRUE(Handler->Reported.empty());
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
