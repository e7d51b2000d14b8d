/*
 * Turns one column value of a row into a stream over a blob node, choosing which node to use and
 * whether to load it when the stream starts. Initialize picks a node by mode: the column's own
 * node, a matching node of the row's chain, or a new node that GetNewBlobNode fills through the
 * row's statement. Write grows the node's buffer and marks the column modified once, opening its
 * write bracket. Flush copies CHAR and VARCHAR bytes back into the column buffer and closes the
 * bracket. Every read works only on the node's bytes, with FPosition as the shared cursor.
 */
#include "DA_BlobStream.h"

#include <algorithm>
#include <cstring>

#include "DA_BlobsConsts.h"
#include "DA_ColumnArray.h"
#include "DA_ColumnBlob.h"
#include "DA_Session.h"
#include "DA_Utils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

// Without a statement that reaches a server nothing can be loaded.
void IDA_RowStatement::GetBlobNodeData(TDA_Column* AColumn, TDA_BlobNode* ANode) {
  (void)ANode;
  // This base statement can never load a node, so every request for blob data ends in this error,
  // naming the column when one is given.
  throw EDA_Error(RowSender(), String(SDA_BlobNotAvailable) + u": " +
                                   (AColumn ? AColumn->FullFieldName() : String()));
}

void IDA_RowStatement::GetArraySlice(TDA_Column* AColumn, const ISC_QUAD& ArrayID,
                                     const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                                     void* Buffer, Integer& Size) {
  (void)ArrayID;
  (void)Desc1;
  (void)Desc2;
  (void)Buffer;
  (void)Size;
  // Array slices fail the same way as blob data.
  GetBlobNodeData(AColumn, nullptr);
}

namespace {

bool SameID(const ISC_QUAD& A, const ISC_QUAD& B) {
  return A.gds_quad_high == B.gds_quad_high && A.gds_quad_low == B.gds_quad_low;
}
bool ZeroID(const ISC_QUAD& A) { return A.gds_quad_high == 0 && A.gds_quad_low == 0; }

// Only BLOB and ARRAY columns have a node of their own; any other column yields null, and the
// stream must then use the row's chain.
TDA_BlobNode* OwnNodeOf(TDA_Column* C) {
  if (auto* B = dynamic_cast<TDA_ColumnBlob*>(C)) return B->BlobNode();
  if (auto* A = dynamic_cast<TDA_ColumnArray*>(C)) return A->BlobNode();
  return nullptr;
}

SmallInt ReadInd(const Byte* P) {
  SmallInt V = 0;
  if (P) std::memcpy(&V, P, sizeof V);
  return V;
}
void WriteInd(Byte* P, SmallInt V) {
  if (P) std::memcpy(P, &V, sizeof V);
}

}  // namespace

// The stream takes the row's chain head (null without a row) and both descriptor versions; the
// constructor keeps only the one that matches the row's descriptor version.
TDA_BlobStream* TDA_BlobStream::CreateForColumn(TDA_Column* AColumn, TDA_BlobStreamMode AMode) {
  TDA_Row* Row = AColumn->Row();
  return new TDA_BlobStream(Row, AMode, Row ? Row->GetPBlobHead() : nullptr, OwnNodeOf(AColumn),
                            AColumn->FieldNo(), AColumn->PXSQLVAR_V2(), AColumn->PXSQLVAR_V1(),
                            AColumn);
}

TDA_BlobStream::TDA_BlobStream(TDA_Row* ARow, TDA_BlobStreamMode AMode, PDA_BlobNode* APBlobHead,
                               TDA_BlobNode* ABlobNode, Integer AFieldNo, XSQLVAR_V2* V2,
                               XSQLVAR_V1* V1, TDA_Column* AColumn)
    : FRow(ARow),
      FBlobNode(ABlobNode),
      FPBlobHead(APBlobHead),
      FMode(AMode),
      FColumn(AColumn),
      FFieldNo(AFieldNo) {
  // Without a row or descriptor, version 1 is assumed.
  const SmallInt Version = ARow && ARow->PSQLDA() ? ARow->PSQLDA()->version : SQLDA_VERSION1;
  if (Version == SQLDA_VERSION1)
    FV1 = V1;
  else if (Version == SQLDA_VERSION2)
    FV2 = V2;
  else
    throw Exception(SDA_InvalidSQLDAVersion);
  const TDA_VarRef V{FV1, FV2};
  FSQLType = V.sqltype();
  FSQLLen = V.sqllen();
  // A stream built without a column finds it in the row by its SQL number; with neither a column
  // nor a row, construction fails.
  if (!FColumn && FRow) FRow->GetBySQLNo(FFieldNo, FColumn);
  if (!FColumn) throw EDA_Error(FRow ? FRow->Sender() : nullptr, SDA_UndefinedColumn);
  Initialize();
}

TDA_BlobStream::~TDA_BlobStream() {
  // Only a stream that was written and not yet flushed does work here.
  if (FModified && !FFlushed) RunQuietly(SDA_BlobStreamFlush, [this] { Flush(); });
}

bool TDA_BlobStream::IsBlobOrArray() const {
  // The low bit of sqltype is the nullable flag, so it is masked off before the type is compared.
  const SmallInt T = static_cast<SmallInt>(FSQLType & ~1);
  return T == SQL_BLOB || T == SQL_ARRAY;
}

ISC_QUAD TDA_BlobStream::RowBlobID(bool Old) const {
  ISC_QUAD Q{};
  const Byte* P = Old ? FColumn->OldColumnBuffer() : FColumn->NewColumnBuffer();
  if (P && IsBlobOrArray()) std::memcpy(&Q, P, sizeof Q);
  return Q;
}

void TDA_BlobStream::SetRowBlobID(const ISC_QUAD& Id) {
  if (Byte* P = FColumn->NewColumnBuffer(); P && IsBlobOrArray()) std::memcpy(P, &Id, sizeof Id);
}

void TDA_BlobStream::FetchInto(TDA_BlobNode* Node) {
  IDA_RowStatement* St = FRow ? FRow->Statement() : nullptr;
  if (!St) throw EDA_Error(nullptr, SDA_BlobNotAvailable);
  St->GetBlobNodeData(FColumn, Node);
}

void TDA_BlobStream::GetNewBlobNode(bool Fetch, const ISC_QUAD& BlobID, bool OwnAllowed) {
  // A statement's own rows (no row node: one row at a time) load into the column's own node,
  // so reading a cursor does not pile up a node per row; a buffered row keeps its nodes in
  // its chain.
  TDA_BlobNode* Own = OwnNodeOf(FColumn);
  // The own node is used only for a row without a row node and only when the caller allows it;
  // read-old passes false so it never reuses that node.
  const bool UseOwn = OwnAllowed && Own && FRow && !FRow->RowNode();
  // A new node needs a chain to live in; without one there is nowhere to keep it.
  if (!UseOwn && !FPBlobHead) throw EDA_Error(FRow ? FRow->Sender() : nullptr, SDA_BlobHasNoHome);
  TDA_BlobNode* N = UseOwn ? Own : NewBlobNode();
  ClearBlobNodeData(N);
  N->BlobFieldNo = FFieldNo;
  if (Fetch) {
    N->BlobID = BlobID;
    if (FFieldNo >= 0) {
      if (ZeroID(BlobID)) {
        N->BlobSize = 0;
      } else {
        {
          // On a failed fetch the own node is emptied again, or the new node is freed before it
          // was ever linked, so the stream never points at a freed node.
          auto Undo = OnScopeFailure([&] {
            if (UseOwn) {
              ClearBlobNodeData(N);
            } else {
              FreeBlobNodeData(N);
              delete N;
            }
            FBlobNode = UseOwn ? Own : nullptr;
          });
          FetchInto(N);
        }
      }
    }
  }
  FBlobNode = N;
  // New nodes go to the head of the row's chain, where later searches of the list find them first.
  if (!UseOwn) {
    N->Next = *FPBlobHead;
    *FPBlobHead = N;
  }
}

void TDA_BlobStream::Initialize() {
  // The indicator is read before anything changes it: write mode uses it to decide whether the
  // column needs marking modified.
  const bool IsNull = ReadInd(FColumn->NewColumnInd()) < 0;
  if (FMode == bsmWrite) {
    if (FBlobNode)
      ClearBlobNodeData(FBlobNode);
    else
      GetNewBlobNode(false, ISC_QUAD{});
    if (!IsNull) {
      SetModified();
      // Write mode starts from NULL: a column that held a value is marked modified and set NULL,
      // while one already NULL stays unmodified until Write is called.
      WriteInd(FColumn->NewColumnInd(), -1);
    }
    // The row's blob ID is zeroed because the written bytes no longer belong to the blob the
    // server stored.
    if (IsBlobOrArray()) SetRowBlobID(ISC_QUAD{});
    return;
  }
  // The old value is read whatever the new one is (NULL included).
  const bool OldNull = FMode == bsmReadOld && ReadInd(FColumn->OldColumnInd()) < 0;
  const bool NoValue = FMode == bsmReadOld ? OldNull : IsNull;
  if (!NoValue && (FPBlobHead || OwnNodeOf(FColumn))) {
    const ISC_QUAD Id = RowBlobID(FMode == bsmReadOld);
    // A node holding a change, or already loaded for the same non-zero ID, is kept as it is, so a
    // second stream over a column sees the first one's writes.
    if (FMode != bsmReadOld && FBlobNode &&
        (FBlobNode->BlobChanged ||
         (FBlobNode->BlobSize > 0 && !ZeroID(FBlobNode->BlobID) && SameID(FBlobNode->BlobID, Id))))
      return;
    if (FMode == bsmReadOld) {
      // The old value is read from an unchanged node that holds it, else into a node of its own
      // linked into the row's list. A node that holds a change is never taken, cleared or
      // refilled: that would read the changed bytes (a read-write stream changes a node in place
      // under its old blob ID) or wipe the new value (a statement's row loads into the column's
      // own node, where a write put the change).
      const auto HoldsOld = [&](const TDA_BlobNode* N) {
        return N && !N->BlobChanged && N->BlobSize >= 0 && !ZeroID(Id) && SameID(N->BlobID, Id);
      };
      if (HoldsOld(FBlobNode)) return;
      // The first unchanged node of the chain carrying the old ID is reused instead of loading
      // again.
      for (TDA_BlobNode* N = FPBlobHead ? *FPBlobHead : nullptr; N; N = N->Next)
        if (HoldsOld(N)) {
          FBlobNode = N;
          return;
        }
      GetNewBlobNode(true, Id, false);
      return;
    }
    if (FMode == bsmRead) {
      // BlobSize >= 0 counts as loaded; a zero ID never matches here, and such a node gets size 0
      // in GetNewBlobNode without a server call.
      if (FBlobNode && FBlobNode->BlobSize >= 0 && !ZeroID(Id) && SameID(FBlobNode->BlobID, Id))
        return;
      if (FPBlobHead)
        if (TDA_BlobNode* Found = FindBlobNodeInList(*FPBlobHead, Id, FFieldNo, false)) {
          FBlobNode = Found;
          return;
        }
      GetNewBlobNode(true, Id);
      return;
    }
    // bsmReadWrite: the row's node for the column.
    if (!FBlobNode) {
      GetNewBlobNode(true, Id);
      return;
    }
    // A node still carrying another blob's ID is emptied and retargeted before it is filled.
    if (!SameID(FBlobNode->BlobID, Id)) {
      ClearBlobNodeData(FBlobNode);
      FBlobNode->BlobID = Id;
    }
    if (FPBlobHead && GetBlobNodeFromList(*FPBlobHead, false, FBlobNode)) return;
    if (ZeroID(Id))
      FBlobNode->BlobSize = 0;
    else
      FetchInto(FBlobNode);
    return;
  }
  // A NULL old value reads as nothing, without a node: the stream's node is the one the row
  // keeps for the column, which may hold the new value, and emptying it would lose that.
  if (FMode == bsmReadOld) {
    FBlobNode = nullptr;
    return;
  }
  // A NULL value in read or read-write mode gives an empty node, so reads return nothing.
  if (FBlobNode)
    ClearBlobNodeData(FBlobNode);
  else
    GetNewBlobNode(false, ISC_QUAD{});
}

void TDA_BlobStream::SetModified() {
  if (FModified) return;
  FColumn->SysBeforeModify();
  SetRowBlobID(ISC_QUAD{});
  if (FBlobNode) FBlobNode->BlobChanged = true;
  FModified = true;
}

Integer TDA_BlobStream::Read(void* Buffer, Integer Count) {
  // Reads stop at BlobSize: with 10 bytes and FPosition 8, Read(buf, 5) copies 2 bytes and returns
  // 2.
  if (!FBlobNode || Count <= 0) return 0;
  const Integer Left = FBlobNode->BlobSize - FPosition;
  const Integer n = std::min(Count, Left);
  if (n <= 0) return 0;
  std::memcpy(Buffer, FBlobNode->BlobBuffer + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

Integer TDA_BlobStream::Write(const void* Buffer, Integer Count) {
  if (FMode == bsmRead || FMode == bsmReadOld) return 0;
  SetModified();
  // Every call in a writable mode, even one of zero bytes, makes the column non-NULL.
  WriteInd(FColumn->NewColumnInd(), 0);
  if (Count <= 0 || !FBlobNode) return 0;
  Integer Step = 512;
  // The buffer grows in steps of the blob's segment length, or 512 bytes without one.
  if (auto* B = dynamic_cast<TDA_ColumnBlob*>(FColumn); B && B->SegLen() > 0) Step = B->SegLen();
  const Int64 Need = static_cast<Int64>(FPosition) + Count;
  if (Need > 0x7FFFFFFF) throw EWriteError(u"Stream write error");
  if (FBlobNode->BlobBufLen < Need) {
    // The length is rounded up to a whole step: with step 512, FPosition 0 and Count 1000, Need is
    // 1000 and the buffer becomes 1024 bytes.
    const Int64 NewLen = (Need + Step - 1) / Step * Step;
    void* P = FBlobNode->BlobBuffer;
    DA_ReallocMem(P, FBlobNode->BlobBufLen,
                  static_cast<Integer>(std::min<Int64>(NewLen, 0x7FFFFFFF)));
    FBlobNode->BlobBuffer = static_cast<Byte*>(P);
    FBlobNode->BlobBufLen = static_cast<Integer>(std::min<Int64>(NewLen, 0x7FFFFFFF));
  }
  std::memcpy(FBlobNode->BlobBuffer + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition += Count;
  if (FBlobNode->BlobSize < FPosition) FBlobNode->BlobSize = FPosition;
  return Count;
}

Int64 TDA_BlobStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  if (!FBlobNode) {
    FPosition = 0;
    return 0;
  }
  // A negative BlobSize reads as 0, so the position always stays between 0 and the data's end:
  // with 100 bytes, Seek(10, soEnd) gives 100, never 110.
  const Int64 Size = std::max<Integer>(FBlobNode->BlobSize, 0);
  Int64 P = Origin == soBeginning ? Offset
            : Origin == soCurrent ? FPosition + Offset
                                  : Size + Offset;
  P = std::clamp<Int64>(P, 0, Size);
  FPosition = static_cast<Integer>(P);
  return P;
}

void TDA_BlobStream::Flush() {
  if (!FModified || FFlushed) return;
  // FFlushed is set before anything can raise, so a failing flush is not run again from the
  // destructor.
  FFlushed = true;
  const SmallInt T = static_cast<SmallInt>(FSQLType & ~1);
  const Integer Size = FBlobNode ? FBlobNode->BlobSize : -1;
  auto After = [this] { FColumn->SysAfterModify(); };
  if (T == SQL_VARYING || T == SQL_TEXT) {
    // A stream that was never written leaves the column as its start left it.
    if (Size >= 0) {
      if (Size > FSQLLen) {
        // The write bracket is closed before raising, so the column never stays inside it.
        After();
        throw Exception(SDA_UnsupportedBlobLength);
      }
      Byte* D = FColumn->NewColumnBuffer();
      if (T == SQL_VARYING) {
        // VARCHAR is a two-byte length followed by the characters, with the rest zero-filled: 3
        // bytes in a VARCHAR(5) give length 3, then the bytes, then two zeros.
        const Word L = static_cast<Word>(Size);
        std::memcpy(D, &L, sizeof L);
        std::memset(D + 2, 0, static_cast<std::size_t>(FSQLLen));
        if (Size > 0) std::memcpy(D + 2, FBlobNode->BlobBuffer, static_cast<std::size_t>(Size));
      } else {
        // CHAR is padded to its full length with the column's pad character.
        std::memset(D, FColumn->PadChar(), static_cast<std::size_t>(FSQLLen));
        if (Size > 0) std::memcpy(D, FBlobNode->BlobBuffer, static_cast<std::size_t>(Size));
      }
      WriteInd(FColumn->NewColumnInd(), 0);
      FBlobNode->BlobChanged = false;
    }
  } else if (T != SQL_BLOB && T != SQL_ARRAY) {
    After();
    throw Exception(SDA_UnsupportedBlobColumn);
  }
  After();
}
