// The button glyph: the cell-count guess, the per-state pictures a strip gives (own cells, the
// first cell, derived disabled and greyscale pictures) pixel by pixel, the owner's bitmap supply,
// the cache's life, drawing with a caption, and the built-in glyph kinds.
#include <gtest/gtest.h>

#include <vector>

#include "Forms.h"
#include "VLKGlyph.h"
#include "VLKImageLists.h"

namespace {

// The colour of cell i of the test strips: no two alike, none grey, none the background.
const TColor CellColors[5] = {clRed, clBlue, clLime, clFuchsia, clYellow};
constexpr TColor Back = clOlive;

// A strip of N cells of Side x Side: background olive, a 4 x 4 square of the cell's colour at
// (2, 2) of every cell.
void MakeStrip(TBitmap& B, Integer N, Integer Side = 8) {
  B.SetSize(N * Side, Side);
  TCanvas* C = B.Canvas();
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Back);
  C->FillRect({0, 0, N * Side, Side});
  for (Integer i = 0; i < N; ++i) {
    C->Brush()->SetColor(CellColors[i]);
    C->FillRect({i * Side + 2, 2, i * Side + 6, 6});
  }
}

// Whether Got is pixel for pixel cell Cell of Strip (cells Side wide).
bool SameAsCell(TBitmap* Got, TBitmap& Strip, Integer Cell, Integer Side = 8) {
  if (!Got || Got->Width() != Side || Got->Height() != Strip.Height()) return false;
  for (Integer y = 0; y < Got->Height(); ++y)
    for (Integer x = 0; x < Side; ++x)
      if (Got->Canvas()->Pixels(x, y) != Strip.Canvas()->Pixels(Cell * Side + x, y)) return false;
  return true;
}

struct Glyph : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};

}  // namespace

TEST_F(Glyph, CellCountIsGuessedFromTheStripAndHeldToOneToFive) {
  struct Case {
    Integer W, H, Expected;
  };
  for (Case c : std::vector<Case>{
           {32, 16, 2}, {30, 16, 1}, {96, 16, 1}, {80, 16, 5}, {16, 16, 1}, {0, 0, 1}}) {
    TVLKGlyph G;
    G.SetNumGlyphs(3);
    TBitmap B;
    B.SetSize(c.W, c.H);
    G.SetGlyph(&B);
    EXPECT_EQ(G.NumGlyphs(), c.Expected) << c.W << "x" << c.H;
  }
  TVLKGlyph G;
  int Changes = 0;
  G.SetOnChange([&](TObject*) { ++Changes; });
  G.SetNumGlyphs(9);
  EXPECT_EQ(G.NumGlyphs(), 5);
  G.SetNumGlyphs(0);
  EXPECT_EQ(G.NumGlyphs(), 1);
  G.SetNumGlyphs(1);  // equal: no change
  EXPECT_EQ(Changes, 2);
}

TEST_F(Glyph, EveryStateShowsItsOwnCellOrTheFirst) {
  TBitmap Strip;
  MakeStrip(Strip, 5);
  // Expected cell per state for NumGlyphs 1..5 (standard style); -1: derived (disabled).
  struct Case {
    TVLKButtonState State;
    Integer Cells[5];
  };
  const std::vector<Case> Cases = {
      {bsUp, {0, 0, 0, 0, 0}},           {bsDisabledUp, {-1, 1, 1, 1, 1}},
      {bsMouseOver, {0, 0, 2, 2, 2}},    {bsOptionSet, {0, 0, 0, 3, 3}},
      {bsDown, {0, 0, 0, 0, 4}},         {bsDragOver, {0, 0, 0, 0, 0}},
      {bsDropDownOpen, {0, 0, 0, 0, 0}}, {bsDisabledDown, {-1, 1, 1, 1, 1}},
      {bsDefaultEd, {0, 0, 0, 0, 0}},
  };
  for (Integer N = 1; N <= 5; ++N) {
    TBitmap Part;
    Part.SetSize(N * 8, 8);
    BitBlt(Part.Canvas(), 0, 0, N * 8, 8, Strip.Canvas(), 0, 0, SRCCOPY);
    TVLKGlyph G;
    G.SetGlyph(&Part);
    ASSERT_EQ(G.NumGlyphs(), N);
    for (const Case& c : Cases) {
      const Integer Cell = c.Cells[N - 1];
      TBitmap* B = G.GetCachedBitmap(c.State);
      ASSERT_NE(B, nullptr);
      if (Cell >= 0)
        EXPECT_TRUE(SameAsCell(B, Strip, Cell)) << "N=" << N << " state " << c.State;
      else
        EXPECT_FALSE(SameAsCell(B, Strip, 0)) << "N=" << N << " state " << c.State;
    }
  }
}

TEST_F(Glyph, DisabledPictureOfASingleCellIsTheEmbossedShape) {
  // The disabled rendering stamps the picture's black pixels.
  TBitmap Strip;
  MakeStrip(Strip, 1);
  Strip.Canvas()->Brush()->SetColor(clBlack);
  Strip.Canvas()->FillRect({2, 2, 6, 6});
  TVLKGlyph G;
  G.SetGlyph(&Strip);
  TBitmap* D = G.GetCachedBitmap(bsDisabledDown);
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(D, G.GetCachedBitmap(bsDisabledUp));  // one picture for both disabled states
  ASSERT_EQ(D->Width(), 8);
  ASSERT_EQ(D->Height(), 8);
  const TColor Shadow = ColorToRGB(clBtnShadow), Light = ColorToRGB(clBtnHighlight);
  // The square (2..5, 2..5) in shadow, its copy one pixel down-right in highlight where the
  // shadow does not cover it, the rest the strip's transparent colour.
  for (Integer y = 0; y < 8; ++y)
    for (Integer x = 0; x < 8; ++x) {
      const bool InShape = x >= 2 && x < 6 && y >= 2 && y < 6;
      const bool InLight = x >= 3 && x < 7 && y >= 3 && y < 7;
      const TColor Want = InShape ? Shadow : InLight ? Light : ColorToRGB(Back);
      EXPECT_EQ(D->Canvas()->Pixels(x, y), Want) << x << "," << y;
    }
}

TEST_F(Glyph, ExplorerStyleRestsInGreyAndShowsColourWhenHotOrPressed) {
  for (Integer N : {1, 2}) {
    TBitmap Strip;
    MakeStrip(Strip, N);
    TVLKGlyph G;
    G.SetGlyph(&Strip);
    G.SetStyle(gsExplorer);
    TBitmap* Up = G.GetCachedBitmap(bsUp);
    ASSERT_NE(Up, nullptr);
    // One cell wide even when the strip holds more.
    EXPECT_EQ(Up->Width(), 8) << N;
    const TColor P = Up->Canvas()->Pixels(3, 3);
    EXPECT_EQ(GetRValue(P), GetGValue(P)) << N;
    EXPECT_EQ(GetGValue(P), GetBValue(P)) << N;
    EXPECT_NE(P, ColorToRGB(CellColors[0])) << N;
    for (TVLKButtonState S : {bsMouseOver, bsOptionSet, bsDown})
      EXPECT_TRUE(SameAsCell(G.GetCachedBitmap(S), Strip, 0)) << N << " state " << S;
    EXPECT_TRUE(SameAsCell(G.GetCachedBitmap(bsDropDownOpen), Strip, 0)) << N;
  }
  // A full strip: the states past its cells borrow one, the open drop-down the pressed cell and
  // a drag the hot one.
  TBitmap Strip;
  MakeStrip(Strip, 5);
  TVLKGlyph G;
  G.SetGlyph(&Strip);
  G.SetStyle(gsExplorer);
  ASSERT_EQ(G.NumGlyphs(), 5);
  const std::pair<TVLKButtonState, Integer> Cells[] = {
      {bsMouseOver, 2}, {bsOptionSet, 3}, {bsDown, 4}, {bsDropDownOpen, 4}, {bsDragOver, 2}};
  for (auto [S, Cell] : Cells)
    EXPECT_TRUE(SameAsCell(G.GetCachedBitmap(S), Strip, Cell)) << "state " << S;
}

TEST_F(Glyph, OwnerSuppliesTheStripAndEveryChangeRebuildsTheCache) {
  TVLKGlyph G;
  EXPECT_EQ(G.GetCachedBitmap(bsUp), nullptr);  // empty master: no picture
  int Asked = 0, Changes = 0;
  bool Supply = true;
  G.SetOnGetBitmap([&](TObject*, TBitmap* B, bool& Handled) {
    ++Asked;
    if (!Supply) return;
    MakeStrip(*B, 2);
    Handled = true;
  });
  G.SetOnChange([&](TObject*) { ++Changes; });
  G.Changed(true);
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(G.NumGlyphs(), 2);
  TBitmap* Before = G.GetCachedBitmap(bsDisabledUp);
  ASSERT_NE(Before, nullptr);
  EXPECT_EQ(Before->Canvas()->Pixels(3, 3), ColorToRGB(CellColors[1]));
  EXPECT_EQ(G.GetCachedBitmap(bsDisabledUp), Before);  // cached
  // Not handled: the user's own strip (empty here) is used.
  Supply = false;
  G.SetStyle(gsExplorer);
  EXPECT_EQ(Asked, 2);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(G.GetCachedBitmap(bsDisabledUp), nullptr);
}

TEST_F(Glyph, DrawingPlacesThePictureAndMeasuringDrawsNothing) {
  TBitmap Strip;
  MakeStrip(Strip, 1);
  TVLKGlyph G;
  G.SetGlyph(&Strip);
  TBitmap Target;
  Target.SetSize(40, 20);
  TCanvas* C = Target.Canvas();
  C->Brush()->SetColor(clWhite);
  C->FillRect({0, 0, 40, 20});
  TVLKGlyphTextLayout Layout(nullptr);
  Layout.SetAlignment(agCenter);
  const TRect Where = G.CalcGlyphAndTextRect(C, String(), nullptr, {0, 0, 40, 20}, bsUp, &Layout,
                                             {dtEnabled}, false, 0);
  EXPECT_EQ(Where.Width(), 8);
  EXPECT_EQ(G.DrawnRect(), (TRect{0, 0, 8, 8}));
  for (Integer y = 0; y < 20; ++y)
    for (Integer x = 0; x < 40; ++x) ASSERT_EQ(C->Pixels(x, y), clWhite) << x << "," << y;

  G.DrawButtonGlyphAndText(C, String(), nullptr, {0, 0, 40, 20}, bsUp, &Layout, {dtEnabled}, false,
                           0);
  const TRect R = G.GlyphRect();
  ASSERT_EQ(R.Width(), 8);
  EXPECT_EQ(R.Left, 16);
  EXPECT_EQ(R.Top, 6);
  // The square in the cell's colour; the olive background left out (transparent colour).
  EXPECT_EQ(C->Pixels(R.Left + 3, R.Top + 3), ColorToRGB(CellColors[0]));
  EXPECT_EQ(C->Pixels(R.Left, R.Top), clWhite);

  TVLKGlyph Empty;
  Empty.DrawButtonGlyphAndText(C, String(), nullptr, {0, 0, 40, 20}, bsUp, &Layout, {dtEnabled},
                               false, 0);
  EXPECT_TRUE(Empty.DrawnRect().IsEmpty());
}

TEST_F(Glyph, BuiltInKindsAreCellsOfTheStrip) {
  TBitmap Strip;
  VLKGlyphKindStrip(&Strip);
  ASSERT_EQ(Strip.Width(), 104);
  ASSERT_EQ(Strip.Height(), 14);
  std::vector<std::vector<TColor>> Seen;
  for (TVLKGlyphKind K :
       {gkEllipsis, gkFile, gkFolder, gkCalculator, gkCalender, gkSearch, gkColor, gkFont}) {
    TBitmap B;
    VLKGetGlyphKind(&B, K);
    ASSERT_EQ(B.Width(), 13) << K;
    ASSERT_EQ(B.Height(), 14) << K;
    std::vector<TColor> Pixels;
    const Integer X0 = (K - 1) * 13;
    for (Integer y = 0; y < 14; ++y)
      for (Integer x = 0; x < 13; ++x) {
        ASSERT_EQ(B.Canvas()->Pixels(x, y), Strip.Canvas()->Pixels(X0 + x, y)) << K;
        Pixels.push_back(B.Canvas()->Pixels(x, y));
      }
    // Every kind is a picture of its own on the transparent background.
    EXPECT_EQ(B.Canvas()->Pixels(0, 13), clOlive) << K;
    for (const auto& Other : Seen) EXPECT_NE(Other, Pixels) << K;
    Seen.push_back(Pixels);
  }
  TBitmap Untouched;
  VLKGetGlyphKind(&Untouched, gkCustom);
  EXPECT_TRUE(Untouched.Empty());
  VLKGetGlyphKind(nullptr, gkFile);  // nothing to fill: no crash
}

// A strip whose transparent colour is set (a picture copied out of a plain image list gets the
// list's background colour so) keeps it in every state picture, also when its own bottom-left
// pixel is part of the picture: that pixel is drawn and the background left out. Whether the strip
// is the user's glyph or supplied by the owner, and for own, copied and derived (disabled, grey)
// pictures.
TEST_F(Glyph, ASetTransparentColourReachesEveryStatePicture) {
  constexpr TColor Pink = 0xFF01FF;
  // 8 x 8: pink background, a blue square in the bottom-left corner, a red one at (4, 1).
  TBitmap Strip;
  Strip.SetSize(8, 8);
  TCanvas* S = Strip.Canvas();
  S->Brush()->SetStyle(bsSolid);
  S->Brush()->SetColor(Pink);
  S->FillRect({0, 0, 8, 8});
  S->Brush()->SetColor(clBlue);
  S->FillRect({0, 5, 3, 8});
  S->Brush()->SetColor(clRed);
  S->FillRect({4, 1, 7, 4});
  Strip.SetTransparentColor(Pink);

  for (bool Supplied : {false, true}) {
    SCOPED_TRACE(Supplied ? "supplied by the owner" : "the user's glyph");
    TVLKGlyph G;
    TVLKGlyph Grey;
    Grey.SetGlyph(&Strip);
    Grey.SetStyle(gsExplorer);
    ASSERT_NE(Grey.GetCachedBitmap(bsUp), nullptr);
    EXPECT_EQ(Grey.GetCachedBitmap(bsUp)->TransparentColor(), Pink);
    if (Supplied) {
      G.SetOnGetBitmap([&](TObject*, TBitmap* B, bool& Handled) {
        VLKCopyBitmap(B, &Strip);
        B->SetTransparentColor(Pink);
        Handled = true;
      });
      G.Changed(true);
    } else {
      G.SetGlyph(&Strip);
      EXPECT_EQ(G.Glyph()->TransparentColor(), Pink);
    }
    for (TVLKButtonState State : {bsUp, bsMouseOver, bsDown, bsDisabledUp}) {
      SCOPED_TRACE(testing::Message() << "state " << State);
      TBitmap* B = G.GetCachedBitmap(State);
      ASSERT_NE(B, nullptr);
      EXPECT_EQ(B->TransparentColor(), Pink);
      TBitmap Copy;
      G.GetStateBitmap(State, &Copy);
      EXPECT_EQ(Copy.TransparentColor(), B->TransparentColor());
    }
    // The disabled picture's background is the strip's transparent colour.
    EXPECT_EQ(G.GetCachedBitmap(bsDisabledUp)->Canvas()->Pixels(7, 0), Pink);

    TBitmap Target;
    Target.SetSize(8, 8);
    TCanvas* C = Target.Canvas();
    C->Brush()->SetColor(clWhite);
    C->FillRect({0, 0, 8, 8});
    G.DrawButtonGlyphAndText(C, String(), nullptr, {0, 0, 8, 8}, bsUp, nullptr, {dtEnabled}, false,
                             0);
    EXPECT_EQ(C->Pixels(0, 7), clBlue);
    EXPECT_EQ(C->Pixels(5, 2), clRed);
    EXPECT_EQ(C->Pixels(7, 0), clWhite);
    EXPECT_EQ(C->Pixels(3, 3), clWhite);
  }
}
