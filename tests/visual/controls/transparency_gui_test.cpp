// A windowed control of the library switched between opaque and transparent while it is shown:
// the next paint shows its own colour or what its parent shows beneath it, pixel-checked, for a
// plain panel and a group box over a parent panel with a picture.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>

#include "Forms.h"
#include "VLKGroupBox.h"
#include "VLKPanels.h"

namespace {

struct TTransparencyFixture : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};
using VLKShownTransparency = TTransparencyFixture;

QRgb Rgb(TColor C) {
  const Cardinal V = static_cast<Cardinal>(ColorToRGB(C));
  return qRgb(V & 0xFF, (V >> 8) & 0xFF, (V >> 16) & 0xFF) & 0xFFFFFF;
}

TEST_F(VLKShownTransparency, AShownControlMadeTransparentShowsItsParentAtTheNextPaint) {
  struct Case {
    const char* Name;
    std::function<TVLKCustomControl*(TComponent*)> Make;
  } Cases[] = {{"panel", [](TComponent* O) { return new TVLKCustomPanel(O); }},
               {"group box", [](TComponent* O) { return new TVLKGroupBox(O); }}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.Name);
    auto List = std::make_unique<TImageList>(nullptr);
    List->SetSize(8, 8);
    TBitmap Red;
    Red.SetSize(8, 8);
    Red.Canvas()->Brush()->SetColor(clRed);
    Red.Canvas()->FillRect({0, 0, 8, 8});
    List->Add(&Red, nullptr);
    TForm F(nullptr);
    F.SetBounds(0, 0, 320, 220);
    auto* P = new TVLKCustomParentPanel(&F);
    P->SetParent(&F);
    P->SetBounds(5, 5, 150, 120);
    P->SetImageList(List.get());
    TVLKCustomControl* C = K.Make(&F);
    C->SetParent(P);
    C->SetBounds(10, 10, 80, 60);
    C->SetColor(clBlue);
    F.Show();
    F.FlushPaint();
    auto At = [&] {
      const TPoint O = C->FormClientOrigin();
      return F.BackingImage()->pixel(O.X + 40, O.Y + 30) & 0xFFFFFF;
    };
    EXPECT_EQ(At(), Rgb(clBlue));
    for (bool Transparent : {true, false, true}) {
      SCOPED_TRACE(Transparent);
      C->SetTransparent(Transparent);
      F.FlushPaint();
      EXPECT_EQ(At(), Rgb(Transparent ? clRed : clBlue));
    }
  }
}

}  // namespace
