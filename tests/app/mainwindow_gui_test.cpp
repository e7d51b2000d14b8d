// The main window offscreen as a user reads it: its columns of titles, numbers and buttons in
// their order, and the headings' picture (maroon ground; a title raised in its colour with its
// light edge, a number light and whole with a dark edge). The labels' own header stays out of the
// window's units, so they are read as controls and through their published properties.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// Whether a control's caption fits in it as drawn with its font.
bool CaptionFits(TControl* C) {
  TBitmap B;
  B.Canvas()->Font()->Assign(C->Font());
  return B.Canvas()->TextWidth(C->Caption()) <= C->Width() &&
         B.Canvas()->TextHeight(u"Ěy") <= C->Height();
}

bool Overlap(const TRect& A, const TRect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

// The window as a user reads it: three columns, each a title with the organisation's number
// under it and the column's buttons below, top to bottom; everything inside the window, nothing
// on top of anything else, every text whole.
TEST(MainWindowLabels, ColumnsOfTitlesNumbersAndButtons) {
  Application->Initialize();
  auto Form = std::make_unique<app::TFrVOredir>(nullptr);
  using app::HeadingControl;
  struct Column {
    TControl* Title;
    TControl* Number;
    const char* TitleText;
    std::vector<std::pair<TControl*, const char*>> Buttons;  // top to bottom
  };
  const Column Columns[] = {
      {HeadingControl(Form->LbInk), HeadingControl(Form->LbCOrgInk), "Inkasní středisko",
       {{Form->BtnInkSifruj, "Šifrovat"},
        {Form->BtnInkDeSifruj, "Dešifrovat"},
        {Form->BtnInkOrg, "Organizace"},
        {Form->BtnNastaveni, "Nastavení"}}},
      {HeadingControl(Form->LbPkB), HeadingControl(Form->LbCOrgPkb), "Složenky B",
       {{Form->BtnSifrujPkb, "Šifrovat"},
        {Form->BtnDeSifrujPkb, "Dešifrovat"},
        {Form->BtnOrgPkb, "Podavatel"},
        {Form->BtnKonec, "Konec"}}},
      {HeadingControl(Form->LbPka), HeadingControl(Form->LbCOrgPka), "Složenky A",
       {{Form->BtnDeSifrujPka, "Dešifrovat"}, {Form->BtnOrgPka, "Podavatel"}}},
  };
  const TRect Window = Form->ClientRect();
  std::vector<TControl*> All;
  for (size_t I = 0; I < std::size(Columns); ++I) {
    const Column& C = Columns[I];
    SCOPED_TRACE(C.TitleText);
    EXPECT_EQ(StringToUtf8(C.Title->Caption()), C.TitleText);
    EXPECT_EQ(C.Number->Caption(), u"");  // the number comes with the organisation's row
    // Left to right in the order above, the titles on one line.
    if (I > 0) {
      EXPECT_GE(C.Title->Left(), Columns[I - 1].Title->BoundsRect().Right);
      EXPECT_EQ(C.Title->Top(), Columns[0].Title->Top());
    }
    // The number right under its title, centred on the same column, in smaller letters.
    EXPECT_GE(C.Number->Top(), C.Title->BoundsRect().Bottom);
    EXPECT_EQ(C.Number->Left() + C.Number->Width() / 2, C.Title->Left() + C.Title->Width() / 2);
    EXPECT_LT(std::abs(C.Number->Font()->Height()), std::abs(C.Title->Font()->Height()));
    EXPECT_TRUE(CaptionFits(C.Title));
    All.push_back(C.Title);
    All.push_back(C.Number);
    // The buttons under the number, in their order, within the column.
    TControl* Above = C.Number;
    for (const auto& [B, Text] : C.Buttons) {
      SCOPED_TRACE(Text);
      EXPECT_EQ(StringToUtf8(B->Caption()), Text);
      EXPECT_GE(B->Top(), Above->BoundsRect().Bottom);
      EXPECT_GE(B->Left(), C.Title->Left());
      EXPECT_LE(B->BoundsRect().Right, C.Title->BoundsRect().Right);
      EXPECT_TRUE(B->Visible());
      EXPECT_TRUE(B->Enabled());
      EXPECT_TRUE(CaptionFits(B));
      Above = B;
      All.push_back(B);
    }
  }
  for (size_t I = 0; I < All.size(); ++I) {
    SCOPED_TRACE(StringToUtf8(All[I]->Name()));
    TRect R = All[I]->BoundsRect();
    EXPECT_TRUE(R.Left >= Window.Left && R.Top >= Window.Top && R.Right <= Window.Right &&
                R.Bottom <= Window.Bottom);
    for (size_t J = I + 1; J < All.size(); ++J)
      EXPECT_FALSE(Overlap(R, All[J]->BoundsRect())) << StringToUtf8(All[J]->Name());
  }
}

// The headings' look: 3D captions on a maroon ground, the titles raised, the numbers shadowed.
TEST(MainWindowLabels, HeadingsAreRaisedCaptions) {
  Application->Initialize();
  auto Form = std::make_unique<app::TFrVOredir>(nullptr);
  const TColor Text = static_cast<TColor>(0x404080), Light = static_cast<TColor>(0xE8FAFF);
  using app::HeadingControl;
  const std::pair<TVLKSimpleLabel*, bool> Headings[] = {
      {Form->LbInk, true},  {Form->LbCOrgInk, false}, {Form->LbPkB, true},
      {Form->LbCOrgPkb, false}, {Form->LbPka, true},  {Form->LbCOrgPka, false},
  };
  for (const auto& [Label, Title] : Headings) {
    TControl* L = HeadingControl(Label);
    SCOPED_TRACE(StringToUtf8(L->Name()));
    EXPECT_EQ(L->ClassName(), u"TVLKSimpleLabel");
    EXPECT_TRUE(L->Visible());
    EXPECT_EQ(L->Color(), clMaroon);
    EXPECT_EQ(GetOrdProp(L, FindPropInfo(L, u"Alignment")), agTopCenter);
    EXPECT_EQ(GetOrdProp(L, FindPropInfo(L, u"Transparent")), 0);
    auto* F3D = dynamic_cast<TVLK3DCaption*>(GetObjectProp(L, FindPropInfo(L, u"Font3D")));
    ASSERT_NE(F3D, nullptr);
    if (Title) {
      // Titles: raised, the face below its light edge.
      EXPECT_EQ(L->Font()->Color(), Text);
      EXPECT_EQ(F3D->Style(), tdRaised);
      EXPECT_EQ(F3D->LightColor(), Light);
    } else {
      // Numbers: the same colours the other way round, the light text on top.
      EXPECT_EQ(L->Font()->Color(), Light);
      EXPECT_EQ(F3D->Style(), tdShadow);
      EXPECT_EQ(F3D->ShadowColor(), Text);
    }
  }
  Form->Show();
  TControl* Number = HeadingControl(Form->LbCOrgInk);
  Number->SetCaption(u"Organizace číslo 600803");
  EXPECT_TRUE(CaptionFits(Number));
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
