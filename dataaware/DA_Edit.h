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
#include "DA_FieldControl.h"

using TDA_TextEvent = TEvent<void(TObject* Sender, String& Text)>;
using TDA_IsValidCharEvent = TEvent<void(TObject* Sender, Char& Key, bool& Valid)>;

class TDA_CustomEdit : public TDA_FieldControl<TCustomDA_EditButton, true> {
  MORVELT_CLASS(TDA_CustomEdit, TCustomDA_EditButton)
public:
  explicit TDA_CustomEdit(TComponent* AOwner);
  // The field link (and anything else the control owns) is part of the control, made by its
  // constructor: a form stores no children of it.
  void GetChildren(const TGetChildProc&, TComponent*) override {}
  ~TDA_CustomEdit() override;

  // ---- A slice of the column's text ---------------------------------------------------------
  Integer DataOffset() const { return FDataOffset; }
  void SetDataOffset(Integer Value);
  Integer DataOffsetLen() const { return FDataOffsetLen; }
  void SetDataOffsetLen(Integer Value);

  // Between entering and leaving.
  bool IsFocused() const { return FFocused; }
  void Reset() override;

  MORVELT_EVENT(TDA_TextEvent, OnGetDisplayText)
  MORVELT_EVENT(TDA_TextEvent, OnGetEditText)
  MORVELT_EVENT(TDA_TextEvent, OnSetEditText)
  MORVELT_EVENT(TDA_IsValidCharEvent, OnIsValidChar)

  // ---- Virtual operations, in slot order ----------------------------------------------------
  void SysDataChange(TDA_Column* Column) override;
  void SysStateChanged() override;
  void SysUpdateData(TDA_Column* Column) override;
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
  void WMSetFocus(TWMSetFocus& Message) override;
  void CheckFocused(bool Value);

  bool FFocused = false;
  bool FMaskChanging = false;

private:
  bool Sliced() const { return FDataOffset >= 1 && FDataOffsetLen >= 1; }
  // The edit counts as focused: the window focus (not while it is being left) or FFocused.
  bool HasFocus() const;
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
