// The caption painters: the 3D passes (where each copy lands, in which colour), lines of rotated or
// letter-spaced text, measuring, the glyph/text arrangements and the focus rectangle, alignment,
// clipping within the caller's clip, and the canvas left as it was found.
#include <gtest/gtest.h>

#include "VLKGraphUtilsText.h"

namespace {

std::unique_ptr<TBitmap> Canvas(Integer W, Integer H) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  B->Canvas()->Brush()->SetColor(clWhite);
  B->Canvas()->FillRect({0, 0, W, H});
  B->Canvas()->Font()->SetName(u"DejaVu Sans");
  B->Canvas()->Font()->SetHeight(-16);
  B->Canvas()->Font()->SetColor(clBlack);
  return B;
}

std::vector<TPoint> PixelsOf(TBitmap* B, TColor C) {
  std::vector<TPoint> P;
  for (Integer Y = 0; Y < B->Height(); ++Y)
    for (Integer X = 0; X < B->Width(); ++X)
      if (B->Canvas()->Pixels(X, Y) == C) P.push_back({X, Y});
  return P;
}

bool SamePixels(TBitmap* A, TBitmap* B) {
  for (Integer Y = 0; Y < A->Height(); ++Y)
    for (Integer X = 0; X < A->Width(); ++X)
      if (A->Canvas()->Pixels(X, Y) != B->Canvas()->Pixels(X, Y)) return false;
  return true;
}

constexpr TColor Red = 0x0000FF, Blue = 0xFF0000;
constexpr UINT Flags = DT_SINGLELINE | DT_NOPREFIX;

}  // namespace

TEST(CaptionText, SunkenAndExtrudedCopiesLandWhereTheyShould) {
  // The plain text at the origin is the reference.
  auto Ref = Canvas(60, 30);
  TRect R{0, 0, 60, 30};
  VLKDrawTextExt(Ref->Canvas(), u"Hm", nullptr, R, Flags, {dtEnabled}, nullptr);
  std::vector<TPoint> Face = PixelsOf(Ref.get(), clBlack);
  ASSERT_FALSE(Face.empty());

  TVLK3DCaption Sunken(nullptr);
  Sunken.SetStyle(tdSunken);
  Sunken.SetLightColor(Red);
  auto S = Canvas(60, 30);
  VLKDrawTextExt(S->Canvas(), u"Hm", &Sunken, R, Flags, {dtEnabled}, nullptr);
  // The face at the origin; the light copy one pixel right and down where the face leaves room.
  for (TPoint P : Face) EXPECT_EQ(S->Canvas()->Pixels(P.X, P.Y), clBlack);
  std::vector<TPoint> Light = PixelsOf(S.get(), Red);
  ASSERT_FALSE(Light.empty());
  for (TPoint P : Light) EXPECT_EQ(Ref->Canvas()->Pixels(P.X - 1, P.Y - 1), clBlack);

  // Extruded towards the bottom left with depth 3: copies at (0, 4), (1, 3), (2, 2), the face
  // at (3, 1).
  TVLK3DCaption Ex(nullptr);
  Ex.SetStyle(tdExtrude);
  Ex.SetShadowDepth(3);
  Ex.SetShadowColor(Blue);
  Ex.SetOrientation(toBottomLeft);
  auto E = Canvas(60, 30);
  VLKDrawTextExt(E->Canvas(), u"Hm", &Ex, R, Flags, {dtEnabled}, nullptr);
  for (TPoint P : Face) EXPECT_EQ(E->Canvas()->Pixels(P.X + 3, P.Y + 1), clBlack);
  for (TPoint P : PixelsOf(E.get(), Blue)) {
    bool FromACopy = false;
    for (TPoint D : {TPoint{0, 4}, TPoint{1, 3}, TPoint{2, 2}})
      FromACopy = FromACopy || Ref->Canvas()->Pixels(P.X - D.X, P.Y - D.Y) == clBlack;
    EXPECT_TRUE(FromACopy) << P.X << "," << P.Y;
  }
  // The canvas's font colour and brush style are the caller's again.
  EXPECT_EQ(E->Canvas()->Font()->Color(), clBlack);
  EXPECT_EQ(E->Canvas()->Brush()->Style(), bsSolid);
}

TEST(CaptionText, LinesOfSpacedTextDropOnlyTheCarriageReturn) {
  TVLK3DCaption Spaced(nullptr);
  Spaced.SetTracing(2);
  TRect R{0, 0, 80, 60};
  auto CrLf = Canvas(80, 60), Lf = Canvas(80, 60), Plain = Canvas(80, 60);
  VLKDrawTextExt(CrLf->Canvas(), u"ab\r\ncd", &Spaced, R, 0, {dtEnabled}, nullptr);
  VLKDrawTextExt(Lf->Canvas(), u"ab\ncd", &Spaced, R, 0, {dtEnabled}, nullptr);
  EXPECT_TRUE(SamePixels(CrLf.get(), Lf.get()));
  // Without the break's CR the b is kept: "ab" alone draws the same first line.
  VLKDrawTextExt(Plain->Canvas(), u"ab", &Spaced, R, 0, {dtEnabled}, nullptr);
  Integer LineH = Plain->Canvas()->TextHeight(u"ab");
  for (Integer Y = 0; Y < LineH; ++Y)
    for (Integer X = 0; X < 80; ++X)
      EXPECT_EQ(Lf->Canvas()->Pixels(X, Y), Plain->Canvas()->Pixels(X, Y)) << X << "," << Y;
  EXPECT_EQ(Lf->Canvas()->TextCharacterExtra(), 0);
}

TEST(CaptionText, RotatedTextGivesTheFontBackAndClipsWithinTheCallersClip) {
  TVLKFxCaption Turned(nullptr);
  Turned.SetAngle(90);
  auto B = Canvas(60, 60);
  B->Canvas()->Font()->SetOrientation(0);
  // Measured first: the origin that keeps the turned text inside its box.
  TRect M{0, 0, 60, 0};
  VLKDrawTextCalc(u"Hm", &Turned, M, B->Canvas()->Font(), false, false, 0, Flags);
  EXPECT_GT(Turned.PosY(), 0);
  VLKDrawTextExt(B->Canvas(), u"Hm", &Turned, {0, 0, 60, 60}, Flags, {dtEnabled}, nullptr);
  EXPECT_EQ(B->Canvas()->Font()->Orientation(), 0);
  EXPECT_FALSE(PixelsOf(B.get(), clBlack).empty());

  auto C = Canvas(60, 30);
  C->Canvas()->IntersectClipRect({0, 0, 8, 30});  // the caller's clip
  TVLK3DCaption Plain(nullptr);
  TRect Only{4, 0, 60, 30};
  VLKDrawTextExt(C->Canvas(), u"HHHH", &Plain, {0, 0, 60, 30}, Flags, {dtEnabled, dtClip}, &Only);
  for (TPoint P : PixelsOf(C.get(), clBlack)) {
    EXPECT_GE(P.X, 4);
    EXPECT_LT(P.X, 8);
  }
  std::vector<TRect> After;
  ASSERT_TRUE(C->Canvas()->GetClipRects(After));
  EXPECT_EQ(After, std::vector<TRect>{(TRect{0, 0, 8, 30})});
}

TEST(CaptionText, Measuring) {
  TFont F;
  F.SetName(u"DejaVu Sans");
  F.SetHeight(-16);
  TRect Amp{0, 0, 100, 0}, Blank{0, 0, 100, 0}, Empty{0, 0, 100, 0};
  VLKDrawTextCalc(u"&", nullptr, Amp, &F, false, true, 0, 0);
  VLKDrawTextCalc(u" ", nullptr, Blank, &F, false, true, 0, 0);
  VLKDrawTextCalc(u"", nullptr, Empty, &F, false, false, 0, 0);
  EXPECT_EQ(Amp, Blank);
  EXPECT_EQ(Empty, Blank);
  // The effect depth and the border grow the size.
  TVLK3DCaption Shadow(nullptr);
  Shadow.SetStyle(tdShadow);
  Shadow.SetShadowDepth(3);
  TRect Plain{0, 0, 100, 0}, Deep{0, 0, 100, 0};
  VLKDrawTextCalc(u"Hm", nullptr, Plain, &F, false, false, 1, 0);
  VLKDrawTextCalc(u"Hm", &Shadow, Deep, &F, false, false, 1, 0);
  EXPECT_EQ(Deep.Right - Plain.Right, 3);
  EXPECT_EQ(Deep.Bottom - Plain.Bottom, 3);
  // An unrotated fx caption gets its origin at (0, 0), without a change notice.
  TVLKFxCaption Fx(nullptr);
  Fx.SetPosXY(7, 9);
  Integer Changes = 0;
  Fx.SetOnChange([&](TObject*) { ++Changes; });
  TRect M{0, 0, 100, 0};
  VLKDrawTextCalc(u"Hm", &Fx, M, &F, false, false, 0, 0);
  EXPECT_EQ(Fx.PosX(), 0);
  EXPECT_EQ(Fx.PosY(), 0);
  EXPECT_EQ(Changes, 0);
  // Rotated a quarter turn: the box turns too.
  Fx.SetAngle(90);
  TRect Rot{0, 0, 100, 0};
  VLKDrawTextCalc(u"Hmmm", &Fx, Rot, &F, false, false, 0, 0);
  EXPECT_GT(Rot.Bottom - Rot.Top, Rot.Right - Rot.Left);
  EXPECT_GT(VLKGet3DTextHeight(&Shadow, &F), VLKGet3DTextHeight(nullptr, &F));
}

TEST(CaptionLayout, AlignmentArrangementsAndFocus) {
  EXPECT_EQ(VLKAlignRect(agCenter, {0, 0, 10, 10}, {0, 0, 15, 10}), (TRect{2, 0, 12, 10}));
  EXPECT_EQ(VLKAlignRect(agBottomRight, {0, 0, 4, 4}, {10, 10, 20, 30}), (TRect{16, 26, 20, 30}));
  EXPECT_EQ(VLKConvertFocusStyle(fcGlyphText), TVLKDrawTextStyles{dtRectGlyphText});
  EXPECT_EQ(VLKConvertFocusStyle(fcControl), TVLKDrawTextStyles{});

  auto B = Canvas(200, 60);
  auto Glyph = Canvas(16, 16);
  TVLKGlyphTextLayout L(nullptr);
  struct Case {
    TVLKTextArrange Arr;
    Integer GlyphTopInBlock;
  } Cases[] = {{taLeftTop, 0}, {taRightTop, 1}};
  for (const auto& C : Cases) {
    L.SetAlignText2Glyph(C.Arr);
    TRect Src{0, 0, 16, 16};
    TVLKWhereRect W = VLKDrawTextAndGlyphExt(B->Canvas(), u"Text", nullptr, {0, 0, 200, 60},
                                             Glyph->Canvas(), Src, &L, false, false,
                                             TVLKGlyphTransp::Opaque(), {dtCalculate, dtAutoSize}, 0);
    EXPECT_EQ(W.GlyphRect.Top, C.GlyphTopInBlock) << C.Arr;
    TRect U{std::min(W.TextRect.Left, W.GlyphRect.Left), std::min(W.TextRect.Top, W.GlyphRect.Top),
            std::max(W.TextRect.Right, W.GlyphRect.Right),
            std::max(W.TextRect.Bottom, W.GlyphRect.Bottom)};
    EXPECT_EQ(W.CompleteRect, U);
    // Measuring: the union inflated by one and grown by one more.
    EXPECT_EQ(Src, (TRect{U.Left - 2, U.Top - 2, U.Right + 2, U.Bottom + 2}));
    EXPECT_TRUE(W.ArrowRect.IsEmpty());
  }
  // Measuring draws nothing.
  EXPECT_TRUE(PixelsOf(B.get(), clBlack).empty());
  // Drawn, with a glyph focus.
  L.SetAlignText2Glyph(taRight);
  TRect Src{0, 0, 16, 16};
  Glyph->Canvas()->Brush()->SetColor(Blue);
  Glyph->Canvas()->FillRect({0, 0, 16, 16});
  TVLKWhereRect W = VLKDrawTextAndGlyphExt(B->Canvas(), u"Text", nullptr, {0, 0, 200, 60},
                                           Glyph->Canvas(), Src, &L, false, false,
                                           TVLKGlyphTransp::Opaque(), {dtEnabled, dtRectGlyph}, 0);
  EXPECT_EQ(Src, W.GlyphRect);
  EXPECT_EQ(B->Canvas()->Pixels(W.GlyphRect.Left, W.GlyphRect.Top), Blue);
  EXPECT_FALSE(PixelsOf(B.get(), clBlack).empty());
  EXPECT_EQ(W.TextRect.Left, W.GlyphRect.Right + L.Spacing() + 1);
}

TEST(GlyphTransparency, AColourOnlyFromABitmapThatHasOne) {
  struct Case {
    bool Sized;
    TColor Transparent;
    bool Taken;
  };
  for (const Case& C : {Case{false, clFuchsia, false}, Case{true, clNone, false},
                        Case{true, clFuchsia, true}}) {
    SCOPED_TRACE(testing::Message() << "sized " << C.Sized << " colour " << C.Transparent);
    TBitmap B;
    if (C.Sized) B.SetSize(4, 4);
    B.SetTransparentColor(C.Transparent);
    TVLKGlyphTransp T = TVLKGlyphTransp::Opaque();
    EXPECT_EQ(VLKGlyphTranspTrySetColor(T, &B), C.Taken);
    EXPECT_EQ(T.Kind, C.Taken ? gtColor : gtOpaque);
    if (C.Taken) EXPECT_EQ(T.Color, clFuchsia);
  }
}
