#include "EditEngine.h"

#include <algorithm>

namespace {
bool IsBlank(Char C) { return C == u' ' || C == u'\t'; }
bool IsWordChar(Char C) { return !IsBlank(C) && C != u'\r' && C != u'\n'; }
}  // namespace

TEditEngine::TEditEngine() {
  FMeasure = [](const Char*, Integer Len) { return Len * 6; };
  FRows.push_back({});
}

Integer TEditEngine::Clamp(Integer Pos) const {
  Integer N = Length();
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
  FScrollX = 0;
  Relayout();
}

void TEditEngine::SetMeasure(TMeasure Measure) {
  FMeasure = std::move(Measure);
  Relayout();
}

void TEditEngine::SetFormatRect(const TRect& R) {
  bool Rewrap = FWordWrap && R.Width() != FRect.Width();
  FRect = R;
  if (Rewrap) Relayout();
}

void TEditEngine::SetLineHeight(Integer Value) { FLineHeight = Value > 0 ? Value : 1; }

void TEditEngine::SetSel(Integer Start, Integer End) {
  FAnchor = Clamp(Start);
  FCaret = Clamp(End);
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
  if (Len <= 0) return 0;
  return FMeasure(FText.data() + Start, Len);
}

Integer TEditEngine::LayoutLine(Integer Start, std::vector<TRow>& Out) const {
  const Integer N = Length();
  Integer End = Start;
  bool Hard = false;
  if (FMultiLine) {
    while (End < N && !(FText[End] == u'\r' && End + 1 < N && FText[End + 1] == u'\n')) ++End;
    Hard = End < N;
  } else {
    End = N;
  }
  Integer Width = FRect.Width();
  if (!FMultiLine || !FWordWrap || Width <= 0) {
    Out.push_back({Start, End - Start, Hard});
    return Hard ? End + 2 : End;
  }
  Integer Pos = Start;
  for (;;) {
    Integer Rest = End - Pos;
    if (TextWidth(Pos, Rest) <= Width) {
      Out.push_back({Pos, Rest, Hard});
      break;
    }
    // The longest prefix that fits (at least one character).
    Integer Lo = 1, Hi = Rest;
    while (Lo < Hi) {
      Integer Mid = (Lo + Hi + 1) / 2;
      if (TextWidth(Pos, Mid) <= Width)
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
  FRows.clear();
  Integer Pos = 0;
  const Integer N = Length();
  do {
    Pos = LayoutLine(Pos, FRows);
  } while (Pos < N || (Pos == N && !FRows.empty() && FRows.back().HardEnd));
  // A text ending in CR LF has an empty last row after the break.
  if (FRows.empty() || FRows.back().HardEnd) FRows.push_back({N, 0, false});
  if (FTopRow >= RowCount()) FTopRow = RowCount() - 1;
}

// Replaces Removed characters at Pos by Inserted and lays out again only the lines touched.
void TEditEngine::Replace(Integer Pos, Integer Removed, const String& Inserted) {
  Integer A = RowFromChar(Pos);
  while (A > 0 && !FRows[A - 1].HardEnd) --A;  // the start of the logical line
  Integer B = RowFromChar(Pos + Removed);
  while (B + 1 < RowCount() && !FRows[B].HardEnd) ++B;  // its last row
  const Integer Delta = static_cast<Integer>(Inserted.size()) - Removed;
  FText.replace(Pos, Removed, Inserted);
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
    if (P < NewEnd) continue;
    // Stop where an old logical line starts again.
    while (J < RowCount() && FRows[J].Start + Delta < P) ++J;
    if (J < RowCount() && FRows[J].Start + Delta == P && FRows[J - 1].HardEnd) break;
  }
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
  if (It == FRows.begin()) return 0;
  return static_cast<Integer>(It - FRows.begin()) - 1;
}

Integer TEditEngine::RowIndex(Integer Row) const {
  if (Row < 0 || Row >= RowCount()) return -1;
  return FRows[Row].Start;
}

Integer TEditEngine::RowLength(Integer Row) const {
  if (Row < 0 || Row >= RowCount()) return 0;
  return FRows[Row].Length;
}

Integer TEditEngine::LineCount() const {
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
    if (Free > 0) X += FAlignment == 1 ? Free : Free / 2;
  }
  return X;
}

void TEditEngine::SetTopRow(Integer Value) {
  Integer Last = RowCount() - 1;
  FTopRow = std::clamp(Value, 0, Last < 0 ? 0 : Last);
}

Integer TEditEngine::VisibleRows() const {
  Integer V = FRect.Height() / FLineHeight;
  return V < 1 ? 1 : V;
}

bool TEditEngine::ScrollCaret() {
  Integer OldTop = FTopRow, OldX = FScrollX;
  Integer Row = RowFromChar(FCaret);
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
      FScrollX = X - W + W / 4;
    }
    if (FAlignment != 0 && RowWidth(Row) <= W) FScrollX = 0;
  } else {
    FScrollX = 0;
  }
  return OldTop != FTopRow || OldX != FScrollX;
}

TPoint TEditEngine::PosFromChar(Integer Pos) const {
  Pos = Clamp(Pos);
  Integer Row = RowFromChar(Pos);
  return {RowOrigin(Row) + TextWidth(FRows[Row].Start, Pos - FRows[Row].Start),
          FRect.Top + (Row - FTopRow) * FLineHeight};
}

Integer TEditEngine::CharFromPos(const TPoint& P) const {
  Integer Row = FTopRow + (P.Y - FRect.Top) / FLineHeight;
  if (P.Y < FRect.Top) Row = FTopRow - 1 - (FRect.Top - P.Y - 1) / FLineHeight;
  Row = std::clamp(Row, 0, RowCount() - 1);
  const TRow& R = FRows[Row];
  Integer X = P.X - RowOrigin(Row);
  // The boundary nearest to X.
  Integer Lo = 0, Hi = R.Length;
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
  if (Typing && FTypingRun && FCanUndo) return;
  FUndoText = FText;
  FUndoAnchor = FAnchor;
  FUndoCaret = FCaret;
  FCanUndo = true;
}

bool TEditEngine::ReplaceSel(const String& S, bool Typing, bool Limit) {
  String Ins = S;
  if (!FMultiLine) {
    auto Break = Ins.find_first_of(u"\r\n");
    if (Break != String::npos) Ins.resize(Break);
  }
  Integer Start = SelStart(), Len = SelLength();
  if (Limit && FMaxLength > 0) {
    Integer Room = FMaxLength - (Length() - Len);
    if (Room < 0) Room = 0;
    if (static_cast<Integer>(Ins.size()) > Room) {
      Ins.resize(Room);
      // Do not keep half of a line break.
      if (!Ins.empty() && Ins.back() == u'\r') Ins.pop_back();
    }
    if (Ins.empty() && Len == 0 && !S.empty()) return false;
  }
  if (Ins.empty() && Len == 0) return false;
  SaveUndo(Typing);
  Replace(Start, Len, Ins);
  FAnchor = FCaret = Start + static_cast<Integer>(Ins.size());
  FTypingRun = Typing;
  if (FOnChange) FOnChange();
  return true;
}

bool TEditEngine::DeleteBack(bool Word) {
  if (SelLength() == 0) {
    if (FCaret == 0) return false;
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
  String Text = FText;
  Integer A = FAnchor, C = FCaret;
  FText = FUndoText;
  FAnchor = Clamp(FUndoAnchor);
  FCaret = Clamp(FUndoCaret);
  FUndoText = std::move(Text);
  FUndoAnchor = A;
  FUndoCaret = C;
  FTypingRun = false;
  Relayout();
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
  if (Pos < N && (FText[Pos] == u'\r' || FText[Pos] == u'\n')) {
    // A line break is a word of its own.
    return Clamp(Pos + (FText[Pos] == u'\r' && Pos + 1 < N ? 2 : 1));
  }
  while (Pos < N && IsWordChar(FText[Pos])) ++Pos;
  while (Pos < N && IsBlank(FText[Pos])) ++Pos;
  return Pos;
}
