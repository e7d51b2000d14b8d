// Captions follow the control's reading order: under right-to-left reading a caption ending in a
// neutral character ("ab!") shows that character on the left, exactly as the left-to-right caption
// "!ab" looks; under left-to-right reading it stays where it is.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <string>
#include <vector>

#include "Forms.h"
#include "VLKLabels.h"
#include "VLKRadioGroup.h"
#include "VLKSpeedButton.h"

namespace {

struct ReadingOrder : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};

// The pixels a control of the kind shows with Caption under Mode, cut out of its form.
using TMakeControl = std::function<TControl*(TForm*)>;
QImage CaptionPixels(const TMakeControl& Make, const char16_t* Caption, TBiDiMode Mode) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 200, 100);
  TControl* C = Make(&F);
  C->SetBounds(10, 10, 120, 24);
  C->SetBiDiMode(Mode);
  C->SetText(Caption);
  F.Show();
  F.FlushPaint();
  const TPoint O = C->FormClientOrigin();
  return F.BackingImage()->copy(O.X, O.Y, C->Width(), C->Height());
}

TEST_F(ReadingOrder, CaptionsAreReadInTheControlsOrder) {
  struct Kind {
    const char* Name;
    TMakeControl Make;
  };
  const std::vector<Kind> Kinds{
      {"simple label",
       [](TForm* F) -> TControl* {
         auto* L = new TVLKSimpleLabel(F);
         L->SetAutoSize(false);
         L->SetParent(F);
         return L;
       }},
      {"glyph label",
       [](TForm* F) -> TControl* {
         auto* L = new TVLKGlyphLabel(F);
         L->SetAutoSize(false);
         L->SetParent(F);
         return L;
       }},
      {"speed button",
       [](TForm* F) -> TControl* {
         auto* B = new TVLKSpeedButton(F);
         B->SetParent(F);
         return B;
       }},
      {"radio button",
       [](TForm* F) -> TControl* {
         auto* R = new TVLKRadioButton(F);
         R->SetParent(F);
         return R;
       }},
  };
  // Every right-to-left mode reads right to left; only the alignment differs between them, and
  // a caption at the top left of a control sized for it shows none of that.
  const TBiDiMode RightToLeftModes[] = {bdRightToLeft, bdRightToLeftNoAlign,
                                        bdRightToLeftReadingOnly};
  for (const Kind& K : Kinds) {
    SCOPED_TRACE(K.Name);
    const QImage Mirrored = CaptionPixels(K.Make, u"!ab", bdLeftToRight);
    const QImage LeftToRight = CaptionPixels(K.Make, u"ab!", bdLeftToRight);
    EXPECT_NE(LeftToRight, Mirrored);  // the two texts look different at all
    for (TBiDiMode Mode : RightToLeftModes) {
      SCOPED_TRACE(static_cast<int>(Mode));
      EXPECT_TRUE(CaptionPixels(K.Make, u"ab!", Mode) == Mirrored) << "right-to-left reading not applied";
    }
    // A caption without neutral characters reads the same both ways.
    EXPECT_TRUE(CaptionPixels(K.Make, u"ab", bdRightToLeft) == CaptionPixels(K.Make, u"ab", bdLeftToRight));
  }
}

}  // namespace
