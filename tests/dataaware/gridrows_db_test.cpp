// The data grid's row window over an embedded database, offscreen: page moves that stay on their
// row, the scroll range from a record count already known, the framework row set by the
// dataset's moves, a resize during a held press, the window of a running incremental search and
// the validation of the rows in view.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_Grid.h"
#include "Forms.h"
#include "Guards.h"
#include "LayerTimers.h"
#include "TickCount.h"
#include "query_source_fixture.h"

namespace {

constexpr Integer RowCountInTable = 300;

std::string Script() {
  return "CREATE TABLE G (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
         "INSERT INTO G (ID, NAME)"
         " WITH RECURSIVE R(N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL"
         " SELECT N + 1 FROM R WHERE N < 300)"
         " SELECT N, 'row ' || LPAD(N, 3, '0') FROM R;";
}

class TTestGrid : public TDA_Grid {
public:
  using TDA_Grid::TDA_Grid;
  using TDA_CustomGrid::MouseDown;
  using TDA_CustomGrid::MouseUp;
};

class GridRowsTest : public GridFormTest<TTestGrid> {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeGridForm(u"SELECT ID, NAME FROM G", u"G.ID");
    F->Show();
  }
  // The ordering on NAME; with Refined the dataset opens at a text position, so its buffer
  // holds neither end until it reaches them.
  void Order(bool Refined) {
    Q->OrderingItems()->SetText(u"NAME=NAME");
    Q->OrderingLinks()->SetText(u"NAME=1");
    if (Refined) Q->OrderingLinks()->SetLinkParamIsSet(u"NAME", u"POS", true);
    Q->SetOrderingLinkName(u"NAME");
    Q->SetOrderingItemNo(1);
  }
  // Opens the refined dataset at the row of key Id (rows before it are numbered 0 and below).
  void OpenAt(Integer Id) {
    Order(true);
    Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    Q->KeyFieldByName(u"ID")->SetAsInteger(Id);
    ASSERT_TRUE(Q->LookupKeyForFields(true));
    F->FlushPaint();
  }
  TScrollInfo Bar() {
    TScrollInfo SI;
    SI.fMask = SIF_ALL;
    EXPECT_TRUE(G->GetScrollInfo(SB_VERT, SI));
    return SI;
  }
};

}  // namespace

// A move that stays on its row (a page key on the first or the last row) reads nothing again;
// a move that leaves it reports one data change.
TEST_F(GridRowsTest, PageMovesAtAnEndStayOnTheirRow) {
  Open();
  const Integer V = G->VisibleGridRows();
  Integer Changes = 0;
  Source->SetOnDataChange([&](TDA_DataSource*, TDA_Dataset*, TDA_Column*) { ++Changes; });
  struct Case {
    const char* What;
    std::function<void()> Before;
    Integer Distance;
    bool IgnoreZero;
    Integer RowNum, Changes;
  } Cases[] = {
      {"page up on the first row", [&] { Q->First(); }, 1 - V, false, 1, 0},
      {"no move, zero allowed", [&] { Q->First(); }, 0, false, 1, 0},
      {"page down leaves the row", [&] { Q->First(); }, V - 1, false, V, 1},
      {"page down on the last row", [&] { Q->Last(); }, V - 1, false, RowCountInTable, 0},
      {"wheel down on the last row", [&] { Q->Last(); }, 1, true, RowCountInTable, 0},
  };
  for (const Case& C : Cases) {
    C.Before();
    Changes = 0;
    G->Scroll(C.Distance, C.IgnoreZero);
    EXPECT_EQ(Q->GetRowNum(), C.RowNum) << C.What;
    EXPECT_EQ(Changes, C.Changes) << C.What;
  }
  Source->SetOnDataChange(nullptr);
}

// With the record count already known the range spans it: a missing end takes the rows not yet
// fetched (both missing: half on each side). Without it a missing end adds half a page, and the
// bar never asks the server for the count.
TEST_F(GridRowsTest, ScrollRangeFromAKnownRecordCount) {
  struct Case {
    const char* What;
    bool Refined, Count, Last;
  } Cases[] = {
      {"first rows, no count", false, false, false},
      {"first rows, count", false, true, false},
      {"middle rows, no count", true, false, false},
      {"middle rows, count", true, true, false},
      {"last rows, count", true, true, true},
  };
  // The plain cases come first: the refined ones keep their ordering.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    if (Q->Active()) Q->Close();
    Q->Unprepare();
    if (C.Refined)
      OpenAt(150);
    else
      Open();
    if (C.Last) Q->Last();
    if (C.Count) {
      EXPECT_EQ(Q->RecordCount(), RowCountInTable);
    }
    EXPECT_EQ(Q->CursorRecordCountValid(), C.Count);
    G->UpdateScrollBar();
    const Integer V = G->VisibleGridRows();
    const bool HasBof = Q->GetBufferHasBof(), HasEof = Q->GetBufferHasEof();
    ASSERT_NE(HasBof && HasEof, true);
    ASSERT_EQ(!HasBof && !HasEof, C.Refined && !C.Last);
    const Integer Min = Q->GetBofRowNum() + 1, Max = Q->GetEofRowNum() - 1 + V - 1;
    const TScrollInfo SI = Bar();
    EXPECT_EQ(SI.nPos, Q->GetRowNum());
    EXPECT_EQ(static_cast<Integer>(SI.nPage), V);
    if (C.Count) {
      // The range holds exactly the rows counted; a known end stays where it is.
      EXPECT_EQ(SI.nMax - SI.nMin, RowCountInTable);
      if (HasBof) {
        EXPECT_EQ(SI.nMin, Min);
      } else if (HasEof) {
        EXPECT_EQ(SI.nMax, Max);
      } else {
        const Integer Extra = RowCountInTable - (Max - Min);
        EXPECT_EQ(SI.nMin, Min - Extra / 2);
      }
    } else {
      EXPECT_EQ(SI.nMin, Min - (HasBof ? 0 : V / 2 + 1));
      EXPECT_EQ(SI.nMax, Max + (HasEof ? 0 : V / 2 + 1));
      EXPECT_FALSE(Q->CursorRecordCountValid());
    }
  }
}

// The dataset's moves set the framework row as its own row setter does: the owner's OnClick
// hears each change of row, not a move that leaves the row in place or out of view.
TEST_F(GridRowsTest, DatasetMovesSetTheFrameworkRow) {
  Open();
  const Integer FR = G->FixedRows();
  const Integer V = G->VisibleGridRows();
  Integer Clicks = 0;
  G->SetOnClick([&](TObject*) { ++Clicks; });
  struct Step {
    const char* What;
    std::function<void()> Do;
    Integer GridRow, Clicks;
  } Steps[] = {
      {"next", [&] { Q->Next(); }, FR + 1, 1},
      {"page down", [&] { G->Scroll(V - 1, false); }, FR + V - 1, 1},
      {"slide the row out of view", [&] { G->Slide(-V); }, FR, 0},
      {"prior back into view", [&] { Q->Prior(); }, FR + V - 1, 1},
      {"first", [&] { Q->First(); }, FR, 1},
      {"page up on the first row", [&] { G->Scroll(1 - V, false); }, FR, 0},
  };
  for (const Step& S : Steps) {
    Clicks = 0;
    S.Do();
    EXPECT_EQ(G->Row(), S.GridRow) << S.What;
    EXPECT_EQ(Clicks, S.Clicks) << S.What;
  }
}

// A size change while a press is held leaves the rows as the press found them; without a press
// the grid takes the new height at once.
TEST_F(GridRowsTest, ResizeDuringAHeldPress) {
  Open();
  const Integer FR = G->FixedRows();
  for (const bool Pressed : {true, false}) {
    SCOPED_TRACE(Pressed ? "pressed" : "released");
    G->SetHeight(RowsHigh(10));
    ASSERT_EQ(G->RowCount(), FR + 10);
    const TRect Cell = G->CellRect(1, FR + 2);
    if (Pressed) G->MouseDown(mbLeft, {ssLeft}, Cell.Left + 2, Cell.Top + 2);
    G->SetHeight(RowsHigh(15));
    EXPECT_EQ(G->RowCount(), FR + (Pressed ? 10 : 15));
    if (Pressed) G->MouseUp(mbLeft, {}, Cell.Left + 2, Cell.Top + 2);
  }
}

// A grid made smaller keeps the current row in view: the window moves to end on it (the
// framework's row, pulled back by the smaller count, does not decide); a current row on the
// window's first line keeps the window where it is.
TEST_F(GridRowsTest, ShrinkingKeepsTheCurrentRowInView) {
  Open();
  const Integer FR = G->FixedRows();
  struct Case {
    Integer Line;  // the current row's line in a window of 10 rows (0: the first)
    Integer Rows;  // rows the smaller window holds
  } Cases[] = {{5, 1}, {9, 3}, {2, 2}, {0, 1}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Line * 100 + C.Rows);
    G->SetHeight(RowsHigh(10));
    G->SetTopRowNum(20);
    Q->SetRowNum(20 + C.Line);
    F->FlushPaint();
    ASSERT_EQ(G->Row(), FR + C.Line);
    G->SetHeight(RowsHigh(C.Rows));
    EXPECT_EQ(G->RowCount(), FR + C.Rows);
    EXPECT_FALSE(G->HideRowSelection());
    EXPECT_EQ(G->GetDataRow(G->Row()), 20 + C.Line);
    EXPECT_EQ(G->TopRowNum(), C.Line < C.Rows ? 20 : 20 + C.Line - C.Rows + 1);
  }
}

// While an incremental search re-opens the dataset at its text, the rows are numbered from the
// found place on: a window left on the rows before it (numbers 0 and below) goes to row 1, from
// the row count, from the row position and through a size change that arrives meanwhile.
TEST_F(GridRowsTest, AWindowBeforeASearchsRowsGoesToItsFirstRow) {
  struct Case {
    const char* What;
    const char16_t* Text;
    std::function<void()> During;
  } Cases[] = {
      {"row count", u"row 2", [&] { G->UpdateRowCount(); }},
      {"row position", u"row 25", [&] { G->UpdateRowPos(false); }},
      {"size change", u"row 1", [&] { G->SetHeight(RowsHigh(9)); }},
  };
  OpenAt(150);
  Q->SetCallbackInc(0);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    G->SetHeight(RowsHigh(10));
    G->Slide(-20);
    ASSERT_LE(G->TopRowNum(), 0);
    bool Ran = false;
    Integer Top = 0;
    Session->FOnAppCallback = [&](TObject*, bool&, bool&, bool&) {
      if (Ran || Q->IncSearchLevel() == 0) return;
      Ran = true;
      C.During();
      Top = G->TopRowNum();
    };
    Q->IncSearchString(C.Text, Q->GetBofRowNum() + 1, false);
    Session->FOnAppCallback = nullptr;
    ASSERT_TRUE(Ran);
    EXPECT_EQ(Top, 1);
  }
}

// A search's start, before the rows it has read, stands on the first line: the framework row
// moves there (the owner hears it) rather than the selection being hidden.
TEST_F(GridRowsTest, ASearchsStartStandsOnTheFirstLine) {
  OpenAt(150);
  const Integer FR = G->FixedRows();
  Q->SetCallbackInc(0);
  Q->MoveBy(3);
  G->Slide(1 - G->TopRowNum());
  ASSERT_EQ(G->TopRowNum(), 1);
  ASSERT_GT(G->Row(), FR);
  ASSERT_FALSE(G->HideRowSelection());
  bool Ran = false, Moved = false;
  Integer Row = -1;
  Session->FOnAppCallback = [&](TObject*, bool&, bool&, bool&) {
    if (Ran || Q->IncSearchLevel() == 0 || Q->GetRowNum() != Q->GetBofRowNum()) return;
    Ran = true;
    ASSERT_GT(G->TopRowNum(), 0);
    Moved = G->UpdateRowPos(false);
    Row = G->Row();
  };
  Q->IncSearchString(u"row 2", Q->GetBofRowNum() + 1, false);
  Session->FOnAppCallback = nullptr;
  ASSERT_TRUE(Ran);
  EXPECT_TRUE(Moved);
  EXPECT_EQ(Row, FR);
}

// The thumb let go at the bottom of a bar whose set is only partly fetched asks for the end:
// the rest is fetched and the last row becomes current, with the window ending on it; with
// thumb tracking the same holds for the drag itself.
TEST_F(GridRowsTest, TheThumbDraggedToTheEndGoesToTheLastRow) {
  for (bool Tracking : {false, true}) {
    SCOPED_TRACE(Tracking ? "tracking" : "on release");
    Open();
    G->SetThumbTracking(Tracking);
    ASSERT_FALSE(Q->GetBufferHasEof());
    ASSERT_LT(Q->GetBufferRowCount(), RowCountInTable);
    const Integer BarX = G->ClientWidth() + GetSystemMetrics(SM_CXVSCROLL) / 2;
    const Integer Arrow = GetSystemMetrics(SM_CYVSCROLL);
    F->SimulateMouseDown(G, BarX, Arrow + 2);  // on the thumb
    G->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(BarX, G->ClientHeight() - Arrow));
    F->SimulateMouseUp(G, BarX, G->ClientHeight() - Arrow);
    Application->ProcessMessages();
    EXPECT_EQ(Q->GetRowNum(), RowCountInTable);
    EXPECT_EQ(G->TopRowNum(), RowCountInTable - G->VisibleGridRows() + 1);
    EXPECT_EQ(G->GetDataRow(G->Row()), RowCountInTable);
    Q->Close();
    Q->Unprepare();
  }
}

// The rows in view are the dataset's to validate: after a fetch the user aborted, moving the
// window still brings the rows it shows, and the aborted flag stays for the dataset's callers.
TEST_F(GridRowsTest, MovingTheWindowAfterAnAbortedFetch) {
  Open();
  const Integer V = G->VisibleGridRows();
  ASSERT_LT(Q->GetBufferRowCount(), 3 * V);
  Q->ResetFetchingAborted(true);
  G->Slide(2 * V);
  EXPECT_EQ(G->TopRowNum(), 1 + 2 * V);
  EXPECT_GE(Q->GetBufferRowCount(), 3 * V);
  EXPECT_TRUE(Q->FetchingAborted());
}

// A window move whose fetch raises still puts the aborted flag back: the error reaches the
// caller and the dataset's callers keep seeing the fetch the user aborted.
TEST_F(GridRowsTest, AFailingWindowMoveKeepsTheAbortedFlag) {
  Open();
  ASSERT_FALSE(Q->GetBufferHasEof());
  Q->SetAfterFetchEof([](TDA_Dataset*, bool) { throw Exception(u"fetch failed"); });
  Q->ResetFetchingAborted(true);
  EXPECT_THROW(G->SetTopRowNum(RowCountInTable - 2), Exception);
  EXPECT_TRUE(Q->FetchingAborted());
  Q->SetAfterFetchEof(nullptr);
}

// A release during a thumb drag whose scroll is still running (fetching pumps messages) waits
// for the scroll-fix timer instead of reaching the window's scroll bar at once, so the drag ends
// with the release, after the scroll, where the thumb was let go.
TEST_F(GridRowsTest, AReleaseDuringAThumbDragWaitsForTheScroll) {
  Open();
  G->SetThumbTracking(true);
  Cardinal Now = 1000;
  SetTickCountSource([&] { return Now; });
  SetManualLayerTimers(true);
  auto Restore = OnScopeExit([] {
    SetManualLayerTimers(false);
    SetTickCountSource(nullptr);
  });
  const Integer BarX = G->ClientWidth() + GetSystemMetrics(SM_CXVSCROLL) / 2;
  const Integer Arrow = GetSystemMetrics(SM_CYVSCROLL);
  bool Released = false;
  Source->SetOnDataChange([&](TDA_DataSource*, TDA_Dataset*, TDA_Column*) {
    if (Released) return;
    Released = true;
    G->Perform(WM_LBUTTONUP, 0, MakeLParam(BarX, Arrow + 60));
  });
  F->SimulateMouseDown(G, BarX, Arrow + 2);  // on the thumb: nothing asked yet
  ASSERT_EQ(Q->GetRowNum(), 1);
  G->Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(BarX, Arrow + 60));  // the thumb tracks
  ASSERT_TRUE(Released);
  EXPECT_TRUE(MessageRequeueTimer().Enabled());
  EXPECT_EQ(GetCaptureControl(), G) << "the drag lasts until its release is handled";
  const Integer Tracked = Q->GetRowNum();
  EXPECT_GT(Tracked, 1);
  Now += 20;
  RunDueLayerTimers();
  Application->ProcessMessages();
  EXPECT_FALSE(MessageRequeueTimer().Enabled());
  EXPECT_NE(GetCaptureControl(), G);
  EXPECT_EQ(Q->GetRowNum(), Tracked);
}
