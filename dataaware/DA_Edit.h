// The data-aware edit box: one column of a dataset's current row (or one input parameter of its
// statement) in a masked single-line edit with an optional built-in button. The field data link
// does the binding, the read-only and colour rules and the write-back; the edit adds what is
// particular to typing into a text box: the column's mask, character case and length, the
// decimal and time separators, the valid-character filter, Esc to undo, the binding to a slice
// of the column's text (DataOffset, DataOffsetLen) and the display text shown without the focus.
//
// The write-back road: the first change marks the link modified; leaving the edit (or pressing
// its button) asks the link to update, which calls SysUpdateData here; the text goes to the
// column (or the search buffer). A text the column refuses keeps the focus in the edit.
#pragma once

#include "DA_EditButton.h"
#include "DA_FieldDataLink.h"
#include "DA_Label.h"

using TDA_TextEvent = TEvent<void(TObject* Sender, String& Text)>;
using TDA_IsValidCharEvent = TEvent<void(TObject* Sender, Char& Key, bool& Valid)>;

class TDA_CustomEdit : public TCustomDA_EditButton {
  MORVELT_CLASS(TDA_CustomEdit, TCustomDA_EditButton)
public:
  explicit TDA_CustomEdit(TComponent* AOwner);
  // The field link (and anything else the control owns) is part of the control, made by its
  // constructor: a form stores no children of it.
  void GetChildren(const TGetChildProc&, TComponent*) override {}
  ~TDA_CustomEdit() override;

  TDA_FieldDataLink* DataLink() const { return FDA_FieldDataLink; }
  // The caption label the edit places beside itself (owned).
  TDA_AutoLabel* AutoLabel() const { return FAutoLabel; }
  // Re-places the automatic label once it was made (or while designing).
  void RemakeAutoLabel();
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void SetEnabled(bool Value) override;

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

  // ---- The control's own restrictions (the link's control flags) --------------------------
  // The data-aware ReadOnly; the edit window's own read-only state follows the data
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

  // ---- A slice of the column's text ---------------------------------------------------------
  Integer DataOffset() const { return FDataOffset; }
  void SetDataOffset(Integer Value);
  Integer DataOffsetLen() const { return FDataOffsetLen; }
  void SetDataOffsetLen(Integer Value);

  // Between entering and leaving.
  bool IsFocused() const { return FFocused; }
  void Loaded() override;
  void Reset() override;

  MORVELT_EVENT(TDA_TextEvent, OnGetDisplayText)
  MORVELT_EVENT(TDA_TextEvent, OnGetEditText)
  MORVELT_EVENT(TDA_TextEvent, OnSetEditText)
  MORVELT_EVENT(TDA_IsValidCharEvent, OnIsValidChar)

  // ---- Virtual operations, in slot order ----------------------------------------------------
  virtual void SysDataChange(TDA_Column* Column);
  virtual void SysStateChanged();
  virtual bool GetReadOnly();
  virtual void SetReadOnly(bool Value);
  virtual void SysUpdateData(TDA_Column* Column);
  virtual bool CanModify();
  virtual void EditingChanged();
  virtual void UpdateMask(const String& AMask);

protected:
  bool EditCanModify() override;
  bool GetBoundToBuffer() const override;
  String GetBoundText() const override;
  void DoEditButtonClick() override;
  void Change() override;
  void KeyDown(Word& Key, TShiftState Shift) override;
  void KeyPress(Char& Key) override;
  void Dispatch(TMessage& Message) override;
  void CreateParams(TCreateParams& Params) override;
  void CMEnter(TMessage& Message) override;
  void CMExit(TMessage& Message) override;
  void CMFocusChanged(TCMFocusChanged& Message) override;
  void CMEnabledChanged(TCMEnabledChanged& Message) override;
  void WMSetFocus(TWMSetFocus& Message) override;
  void CheckFocused(bool Value);
  void UpdateTabStop();

  TDA_FieldDataLink* FDA_FieldDataLink = nullptr;
  TDA_AutoLabel* FAutoLabel = nullptr;
  bool FFocused = false;
  bool FMaskChanging = false;

private:
  bool Sliced() const { return FDataOffset >= 1 && FDataOffsetLen >= 1; }
  // The edit counts as focused: the window focus (not while it is being left) or FFocused.
  bool HasFocus() const;
  bool FTabStopAutomation = false;
  Integer FDataOffset = 0;
  Integer FDataOffsetLen = 0;
  // Set while the edit loads its text from the column: that is no change by the user.
  bool FLoadingText = false;
  // Set while the edit is left; the form moves the focus afterwards, and only then does the
  // link hand out the display text.
  bool FLeaving = false;
  bool FShowDisplayAfterExit = false;
  TDA_TextEvent FOnGetDisplayText, FOnGetEditText, FOnSetEditText;
  TDA_IsValidCharEvent FOnIsValidChar;
};

class TDA_Edit : public TDA_CustomEdit {
  MORVELT_CLASS_PROPS(TDA_Edit, TDA_CustomEdit)
public:
  explicit TDA_Edit(TComponent* AOwner) : TDA_CustomEdit(AOwner) {}
  // The published table's reader: its setter is this class's (the button edit's), so the getter
  // must belong to it too.
  Char PubPasswordChar() const { return PasswordChar(); }
};
