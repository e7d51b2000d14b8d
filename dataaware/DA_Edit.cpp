#include "DA_Edit.h"

#include "DA_ControlInterface.h"
#include "DA_Label.h"
#include "DA_PublishedRows.h"
#include "FormatSettings.h"
#include "Forms.h"
#include "Guards.h"
#include "ImgList.h"
#include "MaskUtils.h"
#include "PublishedProps.h"
#include "Threads.h"

namespace {
// Cut or padded with blanks to exactly Len characters.
String Fit(const String& S, Integer Len) {
  if (Len <= 0) return String();
  String R = S.substr(0, static_cast<size_t>(Len));
  R.resize(static_cast<size_t>(Len), u' ');
  return R;
}

bool Printable(Char Key) { return DA_IsTypedChar(Key); }
}  // namespace

TDA_CustomEdit::TDA_CustomEdit(TComponent* AOwner) : TDA_FieldControl(AOwner) {
  FDA_FieldDataLink->SetOnEditingChanged([this](TDA_DataLink*, TDA_DataSource*) { EditingChanged(); });
  UpdateMask(String());
  EditingChanged();
}

TDA_CustomEdit::~TDA_CustomEdit() { DetachFieldLink(); }

// ---------------------------------------------------------------------------------------------
// Properties

void TDA_CustomEdit::SetDataOffset(Integer Value) {
  if (Value == FDataOffset) return;
  FDataOffset = Value;
  SysStateChanged();
}

void TDA_CustomEdit::SetDataOffsetLen(Integer Value) {
  if (Value == FDataOffsetLen) return;
  FDataOffsetLen = Value;
  SysStateChanged();
}

bool TDA_CustomEdit::EditCanModify() { return FDA_FieldDataLink->Modify(); }

bool TDA_CustomEdit::GetBoundToBuffer() const { return FDA_FieldDataLink->BoundToBuffer(); }

String TDA_CustomEdit::GetBoundText() const {
  if (FDA_FieldDataLink->BoundToBuffer()) return FDA_FieldDataLink->GetFieldText();
  return EditText();
}

bool TDA_CustomEdit::HasFocus() const { return (Focused() && !FLeaving) || FFocused; }

// ---------------------------------------------------------------------------------------------
// State and data

void TDA_CustomEdit::EditingChanged() {
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  bool RO;
  if (!L->Field()) {
    RO = true;
  } else if (L->ReadOnly()) {
    RO = true;
  } else {
    TDA_DatasetState S = L->State();
    // In browse state the edit stays read-only until a keystroke starts an edit
    // (EditCanModify); the state change then clears it before the character goes in.
    RO = S != dssSearch && S != dssEdit && S != dssInsert && !L->IsParamEdit() &&
         !L->SearchAlways();
  }
  TCustomDA_EditButton::SetReadOnly(RO);
}

void TDA_CustomEdit::SysStateChanged() {
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (L->ColorScheme()) {
    TColor C = L->Color();
    if (C != Color()) {
      SetColor(C);
      Invalidate();
    }
  }
  switch (L->GetFieldCharCase()) {
    case ccUpperCase: SetCharCase(ecUpperCase); break;
    case ccLowerCase: SetCharCase(ecLowerCase); break;
    default: SetCharCase(ecNormal); break;
  }
  UpdateMask(String());
  SetMaxLength(L->GetFieldMaxLength());
  EditingChanged();
  UpdateTabStop();
}

void TDA_CustomEdit::UpdateMask(const String& AMask) {
  TRestore<bool> Changing(FMaskChanging, true);
  if (!FDA_FieldDataLink->Field()) {
    SetEditMask(AMask);
    return;
  }
  String Mask = FDA_FieldDataLink->GetFieldEditMask();
  if (Mask == EditMask()) return;
  String Old = Text();
  String OldMask = EditMask();
  SetEditMask(Mask);
  if (!OldMask.empty() || Text() == Old) return;
  // The text typed without a mask goes back in through the mask.
  try {
    SetText(Old);
  } catch (const Exception&) {
    // The mask refuses it as data: shown formatted instead. The layer's masked setter refuses
    // nothing and puts in the very text SetEditMask already made of it (so no change notice
    // runs either): this is for a mask edit whose setter validates.
    SetEngineText(FormatMaskText(Mask, Old));
  }
}

void TDA_CustomEdit::SysDataChange(TDA_Column* Column) {
  (void)Column;
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (L->ColorScheme()) {
    TColor C = L->Color();
    if (C != Color()) {
      SetColor(C);
      Invalidate();
    }
  }
  UpdateMask(String());
  TAlignment A = L->GetFieldAlignment();
  if (A != FAlignment) {
    {
      TRestore<bool> Loading(FLoadingText, true);
      SetEngineText(String());
    }
    FAlignment = A;
    if (ButtonStyle() != ebsNone && PasswordChar() == 0) {
      if (HandleAllocated()) RecreateWnd();
      CheckDrawButton(true);
    }
  }
  String T = L->GetFieldText();
  if (Sliced()) T = Copy(T, FDataOffset, FDataOffsetLen);
  {
    TRestore<bool> Loading(FLoadingText, true);
    if (HasFocus()) {
      if (FOnGetEditText) FOnGetEditText(this, T);
      SetText(T);
    } else {
      if (FOnGetDisplayText) FOnGetDisplayText(this, T);
      SetEngineText(T);
    }
  }
  SetModified(false);
  Invalidate();
}

void TDA_CustomEdit::SysUpdateData(TDA_Column* Column) {
  (void)Column;
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (!L->Field() || !Modified()) return;
  ValidateEdit();
  String T = Text();
  if (FOnSetEditText) FOnSetEditText(this, T);
  if (Sliced()) {
    String Current = L->GetFieldText();
    T = Fit(Copy(Current, 1, FDataOffset - 1), FDataOffset - 1) + Fit(T, FDataOffsetLen) +
        Copy(Current, FDataOffset + FDataOffsetLen);
  }
  // A refused text raises here and stays modified: the next attempt writes it again.
  L->SetFieldText(T);
  SetModified(false);
}

void TDA_CustomEdit::Reset() {
  SysDataChange(nullptr);
  SelectAll();
}

void TDA_CustomEdit::Change() {
  if (!FMaskChanging && !FLoadingText) {
    TDA_FieldDataLink* L = FDA_FieldDataLink;
    if ((!L->DataChanging() && L->NeedToPost()) || L->Searching() || L->IsParamEdit()) {
      L->SetControlIsModified(true);
      SetModified(true);
    }
  }
  TCustomDA_EditButton::Change();
}

// ---------------------------------------------------------------------------------------------
// Keys

void TDA_CustomEdit::KeyDown(Word& Key, TShiftState Shift) {
  bool ButtonKey = (Key == VK_RETURN && Shift.Contains(ssCtrl)) ||
                   (Key == VK_DOWN && Shift.Contains(ssAlt));
  if (ButtonStyle() != ebsNone && ButtonKey) {
    RemovePendingChar();
    TCustomDA_EditButton::KeyDown(Key, Shift);
    if (Key != 0) {
      Key = 0;
      DoEditButtonClick();
    }
    return;
  }
  TCustomDA_EditButton::KeyDown(Key, Shift);
  if ((Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift))) && !EditCanModify())
    Key = 0;
}

void TDA_CustomEdit::KeyPress(Char& Key) {
  TCustomDA_EditButton::KeyPress(Key);
  if (Key == 0) return;
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  TDA_Column* Field = L->Field();
  if (Key == VK_RETURN && ButtonStyle() != ebsNone) {
    Key = 0;
    return;
  }
  if (Field && !L->Searching()) {
    if (Key == u'.' && Field->IsNumeric() && FormatSettings.DecimalSeparator == u',')
      Key = FormatSettings.DecimalSeparator;
    else if (Key == u':' && Field->IsDateTime() && FormatSettings.DateSeparator != u':')
      Key = FormatSettings.TimeSeparator;
  }
  if (Printable(Key)) {
    bool Valid = L->FieldIsValidChar(Key);
    if (FOnIsValidChar) FOnIsValidChar(this, Key, Valid);
    if (!Valid) {
      Beep();
      Key = 0;
      return;
    }
  }
  if (Key == 8 || Key == 22 || Key == 24 || Printable(Key)) {
    if (!EditCanModify()) {
      Key = 0;
      return;
    }
    TDA_CharCase Case = L->GetFieldCharCase();
    if (Printable(Key) && Text().empty() && (Case == ccProperCase || Case == ccFirstUpperCase))
      Key = AnsiUpperCase(String(1, Key))[0];
  } else if (Key == VK_ESCAPE) {
    L->Reset();
    SelectAll();
    Key = 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Messages and focus

void TDA_CustomEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_GOTFOCUS:
      TCustomDA_EditButton::Dispatch(Message);
      SysDataChange(nullptr);
      return;
    case WM_PASTE:
    case WM_CUT:
      if (!EditCanModify()) return;
      break;
    default: break;
  }
  TDA_FieldControl::Dispatch(Message);
}

void TDA_CustomEdit::CreateParams(TCreateParams& Params) {
  TCustomDA_EditButton::CreateParams(Params);
  if (FDA_FieldDataLink) EditingChanged();
}

void TDA_CustomEdit::CheckFocused(bool Value) {
  if (Value == FFocused) return;
  FFocused = Value;
  if (FAlignment != taLeftJustify && !IsMasked()) FDA_FieldDataLink->Reset();
  SysDataChange(FDA_FieldDataLink->Field());
}

void TDA_CustomEdit::CMEnter(TMessage& Message) {
  CheckFocused(true);
  // The edit's own entering selects all with AutoSelect, unless a press placed the caret.
  TCustomDA_EditButton::CMEnter(Message);
}

void TDA_CustomEdit::CMExit(TMessage& Message) {
  {
    // A text the column refuses keeps the focus here, all of it selected.
    auto Refused = OnScopeFailure([this] { SelectAll(); });
    FDA_FieldDataLink->UpdateData();
  }
  {
    TRestore<bool> Leaving(FLeaving, true);
    CheckFocused(false);
    SysDataChange(nullptr);
  }
  TCustomDA_EditButton::CMExit(Message);
  FShowDisplayAfterExit = true;
}

void TDA_CustomEdit::CMFocusChanged(TCMFocusChanged& Message) {
  TCustomDA_EditButton::CMFocusChanged(Message);
  // The form has moved the focus now: the link hands out the display text.
  if (FShowDisplayAfterExit && !Focused()) {
    FShowDisplayAfterExit = false;
    SysDataChange(nullptr);
  }
}

void TDA_CustomEdit::WMSetFocus(TWMSetFocus& Message) {
  TCustomDA_EditButton::WMSetFocus(Message);
  FShowDisplayAfterExit = false;
  FDA_FieldDataLink->SetFocus();
}

void TDA_CustomEdit::DoEditButtonClick() {
  // The typed text reaches the column before the program acts on it.
  FDA_FieldDataLink->SysUpdateData(FDA_FieldDataLink->Field());
  TCustomDA_EditButton::DoEditButtonClick();
}

// ---- Published properties ---------------------------------------------------------------------
// What a form stores of the edit: the field controls' binding and restriction rows
// (DA_FieldControl.h) with the border between them, as stored forms hold them, then the edit's
// own, then the layer's usual rows (DA_PublishedRows.h; the character case and the maximum
// length come from the column, so they are not the form's). The image list is a reference,
// stored by name; the events are wired in code.
MORVELT_PUBLISHED_SPLICED(
    TDA_Edit, TDA_Edit::BindingRows(),
    Published<&TDA_Edit::BorderStyle, &TDA_Edit::SetBorderStyle>(u"BorderStyle", u"TBorderStyle")
        .Default(bsSingle),
    TDA_Edit::RestrictionRows(),
    Published<&TDA_Edit::ButtonStyle, &TDA_Edit::SetButtonStyle>(u"ButtonStyle",
                                                                 u"TDA_EditButtonStyle")
        .Default(ebsNone),
    Published<&TDA_Edit::PubPasswordChar, &TDA_Edit::SetPasswordChar>(u"PasswordChar", u"Char")
        .Default(0),
    Published<&TDA_Edit::DataOffset, &TDA_Edit::SetDataOffset>(u"DataOffset", u"Integer")
        .Default(0),
    Published<&TDA_Edit::DataOffsetLen, &TDA_Edit::SetDataOffsetLen>(u"DataOffsetLen", u"Integer")
        .Default(0),
    Published<&TDA_Edit::AlwaysShowButton, &TDA_Edit::SetAlwaysShowButton>(u"AlwaysShowButton",
                                                                           u"Boolean")
        .Default(false),
    Published<&TDA_Edit::ButtonImageList, &TDA_Edit::SetButtonImageList>(u"ButtonImageList",
                                                                         u"TCustomImageList"),
    Published<&TDA_Edit::ButtonImageIndex, &TDA_Edit::SetButtonImageIndex>(u"ButtonImageIndex",
                                                                           u"Integer")
        .Default(-1),
    Published<&TDA_Edit::ButtonImageIndexDisabled, &TDA_Edit::SetButtonImageIndexDisabled>(
        u"ButtonImageIndexDisabled", u"Integer")
        .Default(-1),
    Published<&TDA_Edit::ButtonImageIndexPressed, &TDA_Edit::SetButtonImageIndexPressed>(
        u"ButtonImageIndexPressed", u"Integer")
        .Default(-1),
    Published<&TDA_Edit::AutoSelect, &TDA_Edit::SetAutoSelect>(u"AutoSelect", u"Boolean")
        .Default(true),
    Published<&TDA_Edit::AutoSize, &TDA_Edit::SetAutoSize>(u"AutoSize", u"Boolean").Default(true),
    Published<&TDA_Edit::HideSelection, &TDA_Edit::SetHideSelection>(u"HideSelection",
                                                                     u"Boolean")
        .Default(true),
    Published<&TDA_Edit::Ctl3D, &TDA_Edit::SetCtl3D>(u"Ctl3D", u"Boolean").Default(true),
    DA_PlacementRows(), DA_LookRows<false>())
