// Row nodes of a buffered dataset and their packed records, blob nodes and conflict records.
//
// Memory. A dataset may hold a million rows, so nothing here allocates per row from the heap:
// nodes come from a TDA_NodeArena (64 KiB pages, aligned so that a node finds its arena from
// its own address, with a free list of node slots) and their packed records from the arena's
// byte pages (bump allocation, exact-length free lists for reuse). A node's key buffer sits
// inline behind the node. What only a few rows ever need (old record, old key, cached server
// record, blobs, conflicts) lives in a side record (TDA_NodeExtra) made on first use, so a
// plain fetched row costs its record bytes, its key and 40 bytes of node.
//
// Packed record: per descriptor variable in order, the 16-bit indicator as is; then nothing
// for a NULL (any negative indicator), a VARCHAR's 16-bit length and its n bytes, or sqllen
// bytes. Values are decoded only when a column reads them.
#pragma once

#include <cstdint>
#include <unordered_map>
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
  rfRetainedInsert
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

// The rarely needed part of a node.
struct TDA_NodeExtra {
  Integer OldRecLen = 0;  // negative: moved over from RecordData by invalidation
  Byte* OldRecData = nullptr;
  Byte* OldKeyData = nullptr;
  TDA_CachedRecInfo* CurRecInfo = nullptr;
  TDA_BlobNode* BlobHead = nullptr;
  TDA_ConflictNodeArray ConflictHead;
};

class TDA_NodeArena;

struct TDA_Node {
  TDA_Node* Prev;
  TDA_Node* Next;
  TDA_RowFlagSet RowFlags;
  Integer RecordLen;
  Byte* RecordData;
  TDA_NodeExtra* Ext;

  // The key buffer lies right behind the node (the arena's key length).
  Byte* KeyData() { return reinterpret_cast<Byte*>(this + 1); }
  const Byte* KeyData() const { return reinterpret_cast<const Byte*>(this + 1); }
  TDA_NodeArena* Arena() const;
  TDA_NodeExtra& Extra();  // made on first use
  Integer OldRecLen() const { return Ext ? Ext->OldRecLen : 0; }
  Byte* OldRecData() const { return Ext ? Ext->OldRecData : nullptr; }
  Byte* OldKeyData() const { return Ext ? Ext->OldKeyData : nullptr; }
  TDA_CachedRecInfo* CurRecInfo() const { return Ext ? Ext->CurRecInfo : nullptr; }
  TDA_BlobNode*& BlobHead() { return Extra().BlobHead; }
  TDA_BlobNode* BlobHeadOrNil() const { return Ext ? Ext->BlobHead : nullptr; }
  bool HasConflicts() const {
    if (!Ext) return false;
    for (auto* c : Ext->ConflictHead)
      if (c) return true;
    return false;
  }
};
static_assert(sizeof(TDA_Node) == 40);

// Pages of node slots and of record bytes. Node slots are never returned to the system until
// the arena goes; freed slots and freed record blocks are reused.
class TDA_NodeArena {
public:
  static constexpr std::size_t PageSize = 64 * 1024;
  explicit TDA_NodeArena(Word AKeyDataLength = 0);
  ~TDA_NodeArena();
  TDA_NodeArena(const TDA_NodeArena&) = delete;
  TDA_NodeArena& operator=(const TDA_NodeArena&) = delete;

  Word KeyDataLength() const { return FKeyDataLength; }
  // Only while no node is alive.
  void SetKeyDataLength(Word Value);
  // A zero-filled node with a zero-filled key.
  TDA_Node* AllocNode();
  void FreeNodeSlot(TDA_Node* ANode);
  Byte* AllocBytes(Integer Len);
  void FreeBytes(Byte* P, Integer Len);
  // Bytes taken from the system for nodes and records, and bytes in use by records.
  std::size_t ReservedBytes() const { return FPages.size() * PageSize + FBigBytes; }
  Integer LiveNodes() const { return FLiveNodes; }

private:
  void* NewPage();
  Word FKeyDataLength;
  std::size_t FSlotSize;
  std::vector<void*> FPages;
  Byte* FNodeCur = nullptr;
  Byte* FNodeEnd = nullptr;
  Byte* FByteCur = nullptr;
  Byte* FByteEnd = nullptr;
  TDA_Node* FFreeSlots = nullptr;
  std::unordered_map<Integer, Byte*> FFreeBytes;
  std::size_t FBigBytes = 0;
  Integer FLiveNodes = 0;
};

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
