// The statement's blob steps: loading a blob or array value into a node for a blob stream,
// looking up array bounds, and writing changed blob and array parameters before executing.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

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

constexpr ISC_STATUS StreamEofCode = 335544374;  // a singleton select found no row

bool IsTextElement(Byte T) {
  return T == blr_text || T == blr_text2 || T == blr_varying || T == blr_varying2 ||
         T == blr_cstring || T == blr_cstring2;
}

// A value of an output entry made nullable by isc_SQLDA_GetBufLen; -1 for NULL or a type that
// is not a small or long integer.
Integer IntegerOf(const XSQLDA* Da, Integer Index) {
  SmallInt T = 0, Sub = 0, Sc = 0, L = 0;
  ISC_SHORT* Ind = nullptr;
  void* D = nullptr;
  isc_GetSQLVAR(Da, Index, T, Sub, Sc, L, Ind, D);
  ISC_SHORT IndValue = 0;
  if (Ind) std::memcpy(&IndValue, Ind, sizeof IndValue);
  if (IndValue < 0 || !D) return -1;
  if ((T & ~1) == SQL_SHORT) {
    ISC_SHORT V;
    std::memcpy(&V, D, sizeof V);
    return V;
  }
  if ((T & ~1) == SQL_LONG) {
    ISC_LONG V;
    std::memcpy(&V, D, sizeof V);
    return V;
  }
  return -1;
}

// Sets an input entry to the given bytes, sent as they are (the bytes the bounds lookup got).
void SetBytes(XSQLDA* Da, Integer Index, const RawByteString& Bytes) {
  SmallInt T = 0, Sub = 0, Sc = 0, L = 0;
  ISC_SHORT* Ind = nullptr;
  void* D = nullptr;
  isc_GetSQLVAR(Da, Index, T, Sub, Sc, L, Ind, D);
  const ISC_SHORT Zero = 0;
  if (Ind) std::memcpy(Ind, &Zero, sizeof Zero);
  const auto n =
      static_cast<ISC_SHORT>(std::min<std::size_t>(Bytes.size(), std::max<SmallInt>(L, 0)));
  auto* P = static_cast<char*>(D);
  std::memcpy(P, &n, sizeof n);
  std::memcpy(P + sizeof n, Bytes.data(), static_cast<std::size_t>(n));
}

// The declared length in characters and the character set of a text array column, from its
// field source (the relation and column names as the bounds lookup got them). False, with a
// soft error through the session for a failing query, when the column is not found.
bool ArrayTextCharLength(TDA_Statement* Self, TDA_Transaction* Tr, const RawByteString& Rel,
                         const RawByteString& Col, Integer& CharLength, Integer& CharSetID) {
  CharLength = -1;
  CharSetID = -1;
  TDA_Connection* C = Self->DA_Connection();
  TDA_Session* S = Self->DA_Session();
  const SmallInt Version = C->SQLDAVersion();
  XSQLDA* In = isc_MakeSQLDA(2, Version);
  XSQLDA* Out = isc_MakeSQLDA(3, Version);
  isc_stmt_handle H = 0;
  auto Free = OnScopeExit([&] {
    std::free(In);
    std::free(Out);
    if (H) C->DeallocateStmtHandle(H, true);
  });
  C->AllocateStmtHandle(H);
  // The names go as parameters: a name is data here, never part of the statement's text.
  static constexpr char Sql[] =
      "SELECT F.RDB$CHARACTER_SET_ID, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH\n"
      "FROM RDB$RELATION_FIELDS R\n"
      "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE\n"
      "WHERE R.RDB$RELATION_NAME = ? AND R.RDB$FIELD_NAME = ?";
  TDA_StatusVector Status{};
  ISC_STATUS Code = S->isc_dsql_prepare(Status.data(), Tr->PtrHandle(), &H, 0, Sql,
                                        static_cast<unsigned short>(C->SQLDialect()), Out);
  if (Code == 0) {
    Status.fill(0);
    Code = S->isc_dsql_describe_bind(Status.data(), &H, static_cast<unsigned short>(Version), In);
  }
  if (Code != 0) {
    S->HandleException(Self, Code, Status, false);
    return false;
  }
  if (In->sqld != 2 || Out->sqld != 3) return false;
  for (Integer I = 0; I < 2; ++I) {
    SmallInt T, Sub, Sc, L;
    ISC_SHORT* Ind;
    void* D;
    isc_GetSQLVAR(In, I, T, Sub, Sc, L, Ind, D);
    isc_SetSQLVAR(In, I, SQL_VARYING + 1, Sub, Sc, L, Ind, D);
  }
  std::vector<char> InBuf(static_cast<std::size_t>(isc_SQLDA_GetBufLen(In)) + 1);
  std::vector<char> OutBuf(static_cast<std::size_t>(isc_SQLDA_GetBufLen(Out)) + 1);
  isc_SQLDA_SetBufPtr(In, InBuf.data());
  isc_SQLDA_SetBufPtr(Out, OutBuf.data());
  SetBytes(In, 0, Rel);
  SetBytes(In, 1, Col);
  Status.fill(0);
  Code = S->isc_dsql_execute2(Status.data(), Tr->PtrHandle(), &H,
                              static_cast<unsigned short>(Version), In, Out);
  if (Code == StreamEofCode) return false;
  if (Code != 0) {
    S->HandleException(Self, Code, Status, false);
    return false;
  }
  CharSetID = IntegerOf(Out, 0);
  CharLength = IntegerOf(Out, 1);
  if (CharLength <= 0) {
    // Without a character length (older databases) the bytes of the field give it.
    const Integer Bytes = IntegerOf(Out, 2);
    const Integer Bpc =
        CharSetID >= 0 ? std::max<Integer>(GetBytesPerChar(static_cast<Word>(CharSetID)), 1) : 1;
    CharLength = Bytes >= 0 ? Bytes / Bpc : -1;
  }
  return CharLength >= 0;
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
  if (!Desc1 && !Desc2) throw EDA_Error(this, E_InvalidSQLDAVersion);
  Code = ::ArrayGetSlice(S, DA_Connection()->pdbHandle(), Tr->PtrHandle(), &Id,
                         Desc2 ? nullptr : Desc1, Desc2, Buffer, &Len, Status);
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
  // The lookup gives a text element's length in bytes of the column's own character set (16
  // for a UTF8 CHAR(4)); the array column counts characters, which it widens by the bytes per
  // character of the set its elements travel in. The declared length in characters and the
  // column's own set come from the column's field source: the column needs its set where the
  // server does not convert (a NONE connection).
  const Byte T = Desc2 ? Desc2->array_desc_dtype : Desc1->array_desc_dtype;
  if (IsTextElement(T)) {
    Integer Chars = -1, CharSetID = -1;
    if (!ArrayTextCharLength(this, Tr, Rel, Col, Chars, CharSetID)) return false;
    if (auto* Arr = dynamic_cast<TDA_ColumnArray*>(AColumn)) Arr->SetDeclaredCharID(CharSetID);
    if (Desc2)
      Desc2->array_desc_length = static_cast<unsigned short>(Chars);
    else
      Desc1->array_desc_length = static_cast<unsigned short>(Chars);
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
