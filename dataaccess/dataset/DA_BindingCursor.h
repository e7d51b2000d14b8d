// TDA_BindingCursor: a cursor that belongs to one buffered dataset and reads one row of that
// dataset's result by the row's key values. Every buffered dataset owns two: the fields cursor
// (the current row) and the buffer cursor (the row grids read). Their SQL is the dataset's SQL
// with one condition "key = ?/* BIND_i */" per key column.
//
// A binding cursor borrows the dataset's descriptors until a row really must come from the
// server; then it prepares itself (GetPrepare), points its BIND parameters at one block of the
// parameter buffer (GetParamsData) so that a row node's packed key fills them with one copy,
// fetches the row as a singleton or through a named cursor (QuickFetch), and merges the values
// into the row node, recording conflicts between the server's values and local edits
// (ProcessFetchBuffer).
//
// File: DA_BindingCursor.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "DA_Dataset.h"

class TDA_BDataset;

class TDA_BindingCursor : public TDA_Cursor {
  MORVELT_CLASS(TDA_BindingCursor, TDA_Cursor)
public:
  explicit TDA_BindingCursor(TComponent* AOwner);
  ~TDA_BindingCursor() override;

  TDA_BDataset* BDataset() const { return FBDataset; }
  bool NeedPrepare() const { return FNeedPrepare; }
  void SetNeedPrepare(bool Value) { FNeedPrepare = Value; }
  bool HavePrepare() const { return FHavePrepare; }
  Integer BindBufferOffset() const { return FBindBufferOffset; }
  // Rows fetched from the server: one per fetch, two when the execution had to be retried.
  std::uint64_t QuickFetchGen() const { return FQuickFetchGen; }
  bool QuickFetchAutoClose() const { return FQuickFetchAutoClose; }
  void SetQuickFetchAutoClose(bool Value) { FQuickFetchAutoClose = Value; }

  // Prepares on the server (on first need).
  void GetPrepare();
  // The owner now writes through this cursor's position: a text prepared without FOR UPDATE
  // gets the clause and goes to the server again on its next use. The columns stay as they are.
  void RequireForUpdate();
  // Binds the parameters to the key bytes (once per prepare).
  void GetParamsData();
  // The owner's parameter row was laid out anew (its prepare): the bindings taken of it go, and
  // the next read takes them again (GetParamsData).
  void ForgetParamsData();
  // The new row the apply of the cache is writing (nil when none), and the dataset's count of
  // successful writes before that write: once its INSERT ran, a read fetches the server's row.
  void SetApplyingNewRow(TDA_Node* Node, Integer WritesBefore) {
    FApplyingNewRow = Node;
    FWritesBeforeNewRow = WritesBefore;
  }
  // Loads the row of Node into the cursor's field row; true when the row is available.
  bool QuickFetch(TDA_Node* Node, bool NeedCursor, bool KeepCursor, bool LoadCurRecData);
  // Merges the row just fetched (or its absence) into Node.
  void ProcessFetchBuffer(TDA_Node* Node, bool aRowWasFetched, bool aWantCurRecord);
  // Merges a row the server sent (Da, Fetched) into Node, whose record and old record stand
  // unpacked in Row and Old (laid out by RowDa), and packs both back into the node: a column
  // changed locally keeps its value (a conflict is noted when the server changed it too), the
  // others take the server's, which becomes their old value; Posted: a write just made, the
  // server's values replace both. Check: false for a node with nothing loaded (no comparison).
  // The read by key (ProcessFetchBuffer) and the whole-rows fetch into a node holding a cached
  // edit (TDA_BDataset::AfterFetchCursorRow) both merge through it.
  void MergeServerRow(TDA_Node* Node, XSQLDA* Da, const Byte* Fetched, XSQLDA* RowDa, Byte* Row,
                      Byte* Old, std::size_t Len, bool Check, bool Posted);
  // Throws away the blob contents a node holds from its last read (its blob re-read mark
  // is taken off), so the blob ids its record names now are read again; a blob the user changed
  // in a pending edit stays.
  static void DropReadBlobs(TDA_Node* Node);
  // Takes the owner's WHERE lines (its links', its prepare handler's, its SQL filter's) as its
  // prepare just added them. A row read again by its key must still meet them, or a row another
  // statement took out of the query stays listed with values the query refuses. The cursor's
  // own prepare clears its WHERE lines, so it adds these again each time (SysPrepareSQL); a
  // change marks its SQL for composing again. MasterCondition is the detail's link to its
  // master row with its switch (empty without master links): a row the cache holds anything of
  // is read with the switch on, by its key alone (QuickFetch).
  void KeepOwnerConditions(TDA_Dataset* Src, const String& MasterCondition);
  // The owner's text holds parameters this cursor's text leaves out: Dropped (its FIRST/SKIP,
  // which would skip the one row the key names) stands in the owner's text right after Before.
  // The "?" without a name among them take no part when this cursor's "?" take the owner's
  // names by their order (TakeOwnersUnnamedParams in API_Prepare). Empty texts: none left out.
  void KeepOwnersDroppedParams(const String& Before, const String& Dropped);
  // The owner's text this cursor's text was made from (the owner's prepare compares it with its
  // text of the moment: a prepare again of a changed text builds the cursors' text anew).
  void KeepOwnersSourceText(const String& Text) { FOwnerSourceText = Text; }
  const String& OwnersSourceText() const { return FOwnerSourceText; }

  // ---- Overrides --------------------------------------------------------------------------
  // The questions the rows ask (IDA_RowStatement). The columns of this cursor's field row are
  // the dataset's columns (its current row, or the row its grids read): whatever a column asks
  // about its owner reaches the dataset, as it would on a dataset that keeps its columns itself.
  // The cursor answers for itself only where the answer is about the rows as this cursor
  // describes and reads them, or where the dataset's answer is the same:
  // - preparing and describing (RowStatementPrepared, RowStatementBusy, RowStatementPrepare,
  //   SysDescribeVARList, FieldsRow, CombineDuplicateParams, ParsedParamNames, ExtractParamName,
  //   ExtraServerParamCount, SysFieldNames, GetRelAliasByRelName(s), DMLTableName,
  //   ProcParamDefaultSource, ExecutesProcedureWithDefaults): the rows are this cursor's, built
  //   from its own text, which is the dataset's with one key condition per key column;
  // - the connection (HasConnection, GetSQLDialect, SQLDAVersion, ConnectionCharID,
  //   IsDefaultCharSet, MakeVarIdent, MakeIdent, HasResolveBoolean, ResolveBoolean,
  //   ColumnCodingEntry, ColumnCoding, DefaultNoTrimming, DefaultNoLengthCheck, DefaultNoCase,
  //   DefaultNoTrailing, ConnectionColumnAttributes, FieldEntryDomainName, FieldEntrySQLType,
  //   ColumnSchemaList): the cursor works on the dataset's connection, so both answer alike;
  // - the calculated columns' descriptions (CalculatedFieldCount, DescribeCalculatedVAR,
  //   CalculateAllFields): the cursor's copy of the dataset's list, taken at each prepare (a
  //   change to the dataset's list prepares it again);
  // - blob and array contents (GetBlobNodeData, PutBlobNodeData, GetBlobInfo, LookupArrayBounds,
  //   GetArraySlice, GetBlobSide): read and written through the cursor's own handles in the
  //   dataset's transaction; GetBlobSide adds the dataset's progress events;
  // - the layout lists (FieldsList, LayoutChange): the cursor's copies, kept equal to the
  //   dataset's both ways (a list changed on either side is passed to the other), so a label or
  //   a visibility set through a column lands in the dataset's list;
  // - IsDataset: both are datasets; SysStateChanged: the cursor's own state, which no data
  //   source watches (a column's controls go through ControlsStateChanged below);
  // - the cursor's parameter row (its key parameters and its copies of the dataset's
  //   parameters): internal, so its writes are not the dataset's to validate and its columns
  //   are made without the dataset's column hook.
  // Everything else is the dataset's: the overrides below.
  //
  // Errors of the dataset's columns name the dataset.
  TObject* RowSender() override;
  // The dataset's OnValidateField checks a write into its columns (the dataset as sender).
  void ValidateField(TDA_Row* ARow, TDA_Column* AColumn) override;
  // A write keeps its value aside while the dataset (not the cursor) may still start editing.
  bool IsDatasetNotNeedingPost() override;
  // The dataset's data sources hear that a column's controls changed their read-only answer.
  void ControlsStateChanged() override;
  // A trimming mode set through a column is kept in the dataset's list (its next prepare and its
  // stored form) and shown at once by the same column of the dataset's other cursor.
  void KeepTrimming(TDA_Column* AColumn, const String& Word) override;
  bool DisplayLabelNoUnderscores() override;
  // The dataset's column hook makes its columns; its RetrieveDomainNames decides domain lookups.
  // The hook therefore runs once per column of each row the dataset keeps (its own
  // description, this cursor's field row and the other cursor's), each time with the dataset
  // as sender and the row being made, as the grids' row needs the same kind of column.
  TDA_Column* CreateColumnHook(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V1* V1,
                               XSQLVAR_V2* V2) override;
  String GetDomainName(const String& RelName, const String& SQLName) override;
  bool GetIsBindingCursor() override { return true; }
  void SysHandleUnassignedTransaction(bool RequestStart, TDA_TransactionMode TranMode,
                                      bool MustReturnValidInstance,
                                      TDA_Transaction*& Transaction) override;
  bool GetCalculatingFields() override;
  // The current row's columns are the dataset's: it answers for them.
  bool GetColumnIsReadOnly(TDA_Column* AColumn) override;
  bool GetControlIsReadOnly(TDA_Column* AColumn) override;
  // A column asking for its control (the required-field check) asks the dataset's data links:
  // the cursor has none of its own.
  void ProcessLinkEvent(Integer AEvent, TDA_Column* AColumn) override;
  using TDA_Cursor::ProcessLinkEvent;
  void LoadCurBuffer(TDA_Row* ARow) override;
  // The rows' blobs are compared with the dataset's progress events.
  bool GetBlobSide(TDA_Column* AColumn, TDA_BlobSide& Side) override;
  TDA_ColumnTrimming DefaultTrimming(TDA_Column* AColumn) override;
  void DoCalculateField(TDA_Row* ARow, TDA_Column* AColumn) override;
  TDA_StatementType GetStatementType() override;
  // The buffered dataset's columns live in its binding cursors' rows: the ordering links they
  // look up are the owning dataset's (the cursor's own copy is taken at prepare only).
  TDA_StringProperty* OrderingLinks() override;
  // Their attribute words too: a word the application adds to the dataset's list after the
  // prepare, or one set through a column, is the dataset's at once and survives its next
  // prepare. The cursor's own copy (KeepColumnAttributes, taken at prepare) only tells its
  // layout step whether there are any.
  TDA_StringList* ColumnAttributes() override;
  void KeepColumnAttributes(TStrings* Source) { FColumnAttributes->Assign(Source); }
  bool SysAllocate() override;
  void SysPreparedChanged() override;
  void SysPrepareSQL() override;
  void SysDescribeVARList(TDA_Row* ARow) override;
  ISC_STATUS API_Prepare(const String& Text, isc_stmt_handle* Handle, TDA_StatusVector& Status,
                         TDA_SQLDAHandle& OutDa, TDA_SQLDAHandle& InDa, Integer& OutCount,
                         Integer& InCount) override;
  void FreeServerResources() override;
  void KillCursor() override;

  // The value that marks a statement handle as borrowed (no server statement behind it).
  static isc_stmt_handle FakeHandle();

protected:
  // One column's conflict bookkeeping while a fetched row is merged (ProcessFetchBuffer).
  struct TConflictScan {
    TDA_Node* Node = nullptr;
    Integer FieldNo = 0;
    XSQLDA* Da = nullptr;
    XSQLDA* RowDa = nullptr;
    const Byte* Fetched = nullptr;
    const Byte* Row = nullptr;
    const Byte* Old = nullptr;
    bool IsValueChanged = false, IsServerChanged = false, IsLocalChanged = false;
    TDA_ConflictNode* Hard = nullptr;
    TDA_ConflictNode* Soft = nullptr;
  };
  void CheckForConflict(TConflictScan& S, bool aNeedNew);
  TDA_ConflictNode* GetConflict(TConflictScan& S, TDA_ConflictNodeType aType, const Byte* aValue,
                                bool aNeedNew);
  void ResolveHardConflict(TConflictScan& S, bool aApply);
  void ResolveSoftConflict(TConflictScan& S, bool aApply);
  void ClearConflictFlags(TConflictScan& S);
  // Executes the statement (singleton or named cursor) with the close-and-retry step; the
  // result code of the last execution.
  ISC_STATUS ExecuteWithRetry(bool KeepCursor, TDA_Transaction* Tr, TDA_StatusVector& Status,
                              bool& Retried);

  bool FNeedPrepare = false;
  bool FHavePrepare = false;
  TDA_BDataset* FBDataset = nullptr;
  Integer FBindBufferOffset = -1;
  bool FProblemInBindingCursor = false;
  std::uint64_t FQuickFetchGen = 0;
  bool FQuickFetchAutoClose = true;
  TDA_Node* FApplyingNewRow = nullptr;
  Integer FWritesBeforeNewRow = 0;
  // (parameter column, source column) pairs copied before each fetch.
  std::vector<std::pair<TDA_Column*, TDA_Column*>> FUnboundParams;
  // The owner's WHERE lines, high, medium and low (KeepOwnerConditions).
  std::vector<String> FOwnerWhere[3];
  // The owner's link to its master row, with its switch (KeepOwnerConditions), and the
  // switch's parameter in this cursor's prepared text (GetParamsData; none without the link).
  String FOwnerMasterCondition;
  TDA_Column* FAnyMasterParam = nullptr;
  // The owner's unnamed parameters this cursor's text does not hold: Count of them, from the
  // From-th unnamed one on (KeepOwnersDroppedParams).
  Integer FOwnerDroppedFrom = 0;
  Integer FOwnerDroppedCount = 0;
  // The owner's text this cursor's text was made from (KeepOwnersSourceText).
  String FOwnerSourceText;
};
