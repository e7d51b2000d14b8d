/*
 * Implements the combo box on an edit control and its list. The list is either a child of the
 * combo (csSimple) or lives in a pop-up window created on the first drop-down. Item and text
 * changes go through SetTextQuietly so the edit's Change hook stays silent. User choices go
 * through UserSelect, which raises CBN_SELCHANGE via Notify; that returns as CN_COMMAND, and
 * CNCommand turns it into Click, OnSelect or OnChange. Owner-draw row heights are measured lazily
 * and cached in FRowHeights, which every change to items, style or item height empties.
 */
#include "ComboBox.h"

#include <algorithm>

#include "Forms.h"
#include "Frames.h"
#include "Guards.h"
#include "PopupWindow.h"
#include "SysUtils.h"

namespace {
constexpr Integer ButtonWidth = 16;
}

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TEditControl(AOwner), FItems(new TStringList) {
  SetAutoSelect(true);
  // Every change to the item list re-measures rows and checks the selection.
  FItems->SetOnChange([this](TObject*) { ItemsChanged(); });
  SetBounds(Left(), Top(), 145, Height());
  UpdateFormatRect();
}

TCustomComboBox::~TCustomComboBox() {
  // Detached first, so the items cleared during destruction do not call back into ItemsChanged.
  FItems->SetOnChange(nullptr);
  if (FList && !FPopup) {
    // FList is emptied before the delete, so the dying list's WndProc no longer routes through the
    // combo.
    TComboListBox* List = FList;
    FList = nullptr;
    delete List;
  }
  // The pop-up (owned by the combo) goes first, without telling the half-destroyed combo.
  if (FPopup) {
    // Clearing the close-up handler keeps ClosedUp from running on the half-destroyed combo. The
    // drop-down list has the pop-up as owner and is not deleted separately.
    FPopup->SetOnCloseUp(nullptr);
    delete FPopup;
  }
  FList = nullptr;
  FPopup = nullptr;
}

void TCustomComboBox::CreateParams(TCreateParams& Params) { TEditControl::CreateParams(Params); }

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  // Row heights depend on the style: only csOwnerDrawVariable measures each row.
  FRowHeights.clear();
  if (ListOnly())
    SetTextQuietly(FItemIndex >= 0 ? FItems->Strings(FItemIndex) : String());
  RecreateWnd();
  // After the new window: creates the simple list or throws it away, before the format rect places
  // it.
  UpdateSimpleList();
  UpdateFormatRect();
  AdjustHeight();
  Invalidate();
}

void TCustomComboBox::UpdateSimpleList() {
  // Switching to csSimple discards a pop-up and its list, then makes a list that is a child of the
  // combo itself.
  if (FStyle == csSimple) {
    if (FPopup) {
      // The drop-down list goes with its pop-up; the simple list is the box's own child.
      SetDroppedDown(false);
      FPopup->SetOnCloseUp(nullptr);
      delete FPopup;
      FPopup = nullptr;
      FList = nullptr;
    }
    if (!FList) {
      FList = new TComboListBox(this, this);
      FList->SetParent(this);
      FList->SetHotIndex(FItemIndex);
    }
    return;
  }
  // Leaving csSimple deletes the child list; a drop-down list is made later, with its pop-up.
  if (FList && !FPopup) {
    TComboListBox* List = FList;
    FList = nullptr;
    delete List;
  }
}

Integer TCustomComboBox::SimpleEditHeight() const {
  // The text line and a pixel above and below it, as a single-line edit shows it.
  return Engine().LineHeight() + 4;
}

void TCustomComboBox::AdjustHeight() {
  // A simple box keeps the height it is given: the list part takes what the edit part leaves.
  if (FStyle == csSimple) return;
  TEditControl::AdjustHeight();
}

void TCustomComboBox::ComboWndProc(TMessage& Message, HWND ComboWnd) {
  if (FList && FList->HandleAllocated() && FList->Handle() == ComboWnd) FList->ListWndProc(Message);
}

void TCustomComboBox::SetItems(TStrings* Value) { FItems->Assign(Value); }

Integer TCustomComboBox::ItemHeight() const {
  // An explicit positive height wins; 0 or less means the engine's line height.
  if (FItemHeight > 0) return FItemHeight;
  return Engine().LineHeight();
}

void TCustomComboBox::SetItemHeight(Integer Value) {
  FItemHeight = Value;
  // Every row is measured again from the new height.
  FRowHeights.clear();
  if (FList) {
    FList->UpdateBar();
    FList->Invalidate();
  }
}

Integer TCustomComboBox::ItemRowHeight(Integer Index) {
  // Fixed-height styles and indexes outside the items all get ItemHeight; RowsFitting relies on
  // this past the last item.
  if (FStyle != csOwnerDrawVariable || Index < 0 || Index >= FItems->Count()) return ItemHeight();
  // A size mismatch with the item count resets every entry to 0, meaning not yet measured.
  if (FRowHeights.size() != static_cast<size_t>(FItems->Count()))
    FRowHeights.assign(static_cast<size_t>(FItems->Count()), 0);
  Integer& H = FRowHeights[static_cast<size_t>(Index)];
  if (H == 0) {
    Integer Measured = ItemHeight();
    MeasureItem(Index, Measured);
    // A row keeps at least a pixel: the list's rows must each be reachable by the pointer and
    // the scrolling, and a negative height would run the rows backwards.
    H = std::max<Integer>(1, Measured);
  }
  return H;
}

void TCustomComboBox::MeasureItem(Integer Index, Integer& Height) {
  if (FOnMeasureItem) FOnMeasureItem(this, Index, Height);
}

void TCustomComboBox::DrawItem(Integer Index, const TRect& Rect, TOwnerDrawState State) {
  // A drawing handler replaces the default drawing entirely.
  if (FOnDrawItem) {
    FOnDrawItem(this, Index, Rect, State);
    return;
  }
  TCanvas* C = ItemCanvas();
  // Fills with the brush the caller has set up, so highlighting comes from the caller.
  C->FillRect(Rect);
  if (Index < 0 || Index >= FItems->Count()) return;
  TRect T = Rect;
  T.Left += 2;
  C->Brush()->SetStyle(bsClear);
  DrawText(C, FItems->Strings(Index), -1, T, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  C->Brush()->SetStyle(bsSolid);
}

void TCustomComboBox::DrawItemOn(TCanvas* Target, Integer Index, const TRect& Rect,
                                 TOwnerDrawState State) {
  // FItemCanvas points at Target only while DrawItem runs, so DrawItem and handlers using
  // ItemCanvas draw on the list's or the face's canvas.
  TRestore<TCanvas*> Guard(FItemCanvas, Target);
  DrawItem(Index, Rect, State);
}

void TCustomComboBox::ItemsChanged() {
  // Items may have moved, come or gone: every row is measured again.
  FRowHeights.clear();
  // A selection past the new end is dropped. Only list-only styles clear their text, while
  // editable ones keep what was typed.
  if (FItemIndex >= FItems->Count()) {
    FItemIndex = -1;
    if (ListOnly()) SetTextQuietly(String());
    if (FList) FList->SetHotIndex(-1);
  }
  if (FList) {
    FList->UpdateBar();
    FList->Invalidate();
  }
  Invalidate();
}

void TCustomComboBox::SetTextQuietly(const String& Value) {
  // FQuiet makes Change return at once, so setting text from code neither clears FItemIndex nor
  // raises CBN_EDITCHANGE.
  TRestore<bool> Guard(FQuiet, true);
  SetEngineText(Value);
  // In editable styles, new text is selected whole while focused, so typing replaces it.
  if (!ListOnly() && Focused()) SelectAll();
}

void TCustomComboBox::SetItemIndex(Integer Value) {
  // Anything outside -1..Count-1 becomes -1, no selection, with empty text.
  if (Value < -1 || Value >= FItems->Count()) Value = -1;
  FItemIndex = Value;
  SetTextQuietly(Value >= 0 ? FItems->Strings(Value) : String());
  if (FList) FList->SetHotIndex(Value);
}

void TCustomComboBox::SetText(const String& Value) {
  Integer Index = FItems->IndexOf(Value);
  // List-only styles accept only an item's text: unknown text gives IndexOf -1 and clears the box.
  if (ListOnly()) {
    SetItemIndex(Index);
    return;
  }
  // Editable styles keep any text; the index becomes the matching item or -1.
  FItemIndex = Index;
  SetTextQuietly(Value);
  if (FList) FList->SetHotIndex(Index);
}

void TCustomComboBox::Clear() {
  FItems->Clear();
  FItemIndex = -1;
  SetTextQuietly(String());
  if (FList) FList->SetHotIndex(-1);
}

// ---------------------------------------------------------------------------------------------
// Notifications

void TCustomComboBox::Notify(Word Code) {
  // The notification code goes in the high word of WPARAM and the handle in LPARAM, as in
  // WM_COMMAND.
  WPARAM W = static_cast<WPARAM>(Code) << 16;
  if (Parent())
    Parent()->Perform(WM_COMMAND, W, static_cast<LPARAM>(Handle()));
  else
    Perform(CN_COMMAND, W, static_cast<LPARAM>(Handle()));
}

void TCustomComboBox::Dispatch(TMessage& M) {
  if (M.Msg == CN_COMMAND) {
    DispatchRecord<TWMCommand>(M, [this](TWMCommand& R) { CNCommand(R); });
    return;
  }
  TEditControl::Dispatch(M);
}

void TCustomComboBox::CNCommand(TWMCommand& M) {
  // 1 marks the four codes handled here; any other code resets it to 0.
  M.Result = 1;
  switch (M.NotifyCode) {
    case CBN_SELCHANGE:
      // Shows the selected item's text again before the handlers run.
      if (FItemIndex >= 0) SetTextQuietly(FItems->Strings(FItemIndex));
      Click();
      Select();
      break;
    // Calls the edit's own Change, not this class's override, so typing ends up in the ordinary
    // change event.
    case CBN_EDITCHANGE: TEditControl::Change(); break;
    case CBN_DROPDOWN: DropDown(); break;
    case CBN_CLOSEUP: CloseUp(); break;
    default: M.Result = 0; break;
  }
}

void TCustomComboBox::Change() {
  if (FQuiet) return;
  // Typing in the edit part: the combo hears it as CBN_EDITCHANGE.
  FItemIndex = -1;
  // Only the simple list shows the selection permanently; a closed drop-down list is refreshed
  // when it opens.
  if (FList && FStyle == csSimple) FList->SetHotIndex(-1);
  Notify(CBN_EDITCHANGE);
}

void TCustomComboBox::Select() {
  // OnSelect takes the place of OnChange for a selection when it is set.
  if (FOnSelect)
    FOnSelect(this);
  else
    TEditControl::Change();
}

void TCustomComboBox::DropDown() {
  if (FOnDropDown) FOnDropDown(this);
}

void TCustomComboBox::CloseUp() {
  if (FOnCloseUp) FOnCloseUp(this);
}

void TCustomComboBox::UserSelect(Integer Index) {
  // With no items, the clamp range would be empty, so nothing happens.
  if (FItems->Count() == 0) return;
  Index = std::clamp<Integer>(Index, 0, FItems->Count() - 1);
  if (FList) FList->SetHotIndex(Index);
  // Choosing the current item again moves the list's highlight only, without a notification.
  if (Index == FItemIndex) return;
  FItemIndex = Index;
  SetTextQuietly(FItems->Strings(Index));
  Notify(CBN_SELCHANGE);
}

// ---------------------------------------------------------------------------------------------
// The list

void TCustomComboBox::AdjustDropDown() {
  // Between 1 and DropDownCount rows. The 2 covers the border, e.g. three rows of 13 give a height
  // of 41; an empty list is still one ItemHeight tall.
  Integer Rows = std::clamp<Integer>(FItems->Count(), 1, FDropDownCount);
  Integer H = 2;
  for (Integer I = 0; I < Rows; ++I) H += ItemRowHeight(I);
  FPopup->SetBounds(0, 0, Width(), H);
  FList->SetBounds(0, 0, Width(), H);
  FList->UpdateBar();
}

void TCustomComboBox::SetDroppedDown(bool Value) {
  // csSimple has no drop-down; closing goes through the pop-up, whose close-up handler calls
  // ClosedUp.
  if (Value == FDroppedDown || FStyle == csSimple) return;
  if (!Value) {
    if (FPopup) FPopup->ClosePopup(pcrClosed);
    return;
  }
  if (!Enabled()) return;
  HWND H = Handle();
  // The OnDropDown handler runs before anything else and may destroy this combo; FindControl on
  // the saved handle tells whether it still exists before any member is touched.
  Notify(CBN_DROPDOWN);
  if (!FindControl(H)) return;
  // Pop-up and list are made once and reused for later drop-downs.
  if (!FPopup) {
    FPopup = new TPopupWindow(this);
    FList = new TComboListBox(FPopup, this);
    FList->SetParent(FPopup);
    FPopup->SetOnCloseUp([this](TObject*, TPopupCloseReason) { ClosedUp(false); });
  }
  AdjustDropDown();
  // The item selected at opening, which Escape goes back to.
  FIndexAtDrop = FItemIndex;
  FList->SetHotIndex(FItemIndex);
  FDroppedDown = true;
  // Just below the combo, in screen coordinates.
  TPoint P = Parent() ? Parent()->ClientToScreen({Left(), Top() + Height()})
                      : ClientToScreen({0, Height()});
  FPopup->Popup(P.X, P.Y);
  Invalidate();
}

void TCustomComboBox::ClosedUp(bool) {
  // Guards against a second close-up, so CBN_CLOSEUP goes out only once for each opening.
  if (!FDroppedDown) return;
  FDroppedDown = false;
  Invalidate();
  Notify(CBN_CLOSEUP);
}

TRect TCustomComboBox::ButtonRect() const {
  TRect R = ClientRect();
  // No button: an empty rectangle just right of the client area.
  if (FStyle == csSimple) return {R.Right + 1, R.Top, R.Right + 1, R.Top};
  // The button is 16 pixels wide at the right, but no wider than the client area.
  return {std::max(R.Left, R.Right - ButtonWidth), R.Top, R.Right, R.Bottom};
}

// ---------------------------------------------------------------------------------------------
// Keys and mouse

void TCustomComboBox::WMGetDlgCode(TWMGetDlgCode& M) {
  TEditControl::WMGetDlgCode(M);
  // While dropped down, the combo asks for every key, including Enter and Escape.
  if (FDroppedDown) M.Result |= DLGC_WANTALLKEYS;
}

void TCustomComboBox::EditKeyDown(Word Key, TShiftState Shift) {
  bool Alt = Shift.Contains(ssAlt);
  // F4 alone or Alt with Up or Down opens or closes the list.
  if ((Key == VK_F4 && !Alt) || (Alt && (Key == VK_DOWN || Key == VK_UP))) {
    SetDroppedDown(!FDroppedDown);
    return;
  }
  if (FDroppedDown && (Key == VK_RETURN || Key == VK_ESCAPE)) {
    // The list takes the key; its character goes nowhere.
    RemovePendingChar();
    // Escape restores the selection from the opening quietly, without CBN_SELCHANGE; Enter keeps
    // the current one.
    if (Key == VK_ESCAPE && FItemIndex != FIndexAtDrop) {
      FItemIndex = FIndexAtDrop;
      SetTextQuietly(FItemIndex >= 0 ? FItems->Strings(FItemIndex) : String());
    }
    SetDroppedDown(false);
    return;
  }
  bool ListKeys = ListOnly() || FDroppedDown;
  // A page is one row fewer than DropDownCount, at least 1: e.g. with 8 rows, Page Up from item 2
  // asks for -5 and UserSelect clamps it to 0.
  Integer Page = std::max<Integer>(1, FDropDownCount - 1);
  switch (Key) {
    // Up and Down move the selection in every style; with no selection, both end at item 0.
    case VK_UP: UserSelect(FItemIndex < 0 ? 0 : FItemIndex - 1); return;
    case VK_DOWN: UserSelect(FItemIndex + 1); return;
    case VK_LEFT:
      if (ListOnly()) {
        UserSelect(FItemIndex < 0 ? 0 : FItemIndex - 1);
        return;
      }
      break;
    case VK_RIGHT:
      if (ListOnly()) {
        UserSelect(FItemIndex + 1);
        return;
      }
      break;
    case VK_PRIOR:
      if (ListKeys) {
        UserSelect(FItemIndex - Page);
        return;
      }
      break;
    case VK_NEXT:
      if (ListKeys) {
        UserSelect(FItemIndex + Page);
        return;
      }
      break;
    case VK_HOME:
      if (ListKeys) {
        UserSelect(0);
        return;
      }
      break;
    case VK_END:
      if (ListKeys) {
        UserSelect(FItems->Count() - 1);
        return;
      }
      break;
    default: break;
  }
  // Keys not used for the list reach the edit only in editable styles.
  if (!ListOnly()) TEditControl::EditKeyDown(Key, Shift);
}

void TCustomComboBox::EditChar(Char Key) {
  if (!ListOnly()) {
    TEditControl::EditChar(Key);
    return;
  }
  // Control characters below 32 never search.
  if (Key < 32) return;
  // The next item starting with the letter, after the current one.
  Integer N = FItems->Count();
  String K = AnsiUpperCase(String(1, Key));
  for (Integer Step = 1; Step <= N; ++Step) {
    // A cyclic search starting after the current item: with 5 items and index 3, it tries 4, 0, 1,
    // 2, 3. With no items N is 0 and the loop does not run.
    Integer I = ((FItemIndex < 0 ? -1 : FItemIndex) + Step) % N;
    String S = FItems->Strings(I);
    if (!S.empty() && AnsiUpperCase(S.substr(0, 1)) == K) {
      UserSelect(I);
      return;
    }
  }
}

void TCustomComboBox::WMLButtonDown(TWMMouse& M) {
  TPoint P{M.XPos, M.YPos};
  // In list-only styles the whole face acts as the button.
  if (ListOnly() || ButtonRect().Contains(P)) {
    if (CanFocus() && !Focused()) SetFocus();
    // If the focus was refused, for example by another control's exit handler, the list stays
    // shut.
    if (!Focused()) return;
    SetDroppedDown(!FDroppedDown);
    return;
  }
  TEditControl::WMLButtonDown(M);
}

void TCustomComboBox::WMLButtonDblClk(TWMMouse& M) {
  if (ListOnly()) {
    WMLButtonDown(M);
    return;
  }
  TEditControl::WMLButtonDblClk(M);
}

void TCustomComboBox::WMSetFocus(TWMSetFocus& M) {
  if (ListOnly()) {
    // No edit part, no caret: the selection is shown highlighted.
    TWinControl::WMSetFocus(M);
    Invalidate();
    return;
  }
  TEditControl::WMSetFocus(M);
}

void TCustomComboBox::WMKillFocus(TWMKillFocus& M) {
  // Losing the focus closes any open list.
  SetDroppedDown(false);
  if (ListOnly()) {
    TWinControl::WMKillFocus(M);
    Invalidate();
    return;
  }
  TEditControl::WMKillFocus(M);
}

bool TCustomComboBox::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TWinControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // Counts whole notches only: a delta of 60 gives 0 and leaves the event unhandled.
  Integer Notches = WheelDelta / WHEEL_DELTA;
  if (Notches == 0) return false;
  if (FDroppedDown && FList) {
    // An open list scrolls three rows per notch. A closed combo moves its selection against the
    // wheel: a forward notch selects the previous item.
    FList->SetTopIndex(FList->TopIndex() - Notches * 3);
  } else {
    UserSelect(FItemIndex < 0 ? 0 : FItemIndex - Notches);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TCustomComboBox::UpdateFormatRect() {
  TEditControl::UpdateFormatRect();
  TRect R = Engine().FormatRect();
  // The text stops a pixel short of the button.
  R.Right = std::min(R.Right, ButtonRect().Left - 1);
  if (FStyle == csSimple) {
    // The edit part is the top strip; the list part follows its lower edge and the box's size.
    const Integer EditH = SimpleEditHeight();
    // A simple box's edit part is one line high; the list fills the rest of the client area below
    // SimpleEditHeight, and no less than 0 high.
    R.Bottom = std::min(R.Bottom, R.Top + Engine().LineHeight());
    if (FList) {
      const TRect C = ClientRect();
      FList->SetBounds(0, EditH, C.Width(), std::max<Integer>(0, C.Height() - EditH));
      FList->UpdateBar();
    }
  }
  EngineRef().SetFormatRect(R);
}

void TCustomComboBox::PaintWindow() {
  TCanvas* C = Canvas();
  TPaintBracket Bracket(C);
  if (!ListOnly()) {
    TEditControl::PaintWindow();
  } else {
    TRect R = ClientRect();
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color());
    C->FillRect(R);
    TRect T{R.Left + 1, R.Top + 1, ButtonRect().Left - 1, R.Bottom - 1};
    // The selection is highlighted only while focused and closed, and never in a copy painted with
    // csPaintCopy.
    bool Hot = Focused() && !FDroppedDown && !ControlState().Contains(csPaintCopy);
    if (Hot) {
      C->Brush()->SetColor(clHighlight);
      C->FillRect(T);
    }
    C->SetFont(Font());
    C->Font()->SetColor(!Enabled() ? clGrayText : Hot ? clHighlightText : Font()->Color());
    if (OwnerDraw()) {
      // The face is the program's too: the selected item, highlighted while focused.
      TOwnerDrawState State{odComboBoxEdit};
      if (Hot) {
        State += odSelected;
        State += odFocused;
      }
      if (!Enabled()) State += odDisabled;
      C->Brush()->SetColor(Hot ? clHighlight : Color());
      DrawItemOn(C, FItemIndex, T, State);
    } else {
      C->Brush()->SetStyle(bsClear);
      TRect TextR = T;
      TextR.Left += 2;
      DrawText(C, FItemIndex >= 0 ? FItems->Strings(FItemIndex) : String(), -1, TextR,
               DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    C->Brush()->SetStyle(bsSolid);
    if (Hot) C->DrawFocusRect(T);
  }
  if (FStyle == csSimple) return;
  TRect B = ButtonRect();
  UINT State = DFCS_SCROLLCOMBOBOX;
  // While open, the button draws pushed and flat.
  if (FDroppedDown && !ControlState().Contains(csPaintCopy)) State |= DFCS_PUSHED | DFCS_FLAT;
  if (!Enabled()) State |= DFCS_INACTIVE;
  DrawFrameControl(C, B, DFC_SCROLL, State);
}

// ---------------------------------------------------------------------------------------------
// TComboListBox

TComboListBox::TComboListBox(TComponent* AOwner, TCustomComboBox* Combo)
    : TCustomControl(AOwner), FCombo(Combo) {
  // Paint fills its whole client area, so the control is marked opaque.
  FControlStyle += csOpaque;
  SetWindowStyle(WS_BORDER);
  SetColor(clWindow);
}

Integer TComboListBox::RowsFitting(Integer First, Integer Height) const {
  // Rows past the last item count as ItemHeight high (ItemRowHeight's answer there).
  Integer Rows = 0;
  // Counts rows that fit whole from First onward, e.g. rows of 13 in 30 pixels: 13 and 26 fit, and
  // 39 does not, giving 2; the answer is at least 1.
  for (Integer I = std::max<Integer>(0, First), Y = 0;; ++I, ++Rows) {
    Y += FCombo->ItemRowHeight(I);
    if (Y > Height) break;
  }
  return std::max<Integer>(1, Rows);
}

Integer TComboListBox::VisibleRows() const { return RowsFitting(FTopIndex, ClientHeight()); }

Integer TComboListBox::IndexAt(Integer Y) const {
  // -1 outside the client height or below the last item.
  if (Y < 0 || Y >= ClientHeight()) return -1;
  const Integer Count = FCombo->Items()->Count();
  for (Integer I = FTopIndex, Top = 0; I < Count; ++I) {
    Top += FCombo->ItemRowHeight(I);
    if (Y < Top) return I;
  }
  return -1;
}

Integer TComboListBox::TopShowingLast(Integer Last) const {
  // The highest top row that still shows Last whole (Last itself when it alone is too high).
  Integer Top = Last, Used = FCombo->ItemRowHeight(Last);
  // E.g. rows of 13, client height 30, Last 9: 13 + 13 = 26 fits, so the top moves to 8; adding
  // row 7 would make 39, so the answer is 8.
  while (Top > 0 && Used + FCombo->ItemRowHeight(Top - 1) <= ClientHeight())
    Used += FCombo->ItemRowHeight(--Top);
  return Top;
}

void TComboListBox::SetTopIndex(Integer Value) {
  const Integer Count = FCombo->Items()->Count();
  // The top is capped so the last item is the bottom row and no empty space shows below it.
  Integer Max = Count > 0 ? TopShowingLast(Count - 1) : 0;
  Value = std::clamp<Integer>(Value, 0, Max);
  if (Value == FTopIndex) return;
  FTopIndex = Value;
  UpdateBar();
  Invalidate();
}

void TComboListBox::SetHotIndex(Integer Value) {
  FHot = Value;
  // A hot row outside the view scrolls it to the top or to the bottom row; -1 leaves the scroll
  // alone.
  if (Value >= 0) {
    if (Value < FTopIndex) SetTopIndex(Value);
    if (Value >= FTopIndex + VisibleRows()) SetTopIndex(TopShowingLast(Value));
  }
  Invalidate();
}

void TComboListBox::UpdateBar() {
  Integer Count = FCombo->Items()->Count();
  // Two pixels go to the border; the scroll bar appears only when more items exist than whole rows
  // fit.
  Integer Rows = RowsFitting(0, Height() - 2);
  bool Bar = Count > Rows;
  DWORD Style = Bar ? (WindowStyle() | WS_VSCROLL) : (WindowStyle() & ~WS_VSCROLL);
  // The style is changed only when the bar really comes or goes.
  if (Style != WindowStyle()) SetWindowStyle(Style);
  if (Bar) {
    TScrollInfo SI;
    SI.fMask = SIF_ALL;
    SI.nMin = 0;
    SI.nMax = Count - 1;
    // Positions are item indexes, with a page of as many items as fit.
    SI.nPage = static_cast<UINT>(Rows);
    SI.nPos = FTopIndex;
    SetScrollInfo(SB_VERT, SI, true);
  }
}

void TComboListBox::WMVScroll(TWMScroll& M) {
  switch (M.ScrollCode) {
    case SB_LINEUP: SetTopIndex(FTopIndex - 1); break;
    case SB_LINEDOWN: SetTopIndex(FTopIndex + 1); break;
    case SB_PAGEUP: SetTopIndex(FTopIndex - VisibleRows()); break;
    case SB_PAGEDOWN: SetTopIndex(FTopIndex + VisibleRows()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      TScrollInfo SI;
      SI.fMask = SIF_TRACKPOS;
      // Dragging the thumb reads the track position, since the scroll position is not updated
      // until the drag ends.
      GetScrollInfo(SB_VERT, SI);
      SetTopIndex(SI.nTrackPos);
      break;
    }
    default: break;
  }
}

void TComboListBox::WndProc(TMessage& Message) {
  // Only the combo's current list goes through the combo (not one it is letting go).
  if (FCombo->FList == this && HandleAllocated())
    FCombo->ComboWndProc(Message, Handle());
  else
    ListWndProc(Message);
}

void TComboListBox::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (FCombo->Style() != csSimple || Button != mbLeft) return;
  // The simple list selects on the press, the box taking the focus for its keys.
  TCustomComboBox* Combo = FCombo;
  if (Combo->CanFocus() && !Combo->Focused()) {
    Combo->SetFocus();
    if (!Combo->Focused()) return;  // an exit handler kept the focus elsewhere
  }
  Integer I = IndexAt(Y);
  if (I >= 0 && X >= 0 && X < ClientWidth()) Combo->UserSelect(I);
}

void TComboListBox::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  // In the simple list the highlighted row is the selection: the pointer does not move it.
  if (FCombo->Style() == csSimple) return;
  Integer I = IndexAt(Y);
  // Rows below the last item leave the highlight where it was.
  if (I >= 0 && I != FHot) {
    FHot = I;
    Invalidate();
  }
}

void TComboListBox::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || FCombo->Style() == csSimple) return;
  Integer I = IndexAt(Y);
  if (I < 0 || X < 0 || X >= ClientWidth()) return;
  TCustomComboBox* Combo = FCombo;
  // Selects the row and then closes the list, so CBN_SELCHANGE comes before CBN_CLOSEUP.
  Combo->UserSelect(I);
  Combo->SetDroppedDown(false);
}

bool TComboListBox::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // Three rows per notch, like the combo's own wheel handling.
  SetTopIndex(FTopIndex - WheelDelta / WHEEL_DELTA * 3);
  return true;
}

void TComboListBox::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  C->Brush()->SetColor(clWindow);
  C->FillRect(R);
  C->SetFont(FCombo->Font());
  TStrings* Items = FCombo->Items();
  // Draws rows from the top index until the items run out or the next row would start below the
  // client area.
  for (Integer I = FTopIndex, Y = 0, IH = 0; I < Items->Count() && Y < R.Bottom; ++I, Y += IH) {
    IH = FCombo->ItemRowHeight(I);
    TRect Row{0, Y, R.Right, Y + IH};
    bool Hot = I == FHot;
    if (FCombo->OwnerDraw()) {
      C->Brush()->SetStyle(bsSolid);
      // An owner-drawn row gets the highlight brush and font colours set up; the default DrawItem
      // fills with that brush.
      C->Brush()->SetColor(Hot ? clHighlight : clWindow);
      C->Font()->SetColor(Hot ? clHighlightText : clWindowText);
      TOwnerDrawState State;
      if (Hot) State += odSelected;
      FCombo->DrawItemOn(C, I, Row, State);
      C->Brush()->SetStyle(bsSolid);
      continue;
    }
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Hot ? clHighlight : clWindow);
    C->FillRect(Row);
    C->Brush()->SetStyle(bsClear);
    C->Font()->SetColor(Hot ? clHighlightText : clWindowText);
    TRect T = Row;
    T.Left += 2;
    DrawText(C, Items->Strings(I), -1, T, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    C->Brush()->SetStyle(bsSolid);
  }
}
