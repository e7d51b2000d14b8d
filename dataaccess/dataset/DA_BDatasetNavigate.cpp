// Buffered dataset: the cursor-level hooks of the dataset worked on the row buffer. Moves go by
// row number through the node list; locks, edits, inserts and deletes touch the server through
// the fields cursor only when the row must be synchronised or addressed by cursor position.
// Also here: when a row must be read again after a write (SysNeedsResync), the preparation of
// searched DML, and the operations that take single rows out of the buffer or bring them in by
// bookmark (what other datasets' writes announce through the DML cache).
//
// TDA_BDataset::IsEmpty(MinRows) answers the data-aware grid's "not empty" tests before tree images
// (TDA_CustomGrid::DefaultDrawCell, TDA_GridInplaceEdit::CurrentImageIndex, with MinRows 1).
#include <algorithm>
#include <climits>
#include <cstring>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_ComponentSession.h"
#include "DA_InternalCursor.h"
#include "DA_KeyLinks.h"
#include "DA_NodeRecord.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "Guards.h"

namespace {

bool IsRealNode(TDA_NodeList* L, const TDA_Node* N) { return N && !L->IsSentinel(N); }

// a + b held to the 32-bit range.
Integer AddRowsSafe(Integer A, Int64 B) {
  return static_cast<Integer>(std::clamp<Int64>(static_cast<Int64>(A) + B, INT_MIN, INT_MAX));
}

// Packs the row's new buffer as the node's record.
void PackRow(TDA_Node* Node, TDA_Row* Row) {
  if (Node) PutRecord(Node, Row->PSQLDA(), Row->RowBuffer(), rbtNewRec);
}

}  // namespace

// ---- Cursors -----------------------------------------------------------------------------------

// Every internal cursor the dataset holds, nil entries included.
#define DA_BDATASET_INTERNAL_CURSORS                                                         \
  {                                                                                          \
    static_cast<TDA_Dataset*>(FDescCursor), FGetBofCursor, FSyncBofCursor1, FSyncBofCursor2, \
        FSyncBofCursor3, FSyncEofCursor1, FSyncEofCursor2, FSyncEofCursor3, FLocateCursor,   \
        FFilterCursor                                                                        \
  }

void TDA_BDataset::SysCloseCursor() {
  for (TDA_Dataset* C : std::initializer_list<TDA_Dataset*> DA_BDATASET_INTERNAL_CURSORS)
    if (C && C->Active()) C->Close();
  TDA_Dataset::SysCloseCursor();
}

void TDA_BDataset::SysClose() {
  // The apply walk loads each pending row into the fields in the state of its change (insert,
  // edit, delete) to write it. A row handler that ends the transaction closes the dataset in the
  // middle of that write, and the close took the walk's state for the user's own edit to
  // cancel or post: on a rollback it cancelled the "insert" and took the cached new row out of
  // the cache, lost though the server never held it. No edit of the user's is open under the
  // walk (ApplyUpdates posts first): the row stays pending as it is, and the walk settles the
  // rows as the end of the transaction says (RunUpdatesWalk).
  if (FProcessingUpdates && FNodeList && FNodeList->FProcessingUpdates &&
      (FState == dssInsert || FState == dssEdit || FState == dssDelete))
    FState = dssBrowse;
  // A one-way cursor standing on the row it deleted in the cache shows no row there (no number,
  // no bookmark): kept so, a refresh went back before the first row, or to the first row saying
  // it had found the row. The close keeps that row's number and key instead, as it keeps them
  // for a row whose delete was written, and the refresh lands as for any row gone.
  TDA_Node* const Deleted = FUniDeletedNode;
  const bool KeepDeleted = Deleted && BufferActive() && !FClosePending && FOpenCurLevel == 0 &&
                           FRefiningIncSearch == 0 && GetUnidirectional() && FNodeList &&
                           FNodeList->CurRef().Node == Deleted && FNodeList->FilterDel() &&
                           HasRF(Deleted->RowFlags, rfDeleted);
  const RawByteString DeletedBookmark = KeepDeleted ? NodeBookmark(Deleted) : RawByteString();
  Integer DeletedRowNum = FUniDeletedRowNum;
  // Its delete applied since, the row is freed and the cursor off its rows where the apply left
  // it (a one-way cursor can only go on from there): the row it stood on is still the place.
  RawByteString KeptBookmark = DeletedBookmark;
  if (!KeepDeleted && FUniAppliedArmed && !FUniAppliedBookmark.empty() && BufferActive() &&
      !FClosePending && FOpenCurLevel == 0 && FRefiningIncSearch == 0 && GetUnidirectional() &&
      (FUniAppliedAtBof ? GetBof() : GetEof())) {
    KeptBookmark = FUniAppliedBookmark;
    DeletedRowNum = FUniAppliedRowNum;
  }
  FUniAppliedBookmark.clear();
  FUniAppliedArmed = false;
  // Closed, the dataset reads nothing on from a row it gave its cursor back on: it opens anew.
  FReadOnAfterFree = false;
  TDA_Dataset::SysClose();
  if (!KeptBookmark.empty()) {
    FClosedBof = false;
    FClosedEof = false;
    FClosedRowNum = DeletedRowNum;
    FClosedBookmark = KeptBookmark;
  }
}

Integer TDA_BDataset::SysFetchAll(Integer aMaxTicks, Integer aMaxRows) {
  // Not from inside a fetch (its after-row handlers): see SysAfterFetchCursorRow.
  if (ReadingOnHeld()) return 0;
  ReadOnAfterFree();
  Integer Count = 0;
  if (TDA_Dataset::GetCursorIsOpen()) {
    Count += TDA_Dataset::SysFetchAll(aMaxTicks, aMaxRows);
  } else if (FRefineZone == rzTop && TDA_Dataset::GetCursorWasKilled() && Active() &&
             !FClosePending && FNodeList) {
    // A commit killed the own cursor: the rest comes through the cursor that replaces it, as
    // a move past the buffer takes it (Last goes through here too).
    bool Aborted = false;
    while (!Aborted && !FNodeList->FBufferHasEof && (aMaxRows <= 0 || Count < aMaxRows)) {
      const Integer Items = FNodeList->GetItemCount();
      NeedRecords(FNodeList.get(), true, Aborted, aMaxRows > 0 ? aMaxRows - Count : INT_MAX);
      const Integer Got = FNodeList->GetItemCount() - Items;
      if (Got <= 0) break;
      Count += Got;
    }
  } else if (FRefineZone != rzTop && Active() && !FClosePending && FNodeList) {
    // Opened inside the order (or at its end), the rows come from the internal cursors, and
    // every open one is read to its end below. A commit that killed them would leave nothing to
    // read: a direction whose chain held a killed cursor is read through its replacement instead,
    // started again at the buffer's edge row as a move past the buffer starts it, and on through
    // the chain as far as the killed cursor would have read.
    Count += FetchAllAfterKill(true) + FetchAllAfterKill(false);
  }
  // The locate and filter cursors search: the rows they read are compared, never buffered, so
  // reading them to their end would fetch for nothing and count rows the buffer never got.
  for (TDA_Dataset* C : std::initializer_list<TDA_Dataset*> DA_BDATASET_INTERNAL_CURSORS)
    if (C && C != FLocateCursor && C != FFilterCursor && C->GetCursorIsOpen())
      Count += C->SysFetchAll(aMaxTicks, aMaxRows);
  return Count;
}

void TDA_BDataset::KillCursor() {
  for (TDA_Dataset* C : std::initializer_list<TDA_Dataset*> DA_BDATASET_INTERNAL_CURSORS)
    if (C) C->KillCursor();
  TDA_Dataset::KillCursor();
}

void TDA_BDataset::SysExecStatement(ISC_STATUS& Result, TDA_StatusVector& Status) {
  if (FRefineZone == rzTop) {
    TDA_Dataset::SysExecStatement(Result, Status);
    return;
  }
  // Opened in the middle or at the end: the rows come from the internal cursors, the
  // dataset's own statement is not run. A new cursor generation all the same.
  Result = 0;
  Status.fill(0);
  FCursorGen = static_cast<Integer>(static_cast<Cardinal>(FCursorGen) + 1u);
}

// ---- Navigation --------------------------------------------------------------------------------

void TDA_BDataset::SysFirst() { MoveToEnd(false); }

void TDA_BDataset::SysLast() { MoveToEnd(true); }

void TDA_BDataset::MoveToEnd(bool ToLast) {
  if (FFetching) return;
  DisableControls();
  auto Enable = OnScopeExitReporting(this, [this] { EnableControls(); });
  // The check leaves a write still owed at rest to the move (FEndMoveCheck).
  if (BufferActive()) CheckBeforeEndMove();
  const auto Move = [this, ToLast] {
    const Integer Gen = FFetchingAbortedGen;
    FFetchingAborted = false;
    if (!Active() && GetBufferRowCount() == 0) Open();
    // A one-way cursor standing on a row it hides (deleted in the cache) that has not read on
    // since still holds the rows shown before that row (it added a row after them and deleted it
    // again). The hidden row has no number of its own and answers the beginning's, so the move
    // to the first row, counted from it, went one row further for each of those rows: the walk
    // from there missed them and showed an empty row in their place. The move counts from the
    // beginning instead.
    // A move refused (its BeforeScroll raising) leaves the cursor on that row.
    TDA_NodeRef Stood{};
    const std::uint32_t LetGo = FNodeList ? FNodeList->UniLetGo() : 0;
    if (!ToLast && GetUnidirectional() && FNodeList && FNodeList->CurrentHidden()) {
      Stood = FNodeList->CurRef();
      FNodeList->CurRef() = FNodeList->BofRef();
    }
    auto StandBack = OnScopeFailure([&] {
      if (Stood.Node && FNodeList && FNodeList->UniLetGo() == LetGo) FNodeList->CurRef() = Stood;
    });
    const Integer OldRowNum = GetRowNum();
    if (GetHorizontalRefinement())
      ToLast ? GotoEOF() : GotoBOF();
    else if (ToLast)
      SysFetchAll(0, 0);
    // A row number that changed meanwhile means another step moved the dataset, and the move
    // gives way to it. Not on a one-way cursor: the fetch to the end drops every row it passes,
    // the current one among them, so the row number always moves under Last; taken for another
    // step's move, Last stayed before the first row with no row current.
    if (FNodeList && (FState == dssPrepared || FState == dssBrowse) &&
        (GetRowNum() == OldRowNum || GetHorizontalRefinement() || GetUnidirectional()) &&
        Gen == FFetchingAbortedGen) {
      if (ToLast) StandAtEndOfBottomRead();
      Integer Target = ToLast ? GetEofRowNum() - 1 : GetBofRowNum() + 1;
      // A one-way cursor lets its rows go as it reads on, the last row shown among them: when
      // the rows after it are hidden (by the filter, or deleted in the cache), the fetch to the
      // end leaves no shown row in the buffer, and Last stood on no row (Bof and Eof) though
      // rows were shown. The cursor is read again from its first row up to the last row shown
      // (the rows it let go count the shown ones), which it then stands on.
      if (ToLast && GetUnidirectional() && !GetHorizontalRefinement() && Active() &&
          FNodeList->GetRowCount() == 0 && FNodeList->FUniRowAdjust > 0) {
        Target = FNodeList->FUniRowAdjust;
        SysClose();
        SysOpen(RawByteString(), String(), DA_NoRowNum);
      }
      SetRowNum(Target);
    }
  };
  // A one-way cursor keeps only the row it stands on: once it has moved on (a Next, Last, past
  // the last row), the rows before that row are gone from the buffer, and no row number brings
  // them back. First then reads them again from the first row, as the plain one-way cursor
  // does: it closes and opens the cursor again, within the move's own scroll step below. Left
  // to the move alone, First stayed on the row it was on and a walk from it missed the rows
  // before. Changes waiting in the cache stay pending through it, as through any close and
  // open: the close parks their rows with the changes, and the next apply writes them; an edited
  // row read again shows its change, a deleted one stays hidden, and a new row comes back after
  // the row it followed (the list notes that row as it lets the new row go).
  // Still on its first row (or without rows) the cursor reads nothing again.
  const auto ReadAgain = [this, ToLast] {
    return !ToLast && GetUnidirectional() && !GetHorizontalRefinement() && Active() &&
           FNodeList && FNodeList->FUniRowAdjust > 0;
  };
  // Last on a one-way cursor lets the row it stands on go as it fetches to the end: its
  // BeforeScroll runs first, on that row, as on a two-way cursor, and the move then goes with its
  // scroll events held (below). Left to the move, BeforeScroll came after the fetch, on no row.
  const bool OneWayLast = ToLast && GetUnidirectional() && !GetHorizontalRefinement() && Active();
  // Rows read from where asked: going to the end moves onto the beginning (the end) and reads
  // that end anew when the buffer lacks it or the dataset stands on the first (last) row, and
  // only then onto the first (last) row. Each of those steps told its own scroll events: First
  // a second BeforeScroll past the beginning; a reading anew none on the row left and one past
  // the end, and a BeforeScroll refusing there left the dataset past the end. The move is one
  // step for the scroll events, as below: one BeforeScroll where the dataset stands, before
  // anything is read or moved, then the whole move with its events held, one AfterScroll where
  // it lands.
  const bool Refined = GetHorizontalRefinement() && Active();
  const bool Owed = HeardWriteOwedAtRest();
  if (!Owed && !ReadAgain() && !OneWayLast && !Refined) {
    Move();
    return;
  }
  // A write another dataset made, owed at rest (a delete's post refused, an edit the check
  // ended, a reading a BeforeScroll refused), is read within the move's own scroll step and
  // before the move lands: one BeforeScroll where the dataset stood, one AfterScroll on the
  // first (last) row there is now, also when the dataset stood on it already. Read by the
  // check, the scroll events ran twice; read at the move's end, keeping the row the move landed
  // on, First and Last stopped short of a row the write put ahead of the rows buffered before.
  // A BeforeScroll that refuses leaves the rows as they were and the write owed as refused (a
  // one-way cursor open where it stood, nothing read again, nothing fetched).
  {
    auto Refused = OnScopeFailure([this, Owed] {
      if (Owed) FRefreshDML = FHeardWriteRefused = true;
    });
    SysBeforeScroll();
  }
  {
    TRestore<bool> Held(FScrollEventsHeld, true);
    TakeInHeardWrite(false);
    if (ToLast) ReadOnAfterFree();
    if (ReadAgain()) {
      SysClose();
      SysOpen(RawByteString(), String(), DA_NoRowNum);
    }
    Move();
  }
  SysAfterScroll();
}

Integer TDA_BDataset::SysMoveBy(Integer IncRows) {
  // A changed edit that heard another dataset's write: the move's check posts it, and the post
  // reads the keys again, which may give the edited row another number (a row added ahead of
  // it). The move goes on from that row as it stands after the reading, so the check runs first,
  // within the move's own BeforeScroll where the dataset stood, and the move then counts from
  // there with its scroll events held; its AfterScroll follows where it lands. Counted from the
  // number the row had before the post, a row added ahead left Next on the edited row and Prior
  // one row short.
  // A one-way cursor posts its change first in the same way: the post may hide the row it
  // stands on (the record filter refuses the posted values), and the move counts from a hidden
  // row differently (below). Counted from the row as it stood before the post, Next from an edit
  // failed on an internal assertion (cached, the change was lost), and from an insert it passed
  // over the two rows after the new one and stood on no row.
  if (IncRows != 0 && GetNeedToPost() && !FScrollEventsHeld &&
      ((FRefreshDML && GetModified()) || GetUnidirectional())) {
    SysBeforeScroll();
    const auto Node = [this] { return FNodeList ? FNodeList->CurRef().Node : nullptr; };
    TDA_Node* const StoodOn = Node();
    const bool StoodAtEof = GetEof(), StoodAtBof = GetBof();
    Integer Moved;
    {
      TRestore<bool> Held(FScrollEventsHeld, true);
      Moved = SysMoveBy(IncRows);
    }
    // A one-way cursor lets the row it stood on go as it fetches, and the fetched row may take
    // its node: the same node is then another row. The rows moved tell the move there; judged by
    // the node alone, Next from an edit landed on the next row with no AfterScroll.
    if (Moved != 0 || Node() != StoodOn || GetEof() != StoodAtEof || GetBof() != StoodAtBof)
      SysAfterScroll();
    return Moved;
  }
  // The rows a refresh reads on its way to the row it keeps (a one-way cursor reads up to it from
  // its first row) are no moves of the program's: the refresh tells one BeforeScroll where the
  // dataset stood and one AfterScroll where it lands. Told here as well, RefreshKeys sent to
  // another row told a pair for each row it read, and more BeforeScrolls than AfterScrolls.
  if (IncRows != 0 && GetRefreshing() && !FScrollEventsHeld) {
    TRestore<bool> Held(FScrollEventsHeld, true);
    return SysMoveBy(IncRows);
  }
  // A one-way cursor given back on its row reads up to that row again before it moves, within the
  // move's own scroll step: one BeforeScroll on the row it stands on (an edit posted there), one
  // AfterScroll where it lands. Left to the move, the cursor read nothing on and the move went
  // before the first row. A move back, too, goes from the cursor as it stood. The row gone
  // meanwhile, the reading stands on the row that followed it: a move on counts that as its first
  // step (taken from there, Next skipped that row).
  // A move back onto shown rows the list still holds before the row it stands on (a new row added
  // before it, the row before the one it deleted in the cache) needs no reading: it goes through
  // the rows held, as without the free, and the reading waits for the next step that reads on; so
  // does Next from before the first row onto the first row held (not where an apply left the place
  // of the row it wrote, which the reading finds). Read up to the row first, the
  // cursor let those rows go: Prior stood before the first row, and Next from there skipped them.
  const auto ShownHeld = [this](Integer Direction) {
    if (!GetUnidirectional() || !FNodeList) return false;
    TDA_NodeRef R = FNodeList->CurRef();
    if (!R.Node || (Direction < 0 ? !IsRealNode(FNodeList.get(), R.Node)
                                  : R.Node != FNodeList->BofNode()))
      return false;
    FNodeList->IterateNodeRef(R, Direction, !FNodeList->FilterDel(), !FNodeList->Filtered(),
                              false, false);
    return IsRealNode(FNodeList.get(), R.Node);
  };
  const bool BackThroughHeld =
      FReadOnAfterFree &&
      ((IncRows < 0 && ShownHeld(-1)) || (IncRows == 1 && !FUniAppliedArmed && ShownHeld(1)));
  if (IncRows != 0 && FReadOnAfterFree && !BackThroughHeld) {
    const bool Held = FScrollEventsHeld;
    if (!Held) SysBeforeScroll();
    const bool StoodAtEof = GetEof(), StoodAtBof = GetBof();
    Integer Moved;
    {
      TRestore<bool> Hold(FScrollEventsHeld, true);
      if (ReadOnAfterFree() && IncRows > 0)
        Moved = 1 + (IncRows > 1 ? SysMoveBy(IncRows - 1) : 0);
      else
        Moved = SysMoveBy(IncRows);
    }
    if (!Held && (Moved != 0 || GetEof() != StoodAtEof || GetBof() != StoodAtBof))
      SysAfterScroll();
    return Moved;
  }
  // The reading stays owed through the move back (the row numbers of the move ask for none), unless
  // the move closed or read the cursor anew on its own.
  const Integer GenBeforeBack = FCursorGen;
  if (BackThroughHeld) FReadOnAfterFree = false;
  auto ReadLater = OnScopeExit([this, BackThroughHeld, GenBeforeBack] {
    if (BackThroughHeld && Active() && FCursorGen == GenBeforeBack) FReadOnAfterFree = true;
  });
  // A move of none reads the row the dataset stands on again (InvalidateRows asks for one). A
  // place that shows no row has none to read, and the dataset stays there: a row a one-way cursor
  // hides (the one it deleted in the cache), or the place before a window opened at a refine
  // value (on the beginning of rows that do not reach it, or, once rows were read in before it,
  // on the row linked next to it). Taken as a move to the place's row number, which names a row
  // (the beginning, the row held before the hidden one, the row read in before the window), the
  // move left the place for that row with a pair of scroll events.
  // A row being changed on a one-way cursor is not read again by a move of none: the read put
  // the server's row (or, for a new row, none) over the values typed, so an edit lost its change
  // at the post and a new row was cleared. It stays as typed, as on a two-way dataset.
  if (IncRows == 0 && GetUnidirectional() && GetNeedToPost()) return 0;
  if (IncRows == 0 && FNodeList && FState == dssBrowse) {
    TDA_NodeList* const P = FNodeList.get();
    TDA_Node* const C = P->CurRef().Node;
    if ((GetUnidirectional() && P->CurrentHidden()) || (C == P->BofNode() && !P->FBufferHasBof) ||
        (FRefineZone == rzMid && IsRealNode(P, C) && Fields()->RowState() == rsNone))
      return 0;
  }
  FFetchingAborted = false;
  const Integer Gen = FFetchingAbortedGen;
  // A one-way cursor standing on the row it deleted in the cache stands on a hidden row, which
  // has no number of its own: a move on counts from the place that row had, the row after it
  // taking its number (a move back: below). Counted from no number, the move went back before
  // the first row the cursor still holds, and Next showed no row there instead of the row after
  // the deleted one.
  // The kept place is the one count for that row: the fetch that read it may have let go the
  // rows before it, leaving no shown row before it to count from (the rule for other hidden
  // rows below), and though it shows no row it is no place between rows (further below).
  const bool OnOwnDeleted = FUniDeletedNode && GetUnidirectional() && FNodeList &&
                            FNodeList->CurRef().Node == FUniDeletedNode &&
                            FNodeList->FilterDel() &&
                            HasRF(FUniDeletedNode->RowFlags, rfDeleted);
  // Standing on another row it hides (deleted in the cache, the delete not noted as the one of
  // the row it stood on), a one-way cursor may still hold rows shown before it. The hidden row
  // answers the beginning's number, so a move on asked for the number of the first of those
  // rows: taken as listed, nothing was read, and Next landed past the rows held, on no row. The
  // move counts from the row shown before it (the beginning when there is none), and reads on
  // from there. A move refused (its BeforeScroll raising) leaves the cursor on the hidden row.
  TDA_NodeRef Stood{};
  const std::uint32_t StoodLetGo = FNodeList ? FNodeList->UniLetGo() : 0;
  if (!OnOwnDeleted && IncRows > 0 && GetUnidirectional() && FNodeList &&
      FNodeList->CurrentHidden()) {
    Stood = FNodeList->CurRef();
    FNodeList->CurrentMoveBy(-1);
  }
  auto StandBack = OnScopeFailure([&] {
    if (Stood.Node && FNodeList && FNodeList->UniLetGo() == StoodLetGo)
      FNodeList->CurRef() = Stood;
  });
  // A move back from a row a one-way cursor hides (the row it deleted in the cache among them)
  // counts from the shown row it still holds before that row: the hidden row stands right after
  // it, so Prior lands on it, and without one the move stands at the beginning. The kept place of
  // the deleted row is no count going back: the rows before it may be let go (the place then
  // names no row held) or still held in the list's own numbers, which a hidden current row
  // shifts. Counted from the kept place, Prior skipped the row held before the deleted one (a
  // new row added before it, an applied new row deleted again) and stood before the first row;
  // from the deleted last row it asked for a row number past the rows held, read on to the end
  // and stood past the last row, answering several rows moved.
  bool BackFromHidden = false;
  Integer BackFrom = 0;
  if (IncRows < 0 && GetUnidirectional() && FNodeList && FNodeList->CurrentHidden()) {
    TDA_NodeRef Before = FNodeList->CurRef();
    FNodeList->IterateNodeRef(Before, -1, !FNodeList->FilterDel(), !FNodeList->Filtered(), false,
                              false);
    BackFrom = 1 + (Before.Node == FNodeList->BofNode() ? GetBofRowNum()
                                                        : FNodeList->GetRowNum(Before));
    BackFromHidden = true;
  }
  TRestore<bool> GoneGivesWayBack(FGoneGivesWayBack, BackFromHidden);
  const Integer Old = BackFromHidden ? BackFrom
                      : OnOwnDeleted ? FUniDeletedRowNum - 1
                                     : GetRowNum();
  // A single step in browse mode onto a row the buffer holds (an edit ended by the step takes
  // in what it heard after the move, which may drop rows on its own): see below.
  TDA_NodeList* const L = FNodeList.get();
  TDA_Node* const OldNode = L ? L->CurRef().Node : nullptr;
  const auto RowAhead = [&] {
    TDA_Node* A = IncRows > 0 ? OldNode->Next() : OldNode->Prev();
    return IsRealNode(L, A);
  };
  const bool Step = (IncRows == 1 || IncRows == -1) && FState == dssBrowse &&
                    IsRealNode(L, OldNode) && RowAhead();
  // A move by several rows may land on such a row as well (below).
  const bool Leap = (IncRows > 1 || IncRows < -1) && FState == dssBrowse && IsRealNode(L, OldNode);
  Int64 Items = Step || Leap ? L->GetItemCount() : 0;
  // A one-way list lets go its rows at each fetch: they are no rows that left under the move,
  // and the start row let go may have been freed and its node taken for a fetched row. The
  // rows listed count the rows let go, and the start keeps the number it had (the rows before
  // it are never visited again). Taken for rows that left, the move went on by as many rows
  // again, to the end.
  const std::uint32_t LetGo = L ? L->UniLetGo() : 0;
  const auto Listed = [&] {
    const std::uint32_t Gone = L->UniLetGo() - LetGo;
    return static_cast<Int64>(L->GetItemCount()) + Gone;
  };
  // The rows moved over from a start row: a move that runs into the end (the beginning, moving
  // back) stops on the last row (the first) as far as the count goes, as a Next from the last
  // row answers 0: the end's place past the last row is no row, and counted as one a move by
  // two from the row before the last answered 2 where a plain dataset answers 1.
  const auto MovedFrom = [&](Integer From) -> Integer {
    if (IncRows > 0 && GetEof()) return std::max(0, GetEofRowNum() - 1 - From);
    if (IncRows < 0 && GetBof()) return std::min(0, GetBofRowNum() + 1 - From);
    return GetRowNum() - From;
  };
  // A write owed at rest is taken in at the move's end, where it landed (SysAfterScroll): the
  // keys read anew, the buffer holds the rows read so far, fewer than before, and the row
  // nodes are new. That is no row leaving under the move: taken for one below, the move went on
  // past the row it landed on (a Prior from the last row ended before the first).
  const bool Owed = FRefreshDML;
  const auto ReadAnew = [&] { return Owed && !FRefreshDML; };
  // The current row may stand on a place between two rows, showing neither: before the first
  // row of rows that do not reach the beginning (a window opened at a refine value stands
  // there), or, once rows were read in before it, on the row linked next to it (the list carries
  // a reference on the beginning onto it). A move counts from the row after the place: Next
  // lands on that row, Prior on the shown row before it. Counted from the place's number as a
  // row's, Prior skipped the row just before the window (rows read in going back take the
  // numbers from the beginning's down), and a hidden row there, numbered as the beginning,
  // sent a move to the wrong end.
  // The row a one-way cursor deleted in the cache is no such place, though it shows no row
  // either (its fields cleared): the move counts from the place kept for it (Old). Counted from
  // the row after it, which a one-way cursor has not read yet, Next went back before the first
  // row it holds and showed no row.
  // Before the first row, a one-way list that let rows go counts from the last of them: the
  // rows it still holds before its first shown row are hidden, and the beginning may answer a
  // number short of them (hidden rows held before the row it deleted in the cache). Counted from
  // that number, Next asked for a row the list let go, stood before the first row again and
  // showed no row.
  Integer From = Old;
  if (L && IncRows > 0 && GetUnidirectional() && L->CurRef().Node == L->BofNode() &&
      L->FUniRowAdjust > From)
    From = L->FUniRowAdjust;
  if (L && IncRows != 0 && !OnOwnDeleted && !BackFromHidden) {
    TDA_Node* C = L->CurRef().Node;
    if (IncRows < 0 && C == L->BofNode() && !L->FBufferHasBof) {
      From = Old + 1;
    } else if (IsRealNode(L, C) && Fields()->RowState() == rsNone) {
      TDA_NodeRef After = L->CurRef();
      L->IterateNodeRef(After, 1, !L->FilterDel(), !L->Filtered(), false, false);
      From = L->GetRowNum(After) - (IncRows > 0 ? 1 : 0);
    }
  }
  // Next on a plain walk takes the short road where it can.
  if (IncRows != 1 || !StepToNextRow()) {
    const Int64 Target = static_cast<Int64>(From) + IncRows;
    SetRowNum(static_cast<Integer>(std::clamp<Int64>(Target, INT_MIN, INT_MAX)));
  }
  // The row stepped onto, read at its visit and found gone from the server, has left the list,
  // and the current row went to the row after it, or back to the row before it at the end.
  // Back on the row the step started from, a walk (First..Eof, Last..Bof, a grid painting)
  // listed that row twice and met the end only after it: the step goes on past the row that
  // left, to the end when no row is left (as a move does onto any row that left). Each repeat
  // follows a row that left the list, so the steps end.
  // The rows a one-way list let go at a fetch are not counted as rows that left (Listed): the
  // row stepped from, let go and freed, may give its node to the row fetched, and taken for the
  // start row still standing there with a row gone, the step went on by one more row (a Next
  // from a row with a hidden row after it skipped the row it read).
  if (Step && !ReadAnew()) {
    while (L->CurRef().Node == OldNode && Gen == FFetchingAbortedGen && Listed() < Items) {
      Items = Listed();
      SetRowNum(GetRowNum() + IncRows);
    }
  }
  // The same for a move by several rows: the row landed on left, and at the end the current row
  // went back to the row before it, short of the move, with the end not reached (a move by 2
  // from the first of three rows, the last leaving, stood on the second, Eof unset). The move
  // goes on by the rows it fell short by, counted from the row it started on (its number
  // changed when a row before it left), and answers the rows it moved over the rows left, as a
  // single step does either way.
  if (Leap && !ReadAnew() && Listed() < Items && Gen == FFetchingAbortedGen) {
    const auto NumOfStart = [&] {
      if (L->UniLetGo() != LetGo) return Old;
      Integer d = 0, f = 0, b = 0;
      const Integer p = L->PositionOfNode(OldNode, d, f, b);
      if (p == InvalidNodePos) return Old;
      TDA_NodeRef R{OldNode, p, d, f, b};
      if (!BackFromHidden) return L->GetRowNum(R);
      // From a hidden row: as counted before the move, from the shown row before it now.
      L->IterateNodeRef(R, -1, !L->FilterDel(), !L->Filtered(), false, false);
      return 1 + (R.Node == L->BofNode() ? GetBofRowNum() : L->GetRowNum(R));
    };
    for (Integer Start = NumOfStart();;) {
      const Int64 Short = static_cast<Int64>(Start) + IncRows - GetRowNum();
      if (Short == 0 || (Short > 0) != (IncRows > 0) || Gen != FFetchingAbortedGen ||
          Listed() >= Items)
        break;
      Items = Listed();
      SetRowNum(AddRowsSafe(GetRowNum(), Short));
      Start = NumOfStart();
    }
    return MovedFrom(NumOfStart());
  }
  if (IncRows == 1 && Gen == FFetchingAbortedGen) return GetEof() ? 0 : 1;
  // A step back answers one row as well: counted from the number the row it started on had
  // before the row stepped onto left, it answered two (the start's number dropped by the row
  // that left ahead of it), more than the step asked for.
  if (Step && IncRows == -1 && Gen == FFetchingAbortedGen) return GetBof() ? 0 : -1;
  return MovedFrom(From);
}

// ---- Rows added and posted ---------------------------------------------------------------------

void TDA_BDataset::SysInsertRow() {
  // An open dataset that gave its server resources back keeps its rows, its statement waiting
  // only for a handle: a one-way cursor reads up to its row again first, as a move does, and a
  // dataset holding its rows takes the new row among them as they are. Prepared again here as
  // for a changed text, the dataset closed under the insert, and after the post it listed the
  // new row alone.
  ReadOnAfterFree();
  const bool HandleGivenBack = Active() && stHandle() == static_cast<isc_stmt_handle>(-1);
  if (!(HandleGivenBack ? Prepared() : SysPrepare()) || !FNodeList) return;
  // The new row takes the current row's position and row number, and the rows from there on
  // move one further, in a buffer fetched from the end too (inserted before its first row, the
  // new row has the old first row's number); the rows before it keep theirs.
  // Appended on a one-way cursor, which cannot go to the last row first, the new row follows
  // the rows read so far. Put before the current row as an insert is, the next Next came back
  // to the row the cursor had read already, and read again the new row stood before it.
  if (FAppending && GetUnidirectional()) FNodeList->CurRef() = FNodeList->EofRef();
  FNodeList->CurrentInsert();
  TDA_Node* N = FNodeList->CurRef().Node;
  Fields()->SetRowNode(N);
  if (FCursorIsKeyFields || !FKeyVARMap.empty()) return;
  // No key columns to map: the new row gets the next made-up key, as fetched rows do.
  TDA_Row* K = GetKeyFields();
  if (K->ColumnCount() < 1) return;
  FLastAllocatedKeyVal = static_cast<Integer>(static_cast<Cardinal>(FLastAllocatedKeyVal) + 1u);
  TDA_Column* C = K->Columns(0);
  C->SetAsInteger(FLastAllocatedKeyVal);
  const Byte* From = C->NewColumnInd();
  const std::size_t Len =
      std::min<std::size_t>(FNodeList->KeyDataLength(),
                            K->BufferLength() - static_cast<std::size_t>(From - K->RowBuffer()));
  FNodeList->SetNodeKey(N, From, Len);
}

void TDA_BDataset::SysAfterEdit() {
  CheckTransactionFlagForCachedUpdates();
  TDA_Dataset::SysAfterEdit();
}

void TDA_BDataset::SysAfterDelete() {
  CheckTransactionFlagForCachedUpdates();
  TDA_Dataset::SysAfterDelete();
}

void TDA_BDataset::SysAfterInsert() {
  if (FNodeList) PackRow(FNodeList->CurRef().Node, Fields());
  CheckTransactionFlagForCachedUpdates();
  TDA_Dataset::SysAfterInsert();
  DataChange();
}

namespace {
// While the node list walks the cached rows, the fields hold the walk's row; once that walk is
// over (the dataset's own flag is still up while it re-scrolls and tells its views), the
// current row again.
bool WalksCachedRows(const TDA_NodeList* L, bool Processing) {
  return Processing && L && L->FProcessingUpdates;
}

// The posted row is packed into its node and its old record let go.
void PackPostedRow(TDA_BDataset* D, TDA_NodeList* L, TDA_Row* F, bool Processing) {
  TDA_Node* N = F->RowNode();
  if (!N) return;
  MORVELT_ASSERT(N == (Processing ? L->CachedUpdateRef().Node : L->CurRef().Node));
  (void)D;
  PackRow(N, F);
  PutRecord(N, nullptr, nullptr, rbtOldRec);
}
}  // namespace

void TDA_BDataset::SysPostEditedRow() {
  TDA_Dataset::SysPostEditedRow();
  PackPostedRow(this, FNodeList.get(), Fields(),
                WalksCachedRows(FNodeList.get(), FProcessingUpdates));
}

void TDA_BDataset::SysPostInsertedRow() {
  TDA_Dataset::SysPostInsertedRow();
  PackPostedRow(this, FNodeList.get(), Fields(),
                WalksCachedRows(FNodeList.get(), FProcessingUpdates));
}

// ---- Locks and cursor-row operations -----------------------------------------------------------

namespace {
// The fields row stands on the node the operation is about.
void CheckFieldsNode(TDA_NodeList* L, TDA_Row* F, bool Processing) {
  MORVELT_ASSERT(F->RowNode() == (Processing ? L->CachedUpdateRef().Node : L->CurRef().Node));
}
}  // namespace

bool TDA_BDataset::SysLockRow() {
  FWasBeforeEditProcessed = false;
  const bool Result = TDA_Dataset::SysLockRow();
  if (!FWasBeforeEditProcessed && FBufferSynchroFlags.Contains(bsBeforeEdit) &&
      SysScrollCurrent(true, !SearchedEdits()))
    PackRow(FNodeList->CurRef().Node, Fields());
  return Result;
}

bool TDA_BDataset::SysLockCursorRow() {
  if (!TDA_Dataset::SysLockCursorRow()) return false;
  CheckFieldsNode(FNodeList.get(), Fields(), WalksCachedRows(FNodeList.get(), FProcessingUpdates));
  if (SysNeedsResync(ukiLock)) {
    if (!SysScrollCurrent(true, !SearchedEdits())) throw EDA_DatasetError(this, E_UnableToEditRow);
    FWasBeforeEditProcessed = true;
    PackRow(Fields()->RowNode(), Fields());
    DataChange();
  }
  return true;
}

bool TDA_BDataset::SysEditCursorRow() {
  if (!TDA_Dataset::SysEditCursorRow()) return false;
  CheckFieldsNode(FNodeList.get(), Fields(), WalksCachedRows(FNodeList.get(), FProcessingUpdates));
  if (SysNeedsResync(ukiModify) && !SysScrollCurrent(true, false)) return false;
  return true;
}

bool TDA_BDataset::SysInsertCursorRow() {
  if (!TDA_Dataset::SysInsertCursorRow()) return false;
  CheckFieldsNode(FNodeList.get(), Fields(), WalksCachedRows(FNodeList.get(), FProcessingUpdates));
  if (SysNeedsResync(ukiInsert) && !SysScrollCurrent(true, false))
    return FBufferSynchroFlags.Contains(bsAlwaysKeepInserted) ||
           !FBufferSynchroFlags.Contains(bsAfterInsert);
  return true;
}

bool TDA_BDataset::SysDeleteCursorRow() { return TDA_Dataset::SysDeleteCursorRow(); }

void TDA_BDataset::SysRemoveCursorRow(TDA_UpdateKind Kind) {
  if (GetUnidirectional()) {
    // The deleted row's node stays where it stood as the cursor's place; the pass now numbers a
    // row the server no longer returns (LocateRecord holds the rows a search reads for it).
    if (Kind == ukiDelete && FNodeList && !FProcessingUpdates) FNodeList->FUniWroteDelete = true;
    TDA_Dataset::SysRemoveCursorRow(Kind);
    return;
  }
  if (FState == dssInsert && !FCachedUpdates) {
    SysCancelInsertedRow();
    return;
  }
  // A row kept in the buffer is only marked; any other goes, and the position moves on. The row
  // is the one written: while the cached rows are applied, that is the walk's row, not the row
  // the user stands on. Marked instead, the user's row counted as holding something cached and
  // was read again by its key alone, so it stayed under its master row once another statement
  // had moved it to another.
  TDA_Node* N = FProcessingUpdates ? FNodeList->CachedUpdateRef().Node : FNodeList->CurRef().Node;
  TDA_RowFlags Keep = rfBof;
  if (Kind == ukiDelete && FProcessingUpdates) Keep = rfRetainedDelete;
  if (Kind == ukiModify && FBufferSynchroFlags.Contains(bsAlwaysKeepEdited)) Keep = rfRetainedEdit;
  if (Kind == ukiInsert && FBufferSynchroFlags.Contains(bsAlwaysKeepInserted))
    Keep = rfRetainedInsert;
  if (Keep != rfBof && N) {
    N->RowFlags |= RF(Keep);
    return;
  }
  if (!FCachedUpdates) SysAdjustCurrentRow(true, true);
}

void TDA_BDataset::SysUpdateModeChanged() {
  if (!FFieldsCursor) return;
  FFieldsCursor->SetUpdateModeEdit(FUpdateModeEdit);
  FFieldsCursor->SetUpdateModeDelete(FUpdateModeDelete);
  // The prepare composed the cursor for the modes of that moment; a live dataset that now
  // edits at the cursor position needs a cursor opened FOR UPDATE. The cache's modes ask for
  // none: a cached change is written by its key (WritesByKey).
  const bool Positioned = FUpdateModeEdit == umAllCursorPos || FUpdateModeEdit == umModCursorPos;
  if (Prepared() && FRequestLive && Positioned && !GetReadOnly() &&
      !(FPreventEditing && FPreventDeleting))
    FFieldsCursor->RequireForUpdate();
}

namespace {
// Whether the column holds a blob or array by the id the server stores it under (not NULL, not
// unposted, not handed back by a write of the transaction).
bool HoldsStoredBlobID(TDA_Column* C) {
  if (!C || !(C->IsBlob() || C->IsArray()) || C->IsNull() || !C->NewColumnBuffer()) return false;
  ISC_QUAD Q;
  std::memcpy(&Q, C->NewColumnBuffer(), sizeof Q);
  return Q.gds_quad_high != 0;
}

// Whether the row names a stored blob or array anywhere. A statement that writes that id again
// makes the server store a copy under another id, and a row its own transaction wrote lets the
// id read go at once: kept in the cache, the row's note read as "BLOB not found".
bool NamesStoredBlob(TDA_Row* F) {
  for (Integer i = 0; F && i < F->ColumnCount(); ++i)
    if (HoldsStoredBlobID(F->Columns(i))) return true;
  return false;
}

// Whether the array column names an array by an id, stored or handed back by a write of the
// transaction.
bool HoldsArrayID(TDA_Column* C) {
  if (!C || !C->IsArray() || C->IsNull() || !C->NewColumnBuffer()) return false;
  ISC_QUAD Q;
  std::memcpy(&Q, C->NewColumnBuffer(), sizeof Q);
  return Q.gds_quad_high != 0 || Q.gds_quad_low != 0;
}

// Whether the statement that just ran wrote a blob or array column of the row whose value is a
// stored id. A prepared statement's parameters take the contents, not the id (a blob goes over as
// its bytes, an array as its elements): the server keeps them under a new id and, for a row version
// of its own transaction, lets the old one go at once. A text run at once binds the row's own ids:
// the server keeps a blob's, but stores an array under another id whatever id it was given (a
// stored one it lets go, a handed-back one names nothing once written); left naming it, the row's
// next write raised "invalid BLOB ID". A statement that names no such column changed no id the row
// holds.
bool WroteStoredBlob(TDA_UpdateDSQL* D) {
  if (!D) return false;
  if (D->PreparedWasExecutedLast())
    for (Integer i = 0; i < D->BoundCount(); ++i)
      if (!D->BoundToOld(i) && HoldsStoredBlobID(D->BoundColumn(i))) return true;
  for (const TDA_DMLBind& B : D->ImmedBinds())
    if (!B.Old && HoldsArrayID(B.Col)) return true;
  return false;
}
}  // namespace

bool TDA_BDataset::SysNeedsResync(TDA_UpdateKind UpdateKind) {
  TDA_UpdateDSQL* D = FUpdateSQL ? FUpdateSQL->DSQL(UpdateKind) : nullptr;
  bool Result = true;
  if (D) {
    const bool BuffSync = (FBufferSynchroFlags.Contains(bsAfterInsert) && UpdateKind == ukiInsert) ||
                          (FBufferSynchroFlags.Contains(bsAfterEdit) && UpdateKind == ukiModify) ||
                          (FBufferSynchroFlags.Contains(bsBeforeEdit) && UpdateKind == ukiLock);
    const TDA_UpdateSyncFlags F = D->UpdateSyncFlags();
    const bool Returned = D->RowReturned();
    Result = F.Contains(usfMustSync) || (F.Contains(usfMustReturnRow) && !Returned) ||
             (BuffSync && (!Returned || F.Contains(usfHasColsNotInRowReturned)));
  }
  if (!Result && GetNeedToPost() && GetKeyLinksExist()) {
    const bool Writes = UpdateKind == ukiModify || UpdateKind == ukiInsert;
    // A handler of the application's writes what it likes: any stored id the row names may have
    // been written again.
    const bool Handler = FOnUpdateRecord || (UpdateKind == ukiModify && FOnCustomEdit) ||
                         (UpdateKind == ukiInsert && FOnCustomInsert);
    // A statement that wrote a stored blob or array again (the application's own text, or a
    // generated one of every column) left the row naming an id the server no longer keeps: the
    // row is read again for the ids it does keep. Returned values do not help there: a returned
    // blob id is never taken (the row holds the contents already). A statement that left the
    // blobs and arrays out changed none of them, and the row is not read again for them.
    // An edit that changed nothing ran no generated statement (the statement still tells of the
    // write before it, of another row perhaps).
    bool Ran = UpdateKind != ukiModify || FState != dssEdit || IsUsingManualDML(ukiModify);
    for (Integer i = 0; !Ran && i < Fields()->ColumnCount(); ++i)
      if (TDA_Column* C = Fields()->Columns(i); C->FieldNo() >= 0 && C->IsModified()) Ran = true;
    Result = (!(D && D->RowReturned()) && Fields()->TempBlobIDCount() > 0) ||
             (Writes && (Handler ? NamesStoredBlob(Fields()) : Ran && WroteStoredBlob(D)));
  }
  if (Result && FCachedUpdates) CachedUpdatesMakeSavepoint();
  return Result;
}

void TDA_BDataset::CachedUpdatesMakeSavepoint() {
  TDA_Row* F = Fields();
  TDA_Node* N = F->RowNode();
  MORVELT_ASSERT(N);
  PutRecord(N, F->PSQLDA(), F->RowBuffer(), rbtOrigNewRec);
  PutRecord(N, F->PSQLDA(), F->OldBuffer(), rbtOrigOldRec);
}

bool TDA_BDataset::SysUseReturningClause(TDA_UpdateKind aUpdateKind, bool aLiveCursor) {
  if (TDA_Dataset::SysUseReturningClause(aUpdateKind, aLiveCursor)) return true;
  switch (aUpdateKind) {
    case ukiModify: return FBufferSynchroFlags.Contains(bsAfterEdit);
    case ukiInsert:
      if (!FBufferSynchroFlags.Contains(bsAfterInsert) && FState == dssInsert) {
        // A key column of the new row still NULL is one the server will give (a trigger, a
        // generator): the row comes back with it. The columns are the new row's own, which each
        // key link's slot holds once the maps are made; the key source's columns (the other
        // map) say nothing about this row and are there only with a key source.
        CheckKeyLinksMaps();
        if (FKeyLinksMapsValid && GetKeyFields()->ColumnCount() == FKeyLinks->Count())
          for (Integer i = 0; i < FKeyLinks->Count(); ++i) {
            TObject* O = FKeyLinks->Objects(i);
            if (!O || O == DA_FakeObject()) continue;
            if (static_cast<TDA_Column*>(O)->IsNull()) return true;
          }
      }
      return FBufferSynchroFlags.Contains(bsAfterInsert);
    case ukiLock: return FPessimisticLocking || FBufferSynchroFlags.Contains(bsBeforeEdit);
    case ukiSelectRow: return true;
    default: return false;
  }
}

bool TDA_BDataset::IsUsingManualDML(TDA_UpdateKind Kind) {
  if (FOnUpdateRecord) return true;
  return TDA_Dataset::IsUsingManualDML(Kind);
}

// ---- DML against the current row ---------------------------------------------------------------

// With cached updates on, a row is written by its key whatever the modes (the generated statement
// of a cursor-position mode becomes the key's, TDA_UpdateSQL::ModeOf): the statement needs the
// row's key as read, and no positioned cursor. Asked of the modes for posts alone, a cached apply
// of a dataset that posts at the cursor position left the key's parameters as the statement last
// had them, with the fields cursor on whichever row an edit once opened it on (or on none once a
// commit or rollback closed it): after a rollback the apply wrote nothing, the change counted as
// applied, and the commit lost it.
bool TDA_BDataset::WritesByKey(TDA_UpdateKind Kind) {
  if (FCachedUpdates || IsUsingManualDML(Kind)) return true;
  return Kind == ukiDelete ? SearchedDeletes() : SearchedEdits();
}

bool TDA_BDataset::SQL_EditRow() {
  if (WritesByKey(ukiModify))
    SysBeforeSearchedDML();
  else if (!SysGetFieldsCursor())
    return false;
  return TDA_Dataset::SQL_EditRow();
}

bool TDA_BDataset::SQL_LockRow() {
  if (WritesByKey(ukiLock))
    SysBeforeSearchedDML();
  else if (!SysGetFieldsCursor())
    return false;
  return TDA_Dataset::SQL_LockRow();
}

bool TDA_BDataset::SQL_DeleteRow() {
  if (WritesByKey(ukiDelete)) {
    SysBeforeSearchedDML();
    return TDA_Dataset::SQL_DeleteRow();
  }
  if (!SysGetFieldsCursor()) return false;
  const bool Result = TDA_Dataset::SQL_DeleteRow();
  // The deleted row's positioned cursor is gone.
  FFieldsCursor->KillCursor();
  return Result;
}

bool TDA_BDataset::SysGetFieldsCursor() {
  if (!FFieldsCursor->GetCursorIsOpen() && !SysScrollCurrent(true, true))
    throw EDA_DatasetError(this, E_RecordKeyLost);
  return FFieldsCursor->GetCursorIsOpen();
}

void TDA_BDataset::SysBeforeSearchedDML() {
  // The searched DML finds the row by its key as it was read, not as edited.
  TDA_StringProperty* Links = FFieldsCursor->MasterLinks();
  TDA_Row* KeyRow = GetKeyFields();
  for (Integer i = 0; i < Links->Count(); ++i) {
    TDA_Column* F = nullptr;
    TDA_Column* K = nullptr;
    if (!Fields()->GetByName(Links->GetIndexValue(i), F) || !F) continue;
    if (!KeyRow->GetByName(Links->GetIndexName(i), K) || !K) continue;
    SmallInt OldInd;
    std::memcpy(&OldInd, F->OldColumnInd(), sizeof OldInd);
    if (OldInd < 0) {
      K->Clear();
      continue;
    }
    // K's text-setting handlers are F's while it takes F's value, and they see F as the
    // column being set: a handler that looks at its sender's name or dataset finds the field.
    const auto SetText = K->OnSetText(), SetTextW = K->OnSetTextW(), SetTextU = K->OnSetTextU();
    const auto Lent = [F](const TDA_ColumnTextEvent& H) -> TDA_ColumnTextEvent {
      if (!H) return nullptr;
      return [H, F](TDA_Column*, String& Text) { H(F, Text); };
    };
    K->SetOnSetText(Lent(F->OnSetText()));
    K->SetOnSetTextW(Lent(F->OnSetTextW()));
    K->SetOnSetTextU(Lent(F->OnSetTextU()));
    auto Back = OnScopeExit([&] {
      K->SetOnSetText(SetText);
      K->SetOnSetTextW(SetTextW);
      K->SetOnSetTextU(SetTextU);
    });
    const bool Same = F->SQLSubType() == K->SQLSubType() && F->SQLScale() == K->SQLScale() &&
                      F->SQLType() == K->SQLType() && F->SQLLen() == K->SQLLen();
    if (Same && F->BaseType() != SQL_VARYING) {
      std::memcpy(K->NewColumnInd(), F->OldColumnInd(), sizeof(SmallInt));
      std::memcpy(K->NewColumnBuffer(), F->OldColumnBuffer(), K->DataSize());
    } else if (Same) {
      K->SetAsRawString(F->GetOldAsRawString());
    } else {
      K->SetAsVariant(F->GetOldAsVariant());
    }
  }
}

// ---- Rows leaving the buffer -------------------------------------------------------------------

namespace {
// The neighbours of a row that leaves the buffer are made valid first: the row before it
// unless the buffer holds the beginning, the row after it unless it holds the end. A neighbour
// not yet fetched is fetched, so that the row after a row that goes takes its place even when
// it was the last one buffered; a neighbour without its record (key mode) is loaded.
void ValidateNeighbours(TDA_BDataset* D, const TDA_NodeRef& At) {
  TDA_NodeList* L = D->NodeList();
  const auto Validate = [&](Integer Delta) {
    Integer R = AddRowsSafe(L->GetRowNum(At), Delta);
    if (!D->CheckRowNum(R) || R <= D->GetBofRowNum() || R >= D->GetEofRowNum()) return;
    TDA_NodeRef Ref = At;
    L->RefMoveBy(Ref, R - L->GetRowNum(At), false);
    TDA_Node* N = Ref.Node;
    if (IsRealNode(L, N) && (HasRF(N->RowFlags, rfNeedNodeSync) || !N->RecordData()))
      D->ValidateRows(R, R);
  };
  if (!L->FBufferHasBof) Validate(-1);
  // Not by reading on with a one-way cursor: the fetch lets go every row the list holds, the
  // row about to leave among them (a new row appended at the end and cancelled was counted among
  // the rows passed and let go while the fields still stood on it).
  if (!L->FBufferHasEof && !D->GetUnidirectional()) Validate(1);
}
}  // namespace

void TDA_BDataset::SysAdjustCurrentRow(bool ADeleteNode, bool AScrollEvents) {
  // What goes wrong here is reported through the session, not raised; the buffer keeps the
  // state it reached. The operation that called this (a cancelled insert, a cached-update
  // cancel, a row hidden by a filter) has taken its row out of the buffer already, so it must
  // be allowed to finish: raised, it would leave the dataset in insert state over a stored row,
  // and the next move would cancel the "insert" again and drop that row.
  try {
    TDA_Node* BufNode = FNodeList->BufRef().Node;
    TDA_Node* CurNode = FNodeList->CurRef().Node;
    // A one-way list holds the current row alone. With that row hidden (a cached delete) no
    // row takes its place: settling onto the next shown row fetches it, and the fetch lets go
    // of the hidden row the current row still stood on, so the move failed half way and the
    // fields kept showing the row that went (Next listed it once more). The dataset stays on
    // the hidden row with its fields cleared, as a plain delete on a one-way cursor leaves
    // them, and the next Next reads the row after it.
    if (TDA_NodeList* L = FNodeList.get();
        GetUnidirectional() && !ADeleteNode && IsRealNode(L, CurNode) &&
        ((L->FilterDel() && HasRF(CurNode->RowFlags, rfDeleted)) ||
         (L->Filtered() && HasRF(CurNode->RowFlags, rfFiltered)))) {
      Fields()->ClearBuffers(rsNone);
      if (AScrollEvents) {
        DataChange();
        SysAfterScroll();
      }
      return;
    }
    // The row that takes the current row's place is read at this visit. When the server no
    // longer has it either (rows gone next to each other, their edits taken back) it leaves
    // too: its read spent, it stayed listed with its old values and counted, and no later visit
    // asked the server again. Each repeat takes a row out of the list, so the repeats end.
    for (bool Again = true; Again;) {
      Again = false;
      if (ADeleteNode) {
        ValidateNeighbours(this, FNodeList->CurRef());
        if (FNodeList->CurRef().Node == CurNode && IsRealNode(FNodeList.get(), CurNode))
          FNodeList->CurrentDelete();
      }
      // A one-way move back from a row it hides onto a row found gone goes on back past it, to
      // the shown row before it (the beginning when there is none): the rows the list holds
      // there are all it can go back to. Settled forward onto the hidden row and on, the fetch
      // of the row after it let every row held go, and Prior landed on a row after the one it
      // started from.
      if (FGoneGivesWayBack && ADeleteNode && GetUnidirectional()) {
        FNodeList->CurrentMoveBy(-1);
        FNodeList->BufRef() = FNodeList->CurRef();
      } else {
        FNodeList->BufferMoveBy(0);
        FNodeList->CurrentMoveBy(0);
      }
      // The buffer row, moved onto the row that takes the current row's place, reads it first
      // (and spends its read): what it found counts for the current row's visit as well.
      bool BufFoundGone = false;
      if (FNodeList->BufRef().Node != BufNode)
        BufFoundGone = !FBufferCursor->QuickFetch(FNodeList->BufRef().Node, false, false, false);
      if (AScrollEvents || FNodeList->CurRef().Node != CurNode) {
        TDA_Node* const Now = FNodeList->CurRef().Node;
        const bool Shown = SysScrollCurrent(false, false);
        if ((!Shown || (BufFoundGone && FNodeList->BufRef().Node == Now)) && ADeleteNode &&
            Now != CurNode &&
            IsRealNode(FNodeList.get(), Now) && GetKeyLinksExist() &&
            !HoldsPendingCachedChange(*FNodeList, Now)) {
          BufNode = FNodeList->BufRef().Node;
          CurNode = Now;
          Again = true;
          continue;
        }
        DataChange();
        SysAfterScroll();
      }
    }
  } catch (Exception& E) {
    HandleDropped(E);
  }
}

void TDA_BDataset::SysCancelInsertedRow() {
  TDA_Row* F = Fields();
  F->CancelBuffers(true);
  TDA_Row* B = GetBufferFields();
  if (B != F && B->RowNode() == F->RowNode()) B->CancelBuffers(true);
  SysAdjustCurrentRow(true, true);
}

bool TDA_BDataset::DeleteBufferBookmark(const RawByteString& ABookmark) {
  if (ABookmark.empty()) return false;
  SetBufferBookmark(ABookmark);
  // Not found, the buffer row stands elsewhere: nothing to take out.
  if (GetBufferBookmark() != ABookmark) return false;
  if (GetBufferRowNum() <= GetBofRowNum()) return false;
  return DeleteBufferRowNum(GetBufferRowNum());
}

bool TDA_BDataset::DeleteBufferRowNum(Integer ARowNum) {
  ResetFetchingAborted(false);
  Integer Asked = ARowNum;
  // The row asked for, found gone from the server as the buffer row loads it, has left the
  // list already: it is the only row that goes. Taken out again here, the row that took its
  // place went with it, a row the server still holds.
  if (FNodeList && CheckRowNum(Asked) && LoadBufferRow(Asked, nullptr)) return Asked == ARowNum;
  const Integer Row = GetBufferRowNum();
  // Only a real row goes: not the beginning, not the end.
  if (Row <= GetBofRowNum() || Row >= GetEofRowNum() || Row != ARowNum) return false;
  TDA_NodeList* L = FNodeList.get();
  if (!IsRealNode(L, L->BufRef().Node)) return false;
  TDA_Node* const Gone = L->BufRef().Node;
  const bool IsCurrent = Gone == L->CurRef().Node;
  if (IsCurrent) {
    // The row is noted as leaving while its BeforeScroll runs: a handler that loads the buffer
    // row onto it (having taken back its edit, the server no longer holding the row) finds it
    // gone and leaves it to this step. Taken out by that load, the row left with a second pair
    // of scroll events inside these, and the answer said no row went. (Defined beside the
    // buffer row's load, DA_BDatasetRowNumbers.cpp.)
    WhileCurrentRowLeaves(this, Gone, [this] { SysBeforeScroll(); });
    // The before-scroll step runs the program's handlers and posts a row being edited; a grid
    // painting the rows meanwhile moves the buffer row. The row that leaves is still the one
    // asked for (it is the current row): taken from where the buffer row stood then, another
    // row left the list and the current one stayed. Gone meanwhile, nothing is taken out.
    // The buffer row is put back on it without a load: the row leaves now whatever the server
    // holds. Loaded, a row the handler had marked to be read again and that the server no
    // longer had left by that load, which ran the move's scroll events a second time inside
    // these, and the answer said no row went.
    if (L->BufRef().Node != Gone) {
      if (L->CurRef().Node != Gone) return false;
      L->BufRef() = L->CurRef();
    }
  }
  ValidateNeighbours(this, L->BufRef());
  L->BufferDelete();
  // The row that takes the place of the one gone (the one after it, or before it when it was
  // the last) may be one the filter hides: the references go on to the next shown row, as when
  // the current row leaves the buffer, so that they keep a row number of their own.
  L->BufferMoveBy(0);
  if (IsCurrent) L->CurrentMoveBy(0);
  {
    auto Changed = OnScopeExitReporting(this, [this] { SysStateChanged(); });
    // The row that takes the place of the one taken out is read now, and leaves too when the
    // server no longer has it either (kept rows gone next to each other, their edits taken
    // back), as when the buffer row is moved onto it: its read spent, it stayed listed with its
    // old values and counted. Each repeat takes a row out of the list, so the repeats end.
    for (TDA_Node* N = L->BufRef().Node;
         !FBufferCursor->QuickFetch(N, false, false, false) && GetKeyLinksExist() &&
         IsRealNode(L, N) && !HoldsPendingCachedChange(*L, N);
         N = L->BufRef().Node) {
      ValidateNeighbours(this, L->BufRef());
      L->BufferDelete();
      FCursorRecordCountValid = false;
      L->BufferMoveBy(0);
      if (IsCurrent) L->CurrentMoveBy(0);
    }
    if (IsCurrent) {
      SysScrollCurrent(false, false);
      DataChange();
      SysAfterScroll();
    }
  }
  CheckTransactionFlagForCachedUpdates();
  return true;
}

void TDA_BDataset::InsertBufferBookmark(const RawByteString& ABookmark) {
  // The given row comes in with the keys read again; the current row stays where it is.
  (void)ABookmark;
  if (FFetching) AbortFetching(true);
  if (GetNeedToPost()) {
    FRefreshDML = true;
    return;
  }
  // Past one end of the rows (a move past the last row, or before the first) there is no row to
  // keep: the keys are read and the dataset goes back past that end. Left where the reading put
  // it (the last or first row), Eof (Bof) was lost and the next Next (Prior) skipped a row.
  // Without rows the dataset is past both ends at once, and the rows read are shown.
  const bool AtEof = Active() && GetEof() && !GetBof();
  const bool AtBof = Active() && GetBof() && !GetEof();
  SysSyncCursorPos();
  RereadKeysAtRest(AtEof, AtBof, true);
}

void TDA_BDataset::RereadKeysAtRest(bool AtEof, bool AtBof, bool AScrollEvents) {
  // One step for the program: BeforeScroll where the dataset stood, AfterScroll where it stands
  // after. The reopen and the move back past an end each ran their own pair, and the handlers
  // saw the dataset on a row it never rested on (a BeforeScroll refusing there left it there).
  // A handler that refuses the step stops this reading, not the write: it stays owed, and the
  // next move takes it in at its end (SysAfterScroll), or the next reading here does. Let go, the
  // row another dataset added stayed unlisted through every later move and every refresh that
  // kept the cursor. This keeps more than a plain RefreshKeys for a heard row would (it keeps
  // nothing owed): that reading ran no scroll events, so nothing could refuse it.
  if (AScrollEvents) {
    auto Owed = OnScopeFailure([this] { FRefreshDML = FHeardWriteRefused = true; });
    SysBeforeScroll();
  }
  // This reading takes in a write owed from an earlier refusal as well.
  if (std::exchange(FHeardWriteRefused, false)) FRefreshDML = false;
  {
    TRestore<bool> Held(FScrollEventsHeld, true);
    TRestore<TDA_RefreshAction> Keep(FRefreshAction, raKeepDataPosOrRowNum);
    RefreshKeys(GetBookmark());
    if (AtEof)
      GotoEOF();
    else if (AtBof)
      GotoBOF();
  }
  if (AScrollEvents) SysAfterScroll();
}

void TDA_BDataset::StandAtEndOfBottomRead() {
  // Read again from the bottom, the window may hold no row shown yet: the rows at the bottom
  // the list does not take (deleted in the cache with deleted rows hidden, or filtered out) are
  // passed by only when the row before the end is asked for. The reading leaves the current
  // reference on the first of those hidden rows, which numbers as the beginning: counted from
  // there, a move to the last row went one shown row on, to the end, and Last stood past the
  // last row listed, with no row. The dataset stood at the end before the reading, so it is
  // counted from the end again, and the last row's number is taken after the reading.
  if (!FNodeList || !GetHorizontalRefinement() || FNodeList->FBufferHasBof ||
      GetEofRowNum() - GetBofRowNum() > 1)
    return;
  Integer Before = GetEofRowNum() - 1;
  if (CheckRowNum(Before)) FNodeList->CurRef() = FNodeList->EofRef();
}

bool TDA_BDataset::IsEmpty(Integer MinRows) {
  if (!Prepared() || !GetIsSelectSQL()) return true;
  if (GetUnidirectional())
    // One row at a time: there is a row to draw while the fields row shows one.
    return MinRows > 0 && Fields()->RowState() == rsNone;
  const auto Count = [this] { return GetBufferRowCount(); };
  if (Active() && Count() < MinRows && !(GetBufferHasBof() && GetBufferHasEof())) {
    // Rows beyond the buffer's edges are fetched until there are enough (or none are left).
    // Only fetched, not loaded: the question is whether there are rows, and a row fetched by
    // its key alone is read when it is drawn.
    if (Count() < MinRows && !GetBufferHasEof()) {
      Integer R = AddRowsSafe(GetEofRowNum(), MinRows - Count() - 1);
      CheckRowNum(R);
    }
    if (Count() < MinRows && !GetBufferHasBof()) {
      Integer R = AddRowsSafe(GetBofRowNum() + Count(), 1 - MinRows);
      CheckRowNum(R);
    }
  }
  return Count() < MinRows;
}
