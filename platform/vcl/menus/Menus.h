// Menus: menu items in a tree (TMenuItem), the pop-up menu (TPopupMenu) shown in a pop-up window
// drawn by the layer, and short cuts.
//
// Popup(X, Y) blocks until the menu closes, as the window system's tracking does: the mouse goes
// to the menu (hovering selects, a release on an item chooses it, a press outside closes it),
// the keys too (Up/Down, Home/End, Enter, Esc, the accelerator letters, F10 and Alt close it).
// The chosen item's Click runs after the menu closed, before Popup returns. Separators ("-"),
// hidden and disabled items are never chosen. Sub-menus are not built: an item with items of its
// own is drawn with an arrow and chosen like the others.
#pragma once

#include <memory>
#include <vector>

#include "ComponentBase.h"
#include "Controls.h"
#include "PopupWindow.h"

using TShortCut = Word;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;
TShortCut ShortCut(Word Key, TShiftState Shift);
// "Ctrl+S", "Shift+Del", "F2".
String ShortCutToText(TShortCut ShortCut);

class TMenuItem : public TComponent {
  MORVELT_CLASS(TMenuItem, TComponent)
public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& Value) { FCaption = Value; }
  bool IsLine() const { return FCaption == u"-"; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value) { FChecked = Value; }
  bool Default() const { return FDefault; }
  void SetDefault(bool Value) { FDefault = Value; }
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value) { FShortCut = Value; }
  const String& Hint() const { return FHint; }
  void SetHint(const String& Value) { FHint = Value; }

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

  virtual void Click();
  const TNotifyEvent& OnClick() const { return FOnClick; }
  void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }

private:
  String FCaption;
  bool FEnabled = true;
  bool FVisible = true;
  bool FChecked = false;
  bool FDefault = false;
  TShortCut FShortCut = scNone;
  String FHint;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TNotifyEvent FOnClick;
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

private:
  std::unique_ptr<TMenuItem> FItems;
};

class TMenuWindow;

class TPopupMenu : public TMenu {
  MORVELT_CLASS(TPopupMenu, TMenu)
public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;
  // Shows the menu with its top-left corner at X, Y (screen) and returns when it closed.
  virtual void Popup(Integer X, Integer Y);
  // The control the menu was opened for (set by the caller).
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  const TNotifyEvent& OnPopup() const { return FOnPopup; }
  void SetOnPopup(TNotifyEvent Value) { FOnPopup = std::move(Value); }
  // The window while the menu is open (nullptr otherwise).
  TMenuWindow* Window() const { return FOpen ? FWindow : nullptr; }

protected:
  virtual void DoPopup() {
    if (FOnPopup) FOnPopup(this);
  }

private:
  TComponent* FPopupComponent = nullptr;
  bool FAutoPopup = true;
  bool FOpen = false;
  TMenuWindow* FWindow = nullptr;
  TNotifyEvent FOnPopup;
};

// The window of an open menu: its items in rows, the selected one highlighted.
class TMenuWindow : public TPopupWindow {
  MORVELT_CLASS(TMenuWindow, TPopupWindow)
public:
  TMenuWindow(TComponent* AOwner, TMenuItem* Root);
  // Sizes the window to the visible items.
  void Layout();
  // The row of a visible item (client coordinates), -1 / empty for none.
  Integer ItemAt(Integer Y) const;
  TRect ItemRect(Integer Index) const;
  Integer Selected() const { return FSelected; }
  void SetSelected(Integer Index);
  // The item chosen when the menu closed (nullptr: none).
  TMenuItem* Chosen() const { return FChosen; }
  // The tracking's keys; true when the menu used the key.
  bool MenuKey(Word Key, Char Ch);

protected:
  void Paint() override;
  void WndProc(TMessage& Message) override;

private:
  friend class TPopupMenu;
  bool Selectable(Integer Index) const;
  void Choose(Integer Index);
  void MoveSelection(Integer Delta);
  TMenuItem* FRoot;
  Integer FSelected = -1;
  TMenuItem* FChosen = nullptr;
  std::vector<Integer> FTops;  // row tops, one past the end
};
