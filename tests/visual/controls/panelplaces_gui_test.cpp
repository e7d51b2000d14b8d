// A status bar's panels read from a stored form whose panels name their places (the published
// Index row) in another order than they stand in, twice, or beyond the panels there are; and a
// panel whose style change is refused or fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ComponentStreamBytes.h"
#include "Forms.h"
#include "Guards.h"
#include "VLKStatusBar.h"

namespace {

struct PanelPlaces : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};

// The bytes of Bar with the place each panel names replaced, in stream order, by Places; a
// place of -1 takes the row out (a form stored before panels named their places).
std::string WithPlaces(std::string Bytes, const std::vector<int>& Places) {
  const std::string Row = std::string("\x05Index") + '\x02';
  std::size_t At = 0;
  for (int Place : Places) {
    At = Bytes.find(Row, At);
    if (At == std::string::npos) return {};
    if (Place < 0) {
      Bytes.erase(At, Row.size() + 1);
      continue;
    }
    At += Row.size();
    Bytes[At] = static_cast<char>(Place);
  }
  return Bytes;
}

std::string PanelTexts(TVLKCustomStatusBar* Bar) {
  std::string S;
  for (Integer i = 0; i < Bar->Panels()->Count(); ++i)
    S += StringToUtf8(Bar->Panels()->Items(i)->Text());
  return S;
}

TEST_F(PanelPlaces, PanelsReadFromAFormTakeThePlacesTheyName) {
  struct Case {
    const char* Name;
    std::vector<int> Places;  // per panel as written: a, b, c
    const char* Order;        // the panels' texts after reading
  };
  const std::vector<Case> Cases{
      {"as written", {0, 1, 2}, "abc"},
      {"reversed", {2, 1, 0}, "cba"},
      {"rotated", {1, 2, 0}, "cab"},
      {"first one last", {2, 0, 1}, "bca"},
      // Two panels naming one place keep their stream order there.
      {"all at one place", {0, 0, 0}, "abc"},
      {"two at one place", {1, 1, 0}, "cab"},
      // A place beyond the panels orders the panel after those with smaller places.
      {"one beyond the end", {0, 1, 7}, "abc"},
      {"all beyond the end", {9, 40, 5}, "cab"},
      {"no places", {-1, -1, -1}, "abc"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TForm FOut(nullptr), FIn(nullptr);
    auto* Out = new TVLKCustomStatusBar(&FOut);
    Out->SetParent(&FOut);
    for (const Char* T : {u"a", u"b", u"c"}) Out->Panels()->Add()->SetText(T);
    const std::string Bytes = WithPlaces(testsupport::StreamBytes(Out), C.Places);
    ASSERT_FALSE(Bytes.empty()) << "every panel writes its place";
    auto* In = new TVLKCustomStatusBar(&FIn);
    In->SetParent(&FIn);
    TMemoryStream M;
    M.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    M.SetPosition(0);
    try {
      TReader(&M).ReadRootComponent(In);
    } catch (const Exception& E) {
      ADD_FAILURE() << "the form is not read: " << StringToUtf8(E.Message());
    }
    EXPECT_EQ(PanelTexts(In), C.Order);
  }
}

// Each style a panel has without a data source, changed to each data-aware style: Refuse makes
// the change and checks how the bar refused it. The panel is left as it was: its style, its
// panel control, its style's settings object, the bar's timer and what the form owns; where
// ParentKept, the panel control also stays on the bar.
void ExpectARefusedStyleLeavesThePanel(
    const std::function<void(TVLKStatusPanel*, TVLKStatusPanelStyle)>& Refuse, bool ParentKept) {
  for (TVLKStatusPanelStyle From : {spText, spPanel, spCapsLock, spInsert}) {
    for (TVLKStatusPanelStyle To : {spDBState, spDBField}) {
      SCOPED_TRACE(testing::Message() << From << " -> " << To);
      TForm F(nullptr);
      auto* Bar = new TVLKCustomStatusBar(&F);
      Bar->SetParent(&F);
      TVLKStatusPanel* P = Bar->Panels()->Add();
      P->SetStyle(From);
      TVLKStatusCustomPanel* Control = P->Control();
      TVLKStatusStyleProps* Props = P->StyleProps();
      const bool Timer = Bar->TimerEnabled();
      const Integer Owned = F.ComponentCount();
      Refuse(P, To);
      EXPECT_EQ(P->Style(), From);
      EXPECT_EQ(P->Control(), Control);
      EXPECT_EQ(P->StyleProps(), Props);
      EXPECT_EQ(Bar->TimerEnabled(), Timer);
      EXPECT_EQ(F.ComponentCount(), Owned);
      if (ParentKept && Control) EXPECT_EQ(Control->Parent(), Bar);
    }
  }
}

// A style change the bar refuses (a data-aware style with no class registered for it) leaves the
// panel as it was: its style, its panel control, which stays on the bar, and its style's
// settings object.
struct RefusedPanelStyle : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
};

TEST_F(RefusedPanelStyle, LeavesThePanelAsItWas) {
  ExpectARefusedStyleLeavesThePanel(
      [](TVLKStatusPanel* P, TVLKStatusPanelStyle To) {
        EXPECT_THROW(P->SetStyle(To), EVLKDBAwareProps);
      },
      /*ParentKept=*/true);
}

// A data-aware style whose registered settings class fails to make its object leaves the panel
// as it was, as a style with no class registered does: its panel control (and what the user put
// on it) and its style's settings object stay.
TEST_F(PanelPlaces, AStyleWhoseSettingsFailLeavesThePanelAsItWas) {
  const TVLKStatusPropsClass Failing = [](TVLKStatusPanel*) -> TVLKStatusStyleProps* {
    throw Exception(u"no data source");
  };
  TVLKDBAwareProps::RegisterStateProps(Failing);
  TVLKDBAwareProps::RegisterFieldProps(Failing);
  auto Unregister = OnScopeExit([Failing] { TVLKDBAwareProps::UnregisterProps(Failing); });
  ExpectARefusedStyleLeavesThePanel(
      [](TVLKStatusPanel* P, TVLKStatusPanelStyle To) { EXPECT_THROW(P->SetStyle(To), Exception); },
      /*ParentKept=*/false);
}

}  // namespace
