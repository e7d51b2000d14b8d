// Statement execution: the transaction mode and client call per statement type, singleton
// results, cursors and their rows.
#include <cstring>
#include <memory>

#include "DA_BlobStream.h"
#include "DA_Connection.h"
#include "DA_SessionBaseConsts.h"
#include "DA_Statement.h"
#include "DA_StatementConsts.h"
#include "DA_StatementLink.h"
#include "Guards.h"

namespace {
constexpr ISC_STATUS isc_stream_eof_code = 335544374;        // fetch past the last record
constexpr ISC_STATUS isc_dsql_error_code = 335544569;        // dynamic SQL error
constexpr ISC_STATUS isc_dsql_cursor_open_code = 335544576;  // attempt to reopen an open cursor
// The request-synchronisation error the server reports when it lost the compiled request.
constexpr ISC_STATUS isc_req_sync_code = 335544364;
}  // namespace

// A select runs in record mode when a cursor is being bound, or for ExecSQL outside Open, because
// those take their one row through a singleton execute. Only an Open gets the cursor mode. A
// procedure counts as writing when it is flagged as having DML or has no output fields.
TDA_TransactionMode TDA_Statement::TranModeOfType(TDA_StatementType T) {
  switch (T) {
    case stSelect:
      return (FBindingCursor || (FExecSQLCalled && !FOpening)) ? tmReadRecord : tmReadCursor;
    case stInsert:
    case stUpdate:
    case stDelete: return tmWriteDML;
    case stDDL: return tmWriteDDL;
    case stGetSegment: return tmReadBlob;
    case stPutSegment: return tmWriteBlob;
    case stExecProcedure:
      return (FStoredProcHasDML || FieldCount() == 0) ? tmExecProcWrite : tmExecProcRead;
    case stStartTrans: return tmStartTran;
    case stCommit: return tmCommitTran;
    case stRollback: return tmRollbackTran;
    case stSelectForUpdate: return tmReadRecord;
    case stSetGenerator: return tmGenID;
    case stSavePoint: return tmSavePointTran;
    default: return tmUnknown;
  }
}

// EndBusy runs on every way out. SysClose comes first, so a cursor left open by the last run is
// closed before the statement runs again, and its transaction's open-cursor count drops.
void TDA_Statement::Execute() {
  BeginBusy(false);
  auto Done = OnScopeExit([this] { EndBusy(); });
  SysClose();
  SysExecute();
}

void TDA_Statement::ExecSQL() {
  if (FExecSQLCalled) throw Exception(E_ExecSQLNested);
  // TRestore puts the flag back on any exit, so a failing ExecSQL does not make the next call look
  // nested.
  TRestore<bool> Flag(FExecSQLCalled, true);
  Execute();
}

void TDA_Statement::Open() {
  // With FOpening set, SysExecSelect opens a cursor instead of fetching a singleton, and
  // TranModeOfType picks tmReadCursor.
  TRestore<bool> Flag(FOpening, true);
  Execute();
}

void TDA_Statement::SysExecute() {
  if (!SysPrepare()) throw EDA_StatementError(this, E_StatementFailedToPrepare);
  SysBeforeExecute();
  const Integer Fc = FieldCount();
  const Integer Pc = ParamCount();
  if (Fc > 0) SysBeforeExecuteForOutput();
  if (Pc > 0) SysBeforeExecuteWithInput();
  FWasSingleton = false;
  ISC_STATUS Result = 0;
  TDA_StatusVector Status{};
  {
    // SysExecuteFailed runs only when an exception leaves this block, from the execute itself or
    // from HandleException. Result 100 is end of data, not an error, so it is never raised here.
    auto Undo = OnScopeFailure([&] { SysExecuteFailed(); });
    SysExecStatement(Result, Status);
    if (Result != 0 && Result != 100) DA_Session()->HandleException(this, Result, Status, true);
  }
  // The after-steps run user handlers (AfterExecute, the links, a result blob read): on the
  // normal path what they raise reaches the caller.
  auto After = OnScopeExitReporting(this, [this] { SysAfterExecute(); });
  // Guards are destroyed in reverse order. The input step at the end runs first, then this output
  // step, then SysAfterExecute. So the AfterExecute handlers see the settled field row, and they
  // run even when the output step throws.
  auto Output = OnScopeExitReporting(this, [&] {
    if (Fc <= 0) return;
    if (Result == 100)
      SysAfterExecuteWithEof();
    else
      SysAfterExecuteForOutput();
  });
  if (Pc > 0) SysAfterExecuteWithInput();
}

void TDA_Statement::SysBeforeExecute() {
  FireEvent(FBeforeExecute);
  ProcessLinkEvent(setBeforeExecute, 0);
  if (ParamCount() > 0) ProcessLinkEvent(setParamsUpdateData, 0);
}

void TDA_Statement::SysAfterExecute() {
  ProcessLinkEvent(setAfterExecute, 0);
  FireEvent(FAfterExecute);
}

// Field buffers are cleaned before the server writes into them.
void TDA_Statement::SysBeforeExecuteForOutput() { FCursorFields.get()->CleanBuffers(true); }

void TDA_Statement::SysAfterExecuteForOutput() {
  // An already active statement keeps its state and fires no change event. Only a singleton row is
  // copied out of the output SQLDA here, and its temporary blobs are read while their ids still
  // hold.
  if (FActive) return;
  FActive = true;
  if (FWasSingleton) {
    FCursorFields.get()->RefreshBuffers(true, true, true);
    FCursorFields.get()->SysAfterModify(nullptr);
    SysGetTempBlobs();
  }
  SysActiveChange();
}

void TDA_Statement::SysAfterExecuteWithEof() {
  FCursorFields.get()->ClearBuffers(rsNone);
  FCursorFields.get()->SysAfterModify(nullptr);
  // The change event fires only when the statement really goes from active to inactive.
  if (FActive) {
    FActive = false;
    SysActiveChange();
  }
}

// The blob and array contents of parameters and results: the steps where the posting of
// changed parameter blobs, its bookkeeping and the loading of temporary result blobs belong.
void TDA_Statement::SysBeforeExecuteWithInput() { SysPutBlobParams(nullptr); }

void TDA_Statement::SysAfterExecuteWithInput() {
  // The parameters' blob ids are forgotten: changed contents are written anew next time.
  if (FParams->BlobCount() > 0 || FParams->ArrayCount() > 0) FParams->AfterPostBuffers(true);
}

void TDA_Statement::SysExecuteFailed() {
  const TDA_StatementType T = GetStatementType();
  // Only inserts, updates and procedures undo their parameter-blob bookkeeping on failure, and
  // only when the parameters hold blobs or arrays.
  if ((T == stInsert || T == stUpdate || T == stExecProcedure) &&
      (FParams->BlobCount() > 0 || FParams->ArrayCount() > 0))
    FParams->AfterPostBuffers(false);
}

void TDA_Statement::SysGetTempBlobs() {
  // A blob the server made for this result only (high word 0) lives no longer than the
  // request: its contents are read now, while the id is still good.
  TDA_Row* R = FCursorFields.get();
  if (R->BlobCount() == 0) return;
  for (Integer i = 0; i < R->ColumnCount(); ++i) {
    TDA_Column* C = R->ColumnAt(i);
    if (!C->IsBlob() || C->IsNull() || !C->Var().sqldata()) continue;
    ISC_QUAD Id{};
    std::memcpy(&Id, C->Var().sqldata(), sizeof Id);
    // An id counts as temporary only when its high word is 0 and its low word is not.
    if (Id.gds_quad_high != 0 || Id.gds_quad_low == 0) continue;
    // The unique_ptr is temporary, so it deletes the stream at the end of this statement; creating
    // the stream is all that is wanted here.
    std::unique_ptr<TDA_BlobStream>(CreateBlobStream(C, bsmRead));
  }
}

TDA_BlobStream* TDA_Statement::CreateBlobStream(TDA_Column* AColumn, TDA_BlobStreamMode AMode) {
  return TDA_BlobStream::CreateForColumn(AColumn, AMode);
}

void TDA_Statement::SysExecStatement(ISC_STATUS& Result, TDA_StatusVector& Status) {
  CheckSession(true);
  const TDA_StatementType T = GetStatementType();
  // Transaction-control statements must not have a transaction started for them before they run.
  const bool RequestStart =
      !(T == stStartTrans || T == stCommit || T == stRollback || T == stSavePoint);
  const TDA_TransactionMode Mode = TranModeOfType(T);
  TDA_Transaction* Tr = CheckTransaction(RequestStart, Mode, true);
  TDA_Connection* C = DA_Connection();
  // A writing procedure gets the same DML events as insert, update and delete.
  const bool DML = Mode == tmWriteDML || Mode == tmExecProcWrite;
  if (DML) {
    FireEvent(FBeforeExecDML);
    ProcessLinkEvent(setBeforeExecDML, 0);
  } else if (Mode == tmWriteDDL) {
    FireEvent(FBeforeExecDDL);
    ProcessLinkEvent(setBeforeExecDDL, 0);
    // The connection's before-DDL step runs before the transaction's. After the execute, the order
    // is reversed: transaction, then connection.
    C->SysBeforeExecDDL();
    Tr->SysBeforeExecDDL();
  }
  Result = 0;
  Status.fill(0);
  switch (T) {
    case stSelect:
    case stSelectForUpdate: SysExecSelect(Result, Status); break;
    case stInsert:
    // Insert and procedure go through execute2, so any output values land in the field row.
    // Update, delete and the other remaining types reach the default branch and run API_Execute.
    case stExecProcedure: Result = API_Execute2(Tr, Status); break;
    case stStartTrans:
      // The transaction component is in a transaction as after its own StartTransaction (one
      // it is already in is left as it is).
      Tr->SetStarted(true);
      if (!Tr->InTransaction()) Tr->StartTransaction();
      break;
    case stCommit: Tr->SysCommit(false); break;
    case stRollback: Tr->SysRollback(false); break;
    case stDDL: {
      // A server without a Firebird version string runs DDL without parameters or fields
      // as immediate text.
      TDA_ConnectCharacteristics Ch;
      if (C->Connected()) C->GetCharacteristics(Ch);
      // The immediate path leaves Result at 0, and any failure in it is raised inside
      // ExecuteImmediate.
      if (ParamCount() == 0 && FieldCount() == 0 && C->Connected() && Ch.dbFBVersion.empty())
        ExecuteImmediate(FPreparedText, nullptr, tmUnknownWrite);
      else
        Result = API_Execute(Tr, Status);
      break;
    }
    case stUnknown:
      throw EDA_StatementError(
          this, String(E_UnknownStatement) + u": " + IntToStr(static_cast<Integer>(T)));
    default:
      // Values past the last known type are refused. Every other type without its own case runs a
      // plain execute.
      if (static_cast<Integer>(T) > stSavePoint)
        throw EDA_StatementError(
            this, String(E_UnknownStatement) + u": " + IntToStr(static_cast<Integer>(T)));
      Result = API_Execute(Tr, Status);
  }
  if (DML) {
    FireEvent(FAfterExecDML);
    ProcessLinkEvent(setAfterExecDML, 0);
  } else if (Mode == tmWriteDDL) {
    Tr->SysAfterExecDDL();
    C->SysAfterExecDDL();
    FireEvent(FAfterExecDDL);
    ProcessLinkEvent(setAfterExecDDL, 0);
  }
  // The cached row counts no longer match, so the next RowsAffected asks the server again.
  FRowsAffectedValid = false;
  // The transaction is marked as holding changes only when it is running and the execute succeeded
  // or reached end of data.
  if (Tr->Started() && (Result == 0 || Result == 100)) {
    if (T == stInsert || T == stUpdate || T == stDelete || T == stDDL ||
        (T == stExecProcedure && (FStoredProcHasDML || FieldCount() == 0))) {
      SysActivateTrans(Tr);
    } else if (T == stExecProcedure || (T == stSelect && (FSQL->GetBegPos(ssExecBlock) > 0 ||
                                                          FSQL->GetBegPos(ssCTE) > 0))) {
      // Calling RowsAffected fills FRowsAffected. For example, a select over an EXECUTE BLOCK that
      // inserts one row gives InsertCount 1, which activates the transaction.
      RowsAffected();
      if (FRowsAffected.UpdateCount > 0 || FRowsAffected.DeleteCount > 0 ||
          FRowsAffected.InsertCount > 0)
        SysActivateTrans(Tr);
    }
  }
}

void TDA_Statement::SysExecSelect(ISC_STATUS& Result, TDA_StatusVector& Status) {
  if (!FOpening) {
    // A select on its own is a singleton: its one row comes back in the field row.
    Result = API_Execute2(CheckTransaction(true, tmReadRecord, true), Status);
    return;
  }
  TDA_Transaction* Tr = CheckTransaction(true, tmReadCursor, true);
  Result = API_Execute(Tr, Status);
  if (Result == 0) {
    // A name is generated only once and is kept across reopens. If naming fails, the field row
    // simply does not learn the name, but the cursor still counts as open.
    if (FCursorName.empty()) FCursorName = DA_NextCursorName();
    const RawByteString Name = StringToUtf8(FCursorName);
    TDA_StatusVector S2{};
    if (DA_Session()->isc_dsql_set_cursor_name(S2.data(), &FstHandle, Name.c_str(), 0) == 0)
      FCursorFields.get()->SetCursorName(FCursorName);
    FCursorOpen = true;
    FCursorTransaction = Tr;
    FCursorServerEnds = Tr->ServerEnds();
    // SysClose takes this count back down with AdjustOpenCursors(-1).
    Tr->AdjustOpenCursors(1);
  }
}

namespace {
// The client monitor's line for an execution of the statement in the transaction.
void MonitorExecute(const Char* What, TDA_Statement* St, TDA_Transaction* Tr) {
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(What + GetFullIdentName(St, false) + u"\r\n  Tran: " +
                                     GetFullIdentName(Tr, false));
}
}  // namespace

ISC_STATUS TDA_Statement::API_Execute(TDA_Transaction* Tr, TDA_StatusVector& Status) {
  Status.fill(0);
  // A statement without parameters sends a null input SQLDA.
  XSQLDA* In = ParamCount() > 0 ? FParams->PSQLDA() : nullptr;
  MonitorExecute(u"Execute Statement: ", this, Tr);
  ISC_STATUS Result = DA_Session()->isc_dsql_execute(
      Status.data(), Tr->PtrHandle(), &FstHandle, static_cast<unsigned short>(GetSQLDialect()), In);
  if (FRegistered) FRegistered->TouchKeepAlive();
  const TDA_StatementType T = GetStatementType();
  if (Result == isc_stream_eof_code && FTreatSingletonEmptySetAsEof &&
      (T == stSelect || T == stSelectForUpdate))
    Result = 100;
  FRowsAffectedValid = false;
  // A plain execute leaves no row in the field buffers for Fetch to deliver.
  FWasSingleton = false;
  return Result;
}

ISC_STATUS TDA_Statement::API_Execute2(TDA_Transaction* Tr, TDA_StatusVector& Status) {
  FRowsAffectedValid = false;
  XSQLDA* In = ParamCount() > 0 ? FParams->PSQLDA() : nullptr;
  XSQLDA* Out = FieldCount() > 0 ? FCursorFields.get()->PSQLDA() : nullptr;
  const unsigned short Dialect = static_cast<unsigned short>(GetSQLDialect());
  Status.fill(0);
  TDA_Session* S = DA_Session();
  MonitorExecute(u"Execute2 Statement: ", this, Tr);
  ISC_STATUS Result =
      S->isc_dsql_execute2(Status.data(), Tr->PtrHandle(), &FstHandle, Dialect, In, Out);
  const TDA_StatementType T = GetStatementType();
  if (Result == isc_stream_eof_code && FTreatSingletonEmptySetAsEof &&
      (T == stSelect || T == stSelectForUpdate)) {
    Result = 100;
  } else if (Result == isc_dsql_error_code && FailedWith(Status, isc_dsql_cursor_open_code)) {
    TDA_StatusVector CloseStatus{};
    const ISC_STATUS Rc = API_CloseCursor(CloseStatus);
    if (Rc) S->HandleException(this, Rc, CloseStatus, false);
    Status.fill(0);
    MonitorExecute(u"Execute2 Statement: ", this, Tr);
    Result = S->isc_dsql_execute2(Status.data(), Tr->PtrHandle(), &FstHandle, Dialect, In, Out);
  }
  if (FRegistered) FRegistered->TouchKeepAlive();
  // With an output SQLDA the result row is already in the buffers, so Fetch hands it out once.
  FWasSingleton = Out != nullptr;
  return Result;
}

ISC_STATUS TDA_Statement::API_QuickFetch(TDA_StatusVector& Status) {
  CheckSession(true);
  FRowsAffectedValid = false;
  XSQLDA* In = ParamCount() > 0 ? FParams->PSQLDA() : nullptr;
  XSQLDA* Out = FieldCount() > 0 ? FCursorFields.get()->PSQLDA() : nullptr;
  TDA_Transaction* Tr = CheckTransaction(true, tmReadRecord, true);
  const unsigned short Dialect = static_cast<unsigned short>(GetSQLDialect());
  TDA_Session* S = DA_Session();
  Status.fill(0);
  ISC_STATUS Result =
      S->isc_dsql_execute2(Status.data(), Tr->PtrHandle(), &FstHandle, Dialect, In, Out);
  if (FRegistered) FRegistered->TouchKeepAlive();
  // The server lost the compiled request: prepare the same text again on the same handle and
  // run once more. The synchronisation error is the server's real code, not a neighbour of it.
  if (Out && !FStoredProcHasDML && (Result == isc_dsql_error_code || Result == isc_req_sync_code)) {
    if (TDA_Session::ClientMonitorHooksIn()) {
      String Name = this->Name();
      if (Owner() && !Owner()->Name().empty()) Name = Owner()->Name() + u"." + Name;
      S->OutputToMonitor(
          u"//>>> STATEMENT PREPARED <<<//\r\nTDA_Statement.API_QuickFetch()\r\n"
          u"Recovery from lost server compile needed.\r\n" +
          ClassName() + u": \"" + Name + u"\" stHandle=" +
          IntToStr(static_cast<Int64>(FstHandle)) + u" #QF");
    }
    const RawByteString Bytes = EncodeText(FPreparedText);
    TDA_StatusVector PS{};
    if (S->isc_dsql_prepare(PS.data(), Tr->PtrHandle(), &FstHandle,
                            DA_SQLTextLength(Bytes), Bytes.data(), Dialect,
                            Out) == 0) {
      SysCoerceNotRequired(nullptr);
      Status.fill(0);
      Result = S->isc_dsql_execute2(Status.data(), Tr->PtrHandle(), &FstHandle, Dialect, In, Out);
      if (FRegistered) FRegistered->TouchKeepAlive();
    }
  }
  // This is set even when there is no output SQLDA, unlike API_Execute2.
  FWasSingleton = true;
  return Result;
}

ISC_STATUS TDA_Statement::API_CloseCursor(TDA_StatusVector& Status) {
  Status.fill(0);
  // A handle of 0 or all ones means there is no statement to close. The status is cleared and 0 is
  // returned.
  if (FstHandle == static_cast<isc_stmt_handle>(-1) || FstHandle == 0) return 0;
  const ISC_STATUS Rc =
      DA_Session()->isc_dsql_free_statement(Status.data(), &FstHandle, DSQL_close);
  if (FRegistered) FRegistered->TouchKeepAlive();
  return Rc;
}

ISC_STATUS TDA_Statement::API_Fetch(TDA_StatusVector& Status) {
  Status.fill(0);
  return DA_Session()->isc_dsql_fetch(Status.data(), &FstHandle,
                                      static_cast<unsigned short>(FSQLDialect),
                                      FCursorFields.get()->PSQLDA());
}

bool TDA_Statement::Fetch() {
  // Example: after an Open that ran as a singleton, the first Fetch returns true without calling
  // the server. The second call finds no open cursor and no singleton, so it closes the statement
  // and returns false.
  if (!FActive) return false;
  if (!FCursorOpen) {
    // A singleton result is read once.
    if (FWasSingleton) {
      FWasSingleton = false;
      return true;
    }
    SysClose();
    return false;
  }
  TDA_StatusVector Status{};
  const ISC_STATUS Rc = API_Fetch(Status);
  // At end of data the cursor is closed and the statement goes inactive, so later calls return
  // false at once.
  if (Rc == 100) {
    SysClose();
    return false;
  }
  if (Rc != 0) DA_Session()->HandleException(this, Rc, Status, true);
  // Each fetched row is copied out of the output SQLDA into the column buffers.
  FCursorFields.get()->RefreshBuffers(true, false, false);
  return true;
}

void TDA_Statement::SysClose() {
  if (FCursorOpen) {
    // Local state is reset before the server close, so a failing close still leaves the statement
    // closed. Its error is reported without raising, and only while a session exists.
    FCursorOpen = false;
    if (FCursorTransaction) FCursorTransaction->AdjustOpenCursors(-1);
    FCursorTransaction = nullptr;
    TDA_StatusVector Status{};
    const ISC_STATUS Rc = API_CloseCursor(Status);
    if (Rc && CheckSession(false)) DA_Session()->HandleException(this, Rc, Status, false);
  }
  if (FActive) {
    FActive = false;
    SysActiveChange();
  }
}

void TDA_Statement::SysActiveChange() {
  // Links hear of the change before the statement's own handler.
  ProcessLinkEvent(setActiveChange, 0);
  FireEvent(FOnActiveChange);
}

void TDA_Statement::CancelQuery() {
  // The client's cancel call: freeing the statement with the old cancel option unprepares it
  // on current servers instead of stopping the request.
  TDA_Connection* C = DA_Connection();
  if (!C || !C->Connected() || !CheckSession(false)) return;
  TDA_ClientLib* Lib = DA_Session()->DA_ClientLib();
  // An older client has no cancel call: say so rather than call through an empty slot.
  if (!Lib || !Lib->fb_cancel_operation)
    throw EDA_Error(this, String(u"fb_cancel_operation") + SDA_NotImplemented);
  TDA_StatusVector Status{};
  // The cancel goes to the connection's database handle, not the statement handle. A failure is
  // reported without raising.
  const ISC_STATUS Rc = Lib->fb_cancel_operation(Status.data(), C->pdbHandle(), fb_cancel_raise);
  if (Rc) DA_Session()->HandleException(this, Rc, Status, false);
}
