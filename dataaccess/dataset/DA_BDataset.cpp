// Buffered dataset: the object and its owned cursors and node list, settings passed on to the
// binding cursors, the buffer-row and current-row accessors, going to the beginning, the end
// or nowhere, bookmarks, and posting through the row buffer.
//
// The buffered dataset (DA_BDataset.h, TDA_BDataset): its rows are nodes of its own TDA_NodeList;
// each fetched row enters through SysAfterFetchCursorRow (key row filled from the key map, or a
// synthetic number without key columns; the record packed, the blob chain moved). Two binding
// cursors (DA_BindingCursor.h) read one row by key: they borrow the dataset's descriptors (fake
// handle) until a row must come from the server, then prepare, bind the BIND parameters to one
// block of the parameter buffer and copy the node's key into it; the fetch lands in the dataset's
// private fetch buffer and is merged into the node with conflict records. A re-execution is tried
// only when the server says the cursor is still open. Synthetic keys restart at 1 per open unless
// nodes kept from before still carry that numbering (then the count goes on, so a new row never
// takes over a kept node). Pending cached changes are not dropped in silence: switching cached
// updates off, freeing the dataset or a setting that unprepares it (a new SQL text, new key or
// master links, ...) raises EDA_DatasetError unless
// OnDiscardCachedUpdates lets them go; torn down with its owner it reports the loss through the swallowed-error hook.
//
// The connection's server-defaults import reads through a buffered dataset.
#include "DA_BDataset.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "DA_BDatasetConsts.h"
#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_DatasetInternal.h"
#include "DA_FilterExpressions.h"
#include "DA_InternalCursor.h"
#include "DA_NodeRecord.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "DA_Utils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

// ---- Object ------------------------------------------------------------------------------------

TDA_BDataset::TDA_BDataset(TComponent* AOwner) : TDA_Dataset(AOwner) {
  // Both cursors are owned through the component ownership and freed with the dataset.
  FBufferCursor = new TDA_BindingCursor(this);
  FBufferCursor->SetName(String(S_BufferCursorPrefix) + Name());
  FFieldsCursor = new TDA_BindingCursor(this);
  FFieldsCursor->SetName(String(S_FieldsCursorPrefix) + Name());
  FNodeList = std::make_unique<TDA_NodeList>();
  FSQL->SetOnChanging(MakeMethod(this, &TDA_BDataset::SQLTextChanging));
  FNodeList->FOnGetRestoreInsertedRecord =
      MakeMethod(this, &TDA_BDataset::GetRestoreInsertedRecord);
  FNodeList->FOnApplyUpdate = MakeMethod(this, &TDA_BDataset::NodeApplyUpdate);
  FNodeList->FOnCancelUpdate = MakeMethod(this, &TDA_BDataset::NodeCancelUpdate);
  FNodeList->FOnNodeFreed = MakeMethod(this, &TDA_BDataset::NodeFreed);
  FNodeList->FOnBeginBusy = MakeMethod(this, &TDA_BDataset::NodeListBeginBusy);
  FNodeList->FOnEndBusy = MakeMethod(this, &TDA_BDataset::NodeListEndBusy);
  FNodeList->FOnNeedRecord = MakeMethod(this, &TDA_BDataset::NeedRecords);
  // The buffer cursor's row is the grids' row: it reports nothing to the dataset.
  TDA_Row* BR = FBufferCursor->Fields();
  BR->SetIsBufferFields(true);
  BR->SetOnRowStateChanged(nullptr);
  BR->SetBeforeModify(nullptr);
  BR->SetAfterModify(nullptr);
  FBufferCursor->SetRequestLive(false);
  // Errors of the two cursors reach the dataset's own error events.
  auto Route = MakeMethod(static_cast<TDA_Statement*>(this), &TDA_Statement::DoHandleError);
  FBufferCursor->SetOnErrorEx(Route);
  FFieldsCursor->SetOnErrorEx(Route);
  CheckCursorFields();
  FRefreshAction = raKeepRowNum;
  FRefreshOnParamChange = true;
  FKeyLinksAutoDefine = true;
  FUpdateModeDelete = FUpdateModeEdit = FUpdateModeInsert = umAllWhereKey;
  FSQLCustomKeySelect = std::make_unique<TDA_StringList>();
}

void TDA_BDataset::BeforeDestruction() {
  // Freed by the caller (not torn down with its owner): pending cached changes stop the free
  // unless OnDiscardCachedUpdates lets them go.
  if (!IsDestroying() && FNodeList && GetUpdatesPending()) CheckDiscardCachedUpdates();
  TDA_Dataset::BeforeDestruction();
}

TDA_BDataset::~TDA_BDataset() {
  Destroying();
  // The cursors whose rows NodeFreed looks at go before the node list.
  if (FNodeList) FNodeList->FOnNodeFreed = nullptr;
  // Torn down with its owner or deleted outright, the dataset cannot refuse to go: the lost
  // changes are reported rather than dropped in silence (a caller that frees it itself is
  // asked first, in BeforeDestruction).
  if (FNodeList && GetUpdatesPending()) {
    bool Discard = false;
    RunQuietly(u"TDA_BDataset destructor", [&] {
      if (FOnDiscardCachedUpdates) FOnDiscardCachedUpdates(this, Discard);
    });
    if (!Discard)
      RunQuietly(u"TDA_BDataset destructor",
                 [] { throw EDA_DatasetError(String(S_PendingCachedUpdatesLost)); });
  }
  RunQuietly(u"TDA_BDataset destructor", [this] { SysClose(); });
  RunQuietly(u"TDA_BDataset destructor", [this] { CancelUpdates(); });
  RunQuietly(u"TDA_BDataset destructor", [this] { TDA_Statement::SysUnprepare(true); });
  RunQuietly(u"TDA_BDataset destructor", [this] { SysDeallocate(true); });
  if (FFieldsCursor) {
    TDA_Row* R = FFieldsCursor->Fields();
    R->SetOnRowStateChanged(nullptr);
    R->SetBeforeModify(nullptr);
    R->SetAfterModify(nullptr);
  }
  RunQuietly(u"TDA_BDataset destructor", [this] { CheckTransactionFlagForCachedUpdates(); });
  FreeFetchBuffer();
  delete FFilterItems;
  FFilterItems = nullptr;
  if (PSeekDA) std::free(PSeekDA);
  PSeekDA = nullptr;
  // The owned cursors go before the node list: their field rows stand on its nodes while they
  // close, and the inherited destruction would free them only after this class's members.
  auto Free = [](auto*& C) {
    delete C;
    C = nullptr;
  };
  Free(FLocateCursor);
  Free(FFilterCursor);
  for (TDA_InternalCursor** C : {&FDescCursor, &FGetBofCursor, &FSyncBofCursor1, &FSyncEofCursor1,
                                 &FSyncBofCursor2, &FSyncEofCursor2, &FSyncBofCursor3,
                                 &FSyncEofCursor3})
    Free(*C);
  Free(FFieldsCursor);
  Free(FBufferCursor);
  FNodeList.reset();
}

void TDA_BDataset::CheckDiscardCachedUpdates() {
  bool Discard = false;
  if (FOnDiscardCachedUpdates) FOnDiscardCachedUpdates(this, Discard);
  if (!Discard) throw EDA_DatasetError(this, E_PendingCachedUpdates);
}

void TDA_BDataset::SysSettingUnprepares() {
  // The next prepare builds the rows afresh for the new statement or key layout: the cached
  // rows would go with the old preparation, unasked and unwritten, while the dataset went on
  // saying that they were pending until then. It is treated as freeing the dataset with
  // pending changes is. The dataset's own writes of its settings while preparing, assigning,
  // applying or unpreparing pass.
  if (IsDestroying() || FPreparingSQL || FAssigningSQL || FUnpreparing || !FNodeList) return;
  // Given while the cached rows are walked (a row handler of the apply, the filter asked again
  // by the cancel): the walk goes on over the rows and the field row of this preparation, which
  // the unprepare takes apart under it (the next row could not be loaded, and the walk stopped
  // half way with the dataset closed). Nor can the pending rows be let go in the middle of
  // their own walk: the setting is refused without asking, and may be given again once the walk
  // is over. Also when the row in hand was the last one pending: the cancel takes a row's change
  // back before it asks the filter, and the setting went through under the walk.
  if (FProcessingUpdates) throw EDA_DatasetError(this, E_PendingCachedUpdates);
  if (!GetUpdatesPending()) return;
  CheckDiscardCachedUpdates();
  CancelUpdates();
}

bool TDA_BDataset::SysPrepare() {
  // Teardown (the connection or transaction leaving, the session cleaning up) unprepares
  // without asking, since nothing there can refuse; the pending rows stay pending meanwhile.
  // This prepare would drop them with the old rows, so the caller agrees first here.
  // Only changes pending at that unprepare count: an apply rolled back since leaves the rows
  // it wrote pending again, and those go with the old rows as they always did.
  if (!Prepared() && FPendingOverUnprepare) {
    SysSettingUnprepares();
    FPendingOverUnprepare = false;
  }
  return TDA_Dataset::SysPrepare();
}

void TDA_BDataset::SysUnprepare() {
  if (Prepared() && !IsDestroying() && FNodeList && GetUpdatesPending())
    FPendingOverUnprepare = true;
  // Under a running apply (a row handler took the transaction or connection away, or freed the
  // transaction): the unprepare cannot be refused there, since the transaction may be on its way
  // out; the field row the walk loads each row into goes with it. The walk is told to write no
  // further row, and ends with an error, the rows it did not write still pending.
  if (FProcessingUpdates && FNodeList) FNodeList->StopApplyWalk();
  TDA_Dataset::SysUnprepare();
}

void TDA_BDataset::Unprepare() {
  // The program's unprepare: the next prepare builds the rows afresh, so the pending cached
  // changes would go with the old preparation unasked while the dataset still said they were
  // pending. It asks as a setting that unprepares does (refused: still prepared, nothing
  // dropped). The dataset's own unprepares, those of settings that asked already and those of
  // teardown (connection, transaction or session leaving) call the statement's and ask nothing.
  if (Prepared()) SysSettingUnprepares();
  TDA_Statement::Unprepare();
}

void TDA_BDataset::SQLTextChanging(TObject* Sender) {
  (void)Sender;
  // A new text is a new statement. Its WHERE and ORDER BY sections written through the
  // dataset's own lists only invalidate the text and keep the rows.
  if (FSQLSectionChanging == ssWhere || FSQLSectionChanging == ssOrder) return;
  SysSettingUnprepares();
}

void TDA_BDataset::SetCachedUpdates(bool Value) {
  if (Value == FCachedUpdates) return;
  if (!Value) {
    // Switching off would drop the pending changes: the caller agrees first (OnDiscardCached-
    // Updates), or the switch is refused. A silent loss of the user's edits is never wanted;
    // with the caller's agreement the changes are discarded as before.
    // While the cached rows are walked (a row handler of the apply, the filter asked again by
    // the cancel) the discard cannot run: taken, the dataset no longer cached and still held the
    // changes. Refused without asking, also when the row in hand was the last one pending.
    if (FProcessingUpdates) throw EDA_DatasetError(this, E_PendingCachedUpdates);
    if (GetUpdatesPending()) CheckDiscardCachedUpdates();
    // A row the last apply skipped is a pending change like any other, but the cancel walk
    // passes skipped rows by: kept, it would wait in a dataset that no longer caches.
    // A cancel that is refused (a new master row with detail rows on the server under it)
    // refuses the switch: the rows still in the cache are skipped again, or the next apply
    // wrote again what the last one skipped.
    std::vector<const TDA_Node*> Skipped;
    if (FNodeList)
      for (const TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It; It = It->Next)
        if (HasRF(It->Node->RowFlags, rfSkipped)) Skipped.push_back(It->Node);
    auto Reskip = OnScopeFailure([this, &Skipped] {
      for (const TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It; It = It->Next)
        if (!HasRF(It->Node->RowFlags, rfSkipped) &&
            std::find(Skipped.begin(), Skipped.end(), It->Node) != Skipped.end())
          FNodeList->ToggleSkippedFlag(It->Node);
    });
    UnskipUpdates();
    CancelUpdates();
    // The cancel leaves the rows an apply wrote in the open transaction alone. Kept marked
    // applied, a rollback would bring their changes back as cached changes of a dataset that
    // no longer caches: shown though the server no longer holds them, written by no apply, and
    // dropped with the dataset. What was applied stays on the server as any direct post's
    // write does, so the rows are let go as a commit lets them go (an applied delete leaves
    // the buffer), and the transaction's end treats them as it treats rows posted without a
    // cache.
    if (FNodeList && FNodeList->GetUpdatesPending()) CommitUpdates();
  } else if (FPessimisticLocking) {
    throw EDA_Error(this, E_PessimisticAndCached);
  }
  FCachedUpdates = Value;
  CheckTransactionFlagForCachedUpdates();
}

void TDA_BDataset::SetPessimisticLocking(bool Value) {
  // A cached edit is written long after it was made: a lock taken at its start would be held
  // for the whole session of edits.
  if (Value && FCachedUpdates) throw EDA_Error(this, E_PessimisticAndCached);
  TDA_Dataset::SetPessimisticLocking(Value);
  if (FFieldsCursor) FFieldsCursor->SetPessimisticLocking(Value);
  if (FBufferCursor) FBufferCursor->SetPessimisticLocking(Value);
}

void TDA_BDataset::SetFetchWholeRows(bool Value) {
  if (Value == FFetchWholeRows) return;
  if (Prepared()) {
    SysSettingUnprepares();
    TDA_Statement::Unprepare();
  }
  FFetchWholeRows = Value;
}

void TDA_BDataset::SetSQLCustomKeySelect(TStrings* Value) { FSQLCustomKeySelect->Assign(Value); }

// ---- Connection and transaction ------------------------------------------------------------------

namespace {
template <class F>
void EachCursor(TDA_BindingCursor* A, TDA_BindingCursor* B, TDA_Dataset* C, TDA_Dataset* D,
                F&& Do) {
  for (TDA_Dataset* X : {static_cast<TDA_Dataset*>(A), static_cast<TDA_Dataset*>(B), C, D})
    if (X) Do(X);
}
}  // namespace

void TDA_BDataset::SetDatabaseName(const String& Value) {
  TDA_Dataset::SetDatabaseName(Value);
  EachCursor(FFieldsCursor, FBufferCursor, FLocateCursor, FFilterCursor,
             [&](TDA_Dataset* X) { X->SetDatabaseName(Value); });
}

void TDA_BDataset::SetConnection(TDA_Connection* Value) {
  if (Value == GetConnection()) return;
  TDA_Dataset::SetConnection(Value);
  EachCursor(FFieldsCursor, FBufferCursor, FLocateCursor, FFilterCursor,
             [&](TDA_Dataset* X) { X->SetConnection(GetConnection()); });
}

namespace {
// The transaction a buffered dataset's cached updates are registered with: the one for updates
// when there is one, else its own (as CheckTransactionFlagForCachedUpdates registers them).
TDA_Transaction* CachedUpdatesHolder(TDA_BDataset* D) {
  TDA_Transaction* U = D->GetTransactionForUpdates();
  return U ? U : D->GetTransaction();
}

// The cursors of horizontal refinement took the transactions at the prepare (SyncProps); left
// on the old ones until the next prepare, they stayed bound to, and listed by, a transaction the
// dataset no longer works in (one open there kept its cursor open there).
template <class F>
void EachInternal(std::initializer_list<TDA_InternalCursor*> Cursors, F&& Do) {
  for (TDA_InternalCursor* C : Cursors)
    if (C) Do(C);
}
}  // namespace

void TDA_BDataset::SetTransaction(TDA_Transaction* Value) {
  if (Value == GetTransaction()) return;
  // The registration covers applied rows too (until the commit or rollback they follow), not
  // only unapplied ones: it moves exactly as it was made, whatever GetUpdatesPending says.
  TDA_Transaction* Before = FTransactionCachedUpdatesFlag ? CachedUpdatesHolder(this) : nullptr;
  TDA_Dataset::SetTransaction(Value);
  EachCursor(FFieldsCursor, FBufferCursor, FLocateCursor, FFilterCursor,
             [&](TDA_Dataset* X) { X->SetTransaction(Value); });
  EachInternal({FDescCursor, FGetBofCursor, FSyncBofCursor1, FSyncEofCursor1, FSyncBofCursor2,
                FSyncEofCursor2, FSyncBofCursor3, FSyncEofCursor3},
               [&](TDA_Dataset* X) { X->SetTransaction(Value); });
  MoveCachedUpdatesRegistration(Before);
}

void TDA_BDataset::SetTransactionForUpdates(TDA_Transaction* Value) {
  if (Value == GetTransactionForUpdates()) return;
  TDA_Transaction* Before = FTransactionCachedUpdatesFlag ? CachedUpdatesHolder(this) : nullptr;
  TDA_Dataset::SetTransactionForUpdates(Value);
  EachCursor(FFieldsCursor, FBufferCursor, FLocateCursor, FFilterCursor,
             [&](TDA_Dataset* X) { X->SetTransactionForUpdates(Value); });
  EachInternal({FDescCursor, FGetBofCursor, FSyncBofCursor1, FSyncEofCursor1, FSyncBofCursor2,
                FSyncEofCursor2, FSyncBofCursor3, FSyncEofCursor3},
               [&](TDA_Dataset* X) { X->SetTransactionForUpdates(Value); });
  MoveCachedUpdatesRegistration(Before);
}

void TDA_BDataset::MoveCachedUpdatesRegistration(TDA_Transaction* Before) {
  if (!FTransactionCachedUpdatesFlag) return;
  TDA_Transaction* After = CachedUpdatesHolder(this);
  if (After == Before) return;
  if (Before) Before->SysAdjustCachedUpdatePendingCount(this, false);
  if (After) After->SysAdjustCachedUpdatePendingCount(this, true);
}

void TDA_BDataset::FreeServerResources() {
  EachCursor(FBufferCursor, FFieldsCursor, FLocateCursor, FFilterCursor,
             [](TDA_Dataset* X) { X->FreeServerResources(); });
  // A one-way cursor with rows still to read keeps its row; the next read opens the cursor again
  // and reads up to it (ReadOnAfterFree).
  if (GetUnidirectional() && Active() && !WasSingleton() && TDA_Dataset::GetCursorIsOpen())
    FReadOnAfterFree = true;
  TDA_Dataset::FreeServerResources();
}

bool TDA_BDataset::ReadOnAfterFree() {
  // On the place a delete written straight to the server left (the deleted row's node, listed
  // where it stood, its fields cleared), the read holds that node as it holds a row posted in
  // the pass: it waits for the row it followed and the cursor stands on it again, its fields
  // cleared, as without the free. The server no longer has the row: read up to the row that took
  // its number instead, the cursor stood on that row with its values, so a step that reads but
  // does not move (a search that finds nothing, a count) left it there and the next Next passed
  // over that row; on a posted row deleted again, it stood on the deleted row and showed it.
  TDA_NodeList* const L = FNodeList.get();
  TDA_Node* const Place =
      FReadOnAfterFree && Active() && GetUnidirectional() && L && L->FUniWroteDelete &&
              FState == dssBrowse && !GetBof() && !GetEof() && L->CurRef().Node &&
              !L->IsSentinel(L->CurRef().Node) && Fields()->RowState() == rsNone &&
              !HasRF(L->CurRef().Node->RowFlags, rfDeleted)
          ? L->CurRef().Node
          : nullptr;
  if (!Place) return ReadUpToPlaceAfterFree();
  const std::string Key(reinterpret_cast<const char*>(Place->KeyData()), L->KeyDataLength());
  L->FUniGoingOnHeld.insert(Place);
  const bool MovedOn = ReadUpToPlaceAfterFree();
  if (!Active() || FNodeList.get() != L) return MovedOn;
  const TDA_Node* const Now = L->CurRef().Node;
  if (Now && !L->IsSentinel(Now) && std::memcmp(Now->KeyData(), Key.data(), Key.size()) == 0) {
    // The pass lists a row the server no longer returns again, as the delete left it: a search
    // from here holds the rows it reads (LocateRecord). The reading's own fetches, which read
    // both ends of the rows, had let that go: the search then read the cursor again up to the
    // place's number and stood on the row after it.
    L->FUniWroteDelete = true;
    Fields()->ClearBuffers(rsNone);
    DataChange();
    return false;
  }
  return MovedOn;
}

bool TDA_BDataset::ReadUpToPlaceAfterFree() {
  if (!std::exchange(FReadOnAfterFree, false) || !Active() || !GetUnidirectional()) return false;
  // Read again from the first row up to the row it stood on, found by its key (by its number if
  // it is gone), as a one-way refresh keeps its place. The move that reads on tells the scroll
  // events; the reading tells none of its own.
  // The row it deleted in the cache, which it stands on hidden, has no number of its own (it
  // answers the beginning's): its number is the place kept for it. Taken from the hidden row, the
  // row read after it never matched it, and the move that followed counted from that row, past
  // it (Next skipped the row after the deleted one).
  const bool OnOwnDeleted = FUniDeletedNode && FNodeList &&
                            FNodeList->CurRef().Node == FUniDeletedNode &&
                            FNodeList->FilterDel() && HasRF(FUniDeletedNode->RowFlags, rfDeleted);
  // Its delete applied since, the cursor is off its rows where the apply left it, and that row's
  // place is still where it stands (a move on goes on from there): read up to it, the row after
  // it is the move's first step, as without the free.
  const bool OnAppliedPlace = !OnOwnDeleted && FUniAppliedArmed && !FUniAppliedBookmark.empty() &&
                              (FUniAppliedAtBof ? GetBof() : GetEof());
  const Integer RowNum = OnOwnDeleted     ? FUniDeletedRowNum
                         : OnAppliedPlace ? FUniAppliedRowNum
                                          : GetRowNum();
  const bool OnRow = OnAppliedPlace || (!GetBof() && !GetEof());
  // Before its first row (a Prior from a row), the place is the rows shown before it: read again
  // up to them, it stands before the next row shown, and a move on counts from there. Read up
  // to the beginning's own number (a row the cursor had passed), Next showed that row again;
  // with no row shown before (a Prior from the first row), read up to the first row, Next went
  // past it to the second.
  // Before the first row it holds (moved back there), it reads up to that row and stands before
  // it again; holding only the row it deleted in the cache, up to that row (the read stands on
  // the row after it). Read to the number of the place, it stood on the first row of all.
  TDA_NodeRef First = FNodeList ? FNodeList->BofRef() : TDA_NodeRef{};
  if (!OnRow && GetBof() && !GetEof() && First.Node) {
    TDA_NodeRef Any = First;
    FNodeList->IterateNodeRef(First, 1, !FNodeList->FilterDel(), !FNodeList->Filtered(), false,
                              false);
    FNodeList->IterateNodeRef(Any, 1, true, true, false, false);
    if (FNodeList->IsSentinel(First.Node) && Any.Node && Any.Node == FUniDeletedNode) First = Any;
  }
  const bool HoldsRowAfterPlace = !OnRow && First.Node && !FNodeList->IsSentinel(First.Node);
  // Holding no such row, the place is counted by the rows shown before it (a new row held there,
  // which the server does not have, would be let go by a count from the top).
  if (!HoldsRowAfterPlace && !OnOwnDeleted && !OnAppliedPlace && FNodeList &&
      FNodeList->CurRef().Node == FNodeList->BofNode() && !GetEof()) {
    StandWhereSearchBegan(RawByteString(), std::max(GetBofRowNum(), FNodeList->FUniRowAdjust));
    return false;
  }
  TRestore<bool> Held(FScrollEventsHeld, true);
  TRestore<TDA_RefreshAction> Keep(FRefreshAction, raKeepDataPosOrRowNum);
  // The reading goes on with the pass the free interrupted (TDA_NodeList::FUniGoingOn): an
  // applied new row held comes back where the user added it, and the server copies of the rows
  // posted in the pass are passed by. Read as a pass of its own, an applied new row came back at
  // its place in the server's order: read up to on it, the cursor stood past the last row, and
  // one shown already in the pass was shown a second time after the last row.
  bool NoList = false;
  TRestore<bool> GoingOn(FNodeList ? FNodeList->FUniGoingOn : NoList, true);
  auto HeldDone = OnScopeExit([this] {
    if (FNodeList) FNodeList->FUniGoingOnHeld.clear();
  });
  // The reading from the top lists again the rows before the row it reads up to when that row
  // comes without a fetch of its own (a new row the cache links in after the row it followed).
  // The cursor had let those rows go: kept, Next from before the row showed a row it had passed,
  // and Prior from the row landed on it.
  const std::unordered_set<std::string> HeldKeys = HeldRowKeys();
  if (HoldsRowAfterPlace && First.Node == FUniDeletedNode && HiddenHere(First.Node)) {
    // Holding only the row it deleted in the cache, it reads up to that row and stands before it
    // again, as without the free. Read up to it by its key, the reading stood on the row after
    // it (the deleted row let go by that fetch), and deleted rows shown again did not show it.
    StandOnDeletedRowAgain(NodeBookmark(First.Node), FUniDeletedRowNum);
    if (Active() && FNodeList) FNodeList->CurRef() = FNodeList->BofRef();
    Fields()->ClearBuffers(rsNone);
    return false;
  }
  if (HoldsRowAfterPlace) {
    FNodeList->CurRef() = First;
    if (First.Node != FUniDeletedNode) SysScrollCurrent(false, false);
    RefreshKeys(nullptr);
    if (Active() && FNodeList) {
      LetGoRowsPassedBefore(FNodeList->CurRef().Node, HeldKeys);
      FNodeList->CurRef() = FNodeList->BofRef();
    }
    Fields()->ClearBuffers(rsNone);
    return false;
  }
  // On the row it deleted in the cache, it reads up to that row by its key and place and stands
  // on it again, hidden, as without the free: the step that read on then goes on from it. Read up
  // to it by its key, the reading stood on the row after it and let the deleted row go: a record
  // count left the cursor on that row, and deleted rows shown again no longer showed the row.
  if (OnOwnDeleted) {
    StandOnDeletedRowAgain(NodeBookmark(FUniDeletedNode), FUniDeletedRowNum);
    return false;
  }
  // On a new row of the cache, it reads up to the server's row it holds after that row and
  // stands on the new row again. Read by the new row's key, the reading stood on it with no row
  // of the server read after it (which the server does not have, or since its apply gives before
  // rows the cursor had passed): the fetch on let the new row go, or showed a passed row.
  // So on a row posted straight to the server in the pass, which the server gives in its own
  // order: read up to by its key, the cursor stood on it at that place (the walk ended there, or
  // showed again the rows the pass had shown before it).
  std::string NewRowKey;
  if (OnRow && !OnOwnDeleted && !OnAppliedPlace && FNodeList &&
      NewRowOfPass(FNodeList->CurRef().Node)) {
    TDA_NodeRef After = FNodeList->CurRef();
    do
      FNodeList->IterateNodeRef(After, 1, !FNodeList->FilterDel(), !FNodeList->Filtered(), false,
                                false);
    while (After.Node && !FNodeList->IsSentinel(After.Node) && NewRowOfPass(After.Node));
    if (After.Node && !FNodeList->IsSentinel(After.Node)) {
      NewRowKey.assign(reinterpret_cast<const char*>(FNodeList->CurRef().Node->KeyData()),
                       FNodeList->KeyDataLength());
      FNodeList->CurRef() = After;
    }
  }
  // On a shown row with a new row of the cache held before it, it reads up to the row by its
  // number, as a search finding nothing stands on its row again: read by the row's key, the
  // reading stood on the new row on its way and let it go with the fetch of the row, and Prior
  // from the row stood before the first row. Another row under that number (a row before it gone
  // meanwhile): read again by its key, below. On a row whose fields a delete written to the
  // server cleared, the row that took its number is where it stands now, and the next step's
  // first, as with no new row before it. Read again by the key of that row, it was taken for
  // the row stood on, and Next passed over it.
  const bool Cleared = Fields()->RowState() == rsNone;
  if (OnRow && !OnOwnDeleted && !OnAppliedPlace && NewRowHeldBefore()) {
    const RawByteString Mark = GetBookmark();
    const Integer AtNum = NewRowKey.empty() ? RowNum : GetRowNum();
    {
      TRestore<bool> Hold(FNodeList->FUniHolding, true);
      StandWhereSearchBegan(Mark, AtNum);
    }
    if (!Active()) return false;
    if (!GetBof() && !GetEof()) {
      // From a new row, the row after it gone meanwhile (its number now names the next row),
      // the new row is among the rows read all the same: it stands on it again. Read by the key
      // of the row gone, it stood on the row after that one and a move on went past it.
      const bool Found = GetBookmark() == Mark;
      if (Found || !NewRowKey.empty()) LetGoRowsPassedBefore(FNodeList->CurRef().Node, HeldKeys);
      if (!NewRowKey.empty() && StandOnHeldRow(NewRowKey)) return false;
      if (Found) return false;
      if (Cleared && NewRowKey.empty()) {
        LetGoRowsPassedBefore(FNodeList->CurRef().Node, HeldKeys);
        return GetRowNum() == AtNum;
      }
    }
  }
  const bool Kept = RefreshKeys(nullptr);
  if (Kept && OnRow && Active() && FNodeList) {
    LetGoRowsPassedBefore(FNodeList->CurRef().Node, HeldKeys);
    if (!NewRowKey.empty() && StandOnHeldRow(NewRowKey)) return false;
  }
  // Gone meanwhile, the row's number now names the row that came after it.
  return OnRow && !Kept && Active() && !GetBof() && !GetEof() && GetRowNum() == RowNum;
}

bool TDA_BDataset::StandOnHeldRow(const std::string& Key) {
  TDA_NodeList* const L = FNodeList.get();
  TDA_NodeRef Ref = L->BofRef();
  for (;;) {
    L->IterateNodeRef(Ref, 1, !L->FilterDel(), !L->Filtered(), false, false);
    if (!Ref.Node || L->IsSentinel(Ref.Node)) return false;
    if (std::memcmp(Ref.Node->KeyData(), Key.data(), Key.size()) == 0) break;
  }
  L->CurRef() = Ref;
  SysScrollCurrent(false, false);
  return true;
}

std::unordered_set<std::string> TDA_BDataset::HeldRowKeys() const {
  std::unordered_set<std::string> Keys;
  if (!FNodeList) return Keys;
  const TDA_NodeList* L = FNodeList.get();
  for (const TDA_Node* N = L->BofNode()->Next(); N && !L->IsSentinel(N); N = N->Next())
    Keys.emplace(reinterpret_cast<const char*>(N->KeyData()), L->KeyDataLength());
  return Keys;
}

bool TDA_BDataset::NewRowHeldBefore() const {
  TDA_NodeList* const L = FNodeList.get();
  if (!L || !L->CurRef().Node || L->IsSentinel(L->CurRef().Node)) return false;
  for (const TDA_Node* N = L->CurRef().Node->Prev(); N && !L->IsSentinel(N); N = N->Prev())
    if (NewRowOfPass(N) && !HiddenHere(N)) return true;
  return false;
}

bool TDA_BDataset::NewRowOfPass(const TDA_Node* N) const {
  if (HasRF(N->RowFlags, rfInserted)) return true;
  // A row whose key edit was applied in the open transaction: the server gives it in its new
  // key's order, which the pass does not show it in.
  if (FNodeList && FNodeList->AppliedKeyEdit(N)) return true;
  if (HasRF(N->RowFlags, rfEdited) || HasRF(N->RowFlags, rfDeleted) || !FNodeList) return false;
  for (const TDA_NodeIndexItem* It = FNodeList->PIList().Head; It; It = It->Next)
    if (It->Node == N) return true;
  return false;
}

bool TDA_BDataset::HiddenHere(const TDA_Node* N) const {
  return (HasRF(N->RowFlags, rfDeleted) && FNodeList->FilterDel()) ||
         (HasRF(N->RowFlags, rfFiltered) && FNodeList->Filtered());
}

void TDA_BDataset::LetGoRowsPassedBefore(TDA_Node* Target,
                                         const std::unordered_set<std::string>& Held) {
  TDA_NodeList* const L = FNodeList.get();
  if (!L || !GetUnidirectional() || !Target || L->IsSentinel(Target)) return;
  // The rows from the top up to the target that it did not hold: plain rows the server gave, no
  // change or mark on them (hidden by the filter at most), which a fetch would simply have freed.
  // The rows it held among them (a new row applied, which the server gives now) stay.
  // A row the filter marks goes too, the filter on or off (switched off since the free, or off
  // all along): the pass let it go, hidden or shown, and the count below takes the filter as it
  // stands now, as the read from the top does. Kept with the filter off, the list showed it
  // again, and Prior from the row after it stood on a row the pass had let go.
  constexpr TDA_RowFlagSet NotPlain =
      RF(rfSelected) | RF(rfInserted) | RF(rfEdited) | RF(rfDeleted) | RF(rfApplied) |
      RF(rfSkipped) | RF(rfGoneOnServer) | RF(rfShownAgainstFilter);
  std::vector<TDA_Node*> Passed;
  for (TDA_Node* N = L->BofNode()->Next(); N != Target; N = N->Next()) {
    if (!N || L->IsSentinel(N)) return;
    const std::string Key(reinterpret_cast<const char*>(N->KeyData()), L->KeyDataLength());
    if (Held.count(Key)) continue;
    if ((N->RowFlags & NotPlain) != 0) return;
    Passed.push_back(N);
  }
  // Let go as a fetch lets rows go: counted among the rows passed (a row the filter hides among
  // those let go hidden, not among the rows shown; counted as shown, a record count after it
  // left rows out), the last one noted as the row a new row standing first follows. With the
  // filter off now, a marked row counts as shown, and as let go hidden for a switch back on.
  for (TDA_Node* N : Passed) {
    const bool Fil = HasRF(N->RowFlags, rfFiltered);
    L->FUniLeftKey.assign(reinterpret_cast<const char*>(N->KeyData()), L->KeyDataLength());
    L->DeleteNode(N);
    L->FUniRowAdjust = std::max(0, L->FUniRowAdjust) + (Fil && L->Filtered() ? 0 : 1);
    ++L->FUniLetGo;
    L->FUniLetGoFil += Fil ? 1 : 0;
  }
}

void TDA_BDataset::CancelQuery() {
  TDA_Dataset::CancelQuery();
  EachCursor(FFieldsCursor, FBufferCursor, FLocateCursor, FFilterCursor,
             [](TDA_Dataset* X) { X->CancelQuery(); });
}

// ---- Rows and positions ----------------------------------------------------------------------------

TDA_Row* TDA_BDataset::GetFields() const {
  return FFieldsCursor && FFieldsCursor->Prepared() ? FFieldsCursor->Fields() : FCursorFields.get();
}

void TDA_BDataset::NodeFreed(TDA_NodeList* Sender, TDA_Node* ANode) {
  (void)Sender;
  if (FUniDeletedNode == ANode) FUniDeletedNode = nullptr;
  // The node's memory goes to the next row fetched: a row still naming it counted that row as
  // loaded and showed the values of the row it had before (a Lookup after CancelUpdates took
  // back a new row answered another row's value).
  for (TDA_Row* R : {FBufferCursor ? FBufferCursor->Fields() : nullptr,
                     FFieldsCursor ? FFieldsCursor->Fields() : nullptr, FCursorFields.get(),
                     FCursorKeyFields.get()})
    if (R && R->RowNode() == ANode) R->SetRowNode(nullptr);
}

TDA_Row* TDA_BDataset::GetBufferFields() {
  return FBufferCursor && FBufferCursor->Prepared() ? FBufferCursor->Fields()
                                                    : TDA_Dataset::GetBufferFields();
}

TDA_Row* TDA_BDataset::GetKeyFields() {
  return FCursorIsKeyFields ? FCursorFields.get() : FCursorKeyFields.get();
}

TStrings* TDA_BDataset::GetSysFieldNames() { return FBufferCursor->GetSysFieldNames(); }

Integer TDA_BDataset::GetBufferRowCount() { return FNodeList ? FNodeList->GetRowCount() : 0; }
bool TDA_BDataset::GetBufferHasBof() { return FNodeList->FBufferHasBof; }
bool TDA_BDataset::GetBufferHasEof() { return FNodeList->FBufferHasEof; }
Integer TDA_BDataset::GetBufferRowNum() { return FNodeList->GetBufRowNum(); }
bool TDA_BDataset::GetBufferBof() { return GetBufferHasBof() && FNodeList->BufBof(); }
bool TDA_BDataset::GetBufferEof() { return GetBufferHasEof() && FNodeList->BufEof(); }
bool TDA_BDataset::GetEof() { return GetBufferHasEof() && FNodeList->CurEof(); }
bool TDA_BDataset::GetBof() { return GetBufferHasBof() && FNodeList->CurBof(); }
Integer TDA_BDataset::GetBofRowNum() { return FNodeList->GetBofRowNum(); }
Integer TDA_BDataset::GetEofRowNum() { return FNodeList->GetEofRowNum(); }

// While cached updates are processed: the walk's own position (the first row walked answers
// StoredNodePos + 1, the next + 2, ...), whatever rows are hidden; as a row number it would be
// outside the buffer's rows, and hidden rows would turn it into InvalidNodePos.
// Once the node list's walk is over (the dataset re-scrolls and tells its views before its own
// flag goes down), the walk's position is a placeholder that is no row: row number 0, and a key
// of all zeros, which is the bookmark of a row with the key 0. The current row is told there.
Integer TDA_BDataset::GetRowNum() {
  return FProcessingUpdates && FNodeList->FProcessingUpdates ? FNodeList->CachedUpdateRef().Pos
                                                             : FNodeList->GetCurRowNum();
}

bool TDA_BDataset::GetCanEdit() {
  TDA_Node* N = Fields()->RowNode();
  if (!N || HasRF(N->RowFlags, rfDeleted)) return false;
  return TDA_Dataset::GetCanEdit();
}

bool TDA_BDataset::GetCanInsert() { return FCanInsert && TDA_Dataset::GetCanInsert(); }

bool TDA_BDataset::GetUnidirectional() { return FNodeList && FNodeList->FUnidirectional; }

void TDA_BDataset::SetUnidirectional(bool Value) {
  if (Value == GetUnidirectional()) return;
  if (Prepared()) {
    SysSettingUnprepares();
    TDA_Statement::Unprepare();
  }
  FNodeList->FUnidirectional = Value;
}

TDA_Node* TDA_BDataset::CurrentNode() {
  if (!FNodeList) return nullptr;
  // The walk's row while the node list walks; the current row once it is over (GetRowNum).
  TDA_Node* N = FProcessingUpdates && FNodeList->FProcessingUpdates
                    ? FNodeList->CachedUpdateRef().Node
                    : FNodeList->CurRef().Node;
  return N && !FNodeList->IsSentinel(N) ? N : nullptr;
}

TDA_Node* TDA_BDataset::BufferNode() {
  if (!FNodeList) return nullptr;
  TDA_Node* N = FNodeList->BufRef().Node;
  return N && !FNodeList->IsSentinel(N) ? N : nullptr;
}

TDA_RowFlagSet TDA_BDataset::RowFlags() {
  TDA_Node* N = CurrentNode();
  return N ? N->RowFlags : RF(rfBof) | RF(rfEof);
}

TDA_RowFlagSet TDA_BDataset::BufferRowFlags() {
  TDA_Node* N = BufferNode();
  return N ? N->RowFlags : RF(rfBof) | RF(rfEof);
}

void TDA_BDataset::LoadCurBuffer(TDA_Row* ARow) {
  if (!ARow) return;
  // The server's row is read through the buffer cursor, whose row stands on the row read: the
  // buffer row goes back onto its own row afterwards (also when the read fails). Left on the
  // row read, the buffer row showed that row's values under its own bookmark, a lookup by that
  // bookmark answered them, and a poke there wrote into the row read.
  // The way back may read its row from the server too. After a read that succeeded, its failure
  // reaches the caller; while the read's own failure unwinds, the guard runs it guarded: its
  // failure goes to the exception boundary and the read's failure is the one the caller hears.
  TDA_Row* B = GetBufferFields();
  TDA_Node* Was = B->RowNode();
  TDA_Node* Read = ARow->RowNode();
  const bool PutBack = B != ARow && Was && Was != Read;
  auto Back = OnScopeExit([&] {
    if (PutBack && B->RowNode() != Was) FBufferCursor->QuickFetch(Was, false, false, false);
  });
  FBufferCursor->QuickFetch(Read, true, false, true);
}

// ---- Going to the ends -------------------------------------------------------------------------------

bool TDA_BDataset::GotoBOF() {
  if (GetBufferHasBof() && GetRowNum() > GetBofRowNum() + 1) {
    // Rows read from the bottom up to their beginning are numbered from the bottom; gone to the
    // first row they are numbered from it, as a read from the top numbers them.
    if (FRefineZone == rzBot) FNodeList->NumberFromTop();
    SetRowNum(GetBofRowNum());
    return true;
  }
  if (GetHorizontalRefinement()) {
    bool Opened;
    Integer Gen;
    {
      TCounterScope Refine(FRefiningIncSearch);
      SysClose();
      // Taken after the close, which starts a cursor generation of its own: taken before it,
      // the open never counted as the one that followed, and the move to the beginning after it
      // was skipped.
      Gen = FCursorGen;
      FRefineZone = rzTop;
      FOpenEof = false;
      Opened = SysOpen(RawByteString(), String(), DA_NoRowNum);
    }
    if (!Opened || static_cast<Cardinal>(FCursorGen) != static_cast<Cardinal>(Gen) + 1u)
      return false;
    SetRowNum(GetBofRowNum());
    return true;
  }
  SetRowNum(GetBofRowNum());
  return true;
}

bool TDA_BDataset::GotoEOF() {
  if (GetBufferHasEof() && GetRowNum() < GetEofRowNum() - 1) {
    SetRowNum(GetEofRowNum());
    return true;
  }
  if (GetHorizontalRefinement()) {
    bool Opened;
    Integer Gen;
    {
      TCounterScope Refine(FRefiningIncSearch);
      SysClose();
      // Taken after the close, which starts a cursor generation of its own: taken before it,
      // the open never counted as the one that followed, and the move to the end after it
      // was skipped.
      Gen = FCursorGen;
      FRefineZone = rzBot;
      FOpenEof = true;
      Opened = SysOpen(RawByteString(), String(), DA_NoRowNum);
    }
    if (!Opened || static_cast<Cardinal>(FCursorGen) != static_cast<Cardinal>(Gen) + 1u)
      return false;
    // Hidden rows at the bottom: counted from the end, not from the first of them (where the
    // reading leaves the current row), or the end's row number named no place past the end.
    StandAtEndOfBottomRead();
    SetRowNum(GetEofRowNum());
    return true;
  }
  const Integer Gen = FFetchingAbortedGen;
  FFetchingAborted = false;
  if (!GetBufferHasEof()) SysFetchAll(0, 0);
  if (Gen != FFetchingAbortedGen) return false;
  SetRowNum(GetBufferHasEof() ? GetEofRowNum() : GetEofRowNum() - 1);
  return GetBufferHasEof() && GetRowNum() == GetEofRowNum();
}

bool TDA_BDataset::GotoNULL() {
  bool Result = false;
  {
    TCounterScope Level(FKeyChildUpdatingLevel);
    switch (FRefineZone) {
      case rzTop:
      case rzMid: Result = GotoBOF(); break;
      case rzBot: Result = GotoEOF(); break;
      case rzSingle: Result = false; break;
    }
  }
  if (GetKeySource()) SysUpdateKeyLinksData();
  return Result;
}

bool TDA_BDataset::BufferGotoNULL() {
  if (GetBufferHasBof()) {
    SetBufferRowNum(GetBofRowNum());
  } else if (GetBufferHasEof()) {
    SetBufferRowNum(GetEofRowNum());
  } else {
    FNodeList->BufRef() = FNodeList->BofRef();
    // The buffer row lets go of the row it stood on as well as of its values: still attached to
    // it, a later read of that row (one read aside) took the cleared values for the row's own,
    // and the buffer row stood on it showing every column empty.
    TDA_Row* B = GetBufferFields();
    B->ClearBuffers(rsNone);
    B->SetRowNode(nullptr);
  }
  return true;
}

// ---- Bookmarks ---------------------------------------------------------------------------------------

RawByteString TDA_BDataset::NodeBookmark(const TDA_Node* Node) const {
  if (!Node || FNodeList->IsSentinel(Node)) return RawByteString();
  return DA_HexToBookmark(BinaryToHexText(Node->KeyData(), FNodeList->KeyDataLength()));
}

RawByteString TDA_BDataset::GetBookmark() {
  if (!Prepared() || !FNodeList) return RawByteString();
  if (FProcessingUpdates && FNodeList->FProcessingUpdates)
    return NodeBookmark(FNodeList->CachedUpdateRef().Node);
  TDA_Node* N = CurrentNode();
  if (!N || GetBufferRowCount() == 0) return RawByteString();
  // An edited key column shows in the bookmark before the row is posted.
  if (GetNeedToPost()) SysUpdateKeyData(false);
  return NodeBookmark(N);
}

void TDA_BDataset::SetBookmark(const RawByteString& Value) {
  {
    // The move goes on from the edited row: a write heard during the edit the check posts is
    // read by the post with no scroll events of its own, and an unchanged edit's write waits for
    // the move's end. Read as a check of its own reads it, two pairs of scroll events ran.
    TRestore<bool> Hold(FHoldHeardWrite, true);
    CheckBrowseMode();
  }
  if (IsDestroying() || Value == GetBookmark()) return;
  if (Value.empty()) {
    if (!GetOpenPending()) GotoNULL();
    return;
  }
  GetKeyFields()->SetRowData(DA_BookmarkToHex(Value));
  bool Found;
  {
    // A fetch aborted earlier does not stop this lookup; the abort is remembered.
    const bool WasAborted = FFetchingAborted;
    FFetchingAborted = false;
    auto Back = OnScopeExit([&] {
      if (WasAborted) FFetchingAborted = true;
    });
    Found = LookupKeyForFields(true);
  }
  if (!Found && !GetOpenPending()) GotoNULL();
}

RawByteString TDA_BDataset::GetBufferBookmark() {
  if (!Prepared() || !FNodeList) return RawByteString();
  TDA_Node* N = BufferNode();
  if (!N) return RawByteString();
  if (N == CurrentNode()) return GetBookmark();
  return NodeBookmark(N);
}

void TDA_BDataset::SetBufferBookmark(const RawByteString& Value) {
  if (!Value.empty()) {
    CheckPrepared();
    GetKeyFields()->SetRowData(DA_BookmarkToHex(Value));
    if (LookupKeyForBufferFields(true)) return;
  }
  BufferGotoNULL();
}

namespace {
// The row of a key the server confirmed but the buffer does not hold yet is read on its own by
// the buffer cursor into a node parked aside (a stored node), and the buffer row stands on it:
// a lookup list that shows one code of a large table reads that row, not every row before it.
// The fetch that reaches the row later takes the parked node into the list in its place.
bool ReadKeyRowAside(TDA_BDataset* D, TDA_NodeList* L, const Byte* Key, bool JudgeFilter,
                     TDA_NodeRef& Ref) {
  TDA_BindingCursor* B = D->BufferCursor();
  if (!B || !B->Prepared()) return false;
  TDA_NodeRef Stored;
  TDA_Node* N = nullptr;
  bool Fresh = false;
  if (L->LookupNode(Key, true, Stored) && Stored.Pos == StoredNodePos) {
    N = Stored.Node;
  } else {
    N = L->GetNewNode();
    std::memcpy(N->KeyData(), Key, L->KeyDataLength());
    Fresh = true;
  }
  // A row the cursor cannot read, or one the record filter hides, leaves nothing behind: no
  // buffer row on it and, when it was made for this look-up, no node either.
  bool Kept = false;
  auto Undo = OnScopeExit([&] {
    if (Kept) return;
    B->QuickFetch(nullptr, false, false, false);
    if (Fresh) L->DestroyNode(N);
  });
  if (!B->QuickFetch(N, false, false, false)) return false;
  // The row shows its calculated columns, as a row the buffer row is moved to does: a lookup of
  // a calculated description answered it empty (or the row's before). Before the filter, which
  // may read them.
  if (HasRF(N->RowFlags, rfNeedCalcFields)) {
    D->GetBufferFields()->CalculateFields();
    N->RowFlags &= ~RF(rfNeedCalcFields);
  }
  // The filter judges the row as the fetch that lists it would: a row it hides is not there for
  // the buffer row. (A stored row carries no filter mark: the fetch that lists it asks again.)
  if (JudgeFilter && !D->CheckRecordFilter(D->GetBufferFields())) return false;
  Kept = true;
  if (Fresh) L->StoreNode(N);
  L->HackBufferPos(StoredNodePos, 0, 0, 0, N);
  Ref = L->BufRef();
  return true;
}

// Whether the row parked aside under this key holds a pending cached change the server does not
// know it by: a new row not written yet, or a row whose key a pending edit changed (the server
// still files it under the old key). Asked about that key, the server answered that no such row
// was there, and the row the cache holds was never reached.
bool ParkedUnderUnwrittenKey(TDA_NodeList* L, const Byte* Key) {
  TDA_NodeRef R;
  if (!L->LookupNode(Key, true, R) || R.Pos != StoredNodePos || !R.Node) return false;
  const TDA_Node* N = R.Node;
  if (HasRF(N->RowFlags, rfApplied)) return false;
  if (HasRF(N->RowFlags, rfInserted)) return true;
  const Byte* Old = N->OldKeyData();
  return HasRF(N->RowFlags, rfEdited) && Old &&
         std::memcmp(Old, N->KeyData(), L->KeyDataLength()) != 0;
}

// Looks the key up in the buffer; a key the buffer lacks is asked of the server and, when
// ReadAside allows, read on its own (above); a row parked with a change the server does not know
// it by is read from the cache without asking. Otherwise the buffer fetches on while it does not
// hold the end and compares each new row: a key far down a large result costs one pass, not one
// per row.
bool FindKey(TDA_BDataset* D, TDA_NodeList* L, const Byte* KeyRow, bool AllowFetch,
             bool ReadAside, bool JudgeFilter, TDA_NodeRef& Ref) {
  // Every fetched row passes through the key row: the key looked for is kept aside first.
  const std::vector<Byte> Wanted(KeyRow, KeyRow + L->KeyDataLength());
  const Byte* Key = Wanted.data();
  if (L->LookupNode(Key, false, Ref) && Ref.Pos != StoredNodePos) return true;
  if (!AllowFetch) return false;
  if (ReadAside && D->Active() && ParkedUnderUnwrittenKey(L, Key))
    return ReadKeyRowAside(D, L, Key, JudgeFilter, Ref);
  // With key links the server says first whether the key is in the result at all: a key that
  // is not costs one statement, not a fetch of every row. A buffer that holds every row it read
  // asks too when the row may be read aside: the server may have gained the row since (another
  // statement of the program added it), and only a read of its own reaches it.
  const bool MayReadAside = ReadAside && D->Active();
  if ((!L->FBufferHasEof || MayReadAside) && D->KeyLinks()->Count() > 0 &&
      !D->KeySQLSelect().empty()) {
    bool OnServer = true, Asked = false;
    try {
      OnServer = D->SysLookupKeyForBufferFields();
      Asked = true;
    } catch (EDA_Error&) {
      // A SELECT the seek statement cannot be made from: the buffer fetches on as without it.
      ReportSwallowedException(u"key seek statement");
    }
    if (!OnServer) return false;
    if (Asked && MayReadAside) return ReadKeyRowAside(D, L, Key, JudgeFilter, Ref);
  }
  const std::size_t Len = L->KeyDataLength();
  while (!L->FBufferHasEof && D->Active()) {
    const Integer Before = L->GetItemCount();
    bool Aborted = false;
    D->NeedRecords(L, true, Aborted, 1);
    if (Aborted || L->GetItemCount() == Before) {
      if (Aborted) return false;
      if (L->FBufferHasEof) break;
      continue;
    }
    // The row just read; a pending new row that followed it in the list stands after it.
    TDA_Node* Last = L->FetchedEdge(true);
    if (Last && !L->IsSentinel(Last) && std::memcmp(Last->KeyData(), Key, Len) == 0)
      return L->LookupNode(Key, false, Ref) && Ref.Pos != StoredNodePos;
  }
  return false;
}
}  // namespace

bool TDA_BDataset::PendingRowByOldKey(const Byte* Key, TDA_NodeRef& ARef) {
  const std::size_t Len = FNodeList->KeyDataLength();
  for (TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It; It = It->Next) {
    TDA_Node* N = It->Node;
    const Byte* Old = N ? N->OldKeyData() : nullptr;
    if (!Old || std::memcmp(Old, Key, Len) != 0 || std::memcmp(N->KeyData(), Key, Len) == 0)
      continue;
    TDA_NodeRef R{N};
    R.Pos = FNodeList->PositionOfNode(N, R.DelCnt, R.FilCnt, R.DblCnt);
    if (R.Pos == InvalidNodePos || R.Pos == StoredNodePos) continue;
    ARef = R;
    return true;
  }
  return false;
}

namespace {
// The row whose pending cached edit gave it this key while it waits, parked by a re-read, for its
// server row (which the server still files under the old key) to be fetched again.
TDA_Node* ParkedRowByNewKey(TDA_NodeList* L, const Byte* Key) {
  const std::size_t Len = L->KeyDataLength();
  for (const TDA_NodeIndexItem* It = L->CachedUpdatesList().Head; It; It = It->Next) {
    TDA_Node* N = It->Node;
    const Byte* Old = N ? N->OldKeyData() : nullptr;
    if (!Old || std::memcmp(N->KeyData(), Key, Len) != 0 || std::memcmp(Old, Key, Len) == 0)
      continue;
    if (L->PosOfNode(N) == StoredNodePos) return N;
  }
  return nullptr;
}

// Whether a row with a pending cached change had this key before the change gave it another.
bool KeyEditedAway(TDA_NodeList* L, const Byte* Key) {
  const std::size_t Len = L->KeyDataLength();
  for (const TDA_NodeIndexItem* It = L->CachedUpdatesList().Head; It; It = It->Next) {
    const TDA_Node* N = It->Node;
    const Byte* Old = N ? N->OldKeyData() : nullptr;
    if (Old && std::memcmp(Old, Key, Len) == 0 && std::memcmp(N->KeyData(), Key, Len) != 0)
      return true;
  }
  return false;
}
}  // namespace

bool TDA_BDataset::LookupKeyForFields(bool CheckOnServer) {
  if (!FNodeList || FNodeList->KeyDataLength() == 0 || !Prepared()) return false;
  // A lookup inside a locate that a newer locate overtook gives up.
  if (FCurLocateLevel >= 1 && FCurLocateLevel != FMaxLocateLevel) return false;
  // No transaction is taken ahead: each statement that reads below (the seek statement, the
  // cursors scanned) starts the one it reads in. The incremental search's row number is left as
  // it is: only the incremental search sets and reads it, around its own search.
  DA_ClearPastKeyValues(GetKeyFields());
  const RawByteString KeyRow = DA_HexToBookmark(GetKeyFields()->RowData());
  const std::vector<Byte> Wanted(GetKeyFields()->RowBuffer(),
                                 GetKeyFields()->RowBuffer() + FNodeList->KeyDataLength());
  // The lookup may move the current row: the controls see only where it ends, and a row being
  // edited is posted first rather than carried along to another row.
  DisableControls();
  auto Enable = OnScopeExitReporting(this, [this] { EnableControls(); });
  if (Active()) {
    // Before this lookup takes its level and abort generation: the post may read the keys again
    // for a write heard during the edit, and that reading runs a lookup of its own, after which
    // this one gave up (a Locate then went back by its old row number, which a row added ahead
    // made name another row). The reading runs no scroll events of its own: the move's pair is
    // the one shown; an unchanged edit's write waits for the move, which reads it where it
    // lands. The key row is kept aside meanwhile (the reading uses the key fields).
    {
      TRestore<bool> Hold(FHoldHeardWrite, true);
      CheckBrowseMode();
    }
    GetKeyFields()->SetRowData(DA_BookmarkToHex(KeyRow));
  }
  if (FKeyLookupCurLevel == 0) FKeyLookupMaxLevel = 0;
  ++FKeyLookupCurLevel;
  const Integer Level = ++FKeyLookupMaxLevel;
  auto Drop = OnScopeExit([this] { --FKeyLookupCurLevel; });
  const auto Latest = [&] { return Level == FKeyLookupMaxLevel; };
  const Integer AbortGen = FFetchingAbortedGen;
  FKeyLookupRowData = KeyRow;
  TDA_NodeRef R;
  bool Found = false;
  {
    BeginCallbackFetching();
    auto End = OnScopeExit([this] { EndCallbackFetching(); });
    // DoCallback runs the application's callback itself whenever one is due, so it is not run
    // once more ahead of it. An empty buffer is not given its first row first: the buffer
    // misses the key either way, and the cursor scan below fetches from that first row on.
    DoCallback(6);
    if (FNodeList->LookupNode(Wanted.data(), false, R) && R.Pos != StoredNodePos) {
      Found = true;
    } else if (PendingRowByOldKey(Wanted.data(), R)) {
      // The key is the one a row had before a pending cached edit changed it: the row is here,
      // under its new key, and the server (which still holds the old key) is not asked.
      Found = true;
    } else if (TDA_Node* Parked = ParkedRowByNewKey(FNodeList.get(), Wanted.data())) {
      // The key is a pending key edit's, of a row not fetched again since the rows were read
      // again: the server knows the row by its old key only, so the cursor is read up to that
      // key, and the row comes back under the new one.
      const std::vector<Byte> Old(Parked->OldKeyData(),
                                  Parked->OldKeyData() + FNodeList->KeyDataLength());
      if (Latest() && AbortGen == FFetchingAbortedGen)
        Found = SysLookupKeyForFields(Old, Level, R) && R.Node == Parked;
    } else if (CheckOnServer || !(GetBufferHasBof() && GetBufferHasEof())) {
      // With key links the server says first whether the key is in the result at all: a key
      // that is not costs one statement, not a fetch of every row. A refined window re-opens at
      // the row's ordering values, so that the rows before it are never fetched.
      bool OnServer = true;
      String Refine;
      // The row the server found may hold the key only by the server's text rules: it is looked
      // for by its own key bytes, or is not the key's row (DoBufferFieldsMatchKeyFields).
      std::vector<Byte> Sought = Wanted;
      if (FKeyLinks->Count() > 0 && !FKeySQLSelect.empty()) {
        try {
          std::vector<Byte> ServerKey;
          OnServer = SysLookupKeyForBufferFields(&Refine, &ServerKey);
          if (OnServer && ServerKey.empty()) OnServer = false;
          if (OnServer) Sought = ServerKey;
        } catch (EDA_Error&) {
          // A SELECT the seek statement cannot be made from: the cursor is read on as without it.
          ReportSwallowedException(u"key seek statement");
          Refine.clear();
        }
        GetKeyFields()->SetRowData(DA_BookmarkToHex(FKeyLookupRowData));
      }
      if (OnServer) DoCallback(7);
      if (OnServer && Latest() && AbortGen == FFetchingAbortedGen) {
        if (GetHorizontalRefinement() && !Refine.empty()) SetOrderingRefineStr(Refine);
        Found = SysLookupKeyForFields(Sought, Level, R);
        // Not from inside a fetch (SysAfterFetchCursorRow): the row may simply lie ahead of it.
        if (!Found && Active() && !GetHorizontalRefinement() && FKeyLinks->Count() > 0 &&
            !FKeySQLSelect.empty() && Latest() && AbortGen == FFetchingAbortedGen &&
            !ReadingOnHeld()) {
          // The server holds the row but the cursor never delivered it (it came after the
          // cursor was opened, or its ordering value changed): the keys are read again. A
          // dataset that is not open has no cursor to read again (nor is it opened for that).
          BeginKeyDataFreeze();
          auto Thaw = OnScopeExit([this] { EndKeyDataFreeze(); });
          if (!GetRefreshing()) {
            SysSyncCursorPos();
            SysRefresh(false, true, RawByteString());
          } else if (!GetOpenPending()) {
            Close();
            Open();
          }
          GetKeyFields()->SetRowData(DA_BookmarkToHex(FKeyLookupRowData));
          if (Latest()) Found = SysLookupKeyForFields(Sought, Level, R);
        }
      }
    }
  }
  Found = Found && AbortGen == FFetchingAbortedGen && R.Node && R.Pos > StoredNodePos;
  // A found row with a pending cached edit is not refused here while a Locate runs: Locate
  // compares a row with pending changes by its present values in its own tiers (it takes this
  // lookup only when no change is pending, or as its last step), and checks the row it lands on
  // against the values it was given (Shows): an edited row that no longer holds them is refused
  // there, and one that still holds them is the right answer.
  // A row deleted while deleted rows are hidden, or filtered out while Filtered, is not there
  // for the caller.
  if (Found && FKeyLookupCurLevel == 1) {
    TDA_Node* N = R.Node;
    if ((HasRF(N->RowFlags, rfDeleted) && FNodeList->FilterDel()) ||
        (HasRF(N->RowFlags, rfFiltered) && FNodeList->Filtered()))
      Found = false;
  }
  // Found (the property) is the last find's answer alone: a lookup that positions a bookmark,
  // a Locate or a key link leaves it as that find left it.
  if (Found) {
    const Integer Target = FNodeList->GetRowNum(R);
    if (Target != GetRowNum())
      SetRowNum(Target);
    else if (SysScrollCurrent(false, false))
      DataChange();
  }
  Enable.Run();
  return Found;
}

bool TDA_BDataset::LookupKeyForBufferFields(bool AllowFetch, bool FetchUpTo) {
  if (!FNodeList || FNodeList->KeyDataLength() == 0) return false;
  TDA_NodeRef R;
  // A row read aside has not met what a fetched row meets: the record filter (whether it is
  // hidden) and the rows with pending cached changes (one may show this key's row under another
  // key). With either in play the buffer fetches up to the row, so that the row is seen as the
  // list shows it. Fetching reaches only the rows below the buffer's first one, though: in a
  // window opened where asked (the buffer lacks the beginning) a row above it was never found
  // with either in play. There the row is read aside, and the filter judges it as the fetch
  // would; a row kept for a pending change is read aside as the change shows it. Only a key
  // that a pending key edit took from its row stays unread: the row is that one, under its new
  // key, not the row the server still files under the old one.
  // A one-way cursor holds the beginning but has let its first rows go: fetching never brings
  // them back either, and it lets go of every row it passes, so that the current row's next
  // move skipped them. Its rows are read aside as a window's are.
  const bool Filters = FOnFilterRecord || FFilterItems;
  const Byte* Key = GetKeyFields()->RowBuffer();
  const bool HoldsTop = FNodeList->FBufferHasBof && !GetUnidirectional();
  const bool EditedAway = !HoldsTop && KeyEditedAway(FNodeList.get(), Key);
  const bool ReadAside =
      !FetchUpTo && (HoldsTop ? !Filters && !GetUpdatesPending() : !EditedAway);
  // Nor is such a key fetched for there: the server's row under it is the edited row, listed
  // under its new key, so the fetch read every row to the end for nothing, and a one-way cursor
  // let go of each row it passed (its current row's next move skipped them).
  const bool Fetch = AllowFetch && (FetchUpTo || !EditedAway);
  const bool Found =
      FindKey(this, FNodeList.get(), Key, Fetch, ReadAside, Filters && FNodeList->Filtered(), R);
  // A row the list hides (deleted while deleted rows are hidden, filtered out while Filtered) is
  // not there for the buffer row either: a caller walking kept bookmarks must not read it.
  if (Found && R.Node && !FNodeList->IsSentinel(R.Node) &&
      ((HasRF(R.Node->RowFlags, rfDeleted) && FNodeList->FilterDel()) ||
       (HasRF(R.Node->RowFlags, rfFiltered) && FNodeList->Filtered())))
    return false;
  // A row read aside already stands in the buffer row.
  if (Found && R.Pos != StoredNodePos) SetBufferRef(R);
  return Found;
}

// ---- Field rows and posting -----------------------------------------------------------------------

void TDA_BDataset::CheckCursorFields() {
  TDA_Row* Own = FCursorFields.get();
  TDA_Row* FR = FFieldsCursor->Fields();
  if (GetIsSelectSQL()) {
    Own->SetIsKeyFields(true);
    Own->SetIsKeyFieldsWhole(!FCursorIsKeyFields);
    Own->SetOnRowStateChanged(nullptr);
    Own->SetBeforeModify(nullptr);
    Own->SetAfterModify(nullptr);
    FR->SetOnRowStateChanged([this](TDA_Row*) { SysFieldsStateChanged(); });
    FR->SetBeforeModify([this](TDA_Row* R, TDA_Column* C) { SysBeforeFieldDataChange(R, C); });
    FR->SetAfterModify([this](TDA_Row* R, TDA_Column* C) { SysAfterFieldDataChange(R, C); });
  } else {
    Own->SetIsKeyFields(false);
    Own->SetIsKeyFieldsWhole(false);
    Own->SetOnRowStateChanged([this](TDA_Row*) { SysFieldsStateChanged(); });
    Own->SetBeforeModify([this](TDA_Row* R, TDA_Column* C) { SysBeforeFieldDataChange(R, C); });
    Own->SetAfterModify([this](TDA_Row* R, TDA_Column* C) { SysAfterFieldDataChange(R, C); });
    FR->SetOnRowStateChanged(nullptr);
    FR->SetBeforeModify(nullptr);
    FR->SetAfterModify(nullptr);
  }
}

bool TDA_BDataset::SyncBufferFields() {
  const Integer Buf = GetBufferRowNum(), Cur = GetRowNum();
  if (Buf != Cur &&
      !(GetBufferRowCount() == 0 && Buf <= GetBofRowNum() + 1 && Cur <= GetBofRowNum() + 1))
    return false;
  TDA_Row* F = Fields();
  TDA_Row* B = GetBufferFields();
  if (F == B) return true;
  const std::size_t Len = std::min(F->BufferLength(), B->BufferLength());
  if (Len > 0) {
    std::memcpy(B->RowBuffer(), F->RowBuffer(), Len);
    std::memcpy(B->OldBuffer(), F->OldBuffer(), Len);
  }
  B->SetRowState(F->RowState());
  return true;
}

void TDA_BDataset::SysAfterFieldDataChange(TDA_Row* ARow, TDA_Column* AColumn) {
  // A table column selected twice is one value: what is typed into one copy is in the others at
  // once, so a before-post step (or any code) reading the column by its name reads the value
  // typed into the other copy, and what it writes back is written. The copies are told as any
  // changed column. Blobs and arrays join when their contents are written (PostRow).
  std::vector<TDA_Column*> Given;
  if (AColumn && ARow == Fields() && (FState == dssEdit || FState == dssInsert) && UpdateSQL() &&
      AColumn->FieldNo() >= 0)
    Given = UpdateSQL()->GiveToCopies(AColumn);
  SyncBufferFields();
  TDA_Dataset::SysAfterFieldDataChange(ARow, AColumn);
  for (TDA_Column* C : Given) TDA_Dataset::SysAfterFieldDataChange(ARow, C);
}

// While the cached rows are walked the fields hold the walk's row in the walk's insert, edit or
// delete state: a post or a cancel there (a row handler of the apply, a transaction end it makes)
// is none of the user's rows, and does nothing, as ApplyUpdates and CancelUpdates do. Let
// through, a post wrote the walk's row into the cache a second time, and a cancel took a new row
// out of the list under the walk, which went on with a row that was freed.
// Once the node list's walk is over, the views are told of its end over the current row, which
// the fields hold again (SysScrollCurrent): a view editing it there posts or cancels the user's
// own row. Ignored, its Post answered as done while the dataset stayed in edit with nothing
// cached, and the change waited for whatever post came next.
void TDA_BDataset::SysPost(bool CancelUnmodified, bool IsRetaining) {
  if (FProcessingUpdates && FNodeList && FNodeList->FProcessingUpdates) return;
  if (IsRetaining && FCachedUpdates) throw EDA_DatasetError(this, E_CannotPostRetainingCached);
  TDA_Dataset::SysPost(CancelUnmodified, IsRetaining);
}

void TDA_BDataset::SysCancel() {
  if (FProcessingUpdates && FNodeList && FNodeList->FProcessingUpdates) return;
  TDA_Dataset::SysCancel();
}

void TDA_BDataset::SysExecPost() {
  TDA_Row* F = Fields();
  TDA_Node* N = F->RowNode();
  // A changed value of a column the rows are sorted by leaves the row out of order: the three
  // ORDER BY columns, and the column the program orders by.
  for (TDA_Column* O : {GetOrderingField1(), GetOrderingField2(), GetOrderingField3(),
                        FOrderingField})
    if (O && O->IsModified() && N) N->RowFlags |= RF(rfUnsorted);
  if (!FCachedUpdates) {
    // A delete whose row was found gone from the server once the error handler answered
    // ignore counts as done (UpdateOperation), but no write took the row out of the buffer:
    // it leaves now, after the details' walk under it, also when that walk fails, as a written
    // delete's row does. Kept, the row the server no longer has stayed listed.
    FDeleteFoundGone = false;
    auto Gone = OnScopeExit([this] {
      if (std::exchange(FDeleteFoundGone, false)) SysRemoveCursorRow(ukiDelete);
    });
    TDA_Dataset::SysExecPost();
    return;
  }
  if (!N) return;
  // A table column selected twice is kept as one value from here on: the apply writes the row
  // long after, when the columns' write order tells the order of the last row typed into, not
  // this one's, so the copy typed last gives its value to the others now.
  if ((FState == dssEdit || FState == dssInsert) && UpdateSQL())
    UpdateSQL()->JoinRepeatedColumns(true);
  switch (FState) {
    case dssEdit:
      FNodeList->PostUpdate(N, rfEdited);
      // The records an edit of a cached new row kept for its cancel are done with once it is
      // posted: the next edit keeps its own, and a cancel of it goes back to this one. So are
      // those an apply kept that did not write the row (refused, failed, skipped): nothing of
      // the row is on the server, and a rollback that put them back undid what the user
      // posted since (a key put right, a blob typed again). A row applied in the open
      // transaction keeps what a rollback needs (TDA_NodeList::PostAfterApply).
      if (!HasRF(N->RowFlags, rfApplied))
        if (TDA_CachedRecInfo* CI = N->CurRecInfo()) {
          FreeAndNilMem(CI->OrigNewRecData);
          FreeAndNilMem(CI->OrigOldRecData);
          CI->OrigNewRecLen = CI->OrigOldRecLen = 0;
          FreeOrigBlobs(CI);
        }
      break;
    case dssInsert: FNodeList->PostUpdate(N, rfInserted); break;
    case dssDelete:
      // An applied new row is on the server until the transaction ends: its delete is cached
      // like any other, for the next apply to write (TDA_NodeList::PostUpdate).
      if ((HasRF(N->RowFlags, rfInserted) && !HasRF(N->RowFlags, rfApplied)) ||
          HasRF(N->RowFlags, rfRetainedInsert)) {
        SysAdjustCurrentRow(true, true);
        return;
      }
      {
        const Integer DeletedRowNum = GetRowNum();
        FNodeList->PostUpdate(N, rfDeleted);
        if (FNodeList->FilterDel()) {
          FUniDeletedNode = nullptr;
          FUniAppliedBookmark.clear();
          FUniAppliedArmed = false;
          SysAdjustCurrentRow(false, true);
          if (GetUnidirectional() && FNodeList->CurRef().Node == N) {
            FUniDeletedNode = N;
            FUniDeletedRowNum = DeletedRowNum;
          }
          return;
        }
      }
      break;
    default: break;
  }
  // Only a stored row has a key to remember: a new row's node holds whatever key bytes it had
  // before (a reused node's), and a row fetched later under that key would take its place.
  SysUpdateKeyData(!HasRF(N->RowFlags, rfInserted) && !HasRF(N->RowFlags, rfRetainedInsert));
  F->StoreBlobsToNode();
  CheckTransactionFlagForCachedUpdates();
}

TDA_Transaction* TDA_BDataset::InternalCursorTransaction(TObject* Cursor, bool RequestStart,
                                                         TDA_TransactionMode TranMode,
                                                         bool MustReturnValidInstance) {
  TDA_Transaction* T = CheckTransaction(RequestStart, TranMode, MustReturnValidInstance);
  if (!T && MustReturnValidInstance) throw EDA_Error(Cursor, E_InvalidInternalTransaction);
  return T;
}
