// The transaction's end: commit, rollback, their retaining forms, save points and lose points,
// with the server calls and their retry and lost-connection rules.
#include <exception>
#include <utility>
#include <vector>

#include "DA_Transaction.h"
#include "DA_TransactionDMLCache.h"
#include "DA_Utils.h"
#include "DA_UtilsTicks.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "Threads.h"
#include "TickCount.h"

namespace {

// A non-yielding busy period of the component.
class TBusy {
public:
  explicit TBusy(TDA_Component* C, bool Yield = false) : FC(C) { FC->BeginBusy(Yield); }
  // The session's OnEndBusy is the application's handler: its error reaches the caller as an
  // after-handler's does. Only while the operation's own error unwinds does it go to the
  // exception boundary, so that the operation's error is the one heard.
  ~TBusy() noexcept(false) {
    if (std::uncaught_exceptions() > FUncaught)
      RunGuarded(FC, [this] { FC->EndBusy(); });
    else
      FC->EndBusy();
  }
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

private:
  TDA_Component* FC;
  int FUncaught = std::uncaught_exceptions();
};

// Runs the steps in their order, each one even when a step before it raised. The closing steps
// of an end run user handlers (the transaction's own after-event, the session's, the links'
// notices); one handler that raises must not keep the datasets from hearing that their cursors
// and row locks are gone, nor the status from being told. The first failure reaches the caller
// once every step has run; a later one goes to the exception boundary.
void RunEach(TObject*) {}
template <class F, class... R>
void RunEach(TObject* Sender, F&& First, R&&... Rest) {
  auto Next = OnScopeExitReporting(Sender, [&] { RunEach(Sender, Rest...); });
  First();
}

}  // namespace

// ---- Public end operations ---------------------------------------------------------------------

void TDA_Transaction::Commit() {
  if (!TransactionOpen()) return UpdateStatus();
  TBusy Busy(this);
  SysCommit(false);
}

void TDA_Transaction::Rollback() {
  if (!TransactionOpen()) return UpdateStatus();
  TBusy Busy(this);
  SysRollback(false);
}

void TDA_Transaction::Refresh(bool CommitChanges) {
  TBusy Busy(this);
  if (CommitChanges)
    SysCommit(true);
  else
    SysRollback(true);
}

void TDA_Transaction::CommitRetaining() {
  if (!TransactionOpen()) return UpdateStatus();
  TBusy Busy(this);
  SysCommitRetaining(false);
}

void TDA_Transaction::SavePoint() {
  if (!Started()) return UpdateStatus();
  TBusy Busy(this);
  SysCommitRetaining(true);
}

void TDA_Transaction::RollbackRetaining() {
  if (!TransactionOpen()) return UpdateStatus();
  TBusy Busy(this);
  SysRollbackRetaining(false);
}

void TDA_Transaction::LosePoint() {
  if (!Started()) return UpdateStatus();
  TBusy Busy(this);
  SysRollbackRetaining(true);
}

void TDA_Transaction::ChangeIsolation(TDA_Isolation Value, bool CommitChanges) {
  if (Value == FIsolation) return;
  if (!TransactionOpen()) {
    SetIsolation(Value);
    return;
  }
  TBusy Busy(this);
  if (CommitChanges) {
    if (SysCommitBegin(true, true)) {
      FIsolation = Value;
      SysCommitEnd(true);
    }
  } else if (SysRollbackBegin(true)) {
    FIsolation = Value;
    SysRollbackEnd(true);
  }
}

void TDA_Transaction::SysCommit(bool ARefresh) {
  if (SysCommitBegin(ARefresh, true)) SysCommitEnd(ARefresh);
}

void TDA_Transaction::SysRollback(bool ARefresh) {
  if (SysRollbackBegin(ARefresh)) SysRollbackEnd(ARefresh);
}

void TDA_Transaction::SysBeforeEnd() {
  DoBeforeEnd();
  ProcessEvent(tetBeforeEnd);
  FireSession(&TDA_SessionBase::FBeforeEnd);
}

void TDA_Transaction::SysAfterEnd() {
  RunEach(
      this, [this] { ProcessEvent(tetAfterEnd); }, [this] { DoAfterEnd(); },
      [this] { FireSession(&TDA_SessionBase::FAfterEnd); });
}

void TDA_Transaction::HandleInternal(Exception& E) {
  if (CheckSession(false))
    FDA_Session->HandleInternalException(this, E);
  else if (DA_ApplicationHandler)
    DA_ApplicationHandler->HandleException(this, E);
}

// ---- Commit --------------------------------------------------------------------------------------

bool TDA_Transaction::SysCommitBegin(bool ARefresh, bool APostAll) {
  if (!TransactionOpen()) return false;
  if (FTransactionState == tsCommitPending || FTransactionState == tsCommitRefreshPending ||
      FTransactionState == tsRollbackPending || FTransactionState == tsRollbackRefreshPending)
    return false;
  const TDA_TransactionState Old = FTransactionState;
  SetTransactionState(ARefresh ? tsCommitRefreshPending : tsCommitPending);
  {
    auto Undo = OnScopeFailure([&] {
      FTransactionState = Old;
      UpdateStatus();
    });
    if (!FOATPending) {
      SysBeforeEnd();
      DoBeforeCommit();
      ProcessEvent(tetBeforeCommit);
      FireSession(&TDA_SessionBase::FBeforeCommit);
      if (APostAll) SysPostAll(false);
    }
    SysProcessCommitAction(true, true, ARefresh);
    if (Started()) API_Commit();
  }
  try {
    FDMLCache->ProcessItems(true);
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_Transaction.SysCommitBegin");
  }
  return true;
}

// The closing steps' guards raise on a normal exit, so that what a user's after-handler raises
// reaches the caller of the end, and they all run whatever one of them raises (a handler that
// raises does not stop the steps after it): the transaction is ended (state reset, explicit
// transaction closed, datasets and status told) before the failure goes on.
// Only when the end is already left by another exception does a handler's failure go to the
// exception boundary instead of replacing that first one.
void TDA_Transaction::SysCommitEnd(bool ARefresh) {
  auto Finally = OnScopeExitReporting(this, [this, ARefresh] {
    FCommitClosing = true;
    RunEach(
        this, [this] { ResetTransactionState(true); },
        [this, ARefresh] {
          if (FOATPending) return;
          if (!ARefresh) FInTransaction = false;
          DoAfterCommit();
        },
        [this] {
          if (!FOATPending) FireSession(&TDA_SessionBase::FAfterCommit);
        },
        [this] {
          if (!FOATPending) SysAfterEnd();
        },
        [this] { UpdateStatus(); });
  });
  SysProcessCommitAction(false, true, ARefresh);
  if (!FOATPending) ProcessEvent(tetAfterCommit);
}

// ---- Rollback ------------------------------------------------------------------------------------

bool TDA_Transaction::SysRollbackBegin(bool ARefresh) {
  if (!TransactionOpen()) return false;
  if (FTransactionState == tsCommitPending || FTransactionState == tsCommitRefreshPending ||
      FTransactionState == tsRollbackPending || FTransactionState == tsRollbackRefreshPending)
    return false;
  const TDA_TransactionState Old = FTransactionState;
  SetTransactionState(ARefresh ? tsRollbackRefreshPending : tsRollbackPending);
  {
    auto Undo = OnScopeFailure([&] {
      FTransactionState = Old;
      UpdateStatus();
    });
    SysBeforeEnd();
    DoBeforeRollback();
    ProcessEvent(tetBeforeRollback);
    FireSession(&TDA_SessionBase::FBeforeRollback);
    SysProcessCommitAction(true, false, ARefresh);
    if (Started()) {
      try {
        API_Rollback();
      } catch (Exception&) {
        // The server transaction is gone from here on whatever the server said: the end runs
        // to its close and the failure is raised when it is done.
        if (Started()) throw;
        FDeferredError = std::current_exception();
      }
    }
    try {
      FDMLCache->ProcessItems(false);
    } catch (Exception&) {
      ReportSwallowedException(u"TDA_Transaction.SysRollbackBegin");
    }
  }
  return true;
}

void TDA_Transaction::SysRollbackEnd(bool ARefresh) {
  // A rollback the server refused is the first failure of this end: it is taken now, so that
  // it is raised by this end alone and never by a later one, and a handler's failure after it
  // goes to the exception boundary.
  const std::exception_ptr Refused = std::exchange(FDeferredError, nullptr);
  {
    auto Finally = OnScopeExitReporting(this, [this, ARefresh] {
      RunEach(
          this, [this] { ResetTransactionState(true); },
          [this, ARefresh] {
            if (!ARefresh) FInTransaction = false;
            DoAfterRollback();
          },
          [this] { FireSession(&TDA_SessionBase::FAfterRollback); }, [this] { SysAfterEnd(); },
          [this] { UpdateStatus(); });
    });
    SysProcessCommitAction(false, false, ARefresh);
    ProcessEvent(tetAfterRollback);
    // After a refusal the steps' own errors go to the boundary: the refusal is what this end
    // raises, after the steps.
    if (Refused)
      RunGuarded(this, [&] { Finally.Run(); });
  }
  if (Refused) std::rethrow_exception(Refused);
}

// ---- Retaining forms -------------------------------------------------------------------------------

namespace {
bool RetainingPastLimit(TDA_Transaction* T, bool Point) {
  if (T->OpenCursors() > 0 || T->Isolation() != tiCommitted || (Point && T->InTransaction()))
    return false;
  return T->IsTimeDue(T->TimeoutProps()->AllowCheckOAT());
}
}  // namespace

void TDA_Transaction::ReleaseRowLocks() {
  if (FPessimisticLockCount <= 0) return;
  for (IDA_TransactionDataset* D : DatasetInterfaces())
    if (D->ReleaseRowLock(this)) --FPessimisticLockCount;
}

void TDA_Transaction::SysCommitRetaining(bool ASavePoint) {
  if (!TransactionOpen()) return;
  const TDA_TransactionState Old = FTransactionState;
  SetTransactionState(ASavePoint ? tsSavePointPending : tsCommitRetainingPending);
  bool HardEnd = false;
  {
    auto Undo = OnScopeFailure([&] {
      FTransactionState = Old;
      UpdateStatus();
    });
    if (ASavePoint) {
      DoBeforeSavePoint();
    } else {
      DoBeforeCommitRetaining();
      ProcessEvent(tetBeforeCommitRetaining);
      FireSession(&TDA_SessionBase::FBeforeCommitRetaining);
      SysPostAll(false);
    }
    if ((FTransactionState == tsSavePointPending ||
         FTransactionState == tsCommitRetainingPending) &&
        Started()) {
      if (!RetainingPastLimit(this, ASavePoint)) {
        API_CommitRetaining();
      } else {
        API_Commit();
        HardEnd = !Started();
      }
      if (ASavePoint) ReleaseRowLocks();
    }
  }
  try {
    FDMLCache->ProcessItems(true);
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_Transaction.SysCommitRetaining");
  }
  // Closing steps as at the end of a commit: run here, each whatever another raises.
  auto Finally = OnScopeExitReporting(this, [this, ASavePoint, HardEnd] {
    FCommitClosing = true;
    RunEach(
        this, [this] { ResetTransactionState(true); },
        [this, ASavePoint] {
          if (ASavePoint) {
            DoAfterSavePoint();
          } else {
            FInTransaction = false;
            DoAfterCommitRetaining();
          }
        },
        [this, ASavePoint] {
          if (!ASavePoint) FireSession(&TDA_SessionBase::FAfterCommitRetaining);
        },
        [this, HardEnd] {
          if (HardEnd) SysAfterEnd();
        },
        [this] { UpdateStatus(); });
  });
  ProcessEvent(ASavePoint ? tetAfterSavePoint : tetAfterCommitRetaining);
}

std::vector<TDA_Component*> TDA_Transaction::GiveUpGoneCursors() {
  // Started anew, the transaction's cursors went with the old server transaction. They are given
  // up before anything hears of the end: a dataset read while its cached rows hear of the
  // rollback (a control filling its rows, a handler of the transaction's events) reads through
  // a new cursor instead of failing its fetch on the gone one. The datasets are read again only
  // after that (RefreshAfterRollbackRetaining, told which had a cursor here); read at once, as
  // the end's last step has it, they read the applied rows as the server's.
  std::vector<TDA_Component*> Gone;
  Integer I = 0;
  while (I < _DatasetCount()) {
    TDA_Component* C = Dataset(I);
    if (IDA_TransactionDataset* D = AsTransactionDataset(C)) {
      try {
        if (D->GetUnidirectional()) {
          D->Close();
        } else if (D->GetCursorIsOpen(this)) {
          Gone.push_back(C);
          D->KillCursor();
        }
      } catch (Exception& E) {
        HandleInternal(E);
      }
    }
    if (I < _DatasetCount() && Dataset(I) == C) ++I;
  }
  return Gone;
}

void TDA_Transaction::SysRollbackRetaining(bool ALosePoint) {
  if (!TransactionOpen()) return;
  const TDA_TransactionState Old = FTransactionState;
  SetTransactionState(ALosePoint ? tsLosePointPending : tsRollbackRetainingPending);
  bool HardEnd = false;
  // The datasets are read again once they have heard of the rollback, below; StartedAnew: the
  // client has no retaining rollback, so the transaction was rolled back and started anew, and
  // Gone holds the datasets whose cursors went with the old server transaction.
  bool ReadAfterEvent = false;
  bool StartedAnew = false;
  std::vector<TDA_Component*> Gone;
  {
    auto Undo = OnScopeFailure([&] {
      FTransactionState = Old;
      UpdateStatus();
    });
    if (ALosePoint) {
      DoBeforeLosePoint();
    } else {
      DoBeforeRollbackRetaining();
      ProcessEvent(tetBeforeRollbackRetaining);
      FireSession(&TDA_SessionBase::FBeforeRollbackRetaining);
      SysCancelAll(false);
    }
    if ((FTransactionState == tsLosePointPending ||
         FTransactionState == tsRollbackRetainingPending) &&
        Started()) {
      if (!RetainingPastLimit(this, ALosePoint)) {
        const Cardinal Ends = ServerEnds();
        API_RollbackRetaining();
        ReadAfterEvent = true;
        StartedAnew = ServerEnds() != Ends;
        if (StartedAnew) Gone = GiveUpGoneCursors();
        if (!Started()) {
          // Rolled back, and the new start failed (API_RollbackRetaining keeps its failure):
          // the server transaction ended and none runs, an end that did not keep the
          // transaction. The datasets hear of the rollback below and are not read again: the
          // reading would start a transaction behind the caller, who is about to hear that
          // the start failed.
          HardEnd = true;
          ReadAfterEvent = false;
        }
      } else {
        HardEnd = true;
        try {
          API_Rollback();
        } catch (Exception&) {
          // As in a plain rollback: the server transaction is gone whatever the server said, so
          // the end runs to its close (the recorded changes dropped, the end events fired) and
          // the failure is raised when it is done. Raised here, the state would read active
          // and the next commit would announce the rolled-back changes.
          if (Started()) throw;
          FDeferredError = std::current_exception();
        }
      }
      if (ALosePoint) ReleaseRowLocks();
      try {
        FDMLCache->ProcessItems(false);
      } catch (Exception&) {
        ReportSwallowedException(u"TDA_Transaction.SysRollbackRetaining");
      }
    }
  }
  // Closing steps as at the end of a rollback: a refused server rollback is raised after them
  // and before anything a handler raises.
  const std::exception_ptr Refused = std::exchange(FDeferredError, nullptr);
  {
    auto Finally = OnScopeExitReporting(this, [this, ALosePoint, HardEnd, ReadAfterEvent,
                                                StartedAnew, &Gone] {
      RunEach(
          this,
          [this, ReadAfterEvent, StartedAnew, &Gone] {
            // Read again after the datasets heard of the rollback: their cached rows are pending
            // again by then, each back under the key it had before the apply. Read before, the
            // read saw the applied rows as the server's: an applied new row was linked first
            // instead of waiting for its place, and a row whose applied key edit the rollback
            // takes back waited under a key the server no longer has. So also when the
            // transaction was started anew, and when the server refused the rollback there.
            if (ReadAfterEvent) RefreshAfterRollbackRetaining(StartedAnew, Gone);
          },
          [this] { ResetTransactionState(true); },
          [this, ALosePoint] {
            if (ALosePoint) {
              DoAfterLosePoint();
            } else {
              FInTransaction = false;
              DoAfterRollbackRetaining();
            }
          },
          [this, ALosePoint] {
            if (!ALosePoint) FireSession(&TDA_SessionBase::FAfterRollbackRetaining);
          },
          [this, HardEnd] {
            if (HardEnd) SysAfterEnd();
          },
          [this] { UpdateStatus(); });
    });
    ProcessEvent(ALosePoint ? tetAfterLosePoint : tetAfterRollbackRetaining);
    // After a refusal the steps' own errors go to the boundary: the refusal is what this end
    // raises, after the steps.
    if (Refused)
      RunGuarded(this, [&] { Finally.Run(); });
  }
  if (Refused) std::rethrow_exception(Refused);
}

// ---- Server calls ----------------------------------------------------------------------------------

void TDA_Transaction::AfterServerEnd(bool CommitTicks) {
  FLastStopped = Now();
  ++FServerEnds;
  const Cardinal Ticks = GetTickCount();
  for (Integer I = 0; I < GetConnectionCount(); ++I) {
    TDA_Connection* C = GetConnection(I);
    C->AdjustStartedTransactionCount(-1);
    C->TouchKeepAlive();
    if (CommitTicks) C->SetCommitLastTicks(Ticks);
  }
  ResetPassiveMaintenance();
}

void TDA_Transaction::API_Commit() {
  if (!Started()) return;
  CheckSession(true);
  const String Name = GetFullIdentName(this, false);
  Monitor(Name + u".API_Commit()\r\n" + Name + u".OpenCursors = " + IntToStr(FOpenCursors));
  TDA_StatusVector Status{};
  ISC_STATUS Code = FDA_Session->isc_commit_transaction(Status.data(), &FtrHandle);
  if (Code != 0 && !CheckLostConnection(Code, Status)) {
    for (Integer I = 0; I < GetConnectionCount(); ++I) GetConnection(I)->FlushSchemaCache();
    if (Started()) {
      Status = {};
      Code = FDA_Session->isc_commit_transaction(Status.data(), &FtrHandle);
    }
  }
  if (Code != 0) {
    FTimeoutProps->SetDisableCheckOATFromError(true);
    FDA_Session->HandleException(this, Code, Status, true);
  }
  if (TDA_SessionBase::ClientMonitorHooksIn()) {
    Integer StartedCount = 0;
    for (TDA_Component* C : FDA_Session->Session_Transactions())
      if (auto* T = dynamic_cast<TDA_Transaction*>(C); T && T->Started()) ++StartedCount;
    Monitor(GetFullIdentName(FDA_Session, false) + u".StartedTransactions = " +
            IntToStr(StartedCount));
  }
  if (!Started()) AfterServerEnd(true);
}

void TDA_Transaction::API_CommitRetaining() {
  CheckSession(true);
  Monitor(GetFullIdentName(this, false) + u".API_CommitRetaining()");
  TDA_StatusVector Status{};
  ISC_STATUS Code = FDA_Session->isc_commit_retaining(Status.data(), &FtrHandle);
  if (Code != 0 && !CheckLostConnection(Code, Status)) {
    const Cardinal Ticks = GetTickCount();
    for (Integer I = 0; I < GetConnectionCount(); ++I) {
      GetConnection(I)->FlushSchemaCache();
      GetConnection(I)->TouchKeepAlive();
      GetConnection(I)->SetCommitLastTicks(Ticks);
    }
    Status = {};
    Code = FDA_Session->isc_commit_retaining(Status.data(), &FtrHandle);
  }
  if (Code != 0) FDA_Session->HandleException(this, Code, Status, true);
}

void TDA_Transaction::API_Rollback() {
  if (!Started()) return;
  CheckSession(true);
  for (Integer I = 0; I < GetConnectionCount(); ++I) {
    TDA_Connection* C = GetConnection(I);
    const Int64 Since = GetTickCountDiff(C->EventsLastTicks());
    const Int64 Wait = 2 * static_cast<Int64>(C->EventsTicksBuffer());
    if (Since >= 0 && Since < Wait) Sleep(static_cast<Cardinal>(Wait - Since));
  }
  const String Name = GetFullIdentName(this, false);
  const String Cursors =
      u"\r\n" + GetFullIdentName(FDA_Session, false) + u".OpenCursors = " + IntToStr(FOpenCursors);
  TDA_StatusVector Status{};
  ISC_STATUS Code = 0;
  if (!FServerConnectionWasLost) {
    Monitor(Name + u".API_Rollback()" + Cursors);
    Code = FDA_Session->isc_rollback_transaction(Status.data(), &FtrHandle);
  } else {
    Monitor(Name + u".API_Rollback( NIL )" + Cursors);
  }
  const bool Lost = Code != 0 && CheckLostConnection(Code, Status);
  FtrHandle = 0;
  AfterServerEnd(false);
  // A rollback the server refused is reported: the caller must not take the work as undone
  // without knowing. A connection that is gone has ended the transaction by itself.
  if (Code != 0 && !Lost) FDA_Session->HandleException(this, Code, Status, true);
}

void TDA_Transaction::API_RollbackRetaining() {
  CheckSession(true);
  TDA_ClientLib* Lib = FDA_Session->DA_ClientLib();
  if (!FDA_Session->CheckClientLib(true) || !Lib || !Lib->isc_rollback_retaining) {
    Monitor(GetFullIdentName(this, false) + u".API_RollbackRetaining( HARD )");
    try {
      API_Rollback();
    } catch (Exception&) {
      // The old server transaction is gone even when the server refused the rollback: the
      // retaining step still gets its new transaction and runs to its end, which raises the
      // failure when it is done (the step that called this one).
      if (Started()) throw;
      FDeferredError = std::current_exception();
    }
    {
      // The old server transaction is gone once the rollback ran, whatever the server said, and
      // a new start that fails leaves none behind it. Raised here, the end's undo put the state
      // back as active with no server transaction behind it, the datasets heard nothing of the
      // rollback, and the next commit took the rows the server had rolled back as committed
      // (their apply then wrote nothing: the rows were lost, and the commit said it succeeded).
      // So the failed start is kept as a refused rollback is: the end runs to its close, the
      // transaction left not started (SysRollbackRetaining), and the failure is raised when it
      // is done. A refused rollback before it is the first failure and is the one raised.
      // A server transaction that began all the same is the new one: its failure is raised at
      // once, as before, and the end's undo runs.
      auto Drop = OnScopeFailure([this] { FDeferredError = nullptr; });
      try {
        API_Start();
      } catch (Exception&) {
        if (Started()) throw;
        if (FDeferredError)
          ReportSwallowedException(u"TDA_Transaction.API_RollbackRetaining");
        else
          FDeferredError = std::current_exception();
      }
    }
  } else {
    Monitor(GetFullIdentName(this, false) + u".API_RollbackRetaining()");
    TDA_StatusVector Status{};
    const ISC_STATUS Code = FDA_Session->isc_rollback_retaining(Status.data(), &FtrHandle);
    for (Integer I = 0; I < GetConnectionCount(); ++I) GetConnection(I)->TouchKeepAlive();
    if (Code != 0) {
      CheckLostConnection(Code, Status);
      FDA_Session->HandleException(this, Code, Status, true);
    }
  }
  // The datasets are read again by SysRollbackRetaining once the end's events have reached them,
  // also when the transaction was started anew here (its cursors given up there at once).
  ResetPassiveMaintenance();
}
