// The data grid over an embedded database, offscreen: the column map and cell properties as
// tables, the row window following the dataset while it scrolls (top row, current framework
// row, scroll bar), and pixels of painted cells (alignment, colours, "(NULL)", glyphs).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DA_ComboBox.h"
#include "DA_Database.h"
#include "DA_Grid.h"
#include "DA_GridConsts.h"
#include "DA_Handlers.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "query_source_fixture.h"
#include "ExceptionText.h"
#include "Forms.h"
#include "Guards.h"
#include "InplaceEdit.h"
#include "LayerTimers.h"
#include "TickCount.h"

namespace {

constexpr Integer RowCountInTable = 300;

std::string Script() {
  return "CREATE TABLE G (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER,"
         " FLAG CHAR(1), LONGTEXT VARCHAR(2000), NOTE BLOB SUB_TYPE 1);"
         "INSERT INTO G (ID, NAME, QTY, FLAG, LONGTEXT, NOTE)"
         " WITH RECURSIVE R(N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL"
         " SELECT N + 1 FROM R WHERE N < 300)"
         " SELECT N, 'row ' || N, IIF(MOD(N, 7) = 0, NULL, N * 10), IIF(MOD(N, 2) = 0, 'Y', 'N'),"
         " IIF(N = 1, LPAD('', 2000, 'x'), 'short'), IIF(N = 2, 'first' || ASCII_CHAR(13) ||"
         " ASCII_CHAR(10) || 'second', NULL) FROM R;";
}

class TTestGrid : public TDA_Grid {
public:
  using TDA_Grid::TDA_Grid;
  using TDA_CustomGrid::IsCurrentGridRow;
  using TCustomGrid::MoveColumn;
  using TCustomGrid::ShowEditor;
  using TDA_CustomGrid::MouseDown;
  using TDA_CustomGrid::MouseUp;
  using TDA_CustomGrid::MouseMove;
  using TDA_CustomGrid::SysUpdateData;
  using TDA_CustomGrid::CanEditShow;
  using TDA_CustomGrid::IsColLookup;
  using TDA_CustomGrid::GetLookupText;
  using TDA_CustomGrid::ProcessStatementEvent;
  void SetScalingFlags(TDA_ScalingFlags Flags) { FDA_ScalingFlags = Flags; }
  // The editor's text written back from inside painting.
  void UpdateDataWhilePainting() {
    ++FPaintingLevel;
    auto Done = OnScopeExit([this] { --FPaintingLevel; });
    SysUpdateData();
  }
};

class GridDbTest : public GridFormTest<TTestGrid> {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeGridForm(u"SELECT ID, NAME, QTY, FLAG, LONGTEXT, NOTE FROM G ORDER BY ID", u"G.ID");
    Q->ColumnAttributes()->Add(u"FLAG=BOOLEAN='Y,N'");
    F->Show();
  }
  std::vector<String> ShownNames() {
    std::vector<String> R;
    for (Integer i = 0; i < G->GetGridFieldCount(); ++i) R.push_back(G->GetGridFields(i)->FieldName());
    return R;
  }
  // Pixels of a cell's rectangle (less a margin) that satisfy Pred.
  template <class P>
  Integer CountPixels(Integer ACol, Integer ARow, P Pred, Integer Margin = 0) {
    TControlCanvas C(G);
    const TRect R = G->CellRect(ACol, ARow);
    Integer N = 0;
    for (Integer y = R.Top + Margin; y < R.Bottom - Margin; ++y)
      for (Integer x = R.Left + Margin; x < R.Right - Margin; ++x)
        if (Pred(C.Pixels(x, y))) ++N;
    return N;
  }
  // The x range of the pixels of a cell that differ from Back (Left > Right: none).
  TRect Ink(Integer ACol, Integer ARow, TColor Back) {
    TControlCanvas C(G);
    const TRect R = G->CellRect(ACol, ARow);
    TRect I{R.Right, R.Bottom, R.Left, R.Top};
    for (Integer y = R.Top; y < R.Bottom; ++y)
      for (Integer x = R.Left; x < R.Right; ++x)
        if (C.Pixels(x, y) != ColorToRGB(Back)) {
          I.Left = std::min(I.Left, x);
          I.Right = std::max(I.Right, x + 1);
          I.Top = std::min(I.Top, y);
          I.Bottom = std::max(I.Bottom, y + 1);
        }
    return I;
  }
  TColor PixelAt(Integer X, Integer Y) {
    TControlCanvas C(G);
    return C.Pixels(X, Y);
  }

};

}  // namespace

// Without GridLinks the dataset's visible columns show in their order; with them only the named
// columns show, in list order, an unknown name is skipped, WIDTH sets the width and the first
// letter of ALIGN the alignment (anything else keeps the column's own).
TEST_F(GridDbTest, ColumnMapFollowsVisibleColumnsOrGridLinks) {
  Open();
  EXPECT_EQ(ShownNames(), (std::vector<String>{u"ID", u"NAME", u"QTY", u"FLAG", u"LONGTEXT", u"NOTE"}));
  Q->FieldByName(u"QTY")->SetVisible(false);
  G->DefineFieldMap();
  EXPECT_EQ(ShownNames(), (std::vector<String>{u"ID", u"NAME", u"FLAG", u"LONGTEXT", u"NOTE"}));

  G->GridLinks()->SetText(
      u"QTY=WIDTH='40';ALIGN='center'\r\nNOSUCH=WIDTH='10'\r\nNAME=WIDTH='x1';ALIGN='r'\r\n"
      u"ID=ALIGN='Q'\r\nFLAG=ALIGN=''");
  EXPECT_EQ(ShownNames(), (std::vector<String>{u"QTY", u"NAME", u"ID", u"FLAG"}));
  EXPECT_EQ(G->ColCount(), G->FixedCols() + 4);
  struct Case {
    const Char* Name;
    Integer Width;
    TAlignment Align;
  } Cases[] = {
      {u"QTY", 40, taCenter},
      {u"NAME", Q->FieldByName(u"NAME")->DisplayWidth(), taRightJustify},  // WIDTH not a number
      {u"ID", Q->FieldByName(u"ID")->DisplayWidth(), Q->FieldByName(u"ID")->Alignment()},
      {u"FLAG", Q->FieldByName(u"FLAG")->DisplayWidth(), Q->FieldByName(u"FLAG")->Alignment()},
  };
  for (const Case& C : Cases) {
    const Integer Col = ColOf(C.Name);
    ASSERT_GE(Col, 0) << StringToUtf8(C.Name);
    EXPECT_EQ(G->ColWidths(Col), C.Width) << StringToUtf8(C.Name);
    EXPECT_EQ(G->GetCellAlignment(Col, G->FixedRows()), C.Align) << StringToUtf8(C.Name);
  }
  // A width changed by the user goes back into the line's WIDTH.
  G->SetColWidths(ColOf(u"NAME"), 77);
  EXPECT_EQ(G->GridLinks()->GetLinkParamValue(u"NAME", u"WIDTH"), u"77");
  G->GridLinks()->Clear();
  EXPECT_EQ(G->GetGridFieldCount(), 5);
}

// A width the user gives a column goes into the column's DisplayWidth as one layout change of the
// dataset: another grid on the same dataset and the buffer row's twin take it too.
TEST_F(GridDbTest, SizedColumnWidthReachesTheDatasetLayout) {
  Open();
  auto* Other = new TTestGrid(F);
  Other->SetParent(F);
  Other->SetBounds(10, 260, 600, 100);
  Other->SetDataSource(Source);
  F->FlushPaint();
  Integer Layouts = 0;
  Q->SetOnLayoutChanged([&](TObject*) { ++Layouts; });
  const Integer Col = ColOf(u"NAME");
  const Integer Wide = Q->FieldByName(u"NAME")->DisplayWidth() + 23;
  G->SetColWidths(Col, Wide);
  EXPECT_EQ(Q->FieldByName(u"NAME")->DisplayWidth(), Wide);
  EXPECT_EQ(G->GetBuffFields(G->GetDataCol(Col))->DisplayWidth(), Wide);
  EXPECT_EQ(Other->ColWidths(Col), Wide);
  EXPECT_EQ(G->ColWidths(Col), Wide);
  EXPECT_EQ(Layouts, 1);
  Q->SetOnLayoutChanged(nullptr);
}

// Tab stops come from TabStopLinks when it has lines, else from whether the column can be
// edited (EditLinks makes a read-only column one); a column dragged elsewhere reorders the
// dataset's columns, or the GridLinks lines when they are used.
TEST_F(GridDbTest, TabStopsAndColumnMoves) {
  Open();
  const auto Tabs = [&] {
    std::vector<String> R;
    for (Integer i = 0; i < G->GetGridFieldCount(); ++i)
      if (G->TabStops(G->GetGridCol(i))) R.push_back(G->GetGridFields(i)->FieldName());
    return R;
  };
  Q->FieldByName(u"ID")->SetForceControlsReadOnly(true);
  for (const Char* Name : {u"QTY", u"FLAG", u"LONGTEXT", u"NOTE"})
    Q->FieldByName(Name)->SetForceControlsReadOnly(true);
  G->UpdateColumnAttributes();
  EXPECT_EQ(Tabs(), (std::vector<String>{u"NAME"}));
  G->EditLinks()->SetText(u"QTY");
  G->UpdateColumnAttributes();
  EXPECT_EQ(Tabs(), (std::vector<String>{u"NAME", u"QTY"}));
  EXPECT_EQ(G->FirstTabCol(), ColOf(u"NAME"));
  EXPECT_EQ(G->LastTabCol(), ColOf(u"QTY"));
  G->TabStopLinks()->SetText(u"ID\r\nFLAG");
  G->UpdateColumnAttributes();
  EXPECT_EQ(Tabs(), (std::vector<String>{u"ID", u"FLAG"}));

  G->MoveColumn(ColOf(u"NAME"), ColOf(u"ID"));
  EXPECT_EQ(Q->FieldByName(u"NAME")->GetIndex(), 0);
  EXPECT_EQ(ShownNames()[0], u"NAME");
  G->GridLinks()->SetText(u"ID\r\nNAME\r\nQTY");
  G->MoveColumn(ColOf(u"QTY"), ColOf(u"ID"));
  EXPECT_EQ(G->GridLinks()->Text(), u"QTY\r\nID\r\nNAME\r\n");
  EXPECT_EQ(ShownNames(), (std::vector<String>{u"QTY", u"ID", u"NAME"}));
}

// The indicator and FixedDataCols shift the data columns; invalid counts raise and keep the
// value; a negative BorderRows is taken as its size; the indicator is at least 11 wide.
TEST_F(GridDbTest, FixedColumnsAndRowsMapCells) {
  Open();
  EXPECT_EQ(G->FixedCols(), 1);
  EXPECT_EQ(G->GetDataCol(1), 0);
  EXPECT_EQ(G->ColWidths(0), 11);
  G->SetFixedDataCols(2);
  EXPECT_EQ(G->FixedCols(), 3);
  EXPECT_EQ(G->GetDataCol(1), 0);  // the data columns still start right of the indicator
  EXPECT_EQ(G->GetGridCol(2), 3);
  EXPECT_EQ(testsupport::MessageOf([&] { G->SetFixedDataCols(-1); }), SDAGridInvalidFixedDataCols);
  EXPECT_EQ(G->FixedDataCols(), 2);
  EXPECT_EQ(testsupport::MessageOf([&] { G->SetBorderCols(-2); }), SDAGridInvalidBorderCols);
  EXPECT_EQ(G->BorderCols(), 0);
  G->SetBorderCols(1);
  EXPECT_EQ(G->FixedCols(), 4);
  EXPECT_EQ(G->ColWidths(1), 11);  // the indicator moved right of the border column
  G->SetBorderRows(-2);
  EXPECT_EQ(G->BorderRows(), 2);
  EXPECT_EQ(G->FixedRows(), 3);
  EXPECT_EQ(G->GetDataRow(3), G->TopRowNum());
  G->SetRowIndicatorColWidth(5);
  EXPECT_EQ(G->RowIndicatorColWidth(), 11);
  G->SetIndicateRow(false);
  EXPECT_EQ(G->FixedCols(), 3);
  G->SetIndicateTitles(false);
  EXPECT_EQ(G->FixedRows(), 2);
  // Scaling doubles the grid's own fonts with it, but not while they follow the parent's.
  const Integer Size = G->FixedFont()->Size();
  G->ChangeScale(2, 1);
  EXPECT_EQ(G->FixedFont()->Size(), Size);
  G->ChangeScale(1, 2);
  G->SetParentFont(false);
  const Integer FixedSize = G->FixedFont()->Size(), RowSize = G->CurrentRowFont()->Size();
  G->ChangeScale(2, 1);
  EXPECT_EQ(G->FixedFont()->Size(), FixedSize * 2);
  EXPECT_EQ(G->CurrentRowFont()->Size(), RowSize * 2);
  EXPECT_EQ(G->DefaultRowHeight(), 34);  // the framework's part
}

// Scaling while a form loads follows the flags the grid gathered (a row height or font changed
// away from the default); outside loading everything scales. Row heights are scaled once, by the
// grid; column widths are the framework's part either way.
TEST_F(GridDbTest, ScalingFlagsDecideWhatScalesWhileLoading) {
  struct Case {
    const char* What;
    bool Loading;
    TDA_ScalingFlags Flags;
    Integer RowHeight, BorderHeight, FixedFontFactor, OrderingFontFactor;
  } Cases[] = {
      {"loading, nothing changed", true, {}, 17, 20, 1, 1},
      {"loading, border rows", true, {sfBorderRowHeights}, 17, 40, 1, 1},
      {"loading, rows and fixed font", true, {sfDefaultRowHeight, sfBorderRowHeights, sfFixedFont},
       34, 40, 2, 1},
      {"not loading", false, {}, 34, 40, 2, 2},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    auto* S = new TTestGrid(F);
    auto Free = OnScopeExit([S] { delete S; });
    S->SetParent(F);
    S->SetParentFont(false);
    S->SetBorderRows(1);
    S->SetBorderRowHeight(0, 20);
    S->SetScalingFlags(C.Flags);
    const Integer Fixed = S->FixedFont()->Size(), Ordering = S->OrderingFont()->Size();
    if (C.Loading) S->BeginLoading();
    S->ChangeScale(2, 1);
    S->SetScalingFlags({});  // what the flags gather after the scaling does not matter here
    if (C.Loading) S->EndLoading();
    EXPECT_EQ(S->DefaultRowHeight(), C.RowHeight);
    EXPECT_EQ(S->GetBorderRowHeight(0), C.BorderHeight);
    EXPECT_EQ(S->FixedFont()->Size(), Fixed * C.FixedFontFactor);
    EXPECT_EQ(S->OrderingFont()->Size(), Ordering * C.OrderingFontFactor);
    EXPECT_EQ(S->DefaultColWidth(), 128);
  }
}

// A dataset that closes and unprepares leaves the grid one empty data column and one empty
// row, painted without touching the columns that went away; preparing again brings them back.
TEST_F(GridDbTest, UnpreparedDatasetEmptiesTheGrid) {
  Open();
  Q->Close();
  Q->Unprepare();
  F->FlushPaint();
  EXPECT_EQ(G->GetGridFieldCount(), 0);
  EXPECT_EQ(G->RowCount(), G->FixedRows() + 1);
  EXPECT_EQ(G->ColCount(), G->FixedCols() + 1);
  EXPECT_EQ(G->GetCellDisplayText(G->FixedCols(), G->FixedRows()), u"");
  Q->Prepare();
  Q->Open();
  F->FlushPaint();
  EXPECT_EQ(G->GetGridFieldCount(), 6);
  EXPECT_EQ(G->GetCellDisplayText(ColOf(u"NAME"), G->FixedRows() + 2), u"row 3");
}

// An error inside the paint is swallowed and latches: nothing is painted (no cell is drawn) until
// the next data change clears it.
TEST_F(GridDbTest, PaintErrorLatchesUntilTheNextDataChange) {
  Open();
  Integer Drawn = 0;
  bool Fail = true;
  G->SetOnDrawCell([&](TObject*, Integer, Integer, const TRect&, TGridDrawState) {
    ++Drawn;
    if (Fail) throw Exception(u"broken cell");
  });
  G->Invalidate();
  F->FlushPaint();
  EXPECT_EQ(Drawn, 1);
  EXPECT_TRUE(G->ValidateErrorHappened);
  Fail = false;
  G->Invalidate();
  F->FlushPaint();
  EXPECT_EQ(Drawn, 1);
  Q->Next();
  EXPECT_FALSE(G->ValidateErrorHappened);
  G->Invalidate();
  F->FlushPaint();
  EXPECT_GT(Drawn, 10);
}

// A fetching-aborted flag set before a paint is still set after it, however many rows the paint
// read through the buffer; a clear flag stays clear.
TEST_F(GridDbTest, PaintKeepsTheFetchingAbortedFlag) {
  Open();
  G->SetCurrentRowColor(clAqua);  // colours read other rows through the buffer too
  for (bool Aborted : {true, false}) {
    Q->ResetFetchingAborted(Aborted);
    G->Invalidate();
    F->FlushPaint();
    EXPECT_EQ(Q->FetchingAborted(), Aborted);
  }
}

// Each cell reader that moves the buffer cursor onto another row (text, selection mark, row-state
// colour) keeps the fetching-aborted flag as it found it, also outside a paint.
TEST_F(GridDbTest, CellReadersKeepTheFetchingAbortedFlag) {
  Open();
  G->SetIndicateSelected(true);
  const Integer C = ColOf(u"NAME"), R = G->FixedRows() + 2;
  struct Case {
    const char* What;
    std::function<void()> Read;
  } Cases[] = {
      {"text", [&] { G->GetCellDisplayText(C, R); }},
      {"selection", [&] { G->GetIsSelected(C, R, {}); }},
      {"colour", [&] {
         TFont Font;
         TColor Color = clWindow;
         G->GetCellProps(C, R, &Font, Color, {});
       }},
  };
  for (const Case& K : Cases)
    for (bool Aborted : {true, false}) {
      Q->SetBufferRowNum(Q->GetRowNum());
      Q->ResetFetchingAborted(Aborted);
      K.Read();
      EXPECT_EQ(Q->GetBufferRowNum(), G->GetDataRow(R)) << K.What;
      EXPECT_EQ(Q->FetchingAborted(), Aborted) << K.What;
    }
}

// Cell texts: titles, the current row from Fields, other rows from the buffer, the 1,024-character
// cap, "(NULL)" only on request, a memo's content only on request, the event's last word.
TEST_F(GridDbTest, CellDisplayTexts) {
  Open();
  const Integer R1 = G->FixedRows();  // row 1, the current row
  EXPECT_EQ(G->GetCellDisplayText(ColOf(u"NAME"), 0), u"NAME");
  EXPECT_EQ(G->GetCellDisplayText(0, R1), u"");  // the indicator column
  EXPECT_EQ(G->GetCellDisplayText(ColOf(u"LONGTEXT"), R1), String(DAGridMaxCellText, u'x'));
  const Integer R7 = R1 + 6;  // row 7: QTY is NULL
  struct Case {
    TDA_Grid_DrawTextOptions Options;
    const Char* Column;
    Integer Row;
    String Text;
  } Cases[] = {
      {{}, u"NAME", R1 + 1, u"row 2"},
      {{}, u"QTY", R1 + 1, u"20"},
      {{}, u"QTY", R7, u""},
      {{gdtShowNULL}, u"QTY", R7, SDAGridNull},
      {{gdtShowNULL}, u"QTY", R1 + 1, u"20"},
      {{gdtShowTextBlob}, u"NOTE", R1 + 1, u"first\r\nsecond"},
  };
  for (const Case& C : Cases) {
    G->SetDrawCellTextOptions(C.Options);
    EXPECT_EQ(G->GetCellDisplayText(ColOf(C.Column), C.Row), C.Text)
        << StringToUtf8(C.Column) << " row " << C.Row;
  }
  G->SetDrawCellTextOptions({});
  G->SetOnGetDisplayText([](TObject*, Integer, Integer ARow, String& S) {
    if (ARow == 3) S = u"mine";
  });
  EXPECT_EQ(G->GetCellDisplayText(ColOf(u"NAME"), 3), u"mine");
  EXPECT_EQ(G->GetCellDisplayText(ColOf(u"NAME"), 4), u"row 4");
  // Reading other rows never moved the current row.
  EXPECT_EQ(Q->GetRowNum(), 1);
}

// The colour cascade: fixed cells, the highlighted cell, the current row's colour (scheme off),
// the scheme's browsing colour on other rows, the event, and the contrast correction.
TEST_F(GridDbTest, CellColoursCascade) {
  Open();
  G->SetCurrentRowColor(clAqua);
  G->SetFixedColor(clSilver);
  G->SetIgnoreColorScheme(true);
  const Integer C = ColOf(u"NAME"), R1 = G->FixedRows();
  struct Case {
    Integer Col, Row;
    TGridDrawState State;
    TColor Color;
  } Cases[] = {
      {C, 0, {gdFixed}, clSilver},
      {0, R1, {gdFixed}, clSilver},
      {C, R1, {}, clAqua},
      {C, R1, {gdSelected}, clHighlight},
      {C, R1, {gdSelected, gdFocused}, clAqua},  // the focused cell keeps the row's colour
      {C, R1 + 1, {}, G->Color()},
  };
  TFont Font;
  for (const Case& K : Cases) {
    TColor Color = G->Color();
    Font.Assign(G->Font());
    G->GetCellProps(K.Col, K.Row, &Font, Color, K.State);
    EXPECT_EQ(Color, K.Color) << K.Col << "," << K.Row;
  }
  // With the scheme on, other rows take the browsing colour; the current row of a dataset that
  // needs posting takes the deleting colour while deleting, the read-only colour in a read-only
  // grid, else the link's editing colour.
  Q->SetColorScheme(true);
  G->SetIgnoreColorScheme(false);
  TColor Color = G->Color();
  G->GetCellProps(C, R1 + 1, &Font, Color, {});
  EXPECT_EQ(Color, Session->BrowsingColor());
  struct Editing {
    TDA_DatasetState State;
    bool ReadOnly;
    TColor Color;
  } Edits[] = {
      {dssDelete, false, Session->DeletingColor()},
      {dssEdit, true, Session->ReadOnlyColor()},
      {dssEdit, false, Session->EditingColor()},
  };
  for (const Editing& E : Edits) {
    Q->SetState(E.State);
    G->SetReadOnly(E.ReadOnly);
    ASSERT_TRUE(Q->NeedToPost());
    Color = G->Color();
    G->GetCellProps(C, R1, &Font, Color, {});
    EXPECT_EQ(Color, E.Color) << E.State << E.ReadOnly;
  }
  Q->SetState(dssBrowse);
  G->SetReadOnly(false);
  // Text that would vanish: black on any background, white on black.
  for (TColor Back : {TColor(clYellow), TColor(clBlack)}) {
    G->SetOnGetCellProps([Back](TObject*, Integer, Integer, TGridDrawState, TColor& AColor,
                                TFont* AFont) {
      AColor = Back;
      AFont->SetColor(Back);
    });
    Color = G->Color();
    Font.Assign(G->Font());
    G->GetCellProps(C, R1 + 1, &Font, Color, {});
    EXPECT_EQ(Font.Color(), Back == clBlack ? clWhite : clBlack);
  }
}

// Rows the dataset marks as selected take the session's selected colour with highlight text,
// the current one in bold too; with IndicateSelected off they take the ordinary colours.
TEST_F(GridDbTest, SelectedRowsColours) {
  Open();
  G->SetIgnoreColorScheme(true);
  G->SetCurrentRowColor(clAqua);
  Q->NodeList()->SelectRange(1, 2, true, false);
  const Integer C = ColOf(u"NAME"), R1 = G->FixedRows();
  struct Case {
    bool Indicate;
    Integer Row;
    TColor Color;
    bool Bold;
  } Cases[] = {
      {true, R1, Session->SelectedColor(), true},
      {true, R1 + 1, Session->SelectedColor(), false},
      {true, R1 + 2, G->Color(), false},
      {false, R1 + 1, G->Color(), false},
      {false, R1, clAqua, false},  // the current row font replaces the bold one
  };
  for (const Case& K : Cases) {
    G->SetIndicateSelected(K.Indicate);
    TFont Font;
    Font.Assign(G->Font());
    TColor Color = G->Color();
    G->GetCellProps(C, K.Row, &Font, Color, {});
    EXPECT_EQ(Color, K.Color) << K.Indicate << " row " << K.Row;
    EXPECT_EQ(Font.Style().Contains(fsBold), K.Bold) << K.Indicate << " row " << K.Row;
    if (Color == Session->SelectedColor()) {
      EXPECT_EQ(Font.Color(), clHighlightText);
    }
  }
}

// The row window over 300 rows with ten rows in view: the framework grid holds only those rows,
// the current framework row follows the dataset, paging moves the window, sliding moves only
// the window (the current row scrolls out of view), the scroll bar tracks the current row, and
// the buffer holds little more than the rows shown.
TEST_F(GridDbTest, RowWindowFollowsTheDataset) {
  Open();
  const Integer V = G->VisibleGridRows();
  ASSERT_EQ(V, 10);
  const Integer FR = G->FixedRows();
  EXPECT_EQ(G->RowCount(), FR + V);
  EXPECT_EQ(G->TopRowNum(), 1);
  EXPECT_EQ(G->Row(), FR);
  EXPECT_LT(Q->GetBufferRowCount(), RowCountInTable);
  G->SetFocus();
  struct Step {
    const char* What;
    std::function<void()> Do;
    Integer RowNum, TopRowNum, GridRow;
    bool Hidden;
  } Steps[] = {
      {"next", [&] { Q->Next(); }, 2, 1, FR + 1, false},
      {"page down", [&] { G->Scroll(V - 1, false); }, 11, 2, FR + 9, false},
      {"page down", [&] { G->Scroll(V - 1, false); }, 20, 11, FR + 9, false},
      {"wheel", [&] { F->HandleMouseWheel(-120, {100, 60}, {}); }, 21, 12, FR + 9, false},
      {"ctrl wheel", [&] { F->HandleMouseWheel(120, {100, 60}, {ssCtrl}); }, 21, 11, 0, true},
      {"shift wheel", [&] { F->HandleMouseWheel(120, {100, 60}, {ssShift}); }, 21, 11, 0, true},
      {"ctrl wheel down", [&] { F->HandleMouseWheel(-120, {100, 60}, {ssCtrl}); }, 21, 12, FR + 9,
       false},
      {"ctrl wheel down", [&] { F->HandleMouseWheel(-120, {100, 60}, {ssCtrl}); }, 21, 13, FR + 8,
       false},
      {"shift wheel down", [&] { F->HandleMouseWheel(-120, {100, 60}, {ssShift}); }, 21, 13,
       FR + 8, false},
      {"slide up", [&] { G->Slide(-7); }, 21, 6, 0, true},
      {"slide up", [&] { G->Slide(-100); }, 21, 1, 0, true},
      {"prior", [&] { Q->Prior(); }, 20, 11, FR + 9, false},
      {"first", [&] { Q->First(); }, 1, 1, FR, false},
      {"up at the top", [&] { G->Scroll(-1, true); }, 1, 1, FR, false},
      {"last", [&] { Q->Last(); }, 300, 291, FR + 9, false},
      {"down at the end", [&] { G->Scroll(5, false); }, 300, 291, FR + 9, false},
      {"slide beyond", [&] { G->Slide(50); }, 300, 291, FR + 9, false},
  };
  for (const Step& S : Steps) {
    S.Do();
    EXPECT_EQ(Q->GetRowNum(), S.RowNum) << S.What;
    EXPECT_EQ(G->TopRowNum(), S.TopRowNum) << S.What;
    if (!S.Hidden) {
      EXPECT_EQ(G->Row(), S.GridRow) << S.What;
    }
    EXPECT_EQ(G->HideRowSelection(), S.Hidden) << S.What;
    EXPECT_EQ(G->GetDataRow(G->Row()) == Q->GetRowNum(), !S.Hidden) << S.What;
    TScrollInfo SI;
    SI.fMask = SIF_ALL;
    ASSERT_TRUE(G->GetScrollInfo(SB_VERT, SI));
    EXPECT_EQ(SI.nPos, Q->GetRowNum()) << S.What;
  }
}

// Ordering glyphs chosen from the ordering items (both directions, ascending only, descending
// only), the ordering colour on the ordering column's other rows, and the glyph painted in the
// title only where the text leaves room.
TEST_F(GridDbTest, OrderingGlyphsAndColour) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G");
  Q->OrderingItems()->SetText(u"NAME=NAME ASC;NAME DESC\r\nID=ID\r\nQTY=;QTY DESC");
  Q->OrderingLinks()->SetText(u"NAME=1\r\nID=2\r\nQTY=3");
  Q->SetOrderingLinkName(u"NAME");
  Q->SetOrderingItemNo(1);
  Open();
  struct Case {
    const Char* Column;
    bool Has;
    TDA_Grid_GlyphType Glyph;
  } Cases[] = {
      {u"NAME", true, ggBiUp},
      {u"ID", true, ggUpSortable},  // no ";": no descending form
      {u"QTY", true, ggDownSortable},
      {u"FLAG", false, ggUp},
  };
  for (const Case& C : Cases) {
    TDA_Grid_GlyphType Glyph = ggUp;
    EXPECT_EQ(G->GetOrderingGlyph(ColOf(C.Column), Glyph), C.Has) << StringToUtf8(C.Column);
    if (C.Has) {
      EXPECT_EQ(Glyph, C.Glyph) << StringToUtf8(C.Column);
    }
  }
  G->SetOrderingColor(clLime);
  G->SetIgnoreColorScheme(true);
  const Integer R2 = G->FixedRows() + 1;
  TFont Font;
  TColor Color = G->Color();
  G->GetCellProps(ColOf(u"NAME"), R2, &Font, Color, {});
  EXPECT_EQ(Color, clLime);
  Color = G->Color();
  G->GetCellProps(ColOf(u"ID"), R2, &Font, Color, {});
  EXPECT_EQ(Color, G->Color());
  Color = G->Color();
  G->SetCurrentRowColor(clAqua);
  G->GetCellProps(ColOf(u"NAME"), G->FixedRows(), &Font, Color, {});
  EXPECT_EQ(Color, clAqua);  // the shown current row is not coloured as ordering

  // The glyph's grey shading right of the title text; none in a column too narrow for it.
  // (The cell's raised edge is grey too: only its inside counts.)
  const auto Grey = [](TColor P) { return P == 0x808080; };
  const Integer NameCol = ColOf(u"NAME");
  G->SetColWidths(NameCol, 120);
  F->FlushPaint();
  EXPECT_GT(CountPixels(NameCol, 0, Grey, 2), 0);
  G->SetColWidths(NameCol, 30);
  F->FlushPaint();
  EXPECT_EQ(CountPixels(NameCol, 0, Grey, 2), 0);
}

// Assigning the current-row or ordering colour repaints when the shown colour changes, also when
// the value equals the one stored at construction while the colour scheme's colour was shown;
// the colour shown already, assigned again, repaints nothing.
TEST_F(GridDbTest, ColourAssignmentRepaintsWhenTheShownColourChanges) {
  Open();
  TDA_ApplicationHandler Scheme(nullptr);
  TRestore<TDA_ApplicationHandler*> Installed(DA_ApplicationHandler, &Scheme);
  Scheme.SetCurrentRowColor(clYellow);
  Scheme.SetOrderingColor(clYellow);
  Integer Drawn = 0;
  G->SetOnDrawCell([&](TObject*, Integer, Integer, const TRect&, TGridDrawState) { ++Drawn; });
  struct Case {
    const char* What;
    std::function<void(TColor)> Set;
    std::function<TColor()> Get;
  } Cases[] = {
      {"current row", [&](TColor C) { G->SetCurrentRowColor(C); },
       [&] { return G->GetCurrentRowColor(); }},
      {"ordering", [&](TColor C) { G->SetOrderingColor(C); }, [&] { return G->GetOrderingColor(); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    F->FlushPaint();
    ASSERT_EQ(C.Get(), clYellow);
    // The scheme's colour, shown now, set as the grid's own: the same on screen, no repaint.
    Drawn = 0;
    C.Set(clYellow);
    F->FlushPaint();
    EXPECT_EQ(C.Get(), clYellow);
    EXPECT_EQ(Drawn, 0);
    Drawn = 0;
    C.Set(G->Color());  // the value stored at construction
    F->FlushPaint();
    EXPECT_EQ(C.Get(), G->Color());
    EXPECT_GT(Drawn, 0);
    // The colour shown already, set again: nothing to repaint.
    Drawn = 0;
    C.Set(G->Color());
    F->FlushPaint();
    EXPECT_EQ(C.Get(), G->Color());
    EXPECT_EQ(Drawn, 0);
    // Another colour repaints, the same again does not.
    Drawn = 0;
    C.Set(clAqua);
    F->FlushPaint();
    EXPECT_GT(Drawn, 0);
    Drawn = 0;
    C.Set(clAqua);
    F->FlushPaint();
    EXPECT_EQ(Drawn, 0);
  }
}

// Painted cells: the fixed colour of titles, the current row's colour, text placed by the
// column's alignment, "(NULL)" only on request, control characters shown as "#13#10", the
// row indicator's glyph by the dataset's state, and read-only check boxes.
TEST_F(GridDbTest, PaintedCells) {
  Open();
  G->GridLinks()->SetText(u"ID\r\nNAME\r\nQTY\r\nFLAG\r\nNOTE=WIDTH='300'");
  G->SetIgnoreColorScheme(true);
  G->SetCurrentRowColor(clAqua);
  G->SetFixedColor(clSilver);
  G->SetReadOnly(true);
  F->FlushPaint();
  const Integer FR = G->FixedRows(), Id = ColOf(u"ID"), Name = ColOf(u"NAME");
  const TRect T = G->CellRect(Name, 0);
  EXPECT_EQ(PixelAt(T.Right - 4, T.Top + 4), ColorToRGB(clSilver));
  const TRect C1 = G->CellRect(Name, FR);
  EXPECT_EQ(PixelAt(C1.Right - 4, C1.Top + 4), ColorToRGB(clAqua));
  const TRect C2 = G->CellRect(Name, FR + 1);
  EXPECT_EQ(PixelAt(C2.Right - 4, C2.Top + 4), ColorToRGB(clWindow));

  // Alignment: the number hugs the right edge, the name the left one.
  const TRect IdCell = G->CellRect(Id, FR + 1), IdInk = Ink(Id, FR + 1, clWindow);
  ASSERT_LT(IdInk.Left, IdInk.Right);
  EXPECT_GE(IdInk.Right, IdCell.Right - 6);
  EXPECT_GT(IdInk.Left, IdCell.Left + IdCell.Width() / 2);
  const TRect NameInk = Ink(Name, FR + 1, clWindow);
  ASSERT_LT(NameInk.Left, NameInk.Right);
  EXPECT_LE(NameInk.Left, C2.Left + 4);
  EXPECT_LT(NameInk.Right, C2.Left + C2.Width() / 2 + 10);

  // Row 7's NULL quantity: blank, or "(NULL)" when asked for.
  const Integer Qty = ColOf(u"QTY"), R7 = FR + 6;
  const TRect Blank = Ink(Qty, R7, clWindow);
  EXPECT_GE(Blank.Left, Blank.Right);
  G->SetDrawCellTextOptions({gdtShowNULL, gdtShowTextBlob});
  F->FlushPaint();
  const TRect Null = Ink(Qty, R7, clWindow);
  EXPECT_LT(Null.Left, Null.Right);

  // The memo's line break shows as "#13#10".
  const TRect NoteInk = Ink(ColOf(u"NOTE"), FR + 1, clWindow);
  TControlCanvas Measure(G);
  Measure.Font()->Assign(G->Font());
  const Integer Shown = NoteInk.Right - NoteInk.Left;
  EXPECT_GT(Shown, Measure.TextWidth(u"first#13#10second") - 4);
  EXPECT_LE(Shown, Measure.TextWidth(u"first#13#10second"));

  // The indicator: arrow (browse), I-beam (edit), asterisk (insert); nothing on other rows.
  const auto Black = [](TColor P) { return P == 0; };
  struct Case {
    TDA_DatasetState State;
    Integer Pixels;
  } Cases[] = {{dssBrowse, 16}, {dssEdit, 17}, {dssInsert, 19}};
  for (const Case& K : Cases) {
    Q->SetState(K.State);
    G->Invalidate();
    F->FlushPaint();
    EXPECT_EQ(CountPixels(0, FR, Black, 1), K.Pixels) << K.State;
    EXPECT_EQ(CountPixels(0, FR + 1, Black, 1), 0) << K.State;
  }
  Q->SetState(dssBrowse);

  // Read-only check boxes: row 1 holds 'N' (nothing drawn), row 2 'Y' (a grey check mark).
  const Integer Flag = ColOf(u"FLAG");
  const auto Grey = [](TColor P) { return P == 0x808080; };
  G->Invalidate();
  F->FlushPaint();
  EXPECT_EQ(CountPixels(Flag, FR, Grey), 0);
  EXPECT_GT(CountPixels(Flag, FR + 1, Grey), 8);
}

// The vertical scroll messages move the current row (line, page, thumb: the new row in the
// middle of the window), and a left-button release that arrives while the scroll is still
// running is delivered 20 ms later, after it.
TEST_F(GridDbTest, ScrollMessagesAndDeferredRelease) {
  Open();
  const Integer V = G->VisibleGridRows();
  struct Step {
    Integer Code, Pos, RowNum, TopRowNum;
  } Steps[] = {
      {SB_LINEDOWN, 0, 2, 1},
      {SB_PAGEDOWN, 0, 2 + V - 1, 2},
      {SB_LINEUP, 0, V, 2},
      {SB_BOTTOM, 0, RowCountInTable, RowCountInTable - V + 1},
      {SB_THUMBPOSITION, 150, 150, 150 - V / 2},  // the new row in the middle
      {SB_TOP, 0, 1, 1},
  };
  for (const Step& S : Steps) {
    G->Perform(WM_VSCROLL, static_cast<WPARAM>(MakeLParam(S.Code, S.Pos)), 0);
    EXPECT_EQ(Q->GetRowNum(), S.RowNum) << S.Code;
    EXPECT_EQ(G->TopRowNum(), S.TopRowNum) << S.Code;
  }
  Q->First();

  Cardinal Now = 1000;
  SetTickCountSource([&] { return Now; });
  SetManualLayerTimers(true);
  auto Restore = OnScopeExit([] {
    SetManualLayerTimers(false);
    SetTickCountSource(nullptr);
  });
  std::vector<std::string> Log;
  G->SetOnMouseUp([&](TObject*, TMouseButton, TShiftState, Integer, Integer) { Log.push_back("up"); });
  bool Release = true;
  Source->SetOnDataChange([&](TDA_DataSource*, TDA_Dataset*, TDA_Column*) {
    if (!Release) return;
    Release = false;
    G->Perform(WM_LBUTTONUP, 0, MakeLParam(20, 30));
    Log.push_back("scrolled");
  });
  G->Perform(WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(Q->GetRowNum(), 2);
  EXPECT_TRUE(MessageRequeueTimer().Enabled());
  Application->ProcessMessages();
  EXPECT_EQ(Log, (std::vector<std::string>{"scrolled"}));
  Now += 20;
  RunDueLayerTimers();
  Application->ProcessMessages();
  EXPECT_EQ(Log, (std::vector<std::string>{"scrolled", "up"}));
  EXPECT_FALSE(MessageRequeueTimer().Enabled());
  // Outside a scroll the release goes straight to the grid.
  G->Perform(WM_LBUTTONUP, 0, MakeLParam(20, 30));
  EXPECT_EQ(Log.size(), 3u);
  Source->SetOnDataChange(nullptr);
}

namespace {

struct KeyStep {
  const char* What;
  Word Key;
  TShiftState Shift;
  Integer RowNum;
  const Char* Column;
  TDA_DatasetState State;
};

}  // namespace

// Key scripts: the Ctrl table, Home/End with and without Ctrl, paging, the Tab walk wrapping to
// the next row, Insert and the Esc cascade, and Down on the last row appending once only.
TEST_F(GridDbTest, KeyScripts) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G ORDER BY ID");
  Open();
  G->SetFocus();
  const Integer V = G->VisibleGridRows();
  const KeyStep Steps[] = {
      {"ctrl+end", VK_END, {ssCtrl}, 300, u"ID", dssBrowse},
      {"ctrl+home", VK_HOME, {ssCtrl}, 1, u"ID", dssBrowse},
      {"down", VK_DOWN, {}, 2, u"ID", dssBrowse},
      {"page down", VK_NEXT, {}, 2 + V - 1, u"ID", dssBrowse},
      {"page up", VK_PRIOR, {}, 2, u"ID", dssBrowse},
      {"up", VK_UP, {}, 1, u"ID", dssBrowse},
      {"up at the top", VK_UP, {}, 1, u"ID", dssBrowse},
      {"right", VK_RIGHT, {}, 1, u"NAME", dssBrowse},
      {"ctrl+right: last column", VK_RIGHT, {ssCtrl}, 1, u"FLAG", dssBrowse},
      {"right at the last column", VK_RIGHT, {}, 1, u"FLAG", dssBrowse},
      {"ctrl+left: first column", VK_LEFT, {ssCtrl}, 1, u"ID", dssBrowse},
      {"end without ctrl: columns only", VK_END, {}, 1, u"FLAG", dssBrowse},
      {"home without ctrl", VK_HOME, {}, 1, u"ID", dssBrowse},
      {"ctrl+down slides the window only", VK_DOWN, {ssCtrl}, 1, u"ID", dssBrowse},
      {"ctrl+up slides it back", VK_UP, {ssCtrl}, 1, u"ID", dssBrowse},
      {"shift+tab at the first cell stays", VK_TAB, {ssShift}, 1, u"ID", dssBrowse},
      {"tab", VK_TAB, {}, 1, u"NAME", dssBrowse},
      {"ctrl+end", VK_END, {ssCtrl}, 300, u"NAME", dssBrowse},
      {"insert", VK_INSERT, {}, 300, u"NAME", dssInsert},
      {"esc cancels the unchanged insert", VK_ESCAPE, {}, 300, u"NAME", dssBrowse},
      {"down on the last row appends", VK_DOWN, {}, 301, u"NAME", dssInsert},
      {"down on the unmodified new row", VK_DOWN, {}, 301, u"NAME", dssInsert},
      {"esc", VK_ESCAPE, {}, 300, u"NAME", dssBrowse},
  };
  for (const KeyStep& S : Steps) {
    Word Key = S.Key;
    G->KeyDown(Key, S.Shift);
    EXPECT_EQ(Q->GetRowNum(), S.RowNum) << S.What;
    EXPECT_EQ(G->Col(), ColOf(S.Column)) << S.What;
    EXPECT_EQ(Q->State(), S.State) << S.What;
    if (!G->HideRowSelection()) {
      EXPECT_EQ(G->GetDataRow(G->Row()), Q->GetRowNum()) << S.What;
    }
  }
  EXPECT_FALSE(G->HideRowSelection());
  // Tab walks to the next row's first column from the last one.
  Q->First();
  G->MoveCol(ColOf(u"FLAG"), 0);
  Word Key = VK_TAB;
  G->KeyDown(Key, {});
  EXPECT_EQ(Q->GetRowNum(), 2);
  EXPECT_EQ(G->Col(), ColOf(u"ID"));
  // Read-only: Insert and Delete do nothing.
  G->SetReadOnly(true);
  for (Word K : {Word(VK_INSERT), Word(VK_DELETE)}) {
    Key = K;
    G->KeyDown(Key, {});
    EXPECT_EQ(Q->State(), dssBrowse);
  }
}

// On the last row Down, and Tab from the last tab stop, append a row unless the grid itself
// prevents inserting (a grid-level setting, apart from the dataset's and the column's).
TEST_F(GridDbTest, PreventInsertingKeepsDownAndTabOnTheLastRow) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G ORDER BY ID");
  Open();
  G->SetFocus();
  struct Case {
    const char* What;
    bool Prevent;
    Word Key;
    Integer RowNum;
    TDA_DatasetState State;
  } Cases[] = {
      {"down, prevented", true, VK_DOWN, RowCountInTable, dssBrowse},
      {"tab, prevented", true, VK_TAB, RowCountInTable, dssBrowse},
      {"down", false, VK_DOWN, RowCountInTable + 1, dssInsert},
      {"tab", false, VK_TAB, RowCountInTable + 1, dssInsert},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    G->SetPreventInserting(C.Prevent);
    EXPECT_EQ(G->PreventInserting(), C.Prevent);
    Q->Last();
    G->MoveCol(ColOf(u"FLAG"), 0);
    Word Key = C.Key;
    G->KeyDown(Key, {});
    EXPECT_EQ(Q->GetRowNum(), C.RowNum);
    EXPECT_EQ(Q->State(), C.State);
    if (Q->State() == dssInsert) Q->Cancel();
  }
}

// The Esc cascade: a changed cell is reverted first, the second Esc cancels the row's edit.
TEST_F(GridDbTest, EscapeCascade) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G ORDER BY ID");
  Q->SetRequestLive(true);
  Open();
  G->SetFocus();
  G->MoveCol(ColOf(u"QTY"), 0);
  Q->Edit();
  Q->FieldByName(u"QTY")->SetAsString(u"5");
  Q->FieldByName(u"ID")->SetAsString(u"1000");
  Word Key = VK_ESCAPE;
  G->KeyDown(Key, {});
  EXPECT_EQ(Q->FieldByName(u"QTY")->AsString(), u"10");
  EXPECT_EQ(Q->FieldByName(u"ID")->AsString(), u"1000");
  EXPECT_EQ(Q->State(), dssEdit);
  Key = VK_ESCAPE;
  G->KeyDown(Key, {});
  EXPECT_EQ(Q->State(), dssBrowse);
  EXPECT_EQ(Q->FieldByName(u"ID")->AsString(), u"1");
}

// A boolean cell of a nullable column cycles false -> NULL -> true -> false on Space; a
// read-only grid does not toggle from a click.
TEST_F(GridDbTest, BooleanToggles) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G ORDER BY ID");
  Q->SetRequestLive(true);
  Open();
  G->SetFocus();
  G->MoveCol(ColOf(u"FLAG"), 0);
  TDA_Column* Flag = Q->FieldByName(u"FLAG");
  ASSERT_FALSE(Flag->AsBoolean());  // row 1: 'N'
  const char* Cycle[] = {"null", "true", "false"};
  for (const char* Expected : Cycle) {
    Word Key = VK_SPACE;
    G->KeyUp(Key, {});
    EXPECT_EQ(Key, 0) << Expected;
    const std::string Got = Flag->IsNull() ? "null" : Flag->AsBoolean() ? "true" : "false";
    EXPECT_EQ(Got, Expected);
  }
  Q->Cancel();
  // Only the current row toggles.
  EXPECT_FALSE(G->ToggleCheckBox(ColOf(u"FLAG"), G->Row() + 1));
  EXPECT_FALSE(G->ToggleCheckBox(ColOf(u"NAME"), G->Row()));
  G->SetIndicateBooleans(false);
  EXPECT_FALSE(G->ToggleCheckBox(ColOf(u"FLAG"), G->Row()));
  EXPECT_EQ(Q->State(), dssBrowse);
}

// Title clicks: ascending first, then flipping, a column with one direction only staying, the
// indicator column's title restoring the natural order; no ordering after a drag.
TEST_F(GridDbTest, TitleClickOrdering) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G");
  Q->OrderingItems()->SetText(u"NAME=NAME ASC;NAME DESC\r\nID=ID\r\nQTY=;QTY DESC");
  Q->OrderingLinks()->SetText(u"NAME=1\r\nID=2\r\nQTY=3");
  Open();
  struct Case {
    const char* What;
    Integer Col;
    Integer Item;
  } Cases[] = {
      {"name ascending", ColOf(u"NAME"), 1},
      {"name flips", ColOf(u"NAME"), -1},
      {"name flips back", ColOf(u"NAME"), 1},
      {"id ascending", ColOf(u"ID"), 2},
      {"id has no descending form: stays", ColOf(u"ID"), 2},
      {"qty descending only", ColOf(u"QTY"), -3},
      {"flag has no ordering", ColOf(u"FLAG"), -3},
      {"indicator: natural order", 0, 0},
  };
  for (const Case& C : Cases) {
    G->UpdateOrdering(C.Col);
    EXPECT_EQ(Q->OrderingItemNo(), C.Item) << C.What;
  }
  // Through the mouse: a click on a title orders, a press dragged to another cell does not.
  const TRect R = G->CellRect(ColOf(u"NAME"), 0);
  G->SetColMoving(false);
  Integer Titles = 0;
  G->SetOnTitleClick([&](TObject*, Integer, Integer, TMouseButton, TShiftState) { ++Titles; });
  G->MouseDown(mbLeft, {ssLeft}, R.Left + 5, R.Top + 5);
  G->MouseUp(mbLeft, {}, R.Left + 5, R.Top + 5);
  EXPECT_EQ(Q->OrderingItemNo(), 1);
  EXPECT_EQ(Titles, 1);
  G->MouseDown(mbLeft, {ssLeft}, R.Left + 5, R.Top + 5);
  G->MouseMove({ssLeft}, R.Left + 5, R.Bottom + 20);
  G->MouseMove({ssLeft}, R.Left + 5, R.Top + 5);
  G->MouseUp(mbLeft, {}, R.Left + 5, R.Top + 5);
  EXPECT_EQ(Q->OrderingItemNo(), 1);
  // With column moving on (the default) a click still orders; a press that moves the column
  // does not (its release is no title click).
  G->SetColMoving(true);
  G->MouseDown(mbLeft, {ssLeft}, R.Left + 5, R.Top + 5);
  G->MouseUp(mbLeft, {}, R.Left + 5, R.Top + 5);
  EXPECT_EQ(Q->OrderingItemNo(), -1);
  EXPECT_EQ(Titles, 3);  // the dragged press above was a title click too, without ordering
  const Integer NameCol = ColOf(u"NAME");
  const TRect Target = G->CellRect(ColOf(u"QTY"), 0);
  G->MouseDown(mbLeft, {ssLeft}, R.Left + 5, R.Top + 5);
  G->MouseMove({ssLeft}, Target.Left + 5, Target.Top + 5);
  G->MouseUp(mbLeft, {}, Target.Left + 5, Target.Top + 5);
  EXPECT_NE(ColOf(u"NAME"), NameCol);  // the column moved
  EXPECT_EQ(Q->OrderingItemNo(), -1);
}

// The editor's text goes into the column; a value the column refuses while the grid paints is
// kept (the editor stays modified) and reported by the next write outside painting.
TEST_F(GridDbTest, EditorWriteBack) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G ORDER BY ID");
  Q->SetRequestLive(true);
  Open();
  G->SetFocus();
  G->MoveCol(ColOf(u"QTY"), 0);
  G->ShowEditor();
  ASSERT_NE(G->InplaceEditor(), nullptr);
  EXPECT_EQ(G->InplaceEditor()->Text(), u"10");
  G->InplaceEditor()->SetText(u"77");
  G->InplaceEditor()->SetModified(true);  // as typing does
  EXPECT_TRUE(G->InplaceEditor()->Modified());
  EXPECT_EQ(Q->State(), dssEdit);
  G->SysUpdateData();
  EXPECT_EQ(Q->FieldByName(u"QTY")->AsString(), u"77");
  EXPECT_FALSE(G->InplaceEditor()->Modified());

  G->InplaceEditor()->SetText(u"not a number");
  G->InplaceEditor()->SetModified(true);
  G->UpdateDataWhilePainting();
  EXPECT_TRUE(G->InplaceEditor()->Modified());
  EXPECT_EQ(Q->FieldByName(u"QTY")->AsString(), u"77");
  EXPECT_THROW(G->SysUpdateData(), Exception);
  EXPECT_TRUE(G->InplaceEditor()->Modified());
  G->InplaceEditor()->SetText(u"78");
  G->InplaceEditor()->SetModified(true);
  G->SysUpdateData();
  EXPECT_EQ(Q->FieldByName(u"QTY")->AsString(), u"78");
  Q->Cancel();
}

// Focus of cells: the events of the cell left and the cell reached, none when the link is not
// prepared.
TEST_F(GridDbTest, FocusedCellEvents) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G ORDER BY ID");
  Open();
  std::vector<std::string> Log;
  G->SetOnCellGainFocus([&](TObject*, Integer C, Integer R) {
    Log.push_back("gain " + std::to_string(C) + "," + std::to_string(R));
  });
  G->SetOnCellLoseFocus([&](TObject*, Integer C, Integer R) {
    Log.push_back("lose " + std::to_string(C) + "," + std::to_string(R));
  });
  G->SetFocus();
  const Integer FR = G->FixedRows();
  Log.clear();
  G->MoveCol(ColOf(u"NAME"), 0);
  const std::string N = std::to_string(ColOf(u"NAME")), I = std::to_string(ColOf(u"ID"));
  EXPECT_EQ(Log, (std::vector<std::string>{"lose " + I + "," + std::to_string(FR),
                                            "gain " + N + "," + std::to_string(FR)}));
  EXPECT_EQ(G->FocusedCell(), (TGridCoord{ColOf(u"NAME"), FR}));
  Log.clear();
  Q->Unprepare();
  EXPECT_EQ(G->FocusedCell(), (TGridCoord{-1, -1}));
  EXPECT_EQ(Log, (std::vector<std::string>{"lose " + N + "," + std::to_string(FR)}));
}

// A data-aware combo box placed on the grid for NAME: the column has no text editor, the
// combo's text is the column's, and it lies over the current cell of NAME only while the grid
// has the focus, hidden on other columns.
TEST_F(GridDbTest, EmbeddedControlInCells) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G ORDER BY ID");
  Open();
  auto* Combo = new TDA_ComboBox(F);
  Combo->SetParent(G);
  Combo->SetDataSource(Source);
  Combo->SetDataField(u"NAME");
  Combo->SetVisible(false);
  TDA_Column* Name = G->GetGridFields(G->GetDataCol(ColOf(u"NAME")));
  EXPECT_TRUE(G->IsColLookup(Name));
  EXPECT_FALSE(G->IsColLookup(G->GetGridFields(G->GetDataCol(ColOf(u"QTY")))));
  EXPECT_FALSE(G->IsColLookup(nullptr));
  String Text;
  EXPECT_TRUE(G->GetLookupText(Name, Text));
  EXPECT_EQ(Text, u"row 1");
  G->SetFocus();
  struct Step {
    const char* What;
    Word Key;
    bool Shown;
  } Steps[] = {{"onto NAME", VK_RIGHT, true}, {"onto QTY", VK_RIGHT, false},
               {"back onto NAME", VK_LEFT, true}};
  for (const Step& S : Steps) {
    G->SetFocus();
    Word Key = S.Key;
    G->KeyDown(Key, {});
    EXPECT_EQ(Combo->Visible(), S.Shown) << S.What;
    if (S.Shown) {
      const TRect R = G->CellRect(G->Col(), G->Row());
      EXPECT_EQ(Combo->Left(), R.Left) << S.What;
      EXPECT_EQ(Combo->Top(), R.Top) << S.What;
      EXPECT_EQ(G->Col(), ColOf(u"NAME"));
      EXPECT_FALSE(G->CanEditShow()) << S.What;
    }
  }
  // The combo's notifications go to its parent, the grid, which passes them back to the combo
  // as its own; one naming a window that is no control of the grid stays with the grid.
  std::vector<WPARAM> Reflected;
  Combo->SetWindowProc([&, Old = Combo->WindowProc()](TMessage& M) {
    if (M.Msg == CN_COMMAND) Reflected.push_back(M.WParam);
    Old(M);
  });
  const auto Command = [](Word Code) { return static_cast<WPARAM>(MakeLParam(0, Code)); };
  EXPECT_EQ(SendMessage(G->Handle(), WM_COMMAND, Command(CBN_CLOSEUP),
                        static_cast<LPARAM>(Combo->Handle())),
            1);
  EXPECT_EQ(SendMessage(G->Handle(), WM_COMMAND, Command(CBN_CLOSEUP),
                        static_cast<LPARAM>(F->Handle())),
            0);
  EXPECT_EQ(Reflected, std::vector<WPARAM>{Command(CBN_CLOSEUP)});
}

// A drop-down list with stored values embedded for a column shows its item texts in every row of
// that column (a value it does not list shows empty); other columns keep their own texts.
TEST_F(GridDbTest, EmbeddedListTranslatesStoredValues) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G ORDER BY ID");
  Open();
  auto* Combo = new TDA_ComboBox(F);
  Combo->SetParent(G);
  Combo->SetDataSource(Source);
  Combo->SetDataField(u"QTY");
  Combo->SetStyle(csDropDownList);
  Combo->Items()->SetText(u"twenty\r\nthirty");
  Combo->ItemValues()->SetText(u"20\r\n30");
  Combo->SetVisible(false);
  const Integer R1 = G->FixedRows();  // row 1, the current row: QTY 10
  struct Case {
    const Char* Column;
    Integer Row;
    String Text;
  } Cases[] = {
      {u"QTY", R1 + 1, u"twenty"}, {u"QTY", R1 + 2, u"thirty"}, {u"QTY", R1 + 3, u""},
      {u"QTY", R1, u""},           {u"NAME", R1 + 1, u"row 2"}, {u"ID", R1 + 2, u"3"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(G->GetCellDisplayText(ColOf(C.Column), C.Row), C.Text)
        << StringToUtf8(C.Column) << " row " << C.Row;
  EXPECT_EQ(G->GetCellDisplayText(ColOf(u"QTY"), 0), u"QTY");  // titles are not translated
}

// A dataset that is not buffered is refused and leaves the grid without a data source; a
// search's nearest row is brought to the middle of the window.
TEST_F(GridDbTest, StatementEvents) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G ORDER BY ID");
  Open();
  const Integer V = G->VisibleGridRows();
  Q->SetRowNum(100);
  G->ProcessStatementEvent(setShowNearest, 150);
  EXPECT_EQ(G->TopRowNum(), 150 - V / 2);
  G->ProcessStatementEvent(setShowNearest, 104);  // close: halfway towards the active row
  EXPECT_EQ(G->TopRowNum(), 102 - V / 2);
  G->ProcessStatementEvent(setShowNearest, 2);
  EXPECT_EQ(G->TopRowNum(), 1);
  TDA_Column* Asked = Q->FieldByName(u"QTY");
  G->ProcessStatementEvent(setFocusControl, reinterpret_cast<std::intptr_t>(&Asked));
  EXPECT_EQ(G->Col(), ColOf(u"QTY"));

  auto* Plain = new TDA_Dataset(Session);
  auto* Other = new TDA_DataSource(Session);
  Other->SetDataset(Plain);
  bool Raised = false;
  try {
    G->SetDataSource(Other);
    G->ProcessStatementEvent(setAfterAssignment, 0);
  } catch (const EDA_Error& E) {
    Raised = true;
    EXPECT_EQ(E.Message(), u"Must be of TDA_BDataset ancestry (DA_Query)");
  }
  EXPECT_TRUE(Raised);
  EXPECT_EQ(G->DataSource(), nullptr);
}

// The program sets a GridLinks line's WIDTH or ALIGN through the grid while the user types in
// a cell: the grid shows the new width or alignment, the current cell stays, and the typed text
// is neither lost nor written.
TEST_F(GridDbTest, GridLinksWidthOrAlignSetWhileEditingKeepsTheTypedText) {
  const struct {
    const char* Name;
    std::function<void(TTestGrid*, Integer)> Set;
    std::function<bool(TTestGrid*, Integer)> Shown;
  } Cases[] = {
      {"width", [](TTestGrid* G, Integer I) { G->SetGridLinksWidth(I, u"91"); },
       [](TTestGrid* G, Integer Col) { return G->ColWidths(Col) == 91; }},
      {"align", [](TTestGrid* G, Integer I) { G->SetGridLinksAlign(I, u"center"); },
       [](TTestGrid* G, Integer Col) {
         return G->GetCellAlignment(Col, G->FixedRows()) == taCenter;
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM G ORDER BY ID");
    Q->SetRequestLive(true);
    G->GridLinks()->SetText(u"ID\r\nNAME\r\nQTY=WIDTH='40'");
    Open();
    G->SetFocus();
    const Integer Col = ColOf(u"QTY");
    G->MoveCol(Col, 0);
    G->ShowEditor();
    ASSERT_NE(G->InplaceEditor(), nullptr);
    G->InplaceEditor()->SetText(u"77");
    G->InplaceEditor()->SetModified(true);  // as typing does
    C.Set(G, G->GetDataCol(Col));
    EXPECT_TRUE(C.Shown(G, Col));
    EXPECT_EQ(G->Col(), Col);
    EXPECT_EQ(G->InplaceEditor()->Text(), u"77");
    EXPECT_TRUE(G->InplaceEditor()->Modified());
    EXPECT_EQ(Q->FieldByName(u"QTY")->AsString(), u"10");
    G->SysUpdateData();
    EXPECT_EQ(Q->FieldByName(u"QTY")->AsString(), u"77");
    Q->Cancel();
    Q->Close();
    G->GridLinks()->Clear();
  }
}
