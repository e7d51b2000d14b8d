// The combo box: keys, the dropped-down list in its pop-up, notifications as CN_COMMAND.
#include <gtest/gtest.h>

#include <QImage>
#include <map>

#include "ComboBox.h"
#include "Files.h"
#include "Forms.h"
#include "PopupWindow.h"
#include "StdCtrls.h"
#include "SysUtils.h"

namespace {
std::vector<std::string> ComboLog;

// A descendant that sees the notifications the list sends back to the combo.
class TLogCombo : public TComboBox {
public:
  using TComboBox::TComboBox;

protected:
  void CNCommand(TWMCommand& M) override {
    switch (M.NotifyCode) {
      case CBN_SELCHANGE: ComboLog.push_back("sel " + std::to_string(ItemIndex())); break;
      case CBN_CLOSEUP: ComboLog.push_back("closeup"); break;
      case CBN_DROPDOWN: ComboLog.push_back("dropdown"); break;
      case CBN_EDITCHANGE: ComboLog.push_back("edit"); break;
    }
    TComboBox::CNCommand(M);
  }
};

class ComboTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    ComboLog.clear();
    F = new TForm(nullptr);
    F->SetBounds(100, 100, 320, 240);
    C = new TLogCombo(F);
    C->SetParent(F);
    C->SetBounds(10, 10, 150, 21);
    for (const char16_t* S : {u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo", u"Foxtrot",
                              u"Golf", u"Hotel", u"India", u"Juliet", u"Kilo", u"Lima"})
      C->Items()->Add(S);
    Ok = new TButton(F);
    Ok->SetParent(F);
    Ok->SetBounds(100, 200, 75, 23);
    Ok->SetDefault(true);
    Ok->SetOnClick([](TObject*) { ComboLog.push_back("ok"); });
    Cancel = new TButton(F);
    Cancel->SetParent(F);
    Cancel->SetBounds(200, 200, 75, 23);
    Cancel->SetCancel(true);
    Cancel->SetOnClick([](TObject*) { ComboLog.push_back("cancel"); });
    F->Show();
    C->SetFocus();
  }
  void TearDown() override { delete F; }
  TForm* F = nullptr;
  TLogCombo* C = nullptr;
  TButton* Ok = nullptr;
  TButton* Cancel = nullptr;
};
}  // namespace

TEST_F(ComboTest, DropDownListKeys) {
  C->SetStyle(csDropDownList);
  struct Step {
    Word Key;
    TShiftState Shift;
    Integer Index;
    bool Dropped;
  };
  const Step Steps[] = {
      {VK_DOWN, {}, 0, false},   {VK_DOWN, {}, 1, false},     {VK_UP, {}, 0, false},
      {VK_END, {}, 11, false},   {VK_HOME, {}, 0, false},     {'D', {}, 3, false},
      {VK_F4, {}, 3, true},      {VK_DOWN, {}, 4, true},      {VK_NEXT, {}, 11, true},
      {VK_ESCAPE, {}, 3, false}, {VK_DOWN, {ssAlt}, 3, true}, {VK_UP, {}, 2, true},
      {VK_RETURN, {}, 2, false},
  };
  for (const Step& S : Steps) {
    F->SimulateKey(S.Key, S.Shift);
    EXPECT_EQ(C->ItemIndex(), S.Index) << S.Key;
    EXPECT_EQ(C->DroppedDown(), S.Dropped) << S.Key;
  }
  EXPECT_EQ(C->Text(), u"Charlie");
  // Selections notify at once; Esc and Enter close the list without reaching the buttons.
  EXPECT_EQ(ComboLog, (std::vector<std::string>{"sel 0", "sel 1", "sel 0", "sel 11", "sel 0", "sel 3",
                                           "dropdown", "sel 4", "sel 11", "closeup", "dropdown",
                                           "sel 2", "closeup"}));
  // Closed, Enter and Esc belong to the dialog again.
  ComboLog.clear();
  F->SimulateKey(VK_RETURN);
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(ComboLog, (std::vector<std::string>{"ok", "cancel"}));
}

TEST_F(ComboTest, ListInPopupAndMouse) {
  C->SetStyle(csDropDownList);
  C->SetItemIndex(1);
  EXPECT_TRUE(ComboLog.empty());  // the program's change notifies nothing
  F->SimulateClick(C, 140, 10);
  ASSERT_TRUE(C->DroppedDown());
  TPopupWindow* P = C->ListWindow();
  ASSERT_NE(P, nullptr);
  EXPECT_TRUE(P->PoppedUp());
  EXPECT_FALSE(P->Active());
  // Eight rows of twelve items, a vertical bar, under the combo.
  EXPECT_EQ(P->Height(), 8 * C->ItemHeight() + 2);
  EXPECT_TRUE(C->ListBox()->WindowStyle() & WS_VSCROLL);
  EXPECT_EQ(P->Left(), C->ClientToScreen({0, 0}).X - C->ClientOffset().X);
  // A click on the fourth row picks it and closes the list.
  Integer Y = 3 * C->ItemHeight() + 2;
  P->SimulateMouseDown(C->ListBox(), 20, Y);
  P->SimulateMouseUp(C->ListBox(), 20, Y);
  EXPECT_EQ(C->ItemIndex(), 3);
  EXPECT_FALSE(C->DroppedDown());
  EXPECT_EQ(ComboLog, (std::vector<std::string>{"dropdown", "sel 3", "closeup"}));
  // A press outside closes it too, keeping the selection.
  ComboLog.clear();
  F->SimulateKey(VK_F4);
  F->SimulateClick(Ok, 5, 5);
  EXPECT_FALSE(C->DroppedDown());
  EXPECT_EQ(C->ItemIndex(), 3);
  EXPECT_EQ(ComboLog, (std::vector<std::string>{"dropdown", "closeup"}));
}

TEST_F(ComboTest, EditPartAndWheel) {
  Integer Changes = 0;
  C->SetOnChange([&](TObject*) { ++Changes; });
  F->HandleCommittedText(u"xy");
  EXPECT_EQ(C->Text(), u"xy");
  EXPECT_EQ(C->ItemIndex(), -1);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(ComboLog, (std::vector<std::string>{"edit", "edit"}));
  // Down selects and replaces the text; the selection calls OnChange (no OnSelect).
  ComboLog.clear();
  F->SimulateKey(VK_DOWN);
  EXPECT_EQ(C->Text(), u"Alpha");
  EXPECT_EQ(Changes, 3);
  Integer Selects = 0;
  C->SetOnSelect([&](TObject*) { ++Selects; });
  F->HandleMouseWheel(-WHEEL_DELTA, {20, 15}, {});
  EXPECT_EQ(C->ItemIndex(), 1);
  EXPECT_EQ(Selects, 1);
  EXPECT_EQ(Changes, 3);
  // Text set by the program picks the matching item, quietly.
  C->SetText(u"echo");
  EXPECT_EQ(C->ItemIndex(), 4);
  C->SetStyle(csDropDownList);
  C->SetText(u"nothing");
  EXPECT_EQ(C->ItemIndex(), -1);
  EXPECT_EQ(C->Text(), u"");
  EXPECT_EQ(Changes, 3);
}

// csSimple: the list part is a child under the edit part, shown without dropping down; a press
// on a row selects it at once, the keys move the highlighted row with the selection, and the box
// keeps its height. A descendant can hold back a press on the list part.
TEST_F(ComboTest, SimpleStyleListPart) {
  C->SetStyle(csSimple);
  C->SetBounds(10, 10, 150, 120);
  EXPECT_EQ(C->Height(), 120);
  TComboListBox* List = C->ListBox();
  ASSERT_NE(List, nullptr);
  EXPECT_EQ(List->Parent(), C);
  EXPECT_TRUE(List->Visible());
  EXPECT_EQ(C->ListWindow(), nullptr);
  // Under the edit part, to the box's client edges.
  EXPECT_EQ(List->Left(), 0);
  EXPECT_EQ(List->Top(), C->ItemHeight() + 4);
  EXPECT_EQ(List->Width(), C->ClientWidth());
  EXPECT_EQ(List->Top() + List->Height(), C->ClientHeight());
  EXPECT_TRUE(List->WindowStyle() & WS_VSCROLL);  // twelve items do not fit
  // No drop-down in this style.
  F->SimulateKey(VK_F4);
  F->SimulateKey(VK_DOWN, {ssAlt});
  EXPECT_FALSE(C->DroppedDown());
  EXPECT_EQ(C->ListWindow(), nullptr);
  ComboLog.clear();
  // A press on the third row selects it at once (no release needed).
  F->SimulateMouseDown(List, 20, 2 * C->ItemHeight() + 3);
  EXPECT_EQ(C->ItemIndex(), 2);
  EXPECT_EQ(C->Text(), u"Charlie");
  EXPECT_EQ(List->HotIndex(), 2);
  F->SimulateMouseUp(List, 20, 2 * C->ItemHeight() + 3);
  EXPECT_EQ(C->ItemIndex(), 2);
  F->SimulateKey(VK_DOWN);
  EXPECT_EQ(C->ItemIndex(), 3);
  EXPECT_EQ(List->HotIndex(), 3);
  // Below the last item nothing is selected.
  C->Items()->SetText(u"One\r\nTwo");
  EXPECT_EQ(List->HotIndex(), -1);
  F->SimulateMouseDown(List, 20, List->ClientHeight() - 2);
  F->SimulateKey(VK_DOWN);
  EXPECT_EQ(List->HotIndex(), 0);
  EXPECT_EQ(ComboLog, (std::vector<std::string>{"sel 2", "sel 3", "sel 0"}));
  // Typing leaves no row highlighted.
  C->SelectAll();
  F->HandleCommittedText(u"x");
  EXPECT_EQ(C->Text(), u"x");
  EXPECT_EQ(List->HotIndex(), -1);
  // Back to a drop-down style: the list part goes, the height follows the font again.
  C->SetStyle(csDropDown);
  EXPECT_EQ(C->ListBox(), nullptr);
  EXPECT_LT(C->Height(), 40);
}

namespace {
// Holds back every press on its list part.
class TStubbornCombo : public TComboBox {
public:
  using TComboBox::TComboBox;
  Integer Held = 0;

protected:
  void ComboWndProc(TMessage& M, HWND ComboWnd) override {
    if (M.Msg == WM_LBUTTONDOWN) {
      ++Held;
      return;
    }
    TComboBox::ComboWndProc(M, ComboWnd);
  }
};
}  // namespace

TEST_F(ComboTest, ListPartMessagesPassThroughTheCombo) {
  auto* S = new TStubbornCombo(F);
  S->SetParent(F);
  S->SetStyle(csSimple);
  S->SetBounds(170, 10, 120, 100);
  S->Items()->SetText(u"One\r\nTwo");
  F->SimulateMouseDown(S->ListBox(), 10, S->ItemHeight() + 2);
  F->SimulateMouseUp(S->ListBox(), 10, S->ItemHeight() + 2);
  EXPECT_EQ(S->Held, 1);
  EXPECT_EQ(S->ItemIndex(), -1);
  EXPECT_FALSE(S->Focused());
  // The dropped-down list's messages pass the same way.
  S->SetStyle(csDropDownList);
  S->SetFocus();
  S->SetDroppedDown(true);
  ASSERT_NE(S->ListWindow(), nullptr);
  S->ListWindow()->SimulateMouseDown(S->ListBox(), 10, 3);
  EXPECT_EQ(S->Held, 2);
}

TEST_F(ComboTest, Gallery) {
  F->SetCaption(u"Combo boxes");
  C->SetItemIndex(2);
  auto* L = new TComboBox(F);
  L->SetParent(F);
  L->SetBounds(10, 40, 150, 21);
  L->SetStyle(csDropDownList);
  L->Items()->Add(u"Drop-down list");
  L->SetItemIndex(0);
  auto* D = new TComboBox(F);
  D->SetParent(F);
  D->SetBounds(10, 70, 150, 21);
  D->SetText(u"Disabled");
  D->SetEnabled(false);
  auto* S = new TComboBox(F);
  S->SetParent(F);
  S->SetStyle(csSimple);
  S->SetBounds(170, 10, 120, 100);
  S->Items()->SetText(u"Simple\r\nList part\r\nAlways shown");
  S->SetItemIndex(1);
  L->SetFocus();
  F->FlushPaint();
  ForceDirectories(Utf8ToString(MORVELT_BINARY_DIR + "/screenshots"));
  EXPECT_TRUE(SaveFormToPng(F, Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/combos.png")));
  C->SetFocus();
  C->SetDroppedDown(true);
  C->ListWindow()->FlushPaint();
  // The list's 1-px black frame is whole: every pixel of its four edges.
  const QImage& List = *C->ListWindow()->BackingImage();
  ASSERT_EQ(List.width(), C->Width());
  Integer Holes = 0;
  for (Integer X = 0; X < List.width(); ++X)
    Holes +=
        (List.pixel(X, 0) & 0xFFFFFF) != 0 || (List.pixel(X, List.height() - 1) & 0xFFFFFF) != 0;
  for (Integer Y = 0; Y < List.height(); ++Y)
    Holes +=
        (List.pixel(0, Y) & 0xFFFFFF) != 0 || (List.pixel(List.width() - 1, Y) & 0xFFFFFF) != 0;
  EXPECT_EQ(Holes, 0);
  EXPECT_TRUE(SaveFormToPng(C->ListWindow(),
                            Utf8ToString(MORVELT_BINARY_DIR + "/screenshots/combo_list.png")));
}

// The owner-draw styles: the program draws every shown row of the list once, with its index and
// rectangle, on the list's canvas, and the closed box's face on the box's; csOwnerDrawVariable
// asks each row's height once and the list lays its rows out, opens, scrolls and picks by them.
// The other styles neither draw nor measure through the events.
TEST_F(ComboTest, OwnerDrawStylesDrawAndMeasureTheirRows) {
  const auto VariableHeight = [](Integer I) { return 10 + 3 * I; };
  struct Case {
    TComboBoxStyle Style;
    bool Draws, Measures;
  };
  const Case Cases[] = {{csOwnerDrawFixed, true, false},
                        {csOwnerDrawVariable, true, true},
                        {csDropDown, false, false},
                        {csDropDownList, false, false}};
  for (const Case& K : Cases) {
    SCOPED_TRACE(static_cast<int>(K.Style));
    struct Draw {
      Integer Index;
      TRect Rect;
      TOwnerDrawState State;
      TCanvas* Canvas;
    };
    std::vector<Draw> Draws;
    std::map<Integer, Integer> Measured;  // index -> times asked
    std::vector<Integer> HeightsIn;
    auto* B = new TComboBox(F);
    B->SetParent(F);
    B->SetBounds(10, 40, 150, 21);
    B->SetItemHeight(16);
    B->SetStyle(K.Style);
    B->SetOnDrawItem([&](TWinControl* Control, Integer Index, TRect Rect, TOwnerDrawState State) {
      EXPECT_EQ(Control, B);
      Draws.push_back({Index, Rect, State, B->ItemCanvas()});
    });
    B->SetOnMeasureItem([&](TWinControl* Control, Integer Index, Integer& Height) {
      EXPECT_EQ(Control, B);
      ++Measured[Index];
      HeightsIn.push_back(Height);
      Height = VariableHeight(Index);
    });
    B->Items()->Assign(C->Items());  // twelve items
    B->SetItemIndex(2);
    const auto RowHeight = [&](Integer I) {
      return K.Style == csOwnerDrawVariable ? VariableHeight(I) : B->ItemHeight();
    };
    B->SetFocus();
    B->SetDroppedDown(true);
    ASSERT_TRUE(B->DroppedDown());
    TComboListBox* List = B->ListBox();
    // Eight rows open, each as high as its own row.
    Integer Open = 2;
    for (Integer I = 0; I < 8; ++I) Open += RowHeight(I);
    EXPECT_EQ(B->ListWindow()->Height(), Open);
    Draws.clear();
    List->Invalidate();
    B->ListWindow()->FlushPaint();
    if (K.Draws) {
      // One draw per shown row, top to bottom, the selected one marked; rows cut by the lower
      // edge are shown too.
      std::vector<Integer> Indexes;
      Integer Top = 0;
      for (const Draw& D : Draws) {
        Indexes.push_back(D.Index);
        SCOPED_TRACE(D.Index);
        EXPECT_EQ(D.Rect, (TRect{0, Top, List->ClientWidth(), Top + RowHeight(D.Index)}));
        EXPECT_EQ(D.State, D.Index == 2 ? TOwnerDrawState{odSelected} : TOwnerDrawState{});
        EXPECT_EQ(D.Canvas, List->Canvas());
        Top += RowHeight(D.Index);
      }
      EXPECT_EQ(Indexes, (std::vector<Integer>{0, 1, 2, 3, 4, 5, 6, 7}));
    } else {
      EXPECT_TRUE(Draws.empty());
    }
    // A press picks the row under it by the rows' own heights: the first pixel of row 5.
    Integer Row5 = 0;
    for (Integer I = 0; I < 5; ++I) Row5 += RowHeight(I);
    B->ListWindow()->SimulateMouseDown(List, 20, Row5);
    B->ListWindow()->SimulateMouseUp(List, 20, Row5);
    EXPECT_EQ(B->ItemIndex(), 5);
    EXPECT_FALSE(B->DroppedDown());
    // The last item selected: the list opens scrolled so that it is the last whole row.
    B->SetItemIndex(11);
    B->SetDroppedDown(true);
    Integer ExpectTop = 11, Used = RowHeight(11);
    while (ExpectTop > 0 && Used + RowHeight(ExpectTop - 1) <= List->ClientHeight())
      Used += RowHeight(--ExpectTop);
    EXPECT_EQ(List->TopIndex(), ExpectTop);
    B->SetDroppedDown(false);
    // The closed face, focused: drawn on the box's canvas with the selected item.
    Draws.clear();
    B->Invalidate();
    F->FlushPaint();
    if (K.Draws) {
      ASSERT_EQ(Draws.size(), 1u);
      EXPECT_EQ(Draws[0].Index, 11);
      EXPECT_EQ(Draws[0].State, (TOwnerDrawState{odComboBoxEdit, odSelected, odFocused}));
      EXPECT_EQ(Draws[0].Canvas, B->Canvas());
    } else {
      EXPECT_TRUE(Draws.empty());
    }
    if (K.Measures) {
      // Every row asked once, its height coming in as ItemHeight.
      for (const auto& [Index, Times] : Measured) EXPECT_EQ(Times, 1) << Index;
      EXPECT_EQ(Measured.size(), 12u);
      for (Integer H : HeightsIn) EXPECT_EQ(H, 16);
      // New items or a new ItemHeight: asked again.
      Measured.clear();
      B->Items()->Add(u"Mike");
      B->SetDroppedDown(true);
      B->SetDroppedDown(false);
      EXPECT_EQ(Measured[0], 1);
    } else {
      EXPECT_TRUE(Measured.empty());
    }
    delete B;
  }
}
