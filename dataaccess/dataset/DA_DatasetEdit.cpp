// Editing, posting and cancelling: the capability tests, the public operations and the state
// transitions behind them, the required-column check and the delete confirmation. The row writes
// themselves go through UpdateOperation (DA_DatasetUpdate.cpp) and the update SQL.
//
// A new row (DoNewRecord) is filled in order: SysGetDefaultValues (the program's defaults, else the
// column's server default), SysMasterDataUpdate, SysGetGeneratorValues, SysGetServerDefaults(false)
// with GetServerDefaults, then OnNewRecord; a failure cancels the insert.
//
// Capabilities, Edit/Append/Insert/Delete/Post/ PostRetaining/Cancel and the Sys steps behind them.
// Append raises when the user aborted the fetch to the last row (the caller's next field write must
// not edit the last fetched row).
//
// SysPost cancels an unchanged row also while the connection disconnects or drops. SysUpdateState
// (DA_Dataset.cpp) returns to search mode after a cancelled insert or a close of a dataset that was
// searching (a refused return rests prepared and the refusal goes on), and always ends with
// SysClearLock (a pessimistic lock that was the transaction's only change is given back by a lose
// point). SysAfterPosted reads the key dataset's row again when it
// shows a row of the same table (an alias on either side mapped back to its relation); it is the
// last after-post step (ProcessAfterPost), so it also runs after a post that failed once its DML
// had run, before the error is raised again.
// Cancelling a post-retained new row deletes it on the server and takes it out of the buffer (the
// buffered dataset counts such a row by its insert state until its last post, not at the retaining
// post). A new master row is not cancelled while detail rows posted under it (FPostedDetailRows:
// each detail row counted once at its first write, less their deletes and cancelled written-ahead
// rows) exist: "Cannot cancel the new Row: ...", so that no row the user saw saved is left
// pointing at nothing; a rollback goes on, and a freed dataset posts such a row as Close does
// (SysClose). A cancelled new master row takes its cached details' rows along.
// InvalidateCurBuffer (DA_DatasetUpdate.cpp) also zeroes the node's cached server record
// (CurRecLoadedGEN, CurRecLoadedTickCount), so after a failed write the update-error dialog
// reads the server again. TDA_BDataset::SetPessimisticLocking refuses to switch on while
// CachedUpdates is on ("PessimisticLocking and CachedUpdates are incompatible.") and passes the
// value to the fields and buffer cursors. The four Prevent setters store a changed value and call
// SysStateChanged, as SetReadOnly does (SetPreventFlag). A "BLOB not found" write error is retried
// when HandleMissingBlob can mend the row: a loaded, unchanged blob the server cannot describe
// (GetBlobInfo false or raising) is written again from memory as a new blob
// (PostBlobBuffers(true)); a changed or unloaded one marks the row node
// rfNeedServerSync+rfBlobMissing so it is read again, once (a node already marked rfBlobMissing
// gets no further retry). A NULL blob column refers to no blob and is skipped. A write into the
// field row of a resting dataset (SysBeforeFieldDataChange, reached through the row's before-modify
// hook after the column kept the written value aside) starts SysEdit, or SysInsert when there is no
// current row; an inactive or read-only dataset (ReadOnly, or the read-only transaction for
// updates, else the transaction) and a read-only column refuse it and the value stays.
// GetColumnIsReadOnly answers by state: with own DML of the state's kind (UPDATE while browsing or
// editing, INSERT while prepared or inserting) a column is read-only unless the prepared statement
// has a parameter of its field name or it carries MODIFIABLE; OnUpdateRecord leaves every column
// writable; inactive, searching and deleting make every column read-only. GetControlIsReadOnly adds
// the columns' Prevent switches of the state (and, outside search mode, the column's ReadOnly). The
// binding cursors ask their dataset for both answers. A change of FieldsReadOnly unprepares the
// update SQL's statements. SysEdit copies the master link values (SysMasterDataUpdate) as the post
// does. Announced rows reach DoDMLCacheReceiveItem: OnDMLCacheReceivedItem, else
// DefaultDMLCacheReceivedItem (the buffered dataset invalidates, inserts or drops the row). Each
// DML statement keeps its sync flags (TDA_UpdateSyncFlags: must re-read, must return the row, some
// written column not returned; from the generated text, or for own DML from its parameters and
// RETURNING columns), which TDA_BDataset::SysNeedsResync reads with RowReturned; a returned column
// of another type, length or subtype than the dataset column, or of another buffer size, raises
// "Invalid column types …" / "Invalid buffer length in UpdateSQL output". Changing an update mode
// while prepared passes the modes to the fields cursor (SysUpdateModeChanged); a live dataset
// switched to a positioned edit gives that cursor's prepared text FOR UPDATE and prepares it on the
// server again at its next use (TDA_BindingCursor::RequireForUpdate; its columns stay).
//
// Master inserts (DA_DatasetEdit.cpp, DoNewRecord): a new detail row takes its master's link
// values, a post copies them again (a new master row is post-retained first), inserting a master
// posts the details' pending changes, deleting it or cancelling its insert cancels inserting
// details.
#include <atomic>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "DA_ComponentSession.h"
#include "DA_Dataset.h"
#include "DA_ColumnText.h"
#include "DA_Connection.h"
#include "DA_Handlers.h"
#include "DA_KeyLinks.h"
#include "DA_Parse.h"
#include "DA_DatasetConsts.h"
#include "DA_FilterExpressions.h"
#include "DA_ToldNotes.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "DA_UtilsTicks.h"
#include "Guards.h"

// ---- Capabilities -----------------------------------------------------------------------------

namespace {
bool CurrentRowExists(TDA_Dataset* D) { return D->Fields()->RowState() != rsNone; }
}  // namespace

bool TDA_Dataset::GetCanModify() {
  if (!Prepared() || GetReadOnly()) return false;
  if (FPreventEditing && FPreventInserting && FPreventDeleting) return false;
  if (FState == dssEdit || FState == dssInsert) return true;
  return CurrentRowExists(this) ? GetCanEdit() : GetCanInsert();
}

bool TDA_Dataset::GetCanEdit() {
  bool R = Prepared() && !GetReadOnly() && !FPreventEditing && GetIsSelectSQL() &&
           CurrentRowExists(this) && FState != dssInsert;
  if (R && !IsUsingManualDML(ukiModify)) {
    R = FRequestLive;
    if (R) R = SearchedEdits() ? GetCanDoSearchedSQL() : GetCanDoPositionedSQL();
  }
  if (R && FOnGetCanModify) FOnGetCanModify(this, cmEdit, R);
  return R;
}

bool TDA_Dataset::GetCanInsert() {
  bool R = Prepared() && !GetReadOnly() && !FPreventInserting && GetIsSelectSQL();
  if (R)
    if (TDA_Dataset* M = GetMasterSource())
      R = M->Fields()->RowState() != rsNone && M->State() != dssDelete;
  // The one relation of a FROM that names no table (a selectable procedure, a derived table)
  // takes no row: its name came back as the key relation, Edit over an empty result started an
  // insert, and the post failed on the server with the relation unknown. A key relation the
  // program named is its own choice.
  if (R && !IsUsingManualDML(ukiInsert))
    R = !GetSysKeyRelation().empty() && !(Trim(KeyRelation()).empty() && GetSQLIsSelectProc());
  if (R && FOnGetCanModify) FOnGetCanModify(this, cmInsert, R);
  return R;
}

bool TDA_Dataset::GetCanDelete() {
  bool R = Prepared() && !GetReadOnly() && !FPreventDeleting && GetIsSelectSQL() &&
           FState != dssInsert && CurrentRowExists(this);
  if (R && !IsUsingManualDML(ukiDelete)) {
    R = FRequestLive && !GetSysKeyRelation().empty();
    if (R) R = SearchedDeletes() ? GetCanDoSearchedSQL() : GetCanDoPositionedSQL();
  }
  if (R && FOnGetCanModify) FOnGetCanModify(this, cmDelete, R);
  return R;
}

// ---- Public operations ------------------------------------------------------------------------

void TDA_Dataset::Edit() {
  if (!Prepared()) Prepare();
  if (!CurrentRowExists(this) && GetCanInsert()) {
    SysInsert();
    return;
  }
  if (!GetCanEdit()) {
    SysStateChanged();
    throw EDA_DatasetError(this, E_CannotEditRow);
  }
  SysEdit();
}

void TDA_Dataset::Append() {
  if (!Prepared()) Prepare();
  if (!GetCanInsert()) {
    SysStateChanged();
    throw EDA_DatasetError(this, E_CannotInsertRow);
  }
  const Integer Gen = FFetchingAbortedGen;
  FFetchingAborted = false;
  if (!GetUnidirectional()) {
    Last();
    if (Gen == FFetchingAbortedGen) SetRowNum(GetEofRowNum());
  }
  // A fetch the user stopped ends here: no new row, and the caller is told, so that its next
  // field write cannot land on the last fetched row as an edit.
  if (Gen != FFetchingAbortedGen) {
    SysStateChanged();
    throw EDA_DatasetError(this, E_AppendAborted);
  }
  TRestore<bool> Appending(FAppending, true);
  SysInsert();
}

void TDA_Dataset::Insert() {
  if (!Prepared()) Prepare();
  if (!GetCanInsert()) {
    SysStateChanged();
    throw EDA_DatasetError(this, E_CannotInsertRow);
  }
  SysInsert();
}

void TDA_Dataset::Delete() {
  if (!GetCanDelete()) {
    SysStateChanged();
    throw EDA_DatasetError(this, E_CannotDeleteRow);
  }
  SysDelete();
}

// A consumer may free the dataset on the data change a post or a cancel tells (SysPost,
// SysCancel): the step then ends no busy period of it, which ended with it as it left the
// session, and puts nothing back.
void TDA_Dataset::Post() {
  if (!GetNeedToPost() && FState != dssSearch) {
    SysStateChanged();
    throw EDA_DatasetError(this, E_CannotPostRow);
  }
  BeginBusy(false);
  const TToldNote<TDA_Dataset> Told(this);
  auto Done = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EndBusy();
  });
  SysPost(false, false);
}

void TDA_Dataset::PostRetaining() {
  if (!GetNeedToPost() && FState != dssSearch) return;
  BeginBusy(false);
  const TToldNote<TDA_Dataset> Told(this);  // as for Post
  auto Done = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EndBusy();
  });
  SysPost(false, true);
}

void TDA_Dataset::Cancel() {
  if (!GetNeedToPost() && FState != dssSearch) {
    SysStateChanged();
    throw EDA_DatasetError(this, E_CannotCancelRow);
  }
  BeginBusy(false);
  const TToldNote<TDA_Dataset> Told(this);  // as for Post
  auto Done = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EndBusy();
  });
  const bool WasAsked = std::exchange(FCancelAsked, true);
  auto Asked = OnScopeExit([this, &Told, WasAsked] {
    if (!Told.Freed()) FCancelAsked = WasAsked;
  });
  SysCancel();
}

// ---- State transitions ------------------------------------------------------------------------

void TDA_Dataset::SysEdit() {
  if (!GetCanEdit() || FState == dssEdit || FState == dssInsert) return;
  SysBeforeEdit();
  SysPost(false, false);
  TDA_UpdateAction Action = uacApplied;
  UpdateOperation(ukiLock, Action, [this] { SysLockRow(); }, FOnEditError);
  auto Undo = OnScopeFailure([this] { SysCancel(); });
  SetState(dssEdit);
  // A detail row follows its master's link values from the start of the edit.
  SysMasterDataUpdate();
  SysAfterEdit();
}

bool TDA_Dataset::SysLockRow() {
  if (!FPessimisticLocking || FCachedUpdates || FIsRowLocked) return true;
  TDA_Transaction* Tr = CheckTransaction(false, tmUnknownWrite, true);
  if (Tr && (Tr->LockWait() || Tr->ServerAutoCommit()))
    throw EDA_DatasetError(this, E_PessimisticLockWait);
  SysUpdateKeyData(false);
  if (!SysLockCursorRow())
    throw EDA_DatasetError(this, u"[" + Name() + u"] " + String(E_RecordLockedByOther));
  if (!FIsRowLocked && Tr) {
    FIsRowLocked = Tr;
    Tr->AdjustPessimisticLockCount(1);
  }
  return true;
}

void TDA_Dataset::SysInsertRow() {
  if (GetUnidirectional()) SysClose();
}

// A consumer may free the dataset on a data change the insert tells: that of the post of the
// row being left, that of the new row, or the one the buffered dataset tells after AfterInsert.
// The insert then stops there and touches nothing of it. The new row's data change comes from
// the fields row as its update ends, and the row still works on itself after telling it: it is
// held back until the row is through (controls held over the end of its update) and told as
// they are let go, where a freed dataset is noticed.
void TDA_Dataset::SysInsert() {
  if (!GetCanInsert() || FIsInsertPending) return;
  SysBeforeInsert();
  const TToldNote<TDA_Dataset> Told(this);
  const bool WasPending = std::exchange(FIsInsertPending, true);
  auto Pending = OnScopeExit([this, &Told, WasPending] {
    if (!Told.Freed()) FIsInsertPending = WasPending;
  });
  FWasSearching = FState == dssSearch || (Active() && FWasSearching);
  SysPost(false, false);
  if (Told.Freed()) return;
  // The details' pending rows belong to the row being left: they are written first.
  MasterToChildAction(mcaPost);
  auto Undo = OnScopeFailure([this] { SysCancel(); });
  TDA_Row* F = Fields();
  F->BeginUpdate();
  {
    bool Held = false;
    auto Enable = OnScopeExit([this, &Held] {
      if (Held) EnableControls();
    });
    auto End = OnScopeExitReporting(this, [F] { F->EndUpdate(true); });
    SysInsertRow();
    F->ClearBuffers(rsUnmodified);
    SetState(dssInsert);
    DoNewRecord();
    F->RefreshBuffers(false, false, true);
    DisableControls();
    Held = true;
  }
  if (Told.Freed()) return;
  SysAfterInsert();
}

// A consumer may free the dataset on a data change the delete tells (the cancel of the edit it
// leaves, the post that writes it): the delete then stops there and touches nothing of it.
void TDA_Dataset::SysDelete() {
  if (!GetCanDelete()) return;
  SysBeforeDelete();
  const TToldNote<TDA_Dataset> Told(this);
  SysCancel();
  if (Told.Freed()) return;
  MasterToChildAction(mcaCancelInsert);
  SetState(dssDelete);
  if (FAutoPostDelete) {
    {
      // The server took the delete and a later step failed (the details' cached rows that go
      // with the row): the row is gone, and the after-delete event hears of it as of any
      // written delete while the failure goes on to the caller. Skipped, a program that keeps
      // totals or a log in that event missed a delete the server holds.
      auto Written = OnScopeFailure([this] {
        if (FWasPostSuccessful > 0) SysAfterDelete();
      });
      auto Undo = OnScopeFailure([this] { SysUpdateState(); });
      Post();
    }
    if (Told.Freed()) return;
    SysAfterDelete();
  } else {
    auto Undo = OnScopeFailure([this] { SysCancel(); });
    SysAfterDelete();
  }
}

// ---- Post ---------------------------------------------------------------------------------------

void TDA_Dataset::SysPost(bool CancelUnmodified, bool IsRetaining) {
  if (FState == dssSearch) {
    // Posting in search mode applies the criteria and opens the dataset.
    SysPostSearch(true);
    return;
  }
  if (!GetNeedToPost()) return;
  if (FIsPostingLevel > 0 && !(IsRetaining && FIsPostRetainingLevel == 0)) return;
  if (FIsPostingLevel == 0) FWasPostSuccessful = 0;
  // A consumer may free the dataset on the data change told as the controls are let go at the
  // end (or by the cancel of a row nobody changed): the post then puts no level back.
  const TToldNote<TDA_Dataset> Told(this);
  const Integer WasLevel = FIsPostingLevel, WasRLevel = FIsPostRetainingLevel;
  ++FIsPostingLevel;
  if (IsRetaining) ++FIsPostRetainingLevel;
  auto Levels = OnScopeExit([this, &Told, WasLevel, WasRLevel] {
    if (Told.Freed()) return;
    FIsPostingLevel = WasLevel;
    FIsPostRetainingLevel = WasRLevel;
  });
  const bool Editing = FState == dssEdit || FState == dssInsert;
  if (Editing) ProcessLinkEvent(setFieldsUpdateData, 0);
  DisableControls();
  auto Enable = OnScopeExit([this, &Told] {
    if (!Told.Freed()) EnableControls();
  });
  // A detail row carries its master's link values (a new master row is post-retained first).
  if (Editing) SysMasterDataUpdate();
  // A connection on its way out posts nothing nobody changed either: the row is left as is.
  TDA_Connection* Cn = DA_Connection();
  const bool Leaving = Cn && (Cn->ConnectionStatus() == csDisconnectPending ||
                              Cn->ConnectionStatus() == csDropPending);
  if ((CancelUnmodified || Leaving) && !IsRetaining && Editing && !GetModified()) {
    SysCancel();
    return;
  }
  SysBeforePost();
  if (Editing && FCheckRequired) CheckRequiredFields();
  // The key posted is kept, and every detail row under the row follows it before it is
  // written: a detail that refused its walk to the key (every post, or its open) is walked
  // again here, and refusing again fails this post with its error, nothing written, the row
  // still in edit. Written as it was, the key left the detail's rows (some or all) under a key
  // no master row has.
  if (Editing) DetailsFollowOwedKey();
  if (!IsRetaining) ProcessLinkEvent(setCheckBrowseMode, 0);
  FPostedState = FState;
  FPostToServerTran = nullptr;
  FPostToServerSeq = 0;
  TDA_Transaction* PostTran = nullptr;
  Int64 PostSeq = 0;
  {
    auto Failed = OnScopeFailure([&] {
      PostTran = FPostToServerTran;
      PostSeq = FPostToServerSeq;
      FPostToServerTran = nullptr;
      FPostToServerSeq = 0;
      // The DML ran on the server: the row is written, so the dataset leaves its editing state.
      if (PostTran) ProcessAfterPost(IsRetaining, PostTran, PostSeq);
    });
    SysExecPost();
  }
  PostTran = FPostToServerTran;
  PostSeq = FPostToServerSeq;
  FPostToServerTran = nullptr;
  FPostToServerSeq = 0;
  if (Fields()->ColumnCount() > Fields()->SysColumnCount() && FPostedState != dssDelete)
    CalculateFields();
  ProcessAfterPost(IsRetaining, PostTran, PostSeq);
}

// The after-post steps: also after a post that failed once its DML had run on the server, so
// that the dataset leaves its editing state with the row written, as after a successful one.
void TDA_Dataset::ProcessAfterPost(bool IsRetaining, TDA_Transaction* PostTran, Int64 PostSeq) {
  NotePostUnderNewMaster();
  auto Activate = OnScopeExitReporting(this, [this, PostTran, PostSeq] {
    if (PostTran && PostTran->ActivateSequence() == PostSeq && FIsPostingLevel <= 1)
      PostTran->Activate();
  });
  {
    auto Finish = OnScopeExitReporting(this, [this, IsRetaining] {
      FHasPostRetained = IsRetaining;
      if (!IsRetaining) FPostedDetailRows = 0;
      if (IsRetaining) Fields()->SetRowState(rsModified);
      if (!FCachedUpdates) {
        if (FPostedState == dssEdit) FDatasetFlags.Include(dsfEditWasPosted);
        if (FPostedState == dssInsert) FDatasetFlags.Include(dsfInsertWasPosted);
        if (FPostedState == dssDelete) FDatasetFlags.Include(dsfDeleteWasPosted);
      }
      SysAfterPost();
    });
    if (!IsRetaining) SysUpdateState();
    SysUpdateKeyLinksData();
  }
  Activate.Run();
  // Only when every step before it went through (an exception leaves before it).
  SysAfterPosted();
}

void TDA_Dataset::NotePostUnderNewMaster() {
  // A row written under a new master row that was written ahead for it (post-retained): the
  // master's cancel would take the row it refers to away from under it. Each detail row counts
  // once, at its first write: a row written ahead itself and then posted is one row (counted
  // twice, the master's cancel would be refused with no detail row on the server). A detail row
  // deleted again, or written ahead and cancelled (SysCancel), is counted off.
  if (FPostedState == dssDelete)
    CountDetailRowUnderNewMaster(-1);
  else if (FPostedState == dssInsert && !FHasPostRetained)
    CountDetailRowUnderNewMaster(1);
}

void TDA_Dataset::CountDetailRowUnderNewMaster(Integer Delta) {
  // Cached rows reach the server only with the master row's apply.
  TDA_Dataset* M = GetMasterSource();
  if (FCachedUpdates || !M || M->FState != dssInsert || !M->FHasPostRetained) return;
  M->FPostedDetailRows = std::max<Integer>(M->FPostedDetailRows + Delta, 0);
}

void TDA_Dataset::SysAfterPosted() {
  // A key dataset showing a row of the table just written shows it again as written. The
  // tables are compared, not the names the two datasets use for them: the key relation is named
  // by its alias where FROM gives it one, so the same table under two aliases (or under an alias
  // and its own name) is one table, and two tables under the same alias are two.
  TDA_Dataset* K = GetKeySource();
  if (K && K->GetIsBDataset() && !K->GetNeedToPost()) {
    const String Rel = GetSysKeyRelationUnaliased();
    if (!Rel.empty() && CompareLinkIdentifier(Rel, K->GetSysKeyRelationUnaliased()) == 0)
      K->InvalidateRowNum(K->GetRowNum());
  }
  DoAfterPosted();
}

void TDA_Dataset::SysExecPost() {
  TDA_UpdateAction Action = uacApplied;
  switch (FState) {
    case dssEdit:
      UpdateOperation(ukiModify, Action, [this] { SysPostEditedRow(); }, FOnPostError);
      break;
    case dssInsert:
      if (FHasPostRetained)
        UpdateOperation(ukiInsert, Action, [this] { SysPostEditedRow(); }, FOnPostError);
      else
        UpdateOperation(ukiInsert, Action, [this] { SysPostInsertedRow(); }, FOnPostError);
      break;
    case dssDelete: {
      if (!DoConfirmDelete()) Abort();
      // A detail row being inserted under this row cannot outlive it (the delete may have
      // waited for its post while a detail started one).
      MasterToChildAction(mcaCancelInsert);
      // The details' cached rows under the row go with it once the server has taken the
      // delete, while the row is still current (the link values still name it): a delete the
      // server refuses (a foreign key over detail rows still standing under the row there)
      // leaves the row, and so must it leave the rows cached under it. Taken before the write,
      // as a cached delete takes them (TDA_MasterDataLink::CheckBrowseMode), they were lost
      // with the row still there. Only the write runs under the delete's error handler: a
      // failure of the walk (or of taking the row out of the buffer) comes once the delete
      // counts as written, and handed to that handler a retry would delete the row again.
      bool Written = false;
      UpdateOperation(
          ukiDelete, Action,
          [this, &Written] { Written = SysWriteDeletedRow(); },
          FOnDeleteError);
      // The row leaves the buffer whatever the walk does. A delete the program's own
      // OnUpdateRecord handler wrote leaves the row current: its details' rows go as well.
      auto Remove = OnScopeExit([this, Written] {
        if (Written) SysRemoveCursorRow(ukiDelete);
      });
      if (Written || Action == uacApplied) DropDetailsCachedRows();
      break;
    }
    default: break;
  }
}

namespace {
// The common steps of an edited and an inserted row's write.
template <class TWrite>
void PostRow(TDA_Dataset* D, TDA_Row* F, TWrite Write, const std::function<void()>& Remove) {
  // A blob or array column selected twice: the copy typed last gives its contents to the others
  // before the contents are written to the server (the write binds the first copy's new ID). A
  // cached row's copies were joined when it was posted (TDA_BDataset::SysExecPost); at its apply
  // the columns' write order is that of another row.
  if (D->UpdateSQL() && !D->GetCachedUpdates()) D->UpdateSQL()->JoinRepeatedColumns(true);
  F->PostBlobBuffers(false);
  bool Ok = false;
  {
    auto Undo = OnScopeFailure([F] { F->AfterPostBuffers(false); });
    Ok = Write();
  }
  if (Ok) {
    F->AfterPostBuffers(true);
    F->RefreshBuffers(false, false, true);
  } else {
    Remove();
  }
}
}  // namespace

void TDA_Dataset::SysPostEditedRow() {
  SysUpdateKeyData(false);
  PostRow(this, Fields(), [this] { return SysEditCursorRow(); },
          [this] { SysRemoveCursorRow(ukiModify); });
}

void TDA_Dataset::SysPostInsertedRow() {
  SysUpdateKeyData(false);
  PostRow(this, Fields(), [this] { return SysInsertCursorRow(); },
          [this] { SysRemoveCursorRow(ukiInsert); });
}

bool TDA_Dataset::SysWriteDeletedRow() {
  Fields()->CancelBuffers(true);
  SysUpdateKeyData(false);
  return SysDeleteCursorRow();
}

void TDA_Dataset::SysPostDeletedRow() {
  if (SysWriteDeletedRow()) SysRemoveCursorRow(ukiDelete);
}

void TDA_Dataset::SysRemoveCursorRow(TDA_UpdateKind Kind) {
  (void)Kind;
  if (GetUnidirectional()) Fields()->ClearBuffers(rsNone);
}

// ---- Cancel -------------------------------------------------------------------------------------

void TDA_Dataset::SysCancel() {
  if (FState == dssSearch) {
    SysCancelSearch();
    return;
  }
  if (!GetNeedToPost() || FIsCancelling) return;
  // A new row written ahead for its details, with detail rows posted under it: cancelling it
  // would delete it on the server and leave those rows, which the user saw saved, pointing at
  // nothing. It is refused; the user posts the row or deletes the detail rows first. A rollback
  // takes the details' rows too, and goes on. A dataset on its way out posts such a row rather
  // than cancelling it (SysClose); one that gets here all the same is refused too, since its
  // delete would leave the detail rows to be committed without their master.
  // A cached new row never reached the server, but a detail that writes straight to it has
  // written its rows under the row's key all the same, and so has a cached detail that applied
  // its rows: refused alike (not on the way out, where the cache is let go).
  if (FState == dssInsert && ((FHasPostRetained && FPostedDetailRows > 0) ||
                              (!IsDestroying() && DetailRowsPostedUnderCurrentRow()))) {
    TDA_Transaction* Tr = CheckTransaction(false, tmUnknownWrite, false);
    const TDA_TransactionState TS = Tr ? Tr->TransactionState() : tsNone;
    if (TS != tsRollbackRetainingPending && TS != tsRollbackPending &&
        TS != tsRollbackRefreshPending) {
      SysStateChanged();
      throw EDA_DatasetError(this, E_CannotCancelWithPostedDetails);
    }
  }
  // A consumer may free the dataset on the data change the cancel tells: the cancel then stops
  // and touches nothing of it. The fields row tells it as it takes its values back and still
  // works on itself after, as the buffered dataset's steps around it do; and heard while the
  // dataset still edits or inserts, a consumer freeing it there made its close post the row
  // being cancelled (the cancel under way refuses the close's cancel). The changes are held
  // back over the row's steps and the return to rest (controls held) and told once the
  // dataset rests, before the after-cancel step, where a freed dataset is noticed.
  const TToldNote<TDA_Dataset> Told(this);
  FIsCancelling = true;
  auto Cancelling = OnScopeExit([this, &Told] {
    if (!Told.Freed()) FIsCancelling = false;
  });
  SysBeforeCancel();
  FCancelledState = FState;
  const bool Editing = FState == dssEdit || FState == dssInsert;
  DisableControls();
  auto EnableOnFailure = OnScopeFailure([this] { EnableControls(); });
  switch (FState) {
    case dssEdit: {
      // The details' cached rows followed the key this edit gave the row (SysMDChange); the
      // cancel gives the row its key again, and they follow it back. Left under the key that
      // went (also one the server refused), they were out of sight under every master row and
      // applied under none. The details are held still while the row's values go back, so that
      // they still hold those rows when they are told the key.
      const TDetailLinkValues Links = DetailLinkValues();
      if (Links.empty()) {
        SysCancelEditedRow();
        DetailsFollowOwedKey();
        break;
      }
      DisableControls();
      auto Enable = OnScopeExit([this] { EnableControls(); });
      SysCancelEditedRow();
      DetailsFollowLinkValues(Links);
      // A detail whose walk back was refused by an earlier cancel owes the row's key still: the
      // row already holds it again, so no link value changes, and its rows left under the key
      // that went are walked back from there.
      DetailsFollowOwedKey();
      break;
    }
    case dssInsert:
      // Details inserting under this new row go with it, and so do the rows they posted into
      // their caches: applied later, those would refer to a master row that never reached the
      // server (an orphan, or with a foreign key an apply that fails every time). Reverting a
      // cached new row does the same (RevertRecord).
      MasterToChildAction(mcaCancelInsert);
      DropDetailsCachedRows();
      // A row already written by a post-retaining is deleted on the server, and then leaves
      // the buffer as any cancelled new row does: kept there it would be listed, counted and
      // found, and fail every write, while the server holds nothing.
      if (FHasPostRetained) {
        SysDeleteCursorRow();
        // Gone from the server again: it no longer stands under a new master row.
        CountDetailRowUnderNewMaster(-1);
      }
      SysCancelInsertedRow();
      break;
    case dssDelete: SysCancelDeletedRow(); break;
    default: break;
  }
  // The key a detail owed was this edit's (FollowOwedKey) and goes with it once the cancel is
  // through (refused on the way back, the row is still in edit and the key still owed): kept, a
  // later post of another master row would carry the rows left under this row's key there.
  if (Editing) DetailsDropOwedKey();
  auto Finish = OnScopeExitReporting(this, [this, &Told] {
    if (Told.Freed()) return;
    FHasPostRetained = false;
    FPostedDetailRows = 0;
    FIsCancelling = false;
    SysAfterCancel();
  });
  // Let go before the after-cancel step (Finish), also when the return to rest fails. The
  // changes held back are told here, the row already cancelled: a handler raising on them (an
  // after-scroll refusing the row the dataset came back to) is reported through the session, as
  // when the current row is adjusted, and the cancel ends in browse; raised, it told the caller
  // the cancel had failed while the row was gone.
  EnableOnFailure.Dismiss();
  auto Enable = OnScopeExit([this, &Told] {
    try {
      EnableControls();
    } catch (Exception& E) {
      // A consumer that freed the dataset before it raised: nothing of it is touched, the
      // error reaches the caller.
      if (Told.Freed()) throw;
      HandleDropped(E);
    }
  });
  SysUpdateState();
}

TDA_Dataset::TDetailLinkValues TDA_Dataset::DetailLinkValues() {
  TDetailLinkValues R;
  if (!CheckSession(false)) return R;
  for (TDA_Dataset* D : DetailDatasets())
    // A detail closed with cached changes keeps them under the row as an open one does: they
    // follow the row's key back too. So do the rows it applied while the transaction stays
    // open: they followed the key as changes since their apply, and asked by pending changes
    // alone, a detail closed after such an apply was passed by, and its next apply wrote them
    // back under the key the row no longer has.
    if (D->GetCachedUpdates() && (D->Active() || D->HoldsCachedRows())) {
      D->CheckMasterLinksMaps();
      std::vector<Variant> Values;
      for (TDA_Column* Col : D->FMasterLinksFieldsMap)
        Values.push_back(Col ? Col->GetAsVariant() : Variant());
      R.emplace_back(D, std::move(Values));
    }
  return R;
}

void TDA_Dataset::DetailsFollowLinkValues(const TDetailLinkValues& Before) {
  for (auto& [D, Values] : Before) {
    // An earlier detail's walk runs the application's code, which may free or move another.
    if (!StillDetail(D)) continue;
    for (std::size_t i = 0; i < Values.size() && i < D->FMasterLinksFieldsMap.size(); ++i)
      if (TDA_Column* Col = D->FMasterLinksFieldsMap[i]; 
          Col && !SameLinkValue(Col->GetAsVariant(), Values[i]))
        D->SynchronizeCachedUpdates(scuMasterDataChanged, Col);
  }
}

void TDA_Dataset::DetailsDropOwedKey() {
  if (!CheckSession(false)) return;
  for (TDA_Dataset* D : DetailDatasets()) D->DropOwedKey();
}

namespace {
// Datasets owing their master's key, in every session: while none does, a master's post (done
// for every row of a cached master, where looking through the session's datasets cost about a
// third of the post) has no detail to look for.
std::atomic<Integer> GOwingKey{0};
}  // namespace

void TDA_Dataset::DropOwedKey() {
  if (FFollowOwed) GOwingKey.fetch_sub(1, std::memory_order_relaxed);
  FFollowOwed = false;
  FFollowOwedFrom.clear();
}

void TDA_Dataset::NoteOwedKey(const std::vector<Variant>& K) {
  if (!FFollowOwed) GOwingKey.fetch_add(1, std::memory_order_relaxed);
  FFollowOwed = true;
  const bool Known =
      std::any_of(FFollowOwedFrom.begin(), FFollowOwedFrom.end(), [&](const auto& O) {
        if (O.size() != K.size()) return false;
        for (std::size_t i = 0; i < K.size(); ++i)
          if (!SameLinkValue(O[i], K[i])) return false;
        return true;
      });
  if (!Known) FFollowOwedFrom.push_back(K);
}

void TDA_Dataset::DetailsFollowOwedKey() {
  // A column change held back while the program held the controls still (or made by its
  // before-post handler, the post holding them) has not reached the details either.
  if ((GOwingKey.load(std::memory_order_relaxed) == 0 && !FWasDataChange) || !CheckSession(false))
    return;
  // A detail whose walk was refused stopped the news of the key edit there: the details to be
  // told after it never heard of it, their link values still at the key that went, their
  // rows under it; so did controls held still while the key changed. Passed by here, the row was written under its new key while their rows
  // stayed under the old one, out of sight and written under a key no master row has. They are
  // walked too, as a cancel walks the details it held (a cancel has walked every detail back
  // already, their link values not yet told the row's key again).
  std::vector<TDA_Dataset*> Owing, Behind;
  for (TDA_Dataset* D : DetailDatasets())
    if (D->FFollowOwed)
      Owing.push_back(D);
    else if (!FIsCancelling && D->GetCachedUpdates() && D->Prepared() &&
             (D->Active() || D->HoldsCachedRows()))
      Behind.push_back(D);
  // Each walk runs the application's code, which may free or move another detail: one owing
  // detail's open may free the next (walked after its free before).
  for (TDA_Dataset* D : Owing)
    if (StillDetail(D)) D->FollowOwedKey();
  // Behind is a detail still at the key this row had before the edit: its link values are the
  // row's old key, and the row's key is another now. One whose link values are another row's
  // (the master moved while its controls were held, and the detail was never told) holds that
  // row's rows: walked here, they were carried to this row, under a key not theirs.
  for (TDA_Dataset* D : Behind) {
    if (!StillDetail(D) || D->FFollowOwed || !D->Prepared()) continue;
    D->CheckMasterLinksMaps();
    TDA_Column* Changed = nullptr;
    bool AtOldKey = true;
    for (std::size_t i = 0;
         i < D->FMasterLinksParamsMap.size() && i < D->FMasterLinksFieldsMap.size(); ++i)
      if (TDA_Column* P = D->FMasterLinksParamsMap[i], *Col = D->FMasterLinksFieldsMap[i];
          DA_IsMapped(P) && DA_IsMapped(Col)) {
        if (!SameLinkValue(P->GetAsVariant(), Col->GetOldAsVariant())) AtOldKey = false;
        if (!Changed && !SameLinkValue(P, Col)) Changed = Col;
      }
    if (AtOldKey && Changed) D->SynchronizeCachedUpdates(scuMasterDataChanged, Changed);
  }
}

namespace {

// The text a link column holds as the server compares it: the characters stored (whatever the
// column's trimming and case show) without the trailing blanks, which the server pads the
// shorter text with (CHAR 'ab   ' and VARCHAR 'ab' are one key). OCTETS pads with zero bytes:
// its text keeps its blanks.
String ComparedLinkText(TDA_Column* C) {
  auto* T = dynamic_cast<TDA_ColumnText*>(C);
  String S = T ? T->GetHeldText() : C->GetAsString();
  if (C->GetNativeCharID() != DA_CHARSET_OCTETS)
    while (!S.empty() && S.back() == u' ') S.pop_back();
  return S;
}

// Whether two texts that differ may still be one key under a letter-blind rule: alike but for
// the case of their letters, or also for a letter against an accented one in the same place.
// Other differences (another letter, a digit, another length) make another key.
bool AlikeButForLetters(const String& A, const String& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i) {
    const Char a = A[i], b = B[i];
    if (a == b || AnsiUpCase(a) == AnsiUpCase(b)) continue;
    if (IsCharAlpha(a) && IsCharAlpha(b) && (a > 0x7F || b > 0x7F)) continue;
    return false;
  }
  return true;
}

// Whether the server compares two texts that differ as equal under column C's collation. The
// set's own collation compares the characters as they are. A named one is asked of the server,
// as the filter in memory asks it (the collation judge, on C's statement and transaction): a
// collation's name does not tell its rule (one created case-blind may be called anything, and a
// "_CI" in a name is no promise), nor does an accent-blind rule take any two accented letters
// alike, only the accents of one letter. Where the server cannot be asked (no connection, a
// name that is not a plain one, a set the question cannot be written in) no rule is guessed from the name: texts
// alike but for case or accents are taken as one key, so that a row the server listed under a
// master row stays where it stands until the next read, rather than leaving it unseen.
bool MayCollateAlike(TDA_Column* C, const String& A, const String& B) {
  if (C->GetNativeCollateID() <= 0) return false;
  TDA_ExpressionItems Asker;
  Integer Order = 0;
  if (Asker.AskServer(C, tqOrder, A, B, false, Char(0), Order)) return Order == 0;
  return AlikeButForLetters(A, B);
}

}  // namespace

bool TDA_Dataset::SameLinkValue(TDA_Column* A, TDA_Column* B) {
  if (A->IsNull() || B->IsNull()) return A->IsNull() == B->IsNull();
  const bool Text = A->IsText() && B->IsText();
  if ((A->SQLType() & ~1) == (B->SQLType() & ~1) && A->SQLScale() == B->SQLScale() &&
      A->SQLSubType() == B->SQLSubType() && A->DataSize() == B->DataSize()) {
    std::size_t Used = A->DataSize();
    bool Same = true;
    if ((A->SQLType() & ~1) == SQL_VARYING) {
      uint16_t La = 0, Lb = 0;
      std::memcpy(&La, A->NewColumnBuffer(), sizeof La);
      std::memcpy(&Lb, B->NewColumnBuffer(), sizeof Lb);
      Same = La == Lb;
      Used = std::min<std::size_t>(Used, sizeof La + La);
    }
    if (Same && std::memcmp(A->NewColumnBuffer(), B->NewColumnBuffer(), Used) == 0) return true;
    if (!Text) return false;
  }
  if (!Text) return SameLinkValue(A->GetAsVariant(), B->GetAsVariant());
  // Texts are one key when the server compares them equal, not only when their bytes are: a
  // detail's rows are those its WHERE finds by the column's rule, and a row taken for another
  // key at its post (by its bytes) left the list and the count under the master row the server
  // lists it under. A is the detail's side: its column's collation (the schema's) decides.
  const String X = ComparedLinkText(A), Y = ComparedLinkText(B);
  return X == Y || MayCollateAlike(A, X, Y);
}

bool TDA_Dataset::SameLinkValue(const Variant& A, const Variant& B) {
  const bool NullA = VarIsNull(A) || VarIsEmpty(A);
  const bool NullB = VarIsNull(B) || VarIsEmpty(B);
  if (NullA || NullB) return NullA == NullB;
  return GetVarSame(A, B);
}

bool TDA_Dataset::SameLinkValue(TDA_Column* C, const Variant& A, const Variant& B) {
  if (SameLinkValue(A, B)) return true;
  if (VarIsNull(A) || VarIsEmpty(A) || VarIsNull(B) || VarIsEmpty(B)) return false;
  if (!C || !C->IsText() || !VarIsStr(A) || !VarIsStr(B)) return false;
  // As the column version compares texts: a value kept apart from its column (a record's old
  // link value, a master row's) names the same master row where the server lists it there.
  String X = VarToStr(A), Y = VarToStr(B);
  if (C->GetNativeCharID() != DA_CHARSET_OCTETS) {
    while (!X.empty() && X.back() == u' ') X.pop_back();
    while (!Y.empty() && Y.back() == u' ') Y.pop_back();
  }
  return X == Y || MayCollateAlike(C, X, Y);
}

void TDA_Dataset::DropDetailsCachedRows() {
  if (!CheckSession(false)) return;
  // Opening a closed detail for its walk runs the application's code, which may free another.
  for (TDA_Dataset* D : DetailDatasets())
    if (StillDetail(D)) D->SynchronizeCachedUpdates(scuMasterDeleted, nullptr);
}

void TDA_Dataset::SysCancelEditedRow() { Fields()->CancelBuffers(false); }

void TDA_Dataset::SysCancelInsertedRow() {
  Fields()->CancelBuffers(true);
  if (GetUnidirectional()) Fields()->ClearBuffers(rsNone);
}

void TDA_Dataset::SysCancelDeletedRow() { Fields()->CancelBuffers(false); }

void TDA_Dataset::SysClearLock() {
  if (!FIsRowLocked) return;
  TDA_Transaction* Tr = CheckTransaction(false, tmUnknownWrite, false);
  if (!Tr || Tr->PostPendingCount() != 0 || Tr->TransactionState() != tsInactive) return;
  try {
    Tr->LosePoint();
  } catch (Exception&) {
    // The lock was the transaction's only change: keeping it is harmless, so the failed
    // lose-point is not reported.
    try {
      Tr->SavePoint();
    } catch (Exception& E) {
      HandleDropped(E);
    }
  }
}

// ---- Search and references ------------------------------------------------------------------------

bool IsSearchNotPosting(TDA_Dataset* ADataset) {
  if (!ADataset || ADataset->State() != dssSearch || ADataset->IsPosting()) return false;
  if (!ADataset->MasterSearch()) return true;
  TDA_Dataset* M = ADataset->GetMasterSource();
  return !M || IsSearchNotPosting(M);
}

bool TDA_Dataset::GetUnambiguousReference(String& AColName) {
  TDA_SQLStrings* Cur = CurSQL();
  TDA_StringList* Items = Cur ? Cur->GetParsedSQLInfo()->GetFieldsList() : nullptr;
  if (!Items) return false;
  for (Integer i = 0; i < Items->Count(); ++i) {
    // The parser keeps each item as a literal ('T.COL').
    const String Item = Trim(stLitCriteria(Trim(Items->Strings(i)), u'\'', true));
    const Integer Dot = getLitSafeStrPos(u".", Item, 1, true, true, false);
    if (Dot <= 0) continue;
    if (CompareLinkIdentifier(Trim(Copy(Item, Dot + 1, Length(Item))), AColName) != 0) continue;
    AColName = Copy(Item, 1, Dot) + AColName;
    return true;
  }
  return false;
}

// ---- Read-only answers and the field-write guard -------------------------------------------------

bool TDA_Dataset::GetReadOnly() {
  // Written or designed, the dataset's own setting is what is stored and shown, not the
  // transaction's answer of the moment.
  if (FReadOnly || ComponentState().Contains(csWriting) ||
      ComponentState().Contains(csDesigning))
    return FReadOnly;
  if (TDA_Transaction* T = GetTransactionForUpdates()) return T->ReadOnly();
  if (TDA_Transaction* T = DA_Transaction()) return T->ReadOnly();
  return false;
}

void TDA_Dataset::SetReadOnly(bool Value) {
  if (Value == FReadOnly) return;
  FReadOnly = Value;
  SysStateChanged();
}

void TDA_Dataset::SetPreventFlag(bool& Flag, bool Value) {
  if (Value == Flag) return;
  Flag = Value;
  SysStateChanged();
}

bool TDA_Dataset::GetColumnIsReadOnly(TDA_Column* AColumn) {
  if (!AColumn) return false;
  TDA_DatasetState S = FState;
  if (S == dssBrowse && !CurrentRowExists(this)) S = dssPrepared;
  TDA_UpdateKind Kind = ukiModify;
  switch (S) {
    case dssPrepared:
    case dssInsert: Kind = ukiInsert; break;
    case dssBrowse:
    case dssEdit: Kind = ukiModify; break;
    default: return true;
  }
  // The handler writes the row itself: what it writes is its own business.
  if (FOnUpdateRecord) return false;
  if (FUpdateSQL->SQL(Kind)->Count() == 0) return TDA_Statement::GetColumnIsReadOnly(AColumn);
  if (!Prepared()) return false;
  TDA_UpdateDSQL* D = nullptr;
  try {
    D = FUpdateSQL->GetDSQL(Kind);
  } catch (EAbort&) {
    throw;
  } catch (Exception& E) {
    // A question must not fail: the faulty text is reported, and shows again at the post.
    HandleDropped(E);
    return false;
  }
  if (!D || !D->Prepared()) return false;
  return !D->FindParam(AColumn->FieldName()) && !AColumn->GetIsAttributeSet(u"MODIFIABLE");
}

bool TDA_Dataset::GetControlIsReadOnly(TDA_Column* AColumn) {
  if (!AColumn) return false;
  bool R = true;
  switch (FState) {
    case dssPrepared:
    case dssBrowse:
      R = CurrentRowExists(this) ? AColumn->GetPreventEditing() : AColumn->GetPreventInserting();
      break;
    case dssSearch: R = AColumn->GetPreventSearching(); break;
    case dssEdit: R = AColumn->GetPreventEditing(); break;
    case dssInsert: R = AColumn->GetPreventInserting(); break;
    default: break;
  }
  if (!R && FState != dssSearch && AColumn->ReadOnly()) R = true;
  return R;
}

void TDA_Dataset::SysBeforeFieldDataChange(TDA_Row* ARow, TDA_Column* AColumn) {
  TDA_Statement::SysBeforeFieldDataChange(ARow, AColumn);
  if (!ARow || ARow->RowType() != rtField) return;
  switch (FState) {
    case dssInactive: throw EDA_DatasetError(this, E_DatasetInactive);
    case dssPrepared:
    case dssBrowse:
      if (GetReadOnly()) throw EDA_DatasetError(this, E_DatasetReadonly);
      if (AColumn && AColumn->ReadOnly() && !AColumn->Computed() && !AColumn->IsCalculated())
        throw EDA_DatasetError(this, Format(E_ColumnReadonly, {AColumn->FullFieldName()}));
      if (CurrentRowExists(this))
        SysEdit();
      else
        SysInsert();
      break;
    default: break;
  }
}

void TDA_Dataset::SysLayoutChange(TStrings* List) {
  TDA_Statement::SysLayoutChange(List);
  if (List && List == FieldsList(flkReadOnly)) {
    FUpdateSQL->SysUnprepare();
    SysStateChanged();
  }
}

// ---- Checks -------------------------------------------------------------------------------------

void TDA_Dataset::CheckRequiredFields() {
  TDA_Row* F = Fields();
  const auto AssignedOnly = [](TDA_UpdateMode M) {
    return M != umAllWhereKey && M != umAllWhereAll && M != umAllCursorPos;
  };
  // A defaulted column is left to the server only where the generated INSERT lists the
  // assigned columns alone. Under cached updates that INSERT is the apply's, made in the
  // cached-update insert mode: judged by the plain mode alone, a row the apply writes with the
  // column NULL was let into the cache, and the server refused it at every apply.
  const bool SkipDefaulted =
      FState == dssInsert && AssignedOnly(FUpdateModeInsert) &&
      (!GetCachedUpdates() || AssignedOnly(FCachedUpdatesUpdateModeInsert)) &&
      GetInsertSQL()->Count() == 0;
  for (Integer i = 0; i < F->ColumnCount(); ++i) {
    TDA_Column* C = F->Columns(i);
    if (!C->IsNull() || C->ReadOnly() || C->Computed() || !C->Required()) continue;
    if (SkipDefaulted && C->IsDefaulted()) continue;
    C->FocusControl();
    throw EDA_DatasetError(this, Format(E_FieldRequired, {C->GetDisplayName()}));
  }
}

bool TDA_Dataset::DoConfirmDelete() {
  if (FOnConfirmDelete) {
    bool Ok = true;
    FOnConfirmDelete(this, Ok);
    return Ok;
  }
  if (FConfirmDeletePrompt->Count() > 0) {
    if (!DA_ApplicationHandler) throw EDA_Error(this, E_ApplicationHandlerMissing);
    const Integer R = DA_ApplicationHandler->PromptUser(this, FConfirmDeletePrompt->Text(), 1, false);
    return R == 1 || R == 6;
  }
  return true;
}
