// The data-aware check box: one column of the current row as a check box. A column reads as
// checked when its text equals the checked text, unchecked when it equals the unchecked text,
// grayed otherwise; the texts come from the column's boolean texts or from the box's custom
// values. With DataOffset the box stands for one bit of an integer column or one character of a
// text column; for date/time, blob and array columns it shows whether the column has a value
// and, in search mode, stands for IS NOT NULL and IS NULL.
#pragma once

#include "CheckBox.h"
#include "DA_FieldDataLink.h"
#include "Edits.h"

class TDA_CustomCheckBox : public TCustomCheckBox {
  MORVELT_CLASS(TDA_CustomCheckBox, TCustomCheckBox)
public:
  explicit TDA_CustomCheckBox(TComponent* AOwner);
  // The field link (and anything else the control owns) is part of the control, made by its
  // constructor: a form stores no children of it.
  void GetChildren(const TGetChildProc&, TComponent*) override {}
  ~TDA_CustomCheckBox() override;

  TDA_FieldDataLink* DataLink() const { return FDA_FieldDataLink; }
  TDA_DataSource* DataSource() const { return FDA_FieldDataLink->DataSource(); }
  void SetDataSource(TDA_DataSource* Value) { FDA_FieldDataLink->SetDataSource(Value); }
  String DataField() const { return FDA_FieldDataLink->FieldName(); }
  void SetDataField(const String& Value) { FDA_FieldDataLink->SetFieldName(Value); }
  String ParamName() const { return FDA_FieldDataLink->ParamName(); }
  void SetParamName(const String& Value) { FDA_FieldDataLink->SetParamName(Value); }
  bool SearchWithMask() const { return FDA_FieldDataLink->SearchWithMask(); }
  void SetSearchWithMask(bool Value) { FDA_FieldDataLink->SetSearchWithMask(Value); }
  bool SearchAlways() const { return FDA_FieldDataLink->SearchAlways(); }
  void SetSearchAlways(bool Value) { FDA_FieldDataLink->SetSearchAlways(Value); }
  bool IgnoreColorScheme() const { return FDA_FieldDataLink->IgnoreColorScheme(); }
  void SetIgnoreColorScheme(bool Value) { FDA_FieldDataLink->SetIgnoreColorScheme(Value); }
  bool ReadOnly() { return GetReadOnly(); }
  bool PreventDeleting() const { return FDA_FieldDataLink->ControlPreventsDeleting(); }
  void SetPreventDeleting(bool V) { FDA_FieldDataLink->SetControlPreventsDeleting(V); }
  bool PreventEditing() const { return FDA_FieldDataLink->ControlPreventsEditing(); }
  void SetPreventEditing(bool V) { FDA_FieldDataLink->SetControlPreventsEditing(V); }
  bool PreventInserting() const { return FDA_FieldDataLink->ControlPreventsInserting(); }
  void SetPreventInserting(bool V) { FDA_FieldDataLink->SetControlPreventsInserting(V); }
  bool PreventSearching() const { return FDA_FieldDataLink->ControlPreventsSearching(); }
  void SetPreventSearching(bool V) { FDA_FieldDataLink->SetControlPreventsSearching(V); }
  bool TabStopAutomation() const { return FTabStopAutomation; }
  void SetTabStopAutomation(bool Value);
  bool IsTabStopStored() const { return !FTabStopAutomation && !TabStop(); }

  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  // Whether the user may choose the grayed state (with a nullable column, or a custom grayed
  // text in offset mode); hides the framework's own permission, which follows from it.
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value);
  bool DisplayLabelAsCaption() const { return FDisplayLabelAsCaption; }
  void SetDisplayLabelAsCaption(bool Value);
  Integer DataOffset() const { return FDataOffset; }
  void SetDataOffset(Integer Value);
  String CustomValChecked() const { return FCustomValChecked; }
  void SetCustomValChecked(const String& Value);
  String CustomValUnchecked() const { return FCustomValUnchecked; }
  void SetCustomValUnchecked(const String& Value);
  String CustomValGrayed() const { return FCustomValGrayed; }
  void SetCustomValGrayed(const String& Value);
  // The effective checked and unchecked texts.
  String ValueChecked() const { return FValueChecked; }
  String ValueUnchecked() const { return FValueUncheck; }

  void Loaded() override;

  // ---- Virtual operations, in slot order ----------------------------------------------------
  virtual void SysDataChange(TDA_Column* Column);
  virtual void SysStateChanged();
  virtual bool GetReadOnly();
  virtual void SetReadOnly(bool Value);
  virtual void SysUpdateData(TDA_Column* Column);
  virtual bool CanModify();
  virtual TCheckBoxState GetFieldState();

protected:
  void Toggle() override;
  void CreateParams(TCreateParams& Params) override;
  void KeyPress(Char& Key) override;
  void Dispatch(TMessage& Message) override;
  void CMExit(TMessage& Message) override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void UpdateTabStop();

  TDA_FieldDataLink* FDA_FieldDataLink = nullptr;

private:
  // A date/time, blob or array column: the box says whether it has a value.
  bool NullColumn() const;
  bool Offset() const { return FDataOffset > 0; }
  // The bit of the offset (0 beyond the 64 bits of an integer).
  Int64 OffsetMask() const;
  bool FTabStopAutomation = false;
  TBorderStyle FBorderStyle = bsSingle;
  bool FCtl3D = true;
  bool FAllowGrayed = false;
  bool FDisplayLabelAsCaption = false;
  Integer FDataOffset = 0;
  String FCustomValChecked, FCustomValUnchecked, FCustomValGrayed;
  String FValueChecked = u"T", FValueUncheck = u"F";
};

class TDA_CheckBox : public TDA_CustomCheckBox {
  MORVELT_CLASS_PROPS(TDA_CheckBox, TDA_CustomCheckBox)
public:
  explicit TDA_CheckBox(TComponent* AOwner) : TDA_CustomCheckBox(AOwner) {}
};
