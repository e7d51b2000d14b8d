// The transaction and its datasets: the commit actions around every end, post-all and
// cancel-all, cached updates, closing (with and without a prompt), the refresh after a rollback
// retaining, and immediate execution of SQL text.
#include <algorithm>
#include <exception>
#include <memory>

#include "DA_ParseSQL.h"
#include "DA_TranComponent.h"
#include "DA_Transaction.h"
#include "DA_TraceSecrets.h"
#include "DA_TransactionDMLCache.h"
#include "DA_Utils.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

TDA_SchemaInvalidateHook DA_SchemaCacheInvalidate = nullptr;

namespace {

class TBusy {
public:
  TBusy(TDA_Component* C, bool Yield) : FC(C) { FC->BeginBusy(Yield); }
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

TComponent* AsComponent(IDA_TransactionDataset* D) { return dynamic_cast<TComponent*>(D); }

}  // namespace

IDA_TransactionDataset* AsTransactionDataset(TComponent* C) {
  return dynamic_cast<IDA_TransactionDataset*>(C);
}

bool TDA_Transaction::IsDMLTransactionOf(IDA_TransactionDataset* D) {
  auto* T = dynamic_cast<TDA_TranComponent*>(D);
  return T && T->CheckTransaction(false, tmWriteDML, false) == this;
}

// ---- Commit actions --------------------------------------------------------------------------------

void TDA_Transaction::SysProcessCommitAction(bool ABegin, bool ACommit, bool ARefresh) {
  Integer I = 0;
  while (I < _DatasetCount()) {
    TDA_Component* C = Dataset(I);
    IDA_TransactionDataset* D = AsTransactionDataset(C);
    if (!D) {
      ++I;
      continue;
    }
    if (ABegin && !FOATPending && D->GetNeedToPost() && !D->GetCachedUpdates() &&
        IsDMLTransactionOf(D)) {
      if (ACommit)
        D->SysPost();
      else
        D->SysCancel();
    }
    try {
      const bool OpenHere = D->GetCursorIsOpen(this);
      const bool KilledHere = D->GetCursorWasKilled(this);
      bool ClearFlags = true;
      TDA_Connection* First = GetConnection(0);
      if (FOATPending && D->GetHasOrderingField()) {
        if (ABegin && OpenHere) D->KillCursor();
        ClearFlags = false;
      } else if (!OpenHere && !KilledHere && D->GetCommitAction() == caInvalidateCursor) {
        ClearFlags = false;
      } else if (FClosePending || D->GetUnidirectional() || !First ||
                 ((First->ConnectionStatus() == csDisconnectPending ||
                   First->ConnectionStatus() == csDropPending) &&
                  First->ConnectionClosing())) {
        if (ABegin) {
          if (D->GetIsBindingCursor())
            D->KillCursor();
          else
            D->Close();
        }
      } else if (ARefresh) {
        if (ABegin)
          D->KillCursor();
        else
          D->Refresh();
      } else {
        switch (D->GetCommitAction()) {
          case caClose:
            if (ABegin) {
              if (OpenHere || (D->BufferActive() && !FOATPending)) {
                if (FOATPending && D->GetRefreshAction() != raOpen)
                  D->KillCursor();
                else
                  D->Close();
              }
            } else if (KilledHere && !D->GetHasOrderingField() && FOATPending &&
                       D->GetRefreshAction() != raOpen) {
              const RawByteString Mark = D->GetBookmark();
              D->RefreshKeys(&Mark);
            }
            break;
          case caInvalidateCursor:
            if (ABegin) {
              if (OpenHere || (!ACommit && D->GetHasChangeFlags())) D->KillCursor();
            } else if (KilledHere && !D->GetHasOrderingField()) {
              const RawByteString Mark = D->GetBookmark();
              D->RefreshKeys(&Mark);
            }
            break;
          case caFetchAll:
            if (ABegin && D->GetActive()) D->FetchAll();
            break;
          case caRefreshKeys:
          case caRefresh:
            if (ABegin) {
              D->KillCursor();
            } else if (D->GetActive() || KilledHere) {
              if (D->GetCommitAction() == caRefresh)
                D->Refresh();
              else
                D->RefreshKeys(nullptr);
            }
            break;
        }
      }
      if (!ABegin && ClearFlags) D->ClearChangeFlags();
    } catch (Exception& E) {
      HandleInternal(E);
    }
    // A dataset that left the list is not stepped over.
    if (I < _DatasetCount() && Dataset(I) == C) ++I;
  }
}

void TDA_Transaction::RefreshAfterRollbackRetaining(bool Hard,
                                                    const std::vector<TDA_Component*>& Gone) {
  // Run once the datasets have heard of the end (SysRollbackRetaining), not as the server call's
  // last step: read before, an applied cached row was read as the server's (see there).
  Integer I = 0;
  while (I < _DatasetCount()) {
    TDA_Component* C = Dataset(I);
    if (IDA_TransactionDataset* D = AsTransactionDataset(C)) {
      try {
        // Started anew, the transaction lost its cursors on the server: a dataset that had not
        // read to its end (one in Gone) is read again, read-only too, or it would read the rest
        // through a cursor of its own later. Its gone cursor, and a unidirectional dataset, were
        // given up at once (GiveUpGoneCursors); a cursor opened since is a live one. One that
        // cannot be read again now (its row holds a change this end does not take: one for its
        // cache, or one another transaction writes) keeps its rows and the change, and reads
        // the rest anew when it needs them.
        const bool HadCursor = Hard && std::find(Gone.begin(), Gone.end(), C) != Gone.end();
        if (!D->GetUnidirectional() &&
            (!(D->GetReadOnly() || D->GetRefreshAction() == raOpen ||
               (!Hard && !D->GetHasChangeFlags())) ||
             HadCursor)) {
          if (D->BufferActive() && !D->GetNeedToPost()) D->Refresh();
          D->ClearChangeFlags();
        }
      } catch (Exception& E) {
        HandleInternal(E);
      }
    }
    if (I < _DatasetCount() && Dataset(I) == C) ++I;
  }
}

// ---- Post all, cancel all ----------------------------------------------------------------------

void TDA_Transaction::PostAll() {
  if (!TransactionOpen()) return;
  TBusy Busy(this, false);
  SysPostAll(true);
}

void TDA_Transaction::CancelAll() {
  if (!TransactionOpen()) return;
  TBusy Busy(this, false);
  SysCancelAll(true);
}

namespace {
TDA_Transaction* UpdatesTransactionOf(IDA_TransactionDataset* D) {
  auto* T = dynamic_cast<TDA_TranComponent*>(D);
  return T ? T->GetTransactionForUpdates() : nullptr;
}
TDA_Transaction* TransactionOf(IDA_TransactionDataset* D) {
  auto* T = dynamic_cast<TDA_TranComponent*>(D);
  return T ? T->GetTransaction() : nullptr;
}
}  // namespace

void TDA_Transaction::SysPostAll(bool IncludeCached) {
  Integer Cached = 0;
  for (IDA_TransactionDataset* D : DatasetInterfaces()) {
    TDA_Transaction* U = UpdatesTransactionOf(D);
    if (U && U != this) continue;
    if (D->GetNeedToPost() && (IncludeCached || !D->GetCachedUpdates())) {
      // The master goes first whenever it has to post, inserting or editing: a dataset
      // tells only that it needs to post, and posting an edited master before its detail
      // changes nothing but the order.
      IDA_TransactionDataset* M = D->GetMasterDataset();
      if (M && TransactionOf(M) == this && M->GetNeedToPost()) M->SysPost();
      D->SysPost();
    }
    if (D->GetNeedToPost() && D->GetCachedUpdates()) ++Cached;
  }
  if (FPostPendingCount - Cached > 0) throw EDA_TransactionError(this, SDA_FailedToPostAll);
}

void TDA_Transaction::SysCancelAll(bool IncludeCached) {
  Integer Cached = 0;
  for (IDA_TransactionDataset* D : DatasetInterfaces()) {
    TDA_Transaction* U = UpdatesTransactionOf(D);
    if (U && U != this) continue;
    if (D->GetNeedToPost() && (IncludeCached || !D->GetCachedUpdates())) D->SysCancel();
    if (D->GetNeedToPost() && D->GetCachedUpdates()) ++Cached;
  }
  if (FPostPendingCount - Cached > 0) throw EDA_TransactionError(this, SDA_FailedToCancelAll);
}

// ---- Cached updates ------------------------------------------------------------------------------

void TDA_Transaction::ApplyUpdates(const std::vector<IDA_TransactionDataset*>& Datasets) {
  SysApplyUpdates(Datasets, FIsolation);
}

void TDA_Transaction::ApplyUpdates(const std::vector<IDA_TransactionDataset*>& Datasets,
                                   TDA_Isolation AIsolation) {
  SysApplyUpdates(Datasets, AIsolation);
}

namespace {
bool AllDatasets(const std::vector<IDA_TransactionDataset*>& Datasets) {
  return Datasets.empty() || Datasets.front() == nullptr;
}
}  // namespace

void TDA_Transaction::SysApplyUpdates(const std::vector<IDA_TransactionDataset*>& Datasets,
                                      TDA_Isolation AIsolation) {
  if (FTransactionState == tsActive || FActivatePendingCount != 0)
    throw EDA_TransactionError(this, SDA_TransactionHasPendingChanges);
  const TDA_Isolation Saved = FIsolation;
  auto Restore = OnScopeExit([this, Saved] { FIsolation = Saved; });
  if (AIsolation != FIsolation) {
    CheckOAT();
    if (Started()) throw EDA_TransactionError(this, SDA_TransactionHasPendingChanges);
    FIsolation = AIsolation;
  }
  TBusy Busy(this, true);
  ProcessEvent(tetBeforeApplyUpdates);
  StartTransaction();
  {
    auto Undo = OnScopeFailure([&] {
      try {
        Rollback();
      } catch (Exception& E) {
        HandleInternal(E);
      }
    });
    if (!AllDatasets(Datasets)) {
      for (IDA_TransactionDataset* D : Datasets) {
        if (!D) continue;
        if (!IsDMLTransactionOf(D)) {
          TComponent* C = AsComponent(D);
          throw EDA_TransactionError(
              this, Format(SDA_CannotUpdateNotOwned, {C ? C->Name() : String(), Name()}));
        }
        D->ApplyUpdates();
      }
    } else {
      const std::vector<IDA_TransactionDataset*> All = DatasetInterfaces();
      for (IDA_TransactionDataset* D : All)
        if (D->GetIsBDataset() && D->GetMasterDataset()) D->ApplyUpdates();
      for (IDA_TransactionDataset* D : All)
        if (D->GetIsBDataset() && !D->GetMasterDataset()) D->ApplyUpdates();
    }
    FCommitClosing = false;
    // Once the commit's closing steps have begun the server holds the updates: the datasets let
    // their cached copies go even when a user's after-handler of the commit raised, or a second
    // apply would write them again.
    auto Saved = OnScopeFailure([&] {
      if (FCommitClosing) SysCommitUpdates(Datasets);
    });
    Commit();
  }
  SysCommitUpdates(Datasets);
}

void TDA_Transaction::SysCommitUpdates(const std::vector<IDA_TransactionDataset*>& Datasets) {
  if (!AllDatasets(Datasets)) {
    for (IDA_TransactionDataset* D : Datasets)
      if (D) D->CommitUpdates();
  } else {
    for (IDA_TransactionDataset* D : DatasetInterfaces())
      if (D->GetIsBDataset()) D->CommitUpdates();
  }
  ProcessEvent(tetAfterApplyUpdates);
}

void TDA_Transaction::CancelUpdates(const std::vector<IDA_TransactionDataset*>& Datasets) {
  if (!AllDatasets(Datasets)) {
    for (IDA_TransactionDataset* D : Datasets) {
      if (!D) continue;
      if (!IsDMLTransactionOf(D)) {
        TComponent* C = AsComponent(D);
        throw EDA_TransactionError(
            this, Format(SDA_CannotUpdateNotOwned, {C ? C->Name() : String(), Name()}));
      }
      D->CancelUpdates();
    }
  } else {
    for (IDA_TransactionDataset* D : DatasetInterfaces())
      if (D->GetIsBDataset()) D->CancelUpdates();
  }
}

// ---- Closing ---------------------------------------------------------------------------------------

void TDA_Transaction::CloseWithLosses() {
  for (IDA_TransactionDataset* D : DatasetInterfaces())
    if (D->GetIsBDataset()) D->CancelUpdates();
  SysRollback(false);
}

void TDA_Transaction::Close() {
  if (!TransactionOpen()) return;
  TBusy Busy(this, false);
  if (FClosePending) return;
  TRestore<bool> Pending(FClosePending, true);
  auto ClearExplicit = OnScopeExit([this] { FInTransaction = false; });
  if (GetAutoCommit() && !FServerConnectionWasLost && !FInTransaction) {
    try {
      // The work was not saved. When the server transaction is still open it is rolled back
      // so that the close ends it, but the failed commit is always raised: the caller must
      // learn that the changes are gone.
      auto Undo = OnScopeFailure([this] {
        if (TransactionOpen() || FActivatePendingCount != 0) CloseWithLosses();
      });
      SysCommit(false);
    } catch (Exception& E) {
      if (!IsDestroying()) throw;
      HandleInternal(E);
    }
    return;
  }
  try {
    CloseWithLosses();
  } catch (Exception& E) {
    if (!IsDestroying()) throw;
    HandleInternal(E);
  }
}

TModalResult TDA_Transaction::ConfirmEnd(bool AllowCancel, bool Retaining) {
  String Prompt = Trim(FConfirmClosePrompt->Text());
  if (Prompt.empty()) Prompt = SDA_SaveChanges;
  const TModalResult R = DA_ApplicationHandler->PromptUser(this, Prompt, 0, AllowCancel);
  const bool Cached = GetCachedUpdatePendingCount() > 0;
  if (R == DA_mrOk || R == DA_mrYes) {
    if (Cached)
      ApplyUpdates({});
    else if (Retaining)
      CommitRetaining();
    else
      Commit();
  } else if (R == DA_mrNo) {
    if (Cached)
      CancelUpdates({});
    else if (Retaining)
      RollbackRetaining();
    else
      Rollback();
  } else if (R == DA_mrCancel) {
    return DA_mrCancel;
  }
  return DA_mrOk;
}

TModalResult TDA_Transaction::CloseWithConfirm(bool AllowCancel) {
  if (!DA_ApplicationHandler) throw EDA_Error(this, SDA_CloseWithConfirmUnsupported);
  if (TransactionIsActive()) return ConfirmEnd(AllowCancel, false);
  if (!Started() && !FInTransaction) return DA_mrOk;
  {
    auto Undo = OnScopeFailure([&] { Rollback(); });
    Commit();
  }
  return DA_mrOk;
}

TModalResult TDA_Transaction::EndWithConfirm(bool AllowCancel) {
  if (!DA_ApplicationHandler) throw EDA_Error(this, SDA_EndWithConfirmUnsupported);
  if (TransactionIsActive()) return ConfirmEnd(AllowCancel, true);
  if (FInTransaction) CommitRetaining();
  return DA_mrOk;
}

void TDA_Transaction::CloseDatasets() {
  Integer I = 0;
  while (I < _DatasetCount()) {
    TDA_Component* C = Dataset(I);
    if (IDA_TransactionDataset* D = AsTransactionDataset(C)) D->Close();
    if (I < _DatasetCount() && Dataset(I) == C)
      ++I;
    else
      I = 0;
  }
}

// ---- Record changes ------------------------------------------------------------------------------

void TDA_Transaction::AddDMLCacheItem(TDA_Connection* AConnection, TComponent* ADataset,
                                      Integer ItemType, const Variant& KeyFieldValues,
                                      const String& KeyFieldNames) {
  FDMLCache->AddItem(AConnection, ADataset, static_cast<TDA_DMLCacheItemType>(ItemType),
                     KeyFieldValues, KeyFieldNames);
}

// ---- Immediate execution ----------------------------------------------------------------------------

namespace {
// Every statement that changes metadata or rights, not only those on domains, tables, views and
// procedures: an index, trigger, generator, grant or comment changes what the schema cache
// holds as well, and the change must be committed like any other, so it activates the
// transaction when the caller did not say it writes.
bool IsDDLTokens(TStrings* Tokens) {
  if (Tokens->Count() == 0) return false;
  const String First = UpperCase(Tokens->Strings(0));
  for (const Char* W :
       {u"CREATE", u"ALTER", u"DROP", u"RECREATE", u"DECLARE", u"GRANT", u"REVOKE", u"COMMENT"})
    if (First == W) return true;
  return false;
}
}  // namespace

void TDA_Transaction::ExecuteStatement(TDA_Connection* C, const String& Command) {
  const SmallInt Id = C->CharID();
  // Encoded in the connection's character set (a one-byte set with its own code page, not the
  // platform's default page): the server reads the statement's bytes in that set.
  const RawByteString Bytes = zozEncodeW(static_cast<Word>(Id < 0 ? 0 : Id), Command);
  TDA_StatusVector Status{};
  const ISC_STATUS Code = FDA_Session->isc_dsql_execute_immediate(
      Status.data(), C->pdbHandle(), &FtrHandle, DA_SQLTextLength(Bytes),
      Bytes.c_str(), static_cast<unsigned short>(C->SQLDialect()), nullptr);
  C->TouchKeepAlive();
  if (Code != 0) FDA_Session->HandleException(this, Code, Status, true);
}

void TDA_Transaction::ExecuteImmediate(const String& Command, bool ForUpdates) {
  SetStarted(true);
  if (!Started()) throw EDA_TransactionError(this, SDA_TransactionNotStarted);
  CheckSession(true);
  if (TDA_SessionBase::ClientMonitorHooksIn())
    Monitor(GetFullIdentName(this, false) + u".API_ExecuteImmediate( " +
            mkLitCriteria(Copy(MaskPasswordLiterals(Command), 1, 35), u'\'') + u" )");
  TStringList Tokens;
  String ServerSQL;
  Integer CommentLen = 0;
  MakeServerSQL(Command, nullptr, nullptr, nullptr, ServerSQL, u':', false, CommentLen, &Tokens, 4,
                false);
  auto Word = [&Tokens](Integer I) {
    return I < Tokens.Count() ? UpperCase(Tokens.Strings(I)) : String();
  };
  const String First = Word(0);
  if (First == u"COMMIT" || First == u"ROLLBACK") {
    const bool IsCommit = First == u"COMMIT";
    const String Second = Word(1);
    const bool Alone = Tokens.Count() == 1 || (Tokens.Count() == 2 && Second == u"WORK");
    const bool Retaining = Tokens.Count() == 2 && Second == u"RETAINING";
    if (Alone) {
      if (Started()) IsCommit ? Commit() : Rollback();
    } else if (Retaining) {
      IsCommit ? CommitRetaining() : RollbackRetaining();
    } else {
      ExecuteStatement(GetConnection(0), Command);
    }
    return;
  }
  for (Integer I = 0; I < GetConnectionCount(); ++I) ExecuteStatement(GetConnection(I), Command);
  if (Started() && ForUpdates) Activate();
  if (!Started()) {
    // The text ended the server transaction by itself.
    for (Integer I = 0; I < GetConnectionCount(); ++I)
      GetConnection(I)->AdjustStartedTransactionCount(-1);
    FLastStopped = Now();
    UpdateStatus();
    ResetPassiveMaintenance();
  }
  if (IsDDLTokens(&Tokens)) {
    if (!ForUpdates && Started()) Activate();
    for (Integer I = 0; I < GetConnectionCount(); ++I)
      if (DA_SchemaCacheInvalidate) DA_SchemaCacheInvalidate(GetConnection(I));
  }
}
