// A stored form leaves out every row that is at its declared default, and a control read from the
// form starts from what a new control has. So a declared default must be what a new control
// starts with, and a row whose value another row's setter changes must still come back: else a
// setting equal to the default, but not to what the reading control has by then, is lost.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "StyleServices.h"
#include "VLKApplication.h"
#include "VLKLabels.h"
#include "VLKRadioGroup.h"
#include "VLKSpeedButton.h"
#include "VLKStatusBar.h"

namespace {

struct StartValues : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};

bool OrdinalRow(const TPropInfo* P) {
  switch (P->Kind) {
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkSet:
    case tkInt64: return true;
    default: return false;
  }
}

// Every ordinal row with a declared default, of every class of these controls (and of a status
// bar's panel and its styles' settings objects): a new one, placed on a form, has the default.
TEST_F(StartValues, EveryDeclaredDefaultIsWhatANewOneHas) {
  struct Kind {
    const char* Name;
    std::function<TPersistent*(TForm*)> Make;
  };
  auto Placed = [](auto* C, TForm* F) {
    C->SetParent(F);
    return C;
  };
  auto PanelOf = [](TForm* F, TVLKStatusPanelStyle S) -> TVLKStatusPanel* {
    auto* Bar = new TVLKCustomStatusBar(F);
    Bar->SetParent(F);
    TVLKStatusPanel* P = Bar->Panels()->Add();
    P->SetStyle(S);
    return P;
  };
  const std::vector<Kind> Kinds{
      {"simple label", [&](TForm* F) -> TPersistent* { return Placed(new TVLKSimpleLabel(F), F); }},
      {"glyph label", [&](TForm* F) -> TPersistent* { return Placed(new TVLKGlyphLabel(F), F); }},
      {"speed button", [&](TForm* F) -> TPersistent* { return Placed(new TVLKSpeedButton(F), F); }},
      {"radio button", [&](TForm* F) -> TPersistent* { return Placed(new TVLKRadioButton(F), F); }},
      {"radio group", [&](TForm* F) -> TPersistent* { return Placed(new TVLKRadioGroup(F), F); }},
      {"status bar",
       [&](TForm* F) -> TPersistent* { return Placed(new TVLKCustomStatusBar(F), F); }},
      {"status panel", [&](TForm* F) -> TPersistent* { return PanelOf(F, spText); }},
      {"panel control", [&](TForm* F) -> TPersistent* { return PanelOf(F, spPanel)->Control(); }},
      {"caps lock settings",
       [&](TForm* F) -> TPersistent* { return PanelOf(F, spCapsLock)->StyleProps(); }},
      {"insert mode settings",
       [&](TForm* F) -> TPersistent* { return PanelOf(F, spInsert)->StyleProps(); }},
  };
  for (const Kind& K : Kinds) {
    SCOPED_TRACE(K.Name);
    TForm F(nullptr);
    TPersistent* O = K.Make(&F);
    ASSERT_NE(O, nullptr);
    Integer Checked = 0;
    for (const TPropInfo* P : GetPropList(O->ClassType())) {
      if (!P->HasDefault || !OrdinalRow(P)) continue;
      // The tab order's -1 is no value a control takes: a placed control always writes it.
      if (String(P->Name) == u"TabOrder") continue;
      ++Checked;
      EXPECT_EQ(GetOrdProp(O, P), P->DefaultOrd) << StringToUtf8(P->Name);
    }
    EXPECT_GT(Checked, 0);
  }
}

// A speed button's transparency follows its face style and its theme: a style that is seen
// through, or any style on a themed button, makes it transparent. A stored button comes back
// with the transparency, the style and the theme it had, whatever the order they were set in.
TEST_F(StartValues, ASpeedButtonKeepsItsTransparencyStyleAndThemeThroughAStoredForm) {
  struct Step {
    const char* Name;
    std::function<void(TVLKSpeedButton*)> Do;
  };
  const std::vector<Step> Steps{
      {"not themed, face style Win31",
       [](TVLKSpeedButton* B) {
         B->SetThemeMode(ttmNone);
         B->SetButtonStyle(ubsWin31);
       }},
      {"not themed, face style Office",
       [](TVLKSpeedButton* B) {
         B->SetThemeMode(ttmNone);
         B->SetButtonStyle(ubsOffice);
       }},
      {"not themed, explorer face made opaque",
       [](TVLKSpeedButton* B) {
         B->SetThemeMode(ttmNone);
         B->SetButtonStyle(ubsExplorer);
         B->SetTransparentProp(false);
       }},
      {"not themed, explorer face",
       [](TVLKSpeedButton* B) {
         B->SetThemeMode(ttmNone);
         B->SetButtonStyle(ubsExplorer);
       }},
      {"themed, face style Win31", [](TVLKSpeedButton* B) { B->SetButtonStyle(ubsWin31); }},
      {"themed, face style Win31 made opaque",
       [](TVLKSpeedButton* B) {
         B->SetButtonStyle(ubsWin31);
         B->SetTransparentProp(false);
       }},
      {"face style Win31, then not themed",
       [](TVLKSpeedButton* B) {
         B->SetButtonStyle(ubsWin31);
         B->SetThemeMode(ttmNone);
       }},
  };
  // Without an application object and available styles no theme is at hand; with them, a button
  // of the platform's theme mode is themed (the steps' "themed" then holds).
  for (bool Themes : {false, true}) {
    SCOPED_TRACE(Themes ? "themes at hand" : "no themes");
    std::unique_ptr<TVLKApplication> App;
    TRecordingStyleServices Styles;
    TVLKApplication* const Saved = VLKApplication;
    TCustomStyleServices* const SavedStyles = SetStyleServices(Themes ? &Styles : nullptr);
    if (Themes) App = std::make_unique<TVLKApplication>(false);
    VLKApplication = App.get();
    auto PutBack = OnScopeExit([Saved, SavedStyles] {
      VLKApplication = Saved;
      SetStyleServices(SavedStyles);
    });
    for (const Step& S : Steps) {
      SCOPED_TRACE(S.Name);
      TForm FOut(nullptr), FIn(nullptr);
      auto* Out = new TVLKSpeedButton(&FOut);
      Out->SetParent(&FOut);
      ASSERT_EQ(Out->IsThemed(), Themes);
      S.Do(Out);
      auto* In = new TVLKSpeedButton(&FIn);
      In->SetParent(&FIn);
      testsupport::StreamRoundTrip(Out, In);
      EXPECT_EQ(In->ButtonStyle(), Out->ButtonStyle());
      EXPECT_EQ(In->ThemeMode(), Out->ThemeMode());
      EXPECT_EQ(In->TransparentProp(), Out->TransparentProp());
    }
  }
}

// A link label read from a stored form and then made a plain label again: it no longer looks like
// a link. A label that was a link since it was made gets its earlier colour back; one read from a
// form has no earlier colour to go back to and takes black, as a plain label left by a link does.
TEST_F(StartValues, ALinkLabelReadFromAFormLeavesTheLinkLook) {
  for (TVLKJumpModes Mode : {jmInternet, jmApplication, jmCustom}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    TForm FOut(nullptr), FIn(nullptr);
    auto* Out = new TVLKSimpleLabel(&FOut);
    Out->SetParent(&FOut);
    Out->SetCaption(u"Odkaz");
    Out->Font()->SetColor(clMaroon);
    Out->SetJumpMode(Mode);
    auto* In = new TVLKSimpleLabel(&FIn);
    In->SetParent(&FIn);
    testsupport::StreamRoundTrip(Out, In);
    ASSERT_EQ(In->JumpMode(), Mode);
    EXPECT_EQ(In->Font()->Color(), clBlue);
    In->SetJumpMode(jmNone);
    EXPECT_NE(In->Font()->Color(), In->InActiveColor()) << "still coloured as a link";
    EXPECT_EQ(In->Font()->Color(), clBlack);
    EXPECT_FALSE(In->Font()->Style().Contains(fsUnderline));
    Out->SetJumpMode(jmNone);  // the label that was made here: its own colour comes back
    EXPECT_EQ(Out->Font()->Color(), clMaroon);
  }
}

}  // namespace
