// Dataset navigation: the moves, the position getters of the unidirectional cursor, the scroll
// guard and hooks, the direct client fetch, holding notifications back while controls are
// disabled, the reaction to link events, row invalidation and the dataset events.
#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_KeyLinks.h"
#include "DA_DatasetConsts.h"
#include "DA_NodeRecord.h"
#include "DA_ToldNotes.h"
#include "DA_Utils.h"
#include "Guards.h"

// ---- Position ---------------------------------------------------------------------------------

Integer TDA_Dataset::GetBufferRowNum() { return Fields()->RowState() != rsNone ? 1 : 0; }

Integer TDA_Dataset::GetBufferRowCount() { return Fields()->RowState() != rsNone ? 1 : 0; }

bool TDA_Dataset::GetBufferEof() {
  if (FCursorEof) return true;
  if (Active()) return false;
  return GetBufferRowCount() == 0 || GetBufferRowCount() < GetBufferRowNum();
}

bool TDA_Dataset::GetBufferHasEof() { return FCursorEof || WasSingleton(); }

void TDA_Dataset::SetRowNum(Integer Value) {
  (void)Value;
  throw EDA_DatasetError(this, E_RowNumNotImplemented);
}

bool TDA_Dataset::GetCalculatingFields() {
  return TDA_Statement::GetCalculatingFields() || GetBufferFields()->CalculatingFields();
}

// ---- Moves ------------------------------------------------------------------------------------

// The closing steps of a move each have a guard of their own: enabling the controls delivers the
// held-back scroll, whose AfterScroll handler may raise; the busy period still ends, and on the
// normal path the handler's exception reaches the caller.
// The check First and Last start with is told apart (FEndMoveCheck): a write another dataset made,
// still owed at rest, is left to the move, which reads it before it lands. Read by the check, the
// scroll events ran twice (once for the reading, once for the move).
// A consumer may close the dataset for good on the row's state the after-scroll step tells (the
// first row of the open the move made): the move then lets go of no controls and ends no busy
// period of it, which ended with it as it left the session.
void TDA_Dataset::First() {
  BeginBusy(true);
  const TToldNote<TDA_Dataset> Told(this);
  auto Busy = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EndBusy();
  });
  DisableControls();
  auto Enable = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EnableControls();
  });
  if (Active())
    CheckBeforeEndMove();
  else
    SetPrepared(true);
  SysFirst();
}

void TDA_Dataset::Last() {
  if (GetEof() && GetUnidirectional()) throw EDA_DatasetError(this, E_AtEndOfDatasetLast);
  BeginBusy(true);
  const TToldNote<TDA_Dataset> Told(this);  // as for First
  auto Busy = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EndBusy();
  });
  DisableControls();
  auto Enable = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EnableControls();
  });
  if (Active())
    CheckBeforeEndMove();
  else
    SetPrepared(true);
  SysLast();
}

void TDA_Dataset::CheckBeforeEndMove() {
  TRestore<bool> EndMove(FEndMoveCheck, true);
  CheckBrowseMode();
}

// A consumer may close the dataset for good on a change the step tells as its controls are let
// go (its data change, the row's state): the step then ends no busy period of it, which ended
// with it as it left the session.
Integer TDA_Dataset::MoveBy(Integer JumpRecs) {
  BeginBusy(true);
  const TToldNote<TDA_Dataset> Told(this);
  auto Busy = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EndBusy();
  });
  DisableControls();
  auto Enable = OnScopeExit([this] { EnableControls(); });
  if (!Prepared()) SetPrepared(true);
  const Integer Moved = SysMoveBy(JumpRecs);
  return Moved;
}

void TDA_Dataset::Next() {
  BeginBusy(true);
  const TToldNote<TDA_Dataset> Told(this);
  auto Done = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EndBusy();
  });
  if (GetEof()) throw EDA_DatasetError(this, E_AtEndOfDataset);
  MoveBy(1);
}

void TDA_Dataset::Prior() {
  BeginBusy(true);
  const TToldNote<TDA_Dataset> Told(this);
  auto Done = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EndBusy();
  });
  if (GetBof()) throw EDA_DatasetError(this, E_AtBeginningOfDataset);
  MoveBy(-1);
}

bool TDA_Dataset::GetCanScroll() {
  bool Result = GetRefreshing() || SysGetCanScroll();
  if (Result && FOnGetCanScroll) FOnGetCanScroll(this, Result);
  return Result;
}

bool TDA_Dataset::SysGetCanScroll() {
  if (!BufferActive() && FState != dssSearch) return false;
  if (TDA_Dataset* K = GetKeySource())
    if (FKeyChildUpdatingLevel < 1 && K->State() != dssSearch && !K->GetCanModify()) return false;
  return true;
}

void TDA_Dataset::SysFirst() {
  SysBeforeScroll();
  if (Active()) SysClose();
  SysOpen(RawByteString(), String(), DA_NoRowNum);
  if (Active() && GetBof() && !GetEof()) SysFetchNext();
  SysAfterScroll();
}

void TDA_Dataset::SysLast() {
  SysBeforeScroll();
  if (!Active()) SysOpen(RawByteString(), String(), DA_NoRowNum);
  SysFetchAll(0, 0);
  SysAfterScroll();
}

Integer TDA_Dataset::SysMoveBy(Integer JumpRecs) {
  SysBeforeScroll();
  const Integer Moved = SysCursorMoveByRow(JumpRecs);
  if (Moved != 0) SysAfterScroll();
  return Moved;
}

Integer TDA_Dataset::SysCursorMoveByRow(Integer JumpRecs) {
  if (JumpRecs < 0 && GetUnidirectional()) throw EDA_StatementError(this, E_CursorUnidirectional);
  if (JumpRecs == 0) {
    Fields()->SysAfterModify(nullptr);
    return 0;
  }
  if (JumpRecs < 0) return 0;
  if (!(Active() || SysOpen(RawByteString(), String(), DA_NoRowNum)) || FCursorEof) return 0;
  const Integer Gen = FFetchingAbortedGen;
  FFetchingAborted = false;
  if (FScanningLevel == 0) FMaxScanLevel = 0;
  ++FScanningLevel;
  ++FMaxScanLevel;
  auto Scan = OnScopeExit([this] {
    --FScanningLevel;
    --FMaxScanLevel;
  });
  const Integer CursorGen = FCursorGen;
  const Integer Before = FCursorRowNum;
  const auto Interrupted = [&] { return Gen != FFetchingAbortedGen || CursorGen != FCursorGen; };
  if (JumpRecs == 1) {
    if (FCursorIsOpen) SysFetchNext();
    return Interrupted() ? 0 : FCursorRowNum - Before;
  }
  // The fetching period ends with the csFinal callback, which may raise: the controls are
  // enabled again all the same.
  BeginCallbackFetching();
  auto Fetching = OnScopeExit([this] { EndCallbackFetching(); });
  DisableControls();
  auto Enable = OnScopeExit([this] { EnableControls(); });
  bool Stopped = false;
  while (!FCursorEof && FCursorIsOpen && FCursorRowNum - Before < JumpRecs) {
    SysFetchNext();
    if (Interrupted()) {
      Stopped = true;
      break;
    }
  }
  Fetching.Run();
  Enable.Run();
  return Stopped ? 0 : FCursorRowNum - Before;
}

void TDA_Dataset::SysBeforeScroll() {
  if (!Prepared()) return;
  DoBeforeScroll();
  CheckCanScroll();
  if (Active())
    CheckBrowseMode();
  else if (GetNeedToPost())
    SysPost(true, false);
  // A row of a lookup list belongs to its key source's row: the key source goes into edit mode
  // first, and a key source that refuses stops the scroll without an error.
  TDA_DataLink* KeyLink = GetKeyDataLink();
  if (GetRefreshing() || IsDestroying() || !KeyLink || !KeyLink->Prepared() ||
      FKeyChildUpdatingLevel > 0)
    return;
  BeginKeyDataFreeze();
  auto Thaw = OnScopeExit([this] { EndKeyDataFreeze(); });
  if (!KeyLink->Modify()) Abort();
}

void TDA_Dataset::SysAfterScroll() {
  // Held back like the data change it follows (SysStateChanged).
  if ((!GetUnidirectional() || InEditStep()) && ControlsDisabled()) {
    FWasScrolled = true;
    return;
  }
  if (GetRefreshing() && !GetUnidirectional()) return;
  if (TDA_Transaction* Tr = FIsRowLocked) {
    auto Forget = OnScopeExit([this] { FIsRowLocked = nullptr; });
    Tr->AdjustPessimisticLockCount(-1);
    // Reported, not raised: the lock is given up and the scroll has happened; a transaction
    // that cannot end yet must not make the move look failed to its caller.
    try {
      Tr->CheckOAT();
    } catch (Exception& E) {
      HandleDropped(E);
    }
  }
  if (GetKeySource() && FMasterDataChangeLevel == 0 && !GetOpenPending()) SysUpdateKeyLinksData();
  const TDA_RowState RS = Fields()->RowState();
  if (RS != FLastRowState && !FFetching) {
    // A consumer may free this dataset on hearing the row's state change (told here as the
    // controls are let go after an open or a move made while they were held back): nothing of
    // it is touched after.
    const TToldNote<TDA_Dataset> Told(this);
    SysStateChanged();
    if (Told.Freed()) return;
    FLastRowState = RS;
    if (GetUnidirectional()) DataChange();
  }
  DoAfterScroll();
}

void TDA_Dataset::KillCursor() {
  TDA_Transaction* Tr = FCursorIsOpen;
  if (!Tr) return;
  BeginBusy(false);
  auto Done = OnScopeExit([this] { EndBusy(); });
  CheckSession(true);
  TDA_StatusVector Status{};
  const ISC_STATUS Rc = API_CloseCursor(Status);
  if (Rc) {
    try {
      DA_Session()->HandleException(this, Rc, Status, false);
    } catch (Exception& E) {
      HandleDropped(E);
    }
  }
  FCursorEof = true;
  FCursorWasKilled = Tr;
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(GetFullIdentName(this, false) + u".KillCursor\r\n" +
                                     u"Transaction: " + GetFullIdentName(Tr, false));
  // The check commits quietly when it may and swallows a refused commit itself; anything else
  // it lets out is reported, not raised, as the close's error is: the cursor is gone whatever
  // the transaction does, and the dataset must still learn that its cursor ended by a kill.
  try {
    Tr->CheckOAT();
  } catch (Exception& E) {
    HandleDropped(E);
  }
  SysAfterFetchCursorEof(true);
}

// ---- The direct client fetch --------------------------------------------------------------------

void TDA_Dataset::APIFirst() {
  CheckSession(true);
  SysPrepare();
  if (FCursorIsOpen) {
    TDA_StatusVector Status{};
    const ISC_STATUS Rc = API_CloseCursor(Status);
    if (Rc) DA_Session()->HandleException(this, Rc, Status, false);
  }
  TDA_Transaction* Tr = CheckTransaction(true, tmReadCursor, true);
  TDA_StatusVector Status{};
  ISC_STATUS Rc = API_Execute(Tr, Status);
  if (Rc == 0) {
    CheckCursorName();
    Rc = API_OpenCursor(FCursorName, Tr, Status);
  }
  if (Rc != 0) {
    DA_Session()->HandleException(this, Rc, Status, true);
    return;
  }
  FActive = true;
  FCursorRowNum = 0;
  FCursorFields.get()->ClearBuffers(rsNone);
  FCursorEof = false;
  APINext();
}

ISC_STATUS TDA_Dataset::APINext() {
  CheckSession(true);
  TDA_StatusVector Status{};
  ISC_STATUS Rc;
  if (FMaxRows > 0 && FCursorRowNum >= FMaxRows) {
    Rc = 100;
  } else {
    if (FCursorFields.get()->BlobCount() > 0 || FCursorFields.get()->ArrayCount() > 0)
      FCursorFields.get()->ClearBlobNodes(true);
    Rc = API_Fetch(Status);
    if (FRegistered) FRegistered->TouchKeepAlive();
  }
  ++FCursorRowNum;
  auto CloseQuietly = [this] {
    TDA_StatusVector S{};
    const ISC_STATUS C = API_CloseCursor(S);
    if (C) {
      try {
        DA_Session()->HandleException(this, C, S, false);
      } catch (Exception& E) {
        HandleDropped(E);
      }
    }
  };
  if (Rc == 0) {
    FCursorFields.get()->RefreshBuffers(true, true, true);
  } else if (Rc == 100) {
    FCursorFields.get()->SetRowState(rsNone);
    FCursorEof = true;
    CloseQuietly();
  } else {
    CloseQuietly();
    DA_Session()->HandleException(this, Rc, Status, true);
  }
  return Rc;
}

// ---- Notifications ------------------------------------------------------------------------------

void TDA_Dataset::DisableControls() {
  ++FControlsDisabledLevel;
  BeginBusy(FCallbackInc >= 0);
}

void TDA_Dataset::EnableControls() {
  if (FControlsDisabledLevel <= 0) {
    FControlsDisabledLevel = 0;
    if (!FAllowTooManyEnableControls) throw EDA_DatasetError(this, E_ControlsNotDisabled);
    return;
  }
  --FControlsDisabledLevel;
  // The state change held back is told here, and a consumer may close this dataset for good on
  // hearing it (a lookup list whose key source changed state meanwhile): nothing of it is touched
  // after; its busy period ended with it as it left the session.
  const TToldNote<TDA_Dataset> Told(this);
  auto Done = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EndBusy();
  });
  if (FControlsDisabledLevel == 0) {
    if (FWasStateChange) {
      SysStateChanged();
      if (Told.Freed()) return;
      ProcessLinkEvent(setFieldsDataChange, 0);
      if (Told.Freed()) return;
    }
    if (FWasDataChange) ProcessLinkEvent(setFieldsDataChange, 0);
    // The same for a consumer freeing it on the data change told.
    if (Told.Freed()) return;
    if (FWasScrolled) {
      FWasScrolled = false;
      SysAfterScroll();
    }
  }
}

// A one-way dataset tells its changes at once also while its controls are held: the rows it
// passes are let go, and a consumer hears each as it passes. Not so while an edit step runs
// (Insert, Cancel, Post, and Delete through them): the step, its fields row and its update SQL
// still work on the dataset after telling a change, and a consumer freeing the dataset on
// hearing it left them working on a freed dataset. The step holds the changes back as on a
// scrollable dataset and tells them as it lets the controls go, where it notices a freed one.
bool TDA_Dataset::InEditStep() const {
  return FIsInsertPending || FIsCancelling || FIsPostingLevel > 0;
}

void TDA_Dataset::SysStateChanged() {
  if (IsDestroying()) return;
  if ((!GetUnidirectional() || InEditStep()) && ControlsDisabled()) {
    FWasStateChange = true;
    return;
  }
  FWasStateChange = false;
  if (FState == dssPrepared) FLastRowState = rsNone;
  if (!(FState == dssPrepared && FIsInsertPending)) DoLinkStateChanged();
}

void TDA_Dataset::DoLinkStateChanged() {
  // A data source may leave the list while it is told. A consumer may also free this dataset
  // (a lookup list closed for good by its consumer when its key source changes state): then
  // nothing of it is read after.
  const TToldNote<TDA_Dataset> Told(this);
  for (std::size_t i = 0; i < FDataSourceList.size(); ++i) {
    TDA_DataSource* D = FDataSourceList[i];
    D->SysStateChanged();
    if (Told.Freed()) return;
    if (i < FDataSourceList.size() && FDataSourceList[i] != D) --i;
  }
}

// A consumer may close the dataset for good on the data change it hears (a jump to a row number
// tells it with the controls enabled): nothing of it is read after.
void TDA_Dataset::DataChange() {
  const TToldNote<TDA_Dataset> Told(this);
  ProcessLinkEvent(setParamsDataChange, 0);
  if (Told.Freed()) return;
  ProcessLinkEvent(setFieldsDataChange, 0);
  if (Told.Freed()) return;
  if (GetKeySource()) ProcessLinkEvent(setLinkDataChange, 0);
}

void TDA_Dataset::UpdateData() {
  ProcessLinkEvent(setParamsUpdateData, 0);
  ProcessLinkEvent(setFieldsUpdateData, 0);
}

void TDA_Dataset::ShowNearest(Integer ARowNum) { ProcessLinkEvent(setShowNearest, ARowNum); }

void TDA_Dataset::ProcessLinkEvent(TDA_StatementEventType AEvent, std::intptr_t Info) {
  switch (AEvent) {
    case setFieldsDataChange:
      if (IsDestroying()) return;
      if ((!GetUnidirectional() || InEditStep()) && ControlsDisabled()) {
        FWasDataChange = true;
        return;
      }
      FWasDataChange = false;
      TDA_Statement::ProcessLinkEvent(AEvent, Info);
      return;
    case setLinkStateChange:
    case setLinkDataChange: {
      // Not passed on. While the key dataset searches, this list takes part: its row is the
      // one the search names, and its current row becomes the search's key condition.
      TDA_Dataset* K = GetKeySource();
      if (!K || !FDA_KeyDataLink || !IsSearchNotPosting(K)) return;
      if (AEvent == setLinkStateChange)
        FDA_KeyDataLink->SetBookmarkFromSearchData();
      else
        FDA_KeyDataLink->SetSearchFromKeyData();
      return;
    }
    default: TDA_Statement::ProcessLinkEvent(AEvent, Info);
  }
}

// ---- Row invalidation ---------------------------------------------------------------------------

bool TDA_Dataset::InvalidateBookmark(const RawByteString& ABookmark) {
  (void)ABookmark;
  throw EDA_DatasetError(this, E_NotImplemented);
}

bool TDA_Dataset::ValidateRows(Integer Start, Integer Finish) {
  (void)Start;
  (void)Finish;
  throw EDA_DatasetError(this, E_NotImplemented);
}

void TDA_Dataset::InvalidateRows() {
  if (GetRefreshing()) return;
  if (!GetNeedToPost()) SysMoveBy(0);
  ProcessLinkEvent(setInvalidateRows, InvalidNodePos);
}

void TDA_Dataset::InvalidateRowNum(Integer ARowNum) {
  if (ARowNum == GetRowNum() && !GetNeedToPost()) SysMoveBy(0);
  ProcessLinkEvent(setInvalidateRows, ARowNum);
}

// ---- The dataset events -------------------------------------------------------------------------

void TDA_Dataset::LaunchDSEvent(const TDA_DatasetEvent& Event) {
  const auto& St = ComponentState();
  if (!Event || St.Contains(csLoading) || St.Contains(csDestroying)) return;
  Event(this);
}

void TDA_Dataset::DoBeforeOpen() { LaunchDSEvent(FBeforeOpen); }
void TDA_Dataset::DoAfterOpen() { LaunchDSEvent(FAfterOpen); }
void TDA_Dataset::DoBeforeClose() { LaunchDSEvent(FBeforeClose); }
void TDA_Dataset::DoAfterClose() { LaunchDSEvent(FAfterClose); }
void TDA_Dataset::DoBeforeSearch() { LaunchDSEvent(FBeforeSearch); }
void TDA_Dataset::DoAfterSearch() { LaunchDSEvent(FAfterSearch); }
void TDA_Dataset::DoBeforeEdit() { LaunchDSEvent(FBeforeEdit); }
void TDA_Dataset::DoAfterEdit() { LaunchDSEvent(FAfterEdit); }
void TDA_Dataset::DoBeforeInsert() { LaunchDSEvent(FBeforeInsert); }
void TDA_Dataset::DoAfterInsert() { LaunchDSEvent(FAfterInsert); }
void TDA_Dataset::DoAfterDelete() { LaunchDSEvent(FAfterDelete); }
void TDA_Dataset::DoBeforeDelete() { LaunchDSEvent(FBeforeDelete); }
void TDA_Dataset::DoBeforePost() { LaunchDSEvent(FBeforePost); }
void TDA_Dataset::DoAfterPost() { LaunchDSEvent(FAfterPost); }
void TDA_Dataset::DoAfterPosted() { LaunchDSEvent(FAfterPosted); }
void TDA_Dataset::DoBeforeCancel() { LaunchDSEvent(FBeforeCancel); }
void TDA_Dataset::DoAfterCancel() { LaunchDSEvent(FAfterCancel); }
void TDA_Dataset::DoBeforeScroll() { LaunchDSEvent(FBeforeScroll); }
void TDA_Dataset::DoAfterScroll() { LaunchDSEvent(FAfterScroll); }

void TDA_Dataset::DoNewRecord() {
  // A new row is filled in this order: the program's defaults, the master's link values (they
  // override a default), generator values (for columns still null or at their default), the
  // server's defaults for what is still null, and last the program's own handler.
  SysGetDefaultValues();
  SysMasterDataUpdate();
  SysGetGeneratorValues();
  if (FGetServerDefaults) SysGetServerDefaults(false);
  if (FOnNewRecord) FOnNewRecord(this);
}

void TDA_Dataset::DoOrderingChanged() {
  if (FOnOrderingChanged) FOnOrderingChanged(this);
}
