// The masked edit: an edit whose text follows an edit mask (MaskUtils.h). EditText is what the
// control shows (every position, literals in place, the mask's blank in empty positions); Text
// is the data: the characters typed, with the literals when the mask keeps them.
//
// Typing overwrites the position at the caret (literals are skipped, a typed literal jumps past
// its next occurrence), a character the position does not accept is refused with a beep;
// Backspace and Delete pull the rest of the field (up to the next literal) one place left; a
// selection is cleared to blanks. Esc puts back the text the edit had when it was entered
// (Reset). Leaving the edit validates a modified text: a required position left empty raises
// EDBEditError.
#pragma once

#include "Edits.h"
#include "MaskUtils.h"

MORVELT_EXCEPTION(EDBEditError, Exception)

class TCustomMaskEdit : public TCustomEdit {
  MORVELT_CLASS(TCustomMaskEdit, TCustomEdit)
public:
  explicit TCustomMaskEdit(TComponent* AOwner);

  const String& EditMask() const { return FEditMask; }
  void SetEditMask(const String& Value);
  bool IsMasked() const { return !FInfo.Empty(); }
  const TEditMaskInfo& MaskInfo() const { return FInfo; }
  String EditText() const { return Engine().Text(); }
  void SetEditText(const String& Value);
  String GetText() const override;
  void SetText(const String& Value) override;
  // Raises EDBEditError (and keeps the focus here) when the text was modified and a required
  // position is empty.
  virtual void ValidateEdit();
  // Puts back the text the edit was entered with, when it was modified.
  virtual void Reset();

protected:
  // False stops every change by the keyboard or the clipboard (the data-aware edits ask their
  // link here).
  virtual bool EditCanModify() { return true; }
  [[noreturn]] virtual void ValidateError();
  void DoEnter() override;
  void DoExit() override;
  void EditKeyDown(Word Key, TShiftState Shift) override;
  void EditChar(Char Key) override;
  void InsertText(const String& S, bool Typing) override;
  void DoCut() override;
  void DoClear() override;

private:
  // Replaces the whole edit text by one change and puts the caret at Caret.
  void ApplyEdit(const String& NewText, Integer Caret);
  // Blanks the input positions of the selection in Text; returns its start.
  Integer BlankSelection(String& Text) const;
  // Deletes the character at input position I, pulling the rest of its field left.
  void DeleteAt(String& Text, Integer I) const;
  // Types Ch at Pos in Text; false when no position takes it. Pos moves past it.
  bool TypeChar(String& Text, Integer& Pos, Char Ch) const;

  String FEditMask;
  TEditMaskInfo FInfo;
  String FOldValue;
  bool FValidating = false;
  // Where typing last moved the caret over literals (-1: it did not).
  mutable Integer FSkippedTo = -1;
};

class TMaskEdit : public TCustomMaskEdit {
  MORVELT_CLASS(TMaskEdit, TCustomMaskEdit)
public:
  explicit TMaskEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {}
};
