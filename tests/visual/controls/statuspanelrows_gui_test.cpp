// A status bar's panels through a stored form, row by row: every published row of a panel and
// of its style's settings object is set away from what a new one has, the form is written and
// read into an empty form, and every row is compared.
#include <gtest/gtest.h>

#include "Forms.h"
#include "PublishedRoundTrip.h"
#include "VLKStatusBar.h"

namespace {

using testsupport::roundtrip::SetAway;
using testsupport::roundtrip::SetNestedAway;
using testsupport::roundtrip::Snapshot;

struct StatusPanelRows : ::testing::Test {
  void SetUp() override { Application->Initialize(); }
  TForm* NewForm() {
    Forms.push_back(std::make_unique<TForm>(nullptr));
    return Forms.back().get();
  }
  static TVLKCustomStatusBar* NewBar(TForm* F) {
    auto* Bar = new TVLKCustomStatusBar(F);
    Bar->SetName(u"Bar");
    Bar->SetParent(F);
    return Bar;
  }
  std::vector<std::unique_ptr<TForm>> Forms;
};

// What a panel shows of itself through its published rows, its style's settings included.
std::map<std::string, std::string> PanelRows(TVLKStatusPanel* P) {
  auto Rows = Snapshot(P);
  if (TVLKStatusStyleProps* S = P->StyleProps())
    for (const auto& [Name, Value] : Snapshot(S)) Rows["StyleProps." + Name] = Value;
  return Rows;
}

TEST_F(StatusPanelRows, APanelPublishesItsRows) {
  for (const Char* Row : {u"Alignment", u"Bevel", u"Style", u"ImageIndex", u"Text", u"Size",
                          u"Left", u"Font", u"Font3D", u"Index", u"Tag"})
    EXPECT_NE(GetPropInfo(TVLKStatusPanel::StaticClass(), Row), nullptr) << StringToUtf8(Row);
  // The place a panel takes is its index: setting it moves the panel.
  TForm* F = NewForm();
  TVLKCustomStatusBar* Bar = NewBar(F);
  Bar->Panels()->Add()->SetText(u"a");
  Bar->Panels()->Add()->SetText(u"b");
  const TPropInfo* Index = GetPropInfo(TVLKStatusPanel::StaticClass(), u"Index");
  ASSERT_NE(Index, nullptr);
  SetOrdProp(Bar->Panels()->Items(1), Index, 0);
  EXPECT_EQ(Bar->Panels()->Items(0)->Text(), u"b");
  EXPECT_EQ(GetOrdProp(Bar->Panels()->Items(1), Index), 1);
}

TEST_F(StatusPanelRows, EveryPanelRowOfEveryStyleComesBack) {
  // One panel per style that has settings of its own, and a plain text panel; the style is
  // chosen first (it makes the settings object), then every other row is set away.
  const TVLKStatusPanelStyle Styles[] = {spText,   spCapsLock, spNumLock,   spScrollLock,
                                         spInsert, spDateTime, spOwnerDraw, spPanel};
  TForm* Out = NewForm();
  TVLKCustomStatusBar* Bar = NewBar(Out);
  for (TVLKStatusPanelStyle S : Styles) {
    TVLKStatusPanel* P = Bar->Panels()->Add();
    P->SetStyle(S);
    const TVLKStatusPanelStyle Chosen = P->Style();
    // Every row but the panel's place, which orders the panels (the stream keeps their order).
    for (const TPropInfo* Row : GetPropList(P->ClassType()))
      if (!Row->IsReadOnly() && String(Row->Name) != u"Index")
        EXPECT_TRUE(SetAway(P, Row, Out, nullptr, 0))
            << StringToUtf8(TVLKStatusPanel::GetStyleName(S)) << " " << StringToUtf8(Row->Name);
    P->SetStyle(Chosen);  // the walk moves the style too: the chosen one is what is compared
    if (TVLKStatusStyleProps* Props = P->StyleProps()) SetNestedAway(Props, Out, nullptr, 0);
  }
  std::vector<std::map<std::string, std::string>> Written;
  for (Integer i = 0; i < Bar->Panels()->Count(); ++i)
    Written.push_back(PanelRows(Bar->Panels()->Items(i)));

  TMemoryStream M;
  TWriter(&M).WriteRootComponent(Out);
  TForm* In = NewForm();
  TVLKCustomStatusBar* Back = NewBar(In);
  M.SetPosition(0);
  TReader(&M).ReadRootComponent(In);
  ASSERT_EQ(Back->Panels()->Count(), static_cast<Integer>(Written.size()));
  for (Integer i = 0; i < Back->Panels()->Count(); ++i) {
    SCOPED_TRACE(testing::Message() << "panel " << i);
    const auto Read = PanelRows(Back->Panels()->Items(i));
    for (const auto& [Name, Value] : Written[static_cast<std::size_t>(i)]) {
      auto It = Read.find(Name);
      EXPECT_EQ(It == Read.end() ? std::string("(none)") : It->second, Value) << Name;
    }
  }
}

}  // namespace
