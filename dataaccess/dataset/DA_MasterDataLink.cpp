// The master data link: the detail's end of a master-detail pair. It listens to the master's
// data source and hands every change of the master's state, data or SQL to its child (detail)
// dataset, which does the following itself (DA_DatasetMasterLinks.cpp).
#include <algorithm>

#include "DA_BDataset.h"
#include "DA_ComponentSession.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_KeyLinks.h"
#include "DA_Parse.h"
#include "DA_ParseSQL.h"
#include "DA_ParseTokens.h"
#include "Guards.h"

TDA_MasterDataLink::TDA_MasterDataLink(TDA_Dataset* AChild)
    : TDA_DataLink(nullptr), FChildDataset(AChild) {
  if (TDA_Session* S = AChild->DA_Session()) SetSession(S);
}

bool TDA_MasterDataLink::ChildGone() const {
  return !FChildDataset || FChildDataset->ComponentState().Contains(csDestroying);
}

void TDA_MasterDataLink::SysPrepareSQL() {
  TDA_DataLink::SysPrepareSQL();
  TDA_Dataset* C = FChildDataset;
  TDA_Dataset* M = Dataset();
  if (ChildGone() || !M || !C->FMasterSearch || !C->Prepared() || !C->GetSQLWhereChanged()) return;
  String Cond;
  for (Integer i = 0; i < C->FMasterLinks->Count(); ++i) {
    if (!Cond.empty()) Cond += u"\r\n  AND ";
    Cond += C->FMasterLinks->Strings(i);
  }
  TDA_StringList* J = C->GetJoinLinks();
  for (Integer i = 0; i < J->Count(); ++i) {
    if (!Cond.empty()) Cond += u"\r\n  AND ";
    Cond += J->Strings(i);
  }
  if (Cond.empty()) return;
  Cond = u"WHERE " + Cond;
  AddWhereClause(Cond, C->FMasterWhere);
  M->SQLWhereLow()->Add(u"EXISTS ( \r\n\r\nSELECT * " + Trim(C->CurSQL()->GetSQLSection(ssFrom)) +
                        u"\r\n" + Trim(Cond) + u")" + u"\r\n" + u"\r\n");
  for (Integer i = 0; i < C->ParamValueLinks()->Count(); ++i)
    M->ParamValueLinks()->Add(C->ParamValueLinks()->Strings(i));
}

void TDA_MasterDataLink::SysPreparedChanged() {
  if (!ChildGone()) FChildDataset->InvalidateMasterLinksMaps();
  TDA_DataLink::SysPreparedChanged();
}

void TDA_MasterDataLink::SysStateChanged() {
  TDA_DataLink::SysStateChanged();
  if (ChildGone()) return;
  // A key the child owes (its walk to the master row's new key refused) is owed to that edit:
  // with the master out of edit, or the source holding no dataset or another one, it is owed no
  // more. Kept, the next post of another master row walked the rows left under the old row's
  // key over to its own.
  const TDA_Dataset* M = Dataset();
  if (!M || (M->State() != dssEdit && M->State() != dssInsert)) FChildDataset->DropOwedKey();
  FChildDataset->SysMasterStateChanged();
}

void TDA_MasterDataLink::SysDataChange(TDA_Column* AField) {
  TDA_DataLink::SysDataChange(AField);
  if (!ChildGone()) FChildDataset->SysMasterDataChange(AField);
}

void TDA_MasterDataLink::DoAfterAssignment() {
  if (!ChildGone()) {
    // The source now holds another dataset (or none): a key the child owed the one it held is
    // owed no more, also when the new one is editing a row of its own. Kept, that dataset's
    // post walked the rows left under the old row's key over to its own row.
    FChildDataset->DropOwedKey();
    FChildDataset->InvalidateMasterLinksMaps();
    if (TDA_Dataset* M = FChildDataset->GetMasterSource()) {
      // The detail hears of master changes before any control: its data source goes first
      // among the master's, and this link first among the data source's.
      auto& L = M->FDataSourceList;
      auto It = std::find(L.begin(), L.end(), DataSource());
      if (It != L.end()) std::rotate(L.begin(), It, It + 1);
      if (TDA_DataSource* S = DataSource()) S->MoveDataLinkToFront(this);
    }
    FChildDataset->SysMasterDataChange(nullptr);
  }
  TDA_DataLink::DoAfterAssignment();
}

// The library cascades nothing on the server: a master row deleted (cached or not) leaves its
// detail rows there unless the database's own foreign key cascades, and a master key change
// re-keys only the detail rows that are pending in the cache. Only pending cached changes of
// the detail follow their master here.
void TDA_MasterDataLink::CheckBrowseMode() {
  if (ChildGone() || FCheckBrowseModeLevel >= 2) return;
  ++FCheckBrowseModeLevel;
  auto Down = OnScopeExit([this] { --FCheckBrowseModeLevel; });
  TDA_Dataset* M = Dataset();
  auto* BM = dynamic_cast<TDA_BDataset*>(M);
  // A delete written to the server at once (the master without a cache) takes the detail's
  // cached rows along only once the server has taken it (TDA_Dataset::SysExecPost): refused,
  // the row stays, and its detail rows with it.
  const bool RowGoes =
      M && ((M->State() == dssDelete && M->IsPosting() && M->GetCachedUpdates()) ||
            (BM && BM->RevertingInsertedRow()));
  // A closed detail has no row to post or cancel, but the cached changes it keeps under the
  // master's row go with that row as an open detail's do (SynchronizeCachedUpdates).
  if (!FChildDataset->Active()) {
    if (RowGoes) FChildDataset->SynchronizeCachedUpdates(scuMasterDeleted, nullptr);
    return;
  }
  const bool MasterPostsInsert = M && M->State() == dssInsert && M->IsPosting();
  // A row the detail is inserting under a cached new row being reverted goes with that row:
  // posted now, it would be written to the server under a master row that is taken back.
  if (BM && BM->RevertingInsertedRow() && FChildDataset->State() == dssInsert)
    FChildDataset->Cancel();
  else if (!(MasterPostsInsert && FChildDataset->State() == dssInsert))
    FChildDataset->CheckBrowseMode();
  // The master's row goes (deleted, or a cached insert reverted): the detail's cached changes
  // that belong to it go too.
  if (RowGoes) FChildDataset->SynchronizeCachedUpdates(scuMasterDeleted, nullptr);
}
