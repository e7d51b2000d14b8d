// Buffered dataset: row numbers, fetching on demand, horizontal refinement and the record
// count. Placeholder forms: rows are fetched forwards from the dataset's own cursor as far as a
// row number needs; refinement and the record count are not built yet.
#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"

namespace {
[[noreturn]] void NotBuilt(TObject* Sender) { throw EDA_DatasetError(Sender, E_NotBuiltYet); }
}  // namespace

bool TDA_BDataset::CheckRowNum(Integer& ARowNum) {
  if (!Prepared() || FFetchingAborted) return false;
  bool Aborted = false;
  while (!Aborted && !FNodeList->FBufferHasEof && ARowNum >= GetEofRowNum())
    NeedRecords(FNodeList.get(), true, Aborted, ARowNum - GetEofRowNum() + 1);
  if (Aborted) return false;
  if (ARowNum > GetEofRowNum()) ARowNum = GetEofRowNum();
  if (ARowNum < GetBofRowNum()) ARowNum = GetBofRowNum();
  return true;
}

void TDA_BDataset::SetRowNum(Integer Value) {
  ResetFetchingAborted(false);
  if (!CheckRowNum(Value)) return;
  const bool Moved = Value != GetRowNum();
  if (Moved) SysBeforeScroll();
  FNodeList->CurrentMoveBy(Value - GetRowNum());
  if (SysScrollCurrent(false, false)) DataChange();
  if (Moved) SysAfterScroll();
}

void TDA_BDataset::SetBufferRowNum(Integer Value) {
  ResetFetchingAborted(false);
  if (!CheckRowNum(Value)) return;
  if (FBufferCursor->Prepared()) {
    if (FNodeList->BufRef().Pos < FNodeList->BofRef().Pos) FNodeList->BufRef() = FNodeList->BofRef();
    FNodeList->BufferMoveBy(Value - GetBufferRowNum());
    FBufferCursor->QuickFetch(BufferNode(), false, false, false);
  }
}

void TDA_BDataset::NeedRecords(TDA_NodeList* Sender, bool Ascending, bool& Aborted,
                               Integer aNumOfRecs) {
  (void)Sender;
  if (!Active() || FClosePending || !Ascending) {
    Aborted = true;
    return;
  }
  const Integer Gen = FFetchingAbortedGen;
  for (Integer i = 0; i < aNumOfRecs && FCursorIsOpen && !FCursorEof; ++i) {
    SysFetchNext();
    if (Gen != FFetchingAbortedGen) {
      Aborted = true;
      return;
    }
  }
  if (!FCursorIsOpen && !FNodeList->FBufferHasEof) FNodeList->AfterFetchCursorEof(true);
}

TDA_Dataset* TDA_BDataset::GrabCursorWithRevive(bool Ascending) {
  (void)Ascending;
  NotBuilt(this);
}
Integer TDA_BDataset::PerformFetches(TDA_Dataset* ACursor, Integer& ARemaining, bool& Aborted) {
  (void)ACursor;
  (void)ARemaining;
  (void)Aborted;
  NotBuilt(this);
}
void TDA_BDataset::ResetRefinementCriteria(bool Ascending) {
  (void)Ascending;
  NotBuilt(this);
}
String TDA_BDataset::GetOrderingRefineStr() { return FOrderingRefineStr; }
void TDA_BDataset::SetOrderingRefineStr(const String& Value) { FOrderingRefineStr = Value; }
Integer TDA_BDataset::GetOrderingRefinePos() { return 0; }
void TDA_BDataset::SetOrderingRefinePos(Integer Value) { (void)Value; }
bool TDA_BDataset::GetHorizontalRefinement() { return FDescCursor != nullptr; }
void TDA_Dataset::GetRefineCriteria(TDA_Row* ARow, String& Result) {
  (void)ARow;
  Result.clear();
}
Int64 TDA_BDataset::SysRecordCount() { return TDA_Dataset::SysRecordCount(); }
Int64 TDA_BDataset::SysGetCursorRecordCount() { return TDA_Dataset::SysGetCursorRecordCount(); }
void TDA_BDataset::SysBeforeExecuteForOutput() { TDA_Dataset::SysBeforeExecuteForOutput(); }
void TDA_BDataset::SysBeforeDMLExecuteWithOutput() {}
void TDA_BDataset::NodeListBeginBusy(TDA_NodeList* Sender) {
  (void)Sender;
  BeginBusy(FCallbackInc >= 0);
}
void TDA_BDataset::NodeListEndBusy(TDA_NodeList* Sender) {
  (void)Sender;
  EndBusy();
}
