// Node arena, packed records, conflicts and blob nodes.
#include "DA_NodeRecord.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "DA_NodesConsts.h"
#include "DA_SQLDAHandle.h"
#include "Guards.h"
#include "SysUtils.h"
#include "TickCount.h"

namespace {

SmallInt Ind(const Byte* p) {
  SmallInt v;
  std::memcpy(&v, p, 2);
  return v;
}
Word Len16(const Byte* p) {
  Word v;
  std::memcpy(&v, p, 2);
  return v;
}
bool IsVarying(SmallInt t) { return (t & ~1) == SQL_VARYING; }
bool QuadZero(const ISC_QUAD& q) { return q.gds_quad_high == 0 && q.gds_quad_low == 0; }
bool QuadEq(const ISC_QUAD& a, const ISC_QUAD& b) {
  return a.gds_quad_high == b.gds_quad_high && a.gds_quad_low == b.gds_quad_low;
}

// Everything the walks need of one variable, whichever layout.
struct TVarInfo {
  SmallInt Type;
  Word Len;
  const Byte* Data;
  const Byte* IndP;
};
TVarInfo Info(const TDA_VarRef& V) {
  MORVELT_ASSERT(V.sqltype() & 1);  // every buffered column is nullable
  MORVELT_ASSERT(V.sqllen() >= 0);
  return {V.sqltype(), static_cast<Word>(V.sqllen()), reinterpret_cast<const Byte*>(V.sqldata()),
          reinterpret_cast<const Byte*>(V.sqlind())};
}

// The packed size of one value in row form and a copy of it into packed form.
Integer PackedSize(const TVarInfo& v, const Byte* Ind2, const Byte* Data) {
  if (Ind(Ind2) < 0) return 2;
  if (IsVarying(v.Type)) {
    const Word n = Len16(Data);
    if (n > v.Len) throw Exception(SDA_UnexpectedLength);
    return 4 + n;
  }
  return 2 + v.Len;
}
Byte* PackValue(const TVarInfo& v, const Byte* Ind2, const Byte* Data, Byte* Out) {
  std::memcpy(Out, Ind2, 2);
  Out += 2;
  if (Ind(Ind2) < 0) return Out;
  if (IsVarying(v.Type)) {
    const Word n = Len16(Data);
    std::memcpy(Out, Data, 2u + n);
    return Out + 2 + n;
  }
  std::memcpy(Out, Data, v.Len);
  return Out + v.Len;
}
std::size_t RowSize(const TVarInfo& v) { return 2u + v.Len + (IsVarying(v.Type) ? 2u : 0u); }

// Walks a row (contiguous buffer, or per-variable pointers when nil).
template <typename F>
void WalkRow(XSQLDA* D, const Byte* aRowBuf, F&& Each) {
  const Byte* p = aRowBuf;
  for (Integer i = 0; i < D->sqln; ++i) {
    const TVarInfo v = Info(TDA_VarRef::At(D, i));
    if (p) {
      Each(v, p, p + 2);
      p += RowSize(v);
    } else {
      MORVELT_ASSERT(v.IndP && v.Data);
      Each(v, v.IndP, v.Data);
    }
  }
}

void CheckVersion(XSQLDA* D) {
  if (D && D->version != SQLDA_VERSION1 && D->version != SQLDA_VERSION2)
    throw Exception(SDA_InvalidSQLDAVersionNodes);
}

Byte* PackRow(XSQLDA* D, const Byte* aRowBuf, Byte* Out) {
  WalkRow(D, aRowBuf, [&](const TVarInfo& v, const Byte* I, const Byte* Data) {
    Out = PackValue(v, I, Data, Out);
  });
  return Out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Arena

namespace {
constexpr std::size_t MaxPages = 0x10000;  // page numbers are 16-bit
// Chunks grow with the list up to 32 MiB; from 2 MiB on they start on a 2 MiB boundary.
constexpr std::size_t MaxChunkPages = 512;
constexpr std::size_t LargePage = 2 * 1024 * 1024;
// Even an empty record keeps this much room inline, so that a block freed to its class holds
// the next free block's reference behind the key.
constexpr Integer MinRecordRoom = 4;

std::atomic<std::size_t> GProcessPageBytes{0};

std::size_t RoundUp4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

// Size classes of record blocks: 4-byte steps up to 64 bytes (classes 0-15), then 16 classes
// per doubling up to BigRecord. Exact sizes made every new length of an edited row a block that
// nothing else would take (a long text edited 1,200 times grew the pages by megabytes); the
// steps cost a fetched row that outgrows its node at most 1/16 of its record.
constexpr Integer SmallClassLimit = 64;
struct TByteClass {
  std::uint32_t Index;
  std::uint32_t Size;
};
TByteClass ByteClassOf(Integer Len) {
  const auto n = static_cast<std::uint32_t>(Len < 4 ? 4 : Len);
  if (n <= SmallClassLimit) {
    const std::uint32_t Size = static_cast<std::uint32_t>(RoundUp4(n));
    return {Size / 4 - 1, Size};
  }
  // 2^e < n <= 2^(e+1), e >= 6; steps of 2^(e-4), so n rounds up to 17..32 steps.
  const std::uint32_t e = static_cast<std::uint32_t>(std::bit_width(n - 1)) - 1;
  const std::uint32_t Step = 1u << (e - 4);
  const std::uint32_t Steps = (n + Step - 1) >> (e - 4);
  return {16 + (e - 6) * 16 + (Steps - 17), Steps * Step};
}
constexpr std::size_t ByteClassCount = 16 + 16 * 8;  // up to 2^14 = BigRecord
static_assert(TDA_NodeArena::BigRecord == 1 << 14);

// Memory straight from the system, aligned to Align: the heap would hand a chunk of this size
// out as a mapping of its own anyway and, asked for an aligned one, keep the slack in front of
// it (up to one page per chunk).
void* MapChunk(std::size_t Bytes, std::size_t Align) {
  const std::size_t Span = Bytes + Align;
  void* P = ::mmap(nullptr, Span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (P == MAP_FAILED) throw std::bad_alloc();
  const auto Start = reinterpret_cast<std::uintptr_t>(P);
  const std::uintptr_t Aligned = (Start + Align - 1) & ~(Align - 1);
  if (Aligned > Start) ::munmap(P, Aligned - Start);
  const std::uintptr_t End = Aligned + Bytes;
  if (Start + Span > End) ::munmap(reinterpret_cast<void*>(End), Start + Span - End);
  // A large chunk is filled page after page as rows arrive: backed by 2 MiB pages it takes
  // one fault per 2 MiB instead of one per 4 KiB (a fault is several microseconds, a row well
  // under one). Only a hint: without large pages the chunk works the same.
  if (Align >= LargePage) ::madvise(reinterpret_cast<void*>(Aligned), Bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(Aligned);
}

void DeleteExtraContents(TDA_NodeExtra* E) {
  std::free(E->OldKeyData);
  if (TDA_CachedRecInfo* CI = E->CurRecInfo) {
    std::free(CI->CurRecData);
    std::free(CI->OrigNewRecData);
    std::free(CI->OrigOldRecData);
    FreeBlobRefList(CI->OrigBlobHead);
    delete CI;
  }
  for (TDA_ConflictNode* C : E->ConflictHead)
    while (C) {
      TDA_ConflictNode* Nx = C->Next;
      std::free(C->ConflictDataBuf);
      std::free(C->ReplacedDataBuf);
      delete C;
      C = Nx;
    }
  FreeBlobRefList(E->BlobHead);
  delete E;
}
}  // namespace

TDA_NodeExtra& TDA_Node::Extra() {
  TDA_NodeArena* A = Arena();
  if (FRecLen == LongForm) return *A->ExtraOf(this);
  TDA_NodeExtra* E = A->NewExtra(this);
  E->RecRef = 0;  // the record stays where it is, inline
  E->RecLen = FRecLen;
  FRecLen = LongForm;
  return *E;
}

void TDA_Node::DropExtraIfEmpty() {
  if (FRecLen != LongForm) return;
  TDA_NodeArena* A = Arena();
  TDA_NodeExtra* E = A->ExtraOf(this);
  // A record in a block of its own needs the side record to be found.
  if (E->RecRef || E->OldRecRef || E->OldRecLen || E->OldKeyData || E->CurRecInfo ||
      E->BlobHead || !E->ConflictHead.empty())
    return;
  const Word Len = static_cast<Word>(E->RecLen);
  A->DeleteExtra(this);
  FRecLen = Len;
}

Integer TDA_Node::InlineRoom() const {
  return static_cast<Integer>(TDA_NodeArena::BlockSize(this) - Arena()->RecordOffset());
}

Byte* TDA_Node::NewRecord(Integer Len) {
  if (Len < 0) Len = 0;
  TDA_NodeArena* A = Arena();
  A->FRecordHint = Len;
  const bool Fits = Len <= InlineRoom();
  if (FRecLen != LongForm && Fits) {
    FRecLen = static_cast<Word>(Len);
    return Len ? InlineRecord() : nullptr;
  }
  // The record outgrew the block (or the node has its side record anyway).
  TDA_NodeExtra& E = Extra();
  if (Fits) {
    A->FreeBytes(E.RecRef, E.RecLen);
    E.RecRef = 0;
    E.RecLen = Len;
    return Len ? InlineRecord() : nullptr;
  }
  // A block of the same size class takes the edited record where it is.
  if (E.RecRef && TDA_NodeArena::SameBlock(E.RecLen, Len)) {
    E.RecLen = Len;
    return A->Ptr(E.RecRef);
  }
  const TDA_ArenaRef R = A->AllocBytes(Len);
  A->FreeBytes(E.RecRef, E.RecLen);
  E.RecRef = R;
  E.RecLen = Len;
  return A->Ptr(R);
}

TDA_ArenaRef TDA_Node::TakeRecord(Integer& Len) {
  TDA_NodeArena* A = Arena();
  Len = RecordLen();
  TDA_NodeExtra* E = Ext();
  if (E && E->RecRef) {
    const TDA_ArenaRef R = E->RecRef;
    E->RecRef = 0;
    E->RecLen = 0;
    return R;
  }
  if (Len <= 0) {
    Len = 0;
    return 0;
  }
  const TDA_ArenaRef R = A->AllocBytes(Len);
  std::memcpy(A->Ptr(R), InlineRecord(), static_cast<std::size_t>(Len));
  if (E)
    E->RecLen = 0;
  else
    FRecLen = 0;
  return R;
}

void TDA_Node::FreeRecord() {
  if (FRecLen != LongForm) {
    FRecLen = 0;
    return;
  }
  TDA_NodeExtra* E = Arena()->ExtraOf(this);
  Arena()->FreeBytes(E->RecRef, E->RecLen);
  E->RecRef = 0;
  E->RecLen = 0;
}

void TDA_Node::SetRecord(TDA_ArenaRef Ref, Integer Len) {
  FreeRecord();
  if (!Ref || Len <= 0) return;
  TDA_NodeArena* A = Arena();
  if (Len <= InlineRoom()) {
    // Back into the node's own block: no side record is needed for it.
    std::memcpy(NewRecord(Len), A->Ptr(Ref), static_cast<std::size_t>(Len));
    A->FreeBytes(Ref, Len);
    return;
  }
  TDA_NodeExtra& E = Extra();
  E.RecRef = Ref;
  E.RecLen = Len;
}

namespace {
// Chunks of arenas that are gone, kept for the next arena: a dataset closed and opened again, or
// the next one opened, fills memory the process has touched before instead of taking a page
// fault every few rows. Bounded, so that a large list let go does not stay resident for ever.
constexpr std::size_t KeptChunkLimit = 128 * 1024 * 1024;
struct TKeptChunks {
  std::atomic_flag Busy;  // held only around a few vector operations, by arenas of any thread
  std::vector<std::pair<void*, std::size_t>> Chunks;
  std::size_t Bytes = 0;
};
struct THoldKept {
  explicit THoldKept(TKeptChunks& AK) : K(AK) {
    while (K.Busy.test_and_set(std::memory_order_acquire)) K.Busy.wait(true);
  }
  ~THoldKept() {
    K.Busy.clear(std::memory_order_release);
    K.Busy.notify_one();
  }
  TKeptChunks& K;
};
// Never destroyed: an arena may go during the process's exit, after the statics.
TKeptChunks& KeptChunks() {
  static auto* K = new TKeptChunks;
  return *K;
}
// A kept chunk, the largest one (0 bytes when none is kept).
std::pair<void*, std::size_t> TakeKeptChunk() {
  TKeptChunks& K = KeptChunks();
  THoldKept Hold(K);
  if (K.Chunks.empty()) return {nullptr, 0};
  auto Best = std::max_element(K.Chunks.begin(), K.Chunks.end(),
                               [](const auto& A, const auto& B) { return A.second < B.second; });
  const auto C = *Best;
  *Best = K.Chunks.back();
  K.Chunks.pop_back();
  K.Bytes -= C.second;
  return C;
}
// Kept while the limit allows, else returned to the system.
void KeepOrUnmapChunk(void* Base, std::size_t Bytes) {
  TKeptChunks& K = KeptChunks();
  {
    THoldKept Hold(K);
    if (K.Bytes + Bytes <= KeptChunkLimit) {
      K.Chunks.emplace_back(Base, Bytes);
      K.Bytes += Bytes;
      return;
    }
  }
  ::munmap(Base, Bytes);
}
}  // namespace

TDA_NodeArena::TDA_NodeArena(Word AKeyDataLength) {
  FPages.push_back(nullptr);  // page 0 stays unused, so reference 0 is none
  SetKeyDataLength(AKeyDataLength);
}

TDA_NodeArena::~TDA_NodeArena() {
  for (auto& [Ref, E] : FExtras) DeleteExtraContents(E);
  for (const TChunk& C : FChunks) KeepOrUnmapChunk(C.Base, C.Bytes);
  for (std::uint32_t i : FBigIndexes) std::free(FPages[i]);
  GProcessPageBytes -= FPagesInUse * PageSize;
}

std::size_t TDA_NodeArena::ProcessPageBytes() { return GProcessPageBytes.load(); }

void TDA_NodeArena::SetKeyDataLength(Word Value) {
  FKeyDataLength = Value;
  FRecordOffset = TDA_Node::KeyOffset + Value;
  // Blocks of the old layout cannot be reused for the new one.
  FClasses.clear();
}

std::uint32_t TDA_NodeArena::NewPageIndex(Byte* P) {
  if (!FFreePageIndexes.empty()) {
    const std::uint32_t i = FFreePageIndexes.back();
    FFreePageIndexes.pop_back();
    FPages[i] = P;
    return i;
  }
  if (FPages.size() >= MaxPages) throw Exception(SDA_RowBufferFull);
  FPages.push_back(P);
  return static_cast<std::uint32_t>(FPages.size() - 1);
}

Byte* TDA_NodeArena::NewPage(std::uint32_t ABlockSize) {
  if (FSparePages.empty()) {
    // Chunks grow with the list (half of what it holds), so a small list takes little and a
    // big one makes few mappings. Pages of a chunk are touched only when handed out.
    // A chunk an arena before left behind comes first.
    const std::pair<void*, std::size_t> Kept = TakeKeptChunk();
    void* C = Kept.first;
    std::size_t Bytes = Kept.second;
    if (!C) {
      Bytes = std::min(MaxChunkPages, std::max<std::size_t>(1, FChunkBytes / PageSize / 2)) *
              PageSize;
      C = MapChunk(Bytes, Bytes >= LargePage ? LargePage : PageSize);
    }
    const std::size_t Pages = Bytes / PageSize;
    {
      auto Undo = OnScopeFailure([&] { KeepOrUnmapChunk(C, Bytes); });
      FChunks.push_back({C, Bytes});
      FSparePages.reserve(FSparePages.size() + Pages);
    }
    FChunkBytes += Bytes;
    for (std::size_t i = Pages; i-- > 0;)
      FSparePages.push_back(static_cast<Byte*>(C) + i * PageSize);
  }
  Byte* P = FSparePages.back();
  const std::uint32_t i = NewPageIndex(P);
  FSparePages.pop_back();
  new (P) DA_NodeArenaDetail::TPageHead{this, i, ABlockSize};
  ++FPagesInUse;
  GProcessPageBytes += PageSize;
  return P;
}

TDA_Node* TDA_NodeArena::AllocNode() { return AllocNode(FRecordHint); }

TDA_Node* TDA_NodeArena::AllocNode(Integer RecordRoom) {
  std::size_t Size = RoundUp4(FRecordOffset + static_cast<std::size_t>(
                                                  RecordRoom > MinRecordRoom ? RecordRoom
                                                                             : MinRecordRoom));
  if (Size > MaxNodeBlock) Size = RoundUp4(FRecordOffset + MinRecordRoom);
  const std::size_t k = Size / 4;
  if (k >= FClasses.size()) FClasses.resize(k + 1);
  TBlockClass& C = FClasses[k];
  TDA_Node* N;
  if (C.Free) {
    N = NodeAt(C.Free);
    std::memcpy(&C.Free, reinterpret_cast<Byte*>(N) + FRecordOffset, sizeof(TDA_ArenaRef));
  } else {
    if (!C.Cur || C.Cur + Size > C.End) {
      Byte* P = NewPage(static_cast<std::uint32_t>(Size));
      C.Cur = P + PageHeaderSize;
      C.End = P + PageSize;
    }
    N = reinterpret_cast<TDA_Node*>(C.Cur);
    C.Cur += Size;
  }
  // Header and key only: the record area is written when the record is stored.
  std::memset(static_cast<void*>(N), 0, FRecordOffset);
  ++FLiveNodes;
  return N;
}

void TDA_NodeArena::FreeNodeSlot(TDA_Node* ANode) {
  if (!ANode) return;
  if (ANode->FRecLen == TDA_Node::LongForm) {
    TDA_NodeExtra* E = ExtraOf(ANode);
    FreeBytes(E->RecRef, E->RecLen);
    FreeBytes(E->OldRecRef, E->OldRecLen < 0 ? -E->OldRecLen : E->OldRecLen);
    FExtras.erase(RefOf(ANode));
    DeleteExtraContents(E);
  }
  ANode->FRecLen = 0;
  const std::size_t k = BlockSize(ANode) / 4;
  MORVELT_ASSERT(k < FClasses.size());
  TBlockClass& C = FClasses[k];
  std::memcpy(reinterpret_cast<Byte*>(ANode) + FRecordOffset, &C.Free, sizeof(TDA_ArenaRef));
  C.Free = RefOf(ANode);
  --FLiveNodes;
}

bool TDA_NodeArena::SameBlock(Integer Had, Integer Len) {
  if (Had <= 0 || Len <= 0) return Had <= 0 && Len <= 0;
  if (Had > BigRecord || Len > BigRecord) return Had == Len;
  return ByteClassOf(Had).Index == ByteClassOf(Len).Index;
}

std::size_t TDA_NodeArena::ByteBlockSize(Integer Len) {
  if (Len <= 0) return 0;
  if (Len > BigRecord) return static_cast<std::size_t>(Len);
  return ByteClassOf(Len).Size;
}

TDA_ArenaRef TDA_NodeArena::AllocBytes(Integer Len) {
  if (Len <= 0) return 0;
  if (Len > BigRecord) {
    Byte* P = static_cast<Byte*>(std::malloc(static_cast<std::size_t>(Len)));
    if (!P) throw std::bad_alloc();
    std::uint32_t i;
    {
      auto Undo = OnScopeFailure([&] { std::free(P); });
      i = NewPageIndex(P);
      FBigIndexes.insert(i);
    }
    FBigBytes += static_cast<std::size_t>(Len);
    return i << 16;
  }
  const TByteClass C = ByteClassOf(Len);
  if (FFreeBytes.empty()) FFreeBytes.assign(ByteClassCount, 0);
  // A freed block keeps the next free block's reference in its first bytes.
  if (TDA_ArenaRef& Head = FFreeBytes[C.Index]) {
    const TDA_ArenaRef R = Head;
    std::memcpy(&Head, Ptr(R), sizeof(TDA_ArenaRef));
    return R;
  }
  if (!FByteCur || FByteCur + C.Size > FByteEnd) {
    Byte* P = NewPage(0);
    FByteCur = P + PageHeaderSize;
    FByteEnd = P + PageSize;
  }
  const auto* Page = DA_NodeArenaDetail::PageOf(FByteCur);
  const TDA_ArenaRef R = (Page->Index << 16) |
                         static_cast<TDA_ArenaRef>(reinterpret_cast<std::uintptr_t>(FByteCur) -
                                                   reinterpret_cast<std::uintptr_t>(Page));
  FByteCur += C.Size;
  return R;
}

void TDA_NodeArena::FreeBytes(TDA_ArenaRef Ref, Integer Len) {
  if (!Ref || Len <= 0) return;
  if (Len > BigRecord) {
    const std::uint32_t i = Ref >> 16;
    std::free(FPages[i]);
    FPages[i] = nullptr;
    FFreePageIndexes.push_back(i);
    FBigIndexes.erase(i);
    FBigBytes -= static_cast<std::size_t>(Len);
    return;
  }
  MORVELT_ASSERT(!FFreeBytes.empty());
  TDA_ArenaRef& Head = FFreeBytes[ByteClassOf(Len).Index];
  std::memcpy(Ptr(Ref), &Head, sizeof(TDA_ArenaRef));
  Head = Ref;
}

TDA_NodeExtra* TDA_NodeArena::ExtraOf(const TDA_Node* N) const {
  const auto It = FExtras.find(RefOf(N));
  MORVELT_ASSERT(It != FExtras.end());
  return It->second;
}

TDA_NodeExtra* TDA_NodeArena::NewExtra(const TDA_Node* N) {
  auto Owned = std::make_unique<TDA_NodeExtra>();
  TDA_NodeExtra* E = Owned.get();
  FExtras.emplace(RefOf(N), E);
  Owned.release();
  return E;
}

void TDA_NodeArena::DeleteExtra(const TDA_Node* N) {
  const auto It = FExtras.find(RefOf(N));
  if (It == FExtras.end()) return;
  delete It->second;
  FExtras.erase(It);
}

std::size_t TDA_NodeArena::ReservedBytes() const {
  // A hash table entry: the pair, the next link and the allocator's word; one bucket each.
  constexpr std::size_t ExtraEntry = sizeof(TDA_NodeExtra) + 2 * sizeof(void*) + 16 + sizeof(void*);
  return FPagesInUse * PageSize + FBigBytes + FPages.capacity() * sizeof(Byte*) +
         FExtras.size() * ExtraEntry + FExtras.bucket_count() * sizeof(void*) +
         FFreePageIndexes.capacity() * sizeof(std::uint32_t) +
         FChunks.capacity() * sizeof(TChunk) + FSparePages.capacity() * sizeof(Byte*) +
         FClasses.capacity() * sizeof(TBlockClass);
}

// ---------------------------------------------------------------------------------------------
// Records

Integer GetRecordLen(XSQLDA* aSQLDA, const Byte* aRowBuf) {
  Integer n = 0;
  WalkRow(aSQLDA, aRowBuf,
          [&](const TVarInfo& v, const Byte* I, const Byte* Data) { n += PackedSize(v, I, Data); });
  return n;
}

void ResetRecord(XSQLDA* aSQLDA, const Byte* aRowBuf, Integer& aDataLen, Byte*& aDataBuf) {
  CheckVersion(aSQLDA);
  const Integer n = GetRecordLen(aSQLDA, aRowBuf);
  if (n != aDataLen || !aDataBuf) {
    std::free(aDataBuf);
    aDataBuf = static_cast<Byte*>(std::malloc(static_cast<std::size_t>(n > 0 ? n : 1)));
    if (!aDataBuf) throw std::bad_alloc();
    aDataLen = n;
  }
  PackRow(aSQLDA, aRowBuf, aDataBuf);
}

namespace {
// A record kept in an arena block of its own (the old record). Len may be negative (an
// invalidated old record).
void ResetArenaRecord(TDA_Node* N, XSQLDA* D, const Byte* aRowBuf, Integer& Len,
                      TDA_ArenaRef& Ref) {
  CheckVersion(D);
  TDA_NodeArena* A = N->Arena();
  const Integer n = GetRecordLen(D, aRowBuf);
  const Integer Abs = Len < 0 ? -Len : Len;
  if (!Ref || !TDA_NodeArena::SameBlock(Abs, n)) {
    A->FreeBytes(Ref, Abs);
    Ref = 0;
    Ref = A->AllocBytes(n);
  }
  Len = n;
  PackRow(D, aRowBuf, A->Ptr(Ref));
}
}  // namespace

void PutNewRecord(TDA_Node* aNode, XSQLDA* aSQLDA, const Byte* aRowBuf, Integer aLen) {
  if (!aNode) throw Exception(SDA_InvalidNodeInPutRecord);
  if (!aSQLDA || !aRowBuf) {
    PutRecord(aNode, aSQLDA, aRowBuf, rbtNewRec);
    return;
  }
  CheckVersion(aSQLDA);
  if (Byte* P = aNode->NewRecord(aLen)) PackRow(aSQLDA, aRowBuf, P);
}

void PutRecord(TDA_Node* aNode, XSQLDA* aSQLDA, const Byte* aRowBuf,
               TDA_RecordBufferType aRowRecType) {
  if (!aNode) throw Exception(SDA_InvalidNodeInPutRecord);
  if (aRowRecType >= rbtCurRec && !aNode->CurRecInfo())
    aNode->Extra().CurRecInfo = new TDA_CachedRecInfo();
  TDA_CachedRecInfo* CI = aNode->CurRecInfo();
  if (aSQLDA && aRowBuf) {
    switch (aRowRecType) {
      case rbtNewRec: {
        // Measured first: a row that cannot be packed leaves the record as it was.
        CheckVersion(aSQLDA);
        const Integer n = GetRecordLen(aSQLDA, aRowBuf);
        if (Byte* P = aNode->NewRecord(n)) PackRow(aSQLDA, aRowBuf, P);
        break;
      }
      case rbtOldRec: {
        TDA_NodeExtra& E = aNode->Extra();
        ResetArenaRecord(aNode, aSQLDA, aRowBuf, E.OldRecLen, E.OldRecRef);
        break;
      }
      case rbtCurRec: ResetRecord(aSQLDA, aRowBuf, CI->CurRecLen, CI->CurRecData); break;
      case rbtOrigNewRec:
        if (!CI->OrigNewRecData)
          ResetRecord(aSQLDA, aRowBuf, CI->OrigNewRecLen, CI->OrigNewRecData);
        break;
      case rbtOrigOldRec:
        if (!CI->OrigOldRecData)
          ResetRecord(aSQLDA, aRowBuf, CI->OrigOldRecLen, CI->OrigOldRecData);
        break;
    }
  } else if (aRowRecType == rbtOldRec) {
    if (TDA_NodeExtra* E = aNode->Ext()) {
      aNode->Arena()->FreeBytes(E->OldRecRef, E->OldRecLen < 0 ? -E->OldRecLen : E->OldRecLen);
      E->OldRecRef = 0;
      E->OldRecLen = 0;
    }
  } else if (aRowRecType == rbtCurRec) {
    CI->CurRecLen = 0;
    FreeAndNilMem(CI->CurRecData);
  } else {
    throw Exception(SDA_UnsupportedOperation);
  }
  if (aRowRecType == rbtCurRec) {
    Cardinal T = GetTickCount();
    CI->CurRecLoadedTickCount = T ? T : 1;
    CI->CurRecLoadedGEN = CI->CurRecLoadedGEN < 65535 ? CI->CurRecLoadedGEN + 1 : 1;
  }
}

void GetRecord(XSQLDA* aSQLDA, Integer aSrcDataLen, const Byte* aSrcDataBuf, Byte* aRowBuffer) {
  (void)aSrcDataLen;
  if (!aSQLDA || aSQLDA->sqln <= 0) return;
  CheckVersion(aSQLDA);
  Byte* Out = aRowBuffer;
  const Byte* In = aSrcDataBuf;
  const SmallInt Null = -1;
  for (Integer i = 0; i < aSQLDA->sqln; ++i) {
    const TVarInfo v = Info(TDA_VarRef::At(aSQLDA, i));
    const std::size_t Data = RowSize(v) - 2;
    if (!In) {
      std::memcpy(Out, &Null, 2);
      std::memset(Out + 2, 0, Data);
    } else {
      const bool IsNull = Ind(In) < 0;
      // A text longer than its column is refused before the column's indicator is written: the
      // refused column keeps what it held (written first, a NULL became an empty text).
      if (!IsNull && IsVarying(v.Type) && Len16(In + 2) > v.Len)
        throw Exception(SDA_UnexpectedLength);
      std::memcpy(Out, In, 2);
      In += 2;
      if (IsNull) {
        std::memset(Out + 2, 0, Data);
      } else if (IsVarying(v.Type)) {
        const Word n = Len16(In);
        std::memcpy(Out + 2, In, 2u + n);
        std::memset(Out + 4 + n, 0, v.Len - n);
        In += 2 + n;
      } else {
        std::memcpy(Out + 2, In, v.Len);
        In += v.Len;
      }
    }
    Out += 2 + Data;
  }
}

// ---------------------------------------------------------------------------------------------
// Single columns

namespace {

TVarInfo VI(XSQLVAR* V) {
  TDA_VarRef R;
  R.V1 = V;
  return Info(R);
}
TVarInfo VI(XSQLVAR_V2* V) {
  TDA_VarRef R;
  R.V2 = V;
  return Info(R);
}

bool AreSame(const TVarInfo& v, const Byte* a, const Byte* b) {
  MORVELT_ASSERT(a && b);
  const bool NullA = Ind(a) < 0, NullB = Ind(b) < 0;
  // Two NULLs are the same value whatever bytes lie behind them (and whatever negative mark).
  if (NullA || NullB) return NullA && NullB;
  if (Ind(a) != Ind(b)) return false;
  a += 2;
  b += 2;
  if (IsVarying(v.Type)) {
    const Word n = Len16(a);
    if (n > v.Len) AssertionFailed(IntToStr(n), __FILE__, __LINE__);
    return n == Len16(b) && std::memcmp(a + 2, b + 2, n) == 0;
  }
  return std::memcmp(a, b, v.Len) == 0;
}

void MovePointer(const TVarInfo& v, const Byte*& p, bool Node) {
  if (Node) {
    // Any negative indicator is NULL: only -1 would misalign every later column.
    if (Ind(p) < 0)
      p += 2;
    else
      p += 2 + (IsVarying(v.Type) ? 2 + Len16(p + 2) : v.Len);
  } else {
    p += RowSize(v);
  }
}

void FillBlank(const TVarInfo& v, Byte*& p) {
  const std::size_t n = RowSize(v) - 2;
  std::memset(p, 0, n);
  p += n;
}

void CopyColData(const TVarInfo& v, const Byte* Src, Byte* Dst) {
  std::memcpy(Dst, Src, 2);
  const std::size_t Data = RowSize(v) - 2;
  if (Ind(Src) < 0) {
    std::memset(Dst + 2, 0, Data);
  } else if (IsVarying(v.Type)) {
    const Word n = Len16(Src + 2);
    MORVELT_ASSERT(n <= v.Len);
    std::memcpy(Dst + 2, Src + 2, 2u + n);
    std::memset(Dst + 4 + n, 0, v.Len - n);
  } else {
    std::memcpy(Dst + 2, Src + 2, v.Len);
  }
}

void ResetCol(const TVarInfo& v, const Byte* Col, Integer& Len, Byte*& Buf) {
  const Integer n = PackedSize(v, Col, Col + 2);
  if (n != Len || !Buf) {
    std::free(Buf);
    Buf = static_cast<Byte*>(std::malloc(static_cast<std::size_t>(n)));
    if (!Buf) throw std::bad_alloc();
    Len = n;
  }
  PackValue(v, Col, Col + 2, Buf);
}

}  // namespace

bool SQLVAR_AreSame(XSQLVAR* aVar, const Byte* aBuf1, const Byte* aBuf2) {
  return AreSame(VI(aVar), aBuf1, aBuf2);
}
bool SQLVAR_AreSame(XSQLVAR_V2* aVar, const Byte* aBuf1, const Byte* aBuf2) {
  return AreSame(VI(aVar), aBuf1, aBuf2);
}
void SQLVAR_MovePointer(XSQLVAR* aVar, const Byte*& p, bool n) { MovePointer(VI(aVar), p, n); }
void SQLVAR_MovePointer(XSQLVAR_V2* aVar, const Byte*& p, bool n) { MovePointer(VI(aVar), p, n); }
void SQLVAR_FillBlank(XSQLVAR* aVar, Byte*& p) { FillBlank(VI(aVar), p); }
void SQLVAR_FillBlank(XSQLVAR_V2* aVar, Byte*& p) { FillBlank(VI(aVar), p); }
Integer SQLVAR_DataBufLen(XSQLVAR* aVar, const Byte* c) {
  const auto v = VI(aVar);
  return PackedSize(v, c, c + 2);
}
Integer SQLVAR_DataBufLen(XSQLVAR_V2* aVar, const Byte* c) {
  const auto v = VI(aVar);
  return PackedSize(v, c, c + 2);
}
void SQLVAR_CopyColData(XSQLVAR* aVar, const Byte* s, Byte* d) { CopyColData(VI(aVar), s, d); }
void SQLVAR_CopyColData(XSQLVAR_V2* aVar, const Byte* s, Byte* d) { CopyColData(VI(aVar), s, d); }
void SQLVAR_ResetCol(XSQLVAR* aVar, const Byte* c, Integer& l, Byte*& b) {
  ResetCol(VI(aVar), c, l, b);
}
void SQLVAR_ResetCol(XSQLVAR_V2* aVar, const Byte* c, Integer& l, Byte*& b) {
  ResetCol(VI(aVar), c, l, b);
}

// ---------------------------------------------------------------------------------------------
// Conflicts

TDA_ConflictNode* Node_SetConflict(XSQLDA* aSQLDA, TDA_Node* aNode, XSQLDA* aFieldRow,
                                   Integer aFieldNo, TDA_ConflictNodeType aType,
                                   TDA_ConflictNodeStatus aStatus, const Byte* aConflictDataBuf,
                                   const Byte* aReplacedDataBuf) {
  if (!aNode || !aSQLDA || !aFieldRow) return nullptr;
  TDA_NodeExtra& E = aNode->Extra();
  if (E.ConflictHead.empty())
    E.ConflictHead.assign(static_cast<std::size_t>(aSQLDA->sqln), nullptr);
  if (aFieldNo < 0 || static_cast<std::size_t>(aFieldNo) >= E.ConflictHead.size()) return nullptr;
  TDA_ConflictNode*& Head = E.ConflictHead[static_cast<std::size_t>(aFieldNo)];
  // Both values are packed before the conflict is touched: a value that cannot be stored (a
  // text longer than its column) leaves no new conflict without its values, nor an old one
  // holding half of the new pair.
  const TVarInfo v = Info(TDA_VarRef::At(aFieldRow, aFieldNo));
  Integer ConflictLen = 0, ReplacedLen = 0;
  Byte* ConflictBuf = nullptr;
  Byte* ReplacedBuf = nullptr;
  auto FreeBoth = OnScopeExit([&] {
    std::free(ConflictBuf);
    std::free(ReplacedBuf);
  });
  ResetCol(v, aConflictDataBuf, ConflictLen, ConflictBuf);
  ResetCol(v, aReplacedDataBuf, ReplacedLen, ReplacedBuf);
  TDA_ConflictNode* C = Head;
  while (C && C->ConflictType != aType) C = C->Next;
  if (!C) {
    C = new TDA_ConflictNode();
    C->ConflictType = aType;
    C->Next = Head;
    Head = C;
  }
  C->ConflictStatus = aStatus;
  const Cardinal T = GetTickCount();
  C->ConflictTicks = T ? T : 1;
  std::swap(C->ConflictDataLen, ConflictLen);
  std::swap(C->ConflictDataBuf, ConflictBuf);
  std::swap(C->ReplacedDataLen, ReplacedLen);
  std::swap(C->ReplacedDataBuf, ReplacedBuf);
  return C;
}

void Node_PurgeConflict(TDA_Node* aNode, Integer aFieldNo, TDA_ConflictNodeType aType) {
  if (!aNode || !aNode->Ext()) return;
  auto& Arr = aNode->Ext()->ConflictHead;
  auto PurgeOne = [&](std::size_t i) {
    TDA_ConflictNode** Link = &Arr[i];
    while (*Link && (*Link)->ConflictType != aType) Link = &(*Link)->Next;
    if (TDA_ConflictNode* C = *Link) {
      *Link = C->Next;
      std::free(C->ConflictDataBuf);
      std::free(C->ReplacedDataBuf);
      delete C;
    }
  };
  if (aFieldNo < 0) {
    for (std::size_t i = 0; i < Arr.size(); ++i) PurgeOne(i);
  } else if (static_cast<std::size_t>(aFieldNo) < Arr.size()) {
    PurgeOne(static_cast<std::size_t>(aFieldNo));
  }
}

// ---------------------------------------------------------------------------------------------
// Release

void FreeAndNilMem(Byte*& p) {
  std::free(p);
  p = nullptr;
}

void FreeNodeKeyBuffers(TDA_Node* ANode) {
  // The key lives inline with the node; only an old key is a block of its own.
  if (!ANode || !ANode->Ext()) return;
  FreeAndNilMem(ANode->Ext()->OldKeyData);
}

void FreeCurRecInfo(TDA_Node* ANode) {
  MORVELT_ASSERT(ANode);
  TDA_NodeExtra* E = ANode->Ext();
  if (!E || !E->CurRecInfo) return;
  TDA_CachedRecInfo* CI = E->CurRecInfo;
  FreeAndNilMem(CI->CurRecData);
  FreeAndNilMem(CI->OrigNewRecData);
  FreeAndNilMem(CI->OrigOldRecData);
  FreeOrigBlobs(CI);
  delete CI;
  E->CurRecInfo = nullptr;
}

void FreeOrigBlobs(TDA_CachedRecInfo* CI) {
  if (CI) FreeBlobRefList(CI->OrigBlobHead);
}

namespace {
// Where a packed record holds the id of blob or array variable VarNo (nil when the value is NULL,
// the variable is no blob or array, or the record ends before it).
Byte* PackedBlobIDAt(XSQLDA* D, Byte* Rec, Integer RecLen, Integer VarNo) {
  if (!D || !Rec || VarNo < 0 || VarNo >= D->sqln) return nullptr;
  CheckVersion(D);
  Byte* p = Rec;
  for (Integer i = 0;; ++i) {
    const std::ptrdiff_t Left = Rec + RecLen - p;
    if (Left < 2) return nullptr;
    const TVarInfo v = Info(TDA_VarRef::At(D, i));
    const bool Null = Ind(p) < 0;
    if (i == VarNo) {
      const SmallInt T = static_cast<SmallInt>(v.Type & ~1);
      if (Null || (T != SQL_BLOB && T != SQL_ARRAY) || v.Len != sizeof(ISC_QUAD) ||
          Left < 2 + static_cast<std::ptrdiff_t>(sizeof(ISC_QUAD)))
        return nullptr;
      return p + 2;
    }
    std::ptrdiff_t Step = 2;
    if (!Null && IsVarying(v.Type))
      Step = Left < 4 ? Left + 1 : 4 + Len16(p + 2);
    else if (!Null)
      Step = 2 + v.Len;
    if (Step > Left) return nullptr;
    p += Step;
  }
}

// Whether the row carries unposted contents of its own for the variable (typed since).
bool ChainCarries(const TDA_Node* ANode, Integer VarNo) {
  for (const TDA_BlobNode* B = ANode->BlobHeadOrNil(); B; B = B->Next)
    if (B->BlobFieldNo == VarNo && B->BlobChanged && QuadZero(B->BlobID)) return true;
  return false;
}
}  // namespace

void KeepOrigBlobs(TDA_Node* ANode) {
  TDA_NodeExtra* E = ANode ? ANode->Ext() : nullptr;
  TDA_CachedRecInfo* CI = E ? E->CurRecInfo : nullptr;
  if (!CI) return;
  // Contents an earlier write of the open transaction kept stay unless the row carries newer
  // ones for the column: a second apply of a row changed in another column since finds only the
  // id the first write gave them, and a rollback needs the contents behind it.
  for (const TDA_BlobNode* B = E->BlobHead; B; B = B->Next) {
    if (!B->BlobChanged || B->BlobID.gds_quad_high != 0 || B->BlobID.gds_quad_low != 0) continue;
    TDA_BlobNode* K = CI->OrigBlobHead;
    while (K && K->BlobFieldNo != B->BlobFieldNo) K = K->Next;
    if (!K) {
      K = NewBlobNode();
      K->Next = CI->OrigBlobHead;
      CI->OrigBlobHead = K;
    }
    TransferBlobNodeData(const_cast<TDA_BlobNode*>(B), K, false);
  }
}

bool ColNamesTransactionBlob(XSQLDA* aSQLDA, Integer VarNo, const Byte* Col) {
  if (!aSQLDA || !Col || VarNo < 0 || VarNo >= aSQLDA->sqln) return false;
  const TVarInfo v = Info(TDA_VarRef::At(aSQLDA, VarNo));
  const SmallInt T = static_cast<SmallInt>(v.Type & ~1);
  if ((T != SQL_BLOB && T != SQL_ARRAY) || v.Len != sizeof(ISC_QUAD) || Ind(Col) < 0) return false;
  ISC_QUAD Id;
  std::memcpy(&Id, Col + 2, sizeof Id);
  // What a write hands back before the server stores the blob carries no relation part.
  return Id.gds_quad_high == 0 && Id.gds_quad_low != 0;
}

void MarkOrigBlobsWritten(TDA_Node* ANode, XSQLDA* aSQLDA) {
  TDA_CachedRecInfo* CI = ANode ? ANode->CurRecInfo() : nullptr;
  if (!CI || !ANode->RecordData()) return;
  for (TDA_BlobNode* K = CI->OrigBlobHead; K; K = K->Next) {
    if (!QuadZero(K->BlobID)) continue;
    if (const Byte* At =
            PackedBlobIDAt(aSQLDA, ANode->RecordData(), ANode->RecordLen(), K->BlobFieldNo))
      std::memcpy(&K->BlobID, At, sizeof(ISC_QUAD));
  }
}

namespace {
// The record a rollback leaves (the one kept at the last write, or the row's own) names, for a
// blob or array column the user gave no contents in the transaction (none kept for it, none typed
// since), what the server read back after a write (a refresh, the read after the application's own
// UPDATE, the row as a second write found it): a blob of the transaction, which the rollback takes
// away, and the row raised "BLOB not found" when shown or written next. The column names again
// what it named before the first apply (the old record kept then), as the user left it.
void ReturnUntouchedBlobIDs(TDA_Node* ANode, XSQLDA* D, const std::vector<Integer>& KeptVars) {
  TDA_CachedRecInfo* CI = ANode->CurRecInfo();
  const bool Kept = CI->OrigNewRecData != nullptr;
  const Byte* Rec = Kept ? CI->OrigNewRecData : ANode->RecordData();
  const Integer Len = Kept ? CI->OrigNewRecLen : ANode->RecordLen();
  if (!CI->OrigOldRecData || !Rec || !D || D->sqln <= 0) return;
  std::size_t Size = 0;
  for (Integer i = 0; i < D->sqln; ++i) Size += RowSize(Info(TDA_VarRef::At(D, i)));
  std::vector<Byte> Own(Size), Before(Size);
  GetRecord(D, Len, Rec, Own.data());
  GetRecord(D, CI->OrigOldRecLen, CI->OrigOldRecData, Before.data());
  bool Changed = false;
  std::size_t At = 0;
  for (Integer i = 0; i < D->sqln; ++i) {
    const TVarInfo v = Info(TDA_VarRef::At(D, i));
    const std::size_t Here = At;
    At += RowSize(v);
    const SmallInt T = static_cast<SmallInt>(v.Type & ~1);
    if ((T != SQL_BLOB && T != SQL_ARRAY) || v.Len != sizeof(ISC_QUAD)) continue;
    if (std::find(KeptVars.begin(), KeptVars.end(), i) != KeptVars.end() ||
        ChainCarries(ANode, i))
      continue;
    Byte* O = Own.data() + Here;
    const Byte* B = Before.data() + Here;
    ISC_QUAD Id;
    std::memcpy(&Id, O + 2, sizeof Id);
    // NULL (set so since, or as it was) and unposted contents are the user's.
    if (Ind(O) < 0 || QuadZero(Id) || std::memcmp(O, B, 2 + sizeof(ISC_QUAD)) == 0) continue;
    std::memcpy(O, B, 2 + sizeof(ISC_QUAD));
    Changed = true;
  }
  if (!Changed) return;
  if (Kept)
    ResetRecord(D, Own.data(), CI->OrigNewRecLen, CI->OrigNewRecData);
  else
    PutRecord(ANode, D, Own.data(), rbtNewRec);
}
}  // namespace

void ReturnWrittenBlobs(TDA_Node* ANode, XSQLDA* aSQLDA) {
  TDA_CachedRecInfo* CI = ANode ? ANode->CurRecInfo() : nullptr;
  if (!CI) return;
  {
    std::vector<Integer> KeptVars;
    for (const TDA_BlobNode* K = CI->OrigBlobHead; K; K = K->Next)
      KeptVars.push_back(K->BlobFieldNo);
    ReturnUntouchedBlobIDs(ANode, aSQLDA, KeptVars);
  }
  if (!CI->OrigBlobHead) return;
  // The record the rollback leaves: the one kept, else the row's own (the row was changed again
  // after its apply, and what the user posted last stays).
  const bool Kept = CI->OrigNewRecData != nullptr;
  Byte* Rec = Kept ? CI->OrigNewRecData : ANode->RecordData();
  const Integer Len = Kept ? CI->OrigNewRecLen : ANode->RecordLen();
  TDA_BlobNode** Link = &CI->OrigBlobHead;
  while (TDA_BlobNode* K = *Link) {
    bool Back = false;
    if (Byte* At = PackedBlobIDAt(aSQLDA, Rec, Len, K->BlobFieldNo)) {
      ISC_QUAD Id;
      std::memcpy(&Id, At, sizeof Id);
      if (!QuadZero(K->BlobID) && QuadEq(Id, K->BlobID)) {
        // Still the blob the write made of these contents, which the rollback takes away on
        // the server: the contents are unposted again, as before the write.
        std::memset(At, 0, sizeof(ISC_QUAD));
        Back = true;
      } else if (QuadZero(Id)) {
        // Unposted contents: these, kept with the record, unless the row carries contents typed
        // since (the row's own record names no kept contents).
        Back = Kept || !ChainCarries(ANode, K->BlobFieldNo);
      } else if (!QuadZero(K->BlobID) && (Kept || !ChainCarries(ANode, K->BlobFieldNo))) {
        // Another id in the row's own record, with nothing typed since: the rows were read
        // again after the write (a refresh, a close and open, a heard change merged), and the
        // read gave the id the server stores the written contents under, not the one the write
        // handed back. The row is the transaction's own from its write on, so that id is the
        // transaction's as well and goes with the rollback: left in the record, the row raised
        // "invalid BLOB ID" at its next visit. The contents come back in its place.
        // So also in the record a later write kept (the row read again, changed in another
        // column and written again): that record was posted after the read and names the id
        // the read gave. Let go there, the rollback left that id in the row, which showed the
        // note empty or made the next apply fail with "BLOB not found".
        std::memset(At, 0, sizeof(ISC_QUAD));
        Back = true;
      }
    }
    // Else the column was set NULL or given other contents since: what the user posted last
    // stays.
    if (Back) {
      Link = &K->Next;
    } else {
      *Link = K->Next;
      FreeBlobNodeData(K);
      delete K;
    }
  }
}

void RestoreOrigBlobs(TDA_Node* ANode) {
  TDA_CachedRecInfo* CI = ANode ? ANode->CurRecInfo() : nullptr;
  if (!CI) return;
  for (TDA_BlobNode* K = CI->OrigBlobHead; K; K = K->Next) {
    // Back as unposted contents: the id a write gave them is the rolled-back transaction's.
    K->BlobID = ISC_QUAD{};
    PutBlobNodeIntoList(ANode->Extra().BlobHead, K, true);
  }
  FreeOrigBlobs(CI);
}

void FreeConflictInfo(TDA_Node* ANode) {
  TDA_NodeExtra* E = ANode ? ANode->Ext() : nullptr;
  if (!E) return;
  for (TDA_ConflictNode*& Head : E->ConflictHead) {
    while (TDA_ConflictNode* C = Head) {
      Head = C->Next;
      std::free(C->ConflictDataBuf);
      std::free(C->ReplacedDataBuf);
      delete C;
    }
  }
  E->ConflictHead.clear();
}

void FreeNodeDataBuffers(TDA_Node* ANode, bool FreeBlobs, bool ClearFlags) {
  if (!ANode) return;
  TDA_NodeArena* A = ANode->Arena();
  ANode->FreeRecord();
  if (TDA_NodeExtra* E = ANode->Ext()) {
    A->FreeBytes(E->OldRecRef, E->OldRecLen < 0 ? -E->OldRecLen : E->OldRecLen);
    E->OldRecRef = 0;
    E->OldRecLen = 0;
    FreeAndNilMem(E->OldKeyData);
    FreeCurRecInfo(ANode);
    FreeConflictInfo(ANode);
    if (FreeBlobs) FreeBlobRefList(E->BlobHead);
    E->ConflictHead.shrink_to_fit();
    ANode->DropExtraIfEmpty();
  }
  if (ClearFlags) ANode->RowFlags = 0;
}

// ---------------------------------------------------------------------------------------------
// Blob nodes

TDA_BlobNode* NewBlobNode() { return new TDA_BlobNode(); }

TDA_BlobNode* ClearBlobNodeData(TDA_BlobNode* ANode) {
  if (!ANode) return nullptr;
  ANode->BlobSize = -1;
  ANode->BlobID = ISC_QUAD{};
  ANode->BlobChanged = false;
  return ANode;
}

void FreeBlobNodeData(TDA_BlobNode* ANode) {
  if (!ANode) return;
  ClearBlobNodeData(ANode);
  FreeAndNilMem(ANode->BlobBuffer);
  ANode->BlobBufLen = 0;
}

void FreeBlobRefList(PDA_BlobNode& PBlobHead) {
  while (TDA_BlobNode* N = PBlobHead) {
    PBlobHead = N->Next;
    FreeBlobNodeData(N);
    delete N;
  }
}

TDA_BlobNode* FindBlobNodeInList(PDA_BlobNode PBlobHead, const ISC_QUAD& BlobID,
                                 Integer BlobFieldNo, bool ByBlobIDOnly) {
  if (!PBlobHead) return nullptr;
  if (!QuadZero(BlobID))
    for (TDA_BlobNode* N = PBlobHead; N; N = N->Next)
      if (QuadEq(N->BlobID, BlobID)) return N;
  for (TDA_BlobNode* N = PBlobHead; N; N = N->Next)
    if (N->BlobFieldNo == BlobFieldNo && (!ByBlobIDOnly || N->BlobChanged)) return N;
  return nullptr;
}

void PutBlobNodeIntoList(PDA_BlobNode& PBlobHead, TDA_BlobNode* ANode, bool ClearSourceNode) {
  if (!ANode) return;
  TDA_BlobNode* Found = FindBlobNodeInList(PBlobHead, ANode->BlobID, ANode->BlobFieldNo, false);
  if (!Found) {
    Found = NewBlobNode();
    Found->Next = PBlobHead;
    PBlobHead = Found;
  }
  TransferBlobNodeData(ANode, Found, ClearSourceNode);
}

bool GetBlobNodeFromList(PDA_BlobNode PBlobHead, bool ByBlobIDOnly, TDA_BlobNode* ANode) {
  if (!ANode) return false;
  TDA_BlobNode* Found =
      FindBlobNodeInList(PBlobHead, ANode->BlobID, ANode->BlobFieldNo, ByBlobIDOnly);
  if (!Found) return false;
  TransferBlobNodeData(Found, ANode, false);
  return true;
}

void TransferBlobNodeData(TDA_BlobNode* ASource, TDA_BlobNode* ADest, bool MoveBuffer) {
  if (!ASource || !ADest || ASource == ADest) return;
  FreeBlobNodeData(ADest);
  ADest->BlobID = ASource->BlobID;
  ADest->BlobFieldNo = ASource->BlobFieldNo;
  ADest->BlobSize = ASource->BlobSize;
  ADest->BlobChanged = ASource->BlobChanged;
  if (MoveBuffer) {
    ADest->BlobBuffer = ASource->BlobBuffer;
    ADest->BlobBufLen = ASource->BlobBufLen;
    ASource->BlobBuffer = nullptr;
    ASource->BlobBufLen = 0;
    ClearBlobNodeData(ASource);
  } else if (ASource->BlobSize >= 0) {
    ADest->BlobBuffer = static_cast<Byte*>(
        std::malloc(static_cast<std::size_t>(ASource->BlobSize > 0 ? ASource->BlobSize : 1)));
    if (!ADest->BlobBuffer) throw std::bad_alloc();
    ADest->BlobBufLen = ASource->BlobSize;
    if (ASource->BlobSize > 0)
      std::memcpy(ADest->BlobBuffer, ASource->BlobBuffer,
                  static_cast<std::size_t>(ASource->BlobSize));
  }
}
