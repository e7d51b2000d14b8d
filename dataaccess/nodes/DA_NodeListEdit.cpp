// Row node list: inserting, deleting, storing, invalidation, selection, filtering and the
// cached-update bookkeeping.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "DA_NodeList.h"
#include "DA_NodesConsts.h"
#include "DA_Utils.h"
#include "Guards.h"
#include "SysUtils.h"

namespace {
void HidFlagsOf(const TDA_Node* N, Integer& d, Integer& f, Integer& b) {
  const bool Del = HasRF(N->RowFlags, rfDeleted), Fil = HasRF(N->RowFlags, rfFiltered);
  d = Del;
  f = Fil;
  b = Del && Fil;
}
bool IncludesPos(Integer r, Integer q) { return q >= 1 ? r >= q : r <= q; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Insert and delete

void TDA_NodeList::CurrentInsert() {
  if (!FCurRef.Node) throw EDA_Error(SDA_InvalidANode);
  const Integer Before = GetBofRowNum();
  FBofNode->RowFlags &= ~RF(rfEof);
  FEofNode->RowFlags &= ~RF(rfBof);
  TDA_NodeRef I = FCurRef;
  // Before the beginning the new row goes before the first row: at the end only when the list
  // has no row at all. Rows all hidden (deleted in the cache, filtered) are rows still: put
  // after them, the new row came last once they were shown again, though it was inserted at the
  // beginning (the emptiness test counts them as no rows; see BufferDelete).
  if (I.Node == FBofNode) {
    if (GetItemCount() == 0)
      I = FEofRef;
    else
      StepRef(I, true);
  }
  TDA_Node* N = GetNewNode();
  TDA_Node* At = I.Node;
  const Integer p = I.Pos;
  auto LinkNew = [&] {
    N->SetPrev(At->Prev());
    N->SetNext(At);
    At->Prev()->SetNext(N);
    At->SetPrev(N);
  };
  TDA_NodeRef NewRef;
  if (p >= 1) {
    // The rows from p on move up; the new row takes p and counts what came before it.
    LinkNew();
    N->RowFlags |= RF(rfPos);
    for (Integer i = 0; i < 5; ++i)
      if (TDA_NodeRef* R = Refs(i); R->Pos >= p && R->Pos != InvalidNodePos) ++R->Pos;
    Integer d = 0, f = 0, b = 0;
    if (!IsSentinel(At)) HidFlagsOf(At, d, f, b);
    NewRef = {N, p, I.DelCnt - d, I.FilCnt - f, I.DblCnt - b};
  } else {
    // In the negative zone too the rows from p on move up and the rows before the new one keep
    // their positions (and so their row numbers). The row at position 0 so moves to 1: it leaves
    // the negative zone for the positive one, and the row before it is the boundary now.
    TDA_Node* Z = ZeroNode();
    MORVELT_ASSERT(Z != FBofNode && HasRF(Z->RowFlags, rfNeg));
    Integer zd, zf, zb;
    HidFlagsOf(Z, zd, zf, zb);
    if (FIndexed) FNegIndex.Remove(Z);
    Z->RowFlags = (Z->RowFlags & ~RF(rfNeg)) | RF(rfPos);
    if (FIndexed) FPosIndex.Insert(Z, nullptr, Z->Next() == FEofNode);
    LinkNew();
    N->RowFlags |= RF(rfNeg);
    // A reference of the positive zone now counts the moved row too, one of the negative zone
    // no longer does. A reference on the moved row itself counted it before and still does
    // (adding it to every reference now above 0 would count it twice).
    for (Integer i = 0; i < 5; ++i) {
      TDA_NodeRef* R = Refs(i);
      if (i == 2 || R->Pos == InvalidNodePos || R->Pos == StoredNodePos) continue;
      const Integer r = R->Pos;
      if (r >= p) ++R->Pos;
      const Integer s = r >= 1 ? 1 : R->Pos <= 0 ? -1 : 0;
      R->DelCnt += s * zd;
      R->FilCnt += s * zf;
      R->DblCnt += s * zb;
    }
    NewRef = {N, p, I.DelCnt - zd, I.FilCnt - zf, I.DblCnt - zb};
    Integer d, f, b;
    HidFlagsOf(Z->Prev(), d, f, b);
    FMidRef = {Z->Prev(), 0, d, f, b};
  }
  IndexLinked(N);
  FCurRef = NewRef;
  PIAdd(N);
  AdjRowNum(Before - GetBofRowNum());
}

// A row of the negative zone leaves while the positive zone has rows: the rows after it move
// down, so the rows before it keep their positions (and row numbers), and the first row of the
// positive zone moves to position 0 and joins the negative zone as its boundary.
void TDA_NodeList::RemoveFromNegativeZone(TDA_Node* X) {
  ++FRowsMoved;
  const Integer q = PosOfNode(X);
  MORVELT_ASSERT(q != InvalidNodePos && q != StoredNodePos && q <= 0);
  TDA_Node* Y = ZeroNode()->Next();
  MORVELT_ASSERT(Y != FEofNode && HasRF(Y->RowFlags, rfPos));
  IndexUnlinking(X);
  bool Back[5] = {};
  for (Integer i = 3; i < 5; ++i)
    if (Refs(i)->Node == X) {
      StepRef(*Refs(i), false);
      Back[i] = true;
    }
  Integer xd, xf, xb, yd, yf, yb;
  HidFlagsOf(X, xd, xf, xb);
  HidFlagsOf(Y, yd, yf, yb);
  for (Integer i = 0; i < 5; ++i) {
    TDA_NodeRef* R = Refs(i);
    if (i == 2 || R->Pos == InvalidNodePos || R->Pos == StoredNodePos) continue;
    const Integer r = R->Pos;
    Integer sx = 0, sy = 0;
    if (r >= 2) {
      sy = -1;  // the moved row is no longer between the middle and it
    } else if (r <= 0) {
      sx = r < q ? -1 : 0;  // it counted the row that goes
      sy = 1;               // and counts the moved row now
    }  // r == 1: the moved row itself, which counts itself before and after
    if (r > q) --R->Pos;
    R->DelCnt += sx * xd + sy * yd;
    R->FilCnt += sx * xf + sy * yf;
    R->DblCnt += sx * xb + sy * yb;
  }
  TDA_Node* W = X->Prev();
  W->SetNext(X->Next());
  X->Next()->SetPrev(W);
  X->SetPrev(nullptr);
  X->SetNext(nullptr);
  if (FIndexed) FPosIndex.Remove(Y);
  Y->RowFlags = (Y->RowFlags & ~RF(rfPos)) | RF(rfNeg);
  if (FIndexed) FNegIndex.Insert(Y, nullptr, Y->Prev() == FBofNode);
  FMidRef = {Y, 0, yd, yf, yb};
  for (Integer i = 3; i < 5; ++i)
    if (Back[i]) StepRef(*Refs(i), true);
}

void TDA_NodeList::RemoveFromZone(TDA_Node* X) {
  ++FRowsMoved;
  const Integer q = PosOfNode(X);
  MORVELT_ASSERT(q != InvalidNodePos && q != StoredNodePos);
  IndexUnlinking(X);
  const bool Pos = q >= 1;
  // Current and buffer references on the row step back, so they stay valid while it goes.
  bool Back[5] = {};
  for (Integer i = 3; i < 5; ++i)
    if (Refs(i)->Node == X) {
      StepRef(*Refs(i), false);
      Back[i] = true;
    }
  Integer d, f, b;
  HidFlagsOf(X, d, f, b);
  for (Integer i = 0; i < 5; ++i) {
    TDA_NodeRef* R = Refs(i);
    if (i == 2 && R->Node == X) continue;
    if (R->Pos == InvalidNodePos || R->Pos == StoredNodePos) continue;
    if (IncludesPos(R->Pos, q)) {
      R->DelCnt -= d;
      R->FilCnt -= f;
      R->DblCnt -= b;
    }
    if (Pos ? R->Pos > q : R->Pos < q) R->Pos += Pos ? -1 : 1;
  }
  TDA_Node* W = X->Prev();
  W->SetNext(X->Next());
  X->Next()->SetPrev(W);
  X->SetPrev(nullptr);
  X->SetNext(nullptr);
  if (q == 0) {
    // The row below the old middle is the middle now (it moved up to position 0).
    if (W == FBofNode)
      FMidRef = {FBofNode, 0, 0, 0, 0};
    else {
      HidFlagsOf(W, d, f, b);
      FMidRef = {W, 0, d, f, b};
    }
  }
  for (Integer i = 3; i < 5; ++i)
    if (Back[i]) StepRef(*Refs(i), true);
}

void TDA_NodeList::DropCachedState(TDA_Node* aNode) {
  FChangedAfterApply.erase(aNode);
  FKeyBeforeApply.erase(aNode);
  if (HasRF(aNode->RowFlags, rfApplied)) ToggleAppliedFlag(aNode);
  if (HasRF(aNode->RowFlags, rfSkipped)) ToggleSkippedFlag(aNode);
  bool Listed = false;
  if (HasRF(aNode->RowFlags, rfEdited)) {
    --FCachedEditCount;
    Listed = true;
  }
  if (HasRF(aNode->RowFlags, rfInserted)) {
    --FCachedInsertCount;
    Listed = true;
  }
  if (HasRF(aNode->RowFlags, rfDeleted)) {
    --FCachedDeleteCount;
    Listed = true;
  }
  aNode->RowFlags &= ~(RF(rfEdited) | RF(rfInserted));
  if (Listed) RemoveFromNodeIndexList(FCachedUpdatesList, aNode);
}

bool TDA_NodeList::SetsAside(const TDA_Node* aNode) const {
  return HasRF(aNode->RowFlags, rfApplied) && AppliedInTransaction(aNode) &&
         !ChangedAfterApply(aNode) && !HasRF(aNode->RowFlags, rfDeleted) &&
         (HasRF(aNode->RowFlags, rfInserted) || HasRF(aNode->RowFlags, rfEdited)) &&
         (HasRF(aNode->RowFlags, rfPos) || HasRF(aNode->RowFlags, rfNeg));
}

TDA_NodeList::TRestoreNote TDA_NodeList::BehindSetAside(TRestoreNote Note) const {
  const auto Ahead = [&](const TDA_Node* S) {
    const auto It = FRestoreAfter.find(S);
    return It != FRestoreAfter.end() && !It->second.Gone && HasRF(S->RowFlags, rfInserted) &&
           (Note.First ? It->second.First : It->second.After == Note.After);
  };
  for (std::size_t Steps = FSetAside.size() + FBackFromAside.size(); Steps > 0; --Steps) {
    const TDA_Node* Before = nullptr;
    if (const auto It = std::ranges::find_if(FSetAside, Ahead); It != FSetAside.end())
      Before = *It;
    else if (const auto Back = std::ranges::find_if(FBackFromAside, Ahead);
             Back != FBackFromAside.end())
      Before = *Back;
    if (!Before) break;
    Note = TRestoreNote{
        std::string(reinterpret_cast<const char*>(Before->KeyData()), FKeyDataLength)};
  }
  return Note;
}

void TDA_NodeList::DeleteNode(TDA_Node* aNode, bool SetAsideApplied) {
  if (!aNode || IsSentinel(aNode)) throw Exception(SDA_InvalidReferenceToDelete);
  const Integer Before = GetBofRowNum();
  const bool InZone = HasRF(aNode->RowFlags, rfPos) || HasRF(aNode->RowFlags, rfNeg);
  MORVELT_ASSERT(!(HasRF(aNode->RowFlags, rfPos) && HasRF(aNode->RowFlags, rfNeg)));
  const bool BufOnEof = FBufRef.Node == FEofNode, CurOnEof = FCurRef.Node == FEofNode;
  // A listed row whose change an apply wrote in the open transaction, nothing posted since, that
  // leaves because the server no longer holds it (another dataset's delete heard, a read that
  // finds nothing): the delete is the transaction's, and so is the apply. It leaves the list
  // but is set aside with its change, stored off the list: a commit drops it for good, a
  // rollback (which takes the delete back with the apply) makes its change pending again as
  // any applied row. Freed with the row, the rollback brought the server's row back unchanged
  // and nothing pending: the user's change was lost unasked. The row before it is noted, so a
  // new row comes back where it stood.
  const bool SetAside = SetAsideApplied && SetsAside(aNode);
  FSetAside.erase(aNode);
  if (SetAside) {
    const TDA_Node* P = aNode->Prev();
    if (HasRF(aNode->RowFlags, rfInserted) && FKeyDataLength > 0) {
      std::optional<TRestoreNote> Note;
      if (P && !IsSentinel(P))
        Note = TRestoreNote{
            std::string(reinterpret_cast<const char*>(P->KeyData()), FKeyDataLength)};
      else if (FBufferHasBof && !FUnidirectional)
        Note = TRestoreNote{{}, false, true};
      // A new row set aside before with the same note stood right there, before this one: this
      // one follows it (and the rows that follow it so, in turn). Both noted after the same
      // row, the first brought back took the place and the other waited for the end.
      if (Note) FRestoreAfter[aNode] = BehindSetAside(*Note);
    }
  } else {
    DropCachedState(aNode);
  }
  // Out of FPIList while its keys are still there to find it by.
  PIRemove(aNode);
  FBottomPlaced.erase(aNode);
  FTopPlaced.erase(aNode);
  FChainBefore.erase(aNode);
  if (InZone) {
    // Without a row in the positive zone no row can move to position 0: moving the rows after
    // the deleted one down (as everywhere else) would leave position 0 empty, with the end
    // sentinel standing at 0 (and at -1, -2, ... after further deletes). The zones would then
    // no longer meet between 0 and 1: the middle reference would have no row at 0 to stand on
    // (moving the boundary would put it, and the negative mark, on the end sentinel), and a
    // row inserted before the end or fetched forwards in a window would join no zone. So here
    // the rows before the deleted one move up instead, as a stored row leaves its zone: the
    // rows after it keep their positions. Their numbers still follow the usual rule (the rows
    // before the delete keep theirs, the rows after it number one less): every position is now
    // one higher than that rule's, and the row-number offset takes the one back. Where rows
    // are hidden, the adjustment below keeps the beginning's number as well; without the
    // offset, the plain numbering (the position) would give every row one more.
    if (HasRF(aNode->RowFlags, rfNeg) && FEofRef.Pos > 1) {
      RemoveFromNegativeZone(aNode);
    } else {
      if (HasRF(aNode->RowFlags, rfNeg)) --FRowNumOffset;
      RemoveFromZone(aNode);
    }
  } else {
    // A stored row, or one in neither place (then its links are not the chain's).
    if (FStoredKeys.Contains(aNode, ParkedKey(aNode), FKeyDataLength)) Unpark(aNode);
    for (TDA_NodeRef* R : {&FCurRef, &FBufRef})
      if (R->Node == aNode) *R = FBofRef;
  }
  if (SetAside) {
    // Stored as a store parks a row, found by its key alone.
    aNode->RowFlags &= ~(RF(rfPos) | RF(rfNeg) | RF(rfFiltered) | RF(rfUnsorted) |
                         RF(rfIndexHead));
    Park(aNode);
    FSetAside.insert(aNode);
  } else {
    if (FOnNodeFreed) FOnNodeFreed(this, aNode);
    FreeNodeDataBuffers(aNode, true, true);
    aNode->SetNext(FFreeList);
    aNode->SetPrev(nullptr);
    FFreeList = aNode;
    ++FFreeCount;
  }
  if (GetItemCount() > 0) {
    FBofNode->RowFlags = RF(rfBof);
    FEofNode->RowFlags = RF(rfEof);
    if (InZone) {
      // Deleting the last row leaves the reference on the new last row.
      if (!BufOnEof && FBufRef.Node == FEofNode) SetBufferPos(FBufRef.Pos - 1);
      if (!CurOnEof && FCurRef.Node == FEofNode) SetCurrentPos(FCurRef.Pos - 1);
    }
  } else {
    FBofNode->RowFlags = FEofNode->RowFlags = RF(rfBof) | RF(rfEof);
  }
  AdjRowNum(Before - GetBofRowNum());
}

// A reference on a row can always take it out. The list's emptiness test counts every row
// flagged by the filter as hidden, also while the filter is off: with every buffered row so
// flagged, a visible row that was deleted (or an insert written ahead and cancelled) was
// refused and stayed in the buffer.
void TDA_NodeList::BufferDelete() {
  if (GetItemCount() <= 0 || IsSentinel(FBufRef.Node) || !FBufRef.Node || FBufRef.Pos < FBofRef.Pos)
    throw Exception(SDA_InvalidReferenceToDelete);
  DeleteNode(FBufRef.Node, true);
}

void TDA_NodeList::CurrentDelete() {
  if (GetItemCount() <= 0 || !FCurRef.Node || IsSentinel(FCurRef.Node))
    throw Exception(SDA_InvalidReferenceToDelete);
  DeleteNode(FCurRef.Node, true);
}

namespace {
constexpr TDA_RowFlagSet StoredClears = RF(rfPos) | RF(rfNeg) | RF(rfFiltered) | RF(rfUnsorted) |
                                        RF(rfRetainedDelete) | RF(rfRetainedEdit) |
                                        RF(rfRetainedInsert) | RF(rfIndexHead);
}

void TDA_NodeList::StoreNode(TDA_Node* aNode) {
  if (!aNode || IsSentinel(aNode)) return;
  if (HasRF(aNode->RowFlags, rfPos) || HasRF(aNode->RowFlags, rfNeg)) RemoveFromZone(aNode);
  FBottomPlaced.erase(aNode);  // parked again, the fetch finds it under its key
  FTopPlaced.erase(aNode);
  FChainBefore.erase(aNode);
  aNode->RowFlags &= ~StoredClears;
  Park(aNode);
  if (GetItemCount() == 0) FBofNode->RowFlags = FEofNode->RowFlags = RF(rfBof) | RF(rfEof);
}

void TDA_NodeList::StoreAllNodes(bool FetchWholeRows, bool KeyLinksExist) {
  NoteGoneRows();
  TDA_Node* KeptHead = nullptr;
  TDA_Node* KeptTail = nullptr;
  Integer Kept = 0;
  // Each pending new row notes the row before it while the list is still whole (FRestoreAfter).
  // An applied new row is the server's and is left to the fetch, except in the store a rollback
  // of its transaction makes: the rollback walk that follows makes it a pending new row again,
  // and without a note it came back first instead of where the user had put it.
  // A new row changed again after its apply counts as an applied edit until the walk makes it a
  // new row again (PostAfterApply): it is an applied new row all the same. Left without a note,
  // it came back first after the rollback.
  // An applied new row a one-way list holds while its read goes on with the same pass
  // (FUniGoingOn) is noted as a pending one too: the pass showed it where the user added it, and
  // passes its server copy by.
  // Left to the fetch, it came back at its place in the server's order, after rows the pass had
  // not shown yet, and a read up to it let those rows go.
  // Only the stores that start the read do so (a fetch's store names the row arriving); the
  // dataset forgets the rows once its read is done. A row posted straight to the server in the
  // pass is held the same (RemoveRecords names it): kept here though it has no change.
  const bool GoingOnStore = FUniGoingOn && FUnidirectional && FUniArriving.empty();
  // Changed again since its apply (edited, or deleted in the cache), it is one all the same.
  if (GoingOnStore)
    for (const TDA_Node* M = FBofNode->Next(); M && M != FEofNode; M = M->Next()) {
      const auto A = FChangedAfterApply.find(M);
      if (HasRF(M->RowFlags, rfApplied) && (HasRF(M->RowFlags, rfInserted) ||
                                            (A != FChangedAfterApply.end() && A->second.WasInsert)))
        FUniGoingOnHeld.insert(M);
    }
  const auto Pending = [&](const TDA_Node* M) {
    if (HasRF(M->RowFlags, rfInserted))
      return !HasRF(M->RowFlags, rfApplied) || (FStoringForRollback && M != FWrittenAfterEnd) ||
             (GoingOnStore && FUniGoingOnHeld.count(M) > 0);
    return (FStoringForRollback && M != FWrittenAfterEnd && AppliedInsertChanged(M)) ||
           (GoingOnStore && FUniGoingOnHeld.count(M) > 0);
  };
  const bool AnyPending = FStoringForRollback
                              ? FCachedInsertCount > 0 || !FChangedAfterApply.empty()
                              : FCachedInsertCount > FCachedInsertCountApplied ||
                                    (GoingOnStore && !FUniGoingOnHeld.empty());
  // Any other store of a two-way list notes the place of an applied new row aside (FAsideAfter):
  // a store whose read does not list the row (a detail's master row moved away) sets it aside
  // unread, and a rollback makes it a pending new row where it stood (SettleAside). Left with no
  // note, it waited for the end of the rows and came back after the last row of its master row.
  const auto Aside = [&](const TDA_Node* M) {
    return !FStoringForRollback && !FUnidirectional && M != FWrittenAfterEnd &&
           ((HasRF(M->RowFlags, rfInserted) && HasRF(M->RowFlags, rfApplied)) ||
            AppliedInsertChanged(M));
  };
  const bool AnyAside = !FStoringForRollback && !FUnidirectional &&
                        (FCachedInsertCountApplied > 0 || !FChangedAfterApply.empty());
  // A one-way list notes them as well: it lets its rows go at each fetch, and read again from the
  // top a new row it had let go came back first of all, before the row it was added after. One
  // standing first in the list follows the row the list let go last.
  if ((AnyPending || AnyAside) && FKeyDataLength > 0)
    for (TDA_Node* M = FBofNode->Next(); M && M != FEofNode; M = M->Next()) {
      const bool Mine = Pending(M);
      if (!Mine && !Aside(M)) continue;
      auto& Notes = Mine ? FRestoreAfter : FAsideAfter;
      const TDA_Node* P = M->Prev();
      if (P && !IsSentinel(P))
        Notes[M] = {std::string(reinterpret_cast<const char*>(P->KeyData()), FKeyDataLength)};
      else if (FUnidirectional && !FUniLeftKey.empty())
        FRestoreAfter[M] = {FUniLeftKey};
      // The first row of a two-way list that holds the first row, in the store before a
      // rollback: noted as first, so that the rollback does not take it for an applied new row
      // parked before, which waits for the end of the rows (NoteParkedAppliedInserts). Left
      // without a note, an applied new row the user had put at the top came back last.
      // A pending new row there is noted as first as well: a read from the top brings it back at
      // once, and one from the middle or the bottom places it at the beginning once that is read
      // (AfterFetchCursorEof). With no note it came back at once there too: at the window's
      // start, or after the last row.
      else if (!FUnidirectional && FBufferHasBof)
        Notes[M] = {{}, false, true};
      // First in a list that does not hold the first row (read from the bottom, or a window read
      // from the middle), server rows after it: the row before it was never read. It waits for
      // the end of the rows, and a read downwards links it right before the first of the server
      // rows that followed it (FNewRowsAfter). Brought back at once, a read from the top put it
      // ahead of every row; after a rollback of its applied insert it waited for the end and
      // came back last. With no server row after it (the read had brought none yet) nothing
      // tells its place: it comes back at once, as before.
      else if (!FUnidirectional && Mine && !FBufferHasBof) {
        std::unordered_set<std::string> Later;
        for (const TDA_Node* Q = M->Next(); Q && Q != FEofNode; Q = Q->Next())
          if (!Pending(Q))
            Later.emplace(reinterpret_cast<const char*>(Q->KeyData()), FKeyDataLength);
        if (!Later.empty()) {
          Notes[M] = {};
          FNewRowsAfter[M] = std::move(Later);
        }
      }
      // A new row set aside after the same row (another dataset deleted it) stood there before
      // this one, which the user put in after it (or after it went): this one follows it. Both
      // noted after the same row, this one took the place and the set-aside row went last.
      if (!FUnidirectional && (!FSetAside.empty() || !FBackFromAside.empty()))
        if (const auto It = Notes.find(M);
            It != Notes.end() && (It->second.First || !It->second.After.empty()))
          It->second = BehindSetAside(It->second);
      // A one-way list notes the row after it as well: should the row before it not come again
      // (another writer deleted it), it goes in ahead of that row (UniLinkWaitingAhead). Left
      // waiting for the end, it came back after the last row.
      if (FUnidirectional && Mine && FRestoreAfter.count(M))
        FRestoreAfter[M].Before = UniKeyAfter(M);
    }
  // A one-way list notes where each applied new row it lets go stood: a rollback of its
  // transaction makes it a pending new row again, listed where it was (NoteParkedAppliedInserts).
  // Without the note it waited for the end of the rows and came back last.
  // So does a pending new row it lets go that stood first of all: the note above gives it none
  // (it comes back first at once), and applied while parked it was then taken for an applied
  // row with no place known, so that the rollback made it wait for the end and it came back
  // after the last row. A pending row with a row before it keeps the note above for its apply.
  const auto FirstOfAll = [&](const TDA_Node* M) {
    const TDA_Node* P = M->Prev();
    return HasRF(M->RowFlags, rfInserted) && !HasRF(M->RowFlags, rfApplied) &&
           !HasRF(M->RowFlags, rfDeleted) && (!P || IsSentinel(P)) && FUniLeftKey.empty();
  };
  if (FUnidirectional && FKeyDataLength > 0 &&
      (FCachedInsertCountApplied > 0 || !FChangedAfterApply.empty() ||
       FCachedInsertCount > FCachedInsertCountApplied))
    for (TDA_Node* M = FBofNode->Next(); M && M != FEofNode; M = M->Next()) {
      if (!(HasRF(M->RowFlags, rfInserted) && HasRF(M->RowFlags, rfApplied)) &&
          !AppliedInsertChanged(M) && !FirstOfAll(M))
        continue;
      const TDA_Node* P = M->Prev();
      if (P && !IsSentinel(P))
        FUniAppliedAfter[M] = {
            std::string(reinterpret_cast<const char*>(P->KeyData()), FKeyDataLength)};
      else if (!FUniLeftKey.empty())
        FUniAppliedAfter[M] = {FUniLeftKey};
      // First of all (no row let go before it in this pass): noted as first, as a two-way list
      // notes its first row. Left without a note, the rollback made it wait for the end of the
      // rows, and it came back after the last row instead of ahead of the server's first row.
      else
        FUniAppliedAfter[M] = {{}, false, true};
      FUniAppliedAfter[M].Before = UniKeyAfter(M);
    }
  // A one-way list notes where each kept edit it lets go stood (FUniEditedAfter): read again
  // from the top, one whose key does not come is linked right after that row (UniLinkEditedAhead).
  // The two-way notes (NoteGoneRows) skip a one-way list, and such a row stayed parked for good.
  // Noted during a read, it counts as asked in that read: met there already, it waits for the
  // next read (asked at the end of this one, its read mark went before another writer's change).
  if (FUnidirectional && FKeyDataLength > 0 && FCachedEditCount > 0)
    for (TDA_Node* M = FBofNode->Next(); M && M != FEofNode; M = M->Next()) {
      if (!PendingEdit(M) && !(HasRF(M->RowFlags, rfGoneOnServer) && HasRF(M->RowFlags, rfEdited) &&
                               !HasRF(M->RowFlags, rfDeleted)))
        continue;
      const TDA_Node* P = M->Prev();
      if (P && !IsSentinel(P))
        FUniEditedAfter[M].assign(reinterpret_cast<const char*>(P->KeyData()), FKeyDataLength);
      else
        FUniEditedAfter[M] = FUniLeftKey;
      FUniEditedAsked.insert(M);
    }
  const std::string LeftBefore = FUniLeftKey;  // the row let go before this store's rows
  if (FUnidirectional && FKeyDataLength > 0 && FEofNode->Prev() && !IsSentinel(FEofNode->Prev()))
    FUniLeftKey.assign(reinterpret_cast<const char*>(FEofNode->Prev()->KeyData()), FKeyDataLength);
  // New rows appended after the last server row (the rows read to their end) stay at the end:
  // the first of them waits for the end of the rows (an empty note), the others follow it. Put
  // after the row before them, a row the server got since (from another dataset) came after
  // the rows the user had appended.
  // So does a run with no server row before it in a list that does not hold the first row (read
  // from the bottom, the first appended row brought back at the end before any row was fetched
  // again): it stands after every server row all the same. Left with no note, it came back at
  // once as a row first in the list does, and a window read from the middle showed it at its
  // start, ahead of the rows it had been appended after.
  if (AnyPending && FKeyDataLength > 0 && FBufferHasEof) {
    TDA_Node* T = nullptr;
    for (TDA_Node* M = FEofNode->Prev(); M && !IsSentinel(M) && Pending(M); M = M->Prev()) T = M;
    if (T && ((T->Prev() && !IsSentinel(T->Prev())) || (!FBufferHasBof && !FUnidirectional)))
      FRestoreAfter[T] = {};
    // A one-way list has let go the rows before the run. Before a rollback, the run follows the
    // applied new row the fetch let go last when that is the row let go last (LeftBefore) and
    // waits there itself with no place of its own (NoteParkedAppliedInserts), else it waits for
    // the end. Left with the note of the row let go at an earlier store, it came back first, or
    // at the end before the parked row. The one let go last is the last of them in the order the
    // fetches let them go (taken as the first on the stored chain, it was the first of a store
    // that let several go at once). Following an applied new row let go earlier, which goes back
    // to its own place among the rows (FUniAppliedAfter), the run went in there with it.
    if (T && FUnidirectional && FStoringForRollback && (!T->Prev() || IsSentinel(T->Prev()))) {
      FRestoreAfter[T] = {};
      const std::vector<TDA_Node*> LetGo = ParkedAppliedInsertsLetGo();
      for (auto It = LetGo.rbegin(); It != LetGo.rend(); ++It)
        if (!HasRF((*It)->RowFlags, rfDeleted)) {
          const std::string Key(reinterpret_cast<const char*>((*It)->KeyData()), FKeyDataLength);
          if (Key == LeftBefore || !FUniAppliedAfter.count(*It)) FRestoreAfter[T] = {Key};
          break;
        }
    }
  }
  TDA_Node* N = FBofNode->Next();
  while (N && N != FEofNode) {
    TDA_Node* Nx = N->Next();
    N->RowFlags &= ~StoredClears;
    // A row whose mark differs from the default (unselected by the user after a select all, or
    // left unselected by an inverse) is kept for its mark: freed as a row with no flag, it was
    // read back with the default and came back selected. A one-way list too, whose fetch stores
    // the row it read before: read again from the top, such a row showed selected. It keeps no
    // more than the rows set against the default one by one, so it still reads on one row at a
    // time.
    const bool Keep = (N->RecordLen() != 0 && !(FetchWholeRows && KeyLinksExist)) ||
                      N->RowFlags != 0 || N->HasConflicts() ||
                      (N->BlobHeadOrNil() && KeyLinksExist && !FUnidirectional) ||
                      (FDefaultSelectedState && !HasRF(N->RowFlags, rfSelected)) ||
                      (GoingOnStore && FUniGoingOnHeld.count(N) > 0);
    if (Keep) {
      N->SetPrev(KeptTail);
      N->SetNext(nullptr);
      if (KeptTail)
        KeptTail->SetNext(N);
      else
        KeptHead = N;
      KeptTail = N;
      ++Kept;
    } else {
      if (FOnNodeFreed) FOnNodeFreed(this, N);
      FreeNodeDataBuffers(N, false, true);
      if (!N->Ext()) {
        // Back to the arena, which gives the next fetched row a block of its own size: a free
        // node made for another row pushed most records of a refresh out of their blocks into
        // side records (a refresh with a pending edit took several times as long as without).
        FArena->FreeNodeSlot(N);
      } else {
        N->SetPrev(nullptr);
        N->SetNext(FFreeList);
        FFreeList = N;
        ++FFreeCount;
      }
    }
    N = Nx;
  }
  if (KeptTail) {
    // The kept rows go before the stored ones, in list order: one batch of tags.
    ++FParkBatch;
    Integer i = 0;
    for (TDA_Node* K = KeptHead; K; K = K->Next())
      FStoredKeys.Add(K, ParkedKey(K), FKeyDataLength, ParkTag(FParkBatch, i++));
    KeptTail->SetNext(FTempList);
    if (FTempList) FTempList->SetPrev(KeptTail);
    FTempList = KeptHead;
    FTempCount += Kept;
  }
  Initialize(false);
}

void TDA_NodeList::LinkRestored(TDA_Node* S, bool Gone) {
  Unpark(S);
  S->RowFlags |= RF(rfUnsorted);
  LinkAfterFetch(S, true);
  // The server row of a brought-back edited row is in the buffer already, and so is that of a
  // new row whose insert is applied (the dataset leaves such a row to the fetch, which reads it
  // in its place): the fetch passes them by. So it does a server row under the key of a new row
  // not applied, as while that row was freshly posted: listed as well, it showed the server's
  // values under the key the user gave the new row. A found-gone row is not filed so: it is the
  // server's row, and when the server holds its key again a later read takes it in its place.
  if (!Gone && !FPIKeys.Contains(S, S->KeyData(), FKeyDataLength)) PIAdd(S);
}

void TDA_NodeList::Wait(TDA_Node* S, const TRestoreNote& Note) {
  FWaiting.insert(S);
  // A new row with an empty note waits for the end of the rows, not for a row.
  if (Note.Gone || !Note.After.empty()) FWaitByKey[Note.After].push_back(S);
  FWaitOrder.push_back(S);
  if (Note.Gone) ++FGoneWaiting;
}

void TDA_NodeList::LinkWaitingAfter(const TDA_Node* P, bool Gone, const Byte* Arriving) {
  // A new row with no row before it was brought back at once: none waits for nil.
  if (!Gone && (!P || IsSentinel(P))) return;
  // The rows this call links ahead of the arriving row behind a found-gone row it linked there
  // (its new rows, the found-gone rows that followed it or them) are noted as its followers
  // (FChainBefore): they go with it when its key comes further down (TakeTopPlaced).
  bool InRun = false;
  const auto NoteRun = [&](TDA_Node* W) {
    if (InRun) FChainBefore[W] = W->Prev();
    for (TDA_Node* X = W->Next(); X && X != FEofNode; X = X->Next()) FChainBefore[X] = X->Prev();
    InRun = true;
  };
  std::string Key;
  if (P && !IsSentinel(P)) Key.assign(reinterpret_cast<const char*>(P->KeyData()), FKeyDataLength);
  // A found-gone row whose row before was never read (first in a window read from the bottom,
  // NoteGoneRows) goes in right before the first of the rows that followed it to arrive; the
  // rows waiting behind it follow it then, before the arriving row.
  if (Gone && Arriving && !FRowsAfter.empty() && FGoneWaiting > 0)
    for (TDA_Node* W : std::vector<TDA_Node*>(FWaitOrder)) {
      const auto Rows = FRowsAfter.find(W);
      if (Rows == FRowsAfter.end() || !FWaiting.count(W) || !FRestoreAfter.at(W).Gone) continue;
      if (!Rows->second.count(std::string(reinterpret_cast<const char*>(Arriving), FKeyDataLength)))
        continue;
      LinkRestored(W, true);
      FTopPlaced.insert(W);
      if (NewRowsWaiting()) LinkWaitingAfter(W, false);
      NoteRun(W);
      Key.assign(reinterpret_cast<const char*>(FEofNode->Prev()->KeyData()), FKeyDataLength);
      break;
    }
  // Read from the middle, a found-gone row that was first waits for the beginning to be read
  // (AfterFetchCursorEof): linked before the first row read downwards, the rows read upwards
  // came above it, and the read upwards went on from its cached values and skipped rows.
  if (Gone && Key.empty() && !FBufferHasBof) return;
  // Asked at every row fetched while rows wait: the notes, few, are looked up, not the chain.
  while (Gone ? FGoneWaiting > 0 : NewRowsWaiting()) {
    auto It = FWaitByKey.find(Key);
    if (It == FWaitByKey.end()) return;
    const auto Of = std::ranges::find_if(
        It->second, [&](const TDA_Node* W) { return FRestoreAfter.at(W).Gone == Gone; });
    if (Of == It->second.end()) return;
    TDA_Node* W = *Of;
    // The two kinds differ when the server brings the key again. A found-gone row is linked
    // only when the next row arrives, so that the server's row under its key (it holds the row
    // again) is taken in its place: the fetch finds it parked. A new row is linked as soon as
    // its row is: the server's row under its key is passed by (AfterFetchCursorRow).
    if (Gone && Arriving && std::memcmp(ParkedKey(W), Arriving, FKeyDataLength) == 0) return;
    LinkRestored(W, Gone);  // leaves the waiting rows as it leaves the chain
    // Linked ahead of a row that is not its own, its key may still come further down.
    if (Gone && Arriving) FTopPlaced.insert(W);
    // The new rows that followed a found-gone row follow it at once, as they follow a server
    // row: left waiting for it, they went to the end of the rows. A row of this kind that
    // followed them (or this one) follows.
    if (Gone && NewRowsWaiting()) LinkWaitingAfter(W, false);
    if (Gone && Arriving) NoteRun(W);
    const TDA_Node* Last = Gone ? FEofNode->Prev() : W;
    Key.assign(reinterpret_cast<const char*>(Last->KeyData()), FKeyDataLength);
  }
}

void TDA_NodeList::LinkNewRowsBefore(const Byte* Arriving) {
  // Asked at every row fetched while such a row waits: its notes, few (one a store at most), are
  // looked up, not the waiting rows.
  const std::string Key(reinterpret_cast<const char*>(Arriving), FKeyDataLength);
  std::unordered_set<const TDA_Node*> Due;
  for (const auto& [W, Rows] : FNewRowsAfter)
    if (Rows.count(Key) && FWaiting.count(W)) Due.insert(W);
  if (Due.empty()) return;
  for (TDA_Node* W : std::vector<TDA_Node*>(FWaitOrder)) {
    if (!Due.count(W) || !FWaiting.count(W)) continue;
    LinkRestored(W);
    // The new rows that followed it follow it, ahead of the arriving row.
    if (NewRowsWaiting()) LinkWaitingAfter(W, false);
  }
}

void TDA_NodeList::LinkAllWaiting(bool Gone, bool AtEnd, bool KeepBehindGone) {
  // Whether a found-gone row followed a row that still waits (a new row waiting for the end, or
  // a found-gone row left for one): linked here it stood before that row, which goes last after
  // it.
  const auto FollowsWaiting = [&](const TDA_Node* W) {
    const std::string& After = FRestoreAfter.at(W).After;
    if (After.size() != FKeyDataLength) return false;
    for (const TDA_Node* N : FWaiting)
      if (N != W && std::memcmp(N->KeyData(), After.data(), FKeyDataLength) == 0) return true;
    return false;
  };
  const auto FollowsWaitingNewRow = [&](const TDA_Node* W) {
    const std::string& After = FRestoreAfter.at(W).After;
    if (After.size() != FKeyDataLength) return false;
    for (const TDA_Node* N : FWaiting)
      if (N != W && !FRestoreAfter.at(N).Gone &&
          std::memcmp(N->KeyData(), After.data(), FKeyDataLength) == 0)
        return true;
    return false;
  };
  // The keys the new rows kept waiting follow: the waiting found-gone rows', and those of the
  // new rows kept behind them (list order: a row's own row comes before it).
  std::unordered_set<std::string> Behind;
  if (KeepBehindGone && !Gone)
    for (const TDA_Node* N : FWaiting)
      if (FRestoreAfter.at(N).Gone)
        Behind.emplace(reinterpret_cast<const char*>(N->KeyData()), FKeyDataLength);
  // Read from the bottom, so do the kept edits still owed a place (PlaceAboveArriving): the new
  // rows that followed one go in with it (also asked as the read starts, PlaceGoneRows).
  if (KeepBehindGone && !Gone && (FBottomDue || FReadFromBottom))
    for (const auto& [N, After] : FEditedAfter)
      if (PendingEdit(N))
        Behind.emplace(reinterpret_cast<const char*>(N->KeyData()), FKeyDataLength);
  // Read from the middle, a kept edit that was first waits for the beginning (a found-gone row,
  // AfterFetchCursorEof; a never-visited edit, PlaceEditedGoneRows): sent to the end with the
  // rows read downwards, it stood last. The rows waiting behind it (new rows, found-gone rows,
  // and those behind them) wait with it, to follow it there (LinkFirstRead): sent to the end when
  // the rows read downwards ended first, they stood after the last row, and Last and First
  // landed on them. The keys so held back, in list order (a row's own row comes before it).
  std::unordered_set<std::string> Held;
  if (FWindowRead && !FBufferHasBof) {
    const auto KeyOf = [&](const TDA_Node* N) {
      return std::string(reinterpret_cast<const char*>(N->KeyData()), FKeyDataLength);
    };
    for (const TDA_Node* N : FWaitOrder)
      if (FWaiting.count(N) && FRestoreAfter.at(N).Gone && FRestoreAfter.at(N).After.empty())
        Held.insert(KeyOf(N));
    if (EditedRowsDue())
      for (const auto& [N, After] : FEditedAfter)
        if (After.empty() && PendingEdit(N) && !FRowsAfter.count(N)) Held.insert(KeyOf(N));
    if (!Held.empty())
      for (const TDA_Node* N : FWaitOrder)
        if (FWaiting.count(N) && Held.count(FRestoreAfter.at(N).After)) Held.insert(KeyOf(N));
  }
  const std::vector<TDA_Node*> Order = FWaitOrder;
  for (TDA_Node* W : Order)
    if (FWaiting.count(W) && FRestoreAfter.at(W).Gone == Gone) {
      if (AtEnd && Gone && NewRowsWaiting() && FollowsWaiting(W)) continue;
      if (!Held.empty() &&
          Held.count(std::string(reinterpret_cast<const char*>(W->KeyData()), FKeyDataLength)))
        continue;
      // Read from the middle, one that was first waits for the beginning (above).
      if (Gone && !FBufferHasBof && FRestoreAfter.at(W).After.empty()) continue;
      // On a one-way list a new row that follows another new row still waiting goes in after
      // it (LinkWaitingAfter below, once that row is linked), not ahead of it: the rows a
      // rollback parks stand in the order they were let go, not in list order.
      if (FUnidirectional && !Gone && FollowsWaitingNewRow(W)) continue;
      if (!Behind.empty() && Behind.count(FRestoreAfter.at(W).After)) {
        Behind.emplace(reinterpret_cast<const char*>(W->KeyData()), FKeyDataLength);
        continue;
      }
      LinkRestored(W, Gone);
      // The new rows that followed it follow it (a found-gone row's too); the found-gone rows
      // go in list order.
      if (!Gone || NewRowsWaiting()) LinkWaitingAfter(W, false);
      // At the end the found-gone rows that followed a new row follow it as well.
      if (AtEnd && !Gone && FGoneWaiting) LinkWaitingAfter(FEofNode->Prev(), true);
    }
  std::erase_if(FWaitOrder, [&](const TDA_Node* W) { return !FWaiting.count(W); });
}

void TDA_NodeList::StopWaiting(const TDA_Node* N) {
  if (!FWaiting.erase(N)) return;
  FWaitingForRowGone.erase(N);
  if (auto Note = FRestoreAfter.find(N); Note != FRestoreAfter.end()) {
    if (auto It = FWaitByKey.find(Note->second.After); It != FWaitByKey.end()) {
      std::erase(It->second, N);
      if (It->second.empty()) FWaitByKey.erase(It);
    }
    if (Note->second.Gone) --FGoneWaiting;
  }
  if (FWaiting.empty()) FWaitOrder.clear();
}

void TDA_NodeList::SettleAside(const TDA_Node* S, bool Listed) {
  const auto It = FAsideAfter.find(S);
  if (It == FAsideAfter.end()) return;
  // Not listed by the read that asks first after the rollback walk: set aside unread (another
  // master row's rows), it goes back where it stood. Listed, the row was read again while
  // applied (a refresh, a close and open): the note of that read, its key's place, stands.
  if (!Listed) FRestoreAfter[S] = It->second;
  FAsideAfter.erase(It);
}

bool TDA_NodeList::AppliedInsertChanged(const TDA_Node* M) const {
  const auto A = FChangedAfterApply.find(M);
  return A != FChangedAfterApply.end() && A->second.WasInsert && HasRF(M->RowFlags, rfApplied) &&
         !HasRF(M->RowFlags, rfDeleted);
}

std::vector<const TDA_Node*> TDA_NodeList::NoteParkedAppliedInserts() {
  // Such a row stood after every row read so far, and the server no longer lists it once the
  // rollback took its insert back: pending again, it waits for the end of the rows (an empty
  // note), as an appended row does. With no note (the store before a rollback notes only the
  // rows listed) it came back first.
  // A new row changed again after its apply (AppliedInsertChanged) is one as well.
  std::vector<const TDA_Node*> Noted;
  // A one-way list parks such rows as well: each fetch lets go the rows before the one it reads,
  // the applied new rows with them, so a read from the top that went past them leaves them here
  // with no note, and they came back first of all instead of at the end where they were listed.
  if (FKeyDataLength <= 0 || (FCachedInsertCountApplied == 0 && FChangedAfterApply.empty()))
    return Noted;
  // On a one-way list they stood at the end in the order the fetches let them go: the first of
  // them waits for the end, each other one follows the one let go before it (LinkAllWaiting
  // links a new row behind a waiting one once that one is linked). Each waiting for the end,
  // they went in the order of the stored chain, the latest let go first: three or more came back
  // out of the order they were listed in.
  // One whose store noted the row before it (FUniAppliedAfter) follows that row: listed among
  // the rows, it came back at the end instead. One noted as first comes back first, at once.
  if (FUnidirectional) {
    const TDA_Node* Before = nullptr;
    for (TDA_Node* S : ParkedAppliedInsertsLetGo()) {
      FRestoreAfter[S] = {};
      if (const auto Place = FUniAppliedAfter.find(S); Place != FUniAppliedAfter.end())
        FRestoreAfter[S] = Place->second;
      else if (Before)
        FRestoreAfter[S] = {
            std::string(reinterpret_cast<const char*>(Before->KeyData()), FKeyDataLength)};
      Noted.push_back(S);
      Before = S;
    }
    return Noted;
  }
  // A list that does not hold the first row (read from the bottom, or a window read from the
  // middle) has rows above the rows read, and a parked row may stand among them: the place the
  // store that parked it noted aside (FAsideAfter) stands then, the row before it or first of
  // all. Waiting for the end, a row the user had put at the top or between two rows came back
  // after the last row.
  for (TDA_Node* S = FTempList; S; S = S->Next())
    if (AppliedInsertParked(S)) {
      const auto Aside = FBufferHasBof ? FAsideAfter.end() : FAsideAfter.find(S);
      FRestoreAfter[S] = Aside != FAsideAfter.end() ? Aside->second : TRestoreNote{};
      Noted.push_back(S);
    }
  return Noted;
}

bool TDA_NodeList::AppliedInsertParked(const TDA_Node* S) const {
  return ((HasRF(S->RowFlags, rfInserted) && HasRF(S->RowFlags, rfApplied)) ||
          AppliedInsertChanged(S)) &&
         S != FWrittenAfterEnd && !FRestoreAfter.count(S);
}

std::vector<TDA_Node*> TDA_NodeList::StoredInOrder(bool (*Takes)(const TDA_NodeList&,
                                                                  const TDA_Node*)) const {
  // Each store files its rows under one batch, numbered on, with their places in it
  // (ParkTag): ordered by batch, then by place.
  std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, TDA_Node*>> Rows;
  for (TDA_Node* S = FTempList; S; S = S->Next()) {
    if (!Takes(*this, S)) continue;
    std::int64_t Tag = 0;
    bool Found = false;
    FStoredKeys.ForEach(ParkedKey(S), FKeyDataLength, [&](TDA_Node* N, std::int64_t t) {
      if (N == S && !Found) {
        Tag = t;
        Found = true;
      }
    });
    // Tag = -(batch << 32) + place, the place below 2^32.
    Rows.push_back({{-(Tag >> 32), Tag & 0xffffffffLL}, S});
  }
  std::stable_sort(Rows.begin(), Rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TDA_Node*> Out;
  Out.reserve(Rows.size());
  for (const auto& R : Rows) Out.push_back(R.second);
  return Out;
}

std::vector<TDA_Node*> TDA_NodeList::ParkedAppliedInsertsLetGo() const {
  return StoredInOrder(
      [](const TDA_NodeList& L, const TDA_Node* S) { return L.AppliedInsertParked(S); });
}

bool TDA_NodeList::WaitParkedInserts(const std::vector<const TDA_Node*>& Noted) {
  // A read from the top still going on (a retaining end keeps its cursor) asks about the parked
  // rows only when it starts: such a row waits now, or it was not listed at all.
  if (Noted.empty() || !FOnGetRestoreInsertedRecord || !FBufferHasBof || FBufferHasEof)
    return false;
  bool Asked = false;
  const std::unordered_set<const TDA_Node*> Of(Noted.begin(), Noted.end());
  for (TDA_Node* S = FTempList; S; S = S->Next()) {
    // Dropped by the walk (deleted again after its apply), a row is no longer on the chain.
    if (!Of.count(S) || !HasRF(S->RowFlags, rfInserted) || HasRF(S->RowFlags, rfApplied) ||
        FWaiting.count(S))
      continue;
    if (!FRestoreAfter.count(S)) continue;
    bool Restore = false;
    Asked = true;
    FOnGetRestoreInsertedRecord(this, S, Restore);
    SettleAside(S, Restore);
    if (Restore) Wait(S, FRestoreAfter.at(S));
  }
  return Asked;
}

void TDA_NodeList::ForgetWaiting() {
  FWaiting.clear();
  FWaitingForRowGone.clear();
  FWaitByKey.clear();
  FWaitOrder.clear();
  FGoneWaiting = 0;
}

TDA_Node* TDA_NodeList::FetchedEdge(bool Asc) const {
  TDA_Node* N = Asc ? FEofNode->Prev() : FBofNode->Next();
  while (N && !IsSentinel(N) && HasRF(N->RowFlags, rfInserted) && HasRF(N->RowFlags, rfUnsorted) &&
         !HasRF(N->RowFlags, rfApplied))
    N = Asc ? N->Prev() : N->Next();
  return N;
}

void TDA_NodeList::RestoreCachedRecords() {
  if (!FOnGetRestoreInsertedRecord || !FTempList) return;
  bool AnyInserted = false;
  TDA_Node* BufNode = FBufRef.Node;
  std::vector<TDA_Node*> AtOnce;
  // Read from the bottom, the found-gone rows wait for the row they followed to arrive
  // (PlaceGoneRows, PlaceAboveArriving): a new row that followed one, linked at once, stood
  // before it. It waits for its row as it does read from the top, and so does a new row that
  // followed it; the keys
  // here are those such rows followed. A found-gone row brought back at once as an edited row
  // leads the rows behind it at once. Read from the middle the same: the found-gone rows wait
  // for the rows read on downwards, and a new row linked at once stood where the read started,
  // ahead of the found-gone row it followed.
  std::unordered_set<std::string> AfterGone;
  if (FReadFromBottom || FReadFromMiddle)
    for (const TDA_Node* S = FTempList; S; S = S->Next())
      if (const auto Note = FRestoreAfter.find(S); Note != FRestoreAfter.end() && Note->second.Gone)
        AfterGone.emplace(reinterpret_cast<const char*>(S->KeyData()), FKeyDataLength);
  // Read from the bottom, a kept edit the server may no longer hold is placed as the row it
  // followed arrives (PlaceAboveArriving), and so are the rows waiting for it: a new row that
  // followed one waits for it as behind a found-gone row. Linked at once, it stood after the
  // last row, away from the edit (and stayed there when the edit's row came further up).
  if (FReadFromBottom)
    for (const auto& [N, After] : FEditedAfter)
      if (PendingEdit(N))
        AfterGone.emplace(reinterpret_cast<const char*>(N->KeyData()), FKeyDataLength);
  for (TDA_Node* S = FTempList; S;) {
    TDA_Node* Nx = S->Next();
    // A row still waiting for its place when the parked rows are asked about again (the filter
    // changed while the read from the top goes on) goes on waiting. Linked now, it stood after
    // the rows fetched so far, and the fetch put the rest of the rows after it.
    if (!FWaiting.empty() && FWaiting.count(S)) {
      S = Nx;
      continue;
    }
    if (HasRF(S->RowFlags, rfSelected)) FCheckSelected = true;
    bool Restore = false;
    // An edited row is asked about too: one whose link values moved to another master row is
    // not among that master's server rows.
    const bool Edited = HasRF(S->RowFlags, rfEdited) && !HasRF(S->RowFlags, rfDeleted);
    // While deletes are shown, so is a row deleted in the cache that followed its master row's
    // key edit (its delete not written yet): the server holds it under the key that went, so no
    // read under the new key brings it, and out of sight its own RevertRecord could not be
    // reached. Only such a marked row is asked about; the dataset shows it only under the key
    // its record carries.
    const bool FollowedDelete =
        !FFilterDel && HasRF(S->RowFlags, rfDeleted) && HasRF(S->RowFlags, rfFollowedMaster) &&
        !HasRF(S->RowFlags, rfInserted) &&
        !(HasRF(S->RowFlags, rfApplied) && !ChangedAfterApply(S));
    const bool GoingOnHeld = FUniGoingOnHeld.count(S) > 0;
    if (HasRF(S->RowFlags, rfInserted) || Edited || FollowedDelete || GoingOnHeld) {
      AnyInserted = true;
      FOnGetRestoreInsertedRecord(this, S, Restore);
      // A row a rollback made pending again after a store set it aside: the first ask decides
      // which of its notes stands.
      if (!FAsideAfter.empty() && HasRF(S->RowFlags, rfInserted) &&
          !HasRF(S->RowFlags, rfApplied))
        SettleAside(S, Restore);
    }
    // A pending new row read again from the top keeps its place: it waits, parked, for the
    // fetch to bring the row it followed (LinkWaitingAfter), or goes last when that row does
    // not come again (AfterFetchCursorEof). Linked now it would stand before every server row,
    // the list being empty while the read starts: each refresh moved the user's new rows to
    // the top. One with no row before it is first, and comes back at once; so does every row
    // of a read from the bottom, at the end of the list. Read from the middle, one that followed
    // a row waits for it as well: the rows read on downwards bring it (or place it, kept for an
    // edit the server no longer holds). Linked at once, it stood at the window's start, ahead of
    // the rows before its row.
    // Read from the bottom as well (the new rows behind a kept row it places itself aside, below):
    // one that followed a row waits for it and goes in right behind it as the rows read upwards
    // bring it (LinkWaitingAbove). Brought back at once it stood after the last row.
    // So does an applied new row held by a one-way read that goes on with its pass (StoreAllNodes).
    const bool WaitsAsPending =
        (HasRF(S->RowFlags, rfInserted) && !HasRF(S->RowFlags, rfApplied)) || GoingOnHeld;
    auto Note = Restore && (FReadFromTop || FReadFromMiddle || FReadFromBottom) && WaitsAsPending
                    ? FRestoreAfter.find(S)
                    : FRestoreAfter.end();
    if (FReadFromBottom && Note != FRestoreAfter.end() &&
        ((Note->second.After.empty() && !Note->second.First) ||
         AfterGone.count(Note->second.After)))
      Note = FRestoreAfter.end();
    const auto BehindGone = Restore && !AfterGone.empty() && HasRF(S->RowFlags, rfInserted) &&
                                    !HasRF(S->RowFlags, rfApplied)
                                ? FRestoreAfter.find(S)
                                : FRestoreAfter.end();
    if (Note != FRestoreAfter.end() && !Note->second.Gone && !Note->second.First) {
      Wait(S, Note->second);
    } else if (Note != FRestoreAfter.end() && !Note->second.Gone && Note->second.First &&
               (FReadFromMiddle || FReadFromBottom)) {
      // First of all, read from the middle or the bottom: it waits for the beginning, with the
      // rows behind it (AfterFetchCursorEof).
      Wait(S, Note->second);
    } else if (BehindGone != FRestoreAfter.end() && !BehindGone->second.Gone &&
               !BehindGone->second.First && AfterGone.count(BehindGone->second.After)) {
      Wait(S, BehindGone->second);
      AfterGone.emplace(reinterpret_cast<const char*>(S->KeyData()), FKeyDataLength);
    } else if (Restore) {
      if (const auto Gone = FRestoreAfter.find(S);
          !AfterGone.empty() &&
          ((Gone != FRestoreAfter.end() && Gone->second.Gone) || FEditedAfter.count(S)))
        AfterGone.erase(std::string(reinterpret_cast<const char*>(S->KeyData()), FKeyDataLength));
      LinkRestored(S);
      AtOnce.push_back(S);
    }
    S = Nx;
  }
  // The rows that followed a row brought back at once follow it.
  for (TDA_Node* N : AtOnce)
    if (NewRowsWaiting()) LinkWaitingAfter(N, false);
  if (AnyInserted && BufNode && !IsSentinel(BufNode)) {
    Integer d, f, b;
    const Integer p = PositionOfNode(BufNode, d, f, b);
    if (p != InvalidNodePos) FBufRef = {BufNode, p, d, f, b};
  }
}

void TDA_NodeList::NoteGoneRows() {
  if (FUnidirectional || FKeyDataLength <= 0 || (FCachedEditCount == 0 && FCachedDeleteCount == 0))
    return;
  const auto KeyOf = [&](const TDA_Node* N) {
    return std::string(reinterpret_cast<const char*>(N->KeyData()), FKeyDataLength);
  };
  for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next()) {
    const bool Gone = HasRF(N->RowFlags, rfGoneOnServer);
    if (!Gone && !PendingEdit(N)) continue;
    const TDA_Node* P = N->Prev();
    std::string After;
    FRowsAfter.erase(N);
    if (P && !IsSentinel(P)) {
      After = KeyOf(P);
    } else if (!FBufferHasBof) {
      // First in a list that does not hold the first row (read from the bottom): the row before
      // it was never read. An empty note means "it was first", and the rows read again put it
      // ahead of every row (the last row of a window read by Last came back as the first). It
      // notes the rows after it instead and goes right before the first of them listed again,
      // last when none is (FRowsAfter).
      std::unordered_set<std::string> Later;
      for (const TDA_Node* Q = N->Next(); Q && Q != FEofNode; Q = Q->Next()) Later.insert(KeyOf(Q));
      After = KeyOf(N);
      if (!Later.empty()) FRowsAfter[N] = std::move(Later);
    }
    if (Gone)
      FRestoreAfter[N] = {std::move(After), true};
    else
      FEditedAfter[N] = std::move(After);
  }
}

bool TDA_NodeList::PendingEdit(const TDA_Node* N) const {
  return HasRF(N->RowFlags, rfEdited) && !HasRF(N->RowFlags, rfDeleted) &&
         !HasRF(N->RowFlags, rfInserted) && !(HasRF(N->RowFlags, rfApplied) && !ChangedAfterApply(N));
}

bool TDA_NodeList::ListedHereAsGone(TDA_Node* S) {
  bool Listed = true;
  if (!FOnGetRestoreInsertedRecord) return Listed;
  TRestore<bool> Asking(FAskingGone, true);
  FOnGetRestoreInsertedRecord(this, S, Listed);
  return Listed;
}

bool TDA_NodeList::EditedRowsDueHere() {
  if (!EditedRowsDue() || !FTempList) return false;
  for (const auto& [N, After] : FEditedAfter) {
    // An edit taken back meanwhile is dropped at the end, not listed: nothing to read on for.
    if (!PendingEdit(N)) continue;
    // Asked once per read: asked again at each row read on, the filter ran for the waiting row
    // once per row fetched for it (and a row marked for a read was read again each time).
    const auto Known = FEditedListed.find(N);
    if (Known != FEditedListed.end()) {
      if (Known->second) return true;
      continue;
    }
    // Only asked: the row keeps the flags it had (the answer marks a row the filter hides).
    TDA_Node* S = const_cast<TDA_Node*>(N);
    const auto Flags = S->RowFlags;
    const bool Listed = ListedHereAsGone(S);
    S->RowFlags = Flags;
    FEditedListed[N] = Listed;
    if (Listed) return true;
  }
  return false;
}

void TDA_NodeList::PlaceEditedGoneRows() {
  FEditedDue = false;
  FEditedListed.clear();
  if (FEditedAfter.empty() || !FTempList) return;
  std::vector<TDA_Node*> Due;  // chain order: a row before the row that followed it
  for (TDA_Node* S = FTempList; S; S = S->Next())
    if (FEditedAfter.count(S)) Due.push_back(S);
  // The linked rows by the keys the due rows followed (the first with each key), kept up as
  // rows are linked here: a row may have followed one placed before it.
  std::unordered_map<std::string, TDA_Node*> ByKey;
  for (TDA_Node* S : Due) ByKey.emplace(FEditedAfter.at(S), nullptr);
  const auto KeyOf = [&](const TDA_Node* N) {
    return std::string(reinterpret_cast<const char*>(N->KeyData()), FKeyDataLength);
  };
  const auto Linked = [&](TDA_Node* N) {
    if (auto It = ByKey.find(KeyOf(N)); It != ByKey.end() && !It->second) It->second = N;
  };
  for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next()) Linked(N);
  // The rows waiting for a row placed here (new rows, found-gone rows, and those that followed
  // them) follow it at once: left waiting, they went last.
  const auto Follow = [&](auto& Self, TDA_Node* S) -> void {
    const std::string Key = KeyOf(S);
    for (auto It = FWaitByKey.find(Key); It != FWaitByKey.end() && !It->second.empty();
         It = FWaitByKey.find(Key)) {
      TDA_Node* W = It->second.front();
      if (!LinkParkedAfter(W, S, FRestoreAfter.at(W).Gone)) return;
      Linked(W);
      Self(Self, W);
    }
  };
  // Settled here: the read mark goes, the row is noted as a found-gone row that followed After.
  const auto Settle = [&](TDA_Node* S, const std::string& After) {
    FEditedAfter.erase(S);
    // Settled as a visit that found nothing settles it: no read is asked again.
    S->RowFlags = (S->RowFlags & ~RF(rfNeedServerSync)) | RF(rfGoneOnServer);
    FRestoreAfter[S] = TRestoreNote{After, true};
  };
  for (TDA_Node* S : Due) {
    // Settled already, as an edit that followed a first row read from the middle (below).
    if (!FEditedAfter.count(S)) continue;
    const std::string After = FEditedAfter.at(S);
    // Its edit taken back meanwhile: the server's row went with it. One a read found gone
    // while parked (the current row read again by its key after the refresh) is placed too:
    // parked, no row showed it either.
    if (!PendingEdit(S)) {
      FEditedAfter.erase(S);
      continue;
    }
    // Listed as a found-gone row is, where the dataset lists it (a detail's row under its own
    // master row). Refused, it stays parked with its note, for a read where it is listed.
    if (!ListedHereAsGone(S)) continue;
    Settle(S, After);
    const TRestoreNote Note{After, true};
    TDA_Node* P = After.empty() ? FBofNode : ByKey[After];
    // The row before it never read (see NoteGoneRows): right before the first of the rows that
    // followed it listed again; none listed, last at once, so that the found-gone rows that
    // followed it (waiting for its key) follow it there. Left waiting, it went in behind them.
    // The rows keep their order: the first of them in the list is the first listed again.
    if (const auto Rows = FRowsAfter.find(S); Rows != FRowsAfter.end()) {
      P = FEofNode->Prev();
      for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next())
        if (Rows->second.count(KeyOf(N))) {
          P = N->Prev();
          break;
        }
    }
    FRestoreAfter[S] = Note;
    // First in the order, read from the middle: the rows read upwards stand in the negative zone,
    // where LinkParkedAfter links nothing. It goes in at the beginning as a row read upwards does,
    // the rows waiting for it (and those waiting for them) right after it. Left waiting, it went
    // after the last row though the beginning had been read, and Last landed on it.
    // The edits due here that followed it (and followed those) are settled first and wait for it,
    // so that they go in with it, each right after its row: placed on their own, their row stood
    // in the negative zone as well, and they went after the last row.
    if (P == FBofNode && FBofRef.Pos != 0) {
      std::vector<TDA_Node*> Behind{S};
      for (std::size_t i = 0; i < Behind.size(); ++i) {
        const std::string Key = KeyOf(Behind[i]);
        for (TDA_Node* E : Due) {
          const auto Edited = FEditedAfter.find(E);
          if (E == S || Edited == FEditedAfter.end() || Edited->second != Key) continue;
          if (!PendingEdit(E) || FRowsAfter.count(E) || !ListedHereAsGone(E)) continue;
          Settle(E, Key);
          Wait(E, FRestoreAfter.at(E));
          Behind.push_back(E);
        }
      }
      for (TDA_Node* N : LinkFirstRead(S)) Linked(N);
      continue;
    }
    if (P && LinkParkedAfter(S, P, true)) {
      Linked(S);
      Follow(Follow, S);
    } else {
      // Its row is not listed yet (a row waiting for the end of the rows) or not at all: it
      // waits with the found-gone rows, right after that row when it comes, else last.
      Wait(S, Note);
    }
  }
}

std::vector<TDA_Node*> TDA_NodeList::LinkFirstRead(TDA_Node* S) {
  // The row, then each row waiting for it followed by those waiting for that one, in the order
  // they wait; asked before any is linked (a linked row waits no more).
  std::vector<TDA_Node*> Chain{S};
  const auto Collect = [&](auto& Self, TDA_Node* N) -> void {
    const auto It =
        FWaitByKey.find(std::string(reinterpret_cast<const char*>(N->KeyData()), FKeyDataLength));
    if (It == FWaitByKey.end()) return;
    for (TDA_Node* W : std::vector<TDA_Node*>(It->second))
      if (std::ranges::find(Chain, W) == Chain.end()) {
        Chain.push_back(W);
        Self(Self, W);
      }
  };
  Collect(Collect, S);
  std::vector<bool> Gone;
  for (TDA_Node* N : Chain) Gone.push_back(FRestoreAfter.at(N).Gone);
  // A reference on the beginning stays there (LinkAfterFetch would put it on the row).
  const bool CurAtBof = FCurRef.Node == FBofNode, BufAtBof = FBufRef.Node == FBofNode;
  // Linked ahead in reverse: the first of them then stands first.
  for (std::size_t i = Chain.size(); i-- > 0;) {
    TDA_Node* N = Chain[i];
    Unpark(N);
    N->RowFlags |= RF(rfUnsorted);
    LinkAfterFetch(N, false);
    // Filed with the posted inserts as LinkRestored files a new row (see there).
    if (!Gone[i] && !FPIKeys.Contains(N, N->KeyData(), FKeyDataLength)) PIAdd(N);
  }
  if (CurAtBof) FCurRef = FBofRef;
  if (BufAtBof) FBufRef = FBofRef;
  return Chain;
}

void TDA_NodeList::LinkWaitingAbove(const TDA_Node* N, bool WithGone) {
  std::vector<TDA_Node*> Chain;
  const auto Collect = [&](auto& Self, const TDA_Node* R) -> void {
    const auto It =
        FWaitByKey.find(std::string(reinterpret_cast<const char*>(R->KeyData()), FKeyDataLength));
    if (It == FWaitByKey.end()) return;
    for (TDA_Node* W : std::vector<TDA_Node*>(It->second))
      if (W != N && FWaiting.count(W) && (WithGone || !FRestoreAfter.at(W).Gone) &&
          std::ranges::find(Chain, W) == Chain.end()) {
        Chain.push_back(W);
        Self(Self, W);
      }
  };
  Collect(Collect, N);
  if (Chain.empty()) return;
  const bool CurAtBof = FCurRef.Node == FBofNode, BufAtBof = FBufRef.Node == FBofNode;
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) {
    TDA_Node* S = *It;
    const bool Gone = FRestoreAfter.at(S).Gone;
    const bool Marked = HasRF(S->RowFlags, rfNeedServerSync);
    LinkRestoredAbove(S, Gone);
    // Its own key may still come further up: taken in there (TakeBottomPlaced).
    if (Gone) FBottomPlaced[S] = Marked;
  }
  // The reference the fetch moves up stands on the arriving row, linked next.
  if (CurAtBof) FCurRef = FBofRef;
  if (BufAtBof) FBufRef = FBofRef;
}

void TDA_NodeList::UniLinkEditedAhead(std::string Prev, const Byte* Arriving) {
  const auto KeyOf = [&](const TDA_Node* N) {
    return std::string(reinterpret_cast<const char*>(N->KeyData()), FKeyDataLength);
  };
  for (bool Linked = true; Linked && !FUniEditedAfter.empty();) {
    Linked = false;
    // In the order of the stored chain: the first parked of them first.
    for (TDA_Node* S = FTempList; S; S = S->Next()) {
      const auto Note = FUniEditedAfter.find(S);
      if (Note == FUniEditedAfter.end() || Note->second != Prev || FUniEditedAsked.count(S)) continue;
      // Its own row arrives: the fetch takes it in there. (No row arrives at the end of the rows.)
      if (Arriving && std::memcmp(ParkedKey(S), Arriving, FKeyDataLength) == 0) return;
      FUniEditedAsked.insert(S);
      if (HasRF(S->RowFlags, rfDeleted) || !HasRF(S->RowFlags, rfEdited)) continue;
      // A one-way cursor cannot read on to the end of the rows to see whether its key comes, as
      // a two-way list does: the server is asked for its key (a read by key, as at a visit). A
      // found-gone row is read again as well: another writer may have given its key back.
      if (HasRF(S->RowFlags, rfGoneOnServer)) S->RowFlags |= RF(rfNeedServerSync);
      if (!ListedHereAsGone(S)) continue;
      // Found (its key comes further down and the fetch takes it in there), or not read.
      if (!HasRF(S->RowFlags, rfGoneOnServer)) continue;
      LinkRestored(S, true);
      // Met here: should its key still come in this read, that row is passed by.
      FUniPostedKeys.insert(KeyOf(S));
      if (NewRowsWaiting()) LinkWaitingAfter(S, false);
      Prev = KeyOf(FEofNode->Prev());
      Linked = true;
      break;
    }
  }
}

std::string TDA_NodeList::UniKeyAfter(const TDA_Node* M) const {
  const TDA_Node* A = M->Next();
  if (A && !IsSentinel(A))
    return std::string(reinterpret_cast<const char*>(A->KeyData()), FKeyDataLength);
  return FUniArriving;
}

void TDA_NodeList::UniLinkWaitingAhead(const Byte* Arriving) {
  // A pending new row waits for the row it followed (a rollback made an applied new row pending
  // again). A one-way list cannot read on to the end to learn that the row is gone (another
  // writer deleted it): the row that came after the new row when it was let go arrives while it
  // still waits, and it goes in ahead of that row, the rows waiting behind it after it. Left
  // waiting for the end, it came back after the last row instead of where it stood.
  const std::string Key(reinterpret_cast<const char*>(Arriving), FKeyDataLength);
  for (TDA_Node* W : std::vector<TDA_Node*>(FWaitOrder)) {
    if (!FWaiting.count(W)) continue;
    const TRestoreNote& Note = FRestoreAfter.at(W);
    if (Note.Gone || Note.First || Note.Before != Key || Note.After.empty()) continue;
    // Its own key arriving (the server holds the row): the fetch takes it there.
    if (std::memcmp(ParkedKey(W), Arriving, FKeyDataLength) == 0) continue;
    LinkRestored(W, false);
    if (NewRowsWaiting()) LinkWaitingAfter(W, false);
  }
}

bool TDA_NodeList::LinkParkedAfter(TDA_Node* S, TDA_Node* P, bool Gone) {
  if (P == FEofNode->Prev()) {
    LinkRestored(S, Gone);
    return true;
  }
  // The positive zone only: the rows of a read from the top are all there.
  if (P == FBofNode ? FBofRef.Pos != 0 : !HasRF(P->RowFlags, rfPos)) return false;
  const Integer p = P == FBofNode ? 1 : PosOfNode(P) + 1;
  if (p < 1) return false;
  ++FRowsMoved;
  Unpark(S);
  S->RowFlags |= RF(rfUnsorted);
  TDA_Node* At = P->Next();
  // The rows from p on move up; the row takes p. A reference counts the hidden rows up to its
  // own, so those beyond it count this one too.
  for (Integer i = 0; i < 5; ++i)
    if (TDA_NodeRef* R = Refs(i);
        R->Node && R->Pos != InvalidNodePos && R->Pos != StoredNodePos && R->Pos >= p)
      ++R->Pos;
  S->SetPrev(P);
  S->SetNext(At);
  P->SetNext(S);
  At->SetPrev(S);
  S->RowFlags = (S->RowFlags & ~RF(rfNeg)) | RF(rfPos);
  IndexLinked(S);
  Integer d, f, b;
  HidFlagsOf(S, d, f, b);
  if (d || f) AdjustCounts(p, d, f, b);
  FBofNode->RowFlags &= ~RF(rfEof);
  FEofNode->RowFlags &= ~RF(rfBof);
  // The current or buffer row looked up on the row while it was parked stands on it here, as a
  // fetch that takes a parked row in leaves it (LinkAfterFetch). Left on the stored mark, it had
  // no row number and a move from it started at the beginning.
  for (TDA_NodeRef* R : {&FCurRef, &FBufRef})
    if (R->Node == S && R->Pos == StoredNodePos) {
      Integer rd, rf, rb;
      const Integer q = PositionOfNode(S, rd, rf, rb);
      if (q != InvalidNodePos) *R = {S, q, rd, rf, rb};
    }
  // Filed with the posted inserts as LinkRestored files a new row (see there).
  if (!Gone && !FPIKeys.Contains(S, S->KeyData(), FKeyDataLength)) PIAdd(S);
  return true;
}

void TDA_NodeList::PlaceGoneRows(bool FromTop) {
  if (FRestoreAfter.empty()) return;
  // Only the rows the dataset still lists here wait (a detail's row waits for its own master
  // row); the dataset answers as for a new row, by its link values and the filter. Unlike a new
  // row's, the note of a row refused goes: the read that refuses it settles where it stays;
  // except a row kept for its cached edit (found gone, edited): refused under another master row,
  // it keeps its note, so that the read under its own master row asks again and lists it there.
  // Its note dropped, it stayed parked for good, its edit pending and shown under no row.
  std::vector<TDA_Node*> Refused;
  for (TDA_Node* S = FTempList; S; S = S->Next()) {
    const auto Note = FRestoreAfter.find(S);
    if (Note == FRestoreAfter.end() || !Note->second.Gone) continue;
    if (ListedHereAsGone(S))
      Wait(S, Note->second);
    else
      Refused.push_back(S);
  }
  for (TDA_Node* S : Refused)
    if (!HasRF(S->RowFlags, rfGoneOnServer) || !HasRF(S->RowFlags, rfEdited))
      FRestoreAfter.erase(S);
  if (FromTop) {
    // The row that was first waits for the first row the server brings, as one that followed a
    // row waits for the row after it (AfterFetchCursorRow links it ahead of that row, or leaves
    // it for the fetch to take in when the key is its own; AfterFetchCursorEof links it when no
    // row comes). Linked as the read started, it stood ahead of the server's row under its key
    // when the server held that key again: listed and counted twice, the edit on the copy.
  } else if (FBufferHasEof) {
    // Read from the bottom the found-gone rows wait for the row before them as a read from the
    // top has them wait (PlaceAboveArriving): listed at the end at once, a row that stood
    // first, or among its neighbours, went after the last row, and Last landed on it. The new
    // rows wait as well (RestoreCachedRecords): each follows its row where the rows read upwards
    // bring it, or its found-gone row where that goes; the beginning reached, the rest go last.
    // Sent last here, a row the user put between two rows stood after the last row.
    if (NewRowsWaiting() && !FBottomRead) LinkAllWaiting(false, false, true);
  }
}

void TDA_NodeList::LinkWaitingForRowsGone(
    const std::function<bool(const std::string&)>& Holds) {
  // A one-way list places a new row whose row does not come again itself, ahead of the row that
  // followed it (UniLinkWaitingAhead).
  if (!(FBottomRead || (FWindowRead && !FUnidirectional)) || !NewRowsWaiting() ||
      FKeyDataLength <= 0)
    return;
  // Only a row that followed a row the server brings: one behind a row the list places itself (a
  // waiting new row or found-gone row, a kept edit) waits for that row as before, and goes in
  // with it. Any other row parked is the server's and comes only with the fetch: a row deleted
  // in the cache, selected, or kept for its values. Taken for one the list places, a new row
  // behind such a row another writer deleted waited for the beginning and went last there,
  // behind a walk up from Last.
  const auto PlacedHere = [&](const std::string& Key) {
    const auto Is = [&](const TDA_Node* S) {
      return std::memcmp(S->KeyData(), Key.data(), FKeyDataLength) == 0;
    };
    return std::ranges::any_of(FWaiting, Is) ||
           std::ranges::any_of(FEditedAfter, [&](const auto& E) { return Is(E.first); });
  };
  for (TDA_Node* W : std::vector<TDA_Node*>(FWaitOrder)) {
    if (!FWaiting.count(W)) continue;
    const TRestoreNote& Note = FRestoreAfter.at(W);
    if (Note.Gone || Note.First || Note.After.size() != FKeyDataLength) continue;
    const std::string After = Note.After;
    if (PlacedHere(After) || Holds(After)) continue;
    // Read from the middle the end of the rows is not read yet: the row goes last once the rows
    // read downwards reach it (AfterFetchCursorEof), as a row appended after the last row does.
    // Left waiting for the beginning as well, it was linked after the last row only once a read
    // upwards had got there, behind a walk up from the end.
    if (!FBottomRead) {
      FWaitingForRowGone.insert(W);
      continue;
    }
    LinkRestored(W, false);
    LinkWaitingAfter(W, false);
  }
  std::erase_if(FWaitOrder, [&](const TDA_Node* W) { return !FWaiting.count(W); });
}

void TDA_NodeList::PlaceAboveArriving(const Byte* Arriving) {
  if (!FBottomDue || FKeyDataLength <= 0) return;
  const auto KeyOf = [&](const TDA_Node* N) {
    return std::string(reinterpret_cast<const char*>(N->KeyData()), FKeyDataLength);
  };
  const TDA_Node* Top = FBofNode->Next();
  const std::string TopKey = Top && !IsSentinel(Top) ? KeyOf(Top) : std::string();
  std::vector<TDA_Node*> Chain;  // list order
  std::unordered_set<const TDA_Node*> Taken;
  std::unordered_map<const TDA_Node*, bool> MarkedForRead;  // before the settling below
  // Of a row of the chain, the row of it that it followed.
  std::unordered_map<const TDA_Node*, const TDA_Node*> Behind;
  const auto Due = [&](TDA_Node* S) {
    // Still parked and owed a place (asked before the row is read: one taken in meanwhile
    // holds no note).
    const bool Waits = FWaiting.count(S) != 0;
    const auto Edited = FEditedAfter.find(S);
    if (Taken.count(S) || (!Waits && Edited == FEditedAfter.end())) return false;
    // The server holds its key again: the fetch takes it in its place.
    if (Arriving && std::memcmp(ParkedKey(S), Arriving, FKeyDataLength) == 0) return false;
    if (Waits) return true;  // a new row here waits behind a found-gone row
    if (!PendingEdit(S) || !ListedHereAsGone(S)) return false;
    // Read from the bottom, the rows after the row it followed have all come, its key not among
    // them: gone from the server, settled as a read from the top settles it at the end, or moved
    // up in the order by another writer (one moved down came already and was taken in there).
    // Settled now, it stands in its place; should its key still come further up, the row is
    // taken in there (TakeBottomPlaced), the settling undone: the read reads on up for it
    // before any row is shown (BottomPlacedUnsure). Left
    // parked until a read from the top reached the end, its pending edit showed on no row where
    // the user had left it.
    MarkedForRead[S] = HasRF(S->RowFlags, rfNeedServerSync);
    S->RowFlags = (S->RowFlags & ~RF(rfNeedServerSync)) | RF(rfGoneOnServer);
    FRestoreAfter[S] = {Edited->second, true};
    return true;
  };
  const auto Follow = [&](auto& Self, const std::string& K, const TDA_Node* From) -> void {
    std::vector<TDA_Node*> Candidates;
    if (const auto It = FWaitByKey.find(K); It != FWaitByKey.end()) Candidates = It->second;
    if (const auto It = FBottomEdited.find(K); It != FBottomEdited.end())
      Candidates.insert(Candidates.end(), It->second.begin(), It->second.end());
    for (TDA_Node* S : Candidates)
      if (Due(S)) {
        Taken.insert(S);
        Chain.push_back(S);
        if (From) Behind[S] = From;
        Self(Self, KeyOf(S), S);
      }
  };
  // One that stood first among rows read from the bottom goes right before the first of the
  // rows that followed it: the rows above them come after them.
  const auto AboveRowsAfter = [&] {
    if (TopKey.empty()) return;
    const std::string Key =
        Arriving ? std::string(reinterpret_cast<const char*>(Arriving), FKeyDataLength) : "";
    std::vector<TDA_Node*> Above;
    for (const auto& [W, Rows] : FRowsAfter)
      if (Rows.count(TopKey) && (!Arriving || !Rows.count(Key)))
        Above.push_back(const_cast<TDA_Node*>(W));
    for (TDA_Node* S : Above) {
      if (!Due(S)) continue;
      Taken.insert(S);
      Chain.push_back(S);
      Follow(Follow, KeyOf(S), S);
    }
  };
  // Nothing read yet: one that was the only row of a list read from the bottom (it notes its
  // own key, no rows after it) was last, and goes in first.
  if (TopKey.empty())
    for (const auto* Notes : {&FWaitByKey, &FBottomEdited})
      for (const auto& [K, Rows] : *Notes)
        for (TDA_Node* S : Rows)
          if ((FWaiting.count(S) || FEditedAfter.count(S)) && KeyOf(S) == K &&
              !FRowsAfter.count(S) && Due(S)) {
            Taken.insert(S);
            Chain.push_back(S);
            Follow(Follow, K, S);
          }
  if (Arriving) {
    AboveRowsAfter();
    Follow(Follow, std::string(reinterpret_cast<const char*>(Arriving), FKeyDataLength), nullptr);
  } else {
    Follow(Follow, std::string(), nullptr);  // the rows that were first
    AboveRowsAfter();
  }
  // Linked ahead in reverse, the arriving row then ahead of them.
  std::unordered_set<const TDA_Node*> NewRows;
  for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) {
    TDA_Node* S = *It;
    const bool Gone = FRestoreAfter.at(S).Gone;
    if (!Gone) NewRows.insert(S);
    LinkRestoredAbove(S, Gone);
    if (Gone) {
      const auto Marked = MarkedForRead.find(S);
      FBottomPlaced[S] = Marked != MarkedForRead.end() ? Marked->second
                                                       : HasRF(S->RowFlags, rfNeedServerSync);
    }
  }
  // A new row linked right behind the row it followed goes with that row should the row be taken
  // in further up (TakeBottomPlaced), as a read downwards takes a row's followers along. A kept
  // row placed behind it stays at its place: its own server row may still come further up.
  for (const TDA_Node* S : Chain)
    if (const auto B = Behind.find(S);
        NewRows.count(S) && B != Behind.end() && S->Prev() == B->second)
      FChainBefore[S] = B->second;
  if (Arriving) return;
  // The beginning reached: the parked edits whose row before did not come again go last, as
  // found-gone rows whose row is not listed (AfterFetchCursorEof).
  for (TDA_Node* S = FTempList; S; S = S->Next())
    if (const auto Edited = FEditedAfter.find(S); Edited != FEditedAfter.end() && !Taken.count(S) &&
                                                  FBottomEdited.count(Edited->second) && Due(S))
      Wait(S, FRestoreAfter.at(S));
  FBottomDue = false;
  FBottomEdited.clear();
  // Every row has come: the rows placed here stay where they are.
  FBottomPlaced.clear();
}

Integer TDA_NodeList::BottomPlacedUnsure() const {
  if (FBufferHasBof) return 0;
  return static_cast<Integer>(std::count_if(FBottomPlaced.begin(), FBottomPlaced.end(),
                                            [&](const auto& P) { return PendingEdit(P.first); }));
}

void TDA_NodeList::LinkRestoredAbove(TDA_Node* S, bool Gone) {
  Unpark(S);
  S->RowFlags |= RF(rfUnsorted);
  LinkAfterFetch(S, false);
  // Filed with the posted inserts as LinkRestored files a new row (see there).
  if (!Gone && !FPIKeys.Contains(S, S->KeyData(), FKeyDataLength)) PIAdd(S);
}

TDA_Node* TDA_NodeList::TakeBottomPlaced(const Byte* Arriving,
                                          std::vector<TDA_Node*>& Followers) {
  const auto It = std::find_if(FBottomPlaced.begin(), FBottomPlaced.end(), [&](const auto& P) {
    return std::memcmp(ParkedKey(P.first), Arriving, FKeyDataLength) == 0;
  });
  if (It == FBottomPlaced.end()) return nullptr;
  TDA_Node* S = const_cast<TDA_Node*>(It->first);
  const bool MarkedForRead = It->second;
  FBottomPlaced.erase(It);
  if (!InZone(S)) return nullptr;
  TakeOutWithFollowers(S, MarkedForRead, Followers);
  return S;
}

TDA_Node* TDA_NodeList::TakeTopPlaced(const Byte* Arriving, std::vector<TDA_Node*>& Followers) {
  const auto It = std::find_if(FTopPlaced.begin(), FTopPlaced.end(), [&](const TDA_Node* P) {
    return std::memcmp(ParkedKey(P), Arriving, FKeyDataLength) == 0;
  });
  if (It == FTopPlaced.end()) return nullptr;
  TDA_Node* S = const_cast<TDA_Node*>(*It);
  FTopPlaced.erase(It);
  if (!InZone(S)) return nullptr;
  TakeOutWithFollowers(S, false, Followers);
  return S;
}

void TDA_NodeList::TakeOutWithFollowers(TDA_Node* S, bool MarkedForRead,
                                        std::vector<TDA_Node*>& Followers) {
  // The run right behind it of the rows linked there as its followers (FChainBefore), each
  // following it or one before it in the run; one taken in elsewhere since ends the run.
  std::unordered_set<const TDA_Node*> Run{S};
  for (TDA_Node* X = S->Next(); X && X != FEofNode; X = X->Next()) {
    const auto Before = FChainBefore.find(X);
    if (Before == FChainBefore.end() || !Run.count(Before->second)) break;
    Run.insert(X);
    Followers.push_back(X);
  }
  TakeOutOfPlace(S, MarkedForRead);
  for (TDA_Node* F : Followers) TakeOutOfZone(F);
}

void TDA_NodeList::LinkFollowers(const std::vector<TDA_Node*>& Followers, bool AscZone) {
  // In the order they stood, each right behind the one before it. They keep their marks: still
  // found gone (or new), and each still taken in at its own key should that come further down.
  if (AscZone) {
    for (TDA_Node* F : Followers) LinkAfterFetch(F, true);
    return;
  }
  // Read upwards they go in ahead of the rows read so far, the last first, before the row they
  // follow is linked ahead of them; a reference on the beginning stays there for that row.
  const bool CurAtBof = FCurRef.Node == FBofNode, BufAtBof = FBufRef.Node == FBofNode;
  for (auto It = Followers.rbegin(); It != Followers.rend(); ++It) LinkAfterFetch(*It, false);
  if (CurAtBof) FCurRef = FBofRef;
  if (BufAtBof) FBufRef = FBofRef;
}

void TDA_NodeList::TakeOutOfZone(TDA_Node* S) {
  const bool CurOn = FCurRef.Node == S, BufOn = FBufRef.Node == S;
  const Integer Before = GetBofRowNum();
  if (HasRF(S->RowFlags, rfNeg) && FEofRef.Pos > 1) {
    RemoveFromNegativeZone(S);
  } else {
    if (HasRF(S->RowFlags, rfNeg)) --FRowNumOffset;
    RemoveFromZone(S);
  }
  AdjRowNum(Before - GetBofRowNum());
  if (CurOn) FCurRef = {S, InvalidNodePos, 0, 0, 0};
  if (BufOn) FBufRef = {S, InvalidNodePos, 0, 0, 0};
}

void TDA_NodeList::TakeOutOfPlace(TDA_Node* S, bool MarkedForRead) {
  // The current or buffer row on it stays on it where it goes (LinkAfterFetch puts a reference
  // on the row it links): moved to a neighbour, the dataset's row changed under the user.
  // Out of its place as a delete takes a row out (DeleteNode): the rows before it keep their
  // positions and row numbers, as they do across a fetch at the top, so the row the dataset
  // stands on while it asks for rows above keeps its number. Taken out so that the rows above it
  // moved instead, that row's number changed under the dataset, and its next move up landed on
  // no row.
  TakeOutOfZone(S);
  // As a row taken off the stored chain: its filter mark is asked again by the fetch.
  S->RowFlags &= ~(RF(rfUnsorted) | RF(rfGoneOnServer) | RF(rfFiltered));
  if (MarkedForRead) S->RowFlags |= RF(rfNeedServerSync);
}

// ---------------------------------------------------------------------------------------------
// Invalidation

void TDA_NodeList::InvalidateNodes(bool KeepOldValue, bool InvalidateBlobs) {
  // Only marks: every record stays where it is, so an old value is kept whatever KeepOldValue
  // says (it matters to InvalidateNode alone). The marks are read where a row is next loaded:
  // the buffered dataset's cursor reads a marked row again from the server (and its blobs when
  // rfNeedBlobSync is set) before it is shown.
  // Except a new row applied in the open transaction with nothing posted since, the server's row
  // there: it lets its record go to be read (a copy kept for a rollback, see
  // InvalidateBookmark). Key mode let it go already; with whole rows fetched it was skipped as a
  // new row not written, and kept showing what the apply wrote.
  (void)KeepOldValue;
  auto Mark = [&](TDA_Node* N) {
    if (HasRF(N->RowFlags, rfRetainedInsert) ||
        (HasRF(N->RowFlags, rfInserted) && !ReleaseAppliedInsertRecord(N)))
      return;
    N->RowFlags |= RF(rfNeedServerSync);
    if (InvalidateBlobs) N->RowFlags |= RF(rfNeedBlobSync);
  };
  for (TDA_Node* N = FTempList; N; N = N->Next()) Mark(N);
  for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next()) Mark(N);
}

bool TDA_NodeList::InvalidateBookmark(const String& aBookmark, TDA_NodeRef& aRef) {
  if (aBookmark.empty()) return false;
  HexTextToBinary(aBookmark, FBofNode->KeyData(), FKeyDataLength);
  if (!LookupNode(FBofNode->KeyData(), true, aRef)) return false;
  // A new row applied in the open transaction with nothing posted since is the server's row
  // there, as an applied edit is: another writer's change of it is read as any other row's.
  // Its record goes (a copy kept for a rollback), since a new row is read from its record while
  // it has one; skipped as a new row not written, it went on showing what the apply wrote.
  if (!HasRF(aRef.Node->RowFlags, rfInserted) || ReleaseAppliedInsertRecord(aRef.Node))
    aRef.Node->RowFlags |= RF(rfNeedServerSync) | RF(rfNeedBlobSync);
  return true;
}

void TDA_NodeList::InvalidateNode(TDA_Node* aNode, bool KeepOldValue, bool InvalidateBlobs) {
  if (!aNode || HasRF(aNode->RowFlags, rfInserted)) return;
  if (HasRF(aNode->RowFlags, rfEdited)) {
    if (aNode->RecordData() && !KeepOldValue) {
      TDA_NodeExtra& E = aNode->Extra();
      Arena().FreeBytes(E.OldRecRef, E.OldRecLen < 0 ? -E.OldRecLen : E.OldRecLen);
      E.OldRecRef = 0;
      E.OldRecLen = 0;
      Integer Len;
      E.OldRecRef = aNode->TakeRecord(Len);
      E.OldRecLen = -Len;
    }
    FreeCurRecInfo(aNode);
    return;
  }
  const TDA_RowFlagSet Flags = aNode->RowFlags;
  const TFiled Filed = UnfileKeys(aNode);  // the old key goes with the data
  FreeNodeDataBuffers(aNode, InvalidateBlobs, false);
  RefileKeys(aNode, Filed);
  aNode->RowFlags = Flags;
}

void TDA_NodeList::InvalidateNodeBlobs(TDA_Node* aNode) {
  if (!aNode || !aNode->Ext() || HasRF(aNode->RowFlags, rfInserted) ||
      HasRF(aNode->RowFlags, rfEdited))
    return;
  FreeBlobRefList(aNode->Ext()->BlobHead);
}

void TDA_NodeList::InvalidateAllBlobs() {
  for (TDA_Node* N = FTempList; N; N = N->Next()) InvalidateNodeBlobs(N);
  for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next()) InvalidateNodeBlobs(N);
}

// ---------------------------------------------------------------------------------------------
// Selection

bool TDA_NodeList::SetNodeSelected(TDA_Node* aNode, bool Value) {
  MORVELT_ASSERT(aNode);
  if (HasRF(aNode->RowFlags, rfSelected) == Value) return false;
  aNode->RowFlags ^= RF(rfSelected);
  if (Value) FCheckSelected = true;
  return true;
}

// The walks that give every row a selection (all, none, the inverse, the rows outside an
// exclusive range) reach the stored rows as well, not only the rows listed: a row set aside by a
// refresh and not read again yet is taken in again with the mark it has (AfterFetchCursorRow).
// Left to the listed rows, a row the user had unselected with all the others came back selected
// and was among the selected bookmarks.
void TDA_NodeList::ToggleSelected() {
  for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next())
    N->RowFlags ^= RF(rfSelected);
  for (TDA_Node* N = FTempList; N; N = N->Next()) N->RowFlags ^= RF(rfSelected);
  FDefaultSelectedState = !FDefaultSelectedState;
  FCheckSelected = true;
}

void TDA_NodeList::SelectAll(bool State) {
  const auto Give = [&](TDA_Node* N) {
    N->RowFlags = State ? N->RowFlags | RF(rfSelected) : N->RowFlags & ~RF(rfSelected);
  };
  for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next()) Give(N);
  for (TDA_Node* N = FTempList; N; N = N->Next()) Give(N);
  FDefaultSelectedState = State;
  if (State) FCheckSelected = true;
}

// The rows are numbered as the list numbers them for its users (GetRowNum): from the
// beginning's number, shown rows only. Counting every node from 1 selected other rows than the
// grid named as soon as a row was hidden before or inside the range (a cached delete, a row the
// record filter rejects) or the beginning was not at 0; a hidden row lies in no range.
void TDA_NodeList::SelectRange(Integer StartRow, Integer EndRow, bool State, bool Others) {
  const Integer Lo = std::min(StartRow, EndRow), Hi = std::max(StartRow, EndRow);
  Integer Row = GetBofRowNum();
  for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next()) {
    const bool Shown = !Hidden(N, !FFilterDel, !FFiltered);
    if (Shown) ++Row;
    const bool In = Shown && Row >= Lo && Row <= Hi;
    if (!In && !Others) continue;
    const bool S = In ? State : !State;
    N->RowFlags = S ? N->RowFlags | RF(rfSelected) : N->RowFlags & ~RF(rfSelected);
  }
  // A stored row lies in no range: an exclusive range gives it the opposite state (see above).
  // So do the rows not read yet and new rows: the default becomes the opposite state, as a select
  // all sets it. Left with the last select all's default, a row read after an exclusive range
  // (or a new row) came selected though the range had selected only its own rows.
  if (Others) {
    for (TDA_Node* N = FTempList; N; N = N->Next())
      N->RowFlags = !State ? N->RowFlags | RF(rfSelected) : N->RowFlags & ~RF(rfSelected);
    FDefaultSelectedState = !State;
  }
  FCheckSelected = true;
}

std::vector<TDA_Node*> TDA_NodeList::StoredSelected() const {
  return StoredInOrder(
      [](const TDA_NodeList&, const TDA_Node* S) { return HasRF(S->RowFlags, rfSelected); });
}

// ---------------------------------------------------------------------------------------------
// Filtering

void TDA_NodeList::SetFiltered(bool Value) {
  if (Value == FFiltered) return;
  const Integer Before = GetCurRowNum();
  const Integer HiddenLetGo = UniLetGoHidden();
  FFiltered = Value;
  // A one-way list no longer holds the rows it let go: their marks, counted when they went,
  // number the rows after them. Kept as it stood, the current row's number was the one the
  // switch found, though rows before it had come to be shown or hidden.
  Integer Shift = 0;
  if (FUnidirectional && FUniRowAdjust >= 0) {
    Shift = HiddenLetGo - UniLetGoHidden();
    FUniRowAdjust += Shift;
  }
  RefMoveBy(FCurRef, 0, true);
  AdjRowNum(Before + Shift - GetCurRowNum());
}

void TDA_NodeList::SetFilterDel(bool Value) {
  if (Value == FFilterDel) return;
  const Integer Before = GetCurRowNum();
  const Integer HiddenLetGo = UniLetGoHidden();
  FFilterDel = Value;
  // A one-way list no longer holds the rows it let go: their marks, counted when they went,
  // number the rows after them. Kept as it stood, the current row's number was the one the
  // switch found, though rows before it had come to be shown or hidden.
  Integer Shift = 0;
  if (FUnidirectional && FUniRowAdjust >= 0) {
    Shift = HiddenLetGo - UniLetGoHidden();
    FUniRowAdjust += Shift;
  }
  RefMoveBy(FCurRef, 0, true);
  AdjRowNum(Before + Shift - GetCurRowNum());
}

void TDA_NodeList::ToggleFilteredFlag(TDA_Node* aNode) {
  if (!aNode || IsSentinel(aNode)) return;
  const Integer Before = GetBofRowNum();
  const Integer q = (HasRF(aNode->RowFlags, rfPos) || HasRF(aNode->RowFlags, rfNeg))
                        ? PosOfNode(aNode)
                        : StoredNodePos;
  aNode->RowFlags ^= RF(rfFiltered);
  const Integer d = HasRF(aNode->RowFlags, rfFiltered) ? 1 : -1;
  if (q != StoredNodePos && q != InvalidNodePos) {
    AdjustCounts(q, 0, d, HasRF(aNode->RowFlags, rfDeleted) ? d : 0);
    IndexFlagsChanged(aNode, 0, d, HasRF(aNode->RowFlags, rfDeleted) ? d : 0);
  }
  AdjRowNum(Before - GetBofRowNum());
}

void TDA_NodeList::ToggleDeletedFlag(TDA_Node* aNode) {
  if (!aNode || IsSentinel(aNode)) return;
  const Integer Before = GetBofRowNum();
  const Integer q = (HasRF(aNode->RowFlags, rfPos) || HasRF(aNode->RowFlags, rfNeg))
                        ? PosOfNode(aNode)
                        : StoredNodePos;
  aNode->RowFlags ^= RF(rfDeleted);
  // A delete taken back takes the mark of its write along (the row kept in the buffer after the
  // apply): left, the plain row counted as holding something cached and was read by its key
  // alone, under whatever master row.
  if (!HasRF(aNode->RowFlags, rfDeleted)) aNode->RowFlags &= ~RF(rfRetainedDelete);
  const Integer d = HasRF(aNode->RowFlags, rfDeleted) ? 1 : -1;
  if (q != StoredNodePos && q != InvalidNodePos) {
    AdjustCounts(q, d, 0, HasRF(aNode->RowFlags, rfFiltered) ? d : 0);
    IndexFlagsChanged(aNode, d, 0, HasRF(aNode->RowFlags, rfFiltered) ? d : 0);
  }
  FCachedDeleteCount += d;
  if (HasRF(aNode->RowFlags, rfApplied)) FCachedDeleteCountApplied += d;
  if (HasRF(aNode->RowFlags, rfSkipped)) FCachedDeleteCountSkipped += d;
  AdjRowNum(Before - GetBofRowNum());
}

bool TDA_NodeList::AdjCurrentFilFlag(bool NewFiltered) {
  TDA_Node* N = FCurRef.Node;
  if (!N || IsSentinel(N) || HasRF(N->RowFlags, rfFiltered) == NewFiltered) return false;
  ToggleFilteredFlag(N);
  return NewFiltered && FFiltered;
}

void TDA_NodeList::RefreshFilteredRows() {
  const Integer Before = GetCurRowNum();
  const Integer BufPos = FBufRef.Pos;
  {
    TRestore<bool> Off(FFiltered, false);
    if (FOnBeginBusy) FOnBeginBusy(this);
    auto End = OnScopeExit([this] {
      if (FOnEndBusy) FOnEndBusy(this);
    });
    // A filter raising on a row takes back the answers given before it: every row keeps the
    // filtered mark and the kept-shown mark it had, so the filter shown on again moves no row
    // and the counts, the current row's and the buffer row's places are as they were. The steps
    // below the block then have nothing to put right and are not run. Left with the answers
    // given, the current row hidden by one went off under the fields with no move told.
    constexpr TDA_RowFlagSet Answer = RF(rfFiltered) | RF(rfShownAgainstFilter);
    struct TAnswered {
      TDA_Node* Node;
      TDA_RowFlagSet Old;
      bool Linked;
    };
    std::vector<TAnswered> Answered;
    auto TakeBack = OnScopeFailure([this, &Answered] {
      for (auto It = Answered.rbegin(); It != Answered.rend(); ++It) {
        TDA_Node* N = It->Node;
        if (HasRF(N->RowFlags, rfFiltered) != HasRF(It->Old, rfFiltered)) {
          if (It->Linked)
            ToggleFilteredFlag(N);
          else
            N->RowFlags ^= RF(rfFiltered);
        }
        N->RowFlags = (N->RowFlags & ~RF(rfShownAgainstFilter)) |
                      (It->Old & RF(rfShownAgainstFilter));
      }
    });
    auto Ask = [&](TDA_Node* N, bool Linked) {
      const TDA_RowFlagSet Old = N->RowFlags & Answer;
      bool Fil = false;
      FOnGetRecordIsFiltered(this, N, Fil);
      if (Fil != HasRF(N->RowFlags, rfFiltered)) {
        if (Linked)
          ToggleFilteredFlag(N);
        else
          N->RowFlags ^= RF(rfFiltered);
      }
      if ((N->RowFlags & Answer) != Old) Answered.push_back({N, Old, Linked});
    };
    if (FOnGetRecordIsFiltered)
      for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode;) {
        TDA_Node* Nx = N->Next();
        Ask(N, true);
        N = Nx;
      }
    // The rows waiting for their place are asked too: linked later, they show as filtered now.
    if (FOnGetRecordIsFiltered)
      for (TDA_Node* W : FWaitOrder)
        if (FWaiting.count(W)) Ask(W, false);
  }
  SetBufferPos(BufPos);
  RestoreCachedRecords();
  RefMoveBy(FCurRef, 0, true);
  AdjRowNum(Before - GetCurRowNum());
}

// ---------------------------------------------------------------------------------------------
// Cached updates

void TDA_NodeList::MoveCount(TDA_Node* aNode, Integer d, bool Applied) {
  if (HasRF(aNode->RowFlags, rfEdited))
    (Applied ? FCachedEditCountApplied : FCachedEditCountSkipped) += d;
  if (HasRF(aNode->RowFlags, rfInserted))
    (Applied ? FCachedInsertCountApplied : FCachedInsertCountSkipped) += d;
  if (HasRF(aNode->RowFlags, rfDeleted))
    (Applied ? FCachedDeleteCountApplied : FCachedDeleteCountSkipped) += d;
}

void TDA_NodeList::ToggleAppliedFlag(TDA_Node* aNode) {
  aNode->RowFlags ^= RF(rfApplied);
  MoveCount(aNode, HasRF(aNode->RowFlags, rfApplied) ? 1 : -1, true);
}

void TDA_NodeList::ToggleSkippedFlag(TDA_Node* aNode) {
  aNode->RowFlags ^= RF(rfSkipped);
  MoveCount(aNode, HasRF(aNode->RowFlags, rfSkipped) ? 1 : -1, false);
}

void TDA_NodeList::ConvertNodeToInsert(TDA_Node* aNode) {
  if (!aNode || HasRF(aNode->RowFlags, rfInserted)) return;
  const bool Ap = HasRF(aNode->RowFlags, rfApplied), Sk = HasRF(aNode->RowFlags, rfSkipped);
  if (HasRF(aNode->RowFlags, rfEdited)) {
    aNode->RowFlags &= ~RF(rfEdited);
    --FCachedEditCount;
    if (Ap) --FCachedEditCountApplied;
    if (Sk) --FCachedEditCountSkipped;
  }
  // A new row has no server row to be gone from.
  aNode->RowFlags &= ~RF(rfGoneOnServer);
  aNode->RowFlags |= RF(rfInserted);
  ++FCachedInsertCount;
  if (Ap) ++FCachedInsertCountApplied;
  if (Sk) ++FCachedInsertCountSkipped;
}

void TDA_NodeList::PostUpdate(TDA_Node* aNode, TDA_RowFlags aRowFlag) {
  if (!aNode) return;
  if (HasRF(aNode->RowFlags, rfApplied) && aRowFlag != rfInserted) {
    PostAfterApply(aNode, aRowFlag);
    return;
  }
  const TDA_RowFlagSet F = aNode->RowFlags;
  const bool Listed = HasRF(F, rfInserted) || HasRF(F, rfEdited) || HasRF(F, rfDeleted);
  if (aRowFlag == rfInserted || aRowFlag == rfEdited) {
    // A row with a pending delete takes no further change (reverting would lose track of it).
    if (HasRF(F, rfDeleted)) return;
    if (aRowFlag == rfInserted) {
      if (HasRF(F, rfInserted)) return;
      if (!Listed) AddToNodeIndexList(FCachedUpdatesList, aNode, false);
      aNode->RowFlags |= RF(rfInserted);
      ++FCachedInsertCount;
      // The applied and skipped counts follow the flags of a row already walked.
      if (HasRF(F, rfApplied)) ++FCachedInsertCountApplied;
      if (HasRF(F, rfSkipped)) ++FCachedInsertCountSkipped;
    } else {
      if (HasRF(F, rfInserted) || HasRF(F, rfEdited)) return;
      if (!Listed) AddToNodeIndexList(FCachedUpdatesList, aNode, false);
      aNode->RowFlags |= RF(rfEdited);
      ++FCachedEditCount;
      if (HasRF(F, rfApplied)) ++FCachedEditCountApplied;
      if (HasRF(F, rfSkipped)) ++FCachedEditCountSkipped;
    }
    // The old record keeps the values from before the first cached change.
    if (!aNode->OldRecData()) {
      TDA_NodeExtra& E = aNode->Extra();
      Integer Len;
      E.OldRecRef = aNode->TakeRecord(Len);
      E.OldRecLen = Len;
    }
  } else if (aRowFlag == rfDeleted) {
    if (HasRF(F, rfInserted)) throw Exception(SDA_CannotBeHandledHere);
    if (HasRF(F, rfDeleted)) return;
    if (HasRF(F, rfApplied)) ToggleAppliedFlag(aNode);
    if (HasRF(aNode->RowFlags, rfSkipped)) ToggleSkippedFlag(aNode);
    if (HasRF(F, rfEdited)) {
      aNode->RowFlags &= ~RF(rfEdited);
      --FCachedEditCount;
    } else {
      AddToNodeIndexList(FCachedUpdatesList, aNode, false);
    }
    ToggleDeletedFlag(aNode);
  }
}

bool TDA_NodeList::TakeBackOldRecord(TDA_Node* aNode) {
  if (!aNode->OldRecData()) return false;
  TDA_NodeExtra& E = *aNode->Ext();
  const TDA_ArenaRef Old = E.OldRecRef;
  const Integer OldLen = E.OldRecLen < 0 ? -E.OldRecLen : E.OldRecLen;
  E.OldRecRef = 0;
  E.OldRecLen = 0;
  aNode->SetRecord(Old, OldLen);
  // A reverted key edit takes the key back with the values: left under the edited key, the
  // row was parked under one key and read again under the other, so a re-read listed the
  // server's row beside (or instead of) the pending change made after the revert.
  std::vector<Byte> Key;
  if (E.OldKeyData) Key.assign(E.OldKeyData, E.OldKeyData + FKeyDataLength);
  const TFiled Filed = UnfileKeys(aNode);
  FreeAndNilMem(E.OldKeyData);
  RefileKeys(aNode, Filed);
  if (!Key.empty()) SetNodeKey(aNode, Key.data(), Key.size());
  return true;
}

void TDA_NodeList::SetServerKey(TDA_Node* aNode, const Byte* Key) {
  const bool Own = !Key || std::memcmp(Key, aNode->KeyData(), FKeyDataLength) == 0;
  if (Own && !aNode->OldKeyData()) return;
  const TFiled Filed = UnfileKeys(aNode);
  TDA_NodeExtra& E = aNode->Extra();
  if (Own) {
    FreeAndNilMem(E.OldKeyData);
  } else {
    if (!E.OldKeyData) E.OldKeyData = static_cast<Byte*>(std::malloc(FKeyDataLength));
    std::memcpy(E.OldKeyData, Key, FKeyDataLength);
  }
  RefileKeys(aNode, Filed);
  aNode->DropExtraIfEmpty();
}

void TDA_NodeList::SetChangeKind(TDA_Node* aNode, TDA_RowFlagSet aKind) {
  const bool Ap = HasRF(aNode->RowFlags, rfApplied), Sk = HasRF(aNode->RowFlags, rfSkipped);
  auto Count = [&](TDA_RowFlags Flag, Integer& Total, Integer& Applied, Integer& Skipped) {
    const Integer d = Integer(HasRF(aKind, Flag)) - Integer(HasRF(aNode->RowFlags, Flag));
    Total += d;
    if (Ap) Applied += d;
    if (Sk) Skipped += d;
  };
  Count(rfInserted, FCachedInsertCount, FCachedInsertCountApplied, FCachedInsertCountSkipped);
  Count(rfEdited, FCachedEditCount, FCachedEditCountApplied, FCachedEditCountSkipped);
  aNode->RowFlags = (aNode->RowFlags & ~(RF(rfInserted) | RF(rfEdited))) | aKind;
}

// A change posted to a row whose earlier change is applied (written in the open transaction)
// but not committed yet. The plain steps passed it by: an edit found the row already edited or
// inserted and left it marked applied, so no apply wrote it and the commit dropped it, and a
// delete of an applied insert only took the row out of the buffer while the server kept it.
// Here the row keeps its applied mark, so that the transaction's end still reaches it, and is
// listed as changed again: the next apply writes the change as what the server now needs (an
// applied insert is a row of the server, so it is edited or deleted there from now on), a
// commit before that leaves the change pending, and a rollback puts back what the user posted
// (see ProcessUpdates).
void TDA_NodeList::PostAfterApply(TDA_Node* aNode, TDA_RowFlags aRowFlag) {
  // A row with a pending delete takes no further change (as in PostUpdate).
  if (HasRF(aNode->RowFlags, rfDeleted)) return;
  FNetAppliedMoved = true;
  auto [It, First] = FChangedAfterApply.try_emplace(aNode);
  TAppliedChange& A = It->second;
  if (First) A.WasInsert = HasRF(aNode->RowFlags, rfInserted);
  // Of the records kept for a rollback, the old one (from before the first apply) stays; the
  // record to go back to is the one the user posts now, the node's own. The contents the
  // apply wrote stay kept too: the row posted now still names the blob the write made of
  // them, which a rollback takes away (let go here, the rollback left that id in the row and
  // the next apply failed on it). Also when the change since is posted again after an apply
  // that did not write it (refused): the record that apply kept is older than this post, and
  // a rollback put it back over what the user posted since.
  if (TDA_CachedRecInfo* CI = aNode->CurRecInfo()) {
    FreeAndNilMem(CI->OrigNewRecData);
    CI->OrigNewRecLen = 0;
  }
  if (First || A.Written) {
    A.Written = false;
    A.Applied = HasRF(aNode->RowFlags, rfInserted) ? rfInserted : rfEdited;
    // The row as the apply wrote it is the old record: the next write finds the server's row
    // by it, and a revert goes back to it.
    if (aRowFlag == rfEdited && !aNode->OldRecData()) {
      TDA_NodeExtra& E = aNode->Extra();
      Integer Len;
      E.OldRecRef = aNode->TakeRecord(Len);
      E.OldRecLen = Len;
    }
    SetChangeKind(aNode, RF(rfEdited));
  }
  if (aRowFlag == rfDeleted) {
    SetChangeKind(aNode, 0);
    ToggleDeletedFlag(aNode);
  }
}

Integer TDA_NodeList::ChangedAfterApplyCount() const {
  Integer Count = 0;
  for (const auto& [N, A] : FChangedAfterApply)
    if (!A.Written && HasRF(N->RowFlags, rfApplied)) ++Count;
  return Count;
}

Integer TDA_NodeList::DeletedAfterApplyCount() const {
  Integer Count = 0;
  for (const auto& [N, A] : FChangedAfterApply)
    if (!A.Written && HasRF(N->RowFlags, rfApplied) && HasRF(N->RowFlags, rfDeleted)) ++Count;
  return Count;
}

Integer TDA_NodeList::NetAppliedCount() const {
  return FCachedInsertCountApplied - (FCachedDeleteCountApplied - DeletedAfterApplyCount());
}

bool TDA_NodeList::ChangedAfterApply(const TDA_Node* aNode) const {
  const auto It = FChangedAfterApply.find(aNode);
  return It != FChangedAfterApply.end() && !It->second.Written &&
         HasRF(aNode->RowFlags, rfApplied);
}

bool TDA_NodeList::ParkedRowTakesNewKey() const {
  for (const TDA_NodeIndexItem* It = FCachedUpdatesList.Head; It; It = It->Next) {
    const TDA_Node* N = It->Node;
    // Only a write to come moves a row's key: a delete keeps it, and a skipped row or one
    // applied with nothing changed since is not written.
    if (HasRF(N->RowFlags, rfDeleted) || HasRF(N->RowFlags, rfSkipped)) continue;
    if (HasRF(N->RowFlags, rfApplied) && !ChangedAfterApply(N)) continue;
    if (!N->OldKeyData() || std::memcmp(N->OldKeyData(), N->KeyData(), FKeyDataLength) == 0)
      continue;
    if (FStoredKeys.Contains(N, ParkedKey(N), FKeyDataLength)) return true;
  }
  return false;
}

// Only the change made since the apply is taken back: what the apply wrote is on the server
// until the transaction ends, and a cache that forgot it would disagree with the server after
// the commit (the row shown as before, the server holding the change) and lose it after a
// rollback.
bool TDA_NodeList::RevertChangeAfterApply(TDA_Node* aNode) {
  const auto It = aNode ? FChangedAfterApply.find(aNode) : FChangedAfterApply.end();
  if (It == FChangedAfterApply.end() || It->second.Written || !HasRF(aNode->RowFlags, rfApplied))
    return false;
  FNetAppliedMoved = true;
  // What is left is what the apply wrote: nothing to skip.
  if (HasRF(aNode->RowFlags, rfSkipped)) ToggleSkippedFlag(aNode);
  if (HasRF(aNode->RowFlags, rfDeleted)) ToggleDeletedFlag(aNode);
  TakeBackOldRecord(aNode);
  // An apply that did not write the change (skipped, refused) kept the record posted since as
  // the one a rollback goes back to: the change goes, and so does that record (as a post since
  // lets it go, PostAfterApply). Kept, the rollback brought the change taken back pending again,
  // and the next apply wrote it.
  if (TDA_CachedRecInfo* CI = aNode->CurRecInfo()) {
    FreeAndNilMem(CI->OrigNewRecData);
    CI->OrigNewRecLen = 0;
  }
  SetChangeKind(aNode, RF(It->second.Applied));
  It->second.Written = true;
  // Kept only for the change taken back after the server lost it: read once more at its next
  // visit, it leaves (nothing of it waits now). Kept marked gone, it was listed on after the
  // commit though the server no longer held it.
  if (HasRF(aNode->RowFlags, rfGoneOnServer))
    aNode->RowFlags = (aNode->RowFlags & ~RF(rfGoneOnServer)) | RF(rfNeedServerSync);
  // A new row marked for a read (found gone, or another dataset's delete of it heard before its
  // visit) is an applied insert again: its record goes for that read, as for an edit heard (a
  // copy kept for a rollback), and the read finds it gone and sets it aside (DeleteNode). With
  // its record kept, the read took the cache's row for the server's: it stayed listed through
  // the open transaction though the server no longer held it.
  if (HasRF(aNode->RowFlags, rfNeedServerSync)) ReleaseAppliedInsertRecord(aNode);
  return true;
}

bool TDA_NodeList::RevertNode(TDA_Node* aNode, bool RemoveFromCUList) {
  if (!aNode) return false;
  if (HasRF(aNode->RowFlags, rfInserted)) throw Exception(SDA_UnsupportedHere);
  // A row whose change is applied keeps what was written until the transaction ends; only a
  // change made since goes (a master's delete reverts its detail rows' edits this way too).
  if (HasRF(aNode->RowFlags, rfApplied)) {
    RevertChangeAfterApply(aNode);
    return false;
  }
  const bool Ap = HasRF(aNode->RowFlags, rfApplied), Sk = HasRF(aNode->RowFlags, rfSkipped);
  if (HasRF(aNode->RowFlags, rfEdited)) {
    aNode->RowFlags &= ~RF(rfEdited);
    --FCachedEditCount;
    if (Ap) --FCachedEditCountApplied;
    if (Sk) --FCachedEditCountSkipped;
    if (RemoveFromCUList) RemoveFromNodeIndexList(FCachedUpdatesList, aNode);
    TakeBackOldRecord(aNode);
    // A row kept only for the edit after the server lost it is read once more at its next
    // visit: still gone, it leaves; back on the server meanwhile, it shows as the server has it.
    if (HasRF(aNode->RowFlags, rfGoneOnServer))
      aNode->RowFlags = (aNode->RowFlags & ~RF(rfGoneOnServer)) | RF(rfNeedServerSync);
  } else if (HasRF(aNode->RowFlags, rfDeleted)) {
    if (aNode->OldRecData()) {
      aNode->RowFlags |= RF(rfEdited);
      ++FCachedEditCount;
      if (Ap) ++FCachedEditCountApplied;
      if (Sk) ++FCachedEditCountSkipped;
    } else if (RemoveFromCUList) {
      RemoveFromNodeIndexList(FCachedUpdatesList, aNode);
    }
    ToggleDeletedFlag(aNode);
  }
  const bool Pending = HasRF(aNode->RowFlags, rfInserted) || HasRF(aNode->RowFlags, rfEdited) ||
                       HasRF(aNode->RowFlags, rfDeleted);
  // Taken back with nothing left pending, the row is the server's row again and nothing of it
  // was skipped: the mark goes too (its counts went with the change above). Left on the row, it
  // made the next change posted to it count as skipped, and the applies passed that change by
  // unwritten until UnskipUpdates. An edit the take-back of a delete leaves pending is the
  // change under the skipped delete and keeps the mark.
  if (!Pending && Sk) aNode->RowFlags &= ~RF(rfSkipped);
  if (Pending) return false;
  for (TDA_NodeIndexItem* It = FCachedUpdatesList.Head; It; It = It->Next)
    if (It->Node == aNode) return true;
  return false;
}

void TDA_NodeList::RevertNodeOrigBuffers(TDA_Node* aNode) {
  TDA_CachedRecInfo* CI = aNode ? aNode->CurRecInfo() : nullptr;
  if (!CI) return;
  // A new row changed again after its apply keeps no record, only the contents the apply
  // wrote, which its own record gets back (sorted by ReturnWrittenBlobs).
  if (!CI->OrigNewRecData && !CI->OrigOldRecData) {
    RestoreOrigBlobs(aNode);
    return;
  }
  // The originals were packed on the heap; the node's own records live in the arena.
  auto Copy = [&](Byte*& Src, Integer& SrcLen, TDA_ArenaRef& Dst, Integer& DstLen) {
    Arena().FreeBytes(Dst, DstLen < 0 ? -DstLen : DstLen);
    Dst = 0;
    DstLen = 0;
    Dst = Arena().AllocBytes(SrcLen);
    if (SrcLen > 0) std::memcpy(Arena().Ptr(Dst), Src, static_cast<std::size_t>(SrcLen));
    DstLen = SrcLen;
    FreeAndNilMem(Src);
    SrcLen = 0;
  };
  TDA_NodeExtra& E = aNode->Extra();
  // Without a kept record the node's own stays: a row changed again after its apply keeps only
  // the old record from before the apply, and its record is what the user posted last.
  // The record left names no blob for a column whose contents the apply wrote (the record from
  // before the apply never did; the row's own had the id cleared by ReturnWrittenBlobs): those
  // contents come back into the chain with it, else the row showed the column empty and the
  // next apply wrote it so, or named a blob the rollback took away.
  if (CI->OrigNewRecData)
    if (Byte* P = aNode->NewRecord(CI->OrigNewRecLen))
      std::memcpy(P, CI->OrigNewRecData, static_cast<std::size_t>(CI->OrigNewRecLen));
  RestoreOrigBlobs(aNode);
  FreeAndNilMem(CI->OrigNewRecData);
  CI->OrigNewRecLen = 0;
  Copy(CI->OrigOldRecData, CI->OrigOldRecLen, E.OldRecRef, E.OldRecLen);
  aNode->RowFlags |= RF(rfNeedNodeSync);
}

void TDA_NodeList::DeleteNodeIndex(TDA_Node* aNode, TDA_NodeIndexItem*& curNodeIndex,
                                   TDA_NodeIndexItem* oldNodeIndex) {
  if (HasRF(aNode->RowFlags, rfDeleted)) throw Exception(Format(SDA_ShouldntHappen, {1}));
  if (HasRF(aNode->RowFlags, rfApplied)) ToggleAppliedFlag(aNode);
  if (HasRF(aNode->RowFlags, rfSkipped)) ToggleSkippedFlag(aNode);
  if (HasRF(aNode->RowFlags, rfEdited)) --FCachedEditCount;
  if (HasRF(aNode->RowFlags, rfInserted)) --FCachedInsertCount;
  aNode->RowFlags &= ~(RF(rfEdited) | RF(rfInserted));
  PutRecord(aNode, nullptr, nullptr, rbtOldRec);
  FreeCurRecInfo(aNode);
  if (oldNodeIndex) {
    if (oldNodeIndex->Next != curNodeIndex) throw Exception(Format(SDA_ShouldntHappen, {2}));
    oldNodeIndex->Next = curNodeIndex->Next;
  } else {
    if (FCachedUpdatesList.Head != curNodeIndex) throw Exception(Format(SDA_ShouldntHappen, {3}));
    FCachedUpdatesList.Head = curNodeIndex->Next;
  }
  if (FCachedUpdatesList.Tail == curNodeIndex) FCachedUpdatesList.Tail = oldNodeIndex;
  delete curNodeIndex;
  curNodeIndex = nullptr;
}

void TDA_NodeList::ProcessUpdates(TDA_CachedUpdatesProcess aProcess) {
  if (FProcessingUpdates) return;
  TRestore<bool> Busy(FProcessingUpdates, true);
  FApplyWalkStopped = false;
  FApplyStopReason = nullptr;
  TRestore<bool> Stopped(FApplyWalkStopped, false);
  Integer NotReached = 0;
  if (aProcess == cupApply) {
    FCachedEditCountApplied = FCachedInsertCountApplied = FCachedDeleteCountApplied = 0;
    FCachedEditCountSkipped = FCachedInsertCountSkipped = FCachedDeleteCountSkipped = 0;
  }
  // An apply that fails on a row (its handler answered fail, say) ends before the rows after it:
  // those an earlier apply wrote or skipped keep their marks, and are counted again here from the
  // marks. Counted nowhere, a commit passed an applied row by as if nothing were applied (the
  // cache held it applied after the transaction was over, and a later rollback made it pending
  // again to be written twice), and a rollback took its count below zero.
  auto Recount = OnScopeFailure([this, aProcess] {
    if (aProcess != cupApply) return;
    FCachedEditCountApplied = FCachedInsertCountApplied = FCachedDeleteCountApplied = 0;
    FCachedEditCountSkipped = FCachedInsertCountSkipped = FCachedDeleteCountSkipped = 0;
    for (TDA_NodeIndexItem* It = FCachedUpdatesList.Head; It; It = It->Next) {
      if (HasRF(It->Node->RowFlags, rfApplied)) MoveCount(It->Node, 1, true);
      if (HasRF(It->Node->RowFlags, rfSkipped)) MoveCount(It->Node, 1, false);
    }
  });
  const Integer Before = GetCurRowNum();
  FCachedUpdateRef = {nullptr, StoredNodePos, 0, 0, 0};
  Integer Exhausted = 0;
  TDA_NodeIndexItem* Prev = nullptr;
  for (TDA_NodeIndexItem* It = FCachedUpdatesList.Head; It;) {
    TDA_NodeIndexItem* Next = It->Next;
    TDA_Node* N = It->Node;
    ++FCachedUpdateRef.Pos;
    FCachedUpdateRef.Node = N;
    const bool Pending = HasRF(N->RowFlags, rfInserted) || HasRF(N->RowFlags, rfEdited) ||
                         HasRF(N->RowFlags, rfDeleted);
    bool Dropped = false;
    switch (aProcess) {
      case cupApply: {
        // A row changed again after its apply is written again (PostAfterApply), unless that
        // change is skipped. It keeps the records from before its first apply for a rollback,
        // and stays marked applied, its change waiting, when it is not written now.
        const auto After = FChangedAfterApply.find(N);
        const bool Again = ChangedAfterApply(N);
        if (HasRF(N->RowFlags, rfApplied)) MoveCount(N, 1, true);
        if (HasRF(N->RowFlags, rfSkipped)) MoveCount(N, 1, false);
        if (Pending && !HasRF(N->RowFlags, rfSkipped) &&
            (!HasRF(N->RowFlags, rfApplied) || Again)) {
          // A row handler unprepared the dataset (took its transaction away, say): the field
          // row the next row is loaded into is gone with the preparation, and the write would
          // run without it. The rows from here are left exactly as they are, still pending, and
          // counted as before; the walk goes on only to keep the counts of the rows it passes,
          // and the apply ends with an error once it is over.
          if (FApplyWalkStopped) {
            ++NotReached;
            break;
          }
          if (TDA_CachedRecInfo* CI = N->CurRecInfo();
              CI && After == FChangedAfterApply.end()) {
            FreeAndNilMem(CI->OrigNewRecData);
            FreeAndNilMem(CI->OrigOldRecData);
            CI->OrigNewRecLen = CI->OrigOldRecLen = 0;
            FreeOrigBlobs(CI);
          }
          if (!FOnApplyUpdate) throw Exception(SDA_UnableToProcessUpdates);
          // A change made since an earlier apply: the write keeps the record posted since and
          // its contents for a rollback, over the contents the earlier write made (the row's
          // record names the blob that write gave them). Not written now (skipped, refused), the
          // row is as before the walk: the change waits, and taken back later (RevertRecord,
          // CancelUpdates) it names that blob again, whose contents a rollback needs. Kept as
          // this walk left them, the rollback found only the contents taken back, and the row
          // named a blob the rollback took away ("invalid BLOB ID" at its next read).
          PDA_BlobNode KeptBefore = nullptr;
          bool WrittenNow = false;
          if (Again)
            if (const TDA_CachedRecInfo* CI = N->CurRecInfo()) {
              PDA_BlobNode* Tail = &KeptBefore;
              for (TDA_BlobNode* K = CI->OrigBlobHead; K; K = K->Next) {
                *Tail = NewBlobNode();
                TransferBlobNodeData(K, *Tail, false);
                Tail = &(*Tail)->Next;
              }
            }
          auto KeptAsBefore = OnScopeExit([N, Again, &KeptBefore, &WrittenNow] {
            TDA_CachedRecInfo* CI = Again && !WrittenNow ? N->CurRecInfo() : nullptr;
            if (CI) {
              FreeAndNilMem(CI->OrigNewRecData);
              CI->OrigNewRecLen = 0;
              FreeOrigBlobs(CI);
              CI->OrigBlobHead = std::exchange(KeptBefore, nullptr);
            }
            FreeBlobRefList(KeptBefore);
          });
          // Counted above; the mark comes back (with its count) unless the change is written.
          if (Again) ToggleAppliedFlag(N);
          auto Unwritten = OnScopeFailure([this, N, Again] {
            if (Again && !HasRF(N->RowFlags, rfApplied)) ToggleAppliedFlag(N);
          });
          // The key the server holds the row by before its first write in this transaction,
          // for a rollback to put back (none for a new row).
          const bool FirstWrite = !AppliedInTransaction(N);
          std::vector<Byte> KeyBefore;
          if (FirstWrite && !HasRF(N->RowFlags, rfInserted))
            KeyBefore.assign(ParkedKey(N), ParkedKey(N) + FKeyDataLength);
          TDA_UpdateAction Action = uacApplied;
          // A handler that keeps answering retry or ignore is asked a bounded number of
          // times; then the row counts as failed and the walk reports it at the end.
          Integer Asked = 0;
          for (;;) {
            FOnApplyUpdate(this, N, Action);
            if (Action != uacRetry && Action != uacIgnore) break;
            if (++Asked > DA_MaxApplyRetries) {
              Action = uacFail;
              ++Exhausted;
              break;
            }
            if (Action == uacRetry) Action = uacApplied;
          }
          // The row in hand was held back: its handler ended the transaction the walk writes
          // in and asked for the row again, which would go into the transaction that follows.
          // It is not written and stays pending as the rows the walk did not reach, and the
          // apply's error counts it with them. Counted nowhere, an apply whose last row was held
          // back so ended without an error, as if the row were written.
          if (Action == uacFail && FApplyWalkStopped && Asked <= DA_MaxApplyRetries) ++NotReached;
          WrittenNow = Action == uacApplied;
          if (Action == uacApplied) {
            // Written: the server holds the row by the key just written until the transaction
            // ends. Kept as the old key, the key from before led a re-read, a later write and
            // a take-back of a later change to a row the server no longer holds there.
            if (FirstWrite) FKeyBeforeApply.emplace(N, std::move(KeyBefore));
            SetServerKey(N, nullptr);
          }
          if (Action == uacApplied && !HasRF(N->RowFlags, rfApplied))
            ToggleAppliedFlag(N);
          else if (Action == uacSkip && !HasRF(N->RowFlags, rfSkipped))
            ToggleSkippedFlag(N);
          // A new row written now stands on the server under its key, and a cursor still
          // fetching sees what its own transaction wrote: the fetch passes that row by, as it
          // does a posted insert's. One brought back by a re-read while it was in the cache
          // alone was not filed so, and was listed twice once the fetch reached its key.
          if (Action == uacApplied && HasRF(N->RowFlags, rfInserted) &&
              !FPIKeys.Contains(N, N->KeyData(), FKeyDataLength))
            PIAdd(N);
          if (Again && HasRF(N->RowFlags, rfApplied))
            After->second.Written = true;
          else if (Again)
            ToggleAppliedFlag(N);  // skipped or failed: the change waits, as before the walk
        }
        break;
      }
      case cupCancel:
        // Of a row changed again after its apply only the new change goes.
        if (RevertChangeAfterApply(N)) {
          if (FOnCancelUpdate) FOnCancelUpdate(this, N);
          break;
        }
        if (HasRF(N->RowFlags, rfApplied) || HasRF(N->RowFlags, rfSkipped)) break;
        if (HasRF(N->RowFlags, rfInserted)) {
          DeleteNode(N);  // drops its item as well
          Dropped = true;
        } else if (RevertNode(N, false) ||
                   // A row edited and then deleted comes back from its delete still edited:
                   // the edit is reverted too, so no change of it stays pending.
                   (HasRF(N->RowFlags, rfEdited) && RevertNode(N, false))) {
          if (FOnCancelUpdate) FOnCancelUpdate(this, N);
          DeleteNodeIndex(N, It, Prev);
          Dropped = true;
        }
        break;
      case cupUnskip:
        if (HasRF(N->RowFlags, rfSkipped)) ToggleSkippedFlag(N);
        break;
      case cupCommit: {
        if (N == FWrittenAfterEnd) break;  // written in the transaction still open
        if (FCommitOnly && FCommitOnly->count(N) == 0) break;  // not made final by this end
        // The key the apply wrote is the row's key on the server for good (its old key).
        FKeyBeforeApply.erase(N);
        if (TDA_CachedRecInfo* CI = N->CurRecInfo()) {
          FreeAndNilMem(CI->OrigNewRecData);
          FreeAndNilMem(CI->OrigOldRecData);
          CI->OrigNewRecLen = CI->OrigOldRecLen = 0;
          FreeOrigBlobs(CI);
        }
        bool Unwritten = false;
        if (const auto After = FChangedAfterApply.find(N); After != FChangedAfterApply.end()) {
          Unwritten = !After->second.Written;
          FChangedAfterApply.erase(After);
        }
        if (HasRF(N->RowFlags, rfApplied)) {
          Node_PurgeConflict(N, -1, cntHardValue);
          Node_PurgeConflict(N, -1, cntSoftValue);
          ToggleAppliedFlag(N);
          // What the apply wrote is final; a change made since stays pending, a change of the
          // row the server now holds (tried again by the next apply, as a skipped row is).
          if (Unwritten) {
            if (HasRF(N->RowFlags, rfSkipped)) ToggleSkippedFlag(N);
            break;
          }
          // A row set aside for its row's delete in this transaction (DeleteNode) goes for good:
          // the delete is final with the apply. One a read took in again since (the key given
          // back on the server) is listed, and stays as any applied row.
          const bool SetAside = FSetAside.erase(N) != 0 && !HasRF(N->RowFlags, rfPos) &&
                                !HasRF(N->RowFlags, rfNeg);
          if (HasRF(N->RowFlags, rfDeleted) || SetAside)
            DeleteNode(N);
          else
            DeleteNodeIndex(N, It, Prev);
          Dropped = true;
        } else if (HasRF(N->RowFlags, rfSkipped)) {
          ToggleSkippedFlag(N);
        }
        break;
      }
      case cupRollback:
        if (N == FWrittenAfterEnd) break;  // written in the transaction still open
        // Set aside for its row's delete in this transaction (DeleteNode): the rollback takes the
        // delete back with the apply, and the row is an applied row as any other here; it stays
        // stored off the list for the read after the rollback to bring back.
        if (FSetAside.erase(N) != 0) {
          FSetAsideBack = true;
          FBackFromAside.insert(N);
        }
        if (HasRF(N->RowFlags, rfApplied)) ToggleAppliedFlag(N);
        if (HasRF(N->RowFlags, rfSkipped)) ToggleSkippedFlag(N);
        RevertNodeOrigBuffers(N);
        // The server holds the row by its key from before the transaction again.
        if (const auto K = FKeyBeforeApply.find(N); K != FKeyBeforeApply.end()) {
          const std::vector<Byte> Before = std::move(K->second);
          FKeyBeforeApply.erase(K);
          if (!Before.empty()) {
            SetServerKey(N, Before.data());
            // Read again while off the buffer under the key the apply wrote (the rows read
            // before the rollback was told), the row waits under its old key now; a row of no
            // change listed there is the server's copy of this very row, fetched while the
            // cache looked for it elsewhere. It goes, so the next read lists the row once,
            // with the change pending.
            // Only the rows listed are looked at: a look-up of a waiting row's key (this very
            // row's, say, found gone and waiting for the row it followed) fetches on until the
            // row is placed, and the walk read every row left on the server to find a copy that
            // can only be among the rows already read.
            TDA_NodeRef Ref{};
            if (FStoredKeys.Contains(N, ParkedKey(N), FKeyDataLength) &&
                FindNode(Before.data(), false, Ref) && Ref.Node && Ref.Node != N &&
                !IsSentinel(Ref.Node) && !HasRF(Ref.Node->RowFlags, rfInserted) &&
                !HasRF(Ref.Node->RowFlags, rfEdited) && !HasRF(Ref.Node->RowFlags, rfDeleted) &&
                (HasRF(Ref.Node->RowFlags, rfPos) || HasRF(Ref.Node->RowFlags, rfNeg)))
              DeleteNode(Ref.Node);
          }
        }
        // Found gone by a read in the transaction (under the key the apply wrote, which the
        // rollback took off the server): that finding is the transaction's, and the row is read
        // once more under the key it has now. Kept marked gone, it was shown from the cache
        // beside the server's row under its old key.
        if (HasRF(N->RowFlags, rfGoneOnServer))
          N->RowFlags = (N->RowFlags & ~RF(rfGoneOnServer)) | RF(rfNeedServerSync);
        // A new row changed again after its apply is a cached insert again, with the values
        // posted last; deleted again, it is gone from the cache as from the server.
        if (const auto After = FChangedAfterApply.find(N); After != FChangedAfterApply.end()) {
          const bool WasInsert = After->second.WasInsert;
          FChangedAfterApply.erase(After);
          // Changed since, it counted as a row of the server (an edit, or a delete the server
          // had not seen): the rollback takes it off the server while the count kept for the
          // dataset still holds it. The count is taken again; kept, a retaining rollback (the
          // dataset stays open) left it one row too many until the rows were read again.
          if (WasInsert) FNetAppliedMoved = true;
          if (WasInsert && HasRF(N->RowFlags, rfDeleted)) {
            DeleteNode(N);  // drops its item as well
            Dropped = true;
          } else if (WasInsert) {
            SetChangeKind(N, RF(rfInserted));
            // A cached new row keeps no old key: the one its edit as a server row took would
            // let a server row of that key take its place.
            if (TDA_NodeExtra* E = N->Ext(); E && E->OldKeyData) {
              const TFiled Filed = UnfileKeys(N);
              FreeAndNilMem(E->OldKeyData);
              RefileKeys(N, Filed);
            }
          }
        }
        break;
    }
    if (!Dropped) Prev = It;
    It = Next;
  }
  FCachedUpdateRef = {FCachedUpdateNode, 0, 0, 0, 0};
  // The walk may have taken out every row shown (cancelled inserts, committed deletes) before the
  // rows beyond them were fetched. A settle on a list with no row to stand on fetches nothing,
  // so the dataset looked empty while the server held rows: the next one is fetched first, and
  // the current row goes onto it.
  // (An unprepared dataset has no cursor to fetch from: it builds its rows at the next open.)
  if (GetRowCount() == 0 && !FBufferHasEof && FOnNeedRecord && !FApplyWalkStopped) {
    FCurRef = FEofRef;
    bool Aborted = false;
    FOnNeedRecord(this, true, Aborted, 1);
  }
  // A one-way list standing on a row it hides (deleted in the cache, its delete written now or
  // still pending) with rows still to read stays there, as the delete left it: the next move
  // reads on from there. The settle would fetch the next row and move onto it, a move no step
  // asked for and no scroll event told (the fetch letting go of the row it stood on). Met only
  // with rows shown before it in the list (a row added after them and deleted again); with
  // none, the list was taken as empty above and went on to the next row. So does one with rows
  // listed after it that a search read ahead and held (FUniHolding), the end read or not: the
  // settle moved onto the first of them, and the row after the deleted one showed no place.
  const bool HeldAfter = FUnidirectional && FCurRef.Node && !IsSentinel(FCurRef.Node) &&
                         FCurRef.Node->Next() && !IsSentinel(FCurRef.Node->Next());
  if (!(FUnidirectional && (!FBufferHasEof || HeldAfter) && CurrentHidden()))
    RefMoveBy(FCurRef, 0, true);
  AdjRowNum(Before - GetCurRowNum());
  if (FApplyWalkStopped && NotReached > 0)
    throw Exception(
        Format(FApplyStopReason ? FApplyStopReason : SDA_ApplyStoppedUnprepared, {NotReached}));
  if (Exhausted > 0)
    throw Exception(Format(SDA_ApplyRetriesExhausted, {DA_MaxApplyRetries, Exhausted}));
}
