// The group box offscreen: its caption geometry as a table (band, frame, text alignment, the
// gap), the children's alignment beyond the caption band, the frame's gap in pixels, the
// accelerator, the caption font that follows the parent's, the caption colour, and what a form
// stores of it.
#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <vector>

#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "StyleServices.h"
#include "VLKGroupBox.h"
#include "control_sheets.h"

namespace {

struct TGroupBoxFixture : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};
using VLKGroupBoxTest = TGroupBoxFixture;

TEST_F(VLKGroupBoxTest, CaptionGeometryPerPosition) {
  // 185 x 105, caption band 13 high, offset 8: the frame line runs at 13 div 2 - 1 = 5.
  struct Case {
    TVLKGroupCaptionAlign Align;
    TRect Band, Border;
    TVLKAlignment Text;
    TVLKAngle Angle;
  };
  const Case Cases[] = {
      {gcaTopLeft, {8, 0, 185, 13}, {0, 5, 185, 105}, agTopLeft, 0},
      {gcaTopCenter, {0, 0, 185, 13}, {0, 5, 185, 105}, agTopCenter, 0},
      {gcaTopRight, {0, 0, 177, 13}, {0, 5, 185, 105}, agTopRight, 0},
      {gcaLeftBottom, {0, 0, 13, 97}, {5, 0, 185, 105}, agBottomLeft, 90},
      {gcaLeftCenter, {0, 0, 13, 105}, {5, 0, 185, 105}, agCenterLeft, 90},
      {gcaLeftTop, {0, 8, 13, 105}, {5, 0, 185, 105}, agTopLeft, 90},
      {gcaBottomLeft, {8, 92, 185, 105}, {0, 0, 185, 100}, agBottomLeft, 0},
      {gcaBottomCenter, {0, 92, 185, 105}, {0, 0, 185, 100}, agBottomCenter, 0},
      {gcaBottomRight, {0, 92, 177, 105}, {0, 0, 185, 100}, agBottomRight, 0},
      {gcaRightTop, {172, 10, 185, 105}, {0, 0, 180, 105}, agTopRight, 270},
      {gcaRightCenter, {172, 2, 185, 105}, {0, 0, 180, 105}, agCenterRight, 270},
      {gcaRightBottom, {172, 2, 185, 97}, {0, 0, 180, 105}, agBottomRight, 270},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Align));
    TVLKGroupCaptionGeometry G = VLKGroupCaptionGeometry(C.Align, 185, 105, 13, 8);
    EXPECT_EQ(G.Band, C.Band);
    EXPECT_EQ(G.Border, C.Border);
    EXPECT_EQ(G.TextAlignment, C.Text);
    EXPECT_EQ(G.Angle, C.Angle);
  }
  // An even band: 14 div 2 - 1 = 6; a band of 1 puts the line one pixel above the box.
  EXPECT_EQ(VLKGroupCaptionGeometry(gcaTopLeft, 100, 50, 14, 0).Border.Top, 6);
  EXPECT_EQ(VLKGroupCaptionGeometry(gcaTopLeft, 100, 50, 1, 0).Border.Top, -1);
}

TEST_F(VLKGroupBoxTest, TheGapIsWiderOnlyWhereTheTextStarts) {
  const TRect T{10, 20, 50, 33};
  EXPECT_EQ(VLKGroupCaptionGap(gcsTop, T), (TRect{8, 20, 50, 33}));
  EXPECT_EQ(VLKGroupCaptionGap(gcsBottom, T), (TRect{8, 20, 50, 33}));
  EXPECT_EQ(VLKGroupCaptionGap(gcsLeft, T), (TRect{10, 20, 50, 35}));  // text runs upwards
  EXPECT_EQ(VLKGroupCaptionGap(gcsRight, T), (TRect{10, 18, 50, 33}));
}

TEST_F(VLKGroupBoxTest, ChildrenAreAlignedInsideTheFrameBeyondTheCaptionBand) {
  TForm F(nullptr);
  auto* B = new TVLKGroupBox(&F);
  B->SetParent(&F);
  auto* C = new TVLKCustomPanel(&F);
  C->SetParent(B);
  C->SetAlign(alClient);
  const Integer CH = B->CaptionHeight();
  ASSERT_GT(CH, 0);
  // The group frame is 2 pixels wide on every side.
  struct Case {
    TVLKGroupCaptionAlign Align;
    String Caption;
    TRect Expected;
  };
  const Case Cases[] = {
      {gcaTopLeft, u"Adresa", {2, 2 + CH, 183, 103}},
      {gcaLeftCenter, u"Adresa", {2 + CH, 2, 183, 103}},
      {gcaBottomRight, u"Adresa", {2, 2, 183, 103 - CH}},
      {gcaRightTop, u"Adresa", {2, 2, 183 - CH, 103}},
      // The alignment ignores the text: an empty caption still keeps its band.
      {gcaTopCenter, u"   ", {2, 2 + CH, 183, 103}},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(static_cast<int>(K.Align));
    B->SetCaption(K.Caption);
    B->SetAlignCaption(K.Align);
    EXPECT_EQ(B->CaptionHeight(), CH);
    EXPECT_EQ(C->BoundsRect(), K.Expected);
  }
  // A thicker bevel moves the frame the children sit in.
  B->SetAlignCaption(gcaTopLeft);
  B->Bevel()->SetBorderSpace(3);
  EXPECT_EQ(C->BoundsRect(), (TRect{5, 5 + CH, 180, 100}));
}

QRgb Rgb(TColor C) {
  const Cardinal V = static_cast<Cardinal>(ColorToRGB(C));
  return qRgb(V & 0xFF, (V >> 8) & 0xFF, (V >> 16) & 0xFF) & 0xFFFFFF;
}

TEST_F(VLKGroupBoxTest, TheFrameRunsThroughTheBandAndLeavesAGapForTheText) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 200);
  F.SetColor(clBtnFace);
  auto* B = new TVLKGroupBox(&F);
  B->SetParent(&F);
  B->SetBounds(10, 10, 185, 105);
  B->SetCaption(u"Skupina");
  F.Show();
  F.FlushPaint();
  QImage* I = F.BackingImage();
  const TPoint O = B->FormClientOrigin();
  auto Px = [&](Integer X, Integer Y) { return I->pixel(O.X + X, O.Y + Y) & 0xFFFFFF; };
  const QRgb Back = Rgb(clBtnFace);
  const Integer Line = B->CaptionHeight() / 2 - 1;
  const TRect T = B->CaptionTextRect();
  ASSERT_FALSE(T.IsEmpty());
  ASSERT_GT(T.Left, 4);
  // Above the line: background; on the line left of the gap: frame.
  EXPECT_EQ(Px(2, Line - 1), Back);
  EXPECT_NE(Px(T.Left - 3, Line), Back);
  // The gap: 2 pixels before the text, none after it.
  EXPECT_EQ(Px(T.Left - 1, Line), Back);
  EXPECT_EQ(Px(T.Left - 2, Line), Back);
  EXPECT_NE(Px(T.Right + 2, Line), Back);
  // The frame's other sides run along the box's edges below the band.
  EXPECT_NE(Px(0, 60), Back);
  EXPECT_NE(Px(184 - 1, 60), Back);
  EXPECT_NE(Px(90, 104 - 1), Back);
  EXPECT_EQ(Px(90, 60), Back);

  // Without a caption the frame runs around the whole box.
  B->SetCaption(u" ");
  F.FlushPaint();
  EXPECT_NE(Px(T.Left + 2, 0), Back);
  EXPECT_EQ(Px(T.Left + 2, Line), Back);
}

TEST_F(VLKGroupBoxTest, TheAcceleratorFocusesTheFirstChild) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 200);
  auto* B = new TVLKGroupBox(&F);
  B->SetParent(&F);
  B->SetCaption(u"&Adresa");
  auto* A = new TVLKCustomPanel(&F);
  A->SetParent(B);
  A->SetTabStop(true);
  auto* C = new TVLKCustomPanel(&F);
  C->SetParent(B);
  C->SetTabStop(true);
  auto* Outside = new TVLKCustomPanel(&F);
  Outside->SetParent(&F);
  Outside->SetTabStop(true);
  Outside->SetTop(150);
  F.Show();
  Outside->SetFocus();
  EXPECT_EQ(B->Perform(CM_DIALOGCHAR, u'x', 0), 0);
  EXPECT_TRUE(Outside->Focused());
  EXPECT_EQ(B->Perform(CM_DIALOGCHAR, u'a', 0), 1);
  EXPECT_TRUE(A->Focused());
  // A disabled box cannot take the focus: the key is not its.
  Outside->SetFocus();
  B->SetEnabled(false);
  EXPECT_EQ(B->Perform(CM_DIALOGCHAR, u'a', 0), 0);
  EXPECT_TRUE(Outside->Focused());
}

TEST_F(VLKGroupBoxTest, TheCaptionFontFollowsTheParentUntilSetOfItsOwn) {
  TForm F(nullptr);
  auto* B = new TVLKGroupBox(&F);
  B->SetParent(&F);
  F.Font()->SetSize(14);
  EXPECT_EQ(B->CaptionFont()->Size(), 14);
  EXPECT_TRUE(B->CaptionParentFont());
  const Integer CH14 = B->CaptionHeight();

  B->CaptionFont()->SetSize(24);
  EXPECT_FALSE(B->CaptionParentFont());
  EXPECT_GT(B->CaptionHeight(), CH14);  // the band follows the caption font at once
  F.Font()->SetSize(10);
  EXPECT_EQ(B->CaptionFont()->Size(), 24);

  B->SetCaptionParentFont(true);
  EXPECT_EQ(B->CaptionFont()->Size(), 10);
  EXPECT_TRUE(B->CaptionParentFont());
  EXPECT_LT(B->CaptionHeight(), CH14);
}

TEST_F(VLKGroupBoxTest, CaptionColourFromTheThemeOnlyWhenAskedAndGiven) {
  struct Case {
    bool Styled, CtlXPCaption, StyleGivesColour, FontElement;
    TColor Expected;
  };
  // Caption font red, control font navy, the style's group-box text green.
  const Case Cases[] = {
      {false, true, true, true, clRed},   // no theme: the caption font's colour
      {true, true, true, true, clGreen},  // the theme's text colour
      {true, true, true, false, clNavy},  // the style may not colour fonts: the control's font
      {true, true, false, true, clNavy},  // the theme has none: the control's font
      {true, false, true, true, clRed},   // not asked for
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(&C - Cases);
    TRecordingStyleServices Styles;
    if (C.StyleGivesColour) Styles.Colors[ecTextColor] = clGreen;
    TCustomStyleServices* Old = C.Styled ? SetStyleServices(&Styles) : nullptr;
    {
      TForm F(nullptr);
      auto* B = new TVLKGroupBox(&F);
      B->SetParent(&F);
      B->CaptionFont()->SetColor(clRed);
      B->Font()->SetColor(clNavy);
      B->SetCtlXPCaption(C.CtlXPCaption);
      if (!C.FontElement) B->SetStyleElements({seClient, seBorder});
      EXPECT_EQ(B->CaptionColor(), C.Expected);
    }
    if (C.Styled) SetStyleServices(Old);
  }
}

// Styles that know a panel colour (the recording fake knows none).
struct PanelColourStyles : TRecordingStyleServices {
  TColor GetStyleColor(TStyleColor Color) const override {
    return Color == scPanel ? clGreen : TRecordingStyleServices::GetStyleColor(Color);
  }
};

TEST_F(VLKGroupBoxTest, BackgroundFromTheStyleOnlyWhenTheStyleMayDrawTheClientArea) {
  struct Case {
    bool Styled, ClientElement;
    TColor Expected;
  };
  const Case Cases[] = {
      {false, true, clYellow},  // no custom style: the control's own colour
      {true, true, clGreen},    // the style's panel colour
      {true, false, clYellow},  // the style may not draw the client area: the own colour
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(&C - Cases);
    PanelColourStyles Styles;
    TCustomStyleServices* Old = C.Styled ? SetStyleServices(&Styles) : nullptr;
    {
      TForm F(nullptr);
      auto* B = new TVLKGroupBox(&F);
      B->SetParent(&F);
      B->SetColor(clYellow);
      if (!C.ClientElement) B->SetStyleElements({seFont, seBorder});
      EXPECT_EQ(B->GetBackColor(), C.Expected);
    }
    if (C.Styled) SetStyleServices(Old);
  }
}

}  // namespace

// A form stores the group box's caption, its own colour (only when not taken from the parent),
// its tab stop and the caption settings, and leaves out what stands at its default.
TEST_F(VLKGroupBoxTest, AFormStoresTheCaptionAndWhatDiffersFromTheDefaults) {
  TVLKGroupBox Fresh(nullptr);
  const std::string Empty = testsupport::StreamBytes(&Fresh);
  for (const Char* Name : {u"Alignment", u"CaptionOffset", u"CaptionParentFont", u"Color",
                           u"CtlXPCaptionColor", u"ParentColor", u"ShowAccelChar", u"TabStop",
                           u"ThemeMode", u"Transparent", u"ParentBackground", u"Font"}) {
    EXPECT_FALSE(testsupport::StreamNames(Empty, Name)) << StringToUtf8(Name);
  }
  TVLKGroupBox Out(nullptr), In(nullptr);
  Out.SetCaption(u"Adresáře");
  Out.SetAlignCaption(gcaTopRight);
  Out.SetCaptionOffset(12);
  Out.SetParentColor(false);
  Out.SetColor(clYellow);
  Out.SetTabStop(true);
  Out.SetAccelChar(false);
  Out.Font()->SetColor(clRed);
  Out.Font()->SetStyle({fsBold});
  const std::string Stream = testsupport::StreamRoundTrip(&Out, &In);
  // A font of its own travels with the box.
  EXPECT_FALSE(In.ParentFont());
  EXPECT_EQ(In.Font()->Color(), clRed);
  EXPECT_TRUE(In.Font()->Style() == TFontStyles{fsBold});
  EXPECT_EQ(In.Caption(), u"Adresáře");
  EXPECT_EQ(In.Alignment(), gcaTopRight);
  EXPECT_EQ(In.CaptionOffset(), 12);
  EXPECT_FALSE(In.ParentColor());
  EXPECT_EQ(In.Color(), clYellow);
  EXPECT_TRUE(In.TabStop());
  EXPECT_FALSE(In.ShowAccelChar());
  // A colour that follows the parent is not stored.
  TVLKGroupBox Follows(nullptr);
  Follows.SetColor(clYellow);
  Follows.SetParentColor(true);
  EXPECT_FALSE(testsupport::StreamNames(testsupport::StreamBytes(&Follows), u"Color"));
}

// The group box as one reviewed picture: its caption at the top (left, centre, right), at the
// bottom, on the left and right sides, with a raised 3D caption, and disabled.
TEST_F(VLKGroupBoxTest, CaptionPlacesMatchTheReviewedPicture) {
  auto Sheet = NewSheet(400, 180);
  Integer N = 0;
  auto Add = [&](TVLKGroupCaptionAlign Align) {
    auto* G = new TVLKGroupBox(Sheet.get());
    G->SetParent(Sheet.get());
    G->SetBounds(4 + (N % 4) * 99, 4 + (N / 4) * 88, 94, 84);
    G->SetCaption(u"Skupina");
    G->SetAlignCaption(Align);
    ++N;
    return G;
  };
  Add(gcaTopLeft);
  Add(gcaTopCenter);
  Add(gcaTopRight);
  Add(gcaBottomLeft);
  Add(gcaLeftCenter);
  Add(gcaRightCenter);
  TVLKGroupBox* Raised = Add(gcaTopLeft);
  Raised->CaptionFont3D()->SetStyle(tdRaised);
  Raised->CaptionFont3D()->SetLightDepth(1);
  Add(gcaTopLeft)->SetEnabled(false);
  ExpectReviewedSheet(Sheet.get(), "groupboxes");
}
