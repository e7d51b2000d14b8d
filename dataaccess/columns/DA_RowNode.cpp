// Rows and row nodes: loading a node's records into the buffers, storing the new buffer back,
// the current buffer (the row as the server now has it), the blob-reference chain and the
// row's blob contents around the execution of a statement.
#include <cstring>

#include "DA_Column.h"
#include "DA_ColumnErrors.h"
#include "DA_ColumnsConsts.h"
#include "DA_NodeRecord.h"
#include "DA_NodesConsts.h"
#include "DA_Row.h"
#include "DA_SQLDAHandle.h"
#include "DA_Utils.h"
#include "Guards.h"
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
  if (FRowType != rtField || FIsKeyFields || FIsBufferFields) return;
  // An unposted blob travels with the cached row: zero id, its variable number.
  XSQLDA* P = FPSQLDA.get();
  for (Integer i = 0; P && i < P->sqln; ++i) {
    TDA_BlobNode* B = GetBlobNode(i);
    if (!B || !B->BlobChanged) continue;
    if (B->BlobSize > 0 || !(Var(i).sqltype() & 1)) {
      B->BlobID = ISC_QUAD{};
      B->BlobFieldNo = i;
      // Into the column's carrier, or a new one: not over the contents held for the id the row
      // named before (found by the column's number as well), which the old record still names.
      // Overwritten, a take-back of the change named that id with nothing held for it, and an
      // array cannot be read again by the id its write handed back ("invalid BLOB ID").
      TDA_BlobNode*& Head = FRowNode->BlobHead();
      TDA_BlobNode* Into = FindBlobNodeInList(Head, ISC_QUAD{}, i, true);
      if (!Into || Into->BlobID.gds_quad_high != 0 || Into->BlobID.gds_quad_low != 0) {
        Into = NewBlobNode();
        Into->Next = Head;
        Head = Into;
      }
      TransferBlobNodeData(B, Into, false);
    }
  }
}

TDA_BlobNode** TDA_Row::GetPBlobHead() { return FRowNode ? &FRowNode->BlobHead() : &FSysBlobHead; }

TDA_BlobNode* TDA_Row::BlobRefHead() const {
  return FRowNode ? FRowNode->BlobHeadOrNil() : FSysBlobHead;
}

namespace {
bool ZeroQuad(const ISC_QUAD& q) { return q.gds_quad_high == 0 && q.gds_quad_low == 0; }
// Unposted contents carried in a chain: no id yet, changed. (Emptied carriers are unchanged.)
bool Carried(const TDA_BlobNode* B) { return ZeroQuad(B->BlobID) && B->BlobChanged; }
bool IsBlobOrArray(const TDA_VarRef& V) {
  const SmallInt T = static_cast<SmallInt>(V.sqltype() & ~1);
  return T == SQL_BLOB || T == SQL_ARRAY;
}
ISC_QUAD VarQuad(const TDA_VarRef& V) {
  ISC_QUAD Q{};
  if (V.sqldata()) std::memcpy(&Q, V.sqldata(), sizeof Q);
  return Q;
}
void SetVarQuad(const TDA_VarRef& V, const ISC_QUAD& Q) {
  if (V.sqldata()) std::memcpy(V.sqldata(), &Q, sizeof Q);
}
bool VarNull(const TDA_VarRef& V) {
  if (!V.sqlind()) return false;
  ISC_SHORT Ind;
  std::memcpy(&Ind, V.sqlind(), sizeof Ind);
  return Ind < 0;
}
}  // namespace

void TDA_Row::LoadBlobsFromNode() {
  if (FRowType != rtField || FIsKeyFields || FIsBufferFields || !FRowNode) return;
  // The row's nodes hold the contents of the row it shows, and it shows this node's row now:
  // what they held belonged to the row shown before (a change posted there, or taken back), and
  // a changed node is read whatever id the column holds, so it would show in this row and be
  // written by this row's post. The carriers are copied, not moved: the node's chain stays the
  // only home of the row's unposted contents while the row is off the fields (a move left it
  // with the next row shown, whose contents replaced it, and a refused write's rollback found
  // the row without them).
  for (TDA_BlobNode* Own : FBlobNodeList) ClearBlobNodeData(Own);
  std::vector<bool> Taken(FBlobFieldMap.size(), false);
  for (TDA_BlobNode* B = FRowNode->BlobHeadOrNil(); B; B = B->Next) {
    if (!Carried(B) || B->BlobFieldNo < 0 ||
        static_cast<std::size_t>(B->BlobFieldNo) >= Taken.size() ||
        Taken[static_cast<std::size_t>(B->BlobFieldNo)])
      continue;
    Taken[static_cast<std::size_t>(B->BlobFieldNo)] = true;
    if (TDA_BlobNode* Own = GetBlobNode(B->BlobFieldNo)) TransferBlobNodeData(B, Own, false);
  }
}

void TDA_Row::TrimBlobsFromList() {
  // Drops the emptied carriers: no id and nothing unposted. A carrier of variable 0 is kept
  // (its number is as good as any other's).
  if (!FRowNode || !FRowNode->BlobHeadOrNil()) return;
  TDA_BlobNode** Link = &FRowNode->BlobHead();
  while (TDA_BlobNode* B = *Link) {
    if (ZeroQuad(B->BlobID) && !B->BlobChanged) {
      *Link = B->Next;
      FreeBlobNodeData(B);
      delete B;
    } else {
      Link = &B->Next;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The row's own blob nodes and the contents around execution

void TDA_Row::CreateBlobNodes() {
  FreeBlobNodes();
  XSQLDA* P = FPSQLDA.get();
  if (!P) return;
  FBlobFieldMap.assign(static_cast<std::size_t>(P->sqln), -1);
  for (Integer i = 0; i < P->sqld; ++i) {
    if (!IsBlobOrArray(Var(i))) continue;
    TDA_BlobNode* B = NewBlobNode();
    B->BlobFieldNo = i;
    FBlobFieldMap[static_cast<std::size_t>(i)] = static_cast<Integer>(FBlobNodeList.size());
    {
      auto Undo = OnScopeFailure([&] { delete B; });
      FBlobNodeList.push_back(B);
    }
  }
}

void TDA_Row::FreeBlobNodes() {
  for (TDA_BlobNode* B : FBlobNodeList) {
    FreeBlobNodeData(B);
    delete B;
  }
  FBlobNodeList.clear();
  FBlobFieldMap.clear();
}

TDA_BlobNode* TDA_Row::GetBlobNode(Integer VarNo) const {
  if (FBlobFieldMap.empty() || VarNo < 0 || static_cast<std::size_t>(VarNo) >= FBlobFieldMap.size())
    return nullptr;
  const Integer k = FBlobFieldMap[static_cast<std::size_t>(VarNo)];
  return k < 0 ? nullptr : FBlobNodeList[static_cast<std::size_t>(k)];
}

bool TDA_Row::DoesBlobBuffers() const {
  return (!FBlobList.empty() || !FArrayList.empty()) && !FIsKeyFields && !FIsBufferFields;
}

void TDA_Row::PostBlobBuffers(bool SearchRefs) {
  FTempBlobIDCount = 0;
  if (!DoesBlobBuffers()) return;
  XSQLDA* P = FPSQLDA.get();
  if (P->version != SQLDA_VERSION1 && P->version != SQLDA_VERSION2)
    throw Exception(SDA_InvalidSqldaVersionBlobs);
  for (Integer i = 0; i < P->sqld; ++i) {
    const TDA_VarRef V = Var(i);
    if (!IsBlobOrArray(V)) continue;
    TDA_BlobNode* B = GetBlobNode(i);
    if (!B || (!B->BlobChanged && SearchRefs)) {
      // Contents changed in a cached row wait in the chain under the variable's number.
      if (TDA_BlobNode* Found = FindBlobNodeInList(BlobRefHead(), VarQuad(V), i, true)) B = Found;
    }
    if (!B || !B->BlobChanged) continue;
    if (ZeroQuad(VarQuad(V)) && !VarNull(V)) {
      TDA_Column* C = BySQLNo(i);
      const Integer CharID = C ? C->GetCharID() : -1;
      const Integer Bpc = CharID >= 0 ? GetBytesPerChar(static_cast<Word>(CharID)) : 1;
      if (!FStatement) throw Exception(SDA_UnsupportedOperation);
      FStatement->PutBlobNodeData(C, B, Bpc);
      SetVarQuad(V, B->BlobID);
    }
    const ISC_QUAD Q = VarQuad(V);
    if (Q.gds_quad_high == 0 && Q.gds_quad_low != 0) ++FTempBlobIDCount;
  }
}

void TDA_Row::AfterPostBuffers(bool KeepRefs) {
  if (DoesBlobBuffers()) {
    XSQLDA* P = FPSQLDA.get();
    for (Integer i = 0; i < P->sqld; ++i) {
      TDA_BlobNode* B = GetBlobNode(i);
      if (!B || !B->BlobChanged) continue;
      const TDA_VarRef V = Var(i);
      if (!KeepRefs || FRowType != rtField) {
        // Written again at the next execution.
        SetVarQuad(V, ISC_QUAD{});
        B->BlobID = ISC_QUAD{};
      } else {
        B->BlobChanged = false;
        const ISC_QUAD Q = VarQuad(V);
        if (!ZeroQuad(Q) && !VarNull(V)) {
          B->BlobID = Q;
          B->BlobFieldNo = i;
          PutBlobNodeIntoList(*GetPBlobHead(), B, false);
        }
      }
    }
  }
  if (KeepRefs) TrimBlobNodeCache();
}

void TDA_Row::TrimBlobNodeCache() {
  TDA_BlobNode* Head = BlobRefHead();
  if (!Head) return;
  XSQLDA* P = FPSQLDA.get();
  if (P && P->version != SQLDA_VERSION1 && P->version != SQLDA_VERSION2)
    throw Exception(SDA_InvalidSQLDAVersionNodes);
  std::vector<ISC_QUAD> Held;
  for (Integer i = 0; P && i < P->sqln; ++i)
    if (IsBlobOrArray(Var(i))) Held.push_back(VarQuad(Var(i)));
  auto IsHeld = [&](const ISC_QUAD& Q) {
    for (const ISC_QUAD& H : Held)
      if (H.gds_quad_high == Q.gds_quad_high && H.gds_quad_low == Q.gds_quad_low) return true;
    return false;
  };
  TDA_BlobNode** Link = GetPBlobHead();
  while (TDA_BlobNode* B = *Link) {
    if (!IsHeld(B->BlobID)) {
      *Link = B->Next;
      FreeBlobNodeData(B);
      delete B;
    } else {
      Link = &B->Next;
    }
  }
}

void TDA_Row::CancelBlobBuffers() {
  if (!DoesBlobBuffers()) return;
  for (TDA_BlobNode* B : FBlobNodeList)
    if (B->BlobChanged) ClearBlobNodeData(B);
  if (FRowType != rtField || !FRowNode) return;
  bool Cleared = false;
  for (TDA_BlobNode* B = FRowNode->BlobHeadOrNil(); B; B = B->Next)
    if (Carried(B)) {
      ClearBlobNodeData(B);
      Cleared = true;
    }
  if (Cleared) TrimBlobsFromList();
}

void IDA_RowStatement::PutBlobNodeData(TDA_Column* AColumn, TDA_BlobNode* ANode,
                                       Integer BytesPerChar) {
  (void)AColumn;
  (void)ANode;
  (void)BytesPerChar;
  throw Exception(SDA_UnsupportedOperation);
}
