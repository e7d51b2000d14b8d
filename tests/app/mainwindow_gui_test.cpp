// The main window's column headings offscreen: raised 3D-caption labels of a fixed size in their
// places, and their picture (maroon ground, the caption in its colour with its light edge). The
// labels' own header stays out of the window's units, so they are read as controls and through
// their published properties.
#include <gtest/gtest.h>

#include <QImage>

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

TEST(MainWindowLabels, HeadingsAreRaisedCaptionsInTheirPlaces) {
  Application->Initialize();
  auto Form = std::make_unique<app::TFrVOredir>(nullptr);
  const TColor Text = static_cast<TColor>(0x404080), Light = static_cast<TColor>(0xE8FAFF);
  struct Case {
    TVLKSimpleLabel* Label;
    String Caption;
    TRect Bounds;
    Integer FontHeight;
  };
  const Case Cases[] = {
      {Form->LbInk, u"Inkasní středisko", {0, 8, 200, 39}, 24},
      {Form->LbCOrgInk, u"", {0, 40, 200, 62}, 15},
      {Form->LbPkB, u"Složenky B", {201, 8, 401, 39}, 24},
      {Form->LbCOrgPkb, u"", {201, 40, 401, 62}, 15},
      {Form->LbPka, u"Složenky A", {402, 8, 602, 39}, 24},
      {Form->LbCOrgPka, u"", {402, 40, 602, 62}, 15},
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
    EXPECT_EQ(F3D->Style(), tdRaised);
    EXPECT_EQ(F3D->LightDepth(), 4);
    EXPECT_EQ(F3D->LightColor(), Light);
  }
  Form->Show();
  TControl* Number = HeadingControl(Form->LbCOrgInk);
  Number->SetCaption(u"Číslo organizace: 600802");
  Form->FlushPaint();
  SaveFormToPng(Form.get(), ShotDir + u"mainwindow_labels.png");
  for (TControl* L : {HeadingControl(Form->LbInk), Number}) {
    SCOPED_TRACE(StringToUtf8(L->Name()));
    EXPECT_GT(CountPixels(*Form, L, clMaroon), L->Width() * L->Height() / 2);
    EXPECT_GT(CountPixels(*Form, L, Text), 0);
    EXPECT_GT(CountPixels(*Form, L, Light), 0);
  }
}

}  // namespace
