// Buffered dataset: cursor navigation and row operations on the row buffer. Placeholder forms:
// the cursor-level hooks take the unbuffered dataset's way, the rest are not built yet.
#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"

namespace {
[[noreturn]] void NotBuilt(TObject* Sender) { throw EDA_DatasetError(Sender, E_NotBuiltYet); }
}  // namespace

void TDA_BDataset::SysCloseCursor() { TDA_Dataset::SysCloseCursor(); }
Integer TDA_BDataset::SysFetchAll(Integer aMaxTicks, Integer aMaxRows) {
  return TDA_Dataset::SysFetchAll(aMaxTicks, aMaxRows);
}
void TDA_BDataset::SysFirst() {
  if (!Active() && Prepared()) SysOpen(RawByteString(), String(), DA_NoRowNum);
  if (Active()) SetRowNum(GetBofRowNum() + 1);
}
void TDA_BDataset::SysLast() {
  if (!Active() && Prepared()) SysOpen(RawByteString(), String(), DA_NoRowNum);
  if (!Active()) return;
  if (!GetBufferHasEof()) SysFetchAll(0, 0);
  SetRowNum(GetEofRowNum() - 1);
}
Integer TDA_BDataset::SysMoveBy(Integer IncRows) {
  const Integer Old = GetRowNum();
  SetRowNum(Old + IncRows);
  if (IncRows == 1) return GetEof() ? 0 : 1;
  return GetRowNum() - Old;
}
void TDA_BDataset::KillCursor() { TDA_Dataset::KillCursor(); }
void TDA_BDataset::SysInsertRow() { NotBuilt(this); }
void TDA_BDataset::SysAfterEdit() { TDA_Dataset::SysAfterEdit(); }
void TDA_BDataset::SysAfterDelete() { TDA_Dataset::SysAfterDelete(); }
void TDA_BDataset::SysAfterInsert() { TDA_Dataset::SysAfterInsert(); }
void TDA_BDataset::SysPostEditedRow() { NotBuilt(this); }
void TDA_BDataset::SysPostInsertedRow() { NotBuilt(this); }
bool TDA_BDataset::SysLockRow() { NotBuilt(this); }
bool TDA_BDataset::SysLockCursorRow() { NotBuilt(this); }
bool TDA_BDataset::SysEditCursorRow() { NotBuilt(this); }
bool TDA_BDataset::SysInsertCursorRow() { NotBuilt(this); }
void TDA_BDataset::SysDeleteCursorRow() { TDA_Dataset::SysDeleteCursorRow(); }
bool TDA_BDataset::SysNeedsResync(TDA_UpdateKind UpdateKind) {
  (void)UpdateKind;
  NotBuilt(this);
}
void TDA_BDataset::CachedUpdatesMakeSavepoint() { NotBuilt(this); }
bool TDA_BDataset::SysUseReturningClause(TDA_UpdateKind aUpdateKind, bool aLiveCursor) {
  return TDA_Dataset::SysUseReturningClause(aUpdateKind, aLiveCursor);
}
bool TDA_BDataset::IsUsingManualDML(TDA_UpdateKind Kind) {
  return TDA_Dataset::IsUsingManualDML(Kind);
}
String TDA_BDataset::SQL_EditRow() { NotBuilt(this); }
String TDA_BDataset::SQL_DeleteRow() { NotBuilt(this); }
String TDA_BDataset::SQL_LockRow() { NotBuilt(this); }
void TDA_BDataset::SysBeforeSearchedDML() { NotBuilt(this); }
bool TDA_BDataset::SysGetFieldsCursor() { NotBuilt(this); }
void TDA_BDataset::SysCancelInsertedRow() { NotBuilt(this); }
void TDA_BDataset::SysAdjustCurrentRow(bool ADeleteNode, bool AScrollEvents) {
  (void)ADeleteNode;
  (void)AScrollEvents;
  NotBuilt(this);
}
bool TDA_BDataset::DeleteBufferBookmark(const RawByteString& ABookmark) {
  (void)ABookmark;
  NotBuilt(this);
}
bool TDA_BDataset::DeleteBufferRowNum(Integer ARowNum) {
  (void)ARowNum;
  NotBuilt(this);
}
void TDA_BDataset::InsertBufferBookmark(const RawByteString& ABookmark) {
  (void)ABookmark;
  NotBuilt(this);
}
bool TDA_BDataset::IsEmpty(Integer MinRows) {
  (void)MinRows;
  NotBuilt(this);
}
void TDA_BDataset::SysExecStatement(ISC_STATUS& Result, TDA_StatusVector& Status) {
  TDA_Dataset::SysExecStatement(Result, Status);
}
