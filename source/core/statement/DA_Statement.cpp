// Statement object, lifecycle, text and prepare.
#include "DA_Statement.h"

#include <atomic>
#include <cstring>

#include "CodePages.h"
#include "DA_Connection.h"
#include "DA_StatementConsts.h"
#include "DA_StatementLink.h"
#include "DA_Utils.h"
#include "Guards.h"

// With no statement attached, the text list falls back to the colon, the same default that
// FParamChar starts with.
Char TDA_SQLStrings::GetParamChar() { return FStatement ? FStatement->ParamChar() : u':'; }

bool TDA_SQLStrings::GetExecBlockSupported() {
  // EXECUTE BLOCK arrived with Firebird 2; an unknown or older server gets no such sections.
  TDA_Connection* C = FStatement ? FStatement->DA_Connection() : nullptr;
  // Without a live connection the server version cannot be read, so the sections are treated as
  // supported.
  if (!C || !C->Connected()) return true;
  TDA_ConnectCharacteristics Ch;
  C->GetCharacteristics(Ch);
  // An empty version string means unsupported, whatever the major version holds.
  return !Ch.dbFBVersion.empty() && Ch.dbServer_Major_Version >= 2;
}

String DA_NextCursorName() {
  // A counter, not an address: names stay unique within the process and well inside the
  // server's 31-character limit ("C" and at most 20 digits).
  static std::atomic<UInt64> Counter{0};
  // Pre-increment on an atomic counter gives each call, from any thread, a distinct number
  // starting at 1, so the first name is "C1" and the third is "C3".
  return u"C" + IntToStr(static_cast<Int64>(++Counter));
}

TDA_Statement::TDA_Statement(TComponent* AOwner)
    : TDA_TranComponent(AOwner),
      FSQL(std::make_unique<TDA_SQLStrings>(this)),
      FParamNames(std::make_unique<TDA_StringList>()),
      FFieldNames(std::make_unique<TDA_StringList>()),
      FParams(std::make_unique<TDA_Row>(this, rtParam)),
      FCursorFields(std::make_unique<TDA_Row>(this, rtField)) {
  // Every text change reaches SQLChanged, which drops the preparation and clears the validity
  // flags.
  FSQL->SetOnChange(MakeMethod(this, &TDA_Statement::SQLChanged));
  // One list per layout kind, up to flkVisible, and each reports its changes to LayoutListChanged.
  for (auto& L : FFieldsLists) {
    L = std::make_unique<TDA_StringProperty>();
    L->SetOnChange(MakeMethod(this, &TDA_Statement::LayoutListChanged));
  }
}

TDA_Statement::~TDA_Statement() {
  DetachLinks();
  try {
    // Set first so that SysPrepare refuses to run and RowStatementBusy reports busy while the
    // handle is torn down.
    FUnpreparing = true;
    // The handle is not offered back to the connection's cache, since the statement is going away.
    if (FstHandle && FRegistered) FRegistered->DeallocateStmtHandle(FstHandle, false);
  } catch (...) {
    // A handle the server no longer knows is gone with it.
  }
  FstHandle = 0;
  // Leaves the connection's statement list so that the connection keeps no pointer to this object.
  if (FRegistered) FRegistered->RemoveStatement(this);
  FRegistered = nullptr;
}

void TDA_Statement::SQLChanged(TObject*) {
  // A new text is a new statement: its rows are built afresh on the next prepare.
  if (FPrepared && !FPreparingSQL) SysUnprepare();
  InvalidateSQL();
}

void TDA_Statement::SetSQL(TStrings* Value) { FSQL->Assign(Value); }
void TDA_Statement::SetSQLText(const String& Value) { FSQL->SetText(Value); }

void TDA_Statement::SetParamChar(Char Value) {
  if (Value == FParamChar) return;
  FParamChar = Value;
  // The parsed form depends on the parameter character, so the cached parse is dropped and the
  // next prepare parses again.
  FSQL->ParsedSQLClear();
  InvalidateSQL();
}

void TDA_Statement::InvalidateSQL() {
  // SysNeedReprepare reads FSQLIsValid, and GetStatementType reads FStatementTypeValid, so both
  // become stale together.
  FSQLIsValid = false;
  FStatementTypeValid = false;
}

void TDA_Statement::Register(TDA_Connection* C) {
  // The same connection again is a no-op. Moving removes the statement from the old connection
  // first, so it sits in at most one connection's list.
  if (C == FRegistered) return;
  if (FRegistered) FRegistered->RemoveStatement(this);
  FRegistered = C;
  if (C) C->AddStatement(this);
}

void TDA_Statement::ReleaseHandle(isc_stmt_handle& H, bool AllowCache) {
  // A zero handle is skipped. Otherwise the handle is zeroed even when no connection is
  // registered, so the caller never reuses it.
  if (!H) return;
  if (FRegistered) FRegistered->DeallocateStmtHandle(H, AllowCache);
  H = 0;
}

bool TDA_Statement::FailedWith(const TDA_StatusVector& Status, ISC_STATUS Code) {
  // Scans the whole status vector, so the code is found at any position, not only as the first
  // error.
  for (ISC_STATUS W : Status)
    if (W == Code) return true;
  return false;
}

// ---- Connection facts ------------------------------------------------------------------------

Integer TDA_Statement::GetSQLDialect() {
  // The initial value is 3, so this returns at once unless SysAllocate stored a lower dialect from
  // the connection. Only then is the connection asked again, and any positive dialect it reports
  // is kept.
  if (FSQLDialect >= 3) return FSQLDialect;
  TDA_Connection* C = DA_Connection();
  if (!C) {
    CheckConnection(false);
    C = DA_Connection();
  }
  if (C && C->SQLDialect() > 0) FSQLDialect = C->SQLDialect();
  return FSQLDialect;
}

SmallInt TDA_Statement::SQLDAVersion() {
  TDA_Connection* C = DA_Connection();
  // Without a connection the version 1 descriptor layout is assumed.
  return C ? C->SQLDAVersion() : SQLDA_VERSION1;
}

Integer TDA_Statement::ConnectionCharID() {
  TDA_Connection* C = DA_Connection();
  // Without a connection the text is treated as character set NONE.
  return C ? C->CharID() : DA_CHARSET_NONE;
}

bool TDA_Statement::RowStatementBusy() {
  // The rows see the statement as busy while it prepares, unprepares or is being destroyed.
  return FPreparingSQL || FUnpreparing || ComponentState().Contains(csDestroying);
}

TStrings* TDA_Statement::ParsedParamNames() { return FParamNames.get(); }
TStrings* TDA_Statement::SysFieldNames() { return FFieldNames.get(); }

RawByteString TDA_Statement::EncodeText(const String& Text) {
  const Integer CharID = ConnectionCharID();
  if (CharID == DA_CHARSET_OCTETS)
    return RawByteString(reinterpret_cast<const char*>(Text.data()), Text.size() * sizeof(Char));
  if (CharID == DA_CHARSET_UNICODE_FSS + 1 || CharID == DA_CHARSET_UTF8) return StringToUtf8(Text);
  // A negative ID or a single-byte character set gets the ANSI conversion. Other multi-byte sets
  // fall through to zozEncodeW with their ID.
  if (CharID < 0 || GetBytesPerChar(static_cast<Word>(CharID)) <= 1) return StringToAnsi(Text);
  return zozEncodeW(static_cast<Word>(CharID), Text);
}

// ---- Lifecycle -------------------------------------------------------------------------------

void TDA_Statement::Prepare() {
  BeginBusy(false);
  // The scope guard pairs EndBusy with BeginBusy even when SysPrepare throws.
  auto Done = OnScopeExit([this] { EndBusy(); });
  SysPrepare();
}

void TDA_Statement::Unprepare() {
  // Unlike SysUnprepare, this also frees the server handle through SysDeallocate.
  if (!FPrepared) return;
  BeginBusy(false);
  auto Done = OnScopeExit([this] { EndBusy(); });
  SysDeallocate(false);
}

bool TDA_Statement::TryPrepare() {
  if (!FPrepared) {
    // The flag is restored after the attempt. SysExecPrepare passes its negation to
    // HandleException, and any Exception is swallowed here, so the result is read from FPrepared.
    TRestore<bool> Flag(FTryPreparingSQL, true);
    try {
      Prepare();
    } catch (Exception&) {
    }
  }
  return FPrepared;
}

void TDA_Statement::SetPrepared(bool Value) {
  if (Value == FPrepared) return;
  if (Value)
    Prepare();
  else
    Unprepare();
}

void TDA_Statement::SetActive(bool Value) {
  // Activating runs SysExecute and deactivating runs SysClose. Asking for the current state does
  // nothing.
  if (Value == GetActive()) return;
  if (Value)
    SysExecute();
  else
    SysClose();
}

TDA_Column* TDA_Statement::FieldByName(const String& Name) {
  // Prepares first, so the field row has its columns before the lookup.
  SetPrepared(true);
  return Fields()->ByName(Name);
}
TDA_Column* TDA_Statement::ParamByName(const String& Name) {
  SetPrepared(true);
  return FParams->ByName(Name);
}
TDA_Column* TDA_Statement::FindField(const String& Name) {
  TDA_Column* C = nullptr;
  // Does not prepare. The result stays null when GetByName finds no column.
  Fields()->GetByName(Name, C);
  return C;
}
TDA_Column* TDA_Statement::FindParam(const String& Name) {
  TDA_Column* C = nullptr;
  FParams->GetByName(Name, C);
  return C;
}

bool TDA_Statement::SysAllocate() {
  // A handle is allocated only when none is held and the connection check passes. The statement
  // then registers and copies the connection's dialect.
  if (FstHandle == 0 && CheckConnection(true)) {
    TDA_Connection* C = DA_Connection();
    Register(C);
    C->AllocateStmtHandle(FstHandle);
    FSQLDialect = C->SQLDialect();
  }
  // An already held handle also returns true.
  return FstHandle != 0;
}

void TDA_Statement::SysDeallocate(bool aForce) {
  (void)aForce;
  SysUnprepare();
  if (FstHandle) {
    // The value -1 is never sent to the server. The handle is cleared whether or not the server
    // call was made.
    if (FRegistered && FRegistered->Connected() && FstHandle != static_cast<isc_stmt_handle>(-1)) {
      FRegistered->DeallocateStmtHandle(FstHandle, false);
    }
    FstHandle = 0;
  }
}

// The next SysPrepare allocates a fresh handle through SysAllocate.
void TDA_Statement::SysReallocate() { SysDeallocate(true); }

void TDA_Statement::SysPrepareAfterLoad() {
  // Runs only when a prepare was deferred during loading.
  if (!FPrepareAfterLoad) return;
  try {
    SysPrepare();
    // The flag is cleared only on success, so a prepare that failed after load is tried again on
    // the next call. Exceptions are swallowed.
    if (FPrepared) FPrepareAfterLoad = false;
  } catch (Exception&) {
  }
}

void TDA_Statement::Loaded() {
  TDA_TranComponent::Loaded();
  SysPrepareAfterLoad();
}

void TDA_Statement::SysUnprepare() {
  // Nothing to do when the statement is neither prepared nor holding descriptors.
  if (!FPrepared && !FInDa && !FOutDa) return;
  // Keeps SysPrepare from running from inside the events fired below.
  TRestore<bool> Flag(FUnpreparing, true);
  const bool WasPrepared = FPrepared;
  // Events fire only for a real preparation. Leftover descriptors are dropped without notifying
  // anyone.
  if (WasPrepared) {
    FireEvent(FBeforeUnprepare);
    ProcessLinkEvent(setBeforeUnprepare, 0);
  }
  // The open cursor is closed before the descriptors it depends on are freed.
  SysClose();
  FPrepared = false;
  FSQLIsValid = false;
  FStatementTypeValid = false;
  FStatementPlanValid = false;
  FParams->SysPrepareFailed();
  FCursorFields->SysPrepareFailed();
  FInDa.reset();
  FOutDa.reset();
  FInCnt = FOutCnt = 0;
  if (WasPrepared) {
    ProcessLinkEvent(setParamsRefsChanged, 0);
    ProcessLinkEvent(setFieldsRefsChanged, 0);
    SysPreparedChanged();
    ProcessLinkEvent(setAfterUnprepare, 0);
    FireEvent(FAfterUnprepare);
  }
}

void TDA_Statement::SysPreparedChanged() {
  ProcessLinkEvent(setPreparedChanged, 0);
  FireEvent(FOnPreparedChanged);
}

void TDA_Statement::ProcessTransactionEvent(TDA_TransactionLink* Link,
                                            TDA_TransactionEventType Event) {
  // The server closes every cursor of a transaction that ends.
  if ((Event == tetAfterCommit || Event == tetAfterRollback) && FActive && FCursorOpen) {
    // The cursor is marked closed and the transaction's open-cursor count drops by one before the
    // statement turns inactive and announces the change.
    FCursorOpen = false;
    if (FCursorTransaction) FCursorTransaction->AdjustOpenCursors(-1);
    FCursorTransaction = nullptr;
    FActive = false;
    SysActiveChange();
  }
  // The base class still processes every event.
  TDA_TranComponent::ProcessTransactionEvent(Link, Event);
}

// ---- Prepare ---------------------------------------------------------------------------------

bool TDA_Statement::SysPrepare() {
  // Refuses while unpreparing, for example when an event handler fires during SysUnprepare.
  if (FUnpreparing) return false;
  auto Step = [this] {
    TDA_Transaction* Tr = CheckTransaction(false, tmPrepare, true);
    const bool WasStarted = Tr->Started();
    if (!WasStarted) {
      // A read-only transaction is only flagged with SetStarted rather than started through
      // API_Start.
      if (Tr->ReadOnly())
        Tr->SetStarted(true);
      else
        Tr->API_Start();
    }
    if (!Tr->Started()) throw EDA_StatementError(this, E_TransactionFailedToStart);
    // A prepare never leaves behind a transaction it had to open.
    auto End = OnScopeExit([&] {
      // Commits only a transaction this prepare started itself, that is not read-only and has no
      // open cursors. A failed commit is swallowed, so the prepare result stands.
      if (!WasStarted && !Tr->ReadOnly() && Tr->OpenCursors() == 0 && Tr->Started()) {
        try {
          Tr->API_Commit();
        } catch (Exception&) {
        }
      }
    });
    SysExecPrepare();
    // FSQLIsValid is set true before the text is read. If reading the text fires SQLChanged, it
    // becomes false again and the failure goes unreported. The second pass then runs with
    // FRetryPrepareSQL set, so its error is reported.
    if (!FSQLIsValid) {
      TRestore<bool> Retry(FRetryPrepareSQL, true);
      SysExecPrepare();
    }
  };
  if (!FPrepared) {
    // During streaming load the prepare is deferred, and Loaded picks it up through
    // FPrepareAfterLoad.
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csReading)) {
      FPrepareAfterLoad = true;
      return false;
    }
    // If no handle can be allocated, nothing is prepared and false is returned.
    if (SysAllocate()) Step();
  } else if (SysNeedReprepare()) {
    Step();
  }
  return FPrepared;
}

void TDA_Statement::SysBeforePrepare() {
  FireEvent(FBeforePrepare);
  ProcessLinkEvent(setBeforePrepare, 0);
}

void TDA_Statement::SysAfterPrepare() {
  // Called with no column, so every variable of both rows is made nullable before handlers see
  // them.
  SysCoerceNotRequired(nullptr);
  ProcessLinkEvent(setAfterPrepare, 0);
  FireEvent(FAfterPrepare);
}

void TDA_Statement::SysExecPrepare() {
  // Guards against re-entry, for example through SQLChanged during the text read.
  if (FPreparingSQL) return;
  // True for this call exactly when a preparation already exists. It is restored on exit.
  TRestore<bool> Reprep(FRepreparingSQL, FPrepared);
  if (!FPrepared) SysBeforePrepare();
  const bool WasValid = FSQLIsValid;
  TRestore<bool> Preparing(FPreparingSQL, true);
  FSQLIsValid = true;
  String Text;
  try {
    TDA_SQLStrings* Raw = SysGetRawSQL();
    TDA_ParsedSQLInfo* Info = Raw->GetParsedSQLInfo();
    // With FParamCheck the parsed text is sent and the parameter names come from the parse.
    // Otherwise the raw text goes as written and no names are collected.
    Text = FParamCheck ? Info->ParsedSQL() : Raw->Text();
    FParamNames->Clear();
    if (FParamCheck && Info->ParamsList()) FParamNames->Assign(Info->ParamsList());
    FFieldNames->Clear();
    if (TDA_StringList* F = Info->GetFieldsList()) FFieldNames->Assign(F);
  } catch (Exception&) {
    // A parse failure restores the earlier validity and drops the preparation, unless this is a
    // re-prepare.
    FSQLIsValid = WasValid;
    SysPrepareFailed();
    throw;
  }
  CheckSession(true);
  isc_stmt_handle NewHandle = 0;
  TDA_StatusVector Status{};
  TDA_SQLDAHandle OutDa, InDa;
  Integer OutCount = 0, InCount = 0;
  // Whatever was not taken over goes back to the connection.
  auto Release = OnScopeExit([&] { ReleaseHandle(NewHandle, true); });
  const ISC_STATUS Result = API_Prepare(Text, &NewHandle, Status, OutDa, InDa, OutCount, InCount);
  if (Result != 0) {
    // On failure nothing has been assigned yet, so the old handle and descriptors stay as they
    // were.
    if (FRepreparingSQL || FSQLIsValid || FRetryPrepareSQL)
      DA_Session()->HandleException(this, Result, Status, !FTryPreparingSQL);
    return;
  }
  const bool FirstPrepare = !FPrepared;
  // A re-prepare closes the cursor of the old handle. A first prepare only sets the flag.
  if (FPrepared)
    SysClose();
  else
    FPrepared = true;
  try {
    FInCnt = InCount;
    FOutCnt = OutCount;
    FInDa = std::move(InDa);
    FOutDa = std::move(OutDa);
    // The old handle goes back to the connection cache before the new one takes its place. Zeroing
    // NewHandle stops the scope guard from releasing it.
    ReleaseHandle(FstHandle, true);
    FstHandle = NewHandle;
    NewHandle = 0;
    FPreparedText = Text;
    // The statement type is read again lazily, from the new handle.
    FStatementTypeValid = false;
    SysUpdateDescriptors();
  } catch (Exception&) {
    FSQLIsValid = WasValid;
    SysPrepareFailed();
    throw;
  }
  // Parameter references are announced when there are inputs or on a re-prepare, where earlier
  // parameter columns may have changed.
  if (FInCnt > 0 || !FirstPrepare) ProcessLinkEvent(setParamsRefsChanged, 0);
  if (FirstPrepare) {
    ProcessLinkEvent(setFieldsRefsChanged, 0);
    SysUpdateLayout(true);
    // Buffers are cleaned only when the prepare produced output columns.
    if (FCursorFields->ColumnCount() > 0) FCursorFields->CleanBuffers(true);
    SysPreparedChanged();
  }
  SysAfterPrepare();
  // A warning alone (an empty error entry followed by a warning) is reported too.
  if (Status[0] == 1 && Status[1] == 0 && Status[2] == isc_arg_warning)
    DA_Session()->HandleException(this, Status[3], Status, !FTryPreparingSQL);
}

static void SizeDa(TDA_SQLDAHandle& Da, Integer n, SmallInt Version) {
  // The descriptor gets at least one variable and is kept when it already has room. For example, n
  // = 0 becomes 1, and a descriptor with sqln 5 asked for 3 is reused.
  if (n < 1) n = 1;
  if (!Da || Da->sqln < n) Da = MakeSQLDAHandle(static_cast<SmallInt>(n), Version);
}

ISC_STATUS TDA_Statement::API_Prepare(const String& Text, isc_stmt_handle* Handle,
                                      TDA_StatusVector& Status, TDA_SQLDAHandle& OutDa,
                                      TDA_SQLDAHandle& InDa, Integer& OutCount, Integer& InCount) {
  // A blank text is rejected before any server call.
  if (Trim(Text).empty()) throw EDA_StatementError(this, E_BlankSQL);
  TDA_Transaction* Tr = CheckTransaction(true, tmPrepare, true);
  CheckSession(true);
  TDA_Connection* C = DA_Connection();
  Register(C);
  TDA_Session* S = DA_Session();
  const SmallInt Version = C->SQLDAVersion();
  const unsigned short Dialect = static_cast<unsigned short>(GetSQLDialect());
  // Sized from the current field count when prepared, otherwise from the field names parsed from
  // the text. It grows below if the server reports more.
  SizeDa(OutDa, FPrepared ? Fields()->ColumnCount() : FFieldNames->Count(), Version);
  isc_stmt_handle Temp = 0;
  auto FreeTemp = OnScopeExit([&] { ReleaseHandle(Temp, true); });
  // With no handle supplied, the prepare runs on Temp, which the scope guard releases on exit.
  isc_stmt_handle* H = Handle ? Handle : &Temp;
  // Zero and -1 both count as no handle, so a fresh one is allocated.
  if (*H == 0 || *H == static_cast<isc_stmt_handle>(-1)) {
    *H = 0;
    C->AllocateStmtHandle(*H);
  }
  const RawByteString Bytes = EncodeText(Text);
  // Cleared so entries from an earlier call cannot be mistaken for this call's result.
  Status.fill(0);
  ISC_STATUS Result = S->isc_dsql_prepare(Status.data(), Tr->PtrHandle(), H,
                                          static_cast<unsigned short>(Bytes.size()), Bytes.data(),
                                          Dialect, OutDa.get());
  C->TouchKeepAlive();
  // When the server reports more columns (sqld) than there is room for (sqln), the descriptor is
  // rebuilt at the exact size and described again. Sized for 1 with 5 reported, it becomes 5.
  if (Result == 0 && OutDa->sqln < OutDa->sqld) {
    OutDa = MakeSQLDAHandle(OutDa->sqld, Version);
    Result = S->isc_dsql_describe(Status.data(), H, Dialect, OutDa.get());
  }
  OutCount = Result == 0 ? OutDa->sqld : 0;
  FUnExPrmCnt = 0;
  InCount = 0;
  if (Result == 0) {
    // Inputs are described only when the text named parameters, and the first count comes from
    // those names.
    InCount = FParamNames->Count();
    if (InCount > 0) {
      SizeDa(InDa, InCount, Version);
      Result = S->isc_dsql_describe_bind(Status.data(), H, Dialect, InDa.get());
      // Extra server inputs are kept as FUnExPrmCnt. With 2 names and 3 inputs, FUnExPrmCnt is 1
      // and InCount is 3, and the descriptor is described again if it is too small.
      if (Result == 0 && InDa->sqld > InCount) {
        FUnExPrmCnt = InDa->sqld - InCount;
        InCount = InDa->sqld;
        if (InDa->sqln < InDa->sqld) {
          InDa = MakeSQLDAHandle(InDa->sqld, Version);
          Result = S->isc_dsql_describe_bind(Status.data(), H, Dialect, InDa.get());
        }
      } else if (Result == 0) {
        // Otherwise the server's count replaces the parsed one, even when it is smaller.
        InCount = InDa->sqld;
      }
    }
  }
  return Result;
}

void TDA_Statement::SysUpdateDescriptors() {
  // A re-prepare leaves the field row as it is. Only the parameter row is rebuilt, and the cached
  // plan is invalidated.
  if (!FRepreparingSQL) FCursorFields->SysUpdate(static_cast<Word>(FOutCnt));
  FParams->SysUpdate(static_cast<Word>(FInCnt));
  FStatementPlanValid = false;
}

void TDA_Statement::SysDescribeVARList(TDA_Row* ARow) {
  XSQLDA* Dst = ARow->PSQLDA();
  XSQLDA* Src = ARow->RowType() == rtParam ? FInDa.get() : FOutDa.get();
  if (Dst && Src) {
    // Copies at most as many variables as both descriptors hold. The two versions must match, and
    // a mix throws.
    const Integer n = std::min<Integer>(Src->sqld, Dst->sqln);
    if (Dst->version == SQLDA_VERSION1 && Src->version == SQLDA_VERSION1) {
      for (Integer i = 0; i < n; ++i) Dst->sqlvar[i] = Src->sqlvar[i];
    } else if (Dst->version == SQLDA_VERSION2 && Src->version == SQLDA_VERSION2) {
      auto* D2 = reinterpret_cast<XSQLDA_V2*>(Dst);
      auto* S2 = reinterpret_cast<XSQLDA_V2*>(Src);
      for (Integer i = 0; i < n; ++i) D2->sqlvar[i] = S2->sqlvar[i];
    } else {
      throw Exception(E_InvalidSQLDAVersion);
    }
  }
  // The server gives input variables no names: they come from the text.
  if (ARow->RowType() == rtParam && FParamNames->Count() > 0) ARow->NameParams();
}

void TDA_Statement::SysPrepareFailed() {
  // A failed re-prepare keeps FPrepared, the rows and the descriptors. Only a failed first prepare
  // clears them.
  if (!FRepreparingSQL) {
    FPrepared = false;
    FParams->SysPrepareFailed();
    FCursorFields->SysPrepareFailed();
  }
  if (!FPrepared) {
    FInDa.reset();
    FOutDa.reset();
    FInCnt = FOutCnt = 0;
  }
}

void TDA_Statement::SysCoerceNotRequired(TDA_Column* AColumn) {
  // Every descriptor accepts NULL, so a value can always be cleared.
  (void)AColumn;
  for (TDA_Row* R : {FParams.get(), FCursorFields.get()}) {
    XSQLDA* Da = R->PSQLDA();
    if (!Da) continue;
    for (Integer i = 0; i < Da->sqld; ++i) {
      TDA_VarRef V = R->Var(i);
      // An odd sqltype marks a nullable variable, so an even value is raised to the next odd one.
      if ((V.sqltype() & 1) == 0) V.Set_sqltype(static_cast<ISC_SHORT>(V.sqltype() + 1));
    }
  }
}

bool TDA_Statement::CanPrepare(const String& aStatement) {
  // Test-prepared on a handle of its own: the statement's preparation (handle and descriptors)
  // stays exactly as it was.
  try {
    CheckSession(true);
    if (!CheckConnection(true)) return false;
    TDA_Connection* C = DA_Connection();
    TDA_Transaction* Tr = CheckTransaction(true, tmPrepare, true);
    const SmallInt Version = C->SQLDAVersion();
    TDA_SQLDAHandle Da = MakeSQLDAHandle(
        static_cast<SmallInt>(Fields()->ColumnCount() ? Fields()->ColumnCount() : 10), Version);
    isc_stmt_handle H = 0;
    C->AllocateStmtHandle(H);
    // The probe handle goes back to the connection with caching allowed, on every path.
    auto Free = OnScopeExit([&] { C->DeallocateStmtHandle(H, true); });
    const RawByteString Bytes = EncodeText(aStatement);
    TDA_StatusVector Status{};
    const ISC_STATUS Rc = DA_Session()->isc_dsql_prepare(
        Status.data(), Tr->PtrHandle(), &H, static_cast<unsigned short>(Bytes.size()), Bytes.data(),
        static_cast<unsigned short>(GetSQLDialect()), Da.get());
    C->TouchKeepAlive();
    return Rc == 0;
  } catch (Exception&) {
    // Any Exception, including a failed session or transaction check, counts as not preparable.
    return false;
  }
}

// ---- Statement type --------------------------------------------------------------------------

bool TDA_Statement::GetIsSelectSQL() {
  if (FPrepared) {
    const TDA_StatementType T = GetStatementType();
    return T == stSelect || T == stSelectForUpdate;
  }
  // A text that merely holds a SELECT (INSERT ... SELECT) is no select: the text must begin
  // with it (or with a WITH part).
  const String First = UpperCase(Trim(FSQL->Text())).substr(0, 6);
  // Beginning with SELECT is not enough: the parser must also have found a select section.
  if (First.rfind(u"SELECT", 0) == 0) return FSQL->GetBegPos(ssSelect) > 0;
  if (First.rfind(u"WITH", 0) == 0) return FSQL->GetBegPos(ssCTE) > 0;
  // An EXECUTE BLOCK with a RETURNS section produces rows, so it counts as a select.
  if (FSQL->GetBegPos(ssExecBlock) > 0 && FSQL->GetBegPos(ssReturns) > 0) return true;
  return false;
}

bool TDA_Statement::GetIsSingletonSelect() {
  // A select counts as a singleton after ExecSQL, or when its type is a plain select rather than
  // SELECT ... FOR UPDATE.
  return GetIsSelectSQL() && (FExecSQLCalled || GetStatementType() == stSelect);
}

TDA_StatementType TDA_Statement::GetStatementType() {
  if (!FStatementTypeValid) {
    try {
      // A failure sets stUnknown without marking it valid, so the next call asks again.
      SysUpdateStatementType();
    } catch (Exception& E) {
      FStatementType = stUnknown;
      if (CheckSession(false)) DA_Session()->HandleInternalException(this, E);
    }
  }
  return FStatementType;
}

void TDA_Statement::SysUpdateStatementType() {
  const String Head = UpperCase(Trim(FSQL->Text()));
  const bool StartsSelect = Head.rfind(u"SELECT", 0) == 0 || Head.rfind(u"WITH", 0) == 0;
  // A select is recognized from the text alone, without a server call. A FOR UPDATE section makes
  // it stSelectForUpdate.
  if (StartsSelect && FSQL->GetBegPos(ssSelect) > 0) {
    FStatementType = FSQL->GetBegPos(ssForUpdate) > 0 ? stSelectForUpdate : stSelect;
    FStatementTypeValid = true;
    return;
  }
  FStatementType = stUnknown;
  // An unprepared non-select stays stUnknown and is not cached, so it is asked again after
  // prepare.
  if (!FPrepared) return;
  char Items[11] = {isc_info_sql_stmt_type};
  char Buf[51] = {};
  TDA_StatusVector Status{};
  const ISC_STATUS Rc =
      DA_Session()->isc_dsql_sql_info(Status.data(), &FstHandle, 11, Items, 51, Buf);
  if (Rc) DA_Session()->HandleException(this, Rc, Status, true);
  if (Buf[0] != isc_info_sql_stmt_type) throw EDA_StatementError(this, E_InvalidSQLInfo);
  // The reply holds a tag, then a two-byte little-endian length, then the value, of which only the
  // first byte is read. With Buf = {tag, 1, 0, 2}, Len is 1 and the type is 2, stInsert.
  const Integer Len = static_cast<Byte>(Buf[1]) | (static_cast<Byte>(Buf[2]) << 8);
  if (Len >= 256) throw EDA_StatementError(this, E_UnanticipatedSQLInfoLength);
  FStatementType = static_cast<TDA_StatementType>(static_cast<Byte>(Buf[3]));
  FStatementTypeValid = true;
}

// ---- Plan and row counts -----------------------------------------------------------------------

Integer TDA_Statement::RowsAffected() {
  if (!FRowsAffectedValid) {
    try {
      CheckSession(true);
      FRowsAffected = DA_Session()->DA_ClientLib()->GetRowsAffected(&FstHandle);
      FRowsAffectedValid = true;
    } catch (Exception& E) {
      // A failure yields -1 for every count and is not marked valid, so the next call queries
      // again.
      FRowsAffected = {-1, -1, -1, -1};
      if (CheckSession(false)) DA_Session()->HandleInternalException(this, E);
    }
  }
  const TDA_RowsAffected& R = FRowsAffected;
  switch (GetStatementType()) {
    case stSelect:
    case stSelectForUpdate: return R.SelectCount;
    case stInsert:
    // Inserts and updates report the sum of both counts. A procedure sums all three DML counts,
    // and any other type gives -1.
    case stUpdate: return R.UpdateCount + R.InsertCount;
    case stDelete: return R.DeleteCount;
    case stExecProcedure: return R.UpdateCount + R.InsertCount + R.DeleteCount;
    default: return -1;
  }
}

Integer TDA_Statement::RowsSelected() {
  // Refreshes the cached counts, then returns the select count whatever the statement type.
  RowsAffected();
  return FRowsAffected.SelectCount;
}

String TDA_Statement::StatementPlan() {
  if (!FStatementPlanValid) {
    if (FPrepared) {
      try {
        CheckSession(true);
        FStatementPlan = DA_Session()->DA_ClientLib()->GetStatementPlanFromHandle(&FstHandle);
      } catch (Exception& E) {
        FStatementPlan.clear();
        if (CheckSession(false)) DA_Session()->HandleInternalException(this, E);
      }
    } else {
      FStatementPlan = S_UnpreparedStatement;
    }
    // Cached only while prepared, so the unprepared text is rebuilt on each call. After a failure
    // while prepared, the empty plan stays cached until SysUpdateDescriptors clears the flag.
    FStatementPlanValid = FPrepared;
  }
  return FStatementPlan;
}
