// TDA_Row: one descriptor area of a statement together with the memory that holds its values
// (the input parameters, the output fields of a cursor, or a buffered dataset's key columns).
//
// Storage. A row keeps its values in packed buffers in the client's record layout: for each
// column a 16-bit null indicator (negative = NULL) followed by its data bytes (sqllen bytes; a
// VARCHAR has its 16-bit length first), no gaps, descriptor columns by variable number, then
// the calculated ones. The new, old and (for field rows) current buffer share that layout and
// the descriptor's sqldata/sqlind point into one of them, so the client library fetches into
// and reads from the row's memory directly. Nothing is decoded here: columns decode bytes only
// when they are read. Indicators and data are unaligned; read and write them with memcpy.
//
// A statement owns its rows (parameter and field rows, and a key row) and hands each the
// statement interface; the row owns its descriptor area, its columns and its buffers. Every
// prepare rebuilds the row from scratch (SysUpdate), so column pointers do not survive it.
#pragma once

#include <memory>
#include <vector>

#include "Classes.h"
#include "DA_RowStatement.h"
#include "DA_SQLDAHandle.h"
#include "Events.h"
#include "Variants.h"

class TDA_Column;
struct TDA_Node;
struct TDA_BlobNode;

using TDA_RowModifyEvent = TEvent<void(TDA_Row* Sender, TDA_Column* AColumn)>;
using TDA_RowEvent = TEvent<void(TDA_Row* Sender)>;

class TDA_Row : public TObject {
  MORVELT_CLASS(TDA_Row, TObject)
public:
  TDA_Row(IDA_RowStatement* AStatement, TDA_RowType ARowType);
  ~TDA_Row() override;

  IDA_RowStatement* Statement() const { return FStatement; }
  TObject* Sender() const { return FStatement ? FStatement->RowSender() : nullptr; }
  TDA_RowType RowType() const { return FRowType; }

  // Descriptor and rebuilding.
  XSQLDA* PSQLDA() const { return FPSQLDA.get(); }
  TDA_VarRef Var(Integer Index) const { return TDA_VarRef::At(FPSQLDA.get(), Index); }
  void SysUpdate(Word n);
  void SysPrepareFailed() { SysUpdate(0); }
  void FreeVARList();

  // Columns in list order (which need not be variable order).
  TDA_Column* Columns(Integer Index);  // prepares the statement first when needed
  TDA_Column* ColumnAt(Integer Index) const {
    return Index >= 0 && Index < ColumnCount() ? FColumnList[static_cast<std::size_t>(Index)].get()
                                               : nullptr;
  }
  Integer ColumnCount() const { return static_cast<Integer>(FColumnList.size()); }
  Integer SysColumnCount() const { return FSysColumnCount; }
  Integer BlobCount() const { return static_cast<Integer>(FBlobList.size()); }
  Integer ArrayCount() const { return static_cast<Integer>(FArrayList.size()); }
  Integer CalcCount() const { return FCalcCount; }
  const std::vector<TDA_Column*>& BlobList() const { return FBlobList; }
  const std::vector<TDA_Column*>& ArrayList() const { return FArrayList; }
  const std::vector<TDA_Column*>& CalcList() const { return FCalcList; }
  // Moves a column within the list (display order).
  void MoveColumn(Integer CurIndex, Integer NewIndex);
  Integer IndexOfColumn(const TDA_Column* AColumn) const;

  // Buffers.
  std::size_t BufferLength() const { return FBufferLength; }
  Byte* RowBuffer() const { return FRowBuffer.get(); }
  Byte* OldBuffer() const { return FOldBuffer.get(); }
  Byte* CurBuffer() const { return FCurBuffer.get(); }
  // The current buffer; raises when the row has none.
  Byte* GetCurBuffer();
  // Points the descriptor at the old (1), current (2) or new (other) buffer and refreshes every
  // column's buffer positions.
  void UpdateBufferPointers(Integer Mode);
  void SysClearBuffers();
  void ClearBuffers(TDA_RowState AState);
  void CancelBuffers(bool ClearBlobRefs);
  void RefreshBuffers(bool NewRecord, bool ClearBlobs, bool NeedCalc);
  void CleanBuffers(bool ResetNull);
  void ClearBlobNodes(bool FreeRefs);

  // Row nodes of a buffered dataset (DA_RowNode.cpp): the row shows one node at a time.
  TDA_Node* RowNode() const { return FRowNode; }
  void SetRowNode(TDA_Node* Value);
  void LoadFromNode(bool Notify, bool LoadBlobs);
  void StoreBlobsToNode();
  Cardinal GetCurBufferLoadedTickCount() const;
  // 0 marks the row's copy of the server's current record stale.
  void SetCurBufferLoadedGen(Integer Value) { FCurBufferLoadedGen = Value; }
  // The blob-reference chain: the node's, else the row's own.
  TDA_BlobNode** GetPBlobHead();
  void LoadBlobsFromNode();
  void TrimBlobsFromList();
  // Blob and array contents around execution (DA_RowNode.cpp). The row owns one blob node per
  // BLOB or ARRAY variable, holding the contents of the value now in the row; nil for any
  // other variable number.
  TDA_BlobNode* GetBlobNode(Integer VarNo) const;
  Integer TempBlobIDCount() const { return FTempBlobIDCount; }
  void PostBlobBuffers(bool SearchRefs);
  void AfterPostBuffers(bool KeepRefs);
  void CancelBlobBuffers();
  void TrimBlobNodeCache();

  // State and change notification.
  TDA_RowState RowState() const { return FRowState; }
  void SetRowState(TDA_RowState Value);
  void SysBeforeColumnModify(TDA_Column* AColumn) { SysBeforeModify(AColumn); }
  void SysAfterColumnModify(TDA_Column* AColumn);
  void SysBeforeModify(TDA_Column* AColumn) { DoBeforeModify(AColumn); }
  void SysAfterModify(TDA_Column* AColumn);
  void DoBeforeModify(TDA_Column* AColumn) {
    if (FBeforeModify) FBeforeModify(this, AColumn);
  }
  void DoAfterModify(TDA_Column* AColumn) {
    if (FAfterModify) FAfterModify(this, AColumn);
  }
  void BeginUpdate() { ++FUpdatingCounter; }
  void EndUpdate(bool SingleEventOnly = false);
  Integer UpdatedColumnCount() const { return static_cast<Integer>(FUpdatedColumns.size()); }
  TDA_Column* UpdatedColumns(Integer i) const {
    return FUpdatedColumns[static_cast<std::size_t>(i)];
  }
  bool UpdatedWholeRow() const { return FUpdatedWholeRow; }
  bool IsRowNumChanged() const { return FIsRowNumChanged; }
  Integer StrictModifyOnlyLevel() const { return FStrictModifyOnlyLevel; }
  void IncStrictModifyOnly() { ++FStrictModifyOnlyLevel; }
  void DecStrictModifyOnly() { --FStrictModifyOnlyLevel; }

  MORVELT_EVENT(TDA_RowModifyEvent, BeforeModify)
  MORVELT_EVENT(TDA_RowModifyEvent, AfterModify)
  MORVELT_EVENT(TDA_RowEvent, OnRowStateChanged)

  // Role flags set by the owning statement or dataset.
  bool IsKeyFields() const { return FIsKeyFields; }
  void SetIsKeyFields(bool Value) { FIsKeyFields = Value; }
  bool IsKeyFieldsWhole() const { return FIsKeyFieldsWhole; }
  void SetIsKeyFieldsWhole(bool Value) { FIsKeyFieldsWhole = Value; }
  bool IsBufferFields() const { return FIsBufferFields; }
  void SetIsBufferFields(bool Value) { FIsBufferFields = Value; }
  bool CalculatingFields() const { return FCalculatingFields; }
  // Marks writes as calculations (no row state change), e.g. while descriptions are looked up.
  void SetCalculatingFields(bool Value) { FCalculatingFields = Value; }
  String CursorName() const { return FCursorName; }
  void SetCursorName(const String& Value) { FCursorName = Value; }

  // The buffers as upper-case hex text (bookmarks).
  String RowData() const;
  void SetRowData(const String& Value);
  String OldRowData() const;
  void SetOldRowData(const String& Value);
  String CurRowData();
  void SetCurRowData(const String& Value);

  void CalculateFields();

  // Values by a name, a list of names (",", ";" or line breaks) or "*".
  Variant GetColumnValue(const String& Names);
  void SetColumnValue(const String& Names, const Variant& Value);
  Variant GetColumnOldValue(const String& Names);
  String GetColumnStrValues(const String& Names);
  void GetColumnList(std::vector<TDA_Column*>& List, const String& Names);

  // Relations of a field row's columns (aliases when they have them).
  Integer RelationCount() const { return FRelationList ? FRelationList->Count() : 0; }
  String RelationNames(Integer i) const;
  // An unprepared or failed statement has no relations; the next prepare fills the list again.
  void ClearRelationList() {
    if (FRelationList) FRelationList->Clear();
  }

  // Lookup (DA_RowLookup.cpp).
  bool GetBySQLNo(Integer n, TDA_Column*& AColumn) const;
  TDA_Column* BySQLNo(Integer n) const;
  bool GetByName(const String& AName, TDA_Column*& AColumn);
  TDA_Column* ByName(const String& AName);
  TDA_Column* ParamByName(const String& AName) { return ByName(AName); }
  bool GetColMatchingIdent(TDA_Column* ACol, TDA_Column*& AColumn);
  void NameParams();
  void FillRelAliasInfo();
  void NameVARListForBDE();
  bool BDENamesValid() const { return FBDENamesValid; }
  Integer LastColumnIndex() const { return lastColumnIndex; }

  // Column creation (DA_RowLookup.cpp).
  TDA_Column* DoCreateVAR(SmallInt AFieldNo, XSQLVAR_V1* V1, XSQLVAR_V2* V2);
  static TDA_Column* DefaultColumnCreation(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V1* V1,
                                           XSQLVAR_V2* V2);

  // Parameter rows: old-value references and merged duplicates, by variable number.
  String OldParamRefStatus(Integer VarNo) const;
  Integer DupParamSource(Integer VarNo) const;

private:
  friend class TDA_Column;
  void AllocateVARList();
  void CreateVARList();
  void PrepDuplicateParamList();
  bool AreParamsDuplicate(Integer a, Integer b);
  void SetDuplicateBufferPointers();
  void SysApplyUpdates(bool SingleEventOnly);
  bool InternalGetByName(const String& AName, TDA_Column*& AColumn);
  void DecodeHex(const String& Value, Byte* Buffer, const Char* Where);
  Byte* CurBufferForData();
  bool IsNameList(const String& Names) const;
  void PrepareIfNeeded();
  // The row's own blob nodes (DA_RowNode.cpp), made after describing, before the columns.
  void CreateBlobNodes();
  void FreeBlobNodes();
  bool DoesBlobBuffers() const;
  TDA_BlobNode* BlobRefHead() const;  // the blob-reference chain, read only

  Integer lastColumnIndex = -1;
  IDA_RowStatement* FStatement;
  TDA_RowType FRowType;
  std::vector<TDA_Column*> FArrayList, FBlobList, FCalcList;
  Integer FCalcCount = 0;
  Integer FSysColumnCount = 0;
  Integer FColumnCreated = 0;  // columns created during the current rebuild
  std::vector<std::unique_ptr<TDA_Column>> FColumnList;
  TDA_SQLDAHandle FPSQLDA;
  TDA_RowState FRowState;
  String FCursorName;
  std::vector<TDA_Column*> FUpdatedColumns;
  bool FUpdatedWholeRow = false;
  SmallInt FUpdatingCounter = 0;
  bool FIsKeyFields = false, FIsKeyFieldsWhole = false, FIsBufferFields = false;
  bool FCalculatingFields = false;
  bool FIsRowNumChanged = false, FIsUpdatedRowNumChanged = false;
  bool FBDENamesValid = false;
  std::size_t FBufferLength = 0;
  std::unique_ptr<Byte[]> FRowBuffer, FOldBuffer, FCurBuffer;
  Integer FCurBufferLoadedGen = 0;
  TDA_Node* FRowNode = nullptr;  // not owned
  TDA_BlobNode* FSysBlobHead = nullptr;
  std::vector<TDA_BlobNode*> FBlobNodeList;  // owned
  std::vector<Integer> FBlobFieldMap;        // per variable: index into FBlobNodeList or -1
  Integer FTempBlobIDCount = 0;
  // Parameter rows: per variable number, the old-reference status of its name, and the variable
  // whose descriptor a merged duplicate took (-1 = none).
  std::vector<String> FOldParamRefList;
  std::vector<Integer> FDupParamRefList;
  std::unique_ptr<TStringList> FRelationList;
  TDA_RowModifyEvent FBeforeModify, FAfterModify;
  TDA_RowEvent FOnRowStateChanged;
  Integer FStrictModifyOnlyLevel = 0;
};
