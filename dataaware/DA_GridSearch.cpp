// The data grid's incremental search in the dataset's ordering column, and its hints (a
// column's title hint, the whole text of a cell drawn cut).
//
// The search is the buffered dataset's (IncSearchKey / IncSearchString); the grid only decides
// when a search runs: it starts on the hot key, or on typing in a grid that cannot be edited,
// and ends on Enter, Esc, focus loss, a state change or an ordering change. While it runs every
// character typed goes to DoIncSearchKeyPress instead of the cell editor.
//
// The search starts by IncSearchHotKey in CNKeyDown or by typing in CNChar; while it runs
// WM_GETDLGCODE asks for all characters. Every printable character the column accepts joins the
// search text, not only the first 256 (Czech letters lie above them in UTF-16). Turning
// AllowIncSearch off abandons it too.
#include "DA_Grid.h"
#include "Forms.h"
#include "Graphics.h"
#include "Hints.h"
#include "Threads.h"

namespace {

constexpr Char CharBackspace = 8, CharTab = 9, CharEnter = 13, CharEscape = 27;

}  // namespace

void TDA_CustomGrid::SetAllowIncSearch(bool Value) {
  if (Value == FAllowIncSearch) return;
  FAllowIncSearch = Value;
  if (!Value) AbandonIncSearch();
}

void TDA_CustomGrid::StartIncSearch() {
  FIncSearchState = true;
  FIncSearchText.clear();
  if (FOnIncSearch) FOnIncSearch(this, FIncSearchText, false);
}

void TDA_CustomGrid::AbandonIncSearch() {
  if (!FIncSearchState) return;
  FIncSearchState = false;
  FIncSearchText.clear();
  if (FOnIncSearch) FOnIncSearch(this, FIncSearchText, false);
}

bool TDA_CustomGrid::CanStartIncSearch() {
  if (!FAllowIncSearch || FIncSearchState || !IsPrepared()) return false;
  TDA_BDataset* B = BDataset();
  return B && B->OrderingField() && FDA_DataLink->State() == dssBrowse;
}

void TDA_CustomGrid::CNKeyDown(TWMKey& Message) {
  if (DatePickKeyDown(Message)) return;
  if (FIncSearchHotKey != 0 && CanStartIncSearch() &&
      ShortCut(Message.CharCode, KeyDataToShiftState(Message.KeyData)) == FIncSearchHotKey)
    StartIncSearch();
  TCustomGrid::CNKeyDown(Message);
}

void TDA_CustomGrid::CNChar(TWMKey& Message) {
  if (FIncSearchHotKey == 0 && CanStartIncSearch()) {
    // A grid that can be edited takes the typing as cell text; the search then needs the hot
    // key.
    const bool Editable = !GetReadOnly() && !RowSelect() && !BDataset()->ReadOnly();
    const Char C = static_cast<Char>(Message.CharCode);
    if (!Editable && C != CharBackspace && C != CharTab && C != CharEnter && C != CharEscape)
      StartIncSearch();
  }
  TCustomGrid::CNChar(Message);
}

void TDA_CustomGrid::WMGetDlgCode(TWMGetDlgCode& Message) {
  TCustomGrid::WMGetDlgCode(Message);
  if (FIncSearchState) Message.Result |= DLGC_WANTCHARS;
}

// The search text is the grid's own until Enter, unless the dataset searches key by key (text
// columns, or numbers refined from a position): then every key searches at once and the text
// is the dataset's key string.
void TDA_CustomGrid::DoIncSearchKeyPress(Char& Key) {
  TDA_BDataset* B = BDataset();
  TDA_Column* O = B ? B->OrderingField() : nullptr;
  if (!O) {
    Beep();
    return;
  }
  for (Integer i = 0; i < GetGridFieldCount(); ++i)
    if (TDA_Column* C = GetGridFields(i); C == O || (C && C->FieldName() == O->FieldName())) {
      MoveCol(GetGridCol(i), 0);
      break;
    }
  // Every printable character the column accepts, not only the first 256: the program's texts
  // are Czech.
  if (Key == CharBackspace) {
    if (!FIncSearchText.empty()) FIncSearchText.pop_back();
  } else if (Key >= 32 && O->IsValidChar(Key)) {
    FIncSearchText += Key;
  }
  bool Match = false, Ended = false;
  if (Key == CharEscape) {
    if (!FIncSearchText.empty()) {
      B->IncSearchKey(CharEscape, FSearchKeyByKey, FAllowTimeout, FSeekNearest);
      FIncSearchText = B->IncSearchKeyString();
    }
    Ended = true;
  } else if (!B->Prepared() ||
             (Key != CharBackspace && Key != CharEnter && !O->IsValidChar(Key))) {
    Beep();
  } else if (FSearchKeyByKey &&
             (O->IsText() || (O->IsNumeric() && B->GetOrderingRefinePos() > 0))) {
    Match = B->IncSearchKey(Key, FSearchKeyByKey, FAllowTimeout, FSeekNearest);
    FIncSearchText = B->IncSearchKeyString();
    Ended = Key == CharEnter;
  } else if (Key == CharEnter) {
    Match = B->IncSearchString(FIncSearchText, 1, FSeekNearest);
    Ended = true;
  }
  Key = 0;
  if (FIncSearchText.empty()) Match = false;
  if (Ended) FIncSearchState = false;
  if (FOnIncSearch) FOnIncSearch(this, FIncSearchText, Match);
  if (Ended) FIncSearchText.clear();
}

// ---------------------------------------------------------------------------------------------
// Hints

void TDA_CustomGrid::SetTitleHints(bool Value) {
  if (Value == FTitleHints || (Value && !FIndicateTitles)) return;
  FTitleHints = Value;
  SetHint(String());
  if (Value && !ComponentState().Contains(csLoading)) SetShowHint(true);
}

void TDA_CustomGrid::SetIndicateLongCellHint(bool Value) {
  if (Value == FIndicateLongCellHint || (Value && !FDrawCellTextOptions.Contains(gdtEllipsis)))
    return;
  FIndicateLongCellHint = Value;
  SetHint(String());
  if (Value && !ComponentState().Contains(csLoading)) SetShowHint(true);
}

void TDA_CustomGrid::ShowGridHint(const String& Text, TPoint At) {
  if (Text == Hint()) return;
  SetHint(Text);
  if (!Text.empty() && HandleAllocated()) ActivateHint(ClientToScreen(At));
}

// Over a title the column's title hint; over a data cell drawn cut, its whole text.
void TDA_CustomGrid::UpdateHint(Integer X, Integer Y) {
  if (!FTitleHints && !FIndicateLongCellHint) return;
  const TGridCoord C = MouseCoord(X, Y);
  if (FTitleHints && C.X >= 0 && IsTitleRow(C.Y)) {
    TDA_Column* Column = GetGridFields(GetDataCol(C.X));
    ShowGridHint(Column ? Column->GridTitleHint() : String(), {X, Y});
    return;
  }
  if (FIndicateLongCellHint && C.X >= FixedCols() - FFixedDataCols && IsDataRow(C.Y)) {
    const String Text = GetCellDisplayText(C.X, C.Y);
    TRect Measure{0, 0, Screen->Width(), 0};
    Canvas()->Font()->Assign(Font());
    DrawText(Canvas(), Text, -1, Measure, DT_CALCRECT | DT_NOPREFIX);
    const TRect Cell = CellRect(C.X, C.Y);
    const bool Fits = Cell.Width() - Measure.Width() >= 5 && Cell.Height() >= Measure.Height();
    ShowGridHint(Fits ? String() : Text, {X, Y});
    return;
  }
  ShowGridHint(String(), {X, Y});
}
