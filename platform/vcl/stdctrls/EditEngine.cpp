/*
 * Keeps an editable text, its selection (anchor and caret), the rows it is laid out in, the scroll
 * offsets and one level of undo. Layout cuts each CR LF line into rows with LayoutLine, using
 * CutRow when per-character advances are set and a binary search over the measure otherwise. Every
 * edit goes through ReplaceSel and Replace, which first tries to change a row in place
 * (ReplaceInRow, or RewrapFrom with word wrap) and otherwise lays out again only the logical lines
 * it touched. Row widths, the Latin advance table and the widest row are cached lazily, and each
 * is reset where the text, measure or layout changes.
 */
#include "EditEngine.h"

#include <algorithm>

namespace {
// Only space and tab count as blanks, so word wrap breaks only after them.
bool IsBlank(Char C) { return C == u' ' || C == u'\t'; }
// Punctuation counts as a word character here; only blanks, CR and LF end a word.
bool IsWordChar(Char C) { return !IsBlank(C) && C != u'\r' && C != u'\n'; }
}  // namespace

TEditEngine::TEditEngine() {
  // Until SetMeasure is called, each character is 6 pixels wide. No advance is set yet, so every
  // width goes through this measure.
  FMeasure = [](const Char*, Integer Len) { return Len * 6; };
  // Starting with one empty row keeps RowFromChar and FRows[Row] valid before any text is set.
  FRows.push_back({});
}

Integer TEditEngine::Clamp(Integer Pos) const {
  Integer N = Length();
  // Any out-of-range position, -1 included, means the end of the text. This is how SetSel(0, -1)
  // selects everything.
  if (Pos < 0 || Pos > N) Pos = N;
  // Never between CR and LF.
  if (Pos > 0 && Pos < N && FText[Pos - 1] == u'\r' && FText[Pos] == u'\n') --Pos;
  return Pos;
}

void TEditEngine::SetText(const String& Value) {
  FText = Value;
  FAnchor = FCaret = 0;
  FTopRow = FScrollX = 0;
  FCanUndo = FTypingRun = false;
  // Rebuilding every row also drops every cached width and the widest row.
  Relayout();
}

void TEditEngine::SetMultiLine(bool Value) {
  if (Value == FMultiLine) return;
  FMultiLine = Value;
  Relayout();
}

void TEditEngine::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  // Wrapped rows are never scrolled horizontally, so the offset starts over.
  FScrollX = 0;
  Relayout();
}

void TEditEngine::SetMeasure(TMeasure Measure) {
  FMeasure = std::move(Measure);
  Relayout();
}

void TEditEngine::SetCharAdvance(TCharAdvance Advance, Integer TabWidth) {
  FCharAdvance = std::move(Advance);
  // The cached advances came from the previous function, so they are dropped and measured again on
  // demand.
  FTabWidth = TabWidth > 0 ? TabWidth : 8;
  FAdvances.clear();
  Relayout();
}

Integer TEditEngine::Advance(Char C) const {
  // Codes below 0x180 are cached in a table filled on first use, with -1 meaning not yet asked.
  // Other codes are asked every time.
  if (C < 0x180) {
    if (FAdvances.empty()) FAdvances.assign(0x180, -1);
    Integer& A = FAdvances[C];
    if (A < 0) A = FCharAdvance(C);
    return A;
  }
  return FCharAdvance(C);
}

void TEditEngine::MeasureFrom(const TRow& R, Integer From, std::vector<Integer>& W) const {
  // Resizing keeps the entries before From, so an edit only measures from its own position on.
  W.resize(R.Length + 1);
  Integer X = W[From];
  for (Integer I = From; I < R.Length; ++I) {
    Char C = FText[R.Start + I];
    if (C == u'\t') {
      X = (X / FTabWidth + 1) * FTabWidth;
    } else if (C >= 0xD800 && C <= 0xDBFF && I + 1 < R.Length) {
      // A surrogate pair is one glyph: its width goes to the first half.
      X += FMeasure(FText.data() + R.Start + I, 2);
      W[++I] = X;
    } else {
      X += Advance(C);
    }
    W[I + 1] = X;
  }
}

const std::vector<Integer>& TEditEngine::RowWidths(Integer Row) const {
  const TRow& R = FRows[Row];
  // The widths are stale whenever their count is not Length + 1. This happens with rows fresh from
  // a layout, whose vectors are empty.
  if (static_cast<Integer>(R.Widths.size()) != R.Length + 1) {
    R.Widths.assign(1, 0);
    MeasureFrom(R, 0, R.Widths);
  }
  return R.Widths;
}

Integer TEditEngine::WidestRow() const {
  // A value of -1 makes every row be measured once to find the widest.
  if (FWidest < 0) {
    FWidest = 0;
    for (Integer R = 0; R < RowCount(); ++R) FWidest = std::max(FWidest, RowWidth(R));
  }
  return FWidest;
}

void TEditEngine::SetFormatRect(const TRect& R) {
  // Rows depend only on the width, so moving the rectangle or changing its height never rewraps.
  bool Rewrap = FWordWrap && R.Width() != FRect.Width();
  FRect = R;
  if (Rewrap) Relayout();
}

// At least 1, because VisibleRows and CharFromPos divide by it.
void TEditEngine::SetLineHeight(Integer Value) { FLineHeight = Value > 0 ? Value : 1; }

void TEditEngine::SetSel(Integer Start, Integer End) {
  FAnchor = Clamp(Start);
  FCaret = Clamp(End);
  // Ending the typing run means the next typed character saves a fresh undo state.
  FTypingRun = false;
}

void TEditEngine::MoveCaret(Integer Pos, bool Extend) {
  FCaret = Clamp(Pos);
  if (!Extend) FAnchor = FCaret;
  FTypingRun = false;
}

// ---------------------------------------------------------------------------------------------
// Layout

Integer TEditEngine::TextWidth(Integer Start, Integer Len) const {
  // An empty run is 0 wide without calling any measure.
  if (Len <= 0) return 0;
  if (FCharAdvance) {
    Integer Row = RowFromChar(Start);
    // The cached running width is used only for a run that begins at its row's start and stays
    // inside the row. Any other run is measured as a whole.
    if (FRows[Row].Start == Start && Len <= FRows[Row].Length) return RowWidths(Row)[Len];
  }
  return FMeasure(FText.data() + Start, Len);
}

Integer TEditEngine::RunWidth(Integer Start, Integer Len) const {
  // Always uses the measure, because during layout the rows and their cached widths are not valid
  // yet.
  return Len <= 0 ? 0 : FMeasure(FText.data() + Start, Len);
}

Integer TEditEngine::CutRow(Integer Pos, Integer End) const {
  // The longest part that fits, at least one character, walking the advances.
  const Integer Width = FRect.Width();
  // Steps through the text with the same tab and surrogate rules as MeasureFrom, stopping at the
  // first character that would pass the width.
  Integer X = 0, I = Pos;
  while (I < End) {
    const Char C = FText[I];
    Integer Next, Step = 1;
    if (C == u'\t') {
      Next = (X / FTabWidth + 1) * FTabWidth;
    } else if (C >= 0xD800 && C <= 0xDBFF && I + 1 < End) {
      Next = X + FMeasure(FText.data() + I, 2);
      Step = 2;
    } else {
      Next = X + Advance(C);
    }
    if (Next > Width) break;
    X = Next;
    I += Step;
  }
  // The rest of the line fits, so it becomes the whole row.
  if (I >= End) return End - Pos;
  // At least one character, so layout always moves on even when a single glyph is wider than the
  // rectangle.
  const Integer Fit = std::max<Integer>(I - Pos, 1);
  // Break after the last blank within the fitting part; blanks that follow hang over.
  Integer Cut = Fit;
  while (Cut > 0 && !IsBlank(FText[Pos + Cut])) --Cut;
  // For example, with "ab cdef" and room for 5 characters: Fit is 5, the scan back stops at the
  // blank at 2, and the blank is taken in, so the row is "ab " (3) and the next row starts at "c".
  // A row that begins with blanks keeps them even when no blank is found inside it.
  if (Cut > 0 || IsBlank(FText[Pos])) {
    while (Pos + Cut < End && IsBlank(FText[Pos + Cut])) ++Cut;
  } else {
    // No blank found, so the word itself is broken at what fits.
    Cut = Fit;
  }
  // Hanging blanks can make a row wider than the rectangle, but never longer than the line.
  return std::min(Cut, End - Pos);
}

Integer TEditEngine::LayoutLine(Integer Start, std::vector<TRow>& Out) const {
  const Integer N = Length();
  Integer End = Start;
  bool Hard = false;
  if (FMultiLine) {
    while (End < N && !(FText[End] == u'\r' && End + 1 < N && FText[End + 1] == u'\n')) ++End;
    Hard = End < N;
  } else {
    // A single-line text is one row, even if SetText brought line breaks into it.
    End = N;
  }
  Integer Width = FRect.Width();
  if (!FMultiLine || !FWordWrap || Width <= 0) {
    Out.push_back({Start, End - Start, Hard});
    // The value returned skips the two break characters, so the next line starts right after the
    // LF.
    return Hard ? End + 2 : End;
  }
  if (FCharAdvance) {
    // Row by row, each measured from its own start.
    for (Integer Pos = Start;;) {
      const Integer Len = CutRow(Pos, End);
      if (Pos + Len >= End) {
        Out.push_back({Pos, End - Pos, Hard});
        break;
      }
      Out.push_back({Pos, Len, false});
      Pos += Len;
    }
    return Hard ? End + 2 : End;
  }
  Integer Pos = Start;
  for (;;) {
    Integer Rest = End - Pos;
    // Whole rest fits: this is the line's last row and carries the hard end.
    if (RunWidth(Pos, Rest) <= Width) {
      Out.push_back({Pos, Rest, Hard});
      break;
    }
    // The longest prefix that fits (at least one character).
    Integer Lo = 1, Hi = Rest;
    while (Lo < Hi) {
      // Rounding up lets Lo = Mid always make progress. For example, Lo 1 and Hi 2 give Mid 2, not
      // 1.
      Integer Mid = (Lo + Hi + 1) / 2;
      if (RunWidth(Pos, Mid) <= Width)
        Lo = Mid;
      else
        Hi = Mid - 1;
    }
    Integer Fit = Lo;
    // Break after the last blank within the fitting part; blanks that follow hang over.
    Integer Cut = Fit;
    while (Cut > 0 && !IsBlank(FText[Pos + Cut])) --Cut;
    if (Cut > 0 || IsBlank(FText[Pos])) {
      while (Pos + Cut < End && IsBlank(FText[Pos + Cut])) ++Cut;
    } else {
      Cut = Fit;
    }
    // The cut reached the line's end, for instance through hanging blanks, so this is the last
    // row.
    if (Pos + Cut >= End) {
      Out.push_back({Pos, End - Pos, Hard});
      break;
    }
    Out.push_back({Pos, Cut, false});
    Pos += Cut;
  }
  return Hard ? End + 2 : End;
}

void TEditEngine::Relayout() {
  FWidest = -1;
  FRows.clear();
  Integer Pos = 0;
  const Integer N = Length();
  // The loop goes on past a hard break at the very end. For example, "a\r\n" gives a row "a" and
  // then the empty row {3, 0}, where the caret after the break lives.
  do {
    Pos = LayoutLine(Pos, FRows);
  } while (Pos < N || (Pos == N && !FRows.empty() && FRows.back().HardEnd));
  // A text ending in CR LF has an empty last row after the break.
  if (FRows.empty() || FRows.back().HardEnd) FRows.push_back({N, 0, false});
  // RowCount is at least 1 here, so the top row never goes negative.
  if (FTopRow >= RowCount()) FTopRow = RowCount() - 1;
}

bool TEditEngine::ReplaceInRow(Integer Pos, Integer Removed, const String& Inserted) {
  // This path runs only when advances are set, because Replace calls it only then.
  const bool Wrapping = FMultiLine && FWordWrap && FRect.Width() > 0;
  const Integer A = RowFromChar(Pos);
  TRow& R = FRows[A];
  // Without wrap, an edit that reaches past its row changes more than one row.
  if (!Wrapping && Pos + Removed > R.Start + R.Length) return false;
  auto HasBreak = [](const Char* S, Integer N) {
    for (Integer I = 0; I < N; ++I)
      if (S[I] == u'\r' || S[I] == u'\n') return true;
    return false;
  };
  if (FMultiLine && (HasBreak(Inserted.data(), static_cast<Integer>(Inserted.size())) ||
                     HasBreak(FText.data() + Pos, Removed)))
    return false;
  // A removal that brings a lone CR and a lone LF together makes a line break.
  if (FMultiLine && Inserted.empty() && Pos > 0 && FText[Pos - 1] == u'\r' &&
      Pos + Removed < Length() && FText[Pos + Removed] == u'\n')
    return false;
  if (Wrapping) return RewrapFrom(A, Pos, Removed, Inserted);
  const Integer Delta = static_cast<Integer>(Inserted.size()) - Removed;
  // The row's old total width, or -1 when it was never measured.
  const Integer OldWidth = R.Widths.empty() ? -1 : R.Widths.back();
  FText.replace(Pos, Removed, Inserted);
  R.Length += Delta;
  // Later rows keep their layout and only move by the change in length.
  for (Integer K = A + 1; K < RowCount(); ++K) FRows[K].Start += Delta;
  if (!R.Widths.empty()) {
    // Only the widths from the edit on change.
    R.Widths.resize(Pos - R.Start + 1);
    MeasureFrom(R, Pos - R.Start, R.Widths);
    const Integer NewWidth = R.Widths.back();
    // A row that grows to the widest becomes the new widest. If the row was the widest and shrank,
    // the widest is left to be found again.
    if (FWidest >= 0 && NewWidth >= FWidest)
      FWidest = NewWidth;
    else if (OldWidth >= FWidest)
      FWidest = -1;
  } else {
    // Unmeasured widths give no old width to compare, so the widest is found again.
    FWidest = -1;
  }
  return true;
}

bool TEditEngine::RewrapFrom(Integer Row, Integer Pos, Integer Removed, const String& Inserted) {
  // The edit stays inside one logical line (no break goes or comes). Its rows are laid out
  // again from the row before the edit (a shorter word may now fit there) until a row starts
  // where an old row after the edit started: from there the text, and so the rows, are as
  // before, only shifted.
  const Integer Restart = Row > 0 && !FRows[Row - 1].HardEnd ? Row - 1 : Row;
  // Last is the final row of the logical line that holds the edit.
  Integer Last = Row;
  while (Last + 1 < RowCount() && !FRows[Last].HardEnd) ++Last;
  // The edit must end inside this logical line; otherwise the slower path in Replace is used.
  if (Pos + Removed > FRows[Last].Start + FRows[Last].Length) return false;
  const bool Hard = FRows[Last].HardEnd;
  const Integer Delta = static_cast<Integer>(Inserted.size()) - Removed;
  // End is the line's end and EditEnd the end of the inserted text, both in the new text's
  // positions.
  const Integer End = FRows[Last].Start + FRows[Last].Length + Delta;
  const Integer EditEnd = Pos + static_cast<Integer>(Inserted.size());
  FText.replace(Pos, Removed, Inserted);
  std::vector<TRow> New;
  Integer P = FRows[Restart].Start;
  Integer J = Restart + 1;  // the first old row kept
  for (;;) {
    // For example, with old rows at 0, 10, 20 and 30, inserting 2 characters at 12 cuts new rows
    // at 0 and then 10, which is below EditEnd 14. The next cut lands at 22, which equals the old
    // row at 20 shifted by 2, so only rows 0 and 1 are replaced.
    const Integer Len = CutRow(P, End);
    if (P + Len >= End) {
      New.push_back({P, End - P, Hard});
      // The line's end was reached, so every old row up to Last is replaced.
      J = Last + 1;
      break;
    }
    New.push_back({P, Len, false});
    P += Len;
    if (P < EditEnd) continue;
    while (J <= Last && FRows[J].Start + Delta < P) ++J;
    if (J <= Last && FRows[J].Start + Delta == P) break;
  }
  // Shifting before the erase keeps J's index pointing at the same rows.
  for (Integer K = J; K < RowCount(); ++K) FRows[K].Start += Delta;
  FRows.erase(FRows.begin() + Restart, FRows.begin() + J);
  FRows.insert(FRows.begin() + Restart, New.begin(), New.end());
  if (FTopRow >= RowCount()) FTopRow = RowCount() - 1;
  // The new rows carry no widths, so the widest must be found again.
  FWidest = -1;
  return true;
}

// Replaces Removed characters at Pos by Inserted and lays out again only the lines touched.
void TEditEngine::Replace(Integer Pos, Integer Removed, const String& Inserted) {
  if (FCharAdvance && ReplaceInRow(Pos, Removed, Inserted)) return;
  FWidest = -1;
  // A is the first row of the logical line holding Pos, and B the last row of the logical line
  // holding the removal's end. Both are taken before the text changes.
  Integer A = RowFromChar(Pos);
  while (A > 0 && !FRows[A - 1].HardEnd) --A;  // the start of the logical line
  Integer B = RowFromChar(Pos + Removed);
  while (B + 1 < RowCount() && !FRows[B].HardEnd) ++B;  // its last row
  const Integer Delta = static_cast<Integer>(Inserted.size()) - Removed;
  FText.replace(Pos, Removed, Inserted);
  // This is the position just past the old line's CR LF. After the replace it is shifted by Delta.
  const Integer OldEnd =
      FRows[B].Start + FRows[B].Length + (FRows[B].HardEnd ? 2 : 0);  // old coordinates
  const Integer NewEnd = OldEnd + Delta;
  std::vector<TRow> New;
  Integer P = FRows[A].Start;
  Integer J = B + 1;  // the first old row kept (shifted by Delta)
  const Integer N = Length();
  for (;;) {
    P = LayoutLine(P, New);
    if (P >= N) break;
    // Layout continues at least until the edited text has been laid out again.
    if (P < NewEnd) continue;
    // Stop where an old logical line starts again.
    while (J < RowCount() && FRows[J].Start + Delta < P) ++J;
    // Layout can stop only where an old logical line started, shown by the row before it ending
    // hard. J is at least B + 1, so J - 1 is a valid index.
    if (J < RowCount() && FRows[J].Start + Delta == P && FRows[J - 1].HardEnd) break;
  }
  // At the text's end every later row is replaced. A text ending in CR LF still needs its empty
  // last row.
  if (P >= N) {
    J = RowCount();
    if (New.empty() || New.back().HardEnd) New.push_back({N, 0, false});
  }
  for (Integer K = J; K < RowCount(); ++K) FRows[K].Start += Delta;
  FRows.erase(FRows.begin() + A, FRows.begin() + J);
  FRows.insert(FRows.begin() + A, New.begin(), New.end());
  if (FTopRow >= RowCount()) FTopRow = RowCount() - 1;
}

Integer TEditEngine::RowFromChar(Integer Pos) const {
  // The last row starting at or before Pos.
  auto It = std::upper_bound(FRows.begin(), FRows.end(), Pos,
                             [](Integer P, const TRow& R) { return P < R.Start; });
  // A position before the first row's start counts as being on row 0.
  if (It == FRows.begin()) return 0;
  return static_cast<Integer>(It - FRows.begin()) - 1;
}

Integer TEditEngine::RowIndex(Integer Row) const {
  // RowIndex gives -1 for a row outside the list, and RowLength gives 0.
  if (Row < 0 || Row >= RowCount()) return -1;
  return FRows[Row].Start;
}

Integer TEditEngine::RowLength(Integer Row) const {
  if (Row < 0 || Row >= RowCount()) return 0;
  return FRows[Row].Length;
}

Integer TEditEngine::LineCount() const {
  // The count is one more than the number of hard ends, so "a\r\n" has two lines, the last one
  // empty.
  Integer Count = 1;
  for (const TRow& R : FRows)
    if (R.HardEnd) ++Count;
  return Count;
}

Integer TEditEngine::RowWidth(Integer Row) const {
  return TextWidth(FRows[Row].Start, FRows[Row].Length);
}

Integer TEditEngine::RowOrigin(Integer Row) const {
  Integer X = FRect.Left - FScrollX;
  if (FAlignment != 0) {
    Integer Free = FRect.Width() - RowWidth(Row);
    // Only a row narrower than the rectangle is moved. For example, with a rectangle 100 wide and
    // a row 40 wide, the row moves 60 right, or 30 to centre it.
    if (Free > 0) X += FAlignment == 1 ? Free : Free / 2;
  }
  return X;
}

void TEditEngine::SetTopRow(Integer Value) {
  Integer Last = RowCount() - 1;
  // The top row stays between 0 and the last row.
  FTopRow = std::clamp(Value, 0, Last < 0 ? 0 : Last);
}

Integer TEditEngine::VisibleRows() const {
  // Only rows that fit in full are counted, and there is always at least 1.
  Integer V = FRect.Height() / FLineHeight;
  return V < 1 ? 1 : V;
}

bool TEditEngine::ScrollCaret() {
  Integer OldTop = FTopRow, OldX = FScrollX;
  Integer Row = RowFromChar(FCaret);
  // Vertical scrolling applies only to a multi-line text, and it keeps the caret's row inside the
  // visible rows.
  if (FMultiLine) {
    if (Row < FTopRow) FTopRow = Row;
    if (Row >= FTopRow + VisibleRows()) FTopRow = Row - VisibleRows() + 1;
  }
  if (!FWordWrap || !FMultiLine) {
    Integer X = TextWidth(FRows[Row].Start, FCaret - FRows[Row].Start);
    Integer W = FRect.Width();
    if (X < FScrollX) {
      // Scroll a quarter of the width back, so the text before the caret shows.
      FScrollX = std::max(0, X - W / 4);
    } else if (X >= FScrollX + W) {
      // For example, with a width of 200 and the caret at x 500 past view, the offset becomes 350.
      // That shows the caret at 150 and leaves a quarter of the width after it.
      FScrollX = X - W + W / 4;
    }
    // An aligned row that fits is drawn by its alignment, not scrolled.
    if (FAlignment != 0 && RowWidth(Row) <= W) FScrollX = 0;
  } else {
    FScrollX = 0;
  }
  return OldTop != FTopRow || OldX != FScrollX;
}

TPoint TEditEngine::PosFromChar(Integer Pos) const {
  Pos = Clamp(Pos);
  Integer Row = RowFromChar(Pos);
  // The y is taken relative to the top row, so a row above or below the view gets a point outside
  // the rectangle.
  return {RowOrigin(Row) + TextWidth(FRows[Row].Start, Pos - FRows[Row].Start),
          FRect.Top + (Row - FTopRow) * FLineHeight};
}

Integer TEditEngine::CharFromPos(const TPoint& P) const {
  Integer Row = FTopRow + (P.Y - FRect.Top) / FLineHeight;
  // Integer division rounds toward zero, so this rounds down for points above the rectangle. With
  // a line height of 13, y -1 and y -13 give TopRow - 1, and y -14 gives TopRow - 2.
  if (P.Y < FRect.Top) Row = FTopRow - 1 - (FRect.Top - P.Y - 1) / FLineHeight;
  Row = std::clamp(Row, 0, RowCount() - 1);
  const TRow& R = FRows[Row];
  Integer X = P.X - RowOrigin(Row);
  // The boundary nearest to X.
  Integer Lo = 0, Hi = R.Length;
  // This finds the first boundary whose next character's midpoint is beyond X. For a first
  // character spanning 0 to 6, the midpoint is 3: X 2 gives position 0, and X 3 gives 1.
  while (Lo < Hi) {
    Integer Mid = (Lo + Hi) / 2;
    Integer Left = TextWidth(R.Start, Mid), Right = TextWidth(R.Start, Mid + 1);
    if (X >= (Left + Right + 1) / 2)
      Lo = Mid + 1;
    else
      Hi = Mid;
  }
  return R.Start + Lo;
}

// ---------------------------------------------------------------------------------------------
// Editing

void TEditEngine::SaveUndo(bool Typing) {
  // While typing continues, the state saved at the run's first character is kept, so one Undo
  // removes the whole run.
  if (Typing && FTypingRun && FCanUndo) return;
  FUndoText = FText;
  FUndoAnchor = FAnchor;
  FUndoCaret = FCaret;
  FCanUndo = true;
}

bool TEditEngine::ReplaceSel(const String& S, bool Typing, bool Limit) {
  String Ins = S;
  if (!FMultiLine) {
    // A single-line text keeps only what comes before the first CR or LF.
    auto Break = Ins.find_first_of(u"\r\n");
    if (Break != String::npos) Ins.resize(Break);
  }
  Integer Start = SelStart(), Len = SelLength();
  if (Limit && FMaxLength > 0) {
    // Room is what is left once the selection is gone. For example, with a limit of 10, a length
    // of 8 and 2 characters selected, the room is 4.
    Integer Room = FMaxLength - (Length() - Len);
    if (Room < 0) Room = 0;
    if (static_cast<Integer>(Ins.size()) > Room) {
      Ins.resize(Room);
      // Do not keep half of a line break.
      if (!Ins.empty() && Ins.back() == u'\r') Ins.pop_back();
    }
    // When nothing of a non-empty insert fits, false tells the caller the limit was reached.
    if (Ins.empty() && Len == 0 && !S.empty()) return false;
  }
  // An empty insert over an empty selection changes nothing, so no undo state is saved and no
  // event fires.
  if (Ins.empty() && Len == 0) return false;
  SaveUndo(Typing);
  Replace(Start, Len, Ins);
  // The caret ends up after the inserted text, with no selection.
  FAnchor = FCaret = Start + static_cast<Integer>(Ins.size());
  FTypingRun = Typing;
  if (FOnChange) FOnChange();
  return true;
}

bool TEditEngine::DeleteBack(bool Word) {
  if (SelLength() == 0) {
    if (FCaret == 0) return false;
    // Without a selection, the anchor is placed before the caret, so the deletion becomes a
    // selection replaced by nothing. The length limit does not apply.
    Integer From = FCaret - 1;
    if (Word)
      From = WordLeft(FCaret);
    else if (From > 0 && FText[From] == u'\n' && FText[From - 1] == u'\r')
      --From;
    FAnchor = From;
  }
  return ReplaceSel(String(), false, false);
}

bool TEditEngine::DeleteForward(bool Word) {
  if (SelLength() == 0) {
    Integer N = Length();
    if (FCaret >= N) return false;
    // The forward case mirrors DeleteBack: the anchor goes after the character, or after the CR LF
    // pair, or to the next word boundary.
    Integer To = FCaret + 1;
    if (Word)
      To = WordRight(FCaret);
    else if (FText[FCaret] == u'\r' && To < N && FText[To] == u'\n')
      ++To;
    FAnchor = To;
  }
  return ReplaceSel(String(), false, false);
}

void TEditEngine::Undo() {
  if (!FCanUndo) return;
  // The current state is swapped with the saved one, so a second Undo brings the change back.
  String Text = FText;
  Integer A = FAnchor, C = FCaret;
  FText = FUndoText;
  // The positions are clamped against the restored text, so they never land between a CR and its
  // LF.
  FAnchor = Clamp(FUndoAnchor);
  FCaret = Clamp(FUndoCaret);
  FUndoText = std::move(Text);
  FUndoAnchor = A;
  FUndoCaret = C;
  FTypingRun = false;
  Relayout();  // also forgets the widths
  if (FOnChange) FOnChange();
}

Integer TEditEngine::WordLeft(Integer Pos) const {
  Pos = Clamp(Pos);
  while (Pos > 0 && !IsWordChar(FText[Pos - 1])) --Pos;
  while (Pos > 0 && IsWordChar(FText[Pos - 1])) --Pos;
  return Pos;
}

Integer TEditEngine::WordRight(Integer Pos) const {
  Integer N = Length();
  Pos = Clamp(Pos);
  // A lone CR or LF is one step, and a CR LF pair is two.
  if (Pos < N && (FText[Pos] == u'\r' || FText[Pos] == u'\n')) {
    // A line break is a word of its own.
    return Clamp(Pos + (FText[Pos] == u'\r' && Pos + 1 < N ? 2 : 1));
  }
  while (Pos < N && IsWordChar(FText[Pos])) ++Pos;
  while (Pos < N && IsBlank(FText[Pos])) ++Pos;
  return Pos;
}
