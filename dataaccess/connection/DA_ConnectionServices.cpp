// Services around the database handle: the keep-alive that notices a dead server during idle
// time, the cache of freed statement handles, and the ways a handle is handed over (taken from
// elsewhere, shared, parked in the client library's pool, swapped for a fresh attachment).
#include <algorithm>
#include <cstdlib>

#include "CodePages.h"
#include "DA_Connection.h"
#include "DA_Utils.h"
#include "DateUtils.h"
#include "Guards.h"
#include "SysUtils.h"
#include "TickCount.h"

namespace {

Cardinal NowTick() {
  const Cardinal T = GetTickCount();
  return T == 0 ? 1 : T;
}

}  // namespace

// Stamped after every client call, also on every fetched row: the coarse clock is enough for
// an idle time counted in seconds.
void TDA_Connection::TouchKeepAlive() { FKeepAliveLastTicks = GetCoarseTickCount(); }

bool TDA_Connection::NeedPassiveMaintenance() {
  return (FdbHandle != 0 && FdbHandle != FakePointer) || TDA_Component::NeedPassiveMaintenance();
}

void TDA_Connection::ProcessPassiveTasks(bool& IsDone, bool& IsWaiting, bool& IsAborted) {
  TDA_Component::ProcessPassiveTasks(IsDone, IsWaiting, IsAborted);
  if (Connected() && FKeepAliveInterval > 0) {
    const Int64 Seconds = GetTickCountDiff(NowTick(), FKeepAliveLastTicks) / 1000;
    if (Seconds > FKeepAliveInterval) VerifyConnection();
  }
  IsDone = true;
}

bool TDA_Connection::VerifyConnection() {
  if (!Connected()) return true;
  // The lost-handle marker stands for an attachment that is gone; no call is made with it.
  if (FdbHandle == FakePointer) return false;
  CheckSession(true);
  const char Items[2] = {isc_info_forced_writes, isc_info_end};
  char Result[1024] = {};
  TDA_StatusVector Status{};
  const ISC_STATUS Code =
      FDA_Session->isc_database_info(Status.data(), &FdbHandle, 2, Items, sizeof(Result), Result);
  TouchKeepAlive();
  if (Code != 0) FDA_Session->HandleException(this, Code, Status, false);
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(GetFullIdentName(this, false) +
                                     u".VerifyConnection()\r\n  dbHandle=" +
                                     IntToStr(static_cast<Int64>(FdbHandle)));
  if (Code != 0 && DA_ErrorKindOf(Status.data()) == ekConnectionLost) SetLostConnection();
  return Code == 0;
}

void TDA_Connection::SetLostConnection() {
  FConnectionWasLost = true;
  for (TDA_Component* T : FTransactionList)
    if (auto* I = dynamic_cast<IDA_ConnectionTransaction*>(T)) I->SetServerConnectionWasLost();
}

// ---- Statement-handle cache -------------------------------------------------------------------

void TDA_Connection::AllocateStmtHandle(isc_stmt_handle& Handle) {
  CheckSession(true);
  Integer NewCapacity = FStmtHandleCacheCapacity;
  if (Handle == 0 || Handle == FakePointer) {
    Handle = 0;
    if (FStmtHandleCacheCount > 0) {
      --FStmtHandleCacheCount;
      Handle = FStmtHandleCache[FStmtHandleCacheCount];
      FStmtHandleCache[FStmtHandleCacheCount] = 0;
      if (FStmtHandleCacheCount + 10 < FStmtHandleCacheCapacity)
        NewCapacity = FStmtHandleCacheCapacity - 10;
      if (FStmtHandleCacheCount == 0) NewCapacity = 0;
      if (TDA_SessionBase::ClientMonitorHooksIn())
        TDA_SessionBase::OutputToMonitor(GetFullIdentName(this, false) +
                                         u".AllocateStmtHandle() Acquired handle " +
                                         IntToStr(static_cast<Int64>(Handle)) + u" from cache.");
    } else {
      if (FConnectionClosing2) throw Exception(SDA_NoStmtAllocWhenDisconnecting);
      NewCapacity = 0;
      TDA_StatusVector Status{};
      const ISC_STATUS Code =
          FDA_Session->isc_dsql_allocate_statement(Status.data(), &FdbHandle, &Handle);
      TouchKeepAlive();
      if (Code != 0) FDA_Session->HandleException(this, Code, Status, true);
    }
  }
  if (NewCapacity != FStmtHandleCacheCapacity) {
    void* P = FStmtHandleCache;
    DA_ReallocMem(P, FStmtHandleCacheCapacity * static_cast<Integer>(sizeof(isc_stmt_handle)),
                  NewCapacity * static_cast<Integer>(sizeof(isc_stmt_handle)));
    FStmtHandleCache = static_cast<isc_stmt_handle*>(P);
    FStmtHandleCacheCapacity = NewCapacity;
  }
}

void TDA_Connection::DeallocateStmtHandle(isc_stmt_handle& Handle, bool AllowCache) {
  if (Handle == 0) return;
  auto Clear = OnScopeExit([&Handle] { Handle = 0; });
  if (Handle == FakePointer) return;
  CheckSession(true);
  if (FCacheStatementHandles && AllowCache) {
    ++FStmtHandleCacheCount;
    if (FStmtHandleCacheCount >= FStmtHandleCacheCapacity) {
      void* P = FStmtHandleCache;
      const Integer NewCapacity = FStmtHandleCacheCapacity + 10;
      DA_ReallocMem(P, FStmtHandleCacheCapacity * static_cast<Integer>(sizeof(isc_stmt_handle)),
                    NewCapacity * static_cast<Integer>(sizeof(isc_stmt_handle)));
      FStmtHandleCache = static_cast<isc_stmt_handle*>(P);
      FStmtHandleCacheCapacity = NewCapacity;
    }
    FStmtHandleCache[FStmtHandleCacheCount - 1] = Handle;
    if (TDA_SessionBase::ClientMonitorHooksIn())
      TDA_SessionBase::OutputToMonitor(GetFullIdentName(this, false) +
                                       u".DeallocateStmtHandle() Retired handle " +
                                       IntToStr(static_cast<Int64>(Handle)) + u" into cache.");
    return;
  }
  TDA_StatusVector Status{};
  const ISC_STATUS Code = FDA_Session->isc_dsql_free_statement(Status.data(), &Handle, DSQL_drop);
  TouchKeepAlive();
  if (Code != 0) FDA_Session->HandleException(this, Code, Status, false);
}

void TDA_Connection::FreeStmtHandleCache(Integer MaxHandles) {
  if (FStmtHandleCacheCount == 0) return;
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(GetFullIdentName(this, false) + u".FreeStmtHandleCache( " +
                                     IntToStr(MaxHandles) + u" )");
  if (MaxHandles < 0) MaxHandles = 0;
  if (MaxHandles == 0 && FSchemaCache) FSchemaCache->FreeResources();
  if (FStmtHandleCacheCount > MaxHandles) {
    CheckSession(true);
    for (Integer I = FStmtHandleCacheCount - 1; I >= MaxHandles; --I) {
      try {
        TDA_StatusVector Status{};
        const ISC_STATUS Code =
            FDA_Session->isc_dsql_free_statement(Status.data(), &FStmtHandleCache[I], DSQL_drop);
        TouchKeepAlive();
        if (Code != 0) FDA_Session->HandleException(this, Code, Status, false);
      } catch (Exception& E) {
        FDA_Session->HandleInternalException(this, E);
      }
      FStmtHandleCache[I] = 0;
    }
    FStmtHandleCacheCount = MaxHandles;
  }
  if (FStmtHandleCacheCount < FStmtHandleCacheCapacity) {
    void* P = FStmtHandleCache;
    DA_ReallocMem(P, FStmtHandleCacheCapacity * static_cast<Integer>(sizeof(isc_stmt_handle)),
                  FStmtHandleCacheCount * static_cast<Integer>(sizeof(isc_stmt_handle)));
    FStmtHandleCache = static_cast<isc_stmt_handle*>(P);
    FStmtHandleCacheCapacity = FStmtHandleCacheCount;
  }
}

void TDA_Connection::SetCacheStatementHandles(bool Value) {
  FCacheStatementHandles = Value;
  if (!Value) FreeStmtHandleCache(0);
}

// ---- Handle hand-over ------------------------------------------------------------------------

void TDA_Connection::SetdbHandle(isc_db_handle Value) {
  if (Value == FdbHandle) return;
  // A handle that another connection of the session holds is never detached by this one. The
  // check is made for each handle on its own: marking the current handle shared because the new
  // one is another's (and clearing the mark at the disconnect) would leak the current handle
  // and later detach the new one under the connection that still uses it.
  const auto HeldByAnother = [this](isc_db_handle H) {
    if (H == 0 || !FDA_Session) return false;
    for (TDA_Component* C : FDA_Session->Session_Connections())
      if (C != this && static_cast<TDA_Connection*>(C)->FdbHandle == H) return true;
    return false;
  };
  const bool ValueHeldByAnother = HeldByAnother(Value);
  if (Value != 0 && !FIsHandleShared && HeldByAnother(FdbHandle)) FIsHandleShared = true;
  SetConnected(false);
  if (Value != 0 && FConnectionStatus != csConnectPending && FConnectionStatus != csCreatePending) {
    FConnectionStatus = csForcedConnectPending;
    if (!FAllowAutoCreate) SysBeforeConnect();
  }
  FdbHandle = Value;
  if (ValueHeldByAnother) FIsHandleShared = true;
  if (!Connected()) return;
  // A handed-over handle needs the keep-alive as much as one attached here.
  if (CheckSession(false)) FDA_Session->ResetPassiveMaintenance(this);
  SysUpdateCharacteristics();
  if (GetPrm(3).empty()) FParams->SetValues(u"SERVER", FCharacteristics.dbSite);
  FParams->SetValues(u"PATH", FCharacteristics.dbFile);
  FParams->SetValues(u"RESERVE PAGE SPACE", String());
  FParams->SetValues(u"FORCED WRITES", String());
  FParams->SetValues(u"PAGE SIZE", String());
  const String Prot = UpperCase(FParams->Values(u"PROTOCOL"));
  if (FCharacteristics.dbFilePrefix != 2 && (Prot.empty() || Prot == u"LOCAL"))
    FParams->SetValues(u"PROTOCOL", u"TCP/IP");
  FLoginWasUsed = false;
  FLastConnected = Now();
  FConnectedCharSet = SchemaCharSetFromCharID(GetAttachedCharID());
  if (FConnectionStatus != csConnectPending && FConnectionStatus != csCreatePending &&
      !FAllowAutoCreate)
    SysAfterConnect();
}

void TDA_Connection::SetdbHandleShared(isc_db_handle Value) {
  if (Value == FdbHandle) return;
  if (Value != 0) {
    CheckSession(true);
    FDA_Session->CheckClientLib(true);
    SetdbHandle(Value);
    FIsHandleShared = true;
  } else {
    SetdbHandle(0);
  }
}

void TDA_Connection::DisconnectToPool() {
  CheckSession(true);
  FDA_Session->CheckClientLib(true);
  TDA_ClientLib* Lib = FDA_Session->DA_ClientLib();
  if (!Connected() || FIsHandleShared || FdbHandle == FakePointer || !Lib) {
    Disconnect();
    return;
  }
  // Marked shared, so that the disconnect leaves the attachment open, but parked only once the
  // connection has let go of it: a disconnect that a before-disconnect handler refuses keeps the
  // handle as the connection's own, and a handle still in use is never in the pool, where
  // another connection could take it.
  const isc_db_handle Handle = FdbHandle;
  const String Db = FConnectedDatabase, User = FConnectedUsername, Pass = FConnectedPassword,
               Role = FConnectedRolename, CharSet = FConnectedCharSet;
  FIsHandleShared = true;
  auto Park = OnScopeExitReporting(this, [&] {
    if (FdbHandle == Handle) {
      FIsHandleShared = false;
      return;
    }
    Lib->SaveHandleIntoConnectionPool(Db, User, Pass, Role, CharSet, Handle);
  });
  Disconnect();
}

void TDA_Connection::SwapOutHandle(bool aCloseDatasets) {
  if (!Connected()) return;
  CheckSession(true);
  const String Name = GetFullIdentName(this, false);
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(Name + u".SwapOutHandle(Begin)");
  // Closing the transactions would drop a cached dataset's pending changes unasked, as a
  // disconnect would: their datasets ask first, and a refusal stops the swap before anything
  // of it happened (the old attachment stays, its transactions running).
  AskTransactionsBeforeClose();
  CloseTransactions();
  if (aCloseDatasets) {
    CloseDatasets();
    DeallocateStatements();
  }
  // Cached statement handles were issued by the attachment about to go: they are freed while
  // it is still there, so that the statements prepared again below take handles of the new
  // attachment (emptying the cache only afterwards would hand them the old ones).
  FreeStmtHandleCache(0);
  API_Disconnect();
  {
    // The old attachment is gone and no new one came: the connection holds the lost-handle
    // marker and stays connected, and the error passes on. No disconnect takes place, so no
    // disconnect events are fired. Nothing attaches again by itself (the keep-alive check
    // answers false for the marker and makes no call): a Disconnect ends it cleanly, and the
    // next connect attaches afresh.
    auto Lost = OnScopeFailure([&] {
      if (!Connected()) FdbHandle = FakePointer;
    });
    API_Connect();
  }
  if (!aCloseDatasets) ReallocateStatements();
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(Name + u".SwapOutHandle(End)");
}

void TDA_Connection::ReallocateStatements() {
  Integer Budget = 10 * static_cast<Integer>(FStatementList.size());
  Integer I = 0;
  while (I < static_cast<Integer>(FStatementList.size()) && Budget-- > 0) {
    TDA_Component* C = FStatementList[I];
    const std::size_t Before = FStatementList.size();
    if (auto* S = dynamic_cast<IDA_ConnectionStatement*>(C)) S->SysReallocate();
    if (FStatementList.size() != Before || I >= static_cast<Integer>(FStatementList.size()) ||
        FStatementList[I] != C)
      I = 0;
    else
      ++I;
  }
  FreeStmtHandleCache(0);
}

void TDA_Connection::FBCancelOperation(Word aCancelOption) {
  CheckSession(true);
  FDA_Session->CheckClientLib(true);
  TDA_ClientLib* Lib = FDA_Session->DA_ClientLib();
  if (!Lib || !Lib->fb_cancel_operation) throw Exception(SDA_UnsupportedFeature);
  TDA_StatusVector Status{};
  const ISC_STATUS Code = Lib->fb_cancel_operation(Status.data(), &FdbHandle, aCancelOption);
  if (Code != 0) FDA_Session->HandleException(this, Code, Status, true);
}

void TDA_Connection::SysBeforeExecDDL() {
  FireEvent(FBeforeExecDDL);
  DoLinkEvent(cetBeforeExecDDL);
}

void TDA_Connection::SysAfterExecDDL() {
  // What the schema cache knew may be stale now: its files go and its lists reload on next use.
  if (FSchemaCache) {
    FSchemaCache->DeleteLocalFiles();
    FSchemaCache->InvalidateAllItems();
  }
  DoLinkEvent(cetAfterExecDDL);
  FireEvent(FAfterExecDDL);
}

void TDA_Connection::FlushSchemaCache() {
  CheckSession(true);
  const String Name = GetFullIdentName(this, false);
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(Name + u".FlushSchemaCache(Begin)");
  SysAfterExecDDL();
  FreeStmtHandleCache(0);
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(Name + u".FlushSchemaCache(End)");
}
