// Buttons, radio groups, speed buttons and status bars through the component stream, the way a
// form stores them: settings come back, defaults are not written, the group's buttons are not
// streamed but rebuilt from its items, and what is read is applied when loading ends.
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "ComponentStreams.h"
#include "Forms.h"
#include "ImgList.h"
#include "PublishedProps.h"
#include "VLKRadioGroup.h"
#include "VLKSpeedButton.h"
#include "VLKStatusBar.h"

namespace {

struct ButtonStreams : ::testing::Test {
  void SetUp() override {
    Application->Initialize();
    F = std::make_unique<TForm>(nullptr);
    F->SetBounds(0, 0, 400, 300);
    G = std::make_unique<TForm>(nullptr);
  }
  void TearDown() override {
    F.reset();
    G.reset();
  }

  // Writes Out as a root component and reads it into In, inside a loading bracket of In's
  // form when Bracket is set; answers the stream's bytes as text.
  static std::string RoundTrip(TComponent* Out, TComponent* In, bool Bracket = true) {
    TMemoryStream M;
    TWriter(&M).WriteRootComponent(Out);
    M.SetPosition(0);
    TComponent* Host = In->Owner() ? In->Owner() : In;
    if (Bracket) Host->BeginLoading();
    TReader(&M).ReadRootComponent(In);
    if (Bracket) Host->EndLoading();
    const auto* P = static_cast<const char*>(M.Memory());
    return std::string(P, P + M.Size());
  }
  static bool Has(const std::string& Text, const char* Name) {
    return Text.find(Name) != std::string::npos;
  }
  // Written ones live on F, read ones on G (whose loading bracket covers only them).
  template <class T>
  T* Make() {
    auto* C = new T(F.get());
    C->SetParent(F.get());
    return C;
  }
  template <class T>
  T* MakeIn() {
    auto* C = new T(G.get());
    C->SetParent(G.get());
    return C;
  }
  std::unique_ptr<TForm> F, G;
};

// A radio button that can be pressed without the window layer.
struct PressableRadio : TVLKRadioButton {
  using TVLKRadioButton::MouseDown;
  using TVLKRadioButton::TVLKRadioButton;
};

}  // namespace

TEST_F(ButtonStreams, RadioGroupComesBackWithItsItemsValueAndSettings) {
  for (bool Bracket : {true, false}) {
    SCOPED_TRACE(Bracket);
    auto* Out = Make<TVLKRadioGroup>();
    Out->SetCaption(u"Kind");
    for (const char16_t* S : {u"first", u"druhý", u"third"}) Out->Items()->Add(S);
    Out->SetItemIndex(2);
    Out->SetColumns(2);
    Out->SetReadOnly(true);
    Out->SetFocusStyle(fcGlyph);
    Out->SetTransparent(false);  // the glyphs' transparency
    Out->BtnAlignment()->SetAlignment(agCenterRight);
    Out->SetID(ciAutoNumbered);
    ASSERT_EQ(Out->ComponentCount(), 3);  // the buttons are owned by the group

    auto* In = MakeIn<TVLKRadioGroup>();
    const std::string Text = RoundTrip(Out, In, Bracket);

    EXPECT_FALSE(Has(Text, "TVLKRadioGroupButton"));  // no button is written
    EXPECT_FALSE(Has(Text, "ItemHeight"));            // defaults stay out
    EXPECT_FALSE(Has(Text, "GlyphSize"));
    EXPECT_EQ(In->Caption(), u"Kind");
    ASSERT_EQ(In->Items()->Count(), 3);
    EXPECT_EQ(In->Items()->Strings(1), u"druhý");
    EXPECT_EQ(In->ItemIndex(), 2);
    EXPECT_EQ(In->Columns(), 2);
    EXPECT_TRUE(In->ReadOnly());
    EXPECT_EQ(In->FocusStyle(), fcGlyph);
    EXPECT_FALSE(In->GlyphTransparent());
    EXPECT_EQ(In->BtnAlignment()->Alignment(), agCenterRight);
    EXPECT_EQ(In->HelpContextBtn(), ciAutoNumbered);
    // The buttons are made once, from the items, and the stored value is checked.
    ASSERT_EQ(In->Buttons().size(), 3u);
    EXPECT_EQ(In->ComponentCount(), 3);
    for (Integer i = 0; i < 3; ++i) {
      EXPECT_EQ(In->Buttons()[i]->Checked(), i == 2) << i;
      EXPECT_EQ(In->Buttons()[i]->Caption(), In->Items()->Strings(i));
      EXPECT_EQ(In->Buttons()[i]->FocusStyle(), fcGlyph);
    }
    delete Out;
    delete In;
  }
}

TEST_F(ButtonStreams, EmptyRadioGroupWritesOnlyWhatDiffers) {
  auto* Out = Make<TVLKRadioGroup>();
  auto* In = MakeIn<TVLKRadioGroup>();
  In->Items()->Add(u"left over");
  In->SetItemIndex(0);
  const std::string Text = RoundTrip(Out, In);
  for (const char* Name : {"Items", "ItemIndex", "Columns", "ReadOnly", "MultiLine"})
    EXPECT_FALSE(Has(Text, Name)) << Name;
  // What is not stored keeps the reading group's own value.
  EXPECT_EQ(In->Items()->Count(), 1);
  EXPECT_EQ(In->ItemIndex(), 0);
}

// The buttons' layout starts centred on the left: a new group writes none of it, and each other
// alignment, the top-left one among them, comes back as set.
TEST_F(ButtonStreams, RadioGroupButtonAlignmentKeepsEveryValue) {
  EXPECT_EQ(Make<TVLKRadioGroup>()->BtnAlignment()->Alignment(), agCenterLeft);
  EXPECT_FALSE(Has(RoundTrip(Make<TVLKRadioGroup>(), MakeIn<TVLKRadioGroup>()), "agCenterLeft"));
  for (TVLKAlignment A : {agTopLeft, agCenterLeft, agBottomRight}) {
    auto* Out = Make<TVLKRadioGroup>();
    Out->BtnAlignment()->SetAlignment(A);
    auto* In = MakeIn<TVLKRadioGroup>();
    RoundTrip(Out, In);
    EXPECT_EQ(In->BtnAlignment()->Alignment(), A) << int(A);
  }
}

TEST_F(ButtonStreams, RadioButtonComesBackWithItsSettings) {
  auto* Out = Make<TVLKRadioButton>();
  Out->SetCaption(u"&Option");
  Out->SetCheckedProp(true);
  Out->SetDownGlyph(true);
  Out->SetGlyphSize(16);
  Out->SetFocusColor(clRed);
  Out->SetMultiline(false);
  Out->SetAutoSize(true);
  Out->SetThemeMode(ttmNone);
  Out->Alignment()->SetSpacing(7);
  auto* In = MakeIn<TVLKRadioButton>();
  const std::string Text = RoundTrip(Out, In);
  EXPECT_FALSE(Has(Text, "SaveRes"));
  EXPECT_EQ(In->Caption(), u"&Option");
  EXPECT_TRUE(In->Checked());
  EXPECT_TRUE(In->DownGlyph());
  EXPECT_EQ(In->GlyphSize(), 16);
  EXPECT_EQ(In->FocusColor(), clRed);
  EXPECT_FALSE(In->MultiLine());
  EXPECT_TRUE(In->AutoSize());
  EXPECT_EQ(In->ThemeMode(), ttmNone);
  EXPECT_EQ(In->Alignment()->Spacing(), 7);
}

// An image-list strip is cut into 4 cells (8 when flat). A stored DownGlyph asks for pressed
// pictures beyond them; a pressed button then shows its resting picture (the flat one when flat)
// instead of a cell outside the strip.
TEST_F(ButtonStreams, PressedCellsBeyondTheStripFallBackToTheRestingOnes) {
  TImageList Images(nullptr);
  Images.SetSize(32, 8);
  TBitmap Strip;
  Strip.SetSize(32, 8);
  const TColor Cells[4] = {clRed, clLime, clBlue, clYellow};
  for (Integer c = 0; c < 4; ++c) {
    Strip.Canvas()->Brush()->SetColor(Cells[c]);
    Strip.Canvas()->FillRect({c * 8, 0, c * 8 + 8, 8});
  }
  Images.Add(&Strip, nullptr);

  auto* Out = Make<PressableRadio>();
  Out->SetDownGlyph(true);
  struct Case {
    bool Checked, Flat;
    Integer Expected;
  } Cases[] = {{false, false, 0}, {true, false, 2}, {false, true, 4}, {true, true, 6}};
  for (const Case& c : Cases) {
    SCOPED_TRACE(testing::Message() << c.Checked << c.Flat);
    auto* In = MakeIn<PressableRadio>();
    RoundTrip(Out, In);
    ASSERT_TRUE(In->DownGlyph());
    In->SetThemeMode(ttmNone);
    In->SetFlat(c.Flat);
    In->SetImageList(&Images);
    In->SetCheckedProp(c.Checked);
    In->HandleNeeded();
    In->UpdateGlyph();
    ASSERT_EQ(In->StripCells(), c.Flat ? 8 : 4);
    In->MouseDown(mbLeft, {}, 2, 2);
    ASSERT_TRUE(In->Down());
    const Integer n = In->GetGlyphNumber(0);
    EXPECT_LT(n, In->StripCells());
    EXPECT_EQ(n, c.Expected);
    delete In;
  }
}

// ---- Speed buttons --------------------------------------------------------------------------

namespace {

// A W x H picture whose left half is opaque red and right half half-transparent blue.
TBitmap* AlphaStrip(TBitmap* B, Integer W, Integer H) {
  QImage Img(W, H, QImage::Format_ARGB32);
  for (Integer y = 0; y < H; ++y)
    for (Integer x = 0; x < W; ++x)
      Img.setPixel(x, y, x < W / 2 ? qRgba(255, 0, 0, 255) : qRgba(0, 0, 255, 128));
  B->SetSize(W, H);
  *B->Image() = Img;
  B->SetPixelFormat(pf32bit);
  return B;
}

Integer AlphaAt(TBitmap* B, Integer X, Integer Y) { return qAlpha(B->Image()->pixel(X, Y)); }

}  // namespace

TEST_F(ButtonStreams, SpeedButtonComesBackWithItsSettingsAndGlyph) {
  auto* Out = Make<TVLKSpeedButton>();
  Out->SetCaption(u"&Go");
  Out->SetButtonStyle(ubsFlat);
  Out->SetGroupIndex(3);
  Out->SetAllowAllUp(true);
  Out->SetDown(true);
  Out->SetRepeatingDelay(300);
  Out->SetDropDownComboWidth(20);
  Out->SetEnterColor(clRed);
  Out->Font()->SetColor(clBlue);
  Out->ButtonLayout()->SetSpacing(9);
  TBitmap Strip;
  Strip.SetSize(32, 16);
  Strip.Canvas()->Brush()->SetColor(clLime);
  Strip.Canvas()->FillRect({0, 0, 16, 16});
  Strip.Canvas()->Brush()->SetColor(clNavy);
  Strip.Canvas()->FillRect({16, 0, 32, 16});
  Out->SetGlyph(&Strip);
  Out->SetNumGlyphs(1);  // stored against the guess the glyph would give (2)
  ASSERT_EQ(Out->NumGlyphs(), 1);

  auto* In = MakeIn<TVLKSpeedButton>();
  const std::string Text = RoundTrip(Out, In);
  for (const char* Name : {"RepeatingInterval", "HideHint", "UseCaption", "NumGlyphs"})
    EXPECT_FALSE(Has(Text, Name)) << Name;
  EXPECT_EQ(In->Caption(), u"&Go");
  EXPECT_EQ(In->ButtonStyle(), ubsFlat);
  EXPECT_EQ(In->GroupIndex(), 3);
  EXPECT_TRUE(In->AllowAllUp());
  EXPECT_TRUE(In->Down());
  EXPECT_EQ(In->RepeatingDelay(), 300);
  EXPECT_EQ(In->DropDownComboWidth(), 20);
  EXPECT_EQ(In->EnterColor(), clRed);
  EXPECT_FALSE(In->ParentFont());
  EXPECT_EQ(In->Font()->Color(), clBlue);
  EXPECT_EQ(In->ButtonLayout()->Spacing(), 9);
  ASSERT_EQ(In->Glyph()->Width(), 32);
  EXPECT_EQ(In->Glyph()->Canvas()->Pixels(3, 3), clLime);
  EXPECT_EQ(In->Glyph()->Canvas()->Pixels(20, 3), clNavy);
  // The stored cell count wins over the guess made when the glyph was read.
  EXPECT_EQ(In->NumGlyphs(), 1);
}

TEST_F(ButtonStreams, SpeedButtonGlyphIsNotStoredBesideAnotherSource) {
  auto* Out = Make<TVLKSpeedButton>();
  TBitmap Strip;
  Strip.SetSize(8, 8);
  Out->SetGlyph(&Strip);
  Out->SetGlyphKind(gkFolder);  // a built-in glyph replaces the bitmap
  auto* In = MakeIn<TVLKSpeedButton>();
  const std::string Text = RoundTrip(Out, In);
  EXPECT_FALSE(Has(Text, "Glyph\x0c"));  // no binary "Glyph"
  EXPECT_EQ(In->GlyphKind(), gkFolder);
  EXPECT_TRUE(In->Glyph()->Empty());
}

// A glyph with its own alpha keeps it in every per-state picture cut from it, and through the
// stream, as the PNG picture does.
TEST_F(ButtonStreams, GlyphAlphaSurvivesCuttingAndStreaming) {
  TBitmap Source;
  AlphaStrip(&Source, 32, 16);
  auto* Out = Make<TVLKSpeedButton>();
  Out->SetGlyph(&Source);
  ASSERT_EQ(Out->NumGlyphs(), 2);
  Out->SetUsePngGlyph(true);
  AlphaStrip(Out->PngGlyph()->Bitmap(), 10, 4);
  auto* In = MakeIn<TVLKSpeedButton>();
  RoundTrip(Out, In);
  EXPECT_TRUE(In->UsePngGlyph());
  ASSERT_FALSE(In->PngGlyph()->Empty());
  EXPECT_EQ(AlphaAt(In->PngGlyph()->Bitmap(), 8, 1), 128);
  for (TVLKSpeedButton* B : {Out, In}) {
    // Cell 0 (resting) is opaque red; cell 1 (disabled) half-transparent blue.
    struct {
      TVLKButtonState State;
      Integer Alpha;
    } Cells[] = {{bsUp, 255}, {bsDisabledUp, 128}, {bsMouseOver, 255}, {bsDown, 255}};
    for (const auto& c : Cells) {
      SCOPED_TRACE(testing::Message() << (B == In) << " state " << c.State);
      TBitmap* P = B->GlyphObject()->GetCachedBitmap(c.State);
      ASSERT_NE(P, nullptr);
      EXPECT_EQ(P->Width(), 16);
      EXPECT_TRUE(P->HasAlpha());
      EXPECT_EQ(AlphaAt(P, 5, 5), c.Alpha);
    }
  }
}

TEST_F(ButtonStreams, OwnFontChangeEndsParentFontWhileTheParentsKeepsIt) {
  auto* B = Make<TVLKSpeedButton>();
  ASSERT_TRUE(B->ParentFont());
  F->Font()->SetColor(clMaroon);  // the parent's font follows down
  EXPECT_TRUE(B->ParentFont());
  EXPECT_EQ(B->Font()->Color(), clMaroon);
  B->Font()->SetColor(clGreen);  // the button's own
  EXPECT_FALSE(B->ParentFont());
  F->Font()->SetColor(clTeal);
  EXPECT_EQ(B->Font()->Color(), clGreen);
}

// ---- Status bars ----------------------------------------------------------------------------

// The bar keeps what its user set beyond its own rows: its colour, its font, its bevel and the
// NoHandleUpdate switch; a fresh bar writes none. Its image list is published (found by name).
TEST_F(ButtonStreams, StatusBarKeepsItsColourFontBevelAndImages) {
  auto* Fresh = Make<TVLKCustomStatusBar>();
  const std::string Plain = RoundTrip(Fresh, MakeIn<TVLKCustomStatusBar>());
  for (const char* Name : {"Color", "ParentColor", "ParentFont", "NoHandleUpdate"})
    EXPECT_FALSE(Has(Plain, Name)) << Name;
  auto* Out = Make<TVLKCustomStatusBar>();
  Out->SetParentColor(false);
  Out->SetColor(clYellow);
  Out->SetParentFont(false);
  Out->Font()->SetColor(clRed);
  Out->Font()->SetSize(12);
  Out->Bevel()->SetMode(bmEdge);
  Out->SetNoHandleUpdate(true);
  auto* In = MakeIn<TVLKCustomStatusBar>();
  RoundTrip(Out, In);
  EXPECT_FALSE(In->ParentColor());
  EXPECT_EQ(In->Color(), clYellow);
  EXPECT_FALSE(In->ParentFont());
  EXPECT_EQ(In->Font()->Color(), clRed);
  EXPECT_EQ(In->Font()->Size(), 12);
  EXPECT_EQ(In->Bevel()->Mode(), bmEdge);
  EXPECT_TRUE(In->NoHandleUpdate());
  TImageList Images(nullptr);
  const TPropInfo* P = GetPropInfo(In, u"Images");
  ASSERT_NE(P, nullptr);
  SetObjectProp(In, P, &Images);
  EXPECT_EQ(In->Images(), &Images);
  In->SetImages(nullptr);
}

TEST_F(ButtonStreams, StatusBarComesBackWithPanelsStylePropsAndPanelControls) {
  auto* Out = Make<TVLKCustomStatusBar>();
  Out->SetSimpleText(u"ready");
  Out->SetControlGap(5);
  Out->SetSizeGrip(false);
  Out->SetValidationPanelNumber(2);
  TVLKStatusPanel* P = Out->Panels()->Add();
  P->SetText(u"hello");
  P->SetSize(80);
  P->SetAlignment(agTopRight);
  P->Font()->SetColor(clRed);
  Out->Panels()->Add()->SetStyle(spCapsLock);
  static_cast<TVLKOnOff*>(Out->Panels()->Items(1)->StyleProps())->SetOnText(u"Caps");
  Out->Panels()->Add()->SetStyle(spInsert);
  static_cast<TVLKOnOff*>(Out->Panels()->Items(2)->StyleProps())->SetValue(false);
  Out->Panels()->Add()->SetStyle(spDateTime);
  static_cast<TVLKCurrentDateTime*>(Out->Panels()->Items(3)->StyleProps())->SetFormat(u"yyyy");
  Out->Panels()->Add()->SetStyle(spPanel);
  TVLKStatusCustomPanel* OutControl = Out->Panels()->Items(4)->Control();
  ASSERT_NE(OutControl, nullptr);
  OutControl->SetColor(clYellow);

  auto* In = MakeIn<TVLKCustomStatusBar>();
  const Integer Before = G->ComponentCount();
  const std::string Text = RoundTrip(Out, In);
  EXPECT_FALSE(Has(Text, "OffText"));  // the default texts stay out
  EXPECT_TRUE(Has(Text, "OnText"));
  EXPECT_EQ(In->SimpleText(), u"ready");
  EXPECT_EQ(In->ControlGap(), 5);
  EXPECT_FALSE(In->SizeGrip());
  EXPECT_EQ(In->ValidationPanelNumber(), 2);
  ASSERT_EQ(In->Panels()->Count(), 5);
  TVLKStatusPanel* Q = In->Panels()->Items(0);
  EXPECT_EQ(Q->Text(), u"hello");
  EXPECT_EQ(Q->Size(), 80);
  EXPECT_EQ(Q->Alignment(), agTopRight);
  EXPECT_EQ(Q->Font()->Color(), clRed);
  EXPECT_EQ(Q->Bevel()->Mode(), bmStandard);
  const TVLKStatusPanelStyle Styles[5] = {spText, spCapsLock, spInsert, spDateTime, spPanel};
  for (Integer i = 0; i < 5; ++i) EXPECT_EQ(In->Panels()->Items(i)->Style(), Styles[i]) << i;
  auto* Caps = dynamic_cast<TVLKCapsLock*>(In->Panels()->Items(1)->StyleProps());
  ASSERT_NE(Caps, nullptr);
  EXPECT_EQ(Caps->OnText(), u"Caps");
  auto* Ins = dynamic_cast<TVLKInsertMode*>(In->Panels()->Items(2)->StyleProps());
  ASSERT_NE(Ins, nullptr);
  EXPECT_EQ(Ins->GetDisplayText(), u"Overwrite");
  auto* Clock = dynamic_cast<TVLKCurrentDateTime*>(In->Panels()->Items(3)->StyleProps());
  ASSERT_NE(Clock, nullptr);
  EXPECT_EQ(Clock->Format(), u"yyyy");
  // One panel control comes with the stream and joins its panel; none is made besides it.
  TVLKStatusCustomPanel* C = In->Panels()->Items(4)->Control();
  ASSERT_NE(C, nullptr);
  EXPECT_NE(C, OutControl);
  EXPECT_EQ(C->Parent(), In);
  EXPECT_EQ(C->Owner(), G.get());
  EXPECT_EQ(C->Color(), clYellow);
  EXPECT_EQ(C->BarPanelId(), In->Panels()->Items(4)->BarPanelId());
  EXPECT_EQ(G->ComponentCount(), Before + 1);
}

namespace {
// The panel controls a form owns, wherever they sit.
std::vector<TVLKStatusCustomPanel*> PanelControlsOf(TComponent* Form) {
  std::vector<TVLKStatusCustomPanel*> List;
  for (Integer i = 0; i < Form->ComponentCount(); ++i)
    if (auto* C = dynamic_cast<TVLKStatusCustomPanel*>(Form->Components(i))) List.push_back(C);
  return List;
}
}  // namespace

TEST_F(ButtonStreams, AStoredFormHoldsEachPanelControlOnce) {
  // Written as the bar or as its form, once or saved and loaded again: the form that reads it
  // owns one panel control, in the bar, joined to its panel.
  for (bool FormAsRoot : {false, true}) {
    for (int Cycles : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "form as root " << FormAsRoot << ", cycles " << Cycles);
      std::vector<std::unique_ptr<TForm>> Forms;
      auto NewForm = [&Forms] {
        Forms.push_back(std::make_unique<TForm>(nullptr));
        auto* Bar = new TVLKCustomStatusBar(Forms.back().get());
        Bar->SetName(u"Bar");
        Bar->SetParent(Forms.back().get());
        return Bar;
      };
      TVLKCustomStatusBar* Out = NewForm();
      Out->Panels()->Add()->SetText(u"first");
      Out->Panels()->Add()->SetStyle(spPanel);
      Out->Panels()->Items(1)->Control()->SetColor(clYellow);
      TVLKCustomStatusBar* In = Out;
      for (int i = 0; i < Cycles; ++i) {
        TVLKCustomStatusBar* Next = NewForm();
        FormAsRoot ? RoundTrip(In->Owner(), Next->Owner(), false)
                                            : RoundTrip(In, Next, false);
        In = Next;
      }
      const auto Controls = PanelControlsOf(In->Owner());
      ASSERT_EQ(Controls.size(), 1u);
      TVLKStatusCustomPanel* C = Controls[0];
      EXPECT_EQ(C->Parent(), In);
      EXPECT_EQ(In->Panels()->Items(1)->Control(), C);
      EXPECT_EQ(C->Color(), clYellow);
      EXPECT_EQ(C->BarPanelId(), In->Panels()->Items(1)->BarPanelId());
    }
  }
}
