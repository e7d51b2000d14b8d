// The text-editing engine behind every edit control (single-line edit, mask edit, memo, the
// combo box's edit part, the grid's in-place editor). It is not a control: it keeps the text,
// the selection (an anchor and the caret), the rows the text is laid out in inside the
// formatting rectangle, the scroll offsets and one level of undo. The control feeds it keys and
// draws what it says.
//
// Positions are character indexes into the text. A multi-line text breaks its lines at CR LF
// (the pair counts as two characters, as the window system's edit counts them); the caret never
// stands between CR and LF. With word wrap, a line too long for the formatting rectangle is
// cut after its last blank that fits (inside a word when none fits); such a row ends softly.
#pragma once

#include <functional>
#include <vector>

#include "Events.h"
#include "WinTypes.h"

class TEditEngine {
public:
  // Width in pixels of Len characters starting at Text (one row, tabs expanded from its start).
  using TMeasure = std::function<Integer(const Char* Text, Integer Len)>;
  // Width in pixels of one character (tabs aside).
  using TCharAdvance = std::function<Integer(Char C)>;

  struct TRow {
    Integer Start = 0;
    Integer Length = 0;    // without the line break
    bool HardEnd = false;  // the row ends with CR LF
    // The row's running widths (Widths[I]: its first I characters), kept once measured so that
    // positions and widths on a long row cost no new measuring; empty until asked for.
    mutable std::vector<Integer> Widths{};
  };

  TEditEngine();

  // Text. SetText puts the caret at the start, clears the undo and the scroll offsets.
  const String& Text() const { return FText; }
  void SetText(const String& Value);
  Integer Length() const { return static_cast<Integer>(FText.size()); }

  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // 0: no limit. Typing stops at the limit, pasting is cut to it; SetText is not limited.
  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer Value) { FMaxLength = Value < 0 ? 0 : Value; }

  // Selection: the anchor stays, the caret moves. SelStart is the smaller end.
  Integer Anchor() const { return FAnchor; }
  Integer Caret() const { return FCaret; }
  Integer SelStart() const { return FAnchor < FCaret ? FAnchor : FCaret; }
  Integer SelEnd() const { return FAnchor < FCaret ? FCaret : FAnchor; }
  Integer SelLength() const { return SelEnd() - SelStart(); }
  String SelText() const { return FText.substr(SelStart(), SelLength()); }
  // Anchor at Start, caret at End (-1: the end of the text); both clamped.
  void SetSel(Integer Start, Integer End);
  // Moves the caret; Extend keeps the anchor (Shift), else the selection collapses.
  void MoveCaret(Integer Pos, bool Extend);
  void SelectAll() { SetSel(0, -1); }

  // Replaces the selection by S (cut at a line break for a single-line text, cut to MaxLength
  // when Limit). Typing merges consecutive characters into one undo step. False when nothing
  // could change (the limit is reached).
  bool ReplaceSel(const String& S, bool Typing = false, bool Limit = true);
  // Deletes the selection, else the character (a CR LF pair at once) before or after the caret;
  // Word deletes to the previous or next word boundary.
  bool DeleteBack(bool Word = false);
  bool DeleteForward(bool Word = false);

  // One level of undo; undoing twice restores the change.
  bool CanUndo() const { return FCanUndo; }
  void Undo();
  void EmptyUndoBuffer() { FCanUndo = false, FTypingRun = false; }

  // Word boundaries for Ctrl+arrows: the start of the previous / next word.
  Integer WordLeft(Integer Pos) const;
  Integer WordRight(Integer Pos) const;

  // Layout. The formatting rectangle is in client coordinates; rows are LineHeight apart.
  void SetMeasure(TMeasure Measure);
  // With an advance per character set, widths are sums of advances (tabs stop every TabWidth
  // pixels from the row's start), kept per row and refreshed only for the rows an edit touches;
  // the measure stays for runs that need shaping (surrogate pairs).
  void SetCharAdvance(TCharAdvance Advance, Integer TabWidth);
  // The width of the widest row, kept as rows change.
  Integer WidestRow() const;
  const TRect& FormatRect() const { return FRect; }
  void SetFormatRect(const TRect& R);
  Integer LineHeight() const { return FLineHeight; }
  void SetLineHeight(Integer Value);
  // 0 left, 1 right, 2 centre (the TAlignment order).
  void SetAlignment(Integer Value) { FAlignment = Value; }
  Integer RowCount() const { return static_cast<Integer>(FRows.size()); }
  const TRow& Row(Integer Index) const { return FRows[Index]; }
  // The row holding Pos (a position at the start of a soft-wrapped row is on that row).
  Integer RowFromChar(Integer Pos) const;
  // The first position of a row (-1 beyond the last); the row's length.
  Integer RowIndex(Integer Row) const;
  Integer RowLength(Integer Row) const;
  // Logical lines (between CR LF breaks): how many and where each starts.
  Integer LineCount() const;
  Integer RowWidth(Integer Row) const;
  Integer TextWidth(Integer Start, Integer Len) const;

  // Scrolling: the first row shown and the pixels scrolled horizontally (rows without wrap).
  Integer TopRow() const { return FTopRow; }
  void SetTopRow(Integer Value);
  Integer ScrollX() const { return FScrollX; }
  void SetScrollX(Integer Value) { FScrollX = Value < 0 ? 0 : Value; }
  Integer VisibleRows() const;
  // Scrolls so that the caret is in view; true when an offset changed.
  bool ScrollCaret();

  // The client point of the caret's cell (top of the row, x before the character) and back.
  TPoint PosFromChar(Integer Pos) const;
  Integer CharFromPos(const TPoint& P) const;
  // The x of a row's start (the alignment offset, less the horizontal scroll).
  Integer RowOrigin(Integer Row) const;

  // Told after every change of the text (not after SetText).
  MORVELT_EVENT(TEvent<void()>, OnChange)

private:
  Integer Clamp(Integer Pos) const;
  void Relayout();
  void Replace(Integer Pos, Integer Removed, const String& Inserted);
  // Appends the rows of the line starting at Start (ending at the next CR LF or the end) and
  // returns the position after its break.
  Integer LayoutLine(Integer Start, std::vector<TRow>& Out) const;
  void SaveUndo(bool Typing);
  // The running widths of a row (measured on first use).
  const std::vector<Integer>& RowWidths(Integer Row) const;
  // Fills W from index From on for the row's characters (W[From] already set).
  void MeasureFrom(const TRow& R, Integer From, std::vector<Integer>& W) const;
  Integer Advance(Char C) const;
  // The width of a run inside a logical line being laid out (rows not yet valid).
  Integer RunWidth(Integer Start, Integer Len) const;
  // An edit that brings no line break and takes none: the row changes in place (with word
  // wrap, the rows of its line from the edit until they meet the old ones again); false when it
  // does not apply.
  bool ReplaceInRow(Integer Pos, Integer Removed, const String& Inserted);
  bool RewrapFrom(Integer Row, Integer Pos, Integer Removed, const String& Inserted);
  // The length of the row starting at Pos of a line ending at End, as word wrap cuts it.
  Integer CutRow(Integer Pos, Integer End) const;

  String FText;
  bool FMultiLine = false;
  bool FWordWrap = false;
  Integer FMaxLength = 0;
  Integer FAnchor = 0;
  Integer FCaret = 0;
  std::vector<TRow> FRows;
  TMeasure FMeasure;
  TCharAdvance FCharAdvance;
  Integer FTabWidth = 8;
  mutable std::vector<Integer> FAdvances;  // Latin advances by code, -1 not yet asked
  mutable Integer FWidest = -1;            // -1: to be found again
  TEvent<void()> FOnChange;
  TRect FRect;
  Integer FLineHeight = 13;
  Integer FAlignment = 0;
  Integer FTopRow = 0;
  Integer FScrollX = 0;
  bool FCanUndo = false;
  bool FTypingRun = false;
  String FUndoText;
  Integer FUndoAnchor = 0;
  Integer FUndoCaret = 0;
};
