// Row nodes of a buffered dataset and their packed records, blob nodes and conflict records.
//
// Memory. A dataset may hold a million rows, so nothing here allocates per row from the heap:
// a node and its packed record are one block of a TDA_NodeArena (64 KiB pages, aligned so that a
// node finds its arena from its own address; each page holds blocks of one size, so a freed block
// serves the next node of that size). Links are 32-bit page/offset references; the key and then
// the record sit inline behind the 14-byte node header. What only a few rows ever need (old
// record, old key, cached server record, blobs, conflicts, a record that outgrew its block) lives
// in a side record (TDA_NodeExtra) made on first use, so a plain fetched row costs its record
// bytes, its key and 14 bytes of node (the block rounded up to 4).
//
// Packed record: per descriptor variable in order, the 16-bit indicator as is; then nothing
// for a NULL (any negative indicator), a VARCHAR's 16-bit length and its n bytes, or sqllen
// bytes. Values are decoded only when a column reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "DA_Header.h"
#include "System.h"

enum TDA_RowFlags {
  rfBof,
  rfEof,
  rfPos,
  rfNeg,
  rfSelected,
  rfFiltered,
  rfInserted,
  rfEdited,
  rfDeleted,
  rfApplied,
  rfSkipped,
  rfNeedNodeSync,
  rfNeedServerSync,
  rfNeedBlobSync,
  rfNeedCalcFields,
  rfServerIgnore,
  rfBlobMissing,
  rfUnsorted,
  rfTruncated,
  rfExpanded,
  rfVisible,
  rfRetainedDelete,
  rfRetainedEdit,
  rfRetainedInsert,
  rfIndexHead,  // first row of a block of the node list's position index
  // A detail row the server holds under a key its master row had, whose link values followed
  // that row's key edits since: it stands on the server under that master row all the same.
  rfFollowedMaster,
  // A row kept for a change the user posted into the cache that a server read found gone: shown
  // from the cache without asking the server again; the take-back of the change reads it once
  // more (and drops it when it is still gone).
  rfGoneOnServer,
  // A row the filter hides that stays shown (its leave refused, a cancel walk broken off): its
  // rfFiltered is clear all the same, so the filter switched on asks about it again.
  rfShownAgainstFilter
};
using TDA_RowFlagSet = Cardinal;
constexpr TDA_RowFlagSet RF(TDA_RowFlags f) { return TDA_RowFlagSet(1) << f; }
inline bool HasRF(TDA_RowFlagSet s, TDA_RowFlags f) { return (s & RF(f)) != 0; }

enum TDA_RecordBufferType { rbtNewRec, rbtOldRec, rbtCurRec, rbtOrigNewRec, rbtOrigOldRec };
enum TDA_ConflictNodeType : Byte {
  cntHardValue,
  cntSoftValue,
  cntReturnedValue,
  cntNewValue,
  cntOldValue
};
enum TDA_ConflictNodeStatus : Byte { cnsAbsent, cnsUnresolved, cnsApplied, cnsIgnored };

constexpr Integer InvalidNodePos = -2147483647;
constexpr Integer StoredNodePos = -2147483646;

struct TDA_BlobNode {
  ISC_QUAD BlobID{};
  Byte* BlobBuffer = nullptr;
  Integer BlobBufLen = 0;
  Integer BlobSize = 0;
  bool BlobChanged = false;
  Integer BlobFieldNo = 0;
  TDA_BlobNode* Next = nullptr;
};
using PDA_BlobNode = TDA_BlobNode*;

struct TDA_ConflictNode {
  TDA_ConflictNodeType ConflictType = cntHardValue;
  TDA_ConflictNodeStatus ConflictStatus = cnsAbsent;
  Integer ConflictDataLen = 0;
  Byte* ConflictDataBuf = nullptr;
  Integer ReplacedDataLen = 0;
  Byte* ReplacedDataBuf = nullptr;
  Cardinal ConflictTicks = 0;
  TDA_ConflictNode* Next = nullptr;
};
using TDA_ConflictNodeArray = std::vector<TDA_ConflictNode*>;

struct TDA_CachedRecInfo {
  Cardinal CurRecLoadedTickCount = 0;
  Cardinal CurRecLoadedGEN = 0;
  Integer CurRecLen = 0;
  Byte* CurRecData = nullptr;
  Integer OrigNewRecLen = 0, OrigOldRecLen = 0;
  Byte* OrigNewRecData = nullptr;
  Byte* OrigOldRecData = nullptr;
  // Copies of the unposted blob and array contents the row carried in its chain when its
  // records were kept before an apply: the write turns them into blobs of the transaction (each
  // copy's BlobID is the id the write gave it, zero until written), and a rollback puts these
  // back wherever the record it leaves still names such a blob.
  TDA_BlobNode* OrigBlobHead = nullptr;
};

// A 32-bit reference into a TDA_NodeArena: page number << 16 | byte offset in the page; 0 is
// no reference (page 0 is never handed out).
using TDA_ArenaRef = std::uint32_t;

// The rarely needed part of a node.
struct TDA_NodeExtra {
  // The node's record while the node is in its long form (see TDA_Node): a block of the
  // arena's byte pages, or (no reference, RecLen > 0) still inline behind the key.
  TDA_ArenaRef RecRef = 0;
  Integer RecLen = 0;
  Integer OldRecLen = 0;  // negative: moved over from RecordData by invalidation
  TDA_ArenaRef OldRecRef = 0;
  Byte* OldKeyData = nullptr;
  TDA_CachedRecInfo* CurRecInfo = nullptr;
  TDA_BlobNode* BlobHead = nullptr;
  TDA_ConflictNodeArray ConflictHead;
};

class TDA_NodeArena;

// One row: a 14-byte header, the key buffer at KeyOffset and the packed record inline behind
// the key, in one arena block. Links are 32-bit arena references; read and change links and
// the record through the functions below, never the F fields. A node whose side record exists
// is in its long form: FRecLen holds LongForm and the side record (found by the node's
// reference) holds the record's length and, when the record no longer fits the block (an edit
// made it longer, or it is 64 KiB or more), its own arena block.
struct TDA_Node {
  TDA_ArenaRef FPrev;
  TDA_ArenaRef FNext;
  TDA_RowFlagSet RowFlags;
  Word FRecLen;
  // the key buffer starts here, at KeyOffset; the record follows it

  static constexpr Word LongForm = 0xFFFF;
  static constexpr std::size_t KeyOffset = 14;

  Byte* KeyData() { return reinterpret_cast<Byte*>(this) + KeyOffset; }
  const Byte* KeyData() const { return reinterpret_cast<const Byte*>(this) + KeyOffset; }
  TDA_NodeArena* Arena() const;

  // Neighbours in the chain the node belongs to.
  TDA_Node* Prev() const;
  TDA_Node* Next() const;
  void SetPrev(TDA_Node* Value);
  void SetNext(TDA_Node* Value);

  // The packed current record (rbtNewRec); nil when it has no bytes.
  Integer RecordLen() const;
  Byte* RecordData() const;
  // Room for a record of Len bytes, uninitialised (nil for none): inline when it fits the
  // node's block, else an arena block of its own. The previous record is gone.
  Byte* NewRecord(Integer Len);
  // Hands the record over as an arena block that the caller owns from then on (a copy when it
  // was inline; none for an empty record); the node is left without a record.
  TDA_ArenaRef TakeRecord(Integer& Len);
  // Takes over an arena block of the node's arena (or none) as the record; the previous record
  // is released.
  void SetRecord(TDA_ArenaRef Ref, Integer Len);
  void FreeRecord();
  // Bytes a record can have inline, in this node's block.
  Integer InlineRoom() const;

  TDA_NodeExtra* Ext() const;
  TDA_NodeExtra& Extra();  // made on first use
  // Back to the short form when the side record holds nothing else.
  void DropExtraIfEmpty();
  Integer OldRecLen() const {
    const TDA_NodeExtra* E = Ext();
    return E ? E->OldRecLen : 0;
  }
  Byte* OldRecData() const;
  Byte* OldKeyData() const {
    const TDA_NodeExtra* E = Ext();
    return E ? E->OldKeyData : nullptr;
  }
  TDA_CachedRecInfo* CurRecInfo() const {
    const TDA_NodeExtra* E = Ext();
    return E ? E->CurRecInfo : nullptr;
  }
  TDA_BlobNode*& BlobHead() { return Extra().BlobHead; }
  TDA_BlobNode* BlobHeadOrNil() const {
    const TDA_NodeExtra* E = Ext();
    return E ? E->BlobHead : nullptr;
  }
  bool HasConflicts() const {
    const TDA_NodeExtra* E = Ext();
    if (!E) return false;
    for (auto* c : E->ConflictHead)
      if (c) return true;
    return false;
  }

private:
  Byte* InlineRecord() const;
};
static_assert(offsetof(TDA_Node, FRecLen) + sizeof(Word) == TDA_Node::KeyOffset);

// Pages of node blocks and of record bytes, 64 KiB each and aligned to their size, numbered
// through a page table so that 32-bit references reach them (up to 65,535 pages, 4 GiB per
// list). Each page starts with a header naming its arena, its number and the size of the node
// blocks it holds: a node finds its arena, its own reference and its block's size from its
// address. Pages are taken from the system in chunks that grow with the list (large ones on
// 2 MiB boundaries, so the system may back them with large pages) and are returned only when
// the arena goes: freed node blocks and record blocks are reused, so a list emptied and filled
// again (a refresh, a close and open) touches no new memory. Records longer than BigRecord get
// a block (and a page number) of their own.
class TDA_NodeArena {
public:
  static constexpr std::size_t PageSize = 64 * 1024;
  static constexpr std::size_t PageHeaderSize = 16;
  static constexpr Integer BigRecord = 16 * 1024;
  // Node blocks larger than this keep only a small room inline; the record goes to a block.
  static constexpr std::size_t MaxNodeBlock = 4 * 1024;
  explicit TDA_NodeArena(Word AKeyDataLength = 0);
  ~TDA_NodeArena();
  TDA_NodeArena(const TDA_NodeArena&) = delete;
  TDA_NodeArena& operator=(const TDA_NodeArena&) = delete;

  Word KeyDataLength() const { return FKeyDataLength; }
  // Where a node's inline record starts: behind the header and the key.
  std::size_t RecordOffset() const { return FRecordOffset; }
  // Only while no node is alive.
  void SetKeyDataLength(Word Value);
  // A node with a zero-filled header and key and room for a record of RecordRoom bytes inline
  // (the record area is not cleared: storing the record writes it). Without a room given, the
  // room hint: the length the owner announced for the next row, else the last record stored.
  TDA_Node* AllocNode();
  TDA_Node* AllocNode(Integer RecordRoom);
  void SetRecordHint(Integer Len) { FRecordHint = Len; }
  void FreeNodeSlot(TDA_Node* ANode);
  // The size of a node's block.
  static std::size_t BlockSize(const TDA_Node* N);
  // Record blocks: an uninitialised block of Len bytes (none for Len <= 0). A block is the
  // size of its class (4-byte steps up to 64 bytes, then 16 classes per doubling, so at most
  // 1/16 larger than the record), and a freed block serves the next record of its class: a row
  // edited again and again to lengths that seldom repeat keeps reusing a few blocks. FreeBytes
  // takes the length of the record the block holds (any of its class).
  TDA_ArenaRef AllocBytes(Integer Len);
  void FreeBytes(TDA_ArenaRef Ref, Integer Len);
  // Whether a block made for a record of Had bytes holds one of Len bytes as it stands.
  static bool SameBlock(Integer Had, Integer Len);
  // The bytes of the block a record of Len bytes gets (0 for none; big records exactly).
  static std::size_t ByteBlockSize(Integer Len);
  Byte* Ptr(TDA_ArenaRef Ref) const { return Ref ? FPages[Ref >> 16] + (Ref & 0xFFFFu) : nullptr; }
  TDA_Node* NodeAt(TDA_ArenaRef Ref) const { return reinterpret_cast<TDA_Node*>(Ptr(Ref)); }
  static TDA_ArenaRef RefOf(const TDA_Node* N);
  // Side records, by the reference of their node.
  TDA_NodeExtra* ExtraOf(const TDA_Node* N) const;
  TDA_NodeExtra* NewExtra(const TDA_Node* N);
  void DeleteExtra(const TDA_Node* N);
  // Bytes the list holds: pages handed out, big records, side records and the tables behind
  // them. Pages reserved but never handed out are address space only (never touched).
  std::size_t ReservedBytes() const;
  Integer LiveNodes() const { return FLiveNodes; }
  // Bytes of pages handed out by every arena of the process (memory figures of benchmarks:
  // the pages are mapped directly, so the heap's own counters do not see them).
  static std::size_t ProcessPageBytes();

private:
  // The node blocks of one size: the page being filled and the freed blocks.
  struct TBlockClass {
    Byte* Cur = nullptr;
    Byte* End = nullptr;
    TDA_ArenaRef Free = 0;
  };
  struct TChunk {
    void* Base;
    std::size_t Bytes;
  };
  friend struct TDA_Node;
  Byte* NewPage(std::uint32_t ABlockSize);
  std::uint32_t NewPageIndex(Byte* P);
  Word FKeyDataLength = 0;
  std::size_t FRecordOffset = TDA_Node::KeyOffset;
  Integer FRecordHint = 0;
  std::vector<TBlockClass> FClasses;  // by block size / 4
  std::vector<Byte*> FPages;          // page number -> page or big block; 0 unused
  std::vector<std::uint32_t> FFreePageIndexes;
  std::vector<TChunk> FChunks;  // mappings of one or more pages
  std::vector<Byte*> FSparePages;
  std::size_t FChunkBytes = 0;
  std::size_t FPagesInUse = 0;
  Byte* FByteCur = nullptr;
  Byte* FByteEnd = nullptr;
  std::vector<TDA_ArenaRef> FFreeBytes;  // freed record blocks by size class
  std::size_t FBigBytes = 0;
  Integer FLiveNodes = 0;
  std::unordered_set<std::uint32_t> FBigIndexes;
  std::unordered_map<TDA_ArenaRef, TDA_NodeExtra*> FExtras;
};

namespace DA_NodeArenaDetail {
// The start of every arena page.
struct TPageHead {
  TDA_NodeArena* Arena;
  std::uint32_t Index;
  std::uint32_t BlockSize;  // of the node blocks; 0 in a page of record bytes
};
inline const TPageHead* PageOf(const void* P) {
  return reinterpret_cast<const TPageHead*>(reinterpret_cast<std::uintptr_t>(P) &
                                            ~(TDA_NodeArena::PageSize - 1));
}
}  // namespace DA_NodeArenaDetail

inline TDA_NodeArena* TDA_Node::Arena() const { return DA_NodeArenaDetail::PageOf(this)->Arena; }
inline TDA_ArenaRef TDA_NodeArena::RefOf(const TDA_Node* N) {
  const auto* Page = DA_NodeArenaDetail::PageOf(N);
  return (Page->Index << 16) | static_cast<TDA_ArenaRef>(reinterpret_cast<std::uintptr_t>(N) -
                                                         reinterpret_cast<std::uintptr_t>(Page));
}
inline std::size_t TDA_NodeArena::BlockSize(const TDA_Node* N) {
  return DA_NodeArenaDetail::PageOf(N)->BlockSize;
}
inline TDA_Node* TDA_Node::Prev() const { return FPrev ? Arena()->NodeAt(FPrev) : nullptr; }
inline TDA_Node* TDA_Node::Next() const { return FNext ? Arena()->NodeAt(FNext) : nullptr; }
inline void TDA_Node::SetPrev(TDA_Node* Value) { FPrev = Value ? TDA_NodeArena::RefOf(Value) : 0; }
inline void TDA_Node::SetNext(TDA_Node* Value) { FNext = Value ? TDA_NodeArena::RefOf(Value) : 0; }
inline TDA_NodeExtra* TDA_Node::Ext() const {
  return FRecLen == LongForm ? Arena()->ExtraOf(this) : nullptr;
}
inline Byte* TDA_Node::InlineRecord() const {
  return reinterpret_cast<Byte*>(const_cast<TDA_Node*>(this)) + Arena()->RecordOffset();
}
inline Integer TDA_Node::RecordLen() const { return FRecLen == LongForm ? Ext()->RecLen : FRecLen; }
inline Byte* TDA_Node::RecordData() const {
  if (FRecLen != LongForm) return FRecLen ? InlineRecord() : nullptr;
  const TDA_NodeExtra* E = Ext();
  if (E->RecRef) return Arena()->Ptr(E->RecRef);
  return E->RecLen ? InlineRecord() : nullptr;
}
inline Byte* TDA_Node::OldRecData() const {
  const TDA_NodeExtra* E = Ext();
  return E ? Arena()->Ptr(E->OldRecRef) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Record routines (both descriptor versions). A negative indicator is NULL everywhere.

// Packed length of a row buffer (nil: from each variable's sqlind/sqldata).
Integer GetRecordLen(XSQLDA* aSQLDA, const Byte* aRowBuf);
// Packs into aDataBuf (malloc'ed), reallocating when the length changes.
void ResetRecord(XSQLDA* aSQLDA, const Byte* aRowBuf, Integer& aDataLen, Byte*& aDataBuf);
void PutRecord(TDA_Node* aNode, XSQLDA* aSQLDA, const Byte* aRowBuf,
               TDA_RecordBufferType aRowRecType);
// PutRecord(rbtNewRec) for a caller that has just measured the row: aLen is GetRecordLen of
// this very buffer (the fetch measures each row once, for the node's room, and stores it).
void PutNewRecord(TDA_Node* aNode, XSQLDA* aSQLDA, const Byte* aRowBuf, Integer aLen);
void GetRecord(XSQLDA* aSQLDA, Integer aSrcDataLen, const Byte* aSrcDataBuf, Byte* aRowBuffer);

bool SQLVAR_AreSame(XSQLVAR* aVar, const Byte* aBuf1, const Byte* aBuf2);
bool SQLVAR_AreSame(XSQLVAR_V2* aVar, const Byte* aBuf1, const Byte* aBuf2);
void SQLVAR_MovePointer(XSQLVAR* aVar, const Byte*& p, bool aIsNodeData);
void SQLVAR_MovePointer(XSQLVAR_V2* aVar, const Byte*& p, bool aIsNodeData);
void SQLVAR_FillBlank(XSQLVAR* aVar, Byte*& p);
void SQLVAR_FillBlank(XSQLVAR_V2* aVar, Byte*& p);
Integer SQLVAR_DataBufLen(XSQLVAR* aVar, const Byte* aColBuf);
Integer SQLVAR_DataBufLen(XSQLVAR_V2* aVar, const Byte* aColBuf);
void SQLVAR_CopyColData(XSQLVAR* aVar, const Byte* aSrcBuf, Byte* aDstBuf);
void SQLVAR_CopyColData(XSQLVAR_V2* aVar, const Byte* aSrcBuf, Byte* aDstBuf);
void SQLVAR_ResetCol(XSQLVAR* aVar, const Byte* aColBuf, Integer& aDataLen, Byte*& aDataBuf);
void SQLVAR_ResetCol(XSQLVAR_V2* aVar, const Byte* aColBuf, Integer& aDataLen, Byte*& aDataBuf);

// Conflicts.
TDA_ConflictNode* Node_SetConflict(XSQLDA* aSQLDA, TDA_Node* aNode, XSQLDA* aFieldRow,
                                   Integer aFieldNo, TDA_ConflictNodeType aType,
                                   TDA_ConflictNodeStatus aStatus, const Byte* aConflictDataBuf,
                                   const Byte* aReplacedDataBuf);
void Node_PurgeConflict(TDA_Node* aNode, Integer aFieldNo, TDA_ConflictNodeType aType);

// Release.
void FreeAndNilMem(Byte*& p);
void FreeNodeKeyBuffers(TDA_Node* ANode);
void FreeCurRecInfo(TDA_Node* ANode);
// The row's unposted contents kept beside its records from before an apply (OrigBlobHead):
// copied from the node's chain (merged with those an earlier write kept), marked with the ids
// the write gave them (aSQLDA: the record layout), sorted for a rollback (the record it leaves
// names a blob the transaction wrote: the kept contents take its place; contents the user
// changed since are let go), put back into the chain (and let go), or let go.
void KeepOrigBlobs(TDA_Node* ANode);
void MarkOrigBlobsWritten(TDA_Node* ANode, XSQLDA* aSQLDA);
// Whether a column of a row buffer (indicator, then the value) names a blob or array by the id
// a write handed back in the transaction, not by the one the server stores it under.
bool ColNamesTransactionBlob(XSQLDA* aSQLDA, Integer VarNo, const Byte* Col);
void ReturnWrittenBlobs(TDA_Node* ANode, XSQLDA* aSQLDA);
void RestoreOrigBlobs(TDA_Node* ANode);
void FreeOrigBlobs(TDA_CachedRecInfo* CI);
void FreeConflictInfo(TDA_Node* ANode);
void FreeNodeDataBuffers(TDA_Node* ANode, bool FreeBlobs, bool ClearFlags);

// Blob nodes.
TDA_BlobNode* NewBlobNode();
TDA_BlobNode* ClearBlobNodeData(TDA_BlobNode* ANode);
void FreeBlobNodeData(TDA_BlobNode* ANode);
void FreeBlobRefList(PDA_BlobNode& PBlobHead);
TDA_BlobNode* FindBlobNodeInList(PDA_BlobNode PBlobHead, const ISC_QUAD& BlobID,
                                 Integer BlobFieldNo, bool ByBlobIDOnly);
void PutBlobNodeIntoList(PDA_BlobNode& PBlobHead, TDA_BlobNode* ANode, bool ClearSourceNode);
bool GetBlobNodeFromList(PDA_BlobNode PBlobHead, bool ByBlobIDOnly, TDA_BlobNode* ANode);
void TransferBlobNodeData(TDA_BlobNode* ASource, TDA_BlobNode* ADest, bool MoveBuffer);
