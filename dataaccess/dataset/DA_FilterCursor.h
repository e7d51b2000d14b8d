// The filter cursor: an internal buffered dataset that runs its owner's SELECT with the owner's
// SQL filter added, whatever the owner's Filtered says, so that finding the next matching row
// can skip to rows that match while the owner keeps showing every row. It takes the owner's
// parameter values and transaction.
#pragma once

#include "DA_BDataset.h"

class TDA_FilterCursor : public TDA_BDataset {
  MORVELT_CLASS(TDA_FilterCursor, TDA_BDataset)
public:
  // The owner must be a buffered dataset (else EInvalidCast).
  explicit TDA_FilterCursor(TComponent* AOwner);
  TDA_BDataset* BDataset() const { return FBDataset; }
  // Runs with the owner's parameter values ("Params buffer size mismatch" when the rows differ).
  void SysBeforeOpen() override;
  void SysHandleUnassignedTransaction(bool RequestStart, TDA_TransactionMode TranMode,
                                      bool MustReturnValidInstance,
                                      TDA_Transaction*& Transaction) override;

protected:
  void SysPrepareSQL() override;

private:
  TDA_BDataset* FBDataset = nullptr;
};
