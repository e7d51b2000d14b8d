// Filtering of the buffered dataset: the SQL filter that joins the WHERE clause of the SELECT,
// the in-memory filter and OnFilterRecord that flag buffered rows, and the switches that hide
// or show the flagged rows. Every setter that prepares or refreshes again puts the old value
// back and restores the prepared and open state before the error goes on.
//
// Filtering (DA_BDatasetFilter.cpp, members declared in DA_BDataset.h; the buffered dataset is the
// parser's IDA_FilterDataset): the SQL filter joins the medium WHERE pieces through the dataset's
// hook SysPrepareFilterSQL (at the end of SysPrepareSQL; on a first prepare it marks the SQL
// invalid so the statement prepares again with the columns known), the in-memory filter is compiled
// through SysFilterPreparedChanged. SetFilterInSQLText takes trusted SQL only (the program's own
// text; outside values go in as parameters); a text the server refuses puts the old text back,
// prepares again and reopens before the error goes on: at the old row, or, on a one-way cursor
// (which cannot seek a row by its bookmark), before its first row. TDA_FilterCursor
// (DA_FilterCursor.h) runs the owner's SELECT with the owner's filter, parameter values and
// transaction.
#include <cstring>
#include <utility>
#include <vector>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_DatasetConsts.h"
#include "DA_FilterCursor.h"
#include "DA_FilterExpressions.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

namespace {

// The node list keeps the options as bits (fopCaseInsensitive 1, fopNoPartialCompare 2).
TDA_NodeFilterOptions ToNodeOptions(TDA_FilterOptions O) {
  TDA_NodeFilterOptions R = 0;
  if (O.Contains(fopCaseInsensitive)) R |= 1;
  if (O.Contains(fopNoPartialCompare)) R |= 2;
  return R;
}

bool IsBlank(const String& S) { return Trim(S).empty(); }

}  // namespace

TDA_FilterOptions TDA_BDataset::GetFilterOptions() {
  TDA_FilterOptions R;
  const TDA_NodeFilterOptions Bits = FNodeList->FilterOptions();
  if (Bits & 1) R.Include(fopCaseInsensitive);
  if (Bits & 2) R.Include(fopNoPartialCompare);
  return R;
}

// ---- Steps of the prepare -----------------------------------------------------------------------

void TDA_BDataset::SysPrepareFilterSQL() {
  if (!GetIsSelectSQL() || !FNodeList->Filtered() || IsBlank(FFilterInSQLText)) return;
  // The filter names columns, whose types its literals follow: without them (the first pass
  // of a first prepare) the SQL is marked invalid, and the statement prepares once more.
  if (!Prepared()) {
    FSQLIsValid = false;
    return;
  }
  ExtractFilterClause(this, FSQLWhereMed.get(), nullptr, nullptr);
}

void TDA_BDataset::SysFilterPreparedChanged() {
  if (!Prepared() || FFilterInMemText.empty()) return;
  auto Items = std::make_unique<TDA_ExpressionItems>();
  ExtractFilterClause(this, nullptr, nullptr, Items.get());
  delete FFilterItems;
  FFilterItems = Items.release();
}

// ---- The SQL filter -----------------------------------------------------------------------------

// The text goes into the server's WHERE clause as written (ExtractFilterClause converts only
// literals), so it must be trusted SQL: a condition the program composes itself, such as
// "cislo_org = " followed by a number it has parsed, never text a user typed or a file or
// message brought in. A value from outside reaches the server as a parameter of the filter
// text (":name"), set through Params. An empty text brings every row back. A text the server
// refuses leaves the dataset as it was (the old text, prepared and open again) and the error
// goes on. The server judges the rows it holds: a row with a pending cached edit is listed by
// its server values and a pending cached insert is never judged (it is not on the server); the
// in-memory filter (FilterInMemText, OnFilterRecord) is the one that judges buffer values.
void TDA_BDataset::SetFilterInSQLText(const String& Value) {
  if (Value == FFilterInSQLText) return;
  const String Old = FFilterInSQLText;
  FFilterInSQLText = Value;
  if (!Prepared()) return;
  if (!FNodeList->Filtered()) {
    // Only the filter cursor (finding the next matching row) reads the text now.
    if (FFilterCursor) FFilterCursor->InvalidateSQL();
    return;
  }
  const bool WasActive = Active();
  const RawByteString OldBookmark = WasActive ? GetBookmark() : RawByteString();
  auto Undo = OnScopeFailure([this, Old, WasActive, OldBookmark] {
    FFilterInSQLText = Old;
    InvalidateSQL();
    SysPrepare();
    if (WasActive && !Active()) SysOpen(OldBookmark, String(), DA_NoRowNum);
  });
  InvalidateSQL();
  if (WasActive || FRefreshCurLevel > 0) {
    TRestore<TDA_RefreshAction> Reopen(FRefreshAction, raOpen);
    Refresh();
  } else {
    SysPrepare();
  }
}

void TDA_BDataset::SetFiltered(bool Value) {
  if (Value == FNodeList->Filtered()) return;
  if (BufferActive()) CheckBrowseMode();
  // The rows' filtered marks are reused as they stand, except on a row kept shown against the
  // filter (its leave refused, a cancel walk broken off): its mark is clear though the filter
  // hides it, and the switch alone showed it on for good. Such rows alone are asked again,
  // before anything switches: refused there, the switch is refused and changes nothing.
  // The current row the switch hides is asked to leave here too (its BeforeScroll).
  if (Value && IsBlank(FFilterInSQLText) && BufferActive() &&
      (!FFilterInMemText.empty() || FOnFilterRecord))
    AskRowsShownAgainstFilter();
  const bool WasPrepared = Prepared(), WasActive = Active();
  const bool Old = FNodeList->Filtered();
  // Refused, the switch leaves the dataset on the row it rested on, as a refused change of the
  // text does: reopened without it, the dataset stood before the first row, a user's place lost.
  // A one-way cursor cannot seek the row by its bookmark: it is reopened before its first row.
  const RawByteString OldBookmark = WasActive ? GetBookmark() : RawByteString();
  auto Undo = OnScopeFailure([this, Old, WasPrepared, WasActive, OldBookmark] {
    FNodeList->SetFiltered(Old);
    if (!WasPrepared) return;
    InvalidateSQL();
    {
      TCounterScope Refreshing(FRefreshCurLevel);
      SysClose();
    }
    SysPrepare();
    if (WasActive && !Active()) SysOpen(OldBookmark, String(), DA_NoRowNum);
  });
  if (!IsBlank(FFilterInSQLText)) {
    if (WasPrepared) {
      InvalidateSQL();
      FNodeList->SetFiltered(Value);
      if (WasActive) {
        TRestore<TDA_RefreshAction> Keep(FRefreshAction, raKeepDataPosOrRowNum);
        Refresh();
      } else {
        SysPrepare();
      }
    } else {
      FNodeList->SetFiltered(Value);
    }
  } else if (BufferActive() && (!FFilterInMemText.empty() || FOnFilterRecord)) {
    RefreshFilteredRowsHere(false, Value);
  } else {
    FNodeList->SetFiltered(Value);
  }
}

// The flags stay as they were computed; only which rows are shown changes, and the current row
// settles on a shown one.
void TDA_BDataset::RefreshFilteredRowsHere(bool FilterDeleted, bool Value) {
  // One guard per closing step: the held-back scroll and state change run user handlers while
  // the controls are enabled again, and the rows are invalidated whatever they do.
  auto Invalidate = OnScopeExit([this] {
    ProcessLinkEvent(setInvalidateRows, InvalidNodePos);
    FCursorRecordCountValid = false;
  });
  DisableControls();
  auto Enable = OnScopeExit([this] { EnableControls(); });
  if (FilterDeleted)
    FNodeList->SetFilterDel(Value);
  else
    FNodeList->SetFiltered(Value);
  Integer RowNum = GetRowNum();
  CheckRowNum(RowNum);
  // A one-way cursor on a row it hid (its fields cleared, SysAdjustCurrentRow) that the switch
  // shows again reads that row's values: the fields still name its node, and the load took them
  // for loaded, so the row showed empty, and a move back counted from it as from a place between
  // rows landed on that same row.
  if (TDA_Node* C = FNodeList->CurRef().Node; C && !FNodeList->IsSentinel(C) &&
                                              !FNodeList->CurrentHidden() &&
                                              Fields()->RowState() == rsNone &&
                                              Fields()->RowNode() == C)
    Fields()->SetRowNode(nullptr);
  if (SysScrollCurrent(false, false)) {
    DataChange();
    SysAfterScroll();
  } else if (FKeyLinks->Count() > 0) {
    SysAdjustCurrentRow(true, true);
  }
  if (!FilterDeleted || FKeyLinks->Count() > 0) SysStateChanged();
}

namespace {
void RestoreReadMarksLeftAtFilter(std::vector<TDA_Node*>& LeftAtFilter) {
  // The filter raising on a later row drops nothing: the rows its read found gone before the
  // error get their read mark back (the read spent it), so that their next visit reads them
  // again and drops them then. Left without it, such a row stayed listed and counted, though
  // the server no longer held it. Nothing moves here: the current row is never among them.
  const std::vector<TDA_Node*> Left = std::exchange(LeftAtFilter, {});
  for (TDA_Node* N : Left) N->RowFlags |= RF(rfNeedServerSync);
}
}  // namespace

void TDA_BDataset::AskRowsShownAgainstFilter() {
  std::vector<TDA_Node*> Kept;
  for (TDA_Node* N = FNodeList->BofNode()->Next(); N && N != FNodeList->EofNode(); N = N->Next())
    if (HasRF(N->RowFlags, rfShownAgainstFilter)) Kept.push_back(N);
  TDA_Node* const Cur = FNodeList->CurRef().Node;
  bool CurAsked = false;
  if (!Kept.empty()) {
    BeginBusy(FCallbackInc >= 0);
    auto Done = OnScopeExit([this] { EndBusy(); });
    FLeftAtFilter.clear();
    {
      // The filter raising on a later row refuses the switch, which then changes nothing: the
      // rows answered before it get their filtered mark and their mark back, to be asked again
      // at the next switch. Left with the answers given, the current row lost its mark hidden
      // and the next switch moved off it with a lone AfterScroll the program could not refuse.
      std::vector<std::pair<TDA_Node*, bool>> Answered;
      auto TakeBack = OnScopeFailure([this, &Answered] {
        if (!FNodeList) return;
        for (auto It = Answered.rbegin(); It != Answered.rend(); ++It) {
          if (HasRF(It->first->RowFlags, rfFiltered) != It->second)
            FNodeList->ToggleFilteredFlag(It->first);
          It->first->RowFlags |= RF(rfShownAgainstFilter);
        }
        RestoreReadMarksLeftAtFilter(FLeftAtFilter);
      });
      // The filter is still off: a mark changed here moves no row.
      for (TDA_Node* N : Kept) {
        const bool WasFiltered = HasRF(N->RowFlags, rfFiltered);
        bool Fil = false;
        GetRecordIsFiltered(FNodeList.get(), N, Fil);
        Answered.emplace_back(N, WasFiltered);
        if (N == Cur) CurAsked = true;
        if (Fil != WasFiltered) FNodeList->ToggleFilteredFlag(N);
      }
    }
    DropRowsLeftAtFilter();
  }
  // The current row the switch hides (so answered here, or marked filtered since it was read or
  // the filter last asked, the user having moved onto it while the filter was off) leaves with
  // one move: its BeforeScroll here, the AfterScroll where the switch lands. The switch itself
  // tells only the data change and the AfterScroll; a lone AfterScroll would tell the program
  // of a move it could not refuse, and the move off the row may be refused like any other.
  // Refused, the switch is refused: it stays where it stands, a row answered here shown and
  // marked again.
  if (Cur && !FNodeList->IsSentinel(Cur) && FNodeList->CurRef().Node == Cur &&
      HasRF(Cur->RowFlags, rfFiltered)) {
    auto Stays = OnScopeFailure([this, Cur, CurAsked] {
      if (!FNodeList || !CurAsked) return;
      FNodeList->ToggleFilteredFlag(Cur);
      Cur->RowFlags |= RF(rfShownAgainstFilter);
    });
    SysBeforeScroll();
  }
}

void TDA_BDataset::DropRowsLeftAtFilter() {
  // A row the filter's read found gone from the server leaves the buffer, as at a move onto it
  // (MoveToRowNum). Left there, the read mark spent, it stayed listed with the values read
  // before and counted, though the server no longer held it. A row whose change an apply wrote
  // in the open transaction, nothing posted since, is set aside with its change, as the move's
  // read sets it aside (TDA_NodeList::DeleteNode): freed here, a rollback brought the server's
  // row back unchanged with nothing pending.
  if (FLeftAtFilter.empty()) return;
  const std::vector<TDA_Node*> Left = std::exchange(FLeftAtFilter, {});
  for (TDA_Node* N : Left)
    if (HasRF(N->RowFlags, rfPos) || HasRF(N->RowFlags, rfNeg)) FNodeList->DeleteNode(N, true);
  FNodeList->BufferMoveBy(0);
  FBufferCursor->QuickFetch(FNodeList->BufRef().Node, false, false, false);
  FCursorRecordCountValid = false;
}

bool TDA_BDataset::ShowFilteredRowsForWalk(bool Value) {
  if (!FNodeList || FNodeList->Filtered() == Value) return false;
  // A walk's own switch, off for its visits and on again after them, is no move of the
  // program's: each switch ran an after-scroll with no before-scroll. The walk that moves the
  // current row for good tells that move itself.
  TRestore<bool> Held(FScrollEventsHeld, true);
  if (Active())
    RefreshFilteredRowsHere(false, Value);
  else
    FNodeList->SetFiltered(Value);
  return true;
}

void TDA_BDataset::SetFilterDeletedRecords(bool Value) {
  if (Value == FNodeList->FilterDel()) return;
  if (BufferActive()) CheckBrowseMode();
  const bool Old = FNodeList->FilterDel();
  // The current row a cached delete, hidden by the switch: it leaves with one move, its
  // BeforeScroll asked here before anything switches (the switch itself tells only the data
  // change and the AfterScroll, a move the program could not refuse). Refused, the switch is
  // refused and the dataset stays on the row.
  if (Value && Active()) {
    TDA_Node* const Cur = FNodeList->CurRef().Node;
    if (Cur && !FNodeList->IsSentinel(Cur) && HasRF(Cur->RowFlags, rfDeleted)) SysBeforeScroll();
  }
  auto Undo = OnScopeFailure([this, Old] { FNodeList->SetFilterDel(Old); });
  if (Active())
    RefreshFilteredRowsHere(true, Value);
  else
    FNodeList->SetFilterDel(Value);
}

// ---- The in-memory filter -----------------------------------------------------------------------

void TDA_BDataset::SetFilterInMemText(const String& Value) {
  if (Value == FFilterInMemText) return;
  const String Old = FFilterInMemText;
  FFilterInMemText = Value;
  if (!Prepared()) return;
  auto Undo = OnScopeFailure([this, Old] { FFilterInMemText = Old; });
  std::unique_ptr<TDA_ExpressionItems> Items;
  if (!Value.empty()) {
    Items = std::make_unique<TDA_ExpressionItems>();
    ExtractFilterClause(this, nullptr, nullptr, Items.get());
  }
  // A failure while the rows are flagged anew puts the old text back and with it the old
  // expression: the text shown and the rows hidden must agree.
  std::unique_ptr<TDA_ExpressionItems> OldItems(FFilterItems);
  FFilterItems = Items.release();
  // The rows flagged by the new expression so far (all of them when the failure came as the
  // busy period ended) are flagged again by the old one.
  auto UndoItems = OnScopeFailure([this, &OldItems] {
    delete FFilterItems;
    FFilterItems = OldItems.release();
    TRestore<bool> TakingBack(FRefilterTakingBack, true);
    if (BufferActive()) RefreshFilteredRows();
  });
  if (BufferActive()) RefreshFilteredRows();
}

void TDA_BDataset::SetFilterOptions(TDA_FilterOptions Value) {
  const TDA_NodeFilterOptions Bits = ToNodeOptions(Value);
  const TDA_NodeFilterOptions Old = FNodeList->FilterOptions();
  if (Bits == Old) return;
  FNodeList->SetFilterOptions(Bits);
  // The filter cursor (finding the next matching row) compares as the options say too: its SQL
  // is composed again at the next find, or a find went on comparing as the old options did.
  if (FFilterCursor) FFilterCursor->InvalidateSQL();
  if (!Prepared()) return;
  // A refused refresh puts the old options back and leaves the dataset as it was: the SQL
  // composed with the new options is composed again with the old ones, and a dataset the
  // refresh closed opens again at its row.
  const bool WasActive = Active();
  const RawByteString OldBookmark = WasActive ? GetBookmark() : RawByteString();
  bool SQLChanged = false;
  auto Undo = OnScopeFailure([this, Old, WasActive, OldBookmark, &SQLChanged] {
    FNodeList->SetFilterOptions(Old);
    if (!SQLChanged) return;
    InvalidateSQL();
    SysPrepare();
    if (WasActive && !Active()) SysOpen(OldBookmark, String(), DA_NoRowNum);
  });
  bool RowsDue = false;
  // The expression compiled with the new options goes with them: a failure puts both back.
  std::unique_ptr<TDA_ExpressionItems> OldItems;
  bool Swapped = false, Flagged = false;
  auto UndoItems = OnScopeFailure([this, &OldItems, &Swapped, &Flagged, Old] {
    if (!Swapped) return;
    delete FFilterItems;
    FFilterItems = OldItems.release();
    // The rows flagged by the new options so far (all of them when the failure came as the busy
    // period ended) are flagged again by the old ones: the options shown and the rows hidden
    // must agree.
    if (!Flagged || !BufferActive()) return;
    FNodeList->SetFilterOptions(Old);
    TRestore<bool> TakingBack(FRefilterTakingBack, true);
    RefreshFilteredRows();
  });
  if (!FFilterInMemText.empty()) {
    auto Items = std::make_unique<TDA_ExpressionItems>();
    ExtractFilterClause(this, nullptr, nullptr, Items.get());
    OldItems.reset(FFilterItems);
    FFilterItems = Items.release();
    Swapped = true;
    RowsDue = BufferActive();
  }
  if (FNodeList->Filtered() && !FFilterInSQLText.empty()) {
    SQLChanged = true;
    InvalidateSQL();
    if (Active()) {
      TRestore<TDA_RefreshAction> Keep(FRefreshAction, raKeepDataPosOrRowNum);
      Refresh();
      RowsDue = false;
    } else {
      Prepare();
    }
  }
  if (RowsDue) {
    Flagged = true;
    RefreshFilteredRows();
  }
}

void TDA_BDataset::SetOnFilterRecord(TDA_FilterRecordEvent Value) {
  FOnFilterRecord = std::move(Value);
  if (Prepared() && !ComponentState().Contains(csDesigning)) RefreshFilteredRows();
}

namespace {
// A change the user posted into the cache and not written yet keeps a row the server no longer
// holds (rfGoneOnServer); without one such a row leaves the buffer.
bool HoldsChange(const TDA_NodeList& L, const TDA_Node* N) {
  return (N->RowFlags & (RF(rfInserted) | RF(rfEdited))) &&
         (!HasRF(N->RowFlags, rfApplied) || L.ChangedAfterApply(N));
}
}  // namespace

void TDA_BDataset::RefreshFilteredRows() {
  CheckPrepared();
  FNodeList->FOnGetRecordIsFiltered = MakeMethod(this, &TDA_BDataset::GetRecordIsFiltered);
  // One busy period around the row list's own and the steps after it: the session's
  // end-of-busy handler runs once they are all done, and its error goes on from there. Run at
  // the row list's end, a raising handler left the current row on a row the filter hides and
  // the row numbers counted from it.
  BeginBusy(FCallbackInc >= 0);
  auto Done = OnScopeExit([this] { EndBusy(); });
  FLeftAtFilter.clear();
  auto ReadMarks = OnScopeFailure([this] { RestoreReadMarksLeftAtFilter(FLeftAtFilter); });
  // The current row is not read by the filter (it shows the fields row): marked for a read, it
  // is visited below as a move onto it visits it.
  TDA_Node* const Cur = FNodeList->CurRef().Node;
  const bool CurReadDue = Cur && !FNodeList->IsSentinel(Cur) &&
                          HasRF(Cur->RowFlags, rfNeedServerSync) &&
                          !HoldsChange(*FNodeList, Cur) && GetKeyLinksExist();
  // The rows are asked with the filter shown off, so that the current row cannot move while
  // they are: one the answers hide leaves below with one move, its BeforeScroll first. Moved by
  // the row list itself, it went with a lone AfterScroll the program could not refuse.
  const bool On = FNodeList->Filtered();
  if (On) FNodeList->SetFiltered(false);
  // The filter raising on a row leaves every row's answer as it was (the row list takes back
  // the answers given before the error), so switched on again here it moves no row: the current
  // row stays under the fields, and the error reaches the caller with no move told.
  auto BackOn = OnScopeFailure([this, On] {
    if (On && FNodeList) FNodeList->SetFiltered(true);
  });
  FNodeList->RefreshFilteredRows();
  DropRowsLeftAtFilter();
  if (CurReadDue && FNodeList->CurRef().Node == Cur && HasRF(Cur->RowFlags, rfNeedServerSync))
    MoveToRowNum(GetRowNum(), Cur);
  if (On) {
    TDA_Node* const Now = FNodeList->CurRef().Node;
    if (Now && !FNodeList->IsSentinel(Now) && HasRF(Now->RowFlags, rfFiltered)) {
      if (FRefilterTakingBack) {
        FNodeList->ToggleFilteredFlag(Now);
        Now->RowFlags |= RF(rfShownAgainstFilter);
      } else {
        // Refused: it stays where it stands, shown against the filter until it is asked again.
        auto Stays = OnScopeFailure([this, Now] {
          if (!FNodeList) return;
          FNodeList->ToggleFilteredFlag(Now);
          Now->RowFlags |= RF(rfShownAgainstFilter);
          FNodeList->SetFiltered(true);
          FCursorRecordCountValid = false;
          ProcessLinkEvent(setInvalidateRows, InvalidNodePos);
        });
        SysBeforeScroll();
      }
    }
    FNodeList->SetFiltered(true);
  }
  // Taken back to the old filter, the current row stays where it stands: no move is told.
  TRestore<bool> Held(FScrollEventsHeld, FScrollEventsHeld || FRefilterTakingBack);
  SysAdjustCurrentRow(false, true);
  ProcessLinkEvent(setInvalidateRows, InvalidNodePos);
}

void TDA_BDataset::GetRecordIsFiltered(TDA_NodeList* Sender, TDA_Node* ANode, bool& Filtered) {
  (void)Sender;
  TDA_Row* Row = Fields();
  if (Row->RowNode() != ANode) {
    Row = GetBufferFields();
    // A row marked for a read is read again, also when the buffer row stands on it already: the
    // filter tests what the server holds, and a row it no longer holds leaves.
    const bool ReadDue = HasRF(ANode->RowFlags, rfNeedServerSync);
    if (Row->RowNode() != ANode || ReadDue) {
      if (!FBufferCursor->QuickFetch(ANode, false, false, false) && ReadDue &&
          !HoldsChange(*FNodeList, ANode) && GetKeyLinksExist() &&
          ANode != FNodeList->CurRef().Node)
        FLeftAtFilter.push_back(ANode);
    }
  }
  Filtered = !CheckRecordFilter(Row);
  // Answered: no longer shown against the filter on the strength of an earlier refusal.
  ANode->RowFlags &= ~RF(rfShownAgainstFilter);
}
