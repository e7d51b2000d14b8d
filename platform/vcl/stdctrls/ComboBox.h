// The combo box: an edit part (on the text-editing engine; none in csDropDownList) with a button,
// and a list of Items that drops down in a pop-up window. The list's notifications go back to
// the combo as CN_COMMAND (through its parent's WM_COMMAND, as the window system reflects them),
// so a descendant can intercept them: CBN_SELCHANGE as soon as the selection moves (keys, wheel,
// a click in the list), CBN_DROPDOWN before the list opens, CBN_CLOSEUP after it closed,
// CBN_EDITCHANGE after typing.
//
// Keys: F4, Alt+Down and Alt+Up open and close the list; Up/Down (and in csDropDownList also
// Home, End, PgUp, PgDn and the first letters of items) select while it is closed or open; with
// the list open Enter keeps the selection and Esc puts back the one it opened with, both without
// reaching the dialog.
//
// csSimple has no button and no pop-up: its list part is a child window under the edit part,
// always shown, filling the rest of the box's height (the box keeps the height it is given).
// A press on a row selects it at once, as the keys do. The list part's messages pass through
// ComboWndProc first, where a descendant may hold one back.
//
// csOwnerDrawFixed and csOwnerDrawVariable are drop-down lists (no edit part) whose rows the
// program draws: every shown row of the list, and the closed box's face (state odComboBoxEdit),
// goes through DrawItem, which calls OnDrawItem (drawing on ItemCanvas()) or draws the item's
// text when no handler is set. In csOwnerDrawVariable each row is as high as MeasureItem
// (OnMeasureItem) makes it, asked once per item until the items or ItemHeight change; the other
// styles' rows are all ItemHeight high and nothing is measured.
#pragma once

#include <memory>
#include <vector>

#include "Edits.h"
#include "StringLists.h"

class TPopupWindow;
class TComboListBox;

enum TComboBoxStyle {
  csDropDown,
  csSimple,
  csDropDownList,
  csOwnerDrawFixed,
  csOwnerDrawVariable
};
MORVELT_ENUM_NAMES(TComboBoxStyle, u"csDropDown", u"csSimple", u"csDropDownList",
                   u"csOwnerDrawFixed", u"csOwnerDrawVariable")

// How an owner-drawn row is to look: odSelected the highlighted row (or a focused face),
// odFocused the focused face, odDisabled a disabled box, odComboBoxEdit the closed box's face.
enum TOwnerDrawStateItem { odSelected, odDisabled, odFocused, odComboBoxEdit };
using TOwnerDrawState = Set<TOwnerDrawStateItem, 8>;
// Control: the combo; Rect: the row on ItemCanvas(); Index: the item (-1 on a face with no
// selection).
using TDrawItemEvent =
    TEvent<void(TWinControl* Control, Integer Index, TRect Rect, TOwnerDrawState State)>;
// Height comes in as ItemHeight; the handler sets the row's height.
using TMeasureItemEvent = TEvent<void(TWinControl* Control, Integer Index, Integer& Height)>;

constexpr Word CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4,
               CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8,
               CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;

class TCustomComboBox : public TEditControl {
  MORVELT_CLASS(TCustomComboBox, TEditControl)
public:
  explicit TCustomComboBox(TComponent* AOwner);
  ~TCustomComboBox() override;

  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  TStrings* Items() const { return FItems.get(); }
  virtual void SetItems(TStrings* Value);
  virtual Integer GetItemIndex() const { return FItemIndex; }
  virtual void SetItemIndex(Integer Value);
  Integer ItemIndex() const { return GetItemIndex(); }
  bool Sorted() const { return FItems->Sorted(); }
  void SetSorted(bool Value) { FItems->SetSorted(Value); }
  Integer DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(Integer Value) { FDropDownCount = Value < 1 ? 1 : Value; }
  Integer ItemHeight() const;
  void SetItemHeight(Integer Value);
  // A height of its own was set (ItemHeight follows the font otherwise).
  bool IsItemHeightStored() const { return FItemHeight > 0; }
  bool DroppedDown() const { return FDroppedDown; }
  void SetDroppedDown(bool Value);
  virtual void Clear();
  void SetText(const String& Value) override;
  // The list's pop-up and list control while they exist (tests, descendants).
  TPopupWindow* ListWindow() const { return FPopup; }
  TComboListBox* ListBox() const { return FList; }
  // The button's rectangle (client coordinates).
  TRect ButtonRect() const;
  // One of the owner-draw styles.
  bool OwnerDraw() const { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; }
  // The height of item Index's row in the list (measured once in csOwnerDrawVariable).
  Integer ItemRowHeight(Integer Index);
  // The canvas an owner-drawn row is drawn on: the list's while a row is drawn, the box's own
  // while its face is drawn (and otherwise).
  TCanvas* ItemCanvas() const { return FItemCanvas ? FItemCanvas : Canvas(); }

  MORVELT_EVENT(TNotifyEvent, OnSelect)
  MORVELT_EVENT(TNotifyEvent, OnDropDown)
  MORVELT_EVENT(TNotifyEvent, OnCloseUp)
  MORVELT_EVENT(TDrawItemEvent, OnDrawItem)
  MORVELT_EVENT(TMeasureItemEvent, OnMeasureItem)

protected:
  void Dispatch(TMessage& Message) override;
  virtual void CNCommand(TWMCommand& Message);
  // The list's size and place before it opens (rows: DropDownCount or fewer items).
  virtual void AdjustDropDown();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  // Draws one row of an owner-draw style on ItemCanvas() (prepared with the font and the row's
  // colours): OnDrawItem, or the item's text when no handler is set.
  virtual void DrawItem(Integer Index, const TRect& Rect, TOwnerDrawState State);
  // The height of an item's row in csOwnerDrawVariable: OnMeasureItem.
  virtual void MeasureItem(Integer Index, Integer& Height);
  // Every message of the list part (ComboWnd: its window) passes here before the list handles
  // it; a descendant that returns without calling this one holds the message back.
  virtual void ComboWndProc(TMessage& Message, HWND ComboWnd);
  void Change() override;
  void AdjustHeight() override;
  void EditKeyDown(Word Key, TShiftState Shift) override;
  void EditChar(Char Key) override;
  void UpdateFormatRect() override;
  void PaintWindow() override;
  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  void WMLButtonDown(TWMMouse& Message) override;
  void WMLButtonDblClk(TWMMouse& Message) override;
  void WMKillFocus(TWMKillFocus& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  void CreateParams(TCreateParams& Params) override;

  friend class TComboListBox;
  // Sends a notification the way the list does (through the parent's WM_COMMAND).
  void Notify(Word Code);
  // Moves the selection as the user does: the text follows, CBN_SELCHANGE.
  void UserSelect(Integer Index);

private:
  // A style without an edit part: the drop-down list and the owner-draw styles.
  bool ListOnly() const { return FStyle == csDropDownList || OwnerDraw(); }
  // Draws a row through DrawItem with Target as ItemCanvas().
  void DrawItemOn(TCanvas* Target, Integer Index, const TRect& Rect, TOwnerDrawState State);
  void ItemsChanged();
  void SetTextQuietly(const String& Value);
  // Makes or removes the always-shown list part as the style asks.
  void UpdateSimpleList();
  // The edit part's height in csSimple (the list part takes the rest).
  Integer SimpleEditHeight() const;
  void ClosedUp(bool Cancel);
  TComboBoxStyle FStyle = csDropDown;
  std::unique_ptr<TStringList> FItems;
  Integer FItemIndex = -1;
  Integer FDropDownCount = 8;
  Integer FItemHeight = 0;
  bool FDroppedDown = false;
  Integer FIndexAtDrop = -1;
  bool FQuiet = false;
  TPopupWindow* FPopup = nullptr;
  TComboListBox* FList = nullptr;
  // Measured row heights of csOwnerDrawVariable (0: not measured yet).
  std::vector<Integer> FRowHeights;
  TCanvas* FItemCanvas = nullptr;
  TNotifyEvent FOnSelect;
  TNotifyEvent FOnDropDown;
  TNotifyEvent FOnCloseUp;
  TDrawItemEvent FOnDrawItem;
  TMeasureItemEvent FOnMeasureItem;
};

class TComboBox : public TCustomComboBox {
  MORVELT_CLASS(TComboBox, TCustomComboBox)
public:
  explicit TComboBox(TComponent* AOwner) : TCustomComboBox(AOwner) {}
};

// The combo's list: rows of the combo's items, the hot one highlighted. Dropped down, a click
// picks and closes; as the always-shown list of csSimple, a press selects.
class TComboListBox : public TCustomControl {
  MORVELT_CLASS(TComboListBox, TCustomControl)
public:
  TComboListBox(TComponent* AOwner, TCustomComboBox* Combo);
  Integer TopIndex() const { return FTopIndex; }
  void SetTopIndex(Integer Value);
  Integer HotIndex() const { return FHot; }
  void SetHotIndex(Integer Value);
  Integer VisibleRows() const;
  Integer IndexAt(Integer Y) const;
  void UpdateBar();

protected:
  friend class TCustomComboBox;
  // How many rows from First fit into Height (at least one).
  Integer RowsFitting(Integer First, Integer Height) const;
  // The highest top row that still shows row Last whole.
  Integer TopShowingLast(Integer Last) const;
  void WndProc(TMessage& Message) override;
  // The list's own handling, after the combo's ComboWndProc let the message through.
  void ListWndProc(TMessage& Message) { TCustomControl::WndProc(Message); }
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  bool DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) override;
  void WMVScroll(TWMScroll& Message) override;

private:
  TCustomComboBox* FCombo;
  Integer FTopIndex = 0;
  Integer FHot = -1;
};
