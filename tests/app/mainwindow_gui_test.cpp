// The main window's column headings offscreen: 3D-caption labels of a fixed size in their places,
// and their picture (maroon ground; a title raised in its colour with its light edge, a number
// light and whole with a dark edge). The labels' own header stays out of the window's units, so
// they are read as controls and through their published properties.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <memory>
#include <string>

#include "Forms.h"
#include "PublishedProps.h"
#include "VLKLookObjects.h"
#include "VOredir.h"

namespace {

const String ShotDir = Utf8ToString(std::string(MORVELT_BINARY_DIR) + "/screenshots/");

QRgb Rgb(TColor C) {
  const Cardinal V = static_cast<Cardinal>(ColorToRGB(C));
  return qRgb(V & 0xFF, (V >> 8) & 0xFF, (V >> 16) & 0xFF) & 0xFFFFFF;
}

int CountPixels(TForm& F, TControl* Ctl, TColor C) {
  QImage* I = F.BackingImage();
  const TPoint O = Ctl->FormClientOrigin();
  int N = 0;
  for (Integer y = 0; y < Ctl->Height(); ++y)
    for (Integer x = 0; x < Ctl->Width(); ++x)
      if ((I->pixel(O.X + x, O.Y + y) & 0xFFFFFF) == Rgb(C)) ++N;
  return N;
}

// How much of the text a plain rendering of the caption paints (same font, same place, no
// effect) shows in the reading colour in the heading, at the best of a few pixels' placement:
// 1 when every glyph shows whole.
double WholeShare(TForm& F, TControl* Heading, TColor Reading) {
  const Integer W = Heading->Width(), H = Heading->Height();
  TBitmap Plain;
  Plain.SetSize(W, H);
  TCanvas* C = Plain.Canvas();
  C->Brush()->SetColor(clMaroon);
  C->FillRect({0, 0, W, H});
  C->Font()->Assign(Heading->Font());
  C->Font()->SetColor(clWhite);
  C->Brush()->SetStyle(bsClear);
  C->TextOut((W - C->TextWidth(Heading->Caption())) / 2, 0, Heading->Caption());
  QImage* I = F.BackingImage();
  const TPoint O = Heading->FormClientOrigin();
  double Best = 0;
  for (Integer dy = -4; dy <= 4; ++dy)
    for (Integer dx = -4; dx <= 4; ++dx) {
      int Glyph = 0, Whole = 0;
      for (Integer y = 0; y < H; ++y)
        for (Integer x = 0; x < W; ++x) {
          if (C->Pixels(x, y) != clWhite) continue;
          ++Glyph;
          const Integer X = x + dx, Y = y + dy;
          Whole += X >= 0 && Y >= 0 && X < W && Y < H &&
                   (I->pixel(O.X + X, O.Y + Y) & 0xFFFFFF) == Rgb(Reading);
        }
      if (Glyph > 100) Best = std::max(Best, static_cast<double>(Whole) / Glyph);
    }
  return Best;
}

TEST(MainWindowLabels, HeadingsAreRaisedCaptionsInTheirPlaces) {
  Application->Initialize();
  auto Form = std::make_unique<app::TFrVOredir>(nullptr);
  const TColor Text = static_cast<TColor>(0x404080), Light = static_cast<TColor>(0xE8FAFF);
  struct Case {
    TVLKSimpleLabel* Label;
    String Caption;
    TRect Bounds;
    Integer FontHeight;
    bool Title;
  };
  const Case Cases[] = {
      {Form->LbInk, u"Inkasní středisko", {0, 8, 200, 39}, 24, true},
      {Form->LbCOrgInk, u"", {0, 40, 200, 62}, 15, false},
      {Form->LbPkB, u"Složenky B", {201, 8, 401, 39}, 24, true},
      {Form->LbCOrgPkb, u"", {201, 40, 401, 62}, 15, false},
      {Form->LbPka, u"Složenky A", {402, 8, 602, 39}, 24, true},
      {Form->LbCOrgPka, u"", {402, 40, 602, 62}, 15, false},
  };
  using app::HeadingControl;
  for (const Case& C : Cases) {
    TControl* L = HeadingControl(C.Label);
    SCOPED_TRACE(StringToUtf8(L->Name()));
    EXPECT_EQ(L->ClassName(), u"TVLKSimpleLabel");
    EXPECT_EQ(L->Caption(), C.Caption);
    EXPECT_EQ(L->BoundsRect(), C.Bounds);
    EXPECT_EQ(L->Font()->Height(), -C.FontHeight);
    EXPECT_EQ(L->Color(), clMaroon);
    EXPECT_EQ(GetOrdProp(L, FindPropInfo(L, u"Alignment")), agTopCenter);
    EXPECT_EQ(GetOrdProp(L, FindPropInfo(L, u"AutoSize")), 0);
    EXPECT_EQ(GetOrdProp(L, FindPropInfo(L, u"Transparent")), 0);
    auto* F3D = dynamic_cast<TVLK3DCaption*>(GetObjectProp(L, FindPropInfo(L, u"Font3D")));
    ASSERT_NE(F3D, nullptr);
    if (C.Title) {
      // Titles: raised, the face 4 pixels below its light edge.
      EXPECT_EQ(L->Font()->Color(), Text);
      EXPECT_EQ(F3D->Style(), tdRaised);
      EXPECT_EQ(F3D->LightDepth(), 4);
      EXPECT_EQ(F3D->LightColor(), Light);
    } else {
      // Numbers: the same colours the other way round, the light text on top.
      EXPECT_EQ(L->Font()->Color(), Light);
      EXPECT_EQ(F3D->Style(), tdShadow);
      EXPECT_EQ(F3D->ShadowDepth(), 1);
      EXPECT_EQ(F3D->ShadowColor(), Text);
    }
  }
  Form->Show();
  TControl* Number = HeadingControl(Form->LbCOrgInk);
  Number->SetCaption(u"Organizace číslo 600803");
  Form->FlushPaint();
  SaveFormToPng(Form.get(), ShotDir + u"mainwindow_labels.png");
  for (TControl* L : {HeadingControl(Form->LbInk), Number}) {
    SCOPED_TRACE(StringToUtf8(L->Name()));
    EXPECT_GT(CountPixels(*Form, L, clMaroon), L->Width() * L->Height() / 2);
    EXPECT_GT(CountPixels(*Form, L, Text), 0);
    EXPECT_GT(CountPixels(*Form, L, Light), 0);
  }
  // The number a user checks before every job reads whole: every pixel of its glyphs shows
  // in the light colour, none covered by the edge.
  EXPECT_GE(WholeShare(*Form, Number, Light), 0.999);
}

}  // namespace
