// Row nodes of a buffered dataset and their packed records, blob nodes and conflict records.
//
// Memory. A dataset may hold a million rows, so nothing here allocates per row from the heap:
// nodes come from a TDA_NodeArena (64 KiB pages, aligned so that a node finds its arena from
// its own address, with a free list of node slots) and their packed records from the arena's
// byte pages (bump allocation, exact-length free lists for reuse). Links and record references
// are 32-bit page/offset references, and a node's key buffer sits inline behind the node. What
// only a few rows ever need (old record, old key, cached server record, blobs, conflicts)
// lives in a side record (TDA_NodeExtra) made on first use, so a plain fetched row costs its
// record bytes, its key and 18 bytes of node (rounded up to 4).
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
  rfIndexHead  // first row of a block of the node list's position index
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
};

// A 32-bit reference into a TDA_NodeArena: page number << 16 | byte offset in the page; 0 is
// no reference (page 0 is never handed out).
using TDA_ArenaRef = std::uint32_t;

// The rarely needed part of a node.
struct TDA_NodeExtra {
  // The node's record while the node is in its long form (see TDA_Node).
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

// One row. Links and the record are 32-bit arena references, so a node costs 18 bytes and its
// key; read and change them through the functions below, never the F fields. A node whose
// side record exists (or whose record is 64 KiB or longer) is in its long form: FRecLen holds
// LongForm, FRec the side record's number, and the side record holds the record's reference
// and length.
struct TDA_Node {
  TDA_ArenaRef FPrev;
  TDA_ArenaRef FNext;
  TDA_RowFlagSet RowFlags;
  TDA_ArenaRef FRec;
  Word FRecLen;
  // the key buffer starts here, at KeyOffset

  static constexpr Word LongForm = 0xFFFF;
  static constexpr std::size_t KeyOffset = 18;

  Byte* KeyData() { return reinterpret_cast<Byte*>(this) + KeyOffset; }
  const Byte* KeyData() const { return reinterpret_cast<const Byte*>(this) + KeyOffset; }
  TDA_NodeArena* Arena() const;

  // Neighbours in the chain the node belongs to.
  TDA_Node* Prev() const;
  TDA_Node* Next() const;
  void SetPrev(TDA_Node* Value);
  void SetNext(TDA_Node* Value);

  // The packed current record (rbtNewRec).
  Integer RecordLen() const;
  Byte* RecordData() const;
  TDA_ArenaRef RecordRef() const;
  // Takes over an arena block of the node's arena (or none); the previous one is the caller's.
  void SetRecord(TDA_ArenaRef Ref, Integer Len);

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
};
static_assert(offsetof(TDA_Node, FRecLen) == 16 && TDA_Node::KeyOffset == 18);

// Pages of node slots and of record bytes, 64 KiB each and aligned to their size, numbered
// through a page table so that 32-bit references reach them (up to 65,535 pages, 4 GiB per
// list). Each page starts with a header naming its arena and its number: a node finds its
// arena, and its own reference, from its address. Node slots are never returned to the system
// until the arena goes; freed slots and freed record blocks are reused. Records longer than
// BigRecord get a block (and a page number) of their own.
class TDA_NodeArena {
public:
  static constexpr std::size_t PageSize = 64 * 1024;
  static constexpr std::size_t PageHeaderSize = 16;
  static constexpr Integer BigRecord = 16 * 1024;
  explicit TDA_NodeArena(Word AKeyDataLength = 0);
  ~TDA_NodeArena();
  TDA_NodeArena(const TDA_NodeArena&) = delete;
  TDA_NodeArena& operator=(const TDA_NodeArena&) = delete;

  Word KeyDataLength() const { return FKeyDataLength; }
  std::size_t SlotSize() const { return FSlotSize; }
  // Only while no node is alive.
  void SetKeyDataLength(Word Value);
  // A zero-filled node with a zero-filled key.
  TDA_Node* AllocNode();
  void FreeNodeSlot(TDA_Node* ANode);
  // Record blocks: an uninitialised block of Len bytes (none for Len <= 0).
  TDA_ArenaRef AllocBytes(Integer Len);
  void FreeBytes(TDA_ArenaRef Ref, Integer Len);
  Byte* Ptr(TDA_ArenaRef Ref) const { return Ref ? FPages[Ref >> 16] + (Ref & 0xFFFFu) : nullptr; }
  TDA_Node* NodeAt(TDA_ArenaRef Ref) const { return reinterpret_cast<TDA_Node*>(Ptr(Ref)); }
  static TDA_ArenaRef RefOf(const TDA_Node* N);
  // Side records.
  TDA_NodeExtra* ExtraAt(TDA_ArenaRef Index) const { return FExtras[Index]; }
  TDA_ArenaRef NewExtra();
  void DeleteExtra(TDA_ArenaRef Index);
  // Bytes taken from the system for nodes, records, side records and the tables behind them.
  std::size_t ReservedBytes() const;
  Integer LiveNodes() const { return FLiveNodes; }

private:
  struct TPageHeader {
    TDA_NodeArena* Arena;
    std::uint32_t Index;
  };
  friend struct TDA_Node;
  Byte* NewPage();
  std::uint32_t NewPageIndex(Byte* P);
  Word FKeyDataLength;
  std::size_t FSlotSize;
  std::vector<Byte*> FPages;  // page number -> page or big block; 0 unused
  std::vector<std::uint32_t> FFreePageIndexes;
  std::vector<void*> FChunks;  // allocations of one or more pages
  std::vector<Byte*> FSparePages;
  std::size_t FChunkBytes = 0;
  Byte* FNodeCur = nullptr;
  Byte* FNodeEnd = nullptr;
  Byte* FByteCur = nullptr;
  Byte* FByteEnd = nullptr;
  TDA_ArenaRef FFreeSlots = 0;
  std::unordered_map<Integer, TDA_ArenaRef> FFreeBytes;
  std::size_t FBigBytes = 0;
  Integer FLiveNodes = 0;
  std::unordered_set<std::uint32_t> FBigIndexes;
  std::vector<TDA_NodeExtra*> FExtras;
  std::vector<TDA_ArenaRef> FFreeExtras;
};

inline TDA_NodeArena* TDA_Node::Arena() const {
  const auto Page = reinterpret_cast<std::uintptr_t>(this) & ~(TDA_NodeArena::PageSize - 1);
  return reinterpret_cast<const TDA_NodeArena::TPageHeader*>(Page)->Arena;
}
inline TDA_ArenaRef TDA_NodeArena::RefOf(const TDA_Node* N) {
  const auto A = reinterpret_cast<std::uintptr_t>(N);
  const auto Page = A & ~(PageSize - 1);
  return (reinterpret_cast<const TPageHeader*>(Page)->Index << 16) |
         static_cast<TDA_ArenaRef>(A - Page);
}
inline TDA_Node* TDA_Node::Prev() const { return FPrev ? Arena()->NodeAt(FPrev) : nullptr; }
inline TDA_Node* TDA_Node::Next() const { return FNext ? Arena()->NodeAt(FNext) : nullptr; }
inline void TDA_Node::SetPrev(TDA_Node* Value) { FPrev = Value ? TDA_NodeArena::RefOf(Value) : 0; }
inline void TDA_Node::SetNext(TDA_Node* Value) { FNext = Value ? TDA_NodeArena::RefOf(Value) : 0; }
inline TDA_NodeExtra* TDA_Node::Ext() const {
  return FRecLen == LongForm ? Arena()->ExtraAt(FRec) : nullptr;
}
inline TDA_ArenaRef TDA_Node::RecordRef() const {
  return FRecLen == LongForm ? Arena()->ExtraAt(FRec)->RecRef : FRec;
}
inline Integer TDA_Node::RecordLen() const {
  return FRecLen == LongForm ? Arena()->ExtraAt(FRec)->RecLen : FRecLen;
}
inline Byte* TDA_Node::RecordData() const { return Arena()->Ptr(RecordRef()); }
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
