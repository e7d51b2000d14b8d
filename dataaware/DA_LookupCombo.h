// The lookup combo: a read-only edit with a drop-down button that shows and chooses a row of a
// lookup dataset (the dataset of its DataSource). The lookup dataset's key columns are tied to
// columns of a main dataset by the dataset layer's key links (KeyLinks, KeySource): moving the
// lookup dataset's current row is the choice, the dataset layer copies the key into the main
// row, and a change of the main row moves the lookup dataset back. The combo shows the current
// lookup row's display column, drops a grid over the lookup dataset, searches it from typed
// keys, and clears or reverts the choice. It stands on a form or in a data grid's cell.
//
//   TDA_CustomCombo      the control (an edit), implementing the grid-hosted control interface
//   TDA_LookupComboLink  its link to the main dataset (the lookup dataset's KeySource)
//   TDA_LookupList       the built-in drop-down grid (a press on a row closes it); the pop-up
//                        list behaviour and the combo's rules before a row move belong to every
//                        grid, so a grid of the form serves as the list under the same rules
//   TDA_ComboButton      the drop-down button
//
// While dropped down the list lives in a pop-up window of its own (never activated, so the keys
// stay with the combo); closed, it is a hidden child of the combo.
//
// Rules a change must keep, and why:
// - A choice is only a move of the lookup dataset's row; the dataset layer writes the key.
// - Pop-up list mode belongs to the grid (DA_GridPopup.cpp, the only grid file that includes
//   this header), so any grid, the built-in list or a form's grid given as CustomPopup, serves
//   as the list under the same rules; the combo hears of the grid's state, data, ordering and
//   focus-control events, and DoIncSearchKeyPress asks whatever grid is the list. What only the
//   built-in list does (a press on a row closing the list, no hints) stays in TDA_LookupList.
// - Enter or Tab with nothing typed searches nothing and so keeps the chosen row; a text reported
//   not in the list is emptied in the lookup dataset too, so the next key starts a new search.
// - Before a row move the combo counts as read-only also while a key column of the main row is
//   read-only for controls (the link's answer).
// - The platform's controls are all new-style, so the older placement rules are not built; the
//   layer's single-line edit takes the narrowed formatting rectangle without a multi-line style.
// - The combo fills the labels' DA_ControlColumnFinder hook.
#pragma once

#include "Buttons.h"
#include "DA_ControlInterface.h"
#include "DA_FieldDataLink.h"
#include "DA_Grid.h"
#include "Edits.h"
#include "PopupWindow.h"

class TDA_CustomCombo;

enum TDA_PopupAlignment {
  puAuto,
  puLeft,
  puRight,
  puCentered,
  puParentLeft,
  puParentRight,
  puParentCentered
};
MORVELT_ENUM_NAMES(TDA_PopupAlignment, u"puAuto", u"puLeft", u"puRight", u"puCentered",
                   u"puParentLeft", u"puParentRight", u"puParentCentered")
enum TDA_DropDownAlign { daaLeft, daaCentered, daaRight };
MORVELT_ENUM_NAMES(TDA_DropDownAlign, u"daaLeft", u"daaCentered", u"daaRight")

// The combo's link to the main dataset. Its data source is the lookup dataset's KeySource, set
// by the list whenever the list's binding or state changes.
class TDA_LookupComboLink : public TDA_ControlDataLink {
  MORVELT_CLASS(TDA_LookupComboLink, TDA_ControlDataLink)
public:
  explicit TDA_LookupComboLink(TDA_CustomCombo* ACombo);
  TDA_CustomCombo* Combo() const { return FCombo; }
  void DetachCombo() { FCombo = nullptr; }
  // Also read-only while a main-dataset column the key links write is read-only for controls.
  bool GetReadOnly() override;
  void FocusControl(TDA_Column*& Column) override { FocusControlOf(Column); }
  // The combo takes the focus for its display column (or the lookup dataset's ordering
  // column); Column becomes none when it did.
  void FocusControlOf(TDA_Column*& Column);

private:
  TDA_CustomCombo* FCombo;
};

// The drop-down grid of a lookup combo.
class TDA_LookupList : public TDA_CustomGrid {
  MORVELT_CLASS(TDA_LookupList, TDA_CustomGrid)
public:
  explicit TDA_LookupList(TComponent* AOwner);
  ~TDA_LookupList() override;

  // The rows around the current one fetched for a drop-down of ACount rows.
  void ValidateRowsAround(Integer ACount);

protected:
  void Dispatch(TMessage& Message) override;
};

// The drop-down button: a press on it focuses the combo first and toggles the list.
class TDA_ComboButton : public TSpeedButton {
  MORVELT_CLASS(TDA_ComboButton, TSpeedButton)
public:
  explicit TDA_ComboButton(TComponent* AOwner);
  TDA_CustomCombo* Combo() const;

protected:
  void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
  void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
};

class TDA_CustomCombo : public TCustomEdit, public IDA_GridWinControl {
  MORVELT_CLASS(TDA_CustomCombo, TCustomEdit)
public:
  explicit TDA_CustomCombo(TComponent* AOwner);
  ~TDA_CustomCombo() override;
  // Everything the combo owns is made by its constructor: a form stores no children of it.
  void GetChildren(const TGetChildProc&, TComponent*) override {}
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // ---- Binding ---------------------------------------------------------------------------------
  TDA_LookupComboLink* DataLink() const { return FDataLink; }
  // The lookup dataset's data source (the current list's).
  TDA_DataSource* DataSource() const;
  void SetDataSource(TDA_DataSource* Value);
  // The lookup dataset, and its buffered form (none when it is not buffered).
  TDA_Dataset* LookupDataset() const;
  TDA_BDataset* LookupBDataset() const;
  String DisplayField() const { return FDisplayField; }
  void SetDisplayField(const String& Value);
  // The lookup dataset's column whose text shows (DisplayField, else the ordering column of a
  // prepared dataset), or none.
  TDA_Column* LookupDisplayColumn() const;

  // ---- The list ------------------------------------------------------------------------------------
  TDA_LookupList* DefaultPopupList() const { return FDefaultPopupList; }
  TDA_CustomGrid* CustomPopup() const { return FCustomPopup; }
  Integer DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(Integer Value) { FDropDownCount = Value; }
  Integer DropDownWidth() const { return FDropDownWidth; }
  void SetDropDownWidth(Integer Value) { FDropDownWidth = Value; }
  TDA_PopupAlignment PopupAlignment() const { return FPopupAlignment; }
  void SetPopupAlignment(TDA_PopupAlignment Value) { FPopupAlignment = Value; }
  TDA_DropDownAlign DropDownAlign() const;
  void SetDropDownAlign(TDA_DropDownAlign Value);
  TColor PopupColor() const { return FPopupColor; }
  void SetPopupColor(TColor Value) { FPopupColor = Value; }
  TColor PopupFixedColor() const { return FPopupFixedColor; }
  void SetPopupFixedColor(TColor Value) { FPopupFixedColor = Value; }
  bool ListVisible() const;
  // The pop-up window the list shows in while dropped down (made on the first drop-down).
  TPopupWindow* PopupHost() const { return FPopupHost; }
  // Where the last drop-down placed the list (screen coordinates).
  TRect DropDownRect() const { return FDropDownRect; }
  // Rows the last drop-down showed.
  Integer DropDownRows() const { return FDropDownRows; }

  // ---- Behaviour switches --------------------------------------------------------------------
  bool AutoDropDown() const { return FAutoDropDown; }
  void SetAutoDropDown(bool Value) { FAutoDropDown = Value; }
  bool SearchKeyByKey() const { return FSearchKeyByKey; }
  void SetSearchKeyByKey(bool Value) { FSearchKeyByKey = Value; }
  bool SeekNearest() const { return FSeekNearest; }
  void SetSeekNearest(bool Value) { FSeekNearest = Value; }
  bool AllowTimeout() const { return FAllowTimeout; }
  void SetAllowTimeout(bool Value) { FAllowTimeout = Value; }
  bool ClearSelectionOnExit() const { return FClearSelectionOnExit; }
  void SetClearSelectionOnExit(bool Value) { FClearSelectionOnExit = Value; }
  bool ShowButton() const { return FBtnControl->Parent() == this; }
  void SetShowButton(bool Value);
  bool TabStopAutomation() const { return FTabStopAutomation; }
  void SetTabStopAutomation(bool Value);
  bool IsTabStopStored() const { return !FTabStopAutomation && !TabStop(); }
  // The typed search text.
  String SearchText() const { return FSearchText; }
  TWinControl* ButtonPanel() const { return FBtnControl; }
  TDA_ComboButton* Button() const { return FButton; }
  Integer ButtonWidth() const { return ShowButton() ? FBtnControl->Width() : 0; }

  // ---- Forwarded to the link -------------------------------------------------------------------
  bool ReadOnly() { return GetReadOnly(); }
  bool PreventEditing() const { return FDataLink->ControlPreventsEditing(); }
  void SetPreventEditing(bool V) { FDataLink->SetControlPreventsEditing(V); }
  bool PreventInserting() const { return FDataLink->ControlPreventsInserting(); }
  void SetPreventInserting(bool V) { FDataLink->SetControlPreventsInserting(V); }
  bool PreventDeleting() const { return FDataLink->ControlPreventsDeleting(); }
  void SetPreventDeleting(bool V) { FDataLink->SetControlPreventsDeleting(V); }
  bool PreventSearching() const { return FDataLink->ControlPreventsSearching(); }
  void SetPreventSearching(bool V) { FDataLink->SetControlPreventsSearching(V); }
  bool IgnoreColorScheme() const { return FDataLink->IgnoreColorScheme(); }
  void SetIgnoreColorScheme(bool V) { FDataLink->SetIgnoreColorScheme(V); }
  TDA_DataLinkEvent OnPrepareSQL() const { return FDataLink->OnPrepareSQL(); }
  void SetOnPrepareSQL(TDA_DataLinkEvent V) { FDataLink->SetOnPrepareSQL(std::move(V)); }

  // ---- Forwarded to the current list ------------------------------------------------------------
  Integer DefaultRowHeight() const { return GetPopupList()->DefaultRowHeight(); }
  void SetDefaultRowHeight(Integer V) { GetPopupList()->SetDefaultRowHeight(V); }
  bool ColLines() const { return GetPopupList()->ColLines(); }
  void SetColLines(bool V) { GetPopupList()->SetColLines(V); }
  bool RowLines() const { return GetPopupList()->RowLines(); }
  void SetRowLines(bool V) { GetPopupList()->SetRowLines(V); }
  bool FixedColLines() const { return GetPopupList()->FixedColLines(); }
  void SetFixedColLines(bool V) { GetPopupList()->SetFixedColLines(V); }
  bool FixedRowLines() const { return GetPopupList()->FixedRowLines(); }
  void SetFixedRowLines(bool V) { GetPopupList()->SetFixedRowLines(V); }
  bool IndicateOrdering() const { return GetPopupList()->IndicateOrdering(); }
  void SetIndicateOrdering(bool V) { GetPopupList()->SetIndicateOrdering(V); }
  bool IndicateRow() const { return GetPopupList()->IndicateRow(); }
  void SetIndicateRow(bool V) { GetPopupList()->SetIndicateRow(V); }
  bool IndicateSelected() const { return GetPopupList()->IndicateSelected(); }
  void SetIndicateSelected(bool V) { GetPopupList()->SetIndicateSelected(V); }
  bool IndicateTitles() const { return GetPopupList()->IndicateTitles(); }
  void SetIndicateTitles(bool V) { GetPopupList()->SetIndicateTitles(V); }
  TDA_StringList* GridLinks() const { return GetPopupList()->GridLinks(); }
  // Takes the lines trimmed.
  void SetGridLinks(TStrings* Value);
  bool HasGridLinks() const { return GridLinks()->Count() > 0; }
  TDA_GetDisplayTextEvent OnGetDisplayText() const { return FOnGetDisplayText; }
  void SetOnGetDisplayText(TDA_GetDisplayTextEvent Value);

  MORVELT_EVENT(TNotifyEvent, OnDropDown)
  MORVELT_EVENT(TNotifyEvent, OnCloseUp)
  MORVELT_EVENT(TNotifyEvent, OnNotInList)
  MORVELT_EVENT(TNotifyEvent, OnSelectionCleared)

  // The caption label the combo places beside itself (owned).
  TDA_AutoLabel* AutoLabel() const { return FAutoLabel; }
  // A form's stream and a style set the settings; the label object stays the combo's own.
  void SetAutoLabel(TDA_AutoLabel* Value);
  void RemakeAutoLabel();
  void SetEnabled(bool Value) override;

  // ---- Virtual operations, in slot order --------------------------------------------------------
  virtual void SysDataChange(TDA_Column* Column);
  virtual void SysStateChanged();
  virtual bool GetReadOnly();
  virtual void SetReadOnly(bool Value);
  // The key links write the main row: nothing to do here.
  virtual void SysUpdateData(TDA_Column*) {}
  virtual bool CanModify() { return FDataLink->CanModify(); }
  // The built-in list at design time or without a custom popup, else the custom popup.
  virtual TDA_CustomGrid* GetPopupList() const;
  virtual void SetCustomPopup(TDA_CustomGrid* Value);
  virtual void DoDropDown();
  virtual void DoNotInList();
  virtual void DoIncSearchKeyPress(Char& Key);
  // ---- Dynamic operations ---------------------------------------------------------------------
  virtual void DropDown();
  virtual void CloseUp();
  virtual void ClearSelection(bool SetNull);
  using TCustomEdit::ClearSelection;

  // ---- The grid's control interface ------------------------------------------------------------
  String DAG_GetText() override;
  String DAG_TranslateText(const String& AVal) override { return AVal; }
  TDA_Column* DAG_DisplayColumn() override;
  void DAG_SetBorderStyle(TBorderStyle AVal) override { SetBorderStyle(AVal); }
  TFont* DAG_GetFont() override { return Font(); }
  void DAG_SetFont(TFont* AFont) override { Font()->Assign(AFont); }
  void DAG_SetColor(TColor AColor) override { SetColor(AColor); }
  void DAG_SetVisible(bool AVal) override { SetVisible(AVal); }
  bool DAG_HasActiveChild() override { return ListVisible(); }
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void BoundsChanged() override;
  bool CanFocus() const override { return TCustomEdit::CanFocus(); }
  void SetFocus() override { TCustomEdit::SetFocus(); }
  void Invalidate() override { TCustomEdit::Invalidate(); }
  TDA_AutoLabel* DAG_GetAutoLabel() override { return FAutoLabel; }

  // The list (or the grid the combo stands in) takes the key as it would from the keyboard.
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  // A left-button drag from the combo into the open list, handed over as one gesture.
  void MouseDragToGrid(Integer X, Integer Y);

protected:
  void CreateWnd() override;
  void Dispatch(TMessage& Message) override;
  void PaintWindow() override;
  void WMSize(TWMSize& Message) override;
  void WMGetDlgCode(TWMGetDlgCode& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void WMKillFocus(TWMKillFocus& Message) override;
  void PressStarted();
  void WMLButtonDown(TWMMouse& Message) override;
  void WMLButtonDblClk(TWMMouse& Message) override;
  void WMLButtonUp(TWMMouse& Message) override;
  void WMMouseMove(TWMMouse& Message) override;
  void WMWindowPosChanged(TWMWindowPosChanged& Message) override;
  void CNKeyDown(TWMKey& Message) override;
  void CMEnter(TMessage& Message) override;
  void CMExit(TMessage& Message) override;
  void CMCancelMode(TCMCancelMode& Message) override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;

  friend class TDA_CustomGrid;
  friend class TDA_LookupList;
  friend class TDA_ComboButton;

private:
  // The state handler of both links: both lists follow the current list's data source, a
  // focused combo left without one hands the focus to its parent, then SysStateChanged.
  void LinkStateChanged();
  // The edit rectangle left of the button.
  void SetEditRect();
  void ButtonClick();
  // The typed text of an unfinished search is completed as by Tab.
  void CompleteSearch();
  TDA_CustomGrid* ParentGrid() const;
  bool Designing() const { return ComponentState().Contains(csDesigning); }
  bool ListFocused() const;
  void UpdateTabStop();
  void MakeGlyph();

  TDA_LookupComboLink* FDataLink = nullptr;
  TDA_LookupList* FDefaultPopupList = nullptr;
  TDA_CustomGrid* FCustomPopup = nullptr;
  TWinControl* FBtnControl = nullptr;
  TDA_ComboButton* FButton = nullptr;
  TDA_AutoLabel* FAutoLabel = nullptr;
  TPopupWindow* FPopupHost = nullptr;
  String FDisplayField, FSearchText;
  Integer FSearchLevel = 0;
  bool FCanDropDown = true;
  Integer FDropDownCount = 7, FDropDownWidth = 0;
  TDA_PopupAlignment FPopupAlignment = puAuto;
  TColor FPopupColor = clWindow, FPopupFixedColor = clBtnFace;
  bool FAutoDropDown = false, FSearchKeyByKey = true, FSeekNearest = false, FAllowTimeout = true,
       FClearSelectionOnExit = false, FTabStopAutomation = false;
  bool FMouseDown = false;
  TDA_GetDisplayTextEvent FOnGetDisplayText;
  TNotifyEvent FOnDropDown, FOnCloseUp, FOnNotInList, FOnSelectionCleared;
  TRect FDropDownRect{0, 0, 0, 0};
  Integer FDropDownRows = 0;
};

class TDA_LookupCombo : public TDA_CustomCombo {
  MORVELT_CLASS_PROPS(TDA_LookupCombo, TDA_CustomCombo)
public:
  explicit TDA_LookupCombo(TComponent* AOwner) : TDA_CustomCombo(AOwner) {}
};
