// The data grid's painting over an embedded database, offscreen: the grid fonts following the
// parent's and the desktop's font, themed check boxes, an always-shown editor coming back with
// the paint, embedded controls hidden when their column scrolls away, conflict marks and the
// images of the tree column, checked pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_ComboBox.h"
#include "DA_Grid.h"
#include "DA_NodeRecord.h"
#include "Forms.h"
#include "InplaceEdit.h"
#include "StyleServices.h"
#include "query_source_fixture.h"

namespace {

std::string Script() {
  return "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER,"
         " FLAG CHAR(1));"
         "INSERT INTO P (ID, NAME, QTY, FLAG)"
         " WITH RECURSIVE R(N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL"
         " SELECT N + 1 FROM R WHERE N < 30)"
         " SELECT N, 'row ' || N, N * 10, IIF(MOD(N, 5) = 0, NULL, IIF(MOD(N, 2) = 0, 'Y', 'N'))"
         " FROM R;";
}

class TPaintGrid : public TDA_Grid {
public:
  using TDA_Grid::TDA_Grid;
  using TCustomGrid::HideEditor;
};

class GridPaintDbTest : public GridFormTest<TPaintGrid> {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeGridForm(u"SELECT ID, NAME, QTY, FLAG FROM P ORDER BY ID", u"P.ID");
    Q->ColumnAttributes()->Add(u"FLAG=BOOLEAN='Y,N'");
    F->Show();
  }
  void Repaint() {
    G->Invalidate();
    F->FlushPaint();
  }
  TColor PixelAt(Integer X, Integer Y) {
    TControlCanvas C(G);
    return C.Pixels(X, Y);
  }
  // Pixels of the rectangle that have colour Colour.
  Integer Count(const TRect& R, TColor Colour) {
    TControlCanvas C(G);
    Integer N = 0;
    for (Integer y = R.Top; y < R.Bottom; ++y)
      for (Integer x = R.Left; x < R.Right; ++x)
        if (C.Pixels(x, y) == Colour) ++N;
    return N;
  }
};

// The current-row, fixed and ordering fonts take the parent's font while the grid follows it
// (and the grid keeps following), stop once one of them is set, and take the desktop's icon
// font with DesktopFont.
TEST_F(GridPaintDbTest, GridFontsFollowTheParentAndTheDesktop) {
  Open();
  const auto Sizes = [&] {
    return std::vector<Integer>{G->Font()->Size(), G->CurrentRowFont()->Size(),
                                G->FixedFont()->Size(), G->OrderingFont()->Size()};
  };
  ASSERT_TRUE(G->ParentFont());
  F->Font()->SetSize(14);
  EXPECT_EQ(Sizes(), (std::vector<Integer>{14, 14, 14, 14}));
  EXPECT_TRUE(G->ParentFont());
  F->Font()->SetName(u"Serif");
  EXPECT_EQ(G->FixedFont()->Name(), u"Serif");
  EXPECT_TRUE(G->ParentFont());

  // A font of the grid's own ends the following, and every grid font whose height moved while
  // following is noted for scaling, not only the one set.
  const TDA_ScalingFlag FontFlags[] = {sfCurrentRowFont, sfFixedFont, sfOrderingFont};
  for (TDA_ScalingFlag Flag : FontFlags) ASSERT_FALSE(G->ScalingFlags().Contains(Flag));
  G->FixedFont()->SetSize(9);
  EXPECT_FALSE(G->ParentFont());
  for (TDA_ScalingFlag Flag : FontFlags) EXPECT_TRUE(G->ScalingFlags().Contains(Flag)) << Flag;
  F->Font()->SetSize(16);
  EXPECT_EQ(Sizes(), (std::vector<Integer>{14, 14, 9, 14}));

  // The desktop's font, kept also when the system fonts change afterwards.
  TFont* Icon = Screen->IconFont();
  const Integer IconSize = Icon->Size();
  Icon->SetSize(IconSize == 11 ? 12 : 11);
  G->SetDesktopFont(true);
  EXPECT_EQ(Sizes(), std::vector<Integer>(4, Icon->Size()));
  EXPECT_TRUE(G->DesktopFont());
  Icon->SetSize(IconSize == 13 ? 15 : 13);
  F->Perform(CM_SYSFONTCHANGED);
  EXPECT_EQ(Sizes(), std::vector<Integer>(4, Icon->Size()));
  EXPECT_TRUE(G->DesktopFont());
  Icon->SetSize(IconSize);
}

// With visual styles the boolean cells draw the themed check box of their value (checked,
// unchecked, mixed for NULL; disabled in a read-only grid) into the glyph's rectangle; without
// styles, or when the style cannot draw, the glyph list draws.
TEST_F(GridPaintDbTest, ThemedCheckBoxesInBooleanCells) {
  Open();
  G->GridLinks()->SetText(u"ID\r\nNAME\r\nFLAG=ALIGN='L'");
  TRecordingStyleServices Styles;
  TCustomStyleServices* Before = SetStyleServices(&Styles);
  struct Restore {
    TCustomStyleServices* S;
    ~Restore() { SetStyleServices(S); }
  } Back{Before};
  const Integer FR = G->FixedRows(), Flag = ColOf(u"FLAG");
  // Rows 1 ('N'), 2 ('Y') and 5 (NULL).
  const auto Drawn = [&](Integer Row, Integer State) {
    const TRect R = G->CellRect(Flag, FR + Row - 1);
    const std::string Call = "DrawElement 0 3 " + std::to_string(State) + " " +
                             std::to_string(R.Left + 2) + "," + std::to_string(R.Top) + "," +
                             std::to_string(R.Left + 2 + 13) + "," + std::to_string(R.Bottom);
    return std::count(Styles.Calls.begin(), Styles.Calls.end(), Call) == 1;
  };
  struct Case {
    bool ReadOnly;
    Integer Unchecked, Checked, Mixed;
  } Cases[] = {{false, 1, 5, 9}, {true, 4, 8, 12}};
  for (const Case& C : Cases) {
    G->SetReadOnly(C.ReadOnly);
    Styles.Calls.clear();
    Repaint();
    EXPECT_TRUE(Drawn(1, C.Unchecked)) << C.ReadOnly;
    EXPECT_TRUE(Drawn(2, C.Checked)) << C.ReadOnly;
    EXPECT_TRUE(Drawn(5, C.Mixed)) << C.ReadOnly;
  }

  // The glyph list: the checked box's black check mark on row 2, not drawn by the style.
  G->SetReadOnly(false);
  const TRect Box = G->CellRect(Flag, FR + 1);
  Styles.Calls.clear();
  Repaint();
  EXPECT_EQ(Count(Box, clBlack), 0);
  Styles.DrawSucceeds = false;
  Repaint();
  EXPECT_GT(Count(Box, clBlack), 10);
  Styles.DrawSucceeds = true;
  Styles.IsEnabled = false;
  Styles.Calls.clear();
  Repaint();
  EXPECT_GT(Count(Box, clBlack), 10);
  EXPECT_EQ(std::count_if(Styles.Calls.begin(), Styles.Calls.end(),
                          [](const std::string& S) { return S.rfind("DrawElement", 0) == 0; }),
            0);
}

// An editor hidden without leaving the grid comes back with the next paint of the focused
// cell when AlwaysShowEditor is set, and the editor mode follows it; without it, it stays away.
TEST_F(GridPaintDbTest, AlwaysShownEditorComesBackWithThePaint) {
  Open();
  for (bool Always : {true, false}) {
    G->SetAlwaysShowEditor(Always);
    G->SetFocus();
    Word Key = VK_RIGHT;
    G->KeyDown(Key, {});
    ASSERT_EQ(G->FocusedCell().X, G->Col()) << Always;
    G->HideEditor();
    ASSERT_FALSE(G->InplaceEditor() && G->InplaceEditor()->Visible()) << Always;
    Repaint();
    const bool Shown = G->InplaceEditor() && G->InplaceEditor()->Visible();
    EXPECT_EQ(Shown, Always) << Always;
    EXPECT_EQ(G->EditorMode(), Always) << Always;
    Key = VK_LEFT;
    G->KeyDown(Key, {});
  }
}

// A control embedded in the focused cell is hidden once the cell's column scrolls out of view,
// and is placed again when it comes back.
TEST_F(GridPaintDbTest, EmbeddedControlHiddenWhenItsColumnScrollsAway) {
  Q->Prepare();
  Q->Open();
  G->GridLinks()->SetText(u"ID=WIDTH='300'\r\nNAME=WIDTH='300'\r\nQTY=WIDTH='300'\r\n"
                          u"FLAG=WIDTH='300'");
  G->SetDataSource(Source);
  auto* Combo = new TDA_ComboBox(F);
  Combo->SetParent(G);
  Combo->SetDataSource(Source);
  Combo->SetDataField(u"NAME");
  Combo->SetVisible(false);
  G->SetFocus();
  Word Key = VK_RIGHT;
  G->KeyDown(Key, {});
  ASSERT_EQ(G->Col(), ColOf(u"NAME"));
  Repaint();
  ASSERT_TRUE(Combo->Visible());
  struct Step {
    const char* What;
    Integer LeftCol;
    bool Shown;
  } Steps[] = {{"NAME left of the view", ColOf(u"QTY"), false},
               {"NAME in view", ColOf(u"NAME"), true},
               {"NAME left of the view again", ColOf(u"FLAG"), false}};
  for (const Step& S : Steps) {
    G->SetLeftCol(S.LeftCol);
    G->SetFocus();
    Repaint();
    EXPECT_EQ(Combo->Visible(), S.Shown) << S.What;
  }
}

// Conflict marks: a dotted frame per conflict the column reports, dark red for an unresolved
// hard value (phase 0), yellow for an applied returned value (phase 1), green for an applied
// soft value (phase 2), interleaved along the cell's edges; none without IndicateConflicts.
TEST_F(GridPaintDbTest, ConflictMarksInterleave) {
  Open();
  TDA_Row* Row = Q->Fields();
  ASSERT_NE(Row->RowNode(), nullptr);
  const auto Mark = [&](const Char* Name, TDA_ConflictNodeType Type, TDA_ConflictNodeStatus St) {
    Node_SetConflict(Row->PSQLDA(), Row->RowNode(), Row->PSQLDA(),
                     Q->FieldByName(Name)->FieldNo(), Type, St, Row->RowBuffer(),
                     Row->RowBuffer());
  };
  Mark(u"NAME", cntHardValue, cnsUnresolved);
  Mark(u"NAME", cntSoftValue, cnsApplied);
  Mark(u"QTY", cntReturnedValue, cnsApplied);
  Mark(u"FLAG", cntHardValue, cnsApplied);  // not a mark
  Mark(u"ID", cntHardValue, cnsUnresolved);  // the focused cell: one pixel further in
  const TColor Red = 0x0000C0, Yellow = 0x00C0C0, Green = 0x008000;
  const Integer FR = G->FixedRows();
  // The colour at each offset 0..3 along the top edge, and down the left edge.
  const auto Edge = [&](const Char* Name, Integer Inset = 0) {
    TRect R = G->CellRect(ColOf(Name), FR);
    InflateRect(R, -Inset, -Inset);
    std::vector<TColor> P;
    for (Integer i = 0; i < 4; ++i) P.push_back(PixelAt(R.Left + 4 + i, R.Top));
    for (Integer i = 0; i < 4; ++i) P.push_back(PixelAt(R.Left, R.Top + 4 + i));
    // The bottom and right sides lie one pixel inside the cell.
    P.push_back(PixelAt(R.Left + 4, R.Bottom - 2));
    P.push_back(PixelAt(R.Right - 2, R.Top + 4));
    return P;
  };
  const TColor W = ColorToRGB(clWindow);
  G->SetIgnoreColorScheme(true);
  G->SetCurrentRowColor(clWindow);
  Repaint();
  const std::vector<TColor> Plain(10, W);
  EXPECT_EQ(Edge(u"NAME"), Plain);
  EXPECT_EQ(Edge(u"ID", 1), Plain);
  G->SetIndicateConflicts(true);
  Repaint();
  EXPECT_EQ(Edge(u"NAME"), (std::vector<TColor>{Red, W, Green, W, Red, W, Green, W, Red, Red}));
  EXPECT_EQ(Edge(u"QTY"), (std::vector<TColor>{W, W, W, Yellow, W, W, W, Yellow, W, W}));
  EXPECT_EQ(Edge(u"FLAG"), Plain);
  ASSERT_EQ(G->FocusedCell().X, ColOf(u"ID"));
  EXPECT_EQ(Edge(u"ID", 1), (std::vector<TColor>{Red, W, W, W, Red, W, W, W, Red, Red}));

  // Right to left the marks are lines of the mirrored cell: the same frames, read from the
  // cell's right edge on screen, still inside the cell.
  const auto MirroredEdge = [&](const Char* Name, Integer Inset = 0) {
    TRect R = G->CellRect(ColOf(Name), FR);
    InflateRect(R, -Inset, -Inset);
    std::vector<TColor> P;
    for (Integer i = 0; i < 4; ++i) P.push_back(PixelAt(R.Right - 1 - 4 - i, R.Top));
    for (Integer i = 0; i < 4; ++i) P.push_back(PixelAt(R.Right - 1, R.Top + 4 + i));
    P.push_back(PixelAt(R.Right - 1 - 4, R.Bottom - 2));
    P.push_back(PixelAt(R.Left + 1, R.Top + 4));
    return P;
  };
  const std::vector<TColor> NameLtr = Edge(u"NAME"), IdLtr = Edge(u"ID", 1);
  G->SetBiDiMode(bdRightToLeft);
  Repaint();
  EXPECT_EQ(MirroredEdge(u"NAME"), NameLtr);
  EXPECT_EQ(MirroredEdge(u"ID", 1), IdLtr);
}

// The tree column's images: the root image on other rows and the selected one on the current
// row, drawn at the cell's top left with the text moved right by NodeIndent; only in the
// column TreeOptions names and only with GridLinks; OnGetImageIndex has the last word.
TEST_F(GridPaintDbTest, TreeColumnImages) {
  Open();
  TCustomImageList Images(9, 9);
  const TColor Colours[] = {clRed, clBlue, clLime};
  for (TColor Colour : Colours) {
    TBitmap B;
    B.SetSize(9, 9);
    B.Canvas()->Brush()->SetColor(Colour);
    B.Canvas()->FillRect(Rect(0, 0, 9, 9));
    Images.AddMasked(&B, clFuchsia);
  }
  G->SetImageList(&Images);
  G->ImageIndexes()->Root = 0;
  G->ImageIndexes()->RootSelected = 1;
  G->TreeOptions()->TreeColumn = u"NAME";
  G->SetIgnoreColorScheme(true);
  G->SetCurrentRowColor(clWindow);
  const Integer FR = G->FixedRows();
  const TColor W = ColorToRGB(clWindow);
  // The image's colour in a cell (the window colour for none), and whether ink lies between the
  // image and the indent.
  const auto Image = [&](const Char* Name, Integer Row) {
    const TRect R = G->CellRect(ColOf(Name), FR + Row - 1);
    return PixelAt(R.Left + 5, R.Top + 2);  // above the text's lower-case letters
  };
  const auto TextIndented = [&](Integer Row) {
    const TRect R = G->CellRect(ColOf(u"NAME"), FR + Row - 1);
    const TRect Gap{R.Left + 11, R.Top, R.Left + 25, R.Bottom};
    return Count(Gap, W) == Gap.Width() * Gap.Height() &&
           Count(Rect(R.Left + 25, R.Top, R.Right, R.Bottom), W) <
               (R.Width() - 25) * R.Height();
  };
  Repaint();
  EXPECT_EQ(Image(u"NAME", 2), W);  // no GridLinks: no images
  G->GridLinks()->SetText(u"ID\r\nNAME\r\nQTY");
  Repaint();
  EXPECT_EQ(Image(u"NAME", 1), ColorToRGB(clBlue));
  EXPECT_EQ(Image(u"NAME", 2), ColorToRGB(clRed));
  EXPECT_EQ(Image(u"ID", 2), W);
  EXPECT_TRUE(TextIndented(2));
  G->SetOnGetImageIndex([&](TObject*, Integer ACol, Integer ARow, Integer, bool, Integer& Index) {
    if (ACol == ColOf(u"NAME") && ARow == FR + 1) Index = -1;
    if (ACol == ColOf(u"ID") && ARow == FR + 1) Index = 2;
  });
  Repaint();
  EXPECT_EQ(Image(u"NAME", 2), W);
  EXPECT_FALSE(TextIndented(2));
  EXPECT_EQ(Image(u"ID", 2), ColorToRGB(clLime));
  G->SetImageList(nullptr);
}

// Image lists freed before the grid are forgotten (the next paint draws without them); a glyph
// list that outlives its grid changes without reaching the freed grid.
TEST_F(GridPaintDbTest, ImageListsAndTheGridOutliveEachOther) {
  Open();
  auto* Glyphs = new TCustomImageList(8, 11);
  auto* Images = new TCustomImageList(9, 9);
  G->SetCustomGlyphs(Glyphs);
  G->SetCustomGlyphsSupplied({ggUp, ggUpSortable});
  G->SetImageList(Images);
  G->SetImageList(Glyphs);  // one list held twice: the first reference going keeps the link
  G->SetImageList(Images);
  G->TreeOptions()->TreeColumn = u"NAME";
  G->GridLinks()->SetText(u"ID\r\nNAME");
  Repaint();
  delete Glyphs;
  EXPECT_EQ(G->CustomGlyphs(), nullptr);
  EXPECT_EQ(G->ImageList(), Images);
  delete Images;
  EXPECT_EQ(G->ImageList(), nullptr);
  Repaint();  // the sanitizer reports a freed list read here

  TCustomImageList Kept(8, 11);
  auto* Other = new TPaintGrid(F);
  Other->SetParent(F);
  Other->SetCustomGlyphs(&Kept);
  delete Other;
  Kept.SetBkColor(clRed);  // the change handler must not reach the freed grid
  G->SetCustomGlyphs(&Kept);
  G->SetCustomGlyphs(nullptr);
}

}  // namespace

namespace {

// Right to left: the grid stands mirrored (the indicator column at the right edge) and every
// cell is drawn upright where it stands: the indicator's arrow, the titles with their texts and
// ordering glyph, left- and right-aligned texts, the check box and the focused cell's frame are
// the same pictures as left to right, moved only.
TEST_F(GridPaintDbTest, RightToLeftDrawsEveryCellUprightWhereItStands) {
  Q->SetSQLText(u"SELECT ID, NAME, QTY, FLAG FROM P");
  Q->OrderingItems()->SetText(u"NAME=NAME ASC;NAME DESC\r\nID=ID");
  Q->OrderingLinks()->SetText(u"NAME=1\r\nID=2");
  Q->SetOrderingLinkName(u"NAME");
  Q->SetOrderingItemNo(1);
  Open();
  G->SetFocus();
  const Integer FR = G->FixedRows(), Name = ColOf(u"NAME"), Qty = ColOf(u"QTY"),
                Flag = ColOf(u"FLAG"), W = G->ClientWidth();
  ASSERT_EQ(G->FocusedCell().X, ColOf(u"ID"));
  struct Cell {
    const char* What;
    Integer Col, Row;
  } Cells[] = {{"indicator", 0, FR},          {"title", Name, 0},
               {"left-aligned text", Name, FR + 1}, {"right-aligned number", Qty, FR + 1},
               {"check box (checked)", Flag, FR + 3}, {"focused cell", ColOf(u"ID"), FR}};
  const auto Picture = [&](const TRect& R) {
    TControlCanvas C(G);
    std::vector<TColor> P;
    for (Integer y = R.Top; y < R.Bottom; ++y)
      for (Integer x = R.Left; x < R.Right; ++x) P.push_back(C.Pixels(x, y));
    return P;
  };
  Repaint();
  std::vector<TRect> Where;
  std::vector<std::vector<TColor>> LeftToRight;
  for (const Cell& C : Cells) {
    Where.push_back(G->CellRect(C.Col, C.Row));
    LeftToRight.push_back(Picture(Where.back()));
    const auto& P = LeftToRight.back();
    EXPECT_NE(std::count(P.begin(), P.end(), TColor(0)), 0) << C.What;  // some ink
  }
  // The title shows its ordering glyph; the focused cell's frame: dots alternate along its top.
  G->SetIndicateOrdering(false);
  Repaint();
  EXPECT_NE(Picture(Where[1]), LeftToRight[1]);
  G->SetIndicateOrdering(true);
  Repaint();
  const TRect Focus = Where.back();
  EXPECT_NE(PixelAt(Focus.Left, Focus.Top), PixelAt(Focus.Left + 1, Focus.Top));

  G->SetBiDiMode(bdRightToLeft);
  Repaint();
  EXPECT_EQ(G->CellRect(0, FR).Right, W);
  for (std::size_t i = 0; i < std::size(Cells); ++i) {
    const TRect R = G->CellRect(Cells[i].Col, Cells[i].Row);
    EXPECT_EQ(R, (TRect{W - Where[i].Right, Where[i].Top, W - Where[i].Left, Where[i].Bottom}))
        << Cells[i].What;
    EXPECT_EQ(Picture(R), LeftToRight[i]) << Cells[i].What;
  }
  // Nothing is left mirrored on the canvas.
  EXPECT_EQ(GetMapMode(G->Canvas()), MM_TEXT);
}

// Right to left Left and Right are exchanged before anything else, with Ctrl too; the OnKeyDown
// event still sees the key as typed.
TEST_F(GridPaintDbTest, RightToLeftExchangesLeftAndRight) {
  Open();
  G->SetFocus();
  std::vector<Word> Seen;
  G->SetOnKeyDown([&](TObject*, Word& Key, TShiftState) { Seen.push_back(Key); });
  struct Case {
    TBiDiMode Mode;
    Word Key;
    TShiftState Shift;
    const Char* Result;  // from NAME
  } Cases[] = {
      {bdLeftToRight, VK_LEFT, {}, u"ID"},         {bdLeftToRight, VK_RIGHT, {}, u"QTY"},
      {bdRightToLeft, VK_LEFT, {}, u"QTY"},        {bdRightToLeft, VK_RIGHT, {}, u"ID"},
      {bdRightToLeft, VK_LEFT, {ssCtrl}, u"FLAG"}, {bdRightToLeft, VK_RIGHT, {ssCtrl}, u"ID"},
      {bdRightToLeftReadingOnly, VK_LEFT, {}, u"ID"},  // reading order only: not mirrored
  };
  for (const Case& C : Cases) {
    G->SetBiDiMode(C.Mode);
    G->MoveCol(ColOf(u"NAME"), 0);
    Seen.clear();
    Word Key = C.Key;
    G->KeyDown(Key, C.Shift);
    EXPECT_EQ(G->Col(), ColOf(C.Result)) << C.Mode << " " << C.Key << " " << C.Shift.Contains(ssCtrl);
    EXPECT_EQ(Seen, std::vector<Word>{C.Key}) << C.Mode << " " << C.Key;
  }
}

}  // namespace
