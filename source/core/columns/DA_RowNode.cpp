// Rows and row nodes: loading a node's records into the buffers, storing the new buffer back,
// the current buffer (the row as the server now has it) and the blob-reference chain.
#include "DA_Column.h"
#include "DA_ColumnErrors.h"
#include "DA_ColumnsConsts.h"
#include "DA_NodeRecord.h"
#include "DA_Row.h"
#include "TickCount.h"

void TDA_Row::SetRowNode(TDA_Node* Value) {
  if (Value != FRowNode) FCurBufferLoadedGen = 0;
  FRowNode = Value;
}

Cardinal TDA_Row::GetCurBufferLoadedTickCount() const {
  const TDA_CachedRecInfo* CI = FRowNode ? FRowNode->CurRecInfo() : nullptr;
  return CI ? CI->CurRecLoadedTickCount : 0;
}

Byte* TDA_Row::GetCurBuffer() {
  if (!FCurBuffer) throw EDA_Error(Sender(), SDA_NoCurrentBuffer);
  if (FRowType != rtField) throw EDA_Error(Sender(), SDA_CurBufferFieldsOnly);
  if (!FRowNode) throw EDA_Error(Sender(), SDA_CurBufferNeedsNode);
  TDA_NodeExtra& E = FRowNode->Extra();
  if (!E.CurRecInfo) E.CurRecInfo = new TDA_CachedRecInfo();
  TDA_CachedRecInfo* CI = E.CurRecInfo;
  Cardinal Now = GetTickCount();
  if (Now == 0) Now = 1;
  const Cardinal Timeout = FStatement ? FStatement->CurBufferTimeout() : 0;
  if (CI->CurRecLoadedTickCount == 0 ||
      (Timeout > 0 && Timeout < Now - CI->CurRecLoadedTickCount)) {
    if (FStatement) FStatement->LoadCurBuffer(this);
    CI = FRowNode->CurRecInfo();
  }
  if (CI && (FCurBufferLoadedGen == 0 ||
             FCurBufferLoadedGen != static_cast<Integer>(CI->CurRecLoadedGEN))) {
    GetRecord(FPSQLDA.get(), CI->CurRecLen, CI->CurRecData, FCurBuffer.get());
    FCurBufferLoadedGen = static_cast<Integer>(CI->CurRecLoadedGEN);
  }
  return FCurBuffer.get();
}

void TDA_Row::LoadFromNode(bool Notify, bool LoadBlobs) {
  MORVELT_ASSERT(FBufferLength > 0);
  if (!FRowNode || !FRowNode->RecordData())
    throw EDA_StatementError(Sender(), SDA_NoRecordDataToLoad);
  GetRecord(FPSQLDA.get(), FRowNode->RecordLen(), FRowNode->RecordData(), FRowBuffer.get());
  TDA_RowState State;
  if (FRowNode->OldRecData()) {
    const Integer Len = FRowNode->OldRecLen();
    GetRecord(FPSQLDA.get(), Len < 0 ? -Len : Len, FRowNode->OldRecData(), FOldBuffer.get());
    State = rsModified;
  } else {
    std::memcpy(FOldBuffer.get(), FRowBuffer.get(), FBufferLength);
    State = rsUnmodified;
  }
  if (LoadBlobs) LoadBlobsFromNode();
  if (Notify) {
    FIsRowNumChanged = true;
    SetRowState(State);
    SysAfterModify(nullptr);
  } else {
    FRowState = State;
  }
}

void TDA_Row::StoreBlobsToNode() {
  if (!FRowNode) return;
  PutRecord(FRowNode, FPSQLDA.get(), FRowBuffer.get(), rbtNewRec);
}

TDA_BlobNode** TDA_Row::GetPBlobHead() { return FRowNode ? &FRowNode->BlobHead() : &FSysBlobHead; }

void TDA_Row::LoadBlobsFromNode() {
  // Unposted blob contents travel with the node (zero id, their variable number); the row's
  // own blob nodes arrive with the blob columns, until then the chain is only tidied.
  if (FRowType != rtField || FIsKeyFields || FIsBufferFields || !FRowNode) return;
  TrimBlobsFromList();
}

void TDA_Row::TrimBlobsFromList() {
  if (!FRowNode || !FRowNode->BlobHeadOrNil()) return;
  TDA_BlobNode** Link = &FRowNode->BlobHead();
  while (TDA_BlobNode* B = *Link) {
    if (B->BlobID.gds_quad_high == 0 && B->BlobID.gds_quad_low == 0 && B->BlobFieldNo == 0) {
      *Link = B->Next;
      FreeBlobNodeData(B);
      delete B;
    } else {
      Link = &B->Next;
    }
  }
}
