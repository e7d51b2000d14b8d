// The filter cursor: an internal buffered dataset that runs its owner's SELECT with the owner's
// SQL filter added (DA_FilterCursor.h says why). It shares the owner's parameter values, byte
// for byte, and its transaction: rows it finds must be the rows the owner would show.
#include "DA_FilterCursor.h"

#include <cstring>

#include "DA_BDatasetConsts.h"
#include "DA_DatasetConsts.h"
#include "DA_FilterExpressions.h"

namespace {
bool IsBlank(const String& S) { return Trim(S).empty(); }
}  // namespace

namespace {
TDA_BDataset* OwningBDataset(TComponent* AOwner) {
  auto* B = dynamic_cast<TDA_BDataset*>(AOwner);
  if (!B) throw EInvalidCast(E_FilterCursorOwner);
  return B;
}
}  // namespace

TDA_FilterCursor::TDA_FilterCursor(TComponent* AOwner)
    : TDA_BDataset(OwningBDataset(AOwner)), FBDataset(static_cast<TDA_BDataset*>(AOwner)) {}

void TDA_FilterCursor::SysPrepareSQL() {
  TDA_BDataset::SysPrepareSQL();
  if (!IsBlank(FBDataset->FilterInSQLText()))
    ExtractFilterClause(FBDataset, FSQLWhereMed.get(), nullptr, nullptr);
}

void TDA_FilterCursor::SysBeforeOpen() {
  TDA_BDataset::SysBeforeOpen();
  TDA_Row* Own = Params();
  TDA_Row* Theirs = FBDataset->Params();
  if (Own->BufferLength() != Theirs->BufferLength())
    throw EDA_StatementError(this, E_ParamsBufferSizeMismatch);
  if (Own->BufferLength() == 0) return;
  std::memcpy(Own->RowBuffer(), Theirs->RowBuffer(), Own->BufferLength());
  std::memcpy(Own->OldBuffer(), Theirs->OldBuffer(), Own->BufferLength());
}

void TDA_FilterCursor::SysHandleUnassignedTransaction(bool RequestStart,
                                                      TDA_TransactionMode TranMode,
                                                      bool MustReturnValidInstance,
                                                      TDA_Transaction*& Transaction) {
  Transaction =
      FBDataset->InternalCursorTransaction(this, RequestStart, TranMode, MustReturnValidInstance);
}
