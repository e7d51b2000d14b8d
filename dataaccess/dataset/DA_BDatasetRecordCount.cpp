// The buffered dataset's record count: the buffer answers when it holds both ends, else the
// server's count (DA_DatasetRecordCount.cpp) corrected by the pending cached changes, else
// every row fetched and counted.
//
// The record count is 64-bit: the buffer when it holds both ends, else the server's count corrected
// for ROWS/FIRST/SKIP, else all rows fetched; filtered, it is estimated from the share of filtered
// rows seen.
//
// A detail's cache holds the rows of every master row it was on, parked off the buffer while the
// master stands on another row. Its count is the rows listed under the master's current row: a
// cached row counts where it is listed (the master row its link values name) and is taken off
// where the server counts it (the master row its server record names), each only when that is
// the current row. Counted wherever the master stood, the cached rows of the other master rows
// made the count under a row without rows 1, and left a row moved here by its edit uncounted.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_NodeRecord.h"
#include "Guards.h"

namespace {
bool InBuffer(const TDA_Node* N) {
  return HasRF(N->RowFlags, rfPos) || HasRF(N->RowFlags, rfNeg);
}
}  // namespace

TDA_BDataset::TCachedRowsNet TDA_BDataset::CachedRowsNet() {
  TDA_NodeList& List = *FNodeList;
  // A row kept for an edit and found gone from the server (rfGoneOnServer) is listed while the
  // server no longer counts it: one more row, as a pending new row is (a deleted one, hidden,
  // comes off nowhere). Left out, the count was one short while such a row waited for its place
  // after a read again, which the server's count answers.
  const auto Gone = [](const TDA_Node* N) {
    return HasRF(N->RowFlags, rfGoneOnServer) && !HasRF(N->RowFlags, rfInserted);
  };
  // With deleted rows shown (FilterDeletedRecords off) a deleted row stays listed, so its delete
  // takes nothing off the rows listed: taken off as the cached delete count says, the count was
  // one short for each such row while the buffer did not hold both ends (after Last read from
  // the bottom, say), where the rows listed do not answer it.
  // An applied delete is listed only while the buffer still holds its row: a read again finds
  // nothing under its server key, so it leaves the list, and the server's count lacks it
  // already. Counted after it left, the count was one too many for each.
  const bool DeletedShown = !List.FilterDel();
  const auto DeleteListed = [&](const TDA_Node* N) {
    if (!DeletedShown || !HasRF(N->RowFlags, rfDeleted)) return false;
    const bool AppliedDelete = HasRF(N->RowFlags, rfApplied) && !List.ChangedAfterApply(N);
    return !AppliedDelete || InBuffer(N);
  };
  Int64 GoneRows = 0, ShownDeletes = 0;
  for (const TDA_NodeIndexItem* It = List.CachedUpdatesList().Head; It; It = It->Next) {
    if (Gone(It->Node)) ++GoneRows;
    if (DeleteListed(It->Node)) ++ShownDeletes;
  }
  TCachedRowsNet Net{static_cast<Int64>(List.FCachedInsertCount) - List.FCachedDeleteCount +
                         GoneRows + ShownDeletes,
                     List.NetAppliedCount()};
  TDA_Dataset* M = GetMasterSource();
  TDA_Row* B = GetBufferFields();
  // Without a master row to hold them against, every cached row is the dataset's. The link
  // values are those RowLeavesMasterRow compares: a parameter link's column that the WHERE tells
  // is one (RowLinkValues gives one value per link).
  if (!List.CachedUpdatesList().Head || !M || !M->Active() || !Prepared() || !M->Prepared() ||
      !B || B->BufferLength() == 0 || RowLinkValues(B).empty())
    return Net;
  // A record is read into the buffer row for the comparison alone; what it held goes back.
  const std::size_t Len = B->BufferLength();
  std::vector<Byte> Kept(B->RowBuffer(), B->RowBuffer() + Len);
  auto Back = OnScopeExit([&] { std::memcpy(B->RowBuffer(), Kept.data(), Len); });
  // Whether a record names the master's current row; a row without one is the current row's
  // while the buffer holds it.
  const auto Here = [&](const TDA_Node* N, const Byte* Data, Integer DataLen) {
    if (!Data || DataLen <= 0) return InBuffer(N);
    GetRecord(B->PSQLDA(), DataLen, Data, B->RowBuffer());
    return !RowLeavesMasterRow(B);
  };
  Net = {};
  for (const TDA_NodeIndexItem* It = List.CachedUpdatesList().Head; It; It = It->Next) {
    const TDA_Node* N = It->Node;
    const bool Inserted = HasRF(N->RowFlags, rfInserted), Deleted = HasRF(N->RowFlags, rfDeleted),
               Applied = HasRF(N->RowFlags, rfApplied);
    // Listed here: a row the buffer holds is, a parked one when its record names this master
    // row (the re-read brings it back or fetches it here). A new row applied with nothing
    // changed since may have let its record go (key mode): the copy kept for a rollback is
    // what it shows.
    const auto Shown = [&] {
      if (InBuffer(N)) return true;
      const Byte* Data = N->RecordData();
      Integer DataLen = N->RecordLen();
      if (!Data)
        if (const TDA_CachedRecInfo* CI = N->CurRecInfo()) {
          Data = CI->OrigNewRecData;
          DataLen = CI->OrigNewRecLen;
        }
      // A stored row whose cached values name no master row (a parameter link's column left
      // NULL, no other link value) is listed where the server lists it, by the record it is
      // filed under (GetRestoreInsertedRecord brings no such row back elsewhere). Taken for
      // this master row's whatever the master row, it was counted under every one of them.
      if (!Inserted && !Gone(N) && Data && DataLen > 0 && N->OldRecData() && N->OldRecLen() > 0) {
        GetRecord(B->PSQLDA(), DataLen, Data, B->RowBuffer());
        const std::vector<std::optional<Variant>> Values = RowLinkValues(B);
        if (std::none_of(Values.begin(), Values.end(), [](const auto& V) { return V.has_value(); }))
          return Here(N, N->OldRecData(), N->OldRecLen());
      }
      return Here(N, Data, DataLen);
    };
    // The server files the row by its record from before its change (what its apply wrote, for
    // a change made since), else by the one it shows.
    const auto Filed = [&] {
      if (N->OldRecData() && N->OldRecLen() > 0)
        return Here(N, N->OldRecData(), N->OldRecLen());
      return Shown();
    };
    // A deleted row is listed (and counted) where it is shown, as deleted rows may be; an
    // applied one only while the buffer holds it (see DeleteListed).
    const Int64 Listed = (!Deleted || DeleteListed(N)) && Shown() ? 1 : 0;
    Int64 OnServer = 0, Written = 0;
    if (Inserted) {
      // On the server only once applied, under the values it shows.
      OnServer = Written = Applied ? Listed : 0;
    } else if (Deleted && Applied && !List.ChangedAfterApply(N)) {
      // An applied delete: gone from the server, which counted it before.
      Written = Filed() ? -1 : 0;
    } else {
      OnServer = !Gone(N) && Filed() ? 1 : 0;
    }
    Net.Applied += Written;
    Net.Listed += Written + Listed - OnServer;
  }
  return Net;
}

Int64 TDA_BDataset::SysGetCursorRecordCount() {
  FCursorCountFromList = false;
  const TCachedRowsNet Net = CachedRowsNet();
  const Int64 NetCachedInserts = Net.Listed;
  const Int64 Buffered = GetBufferRowCount();
  const auto Positive = [](Int64 V) { return std::max<Int64>(V, 0); };
  if (FOnGetRecordCount) {
    Int64 Count = Buffered;
    FOnGetRecordCount(this, Count);
    return Positive(Count - NetCachedInserts);
  }
  // A query that reads from where it is asked (refined SQL) asks the server even with both ends
  // read, except when the list refused a row since its rows were read anew (FListRefusedRow: a
  // duplicate suppressed, the server's row under a key a pending change holds). The server
  // counts such a row and the list does not; asked of the server, the count stayed one above
  // the rows listed for each, every row read. Then the rows listed answer, refined or not.
  // A one-way cursor holds only the row it stands on: its list seen to both ends counts the rows
  // its walk showed, those it let go (FUniRowAdjust) and those it still holds. Counted from the
  // list alone, the count at the end of a walk was 1.
  const bool OneWay = GetUnidirectional();
  // Its statement given back once the walk had read both ends (nothing was left to read, so the
  // cursor keeps no reading owed), the text only waits for a handle: the rows the walk showed
  // still answer. Taken for a changed text, the count read the rows into the list again and
  // answered the one row it then held.
  const bool GivenBack = OneWay && Active() && stHandle() == static_cast<isc_stmt_handle>(-1);
  if (Active() && GetBufferHasBof() && GetBufferHasEof() &&
      (!GetSQLIsRefined() || FListRefusedRow) && (FSQLIsValid || GivenBack)) {
    FCursorCountFromList = true;
    const Int64 Rows = OneWay ? static_cast<Int64>(std::max<Integer>(FNodeList->FUniRowAdjust, 0)) +
                                    Buffered
                              : Buffered;
    return Positive(Rows - NetCachedInserts - (FState == dssInsert ? 1 : 0));
  }
  TDA_SQLStrings* S = FServerSQL && FServerSQL->Count() > 0 ? FServerSQL.get() : SQL();
  // A SELECT DISTINCT is counted by the server over the statement as a derived table (the
  // count statement of the SQL list); other aggregates are counted by fetching.
  const bool Distinct = S->GetBegPos(ssSelDistinct) > 0;
  const bool NoCountQuery = (GetSQLIsAggregate() && !Distinct) || GetSQLIsSelectProc() ||
                            GetSQLIsExecuteBlock() || S->GetBegPos(ssUnion) > 1;
  const auto FetchAndCount = [&] {
    if (Active()) SysFetchAll(0, 0);
    FCursorCountFromList = Active();
    return Positive(static_cast<Int64>(GetBufferRowCount()) - NetCachedInserts);
  };
  // A one-way cursor is not read to its end to be counted: the reading lets go the row it stands
  // on, which it cannot come back to (the count left it at its beginning, or the walk lost the
  // rows between, and counted the one row it then held). Under an in-memory filter the server's
  // count answers, the filtered count estimated from it (SysRecordCount) until the walk reaches
  // its end; a SELECT the server cannot count is refused below, as for a closed dataset.
  const bool InMemFilter =
      FNodeList->Filtered() && (!FFilterInMemText.empty() || FOnFilterRecord);
  if (BufferActive() && !GetSQLIsRefined() &&
      (!FSQLIsValid || (!OneWay && (NoCountQuery || InMemFilter))))
    return FetchAndCount();
  if (NoCountQuery) throw EDA_DatasetError(this, E_CannotGetRecordCount);
  // The server's count honours the SELECT's row limits (FIRST/SKIP, ROWS, OFFSET/FETCH).
  const Int64 Count = TDA_Dataset::SysGetCursorRecordCount();
  if (Count < 0) throw EDA_DatasetError(this, E_CannotGetRecordCount);
  // The record count adds every pending insert and takes off every pending delete. The server
  // counted only those already applied in this transaction, so only those come off here: taking
  // off the rest too would leave the count short of the rows listed by the pending ones. A row
  // deleted after its apply keeps its applied mark, so the applied deletes list it, but its
  // delete is not written yet and the server still counts the row: it is no applied delete here,
  // or the count came out one too many for each such row.
  return Positive(Count - Net.Applied);
}

Int64 TDA_BDataset::SysRecordCount() {
  // A one-way cursor that gave its statement back reads up to its row again first, as its next
  // move would: its text counts as changed until then, and the count read every row instead,
  // letting go the row it stood on, and answered the one row it then held.
  ReadOnAfterFree();
  // The count taken is the rows listed less the pending changes: a change posted or taken back
  // after an apply, which writes nothing, moves a row between those two (an applied new row
  // deleted since is a listed row with a pending delete, taken back a pending insert again), so
  // kept it was one off for each such row (one too many after a revert, when the buffer does not
  // cover it). It is taken again.
  if (FNodeList && FNodeList->TakeNetAppliedMoved()) FCursorRecordCountValid = false;
  // A count the server gave holds the rows the list refused as it read them (FListRefusedRow:
  // a duplicate suppressed, the server's row under a key a pending change holds). Kept once the
  // buffer holds both ends, it stayed above the rows listed after every row was read: it is
  // taken again, and the rows listed answer (SysGetCursorRecordCount), read from the top or
  // from where asked. The count is kept as it is until then: only the server can tell it.
  if (FListRefusedRow && FCursorRecordCountValid && !FCursorCountFromList && FNodeList &&
      !FOnGetRecordCount && Active() && GetBufferHasBof() && GetBufferHasEof() && FSQLIsValid)
    FCursorRecordCountValid = false;
  // A one-way cursor under an in-memory filter counted by the server (an estimate) takes its
  // count again once its walk has read both ends: the rows the walk showed then answer.
  const bool OneWay = GetUnidirectional();
  if (OneWay && FCursorRecordCountValid && !FCursorCountFromList && FNodeList &&
      FNodeList->Filtered() && (!FFilterInMemText.empty() || FOnFilterRecord) &&
      !FOnGetRecordCount && Active() && GetBufferHasBof() && GetBufferHasEof() && FSQLIsValid)
    FCursorRecordCountValid = false;
  Int64 Count = TDA_Dataset::SysRecordCount();
  const Int64 Insert = FState == dssInsert ? 1 : 0;
  if (FCursorRecordCountValid &&
      (Count == FCursorRecordCount || Count == FCursorRecordCount + Insert))
    Count += CachedRowsNet().Listed;
  // The rows a one-way walk showed are those the filter let through: no estimate comes off
  // them. Estimated from its list, which holds the last row only, a hidden last row took the
  // whole count off.
  if (FNodeList->Filtered() && !(OneWay && FCursorRecordCountValid && FCursorCountFromList)) {
    Int64 FilteredSeen =
        static_cast<Int64>(FNodeList->BofRef().FilCnt) + FNodeList->EofRef().FilCnt;
    if (FNodeList->FilterDel())
      FilteredSeen -= static_cast<Int64>(FNodeList->BofRef().DblCnt) + FNodeList->EofRef().DblCnt;
    if (FilteredSeen > 0) {
      const Int64 Sum = FilteredSeen + GetBufferRowCount();
      if (Sum > 0)
        Count -= static_cast<Int64>(
            std::nearbyint(static_cast<long double>(Count) * FilteredSeen / Sum));
    }
  }
  return std::max<Int64>(Count, GetBufferRowCount());
}
