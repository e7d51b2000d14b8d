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

#include "DA_BlobTransfer.h"
#include "DA_Column.h"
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

// The statement's own SQL text list: asks its statement for the parameter character and
// whether the server runs EXECUTE BLOCK.
class TDA_SQLStrings : public TDA_SQLStringList {
  MORVELT_CLASS(TDA_SQLStrings, TDA_SQLStringList)
public:
  explicit TDA_SQLStrings(TDA_Statement* AStatement) : FStatement(AStatement) {}
  TDA_Statement* Statement() const { return FStatement; }
  Char GetParamChar() override;
  bool GetExecBlockSupported() override;

private:
  TDA_Statement* FStatement;
};

// A per-process cursor name: "C" and a counter, never longer than the server's 31 characters.
String DA_NextCursorName();

class TDA_Statement : public TDA_TranComponent,
                      public IDA_RowStatement,
                      public IDA_ConnectionStatement {
  MORVELT_CLASS(TDA_Statement, TDA_TranComponent)
public:
  explicit TDA_Statement(TComponent* AOwner);
  ~TDA_Statement() override;

  // ---- Text -------------------------------------------------------------------------------
  TDA_SQLStrings* SQL() const { return FSQL.get(); }
  void SetSQL(TStrings* Value);
  void SetSQLText(const String& Value);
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
  void SetPrepared(bool Value);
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
  const TNotifyEvent& BeforePrepare() const { return FBeforePrepare; }
  void SetBeforePrepare(TNotifyEvent V) { FBeforePrepare = std::move(V); }
  const TNotifyEvent& AfterPrepare() const { return FAfterPrepare; }
  void SetAfterPrepare(TNotifyEvent V) { FAfterPrepare = std::move(V); }
  const TNotifyEvent& BeforeExecute() const { return FBeforeExecute; }
  void SetBeforeExecute(TNotifyEvent V) { FBeforeExecute = std::move(V); }
  const TNotifyEvent& AfterExecute() const { return FAfterExecute; }
  void SetAfterExecute(TNotifyEvent V) { FAfterExecute = std::move(V); }
  const TNotifyEvent& OnActiveChange() const { return FOnActiveChange; }
  void SetOnActiveChange(TNotifyEvent V) { FOnActiveChange = std::move(V); }

  // ---- Layout -----------------------------------------------------------------------------
  TDA_StringList* FieldsList(TDA_FieldsListKind Kind) override;
  void SetFieldsList(TDA_FieldsListKind Kind, TStrings* Value) { FieldsList(Kind)->Assign(Value); }
  // A column's entry: the statement's list first, then the connection's (full field name, full
  // SQL name, field name); false when neither has one.
  bool GetColAttrTxt(TDA_FieldsListKind Kind, TDA_Column* AColumn, String& Text);
  virtual void BeginLayout();
  virtual void EndLayout();
  void UpdateLayout();
  virtual void SysUpdateLayout(bool FirstTime);
  void LayoutChange(TStrings* Changed) override;
  bool SetParamAttribs() const { return FSetParamAttribs; }
  void SetSetParamAttribs(bool V) { FSetParamAttribs = V; }
  const TNotifyEvent& OnLayoutChanged() const { return FOnLayoutChanged; }
  void SetOnLayoutChanged(TNotifyEvent V) { FOnLayoutChanged = std::move(V); }

  // ---- Links ------------------------------------------------------------------------------
  Integer StatementLinkCount() const { return static_cast<Integer>(FLinks.size()); }
  void AddStatementLink(TDA_StatementLink* L);
  void RemoveStatementLink(TDA_StatementLink* L);
  virtual void ProcessLinkEvent(TDA_StatementEventType Event, std::intptr_t Arg);
  void ProcessLinkEvent(Integer AEvent, TDA_Column* AColumn) override;
  const TNotifyEvent& BeforeUnprepare() const { return FBeforeUnprepare; }
  void SetBeforeUnprepare(TNotifyEvent V) { FBeforeUnprepare = std::move(V); }
  const TNotifyEvent& AfterUnprepare() const { return FAfterUnprepare; }
  void SetAfterUnprepare(TNotifyEvent V) { FAfterUnprepare = std::move(V); }
  const TNotifyEvent& OnPreparedChanged() const { return FOnPreparedChanged; }
  void SetOnPreparedChanged(TNotifyEvent V) { FOnPreparedChanged = std::move(V); }
  const TNotifyEvent& BeforeExecDML() const { return FBeforeExecDML; }
  void SetBeforeExecDML(TNotifyEvent V) { FBeforeExecDML = std::move(V); }
  const TNotifyEvent& AfterExecDML() const { return FAfterExecDML; }
  void SetAfterExecDML(TNotifyEvent V) { FAfterExecDML = std::move(V); }
  const TNotifyEvent& BeforeExecDDL() const { return FBeforeExecDDL; }
  void SetBeforeExecDDL(TNotifyEvent V) { FBeforeExecDDL = std::move(V); }
  const TNotifyEvent& AfterExecDDL() const { return FAfterExecDDL; }
  void SetAfterExecDDL(TNotifyEvent V) { FAfterExecDDL = std::move(V); }
  virtual void SysPreparedChanged();

  // ---- IDA_ConnectionStatement ------------------------------------------------------------
  void SysDeallocate(bool aForce) override;
  bool GetHasStmtHandle() override { return FstHandle != 0; }
  void SysReallocate() override;
  void SysPrepareAfterLoad() override;

  // ---- IDA_RowStatement -------------------------------------------------------------------
  TObject* RowSender() override { return this; }
  bool RowStatementPrepared() override { return FPrepared; }
  bool RowStatementBusy() override;
  void RowStatementPrepare() override { SetPrepared(true); }
  bool HasConnection() override { return DA_Connection() != nullptr; }
  Integer GetSQLDialect() override;
  SmallInt SQLDAVersion() override;
  Integer ConnectionCharID() override;
  void SysDescribeVARList(TDA_Row* ARow) override;
  TDA_Row* FieldsRow() override { return Fields(); }
  TStrings* ParsedParamNames() override;
  Integer ExtraServerParamCount() override { return FUnExPrmCnt; }
  TStrings* SysFieldNames() override;
  // Blob and array contents (DA_StatementBlobs.cpp).
  void GetBlobNodeData(TDA_Column* AColumn, TDA_BlobNode* ANode) override;
  void PutBlobNodeData(TDA_Column* AColumn, TDA_BlobNode* ANode, Integer BytesPerChar) override;
  bool LookupArrayBounds(TDA_Column* AColumn, ISC_ARRAY_DESC* Desc1,
                         ISC_ARRAY_DESC_V2* Desc2) override;
  // Writes the changed blob and array parameters as new blobs and puts their IDs in the row.
  virtual void SysPutBlobParams(TDA_Transaction* Tr);
  // Progress of blob transfers (version 1 and version 2 descriptors).
  const TDA_BlobCallbackEvent& OnBlobCallback() const { return FOnBlobCallback; }
  void SetOnBlobCallback(TDA_BlobCallbackEvent V) { FOnBlobCallback = std::move(V); }
  const TDA_BlobCallbackEvent2& OnBlobCallback2() const { return FOnBlobCallback2; }
  void SetOnBlobCallback2(TDA_BlobCallbackEvent2 V) { FOnBlobCallback2 = std::move(V); }
  TDA_BlobCallbackEvent FOnBlobCallback;
  TDA_BlobCallbackEvent2 FOnBlobCallback2;

  // ---- Steps ------------------------------------------------------------------------------
  virtual bool SysAllocate();
  virtual bool SysPrepare();
  virtual void SysExecPrepare();
  virtual bool SysNeedReprepare() { return !FSQLIsValid; }
  virtual void SysUnprepare();
  virtual void SysBeforePrepare();
  virtual void SysAfterPrepare();
  virtual void SysUpdateDescriptors();
  virtual void SysPrepareFailed();
  virtual void SysCoerceNotRequired(TDA_Column* AColumn);
  virtual ISC_STATUS API_Prepare(const String& Text, isc_stmt_handle* Handle,
                                 TDA_StatusVector& Status, TDA_SQLDAHandle& OutDa,
                                 TDA_SQLDAHandle& InDa, Integer& OutCount, Integer& InCount);
  virtual void SysExecute();
  virtual void SysExecStatement(ISC_STATUS& Result, TDA_StatusVector& Status);
  virtual void SysExecSelect(ISC_STATUS& Result, TDA_StatusVector& Status);
  virtual void SysClose();
  virtual void SysActiveChange();
  // Around the execute of a statement with output columns: the field buffers are cleaned
  // before; after, the statement becomes active (a result of 100 makes it inactive instead).
  virtual void SysBeforeExecuteForOutput();
  virtual void SysAfterExecuteForOutput();
  virtual void SysAfterExecuteWithEof();
  // The text list a prepare parses and sends (a dataset composes its own from the SQL).
  virtual TDA_SQLStrings* SysGetRawSQL() { return FSQL.get(); }
  ISC_STATUS API_Execute(TDA_Transaction* Tr, TDA_StatusVector& Status);
  ISC_STATUS API_Execute2(TDA_Transaction* Tr, TDA_StatusVector& Status);
  ISC_STATUS API_QuickFetch(TDA_StatusVector& Status);
  virtual ISC_STATUS API_CloseCursor(TDA_StatusVector& Status);
  ISC_STATUS API_Fetch(TDA_StatusVector& Status);
  void SysUpdateStatementType();
  // The text as bytes for the connection's character set.
  RawByteString EncodeText(const String& Text);

  void ProcessTransactionEvent(TDA_TransactionLink* Link, TDA_TransactionEventType Event) override;
  void Loaded() override;

protected:
  TDA_TransactionMode TranModeOfType(TDA_StatementType T);
  virtual void SQLChanged(TObject* Sender);
  bool FOpening = false;
  void Register(TDA_Connection* C);
  void ReleaseHandle(isc_stmt_handle& H, bool AllowCache);
  static bool FailedWith(const TDA_StatusVector& Status, ISC_STATUS Code);

  isc_stmt_handle FstHandle = 0;
  std::unique_ptr<TDA_SQLStrings> FSQL;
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
  std::unique_ptr<TDA_Row> FParams, FCursorFields;
  Char FParamChar = u':';
  bool FParamCheck = true;
  bool FPreparingSQL = false, FTryPreparingSQL = false, FRepreparingSQL = false;
  bool FRetryPrepareSQL = false, FUnpreparing = false, FPrepareAfterLoad = false;
  bool FStoredProcHasDML = true, FWasSingleton = false, FTreatSingletonEmptySetAsEof = false;
  bool FActive = false, FSQLIsValid = false, FExecSQLCalled = false, FCursorOpen = false;
  Integer FUnExPrmCnt = 0, FSQLDialect = 3;
  TDA_SQLDAHandle FInDa, FOutDa;
  Integer FInCnt = 0, FOutCnt = 0;
  String FCursorName;
  TDA_Connection* FRegistered = nullptr;
  TDA_Transaction* FCursorTransaction = nullptr;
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
