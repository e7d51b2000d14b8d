// The statement's blob steps: loading a blob or array value into a node for a blob stream,
// looking up array bounds, and writing changed blob and array parameters before executing.
#include <cstring>

#include "DA_BlobTransfer.h"
#include "DA_BlobsConsts.h"
#include "DA_ColumnArray.h"
#include "DA_ColumnBlob.h"
#include "DA_Connection.h"
#include "DA_ParseTokens.h"
#include "DA_Statement.h"
#include "DA_StatementConsts.h"
#include "DA_Transaction.h"
#include "DA_Utils.h"
#include "Guards.h"

namespace {

RawByteString NameBytes(const RawByteString& S) {
  RawByteString R = S;
  while (!R.empty() && (R.back() == ' ' || R.back() == 0)) R.pop_back();
  return R;
}

}  // namespace

void TDA_Statement::GetBlobNodeData(TDA_Column* AColumn, TDA_BlobNode* ANode) {
  if (!ANode) throw EDA_Error(this, E_UnassignedBlobNode);
  CheckSession(true);
  TDA_Transaction* Tr = CheckTransaction(true, tmReadBlob, true);
  TDA_Connection* C = DA_Connection();
  TDA_StatusVector Status{};
  ISC_STATUS Code = 0;
  auto* Arr = dynamic_cast<TDA_ColumnArray*>(AColumn);
  const TDA_VarRef V = AColumn->Var();
  if (V.V2)
    ::GetBlobData(DA_Session(), C->pdbHandle(), Tr->PtrHandle(), V.V2,
                  Arr ? Arr->ArrayDesc_V2() : nullptr, ANode, Arr ? Arr->BytesPerChar() : 1,
                  FOnBlobCallback2, Code, Status);
  else
    ::GetBlobData(DA_Session(), C->pdbHandle(), Tr->PtrHandle(), V.V1,
                  Arr ? Arr->ArrayDesc_V1() : nullptr, ANode, Arr ? Arr->BytesPerChar() : 1,
                  FOnBlobCallback, Code, Status);
  if (Code != 0 && Code != DA_isc_segstr_eof) {
    ClearBlobNodeData(ANode);
    DA_Session()->HandleException(this, Code, Status, true);
  }
  ANode->BlobChanged = false;
}

bool TDA_Statement::GetBlobSide(TDA_Column* AColumn, TDA_BlobSide& Side) {
  if (!AColumn || !DA_Connection() || !CheckSession(false)) return false;
  TDA_Transaction* Tr = CheckTransaction(true, tmReadBlob, true);
  Side.Session = DA_Session();
  Side.Db = DA_Connection()->pdbHandle();
  Side.Tr = Tr->PtrHandle();
  Side.Progress = BlobProgressFor(AColumn->Var(), FOnBlobCallback, FOnBlobCallback2);
  return true;
}

bool TDA_Statement::GetBlobInfo(TDA_Column* AColumn, const ISC_QUAD& BlobID,
                                Integer& MaxSegmentSize, Integer& TotalSize, Integer& NumSegments,
                                Integer& BlobType) {
  if (!DA_Connection() || !CheckSession(false)) return false;
  TDA_Transaction* Tr = CheckTransaction(true, tmReadBlob, true);
  TDA_SessionBase* S = DA_Session();
  TDA_StatusVector Status{};
  isc_blob_handle H = 0;
  ISC_QUAD Id = BlobID;
  ISC_STATUS Code = S->isc_open_blob2(Status.data(), DA_Connection()->pdbHandle(), Tr->PtrHandle(),
                                      &H, &Id, 0, nullptr);
  if (Code != 0) {
    S->HandleException(AColumn, Code, Status, true);
    return false;
  }
  {
    // The blob is closed on every way out; a failing close on the normal path is reported.
    auto CloseOnThrow = OnScopeFailure([&] {
      TDA_StatusVector Cs{};
      S->isc_close_blob(Cs.data(), &H);
    });
    ::GetBlobInfo(S, MaxSegmentSize, TotalSize, NumSegments, BlobType, &H, AColumn->Var());
  }
  TDA_StatusVector Cs{};
  Code = S->isc_close_blob(Cs.data(), &H);
  if (Code != 0) {
    S->HandleException(AColumn, Code, Cs, true);
    return false;
  }
  return true;
}

void TDA_Statement::GetArraySlice(TDA_Column* AColumn, const ISC_QUAD& ArrayID,
                                  const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                                  void* Buffer, Integer& Size) {
  TDA_Transaction* Tr = CheckTransaction(true, tmReadBlob, true);
  CheckSession(true);
  TDA_SessionBase* S = DA_Session();
  TDA_StatusVector Status{};
  ISC_QUAD Id = ArrayID;
  ISC_LONG Len = Size;
  ISC_STATUS Code;
  if (Desc2)
    Code = S->isc_array_get_slice2(Status.data(), DA_Connection()->pdbHandle(), Tr->PtrHandle(),
                                   &Id, const_cast<ISC_ARRAY_DESC_V2*>(Desc2), Buffer, &Len);
  else if (Desc1)
    Code = S->isc_array_get_slice(Status.data(), DA_Connection()->pdbHandle(), Tr->PtrHandle(),
                                  &Id, const_cast<ISC_ARRAY_DESC*>(Desc1), Buffer, &Len);
  else
    throw EDA_Error(this, E_InvalidSQLDAVersion);
  if (Code != 0) S->HandleException(AColumn, Code, Status, true);
  Size = Len;
}

bool TDA_Statement::LookupArrayBounds(TDA_Column* AColumn, ISC_ARRAY_DESC* Desc1,
                                      ISC_ARRAY_DESC_V2* Desc2) {
  if (!DA_Connection() || !CheckSession(false)) return false;
  TDA_Transaction* Tr = CheckTransaction(true, tmReadBlob, true);
  TDA_StatusVector Status{};
  const TDA_VarRef V = AColumn->Var();
  RawByteString Rel = NameBytes(V.RelName());
  if (Rel.empty()) {
    // Input parameters carry no relation: the table the statement writes to.
    String T = GetTableNameFromInsert(PreparedText());
    if (T.empty()) T = GetTableNameFromUpdate(PreparedText());
    if (T.empty()) T = AColumn->RelName();
    if (T.size() > 1 && T.front() == u'"' && T.back() == u'"') T = T.substr(1, T.size() - 2);
    Rel = zozEncodeA(DA_CHARSET_UTF8, T);
  }
  RawByteString Col = NameBytes(V.SQLName());
  if (Col.empty()) Col = NameBytes(V.AliasName());
  ISC_STATUS Code;
  if (Desc2)
    Code = DA_Session()->isc_array_lookup_bounds2(Status.data(), DA_Connection()->pdbHandle(),
                                                  Tr->PtrHandle(), Rel.c_str(), Col.c_str(), Desc2);
  else
    Code = DA_Session()->isc_array_lookup_bounds(Status.data(), DA_Connection()->pdbHandle(),
                                                 Tr->PtrHandle(), Rel.c_str(), Col.c_str(), Desc1);
  if (Code != 0) {
    DA_Session()->HandleException(this, Code, Status, false);
    return false;
  }
  return true;
}

void TDA_Statement::PutBlobNodeData(TDA_Column* AColumn, TDA_BlobNode* ANode,
                                    Integer BytesPerChar) {
  if (!ANode) throw EDA_Error(this, E_UnassignedBlobNode);
  CheckSession(true);
  TDA_Transaction* Tr = CheckTransaction(true, tmWriteBlob, true);
  TDA_Connection* C = DA_Connection();
  auto* Arr = dynamic_cast<TDA_ColumnArray*>(AColumn);
  if (ANode->BlobSize < 0) ANode->BlobSize = 0;
  ANode->BlobID = ISC_QUAD{};
  TDA_StatusVector Status{};
  ISC_STATUS Code = 0;
  const TDA_VarRef V = AColumn->Var();
  if (V.V2)
    ::PutBlobData(DA_Session(), C->pdbHandle(), Tr->PtrHandle(), V.V2,
                  Arr ? Arr->ArrayDesc_V2() : nullptr, ANode, BytesPerChar, FOnBlobCallback2, Code,
                  Status);
  else
    ::PutBlobData(DA_Session(), C->pdbHandle(), Tr->PtrHandle(), V.V1,
                  Arr ? Arr->ArrayDesc_V1() : nullptr, ANode, BytesPerChar, FOnBlobCallback, Code,
                  Status);
  if (Code != 0) DA_Session()->HandleException(this, Code, Status, true);
}

void TDA_Statement::SysPutBlobParams(TDA_Transaction* Tr) {
  (void)Tr;
  TDA_Row* P = Params();
  if (!P || (P->BlobCount() == 0 && P->ArrayCount() == 0)) return;
  P->PostBlobBuffers(false);
}
