// The data-aware memo: the text of one column (typically a text blob) or input parameter in a
// multi-line edit. The field data link does the binding, the read-only and colour rules and the
// write-back; the memo adds deferred loading: a blob's text is read only with AutoDisplay, when
// it is fetched already, or when the user asks (Enter, a double click, or the first key while
// the row can be changed). Until then the memo shows the link's short field text and ignores
// typing.
#pragma once

#include "DA_FieldDataLink.h"
#include "DA_Label.h"
#include "Edits.h"

class TDA_CustomMemo : public TCustomMemo {
  MORVELT_CLASS(TDA_CustomMemo, TCustomMemo)
public:
  explicit TDA_CustomMemo(TComponent* AOwner);
  // The field link and the automatic label are part of the memo, made by its constructor: a
  // form stores no children of it.
  void GetChildren(const TGetChildProc&, TComponent*) override {}
  ~TDA_CustomMemo() override;

  TDA_FieldDataLink* DataLink() const { return FDA_FieldDataLink; }
  TDA_AutoLabel* AutoLabel() const { return FAutoLabel; }

  // ---- Binding (kept by the link) ----------------------------------------------------------
  TDA_DataSource* DataSource() const { return FDA_FieldDataLink->DataSource(); }
  void SetDataSource(TDA_DataSource* Value);
  String DataField() const { return FDA_FieldDataLink->FieldName(); }
  void SetDataField(const String& Value);
  String ParamName() const { return FDA_FieldDataLink->ParamName(); }
  void SetParamName(const String& Value) { FDA_FieldDataLink->SetParamName(Value); }
  bool SearchWithMask() const { return FDA_FieldDataLink->SearchWithMask(); }
  void SetSearchWithMask(bool Value) { FDA_FieldDataLink->SetSearchWithMask(Value); }
  bool SearchAlways() const { return FDA_FieldDataLink->SearchAlways(); }
  void SetSearchAlways(bool Value) { FDA_FieldDataLink->SetSearchAlways(Value); }
  bool IgnoreColorScheme() const { return FDA_FieldDataLink->IgnoreColorScheme(); }
  void SetIgnoreColorScheme(bool Value) { FDA_FieldDataLink->SetIgnoreColorScheme(Value); }
  const TDA_DataLinkEvent& OnPrepareSQL() const { return FDA_FieldDataLink->OnPrepareSQL(); }
  void SetOnPrepareSQL(TDA_DataLinkEvent Value) { FDA_FieldDataLink->SetOnPrepareSQL(Value); }
  TDA_Column* Field() const { return FDA_FieldDataLink->Field(); }

  // ---- The control's own restrictions (the link's control flags) --------------------------
  // The data-aware ReadOnly; the memo window's own read-only state follows the data
  // (EditingChanged).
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

  // ---- Loading ------------------------------------------------------------------------------
  // Enter inserts a line break; off, Enter is swallowed.
  bool AllowCRLF() const { return FAllowCRLF; }
  void SetAllowCRLF(bool Value) { FAllowCRLF = Value; }
  // Load a blob's text at once on every data change.
  bool AutoDisplay() const { return FAutoDisplay; }
  void SetAutoDisplay(bool Value);
  // The lines hold the column's full text.
  bool MemoLoaded() const { return FMemoLoaded; }
  void LoadMemo();

  void Loaded() override;
  void RemakeAutoLabel();
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void SetEnabled(bool Value) override;

  // ---- Virtual operations, in slot order ----------------------------------------------------
  virtual void SysDataChange(TDA_Column* Column);
  virtual void SysStateChanged();
  virtual bool GetReadOnly();
  virtual void SetReadOnly(bool Value);
  virtual void SysUpdateData(TDA_Column* Column);
  virtual bool CanModify();
  virtual void EditingChanged();

protected:
  void Change() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void Dispatch(TMessage& Message) override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void CMExit(TMessage& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void WMLButtonDblClk(TWMMouse& Message) override;
  void UpdateTabStop();

  TDA_FieldDataLink* FDA_FieldDataLink = nullptr;
  TDA_AutoLabel* FAutoLabel = nullptr;

private:
  // The text of Lines := the link's field text, when it differs.
  void ShowFieldText();
  bool FTabStopAutomation = false;
  bool FAllowCRLF = true;
  bool FAutoDisplay = true;
  bool FMemoLoaded = false;
  // While above zero, text changes are the memo's own, not the user's.
  Integer FIgnoreChangeLevel = 0;
};

class TDA_Memo : public TDA_CustomMemo {
  MORVELT_CLASS_PROPS(TDA_Memo, TDA_CustomMemo)
public:
  explicit TDA_Memo(TComponent* AOwner) : TDA_CustomMemo(AOwner) {}
};
