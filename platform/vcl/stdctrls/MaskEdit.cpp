/*
 * Keeps the edit engine's text in the mask's shape. Every keyboard or clipboard change builds the
 * whole new text in a copy, through BlankSelection, DeleteAt or TypeChar, and ApplyEdit writes it
 * back as one replacement. FOldValue holds the text at entry for Reset, and FSkippedTo links one
 * TypeChar call to the next.
 */
#include "MaskEdit.h"

#include "Clipbrd.h"
#include "Guards.h"
#include "StdCtrlsConsts.h"
#include "Threads.h"

TCustomMaskEdit::TCustomMaskEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

void TCustomMaskEdit::SetEditMask(const String& Value) {
  if (Value == FEditMask) return;
  // Read before FInfo changes, so the text is taken in the old mask's data form and then refitted
  // to the new one.
  String Old = GetText();
  FEditMask = Value;
  FInfo = TEditMaskInfo(Value);
  SetMaxLength(IsMasked() ? FInfo.Count() : 0);
  if (IsMasked())
    SetEngineText(FInfo.SaveLiterals() ? FInfo.PadInputLiterals(Old, FInfo.Blank())
                                       : FInfo.AddFormat(Old, FInfo.Blank()));
  else
    SetEngineText(Old);
  // The refitted text becomes the one Reset puts back.
  FOldValue = EditText();
}

void TCustomMaskEdit::SetEditText(const String& Value) {
  SetEngineText(IsMasked() ? FInfo.PadInputLiterals(Value, FInfo.Blank()) : Value);
  FOldValue = EditText();
}

String TCustomMaskEdit::GetText() const {
  if (!IsMasked()) return TEditControl::GetText();
  // RemoveFormat yields the typed characters; a mask that keeps literals gets them back, with
  // spaces in the empty positions.
  String Data = FInfo.RemoveFormat(EditText());
  return FInfo.SaveLiterals() ? FInfo.AddFormat(Data, u' ') : Data;
}

void TCustomMaskEdit::SetText(const String& Value) {
  if (!IsMasked()) {
    TEditControl::SetText(Value);
    return;
  }
  SetEditText(FInfo.SaveLiterals() ? FInfo.PadInputLiterals(Value, FInfo.Blank())
                                   : FInfo.AddFormat(Value, FInfo.Blank()));
}

void TCustomMaskEdit::ValidateEdit() {
  // Only a text the user changed is checked: an untouched empty date can be left.
  if (!IsMasked() || !Modified()) return;
  // A negative result means no required position is empty.
  Integer Missing = FInfo.FirstMissing(EditText());
  if (Missing < 0) return;
  // While FValidating is set, DoEnter leaves FOldValue alone, so taking the focus back here keeps
  // the text Reset restores.
  if (!FValidating && !Focused() && CanFocus()) {
    TRestore<bool> Guard(FValidating, true);
    SetFocus();
  }
  SetSelStart(Missing);
  ValidateError();
}

void TCustomMaskEdit::ValidateError() {
  Beep();
  throw EDBEditError(SMaskEditErr);
}

void TCustomMaskEdit::Reset() {
  if (!Modified()) return;
  SetEngineText(FOldValue);
  SetModified(false);
}

void TCustomMaskEdit::DoEnter() {
  if (IsMasked() && !FValidating) FOldValue = EditText();
  TEditControl::DoEnter();
}

void TCustomMaskEdit::DoExit() {
  if (IsMasked()) ValidateEdit();
  TEditControl::DoExit();
}

// ---------------------------------------------------------------------------------------------
// Keys

void TCustomMaskEdit::ApplyEdit(const String& NewText, Integer Caret) {
  TEditEngine& E = EngineRef();
  if (NewText != E.Text()) {
    // The changed span as one replacement, so the undo and the change event see one change.
    const String& Old = E.Text();
    Integer A = 0;
    Integer N = static_cast<Integer>(std::min(Old.size(), NewText.size()));
    while (A < N && Old[A] == NewText[A]) ++A;
    Integer B = static_cast<Integer>(Old.size()), C = static_cast<Integer>(NewText.size());
    while (B > A && C > A && Old[B - 1] == NewText[C - 1]) --B, --C;
    E.SetSel(A, B);
    E.ReplaceSel(NewText.substr(A, C - A), false, false);
  }
  E.MoveCaret(Caret, false);
  CaretChanged();
}

Integer TCustomMaskEdit::BlankSelection(String& Text) const {
  Integer A = Engine().SelStart(), B = Engine().SelEnd();
  // Literals in the selection stay; positions past the mask's count are not touched.
  for (Integer I = A; I < B && I < FInfo.Count(); ++I)
    if (!FInfo.IsLiteral(I)) Text[I] = FInfo.Blank();
  return A;
}

void TCustomMaskEdit::DeleteAt(String& Text, Integer I) const {
  // Example: mask "99-99", text "12-34", I=0: End stops at the literal at 2, Text[0] takes "2" and
  // Text[1] is blanked, giving "2_-34".
  Integer End = I;
  while (End < FInfo.Count() && !FInfo.IsLiteral(End)) ++End;
  for (Integer K = I; K + 1 < End; ++K) Text[K] = Text[K + 1];
  if (End > I) Text[End - 1] = FInfo.Blank();
}

bool TCustomMaskEdit::TypeChar(String& Text, Integer& Pos, Char Ch) const {
  // NextInput skips literals to the next input position at or after Pos.
  Integer I = FInfo.NextInput(Pos);
  if (I < FInfo.Count() && FInfo.Accepts(I, Ch)) {
    Text[I] = FInfo.Convert(I, Ch);
    Integer Next = FInfo.NextInput(I + 1);
    // Past the last input position the caret goes just after the typed one.
    Pos = Next < FInfo.Count() ? Next : I + 1;
    // Example: mask "99.99", typing at I=1 gives Next=3, so Pos=3 and FSkippedTo=3; a '.' typed
    // next, not taken at 3, matches the literal at 2, and Pos stays.
    FSkippedTo = Pos > I + 1 ? Pos : -1;
    return true;
  }
  // A literal typed right after typing moved over it is that literal: the caret stays (else a
  // pasted "31.12.2026" would jump a whole field at each separator). Once only: a second one
  // jumps as any other.
  if (Pos == FSkippedTo) {
    FSkippedTo = -1;
    // Walks back only over the run of literals just skipped.
    for (Integer J = Pos - 1; J >= 0 && J < FInfo.Count() && FInfo.IsLiteral(J); --J)
      if (FInfo.Position(J).Literal == Ch) return true;
  }
  FSkippedTo = -1;
  // Any other literal typed jumps past its next occurrence.
  for (Integer J = Pos; J < FInfo.Count(); ++J) {
    if (FInfo.IsLiteral(J) && FInfo.Position(J).Literal == Ch) {
      Pos = J + 1;
      return true;
    }
  }
  return false;
}

void TCustomMaskEdit::EditKeyDown(Word Key, TShiftState Shift) {
  // Only a plain Delete is handled here; with Shift the key goes to the base edit.
  if (IsMasked() && Key == VK_DELETE && !Shift.Contains(ssShift)) {
    if (ReadOnly() || !EditCanModify()) return;
    String T = EditText();
    Integer Caret;
    if (Engine().SelLength() > 0) {
      Caret = BlankSelection(T);
    } else {
      // Deletes at the first input position at or after the caret; none left does nothing.
      Caret = FInfo.NextInput(Engine().Caret());
      if (Caret >= FInfo.Count()) return;
      DeleteAt(T, Caret);
    }
    ApplyEdit(T, Caret);
    return;
  }
  TEditControl::EditKeyDown(Key, Shift);
}

void TCustomMaskEdit::EditChar(Char Key) {
  if (!IsMasked()) {
    TEditControl::EditChar(Key);
    return;
  }
  switch (Key) {
    // Esc.
    case 27: Reset(); return;
    // Backspace deletes the input position before the caret; a negative PrevInput means there is
    // none.
    case 8: {
      if (ReadOnly() || !EditCanModify()) return;
      String T = EditText();
      Integer Caret;
      if (Engine().SelLength() > 0) {
        Caret = BlankSelection(T);
      } else {
        Caret = FInfo.PrevInput(Engine().Caret());
        if (Caret < 0) return;
        DeleteAt(T, Caret);
      }
      ApplyEdit(T, Caret);
      return;
    }
    case 127:
    case 13:
    case 10:
    // These keys have no effect on a masked text.
    case 9: return;
    default: break;
  }
  if (Key < 32) {
    TEditControl::EditChar(Key);  // the clipboard and select-all keys
    return;
  }
  if (ReadOnly() || !EditCanModify()) return;
  String T = EditText();
  // A selection is blanked first and typing starts at its start.
  Integer Pos = Engine().SelLength() > 0 ? BlankSelection(T) : Engine().Caret();
  if (!TypeChar(T, Pos, Key)) {
    // The copy T is dropped, so a refused character changes nothing.
    Beep();
    return;
  }
  ApplyEdit(T, Pos);
}

void TCustomMaskEdit::InsertText(const String& S, bool Typing) {
  if (!IsMasked()) {
    TEditControl::InsertText(S, Typing);
    return;
  }
  if (ReadOnly() || !EditCanModify()) return;
  String T = EditText();
  Integer Pos = Engine().SelLength() > 0 ? BlankSelection(T) : Engine().Caret();
  // Each character as if typed; those no position takes are left out.
  for (Char C : S) {
    if (Pos >= FInfo.Count()) break;
    TypeChar(T, Pos, C);
  }
  ApplyEdit(T, Pos);
}

void TCustomMaskEdit::DoCut() {
  if (!IsMasked()) {
    TEditControl::DoCut();
    return;
  }
  // With a password character nothing is copied or cleared.
  if (Engine().SelLength() == 0 || PasswordChar() != 0) return;
  DoCopy();
  DoClear();
}

void TCustomMaskEdit::DoClear() {
  if (!IsMasked()) {
    TEditControl::DoClear();
    return;
  }
  if (ReadOnly() || !EditCanModify() || Engine().SelLength() == 0) return;
  String T = EditText();
  Integer Caret = BlankSelection(T);
  ApplyEdit(T, Caret);
}
