// The data grid's row window: how many rows fit, which buffer row the first data line shows,
// where the framework's current row stands, the vertical scroll bar, and moving the current row
// or the window. Only the rows in view are fetched; the scroll range is estimated from the
// buffer's known ends, so the scroll bar never forces a full fetch.
//
// - A thumb message that took the grid to an end of a partly fetched set is remembered with its
//   track position, and the drag's next thumb message at that position keeps the end: the fetch
//   grew the bar's range under the thumb, and the release after tracking would otherwise carry a
//   position of the old range back towards the start.
// - WMSize reads whether to move the window (Row > FixedRows) before the row count follows the
//   new height, so the current row stays in view when the grid shrinks.
#include <algorithm>
#include <climits>

#include "DA_Grid.h"
#include "Guards.h"
#include "LayerTimers.h"
#include "Units.h"

namespace {
// The dataset's callback freeze for one bracket: no fetch progress while the grid reads rows.
class TFreeze {
public:
  explicit TFreeze(TDA_Dataset* D) : FD(D) { FD->BeginCallbackFreeze(); }
  ~TFreeze() { FD->EndCallbackFreeze(); }
  TFreeze(const TFreeze&) = delete;
  TFreeze& operator=(const TFreeze&) = delete;

private:
  TDA_Dataset* FD;
};
}  // namespace

// The dataset's own validation: it fetches up to both ends of the range and reloads the stale
// rows between in one pass; a unidirectional dataset or one in search mode is left alone.
void TDA_CustomGrid::ValidateRange(Integer AFrom, Integer ATo) {
  if (TDA_BDataset* B = BDataset()) B->ValidateRows(AFrom, ATo);
}

bool TDA_CustomGrid::IncSearchRunning() const {
  TDA_BDataset* B = BDataset();
  return B && B->IncSearchLevel() > 0;
}

Integer TDA_CustomGrid::VisibleGridRows() {
  const bool Lines = RowLines() || FixedRowLines();
  const Integer Line = Lines ? GridLineWidth() : 0;
  Integer Sum = 0;
  for (Integer r = 0; r < FixedRows(); ++r) Sum += RowHeights(r);
  if (Lines) Sum += (FixedRows() + 1) * Line;
  const Integer Avail = HandleAllocated() ? ClientHeight() : Height();
  Integer j = 0;
  while (Sum < Avail && DefaultRowHeight() + Line > 0) {
    Sum += DefaultRowHeight() + Line;
    ++j;
  }
  FDataRowCount = j;
  FPartialRowHeight = Sum - Avail;
  if (FPartialRowHeight <= 0) return j;
  return j == 1 ? 1 : std::max(j - 1, 0);
}

void TDA_CustomGrid::UpdateRowCount() {
  if (!IsPrepared()) {
    SetRowCountGuarded(FixedRows() + 1);
    return;
  }
  if (FUpdatingRowCount) return;
  TRestore<bool> Guard(FUpdatingRowCount, true);
  TDA_Dataset* D = DataSource()->Dataset();
  const bool WasAborted = D->FetchingAborted();
  TFreeze Freeze(D);
  auto Restore = OnScopeExit([&] {
    if (WasAborted && !D->FetchingAborted()) D->ResetFetchingAborted(true);
  });
  const Integer V = VisibleGridRows();
  D->SetPageRows(V);
  // A search that re-opened the dataset at its text numbers the found rows from 1: the window
  // starts there rather than on the rows before it.
  if (!FUpdatingTopRowNum && IncSearchRunning() && FTopRowNum <= 0) SetTopRowNum(1);
  if (!ValidateErrorHappened) {
    if (D->GetUnidirectional()) {
      ValidateRange(FTopRowNum, FTopRowNum);
    } else {
      ValidateRange(FTopRowNum, FTopRowNum + FDataRowCount - 1);
      if (D->GetBufferHasEof() && D->GetEofRowNum() - FDataRowCount < FTopRowNum)
        ValidateRange(D->GetEofRowNum() - FDataRowCount, D->GetEofRowNum() - 1);
      if (D->GetBufferHasBof() && D->GetBofRowNum() >= FTopRowNum)
        ValidateRange(D->GetBofRowNum() + 1, D->GetBofRowNum() + FDataRowCount);
    }
  }
  const Integer Rows = std::min(D->GetBufferRowCount(), V);
  const Integer NewCount = std::max(FixedRows() + Rows, FixedRows() + 1);
  if (NewCount != RowCount()) SetRowCount(NewCount);
}

bool TDA_CustomGrid::UpdateRowPos(bool ResetRowPos) {
  if (!IsPrepared() || FUpdatingRowPos) return false;
  TDA_Dataset* D = DataSource()->Dataset();
  if (TDA_BDataset* B = BDataset(); B && B->ProcessingUpdates()) return false;
  TRestore<bool> Guard(FUpdatingRowPos, true);
  const Integer V = VisibleGridRows();
  Integer R = GetGridRow(D->GetRowNum());
  const bool Searching = IncSearchRunning();
  if (!FUpdatingTopRowNum) {
    if (Searching && FTopRowNum <= 0) {
      SetTopRowNum(1);
      R = GetGridRow(D->GetRowNum());
    } else if (D->GetRefreshing()) {
      // A refresh keeps the current row on the same screen line.
      SetTopRowNum(R + FTopRowNum - Row());
      R = GetGridRow(D->GetRowNum());
    }
  }
  // Before the first row (also a search's start before the rows it has read) the first line
  // stands for it; after the last row the last line.
  if (D->GetBof())
    ++R;
  else if (Searching && D->GetRowNum() == D->GetBofRowNum())
    ++R;
  if (D->GetEof()) --R;
  if (!FUpdatingTopRowNum) {
    const Integer T0 = FTopRowNum;
    Integer T = T0;
    if (ResetRowPos) {
      if (R < FixedRows())
        T = R + FTopRowNum - FixedRows();
      else if (R > FixedRows() + V - 1)
        T = R + FTopRowNum - FixedRows() - V + 1;
    }
    if (D->GetBufferHasEof() && D->GetEofRowNum() < T + V) T = D->GetEofRowNum() - V;
    if (D->GetBufferHasBof() && D->GetBofRowNum() >= T) T = D->GetBofRowNum() + 1;
    if (T != FTopRowNum) SetTopRowNum(T);
    R = R + T0 - FTopRowNum;
  }
  if (R < FixedRows() || R >= RowCount()) {
    FHideRowSelection = true;
    if (Row() != FixedRows()) MoveColRow(Col(), FixedRows(), false, false);
    return false;
  }
  FHideRowSelection = D->Fields()->RowState() == rsNone;
  if (R != Row()) {
    // The framework's row setter: the editor follows the new row and OnClick tells the owner.
    SetRow(R);
    return true;
  }
  return false;
}

void TDA_CustomGrid::SetTopRowNum(Integer AValue) {
  if (!IsPrepared() || FUpdatingTopRowNum) return;
  TRestore<bool> Guard(FUpdatingTopRowNum, true);
  TDA_Dataset* D = DataSource()->Dataset();
  TFreeze Freeze(D);
  const Integer V = VisibleGridRows();
  bool NeedBar = false;
  if (!D->GetBufferHasBof() || !D->GetBufferHasEof()) {
    const Integer Count = D->GetBufferRowCount();
    const bool WasAborted = D->FetchingAborted();
    // Put back also when the fetch raises, as UpdateRowCount does.
    auto Restore = OnScopeExit([&] {
      if (WasAborted && !D->FetchingAborted()) D->ResetFetchingAborted(true);
    });
    if (!ValidateErrorHappened)
      ValidateRange(AValue, D->GetUnidirectional() ? AValue : AValue + V - 1);
    if (D->GetBufferRowCount() != Count) {
      UpdateRowCount();
      NeedBar = true;
    }
  }
  if (AValue >= D->GetEofRowNum() - V) AValue = D->GetEofRowNum() - V;
  if (D->GetBofRowNum() >= AValue) AValue = D->GetBofRowNum() + 1;
  if (AValue != FTopRowNum) {
    FTopRowNum = AValue;
    if (!FUpdatingRowPos) UpdateRowPos(false);
    InvalidateDataRows();
    if (FTrackGridRow) NeedBar = true;
  }
  if (NeedBar) UpdateScrollBar();
}

void TDA_CustomGrid::SetTrackGridRow(bool Value) {
  if (Value == FTrackGridRow) return;
  FTrackGridRow = Value;
  UpdateScrollBar();
}

void TDA_CustomGrid::UpdateScrollBar() {
  if (FDA_DataLink->Disabled() || FNoVertScrollBar || !HandleAllocated()) return;
  Integer Page = 0, Min = 0, Max = 0, Pos = 0;
  if (IsPrepared() && BDataset()) {
    TDA_Dataset* D = DataSource()->Dataset();
    Page = VisibleGridRows();
    Min = D->GetBofRowNum() + 1;
    Max = D->GetEofRowNum() - 1;
    if (FTrackGridRow) {
      Pos = FTopRowNum;
    } else {
      if (Page > 0) Max += Page - 1;
      Pos = D->GetRowNum();
    }
    const bool HasBof = D->GetBufferHasBof(), HasEof = D->GetBufferHasEof();
    if (D->CursorRecordCountValid()) {
      // A count already known spreads the rows not yet fetched over the missing ends. It is
      // never asked of the server here (that would cost a query per scroll); the dataset's own
      // routine gives it without a busy period, since nothing is fetched.
      const Int64 Extra = D->SysRecordCount() - (static_cast<Int64>(Max) - Min);
      Int64 Lo = Min, Hi = Max;
      if (!HasBof && !HasEof) {
        const Int64 Half = Extra / 2;
        Lo -= Half;
        Hi += Extra - Half;
      } else if (!HasBof) {
        Lo -= Extra;
      } else if (!HasEof) {
        Hi += Extra;
      }
      Min = static_cast<Integer>(std::clamp<Int64>(Lo, INT_MIN, INT_MAX));
      Max = static_cast<Integer>(std::clamp<Int64>(Hi, INT_MIN, INT_MAX));
    } else {
      // Without a count a missing end extends the range by half a page, so the thumb never
      // sits at an end that is not known.
      if (!HasBof) Min -= Page / 2 + 1;
      if (!HasEof) Max += Page / 2 + 1;
    }
  }
  TScrollInfo Old;
  Old.fMask = SIF_ALL;
  GetScrollInfo(SB_VERT, Old);
  if (Old.nMin == Min && Old.nMax == Max && static_cast<Integer>(Old.nPage) == Page &&
      Old.nPos == Pos)
    return;
  TScrollInfo SI;
  SI.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  SI.nMin = Min;
  SI.nMax = Max;
  SI.nPage = static_cast<UINT>(std::max(Page, 0));
  SI.nPos = Pos;
  SetScrollInfo(SB_VERT, SI, true);
}

void TDA_CustomGrid::Scroll(Integer Distance, bool IgnoreZeroDist) {
  CheckPreventModifications();
  if (FDA_DataLink->ControlIsModified()) SysUpdateData();
  if (!IsPrepared() || FDA_DataLink->State() == dssSearch) return;
  if (Distance == 0 && IgnoreZeroDist) return;
  TDA_Dataset* D = DataSource()->Dataset();
  TFreeze Freeze(D);
  const Integer Cur = D->GetRowNum();
  Integer N = Cur + Distance;
  if (D->GetBufferHasEof() && N >= D->GetEofRowNum()) N = D->GetEofRowNum() - 1;
  if (D->GetBufferHasBof() && D->GetBofRowNum() >= N) N = D->GetBofRowNum() + 1;
  if (N == Cur && IgnoreZeroDist) return;
  if (N != Cur) {
    // Positioning the buffer cursor fetches as needed and may find the end.
    D->SetBufferRowNum(N);
    N = std::clamp(N, D->GetBofRowNum() + 1, std::max(D->GetEofRowNum() - 1, D->GetBofRowNum() + 1));
    if (N != Cur || !IgnoreZeroDist) D->SetRowNum(N);
  }
  // Staying on the current row (a page key at an end) reads nothing again. A pop-up list on an
  // end marker with rows in the buffer never stays: the clamps above move it onto the rows.
}

void TDA_CustomGrid::Slide(Integer Distance) {
  if (FDA_DataLink->Disabled() || FDA_DataLink->State() == dssSearch) return;
  if (FDA_DataLink->ControlIsModified()) SysUpdateData();
  if (IsPrepared()) SetTopRowNum(FTopRowNum + Distance);
}

bool TDA_CustomGrid::DoMouseWheelDown(TShiftState Shift, TPoint) {
  if (Shift == TShiftState{ssCtrl})
    Slide(1);
  else if (Shift.Empty())
    Scroll(1, true);
  return true;
}

bool TDA_CustomGrid::DoMouseWheelUp(TShiftState Shift, TPoint) {
  if (Shift == TShiftState{ssCtrl})
    Slide(-1);
  else if (Shift.Empty())
    Scroll(-1, true);
  return true;
}

void TDA_CustomGrid::WMVScroll(TWMScroll& Message) {
  // The focus first: a scroll of a grid whose link is disabled still takes it.
  if (FScrollInProgress > 0 || !AcquireFocus() || FDA_DataLink->Disabled()) return;
  if (IsPrepared() && FDA_DataLink->NeedToPost()) DataSource()->Dataset()->Post();
  Integer Code = Message.ScrollCode;
  if (Code == SB_THUMBTRACK && !ThumbTracking()) return;
  if (!IsPrepared()) return;
  TDA_Dataset* D = DataSource()->Dataset();
  TCounterScope InScroll(FScrollInProgress);
  if (FAllowLockSession) FDA_DataLink->LockSessionCursor();
  auto Unlock = OnScopeExit([this] { FDA_DataLink->UnlockSessionCursor(); });
  TScrollInfo SI;
  SI.fMask = SIF_ALL;
  GetScrollInfo(SB_VERT, SI);
  const bool Thumb = Code == SB_THUMBPOSITION || Code == SB_THUMBTRACK;
  // The message carries 16 bits of the thumb; the bar's track position has all of them.
  Integer Track = static_cast<Word>(Message.Pos);
  if ((SI.nTrackPos & 0xFFFF) == Track) Track = SI.nTrackPos;
  if (Thumb) {
    if (!D->GetBufferHasEof() && Track + static_cast<Integer>(SI.nPage) - 1 >= SI.nMax)
      Code = SB_BOTTOM;
    else if (!D->GetBufferHasBof() && SI.nMin >= Track)
      Code = SB_TOP;
    // A thumb taken to an end fetches that end, and the bar's range grows under the thumb; the
    // track position of the drag's next message (the release after tracking) still counts in
    // the old range and would send the grid back to a row near the start. While the thumb has
    // not moved, it stays at the end it reached.
    else if (FThumbEndCode != 0 && Track == FThumbEndTrack)
      Code = FThumbEndCode;
    FThumbEndCode = Code == SB_BOTTOM || Code == SB_TOP ? Code : 0;
    FThumbEndTrack = Track;
  } else {
    FThumbEndCode = 0;
  }
  const Integer V = VisibleGridRows();
  const Integer AbortGen = D->FetchingAbortedGen();
  if (D->NeedToPost() || FTrackGridRow) {
    switch (Code) {
      case SB_LINEUP: Slide(-1); break;
      case SB_LINEDOWN: Slide(1); break;
      case SB_PAGEUP: Slide(1 - V); break;
      case SB_PAGEDOWN: Slide(V - 1); break;
      case SB_TOP:
        if (!D->GetBufferHasBof()) {
          FDA_DataLink->UnlockSessionCursor();
          D->FetchAll();
        }
        if (D->FetchingAbortedGen() == AbortGen) SetTopRowNum(D->GetBofRowNum() + 1);
        break;
      case SB_BOTTOM:
        if (!D->GetBufferHasEof()) {
          FDA_DataLink->UnlockSessionCursor();
          D->FetchAll();
        }
        if (D->FetchingAbortedGen() == AbortGen) SetTopRowNum(D->GetEofRowNum() - 1);
        break;
      case SB_ENDSCROLL: FDA_DataLink->UnlockSessionCursor(); break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK: SetTopRowNum(Track); break;
      default: break;
    }
  } else if (D->CanScroll()) {
    CheckPreventModifications();
    switch (Code) {
      case SB_LINEUP:
        if (!D->GetUnidirectional() && !ValidateErrorHappened)
          ValidateRange(D->GetRowNum() - 1, D->GetRowNum() - 1);
        if (D->GetBofRowNum() + 1 < D->GetRowNum()) D->Prior();
        break;
      case SB_LINEDOWN:
        if (!D->GetUnidirectional() && !ValidateErrorHappened)
          ValidateRange(D->GetRowNum() + 1, D->GetRowNum() + 1);
        if (D->GetRowNum() < D->GetEofRowNum() - 1) D->Next();
        break;
      case SB_PAGEUP: Scroll(1 - V, false); break;
      case SB_PAGEDOWN: Scroll(V - 1, false); break;
      case SB_TOP:
        if (!D->GetBufferHasBof()) FDA_DataLink->UnlockSessionCursor();
        D->First();
        break;
      case SB_BOTTOM:
        if (!D->GetBufferHasEof()) FDA_DataLink->UnlockSessionCursor();
        D->Last();
        break;
      case SB_THUMBPOSITION:
      case SB_THUMBTRACK:
        if (FDA_DataLink->ControlIsModified()) D->UpdateData();
        D->SetRowNum(Track);
        if (D->FetchingAbortedGen() == AbortGen) SetTopRowNum(D->GetRowNum() - V / 2);
        break;
      default: break;
    }
  }
}

void TDA_CustomGrid::WMHScroll(TWMScroll& Message) {
  TCustomGrid::WMHScroll(Message);
  Invalidate();
}

void TDA_CustomGrid::WMSize(TWMSize& Message) {
  // Not while a press is held: the rows under the mouse stay where the press found them.
  if (!FSizingGrid && !FMouseIsDown) {
    TRestore<bool> Guard(FSizingGrid, true);
    // Where the current row stood is read before the row count follows the new height: a
    // smaller count pulls the framework's row onto its first line, and the window would stay
    // where it was with the current row below it, out of view.
    const bool ResetRowPos = Row() > FixedRows();
    UpdateRowCount();
    UpdateRowPos(ResetRowPos);
    UpdateScrollBar();
    UpdateColumnAttributes();
  }
  TCustomGrid::WMSize(Message);
}

void TDA_CustomGrid::SizeChanged(Integer OldColCount, Integer OldRowCount) {
  TCustomGrid::SizeChanged(OldColCount, OldRowCount);
  UpdateScrollBar();
}

void TDA_CustomGrid::TopLeftChanged() {
  TCustomGrid::TopLeftChanged();
  if (FOnTopLeftChanged) FOnTopLeftChanged(this);
}

// ---------------------------------------------------------------------------------------------
// The scroll-fix timer

void TScrollFixTimer::QueueMessage(HWND WHandle, const TMessage& Msg) {
  FMessageQueue.push_back({WHandle, Msg.Msg, Msg.WParam, Msg.LParam});
  if (!FTimer) FTimer = StartLayerTimer(Interval, [this] { Timer(); });
}

void TScrollFixTimer::Timer() {
  std::vector<TScrollFixQueuedMessage> Due;
  Due.swap(FMessageQueue);
  for (const TScrollFixQueuedMessage& M : Due) PostMessage(M.Wnd, M.Msg, M.WParam, M.LParam);
  if (FMessageQueue.empty()) {
    StopLayerTimer(FTimer);
    FTimer = 0;
  }
}

TScrollFixTimer::~TScrollFixTimer() {
  if (FTimer) StopLayerTimer(FTimer);
}

namespace {
std::unique_ptr<TScrollFixTimer> GScrollFixTimer;

// The grid unit: its glyph lists and the scroll-fix timer live from its start to its end; the
// timer is stopped before the layer's timer service ends (the unit ends before Forms).
void DA_GridInitialize() {
  FilImages();
  GScrollFixTimer = std::make_unique<TScrollFixTimer>();
}

void DA_GridFinalize() {
  GScrollFixTimer.reset();
  FreeImages();
}

TUnitRegistration Unit{"DA_Grid", {"Forms"}, &DA_GridInitialize, &DA_GridFinalize};
}  // namespace

TScrollFixTimer& MessageRequeueTimer() { return *GScrollFixTimer; }
