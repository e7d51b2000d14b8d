// What a speed button, a label and a status bar keep through a stored form when one row's setter
// changes what another row reads back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ComponentStreamBytes.h"
#include "Classes.h"
#include "Forms.h"
#include "VLKLabels.h"
#include "VLKSpeedButton.h"
#include "VLKStatusBar.h"

namespace placesmore {

struct PanelPlacesMore : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};

// The glyph style follows the face style as the face style is read, and UnColorMain reads the
// glyph style back: a button whose glyph style was set apart from its face style must come back
// with the glyph style it had, in both directions.
TEST_F(PanelPlacesMore, ASpeedButtonKeepsItsGlyphStyleApartFromItsFaceStyle) {
  struct Case {
    const char* Name;
    TVLKUserButtonStyle Face;
    bool UnColored;
  };
  const std::vector<Case> Cases{
      {"explorer face, standard glyph", ubsExplorer, false},
      {"navigator face, standard glyph", ubsNavigator, false},
      {"flat uncoloured face, standard glyph", ubsFlatUnColored, false},
      {"explorer face, explorer glyph", ubsExplorer, true},
      {"flat face, explorer glyph", ubsFlat, true},
      {"default face, explorer glyph", ubsWin40, true},
      {"default face, standard glyph", ubsWin40, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm FOut(nullptr), FIn(nullptr);
    auto* Out = new TVLKSpeedButton(&FOut);
    Out->SetParent(&FOut);
    Out->SetThemeMode(ttmNone);
    Out->SetButtonStyle(C.Face);
    Out->SetUnColorMain(C.UnColored);
    ASSERT_EQ(Out->UnColorMain(), C.UnColored);
    auto* In = new TVLKSpeedButton(&FIn);
    In->SetParent(&FIn);
    testsupport::StreamRoundTrip(Out, In);
    EXPECT_EQ(In->ButtonStyle(), C.Face);
    EXPECT_EQ(In->UnColorMain(), C.UnColored);
  }
}

// A label read from a form as a link knows no colour from before it was a link: made a plain
// label it takes black; one made a link after it was read gets back the colour it had.
TEST_F(PanelPlacesMore, ALinkLabelReadFromAFormMadePlain) {
  struct Case {
    const char* Name;
    TVLKJumpModes Mode;
  };
  const std::vector<Case> Cases{
      {"internet link", jmInternet},
      {"program link", jmApplication},
      {"custom link", jmCustom},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm FOut(nullptr), FIn(nullptr);
    auto* Out = new TVLKSimpleLabel(&FOut);
    Out->SetParent(&FOut);
    Out->Font()->SetColor(clRed);
    Out->SetJumpMode(C.Mode);
    auto* In = new TVLKSimpleLabel(&FIn);
    In->SetParent(&FIn);
    testsupport::StreamRoundTrip(Out, In);
    EXPECT_EQ(In->JumpMode(), C.Mode);
    EXPECT_EQ(In->Font()->Color(), Out->Font()->Color());
    In->SetJumpMode(jmNone);
    EXPECT_EQ(In->Font()->Color(), clBlack);
    // Made plain and coloured, then a link again and plain again: the colour it had comes back.
    In->Font()->SetColor(clGreen);
    In->SetJumpMode(C.Mode);
    EXPECT_NE(In->Font()->Color(), clGreen);
    In->SetJumpMode(jmNone);
    EXPECT_EQ(In->Font()->Color(), clGreen);
  }
}

std::string PlacedPanelTexts(TVLKCustomStatusBar* Bar) {
  std::string S;
  for (Integer i = 0; i < Bar->Panels()->Count(); ++i)
    S += StringToUtf8(Bar->Panels()->Items(i)->Text());
  return S;
}

// Panels moved about before the form is stored come back in the places they had, with each
// panel's own settings (its style and the settings of the style) at its place.
TEST_F(PanelPlacesMore, PanelsMovedBeforeStoringComeBackInTheirPlaces) {
  struct Case {
    const char* Name;
    std::function<void(TVLKStatusPanels*)> Move;
    const char* Order;
  };
  const std::vector<Case> Cases{
      {"none moved", [](TVLKStatusPanels*) {}, "abcd"},
      {"last made first", [](TVLKStatusPanels* P) { P->Items(3)->SetIndex(0); }, "dabc"},
      {"first made last", [](TVLKStatusPanels* P) { P->Items(0)->SetIndex(3); }, "bcda"},
      {"middle two swapped", [](TVLKStatusPanels* P) { P->Items(1)->SetIndex(2); }, "acbd"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm FOut(nullptr), FIn(nullptr);
    auto* Out = new TVLKCustomStatusBar(&FOut);
    Out->SetParent(&FOut);
    for (const Char* T : {u"a", u"b", u"c", u"d"}) Out->Panels()->Add()->SetText(T);
    Out->Panels()->Items(1)->SetStyle(spCapsLock);
    Out->Panels()->Items(2)->SetSize(77);
    const Integer Plain = Out->Panels()->Items(0)->Size();
    C.Move(Out->Panels());
    ASSERT_EQ(PlacedPanelTexts(Out), C.Order);
    auto* In = new TVLKCustomStatusBar(&FIn);
    In->SetParent(&FIn);
    testsupport::StreamRoundTrip(Out, In);
    EXPECT_EQ(PlacedPanelTexts(In), C.Order);
    for (Integer i = 0; i < In->Panels()->Count(); ++i) {
      TVLKStatusPanel* P = In->Panels()->Items(i);
      EXPECT_EQ(P->Index(), i);
      EXPECT_EQ(P->Style(), P->Text() == u"b" ? spCapsLock : spText);
      EXPECT_EQ(P->StyleProps() != nullptr, P->Text() == u"b");
      EXPECT_EQ(P->Size(), P->Text() == u"c" ? 77 : Plain);
    }
  }
}

// A panel holding a control, moved before its form is stored, gets its control back at the place
// it had, and no other panel takes it.
TEST_F(PanelPlacesMore, APanelWithAControlMovedBeforeStoringKeepsItsControl) {
  for (Integer To : {0, 1, 2}) {
    SCOPED_TRACE(testing::Message() << "moved to " << To);
    auto Out = std::make_unique<TForm>(nullptr);
    auto* Bar = new TVLKCustomStatusBar(Out.get());
    Bar->SetName(u"Bar");
    Bar->SetParent(Out.get());
    for (const Char* T : {u"a", u"b", u"c"}) Bar->Panels()->Add()->SetText(T);
    Bar->Panels()->Items(1)->SetStyle(spPanel);
    ASSERT_NE(Bar->Panels()->Items(1)->Control(), nullptr);
    Bar->Panels()->Items(1)->SetIndex(To);
    TMemoryStream M;
    TWriter(&M).WriteRootComponent(Out.get());
    auto In = std::make_unique<TForm>(nullptr);
    auto* Back = new TVLKCustomStatusBar(In.get());
    Back->SetName(u"Bar");
    Back->SetParent(In.get());
    M.SetPosition(0);
    TReader(&M).ReadRootComponent(In.get());
    ASSERT_EQ(Back->Panels()->Count(), 3);
    for (Integer i = 0; i < 3; ++i) {
      TVLKStatusPanel* P = Back->Panels()->Items(i);
      SCOPED_TRACE(StringToUtf8(P->Text()));
      EXPECT_EQ(P->Text(), Bar->Panels()->Items(i)->Text());
      EXPECT_EQ(P->Style(), P->Text() == u"b" ? spPanel : spText);
      EXPECT_EQ(P->Control() != nullptr, P->Text() == u"b");
      if (P->Control()) {
        EXPECT_EQ(P->Control()->BarPanelId(), P->BarPanelId());
      }
    }
  }
}

}  // namespace placesmore
