// Row node list: structure, positions and hidden counts, movement, row numbers, lookup, fetching.
#include "DA_NodeList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "DA_NodesConsts.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

namespace {
void HidFlags(const TDA_Node* N, Integer& d, Integer& f, Integer& b) {
  const bool Del = N && HasRF(N->RowFlags, rfDeleted);
  const bool Fil = N && HasRF(N->RowFlags, rfFiltered);
  d = Del;
  f = Fil;
  b = Del && Fil;
}
// Does a reference at r count a node at q?
bool Incl(Integer r, Integer q) { return q >= 1 ? r >= q : r <= q; }
// A walk longer than this asks the position index instead (building it on first need).
constexpr long long IndexWalkLimit = 256;
// Lists longer than this find keys through the key hash.
constexpr Integer KeyHashMinRows = 64;
// The rows either side of the current and the buffer row, and the newest ones, that a key
// look-up tries before it looks further; lists of up to WindowMinRows rows are walked whole.
constexpr Integer WindowRows = 101;
constexpr Integer WindowMinRows = 500;
}  // namespace

TDA_NodeList::TDA_NodeList(Word AKeyDataLength)
    : FArena(std::make_unique<TDA_NodeArena>(AKeyDataLength)), FKeyDataLength(AKeyDataLength) {
  FBofNode = FArena->AllocNode();
  FEofNode = FArena->AllocNode();
  FCachedUpdateNode = FArena->AllocNode();
  Initialize(true);
}

TDA_NodeList::~TDA_NodeList() {
  try {
    DestroyItems();
  } catch (...) {
    ReportSwallowedException(u"TDA_NodeList destructor");
  }
  // The arena takes every page with it.
}

TDA_NodeRef* TDA_NodeList::Refs(Integer i) {
  switch (i) {
    case 0: return &FBofRef;
    case 1: return &FEofRef;
    case 2: return &FMidRef;
    case 3: return &FCurRef;
    default: return &FBufRef;
  }
}

void TDA_NodeList::Initialize(bool ResetNodeFlags) {
  FBofNode->SetPrev(nullptr);
  FBofNode->SetNext(FEofNode);
  FEofNode->SetPrev(FBofNode);
  FEofNode->SetNext(nullptr);
  FBofNode->RowFlags = FEofNode->RowFlags = RF(rfBof) | RF(rfEof);
  FBofRef = {FBofNode, 0, 0, 0, 0};
  FEofRef = {FEofNode, 1, 0, 0, 0};
  FCachedUpdateRef = {FCachedUpdateNode, 0, 0, 0, 0};
  FMidRef = FCurRef = FBufRef = FBofRef;
  // No row is linked any more: the indexes start again, empty and unbuilt.
  FPosIndex.Clear();
  FNegIndex.Clear();
  FKeyHash.Clear();
  FIndexed = false;
  PIClear();
  FRowNumAdjust = 0;
  FRowNumOffset = 0;
  FBottomPlaced.clear();  // no row is linked any more
  FTopPlaced.clear();
  FChainBefore.clear();
  if (ResetNodeFlags) {
    FUniRowAdjust = -1;
    UniResetLetGoHidden();
    FUniLeftKey.clear();
    FUniCarried.clear();
    FBufferHasBof = FBufferHasEof = true;
    FCheckSelected = FCheckConflicts = false;
    DestroyNodeIndexList(FCachedUpdatesList);
    FChangedAfterApply.clear();
    FKeyBeforeApply.clear();
    FSetAside.clear();
    FBackFromAside.clear();
    FCachedEditCount = FCachedInsertCount = FCachedDeleteCount = 0;
    FCachedEditCountApplied = FCachedInsertCountApplied = FCachedDeleteCountApplied = 0;
    FCachedEditCountSkipped = FCachedInsertCountSkipped = FCachedDeleteCountSkipped = 0;
  }
}

void TDA_NodeList::DestroyList(TDA_Node*& Chain, Integer& Count) {
  if (&Chain == &FTempList) {
    FStoredKeys.Clear();
    ForgetWaiting();
    FRestoreAfter.clear();
    FAsideAfter.clear();
    FUniAppliedAfter.clear();
    FUniEditedAfter.clear();
    FUniEditedAsked.clear();
    FEditedAfter.clear();
    FRowsAfter.clear();
    FNewRowsAfter.clear();
    FEditedListed.clear();
  }
  while (TDA_Node* N = Chain) {
    Chain = N->Next();
    DestroyNode(N);
    --Count;
  }
  Count = 0;
}

void TDA_NodeList::DestroyItems() {
  DestroyList(FTempList, FTempCount);
  DestroyList(FFreeList, FFreeCount);
  TDA_Node* N = FBofNode->Next();
  while (N && N != FEofNode) {
    TDA_Node* Nx = N->Next();
    DestroyNode(N);
    N = Nx;
  }
  Initialize(true);
}

TDA_Node* TDA_NodeList::CreateNode() { return FArena->AllocNode(); }

bool TDA_NodeList::AppliedKeyEdit(const TDA_Node* aNode) const {
  const auto K = FKeyBeforeApply.find(aNode);
  return K != FKeyBeforeApply.end() && K->second.size() == FKeyDataLength && FKeyDataLength > 0 &&
         std::memcmp(K->second.data(), aNode->KeyData(), FKeyDataLength) != 0;
}

void TDA_NodeList::DestroyNode(TDA_Node* aNode) {
  if (!aNode) return;
  if (FOnNodeFreed) FOnNodeFreed(this, aNode);
  FChangedAfterApply.erase(aNode);
  FKeyBeforeApply.erase(aNode);
  FSetAside.erase(aNode);
  FBackFromAside.erase(aNode);
  FreeNodeKeyBuffers(aNode);
  FreeNodeDataBuffers(aNode, true, true);
  FArena->FreeNodeSlot(aNode);
}

TDA_Node* TDA_NodeList::GetNewNode() {
  TDA_Node* N;
  if (FFreeList) {
    N = FFreeList;
    FFreeList = N->Next();
    --FFreeCount;
  } else {
    N = CreateNode();
  }
  N->SetPrev(nullptr);
  N->SetNext(nullptr);
  N->RowFlags = 0;
  if (FDefaultSelectedState) {
    N->RowFlags = RF(rfSelected);
    FCheckSelected = true;
  }
  return N;
}

void TDA_NodeList::UpdateDescriptors(Word NewKeyDataLength) {
  DestroyItems();
  // Sentinels are rebuilt in the new slot size; their keys are scratch space.
  if (NewKeyDataLength != FKeyDataLength) {
    FArena = std::make_unique<TDA_NodeArena>(NewKeyDataLength);
    FBofNode = FArena->AllocNode();
    FEofNode = FArena->AllocNode();
    FCachedUpdateNode = FArena->AllocNode();
    FKeyDataLength = NewKeyDataLength;
  }
  Initialize(true);
}

void TDA_NodeList::AddToNodeIndexList(TDA_NodeIndexList& List, TDA_Node* aNode, bool AAddToHead) {
  if (!aNode) return;
  auto* It = new TDA_NodeIndexItem{nullptr, aNode};
  if (!List.Head) {
    List.Head = List.Tail = It;
  } else if (AAddToHead) {
    It->Next = List.Head;
    List.Head = It;
  } else {
    List.Tail->Next = It;
    List.Tail = It;
  }
}

bool TDA_NodeList::RemoveFromNodeIndexList(TDA_NodeIndexList& List, TDA_Node* aNode) {
  TDA_NodeIndexItem* Prev = nullptr;
  for (TDA_NodeIndexItem* It = List.Head; It; Prev = It, It = It->Next) {
    if (It->Node != aNode) continue;
    (Prev ? Prev->Next : List.Head) = It->Next;
    if (List.Tail == It) List.Tail = Prev;
    delete It;
    return true;
  }
  return false;
}

void TDA_NodeList::PIAdd(TDA_Node* N) {
  AddToNodeIndexList(FPIList, N, true);
  FPIKeys.Add(N, N->KeyData(), FKeyDataLength, 0);
  if (const Byte* Old = N->OldKeyData(); Old && std::memcmp(Old, N->KeyData(), FKeyDataLength))
    FPIKeys.Add(N, Old, FKeyDataLength, 0);
}

bool TDA_NodeList::PIRemove(TDA_Node* N) {
  // Only a row filed in the index is listed: the list's own walk is spared for every other.
  bool Filed = FPIKeys.Remove(N, N->KeyData(), FKeyDataLength);
  if (const Byte* Old = N->OldKeyData(); Old && std::memcmp(Old, N->KeyData(), FKeyDataLength))
    Filed = FPIKeys.Remove(N, Old, FKeyDataLength) || Filed;
  return Filed && RemoveFromNodeIndexList(FPIList, N);
}

void TDA_NodeList::PIClear() {
  DestroyNodeIndexList(FPIList);
  FPIKeys.Clear();
  FUniPostedKeys.clear();
  FUniWroteDelete = false;
}

void TDA_NodeList::Park(TDA_Node* N) {
  N->SetPrev(nullptr);
  N->SetNext(FTempList);
  if (FTempList) FTempList->SetPrev(N);
  FTempList = N;
  ++FTempCount;
  FStoredKeys.Add(N, ParkedKey(N), FKeyDataLength, ParkTag(++FParkBatch, 0));
}

void TDA_NodeList::Unpark(TDA_Node* N) {
  const bool Filed = FStoredKeys.Remove(N, ParkedKey(N), FKeyDataLength);
  MORVELT_ASSERT(Filed);
  TDA_Node* P = N->Prev();
  TDA_Node* Nx = N->Next();
  if (P)
    P->SetNext(Nx);
  else
    FTempList = Nx;
  if (Nx) Nx->SetPrev(P);
  N->SetPrev(nullptr);
  N->SetNext(nullptr);
  --FTempCount;
  // Off the chain (fetched in its place, brought back, deleted) it waits for no row.
  if (!FWaiting.empty()) StopWaiting(N);
  FRestoreAfter.erase(N);
  FAsideAfter.erase(N);
  FBackFromAside.erase(N);
  FUniAppliedAfter.erase(N);
  FUniEditedAfter.erase(N);
  FEditedAfter.erase(N);
  FRowsAfter.erase(N);
  FNewRowsAfter.erase(N);
  FEditedListed.erase(N);
}

TDA_NodeList::TFiled TDA_NodeList::UnfileKeys(TDA_Node* N) {
  TFiled F;
  const std::size_t L = FKeyDataLength;
  if (FStoredKeys.Count()) F.Stored = FStoredKeys.Remove(N, ParkedKey(N), L, &F.Tag);
  if (FPIKeys.Count()) {
    // Listed as often as filed under its key.
    while (FPIKeys.Remove(N, N->KeyData(), L)) ++F.Posted;
    if (const Byte* Old = N->OldKeyData(); Old && std::memcmp(Old, N->KeyData(), L))
      while (FPIKeys.Remove(N, Old, L)) {
      }
  }
  return F;
}

void TDA_NodeList::RefileKeys(TDA_Node* N, const TFiled& F) {
  const std::size_t L = FKeyDataLength;
  if (F.Stored) FStoredKeys.Add(N, ParkedKey(N), L, F.Tag);
  for (Integer i = 0; i < F.Posted; ++i) {
    FPIKeys.Add(N, N->KeyData(), L, 0);
    if (const Byte* Old = N->OldKeyData(); Old && std::memcmp(Old, N->KeyData(), L))
      FPIKeys.Add(N, Old, L, 0);
  }
}

std::string TDA_NodeList::VerifyParked() {
  const std::size_t L = FKeyDataLength;
  Integer n = 0;
  std::int64_t LastTag = std::numeric_limits<std::int64_t>::min();
  for (TDA_Node *N = FTempList, *P = nullptr; N; P = N, N = N->Next(), ++n) {
    if (N->Prev() != P) return "stored chain: a row's back link is wrong";
    std::int64_t Tag = 0;
    Integer Seen = 0;
    FStoredKeys.ForEach(ParkedKey(N), L, [&](TDA_Node* M, std::int64_t T) {
      if (M != N) return;
      ++Seen;
      Tag = T;
    });
    if (Seen != 1) return "stored chain: a row is filed " + std::to_string(Seen) + " times";
    if (Tag <= LastTag) return "stored chain: the tags do not follow the chain";
    LastTag = Tag;
  }
  if (n != FTempCount) return "stored chain: count differs";
  if (FStoredKeys.Count() != static_cast<std::size_t>(n))
    return "stored keys hold " + std::to_string(FStoredKeys.Count()) + " rows, the chain " +
           std::to_string(n);
  std::size_t Entries = 0;
  for (const TDA_NodeIndexItem* It = FPIList.Head; It; It = It->Next) {
    TDA_Node* N = It->Node;
    const Byte* Old = N->OldKeyData();
    const bool Two = Old && std::memcmp(Old, N->KeyData(), L);
    Entries += Two ? 2 : 1;
    if (!FPIKeys.Contains(N, N->KeyData(), L) || (Two && !FPIKeys.Contains(N, Old, L)))
      return "a posted insert is missing from its key index";
  }
  if (Entries != FPIKeys.Count()) return "posted-insert keys: count differs";
  return {};
}

void TDA_NodeList::DestroyNodeIndexList(TDA_NodeIndexList& List) {
  while (TDA_NodeIndexItem* It = List.Head) {
    List.Head = It->Next;
    delete It;
  }
  List.Tail = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Ends and counts

// A one-way list lets go its rows at each fetch: one that has let go a row it showed
// (FUniRowAdjust counts them) and now holds only hidden rows (the rows a walk read last hidden by
// the filter, or deleted in the cache) is past its last row shown, not without rows. At the end
// it stands at the end alone, as a walk with nothing hidden ends; taken for an empty list, the
// walk ended at the beginning as well as the end. With no row shown at all it is empty.
//
// Empty to the ends' tests means no row shown, as the options say. The marks alone (the
// emptiness test counts every deleted or filtered row as no row, whatever the options) left a
// list whose rows were all shown but marked at both ends at once: every row failing a record
// filter the program had not switched on, or deleted in the cache while deleted rows are shown.
bool TDA_NodeList::EmptyLook() const {
  return GetRowCount() <= 0 && !(FUnidirectional && FUniRowAdjust > 0);
}

bool TDA_NodeList::CurBof() const {
  MORVELT_ASSERT(FCurRef.Node);
  return FCurRef.Node == FBofNode || (EmptyLook() && FCurRef.Node == FEofNode);
}
bool TDA_NodeList::CurEof() const {
  MORVELT_ASSERT(FCurRef.Node);
  return FCurRef.Node == FEofNode || (EmptyLook() && FCurRef.Node == FBofNode);
}
bool TDA_NodeList::BufBof() const {
  MORVELT_ASSERT(FBufRef.Node);
  return FBufRef.Node == FBofNode || (EmptyLook() && FBufRef.Node == FEofNode);
}
bool TDA_NodeList::BufEof() const {
  MORVELT_ASSERT(FBufRef.Node);
  return FBufRef.Node == FEofNode || (EmptyLook() && FBufRef.Node == FBofNode);
}

Integer TDA_NodeList::GetRowCount() const {
  Integer n = GetItemCount();
  const Integer Del = FBofRef.DelCnt + FEofRef.DelCnt, Fil = FBofRef.FilCnt + FEofRef.FilCnt,
                Dbl = FBofRef.DblCnt + FEofRef.DblCnt;
  if (FFilterDel) n -= Del;
  if (FFiltered) n -= Fil;
  if (FFilterDel && FFiltered) n += Dbl;
  return n;
}

bool TDA_NodeList::GetIsEmpty() const {
  // Live rows: neither deleted nor filtered, whatever the options.
  const Integer Hidden = FBofRef.DelCnt + FEofRef.DelCnt + FBofRef.FilCnt + FEofRef.FilCnt -
                         FBofRef.DblCnt - FEofRef.DblCnt;
  return GetItemCount() - Hidden <= 0;
}

// ---------------------------------------------------------------------------------------------
// Movement

bool TDA_NodeList::Hidden(const TDA_Node* N, bool AllowDeleted, bool AllowFiltered) const {
  if (!N || IsSentinel(N)) return false;
  return (!AllowDeleted && HasRF(N->RowFlags, rfDeleted)) ||
         (!AllowFiltered && HasRF(N->RowFlags, rfFiltered));
}

void TDA_NodeList::StepRef(TDA_NodeRef& R, bool Forward) const {
  TDA_Node* A = R.Node;
  MORVELT_ASSERT(A);
  TDA_Node* B = Forward ? A->Next() : A->Prev();
  MORVELT_ASSERT(B);
  Integer ad, af, ab, bd, bf, bb;
  HidFlags(IsSentinel(A) ? nullptr : A, ad, af, ab);
  HidFlags(IsSentinel(B) ? nullptr : B, bd, bf, bb);
  const Integer r = R.Pos;
  auto Add = [&](Integer s, Integer d, Integer f, Integer b) {
    R.DelCnt += s * d;
    R.FilCnt += s * f;
    R.DblCnt += s * b;
  };
  if (Forward) {
    if (r >= 1)
      Add(1, bd, bf, bb);
    else if (r == 0) {
      Add(-1, ad, af, ab);
      Add(1, bd, bf, bb);
    } else
      Add(-1, ad, af, ab);
    R.Pos = r + 1;
  } else {
    if (r >= 2)
      Add(-1, ad, af, ab);
    else if (r == 1) {
      Add(-1, ad, af, ab);
      Add(1, bd, bf, bb);
    } else
      Add(1, bd, bf, bb);
    R.Pos = r - 1;
  }
  R.Node = B;
}

bool TDA_NodeList::NoHiddenCounts() const {
  return FBofRef.DelCnt == 0 && FBofRef.FilCnt == 0 && FEofRef.DelCnt == 0 && FEofRef.FilCnt == 0;
}

void TDA_NodeList::IterateNodeRef(TDA_NodeRef& ARef, Integer Direction, bool AllowDeleted,
                                  bool AllowFiltered, bool AllowFetches, bool AllowNilNode) {
  // A reference with a place and no row has nothing to step from. At or beyond an end it is
  // that end; with a nil result allowed it is left as it is. Between the ends its place is a
  // row's, and the walk starts there, as a move of such a reference does (RefMoveBy): left
  // without a row, the caller would go on with a reference to no row at all.
  if (!ARef.Node) {
    if (AllowNilNode) return;
    if (ARef.Pos >= FEofRef.Pos) {
      ARef = FEofRef;
      return;
    }
    if (ARef.Pos <= FBofRef.Pos) {
      ARef = FBofRef;
      return;
    }
    SetRefToPos(ARef, ARef.Pos, false);
  }
  MORVELT_ASSERT(ARef.Node);
  // The walk goes on a copy: a fetch inside a step runs the dataset's row handling, which may
  // move the very reference walked (the buffer row, to test a fetched row against the filter).
  // Walking on from where the fetch left it would step off the list's end. A fetch only adds
  // rows beyond the copy, so its position and hidden counts stay right.
  TDA_NodeRef W = ARef;
  WalkNodeRef(W, Direction, AllowDeleted, AllowFiltered, AllowFetches, AllowNilNode);
  ARef = W;
}

void TDA_NodeList::WalkNodeRef(TDA_NodeRef& ARef, Integer Direction, bool AllowDeleted,
                               bool AllowFiltered, bool AllowFetches, bool AllowNilNode) {
  (void)AllowNilNode;  // a walk stops on a sentinel; it never leaves the list
  if (NoHiddenCounts() && Direction >= -1 && Direction <= 1) {
    if (Direction > 0 && ARef.Node->Next())
      StepRef(ARef, true);
    else if (Direction < 0 && ARef.Node->Prev())
      StepRef(ARef, false);
    return;
  }
  auto Fetch = [&](bool Fwd) {
    if (!AllowFetches || !FOnNeedRecord) return;
    if (Fwd ? (ARef.Node->Next() != FEofNode || FBufferHasEof)
            : (ARef.Node->Prev() != FBofNode || FBufferHasBof))
      return;
    bool Aborted = false;
    const std::size_t Moves = FRowsMoved;
    const std::uint32_t LetGo = FUniLetGo;
    TDA_Node* const Walked = ARef.Node;
    const std::vector<Byte> WalkedKey(Walked->KeyData(), Walked->KeyData() + FKeyDataLength);
    FOnNeedRecord(this, Fwd, Aborted, 1);
    // A one-way list lets its rows go at the fetch, the walked one too: stored or freed (maybe
    // taken at once for the fetched row), it leads nowhere in the list. It stood before the
    // rows listed now, so the walk goes on from the beginning, onto the first of them (unless
    // the fetch listed it again ahead of its row, as a row not stood on: then from its place
    // there). Stepped from the row let go, the walk stopped on the internal check (a deleted
    // row hidden while the dataset stood on it), or went on from the fetched row with the place
    // of the row let go.
    if (FUniLetGo != LetGo) {
      Integer d = 0, f = 0, b = 0;
      const Integer q =
          (HasRF(Walked->RowFlags, rfPos) || HasRF(Walked->RowFlags, rfNeg)) &&
                  std::memcmp(Walked->KeyData(), WalkedKey.data(), FKeyDataLength) == 0
              ? PositionOfNode(Walked, d, f, b)
              : InvalidNodePos;
      ARef = q != InvalidNodePos ? TDA_NodeRef{Walked, q, d, f, b} : Fwd ? FBofRef : FEofRef;
      return;
    }
    // A fetch alone adds rows beyond the walked one only. The one that ends the rows may place
    // kept rows among them (a kept edit the server lost, after the row it followed), and a kept
    // row may be taken out of its place (TakeBottomPlaced): the rows after it move, maybe the
    // walked one. Walked on from its old place, the walk ended with a place and a row number
    // one short of its row's.
    if (FRowsMoved != Moves) {
      Integer d, f, b;
      const Integer q = PositionOfNode(ARef.Node, d, f, b);
      if (q != InvalidNodePos) ARef = {ARef.Node, q, d, f, b};
    }
  };
  auto Step = [&](bool Fwd) -> bool {  // false at the end of the list
    if (Fwd ? !ARef.Node->Next() : !ARef.Node->Prev()) return false;
    Fetch(Fwd);
    StepRef(ARef, Fwd);
    return true;
  };
  if (Direction == 0) {
    if (!Hidden(ARef.Node, AllowDeleted, AllowFiltered)) return;
    // The settle looks ahead from its start node too: from a hidden last buffered row it fetches
    // the next row of the result and lands on it, where turning back would show the row before.
    // So a cached delete of the last buffered row (the row stays, hidden) shows the same next
    // row as a delete that takes the row out of the buffer (guard:
    // HiddenRowsAndSearchDbTest.DeletingTheLastBufferedRowShowsTheNextRowCachedOrNot).
    while (Hidden(ARef.Node, AllowDeleted, AllowFiltered) && Step(true)) {
    }
    if (ARef.Node == FEofNode && GetItemCount() > 0) {
      const TDA_NodeRef AtEnd = ARef;
      TDA_Node* const Last = FEofNode->Prev();
      while (Step(false) && Hidden(ARef.Node, AllowDeleted, AllowFiltered)) {
      }
      // The fetch that read the beginning may link kept rows at the end (a found-gone row whose
      // row before did not come again): behind the walk, which then stood before the first row
      // while the list showed one. The settle lands on the first of them shown.
      if (ARef.Node == FBofNode && FEofNode->Prev() != Last && !IsSentinel(Last)) {
        TDA_NodeRef R;
        R.Node = Last;
        R.Pos = PositionOfNode(Last, R.DelCnt, R.FilCnt, R.DblCnt);
        while (R.Pos != InvalidNodePos && R.Node != FEofNode && R.Node->Next() && Hidden(R.Node, AllowDeleted, AllowFiltered))
          StepRef(R, true);
        if (R.Pos != InvalidNodePos && R.Node != FEofNode) ARef = R;
      }
      // A one-way list that let go the rows it showed finds none of them turning back: it stays
      // past its last row shown, where a walk ending on hidden rows stands (EmptyLook). Turned
      // back to its beginning, a filter switched on over the rows to the end left the dataset
      // before its first row.
      if (ARef.Node == FBofNode && FUnidirectional && FUniRowAdjust > 0) ARef = AtEnd;
    }
    return;
  }
  const bool Fwd = Direction > 0;
  for (Integer k = Fwd ? Direction : -Direction; k > 0; --k) {
    bool Moved = false;
    while (Step(Fwd)) {
      Moved = true;
      if (!Hidden(ARef.Node, AllowDeleted, AllowFiltered)) break;
    }
    if (!Moved || IsSentinel(ARef.Node)) break;
  }
}

void TDA_NodeList::RefMoveBy(TDA_NodeRef& ARef, Integer AValue, bool AllowFetches) {
  // A reference with a place and no row (set up by a caller, as a saved buffer place) goes by
  // its place: it starts from the row there (a hidden one included) with the counts the list
  // gives that row, and moves or settles from it as from any row. The counts a caller gave such
  // a reference are not the list's, and a move needs a row to step from: left as it was, a move
  // stopped on the internal check as soon as any row was hidden, and a settle with nothing
  // hidden left the reference on no row, which the next look at it stopped on.
  if (!ARef.Node) SetRefToPos(ARef, ARef.Pos, false);
  if (NoHiddenCounts()) {
    if (AValue == 0) return;
    if ((AValue == 1 && ARef.Node->Next()) || (AValue == -1 && ARef.Node->Prev())) {
      StepRef(ARef, AValue > 0);
      return;
    }
    const long long T = static_cast<long long>(ARef.Pos) + AValue;
    SetRefToPos(
        ARef,
        static_cast<Integer>(std::max<long long>(std::min<long long>(T, FEofRef.Pos), FBofRef.Pos)),
        AllowFetches);
    return;
  }
  if ((AValue > IndexWalkLimit || AValue < -IndexWalkLimit) &&
      IndexedMoveBy(ARef, AValue, AllowFetches))
    return;
  // With hidden rows the move walks from where the reference stands, also from a hidden row: -1
  // lands on the shown row before it, +1 on the shown row after it. Settling first onto the next
  // shown row and jumping from there would count that row among the rows moved over and skip
  // one row.
  IterateNodeRef(ARef, AValue, !FFilterDel, !FFiltered, AllowFetches, false);
}

void TDA_NodeList::BufferMoveBy(Integer AValue) {
  if (FBufRef.Pos < FBofRef.Pos) FBufRef = FBofRef;
  RefMoveBy(FBufRef, AValue, AValue == 0);
}

void TDA_NodeList::SetRefToPos(TDA_NodeRef& ARef, Integer APos, bool AllowFetches) {
  if (GetItemCount() == 0 || APos >= FEofRef.Pos) {
    ARef = FEofRef;
    return;
  }
  if (APos <= FBofRef.Pos) {
    ARef = FBofRef;
    return;
  }
  for (const TDA_NodeRef* R : {&FBufRef, &FCurRef, &FMidRef})
    if (R->Node && R->Pos == APos) {
      ARef = *R;
      return;
    }
  auto Dist = [&](const TDA_NodeRef& R) -> long long {
    if (!R.Node || R.Pos == InvalidNodePos || R.Pos == StoredNodePos)
      return std::numeric_limits<long long>::max();
    return std::llabs(static_cast<long long>(R.Pos) - APos);
  };
  const TDA_NodeRef* Best = Dist(FEofRef) <= Dist(FBofRef) ? &FEofRef : &FBofRef;
  const TDA_NodeRef* Near = Dist(FBufRef) <= Dist(FCurRef) ? &FBufRef : &FCurRef;
  if (Dist(*Near) < Dist(*Best)) Best = Near;
  if (Dist(FMidRef) <= Dist(*Best)) Best = &FMidRef;
  if (Dist(*Best) > IndexWalkLimit) {
    ARef = IndexedRefAt(APos);
    return;
  }
  TDA_NodeRef R = *Best;
  const bool Fwd = APos > R.Pos;
  while (R.Pos != APos) {
    if (AllowFetches && FOnNeedRecord && Fwd && R.Node->Next() == FEofNode && !FBufferHasEof) {
      bool Aborted = false;
      FOnNeedRecord(this, true, Aborted, 1);
    }
    if (!(Fwd ? R.Node->Next() : R.Node->Prev())) break;
    StepRef(R, Fwd);
  }
  ARef = R;
}

Integer TDA_NodeList::VisibleRel(const TDA_NodeRef& R) const {
  Integer H = 0;
  if (FFilterDel) H += R.DelCnt;
  if (FFiltered) H += R.FilCnt;
  if (FFilterDel && FFiltered) H -= R.DblCnt;
  if (R.Pos >= 1) return R.Pos - H;
  // A negative-zone reference counts its own node too; the visible rows up to r do not. So the
  // rows between two references are the shown rows after the first up to the second in either
  // zone. Taken by each zone's own counts as they stand, a hidden row the first stands on was
  // left out in the negative zone and counted in the positive one: the same rows read from the
  // bottom or from the top gave numbers one apart.
  const bool Own = R.Node && !IsSentinel(R.Node) && Hidden(R.Node, !FFilterDel, !FFiltered);
  return R.Pos + H - (Own ? 1 : 0);
}

Integer TDA_NodeList::GetRowsBetween(const TDA_NodeRef& StartRef, const TDA_NodeRef& EndRef) const {
  if (StartRef.Pos == EndRef.Pos) return 0;
  return VisibleRel(EndRef) - VisibleRel(StartRef);
}

Integer TDA_NodeList::PosOfNode(const TDA_Node* aNode) const {
  if (!aNode) return InvalidNodePos;
  for (const TDA_NodeRef* R : {&FCurRef, &FBufRef, &FMidRef, &FBofRef, &FEofRef}) {
    if (!R->Node || R->Pos == InvalidNodePos || R->Pos == StoredNodePos) continue;
    if (R->Node == aNode) return R->Pos;
    if (R->Node->Next() == aNode) return R->Pos + 1;
    if (R->Node->Prev() == aNode) return R->Pos - 1;
  }
  if (InZone(aNode) && GetItemCount() > IndexWalkLimit)
    return IndexedRefOf(const_cast<TDA_Node*>(aNode)).Pos;
  Integer p = FBofRef.Pos;
  for (const TDA_Node* N = FBofNode; N; N = N->Next(), ++p)
    if (N == aNode) return p;
  for (const TDA_Node* N = FTempList; N; N = N->Next())
    if (N == aNode) return StoredNodePos;
  return InvalidNodePos;
}

Integer TDA_NodeList::PositionOfNode(TDA_Node* aNode, Integer& ADelCnt, Integer& AFilCnt,
                                     Integer& ADblCnt) {
  for (const TDA_NodeRef* R : {&FCurRef, &FBufRef, &FMidRef}) {
    if (R->Node == aNode && aNode && R->Pos != InvalidNodePos && R->Pos != StoredNodePos) {
      ADelCnt = R->DelCnt;
      AFilCnt = R->FilCnt;
      ADblCnt = R->DblCnt;
      return R->Pos;
    }
  }
  if (InZone(aNode) && GetItemCount() > IndexWalkLimit) {
    const TDA_NodeRef I = IndexedRefOf(aNode);
    ADelCnt = I.DelCnt;
    AFilCnt = I.FilCnt;
    ADblCnt = I.DblCnt;
    return I.Pos;
  }
  TDA_NodeRef R = FBofRef;
  while (aNode && R.Node != aNode && R.Node->Next()) StepRef(R, true);
  if (!aNode || R.Node != aNode) {
    ADelCnt = AFilCnt = ADblCnt = 0;
    return InvalidNodePos;
  }
  ADelCnt = R.DelCnt;
  AFilCnt = R.FilCnt;
  ADblCnt = R.DblCnt;
  return R.Pos;
}

void TDA_NodeList::HackBufferPos(Integer NewPos, Integer NewDelCnt, Integer NewFilCnt,
                                 Integer NewDblCnt, TDA_Node* NewNode) {
  FBufRef = {NewNode, NewPos, NewDelCnt, NewFilCnt, NewDblCnt};
}

// ---------------------------------------------------------------------------------------------
// Row numbers

Integer TDA_NodeList::GetRowNum(const TDA_NodeRef& ARef) const {
  Integer Result;
  const bool Del = FFilterDel && (FBofRef.DelCnt || FEofRef.DelCnt);
  const bool Fil = FFiltered && (FBofRef.FilCnt || FEofRef.FilCnt);
  if (!Del && !Fil) {
    // A mark (no place, read aside) is no position: the numbering's offsets (a delete from a
    // buffer fetched from the bottom, the rows a unidirectional list fetched) turned one mark
    // into the other, or ran it below the smallest integer. It is passed on as it is, as it is
    // where rows are hidden.
    if (ARef.Pos == InvalidNodePos || ARef.Pos == StoredNodePos) return ARef.Pos;
    Result = ARef.Pos;
  } else if (!ARef.Node) {
    Result = FBofRef.Pos;
  } else if (ARef.Pos == InvalidNodePos || ARef.Pos == StoredNodePos) {
    return ARef.Pos;
  } else if (ARef.Pos < FBofRef.Pos || ARef.Pos > FEofRef.Pos) {
    return InvalidNodePos;
  } else {
    Result = FBofRef.Pos;
    if (FFilterDel) Result += FBofRef.DelCnt;
    if (FFiltered) Result += FBofRef.FilCnt;
    if (FFilterDel && FFiltered) Result -= FBofRef.DblCnt;
    if (!Hidden(ARef.Node, !FFilterDel, !FFiltered)) Result += GetRowsBetween(FBofRef, ARef);
    Result += FRowNumAdjust;
  }
  Result += FRowNumOffset;
  if (FUniRowAdjust >= 0) Result += FUniRowAdjust;
  return Result;
}

void TDA_NodeList::AdjRowNum(Integer Adj) {
  // The beginning of a one-way list that let rows go stands after them (FUniRowAdjust): kept at
  // zero while it held a hidden row, the rows it still held dropped by as many numbers, and a
  // move on from a shown row before a hidden one, whose fetch lets the hidden row go and numbers
  // the rows from there again, landed that many rows short (Next stood before the first row).
  if (FKeepBofRowNumZero)
    Adj = (FUnidirectional && FUniRowAdjust > 0 ? FUniRowAdjust : 0) - GetBofRowNum();
  FRowNumAdjust += Adj;
}

// ---------------------------------------------------------------------------------------------
// Lookup

bool TDA_NodeList::LookupNode(const Byte* KeyData, bool LookAtStored, TDA_NodeRef& ARef) {
  // A pending new row waiting for its place (the rows read again from the top, the fetch not yet
  // at the row it followed) is looked for where it is about to stand: the fetch goes on until it
  // is linked. Found on the stored chain instead, it was a row the list did not show, and a
  // bookmark, a Locate or a key look-up of the user's new row missed it.
  // So is a waiting found-gone row: found on the stored chain, a bookmark of it raised and a key
  // seek missed it while the list showed it once the fetch came by. Should the server bring its
  // key again, the fetch takes it in its place, which ends the wait as well.
  if (!FWaiting.empty() && FOnNeedRecord && FKeyDataLength > 0 && !FPlacingWaiting) {
    const TDA_Node* W = nullptr;
    for (const TDA_Node* N : FWaiting)
      if (std::memcmp(N->KeyData(), KeyData, FKeyDataLength) == 0) W = N;
    if (W) {
      // The key may stand in a scratch buffer the fetch writes to.
      const std::vector<Byte> Key(KeyData, KeyData + FKeyDataLength);
      FetchUntilPlaced(W);
      return FindNode(Key.data(), LookAtStored, ARef);
    }
  }
  return FindNode(KeyData, LookAtStored, ARef);
}

void TDA_NodeList::FetchUntilPlaced(const TDA_Node* W) {
  TRestore<bool> Placing(FPlacingWaiting, true);
  // Read from the bottom, the rows still to come are above: the row is placed as its row
  // arrives there, or last once the beginning is read. In a window the rows read on downwards
  // come first; a row still waiting at their end waits for a row above the window (or for the
  // beginning, having stood first of all), and the rows above are read on upwards. Read
  // downwards only, its bookmark and a look-up of its key missed it there.
  for (const bool Up : {false, true}) {
    if (Up ? !(FBottomRead || FWindowRead) : FBottomRead) continue;
    const bool& Ended = Up ? FBufferHasBof : FBufferHasEof;
    for (Integer Idle = 0; FWaiting.count(W) && !Ended && Idle < 100;) {
      const Integer Before = GetItemCount();
      bool Aborted = false;
      FOnNeedRecord(this, !Up, Aborted, 1);
      if (Aborted) return;
      Idle = GetItemCount() == Before ? Idle + 1 : 0;
    }
  }
}

bool TDA_NodeList::FindNode(const Byte* KeyData, bool LookAtStored, TDA_NodeRef& ARef) {
  ARef = InvalidNodeRef;
  const std::size_t L = FKeyDataLength;
  auto Eq = [&](const TDA_Node* N) {
    return N && !IsSentinel(N) && std::memcmp(N->KeyData(), KeyData, L) == 0;
  };
  if (FBufRef.Node && !IsSentinel(FBufRef.Node) &&
      (FBufRef.Pos > FBofRef.Pos || (FBufRef.Pos == StoredNodePos && LookAtStored)) &&
      Eq(FBufRef.Node)) {
    ARef = FBufRef;
    return true;
  }
  if (FCurRef.Node && !IsSentinel(FCurRef.Node) && Eq(FCurRef.Node)) {
    ARef = FCurRef;
    return true;
  }
  const Integer Count = GetItemCount();
  if (L > 0 && Count > KeyHashMinRows && FKeyHash.Built()) {
    // Of equal keys the first in list order, as a walk from the beginning finds it.
    bool Found = false;
    FKeyHash.ForEach(KeyData, L, [&](TDA_Node* N) {
      if (!InZone(N)) return;
      const TDA_NodeRef R = IndexedRefOf(N);
      if (!Found || R.Pos < ARef.Pos) ARef = R;
      Found = true;
    });
    if (Found) return true;
  } else if (Count > WindowMinRows) {
    // Windows around the current and buffer rows first: a key looked up is mostly near them.
    for (const TDA_NodeRef* From : {&FCurRef, &FBufRef}) {
      if (!From->Node || From->Pos == StoredNodePos || From->Pos == InvalidNodePos) continue;
      for (bool Fwd : {false, true}) {
        TDA_NodeRef R = *From;
        for (Integer k = 0; k < WindowRows && (Fwd ? R.Node->Next() : R.Node->Prev()); ++k) {
          StepRef(R, Fwd);
          if (Eq(R.Node)) {
            ARef = R;
            return true;
          }
        }
      }
    }
    // And the newest fetched rows, backward from the end.
    TDA_NodeRef R = FEofRef;
    for (Integer k = 0; k < WindowRows && R.Node->Prev(); ++k) {
      StepRef(R, false);
      if (Eq(R.Node)) {
        ARef = R;
        return true;
      }
    }
    if (L > 0) {
      // Beyond the rows near the current one: the pass that would walk the list builds the
      // key hash on its way (and the position index, which the hash's answers need), so this
      // look-up costs one pass that files every row and every later one a hash probe. A walk
      // per look-up cost a large list milliseconds each, for as long as the look-ups lasted.
      if (TDA_Node* N = BuildKeyIndexes(KeyData)) {
        ARef = IndexedRefOf(N);
        return true;
      }
    } else {
      // Without key bytes every row has the key: the first one.
      TDA_NodeRef First = FBofRef;
      StepRef(First, true);
      ARef = First;
      return true;
    }
  } else if (Count > 0) {
    TDA_NodeRef R = FBofRef;
    while (R.Node->Next()) {
      StepRef(R, true);
      if (Eq(R.Node)) {
        ARef = R;
        return true;
      }
    }
  }
  if (LookAtStored)
    for (TDA_Node* N = FTempList; N; N = N->Next())
      if (std::memcmp(N->KeyData(), KeyData, L) == 0) {
        ARef = {N, StoredNodePos, 0, 0, 0};
        return true;
      }
  ARef = InvalidNodeRef;
  return false;
}

bool TDA_NodeList::LookupBufferNode(const Byte* KeyData) {
  TDA_NodeRef R;
  if (LookupNode(KeyData, true, R)) {
    FBufRef = R;
    return true;
  }
  FBufRef = FBofRef;
  return false;
}

bool TDA_NodeList::LookupCurrentNode(const Byte* KeyData) {
  TDA_NodeRef R;
  if (LookupNode(KeyData, true, R)) {
    FCurRef = R;
    return true;
  }
  FCurRef = FBofRef;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Fetching

void TDA_NodeList::AfterExecute(TDA_RefineZone RefineZone) {
  FBufferHasBof = RefineZone == rzTop;
  FBufferHasEof = RefineZone == rzBot;
  // A read that starts again asks about every parked row afresh.
  ForgetWaiting();
  FReadFromTop = RefineZone == rzTop;
  FReadFromBottom = RefineZone == rzBot;
  FReadFromMiddle = RefineZone == rzMid;
  FWindowRead = RefineZone == rzMid;
  FBottomRead = RefineZone == rzBot && !FUnidirectional;
  // Read from the middle the kept edits are settled as well, once the rows are read to both
  // ends (AfterFetchCursorEof). Due only to a read from the top (or, apart, from the bottom),
  // such a row was left parked: listed nowhere, counted nowhere, its bookmark and a Locate of its
  // key missed it.
  FEditedDue = RefineZone == rzTop || RefineZone == rzMid;
  FEditedListed.clear();
  FUniEditedAsked.clear();
  auto Back = OnScopeExit([&] { FReadFromTop = FReadFromBottom = FReadFromMiddle = false; });
  // Not only new rows are brought back: an edited row whose link values moved it to another
  // master row, and (while deletes are shown) a deleted one that followed its master's key edit,
  // are not among the server's rows either (RestoreCachedRecords says which it asks about).
  // So are the rows a one-way read going on with its pass holds (FUniGoingOnHeld), a row posted
  // straight to the server among them, which no cached count tells of.
  if (FCachedInsertCount > 0 || FCachedEditCount > 0 || (!FFilterDel && FCachedDeleteCount > 0) ||
      !FUniGoingOnHeld.empty())
    RestoreCachedRecords();
  PlaceGoneRows(RefineZone == rzTop);
  FBottomEdited.clear();
  FBottomPlaced.clear();
  FTopPlaced.clear();
  FChainBefore.clear();
  FBottomDue = RefineZone == rzBot && !FUnidirectional && FKeyDataLength > 0 &&
               (FGoneWaiting > 0 || !FEditedAfter.empty());
  if (FBottomDue)
    for (TDA_Node* S = FTempList; S; S = S->Next())
      if (const auto Edited = FEditedAfter.find(S); Edited != FEditedAfter.end())
        FBottomEdited[Edited->second].push_back(S);
}

void TDA_NodeList::AdjustCounts(Integer q, Integer dDel, Integer dFil, Integer dDbl) {
  for (Integer i = 0; i < 5; ++i) {
    TDA_NodeRef* R = Refs(i);
    if (!R->Node || R->Pos == InvalidNodePos || R->Pos == StoredNodePos || !Incl(R->Pos, q))
      continue;
    R->DelCnt += dDel;
    R->FilCnt += dFil;
    R->DblCnt += dDbl;
  }
}

void TDA_NodeList::LinkAfterFetch(TDA_Node* N, bool AscZone) {
  // A reference standing on the row while it was parked (looked up by its key there) stands on
  // it where it is linked now. Left on the stored mark, the current row had no row number and a
  // move from it started at the beginning.
  const bool CurOn = FCurRef.Node == (AscZone ? FEofNode : FBofNode) || FCurRef.Node == N;
  const bool BufOn = FBufRef.Node == (AscZone ? FEofNode : FBofNode) || FBufRef.Node == N;
  Integer q;
  if (AscZone) {
    N->SetPrev(FEofNode->Prev());
    N->SetNext(FEofNode);
    N->Prev()->SetNext(N);
    FEofNode->SetPrev(N);
    N->RowFlags = (N->RowFlags & ~RF(rfNeg)) | RF(rfPos);
    q = FEofRef.Pos++;
    // Everything at or beyond the old end moves with it.
    for (TDA_NodeRef* R : {&FCurRef, &FBufRef, &FMidRef})
      if (R->Node == FEofNode) R->Pos = FEofRef.Pos;
  } else {
    N->SetNext(FBofNode->Next());
    N->SetPrev(FBofNode);
    N->Next()->SetPrev(N);
    FBofNode->SetNext(N);
    N->RowFlags = (N->RowFlags & ~RF(rfPos)) | RF(rfNeg);
    q = FBofRef.Pos--;
    for (TDA_NodeRef* R : {&FCurRef, &FBufRef})
      if (R->Node == FBofNode) R->Pos = FBofRef.Pos;
    if (q == 0)
      FMidRef = {N, 0, 0, 0, 0};
    else if (FMidRef.Node == FBofNode)
      FMidRef.Pos = FBofRef.Pos;
  }
  IndexLinked(N);
  Integer d, f, b;
  HidFlags(N, d, f, b);
  if (d || f) AdjustCounts(q, d, f, b);
  auto Inward = [&](TDA_NodeRef& R) {
    R = AscZone ? FEofRef : FBofRef;
    StepRef(R, !AscZone);
  };
  if (CurOn) Inward(FCurRef);
  if (BufOn) Inward(FBufRef);
  FBofNode->RowFlags &= ~RF(rfEof);
  FEofNode->RowFlags &= ~RF(rfBof);
}

std::vector<TDA_Node*> TDA_NodeList::UniRowsNotStoodOn() const {
  std::vector<TDA_Node*> Rows;
  const auto Shown = [&](const TDA_Node* N) { return !Hidden(N, !FFilterDel, !FFiltered); };
  if (FCurRef.Node && !IsSentinel(FCurRef.Node) && Shown(FCurRef.Node)) return Rows;
  bool Behind = false;
  for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next()) {
    if (!Shown(N)) {
      Behind = true;
      continue;
    }
    // A shown row of the server's: the move stops on it (or has passed it).
    if (!HasRF(N->RowFlags, rfInserted) || HasRF(N->RowFlags, rfApplied)) return {};
    if (std::ranges::find(FUniCarried, N) != FUniCarried.end()) Behind = true;
    Rows.push_back(N);
  }
  if (!Behind) Rows.clear();
  return Rows;
}

// The two pass-by tests of AfterFetchCursorRow below (the keys filed for posted rows let go,
// and the posted inserts), answered as they would be once the fetch had let the list's rows go:
// a posted row with no change pending that the store would free files its keys with the rows
// let go; one with a change pending stays filed, unless an edited row (listed, which the store
// would park, or parked) waits under the key and is taken in by the fetch instead.
bool TDA_NodeList::UniPassesBy(const Byte* RowBuffer) {
  const std::size_t L = FKeyDataLength;
  if (L == 0) return false;
  const std::string Key(reinterpret_cast<const char*>(RowBuffer), L);
  if (FUniPostedKeys.erase(Key) > 0) return true;
  const auto Has = [&](const TDA_Node* N) {
    return (N->OldKeyData() && std::memcmp(N->OldKeyData(), RowBuffer, L) == 0) ||
           std::memcmp(N->KeyData(), RowBuffer, L) == 0;
  };
  // A new row deleted since its apply is still on the server until the next apply writes the
  // delete: its server copy comes in this pass too, and is passed by as any filed row's is.
  const auto Changed = [](const TDA_Node* N) {
    return HasRF(N->RowFlags, rfInserted) || HasRF(N->RowFlags, rfEdited) ||
           HasRF(N->RowFlags, rfDeleted);
  };
  std::vector<const TDA_Node*> Filed;
  for (const TDA_NodeIndexItem* It = FPIList.Head; It; It = It->Next) {
    TDA_Node* P = It->Node;
    if (!Has(P)) continue;
    if (Changed(P)) {
      Filed.push_back(P);
    } else if (!HasRF(P->RowFlags, rfDeleted)) {
      // Its server copy is met: the row is filed no more, as the store's filing of its keys
      // would have lost this one now; its other key stays filed as the store would leave it.
      std::vector<std::string> Other;
      for (const Byte* K : {P->KeyData(), P->OldKeyData()})
        if (K && std::memcmp(K, RowBuffer, L) != 0)
          Other.emplace_back(reinterpret_cast<const char*>(K), L);
      PIRemove(P);
      FUniPostedKeys.insert(Other.begin(), Other.end());
      return true;
    }
  }
  if (Filed.empty()) return false;
  const auto EditWaits = [&](const TDA_Node* S) {
    return std::memcmp(ParkedKey(S), RowBuffer, L) == 0 && HasRF(S->RowFlags, rfEdited) &&
           !HasRF(S->RowFlags, rfInserted) && std::ranges::find(Filed, S) == Filed.end();
  };
  bool Waits = false;
  if (FStoredKeys.Count())
    FStoredKeys.ForEach(RowBuffer, L, [&](TDA_Node* S, std::int64_t) {
      Waits = Waits || EditWaits(S);
    });
  for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode && !Waits; N = N->Next())
    Waits = EditWaits(N);
  return !Waits;
}

TDA_Node* TDA_NodeList::AfterFetchCursorRow(const Byte* RowBuffer, bool NoDups, bool AscZone) {
  // A row the server brings ends the wait of the found-gone rows that followed the row before it.
  // Rows read from the bottom leave them waiting for the end: linked there at once, one would
  // stand at the edge the rows read onwards from the top go on from.
  if (FGoneWaiting && AscZone) LinkWaitingAfter(FEofNode->Prev(), true, RowBuffer);
  // A new row that stood first among rows read from the bottom goes in right before the first
  // of the rows that followed it to arrive.
  if (AscZone && !FNewRowsAfter.empty() && NewRowsWaiting()) LinkNewRowsBefore(RowBuffer);
  // Read from the bottom, those that followed the arriving row go in ahead of it.
  if (FBottomDue && !AscZone) PlaceAboveArriving(RowBuffer);
  // A one-way list numbers its rows on from the rows it let go (FUniRowAdjust): each fetch lets
  // go every row the list holds, and the rows passed grow by as many of them as are shown. Grown
  // by one a fetch, a row deleted in the cache (fetched, hidden) counted as one passed, and a new
  // row of the cache standing beside the fetched one did not: the next row then stood at a number
  // past (short of) the one the move asked for, which showed no row, or skipped one.
  // The rows let go keep their filing with the posted inserts: the pass goes on, and a new row
  // shown in it (an applied one the server now lists as its own) is passed by when the fetch
  // reaches its server row, as a two-way list passes it by. The store's reset dropped the filing,
  // and the fetch took the parked row in again as the server's: listed a second time.
  // A posted new row with no change pending (posted straight to the server, without the cache)
  // is freed by the store: its keys stay filed on their own (FUniPostedKeys). Dropped with the
  // row, the server's copy of a row posted in this pass was listed a second time at its place.
  // A fetch whose row is passed by lists none, and lets no row go: the rows listed stay, the
  // last row shown among them. Let go first, a walk that ended on such a copy left the list
  // empty, and the dataset stood at its beginning as well as its end (an empty dataset's look)
  // with no row behind it for Prior, where a walk over the server's rows stands past the last
  // row shown.
  if (FUnidirectional && AscZone && GetItemCount() > 0 && UniPassesBy(RowBuffer)) return nullptr;
  // The row before the arriving one (the row let go last when the list holds none), which the
  // kept edits a store let go note as theirs (UniLinkEditedAhead below).
  std::string UniPrev;
  // A pending new row that went in behind a hidden row (the row it followed filtered out, or
  // deleted in the cache) was never stood on: the fetch that linked it took no row a move can
  // stand on and read on at once. It is linked again ahead of this fetch's row, not let go nor
  // counted as a row passed (UniRowsNotStoodOn). Let go here, it was listed nowhere though the
  // apply wrote it, and a walk showed no row in its place.
  if (FUnidirectional) {
    if (const TDA_Node* P = FEofNode->Prev(); P && !IsSentinel(P))
      UniPrev.assign(reinterpret_cast<const char*>(P->KeyData()), FKeyDataLength);
    else
      UniPrev = FUniLeftKey;
  }
  if (FUnidirectional && !FUniHolding) {
    const std::vector<TDA_Node*> Carry = UniRowsNotStoodOn();
    const Integer Shown =
        std::max(0, GetEofRowNum() - GetBofRowNum() - 1 - static_cast<Integer>(Carry.size()));
    // The row let go last, for a new row that comes to stand first (FUniLeftKey): not a row
    // linked again.
    std::string LeftKey;
    if (!Carry.empty())
      for (const TDA_Node* P = FEofNode->Prev(); P && !IsSentinel(P); P = P->Prev())
        if (std::ranges::find(Carry, P) == Carry.end()) {
          LeftKey.assign(reinterpret_cast<const char*>(P->KeyData()), FKeyDataLength);
          break;
        }
    std::vector<TDA_Node*> Posted;
    std::unordered_set<std::string> LetGo = std::move(FUniPostedKeys);
    const auto Key = [this](const Byte* K) {
      return std::string(reinterpret_cast<const char*>(K), FKeyDataLength);
    };
    for (const TDA_NodeIndexItem* It = FPIList.Head; It; It = It->Next) {
      TDA_Node* P = It->Node;
      // A filed row deleted since (a new row deleted after its apply, shown already in this
      // pass while deleted rows are shown) is kept by the store with its delete pending, and
      // stays filed: the server holds it until the next apply. Dropped from the filing, the
      // fetch that reached its server row took the parked row in again and listed it a second
      // time.
      if (HasRF(P->RowFlags, rfInserted) || HasRF(P->RowFlags, rfEdited) ||
          HasRF(P->RowFlags, rfDeleted)) {
        Posted.push_back(P);  // a row with a change: kept by the store
      } else if (FKeyDataLength > 0) {
        LetGo.insert(Key(P->KeyData()));
        if (const Byte* Old = P->OldKeyData()) LetGo.insert(Key(Old));
      }
    }
    FUniLetGo += static_cast<std::uint32_t>(GetItemCount() - static_cast<Integer>(Carry.size()));
    for (const TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next()) {
      if (std::ranges::find(Carry, N) != Carry.end()) continue;
      const bool Fil = HasRF(N->RowFlags, rfFiltered), Del = HasRF(N->RowFlags, rfDeleted);
      FUniLetGoFil += Fil ? 1 : 0;
      FUniLetGoDel += Del ? 1 : 0;
      FUniLetGoDbl += Fil && Del ? 1 : 0;
    }
    // A kept edit the store parks is marked for a read as the store of a close and open marks it:
    // read again from the top, the server's row is merged into it column by column. Unmarked, it
    // showed the values read before another writer's change, and its apply wrote them back.
    for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next())
      if (HasRF(N->RowFlags, rfEdited) && !HasRF(N->RowFlags, rfDeleted) &&
          !HasRF(N->RowFlags, rfGoneOnServer) && N->RecordLen() > 0 && N->OldRecData())
        N->RowFlags |= RF(rfNeedServerSync) | RF(rfNeedBlobSync);
    {
      TRestore<std::string> Arriving(FUniArriving,
                                     std::string(reinterpret_cast<const char*>(RowBuffer),
                                                 FKeyDataLength));
      StoreAllNodes(true, true);
    }
    if (!Carry.empty()) FUniLeftKey = LeftKey;
    for (auto It = Posted.rbegin(); It != Posted.rend(); ++It)
      if (!FPIKeys.Contains(*It, (*It)->KeyData(), FKeyDataLength)) PIAdd(*It);
    FUniPostedKeys = std::move(LetGo);
    FUniRowAdjust = std::max(0, FUniRowAdjust) + Shown;
    FUniCarried.assign(Carry.begin(), Carry.end());
    for (TDA_Node* C : Carry) LinkRestored(C);
  }
  // Rows read from the bottom come in before the end: a row still waiting for its row from
  // the top goes to the end now, as a new row read back without a place does. Read from the
  // middle (the rows above it not read to their beginning yet), a new row behind a found-gone
  // row waits on for it: the found-gone row waits for the rows read on downwards, and sent to
  // the end now the new row stood ahead of it. Nor does any new row go while the end is not in
  // the buffer (read from the middle): the list's edge then is where the rows read on downwards
  // go on from, and one whose found-gone row is no longer listed here stood between two of them;
  // it goes last when they end.
  // Read from the middle, a new row waits for its own row instead, whichever way it comes: one
  // read upwards takes it right behind it (below); the beginning reached, the rest go last
  // (AfterFetchCursorEof).
  // Read from the bottom, a new row waits for its own row the same (RestoreCachedRecords): one
  // read upwards takes it right behind it (below), the beginning reached, the rest go last. Sent
  // to the end here, a row the user put between two rows stood after the last row.
  if (!AscZone && FBufferHasEof && !FWindowRead && !FBottomRead && NewRowsWaiting())
    LinkAllWaiting(false, false, !FBufferHasBof);
  const std::size_t L = FKeyDataLength;
  auto Has = [&](const TDA_Node* N) {
    return (N->OldKeyData() && std::memcmp(N->OldKeyData(), RowBuffer, L) == 0) ||
           std::memcmp(N->KeyData(), RowBuffer, L) == 0;
  };
  if (!FUniPostedKeys.empty() &&
      FUniPostedKeys.erase(std::string(reinterpret_cast<const char*>(RowBuffer), L)) > 0)
    return nullptr;
  if (FPIKeys.Count()) {
    bool Posted = false;
    std::vector<const TDA_Node*> Filed;
    FPIKeys.ForEach(RowBuffer, L, [&](TDA_Node* N, std::int64_t) {
      if (Has(N)) Filed.push_back(N);
    });
    Posted = !Filed.empty();
    // Unless an edited row waits parked under the key: the server's row is that row, and the
    // new row took a key the edit had freed, which a rollback gave back to the edited row
    // (both applied, then rolled back). Passed by, the edited row was listed nowhere though its
    // change was pending. Another row than the one filed: a one-way list parks the row it
    // filed (an applied new row changed since, shown already in this pass), which is no other
    // row's edit to take in.
    if (Posted && FStoredKeys.Count())
      FStoredKeys.ForEach(RowBuffer, L, [&](TDA_Node* S, std::int64_t) {
        Posted = Posted && !(std::memcmp(ParkedKey(S), RowBuffer, L) == 0 &&
                             HasRF(S->RowFlags, rfEdited) && !HasRF(S->RowFlags, rfInserted) &&
                             std::ranges::find(Filed, S) == Filed.end());
      });
    if (Posted) return nullptr;
  }
  // A kept row this read from the bottom placed itself whose server row arrives after all (moved
  // up in the order by another writer): that row is the kept one, taken in here as a parked row
  // would be. Taken as a row of its own, it was listed twice: the server's row without the
  // user's pending edit, and the edit on a copy at the old place.
  // The rows the read linked right behind it as its followers go with it, linked ahead of it
  // first (TakeBottomPlaced, LinkFollowers): left there, a new row that followed it stood
  // among the rows after its old place, away from it.
  if (!AscZone && !FBottomPlaced.empty()) {
    std::vector<TDA_Node*> Followers;
    if (TDA_Node* S = TakeBottomPlaced(RowBuffer, Followers)) {
      LinkFollowers(Followers, AscZone);
      LinkAfterFetch(S, AscZone);
      return S;
    }
  }
  // The same read downwards: a found-gone row linked ahead of a row that was not its own, whose
  // key comes after all (another writer gave it back behind a row it added before it).
  // The rows linked right behind it as its followers go with it (TakeTopPlaced): left there, a
  // found-gone row that followed it stood ahead of the row another writer added, away from it.
  if (AscZone && !FTopPlaced.empty()) {
    std::vector<TDA_Node*> Followers;
    if (TDA_Node* S = TakeTopPlaced(RowBuffer, Followers)) {
      LinkAfterFetch(S, AscZone);
      LinkFollowers(Followers, AscZone);
      if (NewRowsWaiting()) LinkWaitingAfter(S, false);
      return S;
    }
  }
  // Read on upwards from a window opened in the middle: a row the window read downwards (its
  // first row or any after it) whose server row arrives here (another writer moved it up among
  // the rows above the window) is that row, taken in here as a read from the bottom takes in a
  // row it placed. Taken as a row of its own, it was listed and counted twice: for a kept edit,
  // the server's values without the user's pending edit here and the edit at its place in the
  // window; for a row not changed in the cache, the values read before there and the server's
  // here. A row not changed takes the fetched record as any row fetched does. Found by the key
  // hash (built here on first need): a walk of the window's rows per fetched row cost a long
  // window as much as its length at every row read upwards.
  if (!AscZone && FWindowRead && !FBufferHasBof && FEofRef.Pos > 1 && L > 0) {
    if (!FKeyHash.Built()) BuildKeyHash();
    TDA_Node* S = nullptr;
    const auto Is = [&](TDA_Node* N) {
      return InZone(N) && HasRF(N->RowFlags, rfPos) && !HasRF(N->RowFlags, rfInserted) &&
             std::memcmp(ParkedKey(N), RowBuffer, L) == 0;
    };
    FKeyHash.ForEach(RowBuffer, L, [&](TDA_Node* N) {
      if (!S && Is(N)) S = N;
    });
    // A row whose key the user edited in the cache is filed under its new key; the server
    // brings it under the old one. Such rows have a pending change: those are asked, not the
    // window's rows.
    for (const TDA_NodeIndexItem* It = FCachedUpdatesList.Head; !S && It; It = It->Next)
      if (const Byte* Old = It->Node->OldKeyData();
          Old && std::memcmp(Old, It->Node->KeyData(), L) != 0 && Is(It->Node))
        S = It->Node;
    // The new rows linked right behind it as its followers go with it, linked ahead of it first
    // (as TakeBottomPlaced's do): left there, a new row that followed it stood in the window,
    // away from it.
    if (S) {
      std::vector<TDA_Node*> Followers;
      TakeOutWithFollowers(S, HasRF(S->RowFlags, rfNeedServerSync), Followers);
      LinkFollowers(Followers, AscZone);
      LinkAfterFetch(S, AscZone);
      return S;
    }
  }
  if (NoDups && GetItemCount() > 0)
    for (TDA_Node* N = FBofNode->Next(); N != FEofNode; N = N->Next())
      if (Has(N)) return nullptr;
  // Of the stored rows with the key, the first in the chain. A pending new row waiting for its
  // place holds the key as a posted insert does: the server's row under it is passed by. Taken
  // as that row, the new row was listed with the server's values and the user's were lost. A
  // waiting found-gone row is taken: the server holds its key again, and this is its row.
  TDA_Node* N = nullptr;
  if (FStoredKeys.Count()) {
    std::int64_t Best = 0;
    bool Waits = false;
    FStoredKeys.ForEach(RowBuffer, L, [&](TDA_Node* S, std::int64_t Tag) {
      if (std::memcmp(ParkedKey(S), RowBuffer, L) != 0) return;
      if (!FWaiting.empty() && FWaiting.count(S) && !FRestoreAfter.at(S).Gone) {
        Waits = true;
      } else if (!N || Tag < Best) {
        N = S;
        Best = Tag;
      }
    });
    if (Waits && !N) return nullptr;
    const bool ByCollation = !N && (N = StoredUnderCollation(RowBuffer)) != nullptr;
    if (N) {
      // Read upwards from a window opened in the middle, a found-gone row whose key the server
      // gives back above the window's start is taken in here, and the rows that waited for it
      // (found-gone rows that followed it, and new rows behind them) go in right after it.
      // Left waiting for a row read downwards, they went after the last row.
      const bool GoneTakenAbove = !AscZone && FWindowRead && !FBufferHasBof &&
                                  FWaiting.count(N) && FRestoreAfter.at(N).Gone;
      Unpark(N);
      if (HasRF(N->RowFlags, rfSelected)) FCheckSelected = true;
      if (GoneTakenAbove) LinkWaitingAbove(N, true);
      // Taken under the collation: the row is filed and read by the bytes the server holds it by.
      // Only then: a row found by its parked key is the row whose key the user edited, and its
      // own key stays the user's (re-keyed to the server's, the key edit was lost).
      // A row whose key the user edited keeps that key here too: only its old key, the one the
      // server knows the row by, takes the server's bytes.
      if (ByCollation) {
        Byte* Old = N->OldKeyData();
        if (Old && std::memcmp(Old, N->KeyData(), L) != 0) {
          if (std::memcmp(Old, RowBuffer, L) != 0) {
            const TFiled Filed = UnfileKeys(N);
            std::memcpy(Old, RowBuffer, L);
            RefileKeys(N, Filed);
          }
        } else if (std::memcmp(N->KeyData(), RowBuffer, L) != 0) {
          if (Old) std::memcpy(Old, RowBuffer, L);
          SetNodeKey(N, RowBuffer, L);
        }
      }
    }
  }
  if (!N) {
    N = GetNewNode();
    if (L) std::memcpy(N->KeyData(), RowBuffer, L);
  }
  // A one-way list read from the top: a kept edit that followed the row before, its key not
  // this row's and gone from the server, goes in ahead of it, and the move stands on it first.
  // Left parked, no walk showed it, and its pending edit showed on no row though the apply wrote
  // it.
  if (FUnidirectional && AscZone && FBufferHasBof && !FUniEditedAfter.empty())
    UniLinkEditedAhead(UniPrev, RowBuffer);
  if (FUnidirectional && AscZone && NewRowsWaiting()) UniLinkWaitingAhead(RowBuffer);
  // Read on upwards from a window, or from the bottom, the new rows waiting for this row go in
  // right behind it.
  if (!AscZone && (FWindowRead || FBottomRead) && NewRowsWaiting()) LinkWaitingAbove(N, false);
  LinkAfterFetch(N, AscZone);
  if (AscZone && NewRowsWaiting()) {
    LinkWaitingAfter(N, false);
    // Read downwards in a window opened in the middle, the beginning not read yet: the server
    // may still bring N's key above the window's start (another writer moved it up), where N is
    // taken in; the new rows just linked right behind it are noted as its followers, to go along.
    if (FWindowRead && !FBufferHasBof)
      for (TDA_Node* X = N->Next(); X && X != FEofNode; X = X->Next()) FChainBefore[X] = X->Prev();
  }
  return N;
}

// A kept change (an edit, a delete) of a row another user moved to a key the key columns'
// collation takes for the row's own, other bytes (a case-only key edit under a case-blind
// collation, committed elsewhere): the server's row comes under the new bytes, which name no
// stored row. It is that row: taken as a row of its own, it was listed and counted beside the
// kept edit, or shown under the kept delete. Asked only when the bytes found no stored row,
// and only of stored rows kept for an edit or a delete; a row whose key the user edited is
// asked by its old key, the key the server knew it by (its own key stays the user's: the
// caller moves only the old key to the server's bytes). Left out, such a row was listed beside
// the server's row under the moved key, the row twice. A row read by the key hash or a look-up
// by key bytes is not concerned. A one-way list asks too: its kept changes wait parked for their rows as a
// two-way list's do, and the read by key that looks for a kept edit's row finds it under the
// collation (not gone), so the edit waited for bytes that never came and showed on no row, the
// server's row in its place; a kept delete showed the server's row.
TDA_Node* TDA_NodeList::StoredUnderCollation(const Byte* RowBuffer) {
  if (!FOnSameStoredKey || !FTempList || FKeyDataLength == 0 || !FStoredKeys.Count())
    return nullptr;
  const std::size_t L = FKeyDataLength;
  // The rows with a pending change, not the whole stored chain (which holds every row the
  // read has not brought again yet): asked for every fetched row whose bytes no stored row has,
  // the cost stays with the changes kept, and a parked one is told by its filing, a hash probe.
  for (const TDA_NodeIndexItem* It = FCachedUpdatesList.Head; It; It = It->Next) {
    TDA_Node* S = It->Node;
    if (!(HasRF(S->RowFlags, rfEdited) || HasRF(S->RowFlags, rfDeleted)) ||
        HasRF(S->RowFlags, rfInserted) || (!FWaiting.empty() && FWaiting.count(S)) ||
        !FStoredKeys.Contains(S, ParkedKey(S), L))
      continue;
    if (FOnSameStoredKey(this, ParkedKey(S), RowBuffer)) return S;
  }
  return nullptr;
}

void TDA_NodeList::AfterFetchCursorRowSetFiltered(TDA_Node* aNode, bool WasFiltered, bool AscZone) {
  // The node's own position decides which references count it. A row fetched before the first
  // one only raises the beginning's count: the rows already there keep their numbers. (Hiding
  // a row elsewhere keeps the beginning's number and moves the rows after it; here that moved
  // every row already fetched, so a walk back asked for a number a shown row now had, fetched
  // no further and stayed on that row.)
  // The current row that stood on the beginning and was stepped onto the new row by the fetch
  // goes back to the beginning: a hidden row has the beginning's number, and a move counted from
  // that number but walked from the row's place would end one shown row too far (Last on a
  // hidden last row ended beyond every row).
  if (!aNode || !WasFiltered || HasRF(aNode->RowFlags, rfFiltered)) return;
  // A one-way list keeps its numbering as well: the rows it let go count on in it
  // (FUniRowAdjust), and re-based to 0 by the hidden row, the numbering started over under the
  // move that fetched it. The move then asked for a number past the end, and a row linked at the
  // fetch's end behind the hidden row (a new row waiting for the end) was never stood on.
  const Integer Adjust = FRowNumAdjust;
  ToggleFilteredFlag(aNode);
  if (AscZone && FUnidirectional) FRowNumAdjust = Adjust;
  if (AscZone) return;
  FRowNumAdjust = Adjust;
  if (FCurRef.Node == aNode) FCurRef = FBofRef;
}

void TDA_NodeList::AfterFetchCursorEof(bool AscZone) {
  // The edited rows the read from the top did not bring are gone from the server: listed in
  // their places first, the rows waiting for them follow them there.
  // Read from the middle, once both ends are in: until then the key may still come at the
  // other end (above the window's start, the usual place of a row edited before the window was
  // opened there). One whose row before is not among the rows read downwards goes last, as a
  // found-gone row read from the middle goes.
  if (FEditedDue && (AscZone ? FBufferHasBof : FBufferHasEof)) PlaceEditedGoneRows();
  // Read from the bottom: the rows that were first go in at the beginning (PlaceAboveArriving).
  if (!AscZone && FBottomDue) PlaceAboveArriving(nullptr);
  // Read from the middle, the found-gone rows that were first (LinkWaitingAfter leaves them
  // waiting) go in at the beginning once it is read, ahead of the rows read upwards. Sent to the
  // end with the found-gone rows whose row did not come, they stood last.
  if (!AscZone && FGoneWaiting)
    if (const auto First = FWaitByKey.find(std::string()); First != FWaitByKey.end())
      for (TDA_Node* W : std::vector<TDA_Node*>(First->second))
        if (FWaiting.count(W) && FRestoreAfter.count(W) && FRestoreAfter.at(W).Gone)
          LinkFirstRead(W);
  // So do the new rows that stood first of all (read from the middle or the bottom), the rows
  // behind them after them. Left to the rows that go last, they stood after the last row.
  if (!AscZone && NewRowsWaiting())
    for (TDA_Node* W : std::vector<TDA_Node*>(FWaitOrder))
      if (FWaiting.count(W) && !FRestoreAfter.at(W).Gone && FRestoreAfter.at(W).First)
        LinkFirstRead(W);
  // A one-way list read from the top: the kept edits that followed the last row, gone from the
  // server, go in after it; those whose row before did not come again, last. The move that met
  // the end stands on the first of them. Left parked, the last row edited was met by no walk.
  if (AscZone && FUnidirectional && FBufferHasBof && !FUniEditedAfter.empty()) {
    std::string Prev = FUniLeftKey;
    if (const TDA_Node* P = FEofNode->Prev(); P && !IsSentinel(P))
      Prev.assign(reinterpret_cast<const char*>(P->KeyData()), FKeyDataLength);
    UniLinkEditedAhead(Prev, nullptr);
    for (bool Linked = true; Linked;) {
      Linked = false;
      for (const TDA_Node* S = FTempList; S && !Linked; S = S->Next())
        if (const auto Note = FUniEditedAfter.find(S);
            Note != FUniEditedAfter.end() && !FUniEditedAsked.count(S)) {
          const Integer Before = GetItemCount();
          UniLinkEditedAhead(Note->second, nullptr);
          Linked = true;
          if (GetItemCount() == Before) FUniEditedAsked.insert(S);
        }
    }
  }
  // The end of the rows downwards: no key comes there any more. The followers noted in a window
  // read from the middle stay until the beginning is read: a row read downwards may still be
  // taken in above the window's start, its followers with it.
  if (AscZone) {
    FTopPlaced.clear();
    if (!FWindowRead || FBufferHasBof) FChainBefore.clear();
  } else if (FWindowRead) {
    FChainBefore.clear();
  }
  const bool GoneDue = FGoneWaiting && (AscZone || FBufferHasEof);
  if (GoneDue) LinkAllWaiting(true, true);
  (AscZone ? FBufferHasEof : FBufferHasBof) = true;
  // The rows whose row before did not come again (gone, or outside the condition now) go last,
  // a found-gone row that followed one of them right after it. The found-gone rows not due yet
  // (the end above a read from the middle) keep the new rows behind them waiting; the beginning
  // reached before the end, every new row waits for the end, as a row read upwards leaves it.
  // Read from the middle, the end reached before the beginning, a new row waits on for its row
  // among the rows above the window (LinkWaitingAbove), or for a kept edit placed once both ends
  // are read (PlaceEditedGoneRows); the beginning reached, the rest go last. Sent to the end
  // here, one whose row stood above the window or was such an edit went after the last row.
  if (NewRowsWaiting() && (AscZone || FBufferHasEof) && !(FWindowRead && !FBufferHasBof))
    LinkAllWaiting(false, GoneDue, !GoneDue);
  // A new row that waits for the end of the rows itself (appended after the last row, or first
  // in a list that did not hold the first row) waits for no row above the window: nothing read
  // upwards places it. The rows downwards ended, it goes last now, the new rows that followed it
  // behind it. Left waiting for the beginning, it was linked after the last row only once a read
  // upwards had got there: a walk down from the window never showed it, and a walk up from the
  // end had passed its place by then.
  // So does one whose row the server no longer holds (LinkWaitingForRowsGone): no read upwards
  // brings that row.
  if (AscZone && FWindowRead && !FBufferHasBof && NewRowsWaiting()) {
    for (TDA_Node* W : std::vector<TDA_Node*>(FWaitOrder))
      if (FWaiting.count(W) && !FRestoreAfter.at(W).Gone &&
          ((FRestoreAfter.at(W).After.empty() && !FRestoreAfter.at(W).First) ||
           FWaitingForRowGone.count(W))) {
        LinkRestored(W);
        if (NewRowsWaiting()) LinkWaitingAfter(W, false);
      }
    std::erase_if(FWaitOrder, [&](const TDA_Node* W) { return !FWaiting.count(W); });
  }
  if (GoneDue && FGoneWaiting) LinkAllWaiting(true);
  if (FBufferHasBof && FBufferHasEof) PIClear();
}

void TDA_NodeList::RemoveRecords(bool StoreRecords, bool IsFetchWholeRows, bool KeyLinksExist) {
  const bool GoingOn = FUniGoingOn && FUnidirectional;
  // A one-way read that goes on with its pass stores the rows posted straight to the server in
  // it that the list still holds (no cache: no change of theirs is pending), as it stores an
  // applied new row: they wait for the row they followed (StoreAllNodes). Freed, the read found
  // such a row only at its place in the server's order: standing on it, the walk ended there; a
  // row posted before the first row of all came first, and the rows the pass had shown before
  // it came again. So it stores the rows the dataset holds for the read (FUniGoingOnHeld: the
  // place a delete written to the server cleared), which a read of whole rows with nothing else
  // to keep freed with the list.
  const bool Store = StoreRecords || GetUpdatesPending() || FCheckSelected || FCheckConflicts ||
                     (GoingOn && (FPIList.Head || !FUniGoingOnHeld.empty()));
  // A one-way read that goes on with its pass (FUniGoingOn) keeps the pass's filing of posted
  // rows: those the store keeps are filed again after it, and the keys of those let go stay.
  // Dropped, the server's copy of a new row applied (or posted straight to the server) in this
  // pass and shown already was listed a second time when the read came to it.
  std::vector<TDA_Node*> Refile;
  std::unordered_set<std::string> PostedKeys;
  bool WroteDelete = false;
  if (GoingOn) {
    for (const TDA_NodeIndexItem* It = FPIList.Head; It; It = It->Next) Refile.push_back(It->Node);
    PostedKeys = FUniPostedKeys;
    WroteDelete = FUniWroteDelete;
  }
  // Filed again are the rows with a change, which the store keeps, and those it holds for the
  // read (FUniGoingOnHeld): a listed row with no change, one posted straight to the server (or
  // an applied new row committed since). Told before the store, which frees the others.
  // So is a listed row whose key edit was applied in the open transaction: the server now gives
  // it at its new key's place, which the pass does not show it at. Read up to by its new key, the
  // cursor stood on it there (Next ended the walk, or showed again the rows passed before it).
  // One the pass let go keeps its new key filed, so that its server copy is passed by, as
  // without the free: read again, it was shown a second time after the last row.
  if (GoingOn) {
    for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next())
      if (AppliedKeyEdit(N) && std::ranges::find(Refile, N) == Refile.end()) Refile.push_back(N);
    for (const TDA_Node* N = FTempList; N; N = N->Next())
      if (AppliedKeyEdit(N))
        PostedKeys.emplace(reinterpret_cast<const char*>(N->KeyData()), FKeyDataLength);
  }
  std::unordered_set<const TDA_Node*> Kept;
  for (TDA_Node* P : Refile) {
    if (AppliedKeyEdit(P)) FUniGoingOnHeld.insert(P);
    if (HasRF(P->RowFlags, rfInserted) || HasRF(P->RowFlags, rfEdited) ||
        HasRF(P->RowFlags, rfDeleted))
      Kept.insert(P);
    else if (HasRF(P->RowFlags, rfPos) || HasRF(P->RowFlags, rfNeg))
      FUniGoingOnHeld.insert(P);
  }
  PIClear();
  if (Store) {
    if (!StoreRecords && !IsFetchWholeRows) {
      // Key mode reads a row from its node's record while it has one: a row parked with its
      // record only because other rows have changes pending (or are selected, or carry
      // conflicts) went on showing the values it had before (another attachment's committed
      // change, a rolled-back write) after the rows were read again. Only a pending change
      // keeps its record then; an applied new row with nothing changed since is no longer one.
      constexpr TDA_RowFlagSet Pending = RF(rfInserted) | RF(rfEdited) | RF(rfDeleted);
      for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next())
        if (!(N->RowFlags & Pending) && N->RecordLen() != 0) N->FreeRecord();
      ReleaseAppliedInsertRecords();
    }
    // A kept cached edit is read again with the rows (a refresh, a close and open, a detail's
    // rows read again for its master row): marked for a read, the server's row is merged into it
    // column by column, by the fetch of whole rows or by its key at its next visit. Left
    // unmarked, it kept the values read before another writer's change of the columns the user
    // never touched, and its apply wrote them back over that change. The blob contents read
    // before go with the mark (a blob the user changed stays): kept, they were found by their
    // column and showed in place of the blob the server's row names. Also in the store before a
    // rollback: its walk puts the records from before the apply back first, and the read after it
    // merges the server's row as the rollback left it into them (unmarked, the row showed the
    // values read before another user's committed change, or a value the rollback undid, and the
    // next apply wrote them back). A new row changed again after its apply is a pending new row
    // once the walk is done and has no server row to merge. Nor a row deleted in the cache or
    // found gone, which have reads of their own. Nor a row that holds no old record, unless the
    // store is the one before a rollback (its walk puts the records from before the apply back)
    // or the row is applied with nothing changed since (the server's row is then all of it):
    // nothing tells the columns the user changed, and the merge took the server's value for
    // every column (a detail row changed since its apply, its link set by its master's key edit,
    // went back under the old key).
    if (KeyLinksExist)
      for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next())
        if (HasRF(N->RowFlags, rfEdited) && !HasRF(N->RowFlags, rfDeleted) &&
            !HasRF(N->RowFlags, rfGoneOnServer) && N->RecordLen() > 0 &&
            (N->OldRecData() || FStoringForRollback ||
             (HasRF(N->RowFlags, rfApplied) && !ChangedAfterApply(N))) &&
            !(FStoringForRollback && AppliedInsertChanged(N)))
          N->RowFlags |= RF(rfNeedServerSync) | RF(rfNeedBlobSync);
    StoreAllNodes(IsFetchWholeRows, KeyLinksExist);
  } else {
    DestroyList(FTempList, FTempCount);
    // The blocks go back to the arena, which keeps its pages: the next fetch takes blocks of
    // its rows' own sizes from them.
    for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode;) {
      TDA_Node* Nx = N->Next();
      DestroyNode(N);
      N = Nx;
    }
  }
  // Stored nodes keep their pending changes, selection and conflicts: the cached-update list
  // and its counts stay with them; only the buffer's own state starts afresh.
  Initialize(!Store);
  if (Store) {
    FUniRowAdjust = -1;
    UniResetLetGoHidden();
    FUniLeftKey.clear();
    FUniCarried.clear();
    FBufferHasBof = FBufferHasEof = true;
    std::erase_if(Refile,
                  [&](const TDA_Node* P) { return !Kept.count(P) && !FUniGoingOnHeld.count(P); });
    for (auto It = Refile.rbegin(); It != Refile.rend(); ++It)
      if (!FPIKeys.Contains(*It, (*It)->KeyData(), FKeyDataLength)) PIAdd(*It);
  }
  if (GoingOn) {
    FUniPostedKeys = std::move(PostedKeys);
    FUniWroteDelete = WroteDelete;
  }
}

// A new row applied in the open transaction with nothing changed since holds nothing the server
// lacks: read again from the server, it shows what the server gives its columns (a joined or
// computed one), which its cached record never held. Its record is what a rollback makes pending
// again, so a copy is kept for the rollback first when none is.
void TDA_NodeList::ReleaseAppliedInsertRecords() {
  for (TDA_Node* N = FTempList; N; N = N->Next()) ReleaseAppliedInsertRecord(N);
  for (TDA_Node* N = FBofNode->Next(); N && N != FEofNode; N = N->Next())
    ReleaseAppliedInsertRecord(N);
}

bool TDA_NodeList::ReleaseAppliedInsertRecord(TDA_Node* N) {
  constexpr TDA_RowFlagSet Pending = RF(rfInserted) | RF(rfEdited) | RF(rfDeleted);
  if ((N->RowFlags & Pending) != RF(rfInserted) || !HasRF(N->RowFlags, rfApplied)) return false;
  if (N->RecordLen() <= 0 || !N->RecordData()) return true;
  TDA_CachedRecInfo* CI = N->CurRecInfo();
  if (!CI) CI = N->Extra().CurRecInfo = new TDA_CachedRecInfo();
  if (!CI->OrigNewRecData) {
    const auto Len = static_cast<std::size_t>(N->RecordLen());
    CI->OrigNewRecData = static_cast<Byte*>(std::malloc(Len));
    std::memcpy(CI->OrigNewRecData, N->RecordData(), Len);
    CI->OrigNewRecLen = N->RecordLen();
  }
  N->FreeRecord();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Indexes

void TDA_NodeList::IndexLinked(TDA_Node* N) {
  if (FIndexed) {
    const bool Pos = HasRF(N->RowFlags, rfPos);
    const TDA_RowFlags Zone = Pos ? rfPos : rfNeg;
    TDA_Node* In = Pos ? N->Prev() : N->Next();
    TDA_Node* Out = Pos ? N->Next() : N->Prev();
    if (IsSentinel(In) || !HasRF(In->RowFlags, Zone)) In = nullptr;
    (Pos ? FPosIndex : FNegIndex).Insert(N, In, IsSentinel(Out));
  }
  if (FKeyHash.Built()) FKeyHash.Add(N, FKeyDataLength);
}

void TDA_NodeList::IndexUnlinking(TDA_Node* N) {
  if (FIndexed) (HasRF(N->RowFlags, rfPos) ? FPosIndex : FNegIndex).Remove(N);
  if (FKeyHash.Built()) FKeyHash.Remove(N, FKeyDataLength);
}

void TDA_NodeList::IndexFlagsChanged(TDA_Node* N, Integer dDel, Integer dFil, Integer dDbl) {
  if (FIndexed && InZone(N))
    (HasRF(N->RowFlags, rfPos) ? FPosIndex : FNegIndex).FlagsChanged(N, {0, dDel, dFil, dDbl});
}

TDA_Node* TDA_NodeList::ZeroNode() const {
  if (FBofRef.Pos == 0) return FBofNode;
  if (FMidRef.Pos == 0 && FMidRef.Node && InZone(FMidRef.Node) &&
      HasRF(FMidRef.Node->RowFlags, rfNeg))
    return FMidRef.Node;
  TDA_Node* N = FBofNode;
  for (Integer i = FBofRef.Pos; i < 0; ++i) N = N->Next();
  return N->Next();
}

void TDA_NodeList::EnsurePositionIndex() const {
  if (FIndexed) return;
  TDA_Node* Zero = ZeroNode();
  FNegIndex.Build(Zero, -FBofRef.Pos);
  FPosIndex.Build(Zero->Next(), FEofRef.Pos - 1);
  FIndexed = true;
}

TDA_NodeRef TDA_NodeList::IndexedRefOf(TDA_Node* N) const {
  EnsurePositionIndex();
  const bool Pos = HasRF(N->RowFlags, rfPos);
  const TDA_IndexLoc L = (Pos ? FPosIndex : FNegIndex).Of(N);
  return {N, Pos ? L.Rank + 1 : -L.Rank, L.Del, L.Fil, L.Dbl};
}

TDA_NodeRef TDA_NodeList::IndexedRefAt(Integer APos) const {
  EnsurePositionIndex();
  const TDA_IndexLoc L = APos >= 1 ? FPosIndex.At(APos - 1) : FNegIndex.At(-APos);
  return {L.Node, APos, L.Del, L.Fil, L.Dbl};
}

void TDA_NodeList::BuildKeyHash() { BuildKeyIndexes(nullptr); }

TDA_Node* TDA_NodeList::BuildKeyIndexes(const Byte* Key) {
  const std::size_t L = FKeyDataLength;
  TDA_Node* Found = nullptr;
  const bool Positions = !FIndexed;
  // The negative zone is indexed outward from position 0, against the walk's direction.
  std::vector<TDA_Node*> Neg;
  if (Positions) {
    Neg.reserve(static_cast<std::size_t>(-FBofRef.Pos));
    FPosIndex.BeginBuild();
  }
  FKeyHash.BulkBegin(static_cast<std::size_t>(GetItemCount()));
  for (TDA_Node* N = FBofNode->Next(); N != FEofNode; N = N->Next()) {
    FKeyHash.BulkAdd(N, L);
    if (Key && !Found && std::memcmp(N->KeyData(), Key, L) == 0) Found = N;
    if (Positions) {
      if (HasRF(N->RowFlags, rfNeg))
        Neg.push_back(N);
      else
        FPosIndex.Feed(N);
    }
  }
  FKeyHash.BulkEnd();
  FKeyHash.MarkBuilt();
  if (Positions) {
    FPosIndex.EndBuild();
    FNegIndex.BeginBuild();
    for (auto It = Neg.rbegin(); It != Neg.rend(); ++It) FNegIndex.Feed(*It);
    FNegIndex.EndBuild();
    FIndexed = true;
  }
  return Found;
}

void TDA_NodeList::BuildIndexes() {
  EnsurePositionIndex();
  // Without key bytes every row would share one hash chain: no hash then.
  if (FKeyDataLength > 0 && !FKeyHash.Built()) BuildKeyHash();
}

void TDA_NodeList::SetNodeKey(TDA_Node* aNode, const Byte* Key, std::size_t Len) {
  if (!aNode || IsSentinel(aNode)) return;
  Len = std::min<std::size_t>(Len, FKeyDataLength);
  const bool Hashed = FKeyHash.Built() && InZone(aNode);
  if (Hashed) FKeyHash.Remove(aNode, FKeyDataLength);
  const TFiled Filed = UnfileKeys(aNode);
  if (Len) std::memcpy(aNode->KeyData(), Key, Len);
  RefileKeys(aNode, Filed);
  if (Hashed) FKeyHash.Add(aNode, FKeyDataLength);
}

std::string TDA_NodeList::VerifyIndexes() {
  if (auto E = VerifyParked(); !E.empty()) return E;
  if (FIndexed) {
    TDA_Node* Zero = ZeroNode();
    if (auto E = FNegIndex.Verify(Zero, -FBofRef.Pos); !E.empty()) return "negative zone: " + E;
    if (auto E = FPosIndex.Verify(Zero->Next(), FEofRef.Pos - 1); !E.empty())
      return "positive zone: " + E;
  }
  if (FKeyHash.Built()) {
    if (FKeyHash.Count() != static_cast<std::size_t>(GetItemCount()))
      return "key hash holds " + std::to_string(FKeyHash.Count()) + " rows, the list " +
             std::to_string(GetItemCount());
    for (TDA_Node* N = FBofNode->Next(); N != FEofNode; N = N->Next()) {
      bool Seen = false;
      FKeyHash.ForEach(N->KeyData(), FKeyDataLength, [&](TDA_Node* M) { Seen = Seen || M == N; });
      if (!Seen) return "a row is missing from the key hash";
    }
  }
  return {};
}

bool TDA_NodeList::IndexedMoveBy(TDA_NodeRef& ARef, Integer AValue, bool AllowFetches) {
  if (!ARef.Node || (!IsSentinel(ARef.Node) && !InZone(ARef.Node))) return false;
  EnsurePositionIndex();
  const bool FD = FFilterDel, FF = FFiltered;
  const Integer VN = FNegIndex.Total().Visible(FD, FF), VP = FPosIndex.Total().Visible(FD, FF);
  // Shown rows at or before the reference's row in list order (the negative zone runs from
  // its outer end to position 0, then the positive zone from position 1).
  Integer AtOrBefore, Own = 0;
  if (ARef.Node == FBofNode) {
    AtOrBefore = 0;
  } else if (ARef.Node == FEofNode) {
    AtOrBefore = VN + VP;
  } else {
    const TDA_NodeRef R = IndexedRefOf(ARef.Node);
    Own = Hidden(ARef.Node, !FD, !FF) ? 0 : 1;
    const TDA_IndexCounts Upto{R.Pos >= 1 ? R.Pos : 1 - R.Pos, R.DelCnt, R.FilCnt, R.DblCnt};
    AtOrBefore = R.Pos >= 1 ? VN + Upto.Visible(FD, FF) : VN - Upto.Visible(FD, FF) + Own;
  }
  // The target as the T-th shown row of the list (1-based); beyond the ends the sentinels.
  const long long T = AValue > 0 ? static_cast<long long>(AtOrBefore) + AValue
                                 : static_cast<long long>(AtOrBefore) - Own + AValue + 1;
  const bool CanFetch = AllowFetches && FOnNeedRecord;
  if (T > VN + VP) {
    if (CanFetch && !FBufferHasEof) return false;
    ARef = FEofRef;
    return true;
  }
  if (T < 1) {
    if (CanFetch && !FBufferHasBof) return false;
    ARef = FBofRef;
    return true;
  }
  const Integer J = static_cast<Integer>(T);
  if (J <= VN) {
    const TDA_IndexLoc L = FNegIndex.AtVisible(VN - J + 1, FD, FF);
    ARef = {L.Node, -L.Rank, L.Del, L.Fil, L.Dbl};
  } else {
    const TDA_IndexLoc L = FPosIndex.AtVisible(J - VN, FD, FF);
    ARef = {L.Node, L.Rank + 1, L.Del, L.Fil, L.Dbl};
  }
  return true;
}
