// Search mode (the controls take criteria; posting them re-prepares the dataset with the links'
// conditions and opens it), and the criteria operations passed to the links and the details.
//
// Search mode: Search/SysPostSearch/SysCancelSearch and the criteria operations, sent to the links
// as the sub-codes of setUpdateSearchCriteria (the key link hears them too) and passed on to
// details. A posted search tells the details that follow it that it ended (mcaMasterSearchChanged)
// also when it ends in dssPrepared because an open, insert or close is under way. Unpreparing a
// prepared dataset clears its criteria and saves the empty set (ClearSearch, SaveSearch).
// ReadSearch takes trusted lists only (their .Where entries become SQL): the program's own lists,
// never a user-writable file.
//
// While the key dataset searches and is not posting (its master too under MasterSearch),
// ProcessLinkEvent acts on setLinkStateChange/setLinkDataChange: the lookup list goes to the row
// the search names (TDA_KeyDataLink::SetBookmarkFromSearchData) and its current row becomes the
// search's key condition (SetSearchFromKeyData). The test is IsSearchNotPosting (declared in
// DA_Dataset.h).
#include <algorithm>

#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_DatasetLinksConsts.h"
#include "DA_KeyLinks.h"
#include "DA_ParseSQL.h"
#include "DA_Transaction.h"
#include "Guards.h"

// ---- Entering and leaving search mode ------------------------------------------------------------

void TDA_Dataset::Search() {
  if (!CanSearch()) throw EDA_DatasetError(this, E_SearchingNotAllowed);
  BeginBusy(false);
  auto Done = OnScopeExit([this] { EndBusy(); });
  if (FFetching) AbortFetching(true);
  SysSearch();
}

void TDA_Dataset::SysSearch() {
  if (FState == dssSearch) return;
  CheckTransaction(false, tmReadCursor, true);
  DisableControls();
  auto Enable = OnScopeExit([this] { EnableControls(); });
  SysClose();
  // The close may already have put the dataset back into search mode.
  if (FState != dssSearch) {
    SysPrepare();
    SysBeforeSearch();
    SetState(dssSearch);
    if (FMasterSearch && FMasterSearchFlags.Contains(msfSearchMasterOnSearch))
      if (TDA_Dataset* M = GetMasterSource(); M && M->State() != dssSearch) M->SysSearch();
    MasterToChildAction(mcaMasterSearchChanged);
    SysAfterSearch();
  }
}

void TDA_Dataset::SysPostSearch(bool EndSearchMode) {
  if (FIsPostingLevel > 0) return;
  ++FIsPostingLevel;
  {
    auto Down = OnScopeExit([this] { --FIsPostingLevel; });
    ProcessLinkEvent(setFieldsUpdateData, 0);
    // Without a started transaction the criteria are still composed now, not only by the open:
    // whether they changed the WHERE decides below whether they become the last search.
    if (TDA_Transaction* T = DA_Transaction(); T && T->Started())
      SysPrepare();
    else if (!FSQLIsValid)
      SysPrepare();
    if (EndSearchMode && GetIsSelectSQL() && FSQLWhereChanged)
      ProcessLinkEvent(setUpdateSearchCriteria, setSaveLastCriteria);
  }
  if (!EndSearchMode) return;
  // An insert, open or close under way ends the search in dssPrepared and goes on by itself;
  // the details that follow this search still hear that it ended.
  if (FIsInsertPending || GetOpenPending() || FClosePending) {
    SetState(dssPrepared);
  } else {
    DisableControls();
    auto Enable = OnScopeExit([this] { EnableControls(); });
    FWasSearching = true;
    Open();
    // The first row is read before the search is judged: a dataset that does not fetch it on
    // open would otherwise show an empty result instead of saying that nothing matched.
    if (!GetUnidirectional() && Active()) ValidateRows(1, 1);
    if (!GetUnidirectional() && !GetMasterSource() && Active() && GetBof() && GetEof() &&
        GetBufferRowCount() == 0) {
      Search();
      throw EDA_DatasetError(this, E_NoRecordsFound);
    }
  }
  MasterToChildAction(mcaMasterSearchChanged);
}

void TDA_Dataset::SysCancelSearch() {
  ClearSearch();
  if (TDA_Transaction* T = DA_Transaction(); T && T->Started()) SysPrepare();
  SetState(dssPrepared);
}

// ---- Criteria ------------------------------------------------------------------------------------

void TDA_Dataset::SendSearchCriteria(TDA_SearchCriteriaCode Code) {
  ProcessLinkEvent(setUpdateSearchCriteria, Code);
  // The key data link belongs to the key dataset's data source, not to this dataset's: it keeps
  // this dataset's criterion as the key condition and hears the same operations.
  if (FDA_KeyDataLink) FDA_KeyDataLink->UpdateSearchCriteria(Code);
}

void TDA_Dataset::SaveSearch() {
  SendSearchCriteria(setSaveCriteria);
  MasterToChildAction(mcaSaveSearch);
}

void TDA_Dataset::ClearSearch() {
  FAssignedSQLWhere.clear();
  SendSearchCriteria(setClearCriteria);
  MasterToChildAction(mcaClearSearch);
}

void TDA_Dataset::RecallSearch() {
  SendSearchCriteria(setRecallCriteria);
  MasterToChildAction(mcaRecallSearch);
}

void TDA_Dataset::RecallLastSearch() {
  SendSearchCriteria(setRecallLastCriteria);
  MasterToChildAction(mcaRecallLastSearch);
}

void TDA_Dataset::WriteSearch(TStrings* aStrings) {
  if (!aStrings) return;
  TRestore<TStrings*> Criteria(FSearchCriteria, aStrings);
  TUpdateGuard Update(aStrings);
  // A detail writing for its master adds to the master's list.
  TDA_Dataset* M = GetMasterSource();
  if (!(M && M->FSearchCriteria)) aStrings->Clear();
  SendSearchCriteria(setWriteCriteria);
  MasterToChildAction(mcaWriteSearch);
}

// The list is read as trusted: its ".Where" entries become SQL conditions as they stand. Give it
// only criteria the program wrote itself (WriteSearch into its own lists), never a file or
// setting a user can edit.
void TDA_Dataset::ReadSearch(TStrings* aStrings) {
  if (!aStrings) return;
  TRestore<TStrings*> Criteria(FSearchCriteria, aStrings);
  SendSearchCriteria(setReadCriteria);
  MasterToChildAction(mcaReadSearch);
}
