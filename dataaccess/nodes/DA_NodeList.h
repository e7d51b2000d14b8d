// TDA_NodeList: the row buffer of a buffered dataset. A doubly linked list of row nodes between
// two sentinels, growing at both ends: rows fetched from the top go to the positive zone
// (positions 1, 2, ...), rows fetched from the bottom to the negative zone (0, -1, ...).
//
// Five references (beginning, end, middle, current, buffer) carry a position and the counts of
// hidden rows between the middle and themselves, so that moves, row numbers and counts never
// walk the list. The counts follow one definition everywhere: a reference at position r >= 1
// counts the deleted / filtered / both nodes at positions 1..r, one at r <= 0 those at r..0.
// An insert or a delete moves the rows after it, in either zone, so that the rows before it keep
// their positions and row numbers; in the negative zone the boundary row changes zone with that
// move (the row at 0 goes to 1 on an insert, the row at 1 to 0 on a delete). Only a delete from
// a list without positive rows (no row could take position 0; DeleteNode says why), and a row
// stored aside, move the rows below it instead; for the first of these a row-number offset
// keeps the row numbers where a move of the rows after the delete would have put them.
//
// Going to a position, a bookmark or a key does not walk the list either: a position index per
// zone (blocks of up to 128 rows under a Fenwick tree of their counts) and a hash of the keys
// answer in O(log n) plus a walk inside one block (DA_NodeIndex.h). Both are built on first
// need (the key hash by the first key look-up that has to look beyond the rows near the
// current one) and then kept in step with every link, unlink and flag change below, until the
// list starts again. A linked row's key therefore changes only through SetNodeKey.
//
// The list never talks to the server: the dataset answers its events (more rows, apply one
// cached update, is a row filtered, ...). Nodes and records live in the list's arena.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Classes.h"
#include "DA_NodeIndex.h"
#include "DA_NodeRecord.h"
#include "DA_Session.h"
#include "Events.h"

struct TDA_NodeRef {
  TDA_Node* Node = nullptr;
  Integer Pos = InvalidNodePos;
  Integer DelCnt = 0, FilCnt = 0, DblCnt = 0;
};
inline const TDA_NodeRef InvalidNodeRef{};

struct TDA_NodeIndexItem {
  TDA_NodeIndexItem* Next = nullptr;
  TDA_Node* Node = nullptr;
};
struct TDA_NodeIndexList {
  TDA_NodeIndexItem* Head = nullptr;
  TDA_NodeIndexItem* Tail = nullptr;
};

enum TDA_RefineZone { rzTop, rzMid, rzBot, rzSingle };
enum TDA_CachedUpdatesProcess { cupApply, cupCancel, cupUnskip, cupCommit, cupRollback };
using TDA_NodeFilterOptions = Cardinal;

class TDA_NodeList;
using TDA_ApplyUpdateEvent =
    TEvent<void(TDA_NodeList* Sender, TDA_Node* aNode, TDA_UpdateAction& aAction)>;
using TDA_NodeEvent = TEvent<void(TDA_NodeList* Sender, TDA_Node* aNode)>;
using TDA_NodeBooleanEvent = TEvent<void(TDA_NodeList* Sender, TDA_Node* aNode, bool& aResult)>;
using TDA_NeedRecordEvent =
    TEvent<void(TDA_NodeList* Sender, bool Ascending, bool& Aborted, Integer Count)>;
using TDA_NodeNotifyEvent = TEvent<void(TDA_NodeList* Sender)>;
using TDA_SameKeyEvent = TEvent<bool(TDA_NodeList* Sender, const Byte* Kept, const Byte* Fetched)>;

// How often the apply walk asks again for one row whose handler answers retry or ignore.
constexpr Integer DA_MaxApplyRetries = 16;

class TDA_NodeList : public TObject {
  MORVELT_CLASS(TDA_NodeList, TObject)
public:
  explicit TDA_NodeList(Word AKeyDataLength = 0);
  ~TDA_NodeList() override;

  // Life cycle and nodes.
  void Initialize(bool ResetNodeFlags);
  void DestroyItems();
  // Destroys the nodes of one chain (stored or free) and lowers its count.
  void DestroyList(TDA_Node*& Chain, Integer& Count);
  TDA_Node* CreateNode();
  void DestroyNode(TDA_Node* aNode);
  TDA_Node* GetNewNode();
  void UpdateDescriptors(Word NewKeyDataLength);
  Word KeyDataLength() const { return FKeyDataLength; }
  TDA_NodeArena& Arena() { return *FArena; }
  static void AddToNodeIndexList(TDA_NodeIndexList& List, TDA_Node* aNode, bool AAddToHead);
  static bool RemoveFromNodeIndexList(TDA_NodeIndexList& List, TDA_Node* aNode);
  static void DestroyNodeIndexList(TDA_NodeIndexList& List);
  void FlagThatConflictsExist() { FCheckConflicts = true; }
  bool GetUpdatesPending() const { return FCachedUpdatesList.Head != nullptr; }

  // References and ends.
  TDA_NodeRef& BofRef() { return FBofRef; }
  TDA_NodeRef& EofRef() { return FEofRef; }
  TDA_NodeRef& MidRef() { return FMidRef; }
  TDA_NodeRef& CurRef() { return FCurRef; }
  TDA_NodeRef& BufRef() { return FBufRef; }
  TDA_NodeRef& CachedUpdateRef() { return FCachedUpdateRef; }
  TDA_Node* BofNode() const { return FBofNode; }
  TDA_Node* EofNode() const { return FEofNode; }
  bool CurBof() const;
  // The current row is a row of the list that the filter or the hiding of deleted rows hides (a
  // one-way list stands on such a row after deleting it in the cache).
  bool CurrentHidden() const { return Hidden(FCurRef.Node, !FFilterDel, !FFiltered); }
  bool CurEof() const;
  bool BufBof() const;
  bool BufEof() const;
  Integer GetItemCount() const { return FEofRef.Pos - FBofRef.Pos - 1; }
  // A one-way list: the rows its fetches have let go so far, hidden ones included (it only
  // grows, wrapping). A move tells them from rows that left the list under it by the difference.
  std::uint32_t UniLetGo() const { return FUniLetGo; }
  Integer GetRowCount() const;
  bool GetIsEmpty() const;
  bool IsSentinel(const TDA_Node* N) const { return N == FBofNode || N == FEofNode; }
  // The last (Asc) or first row of the list that a fetch brought: a pending new row the cache
  // brought back after a row stands there without being a server row, and a fetch that goes on
  // from the edge, or looks for the row it just read, starts from the server's row before it.
  // A sentinel when there is none.
  TDA_Node* FetchedEdge(bool Asc) const;

  // Movement.
  void IterateNodeRef(TDA_NodeRef& ARef, Integer Direction, bool AllowDeleted, bool AllowFiltered,
                      bool AllowFetches, bool AllowNilNode);
  void RefMoveBy(TDA_NodeRef& ARef, Integer AValue, bool AllowFetches);
  void CurrentMoveBy(Integer AValue) { RefMoveBy(FCurRef, AValue, AValue == 0); }
  void BufferMoveBy(Integer AValue);
  void SetRefToPos(TDA_NodeRef& ARef, Integer APos, bool AllowFetches);
  void SetCurrentPos(Integer APos) { SetRefToPos(FCurRef, APos, false); }
  void SetBufferPos(Integer APos) { SetRefToPos(FBufRef, APos, false); }
  Integer GetRowsBetween(const TDA_NodeRef& StartRef, const TDA_NodeRef& EndRef) const;
  Integer PosOfNode(const TDA_Node* aNode) const;
  Integer PositionOfNode(TDA_Node* aNode, Integer& ADelCnt, Integer& AFilCnt, Integer& ADblCnt);
  void HackBufferPos(Integer NewPos, Integer NewDelCnt, Integer NewFilCnt, Integer NewDblCnt,
                     TDA_Node* NewNode);

  // Row numbers.
  Integer GetRowNum(const TDA_NodeRef& ARef) const;
  Integer GetBofRowNum() const { return GetRowNum(FBofRef); }
  Integer GetEofRowNum() const { return GetRowNum(FEofRef); }
  Integer GetBufRowNum() const { return GetRowNum(FBufRef); }
  Integer GetCurRowNum() const { return GetRowNum(FCurRef); }
  void AdjRowNum(Integer Adj);
  // Numbers the rows from the beginning (the beginning's number 0), every row number moving by
  // as much: rows read from the bottom are numbered from the end.
  void NumberFromTop() { FRowNumOffset -= GetBofRowNum(); }

  // Lookup by key.
  bool LookupNode(const Byte* KeyData, bool LookAtStored, TDA_NodeRef& ARef);
  bool LookupBufferNode(const Byte* KeyData);
  bool LookupCurrentNode(const Byte* KeyData);
  // Writes the first Len key bytes of a row (linked or not), keeping the key hash in step.
  void SetNodeKey(TDA_Node* aNode, const Byte* Key, std::size_t Len);

  // The indexes, built now rather than on first need (a long walk or a key lookup).
  void BuildIndexes();
  bool PositionIndexBuilt() const { return FIndexed; }
  bool KeyHashBuilt() const { return FKeyHash.Built(); }
  // Heap bytes of the position index and the key hash (apart from the arena's).
  std::size_t IndexBytes() const {
    return FPosIndex.Bytes() + FNegIndex.Bytes() + FKeyHash.Bytes();
  }
  // The first disagreement of the built indexes with the list itself, or empty.
  std::string VerifyIndexes();

  // Fetch hooks.
  void AfterExecute(TDA_RefineZone RefineZone);
  TDA_Node* AfterFetchCursorRow(const Byte* RowBuffer, bool NoDups, bool AscZone);
  void AfterFetchCursorRowSetFiltered(TDA_Node* aNode, bool WasFiltered, bool AscZone);
  void AfterFetchCursorEof(bool AscZone);
  void RemoveRecords(bool StoreRecords, bool IsFetchWholeRows, bool KeyLinksExist);
  // Key mode: lets go the records of the new rows applied in the open transaction with nothing
  // changed since, so that they are read again from the server (a copy stays for a rollback).
  void ReleaseAppliedInsertRecords();
  // One such row (false: the row is no new row applied with nothing changed since).
  static bool ReleaseAppliedInsertRecord(TDA_Node* N);

  // Editing (DA_NodeListEdit.cpp).
  void CurrentInsert();
  // SetAsideApplied: a row applied in the open transaction with nothing posted since is set
  // aside instead of freed (SetsAside), as the buffer's row leaves when the server no longer
  // holds it (BufferDelete, CurrentDelete).
  void DeleteNode(TDA_Node* aNode, bool SetAsideApplied = false);
  void BufferDelete();
  void CurrentDelete();
  void StoreNode(TDA_Node* aNode);
  void StoreAllNodes(bool FetchWholeRows, bool KeyLinksExist);
  void RestoreCachedRecords();
  // Around a rollback walk: the applied new rows read again but not reached again by the fetch
  // (parked under their keys) get a note to wait for the end of the rows, and are returned;
  // after the walk, those still parked and pending wait now when a read from the top goes on
  // (true: the rows were asked about, through the buffer row).
  std::vector<const TDA_Node*> NoteParkedAppliedInserts();
  bool WaitParkedInserts(const std::vector<const TDA_Node*>& Noted);
  void InvalidateNodes(bool KeepOldValue, bool InvalidateBlobs);
  bool InvalidateBookmark(const String& aBookmark, TDA_NodeRef& aRef);
  void InvalidateNode(TDA_Node* aNode, bool KeepOldValue, bool InvalidateBlobs);
  void InvalidateNodeBlobs(TDA_Node* aNode);
  void InvalidateAllBlobs();

  // Selection and filtering.
  bool SetNodeSelected(TDA_Node* aNode, bool Value);
  void ToggleSelected();
  void SelectAll(bool State);
  void SelectRange(Integer StartRow, Integer EndRow, bool State, bool Others);
  // The selected rows on the stored chain, in the order the stores parked them: a one-way list's
  // rows let go as it read on, the first let go first.
  std::vector<TDA_Node*> StoredSelected() const;
  bool Filtered() const { return FFiltered; }
  bool FilterDel() const { return FFilterDel; }
  void SetFiltered(bool Value);
  void SetFilterDel(bool Value);
  void SetFilterOptions(TDA_NodeFilterOptions Value) { FFilterOptions = Value; }
  TDA_NodeFilterOptions FilterOptions() const { return FFilterOptions; }
  bool AdjCurrentFilFlag(bool NewFiltered);
  void RefreshFilteredRows();
  void ToggleDeletedFlag(TDA_Node* aNode);
  void ToggleFilteredFlag(TDA_Node* aNode);

  // Cached-update bookkeeping.
  void ToggleAppliedFlag(TDA_Node* aNode);
  void ToggleSkippedFlag(TDA_Node* aNode);
  void ConvertNodeToInsert(TDA_Node* aNode);
  void PostUpdate(TDA_Node* aNode, TDA_RowFlags aRowFlag);
  bool RevertNode(TDA_Node* aNode, bool RemoveFromCUList);
  void RevertNodeOrigBuffers(TDA_Node* aNode);
  void ProcessUpdates(TDA_CachedUpdatesProcess aProcess);
  // The owner's rows were taken apart under a running apply (the dataset unprepared while a row
  // handler ran: its transaction or connection taken away, say): the walk writes no further row,
  // the rows it did not reach stay pending, and the apply ends with an error. Nothing outside an
  // apply is stopped.
  // The transaction the walk writes in ended under it (a row handler committed or rolled back):
  // the rows written so far belong to the transaction that ended, the rows after them would go
  // into the next one, and the owner settles the written ones as that end says once the walk is
  // over. The walk writes no further row, as above, and says so in its error.
  void StopApplyWalk(const Char* Reason = nullptr) {
    if (!FProcessingUpdates) return;
    if (!FApplyWalkStopped) FApplyStopReason = Reason;
    FApplyWalkStopped = true;
  }
  // A row a handler answered written after the transaction ended under the walk, and started
  // again: its write is in the new transaction, so the commit or rollback walk that settles the
  // end once the walk is over passes it by; it stays applied until that transaction ends. Made
  // final with the rows before, a rollback of its write lost the change. Cleared by the owner
  // once the end is settled.
  void SetWrittenAfterEnd(const TDA_Node* aNode) { FWrittenAfterEnd = aNode; }
  // The rows a commit walk makes final, when not every applied row: those an AutoCommit save
  // point under an apply committed, before a later end of the same apply took back the rows
  // written after it (those go to the rollback walk that follows). Nil for every applied row.
  // Set by the owner around that one walk; not owned.
  void SetCommitOnly(const std::unordered_set<const TDA_Node*>* aNodes) { FCommitOnly = aNodes; }
  // Rows changed again after their change was applied, whose new change is not written yet (they
  // keep their applied mark until the transaction ends: see PostUpdate).
  Integer ChangedAfterApplyCount() const;
  bool ChangedAfterApply(const TDA_Node* aNode) const;
  // Of those, the rows deleted since their apply (a new row reverted after it included): the
  // applied delete count lists them, while the server still holds each of them until the next
  // apply writes its delete.
  Integer DeletedAfterApplyCount() const;
  // The rows the server counts in the open transaction beyond the rows a re-read lists without
  // the cached changes: applied inserts less applied deletes, a delete made since its row's apply
  // not counted (its row is still on the server).
  Integer NetAppliedCount() const;
  // Whether a change made or taken back since an apply may have moved that figure since the last
  // call (which clears it): a record count the dataset took before is to be taken again.
  bool TakeNetAppliedMoved() { return std::exchange(FNetAppliedMoved, false); }
  // Whether a row parked off the list (read again, not fetched back yet) has a change to write
  // that gives it a key other than the one the server holds it by, which the fetch finds it by.
  bool ParkedRowTakesNewKey() const;
  // Takes back a row's change made after its apply, back to what the apply wrote; false when the
  // row has no such change.
  bool RevertChangeAfterApply(TDA_Node* aNode);
  // Whether an apply wrote the row's change in the transaction still open (until its commit or
  // rollback walk).
  bool AppliedInTransaction(const TDA_Node* aNode) const {
    return FKeyBeforeApply.count(aNode) != 0;
  }
  // Whether that apply moved the row to another key than the one the server held it by before.
  bool AppliedKeyEdit(const TDA_Node* aNode) const;
  // Whether a rollback walk since the last call (which clears it) made rows pending again that
  // were set aside for their row's delete in the transaction (DeleteNode): stored off the list,
  // they come back only with a read of the rows.
  bool TakeSetAsideBack() { return std::exchange(FSetAsideBack, false); }
  const TDA_NodeIndexList& CachedUpdatesList() const { return FCachedUpdatesList; }
  const TDA_NodeIndexList& PIList() const { return FPIList; }

  // Diagnostic text (DA_NodeListTrace.cpp). Record bytes appear only while tracing is on, and
  // the columns marked secret never (see SetTraceDescriptor).
  void TraceNode(TDA_Node* aNode, TStrings* AStrings);
  void TraceNodeRef(const TDA_NodeRef& ARef, TStrings* AStrings);
  void TraceBufferNodes(bool Ascending, bool AllowDeleted, bool AllowFiltered, TStrings* AStrings);
  static bool Tracing();
  static void SetTracing(bool Value);
  // The record layout and the column names, so that a trace can show a record by column and
  // blank out the values of columns named like passwords. Not owned.
  void SetTraceDescriptor(XSQLDA* aSQLDA);

  // Counts and state.
  Integer FFreeCount = 0, FTempCount = 0;
  bool FBufferHasBof = true, FBufferHasEof = true;
  // The read under way started at the top (or in the middle) and still owes a cached edit parked
  // by the close its settling: its key has not come yet, nor the end of the rows
  // (PlaceEditedGoneRows).
  bool EditedRowsDue() const { return FEditedDue && !FEditedAfter.empty(); }
  // As EditedRowsDue, and at least one of those edits is one this read lists (the dataset is
  // asked as PlaceEditedGoneRows asks it): a detail's edit under another master row waits for
  // that row's read, so reading on for it here only read all of this master row's rows.
  bool EditedRowsDueHere();
  bool FDefaultSelectedState = false;
  bool FKeepBofRowNumZero = false;
  Integer FRowNumAdjust = 0;
  Integer FUniRowAdjust = -1;
  // A one-way list: the key of the last row it let go, the row before its first listed one
  // (empty before it lets any go). A pending new row standing first notes it as its row before.
  std::string FUniLeftKey;
  // A one-way list: the keys of posted new rows with no change pending that a fetch let go
  // (the store frees them), kept with the posted inserts (emptied with FPIList, and refiled
  // across the store of each fetch): the server's copy of such a row is passed by as a filed
  // row's is.
  std::unordered_set<std::string> FUniPostedKeys;
  // A one-way list: a row of this pass was deleted straight on the server (its node stays listed
  // where it stood, the place the cursor keeps). The server no longer returns it, so the pass's
  // row numbers from there on name other rows than a read from the top does. Lives as the
  // posted keys do.
  bool FUniWroteDelete = false;
  // A one-way list: the pending new rows the last fetch linked again ahead of its row
  // (UniRowsNotStoodOn).
  std::vector<const TDA_Node*> FUniCarried;
  // A one-way list: for each kept edit a store let go (pending, or found gone), the key of the
  // row before it then (the row let go last when it stood first; empty when it was the first
  // row). Read again from the top, a fetch that brings another row right after that row asks the
  // server for the edit's key once, and links the edit ahead of the arriving row when it is gone
  // (UniLinkEditedAhead). A note lives while its row is parked.
  std::unordered_map<const TDA_Node*, std::string> FUniEditedAfter;
  // The edits asked about in the read under way (asked once a read), and those noted in it.
  std::unordered_set<const TDA_Node*> FUniEditedAsked;
  std::uint32_t FUniLetGo = 0;
  // A one-way list: of the rows it let go, those the filter hid, those deleted in the cache, and
  // those both (their marks when let go). FUniRowAdjust counts the rows shown then; a switch of
  // the filter or of the deleted rows' showing moves it by these (UniLetGoHidden).
  Integer FUniLetGoFil = 0;
  Integer FUniLetGoDel = 0;
  Integer FUniLetGoDbl = 0;
  Integer UniLetGoHidden() const {
    return (FFiltered ? FUniLetGoFil : 0) + (FFilterDel ? FUniLetGoDel : 0) -
           (FFiltered && FFilterDel ? FUniLetGoDbl : 0);
  }
  void UniResetLetGoHidden() { FUniLetGoFil = FUniLetGoDel = FUniLetGoDbl = 0; }
  bool FUnidirectional = false;
  // A one-way list reading on without letting its rows go: set by the dataset while it reads the
  // rows after the current one for the selected bookmarks, so that the row it stands on stays.
  // The rows read stay listed after it, and the moves that follow walk them as listed rows.
  bool FUniHolding = false;
  bool FProcessingUpdates = false;
  bool FApplyWalkStopped = false;
  const TDA_Node* FWrittenAfterEnd = nullptr;
  // Set by the dataset from the start of a rollback of its write transaction to that rollback's
  // walk: a store then (the dataset closed by the end) notes the places of the applied new rows
  // too (StoreAllNodes), which the walk makes pending new rows again after the store.
  bool FStoringForRollback = false;
  // Set by a one-way dataset while it reads up to its place again after giving its server
  // resources back: the read goes on with the pass the cursor was in. Its store keeps the pass's
  // filing of posted rows (the server copies of those shown already are passed by as before), and
  // each applied new row the list holds waits for the row it followed as a pending one does
  // (FUniGoingOnHeld), instead of being left to the fetch at its place in the server's order.
  bool FUniGoingOn = false;
  std::unordered_set<const TDA_Node*> FUniGoingOnHeld;
  const std::unordered_set<const TDA_Node*>* FCommitOnly = nullptr;
  const Char* FApplyStopReason = nullptr;  // the unprepared dataset's when nil
  Integer FCachedEditCount = 0, FCachedInsertCount = 0, FCachedDeleteCount = 0;
  Integer FCachedEditCountApplied = 0, FCachedInsertCountApplied = 0, FCachedDeleteCountApplied = 0;
  Integer FCachedEditCountSkipped = 0, FCachedInsertCountSkipped = 0, FCachedDeleteCountSkipped = 0;
  bool FCheckSelected = false, FCheckConflicts = false;
  TDA_Node* FFreeList = nullptr;
  TDA_Node* FTempList = nullptr;
  // A parked row the list puts back in its place itself, the server not bringing it there: a new
  // row pending in the cache (the server has not been given it) and a row kept for a cached edit
  // that a server read found gone (rfGoneOnServer: the server no longer brings its key). Parking
  // notes the key of the row before it while the list is still whole; a read leaves the row
  // parked, waiting, and links it right after that row, or last, in list order, when that row
  // does not come again (dataaccess/README.md, "A new row pending in the cache when the rows are
  // read again" and the found-gone rows' table). A note lives as long as its row is parked.
  // An empty key means "wait for the end of the rows" for a new row (one that was first has no
  // note, or the note First, and comes back at once) and "it was first" for a found-gone row.
  struct TRestoreNote {
    std::string After;   // the key of the row before it
    bool Gone = false;   // a found-gone row; else a pending new row
    // A new row that stood first in a two-way list holding the first row, noted by the store a
    // rollback makes: with no note, the rollback took it for an applied new row parked before
    // (NoteParkedAppliedInserts) and it waited for the end of the rows.
    bool First = false;
    // A one-way list: the key of the row after it (the row arriving when it was let go), for a
    // new row whose row before does not come again (UniLinkWaitingAhead).
    std::string Before{};
  };
  std::unordered_map<const TDA_Node*, TRestoreNote> FRestoreAfter;
  // An applied new row a store set aside (not the store before a rollback): the place it stood
  // then. A rollback keeps it only for a row the first read asking about it after the walk does
  // not list (SettleAside): set aside unread by a detail's move to another master row, it came
  // back last under its own. A row that read lists was read again while applied and goes to its
  // key's place (the note of NoteParkedAppliedInserts). A note lives while its row is parked.
  std::unordered_map<const TDA_Node*, TRestoreNote> FAsideAfter;
  void SettleAside(const TDA_Node* S, bool Listed);
  // A one-way list: for each applied new row a store let go, the key of the row before it then
  // (the row let go last when it stood first), or the note First when it stood first of all (no
  // row let go before it in this pass); none when no row was before it. A rollback makes such a
  // row wait for that row, or brings it back first (NoteParkedAppliedInserts). A pending new row
  // let go standing first of all is noted First as well, for an apply while it is parked. A note
  // lives while its row is parked.
  std::unordered_map<const TDA_Node*, TRestoreNote> FUniAppliedAfter;
  std::unordered_map<std::string, std::vector<TDA_Node*>> FWaitByKey;
  std::vector<TDA_Node*> FWaitOrder;
  std::unordered_set<const TDA_Node*> FWaiting;
  std::size_t FGoneWaiting = 0;  // how many of the waiting rows are found-gone rows
  // A pending new row waits (a look-up fetches on to it, a Locate scans for it).
  bool NewRowsWaiting() const { return FWaiting.size() > FGoneWaiting; }
  bool FPlacingWaiting = false;  // a look-up fetches on to a waiting row's place
  // Fetches on until the waiting row W is linked, the rows end, or the fetch stops giving rows.
  void FetchUntilPlaced(const TDA_Node* W);
  // Read from the bottom or from the middle, before the first row comes: each new row waiting for
  // a row of the server that the server no longer holds (Holds says, asked by the row's key) goes
  // last, the new rows that followed it behind it: at once read from the bottom, once the rows
  // read downwards end read from the middle (FWaitingForRowGone). Left waiting, it went last
  // only once the beginning was read, behind a walk up from Last (or from a window's end), which
  // never met it though the list counted it.
  void LinkWaitingForRowsGone(const std::function<bool(const std::string&)>& Holds);
  // The new rows of the window read under way whose row the server no longer holds.
  std::unordered_set<const TDA_Node*> FWaitingForRowGone;
  // Set while AfterExecute brings parked rows back for a read from the top, from the bottom, or
  // from the middle (a horizontal refinement: the read starts at a row of its own).
  bool FReadFromTop = false;
  bool FReadFromBottom = false;
  bool FReadFromMiddle = false;
  // The rows under way were read from the middle (a window): a read upwards goes on from the
  // window's first row, the first row of the positive zone (AfterFetchCursorRow), and a kept
  // edit that was first waits for the beginning with the rows behind it (LinkAllWaiting).
  bool FWindowRead = false;
  // The rows under way were read from the bottom (the rows come last first): a pending new row
  // that followed a row waits for it and goes in right after it as it arrives, ahead of it
  // (LinkWaitingAbove), as read upwards from a window; the beginning reached, the rest go last.
  bool FBottomRead = false;

  TDA_ApplyUpdateEvent FOnApplyUpdate;
  TDA_NodeEvent FOnCancelUpdate;
  // A node is let go (deleted, freed with the buffer's rows, or destroyed): its memory is given
  // to a row fetched later, so a row that still names it would take that row for loaded.
  TDA_NodeEvent FOnNodeFreed;
  TDA_NodeBooleanEvent FOnGetRestoreInsertedRecord, FOnGetRecordIsFiltered;
  // Set while FOnGetRestoreInsertedRecord is asked about a row found gone on the server that
  // waits to be listed again: it is listed as a new row would be, not as an edited one.
  bool FAskingGone = false;
  TDA_NodeNotifyEvent FOnBeginBusy, FOnEndBusy;
  TDA_NeedRecordEvent FOnNeedRecord;
  // Asked about a fetched row whose key bytes name no stored row: whether the stored row's key
  // (Kept) names the same row as the fetched one under the key columns' collation (a case- or
  // accent-blind one). Unassigned, keys are the same only byte for byte.
  TDA_SameKeyEvent FOnSameStoredKey;
  // The kept edits the read from the bottom under way placed itself as gone, the beginning not
  // reached yet: the key of each may still come further up (TakeBottomPlaced).
  Integer BottomPlacedUnsure() const;
  // The found-gone rows the read downwards under way linked ahead of a row not their own, the
  // end of the rows not reached yet: the key of each may still come further down (TakeTopPlaced).
  Integer TopPlacedUnsure() const {
    return FBufferHasEof ? 0 : static_cast<Integer>(FTopPlaced.size());
  }

private:
  bool Hidden(const TDA_Node* N, bool AllowDeleted, bool AllowFiltered) const;
  void StepRef(TDA_NodeRef& R, bool Forward) const;
  // IterateNodeRef's walk itself, on a reference nothing else moves.
  void WalkNodeRef(TDA_NodeRef& ARef, Integer Direction, bool AllowDeleted, bool AllowFiltered,
                   bool AllowFetches, bool AllowNilNode);
  void AdjustCounts(Integer q, Integer dDel, Integer dFil, Integer dDbl);
  bool NoHiddenCounts() const;
  Integer VisibleRel(const TDA_NodeRef& R) const;
  void RemoveFromZone(TDA_Node* X);
  void RemoveFromNegativeZone(TDA_Node* X);
  void LinkAfterFetch(TDA_Node* N, bool AscZone);
  // A one-way list about to let its rows go for a fetch: the shown pending new rows of the list
  // (in list order) when no move can have stood on them: they went in behind a hidden row (or
  // were linked again so by the fetch before) and the list holds no shown row of the server's,
  // nor does the current reference stand on a shown row. The fetch links them again ahead of
  // its row instead of letting them go.
  std::vector<TDA_Node*> UniRowsNotStoodOn() const;
  // A one-way list read from the top: the kept edits that followed the row keyed Prev (and those
  // that followed them) whose key is not the arriving row's, asked about and linked ahead of it
  // when gone from the server.
  void UniLinkEditedAhead(std::string Prev, const Byte* Arriving);
  // A one-way list read from the top: the pending new rows waiting for a row before them that
  // has not come, noted to stand before the arriving row, linked ahead of it.
  void UniLinkWaitingAhead(const Byte* Arriving);
  // A one-way list: the key of the row a fetch brings while its store lets the rows go, which
  // the new rows at the list's end note as the row after them (TRestoreNote::Before).
  std::string FUniArriving;
  // The key of the row after M in the list, or the arriving row's for the last one.
  std::string UniKeyAfter(const TDA_Node* M) const;
  // A one-way list, before its fetch lets its rows go: whether the fetched row is the server's
  // copy of a posted new row, passed by (see AfterFetchCursorRow); its filing is then done with.
  bool UniPassesBy(const Byte* RowBuffer);
  // The list stands past both ends at once, an empty dataset's look (CurBof, CurEof, BufBof,
  // BufEof): no live row, and for a one-way list no shown row let go either.
  bool EmptyLook() const;
  // A parked row brought back at the end of the list, as RestoreCachedRecords brings it; a
  // found-gone row is not filed with the posted inserts (see the code).
  void LinkRestored(TDA_Node* S, bool Gone = false);
  // Links the rows of one kind (found-gone or new) waiting for P (and those of that kind waiting
  // for them) right after it; nil P: the found-gone rows that were first. A found-gone row whose
  // key Arriving brings stays parked for the fetch to take in its place.
  void LinkWaitingAfter(const TDA_Node* P, bool Gone, const Byte* Arriving = nullptr);
  // Links every waiting row of one kind at the end, in list order. AtEnd: the rows have been
  // read to their end, so nothing is left to wait for: a found-gone row that followed a waiting
  // row is left for that row (LinkAllWaiting of the new rows links it right after its row).
  // KeepBehindGone (new rows): a new row that followed a found-gone row still waiting (or a new
  // row kept so) goes on waiting, to follow that row where it goes.
  void LinkAllWaiting(bool Gone, bool AtEnd = false, bool KeepBehindGone = false);
  void Wait(TDA_Node* S, const TRestoreNote& Note);
  // LookupNode's search itself, over the rows linked (and the stored chain when asked).
  bool FindNode(const Byte* KeyData, bool LookAtStored, TDA_NodeRef& ARef);
  void StopWaiting(const TDA_Node* N);
  void ForgetWaiting();
  TDA_NodeRef* Refs(Integer i);
  void DeleteNodeIndex(TDA_Node* aNode, TDA_NodeIndexItem*& curNodeIndex,
                       TDA_NodeIndexItem* oldNodeIndex);
  void DropCachedState(TDA_Node* aNode);
  void MoveCount(TDA_Node* aNode, Integer d, bool Applied);
  void PostAfterApply(TDA_Node* aNode, TDA_RowFlags aRowFlag);
  // Makes a row's pending change an insert or an edit (aKind: RF(rfInserted), RF(rfEdited) or
  // neither), its counts with it.
  void SetChangeKind(TDA_Node* aNode, TDA_RowFlagSet aKind);
  // The old record becomes the record again (with its key); false without an old record.
  bool TakeBackOldRecord(TDA_Node* aNode);
  // Sets the key the server holds the row by (its old key; none when that is its key), keeping
  // the parked indexes in step.
  void SetServerKey(TDA_Node* aNode, const Byte* Key);
  String TraceRecord(TDA_Node* aNode, const Byte* Data, Integer Len);
  // Index upkeep: a row just linked, a row about to be unlinked, a row whose deleted or
  // filtered flag just changed (its zone flag tells the zone).
  bool InZone(const TDA_Node* N) const {
    return N && !IsSentinel(N) && (HasRF(N->RowFlags, rfPos) || HasRF(N->RowFlags, rfNeg));
  }
  void IndexLinked(TDA_Node* N);
  void IndexUnlinking(TDA_Node* N);
  void IndexFlagsChanged(TDA_Node* N, Integer dDel, Integer dFil, Integer dDbl);
  // The stored chain, linked both ways, and FPIList, each with its key index.
  TDA_Node* StoredUnderCollation(const Byte* RowBuffer);
  static const Byte* ParkedKey(const TDA_Node* N) {
    return N->OldKeyData() ? N->OldKeyData() : N->KeyData();
  }
  static std::int64_t ParkTag(std::int64_t Batch, std::int64_t i) { return -(Batch << 32) + i; }
  void Park(TDA_Node* N);
  void Unpark(TDA_Node* N);
  void PIAdd(TDA_Node* N);
  bool PIRemove(TDA_Node* N);
  void PIClear();
  // Around a change of a row's key or old key: the row leaves the parked indexes it is filed
  // in and comes back under its new keys.
  struct TFiled {
    bool Stored = false;
    Integer Posted = 0;
    std::int64_t Tag = 0;
  };
  TFiled UnfileKeys(TDA_Node* N);
  void RefileKeys(TDA_Node* N, const TFiled& F);
  std::string VerifyParked();
  // A row kept for a cached edit that a server read found gone (rfGoneOnServer) is parked by a
  // refresh like every kept row, but the server no longer brings its key, so no fetch takes it
  // back: it stayed parked, out of sight, while its edit waited to be applied or reverted. It
  // notes its place and waits as a pending new row does (FRestoreAfter, FWaiting), linked before
  // the next row the server brings after its row (read from the bottom, the rows come last
  // first: linked ahead of the row it followed as that row arrives, PlaceAboveArriving).
  void NoteGoneRows();
  void PlaceGoneRows(bool FromTop);
  // An edited row no visit found gone (unmarked, or marked for a read) is parked by a refresh
  // with the key of the row before it (FEditedAfter; empty: it was first). A read from the top
  // that reaches the end of the rows without bringing its key settles it as found gone and
  // lists it in its place (PlaceEditedGoneRows): left parked, its pending edit showed on no row
  // and the count lost a row. Not before the end: its server row may still come.
  std::unordered_map<const TDA_Node*, std::string> FEditedAfter;
  // A kept row (edited, or found gone) that stood first in a list not holding the first row (a
  // window read from the bottom): the row before it was never read. Its note names none (its
  // own key: it follows no row, and goes last when nothing places it); these are the keys of the
  // rows that were listed after it (a set: each row arriving is looked up in it). It goes right
  // before the first of them that is listed again (PlaceEditedGoneRows; LinkWaitingAfter as that
  // row arrives), else last.
  std::unordered_map<const TDA_Node*, std::unordered_set<std::string>> FRowsAfter;
  // A pending new row that stood first in a list not holding the first row (rows read from the
  // bottom, a window read from the middle): the row before it was never read. Its note waits for
  // the end of the rows (an empty one); these are the keys of the server rows listed after it. A
  // read downwards links it right before the first of them to arrive (LinkNewRowsBefore), the
  // new rows that followed it behind it; none arriving, it goes last. With no such note, a read
  // from the top brought it back at once, ahead of every row, and one after a rollback of its
  // applied insert waited for the end and came back last.
  std::unordered_map<const TDA_Node*, std::unordered_set<std::string>> FNewRowsAfter;
  void LinkNewRowsBefore(const Byte* Arriving);
  bool FEditedDue = false;  // the read under way started at the top or in the middle
  // The answers EditedRowsDueHere had for the read under way, by row: the master row and the
  // row's values stay as they are while one read goes on (a master row moved to reads anew), so
  // each waiting edit is asked once per read, not once per row fetched while reading on.
  std::unordered_map<const TDA_Node*, bool> FEditedListed;
  bool PendingEdit(const TDA_Node* N) const;
  void PlaceEditedGoneRows();
  // Whether the dataset lists the parked row S here as a found-gone row (a detail's row under
  // its own master row, as the filter says): asked through FOnGetRestoreInsertedRecord with
  // FAskingGone set; true when nobody is there to ask. The answer may mark the row hidden.
  bool ListedHereAsGone(TDA_Node* S);
  // Links the parked row S right after the linked row P (the beginning sentinel: first) in the
  // positive zone, the references after it moved up; false where P is not there.
  bool LinkParkedAfter(TDA_Node* S, TDA_Node* P, bool Gone);
  // Links the parked row S at the beginning, ahead of the rows read upwards, and the rows
  // waiting for it (and for those) right after it, in the order they wait; returns them, S first.
  std::vector<TDA_Node*> LinkFirstRead(TDA_Node* S);
  // Read upwards from a window opened in the middle: links the rows waiting for the arriving
  // row N (and for those), in the order they wait, at the beginning, so that N, linked next,
  // stands right ahead of them; a reference on the beginning stays there for N. The new rows
  // only, or the found-gone rows too (WithGone: N is a found-gone row taken in at its key).
  void LinkWaitingAbove(const TDA_Node* N, bool WithGone);
  // Built on first need, also from const queries: the index is a cache of the list.
  void EnsurePositionIndex() const;
  void BuildKeyHash();
  // One pass over the rows: the key hash and, when not built yet, the position index; the
  // first row with Key (none for nil) found on the way.
  TDA_Node* BuildKeyIndexes(const Byte* Key);
  TDA_Node* ZeroNode() const;  // the row at position 0, or the beginning sentinel
  TDA_NodeRef IndexedRefOf(TDA_Node* N) const;
  TDA_NodeRef IndexedRefAt(Integer APos) const;
  // A move by many shown rows over hidden ones, through the index; false where the walk must
  // do it (the move may run past the fetched rows while more can be fetched).
  bool IndexedMoveBy(TDA_NodeRef& ARef, Integer AValue, bool AllowFetches);

  std::unique_ptr<TDA_NodeArena> FArena;
  Word FKeyDataLength = 0;
  TDA_Node* FBofNode = nullptr;
  TDA_Node* FEofNode = nullptr;
  TDA_Node* FCachedUpdateNode = nullptr;
  TDA_NodeRef FBofRef, FEofRef, FMidRef, FCurRef, FBufRef, FCachedUpdateRef;
  TDA_NodeIndexList FPIList, FCachedUpdatesList;
  bool FFilterDel = true;
  bool FFiltered = false;
  TDA_NodeFilterOptions FFilterOptions = 0;
  XSQLDA* FTraceSQLDA = nullptr;
  // Added to every row number (GetRowNum), with or without hidden rows. A delete from a list
  // without positive rows moves the rows before it up instead of the rows after it down, which
  // leaves every position one higher than the move of the rows after it would have: such a
  // delete lowers this by one. The rows before the delete so keep their numbers and the rows
  // after it number one less, while the positions, the zones and the indexes keep the layout
  // DeleteNode needs. Callers compare row numbers only with row numbers, never with positions.
  Integer FRowNumOffset = 0;
  mutable TDA_ZoneIndex FPosIndex{true}, FNegIndex{false};
  TDA_KeyHash FKeyHash;
  // The parked rows by key, kept in step with the stored chain and FPIList: a fetched row
  // finds the row it may be without a walk of either (a refresh with thousands of pending
  // edits would otherwise compare every fetched row with every one of them). A stored row is
  // filed under the key it is matched by (its old key when it has one), tagged with its place
  // in the chain; a row of FPIList under its key and its old key.
  TDA_KeyMultiHash FStoredKeys, FPIKeys;
  std::int64_t FParkBatch = 0;
  mutable bool FIndexed = false;
  // The rows changed again after their change was applied, until the transaction ends (the
  // commit or rollback walk): whether the first applied change was an insert (a rollback makes
  // the row a cached insert again), the change the last apply wrote (what a revert goes back to),
  // and whether the change made since is written too.
  struct TAppliedChange {
    bool WasInsert = false;
    TDA_RowFlags Applied = rfEdited;
    bool Written = false;
  };
  std::unordered_map<const TDA_Node*, TAppliedChange> FChangedAfterApply;
  // The applied rows set aside by DeleteNode until the transaction's commit or rollback walk
  // (SetsAside: a listed row applied in the open transaction with nothing posted since).
  std::unordered_set<const TDA_Node*> FSetAside;
  bool FSetAsideBack = false;
  // Those the rollback walk made pending again, still stored off the list: the store of the
  // read after a retaining end comes after that walk, and a new row the user put in behind one
  // of them follows it all the same (BehindSetAside). Dropped as each leaves the stored rows.
  std::unordered_set<const TDA_Node*> FBackFromAside;
  bool SetsAside(const TDA_Node* aNode) const;
  // The note of a new row put after the row Note names, moved behind the new rows set aside
  // after that same row (and behind those that followed them so): they stood there first.
  TRestoreNote BehindSetAside(TRestoreNote Note) const;
  // A new row applied in the open transaction and changed again since: an applied edit until the
  // transaction's walk makes it a new row again (PostAfterApply), an applied new row all the same.
  bool AppliedInsertChanged(const TDA_Node* M) const;
  // A one-way list's parked applied new rows (AppliedInsertParked) in the order its fetches let
  // them go: the stored chain holds the latest store first, each store's rows in list order.
  std::vector<TDA_Node*> ParkedAppliedInsertsLetGo() const;
  // The stored rows Takes takes, in the order the stores let them go.
  std::vector<TDA_Node*> StoredInOrder(bool (*Takes)(const TDA_NodeList&, const TDA_Node*)) const;
  bool AppliedInsertParked(const TDA_Node* S) const;
  bool FNetAppliedMoved = false;
  // The rows an apply wrote in the open transaction, each with the key the server held it by
  // before (empty for a new row). Inside the transaction the server holds such a row by the key
  // the apply wrote: that is its old key from then on (every re-read, write and take-back goes
  // by the old key), the commit keeps it so, and a rollback puts the key from before back.
  std::unordered_map<const TDA_Node*, std::vector<Byte>> FKeyBeforeApply;
  // A read from the bottom (the rows come last first) under way that still owes kept rows their
  // places: the found-gone rows waiting and the cached edits parked by the close whose key has
  // not come (FEditedAfter). Each goes in right after the row it followed, as that row arrives
  // (linked ahead of it before it is: the rows after it have all come by then); one that was
  // first, when the beginning is reached; one that stood first among rows read from the bottom
  // (FRowsAfter), right before the first of those rows, as the row above them arrives.
  bool FBottomDue = false;
  // The cached edits parked by the close, by the key of the row each followed (list order).
  std::unordered_map<std::string, std::vector<TDA_Node*>> FBottomEdited;
  // Links ahead of the arriving row (nil: the beginning reached) the kept rows due right after
  // it, settling a parked edit as found gone.
  void PlaceAboveArriving(const Byte* Arriving);
  // The kept rows the read from the bottom under way linked in their places itself
  // (PlaceAboveArriving: found-gone rows, and edits settled as gone there), each with whether it
  // was marked for a server read before. Until the beginning is reached the server may still
  // bring one's key further up (another writer moved the row up in the order): that row is then
  // taken in where its server row arrives (TakeBottomPlaced), not listed twice.
  std::unordered_map<const TDA_Node*, bool> FBottomPlaced;
  // The kept row of FBottomPlaced that the server's row under Arriving is, taken out of the
  // place it was given and its settling as gone undone, ready to be linked where the fetch
  // links its row; nil when none is.
  // Followers: as TakeTopPlaced gives them (the rows the read linked right behind it as its own).
  TDA_Node* TakeBottomPlaced(const Byte* Arriving, std::vector<TDA_Node*>& Followers);
  // A parked row linked ahead of the rows read upwards (before the row arriving there).
  void LinkRestoredAbove(TDA_Node* S, bool Gone);
  // The found-gone rows a read downwards (from the top, or on down from the middle) linked in
  // their places itself, the end of the rows not reached yet: the server may still bring one's
  // key further down (another writer gave it back behind a row it added before it). That row is
  // then taken in where its server row arrives (TakeTopPlaced), not listed twice.
  std::unordered_set<const TDA_Node*> FTopPlaced;
  // Of a row LinkWaitingAfter linked ahead of an arriving row not its own, behind a row of
  // FTopPlaced linked by the same fetch (or behind one of its followers): the row it was linked
  // behind, which it followed. The run of such rows right behind a row of FTopPlaced goes with
  // it when it is taken in.
  std::unordered_map<const TDA_Node*, const TDA_Node*> FChainBefore;
  // Followers: the run of rows right behind it that followed it (FChainBefore), out of their
  // places, in list order, to be linked right behind it (LinkFollowers).
  TDA_Node* TakeTopPlaced(const Byte* Arriving, std::vector<TDA_Node*>& Followers);
  // Read upwards (AscZone false) linked ahead of the rows read so far, before their row is.
  void LinkFollowers(const std::vector<TDA_Node*>& Followers, bool AscZone);
  // S out of its place (TakeOutOfPlace) with the run of its followers right behind it, out of
  // their places, in list order.
  void TakeOutWithFollowers(TDA_Node* S, bool MarkedForRead, std::vector<TDA_Node*>& Followers);
  // A kept row out of the place the list gave it, as a delete takes a row out, ready to be
  // linked where the fetch links its server row; MarkedForRead: it gets its read mark back.
  void TakeOutOfPlace(TDA_Node* S, bool MarkedForRead);
  // S out of its zone as a delete takes a row out; a current or buffer row on it stays on it
  // (off the list, to be linked by LinkAfterFetch).
  void TakeOutOfZone(TDA_Node* S);
  // Counts the links and unlinks that move rows already listed (a row taken out of its place,
  // deleted or stored, a parked row linked among them), as opposed to a fetch's row added at an
  // end. A walk that fetches compares it across the fetch: the row it stands on may have moved.
  std::size_t FRowsMoved = 0;
};
