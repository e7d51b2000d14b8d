// The data-aware combo box: one column of the current row in a combo box. Its items are the
// texts the user sees; the optional parallel list ItemValues holds the values stored in the
// column (item i stands for value i). Placed on the data grid it tells the grid how a stored
// value shows as item text (IDA_GridWinControl).
#pragma once

#include <memory>

#include "ComboBox.h"
#include "DA_ControlInterface.h"
#include "DA_FieldDataLink.h"
#include "DA_StringList.h"

class TDA_CustomComboBox : public TCustomComboBox, public IDA_GridWinControl {
  MORVELT_CLASS(TDA_CustomComboBox, TCustomComboBox)
public:
  explicit TDA_CustomComboBox(TComponent* AOwner);
  // The field link (and anything else the control owns) is part of the control, made by its
  // constructor: a form stores no children of it.
  void GetChildren(const TGetChildProc&, TComponent*) override {}
  ~TDA_CustomComboBox() override;

  TDA_FieldDataLink* DataLink() const { return FDA_FieldDataLink; }
  TDA_DataSource* DataSource() const { return FDA_FieldDataLink->DataSource(); }
  void SetDataSource(TDA_DataSource* Value) {
    FDA_FieldDataLink->SetDataSource(Value);
    RemakeAutoLabel();
  }
  String DataField() const { return FDA_FieldDataLink->FieldName(); }
  void SetDataField(const String& Value) {
    FDA_FieldDataLink->SetFieldName(Value);
    RemakeAutoLabel();
  }
  // The caption label the box places beside itself (owned).
  TDA_AutoLabel* AutoLabel() const { return FAutoLabel; }
  void RemakeAutoLabel();
  void SetEnabled(bool Value) override;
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

  // The stored values parallel to Items (made on first use).
  TDA_StringList* ItemValues();
  void SetItemValues(TStrings* Value) { ItemValues()->Assign(Value); }
  bool HasItemValues() const { return FItemValues && FItemValues->Count() > 0; }

  // The value the box stands for, and showing one.
  String GetValue();
  void SetValue(const String& Value);
  String GetComboText();
  void SetComboText(const String& Value);

  void Loaded() override;
  void SetItemIndex(Integer Value) override;
  void Clear() override;
  void SetItems(TStrings* Value) override;

  // ---- Virtual operations, in slot order ----------------------------------------------------
  virtual void SysDataChange(TDA_Column* Column);
  virtual void SysStateChanged();
  virtual bool GetReadOnly();
  virtual void SetReadOnly(bool Value);
  virtual void SysUpdateData(TDA_Column* Column);
  virtual bool CanModify();

  // ---- The grid's control interface -------------------------------------------------------
  String DAG_GetText() override;
  String DAG_TranslateText(const String& AVal) override;
  TDA_Column* DAG_DisplayColumn() override { return FDA_FieldDataLink->Field(); }
  void DAG_SetBorderStyle(TBorderStyle AVal) override { SetBorderStyle(AVal); }
  TFont* DAG_GetFont() override { return Font(); }
  void DAG_SetFont(TFont* AFont) override { SetFont(AFont); }
  void DAG_SetColor(TColor AColor) override;
  void DAG_SetVisible(bool AVal) override { SetVisible(AVal); }
  bool DAG_HasActiveChild() override { return DroppedDown(); }
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void BoundsChanged() override { Repaint(); }
  bool CanFocus() const override { return TCustomComboBox::CanFocus(); }
  void SetFocus() override { TCustomComboBox::SetFocus(); }
  void Invalidate() override { TCustomComboBox::Invalidate(); }
  TDA_AutoLabel* DAG_GetAutoLabel() override { return FAutoLabel; }

protected:
  void CreateWnd() override;
  void CNCommand(TWMCommand& Message) override;
  // A press on the simple box's list part counts only where the row can change.
  void ComboWndProc(TMessage& Message, HWND ComboWnd) override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void Dispatch(TMessage& Message) override;
  void CMEnter(TMessage& Message) override;
  void CMExit(TMessage& Message) override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void UpdateTabStop();
  // The edit part is read-only unless the link is editing.
  void SetEditReadOnly();

  TDA_FieldDataLink* FDA_FieldDataLink = nullptr;
  TDA_AutoLabel* FAutoLabel = nullptr;

private:
  // The user changed the text or the selection: false when the framework's change event is
  // not to follow.
  bool UserChange();
  bool Designing() const { return ComponentState().Contains(csDesigning); }
  bool FTabStopAutomation = false;
  std::unique_ptr<TDA_StringList> FItemValues;
};

class TDA_ComboBox : public TDA_CustomComboBox {
  MORVELT_CLASS_PROPS(TDA_ComboBox, TDA_CustomComboBox)
public:
  explicit TDA_ComboBox(TComponent* AOwner) : TDA_CustomComboBox(AOwner) {}
  // The published table's reader: its setter is the data-aware box's, so the getter must belong
  // to this class too.
  TStrings* PubItems() const { return Items(); }
};
