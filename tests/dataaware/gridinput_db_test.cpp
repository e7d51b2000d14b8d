// The data grid towards the user, offscreen over an embedded database: the incremental search
// typed into the grid, presses with the session's cursor locked, F5 and a cancel in progress,
// hints, the keyboard focus leaving and entering, keys of a control embedded in a cell, the
// children the grid accepts, the automatic tab stop and files dropped on the grid.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "Buttons.h"
#include "DA_ComboBox.h"
#include "DA_ComponentSession.h"
#include "DA_Grid.h"
#include "Edits.h"
#include "Forms.h"
#include "InplaceEdit.h"
#include "ShellDrop.h"
#include "query_source_fixture.h"

namespace {

std::string Script() {
  return "CREATE TABLE G (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER,"
         " LONGTEXT VARCHAR(1000));"
         "INSERT INTO G (ID, NAME, QTY, LONGTEXT)"
         " WITH RECURSIVE R(N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL"
         " SELECT N + 1 FROM R WHERE N < 120)"
         " SELECT N, 'row ' || N, N * 10, IIF(N = 1, LPAD('', 1000, 'x'), 'short') FROM R;";
}

class TInputGrid : public TDA_Grid {
public:
  using TDA_Grid::TDA_Grid;
  using TDA_CustomGrid::MouseDown;
  using TDA_CustomGrid::MouseMove;
  using TDA_CustomGrid::MouseUp;
  using TDA_CustomGrid::SysUpdateData;
  using TCustomGrid::ShowEditor;
};

class GridInputTest : public GridFormTest<TInputGrid> {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeGridForm(u"SELECT ID, NAME, QTY, LONGTEXT FROM G ORDER BY ID", u"G.ID");
    Other = new TEdit(F);
    Other->SetParent(F);
    Other->SetBounds(10, 300, 100, 20);
    F->Show();
  }
  String Name() { return Q->FieldByName(u"NAME")->AsString(); }
  // Types Text as keys on the form (letters, digits and spaces).
  void Type(const std::string& Text) {
    for (char C : Text) F->SimulateKey(C == ' ' ? Word(VK_SPACE) : Word(std::toupper(C)));
  }
  void Press(Integer ACol, Integer ARow, TShiftState Shift = {}) {
    const TRect R = G->CellRect(ACol, ARow);
    TShiftState Down = Shift;
    Down += ssLeft;
    G->MouseDown(mbLeft, Down, R.Left + 3, R.Top + 3);
    G->MouseUp(mbLeft, Shift, R.Left + 3, R.Top + 3);
  }

  TEdit* Other = nullptr;
};

struct SearchStep {
  const char* What;
  std::string Keys;  // typed as keys; "" for a special key
  Word Key;
  TShiftState Shift;
  bool Running;
  const Char* Text;
  const Char* Row;  // the current row's NAME
};

}  // namespace

// Typing in a grid that cannot be edited searches the ordering column key by key; Backspace
// takes a character back, Esc ends the search. In an editable grid only the hot key starts it,
// and without key-by-key the text is searched on Enter.
TEST_F(GridInputTest, IncrementalSearchScripts) {
  Q->OrderingItems()->SetText(u"NAME=NAME ASC");
  Q->OrderingLinks()->SetText(u"NAME=1");
  Q->SetOrderingItemNo(1);
  Q->SetRequestLive(true);
  Open();
  ASSERT_NE(Q->OrderingField(), nullptr);
  std::vector<std::string> Events;
  G->SetOnIncSearch([&](TObject*, const String& Text, bool Match) {
    Events.push_back(StringToUtf8(Text) + (Match ? "+" : "-"));
  });
  G->SetFocus();
  G->SetReadOnly(true);
  G->SetAllowIncSearch(true);
  G->SetSearchKeyByKey(true);
  const TShortCut CtrlF = ShortCut('F', {ssCtrl});
  const SearchStep ReadOnlySteps[] = {
      {"typing starts the search", "r", 0, {}, true, u"r", u"row 1"},
      {"key by key", "ow 2", 0, {}, true, u"row 2", u"row 2"},
      {"refined", "5", 0, {}, true, u"row 25", u"row 25"},
      {"backspace searches again", "", VK_BACK, {}, true, u"row 2", u"row 2"},
      {"esc ends it", "", VK_ESCAPE, {}, false, u"", u"row 2"},
  };
  for (const SearchStep& S : ReadOnlySteps) {
    if (S.Keys.empty())
      F->SimulateKey(S.Key, S.Shift);
    else
      Type(S.Keys);
    EXPECT_EQ(G->IncSearchState(), S.Running) << S.What;
    EXPECT_EQ(G->IncSearchText(), S.Text) << S.What;
    EXPECT_EQ(Name(), S.Row) << S.What;
  }
  EXPECT_EQ(Events.back(), "-") << "the end reports an empty text";
  EXPECT_EQ(G->Col(), ColOf(u"NAME")) << "the search moves to the ordering column";

  // An editable grid takes typing as cell text; the hot key starts the search.
  G->SetReadOnly(false);
  G->SetIncSearchHotKey(CtrlF);
  G->MoveCol(ColOf(u"ID"), 0);
  const SearchStep EditableSteps[] = {
      {"typing edits", "r", 0, {}, false, u"", u"row 2"},
      {"esc", "", VK_ESCAPE, {}, false, u"", u"row 2"},
      {"the hot key starts", "", 'F', {ssCtrl}, true, u"", u"row 2"},
      {"typed", "row 3", 0, {}, true, u"row 3", u"row 3"},
      {"enter ends with a match", "", VK_RETURN, {}, false, u"", u"row 3"},
  };
  for (const SearchStep& S : EditableSteps) {
    if (!G->Focused()) G->SetFocus();
    if (S.Keys.empty())
      F->SimulateKey(S.Key, S.Shift);
    else
      Type(S.Keys);
    EXPECT_EQ(G->IncSearchState(), S.Running) << S.What;
    EXPECT_EQ(G->IncSearchText(), S.Text) << S.What;
    EXPECT_EQ(Name(), S.Row) << S.What;
  }
  if (Q->State() == dssEdit) Q->Cancel();

  // Without key by key nothing moves before Enter; a character beyond the first 256 is kept.
  G->SetSearchKeyByKey(false);
  F->SimulateKey('F', {ssCtrl});
  Type("row 4");
  EXPECT_EQ(Name(), u"row 3");
  Char Wide = u'\u0159';
  G->KeyPress(Wide);
  EXPECT_EQ(G->IncSearchText(), u"row 4\u0159");
  F->SimulateKey(VK_BACK);
  F->SimulateKey(VK_RETURN);
  EXPECT_EQ(Name(), u"row 4");
  EXPECT_FALSE(G->IncSearchState());
  EXPECT_EQ(Events.back(), "row 4+");

  // A running search is abandoned by a state change, the focus leaving, an ordering change and
  // switching the search off.
  const std::function<void()> Abandons[] = {
      [&] { Q->Edit(); },
      [&] { Other->SetFocus(); },
      [&] { G->UpdateOrdering(0); },
      [&] { G->SetAllowIncSearch(false); },
  };
  Integer i = 0;
  for (const auto& Abandon : Abandons) {
    G->SetAllowIncSearch(true);
    if (Q->OrderingItemNo() != 1) Q->SetOrderingItemNo(1);
    G->SetFocus();
    F->SimulateKey('F', {ssCtrl});
    Type("ro");
    ASSERT_TRUE(G->IncSearchState()) << i;
    Events.clear();
    Abandon();
    EXPECT_FALSE(G->IncSearchState()) << i;
    EXPECT_EQ(G->IncSearchText(), u"") << i;
    EXPECT_EQ(Events, std::vector<std::string>{"-"}) << i;
    if (Q->State() == dssEdit) Q->Cancel();
    ++i;
  }
}

// A press on a cell runs with the session's cursor locked and the fetch progress frozen; a
// press while the session is busy elsewhere cuts the fetch short and leaves no aborted flag.
TEST_F(GridInputTest, PressLocksTheSessionAndCutsAFetchShort) {
  Open();
  // The program's data module owns the session the links find; here it is given.
  G->DataLink()->SetSession(Session);
  G->SetFocus();
  Integer Busy = -1, Frozen = -1;
  Source->SetOnDataChange([&](TDA_DataSource*, TDA_Dataset*, TDA_Column*) {
    Busy = Session->BusyLevel();
    Frozen = Q->GetCallbackFreezeLevel();
  });
  const Integer Data = G->FixedRows();
  Press(ColOf(u"NAME"), Data + 2);
  EXPECT_EQ(Q->GetRowNum(), 3);
  EXPECT_GE(Busy, 1);
  EXPECT_GE(Frozen, 1);
  EXPECT_EQ(Session->BusyLevel(), 0);
  EXPECT_EQ(Q->GetCallbackFreezeLevel(), 0);

  struct Case {
    const char* What;
    bool OuterBusy;
    Integer Aborts;
  } Cases[] = {{"idle session: no abort", false, 0}, {"busy elsewhere: fetch aborted", true, 1}};
  Integer Row = Data;
  for (const Case& C : Cases) {
    if (C.OuterBusy) Session->BeginBusy(false);
    const Integer Gen = Q->FetchingAbortedGen();
    Press(ColOf(u"NAME"), Row);
    if (C.OuterBusy) Session->EndBusy();
    EXPECT_EQ(Q->FetchingAbortedGen() - Gen, C.Aborts) << C.What;
    EXPECT_FALSE(Q->FetchingAborted()) << C.What;
    EXPECT_EQ(Q->GetRowNum(), G->GetDataRow(Row)) << C.What;
    ++Row;
  }
  G->SetAllowLockSession(false);
  Press(ColOf(u"NAME"), Data + 5);
  EXPECT_EQ(Busy, 0);
  Source->SetOnDataChange(nullptr);
}

// F5 refreshes with the fetch progress frozen; a cancel does not take the editor's text into
// the row it throws away.
TEST_F(GridInputTest, RefreshFreezesAndCancelSkipsTheEditor) {
  Q->SetRequestLive(true);
  Open();
  G->SetFocus();
  Integer Frozen = -1;
  Source->SetOnDataChange([&](TDA_DataSource*, TDA_Dataset*, TDA_Column*) { Frozen = Q->GetCallbackFreezeLevel(); });
  Word Key = VK_F5;
  G->KeyDown(Key, {});
  EXPECT_GE(Frozen, 1);
  EXPECT_EQ(Q->GetCallbackFreezeLevel(), 0);
  Source->SetOnDataChange(nullptr);

  G->MoveCol(ColOf(u"QTY"), 0);
  G->ShowEditor();
  ASSERT_NE(G->InplaceEditor(), nullptr);
  G->InplaceEditor()->SetText(u"77");
  G->InplaceEditor()->SetModified(true);
  ASSERT_EQ(Q->State(), dssEdit);
  String Seen;
  Q->SetBeforeCancel([&](TDA_Dataset*) {
    G->SysUpdateData();
    Seen = Q->FieldByName(u"QTY")->AsString();
  });
  Q->Cancel();
  EXPECT_EQ(Seen, u"10");
  EXPECT_EQ(Q->State(), dssBrowse);
  EXPECT_EQ(Q->FieldByName(u"QTY")->AsString(), u"10");
}

// Title hints come from the column's GridTitleHint; a data cell drawn cut hints its whole
// text, one that fits none. Each switch needs its display option.
TEST_F(GridInputTest, TitleAndLongCellHints) {
  Open();
  G->SetIndicateLongCellHint(true);
  EXPECT_FALSE(G->IndicateLongCellHint()) << "needs the ellipsis";
  G->SetIndicateTitles(false);
  G->SetTitleHints(true);
  EXPECT_FALSE(G->TitleHints()) << "needs titles";
  G->SetIndicateTitles(true);
  G->SetTitleHints(true);
  G->SetIndicateLongCellText(true);
  G->SetIndicateLongCellHint(true);
  ASSERT_TRUE(G->TitleHints());
  ASSERT_TRUE(G->IndicateLongCellHint());
  EXPECT_TRUE(G->ShowHint());
  G->GetGridFields(G->GetDataCol(ColOf(u"NAME")))->SetGridTitleHint(u"Name of the row");
  const Integer Data = G->FixedRows();
  const Integer Long = ColOf(u"LONGTEXT");
  const String Cut = G->GetCellDisplayText(Long, Data);
  struct Case {
    const char* What;
    Integer Col, Row;
    String Hint;
  } Cases[] = {
      {"title with a hint", ColOf(u"NAME"), 0, u"Name of the row"},
      {"title without", ColOf(u"QTY"), 0, u""},
      {"cut cell", Long, Data, Cut},
      {"cell that fits", Long, Data + 1, u""},
      {"short name", ColOf(u"NAME"), Data, u""},
  };
  for (const Case& C : Cases) {
    const TRect R = G->CellRect(C.Col, C.Row);
    G->MouseMove({}, R.Left + 2, R.Top + 2);
    EXPECT_EQ(G->Hint(), C.Hint) << C.What;
  }
  EXPECT_FALSE(Cut.empty());
}

// Leaving the grid writes the editor's text; a text the column refuses keeps the focus inside
// the grid and reaches the caller. Entering gives the current cell the focus again.
TEST_F(GridInputTest, FocusExitWritesBackAndPressesTakeTheFocus) {
  Q->SetRequestLive(true);
  Open();
  G->SetFocus();
  G->MoveCol(ColOf(u"QTY"), 0);
  G->ShowEditor();
  ASSERT_NE(G->InplaceEditor(), nullptr);
  const auto InGrid = [&] { return G->Focused() || G->InplaceEditor()->Focused(); };
  G->InplaceEditor()->SetText(u"abc");
  G->InplaceEditor()->SetModified(true);
  EXPECT_THROW(Other->SetFocus(), Exception);
  EXPECT_TRUE(InGrid());
  G->InplaceEditor()->SetText(u"55");
  G->InplaceEditor()->SetModified(true);
  Other->SetFocus();
  EXPECT_TRUE(Other->Focused());
  EXPECT_EQ(Q->FieldByName(u"QTY")->AsString(), u"55");
  EXPECT_EQ(G->FocusedCell(), (TGridCoord{-1, -1}));
  if (Q->State() == dssEdit) Q->Cancel();
  G->SetFocus();
  EXPECT_EQ(G->FocusedCell(), (TGridCoord{G->Col(), G->Row()}));

  // A press from another control takes the focus before it moves the row.
  Other->SetFocus();
  Press(ColOf(u"NAME"), G->FixedRows() + 3);
  EXPECT_TRUE(G->Focused());
  EXPECT_EQ(Q->GetRowNum(), 4);
}

// Keys typed in a combo placed on the grid: Tab moves the grid, Ctrl+Down moves a row with
// gnCtrlNavigate only, the first Esc is the combo's and the second cancels the row's edit.
TEST_F(GridInputTest, KeysOfAnEmbeddedControl) {
  Q->SetRequestLive(true);
  Open();
  auto* Combo = new TDA_ComboBox(F);
  Combo->SetParent(G);
  Combo->SetDataSource(Source);
  Combo->SetDataField(u"NAME");
  Combo->SetVisible(false);
  G->SetFocus();
  G->MoveCol(ColOf(u"ID"), 0);
  Word Key = VK_RIGHT;
  G->KeyDown(Key, {});
  ASSERT_TRUE(Combo->Visible());
  ASSERT_TRUE(Combo->Focused());
  struct Step {
    const char* What;
    TDA_Grid_NavOptions Options;
    Word Key;
    TShiftState Shift;
    Integer RowNum;
  } Steps[] = {
      {"ctrl+down without the option stays in the combo", {}, VK_DOWN, {ssCtrl}, 1},
      {"ctrl+down navigates", {gnCtrlNavigate}, VK_DOWN, {ssCtrl}, 2},
      {"ctrl+up navigates", {gnCtrlNavigate}, VK_UP, {ssCtrl}, 1},
  };
  for (const Step& S : Steps) {
    G->SetNavigateOptions(S.Options);
    if (!Combo->Focused()) Combo->SetFocus();
    F->SimulateKey(S.Key, S.Shift);
    EXPECT_EQ(Q->GetRowNum(), S.RowNum) << S.What;
    EXPECT_TRUE(Combo->Visible()) << S.What;
    if (Q->State() == dssEdit) Q->Cancel();  // the combo's own arrow keys start an edit
  }
  Q->Edit();
  if (!Combo->Focused()) Combo->SetFocus();
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(Q->State(), dssEdit) << "the first Esc is the combo's";
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(Q->State(), dssBrowse) << "the second reaches the grid";
  if (!Combo->Focused()) Combo->SetFocus();
  F->SimulateKey(VK_TAB);
  EXPECT_EQ(G->Col(), ColOf(u"QTY"));
  EXPECT_FALSE(Combo->Visible());
}

// The grid accepts only controls that belong in a cell; the automatic tab stop follows the
// link's read-only state; dropped file names arrive whole.
TEST_F(GridInputTest, ChildrenTabStopAndDroppedFiles) {
  Open();
  auto* Edit = new TEdit(F);
  try {
    Edit->SetParent(G);
    ADD_FAILURE() << "an edit box was placed on the grid";
  } catch (const EDA_Error& E) {
    EXPECT_EQ(E.Message(), u"Control cannot be placed on the grid");
  }
  EXPECT_EQ(Edit->Parent(), nullptr);
  auto* Button = new TSpeedButton(F);
  EXPECT_NO_THROW(Button->SetParent(G));

  struct TabCase {
    const char* What;
    bool Automation, ReadOnly, TabStop;
  } TabCases[] = {
      {"automation, writable", true, false, true},
      {"automation, read-only", true, true, false},
      {"switched off", false, true, true},
  };
  for (const TabCase& C : TabCases) {
    G->SetReadOnly(C.ReadOnly);
    G->SetTabStopAutomation(C.Automation);
    EXPECT_EQ(G->TabStop(), C.TabStop) << C.What;
    EXPECT_EQ(G->IsTabStopStored(), !C.Automation && !C.TabStop) << C.What;
  }

  std::vector<String> Got;
  G->SetOnDropFiles([&](TObject*, TDA_StringList* Names) {
    for (Integer i = 0; i < Names->Count(); ++i) Got.push_back(Names->Strings(i));
  });
  const String Long = u"/tmp/" + String(1500, u'n') + u".txt";
  const TPoint At{G->Left() + 20, G->Top() + 40};
  EXPECT_FALSE(DropFilesOnForm(F, At, {u"/tmp/a.txt"})) << "not accepted while off";
  G->SetAllowDropFiles(true);
  EXPECT_TRUE(DropFilesOnForm(F, At, {u"/tmp/a.txt", Long}));
  EXPECT_EQ(Got, (std::vector<String>{u"/tmp/a.txt", Long}));
}

// Real mouse events through the form: the press that moves to a cell fires OnCellClick at its
// release; a second press on the current cell shows the editor, and its release inside the
// editor fires nothing more (the user clicked into the cell to edit it).
TEST_F(GridInputTest, AClickIntoTheEditorIsNoCellClick) {
  Q->SetRequestLive(true);
  Open();
  G->SetFocus();
  Integer Clicks = 0;
  G->SetOnCellClick([&](TObject*, Integer, Integer, TMouseButton, TShiftState) { ++Clicks; });
  const Integer FR = G->FixedRows();
  struct Case {
    const char* What;
    Integer Col, Row, Clicks;
    bool Editor;
  } Cases[] = {
      {"first click on a cell", ColOf(u"NAME"), FR + 2, 1, false},
      {"second click on the same cell", ColOf(u"NAME"), FR + 2, 0, true},
      {"a click on another cell", ColOf(u"QTY"), FR + 3, 1, false},
  };
  for (const Case& C : Cases) {
    Clicks = 0;
    const TRect R = G->CellRect(C.Col, C.Row);
    F->SimulateMouseDown(G, R.Left + 3, R.Top + 3);
    F->SimulateMouseUp(G, R.Left + 3, R.Top + 3);
    EXPECT_EQ(Clicks, C.Clicks) << C.What;
    EXPECT_EQ(G->InplaceEditor() && G->InplaceEditor()->Visible(), C.Editor) << C.What;
    EXPECT_EQ((TGridCoord{G->Col(), G->Row()}), (TGridCoord{C.Col, C.Row})) << C.What;
  }
}

// A press on a data cell moves to its column, a fixed data column included: the current
// column then is the first one that scrolls.
TEST_F(GridInputTest, APressOnAFixedDataColumnMovesToTheFirstScrollingColumn) {
  Open();
  G->SetFixedDataCols(1);
  G->SetFocus();
  const Integer FR = G->FixedRows();
  ASSERT_EQ(ColOf(u"ID"), G->FixedCols() - 1);
  struct Case {
    const char* What;
    Integer StartCol, PressCol, PressRow, Col, Row;
  } Cases[] = {
      {"fixed data column of another row", ColOf(u"QTY"), ColOf(u"ID"), FR + 3, G->FixedCols(),
       FR + 3},
      {"a scrolling column", ColOf(u"QTY"), ColOf(u"LONGTEXT"), FR + 1, ColOf(u"LONGTEXT"),
       FR + 1},
      {"the current cell", ColOf(u"QTY"), ColOf(u"QTY"), FR + 1, ColOf(u"QTY"), FR + 1},
  };
  for (const Case& C : Cases) {
    G->MoveCol(C.StartCol, 0);
    const TRect R = G->CellRect(C.PressCol, C.PressRow);
    F->SimulateMouseDown(G, R.Left + 3, R.Top + 3);
    F->SimulateMouseUp(G, R.Left + 3, R.Top + 3);
    EXPECT_EQ(G->Col(), C.Col) << C.What;
    EXPECT_EQ(G->Row(), C.Row) << C.What;
    EXPECT_EQ(Q->GetRowNum(), G->GetDataRow(C.Row)) << C.What;
  }
}

// A press outside the data cells writes the editor's text into the row first: the border or
// title handler already sees it.
TEST_F(GridInputTest, APressOutsideTheDataCellsWritesTheEditorFirst) {
  Q->SetRequestLive(true);
  Open();
  G->SetColMoving(false);
  G->SetFocus();
  const Integer FR = G->FixedRows();
  std::vector<String> Seen;
  const auto Record = [&](TObject*, Integer, Integer, TMouseButton, TShiftState) {
    Seen.push_back(Name());
  };
  G->SetOnBorderClick(Record);
  G->SetOnTitleClick(Record);
  struct Case {
    const char* What;
    Integer Col, Row;
  } Cases[] = {
      {"row indicator of another row", 0, FR + 4},
      {"title cell", ColOf(u"QTY"), FR - 1},
      {"top-left corner", 0, 0},
  };
  for (const Case& C : Cases) {
    Seen.clear();
    Press(ColOf(u"NAME"), FR + 2);
    G->ShowEditor();
    ASSERT_NE(G->InplaceEditor(), nullptr) << C.What;
    G->InplaceEditor()->SetText(u"z");
    G->InplaceEditor()->SetModified(true);  // as typing does
    const TRect R = G->CellRect(C.Col, C.Row);
    F->SimulateMouseDown(G, R.Left + 3, R.Top + 3);
    F->SimulateMouseUp(G, R.Left + 3, R.Top + 3);
    EXPECT_EQ(Seen, std::vector<String>{u"z"}) << C.What;
    EXPECT_EQ(Name(), u"z") << C.What;
    Q->Cancel();
  }
}
