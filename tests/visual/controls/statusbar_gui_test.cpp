// The status bar offscreen: creation defaults, the panel a click falls on, validation messages,
// the timer-driven panels (lock keys through the key provider, the date on a fake clock), the
// insert mode, panel controls and their ids, the hand-drawn grip pixel by pixel, and a failing
// panel that is reported while the others still paint.
#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <vector>

#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "FormatSettingsBuilders.h"
#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "VLKLabels.h"
#include "VLKStatusBar.h"
#include "StyleServices.h"
#include "VLKSysIn.h"
#include "control_sheets.h"

namespace {

struct StatusBar : ::testing::Test {
  void SetUp() override {
    Application->Initialize();
    F = std::make_unique<TForm>(nullptr);
    F->SetBounds(0, 0, 400, 200);
    Bar = new TVLKCustomStatusBar(F.get());
    Bar->SetParent(F.get());
  }
  void TearDown() override {
    F.reset();
    VLKSetLockKeyProvider(nullptr);
    VLKSetStatusBarClock(nullptr);
  }
  void AddPanels(std::initializer_list<Integer> Sizes) {
    for (Integer S : Sizes) Bar->Panels()->Add()->SetSize(S);
  }
  std::unique_ptr<TForm> F;
  TVLKCustomStatusBar* Bar = nullptr;
};

}  // namespace

TEST_F(StatusBar, NewBarIsDockedAtTheBottomWithAGripAndNoPanels) {
  EXPECT_EQ(Bar->Align(), alBottom);
  EXPECT_EQ(Bar->Height(), 19);
  EXPECT_TRUE(Bar->SizeGrip());
  EXPECT_EQ(Bar->Panels()->Count(), 0);
  EXPECT_TRUE(Bar->AutoSizeLastPanel());
  EXPECT_FALSE(Bar->SimplePanel() || Bar->OldStyle());
  EXPECT_EQ(Bar->ControlGap(), 3);
  EXPECT_FALSE(Bar->TimerEnabled());
  TVLKStatusPanel* P = Bar->Panels()->Add();
  EXPECT_EQ(P->Size(), 50);
  EXPECT_EQ(P->Left(), 3);
  EXPECT_EQ(P->ImageIndex(), -1);
  EXPECT_EQ(P->Style(), spText);
  EXPECT_EQ(P->Bevel()->Mode(), bmStandard);
}

TEST_F(StatusBar, ClickFallsOnThePanelBySizes) {
  AddPanels({50, 50});
  std::vector<Integer> Clicked;
  Bar->SetOnPanelClick([&](TObject* S, Integer I) {
    EXPECT_EQ(S, Bar);
    Clicked.push_back(I);
  });
  struct Case {
    Integer X, Panel;
  };
  const std::vector<Case> Cases = {{-5, 0}, {0, 0},   {1, 0},    {50, 0},
                                   {51, 1}, {100, 1}, {101, -1}, {300, -1}};
  for (bool Simple : {false, true}) {
    Bar->SetSimplePanel(Simple);
    for (Case c : Cases) {
      Clicked.clear();
      Bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(c.X, 5));
      Bar->Perform(WM_LBUTTONUP, 0, MakeLParam(c.X, 5));
      if (c.Panel < 0)
        EXPECT_TRUE(Clicked.empty()) << c.X;
      else
        EXPECT_EQ(Clicked, std::vector<Integer>{c.Panel}) << c.X << " simple " << Simple;
    }
  }
  Bar->SetSimplePanel(false);
  Bar->SetOldStyle(true);
  Clicked.clear();
  Bar->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(10, 5));
  EXPECT_TRUE(Clicked.empty());
}

TEST_F(StatusBar, ValidationMessagesGoToSimpleTextOrTheChosenPanel) {
  AddPanels({50, 50});
  struct Case {
    bool Simple;
    Integer Number;
    String SimpleText, Panel0, Panel1, Read;
  };
  const std::vector<Case> Cases = {
      {true, 0, u"bad", u"", u"", u"bad"},  {false, 0, u"", u"bad", u"", u"bad"},
      {false, 1, u"", u"", u"bad", u"bad"}, {false, 2, u"", u"", u"", u""},
      {false, -1, u"", u"", u"", u""},
  };
  for (const Case& c : Cases) {
    Bar->SetSimpleText(u"");
    Bar->Panels()->Items(0)->SetText(u"");
    Bar->Panels()->Items(1)->SetText(u"");
    Bar->SetSimplePanel(c.Simple);
    Bar->SetValidationPanelNumber(c.Number);
    IVLKValidatingMsgControl* V = Bar;
    V->SetErrorMessage(u"bad", 3);
    EXPECT_EQ(Bar->SimpleText(), c.SimpleText) << c.Number;
    EXPECT_EQ(Bar->Panels()->Items(0)->Text(), c.Panel0) << c.Number;
    EXPECT_EQ(Bar->Panels()->Items(1)->Text(), c.Panel1) << c.Number;
    EXPECT_EQ(V->GetLastErrorMessage(), c.Read) << c.Number;
  }
}

TEST_F(StatusBar, LockKeyPanelsFollowTheKeysOnEveryTick) {
  std::map<Integer, bool> On;
  VLKSetLockKeyProvider([&](Integer Key) { return On[Key]; });
  On[VK_CAPITAL] = true;
  AddPanels({50, 50, 50});
  Bar->Panels()->Items(0)->SetStyle(spCapsLock);
  Bar->Panels()->Items(1)->SetStyle(spNumLock);
  Bar->Panels()->Items(2)->SetStyle(spScrollLock);
  EXPECT_TRUE(Bar->TimerEnabled());
  auto Texts = [&] {
    std::vector<String> T;
    for (Integer i = 0; i < 3; ++i)
      T.push_back(Bar->Panels()->Items(i)->StyleProps()->GetDisplayText());
    return T;
  };
  EXPECT_EQ(Texts(), (std::vector<String>{u"CAPS", u"", u""}));
  On[VK_CAPITAL] = false;
  On[VK_NUMLOCK] = true;
  On[VK_SCROLL] = true;
  EXPECT_EQ(Texts()[0], u"CAPS");  // not before the tick
  Bar->TimerTick(nullptr);
  EXPECT_EQ(Texts(), (std::vector<String>{u"", u"NUM", u"SCROLL"}));
  // The default texts are not stored; changed ones are.
  auto* Caps = static_cast<TVLKOnOff*>(Bar->Panels()->Items(0)->StyleProps());
  EXPECT_FALSE(Caps->IsOnTextStored());
  Caps->SetOnText(u"Caps");
  EXPECT_TRUE(Caps->IsOnTextStored());
  EXPECT_FALSE(Caps->IsOffTextStored());
  // The timer runs only while such a panel exists.
  for (Integer i = 0; i < 3; ++i) Bar->Panels()->Items(i)->SetStyle(spText);
  EXPECT_FALSE(Bar->TimerEnabled());
  Bar->Panels()->Items(1)->SetStyle(spDateTime);
  EXPECT_TRUE(Bar->TimerEnabled());
  Bar->Panels()->Delete(1);
  EXPECT_FALSE(Bar->TimerEnabled());
}

TEST_F(StatusBar, DateTimePanelShowsTheFakeClockAndChangesOncePerDay) {
  testsupport::PinnedFormatSettings Pin(testsupport::CzechFormat());
  TDateTime Clock = EncodeDate(2026, 12, 13) + EncodeTime(10, 0, 0, 0);
  VLKSetStatusBarClock([&] { return Clock; });
  AddPanels({120});
  TVLKStatusPanel* P = Bar->Panels()->Items(0);
  P->SetStyle(spDateTime);
  auto* D = static_cast<TVLKCurrentDateTime*>(P->StyleProps());
  EXPECT_EQ(D->Format(), FormatSettings.ShortDateFormat);
  EXPECT_EQ(D->GetDisplayText(), u"13.12.2026");
  Clock += 1.0 / 24;
  Bar->TimerTick(nullptr);
  EXPECT_EQ(D->GetDisplayText(), u"13.12.2026");
  Clock += 1;
  Bar->TimerTick(nullptr);
  EXPECT_EQ(D->GetDisplayText(), u"14.12.2026");
  D->SetFormat(u"hh:nn");
  EXPECT_EQ(D->GetDisplayText(), u"11:00");
}

TEST_F(StatusBar, InsertModePanelsAnswerAndFollowTheBar) {
  EXPECT_TRUE(TVLKInsertMode::GetFrom(Bar));  // no such panel
  AddPanels({50, 50});
  Bar->Panels()->Items(0)->SetStyle(spInsert);
  Bar->Panels()->Items(1)->SetStyle(spInsert);
  EXPECT_EQ(Bar->Panels()->Items(0)->StyleProps()->GetDisplayText(), u"Insert");
  TVLKInsertMode::SetTo(Bar, false);
  EXPECT_FALSE(TVLKInsertMode::GetFrom(Bar));
  for (Integer i = 0; i < 2; ++i)
    EXPECT_EQ(Bar->Panels()->Items(i)->StyleProps()->GetDisplayText(), u"Overwrite");
  Bar->SetOldStyle(true);
  EXPECT_TRUE(TVLKInsertMode::GetFrom(Bar));
  TVLKInsertMode::SetTo(Bar, true);  // nothing in old style
  EXPECT_EQ(Bar->Panels()->Items(0)->StyleProps()->GetDisplayText(), u"Overwrite");
}

TEST_F(StatusBar, DesignNamesAndRefusedDataAwareStyles) {
  TVLKStatusPanel* P = Bar->Panels()->Add();
  struct Case {
    TVLKStatusPanelStyle Style;
    String Text, Name;
  };
  for (const Case& c : std::vector<Case>{{spCapsLock, u"", u"Caps Lock"},
                                         {spText, u"", u"Text"},
                                         {spText, u"Ready", u"'Ready'"},
                                         {spOwnerDraw, u"x", u"Owner Draw"}}) {
    P->SetStyle(c.Style);
    P->SetText(c.Text);
    EXPECT_EQ(P->DisplayName(), c.Name);
  }
  P->SetStyle(spCapsLock);
  EXPECT_THROW(P->SetStyle(spDBField), EVLKDBAwareProps);
  EXPECT_EQ(P->Style(), spCapsLock);
}

TEST_F(StatusBar, PanelControlsAreMadeWithFreshIdsAndPlacedByThePaint) {
  AddPanels({60, 60, 60});
  TVLKStatusPanel* A = Bar->Panels()->Items(0);
  TVLKStatusPanel* B = Bar->Panels()->Items(1);
  TVLKStatusPanel* C = Bar->Panels()->Items(2);
  A->SetStyle(spPanel);
  B->SetStyle(spPanel);
  ASSERT_TRUE(A->Control() && B->Control());
  EXPECT_FALSE(A->Control()->Visible());
  EXPECT_EQ(A->Control()->BarPanelId(), A->BarPanelId());
  EXPECT_NE(A->BarPanelId(), B->BarPanelId());
  // After one control goes away, a new one must not take the id of one still there.
  A->SetStyle(spText);
  EXPECT_EQ(A->Control(), nullptr);
  C->SetStyle(spPanel);
  EXPECT_NE(C->BarPanelId(), B->BarPanelId());
  EXPECT_EQ(C->Control()->BarPanelId(), C->BarPanelId());
  // The paint places the controls: the last one 13 pixels short of the grip.
  F->Show();
  F->FlushPaint();
  const TRect In = Bar->InnerRect();
  EXPECT_TRUE(B->Control()->Visible());
  EXPECT_EQ(B->Control()->Left(), In.Left + 60 + B->Bevel()->BevelExtend() + 3);
  EXPECT_EQ(B->Control()->Width(), 60 - 3 - 2 * B->Bevel()->BevelExtend());
  EXPECT_EQ(C->Control()->Left() + C->Control()->Width(),
            In.Right - C->Bevel()->BevelExtend() - 13);
  // A control freed elsewhere turns its panel back into text.
  delete B->Control();
  EXPECT_EQ(B->Style(), spText);
  EXPECT_EQ(B->Control(), nullptr);
}

// The grip is the same whatever pen the canvas's last painter left behind.
TEST_F(StatusBar, HandDrawnGripPixelByPixel) {
  for (const Integer LeftWidth : {1, 5}) {
    SCOPED_TRACE(LeftWidth);
    TBitmap Img;
    Img.SetSize(20, 20);
    TCanvas* C = Img.Canvas();
    C->Brush()->SetColor(clFuchsia);
    C->FillRect({0, 0, 20, 20});
    C->Pen()->SetWidth(LeftWidth);
    Bar->SetColor(clLime);
    Bar->PaintGrip(C, {0, 0, 20, 20});
    const TColor Face = ColorToRGB(clLime), Shadow = ColorToRGB(clBtnShadow);
    for (Integer y = 0; y < 20; ++y)
      for (Integer x = 0; x < 20; ++x) {
        const TColor P = C->Pixels(x, y);
        if (x < 7 || y < 7) {
          EXPECT_EQ(P, ColorToRGB(clFuchsia)) << x << "," << y;  // outside the 13 x 13 square
          continue;
        }
        const Integer d = x + y;
        // What the hand-drawn grip leaves at (x, y); clNone where the width-2 shadow may spill.
        TColor Want = clNone;
        if ((d == 25 || d == 29 || d == 33) && x < 19 && y < 19 && x >= d - 18) {
          Want = clWhite;  // the highlights (end points excluded)
        } else if ((d == 28 || d == 32) && y < 19 && x >= d - 19) {
          Want = Face;  // the face-coloured lines
        } else if ((d == 26 || d == 30) && x >= d - 17 && x <= 18) {
          Want = Shadow;  // the shadow lines themselves
        } else if (d < 24) {
          Want = Face;  // the filled square
        }
        if (Want != clNone) {
          EXPECT_EQ(P, Want) << x << "," << y;
        }
      }
  }
}

TEST_F(StatusBar, FailingPanelIsReportedAndTheOthersStillPaint) {
  std::vector<String> Reports;
  SetSwallowedExceptionHandler([&](const String& Where) { Reports.push_back(Where); });
  AddPanels({50, 50, 50});
  std::vector<Integer> Drawn;
  for (Integer i = 0; i < 3; ++i) Bar->Panels()->Items(i)->SetStyle(spOwnerDraw);
  Bar->SetOnOwnerDrawPanel([&](TObject*, Integer I, const TRect&, TCanvas*) {
    Drawn.push_back(I);
    if (I == 1) throw Exception(u"panel failed");
  });
  F->Show();
  EXPECT_NO_THROW(F->FlushPaint());
  SetSwallowedExceptionHandler(nullptr);
  ASSERT_GE(Reports.size(), 1u);
  EXPECT_EQ(Reports[0], u"TVLKCustomStatusBar.PaintPanel");
  ASSERT_GE(Drawn.size(), 3u);
  EXPECT_EQ((std::vector<Integer>(Drawn.begin(), Drawn.begin() + 3)),
            (std::vector<Integer>{0, 1, 2}));
  // The panels after the failing one got their rectangles.
  EXPECT_EQ(Bar->Panels()->Items(2)->RenderRect().Left, Bar->InnerRect().Left + 100);
}

TEST_F(StatusBar, OpaquePictureOfAPlainListKeepsItsCornerColour) {
  // An 8 x 8 picture with no masked pixel: a red frame (28 pixels) round a blue centre (36).
  TImageList L(nullptr);
  L.SetSize(8, 8);
  TBitmap Pic;
  Pic.SetSize(8, 8);
  Pic.Canvas()->Brush()->SetColor(clRed);
  Pic.Canvas()->FillRect({0, 0, 8, 8});
  Pic.Canvas()->Brush()->SetColor(clBlue);
  Pic.Canvas()->FillRect({1, 1, 7, 7});
  L.Add(&Pic, nullptr);
  Bar->SetImages(&L);
  Bar->SetColor(clLime);
  AddPanels({60});
  Bar->Panels()->Items(0)->SetImageIndex(0);
  F->Show();
  F->FlushPaint();
  const TRect R = Bar->Panels()->Items(0)->RenderRect();
  const TPoint O = Bar->FormClientOrigin();
  std::map<Cardinal, Integer> Count;
  for (Integer y = R.Top; y < R.Bottom; ++y)
    for (Integer x = R.Left; x < R.Right; ++x)
      ++Count[F->BackingImage()->pixel(O.X + x, O.Y + y) & 0xFFFFFFu];
  // The red frame is picture, not background: only the list's fill colour is left out.
  EXPECT_EQ(Count[0xFF0000u], 28);
  EXPECT_EQ(Count[0x0000FFu], 36);
  Bar->SetImages(nullptr);
}

TEST_F(StatusBar, GripIsPaintedOnlyOnAFormThatOwnsTheBar) {
  // A second bar, owned by a plain component: no grip there.
  TComponent Holder(nullptr);
  auto* Other = new TVLKCustomStatusBar(&Holder);
  Other->SetParent(F.get());
  Other->SetAlign(alTop);
  for (TVLKCustomStatusBar* B : {Bar, Other}) {
    B->SetColor(clLime);
    B->Panels()->Add()->SetSize(40);
  }
  F->Show();
  F->FlushPaint();
  auto WhiteAtGrip = [&](TVLKCustomStatusBar* B) {
    const TRect R = B->InnerRect();
    const TPoint O = B->FormClientOrigin();
    // The first highlight of the grip starts at (Right - 2, Bottom - 13).
    return (F->BackingImage()->pixel(O.X + R.Right - 2, O.Y + R.Bottom - 13) & 0xFFFFFF) ==
           0xFFFFFFu;
  };
  EXPECT_TRUE(WhiteAtGrip(Bar));
  EXPECT_FALSE(WhiteAtGrip(Other));
  delete Other;
}

// The bar as one reviewed picture: text panels with their bevels and alignments and the grip;
// the simple panel; a bar without its grip.
TEST_F(StatusBar, BarsMatchTheReviewedPicture) {
  auto Sheet = NewSheet(400, 80);
  auto NewBar = [&](Integer Top) {
    auto* B = new TVLKCustomStatusBar(Sheet.get());
    B->SetParent(Sheet.get());
    B->SetAlign(alNone);
    B->SetBounds(0, Top, 400, 19);
    return B;
  };
  TVLKCustomStatusBar* A = NewBar(4);
  const TVLKAlignment Aligns[] = {agCenterLeft, agCenterRight, agCenter};
  const char16_t* Texts[] = {u"P\u0159ipraveno", u"600802", u"Vlo\u017eit"};
  for (Integer I = 0; I < 3; ++I) {
    TVLKStatusPanel* P = A->Panels()->Add();
    P->SetSize(100);
    P->SetText(Texts[I]);
    P->SetAlignment(Aligns[I]);
  }
  A->Panels()->Items(1)->Bevel()->SetStyle(lsRaised);
  TVLKCustomStatusBar* S = NewBar(30);
  S->SetSimplePanel(true);
  S->SetSimpleText(u"Jednoduch\u00fd text");
  TVLKCustomStatusBar* O = NewBar(56);
  O->SetSizeGrip(false);
  O->Panels()->Add()->SetText(u"Bez \u00fachytu");
  ExpectReviewedSheet(Sheet.get(), "statusbars");
}

namespace {
// A bar whose style elements a test chooses.
class TElementsBar : public TVLKCustomStatusBar {
public:
  using TVLKCustomStatusBar::TVLKCustomStatusBar;
  TStyleElements Elements = VLKAllStyleElements;
  TStyleElements StyleElements() const override { return Elements; }
};
}  // namespace

// The bar's texts take a custom style's pane text colour while seFont is among its style
// elements and the style has one; otherwise the font's colour.
TEST(VLKStatusBarStyle, PaneTextTakesACustomStylesColour) {
  std::unique_ptr<TForm> F(new TForm(nullptr));
  struct Case {
    bool Custom;
    bool FontElement;
    TColor StyleColour;
    TColor Want;
  } Cases[] = {{true, true, clGreen, clGreen},  {true, true, clNone, clNavy},
               {true, false, clGreen, clNavy},  {false, true, clGreen, clNavy},
               {false, false, clGreen, clNavy}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Custom << C.FontElement << C.StyleColour);
    TRecordingStyleServices Styles;
    Styles.Colors[ecTextColor] = C.StyleColour;
    TCustomStyleServices* Old = C.Custom ? SetStyleServices(&Styles) : nullptr;
    auto* B = new TElementsBar(F.get());
    B->SetParent(F.get());
    B->Elements = C.FontElement ? VLKAllStyleElements : TStyleElements{seClient, seBorder};
    EXPECT_EQ(B->GetThemedPaneTextColor(clNavy), C.Want);
    delete B;
    if (C.Custom) SetStyleServices(Old);
  }
}

// An older form's bar held plain child controls (glyph labels) and no panels: loaded, such a bar
// turns itself into the old-style container. A bar with panels, or with nothing inside it, stays
// as it was stored.
TEST_F(StatusBar, ALoadedBarWithPlainChildrenAndNoPanelsTurnsOldStyle) {
  const struct {
    bool Panel, Child, OldStyle;
  } Cases[] = {{false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Panel) + std::to_string(C.Child));
    TForm Form(nullptr);
    Form.BeginLoading();
    auto* B = new TVLKCustomStatusBar(&Form);
    B->SetParent(&Form);
    if (C.Panel) B->Panels()->Add();
    if (C.Child) (new TVLKGlyphLabel(&Form))->SetParent(B);
    Form.EndLoading();
    EXPECT_EQ(B->OldStyle(), C.OldStyle);
  }
}

// The same older form stored and read back: the glyph label must come back inside its bar, and
// the bar, holding it and no panels, turns old style.
TEST_F(StatusBar, AStoredBarKeepsItsPlainChildrenAndTurnsOldStyle) {
  TForm Out(nullptr), In(nullptr);
  auto* B = new TVLKCustomStatusBar(&Out);
  B->SetName(u"Bar");
  B->SetParent(&Out);
  auto* L = new TVLKGlyphLabel(&Out);
  L->SetName(u"Hint");
  L->SetParent(B);
  testsupport::StreamRoundTrip(&Out, &In);
  auto* ReadBar = dynamic_cast<TVLKCustomStatusBar*>(In.FindComponent(u"Bar"));
  auto* ReadLabel = dynamic_cast<TVLKGlyphLabel*>(In.FindComponent(u"Hint"));
  ASSERT_TRUE(ReadBar && ReadLabel);
  EXPECT_EQ(ReadLabel->Parent(), ReadBar);
  EXPECT_TRUE(ReadBar->OldStyle());
}
