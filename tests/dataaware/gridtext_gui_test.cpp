// The grid unit's text routine and its shared bitmap: a colour the surface shows as itself is
// written straight onto the canvas; a colour a palette bitmap can only approximate goes through
// the shared true-colour bitmap, which lives from the first grid to the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "DA_Grid.h"
#include "Forms.h"

namespace {

// Counts the pixels of R on C that are neither Back nor the canvas's old background.
Integer InkPixels(TCanvas* C, const TRect& R, TColor Back) {
  Integer N = 0;
  for (Integer y = R.Top; y < R.Bottom; ++y)
    for (Integer x = R.Left; x < R.Right; ++x)
      if (C->Pixels(x, y) != Back) ++N;
  return N;
}

}  // namespace

TEST(GridText, SharedBitmapLivesFromTheFirstGridToTheLast) {
  Application->Initialize();
  const Integer Before = SharedDrawBitmapUsers();
  {
    auto A = std::make_unique<TDA_Grid>(nullptr);
    EXPECT_EQ(SharedDrawBitmapUsers(), Before + 1);
    ASSERT_NE(SharedDrawBitmap(), nullptr);
    const TBitmap* Shared = SharedDrawBitmap();
    {
      TDA_Grid B(nullptr);
      EXPECT_EQ(SharedDrawBitmapUsers(), Before + 2);
      EXPECT_EQ(SharedDrawBitmap(), Shared);  // one bitmap for all grids
    }
    EXPECT_EQ(SharedDrawBitmapUsers(), Before + 1);
    EXPECT_NE(SharedDrawBitmap(), nullptr);
  }
  EXPECT_EQ(SharedDrawBitmapUsers(), Before);
  if (Before == 0) {
    EXPECT_EQ(SharedDrawBitmap(), nullptr);
  }
  // Giving back more than was taken never goes below nothing.
  ReleaseBitmap();
  EXPECT_EQ(SharedDrawBitmapUsers(), 0);
}

// On a true-colour surface every colour is solid: the text goes out opaque at its aligned place.
// On a 16-colour bitmap, a brush colour outside the palette goes through the shared bitmap: the
// rectangle gets that exact colour (not the palette's nearest) and the text lands at the same
// aligned place as the direct path draws it.
TEST(GridText, DitheredColoursGoThroughTheSharedBitmap) {
  Application->Initialize();
  TDA_Grid Keeper(nullptr);  // holds the shared bitmap
  const TColor Odd = 0x00336699;  // no colour of the 16-colour palette
  ASSERT_NE(GetNearestColor(nullptr, Odd), TColor(0));
  EXPECT_EQ(GetNearestColor(nullptr, Odd), Odd);
  for (TAlignment A : {taLeftJustify, taRightJustify, taCenter}) {
    SCOPED_TRACE(static_cast<int>(A));
    TBitmap Direct, Palette;
    for (TBitmap* B : {&Direct, &Palette}) {
      B->SetSize(120, 20);
      B->Canvas()->Brush()->SetColor(clWhite);
      B->Canvas()->FillRect({0, 0, 120, 20});
      B->Canvas()->Brush()->SetColor(Odd);
      B->Canvas()->Font()->SetColor(clBlack);
    }
    Palette.SetPixelFormat(pf4bit);
    EXPECT_EQ(GetNearestColor(Direct.Canvas(), Odd), Odd);
    EXPECT_NE(GetNearestColor(Palette.Canvas(), Odd), Odd);
    const TRect R{10, 2, 110, 18};
    WriteText(Direct.Canvas(), R, 2, 1, u"Abc 123", A);
    WriteText(Palette.Canvas(), R, 2, 1, u"Abc 123", A);
    // The whole rectangle is painted, in the brush's own colour where there is no text.
    EXPECT_EQ(Palette.Canvas()->Pixels(R.Left, R.Top), Odd);
    EXPECT_EQ(Palette.Canvas()->Pixels(R.Right - 1, R.Bottom - 1), Odd);
    EXPECT_EQ(Palette.Canvas()->Pixels(R.Left - 1, R.Top), clWhite);  // nothing outside
    EXPECT_GT(InkPixels(Palette.Canvas(), R, Odd), 10);
    // The ink spans the same columns either way (same alignment and margins).
    auto Span = [&](TBitmap& B, Integer& First, Integer& Last) {
      First = R.Right;
      Last = R.Left - 1;
      for (Integer x = R.Left; x < R.Right; ++x)
        for (Integer y = R.Top; y < R.Bottom; ++y)
          if (B.Canvas()->Pixels(x, y) != Odd) {
            First = std::min(First, x);
            Last = std::max(Last, x);
          }
    };
    Integer DF, DL, PF, PL;
    Span(Direct, DF, DL);
    Span(Palette, PF, PL);
    EXPECT_NEAR(PF, DF, 1);
    EXPECT_NEAR(PL, DL, 1);
  }
}
