// Radio buttons and the radio group offscreen, with synthetic mouse, keys and focus: sibling
// unchecking, focus that checks without a click, the group's value and its events, the button
// arrangement as a table, accelerators, focus passing through the group, input forwarded to the
// group, a read-only group, the clamps of ItemIndex and Columns, and the generated glyph strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ComponentStreamBytes.h"
#include "Edits.h"
#include "PublishedProps.h"
#include "StyleServices.h"
#include "VLKContainer.h"
#include "VLKGroupBox.h"
#include "VLKImageLists.h"
#include "VLKLabels.h"
#include "VLKSpeedButton.h"
#include "Forms.h"
#include "VLKRadioGroup.h"
#include "control_sheets.h"

namespace {

struct RadioGroup : ::testing::Test {
  void SetUp() override {
    Application->Initialize();
    F = std::make_unique<TForm>(nullptr);
    F->SetBounds(0, 0, 400, 300);
  }
  void TearDown() override {
    SetKeyboardShiftState({});
    F.reset();
  }
  TVLKRadioGroup* NewGroup(std::initializer_list<const char16_t*> Items) {
    auto* G = new TVLKRadioGroup(F.get());
    G->SetParent(F.get());
    G->SetBounds(10, 10, 200, 100);
    for (const char16_t* S : Items) G->Items()->Add(S);
    G->SetOnClick([this](TObject*) { Events.push_back("click"); });
    G->SetOnChange([this](TObject* S, Integer I) {
      EXPECT_EQ(S, Group());
      Events.push_back("change " + std::to_string(I));
    });
    LastGroup = G;
    return G;
  }
  TVLKRadioGroup* Group() const { return LastGroup; }
  static void Press(TControl* C, Integer X = 5, Integer Y = 5) {
    C->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(X, Y));
  }
  static void Release(TControl* C, Integer X = 5, Integer Y = 5) {
    C->Perform(WM_LBUTTONUP, 0, MakeLParam(X, Y));
  }
  std::unique_ptr<TForm> F;
  TVLKRadioGroup* LastGroup = nullptr;
  std::vector<std::string> Events;
};

}  // namespace

TEST_F(RadioGroup, ItemIndexIsClampedAndFiresNoEventsFromCode) {
  struct Case {
    Integer Items, Set, Expected;
  };
  for (Case c : std::vector<Case>{{3, 10, 2}, {3, -5, -1}, {3, 1, 1}, {0, 4, -1}, {0, 0, -1}}) {
    TVLKRadioGroup* G = NewGroup({});
    for (Integer i = 0; i < c.Items; ++i) G->Items()->Add(u"item");
    Events.clear();
    G->SetItemIndex(c.Set);
    EXPECT_EQ(G->ItemIndex(), c.Expected) << c.Items << " " << c.Set;
    for (Integer i = 0; i < c.Items; ++i)
      EXPECT_EQ(G->Buttons()[i]->Checked(), i == c.Expected) << c.Set << " button " << i;
    EXPECT_TRUE(Events.empty()) << c.Set;
    delete G;
  }
}

TEST_F(RadioGroup, UserClickChecksAndFiresClickThenChange) {
  F->Show();
  TVLKRadioGroup* G = NewGroup({u"one", u"two", u"three"});
  G->SetItemIndex(0);
  Events.clear();
  TVLKRadioButton* Two = G->Buttons()[1];
  Press(Two);
  // The press focuses and checks the button, without a click yet.
  EXPECT_TRUE(Two->Focused());
  EXPECT_TRUE(Two->Checked());
  EXPECT_FALSE(G->Buttons()[0]->Checked());
  EXPECT_TRUE(Events.empty());
  Release(Two);
  EXPECT_EQ(Events, (std::vector<std::string>{"click", "change 1"}));
  EXPECT_EQ(G->ItemIndex(), 1);
  // The checked one again: neither event.
  Events.clear();
  Press(Two);
  Release(Two);
  EXPECT_TRUE(Events.empty());
  // A double click reaches the group's OnDblClick with the group as sender.
  TObject* DblSender = nullptr;
  G->SetOnDblClick([&](TObject* S) { DblSender = S; });
  TVLKRadioButton* Three = G->Buttons()[2];
  Press(Three);
  Release(Three);
  Three->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MakeLParam(5, 5));
  Release(Three);
  EXPECT_EQ(DblSender, G);
  EXPECT_EQ(G->ItemIndex(), 2);
}

TEST_F(RadioGroup, RemovingItemsMovesTheValueToTheLastOne) {
  TVLKRadioGroup* G = NewGroup({u"a", u"b", u"c", u"d"});
  G->SetItemIndex(3);
  G->Items()->Delete(3);
  EXPECT_EQ(G->ItemIndex(), 2);
  EXPECT_EQ(G->Buttons().size(), 3u);
  EXPECT_TRUE(G->Buttons()[2]->Checked());
  G->Items()->Clear();
  EXPECT_EQ(G->ItemIndex(), -1);
  EXPECT_TRUE(G->Buttons().empty());
}

TEST_F(RadioGroup, ButtonsAreArrangedInColumnsInsideTheFrame) {
  TVLKRadioGroup* G = NewGroup({u"1", u"2", u"3", u"4", u"5"});
  G->SetCaption(u"");
  G->SetColumns(2);
  const Integer E = G->BevelExt();
  // The worked example: 200 x 100, bevel 2, no caption, two columns, offset 4.
  ASSERT_EQ(E, 2);
  struct Pos {
    Integer L, T;
  };
  const std::vector<Pos> Want = {{7, 4}, {7, 34}, {7, 64}, {101, 4}, {101, 34}};
  for (size_t i = 0; i < Want.size(); ++i) {
    TVLKRadioButton* B = G->Buttons()[i];
    EXPECT_EQ(B->Left(), Want[i].L) << i;
    EXPECT_EQ(B->Top(), Want[i].T) << i;
    EXPECT_EQ(B->Width(), 94) << i;
    EXPECT_EQ(B->Height(), 30) << i;
    EXPECT_TRUE(B->Visible()) << i;
  }
  // A fixed height, and the clamps of Columns.
  G->SetItemHeight(20);
  EXPECT_EQ(G->Buttons()[1]->Top() - G->Buttons()[0]->Top(), 20);
  G->SetColumns(0);
  EXPECT_EQ(G->Columns(), 1);
  G->SetColumns(40);
  EXPECT_EQ(G->Columns(), 32);
  Integer W = 0, H = 0;
  EXPECT_TRUE(G->CanAutoSize(W, H));
  EXPECT_EQ(H, 2 * E + 5 * 21);
  G->SetItemHeight(-1);
  EXPECT_FALSE(G->CanAutoSize(W, H));
}

// With AutoSize a group of fixed-height items takes the height that shows them all (with a
// caption: its height and one bevel), keeps it as items come, and travels with a stored form;
// without a fixed item height, or without AutoSize, the height stays as set.
TEST_F(RadioGroup, AutoSizeTakesTheHeightThatShowsEveryItem) {
  TVLKRadioGroup* G = NewGroup({u"1", u"2", u"3", u"4", u"5"});
  G->SetCaption(u"");
  G->SetItemHeight(20);
  EXPECT_EQ(G->Height(), 100);  // not asked
  G->SetAutoSize(true);
  const Integer E = G->BevelExt();
  EXPECT_EQ(G->Height(), 2 * E + 5 * 21);
  EXPECT_EQ(G->Width(), 200);
  EXPECT_EQ(G->Left(), 10);
  EXPECT_EQ(G->Top(), 10);
  G->Items()->Add(u"6");
  EXPECT_EQ(G->Height(), 2 * E + 6 * 21);
  EXPECT_LE(G->Buttons()[5]->Top() + G->Buttons()[5]->Height(), G->Height() - E);  // all shown
  TVLKRadioGroup* Captioned = NewGroup({u"a", u"b"});
  Captioned->SetCaption(u"Volby");
  Captioned->SetItemHeight(20);
  Captioned->SetAutoSize(true);
  EXPECT_EQ(Captioned->Height(), Captioned->CaptionHeight() + E + 2 * 21);
  G->SetItemHeight(-1);  // shared heights: nothing to size by
  G->SetBounds(10, 10, 200, 90);
  EXPECT_EQ(G->Height(), 90);
  TVLKRadioGroup Out(nullptr), In(nullptr);
  Out.SetAutoSize(true);
  testsupport::StreamRoundTrip(&Out, &In);
  EXPECT_TRUE(In.AutoSize());
}

TEST_F(RadioGroup, FocusPassesThroughTheGroupToTheCheckedButtonAndOn) {
  auto* Before = new TEdit(F.get());
  Before->SetParent(F.get());
  Before->SetBounds(250, 10, 80, 20);
  TVLKRadioGroup* G = NewGroup({u"a", u"b"});
  auto* After = new TEdit(F.get());
  After->SetParent(F.get());
  After->SetBounds(250, 50, 80, 20);
  G->SetTabStop(true);
  G->SetItemIndex(1);
  F->Show();
  G->SetFocus();
  EXPECT_TRUE(G->Buttons()[1]->Focused());
  // Leaving the group backwards from its checked button: the focus moves on past the group.
  SetKeyboardShiftState({ssShift});
  G->Perform(WM_SETFOCUS, static_cast<WPARAM>(G->Buttons()[1]->Handle()), 0);
  EXPECT_FALSE(G->Focused());
  EXPECT_FALSE(G->Buttons()[1]->Focused());
  SetKeyboardShiftState({});
  // The group's accelerator goes to the checked button.
  G->SetCaption(u"&Kind");
  Before->SetFocus();
  EXPECT_EQ(G->Perform(CM_DIALOGCHAR, u'k', 0), 1);
  EXPECT_TRUE(G->Buttons()[1]->Focused());
  // A button's own accelerator focuses and so checks it.
  G->Items()->Strings(0);
  G->Items()->SetStrings(0, u"&apple");
  EXPECT_EQ(G->Buttons()[0]->Perform(CM_DIALOGCHAR, u'a', 0), 1);
  EXPECT_TRUE(G->Buttons()[0]->Checked());
  EXPECT_EQ(G->ItemIndex(), 0);
}

TEST_F(RadioGroup, ButtonsForwardTheirInputToTheGroup) {
  TVLKRadioGroup* G = NewGroup({u"a"});
  std::vector<std::string> Heard;
  G->SetOnMouseDown([&](TObject* S, TMouseButton, TShiftState, Integer X, Integer) {
    Heard.push_back(S == G ? "group down " + std::to_string(X) : "other");
  });
  G->SetOnMouseUp([&](TObject* S, TMouseButton, TShiftState, Integer, Integer) {
    Heard.push_back(S == G->Buttons()[0] ? "up from button" : "other");
  });
  G->SetOnKeyDown(
      [&](TObject*, Word& Key, TShiftState) { Heard.push_back("key " + std::to_string(Key)); });
  TVLKRadioButton* B = G->Buttons()[0];
  B->Perform(WM_KEYDOWN, VK_DOWN, 0);
  B->Perform(WM_RBUTTONDOWN, 0, MakeLParam(3, 4));
  B->Perform(WM_LBUTTONUP, 0, MakeLParam(3, 4));
  EXPECT_EQ(Heard, (std::vector<std::string>{"key 40", "group down 3", "up from button"}));
}

TEST_F(RadioGroup, ReadOnlyGroupKeepsItsValueAndItsCheckedButton) {
  F->Show();
  TVLKRadioGroup* G = NewGroup({u"a", u"b", u"c"});
  G->SetItemIndex(0);
  G->SetReadOnly(true);
  Events.clear();
  TVLKRadioButton* B = G->Buttons()[2];
  std::vector<Char> Typed;
  B->SetOnKeyPress([&](TObject*, Char& K) { Typed.push_back(K); });
  Press(B);
  Release(B);
  EXPECT_TRUE(B->Focused());
  EXPECT_FALSE(B->Checked());
  EXPECT_EQ(G->ItemIndex(), 0);
  EXPECT_TRUE(G->Buttons()[0]->Checked());
  EXPECT_TRUE(Events.empty());
  for (Char K : {Char(32), Char(8), Char(u'x')}) B->Perform(WM_CHAR, K, 0);
  // Space and Backspace arrive as nothing; other characters as they are.
  EXPECT_EQ(std::count(Typed.begin(), Typed.end(), Char(32)), 0);
  EXPECT_EQ(std::count(Typed.begin(), Typed.end(), Char(8)), 0);
  EXPECT_EQ(Typed.back(), u'x');
  // From code the value still moves.
  G->SetItemIndex(2);
  EXPECT_TRUE(B->Checked());
}

TEST_F(RadioGroup, StoredValueBeyondTheItemsIsClampedAtLoad) {
  TVLKRadioGroup* G = NewGroup({});
  F->BeginLoading();
  G->Items()->Add(u"a");
  G->Items()->Add(u"b");
  G->SetItemIndex(5);
  EXPECT_EQ(G->ItemIndex(), 5);  // stored raw while reading
  F->EndLoading();
  EXPECT_EQ(G->ItemIndex(), 1);
  ASSERT_EQ(G->Buttons().size(), 2u);
  EXPECT_TRUE(G->Buttons()[1]->Checked());
}

// AutoSize gives a button the extent the layout routine measures, which keeps a margin round the
// text for the focus frame: drawn at that size the text ends before the last column and row.
TEST_F(RadioGroup, AutoSizeTakesTheMeasuredExtentWithTheFocusFramesMargin) {
  F->Show();
  auto* B = new TVLKRadioButton(F.get());
  B->SetParent(F.get());
  B->SetBounds(10, 10, 200, 40);
  B->SetCaption(u"Alpha beta gamma");
  B->SetAutoSize(true);
  TRect Measured{};
  B->DrawItem(B->Canvas(), false, Measured, 0);
  EXPECT_EQ(B->Width(), Measured.Right);
  EXPECT_EQ(B->Height(), Measured.Bottom);
  TRect Drawn{};
  B->DrawItem(B->Canvas(), true, Drawn, 0);
  const TRect Text = B->ItemPositions().TextRect;
  EXPECT_LT(Text.Right, B->Width());
  EXPECT_LT(Text.Bottom, B->Height());
}

// A stored group keeps the group box's settings: its own colour, a font of its own, and the
// rows come in the box's order before the group's, ItemIndex last.
TEST_F(RadioGroup, AStoredGroupKeepsTheGroupBoxSettings) {
  TVLKRadioGroup Out(nullptr), In(nullptr);
  Out.SetParentColor(false);
  Out.SetColor(clYellow);
  Out.SetCtlXPCaption(false);
  Out.SetParentBackground(false);
  Out.Items()->Add(u"a");
  Out.Items()->Add(u"b");
  Out.SetItemIndex(1);
  testsupport::StreamRoundTrip(&Out, &In);
  EXPECT_FALSE(In.ParentColor());
  EXPECT_EQ(In.Color(), clYellow);
  EXPECT_FALSE(In.CtlXPCaptionColor());
  EXPECT_FALSE(In.ParentBackground());
  EXPECT_EQ(In.ItemIndex(), 1);
  const auto Rows = GetPropList(TVLKRadioGroup::StaticClass());
  ASSERT_FALSE(Rows.empty());
  // The bevel panel's rows first (Bevel, NoHandleUpdate), then the box's, the group's last.
  EXPECT_EQ(String(Rows.front()->Name), u"Bevel");
  EXPECT_EQ(String(Rows.back()->Name), u"ItemIndex");
}

// A stored radio button keeps the usual control settings; at their defaults none is written.
TEST_F(RadioGroup, AStoredRadioButtonKeepsTheUsualControlSettings) {
  {
    TVLKRadioButton Fresh(nullptr);
    const std::string Bytes = testsupport::StreamBytes(&Fresh);
    for (const Char* Name : {u"Color", u"Enabled", u"Font", u"ParentColor", u"ParentFont",
                             u"ShowHint", u"TabStop", u"Visible"}) {
      SCOPED_TRACE(StringToUtf8(Name));
      EXPECT_NE(GetPropInfo(&Fresh, Name), nullptr);
      EXPECT_FALSE(testsupport::StreamNames(Bytes, Name));
    }
  }
  TVLKRadioButton Out(nullptr), In(nullptr);
  Out.SetColor(clYellow);
  Out.SetParentColor(false);
  Out.SetParentFont(false);
  Out.Font()->SetSize(14);
  Out.Font()->SetColor(clRed);
  Out.SetHint(u"Volba");
  Out.SetShowHint(true);
  Out.SetEnabled(false);
  Out.SetVisible(false);
  Out.SetTabStop(true);
  Out.SetStyleElements({seClient});
  testsupport::StreamRoundTrip(&Out, &In);
  EXPECT_EQ(In.Color(), clYellow);
  EXPECT_FALSE(In.ParentColor());
  EXPECT_FALSE(In.ParentFont());
  EXPECT_EQ(In.Font()->Size(), 14);
  EXPECT_EQ(In.Font()->Color(), clRed);
  EXPECT_EQ(In.Hint(), u"Volba");
  EXPECT_TRUE(In.ShowHint());
  EXPECT_FALSE(In.ParentShowHint());
  EXPECT_FALSE(In.Enabled());
  EXPECT_FALSE(In.Visible());
  EXPECT_TRUE(In.TabStop());
  EXPECT_TRUE(In.StyleElements() == TStyleElements{seClient});
}

// Under a custom style whose text colour is green, every caption takes it while seFont is in the
// control's StyleElements: a label, a group box caption, a radio group's item and a speed button;
// with seFont off, each keeps its font's colour. A group hands its choice to its items.
TEST_F(RadioGroup, CaptionsTakeACustomStylesTextColourWhenTheyMay) {
  TRecordingStyleServices Styles;
  Styles.Colors[ecTextColor] = clGreen;
  TCustomStyleServices* Old = SetStyleServices(&Styles);
  for (bool FontElement : {true, false}) {
    SCOPED_TRACE(FontElement);
    const TStyleElements Elements =
        FontElement ? VLKAllStyleElements : TStyleElements{seClient, seBorder};
    const TColor Want = FontElement ? clGreen : clNavy;
    auto* L = new TVLKSimpleLabel(F.get());
    L->SetParent(F.get());
    L->Font()->SetColor(clNavy);
    L->SetStyleElements(Elements);
    EXPECT_EQ(L->ThemedTextColor(), Want);
    auto* Box = new TVLKGroupBox(F.get());
    Box->SetParent(F.get());
    Box->Font()->SetColor(clNavy);
    Box->SetStyleElements(Elements);
    EXPECT_EQ(Box->CaptionColor(), Want);
    TVLKRadioGroup* G = NewGroup({u"a", u"b"});
    G->Font()->SetColor(clNavy);
    G->SetStyleElements(Elements);
    G->Items()->Add(u"c");  // a button made after the choice takes it too
    ASSERT_EQ(G->Buttons().size(), 3u);
    for (TVLKRadioButton* B : G->Buttons()) {
      EXPECT_TRUE(B->StyleElements() == Elements);
      TRect R{};
      B->DrawItem(B->Canvas(), false, R, 0);
      EXPECT_EQ(B->Canvas()->Font()->Color(), Want);
    }
    auto* S = new TVLKSpeedButton(F.get());
    S->SetParent(F.get());
    S->SetBounds(0, 0, 60, 22);
    S->SetCaption(u"OK");
    S->Font()->SetColor(clNavy);
    S->SetStyleElements(Elements);
    F->Show();
    S->Repaint();
    EXPECT_EQ(S->Canvas()->Font()->Color(), Want);
  }
  SetStyleServices(Old);
}

TEST_F(RadioGroup, StandaloneRadioButtonsUncheckTheirSiblings) {
  F->Show();
  std::vector<TVLKRadioButton*> R;
  int Clicks = 0;
  for (Integer i = 0; i < 3; ++i) {
    auto* B = new TVLKRadioButton(F.get());
    B->SetParent(F.get());
    B->SetBounds(10, 10 + 20 * i, 100, 17);
    B->SetOnClick([&](TObject*) { ++Clicks; });
    R.push_back(B);
  }
  R[0]->SetCheckedProp(true);
  EXPECT_EQ(Clicks, 1);
  R[2]->SetCheckedProp(true);
  EXPECT_FALSE(R[0]->Checked());
  EXPECT_EQ(Clicks, 2);
  // Focus by the mouse checks without a click; the click follows on release.
  Press(R[1]);
  EXPECT_TRUE(R[1]->Checked());
  EXPECT_FALSE(R[2]->Checked());
  EXPECT_EQ(Clicks, 2);
  Release(R[1]);
  EXPECT_EQ(Clicks, 3);
  // The generated strip: four cells of GlyphSize, eight when flat.
  EXPECT_EQ(R[0]->GlyphStrip()->Width(), 52);
  EXPECT_EQ(R[0]->GlyphStrip()->Height(), 13);
  R[0]->SetFlat(true);
  EXPECT_EQ(R[0]->GlyphStrip()->Width(), 104);
  EXPECT_EQ(R[0]->CellWidth(), 13);
  // Cell numbers: checked picks the checked cells, disabled the inactive ones.
  struct Case {
    bool Checked, Enabled;
    Integer State, Cell;
  };
  R[1]->SetFlat(false);
  for (Case c : std::vector<Case>{{false, true, 0, 0},
                                  {false, false, 0, 1},
                                  {true, true, 0, 2},
                                  {true, false, 0, 3},
                                  {false, true, 2, 2},
                                  {true, true, 1, 0}}) {
    R[1]->SetEnabled(c.Enabled);
    R[1]->SetCheckedProp(c.Checked);
    EXPECT_EQ(R[1]->GetGlyphNumber(c.State), c.Cell) << c.Checked << c.Enabled << c.State;
  }
}

TEST_F(RadioGroup, ArrowKeysMoveTheCheckAlongTheGroup) {
  TVLKRadioGroup* G = NewGroup({u"a", u"b", u"c"});
  F->Show();
  G->SetItemIndex(0);
  G->Buttons()[0]->SetFocus();
  Events.clear();
  struct Step {
    Word Key;
    bool ReadOnly;
    Integer Focused, Index;
    std::vector<std::string> Events;
  };
  const std::vector<Step> Steps = {
      {VK_DOWN, false, 1, 1, {"click", "change 1"}},
      {VK_RIGHT, false, 2, 2, {"click", "change 2"}},
      {VK_UP, false, 1, 1, {"click", "change 1"}},
      {VK_DOWN, true, 2, 1, {}},  // read-only: the focus moves, the value stays
  };
  for (const Step& s : Steps) {
    G->SetReadOnly(s.ReadOnly);
    Events.clear();
    F->SimulateKey(s.Key);
    EXPECT_TRUE(G->Buttons()[s.Focused]->Focused()) << s.Key;
    EXPECT_EQ(G->ItemIndex(), s.Index) << s.Key;
    for (Integer i = 0; i < 3; ++i)
      EXPECT_EQ(G->Buttons()[i]->Checked(), i == s.Index) << s.Key << " button " << i;
    EXPECT_EQ(Events, s.Events) << s.Key;
  }
}

TEST_F(RadioGroup, ActionCheckedIsFollowedWithoutAClick) {
  auto* B = new TVLKRadioButton(F.get());
  B->SetParent(F.get());
  int Clicks = 0;
  TAction A(F.get());
  B->SetAction(&A);
  B->SetOnClick([&](TObject*) { ++Clicks; });
  A.SetChecked(true);
  EXPECT_TRUE(B->Checked());
  EXPECT_EQ(Clicks, 0);
  A.SetChecked(false);
  EXPECT_FALSE(B->Checked());
  // Checked apart from the action: no longer linked, so the link leaves it alone.
  B->SetCheckedProp(true);
  TActionLink* Link = B->ActionLink();
  EXPECT_FALSE(Link->IsCheckedLinked());
  Link->SetChecked(false);
  EXPECT_TRUE(B->Checked());
}

TEST_F(RadioGroup, ClicksThroughTheWindowLayerCheckOnce) {
  TVLKRadioGroup* G = NewGroup({u"a", u"b", u"c"});
  F->Show();
  for (Integer i : {2, 0, 0}) {
    Events.clear();
    const bool Moves = G->ItemIndex() != i;
    F->SimulateClick(G->Buttons()[i], 5, 5);
    EXPECT_EQ(G->ItemIndex(), i);
    EXPECT_TRUE(G->Buttons()[i]->Focused());
    for (Integer k = 0; k < 3; ++k) EXPECT_EQ(G->Buttons()[k]->Checked(), k == i) << i;
    if (Moves)
      EXPECT_EQ(Events, (std::vector<std::string>{"click", "change " + std::to_string(i)}));
    else
      EXPECT_TRUE(Events.empty()) << i;
  }
}

TEST_F(RadioGroup, KeysReachAGroupWithNothingChecked) {
  // Tab from an edit into a group with no item checked, then one key or click; a read-only
  // group keeps its value. Shift+Tab from the group's first button then leaves the group.
  struct Case {
    const char* Name;
    Word Key;  // 0: a click on the focused first button instead
    bool ReadOnly;
    Integer Focused, Index;
    std::vector<std::string> Events;
  };
  const std::vector<Case> Cases = {
      {"space checks the focused button", VK_SPACE, false, 0, 0, {"click", "change 0"}},
      {"a click checks the focused button", 0, false, 0, 0, {"click", "change 0"}},
      {"down moves on and checks", VK_DOWN, false, 1, 1, {"click", "change 1"}},
      {"up wraps to the last", VK_UP, false, 2, 2, {"click", "change 2"}},
      {"read-only: space changes nothing", VK_SPACE, true, 0, -1, {}},
  };
  for (const Case& c : Cases) {
    F = std::make_unique<TForm>(nullptr);
    F->SetBounds(0, 0, 400, 300);
    auto* Before = new TEdit(F.get());
    Before->SetParent(F.get());
    Before->SetBounds(250, 10, 80, 20);
    TVLKRadioGroup* G = NewGroup({u"a", u"b", u"c"});
    G->SetTabStop(true);
    G->SetReadOnly(c.ReadOnly);
    F->Show();
    Before->SetFocus();
    F->SimulateKey(VK_TAB);
    // The focus lands on the first button and is no choice.
    ASSERT_TRUE(G->Buttons()[0]->Focused()) << c.Name;
    EXPECT_EQ(G->ItemIndex(), -1) << c.Name;
    EXPECT_FALSE(G->Buttons()[0]->Checked()) << c.Name;
    Events.clear();
    if (c.Key)
      F->SimulateKey(c.Key);
    else
      F->SimulateClick(G->Buttons()[0], 5, 5);
    EXPECT_TRUE(G->Buttons()[c.Focused]->Focused()) << c.Name;
    EXPECT_EQ(G->ItemIndex(), c.Index) << c.Name;
    for (Integer i = 0; i < 3; ++i)
      EXPECT_EQ(G->Buttons()[i]->Checked(), i == c.Index) << c.Name << " button " << i;
    EXPECT_EQ(Events, c.Events) << c.Name;
    if (c.Focused == 0) {
      F->SimulateKey(VK_TAB, {ssShift});
      EXPECT_TRUE(Before->Focused()) << c.Name;
      EXPECT_EQ(G->ItemIndex(), c.Index) << c.Name;
    }
  }
}

// The family as one reviewed picture: a group with its second item chosen, a two-column group,
// a disabled group, and single radio buttons checked, unchecked and disabled.
TEST_F(RadioGroup, GroupsAndButtonsMatchTheReviewedPicture) {
  auto Sheet = NewSheet(420, 200);
  auto Group = [&](TRect R, std::initializer_list<const char16_t*> Items, Integer Index) {
    auto* G = new TVLKRadioGroup(Sheet.get());
    G->SetParent(Sheet.get());
    G->SetBounds(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    G->SetCaption(u"Skupina");
    for (const char16_t* S : Items) G->Items()->Add(S);
    G->SetItemIndex(Index);
    return G;
  };
  Group({4, 4, 134, 104}, {u"Jedna", u"Dv\u011b", u"T\u0159i"}, 1);
  Group({140, 4, 300, 104}, {u"Sever", u"Jih", u"V\u00fdchod", u"Z\u00e1pad"}, 3)->SetColumns(2);
  Group({306, 4, 416, 104}, {u"Ano", u"Ne"}, 0)->SetEnabled(false);
  Integer N = 0;
  auto Button = [&](const char16_t* Caption, bool Checked) {
    auto* B = new TVLKRadioButton(Sheet.get());
    B->SetParent(Sheet.get());
    B->SetBounds(4 + N * 104, 120, 100, 20);
    B->SetCaption(Caption);
    B->SetTurnSibling(false);
    B->SetChecked(Checked);
    ++N;
    return B;
  };
  Button(u"Zapnuto", true);
  Button(u"Vypnuto", false);
  Button(u"Nedostupn\u00e9", true)->SetEnabled(false);
  ExpectReviewedSheet(Sheet.get(), "radiogroups");
}

// The buttons' glyph list travels with the stored group: one of the global container's lists by
// its ident (the container is the program's, not the form's, and has no name on the form), a
// list of the form by name, none not at all. Each comes back as the list it was.
TEST_F(RadioGroup, TheGlyphListTravelsByIdentOrByName) {
  enum TWhich { Global, OfTheForm, None };
  const struct {
    TWhich Which;
    bool ByIdent, ByName;
  } Cases[] = {{Global, true, false}, {OfTheForm, false, true}, {None, false, false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Which));
    TForm Out(nullptr), In(nullptr);
    auto* Strip = new TVLKImageList(&Out);
    Strip->SetName(u"Strip");
    auto* G = new TVLKRadioGroup(&Out);
    G->SetName(u"Group");
    G->Items()->Add(u"a");
    TCustomImageList* Lists[] = {VLKContainer->ImageList(), Strip, nullptr};
    G->SetGlyphImageList(Lists[C.Which]);
    const std::string Bytes = testsupport::StreamRoundTrip(&Out, &In);
    EXPECT_EQ(testsupport::StreamNames(Bytes, u"GlyphInternal"), C.ByIdent);
    EXPECT_EQ(testsupport::StreamNames(Bytes, u"GlyphImageList"), C.ByName);
    auto* Read = dynamic_cast<TVLKRadioGroup*>(In.FindComponent(u"Group"));
    ASSERT_NE(Read, nullptr);
    TComponent* Want[] = {VLKContainer->ImageList(), In.FindComponent(u"Strip"), nullptr};
    EXPECT_EQ(Read->GlyphImageList(), Want[C.Which]);
  }
}
