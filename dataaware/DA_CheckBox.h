// The data-aware check box: one column of the current row as a check box. A column reads as
// checked when its text equals the checked text, unchecked when it equals the unchecked text,
// grayed otherwise; the texts come from the column's boolean texts or from the box's custom
// values. With DataOffset the box stands for one bit of an integer column or one character of a
// text column; for date/time, blob and array columns it shows whether the column has a value
// and, in search mode, stands for IS NOT NULL and IS NULL.
#pragma once

#include "CheckBox.h"
#include "DA_FieldControl.h"
#include "Edits.h"

class TDA_CustomCheckBox : public TDA_FieldControl<TCustomCheckBox, false> {
  MORVELT_CLASS(TDA_CustomCheckBox, TCustomCheckBox)
public:
  explicit TDA_CustomCheckBox(TComponent* AOwner);
  // The field link (and anything else the control owns) is part of the control, made by its
  // constructor: a form stores no children of it.
  void GetChildren(const TGetChildProc&, TComponent*) override {}
  ~TDA_CustomCheckBox() override;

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

  // ---- Virtual operations, in slot order ----------------------------------------------------
  void SysDataChange(TDA_Column* Column) override;
  void SysStateChanged() override;
  void SysUpdateData(TDA_Column* Column) override;
  virtual TCheckBoxState GetFieldState();

protected:
  void Toggle() override;
  void CreateParams(TCreateParams& Params) override;
  void KeyPress(Char& Key) override;
  void CMExit(TMessage& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;

private:
  // A date/time, blob or array column: the box says whether it has a value.
  bool NullColumn() const;
  // The user may change the box: a boolean column, or a bit or character of the column.
  bool CanToggle() const;
  bool Offset() const { return FDataOffset > 0; }
  // The bit of the offset (0 beyond the 64 bits of an integer).
  Int64 OffsetMask() const;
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
