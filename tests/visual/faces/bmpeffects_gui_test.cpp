// The pixel operations and the effect objects on bitmaps of a few pixels, byte by byte: grey
// weights, flips in place and into another bitmap, the blend and its strength bounds, invert,
// brightness with its clipping, format checks, and the tint, buffer and summaries of the objects.
#include <gtest/gtest.h>

#include <QImage>

#include <array>

#include "ComponentStreams.h"
#include "ImgList.h"
#include "VLKContainer.h"
#include "VLKEffects.h"

namespace {

using Px = std::array<Byte, 4>;  // blue, green, red, fourth byte

// A W x H bitmap of the given format whose pixels are given row by row.
std::unique_ptr<TBitmap> Make(Integer W, Integer H, TPixelFormat F, const std::vector<Px>& Pixels) {
  auto B = std::make_unique<TBitmap>();
  B->SetSize(W, H);
  *B->Image() = B->Image()->convertToFormat(QImage::Format_ARGB32);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x) {
      const Px& P = Pixels[static_cast<std::size_t>(y * W + x)];
      std::copy(P.begin(), P.end(), B->Image()->scanLine(y) + 4 * x);
    }
  B->SetPixelFormat(F);
  return B;
}

std::unique_ptr<TBitmap> Solid(Integer W, Integer H, TPixelFormat F, Px P) {
  return Make(W, H, F, std::vector<Px>(static_cast<std::size_t>(W * H), P));
}

Px At(TBitmap* B, Integer x, Integer y) {
  const uchar* L = B->Image()->constScanLine(y) + 4 * x;
  return {L[0], L[1], L[2], L[3]};
}

std::vector<Px> All(TBitmap* B) {
  std::vector<Px> R;
  for (Integer y = 0; y < B->Height(); ++y)
    for (Integer x = 0; x < B->Width(); ++x) R.push_back(At(B, x, y));
  return R;
}

constexpr Px Red{0, 0, 255, 255}, Green{0, 255, 0, 255}, Blue{255, 0, 0, 255},
    White{255, 255, 255, 255}, Black{0, 0, 0, 255};

TEST(VLKBmpOps, GreyWeightsPerPixel) {
  struct Case {
    Px In;
    Byte Grey;
  } Cases[] = {{White, 254},
               {Black, 0},
               {Red, 76},
               {Green, 150},
               {Blue, 28},
               // Round(10 x 0.3) + Round(20 x 0.59) + Round(30 x 0.11) = 3 + 12 + 3
               {{30, 20, 10, 255}, 18},
               // Ties round to even: red 5 x 0.3 = 1.5, 15 -> 4.5, 95 -> 28.5, 175 -> 52.5,
               // 195 -> 58.5; green 50 x 0.59 = 29.5; blue 50 x 0.11 = 5.5.
               {{0, 0, 5, 255}, 2},
               {{0, 0, 15, 255}, 4},
               {{0, 0, 95, 255}, 28},
               {{0, 0, 175, 255}, 52},
               {{0, 0, 195, 255}, 58},
               {{0, 50, 0, 255}, 30},
               {{50, 0, 0, 255}, 6}};
  for (const Case& C : Cases) {
    auto B = Solid(1, 1, pf24bit, C.In);
    VLKBmpGrayScale(B.get(), {0, 0, 1, 1}, B.get(), {0, 0});
    EXPECT_EQ(At(B.get(), 0, 0), (Px{C.Grey, C.Grey, C.Grey, 255})) << int(C.Grey);
  }
}

TEST(VLKBmpOps, FlipsMirrorExactlyTheRectangle) {
  const Px A{1, 1, 1, 255}, B{2, 2, 2, 255}, C{3, 3, 3, 255}, D{4, 4, 4, 255}, E{5, 5, 5, 255};
  // A 2 x 2 flipped in place both ways ends rotated by 180 degrees.
  auto Sq = Make(2, 2, pf24bit, {A, B, C, D});
  VLKBmpFlipVertical(Sq.get(), {0, 0, 2, 2}, Sq.get(), {0, 0});
  VLKBmpFlipHorizontal(Sq.get(), {0, 0, 2, 2}, Sq.get(), {0, 0});
  EXPECT_EQ(All(Sq.get()), (std::vector<Px>{D, C, B, A}));
  // One row flipped vertically, one column horizontally: unchanged.
  auto Row = Make(3, 1, pf24bit, {A, B, C});
  VLKBmpFlipVertical(Row.get(), {0, 0, 3, 1}, Row.get(), {0, 0});
  EXPECT_EQ(All(Row.get()), (std::vector<Px>{A, B, C}));
  auto Col = Make(1, 3, pf24bit, {A, B, C});
  VLKBmpFlipHorizontal(Col.get(), {0, 0, 1, 3}, Col.get(), {0, 0});
  EXPECT_EQ(All(Col.get()), (std::vector<Px>{A, B, C}));
  // Five columns into another bitmap at (1, 0): every target column written, the middle one too;
  // the column outside the placement keeps its value.
  auto Src = Make(5, 1, pf24bit, {A, B, C, D, E});
  auto Dst = Solid(6, 1, pf24bit, White);
  VLKBmpFlipHorizontal(Src.get(), {0, 0, 5, 1}, Dst.get(), {1, 0});
  EXPECT_EQ(All(Dst.get()), (std::vector<Px>{White, E, D, C, B, A}));
  // Odd height in place: the middle row stays.
  auto Tall = Make(1, 3, pf24bit, {A, B, C});
  VLKBmpFlipVertical(Tall.get(), {0, 0, 1, 3}, Tall.get(), {0, 0});
  EXPECT_EQ(All(Tall.get()), (std::vector<Px>{C, B, A}));
  // A part of a bitmap: only the rectangle (columns 1..2) is mirrored.
  auto Part = Make(4, 1, pf24bit, {A, B, C, D});
  VLKBmpFlipHorizontal(Part.get(), {1, 0, 3, 1}, Part.get(), {1, 0});
  EXPECT_EQ(All(Part.get()), (std::vector<Px>{A, C, B, D}));
}

TEST(VLKBmpOps, InvertAndBrightnessPerByte) {
  auto B = Make(2, 1, pf24bit, {{0, 10, 250, 255}, {128, 255, 1, 255}});
  VLKBmpInvert(B.get(), {0, 0, 2, 1}, B.get(), {0, 0});
  EXPECT_EQ(All(B.get()), (std::vector<Px>{{255, 245, 5, 255}, {127, 0, 254, 255}}));
  struct Case {
    SmallInt D;
    Px Expected;
  } Cases[] = {{10, {10, 20, 255, 255}},  // 250 + 10 held at 255
               {-20, {0, 0, 230, 255}},   // 10 - 20 held at 0
               {255, {255, 255, 255, 255}},
               {-255, {0, 0, 0, 255}},
               {300, {255, 255, 255, 255}}};  // beyond the range: taken as 255
  for (const Case& C : Cases) {
    auto P = Solid(1, 1, pf24bit, {0, 10, 250, 255});
    VLKBMPBrightness(P.get(), {0, 0, 1, 1}, P.get(), C.D, {0, 0});
    EXPECT_EQ(At(P.get(), 0, 0), C.Expected) << C.D;
  }
}

TEST(VLKBmpOps, WrittenAreaIsClippedToBothBitmaps) {
  // A target smaller than the rectangle receives the part that fits.
  auto Src = Solid(4, 4, pf24bit, Black);
  auto Small = Solid(2, 2, pf24bit, {9, 9, 9, 255});
  VLKBMPBrightness(Src.get(), {0, 0, 4, 4}, Small.get(), 255, {1, 1});
  EXPECT_EQ(All(Small.get()),
            (std::vector<Px>{{9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 255}, White}));
  // A rectangle reaching past the source reads and writes only the pixels inside both bitmaps.
  const Px Seven{7, 7, 7, 255};
  auto S = Solid(2, 2, pf24bit, White);
  auto T = Solid(2, 2, pf24bit, Seven);
  VLKBmpInvert(S.get(), {1, 1, 5, 5}, T.get(), {0, 0});  // only source (1, 1) exists
  EXPECT_EQ(All(T.get()), (std::vector<Px>{Black, Seven, Seven, Seven}));
  auto T2 = Solid(2, 2, pf24bit, Seven);
  VLKBmpInvert(S.get(), {-1, -1, 1, 1}, T2.get(), {0, 0});  // only source (0, 0) exists
  EXPECT_EQ(All(T2.get()), (std::vector<Px>{Seven, Seven, Seven, Black}));
  auto T3 = Solid(2, 2, pf24bit, Seven);
  VLKBmpGrayScale(S.get(), {0, 0, 2, 2}, T3.get(), {-1, 1});  // only source (1, 0) lands
  EXPECT_EQ(All(T3.get()), (std::vector<Px>{Seven, Seven, {254, 254, 254, 255}, Seven}));
  // A flip mirrors the whole rectangle; of its pixels only those inside both bitmaps move.
  const Px A{1, 1, 1, 255}, B{2, 2, 2, 255};
  auto Two = Make(2, 1, pf24bit, {A, B});
  auto Four = Solid(3, 1, pf24bit, Seven);
  VLKBmpFlipHorizontal(Two.get(), {-1, 0, 3, 1}, Four.get(), {0, 0});
  EXPECT_EQ(All(Four.get()), (std::vector<Px>{Seven, B, A}));
}

TEST(VLKBmpOps, ThirtyTwoBitTargetKeepsItsFourthByte) {
  const Px In{10, 100, 200, 0x40};
  auto Src = Solid(1, 1, pf32bit, In);
  auto Other = Solid(1, 1, pf32bit, {110, 0, 100, 0x90});
  auto Check = [&](auto Op, Px Expected) {
    auto T = Solid(1, 1, pf32bit, {1, 2, 3, 0x33});
    Op(T.get());
    EXPECT_EQ(At(T.get(), 0, 0), Expected);
  };
  Check(
      [&](TBitmap* T) {
        VLKBmpGrayScale(Src.get(), {0, 0, 1, 1}, T, {0, 0});
      },
      {120, 120, 120, 0x33});  // 60 + 59 + 1 (Round(1.1))
  Check(
      [&](TBitmap* T) {
        VLKBmpInvert(Src.get(), {0, 0, 1, 1}, T, {0, 0});
      },
      {245, 155, 55, 0x33});
  Check(
      [&](TBitmap* T) {
        VLKBMPBrightness(Src.get(), {0, 0, 1, 1}, T, 60, {0, 0});
      },
      {70, 160, 255, 0x33});
  Check(
      [&](TBitmap* T) {
        VLKBmpAlphaBlend(Src.get(), Other.get(), {0, 0, 1, 1}, {0, 0}, T, 0.5f, {0, 0});
      },
      {60, 50, 150, 0x33});
}

TEST(VLKBmpOps, BlendWeightsRoundTiesToEvenAndSaturateOutsideTheRange) {
  auto A = Make(3, 1, pf24bit, {{200, 101, 103, 255}, {0, 255, 10, 255}, {50, 50, 50, 255}});
  auto B = Make(3, 1, pf24bit, {{100, 100, 100, 255}, {255, 0, 20, 255}, {50, 50, 50, 255}});
  struct Case {
    float S;
    std::vector<Px> Expected;
  } Cases[] = {
      // 100 + Round(100 / 2); 100 + Round(0.5) = 100 (tie to even); 100 + Round(1.5) = 102
      // 255 + Round(-127.5) = 127; 0 + Round(127.5) = 128; 20 + Round(-5) = 15
      {0.5f, {{150, 100, 102, 255}, {127, 128, 15, 255}, {50, 50, 50, 255}}},
      {1.0f, All(A.get())},
      {0.0f, All(B.get())},
      // Outside 0..1 the strength is used as it is and each byte saturates instead of wrapping:
      // 100 + 200 -> 255, 100 + 2, 100 + 6; 255 - 510 -> 0, 0 + 510 -> 255, 20 - 20.
      {2.0f, {{255, 102, 106, 255}, {0, 255, 0, 255}, {50, 50, 50, 255}}},
      // 100 - 100, 100 - 1, 100 - 3; 255 + 255 -> 255, 0 - 255 -> 0, 20 + 10.
      {-1.0f, {{0, 99, 97, 255}, {255, 0, 30, 255}, {50, 50, 50, 255}}},
  };
  for (const Case& C : Cases) {
    auto T = Solid(3, 1, pf24bit, Black);
    VLKBmpAlphaBlend(A.get(), B.get(), {0, 0, 3, 1}, {0, 0}, T.get(), C.S, {0, 0});
    EXPECT_EQ(All(T.get()), C.Expected) << C.S;
  }
  // The second source is read at its own point.
  auto Wide = Make(2, 1, pf24bit, {Black, White});
  auto T = Solid(1, 1, pf24bit, Black);
  VLKBmpAlphaBlend(Wide.get(), Wide.get(), {0, 0, 1, 1}, {1, 0}, T.get(), 0.0f, {0, 0});
  EXPECT_EQ(At(T.get(), 0, 0), White);
}

TEST(VLKBmpOps, BlendRefusesWrongFormatsBeforeWriting) {
  auto Ok = Solid(1, 1, pf24bit, White);
  auto Ok32 = Solid(1, 1, pf32bit, White);
  auto Bits8 = Solid(1, 1, pf8bit, White);
  struct Case {
    TBitmap *A, *B, *T;
    const char* Message;
  } Cases[] = {{Bits8.get(), Ok.get(), Ok.get(), "Wrong PixelFormat in Source 1 bitmap!"},
               {Ok.get(), Bits8.get(), Ok.get(), "Wrong PixelFormat in Source 2 bitmap!"},
               {Ok.get(), Ok.get(), Bits8.get(), "Wrong PixelFormat in Target bitmap!"},
               // Both sources are stepped alike, so they must be stored alike.
               {Ok.get(), Ok32.get(), Ok.get(), "Wrong PixelFormat in Source 2 bitmap!"}};
  for (const Case& C : Cases) {
    auto Target = Solid(1, 1, pf24bit, Black);
    TBitmap* T = C.T == Ok.get() ? Target.get() : C.T;
    try {
      VLKBmpAlphaBlend(C.A, C.B, {0, 0, 1, 1}, {0, 0}, T, 0.5f, {0, 0});
      ADD_FAILURE() << "no error: " << C.Message;
    } catch (const EVLKWrongPixelFormat& E) {
      EXPECT_EQ(E.Message(), S(C.Message));
    }
    EXPECT_EQ(At(Target.get(), 0, 0), Black);
  }
}

TEST(VLKBmpOps, OtherFormatsAreCopiedWhole) {
  using Op = std::function<void(TBitmap*, TBitmap*)>;
  const Op Ops[] = {[](TBitmap* S, TBitmap* T) {
                      VLKBmpGrayScale(S, {0, 0, 1, 1}, T, {0, 0});
                    },
                    [](TBitmap* S, TBitmap* T) {
                      VLKBmpFlipVertical(S, {0, 0, 1, 1}, T, {0, 0});
                    },
                    [](TBitmap* S, TBitmap* T) {
                      VLKBmpFlipHorizontal(S, {0, 0, 1, 1}, T, {0, 0});
                    },
                    [](TBitmap* S, TBitmap* T) {
                      VLKBmpInvert(S, {0, 0, 1, 1}, T, {0, 0});
                    },
                    [](TBitmap* S, TBitmap* T) {
                      VLKBMPBrightness(S, {0, 0, 1, 1}, T, 50, {0, 0});
                    }};
  for (const Op& F : Ops) {
    auto S = Make(2, 1, pf8bit, {{1, 2, 3, 255}, {4, 5, 6, 255}});
    auto T = Solid(3, 3, pf24bit, Black);
    F(S.get(), T.get());
    EXPECT_EQ(T->PixelFormat(), pf8bit);
    EXPECT_EQ(All(T.get()), All(S.get()));
  }
  // A true-colour source makes the target take its format.
  auto S = Solid(1, 1, pf32bit, White);
  auto T = Solid(1, 1, pf24bit, Black);
  VLKBmpInvert(S.get(), {0, 0, 1, 1}, T.get(), {0, 0});
  EXPECT_EQ(T->PixelFormat(), pf32bit);
}

// ---- Alpha object -----------------------------------------------------------------------------

TEST(VLKAlphaObject, EnabledSummaryAndStrengthBounds) {
  TVLKAlphaObject A(nullptr);
  EXPECT_FALSE(A.Enabled());
  EXPECT_EQ(A.GetSetStr(), u"(Disabled)");
  EXPECT_FLOAT_EQ(A.Strength(), 0.6f);
  A.FillObject()->SetStyle(sfGradient);
  EXPECT_TRUE(A.Enabled());
  EXPECT_EQ(A.GetSetStr(), u"(Grad, Strength: 0.600)");
  A.FillObject()->SetStyle(sfBrushBitmap);
  EXPECT_EQ(A.GetSetStr(), u"(, Strength: 0.600)");
  A.FillObject()->SetStyle(sfBitmapList);
  EXPECT_EQ(A.GetSetStr(), u"(Bmp, Strength: 0.600)");
  A.SetStrength(1.0f);
  EXPECT_FALSE(A.Enabled());
  int Changes = 0;
  A.SetOnChange([&](TObject*) { ++Changes; });
  A.SetStrength(7.0f);  // any value is kept
  EXPECT_FLOAT_EQ(A.Strength(), 7.0f);
  A.SetStrength(-0.5f);
  EXPECT_FLOAT_EQ(A.Strength(), -0.5f);
  A.SetStrength(-0.5f);  // the same: no change
  EXPECT_EQ(Changes, 2);
  A.FillObject()->SetStyle(sfBrush);  // the fill's changes reach the owner
  EXPECT_EQ(Changes, 3);
}

TEST(VLKAlphaObject, TintBlendsTheFillOverThePicture) {
  TVLKAlphaObject A(nullptr);
  auto T = Make(2, 1, pf24bit, {{200, 100, 0, 255}, {0, 0, 0, 255}});
  A.AlphaBlend(T.get());  // no fill: nothing
  EXPECT_EQ(At(T.get(), 0, 0), (Px{200, 100, 0, 255}));
  A.FillObject()->SetStyle(sfBrush);
  A.FillObject()->Brush()->SetColor(clWhite);
  A.SetStrength(0.5f);
  A.AlphaBlend(T.get());
  // 255 + Round(-27.5) = 227 (ties to even); 255 + Round(-77.5) = 177; 255 + Round(-127.5) = 127
  EXPECT_EQ(All(T.get()), (std::vector<Px>{{227, 177, 127, 255}, {127, 127, 127, 255}}));
}

// A copy carries the list bitmap the source's fill shows: one its user set without a list, one
// taken from a valid item, none for an index outside the list.
TEST(VLKAlphaObject, CopyKeepsTheListBitmap) {
  TCustomImageList List(nullptr);
  List.SetSize(2, 2);
  auto Pic = Solid(2, 2, pf24bit, Red);
  List.Add(Pic.get(), nullptr);
  auto Own = Solid(3, 1, pf24bit, Blue);
  struct Case {
    const char* Name;
    TCustomImageList* List;
    Integer Index;
    Integer Width;
  } Cases[] = {{"no list, own bitmap", nullptr, 0, 3},
               {"valid item", &List, 0, 2},
               {"index outside the list", &List, 5, 0}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TVLKAlphaObject A(nullptr);
    A.SetImageList(C.List);
    A.SetImageIndex(C.Index);
    if (!C.List) A.FillObject()->SetListBitmap(Own.get());
    ASSERT_EQ(A.FillObject()->ListBitmap()->Width(), C.Width);
    TVLKAlphaObject Copy(nullptr);
    Copy.Assign(&A);
    EXPECT_EQ(Copy.FillObject()->ListBitmap()->Width(), C.Width);
    if (C.Width > 0)
      EXPECT_EQ(All(Copy.FillObject()->ListBitmap()), All(A.FillObject()->ListBitmap()));
  }
}

TEST(VLKAlphaObject, ImageListIsLinkedAndNeverLeftDangling) {
  auto List = std::make_unique<TCustomImageList>(nullptr);
  List->SetSize(2, 2);
  auto Pic = Solid(2, 2, pf24bit, Red);
  List->Add(Pic.get(), nullptr);
  TVLKAlphaObject A(nullptr);
  A.SetImageList(List.get());
  EXPECT_FALSE(A.IMLEmpty());
  EXPECT_EQ(A.FillObject()->ListBitmap()->Width(), 2);
  TVLKAlphaObject Copy(nullptr);
  Copy.Assign(&A);
  EXPECT_EQ(Copy.ImageList(), List.get());
  // The copy is linked too: a change of the list reaches it.
  Copy.FillObject()->SetListBitmap(nullptr);
  List->Add(Pic.get(), nullptr);
  EXPECT_EQ(Copy.FillObject()->ListBitmap()->Width(), 2);
  // An image index outside the list empties the list bitmap.
  A.SetImageIndex(5);
  EXPECT_TRUE(A.IMLEmpty());
  EXPECT_TRUE(A.FillObject()->ListBitmap()->Empty());
  List.reset();
  EXPECT_EQ(A.ImageList(), nullptr);
  EXPECT_EQ(Copy.ImageList(), nullptr);
  Copy.SetImageIndex(0);  // would read the freed list
  EXPECT_TRUE(Copy.IMLEmpty());
}

TEST(VLKAlphaObject, GlobalListIsStreamedByItsIdentifier) {
  auto Stream = [](TVLKAlphaObject& A) {
    TMemoryStream M;
    {
      TWriter W(&M);
      W.WriteProperties(&A);
    }
    std::string Bytes(static_cast<std::size_t>(M.Size()), '\0');
    M.SetPosition(0);
    M.ReadBuffer(Bytes.data(), M.Size());
    return Bytes;
  };
  TVLKAlphaObject Global(nullptr);
  Global.SetImageList(VLKContainer->ImageList());
  Global.SetStrength(0.5f);
  const std::string Bytes = Stream(Global);
  EXPECT_NE(Bytes.find("Internal"), std::string::npos);
  EXPECT_NE(Bytes.find("VLKIML30"), std::string::npos);
  TMemoryStream M;
  M.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  M.SetPosition(0);
  TVLKAlphaObject Back(nullptr);
  {
    TReader R(&M);
    R.ReadProperties(&Back);
  }
  EXPECT_EQ(Back.ImageList(), VLKContainer->ImageList());
  EXPECT_FLOAT_EQ(Back.Strength(), 0.5f);
  // A list of one's own is no global identifier; the default strength is not written.
  TCustomImageList Own(nullptr);
  TVLKAlphaObject Plain(nullptr);
  Plain.SetImageList(&Own);
  const std::string PlainBytes = Stream(Plain);
  EXPECT_EQ(PlainBytes.find("Internal"), std::string::npos);
  EXPECT_EQ(PlainBytes.find("Strength"), std::string::npos);
  // A strength outside 0..1 is stored and read back as it is, a huge one too.
  for (float Value : {1.5f, -0.25f, 1e10f}) {
    Plain.SetStrength(Value);
    const std::string Strong = Stream(Plain);
    TMemoryStream S;
    S.WriteBuffer(Strong.data(), static_cast<Int64>(Strong.size()));
    S.SetPosition(0);
    TVLKAlphaObject StrongBack(nullptr);
    {
      TReader R(&S);
      R.ReadProperties(&StrongBack);
    }
    EXPECT_FLOAT_EQ(StrongBack.Strength(), Value);
  }
}

// ---- Effect object ----------------------------------------------------------------------------

TEST(VLKBitmapEffectObject, SummaryAndEnabled) {
  TVLKBitmapEffectObject E(nullptr);
  EXPECT_EQ(E.GetSetStr(), u"(Disabled)");
  EXPECT_FALSE(E.Enabled());
  E.SetFlipVertical(true);
  E.SetBrightness(-10);
  EXPECT_EQ(E.GetSetStr(), u"(FV, B)");
  EXPECT_TRUE(E.Enabled());
  E.AlphaBlend()->FillObject()->SetStyle(sfBrush);
  E.SetGrayScale(true);
  E.SetInvert(true);
  E.SetFlipHorizontal(true);
  EXPECT_EQ(E.GetSetStr(), u"(Alpha, FV, FH, GS, INV, B)");
}

TEST(VLKBitmapEffectObject, DrawAppliesEffectsInOrder) {
  TVLKBitmapEffectObject E(nullptr);
  E.SetFlipHorizontal(true);
  E.SetInvert(true);
  E.SetBrightness(5);
  auto T = Make(2, 1, pf24bit, {{10, 20, 30, 255}, {250, 251, 252, 255}});
  E.Draw(T.get());
  // flipped, then 255 - b, then + 5
  EXPECT_EQ(All(T.get()), (std::vector<Px>{{10, 9, 8, 255}, {250, 240, 230, 255}}));
}

TEST(VLKBitmapEffectObject, BufferReplaysUntilAChange) {
  TVLKBitmapEffectObject E(nullptr);
  E.SetInvert(true);
  E.SetBuffered(true);
  ASSERT_NE(E.BufferBitmap(), nullptr);
  auto First = Solid(1, 1, pf24bit, {10, 10, 10, 255});
  E.Draw(First.get());
  EXPECT_TRUE(E.BufferValid());
  EXPECT_EQ(At(First.get(), 0, 0), (Px{245, 245, 245, 255}));
  // A valid buffer is copied out whatever the target holds.
  auto Second = Solid(1, 1, pf24bit, {99, 99, 99, 255});
  E.Draw(Second.get());
  EXPECT_EQ(At(Second.get(), 0, 0), (Px{245, 245, 245, 255}));
  E.SetBrightness(1);  // any change: recomputed
  EXPECT_FALSE(E.BufferValid());
  auto Third = Solid(1, 1, pf24bit, {99, 99, 99, 255});
  E.Draw(Third.get());
  EXPECT_EQ(At(Third.get(), 0, 0), (Px{157, 157, 157, 255}));
  E.SetBuffered(false);
  EXPECT_EQ(E.BufferBitmap(), nullptr);
}

TEST(VLKBitmapEffectObject, CutRectShowsTheEffectOnlyInsideTheTargetRectangle) {
  TVLKBitmapEffectObject E(nullptr);
  E.SetInvert(true);
  auto Src = Solid(4, 1, pf24bit, {10, 10, 10, 255});
  auto T = Solid(4, 1, pf24bit, Black);
  E.DrawCutRect2(Src.get(), {0, 0, 4, 1}, T.get(), {1, 0, 3, 1});
  EXPECT_EQ(All(T.get()),
            (std::vector<Px>{
                {10, 10, 10, 255}, {245, 245, 245, 255}, {245, 245, 245, 255}, {10, 10, 10, 255}}));
  // With a white tint at strength 0.5 inside the rectangle only.
  E.SetInvert(false);
  E.AlphaBlend()->FillObject()->SetStyle(sfBrush);
  E.AlphaBlend()->FillObject()->Brush()->SetColor(clWhite);
  E.AlphaBlend()->SetStrength(0.5f);
  E.DrawCutRect2(Src.get(), {0, 0, 4, 1}, T.get(), {1, 0, 3, 1});
  // 255 + Round(-122.5) = 255 - 122 = 133 (tie to even)
  EXPECT_EQ(All(T.get()),
            (std::vector<Px>{
                {10, 10, 10, 255}, {133, 133, 133, 255}, {133, 133, 133, 255}, {10, 10, 10, 255}}));
}

TEST(VLKBitmapEffectObject, CopyingRenderersPlaceTheEffect) {
  const Px A{10, 10, 10, 255}, B{20, 20, 20, 255}, C{30, 30, 30, 255};
  const Px IA{245, 245, 245, 255}, IB{235, 235, 235, 255}, White{255, 255, 255, 255};
  TVLKBitmapEffectObject E(nullptr);
  E.SetInvert(true);
  auto Src = Make(3, 1, pf24bit, {A, B, C});
  {  // the whole source at (0, 0), then the effects on the whole target
    auto T = Solid(3, 1, pf24bit, Black);
    E.DrawCopy(Src.get(), T.get());
    EXPECT_EQ(All(T.get()), (std::vector<Px>{IA, IB, {225, 225, 225, 255}}));
  }
  {  // a part of the source at (0, 0); the effects still on the whole target
    auto T = Solid(2, 1, pf24bit, Black);
    E.DrawCopyFromRect(Src.get(), {1, 0, 2, 1}, T.get());
    EXPECT_EQ(All(T.get()), (std::vector<Px>{IB, White}));
  }
  {  // a part of the source at a point: only the copied area takes the effects
    auto T = Solid(3, 1, pf24bit, Black);
    E.DrawCopyRect(Src.get(), {0, 0, 2, 1}, T.get(), {1, 0});
    EXPECT_EQ(All(T.get()), (std::vector<Px>{Black, IA, IB}));
  }
  {  // the whole source, with the effect inside the target rectangle only
    auto T = Solid(3, 1, pf24bit, Black);
    E.DrawCutRect(Src.get(), {0, 0, 3, 1}, T.get(), {1, 0, 2, 1});
    EXPECT_EQ(All(T.get()), (std::vector<Px>{A, IB, C}));
  }
  // The alpha object's control blend: a part of the background, tinted, drawn elsewhere.
  TVLKAlphaObject Tint(nullptr);
  Tint.FillObject()->SetStyle(sfBrush);
  Tint.FillObject()->Brush()->SetColor(clWhite);
  Tint.SetStrength(0.5f);
  auto Back = Make(2, 1, pf24bit, {A, {200, 200, 200, 255}});
  auto T = Solid(2, 1, pf24bit, Black);
  Tint.ControlBlend(Back.get(), {1, 0, 2, 1}, {0, 0, 1, 1}, T->Canvas(), {0, 0, 1, 1});
  EXPECT_EQ(All(T.get()), (std::vector<Px>{{227, 227, 227, 255}, Black}));  // 255 + Round(-27.5)
}

TEST(VLKBitmapEffectObject, CopyCarriesEverySetting) {
  TVLKBitmapEffectObject A(nullptr), B(nullptr);
  A.SetFlipVertical(true);
  A.SetGrayScale(true);
  A.SetBrightness(-7);
  A.SetBuffered(true);
  A.AlphaBlend()->SetStrength(0.25f);
  A.AlphaBlend()->FillObject()->SetStyle(sfGradient);
  B.Assign(&A);
  EXPECT_TRUE(B.FlipVertical());
  EXPECT_TRUE(B.GrayScale());
  EXPECT_FALSE(B.Invert());
  EXPECT_EQ(B.Brightness(), -7);
  EXPECT_TRUE(B.Buffered());
  EXPECT_NE(B.BufferBitmap(), nullptr);
  EXPECT_FLOAT_EQ(B.AlphaBlend()->Strength(), 0.25f);
  EXPECT_EQ(B.AlphaBlend()->FillObject()->Style(), sfGradient);
}

}  // namespace
