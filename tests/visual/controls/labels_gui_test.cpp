// The labels offscreen: automatic size with the bundled font (text, 3D depth,
// accelerator, glyph beside or above), the empty transparent label, blinking on
// a tick source fired by hand (phases in pixels, interval limits), link clicks
// through a fake opener (schemes, failure, counting, colours), the default
// opener's refusals, the one reused link menu, the accelerator, caption hints
// and the glyph cell rules.
#include <gtest/gtest.h>

#include <set>

#include <sys/stat.h>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Clipbrd.h"
#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "PublishedProps.h"
#include "VLKApplication.h"
#include "VLKGroupBox.h"
#include "VLKLabels.h"
#include "VLKRadioGroup.h"
#include "control_sheets.h"

namespace {

class TManualTicks : public TVLKTickSource {
public:
  static inline TManualTicks* Last = nullptr;
  TManualTicks() { Last = this; }
  ~TManualTicks() override {
    if (Last == this) Last = nullptr;
  }
  bool Start(Cardinal IntervalMs, std::function<void()> OnTick) override {
    Interval = IntervalMs;
    Tick = std::move(OnTick);
    Running = true;
    return true;
  }
  void Stop() override { Running = false; }
  static void Advance(Cardinal Ms) {
    for (Cardinal t = 0; Last && t + Last->Interval <= Ms; t += Last->Interval)
      if (Last->Running) Last->Tick();
  }
  Cardinal Interval = 0;
  std::function<void()> Tick;
  bool Running = false;
};

struct TLabelsFixture : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};
using VLKLabelsTest = TLabelsFixture;

// The size the library's text measuring gives: the text and a free pixel on every side.
TSize Extent(TFont* Font, const String& Text) {
  TCanvas M;
  M.Font()->Assign(Font);
  TSize S = M.TextExtent(Text);
  return {S.cx + 2, S.cy + 2};
}

TEST_F(VLKLabelsTest, SimpleLabelSizesItselfToItsText) {
  TForm F(nullptr);
  F.Font()->SetName(u"DejaVu Sans");
  F.Font()->SetSize(10);
  auto* L = new TVLKSimpleLabel(&F);
  L->SetParent(&F);
  L->SetCaption(u"Ahoj světe");
  const TSize T = Extent(L->Font(), u"Ahoj světe");
  EXPECT_EQ(L->Width(), T.cx);
  EXPECT_EQ(L->Height(), T.cy);
  // The prefix character is not shown, so it takes no room, unless accelerators
  // are off.
  L->SetCaption(u"&Ahoj");
  EXPECT_EQ(L->Width(), Extent(L->Font(), u"Ahoj").cx);
  L->SetShowAccelChar(false);
  EXPECT_EQ(L->Width(), Extent(L->Font(), u"&Ahoj").cx);
  // The 3D depth is part of the size.
  L->SetShowAccelChar(true);
  L->Font3D()->SetStyle(tdRaised);
  L->Font3D()->SetLightDepth(4);
  EXPECT_EQ(L->Width(), Extent(L->Font(), u"Ahoj").cx + 4);
  EXPECT_EQ(L->Height(), Extent(L->Font(), u"Ahoj").cy + 4);
  // A bigger font grows it.
  const Integer W = L->Width();
  L->Font()->SetSize(20);
  EXPECT_GT(L->Width(), W);

  // AutoSize off: the size stays, unless a control is focused through the
  // label.
  L->SetAutoSize(false);
  L->SetBounds(0, 0, 200, 50);
  L->SetCaption(u"x");
  EXPECT_EQ(L->Width(), 200);
  auto* E = new TVLKCustomControl(&F);
  E->SetParent(&F);
  L->SetFocusControl(E);
  EXPECT_LT(L->Width(), 200);
  // An aligned label keeps what its alignment gives it.
  L->SetAlign(alTop);
  L->SetCaption(u"a much longer caption than before");
  EXPECT_EQ(L->Width(), F.ClientWidth());
}

TEST_F(VLKLabelsTest, GlyphLabelSizesItselfToTextAndGlyph) {
  auto List = std::make_unique<TImageList>(nullptr);
  List->SetSize(16, 8);
  TBitmap B;
  B.SetSize(16, 8);
  List->Add(&B, nullptr);
  TForm F(nullptr);
  auto* L = new TVLKGlyphLabel(&F);
  L->SetParent(&F);
  L->SetCaption(u"Jméno");
  const TSize T = Extent(L->Font(), u"Jméno");
  // No glyph: the spacing still counts beside the text.
  EXPECT_EQ(L->Width(), T.cx + 2);
  EXPECT_EQ(L->Height(), T.cy);
  L->SetImageList(List.get());
  L->SetGlyphNumber(2);  // two cells of 8 x 8
  struct Case {
    TVLKTextArrange Arrange;
    Integer W, H;
  };
  const Case Cases[] = {
      {taRight, T.cx + 8 + 2, std::max<Integer>(T.cy, 8)},
      {taLeftTop, T.cx + 8 + 2, std::max<Integer>(T.cy, 8)},
      {taTop, std::max<Integer>(T.cx, 8), T.cy + 2 + 8},
      {taBottomLeft, std::max<Integer>(T.cx, 8), T.cy + 2 + 8},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Arrange));
    L->GlyphLayout()->SetAlignText2Glyph(C.Arrange);
    EXPECT_EQ(L->Width(), C.W);
    EXPECT_EQ(L->Height(), C.H);
  }
  L->GlyphLayout()->SetOffsetX(5);
  L->GlyphLayout()->SetOffsetY(3);
  EXPECT_EQ(L->Width(), std::max<Integer>(T.cx, 8) + 5);
  EXPECT_EQ(L->Height(), T.cy + 2 + 8 + 3);
}

TEST_F(VLKLabelsTest, GlyphCellRules) {
  TForm F(nullptr);
  auto* L = new TVLKGlyphLabel(&F);
  struct Step {
    bool SetNumber;
    Byte Value;
    Byte Number, Column;
  };
  const Step Steps[] = {
      {true, 0, 1, 0},                                       // 0 cells is ignored
      {true, 4, 4, 0},  {false, 3, 4, 3}, {false, 4, 4, 3},  // column 4 of 4 is ignored
      {true, 2, 2, 1},  // fewer cells: the column moves to the last one
      {false, 0, 2, 0}, {true, 1, 1, 0},
  };
  for (const Step& S : Steps) {
    SCOPED_TRACE(&S - Steps);
    if (S.SetNumber)
      L->SetGlyphNumber(S.Value);
    else
      L->SetGlyphColumn(S.Value);
    EXPECT_EQ(L->GlyphNumber(), S.Number);
    EXPECT_EQ(L->GlyphColumn(), S.Column);
  }
}

QRgb LabelRgb(TColor C) {
  const Cardinal V = static_cast<Cardinal>(ColorToRGB(C));
  return qRgb(V & 0xFF, (V >> 8) & 0xFF, (V >> 16) & 0xFF) & 0xFFFFFF;
}

// Pixels of colour C inside the control's rectangle on the form's image.
int CountPixels(TForm& F, TControl* Ctl, TColor C) {
  QImage* I = F.BackingImage();
  const TPoint O = Ctl->FormClientOrigin();
  int N = 0;
  for (Integer y = 0; y < Ctl->Height(); ++y)
    for (Integer x = 0; x < Ctl->Width(); ++x)
      if ((I->pixel(O.X + x, O.Y + y) & 0xFFFFFF) == LabelRgb(C)) ++N;
  return N;
}

TEST_F(VLKLabelsTest, TransparentEmptyLabelPaintsNothing) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 200, 100);
  F.SetColor(clWhite);
  auto* L = new TVLKSimpleLabel(&F);
  L->SetParent(&F);
  L->SetAutoSize(false);
  L->SetBounds(10, 10, 50, 20);
  L->SetColor(clLime);
  F.Show();
  F.FlushPaint();
  EXPECT_TRUE(L->GetEmpty());
  EXPECT_EQ(CountPixels(F, L, clLime), 0);
  L->SetTransparent(false);  // opaque: it fills its colour even without text
  F.FlushPaint();
  EXPECT_FALSE(L->GetEmpty());
  EXPECT_EQ(CountPixels(F, L, clLime), 50 * 20);
}

struct TwinkleFixture : TLabelsFixture {
  void SetUp() override {
    TLabelsFixture::SetUp();
    Old = VLKSetTickSourceFactory([] { return std::make_unique<TManualTicks>(); });
    App = std::make_unique<TVLKApplication>(false);
    Saved = VLKApplication;
    VLKApplication = App.get();
  }
  void TearDown() override {
    VLKApplication = Saved;
    App.reset();
    VLKSetTickSourceFactory(Old);
  }
  TVLKTickSourceFactory Old;
  std::unique_ptr<TVLKApplication> App;
  TVLKApplication* Saved = nullptr;
};
using VLKLabelTwinkle = TwinkleFixture;

TEST_F(VLKLabelTwinkle, PhasesFollowTheirOwnDurations) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 100);
  F.SetColor(clWhite);
  auto* L = new TVLKSimpleLabel(&F);
  L->SetParent(&F);
  L->SetBounds(10, 10, 10, 10);
  L->Font()->SetSize(16);
  L->Font()->SetColor(clRed);
  L->SetCaption(u"MMMM");
  L->SetUseGlobalTimer(true);
  L->SetTwinkleVisible(100);
  L->SetTwinkleInVisible(200);
  F.Show();
  L->SetTwinkle(true);
  ASSERT_NE(L->TwinkleTimer(), nullptr);
  F.FlushPaint();
  const int Shown = CountPixels(F, L, clRed);
  ASSERT_GT(Shown, 0);

  // The pool fires on its own clock: tick until the phase turns (a phase lasts at most 4 ticks).
  auto NextPhase = [&] {
    const bool Was = L->TwinkleVisiblePhase();
    for (int i = 0; i < 8 && L->TwinkleVisiblePhase() == Was; ++i) TManualTicks::Advance(50);
    return L->TwinkleVisiblePhase();
  };
  EXPECT_FALSE(NextPhase());
  EXPECT_EQ(L->TwinkleTimer()->Interval(), 200);  // re-armed for the phase that starts
  F.FlushPaint();
  EXPECT_EQ(CountPixels(F, L, clRed), 0);  // no twinkle colour: nothing is drawn
  EXPECT_TRUE(NextPhase());
  EXPECT_EQ(L->TwinkleTimer()->Interval(), 100);
  F.FlushPaint();
  EXPECT_EQ(CountPixels(F, L, clRed), Shown);

  // With a twinkle colour the invisible phase draws the caption in it.
  L->SetTwinkleColor(clBlue);
  EXPECT_FALSE(NextPhase());
  F.FlushPaint();
  EXPECT_EQ(CountPixels(F, L, clRed), 0);
  EXPECT_GT(CountPixels(F, L, clBlue), 0);

  // Off: back to the visible phase, no timer.
  L->SetTwinkle(false);
  EXPECT_EQ(L->TwinkleTimer(), nullptr);
  EXPECT_TRUE(L->TwinkleVisiblePhase());
  F.FlushPaint();
  EXPECT_EQ(CountPixels(F, L, clRed), Shown);
}

TEST_F(VLKLabelTwinkle, IntervalsAreHeldToWhatTheTimerTakes) {
  struct Case {
    Integer Ms;
    Word Interval;
  };
  // Never cut to the low 16 bits (70000 would become 4464).
  const Case Cases[] = {{-5, 1},        {0, 1},         {1, 1},         {700, 700},
                        {65500, 65500}, {65535, 65500}, {70000, 65500}, {1 << 20, 65500}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Ms);
    EXPECT_EQ(VLKTwinkleInterval(C.Ms), C.Interval);
  }
  TForm F(nullptr);
  auto* L = new TVLKSimpleLabel(&F);
  L->SetParent(&F);
  L->SetCaption(u"x");
  L->SetUseGlobalTimer(true);
  L->SetTwinkleVisible(70000);
  L->SetTwinkleInVisible(-1);
  L->SetTwinkle(true);
  ASSERT_NE(L->TwinkleTimer(), nullptr);
  EXPECT_EQ(L->TwinkleTimer()->Interval(), 65500);
  for (int i = 0; i < 1400 && L->TwinkleVisiblePhase(); ++i) TManualTicks::Advance(50);
  EXPECT_FALSE(L->TwinkleVisiblePhase());
  EXPECT_EQ(L->TwinkleTimer()->Interval(), 1);
}

struct LinkFixture : TLabelsFixture {
  struct Call {
    String Target;
    TVLKJumpModes Mode;
  };
  std::vector<Call> Calls;
  bool Opens = true;
  TVLKLinkOpener Old;
  void SetUp() override {
    TLabelsFixture::SetUp();
    Old = VLKSetLinkOpener([this](const String& T, TVLKJumpModes M) {
      Calls.push_back({T, M});
      return Opens;
    });
  }
  void TearDown() override { VLKSetLinkOpener(Old); }
};
using VLKLinkLabel = LinkFixture;

TEST_F(VLKLinkLabel, ClicksOpenLinksOrRunTheClick) {
  struct Case {
    TVLKJumpModes Mode;
    String Jump;
    bool Opens;
    bool Opened, Clicked;
    String Target;
    TVLKJumpModes After;
    bool Enabled;
  };
  const Case Cases[] = {
      {jmInternet, u"www.example.org", true, true, false, u"www.example.org", jmInternet, true},
      // Only unprintable characters: the caption is the link.
      {jmInternet, u" \t ", true, true, false, u"Domů", jmInternet, true},
      // A link that cannot be opened turns the label into a plain, disabled
      // one.
      {jmInternet, u"ftp.example.org", false, true, false, u"ftp.example.org", jmNone, false},
      {jmApplication, u"zprava.txt", true, true, false, u"zprava.txt", jmApplication, true},
      {jmApplication, u"zprava.txt", false, true, false, u"zprava.txt", jmNone, false},
      {jmCustom, u"www.example.org", true, false, true, u"", jmCustom, true},
      {jmNone, u"www.example.org", true, false, true, u"", jmNone, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(&C - Cases);
    Calls.clear();
    Opens = C.Opens;
    TForm F(nullptr);
    auto* L = new TVLKSimpleLabel(&F);
    L->SetParent(&F);
    L->SetCaption(u"Domů");
    L->SetJump(C.Jump);
    L->SetJumpMode(C.Mode);
    int Clicks = 0;
    L->SetOnClick([&](TObject*) { ++Clicks; });
    L->Execute();
    EXPECT_EQ(Calls.size(), C.Opened ? 1u : 0u);
    if (C.Opened && !Calls.empty()) {
      EXPECT_EQ(Calls[0].Target, C.Target);
      EXPECT_EQ(Calls[0].Mode, C.Mode);
    }
    EXPECT_EQ(Clicks, C.Clicked ? 1 : 0);
    EXPECT_EQ(L->JumpMode(), C.After);
    EXPECT_EQ(L->Enabled(), C.Enabled);
    EXPECT_EQ(L->Counter(), C.Mode == jmNone ? 0 : 1);
  }
}

TEST_F(VLKLinkLabel, LinkColoursAndThePlainColourComingBack) {
  TForm F(nullptr);
  auto* L = new TVLKSimpleLabel(&F);
  L->SetParent(&F);
  L->SetCaption(u"Odkaz");
  L->Font()->SetColor(clMaroon);
  L->SetJumpMode(jmNone);  // never a link: its colour is its own
  EXPECT_EQ(L->Font()->Color(), clMaroon);
  L->SetJumpMode(jmInternet);
  EXPECT_EQ(L->Font()->Color(), clBlue);
  EXPECT_TRUE(L->Font()->Style().Contains(fsUnderline));
  EXPECT_EQ(L->Cursor(), crHandPoint);
  L->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(2, 2));
  EXPECT_EQ(L->Counter(), 1);
  EXPECT_EQ(L->Font()->Color(), clPurple);  // activated: stays until reset
  L->Perform(WM_LBUTTONUP, 0, MakeLParam(2, 2));
  EXPECT_EQ(L->Font()->Color(), clPurple);
  L->ResetCounter();
  EXPECT_EQ(L->Counter(), 0);
  EXPECT_EQ(L->Font()->Color(), clBlue);
  L->SetJumpMode(jmCustom);  // from link to link: the plain colour is still the first one
  L->SetJumpMode(jmNone);
  EXPECT_EQ(L->Font()->Color(), clMaroon);
  EXPECT_FALSE(L->Font()->Style().Contains(fsUnderline));
  EXPECT_EQ(L->Cursor(), crDefault);
}

TEST_F(VLKLinkLabel, OneLinkMenuIsMadeAndReused) {
  TForm F(nullptr);
  auto* L = new TVLKSimpleLabel(&F);
  L->SetParent(&F);
  L->SetCaption(u"Odkaz");
  L->SetJump(u"https://example.org/a");
  EXPECT_EQ(L->GetPopupMenu(), nullptr);  // no menu asked for
  L->SetShowURLMenu(true);
  EXPECT_EQ(L->GetPopupMenu(), nullptr);  // not a link
  L->SetJumpMode(jmCustom);
  EXPECT_EQ(L->GetPopupMenu(), nullptr);  // only an address link has the menu
  L->SetJumpMode(jmInternet);
  TPopupMenu* M = L->GetPopupMenu();
  ASSERT_NE(M, nullptr);
  const Integer Owned = L->ComponentCount();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(L->GetPopupMenu(), M);
  EXPECT_EQ(L->ComponentCount(), Owned);
  ASSERT_EQ(M->Items()->Count(), 2);
  EXPECT_EQ(M->Items()->Items(0)->Caption(), u"&Open URL");
  EXPECT_EQ(M->Items()->Items(1)->Caption(), u"&Copy URL");
  M->Items()->Items(1)->Click();
  EXPECT_EQ(Clipboard()->AsText(), u"https://example.org/a");
  M->Items()->Items(0)->Click();
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Target, u"https://example.org/a");
  // A menu of its own wins.
  TPopupMenu Own(&F);
  L->SetPopupMenu(&Own);
  EXPECT_EQ(L->GetPopupMenu(), &Own);
}

TEST_F(VLKLinkLabel, HintsShowTheCaptionOrTheLink) {
  TForm F(nullptr);
  auto* L = new TVLKSimpleLabel(&F);
  L->SetParent(&F);
  L->SetCaption(u"Web");
  L->SetJump(u"www.example.org");
  auto Hint = [&] {
    THintInfo I;
    I.HintControl = L;
    TCMHintShow M;
    M.HintInfo = &I;
    L->Perform(M);
    return I.HintStr;
  };
  EXPECT_EQ(Hint(), u"");
  L->SetOptions({loShowLabelHint});
  EXPECT_EQ(Hint(), u"Web");
  L->SetJumpMode(jmInternet);
  L->SetShowURLInHint(true);
  EXPECT_EQ(Hint(), u"www.example.org");
  L->SetHint(u"Vlastní");  // a hint of its own is left alone
  EXPECT_EQ(Hint(), u"");
}

TEST(VLKLinkOpenerTest, TheDefaultOpenerRefusesWhatIsNoLinkOrDocument) {
  // An executable file is a program, never a document.
  const char* Root = ::getenv("MORVELT_TEST_TMP");
  std::string Path = std::string(Root ? Root : "/tmp") + "/label-program.sh";
  if (FILE* Fp = std::fopen(Path.c_str(), "w")) {
    std::fputs("#!/bin/sh\n", Fp);
    std::fclose(Fp);
  }
  ASSERT_EQ(::chmod(Path.c_str(), 0755), 0);
  struct Case {
    String Target;
    TVLKJumpModes Mode;
  };
  const Case Cases[] = {
      {u"", jmInternet},
      {u"javascript:alert(1)", jmInternet},
      {u"ssh://example.org", jmApplication},
      {Utf8ToString(Path), jmApplication},
      {u"file://" + Utf8ToString(Path), jmApplication},
      {u"/no/such/document.txt", jmApplication},
      {u"www.example.org", jmCustom},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Target));
    EXPECT_FALSE(VLKOpenLinkTarget(C.Target, C.Mode));
  }
  std::remove(Path.c_str());
}

TEST_F(VLKLabelsTest, TheAcceleratorFocusesTheControl) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 200, 100);
  auto* E = new TVLKCustomControl(&F);
  E->SetParent(&F);
  E->SetTabStop(true);
  auto* Other = new TVLKCustomControl(&F);
  Other->SetParent(&F);
  Other->SetTabStop(true);
  Other->SetTop(50);
  auto* L = new TVLKSimpleLabel(&F);
  L->SetParent(&F);
  L->SetCaption(u"&Jméno");
  L->SetFocusControl(E);
  F.Show();
  Other->SetFocus();
  EXPECT_EQ(L->Perform(CM_DIALOGCHAR, u'x', 0), 0);
  L->SetShowAccelChar(false);
  EXPECT_EQ(L->Perform(CM_DIALOGCHAR, u'j', 0), 0);
  L->SetShowAccelChar(true);
  L->SetEnabled(false);
  EXPECT_EQ(L->Perform(CM_DIALOGCHAR, u'j', 0), 0);
  EXPECT_TRUE(Other->Focused());
  L->SetEnabled(true);
  EXPECT_EQ(L->Perform(CM_DIALOGCHAR, u'j', 0), 1);
  EXPECT_TRUE(E->Focused());
  delete E;  // the label forgets a control that goes away
  EXPECT_EQ(L->FocusControl(), nullptr);
}

}  // namespace

// The labels' 3D captions as one reviewed picture: every effect style on the face colour, and a
// disabled label.
TEST(LabelsPicture, EffectsMatchTheReviewedPicture) {
  Application->Initialize();
  auto Sheet = NewSheet(390, 150);
  const TVLKThreeDStyle Styles[] = {tdNone,         tdSunken,       tdRaised,
                                    tdSunkenShadow, tdRaisedShadow, tdPColorSunken,
                                    tdPColorRaised, tdShadow,       tdOutline,
                                    tdExtrude,      tdExtrudeEnh};
  Integer N = 0;
  auto Add = [&](TVLKThreeDStyle Style) {
    auto* L = new TVLKSimpleLabel(Sheet.get());
    L->SetParent(Sheet.get());
    L->SetAutoSize(false);
    L->SetTransparent(false);
    L->SetBounds(4 + (N % 3) * 128, 4 + (N / 3) * 36, 124, 32);
    L->Font()->SetHeight(-20);
    L->Font()->SetStyle({fsBold});
    L->Font()->SetColor(clNavy);
    L->Font3D()->SetStyle(Style);
    L->Font3D()->SetLightDepth(2);
    L->Font3D()->SetShadowDepth(2);
    L->SetCaption(u"\u0160ifra " + IntToStr(static_cast<Integer>(Style)));
    ++N;
    return L;
  };
  for (TVLKThreeDStyle S : Styles) Add(S);
  Add(tdRaised)->SetEnabled(false);
  ExpectReviewedSheet(Sheet.get(), "labels3d");
}

// The usual control settings each label and box publishes, found by name (a style sets them by
// name, a form stores them).
TEST_F(VLKLabelsTest, LabelsAndBoxesPublishTheUsualControlSettings) {
  const std::vector<const Char*> LabelNames{u"Caption",    u"Color",      u"Enabled",
                                            u"Font",       u"ParentColor", u"ParentFont",
                                            u"ShowHint",   u"Visible"};
  const std::vector<const Char*> BoxNames{u"Caption",     u"Color",           u"Font",
                                          u"ImageList",   u"ParentBackground", u"ParentColor",
                                          u"TabStop"};
  struct Case {
    const char* Class;
    TClass Meta;
    std::vector<const Char*> Names;
  };
  std::vector<const Char*> GlyphNames = LabelNames;
  GlyphNames.push_back(u"Hint");
  for (const Case& c : std::vector<Case>{{"simple label", TVLKSimpleLabel::StaticClass(), LabelNames},
                                         {"glyph label", TVLKGlyphLabel::StaticClass(), GlyphNames},
                                         {"group box", TVLKGroupBox::StaticClass(), BoxNames},
                                         {"radio group", TVLKRadioGroup::StaticClass(), BoxNames}})
    for (const Char* Name : c.Names)
      EXPECT_NE(GetPropInfo(c.Meta, Name), nullptr) << c.Class << " " << StringToUtf8(Name);
}

// A stored label comes back with its caption, its own colour and its own font; one that follows
// its parent writes neither colour nor font.
TEST_F(VLKLabelsTest, AStoredLabelKeepsItsCaptionColourAndFont) {
  TVLKSimpleLabel Fresh(nullptr);
  const std::string Empty = testsupport::StreamBytes(&Fresh);
  for (const Char* Name : {u"Color", u"Font", u"ParentColor", u"ParentFont", u"Enabled",
                           u"Visible", u"ShowHint"})
    EXPECT_FALSE(testsupport::StreamNames(Empty, Name)) << StringToUtf8(Name);
  TVLKSimpleLabel Out(nullptr), In(nullptr);
  Out.SetCaption(u"Šifrování");
  Out.SetParentColor(false);
  Out.SetColor(clYellow);
  Out.Font()->SetColor(clRed);
  Out.Font()->SetStyle({fsBold});
  Out.SetEnabled(false);
  testsupport::StreamRoundTrip(&Out, &In);
  EXPECT_EQ(In.Caption(), u"Šifrování");
  EXPECT_FALSE(In.ParentColor());
  EXPECT_EQ(In.Color(), clYellow);
  EXPECT_FALSE(In.ParentFont());
  EXPECT_EQ(In.Font()->Color(), clRed);
  EXPECT_TRUE(In.Font()->Style() == TFontStyles{fsBold});
  EXPECT_FALSE(In.Enabled());

  TVLKGlyphLabel GOut(nullptr), GIn(nullptr);
  GOut.SetCaption(u"Stav");
  GOut.SetHint(u"Nápověda");
  testsupport::StreamRoundTrip(&GOut, &GIn);
  EXPECT_EQ(GIn.Caption(), u"Stav");
  EXPECT_EQ(GIn.Hint(), u"Nápověda");
}

// A double click on a link through the window layer opens it once and counts one activation:
// the release that ends the double click does not open it again.
TEST_F(VLKLinkLabel, ADoubleClickOpensTheLinkOnce) {
  for (TVLKJumpModes Mode : {jmInternet, jmApplication}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    Calls.clear();
    TForm F(nullptr);
    F.SetBounds(0, 0, 200, 100);
    auto* L = new TVLKSimpleLabel(&F);
    L->SetParent(&F);
    L->SetBounds(10, 10, 80, 20);
    L->SetAutoSize(false);
    L->SetCaption(u"Domů");
    L->SetJump(u"www.example.org");
    L->SetJumpMode(Mode);
    int DblClicks = 0;
    L->SetOnDblClick([&](TObject*) { ++DblClicks; });
    F.Show();
    const TPoint P{20, 15};
    F.HandleMouseEvent(WM_LBUTTONDOWN, P, {ssLeft});
    F.HandleMouseEvent(WM_LBUTTONUP, P, {});
    F.HandleMouseEvent(WM_LBUTTONDBLCLK, P, {ssLeft});
    F.HandleMouseEvent(WM_LBUTTONUP, P, {});
    EXPECT_EQ(Calls.size(), 1u);
    EXPECT_EQ(L->Counter(), 1);
    EXPECT_EQ(DblClicks, 1);
    // The next single click opens it again.
    F.HandleMouseEvent(WM_LBUTTONDOWN, P, {ssLeft});
    F.HandleMouseEvent(WM_LBUTTONUP, P, {});
    EXPECT_EQ(Calls.size(), 2u);
    EXPECT_EQ(L->Counter(), 2);
  }
}

// FontSmoothing: a large black caption on white is drawn crisp (two colours) without it and with
// smoothed edges (greys between) with it; switching back gives the crisp caption again.
TEST_F(VLKLabelsTest, FontSmoothingSmoothsTheCaptionsEdges) {
  TForm F(nullptr);
  F.SetBounds(0, 0, 300, 100);
  F.SetColor(clWhite);
  auto* L = new TVLKSimpleLabel(&F);
  L->SetParent(&F);
  L->SetTransparent(false);
  L->SetColor(clWhite);
  L->SetParentFont(false);
  L->Font()->SetColor(clBlack);
  L->Font()->SetSize(16);
  L->SetCaption(u"Šifrování");
  F.Show();
  auto Colours = [&] {
    F.FlushPaint();
    std::set<TColor> Seen;
    for (Integer Y = 0; Y < L->Height(); ++Y)
      for (Integer X = 0; X < L->Width(); ++X)
        Seen.insert(F.Canvas()->Pixels(L->Left() + X, L->Top() + Y));
    return Seen.size();
  };
  EXPECT_EQ(Colours(), 2u);
  L->SetFontSmoothing(true);
  EXPECT_EQ(L->Font()->Quality(), fqAntialiased);
  L->Invalidate();
  EXPECT_GT(Colours(), 2u);
  L->SetFontSmoothing(false);
  EXPECT_EQ(L->Font()->Quality(), fqDefault);
  L->Invalidate();
  EXPECT_EQ(Colours(), 2u);
}

// Forms of older versions marked a link label with "UseAsJump" instead of a jump mode: such a
// label loads as an address link; a label without the mark keeps its own mode, and a label
// written now never carries the mark.
TEST_F(VLKLabelsTest, AnOldFormsLinkMarkLoadsAsAnAddressLink) {
  for (const bool Marked : {true, false}) {
    SCOPED_TRACE(Marked);
    TMemoryStream S;
    {
      TWriter W(&S);
      W.WriteSignature();
      W.WriteComponentHeader(u"TForm", u"Old");
      W.WriteName(u"");
      W.WriteComponentHeader(u"TVLKSimpleLabel", u"Link");
      if (Marked) {
        W.WritePropName(u"UseAsJump");
        W.WriteBoolean(true);
      }
      W.WritePropName(u"Caption");
      W.WriteString(u"www.example.org");
      W.WriteName(u"");
      W.WriteListEnd();
      W.WriteListEnd();
    }
    TForm In(nullptr);
    S.SetPosition(0);
    TReader(&S).ReadRootComponent(&In);
    auto* L = dynamic_cast<TVLKSimpleLabel*>(In.FindComponent(u"Link"));
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->JumpMode(), Marked ? jmInternet : jmNone);
    EXPECT_EQ(L->Caption(), u"www.example.org");
    EXPECT_FALSE(testsupport::StreamNames(testsupport::StreamBytes(&In), u"UseAsJump"));
  }
}
