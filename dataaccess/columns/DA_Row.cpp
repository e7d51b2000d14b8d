// Rows: rebuilding from the descriptor, buffer layout, clearing, notification and bookmarks.
#include "DA_Row.h"

#include <algorithm>
#include <cstring>

#include "DA_Column.h"
#include "DA_ColumnErrors.h"
#include "DA_ColumnsConsts.h"
#include "DA_NodeRecord.h"
#include "DA_Parse.h"
#include "DA_ParseExIdent.h"
#include "DA_StringList.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "SysUtils.h"

// ---------------------------------------------------------------------------------------------
// Defaults of the statement interface

String IDA_RowStatement::MakeVarIdent(const String& Name) {
  // An empty name comes back unchanged. Below dialect 3 a name is only upper-cased and never
  // quoted. From dialect 3 on, a name that starts with A-Z and holds only A-Z, digits, "_" and "$"
  // stays as it is. Any other name is quoted with inner quotes doubled, e.g. my"col becomes
  // "my""col".
  if (Name.empty()) return Name;
  if (GetSQLDialect() < 3) return AnsiUpperCase(Name);
  bool Plain = Name[0] >= u'A' && Name[0] <= u'Z';
  for (Char c : Name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$'))
      Plain = false;
  if (Plain) return Name;
  return u"\"" + StringReplace(Name, u"\"", u"\"\"", {rfReplaceAll}) + u"\"";
}

String IDA_RowStatement::MakeIdent(const String& Name) {
  return mkIdent(GetSQLDialect(), Name, false);
}

// Compares the name with the character set of the connection's character id.
bool IDA_RowStatement::IsDefaultCharSet(const String& Name) {
  return Name == GetCharSetFromCharID(static_cast<Word>(ConnectionCharID()));
}

// Non-text columns and a missing column get ctNone. The mode is ctNone or ctRight, plus one when
// length checks are on, so each checking variant must follow its plain one in the enum. Example:
// trimming on and checks on gives ctRight + 1.
TDA_ColumnTrimming IDA_RowStatement::DefaultTrimming(TDA_Column* AColumn) {
  if (!AColumn || !AColumn->IsText()) return ctNone;
  Integer Mode = DefaultNoTrimming() ? ctNone : ctRight;
  if (!DefaultNoLengthCheck()) Mode += 1;
  return static_cast<TDA_ColumnTrimming>(Mode);
}

// OldRefStatus is always left empty here. ColName is always assigned.
void IDA_RowStatement::ExtractParamName(const String& Name, String& RelName, String& ColName,
                                        String& OldRefStatus) {
  RelName.clear();
  OldRefStatus.clear();
  // Copy is 1-based, so a dot at position 2 of "T.COL" gives RelName "T" and ColName "COL". A
  // result of 0 or less means no dot, and the whole trimmed name becomes the column.
  const Integer Dot = getLitSafePos(u'.', Name, 1, true, false);
  if (Dot > 0) {
    RelName = Trim(Copy(Name, 1, Dot - 1));
    ColName = Trim(Copy(Name, Dot + 1));
  } else {
    ColName = Trim(Name);
  }
}

// ---------------------------------------------------------------------------------------------

namespace {

// The low bit of sqltype is the nullable flag; masking it off matches both the nullable and the
// non-nullable VARCHAR.
bool IsVarChar(SmallInt SQLType) { return (SQLType & ~1) == SQL_VARYING; }

// Data bytes of a variable in the buffers. A negative length cannot be laid out and is refused.
std::size_t VarDataSize(const TDA_VarRef& V, const String& Name) {
  const Integer Len = V.sqllen();
  if (Len < 0) throw EDA_Error(Format(SDA_InvalidColumnLength, {Len, Name}));
  return static_cast<std::size_t>(Len) + (IsVarChar(V.sqltype()) ? 2u : 0u);
}

}  // namespace

TDA_Row::TDA_Row(IDA_RowStatement* AStatement, TDA_RowType ARowType)
    : FStatement(AStatement),
      FRowType(ARowType),
      FRowState(ARowType == rtParam ? rsUnmodified : rsNone) {
  FRelationList = std::make_unique<TStringList>();
  FRelationList->SetSorted(true);
  // Sorted with duplicates ignored, so each relation name appears once however many columns share
  // it.
  FRelationList->SetDuplicates(dupIgnore);
}

TDA_Row::~TDA_Row() {
  // The destructor reports exceptions instead of letting them leave.
  try {
    FreeBlobRefList(FSysBlobHead);
    FreeVARList();
  } catch (...) {
    ReportSwallowedException(u"TDA_Row destructor");
  }
}

void TDA_Row::FreeVARList() {
  // Blob nodes and the raw-pointer lists go before FColumnList, which owns the columns they point
  // at.
  FreeBlobNodes();
  FArrayList.clear();
  FBlobList.clear();
  FCalcList.clear();
  FColumnList.clear();
  FPSQLDA.reset();
  FRowBuffer.reset();
  FOldBuffer.reset();
  FCurBuffer.reset();
  FOldParamRefList.clear();
  FDupParamRefList.clear();
  FUpdatedColumns.clear();
  FCalcCount = 0;
  FSysColumnCount = 0;
  FColumnCreated = 0;
  FBufferLength = 0;
  lastColumnIndex = -1;
  FBDENamesValid = false;
}

void TDA_Row::SysUpdate(Word n) {
  {
    // A rebuild that fails leaves an empty row, never a half-built one.
    bool Built = false;
    auto Empty = OnScopeExit([&] {
      if (!Built) FreeVARList();
    });
    FreeVARList();
    // Only field rows that are not key rows, and key rows marked whole, get calculated columns.
    if (n > 0 && ((FRowType == rtField && !FIsKeyFields) || (FIsKeyFields && FIsKeyFieldsWhole)))
      FCalcCount = std::max<Integer>(0, FStatement ? FStatement->CalculatedFieldCount() : 0);
    const Integer Total = static_cast<Integer>(n) + FCalcCount;
    // The descriptor count is a 16-bit signed value, so n plus the calculated columns may not pass
    // 0x7FFF.
    if (Total > 0x7FFF) throw EDA_Error(Format(SDA_RowBufferTooLarge, {IntToStr(Total)}));
    const SmallInt Version = FStatement ? FStatement->SQLDAVersion() : SQLDA_VERSION1;
    FPSQLDA = MakeSQLDAHandle(static_cast<SmallInt>(Total), Version);
    // sqld counts only the described variables; the calculated ones take the slots after it, up to
    // Total.
    FPSQLDA->sqld = static_cast<ISC_SHORT>(n);
    // The order matters: describing fills the variables that the duplicate list, blob nodes and
    // columns read. Columns must exist before their sizes are summed, and buffers before pointers
    // are set and cleared.
    if (n > 0) {
      if (FStatement) FStatement->SysDescribeVARList(this);
      if (FRowType == rtParam) PrepDuplicateParamList();
      CreateBlobNodes();
      CreateVARList();
      FBDENamesValid = false;
      AllocateVARList();
      UpdateBufferPointers(0);
      SysClearBuffers();
    }
    Built = true;
  }
  // The state changes after the guard's scope ends, so a state handler that raises no longer
  // empties the built row.
  if (FRowType == rtParam) {
    if (FRowState != rsUnmodified) SetRowState(rsUnmodified);
  } else if (FRowState != rsNone) {
    SetRowState(rsNone);
  }
}

String TDA_Row::OldParamRefStatus(Integer VarNo) const {
  // A variable number out of range has no status and gives an empty text.
  return VarNo >= 0 && static_cast<std::size_t>(VarNo) < FOldParamRefList.size()
             ? FOldParamRefList[static_cast<std::size_t>(VarNo)]
             : String();
}

Integer TDA_Row::DupParamSource(Integer VarNo) const {
  // Gives -1 for an out-of-range number, the same as "not merged".
  return VarNo >= 0 && static_cast<std::size_t>(VarNo) < FDupParamRefList.size()
             ? FDupParamRefList[static_cast<std::size_t>(VarNo)]
             : -1;
}

void TDA_Row::CreateVARList() {
  XSQLDA* P = FPSQLDA.get();
  const bool V1 = P->version == SQLDA_VERSION1;
  for (Integer i = 0; i < P->sqld; ++i) {
    // A merged duplicate gets no column of its own. SetDuplicateBufferPointers later points it at
    // its source's buffer.
    if (FRowType == rtParam && DupParamSource(i) >= 0) continue;  // merged into another
    TDA_Column* C = DoCreateVAR(static_cast<SmallInt>(i), V1 ? SQLDAVarV1(P, i) : nullptr,
                                V1 ? nullptr : SQLDAVarV2(P, i));
    if (FRowType == rtParam) C->SetParamNameOldRefStatus(OldParamRefStatus(i));
  }
  for (Integer k = 0; k < FCalcCount; ++k) {
    // Calculated columns take descriptor slots from sqld on and field numbers -1, -2 and so on.
    // With sqld 3 and two of them, slots 3 and 4 get numbers -1 and -2.
    const Integer VarIndex = P->sqld + k;
    if (FStatement) FStatement->DescribeCalculatedVAR(this, k, VarIndex);
    DoCreateVAR(static_cast<SmallInt>(-(k + 1)), V1 ? SQLDAVarV1(P, VarIndex) : nullptr,
                V1 ? nullptr : SQLDAVarV2(P, VarIndex));
  }
}

void TDA_Row::AllocateVARList() {
  // Sizes add up in size_t: a 16-bit sum would wrap for wide rows and leave the client writing
  // past the buffer.
  std::size_t Len = 0;
  for (const auto& C : FColumnList) {
    // Each column takes a 2-byte indicator plus its data. An INTEGER (sqllen 4) and a VARCHAR(10)
    // need 6 + 14 = 20 bytes.
    Len += VarDataSize(C->Var(), C->FieldName()) + 2;
    if (Len > DA_MaxRowBufferLength)
      throw EDA_Error(Format(SDA_RowBufferTooLarge, {IntToStr(static_cast<UInt64>(Len))}));
  }
  FBufferLength = Len;
  if (Len == 0) return;
  // Buffers must already be freed; FreeVARList runs at the start of every rebuild.
  MORVELT_ASSERT(!FRowBuffer && !FOldBuffer && !FCurBuffer);
  FRowBuffer.reset(new Byte[Len]());
  FOldBuffer.reset(new Byte[Len]());
  // Only field rows get the current buffer here; UpdateBufferPointers in mode 2 creates it later
  // when it is missing.
  if (FRowType == rtField) FCurBuffer.reset(new Byte[Len]());
}

void TDA_Row::UpdateBufferPointers(Integer Mode) {
  if (Mode == 2 && !FCurBuffer && FBufferLength > 0) FCurBuffer.reset(new Byte[FBufferLength]());
  XSQLDA* P = FPSQLDA.get();
  if (!P) return;
  if (P->version != SQLDA_VERSION1 && P->version != SQLDA_VERSION2)
    throw Exception(SDA_InvalidSQLDAversion);
  Byte* OldPos = FOldBuffer.get();
  Byte* NewPos = FRowBuffer.get();
  Byte* CurPos = FCurBuffer.get();
  // Each column learns its place in all three buffers, while the descriptor points only into the
  // chosen one. Without a current buffer CurPos stays null for every column.
  auto Visit = [&](TDA_Column* C) {
    Byte* Chosen = Mode == 1 ? OldPos : Mode == 2 ? CurPos : NewPos;
    const TDA_VarRef V = C->Var();
    C->FOldColumnInd = OldPos;
    C->FNewColumnInd = NewPos;
    C->FCurColumnInd = CurPos;
    V.Set_sqlind(reinterpret_cast<ISC_SHORT*>(Chosen));
    OldPos += 2;
    NewPos += 2;
    if (CurPos) CurPos += 2;
    Chosen = Mode == 1 ? OldPos : Mode == 2 ? CurPos : NewPos;
    C->FOldColumnBuffer = OldPos;
    C->FNewColumnBuffer = NewPos;
    C->FCurColumnBuffer = CurPos;
    V.Set_sqldata(reinterpret_cast<ISC_SCHAR*>(Chosen));
    const std::size_t Size = C->DataSize();
    OldPos += Size;
    NewPos += Size;
    if (CurPos) CurPos += Size;
  };
  if (FBufferLength == 0) return;
  // Columns are laid out by variable number and then the calculated columns. Numbers with no
  // column, i.e. merged duplicates, take no space.
  for (Integer i = 0; i < P->sqld; ++i) {
    TDA_Column* C = nullptr;
    if (GetBySQLNo(i, C)) Visit(C);
  }
  for (TDA_Column* C : FCalcList) Visit(C);
  SetDuplicateBufferPointers();
}

void TDA_Row::SetDuplicateBufferPointers() {
  // A merged variable takes the pointers of the first variable in its source chain that has an
  // indicator. The guard stops a cycle after 0x7FFF steps instead of looping forever.
  for (std::size_t i = 0; i < FDupParamRefList.size(); ++i) {
    Integer Src = FDupParamRefList[i];
    if (Src < 0) continue;
    Integer Guard = 0;
    while (Src >= 0 && !Var(Src).sqlind() && Guard++ < 0x7FFF) Src = DupParamSource(Src);
    if (Src >= 0 && Var(Src).sqlind()) {
      const TDA_VarRef D = Var(static_cast<Integer>(i));
      D.Set_sqldata(Var(Src).sqldata());
      D.Set_sqlind(Var(Src).sqlind());
    }
  }
}

void TDA_Row::SysClearBuffers() {
  // 0 marks the row's copy of the server's current record stale.
  FCurBufferLoadedGen = 0;
  // Key rows are never cleared.
  if (FIsKeyFields || !FRowBuffer) return;
  std::memset(FRowBuffer.get(), 0, FBufferLength);
  XSQLDA* P = FPSQLDA.get();
  // sqln covers the calculated slots too. Every indicator is set to -1 (NULL) through memcpy,
  // since indicators are unaligned.
  for (Integer i = 0; i < P->sqln; ++i) {
    const TDA_VarRef V = Var(i);
    ISC_SHORT* Ind = V.sqlind();
    if (!Ind) throw EDA_Error(Sender(), SDA_UnassignedSQLInd);
    const ISC_SHORT Null = -1;
    std::memcpy(Ind, &Null, sizeof Null);
    // Parameter rows get the nullable bit, so the NULL indicator just written is valid for every
    // parameter.
    if (FRowType == rtParam && !(V.sqltype() & 1))
      V.Set_sqltype(static_cast<ISC_SHORT>(V.sqltype() | 1));
  }
  // All three buffers agree after a clear, so a cleared row shows no change against its old
  // values.
  std::memcpy(FOldBuffer.get(), FRowBuffer.get(), FBufferLength);
  if (FCurBuffer) std::memcpy(FCurBuffer.get(), FRowBuffer.get(), FBufferLength);
}

void TDA_Row::ClearBuffers(TDA_RowState AState) {
  // Parameter rows always end unmodified, whatever state the caller asks for.
  if (FRowType == rtParam) AState = rsUnmodified;
  if (FIsKeyFields) return;
  SysClearBuffers();
  if (!FBlobList.empty() || !FArrayList.empty()) ClearBlobNodes(false);
  // The row-number flag records whether the clear changed the state; the whole-row notification
  // then carries it.
  FIsRowNumChanged = AState != FRowState;
  SetRowState(AState);
  SysAfterModify(nullptr);
}

void TDA_Row::CancelBuffers(bool ClearBlobRefs) {
  if (FIsKeyFields) return;
  // Restores the new values from the old buffer, undoing every edit since the last refresh.
  if (FRowBuffer) std::memcpy(FRowBuffer.get(), FOldBuffer.get(), FBufferLength);
  if (!FBlobList.empty() || !FArrayList.empty()) ClearBlobNodes(ClearBlobRefs);
  FIsRowNumChanged = false;
  SetRowState(rsUnmodified);
  SysAfterModify(nullptr);
}

void TDA_Row::RefreshBuffers(bool NewRecord, bool ClearBlobs, bool NeedCalc) {
  // A new record first has its padding and indicators normalised, so the old copy taken below
  // matches it.
  if (NewRecord) CleanBuffers(true);
  if (ClearBlobs && (!FBlobList.empty() || !FArrayList.empty())) ClearBlobNodes(NewRecord);
  if (!FIsKeyFields) {
    // The current values become the baseline that CancelBuffers returns to.
    if (FRowBuffer) std::memcpy(FOldBuffer.get(), FRowBuffer.get(), FBufferLength);
    FIsRowNumChanged = NewRecord;
  }
  if (FRowState != rsUnmodified) SetRowState(rsUnmodified);
  if (NeedCalc && FCalcCount > 0) CalculateFields();
  SysAfterModify(nullptr);
}

void TDA_Row::CleanBuffers(bool ResetNull) {
  FCurBufferLoadedGen = 0;
  for (const auto& C : FColumnList) {
    if (!C->FNewColumnInd) continue;
    // Non-nullable columns get their indicator reset to 0 (not NULL).
    if (ResetNull && !(C->SQLType() & 1)) TDA_Column::WriteInd(C->FNewColumnInd, 0);
    // A negative sqllen is taken as 0.
    const std::size_t Len = static_cast<std::size_t>(std::max<SmallInt>(C->SQLLen(), 0));
    Byte* Data = C->FNewColumnBuffer;
    const bool Null = C->IsNull();
    // A VARCHAR keeps its length, clamped to sqllen, and the bytes after it are filled with the
    // pad character. A NULL one gets length 0. Example: VARCHAR(5) holding "ab" keeps length 2 and
    // gets 3 pad bytes.
    if (IsVarChar(C->SQLType())) {
      Word Count = 0;
      if (!Null) std::memcpy(&Count, Data, 2);
      if (Count > Len) Count = static_cast<Word>(Len);
      if (Null) std::memset(Data, 0, 2);
      std::memset(Data + 2 + Count, C->FPadChar, Len - Count);
    } else if (Null) {
      std::memset(Data, C->FPadChar, Len);
    }
  }
}

void TDA_Row::ClearBlobNodes(bool FreeRefs) {
  // Field and key rows forget the contents; a parameter row keeps them (they are written again
  // at the next execution) and forgets only the ids they were written under.
  for (TDA_BlobNode* B : FBlobNodeList) {
    if (FRowType == rtParam)
      B->BlobID = ISC_QUAD{};
    else
      ClearBlobNodeData(B);
  }
  if (FreeRefs) {
    // The row's own chain is freed when no node is shown; otherwise the node's chain is freed, if
    // it has one.
    if (!FRowNode)
      FreeBlobRefList(FSysBlobHead);
    else if (FRowNode->BlobHeadOrNil())
      FreeBlobRefList(FRowNode->BlobHead());
  }
}

void TDA_Row::SetRowState(TDA_RowState Value) {
  // The event fires only on a real change.
  if (Value == FRowState) return;
  FRowState = Value;
  if (FOnRowStateChanged) FOnRowStateChanged(this);
}

void TDA_Row::SysAfterColumnModify(TDA_Column* AColumn) {
  FIsRowNumChanged = false;
  // Writes made while calculating fields leave the row state alone.
  if (!FCalculatingFields) SetRowState(rsModified);
  SysAfterModify(AColumn);
}

void TDA_Row::SysAfterModify(TDA_Column* AColumn) {
  // Outside BeginUpdate the change is announced at once. A parameter row is then put back to
  // unmodified.
  if (FUpdatingCounter == 0) {
    DoAfterModify(AColumn);
    if (FRowType == rtParam) SetRowState(rsUnmodified);
    return;
  }
  // Inside an update, a null column means the whole row changed. Each column is recorded once
  // however often it changes.
  if (!AColumn) {
    FUpdatedWholeRow = true;
    if (FIsRowNumChanged) FIsUpdatedRowNumChanged = true;
  } else if (std::find(FUpdatedColumns.begin(), FUpdatedColumns.end(), AColumn) ==
             FUpdatedColumns.end()) {
    FUpdatedColumns.push_back(AColumn);
  }
}

void TDA_Row::EndUpdate(bool SingleEventOnly) {
  // Unmatched EndUpdate calls are ignored; only the outermost one applies the collected changes.
  if (FUpdatingCounter <= 0) return;
  if (--FUpdatingCounter == 0) SysApplyUpdates(SingleEventOnly);
}

void TDA_Row::SysApplyUpdates(bool SingleEventOnly) {
  // The collection is emptied whatever a handler does.
  auto Reset = OnScopeExit([this] {
    FUpdatedColumns.clear();
    FUpdatedWholeRow = false;
    if (FRowType == rtParam) SetRowState(rsUnmodified);
  });
  // A whole-row change, or more than one column when a single event is asked for, becomes one
  // event with a null column.
  if (FUpdatedWholeRow || (SingleEventOnly && FUpdatedColumns.size() > 1)) {
    if (FUpdatedWholeRow && !FIsRowNumChanged) FIsRowNumChanged = FIsUpdatedRowNumChanged;
    FIsUpdatedRowNumChanged = false;
    DoAfterModify(nullptr);
    FIsRowNumChanged = false;
    return;
  }
  // Handlers get a copy to iterate, so one that changes the collection cannot invalidate the loop.
  const std::vector<TDA_Column*> Columns = FUpdatedColumns;
  for (TDA_Column* C : Columns) DoAfterModify(C);
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

String TDA_Row::RowData() const {
  // No buffer, or a non-key row in state rsNone, gives empty text. Otherwise each byte gives two
  // hex digits, so a 20-byte buffer gives 40 characters.
  if (!FRowBuffer || (!FIsKeyFields && FRowState == rsNone)) return String();
  return BinaryToHexText(FRowBuffer.get(), static_cast<Integer>(FBufferLength));
}

String TDA_Row::OldRowData() const {
  if (!FOldBuffer || (!FIsKeyFields && FRowState == rsNone)) return String();
  return BinaryToHexText(FOldBuffer.get(), static_cast<Integer>(FBufferLength));
}

// The current buffer as the server now has the row: read through GetCurBuffer, so a stale or
// never-read buffer is loaded first. GetCurBuffer refuses a row with no node to load from (and a
// row that is not a field row); such a row has nothing to reload, so its buffer is taken as it
// stands rather than failing a bookmark.
Byte* TDA_Row::CurBufferForData() {
  if (FRowType == rtField && FRowNode) return GetCurBuffer();
  return FCurBuffer.get();
}

String TDA_Row::CurRowData() {
  if (!FCurBuffer || (!FIsKeyFields && FRowState == rsNone)) return String();
  // Returns empty when there is no current buffer, so CurBufferForData is reached only when one
  // exists.
  return BinaryToHexText(CurBufferForData(), static_cast<Integer>(FBufferLength));
}

void TDA_Row::DecodeHex(const String& Value, Byte* Buffer, const Char* Where) {
  // Exactly two digits per byte; anything else leaves the buffer as it was.
  if (!Buffer || Value.size() != FBufferLength * 2)
    throw EDA_StatementError(Sender(), String(SDA_InvalidBookmarkString) + Where);
  // Decoding goes into a temporary buffer, so a bad digit leaves the target as it was. Any
  // conversion error becomes the same statement error, tagged with where it came from.
  try {
    std::unique_ptr<Byte[]> Tmp(new Byte[FBufferLength]);
    HexTextToBinary(Value, Tmp.get(), static_cast<Integer>(FBufferLength));
    std::memcpy(Buffer, Tmp.get(), FBufferLength);
  } catch (const Exception&) {
    throw EDA_StatementError(Sender(), String(SDA_InvalidBookmarkString) + Where);
  }
}

void TDA_Row::SetRowData(const String& Value) {
  // Empty text clears the row and is never decoded.
  if (Value.empty()) {
    // A key row is left as it is: clearing never touches a key row (its bytes are a position
    // the dataset and its partner row rely on), and its state is not rsNone to begin with.
    ClearBuffers(FIsKeyFields ? rsUnmodified : rsNone);
    return;
  }
  DecodeHex(Value, FRowBuffer.get(), SDA_InSetRowData);
}

void TDA_Row::SetOldRowData(const String& Value) {
  // A key row given empty text goes to DecodeHex, which raises because the length cannot match a
  // non-null buffer.
  if (!Value.empty() || FIsKeyFields) {
    DecodeHex(Value, FOldBuffer.get(), SDA_InSetOldRowData);
    return;
  }
  ClearBuffers(rsNone);
}

void TDA_Row::SetCurRowData(const String& Value) {
  // Without a current buffer the text is ignored.
  if (FCurBuffer) DecodeHex(Value, CurBufferForData(), SDA_InSetCurRowData);
}

// ---------------------------------------------------------------------------------------------

TDA_Column* TDA_Row::Columns(Integer Index) {
  // Preparing rebuilds the row, so the index applies to the list as it stands after any prepare.
  PrepareIfNeeded();
  return ColumnAt(Index);
}

void TDA_Row::PrepareIfNeeded() {
  if (FStatement && !FStatement->RowStatementPrepared() && !FStatement->RowStatementBusy())
    FStatement->RowStatementPrepare();
}

Integer TDA_Row::IndexOfColumn(const TDA_Column* AColumn) const {
  for (std::size_t i = 0; i < FColumnList.size(); ++i)
    if (FColumnList[i].get() == AColumn) return static_cast<Integer>(i);
  return -1;
}

void TDA_Row::MoveColumn(Integer CurIndex, Integer NewIndex) {
  // The same index, or either one out of range, does nothing.
  if (CurIndex == NewIndex || CurIndex < 0 || NewIndex < 0 || CurIndex >= ColumnCount() ||
      NewIndex >= ColumnCount())
    return;
  auto C = std::move(FColumnList[static_cast<std::size_t>(CurIndex)]);
  FColumnList.erase(FColumnList.begin() + CurIndex);
  // The insert comes after the erase, so moving A,B,C from 0 to 2 gives B,C,A.
  FColumnList.insert(FColumnList.begin() + NewIndex, std::move(C));
  // The cached lookup position refers to list positions, which have just shifted.
  lastColumnIndex = -1;
}

String TDA_Row::RelationNames(Integer i) const {
  return FRelationList && i >= 0 && i < FRelationList->Count() ? FRelationList->Strings(i)
                                                               : String();
}

void TDA_Row::CalculateFields() {
  // A re-entrant call returns at once, as does a row with no statement.
  if (FCalculatingFields || !FStatement) return;
  TRestore<bool> Calc(FCalculatingFields, true);
  // Either one call with a null column covers all calculated fields, or one call is made per
  // calculated column.
  if (FStatement->CalculateAllFields()) {
    FStatement->DoCalculateField(this, nullptr);
  } else {
    for (TDA_Column* C : FCalcList) FStatement->DoCalculateField(this, C);
  }
}
