// Menus: menu items in a tree (TMenuItem), the menu bar of a form (TMainMenu), the pop-up menu
// (TPopupMenu) and short cuts.
//
// One tracking runs at a time, for the bar or for a pop-up menu. Its menus are pop-up windows
// drawn by the layer (TMenuWindow), one per level: an item with visible items of its own opens
// the next level beside it (cascading). The tracking has the keyboard (Up/Down, Home/End, Right
// opens a sub-menu, Left closes one, Enter, Esc closes a level, the accelerator letters, Alt and
// F10 end it) and the mouse (hovering selects and opens sub-menus, a release on an item chooses
// it, a press outside every menu ends the tracking and goes no further). Separators ("-"),
// hidden and disabled items are never chosen.
//
// The chosen item's click is posted, as the window system posts a menu's command: it runs from
// the message loop once the menu has closed. Popup(X, Y) blocks until its menu closes and
// returns before the click, so the caller's clean-up (taking back pending mouse messages,
// WM_CANCELMODE to the capture) comes first.
//
// The bar lies in the form's non-client area, between the caption and the client area, one line
// of SM_CYMENU pixels. Alt pressed and released alone, or F10, select its first item; Alt+letter
// opens the item with that accelerator (after the controls' own accelerators); a press on an
// item opens it; Left/Right move along the bar, also with a menu open. A bar item without items
// is chosen itself. Short cuts of the items (and of actions) are looked up before the focused
// control sees the key.
#pragma once

#include <memory>
#include <vector>

#include "ComponentBase.h"
#include "Controls.h"
#include "PopupWindow.h"

class TActionLink;
class TBasicAction;
class TBitmap;

using TShortCut = Word;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(Word Key, TShiftState Shift);
// "Ctrl+S", "Shift+Del", "F2".
String ShortCutToText(TShortCut ShortCut);

class TMenu;

class TMenuItem : public TComponent {
  MORVELT_CLASS(TMenuItem, TComponent)
public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& Value);
  bool IsLine() const { return FCaption == u"-"; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  const String& Hint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }
  Integer ImageIndex() const { return FImageIndex; }
  void SetImageIndex(Integer Value) { FImageIndex = Value; }
  // A number of its own, unique among the items alive: the posted command of a chosen item.
  Word Command() const { return FCommand; }

  // The items below this one (the item owns what it holds).
  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TMenuItem* Items(Integer Index) const { return FItems.at(Index); }
  TMenuItem* Parent() const { return FParent; }
  void Add(TMenuItem* Item);
  void Insert(Integer Index, TMenuItem* Item);
  void Remove(TMenuItem* Item);
  void Delete(Integer Index);
  void Clear();
  Integer IndexOf(const TMenuItem* Item) const;
  // True when a visible item below opens as a sub-menu.
  bool HasSubMenu() const;
  // The menu whose tree holds this item (nullptr when none).
  TMenu* GetParentMenu() const;

  // Runs the item: OnClick, or the action's Execute when the item follows an action whose
  // OnExecute is the item's OnClick too (or the item has no OnClick). Nothing when disabled.
  virtual void Click();
  MORVELT_EVENT(TNotifyEvent, OnClick)

  // The action the item follows: caption, enabled, checked, visible, short cut, hint, image
  // index and the click come from it.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* Value);
  TActionLink* ActionLink() const { return FActionLink.get(); }
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  virtual void ActionChange(TObject* Sender, bool CheckDefaults);
  friend class TMenuActionLink;

private:
  friend class TMenu;
  void Changed();
  String FCaption;
  bool FEnabled = true;
  bool FVisible = true;
  bool FChecked = false;
  bool FDefault = false;
  TShortCut FShortCut = scNone;
  String FHint;
  Integer FImageIndex = -1;
  Word FCommand = 0;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on a menu's root item
  TNotifyEvent FOnClick;
  std::unique_ptr<TActionLink> FActionLink;
};

class TMenu : public TComponent {
  MORVELT_CLASS(TMenu, TComponent)
public:
  explicit TMenu(TComponent* AOwner);
  ~TMenu() override;
  TMenuItem* Items() const { return FItems.get(); }
  // Clicks the enabled, visible item with this short cut (searching the whole tree); true when
  // one was found.
  bool IsShortCut(Word Key, TShiftState Shift);
  TMenuItem* FindItemByShortCut(TShortCut ShortCut) const;
  // The item with this command number (nullptr when none).
  TMenuItem* FindItem(Word Command) const;
  // Runs the item with this command number posted by a tracking; false when it is gone.
  static bool DispatchCommand(Word Command);

protected:
  // An item of the tree changed (caption, state, items added or removed).
  virtual void MenuChanged() {}

private:
  friend class TMenuItem;
  std::unique_ptr<TMenuItem> FItems;
};

class TMenuWindow;

// The menu bar of a form (TCustomForm::SetMenu).
class TMainMenu : public TMenu {
  MORVELT_CLASS(TMainMenu, TMenu)
public:
  explicit TMainMenu(TComponent* AOwner);
  ~TMainMenu() override;
  // The form showing the bar (nullptr when none).
  TCustomForm* WindowForm() const { return FForm; }

  // The bar's items in bar coordinates (the bar's top-left corner is 0, 0; it is as wide as the
  // form's client area and SM_CYMENU high); -1 / empty for none. Hidden items take no room.
  Integer ItemAtBar(TPoint P) const;
  TRect BarItemRect(Integer Index) const;
  // The item shown selected on the bar (-1: none) and whether its menu is open (the item is
  // drawn pressed) or only selected by the keyboard (drawn raised).
  Integer BarSelected() const { return FBarSelected; }
  bool BarDropped() const { return FBarDropped; }
  // The bar as drawn now, Width pixels wide.
  const TBitmap* BarImage(Integer Width);
  // True while a tracking of this bar runs (with or without an open menu).
  bool Tracking() const;
  // Framework use: fills the forms' hooks for the bar in (FormHostHooks), when the menus start.
  static void FillFormHooks();

protected:
  void MenuChanged() override;

private:
  friend class TMenuTracker;
  void SetWindowForm(TCustomForm* Form);
  void SetBarState(Integer Selected, bool Dropped);
  void Layout() const;
  TCustomForm* FForm = nullptr;
  Integer FBarSelected = -1;
  bool FBarDropped = false;
  mutable std::vector<TRect> FBarRects;  // per item; empty for hidden ones
  mutable bool FLayoutValid = false;
  mutable Integer FLayoutWidth = -1;
  std::unique_ptr<TBitmap> FBarImage;
  bool FImageValid = false;
};

class TPopupMenu : public TMenu {
  MORVELT_CLASS(TPopupMenu, TMenu)
public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  // Shows the menu with its top-left corner at X, Y (screen) and returns when it closed; the
  // chosen item's click is posted and runs after the return.
  virtual void Popup(Integer X, Integer Y);
  // The control the menu was opened for (set by the caller).
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  MORVELT_EVENT(TNotifyEvent, OnPopup)
  // The window of the menu's first level while it is open (nullptr otherwise).
  TMenuWindow* Window() const;

protected:
  virtual void DoPopup() {
    if (FOnPopup) FOnPopup(this);
  }

private:
  friend class TMenuTracker;
  TComponent* FPopupComponent = nullptr;
  bool FAutoPopup = true;
  bool FOpen = false;
  TNotifyEvent FOnPopup;
};

class TMenuTracker;

// The window of an open menu level: its items in rows, the selected one highlighted.
class TMenuWindow : public TPopupWindow {
  MORVELT_CLASS(TMenuWindow, TPopupWindow)
public:
  TMenuWindow(TComponent* AOwner, TMenuItem* Root);
  // Sizes the window to the visible items.
  void Layout();
  TMenuItem* Root() const { return FRoot; }
  // The row of a visible item (client coordinates), -1 / empty for none.
  Integer ItemAt(Integer Y) const;
  TRect ItemRect(Integer Index) const;
  Integer Selected() const { return FSelected; }
  void SetSelected(Integer Index);
  // The open sub-menu of this level (nullptr when none).
  TMenuWindow* SubMenu() const;

protected:
  void Paint() override;
  void WndProc(TMessage& Message) override;

private:
  friend class TMenuTracker;
  bool Selectable(Integer Index) const;
  // The next selectable row from Index on in the direction of Delta (wrapping); -1 for none.
  Integer NextSelectable(Integer Index, Integer Delta) const;
  TMenuItem* FRoot;
  TMenuTracker* FTracker = nullptr;
  Integer FLevel = 0;
  Integer FSelected = -1;
  std::vector<Integer> FTops;  // row tops, one past the end
};

// The menu of the tracking running now (nullptr when none).
TMenu* TrackingMenu();

// Framework use, from the forms and controls:
// the key messages' default handling: Alt released alone, F10 and Alt+letter reach the bar of
// Control's form (true when the key was taken);
bool MenuDefaultKey(TWinControl* Control, TMessage& Message);
// WM_SYSCOMMAND SC_KEYMENU reached Form: its bar takes the keyboard (Ch 0), or the bar item with
// the accelerator Ch opens; true when the bar used it;
bool MenuKeySysCommand(TCustomForm* Form, Char Ch);
// a key press goes by (for "Alt alone");
void NoteKeyPress(Word Key);
// before the focused control sees a key: the short cuts of its pop-up menus (up the parents),
// of its form's menu bar and of the form's action lists; true when one ran;
bool IsMenuKey(TWinControl* Control, TWMKey& Message);
// the mouse of a form while a tracking runs without an open menu, and presses on its bar (P in
// client coordinates, the bar above 0); true when the menu took the message;
bool MenuBarMouse(TCustomForm* Form, Cardinal Msg, TPoint P);
// the layer closes every pop-up (a modal form, a switch of the active form): the tracking ends.
void CancelMenuTracking();
