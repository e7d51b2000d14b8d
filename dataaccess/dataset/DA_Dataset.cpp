// Dataset object: construction and destruction, states, guards, data sources, the lists of the
// transactions and the connection, and the reaction to transaction events.
#include "DA_Dataset.h"

#include <algorithm>

#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_DataSource.h"
#include "DA_DatasetConsts.h"
#include "DA_ToldNotes.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

namespace {
// The connection's import of the server defaults reads through datasets: installed here, so it
// is there wherever a dataset can be made.
const bool ImporterInstalled = [] {
  DA_ServerDefaultsImporter = &TDA_Dataset::ImportConnectionDefaults;
  return true;
}();
}  // namespace

TDA_Column* TDA_SQLOrderLinksItem::GetCol() const {
  return Col == reinterpret_cast<TDA_Column*>(FakePointer) ? nullptr : Col;
}

TDA_Dataset::TDA_Dataset(TComponent* AOwner) : TDA_Statement(AOwner) {
  (void)ImporterInstalled;
  // Owned through the component ownership, freed with the dataset.
  FUpdateSQL = new TDA_UpdateSQL(this);
  FUpdateSQL->SetDataset(this);
  auto Prop = [] { return std::make_unique<TDA_StringProperty>(); };
  FDefaultValues = Prop();
  FGeneratorLinks = Prop();
  FKeyLinks = Prop();
  FKeyDescLinks = Prop();
  FMasterLinks = Prop();
  FOrderingItems = Prop();
  FOrderingLinks = Prop();
  FMasterParamLinks = Prop();
  FSearchingLinks = Prop();
  // The link lists that change the composed SQL.
  for (TDA_StringProperty* L : {FKeyLinks.get(), FMasterLinks.get(), FMasterParamLinks.get(),
                                FOrderingItems.get(), FOrderingLinks.get(), FSearchingLinks.get()})
    L->SetOnChange(MakeMethod(this, &TDA_Dataset::SQLListChanged));
  // Of those, the ones whose change unprepares the dataset: it may refuse the change first.
  for (TDA_StringProperty* L : {FKeyLinks.get(), FMasterLinks.get(), FMasterParamLinks.get()})
    L->SetOnChanging(MakeMethod(this, &TDA_Dataset::LinkListChanging));
  auto List = [this] {
    auto L = std::make_unique<TDA_StringList>();
    L->SetOnChange(MakeMethod(this, &TDA_Dataset::SQLSectionChange));
    return L;
  };
  FSQLSelect = List();
  FSQLFrom = List();
  FSQLWhere = List();
  FSQLGroup = List();
  FSQLHaving = List();
  FSQLUnion = List();
  FSQLPlan = List();
  FSQLOrder = List();
  FSQLForUpdate = List();
  FSQLCTE = List();
  FSQLUnionItems = Prop();
  FSQLWhereLow = Prop();
  FSQLWhereMed = Prop();
  FSQLWhereHigh = Prop();
  // WHERE pieces are conditions, not name=value links: kept line by line as given.
  for (TDA_StringProperty* L :
       {FSQLUnionItems.get(), FSQLWhereLow.get(), FSQLWhereMed.get(), FSQLWhereHigh.get()})
    L->SetStoresLinks(false);
  FConfirmDeletePrompt = std::make_unique<TDA_StringList>();
  FMasterSearchFlags = TDA_MasterSearchFlagsSet{msfOpenMasterOnOpen, msfSearchAppliesToMasterOnly};
  // The session's dataset list is how masters find their details and datasets their lookup
  // lists; the base constructor bound the session without the override's list keeping.
  if (FDA_Session && !FHasNilAncestry) FDA_Session->AddToList(TDA_Session::lkDatasets, this);
}

void TDA_Dataset::SetSession(TDA_Session* Value) {
  if (Value == FDA_Session) return;
  if (FDA_Session) {
    // The old session must not keep its focus on a dataset it no longer holds.
    if (!FHasNilAncestry && FDA_Session->FocusedDataset() == this)
      FDA_Session->SetFocusedDataset(nullptr);
    FDA_Session->RemoveFromList(TDA_Session::lkDatasets, this);
  }
  TDA_Statement::SetSession(Value);
  if (FDA_Session && !FHasNilAncestry) FDA_Session->AddToList(TDA_Session::lkDatasets, this);
}

TDA_Dataset::~TDA_Dataset() {
  TToldNote<TDA_Dataset>::MarkFreed(this);
  if (FDA_Session) FDA_Session->RemoveFromList(TDA_Session::lkDatasets, this);
  // What the statement's destructor would otherwise do with this dataset half gone.
  Destroying();
  AbortFetching(true);
  FreeSourceLinks();
  try {
    SysClose();
  } catch (...) {
    ReportSwallowedException(u"TDA_Dataset destructor");
  }
  try {
    SysDeallocate(false);
  } catch (...) {
    ReportSwallowedException(u"TDA_Dataset destructor");
  }
  // Each data source lets go (its links hear the assignment events); one that fails is
  // reported and taken off the list all the same.
  while (!FDataSourceList.empty()) {
    TDA_DataSource* D = FDataSourceList.front();
    RunQuietly(u"TDA_Dataset destructor", [D] { D->SetDataset(nullptr); });
    RemoveDataSource(D);
  }
  for (auto* L :
       {FSQLCTE.get(), FSQLSelect.get(), FSQLFrom.get(), FSQLWhere.get(), FSQLGroup.get(),
        FSQLHaving.get(), FSQLUnion.get(), FSQLPlan.get(), FSQLOrder.get(), FSQLForUpdate.get()})
    L->SetOnChange(nullptr);
  for (TDA_StringProperty* L : {FKeyLinks.get(), FMasterLinks.get(), FMasterParamLinks.get(),
                                FOrderingItems.get(), FOrderingLinks.get(), FSearchingLinks.get()}) {
    L->SetOnChange(nullptr);
    L->SetOnChanging(nullptr);
  }
  Unlist();
  FFetchingAborted = true;
  DropOwedKey();
}

// ---- Lists of the transactions and the connection --------------------------------------------

void TDA_Dataset::List(TDA_Transaction* T) {
  if (!T || std::find(FListedIn.begin(), FListedIn.end(), T) != FListedIn.end()) return;
  T->AddDataset(this);
  T->FreeNotification(this);
  FListedIn.push_back(T);
}

void TDA_Dataset::Unlist(TDA_Transaction* T) {
  auto It = std::find(FListedIn.begin(), FListedIn.end(), T);
  if (It == FListedIn.end()) return;
  FListedIn.erase(It);
  T->RemoveDataset(this);
}

void TDA_Dataset::Unlist() {
  while (!FListedIn.empty()) Unlist(FListedIn.back());
  if (FListedConnection) FListedConnection->RemoveDataset(this);
  FListedConnection = nullptr;
}

void TDA_Dataset::Notification(TComponent* AComponent, TOperation Operation) {
  // A connection or transaction that leaves the form (moved, or taken off) is let go here
  // before the notice reaches the cursors this dataset owns: closing the dataset reads the
  // row of its order columns, which a cursor letting go of it first would have taken apart.
  if (Operation == opRemove && AComponent && !IsDestroying()) {
    if (static_cast<TComponent*>(GetConnection()) == AComponent) SetConnection(nullptr);
    if (static_cast<TComponent*>(GetTransaction()) == AComponent) SetTransaction(nullptr);
    if (static_cast<TComponent*>(GetTransactionForUpdates()) == AComponent)
      SetTransactionForUpdates(nullptr);
  }
  TDA_Statement::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  auto It = std::find_if(FListedIn.begin(), FListedIn.end(),
                         [&](TDA_Transaction* T) { return T == AComponent; });
  if (It != FListedIn.end()) FListedIn.erase(It);
  if (FCursorIsOpen == AComponent) FCursorIsOpen = nullptr;
  if (FCursorWasKilled == AComponent) FCursorWasKilled = nullptr;
  if (FIsRowLocked == AComponent) FIsRowLocked = nullptr;
  if (FListedConnection == AComponent) FListedConnection = nullptr;
}

void TDA_Dataset::SetTransaction(TDA_Transaction* Value) {
  TDA_Transaction* Old = GetTransaction();
  if (Value == Old) return;
  if (Old && Old != GetTransactionForUpdates() && Old != FCursorIsOpen) Unlist(Old);
  TDA_Statement::SetTransaction(Value);
  // A cursor open in the old transaction kept it listed until the change closed the dataset;
  // once closed, the old one lets it go, or its commit would still close this dataset while it
  // works in another transaction.
  if (Old && Old != GetTransactionForUpdates() && Old != FCursorIsOpen) Unlist(Old);
  List(Value);
}

void TDA_Dataset::SetTransactionForUpdates(TDA_Transaction* Value) {
  TDA_Transaction* Old = GetTransactionForUpdates();
  if (Value == Old) return;
  if (Old && Old != GetTransaction() && Old != FCursorIsOpen) Unlist(Old);
  TDA_Statement::SetTransactionForUpdates(Value);
  if (Old && Old != GetTransaction() && Old != FCursorIsOpen) Unlist(Old);
  List(Value);
}

void TDA_Dataset::SetConnection(TDA_Connection* Value) {
  if (Value == GetConnection()) return;
  // Asked while the dataset is still listed with its connection: refused, nothing moved.
  AskOwnTransactionBeforeMove(Value);
  if (FListedConnection) FListedConnection->RemoveDataset(this);
  FListedConnection = nullptr;
  TDA_Statement::SetConnection(Value);
  if (Value) {
    Value->AddDataset(this);
    Value->FreeNotification(this);
    FListedConnection = Value;
  }
}

// ---- Failures that must not stop an operation -------------------------------------------------

void TDA_Dataset::HandleDropped(Exception& E) {
  if (CheckSession(false)) DA_Session()->HandleInternalException(this, E);
}

// ---- State ---------------------------------------------------------------------------------

bool TDA_Dataset::GetNeedToPost() {
  return FState == dssEdit || FState == dssInsert || FState == dssDelete;
}

bool TDA_Dataset::BufferActive() { return Active() || (Prepared() && GetBufferRowCount() > 0); }

bool TDA_Dataset::GetModified() {
  TDA_Row* R = Fields();
  return R->RowState() == rsModified || R->RowData() != R->OldRowData();
}

void TDA_Dataset::CheckActive() {
  if (!BufferActive()) throw EDA_DatasetError(this, E_DatasetInactive);
}

void TDA_Dataset::CheckPrepared() {
  if (!Prepared()) throw EDA_DatasetError(this, E_StatementNotPrepared);
}

void TDA_Dataset::CheckCanScroll() {
  if (Active() && !GetCanScroll()) throw EDA_DatasetError(this, E_DatasetCannotScroll);
}

void TDA_Dataset::AdjustPostPending(Integer Delta) {
  TDA_Transaction* Tr = CheckTransaction(false, tmUnknownWrite, true);
  if (Tr) Tr->SysAdjustPostPendingCount(Delta);
}

void TDA_Dataset::SetState(TDA_DatasetState Value) {
  if (Value == FState) return;
  const TDA_DatasetState Old = FState;
  if (GetNeedToPost()) AdjustPostPending(-1);
  FState = Value;
  try {
    StateChanged();
  } catch (Exception& E) {
    HandleDropped(E);
  }
  // The count stays balanced whatever StateChanged did.
  if (GetNeedToPost()) AdjustPostPending(1);
  if (Value == dssSearch || Old == dssSearch ||
      (ComponentState().Contains(csDesigning) && (Value == dssInactive || Value == dssPrepared)))
    ProcessLinkEvent(setFieldsDataChange, 0);
  if (Value == dssBrowse && (Old == dssInactive || Old == dssPrepared) && GetKeySource())
    ProcessLinkEvent(setLinkStateChange, 0);
}

void TDA_Dataset::StateChanged() {
  if (!IsDestroying()) {
    TDA_Row* R = Fields();
    for (Integer i = 0; i < R->ColumnCount(); ++i) {
      R->Columns(i)->ResetPreventHandled();
      R->Columns(i)->SetPreventStates(TDA_ColumnPreventStates());
    }
  }
  SysStateChanged();
}

void TDA_Dataset::SysUpdateState() {
  // A lock taken for an edit that wrote nothing is given back, whatever the state change did.
  auto Unlock = OnScopeExitReporting(this, [this] { SysClearLock(); });
  if (Active()) {
    SetState(dssBrowse);
  } else if (Prepared()) {
    // A dataset that was searching goes back to its criteria when the rows it showed go away
    // (a close) or the row it was inserting among them is given up; not while it is being
    // rebuilt, refreshed, opened or torn down, nor while its transaction closes.
    TDA_Transaction* T = DA_Transaction();
    const bool BackToSearch =
        FWasSearching && FRefiningIncSearch == 0 && !FUnpreparing && !GetRefreshing() &&
        !IsDestroying() && T && !T->ClosePending() && !GetOpenPending() &&
        (FClosePending || (FIsCancelling && FCancelledState == dssInsert)) && CanSearch();
    if (BackToSearch) {
      // A search that refuses to start again (its before-event) leaves the dataset at rest,
      // prepared, and the refusal goes on to the caller: the row being left is already given
      // up, and kept in its editing state it would look pending, for a post to write it.
      auto Rest = OnScopeFailure([this] {
        if (GetNeedToPost()) SetState(dssPrepared);
      });
      Search();
    } else {
      SetState(dssPrepared);
    }
  } else {
    SetState(dssInactive);
  }
}

void TDA_Dataset::SysPreparedChanged() {
  SysFilterPreparedChanged();
  FOrderingField = Prepared() && !FOrderingLink.empty() ? FindField(FOrderingLink) : nullptr;
  SetState(Prepared() ? dssPrepared : dssInactive);
  // The link lists hold the columns of the statement as it was prepared: an unprepare frees
  // them, so the slots are emptied with the maps, not only marked for a refill.
  InvalidateKeyLinksMaps();
  InvalidateMasterLinksMaps();
  TDA_Statement::SysPreparedChanged();
}

void TDA_Dataset::SysActiveChange() {
  FCursorRowNum = 0;
  FCursorEof = false;
  // The time budget (MaxTicks) counts from the first fetch of this cursor: a cursor closed
  // before its end left its start behind, and the next open measured from it and showed no row.
  // A fetching period under way keeps the start it took.
  if (FCallbackFetchingLevel <= 0) FCallbackInitTick = 0;
  if (WasSingleton())
    Fields()->CleanBuffers(true);
  else
    Fields()->ClearBuffers(rsNone);
  SysUpdateState();
  if (!GetRefreshing()) TDA_Statement::SysActiveChange();
}

void TDA_Dataset::CheckBrowseMode() {
  if (!(FState == dssInsert && GetUnidirectional())) CheckActive();
  if (FState == dssSearch || FState == dssEdit || FState == dssInsert)
    ProcessLinkEvent(setFieldsUpdateData, 0);
  ProcessLinkEvent(setCheckBrowseMode, 0);
  if (GetNeedToPost()) SysPost(true, false);
}

bool TDA_Dataset::GetCursorIsOpen(TDA_Transaction* aTrn) {
  return aTrn ? FCursorIsOpen == aTrn : FCursorIsOpen != nullptr;
}

bool TDA_Dataset::GetCursorWasKilled(TDA_Transaction* aTrn) {
  return aTrn ? FCursorWasKilled == aTrn : FCursorWasKilled != nullptr;
}

bool TDA_Dataset::ReleaseRowLock(TDA_Transaction* Transaction) {
  if (!FIsRowLocked || FIsRowLocked != Transaction) return false;
  FIsRowLocked = nullptr;
  return true;
}

void TDA_Dataset::SetAutoPostDelete(bool Value) {
  if (Value == FAutoPostDelete) return;
  FAutoPostDelete = Value;
  if (Value && FState == dssDelete) SysPost(true, false);
}

void TDA_Dataset::SetKeySeeking(bool Value) {
  if (Value == FKeySeeking) return;
  FKeySeeking = Value;
  if (Value && GetKeySource()) SysKeyDataChange(nullptr);
}

void TDA_Dataset::SysKeyDataChange(TDA_Column* AField) {
  // Following the key source: the dataset that can seek a key (the buffered one) does it in
  // DoKeyDataChange; a frozen key or a dataset that is itself moving the key source waits.
  (void)AField;
  if (!GetKeySource() || !FKeySeeking || FKeyDataFreezeLevel > 0 || FPreventKeySeeking > 0) return;
  ++FKeyChildUpdatingLevel;
  auto Down = OnScopeExit([this] { --FKeyChildUpdatingLevel; });
  // Seeking never fails the key dataset's change: statement errors are dropped, others reported.
  try {
    DoKeyDataChange();
  } catch (EDA_StatementError&) {
    ReportSwallowedException(u"key seek");
  } catch (Exception& E) {
    HandleDropped(E);
  }
}

void TDA_Dataset::SetConfirmDeletePrompt(TStrings* Value) { FConfirmDeletePrompt->Assign(Value); }

void TDA_Dataset::SetFocus() {
  if (CheckSession(false)) DA_Session()->SetFocusedDataset(this);
}

void TDA_Dataset::InvalidateSQL() {
  if (FMasterSearch)
    if (TDA_Dataset* M = GetMasterSource())
      if (M->State() == dssSearch) M->InvalidateSQL();
  TDA_Statement::InvalidateSQL();
}

void TDA_Dataset::CancelQuery() {
  TDA_Statement::CancelQuery();
  FUpdateSQL->CancelQuery();
}

// ---- Row writes ------------------------------------------------------------------------------

void TDA_Dataset::SysBeforeUpdateOperation(TDA_Node* Node, TDA_UpdateAction& Action) {
  (void)Node;
  (void)Action;
}

void TDA_Dataset::DoUpdateRecord(TDA_UpdateKind Kind, TDA_UpdateAction& Action) {
  if (FOnUpdateRecord) FOnUpdateRecord(this, Kind, Action);
}

void TDA_Dataset::UpdateError(Exception& E, TDA_UpdateKind Kind, TDA_UpdateAction& Action) {
  if (FOnUpdateError) FOnUpdateError(this, E, Kind, Action);
}

void TDA_Dataset::DefaultUpdateError(Exception& E, TDA_UpdateKind aUpdateKind,
                                     TDA_UpdateAction& aUpdateAction, bool aAllowIgnore,
                                     bool aShowLiveData) {
  if (DA_ApplicationHandler)
    DA_ApplicationHandler->HandleUpdateError(this, E, aUpdateKind, aUpdateAction, aAllowIgnore,
                                             aShowLiveData);
}

bool TDA_Dataset::IsUsingManualDML(TDA_UpdateKind Kind) {
  switch (Kind) {
    case ukiModify: return bool(FOnCustomEdit) || GetEditSQL()->Count() > 0;
    case ukiInsert: return bool(FOnCustomInsert) || GetInsertSQL()->Count() > 0;
    case ukiDelete: return bool(FOnCustomDelete) || GetDeleteSQL()->Count() > 0;
    case ukiLock: return bool(FOnCustomLockRow) || GetLockSQL()->Count() > 0;
    case ukiSelectRow: return bool(FOnCustomSelectRow) || GetSelectRowSQL()->Count() > 0;
  }
  return false;
}

TDA_StringList* TDA_Dataset::GetEditSQL() const { return FUpdateSQL->EditSQL(); }
TDA_StringList* TDA_Dataset::GetInsertSQL() const { return FUpdateSQL->InsertSQL(); }
TDA_StringList* TDA_Dataset::GetDeleteSQL() const { return FUpdateSQL->DeleteSQL(); }
TDA_StringList* TDA_Dataset::GetLockSQL() const { return FUpdateSQL->LockSQL(); }
TDA_StringList* TDA_Dataset::GetSelectRowSQL() const { return FUpdateSQL->SelectRowSQL(); }
void TDA_Dataset::SetEditSQL(TStrings* Value) { FUpdateSQL->EditSQL()->Assign(Value); }
void TDA_Dataset::SetInsertSQL(TStrings* Value) { FUpdateSQL->InsertSQL()->Assign(Value); }
void TDA_Dataset::SetDeleteSQL(TStrings* Value) { FUpdateSQL->DeleteSQL()->Assign(Value); }
void TDA_Dataset::SetLockSQL(TStrings* Value) { FUpdateSQL->LockSQL()->Assign(Value); }
void TDA_Dataset::SetSelectRowSQL(TStrings* Value) { FUpdateSQL->SelectRowSQL()->Assign(Value); }

// ---- Data sources ------------------------------------------------------------------------------

TDA_DataSource* TDA_Dataset::GetDataSources(Integer Index) const {
  return Index >= 0 && Index < GetDataSourceCount() ? FDataSourceList[Index] : nullptr;
}

void TDA_Dataset::AddDataSource(TDA_DataSource* ADataSource) {
  if (ADataSource && std::find(FDataSourceList.begin(), FDataSourceList.end(), ADataSource) ==
                         FDataSourceList.end())
    FDataSourceList.push_back(ADataSource);
}

void TDA_Dataset::RemoveDataSource(TDA_DataSource* ADataSource) {
  auto It = std::find(FDataSourceList.begin(), FDataSourceList.end(), ADataSource);
  if (It != FDataSourceList.end()) FDataSourceList.erase(It);
}

// ---- Loading -----------------------------------------------------------------------------------

void TDA_Dataset::Loaded() {
  TDA_Statement::Loaded();
  SysOpenAfterLoad();
}

void TDA_Dataset::ReferencesSettled() {
  TDA_Statement::ReferencesSettled();
  SysOpenAfterLoad();
}

void TDA_Dataset::ReadState(TReader* Reader) {
  // An open an earlier reading stored may still wait with a connection that is not whole: the
  // form read again stores what the user wants now (closed, say), so the earlier one is
  // dropped before this reading puts its own in place.
  flag_open_after_load = false;
  TDA_Statement::ReadState(Reader);
}

void TDA_Dataset::ReferencesUnresolved() {
  TDA_Statement::ReferencesUnresolved();
  // The stored open was for settings this reading did not give the dataset whole: it is
  // dropped, not left for its connection's connect or a later reading's Loaded to run.
  flag_open_after_load = false;
}

void TDA_Dataset::SysOpenAfterLoad() {
  if (!flag_open_after_load) return;
  // Not on half the stored settings (a reference still waits or resolved to nothing), nor
  // before the Loaded of its connection or transaction (later in the same stream: the
  // transaction does not start while it loads). The open stays pending; the reader starts it
  // once every component of the stream has loaded, or once the last waiting reference is set.
  if (ComponentState().Contains(csFixups)) return;
  for (const TComponent* C : {static_cast<const TComponent*>(GetConnection()),
                              static_cast<const TComponent*>(GetTransaction())})
    if (C && C->ComponentState().Contains(csLoading)) return;
  // Nor on a connection that is not whole: opening would attach it on the settings it has. While
  // a reference of the connection is pending the open waits with it; one that came to nothing
  // drops the open, as the connection's own stored connect is dropped.
  if (TDA_Connection* Cn = GetConnection(); Cn && !Cn->Connected()) {
    if (Cn->SettingsLacking()) {
      flag_open_after_load = false;
      return;
    }
    if (Cn->ComponentState().Contains(csFixups)) return;
  }
  try {
    if (!Active()) {
      SetActive(true);
      flag_open_after_load = !Active();
    }
  } catch (Exception& E) {
    // Reported once: the reader's later call after loading does not try it again.
    flag_open_after_load = false;
    HandleDropped(E);
  }
}

// ---- Transaction events ------------------------------------------------------------------------

void TDA_Dataset::ProcessTransactionEvent(TDA_TransactionLink* Link,
                                          TDA_TransactionEventType Event) {
  if (Link == DA_TransactionLink() && Active() && Event == tetBeforeAssignment) Close();
  TDA_Transaction* Tr = Link ? Link->DA_Transaction() : nullptr;
  // The server closes every cursor of a transaction that ends. A cursor opened again since, in
  // the transaction the end's own reads started anew (a dataset read again by its commit action),
  // is a live one: taken for closed, its handle was never closed and the next read failed on
  // "reopen an open cursor".
  if ((Event == tetAfterCommit || Event == tetAfterRollback || Event == tetAfterEnd) && Tr &&
      FCursorIsOpen == Tr && !Tr->Started()) {
    Tr->AdjustOpenCursors(-1);
    FCursorIsOpen = nullptr;
    FCursorEof = true;
    FCursorWasKilled = Tr;
    try {
      if (Active()) TDA_Statement::SysClose();
    } catch (Exception& E) {
      HandleDropped(E);
    }
  }
  TDA_Statement::ProcessTransactionEvent(Link, Event);
  switch (Event) {
    case tetAfterCommitRetaining:
    case tetAfterSavePoint:
    case tetAfterRollbackRetaining:
    case tetAfterLosePoint:
    case tetAfterEnd:
      if (FIsRowLocked && FIsRowLocked == Tr) {
        Tr->AdjustPessimisticLockCount(-1);
        FIsRowLocked = nullptr;
      }
      break;
    default: break;
  }
}
