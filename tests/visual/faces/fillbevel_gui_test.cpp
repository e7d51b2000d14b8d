// The fill and bevel objects on small bitmaps: what each fill style paints and reports, the alpha
// level, placement of a bitmap, transparency, copies, the bevel's thickness per mode, its client
// rectangle, the shadow coupling and the pixels of its rings and edges.
#include <gtest/gtest.h>

#include <QImage>

#include "ComponentStreamBytes.h"
#include "PublishedProps.h"
#include "VLKFill.h"
#include "VLKImageLists.h"

namespace {

std::unique_ptr<TBitmap> Canvas(Integer W, Integer H, TColor Fill) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  B->SetPixelFormat(pf24bit);
  B->Canvas()->Brush()->SetStyle(bsSolid);
  B->Canvas()->Brush()->SetColor(Fill);
  B->Canvas()->FillRect({0, 0, W, H});
  return B;
}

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

constexpr TColor Red = 0x0000FF, Blue = 0xFF0000, Lime = 0x00FF00, Gray = 0x808080;

// A component holding a fill, written and read the way a form stores it.
class TFillHolder : public TComponent {
  MORVELT_CLASS_PROPS(TFillHolder, TComponent)
public:
  explicit TFillHolder(TComponent* AOwner)
      : TComponent(AOwner), FFill(std::make_unique<TVLKFillObject>(nullptr)) {}
  TVLKFillObject* Fill() const { return FFill.get(); }
  void SetFill(TVLKFillObject* Value) { FFill->Assign(Value); }

private:
  std::unique_ptr<TVLKFillObject> FFill;
};

}  // namespace

MORVELT_PUBLISHED(TFillHolder,
                  Published<&TFillHolder::Fill, &TFillHolder::SetFill>(u"Fill", u"TVLKFillObject"))

namespace {

TEST(VLKFillObject, BrushFillsTheRectangleOnly) {
  TVLKFillObject F(nullptr);
  auto B = Canvas(6, 6, Blue);
  EXPECT_FALSE(F.FillCanvas(B->Canvas(), {1, 1, 5, 5}, Gray));  // sfNone paints nothing
  EXPECT_EQ(CountOf(B.get(), Blue), 36);
  F.SetStyle(sfBrush);
  F.Brush()->SetColor(Red);
  EXPECT_TRUE(F.FillCanvas(B->Canvas(), {1, 1, 5, 5}, Gray));
  EXPECT_EQ(Extent(B.get(), Red), (TRect{1, 1, 5, 5}));
  EXPECT_EQ(CountOf(B.get(), Red), 16);
}

// A hatched brush draws its lines in the brush colour over the control colour: both show, in the
// pattern's share (one line of eight for the single hatches, about two of eight for the crossed).
TEST(VLKFillObject, HatchedBrushesDrawTheirLinesOverTheControlColour) {
  struct Case {
    TBrushStyle Style;
    Integer Lines;  // pixels of the brush colour in the 8 x 8 cell
  };
  const Case Cases[] = {{bsHorizontal, 8}, {bsVertical, 8},  {bsFDiagonal, 8},
                        {bsBDiagonal, 8},  {bsCross, 15},    {bsDiagCross, 16}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Style));
    TVLKFillObject F(nullptr);
    F.SetStyle(sfBrush);
    F.Brush()->SetColor(Lime);
    F.Brush()->SetStyle(C.Style);
    auto B = Canvas(40, 20, Blue);
    EXPECT_TRUE(F.FillCanvas(B->Canvas(), {0, 0, 40, 16}, Gray));
    // 5 x 2 whole cells: the lines in the brush colour, the rest in the control colour.
    EXPECT_EQ(CountOf(B.get(), Lime), 10 * C.Lines);
    EXPECT_EQ(CountOf(B.get(), Gray), 10 * (64 - C.Lines));
    EXPECT_EQ(CountOf(B.get(), Blue), 40 * 4);  // nothing outside the rectangle
  }
  // Without the inner fill a hatch is see-through: the canvas's own brush style is no matter.
  TVLKFillObject F(nullptr);
  F.SetStyle(sfBrush);
  F.Brush()->SetStyle(bsCross);
  F.SetOptions({});
  EXPECT_TRUE(F.Transparent());
}

// An edge bevel with edges on two sides only: the 2-pixel band along the other two takes the
// canvas's brush unless the bevel is drawn transparent, and the client rectangle loses 2 pixels
// on the edged sides only.
TEST(VLKBevel, AnEdgeOnTwoSidesFillsTheBandAlongTheOthers) {
  for (bool Transparent : {false, true}) {
    SCOPED_TRACE(Transparent);
    TVLKBevel Bevel(nullptr);
    Bevel.SetMode(bmEdge);
    Bevel.SetEdgeStyle(etEtched);
    Bevel.SetBorderSides({fsLeft, fsTop});
    auto B = Canvas(20, 20, Blue);
    B->Canvas()->Brush()->SetColor(Red);
    const TRect Client = Bevel.PaintBevel(B->Canvas(), {0, 0, 20, 20}, Transparent);
    EXPECT_EQ(Client, (TRect{2, 2, 20, 20}));
    // The right and the bottom band, away from the edged corner.
    for (TPoint P : {TPoint{18, 10}, TPoint{19, 10}, TPoint{10, 18}, TPoint{10, 19}})
      EXPECT_EQ(B->Canvas()->Pixels(P.X, P.Y), Transparent ? Blue : Red);
    EXPECT_EQ(B->Canvas()->Pixels(10, 10), Blue);  // the inside is not the bevel's
  }
}

// ClipFill fills the rectangle within its clip, the clip moved by pos (X in the low word, Y in
// the high word, each signed); pos 0 clips to the rectangle itself.
TEST(VLKFillObject, ClipFillMovesItsClipByPos) {
  TVLKFillObject F(nullptr);
  F.SetStyle(sfBrush);
  F.Brush()->SetColor(Red);
  struct Case {
    Cardinal Pos;
    TRect Painted;
  } Cases[] = {{0, {2, 2, 8, 8}},
               {2u | (3u << 16), {4, 5, 8, 8}},
               {0xFFFFu | (0xFFFEu << 16), {2, 2, 7, 6}}};  // (-1, -2)
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Pos);
    auto B = Canvas(12, 12, Blue);
    EXPECT_TRUE(F.ClipFill(B->Canvas(), {2, 2, 8, 8}, Gray, C.Pos));
    EXPECT_EQ(Extent(B.get(), Red), C.Painted);
    EXPECT_EQ(CountOf(B.get(), Red), C.Painted.Width() * C.Painted.Height());
  }
}

TEST(VLKFillObject, AlphaLevelBlendsThroughAnOffscreenBitmap) {
  TVLKFillObject F(nullptr);
  F.SetStyle(sfBrush);
  F.Brush()->SetColor(Red);
  F.SetAlphaLevel(128);
  auto B = Canvas(4, 4, Blue);
  EXPECT_TRUE(F.FillCanvas(B->Canvas(), {0, 0, 2, 4}, Gray));
  // (255 x 128 + 128 x 0) >> 8 = 127 red, (0 x 128 + 128 x 255) >> 8 = 127 blue
  EXPECT_EQ(B->Canvas()->Pixels(0, 0), TColor(0x7F007F));
  EXPECT_EQ(B->Canvas()->Pixels(3, 3), Blue);
  // An empty rectangle is painted directly: nothing shows, and no off-screen bitmap is made.
  EXPECT_TRUE(F.FillCanvas(B->Canvas(), {3, 3, 3, 3}, Gray));
  EXPECT_EQ(B->Canvas()->Pixels(3, 3), Blue);
}

TEST(VLKFillObject, BitmapStylesPlaceAndReport) {
  TVLKFillObject F(nullptr);
  F.SetStyle(sfBitmap);
  F.SetTileMode(tmNone);
  auto B = Canvas(6, 6, Blue);
  // An empty bitmap: inner fill in the control colour, reported as nothing painted.
  EXPECT_FALSE(F.FillCanvas(B->Canvas(), {0, 0, 6, 6}, Gray));
  EXPECT_EQ(CountOf(B.get(), Gray), 36);
  auto Pic = Canvas(2, 2, Red);
  F.SetBitmap(Pic.get());
  struct Case {
    TVLKTileMode Mode;
    TVLKAlignment Align;
    Integer DX, DY;
    TRect RedExtent;
    Integer GrayCount;
  } Cases[] = {{tmNone, agTopLeft, 0, 0, {0, 0, 2, 2}, 32},
               {tmNone, agCenter, 0, 0, {2, 2, 4, 4}, 32},
               {tmNone, agBottomRight, -1, -1, {3, 3, 5, 5}, 32},
               {tmCenter, agTopLeft, 0, 0, {2, 2, 4, 4}, 32},
               {tmStretch, agTopLeft, 0, 0, {0, 0, 6, 6}, 0},
               {tmTile, agTopLeft, 0, 0, {0, 0, 6, 6}, 0},
               {tmVerticalTile, agTopLeft, 0, 0, {0, 0, 6, 6}, 0},
               {tmHorizontalTile, agTopLeft, 0, 0, {0, 0, 6, 6}, 0}};
  for (const Case& C : Cases) {
    auto T = Canvas(8, 8, Blue);
    F.SetTileMode(C.Mode);
    F.SetAlignment(C.Align);
    F.SetOffsetX(C.DX);
    F.SetOffsetY(C.DY);
    EXPECT_TRUE(F.FillCanvas(T->Canvas(), {0, 0, 6, 6}, Gray)) << C.Mode;
    EXPECT_EQ(Extent(T.get(), Red), C.RedExtent) << C.Mode << " " << C.Align;
    EXPECT_EQ(CountOf(T.get(), Gray), C.GrayCount) << C.Mode;
    // Nothing outside the rectangle.
    EXPECT_EQ(CountOf(T.get(), Blue), 64 - 36) << C.Mode;
  }
}

TEST(VLKFillObject, GradientPictureAndPatternStyles) {
  TVLKFillObject F(nullptr);
  auto Pic = Canvas(2, 2, Red);
  // A gradient covers exactly the rectangle.
  F.SetStyle(sfGradient);
  F.Gradient()->SetColor(Red);
  F.Gradient()->SetEndColor(Blue);
  auto G = Canvas(6, 6, Lime);
  EXPECT_TRUE(F.FillCanvas(G->Canvas(), {1, 1, 5, 5}, Gray));
  EXPECT_EQ(CountOf(G.get(), Lime), 36 - 16);
  // A picture is stretched for tmNone and tmStretch; other modes paint nothing but report true.
  F.SetStyle(sfPng);
  F.Png()->Bitmap()->SetSize(2, 2);
  F.Png()->Bitmap()->Canvas()->Brush()->SetColor(Red);
  F.Png()->Bitmap()->Canvas()->FillRect({0, 0, 2, 2});
  struct Case {
    TVLKTileMode Mode;
    Integer Reds;
  } Cases[] = {{tmNone, 16}, {tmStretch, 16}, {tmTile, 0}, {tmCenter, 0}};
  for (const Case& C : Cases) {
    auto T = Canvas(6, 6, Lime);
    F.SetTileMode(C.Mode);
    EXPECT_TRUE(F.FillCanvas(T->Canvas(), {1, 1, 5, 5}, Gray));
    EXPECT_EQ(CountOf(T.get(), Red), C.Reds) << C.Mode;
    EXPECT_EQ(Extent(T.get(), Red), (C.Reds ? TRect{1, 1, 5, 5} : TRect{})) << C.Mode;
  }
  // A pattern covers the rectangle; without a pattern the canvas's own brush fills it.
  F.SetStyle(sfBrushBitmap);
  F.SetBitmap(Pic.get());
  auto P = Canvas(6, 6, Lime);
  EXPECT_TRUE(F.FillCanvas(P->Canvas(), {1, 1, 5, 5}, Gray));
  EXPECT_EQ(Extent(P.get(), Red), (TRect{1, 1, 5, 5}));
  EXPECT_EQ(CountOf(P.get(), Red), 16);
  F.SetBitmap(nullptr);
  auto Q = Canvas(6, 6, Lime);
  Q->Canvas()->Brush()->SetColor(Blue);
  EXPECT_TRUE(F.FillCanvas(Q->Canvas(), {1, 1, 5, 5}, Gray));
  EXPECT_EQ(CountOf(Q.get(), Blue), 16);
}

TEST(VLKFillObject, ClipFillKeepsToTheRectangle) {
  TVLKFillObject F(nullptr);
  F.SetStyle(sfBitmap);
  F.SetTileMode(tmTile);
  auto Pic = Canvas(4, 4, Red);
  F.SetBitmap(Pic.get());
  auto T = Canvas(8, 8, Blue);
  EXPECT_TRUE(F.ClipFill(T->Canvas(), {0, 0, 3, 3}, Gray, 0));
  EXPECT_EQ(Extent(T.get(), Red), (TRect{0, 0, 3, 3}));
}

TEST(VLKFillObject, TransparentTable) {
  struct Case {
    TVLKFillStyle Style;
    TVLKTileMode Mode;
    TBrushStyle Brush;
    bool FillInner;
    bool Transparent;
  } Cases[] = {
      {sfNone, tmTile, bsSolid, true, true},          {sfBrush, tmTile, bsSolid, false, false},
      {sfBrush, tmTile, bsCross, false, true},        {sfBrush, tmTile, bsCross, true, false},
      {sfBitmap, tmNone, bsSolid, false, true},       {sfBitmap, tmCenter, bsSolid, true, false},
      {sfBitmapList, tmCenter, bsSolid, false, true}, {sfBitmap, tmTile, bsSolid, false, false},
      {sfGradient, tmNone, bsSolid, false, false}};
  for (const Case& C : Cases) {
    TVLKFillObject F(nullptr);
    F.SetStyle(C.Style);
    F.SetTileMode(C.Mode);
    F.Brush()->SetStyle(C.Brush);
    F.SetOptions(C.FillInner ? TVLKFillOptions{foFillInner} : TVLKFillOptions{});
    EXPECT_EQ(F.Transparent(), C.Transparent) << C.Style << " " << C.Mode;
  }
  TVLKFillObject F(nullptr);
  EXPECT_TRUE(F.Transparent());
  EXPECT_TRUE(F.Empty());
  EXPECT_EQ(F.GetSetStr(), u"(None)");
  F.SetStyle(sfGradient);
  EXPECT_EQ(F.GetSetStr(), u"(Gradient)");
  EXPECT_TRUE(F.SizeDependent());
  F.SetStyle(sfBitmap);
  EXPECT_TRUE(F.Empty());
  EXPECT_FALSE(F.SizeDependent());  // tiled
}

TEST(VLKFillObject, PlacementNotifiesOnlyWhereItShows) {
  TVLKFillObject F(nullptr);
  int Changes = 0;
  F.SetOnChange([&](TObject*) { ++Changes; });
  F.SetStyle(sfBrush);
  EXPECT_EQ(Changes, 1);
  F.SetStyle(sfBrush);
  F.SetAlignment(agCenter);
  F.SetOffsetX(3);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(F.OffsetX(), 3);
  F.SetStyle(sfBitmap);
  F.SetTileMode(tmNone);
  Changes = 0;
  F.SetAlignment(agBottomLeft);
  F.SetOffsetY(2);
  F.Brush()->SetColor(Red);  // the brush is wired to the fill
  F.SetAlphaLevel(10);
  EXPECT_EQ(Changes, 4);
}

TEST(VLKFillObject, CopyCarriesEverySetting) {
  TVLKFillObject A(nullptr), B(nullptr);
  auto Pic = Canvas(3, 2, Red);
  A.SetBitmap(Pic.get());
  A.SetListBitmap(Pic.get());
  A.Png()->Bitmap()->SetSize(5, 5);
  A.SetStyle(sfPng);
  A.SetTileMode(tmStretch);
  A.SetAlignment(agBottomRight);
  A.SetOffsetX(4);
  A.SetOffsetY(-2);
  A.SetAlphaLevel(77);
  A.SetOptions({foQuickDraw});
  A.Brush()->SetColor(Lime);
  A.Gradient()->SetEndColor(Red);
  int Changes = 0;
  B.SetOnChange([&](TObject*) { ++Changes; });
  B.Assign(&A);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(B.Style(), sfPng);
  EXPECT_EQ(B.TileMode(), tmStretch);
  EXPECT_EQ(B.Alignment(), agBottomRight);
  EXPECT_EQ(B.OffsetX(), 4);
  EXPECT_EQ(B.OffsetY(), -2);
  EXPECT_EQ(B.AlphaLevel(), 77);
  EXPECT_TRUE(B.Options() == TVLKFillOptions{foQuickDraw});
  EXPECT_EQ(B.Brush()->Color(), Lime);
  EXPECT_EQ(B.Gradient()->EndColor(), Red);
  EXPECT_EQ(B.Bitmap()->Width(), 3);
  EXPECT_EQ(B.ListBitmap()->Width(), 3);
  EXPECT_EQ(B.Png()->Width(), 5);
  // The base copy from a plain shape fill copies the shape.
  TVLKShapeFill S(nullptr);
  S.SetStyle(sfGradient);
  B.Assign(&S);
  EXPECT_EQ(B.Style(), sfGradient);
}

// ---- Bevel ------------------------------------------------------------------------------------

TEST(VLKBevel, ThicknessPerMode) {
  using S = TVLKBevelStyle;
  struct Case {
    TVLKBevelMode Mode;
    S Outer, Inner;
    Byte WOuter, WInner, Border, Space;
    TVLKFrameSides Sides;
    bool Support;
    Integer Ext, ExtRight;
  } Cases[] = {
      {bmCustom, S::bvNone, S::bvNone, 1, 1, 0, 0, {fsTop}, false, 0, 0},
      {bmCustom, S::bvFrameRaised, S::bvLowered, 1, 1, 0, 0, {fsTop}, false, 3, 3},
      {bmCustom, S::bvRaised, S::bvNone, 3, 1, 2, 1, {fsTop}, false, 6, 6},
      {bmCustom, S::bvShadow, S::bvShadow, 4, 2, 0, 1, {fsTop}, false, 3, 7},
      {bmStandard, S::bvNone, S::bvNone, 1, 1, 0, 0, {fsTop}, false, 1, 1},  // lsSingleLowered
      {bmStandard, S::bvNone, S::bvNone, 1, 1, 0, 2, {fsTop}, false, 3, 3},
      {bmEdge, S::bvNone, S::bvNone, 1, 1, 0, 0, {fsBottom}, false, 2, 2},
      {bmEdge, S::bvNone, S::bvNone, 1, 1, 0, 1, {}, false, 1, 1},
      {bmWindows, S::bvNone, S::bvNone, 1, 1, 0, 1, {fsTop}, false, 3, 3},
      {bmWindows, S::bvNone, S::bvNone, 1, 1, 0, 1, {fsTop}, true, 0, 0},
  };
  for (const Case& C : Cases) {
    TVLKBevel B(nullptr);
    B.SetBevelStyleOuter(C.Outer);
    B.SetBevelStyleInner(C.Inner);
    B.SetBevelWidthOuter(C.WOuter);
    B.SetBevelWidthInner(C.WInner);
    B.SetBorderWidth(C.Border);
    B.SetBorderSpace(C.Space);
    B.SetBorderSides(C.Sides);
    B.SetSupportWindowsMode(C.Support);
    B.SetMode(C.Mode);
    EXPECT_EQ(B.BevelExtend(), C.Ext) << StringToUtf8(B.GetSetStr());
    EXPECT_EQ(B.BevelExtendRight(), C.ExtRight) << StringToUtf8(B.GetSetStr());
  }
}

TEST(VLKBevel, ClientAndPaintedRectangles) {
  TVLKBevel B(nullptr);
  auto T = Canvas(10, 10, Blue);
  // Default: nothing drawn, rectangles unchanged.
  EXPECT_EQ(B.ClientRect({0, 0, 10, 10}), (TRect{0, 0, 10, 10}));
  EXPECT_EQ(B.PaintBevel(T->Canvas(), {0, 0, 10, 10}, false), (TRect{0, 0, 10, 10}));
  EXPECT_EQ(CountOf(T.get(), Blue), 100);
  // An edge on the bottom only: the result loses its bottom 2 pixels, the extent is 2 all round.
  B.SetMode(bmEdge);
  B.SetBorderSides({fsBottom});
  EXPECT_EQ(B.PaintBevel(T->Canvas(), {0, 0, 10, 10}, true), (TRect{0, 0, 10, 8}));
  EXPECT_EQ(B.ClientRect({0, 0, 10, 10}), (TRect{2, 2, 8, 8}));
  // A shadow bevel: left and top by inner width + space, right and bottom by both widths too.
  B.SetMode(bmCustom);
  B.SetBevelStyleOuter(bvShadow);
  B.SetBevelWidthInner(1);
  B.SetBevelWidthOuter(3);
  EXPECT_EQ(B.ClientRect({0, 0, 10, 10}), (TRect{1, 1, 6, 6}));
}

TEST(VLKBevel, BorderRingsArePaintedUnlessTransparent) {
  TVLKBevel B(nullptr);
  B.SetBorderWidth(1);
  B.SetBorderSpace(1);
  B.SetBorderColor(Red);
  auto T = Canvas(6, 6, Blue);
  EXPECT_EQ(B.PaintBevel(T->Canvas(), {0, 0, 6, 6}, true), (TRect{2, 2, 4, 4}));
  EXPECT_EQ(CountOf(T.get(), Blue), 36);
  EXPECT_EQ(B.PaintBevel(T->Canvas(), {0, 0, 6, 6}, false), (TRect{2, 2, 4, 4}));
  // Two one-pixel rings of the border colour, the inside untouched.
  EXPECT_EQ(CountOf(T.get(), Red), 20 + 12);
  EXPECT_EQ(Extent(T.get(), Blue), (TRect{2, 2, 4, 4}));
}

TEST(VLKBevel, ShadowCouplingAndNotifications) {
  TVLKBevel B(nullptr);
  int Changes = 0;
  bool SawModeChanging = false;
  B.SetOnChange([&](TObject*) {
    ++Changes;
    SawModeChanging = SawModeChanging || B.ModeChanging();
  });
  B.SetBevelStyleOuter(bvShadow);
  EXPECT_EQ(B.StyleInner(), bvShadow);
  B.SetBevelStyleInner(TVLKBevelStyle::bvLowered);
  EXPECT_EQ(B.StyleOuter(), TVLKBevelStyle::bvNone);
  EXPECT_EQ(B.StyleInner(), TVLKBevelStyle::bvLowered);
  B.SetBevelStyleInner(TVLKBevelStyle::bvLowered);  // same value: nothing
  EXPECT_EQ(Changes, 2);
  B.SetStyle(lsDoubleRaised);  // not in standard mode: stored, no notification
  EXPECT_EQ(Changes, 2);
  EXPECT_FALSE(SawModeChanging);
  B.SetMode(bmStandard);
  EXPECT_TRUE(SawModeChanging);
  EXPECT_FALSE(B.ModeChanging());
  EXPECT_EQ(B.BevelExtend(), 2);  // the stored standard style counts now
  B.SetBevelWidthInner(200);      // the width is held to 50
  EXPECT_EQ(B.WidthInner(), 50);
  TVLKBevel C(nullptr);
  C.Assign(&B);
  EXPECT_EQ(C.Mode(), bmStandard);
  EXPECT_EQ(C.StandardStyle(), lsDoubleRaised);
  EXPECT_EQ(C.BevelExtend(), 2);
  EXPECT_EQ(C.GetSetStr(), u"(Standard)");
}

}  // namespace

// The fill's pictures travel with a stored form: a four-colour bitmap and a PNG picture come back
// pixel for pixel, and the fill paints with them again.
TEST(VLKFillObject, PicturesTravelThroughTheComponentStream) {
  struct Case {
    const char* Name;
    TVLKFillStyle Style;
  };
  const TColor Colours[8] = {Red, Blue, Lime, Gray, Blue, Lime, Gray, Red};
  for (const Case& c : {Case{"bitmap", sfBitmap}, Case{"png", sfPng}}) {
    SCOPED_TRACE(c.Name);
    TFillHolder Out(nullptr), In(nullptr);
    TVLKFillObject* F = Out.Fill();
    TBitmap* Pic = c.Style == sfBitmap ? F->Bitmap() : F->Png()->Bitmap();
    Pic->SetPixelFormat(pf24bit);
    Pic->SetSize(4, 2);
    for (Integer I = 0; I < 8; ++I) Pic->Canvas()->SetPixels(I % 4, I / 4, Colours[I]);
    F->SetStyle(c.Style);
    F->SetTileMode(tmStretch);
    testsupport::StreamRoundTrip(&Out, &In);
    TVLKFillObject* G = In.Fill();
    EXPECT_EQ(G->Style(), c.Style);
    TBitmap* Back = c.Style == sfBitmap ? G->Bitmap() : G->Png()->Bitmap();
    ASSERT_EQ(Back->Width(), 4);
    ASSERT_EQ(Back->Height(), 2);
    for (Integer I = 0; I < 8; ++I)
      EXPECT_EQ(Back->Canvas()->Pixels(I % 4, I / 4), Colours[I]) << I;
    auto T = Canvas(4, 2, Blue);
    EXPECT_TRUE(G->FillCanvas(T->Canvas(), {0, 0, 4, 2}, Gray));
  }
}

// Pictures of every kind keep what they are through a stored form: their pixel format, their own
// alpha (a half-transparent and an opaque black pixel), and a fill painting a see-through pixel
// over white shows the white through it. A form written before PNG data was stored holds a
// bitmap file, which still reads.
TEST(VLKFillObject, StoredPicturesKeepTheirAlphaAndFormat) {
  struct Case {
    const char* Name;
    TPixelFormat Format;
    bool Alpha;
  } Cases[] = {{"24-bit", pf24bit, false}, {"8-bit", pf8bit, false}, {"32-bit alpha", pf32bit, true}};
  for (const Case& c : Cases)
    for (TVLKFillStyle Style : {sfBitmap, sfPng}) {
      SCOPED_TRACE(testing::Message() << c.Name << (Style == sfPng ? " png" : " bitmap"));
      TFillHolder Out(nullptr), In(nullptr);
      TVLKFillObject* F = Out.Fill();
      TBitmap* Pic = Style == sfBitmap ? F->Bitmap() : F->Png()->Bitmap();
      Pic->SetPixelFormat(c.Format);
      Pic->SetSize(4, 2);
      Pic->Canvas()->Brush()->SetColor(Red);
      Pic->Canvas()->FillRect({0, 0, 4, 2});
      Pic->Canvas()->SetPixels(1, 0, clBlack);
      if (c.Alpha) {
        *Pic->Image() = Pic->Image()->convertToFormat(QImage::Format_ARGB32);
        Pic->Image()->setPixel(0, 0, qRgba(0, 0, 0, 0));  // wholly see-through
        Pic->Image()->setPixel(2, 0, qRgba(0, 0, 255, 128));
      }
      F->SetStyle(Style);
      F->SetTileMode(tmStretch);
      testsupport::StreamRoundTrip(&Out, &In);
      TVLKFillObject* G = In.Fill();
      TBitmap* Back = Style == sfBitmap ? G->Bitmap() : G->Png()->Bitmap();
      ASSERT_EQ(Back->Width(), 4);
      EXPECT_EQ(Back->HasAlpha(), c.Alpha);
      // A PNG picture without alpha reads back at 24 bits: the depths a PNG file holds.
      EXPECT_EQ(Back->PixelFormat(), Style == sfPng && !c.Alpha ? pf24bit : c.Format);
      EXPECT_EQ(qAlpha(Back->Image()->pixel(1, 0)), 255);
      EXPECT_EQ(Back->Canvas()->Pixels(1, 0), clBlack);
      EXPECT_EQ(Back->Canvas()->Pixels(3, 1), Red);
      if (c.Alpha) {
        EXPECT_EQ(qAlpha(Back->Image()->pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(Back->Image()->pixel(2, 0)), 128);
      }
      auto T = Canvas(4, 2, clWhite);
      G->SetOptions(TVLKFillOptions{foGrUseBitmap});
      G->FillCanvas(T->Canvas(), {0, 0, 4, 2}, clWhite);
      EXPECT_EQ(T->Canvas()->Pixels(1, 0), clBlack);
      // A bitmap fill is drawn opaque; the PNG picture by its alpha.
      if (c.Alpha && Style == sfPng) EXPECT_EQ(T->Canvas()->Pixels(0, 0), clWhite);
    }
  // An older form: the bitmap file image under "Png.Data".
  TBitmap Old;
  Old.SetPixelFormat(pf24bit);
  Old.SetSize(2, 1);
  Old.Canvas()->SetPixels(1, 0, Blue);
  TMemoryStream M;
  Old.SaveToStream(&M);
  M.SetPosition(0);
  TBitmap Read;
  VLKReadPictureData(&M, &Read);
  ASSERT_EQ(Read.Width(), 2);
  EXPECT_EQ(Read.Canvas()->Pixels(1, 0), Blue);
}
