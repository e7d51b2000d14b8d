// Rows the buffer hides and searches over ordered windows, on an embedded database: a buffer
// bookmark of a hidden row finds no row; the row number an apply handler reads walks on the
// same way whether rows are hidden or not; a delete of the last buffered row shows the next row,
// cached or not; a key typed after a pause starts a new search without the before-scroll step;
// an incremental search on a window refined by two ordering levels finds its value, and the
// window's cursor has no condition for a level without a value; a row inserted among rows
// fetched from the end takes the next row's number, and a delete among them leaves the numbers
// of the rows before it as they were, also with a row among them that a filter hides; a key looked
// up on a prepared, closed dataset becomes its row without opening it, and one that cannot be
// taken so leaves the dataset closed and unrefreshed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_InternalCursor.h"
#include "DA_Query.h"
#include "TickCount.h"
#include "query_db_fixture.h"

namespace {

class HiddenRowsAndSearchDbTest : public testsupport::QueryDbTest {
protected:
  // K: rows 1 to 300, V = ID / 10 (runs of ten equal values; no row has V = 20), N a text.
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE K (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, N VARCHAR(10));"
                   "CREATE TABLE DIGITS (D INTEGER);"
                   "INSERT INTO DIGITS VALUES (0); INSERT INTO DIGITS VALUES (1);"
                   "INSERT INTO DIGITS VALUES (2); INSERT INTO DIGITS VALUES (3);"
                   "INSERT INTO DIGITS VALUES (4); INSERT INTO DIGITS VALUES (5);"
                   "INSERT INTO DIGITS VALUES (6); INSERT INTO DIGITS VALUES (7);"
                   "INSERT INTO DIGITS VALUES (8); INSERT INTO DIGITS VALUES (9);"
                   "INSERT INTO K SELECT N, N / 10, 'n' || N FROM (SELECT A.D * 100 + B.D * 10 + "
                   "C.D AS N FROM DIGITS A, DIGITS B, DIGITS C) WHERE N BETWEEN 1 AND 300 "
                   "AND N / 10 <> 20;"
                   // KN: K's rows with a second ordering level that is NULL in every even row.
                   "CREATE TABLE KN (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, W INTEGER);"
                   "INSERT INTO KN SELECT ID, V, CASE WHEN MOD(ID, 2) = 0 THEN NULL ELSE ID END "
                   "FROM K;"});
  }
  void TearDown() override {
    ResetTickCountSource();
    QueryDbTest::TearDown();
  }
  TDA_Query* NewK(const String& Where = u"WHERE ID <= 6") {
    TDA_Query* Q = NewQuery(u"SELECT ID, V, N FROM K " + Where + u" ORDER BY ID");
    Q->KeyLinks()->SetText(u"K.ID");
    Q->SetRequestLive(true);
    return Q;
  }
  static Integer Id(TDA_Dataset* D) {
    return D->Bof() || D->Eof() ? 0 : D->FieldByName(u"ID")->GetAsInteger();
  }
  static void GoTo(TDA_Query* D, Integer Id) {
    ASSERT_TRUE(D->Locate(u"ID", Variant(Id), {})) << Id;
  }
  // An ordering on Cols, refined by its first level V (the window opens where it is needed).
  static void RefinedOrder(TDA_Query* Q, const String& Cols) {
    Q->OrderingItems()->SetText(u"By=" + Cols);
    Q->OrderingLinks()->SetText(u"V=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
    Q->SetOrderingLinkName(u"V");
    Q->SetOrderingItemNo(1);
  }
};

// ---- Hidden rows ---------------------------------------------------------------------------------

TEST_F(HiddenRowsAndSearchDbTest, ABufferBookmarkOfAHiddenRowStandsOnNoRow) {
  struct Case {
    const char* What;
    bool Delete;       // a cached delete of row 3
    bool ShowDeleted;  // deleted rows shown
    bool Filter;       // a record filter refusing row 3
    bool FilterOn;
    bool Found;
  } Cases[] = {
      {"cached delete, deleted rows hidden", true, false, false, false, false},
      {"cached delete, deleted rows shown", true, true, false, false, true},
      {"filtered out", false, false, true, true, false},
      {"the filter off", false, false, true, false, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewK();
    Q->SetCachedUpdates(true);
    if (C.Filter)
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"ID")->GetAsInteger() != 3;
      });
    Q->Open();
    GoTo(Q, 3);
    const RawByteString Three = Q->GetBookmark();
    ASSERT_FALSE(Three.empty());
    if (C.Delete) Q->Delete();
    Q->SetFilterDeletedRecords(!C.ShowDeleted);
    Q->SetFiltered(C.FilterOn);
    GoTo(Q, 5);
    Q->SetBufferBookmark(Three);
    if (C.Found) {
      EXPECT_EQ(Q->GetBufferBookmark(), Three);
      EXPECT_EQ(Q->GetBufferFields()->ByName(u"ID")->GetAsInteger(), 3);
    } else {
      EXPECT_TRUE(Q->GetBufferBookmark().empty());
    }
    EXPECT_EQ(Id(Q), 5);  // the current row stays
    Q->CancelUpdates();
    delete Q;
  }
}

// The apply walk's position is the row number an OnUpdateRecord handler reads: the first row
// walked, the next, ... also while a pending delete hides a row.
TEST_F(HiddenRowsAndSearchDbTest, TheRowNumberDuringAnApplyIsTheWalksPositionWithHiddenRowsToo) {
  std::vector<Integer> Seen[2];
  for (const bool WithDelete : {false, true}) {
    SCOPED_TRACE(WithDelete ? "with a pending delete" : "without");
    TDA_Query* Q = NewK();
    Q->SetCachedUpdates(true);
    Q->Open();
    for (Integer Row : {2, 4}) {
      GoTo(Q, Row);
      Q->Edit();
      Q->FieldByName(u"N")->SetAsString(u"changed");
      Q->Post();
    }
    if (WithDelete) {
      GoTo(Q, 5);
      Q->Delete();
    }
    std::vector<Integer>& Rows = Seen[WithDelete];
    Q->SetOnUpdateRecord(
        [&](TDA_Dataset* D, TDA_UpdateKind, TDA_UpdateAction&) { Rows.push_back(D->RowNum()); });
    Q->ApplyUpdates();
    const std::vector<Integer> Walk = {StoredNodePos + 1, StoredNodePos + 2, StoredNodePos + 3};
    EXPECT_EQ(Rows, std::vector<Integer>(Walk.begin(), Walk.begin() + (WithDelete ? 3 : 2)));
    Q->SetOnUpdateRecord(nullptr);
    delete Q;
    Tr->Rollback();
  }
}

// The settle after a delete looks ahead: a cached delete of the last buffered row (hidden, still
// in the buffer) shows the same next row as a delete that takes the row out.
TEST_F(HiddenRowsAndSearchDbTest, DeletingTheLastBufferedRowShowsTheNextRowCachedOrNot) {
  for (const bool Cached : {false, true}) {
    SCOPED_TRACE(Cached ? "cached" : "written at once");
    TDA_Query* Q = NewK(u"");
    Q->SetCachedUpdates(Cached);
    Q->Open();
    ASSERT_FALSE(Q->GetBufferHasEof());
    Q->SetRowNum(Q->GetEofRowNum() - 1);
    const Integer Last = Id(Q);
    ASSERT_GT(Last, 0);
    Q->Delete();
    EXPECT_EQ(Id(Q), Last + 1);
    Q->Prior();
    EXPECT_EQ(Id(Q), Last - 1);
    if (Cached) Q->CancelUpdates();
    delete Q;
    Tr->Rollback();
  }
}

// ---- Incremental search ------------------------------------------------------------------------

// A key typed after a pause longer than the interval starts a new string; only a first key
// within the interval (or without time-outs) runs the before-scroll step.
TEST_F(HiddenRowsAndSearchDbTest, AKeyAfterAPauseStartsANewSearchWithoutTheBeforeScrollStep) {
  Cardinal Now = 100000;
  SetTickCountSource([&] { return Now; });
  TDA_Query* Q = NewK();
  Q->OrderingItems()->SetText(u"By=N");
  Q->OrderingLinks()->SetText(u"N=1");
  Q->SetOrderingItemNo(1);
  Q->Open();
  ASSERT_EQ(Id(Q), 1);
  int Before = 0;
  Q->SetBeforeScroll([&](TDA_Dataset*) { ++Before; });
  struct Step {
    const char* What;
    bool AllowTimeout;
    Cardinal Wait;
    int BeforeScroll;
  } Steps[] = {
      {"first key, no time-outs", false, 0, 1},
      {"first key after a pause", true, 10000, 0},
      {"first key within the interval", true, 10, 1},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(S.What);
    Q->IncSearchKey(27, false, false, false);  // a new string
    Now += S.Wait;
    Before = 0;
    // 'n' is the first row's text: the search finds it where the dataset stands.
    EXPECT_TRUE(Q->IncSearchKey(u'n', true, S.AllowTimeout, false));
    EXPECT_EQ(Q->IncSearchKeyString(), u"n");
    EXPECT_EQ(Id(Q), 1);
    EXPECT_EQ(Before, S.BeforeScroll);
  }
  Q->SetBeforeScroll(nullptr);
  delete Q;
}

// A window refined by its first ordering level re-opens at the searched value; the levels after
// it are not restricted by a value the search string does not give.
TEST_F(HiddenRowsAndSearchDbTest, AnIncrementalSearchOnARefinedWindowFindsItsValueWithTwoLevels) {
  struct Case {
    const char16_t* Cols;
    const char16_t* Text;
    bool Found;
    Integer Id;  // the row landed on
  } Cases[] = {
      {u"V", u"15", true, 150},        {u"V, N", u"15", true, 150},
      {u"V, ID", u"15", true, 150},    {u"V", u"20", false, 210},
      {u"V, N", u"20", false, 210},    {u"V, ID", u"20", false, 210},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testsupport::U8(String(C.Cols) + u" / " + C.Text));
    TDA_Query* Q = NewQuery(u"SELECT ID, V, N FROM K");
    Q->KeyLinks()->SetText(u"K.ID");
    RefinedOrder(Q, C.Cols);
    Q->Open();
    EXPECT_EQ(Q->IncSearchString(C.Text, 0, true), C.Found);
    EXPECT_EQ(Id(Q), C.Id);
    if (Id(Q)) EXPECT_EQ(Q->FieldByName(u"V")->GetAsInteger(), C.Id / 10);
    delete Q;
  }
}

// The level the search string gives no value for restricts nothing, rows whose value there is
// NULL included: every row of the searched value is in the window, once.
TEST_F(HiddenRowsAndSearchDbTest, ARefinedWindowWithoutASecondValueKeepsItsNullRows) {
  TDA_Query* Q = NewQuery(u"SELECT ID, V, W FROM KN");
  Q->KeyLinks()->SetText(u"KN.ID");
  RefinedOrder(Q, u"V, W");
  Q->Open();
  EXPECT_TRUE(Q->IncSearchString(u"15", 0, true));
  EXPECT_EQ(Q->FieldByName(u"V")->GetAsInteger(), 15);
  while (!Q->Bof() && Q->FieldByName(u"V")->GetAsInteger() >= 15) Q->Prior();
  std::vector<Integer> Seen;
  for (Integer Steps = 0; !Q->Eof() && Steps < 40; ++Steps, Q->Next()) {
    const Integer V = Q->FieldByName(u"V")->GetAsInteger();
    if (V > 15) break;
    if (V == 15) Seen.push_back(Id(Q));
  }
  std::sort(Seen.begin(), Seen.end());
  EXPECT_EQ(Seen, (std::vector<Integer>{150, 151, 152, 153, 154, 155, 156, 157, 158, 159}));
  // With a second value given the window opens at it: no NULL row comes forward from there.
  Q->SetOrderingRefineStr(u"'15','153'");
  Seen.clear();
  for (Integer Steps = 0; !Q->Eof() && Steps < 40; ++Steps, Q->Next()) {
    if (!Id(Q)) continue;  // before the window's first row
    if (Q->FieldByName(u"V")->GetAsInteger() > 15) break;
    Seen.push_back(Id(Q));
  }
  EXPECT_EQ(Seen, (std::vector<Integer>{153, 155, 157, 159}));
  delete Q;
}

// The cursor that reads a window forwards restricts only the levels the refine string gives:
// the SQL it runs has no condition, and no parameter, for a level without a value, and is made
// again when the string gives more.
TEST_F(HiddenRowsAndSearchDbTest, AWindowsCursorHasNoConditionForALevelWithoutAValue) {
  struct Case {
    const char16_t* Cols;
    const char16_t* Refine;
    std::vector<String> Params;  // the forward cursor's parameters, in order
    Integer FirstId;             // the window's first row
  } Cases[] = {
      {u"V", u"'15'", {u"OLNK_V"}, 150},
      {u"V, ID", u"'15'", {u"OLNK_V"}, 150},
      {u"V, ID", u"'15','153'", {u"OLNK_V", u"OLNK_ID"}, 153},
      {u"V, N", u"'15'", {u"OLNK_V"}, 150},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testsupport::U8(String(C.Cols) + u" / " + C.Refine));
    TDA_Query* Q = NewQuery(u"SELECT ID, V, N FROM K");
    Q->KeyLinks()->SetText(u"K.ID");
    RefinedOrder(Q, C.Cols);
    Q->Open();
    // Opened at the whole string first, then at the one of the case: the SQL follows. The
    // window is read from its first row on.
    Q->SetOrderingRefineStr(u"'12','121'");
    Q->Next();
    Q->SetOrderingRefineStr(C.Refine);
    Q->Next();
    EXPECT_EQ(Id(Q), C.FirstId);
    TDA_InternalCursor* Fwd = nullptr;
    for (Integer i = 0; i < Q->ComponentCount() && !Fwd; ++i)
      if (auto* X = dynamic_cast<TDA_InternalCursor*>(Q->Components(i)))
        if (X->FAscending && X->FSeqNo <= 1) Fwd = X;
    ASSERT_NE(Fwd, nullptr);
    ASSERT_TRUE(Fwd->Prepared());
    std::vector<String> Params;
    for (Integer i = 0; i < Fwd->ParamCount(); ++i)
      Params.push_back(Fwd->Params()->ColumnAt(i)->FieldName());
    EXPECT_EQ(Params, C.Params);
    delete Q;
  }
}

// Rows fetched from the end number from the end upwards: a row inserted among them takes the
// number of the row it goes before, the rows before it keep theirs and the rows from there on
// number one more; cancelled, every row has its number back.
TEST_F(HiddenRowsAndSearchDbTest, ARowInsertedAmongRowsFetchedFromTheEndTakesTheNextRowsNumber) {
  TDA_Query* Q = NewQuery(u"SELECT ID, V, N FROM K");
  Q->KeyLinks()->SetText(u"K.ID");
  Q->SetRequestLive(true);
  RefinedOrder(Q, u"V, ID");
  Q->Open();
  Q->Last();
  ASSERT_EQ(Id(Q), 300);
  std::map<Integer, Integer> Num;  // ID -> row number
  for (Integer i = 0; i < 4; ++i, Q->Prior()) Num[Id(Q)] = Q->RowNum();
  ASSERT_EQ(Num.size(), 4u);
  ASSERT_EQ(Num[299], Num[300] - 1);
  const auto NumOf = [&](Integer Key) {
    Q->KeyFieldByName(u"ID")->SetAsInteger(Key);
    return Q->LookupKeyForFields(false) ? Q->RowNum() : InvalidNodePos;
  };
  GoTo(Q, 299);
  Q->Insert();
  EXPECT_EQ(Q->RowNum(), Num[299]);
  Q->Cancel();
  EXPECT_EQ(Id(Q), 299);
  for (auto [Key, N] : Num) EXPECT_EQ(NumOf(Key), N) << Key;
  GoTo(Q, 299);
  Q->Insert();
  Q->FieldByName(u"ID")->SetAsInteger(1000);
  Q->FieldByName(u"V")->SetAsInteger(29);
  Q->Post();
  EXPECT_EQ(NumOf(1000), Num[299]);
  for (auto [Key, N] : Num) EXPECT_EQ(NumOf(Key), Key >= 299 ? N + 1 : N) << Key;
  Tr->Rollback();
  delete Q;
}

// Rows fetched from the end, all of them (the end's window holds the whole result): a delete
// leaves the numbers of the rows before it as they were and gives the rows after it one less,
// also a second delete; a row inserted then takes the number of the row it goes before.
TEST_F(HiddenRowsAndSearchDbTest, ADeleteAmongRowsFetchedFromTheEndKeepsTheNumbersBeforeIt) {
  TDA_Query* Q = NewQuery(u"SELECT ID, V, N FROM K WHERE ID <= 4");
  Q->KeyLinks()->SetText(u"K.ID");
  Q->SetRequestLive(true);
  RefinedOrder(Q, u"V, ID");
  Q->Open();
  Q->Last();
  ASSERT_EQ(Id(Q), 4);
  std::map<Integer, Integer> Num;  // ID -> row number before the edits
  for (Integer i = 0; i < 4; ++i, Q->Prior()) Num[Id(Q)] = Q->RowNum();
  ASSERT_TRUE(Q->Bof());
  // Four rows fetched from the end, the last one numbered 0.
  ASSERT_EQ(Num, (std::map<Integer, Integer>{{1, -3}, {2, -2}, {3, -1}, {4, 0}}));
  const Integer Bof = Q->GetBofRowNum();
  ASSERT_EQ(Bof, -4);
  const auto NumOf = [&](Integer Key) {
    Q->KeyFieldByName(u"ID")->SetAsInteger(Key);
    return Q->LookupKeyForFields(false) ? Q->RowNum() : InvalidNodePos;
  };
  const auto Expect = [&](const char* Step, std::map<Integer, Integer> Rows) {
    SCOPED_TRACE(Step);
    for (auto [Key, N] : Rows) EXPECT_EQ(NumOf(Key), N) << Key;
    EXPECT_EQ(Q->GetBofRowNum(), Bof);
    EXPECT_EQ(Q->GetEofRowNum(), Bof + static_cast<Integer>(Rows.size()) + 1);
  };
  GoTo(Q, 2);
  Q->Delete();
  EXPECT_EQ(Id(Q), 3);
  EXPECT_EQ(Q->RowNum(), -2);
  Expect("the second row deleted", {{1, -3}, {3, -2}, {4, -1}});
  GoTo(Q, 4);
  Q->Delete();
  Expect("the last row deleted too", {{1, -3}, {3, -2}});
  GoTo(Q, 3);
  Q->Insert();
  EXPECT_EQ(Q->RowNum(), -2);
  Q->FieldByName(u"ID")->SetAsInteger(1000);
  Q->FieldByName(u"V")->SetAsInteger(0);
  Q->Post();
  Expect("a row inserted before the row numbered -2", {{1, -3}, {1000, -2}, {3, -1}});
  Tr->Rollback();
  delete Q;
}

// Rows fetched from the end with a row hidden among them by a record filter, and rows deleted:
// Last stands on the last row shown and a walk back from it lists every row shown once; the
// row numbers run on one by one from the beginning's to the end's, and going to a row number
// lands on the row that showed it. After a delete a row shown before it keeps its number and
// one after it numbers one less. (The first case, nothing hidden, is the guard row.)
TEST_F(HiddenRowsAndSearchDbTest, RowsFetchedFromTheEndWithAFilteredRowWalkAndNumberOnceEach) {
  struct Case {
    const char* What;
    Integer Filtered;              // the ID a record filter hides (0: none)
    std::vector<Integer> Deleted;  // the IDs deleted, in order
  } Cases[] = {
      {"nothing hidden", 0, {4, 1}},
      {"the first row filtered out", 1, {6, 2}},
      {"a row before the delete filtered out", 2, {4}},
      {"a row after the delete filtered out", 5, {3}},
      {"the last row filtered out", 6, {1, 4}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(u"SELECT ID, V, N FROM K WHERE ID <= 6");
    Q->KeyLinks()->SetText(u"K.ID");
    Q->SetRequestLive(true);
    RefinedOrder(Q, u"V, ID");
    if (C.Filtered) {
      const Integer Hidden = C.Filtered;
      Q->SetOnFilterRecord([Hidden](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"ID")->GetAsInteger() != Hidden;
      });
      Q->SetFiltered(true);
    }
    std::vector<Integer> Expected;
    for (Integer Id = 1; Id <= 6; ++Id)
      if (Id != C.Filtered) Expected.push_back(Id);
    Q->Open();
    // Every row shown, walked back from the last, with its row number. The first walk starts
    // with Last, which fetches from the end; later walks go to the end by Next, as Last on the
    // last row opens the window at the end again and numbers its rows anew.
    const auto Shown = [&](const char* Step) {
      SCOPED_TRACE(Step);
      std::vector<Integer> Order, Nums;
      if (Q->GetBufferHasEof()) {
        for (Integer Guard = 0; !Q->Eof() && Guard < 20; ++Guard) Q->Next();
        Q->Prior();
      } else {
        Q->Last();
      }
      EXPECT_FALSE(Q->Eof());
      EXPECT_EQ(Id(Q), Expected.back());
      for (Integer Guard = 0; !Q->Bof() && Guard < 20; ++Guard, Q->Prior()) {
        Order.insert(Order.begin(), Id(Q));
        Nums.insert(Nums.begin(), Q->RowNum());
      }
      EXPECT_EQ(Order, Expected);
      std::map<Integer, Integer> Num;
      for (std::size_t i = 0; i < Order.size() && i < Nums.size(); ++i) {
        EXPECT_EQ(Nums[i], Q->GetBofRowNum() + static_cast<Integer>(i) + 1) << Order[i];
        Num[Order[i]] = Nums[i];
      }
      EXPECT_EQ(Q->GetEofRowNum(), Q->GetBofRowNum() + static_cast<Integer>(Order.size()) + 1);
      for (auto [Key, N] : Num) {
        Q->SetRowNum(N);
        EXPECT_EQ(Id(Q), Key) << N;
      }
      return Num;
    };
    std::map<Integer, Integer> Before = Shown("before the deletes");
    for (Integer Gone : C.Deleted) {
      SCOPED_TRACE(Gone);
      GoTo(Q, Gone);
      Q->Delete();
      Expected.erase(std::find(Expected.begin(), Expected.end(), Gone));
      const std::map<Integer, Integer> After = Shown("after a delete");
      for (auto [Key, N] : Before)
        if (Key != Gone && After.count(Key)) EXPECT_EQ(After.at(Key), Key < Gone ? N : N - 1) << Key;
      Before = After;
    }
    Tr->Rollback();
    delete Q;
  }
}

// ---- A key looked up on a closed dataset ---------------------------------------------------------

// A prepared dataset that is not open takes the key's row into its buffer as if fetched and makes
// it current, without opening; a key the server does not hold finds nothing. Opening then reads
// the rows anew from the first.
TEST_F(HiddenRowsAndSearchDbTest, AKeyLookedUpOnAPreparedClosedDatasetBecomesItsRow) {
  struct Case {
    Integer Key;
    bool Found;
  } Cases[] = {{5, true}, {205, false}, {250, true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Key);
    TDA_Query* Q = NewK(u"");
    Q->Prepare();
    ASSERT_FALSE(Q->Active());
    Q->KeyFieldByName(u"ID")->SetAsInteger(C.Key);
    EXPECT_EQ(Q->LookupKeyForFields(true), C.Found);
    EXPECT_FALSE(Q->Active());
    EXPECT_EQ(Q->GetBufferRowCount(), C.Found ? 1 : 0);
    if (C.Found) {
      EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), C.Key);
      EXPECT_EQ(Q->Fields()->ByName(u"V")->GetAsInteger(), C.Key / 10);
    }
    Q->Open();
    EXPECT_EQ(Id(Q), 1);
    Q->Next();
    EXPECT_EQ(Id(Q), 2);
    delete Q;
  }
}

// A closed dataset whose key row cannot be taken into the buffer by itself (fetching keys only,
// its cursor row is not the buffer's row) finds nothing, although the server holds the key: it
// has no cursor to read the keys again with, so it is neither refreshed (nor marked so) nor
// opened, and its buffer stays empty.
TEST_F(HiddenRowsAndSearchDbTest, AKeyLookedUpOnAClosedDatasetThatFetchesKeysOnlyOpensNothing) {
  TDA_Query* Q = NewK(u"");
  Q->SetFetchWholeRows(false);
  Q->Prepare();
  ASSERT_FALSE(Q->Active());
  Q->ClearChangeFlags();
  Q->KeyFieldByName(u"ID")->SetAsInteger(5);
  EXPECT_FALSE(Q->LookupKeyForFields(true));
  EXPECT_FALSE(Q->Active());
  EXPECT_TRUE(Q->Prepared());
  EXPECT_FALSE(Q->DatasetFlags().Contains(dsfWasRefreshed));
  EXPECT_EQ(Q->GetBufferRowCount(), 0);
  // Opened afterwards, it reads the rows from the first.
  Q->Open();
  EXPECT_EQ(Id(Q), 1);
  delete Q;
}

}  // namespace
