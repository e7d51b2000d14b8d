// The data-aware combo box: one column of the current row in a combo box. Its items are the
// texts the user sees; the optional parallel list ItemValues holds the values stored in the
// column (item i stands for value i). Placed on the data grid it tells the grid how a stored
// value shows as item text (IDA_GridWinControl). In the owner-draw styles the program draws the
// rows (OnDrawItem) and, in csOwnerDrawVariable, sets their heights (OnMeasureItem); those
// styles have no edit part and otherwise count as the drop-down list's "other styles".
#pragma once

#include <memory>

#include "ComboBox.h"
#include "DA_ControlInterface.h"
#include "DA_FieldControl.h"
#include "DA_StringList.h"

class TDA_CustomComboBox : public TDA_FieldControl<TCustomComboBox, true>,
                           public IDA_GridWinControl {
  MORVELT_CLASS(TDA_CustomComboBox, TCustomComboBox)
public:
  explicit TDA_CustomComboBox(TComponent* AOwner);
  // The field link (and anything else the control owns) is part of the control, made by its
  // constructor: a form stores no children of it.
  void GetChildren(const TGetChildProc&, TComponent*) override {}
  ~TDA_CustomComboBox() override;

  // The stored values parallel to Items (made on first use).
  TDA_StringList* ItemValues();
  void SetItemValues(TStrings* Value) { ItemValues()->Assign(Value); }
  bool HasItemValues() const { return FItemValues && FItemValues->Count() > 0; }

  // The value the box stands for, and showing one.
  String GetValue();
  void SetValue(const String& Value);
  String GetComboText();
  void SetComboText(const String& Value);

  void SetItemIndex(Integer Value) override;
  void Clear() override;
  void SetItems(TStrings* Value) override;

  // ---- Virtual operations, in slot order ----------------------------------------------------
  void SysDataChange(TDA_Column* Column) override;
  void SysStateChanged() override;
  void SysUpdateData(TDA_Column* Column) override;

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
  // Both the window's and the grid interface's: placing the box also places its label.
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override {
    TDA_FieldControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  }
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
  void WMSetFocus(TWMSetFocus& Message) override;
  // The edit part is read-only unless the link is editing.
  void SetEditReadOnly();

private:
  // The user changed the text or the selection: false when the framework's change event is
  // not to follow.
  bool UserChange();
  bool Designing() const { return ComponentState().Contains(csDesigning); }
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
