#include "DA_ComboBox.h"

#include "DA_ControlInterface.h"
#include "DA_Label.h"
#include "DA_PublishedRows.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "Threads.h"

namespace {
bool Printable(Char Key) { return DA_IsTypedChar(Key); }
// The box's own request to close its list, posted so that the list is not closed inside its
// own selection notification.
constexpr Cardinal CM_DACLOSELIST = CM_BASE + 0x0F00;
}  // namespace

TDA_CustomComboBox::TDA_CustomComboBox(TComponent* AOwner) : TDA_FieldControl(AOwner) {
  FControlStyle -= csFramed;
  SysStateChanged();
}

TDA_CustomComboBox::~TDA_CustomComboBox() { DetachFieldLink(); }

TDA_StringList* TDA_CustomComboBox::ItemValues() {
  if (!FItemValues) FItemValues = std::make_unique<TDA_StringList>();
  return FItemValues.get();
}

// ---------------------------------------------------------------------------------------------
// Values and texts

String TDA_CustomComboBox::GetValue() {
  if (Style() == csDropDown) return Text();
  Integer I = ItemIndex();
  // A simple box's typed text selects no item; it is the value, as in the drop-down style
  // (otherwise leaving the box would write the typed text away as an empty one).
  if (I < 0) return Style() == csSimple ? Text() : String();
  if (FItemValues && I < FItemValues->Count()) return FItemValues->Strings(I);
  return Text();
}

void TDA_CustomComboBox::SetValue(const String& Value) {
  if (Style() == csDropDown) {
    SetComboText(Value);
    return;
  }
  if (Value.empty()) {
    SetItemIndex(-1);
    return;
  }
  if (HasItemValues()) {
    for (Integer I = 0; I < FItemValues->Count(); ++I) {
      if (AnsiCompareStr(FItemValues->Strings(I), Value) != 0) continue;
      if (I < Items()->Count()) {
        SetItemIndex(I);
        return;
      }
      break;
    }
  }
  SetComboText(Value);
}

String TDA_CustomComboBox::GetComboText() {
  if (Style() == csDropDown || Style() == csSimple || Designing()) return Text();
  Integer I = ItemIndex();
  return I >= 0 ? Items()->Strings(I) : String();
}

void TDA_CustomComboBox::SetComboText(const String& Value) {
  if (Value == GetComboText()) return;
  if (Style() != csDropDown) {
    Integer I = Value.empty() ? -1 : Items()->IndexOf(Value);
    SetItemIndex(I);
    if (I >= 0) return;
  }
  if (Style() == csDropDown || Style() == csSimple || Designing()) TCustomComboBox::SetText(Value);
}

void TDA_CustomComboBox::SetItemIndex(Integer Value) {
  if (Value == ItemIndex()) return;
  if (Style() != csSimple && HandleAllocated()) {
    // One repaint for the change instead of one per step of it.
    Perform(WM_SETREDRAW, 0);
    auto Redraw = OnScopeExit([this] {
      Perform(WM_SETREDRAW, 1);
      Invalidate();
    });
    TCustomComboBox::SetItemIndex(Value);
    return;
  }
  TCustomComboBox::SetItemIndex(Value);
}

void TDA_CustomComboBox::Clear() {
  TCustomComboBox::Clear();
  if (FItemValues) FItemValues->Clear();
}

void TDA_CustomComboBox::SetItems(TStrings* Value) {
  TCustomComboBox::SetItems(Value);
  SysDataChange(nullptr);
}

// ---------------------------------------------------------------------------------------------
// State and data

void TDA_CustomComboBox::SetEditReadOnly() {
  if ((Style() == csDropDown || Style() == csSimple) && HandleAllocated())
    TCustomComboBox::SetReadOnly(!FDA_FieldDataLink->Editing());
}

void TDA_CustomComboBox::SysStateChanged() {
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (L->ColorScheme()) {
    TColor C = L->Color();
    if (C != Color()) {
      SetColor(C);
      Invalidate();
    }
  }
  SetEditReadOnly();
  UpdateTabStop();
}

void TDA_CustomComboBox::SysDataChange(TDA_Column* Column) {
  (void)Column;
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (L->ColorScheme()) {
    TColor C = L->Color();
    if (C != Color()) {
      SetColor(C);
      Invalidate();
    }
  }
  SetMaxLength(L->GetFieldMaxLength());
  String T = L->GetFieldText();
  if (GetValue() != T) SetValue(T);
}

void TDA_CustomComboBox::SysUpdateData(TDA_Column* Column) {
  (void)Column;
  FDA_FieldDataLink->SetFieldText(GetValue());
}

bool TDA_CustomComboBox::UserChange() {
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (L->Searching()) {
    L->SetFieldText(GetValue());
    return false;
  }
  if (Style() == csDropDownList && GetValue() == L->GetFieldText()) return false;
  if (!L->Modify()) return false;
  L->SetControlIsModified(true);
  if (Style() == csDropDownList) L->SetFieldText(GetValue());
  return true;
}

// ---------------------------------------------------------------------------------------------
// Notifications, keys, focus

void TDA_CustomComboBox::CNCommand(TWMCommand& Message) {
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (Designing() || ComponentState().Contains(csDestroying)) {
    TCustomComboBox::CNCommand(Message);
    return;
  }
  switch (Message.NotifyCode) {
    case CBN_SELCHANGE:
      if (!L->CanModify()) {
        // The row cannot change: the selection does not count and the list closes (once the
        // notification is over).
        Message.Result = 1;
        if (Style() != csSimple)
          PostMessage(Handle(), CM_DACLOSELIST, 0, 0);
        else
          SysDataChange(nullptr);
        return;
      }
      [[fallthrough]];
    case CBN_EDITCHANGE:
      if (!UserChange()) {
        Message.Result = 1;
        // The row can change, so a choice from the list is still a click (in search mode it
        // filled the search buffer); only the change event waits for a real change.
        if (Message.NotifyCode == CBN_SELCHANGE) Click();
        return;
      }
      TCustomComboBox::CNCommand(Message);
      if (Style() != csDropDownList) L->SetControlIsModified(true);
      return;
    case CBN_CLOSEUP:
      TCustomComboBox::CNCommand(Message);
      if (!L->Editing()) SysDataChange(nullptr);
      return;
    default: TCustomComboBox::CNCommand(Message); return;
  }
}

void TDA_CustomComboBox::ComboWndProc(TMessage& Message, HWND ComboWnd) {
  if (Message.Msg == WM_LBUTTONDOWN && Style() == csSimple && !Designing() &&
      !ComponentState().Contains(csDestroying) && !FDA_FieldDataLink->CanModify())
    return;
  TCustomComboBox::ComboWndProc(Message, ComboWnd);
}

void TDA_CustomComboBox::KeyDown(Word& Key, TShiftState Shift) {
  TCustomComboBox::KeyDown(Key, Shift);
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  // Shift+Insert pastes: like Delete it may start the edit of a browsed row, as in the edit.
  if (Key == VK_BACK || Key == VK_UP || Key == VK_DOWN || Key == VK_DELETE ||
      (Key == VK_INSERT && Shift.Contains(ssShift))) {
    if (!L->Modify() && (Key == VK_UP || Key == VK_DOWN)) Key = 0;
  } else if (Key == VK_ESCAPE) {
    if (L->Searching())
      L->SetFieldText(String());
    else if (TDA_Column* F = L->Field())
      F->Revert();
  }
}

void TDA_CustomComboBox::KeyPress(Char& Key) {
  TCustomComboBox::KeyPress(Key);
  if (Key == 0) return;
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  TDA_Column* F = L->Field();
  if (Printable(Key) && F && !F->IsValidChar(Key)) {
    Beep();
    Key = 0;
    return;
  }
  if (Key == 8 || Key == 22 || Key == 24 || Printable(Key)) {
    L->Modify();  // may start an edit; the read-only edit part refuses the key otherwise
  } else if (Key == VK_ESCAPE) {
    if (Style() != csSimple && DroppedDown()) {
      SetDroppedDown(false);
    } else {
      SysDataChange(nullptr);
      SelectAll();
    }
    Key = 0;
  }
}

void TDA_CustomComboBox::Dispatch(TMessage& Message) {
  // A row that cannot change gives nothing up to a cut, not even to the clipboard: the edit
  // part is only read-only, and a read-only edit still copies what it cuts.
  if (Message.Msg == WM_CUT && !FDA_FieldDataLink->Modify()) return;
  if (Message.Msg == CM_DACLOSELIST) {
    // Closing fires the close notification, which re-reads the value; without an open list
    // the value is re-read here.
    if (DroppedDown())
      SetDroppedDown(false);
    else if (!FDA_FieldDataLink->Editing())
      SysDataChange(nullptr);
    return;
  }
  TDA_FieldControl::Dispatch(Message);
}

void TDA_CustomComboBox::CreateWnd() {
  TCustomComboBox::CreateWnd();
  if (FDA_FieldDataLink && !Focused()) {
    SysStateChanged();
    SysDataChange(nullptr);
  }
}

void TDA_CustomComboBox::CMEnter(TMessage& Message) {
  TCustomComboBox::CMEnter(Message);
  SysDataChange(nullptr);
}

void TDA_CustomComboBox::CMExit(TMessage& Message) {
  {
    // A value the column refuses keeps the focus here, the text selected.
    auto Refused = OnScopeFailure([this] { SelectAll(); });
    FDA_FieldDataLink->UpdateData();
  }
  TCustomComboBox::CMExit(Message);
  SysDataChange(nullptr);
}

void TDA_CustomComboBox::WMSetFocus(TWMSetFocus& Message) {
  TCustomComboBox::WMSetFocus(Message);
  FDA_FieldDataLink->SetFocus();
  SysDataChange(FDA_FieldDataLink->Field());
}

void TDA_CustomComboBox::DAG_SetColor(TColor AColor) {
  if (AColor != Color()) SetColor(AColor);
}

String TDA_CustomComboBox::DAG_GetText() {
  TDA_Column* F = FDA_FieldDataLink->Field();
  if (!F) return String();
  String T = F->GetDisplayText();
  if (Style() == csDropDownList) {
    bool Known = HasItemValues() ? FItemValues->IndexOf(T) >= 0 : Items()->IndexOf(T) >= 0;
    if (!Known) T.clear();
  }
  return T;
}

String TDA_CustomComboBox::DAG_TranslateText(const String& AVal) {
  String T = AVal;
  if (Style() == csDropDownList && !AVal.empty()) {
    if (!HasItemValues()) {
      if (Items()->IndexOf(AVal) < 0) T.clear();
    } else {
      Integer I = FItemValues->IndexOf(AVal);
      T = I >= 0 && I < Items()->Count() ? Items()->Strings(I) : String();
    }
  }
  return T;
}

// ---- Published properties ---------------------------------------------------------------------
// What a form stores of the box: the field controls' binding and restriction rows
// (DA_FieldControl.h) with the frame between them, as stored forms hold them, then the box's
// own. The item texts and the stored values travel as their lines; the events are wired in
// code. ItemHeight is stored only when one was set (otherwise it follows the font), ItemValues
// only when it holds values. The layer's usual rows come last (DA_PublishedRows.h).
MORVELT_PUBLISHED_SPLICED(
    TDA_ComboBox, TDA_ComboBox::BindingRows(),
    Published<&TDA_ComboBox::BorderStyle, &TDA_ComboBox::SetBorderStyle>(u"BorderStyle",
                                                                         u"TBorderStyle")
        .Default(bsSingle),
    Published<&TDA_ComboBox::Ctl3D, &TDA_ComboBox::SetCtl3D>(u"Ctl3D", u"Boolean").Default(true),
    TDA_ComboBox::RestrictionRows(),
    Published<&TDA_ComboBox::Style, &TDA_ComboBox::SetStyle>(u"Style", u"TComboBoxStyle")
        .Default(csDropDown),
    Published<&TDA_ComboBox::DropDownCount, &TDA_ComboBox::SetDropDownCount>(u"DropDownCount",
                                                                             u"Integer")
        .Default(8),
    Published<&TDA_ComboBox::ItemHeight, &TDA_ComboBox::SetItemHeight>(u"ItemHeight", u"Integer")
        .Stored<&TDA_ComboBox::IsItemHeightStored>(),
    Published<&TDA_ComboBox::PubItems, &TDA_ComboBox::SetItems>(u"Items", u"TStrings"),
    Published<&TDA_ComboBox::ItemValues, &TDA_ComboBox::SetItemValues>(u"ItemValues",
                                                                       u"TDA_StringList")
        .Stored<&TDA_ComboBox::HasItemValues>(),
    Published<&TDA_ComboBox::Sorted, &TDA_ComboBox::SetSorted>(u"Sorted", u"Boolean")
        .Default(false),
    DA_PlacementRows(), DA_LookRows<false>())
