// Search mode (the controls take criteria; posting them re-prepares the dataset with the links'
// conditions and opens it), the criteria operations passed to the links and the details, and the
// record count the server computes.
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
  if (FState == dssSearch) return;
  SysPrepare();
  SysBeforeSearch();
  SetState(dssSearch);
  if (FMasterSearch && FMasterSearchFlags.Contains(msfSearchMasterOnSearch))
    if (TDA_Dataset* M = GetMasterSource(); M && M->State() != dssSearch) M->SysSearch();
  MasterToChildAction(mcaMasterSearchChanged);
  SysAfterSearch();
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
  aStrings->BeginUpdate();
  auto End = OnScopeExit([aStrings] { aStrings->EndUpdate(); });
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

// ---- Record count ----------------------------------------------------------------------------------

Int64 TDA_Dataset::SysRecordCount() {
  // A closed dataset prepares also when it is prepared already: its statement may have changed
  // since (a section written), and the count must be of the rows an open would give.
  if (!Active()) {
    try {
      SysPrepare();
    } catch (EDA_Error&) {
      return -1;
    }
  }
  if (!Prepared()) return -1;
  if (FState == dssSearch && FMasterSearch)
    if (TDA_Dataset* M = GetMasterSource(); M && M->State() == dssSearch)
      return M->SysRecordCount();
  if (!FCursorRecordCountValid) {
    FCursorRecordCount = SysGetCursorRecordCount();
    FCursorRecordCountValid = true;
  }
  return FCursorRecordCount + (FState == dssInsert ? 1 : 0);
}

namespace {

constexpr Integer MaxInt = 2147483647;

// Whether the SELECT limits its rows (FIRST/SKIP, ROWS, OFFSET, FETCH).
bool HasRowLimits(const String& S) {
  Integer B = 0, E = 0;
  if (FindRecordRows(S, B, E) || FindSQLOffset(S, B, E) || FindSQLFetch(S, B, E)) return true;
  Integer SB = 0, SE = 0;
  if (!FindSQLSelect(S, SB, SE, true, 0)) return false;
  Integer FB = 0, FE = 0, KB = 0, KE = 0;
  return FindSQLFirstAndSkip(S, FB, FE, KB, KE, SB, SE) && (FB > 0 || KB > 0);
}

// The SELECT as a derived table of the count: the rows it returns, limits included. Locking
// clauses have no place in a derived table; the column list names every column once.
String LimitedCountSQL(String S, Integer ColumnCount) {
  for (auto* F : {&FindSQLWithLock, &FindSQLForUpdate}) {
    Integer B = 0, E = 0;
    if (F(S, B, E)) S = Copy(S, 1, B - 1) + Copy(S, E + 1, MaxInt);
  }
  String Cols;
  for (Integer i = 1; i <= ColumnCount; ++i) Cols += (i > 1 ? u", C" : u"C") + IntToStr(i);
  return u"SELECT COUNT(*) FROM (\r\n" + Trim(S) + u"\r\n) DA_COUNTED (" + Cols + u")";
}

}  // namespace

Int64 TDA_Dataset::SysGetCursorRecordCount() {
  if (!Prepared()) return -1;
  // The count must see the parameters the open would see: the BeforeExecute handler and the
  // controls bound to the parameters fill them in first.
  SysBeforeExecute();
  if (FState == dssSearch) SysPostSearch(false);
  if (FOnGetRecordCount) {
    Int64 Count = -1;
    FOnGetRecordCount(this, Count);
    return Count;
  }
  const String Server = FServerSQL->Text();
  String CountSQL;
  if (HasRowLimits(Server) && Fields()->ColumnCount() > 0)
    CountSQL = LimitedCountSQL(Server, Fields()->ColumnCount());
  else
    CountSQL = FServerSQL->GetParsedSQLInfo()->GetCountSQL();
  if (CountSQL.empty()) return -1;
  // The server counts with COUNT(*), a 64-bit value: it is read as one (the counter describes
  // its own output, so an old structure's INTEGER count arrives widened the same way). It runs
  // in the open cursor's transaction, else the one a cursor would read in, so it counts the
  // rows the cursor sees.
  TDA_Statement Counter(nullptr);
  Counter.SetSession(DA_Session());
  Counter.SetConnection(DA_Connection());
  Counter.SetTransaction(FCursorIsOpen ? FCursorIsOpen
                                       : CheckTransaction(true, tmReadCursor, true));
  Counter.SetParamChar(ParamChar());
  Counter.SetSQLText(CountSQL);
  Counter.Prepare();
  for (Integer i = 0; i < Counter.ParamCount(); ++i) {
    TDA_Column* P = Counter.Params()->Columns(i);
    if (TDA_Column* Mine = FindParam(P->FieldName())) P->SetAsVariant(Mine->GetAsVariant());
  }
  Counter.ExecSQL();
  return Counter.Fields()->Columns(0)->GetAsInt64();
}
