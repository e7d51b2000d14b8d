// The buffered dataset's record count: the buffer answers when it holds both ends, else the
// server's count (DA_DatasetRecordCount.cpp) corrected by the pending cached changes, else
// every row fetched and counted.
//
// The record count is 64-bit: the buffer when it holds both ends, else the server's count corrected
// for ROWS/FIRST/SKIP, else all rows fetched; filtered, it is estimated from the share of filtered
// rows seen.
#include <algorithm>
#include <cmath>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_NodeRecord.h"

Int64 TDA_BDataset::SysGetCursorRecordCount() {
  const Int64 NetCachedInserts =
      static_cast<Int64>(FNodeList->FCachedInsertCount) - FNodeList->FCachedDeleteCount;
  const Int64 Buffered = GetBufferRowCount();
  const auto Positive = [](Int64 V) { return std::max<Int64>(V, 0); };
  if (FOnGetRecordCount) {
    Int64 Count = Buffered;
    FOnGetRecordCount(this, Count);
    return Positive(Count - NetCachedInserts);
  }
  if (Active() && GetBufferHasBof() && GetBufferHasEof() && !GetSQLIsRefined() && FSQLIsValid)
    return Positive(Buffered - NetCachedInserts - (FState == dssInsert ? 1 : 0));
  TDA_SQLStrings* S = FServerSQL && FServerSQL->Count() > 0 ? FServerSQL.get() : SQL();
  // A SELECT DISTINCT is counted by the server over the statement as a derived table (the
  // count statement of the SQL list); other aggregates are counted by fetching.
  const bool Distinct = S->GetBegPos(ssSelDistinct) > 0;
  const bool NoCountQuery = (GetSQLIsAggregate() && !Distinct) || GetSQLIsSelectProc() ||
                            GetSQLIsExecuteBlock() || S->GetBegPos(ssUnion) > 1;
  const auto FetchAndCount = [&] {
    if (Active()) SysFetchAll(0, 0);
    return Positive(static_cast<Int64>(GetBufferRowCount()) - NetCachedInserts);
  };
  if (BufferActive() && !GetSQLIsRefined() &&
      (NoCountQuery || !FSQLIsValid ||
       (FNodeList->Filtered() && (!FFilterInMemText.empty() || FOnFilterRecord))))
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
  return Positive(Count - FNodeList->NetAppliedCount());
}

Int64 TDA_BDataset::SysRecordCount() {
  // The count taken is the rows listed less the pending changes: a change posted or taken back
  // after an apply, which writes nothing, moves a row between those two (an applied new row
  // deleted since is a listed row with a pending delete, taken back a pending insert again), so
  // kept it was one off for each such row (one too many after a revert, when the buffer does not
  // cover it). It is taken again.
  if (FNodeList && FNodeList->TakeNetAppliedMoved()) FCursorRecordCountValid = false;
  Int64 Count = TDA_Dataset::SysRecordCount();
  const Int64 Insert = FState == dssInsert ? 1 : 0;
  if (FCursorRecordCountValid &&
      (Count == FCursorRecordCount || Count == FCursorRecordCount + Insert))
    Count += static_cast<Int64>(FNodeList->FCachedInsertCount) - FNodeList->FCachedDeleteCount;
  if (FNodeList->Filtered()) {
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
