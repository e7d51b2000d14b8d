// The bitmap, frame and gradient painters on small canvases, pixel by pixel: placement (centre,
// stretch with kept proportions, tiles), the three transparencies, brush copy, clipping, the grey
// and disabled glyphs, the alpha copy, the frames and the gradients.
#include <gtest/gtest.h>

#include "Blits.h"
#include "VLKGraphUtils.h"
#include "VLKLookObjects.h"

namespace {

// A canvas of W x H filled with one colour.
std::unique_ptr<TBitmap> Canvas(Integer W, Integer H, TColor Fill) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  B->Canvas()->Brush()->SetStyle(bsSolid);
  B->Canvas()->Brush()->SetColor(Fill);
  B->Canvas()->FillRect({0, 0, W, H});
  return B;
}

// The rectangle covered by pixels of colour C (empty when none).
TRect Extent(TBitmap* B, TColor C) {
  TRect R{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (Integer Y = 0; Y < B->Height(); ++Y)
    for (Integer X = 0; X < B->Width(); ++X)
      if (B->Canvas()->Pixels(X, Y) == C) {
        R.Left = std::min(R.Left, X);
        R.Top = std::min(R.Top, Y);
        R.Right = std::max(R.Right, X + 1);
        R.Bottom = std::max(R.Bottom, Y + 1);
      }
  return R.Left == INT32_MAX ? TRect{} : R;
}

Integer CountOf(TBitmap* B, TColor C) {
  Integer N = 0;
  for (Integer Y = 0; Y < B->Height(); ++Y)
    for (Integer X = 0; X < B->Width(); ++X) N += B->Canvas()->Pixels(X, Y) == C;
  return N;
}

constexpr TColor Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, Pink = 0xFF00FF;

}  // namespace

TEST(BmpDraw, PlacementModes) {
  struct Case {
    const char* Name;
    Integer SW, SH;
    Word Flags;
    TRect Result;  // relative to the target's top-left (10, 5)
    TRect Painted;
  } Cases[] = {
      {"plain", 16, 16, 0, {0, 0, 16, 16}, {0, 0, 16, 16}},
      {"centre", 16, 16, DSF_CENTER, {42, 12, 58, 28}, {42, 12, 58, 28}},
      {"stretch", 20, 10, DSF_STRETCH, {0, 0, 100, 40}, {0, 0, 100, 40}},
      {"keep ratio", 20, 10, DSF_STRETCHKEEPRATIO, {0, 0, 80, 40}, {0, 0, 80, 40}},
      {"keep height", 20, 10, DSF_STRETCHKEEPHEIGHT, {0, 0, 100, 50}, {0, 0, 100, 45}},
      {"keep width", 20, 10, DSF_STRETCHKEEPWIDTH, {0, 0, 80, 40}, {0, 0, 80, 40}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Target = Canvas(130, 50, clWhite);
    auto Src = Canvas(C.SW, C.SH, Red);
    TRect R = VLKBmpDraw(Target->Canvas(), {10, 5, 110, 45}, Src.get(), C.Flags, clNone);
    TRect Want = C.Result;
    OffsetRect(Want, 10, 5);
    EXPECT_EQ(R, Want);
    TRect Painted = C.Painted;
    OffsetRect(Painted, 10, 5);
    EXPECT_EQ(Extent(Target.get(), Red), Painted);
  }
  // Proportions into a square: the 20x10 image becomes 50x25 at the top-left.
  auto Target = Canvas(60, 60, clWhite);
  auto Src = Canvas(20, 10, Red);
  EXPECT_EQ(VLKBmpDraw(Target->Canvas(), {0, 0, 50, 50}, Src.get(), DSF_STRETCHKEEPRATIO, clNone),
            (TRect{0, 0, 50, 25}));
}

TEST(BmpDraw, TilesPastTheTargetAndEmptySources) {
  auto Target = Canvas(200, 120, clWhite);
  auto Src = Canvas(30, 30, Red);
  Src->Canvas()->SetPixels(0, 0, Blue);  // marks each tile's corner
  TRect R = VLKBmpDraw(Target->Canvas(), {10, 10, 110, 50}, Src.get(), DSF_TILE, clNone);
  EXPECT_EQ(R, (TRect{10, 10, 110, 50}));
  // Columns 0..4 and rows 0..2: fifteen tiles, the last ones past the target's edges.
  EXPECT_EQ(CountOf(Target.get(), Blue), 15);
  EXPECT_EQ(Target->Canvas()->Pixels(10 + 4 * 30, 10 + 2 * 30), Blue);
  EXPECT_EQ(Extent(Target.get(), Red).Right, 10 + 5 * 30);
  // An empty source draws nothing, whatever the flags (no division by its size).
  auto Empty = Canvas(0, 0, Red);
  auto T2 = Canvas(50, 50, clWhite);
  for (Word F :
       {Word(0), DSF_STRETCHKEEPHEIGHT, DSF_STRETCHKEEPWIDTH, DSF_STRETCHKEEPRATIO, DSF_TILE}) {
    VLKBmpDrawExt(T2->Canvas(), {0, 0, 40, 40}, Empty->Canvas(), {0, 0, 0, 0}, F, clNone, 0,
                  nullptr);
    EXPECT_EQ(CountOf(T2.get(), clWhite), 2500) << F;
  }
  EXPECT_EQ(VLKBmpDraw(T2->Canvas(), {5, 5, 5, 20}, Src.get(), 0, clNone), TRect{});
  // Through the bitmap routine the answer is the core's: the target rectangle for an empty
  // bitmap as for a drawn one, whatever the placement; a missing bitmap answers nothing.
  auto Ten = Canvas(10, 10, Red);
  for (TBitmap* B : {Empty.get(), Ten.get()})
    for (Word F : {Word(0), DSF_STRETCH, DSF_TILE}) {
      SCOPED_TRACE(testing::Message() << B->Width() << " flags " << F);
      auto T3 = Canvas(50, 50, clWhite);
      EXPECT_EQ(VLKBmpDraw(T3->Canvas(), {0, 0, 10, 10}, B, F, clNone), (TRect{0, 0, 10, 10}));
      if (B == Empty.get()) EXPECT_EQ(CountOf(T3.get(), clWhite), 2500);
    }
  EXPECT_EQ(VLKBmpDraw(T2->Canvas(), {0, 0, 10, 10}, nullptr, 0, clNone), TRect{});
}

TEST(BmpDraw, TransparencyKinds) {
  // A 4x4 glyph: a blue cross on pink.
  auto Glyph = Canvas(4, 4, Pink);
  for (Integer i = 0; i < 4; ++i) {
    Glyph->Canvas()->SetPixels(i, 1, Blue);
    Glyph->Canvas()->SetPixels(1, i, Blue);
  }
  // By colour: the pink pixels leave the green background.
  auto T = Canvas(6, 6, Green);
  VLKBmpDrawExt(T->Canvas(), {1, 1, 5, 5}, Glyph->Canvas(), {0, 0, 4, 4}, DSF_TRANSPARENCY, Pink, 0,
                nullptr);
  EXPECT_EQ(CountOf(T.get(), Blue), 7);
  EXPECT_EQ(CountOf(T.get(), Pink), 0);
  EXPECT_EQ(T->Canvas()->Pixels(2, 2), Blue);
  EXPECT_EQ(T->Canvas()->Pixels(1, 1), Green);
  // The target's colours come back afterwards.
  T->Canvas()->Brush()->SetColor(Red);
  T->Canvas()->Font()->SetColor(Green);
  VLKBmpDrawExt(T->Canvas(), {1, 1, 5, 5}, Glyph->Canvas(), {0, 0, 4, 4}, DSF_TRANSPARENCY, Pink, 0,
                nullptr);
  EXPECT_EQ(T->Canvas()->Brush()->Color(), Red);
  EXPECT_EQ(T->Canvas()->Font()->Color(), Green);
  // Through a mask the caller made: the same picture.
  TBitmap Mask, Image;
  VLKBmpCreateMasks(Glyph.get(), &Mask, &Image, Pink);
  EXPECT_EQ(Mask.Canvas()->Pixels(0, 0), clWhite);
  EXPECT_EQ(Mask.Canvas()->Pixels(1, 1), clBlack);
  EXPECT_EQ(Image.Canvas()->Pixels(0, 0), clBlack);  // transparent pixels turned black
  EXPECT_EQ(Image.Canvas()->Pixels(1, 1), Blue);
  auto T2 = Canvas(6, 6, Green);
  TVLKGlyphTransp ByMask{gtMask, Mask.Canvas(), clNone};
  VLKBmpDrawExt(T2->Canvas(), {1, 1, 5, 5}, Image.Canvas(), {0, 0, 4, 4}, ByMask);
  for (Integer Y = 0; Y < 6; ++Y)
    for (Integer X = 0; X < 6; ++X)
      EXPECT_EQ(T2->Canvas()->Pixels(X, Y), T->Canvas()->Pixels(X, Y));
  // Brush copy: the bitmap's transparent colour (its bottom-left pixel) becomes TransColor.
  auto T3 = Canvas(6, 6, Green);
  VLKBmpDraw(T3->Canvas(), {0, 0, 6, 6}, Glyph.get(), DSF_BRUSHCOPY, Red);
  EXPECT_EQ(CountOf(T3.get(), Red), 9);
  EXPECT_EQ(CountOf(T3.get(), Blue), 7);
  // Opaque: everything copied.
  auto T4 = Canvas(6, 6, Green);
  VLKBmpDrawExt(T4->Canvas(), {0, 0, 4, 4}, Glyph->Canvas(), {0, 0, 4, 4},
                TVLKGlyphTransp::Opaque());
  EXPECT_EQ(CountOf(T4.get(), Pink), 9);
}

TEST(BmpDraw, ClipRectNarrowsAndKeepsTheCallersClip) {
  auto T = Canvas(40, 40, clWhite);
  auto Src = Canvas(20, 20, Red);
  T->Canvas()->IntersectClipRect({0, 0, 15, 40});  // the caller's own clip
  VLKBmpClipDraw(T->Canvas(), {5, 5, 25, 25}, Src.get(), DSF_CLIPRECT, (2u << 16) | 3u, clNone);
  // The clip is the target shifted by (3, 2), within the caller's clip.
  EXPECT_EQ(Extent(T.get(), Red), (TRect{8, 7, 15, 25}));
  std::vector<TRect> After;
  ASSERT_TRUE(T->Canvas()->GetClipRects(After));
  EXPECT_EQ(After, std::vector<TRect>{(TRect{0, 0, 15, 40})});
  // The pen marker: a bitmap whose pen stands at X = -1 is not drawn.
  auto T2 = Canvas(40, 40, clWhite);
  Src->Canvas()->MoveTo(-1, 0);
  VLKBmpClipDraw(T2->Canvas(), {0, 0, 20, 20}, Src.get(), 0, 0, clNone);
  EXPECT_EQ(CountOf(T2.get(), Red), 0);
}

TEST(GlyphBitmaps, GreyscaleDisabledAndFromRect) {
  // Four shades on a reference background: the mean decides the shift.
  auto Src = Canvas(4, 1, Pink);
  Src->Canvas()->SetPixels(1, 0, RGB(250, 250, 250));  // 750
  Src->Canvas()->SetPixels(2, 0, RGB(100, 100, 100));  // 300
  Src->Canvas()->SetPixels(3, 0, RGB(10, 10, 10));     // 30
  TBitmap G;
  VLKBmpCreateGrayscale(&G, Src.get());
  // Mean 360: shift = -Round(200 - 360) = 160; thresholds 710, 410, 210.
  EXPECT_EQ(G.Canvas()->Pixels(0, 0), Pink);
  EXPECT_EQ(G.Canvas()->Pixels(1, 0), clWhite);
  EXPECT_EQ(G.Canvas()->Pixels(2, 0), ColorToRGB(clBtnShadow));
  EXPECT_EQ(G.Canvas()->Pixels(3, 0), clBlack);

  // Embossed: the glyph's black pixels in highlight one pixel down-right, then in shadow.
  auto Glyph = Canvas(3, 3, Pink);
  Glyph->Canvas()->SetPixels(0, 0, clBlack);
  TBitmap D;
  D.SetSize(4, 4);
  VLKBmpDrawDisabledState(&D, Glyph.get(), 0, 0);
  EXPECT_EQ(D.Canvas()->Pixels(0, 0), ColorToRGB(clBtnShadow));
  EXPECT_EQ(D.Canvas()->Pixels(1, 1), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(D.Canvas()->Pixels(2, 2), Pink);
  EXPECT_EQ(D.Canvas()->Pixels(3, 3), Pink);

  TBitmap F;
  VLKBmpCreateFromRect(&F, {3, 3, 8, 5}, Blue);
  EXPECT_EQ(F.Width(), 5);
  EXPECT_EQ(F.Height(), 2);
  EXPECT_EQ(CountOf(&F, Blue), 10);
  VLKBmpCreateFromRect(&F, {3, 3, 3, 5}, Red);  // empty: nothing
  EXPECT_EQ(F.Width(), 5);
}

TEST(AlphaCopy, LevelAndSourceAlpha) {
  auto Dst = Canvas(4, 4, RGB(200, 100, 0));
  auto Src = Canvas(2, 2, RGB(0, 100, 200));
  VLKAlphaCopyRect(Dst->Canvas(), {0, 0, 4, 4}, Src->Canvas(), {0, 0, 2, 2}, 128, true);
  // (src * 128 + dst * 128) >> 8 per channel, the source stretched over the target.
  EXPECT_EQ(Dst->Canvas()->Pixels(3, 3), RGB(100, 100, 100));
  // Without the level, an opaque source (alpha 255): (src * 255 + dst * 1) >> 8.
  auto Dst2 = Canvas(2, 2, RGB(255, 255, 255));
  VLKAlphaCopyRect(Dst2->Canvas(), {0, 0, 2, 2}, Src->Canvas(), {0, 0, 2, 2}, 0, false);
  EXPECT_EQ(Dst2->Canvas()->Pixels(0, 0),
            RGB((0 * 255 + 255) >> 8, (100 * 255 + 255) >> 8, (200 * 255 + 255) >> 8));
}

TEST(Frames, Frame3DStyles) {
  // bvFlat frames once and reports no shrink.
  auto T = Canvas(10, 10, clWhite);
  TRect R{0, 0, 10, 10};
  EXPECT_FALSE(VLKDrawFrame3D(T->Canvas(), R, bvFlat, Red, Blue, 2));
  EXPECT_EQ(R, (TRect{0, 0, 10, 10}));
  EXPECT_EQ(CountOf(T.get(), Blue), 36);
  for (TVLKBevelStyle S :
       {TVLKBevelStyle::bvNone, TVLKBevelStyle::bvShadow, TVLKBevelStyle::bvSpace}) {
    EXPECT_FALSE(VLKDrawFrame3D(T->Canvas(), R, S, Red, Blue, 2));
  }
  EXPECT_FALSE(VLKDrawFrame3D(T->Canvas(), R, TVLKBevelStyle::bvRaised, Red, Blue, 0));
  // Raised, depth 1: light top-left, shadow bottom-right, shrinks by one.
  auto T1 = Canvas(6, 6, clWhite);
  TRect R1{0, 0, 6, 6};
  EXPECT_TRUE(VLKDrawFrame3D(T1->Canvas(), R1, TVLKBevelStyle::bvRaised, Red, Blue, 1));
  EXPECT_EQ(R1, (TRect{1, 1, 5, 5}));
  EXPECT_EQ(T1->Canvas()->Pixels(0, 0), Red);
  EXPECT_EQ(T1->Canvas()->Pixels(0, 4), Red);
  EXPECT_EQ(T1->Canvas()->Pixels(5, 0), Blue);
  EXPECT_EQ(T1->Canvas()->Pixels(5, 5), Blue);
  EXPECT_EQ(T1->Canvas()->Pixels(1, 5), Blue);
  // Lowered swaps the colours.
  TRect R2{0, 0, 6, 6};
  VLKDrawFrame3D(T1->Canvas(), R2, TVLKBevelStyle::bvLowered, Red, Blue, 1);
  EXPECT_EQ(T1->Canvas()->Pixels(0, 0), Blue);
  EXPECT_EQ(T1->Canvas()->Pixels(5, 5), Red);
  // Frame raised, depth 2: shrinks by depth + 1.
  TRect R3{0, 0, 10, 10};
  EXPECT_TRUE(VLKDrawFrame3D(T->Canvas(), R3, bvFrameRaised, Red, Blue, 2));
  EXPECT_EQ(R3, (TRect{3, 3, 7, 7}));
  // Depth 3 polygons: shrinks by three.
  auto T4 = Canvas(12, 12, clWhite);
  TRect R4{0, 0, 12, 12};
  EXPECT_TRUE(VLKDrawFrame3D(T4->Canvas(), R4, TVLKBevelStyle::bvRaised, Red, Blue, 3));
  EXPECT_EQ(R4, (TRect{3, 3, 9, 9}));
  EXPECT_EQ(T4->Canvas()->Pixels(1, 1), Red);
  EXPECT_EQ(T4->Canvas()->Pixels(10, 10), Blue);
  EXPECT_EQ(T4->Canvas()->Pixels(6, 6), clWhite);
}

TEST(Frames, ShadowAndStandardFrames) {
  auto T = Canvas(10, 10, clWhite);
  TRect R{0, 0, 10, 10};
  EXPECT_TRUE(VLKDrawFrameShadow(T->Canvas(), R, Red, Blue, Green, 2, 1, false, 0));
  EXPECT_EQ(R, (TRect{1, 1, 7, 7}));
  EXPECT_EQ(T->Canvas()->Pixels(9, 9), Blue);
  EXPECT_EQ(T->Canvas()->Pixels(9, 0), Green);  // an uncovered corner
  EXPECT_EQ(T->Canvas()->Pixels(0, 9), Green);
  EXPECT_EQ(T->Canvas()->Pixels(0, 0), Red);  // the inner frame
  EXPECT_EQ(T->Canvas()->Pixels(4, 4), clWhite);
  auto T2 = Canvas(10, 10, clWhite);
  TRect R2{0, 0, 10, 10};
  VLKDrawFrameShadow(T2->Canvas(), R2, Red, Blue, Green, 2, 0, true, 0);
  EXPECT_EQ(T2->Canvas()->Pixels(9, 0), clWhite);  // transparent corners stay

  struct Case {
    TVLKBorderStyle Style;
    Integer Width, Shrink;
  } Cases[] = {{lsNone, 0, 0},         {lsSingle, 1, 1},       {lsLowered, 2, 2},
               {lsRaisedspb, 2, 2},    {lsLoweredExt, 2, 2},   {lsFrameInset, 2, 2},
               {lsWindowBorder, 2, 2}, {lsSingleRaised, 1, 1}, {lsDoubleRaised, 2, 2},
               {lsDoubleLowered, 2, 2}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Style);
    EXPECT_EQ(VLKDrawStdFrameExt(C.Style), C.Width);
    auto F = Canvas(10, 10, clWhite);
    TRect FR{0, 0, 10, 10};
    EXPECT_TRUE(VLKDrawStdFrame(F->Canvas(), FR, C.Style, 0));
    EXPECT_EQ(FR, (TRect{C.Shrink, C.Shrink, 10 - C.Shrink, 10 - C.Shrink}));
  }
}

TEST(Gradients, ColoursAndBands) {
  TVLKColorList L;
  VLKGradientCreateColorList(clBlack, clWhite, 3, &L, true);
  EXPECT_EQ(L, (TVLKColorList{RGB(0, 0, 0), RGB(128, 128, 128), RGB(255, 255, 255)}));
  VLKGradientCreateColorList(clBlack, clWhite, 3, &L, false);  // appended without the start
  EXPECT_EQ(L.size(), 5u);
  EXPECT_EQ(L[3], RGB(128, 128, 128));
  L.clear();
  VLKGradientCreateColorList(Red, Blue, 1, &L, true);
  EXPECT_EQ(L, TVLKColorList{Red});
  VLKGradientCreateColorList(Red, Blue, 0, &L, true);
  EXPECT_EQ(L.size(), 1u);
  EXPECT_EQ(VLKGradientGetColor(RGB(0, 0, 0), RGB(255, 100, 10), 1, 4), RGB(63, 25, 2));

  TVLKColorList Two{Red, Blue};
  struct Case {
    TVLKGradientStyle Style;
    TPoint RedAt, BlueAt;
  } Cases[] = {
      {gstHorizontal, {0, 0}, {9, 0}},      {gstVertical, {0, 0}, {0, 9}},
      {gstSquare, {5, 5}, {0, 0}},          {gstTopLeft, {0, 0}, {9, 9}},
      {gstBottomRight, {9, 9}, {0, 0}},     {gstElliptic, {5, 5}, {0, 0}},
      {gstTopRight, {9, 0}, {0, 9}},        {gstBottomLeft, {0, 9}, {9, 0}},
      {gstTopLeftDiagonal, {0, 0}, {9, 9}}, {gstTopRightDiagonal, {9, 0}, {0, 9}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Style);
    for (Word F : {Word(0), DSF_USEOFFSCREENBITMAP}) {
      auto T = Canvas(12, 12, clWhite);
      VLKGradientPaintExt(T->Canvas(), {1, 1, 11, 11}, C.Style, &Two, 0, F, 0);
      EXPECT_EQ(T->Canvas()->Pixels(1 + C.RedAt.X, 1 + C.RedAt.Y), Red) << F;
      EXPECT_EQ(T->Canvas()->Pixels(1 + C.BlueAt.X, 1 + C.BlueAt.Y), Blue) << F;
      // Off screen the shapes stay inside the target; on the canvas they may reach past it.
      if (F == DSF_USEOFFSCREENBITMAP) {
        EXPECT_EQ(T->Canvas()->Pixels(0, 0), clWhite);
      }
    }
  }
  // Clipped to the target: nothing outside it, even where the shapes reach further.
  auto T = Canvas(20, 20, clWhite);
  VLKGradientPaintExt(T->Canvas(), {5, 5, 10, 10}, gstSquare, &Two, 0, DSF_CLIPRECT, 0);
  EXPECT_EQ(Extent(T.get(), clWhite), (TRect{0, 0, 20, 20}));
  EXPECT_EQ(CountOf(T.get(), clWhite), 400 - 25);
  VLKGradientPaintExt(T->Canvas(), {5, 5, 5, 10}, gstSquare, &Two, 0, 0, 0);  // empty: nothing
}

// The gradient look object paints its own bands with its own style; with palettes asked for, true
// colour paints the same, has no palette to give and selects none.
TEST(Gradients, LookObjectPaintsItsBandsInItsStyle) {
  TVLKGradient G(nullptr);
  G.SetColor(Red);
  G.SetEndColor(Blue);
  G.SetColorCount(2);
  struct Case {
    TVLKGradientStyle Style;
    bool Palette;
    TPoint RedAt, BlueAt;
  } Cases[] = {
      {gstHorizontal, false, {0, 5}, {9, 5}},
      {gstVertical, false, {5, 0}, {5, 9}},
      {gstVertical, true, {5, 0}, {5, 9}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Style << " palette " << C.Palette);
    G.SetStyle(C.Style);
    G.SetPaletteRealize(C.Palette);
    auto T = Canvas(12, 12, clWhite);
    G.PaintGradient(T->Canvas(), {1, 1, 11, 11});
    EXPECT_EQ(T->Canvas()->Pixels(1 + C.RedAt.X, 1 + C.RedAt.Y), Red);
    EXPECT_EQ(T->Canvas()->Pixels(1 + C.BlueAt.X, 1 + C.BlueAt.Y), Blue);
    EXPECT_EQ(Extent(T.get(), clWhite), (TRect{0, 0, 12, 12}));
    EXPECT_EQ(CountOf(T.get(), clWhite), 144 - 100);
    EXPECT_EQ(G.GetPalette(), 0);
    G.SetRealPalette(T->Canvas());
    EXPECT_EQ(CountOf(T.get(), Red) + CountOf(T.get(), Blue), 100);
  }
}
