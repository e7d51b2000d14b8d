// What the transaction tests share: the stand-in server of the connection tests extended by the
// transaction calls (the parameter blocks each start was given, commits, rollbacks and their
// retaining forms, immediate SQL, failures on demand), and a stub dataset that implements what
// a transaction asks of its datasets and records what was done to it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "DA_TranComponent.h"
#include "DA_Transaction.h"
#include "DA_TransactionDMLCache.h"
#include "connection_testutil.h"

// It also sets monitor_start_multiple and monitor_commit_transaction, which TFakeServer sets as
// well. Whichever of the two is constructed last supplies those hooks, and destroying either one
// clears them.
class TTranServer {
public:
  // One entry per start call. Tpbs[i] and Dbs[i] both come from the i-th transaction existence
  // block.
  struct TStart {
    std::vector<std::vector<int>> Tpbs;  // one per existence block
    std::vector<isc_db_handle*> Dbs;
  };
  // Filled even when the start fails.
  std::vector<TStart> Starts;
  std::vector<std::string> Calls;     // "start", "commit", "rollback", "commit_retaining", ...
  std::vector<std::string> Executed;  // immediate SQL texts
  ISC_STATUS StartError = 0;
  // A value of 2 makes the first two commits fail; the third succeeds and zeroes the handle.
  int CommitFailures = 0;           // this many commit calls fail (the handle stays)
  int RollbackFailures = 0;         // this many rollback calls fail
  ISC_STATUS FailCode = 335544345;  // lock conflict

  TTranServer() {
    // The TPB bytes are copied as unsigned values before StartError is checked, so a failed start
    // still leaves a record in Starts.
    monitor_start_multiple = [this](TDA_ClientLib*, ISC_STATUS* St, isc_tr_handle* T, short Count,
                                    void* Tebs) -> ISC_STATUS {
      Calls.push_back("start");
      TStart S;
      auto* Teb = static_cast<TDA_TEB*>(Tebs);
      for (short I = 0; I < Count; ++I) {
        std::vector<int> Bytes;
        for (ISC_LONG B = 0; B < Teb[I].tpb_len; ++B)
          Bytes.push_back(static_cast<unsigned char>(Teb[I].tpb_ptr[B]));
        S.Tpbs.push_back(Bytes);
        S.Dbs.push_back(Teb[I].db_ptr);
      }
      Starts.push_back(S);
      if (StartError) return Fail(St, StartError);
      *T = ++NextTr;
      return 0;
    };
    monitor_commit_transaction = [this](TDA_ClientLib*, ISC_STATUS* St,
                                        isc_tr_handle* T) -> ISC_STATUS {
      Calls.push_back("commit");
      if (CommitFailures > 0) {
        --CommitFailures;
        return Fail(St, FailCode);
      }
      *T = 0;
      return 0;
    };
    monitor_rollback_transaction = [this](TDA_ClientLib*, ISC_STATUS* St,
                                          isc_tr_handle* T) -> ISC_STATUS {
      Calls.push_back("rollback");
      if (RollbackFailures > 0) {
        --RollbackFailures;
        return Fail(St, FailCode);
      }
      *T = 0;
      return 0;
    };
    // Both retaining forms always succeed and leave the handle as it was.
    monitor_commit_retaining = [this](TDA_ClientLib*, ISC_STATUS*, isc_tr_handle*) -> ISC_STATUS {
      Calls.push_back("commit_retaining");
      return 0;
    };
    monitor_rollback_retaining = [this](TDA_ClientLib*, ISC_STATUS*, isc_tr_handle*) -> ISC_STATUS {
      Calls.push_back("rollback_retaining");
      return 0;
    };
    // The text is taken Len bytes long. Statements are only recorded; nothing is executed.
    monitor_dsql_execute_immediate = [this](TDA_ClientLib*, ISC_STATUS*, isc_db_handle*,
                                            isc_tr_handle*, unsigned short Len, const char* Sql,
                                            unsigned short, const XSQLDA*) -> ISC_STATUS {
      Executed.emplace_back(Sql, Len);
      return 0;
    };
  }
  ~TTranServer() {
    monitor_start_multiple = nullptr;
    monitor_commit_transaction = nullptr;
    monitor_rollback_transaction = nullptr;
    monitor_commit_retaining = nullptr;
    monitor_rollback_retaining = nullptr;
    monitor_dsql_execute_immediate = nullptr;
  }
  TTranServer(const TTranServer&) = delete;
  TTranServer& operator=(const TTranServer&) = delete;

  std::vector<int> LastTpb(std::size_t I = 0) const {
    return Starts.empty() || I >= Starts.back().Tpbs.size() ? std::vector<int>{}
                                                            : Starts.back().Tpbs[I];
  }
  // Exact-match count; with Calls of start, commit, commit, Count("commit") is 2.
  int Count(const std::string& Call) const {
    int N = 0;
    for (const auto& C : Calls) N += C == Call;
    return N;
  }

private:
  static ISC_STATUS Fail(ISC_STATUS* St, ISC_STATUS Code) {
    St[0] = 1;
    St[1] = Code;
    St[2] = 0;
    return Code;
  }
  isc_tr_handle NextTr = 500;
};

// A dataset as the transaction sees it: flags the test sets, a log of what was done to it.
class TStubDataset : public TDA_TranComponent, public IDA_TransactionDataset {
public:
  explicit TStubDataset(TComponent* AOwner, const String& AName = String())
      : TDA_TranComponent(AOwner) {
    // An empty AName leaves the component unnamed.
    if (!AName.empty()) SetName(AName);
  }
  // Leaves every list before destruction, so no transaction or connection keeps a pointer to the
  // dataset.
  ~TStubDataset() override { Detach(); }
  // Joins the dataset lists of its transactions and its connection.
  void Attach() {
    // When both getters return the same transaction, AddDataset is called on it twice.
    if (GetTransaction()) GetTransaction()->AddDataset(this);
    if (GetTransactionForUpdates()) GetTransactionForUpdates()->AddDataset(this);
    if (GetConnection()) GetConnection()->AddDataset(this);
  }
  void Detach() {
    if (GetTransaction()) GetTransaction()->RemoveDataset(this);
    if (GetTransactionForUpdates()) GetTransactionForUpdates()->RemoveDataset(this);
    if (GetConnection()) GetConnection()->RemoveDataset(this);
  }

  // One entry per call, in call order; a call that throws is still logged first.
  std::vector<std::string> Log;
  bool Active = true, Unidirectional = false, ReadOnlyDs = false, Cached = false, Binding = false,
       BDataset = true, Ordering = false, Fetching = false, NeedToPost = false, KeyLinks = true,
       ChangeFlags = false;
  TDA_Transaction* OpenIn = nullptr;    // the transaction the cursor is open in
  TDA_Transaction* KilledIn = nullptr;  // the transaction the cursor was killed in
  TDA_CommitAction Action = caClose;
  TDA_RefreshAction RefreshAct = raKeepDataPos;
  TDA_DMLCacheFlags DMLFlags;
  IDA_TransactionDataset* Master = nullptr;
  // RowsOnFetch is handed out by SysFetchAll once and then reset to 0.
  Integer RowsOnFetch = 0, BufferRows = 0;
  TDA_Transaction* LockedIn = nullptr;
  bool FailOnRefresh = false, FailOnReceive = false, FailOnPost = false;
  std::vector<TDA_DMLCacheItemType> Received;

  bool GetActive() override { return Active; }
  bool GetUnidirectional() override { return Unidirectional; }
  bool GetReadOnly() override { return ReadOnlyDs; }
  bool GetCachedUpdates() override { return Cached; }
  bool GetIsBindingCursor() override { return Binding; }
  bool GetIsBDataset() override { return BDataset; }
  bool GetHasOrderingField() override { return Ordering; }
  bool GetFetching() override { return Fetching; }
  bool GetNeedToPost() override { return NeedToPost; }
  bool BufferActive() override { return Active; }
  Integer GetBufferRowCount() override { return BufferRows; }
  bool GetKeyLinksExist() override { return KeyLinks; }
  TDA_CommitAction GetCommitAction() override { return Action; }
  TDA_RefreshAction GetRefreshAction() override { return RefreshAct; }
  TDA_DMLCacheFlags GetDMLCacheFlags() override { return DMLFlags; }
  bool GetHasChangeFlags() override { return ChangeFlags; }
  void ClearChangeFlags() override {
    ChangeFlags = false;
    Log.push_back("clear");
  }
  // A null T asks whether the cursor is open in any transaction at all.
  bool GetCursorIsOpen(TDA_Transaction* T) override { return T ? OpenIn == T : OpenIn != nullptr; }
  bool GetCursorWasKilled(TDA_Transaction* T) override {
    return T ? KilledIn == T : KilledIn != nullptr;
  }
  IDA_TransactionDataset* GetMasterDataset() override { return Master; }
  // On a failing post, NeedToPost stays true and the pending count is not adjusted. A post lowers
  // the count only when a post was actually pending and there is a transaction.
  void SysPost() override {
    Log.push_back("post");
    if (FailOnPost) throw EDA_Error(this, u"post failed");
    if (NeedToPost && GetTransaction()) GetTransaction()->SysAdjustPostPendingCount(-1);
    NeedToPost = false;
  }
  void SysCancel() override {
    Log.push_back("cancel");
    if (NeedToPost && GetTransaction()) GetTransaction()->SysAdjustPostPendingCount(-1);
    NeedToPost = false;
  }
  // Without an open cursor, KilledIn keeps whatever value it had before.
  void KillCursor() override {
    Log.push_back("kill");
    if (OpenIn) {
      KilledIn = OpenIn;
      OpenIn = nullptr;
    }
  }
  void Close() override {
    Log.push_back("close");
    OpenIn = nullptr;
    Active = false;
  }
  // When FailOnRefresh is set the call throws after logging, so Active keeps its old value.
  bool Refresh() override {
    Log.push_back("refresh");
    if (FailOnRefresh) throw EDA_Error(this, u"refresh failed");
    Active = true;
    return true;
  }
  // Passed the result of GetBookmark, the entry reads "refreshkeys(row7)".
  bool RefreshKeys(const RawByteString* Bookmark) override {
    Log.push_back(Bookmark ? "refreshkeys(" + *Bookmark + ")" : std::string("refreshkeys"));
    return true;
  }
  RawByteString GetBookmark() override { return "row7"; }
  // The cursor ends but Active stays true, so the data stays available after the fetch.
  void FetchAll() override {
    Log.push_back("fetchall");
    OpenIn = nullptr;
  }
  Integer SysFetchAll(Integer, Integer) override {
    Log.push_back("fetch");
    const Integer R = RowsOnFetch;
    RowsOnFetch = 0;
    return R;
  }
  // Matches only the exact transaction. With LockedIn and T both null it still succeeds and logs
  // "unlock".
  bool ReleaseRowLock(TDA_Transaction* T) override {
    if (LockedIn != T) return false;
    LockedIn = nullptr;
    Log.push_back("unlock");
    return true;
  }
  // The item type is recorded before a possible throw, so failed receipts are also kept.
  void DoDMLCacheReceiveItem(TDA_DMLCacheItem* Item) override {
    Received.push_back(Item->DMLCacheItemType);
    if (FailOnReceive) throw EDA_Error(this, u"receive failed");
  }
  void ApplyUpdates() override { Log.push_back("apply"); }
  void CancelUpdates() override { Log.push_back("cancelupdates"); }
  void CommitUpdates() override { Log.push_back("commitupdates"); }
};
