// Timeouts of an open server transaction: the quiet commit of idle read-committed work (so the
// server's oldest active transaction can advance), fetch-and-commit attempts, the user prompt,
// the forced close, and pausing.
#include "DA_Transaction.h"
#include "DA_UtilsTicks.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "TickCount.h"

// Copies every timeout field from another TDA_TimeoutProps; any other kind of source goes to the
// base Assign.
void TDA_TimeoutProps::Assign(TPersistent* Source) {
  auto* S = dynamic_cast<TDA_TimeoutProps*>(Source);
  if (!S) {
    TPersistent::Assign(Source);
    return;
  }
  FAllowCheckOAT = S->FAllowCheckOAT;
  FAttempt = S->FAttempt;
  FAttemptMaxRows = S->FAttemptMaxRows;
  FAttemptTicks = S->FAttemptTicks;
  FAttemptRetry = S->FAttemptRetry;
  FNextAttempt = S->FNextAttempt;
  FPromptUser = S->FPromptUser;
  FPromptUserDuration = S->FPromptUserDuration;
  FPromptUserRetry = S->FPromptUserRetry;
  FNextPromptUser = S->FNextPromptUser;
  FForceClosed = S->FForceClosed;
  FDefaultAllowCheckOAT = S->FDefaultAllowCheckOAT;
}

namespace {
// No state, inactive and activation-pending count as idle; any other state blocks the quiet commit
// and the fetch attempt.
bool IdleState(TDA_TransactionState S) {
  return S == tsNone || S == tsInactive || S == tsActivePending;
}
}  // namespace

void TDA_Transaction::CheckOAT() {
  // Commits only a started read-committed transaction with no open cursors, no pessimistic locks,
  // an idle state and no pending activations, once AllowCheckOAT is due and not disabled after an
  // error.
  if (!Started() || FIsolation != tiCommitted || FOpenCursors != 0 || FPessimisticLockCount != 0 ||
      !IdleState(FTransactionState) || FActivatePendingCount != 0 ||
      !IsTimeDue(FTimeoutProps->AllowCheckOAT()) || FTimeoutProps->DisableCheckOATFromError())
    return;
  // A failed commit is reported and swallowed, so passive processing keeps running on later calls.
  try {
    API_Commit();
    ResetTransactionState(false);
    SysAfterEnd();
    UpdateStatus();
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_Transaction.CheckOAT");
  }
}

void TDA_Transaction::ProcessPassiveTasks(bool& IsDone, bool& IsWaiting, bool& IsAborted) {
  TDA_Component::ProcessPassiveTasks(IsDone, IsWaiting, IsAborted);
  // The base tasks run first; an unstarted transaction adds nothing and leaves IsWaiting as the
  // base set it.
  if (!Started()) return;
  TDA_TimeoutProps& P = *FTimeoutProps;
  // Timeout work waits for a due AllowCheckOAT, a session and a session that is not busy. Each
  // later step checks Started() again because the step before may have committed or closed the
  // transaction.
  if (IsTimeDue(P.AllowCheckOAT()) && CheckSession(true) && FDA_Session->BusyLevel() == 0) {
    bool Done = true;
    CheckOAT();
    if (Started() && P.Attempt() != 0 && IsTimeDue(P.NextAttempt())) {
      // The sum is clamped before narrowing: NextAttempt 65000 plus AttemptRetry 1000 gives 66000,
      // stored as 65535, so the Word does not wrap.
      const Cardinal Next = static_cast<Cardinal>(P.NextAttempt()) + P.AttemptRetry();
      P.SetNextAttempt(static_cast<Word>(Next > 65535 ? 65535 : Next));
      SysTimeOutAttempt(Done);
      CheckOAT();
    }
    if (Started() && P.PromptUser() != 0 && IsTimeDue(P.NextPromptUser())) {
      // The prompt time moves on before the prompt runs, so the next prompt is already scheduled
      // when the handler returns.
      P.SetNextPromptUser(static_cast<Word>(P.NextPromptUser() + P.PromptUserRetry()));
      SysTimeOutPromptUser();
      CheckOAT();
    }
    if (Started() && P.ForceClosed() != 0 && IsTimeDue(P.ForceClosed())) Close();
    // Done can only turn a true IsDone false; it never raises a false one.
    if (IsDone) IsDone = Done;
  }
  // A started transaction keeps the caller waiting for more passive work.
  if (!IsWaiting) IsWaiting = Started();
}

void TDA_Transaction::SysTimeOutAttempt(bool& IsDone) {
  // Nothing is tried unless the transaction is read-committed, idle, lock-free and has at least
  // one open cursor.
  if (!Started() || FIsolation != tiCommitted || FOpenCursors <= 0 || FPessimisticLockCount != 0 ||
      !IdleState(FTransactionState))
    return;
  const TDA_TimeoutProps& P = *FTimeoutProps;
  // Every open cursor must be able to survive a commit.
  for (IDA_TransactionDataset* D : DatasetInterfaces()) {
    if (D->GetIsBindingCursor() || !D->GetCursorIsOpen(this)) continue;
    // A cursor with an unposted edit, a one-way cursor or one already fetching cannot survive a
    // commit, so the whole attempt stops.
    if (D->GetNeedToPost() || D->GetUnidirectional() || D->GetFetching()) return;
    // Each remaining cursor gets at most AttemptTicks and AttemptMaxRows. A positive result ends
    // the attempt, and IsDone then stays true only if that cursor has closed.
    const Integer Rows = D->SysFetchAll(P.AttemptTicks(), P.AttemptMaxRows());
    CheckOAT();
    if (Rows > 0) {
      if (IsDone) IsDone = !D->GetCursorIsOpen(this);
      return;
    }
    if (D->GetCursorIsOpen(this) && D->GetHasOrderingField()) D->KillCursor();
    if (D->GetRefreshAction() == raOpen && D->GetCursorIsOpen(this) && !D->GetKeyLinksExist())
      return;
  }
  if (Started()) {
    const std::vector<IDA_TransactionDataset*> All = DatasetInterfaces();
    // Worked example: three datasets give 6, capped at 4 while the transaction is active; with
    // AttemptTicks 500 the second pass stops after about 2000 ticks.
    Integer Factor = 2 * static_cast<Integer>(All.size());
    const Integer Cap = TransactionIsActive() ? 4 : 6;
    if (Factor > Cap) Factor = Cap;
    const Int64 Budget = static_cast<Int64>(P.AttemptTicks()) * Factor;
    Cardinal Begin = GetTickCount();
    if (Begin == 0) Begin = 1;
    for (IDA_TransactionDataset* D : All) {
      // The second pass tops up open cursors that the commit will not close or fetch itself and
      // that hold fewer than AttemptMaxRows rows, with 3 × AttemptTicks each.
      if (D->GetCursorIsOpen(this) && D->GetCommitAction() != caClose &&
          D->GetCommitAction() != caFetchAll && D->GetBufferRowCount() < P.AttemptMaxRows())
        D->SysFetchAll(3 * P.AttemptTicks(), 0);
      if (GetTickCountDiff(Begin) > Budget) break;
    }
  }
  CheckOAT();
  if (IdleState(FTransactionState) && Started()) {
    // FOATPending is true only during this commit. A transaction that was explicitly in progress
    // is started again so callers still find one open.
    TRestore<bool> Guard(FOATPending, true);
    const bool WasInTransaction = FInTransaction;
    Commit();
    if (WasInTransaction && !FInTransaction) StartTransaction();
  }
}

void TDA_Transaction::SysTimeOutPromptUser() {
  // An assigned handler replaces the default. The default beeps and asks to end the transaction
  // only when the session is free and the transaction is active.
  if (FOnTimeoutPromptUser) {
    FOnTimeoutPromptUser(this);
    return;
  }
  if (CheckSession(false) && !FDA_Session->GetIsBusy() && TransactionIsActive()) {
    Beep();
    EndWithConfirm(true);
  }
}

// ---- Pausing -------------------------------------------------------------------------------------

bool TDA_Transaction::CanPause() {
  // Pausing is refused while started transactions are disabled from it or in a pending state;
  // otherwise it is allowed only when inactive, unless OnGetCanPause changes the answer.
  if (!Started() || FPauseDisabled != 0) return false;
  if (PendingTransactionStates.Contains(FTransactionState)) return false;
  bool Result = !TransactionIsActive();
  if (FOnGetCanPause) FOnGetCanPause(this, Result);
  return Result;
}

// Pauses nest as a count: only the first one begins the commit or rollback, and FResumeFromCommit
// records which of them Resume must finish.
bool TDA_Transaction::Pause(bool CommitChanges) {
  if (CanPause()) {
    if (IsPaused()) {
      ++FPaused;
    } else {
      TRestore<bool> Pending(FIsPausePending, true);
      BeginBusy(false);
      auto End = OnScopeExit([this] { EndBusy(); });
      if (CommitChanges) {
        FResumeFromCommit = true;
        SysCommitBegin(true, true);
      } else {
        FResumeFromCommit = false;
        SysRollbackBegin(true);
      }
      ++FPaused;
      DoPauseChanged();
    }
  }
  return IsPaused();
}

bool TDA_Transaction::Resume(bool WithRestart) {
  if (IsPaused()) {
    // Only the resume that brings the count to zero ends the commit or rollback; if that end
    // raises, the count is put back so the transaction stays paused.
    --FPaused;
    if (FPaused == 0) {
      {
        auto Undo = OnScopeFailure([&] { ++FPaused; });
        BeginBusy(false);
        auto End = OnScopeExit([this] { EndBusy(); });
        if (FResumeFromCommit) {
          SysCommitEnd(WithRestart);
          FResumeFromCommit = false;
        } else {
          SysRollbackEnd(WithRestart);
        }
      }
      DoPauseChanged();
    }
  }
  return !IsPaused();
}

void TDA_Transaction::DisablePause() {
  // Disabling is refused while paused; each call adds one more disable to the count.
  if (IsPaused()) throw EDA_TransactionError(this, SDA_TransactionPaused);
  ++FPauseDisabled;
}
