/*
 * Hosts the edit engine in a window control: key and mouse messages become engine calls, and
 * CaretChanged or ViewScrolled then scrolls, repaints, places the system caret and updates scroll
 * bars. The engine is given a font measure and per-character advances taken from cached font
 * metrics. These are installed again whenever the font or password character changes. Edit
 * messages (selection, margins, rectangle, lines, scrolling) are answered in DefaultHandler from
 * the engine's state. The memo subclass adds scroll bars and wheel scrolling, and its line list
 * reads and edits the text row by row through the selection.
 */
#include "Edits.h"

#include <QFontMetrics>
#include <QString>

#include <algorithm>

#include "Caret.h"
#include "Clipbrd.h"
#include "Frames.h"
#include "Guards.h"
#include "QtBridge.h"
#include "SysUtils.h"
#include "Threads.h"

namespace {
// EM_SCROLL's codes.
constexpr WPARAM ScrollLineUp = 0, ScrollLineDown = 1, ScrollPageUp = 2, ScrollPageDown = 3;

// Width of a run of text in a font, tabs stopping every eight average characters from the run's
// start.
Integer RunWidth(const QFontMetrics& FM, const Char* S, Integer Len) {
  // Each stretch between tabs is measured in one call. A tab moves to the next stop counted from
  // the run's start: with an average width of 7, "ab\tc" puts "c" at 56.
  Integer X = 0;
  Integer Tab = FM.averageCharWidth() * 8;
  // Tab stops fall back to 8 pixels when the font gives no average width.
  if (Tab <= 0) Tab = 8;
  Integer From = 0;
  for (Integer I = 0; I <= Len; ++I) {
    if (I == Len || S[I] == u'\t') {
      if (I > From)
        X += FM.horizontalAdvance(
            QString::fromRawData(reinterpret_cast<const QChar*>(S + From), I - From));
      if (I < Len) X = (X / Tab + 1) * Tab;
      From = I + 1;
    }
  }
  return X;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TEditControl

TEditControl::TEditControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(new TControlCanvas(this)) {
  // This sets the control's style flags; the control paints its whole client area itself.
  FControlStyle = {csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight, csOpaque};
  SetColor(clWindow);  // no longer the parent's colour
  SetTabStop(true);
  SetCursor(crIBeam);
  InstallMeasure();
  // Any engine change sets Modified, except one made while FSettingText is set, and then raises
  // the control's OnChange.
  FEngine.SetOnChange([this] {
    if (!FSettingText) FModified = true;
    Change();
  });
  SetBounds(0, 0, 121, 21);
  // The window is created at once, so the border from CreateParams holds before the format
  // rectangle is taken from the client area.
  HandleNeeded();  // the border styles take effect at once
  UpdateFormatRect();
  AdjustHeight();
}

void TEditControl::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  // Both borders are cleared first, then one is put back for bsSingle: a client edge when 3D, a
  // plain border when not.
  Params.Style &= ~WS_BORDER;
  Params.ExStyle &= ~WS_EX_CLIENTEDGE;
  if (FBorderStyle == bsSingle) {
    if (FCtl3D)
      Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      Params.Style |= WS_BORDER;
  }
}

TEditControl::~TEditControl() = default;

void TEditControl::InstallMeasure() {
  FEngine.SetMeasure([this](const Char* S, Integer Len) {
    const QFontMetrics& FM = CachedFontMetrics(Font());
    // With a password, each character is drawn as the mask character, so a run is Len mask widths.
    if (FPasswordChar != 0) return Len * FM.horizontalAdvance(QChar(FPasswordChar));
    return RunWidth(FM, S, Len);
  });
  // The text is drawn unkerned with hinted advances, so a run is as wide as its characters:
  // the engine keeps running widths per row instead of measuring the text again on each key.
  const QFontMetrics& FM = CachedFontMetrics(Font());
  // Tab stops are 8 average characters, at least 1 pixel, matching RunWidth. Setting the advance
  // also clears the engine's cached advances and lays the text out again.
  FEngine.SetCharAdvance(
      [this](Char C) {
        const QFontMetrics& M = CachedFontMetrics(Font());
        return M.horizontalAdvance(QChar(FPasswordChar != 0 ? FPasswordChar : C));
      },
      std::max(1, FM.averageCharWidth() * 8));
}

void TEditControl::SetText(const String& Value) { SetEngineText(Value); }

void TEditControl::SetEngineText(const String& Value) {
  // Setting the same text again changes nothing and raises no event.
  if (Value == FEngine.Text()) return;
  {
    // The guard restores FSettingText when the block ends.
    TRestore<bool> Guard(FSettingText, true);
    FEngine.SetText(Value);
    FEngine.SetSel(0, 0);
  }
  // Unlike the engine's SetText, this clears Modified, resets the up/down column, notifies
  // CM_TEXTCHANGED and raises OnChange.
  FModified = false;
  FDesiredX = -1;
  TCMTextChanged Notice{.Sender = this};
  Perform(Notice);
  Invalidate();
  UpdateCaret();
  UpdateScrollBars();
  Change();
}

void TEditControl::Change() {
  if (FOnChange) FOnChange(this);
}

void TEditControl::SetCharCase(TEditCharCase Value) {
  if (Value == FCharCase) return;
  FCharCase = Value;
  // The window system converts the text already there.
  if (Value == ecUpperCase)
    SetText(AnsiUpperCase(Text()));
  else if (Value == ecLowerCase)
    SetText(AnsiLowerCase(Text()));
}

void TEditControl::SetPasswordChar(Char Value) {
  if (Value == FPasswordChar) return;
  FPasswordChar = Value;
  // The mask changes every width, so the measure and advances are installed again.
  InstallMeasure();
  Invalidate();
}

void TEditControl::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  Invalidate();
}

void TEditControl::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  AdjustHeight();
}

void TEditControl::SetHideSelection(bool Value) {
  if (Value == FHideSelection) return;
  FHideSelection = Value;
  Invalidate();
}

void TEditControl::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  // Borders come from CreateParams, so the window must be created again. The client area then
  // changes, so the rectangle and height follow.
  RecreateWnd();
  UpdateFormatRect();
  AdjustHeight();
  Invalidate();
}

void TEditControl::SetCtl3D(bool Value) {
  if (Value == FCtl3D) return;
  FCtl3D = Value;
  RecreateWnd();
  UpdateFormatRect();
  AdjustHeight();
  TCMCtl3DChanged Notice{.Sender = this};
  Perform(Notice);
  Invalidate();
}

void TEditControl::UpdateFormatRect() {
  const QFontMetrics& FM = CachedFontMetrics(Font());
  // The line height always follows the font, even when EM_SETRECT has fixed the rectangle.
  FEngine.SetLineHeight(FM.height());
  if (FUserRect) return;
  TRect R = ClientRect();
  R.Left += FLeftMargin;
  R.Right -= FRightMargin;
  if (!FMultiLine) {
    // A single-line edit is inset one pixel at the top and is always at least one line high.
    R.Top += 1;
    if (R.Bottom < R.Top + FEngine.LineHeight()) R.Bottom = R.Top + FEngine.LineHeight();
  }
  FEngine.SetFormatRect(R);
}

void TEditControl::AdjustHeight() {
  if (!FAutoSize || FMultiLine || ComponentState().Contains(csLoading)) return;
  // The text's height and room for the border and a pixel or two around the text.
  Integer H = CachedFontMetrics(Font()).height() + (FCtl3D ? 8 : 6);
  if (H != Height()) SetBounds(Left(), Top(), Width(), H);
}

void TEditControl::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  UpdateFormatRect();
}

void TEditControl::WMSize(TWMSize& M) {
  TWinControl::WMSize(M);
  UpdateFormatRect();
  // A resize can rewrap rows, so the caret is brought back into view.
  FEngine.ScrollCaret();
  UpdateCaret();
  UpdateScrollBars();
}

void TEditControl::CMFontChanged(TCMFontChanged& M) {
  TWinControl::CMFontChanged(M);
  // New font metrics mean new advances, a new line height and, with AutoSize, a new height.
  InstallMeasure();
  UpdateFormatRect();
  AdjustHeight();
}

void TEditControl::CMEnabledChanged(TCMEnabledChanged& M) {
  TWinControl::CMEnabledChanged(M);
  Invalidate();
}

void TEditControl::SetSelStart(Integer Value) {
  FEngine.SetSel(Value, Value);
  CaretChanged();
}

void TEditControl::SetSelLength(Integer Value) {
  Integer S = FEngine.SelStart();
  // A negative length counts as 0, and the engine clamps an end past the text.
  FEngine.SetSel(S, S + std::max<Integer>(0, Value));
  CaretChanged();
}

void TEditControl::SetSelText(const String& Value) {
  TEMReplaceSel R;
  // CanUndo 0 makes EM_REPLACESEL empty the undo buffer afterwards, so text set this way cannot be
  // undone.
  R.CanUndo = 0;
  R.Text = &Value;
  Perform(R);
}

void TEditControl::SelectAll() {
  // Everything selected already (a focused combo given its own text again): nothing to repaint.
  const Integer Anchor = FEngine.Anchor(), Caret = FEngine.Caret();
  FEngine.SelectAll();
  if (FEngine.Anchor() != Anchor || FEngine.Caret() != Caret) Invalidate();
}

TPoint TEditControl::CaretPos() const {
  Integer Caret = FEngine.Caret();
  // A single-line edit reports the caret index as X and 0 as Y. A memo reports the column and the
  // row, counting wrapped rows, not logical lines.
  if (!FMultiLine) return {Caret, 0};
  Integer Row = FEngine.RowFromChar(Caret);
  return {Caret - FEngine.RowIndex(Row), Row};
}

void TEditControl::SetCaretPos(const TPoint& Value) {
  Integer Start = FEngine.RowIndex(std::clamp(Value.Y, 0, FEngine.RowCount() - 1));
  Integer Row = FEngine.RowFromChar(Start);
  // The column is clamped to the row's length, so it never reaches past the row.
  Integer Pos = Start + std::clamp(Value.X, 0, FEngine.RowLength(Row));
  FEngine.SetSel(Pos, Pos);
  CaretChanged();
}

void TEditControl::MoveCaret(Integer Pos, bool Extend) {
  FEngine.MoveCaret(Pos, Extend);
  CaretChanged();
}

void TEditControl::CaretChanged() {
  // Scrolling comes first, so the repaint, caret and scroll bars all use the new offsets.
  FEngine.ScrollCaret();
  Invalidate();
  UpdateCaret();
  UpdateScrollBars();
}

void TEditControl::ViewScrolled() {
  Invalidate();
  UpdateCaret();
  UpdateScrollBars();
}

void TEditControl::UpdateCaret() {
  // The system caret is moved only while this window owns it, which is from WMSetFocus until
  // WMKillFocus.
  if (!HandleAllocated() || CaretOwner() != Handle()) return;
  TPoint P = FEngine.PosFromChar(FEngine.Caret());
  ::SetCaretPos(P.X, P.Y);
}

String TEditControl::DisplayText(Integer Start, Integer Len) const {
  // Masked text keeps the same length, so positions and widths still match.
  if (FPasswordChar != 0) return String(Len, FPasswordChar);
  return FEngine.Text().substr(Start, Len);
}

// ---------------------------------------------------------------------------------------------
// Messages

void TEditControl::Dispatch(TMessage& M) { TWinControl::Dispatch(M); }

void TEditControl::DefaultHandler(TMessage& M) {
  switch (M.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      EditKeyDown(static_cast<Word>(M.WParam), KeyDataToShiftState(M.LParam));
      return;
    case WM_CHAR: EditChar(static_cast<Char>(M.WParam)); return;
    case WM_CUT: DoCut(); return;
    case WM_COPY: DoCopy(); return;
    case WM_PASTE: DoPaste(); return;
    case WM_CLEAR: DoClear(); return;
    case WM_UNDO:
    case EM_UNDO:
      // The result reports whether undo was possible, even in a read-only edit, which is left
      // unchanged.
      M.Result = FEngine.CanUndo();
      if (!FReadOnly && FEngine.CanUndo()) {
        FEngine.Undo();
        CaretChanged();
      }
      return;
    case WM_GETTEXTLENGTH: M.Result = FEngine.Length(); return;
    case EM_CANUNDO: M.Result = FEngine.CanUndo(); return;
    case EM_EMPTYUNDOBUFFER: FEngine.EmptyUndoBuffer(); return;
    case EM_GETSEL:
      // The start goes in the low 16 bits and the end in the high 16 bits. For example, a
      // selection from 3 to 7 gives 0x00070003.
      M.Result = static_cast<LRESULT>((static_cast<Cardinal>(FEngine.SelStart()) & 0xFFFF) |
                                      (static_cast<Cardinal>(FEngine.SelEnd()) << 16));
      return;
    case EM_SETSEL: {
      Integer S = static_cast<Integer>(M.WParam), E = static_cast<Integer>(M.LParam);
      // A start of -1 removes the selection and keeps the caret.
      if (S == -1) {
        // Removes the selection, keeping the caret.
        FEngine.MoveCaret(FEngine.Caret(), false);
      } else {
        FEngine.SetSel(S, E);
      }
      CaretChanged();
      return;
    }
    case EM_REPLACESEL: {
      auto R = MessageRecord<TEMReplaceSel>(M);
      if (R.Text) {
        // This is not cut to MaxLength; Limit is false.
        FEngine.ReplaceSel(*R.Text, false, false);
        if (!R.CanUndo) FEngine.EmptyUndoBuffer();
        CaretChanged();
      }
      return;
    }
    case EM_GETMODIFY: M.Result = FModified; return;
    case EM_SETMODIFY: FModified = M.WParam != 0; return;
    case EM_SETREADONLY:
      SetReadOnly(M.WParam != 0);
      M.Result = 1;
      return;
    case EM_LIMITTEXT: SetMaxLength(static_cast<Integer>(M.WParam)); return;
    case EM_SETPASSWORDCHAR: SetPasswordChar(static_cast<Char>(M.WParam)); return;
    case EM_GETMARGINS:
      M.Result = static_cast<LRESULT>((static_cast<Cardinal>(FLeftMargin) & 0xFFFF) |
                                      (static_cast<Cardinal>(FRightMargin) << 16));
      return;
    case EM_SETMARGINS:
      // The left margin comes from the low word of LParam and the right margin from the high word.
      if (M.WParam & EC_LEFTMARGIN) FLeftMargin = LParamX(M.LParam);
      if (M.WParam & EC_RIGHTMARGIN) FRightMargin = LParamY(M.LParam);
      UpdateFormatRect();
      Invalidate();
      return;
    case EM_GETRECT: {
      auto R = MessageRecord<TEMRect>(M);
      if (R.Rect) *R.Rect = FEngine.FormatRect();
      return;
    }
    case EM_SETRECT:
    case EM_SETRECTNP: {
      auto R = MessageRecord<TEMRect>(M);
      // A null rectangle hands the rectangle back to UpdateFormatRect, which computes it from the
      // client area. Only EM_SETRECT repaints.
      FUserRect = R.Rect != nullptr;
      if (R.Rect) FEngine.SetFormatRect(*R.Rect);
      UpdateFormatRect();
      FEngine.ScrollCaret();
      if (M.Msg == EM_SETRECT) Invalidate();
      return;
    }
    // The count is of rows, so wrapped rows and the empty row after a final break are included.
    case EM_GETLINECOUNT: M.Result = FEngine.RowCount(); return;
    case EM_LINEINDEX: {
      Integer Row = static_cast<Integer>(M.WParam);
      // -1 means the caret's row.
      if (Row == -1) Row = FEngine.RowFromChar(FEngine.Caret());
      M.Result = FEngine.RowIndex(Row);
      return;
    }
    case EM_LINELENGTH: {
      Integer Pos = static_cast<Integer>(M.WParam);
      if (Pos == -1) {
        // The characters of the selected rows that are not selected.
        Integer A = FEngine.RowFromChar(FEngine.SelStart());
        Integer B = FEngine.RowFromChar(FEngine.SelEnd());
        // For example, with a selection from 5 to 22, a first row starting at 0 and a last row
        // starting at 20 that is 8 long, the result is 5 + (28 - 22) = 11.
        M.Result = (FEngine.SelStart() - FEngine.RowIndex(A)) +
                   (FEngine.RowIndex(B) + FEngine.RowLength(B) - FEngine.SelEnd());
        return;
      }
      M.Result = FEngine.RowLength(FEngine.RowFromChar(Pos));
      return;
    }
    case EM_LINEFROMCHAR: {
      Integer Pos = static_cast<Integer>(M.WParam);
      // A negative position means the caret's position.
      M.Result = FEngine.RowFromChar(Pos < 0 ? FEngine.Caret() : Pos);
      return;
    }
    case EM_GETFIRSTVISIBLELINE: M.Result = FEngine.TopRow(); return;
    case EM_SCROLLCARET:
      FEngine.ScrollCaret();
      ViewScrolled();
      M.Result = 1;
      return;
    case EM_LINESCROLL:
      if (FMultiLine) {
        // LParam counts rows. WParam counts average character widths and applies only without word
        // wrap.
        FEngine.SetTopRow(FEngine.TopRow() + static_cast<Integer>(M.LParam));
        if (!FEngine.WordWrap())
          FEngine.SetScrollX(FEngine.ScrollX() + static_cast<Integer>(M.WParam) *
                                                     CachedFontMetrics(Font()).averageCharWidth());
        ViewScrolled();
      }
      M.Result = FMultiLine;
      return;
    case EM_SCROLL: {
      if (!FMultiLine) return;
      Integer Old = FEngine.TopRow();
      Integer Page = FEngine.VisibleRows();
      switch (M.WParam) {
        case ScrollLineUp: FEngine.SetTopRow(Old - 1); break;
        case ScrollLineDown: FEngine.SetTopRow(Old + 1); break;
        case ScrollPageUp: FEngine.SetTopRow(Old - Page); break;
        case ScrollPageDown: FEngine.SetTopRow(Old + Page); break;
        default: return;
      }
      ViewScrolled();
      // The high word is 1, and the low word is the rows actually moved as a 16-bit value, so a
      // move of -3 reads 0xFFFD.
      M.Result = static_cast<LRESULT>(0x00010000 | static_cast<Word>(FEngine.TopRow() - Old));
      return;
    }
    case EM_POSFROMCHAR: {
      Integer Pos = static_cast<Integer>(M.WParam);
      // The position equal to the length is allowed: it is the caret at the end.
      if (Pos > FEngine.Length()) {
        M.Result = -1;
        return;
      }
      TPoint P = FEngine.PosFromChar(Pos);
      M.Result = MakeLParam(P.X, P.Y);
      return;
    }
    case EM_CHARFROMPOS: {
      TPoint P{LParamX(M.LParam), LParamY(M.LParam)};
      Integer Pos = FEngine.CharFromPos(P);
      // The character position and its row are packed into one value.
      M.Result = MakeLParam(Pos, FEngine.RowFromChar(Pos));
      return;
    }
    default: break;
  }
  TWinControl::DefaultHandler(M);
}

void TEditControl::WMGetDlgCode(TWMGetDlgCode& M) {
  M.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
}

void TEditControl::DoEnter() {
  // Entering by keyboard selects a single-line edit's text; a press places the caret instead.
  if (FAutoSelect && !FMousePressed && !FMultiLine) SelectAll();
  TWinControl::DoEnter();
}

void TEditControl::WMSetFocus(TWMSetFocus& M) {
  TWinControl::WMSetFocus(M);
  // A 1-pixel-wide caret, a line high, is created each time focus arrives and destroyed when it
  // leaves.
  CreateCaret(Handle(), 0, 1, FEngine.LineHeight());
  FEngine.ScrollCaret();
  UpdateCaret();
  ShowCaret(Handle());
  Invalidate();
}

void TEditControl::WMKillFocus(TWMKillFocus& M) {
  FMouseSelecting = false;
  if (HandleAllocated() && CaretOwner() == Handle()) DestroyCaret();
  TWinControl::WMKillFocus(M);
  Invalidate();
}

void TEditControl::WMLButtonDown(TWMMouse& M) {
  TPoint P{M.XPos, M.YPos};
  if (!Focused() && CanFocus()) {
    // While FMousePressed is set, DoEnter does not select everything, so the press places the
    // caret.
    TRestore<bool> Guard(FMousePressed, true);
    SetFocus();
    if (!Focused()) return;  // an exit handler kept the focus elsewhere
  }
  bool Shift = (M.Keys & MK_SHIFT) != 0;
  // Shift extends from the current anchor.
  MoveCaret(FEngine.CharFromPos(P), Shift);
  FDesiredX = -1;
  FMouseSelecting = true;
  // Capture keeps mouse moves arriving while the drag selects, even outside the control.
  SetMouseCapture(true);
  TWinControl::WMLButtonDown(M);
}

void TEditControl::WMLButtonDblClk(TWMMouse& M) {
  TPoint P{M.XPos, M.YPos};
  Integer Pos = FEngine.CharFromPos(P);
  // The word under the pointer with the blanks after it.
  Integer End = FEngine.WordRight(Pos);
  Integer Start = FEngine.WordLeft(std::min(End, FEngine.Length()));
  if (Start > Pos) Start = FEngine.WordLeft(Pos);
  FEngine.SetSel(Start, End);
  CaretChanged();
  TWinControl::WMLButtonDblClk(M);
}

void TEditControl::WMMouseMove(TWMMouse& M) {
  // The drag extends the selection only after a press in this control and while capture lasts.
  if (FMouseSelecting && MouseCapture()) {
    TPoint P{M.XPos, M.YPos};
    MoveCaret(FEngine.CharFromPos(P), true);
  }
  TWinControl::WMMouseMove(M);
}

void TEditControl::WMLButtonUp(TWMMouse& M) {
  FMouseSelecting = false;
  if (MouseCapture()) SetMouseCapture(false);
  TWinControl::WMLButtonUp(M);
}

void TEditControl::WMCancelMode(TWMCancelMode& M) {
  FMouseSelecting = false;
  TWinControl::WMCancelMode(M);
}

bool TEditControl::DoMouseWheel(TShiftState Shift, Integer WheelDelta, TPoint MousePos) {
  if (TWinControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (!FMultiLine) return false;
  // Three rows per notch.
  FEngine.SetTopRow(FEngine.TopRow() - WheelDelta / WHEEL_DELTA * 3);
  ViewScrolled();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Keys

void TEditControl::EditKeyDown(Word Key, TShiftState Shift) {
  bool Ext = Shift.Contains(ssShift);
  bool Ctrl = Shift.Contains(ssCtrl);
  const String& T = FEngine.Text();
  // The caret and its row are read once, before any key moves them.
  Integer Caret = FEngine.Caret();
  Integer Row = FEngine.RowFromChar(Caret);
  auto VerticalMove = [&](Integer Rows) {
    if (!FMultiLine) {
      // In a single-line edit, up and down move one character left or right.
      MoveCaret(Rows < 0 ? Caret - 1 : Caret + 1, Ext);
      return;
    }
    // The x of the first vertical move is kept, so passing through short rows does not lose the
    // column.
    if (FDesiredX < 0) FDesiredX = FEngine.PosFromChar(Caret).X;
    Integer Target = std::clamp(Row + Rows, 0, FEngine.RowCount() - 1);
    // The target row's y is taken relative to the top row. CharFromPos also handles rows above the
    // view.
    Integer Y = FEngine.FormatRect().Top + (Target - FEngine.TopRow()) * FEngine.LineHeight();
    Integer Pos = FEngine.CharFromPos({FDesiredX, Y});
    Integer X = FDesiredX;
    FEngine.MoveCaret(Pos, Ext);
    CaretChanged();
    // The column stays remembered for the next up or down. Other keys reset it to -1.
    FDesiredX = X;
  };
  switch (Key) {
    case VK_LEFT:
      FDesiredX = -1;
      if (Ctrl)
        MoveCaret(FEngine.WordLeft(Caret), Ext);
      else if (!Ext && FEngine.SelLength() > 0)
        MoveCaret(FEngine.SelStart(), false);
      else if (Caret > 0)
        MoveCaret(
            Caret >= 2 && T[Caret - 1] == u'\n' && T[Caret - 2] == u'\r' ? Caret - 2 : Caret - 1,
            Ext);
      else
        MoveCaret(0, Ext);
      break;
    case VK_RIGHT:
      FDesiredX = -1;
      if (Ctrl)
        MoveCaret(FEngine.WordRight(Caret), Ext);
      else if (!Ext && FEngine.SelLength() > 0)
        MoveCaret(FEngine.SelEnd(), false);
      else if (Caret < FEngine.Length())
        MoveCaret(T[Caret] == u'\r' && Caret + 1 < FEngine.Length() && T[Caret + 1] == u'\n'
                      ? Caret + 2
                      : Caret + 1,
                  Ext);
      else
        MoveCaret(Caret, Ext);
      break;
    case VK_HOME:
      FDesiredX = -1;
      // Home goes to the start of the caret's row, which in a wrapped line is the row, not the
      // logical line. Ctrl, or a single-line edit, goes to the text's start.
      MoveCaret(Ctrl || !FMultiLine ? 0 : FEngine.RowIndex(Row), Ext);
      break;
    case VK_END:
      FDesiredX = -1;
      MoveCaret(
          Ctrl || !FMultiLine ? FEngine.Length() : FEngine.RowIndex(Row) + FEngine.RowLength(Row),
          Ext);
      break;
    case VK_UP: VerticalMove(-1); break;
    case VK_DOWN: VerticalMove(1); break;
    case VK_PRIOR:
      if (FMultiLine) {
        // The view moves a page first, then the caret moves the same number of rows from the row
        // it was on.
        FEngine.SetTopRow(FEngine.TopRow() - FEngine.VisibleRows());
        VerticalMove(-FEngine.VisibleRows());
      }
      break;
    case VK_NEXT:
      if (FMultiLine) {
        FEngine.SetTopRow(FEngine.TopRow() + FEngine.VisibleRows());
        VerticalMove(FEngine.VisibleRows());
      }
      break;
    case VK_DELETE:
      FDesiredX = -1;
      if (Ext) {
        // Shift+Del cuts, Ctrl+Ins copies and Shift+Ins pastes, each through its window message.
        Perform(WM_CUT);
      } else if (!FReadOnly) {
        if (FEngine.DeleteForward(Ctrl)) CaretChanged();
      }
      break;
    case VK_INSERT:
      if (Ctrl)
        Perform(WM_COPY);
      else if (Ext)
        Perform(WM_PASTE);
      break;
    case VK_BACK:
      // Alt+Backspace is the old undo key (Backspace itself comes as a character).
      if (Shift.Contains(ssAlt) && !Ctrl) Perform(WM_UNDO);
      break;
    default: break;
  }
}

void TEditControl::EditChar(Char Key) {
  FDesiredX = -1;
  switch (Key) {
    // These are the control characters that Ctrl+letter keys send.
    case 1: SelectAll(); return;         // Ctrl+A
    case 3: Perform(WM_COPY); return;    // Ctrl+C
    case 22: Perform(WM_PASTE); return;  // Ctrl+V
    case 24: Perform(WM_CUT); return;    // Ctrl+X
    case 26: Perform(WM_UNDO); return;   // Ctrl+Z
    case 8:                              // Backspace
    case 127:                            // Ctrl+Backspace: the word before the caret
      if (FReadOnly) return;
      // Character 127 deletes back to the previous word boundary.
      if (FEngine.DeleteBack(Key == 127)) CaretChanged();
      return;
    case 13:
    case 10:
      // Ctrl+Enter (a line feed) breaks a memo's line even without WantReturns.
      if (FMultiLine && (FWantReturns || Key == 10)) InsertText(u"\r\n", true);
      return;
    case 9:
      // A tab is inserted only in a memo that wants tabs. Otherwise the key is left to the dialog.
      if (FMultiLine && FWantTabs) InsertText(u"\t", true);
      return;
    default: break;
  }
  // Any other control character is ignored.
  if (Key < 32) return;
  String S(1, Key);
  if (FCharCase == ecUpperCase)
    S = AnsiUpperCase(S);
  else if (FCharCase == ecLowerCase)
    S = AnsiLowerCase(S);
  InsertText(S, true);
}

void TEditControl::InsertText(const String& S, bool Typing) {
  if (FReadOnly) return;
  String Ins = S;
  if (FCharCase == ecUpperCase)
    Ins = AnsiUpperCase(Ins);
  else if (FCharCase == ecLowerCase)
    Ins = AnsiLowerCase(Ins);
  // ReplaceSel fails when the length limit leaves no room, and a non-empty insert then beeps.
  if (!FEngine.ReplaceSel(Ins, Typing)) {
    if (!S.empty()) Beep();
    return;
  }
  CaretChanged();
}

void TEditControl::DoCut() {
  // Copy runs before clear, so the text reaches the clipboard before it is removed. A password
  // edit refuses both.
  if (FPasswordChar != 0 || FEngine.SelLength() == 0) return;
  DoCopy();
  DoClear();
}

void TEditControl::DoCopy() {
  // A password never leaves the edit.
  if (FPasswordChar != 0 || FEngine.SelLength() == 0) return;
  Clipboard()->SetAsText(FEngine.SelText());
}

void TEditControl::DoPaste() {
  if (FReadOnly) return;
  String S = Clipboard()->AsText();
  if (S.empty()) return;
  // A memo's paste is turned into CR LF breaks so the engine sees line breaks. A single-line edit
  // keeps what comes before the first break.
  InsertText(FMultiLine ? AdjustLineBreaks(S, tlbsCRLF) : S, false);
}

void TEditControl::DoClear() {
  if (FReadOnly || FEngine.SelLength() == 0) return;
  // With a selection, DeleteForward deletes just the selection.
  if (FEngine.DeleteForward(false)) CaretChanged();
}

// ---------------------------------------------------------------------------------------------
// Painting

void TEditControl::PaintWindow() {
  TCanvas* C = FCanvas.get();
  TPaintBracket Bracket(C);
  TRect R = ClientRect();
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Color());
  C->FillRect(R);
  C->SetFont(Font());
  C->IntersectClipRect(ClientRect());
  // A copy (PaintTo) shows the edit as it looks without the focus.
  bool Focus = Focused() && !ControlState().Contains(csPaintCopy);
  // Without focus, the selection is drawn only when HideSelection is off.
  bool ShowSel = FEngine.SelLength() > 0 && (Focus || !FHideSelection);
  Integer SelA = FEngine.SelStart(), SelB = FEngine.SelEnd();
  TColor TextColor = Enabled() ? Font()->Color() : clGrayText;
  const Integer LH = FEngine.LineHeight();
  const TRect& FR = FEngine.FormatRect();
  Integer Rows = FEngine.RowCount();
  // One row past the visible ones is drawn, so a partly shown bottom row appears.
  Integer Last = std::min(Rows - 1, FEngine.TopRow() + FEngine.VisibleRows());
  C->Brush()->SetStyle(bsClear);
  for (Integer Row = FEngine.TopRow(); Row <= Last; ++Row) {
    const TEditEngine::TRow& Info = FEngine.Row(Row);
    Integer Y = FR.Top + (Row - FEngine.TopRow()) * LH;
    Integer X0 = FEngine.RowOrigin(Row);
    auto DrawPart = [&](Integer From, Integer To, bool Selected) {
      if (To <= From && !(Selected && To == From)) return;
      // x values come from TextWidth measured from the row's start, so drawing lines up with caret
      // positions and tab stops.
      Integer XA = X0 + FEngine.TextWidth(Info.Start, From - Info.Start);
      Integer XB = X0 + FEngine.TextWidth(Info.Start, To - Info.Start);
      if (Selected) {
        C->Brush()->SetStyle(bsSolid);
        C->Brush()->SetColor(clHighlight);
        C->FillRect({XA, Y, XB, Y + LH});
        C->Brush()->SetStyle(bsClear);
      }
      C->Font()->SetColor(Selected ? clHighlightText : TextColor);
      // Tabs: draw the runs between them at their stops.
      String Part = DisplayText(From, To - From);
      Integer RunStart = 0;
      for (Integer I = 0; I <= static_cast<Integer>(Part.size()); ++I) {
        if (I == static_cast<Integer>(Part.size()) || Part[I] == u'\t') {
          if (I > RunStart) {
            // Each run between tabs is placed at its own stop, measured from the row's start.
            Integer X = X0 + FEngine.TextWidth(Info.Start, From - Info.Start + RunStart);
            C->TextOut(X, Y, Part.substr(RunStart, I - RunStart));
          }
          RunStart = I + 1;
        }
      }
    };
    Integer A = Info.Start, B = Info.Start + Info.Length;
    // A row that the selection does not reach is drawn in one piece.
    if (!ShowSel || SelB <= A || SelA > B) {
      DrawPart(A, B, false);
    } else {
      // Otherwise the row is split into an unselected part, a selected part and another unselected
      // part.
      Integer SA = std::max(A, SelA), SB = std::min(B, SelB);
      DrawPart(A, SA, false);
      DrawPart(SA, SB, true);
      DrawPart(SB, B, false);
    }
  }
  C->SelectClipRect(nullptr);
  C->Brush()->SetStyle(bsSolid);
}

// ---------------------------------------------------------------------------------------------
// Memo

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner), FLines(new TMemoStrings(this)) {
  FMultiLine = true;
  // The engine is made multi-line before the bounds and rectangle are set, so they lay out memo
  // rows.
  EngineRef().SetMultiLine(true);
  SetAutoSelect(false);
  SetBounds(Left(), Top(), 185, 89);
  RecreateWnd();  // the memo's own styles
  UpdateFormatRect();
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::SetWordWrap(bool Value) {
  if (Value == WordWrap()) return;
  EngineRef().SetWordWrap(Value);
  RecreateWnd();  // no horizontal bar with word wrap
  CaretChanged();
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  RecreateWnd();
  UpdateScrollBars();
  Invalidate();
}

void TCustomMemo::CreateParams(TCreateParams& Params) {
  TCustomEdit::CreateParams(Params);
  // The scroll bar styles are set again from ScrollBars. A horizontal bar is never added with word
  // wrap.
  Params.Style &= ~(WS_VSCROLL | WS_HSCROLL);
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) Params.Style |= WS_VSCROLL;
  if ((FScrollBars == ssHorizontal || FScrollBars == ssBoth) && !WordWrap())
    Params.Style |= WS_HSCROLL;
}

void TCustomMemo::UpdateScrollBars() {
  // A call made while the bars are already being updated returns at once.
  if (!HandleAllocated() || FUpdatingBars) return;
  TRestore<bool> Guard(FUpdatingBars, true);
  const TEditEngine& E = Engine();
  if (WindowStyle() & WS_VSCROLL) {
    TScrollInfo SI;
    SI.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    SI.nMin = 0;
    // The vertical range is in rows, with a page of the visible rows.
    SI.nMax = E.RowCount() - 1;
    SI.nPage = static_cast<UINT>(E.VisibleRows());
    SI.nPos = E.TopRow();
    SetScrollInfo(SB_VERT, SI, true);
  }
  if (WindowStyle() & WS_HSCROLL) {
    // The widest row decides the range (kept by the engine as rows change).
    Integer Widest = E.WidestRow();
    TScrollInfo SI;
    SI.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    SI.nMin = 0;
    // The horizontal range is the widest row's width in pixels, with a page of the rectangle's
    // width.
    SI.nMax = Widest;
    SI.nPage = static_cast<UINT>(std::max<Integer>(1, E.FormatRect().Width()));
    SI.nPos = E.ScrollX();
    SetScrollInfo(SB_HORZ, SI, true);
  }
}

void TCustomMemo::WMVScroll(TWMScroll& M) {
  TEditEngine& E = EngineRef();
  Integer Top = E.TopRow(), Page = E.VisibleRows();
  switch (M.ScrollCode) {
    case SB_LINEUP: Top -= 1; break;
    case SB_LINEDOWN: Top += 1; break;
    case SB_PAGEUP: Top -= Page; break;
    case SB_PAGEDOWN: Top += Page; break;
    case SB_TOP: Top = 0; break;
    // Bottom shows the last full page.
    case SB_BOTTOM: Top = E.RowCount() - Page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      TScrollInfo SI;
      SI.fMask = SIF_TRACKPOS;
      GetScrollInfo(SB_VERT, SI);
      Top = SI.nTrackPos;
      break;
    }
    default: return;
  }
  // The top is capped so the last page stays full. For example, with 50 rows and a page of 10, it
  // is at most 40.
  E.SetTopRow(std::min(Top, std::max(0, E.RowCount() - Page)));
  ViewScrolled();
}

void TCustomMemo::WMHScroll(TWMScroll& M) {
  TEditEngine& E = EngineRef();
  Integer X = E.ScrollX(), Step = CachedFontMetrics(Font()).averageCharWidth();
  Integer Page = E.FormatRect().Width();
  switch (M.ScrollCode) {
    case SB_LINELEFT: X -= Step; break;
    case SB_LINERIGHT: X += Step; break;
    case SB_PAGELEFT: X -= Page; break;
    case SB_PAGERIGHT: X += Page; break;
    case SB_LEFT: X = 0; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      TScrollInfo SI;
      SI.fMask = SIF_TRACKPOS;
      GetScrollInfo(SB_HORZ, SI);
      X = SI.nTrackPos;
      break;
    }
    default: return;
  }
  // The engine turns a negative offset into 0.
  E.SetScrollX(X);
  ViewScrolled();
}

void TCustomMemo::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  EngineRef().SetAlignment(static_cast<Integer>(Value));
  Invalidate();
}

void TCustomMemo::WMGetDlgCode(TWMGetDlgCode& M) {
  TCustomEdit::WMGetDlgCode(M);
  // A memo wants every key, tab only with WantTabs, and gives all keys up without WantReturns.
  M.Result |= DLGC_WANTALLKEYS;
  if (FWantTabs)
    M.Result |= DLGC_WANTTAB;
  else
    M.Result &= ~DLGC_WANTTAB;
  if (!FWantReturns) M.Result &= ~DLGC_WANTALLKEYS;
}

// ---------------------------------------------------------------------------------------------
// Memo lines

Integer TMemoStrings::GetCount() {
  const TEditEngine& E = FMemo->Engine();
  // Lines here are the engine's rows, so each wrapped row counts as a line.
  Integer Count = E.RowCount();
  // The empty row after a final line break (or of an empty memo) is no line.
  if (Count > 0 && E.RowLength(Count - 1) == 0) --Count;
  return Count;
}

String TMemoStrings::Get(Integer Index) {
  const TEditEngine& E = FMemo->Engine();
  if (Index < 0 || Index >= E.RowCount()) Error(u"List index out of bounds (%d)", Index);
  return E.Text().substr(E.RowIndex(Index), E.RowLength(Index));
}

void TMemoStrings::Put(Integer Index, const String& S) {
  const TEditEngine& E = FMemo->Engine();
  if (Index < 0 || Index >= GetCount()) Error(u"List index out of bounds (%d)", Index);
  Integer Start = E.RowIndex(Index);
  // Only the row's text is selected, without its break, and replaced.
  FMemo->EngineRef().SetSel(Start, Start + E.RowLength(Index));
  FMemo->SetSelText(S);
}

void TMemoStrings::Insert(Integer Index, const String& S) {
  const TEditEngine& E = FMemo->Engine();
  Integer Count = GetCount();
  if (Index < 0 || Index > Count) Error(u"List index out of bounds (%d)", Index);
  if (Index < Count) {
    Integer Start = E.RowIndex(Index);
    FMemo->EngineRef().SetSel(Start, Start);
    // The new line goes before row Index and brings its own break.
    FMemo->SetSelText(S + u"\r\n");
    return;
  }
  // At the end: after the last line's break (adding one when it has none).
  Integer End = E.Length();
  FMemo->EngineRef().SetSel(End, End);
  const String& T = E.Text();
  // When the text does not end in CR LF, a break is added first. For example, "a" with S appended
  // becomes "a\r\nS\r\n".
  bool HasBreak = T.size() >= 2 && T[T.size() - 2] == u'\r' && T.back() == u'\n';
  FMemo->SetSelText((T.empty() || HasBreak ? String() : String(u"\r\n")) + S + u"\r\n");
}

void TMemoStrings::Delete(Integer Index) {
  const TEditEngine& E = FMemo->Engine();
  if (Index < 0 || Index >= GetCount()) Error(u"List index out of bounds (%d)", Index);
  Integer Start = E.RowIndex(Index);
  // The deletion runs up to the next row's start, taking the row's break with it. The last row
  // runs to the text's end.
  Integer End = Index + 1 < E.RowCount() ? E.RowIndex(Index + 1) : E.Length();
  FMemo->EngineRef().SetSel(Start, End);
  FMemo->SetSelText(String());
}

void TMemoStrings::Clear() { FMemo->SetText(String()); }

String TMemoStrings::GetTextStr() { return FMemo->Text(); }

void TMemoStrings::SetTextStr(const String& Value) {
  // Any mix of line breaks becomes CR LF before the text is set.
  FMemo->SetText(AdjustLineBreaks(Value, tlbsCRLF));
}

void TMemoStrings::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TStrings*>(Source)) {
    // One text for the whole list, laid out once.
    String Text;
    Integer N = S->Count();
    for (Integer I = 0; I < N; ++I) {
      Text += S->Strings(I);
      Text += u"\r\n";
    }
    FMemo->SetText(Text);
    return;
  }
  TStrings::Assign(Source);
}

// Redraw is off while updating and back on when the update ends.
void TMemoStrings::SetUpdateState(bool Updating) { FMemo->Perform(WM_SETREDRAW, Updating ? 0 : 1); }
