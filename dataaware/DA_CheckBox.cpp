#include "DA_CheckBox.h"

#include "DA_ControlInterface.h"
#include "DA_PublishedRows.h"
#include "Guards.h"
#include "PublishedProps.h"

namespace {
// The integer a text stands for; 0 when it is not a number.
Int64 IntegerOf(const String& S) { return StrToInt64Def(Trim(S), 0); }
}  // namespace

TDA_CustomCheckBox::TDA_CustomCheckBox(TComponent* AOwner) : TDA_FieldControl(AOwner) {
  RecreateWnd();  // the border
  SetState(cbGrayed);
}

TDA_CustomCheckBox::~TDA_CustomCheckBox() { DetachFieldLink(); }

// ---------------------------------------------------------------------------------------------
// Properties

void TDA_CustomCheckBox::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  RecreateWnd();
}

void TDA_CustomCheckBox::SetCtl3D(bool Value) {
  if (Value == FCtl3D) return;
  FCtl3D = Value;
  RecreateWnd();
}

void TDA_CustomCheckBox::CreateParams(TCreateParams& Params) {
  TCustomCheckBox::CreateParams(Params);
  Params.Style &= ~WS_BORDER;
  Params.ExStyle &= ~WS_EX_CLIENTEDGE;
  // The layer's controls are the new-style ones: a 3D single border is the client edge.
  if (FBorderStyle == bsSingle) {
    if (FCtl3D)
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      Params.Style |= WS_BORDER;
  }
}

void TDA_CustomCheckBox::SetAllowGrayed(bool Value) {
  if (Value == FAllowGrayed) return;
  FAllowGrayed = Value;
  SysStateChanged();
}

void TDA_CustomCheckBox::SetDisplayLabelAsCaption(bool Value) {
  if (Value == FDisplayLabelAsCaption) return;
  FDisplayLabelAsCaption = Value;
  if (Value) SysStateChanged();
}

void TDA_CustomCheckBox::SetDataOffset(Integer Value) {
  if (Value == FDataOffset) return;
  FDataOffset = Value;
  SysStateChanged();
  SysDataChange(nullptr);
}

void TDA_CustomCheckBox::SetCustomValChecked(const String& Value) {
  if (Value == FCustomValChecked) return;
  FCustomValChecked = Value;
  SysStateChanged();
}

void TDA_CustomCheckBox::SetCustomValUnchecked(const String& Value) {
  if (Value == FCustomValUnchecked) return;
  FCustomValUnchecked = Value;
  SysStateChanged();
}

void TDA_CustomCheckBox::SetCustomValGrayed(const String& Value) {
  if (Value == FCustomValGrayed) return;
  FCustomValGrayed = Value;
  SysStateChanged();
}

bool TDA_CustomCheckBox::NullColumn() const {
  TDA_Column* F = FDA_FieldDataLink->Field();
  return F && (F->IsDateTime() || F->IsBlob() || F->IsArray());
}

bool TDA_CustomCheckBox::CanToggle() const {
  TDA_Column* F = FDA_FieldDataLink->Field();
  return F && (F->IsBoolean() || (Offset() && (F->IsNumeric() || F->IsText())));
}

Int64 TDA_CustomCheckBox::OffsetMask() const {
  if (FDataOffset < 1 || FDataOffset > 64) return 0;
  return static_cast<Int64>(static_cast<UInt64>(1) << (FDataOffset - 1));
}

// ---------------------------------------------------------------------------------------------
// State and data

void TDA_CustomCheckBox::SysStateChanged() {
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  TDA_Column* F = L->Field();
  FValueChecked = F ? F->GetBooleanTrue() : String(u"T");
  FValueUncheck = F ? F->GetBooleanFalse() : String(u"F");
  if (!FCustomValChecked.empty()) FValueChecked = FCustomValChecked;
  if (!FCustomValUnchecked.empty()) FValueUncheck = FCustomValUnchecked;
  if (L->ColorScheme()) {
    TColor C = L->Color();
    if (C != Color()) {
      SetColor(C);
      Invalidate();
    }
  }
  TCustomCheckBox::SetAllowGrayed(
      L->State() == dssSearch ||
      (FAllowGrayed && F && (F->IsNullable() || (Offset() && !FCustomValGrayed.empty()))));
  if (FDisplayLabelAsCaption && F) SetCaption(F->GetDisplayLabel());
  UpdateTabStop();
}

TCheckBoxState TDA_CustomCheckBox::GetFieldState() {
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  TDA_Column* F = L->Field();
  if (!F) return cbGrayed;
  if (NullColumn()) {
    if (L->Searching()) {
      String B = L->SearchBuffer();
      if (B == u"IS NULL") return cbUnchecked;
      if (B == u"IS NOT NULL") return cbChecked;
      return cbGrayed;
    }
    return F->IsNull() ? cbUnchecked : cbChecked;
  }
  String T = L->GetFieldText();
  if (Offset()) {
    if (F->IsNumeric())
      T = (IntegerOf(T) & OffsetMask()) != 0 ? FValueChecked : FValueUncheck;
    else if (F->IsText())
      T = Copy(T, FDataOffset, 1);
  }
  if (T == FValueChecked) return cbChecked;
  if (T == FValueUncheck) return cbUnchecked;
  return cbGrayed;
}

void TDA_CustomCheckBox::SysDataChange(TDA_Column* Column) {
  (void)Column;
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (L->ColorScheme()) {
    TColor C = L->Color();
    if (C != Color()) {
      SetColor(C);
      Invalidate();
    }
  }
  SetState(GetFieldState());
}

void TDA_CustomCheckBox::SysUpdateData(TDA_Column* Column) {
  (void)Column;
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  TDA_Column* F = L->Field();
  if (!F) return;
  if (NullColumn()) {
    if (!L->Searching()) return;
    switch (State()) {
      case cbUnchecked: L->SetFieldText(u"IS NULL"); break;
      case cbChecked: L->SetFieldText(u"IS NOT NULL"); break;
      default: L->SetFieldText(String()); break;
    }
    return;
  }
  String T = State() == cbGrayed ? String() : State() == cbChecked ? FValueChecked : FValueUncheck;
  if (Offset() && F->IsNumeric()) {
    Int64 Value = IntegerOf(F->AsString());
    // Unchecking clears the bit whatever it was (a flip would set a clear bit again).
    Value = State() == cbChecked ? (Value | OffsetMask()) : (Value & ~OffsetMask());
    T = IntToStr(Value);
  } else if (Offset() && F->IsText()) {
    if (T.empty()) T = u" ";
    String Current = F->AsString();
    String Head = Copy(Current, 1, FDataOffset - 1);
    Head.resize(static_cast<size_t>(FDataOffset - 1), u' ');
    T = Head + T.substr(0, 1) + Copy(Current, FDataOffset + 1);
  }
  L->SetFieldText(T);
}

void TDA_CustomCheckBox::Toggle() {
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (!CanToggle() || !L->Modify()) return;
  TCustomCheckBox::Toggle();
  L->SetControlIsModified(true);
  if (Offset()) L->UpdateData();
}

// ---------------------------------------------------------------------------------------------
// Keys, focus and messages

void TDA_CustomCheckBox::KeyPress(Char& Key) {
  TCustomCheckBox::KeyPress(Key);
  TDA_FieldDataLink* L = FDA_FieldDataLink;
  if (Key == 8 || Key == u' ') {
    // Only where the box stands for the column (or for its criterion while searching): a box on
    // any other column shows it grayed, and writing that state on exit would clear the value.
    if ((CanToggle() || (NullColumn() && L->Searching())) && L->Modify())
      L->SetControlIsModified(true);
  } else if (Key == VK_ESCAPE) {
    SysDataChange(nullptr);
    // The box shows the column again: nothing is left to write. Kept, the mark would write the
    // re-read state on exit, and a text the box shows grayed would be cleared.
    if (L->ControlIsModified()) L->SetControlIsModified(false);
  }
}

void TDA_CustomCheckBox::CMExit(TMessage& Message) {
  // A value the column refuses raises here: the box keeps the focus.
  FDA_FieldDataLink->UpdateData();
  TCustomCheckBox::CMExit(Message);
}

void TDA_CustomCheckBox::WMSetFocus(TWMSetFocus& Message) {
  TCustomCheckBox::WMSetFocus(Message);
  FDA_FieldDataLink->SetFocus();
}

// ---- Published properties ---------------------------------------------------------------------
// What a form stores of the box: the field controls' binding and restriction rows
// (DA_FieldControl.h) with the frame between them, as stored forms hold them, then the box's
// own, then the layer's usual rows (DA_PublishedRows.h; a new box takes its parent's colour).
// The events are wired in code.
MORVELT_PUBLISHED_SPLICED(
    TDA_CheckBox, TDA_CheckBox::BindingRows(),
    Published<&TDA_CheckBox::BorderStyle, &TDA_CheckBox::SetBorderStyle>(u"BorderStyle",
                                                                         u"TBorderStyle")
        .Default(bsSingle),
    Published<&TDA_CheckBox::Ctl3D, &TDA_CheckBox::SetCtl3D>(u"Ctl3D", u"Boolean").Default(true),
    TDA_CheckBox::RestrictionRows(),
    Published<&TDA_CheckBox::Alignment, &TDA_CheckBox::SetAlignment>(u"Alignment",
                                                                     u"TAlignment")
        .Default(taRightJustify),
    Published<&TDA_CheckBox::Caption, &TDA_CheckBox::SetCaption>(u"Caption", u"TCaption"),
    Published<&TDA_CheckBox::AllowGrayed, &TDA_CheckBox::SetAllowGrayed>(u"AllowGrayed",
                                                                         u"Boolean")
        .Default(false),
    Published<&TDA_CheckBox::DisplayLabelAsCaption, &TDA_CheckBox::SetDisplayLabelAsCaption>(
        u"DisplayLabelAsCaption", u"Boolean")
        .Default(false),
    Published<&TDA_CheckBox::DataOffset, &TDA_CheckBox::SetDataOffset>(u"DataOffset",
                                                                       u"Integer")
        .Default(0),
    Published<&TDA_CheckBox::CustomValChecked, &TDA_CheckBox::SetCustomValChecked>(
        u"CustomValChecked", u"String"),
    Published<&TDA_CheckBox::CustomValUnchecked, &TDA_CheckBox::SetCustomValUnchecked>(
        u"CustomValUnchecked", u"String"),
    Published<&TDA_CheckBox::CustomValGrayed, &TDA_CheckBox::SetCustomValGrayed>(
        u"CustomValGrayed", u"String"),
    DA_PlacementRows(), DA_LookRows<true>())
