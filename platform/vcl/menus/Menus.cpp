/*
 * Implements the menus of the forms: trees of menu items with short cuts and action links, a
 * form's menu bar drawn into a cached bitmap, pop-up menus, and a tracker that runs at most one
 * open menu at a time from the keyboard and mouse. Every TMenu joins a global list, and every item
 * gets a command number that no other live item holds. A chosen item's command is posted to a
 * hidden window, whose handler searches all menus for that number and calls Click. A TMenuTracker
 * owns the open levels (TMenuWindow pop-ups), takes the key filter and the mouse capture, and ends
 * on a choice, Escape, Alt or F10, a press outside, or a level closed from elsewhere. A pop-up
 * menu runs a nested message loop with its tracker on the stack, while a bar's tracker lives on
 * the heap and is deleted later through a posted WM_FREEFINISHED; the forms reach all of this
 * through hook tables filled when the unit starts.
 */
#include "Menus.h"

#include <algorithm>
#include <unordered_set>

#include "ActnList.h"
#include "ControlHost.h"
#include "Forms.h"
#include "Frames.h"
#include "Guards.h"
#include "MessageWindows.h"
#include "SysUtils.h"
#include "Units.h"

namespace {
// Pixel sizes: the row height of a separator line, the left margin that holds a check mark, and
// the right margin that holds a sub-menu arrow. Layout and Paint must use the same values, or
// painted rows drift from hit-tested rows.
constexpr Integer SeparatorHeight = 9, CheckWidth = 18, ArrowWidth = 14;
// Room around a bar item's text.
constexpr Integer BarItemPadding = 6;

// A row's height is the text height of "Ag", which has both a tall letter and a descender, plus 6
// pixels of room.
Integer ItemHeight(const TCanvas* C) { return C->TextHeight(u"Ag") + 6; }

// The bar lies just above the form's client area, so bar coordinates are found by adding this
// height to client Y values.
Integer BarHeight() { return GetSystemMetrics(SM_CYMENU); }

// Double-clicks count as presses, so a fast second click is handled like any other press.
bool IsPress(Cardinal Msg) {
  return Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN || Msg == WM_MBUTTONDOWN ||
         Msg == WM_LBUTTONDBLCLK || Msg == WM_RBUTTONDBLCLK || Msg == WM_MBUTTONDBLCLK;
}
bool IsRelease(Cardinal Msg) {
  return Msg == WM_LBUTTONUP || Msg == WM_RBUTTONUP || Msg == WM_MBUTTONUP;
}
bool IsMouse(Cardinal Msg) { return Msg >= WM_MOUSEFIRST && Msg <= WM_MOUSELAST; }
// Gives the release that will follow a press, e.g. WM_RBUTTONDBLCLK gives WM_RBUTTONUP; any press
// that is not left or right maps to the middle release. The result is the release dropped after a
// press outside ends a menu.
Cardinal ReleaseOf(Cardinal Press) {
  if (Press == WM_LBUTTONDOWN || Press == WM_LBUTTONDBLCLK) return WM_LBUTTONUP;
  if (Press == WM_RBUTTONDOWN || Press == WM_RBUTTONDBLCLK) return WM_RBUTTONUP;
  return WM_MBUTTONUP;
}

// The menus alive, for the posted commands.
std::vector<TMenu*>& Menus() {
  // A function-local static is built on first use, so it exists before any TMenu constructor adds
  // itself, whatever the order of static initialisation.
  static std::vector<TMenu*> L;
  return L;
}

// The command numbers held by live items; an item's destructor takes its number back out so it can
// be handed out again.
std::unordered_set<Word>& LiveCommands() {
  static std::unordered_set<Word> S;
  return S;
}

// Counts upward through the Word range and skips 0, which ChosenCommand uses for "none". A number
// still held by a live item is passed over: after 65535 the counter wraps to 1, and if 1 is taken,
// 2 is tried next.
Word NewCommand() {
  static Word Next = 0;
  for (;;) {
    if (++Next == 0) ++Next;
    if (LiveCommands().insert(Next).second) return Next;
  }
}

// Declared ahead because the command window's handler calls it before its definition.
void FreeFinished();
// Its own message: the finished trackings can go (none of them is on the stack any more).
constexpr Cardinal WM_FREEFINISHED = WM_USER + 1;

// The hidden window that receives the commands of chosen items: made on first use, destroyed
// when the unit ends (EndMenus).
HWND GCommandWindow = 0;
// The window is made lazily; the low word of a WM_COMMAND's WParam is the item's command number,
// which DispatchCommand looks up in every menu.
HWND CommandWindow() {
  if (!GCommandWindow)
    GCommandWindow = AllocateHWnd([](TMessage& M) {
      if (M.Msg == WM_COMMAND) TMenu::DispatchCommand(static_cast<Word>(M.WParam & 0xFFFF));
      if (M.Msg == WM_FREEFINISHED) FreeFinished();
    });
  return GCommandWindow;
}

// The last key pressed, for Alt (or F10) pressed and released with nothing in between.
Word GLastKeyPress = 0;
// The release of the press that ended a tracking goes nowhere.
Cardinal GSwallowedRelease = 0;

// An item the keyboard may land on: present, visible and not a separator. Enabled is not required,
// so a disabled item can be highlighted though Choose refuses it.
bool Usable(const TMenuItem* I) { return I && I->Visible() && !I->IsLine(); }

// What the control base asks of the menus (ControlHost.h): the context menu, the short cuts and
// the keys left over for the menu bar.
void StartMenus() {
  // Run at unit start through the registration below, so the control base can reach menu behaviour
  // without naming this file.
  TControlHostHooks& Hooks = ControlHostHooks();
  // Returns false and shows nothing when the menu's AutoPopup is off. Popup does not return until
  // the menu closes, because it runs its own message loop.
  Hooks.PopupContextMenu = [](TPopupMenu* Menu, TControl* Control, TPoint P) {
    if (!Menu->AutoPopup()) return false;
    Menu->SetPopupComponent(Control);
    Menu->Popup(P.X, P.Y);
    return true;
  };
  Hooks.MenuComponent = [](TPopupMenu* Menu) -> TComponent* { return Menu; };
  Hooks.IsMenuKey = &IsMenuKey;
  Hooks.MenuDefaultKey = &MenuDefaultKey;
  TMainMenu::FillFormHooks();
}
// Destroys the command window; a later CommandWindow call would make a new one.
void EndMenus() {
  if (GCommandWindow) DeallocateHWnd(GCommandWindow);
  GCommandWindow = 0;
}
// Registers the unit under "Menus", with "Forms" in its list of units and StartMenus and EndMenus
// as its start and end.
TUnitRegistration MenusUnit{"Menus", {"Forms"}, &StartMenus, &EndMenus};
}  // namespace

// Named by the layer's link options, so that every program of the layer has the menu keys
// though nothing below this floor names the menus (platform/vcl/CMakeLists.txt).
extern "C" const int MorveltMenusUnit = 1;

namespace {
// What a closed menu window shows: no items (the items it showed may go away).
TMenuItem* NoItems() {
  // Made once and never freed, so a window that is pointed at it always has a valid root with zero
  // items, even after the items it used to show are deleted.
  static TMenuItem* Root = new TMenuItem(nullptr);
  return Root;
}
}  // namespace

// The virtual key is kept in the low byte and each modifier adds its flag, e.g. Ctrl+S gives 'S'
// (0x53) | scCtrl. A key above 0xFF loses its high bits.
TShortCut ShortCut(Word Key, TShiftState Shift) {
  TShortCut S = Key & 0xFF;
  if (Shift.Contains(ssShift)) S |= scShift;
  if (Shift.Contains(ssCtrl)) S |= scCtrl;
  if (Shift.Contains(ssAlt)) S |= scAlt;
  return S;
}

// Prefixes go in the order Ctrl, Shift, Alt. Only letters, digits, F1 to F12, Del, Ins, Enter and
// Esc have names; e.g. VK_F1 + 4 gives "F5". Any other key returns an empty string, even with
// modifiers, so such a short cut shows no text in a menu.
String ShortCutToText(TShortCut S) {
  String T;
  if (S & scCtrl) T += u"Ctrl+";
  if (S & scShift) T += u"Shift+";
  if (S & scAlt) T += u"Alt+";
  Word Key = S & 0xFF;
  if ((Key >= 'A' && Key <= 'Z') || (Key >= '0' && Key <= '9'))
    T += static_cast<Char>(Key);
  else if (Key >= VK_F1 && Key <= VK_F1 + 11)
    T += u"F" + IntToStr(Key - VK_F1 + 1);
  else if (Key == VK_DELETE)
    T += u"Del";
  else if (Key == VK_INSERT)
    T += u"Ins";
  else if (Key == VK_RETURN)
    T += u"Enter";
  else if (Key == VK_ESCAPE)
    T += u"Esc";
  else
    return String();
  return T;
}

// ---------------------------------------------------------------------------------------------
// The tracking: the open levels of one menu (a pop-up menu, or the bar with its drop-downs).

class TMenuTracker : public TComponent {
  // Runs one open menu: either a pop-up menu or a form's bar with its drop-downs. While it runs,
  // GTracker points to it, its key filter receives every key, and the last open level holds the
  // mouse capture.
  MORVELT_CLASS(TMenuTracker, TComponent)
public:
  // Callers in this file pass either a bar or a pop-up menu, never both.
  TMenuTracker(TMainMenu* Bar, TPopupMenu* Popup);
  ~TMenuTracker() override;
  // The bar wins when both are set; after a free notification clears both pointers, the result is
  // nullptr.
  TMenu* Menu() const { return FBar ? static_cast<TMenu*>(FBar) : FPopup; }
  TMainMenu* Bar() const { return FBar; }
  TPopupMenu* PopupMenu() const { return FPopup; }
  bool Done() const { return FDone; }
  // The command of the item chosen (0: none).
  Word ChosenCommand() const { return FChosenCommand; }
  bool HasLevels() const { return !FLevels.empty(); }
  // Returns nullptr past the last open level, so callers can probe K + 1 without checking the size
  // first.
  TMenuWindow* Level(std::size_t K) const { return K < FLevels.size() ? FLevels[K] : nullptr; }
  // True only for the levels open now, not for every window the tracker has made.
  bool Owns(const TControl* C) const {
    return std::find(FLevels.begin(), FLevels.end(), C) != FLevels.end();
  }

  // Starts: the keyboard goes to the tracking.
  void Start();
  // Opens Root as the first level with its top-left corner at X, Y (screen).
  void OpenFirst(TMenuItem* Root, Integer X, Integer Y);
  // The bar: selects item Index; Drop opens its menu (a bar item without items only shows
  // pressed), SelectFirst selects the menu's first item.
  void SelectBar(Integer Index, bool Drop, bool SelectFirst);
  void Key(Word Key, Char Ch);
  // The mouse at a screen point.
  void Mouse(Cardinal Msg, TPoint Screen);
  // Ends the tracking; Chosen's command is posted. EndKey: the key whose release is dropped.
  void End(TMenuItem* Chosen, Word EndKey = 0);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TMenuWindow* OpenLevel(TMenuItem* Root, Integer X, Integer Y);
  void OpenSub(std::size_t K, bool SelectFirst);
  void CloseFrom(std::size_t K);
  void Hover(std::size_t K, Integer Index);
  void Choose(TMenuItem* Item);
  void MoveBar(Integer Delta);
  Integer BarAccel(Char Ch) const;
  void LevelClosed(TObject* Sender, TPopupCloseReason Reason);
  void GiveCapture();

  // Cleared by Notification when the bar is freed, like FPopup and FForm below.
  TMainMenu* FBar;
  TPopupMenu* FPopup;
  // The bar's form, taken once at construction; it is needed to place drop-downs and hit-test the
  // bar on screen.
  TCustomForm* FForm = nullptr;
  std::vector<TMenuWindow*> FLevels;   // open levels, first to last
  // Windows are reused by OpenLevel when they are closed, and all of them are deleted only by the
  // destructor.
  std::vector<TMenuWindow*> FWindows;  // every window made, freed with the tracking
  // The selected bar item, -1 for none; it stays set while the bar is shown without a drop-down.
  Integer FBarIndex = -1;
  // Whether the selected bar item's menu is wanted open. It stays true even for an item that has
  // no items, which then only shows pressed.
  bool FBarDropped = false;
  bool FDone = false;
  // Set while the tracker closes its own levels, so LevelClosed can tell those close-ups from a
  // close caused elsewhere.
  bool FClosing = false;  // the tracking closes its own levels
  Word FChosenCommand = 0;
};

namespace {
// The one running tracker; Start sets it and End clears it, so a non-null value means a menu is
// open.
TMenuTracker* GTracker = nullptr;
// Finished bar trackings, freed from the message loop (one may still be on the stack when it
// ends).
std::vector<TMenuTracker*>& Finished() {
  static std::vector<TMenuTracker*> L;
  return L;
}
// The list is swapped out before any deletion, so deleting a tracker cannot disturb the loop. A
// tracker that is still GTracker is put back to wait for a later message.
void FreeFinished() {
  std::vector<TMenuTracker*> L;
  L.swap(Finished());
  for (TMenuTracker* T : L) {
    if (T == GTracker)
      Finished().push_back(T);  // still running
    else
      delete T;
  }
}
}  // namespace

TMenu* TrackingMenu() { return GTracker ? GTracker->Menu() : nullptr; }

// Asks for free notifications from the bar, its form and the pop-up menu, so a deletion of any of
// them reaches Notification instead of leaving a dangling pointer.
TMenuTracker::TMenuTracker(TMainMenu* Bar, TPopupMenu* Popup)
    : TComponent(nullptr), FBar(Bar), FPopup(Popup) {
  if (FBar) {
    FForm = FBar->WindowForm();
    FBar->FreeNotification(this);
    if (FForm) FForm->FreeNotification(this);
  }
  if (FPopup) FPopup->FreeNotification(this);
}

// Each window's close-up handler is removed before the window is deleted, so closing it cannot
// call LevelClosed on a tracker that is being destroyed.
TMenuTracker::~TMenuTracker() {
  if (!FDone) End(nullptr);
  for (TMenuWindow* W : FWindows) {
    W->SetOnCloseUp(nullptr);
    delete W;
  }
}

// If the bar, the pop-up or the form goes away, the tracking ends first, while the pointers are
// still valid, and only then is the pointer cleared.
void TMenuTracker::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FBar || AComponent == FPopup || AComponent == FForm) {
    if (!FDone) End(nullptr);
    if (AComponent == FBar) FBar = nullptr;
    if (AComponent == FPopup) FPopup = nullptr;
    if (AComponent == FForm) FForm = nullptr;
  }
}

// From here on, key presses go to Key and releases are swallowed too; a release left waiting from
// an earlier tracking is forgotten.
void TMenuTracker::Start() {
  GTracker = this;
  GSwallowedRelease = 0;
  SetKeyFilter([this](bool Press, Word Key, Char Ch, TShiftState) {
    if (FDone) return false;
    if (Press) this->Key(Key, Ch);
    return true;  // the menu has the keyboard while it runs
  });
}

// Setting FDone first makes End run at most once, and it makes close-ups that arrive during
// CloseFrom leave LevelClosed doing nothing.
void TMenuTracker::End(TMenuItem* Chosen, Word EndKey) {
  if (FDone) return;
  FDone = true;
  {
    TRestore<bool> Closing(FClosing, true);
    CloseFrom(0);
  }
  // Windows that were made but are now closed are pointed at the empty root, since the items they
  // showed may be deleted before the windows are.
  for (TMenuWindow* W : FWindows) W->FRoot = NoItems();
  if (FBar) FBar->SetBarState(-1, false);
  if (GTracker == this) {
    GTracker = nullptr;
    // Installs a filter that removes itself on the next key event and swallows that event only if
    // it is the release of EndKey. E.g. Alt closes the menu on its press, and the Alt release that
    // follows is not passed on.
    if (EndKey) {
      // The release of the key that ended the menu goes nowhere either.
      SetKeyFilter([EndKey](bool Press, Word Key, Char, TShiftState) {
        SetKeyFilter(nullptr);
        return !Press && Key == EndKey;
      });
    } else {
      SetKeyFilter(nullptr);
    }
  }
  if (FPopup) FPopup->FOpen = false;
  // A bar's tracker sits on the heap in Finished; the posted message lets the message loop delete
  // it after End and its callers have returned.
  if (!FPopup) PostMessage(CommandWindow(), WM_FREEFINISHED, 0, 0);
  // A pop-up menu's command is posted when Popup returns (nothing may run it before).
  if (Chosen) FChosenCommand = Chosen->Command();
  if (Chosen && !FPopup) PostMessage(CommandWindow(), WM_COMMAND, FChosenCommand, 0);
}

// Reuses a made window that is neither popped up nor an open level, or else makes a new one.
// Layout sizes the window before the clamp, which needs its final size.
TMenuWindow* TMenuTracker::OpenLevel(TMenuItem* Root, Integer X, Integer Y) {
  TMenuWindow* W = nullptr;
  for (TMenuWindow* Old : FWindows)
    if (!Old->PoppedUp() && !Owns(Old)) {
      W = Old;
      W->FRoot = Root;
      break;
    }
  if (!W) {
    W = new TMenuWindow(nullptr, Root);
    W->FTracker = this;
    W->SetOnCloseUp(MakeMethod(this, &TMenuTracker::LevelClosed));
    FWindows.push_back(W);
  }
  W->FLevel = static_cast<Integer>(FLevels.size());
  W->FSelected = -1;
  W->Layout();
  // Kept on the screen: a menu that would pass the right or bottom edge goes back.
  X = std::max(0, std::min(X, Screen->Width() - W->Width()));
  Y = std::max(0, std::min(Y, Screen->Height() - W->Height()));
  FLevels.push_back(W);
  // Pushed before Popup, so the new window is already an open level when capture changes; WndProc
  // depends on that to treat the capture move as internal.
  W->Popup(X, Y);  // takes the mouse capture from the level before
  return W;
}

void TMenuTracker::OpenFirst(TMenuItem* Root, Integer X, Integer Y) { OpenLevel(Root, X, Y); }

// Opens the sub-menu of level K's selected item. If the next level already shows that item, it is
// kept and only its first item may be selected; any other deeper levels are closed first.
void TMenuTracker::OpenSub(std::size_t K, bool SelectFirst) {
  TMenuWindow* W = Level(K);
  if (!W || W->FSelected < 0) return;
  TMenuItem* Item = W->FRoot->Items(W->FSelected);
  if (!Item->Enabled() || !Item->HasSubMenu()) return;
  if (TMenuWindow* Next = Level(K + 1); Next && Next->FRoot == Item) {
    if (SelectFirst && Next->FSelected < 0) Next->SetSelected(Next->NextSelectable(-1, 1));
    return;
  }
  CloseFrom(K + 1);
  TRect R = W->ItemRect(W->FSelected);
  TPoint O = W->ClientOrigin();
  // The sub-menu overlaps its parent's right edge by 3 pixels and starts 3 pixels above the item's
  // top, which lines its first row up with the item.
  TMenuWindow* Sub = OpenLevel(Item, O.X + W->Width() - 3, O.Y + R.Top - 3);
  // No room on the right: the sub-menu opens on the left of its parent.
  if (Sub->Left() < O.X + W->Width() - 3 && O.X - Sub->Width() + 3 >= 0)
    Sub->SetBounds(O.X - Sub->Width() + 3, Sub->Top(), Sub->Width(), Sub->Height());
  if (SelectFirst) Sub->SetSelected(Sub->NextSelectable(-1, 1));
}

// Levels close from the deepest up; FClosing keeps LevelClosed from ending the tracking, and the
// capture is then given to the new last level.
void TMenuTracker::CloseFrom(std::size_t K) {
  TRestore<bool> Closing(FClosing, true);
  while (FLevels.size() > K) {
    TMenuWindow* W = FLevels.back();
    FLevels.pop_back();
    W->ClosePopup(pcrClosed);
  }
  GiveCapture();
}

void TMenuTracker::GiveCapture() {
  // The mouse of every window goes to the last level open.
  if (!FDone && !FLevels.empty() && GetCaptureControl() != FLevels.back())
    SetCaptureControl(FLevels.back());
}

// The sender and the reason are ignored; only who closed the level matters.
void TMenuTracker::LevelClosed(TObject*, TPopupCloseReason) {
  // A level closed by something else (a press outside, a modal form, the capture taken, the
  // active form switched) ends the whole menu.
  if (!FClosing && !FDone) End(nullptr);
}

// Every open level closes first. With Drop and a valid index, an enabled item that has a sub-menu
// opens below itself; otherwise the bar only shows the selection.
void TMenuTracker::SelectBar(Integer Index, bool Drop, bool SelectFirst) {
  if (!FBar || FDone) return;
  CloseFrom(0);
  FBarIndex = Index;
  FBarDropped = Drop && Index >= 0;
  if (FBarDropped) {
    TMenuItem* Item = FBar->Items()->Items(Index);
    if (Item->HasSubMenu() && Item->Enabled() && FForm) {
      TRect R = FBar->BarItemRect(Index);
      TPoint O = FForm->ClientOrigin();
      // O.Y is the top of the client area and the bar lies BarHeight above it, so this is the bar
      // item's bottom on screen. E.g. BarHeight 20, R.Bottom 19 and O.Y 100 give 99.
      TMenuWindow* W = OpenLevel(Item, O.X + R.Left, O.Y - BarHeight() + R.Bottom);
      if (SelectFirst) W->SetSelected(W->NextSelectable(-1, 1));
    }
  }
  FBar->SetBarState(FBarIndex, FBarDropped);
}

// Steps through the bar in a circle, skipping unusable items, for at most Count steps, and keeps
// the dropped state. E.g. 4 items, index 0 and Delta -1 give (0 - 1 + 4) % 4 = 3.
void TMenuTracker::MoveBar(Integer Delta) {
  if (!FBar) return;
  TMenuItem* Root = FBar->Items();
  Integer N = Root->Count();
  Integer I = FBarIndex;
  for (Integer Step = 0; Step < N; ++Step) {
    I = I < 0 ? (Delta > 0 ? 0 : N - 1) : (I + Delta + N) % N;
    if (Usable(Root->Items(I))) {
      SelectBar(I, FBarDropped, true);
      return;
    }
  }
}

// Returns the first usable bar item whose caption has Ch as its accelerator, or -1 when none does.
Integer TMenuTracker::BarAccel(Char Ch) const {
  TMenuItem* Root = FBar->Items();
  for (Integer I = 0; I < Root->Count(); ++I)
    if (Usable(Root->Items(I)) && IsAccel(Ch, Root->Items(I)->Caption())) return I;
  return -1;
}

// Null, which the Return key passes when nothing is selected, is ignored the same way.
void TMenuTracker::Choose(TMenuItem* Item) {
  // A disabled item closes nothing and does nothing.
  if (!Item || !Item->Enabled()) return;
  End(Item);
}

void TMenuTracker::Key(Word Key, Char Ch) {
  if (FDone) return;
  // Alt and F10 end the menu from any state, and the release of that key is dropped.
  if (Key == VK_MENU || Key == VK_F10) {
    End(nullptr, Key);
    return;
  }
  // With no level open, the keys act on the bar alone.
  if (FLevels.empty()) {
    // The bar alone: an item selected, its menu closed (or a bar item without items pressed).
    switch (Key) {
      case VK_ESCAPE: End(nullptr, Key); return;
      case VK_LEFT: MoveBar(-1); return;
      case VK_RIGHT: MoveBar(1); return;
      case VK_UP:
      case VK_DOWN:
      case VK_RETURN:
        // Up, Down or Return on an item that has a sub-menu opens it with its first item selected.
        // On an item without one, only Return chooses it.
        if (FBarIndex >= 0) {
          TMenuItem* Item = FBar->Items()->Items(FBarIndex);
          if (!Item->HasSubMenu()) {
            if (Key == VK_RETURN) Choose(Item);
            return;
          }
          SelectBar(FBarIndex, true, true);
        }
        return;
      default: break;
    }
    // A printable character is looked up as a bar accelerator. Unmatched characters are ignored,
    // and the menu stays open.
    if (Ch >= 32) {
      Integer I = BarAccel(Ch);
      if (I < 0) return;
      if (FBar->Items()->Items(I)->HasSubMenu())
        SelectBar(I, true, true);
      else
        Choose(FBar->Items()->Items(I));
    }
    return;
  }
  // With levels open, the keys act on the deepest one.
  std::size_t Last = FLevels.size() - 1;
  TMenuWindow* W = FLevels[Last];
  TMenuItem* Sel = W->FSelected >= 0 ? W->FRoot->Items(W->FSelected) : nullptr;
  switch (Key) {
    case VK_UP:
    case VK_DOWN: {
      Integer Next = W->NextSelectable(W->FSelected, Key == VK_DOWN ? 1 : -1);
      if (Next >= 0) W->SetSelected(Next);
      return;
    }
    case VK_HOME:
    case VK_END: {
      Integer Next = W->NextSelectable(-1, Key == VK_HOME ? 1 : -1);
      if (Next >= 0) W->SetSelected(Next);
      return;
    }
    // Right opens the selected sub-menu. Otherwise it moves the bar to its next item; a pop-up
    // menu does nothing.
    case VK_RIGHT:
      if (Sel && Sel->HasSubMenu() && Sel->Enabled())
        OpenSub(Last, true);
      else if (FBar)
        MoveBar(1);
      return;
    // Left closes the deepest level, and at the first level of a bar it moves to the previous bar
    // item.
    case VK_LEFT:
      if (Last > 0)
        CloseFrom(Last);
      else if (FBar)
        MoveBar(-1);
      return;
    case VK_RETURN:
      if (Sel && Sel->HasSubMenu())
        OpenSub(Last, true);
      else
        Choose(Sel);
      return;
    // Escape steps back one level: a sub-menu closes, a bar's drop-down folds back to the bar, and
    // a pop-up menu's only level ends the menu.
    case VK_ESCAPE:
      if (Last > 0)
        CloseFrom(Last);
      else if (FBar)
        SelectBar(FBarIndex, false, false);  // back to the bar, the item still selected
      else
        End(nullptr, Key);
      return;
    default: break;
  }
  // An accelerator selects the first selectable item that matches it. A disabled match is
  // selected, but Choose then ignores it.
  if (Ch < 32) return;
  for (Integer I = 0; I < W->FRoot->Count(); ++I) {
    TMenuItem* Item = W->FRoot->Items(I);
    if (!W->Selectable(I) || !IsAccel(Ch, Item->Caption())) continue;
    W->SetSelected(I);
    if (Item->HasSubMenu())
      OpenSub(Last, true);
    else
      Choose(Item);
    return;
  }
}

// Selects level K's item under the pointer and opens its sub-menu, closing deeper levels that show
// some other item.
void TMenuTracker::Hover(std::size_t K, Integer Index) {
  TMenuWindow* W = FLevels[K];
  if (Index < 0 || !W->Selectable(Index)) {
    // Off the items: the selection goes unless a sub-menu of this level is open.
    if (FLevels.size() == K + 1) W->SetSelected(-1);
    return;
  }
  W->SetSelected(Index);
  TMenuItem* Item = W->FRoot->Items(Index);
  if (TMenuWindow* Next = Level(K + 1); Next && Next->FRoot != Item) CloseFrom(K + 1);
  if (Item->HasSubMenu() && Item->Enabled()) OpenSub(K, false);
  // Closing and opening levels may move the capture, so it is put back on the deepest level.
  GiveCapture();
}

// S is in screen coordinates. Levels are tried first, then the bar, then anywhere else.
void TMenuTracker::Mouse(Cardinal Msg, TPoint S) {
  if (FDone) return;
  bool Press = IsPress(Msg), Release = IsRelease(Msg);
  // In a level, the last one first (a sub-menu may lie over its parent).
  for (std::size_t K = FLevels.size(); K-- > 0;) {
    TMenuWindow* W = FLevels[K];
    TPoint O = W->ClientOrigin();
    TPoint P{S.X - O.X, S.Y - O.Y};
    if (!W->ClientRect().Contains(P)) continue;
    Integer I = W->ItemAt(P.Y);
    // A move or a press only hovers. A release over an item without a sub-menu chooses it, so a
    // press on a bar item followed by a release on a drop-down item picks it.
    if (Msg == WM_MOUSEMOVE || Press) {
      Hover(K, I);
    } else if (Release && I >= 0 && W->Selectable(I)) {
      TMenuItem* Item = W->FRoot->Items(I);
      if (!Item->HasSubMenu()) Choose(Item);
    }
    return;
  }
  // On the bar.
  if (FBar && FForm) {
    TPoint O = FForm->ClientOrigin();
    // Adding BarHeight turns client Y into bar Y, where 0 up to BarHeight - 1 is the bar. E.g.
    // screen Y 85, client origin Y 100 and BarHeight 20 give P.Y = 5.
    TPoint P{S.X - O.X, S.Y - O.Y + BarHeight()};
    if (P.Y >= 0 && P.Y < BarHeight() && P.X >= 0 && P.X < FForm->ClientWidth()) {
      Integer I = FBar->ItemAtBar(P);
      if (Press) {
        if (I >= 0 && I == FBarIndex && FBarDropped)
          End(nullptr);  // a press on the open item closes it
        else if (I >= 0)
          SelectBar(I, true, false);
      } else if (Msg == WM_MOUSEMOVE) {
        // Moving to another bar item switches to it and keeps the current dropped state, so an
        // open drop-down follows the pointer.
        if (I >= 0 && I != FBarIndex) SelectBar(I, FBarDropped, false);
      } else if (Release && I >= 0 && I == FBarIndex && FBarDropped) {
        TMenuItem* Item = FBar->Items()->Items(I);
        if (!Item->HasSubMenu()) Choose(Item);
      }
      return;
    }
  }
  // Outside every menu: a press ends the menu and goes no further.
  if (Press) {
    GSwallowedRelease = ReleaseOf(Msg);
    End(nullptr);
  }
}

bool TMainMenu::Tracking() const { return GTracker && GTracker->Bar() == this; }

// ---------------------------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(NewCommand()) {}

// The command number goes back for reuse first. The action link is dropped, children are deleted,
// and the item leaves its parent, which ends a tracking of its menu.
TMenuItem::~TMenuItem() {
  LiveCommands().erase(FCommand);
  FActionLink.reset();
  Clear();
  if (FParent) FParent->Remove(this);
}

// Only the root that a TMenu creates has FMenu set, so the owning menu is found by walking up to
// the topmost item.
TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* I = this;
  while (I->FParent) I = I->FParent;
  return I->FMenu;
}

// Any visible change reaches the owning menu; for a main menu, that drops the cached layout and
// bar image.
void TMenuItem::Changed() {
  if (TMenu* M = GetParentMenu()) M->MenuChanged();
}

// An unchanged value returns early, so setting the same value again causes no redraw; the other
// setters below work the same way.
void TMenuItem::SetCaption(const String& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Changed();
}

void TMenuItem::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Changed();
}

void TMenuItem::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Changed();
}

void TMenuItem::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  Changed();
}

void TMenuItem::SetDefault(bool Value) {
  if (Value == FDefault) return;
  FDefault = Value;
  Changed();
}

void TMenuItem::SetShortCut(TShortCut Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  Changed();
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

// Null and the item itself are ignored. The item first leaves any other parent, and the index is
// clamped, e.g. on 2 items Insert(-3) puts it first and Insert(10) puts it last.
void TMenuItem::Insert(Integer Index, TMenuItem* Item) {
  if (!Item || Item == this) return;
  if (Item->FParent) Item->FParent->Remove(Item);
  Index = std::clamp<Integer>(Index, 0, Count());
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  Changed();
}

// Takes the item out without deleting it. If it belongs to the menu being tracked, the tracking
// ends first, so no open window is left showing it.
void TMenuItem::Remove(TMenuItem* Item) {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  if (It == FItems.end()) return;
  // An open menu never shows an item that went away.
  if (GTracker && !GTracker->Done() && GTracker->Menu() == GetParentMenu()) GTracker->End(nullptr);
  FItems.erase(It);
  Item->FParent = nullptr;
  Changed();
}

// at throws std::out_of_range for an index that is out of range.
void TMenuItem::Delete(Integer Index) {
  TMenuItem* Item = FItems.at(Index);
  Remove(Item);
  delete Item;
}

// Deletes from the end, so no remaining item has to shift.
void TMenuItem::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

Integer TMenuItem::IndexOf(const TMenuItem* Item) const {
  auto It = std::find(FItems.begin(), FItems.end(), Item);
  return It == FItems.end() ? -1 : static_cast<Integer>(It - FItems.begin());
}

// True only when at least one child is visible; an item whose children are all hidden shows no
// arrow and opens nothing.
bool TMenuItem::HasSubMenu() const {
  return std::any_of(FItems.begin(), FItems.end(), [](TMenuItem* I) { return I->Visible(); });
}

// The item's own OnClick runs unless it is the same handler as the action's OnExecute; then the
// action link runs the action. A handler copied from the action by ActionChange therefore runs
// through the action.
void TMenuItem::Click() {
  if (!FEnabled) return;
  TBasicAction* A = Action();
  if (FOnClick && (!A || FOnClick != A->OnExecute()))
    FOnClick(this);
  else if (FActionLink && A)
    FActionLink->Execute(this);
  else if (FOnClick)
    FOnClick(this);
}

TBasicAction* TMenuItem::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

// Null drops the link. Defaults are kept while the action is still loading.
void TMenuItem::SetAction(TBasicAction* Value) {
  if (!Value) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink = std::make_unique<TMenuActionLink>(this);
  FActionLink->SetAction(Value);
  ActionChange(Value, Value->IsLoading());
  Value->FreeNotification(this);
}

// Drops the link when its action is freed, so Action() never returns a freed object.
void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && FActionLink && AComponent == FActionLink->Action())
    FActionLink.reset();
}

// With CheckDefaults, a property is copied only while it still has its default value: an empty
// caption, unchecked, enabled, an empty hint, image -1, no short cut, visible, and no OnClick.
// Without it, all of them are copied.
void TMenuItem::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* A = dynamic_cast<TCustomAction*>(Sender);
  if (!A) return;
  if (!CheckDefaults || FCaption.empty()) SetCaption(A->Caption());
  if (!CheckDefaults || !FChecked) SetChecked(A->Checked());
  if (!CheckDefaults || FEnabled) SetEnabled(A->Enabled());
  if (!CheckDefaults || FHint.empty()) SetHint(A->Hint());
  if (!CheckDefaults || FImageIndex == -1) SetImageIndex(A->ImageIndex());
  if (!CheckDefaults || FShortCut == scNone) SetShortCut(A->ShortCut());
  if (!CheckDefaults || FVisible) SetVisible(A->Visible());
  if (!CheckDefaults || !FOnClick) SetOnClick(A->OnExecute());
}

// ---------------------------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr)) {
  // The root links back to its menu so items can find their menu; the list entry lets
  // DispatchCommand find this menu.
  FItems->FMenu = this;
  Menus().push_back(this);
}

// Ends a tracking of this menu while the items still exist, then unregisters it.
TMenu::~TMenu() {
  if (GTracker && GTracker->Menu() == this) GTracker->End(nullptr);
  auto& L = Menus();
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
  FItems->FMenu = nullptr;
}

// Depth-first with an explicit stack: children are pushed in reverse, so they come off in menu
// order and the first match in menu order wins. The root is skipped, and hidden or disabled items
// can match, since IsShortCut checks those.
TMenuItem* TMenu::FindItemByShortCut(TShortCut S) const {
  if (S == scNone) return nullptr;
  std::vector<TMenuItem*> Stack{FItems.get()};
  while (!Stack.empty()) {
    TMenuItem* I = Stack.back();
    Stack.pop_back();
    if (I != FItems.get() && I->ShortCut() == S) return I;
    for (Integer K = I->Count() - 1; K >= 0; --K) Stack.push_back(I->Items(K));
  }
  return nullptr;
}

TMenuItem* TMenu::FindItem(Word Command) const {
  std::vector<TMenuItem*> Stack{FItems.get()};
  while (!Stack.empty()) {
    TMenuItem* I = Stack.back();
    Stack.pop_back();
    if (I != FItems.get() && I->Command() == Command) return I;
    for (Integer K = I->Count() - 1; K >= 0; --K) Stack.push_back(I->Items(K));
  }
  return nullptr;
}

// Command numbers are unique among live items, so at most one menu holds an item with a given
// number.
bool TMenu::DispatchCommand(Word Command) {
  for (TMenu* M : Menus())
    if (TMenuItem* I = M->FindItem(Command)) {
      I->Click();
      return true;
    }
  return false;
}

// The action is updated before the check, so a disabled action blocks the short cut. Every item
// from the match up to, but not including, the root must be enabled and visible.
bool TMenu::IsShortCut(Word Key, TShiftState Shift) {
  TMenuItem* I = FindItemByShortCut(ShortCut(Key, Shift));
  if (!I) return false;
  // The item follows its action's state first.
  if (TBasicAction* A = I->Action()) A->Update();
  // The item and every menu above it must be usable.
  for (TMenuItem* P = I; P && P != FItems.get(); P = P->Parent())
    if (!P->Enabled() || !P->Visible()) return false;
  I->Click();
  return true;
}

// ---------------------------------------------------------------------------------------------
// TMainMenu

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

// Detaches the menu from its form so the form does not keep a pointer to a freed menu.
TMainMenu::~TMainMenu() {
  if (FForm) FForm->SetMenu(nullptr);
}

// A tracking of this bar ends first, since its drop-downs were placed against the old form.
void TMainMenu::SetWindowForm(TCustomForm* Form) {
  if (Form == FForm) return;
  if (GTracker && GTracker->Bar() == this) GTracker->End(nullptr);
  FForm = Form;
  MenuChanged();
}

void TMainMenu::MenuChanged() {
  FLayoutValid = false;
  FImageValid = false;
  if (FForm) FForm->MenuBarChanged();
}

// Changes only the look of the selection, so the layout stays valid and only the image is redrawn.
void TMainMenu::SetBarState(Integer Selected, bool Dropped) {
  if (Selected == FBarSelected && Dropped == FBarDropped) return;
  FBarSelected = Selected;
  FBarDropped = Dropped;
  FImageValid = false;
  if (FForm) FForm->MenuBarChanged();
}

// Kept until the items change or the form's width changes. Text is measured on a 1-by-1 bitmap
// with a default font. Items are placed left to right from 0 with no wrapping, e.g. a caption 40
// pixels wide takes 52. A hidden item keeps an empty rect, which ItemAtBar and BarImage skip.
void TMainMenu::Layout() const {
  Integer Width = FForm ? FForm->ClientWidth() : 0;
  if (FLayoutValid && Width == FLayoutWidth) return;
  FLayoutValid = true;
  FLayoutWidth = Width;
  FBarRects.assign(Items()->Count(), TRect{});
  TBitmap Measure;
  Measure.SetSize(1, 1);
  TCanvas* C = Measure.Canvas();
  TFont F;
  C->SetFont(&F);
  Integer X = 0;
  for (Integer I = 0; I < Items()->Count(); ++I) {
    TMenuItem* It = Items()->Items(I);
    if (!It->Visible()) continue;
    TRect R{0, 0, 1000, 100};
    DrawText(C, It->Caption(), -1, R, DT_CALCRECT | DT_SINGLELINE);
    Integer W = R.Width() + 2 * BarItemPadding;
    FBarRects[I] = {X, 1, X + W, BarHeight() - 1};
    X += W;
  }
}

TRect TMainMenu::BarItemRect(Integer Index) const {
  Layout();
  if (Index < 0 || Index >= static_cast<Integer>(FBarRects.size())) return {};
  return FBarRects[Index];
}

// P is in bar coordinates: X from the client's left edge, Y from 0 at the top of the bar.
Integer TMainMenu::ItemAtBar(TPoint P) const {
  Layout();
  for (Integer I = 0; I < static_cast<Integer>(FBarRects.size()); ++I) {
    const TRect& R = FBarRects[I];
    if (!R.IsEmpty() && P.X >= R.Left && P.X < R.Right && P.Y >= 0 && P.Y < BarHeight()) return I;
  }
  return -1;
}

void TMainMenu::FillFormHooks() {
  TFormHostHooks& Hooks = FormHostHooks();
  Hooks.MenuComponent = [](TMainMenu* Menu) -> TComponent* { return Menu; };
  Hooks.MenuBarForm = [](TMainMenu* Menu) { return Menu->WindowForm(); };
  Hooks.SetMenuBarForm = [](TMainMenu* Menu, TCustomForm* Form) { Menu->SetWindowForm(Form); };
  Hooks.MenuBarImage = [](TMainMenu* Menu, Integer Width) { return Menu->BarImage(Width); };
  Hooks.MenuKeySysCommand = &MenuKeySysCommand;
  Hooks.MenuBarMouse = &MenuBarMouse;
  Hooks.CancelMenuTracking = &CancelMenuTracking;
  Hooks.NoteKeyPress = &NoteKeyPress;
}

// The bitmap is redrawn only when it is marked invalid or the width differs; a width below 1 is
// raised to 1. Items that start past the width are not drawn.
const TBitmap* TMainMenu::BarImage(Integer Width) {
  Width = std::max<Integer>(Width, 1);
  if (!FBarImage) FBarImage = std::make_unique<TBitmap>();
  if (FImageValid && FBarImage->Width() == Width) return FBarImage.get();
  FImageValid = true;
  Layout();
  FBarImage->SetSize(Width, BarHeight());
  TCanvas* C = FBarImage->Canvas();
  TFont F;
  C->SetFont(&F);
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(clMenu);
  C->FillRect({0, 0, Width, BarHeight()});
  for (Integer I = 0; I < Items()->Count(); ++I) {
    TMenuItem* It = Items()->Items(I);
    TRect R = BarItemRect(I);
    if (R.IsEmpty() || R.Left >= Width) continue;
    bool Sel = I == FBarSelected;
    if (Sel) {
      // Pressed while its menu is open, raised while only selected.
      TRect E = R;
      DrawEdge(C, E, FBarDropped ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    TRect T = R;
    // A pressed item's text moves down and right by one pixel to look pushed in.
    if (Sel && FBarDropped) OffsetRect(T, 1, 1);
    C->Brush()->SetStyle(bsClear);
    auto Text = [&](TColor Color, Integer D) {
      C->Font()->SetColor(Color);
      TRect TT = T;
      OffsetRect(TT, D, D);
      DrawText(C, It->Caption(), -1, TT, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    };
    // Disabled text is drawn embossed: a highlight copy one pixel down and right, then gray text
    // on top.
    if (It->Enabled()) {
      Text(clMenuText, 0);
    } else {
      Text(clBtnHighlight, 1);
      Text(clGrayText, 0);
    }
    C->Brush()->SetStyle(bsSolid);
  }
  return FBarImage.get();
}

// ---------------------------------------------------------------------------------------------
// TPopupMenu

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

TPopupMenu::~TPopupMenu() = default;

// Non-null only while this menu is being tracked, and then only its first level.
TMenuWindow* TPopupMenu::Window() const {
  return GTracker && GTracker->PopupMenu() == this ? GTracker->Level(0) : nullptr;
}

// Blocks in a nested message loop until the menu ends or the application terminates. Any tracking
// that is already open ends first.
void TPopupMenu::Popup(Integer X, Integer Y) {
  if (FOpen) return;
  // One menu at a time: an open one closes first.
  if (GTracker) GTracker->End(nullptr);
  DoPopup();
  // Items follow their actions' state before they are shown.
  std::vector<TMenuItem*> Stack{Items()};
  while (!Stack.empty()) {
    TMenuItem* I = Stack.back();
    Stack.pop_back();
    if (TBasicAction* A = I->Action()) A->Update();
    for (Integer K = 0; K < I->Count(); ++K) Stack.push_back(I->Items(K));
  }
  // Capture held elsewhere is released before the tracker takes it for its first level.
  CancelCapture();
  // The tracker lives on this stack frame, and its destructor deletes the windows it made when
  // Popup returns.
  TMenuTracker Tracker(nullptr, this);
  FOpen = true;
  Tracker.Start();
  Tracker.OpenFirst(Items(), X, Y);
  while (!Tracker.Done() && !Application->Terminated()) Application->HandleMessage();
  if (!Tracker.Done()) Tracker.End(nullptr);
  // Posted only after the loop, so the item's click runs from the message loop after Popup has
  // returned, not inside it.
  if (Word C = Tracker.ChosenCommand()) PostMessage(CommandWindow(), WM_COMMAND, C, 0);
}

// ---------------------------------------------------------------------------------------------
// TMenuWindow

TMenuWindow::TMenuWindow(TComponent* AOwner, TMenuItem* Root) : TPopupWindow(AOwner), FRoot(Root) {
  SetColor(clMenu);
}

// The window one level deeper in the same tracking, if one is open.
TMenuWindow* TMenuWindow::SubMenu() const {
  return FTracker ? FTracker->Level(static_cast<std::size_t>(FLevel) + 1) : nullptr;
}

// FTops gets each item's top plus a final bottom, so it has Count + 1 entries, and a hidden item's
// top equals the next one's. Width is 3 + CheckWidth + the widest caption + (16 + the widest short
// cut, when any) + ArrowWidth + 3, e.g. 60 and 40 give 154.
void TMenuWindow::Layout() {
  TCanvas* C = Canvas();
  C->SetFont(Font());
  Integer W = 0, ShortW = 0, Y = 3;
  FTops.clear();
  for (Integer I = 0; I < FRoot->Count(); ++I) {
    TMenuItem* It = FRoot->Items(I);
    FTops.push_back(Y);
    if (!It->Visible()) continue;
    if (It->IsLine()) {
      Y += SeparatorHeight;
      continue;
    }
    TRect R{0, 0, 1000, 100};
    DrawText(C, It->Caption(), -1, R, DT_CALCRECT | DT_SINGLELINE);
    W = std::max(W, R.Width());
    String S = ShortCutToText(It->ShortCut());
    if (!S.empty()) ShortW = std::max(ShortW, C->TextWidth(S));
    Y += ItemHeight(C);
  }
  FTops.push_back(Y);
  Integer Width = 3 + CheckWidth + W + (ShortW ? 16 + ShortW : 0) + ArrowWidth + 3;
  SetBounds(Left(), Top(), Width, Y + 3);
  Invalidate();
}

// Spans the width inside the 3-pixel border. A hidden item gets a rect of zero height.
TRect TMenuWindow::ItemRect(Integer Index) const {
  if (Index < 0 || Index + 1 >= static_cast<Integer>(FTops.size())) return {};
  return {3, FTops[Index], ClientWidth() - 3, FTops[Index + 1]};
}

// Hidden items have zero height, so no Y value ever finds them.
Integer TMenuWindow::ItemAt(Integer Y) const {
  for (Integer I = 0; I + 1 < static_cast<Integer>(FTops.size()); ++I)
    if (Y >= FTops[I] && Y < FTops[I + 1]) return I;
  return -1;
}

bool TMenuWindow::Selectable(Integer Index) const {
  if (Index < 0 || Index >= FRoot->Count()) return false;
  return Usable(FRoot->Items(Index));
}

// Wraps around and tries each index at most once; a start of -1 begins at the first item going
// down, or the last going up. Returns -1 when nothing is selectable.
Integer TMenuWindow::NextSelectable(Integer Index, Integer Delta) const {
  Integer N = FRoot->Count();
  for (Integer Step = 0; Step < N; ++Step) {
    Index = Index < 0 ? (Delta > 0 ? 0 : N - 1) : (Index + Delta + N) % N;
    if (Selectable(Index)) return Index;
  }
  return -1;
}

// An index that cannot be selected becomes -1, so the selection is always a selectable item or
// none.
void TMenuWindow::SetSelected(Integer Index) {
  if (!Selectable(Index)) Index = -1;
  if (Index == FSelected) return;
  FSelected = Index;
  Invalidate();
}

// While the window is tracked and open, every mouse message except the wheel goes to the tracker
// in screen coordinates, wherever it landed, since the deepest level holds the capture for all of
// them.
void TMenuWindow::WndProc(TMessage& M) {
  if (FTracker && PoppedUp()) {
    if (IsMouse(M.Msg) && M.Msg != WM_MOUSEWHEEL) {
      // The tracking decides, wherever the pointer is.
      TPoint P{LParamX(M.LParam), LParamY(M.LParam)};
      TPoint O = ClientOrigin();
      FTracker->Mouse(M.Msg, {P.X + O.X, P.Y + O.Y});
      return;
    }
    // When the capture moves to another open level of the same tracking, TPopupWindow's handling
    // is skipped, so the move is not treated as the capture being taken away.
    if (M.Msg == WM_CAPTURECHANGED &&
        FTracker->Owns(MessageRecord<TWMCaptureChanged>(M).NewCapture)) {
      // The capture moves on to a sub-menu of the same tracking.
      TCustomForm::WndProc(M);
      return;
    }
  }
  TPopupWindow::WndProc(M);
}

void TMenuWindow::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  C->Brush()->SetColor(clMenu);
  C->FillRect(R);
  TRect E = R;
  DrawEdge(C, E, EDGE_RAISED, BF_RECT);
  C->SetFont(Font());
  for (Integer I = 0; I < FRoot->Count(); ++I) {
    TMenuItem* It = FRoot->Items(I);
    if (!It->Visible()) continue;
    TRect IR = ItemRect(I);
    if (It->IsLine()) {
      // A 2-pixel etched line centered in the 9-pixel separator row.
      TRect L{IR.Left + 1, IR.Top + SeparatorHeight / 2 - 1, IR.Right - 1,
              IR.Top + SeparatorHeight / 2 + 1};
      DrawEdge(C, L, EDGE_ETCHED, BF_TOP);
      continue;
    }
    bool Sel = I == FSelected;
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Sel ? clHighlight : clMenu);
    C->FillRect(IR);
    C->Brush()->SetStyle(bsClear);
    TRect T{IR.Left + CheckWidth, IR.Top, IR.Right - ArrowWidth, IR.Bottom};
    String Short = ShortCutToText(It->ShortCut());
    auto Text = [&](TColor Color, Integer DX) {
      C->Font()->SetColor(Color);
      TRect TT = T;
      OffsetRect(TT, DX, DX);
      DrawText(C, It->Caption(), -1, TT, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
      if (!Short.empty()) DrawText(C, Short, -1, TT, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    };
    if (!It->Enabled()) {
      // A selected disabled item gets no highlight copy, which would show on the highlight colour.
      if (!Sel) Text(clBtnHighlight, 1);
      Text(clGrayText, 0);
    } else {
      Text(Sel ? clHighlightText : clMenuText, 0);
    }
    // Marks use the same colour as the text: highlight text when selected, gray when disabled.
    TColor Mark = Sel ? clHighlightText : It->Enabled() ? clMenuText : clGrayText;
    if (It->Checked()) {
      // A check mark in the left margin.
      C->Pen()->SetColor(Mark);
      // Three polylines stacked one pixel apart make a check mark three pixels thick.
      Integer X = IR.Left + 5, Y = (IR.Top + IR.Bottom) / 2;
      for (Integer D = 0; D < 3; ++D)
        C->Polyline({{X, Y - 1 + D}, {X + 2, Y + 1 + D}, {X + 7, Y - 4 + D}});
    }
    if (It->HasSubMenu()) {
      // The arrow of a sub-menu.
      C->Brush()->SetStyle(bsSolid);
      C->Brush()->SetColor(Mark);
      C->Pen()->SetColor(Mark);
      // A right-pointing triangle, 3 pixels each side of centre, inside the arrow margin.
      Integer X = IR.Right - 9, Y = (IR.Top + IR.Bottom) / 2;
      C->Polygon({{X, Y - 3}, {X + 3, Y}, {X, Y + 3}});
    }
    C->Brush()->SetStyle(bsSolid);
  }
}

// ---------------------------------------------------------------------------------------------
// The forms' side: keys, short cuts and the mouse on the bar

void NoteKeyPress(Word Key) { GLastKeyPress = Key; }

// Called from the form side; it does nothing when no menu is open or the tracking has already
// ended.
void CancelMenuTracking() {
  if (GTracker && !GTracker->Done()) GTracker->End(nullptr);
}

namespace {
// Starts the tracking of Form's bar: Index selected (-1: the first item), Drop opens it.
void TrackBar(TCustomForm* Form, Integer Index, bool Drop, bool SelectFirst) {
  // Does nothing when the form has no bar or a menu is already open. An index of -1 picks the
  // first usable bar item, and a bar without one opens nothing.
  TMainMenu* Bar = Form->Menu();
  if (!Bar || GTracker) return;
  if (Index < 0) {
    for (Integer I = 0; I < Bar->Items()->Count() && Index < 0; ++I)
      if (Usable(Bar->Items()->Items(I))) Index = I;
    if (Index < 0) return;
  }
  // The items follow their actions' state before they are shown.
  std::vector<TMenuItem*> Stack{Bar->Items()};
  while (!Stack.empty()) {
    TMenuItem* I = Stack.back();
    Stack.pop_back();
    if (TBasicAction* A = I->Action()) A->Update();
    for (Integer K = 0; K < I->Count(); ++K) Stack.push_back(I->Items(K));
  }
  CancelCapture();
  // Added to Finished at once, so the WM_FREEFINISHED that End posts finds and deletes it.
  auto* T = new TMenuTracker(Bar, nullptr);
  Finished().push_back(T);
  T->Start();
  T->SelectBar(Index, Drop, SelectFirst);
}
}  // namespace

// Ch 0, for Alt or F10 alone, selects the first bar item without opening it. Otherwise the first
// usable bar item with a matching accelerator opens its menu, or posts its command when it has no
// items and is enabled. A match on a disabled item still returns true, so the key counts as
// handled.
bool MenuKeySysCommand(TCustomForm* Form, Char Ch) {
  TMainMenu* Bar = Form->Menu();
  if (!Bar || GTracker || !Form->WindowEnabled()) return false;
  if (Ch == 0) {
    TrackBar(Form, -1, false, false);
    return true;
  }
  for (Integer I = 0; I < Bar->Items()->Count(); ++I) {
    TMenuItem* It = Bar->Items()->Items(I);
    if (!Usable(It) || !IsAccel(Ch, It->Caption())) continue;
    if (It->HasSubMenu()) {
      TrackBar(Form, I, true, true);
    } else if (It->Enabled()) {
      PostMessage(CommandWindow(), WM_COMMAND, It->Command(), 0);
    }
    return true;
  }
  return false;
}

bool MenuDefaultKey(TWinControl* Control, TMessage& M) {
  if (M.Msg != WM_SYSCHAR && M.Msg != WM_KEYUP && M.Msg != WM_SYSKEYUP) return false;
  TCustomForm* Form = GetParentForm(Control);
  if (!Form || !Form->Menu()) return false;
  Word Key = static_cast<Word>(M.WParam);
  switch (M.Msg) {
    case WM_SYSCHAR:
      // Alt with a character goes to the form as a menu system command that carries the character.
      return Form->Perform(WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(M.WParam)) != 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // Alt pressed and released with nothing in between, or F10 alone.
      if ((Key == VK_MENU ||
           (Key == VK_F10 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0)) &&
          GLastKeyPress == Key) {
        GLastKeyPress = 0;
        return Form->Perform(WM_SYSCOMMAND, SC_KEYMENU, 0) != 0;
      }
      return false;
    default: return false;
  }
}

// Modifier keys alone never match. The search runs through the pop-up menus of the control and its
// parents, then the form's bar, then the action lists the form owns, and the first match runs.
bool IsMenuKey(TWinControl* Control, TWMKey& M) {
  TShiftState Shift = KeyDataToShiftState(M.KeyData);
  if (GetKeyState(VK_SHIFT) < 0) Shift += ssShift;
  if (GetKeyState(VK_CONTROL) < 0) Shift += ssCtrl;
  Word Key = M.CharCode;
  if (Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU) return false;
  for (TControl* C = Control; C; C = C->Parent())
    if (TPopupMenu* P = C->PopupMenu(); P && P->IsShortCut(Key, Shift)) return true;
  TCustomForm* Form = GetParentForm(Control);
  if (!Form) return false;
  if (TMainMenu* Bar = Form->Menu(); Bar && Bar->IsShortCut(Key, Shift)) return true;
  // The action lists the form owns.
  for (Integer I = 0; I < Form->ComponentCount(); ++I)
    if (auto* L = dynamic_cast<TActionList*>(Form->Components(I)); L && L->IsShortCut(Key, Shift))
      return true;
  return false;
}

// P is in the form's client coordinates, so the bar above the client area has negative Y.
bool MenuBarMouse(TCustomForm* Form, Cardinal Msg, TPoint P) {
  if (!IsMouse(Msg) || Msg == WM_MOUSEWHEEL) return false;
  // The release that belongs to a press which ended a menu is dropped once; any new press forgets
  // it.
  if (GSwallowedRelease != 0) {
    if (Msg == GSwallowedRelease) {
      GSwallowedRelease = 0;
      return true;
    }
    if (IsPress(Msg)) GSwallowedRelease = 0;
  }
  // A press between Alt's press and its release clears the note, so that release does not open the
  // bar.
  if (IsPress(Msg)) GLastKeyPress = 0;
  if (GTracker && !GTracker->Done() && !GTracker->HasLevels()) {
    // The bar alone is tracked: it has the mouse of every window.
    GTracker->Mouse(Msg, Form->ClientToScreen(P));
    return true;
  }
  // Points below the bar, forms without a bar, pop-up forms, and times when a control holds the
  // capture are left to the form.
  if (P.Y >= 0 || !Form->Menu() || Form->IsPopup() || GetCaptureControl()) return false;
  // On the bar with no menu open: a press opens the item under it.
  if (IsPress(Msg) && !GTracker) {
    TMainMenu* Bar = Form->Menu();
    Integer I = Bar->ItemAtBar({P.X, P.Y + BarHeight()});
    if (I >= 0) {
      TrackBar(Form, I, true, false);
      return true;
    }
  }
  // Any other mouse message on the bar is taken here, so nothing under the bar receives it.
  return true;  // nothing below the bar takes its mouse
}
