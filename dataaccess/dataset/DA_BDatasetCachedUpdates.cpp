// Cached updates of a buffered dataset: posted changes wait on their row nodes until the
// application applies them (one walk over the pending rows, each written through the dataset's
// update operation), cancels them, commits them after the transaction committed, or lets
// skipped ones be tried again. A detail's cached rows follow its master: a master delete
// reverts their inserts and edits (their deletes stay), and a new master row cancelled, reverted
// or dropped by CancelUpdates takes them along; a master row's key edit, and the step that
// gives the key back, carry them along. A detail closed with changes in its cache is opened for
// such a step and closed again, so that its rows go or follow as an open one's. A cached new
// master row is not taken back while detail rows written to the server stand under it (posted
// by a detail without a cache, or applied by a cached one), the detail open or closed (a closed
// one is asked of the server): they would be committed without their master row. The same
// holds for a new master row applied in the open transaction with no change since, whose
// RevertRecord is a delete the next apply writes (TDA_BDataset::RevertRecord). A detail row the
// server holds under the row's earlier key, carried along since by the row's key edits, stands
// under it too: the new row keeps no old key to ask by, so the walk that carries the row along
// marks it (rfFollowedMaster) until its apply writes it under the key it followed.
//
// Apply, cancel, commit and unskip walks, the node list's apply and cancel handlers, the ignore
// handling of UpdateOperation with its bound, the detail's cached rows after a master delete: a row
// edited then deleted in the cache stays deleted, and its delete is what is written. The master
// link calls SynchronizeCachedUpdates when its cached master posts a delete or reverts a cached
// inserted row, and when a link column of the master's row changes; a master without a cache
// calls it once the server has taken its delete (TDA_Dataset::SysExecPost). Closing a buffer with pending
// cached changes keeps them and their counts on the stored chain (TDA_NodeList::RemoveRecords).
// Cached updates follow the transaction they are written in (TDA_BDataset::ProcessTransactionEvent:
// the transaction for updates when set, else the dataset's own; a read transaction's end leaves the
// cache alone). Its commit, commit retaining or save point runs CommitUpdates when rows are marked
// applied (an applied insert no longer comes back beside its stored row on the next open); its
// rollback, rollback retaining or lose point runs the node list's cupRollback walk when rows are
// applied or skipped (the marks go, the records from before the apply come back), except on a
// ServerAutoCommit transaction. NodeApplyUpdate keeps those records as the node's original records
// (KeepRecordsBeforeApply), since the write packs the written row into the node; cupCommit frees
// them. The original records SysBeforeEdit keeps for cancelling an edit to a cached new row are
// freed when that edit is posted (TDA_BDataset::SysExecPost), so a rollback never takes a posted
// cached edit back; the cancel of an edit of any row with a pending cached change (new, edited,
// edited again) reloads the fields from the node (SysCancelEditedRow), since the fields' old buffer
// holds the row from before the cache. Such a row is filtered by the record it shows wherever it
// comes into the buffer: a fetched row with a pending edit tests its cached record
// (AfterFetchCursorRow), a cached new row brought back after a re-read tests its own record and
// comes back flagged hidden rather than left out (GetRestoreInsertedRecord), and CancelUpdates and
// RevertRecord test the row again with its server values. SysProcessUpdates activates the
// transaction the rows' writes recorded also when the walk fails. The destructor's cancel walk only
// lets the changes go (NodeCancelUpdate returns at once while destroying: the rows' buffers may be
// gone with the statement), and the owned cursors are freed at its end, before the node list their
// rows stand on.
//
// A master link passes the changed master column: when a linked column of a master row being
// inserted (or a cached inserted master row, or a stored master row being edited) changes, every
// pending row of a buffered detail takes the new value (a move to another master row moves no
// detail row); reverting a cached inserted master row reverts its detail's cached changes. A cached
// new row keeps no old key (its node's earlier key bytes would let a server row take its place);
// after a refresh, cached inserts and edited rows whose link values were moved to the master row
// are brought back (the edited ones also go on the posted-insert list, so their server rows are not
// fetched twice). A row whose link values name another key than the master row once its change
// is taken back (RevertRecord, CancelUpdates), or once a rollback gave the master row its old key,
// leaves the buffer (ParkRowLeavingMaster; the fetch for a row read again).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DA_BDataset.h"
#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_DatasetConsts.h"
#include "DA_DatasetPeripheryConsts.h"
#include "DA_KeyLinks.h"
#include "DA_NodeRecord.h"
#include "DA_NodesConsts.h"
#include "DA_Parse.h"
#include "DA_ParseSQL.h"
#include "DA_Transaction.h"
#include "Guards.h"

namespace {

bool PendingNode(const TDA_Node* N) {
  return HasRF(N->RowFlags, rfInserted) || HasRF(N->RowFlags, rfEdited) ||
         HasRF(N->RowFlags, rfDeleted);
}

Byte* CopyOf(const Byte* Data, Integer Len) {
  Byte* C = static_cast<Byte*>(std::malloc(static_cast<std::size_t>(Len > 0 ? Len : 1)));
  if (Len > 0) std::memcpy(C, Data, static_cast<std::size_t>(Len));
  return C;
}

// The node's records as they stand before its write, unless something kept them already: the
// write packs the written row into the node and lets its old record go, and a rollback of the
// transaction puts these back, so that the change is pending again exactly as it was cached
// (its old values still find the stored row).
void KeepRecordsBeforeApply(TDA_Node* N) {
  if (!N->RecordData() || N->OldRecLen() < 0) return;
  TDA_CachedRecInfo* CI = N->CurRecInfo();
  if (CI && CI->OrigNewRecData) return;
  if (!CI) CI = N->Extra().CurRecInfo = new TDA_CachedRecInfo();
  // A change made since an earlier apply kept only the old record from before that apply; the
  // record to go back to is the one posted since, with its unposted contents. Left as the
  // second write packed it, a rollback kept the ids of blobs the rolled-back transaction wrote,
  // and the next apply failed on them.
  const bool OldKept = CI->OrigOldRecData != nullptr;
  CI->OrigNewRecLen = N->RecordLen();
  CI->OrigNewRecData = CopyOf(N->RecordData(), N->RecordLen());
  if (!OldKept && N->OldRecData()) {
    CI->OrigOldRecLen = N->OldRecLen();
    CI->OrigOldRecData = CopyOf(N->OldRecData(), N->OldRecLen());
  }
  KeepOrigBlobs(N);
}

// Whether a key a refused walk noted differs from the one the link parameters read the row by.
bool NotedKeyElsewhere(const std::vector<std::vector<Variant>>& Noted,
                       const std::vector<TDA_Column*>& Params) {
  for (const std::vector<Variant>& K : Noted)
    for (std::size_t i = 0; i < K.size() && i < Params.size(); ++i)
      if (DA_IsMapped(Params[i]) && !TDA_Dataset::SameLinkValue(Params[i]->GetAsVariant(), K[i]))
        return true;
  return false;
}

}  // namespace

// ---- The four walks ---------------------------------------------------------------------------

void TDA_BDataset::RunUpdatesWalk(TDA_CachedUpdatesProcess aProcess) {
  FProcessingUpdates = true;
  FTransactionEndInWalk = 0;
  FTransactionEndInWalkKeptOpen = false;
  FSavePointInWalk = false;
  FWrittenAfterEndCommitted = false;
  FFinalInWalk.clear();
  FSavePointsInWalk = 0;
  // A row handler ended the transaction the rows are written in: the rows the walk wrote before
  // are settled as that end says, as they would have been had it come after the walk (a
  // rollback makes them pending again, a commit makes them final). Left applied, a rolled-back
  // row was never written again and a commit made its change final while the server had none of
  // it. The walk wrote nothing after the end (StopApplyWalk); a row its handler wrote in the
  // transaction started after the end belongs to that one (NodeApplyUpdate).
  const auto SettleTransactionEnd = [this] {
    Integer End = FTransactionEndInWalk;
    FTransactionEndInWalk = 0;
    // An AutoCommit save point under the walk committed the rows written before it. No row was
    // written after it when no end followed the walk (a write after it waits for the activation
    // after the walk, whose save point is such an end): the rows applied are final. Left
    // applied, a rollback made them pending again and the next apply wrote them twice.
    // When that activation failed (its own save point refused), the rows written after the save
    // under the walk are still in the open transaction: only the rows the save point took are
    // final, the others stay applied for the transaction's end. Made final with them, a rollback
    // took those rows off the server while the cache had let them go.
    const bool SavedUnderWalkOnly = std::exchange(FSavePointInWalk, false) && End == 0;
    if (SavedUnderWalkOnly) End = 1;
    const std::unordered_set<const TDA_Node*> Final = std::exchange(FFinalInWalk, {});
    if (!End || !FNodeList) return;
    auto Cleared = OnScopeExit([this] {
      FWrittenAfterEndCommitted = false;
      if (FNodeList) FNodeList->SetWrittenAfterEnd(nullptr);
    });
    FProcessingUpdates = false;
    const TDA_NodeList& L = *FNodeList;
    const bool Applied = L.FCachedEditCountApplied > 0 || L.FCachedInsertCountApplied > 0 ||
                         L.FCachedDeleteCountApplied > 0;
    const bool Skipped = L.FCachedEditCountSkipped > 0 || L.FCachedInsertCountSkipped > 0 ||
                         L.FCachedDeleteCountSkipped > 0;
    if (End == 1 && Applied && SavedUnderWalkOnly) {
      FNodeList->SetCommitOnly(&Final);
      auto All = OnScopeExit([this] {
        if (FNodeList) FNodeList->SetCommitOnly(nullptr);
      });
      CommitUpdates();
    } else if (End == 1 && Applied)
      CommitUpdates();
    else if (End == 2 && (Applied || Skipped)) {
      // The rows a save point committed before the rollback stay final; only the rows written
      // after it are pending again. Rolled back with them, a row the server kept was written
      // twice by the next apply.
      if (!Final.empty()) {
        FNodeList->SetCommitOnly(&Final);
        auto All = OnScopeExit([this] {
          if (FNodeList) FNodeList->SetCommitOnly(nullptr);
        });
        CommitUpdates();
      }
      SysProcessUpdates(cupRollback);
    }
    // The row the handler wrote after the rollback, committed by its own activation, is final
    // (the rollback walk passed it by; no other row is applied now).
    if (End == 2 && FWrittenAfterEndCommitted && FNodeList) {
      FNodeList->SetWrittenAfterEnd(nullptr);
      CommitUpdates();
    }
  };
  FCancelHidCurrent = nullptr;
  FCancelLeavingCurrent = nullptr;
  bool Walked = false;
  auto After = OnScopeExit([this, &Walked] {
    FProcessingUpdates = false;
    TDA_Node* const Hidden = std::exchange(FCancelHidCurrent, nullptr);
    TDA_Node* const Leaving = std::exchange(FCancelLeavingCurrent, nullptr);
    if (Active() && FNodeList && Leaving && FNodeList->CurRef().Node != Leaving)
      ParkRowLeavingMaster(Leaving);
    if (Active()) {
      // A walk an error broke off: the rows it took back before to another master row leave
      // this one's rows as after a whole walk (the walk's own end sets them aside only when it
      // comes through). Left so, they stayed listed under the master row they no longer name,
      // and waited for the next walk to be set aside.
      if (!Walked && FNodeList) ParkRowsLeavingMaster();
      // The current row whose link values the walk gave back name another master row leaves
      // for the row after it: one move, its BeforeScroll where it stands. Refused, it stands
      // where it stood until its master row is read again; every change is taken back already.
      // A walk an error broke off (the filter raising on a later row) leaves it standing so as
      // well, with no move told: set aside there, the dataset went off the current row with no
      // scroll event, while the error said the cancel stopped where the dataset stood. The
      // fields are loaded with the row below (LeaveCurrentRowFoundGone reads it first).
      if (Walked && FNodeList && Leaving && FNodeList->CurRef().Node == Leaving) {
        {
          // Refused, the fields still hold the last row the walk took back: the row the
          // dataset stands on is loaded into them again before it is told (left so, an edit
          // there wrote the walk's last row under the current row's name).
          auto Refused = OnScopeFailure([this] {
            SysScrollCurrent(false, false);
            SysStateChanged();
            DataChange();
          });
          SysBeforeScroll();
        }
        ParkRowLeavingMaster(Leaving);
        SysAdjustCurrentRow(false, true);
      }
      // The current row the filter hides with the values the walk gave back leaves for the row
      // after it (before it at the end): one move, its BeforeScroll on the row taken back, its
      // AfterScroll on the row it lands on, as with a cached detail open. Refused, it stays
      // where it stands, shown until the filter is asked about it again. A walk that failed
      // leaves it shown where it stands.
      if (Walked && Hidden && FNodeList && FNodeList->Filtered() &&
          FNodeList->CurRef().Node == Hidden && !HasRF(Hidden->RowFlags, rfFiltered)) {
        {
          // Refused: as above, the current row is loaded into the fields again. It is marked
          // as shown against the filter, which the next switch on asks about it again.
          auto Refused = OnScopeFailure([this, Hidden] {
            Hidden->RowFlags |= RF(rfShownAgainstFilter);
            SysScrollCurrent(false, false);
            SysStateChanged();
            DataChange();
          });
          SysBeforeScroll();
        }
        FNodeList->AdjCurrentFilFlag(true);
        FCursorRecordCountValid = false;
        SysAdjustCurrentRow(false, true);
      }
      // The walk broken off left it shown where it stands: marked so as well.
      if (!Walked && Hidden && FNodeList && FNodeList->CurRef().Node == Hidden &&
          !HasRF(Hidden->RowFlags, rfFiltered))
        Hidden->RowFlags |= RF(rfShownAgainstFilter);
      // The current row whose kept edit was given up on a row the server no longer holds is
      // read again here (its read mark): found gone, it leaves as it does after RevertRecord,
      // and the dataset moves on to the next row shown. Shown on, it held the values from
      // before the edit, which the server no longer has, and the record count counted it.
      LeaveCurrentRowFoundGone();
      // The walk's own notice went out while the fields still held the last row it processed:
      // a detail that heard it shows that row's rows. Told again, it follows the current row.
      DataChange();
    }
    SysStateChanged();
  });
  auto Settle = OnScopeExitReporting(this, SettleTransactionEnd);
  SysProcessUpdates(aProcess);
  Walked = true;
}

bool TDA_BDataset::LeaveCurrentRowFoundGone() {
  // A one-way cursor left on the row it deleted in the cache shows no row there (the walk's end
  // cleared its fields, SysProcessUpdates): read here, the fields showed the deleted row again.
  if (GetUnidirectional() && FNodeList && FNodeList->CurrentHidden()) return false;
  TDA_Node* const Cur = FNodeList ? FNodeList->CurRef().Node : nullptr;
  if (SysScrollCurrent(false, false) || !FNodeList || !GetKeyLinksExist() ||
      HoldsPendingCachedChange(*FNodeList, Cur))
    return false;
  // One move for the program. Refused, the row stays where it stands, still to be read.
  {
    auto Refused = OnScopeFailure([&] {
      if (Cur && !FNodeList->IsSentinel(Cur)) Cur->RowFlags |= RF(rfNeedServerSync);
      SysStateChanged();
    });
    SysBeforeScroll();
  }
  SysAdjustCurrentRow(true, true);
  FCursorRecordCountValid = false;
  return true;
}

void TDA_BDataset::ApplyUpdates() {
  if (!FCachedUpdates || !FNodeList) return;
  // Called again while the cached rows are walked (a row handler of the apply or the cancel),
  // nothing is done, the post of the current row included: the fields hold the walk's row in
  // the walk's insert, edit or delete state, and posting it there wrote that row into the cache
  // a second time under the walk.
  if (FProcessingUpdates) return;
  if (GetNeedToPost()) Post();
  if (!GetUpdatesPending()) return;
  // Changes left pending by an unprepare the dataset could not refuse (its transaction or
  // connection leaving it, also from a row handler of an earlier apply) have no field row to be
  // loaded into: the walk stopped on an internal assertion at the first row. Refused before any
  // row is touched; the changes stay pending, and CancelUpdates or a prepare let them go.
  if (!Prepared()) throw EDA_DatasetError(this, E_CannotApplyUnprepared);
  // A row read again (the detail following its master, a close and open) is off the buffer until
  // the fetch comes to the key the server holds it by. Written with a new key, it is looked for
  // under that key, which the fetch may have passed already (a key before the rows fetched so
  // far): the row was gone from the buffer, and from the record count, until the next re-read.
  // The rows are fetched to their end first, so that such a row is back in its place before the
  // walk writes it.
  if (Active() && !GetBufferHasEof() && FNodeList->ParkedRowTakesNewKey()) FetchAll();
  FUniAppliedBookmark.clear();
  FUniAppliedArmed = false;
  if (FUniDeletedNode && GetUnidirectional() && FNodeList->CurRef().Node == FUniDeletedNode &&
      HasRF(FUniDeletedNode->RowFlags, rfDeleted)) {
    FUniAppliedBookmark = NodeBookmark(FUniDeletedNode);
    FUniAppliedRowNum = FUniDeletedRowNum;
  }
  RunUpdatesWalk(cupApply);
  // A one-way cursor whose row the apply deleted and freed is left off its rows: noted which
  // side, so that a close while it is still there keeps that row's place (SysClose).
  if (!FUniAppliedBookmark.empty() && Active() && (GetBof() || GetEof())) {
    FUniDeletedNode = nullptr;
    FUniAppliedArmed = true;
    FUniAppliedAtBof = GetBof();
  } else {
    FUniAppliedBookmark.clear();
  }
}

void TDA_BDataset::CancelUpdates() {
  if (!FNodeList) return;
  // Likewise while the cached rows are walked: cancelling the walk's row there took a new row
  // out of the list under the walk, which then went on with a row that was gone.
  if (FProcessingUpdates) return;
  if (FCachedUpdates && GetNeedToPost()) Cancel();
  if (!FNodeList->GetUpdatesPending()) return;
  std::exception_ptr LeaveRefused;
  if (!IsDestroying()) {
    CheckNoDetailRowsUnderInsertedRows();
    DropDetailsOfInsertedRows();
    // A refused leave of the current row its values hide holds that move only: the walk takes
    // every other change back all the same (the deletes among them), and the refusal reaches
    // the caller after it, as the refused leave of a row found gone does at the walk's end.
    LeaveRefused = RevertEditedRowsForDetails();
  }
  FRowsBackUnderMaster = false;
  FRowsAwayFromMaster.clear();
  if (TDA_Dataset* M = GetMasterSource(); M && M->Active() && Active() && !IsDestroying())
    for (const TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It; It = It->Next)
      if (TDA_Node* N = It->Node; !HasRF(N->RowFlags, rfPos) && !HasRF(N->RowFlags, rfNeg) &&
                                  PendingNode(N) && NodeLeavesMasterRow(N))
        FRowsAwayFromMaster.push_back(N);
  auto Noted = OnScopeExit([this] { FRowsAwayFromMaster.clear(); });
  RunUpdatesWalk(cupCancel);
  // A row the walk gave back to the master row shown is listed there, read with the others.
  // The read keeps the row the user stands on by its key, whatever the refresh setting: by row
  // number, a row given back ahead of it took its place and the user was moved onto that one,
  // while taking changes back leaves the user on the same row where it still exists.
  if (std::exchange(FRowsBackUnderMaster, false) && Active() && !IsDestroying()) {
    const TDA_RefreshAction Was = RefreshAction();
    auto Back = OnScopeExit([this, Was] { SetRefreshAction(Was); });
    SetRefreshAction(raKeepDataPos);
    // The user leaves no row here: the read lists a row beside the one stood on. So no leave is
    // asked (asked, a BeforeScroll that refused made the cancel fail once every change was taken
    // back, and the row given back stayed unlisted). Only a row stood on that the server no
    // longer holds moves the user, told after the move as the read does.
    const RawByteString Stood = GetBookmark();
    {
      TRestore<bool> Held(FScrollEventsHeld, true);
      Refresh();
    }
    if (Active() && GetBookmark() != Stood) SysAfterScroll();
  }
  if (LeaveRefused) std::rethrow_exception(LeaveRefused);
}

bool TDA_BDataset::DetailRowsPostedUnderCurrentRow() {
  // The row never reached the server, but a detail has written its rows under the row's key
  // all the same: taking the row back would leave them there, committed later without a master
  // row. A detail without a cache writes every posted row (the master's own count of rows posted
  // under a row written ahead covers it when the master is not cached either); a cached detail
  // has written the rows its ApplyUpdates applied. Rows the detail is still inserting, and its
  // cached new rows not applied, are not on the server and go with the row (setCheckBrowseMode).
  if (!CheckSession(false)) return false;
  // A closed detail has no buffer to look at, but closing it took none of its rows off the
  // server: passed by, the row was taken back and the detail rows committed without it. It is
  // asked of the server instead, in the transaction it writes in, how many rows its statement
  // gives under this row: only a transaction still open can hold rows written under a row that
  // is new (not on the server, or applied in that same transaction). A detail's cached changes
  // not applied yet are not on the server, as they are not for an open detail either.
  const auto ClosedDetailRowsOnServer = [](TDA_BDataset* D) {
    TDA_Transaction* Tr = D->CheckTransaction(false, tmUnknownWrite, false);
    if (!Tr || !Tr->Started()) return false;
    // One that cannot prepare its statement answers nothing, as its record count does.
    if (!D->Prepared()) {
      try {
        D->Prepare();
      } catch (EDA_Error&) {
        return false;
      }
    }
    // Its parameters take the master row's linked values, as an open would give them.
    D->SysMasterDataChange(nullptr);
    D->SysBeforeExecute();
    // Built from the server text in client form, where every parameter carries its name (a "?"
    // without one as PRM_n by its place in the whole text), as the dataset's own count is: the
    // text as written left the "?" bare, and with the select list dropped the counter numbered
    // those left afresh; a condition's "?" after one in the select list then found no parameter
    // of its name, counted with NULL, and the master row was taken back from under the detail
    // rows its statement gives.
    String Server;
    MakeClientSQL(D->GetServerSQL(), Server, D->ParamChar());
    if (Server.empty()) Server = D->FServerSQL->Text();
    TDA_SQLStrings Named(D);
    Named.SetText(Server);
    const String CountSQL = Named.GetParsedSQLInfo()->GetCountSQL();
    if (CountSQL.empty()) return false;
    TDA_Statement Counter(nullptr);
    Counter.SetSession(D->DA_Session());
    Counter.SetConnection(D->DA_Connection());
    Counter.SetTransaction(Tr);
    Counter.SetParamChar(D->ParamChar());
    Counter.SetSQLText(CountSQL);
    Counter.Prepare();
    for (Integer i = 0; i < Counter.ParamCount(); ++i) {
      TDA_Column* P = Counter.Params()->Columns(i);
      if (TDA_Column* Mine = D->FindParam(P->FieldName())) P->SetAsVariant(Mine->GetAsVariant());
    }
    Counter.ExecSQL();
    return Counter.Fields()->Columns(0)->GetAsInt64() > 0;
  };
  for (TDA_Dataset* Detail : DetailDatasets()) {
    // Preparing or fetching a detail below can run the application's code: each is looked at
    // as it stands now, and found before its type is asked (a freed one has none).
    if (!StillDetail(Detail)) continue;
    auto* D = dynamic_cast<TDA_BDataset*>(Detail);
    if (!D) continue;
    if (!D->Active()) {
      if ((D->GetCachedUpdates() || FCachedUpdates) && ClosedDetailRowsOnServer(D)) return true;
      // The server holds a row that followed this row's key edits under the row's earlier
      // key: the count by its key now finds it not, the closed detail's cache does.
      if (D->GetCachedUpdates() && D->KeepsFollowedRowsOnServer()) return true;
      continue;
    }
    // Rows the detail's filter hides stand on the server all the same: the buffer is looked
    // at, not what the detail shows.
    if (D->GetCachedUpdates()) {
      if (D->ShowsRowsOnServer()) return true;
      // A row deleted in its cache that followed the row's key edits is out of the buffer
      // (deleted rows are not read back under the key they followed): its cache knows it.
      if (D->KeepsFollowedRowsOnServer()) return true;
    } else if (FCachedUpdates && D->ShowsRowsOnServer()) {
      return true;
    }
  }
  return false;
}

// ---- The link columns of a detail ---------------------------------------------------------------
//
// A detail row names its master row by the values of its link columns: a master-field link's
// detail column, and for a parameter link (MasterParamLinks: the parameter of the text takes the
// master column's value) the detail column the text's WHERE compares with that parameter as a
// condition of its own, "<column> = :<param>" among the conditions joined by AND. Only the
// master-field links were looked at: a cached row a parameter link's detail moved to another
// master row stayed under the row it left, and came back there beside the server's row once the
// master moved on and back (one key listed and counted twice); and since nothing told its master
// row, the read of the row it was moved to took it for gone and listed it there as well. Where the
// WHERE tells no such column (the parameter in an expression, under an OR, compared otherwise),
// nothing is made up: the row is listed where the server lists it (GetRestoreInsertedRecord).

namespace {

// A parameter name or identifier part as compared: a quoted one without its quotes, a plain one
// upper-cased.
String NameForm(const String& S) {
  const String T = Trim(S);
  if (Length(T) >= 2 && T.front() == u'"' && T.back() == u'"') return stLitCriteria(T, u'"', false);
  return AnsiUpperCase(T);
}

struct TWhereToken {
  enum TKind { Word, Param, Open, Close, Other } Kind;
  String Text;  // a word as written (its parts joined by "."), a parameter's name, an operator
};

bool WordChar(Char C) {
  return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') ||
         C == u'_' || C == u'$' || C >= 128;
}

// The tokens of a condition in server form (no comments but the parameters' name markers).
// False for a text read no further: an open literal or a literal of another quoting.
bool WhereTokens(const String& S, std::vector<TWhereToken>& Out) {
  const std::size_t N = S.size();
  std::size_t i = 0;
  const auto Quoted = [&](Char Q) {  // from the opening quote; false when it does not close
    for (++i; i < N; ++i)
      if (S[i] == Q) {
        if (i + 1 < N && S[i + 1] == Q) {
          ++i;
          continue;
        }
        ++i;
        return true;
      }
    return false;
  };
  while (i < N) {
    const Char C = S[i];
    const std::size_t From = i;
    if (C <= u' ') {
      ++i;
    } else if (C == u'\'') {
      if (!Quoted(u'\'')) return false;
      Out.push_back({TWhereToken::Other, S.substr(From, i - From)});
    } else if (C == u'"' || WordChar(C)) {
      for (;;) {
        if (i < N && S[i] == u'"') {
          if (!Quoted(u'"')) return false;
        } else {
          while (i < N && WordChar(S[i])) ++i;
        }
        if (i + 1 < N && S[i] == u'.' && (S[i + 1] == u'"' || WordChar(S[i + 1]))) {
          ++i;
          continue;
        }
        break;
      }
      // A literal of another quoting (q'{...}') is not read.
      if (i < N && S[i] == u'\'' && i - From == 1 && (C == u'q' || C == u'Q')) return false;
      Out.push_back({TWhereToken::Word, S.substr(From, i - From)});
    } else if (C == u'?') {
      ++i;
      String Name;
      if (S.compare(i, 3, u"/* ") == 0) {
        const std::size_t End = S.find(u" */", i + 3);
        if (End == String::npos) return false;
        Name = S.substr(i + 3, End - i - 3);
        i = End + 3;
      }
      Out.push_back({TWhereToken::Param, Name});
    } else if (C == u'(' || C == u')') {
      ++i;
      Out.push_back({C == u'(' ? TWhereToken::Open : TWhereToken::Close, String(1, C)});
    } else if (C == u'=' || C == u'<' || C == u'>' || C == u'!' || C == u'~' || C == u'^') {
      while (i < N && (S[i] == u'=' || S[i] == u'<' || S[i] == u'>' || S[i] == u'!' ||
                       S[i] == u'~' || S[i] == u'^'))
        ++i;
      Out.push_back({TWhereToken::Other, S.substr(From, i - From)});
    } else {
      ++i;
      Out.push_back({TWhereToken::Other, String(1, C)});
    }
  }
  return true;
}

using TTokenIt = std::vector<TWhereToken>::const_iterator;

// The words the conditions of [B, E) joined by AND compare with the parameter ("<word> = ?" or
// "? = <word>"), a bracketed condition looked into as its own list. Conditions under an OR, a
// BETWEEN or a CASE outside brackets hold no such condition of their own: none is taken there.
void ComparedWords(TTokenIt B, TTokenIt E, const String& Param, std::vector<String>& Words) {
  std::vector<std::pair<TTokenIt, TTokenIt>> Conditions;
  Integer Depth = 0;
  TTokenIt From = B;
  for (TTokenIt T = B; T != E; ++T) {
    if (T->Kind == TWhereToken::Open) ++Depth;
    if (T->Kind == TWhereToken::Close && --Depth < 0) return;
    if (Depth != 0 || T->Kind != TWhereToken::Word) continue;
    const String U = AnsiUpperCase(T->Text);
    if (U == u"OR" || U == u"BETWEEN" || U == u"CASE") return;
    if (U == u"AND") {
      Conditions.emplace_back(From, T);
      From = T + 1;
    }
  }
  if (Depth != 0) return;
  Conditions.emplace_back(From, E);
  for (auto [CB, CE] : Conditions) {
    // A condition wholly in brackets is a list of its own.
    if (CE - CB >= 2 && CB->Kind == TWhereToken::Open && (CE - 1)->Kind == TWhereToken::Close) {
      Integer D = 0;
      TTokenIt T = CB;
      for (; T != CE; ++T) {
        if (T->Kind == TWhereToken::Open) ++D;
        if (T->Kind == TWhereToken::Close && --D == 0) break;
      }
      if (T == CE - 1) {
        ComparedWords(CB + 1, CE - 1, Param, Words);
        continue;
      }
    }
    if (CE - CB != 3 || (CB + 1)->Kind != TWhereToken::Other || (CB + 1)->Text != u"=") continue;
    const TWhereToken& L = *CB;
    const TWhereToken& R = *(CB + 2);
    if (L.Kind == TWhereToken::Word && R.Kind == TWhereToken::Param && NameForm(R.Text) == Param)
      Words.push_back(L.Text);
    else if (R.Kind == TWhereToken::Word && L.Kind == TWhereToken::Param &&
             NameForm(L.Text) == Param)
      Words.push_back(R.Text);
  }
}

// The column the WHERE (client text, keyword included) compares with the parameter as a
// condition of its own, as written; empty when it tells none, or two different ones.
String ParamComparedColumn(const String& Where, const String& Param, Char ParamChar) {
  const String W = Trim(Where);
  if (Length(W) <= 5 || !SameText(Copy(W, 1, 5), u"WHERE") || WordChar(W[5])) return String();
  String Server;
  Integer CommentLen = 0;
  MakeServerSQL(Copy(W, 6, Length(W)), nullptr, nullptr, nullptr, Server, ParamChar,
                /*KeepComments=*/false, CommentLen, false);
  std::vector<TWhereToken> Tokens;
  if (!WhereTokens(Server, Tokens)) return String();
  std::vector<String> Words;
  ComparedWords(Tokens.cbegin(), Tokens.cend(), NameForm(Param), Words);
  if (Words.empty()) return String();
  const auto Parts = [](const String& Word) {
    String Rel, Col = Word;
    const Integer Dot = getLitSafePos(u'.', Word, 1, true, false);
    if (Dot > 0) {
      Rel = NameForm(Copy(Word, 1, Dot - 1));
      Col = Copy(Word, Dot + 1, Length(Word));
    }
    return Rel + u"\x01" + NameForm(Col);
  };
  for (const String& Word : Words)
    if (Parts(Word) != Parts(Words.front())) return String();
  return Words.front();
}

// The column of R that a word of the WHERE names: one of the SELECT's table columns by its
// column name (not the name the select list gives it), with its table or alias when qualified;
// unqualified, columns of that name from two tables tell none. nil for anything else.
TDA_Column* TableColumnNamed(TDA_Row* R, const String& Word) {
  if (!R || Word.empty() || (Word[0] >= u'0' && Word[0] <= u'9')) return nullptr;
  String Rel, Col = Word;
  const Integer Dot = getLitSafePos(u'.', Word, 1, true, false);
  if (Dot > 0) {
    Rel = NameForm(Copy(Word, 1, Dot - 1));
    Col = Copy(Word, Dot + 1, Length(Word));
    if (getLitSafePos(u'.', Col, 1, true, false) > 0) return nullptr;
  }
  Col = NameForm(Col);
  TDA_Column* Found = nullptr;
  for (Integer i = 0; i < R->ColumnCount(); ++i) {
    TDA_Column* C = R->ColumnAt(i);
    if (!C || C->RelName().empty() || NameForm(C->SQLName()) != Col) continue;
    if (!Rel.empty() && NameForm(C->RelName()) != Rel && NameForm(C->RelAliasName()) != Rel)
      continue;
    if (!Found)
      Found = C;
    else if (NameForm(Found->RelAliasName()) != NameForm(C->RelAliasName()))
      return nullptr;
  }
  return Found;
}

// The told column of each parameter link, by the WHERE of the dataset's text (empty: none told).
// Asked for each row compared, the answer is kept per text.
std::vector<String> ParamLinkColumns(TDA_Dataset* D) {
  std::vector<String> R;
  TDA_StringList* L = D->MasterParamLinks();
  if (L->Count() == 0) return R;
  // The text is read as the server takes it, once prepared: its macros substituted (the text as
  // written, "COL = :P AND [[X]]" with X an OR over the comparison, told a column the server
  // does not compare the row by), with the master-field links' conditions beside. Before the
  // dataset is prepared, as written.
  const String Server = D->Prepared() ? D->GetServerSQL() : String();
  const String Text = Server.empty() ? u"\x02" + D->SQL()->Text() : Server;
  thread_local std::unordered_map<String, String> Known;
  for (Integer j = 0; j < L->Count(); ++j) {
    const String Param = Trim(L->GetIndexName(j));
    if (Param.empty()) {
      R.emplace_back();
      continue;
    }
    const String Key = Text + u'\x01' + Param + u'\x01' + D->ParamChar();
    auto It = Known.find(Key);
    if (It == Known.end()) {
      if (Known.size() > 256) Known.clear();
      String Client;
      if (!Server.empty()) MakeClientSQL(Server, Client, D->ParamChar());
      TDA_SQLStrings Taken(D);
      Taken.SetText(Client.empty() ? D->SQL()->Text() : Client);
      // A text of several SELECTs lists each one's rows: no one WHERE tells the column.
      const String Where =
          Taken.GetSQLSection(ssUnion).empty() ? Taken.GetSQLSection(ssWhere) : String();
      It = Known
               .emplace(Key, Where.empty() ? String()
                                           : ParamComparedColumn(Where, Param, D->ParamChar()))
               .first;
    }
    R.push_back(It->second);
  }
  return R;
}

// One link of a detail to its master: the detail's column in a row (nil: none there), the
// master's column, and where it stands in MasterLinks or MasterParamLinks.
struct TDetailLink {
  TDA_Column* Child;
  String Master;
  bool ByParam;
  std::size_t Index;
};

// The detail's links, in the order the link values go by: every master-field link, then each
// parameter link whose column the WHERE tells.
std::vector<TDetailLink> DetailLinks(TDA_Dataset* D, TDA_Row* R) {
  std::vector<TDetailLink> Links;
  TDA_StringList* ML = D->MasterLinks();
  for (Integer i = 0; i < ML->Count(); ++i) {
    TDA_Column* Child = nullptr;
    if (R) R->GetByName(ML->GetIndexName(i), Child);
    Links.push_back({Child, ML->GetIndexValue(i), false, static_cast<std::size_t>(i)});
  }
  const std::vector<String> Told = ParamLinkColumns(D);
  for (std::size_t j = 0; j < Told.size(); ++j) {
    if (Told[j].empty()) continue;
    Links.push_back({TableColumnNamed(R, Told[j]),
                     D->MasterParamLinks()->GetIndexValue(static_cast<Integer>(j)), true, j});
  }
  return Links;
}

// A parameter link's column left NULL names no master row: a new row's is not filled in from
// the master, as a master-field link's is.
bool NamesNoMasterRow(const TDetailLink& L, const Variant& V) { return L.ByParam && VarIsNull(V); }

}  // namespace

bool TDA_BDataset::RecordNamesLinkValues(const TDA_Node* N, bool Old,
                                         const std::vector<std::optional<Variant>>& Values) {
  const Byte* Data = Old ? N->OldRecData() : N->RecordData();
  Integer Len = Old ? N->OldRecLen() : N->RecordLen();
  if (Len < 0) Len = -Len;
  TDA_Row* B = GetBufferFields();
  if (!Data || !B || B->BufferLength() == 0 || !Prepared()) return true;
  // What the buffer row's old values held is put back.
  const std::size_t BufLen = B->BufferLength();
  std::vector<Byte> Kept(B->OldBuffer(), B->OldBuffer() + BufLen);
  // An empty buffer row reads as no value at all: it is read as holding the record meanwhile.
  const TDA_RowState Was = B->RowState();
  if (Was == rsNone) B->SetRowState(rsUnmodified);
  auto Back = OnScopeExit([&] {
    std::memcpy(B->OldBuffer(), Kept.data(), BufLen);
    B->SetRowState(Was);
  });
  GetRecord(B->PSQLDA(), Len, Data, B->OldBuffer());
  const std::vector<TDetailLink> Links = DetailLinks(this, B);
  for (std::size_t k = 0; k < Links.size() && k < Values.size(); ++k) {
    TDA_Column* Child = Links[k].Child;
    const std::optional<Variant>& V = Values[k];
    if (!Child || !V) continue;
    const Variant Mine = Child->GetOldAsVariant();
    if (NamesNoMasterRow(Links[k], Mine)) continue;
    // A text names the row the server lists it under by the column's collation (case, accents,
    // trailing blanks), as a row read again is listed: compared byte for byte, a row the server
    // lists under a new master row was taken for another master row's once it had a cached edit
    // of any column, and the master row was taken back from under it.
    if (!SameLinkValue(Child, Mine, *V)) return false;
  }
  return true;
}

std::vector<std::optional<Variant>> TDA_BDataset::MasterLinkValues() {
  std::vector<std::optional<Variant>> R;
  TDA_Dataset* M = GetMasterSource();
  for (const TDetailLink& L : DetailLinks(this, Fields())) {
    TDA_Column* Master = nullptr;
    if (M) M->Fields()->GetByName(L.Master, Master);
    R.push_back(Master ? std::optional<Variant>(Master->GetAsVariant()) : std::nullopt);
  }
  return R;
}

std::vector<std::optional<Variant>> TDA_BDataset::RowLinkValues(TDA_Row* Row) {
  std::vector<std::optional<Variant>> R;
  for (const TDetailLink& L : DetailLinks(this, Row)) {
    const Variant V = L.Child ? L.Child->GetAsVariant() : Variant();
    R.push_back(L.Child && !NamesNoMasterRow(L, V) ? std::optional<Variant>(V) : std::nullopt);
  }
  return R;
}

bool TDA_BDataset::ShowsRowsOnServer() {
  if (!FNodeList || !Active()) return false;
  if (!GetBufferHasEof()) FetchAll();
  // Every row of the buffer, hidden ones too: a row the filter hides, or whose cached delete
  // is not applied yet, still stands on the server. The row being inserted is not posted yet.
  const TDA_Node* Inserting = FState == dssInsert ? Fields()->RowNode() : nullptr;
  TDA_Dataset* M = GetMasterSource();
  const bool Compare = M && Prepared() && M->Prepared();
  const std::vector<std::optional<Variant>> Master =
      Compare ? MasterLinkValues() : std::vector<std::optional<Variant>>();
  for (TDA_Node* N = FNodeList->BofNode()->Next(); N && N != FNodeList->EofNode(); N = N->Next()) {
    if (N == Inserting) continue;
    const bool Applied = HasRF(N->RowFlags, rfApplied);
    if (HasRF(N->RowFlags, rfInserted) && !Applied) continue;  // only in the cache
    // A delete applied is gone from the server; one posted after the row's apply is not yet.
    if (HasRF(N->RowFlags, rfDeleted) && Applied && !FNodeList->ChangedAfterApply(N)) continue;
    // A change not written yet leaves the server's row as the node's old record has it (for a
    // change since an apply: as the apply wrote it). A stored row that such an edit moved
    // under the master's row from another stands on the server under that other row: taking
    // the master's row back leaves it where it is, and its edit goes along. A row whose edit
    // is the master row's own key edit carried along stands on the server under that row's
    // earlier key: it is the master row's as much as before the key edit (rfFollowedMaster).
    if ((HasRF(N->RowFlags, rfEdited) || HasRF(N->RowFlags, rfDeleted)) &&
        (!Applied || FNodeList->ChangedAfterApply(N)) && !HasRF(N->RowFlags, rfFollowedMaster) &&
        Compare && !RecordNamesLinkValues(N, true, Master))
      continue;
    return true;
  }
  return false;
}

bool TDA_BDataset::KeepsFollowedRowsOnServer() {
  if (!FNodeList || !GetMasterSource()) return false;
  // A change not written yet gives the row the key it followed; the server holds it under
  // the master row's earlier one. Rows whose change went are back at that earlier key, where
  // the server's count finds them under the row when it has that key again.
  std::vector<const TDA_Node*> Marked;
  for (const TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It; It = It->Next) {
    const TDA_Node* N = It->Node;
    if (!HasRF(N->RowFlags, rfFollowedMaster)) continue;
    const bool Applied = HasRF(N->RowFlags, rfApplied);
    if (HasRF(N->RowFlags, rfInserted) && !Applied) continue;
    const bool Unwritten = Applied ? FNodeList->ChangedAfterApply(N)
                                   : HasRF(N->RowFlags, rfEdited) || HasRF(N->RowFlags, rfDeleted);
    if (Unwritten && N->RecordData()) Marked.push_back(N);
  }
  if (Marked.empty()) return false;
  if (!Prepared()) {
    try {
      Prepare();
    } catch (EDA_Error&) {
      return false;
    }
  }
  const std::vector<std::optional<Variant>> Master = MasterLinkValues();
  for (const TDA_Node* N : Marked)
    if (RecordNamesLinkValues(N, false, Master)) return true;
  return false;
}

std::vector<RawByteString> TDA_BDataset::UnappliedNewRows() const {
  std::vector<RawByteString> R;
  for (const TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It; It = It->Next) {
    const TDA_Node* N = It->Node;
    if (HasRF(N->RowFlags, rfInserted) && !HasRF(N->RowFlags, rfApplied) &&
        !HasRF(N->RowFlags, rfSkipped))
      R.push_back(NodeBookmark(N));
  }
  return R;
}

void TDA_BDataset::CheckNoDetailRowsUnderInsertedRows() {
  // The walk would take every cached new row back: one with detail rows on the server under
  // it is refused as a new row's Cancel is, before any row is taken back, so that nothing is
  // left half done.
  if (!Active() || !CheckSession(false)) return;
  const std::vector<TDA_Dataset*> Details = DetailDatasets();
  if (Details.empty()) return;
  const std::vector<RawByteString> NewRows = UnappliedNewRows();
  if (NewRows.empty()) return;
  // The current row is looked at where it stands. A row a detail is still inserting or editing
  // under it is not on the server and goes with it: the visits below move away from the row,
  // which would post that row under a master row being taken back (with a foreign key, a post
  // the server refuses). It is cancelled once the row itself is not refused, also when another
  // new row is refused next: it would be cancelled with its master row all the same.
  if (TDA_Node* N = CurrentNode(); N && HasRF(N->RowFlags, rfInserted) &&
                                   !HasRF(N->RowFlags, rfApplied) &&
                                   !HasRF(N->RowFlags, rfSkipped)) {
    if (DetailRowsPostedUnderCurrentRow()) {
      SysStateChanged();
      throw EDA_DatasetError(this, E_CannotCancelWithPostedDetails);
    }
    // The look above, and each cancel, can run the application's code, which may free a detail.
    for (TDA_Dataset* D : Details)
      if (StillDetail(D) && D->GetNeedToPost()) D->Cancel();
  }
  // The looks at the new rows, and the way back, are the cancel's own work, not moves of the
  // program's: the scroll events are held throughout (each look, and the way back, ran a pair
  // although the current row stays where it stood).
  TRestore<bool> Held(FScrollEventsHeld, true);
  const RawByteString Was = GetBookmark();
  // A new row the filter hides goes with the walk too: it is shown while it is looked at, or
  // detail rows on the server under it were left without their master row.
  const bool Unfiltered = ShowFilteredRowsForWalk(false);
  auto Refilter = OnScopeExit([&] {
    if (Unfiltered) ShowFilteredRowsForWalk(true);
  });
  auto Back = OnScopeExitReporting(this, [this, &Was] { SetBookmark(Was); });
  for (const RawByteString& B : NewRows) {
    SetBookmark(B);
    if (GetBookmark() == B && DetailRowsPostedUnderCurrentRow()) {
      Back.Run();
      SysStateChanged();
      throw EDA_DatasetError(this, E_CannotCancelWithPostedDetails);
    }
  }
}

void TDA_BDataset::DropDetailsOfInsertedRows() {
  // The walk takes the new rows out of the buffer without a word to the details: their cached
  // rows under those new rows would stay, and be applied without a master row (an orphan, or
  // with a foreign key an apply that fails every time). Each new row is visited first and its
  // details' cached rows go, as RevertRecord of the row takes them.
  if (!Active() || !CheckSession(false)) return;
  // Without a detail holding cached rows there is nothing to visit for.
  bool Details = false;
  for (TDA_Dataset* D : DetailDatasets())
    if (D->GetUpdatesPending()) Details = true;
  if (!Details) return;
  const std::vector<RawByteString> NewRows = UnappliedNewRows();
  if (NewRows.empty()) return;
  // As the looks above: the visits, and the way back, run no scroll events.
  TRestore<bool> Held(FScrollEventsHeld, true);
  const RawByteString Was = GetBookmark();
  // A new row the filter hides is shown while it is visited: its details' cached rows were
  // left behind and applied without it.
  const bool Unfiltered = ShowFilteredRowsForWalk(false);
  auto Refilter = OnScopeExit([&] {
    if (Unfiltered) ShowFilteredRowsForWalk(true);
  });
  for (const RawByteString& B : NewRows) {
    SetBookmark(B);
    if (GetBookmark() == B) DropDetailsCachedRows();
  }
  SetBookmark(Was);
}

std::exception_ptr TDA_BDataset::RevertEditedRowsForDetails() {
  // The walk gives the rows their earlier values in the node list, without a word to the
  // details: their cached rows that followed a key an edit gave a row stayed under that key, out
  // of sight and applied under no master row. RevertRecord of the row takes them back with it.
  if (!Active() || DetailLinkValues().empty()) return nullptr;
  std::vector<RawByteString> Rows;
  bool Hidden = false;
  for (const TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It; It = It->Next) {
    const TDA_Node* N = It->Node;
    if (HasRF(N->RowFlags, rfDeleted) || HasRF(N->RowFlags, rfSkipped)) continue;
    const bool Applied = HasRF(N->RowFlags, rfApplied);
    // A new row not applied goes with its details' rows (DropDetailsOfInsertedRows); an applied
    // row without a change since keeps what it shows.
    if (HasRF(N->RowFlags, rfInserted) ? !Applied : !HasRF(N->RowFlags, rfEdited)) continue;
    if (Applied && !FNodeList->ChangedAfterApply(N)) continue;
    Rows.push_back(NodeBookmark(N));
    if (HasRF(N->RowFlags, rfFiltered)) Hidden = true;
  }
  if (Rows.empty()) return nullptr;
  // These visits are the cancel's own work, not moves of the program's: the scroll events are
  // held throughout (each visit, and each switch of the filter, ran a pair or a lone
  // after-scroll). The program hears one move at most, where the current row leaves: found gone
  // on the server, at the walk's end (LeaveCurrentRowFoundGone), or hidden by the values it has
  // again, below.
  const bool HeldBefore = FScrollEventsHeld;
  TRestore<bool> Held(FScrollEventsHeld, true);
  TDA_Node* const Stood = FNodeList->CurRef().Node;
  // A bookmark holds the row's key: the current row, reverted, is found by the key it has again.
  RawByteString Was = GetBookmark();
  // The filter is shown off for the visits when it hides a row to take back, or may hide one
  // once its values are back: with it on, a visited row hidden by its revert moved the dataset
  // on by itself, and the current row was not found again by its key. Shown on again at the
  // end, the current row is the only one the program can see leave. The switch back on shows
  // the current row without reading it: its read mark waits for the walk's end step, where a
  // kept edit found gone leaves with one move's scroll events; refused, it stays where it
  // stands, still to be read.
  const bool Unfiltered = FNodeList->Filtered() && (Hidden || FOnFilterRecord || FFilterItems);
  TDA_Node* ReadMark = nullptr;
  std::exception_ptr LeaveRefused;
  const auto Refilter = [&](bool Quiet) {
    TDA_Node* const Cur = FNodeList->CurRef().Node;
    const bool Real = Cur && !FNodeList->IsSentinel(Cur);
    if (Real && HasRF(Cur->RowFlags, rfNeedServerSync) && !HasRF(Cur->RowFlags, rfFiltered) &&
        !HoldsPendingCachedChange(*FNodeList, Cur)) {
      ReadMark = Cur;
      Cur->RowFlags &= ~RF(rfNeedServerSync);
    }
    auto Mark = OnScopeExit([&] {
      if (ReadMark && FNodeList && FNodeList->CurRef().Node == ReadMark)
        ReadMark->RowFlags |= RF(rfNeedServerSync);
    });
    // The reverts broken off by an error (Quiet): the current row hidden by the values it has
    // again stays where it stands, shown until the filter is asked about it again, as when its
    // leave is refused. Hidden with the others, the dataset went off it with no scroll event
    // while the error said the cancel stopped where the dataset stood.
    if (Quiet && Real && Cur == Stood && HasRF(Cur->RowFlags, rfFiltered)) {
      FNodeList->ToggleFilteredFlag(Cur);
      Cur->RowFlags |= RF(rfShownAgainstFilter);  // the next switch on asks about it again
    }
    // The current row hidden by the values it has again leaves: one move, its before-scroll
    // where it stands. Refused, it stays where it stands, shown until the filter is asked about
    // it again; the other rows the filter hides stay hidden.
    if (!Quiet && !HeldBefore && Real && Cur == Stood && HasRF(Cur->RowFlags, rfFiltered)) {
      {
        TRestore<bool> Heard(FScrollEventsHeld, false);
        try {
          SysBeforeScroll();
        } catch (Exception&) {
          // Refused: the row stays where it stands, shown. The refusal is handed to the cancel,
          // which takes the remaining changes back before it lets it through.
          FNodeList->ToggleFilteredFlag(Cur);
          Cur->RowFlags |= RF(rfShownAgainstFilter);  // the next switch on asks about it again
          ShowFilteredRowsForWalk(true);
          LeaveRefused = std::current_exception();
          return;
        }
      }
      // The switch itself, not the walk's held one: its after-scroll is this move's.
      TRestore<bool> Heard(FScrollEventsHeld, false);
      RefreshFilteredRowsHere(false, true);
      return;
    }
    ShowFilteredRowsForWalk(true);
  };
  // A visit that fails (the filter asked about the row it took back raising) ends the cancel
  // with the error where the dataset stood; the filter is on again, the rows it hid hidden.
  auto RefilterOnFailure = OnScopeFailure([&] {
    if (Unfiltered) Refilter(true);
  });
  if (Unfiltered) ShowFilteredRowsForWalk(false);
  auto BackOnFailure = OnScopeFailure([&] { SetBookmark(Was); });
  TRestore<bool> Cancelling(FRevertingForCancel, true);
  TRestore<TDA_Node*> StoodRow(FCancelStoodRow, HeldBefore ? nullptr : Stood);
  FCancelLeaveRefused = nullptr;
  auto LeaveAnswer = OnScopeExit([this] { FCancelLeaveRefused = nullptr; });
  for (const RawByteString& B : Rows) {
    SetBookmark(B);
    if (GetBookmark() != B) continue;
    TDA_Node* const N = FNodeList->CurRef().Node;
    // The filter failing over a row whose edit is taken back already: the row is shown, not
    // left hidden by the answer given for the values that went. Left so, a row the filter hid
    // only for its edit stayed out of sight and uncounted, nothing pending to bring it back.
    auto Unjudged = OnScopeFailure([&] {
      if (N && !FNodeList->IsSentinel(N) && HasRF(N->RowFlags, rfFiltered) &&
          !HoldsPendingCachedChange(*FNodeList, N))
        FNodeList->ToggleFilteredFlag(N);
    });
    RevertRecord();
    if (B == Was) Was = GetBookmark();
  }
  SetBookmark(Was);
  if (Unfiltered) Refilter(false);
  return FCancelLeaveRefused ? FCancelLeaveRefused : LeaveRefused;
}

void TDA_BDataset::CommitUpdates() {
  if (!FNodeList) return;
  // The count taken before had what the applies wrote taken off the server's count; made final,
  // those rows leave the cache and the server's count is theirs. Only the rows the count holds
  // move it: a detail's rows of other master rows are not in it.
  const Int64 Written = CachedRowsNet().Applied;
  SysProcessUpdates(cupCommit);
  if (FCursorRecordCountValid) FCursorRecordCount += Written - CachedRowsNet().Applied;
}

void TDA_BDataset::UnskipUpdates() {
  if (FNodeList) SysProcessUpdates(cupUnskip);
}

void TDA_BDataset::ProcessTransactionEvent(TDA_TransactionLink* Link,
                                           TDA_TransactionEventType Event) {
  // A rollback closes the dataset (the transaction's close of its datasets before the server
  // rollback, or the cursor's close at its end), storing its rows, before the rollback walk below
  // makes the new rows applied in the transaction pending again: the store notes their places as
  // it does a pending new row's (TDA_NodeList::StoreAllNodes). Without the note such a row came
  // back first once the rows were read again, and one under the key an applied key edit had
  // freed took that row's place in the list. Any other store leaves an applied new row to the
  // fetch, as the server's row; the mark ends with this rollback's walk, or with whatever event
  // of the transaction comes next when the rollback was refused.
  // A new row changed again after its apply counts as an applied edit until the walk makes it a
  // new row again (TDA_NodeList::PostAfterApply): an applied edit counts as well, the store
  // telling such a row from a server row's edit. Counted only by its inserts, the store before
  // the rollback left it without a note and it came back first.
  const bool RollbackWalkDue =
      FNodeList &&
      (FNodeList->FCachedInsertCountApplied > 0 || FNodeList->FCachedEditCountApplied > 0) &&
      Link && !FProcessingUpdates &&
      (Link == DA_TransLinkForUpdates() ||
       (Link == DA_TransactionLink() && !GetTransactionForUpdates())) &&
      Link->DA_Transaction() && !Link->DA_Transaction()->ServerAutoCommit();
  const bool BeforeRollback = Event == tetBeforeRollback || Event == tetBeforeRollbackRetaining;
  if (RollbackWalkDue && (BeforeRollback || Event == tetAfterRollback ||
                          Event == tetAfterRollbackRetaining || Event == tetAfterLosePoint))
    FNodeList->FStoringForRollback = true;
  auto StoreMarkEnds = OnScopeExit([&] {
    if (!BeforeRollback && FNodeList) FNodeList->FStoringForRollback = false;
  });
  TDA_Dataset::ProcessTransactionEvent(Link, Event);
  if (!FNodeList || !FNodeList->CachedUpdatesList().Head || !Link) return;
  // Only the transaction the rows are written in: the one for updates when there is one. A
  // read transaction's end says nothing about what was applied.
  const bool Writes = Link == DA_TransLinkForUpdates() ||
                      (Link == DA_TransactionLink() && !GetTransactionForUpdates());
  TDA_Transaction* Tr = Link->DA_Transaction();
  if (!Writes || !Tr) return;
  // A kept row that took the key bytes of another dataset's key edit: a rollback takes that
  // edit back, and the row its own bytes (InsertHeardBookmark); a commit keeps both. Left under
  // the heard bytes, the read after the rollback listed the server's row beside it.
  // A save point is a retaining commit on the server and a lose point a retaining rollback: the
  // save point makes the noted key edits final (a lose point or a rollback after it goes back
  // only to it), the lose point takes back those made since the last save point, which are all
  // the notes left. Passed by, a lose point left the row under bytes the server no longer held,
  // and a rollback after a save point gave it back bytes the server had let go: either way the
  // row was listed and counted twice.
  if ((Event == tetAfterRollback || Event == tetAfterRollbackRetaining ||
       Event == tetAfterLosePoint) &&
      !Tr->ServerAutoCommit())
    EndHeardRekeys(true);
  else if (Event == tetAfterCommit || Event == tetAfterCommitRetaining ||
           Event == tetAfterSavePoint)
    EndHeardRekeys(false);
  if (FProcessingUpdates) {
    // Ended by a row handler of the apply walk: settled when the walk is over, the walk writing
    // no further row into the transaction that follows. A retaining commit or rollback keeps
    // the transaction open but ends its work all the same: what was written before it is final,
    // or gone from the server. Not counted, a row rolled back so stayed applied and the next
    // commit made it final while the server had none of it; one committed so was pending again
    // after the next rollback and written twice. The save point AutoCommit makes as it writes
    // is not the program's end and does not count; on a transaction without AutoCommit only the
    // program makes one, and a row handler's save point ends the work as its retaining commit
    // does. A lose point counts whoever makes it, AutoCommit or not: it takes the rows written
    // before it off the server. Passed by under AutoCommit, they stayed applied and the
    // activation after the apply made them final while the server had none of them. Passed by, a row the apply wrote before the save
    // point stayed pending though the server kept it, and the next apply wrote it twice.
    // Once the walk is over, the transaction the writes started is activated, and an AutoCommit
    // transaction commits there (plainly, or by a save point): that end is settled too, as any
    // end after the apply. Passed by, the rows stayed applied though committed, and the next
    // rollback made them pending again, to be written twice.
    const bool Walking = FNodeList->FProcessingUpdates;
    const bool PointsAreEnds = !Walking || !Tr->AutoCommit();
    if (!PointsAreEnds && Event == tetAfterSavePoint) {
      FSavePointInWalk = true;
      ++FSavePointsInWalk;
      // The rows written so far are committed by it: final whatever a later end of the walk
      // does (RunUpdatesWalk). The row in hand is not written yet.
      if (FTransactionEndInWalk == 0)
        for (const TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It; It = It->Next)
          if (HasRF(It->Node->RowFlags, rfApplied)) FFinalInWalk.insert(It->Node);
    }
    if (FTransactionEndInWalk == 0) {
      if (Event == tetAfterCommit || Event == tetAfterCommitRetaining ||
          (PointsAreEnds && Event == tetAfterSavePoint)) {
        FTransactionEndInWalk = 1;
        FTransactionEndInWalkKeptOpen = Tr->Started();
        FTransactionEndInWalkSequence = Tr->ActivateSequence();
        if (Walking) FNodeList->StopApplyWalk(SDA_ApplyStoppedTransactionEnded);
      } else if ((Event == tetAfterRollback || Event == tetAfterRollbackRetaining ||
                  Event == tetAfterLosePoint) &&
                 !Tr->ServerAutoCommit()) {
        FTransactionEndInWalk = 2;
        FTransactionEndInWalkKeptOpen = Tr->Started();
        FTransactionEndInWalkSequence = Tr->ActivateSequence();
        if (Walking) FNodeList->StopApplyWalk(SDA_ApplyStoppedTransactionEnded);
      }
    }
    return;
  }
  const TDA_NodeList& L = *FNodeList;
  const bool Applied = L.FCachedEditCountApplied > 0 || L.FCachedInsertCountApplied > 0 ||
                       L.FCachedDeleteCountApplied > 0;
  const bool Skipped = L.FCachedEditCountSkipped > 0 || L.FCachedInsertCountSkipped > 0 ||
                       L.FCachedDeleteCountSkipped > 0;
  switch (Event) {
    case tetAfterCommit:
    case tetAfterCommitRetaining:
    case tetAfterSavePoint:
      // What was applied is on the server for good: kept as cached changes, an applied insert
      // would come back beside its own stored row when the dataset is opened again.
      // With nothing applied the commit made nothing of the cache final and leaves it as it is,
      // skip marks included, on purpose: a row an apply skipped is passed by until
      // UnskipUpdates (or a rollback) lets it be tried again, as before the commit.
      if (Applied) CommitUpdates();
      break;
    case tetAfterRollback:
    case tetAfterRollbackRetaining:
    case tetAfterLosePoint:
      // A transaction that commits every statement by itself kept what was applied.
      if ((Applied || Skipped) && !Tr->ServerAutoCommit()) {
        // A retaining end reads its datasets again only after this walk (the transaction's
        // SysRollbackRetaining): the rows come back with their keys from before the apply, a
        // row whose key edit the rollback takes back under the key the server has again.
        const std::vector<const TDA_Node*> Parked = FNodeList->NoteParkedAppliedInserts();
        SysProcessUpdates(cupRollback);
        // A row set aside for its row's delete in the transaction (TDA_NodeList::DeleteNode) is
        // pending again, stored off the list: the rows are read again after a retaining end or
        // a lose point, as after a refresh, so that it comes back (a plain rollback reads them
        // anew anyway). Not read, the rollback left the change pending but listed nowhere.
        if (FNodeList->TakeSetAsideBack()) FDatasetFlags.Include(dsfWasInvalidated);
        // Asked about through the buffer row: the current row is shown again.
        if (Active() && BufferActive() && FNodeList && FNodeList->WaitParkedInserts(Parked))
          SysScrollCurrent(false, false);
      }
      break;
    default: break;
  }
}

// ---- The counts -------------------------------------------------------------------------------

Integer TDA_BDataset::CachedEditCount() const { return FNodeList->FCachedEditCount; }
Integer TDA_BDataset::CachedInsertCount() const { return FNodeList->FCachedInsertCount; }
Integer TDA_BDataset::CachedDeleteCount() const { return FNodeList->FCachedDeleteCount; }
Integer TDA_BDataset::CachedEditAppliedCount() const { return FNodeList->FCachedEditCountApplied; }
Integer TDA_BDataset::CachedInsertAppliedCount() const {
  return FNodeList->FCachedInsertCountApplied;
}
Integer TDA_BDataset::CachedDeleteAppliedCount() const {
  return FNodeList->FCachedDeleteCountApplied;
}
Integer TDA_BDataset::CachedEditSkippedCount() const { return FNodeList->FCachedEditCountSkipped; }
Integer TDA_BDataset::CachedInsertSkippedCount() const {
  return FNodeList->FCachedInsertCountSkipped;
}
Integer TDA_BDataset::CachedDeleteSkippedCount() const {
  return FNodeList->FCachedDeleteCountSkipped;
}

// ---- One row of the apply and cancel walks ----------------------------------------------------

void TDA_BDataset::SysBeforeUpdateOperation(TDA_Node* Node, TDA_UpdateAction& Action) {
  FUpdateSettled = false;
  if (!Node) return;
  // A row tried again, or written over what the server holds, is compared with the server's
  // row first; a row this program inserted (cached, or kept in place after a direct insert)
  // has no server row of its own that could have changed meanwhile.
  if ((Action == uacRetry || Action == uacIgnore) && !HasRF(Node->RowFlags, rfInserted) &&
      !HasRF(Node->RowFlags, rfRetainedInsert))
    Node->RowFlags |= RF(rfNeedServerSync);
  if (Action == uacIgnore) Node->RowFlags |= RF(rfServerIgnore);
  // A cached insert has no server row to compare with.
  if (HasRF(Node->RowFlags, rfInserted)) return;
  const bool NoRecords = !Node->RecordData() && !Node->OldRecData();
  // A row an apply wrote in this transaction is the transaction's own: the comparison reads the
  // server's row in a transaction of its own, which does not see it (a delete posted since
  // counted as applied without being written, and the server kept the row the user deleted).
  if (!NoRecords && FNodeList->AppliedInTransaction(Node)) return;
  // A row found gone before is compared afresh: its write goes the way of a row found gone now.
  if (!NoRecords && !HasRF(Node->RowFlags, rfNeedServerSync) &&
      !HasRF(Node->RowFlags, rfNeedNodeSync) && !HasRF(Node->RowFlags, rfNeedBlobSync) &&
      !HasRF(Node->RowFlags, rfGoneOnServer))
    return;
  // Whether the row is still on the server: a row with its records is only compared (the
  // server's record goes aside), so that the cached values stay what is written. A write the
  // handler answered with ignore is merged instead: the merge keeps the values changed in the
  // cache too, and takes the server's as the old ones, which the next write finds the row by.
  // Compared only, the write failed the same way each time until the walk gave up on the row.
  const bool Found =
      FFieldsCursor->QuickFetch(Node, true, false, !NoRecords && Action != uacIgnore);
  if (NoRecords) return;
  Node->RowFlags &= ~(RF(rfNeedServerSync) | RF(rfServerIgnore));
  if (Found) return;
  if (HasRF(Node->RowFlags, rfEdited)) {
    FNodeList->ConvertNodeToInsert(Node);
  } else if (HasRF(Node->RowFlags, rfDeleted)) {
    FUpdateSettled = true;
    Action = uacApplied;
  }
}

namespace {
// Whether the row holds a blob or an array (any id, stored or posted with the row).
bool HoldsBlobOrArray(TDA_Row* F) {
  for (Integer i = 0; i < F->ColumnCount(); ++i)
    if (TDA_Column* C = F->Columns(i); (C->IsBlob() || C->IsArray()) && !C->IsNull()) return true;
  return false;
}
}  // namespace

void TDA_BDataset::NodeApplyUpdate(TDA_NodeList* Sender, TDA_Node* ANode,
                                   TDA_UpdateAction& UpdateAction) {
  (void)Sender;
  TDA_Row* F = Fields();
  F->SetRowNode(ANode);
  // The count of successful writes tells a read of the row whether its own write went through
  // (the server's values then are what was written): it starts at nothing for each row and each
  // try of it. Carried over from a row written before (in this walk or an earlier one), the read
  // before the write of a row whose handler answered ignore took the server's values as written
  // over the user's change, and the write put them back: the change was lost, counted applied.
  // Once the row is done the count goes back to nothing: what is read after it (a view told of
  // the walk's end reading its rows, the take-back walk after this apply) is no row this write
  // wrote. Left standing, a skipped row with its change pending, read there, took the server's
  // values as written over its change and its old values alike: the change was lost while it
  // counted pending.
  FWasPostSuccessful = 0;
  auto RowDone = OnScopeExit([this] { FWasPostSuccessful = 0; });
  // A row found gone keeps that mark until a write of it succeeds. The comparison before the
  // write reads in a transaction of its own, which may still see a row the dataset's transaction
  // deleted: found there, the mark went while the write found no row; the count then missed the
  // row, and once the change was given up it stayed listed with the values from before the edit,
  // never read again.
  const bool WasGone = HasRF(ANode->RowFlags, rfGoneOnServer);
  auto KeepGone = OnScopeExit([&] {
    if (WasGone && UpdateAction != uacApplied) ANode->RowFlags |= RF(rfGoneOnServer);
  });
  auto KeepGoneOnFailure = OnScopeFailure([&] {
    if (WasGone) ANode->RowFlags |= RF(rfGoneOnServer);
  });
  SysBeforeUpdateOperation(ANode, UpdateAction);
  if (FUpdateSettled) {
    UpdateAction = uacApplied;
    return;
  }
  if (ANode->RecordData()) F->LoadFromNode(false, true);
  KeepRecordsBeforeApply(ANode);
  UpdateAction = uacApplied;
  TDA_UpdateKind Kind;
  std::function<void()> Hook;
  if (HasRF(ANode->RowFlags, rfInserted)) {
    Kind = ukiInsert;
    FState = dssInsert;
    Hook = [this] { SysPostInsertedRow(); };
  } else if (HasRF(ANode->RowFlags, rfEdited)) {
    Kind = ukiModify;
    FState = dssEdit;
    Hook = [this] { SysPostEditedRow(); };
  } else if (HasRF(ANode->RowFlags, rfDeleted)) {
    Kind = ukiDelete;
    FState = dssDelete;
    Hook = [this] { SysPostDeletedRow(); };
  } else {
    return;
  }
  // A new row is read after its INSERT when the write asks for it (the fields cursor reads no
  // new row otherwise): the server stores an array under an id of its own whatever id the text
  // gave it, and a blob bound by its contents as well. Left naming the ids it was posted with, the
  // row's next write (an UPDATE of every column, after an edit since) raised "invalid BLOB ID". A
  // row with no blob or array keeps no such id and is not read.
  const bool ReadNewRowBack = Kind == ukiInsert && FFieldsCursor && HoldsBlobOrArray(F);
  if (ReadNewRowBack) FFieldsCursor->SetApplyingNewRow(ANode, FWasPostSuccessful);
  auto NewRowWritten = OnScopeExit([&] {
    if (ReadNewRowBack) FFieldsCursor->SetApplyingNewRow(nullptr, 0);
  });
  const bool EndedBefore = FTransactionEndInWalk != 0;
  // Once a handler ended the transaction under the walk, the row is not written again (its
  // retry, or its ignore asked again): the write would go into the transaction that follows,
  // while the row is settled with the end. After a retaining commit it was made final, and a
  // rollback of that following transaction lost the change from both the server and the
  // cache. It stays pending as the rows the walk did not reach.
  bool HeldBack = false;
  Integer SavePointsAtWrite = FSavePointsInWalk;
  const std::function<void()> Write = [this, &HeldBack, &Hook, &SavePointsAtWrite] {
    if (FTransactionEndInWalk != 0) {
      HeldBack = true;
      return;
    }
    Hook();
    SavePointsAtWrite = FSavePointsInWalk;
  };
  UpdateOperation(Kind, UpdateAction, Write, TDA_DataSetErrorEvent());
  if (HeldBack) UpdateAction = uacFail;
  // Under AutoCommit a handler that wrote the row its own way had that write committed by the
  // save point of its activation: answered applied with no end since, the row is final as the
  // rows before it, whatever a later end of the apply takes back. Left to a later lose point or
  // rollback, it was pending again while the server kept it, and the next apply wrote it twice.
  // A row the walk wrote itself after that save point waits for the activation after the walk.
  if (UpdateAction == uacApplied && FTransactionEndInWalk == 0 &&
      SavePointsAtWrite != FSavePointsInWalk)
    FFinalInWalk.insert(ANode);
  // A handler ended the transaction while the row was in hand, then answered it written with the
  // transaction started again: it wrote the row itself in the new transaction (an error handler
  // that commits what went through, then writes the refused row its own way). The row is applied
  // in that transaction, not settled with the rows the end took (RunUpdatesWalk): made final
  // with them, a rollback of its write left the change on neither the server nor the cache.
  // After a retaining end (or a save point or lose point) the transaction is started whether the
  // handler wrote before the end or after it: what tells is whether anything was written in it
  // since the end (a statement's write activates the transaction). Nothing since, the row went
  // with the end and is settled with the rows it took: held open, a row the end committed was
  // pending again after the next rollback and written twice, and one it rolled back was made
  // final by the next commit while the server had none of it. Written since, the row follows the
  // next end: settled with this one, a row written after a retaining commit was final in the
  // cache while a rollback took it off the server, and one written after a retaining rollback
  // was pending again while a commit kept it. A handler that wrote the row before the end and
  // something else after it has its row follow the next end as well; a write after the end is
  // the one the order can be told by.
  // A transaction that commits each write as it activates (AutoCommit) holds nothing open: a
  // write after the end is final at once. After a commit the row is settled with the end, as
  // final; after a rollback it is made final on its own once the rows before are pending again.
  // Held open, or rolled back with the rows before, it was pending again while the server kept
  // its write, and the next apply wrote it twice.
  if (UpdateAction == uacApplied && !EndedBefore && FTransactionEndInWalk != 0) {
    TDA_Transaction* Writes = GetTransactionForUpdates();
    if (!Writes) Writes = GetTransaction();
    const bool WrittenSince =
        Writes && Writes->ActivateSequence() != FTransactionEndInWalkSequence;
    if (Writes && (Writes->AutoCommit() || Writes->ServerAutoCommit())) {
      if (WrittenSince && FTransactionEndInWalk == 2) {
        FNodeList->SetWrittenAfterEnd(ANode);
        FWrittenAfterEndCommitted = true;
      }
    } else if (Writes && Writes->Started() &&
               (!FTransactionEndInWalkKeptOpen || WrittenSince)) {
      FNodeList->SetWrittenAfterEnd(ANode);
    }
  }
  // The ids the write gave the kept contents, by which a rollback finds them in the row.
  if (UpdateAction == uacApplied) MarkOrigBlobsWritten(ANode, F->PSQLDA());
  // Written, the row stands on the server by the link values it shows: what it followed is
  // its own record there now (and one found gone there before is there again).
  if (UpdateAction == uacApplied) ANode->RowFlags &= ~(RF(rfFollowedMaster) | RF(rfGoneOnServer));
}

void TDA_BDataset::NodeCancelUpdate(TDA_NodeList* Sender, TDA_Node* ANode) {
  (void)Sender;
  TDA_Row* F = Fields();
  // A dataset on its way out only lets its changes go: its rows are not shown again (their
  // buffers may already be gone with the statement), and nothing is read from the server.
  if (IsDestroying() || F->BufferLength() == 0) return;
  F->SetRowNode(ANode);
  if (!ANode->RecordData()) {
    // An applied new row whose record went for a read (its row's delete heard) and which the
    // read finds gone has no values to show: its key and read mark stay as they are, and its
    // next visit takes it out (its applied change set aside). Its key taken from the fields row,
    // which still held the row shown before, it was read under that row's key and listed as a
    // copy of that row, and after a rollback that row was missing.
    const bool ReadDue = HasRF(ANode->RowFlags, rfNeedServerSync);
    FBufferCursor->QuickFetch(ANode, false, false, false);
    if (!ANode->RecordData()) {
      if (ReadDue) ANode->RowFlags |= RF(rfNeedServerSync);
      return;
    }
  }
  F->LoadFromNode(false, true);
  F->CancelBlobBuffers();
  SysUpdateKeyData(false);
  // The buffer row may still stand on the row with the change now taken back (a detail read
  // again loads a kept edited row there to ask which master row it is under): it no longer
  // counts as loaded, and the next search or lookup that lands on the row reads its record again.
  // Counted as loaded, a Lookup by the row's own key answered the values of the change taken
  // back (the key of a cancelled key edit).
  if (TDA_Row* B = GetBufferFields(); B != F && B->RowNode() == ANode) B->SetRowNode(nullptr);
  // The row has its server values again: whether the filter shows it is asked anew. A parked
  // row is asked when it is fetched again.
  if ((FOnFilterRecord || FFilterItems) &&
      (HasRF(ANode->RowFlags, rfPos) || HasRF(ANode->RowFlags, rfNeg)) &&
      CheckRecordFilter(F) == HasRF(ANode->RowFlags, rfFiltered)) {
    // The current row hidden so stays shown under the walk and leaves at its end, where the
    // program hears that move (hidden here, the walk's end moved off it with no scroll event).
    if (ANode == FNodeList->CurRef().Node && !HasRF(ANode->RowFlags, rfFiltered) &&
        FNodeList->Filtered() && !RowLeavesMasterRow(F))
      FCancelHidCurrent = ANode;
    else
      FNodeList->ToggleFilteredFlag(ANode);
  }
  // A row whose change gave it the master's key (it followed a master key edit) names another
  // key again: it leaves the buffer once the walk is over.
  // The current row leaves at the walk's end, where the program hears that move (set aside with
  // the others, the dataset moved off it with no scroll event).
  const bool Listed = HasRF(ANode->RowFlags, rfPos) || HasRF(ANode->RowFlags, rfNeg);
  if (Listed && RowLeavesMasterRow(F)) {
    if (ANode == FNodeList->CurRef().Node && !FScrollEventsHeld)
      FCancelLeavingCurrent = ANode;
    else
      FRowsLeavingMaster.push_back(ANode);
  }
  // The other way round: a row that left this master row for another one (its link values
  // edited in the cache) names this master row again. It waits off the buffer with the rows of
  // other master rows, and was missing here until the master row was read again, while the
  // server (or the change the apply wrote) lists it here. The rows are read again once the walk
  // is over (CancelUpdates).
  if (!Listed &&
      std::find(FRowsAwayFromMaster.begin(), FRowsAwayFromMaster.end(), ANode) !=
          FRowsAwayFromMaster.end() &&
      !RowLeavesMasterRow(F))
    FRowsBackUnderMaster = true;
}

// ---- The update operation ---------------------------------------------------------------------

void TDA_BDataset::UpdateOperation(TDA_UpdateKind Kind, TDA_UpdateAction& Action,
                                   const std::function<void()>& RowHook,
                                   const TDA_DataSetErrorEvent& ErrorEvent) {
  if (FCachedUpdates || !FNodeList) {
    if (Action == uacIgnore) Action = uacApplied;
    TDA_Dataset::UpdateOperation(Kind, Action, RowHook, ErrorEvent);
    return;
  }
  // A post the server refused, whose handler answers ignore: the row is read again and the
  // next pass writes it as what the server now needs (an update of a row that is there, an
  // insert of one that is gone). A handler that keeps answering ignore is asked a bounded
  // number of times.
  enum class TPass { Given, AsEdit, AsInsert } Pass = TPass::Given;
  Integer Passes = 0;
  for (;;) {
    if (Action == uacIgnore) Action = uacApplied;
    switch (Pass) {
      case TPass::AsEdit: {
        TRestore<bool> Retained(FHasPostRetained, true);
        TDA_Dataset::UpdateOperation(
            ukiModify, Action, [this] { SysPostEditedRow(); }, ErrorEvent);
        break;
      }
      case TPass::AsInsert: {
        FState = dssInsert;
        auto Back = OnScopeExit([this] { FState = dssEdit; });
        TDA_Dataset::UpdateOperation(
            ukiInsert, Action, [this] { SysPostInsertedRow(); }, ErrorEvent);
        break;
      }
      case TPass::Given: TDA_Dataset::UpdateOperation(Kind, Action, RowHook, ErrorEvent); break;
    }
    if (Action != uacIgnore && Action != uacRetry) return;
    if (++Passes > DA_MaxApplyRetries) throw EDA_DatasetError(this, E_UpdateIgnoredTooOften);
    TDA_Node* N = CurrentNode();
    if (!N) return;
    N->RowFlags |= RF(rfNeedServerSync);
    if (Action == uacIgnore) N->RowFlags |= RF(rfServerIgnore);
    const bool Cursor = (SearchedEdits() && (FState == dssEdit || FState == dssBrowse)) ||
                        (SearchedDeletes() && FState == dssDelete);
    const bool Found = FFieldsCursor->QuickFetch(N, Cursor, Cursor, false);
    if (Found && FState == dssInsert)
      Pass = TPass::AsEdit;
    else if (!Found && FState == dssEdit)
      Pass = TPass::AsInsert;
    else if (!Found && FState == dssDelete) {
      Action = uacApplied;
      FDeleteFoundGone = true;
    }
    if (Action != uacIgnore) return;
  }
}

void TDA_BDataset::SysUpdateOperation(TDA_UpdateKind Kind, TDA_UpdateAction& Action,
                                      const std::function<void()>& RowHook,
                                      const TDA_DataSetErrorEvent& ErrorEvent) {
  if (Kind == ukiLock)
    if (TDA_Node* N = CurrentNode(); N && HasRF(N->RowFlags, rfBlobMissing)) {
      N->RowFlags |= RF(rfNeedServerSync);
      FFieldsCursor->QuickFetch(N, true, false, false);
    }
  TDA_Dataset::SysUpdateOperation(Kind, Action, RowHook, ErrorEvent);
}

// ---- Cached inserts after a refresh, and the master's rows -----------------------------------

void TDA_BDataset::GetRestoreInsertedRecord(TDA_NodeList* Sender, TDA_Node* Node, bool& Restore) {
  Restore = true;
  TDA_Dataset* M = GetMasterSource();
  TDA_Row* B = GetBufferFields();
  // An edited stored row comes back with its server row; it is brought back here only when its
  // link values were moved to this master row (the server still files it under another).
  // An applied new row a one-way read going on with its pass holds (the list asks it to wait for
  // the row it followed) is asked about as a new row, changed again since its apply or not.
  const bool GoingOnHeld = Sender && Sender->FUniGoingOnHeld.count(Node) > 0;
  const bool Edited = !HasRF(Node->RowFlags, rfInserted) && !GoingOnHeld;
  // A row kept for an edit and found gone from the server is not among the server's rows: it is
  // listed as a new row is, under the master row its link values name and as the filter says.
  const bool Gone = Edited && Sender && Sender->FAskingGone;
  if (Edited && !Gone && !(M && Prepared() && M->Prepared())) {
    Restore = false;
    return;
  }
  // A new row applied in the transaction still open is the server's row there, and the rows are
  // read in that transaction while it is active: the fetch reads it under its key, in its place
  // in the order and with the values the server gives it (a joined or computed column too), so
  // it stays stored for the fetch to find. Brought back here, it was listed first and showed
  // only what the cache held. A transaction on its way out (the rows read again as it ends) is
  // about to forget it or to keep it for good: the row is brought back from the cache then.
  TDA_Transaction* Writes = GetTransactionForUpdates();
  if (!Writes) Writes = GetTransaction();
  // Not so an applied new row a one-way read going on with its pass holds: that pass shows it
  // where the user added it, and passes its server copy by.
  if (!Edited && HasRF(Node->RowFlags, rfApplied) && Writes &&
      Writes->TransactionState() == tsActive && !GoingOnHeld) {
    Restore = false;
    return;
  }
  // The row is asked about as it shows: its cached record.
  if (Prepared()) {
    FBufferCursor->QuickFetch(Node, false, false, false);
    B->SetRowNode(Node);
    if (Node->RecordData()) B->LoadFromNode(false, false);
  }
  bool Moved = false;
  // Whether any link value of the row names a master row (a parameter link's column told by the
  // WHERE counts as a link column; one left NULL names none).
  bool Told = false;
  if (M && Prepared() && M->Prepared()) {
    if (FOpenOnLinkParams) CheckMasterLinksMaps();
    for (const TDetailLink& L : DetailLinks(this, B)) {
      if (!Restore) break;
      TDA_Column* Child = L.Child;
      TDA_Column* Master = nullptr;
      M->Fields()->GetByName(L.Master, Master);
      // Opened for a key change of the master row, the rows it brings back are those under the
      // key that goes, which its link parameters still hold.
      const auto& Params = L.ByParam ? FMasterParamLinksParamsMap : FMasterLinksParamsMap;
      if (FOpenOnLinkParams && L.Index < Params.size() && DA_IsMapped(Params[L.Index]))
        Master = Params[L.Index];
      if (!Child || (L.ByParam && Child->IsNull())) continue;
      if (Master) Told = true;
      // By value, not by text: a row moved by less than a second was taken for one not moved,
      // and was out of sight under every master row.
      if (Master && !SameLinkValue(Child, Master)) Restore = false;
      // Byte for byte: an edit to the same key under the column's collation (its case alone)
      // counts as moved, and the row comes back here as well as with the server's row under
      // this master row; the read adds no second node for a key the buffer lists, so it is
      // listed once either way.
      if (Edited && !SameLinkValue(Child->GetOldAsVariant(), Child->GetAsVariant())) Moved = true;
    }
  }
  if (Edited && !Gone && !Moved) Restore = false;
  // A parameter link whose column the WHERE does not tell (the parameter in an expression, under
  // an OR, compared otherwise) or the row leaves NULL, and no other link value: nothing says which
  // master row an edited row is of, and the server lists it under the one its WHERE puts it
  // under, where the read finds it. A read that did not bring it (another master row's, as far as
  // anything tells) does not list it as gone here: so listed, it came back beside the server's
  // row under that master row, one key listed and counted twice. A row a read by its key found
  // gone (the server lists it nowhere) is listed as such a row is.
  if (Edited && Gone && Restore && !Told && MasterParamLinks()->Count() > 0 &&
      !HasRF(Node->RowFlags, rfGoneOnServer))
    Restore = false;
  // A row the filter hides comes back hidden, as a fetched row would: turning the filter off
  // shows it without a new read.
  if (Restore && !CheckRecordFilter(B)) Node->RowFlags |= RF(rfFiltered);
}

void TDA_BDataset::SysMasterDataChange(TDA_Column* AField) {
  // Opened to let its cached rows follow a key change of the master row, the detail reads by
  // the key that goes; taking the master's values would read the rows under the new key.
  if (FOpenOnLinkParams) return;
  TDA_Dataset::SysMasterDataChange(AField);
}

// ---- Rows that leave the master row ----------------------------------------------------------
//
// A detail's row refers to its master row by the values of its link columns. A master key edit
// makes the detail's cached rows under the row follow the new key; a step that takes such a
// row's change back (its RevertRecord, the detail's CancelUpdates), or a rollback that gives a
// master row without a cache its old key while the detail's change stays pending, leaves the
// row naming another key than the master row shows. Left in the buffer it was shown, found and
// counted under a master row it no longer refers to (and the edited row's server record came
// back there with every read of that master row). It goes to the rows of other master rows and
// is shown under the master row that has its key.

bool TDA_BDataset::RowLeavesMasterRow(TDA_Row* R) {
  TDA_Dataset* M = GetMasterSource();
  if (!R || !M || !M->Active() || !Prepared() || !M->Prepared()) return false;
  // A parameter link's column told by the WHERE is a link column as a master-field link's is.
  for (const TDetailLink& L : DetailLinks(this, R)) {
    TDA_Column* Child = L.Child;
    TDA_Column* Master = nullptr;
    M->Fields()->GetByName(L.Master, Master);
    // Opened for a key change of the master row (a closed detail whose rows follow it), the
    // rows it reads are those under the key that goes, which its link parameters still hold.
    const auto& Params = L.ByParam ? FMasterParamLinksParamsMap : FMasterLinksParamsMap;
    if (FOpenOnLinkParams && L.Index < Params.size() && DA_IsMapped(Params[L.Index]))
      Master = Params[L.Index];
    if (!Child || !Master) continue;
    if (L.ByParam && Child->IsNull()) {
      // An edit written with the column cleared names no master row on the server either: the
      // row leaves at its post, as one edited to another master row's key does (kept, it stayed
      // listed and counted under a master row the server no longer lists it under). A new row's
      // column is not filled in from the master, and a cached row's NULL tells nothing until it
      // is written: those stay where they are listed.
      if (!FCachedUpdates && R == Fields() && FPostedState == dssEdit) return true;
      continue;
    }
    // Compared as values: a timestamp key moved by less than a second reads alike as text.
    if (!SameLinkValue(Child, Master)) return true;
  }
  return false;
}

bool TDA_BDataset::NodeLeavesMasterRow(const TDA_Node* N) {
  TDA_Row* B = GetBufferFields();
  if (!N || !N->RecordData() || !B || B->BufferLength() == 0 || !GetMasterSource()) return false;
  // The record is read into the buffer row for the comparison alone; what it held goes back.
  const std::size_t Len = B->BufferLength();
  std::vector<Byte> Kept(B->RowBuffer(), B->RowBuffer() + Len);
  auto Back = OnScopeExit([&] { std::memcpy(B->RowBuffer(), Kept.data(), Len); });
  GetRecord(B->PSQLDA(), N->RecordLen(), N->RecordData(), B->RowBuffer());
  return RowLeavesMasterRow(B);
}

void TDA_BDataset::ParkRowLeavingMaster(TDA_Node* N) {
  if (!N || FNodeList->IsSentinel(N) || !(HasRF(N->RowFlags, rfPos) || HasRF(N->RowFlags, rfNeg)))
    return;
  // A row with a change in the cache (or applied in the open transaction) waits with the rows
  // of the other master rows; the server's row without one is read again under its master row.
  constexpr TDA_RowFlagSet Cached =
      RF(rfInserted) | RF(rfEdited) | RF(rfDeleted) | RF(rfApplied) | RF(rfSkipped);
  if (N->RowFlags & Cached)
    FNodeList->StoreNode(N);
  else
    FNodeList->DeleteNode(N);
  FCursorRecordCountValid = false;
}

void TDA_BDataset::ParkRowsLeavingMaster() {
  if (FRowsLeavingMaster.empty()) return;
  const std::vector<TDA_Node*> Rows = std::move(FRowsLeavingMaster);
  FRowsLeavingMaster.clear();
  for (TDA_Node* N : Rows) ParkRowLeavingMaster(N);
  SysAdjustCurrentRow(false, false);
}

void TDA_BDataset::LinkParamsToKey(const std::vector<Variant>& Key) {
  for (std::size_t i = 0; i < FMasterLinksParamsMap.size() && i < Key.size(); ++i)
    if (DA_IsMapped(FMasterLinksParamsMap[i])) FMasterLinksParamsMap[i]->SetAsVariant(Key[i]);
}

void TDA_BDataset::LinkParamsToMasterKey() {
  for (std::size_t i = 0; i < FMasterLinksParamsMap.size() && i < FMasterLinksFieldsMap.size();
       ++i)
    MakeAssignment(FMasterLinksParamsMap[i], FMasterLinksFieldsMap[i]);
}

void TDA_BDataset::SynchronizeCachedUpdates(TDA_SynchronizeCachedUpdates aSyncType,
                                            TDA_Column* aField) {
  // A key walk refused (a row's post, or the open of a closed detail) leaves the detail owing
  // the master row's key, its rows split between the key the walk carried them to and the link
  // values it read the row by: the master's post (or cancel) walks it again from there
  // (FollowOwedKey). Let through, the master wrote a key its detail rows had not followed, and
  // they were written under a key no master row has. Every key a refused walk left is noted
  // while the detail still owes one: rows may have stayed under each.
  std::vector<Variant> OwedFrom;
  bool Noted = false;
  const auto NoteOwedFrom = [&] {
    if (aSyncType != scuMasterDataChanged || Noted) return;
    Noted = true;
    for (TDA_Column* P : FMasterLinksParamsMap)
      OwedFrom.push_back(DA_IsMapped(P) ? P->GetAsVariant() : Variant());
  };
  auto Owed = OnScopeFailure([&] {
    if (!Noted) return;
    // Owed to an edit of the master row only: that edit's post or cancel walks the rows again.
    // A take-back of a posted key edit (RevertRecord, CancelUpdates) refused on the way leaves
    // the master resting, no step of that row left to walk them, and its error goes to the
    // caller; noted, the next post of whatever row the master edits next carried the rows
    // there.
    const TDA_Dataset* M = GetMasterSource();
    if (!M || (M->State() != dssEdit && M->State() != dssInsert)) return;
    NoteOwedKey(OwedFrom);
  });
  if (!Active()) {
    // A closed detail keeps its cached changes (the stored chain) and writes them with its next
    // apply, open or closed: its new rows and edits under a master row that goes were left
    // there and written under no master row (with a foreign key, an apply that failed every
    // time), and so were those under a master row whose key changed (edited, or given back by
    // a cancel or revert of that edit). It is opened for the step, so that the rows under the
    // master's row go or follow as an open detail's do (the same walk, by the rows the open
    // brings back), and closed again; its rows under other master rows stay parked with their
    // changes. For a key change it is opened on its link parameters as they stand: they still
    // hold the key that goes, under which its rows are filed. The open and close are real ones
    // (the program's open and close events hear of them); the place the program closed it at
    // is kept, so that a refresh after its next open returns there.
    TDA_Dataset* M = GetMasterSource();
    if (!FNodeList || !FNodeList->GetUpdatesPending() || !M || !M->Active() || IsDestroying())
      return;
    const bool Follows = aSyncType == scuMasterDataChanged;
    if (Follows) {
      if (!Prepared()) return;
      CheckMasterLinksMaps();
      // The key changed when a value differs, not its text: an edit of a timestamp key by less
      // than a second leaves the text alike, and the rows stayed filed under the key that went.
      bool Changed = false;
      for (std::size_t i = 0; i < FMasterLinksParamsMap.size() && i < FMasterLinksFieldsMap.size();
           ++i)
        if (DA_IsMapped(FMasterLinksParamsMap[i]) && DA_IsMapped(FMasterLinksFieldsMap[i]) &&
            !SameLinkValue(FMasterLinksParamsMap[i], FMasterLinksFieldsMap[i]))
          Changed = true;
      // Owing the key (an earlier walk of this edit was refused), the rows may lie under every
      // key noted since, not only under the link values: each is walked to the master's key.
      // Opened on the link values alone, the rows left under an earlier key stayed there, the
      // debt was cleared, and the master's post wrote a key they had not followed.
      if (FFollowOwed) {
        FollowOwedKey();
        return;
      }
      if (!Changed) return;
    }
    // Owing the key, the rows of the row that goes lie under every key noted since as well (the
    // key a new row had first among them): each is opened and walked, then the master's own.
    // Opened on the master's key alone, the rows a refused walk left under an earlier key stayed
    // in the cache, and its next apply wrote them under a master row that never was.
    if (!Follows && FFollowOwed && Prepared()) {
      CheckMasterLinksMaps();
      const std::vector<std::vector<Variant>> From = FFollowOwedFrom;
      DropOwedKey();
      auto Back = OnScopeExit([this] { LinkParamsToMasterKey(); });
      for (const std::vector<Variant>& Key : From) {
        LinkParamsToKey(Key);
        TRestore<bool> OnKey(FOpenOnLinkParams, true);
        SynchronizeCachedUpdates(scuMasterDeleted, nullptr);
      }
    }
    const RawByteString ClosedBookmark = FClosedBookmark;
    const String ClosedRefineStr = FClosedRefineStr;
    const Integer ClosedRowNum = FClosedRowNum;
    const bool ClosedBof = FClosedBof, ClosedEof = FClosedEof;
    DisableControls();
    auto Enable = OnScopeExit([this] { EnableControls(); });
    auto Place = OnScopeExit([&] {
      FClosedBookmark = ClosedBookmark;
      FClosedRefineStr = ClosedRefineStr;
      FClosedRowNum = ClosedRowNum;
      FClosedBof = ClosedBof;
      FClosedEof = ClosedEof;
    });
    // Opened on the link values for a key change, or for a noted key (above).
    TRestore<bool> OnParams(FOpenOnLinkParams, Follows || FOpenOnLinkParams);
    if (Follows) NoteOwedFrom();
    // A walk that fails part-way (the program refused a row's post) has carried rows to the
    // new key already, and the close after it posts the row it stood on: the link parameters,
    // by which the next key change finds the rows under the row, name that key too. Left at
    // the key that went, a cancel of the master's key edit found no row to take back, and the
    // rows were written under a key no master row had. Set once the detail is closed again;
    // an open that failed carried nothing, and the parameters stay.
    Open();
    auto Filed = OnScopeFailure([this, Follows] {
      if (Follows) LinkParamsToMasterKey();
    });
    // The close posts the row the walk stood on. Refused, the walk's own edit of that row goes
    // (the key is owed, that row's with the rest) and the detail closes all the same: left open
    // and in edit, it showed under the master row the stored rows it had read by the key that
    // went, and the master's post found it open.
    auto Reclose = OnScopeExitReporting(this, [this] {
      auto Drop = OnScopeFailure([this] {
        if (!Active()) return;
        if (GetNeedToPost()) Cancel();
        Close();
      });
      Close();
    });
    if (Active()) SynchronizeCachedUpdates(aSyncType, aField);
    return;
  }
  if (!FNodeList || !FNodeList->GetUpdatesPending()) return;
  // Opened again by the program since a refused walk, an open detail reads the row by the
  // master's key, and its rows left under a noted key wait off its buffer: for the row that
  // goes, or its key edited again, it is walked as a closed detail is (every noted key), then
  // opened again. Walked in its buffer alone, those rows stayed under the noted key, written
  // under a master row that never was, or the debt ended with them still there.
  if (FFollowOwed && Prepared()) {
    CheckMasterLinksMaps();
    if (NotedKeyElsewhere(FFollowOwedFrom, FMasterLinksParamsMap)) {
      Close();
      auto Reopen = OnScopeExitReporting(this, [this] { Open(); });
      SynchronizeCachedUpdates(aSyncType, aField);
      return;
    }
  }
  const RawByteString Bookmark = GetBookmark();
  const Integer Row = GetRowNum();
  DisableControls();
  auto Restore = OnScopeExit([&] {
    if (GetBookmark() != Bookmark) {
      SetBookmark(Bookmark);
      if (GetBookmark() != Bookmark) SetRowNum(Row);
    }
    EnableControls();
    if (!Active()) Open();
  });
  if (aSyncType == scuMasterDeleted) {
    // The rows the user deleted stay deleted: reverted, they would come back under a master
    // row that is going (with a foreign key, the master's delete then fails on them; without
    // one they are left behind as orphans). Only the inserts and edits are reverted.
    // The rows through the dataset, so that fields and links follow; the rows the filter hides
    // too, shown for the walk: a new row hidden stayed in the cache and was applied under a
    // master row that is gone (an orphan, or with a foreign key an apply that fails every time).
    const bool Unfiltered = ShowFilteredRowsForWalk(false);
    auto Refilter = OnScopeExit([&] {
      if (Unfiltered) ShowFilteredRowsForWalk(true);
    });
    // An applied new row that followed the master's key edit names the key the master row had
    // on the server once that change goes back: it is still this master row's and goes with it
    // below. Set aside as a row leaving its master (as a RevertRecord of the user's sets it), it
    // stayed on the server under no master row, and with a foreign key the master's delete
    // failed on every apply.
    TRestore<bool> Walking(FWalkingForMasterDelete, true);
    First();
    while (!Eof()) {
      TDA_Node* N = CurrentNode();
      if (!N || !PendingNode(N) || HasRF(N->RowFlags, rfDeleted)) {
        Next();
        continue;
      }
      const bool Inserted = HasRF(N->RowFlags, rfInserted);
      RevertRecord();
      // The row left the buffer (a new row goes; an edit that had moved the row under this
      // master row takes it back to its own): the next one took its place.
      if (Inserted || CurrentNode() != N) continue;
      // A new row applied in the open transaction and changed since is back at its applied
      // insert once that change goes: it goes with its master row too, as the same row with no
      // change since does (a delete the next apply writes). Left so, it stayed on the server
      // under no master row, or with a foreign key failed the master's delete on every apply.
      if (CurrentNode() == N && HasRF(N->RowFlags, rfInserted) && HasRF(N->RowFlags, rfApplied) &&
          !FNodeList->ChangedAfterApply(N)) {
        RevertRecord();
        if (CurrentNode() == N) Next();
        continue;
      }
      Next();
    }
    // What is left is out of sight: edits of this master row's rows the filter hides are
    // reverted too. Rows parked off the buffer belong to other master rows and keep their
    // changes; rows deleted in the cache stay deleted (an edit under a later delete is written
    // as that delete).
    std::vector<TDA_Node*> Left;
    for (const TDA_NodeIndexItem* It = FNodeList->CachedUpdatesList().Head; It; It = It->Next)
      Left.push_back(It->Node);
    bool Reverted = false;
    for (TDA_Node* N : Left)
      if (PendingNode(N) && (HasRF(N->RowFlags, rfPos) || HasRF(N->RowFlags, rfNeg)) &&
          !HasRF(N->RowFlags, rfInserted) && !HasRF(N->RowFlags, rfDeleted)) {
        FNodeList->RevertNode(N, true);
        Reverted = true;
      }
    if (Reverted) {
      CheckTransactionFlagForCachedUpdates();
      DataChange();
    }
  } else {
    CheckMasterLinksMaps();
    NoteOwedFrom();
    // The rows not fetched yet are read now, by the key that goes (the link parameters the
    // cursor reads by), not by the master's new one: fetched by the walk below once the master
    // row showed its new key, a row applied in the open transaction under the key that goes
    // was taken for one of another master row and set aside. It then kept that key, and the
    // next apply left it on the server under a key no master row has.
    if (Active() && !GetBufferHasEof()) {
      TRestore<bool> OnParams(FOpenOnLinkParams, true);
      FetchAll();
    }
    // Every pending row of the master row follows its new key, not only the current one: a row
    // left under the old key would be filed under no master at all.
    // A row the server holds under the key that goes (applied in the open transaction, or
    // stored) stands there under this master row all the same once its link values follow the
    // new key: it is marked so (rfFollowedMaster), and a take-back of a new master row counts
    // it as the row's (ShowsRowsOnServer). A row whose cached edit had moved it under this
    // master row from another stands on the server under that other row and is not marked;
    // a mark the row has stays, through every key edit it follows.
    const auto StandsOnServerUnderRow = [&](const TDA_Node* N) {
      if (HasRF(N->RowFlags, rfFollowedMaster)) return true;
      const bool Applied = HasRF(N->RowFlags, rfApplied);
      if (HasRF(N->RowFlags, rfInserted) && !Applied) return false;  // only in the cache
      const bool Unwritten =
          Applied ? FNodeList->ChangedAfterApply(N) : HasRF(N->RowFlags, rfEdited);
      // Without a change not written, the node's record is the server's own.
      if (!Unwritten || !N->OldRecData()) return true;
      return RecordNamesLinkValues(N, true, RowLinkValues(Fields()));
    };
    // The link columns of a row (in R) that the key change moves, each with the column whose
    // value it takes (nil: it is cleared). A column holding that value already is left out: the
    // link may report one key change more than once, the detail read again under the new key
    // in between, and a row found there at the new key has nothing to carry along. Posted
    // again all the same, a new row applied in the open transaction became a change since its
    // apply with nothing changed, kept its cached record, and an open after the master row's
    // key came back showed that record instead of what the server holds.
    struct TCarry {
      TDA_Column* Child;
      TDA_Column* Source;
    };
    // The values themselves are compared, not their text (SameLinkValue): a key edit by less
    // than a second looked like no change, and the rows under the row stayed at a key no
    // master row had.
    const auto Carried = [&](TDA_Row* R) {
      std::vector<TCarry> Moves;
      for (Integer i = 0; i < MasterLinks()->Count(); ++i) {
        TDA_Column* Master =
            i < Integer(FMasterLinksFieldsMap.size()) ? FMasterLinksFieldsMap[i] : nullptr;
        const bool Mapped = DA_IsMapped(Master);
        if (aField && Master != aField &&
            !(Mapped && SameText(Master->FullFieldName(), aField->FullFieldName())))
          continue;
        TDA_Column* Child = nullptr;
        R->GetByName(MasterLinks()->GetIndexName(i), Child);
        if (!Child) continue;
        // The changed column carries the master's new value.
        TDA_Column* Source = aField ? aField : Mapped ? Master : nullptr;
        const bool Same = Source ? SameLinkValue(Child, Source) : Child->IsNull();
        if (!Same) Moves.push_back({Child, Source});
      }
      return Moves;
    };
    auto Follow = [&] {
      TDA_Node* Row = CurrentNode();
      // A row being inserted or edited is posted as before, whatever it carries.
      if (FState == dssBrowse && Carried(Fields()).empty()) return;
      const bool Stands = Row && StandsOnServerUnderRow(Row);
      if (FState == dssBrowse) Edit();
      // The columns are found again in the row being edited (the edit may have read it again).
      for (const TCarry& C : Carried(Fields())) {
        if (C.Source)
          C.Child->Assign(C.Source);
        else
          C.Child->Clear();
      }
      if (GetNeedToPost()) Post();
      if (Stands && Row == CurrentNode()) Row->RowFlags |= RF(rfFollowedMaster);
    };
    // The rows deleted in the cache follow too, in the cache alone: the delete finds the row
    // by the record the server holds, kept as the row's old record (made here when the delete
    // had none), so the key carried along changes nothing the apply writes. Until the delete
    // is written the server holds the row under the key that goes, so it is marked as a row
    // not deleted is. Left under that key, it was under no master row the user could reach:
    // a take-back of a new master row let it through, and the row was committed under a key
    // no master row had once the take-back went and the delete was cancelled or refused.
    // CancelUpdates gives such a row back as the server holds it; its own RevertRecord takes
    // back the delete alone: a row not applied keeps the key carried along as its edit, as an
    // edited row deleted keeps its edit; an applied one is back at what its apply wrote.
    const auto FollowDeletedRows = [&] {
      TDA_Row* B = GetBufferFields();
      if (!B || B->BufferLength() == 0 || !Prepared()) return;
      std::vector<TDA_Node*> Rows;
      for (TDA_Node* N = FNodeList->BofNode()->Next(); N && N != FNodeList->EofNode();
           N = N->Next())
        if (HasRF(N->RowFlags, rfDeleted) && N->RecordData() &&
            !(HasRF(N->RowFlags, rfApplied) && !FNodeList->ChangedAfterApply(N)))
          Rows.push_back(N);
      if (Rows.empty()) return;
      // The records pass through the buffer row, which gets back what it held.
      const std::size_t Len = B->BufferLength();
      std::vector<Byte> Kept(B->RowBuffer(), B->RowBuffer() + Len);
      // An empty buffer row reads as no value at all: it is read as holding the records meanwhile.
      const TDA_RowState Was = B->RowState();
      if (Was == rsNone) B->SetRowState(rsUnmodified);
      auto Back = OnScopeExit([&] {
        std::memcpy(B->RowBuffer(), Kept.data(), Len);
        B->SetRowState(Was);
      });
      for (TDA_Node* N : Rows) {
        GetRecord(B->PSQLDA(), N->RecordLen(), N->RecordData(), B->RowBuffer());
        const std::vector<TCarry> Moves = Carried(B);
        if (Moves.empty()) continue;
        // The row stands on the server under this master row unless an edit before its
        // delete had moved it here from another (its old record names that other row).
        bool Stands = HasRF(N->RowFlags, rfFollowedMaster);
        if (!N->OldRecData()) {
          PutRecord(N, B->PSQLDA(), B->RowBuffer(), rbtOldRec);
          Stands = true;
        } else if (!Stands) {
          Stands = RecordNamesLinkValues(N, true, RowLinkValues(B));
        }
        for (const TCarry& C : Moves) {
          if (C.Source)
            C.Child->Assign(C.Source);
          else
            C.Child->Clear();
        }
        PutRecord(N, B->PSQLDA(), B->RowBuffer(), rbtNewRec);
        // A key that holds a link column follows too, as an edited row's does: shown (deletes
        // shown) and given back by its RevertRecord, the row is found by the key it carries;
        // the server's key is kept as its old one.
        UpdateNodeKeyData(N, B, true);
        if (Stands) N->RowFlags |= RF(rfFollowedMaster);
      }
    };
    FollowDeletedRows();
    // A deleted row shown (FilterDeletedRecords off) may be the current one: it followed with
    // the deleted rows above, and an edit of it is refused (the master row's key edit failed).
    if (TDA_Node* N = CurrentNode(); N && PendingNode(N) && !HasRF(N->RowFlags, rfDeleted))
      Follow();
    const TDA_Node* Current = CurrentNode();
    // The rows the filter hides follow too, shown for the walk: left under the old key, they
    // were out of sight under either key and applied under a key no master row has.
    const bool Unfiltered = ShowFilteredRowsForWalk(false);
    auto Refilter = OnScopeExit([&] {
      if (Unfiltered) ShowFilteredRowsForWalk(true);
    });
    for (First(); !Eof(); Next())
      if (TDA_Node* N = CurrentNode(); N && N != Current && PendingNode(N) &&
                                       !HasRF(N->RowFlags, rfDeleted))
        Follow();
    // Every row under the row follows the key now (the rows left under a key owed before
    // followed this walk too, or a closed detail was opened on that key for it).
    DropOwedKey();
  }
}

void TDA_BDataset::FollowOwedKey() {
  TDA_Dataset* M = GetMasterSource();
  if (!FFollowOwed || !M || !M->Active() || IsDestroying()) return;
  CheckMasterLinksMaps();
  // Opened again by the program since the refused walk, an open detail reads the row by the
  // master's key, and its rows left under a noted key wait off its buffer: it is walked as a
  // closed detail is (every noted key), then opened again. Walked in its buffer alone, those
  // rows stayed under the noted key while the master wrote its new one.
  if (Active() && NotedKeyElsewhere(FFollowOwedFrom, FMasterLinksParamsMap)) {
    Close();
    auto Reopen = OnScopeExitReporting(this, [this] { Open(); });
    FollowOwedKey();
    return;
  }
  if (!Active()) {
    // Opened on each key its rows may have been left under: those noted, and the one a refused
    // walk set its link values to (the key it was carrying them to, where it had carried some
    // of them or none).
    std::vector<std::vector<Variant>> From = FFollowOwedFrom;
    From.emplace_back();
    for (TDA_Column* P : FMasterLinksParamsMap)
      From.back().push_back(DA_IsMapped(P) ? P->GetAsVariant() : Variant());
    // Each walk below is a plain one (nothing owed while it runs: a closed detail owing the key
    // hands its walk here). Refused, every key is owed again, those walked already with the
    // rest: walking a key no row is under any more moves nothing.
    DropOwedKey();
    auto Again = OnScopeFailure([this, &From] {
      for (const std::vector<Variant>& K : From) NoteOwedKey(K);
    });
    // Refused again, the link values stay at the master's key, as after the first refusal.
    auto Filed = OnScopeFailure([this] { LinkParamsToMasterKey(); });
    for (const std::vector<Variant>& Key : From) {
      LinkParamsToKey(Key);
      SynchronizeCachedUpdates(scuMasterDataChanged, nullptr);
    }
    LinkParamsToMasterKey();
  } else {
    SynchronizeCachedUpdates(scuMasterDataChanged, nullptr);
  }
  DropOwedKey();
}
