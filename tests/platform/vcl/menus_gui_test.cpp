// Menus: the blocking pop-up menu with keys, mouse and sub-menus, the menu bar of a form (keys,
// accelerators, mouse, short cuts), the posted click, the caption buttons drawn beside the bar,
// and actions shared by menu items and buttons.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "ActnList.h"
#include "Edits.h"
#include "Forms.h"
#include "Menus.h"
#include "ReviewedPictures.h"
#include "StdCtrls.h"
#include "SysUtils.h"

namespace {
std::vector<std::string> Log;

TMenuItem* AddItem(TComponent* Owner, TMenuItem* Parent, const String& Caption,
                   TShortCut Short = scNone) {
  auto* I = new TMenuItem(Owner);
  I->SetCaption(Caption);
  I->SetShortCut(Short);
  std::string Name = StringToUtf8(Caption);
  I->SetOnClick([Name](TObject*) { Log.push_back(Name); });
  Parent->Add(I);
  return I;
}

TColor Pixel(const QImage& Img, int X, int Y) {
  QRgb C = Img.pixel(X, Y);
  return static_cast<TColor>(qRed(C) | (qGreen(C) << 8) | (qBlue(C) << 16));
}

// The form as drawn, with the open menu windows over it where the screen shows them.
QImage Shot(TCustomForm* F, const std::vector<TCustomForm*>& Over) {
  QImage Form;
  if (!F->RenderWindow(Form)) return QImage();
  TRect All{F->Left(), F->Top(), F->Left() + F->Width(), F->Top() + F->Height()};
  for (TCustomForm* W : Over) {
    All.Right = std::max(All.Right, W->Left() + W->Width());
    All.Bottom = std::max(All.Bottom, W->Top() + W->Height());
  }
  QImage Shot(All.Width(), All.Height(), QImage::Format_RGB32);
  Shot.fill(Qt::white);
  QPainter P(&Shot);
  P.drawImage(0, 0, Form);
  for (TCustomForm* W : Over) {
    W->FlushPaint();
    QImage Img;
    W->RenderWindow(Img);
    P.drawImage(W->Left() - All.Left, W->Top() - All.Top, Img);
  }
  P.end();
  return Shot;
}

// A menu picture as reviewed: written to <build>/screenshots for a person to look at, and
// compared pixel for pixel with the reviewed picture kept in tests/platform/vcl/pictures. A
// drawing change of the menus fails here until its new rendering has been looked at and copied
// over the old picture.
void ExpectReviewed(const QImage& Shot, const std::string& Name) {
  ExpectSameAsReviewed(Shot, MORVELT_BINARY_DIR + "/screenshots/" + Name,
                       MORVELT_SOURCE_DIR + "/tests/platform/vcl/pictures/" + Name, Name);
}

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
  void TearDown() override {
    delete F;
    Application->ProcessMessages();
  }
  TMenuItem* Add(const String& Caption, Word ShortKey = 0) {
    return AddItem(M, M->Items(), Caption, ShortKey ? ShortCut(ShortKey, {ssCtrl}) : scNone);
  }
  // Runs the keys once the menu is open. Nothing is clicked before Popup returns; what the
  // message loop clicked afterwards comes back.
  std::vector<std::string> Run(std::vector<std::pair<Word, TShiftState>> Keys) {
    Log.clear();
    bool LeftOpen = false;
    QTimer::singleShot(0, [&] {
      for (auto [K, S] : Keys) F->SimulateKey(K, S);
      if (TMenuWindow* W = M->Window()) {
        LeftOpen = true;
        W->ClosePopup();
      }
    });
    M->Popup(150, 150);
    EXPECT_FALSE(LeftOpen);
    EXPECT_TRUE(Log.empty()) << "clicked before Popup returned";
    Application->ProcessMessages();
    return Log;
  }
  TForm* F = nullptr;
  TButton* E = nullptr;
  TPopupMenu* M = nullptr;
};
}  // namespace

TEST_F(MenuTest, KeysTable) {
  // A sub-menu under "More": "&Alpha", "-", "&Beta", and below Beta "&Gamma".
  auto* More = Add(u"&More");
  AddItem(M, More, u"&Alpha");
  AddItem(M, More, u"-");
  auto* Beta = AddItem(M, More, u"&Beta");
  AddItem(M, Beta, u"&Gamma");
  struct Case {
    const char* Name;
    std::vector<std::pair<Word, TShiftState>> Keys;
    std::vector<std::string> Clicked;
  };
  const Case Cases[] = {
      {"first item", {{VK_DOWN, {}}, {VK_RETURN, {}}}, {"&Open"}},
      {"skips the separator", {{VK_DOWN, {}}, {VK_DOWN, {}}, {VK_RETURN, {}}}, {"&Save"}},
      {"up wraps to the last", {{VK_UP, {}}, {VK_UP, {}}, {VK_RETURN, {}}}, {"E&xit"}},
      {"escape", {{VK_DOWN, {}}, {VK_ESCAPE, {}}}, {}},
      {"accelerator", {{'X', {}}}, {"E&xit"}},
      {"disabled does nothing", {{'P', {}}, {VK_ESCAPE, {}}}, {}},
      {"end then enter opens the sub-menu",
       {{VK_END, {}}, {VK_RETURN, {}}, {VK_RETURN, {}}},
       {"&Alpha"}},
      {"f10 closes", {{VK_F10, {}}}, {}},
      {"alt closes", {{VK_DOWN, {}}, {VK_MENU, {}}}, {}},
      {"down skips the line and wraps",
       {{'M', {}}, {VK_DOWN, {}}, {VK_DOWN, {}}, {VK_RETURN, {}}},
       {"&Alpha"}},
      {"two levels deep", {{'M', {}}, {'B', {}}, {'G', {}}}, {"&Gamma"}},
      {"left closes one level",
       {{VK_END, {}}, {VK_RIGHT, {}}, {VK_LEFT, {}}, {VK_UP, {}}, {VK_RETURN, {}}},
       {"E&xit"}},
      {"escape closes one level",
       {{'M', {}}, {VK_ESCAPE, {}}, {VK_UP, {}}, {VK_RETURN, {}}},
       {"E&xit"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Run(C.Keys), C.Clicked);
    EXPECT_EQ(M->Window(), nullptr);
    EXPECT_EQ(TrackingMenu(), nullptr);
  }
  // The keys went to the menu, not to the focused control; after it the focus is unchanged.
  EXPECT_TRUE(E->Focused());
  EXPECT_EQ(Screen->ActiveForm(), F);
}

TEST_F(MenuTest, MouseAndShortCuts) {
  auto* More = Add(u"&More");
  AddItem(M, More, u"&Alpha");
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
  Application->ProcessMessages();
  EXPECT_EQ(Log, (std::vector<std::string>{"&Save"}));
  // Hovering an item with items opens its sub-menu beside it; a release there chooses.
  Log.clear();
  QTimer::singleShot(0, [this] {
    TMenuWindow* W = M->Window();
    TRect R = W->ItemRect(6);  // More
    W->SimulateMouseDown(W, 10, R.Top + 2);
    TMenuWindow* Sub = W->SubMenu();
    ASSERT_NE(Sub, nullptr);
    EXPECT_EQ(Sub->Left(), W->Left() + W->Width() - 3);
    // The mouse goes to the last level (it holds the capture), wherever the pointer is.
    TRect S = Sub->ItemRect(0);
    TPoint At = Sub->ScreenToClient(W->ClientToScreen({10, R.Top + 2}));
    Sub->SimulateMouseDown(Sub, At.X, At.Y);  // back on "More": nothing changes
    EXPECT_EQ(W->SubMenu(), Sub);
    Sub->SimulateMouseUp(Sub, 5, S.Top + 2);
  });
  M->Popup(150, 150);
  Application->ProcessMessages();
  EXPECT_EQ(Log, (std::vector<std::string>{"&Alpha"}));
  // A press outside closes it without a click, and its release goes nowhere.
  Log.clear();
  std::vector<std::string> ButtonClicks;
  E->SetOnClick([&](TObject*) { ButtonClicks.push_back("button"); });
  QTimer::singleShot(0, [this] { F->SimulateClick(E, 2, 2); });
  M->Popup(150, 150);
  Application->ProcessMessages();
  EXPECT_TRUE(Log.empty());
  EXPECT_TRUE(ButtonClicks.empty());
  F->SimulateClick(E, 2, 2);
  EXPECT_EQ(ButtonClicks.size(), 1u);
  // Short cuts reach enabled items only, at once.
  EXPECT_TRUE(M->IsShortCut('S', {ssCtrl}));
  EXPECT_EQ(Log, (std::vector<std::string>{"&Save"}));
  EXPECT_FALSE(M->IsShortCut('Q', {ssCtrl}));
  M->Items()->Items(0)->SetEnabled(false);
  EXPECT_FALSE(M->IsShortCut('O', {ssCtrl}));
  EXPECT_EQ(ShortCutToText(ShortCut('S', {ssCtrl})), u"Ctrl+S");
  EXPECT_EQ(ShortCutToText(ShortCut(VK_DELETE, {ssShift})), u"Shift+Del");
}

// Opening a menu from a handler as a drop-down button does: Popup, then the pending mouse
// messages are taken back and the capture owner gets WM_CANCELMODE. The chosen item's click
// comes after all that, from the message loop; a mouse message queued while the menu was open
// never arrives.
TEST_F(MenuTest, PopupThenPurgeAndCancelMode) {
  struct TLogButton : TButton {
    using TButton::TButton;
    std::vector<Cardinal> Mouse;
    void WndProc(TMessage& Msg) override {
      if (Msg.Msg >= WM_MOUSEFIRST && Msg.Msg <= WM_MOUSELAST && Msg.Msg != WM_MOUSEMOVE)
        Mouse.push_back(Msg.Msg);
      if (Msg.Msg == WM_CANCELMODE) Log.push_back("cancel mode");
      TButton::WndProc(Msg);
    }
  };
  auto* B = new TLogButton(F);
  B->SetParent(F);
  B->SetBounds(100, 10, 75, 23);
  struct Case {
    const char* Name;
    Word Key;
    std::vector<std::string> AtReturn, Later;
  };
  const Case Cases[] = {
      {"item chosen", 'S', {"cancel mode"}, {"cancel mode", "&Save"}},
      {"menu left", VK_ESCAPE, {"cancel mode"}, {"cancel mode"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Log.clear();
    B->Mouse.clear();
    Integer Purged = -1;
    std::vector<std::string> AtReturn;
    B->SetOnClick([&](TObject*) {
      QTimer::singleShot(0, [&] {
        // A stale release queued for the button while the menu runs.
        PostMessage(B->Handle(), WM_LBUTTONUP, 0, MakeLParam(3, 3));
        F->SimulateKey(C.Key);
      });
      M->Popup(B->ClientToScreen({0, B->Height()}).X, B->ClientToScreen({0, B->Height()}).Y);
      Purged = PurgeMouseMessages();
      B->SetMouseCapture(true);
      if (TControl* Cap = GetCaptureControl()) Cap->Perform(WM_CANCELMODE);
      B->SetMouseCapture(false);
      AtReturn = Log;
    });
    F->SimulateClick(B, 5, 5);
    Application->ProcessMessages();
    EXPECT_EQ(Purged, 1);
    EXPECT_EQ(AtReturn, C.AtReturn);
    EXPECT_EQ(Log, C.Later);
    // Only the click's own press and release reached the button.
    EXPECT_EQ(B->Mouse, (std::vector<Cardinal>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  }
}

TEST_F(MenuTest, Gallery) {
  M->Items()->Items(2)->SetChecked(true);
  auto* More = Add(u"&More");
  AddItem(M, More, u"&Alpha");
  AddItem(M, More, u"&Beta")->SetEnabled(false);
  QTimer::singleShot(0, [this] {
    F->SimulateKey(VK_END);
    F->SimulateKey(VK_RIGHT);
    TMenuWindow* W = M->Window();
    ASSERT_NE(W, nullptr);
    ASSERT_NE(W->SubMenu(), nullptr);
    W->FlushPaint();
    // Every caption starts after the check-mark column: nothing of the text colour left of
    // it on the rows without a mark (the selected row is the last one, More).
    QImage Menu;
    ASSERT_TRUE(W->RenderWindow(Menu));
    const TPoint Origin = W->ScreenToClient({W->Left(), W->Top()});
    for (Integer I : {0, 2, 3, 5}) {
      SCOPED_TRACE(I);
      const TRect IR = W->ItemRect(I);
      Integer Ink = 0, InkInColumn = 0;
      for (Integer Y = IR.Top; Y < IR.Bottom; ++Y)
        for (Integer X = IR.Left; X < IR.Right; ++X) {
          const TColor P = Pixel(Menu, X - Origin.X, Y - Origin.Y);
          if (P == ColorToRGB(clMenu)) continue;
          ++Ink;
          if (X < IR.Left + 18) ++InkInColumn;
        }
      EXPECT_GT(Ink, 0);
      // Only the checked row draws in the column: its mark.
      if (I == 2)
        EXPECT_GT(InkInColumn, 0);
      else
        EXPECT_EQ(InkInColumn, 0);
    }
    ExpectReviewed(Menu, "popup_menu.png");
    ExpectReviewed(Shot(F, {W, W->SubMenu()}), "popup_submenu.png");
    F->SimulateKey(VK_ESCAPE);
    F->SimulateKey(VK_ESCAPE);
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
  Application->ProcessMessages();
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
  // The short cuts of the focused control's menu come before the control.
  Log.clear();
  F->SimulateKey('S', {ssCtrl});
  EXPECT_EQ(Log, (std::vector<std::string>{"&Save"}));
  // A freed menu is forgotten.
  delete M;
  M = nullptr;
  EXPECT_EQ(E->PopupMenu(), nullptr);
  EXPECT_EQ(F->PopupMenu(), nullptr);
  F->SimulateMouseDown(Panel, 5, 5, mbRight);
  F->SimulateMouseUp(Panel, 5, 5, mbRight);
}

// ---------------------------------------------------------------------------------------------
// The menu bar

namespace {
class BarTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    Log.clear();
    F = new TForm(nullptr);
    F->SetCaption(u"Menu bar");
    F->SetBounds(100, 100, 320, 200);
    Ed = new TEdit(F);
    Ed->SetParent(F);
    Ed->SetBounds(10, 10, 120, 21);
    Bar = new TMainMenu(F);
    auto* File = AddItem(F, Bar->Items(), u"&File");
    AddItem(F, File, u"&New", ShortCut('N', {ssCtrl}));
    AddItem(F, File, u"&Save", ShortCut('S', {ssCtrl}));
    AddItem(F, File, u"-");
    auto* Recent = AddItem(F, File, u"&Recent");
    AddItem(F, Recent, u"&One");
    AddItem(F, Recent, u"&Two");
    AddItem(F, File, u"E&xit");
    auto* Edit = AddItem(F, Bar->Items(), u"&Edit");
    AddItem(F, Edit, u"&Copy");
    AddItem(F, Edit, u"&Paste")->SetEnabled(false);
    AddItem(F, Bar->Items(), u"&About");  // a bar item without items
    F->Show();
    ClientBefore = F->ClientRect();
    F->SetMenu(Bar);
    Ed->SetFocus();
  }
  void TearDown() override {
    delete F;
    Application->ProcessMessages();
  }
  // Keys and the clicks that came of them (after the message loop ran).
  std::vector<std::string> Keys(std::vector<std::pair<Word, TShiftState>> Keys) {
    Log.clear();
    for (auto [K, S] : Keys) {
      F->SimulateKeyDown(K, S);
      // Alt is let go with the key it came with.
      F->SimulateKeyUp(K, K == VK_MENU ? TShiftState{} : S);
    }
    Application->ProcessMessages();
    return Log;
  }
  // A press or release on the bar at the middle of item I.
  TPoint OnBar(Integer I) const {
    TRect R = Bar->BarItemRect(I);
    return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2 - F->MenuBarHeight()};
  }
  TForm* F = nullptr;
  TEdit* Ed = nullptr;
  TMainMenu* Bar = nullptr;
  TRect ClientBefore;
};
}  // namespace

TEST_F(BarTest, NonClientGeometry) {
  // The bar lies between the caption and the client area; the client area kept its size.
  EXPECT_EQ(F->MenuBarHeight(), GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(F->ClientRect(), ClientBefore);
  EXPECT_EQ(F->ClientOrigin().Y,
            F->Top() + F->FrameWidth() + F->CaptionHeight() + F->MenuBarHeight());
  EXPECT_EQ(F->Window()->height(), F->ClientHeight() + F->MenuBarHeight());
  // The client area's mouse still reaches its controls.
  std::vector<std::string> Clicks;
  auto* B = new TButton(F);
  B->SetParent(F);
  B->SetBounds(10, 40, 75, 23);
  B->SetOnClick([&](TObject*) { Clicks.push_back("b"); });
  F->SimulateClick(B, 3, 3);
  EXPECT_EQ(Clicks.size(), 1u);
  // Items sit side by side from the left; hidden ones take no room.
  EXPECT_EQ(Bar->BarItemRect(0).Left, 0);
  EXPECT_EQ(Bar->BarItemRect(1).Left, Bar->BarItemRect(0).Right);
  Bar->Items()->Items(1)->SetVisible(false);
  EXPECT_TRUE(Bar->BarItemRect(1).IsEmpty());
  EXPECT_EQ(Bar->BarItemRect(2).Left, Bar->BarItemRect(0).Right);
  EXPECT_EQ(Bar->ItemAtBar({Bar->BarItemRect(2).Left + 1, 5}), 2);
  // Without the bar the window shrinks back around the same client area.
  F->SetMenu(nullptr);
  EXPECT_EQ(F->MenuBarHeight(), 0);
  EXPECT_EQ(F->ClientRect(), ClientBefore);
  F->SetMenu(Bar);
  delete Bar;
  Bar = nullptr;
  EXPECT_EQ(F->Menu(), nullptr);
  EXPECT_EQ(F->ClientRect(), ClientBefore);
}

TEST_F(BarTest, KeysTable) {
  struct Case {
    const char* Name;
    std::vector<std::pair<Word, TShiftState>> Keys;
    std::vector<std::string> Clicked;
  };
  const Case Cases[] = {
      {"alt, down, enter", {{VK_MENU, {ssAlt}}, {VK_DOWN, {}}, {VK_RETURN, {}}}, {"&New"}},
      {"f10, right, down, enter",
       {{VK_F10, {}}, {VK_RIGHT, {}}, {VK_DOWN, {}}, {VK_RETURN, {}}},
       {"&Copy"}},
      {"alt+letter and the item's letter", {{'F', {ssAlt}}, {'S', {}}}, {"&Save"}},
      {"left wraps along the bar", {{'F', {ssAlt}}, {VK_LEFT, {}}, {VK_RETURN, {}}}, {"&About"}},
      {"right without a sub-menu goes to the next menu",
       {{'F', {ssAlt}}, {VK_RIGHT, {}}, {VK_RETURN, {}}},
       {"&Copy"}},
      {"sub-menu by its letter",
       {{'F', {ssAlt}}, {'R', {}}, {VK_DOWN, {}}, {VK_RETURN, {}}},
       {"&Two"}},
      {"left closes the sub-menu",
       {{'F', {ssAlt}}, {'R', {}}, {VK_LEFT, {}}, {'X', {}}},
       {"E&xit"}},
      {"escape back to the bar, escape out",
       {{'F', {ssAlt}}, {VK_ESCAPE, {}}, {VK_ESCAPE, {}}},
       {}},
      {"escape to the bar, then down opens again",
       {{'E', {ssAlt}}, {VK_ESCAPE, {}}, {VK_DOWN, {}}, {VK_RETURN, {}}},
       {"&Copy"}},
      {"disabled item stays open", {{'E', {ssAlt}}, {'P', {}}, {VK_MENU, {ssAlt}}}, {}},
      {"bar item without items by its letter", {{'A', {ssAlt}}}, {"&About"}},
      {"bar item without items by enter",
       {{VK_F10, {}}, {VK_LEFT, {}}, {VK_RETURN, {}}},
       {"&About"}},
      {"alt again leaves the bar", {{VK_MENU, {ssAlt}}, {VK_MENU, {ssAlt}}, {VK_DOWN, {}}}, {}},
      {"unknown letter", {{'Q', {ssAlt}}}, {}},
      {"short cut", {{'S', {ssCtrl}}}, {"&Save"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Keys(C.Keys), C.Clicked);
    EXPECT_EQ(TrackingMenu(), nullptr);
    EXPECT_EQ(Bar->BarSelected(), -1);
  }
  // While the menu had the keyboard nothing reached the focused edit.
  EXPECT_EQ(Ed->Text(), u"");
  EXPECT_TRUE(Ed->Focused());
  // The bar takes only what the controls leave: a control's own accelerator wins.
  auto* B = new TButton(F);
  B->SetParent(F);
  B->SetBounds(10, 40, 75, 23);
  B->SetCaption(u"&Find");
  B->SetOnClick([](TObject*) { Log.push_back("button"); });
  EXPECT_EQ(Keys({{'F', {ssAlt}}}), (std::vector<std::string>{"button"}));
  EXPECT_EQ(TrackingMenu(), nullptr);
}

TEST_F(BarTest, Mouse) {
  // A press on an item opens its menu; the release over an item of it chooses.
  Log.clear();
  TPoint P = OnBar(0);
  F->SimulateMouseDown(F, P.X, P.Y);
  EXPECT_TRUE(Bar->Tracking());
  EXPECT_EQ(Bar->BarSelected(), 0);
  EXPECT_TRUE(Bar->BarDropped());
  auto* W = dynamic_cast<TMenuWindow*>(GetCaptureControl());
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->Root(), Bar->Items()->Items(0));
  // Under the item, on the screen.
  EXPECT_EQ(W->Left(), F->ClientOrigin().X + Bar->BarItemRect(0).Left);
  EXPECT_EQ(W->Top(), F->ClientOrigin().Y - F->MenuBarHeight() + Bar->BarItemRect(0).Bottom);
  F->SimulateMouseUp(F, P.X, P.Y);  // the release on the bar keeps it open
  EXPECT_TRUE(W->PoppedUp());
  // Moving along the bar switches to the other menu.
  TPoint Q = OnBar(1);
  TPoint InW = W->ScreenToClient(F->ClientToScreen(Q));
  W->SimulateMouseDown(W, InW.X, InW.Y);
  auto* W2 = dynamic_cast<TMenuWindow*>(GetCaptureControl());
  ASSERT_NE(W2, nullptr);
  EXPECT_EQ(W2->Root(), Bar->Items()->Items(1));
  W2->SimulateMouseUp(W2, 10, W2->ItemRect(0).Top + 2);
  EXPECT_TRUE(Log.empty());
  Application->ProcessMessages();
  EXPECT_EQ(Log, (std::vector<std::string>{"&Copy"}));
  EXPECT_FALSE(Bar->Tracking());
  // A press on the open item closes it again; a press outside closes without a click.
  Log.clear();
  F->SimulateMouseDown(F, P.X, P.Y);
  W = dynamic_cast<TMenuWindow*>(GetCaptureControl());
  ASSERT_NE(W, nullptr);
  InW = W->ScreenToClient(F->ClientToScreen(P));
  W->SimulateMouseDown(W, InW.X, InW.Y);
  EXPECT_FALSE(Bar->Tracking());
  F->SimulateMouseUp(F, P.X, P.Y);
  F->SimulateMouseDown(F, P.X, P.Y);
  F->SimulateClick(F, F->ClientWidth() - 5, F->ClientHeight() - 5);  // beside the open menu
  EXPECT_FALSE(Bar->Tracking());
  // A bar item without items is chosen by its click.
  TPoint A = OnBar(2);
  F->SimulateClick(F, A.X, A.Y);
  Application->ProcessMessages();
  EXPECT_EQ(Log, (std::vector<std::string>{"&About"}));
  // In the keyboard's bar mode a press anywhere ends it.
  Log.clear();
  Keys({{VK_F10, {}}});
  Log.clear();
  EXPECT_TRUE(Bar->Tracking());
  F->SimulateClick(Ed, 3, 3);
  EXPECT_FALSE(Bar->Tracking());
  Application->ProcessMessages();
  EXPECT_TRUE(Log.empty());
}

// A modal form, or the bar's form going away, ends the tracking.
TEST_F(BarTest, EndsWithTheForm) {
  Keys({{'F', {ssAlt}}});
  ASSERT_TRUE(Bar->Tracking());
  CancelCapture();
  EXPECT_FALSE(Bar->Tracking());
  Keys({{VK_F10, {}}});
  ASSERT_TRUE(Bar->Tracking());
  CancelCapture();
  EXPECT_FALSE(Bar->Tracking());
  Keys({{'F', {ssAlt}}});
  delete F;
  F = nullptr;
  EXPECT_EQ(TrackingMenu(), nullptr);
  auto* Other = new TForm(nullptr);
  Other->Show();
  Other->SimulateKey('X');  // keys flow again
  delete Other;
}

// The bar with an open menu and the caption buttons beside it: classic glyphs, 2-pixel edges.
TEST_F(BarTest, PicturesAndCaptionButtons) {
  Keys({{'F', {ssAlt}}, {'R', {}}});
  auto* Sub = dynamic_cast<TMenuWindow*>(GetCaptureControl());
  ASSERT_NE(Sub, nullptr);
  TMenuWindow* Drop = nullptr;
  for (TPopupWindow* P : OpenPopups())
    if (P != Sub) Drop = dynamic_cast<TMenuWindow*>(P);
  ASSERT_NE(Drop, nullptr);
  ExpectReviewed(Shot(F, {Drop, Sub}), "menu_bar.png");
  Keys({{VK_MENU, {ssAlt}}});
  QImage Img;
  ASSERT_TRUE(F->RenderWindow(Img));
  // The bar's background under the caption, and the client area below it.
  Integer Fr = F->FrameWidth(), Cap = F->CaptionHeight(), BarH = F->MenuBarHeight();
  EXPECT_EQ(Pixel(Img, F->Width() - Fr - 3, Fr + Cap + BarH / 2), ColorToRGB(clMenu));
  // Close button: 16 x 14 at the right, 2 pixels from the caption's edge.
  int BW = Cap - 3, BH = Cap - 5;
  int L = F->Width() - Fr - 2 - BW, T = Fr + 2;
  struct PixelCase {
    const char* Name;
    int X, Y;
    TColor Color;
  };
  const PixelCase Close[] = {
      {"outer top-left", 0, 0, clBtnHighlight},
      {"inner top-left", 1, 1, cl3DLight},
      {"outer bottom-right", BW - 1, BH - 1, cl3DDkShadow},
      {"inner bottom-right", BW - 2, BH - 2, clBtnShadow},
      {"face", 2, 2, clBtnFace},
      {"cross, first stroke", (BW - 8) / 2, (BH - 7) / 2, clBtnText},
      {"cross, middle", (BW - 8) / 2 + 3, (BH - 7) / 2 + 3, clBtnText},
      {"cross, open above the middle", (BW - 8) / 2 + 3, (BH - 7) / 2, clBtnFace},
  };
  for (const PixelCase& C : Close) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Pixel(Img, L + C.X, T + C.Y), ColorToRGB(C.Color));
  }
  // Maximise beside it (2 pixels apart) and minimise next to that: their glyphs.
  int MaxL = L - 2 - BW, MinL = MaxL - BW;
  EXPECT_EQ(Pixel(Img, MaxL + 3, T + 2), ColorToRGB(clBtnText));      // title bar
  EXPECT_EQ(Pixel(Img, MaxL + 3 + 8, T + 3), ColorToRGB(clBtnText));  // right side
  EXPECT_EQ(Pixel(Img, MaxL + 5, T + 5), ColorToRGB(clBtnFace));      // inside
  EXPECT_EQ(Pixel(Img, MinL + 4, T + BH - 5), ColorToRGB(clBtnText));
  EXPECT_EQ(Pixel(Img, MinL + 4, T + BH - 6), ColorToRGB(clBtnFace));
  // Without biMaximize the maximise button is drawn disabled (embossed).
  F->SetBorderIcons({biSystemMenu, biMinimize});
  ASSERT_TRUE(F->RenderWindow(Img));
  EXPECT_EQ(Pixel(Img, MaxL + 3, T + 2), ColorToRGB(clBtnShadow));
  EXPECT_EQ(Pixel(Img, MaxL + 4 + 8, T + 4), ColorToRGB(clBtnHighlight));
  // The frame, caption and bar only: the client area holds the edit's blinking caret.
  ExpectReviewed(Img.copy(0, 0, Img.width(), Fr + Cap + BarH), "menu_bar_closed.png");
}

// ---------------------------------------------------------------------------------------------
// Actions

namespace {
// A button with a checked state that counts the clicks its changes make.
class TCheckButton : public TButtonControl {
public:
  explicit TCheckButton(TComponent* AOwner) : TButtonControl(AOwner) {}
  bool Checked() const override { return FOn; }
  void SetChecked(bool Value) override {
    if (Value == FOn) return;
    FOn = Value;
    if (!ClicksDisabled()) Click();
  }
  bool FOn = false;
};
}  // namespace

TEST_F(BarTest, Actions) {
  auto* List = new TActionList(F);
  auto* Act = new TAction(F);
  Act->SetActionList(List);
  Act->SetCaption(u"&Run");
  Act->SetShortCut(ShortCut(VK_F5, {}));
  bool Allowed = true;
  Integer Updates = 0;
  Act->SetOnUpdate([&](TObject*) {
    ++Updates;
    Act->SetEnabled(Allowed);
  });
  Act->SetOnExecute([](TObject* Sender) {
    Log.push_back("run " +
                  std::to_string(static_cast<TBasicAction*>(Sender)->ActionComponent() ? 1 : 0));
  });
  auto* Item = new TMenuItem(F);
  Bar->Items()->Items(0)->Add(Item);
  Item->SetAction(Act);
  auto* Btn = new TCheckButton(F);
  Btn->SetParent(F);
  Btn->SetBounds(10, 40, 75, 23);
  Btn->SetAction(Act);
  // The clients took the action's properties, and follow its changes.
  EXPECT_EQ(Item->Caption(), u"&Run");
  EXPECT_EQ(Item->ShortCut(), ShortCut(VK_F5, {}));
  EXPECT_EQ(Btn->Caption(), u"&Run");
  Act->SetCaption(u"R&un");
  Act->SetChecked(true);
  EXPECT_EQ(Item->Caption(), u"R&un");
  EXPECT_TRUE(Item->Checked());
  EXPECT_TRUE(Btn->Checked());
  EXPECT_TRUE(Log.empty()) << "following the action clicked the button";
  // The item and the button execute the action (for themselves); the short cut too.
  Btn->Click();
  Item->Click();
  EXPECT_EQ(Log, (std::vector<std::string>{"run 1", "run 1"}));
  EXPECT_EQ(Keys({{VK_F5, {}}}), (std::vector<std::string>{"run 1"}));
  // Without the menu item the form's action list finds the short cut (for no client).
  Item->SetShortCut(scNone);
  EXPECT_EQ(Keys({{VK_F5, {}}}), (std::vector<std::string>{"run 0"}));
  EXPECT_EQ(Keys({{'F', {ssAlt}}, {VK_UP, {}}, {VK_RETURN, {}}}),
            (std::vector<std::string>{"run 1"}));
  // OnUpdate runs before the menu opens and before Execute: a disabled action does nothing.
  Allowed = false;
  Integer Before = Updates;
  EXPECT_EQ(Keys({{VK_F5, {}}}), (std::vector<std::string>{}));
  EXPECT_GT(Updates, Before);
  EXPECT_FALSE(Item->Enabled());
  EXPECT_FALSE(Btn->Enabled());
  Keys({{'F', {ssAlt}}});
  EXPECT_FALSE(Item->Enabled());
  Keys({{VK_ESCAPE, {}}, {VK_ESCAPE, {}}});
  Allowed = true;
  UpdateFormActions(F);
  EXPECT_TRUE(Item->Enabled());
  // A client with a handler of its own runs that instead.
  Item->SetOnClick([](TObject*) { Log.push_back("own"); });
  Log.clear();
  Item->Click();
  EXPECT_EQ(Log, (std::vector<std::string>{"own"}));
  // A freed action is forgotten by its clients and its list.
  delete Act;
  EXPECT_EQ(Item->Action(), nullptr);
  EXPECT_EQ(Btn->Action(), nullptr);
  EXPECT_EQ(List->ActionCount(), 0);
}
