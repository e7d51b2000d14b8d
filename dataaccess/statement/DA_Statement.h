// The DSQL statement: one SQL text, the server statement handle, the input and output
// descriptors and the parameter and field rows built from them. Prepare turns the text into a
// prepared server statement (the text list gives the server text and the parameter names);
// execution picks the transaction mode and the client call from the statement type; a select
// either comes back as a singleton into the field row or opens a cursor that Fetch reads.
//
// Rows reach the statement through IDA_RowStatement; the connection reaches it through
// IDA_ConnectionStatement (it registers while it holds a handle of that connection).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DA_BlobStream.h"
#include "DA_BlobTransfer.h"
#include "DA_Column.h"
#include "DA_ParseTokens.h"
#include "DA_Row.h"
#include "DA_SQLStringList.h"
#include "DA_TranComponent.h"

class TDA_Statement;
class TDA_StatementLink;
enum TDA_StatementEventType : int;

// The statement kinds as the server reports them (the client's statement-type info values).
enum TDA_StatementType {
  stUnknown,
  stSelect,
  stInsert,
  stUpdate,
  stDelete,
  stDDL,
  stGetSegment,
  stPutSegment,
  stExecProcedure,
  stStartTrans,
  stCommit,
  stRollback,
  stSelectForUpdate,
  stSetGenerator,
  stSavePoint
};

// The statement's own SQL text list: asks its statement for the parameter character, the
// parameter order, whether the server runs EXECUTE BLOCK, parameter and field types, macros
// and the refinement of the select list's field names.
class TDA_SQLStrings : public TDA_SQLStringList {
  MORVELT_CLASS(TDA_SQLStrings, TDA_SQLStringList)
public:
  // The statement's own text hears of a join-link change before it is made (it unprepares).
  explicit TDA_SQLStrings(TDA_Statement* AStatement);
  TDA_Statement* Statement() const { return FStatement; }

  // A list of another statement brings that statement's layout lists, handlers and saved
  // parameter values; plain strings clear the layout lists.
  void Assign(TPersistent* Source) override;
  // Assign, then (dataset to dataset) the search conditions of the source's WHERE clause.
  void AssignWithSearch(TPersistent* Source);
  void IncCurVersion(bool aInvalidateSQL) override;
  Char GetParamChar() override;
  bool GetOldParameterOrder() override;
  bool GetExecBlockSupported() override;
  bool GetParamInfo(const String& ParamName, String& Info) override;
  bool GetFieldInfo(const String& FieldName, String& Info) override;
  bool GetFieldInfo(Integer FieldIndex, String& Info) override;
  void DoMacroSubstitute(const String& SQL, String& Result) override;
  // Splits "item AS alias" and "item alias" entries and expands "*" and "q.*" into the columns
  // of the relation, when the statement knows them.
  void SysFieldNamesRefine(TDA_StringList* Fields, TDA_StringList* Aliases) override;

  bool ContainsWildcardColList() const { return FContainsWildcardColList; }
  Integer ProjectedFieldCount() const { return FProjectedFieldCount; }

private:
  TDA_Statement* FStatement;
  bool FContainsWildcardColList = false;
  Integer FProjectedFieldCount = 0;
};

using TDA_MacroSubstituteEvent =
    TEvent<void(TObject* Sender, const String& MacroName, String& MacroValue, bool& Handled)>;

// A per-process cursor name: "C" and a counter, never longer than the server's 31 characters.
String DA_NextCursorName();

class TDA_Statement : public TDA_TranComponent,
                      public IDA_RowStatement,
                      public IDA_ConnectionStatement {
  MORVELT_CLASS_PROPS(TDA_Statement, TDA_TranComponent)
public:
  explicit TDA_Statement(TComponent* AOwner);
  ~TDA_Statement() override;

  // ---- Text -------------------------------------------------------------------------------
  // The list in use: the refined list while refining, the server list while preparing, else
  // the list the user edits.
  TDA_SQLStrings* SQL() { return GetSQL(); }
  virtual TDA_SQLStrings* GetSQL();
  virtual void SetSQL(TStrings* Value);
  void SetSQLText(const String& Value);
  // The parsed server text of the server list, of the refined list (else the server list) and
  // of the list sent at the last prepare.
  String GetServerSQL();
  String GetRefinedSQL();
  String GetPreparedSQL();
  void SetPreparedSQL(const String& Value);
  bool GetSQLIsRefined() const { return FRefinedSQL != nullptr; }
  // The client form of the prepared text (an invalidated preparation is renewed first).
  void GetClientSQL(String& Text);
  TStrings* GetSysParamNames();
  virtual TStrings* GetSysFieldNames();
  TStrings* GetSysTableNames();
  // Macro delimiters; an empty own value takes the connection's.
  String MacroBegin();
  void SetMacroBegin(const String& Value);
  String MacroEnd();
  void SetMacroEnd(const String& Value);
  bool StoreMacroBegin();
  bool StoreMacroEnd();
  bool AlwaysCallMacroSubstitute() const { return FAlwaysCallMacroSubstitute; }
  void SetAlwaysCallMacroSubstitute(bool V) { FAlwaysCallMacroSubstitute = V; }
  MORVELT_EVENT(TDA_MacroSubstituteEvent, OnMacroSubstitute)
  virtual void DoMacroSubstitute(const String& Text, bool IgnoreQuotedText, String& Result);
  virtual void SysSubstituteMacros(const String& MacroName, String& Text);
  MORVELT_EVENT(TNotifyEvent, OnPrepareSQL)
  MORVELT_EVENT(TNotifyEvent, OnInvalidateSQL)
  // The text pass of a prepare: macros, the prepare-SQL hooks, refinement (datasets).
  virtual void SysPrepareSQL();
  virtual bool SysNeedToRefineSQL() { return false; }
  virtual void SysInitRawSQL() {}
  virtual void SysRefineSQL() {}
  virtual void SysFinishRawSQL() {}
  // The text list a prepare parses and sends: the server list after macros, the prepare-SQL
  // hooks and refinement (a dataset composes its own from the SQL).
  virtual TDA_SQLStrings* SysGetRawSQL();
  // May veto the unprepare that a change of the text (or of the calculated fields) causes.
  virtual void SysSQLChange(TStrings* Changed, bool& Unprepare) {
    (void)Changed;
    (void)Unprepare;
  }
  // The columns of a table or view in column order, for the expansion of "*" in a select list;
  // false when unknown. Answered from the connection's schema knowledge.
  virtual bool SysGetRelationColumns(const String& Relation, TStrings* Columns);
  // Called by the text list's Assign after the text was copied from another statement's list
  // (Source set) or from plain strings (Source nil); datasets copy their own settings here.
  virtual void SysSQLAssigned(TDA_SQLStrings* Source, bool WithSearch) {
    (void)Source;
    (void)WithSearch;
  }
  // SQL history.
  bool KeepSQLHistory() const { return FKeepSQLHistory; }
  void SetKeepSQLHistory(bool V) { FKeepSQLHistory = V; }
  Integer SQLHistoryRef() const { return FSQLHistoryRef; }
  void SetSQLHistoryRef(Integer Value);
  TDA_StringList* SQLHistory() const { return FSQLHistory.get(); }
  bool AddSQLHistory(TStrings* Strings, Integer Position);
  void ClearSQLHistory();
  void RemoveSQLHistory(Integer Position);
  // Relations and their aliases.
  String KeyRelation() const { return FKeyRelation; }
  void SetKeyRelation(const String& Value);
  virtual String GetSysKeyRelation();
  void RetrieveRelAliasList();
  void RetrieveRelAliasListFB2();
  TDA_StringList* RelAliasList() const { return FRelAliasList.get(); }
  String GetRelNameByRelAlias(const String& Alias) override;
  String GetRelAliasByRelName(const String& RelName) override;
  void GetRelAliasesByRelName(const String& RelName, TStrings* Aliases) override;
  String GetFirstRelAlias() override;
  void GetRelAliases(TStrings* Aliases) override;
  // Parameter values across preparations.
  TDA_StringProperty* ParamValueLinks() const { return FParamValueLinks.get(); }
  TDA_StringProperty* OldParamValueLinks() const { return FOldParamValueLinks.get(); }
  virtual void SysStoreParamValueLinks();
  virtual void SysRestoreParamValueLinks();
  // Client-side columns and the column attribute words.
  TDA_StringProperty* CalculatedFields() const { return FCalculatedFields.get(); }
  TDA_StringList* ColumnAttributes() override { return FColumnAttributes.get(); }
  TDA_StringList* ConnectionColumnAttributes() override;
  // Client-side columns: the field row's calculation inside its update bracket, and the
  // OnCalculateField handler for one column (only while prepared).
  void CalculateFields();
  void DoCalculateField(TDA_Row* ARow, TDA_Column* AColumn) override;
  // Whether the field row is computing its client-side columns right now.
  bool GetCalculatingFields() override;
  // The field row's client-side columns: one per CalculatedFields line ("NAME=TYPE ..."),
  // described with the statement's dialect and the connection's character set.
  Integer CalculatedFieldCount() override { return FCalculatedFields->Count(); }
  void DescribeCalculatedVAR(TDA_Row* ARow, Integer K, Integer VarIndex) override;
  // All calculated columns in one OnCalculateField call (column nil) instead of one per column.
  bool CalculateAllFields() override { return FCalculateAllFields; }
  void SetCalculateAllFields(bool V) { FCalculateAllFields = V; }
  bool DefaultNoTrimming() override;
  // The connection's column defaults and handlers, answered for this statement's columns.
  bool IsDefaultCharSet(const String& Name) override;
  bool DefaultNoCase() override;
  bool DefaultNoTrailing() override;
  bool HasResolveBoolean() override;
  bool ResolveBoolean(TDA_Column* AColumn, const String& Text, bool& Value) override;
  String ColumnCodingEntry(const String& Link, bool& Found) override;
  bool ColumnCoding(TDA_Column* AColumn, const String& Name, const String& Key, Integer Direction,
                    RawByteString& Bytes) override;
  // Labels taken from field names show their underscores as blanks (default on).
  bool DisplayLabelNoUnderscores() override { return FDisplayLabelNoUnderscores; }
  void SetDisplayLabelNoUnderscores(bool V);
  // The connection's FieldEntryTypes.
  bool FieldEntryDomainName() override;
  bool FieldEntrySQLType() override;
  bool DefaultNoLengthCheck() override;
  // A calculated column is read-only unless MODIFIABLE; another one outside the key relation,
  // or, without a key relation, every one when the statement keeps its columns unchangeable.
  bool GetColumnIsReadOnly(TDA_Column* AColumn) override;
  // Without a key relation every column is read-only (a cursor that is not live); false here.
  virtual bool ReadOnlyWithoutKeyRelation() { return false; }
  // Column attribute parameters in ColumnAttributes (the connection's list answers when the
  // statement's has no value); the setters write the statement's list.
  String GetColAttributeParams(const String& Link, const String& Param);
  void SetColAttributeParams(TDA_Column* AColumn, const String& Param, const String& Value);
  bool GetColIsAttributeSet(const String& Link, const String& Param);
  void SetColIsAttributeSet(TDA_Column* AColumn, const String& Param, bool Value);
  using TRowFieldEvent = TEvent<void(TObject* Sender, TDA_Row* Row, TDA_Column* Column)>;
  MORVELT_EVENT(TRowFieldEvent, OnCalculateField)
  // Raised after every write into a column of this statement, before the row hears of it; an
  // exception undoes the write.
  MORVELT_EVENT(TRowFieldEvent, OnValidateField)
  void ValidateField(TDA_Row* ARow, TDA_Column* AColumn) override;
  // May supply the column object of a variable (the one of the row's version; the other nil)
  // before the connection's hooks and the type map are asked.
  using TCreateColumnEvent = TEvent<void(TObject* Sender, TDA_Row* ARow, TDA_Column*& AColumn,
                                         XSQLVAR_V1* V1, XSQLVAR_V2* V2, SmallInt AFieldNo)>;
  MORVELT_EVENT(TCreateColumnEvent, OnCreateColumn)
  TDA_Column* CreateColumnHook(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V1* V1,
                               XSQLVAR_V2* V2) override;
  // The parameter row's and the field row's state changed (after the links heard of it).
  MORVELT_EVENT(TNotifyEvent, OnParamsStateChanged)
  MORVELT_EVENT(TNotifyEvent, OnFieldsStateChanged)
  Char ParamChar() const { return FParamChar; }
  void SetParamChar(Char Value);
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }
  // The text the server was sent at the last prepare.
  String PreparedText() const { return FPreparedText; }
  // The preparation no longer matches the text: the next SysPrepare prepares again.
  void InvalidateSQL();

  // ---- Lifecycle --------------------------------------------------------------------------
  void Prepare();
  void Unprepare() override;
  bool TryPrepare();
  bool Prepared() const { return FPrepared; }
  // A prepare stored with the statement that waits for the module of one of its references:
  // a form written meanwhile stores it as prepared, as it was read.
  bool StoredPrepareWaits() const {
    return FPrepareAfterLoad && ComponentState().Contains(csFixups);
  }
  void SetPrepared(bool Value);
  // A prepared statement is being prepared again (its layout events are passing states).
  bool RepreparingSQL() const { return FRepreparingSQL; }
  // Whether the server accepts a text; the statement's own preparation stays as it was.
  bool CanPrepare(const String& aStatement);
  bool Active() const { return GetActive(); }
  virtual bool GetActive() const { return FActive; }
  virtual void SetActive(bool Value);

  TDA_Row* Params() const { return FParams.get(); }
  virtual TDA_Row* GetFields() const { return FCursorFields.get(); }
  TDA_Row* Fields() const { return GetFields(); }
  Integer ParamCount() const { return FParams->ColumnCount(); }
  Integer FieldCount() const { return Fields()->ColumnCount(); }
  TDA_Column* FieldByName(const String& Name);
  virtual TDA_Column* ParamByName(const String& Name);
  TDA_Column* FindField(const String& Name);
  TDA_Column* FindParam(const String& Name);
  // The key row datasets fill; nil when the key has no such column (no prepare).
  virtual TDA_Column* FindKeyField(const String& Name);
  TDA_Row* CursorKeyFields() const { return FCursorKeyFields.get(); }
  Variant GetFieldValue(const String& Names) { return Fields()->GetColumnValue(Names); }
  void SetFieldValue(const String& Names, const Variant& V) { Fields()->SetColumnValue(Names, V); }
  Variant GetParamValue(const String& Names) { return FParams->GetColumnValue(Names); }
  void SetParamValue(const String& Names, const Variant& V) { FParams->SetColumnValue(Names, V); }
  // The best field name of every field / the full field name of every parameter.
  void GetFieldNamesList(TStrings* List);
  void GetParamNamesList(TStrings* List);
  bool GetSQLIsExecuteBlock() { return FSQL->GetBegPos(ssExecBlock) > 0; }
  bool GetSQLIsCommonTblExp() { return FSQL->GetBegPos(ssCTE) > 0; }
  // Grouped, DISTINCT, or an aggregate function in the select list (outside sub-selects).
  bool GetSQLIsAggregate();
  // A select from a selectable procedure (a call with arguments in its FROM clause).
  bool GetSQLIsSelectProc();
  // Releases the server statement (the handle becomes the released mark); a prepared statement
  // prepares again on next use.
  virtual void FreeServerResources();
  TDA_StringProperty* Hints() const { return FHints.get(); }
  // Asks the links' controls to write pending edits into the fields.
  void UpdateRecord();
  TDA_StatementType StatementType() { return GetStatementType(); }
  virtual TDA_StatementType GetStatementType();
  bool GetIsSelectSQL();
  // A select that returns one row straight into the field row (no cursor).
  bool GetIsSingletonSelect();
  Integer InCnt() const { return FInCnt; }
  Integer OutCnt() const { return FOutCnt; }
  Integer UnExPrmCnt() const { return FUnExPrmCnt; }
  isc_stmt_handle stHandle() const { return FstHandle; }
  bool StoredProcHasDML() const { return FStoredProcHasDML; }
  void SetStoredProcHasDML(bool V) { FStoredProcHasDML = V; }
  bool TreatSingletonEmptySetAsEof() const { return FTreatSingletonEmptySetAsEof; }
  void SetTreatSingletonEmptySetAsEof(bool V) { FTreatSingletonEmptySetAsEof = V; }
  bool WasSingleton() const { return FWasSingleton; }
  // Columns of a select may look up their domain names in the connection's schema cache.
  bool RetrieveDomainNames() const { return FRetrieveDomainNames; }
  void SetRetrieveDomainNames(bool V) { FRetrieveDomainNames = V; }
  // The domain of a column of a relation: empty unless connected, domain names are retrieved
  // and the statement is a select.
  String GetDomainName(const String& RelName, const String& SQLName) override;
  // The connection's schema lists for the columns (none for the schema cache's own cursors,
  // which fill those lists), and the table of a prepared INSERT, UPDATE or DELETE.
  TDA_StringList* ColumnSchemaList(TDA_ColumnSchemaList List) override;
  String DMLTableName() override;
  String ProcParamDefaultSource(const String& ProcName, const String& ParamName) override;
  bool ExecutesProcedureWithDefaults() override;

  // ---- Binding cursor ---------------------------------------------------------------------
  // The dataset this statement serves as internal cursor (set by that dataset), else nil. Such
  // a statement runs its selects as single records, takes the dataset's transaction when it
  // has none, leaves the parameter values to the dataset and passes its layout on to it.
  TDA_Statement* BindingCursor() const { return FBindingCursor; }
  void SetBindingCursor(TDA_Statement* Value);
  // How old (milliseconds) a buffered current record may grow: the binding cursor's value,
  // else 1000.
  virtual Cardinal GetCurBufferTimeout();
  Cardinal CurBufferTimeout() override { return GetCurBufferTimeout(); }

  // ---- Execution --------------------------------------------------------------------------
  virtual void Execute();
  void ExecSQL();
  // Opens the cursor of a select (a singleton select comes back in the field row instead).
  void Open();
  // The next row of an open cursor into the field row; false at end of data (not active then).
  bool Fetch();
  // Asks the server to stop the request running on this attachment.
  void CancelQuery();
  String CursorName() const { return FCursorName; }

  // ---- Immediate execution and generators ------------------------------------------------
  void ExecuteImmediate(const String& Text, XSQLDA* InDa, TDA_TransactionMode TranMode);
  void ExecuteDDL(const String& Text);
  void ExecuteDML(const String& Text, XSQLDA* InDa);
  virtual void SysExecuteImmediate(const String& Text, XSQLDA* InDa, TDA_TransactionMode TranMode);
  void API_ExecuteImmediate(const String& Text, XSQLDA* InDa, TDA_TransactionMode TranMode);
  // Whether a failed immediate text should be sent again (re-encoded) or was carried out here.
  bool API_CheckStatement(const String& Text, ISC_STATUS& Result, RawByteString& Encoded,
                          Integer& RetryCount, bool& Retry, const TDA_StatusVector& Status);
  // One statement with input and a single output row, not prepared.
  void ExecImmed2(const String& Text, XSQLDA* InDa, TDA_TransactionMode TranMode, XSQLDA* OutDa);
  virtual void SysExecImmed2(const String& Text, XSQLDA* InDa, TDA_TransactionMode TranMode,
                             XSQLDA* OutDa);
  void API_ExecImmed2(const String& Text, XSQLDA* InDa, TDA_TransactionMode TranMode,
                      XSQLDA* OutDa);
  // isc_dsql_sql_info on the statement handle (lengths one above the highest indexes).
  void API_DSQL_SQL_INFO(char* Items, Integer HighItem, Integer HighBuffer, char* Buffer);
  // Reads CREATE/CONNECT/DISCONNECT/DROP DATABASE text into the connection's settings (database,
  // user, password, role, default character set); false when the text is none of them.
  static bool SetConnectionProperties(TDA_Connection* C, const String& Text,
                                      TDA_DBStatementKind& Kind);
  // The sentinel transaction argument: the statement's own transaction, checked for tmGenID.
  static TDA_Transaction* const OwnTransaction;
  Int64 Gen_ID(const String& GeneratorName, Int64 Increment, TDA_Transaction* Tr);
  Int64 GeneratorValue(const String& GeneratorName, Int64 Increment) {
    return Gen_ID(GeneratorName, Increment, OwnTransaction);
  }
  Int64 NextValue(const String& SequenceName, TDA_Transaction* Tr);

  Integer RowsAffected();
  Integer RowsSelected();
  String StatementPlan();

  // ---- Events -----------------------------------------------------------------------------
  MORVELT_EVENT(TNotifyEvent, BeforePrepare)
  MORVELT_EVENT(TNotifyEvent, AfterPrepare)
  MORVELT_EVENT(TNotifyEvent, BeforeExecute)
  MORVELT_EVENT(TNotifyEvent, AfterExecute)
  MORVELT_EVENT(TNotifyEvent, OnActiveChange)

  // ---- Layout -----------------------------------------------------------------------------
  TDA_StringList* FieldsList(TDA_FieldsListKind Kind) override;
  void SetFieldsList(TDA_FieldsListKind Kind, TStrings* Value) { FieldsList(Kind)->Assign(Value); }
  // A column's entry: the statement's list first, then the connection's (full field name, full
  // SQL name, field name); false when neither has one.
  bool GetColAttrTxt(TDA_FieldsListKind Kind, TDA_Column* AColumn, String& Text);
  virtual void BeginLayout();
  virtual void EndLayout();
  void UpdateLayout();
  // The columns back in select-list order, then the FieldsIndex names first in their order.
  void UpdateIndex();
  bool LayoutListsEmpty();
  virtual void SysLayoutChanged();
  // One changed list applied to the columns it concerns.
  virtual void SysLayoutChange(TStrings* List);
  void ApplyLayoutKind(TDA_Row* R, TDA_FieldsListKind Kind);
  // One list to all columns it concerns: the field columns, and with SetParamAttribs the
  // parameters for the texts and the visibility.
  void UpdateAlignment() { UpdateList(flkAlignment); }
  void UpdateCharCase() { UpdateList(flkCharCase); }
  void UpdateDisplayFormat() { UpdateList(flkDisplayFormat); }
  void UpdateDisplayLabel() { UpdateList(flkDisplayLabel); }
  void UpdateGridLabel() { UpdateList(flkGridLabel); }
  void UpdateGridTitleHint() { UpdateList(flkGridTitleHint); }
  void UpdateDisplayWidth() { UpdateList(flkDisplayWidth); }
  void UpdateEditMask() { UpdateList(flkEditMask); }
  void UpdateReadOnly() { UpdateList(flkReadOnly); }
  void UpdateTrimming() { UpdateList(flkTrimming); }
  void UpdateVisible() { UpdateList(flkVisible); }
  void UpdateList(TDA_FieldsListKind Kind);
  // One list to one column: its entry in the statement's list, else in the connection's.
  void SysUpdateAlignment(TDA_Column* C) { ApplyColumnEntry(C, flkAlignment); }
  void SysUpdateCharCase(TDA_Column* C) { ApplyColumnEntry(C, flkCharCase); }
  void SysUpdateDisplayFormat(TDA_Column* C) { ApplyColumnEntry(C, flkDisplayFormat); }
  void SysUpdateDisplayLabel(TDA_Column* C) { ApplyColumnEntry(C, flkDisplayLabel); }
  void SysUpdateGridLabel(TDA_Column* C) { ApplyColumnEntry(C, flkGridLabel); }
  void SySUpdateGridTitleHint(TDA_Column* C) { ApplyColumnEntry(C, flkGridTitleHint); }
  void SysUpdateDisplayWidth(TDA_Column* C) { ApplyColumnEntry(C, flkDisplayWidth); }
  void SysUpdateEditMask(TDA_Column* C) { ApplyColumnEntry(C, flkEditMask); }
  void SysUpdateReadOnly(TDA_Column* C) { ApplyColumnEntry(C, flkReadOnly); }
  virtual void SysUpdateTrimming(TDA_Column* C) { ApplyColumnEntry(C, flkTrimming); }
  void SysUpdateVisible(TDA_Column* C) { ApplyColumnEntry(C, flkVisible); }
  // The per-column operation of a list kind (so that an overriding one is used).
  void SysUpdateColumn(TDA_Column* C, TDA_FieldsListKind Kind);
  void ApplyColumnEntry(TDA_Column* C, TDA_FieldsListKind Kind);
  virtual void SysUpdateLayout(bool FirstTime);
  void LayoutChange(TStrings* Changed) override;
  bool SetParamAttribs() const { return FSetParamAttribs; }
  void SetSetParamAttribs(bool V) { FSetParamAttribs = V; }
  MORVELT_EVENT(TNotifyEvent, OnLayoutChanged)

  // ---- Links ------------------------------------------------------------------------------
  Integer StatementLinkCount() const { return static_cast<Integer>(FLinks.size()); }
  void AddStatementLink(TDA_StatementLink* L);
  void RemoveStatementLink(TDA_StatementLink* L);
  virtual void ProcessLinkEvent(TDA_StatementEventType Event, std::intptr_t Arg);
  void ProcessLinkEvent(Integer AEvent, TDA_Column* AColumn) override;
  MORVELT_EVENT(TNotifyEvent, BeforeUnprepare)
  MORVELT_EVENT(TNotifyEvent, AfterUnprepare)
  MORVELT_EVENT(TNotifyEvent, OnPreparedChanged)
  MORVELT_EVENT(TNotifyEvent, BeforeExecDML)
  MORVELT_EVENT(TNotifyEvent, AfterExecDML)
  MORVELT_EVENT(TNotifyEvent, BeforeExecDDL)
  MORVELT_EVENT(TNotifyEvent, AfterExecDDL)
  virtual void SysPreparedChanged();

  // ---- IDA_ConnectionStatement ------------------------------------------------------------
  // Unprepares and releases the handle (to the connection's cache when allowed).
  void SysDeallocate(bool AllowCache) override;
  bool GetHasStmtHandle() override { return FstHandle != 0; }
  void SysReallocate() override;
  void SysPrepareAfterLoad() override;
  void SysUnprepareForRelease() override { TDA_Statement::Unprepare(); }

  // ---- IDA_RowStatement -------------------------------------------------------------------
  TObject* RowSender() override { return this; }
  bool RowStatementPrepared() override { return FPrepared; }
  bool RowStatementBusy() override;
  void RowStatementPrepare() override { SetPrepared(true); }
  bool HasConnection() override { return DA_Connection() != nullptr; }
  Integer GetSQLDialect() override;
  SmallInt SQLDAVersion() override;
  Integer ConnectionCharID() override;
  String MakeIdent(const String& Name) override;
  void SysDescribeVARList(TDA_Row* ARow) override;
  TDA_Row* FieldsRow() override { return Fields(); }
  TStrings* ParsedParamNames() override;
  // Through the connection's schema cache, which knows the OLD. and OLD_ forms.
  void ExtractParamName(const String& Name, String& RelName, String& ColName,
                        String& OldRefStatus) override;
  Integer ExtraServerParamCount() override { return FUnExPrmCnt; }
  TStrings* SysFieldNames() override;
  // Blob and array contents (DA_StatementBlobs.cpp).
  void GetBlobNodeData(TDA_Column* AColumn, TDA_BlobNode* ANode) override;
  bool GetBlobSide(TDA_Column* AColumn, TDA_BlobSide& Side) override;
  void GetArraySlice(TDA_Column* AColumn, const ISC_QUAD& ArrayID, const ISC_ARRAY_DESC* Desc1,
                     const ISC_ARRAY_DESC_V2* Desc2, void* Buffer, Integer& Size) override;
  void PutBlobNodeData(TDA_Column* AColumn, TDA_BlobNode* ANode, Integer BytesPerChar) override;
  bool GetBlobInfo(TDA_Column* AColumn, const ISC_QUAD& BlobID, Integer& MaxSegmentSize,
                   Integer& TotalSize, Integer& NumSegments, Integer& BlobType) override;
  bool LookupArrayBounds(TDA_Column* AColumn, ISC_ARRAY_DESC* Desc1,
                         ISC_ARRAY_DESC_V2* Desc2) override;
  // Writes the changed blob and array parameters as new blobs and puts their IDs in the row
  // (before an execution with parameters).
  virtual void SysPutBlobParams(TDA_Transaction* Tr);
  // A blob stream over a column (its node, the row's chain, its descriptor).
  TDA_BlobStream* CreateBlobStream(TDA_Column* AColumn, TDA_BlobStreamMode AMode);
  // Progress of blob transfers (version 1 and version 2 descriptors).
  MORVELT_EVENT(TDA_BlobCallbackEvent, OnBlobCallback)
  MORVELT_EVENT(TDA_BlobCallbackEvent2, OnBlobCallback2)
  TDA_BlobCallbackEvent FOnBlobCallback;
  TDA_BlobCallbackEvent2 FOnBlobCallback2;

  // ---- Steps ------------------------------------------------------------------------------
  virtual bool SysAllocate();
  virtual bool SysPrepare();
  virtual void SysExecPrepare();
  virtual bool SysNeedReprepare() { return !FSQLIsValid; }
  virtual void SysUnprepare();
  // An unprepare caused by a change of the text or key relation: a caching connection takes
  // the handle back at once; otherwise the handle stays for the next prepare.
  void SysUnprepare(bool AllowCache);
  // A setting of the statement's own is about to unprepare it (a text assigned, the join links,
  // the key relation; a dataset's link lists): a descendant that would lose what it holds with
  // the preparation may refuse here, before anything changed. Nothing to lose here.
  virtual void SysSettingUnprepares() {}
  virtual void SysBeforePrepare();
  virtual void SysAfterPrepare();
  // True for a statement that reads the system tables on the schema cache's behalf: it leaves
  // the cache alone before its prepare (asking it would run the cache's queries again).
  virtual bool ReadsForSchemaCache() const { return false; }
  // Fire BeforeUnprepare and tell the links; tell the links and fire AfterUnprepare.
  virtual void SysBeforeUnprepare();
  virtual void SysAfterUnprepare();
  // The rows' hooks: a state change or a value change of the parameter row or the field row is
  // passed on to the links (the before-steps do nothing here).
  void SysParamsStateChanged();
  void SysFieldsStateChanged();
  virtual void SysBeforeParamsDataChange(TDA_Row* ARow, TDA_Column* AColumn);
  virtual void SysAfterParamsDataChange(TDA_Row* ARow, TDA_Column* AColumn);
  virtual void SysBeforeFieldDataChange(TDA_Row* ARow, TDA_Column* AColumn);
  virtual void SysAfterFieldDataChange(TDA_Row* ARow, TDA_Column* AColumn);
  virtual void SysUpdateDescriptors();
  virtual void SysPrepareFailed();
  // After a dynamic SQL error: the text is made into server text once more and prepared again
  // on the same handle. True when that prepare succeeded.
  virtual bool SysAttemptPrepareRecovery(const String& Text, isc_stmt_handle* Handle,
                                         TDA_StatusVector& Status, ISC_STATUS& Result,
                                         TDA_SQLDAHandle& OutDa, TDA_SQLDAHandle& InDa,
                                         Integer& OutCount, Integer& InCount);
  virtual void SysCoerceNotRequired(TDA_Column* AColumn);
  virtual ISC_STATUS API_Prepare(const String& Text, isc_stmt_handle* Handle,
                                 TDA_StatusVector& Status, TDA_SQLDAHandle& OutDa,
                                 TDA_SQLDAHandle& InDa, Integer& OutCount, Integer& InCount);
  // What the client monitor hears when API_Prepare has prepared the text on Handle: the class
  // and the owner-qualified name. A statement that does a step of its owner's says so.
  virtual String PreparedAnnouncement(isc_stmt_handle Handle);
  virtual void SysExecute();
  // The execution's event steps. The input steps, the failure step and the temporary-blob
  // step are where parameter and result blob contents are handled.
  virtual void SysBeforeExecute();
  virtual void SysAfterExecute();
  virtual void SysBeforeExecuteForOutput();
  virtual void SysAfterExecuteForOutput();
  virtual void SysAfterExecuteWithEof();
  virtual void SysBeforeExecuteWithInput();
  virtual void SysAfterExecuteWithInput();
  virtual void SysExecuteFailed();
  virtual void SysGetTempBlobs();
  virtual void SysExecStatement(ISC_STATUS& Result, TDA_StatusVector& Status);
  virtual void SysExecSelect(ISC_STATUS& Result, TDA_StatusVector& Status);
  virtual void SysClose();
  virtual void SysActiveChange();
  ISC_STATUS API_Execute(TDA_Transaction* Tr, TDA_StatusVector& Status);
  ISC_STATUS API_Execute2(TDA_Transaction* Tr, TDA_StatusVector& Status);
  ISC_STATUS API_QuickFetch(TDA_StatusVector& Status);
  virtual ISC_STATUS API_CloseCursor(TDA_StatusVector& Status);
  ISC_STATUS API_Fetch(TDA_StatusVector& Status);
  void SysUpdateStatementType();
  // The text as bytes for the connection's character set.
  RawByteString EncodeText(const String& Text);

  void ProcessTransactionEvent(TDA_TransactionLink* Link, TDA_TransactionEventType Event) override;
  // The parameter values as the defined property "ParamValues": one line per parameter in the
  // form the next prepare restores (name=literal, empty for NULL); read lines are kept until
  // then.
  void DefineProperties(TFiler* Filer) override;
  void ProcessConnectionEvent(TDA_ConnectionLink* Link, TDA_ConnectionEventType Event) override;
  void SetTransaction(TDA_Transaction* Value) override;
  // A new connection: transactions that were the old connection's default are dropped.
  void SetConnection(TDA_Connection* Value) override;
  // A statement serving a dataset takes the dataset's transaction first.
  void SysHandleUnassignedTransaction(bool RequestStart, TDA_TransactionMode TranMode,
                                      bool MustReturnValidInstance,
                                      TDA_Transaction*& Transaction) override;
  // A freed binding cursor is forgotten, and so is a freed transaction that listed this one.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DoHandleError(TObject* Sender, ISC_STATUS aErrCode, const TDA_StatusVector& aStatus,
                     TStrings* aErrorMessage, TStrings* aErrorCodes, Integer aSQLCode,
                     TStrings* aSQLMessage, TStrings* aSQL, bool& RaiseException) override;
  void Loaded() override;
  // Starts what the Loaded put off (see TComponent::ReferencesSettled).
  void ReferencesSettled() override;
  // Drops the stored prepare (see TComponent::ReferencesUnresolved).
  void ReferencesUnresolved() override;
  // A new reading of the statement: only the prepare that stream stores is pending.
  void ReadState(TReader* Reader) override;

protected:
  void ExecuteDetached(TDA_Connection* C, const String& Text, XSQLDA* InDa, TStrings* Tokens);
  // Sends immediate text through Call until it succeeds or fails for good: a transliteration
  // failure goes again in the next encoding of Bytes; true when the text was a database
  // statement carried out here instead. With ReportEachFailure every failure is first offered
  // to the error handlers without raising.
  bool RunImmediate(const String& Text, RawByteString& Bytes, TDA_StatusVector& Status,
                    ISC_STATUS& Result, bool ReportEachFailure,
                    const std::function<ISC_STATUS()>& Call);
  // After immediate text: a write that succeeded in a transaction started before and after it
  // activates the transaction (auto-commit), and the connections count a start or end the text
  // made itself (with Stamp, the transaction's time stamps too).
  void SettleImmediate(TDA_Transaction* Tr, bool WasStarted, TDA_TransactionMode TranMode,
                       ISC_STATUS Result, bool Stamp);
  TDA_TransactionMode TranModeOfType(TDA_StatementType T);
  virtual void SQLChanged(TObject* Sender);
  bool FOpening = false;
  void Register(TDA_Connection* C);
  // The connection the handle was taken from is let go (another one set, or it left the form):
  // a live one frees the server statement still held there and lists this statement no more;
  // one being freed takes its handles with it.
  void Unregister();
  void ReleaseHandle(isc_stmt_handle& H, bool AllowCache);
  static bool FailedWith(const TDA_StatusVector& Status, ISC_STATUS Code);

  void SQLListChanged(TStrings* List);
  isc_stmt_handle FstHandle = 0;
  std::unique_ptr<TDA_SQLStrings> FSQL, FServerSQL, FRefinedSQL;
  TDA_SQLStrings* FPreparedSQL = nullptr;  // one of the three lists
  String FMacroBegin, FMacroEnd;
  bool FAlwaysCallMacroSubstitute = false, FRefiningSQL = false, FAssigningSQL = false;
  TDA_MacroSubstituteEvent FOnMacroSubstitute;
  TNotifyEvent FOnPrepareSQL, FOnInvalidateSQL;
  std::unique_ptr<TDA_StringList> FSQLHistory;
  bool FKeepSQLHistory = false;
  Integer FSQLHistoryRef = 0;
  String FKeyRelation;
  std::unique_ptr<TDA_StringProperty> FRelAliasList, FParamValueLinks, FOldParamValueLinks,
      FCalculatedFields, FColumnAttributes;
  bool FRelAliasListValid = false, FUnprepareAllowCache = false;
  std::unique_ptr<TDA_StringProperty> FHints;
  TRowFieldEvent FOnCalculateField, FOnValidateField;
  TCreateColumnEvent FOnCreateColumn;
  TNotifyEvent FOnParamsStateChanged, FOnFieldsStateChanged;
  friend class TDA_SQLStrings;
  String FPreparedText;
  std::unique_ptr<TDA_StringList> FParamNames;
  std::unique_ptr<TDA_StringList> FFieldNames;
  TDA_StatementType FStatementType = stUnknown;
  bool FStatementTypeValid = false;
  TDA_RowsAffected FRowsAffected{};
  bool FRowsAffectedValid = false;
  String FStatementPlan;
  bool FStatementPlanValid = false;
  bool FPrepared = false;
  std::unique_ptr<TDA_Row> FParams, FCursorFields, FCursorKeyFields;
  Char FParamChar = u':';
  bool FParamCheck = true;
  bool FPreparingSQL = false, FTryPreparingSQL = false, FRepreparingSQL = false;
  // The text of an immediate execution while its failure is being reported (DoHandleError
  // puts it on the error's SQL lines).
  const String* FImmediateSQL = nullptr;
  bool FRetryPrepareSQL = false, FUnpreparing = false, FPrepareAfterLoad = false;
  bool FStoredProcHasDML = true, FWasSingleton = false, FTreatSingletonEmptySetAsEof = false;
  bool FActive = false, FSQLIsValid = false, FExecSQLCalled = false, FCursorOpen = false;
  bool FRetrieveDomainNames = true, FCalculateAllFields = false;
  bool FDisplayLabelNoUnderscores = true;
  TDA_Statement* FBindingCursor = nullptr;  // not owned; free-notified
  Integer FUnExPrmCnt = 0, FSQLDialect = 3;
  TDA_SQLDAHandle FInDa, FOutDa;
  Integer FInCnt = 0, FOutCnt = 0;
  String FCursorName;
  TDA_Connection* FRegistered = nullptr;
  TDA_Transaction* FCursorTransaction = nullptr;
  Cardinal FCursorServerEnds = 0;  // the transaction's ServerEnds when the cursor opened
  // The transactions that list this statement: those of its two links, once each. Kept by
  // FollowTransactionLinks whenever a link changes; a listed transaction is free-notified.
  std::vector<TDA_Transaction*> FListedBy;
  void FollowTransactionLinks();
  void LeaveTransactionLists();
  void FireEvent(const TNotifyEvent& Handler);
  void DetachLinks();
  std::vector<TDA_StatementLink*> FLinks;
  void LayoutListChanged(TObject* Sender);
  std::unique_ptr<TDA_StringProperty> FFieldsLists[flkVisible + 1];
  Integer FIgnoreLayoutChange = 0;
  bool FSetParamAttribs = false;
  TNotifyEvent FOnLayoutChanged;  // not owned; each link leaves on its own
  TNotifyEvent FBeforeUnprepare, FAfterUnprepare, FOnPreparedChanged, FBeforeExecDML, FAfterExecDML,
      FBeforeExecDDL, FAfterExecDDL;
  TNotifyEvent FBeforePrepare, FAfterPrepare, FBeforeExecute, FAfterExecute, FOnActiveChange;
};
