// Binding cursors: borrowed descriptors, the server prepare on first need, parameters bound to
// the key bytes, the one-row fetch by key and the merge of the fetched row into its node with
// the conflict records.
#include "DA_BindingCursor.h"

#include <cstring>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_ComponentSession.h"
#include "DA_Connection.h"
#include "DA_DatasetInternal.h"
#include "DA_NodeRecord.h"
#include "DA_ParseSQL.h"
#include "DA_Transaction.h"
#include "DA_Utils.h"
#include "Guards.h"

namespace {

// Per-version wrappers of the record routines, for one variable of a descriptor.
bool VarSame(XSQLDA* Da, Integer i, const Byte* A, const Byte* B) {
  TDA_VarRef V = TDA_VarRef::At(Da, i);
  return V.V1 ? SQLVAR_AreSame(V.V1, A, B) : SQLVAR_AreSame(V.V2, A, B);
}
void VarCopy(XSQLDA* Da, Integer i, const Byte* Src, Byte* Dst) {
  TDA_VarRef V = TDA_VarRef::At(Da, i);
  if (V.V1)
    SQLVAR_CopyColData(V.V1, Src, Dst);
  else
    SQLVAR_CopyColData(V.V2, Src, Dst);
}
void VarMove(XSQLDA* Da, Integer i, const Byte*& P) {
  TDA_VarRef V = TDA_VarRef::At(Da, i);
  if (V.V1)
    SQLVAR_MovePointer(V.V1, P, false);
  else
    SQLVAR_MovePointer(V.V2, P, false);
}
void VarResetCol(XSQLDA* Da, Integer i, const Byte* Col, Integer& Len, Byte*& Buf) {
  TDA_VarRef V = TDA_VarRef::At(Da, i);
  if (V.V1)
    SQLVAR_ResetCol(V.V1, Col, Len, Buf);
  else
    SQLVAR_ResetCol(V.V2, Col, Len, Buf);
}

// The number after "BIND_" (letter case ignored), or -1 when the name is not a BIND parameter.
Integer BindIndex(const String& Name) {
  const Integer PL = Length(String(S_BindPrefix));
  if (Length(Name) <= PL || UpperCase(Copy(Name, 1, PL)) != S_BindPrefix) return -1;
  const String Rest = Copy(Name, PL + 1, Length(Name));
  Integer N = 0;
  for (Char C : Rest) {
    if (C < u'0' || C > u'9' || N > 100000) return -1;
    N = N * 10 + (C - u'0');
  }
  return N;
}

// True for the name the text's parse gives a "?" written without one: PRM_ and its ordinal.
bool IsUnnamedParam(const String& Name) {
  const String Prefix = u"PRM_";
  const Integer PL = Length(Prefix);
  if (Length(Name) <= PL || Copy(Name, 1, PL) != Prefix) return false;
  for (Char C : Copy(Name, PL + 1, Length(Name)))
    if (C < u'0' || C > u'9') return false;
  return true;
}

// A "?" without a name is named by its place among the parameters of the text it stands in. The
// cursor's text has the key's conditions in front of the WHERE, so the same "?" has another
// number there than in the dataset's text, and by that number it was described and fed by the
// dataset's next parameter (or by none, which left its slot undescribed and failed the
// prepare). Both texts hold these parameters in the same order, so the cursor's first unnamed
// parameter takes the name of the dataset's first, and so on. The cursor's text drops the
// ORDER BY, the PLAN and the ROWS at the end, which leaves the order of the others as it is,
// and the FIRST/SKIP of the select list, which does not: the unnamed ones these held in the
// dataset's text (DroppedCount of them from its DroppedFrom-th unnamed one on) are passed over.
// Without that, a "?" of the WHERE behind an unnamed SKIP took the SKIP's name, its
// description and its value, and the server's description of its real type overran the
// parameter buffer laid out for the SKIP's.
void TakeOwnersUnnamedParams(TStrings* Mine, TStrings* Owners, Integer DroppedFrom,
                             Integer DroppedCount) {
  if (!Mine || !Owners) return;
  Integer o = 0;
  Integer Unnamed = 0;  // the owner's unnamed parameters passed so far
  for (Integer i = 0; i < Mine->Count(); ++i) {
    if (!IsUnnamedParam(Mine->Strings(i))) continue;
    for (;; ++o) {
      while (o < Owners->Count() && !IsUnnamedParam(Owners->Strings(o))) ++o;
      if (o >= Owners->Count()) return;
      if (Unnamed < DroppedFrom || Unnamed >= DroppedFrom + DroppedCount) break;
      ++Unnamed;
    }
    ++Unnamed;
    Mine->SetStrings(i, Owners->Strings(o++));
  }
}

// How many parameters of Text are unnamed by the test above, as the text's parse names them.
Integer UnnamedParamCount(const String& Text, Char ParamChar) {
  if (Trim(Text).empty()) return 0;
  TDA_StringList Names;
  String Server;
  Integer CommentLen = 0;
  MakeServerSQL(Text, &Names, nullptr, nullptr, Server, ParamChar, true, CommentLen, false);
  Integer N = 0;
  for (Integer i = 0; i < Names.Count(); ++i)
    if (IsUnnamedParam(Names.Strings(i))) ++N;
  return N;
}

// A BIND parameter takes the names of the key column it stands for.
void TakeKeyColumnNames(TDA_Column* P, TDA_Column* K) {
  TDA_VarRef D = P->Var(), S = K->Var();
  auto Copy = [](auto* d, auto* s) {
    std::memcpy(d->sqlname, s->sqlname, sizeof d->sqlname);
    d->sqlname_length = s->sqlname_length;
    std::memcpy(d->relname, s->relname, sizeof d->relname);
    d->relname_length = s->relname_length;
    std::memcpy(d->ownname, s->ownname, sizeof d->ownname);
    d->ownname_length = s->ownname_length;
    std::memcpy(d->aliasname, s->aliasname, sizeof d->aliasname);
    d->aliasname_length = s->aliasname_length;
  };
  if (D.V1 && S.V1)
    Copy(D.V1, S.V1);
  else if (D.V2 && S.V2)
    Copy(D.V2, S.V2);
}

// A row the cache holds anything of: a change pending or applied in the open transaction, a
// row carried along by its master's key edit, a row kept although the server found it gone.
bool HoldsAnythingCached(const TDA_Node* N) {
  return (N->RowFlags & (RF(rfInserted) | RF(rfEdited) | RF(rfDeleted) | RF(rfApplied) |
                         RF(rfRetainedInsert) | RF(rfRetainedEdit) | RF(rfRetainedDelete) |
                         RF(rfFollowedMaster) | RF(rfGoneOnServer))) != 0;
}

// Writes the key read's master switch: 1 lifts the link, 0 keeps it.
void SetAnyMasterSwitch(TDA_Column* P, bool On) {
  TDA_VarRef V = P->Var();
  void* Data = V.sqldata();
  if (!Data) return;
  const Int64 X = On ? 1 : 0;
  const Integer Type = V.sqltype() & ~1;
  if (Type == SQL_SHORT) {
    const ISC_SHORT S = static_cast<ISC_SHORT>(X);
    std::memcpy(Data, &S, sizeof S);
  } else if (Type == SQL_LONG) {
    const ISC_LONG L = static_cast<ISC_LONG>(X);
    std::memcpy(Data, &L, sizeof L);
  } else if (Type == SQL_INT64) {
    const ISC_INT64 I = X;
    std::memcpy(Data, &I, sizeof I);
  } else {
    return;
  }
  if (ISC_SHORT* Ind = V.sqlind()) *Ind = 0;
}

}  // namespace

isc_stmt_handle TDA_BindingCursor::FakeHandle() {
  return static_cast<isc_stmt_handle>(FakePointer);
}

TDA_BindingCursor::TDA_BindingCursor(TComponent* AOwner) : TDA_Cursor(AOwner) {
  FQuickFetchAutoClose = true;
  FBDataset = dynamic_cast<TDA_BDataset*>(AOwner);
  MORVELT_ASSERT(FBDataset);
  SetBindingCursor(FBDataset);
}

TDA_BindingCursor::~TDA_BindingCursor() { FUnboundParams.clear(); }

void TDA_BindingCursor::FreeServerResources() {
  Close();
  TDA_Cursor::FreeServerResources();
  FHavePrepare = false;
  FBindBufferOffset = -1;
  FUnboundParams.clear();
  FAnyMasterParam = nullptr;
}

void TDA_BindingCursor::SysPreparedChanged() {
  FProblemInBindingCursor = false;
  FHavePrepare = false;
  FBindBufferOffset = -1;
  FUnboundParams.clear();
  TDA_Cursor::SysPreparedChanged();
}

void TDA_BindingCursor::KeepOwnerConditions(TDA_Dataset* Src, const String& MasterCondition) {
  TStrings* From[3] = {Src->SQLWhereHigh(), Src->SQLWhereMed(), Src->SQLWhereLow()};
  bool Changed = MasterCondition != FOwnerMasterCondition;
  FOwnerMasterCondition = MasterCondition;
  for (Integer n = 0; n < 3; ++n) {
    std::vector<String> Lines;
    for (Integer i = 0; i < From[n]->Count(); ++i) Lines.push_back(From[n]->Strings(i));
    if (Lines != FOwnerWhere[n]) {
      FOwnerWhere[n] = std::move(Lines);
      Changed = true;
    }
  }
  if (Changed) InvalidateSQL();
}

void TDA_BindingCursor::KeepOwnersDroppedParams(const String& Before, const String& Dropped) {
  const Char PC = FBDataset ? FBDataset->ParamChar() : ParamChar();
  FOwnerDroppedCount = UnnamedParamCount(Dropped, PC);
  FOwnerDroppedFrom = FOwnerDroppedCount > 0 ? UnnamedParamCount(Before, PC) : 0;
}

void TDA_BindingCursor::SysPrepareSQL() {
  TDA_Cursor::SysPrepareSQL();
  TStrings* To[3] = {SQLWhereHigh(), SQLWhereMed(), SQLWhereLow()};
  for (Integer n = 0; n < 3; ++n)
    for (const String& L : FOwnerWhere[n]) To[n]->Add(L);
  if (!FOwnerMasterCondition.empty()) To[0]->Add(FOwnerMasterCondition);
}

TDA_StatementType TDA_BindingCursor::GetStatementType() {
  return FHavePrepare ? TDA_Cursor::GetStatementType() : stSelect;
}

TDA_StringProperty* TDA_BindingCursor::OrderingLinks() {
  return FBDataset ? FBDataset->OrderingLinks() : TDA_Cursor::OrderingLinks();
}

TDA_StringList* TDA_BindingCursor::ColumnAttributes() {
  return FBDataset ? FBDataset->ColumnAttributes() : TDA_Cursor::ColumnAttributes();
}

bool TDA_BindingCursor::GetCalculatingFields() {
  return TDA_Cursor::GetCalculatingFields() || (FBDataset && FBDataset->GetCalculatingFields());
}

bool TDA_BindingCursor::GetColumnIsReadOnly(TDA_Column* AColumn) {
  return FBDataset ? FBDataset->GetColumnIsReadOnly(AColumn)
                   : TDA_Cursor::GetColumnIsReadOnly(AColumn);
}

bool TDA_BindingCursor::GetControlIsReadOnly(TDA_Column* AColumn) {
  return FBDataset ? FBDataset->GetControlIsReadOnly(AColumn)
                   : TDA_Cursor::GetControlIsReadOnly(AColumn);
}

void TDA_BindingCursor::ProcessLinkEvent(Integer AEvent, TDA_Column* AColumn) {
  if (FBDataset)
    FBDataset->ProcessLinkEvent(AEvent, AColumn);
  else
    TDA_Cursor::ProcessLinkEvent(AEvent, AColumn);
}

TObject* TDA_BindingCursor::RowSender() {
  return FBDataset ? static_cast<TObject*>(FBDataset) : TDA_Cursor::RowSender();
}

void TDA_BindingCursor::ValidateField(TDA_Row* ARow, TDA_Column* AColumn) {
  if (FBDataset && ARow && ARow->RowType() == rtField)
    FBDataset->ValidateField(ARow, AColumn);
  else
    TDA_Cursor::ValidateField(ARow, AColumn);
}

bool TDA_BindingCursor::IsDatasetNotNeedingPost() {
  return FBDataset ? FBDataset->IsDatasetNotNeedingPost() : TDA_Cursor::IsDatasetNotNeedingPost();
}

void TDA_BindingCursor::ControlsStateChanged() {
  if (FBDataset)
    FBDataset->ControlsStateChanged();
  else
    TDA_Cursor::ControlsStateChanged();
}

void TDA_BindingCursor::KeepTrimming(TDA_Column* AColumn, const String& Word) {
  TDA_Cursor::KeepTrimming(AColumn, Word);
  if (!FBDataset || !AColumn) return;
  FBDataset->KeepTrimming(AColumn, Word);
  TDA_BindingCursor* Other =
      this == FBDataset->FieldsCursor() ? FBDataset->BufferCursor() : FBDataset->FieldsCursor();
  if (!Other || Other == this) return;
  Other->TDA_Cursor::KeepTrimming(AColumn, Word);
  TDA_Column* Same = nullptr;
  if (Other->Prepared() && Other->Fields()->GetColMatchingIdent(AColumn, Same) && Same)
    Same->ApplyLayoutEntry(flkTrimming, Word);
}

bool TDA_BindingCursor::DisplayLabelNoUnderscores() {
  return FBDataset ? FBDataset->DisplayLabelNoUnderscores()
                   : TDA_Cursor::DisplayLabelNoUnderscores();
}

TDA_Column* TDA_BindingCursor::CreateColumnHook(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V1* V1,
                                                XSQLVAR_V2* V2) {
  if (FBDataset && ARow && ARow->RowType() == rtField)
    return FBDataset->CreateColumnHook(ARow, AFieldNo, V1, V2);
  return TDA_Cursor::CreateColumnHook(ARow, AFieldNo, V1, V2);
}

String TDA_BindingCursor::GetDomainName(const String& RelName, const String& SQLName) {
  return FBDataset ? FBDataset->GetDomainName(RelName, SQLName)
                   : TDA_Cursor::GetDomainName(RelName, SQLName);
}

void TDA_BindingCursor::DoCalculateField(TDA_Row* ARow, TDA_Column* AColumn) {
  if (FBDataset) FBDataset->DoCalculateField(ARow, AColumn);
}

void TDA_BindingCursor::LoadCurBuffer(TDA_Row* ARow) {
  if (FBDataset) FBDataset->LoadCurBuffer(ARow);
}

TDA_ColumnTrimming TDA_BindingCursor::DefaultTrimming(TDA_Column* AColumn) {
  return FBDataset ? FBDataset->DefaultTrimming(AColumn) : TDA_Cursor::DefaultTrimming(AColumn);
}

void TDA_BindingCursor::SysHandleUnassignedTransaction(bool RequestStart,
                                                       TDA_TransactionMode TranMode,
                                                       bool MustReturnValidInstance,
                                                       TDA_Transaction*& Transaction) {
  Transaction = FBDataset ? FBDataset->CheckTransaction(RequestStart, TranMode, false) : nullptr;
  if (!Transaction && MustReturnValidInstance) throw EDA_Error(this, E_InvalidInternalTransaction);
}

bool TDA_BindingCursor::SysAllocate() {
  if (FNeedPrepare) return TDA_Cursor::SysAllocate();
  FstHandle = FakeHandle();
  return true;
}

void TDA_BindingCursor::KillCursor() {
  TDA_Cursor::KillCursor();
  FActive = false;
}

// ---- Borrowed descriptors ------------------------------------------------------------------------

ISC_STATUS TDA_BindingCursor::API_Prepare(const String& Text, isc_stmt_handle* Handle,
                                          TDA_StatusVector& Status, TDA_SQLDAHandle& OutDa,
                                          TDA_SQLDAHandle& InDa, Integer& OutCount,
                                          Integer& InCount) {
  TakeOwnersUnnamedParams(FParamNames.get(), FBDataset ? FBDataset->ParsedParamNames() : nullptr,
                          FOwnerDroppedFrom, FOwnerDroppedCount);
  if (FNeedPrepare) {
    const ISC_STATUS Rc =
        TDA_Cursor::API_Prepare(Text, Handle, Status, OutDa, InDa, OutCount, InCount);
    FHavePrepare = Rc == 0;
    return Rc;
  }
  FHavePrepare = false;
  // No server statement: the cursor takes its descriptors from the dataset until a row must
  // really come from the server.
  if (Handle && *Handle && *Handle != FakeHandle()) ReleaseHandle(*Handle, true);
  if (Handle) *Handle = FakeHandle();
  // The owner's prepare drives this one, once the owner has described its own row: an owner
  // not prepared has no descriptors to lend, only empty slots.
  XSQLDA* Src = FBDataset->CursorFieldsRow()->PSQLDA();
  MORVELT_ASSERT(Src && FBDataset->Prepared());
  const SmallInt Version = Src->version;
  OutCount = Src->sqld;
  InCount = FParamNames->Count();
  OutDa = MakeSQLDAHandle(static_cast<SmallInt>(OutCount > 0 ? OutCount : 1), Version);
  InDa = MakeSQLDAHandle(static_cast<SmallInt>(InCount > 0 ? InCount : 1), Version);
  FUnExPrmCnt = 0;
  Status.fill(0);
  return 0;
}

void TDA_BindingCursor::SysDescribeVARList(TDA_Row* ARow) {
  if (FNeedPrepare) {
    TDA_Cursor::SysDescribeVARList(ARow);
    return;
  }
  XSQLDA* Dst = ARow->PSQLDA();
  if (!Dst) return;
  auto CopyVar = [&](Integer Slot, XSQLDA* From, Integer FromIndex) {
    TDA_VarRef D = TDA_VarRef::At(Dst, Slot), S = TDA_VarRef::At(From, FromIndex);
    if (D.V1 && S.V1)
      *D.V1 = *S.V1;
    else if (D.V2 && S.V2)
      *D.V2 = *S.V2;
    D.Set_sqldata(nullptr);
    D.Set_sqlind(nullptr);
  };
  if (ARow->RowType() == rtParam) {
    MORVELT_ASSERT(FBDataset->ParsedParamNames());
    // Each slot is described by the parameter this cursor's own text has there: BIND_n by the
    // key column n, any other by the dataset's parameter of that name. The cursor's text is not
    // the dataset's parameters followed by the key: the key's conditions stand in front of the
    // WHERE, and the text's own WHERE and the dataset's WHERE lines bring its parameters in
    // their own order. Slots taken in the dataset's order gave a parameter another's
    // description, and a parameter named twice two that differ, which the row refuses.
    const auto& Map = FBDataset->KeyVARMap();
    const Integer Slots = Dst->sqld;
    for (Integer Slot = 0; Slot < Slots && Slot < FParamNames->Count(); ++Slot) {
      const String Name = FParamNames->Strings(Slot);
      const Integer n = BindIndex(Name);
      if (n >= 0 && n < static_cast<Integer>(Map.size())) {
        CopyVar(Slot, FBDataset->CursorFieldsRow()->PSQLDA(),
                Map[static_cast<std::size_t>(n)]->FieldNo());
      } else if (TDA_Column* P = FBDataset->FindParam(Name)) {
        CopyVar(Slot, FBDataset->Params()->PSQLDA(), P->FieldNo());
      } else if (SameText(Name, S_AnyMasterParam)) {
        // The switch of the master link (KeepOwnerConditions) compares with a whole number.
        TDA_VarRef D = TDA_VarRef::At(Dst, Slot);
        D.Set_sqltype(SQL_LONG + 1);
        D.Set_sqlscale(0);
        D.Set_sqlsubtype(0);
        D.Set_sqllen(sizeof(ISC_LONG));
        D.Set_sqldata(nullptr);
        D.Set_sqlind(nullptr);
      }
    }
    ARow->NameParams();
    ARow->UpdateBufferPointers(0);
    return;
  }
  XSQLDA* Src = FBDataset->CursorFieldsRow()->PSQLDA();
  for (Integer i = 0; i < Dst->sqld && i < Src->sqld; ++i) CopyVar(i, Src, i);
  ARow->UpdateBufferPointers(0);
}

// ---- Server prepare -------------------------------------------------------------------------------

void TDA_BindingCursor::GetPrepare() {
  FNeedPrepare = true;
  TDA_Transaction* Tr = CheckTransaction(true, tmPrepare, true);
  CheckSession(true);
  if (FstHandle == FakeHandle()) FstHandle = 0;
  SysAllocate();
  TDA_Connection* C = DA_Connection();
  const RawByteString Bytes = EncodeText(GetPreparedSQL());
  TDA_Session* S = DA_Session();
  const unsigned short Dialect = static_cast<unsigned short>(GetSQLDialect());
  TDA_StatusVector Status{};
  ISC_STATUS Rc =
      S->isc_dsql_prepare(Status.data(), Tr->PtrHandle(), &FstHandle, DA_SQLTextLength(Bytes),
                          Bytes.data(), Dialect, FCursorFields->PSQLDA());
  if (C) C->TouchKeepAlive();
  if (Rc == 0) {
    for (Integer i = 0; i < FCursorFields->ColumnCount(); ++i)
      SysCoerceNotRequired(FCursorFields->ColumnAt(i));
    if (TDA_SessionBase::ClientMonitorHooksIn()) {
      String M = String(S_PreparedMonitor) + ClassName() + u": \"";
      if (Owner() && !Owner()->Name().empty()) M += Owner()->Name() + u".";
      M += Name() + u"\" stHandle=" + IntToStr(static_cast<Int64>(FstHandle)) + u" #BC";
      if (FBDataset) {
        M += String(u"\r\n\r\n") + S_BDatasetMonitor + u"\r\n  " + FBDataset->ClassName() + u": \"";
        if (FBDataset->Owner() && !FBDataset->Owner()->Name().empty())
          M += FBDataset->Owner()->Name() + u".";
        M += FBDataset->Name() + u"\"";
      }
      TDA_SessionBase::OutputToMonitor(M);
    }
    Rc = S->isc_dsql_describe_bind(Status.data(), &FstHandle, Dialect, FParams->PSQLDA());
    if (C) C->TouchKeepAlive();
    if (Rc == 0)
      for (Integer i = 0; i < FParams->ColumnCount(); ++i)
        SysCoerceNotRequired(FParams->ColumnAt(i));
  }
  if (Rc != 0) {
    FHavePrepare = false;
    S->HandleException(this, Rc, Status, true);
    return;
  }
  FParams->NameParams();
  FParams->UpdateBufferPointers(0);
  // The describe calls wrote the descriptors: their value pointers go back into the rows.
  FCursorFields->UpdateBufferPointers(0);
  FHavePrepare = true;
}

void TDA_BindingCursor::RequireForUpdate() {
  if (!Prepared() || !Trim(GetPreparedSQLForUpdateText()).empty()) return;
  String Text = GetPreparedSQL();
  if (Pos(u"FOR UPDATE", UpperCase(Text)) > 0) return;
  Close();
  if (FstHandle != 0 && FstHandle != FakeHandle()) ReleaseHandle(FstHandle, false);
  FstHandle = FakeHandle();
  FHavePrepare = false;
  FBindBufferOffset = -1;
  FUnboundParams.clear();
  FAnyMasterParam = nullptr;
  SetPreparedSQL(TrimRight(Text) + u"\r\nFOR UPDATE");
}

void TDA_BindingCursor::ForgetParamsData() {
  FBindBufferOffset = -1;
  FUnboundParams.clear();
  FAnyMasterParam = nullptr;
}

void TDA_BindingCursor::GetParamsData() {
  if (!FHavePrepare || FBindBufferOffset >= 0) return;
  FUnboundParams.clear();
  FAnyMasterParam = nullptr;
  FBindBufferOffset = 0;
  Integer Running = 0;
  Integer LastBind = -99;
  TDA_Row* K = FBDataset->GetKeyFields();
  const Byte* Base = FParams->RowBuffer();
  const Integer BufLen = static_cast<Integer>(FParams->BufferLength());
  for (Integer i = 0; i < FParams->ColumnCount(); ++i) {
    TDA_Column* P = FParams->ColumnAt(i);
    const Integer n = BindIndex(P->FieldName());
    if (n >= 0) {
      if (n == 0 && FBindBufferOffset == 0 && LastBind == -99) {
        const Integer Dist = static_cast<Integer>(P->NewColumnInd() - Base);
        if (Dist > 0 && Dist < BufLen) {
          FBindBufferOffset = Dist;
        } else {
          if (Running == -1) throw Exception(E_IncompatibleBindingParams);
          FBindBufferOffset = Running;
        }
      } else if (n != LastBind + 1) {
        throw Exception(String(E_InvalidBindingParamSequence) + P->FieldName());
      }
      if (TDA_Column* KC = K->ColumnAt(n)) {
        TakeKeyColumnNames(P, KC);
        P->SetRelAliasName(KC->RelAliasName());
      }
      LastBind = n;
      continue;
    }
    if (SameText(P->FieldName(), S_AnyMasterParam)) {
      // The key read's own switch (KeepOwnerConditions): no parameter of the dataset, its value
      // is written before each read.
      FAnyMasterParam = P;
      Running = -1;
      continue;
    }
    TDA_Column* D = nullptr;
    if (!FBDataset->Params()->GetColMatchingIdent(P, D) || !D)
      throw Exception(String(E_InvalidBindingParam) + P->FieldName());
    if (P->SQLType() == D->SQLType() && P->SQLScale() == D->SQLScale() &&
        P->SQLSubType() == D->SQLSubType() && P->SQLLen() == D->SQLLen()) {
      // Shared storage: the dataset's parameter value is the cursor's, without a copy.
      P->Var().Set_sqldata(D->Var().sqldata());
      P->Var().Set_sqlind(D->Var().sqlind());
      if (Running != -1) Running += static_cast<Integer>(P->DataSize()) + 2;
    } else {
      FUnboundParams.emplace_back(P, D);
      Running = -1;
    }
  }
  if (K->ColumnCount() != LastBind + 1) throw Exception(E_InsufficientBindingParams);
  // A parameter named twice in the text is one column; its second slot reads the first one's
  // value. That slot was pointed at the column's own buffer when the row was laid out, before
  // the column above took the dataset's storage, and the server's describe gave it its own
  // description: it sends what the first slot sends, in the same description, or the second
  // condition compared with nothing and the row was never found.
  XSQLDA* Da = FParams->PSQLDA();
  for (Integer i = 0; Da && i < Da->sqld; ++i) {
    Integer Src = FParams->DupParamSource(i);
    for (Integer Guard = 0; Src >= 0 && FParams->DupParamSource(Src) >= 0 && Guard < Da->sqld;
         ++Guard)
      Src = FParams->DupParamSource(Src);
    if (Src < 0) continue;
    const TDA_VarRef D = TDA_VarRef::At(Da, i), S = TDA_VarRef::At(Da, Src);
    D.Set_sqltype(S.sqltype());
    D.Set_sqlscale(S.sqlscale());
    D.Set_sqlsubtype(S.sqlsubtype());
    D.Set_sqllen(S.sqllen());
    D.Set_sqldata(S.sqldata());
    D.Set_sqlind(S.sqlind());
  }
}

// ---- The fetch ----------------------------------------------------------------------------------------

ISC_STATUS TDA_BindingCursor::ExecuteWithRetry(bool KeepCursor, TDA_Transaction* Tr,
                                               TDA_StatusVector& Status, bool& Retried) {
  TDA_Session* S = DA_Session();
  const unsigned short Dialect = static_cast<unsigned short>(GetSQLDialect());
  XSQLDA* In = FParams->ColumnCount() > 0 ? FParams->PSQLDA() : nullptr;
  auto Run = [&] {
    Status.fill(0);
    const ISC_STATUS Rc =
        KeepCursor ? S->isc_dsql_execute(Status.data(), Tr->PtrHandle(), &FstHandle, Dialect, In)
                   : S->isc_dsql_execute2(Status.data(), Tr->PtrHandle(), &FstHandle, Dialect, In,
                                          FBDataset->CursorFetchPSQLDA());
    if (TDA_Connection* C = DA_Connection()) C->TouchKeepAlive();
    return Rc;
  };
  ISC_STATUS Rc = Run();
  // Only a cursor still open from an earlier fetch is closed and the execution repeated; any
  // other error is the caller's to hear.
  if (Rc == DA_isc_dsql_error && FailedWith(Status, DA_isc_dsql_cursor_open)) {
    TDA_StatusVector CloseStatus{};
    S->isc_dsql_free_statement(CloseStatus.data(), &FstHandle, DSQL_close);
    Rc = Run();
    Retried = Rc == 0;
  }
  return Rc;
}

void TDA_BindingCursor::DropReadBlobs(TDA_Node* Node) {
  // The blob contents read before go, so the server's are read again; a blob the user changed
  // in a pending edit stays: the merge keeps the user's column, and with its contents thrown
  // away the row showed the blob empty and the apply wrote it empty.
  if (TDA_NodeExtra* E = Node->Ext()) {
    for (PDA_BlobNode* P = &E->BlobHead; *P;) {
      TDA_BlobNode* B = *P;
      if (B->BlobChanged) {
        P = &B->Next;
        continue;
      }
      *P = B->Next;
      FreeBlobNodeData(B);
      delete B;
    }
  }
  Node->RowFlags &= ~RF(rfNeedBlobSync);
}

bool TDA_BindingCursor::QuickFetch(TDA_Node* Node, bool NeedCursor, bool KeepCursor,
                                   bool LoadCurRecData) {
  TDA_Row* CF = FCursorFields.get();
  TDA_NodeList* L = FBDataset->NodeList();
  if (!Node || HasRF(Node->RowFlags, rfBof) || HasRF(Node->RowFlags, rfEof)) {
    if (NeedCursor) throw EDA_DatasetError(this, E_CannotOpenCursorWithoutKey);
    if (Prepared()) {
      CF->ClearBuffers(rsNone);
      CF->SetRowNode(nullptr);
    }
    return true;
  }
  const TDA_RowFlagSet Sync =
      Node->RowFlags & (RF(rfInserted) | RF(rfNeedServerSync) | RF(rfRetainedInsert));
  if (LoadCurRecData || Sync == RF(rfNeedServerSync)) NeedCursor = true;
  if (HasRF(Node->RowFlags, rfNeedBlobSync)) DropReadBlobs(Node);
  MORVELT_ASSERT(FBDataset->CursorFetchPSQLDA());
  TDA_Transaction* Tr = LoadCurRecData ? CheckTransaction(false, tmReadCurRec, true)
                                       : CheckTransaction(false, tmReadRecord, true);
  if (!LoadCurRecData && !Node->RecordData() && !Node->OldRecData()) NeedCursor = true;
  if (NeedCursor && (FBDataset->FetchWholeRows() || FBDataset->KeySQLSelect().empty()) &&
      !FBDataset->GetKeyLinksExist()) {
    if (KeepCursor) throw EDA_DatasetError(this, E_CannotOpenCursorWithoutKey);
    NeedCursor = false;
  }
  if (CF->RowNode() != Node || HasRF(Node->RowFlags, rfNeedNodeSync)) {
    CF->SetRowNode(Node);
    // A row read from the server below still shows the node's own unposted contents, not
    // those of the row shown before.
    if (Node->RecordLen() > 0 && Node->OldRecLen() >= 0)
      CF->LoadFromNode(false, true);
    else
      CF->LoadBlobsFromNode();
  }
  bool FromServer = false, Found = false;
  // The flags settle from the point the row is attached: a refusal before it (a cursor wanted
  // without a key to read by) leaves them set, so the row is still read again later.
  // A row the server no longer holds that is kept for an edit the user posted into the cache
  // is marked gone: it is not read again at each visit (a grid paint asked the server every
  // time), and once the edit is taken back the row is read once more, found gone and leaves
  // (settled as read, it came back with the values read before).
  auto Flags = OnScopeExit([&] {
    if (FromServer) {
      Node->RowFlags &= ~(RF(rfNeedServerSync) | RF(rfServerIgnore) | RF(rfGoneOnServer));
      if (!Found && HasRF(Node->RowFlags, rfEdited)) Node->RowFlags |= RF(rfGoneOnServer);
    }
    Node->RowFlags &= ~(RF(rfNeedNodeSync) | RF(rfBlobMissing));
    if (FBDataset->CalculatedFieldCount() > 0) Node->RowFlags |= RF(rfNeedCalcFields);
  });
  if (!(NeedCursor || Node->RecordLen() < 1 || Node->OldRecLen() < 0)) return true;
  // A new row is no row of the server: nothing to read. The one the apply of the cache has just
  // inserted is, from its INSERT on, and is read when the write asked for it: the server keeps
  // the arrays (and blobs bound by their contents) under ids of its own, and the row that kept
  // the ids it was posted with named nothing at its next write ("invalid BLOB ID").
  const bool WrittenNewRow = Node == FApplyingNewRow && FBDataset->ProcessingUpdates() &&
                             FBDataset->WasPostSuccessful() > FWritesBeforeNewRow;
  if ((HasRF(Node->RowFlags, rfInserted) || HasRF(Node->RowFlags, rfRetainedInsert)) &&
      Node->OldRecLen() > 0 && !WrittenNewRow) {
    Node->RowFlags &= ~RF(rfNeedServerSync);
    return true;
  }
  if (FParams->BufferLength() == 0 || !FParams->RowBuffer()) {
    if (!FProblemInBindingCursor) {
      FProblemInBindingCursor = true;
      throw EDA_DatasetError(this, E_ProblemInBindingCursor);
    }
    return false;
  }
  // A read that failed while an error handler let the failure pass: no answer that the row is
  // gone (false made the dataset drop it from its buffer, a pending cached change with it). The
  // row stays as it was, still marked stale, so a later read asks the server again; a row with
  // nothing loaded shows no values.
  auto Unread = [&] {
    if (Node->RecordLen() < 1) CF->ClearBuffers(rsNone);
    return true;
  };
  CheckSession(true);
  KillCursor();
  if (!FHavePrepare) GetPrepare();
  // A prepare whose failure was let pass leaves nothing to bind: the key would be copied in
  // front of the parameter buffer.
  if (!FHavePrepare) return Unread();
  if (FBindBufferOffset < 0) GetParamsData();
  for (auto& [P, Src] : FUnboundParams) P->Assign(Src);
  // A detail row is read as a row of the master's current row, under the link, unless the cache
  // holds anything of it: such a row is shown under the master row its own link values name
  // (its cached record), and is kept across the master's moves with the rows of other master
  // rows; the server may hold it under another master row (the user moved it, or the master's
  // key edit carried it along) and it must not be taken for gone. It is read by its key alone.
  // Read by its key and the text's WHERE alone, with no link (as the key read was first built), a
  // row another statement moved to another master row stayed listed under this one.
  if (FAnyMasterParam) SetAnyMasterSwitch(FAnyMasterParam, HoldsAnythingCached(Node));
  const Byte* Key = Node->OldKeyData() ? Node->OldKeyData() : Node->KeyData();
  const Integer KeyLen = L->KeyDataLength();
  MORVELT_ASSERT(FBindBufferOffset >= 0 &&
                 FBindBufferOffset + KeyLen <= static_cast<Integer>(FParams->BufferLength()));
  std::memcpy(FParams->RowBuffer() + FBindBufferOffset, Key, static_cast<std::size_t>(KeyLen));
  // The read starts the server transaction it needs, as any statement's use does; it runs no
  // explicit transaction. Marked explicit instead (StartTransaction), a read-committed
  // transaction, which starts on the server only at its first use, was left not started (the
  // read failed on an invalid transaction handle) and refused a later explicit start as one
  // already running.
  if (!Tr->Started()) Tr->SetStarted(true);
  TDA_Session* S = DA_Session();
  TDA_StatusVector Status{};
  bool Retried = false;
  ISC_STATUS Rc = ExecuteWithRetry(KeepCursor, Tr, Status, Retried);
  if (!KeepCursor) {
    if (Rc == 0 && FQuickFetchAutoClose) {
      TDA_StatusVector CloseStatus{};
      const ISC_STATUS CloseRc =
          S->isc_dsql_free_statement(CloseStatus.data(), &FstHandle, DSQL_close);
      if (CloseRc) {
        // Reported once: later fetches do not try to close again.
        FQuickFetchAutoClose = false;
        S->HandleException(this, CloseRc, CloseStatus, !S->IgnoreSoftExceptions());
      }
    }
  } else {
    if (Rc != 0) {
      // A failed execution has opened nothing to name or fetch from: going on would report a
      // second failure for the same read. Closed first, so a handler that raises leaves no cursor;
      // one that lets it pass gets the row left as it was, not an answer that it is gone.
      KillCursor();
      S->HandleException(this, Rc, Status, true);
      return Unread();
    }
    CheckCursorName();
    Rc = API_OpenCursor(FCursorName, Tr, Status);
    if (Rc == 0) {
      Status.fill(0);
      Rc =
          S->isc_dsql_fetch(Status.data(), &FstHandle, static_cast<unsigned short>(GetSQLDialect()),
                            FBDataset->CursorFetchPSQLDA());
    }
  }
  FActive = true;
  if (Rc != 0 && Rc != DA_FetchNoMoreRows && Rc != DA_isc_stream_eof) {
    KillCursor();
    S->HandleException(this, Rc, Status, true);
    return Unread();  // reached only when an error handler chose not to raise
  }
  FromServer = true;
  ProcessFetchBuffer(Node, Rc == 0, LoadCurRecData);
  if (!(NeedCursor && KeepCursor && CF->RowNode())) KillCursor();
  FQuickFetchGen += Retried ? 2 : 1;
  Found = Rc == 0;
  return Found;
}

// ---- Merging the fetched row --------------------------------------------------------------------------

void TDA_BindingCursor::ProcessFetchBuffer(TDA_Node* Node, bool aRowWasFetched,
                                           bool aWantCurRecord) {
  TDA_Row* CF = FCursorFields.get();
  XSQLDA* FDa = FBDataset->CursorFetchPSQLDA();
  Byte* FBuf = FBDataset->CursorFetchBuffer();
  if (aWantCurRecord) {
    if (!Node->CurRecInfo()) Node->Extra().CurRecInfo = new TDA_CachedRecInfo();
    PutRecord(Node, FDa, aRowWasFetched ? FBuf : nullptr, rbtCurRec);
    TDA_CachedRecInfo* CI = Node->CurRecInfo();
    if (CI->CurRecData && CF->CurBuffer())
      GetRecord(CF->PSQLDA(), CI->CurRecLen, CI->CurRecData, CF->CurBuffer());
    return;
  }
  if (!aRowWasFetched) return;
  bool Check = true;
  if (!Node->RecordData() && !Node->OldRecData()) {
    CF->ClearBuffers(rsUnmodified);
    Check = false;
  }
  for (Integer i = 0; i < FDa->sqld; ++i) MORVELT_ASSERT(TDA_VarRef::At(FDa, i).sqltype() & 1);
  MergeServerRow(Node, FDa, FBuf, CF->PSQLDA(), CF->RowBuffer(), CF->OldBuffer(),
                 CF->BufferLength(), Check, FBDataset->PostSucceeded());
}

void TDA_BindingCursor::MergeServerRow(TDA_Node* Node, XSQLDA* FDa, const Byte* FBuf,
                                       XSQLDA* RowDa, Byte* RowBuf, Byte* OldBuf,
                                       std::size_t Len, bool Check, bool Posted) {
  const bool Posting = FBDataset->PostingOrProcessing();
  TConflictScan S;
  S.Node = Node;
  S.Da = FDa;
  S.RowDa = RowDa;
  const Byte* pF = FBuf;
  const Byte* pR = RowBuf;
  const Byte* pO = OldBuf;
  for (Integer i = 0; i < FDa->sqld; ++i) {
    S.FieldNo = i;
    S.Fetched = pF;
    S.Row = pR;
    S.Old = pO;
    // An old value that names a blob by the id this program's own write handed back is that
    // written blob, which the server's row names by the id it stores it under: the same value,
    // not another writer's change. That id names nothing once the transaction is over, and kept
    // as the old record under a column the user changed since (a change posted after the apply,
    // pending past the commit), the take-back of the change raised "invalid BLOB ID" when the
    // row was shown. A column the user left takes the server's value below anyway.
    if (!Posted && ColNamesTransactionBlob(RowDa, i, pO) && !VarSame(RowDa, i, pR, pO))
      VarCopy(FDa, i, pF, const_cast<Byte*>(pO));
    if (Check)
      CheckForConflict(S, !Posting);
    else
      ClearConflictFlags(S);
    Byte* Row = const_cast<Byte*>(pR);
    Byte* Old = const_cast<Byte*>(pO);
    if (Posted) {
      // The server's value is the conflicting one and the value posted the one it replaced, as a
      // write with RETURNING keeps them: whoever shows "the server made X of Y" reads one order
      // whichever path took the value in (posted first here read them reversed).
      if (S.IsValueChanged)
        Node_SetConflict(FDa, Node, S.RowDa, i, cntReturnedValue, cnsApplied, pF, pR);
      VarCopy(FDa, i, pF, Row);
      VarCopy(FDa, i, pF, Old);
    } else if (HasRF(Node->RowFlags, rfServerIgnore)) {
      const TDA_UpdateMode EM = FBDataset->CachedUpdates()
                                    ? FBDataset->CachedUpdatesUpdateModeEdit()
                                    : FBDataset->UpdateModeEdit();
      if (FBDataset->State() == dssEdit && (EM == umAllWhereAll || EM == umAllCursorPos))
        ResolveHardConflict(S, false);
      else if (S.IsLocalChanged)
        ResolveHardConflict(S, false);
      else
        VarCopy(FDa, i, pF, Row);
      ResolveSoftConflict(S, true);
      VarCopy(FDa, i, pF, Old);
    } else if (!S.IsLocalChanged) {
      VarCopy(FDa, i, pF, Row);
      ResolveSoftConflict(S, true);
      VarCopy(FDa, i, pF, Old);
    }
    VarMove(FDa, i, pF);
    VarMove(S.RowDa, i, pR);
    VarMove(S.RowDa, i, pO);
  }
  if (Posted && !FBDataset->ProcessingUpdates()) {
    Node_PurgeConflict(Node, -1, cntHardValue);
    Node_PurgeConflict(Node, -1, cntSoftValue);
  }
  PutRecord(Node, RowDa, RowBuf, rbtNewRec);
  // An old record equal to the record says nothing: it is dropped, so that a row read again
  // does not count as changed locally. Not so for a row whose cached edit or delete is pending
  // with an old record: that record is what taking the change back goes to. An edit that changed
  // nothing (a value set to the one it had) left them equal, and dropped here, a later change of
  // the row taken back had nothing to go back to: it stayed shown while nothing was pending and
  // the server held the row as before.
  const bool KeptForTakeBack =
      Node->OldRecData() && (HasRF(Node->RowFlags, rfEdited) || HasRF(Node->RowFlags, rfDeleted));
  if (std::memcmp(RowBuf, OldBuf, Len) == 0 && !KeptForTakeBack)
    PutRecord(Node, RowDa, nullptr, rbtOldRec);
  else
    PutRecord(Node, RowDa, OldBuf, rbtOldRec);
}

void TDA_BindingCursor::ClearConflictFlags(TConflictScan& S) {
  S.IsValueChanged = S.IsServerChanged = S.IsLocalChanged = false;
  S.Hard = S.Soft = nullptr;
}

void TDA_BindingCursor::CheckForConflict(TConflictScan& S, bool aNeedNew) {
  if (HasRF(S.Node->RowFlags, rfServerIgnore)) aNeedNew = true;
  S.IsValueChanged = !VarSame(S.Da, S.FieldNo, S.Fetched, S.Row);
  S.IsServerChanged = !VarSame(S.Da, S.FieldNo, S.Fetched, S.Old);
  S.IsLocalChanged = !VarSame(S.Da, S.FieldNo, S.Row, S.Old);
  const bool Hard = S.IsServerChanged && S.IsLocalChanged;
  S.Hard = GetConflict(S, cntHardValue, S.Fetched, aNeedNew && Hard);
  S.Soft = GetConflict(S, cntSoftValue, S.Fetched, aNeedNew && S.IsValueChanged);
}

TDA_ConflictNode* TDA_BindingCursor::GetConflict(TConflictScan& S, TDA_ConflictNodeType aType,
                                                 const Byte* aValue, bool aNeedNew) {
  TDA_NodeExtra* E = S.Node->Ext();
  const bool HasArray = E && !E->ConflictHead.empty();
  if (!HasArray && !aNeedNew) return nullptr;
  TDA_NodeExtra& X = S.Node->Extra();
  if (X.ConflictHead.empty()) X.ConflictHead.assign(static_cast<std::size_t>(S.Da->sqld), nullptr);
  if (S.FieldNo >= static_cast<Integer>(X.ConflictHead.size())) return nullptr;
  TDA_ConflictNode*& Head = X.ConflictHead[static_cast<std::size_t>(S.FieldNo)];
  TDA_ConflictNode* C = Head;
  while (C && C->ConflictType != aType) C = C->Next;
  if (!C && aNeedNew) {
    C = new TDA_ConflictNode();
    C->ConflictType = aType;
    C->ConflictStatus = cnsUnresolved;
    C->Next = Head;
    Head = C;
    FBDataset->NodeList()->FlagThatConflictsExist();
  }
  if (C && aNeedNew) {
    C->ConflictStatus = cnsUnresolved;
    C->ConflictTicks = DA_NowTick();
    VarResetCol(S.Da, S.FieldNo, aValue, C->ConflictDataLen, C->ConflictDataBuf);
  }
  return C;
}

void TDA_BindingCursor::ResolveHardConflict(TConflictScan& S, bool aApply) {
  if (!S.Hard || S.Hard->ConflictStatus != cnsUnresolved) return;
  if (aApply) {
    S.Hard->ConflictStatus = cnsApplied;
    Node_SetConflict(S.Da, S.Node, S.RowDa, S.FieldNo, cntNewValue, cnsIgnored, S.Row, S.Row);
    Node_SetConflict(S.Da, S.Node, S.RowDa, S.FieldNo, cntOldValue, cnsIgnored, S.Old, S.Old);
  } else {
    S.Hard->ConflictStatus = cnsIgnored;
  }
}

void TDA_BindingCursor::ResolveSoftConflict(TConflictScan& S, bool aApply) {
  if (!S.Soft || S.Soft->ConflictStatus != cnsUnresolved) return;
  if (aApply) {
    S.Soft->ConflictStatus = cnsApplied;
    Node_SetConflict(S.Da, S.Node, S.RowDa, S.FieldNo, cntOldValue, cnsIgnored, S.Old, S.Old);
  } else {
    S.Soft->ConflictStatus = cnsIgnored;
  }
}

bool TDA_BindingCursor::GetBlobSide(TDA_Column* AColumn, TDA_BlobSide& Side) {
  if (!TDA_Statement::GetBlobSide(AColumn, Side)) return false;
  // The application gives the events to its dataset; the binding cursor only reads its rows.
  if (!Side.Progress && FBDataset)
    Side.Progress =
        BlobProgressFor(AColumn->Var(), FBDataset->OnBlobCallback(), FBDataset->OnBlobCallback2());
  return true;
}
