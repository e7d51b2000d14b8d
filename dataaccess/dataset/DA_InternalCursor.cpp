// Internal cursors of a buffered dataset: the settings they take over from their dataset.
#include "DA_InternalCursor.h"

#include "DA_BDataset.h"

TDA_InternalCursor::TDA_InternalCursor(TComponent* AOwner) : TDA_Cursor(AOwner) {
  FBDataset = dynamic_cast<TDA_BDataset*>(AOwner);
}

void TDA_InternalCursor::SyncProps() {
  if (!FBDataset) return;
  SetConnection(FBDataset->GetConnection());
  SetTransaction(FBDataset->GetTransaction());
  SetSQL(FBDataset->SQL());
  KeyLinks()->Assign(FBDataset->KeyLinks());
  FSeqNo = 0;
  FColName1 = FColName2 = FColName3 = String();
  FPrmName1 = FPrmName2 = FPrmName3 = String();
  FColAsc1 = FColAsc2 = FColAsc3 = true;
  FSQLOrderBy = String();
}
