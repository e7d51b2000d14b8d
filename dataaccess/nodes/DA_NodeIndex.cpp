// Position index of a node-list zone and the key hash (see DA_NodeIndex.h).
#include "DA_NodeIndex.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>
#include <new>

#include <sys/mman.h>

#include "Exceptions.h"

namespace {
// The lowest set bit of i in two's complement, so 12 (binary 1100) gives 4. In the Fenwick tree,
// entry i sums the LowBit(i) blocks that end with block i.
Integer LowBit(Integer i) { return i & -i; }

// The descent of the blocks' tree both look-ups share: how many blocks (in list order) lie
// wholly before the Rem-th counted row (Weight counts a block's rows), their counts in Acc, and
// Rem left as the row's place (from 1) in the next block.
template <class TWeight>
Integer Descend(const std::vector<TDA_IndexCounts>& Tree, Integer n, Integer& Rem,
                TDA_IndexCounts& Acc, TWeight Weight) {
  // Pos counts the blocks skipped so far. Step starts at the largest power of two not above n, and
  // each step asks whether Step more blocks still lie wholly before the row; with n 0, bit_floor
  // gives 0 and no step runs.
  Integer Pos = 0;
  for (Integer Step = static_cast<Integer>(std::bit_floor(static_cast<unsigned>(n))); Step > 0;
       Step >>= 1) {
    const Integer Nx = Pos + Step;
    // The tree only has entries 1..n, so a jump past block n is not taken.
    if (Nx > n) continue;
    const TDA_IndexCounts& T = Tree[static_cast<std::size_t>(Nx)];
    // The test is strict, so a block whose weight equals Rem is not skipped and the row is its
    // last. Example: five full blocks of 128 and Rem 300: Tree[4] weighs 512 and is kept; Tree[2]
    // weighs 256, so Pos 2 and Rem 44; Tree[3] weighs 128, kept. The row is the 44th of the third
    // block.
    if (const Integer W = Weight(T); W < Rem) {
      Pos = Nx;
      Rem -= W;
      Acc += T;
    }
  }
  return Pos;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Zone index

void TDA_ZoneIndex::Clear() {
  FBlocks.clear();
  FFreeIds.clear();
  FOrder.clear();
  FTree.clear();
  FHeads.clear();
  FTotal = {};
}

// A freed number is reused before FBlocks grows, so block numbers stay valid indexes and FBlocks
// never shrinks. The caller sets the new block's counts and Ord.
std::uint32_t TDA_ZoneIndex::NewBlock(TDA_Node* First) {
  std::uint32_t Id;
  if (!FFreeIds.empty()) {
    Id = FFreeIds.back();
    FFreeIds.pop_back();
    // The slot is reset before SetHead, so First is nil and SetHead unmarks no row that DropBlock
    // had already let go.
    FBlocks[Id] = TBlock{};
  } else {
    Id = static_cast<std::uint32_t>(FBlocks.size());
    FBlocks.emplace_back();
  }
  SetHead(Id, First);
  return Id;
}

// The rfIndexHead flag and FHeads change together, because BlockOf stops on the flag and then
// looks the row up in FHeads. The old head is unmarked first, so a walk no longer stops on a row
// that heads nothing.
void TDA_ZoneIndex::SetHead(std::uint32_t Id, TDA_Node* First) {
  TBlock& B = FBlocks[Id];
  if (B.First) {
    B.First->RowFlags &= ~RF(rfIndexHead);
    FHeads.erase(B.First);
  }
  B.First = First;
  if (First) {
    First->RowFlags |= RF(rfIndexHead);
    FHeads[First] = Id;
  }
}

// Every row met must be a zone row, so Count must not exceed the rows outward of First before a
// sentinel.
void TDA_ZoneIndex::Build(TDA_Node* First, Integer Count) {
  BeginBuild();
  TDA_Node* N = First;
  for (Integer i = 0; i < Count; ++i, N = Outward(N)) {
    MORVELT_ASSERT(N && !HasRF(N->RowFlags, rfBof) && !HasRF(N->RowFlags, rfEof));
    Feed(N);
  }
  EndBuild();
}

// A block starts each time FTotal.Rows reaches a multiple of MaxBlock: rows 0–127 go to block 0,
// rows 128–255 to block 1. FTree is only filled by EndBuild, so no look-up may run between
// BeginBuild and EndBuild.
void TDA_ZoneIndex::Feed(TDA_Node* N) {
  std::uint32_t Id;
  if (FTotal.Rows % MaxBlock == 0) {
    Id = NewBlock(N);
    FBlocks[Id].Ord = static_cast<Integer>(FOrder.size());
    FOrder.push_back(Id);
  } else {
    Id = FOrder.back();
  }
  const TDA_IndexCounts C = TDA_IndexCounts::Of(N);
  FBlocks[Id].C += C;
  FTotal += C;
}

// Gets its result by walking inward until it meets a head, which costs at most one block of steps.
// The third row of a block gives Offset 2.
std::uint32_t TDA_ZoneIndex::BlockOf(TDA_Node* N, Integer& Offset, TDA_IndexCounts* Within) const {
  Offset = 0;
  TDA_IndexCounts W;
  TDA_Node* P = N;
  for (;;) {
    MORVELT_ASSERT(P && !HasRF(P->RowFlags, rfBof) && !HasRF(P->RowFlags, rfEof));
    if (Within) W += TDA_IndexCounts::Of(P);
    // The head test comes after the row's counts are added, so the head's own counts are part of
    // Within.
    if (HasRF(P->RowFlags, rfIndexHead)) break;
    P = Inward(P);
    ++Offset;
  }
  if (Within) *Within = W;
  const auto It = FHeads.find(P);
  MORVELT_ASSERT(It != FHeads.end());
  return It->second;
}

void TDA_ZoneIndex::Insert(TDA_Node* N, TDA_Node* InwardRow, bool AtOuterEnd) {
  const TDA_IndexCounts C = TDA_IndexCounts::Of(N);
  // N is unmarked first, so that a mark it still carries cannot make BlockOf stop on it before
  // SetHead makes it a head.
  N->RowFlags &= ~RF(rfIndexHead);
  FTotal += C;
  std::uint32_t Id;
  // The zone's first row gets a block of its own, which TreeAppend adds in O(log blocks).
  if (FOrder.empty()) {
    Id = NewBlock(N);
    FBlocks[Id].C = C;
    FBlocks[Id].Ord = 0;
    FOrder.push_back(Id);
    TreeAppend();
    return;
  }
  // SetHead unmarks the old head; N's counts are added to block 0 at the end of Insert, like any
  // other insert.
  if (!InwardRow) {
    // The new rank 0 row heads the first block.
    Id = FOrder.front();
    SetHead(Id, N);
  } else if (AtOuterEnd) {
    Id = FOrder.back();
    // Fetching fills the last block and then starts the next one: no split on the way.
    if (FBlocks[Id].C.Rows >= MaxBlock) {
      Id = NewBlock(N);
      FBlocks[Id].C = C;
      FBlocks[Id].Ord = static_cast<Integer>(FOrder.size());
      FOrder.push_back(Id);
      TreeAppend();
      return;
    }
  } else {
    // N lies right outward of InwardRow, so it joins InwardRow's block, and that block keeps its
    // head.
    Integer Offset;
    Id = BlockOf(InwardRow, Offset, nullptr);
  }
  FBlocks[Id].C += C;
  TreeAdd(FBlocks[Id].Ord, C);
  // A block of MaxBlock + 1 rows (129) is split in two.
  if (FBlocks[Id].C.Rows > MaxBlock) Split(Id);
}

// Keep is half the rows, rounded down: for 129 rows, the 65th row S heads a new block of 65 rows
// and the old block keeps 64. The moved counts are summed by walking them.
void TDA_ZoneIndex::Split(std::uint32_t Id) {
  const Integer Keep = FBlocks[Id].C.Rows / 2;
  TDA_Node* S = FBlocks[Id].First;
  for (Integer i = 0; i < Keep; ++i) S = Outward(S);
  const std::uint32_t NewId = NewBlock(S);
  // The references are taken only after NewBlock, because its emplace_back may move FBlocks.
  TBlock& Old = FBlocks[Id];
  TBlock& New = FBlocks[NewId];
  const Integer Moved = Old.C.Rows - Keep;
  TDA_Node* P = S;
  for (Integer i = 0; i < Moved; ++i, P = Outward(P)) New.C += TDA_IndexCounts::Of(P);
  Old.C -= New.C;
  // The new block goes right after the old one in zone order. Every later Ord shifts, so the later
  // blocks are renumbered and the tree is rebuilt.
  FOrder.insert(FOrder.begin() + Old.Ord + 1, NewId);
  Renumber(Old.Ord + 1);
  TreeRebuild();
}

// Unmarks the head, frees the number, and closes the gap in FOrder; the blocks after it move one
// place inward.
void TDA_ZoneIndex::DropBlock(std::uint32_t Id) {
  const Integer Ord = FBlocks[Id].Ord;
  SetHead(Id, nullptr);
  FOrder.erase(FOrder.begin() + Ord);
  FFreeIds.push_back(Id);
  Renumber(Ord);
  if (Ord == static_cast<Integer>(FOrder.size()))
    FTree.pop_back();  // the last block: no other entry of the tree covers it alone
  else
    TreeRebuild();
}

// O(blocks): sets Ord of each block from the place From onward to its place in FOrder.
void TDA_ZoneIndex::Renumber(Integer From) {
  for (Integer o = From; o < static_cast<Integer>(FOrder.size()); ++o)
    FBlocks[FOrder[static_cast<std::size_t>(o)]].Ord = o;
}

// N must still be linked, because BlockOf walks inward from it. FTotal is reduced even when the
// block empties and is dropped.
void TDA_ZoneIndex::Remove(TDA_Node* N) {
  Integer Offset;
  const std::uint32_t Id = BlockOf(N, Offset, nullptr);
  const TDA_IndexCounts C = TDA_IndexCounts::Of(N);
  TBlock& B = FBlocks[Id];
  B.C -= C;
  FTotal -= C;
  if (B.C.Rows == 0) {
    DropBlock(Id);
    return;
  }
  // When the head leaves a block that still has rows, the row outward of it is in the same block
  // and becomes the head.
  if (Offset == 0) SetHead(Id, Outward(N));
  // An empty count minus C gives -C, the change the tree needs.
  TreeAdd(B.Ord, TDA_IndexCounts{} -= C);
}

// Delta.Rows is 0 here, so only the hidden counts of the block, the total and the tree change.
void TDA_ZoneIndex::FlagsChanged(TDA_Node* N, const TDA_IndexCounts& Delta) {
  Integer Offset;
  const std::uint32_t Id = BlockOf(N, Offset, nullptr);
  FBlocks[Id].C += Delta;
  FTotal += Delta;
  TreeAdd(FBlocks[Id].Ord, Delta);
}

// Rank counts from 0, while Descend counts rows from 1. Rank 300 in full blocks of 128 gives Rem
// 301, then Pos 2 and Rem 45, so the walk takes 44 steps outward from the third block's head.
TDA_IndexLoc TDA_ZoneIndex::At(Integer Rank) const {
  MORVELT_ASSERT(Rank >= 0 && Rank < FTotal.Rows);
  Integer Rem = Rank + 1;
  TDA_IndexCounts Acc;
  const Integer Pos = Descend(FTree, static_cast<Integer>(FOrder.size()), Rem, Acc,
                              [](const TDA_IndexCounts& T) { return T.Rows; });
  // Pos blocks lie before the row; it is the Rem-th row of the next one.
  TDA_Node* N = FBlocks[FOrder[static_cast<std::size_t>(Pos)]].First;
  // The head's counts come first, then each row up to and including the one found, so the hidden
  // counts include the row itself.
  Acc += TDA_IndexCounts::Of(N);
  for (Integer i = 1; i < Rem; ++i) {
    N = Outward(N);
    Acc += TDA_IndexCounts::Of(N);
  }
  return {N, Rank, Acc.Del, Acc.Fil, Acc.Dbl};
}

// Blocks are weighed by their shown rows, and inside the block the walk counts only shown rows.
TDA_IndexLoc TDA_ZoneIndex::AtVisible(Integer J, bool FilterDel, bool Filtered) const {
  MORVELT_ASSERT(J >= 1 && J <= FTotal.Visible(FilterDel, Filtered));
  Integer Rem = J;
  TDA_IndexCounts Acc;
  const Integer Pos =
      Descend(FTree, static_cast<Integer>(FOrder.size()), Rem, Acc,
              [&](const TDA_IndexCounts& T) { return T.Visible(FilterDel, Filtered); });
  // The row is the Rem-th shown row of the next block.
  TDA_Node* N = FBlocks[FOrder[static_cast<std::size_t>(Pos)]].First;
  for (;;) {
    const TDA_IndexCounts C = TDA_IndexCounts::Of(N);
    Acc += C;
    // Visible is 1 for a shown row and 0 for a hidden one; for example, a deleted row with
    // FilterDel on gives 1 - 1 = 0.
    if (C.Visible(FilterDel, Filtered) == 1 && --Rem == 0) break;
    N = Outward(N);
  }
  // Acc counted every row from the zone's start, hidden rows too, so its row count minus 1 is the
  // row's rank.
  return {N, Acc.Rows - 1, Acc.Del, Acc.Fil, Acc.Dbl};
}

// The rank is the rows of the blocks before plus Offset. The hidden counts are those of the blocks
// before plus Within, which includes the row.
TDA_IndexLoc TDA_ZoneIndex::Of(TDA_Node* N) const {
  Integer Offset;
  TDA_IndexCounts Within;
  const std::uint32_t Id = BlockOf(N, Offset, &Within);
  TDA_IndexCounts Acc = Before(FBlocks[Id].Ord);
  const Integer Rank = Acc.Rows + Offset;
  Acc += Within;
  return {N, Rank, Acc.Del, Acc.Fil, Acc.Dbl};
}

// Ord counts from 0 and the tree from 1. With n 8 and Ord 2, entries 3, 4 and 8 change.
void TDA_ZoneIndex::TreeAdd(Integer Ord, const TDA_IndexCounts& D) {
  const Integer n = static_cast<Integer>(FOrder.size());
  for (Integer i = Ord + 1; i <= n; i += LowBit(i)) FTree[static_cast<std::size_t>(i)] += D;
}

// FOrder must already hold the new block, and FTree must have exactly i entries. Entry i covers
// blocks i - LowBit(i) + 1 to i. For i 6 (LowBit 2), the loop adds only Tree[5] to the block's own
// counts. Entry 0 is an empty placeholder.
void TDA_ZoneIndex::TreeAppend() {
  // The entry of the new last block sums its own counts and the entries it covers.
  if (FTree.empty()) FTree.emplace_back();
  const Integer i = static_cast<Integer>(FOrder.size());
  TDA_IndexCounts E = FBlocks[FOrder.back()].C;
  for (Integer j = i - 1; j > i - LowBit(i); j -= LowBit(j))
    E += FTree[static_cast<std::size_t>(j)];
  FTree.push_back(E);
}

// Builds the tree in O(n): each entry, once complete, adds its sum to its parent i + LowBit(i).
// Entry 0 stays empty.
void TDA_ZoneIndex::TreeRebuild() {
  const Integer n = static_cast<Integer>(FOrder.size());
  FTree.assign(static_cast<std::size_t>(n) + 1, TDA_IndexCounts{});
  for (Integer i = 1; i <= n; ++i) {
    FTree[static_cast<std::size_t>(i)] += FBlocks[FOrder[static_cast<std::size_t>(i - 1)]].C;
    if (const Integer P = i + LowBit(i); P <= n)
      FTree[static_cast<std::size_t>(P)] += FTree[static_cast<std::size_t>(i)];
  }
}

// Sums the counts of the first Ord blocks in zone order; Ord 0 gives all zeros.
TDA_IndexCounts TDA_ZoneIndex::Before(Integer Ord) const {
  TDA_IndexCounts Acc;
  for (Integer i = Ord; i > 0; i -= LowBit(i)) Acc += FTree[static_cast<std::size_t>(i)];
  return Acc;
}

std::size_t TDA_ZoneIndex::Bytes() const {
  // The head table: a node per block and the bucket array, about three pointers a block.
  return FBlocks.capacity() * sizeof(TBlock) + FFreeIds.capacity() * sizeof(std::uint32_t) +
         FOrder.capacity() * sizeof(std::uint32_t) + FTree.capacity() * sizeof(TDA_IndexCounts) +
         FHeads.size() * 3 * sizeof(void*) + FHeads.bucket_count() * sizeof(void*);
}

// Walks the zone outward. Each head must be the next block in FOrder with a matching Ord, and the
// first row must be a head.
std::string TDA_ZoneIndex::Verify(TDA_Node* First, Integer Count) const {
  if (Count != FTotal.Rows)
    return "rows " + std::to_string(FTotal.Rows) + " indexed, " + std::to_string(Count) +
           " in zone";
  TDA_Node* N = First;
  TDA_IndexCounts Run;
  Integer Ord = -1, InBlock = 0;
  TDA_IndexCounts BlockRun;
  // When a block ends, its stored counts must equal the rows just walked, and the tree's sum
  // before it plus that block must equal the running total.
  auto CloseBlock = [&]() -> std::string {
    if (Ord < 0) return {};
    const TBlock& B = FBlocks[FOrder[static_cast<std::size_t>(Ord)]];
    if (B.C.Rows != BlockRun.Rows || B.C.Del != BlockRun.Del || B.C.Fil != BlockRun.Fil ||
        B.C.Dbl != BlockRun.Dbl)
      return "block " + std::to_string(Ord) + " counts differ";
    const TDA_IndexCounts P = Before(Ord);
    if (P.Rows + BlockRun.Rows != Run.Rows || P.Del + BlockRun.Del != Run.Del ||
        P.Fil + BlockRun.Fil != Run.Fil || P.Dbl + BlockRun.Dbl != Run.Dbl)
      return "tree sums before block " + std::to_string(Ord) + " differ";
    return {};
  };
  for (Integer i = 0; i < Count; ++i, N = Outward(N)) {
    if (HasRF(N->RowFlags, rfIndexHead)) {
      if (auto E = CloseBlock(); !E.empty()) return E;
      ++Ord;
      if (Ord >= static_cast<Integer>(FOrder.size())) return "more heads than blocks";
      const TBlock& B = FBlocks[FOrder[static_cast<std::size_t>(Ord)]];
      if (B.First != N) return "head of block " + std::to_string(Ord) + " differs";
      if (B.Ord != Ord) return "block " + std::to_string(Ord) + " misnumbered";
      BlockRun = {};
      InBlock = 0;
    } else if (i == 0) {
      return "first row is no head";
    }
    const TDA_IndexCounts C = TDA_IndexCounts::Of(N);
    Run += C;
    BlockRun += C;
    ++InBlock;
  }
  if (auto E = CloseBlock(); !E.empty()) return E;
  if (Ord + 1 != static_cast<Integer>(FOrder.size())) return "fewer heads than blocks";
  if (FHeads.size() != FOrder.size()) return "head table size differs";
  return {};
}

// ---------------------------------------------------------------------------------------------
// Zeroed slots

namespace DA_NodeIndexDetail {
constexpr std::size_t MapFrom = 1024 * 1024;

// Mapped tells FreeZeroed which release matches. Anonymous mappings come zeroed, and MAP_POPULATE
// makes their pages present at once.
void* AllocZeroed(std::size_t Bytes, bool& Mapped) {
  Mapped = Bytes >= MapFrom;
  if (Mapped) {
    void* P = ::mmap(nullptr, Bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (P == MAP_FAILED) throw std::bad_alloc();
    return P;
  }
  // At least one byte is asked for, so a zero-size table still gets a pointer rather than a nil
  // that would throw.
  void* P = std::calloc(Bytes ? Bytes : 1, 1);
  if (!P) throw std::bad_alloc();
  return P;
}

// Bytes must be the size that was allocated, because munmap releases by size.
void FreeZeroed(void* P, std::size_t Bytes, bool Mapped) {
  if (Mapped)
    ::munmap(P, Bytes);
  else
    std::free(P);
}
}  // namespace DA_NodeIndexDetail

// ---------------------------------------------------------------------------------------------
// Key hash

std::uint32_t TDA_KeyHash::Hash(const Byte* Key, std::size_t Len) {
  // 64-bit multiply-mix over 8-byte words; keys are short row keys or db keys.
  std::uint64_t H = 0x9E3779B97F4A7C15ull ^ Len;
  // Reads 8-byte words with memcpy, so the key needs no alignment. The length is mixed into the
  // seed, so keys that differ only by trailing zero bytes hash apart.
  std::size_t i = 0;
  for (; i + 8 <= Len; i += 8) {
    std::uint64_t W;
    std::memcpy(&W, Key + i, 8);
    H = (H ^ W) * 0xFF51AFD7ED558CCDull;
    H ^= H >> 32;
  }
  // The last 1 to 7 bytes are copied into a zeroed word, so nothing past the key is read.
  if (i < Len) {
    std::uint64_t W = 0;
    std::memcpy(&W, Key + i, Len - i);
    H = (H ^ W) * 0xC4CEB9FE1A85EC53ull;
    H ^= H >> 29;
  }
  H *= 0x9E3779B97F4A7C15ull;
  return static_cast<std::uint32_t>(H >> 32);
}

// With Built false, the next look-up rebuilds the hash. FAhead is emptied so that no queued slot
// is placed later.
void TDA_KeyHash::Clear() {
  FSlots.Release();
  FMask = FCount = 0;
  FArena = nullptr;
  FBuilt = false;
  std::fill(std::begin(FAhead), std::end(FAhead), TSlot{});
  FAheadAt = 0;
}

// The hash must be empty. Reserving first matters because BulkAdd has no growth check, and its
// prefetch addresses rely on FMask staying fixed.
void TDA_KeyHash::BulkBegin(std::size_t Rows) {
  MORVELT_ASSERT(FCount == 0);
  Reserve(Rows);
  std::fill(std::begin(FAhead), std::end(FAhead), TSlot{});
  FAheadAt = 0;
}

// Places the up to Ahead rows still queued. Without deletions, linear probing files the same set
// of entries whatever the order.
void TDA_KeyHash::BulkEnd() {
  for (TSlot& P : FAhead) {
    if (P.Ref) Place(P);
    P = TSlot{};
  }
  FAheadAt = 0;
}

namespace {
// Both key hashes grow alike: every filled slot (a non-zero Ref) goes to the first free slot
// from its hash in a table of Cap slots (a power of two).
template <class TSlot>
void RehashSlots(TDA_ZeroSlots<TSlot>& Slots, std::size_t& Mask, std::size_t Cap) {
  // Old takes the table by move and Slots.Reset gives zeroed slots, which are all free. FCount
  // does not change.
  TDA_ZeroSlots<TSlot> Old(std::move(Slots));
  Slots.Reset(Cap);
  Mask = Cap - 1;
  for (std::size_t k = 0; k < Old.size(); ++k) {
    const TSlot& S = Old[k];
    if (!S.Ref) continue;
    std::size_t i = S.Hash & Mask;
    while (Slots[i].Ref) i = (i + 1) & Mask;
    Slots[i] = S;
  }
}
}  // namespace

// Finds the smallest power of two, from 1024, that keeps the load at or below 70%. 1000 rows: 1024
// × 7 < 10000, so 2048. The table never shrinks.
void TDA_KeyHash::Reserve(std::size_t Rows) {
  std::size_t Cap = 1024;
  while (Rows * 10 > Cap * 7) Cap *= 2;
  if (Cap > FSlots.size()) Grow(Cap);
}

void TDA_KeyHash::Grow(std::size_t Cap) { RehashSlots(FSlots, FMask, Cap); }

void TDA_KeyHash::Add(TDA_Node* N, std::size_t KeyLen) {
  if (!FArena) FArena = N->Arena();
  MORVELT_ASSERT(FArena == N->Arena());
  // With 1024 slots, the 717th row doubles the table to 2048. Because the table never fills, every
  // probe reaches a free slot.
  if ((FCount + 1) * 10 > FSlots.size() * 7) Grow(FSlots.empty() ? 1024 : FSlots.size() * 2);
  Place({TDA_NodeArena::RefOf(N), Hash(N->KeyData(), KeyLen)});
}

// The probe runs from the home slot until it meets a free slot (not filed) or N's reference.
// KeyLen must give the bytes N was filed under, or the probe starts elsewhere.
bool TDA_KeyHash::Remove(TDA_Node* N, std::size_t KeyLen) {
  if (FCount == 0) return false;
  const TDA_ArenaRef Ref = TDA_NodeArena::RefOf(N);
  const std::uint32_t H = Hash(N->KeyData(), KeyLen);
  std::size_t i = H & FMask;
  for (;; i = (i + 1) & FMask) {
    if (!FSlots[i].Ref) return false;
    if (FSlots[i].Ref == Ref) break;
  }
  // Backward-shift deletion: later entries of the run move into the hole when their home
  // slot allows it, so that no probe ever stops early.
  std::size_t Hole = i;
  for (std::size_t j = (i + 1) & FMask; FSlots[j].Ref; j = (j + 1) & FMask) {
    const std::size_t Home = FSlots[j].Hash & FMask;
    // Movable when Home does not lie cyclically in (Hole, j].
    const bool Between = Hole <= j ? (Home > Hole && Home <= j) : (Home > Hole || Home <= j);
    if (Between) continue;
    FSlots[Hole] = FSlots[j];
    Hole = j;
  }
  // The last hole the shifts leave is freed.
  FSlots[Hole] = TSlot{};
  --FCount;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Key multi-hash

void TDA_KeyMultiHash::Clear() {
  FSlots.Release();
  FMask = FCount = 0;
  FArena = nullptr;
}

void TDA_KeyMultiHash::Grow(std::size_t Cap) { RehashSlots(FSlots, FMask, Cap); }

// There is no duplicate check, so filing the same node under the same key twice makes two entries
// and counts both. An empty table starts at 64 slots.
void TDA_KeyMultiHash::Add(TDA_Node* N, const Byte* Key, std::size_t KeyLen, std::int64_t Tag) {
  if (!FArena) FArena = N->Arena();
  MORVELT_ASSERT(FArena == N->Arena());
  if ((FCount + 1) * 10 > FSlots.size() * 7) Grow(FSlots.empty() ? 64 : FSlots.size() * 2);
  const std::uint32_t H = TDA_KeyHash::Hash(Key, KeyLen);
  std::size_t i = H & FMask;
  while (FSlots[i].Ref) i = (i + 1) & FMask;
  FSlots[i] = {TDA_NodeArena::RefOf(N), H, Tag};
  ++FCount;
}

// An entry matches by node and key hash; the bytes are not compared.
bool TDA_KeyMultiHash::Contains(const TDA_Node* N, const Byte* Key, std::size_t KeyLen) const {
  if (FCount == 0) return false;
  const TDA_ArenaRef Ref = TDA_NodeArena::RefOf(N);
  const std::uint32_t H = TDA_KeyHash::Hash(Key, KeyLen);
  for (std::size_t i = H & FMask; FSlots[i].Ref; i = (i + 1) & FMask)
    if (FSlots[i].Ref == Ref && FSlots[i].Hash == H) return true;
  return false;
}

// Removes the first matching entry on the probe path, so each call takes away one entry of the
// node filed under that key.
bool TDA_KeyMultiHash::Remove(TDA_Node* N, const Byte* Key, std::size_t KeyLen,
                              std::int64_t* Tag) {
  if (FCount == 0) return false;
  const TDA_ArenaRef Ref = TDA_NodeArena::RefOf(N);
  const std::uint32_t H = TDA_KeyHash::Hash(Key, KeyLen);
  std::size_t i = H & FMask;
  for (;; i = (i + 1) & FMask) {
    if (!FSlots[i].Ref) return false;
    if (FSlots[i].Ref == Ref && FSlots[i].Hash == H) break;
  }
  if (Tag) *Tag = FSlots[i].Tag;
  // Backward-shift deletion, as in the key hash.
  std::size_t Hole = i;
  for (std::size_t j = (i + 1) & FMask; FSlots[j].Ref; j = (j + 1) & FMask) {
    const std::size_t Home = FSlots[j].Hash & FMask;
    const bool Between = Hole <= j ? (Home > Hole && Home <= j) : (Home > Hole || Home <= j);
    if (Between) continue;
    FSlots[Hole] = FSlots[j];
    Hole = j;
  }
  FSlots[Hole] = TSlot{};
  --FCount;
  // Once empty, the table is released and the arena forgotten, so the next Add starts again at 64
  // slots.
  if (FCount == 0) Clear();
  return true;
}
