// Connecting: the login loop, the attach with its parameter block, the character-set re-attach,
// the after-connect step, and the orderly detach.
#include <algorithm>
#include <mutex>

#include "CodePages.h"
#include "DA_Connection.h"
#include "DA_Handlers.h"
#include "DA_Parse.h"
#include "DA_Utils.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "Files.h"
#include "SysUtils.h"
#include "Threads.h"
#include "TickCount.h"

namespace {

// AttachCS when it exists; the attach, detach and drop calls of every connection go under it.
class TAttachLock {
public:
  TAttachLock() : FCS(AttachCS) {
    if (FCS) FCS->Enter();
  }
  ~TAttachLock() {
    if (FCS) FCS->Leave();
  }
  TAttachLock(const TAttachLock&) = delete;
  TAttachLock& operator=(const TAttachLock&) = delete;

private:
  TDA_CriticalSection* FCS;
};

// Writes parameter block items into the fixed buffer, refusing anything that would not fit.
class TDPBWriter {
public:
  TDPBWriter(TDA_Connection* Owner, TDA_DPBBuffer& Buffer, Integer Used)
      : FOwner(Owner), FBuf(Buffer), FLen(Used) {}
  Integer Length() const { return FLen; }
  void Byte1(Byte B) {
    Room(1);
    FBuf[FLen++] = static_cast<char>(B);
  }
  void Flag(Byte Code, Byte Value) {
    Room(3);
    Byte1(Code);
    Byte1(1);
    Byte1(Value);
  }
  void Bytes(Byte Code, const RawByteString& V) {
    if (V.size() > 255) throw EDA_ConnectionError(FOwner, SDA_DPBOver255);
    if (V.empty()) {
      // An empty text goes as one zero byte.
      Flag(Code, 0);
      return;
    }
    Room(2 + static_cast<Integer>(V.size()));
    Byte1(Code);
    Byte1(static_cast<Byte>(V.size()));
    for (char C : V) FBuf[FLen++] = C;
  }

private:
  void Room(Integer N) {
    if (FLen + N > static_cast<Integer>(FBuf.size()))
      throw EDA_ConnectionError(FOwner, SDA_DPBOverflow);
  }
  TDA_Connection* FOwner;
  TDA_DPBBuffer& FBuf;
  Integer FLen;
};

}  // namespace

// ---- Public operations ---------------------------------------------------------------------

void TDA_Connection::Connect(bool AllowAutoCreate) {
  if (Connected()) {
    DoLinkEvent(cetConnectedChanged);
    return;
  }
  BeginBusy(false);
  auto End = OnScopeExit([this] {
    FAllowAutoCreate = false;
    EndBusy();
  });
  FAllowAutoCreate = AllowAutoCreate;
  SysConnect(false);
}

void TDA_Connection::Disconnect() {
  if (!Connected()) {
    DoLinkEvent(cetConnectedChanged);
    return;
  }
  BeginBusy(false);
  auto End = OnScopeExit([this] { EndBusy(); });
  SysDisconnect();
}

void TDA_Connection::ForceDisconnect() {
  // Three tries, and one more for each transaction on the connection: a transaction that
  // refuses its close (an AutoCommit transaction whose commit fails, rolled back as it raises)
  // stops that try's walk, so with three such transactions three tries left the connection
  // attached and the transactions after them open.
  // The errors of the tries are swallowed while a later try may still detach. When the last try
  // fails and the connection is still attached, its error is raised instead: a quiet return
  // tells the caller (a session closing its connections, a program ending) that the connection
  // is gone, while a transaction that refused every end keeps it attached with its work open.
  const Integer Tries = 3 + static_cast<Integer>(FTransactionList.size());
  for (Integer I = 0; I < Tries && Connected(); ++I) {
    try {
      Disconnect();
    } catch (Exception&) {
      if (I + 1 == Tries && Connected()) throw;
      ReportSwallowedException(u"TDA_Connection.ForceDisconnect");
    }
  }
}

void TDA_Connection::SetConnected(bool Value) {
  if (Value == Connected()) {
    // While reading, a streamed true still asks for the connect after loading.
    if (!(Value && ComponentState().Contains(csReading))) return;
  }
  if (Value)
    SysConnect(false);
  else
    SysDisconnect();
}

// ---- Connect ---------------------------------------------------------------------------------

bool TDA_Connection::SysConnect(bool Force) {
  if (Connected()) return true;
  FLoginWasUsed = false;
  if (ComponentState().Contains(csReading)) {
    FConnectionStatus = csConnectPending;
    FConnectAfterLoad = true;
    return false;
  }
  if (Force)
    FConnectionStatus = csForcedConnectPending;
  else
    SysBeforeLoginPrompt();
  if (Force || !FLoginPrompt) {
    SysBeforeConnect();
    API_Connect();
    if (Connected()) {
      // After an automatic creation the after-connect step runs twice: once closing the
      // creation, once as for every connect.
      if (FConnectionStatus == csCreatePending) SysAfterCreateDatabase();
      SysAfterConnect();
    }
  } else {
    SysLogin();
  }
  // Attached on what the program gave it: a reading's missing reference no longer holds back
  // what another form stores open on it. The connect stored with it is done too: a reference
  // that settles later does not attach again what the program has disconnected since.
  if (Connected()) {
    FSessionLacking = FDefaultTransactionLacking = FOtherLacking = false;
    FConnectAfterLoad = false;
  }
  return Connected();
}

void TDA_Connection::SysAfterCreateDatabase() {
  FConnectionStatus = csConnected;
  // The after-connect step runs handlers: on the normal path its error reaches the caller.
  auto After = OnScopeExitReporting(this, [this] { SysAfterConnect(); });
  DoLinkEvent(cetAfterCreateDatabase);
  FireEvent(FAfterCreateDatabase);
}

void TDA_Connection::SysBeforeLoginPrompt() { DoLinkEvent(cetBeforeLoginPrompt); }

void TDA_Connection::SysLogin() {
  FLoginAttemptsDone = 0;
  FLoginAborted = false;
  while (!Connected() && !FLoginAborted) {
    if (FLoginAttempts != 0 && FLoginAttemptsDone >= FLoginAttempts) break;
    ++FLoginAttemptsDone;
    DoLogin();
    if (FLoginAborted) break;
    try {
      SysBeforeConnect();
      API_Connect();
    } catch (Exception& E) {
      DoLoginFailure(&E);
    }
  }
  if (Connected()) {
    FLoginAborted = false;
    SysAfterConnect();
  } else {
    DoLoginFailure(nullptr);
  }
}

void TDA_Connection::DoLogin() {
  ReadLoginMemory();
  if (FOnLogin)
    FOnLogin(this, FLoginAborted);
  else
    ShowLoginForm();
}

void TDA_Connection::ShowLoginForm() {
  if (DA_OnShowLoginForm)
    DA_OnShowLoginForm(this);
  else if (DA_ApplicationHandler)
    DA_ApplicationHandler->ShowLoginForm(this);
  else
    throw EDA_Error(this, SDA_LoginFormNotImplemented);
}

void TDA_Connection::DoLoginFailure(Exception* E) {
  if (E) {
    CheckSession(true);
    FDA_Session->HandleInternalException(this, *E);
    return;
  }
  if (FLoginAborted && !FLoginAbortedShowMessage) Abort();
  DoLinkEvent(cetLoginPromptFailed);
  FireEvent(FOnLoginFailure);
  throw EDA_ConnectionError(this, SDA_LoginFailed);
}

void TDA_Connection::SysBeforeConnect() {
  FConnectionClosing = false;
  FConnectionClosing2 = false;
  if (FConnectionStatus != csForcedConnectPending) FConnectionStatus = csConnectPending;
  {
    auto Restore =
        OnScopeExit([this] { FConnectionStatus = Connected() ? csConnected : csDisconnected; });
    DoBeforeConnect();
    DoLinkEvent(cetBeforeConnect);
    Restore.Dismiss();
  }
  if (CheckSession(false) && FDA_Session->FBeforeConnect) FDA_Session->FBeforeConnect(this);
}

void TDA_Connection::DoBeforeConnect() { FireEvent(FBeforeConnect); }
void TDA_Connection::DoAfterConnect() { FireEvent(FAfterConnect); }
void TDA_Connection::DoBeforeDisconnect() { FireEvent(FBeforeDisconnect); }
void TDA_Connection::DoAfterDisconnect() { FireEvent(FAfterDisconnect); }

RawByteString TDA_Connection::DatabaseBytes(const String& Database) const {
  if (FCharID == DA_CHARSET_UTF8) return StringToUtf8(Database);
  if (FCharID == DA_CHARSET_OCTETS) return zozEncodeA(DA_CHARSET_OCTETS, Database);
  if (FCharID < 0 || GetBytesPerChar(static_cast<Word>(FCharID)) == 1)
    return StringToCodePage(Database, SystemAnsiCodePage());
  return zozEncodeW(static_cast<Word>(FCharID), Database);
}

Integer TDA_Connection::BuildDPB(TDA_DPBBuffer& DPB) {
  DPB.fill(0);
  TDPBWriter W(this, DPB, 0);
  const String CharSetName = UpperCase(FParams->Values(u"CHARACTER SET"));
  const Byte TextCharID =
      CharSetName.empty() ? DA_CHARSET_UNKNOWN : GetCharIDFromCharSet(CharSetName);
  auto Text = [&](const String& S) {
    if (TextCharID == DA_CHARSET_UNKNOWN) return StringToCodePage(S, SystemAnsiCodePage());
    return zozEncodeA(TextCharID, S);
  };
  W.Byte1(DA_dpb_version1);
  if (FTrustedAuthOnly) {
    W.Flag(DA_dpb_trusted_auth, 0);
    FConnectedUsername.clear();
    FConnectedPassword.clear();
  } else {
    W.Bytes(DA_dpb_user_name, Text(FConnectedUsername));
    W.Bytes(DA_dpb_password, Text(FConnectedPassword));
  }
  if (!FConnectedRolename.empty()) W.Bytes(DA_dpb_sql_role_name, Text(FConnectedRolename));
  const String Buffers = Trim(FParams->Values(u"BUFFERS"));
  if (!Buffers.empty() && Buffers != u"<default>") {
    Int64 N = 0;
    if (!TryStrToInt64(Buffers, N) || N < 1)
      throw EDA_Error(this, SDA_InvalidCacheBuffers + Buffers);
    if (N < 256) {
      W.Flag(DA_dpb_num_buffers, static_cast<Byte>(N));
    } else {
      W.Byte1(DA_dpb_num_buffers);
      W.Byte1(4);
      for (Integer I = 0; I < 4; ++I) W.Byte1(static_cast<Byte>((N >> (8 * I)) & 0xFF));
    }
  }
  const String NoGarbage = FParams->Values(u"NOGARBAGE");
  if (!NoGarbage.empty() && (NoGarbage[0] == u'T' || NoGarbage[0] == u't'))
    W.Flag(DA_dpb_no_garbage_collect, 1);
  if (TDA_DPBFlag F = DBKeyScope(); F != dpbDefault)
    W.Flag(DA_dpb_dbkey_scope, F == dpbTrue ? 1 : 0);
  if (TDA_DPBFlag F = ForcedWrites(); F != dpbDefault)
    W.Flag(DA_dpb_force_write, F == dpbTrue ? 1 : 0);
  if (TDA_DPBFlag F = ReservePageSpace(); F != dpbDefault)
    W.Flag(DA_dpb_no_reserve, F == dpbTrue ? 0 : 1);
  FConnectedCharSet = CharSetName;
  if (!CharSetName.empty()) W.Bytes(DA_dpb_lc_ctype, Text(CharSetName));
  if (const String V = FParams->Values(u"SYSDBA"); !V.empty())
    W.Bytes(DA_dpb_sys_user_name, Text(V));
  if (const String V = FParams->Values(u"LICENSE"); !V.empty()) W.Bytes(DA_dpb_license, Text(V));
  if (const String V = FParams->Values(u"MESSAGE FILE"); !V.empty())
    W.Bytes(DA_dpb_lc_messages, Text(V));
  // InstanceName is not sent: on Firebird 3 item 75 is the trusted role, not an instance name,
  // and Firebird has no named instances, so the setting only stays for streams that carry it.
  return W.Length();
}

void TDA_Connection::API_Connect() {
  if (Connected()) return;
  CheckSession(true);
  FAliasParams.reset();

  // The values of the attachment.
  String Db = Trim(FParams->Values(u"FORCED_DATABASE"));
  if (Db.empty()) Db = Trim(Database());
  if (Db.empty() || Db == FLocalDatabasePrefix) {
    Db.clear();
    const Integer I = FParams->IndexOfName(u"SERVER NAME");
    if (I >= 0) {
      Db = Trim(FParams->Values(u"SERVER NAME"));
      FParams->Delete(I);
      SetDatabase(Db);
    } else if (!FAliasName.empty()) {
      Db = Trim(AliasParams()->Values(u"SERVER NAME"));
    }
  }
  String User = Trim(GetPrm(1));
  if (User.empty() && !FAliasName.empty()) User = Trim(AliasParams()->Values(u"USER NAME"));
  String Pass = Password();
  if (Pass.empty() && !FAliasName.empty()) Pass = AliasParams()->Values(u"PASSWORD");
  String Role = GetPrm(4);
  if (Role.empty() && !FAliasName.empty()) Role = AliasParams()->Values(u"ROLE NAME");
  if (User.empty()) User = Trim(GetEnvVariable(u"ISC_USER"));
  if (Pass.empty()) Pass = GetEnvVariable(u"ISC_PASSWORD");
  if (Role.empty()) Role = GetEnvVariable(u"ISC_ROLE");
  if (Db.empty()) Db = Trim(GetEnvVariable(u"ISC_DATABASE"));
  if (Db.empty()) throw EDA_ConnectionError(this, SDA_DatabaseNameBlank);
  FConnectedDatabase = Db;
  FConnectedUsername = User;
  FConnectedPassword = Pass;
  FConnectedRolename = Role;
  const String DefaultCharSet = UpperCase(FParams->Values(u"DEFAULT CHARSET"));

  // A colon inside PATH must start a folder ("C:\...", "/..."): a server name there would
  // send the attach somewhere the parameters do not say.
  const String P = GetPrm(5);
  const Integer Colon = getLitSafePos(u':', P, 1, false, true);
  if (Colon > 0 && Colon < static_cast<Integer>(P.size())) {
    const Char Next = P[Colon];
    if (Next != u'/' && Next != u'\\') throw EDA_ConnectionError(this, SDA_InvalidConnectionPath);
  }
  FAliasParams.reset();
  FDA_Session->CheckClientLib(true);
  TDA_ClientLib* Lib = FDA_Session->DA_ClientLib();

  if (FConnectionStatus == csDropPending) {
    if (Lib) Lib->ClearConnectionPool();
  } else if (FConnectionStatus == csCreatePending) {
    DoCreateDatabase(Db, User, Pass);
  } else if (Lib) {
    isc_db_handle Pooled = 0;
    Lib->GrabHandleFromConnectionPool(Db, User, Pass, Role, FConnectedCharSet, Pooled);
    if (Pooled) {
      FdbHandle = Pooled;
      if (VerifyConnection()) {
        FLastConnected = Now();
      } else {
        FdbHandle = 0;
      }
    }
  }

  if (!Connected()) {
    TDA_DPBBuffer DPB{};
    Integer Len = BuildDPB(DPB);
    if (FOnCustomizeDPB) {
      FOnCustomizeDPB(this, Len, DPB);
      if (Len < 0 || Len > static_cast<Integer>(DPB.size()))
        throw EDA_ConnectionError(this, SDA_DPBOverflow);
    }
    const RawByteString DbBytes = DatabaseBytes(Db);
    bool Again = true;
    while (Again) {
      Again = false;
      TDA_StatusVector Status{};
      ISC_STATUS Code;
      {
        TAttachLock Lock;
        Code = FDA_Session->isc_attach_database(Status.data(), static_cast<short>(DbBytes.size()),
                                                DbBytes.data(), &FdbHandle, static_cast<short>(Len),
                                                DPB.data());
      }
      if (Code != 0 && Code == DA_isc_io_error && FAllowAutoCreate) {
        FConnectionStatus = csCreatePending;
        DoCreateDatabase(Db, User, Pass);
        MORVELT_ASSERT(FConnectionStatus == csCreatePending);
        if (!Connected()) {
          Status.fill(0);
          TAttachLock Lock;
          Code = FDA_Session->isc_attach_database(Status.data(), static_cast<short>(DbBytes.size()),
                                                  DbBytes.data(), &FdbHandle,
                                                  static_cast<short>(Len), DPB.data());
        } else {
          Code = 0;
        }
      }
      if (Code != 0) {
        FdbHandle = 0;
        // Also in drop mode: a file the server cannot open (another on-disk structure) is
        // never deleted behind its back; the error is raised.
        FDA_Session->HandleException(this, Code, Status, true);
        // A suppressed failure ends the attempt unconnected.
        break;
      }
      if (FConnectionStatus == csDropPending) {
        TAttachLock Lock;
        Status.fill(0);
        const ISC_STATUS DropCode = FDA_Session->isc_drop_database(Status.data(), &FdbHandle);
        if (DropCode != 0) {
          // The database stays: detach, then report the refused drop.
          TDA_StatusVector DetachStatus{};
          FDA_Session->isc_detach_database(DetachStatus.data(), &FdbHandle);
          FdbHandle = 0;
          FDA_Session->HandleException(this, DropCode, Status, true);
        }
        FdbHandle = 0;
        break;
      }
      FLastConnected = Now();
      if (GetPrm(9).empty() && FConnectedCharSet.empty()) {
        FConnectedCharSet = ::GetDefaultCharSet(this);
        if (FConnectedCharSet == u"NONE") FConnectedCharSet = DefaultCharSet;
        if (FConnectedCharSet.empty()) FConnectedCharSet = u"NONE";
        if (FConnectedCharSet != u"NONE") {
          {
            TAttachLock Lock;
            Status.fill(0);
            const ISC_STATUS D = FDA_Session->isc_detach_database(Status.data(), &FdbHandle);
            if (D != 0) FDA_Session->HandleException(this, D, Status, false);
            FdbHandle = 0;
          }
          TDPBWriter W(this, DPB, Len);
          W.Bytes(DA_dpb_lc_ctype, StringToCodePage(FConnectedCharSet, SystemAnsiCodePage()));
          Len = W.Length();
          Again = true;
        }
      }
    }
  }

  if (Connected() && !FConnectedCharSet.empty())
    FCharID = static_cast<SmallInt>(SchemaCharIDFromCharSet(FConnectedCharSet));
  if (Connected()) {
    FIsHandleShared = false;
    FRequestReconnect = false;
    FLastOpened = Now();
    FConnectionWasLost = false;
    FDA_Session->ResetPassiveMaintenance(this);
  }
}

void TDA_Connection::SysAfterConnect() {
  WriteLoginMemory();
  FConnectionStatus = csConnected;
  FSQLDAVersion = 1;
  FCharacteristicsValid = false;
  TDA_ConnectCharacteristics C;
  GetCharacteristics(C);
  FSQLDAVersion = SQLDAVersionFromVersion(C);
  if (TDA_SessionBase::ClientMonitorHooksIn()) {
    String Text = GetFullIdentName(this, false) + u".AfterConnect\r\n";
    auto Line = [&](const char* Name, const String& V) {
      Text += u"  " + Utf8ToString(Name) + u" = " + V + u"\r\n";
    };
    auto Num = [&](const char* Name, Int64 V) { Line(Name, IntToStr(V)); };
    Num("dbAllocation", C.dbAllocation);
    Num("dbLevelPrefix", C.dbLevelPrefix);
    Num("dbBase_Level", C.dbBase_Level);
    Num("dbFilePrefix", C.dbFilePrefix);
    Line("dbFile", C.dbFile);
    Line("dbSite", C.dbSite);
    Num("dbImplementationPrefix", C.dbImplementationPrefix);
    Num("dbImplementation", C.dbImplementation);
    Num("dbClass", C.dbClass);
    Num("dbNo_Reserve", C.dbNo_Reserve);
    Num("dbForced_Writes", C.dbForced_Writes);
    Num("dbODS_Minor_Version", C.dbODS_Minor_Version);
    Num("dbODS_Version", C.dbODS_Version);
    Num("dbPage_Size", C.dbPage_Size);
    Num("dbVersionPrefix", C.dbVersionPrefix);
    Line("dbVersion", C.dbVersion);
    Num("dbFBVersionPrefix", C.dbFBVersionPrefix);
    Line("dbFBVersion", C.dbFBVersion);
    Line("dbPlatform", C.dbPlatform);
    Line("dbBuildType", C.dbBuildType);
    Line("dbBuildInfo", C.dbBuildInfo);
    Num("dbServer_Major_Version", C.dbServer_Major_Version);
    Num("dbServer_Minor_Version", C.dbServer_Minor_Version);
    Num("dbServer_Release", C.dbServer_Release);
    Num("dbServer_Build", C.dbServer_Build);
    Num("dbSweep_Interval", C.dbSweep_Interval);
    Num("dbPage_Buffers", C.dbPage_Buffers);
    Num("dbSQLDialect", C.dbSQLDialect);
    Line("dbReadOnly", C.dbReadOnly ? u"-1" : u"0");
    Num("dbSizeInPages", C.dbSizeInPages);
    Line("dbEUA_Active", C.dbEUA_Active ? u"-1" : u"0");
    TDA_SessionBase::OutputToMonitor(Text);
  }
  // "auto" asks the server how it numbers the parameters of a statement with a sub-select.
  FOldParameterOrder = FParameterOrder == poOld;
  if (FParameterOrder == poAuto) {
    FOldParameterOrder = AskOldParameterOrder();
    // The probe ran in the schema cache's transaction, which no list needs yet: connecting
    // leaves no transaction open behind it.
    if (FSchemaCache) FSchemaCache->FreeResources();
  }
  // What the cache holds was read before this step (a handler that sets up a new database may
  // have read a list before changing it): it is read again on demand.
  if (FSchemaCache) FSchemaCache->InvalidateAllItems();
  SettleCharacterSet();
  bool Raised = false;
  std::exception_ptr Pending;
  try {
    DoLinkEvent(cetConnectedChanged);
    DoLinkEvent(cetAfterConnect);
  } catch (...) {
    Raised = true;
    Pending = std::current_exception();
  }
  FireEvent(FOnConnectedChanged);
  DoAfterConnect();
  if (CheckSession(false) && FDA_Session->FAfterConnect) FDA_Session->FAfterConnect(this);
  if (Raised) std::rethrow_exception(Pending);
}

// ---- Disconnect -------------------------------------------------------------------------------

void TDA_Connection::SysDisconnect() {
  if (!Connected()) return;
  SysBeforeDisconnect();
  API_Disconnect();
  ForgetAttachedCharSet();
  SysAfterDisconnect();
}

void TDA_Connection::ForgetAttachedCharSet() {
  FCharID = -1;
  FCodePage = static_cast<Cardinal>(SystemAnsiCodePage());
  FDefaultCharSet.clear();
}

void TDA_Connection::SysBeforeDisconnect() {
  FConnectionStatus = csDisconnectPending;
  auto Restore = OnScopeExit([this] {
    FConnectionClosing = false;
    FConnectionClosing2 = false;
    FConnectionStatus = Connected() ? csConnected : csDisconnected;
  });
  DoBeforeDisconnect();
  FConnectionClosing = true;
  DoLinkEvent(cetBeforeDisconnect);
  if (CheckSession(false) && FDA_Session->FBeforeDisconnect) FDA_Session->FBeforeDisconnect(this);
  FConnectionClosing2 = true;
  // Once closing, the cache can load nothing (no statement is allocated while disconnecting),
  // so marking its lists stale here holds for the whole disconnect and the time after it.
  if (FSchemaCache) FSchemaCache->InvalidateAllItems();
  CloseTransactions();
  DeallocateStatements();
  Restore.Dismiss();
}

namespace {

// Walks a list from the front, starting again whenever it changed under the call, within a
// budget of steps so that a component re-adding itself cannot hold the walk forever.
template <class F>
void WalkBounded(TDA_ComponentList& L, Integer BudgetFactor, F&& Fn) {
  Integer Budget = BudgetFactor * static_cast<Integer>(L.size());
  Integer I = 0;
  while (I < static_cast<Integer>(L.size()) && Budget-- > 0) {
    TDA_Component* C = L[I];
    const std::size_t Before = L.size();
    Fn(C);
    if (L.size() != Before || I >= static_cast<Integer>(L.size()) || L[I] != C)
      I = 0;
    else
      ++I;
  }
}

}  // namespace

void TDA_Connection::CloseTransactions() {
  WalkBounded(FTransactionList, 10, [](TDA_Component* C) {
    if (auto* T = dynamic_cast<IDA_ConnectionTransaction*>(C)) T->Close();
  });
}

void TDA_Connection::AskTransactionsBeforeClose() {
  const TDA_ComponentList Transactions = FTransactionList;
  for (TDA_Component* C : Transactions)
    if (std::find(FTransactionList.begin(), FTransactionList.end(), C) != FTransactionList.end())
      if (auto* T = dynamic_cast<IDA_ConnectionTransaction*>(C)) T->AskDatasetsBeforeClose();
}

void TDA_Connection::CloseDatasets() {
  WalkBounded(FDatasetList, 10, [](TDA_Component* C) {
    if (auto* D = dynamic_cast<IDA_ConnectionDataset*>(C)) D->Close();
  });
}

void TDA_Connection::DeallocateStatements() {
  WalkBounded(FStatementList, 100, [](TDA_Component* C) {
    if (auto* S = dynamic_cast<IDA_ConnectionStatement*>(C)) S->SysDeallocate(true);
  });
  for (Integer Round = 0;; ++Round) {
    bool Any = false;
    const TDA_ComponentList Snapshot = FStatementList;
    for (TDA_Component* C : Snapshot)
      if (auto* S = dynamic_cast<IDA_ConnectionStatement*>(C))
        if (S->GetHasStmtHandle()) {
          Any = true;
          S->SysDeallocate(true);
        }
    if (!Any) break;
    if (Round >= 100) throw Exception(SDA_FailedToDeallocate);
  }
  FreeStmtHandleCache(0);
}

void TDA_Connection::API_Disconnect() {
  // Let client traffic settle: events and commits that just went out. A difference that comes
  // out negative (a stamp more than half the tick counter's range back, or a clock set back) means
  // nothing went out just now: no wait, rather than one as long as the distance.
  const Int64 SinceEvents = GetTickCountDiff(FEventsLastTicks);
  if (SinceEvents >= 0 && SinceEvents < 2 * static_cast<Int64>(FEventsTicksBuffer))
    Sleep(static_cast<Cardinal>(2 * FEventsTicksBuffer - SinceEvents));
  const Int64 SinceCommit = GetTickCountDiff(FCommitLastTicks);
  if (SinceCommit >= 0 && SinceCommit < 3 * static_cast<Int64>(FEventsTicksBuffer))
    Sleep(static_cast<Cardinal>(3 * FEventsTicksBuffer - SinceCommit));
  auto Clear = OnScopeExit([this] {
    FdbHandle = 0;
    FIsHandleShared = false;
    FLastClosed = Now();
  });
  if (FIsHandleShared || FConnectionWasLost) return;
  CheckSession(true);
  TDA_StatusVector Status{};
  if (FConnectionStatus == csDropPending) {
    const ISC_STATUS Code = FDA_Session->isc_drop_database(Status.data(), &FdbHandle);
    if (Code != 0) {
      // A refused drop leaves the attachment as it was.
      Clear.Dismiss();
      FDA_Session->HandleException(this, Code, Status, true);
    }
    return;
  }
  if (FdbHandle == FakePointer) return;
  ISC_STATUS Code;
  {
    TAttachLock Lock;
    Code = FDA_Session->isc_detach_database(Status.data(), &FdbHandle);
  }
  if (Code != 0) {
    FDA_Session->HandleException(this, Code, Status, false);
    return;
  }
  if (FRequestReconnect) {
    FRequestReconnect = false;
    FdbHandle = 0;
    API_Connect();
    if (Connected()) {
      TAttachLock Lock;
      Status.fill(0);
      Code = FDA_Session->isc_detach_database(Status.data(), &FdbHandle);
      if (Code != 0) FDA_Session->HandleException(this, Code, Status, false);
    }
  }
}

void TDA_Connection::SysAfterDisconnect() {
  FConnectionClosing = false;
  FConnectionClosing2 = false;
  FConnectionStatus = csDisconnected;
  if (CheckSession(false)) FDA_Session->ResetPassiveMaintenance(this);
  DoLinkEvent(cetConnectedChanged);
  DoLinkEvent(cetAfterDisconnect);
  FireEvent(FOnConnectedChanged);
  DoAfterDisconnect();
  if (CheckSession(false) && FDA_Session->FAfterDisconnect) FDA_Session->FAfterDisconnect(this);
}

void TDA_Connection::DoHandleError(TObject* Sender, ISC_STATUS aErrCode,
                                   const TDA_StatusVector& aStatus, TStrings* aErrorMessage,
                                   TStrings* aErrorCodes, Integer aSQLCode, TStrings* aSQLMessage,
                                   TStrings* aSQL, bool& RaiseException) {
  // An error during a drop (an I/O error included) is raised like any other. Passing over the
  // I/O error that names a file the server could not open would report a drop that removed
  // nothing as done, and leave the connection holding a handle it believes dropped.
  TDA_Component::DoHandleError(Sender, aErrCode, aStatus, aErrorMessage, aErrorCodes, aSQLCode,
                               aSQLMessage, aSQL, RaiseException);
}
