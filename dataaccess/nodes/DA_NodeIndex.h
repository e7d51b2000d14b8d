// Indexes of the row node list, so that going to a position, to a bookmark or to a key costs
// O(log n) (plus a walk inside one block) instead of a walk along the list.
//
// TDA_ZoneIndex: the rows of one zone (the positive zone from position 1 outward, or the
// negative zone from position 0 outward) cut into blocks of consecutive rows, at most
// MaxBlock each. A block knows its first row (its head, marked rfIndexHead so that a walk
// inward from any row finds it), its row count and its deleted / filtered / both counts; a
// Fenwick tree over the blocks in zone order gives the counts before any block. Rank and
// hidden counts of a row: walk inward to the head, add the counts before its block. Row at a
// rank: descend the tree to the block, walk outward from the head. Appending at the outer end
// (every fetched row) is O(1) amortised; an insert or removal inside costs the walk in its
// block, and a block split or an emptied block renumbers the blocks (O(blocks)).
//
// TDA_KeyHash: every linked row by its key bytes (open addressing, linear probing), so that a
// key or bookmark finds its row without comparing every key.
//
// Both are built on first need and then kept in step by the node list with every change of the
// list (see DA_NodeList.cpp); Clear drops them when the list starts again. Neither touches the
// nodes when cleared: a node leaving the list loses its rfIndexHead with its other zone flags.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "DA_NodeRecord.h"

struct TDA_IndexCounts {
  Integer Rows = 0, Del = 0, Fil = 0, Dbl = 0;
  TDA_IndexCounts& operator+=(const TDA_IndexCounts& O) {
    Rows += O.Rows;
    Del += O.Del;
    Fil += O.Fil;
    Dbl += O.Dbl;
    return *this;
  }
  TDA_IndexCounts& operator-=(const TDA_IndexCounts& O) {
    Rows -= O.Rows;
    Del -= O.Del;
    Fil -= O.Fil;
    Dbl -= O.Dbl;
    return *this;
  }
  // Rows shown when deleted rows (FilterDel) and filtered rows (Filtered) are hidden.
  Integer Visible(bool FilterDel, bool Filtered) const {
    return Rows - (FilterDel ? Del : 0) - (Filtered ? Fil : 0) + (FilterDel && Filtered ? Dbl : 0);
  }
  // One row's contribution.
  static TDA_IndexCounts Of(const TDA_Node* N) {
    const bool D = HasRF(N->RowFlags, rfDeleted), F = HasRF(N->RowFlags, rfFiltered);
    return {1, D, F, D && F};
  }
};

// Where a row sits in its zone: rank 0 is the row next to the middle (position 1 or 0), and
// the hidden counts include the row itself and every row between it and the middle.
struct TDA_IndexLoc {
  TDA_Node* Node = nullptr;
  Integer Rank = 0;
  Integer Del = 0, Fil = 0, Dbl = 0;
};

class TDA_ZoneIndex {
public:
  static constexpr Integer MaxBlock = 128;
  // Outward is Next() for the positive zone, Prev() for the negative zone.
  explicit TDA_ZoneIndex(bool OutwardIsNext) : FOutwardIsNext(OutwardIsNext) {}

  void Clear();
  // Indexes Count rows walking outward from First (the zone's rank 0 row).
  void Build(TDA_Node* First, Integer Count);
  // The same, row by row in outward order (a pass that builds other things on its way).
  void BeginBuild() { Clear(); }
  void Feed(TDA_Node* N);
  void EndBuild() { TreeRebuild(); }
  Integer Count() const { return FTotal.Rows; }
  const TDA_IndexCounts& Total() const { return FTotal; }

  // A row newly linked into the zone: right outward of Inward (a row of this zone), or at
  // rank 0 when Inward is nil. AtOuterEnd: nothing of the zone lies outward of it.
  void Insert(TDA_Node* N, TDA_Node* Inward, bool AtOuterEnd);
  // A row about to leave the zone (still linked).
  void Remove(TDA_Node* N);
  // A row whose deleted or filtered flag has just changed by the given amounts.
  void FlagsChanged(TDA_Node* N, const TDA_IndexCounts& Delta);

  TDA_IndexLoc At(Integer Rank) const;
  TDA_IndexLoc Of(TDA_Node* N) const;
  // The J-th shown row (1-based) in zone order; 1 <= J <= Total().Visible(...).
  TDA_IndexLoc AtVisible(Integer J, bool FilterDel, bool Filtered) const;

  // Heap bytes the index holds.
  std::size_t Bytes() const;
  // Text of the first disagreement between the index and a walk of the zone, or empty.
  std::string Verify(TDA_Node* First, Integer Count) const;

private:
  struct TBlock {
    TDA_Node* First = nullptr;
    TDA_IndexCounts C;
    Integer Ord = 0;  // place in FOrder
  };
  TDA_Node* Outward(const TDA_Node* N) const { return FOutwardIsNext ? N->Next() : N->Prev(); }
  TDA_Node* Inward(const TDA_Node* N) const { return FOutwardIsNext ? N->Prev() : N->Next(); }
  // The block of a zone row, its distance from the head (0: the head) and the hidden counts
  // of the rows from the head to it, itself included.
  std::uint32_t BlockOf(TDA_Node* N, Integer& Offset, TDA_IndexCounts* Within) const;
  std::uint32_t NewBlock(TDA_Node* First);
  void SetHead(std::uint32_t Id, TDA_Node* First);
  void Split(std::uint32_t Id);
  void DropBlock(std::uint32_t Id);
  void Renumber(Integer From);
  // Fenwick tree over FOrder (1-based).
  void TreeAdd(Integer Ord, const TDA_IndexCounts& D);
  void TreeAppend();
  void TreeRebuild();
  TDA_IndexCounts Before(Integer Ord) const;

  bool FOutwardIsNext;
  std::vector<TBlock> FBlocks;  // by block number; FFreeIds are unused numbers
  std::vector<std::uint32_t> FFreeIds;
  std::vector<std::uint32_t> FOrder;  // block numbers in zone order
  std::vector<TDA_IndexCounts> FTree;
  std::unordered_map<const TDA_Node*, std::uint32_t> FHeads;
  TDA_IndexCounts FTotal;
};

// Zero-filled slots of the hashes below: from the heap when small; a table of a megabyte or
// more straight from the system with its pages made present in one call. Filled at random, a
// large table would otherwise take a page fault per 4 KiB page on first touch (microseconds
// each on a virtual machine, thousands for a million rows) on top of being cleared.
namespace DA_NodeIndexDetail {
void* AllocZeroed(std::size_t Bytes, bool& Mapped);
void FreeZeroed(void* P, std::size_t Bytes, bool Mapped);
}  // namespace DA_NodeIndexDetail

template <class T>
class TDA_ZeroSlots {
public:
  TDA_ZeroSlots() = default;
  TDA_ZeroSlots(TDA_ZeroSlots&& O) noexcept { Swap(O); }
  TDA_ZeroSlots& operator=(TDA_ZeroSlots&& O) noexcept {
    Swap(O);
    return *this;
  }
  ~TDA_ZeroSlots() { Release(); }
  // N zeroed slots; the old ones are gone.
  void Reset(std::size_t N) {
    Release();
    FData = static_cast<T*>(DA_NodeIndexDetail::AllocZeroed(N * sizeof(T), FMapped));
    FSize = N;
  }
  void Release() {
    if (FData) DA_NodeIndexDetail::FreeZeroed(FData, FSize * sizeof(T), FMapped);
    FData = nullptr;
    FSize = 0;
    FMapped = false;
  }
  T& operator[](std::size_t i) { return FData[i]; }
  const T& operator[](std::size_t i) const { return FData[i]; }
  std::size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }

private:
  void Swap(TDA_ZeroSlots& O) noexcept {
    std::swap(FData, O.FData);
    std::swap(FSize, O.FSize);
    std::swap(FMapped, O.FMapped);
  }
  T* FData = nullptr;
  std::size_t FSize = 0;
  bool FMapped = false;
};

class TDA_KeyHash {
public:
  void Clear();
  bool Built() const { return FBuilt; }
  void MarkBuilt() { FBuilt = true; }
  // Room for Rows rows without growing (a build knows its row count).
  void Reserve(std::size_t Rows);
  void Add(TDA_Node* N, std::size_t KeyLen);
  // Filing Rows rows at once into an empty hash (a build): BulkBegin, BulkAdd each row,
  // BulkEnd. Each row's slot is fetched ahead while the rows before it are filed, so that the
  // stores into a table far larger than the cache overlap instead of waiting one by one.
  void BulkBegin(std::size_t Rows);
  void BulkAdd(TDA_Node* N, std::size_t KeyLen) {
    if (!FArena) FArena = N->Arena();
    const std::uint32_t H = Hash(N->KeyData(), KeyLen);
    __builtin_prefetch(&FSlots[H & FMask], 1);
    TSlot& P = FAhead[FAheadAt];
    if (P.Ref) Place(P);
    P = {TDA_NodeArena::RefOf(N), H};
    FAheadAt = (FAheadAt + 1) % Ahead;
  }
  void BulkEnd();
  // Removes N, filed under its present key bytes; false if it was not there.
  bool Remove(TDA_Node* N, std::size_t KeyLen);
  // Every indexed row whose key equals Key.
  template <class F>
  void ForEach(const Byte* Key, std::size_t KeyLen, F&& Fn) const {
    if (FCount == 0) return;
    const std::uint32_t H = Hash(Key, KeyLen);
    for (std::size_t i = H & FMask;; i = (i + 1) & FMask) {
      const TSlot& S = FSlots[i];
      if (!S.Ref) return;
      if (S.Hash != H) continue;
      TDA_Node* N = FArena->NodeAt(S.Ref);
      if (std::memcmp(N->KeyData(), Key, KeyLen) == 0) Fn(N);
    }
  }
  std::size_t Count() const { return FCount; }
  std::size_t Bytes() const { return FSlots.size() * sizeof(TSlot); }
  static std::uint32_t Hash(const Byte* Key, std::size_t Len);

private:
  // Arena references, not pointers: 8 bytes a slot.
  struct TSlot {
    TDA_ArenaRef Ref = 0;
    std::uint32_t Hash = 0;
  };
  void Grow(std::size_t Cap);
  void Place(const TSlot& S) {
    std::size_t i = S.Hash & FMask;
    while (FSlots[i].Ref) i = (i + 1) & FMask;
    FSlots[i] = S;
    ++FCount;
  }
  TDA_ZeroSlots<TSlot> FSlots;
  std::size_t FMask = 0, FCount = 0;
  TDA_NodeArena* FArena = nullptr;
  bool FBuilt = false;
  // The rows of a bulk build whose slots are being fetched.
  static constexpr std::size_t Ahead = 16;
  TSlot FAhead[Ahead];
  std::size_t FAheadAt = 0;
};

// Rows filed under key bytes that need not be their present key (a parked row under the key it
// had on the server), so that a fetched row finds the parked rows it may be without comparing
// every one: open addressing, linear probing, 16 bytes a slot (the node's arena reference, the
// key's hash and a tag the owner gives each entry). Each entry is filed under one key; the
// owner removes it under the same key bytes. Look-ups yield the entries whose key hash equals
// the one asked for: the caller compares the bytes.
class TDA_KeyMultiHash {
public:
  void Clear();
  void Add(TDA_Node* N, const Byte* Key, std::size_t KeyLen, std::int64_t Tag);
  // Removes one entry of N filed under Key; false if there is none. Its tag goes to *Tag.
  bool Remove(TDA_Node* N, const Byte* Key, std::size_t KeyLen, std::int64_t* Tag = nullptr);
  bool Contains(const TDA_Node* N, const Byte* Key, std::size_t KeyLen) const;
  template <class F>
  void ForEach(const Byte* Key, std::size_t KeyLen, F&& Fn) const {
    if (FCount == 0) return;
    const std::uint32_t H = TDA_KeyHash::Hash(Key, KeyLen);
    for (std::size_t i = H & FMask;; i = (i + 1) & FMask) {
      const TSlot& S = FSlots[i];
      if (!S.Ref) return;
      if (S.Hash == H) Fn(FArena->NodeAt(S.Ref), S.Tag);
    }
  }
  std::size_t Count() const { return FCount; }
  std::size_t Bytes() const { return FSlots.size() * sizeof(TSlot); }

private:
  struct TSlot {
    TDA_ArenaRef Ref = 0;
    std::uint32_t Hash = 0;
    std::int64_t Tag = 0;
  };
  void Grow(std::size_t Cap);
  TDA_ZeroSlots<TSlot> FSlots;
  std::size_t FMask = 0, FCount = 0;
  TDA_NodeArena* FArena = nullptr;
};
