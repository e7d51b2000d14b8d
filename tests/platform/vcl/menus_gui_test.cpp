// Pop-up menus: the blocking Popup with keys and mouse, separators, disabled items, short cuts.
#include <gtest/gtest.h>

#include <QTimer>

#include "Files.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "SysUtils.h"

namespace {
std::vector<std::string> Log;

class MenuTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    Log.clear();
    F = new TForm(nullptr);
    F->SetBounds(100, 100, 300, 200);
    E = new TButton(F);
    E->SetParent(F);
    M = new TPopupMenu(F);
    Add(u"&Open", 'O');
    Add(u"-");
    Add(u"&Save", 'S');
    Add(u"&Print")->SetEnabled(false);
    Add(u"Hidden")->SetVisible(false);
    Add(u"E&xit");
    F->Show();
    E->SetFocus();
  }
  void TearDown() override { delete F; }
  TMenuItem* Add(const String& Caption, Word ShortKey = 0) {
    auto* I = new TMenuItem(M);
    I->SetCaption(Caption);
    if (ShortKey) I->SetShortCut(ShortCut(ShortKey, {ssCtrl}));
    std::string Name = StringToUtf8(Caption);
    I->SetOnClick([Name](TObject*) { Log.push_back(Name); });
    M->Items()->Add(I);
    return I;
  }
  // Runs the keys once the menu is open, then returns what was clicked.
  std::vector<std::string> Run(std::vector<std::pair<Word, TShiftState>> Keys) {
    Log.clear();
    QTimer::singleShot(0, [this, Keys] {
      for (auto [K, S] : Keys) F->SimulateKey(K, S);
    });
    M->Popup(150, 150);
    return Log;
  }
  TForm* F = nullptr;
  TButton* E = nullptr;
  TPopupMenu* M = nullptr;
};
}  // namespace

TEST_F(MenuTest, KeysTable) {
  struct Case {
    const char* Name;
    std::vector<std::pair<Word, TShiftState>> Keys;
    std::vector<std::string> Clicked;
  };
  const Case Cases[] = {
      {"first item", {{VK_DOWN, {}}, {VK_RETURN, {}}}, {"&Open"}},
      {"skips the separator", {{VK_DOWN, {}}, {VK_DOWN, {}}, {VK_RETURN, {}}}, {"&Save"}},
      {"up wraps to the last", {{VK_UP, {}}, {VK_RETURN, {}}}, {"E&xit"}},
      {"escape", {{VK_DOWN, {}}, {VK_ESCAPE, {}}}, {}},
      {"accelerator", {{'X', {}}}, {"E&xit"}},
      {"disabled does nothing", {{'P', {}}, {VK_ESCAPE, {}}}, {}},
      {"end then enter", {{VK_END, {}}, {VK_RETURN, {}}}, {"E&xit"}},
      {"f10 closes", {{VK_F10, {}}}, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Run(C.Keys), C.Clicked);
    EXPECT_EQ(M->Window(), nullptr);
  }
  // The keys went to the menu, not to the focused control; after it the focus is unchanged.
  EXPECT_TRUE(E->Focused());
  EXPECT_EQ(Screen->ActiveForm(), F);
}

TEST_F(MenuTest, MouseAndShortCuts) {
  Log.clear();
  QTimer::singleShot(0, [this] {
    TMenuWindow* W = M->Window();
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->Left(), 150);
    TRect R = W->ItemRect(2);  // Save
    W->SimulateMouseDown(W, 10, R.Top + 2);
    W->SimulateMouseUp(W, 10, R.Top + 2);
  });
  M->Popup(150, 150);
  EXPECT_EQ(Log, (std::vector<std::string>{"&Save"}));
  // A press outside closes it without a click.
  Log.clear();
  QTimer::singleShot(0, [this] { F->SimulateClick(E, 2, 2); });
  M->Popup(150, 150);
  EXPECT_TRUE(Log.empty());
  // Short cuts reach enabled items only.
  EXPECT_TRUE(M->IsShortCut('S', {ssCtrl}));
  EXPECT_EQ(Log, (std::vector<std::string>{"&Save"}));
  EXPECT_FALSE(M->IsShortCut('Q', {ssCtrl}));
  M->Items()->Items(0)->SetEnabled(false);
  EXPECT_FALSE(M->IsShortCut('O', {ssCtrl}));
  EXPECT_EQ(ShortCutToText(ShortCut('S', {ssCtrl})), u"Ctrl+S");
  EXPECT_EQ(ShortCutToText(ShortCut(VK_DELETE, {ssShift})), u"Shift+Del");
}

TEST_F(MenuTest, Gallery) {
  M->Items()->Items(2)->SetChecked(true);
  auto* Sub = new TMenuItem(M);
  Sub->SetCaption(u"More");
  Sub->Add(new TMenuItem(M));
  M->Items()->Add(Sub);
  QTimer::singleShot(0, [this] {
    TMenuWindow* W = M->Window();
    W->SetSelected(2);
    W->FlushPaint();
    ForceDirectories(Utf8ToString(MORVELT_BINARY_DIR "/screenshots"));
    EXPECT_TRUE(SaveFormToPng(W, Utf8ToString(MORVELT_BINARY_DIR "/screenshots/popup_menu.png")));
    W->ClosePopup();
  });
  M->Popup(150, 150);
}

// A right-button release and the menu key open the control's menu (or its parent's).
TEST_F(MenuTest, ContextMenus) {
  auto* Panel = new TButton(F);
  Panel->SetParent(F);
  Panel->SetBounds(50, 50, 60, 30);
  F->SetPopupMenu(M);
  std::vector<TComponent*> For;
  M->SetOnPopup([&](TObject*) { For.push_back(M->PopupComponent()); });
  Log.clear();
  QTimer::singleShot(0, [this] {
    F->SimulateKey(VK_DOWN);
    F->SimulateKey(VK_RETURN);
  });
  F->SimulateMouseDown(Panel, 5, 5, mbRight);
  F->SimulateMouseUp(Panel, 5, 5, mbRight);
  EXPECT_EQ(Log, (std::vector<std::string>{"&Open"}));
  // The button has no menu of its own: the form's opened, for the form.
  ASSERT_EQ(For.size(), 1u);
  EXPECT_EQ(For[0], F);
  Panel->SetPopupMenu(M);
  E->SetFocus();
  E->SetPopupMenu(M);
  QTimer::singleShot(0, [this] {
    TMenuWindow* W = M->Window();
    ASSERT_NE(W, nullptr);
    // At the focused control's corner.
    EXPECT_EQ(W->Left(), E->ClientToScreen({0, 0}).X);
    F->SimulateKey(VK_ESCAPE);
  });
  F->SimulateKey(VK_APPS);
  ASSERT_EQ(For.size(), 2u);
  EXPECT_EQ(For[1], E);
  // A freed menu is forgotten.
  delete M;
  M = nullptr;
  EXPECT_EQ(E->PopupMenu(), nullptr);
  EXPECT_EQ(F->PopupMenu(), nullptr);
  F->SimulateMouseDown(Panel, 5, 5, mbRight);
  F->SimulateMouseUp(Panel, 5, 5, mbRight);
}
