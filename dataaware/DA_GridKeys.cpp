// The data grid's behaviour towards the user: the key table, clicks on cells and titles, the
// ordering switched by a title click, row selection marks, boolean toggles, and the editing
// protocol between the grid, its cell editor and the dataset.
//
// Every row movement the user starts goes through the buffered dataset (Scroll, First, Last,
// Append) and CheckPreventModifications first; the framework grid only moves between columns.
//
// - KeyDown takes the key first (selection marks, the Ctrl table, row moves through the dataset,
//   Insert/Delete/F2/F5/F8, the Esc cascade column -> row -> link, the Tab walk and the append on
//   the last row) and gives only the keys it left to the framework grid (columns by Home/End).
//   Right to left it exchanges Left and Right first (with Ctrl too).
// - goEditing follows the link's state, and the framework grid's editor hooks (CanEditShow,
//   GetEditText, SetEditText, ...) are answered here, so a cell editor plugged in through
//   CreateEditor needs nothing else. Incremental search, embedded controls and the pop-up list
//   mode stand on the virtual seams (PositionControl, IsColLookup, GetLookupText,
//   SysUpdateEditor, CheckPreventModifications).
// - SysUpdateData writes the editor's text; a value the column refuses while the grid paints is
//   not dropped (the editor stays modified and the next write outside painting reports it), and
//   nothing is written while the dataset cancels (TDA_Dataset::IsCancelling).
// - The editing hooks fire OnGetEditMask, OnGetEditText, OnSetEditText and OnIsValidChar (in
//   CanEditAcceptKey, so a character the event allows also passes the framework editor);
//   SetEditText compares texts as the editor's mask shows them, and SysUpdateData validates a
//   masked text and writes it as a literal-keeping mask shows it (nothing typed: an empty value).
// - A press runs with the session cursor locked and the dataset's callbacks frozen, and aborts a
//   fetch while the session is busy elsewhere; F5 refreshes inside a callback freeze.
#include <algorithm>

#include "DA_ComponentSession.h"
#include "DA_Grid.h"
#include "DA_GridConsts.h"
#include "Guards.h"
#include "InplaceEdit.h"
#include "MaskUtils.h"

namespace {

bool IsEditState(TDA_DatasetState S) { return S == dssEdit || S == dssInsert; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Columns

void TDA_CustomGrid::MoveCol(Integer RawCol, Integer Direction) {
  FDA_DataLink->UpdateData();
  RawCol = std::clamp(RawCol, FixedCols(), ColCount() - 1);
  if (Direction != 0) {
    while (RawCol >= FixedCols() && RawCol < ColCount() && ColWidths(RawCol) <= 0)
      RawCol += Direction > 0 ? 1 : -1;
    if (RawCol < FixedCols() || RawCol >= ColCount()) return;
  }
  if (RawCol == Col()) return;
  if (!FInColExit) {
    const Integer Before = Col();
    FInColExit = true;
    auto Done = OnScopeExit([this] { FInColExit = false; });
    ColExit();
    if (Col() != Before) return;
  }
  if (!AlwaysShowEditor()) HideEditor();
  SetCol(RawCol);
  ColEnter();
}

void TDA_CustomGrid::ColEnter() {
  if (FOnColEnter) FOnColEnter(this);
}

void TDA_CustomGrid::ColExit() {
  if (FOnColExit) FOnColExit(this);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

// Key -> action -> move: the key is read in the grid's direction, a selection key marks rows,
// and then at most one of the Ctrl moves, the row and column moves or the editing commands acts
// on it (each step clears Key when it took it); Escape, which none of them takes, runs its undo
// cascade last. A cleared key still reaches the control's own KeyDown as typed (OnKeyDown sees
// what was pressed); a key no step took goes on to the framework grid.
void TDA_CustomGrid::KeyDown(Word& Key, TShiftState Shift) {
  const Word Typed = Key;
  KeyReadRightToLeft(Key);
  const TGridCoord OldCell{Col(), Row()};
  FIgnoreKeypress = false;
  if (!LinkEnabled() || FDestroying) return;
  TDA_BDataset* B = BDataset();
  const Integer V = VisibleGridRows();
  if (IsPrepared() && FIndicateSelected && B) KeySelection(Key, Shift, B);
  if (!IsPrepared() || !B) return;
  const bool Lock = FAllowLockSession;
  if (Lock) FDA_DataLink->LockSessionCursor();
  auto Unlock = OnScopeExit([&] {
    if (Lock) FDA_DataLink->UnlockSessionCursor();
  });

  if (Shift.Contains(ssCtrl) && Key != VK_HOME && Key != VK_END)
    KeyCtrlMove(Key, Shift, V);
  else if (Key == VK_DOWN && B->State() == dssDelete)
    KeyLeaveDelete(Key, B);
  else if (!KeyMoveRows(Key, Shift, V, B))
    KeyEditCommand(Key, B);
  if (Key == VK_ESCAPE) KeyEscape(Key, B);
  if (TGridCoord{Col(), Row()} != OldCell && Row() >= FixedRows() && Col() >= FixedCols()) {
    TRestore<bool> Eligable(FFocusEligable, true);
    PositionControl(Col(), Row(), CellRect(Col(), Row()));
  }
  if (Key == 0) {
    Word T = Typed;
    TCustomControl::KeyDown(T, Shift);
  } else {
    TCustomGrid::KeyDown(Key, Shift);
  }
}

// Right to left the columns run from the right edge: Left moves on to the next column (with
// Ctrl too), Right back.
void TDA_CustomGrid::KeyReadRightToLeft(Word& Key) {
  if (!UseRightToLeftAlignment()) return;
  if (Key == VK_LEFT)
    Key = VK_RIGHT;
  else if (Key == VK_RIGHT)
    Key = VK_LEFT;
}

// The selection marks on the numeric pad and Ctrl+Space. The key itself goes on (no move acts on
// these keys); FIgnoreKeypress keeps its character out of KeyPress.
void TDA_CustomGrid::KeySelection(Word Key, TShiftState Shift, TDA_BDataset* B) {
  const TShiftState ShiftOnly{ssShift}, CtrlOnly{ssCtrl};
  if (Shift == ShiftOnly && Key == VK_ADD) {
    FIgnoreKeypress = true;
    MarkSelectionEnd();
    Scroll(1, false);
  } else if (Shift == ShiftOnly && Key == VK_SUBTRACT) {
    FIgnoreKeypress = true;
    UnMarkSelection();
  } else if (Shift == CtrlOnly && Key == VK_SPACE) {
    FIgnoreKeypress = true;
    const Integer N = B->GetRowNum();
    B->SetSelected(N, !B->GetSelected(N));
    FMarkSelStart = B->GetSelected(N) ? Row() : 0;
  } else if (Shift == CtrlOnly && Key == VK_MULTIPLY) {
    FIgnoreKeypress = true;
  } else if (Shift == CtrlOnly && Key == VK_ADD) {
    FIgnoreKeypress = true;
    FMarkSelStart = Row();
    B->SetSelected(B->GetRowNum(), true);
    Scroll(1, false);
  } else if (Shift == CtrlOnly && Key == VK_SUBTRACT) {
    FIgnoreKeypress = true;
    FMarkSelStart = 0;
    B->SetSelected(B->GetRowNum(), false);
    Scroll(1, false);
  }
}

// With Ctrl the rows slide under a fixed current row, Left and Right go to the first and last
// column, and Tab leaves the grid. Ctrl+Home and Ctrl+End never come here: they are row ends.
void TDA_CustomGrid::KeyCtrlMove(Word& Key, TShiftState Shift, Integer V) {
  switch (Key) {
    case VK_TAB: PostNextDlgCtl(Shift.Contains(ssShift)); Key = 0; break;
    case VK_PRIOR: Slide(1 - V); Key = 0; break;
    case VK_NEXT: Slide(V - 1); Key = 0; break;
    case VK_UP: Slide(-1); Key = 0; break;
    case VK_DOWN: Slide(1); Key = 0; break;
    case VK_LEFT: MoveCol(FixedCols(), 1); Key = 0; break;
    case VK_RIGHT: MoveCol(ColCount() - 1, -1); Key = 0; break;
    default: break;
  }
}

// Down on a row marked for deletion only ends the delete state where the dataset can move on;
// otherwise the key goes on to the framework grid.
void TDA_CustomGrid::KeyLeaveDelete(Word& Key, TDA_BDataset* B) {
  if (!B->CanScroll()) return;
  Key = 0;
  B->CheckBrowseMode();
}

// The moves between rows and columns; false when Key is none of the movement keys.
bool TDA_CustomGrid::KeyMoveRows(Word& Key, TShiftState Shift, Integer V, TDA_BDataset* B) {
  switch (Key) {
    case VK_TAB: KeyTab(Key, Shift); return true;
    case VK_PRIOR: Key = 0; Scroll(1 - V, false); return true;
    case VK_NEXT: Key = 0; Scroll(V - 1, false); return true;
    case VK_UP: Key = 0; Scroll(-1, false); return true;
    case VK_DOWN: Key = 0; KeyDownArrow(); return true;
    case VK_LEFT:
      Key = 0;
      if (RowSelect())
        PriorRow();
      else
        MoveCol(Col() - 1, -1);
      return true;
    case VK_RIGHT:
      Key = 0;
      if (RowSelect())
        NextRow();
      else
        MoveCol(Col() + 1, 1);
      return true;
    case VK_HOME:
    case VK_END:
      if (RowSelect() || Shift.Contains(ssCtrl)) KeyRowEnd(Key, B);
      return true;
    default: return false;
  }
}

// Home and End as row moves (whole-row selection, or with Ctrl): the first or last row of the
// dataset. Before reaching an end not fetched yet the key lets go of its lock on the session's
// cursor, as the scroll bar's end moves do, so the fetch runs as a busy period of its own.
void TDA_CustomGrid::KeyRowEnd(Word& Key, TDA_BDataset* B) {
  const bool Home = Key == VK_HOME;
  Key = 0;
  if (Home ? !B->GetBufferHasBof() : !B->GetBufferHasEof()) FDA_DataLink->UnlockSessionCursor();
  if (B->State() == dssSearch) return;
  CheckPreventModifications();
  if (Home)
    B->First();
  else
    B->Last();
}

// Insert, Delete, F2, F5 and F8: the row and editor commands. Insert and Delete are taken even
// where the grid may not change the row, so the framework never acts on them.
void TDA_CustomGrid::KeyEditCommand(Word& Key, TDA_BDataset* B) {
  switch (Key) {
    case VK_INSERT:
      Key = 0;
      if (FDA_DataLink->State() == dssInsert) B->Post();
      if (!GetReadOnly() && !FDA_DataLink->ControlPreventsInserting() &&
          Options().Contains(goEditing) && B->CanInsert()) {
        CheckPreventModifications();
        FDA_DataLink->Insert();
      }
      break;
    case VK_DELETE:
      Key = 0;
      if (!GetReadOnly() && Options().Contains(goEditing) && B->CanDelete() &&
          !FDA_DataLink->ControlPreventsDeleting()) {
        CheckPreventModifications();
        B->Delete();
      }
      break;
    case VK_F2: KeyF2(Key, B); break;
    case VK_F5: {
      // No fetch progress while the grid's rows are re-read.
      B->BeginCallbackFreeze();
      auto Thaw = OnScopeExit([B] { B->EndCallbackFreeze(); });
      B->Refresh();
      break;
    }
    case VK_F8:
      if (B->NeedToPost()) B->Post();
      break;
    default: break;
  }
}

// F2 as the navigate options say: edit or post the row, toggle the always-shown editor, or (by
// default) show the editor and leave the key to the framework.
void TDA_CustomGrid::KeyF2(Word& Key, TDA_BDataset* B) {
  if (FNavigateOptions.Contains(gnF2Edits) || FNavigateOptions.Contains(gnF2Posts)) {
    Key = 0;
    if (FDA_DataLink->NeedToPost()) {
      if (FNavigateOptions.Contains(gnF2Posts)) B->Post();
    } else if (FNavigateOptions.Contains(gnF2Edits)) {
      FDA_DataLink->Edit();
    }
    SetEditorMode(FDA_DataLink->Editing());
  } else if (FNavigateOptions.Contains(gnF2ToggleEditor)) {
    Key = 0;
    SetAlwaysShowEditor(!AlwaysShowEditor());
    SetEditorMode(AlwaysShowEditor());
  } else {
    SetEditorMode(true);
  }
}

// Escape undoes one level: the typed text of the cell first, then the row's edit, insert or
// delete state; with nothing to undo it resets the link (the key then goes on).
void TDA_CustomGrid::KeyEscape(Word& Key, TDA_BDataset* B) {
  TDA_Column* Column = SelectedField();
  if ((Column && Column->IsModified()) || FDA_DataLink->ControlIsModified()) {
    Key = 0;
    if (Column) Column->Revert();
    FDA_DataLink->SetControlIsModified(false);
    if (InplaceEditor()) InplaceEditor()->SetModified(false);
    InvalidateEditor();
  } else if (const TDA_DatasetState S = FDA_DataLink->State();
             S == dssInsert || S == dssDelete || S == dssEdit) {
    Key = 0;
    B->Cancel();
  } else {
    FDA_DataLink->Reset();
  }
  if (!AlwaysShowEditor()) HideEditor();
}

void TDA_CustomGrid::PostNextDlgCtl(bool Previous) {
  if (TCustomForm* Form = GetParentForm(this); Form && Form->HandleAllocated())
    PostMessage(Form->Handle(), WM_NEXTDLGCTL, Previous ? 1 : 0, 0);
}

bool TDA_CustomGrid::OnLastRow() {
  TDA_BDataset* B = BDataset();
  return B && B->GetBufferHasEof() && B->GetRowNum() >= B->GetEofRowNum() - 1;
}

void TDA_CustomGrid::KeyTab(Word& Key, TShiftState Shift) {
  TDA_BDataset* B = BDataset();
  const bool Back = Shift.Contains(ssShift);
  if (FTabMovesOut && !Back && (Col() >= FLastTabCol || RowSelect())) {
    Key = 0;
    PostNextDlgCtl(false);
    return;
  }
  if (FTabMovesOut && Back && (FFirstTabCol >= Col() || FFirstTabCol == -1 || RowSelect())) {
    Key = 0;
    // From a focused editor the first step only returns to the grid.
    if (!Focused()) PostNextDlgCtl(true);
    PostNextDlgCtl(true);
    return;
  }
  if (OnLastRow() && Col() >= FLastTabCol && !Back && !FParentCombo) {
    if (FDA_DataLink->NeedToPost()) FDA_DataLink->UpdateData();
    const TDA_DatasetState S = FDA_DataLink->State();
    if (IsEditState(S) && !B->GetModified()) {
      MoveCol(FFirstTabCol == -1 ? FixedCols() : FFirstTabCol, 0);
      Key = 0;
    } else if (DataSource()->AutoInsert() && B->CanScroll() && !GetReadOnly() && !RowSelect() &&
               !FDA_DataLink->ControlPreventsInserting()) {
      CheckPreventModifications();
      const Integer Before = Col();
      FDA_DataLink->Append();
      if (FFirstTabCol != -1 && Col() == Before) MoveCol(FFirstTabCol, 0);
      Key = 0;
    }
  }
  if (Key != VK_TAB || Shift.Contains(ssAlt)) return;
  // The walk in reading order over the framework's cells, skipping columns that are no tab stop.
  Integer C = Col(), R = Row();
  const Integer Start = C;
  bool Left = false;
  do {
    if (!Back) {
      if (++C >= ColCount()) {
        C = FixedCols();
        if (++R >= RowCount()) Left = true;
      }
    } else {
      if (--C < FixedCols()) {
        C = ColCount() - 1;
        if (--R < FixedRows()) Left = true;
      }
    }
    if (Left) {
      B->CheckBrowseMode();
      break;
    }
  } while (!TabStops(C) && C != Start);
  if (!Left && (C != Col() || R != Row())) {
    MoveCol(C, 0);
    Scroll(R - Row(), false);
    Click();
  }
  Key = 0;
}

void TDA_CustomGrid::KeyDownArrow() {
  TDA_BDataset* B = BDataset();
  if (!B->GetUnidirectional() && !ValidateErrorHappened)
    B->ValidateRows(B->GetRowNum() + 1, B->GetRowNum() + 1);
  // A pop-up list only scrolls: a row appended to the lookup dataset would write an empty key
  // into the main row.
  if (OnLastRow() && !FParentCombo) {
    if (B->NeedToPost()) B->UpdateRecord();
    if ((B->State() != dssInsert || B->GetModified()) && !GetReadOnly() &&
        !FDA_DataLink->ControlPreventsInserting() && !RowSelect() && DataSource()->AutoInsert() &&
        B->CanInsert() && B->CanScroll()) {
      CheckPreventModifications();
      FDA_DataLink->Append();
    }
    return;
  }
  if (B->GetRowNum() <= B->GetBofRowNum() && FDA_DataLink->BufferActive()) {
    CheckPreventModifications();
    B->First();
  } else {
    Scroll(1, false);
  }
}

// The dataset answers Eof only while its end marker is current; a row appended at the end is the
// current row itself, so for an insert "at the end" is the inserted row standing last
// (OnLastRow). Read by Eof alone, Left would keep an untouched row appended to an empty grid and
// Right would take such a row back only to append it again.
void TDA_CustomGrid::NextRow() {
  TDA_BDataset* B = BDataset();
  if (B->State() == dssSearch) return;
  if (B->State() == dssInsert && !B->GetModified() && !FDA_DataLink->ControlIsModified()) {
    if (B->Eof() || OnLastRow()) return;
    B->Cancel();
  }
  if (B->Eof() && B->CanInsert() && !GetReadOnly() && !FDA_DataLink->ControlPreventsInserting() &&
      DataSource()->AutoInsert()) {
    CheckPreventModifications();
    B->Append();
  } else {
    Scroll(1, false);
  }
}

void TDA_CustomGrid::PriorRow() {
  TDA_BDataset* B = BDataset();
  if (B->State() == dssSearch) return;
  if (B->State() == dssInsert && (B->Eof() || OnLastRow()) && !B->GetModified() &&
      !FDA_DataLink->ControlIsModified()) {
    B->Cancel();
    return;
  }
  Scroll(-1, false);
}

void TDA_CustomGrid::KeyUp(Word& Key, TShiftState Shift) {
  TCustomGrid::KeyUp(Key, Shift);
  if (FIndicateBooleans && Key == VK_SPACE && Shift == TShiftState{} &&
      ToggleCheckBox(Col(), Row()))
    Key = 0;
}

void TDA_CustomGrid::KeyPress(Char& Key) {
  if (!FIgnoreKeypress) {
    if (FIncSearchState && Key != u'\t')
      DoIncSearchKeyPress(Key);
    else if (Key == u'\r')
      SysUpdateData();
  }
  FIgnoreKeypress = false;
  TCustomGrid::KeyPress(Key);
}

// ---------------------------------------------------------------------------------------------
// Booleans, selection marks, ordering

bool TDA_CustomGrid::ToggleCheckBox(Integer ACol, Integer ARow) {
  if (!FIndicateBooleans) return false;
  TDA_BDataset* B = BDataset();
  if (!B || !IsPrepared()) return false;
  if (B->GetBufferRowCount() > 0 && GetDataRow(ARow) != B->GetRowNum()) return false;
  TDA_Column* Column = GetGridFields(GetDataCol(ACol));
  if (!Column || !Column->IsBoolean() || Column->ControlsReadOnly() || !CanModify()) return false;
  if (!FDA_DataLink->Modify()) return false;
  if (Column->IsNotNull() && Column->AsBoolean())
    Column->SetAsBoolean(false);
  else if (Column->IsNull() || Column->Required() || !Column->IsNullable())
    Column->SetAsBoolean(true);
  else
    Column->Clear();
  if (FFocusedCell == TGridCoord{ACol, ARow}) {
    FEditText = Column->IsNull() ? String() : Column->AsString();
    FEditMask.clear();
  }
  FDA_DataLink->SetControlIsModified(true);
  return true;
}

void TDA_CustomGrid::MarkSelectionEnd() {
  if (FMarkSelStart == 0) return;
  FMarkSelEnd = Row();
  if (TDA_BDataset* B = BDataset(); B && IsPrepared())
    B->SelectRange(GetDataRow(FMarkSelStart), GetDataRow(Row()), true, false);
  FMarkSelStart = 0;
}

void TDA_CustomGrid::UnMarkSelection() {
  // A range at the beginning names no row, so every row is cleared: the beginning is row 0 only
  // while the dataset is not refined, so its own number is given.
  if (TDA_BDataset* B = BDataset(); B && IsPrepared())
    B->SelectRange(B->GetBofRowNum(), B->GetBofRowNum(), true, true);
  FMarkSelStart = 0;
  FMarkSelEnd = 0;
}

void TDA_CustomGrid::UpdateOrdering(Integer aCol) {
  if (!LinkEnabled() || !IsPrepared()) return;
  TDA_BDataset* B = BDataset();
  if (!B) return;
  Integer N;
  if (TDA_Column* Column = GetGridFields(GetDataCol(aCol))) {
    N = Column->GetOrderingLinkItemNo();
    if (N < 0) {
      // As for the title glyph: the dataset's own ordering links give the column's item.
      TDA_StringList* Links = B->OrderingLinks();
      String Item = Links->GetLinkParamValue(Column->FieldName(), u"ITEM");
      if (Item.empty()) Item = Links->GetLinkValue(Column->FieldName());
      if (!TryStrToInt(Trim(Item), N)) N = -1;
      N = N < 0 ? -1 : N;
    }
  } else
    N = aCol <= FixedCols() - FFixedDataCols - 1 ? 0 : -1;
  if (N < 0) return;
  const Integer C = B->OrderingItemNo();
  const auto Has = [B](Integer Item) {
    String SQL;
    B->GetOrderingSQL(Item, SQL);
    return !SQL.empty();
  };
  if (N > 0 && N == std::abs(C)) {
    N = Has(-C) ? -C : C;
  } else if (N > 0) {
    if (!Has(N)) N = Has(-N) ? -N : C;
  }
  if (N == C) return;
  if (B->Active()) {
    B->CheckBrowseMode();
    AbandonIncSearch();
  }
  B->SetOrderingItemNo(N);
  if (!B->Active() && FIndicateOrdering) Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TDA_CustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  if (!LinkEnabled() || !AcquireFocus()) return;
  FWasDblClick = Shift.Contains(ssDouble) && Button == mbLeft;
  const TGridCoord C = MouseCoord(X, Y);
  if (FWasDblClick) {
    if (!(C.X <= 0 && C.Y <= 0 && FIndicateRow && FIndicateTitles)) DblClick();
    FMouseIsDown = true;
    return;
  }
  if (C.X < 0 && C.Y < 0) {
    SysUpdateData();
    TCustomGrid::MouseDown(Button, Shift, X, Y);
    FMouseIsDown = false;
    return;
  }
  // The press runs with the session's cursor locked and without fetch progress: a fetch it
  // starts (moving onto a row not fetched yet) must not pump this press's own messages.
  const bool Lock = FAllowLockSession;
  if (Lock) FDA_DataLink->LockSessionCursor();
  TDA_Dataset* Frozen = FDA_DataLink->Dataset();
  if (Frozen) Frozen->BeginCallbackFreeze();
  auto Release = OnScopeExit([&] {
    if (Frozen) Frozen->EndCallbackFreeze();
    if (Lock) FDA_DataLink->UnlockSessionCursor();
  });
  FMouseWasMoved = false;
  FMouseIsDown = true;
  FMouseDownPoint = {X, Y};
  FMouseDownCell = C;
  if (Sizing(X, Y) || (Button == mbLeft && C.X >= FixedCols() && C.Y >= 0 &&
                       C.Y < FixedRows() && ColMoving())) {
    SysUpdateData();
    TCustomGrid::MouseDown(Button, Shift, X, Y);
    return;
  }
  // With a prepared link the editor's text is written first, whatever the press hits: a
  // border or title handler then sees the row as the user typed it.
  if (IsPrepared()) FDA_DataLink->UpdateData();
  TDA_BDataset* B = BDataset();
  if (!IsPrepared() || !B || !IsDataRow(C.Y) || C.X < FixedCols() - FFixedDataCols) {
    TCustomGrid::MouseDown(Button, Shift, X, Y);
    return;
  }
  if (FIndicateSelected && Shift.Contains(ssShift)) {
    if (Shift.Contains(ssCtrl))
      B->SelectAll(Button == mbLeft);
    else
      B->SelectRange(B->GetRowNum(), GetDataRow(C.Y), true, true);
    Click();
    FMouseIsDown = false;
    return;
  }
  if (FIndicateSelected && Shift.Contains(ssCtrl)) {
    const Integer N = GetDataRow(C.Y);
    B->SetSelected(N, !B->GetSelected(N));
    Click();
    FMouseIsDown = false;
    return;
  }
  HideEditor();
  const TGridCoord Old{Col(), Row()};
  // At its BOF the link has no row of its own while the grid still marks its first one: a
  // press on the row below counts as a press on the current cell.
  const bool AtBof = FDA_DataLink->Bof();
  // A fetch still running (or another busy period of the session than this press's own lock)
  // is cut short: the press wins over it.
  TDA_Session* S = FDA_DataLink->BoundSession();
  const bool OuterBusy = S && S->BusyLevel() > 1;
  if (S && (B->GetFetching() || OuterBusy)) B->AbortFetching(true);
  if (C.Y != Row() || FHideRowSelection) {
    CheckPreventModifications();
    if (B->GetBufferRowCount() > 0) B->SetRowNum(GetDataRow(C.Y));
    if (OuterBusy) B->ResetFetchingAborted(false);
  }
  // A fixed data column moves to the first column that scrolls (MoveCol clamps).
  MoveCol(C.X, 0);
  if (Button == mbLeft && (TGridCoord{Col(), Row()} == Old ||
                           (AtBof && TGridCoord{Col(), Row()} == TGridCoord{Old.X, Old.Y + 1})))
    ShowEditor();
  else if (AlwaysShowEditor())
    ShowEditor();
  else
    InvalidateEditor();
  {
    TRestore<bool> Eligable(FFocusEligable, true);
    PositionControl(Col(), Row(), CellRect(Col(), Row()));
  }
  if (OnMouseDown()) OnMouseDown()(this, Button, Shift, X, Y);
}

void TDA_CustomGrid::MouseMove(TShiftState Shift, Integer X, Integer Y) {
  if (!LinkEnabled()) return;
  TCustomGrid::MouseMove(Shift, X, Y);
  if (FMouseIsDown) {
    const TGridCoord C = MouseCoord(X, Y);
    if (C != FMouseDownCell ||
        (ColMoving() && (std::abs(X - FMouseDownPoint.X) > 5 || std::abs(Y - FMouseDownPoint.Y) > 5)))
      FMouseWasMoved = true;
  }
  UpdateHint(X, Y);
}

void TDA_CustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
  const TGridCoord D = FMouseDownCell;
  FMouseDownCell = {-1, -1};
  const TGridState Before = GridState();
  TCustomGrid::MouseUp(Button, Shift, X, Y);
  // A release inside the editor the press has shown belongs to the editor: the user clicked
  // into the current cell to edit it, and that cell's click fired when it became current.
  const TInplaceEdit* E = InplaceEditor();
  if (Before == gsRowSizing || Before == gsColSizing ||
      (E && E->Visible() && PtInRect(E->BoundsRect(), TPoint{X, Y}))) {
    FMouseIsDown = false;
    return;
  }
  const TGridCoord U = MouseCoord(X, Y);
  if (U != D && !FWasDblClick) FMouseIsDown = false;
  if (LinkEnabled() && FMouseIsDown) {
    const bool DataCell = U.X >= FixedCols() - FFixedDataCols && U.Y >= FixedRows();
    if (DataCell && FWasDblClick) {
      CellDblClick(U.X, U.Y, Button, Shift);
    } else if (!DataCell || FWasDblClick) {
      if (FIndicateTitles && U.Y == FixedRows() - 1 && U.X >= FixedCols() - FFixedDataCols - 1) {
        if (!FMouseWasMoved && FIndicateOrdering && Button == mbLeft) UpdateOrdering(U.X);
        TitleClick(U.X, U.Y, Button, Shift);
      } else {
        BorderClick(U.X, U.Y, Button, Shift);
      }
    } else {
      CellClick(U.X, U.Y, Button, Shift);
    }
  }
  FMouseIsDown = false;
}

// In a pop-up list (the built-in one or a grid of the form) a click chose the row: the combo's
// list closes between the event and the check box toggle.
void TDA_CustomGrid::CellClick(Integer ACol, Integer ARow, TMouseButton AButton,
                               TShiftState AShift) {
  const bool HadFocus = Focused();
  if (FOnCellClick) FOnCellClick(this, ACol, ARow, AButton, AShift);
  PopupRowChosen(AShift, HadFocus);
  if (!GetReadOnly() && AButton == mbLeft && !FToggleOnDblClick) ToggleCheckBox(ACol, ARow);
}

void TDA_CustomGrid::CellDblClick(Integer ACol, Integer ARow, TMouseButton AButton,
                                  TShiftState AShift) {
  const bool HadFocus = Focused();
  if (FOnCellDblClick) FOnCellDblClick(this, ACol, ARow, AButton, AShift);
  PopupRowChosen(AShift, HadFocus);
  if (!GetReadOnly() && AButton == mbLeft && FToggleOnDblClick) ToggleCheckBox(ACol, ARow);
}

void TDA_CustomGrid::TitleClick(Integer ACol, Integer ARow, TMouseButton AButton,
                                TShiftState AShift) {
  if (FOnTitleClick) FOnTitleClick(this, ACol, ARow, AButton, AShift);
}

void TDA_CustomGrid::BorderClick(Integer ACol, Integer ARow, TMouseButton AButton,
                                 TShiftState AShift) {
  if (FOnBorderClick) FOnBorderClick(this, ACol, ARow, AButton, AShift);
}

// ---------------------------------------------------------------------------------------------
// Editing

void TDA_CustomGrid::SysUpdateEditing() {
  if (FUpdatingEditing) return;
  FUpdatingEditing = true;
  auto Done = OnScopeExit([this] { FUpdatingEditing = false; });
  TDA_DataSource* DS = DataSource();
  // The link's answer counts the grid's own flag and its dataset's: a whole-row grid over a
  // dataset that prevents deleting is not switched to editing either.
  const bool On = !GetReadOnly() &&
                  (IsEditState(FDA_DataLink->State()) ||
                   (DS && DS->AutoEdit() && (!RowSelect() || !FDA_DataLink->GetPreventDeleting())));
  SetOption(goEditing, On);
}

bool TDA_CustomGrid::CanEditShow() {
  TDA_Column* Column = SelectedField();
  const bool Show = TCustomGrid::CanEditShow() && IsPrepared() && !RowSelect() &&
                    (AlwaysShowEditor() || Options().Contains(goEditing)) && Column &&
                    !(Column->IsBoolean() && FIndicateBooleans) && !IsColLookup(Column);
  if (!Show) FEditorMode = false;
  return Show;
}

bool TDA_CustomGrid::CanEditModify() {
  TDA_Column* Column = SelectedField();
  return TCustomGrid::CanEditModify() && Column && !Column->ControlsReadOnly() &&
         FDA_DataLink->State() != dssSearch && CanModify() && FDA_DataLink->Modify();
}

bool TDA_CustomGrid::CanEditAcceptKey(Char Key) {
  TDA_Column* Column = SelectedField();
  if (!Column) return false;
  bool Valid =
      (Key == u'\r' && Column->IsBoolean() && FIndicateBooleans) || Column->IsValidChar(Key);
  if (FOnIsValidChar) FOnIsValidChar(this, Key, Valid);
  return Valid;
}

bool TDA_CustomGrid::CanGridAcceptKey(Word, TShiftState) { return IsPrepared(); }

String TDA_CustomGrid::GetEditMask(Integer ACol, Integer ARow) {
  TDA_Column* Column = GetGridFields(GetDataCol(ACol));
  String Mask = Column ? Column->GetEditMask() : String();
  if (FOnGetEditMask) FOnGetEditMask(this, ACol, ARow, Mask);
  return Mask;
}

Integer TDA_CustomGrid::GetEditLimit() {
  TDA_Column* Column = SelectedField();
  if (!Column) return 0;
  switch (Column->SQLType()) {
    case 448:
    case 449:
    case 452:
    case 453: return Column->CharLen();
    default: return 0;
  }
}

String TDA_CustomGrid::GetEditText(Integer ACol, Integer ARow) {
  TDA_Column* Column = GetGridFields(GetDataCol(ACol));
  String Text;
  if (Column && !Column->IsNull()) {
    if ((!Column->IsBlob() && !Column->IsArray()) ||
        (Column->IsBlob() && Column->IsText() && FDrawCellTextOptions.Contains(gdtShowTextBlob)) ||
        (Column->IsArray() && FDrawCellTextOptions.Contains(gdtShowArrayText)))
      Text = Column->AsString();
    else
      Text = Column->GetDisplayText();
  }
  FEditText = Text;
  FEditMask.clear();
  if (FOnGetEditText) FOnGetEditText(this, ACol, ARow, Text);
  return Text;
}

void TDA_CustomGrid::SetEditText(Integer ACol, Integer ARow, const String& Value) {
  if (FOnSetEditText) FOnSetEditText(this, ACol, ARow, Value);
  const String Mask = InplaceEditor() ? InplaceEditor()->EditMask() : String();
  // A masked text counts as changed only when it shows differently under the mask.
  const auto Shown = [&Mask](const String& Text) {
    return Mask.empty() ? Text : FormatMaskText(Mask, Text);
  };
  if (Shown(Value) == Shown(FEditText)) return;
  if (!FDA_DataLink->Modify()) return;
  FEditText = Value;
  FEditMask = Mask;
  FDA_DataLink->SetControlIsModified(true);
}

// Writes the editor's text into the current column. A value the column refuses while the grid
// paints cannot be reported there (an error inside painting would paint again and again): the
// editor then stays modified, so the next write outside painting tries again and reports it.
void TDA_CustomGrid::SysUpdateData() {
  if (FUpdatingData) return;
  TInplaceEdit* Editor = InplaceEditor();
  if (!Editor || !Editor->Modified()) return;
  FUpdatingData = true;
  auto Done = OnScopeExit([this] { FUpdatingData = false; });
  // A cancel in progress throws the row's values away: writing the editor into it would only
  // start a new change of the row being cancelled.
  if (IsPrepared() && !FDA_DataLink->Dataset()->IsCancelling()) {
    TDA_Column* Column = SelectedField();
    if (!Column || Column->IsBlob() || Column->ControlsReadOnly()) {
      HideEditor();
    } else {
      const auto Write = [&] {
        String Text = FEditText;
        // A masked text is checked first; a mask that keeps its literals writes the text as
        // the mask shows it, and a mask with nothing typed in writes an empty value.
        if (!FEditMask.empty()) {
          Editor->ValidateEdit();
          if (MaskGetMaskSave(FEditMask)) {
            Text = FormatMaskText(FEditMask, FEditText);
            if (Text == FormatMaskText(FEditMask, String())) Text.clear();
          }
        }
        if (FOnSetColumnText) FOnSetColumnText(this, Text);
        if (Text != Column->AsString()) Column->SetAsString(Text);
      };
      if (FPaintingLevel > 0) {
        try {
          Write();
        } catch (const Exception&) {
          return;  // kept: reported by the next write outside painting
        }
      } else {
        Write();
      }
    }
  }
  Editor->SetModified(false);
}

void TDA_CustomGrid::DoCellGainFocus(TGridCoord Value) {
  if (FOnCellGainFocus) FOnCellGainFocus(this, Value.X, Value.Y);
}

void TDA_CustomGrid::DoCellLoseFocus(TGridCoord Value) {
  if (!FDestroying && FOnCellLoseFocus) FOnCellLoseFocus(this, Value.X, Value.Y);
}
