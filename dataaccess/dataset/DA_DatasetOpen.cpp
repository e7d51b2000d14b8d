// Dataset: preparing, executing the SELECT and naming its cursor, opening with repositioning,
// the refresh family, closing with the position kept for the next open, the refresh after a
// parameter change, unpreparing and freeing server resources.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_UpdateSQL.h"
#include "Guards.h"

// ---- Prepare -------------------------------------------------------------------------------

bool TDA_Dataset::SysNeedReprepare() {
  return TDA_Statement::SysNeedReprepare() || (FState == dssSearch && FIsPostingLevel > 0);
}

bool TDA_Dataset::SysPrepare() {
  if (Prepared() && FState == dssSearch) {
    ProcessLinkEvent(setFieldsUpdateData, 0);
    // The details searching with this dataset collect what was typed into their controls and
    // compose their criteria now: this dataset's own text takes their conditions.
    if (CheckSession(false)) {
      const TDA_ComponentList& L = DA_Session()->Session_Datasets();
      std::vector<TDA_Dataset*> Details;
      for (TDA_Dataset* D : DetailDatasets())
        if (D->FMasterSearch && D->MasterSource()) Details.push_back(D);
      // A detail's prepare can run user code that frees datasets: each is looked up again.
      for (TDA_Dataset* D : Details)
        if (std::find(L.begin(), L.end(), D) != L.end() && D->Prepared()) D->SysPrepare();
    }
  }
  // A re-prepare closes an open result first: the old cursor does not belong to the new text.
  if (Prepared() && Active() && SysNeedReprepare() && !FUnpreparing) SysClose();
  // A first prepare whose ORDER BY is made again by the described columns is one prepare: when
  // that second composition fails (raised, or let pass by an error handler), the first one's
  // preparation goes too, as after any failed prepare. Kept, the query stood prepared after a
  // failure reported to the caller, its after-prepare steps and handler never run.
  const bool WasPrepared = Prepared();
  auto Undo = OnScopeExit([&] {
    if (std::exchange(FAfterPrepareOwed, false) && !WasPrepared) TDA_Statement::Unprepare();
  });
  TDA_Statement::SysPrepare();
  // The answer is the state after the undo.
  Undo.Run();
  return Prepared();
}

void TDA_Dataset::SysExecPrepare() {
  TDA_Statement::SysExecPrepare();
  // A grid paints the rows other than the current one through the buffer fields: they answer
  // with the handlers the fields row was given up to the end of the prepare (AfterPrepare).
  TDA_Row* Own = Fields();
  TDA_Row* Buffer = GetBufferFields();
  if (!Own || !Buffer || Own == Buffer) return;
  const Integer Count = std::min(Own->ColumnCount(), Buffer->ColumnCount());
  for (Integer i = 0; i < Count; ++i) {
    TDA_Column* From = Own->ColumnAt(i);
    TDA_Column* To = Buffer->ColumnAt(i);
    if (From && To) To->TakeHandlersFrom(*From);
  }
}

void TDA_Dataset::SysAfterPrepare() {
  // The ORDER BY was composed before the columns were described: where a column compares
  // otherwise than composed (a text column compared without case by the connection's default),
  // the text is marked stale, and the prepare goes once more at once, composing as the columns
  // say. The steps after a prepare are that one's: run here too, the after-prepare handler was
  // heard twice for one prepare. (A prepare that is already the second one runs them.)
  // The binding cursors read single rows by key: their order does not matter.
  if (!GetIsBindingCursor() && OrderCaseFromColumns()) {
    FSQLIsValid = false;
    if (!FRetryPrepareSQL) {
      FAfterPrepareOwed = true;
      return;
    }
  }
  FAfterPrepareOwed = false;
  CheckCursorName();
  if (!GetIsBindingCursor() && FRequestLive && !GetReadOnly()) MarkNotInForUpdate();
  TDA_Statement::SysAfterPrepare();
  ChooseSearchingParam();
  ClearSearchingLinks();
  DoOrderingChanged();
}

void TDA_Dataset::SysUpdateDescriptors() {
  const bool Reprepare = FRepreparingSQL;
  TDA_Statement::SysUpdateDescriptors();
  if (Reprepare) {
    // The columns the link lists point at are those of the text before the re-prepare.
    InvalidateKeyLinksMaps();
    InvalidateMasterLinksMaps();
  }
  if (!Reprepare) {
    // The key row: one column per KeyLinks entry, or the row number when there are none.
    const bool Keyed =
        FCursorFields.get()->ColumnCount() > 0 && !GetIsBindingCursor() && GetIsSelectSQL();
    const Integer KeyCount = Keyed ? std::max<Integer>(FKeyLinks->Count(), 1) : 0;
    FCursorKeyFields->SysUpdate(static_cast<Word>(KeyCount));
  }
  if (Prepared()) FCursorRecordCountValid = false;
  FSearchingParam = nullptr;
  if (FUnpreparing) FOrderingRefineStr.clear();
  // Parameter changes reach the dataset through its parameter row.
  Params()->SetAfterModify(MakeMethod(this, &TDA_Dataset::ParamsAfterModify));
}

namespace {

// The row number as the key: an INTEGER without data, names or relation.
template <class V>
void KeyRowNumVar(V& K) {
  std::memset(&K, 0, sizeof K);
  K.sqltype = SQL_LONG;
  K.sqlscale = 0;
  K.sqllen = 4;
  std::memcpy(K.aliasname, "KEYROWNUM", 9);
  K.aliasname_length = 9;
}

// A key column described like its cursor column, pointing nowhere yet.
template <class V>
void KeyVarFrom(V& K, const V& Src) {
  K = Src;
  K.sqldata = nullptr;
  K.sqlind = nullptr;
  if (K.sqlname_length == 6 && std::memcmp(K.sqlname, "DB_KEY", 6) == 0) {
    std::memcpy(K.sqlname, "RDB$DB_KEY", 10);
    K.sqlname_length = 10;
  }
}

}  // namespace

void TDA_Dataset::SysDescribeVARList(TDA_Row* ARow) {
  if (ARow != FCursorKeyFields.get()) {
    TDA_Statement::SysDescribeVARList(ARow);
    return;
  }
  XSQLDA* Dst = ARow->PSQLDA();
  XSQLDA* Src = FCursorFields.get()->PSQLDA();
  if (!Dst || !Src) return;
  const bool V2 = Dst->version == SQLDA_VERSION2;
  // Which field a key column stands for is recorded when the key links are mapped
  // (CheckKeyLinksMaps), for this dataset and the buffered one alike.
  if (FKeyLinks->Count() > 0) {
    MORVELT_ASSERT(Dst->sqld == FKeyLinks->Count());
    for (Integer i = 0; i < FKeyLinks->Count(); ++i) {
      TDA_Column* C = nullptr;
      if (!FCursorFields.get()->GetByName(FKeyLinks->GetIndexName(i), C) || !C)
        throw EDA_Error(this, Format(E_InvalidKeyLinksEntry, {FKeyLinks->Strings(i)}));
      const Integer From = C->FieldNo();
      if (V2)
        KeyVarFrom(reinterpret_cast<XSQLDA_V2*>(Dst)->sqlvar[i],
                   reinterpret_cast<XSQLDA_V2*>(Src)->sqlvar[From]);
      else
        KeyVarFrom(Dst->sqlvar[i], Src->sqlvar[From]);
    }
    return;
  }
  if (Dst->sqld != 1)
    throw EDA_Error(this, Format(E_InvalidKeyLinksEntry, {String(S_BlankKeyLinksEntry)}));
  if (V2)
    KeyRowNumVar(reinterpret_cast<XSQLDA_V2*>(Dst)->sqlvar[0]);
  else
    KeyRowNumVar(Dst->sqlvar[0]);
}

void TDA_Dataset::SysPrepareFailed() {
  TDA_Statement::SysPrepareFailed();
  if (!FRepreparingSQL) FCursorKeyFields->SysPrepareFailed();
  FSQLUnionItems->Clear();
  FSQLWhereLow->Clear();
  FSQLWhereMed->Clear();
  FSQLWhereHigh->Clear();
  ParamValueLinks()->Clear();
  FSearchingParam = nullptr;
  if (!FRepreparingSQL) {
    if (FKeyLinksAutoDefined) {
      FKeyLinksAutoDefined = false;
      FKeyLinksAreDBKEY = false;
      FKeyLinks->Clear();
    }
    Fields()->ClearRelationList();
    Params()->ClearRelationList();
  }
}

void TDA_Dataset::SysUnprepare() {
  const bool WasPrepared = Prepared();
  // The row-write statements refer to this dataset's columns: they go first. The statement's
  // unprepare ends in SysAfterUnprepare, which runs once, there.
  FUpdateSQL->SysDeallocate(false);
  TDA_Statement::SysUnprepare();
  // Criteria belong to the preparation they were written for: the current ones are cleared
  // and the empty set saved, so a recall after the next prepare brings back nothing stale.
  if (WasPrepared && !ComponentState().Contains(csDestroying)) {
    ClearSearch();
    SaveSearch();
  }
}

void TDA_Dataset::SysAfterUnprepare() {
  if (FKeyLinksAutoDefined) {
    FKeyLinksAutoDefined = false;
    FKeyLinksAreDBKEY = false;
    FKeyLinks->Clear();
  }
  // A stale relation list would keep BestFieldName qualifying names of a statement that is gone.
  Fields()->ClearRelationList();
  Params()->ClearRelationList();
  FSQLOrderLinks.clear();
  FOrderItemCases.clear();
  FOrderCaseByColumn.clear();
  FCursorKeyFields->SysPrepareFailed();
  // The links and the AfterUnprepare handler see the dataset already without its ORDER BY items.
  TDA_Statement::SysAfterUnprepare();
  FCursorName.clear();
  FCursorFields.get()->SetCursorName(String());
}

void TDA_Dataset::FreeServerResources() {
  // The rows still to come are read first, to be kept. Not on a one-way buffered dataset, which
  // holds only the row it stands on: reading on lets every row go, and the dataset stood before
  // its first row. It keeps its row and reads on from it at the next read (FReadOnAfterFree).
  if (Active() && !WasSingleton() && !FReadOnAfterFree) FetchAll();
  if (FCursorIsOpen) KillCursor();
  FCursorName.clear();
  FCursorFields.get()->SetCursorName(String());
  // The statement's own step: the SQL invalidated and the handle given back, nothing
  // unprepared. Unpreparing closed the dataset, and with it threw away the rows just fetched to
  // keep; the next open or refresh prepares again.
  TDA_Statement::FreeServerResources();
}

// ---- Cursor --------------------------------------------------------------------------------

void TDA_Dataset::CheckCursorName() {
  // A per-process counter, never an address: unique within the process and within the
  // server's 31 characters.
  if (FCursorName.empty()) FCursorName = DA_NextCursorName();
  FCursorFields.get()->SetCursorName(FCursorName);
}

ISC_STATUS TDA_Dataset::API_OpenCursor(const String& aCursorName, TDA_Transaction* Tr,
                                       TDA_StatusVector& Status) {
  if (FCursorIsOpen) throw EDA_DatasetError(this, E_CursorAlreadyOpen);
  const RawByteString Name = EncodeText(aCursorName);
  Status.fill(0);
  const ISC_STATUS Rc =
      DA_Session()->isc_dsql_set_cursor_name(Status.data(), &FstHandle, Name.c_str(), 0);
  if (TDA_Connection* C = DA_Connection()) C->TouchKeepAlive();
  if (Rc == 0) {
    FCursorIsOpen = Tr;
    Tr->FreeNotification(this);
    FCursorWasKilled = nullptr;
    Tr->AdjustOpenCursors(1);
    List(Tr);
    FCursorGen = static_cast<Integer>(static_cast<Cardinal>(FCursorGen) + 1u);
  }
  return Rc;
}

void TDA_Dataset::SysReallocate() {
  // The cursor was open on the attachment that was let go: it is given up before the statement
  // takes its new handle (the rows fetched stay, the buffer counts as complete), as a fetch on
  // the new handle, which was never opened, fails. The server is not asked to close it: the
  // old handle's number may name a statement of the new attachment by now. The buffered
  // dataset's helper cursors and seek statement are statements of the connection themselves
  // and are given up and prepared again by their own turn.
  if (FCursorIsOpen && FstHandle) {
    TRestore<isc_stmt_handle> Gone(FstHandle, 0);
    KillCursor();
  }
  TDA_Statement::SysReallocate();
}

ISC_STATUS TDA_Dataset::API_CloseCursor(TDA_StatusVector& Status) {
  const ISC_STATUS Rc = TDA_Statement::API_CloseCursor(Status);
  if (FCursorIsOpen) {
    FCursorIsOpen->AdjustOpenCursors(-1);
    FCursorIsOpen = nullptr;
  }
  return Rc;
}

void TDA_Dataset::SysCloseCursor() {
  TDA_Transaction* Tr = FCursorIsOpen;
  if (Tr) {
    TDA_StatusVector Status{};
    const ISC_STATUS Rc = API_CloseCursor(Status);
    if (Rc && CheckSession(false)) DA_Session()->HandleException(this, Rc, Status, false);
  } else {
    // A cursor that reached its end was closed then, maybe before the transaction had run long
    // enough to be ended quietly: the close asks again, or an idle transaction would stay
    // started, holding the server's oldest active transaction back.
    Tr = GetTransaction();
  }
  if (Tr) {
    try {
      Tr->CheckOAT();
    } catch (Exception& E) {
      HandleDropped(E);
    }
  }
  FCursorGen = static_cast<Integer>(static_cast<Cardinal>(FCursorGen) + 1u);
  FCursorWasKilled = nullptr;
}

// ---- Execute -------------------------------------------------------------------------------

void TDA_Dataset::Execute() {
  if (Active() && GetIsSelectSQL()) throw EDA_StatementError(this, E_StatementAlreadyOpened);
  TDA_Statement::Execute();
}

void TDA_Dataset::SysExecute() {
  if (Active()) throw EDA_Error(this, E_DatasetCurrentlyOpen);
  if (FState == dssSearch) SysPost(true, false);
  TDA_Statement::SysExecute();
}

void TDA_Dataset::SysBeforeExecuteForOutput() {
  if (GetIsSelectSQL()) SysBeforeOpen();
  if (GetMasterSource() && FMasterDataChangeLevel <= 1) SysMasterDataChange(nullptr);
  TDA_Statement::SysBeforeExecuteForOutput();
}

void TDA_Dataset::SysExecSelect(ISC_STATUS& Result, TDA_StatusVector& Status) {
  if (FExecSQLCalled) {
    Result = API_Execute2(CheckTransaction(true, tmReadRecord, true), Status);
    return;
  }
  TDA_Transaction* Tr = CheckTransaction(true, tmReadCursor, true);
  Result = API_Execute(Tr, Status);
  if (Result == 0) {
    CheckCursorName();
    Result = API_OpenCursor(FCursorName, Tr, Status);
  }
}

void TDA_Dataset::SysAfterExecuteForOutput() {
  if (FParamWasChanged) FCursorRecordCountValid = false;
  FParamWasChanged = false;
  TDA_Statement::SysAfterExecuteForOutput();
  const TDA_StatementType T = GetStatementType();
  if (FAutoFetchAll && (T == stSelect || T == stSelectForUpdate)) {
    if (GetUnidirectional())
      SysLast();
    else
      SysFetchAll(0, 0);
  }
  if (GetIsSelectSQL()) SysAfterOpen();
}

void TDA_Dataset::SysBeforeOpen() {
  if (!GetRefreshing()) DoBeforeOpen();
  if (GetNeedToPost()) SysPost(true, false);
}

void TDA_Dataset::SysAfterOpen() {
  if (!GetRefreshing()) DoAfterOpen();
}

void TDA_Dataset::SysBeforeClose() {
  if (!GetRefreshing()) DoBeforeClose();
}

void TDA_Dataset::SysAfterClose() {
  if (!GetRefreshing()) DoAfterClose();
}

// ---- Open ----------------------------------------------------------------------------------

void TDA_Dataset::SetActive(bool Value) {
  if (Value == Active()) return;
  if (Value)
    Open();
  else
    Close();
}

void TDA_Dataset::Open(const RawByteString& aBookmark, const String& aRefineStr, Integer aRowNum) {
  FFetchingAborted = false;
  // An open asked for stands in for a stored one still pending (its references wait for a
  // module): the program's own open, and a close after it, are not undone when they settle.
  // An open while loading puts itself off again (SysOpen).
  flag_open_after_load = false;
  if (Prepared() && !FSQLIsValid) Prepare();
  if (Active()) return;
  // Enabling the controls delivers the held-back state change and scroll, whose handlers may
  // raise: the busy period ends all the same, and on the normal path the caller sees the error.
  BeginBusy(false);
  auto Busy = OnScopeExit([this] { EndBusy(); });
  DisableControls();
  auto Enable = OnScopeExit([this] { EnableControls(); });
  FOpenBookmark = aBookmark;
  FOpenRefineStr = aRefineStr;
  FOpenRowNum = aRowNum;
  FOpenEof = false;
  // Rows may have come and gone on the server since the count was taken.
  FCursorRecordCountValid = false;
  SysJustBeforeOpen();
  if (SysOpen(aBookmark, aRefineStr, aRowNum)) SysJustAfterOpen();
}

void TDA_Dataset::SysJustAfterOpen() {
  if (FAutoFetchFirst && GetBof() && !GetKeySource()) SysMoveBy(1);
}

bool TDA_Dataset::SysOpen(const RawByteString& aBookmark, const String& aRefineStr,
                          Integer aRowNum) {
  bool Result = Active();
  if (FOpenCurLevel > 0) return Result;
  // The level belongs to this call alone: whoever calls SysOpen (Open, a refresh, First,
  // Last, FetchAll) leaves no open pending behind, also when it fails.
  FOpenMaxLevel = 0;
  ++FOpenCurLevel;
  ++FOpenMaxLevel;
  auto Level = OnScopeExit([this] { --FOpenCurLevel; });
  FOpenBookmark = aBookmark;
  FOpenRefineStr = aRefineStr;
  FOpenRowNum = aRowNum;
  if (!aBookmark.empty() || aRowNum != DA_NoRowNum) FOpenEof = false;
  {
    DisableControls();
    auto Enable = OnScopeExit([this] { EnableControls(); });
    const auto& St = ComponentState();
    // A reference still pending holds back only the stored open (SysOpenAfterLoad): an open
    // the program asks for opens or raises, never waits unseen.
    if (St.Contains(csLoading) || St.Contains(csReading)) {
      flag_open_after_load = true;
      return false;
    }
    CheckTransaction(false, tmReadCursor, true);
    const bool NewWasSearching = FState == dssSearch || (FWasSearching && GetRefreshing());
    if (FMasterSearch && FState == dssSearch && FMasterSearchFlags.Contains(msfOpenMasterOnOpen))
      if (TDA_Dataset* M = GetMasterSource())
        if (M->State() == dssSearch) M->SysPost(true, false);
    const Integer Gen = FFetchingAbortedGen;
    SysExecute();
    const auto Innermost = [this] { return FOpenCurLevel == FOpenMaxLevel; };
    if (Gen == FFetchingAbortedGen && Active()) {
      Result = true;
      if (!GetUnidirectional() && !aBookmark.empty() && GetBookmark() != aBookmark && Innermost()) {
        {
          FFetchingAborted = false;
          --FOpenCurLevel;
          auto Back = OnScopeExit([this] { ++FOpenCurLevel; });
          SetBookmark(aBookmark);
        }
        bool Found = false;
        if (Gen == FFetchingAbortedGen && Innermost())
          Found = GetBookmark() == aBookmark && !GetBof() && !GetEof();
        // The program broke the search off (a fetch handler aborted it): the open stops where
        // the search stood and answers false. Going on to the row number, or to the first row,
        // read the rows the program had just told the dataset not to read.
        const auto Aborted = [&] { return Gen != FFetchingAbortedGen; };
        if (!Found && Aborted()) {
          FWasSearching = NewWasSearching;
          return false;
        }
        if (!Found && !FOpenEof) {
          if (GetHorizontalRefinement() && FOpenRefineStr != FClosedRefineStr)
            SetRowNum(GetBofRowNum() + 1);
          else if (FOpenRowNum != DA_NoRowNum)
            SetRowNum(FOpenRowNum);
          Found = GetBookmark() == aBookmark;
        }
        if (!Found && Aborted()) {
          FWasSearching = NewWasSearching;
          return false;
        }
        if (!Found && !FOpenEof) {
          if (GetHorizontalRefinement()) {
            if (GetRowNum() != GetBofRowNum() + 1) SetRowNum(GetBofRowNum() + 1);
          } else if (GetRowNum() != FOpenRowNum) {
            SysFirst();
          }
          if (GetBookmark() == aBookmark) {
            Found = true;
          } else if (FOpenRowNum != DA_NoRowNum) {
            SetBufferRowNum(FOpenRowNum);
            if (GetBufferEof())
              SetRowNum(GetEofRowNum() - 1);
            else
              SetRowNum(FOpenRowNum);
            Found = GetRowNum() == FOpenRowNum && !GetBof() && !GetEof();
          }
        }
        Result = Found;
      }
    }
    FWasSearching = NewWasSearching;
    Result = Result && Active() && Innermost();
  }
  if (Result && Active() && GetKeySource() && FKeyChildUpdatingLevel == 0 &&
      FRefiningIncSearch == 0)
    SysKeyDataChange(nullptr);
  return Result;
}

// ---- Close ---------------------------------------------------------------------------------

void TDA_Dataset::Close() {
  if (!BufferActive()) return;
  BeginBusy(false);
  auto Done = OnScopeExit([this] { EndBusy(); });
  if (FFetching) AbortFetching(true);
  SysClose();
}

void TDA_Dataset::SysClose() {
  if (!BufferActive() || FClosePending) return;
  TRestore<bool> Pending(FClosePending, true);
  SysBeforeClose();
  TDA_Transaction* Tr = GetTransaction();
  const TDA_TransactionState TS = Tr ? Tr->TransactionState() : tsNone;
  const bool RollingBack = TS == tsRollbackRetainingPending || TS == tsRollbackPending ||
                           TS == tsRollbackRefreshPending;
  if (RollingBack) {
    SysCancel();
  } else if (IsDestroying()) {
    // Should the row's last step fail on the way out, the dataset lets go of the row as the
    // server holds it and rests, so that the transaction no longer waits for its post (the
    // commit or rollback decides).
    auto LetGo = OnScopeFailure([this] {
      FHasPostRetained = false;
      FPostedDetailRows = 0;
      SysUpdateState();
    });
    // A row already written ahead (post-retained) is on the server, perhaps with detail rows
    // posted under it. Cancelled on the way out, the new row would be deleted from under those
    // rows (an orphan committed, or with a foreign key a refused delete and a transaction that
    // counts a post pending for good), while Close would post it. A freed dataset finishes it
    // as Close does; a change nothing wrote yet is let go, as before.
    if (FHasPostRetained)
      CheckBrowseMode();
    else
      SysCancel();
  } else {
    CheckBrowseMode();
  }
  if (GetBufferRowCount() > 0) SysPost(false, false);
  if (FOpenCurLevel == 0 && FRefiningIncSearch == 0) {
    FClosedBof = GetBof();
    FClosedEof = GetEof();
    FClosedRowNum = GetRowNum();
    FClosedBookmark = GetBookmark();
    // Where a refined order reopens: the row's criteria. Off a row (Bof, Eof) there is no row
    // to name, and criteria of an empty row would open in the middle of the NULLs.
    FClosedRefineStr.clear();
    if (OrderingFieldOf(0) && !FClosedBof && !FClosedEof)
      GetRefineCriteria(Fields(), FClosedRefineStr);
  }
  SysCloseCursor();
  TDA_Statement::SysClose();
  SysAfterClose();
}

// ---- Refresh -------------------------------------------------------------------------------

bool TDA_Dataset::RefreshAll() {
  if (Active() || GetRefreshing()) {
    BeginBusy(true);
    auto Done = OnScopeExit([this] { EndBusy(); });
    SysSyncCursorPos();
    const bool Result = SysRefresh(true, true, RawByteString());
    return Result;
  }
  if (BufferActive()) return RefreshRows();
  return false;
}

bool TDA_Dataset::RefreshKeys(const RawByteString& aBookmark) {
  if (!BufferActive()) return false;
  BeginBusy(true);
  auto Done = OnScopeExit([this] { EndBusy(); });
  SysSyncCursorPos();
  const bool Result = SysRefresh(false, true, aBookmark);
  return Result;
}

bool TDA_Dataset::RefreshKeys(const RawByteString* Bookmark) {
  return RefreshKeys(Bookmark ? *Bookmark : RawByteString());
}

bool TDA_Dataset::RefreshRows() {
  if (!BufferActive()) return false;
  BeginBusy(true);
  auto Done = OnScopeExit([this] { EndBusy(); });
  SysSyncCursorPos();
  const bool Result = SysRefresh(true, false, RawByteString());
  return Result;
}

bool TDA_Dataset::SysRefresh(bool aRows, bool aKeys, const RawByteString& aBookmark) {
  auto Flag = OnScopeExit([this] { FDatasetFlags.Include(dsfWasRefreshed); });
  if (aRows && !aKeys) {
    InvalidateRows();
    return true;
  }
  if (!BufferActive() && !GetRefreshing()) return false;
  if (!RefreshKeepsCursor()) return false;
  const bool Outermost = FRefreshCurLevel == 0;
  if (Outermost) {
    FRefreshMaxLevel = 0;
    FRefreshWasScrolled = false;
  }
  ++FRefreshCurLevel;
  ++FRefreshMaxLevel;
  {
    // Enabling the controls delivers the state change held back during the refresh, and a
    // handler may raise there: the refresh level comes down all the same (left set, the dataset
    // would stay "refreshing" and silence its open and scroll events for good), and on the
    // normal path the handler's exception reaches the caller.
    auto Level = OnScopeExit([this] { --FRefreshCurLevel; });
    DisableControls();
    auto Enable = OnScopeExit([this] { EnableControls(); });
    if (!FFetching)
      SysBeforeScroll();
    else if (FKeyLookupCurLevel == 0)
      AbortFetching(true);
    const RawByteString OldBookmark = GetBookmark();
    if (!FSQLIsValid) SysPrepare();
    // The rows are read again: the count is taken again too.
    FCursorRecordCountValid = false;
    SysClose();
    if (Outermost) RefreshSavePosition(aBookmark);
    if (aRows) InvalidateRows();
    RefreshReopen(aBookmark, OldBookmark);
  }
  if (FRefreshCurLevel == 0 && !FFetching && FRefreshWasScrolled) SysAfterScroll();
  return FRefreshResult;
}

bool TDA_Dataset::RefreshKeepsCursor() {
  TDA_Transaction* Tr = FCursorIsOpen;
  if (!Tr) Tr = GetTransaction();
  if (!Tr) Tr = GetTransactionForUpdates();
  if (!Tr) Tr = CheckTransaction(false, tmReadCursor, false);
  const TDA_TransactionState TS = Tr ? Tr->TransactionState() : tsNone;
  const bool Ending = TS == tsCommitPending || TS == tsRollbackPending;
  const bool KeepCursor =
      Tr && (FCommitAction != caClose || Tr->OATPending()) && !Tr->ClosePending();
  if (Tr && (!Ending || KeepCursor)) return true;
  if (FFetching) AbortFetching(true);
  Close();
  return false;
}

void TDA_Dataset::RefreshSavePosition(const RawByteString& aBookmark) {
  FRefreshBof = FClosedBof;
  FRefreshEof = FClosedEof;
  FRefreshRowNum = FClosedRowNum;
  FRefreshRefineStr = FClosedRefineStr;
  FRefreshBookmark =
      (FRefreshAction == raOpen || FRefreshAction == raKeepRowNum || !aBookmark.empty())
          ? aBookmark
          : FClosedBookmark;
  FRefreshResult = false;
}

void TDA_Dataset::RefreshReopen(const RawByteString& aBookmark, const RawByteString& OldBookmark) {
  const bool OldInside = !FRefreshBof && !FRefreshEof;
  const Integer Gen = FFetchingAbortedGen;
  const auto Scrolled = [&] {
    if (GetBookmark() != OldBookmark) FRefreshWasScrolled = true;
  };
  const bool KeepsRow =
      !FRefreshBookmark.empty() &&
      !(!GetHorizontalRefinement() && (aBookmark.empty() || FRefreshAction == raKeepRowNum) &&
        (!GetKeySource() || !FKeySeeking) &&
        (FRefreshAction == raOpen || FRefreshAction == raKeepRowNum));
  const bool BookmarkCase = !GetUnidirectional() && KeepsRow;
  if (FParamWasChanged || (FMasterDataChangeLevel > 0 && !FClosePending)) {
    Open();
    if (RefreshInnermost()) {
      FRefreshResult = Active() && !GetBof() && !GetEof();
      Scrolled();
    }
  } else if (FKeyLookupCurLevel > 0) {
    SysOpen(FRefreshBookmark, FRefreshRefineStr, FRefreshRowNum);
    FRefreshResult = true;
  } else if (BookmarkCase) {
    RefreshToBookmark(Gen, OldInside);
    // Sent to another row's bookmark, the refresh left the row it stood on even when it found
    // the row asked for: compared with that bookmark alone, the move counted as none, and the
    // BeforeScroll told on the row left had no AfterScroll.
    if (!aBookmark.empty() && Gen == FFetchingAbortedGen && RefreshInnermost()) Scrolled();
  } else if (GetUnidirectional() && KeepsRow && !GetKeySource() && !FClosePending) {
    // A one-way cursor cannot seek the row by its bookmark: it reads on from the first row up to
    // it. Opened without a position, the reading that kept the row (a write heard and taken in
    // at a post, a move) left the dataset on the first row, and the move that posted went on
    // from there.
    SysOpen(RawByteString(), String(), DA_NoRowNum);
    // The number of the last row the search stood on: past every row, the count of the rows.
    Integer LastRowNum = 0;
    const auto NoteRow = [&] {
      if (Active() && !GetBof() && !GetEof()) LastRowNum = GetRowNum();
    };
    if (RefreshInnermost()) {
      NoteRow();
      while (Active() && !GetEof() && Gen == FFetchingAbortedGen &&
             GetBookmark() != FRefreshBookmark && SysMoveBy(1) > 0)
        NoteRow();
    }
    if (Gen != FFetchingAbortedGen) {
      FRefreshResult = false;
      return;
    }
    FRefreshResult = GetBookmark() == FRefreshBookmark && !GetBof() && !GetEof();
    if (!FRefreshResult && OldInside && RefreshInnermost()) {
      // The row is gone, and the search read past every row: read again, the dataset stands on
      // the row that took its number, as a two-way cursor tries the old row number before
      // anything else (kept by data position alone as well: read only to the first row, it left
      // the place the old number keeps). No row took it (the row was the last, or the rows from
      // it on went): kept by data position alone, the first row; else the last row, as a two-way
      // cursor goes there. The cursor cannot go back, so it stops on the last row while reading
      // on (the search counted them); read up to the old number, it went past the end and stood
      // on no row.
      Integer Target = FRefreshRowNum;
      if (FRefreshAction != raKeepDataPosOrRowNum) {
        if (LastRowNum == 0 || FRefreshRowNum > LastRowNum) Target = 1;
      } else if (LastRowNum > 0) {
        Target = std::min(FRefreshRowNum, LastRowNum);
      }
      SysClose();
      SysOpen(RawByteString(), String(), DA_NoRowNum);
      MoveToRowNum(Target);
    }
    if (GetBookmark() != FRefreshBookmark) FRefreshWasScrolled = true;
    // Sent to another row's bookmark, as on a two-way cursor: the row it stood on was left.
    if (!aBookmark.empty() && RefreshInnermost()) Scrolled();
  } else if (!GetKeySource() && FRefreshAction == raKeepRowNum && !FClosePending) {
    RefreshToRowNum(Gen, OldInside);
  } else if (!FClosePending) {
    Open();
    if (Gen == FFetchingAbortedGen && RefreshInnermost()) {
      FRefreshResult = Active() && !GetBof() && !GetEof();
      Scrolled();
    } else {
      FRefreshResult = false;
    }
  }
}

void TDA_Dataset::RefreshToBookmark(Integer FetchGen, bool OldInside) {
  SysOpen(FRefreshBookmark, FRefreshRefineStr, DA_NoRowNum);
  if (!Active()) SysOpen(RawByteString(), String(), DA_NoRowNum);
  if (RefreshInnermost() && GetBookmark() != FRefreshBookmark) SetBookmark(FRefreshBookmark);
  if (FetchGen != FFetchingAbortedGen) return;
  FRefreshResult = GetBookmark() == FRefreshBookmark && !GetBof() && !GetEof();
  if (!FRefreshResult && OldInside) {
    if (GetHorizontalRefinement())
      SetRowNum(GetBofRowNum() + 1);
    else
      SetRowNum(FRefreshRowNum);
    if (GetBookmark() == FRefreshBookmark) FRefreshResult = true;
  }
  if (!FRefreshResult && OldInside) {
    // The old row number gone too (the last row was deleted) counts as a different row
    // number: the first row, not the empty end, as for any other row that is gone.
    if (GetHorizontalRefinement())
      SetRowNum(GetBofRowNum() + 1);
    else if (GetRowNum() != FRefreshRowNum || GetEof())
      SysFirst();
    if (GetBookmark() == FRefreshBookmark) {
      FRefreshResult = true;
    } else if (FRefreshAction == raKeepDataPosOrRowNum) {
      SetBufferRowNum(FRefreshRowNum);
      if (GetBufferEof())
        SetRowNum(GetEofRowNum() - 1);
      else
        SetRowNum(FRefreshRowNum);
      FRefreshResult = false;
      FRefreshWasScrolled = true;
    }
  }
  if (GetBookmark() != FRefreshBookmark) FRefreshWasScrolled = true;
}

void TDA_Dataset::RefreshToRowNum(Integer FetchGen, bool OldInside) {
  // A window opened at a refine value numbers its rows from the first row at that value (the
  // rows read above it count down from there). Reopened from the top, the kept number named
  // the row of that number counted from the top, another row, and the window was gone: the
  // window is opened again where it was asked (its string outlives the close), and the number
  // is found in it, as a refresh of rows read from the top finds it counted from the top.
  const String Window = GetHorizontalRefinement() ? FOrderingRefineStr : String();
  SysOpen(RawByteString(), Window, DA_NoRowNum);
  if (RefreshInnermost()) MoveToRowNum(FRefreshRowNum);
  if (FetchGen != FFetchingAbortedGen) {
    FRefreshResult = false;
    return;
  }
  // Past the end of a window, its rows were read on to their end already; going to the last
  // row would read from the bottom up, numbered from the end, and leave the window.
  if (GetEof() && OldInside && !GetUnidirectional() && Window.empty()) {
    SysLast();
    MoveToRowNum(FRefreshRowNum);
  }
  FRefreshResult =
      GetRowNum() == FRefreshRowNum && !GetBof() && !GetEof() && FetchGen == FFetchingAbortedGen;
  if (GetBookmark() != FRefreshBookmark) FRefreshWasScrolled = true;
  // Kept by number, no bookmark was saved, and a dataset past its end has none either: compared
  // by bookmarks alone, a refresh that left its row for the end (the number gone, no row left)
  // counted as no move, and the BeforeScroll told on the row it left had no AfterScroll. With no
  // bookmark saved the move is noted by the ends it stood and stands at (landed on a row, its
  // bookmark differs from the empty one; past the same end as before, it did not move, whatever
  // the count of rows there now).
  if (FRefreshBookmark.empty() && (GetBof() != FRefreshBof || GetEof() != FRefreshEof))
    FRefreshWasScrolled = true;
}

void TDA_Dataset::MoveToRowNum(Integer ARowNum) {
  if (ARowNum == DA_NoRowNum) return;
  // A unidirectional cursor reaches a later row by reading up to it.
  if (GetUnidirectional()) {
    if (ARowNum > GetRowNum()) SysMoveBy(ARowNum - GetRowNum());
    return;
  }
  SetRowNum(ARowNum);
}

// ---- Parameters ----------------------------------------------------------------------------

void TDA_Dataset::ParamsAfterModify(TDA_Row* Sender, TDA_Column* AColumn) {
  (void)Sender;
  SysBeforeParamsDataChange();
  ProcessLinkEvent(setParamsDataChange, reinterpret_cast<std::intptr_t>(AColumn));
  SysAfterParamsDataChange();
}

void TDA_Dataset::SysAfterParamsDataChange() {
  {
    TRestore<bool> Changed(FParamWasChanged, true);
    TDA_Connection* C = DA_Connection();
    const bool Leaving = C && (C->ConnectionStatus() == csDisconnectPending ||
                               C->ConnectionStatus() == csDropPending);
    if ((FRefreshOnParamChange || FMasterDataChangeLevel > 0) && Active() && !GetNeedToPost() &&
        FIsPostingLevel == 0 && !IsDestroying() && !Leaving) {
      if (FFetching) AbortFetching(true);
      RefreshKeys(GetBookmark());
    }
  }
  FCursorRecordCountValid = false;
  FParamWasChanged = false;
}

// ---- Fetching a singleton -----------------------------------------------------------------

bool TDA_Dataset::FetchSingle() {
  BeginBusy(false);
  auto Done = OnScopeExit([this] { EndBusy(); });
  return SysFetchSingle();
}
