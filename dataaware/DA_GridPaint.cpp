// The data grid's painting: one buffer validation per paint, then every cell drawn from the row
// buffer (fixed cells with the row indicator and the titles with their ordering glyphs, data
// cells with their text or check box, conflict marks, the focused cell), and the shared glyphs.
//
// - The glyphs are drawn from character art into the unit's shared image lists: FilImages fills
//   them when the grid unit starts (and makes the scroll-fix timer); both are freed when it ends.
// - A move of the row window repaints the data rows only (InvalidateDataRows), so the titles and
//   the area beyond the cells keep their pixels.
// - Reading rows for the cells moves the buffer cursor, which clears the dataset's
//   fetching-aborted flag: SeekBufferRow sets it again after each move, and Paint once more at
//   its end, so a fetch the user cancelled is not started over by painting.
// - WriteText writes opaque and clipped when the surface shows the brush colour as itself
//   (GetNearestColor: always on true-colour surfaces); on a bitmap of 1, 4 or 8 bits a pixel it
//   draws on the shared true-colour DrawBitmap (made with the first grid, freed with the last)
//   and copies that in. WriteLongText fills the cell, then draws its text transparent over it
//   (the text's box is not filled a second time, and a left-aligned text is not measured); a
//   text without CR, LF or tab is drawn as it stands. Text is most of what a page costs
//   (bench/dagrid), so a change here is measured there.
// - Boolean cells draw the layer's themed check box (StyleServices, button part 3) while styles
//   are enabled and the style draws, else the glyph list.
// - A paint shows an always-shown editor again on the focused cell and leaves EditorMode as the
//   editor is; embedded controls are hidden when the focused cell's column lies outside the
//   visible columns.
// - Right to left (bdRightToLeft) the framework grid paints mirrored; the data grid draws fixed
//   cells (with their events), texts, check boxes, tree images, ordering glyphs and the focus
//   frame upright where the cell stands. BeginUpright switches to the normal orientation with
//   ChangeGridOrientation(this, false) around the rectangle mirrored as
//   [ClientWidth - Right, ClientWidth - Left], and ChangeGridOrientation(this, true) puts the
//   mirroring back; a part already upright (a title inside its fixed cell) does not switch
//   again, since the switch reads the canvas's mapping. The frame is not drawn with its edges
//   exchanged in the mirroring mapping: the canvas orders a mapped rectangle itself and takes
//   one with exchanged edges as empty. Conflict marks are lines of the cell and stay in the
//   mirroring mapping. Cell text gets DT_RTLREADING.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "DA_ControlInterface.h"
#include "DA_Grid.h"
#include "Frames.h"
#include "Guards.h"
#include "InplaceEdit.h"
#include "StyleServices.h"

// ---------------------------------------------------------------------------------------------
// Glyphs. Each picture is drawn in characters, one per pixel: '.' is the transparent yellow,
// k black, w white, g grey, s silver, d dark grey.

namespace {

constexpr TColor GlyphTransparent = 0x0000FFFF;  // yellow

TColor GlyphColor(char C) {
  switch (C) {
    case 'k': return 0x00000000;
    case 'w': return 0x00FFFFFF;
    case 'g': return 0x00808080;
    case 's': return 0x00C0C0C0;
    case 'd': return 0x00404040;
    default: return GlyphTransparent;
  }
}

using TArt = std::vector<const char*>;

std::unique_ptr<TCustomImageList> MakeList(const std::vector<TArt>& Pictures) {
  const auto H = static_cast<Integer>(Pictures.front().size());
  const auto W = static_cast<Integer>(std::char_traits<char>::length(Pictures.front().front()));
  auto List = std::make_unique<TCustomImageList>(W, H);
  for (const TArt& Art : Pictures) {
    TBitmap B;
    B.SetSize(W, H);
    for (Integer y = 0; y < H; ++y)
      for (Integer x = 0; x < W; ++x)
        B.Canvas()->SetPixels(x, y, GlyphColor(Art[static_cast<std::size_t>(y)][x]));
    List->AddMasked(&B, GlyphTransparent);
  }
  return List;
}

// Check boxes, 13 x 13: checked, unchecked, grayed; read-only check mark, nothing, question mark.
const TArt BoxChecked = {
    "gggggggggggg.", "gdddddddddddw", "gdwwwwwwwwwsw", "gdwwwwwwwkwsw", "gdwwwwwwkkwsw",
    "gdwkwwwkkkwsw", "gdwkkwkkkwwsw", "gdwkkkkkwwwsw", "gdwwkkkwwwwsw", "gdwwwkwwwwwsw",
    "gdwwwwwwwwwsw", "gsssssssssssw", "wwwwwwwwwwwww"};
const TArt BoxUnchecked = {
    "gggggggggggg.", "gdddddddddddw", "gdwwwwwwwwwsw", "gdwwwwwwwwwsw", "gdwwwwwwwwwsw",
    "gdwwwwwwwwwsw", "gdwwwwwwwwwsw", "gdwwwwwwwwwsw", "gdwwwwwwwwwsw", "gdwwwwwwwwwsw",
    "gdwwwwwwwwwsw", "gsssssssssssw", "wwwwwwwwwwwww"};
const TArt BoxGrayed = {
    "gggggggggggg.", "gdddddddddddw", "gdswswswswssw", "gdwswswswgwsw", "gdswswswggssw",
    "gdwgwswgggwsw", "gdsggsgggswsw", "gdwggggswswsw", "gdswgggswsssw", "gdwswgwswswsw",
    "gdswswswswssw", "gsssssssssssw", "wwwwwwwwwwwww"};
const TArt RoChecked = {
    ".............", ".............", ".............", ".........g...", "........gg...",
    "...g...ggg...", "...gg.ggg....", "...ggggg.....", "....ggg......", ".....g.......",
    ".............", ".............", "............."};
const TArt RoUnchecked = {
    ".............", ".............", ".............", ".............", ".............",
    ".............", ".............", ".............", ".............", ".............",
    ".............", ".............", "............."};
const TArt RoNull = {
    ".............", "....ggggg....", "...gg...gg...", "...gg...gg...", "........gg...",
    ".......gg....", "......gg.....", "......gg.....", ".............", "......gg.....",
    "......gg.....", ".............", "............."};

// Row indicators, 6 x 11: arrow, I-beam, asterisk.
const TArt RowArrow = {"......", "......", "k.....", "kk....", "kkk...", "kkkk..",
                       "kkk...", "kk....", "k.....", "......", "......"};
const TArt RowEdit = {"kk.kk.", "..k...", "..k...", "..k...", "..k...", "..k...",
                      "..k...", "..k...", "..k...", "..k...", "kk.kk."};
const TArt RowInsert = {"......", "......", "..k...", "k.k.k.", ".kkk..", "kkkkk.",
                        ".kkk..", "k.k.k.", "..k...", "......", "......"};

// Ordering glyphs, 8 x 11, in the order of the glyph types.
const TArt UpSortable = {"........", "........", "........", "........", "........", "........",
                         "........", "wwwwwww.", "w.....g.", "gggggggg", "........"};
const TArt DownSortable = {"........", "wwwwwww.", "w.....g.", "gggggggg", "........", "........",
                           "........", "........", "........", "........", "........"};
const TArt BiSortable = {"........", "wwwwwww.", "w.....g.", "gggggggg", "........", "........",
                         "........", "wwwwwww.", "w.....g.", "gggggggg", "........"};
const TArt NaturalSortable = {"........", "........", "........", "........", "wwwwwww.", "w.....g.",
                              "gggggggg", "........", "........", "........", "........"};
const TArt Up = {"........", "...wg...", "...wg...", "..w..g..", "..w..g..", ".w....g.",
                 ".w....g.", "w......g", "wggggggg", "........", "........"};
const TArt Down = {"........", "........", "wwwwwwwg", "w......g", ".w....g.", ".w....g.",
                   "..w..g..", "..w..g..", "...wg...", "...wg...", "........"};
const TArt BiUp = {"...wg...", "..w..g..", ".w....g.", "w......g", "wggggggg", "........",
                   "........", "wwwwwww.", "w.....g.", "gggggggg", "........"};
const TArt BiDown = {"wwwwwww.", "w.....g.", "gggggggg", "........", "........", "wwwwwwwg",
                     "w......g", ".w....g.", "..w..g..", "...wg...", "........"};
const TArt Natural = {"........", "........", "wwwwwwwg", "w......g", "w......g", "w......g",
                      "w......g", "w......g", "gggggggg", "........", "........"};

// Tree, 9 x 9: boxed plus and minus.
const TArt TreePlus = {"ggggggggg", "g.......g", "g...k...g", "g...k...g", "g.kkkkk.g",
                       "g...k...g", "g...k...g", "g.......g", "ggggggggg"};
const TArt TreeMinus = {"ggggggggg", "g.......g", "g.......g", "g.......g", "g.kkkkk.g",
                        "g.......g", "g.......g", "g.......g", "ggggggggg"};

// The bitmap WriteText draws dithered colours on, shared by every grid: made for the first grid,
// freed with the last (UserCount grids use it).
std::unique_ptr<TBitmap> DrawBitmap;
Integer UserCount = 0;

// The unit's glyph lists, shared by every grid: filled by the unit's start, freed by its end.
std::unique_ptr<TCustomImageList> FBooleanIndicators, FRowIndicators, FOrderingIndicators,
    FTreeImages;

// The mark of one conflict: every pixel of the rectangle's sides whose position along the line
// plus Phase is divisible by 4, so that up to three marks interleave.
void DottedFrame(TCanvas* C, const TRect& R, TColor Color, Integer Phase) {
  for (Integer x = R.Left; x < R.Right; ++x) {
    if ((x - R.Left + Phase) % 4 == 0) {
      C->SetPixels(x, R.Top, Color);
      C->SetPixels(x, R.Bottom - 1, Color);
    }
  }
  for (Integer y = R.Top; y < R.Bottom; ++y) {
    if ((y - R.Top + Phase) % 4 == 0) {
      C->SetPixels(R.Left, y, Color);
      C->SetPixels(R.Right - 1, y, Color);
    }
  }
}

// The themed check box of each boolean glyph: checked, unchecked, mixed, then the same three
// disabled (the platform's part and state numbers of a button's check box).
constexpr Integer BP_CHECKBOX = 3;
constexpr std::array<Integer, 6> CheckBoxStates{5, 1, 9, 8, 4, 12};

String Escaped(const String& S) {
  String R;
  R.reserve(S.size());
  for (Char Ch : S) {
    if (Ch == u'\r')
      R += u"#13";
    else if (Ch == u'\n')
      R += u"#10";
    else if (Ch == u'\t')
      R += u"#9";
    else
      R += Ch;
  }
  return R;
}

}  // namespace

TCustomImageList* DAGridBooleanIndicators() { return FBooleanIndicators.get(); }
TCustomImageList* DAGridRowIndicators() { return FRowIndicators.get(); }
TCustomImageList* DAGridOrderingIndicators() { return FOrderingIndicators.get(); }
TCustomImageList* DAGridTreeImages() { return FTreeImages.get(); }

void FilImages() {
  FBooleanIndicators =
      MakeList({BoxChecked, BoxUnchecked, BoxGrayed, RoChecked, RoUnchecked, RoNull});
  FRowIndicators = MakeList({RowArrow, RowEdit, RowInsert});
  FOrderingIndicators = MakeList(
      {UpSortable, DownSortable, BiSortable, NaturalSortable, Up, Down, BiUp, BiDown, Natural});
  FTreeImages = MakeList({TreePlus, TreeMinus});
}

void FreeImages() {
  FBooleanIndicators.reset();
  FRowIndicators.reset();
  FOrderingIndicators.reset();
  FTreeImages.reset();
}

// ---------------------------------------------------------------------------------------------
// Unit routines

void UsesBitmap() {
  if (++UserCount == 1) DrawBitmap = std::make_unique<TBitmap>();
}

void ReleaseBitmap() {
  if (UserCount > 0 && --UserCount == 0) DrawBitmap.reset();
}

const TBitmap* SharedDrawBitmap() { return DrawBitmap.get(); }
Integer SharedDrawBitmapUsers() { return UserCount; }

void WriteText(TCanvas* ACanvas, const TRect& ARect, Integer DX, Integer DY, const String& Text,
               TAlignment Alignment) {
  const TColor Back = ColorToRGB(ACanvas->Brush()->Color());
  if (GetNearestColor(ACanvas, Back) == Back || !DrawBitmap) {
    // A solid colour of the surface: the text goes out opaque and clipped in one call.
    ACanvas->Brush()->SetStyle(bsSolid);
    const Integer W = ACanvas->TextWidth(Text);
    Integer X = ARect.Left + DX;
    if (Alignment == taRightJustify)
      X = ARect.Right - W - 3;
    else if (Alignment == taCenter)
      X = ARect.Left + (ARect.Width() >> 1) - (W >> 1);
    ACanvas->ExtTextOut(X, ARect.Top + DY, ETO_CLIPPED | ETO_OPAQUE, &ARect, Text);
    return;
  }
  // A colour the surface can only dither: the text is drawn on the shared true-colour bitmap
  // over the brush, then the bitmap is copied in.
  static constexpr UINT AlignFlags[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  static constexpr Integer RightMargin[] = {1, 3, 1};
  const auto A = static_cast<std::size_t>(Alignment);
  TBitmap* B = DrawBitmap.get();
  B->SetSize(ARect.Width(), ARect.Height());
  TCanvas* BC = B->Canvas();
  BC->Font()->Assign(ACanvas->Font());
  BC->Font()->SetColor(ACanvas->Font()->Color());
  BC->Brush()->Assign(ACanvas->Brush());
  BC->Brush()->SetStyle(bsSolid);
  BC->FillRect({0, 0, ARect.Width(), ARect.Height()});
  BC->Brush()->SetStyle(bsClear);
  TRect R{DX, DY, ARect.Width() - RightMargin[A], ARect.Height() - 1};
  DrawText(BC, Text, -1, R,
           DT_SINGLELINE | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | AlignFlags[A]);
  ACanvas->Draw(ARect.Left, ARect.Top, B);
}

void DrawShallowEdge(TCanvas* ACanvas, const TRect& ARect, TGridOptions Options) {
  TPen* P = ACanvas->Pen();
  P->SetStyle(psSolid);
  P->SetWidth(1);
  if (Options.Contains(goFixedVertLine)) {
    P->SetColor(clBtnShadow);
    ACanvas->MoveTo(ARect.Right, ARect.Bottom);
    ACanvas->LineTo(ARect.Right, ARect.Top);
    P->SetColor(clBtnHighlight);
    ACanvas->MoveTo(ARect.Left, ARect.Top);
    ACanvas->LineTo(ARect.Left, ARect.Bottom);
  }
  if (Options.Contains(goFixedHorzLine)) {
    P->SetColor(clBtnShadow);
    ACanvas->MoveTo(ARect.Left, ARect.Bottom);
    ACanvas->LineTo(ARect.Right + 1, ARect.Bottom);
    P->SetColor(clBtnHighlight);
    ACanvas->MoveTo(ARect.Left, ARect.Top);
    ACanvas->LineTo(ARect.Right + 1, ARect.Top);
  }
}

void ChangeGridOrientation(TCustomControl* AGrid, bool RightToLeft) {
  TCanvas* C = AGrid->Canvas();
  const Integer W = AGrid->ClientWidth(), H = AGrid->ClientHeight();
  if (W <= 0 || H <= 0) return;  // nothing to draw, and a zero extent is refused
  SetGridOrientation(C, W, H, RightToLeft);
}

// ---------------------------------------------------------------------------------------------
// Painting

bool TDA_CustomGrid::BeginUpright(TRect& R) {
  if (!UseRightToLeftAlignment()) return false;
  // Mirrored exactly when logical x grows to the left on the device.
  TPoint P[2] = {{0, 0}, {1, 0}};
  LPtoDP(Canvas(), P, 2);
  if (P[1].X >= P[0].X) return false;
  ChangeGridOrientation(this, false);
  R = ScreenCellRect(R);
  return true;
}

TRect TDA_CustomGrid::ScreenCellRect(const TRect& ARect) const {
  if (!UseRightToLeftAlignment()) return ARect;
  return {ClientWidth() - ARect.Right, ARect.Top, ClientWidth() - ARect.Left, ARect.Bottom};
}

void TDA_CustomGrid::Paint() {
  TCounterScope Level(FPaintingLevel);
  const TGridOptions O = Options();
  FrameFlags1 = O.Contains(goFixedVertLine) ? BF_RIGHT : 0;
  FrameFlags2 = O.Contains(goFixedVertLine) ? BF_LEFT : 0;
  if (O.Contains(goFixedHorzLine)) {
    FrameFlags1 |= BF_BOTTOM;
    FrameFlags2 |= BF_TOP;
  }
  const bool Prepared = LinkEnabled() && IsPrepared();
  // Reading rows for the cells moves the buffer cursor, which clears the dataset's
  // fetching-aborted flag; a flag set before the paint is set again after it.
  TDA_Dataset* const Aborting = Prepared ? DataSource()->Dataset() : nullptr;
  const bool WasAborted = Aborting && Aborting->FetchingAborted();
  const auto RestoreAborted = [&] {
    if (WasAborted && IsPrepared() && DataSource()->Dataset() == Aborting &&
        !Aborting->FetchingAborted())
      Aborting->ResetFetchingAborted(true);
  };
  if (Prepared && !ValidateErrorHappened) {
    TDA_Dataset* D = DataSource()->Dataset();
    D->BeginCallbackFreeze();
    bool Validated = false;
    RunQuietly(u"TDA_CustomGrid.Paint", [&] {
      ValidateRange(FTopRowNum, FTopRowNum + VisibleGridRows() - 1);
      Validated = true;
    });
    if (!Validated) ValidateErrorHappened = true;
    D->EndCallbackFreeze();
    RestoreAborted();
  }
  if (ValidateErrorHappened) return;
  const Integer Buffer = IsPrepared() ? FDA_DataLink->BufferRecord() : 0;
  OldEditorMode = FEditorMode;
  FEditorMode = false;
  bool Painted = false;
  RunQuietly(u"TDA_CustomGrid.Paint", [&] {
    TCustomGrid::Paint();
    Painted = true;
  });
  if (!Painted) ValidateErrorHappened = true;
  // The mode follows the editor as the paint left it (an always-shown editor may have come back).
  FEditorMode =
      InplaceEditor() && InplaceEditor()->HandleAllocated() && InplaceEditor()->Visible();
  if (IsPrepared() && FDA_DataLink->BufferRecord() != Buffer)
    RunQuietly(u"TDA_CustomGrid.Paint", [&] { FDA_DataLink->SetBufferRecord(Buffer); });
  HideControlsOutOfView();
  RestoreAborted();
}

void TDA_CustomGrid::HideControlsOutOfView() {
  // A control embedded in the focused cell stays where it was placed when its column scrolls
  // out of view; nothing else would take it away.
  const Integer X = FFocusedCell.X;
  if (X < 0 || (X >= LeftCol() && X <= LeftCol() + VisibleColCount())) return;
  for (Integer i = 0; i < ControlCount(); ++i) {
    auto* W = dynamic_cast<TWinControl*>(Controls(i));
    if (W && W != InplaceEditor() && W->Visible()) W->SetVisible(false);
  }
}

void TDA_CustomGrid::DrawCell(Integer ACol, Integer ARow, const TRect& ARect,
                              TGridDrawState AState) {
  TCanvas* C = Canvas();
  if (ComponentState().Contains(csLoading)) {
    C->Brush()->SetColor(Color());
    C->FillRect(ARect);
    return;
  }
  if (FHideRowSelection) {
    AState.Exclude(gdSelected);
    AState.Exclude(gdFocused);
  }
  C->Font()->Assign(Font());
  TColor CellColor = Color();
  if (!ValidateErrorHappened) GetCellProps(ACol, ARow, C->Font(), CellColor, AState);
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(CellColor);

  if (AState.Contains(gdFixed)) {
    // Right to left the fixed cell is drawn upright where it stands (its glyphs and texts are
    // not mirrored), and so are its events given.
    TRect Cell = ARect;
    const bool Upright = BeginUpright(Cell);
    auto Mirror = OnScopeExit([this, Upright] {
      if (Upright) ChangeGridOrientation(this, true);
    });
    C->FillRect(Cell);
    const bool Lines = FixedColLines() || FixedRowLines();
    TRect Inner = Cell;
    if (Lines) InflateRect(Inner, -GridLineWidth(), -GridLineWidth());
    const Integer Margin = Lines ? 1 : 2;
    TDA_Dataset* D = IsPrepared() ? DataSource()->Dataset() : nullptr;
    if (FIndicateRow && ACol == FixedCols() - FFixedDataCols - 1 && D &&
        D->Fields()->RowState() != rsNone && IsDataRow(ARow) &&
        GetDataRow(ARow) == D->GetRowNum()) {
      const Integer Glyph = D->State() == dssEdit ? 1 : D->State() == dssInsert ? 2 : 0;
      TCustomImageList* L = DAGridRowIndicators();
      L->SetBkColor(CellColor);
      L->Draw(C, Inner.Right - L->Width() - Margin,
              (Inner.Top + Inner.Bottom - L->Height()) / 2, Glyph);
    } else if (ACol >= FBorderCols && ARow >= FBorderRows) {
      if (FOnDrawTitle)
        FOnDrawTitle(this, ACol, ARow, Cell, AState);
      else
        DefaultDrawTitle(ACol, ARow, GetCellAlignment(ACol, ARow), GetCellDisplayText(ACol, ARow),
                         AState, Cell);
    } else if (FOnDrawBorder) {
      FOnDrawBorder(this, ACol, ARow, Cell, AState);
    }
    if (Ctl3D() && (FrameFlags1 | FrameFlags2) != 0) {
      TRect R = Cell;
      // Over the undrawn line after the cell: on screen left of it when upright right to left.
      if (!(FrameFlags1 & BF_RIGHT)) {
        if (Upright)
          R.Left -= GridLineWidth();
        else
          R.Right += GridLineWidth();
      } else if (!(FrameFlags1 & BF_BOTTOM))
        R.Bottom += GridLineWidth();
      if (FCtl3DShallow) {
        DrawShallowEdge(C, R, Options());
      } else {
        TRect R1 = R, R2 = R;
        DrawEdge(C, R1, BDR_RAISEDINNER, FrameFlags1);
        DrawEdge(C, R2, BDR_RAISEDINNER, FrameFlags2);
      }
    }
    if (FOnDrawFixedCell) FOnDrawFixedCell(this, ACol, ARow, Cell, AState);
    return;
  }

  if (ACol == FFocusedCell.X && ARow == FFocusedCell.Y && IsPrepared() && !FHideRowSelection) {
    // A control takes the cell where it stands on screen.
    if (!(Focused() && PositionControl(ACol, ARow, ScreenCellRect(ARect)))) {
      // The editor of an always-shown editor comes back with the paint, so that the cell shows
      // it again after anything that hid it without leaving the grid.
      if (AlwaysShowEditor() && Focused()) ShowEditor();
      if (FDefDrawBefore) {
        const TAlignment A = GetCellAlignment(ACol, ARow);
        const String T = GetCellDisplayText(ACol, ARow);
        DefaultDrawCell(ACol, ARow, A, T, AState, ARect);
        if (AState.Contains(gdFocused)) DefaultDrawFocusedCell(ACol, ARow, A, T, AState, ARect);
      }
    }
    DoDrawFocusedCell(ACol, ARow, C->Font(), C->Brush()->Color(), ARect);
    return;
  }

  if (FDefDrawBefore) {
    // The first control that shows the column decides: it draws the cell when it draws for
    // itself, else the cell is drawn by default.
    IDA_GridWinControlEx* Owner = nullptr;
    TDA_Column* F = GetGridFields(GetDataCol(ACol));
    if (IsPrepared() && IsDataRow(ARow) && F) {
      for (Integer i = 0; i < ControlCount(); ++i) {
        auto* Ex = dynamic_cast<IDA_GridWinControlEx*>(Controls(i));
        auto* Ctl = dynamic_cast<IDA_GridWinControl*>(Controls(i));
        if (Ex && Ctl && Ctl->DAG_DisplayColumn() == F) {
          if (Ex->GetOwnersDraw()) Owner = Ex;
          break;
        }
      }
    }
    const TAlignment A = GetCellAlignment(ACol, ARow);
    const String T = GetCellDisplayText(ACol, ARow);
    if (Owner)
      Owner->OwnersDrawCell(ACol, ARow, A, T, AState, ARect);
    else
      DefaultDrawCell(ACol, ARow, A, T, AState, ARect);
  }
  if (FOnDrawCell) FOnDrawCell(this, ACol, ARow, ARect, AState);
}

TDA_Column* TDA_CustomGrid::DrawColumn(Integer ACol, Integer ARow) {
  const Integer DataCol = GetDataCol(ACol);
  TDA_Column* F = GetGridFields(DataCol);
  if (!F || !IsPrepared()) return nullptr;
  if ((IsCurrentGridRow(ARow) && !FHideRowSelection) || FDA_DataLink->BufferRowCount() == 0)
    return F;
  TDA_Dataset* D = DataSource()->Dataset();
  SeekBufferRow(D, GetDataRow(IsDataRow(ARow) ? ARow : FixedRows()));
  TDA_Row* Buff = D->GetBufferFields();
  return Buff && Buff->RowState() != rsNone ? GetBuffFields(DataCol) : nullptr;
}

// Every cell of a row other than the shown current one is read through the buffer cursor.
// Moving it may fetch rows, and a fetch clears the fetching-aborted flag; a flag the user set by
// cancelling a fetch is set again, or painting the next cell would start the cancelled fetch
// over. A row past the fetched ends leaves the cursor elsewhere, which the caller must see.
bool TDA_CustomGrid::SeekBufferRow(TDA_Dataset* D, Integer RowNum) {
  if (D->GetBufferRowNum() == RowNum) return true;
  const bool WasAborted = D->FetchingAborted();
  D->SetBufferRowNum(RowNum);
  if (WasAborted && !D->FetchingAborted()) D->ResetFetchingAborted(true);
  return D->GetBufferRowNum() == RowNum;
}

bool TDA_CustomGrid::HasRowForImages() const {
  if (TDA_BDataset* B = BDataset()) return !B->IsEmpty(1);
  return FDA_DataLink->BufferRowCount() > 0;
}

void TDA_CustomGrid::DefaultDrawCell(Integer ACol, Integer ARow, TAlignment CellAlignment,
                                     const String& CellDisplayText, TGridDrawState AState,
                                     const TRect& ARect) {
  TCanvas* C = Canvas();
  // Texts and glyphs upright where the cell stands (right to left); the conflict marks are
  // lines inside the cell and stay in the grid's mapping.
  TRect Cell = ARect;
  const bool Upright = BeginUpright(Cell);
  auto Mirror = OnScopeExit([this, Upright] {
    if (Upright) ChangeGridOrientation(this, true);
  });
  TRect TextRect = Cell;
  TDA_Dataset* D = IsPrepared() ? DataSource()->Dataset() : nullptr;
  if (D && D->GetActive() && FImageList && HasRowForImages()) {
    Integer Index = -1;
    const bool Selected = GetIsSelected(ACol, ARow, AState) || IsCurrentGridRow(ARow);
    DoGetImageIndex(ARow, ACol, 0, Selected, Index);
    if (FOnGetImageIndex) FOnGetImageIndex(this, ACol, ARow, 0, Selected, Index);
    if (Index >= 0) {
      TextRect.Left += FTreeOptions->NodeIndent;
      C->FillRect(Cell);
      FImageList->Draw(C, TextRect.Left - FTreeOptions->NodeIndent + 1, Cell.Top + 1, Index);
    }
  }
  TDA_Column* F = DrawColumn(ACol, ARow);
  if (FIndicateBooleans && IsDataRow(ARow) && F && F->IsBoolean()) {
    WriteText(C, TextRect, 0, 0, String(), CellAlignment);
    Integer Glyph = F->IsNull() && F->Row()->RowState() != rsNone ? 2 : F->AsBoolean() ? 0 : 1;
    const bool Editable = !GetReadOnly() && Ctl3D() && !F->ControlsReadOnly() && !F->Computed() &&
                          (FHideRowSelection || IsCurrentGridRow(ARow) || !F->GetPreventEditing());
    if (!Editable) Glyph += 3;
    TCustomImageList* L = DAGridBooleanIndicators();
    const Integer W = L->Width();
    Integer Left = TextRect.Left, Right = TextRect.Right;
    if (CellAlignment == taLeftJustify) {
      Left += 2;
      Right = std::min(Right, TextRect.Left + W + 2);
    } else if (CellAlignment == taRightJustify) {
      Left = std::max(Left, Right - W - 2);
      Right -= 2;
    } else if (W < Right - Left) {
      const Integer Shift = (Right - Left - W) / 2;
      Left += Shift;
      Right -= Shift;
    }
    // The style's check box when styles are on; the glyph when they are off or it draws nothing.
    TCustomStyleServices* Styles = StyleServices();
    const TRect Box{Left, TextRect.Top, Right, TextRect.Bottom};
    const Integer State = CheckBoxStates[static_cast<std::size_t>(Glyph)];
    if (!(Styles->Enabled() &&
          Styles->DrawElement(C, Styles->GetElementDetails(teButton, BP_CHECKBOX, State), Box,
                              nullptr))) {
      L->SetBkColor(C->Brush()->Color());
      L->Draw(C, Left, (Cell.Top + Cell.Bottom - L->Height()) / 2, Glyph);
    }
  } else {
    WriteLongText(TextRect, CellDisplayText, CellAlignment,
                  IsTitleRow(ARow) ? FDrawTitleTextOptions : FDrawCellTextOptions);
  }
  Mirror.Run();
  if (FIndicateConflicts && IsDataRow(ARow) && F) {
    TRect R{ARect.Left, ARect.Top, ARect.Right - 1, ARect.Bottom - 1};
    if (ACol == FFocusedCell.X && ARow == FFocusedCell.Y) InflateRect(R, -1, -1);
    struct TMark {
      TDA_ConflictNodeType Type;
      TDA_ConflictNodeStatus Status;
      TColor Color;
      Integer Phase;
    };
    static constexpr std::array<TMark, 3> Marks{{{cntHardValue, cnsUnresolved, 0x000000C0, 0},
                                                 {cntReturnedValue, cnsApplied, 0x0000C0C0, 1},
                                                 {cntSoftValue, cnsApplied, 0x00008000, 2}}};
    for (const TMark& M : Marks)
      if (F->HasConflict(M.Type, M.Status)) DottedFrame(C, R, M.Color, M.Phase);
  }
}

bool TDA_CustomGrid::GetOrderingGlyph(Integer ACol, TDA_Grid_GlyphType& Glyph) {
  if (!IsPrepared()) return false;
  TDA_Column* F = GetGridFields(GetDataCol(ACol));
  if (!F) return false;
  TDA_Dataset* D = DataSource()->Dataset();
  Integer N = F->GetOrderingLinkItemNo();
  if (N < 0) {
    // The column learns its item only through its statement's row interface, which a dataset
    // does not answer yet: the dataset's own ordering links give the same number.
    TDA_StringList* Links = D->OrderingLinks();
    String Item = Links->GetLinkParamValue(F->FieldName(), u"ITEM");
    if (Item.empty()) Item = Links->GetLinkValue(F->FieldName());
    if (!TryStrToInt(Trim(Item), N)) return false;
    N = std::abs(N);
  }
  const Integer Cur = D->OrderingItemNo();
  const auto Has = [D](Integer Item) {
    String S;
    D->GetOrderingSQL(Item, S);
    return !S.empty();
  };
  if (N != std::abs(Cur)) {
    Glyph = ggNaturalSortable;
    if (N != 0) {
      if (Has(N))
        Glyph = Has(-N) ? ggBiSortable : ggUpSortable;
      else
        Glyph = Has(-N) ? ggDownSortable : ggNaturalSortable;
    }
  } else if (Cur >= 1) {
    Glyph = Has(-N) ? ggBiUp : ggUp;
  } else if (Cur < 0) {
    Glyph = Has(N) ? ggBiDown : ggDown;
  } else {
    Glyph = ggNatural;
  }
  return true;
}

void TDA_CustomGrid::WriteLongText(const TRect& ARect, const String& Text, TAlignment Alignment,
                                   TDA_Grid_DrawTextOptions Options) {
  TCanvas* C = Canvas();
  UINT Flags = DT_NOPREFIX;
  if (UseRightToLeftAlignment()) Flags |= DT_RTLREADING;
  if (Options.Contains(gdtEllipsis)) Flags |= DT_END_ELLIPSIS;
  if (Alignment == taRightJustify)
    Flags |= DT_RIGHT;
  else if (Alignment == taCenter)
    Flags |= DT_CENTER;
  if (Options.Contains(gdtVertCenter))
    Flags |= DT_VCENTER | DT_SINGLELINE;
  else if (Options.Contains(gdtVertBottom))
    Flags |= DT_BOTTOM | DT_SINGLELINE;
  else if (Options.Contains(gdtWordWrap))
    Flags |= DT_WORDBREAK;
  C->FillRect(ARect);
  TRect R{ARect.Left + 2, ARect.Top + 1, ARect.Right - 3, ARect.Bottom - 1};
  // The cell is filled: the text goes over it transparent, so that its box is not filled again
  // (nor measured for that alone).
  TBrush* Brush = C->Brush();
  const TBrushStyle Style = Brush->Style();
  Brush->SetStyle(bsClear);
  auto PutBack = OnScopeExit([Brush, Style] { Brush->SetStyle(Style); });
  // Most texts have nothing to escape: they are drawn as they stand, not copied.
  const bool Plain =
      Options.Contains(gdtWordWrap) || Text.find_first_of(u"\r\n\t") == String::npos;
  DrawText(C, Plain ? Text : Escaped(Text), -1, R, Flags);
}

void TDA_CustomGrid::DefaultDrawTitle(Integer ACol, Integer ARow, TAlignment CellAlignment,
                                      const String& CellDisplayText, TGridDrawState AState,
                                      const TRect& ARect) {
  DefaultDrawCell(ACol, ARow, CellAlignment, CellDisplayText, AState, ARect);
  TDA_Grid_GlyphType Glyph;
  if (!FIndicateOrdering || !IsTitleRow(ARow) || !GetOrderingGlyph(ACol, Glyph)) return;
  TCanvas* C = Canvas();
  TCustomImageList* L = DAGridOrderingIndicators();
  Integer Index = static_cast<Integer>(Glyph);
  const bool Custom = FCustomGlyphs && FCustomGlyphsSupplied.Contains(Glyph);
  if (Custom) {
    L = FCustomGlyphs;
    Index = 0;
    for (Integer g = 0; g < static_cast<Integer>(Glyph); ++g)
      if (FCustomGlyphsSupplied.Contains(static_cast<TDA_Grid_GlyphType>(g))) ++Index;
  }
  TRect Area = ARect;
  const bool Upright = BeginUpright(Area);
  auto Mirror = OnScopeExit([this, Upright] {
    if (Upright) ChangeGridOrientation(this, true);
  });
  if (ColLines() || RowLines()) InflateRect(Area, -GridLineWidth(), -GridLineWidth());
  const Integer TW = C->TextWidth(CellDisplayText), GW = L->Width();
  Integer X;
  switch (GetTitleAlignment(ACol, ARow)) {
    case taRightJustify:
      if (TW + GW + 4 >= Area.Width()) return;
      X = Area.Left + 3;
      break;
    case taCenter:
      if (TW + 2 * GW + 4 >= Area.Width()) return;
      X = Area.Right - GW - 3;
      break;
    default:
      if (TW + GW + 4 >= Area.Width()) return;
      X = Area.Left + TW + 3;
      break;
  }
  TRestore<bool> Drawing(FDrawingCustomGlyph, Custom);
  L->SetBkColor(C->Brush()->Color());
  L->Draw(C, X, (Area.Top + Area.Bottom - L->Height()) / 2, Index);
}

void TDA_CustomGrid::DefaultDrawFocusedCell(Integer, Integer, TAlignment, const String&,
                                            TGridDrawState, const TRect& ARect) {
  const TGridOptions O = Options();
  if (O.Contains(goEditing) && O.Contains(goAlwaysShowEditor)) return;
  if ((RowSelect() || FHideRowSelection) &&
      !(IsPrepared() && DataSource()->Dataset()->Fields()->RowState() == rsNone))
    return;
  // Right to left the frame goes round the cell with its left and right edges exchanged, drawn
  // in the normal orientation: the dots run from the cell's top-left corner on screen as left to
  // right. (The canvas orders a mapped rectangle itself, and one given with its edges exchanged
  // counts as empty.)
  TRect R = ARect;
  const bool Upright = BeginUpright(R);
  auto Mirror = OnScopeExit([this, Upright] {
    if (Upright) ChangeGridOrientation(this, true);
  });
  Canvas()->DrawFocusRect(R);
}

void TDA_CustomGrid::DoDrawFocusedCell(Integer ACol, Integer ARow, TFont*, TColor,
                                       const TRect& ARect) {
  if (!IsPrepared()) return;
  if (FOnDrawFocusedCell)
    FOnDrawFocusedCell(this, ACol, ARow, ARect, TGridDrawState{gdFocused});
  else if (FOnDrawCell)
    FOnDrawCell(this, ACol, ARow, ARect, TGridDrawState{gdFocused});
}

void TDA_CustomGrid::DoGetImageIndex(Integer ARow, Integer ACol, Integer Level, bool Selected,
                                     Integer& Index) {
  const Integer Pos = ACol - FixedCols();
  if (ARow < FixedRows() || Pos < 0 || Pos >= FGridLinks->Count()) return;
  TDA_Column* F = GetGridFields(GetDataCol(ACol));
  if (!F || F->FieldName() != FTreeOptions->TreeColumn) return;
  if (Level == 0)
    Index = Selected ? FImageIndexes->RootSelected : FImageIndexes->Root;
  else
    Index = Selected ? FImageIndexes->NodeSelected : FImageIndexes->Node;
}

// ---------------------------------------------------------------------------------------------
// Invalidation

void TDA_CustomGrid::Invalidate() {
  TCustomGrid::Invalidate();
  if (!HandleAllocated() || Col() >= ColCount() || Row() >= RowCount()) return;
  if (!PositionControl(Col(), Row(), CellRect(Col(), Row()))) SysUpdateEditor();
}

// A move of the window changes what the data rows show and nothing else: the titles and the
// empty area beside and below the cells keep their pixels (a change of the row count repaints
// the whole grid by itself).
void TDA_CustomGrid::InvalidateDataRows() {
  if (!HandleAllocated()) return;
  for (Integer r = FixedRows(); r < RowCount(); ++r) TCustomGrid::InvalidateRow(r);
  if (Col() >= ColCount() || Row() >= RowCount()) return;
  if (!PositionControl(Col(), Row(), CellRect(Col(), Row()))) SysUpdateEditor();
}

void TDA_CustomGrid::InvalidateRow(Integer ARow, bool IsCurrRow) {
  if (!HandleAllocated() || ARow < 0 || ARow >= RowCount()) return;
  TCustomGrid::InvalidateRow(ARow);
  for (Integer c = VisibleColCount() + 2; c < ColCount(); ++c) InvalidateCell(c, ARow);
  if (IsCurrRow && !PositionControl(Col(), Row(), CellRect(Col(), Row()))) SysUpdateEditor();
}

void TDA_CustomGrid::InvalidateCol(Integer ACol, bool IsCurrRow) {
  if (!HandleAllocated() || ACol < 0 || ACol >= ColCount()) return;
  TCustomGrid::InvalidateCol(ACol);
  if (IsCurrRow && !PositionControl(Col(), Row(), CellRect(Col(), Row()))) SysUpdateEditor();
}
