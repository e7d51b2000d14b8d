// The speed button offscreen, with synthetic mouse messages and the button's timers on the
// application's pool fed by a tick source fired by hand: clicks of a plain button, repeated clicks,
// option groups, drop-down menus, hover and its poll, accelerators, redraw economy and the
// transparency the face styles bring.
#include <gtest/gtest.h>

#include <QCursor>

#include <functional>
#include <vector>

#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "VLKApplication.h"
#include "VLKSpeedButton.h"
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
  Cardinal Interval = 50;
  std::function<void()> Tick;
  bool Running = false;
};

class TProbeButton : public TVLKSpeedButton {
public:
  explicit TProbeButton(TComponent* AOwner) : TVLKSpeedButton(AOwner) {
    SetUseGlobalTimer(true);
    SetOnClick([this](TObject*) { ++Clicks; });
    SetOnDblClick([this](TObject*) { ++DblClicks; });
  }
  int Clicks = 0, DblClicks = 0, Redraws = 0;
  void Invalidate() override {
    ++Redraws;
    TVLKSpeedButton::Invalidate();
  }
  void Repaint() override {
    ++Redraws;
    TVLKSpeedButton::Repaint();
  }
  void Press(Integer X = 5, Integer Y = 5) {
    Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(X, Y));
  }
  void Release(Integer X = 5, Integer Y = 5) { Perform(WM_LBUTTONUP, 0, MakeLParam(X, Y)); }
  void Move(Integer X, Integer Y) { Perform(WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(X, Y)); }
  void DoubleClick(Integer X = 5, Integer Y = 5) {
    Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(X, Y));
  }
  void Enter() { Perform(CM_MOUSEENTER, 0, 0); }
  void Leave() { Perform(CM_MOUSELEAVE, 0, 0); }
};

// A menu that records its openings instead of showing itself.
class TRecordingMenu : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  std::vector<TPoint> Opened;
  std::function<void()> WhileOpen;
  void Popup(Integer X, Integer Y) override {
    Opened.push_back({X, Y});
    if (WhileOpen) WhileOpen();
  }
};

class SpeedButton : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    Old = VLKSetTickSourceFactory([] { return std::make_unique<TManualTicks>(); });
    App = std::make_unique<TVLKApplication>(false);
    Saved = VLKApplication;
    VLKApplication = App.get();
    F = std::make_unique<TForm>(nullptr);
    F->SetBounds(0, 0, 300, 200);
  }
  void TearDown() override {
    F.reset();
    VLKApplication = Saved;
    App.reset();
    VLKSetTickSourceFactory(Old);
  }
  TProbeButton* NewButton(Integer Left = 10) {
    auto* B = new TProbeButton(F.get());
    B->SetParent(F.get());
    B->SetBounds(Left, 10, 40, 22);
    return B;
  }
  TVLKTickSourceFactory Old;
  std::unique_ptr<TVLKApplication> App;
  TVLKApplication* Saved = nullptr;
  std::unique_ptr<TForm> F;
};

}  // namespace

TEST_F(SpeedButton, PlainButtonClicksOnReleaseInsideOnly) {
  struct Case {
    const char* Name;
    std::function<void(TProbeButton*)> Act;
    int Clicks, DblClicks;
    TVLKButtonState End;
  };
  const std::vector<Case> Cases = {
      {"press and release inside",
       [](TProbeButton* B) {
         B->Press();
         B->Release();
       },
       1, 0, bsMouseOver},
      {"release outside",
       [](TProbeButton* B) {
         B->Press();
         B->Move(80, 5);
         B->Release(80, 5);
       },
       0, 0, bsUp},
      {"release at the right edge",
       [](TProbeButton* B) {
         B->Press();
         B->Release(40, 5);
       },
       0, 0, bsUp},
      {"double click",
       [](TProbeButton* B) {
         B->Press();
         B->Release();
         B->DoubleClick();
         B->Release();
       },
       2, 0, bsMouseOver},
      {"right button",
       [](TProbeButton* B) {
         B->Perform(WM_RBUTTONDOWN, 0, MakeLParam(5, 5));
         B->Perform(WM_RBUTTONUP, 0, MakeLParam(5, 5));
       },
       0, 0, bsUp},
  };
  for (const Case& c : Cases) {
    TProbeButton* B = NewButton();
    c.Act(B);
    EXPECT_EQ(B->Clicks, c.Clicks) << c.Name;
    EXPECT_EQ(B->DblClicks, c.DblClicks) << c.Name;
    EXPECT_EQ(B->State(), c.End) << c.Name;
    delete B;
  }
  TProbeButton* B = NewButton();
  B->SetEnabled(false);
  EXPECT_EQ(B->State(), bsDisabledUp);
  B->Press();
  B->Release();
  EXPECT_EQ(B->Clicks, 0);
}

TEST_F(SpeedButton, RepeatedClicksFollowTheDelayAndIntervalAndPauseOutside) {
  TProbeButton* B = NewButton();
  B->SetRepeatedClick(true);
  B->Press();
  EXPECT_EQ(B->Clicks, 1);  // at the press
  EXPECT_TRUE(B->TimerActive(1));
  TManualTicks::Advance(450);
  EXPECT_EQ(B->Clicks, 1);
  TManualTicks::Advance(50);
  EXPECT_EQ(B->Clicks, 2);  // after the delay
  TManualTicks::Advance(300);
  EXPECT_EQ(B->Clicks, 5);  // then every interval
  B->Move(100, 5);
  EXPECT_EQ(B->State(), bsUp);
  TManualTicks::Advance(300);
  EXPECT_EQ(B->Clicks, 5);  // paused outside
  B->Move(5, 5);
  EXPECT_EQ(B->State(), bsDown);
  TManualTicks::Advance(100);
  EXPECT_EQ(B->Clicks, 6);
  B->Release();
  EXPECT_EQ(B->Clicks, 6);  // the release adds none
  EXPECT_FALSE(B->TimerActive(1));
  TManualTicks::Advance(500);
  EXPECT_EQ(B->Clicks, 6);
}

TEST_F(SpeedButton, OptionGroupHoldsOneButtonDown) {
  TProbeButton* A = NewButton(10);
  TProbeButton* B = NewButton(60);
  TProbeButton* C = NewButton(110);
  for (TProbeButton* X : {A, B, C}) X->SetGroupIndex(1);
  auto Click = [](TProbeButton* X) {
    X->Press();
    X->Release();
  };
  Click(A);
  EXPECT_TRUE(A->Pressed());
  EXPECT_EQ(A->Clicks, 1);
  EXPECT_EQ(A->State(), bsOptionSet);
  Click(B);
  EXPECT_TRUE(B->Pressed());
  EXPECT_FALSE(A->Pressed());
  EXPECT_EQ(A->State(), bsUp);
  // The held one again: nothing while AllowAllUp is off.
  Click(B);
  EXPECT_TRUE(B->Pressed());
  EXPECT_EQ(B->Clicks, 1);
  // AllowAllUp set on one is shared by the group; then the held one lets go, with a click.
  C->SetAllowAllUp(true);
  EXPECT_TRUE(A->AllowAllUp());
  EXPECT_TRUE(B->AllowAllUp());
  Click(B);
  EXPECT_FALSE(B->Pressed());
  EXPECT_EQ(B->Clicks, 2);
  EXPECT_FALSE(A->Pressed() || C->Pressed());
  // A plain button cannot be held.
  TProbeButton* Plain = NewButton(160);
  Plain->SetPressed(true);
  EXPECT_FALSE(Plain->Pressed());
  // Another group is not touched.
  TProbeButton* Other = NewButton(210);
  Other->SetGroupIndex(2);
  Other->SetPressed(true);
  A->SetPressed(true);
  EXPECT_TRUE(Other->Pressed());
  EXPECT_TRUE(A->Pressed());
}

TEST_F(SpeedButton, DropDownMenuOpensFromTheSplitPartOrTheWholeButton) {
  TRecordingMenu Menu(F.get());
  TProbeButton* B = NewButton();
  std::vector<std::string> Order;
  B->SetOnDropDown([&](TObject*) { Order.push_back("dropdown"); });
  Menu.WhileOpen = [&] {
    Order.push_back("popup");
    EXPECT_EQ(B->State(), bsDropDownOpen);
  };
  B->SetDropDown(&Menu);
  // Without a split part: any press opens the menu and nothing clicks.
  B->Press(3, 3);
  B->Release(3, 3);
  EXPECT_EQ(Menu.Opened.size(), 1u);
  EXPECT_EQ(Order, (std::vector<std::string>{"dropdown", "popup"}));
  EXPECT_EQ(B->Clicks, 0);
  // The press found the button at rest (no pointer entered first): it rests again after the menu.
  EXPECT_EQ(B->State(), bsUp);
  const TPoint Below = B->ClientToScreen({0, B->Height()});
  EXPECT_EQ(Menu.Opened[0], Below);
  // With a split part the button widens by its 12 pixels and only they open the menu.
  B->SetDropDownCombo(true);
  EXPECT_EQ(B->Width(), 52);
  struct Case {
    Integer X;
    bool Opens;
  };
  for (Case c : std::vector<Case>{{39, false}, {40, true}, {51, true}, {0, false}}) {
    const size_t Before = Menu.Opened.size();
    const int Clicks = B->Clicks;
    B->Press(c.X, 5);
    B->Release(c.X, 5);
    EXPECT_EQ(Menu.Opened.size() - Before, c.Opens ? 1u : 0u) << c.X;
    EXPECT_EQ(B->Clicks - Clicks, c.Opens ? 0 : 1) << c.X;
  }
  B->SetDropDownCombo(false);
  EXPECT_EQ(B->Width(), 40);
  // The menu going away leaves the button without one.
  B->SetDropDownRight(true);
  delete B;
}

// After its menu a button returns to the state the press found: a held option button stays
// held (and painted pressed) after the menu and after the pointer leaves; one without mouse-over
// rests.
TEST_F(SpeedButton, AfterItsMenuAButtonKeepsTheStateThePressFound) {
  struct Case {
    const char* Name;
    bool Held;
    TVLKButtonState Expected;
  };
  for (const Case& c : std::vector<Case>{{"held option button", true, bsOptionSet},
                                         {"without mouse-over", false, bsUp}}) {
    TRecordingMenu Menu(F.get());
    TProbeButton* B = NewButton();
    TVLKButtonState WhileOpen = bsUp;
    Menu.WhileOpen = [&] { WhileOpen = B->State(); };
    if (c.Held) {
      B->SetGroupIndex(1);
      B->SetDown(true);
    } else {
      B->SetAllowMouseOver(false);
    }
    B->SetDropDown(&Menu);
    B->Enter();
    B->Press(3, 3);
    EXPECT_EQ(WhileOpen, bsDropDownOpen) << c.Name;
    EXPECT_EQ(B->State(), c.Expected) << c.Name << ": after the menu";
    B->Release(3, 3);
    B->Leave();
    EXPECT_EQ(B->State(), c.Expected) << c.Name << ": after the leave";
    EXPECT_EQ(B->Pressed(), c.Held) << c.Name;
    EXPECT_EQ(Menu.Opened.size(), 1u) << c.Name;
    delete B;
  }
}

TEST_F(SpeedButton, HoverRepaintsOnlyWhenThePictureDiffersAndThePollEndsIt) {
  TProbeButton* B = NewButton();
  TBitmap Two;
  Two.SetSize(32, 16);
  B->SetGlyph(&Two);
  ASSERT_EQ(B->NumGlyphs(), 2);
  B->Redraws = 0;
  B->Enter();
  EXPECT_EQ(B->State(), bsMouseOver);
  B->Leave();
  EXPECT_EQ(B->State(), bsUp);
  EXPECT_EQ(B->Redraws, 0);  // ubsWin40 with two cells: resting and hot look alike

  B->SetStyle(ubsFlat);
  B->Redraws = 0;
  B->Enter();
  EXPECT_GT(B->Redraws, 0);
  EXPECT_TRUE(B->TimerActive(0));
  // The poll finds the cursor elsewhere and returns the button to rest.
  QCursor::setPos(2000, 2000);
  TManualTicks::Advance(100);
  EXPECT_EQ(B->State(), bsUp);
  EXPECT_FALSE(B->TimerActive(0));
}

TEST_F(SpeedButton, AcceleratorClicksOrOpensTheMenu) {
  F->Show();
  TProbeButton* B = NewButton();
  B->SetCaption(u"&Go");
  EXPECT_EQ(B->Perform(CM_DIALOGCHAR, u'g', 0), 1);
  EXPECT_EQ(B->Clicks, 1);
  EXPECT_EQ(B->Perform(CM_DIALOGCHAR, u'x', 0), 0);
  EXPECT_EQ(B->Clicks, 1);
  TRecordingMenu Menu(F.get());
  B->SetDropDown(&Menu);
  EXPECT_EQ(B->Perform(CM_DIALOGCHAR, u'g', 0), 1);
  EXPECT_EQ(Menu.Opened.size(), 1u);
  EXPECT_EQ(B->Clicks, 1);
  B->SetDropDown(nullptr);
  B->SetEnabled(false);
  EXPECT_EQ(B->Perform(CM_DIALOGCHAR, u'g', 0), 0);
  // Option buttons toggle; with hover on they click when they go down.
  B->SetEnabled(true);
  B->SetGroupIndex(3);
  B->SetAllowAllUp(true);
  B->Perform(CM_DIALOGCHAR, u'g', 0);
  EXPECT_TRUE(B->Pressed());
  EXPECT_EQ(B->Clicks, 2);
  B->Perform(CM_DIALOGCHAR, u'g', 0);
  EXPECT_FALSE(B->Pressed());
  EXPECT_EQ(B->Clicks, 2);
}

TEST_F(SpeedButton, SeeThroughStylesMakeTheButtonTransparent) {
  TProbeButton* B = NewButton();
  EXPECT_FALSE(B->Transparent());
  EXPECT_EQ(B->ButtonStyle(), ubsWin40);
  struct Case {
    TVLKUserButtonStyle Style;
    bool Transparent;
    TVLKGlyphStyle Glyph;
  };
  for (Case c : std::vector<Case>{{ubsExplorer, true, gsExplorer},
                                  {ubsWin40, false, gsStandard},
                                  {ubsOfficeTransp, true, gsStandard},
                                  {ubsFlat, false, gsStandard},
                                  {ubsFlatUnColored, false, gsExplorer},
                                  {ubsNavigator, false, gsExplorer}}) {
    B->SetStyle(c.Style);
    EXPECT_EQ(B->Transparent(), c.Transparent) << c.Style;
    EXPECT_EQ(B->GlyphObject()->Style(), c.Glyph) << c.Style;
  }
}

TEST_F(SpeedButton, GlyphSourcesReplaceEachOther) {
  TProbeButton* B = NewButton();
  B->SetGlyphKind(gkFolder);
  EXPECT_TRUE(B->Glyph()->Empty());
  EXPECT_EQ(B->GlyphObject()->Master()->Width(), 13);  // the built-in picture is the master
  EXPECT_FALSE(B->IsGlyphStored());
  TBitmap Own;
  Own.SetSize(16, 16);
  B->SetGlyph(&Own);
  EXPECT_EQ(B->GlyphKind(), gkCustom);
  EXPECT_EQ(B->GlyphObject()->Master()->Width(), 16);
  EXPECT_TRUE(B->IsGlyphStored());
}

TEST_F(SpeedButton, PaintShowsTheGlyphCellOfTheState) {
  TProbeButton* B = NewButton();
  B->SetCaption(u"");
  B->ButtonLayout()->SetAlignment(agCenter);
  // Two cells of 16 x 16: a red picture, and a blue one for the disabled state.
  TBitmap Strip;
  Strip.SetSize(32, 16);
  Strip.Canvas()->Brush()->SetColor(clRed);
  Strip.Canvas()->FillRect({0, 0, 16, 16});
  Strip.Canvas()->Brush()->SetColor(clBlue);
  Strip.Canvas()->FillRect({16, 0, 32, 16});
  Strip.Canvas()->SetPixels(0, 15, clOlive);  // the transparent corner of each cell
  Strip.Canvas()->SetPixels(16, 15, clOlive);
  B->SetGlyph(&Strip);
  B->SetColor(clLime);
  F->Show();
  auto Centre = [&] {
    F->FlushPaint();
    const TPoint O = B->FormClientOrigin();
    return static_cast<TColor>(F->BackingImage()->pixel(O.X + 20, O.Y + 11) & 0xFFFFFF);
  };
  auto Rgb = [](TColor C) {
    const TColor R = ColorToRGB(C);
    return static_cast<TColor>((GetRValue(R) << 16) | (GetGValue(R) << 8) | GetBValue(R));
  };
  EXPECT_EQ(Centre(), Rgb(clRed));
  EXPECT_EQ(B->GlyphRect().Width(), 16);
  B->SetEnabled(false);
  EXPECT_EQ(Centre(), Rgb(clBlue));
  // Without a glyph the face colour shows through.
  B->SetEnabled(true);
  B->SetGlyph(nullptr);
  EXPECT_EQ(Centre(), Rgb(clLime));
}

// A picture out of a plain image list whose bottom-left pixel is part of the picture: its masked
// part shows the face, its own pixels (the corner's colour included) are drawn.
TEST_F(SpeedButton, PlainImageListPictureLeavesOutOnlyItsMaskedPart) {
  TProbeButton* B = NewButton();
  B->SetCaption(u"");
  B->ButtonLayout()->SetAlignment(agCenter);
  B->SetColor(clLime);
  // 16 x 16: blue, its top half olive (masked out).
  TImageList Images(F.get());
  Images.SetSize(16, 16);
  TBitmap P;
  P.SetSize(16, 16);
  P.Canvas()->Brush()->SetColor(clBlue);
  P.Canvas()->FillRect({0, 0, 16, 16});
  P.Canvas()->Brush()->SetColor(clOlive);
  P.Canvas()->FillRect({0, 0, 16, 8});
  Images.AddMasked(&P, clOlive);
  B->SetImageList(&Images);
  B->SetImageIndex(0);
  F->Show();
  F->FlushPaint();
  const TRect G = B->GlyphRect();
  ASSERT_EQ(G.Width(), 16);
  const TPoint O = B->FormClientOrigin();
  auto At = [&](Integer X, Integer Y) {
    return static_cast<TColor>(F->BackingImage()->pixel(O.X + G.Left + X, O.Y + G.Top + Y) &
                               0xFFFFFF);
  };
  EXPECT_EQ(At(3, 3), 0x00FF00);   // masked: the face (lime)
  EXPECT_EQ(At(3, 12), 0x0000FF);  // the picture (blue, as RGB)
  EXPECT_EQ(At(0, 15), 0x0000FF);
}

TEST_F(SpeedButton, ActionGivesItsImageWhileTheyAgree) {
  TProbeButton* B = NewButton();
  TActionList List(F.get());
  TCustomImageList Images(F.get());
  List.SetImages(&Images);
  TAction A(F.get());
  A.SetActionList(&List);
  A.SetImageIndex(3);
  B->SetAction(&A);
  EXPECT_EQ(B->ImageIndex(), 3);
  EXPECT_EQ(B->ImageList(), &Images);
  auto* Link = static_cast<TGraphicButtonActionLink*>(B->ActionLink());
  EXPECT_TRUE(Link->IsImageIndexLinked());
  EXPECT_TRUE(Link->IsImageListLinked());
  EXPECT_FALSE(B->IsImageIndexStored());
  A.SetImageIndex(4);
  EXPECT_EQ(B->ImageIndex(), 4);
  // An index of its own ends the link: the button stores it again.
  B->SetImageIndex(1);
  EXPECT_FALSE(Link->IsImageIndexLinked());
  EXPECT_FALSE(Link->IsImageListLinked());
  EXPECT_TRUE(B->IsImageIndexStored());
  Link->SetImageIndex(7);  // not linked: ignored
  EXPECT_EQ(B->ImageIndex(), 1);
}

TEST_F(SpeedButton, ClickThroughTheWindowLayerFiresOnce) {
  TProbeButton* B = NewButton();
  F->Show();
  F->SimulateClick(B, 5, 5);
  EXPECT_EQ(B->Clicks, 1);
  F->SimulateMouseDown(B, 5, 5);
  F->SimulateMouseUp(B, 200, 150);  // released elsewhere
  EXPECT_EQ(B->Clicks, 1);
  EXPECT_EQ(B->State(), bsUp);
}

// The family's faces as one reviewed picture: up, pressed, down in a group, hovered and disabled
// buttons of the classic style; the flat, office and explorer styles up and down; a button with a
// built-in glyph beside its caption.
TEST_F(SpeedButton, FacesMatchTheReviewedPicture) {
  auto Sheet = NewSheet(340, 90);
  Integer N = 0;
  auto Add = [&](const char16_t* Caption, TVLKUserButtonStyle Style) {
    auto* B = new TVLKSpeedButton(Sheet.get());
    B->SetParent(Sheet.get());
    B->SetBounds(4 + (N % 5) * 67, 4 + (N / 5) * 28, 63, 24);
    B->SetStyle(Style);
    B->SetCaption(Caption);
    B->SetUseGlobalTimer(true);
    ++N;
    return B;
  };
  Add(u"Up", ubsWin40);
  Add(u"Pressed", ubsWin40)->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(5, 5));
  TVLKSpeedButton* Down = Add(u"Down", ubsWin40);
  Down->SetGroupIndex(1);
  Down->SetDown(true);
  TVLKSpeedButton* Hot = Add(u"Hover", ubsWin40);
  Hot->SetAllowMouseOver(true);
  Hot->Perform(CM_MOUSEENTER, 0, 0);
  Add(u"Disabled", ubsWin40)->SetEnabled(false);
  Add(u"Flat", ubsFlat);
  TVLKSpeedButton* FlatDown = Add(u"Flat", ubsFlat);
  FlatDown->SetGroupIndex(2);
  FlatDown->SetDown(true);
  Add(u"Office", ubsOffice);
  TVLKSpeedButton* OfficeDown = Add(u"Office", ubsOffice);
  OfficeDown->SetGroupIndex(3);
  OfficeDown->SetDown(true);
  Add(u"Explorer", ubsExplorer);
  TVLKSpeedButton* Folder = Add(u"Folder", ubsWin40);
  Folder->SetGlyphKind(gkFolder);
  ExpectReviewedSheet(Sheet.get(), "speedbuttons");
}

// Forms of older versions stored the face as "Style", with names of faces that are now a style
// and the platform's theming: the name gives the style as it stood (a see-through face read from
// an old form does not turn the button transparent, as choosing it now would) and, for the
// themed names, the theming. A button written now never carries "Style".
TEST(SpeedButtonOldForms, AStoredFaceNameGivesTheStyleAndTheTheming) {
  Application->Initialize();
  const struct {
    const Char* Stored;
    TVLKUserButtonStyle Style;
    bool Themed;
  } Cases[] = {{u"ubsWinXPTool", ubsExplorer, true},
               {u"ubsWinXP", ubsWin40, true},
               {u"ubsWinXPCombo", ubsCombo, true},
               {u"ubsFlat", ubsFlat, false},
               {u"ubsExplorer", ubsExplorer, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Stored));
    TMemoryStream S;
    {
      TWriter W(&S);
      W.WriteSignature();
      W.WriteComponentHeader(u"TForm", u"Old");
      W.WriteName(u"");
      W.WriteComponentHeader(u"TVLKSpeedButton", u"Btn");
      // The published rows come first, the old face name after them.
      W.WritePropName(u"ThemeMode");
      W.WriteIdent(u"ttmNone");
      W.WritePropName(u"Style");
      W.WriteIdent(C.Stored);
      W.WriteName(u"");
      W.WriteListEnd();
      W.WriteListEnd();
    }
    TForm In(nullptr);
    S.SetPosition(0);
    TReader(&S).ReadRootComponent(&In);
    auto* B = dynamic_cast<TVLKSpeedButton*>(In.FindComponent(u"Btn"));
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->ButtonStyle(), C.Style);
    EXPECT_EQ(B->get_CtlXP(), C.Themed);
    EXPECT_FALSE(B->Transparent());
    EXPECT_FALSE(testsupport::StreamNames(testsupport::StreamBytes(&In), u"Style"));
  }
}
