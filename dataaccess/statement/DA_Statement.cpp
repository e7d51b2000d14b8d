// Statement object, lifecycle, text and prepare.
#include "DA_Statement.h"

#include <atomic>
#include <cstring>

#include "CodePages.h"
#include "DA_Connection.h"
#include "DA_FilterExpressions.h"
#include "DA_Parse.h"
#include "DA_ParseEx.h"
#include "DA_ParseTokens.h"
#include "DA_StatementConsts.h"
#include "DA_StatementInternal.h"
#include "DA_StatementLink.h"
#include "DA_ToldNotes.h"
#include "DA_Utils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

namespace {
constexpr ISC_STATUS isc_dsql_error_code = 335544569;

// A name of the server's own schema (a set's, a collation's) as SQL may carry it unquoted: only
// capitals, digits, "_" and "$". Any other name is not written into a statement.
bool PlainSchemaName(const String& N) {
  if (N.empty()) return false;
  for (const Char Ch : N)
    if (!((Ch >= u'A' && Ch <= u'Z') || (Ch >= u'0' && Ch <= u'9') || Ch == u'_' || Ch == u'$'))
      return false;
  return true;
}

// A text of the column's set and collation as a literal of only hex digits: its bytes in the
// set under the set's introducer, then the collation.
String CollatedLiteral(Word Set, const String& SetName, const String& Coll, const String& Text,
                       bool Upper) {
  static const char16_t Digits[] = u"0123456789ABCDEF";
  const RawByteString Bytes = zozEncodeA(Set, Text);
  String Hex;
  for (const char B : Bytes) {
    const auto U = static_cast<unsigned char>(B);
    Hex += Digits[U >> 4];
    Hex += Digits[U & 15];
  }
  const String L = u"_" + SetName + (Hex.empty() ? String(u" ''") : u" X'" + Hex + u"'") +
                   u" COLLATE " + Coll;
  return Upper ? u"UPPER( " + L + u" )" : L;
}

// The filter in memory asks the server how a column's named collation orders and matches two
// texts (see TDA_TextQuestion): a statement of the column's connection and transaction selects
// the answer from RDB$DATABASE. Only hex digits and the schema's own names are written. One
// statement per pair of texts not met before (the filter keeps the answers): a round trip per
// distinct row value, the price of keeping the rows the server keeps.
bool AskCollation(TDA_Column* C, TDA_TextQuestion Q, const String& A, const String& B,
                  bool CaseInsensitive, Char Escape, Integer& Answer) {
  auto* Owner = dynamic_cast<TDA_Statement*>(C ? C->Statement() : nullptr);
  TDA_Connection* Cn = Owner ? Owner->DA_Connection() : nullptr;
  if (!Cn) return false;
  const Integer CS = C->GetNativeCharID(), CO = C->GetNativeCollateID();
  if (CS <= DA_CHARSET_OCTETS || CS >= DA_CHARSET_UNKNOWN || CO <= 0) return false;
  TDA_StringList* Colls = Owner->ColumnSchemaList(cslCollationList);
  const String Coll =
      Colls ? Trim(Colls->GetLinkParamValue(IntToStr(CS) + u"." + IntToStr(CO), u"CL"))
            : String();
  const String SetName = Trim(C->GetNativeCharSet());
  if (!PlainSchemaName(Coll) || !PlainSchemaName(SetName)) return false;
  const Word Set = static_cast<Word>(CS);
  const String X = CollatedLiteral(Set, SetName, Coll, A, CaseInsensitive);
  const String Y = CollatedLiteral(Set, SetName, Coll, B, CaseInsensitive);
  String Cond;
  switch (Q) {
    case tqOrder:
      Cond = u"CASE WHEN " + X + u" = " + Y + u" THEN 0 WHEN " + X + u" < " + Y +
             u" THEN -1 ELSE 1 END";
      break;
    case tqStarting: Cond = u"CASE WHEN " + X + u" STARTING WITH " + Y + u" THEN 1 ELSE 0 END"; break;
    case tqLike:
      Cond = u"CASE WHEN " + X + u" LIKE " + Y +
             (Escape ? u" ESCAPE " + CollatedLiteral(Set, SetName, Coll, String(1, Escape), false)
                     : String()) +
             u" THEN 1 ELSE 0 END";
      break;
  }
  // The question runs only in a transaction already running: the dataset's, or else the one
  // the connection reads its schema in. A dataset kept open after its transaction ended (its
  // rows all read at the commit) is no reason to start that transaction again: started here it
  // stayed open unseen after the user's commit, holding its snapshot. With neither running the
  // server is not asked, and the filter compares the texts here.
  TDA_Transaction* Tr = Owner->DA_Transaction();
  if (!Tr || !Tr->Started())
    Tr = DA_SchemaCacheTransaction ? DA_SchemaCacheTransaction(Cn) : nullptr;
  if (!Tr || !Tr->Started()) return false;
  auto* St = new TDA_Statement(Cn);
  auto Free = OnScopeExit([St] { delete St; });
  St->SetRetrieveDomainNames(false);
  St->SetParamCheck(false);
  St->SetConnection(Cn);
  St->SetTransaction(Tr);
  St->SetSQLText(u"SELECT " + Cond + u" FROM RDB$DATABASE");
  St->Open();
  if (!St->Fetch()) return false;
  Answer = St->Fields()->ColumnAt(0)->GetAsInteger();
  return true;
}

[[maybe_unused]] const bool CollationJudgeInstalled = (SetCollationJudge(&AskCollation), true);
}  // namespace

String DA_NextCursorName() {
  // A counter, not an address: names stay unique within the process and well inside the
  // server's 31-character limit ("C" and at most 20 digits).
  static std::atomic<UInt64> Counter{0};
  return u"C" + IntToStr(static_cast<Int64>(++Counter));
}

TDA_Statement::TDA_Statement(TComponent* AOwner)
    : TDA_TranComponent(AOwner),
      FSQL(std::make_unique<TDA_SQLStrings>(this)),
      FServerSQL(std::make_unique<TDA_SQLStrings>(this)),
      FSQLHistory(std::make_unique<TDA_StringList>()),
      FRelAliasList(std::make_unique<TDA_StringProperty>()),
      FParamValueLinks(std::make_unique<TDA_StringProperty>()),
      FOldParamValueLinks(std::make_unique<TDA_StringProperty>()),
      FCalculatedFields(std::make_unique<TDA_StringProperty>()),
      FColumnAttributes(std::make_unique<TDA_StringProperty>()),
      FHints(std::make_unique<TDA_StringProperty>()),
      FParamNames(std::make_unique<TDA_StringList>()),
      FFieldNames(std::make_unique<TDA_StringList>()),
      FParams(std::make_unique<TDA_Row>(this, rtParam)),
      FCursorFields(std::make_unique<TDA_Row>(this, rtField)),
      FCursorKeyFields(std::make_unique<TDA_Row>(this, rtKey)) {
  FCursorKeyFields->SetIsKeyFields(true);
  // The rows reach the statement's steps through its virtual table, so overrides apply.
  FParams->SetOnRowStateChanged([this](TDA_Row*) { SysParamsStateChanged(); });
  FParams->SetBeforeModify([this](TDA_Row* R, TDA_Column* C) { SysBeforeParamsDataChange(R, C); });
  FParams->SetAfterModify([this](TDA_Row* R, TDA_Column* C) { SysAfterParamsDataChange(R, C); });
  FCursorFields->SetOnRowStateChanged([this](TDA_Row*) { SysFieldsStateChanged(); });
  FCursorFields->SetBeforeModify(
      [this](TDA_Row* R, TDA_Column* C) { SysBeforeFieldDataChange(R, C); });
  FCursorFields->SetAfterModify(
      [this](TDA_Row* R, TDA_Column* C) { SysAfterFieldDataChange(R, C); });
  FPreparedSQL = FSQL.get();
  FSQL->SetOnChange(MakeMethod(this, &TDA_Statement::SQLChanged));
  FCalculatedFields->SetOnChange(MakeMethod(this, &TDA_Statement::SQLChanged));
  FHints->SetOnChange([this](TObject*) {
    if (FPrepared) ProcessLinkEvent(setHintsChanged, 0);
  });
  for (auto& L : FFieldsLists) {
    L = std::make_unique<TDA_StringProperty>();
    L->SetOnChange(MakeMethod(this, &TDA_Statement::LayoutListChanged));
  }
}

TDA_Statement::~TDA_Statement() {
  TToldNote<TDA_Statement>::MarkFreed(this);
  DetachLinks();
  // The rows outlive this body (and a descendant's part is gone already): their hooks end here.
  for (TDA_Row* R : {FParams.get(), FCursorFields.get()}) {
    R->SetOnRowStateChanged(nullptr);
    R->SetBeforeModify(nullptr);
    R->SetAfterModify(nullptr);
  }
  // The statement ends as an unprepare that allows the cache: an open cursor is closed (its
  // transaction stops counting it) and the handle goes back to a caching connection. No event
  // is fired: the links are gone and a descendant's part is gone already.
  FUnpreparing = true;
  FActive = false;
  if (FCursorOpen) {
    FCursorOpen = false;
    if (FCursorTransaction) FCursorTransaction->AdjustOpenCursors(-1);
    FCursorTransaction = nullptr;
    RunQuietly(u"TDA_Statement destructor", [this] {
      TDA_StatusVector Status{};
      if (TDA_Statement::API_CloseCursor(Status) == 0) return;
      // A cursor that does not close takes its handle with it: it is not cached.
      if (FRegistered) FRegistered->DeallocateStmtHandle(FstHandle, false);
    });
  }
  try {
    if (FstHandle && FRegistered)
      FRegistered->DeallocateStmtHandle(FstHandle, FRegistered->Connected());
  } catch (...) {
    // A handle the server no longer knows is gone with it.
    ReportSwallowedException(u"TDA_Statement destructor");
  }
  FstHandle = 0;
  // Its own transaction ends as the unprepare ends it: committed, or rolled back when the
  // server connection behind it was lost. Work the statement did is not thrown away because
  // the statement went; a failing end goes to the boundary (no exception leaves a destructor).
  if (TDA_TransactionDefault* Own = OwnDefaultTransaction(); Own && Own->Started()) {
    RunQuietly(u"TDA_Statement destructor", [Own] {
      if (Own->ServerConnectionWasLost())
        Own->Rollback();
      else
        Own->Commit();
    });
  }
  if (FRegistered) FRegistered->RemoveStatement(this);
  FRegistered = nullptr;
  // Its transactions stop listing it before its parts go: the base's destruction lets the
  // links go without telling this class any more.
  LeaveTransactionLists();
  // The rows go while the statement is still whole, each pointer cleared before its row is
  // taken apart: whatever a column asks of its statement on the way out (the field row's
  // calculating flag among others) never reaches a row half destroyed.
  FCursorKeyFields.reset();
  FCursorFields.reset();
  FParams.reset();
}

void TDA_Statement::SQLChanged(TObject* Sender) {
  // A new text is a new statement: its rows are built afresh on the next prepare.
  SQLListChanged(dynamic_cast<TStrings*>(Sender));
}

void TDA_Statement::SetParamChar(Char Value) {
  if (Value == FParamChar) return;
  FParamChar = Value;
  FSQL->ParsedSQLClear();
  InvalidateSQL();
}

void TDA_Statement::InvalidateSQL() {
  FireEvent(FOnInvalidateSQL);
  FSQLIsValid = false;
  FStatementTypeValid = false;
}

void TDA_Statement::Register(TDA_Connection* C) {
  if (C == FRegistered) return;
  if (FRegistered) FRegistered->RemoveStatement(this);
  FRegistered = C;
  if (C) {
    C->AddStatement(this);
    // The connection may go first (a later component of the same owner): it is forgotten then.
    C->FreeNotification(this);
  }
}

void TDA_Statement::Unregister() {
  TDA_Connection* C = FRegistered;
  if (!C) return;
  if (!C->ComponentState().Contains(csDestroying)) {
    // The handle may still name a server statement there (one kept for the next prepare after a
    // text change): it is freed. Listed on, the connection's disconnect would unprepare whatever
    // the statement does on another connection later.
    RunQuietly(u"TDA_Statement.Unregister", [&] {
      if (C->Connected()) C->DeallocateStmtHandle(FstHandle, true);
    });
    C->RemoveStatement(this);
  }
  FRegistered = nullptr;
  FstHandle = 0;
}

void TDA_Statement::FollowTransactionLinks() {
  TDA_Transaction* const Bound[2] = {GetTransaction(), GetTransactionForUpdates()};
  auto IsBound = [&](TDA_Transaction* T) { return T && (T == Bound[0] || T == Bound[1]); };
  for (std::size_t I = FListedBy.size(); I-- > 0;) {
    TDA_Transaction* T = FListedBy[I];
    if (IsBound(T)) continue;
    FListedBy.erase(FListedBy.begin() + static_cast<std::ptrdiff_t>(I));
    T->RemoveStatement(this);
  }
  // A statement on its way out joins no list: it would stay there after it is gone.
  if (ComponentState().Contains(csDestroying)) return;
  for (TDA_Transaction* T : Bound) {
    if (!T || std::find(FListedBy.begin(), FListedBy.end(), T) != FListedBy.end()) continue;
    FListedBy.push_back(T);
    T->AddStatement(this);
    // Freed while this statement still names it (a link that could not let it go), it is
    // forgotten by pointer in Notification.
    T->FreeNotification(this);
  }
}

void TDA_Statement::LeaveTransactionLists() {
  while (!FListedBy.empty()) {
    TDA_Transaction* T = FListedBy.back();
    FListedBy.pop_back();
    T->RemoveStatement(this);
  }
}

void TDA_Statement::ReleaseHandle(isc_stmt_handle& H, bool AllowCache) {
  if (!H) return;
  if (FRegistered) FRegistered->DeallocateStmtHandle(H, AllowCache);
  H = 0;
}

bool TDA_Statement::FailedWith(const TDA_StatusVector& Status, ISC_STATUS Code) {
  for (ISC_STATUS W : Status)
    if (W == Code) return true;
  return false;
}

// ---- Connection facts ------------------------------------------------------------------------

Integer TDA_Statement::GetSQLDialect() {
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
  return C ? C->SQLDAVersion() : SQLDA_VERSION1;
}

Integer TDA_Statement::ConnectionCharID() {
  TDA_Connection* C = DA_Connection();
  return C ? C->CharID() : DA_CHARSET_NONE;
}

bool TDA_Statement::RowStatementBusy() {
  return FPreparingSQL || FUnpreparing || ComponentState().Contains(csDestroying);
}

TStrings* TDA_Statement::ParsedParamNames() { return FParamNames.get(); }

void TDA_Statement::ExtractParamName(const String& Name, String& RelName, String& ColName,
                                     String& OldRefStatus) {
  TDA_Connection* C = DA_Connection();
  IDA_SchemaCache* Sc = C ? C->SchemaCache() : nullptr;
  if (!Sc) {
    IDA_RowStatement::ExtractParamName(Name, RelName, ColName, OldRefStatus);
    return;
  }
  // A reader of the system tables for the cache must not load the cache's lists while it is
  // being prepared for one of them: its own parameters are plain names.
  Sc->ExtractParamName(Name, RelName, ColName, OldRefStatus,
                       C->Connected() && !ReadsForSchemaCache());
}
TStrings* TDA_Statement::SysFieldNames() { return FFieldNames.get(); }

RawByteString TDA_Statement::EncodeText(const String& Text) {
  // The text travels in the attachment's character set, as its parameters do: through the
  // process's code page a literal that page cannot hold would reach the server as "?".
  const Integer CharID = ConnectionCharID();
  if (CharID < 0) return StringToAnsi(Text);
  return zozEncodeA(static_cast<Word>(CharID), Text);
}

// ---- Lifecycle -------------------------------------------------------------------------------

void TDA_Statement::Prepare() {
  BeginBusy(false);
  auto Done = OnScopeExit([this] { EndBusy(); });
  // A prepare asked for stands in for a stored one still pending (its references wait for a
  // module): the program's own prepare, and an unprepare after it, are not undone when they
  // settle. A prepare while loading puts itself off again (SysPrepare).
  FPrepareAfterLoad = false;
  SysPrepare();
}

void TDA_Statement::Unprepare() {
  if (!FPrepared) return;
  BeginBusy(false);
  auto Done = OnScopeExit([this] { EndBusy(); });
  SysDeallocate(false);
}

bool TDA_Statement::TryPrepare() {
  if (!FPrepared) {
    TRestore<bool> Flag(FTryPreparingSQL, true);
    try {
      Prepare();
    } catch (Exception&) {
      // Not preparable: the answer is the state the failure left.
      return FPrepared;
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
  if (Value == GetActive()) return;
  if (Value)
    SysExecute();
  else
    SysClose();
}

TDA_Column* TDA_Statement::FieldByName(const String& Name) {
  SetPrepared(true);
  return Fields()->ByName(Name);
}
TDA_Column* TDA_Statement::ParamByName(const String& Name) {
  SetPrepared(true);
  return FParams->ByName(Name);
}
TDA_Column* TDA_Statement::FindField(const String& Name) {
  TDA_Column* C = nullptr;
  Fields()->GetByName(Name, C);
  return C;
}
TDA_Column* TDA_Statement::FindKeyField(const String& Name) {
  TDA_Column* C = nullptr;
  FCursorKeyFields->GetByName(Name, C);
  return C;
}

TDA_Column* TDA_Statement::FindParam(const String& Name) {
  TDA_Column* C = nullptr;
  FParams->GetByName(Name, C);
  return C;
}

bool TDA_Statement::SysAllocate() {
  if (FstHandle == 0 && CheckConnection(true)) {
    TDA_Connection* C = DA_Connection();
    Register(C);
    C->AllocateStmtHandle(FstHandle);
    FSQLDialect = C->SQLDialect();
  }
  return FstHandle != 0;
}

void TDA_Statement::SysDeallocate(bool AllowCache) {
  if (!FUnpreparing) SysUnprepare(AllowCache);
  if (FstHandle) {
    SysClose();
    if (FRegistered && FRegistered->Connected() && FstHandle != static_cast<isc_stmt_handle>(-1)) {
      FRegistered->DeallocateStmtHandle(FstHandle, AllowCache);
    }
    FstHandle = 0;
  }
  // The statement's own transaction ends with its handle: committed, or rolled back when the
  // server connection behind it was lost.
  if (TDA_TransactionDefault* Own = OwnDefaultTransaction(); Own && Own->Started()) {
    if (Own->ServerConnectionWasLost())
      Own->Rollback();
    else
      Own->Commit();
  }
  if (TDA_Connection* C = DA_Connection(); C && C->SQLDialect() > 0) FSQLDialect = C->SQLDialect();
}

void TDA_Statement::SysReallocate() {
  if (!FstHandle) return;
  // The connection calls this once it holds a new attachment (SwapOutHandle): the handle
  // belonged to the attachment that was let go and died with it, so preparing on it again
  // answers "invalid statement handle". It is forgotten, not freed (its number may name a
  // handle of the new attachment by now), and a prepared statement gets a new handle from the
  // connection for the same text; the fresh descriptors only serve the call.
  FstHandle = 0;
  if (!FPrepared) return;
  TDA_StatusVector Status{};
  TDA_SQLDAHandle OutDa, InDa;
  Integer OutCount = 0, InCount = 0;
  const ISC_STATUS Rc =
      API_Prepare(FPreparedText, &FstHandle, Status, OutDa, InDa, OutCount, InCount);
  if (Rc) DA_Session()->HandleException(this, Rc, Status, true);
}

namespace {

bool StatementOwnedByStatement(const TDA_Statement& S) {
  return dynamic_cast<const TDA_Statement*>(S.Owner()) != nullptr;
}

// Loading or reading: the prepare waits, as it would on half the stored settings. A reference
// still pending (csFixups) holds back only the prepare stored with the statement
// (SysPrepareAfterLoad): one the program asks for prepares or raises, never waits unseen.
bool ComponentLoadingNow(const TComponent& C) {
  const auto& St = C.ComponentState();
  return St.Contains(csLoading) || St.Contains(csReading);
}

bool StatementPrepareWaitsForLoading(const TDA_Statement& S) {
  // A statement owned by another statement (a dataset's binding, internal, seek or locate
  // cursor) is prepared by its owner, from the owner's described rows. Its owner's loading
  // covers it, and the owner's Loaded runs first: deferring its prepare then would fail the
  // owner's prepare, and the cursor's own Loaded would later describe itself from an owner
  // row nobody described. It waits only while its owner does.
  return ComponentLoadingNow(StatementOwnedByStatement(S) ? *S.Owner()
                                                          : static_cast<const TComponent&>(S));
}

}  // namespace

void TDA_Statement::SysPrepareAfterLoad() {
  if (!FPrepareAfterLoad) return;
  // An owned statement's prepare is its owner's step: the owner's deferred prepare has run
  // (or failed) by now, and prepares it as it does outside loading.
  if (StatementOwnedByStatement(*this)) {
    FPrepareAfterLoad = false;
    return;
  }
  // Not on half the stored settings (a reference still waits or resolved to nothing), nor
  // before the connection's own Loaded (later in the same stream): its connect after loading
  // prepares the statements waiting on it, and the reader tells every component once all are.
  if (ComponentState().Contains(csFixups)) return;
  if (TDA_Connection* C = GetConnection(); C && C->ComponentState().Contains(csLoading)) return;
  // Nor on a connection that is not whole: preparing would attach it on the settings it has.
  // While a reference of the connection is pending the prepare waits with it (its connect, or
  // its settling, prepares it); one that came to nothing drops the prepare, as the
  // connection's own stored connect is dropped.
  if (TDA_Connection* C = GetConnection(); C && !C->Connected()) {
    if (C->SettingsLacking()) {
      FPrepareAfterLoad = false;
      return;
    }
    if (C->ComponentState().Contains(csFixups)) {
      // Listed with the connection (as a prepare would list it), so that its connect or its
      // settling reaches this statement.
      Register(C);
      return;
    }
  }
  try {
    SysPrepare();
    if (FPrepared) FPrepareAfterLoad = false;
  } catch (Exception&) {
    // Reported once: the reader's later call after loading does not try it again.
    FPrepareAfterLoad = false;
    ReportSwallowedException(u"TDA_Statement.SysPrepareAfterLoad");
  }
}

void TDA_Statement::Loaded() {
  TDA_TranComponent::Loaded();
  SysPrepareAfterLoad();
}

void TDA_Statement::ReferencesSettled() {
  TDA_TranComponent::ReferencesSettled();
  SysPrepareAfterLoad();
}

void TDA_Statement::ReadState(TReader* Reader) {
  // A prepare an earlier reading stored may still wait with a connection that is not whole:
  // the form read again stores what the user wants now (unprepared, say), so the earlier one
  // is dropped before this reading puts its own in place. Listed with the connection only to
  // wait, the statement leaves the list too: it holds no handle there.
  FPrepareAfterLoad = false;
  if (FRegistered && !FPrepared && FstHandle == 0) {
    FRegistered->RemoveStatement(this);
    FRegistered = nullptr;
  }
  TDA_TranComponent::ReadState(Reader);
}

void TDA_Statement::ReferencesUnresolved() {
  TDA_TranComponent::ReferencesUnresolved();
  // The stored prepare was for settings this reading did not give the statement whole: it is
  // dropped, not left for its connection's connect or a later reading's Loaded to run.
  FPrepareAfterLoad = false;
}

void TDA_Statement::SysUnprepare(bool AllowCache) {
  TRestore<bool> Cache(FUnprepareAllowCache, AllowCache);
  SysUnprepare();
}

void TDA_Statement::SysUnprepare() {
  const bool AllowCache = FUnprepareAllowCache;
  FUnprepareAllowCache = false;
  if (FUnpreparing || (!FPrepared && !FInDa && !FOutDa)) return;
  TRestore<bool> Flag(FUnpreparing, true);
  const bool WasPrepared = FPrepared;
  // An open cursor closes first: its ActiveChange comes before BeforeUnprepare.
  SysClose();
  if (WasPrepared) {
    SysBeforeUnprepare();
    SysStoreParamValueLinks();
  }
  FPrepared = false;
  FSQLIsValid = false;
  FServerSQL->Clear();
  FRefinedSQL.reset();
  FPreparedSQL = FSQL.get();
  FStatementTypeValid = false;
  FStatementPlanValid = false;
  FParams->SysPrepareFailed();
  FCursorFields->SysPrepareFailed();
  // A text change hands the handle back to a caching connection at once.
  if (AllowCache && FRegistered && FRegistered->CacheStatementHandles()) SysDeallocate(true);
  FInDa.reset();
  FOutDa.reset();
  FInCnt = FOutCnt = 0;
  if (WasPrepared) {
    ProcessLinkEvent(setParamsRefsChanged, 0);
    ProcessLinkEvent(setFieldsRefsChanged, 0);
    // The columns are gone: a linked grid rebuilds its layout.
    SysLayoutChanged();
    SysPreparedChanged();
    SysAfterUnprepare();
  }
}

void TDA_Statement::SysBeforeUnprepare() {
  FireEvent(FBeforeUnprepare);
  ProcessLinkEvent(setBeforeUnprepare, 0);
}

void TDA_Statement::SysAfterUnprepare() {
  ProcessLinkEvent(setAfterUnprepare, 0);
  FireEvent(FAfterUnprepare);
}

void TDA_Statement::SysParamsStateChanged() {
  ProcessLinkEvent(setParamsStateChanged, 0);
  FireEvent(FOnParamsStateChanged);
}

void TDA_Statement::SysFieldsStateChanged() {
  ProcessLinkEvent(setFieldsStateChanged, 0);
  FireEvent(FOnFieldsStateChanged);
}

void TDA_Statement::ValidateField(TDA_Row* ARow, TDA_Column* AColumn) {
  if (FOnValidateField) FOnValidateField(this, ARow, AColumn);
}

TDA_Column* TDA_Statement::CreateColumnHook(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V1* V1,
                                            XSQLVAR_V2* V2) {
  TDA_Column* Result = nullptr;
  if (FOnCreateColumn) FOnCreateColumn(this, ARow, Result, V1, V2, AFieldNo);
  if (Result) return Result;
  if (TDA_Connection* C = DA_Connection()) {
    if (C->OnCreateColumn()) C->OnCreateColumn()(this, ARow, AFieldNo, V1, Result);
    if (!Result && C->FOnCreateColumn2) C->FOnCreateColumn2(this, ARow, AFieldNo, V2, Result);
  }
  return Result;
}
void TDA_Statement::SysBeforeParamsDataChange(TDA_Row*, TDA_Column*) {}
void TDA_Statement::SysBeforeFieldDataChange(TDA_Row*, TDA_Column*) {}

void TDA_Statement::SysAfterParamsDataChange(TDA_Row*, TDA_Column* AColumn) {
  ProcessLinkEvent(setParamsDataChange, reinterpret_cast<std::intptr_t>(AColumn));
}

void TDA_Statement::SysAfterFieldDataChange(TDA_Row*, TDA_Column* AColumn) {
  ProcessLinkEvent(setFieldsDataChange, reinterpret_cast<std::intptr_t>(AColumn));
}

void TDA_Statement::SysPreparedChanged() {
  ProcessLinkEvent(setPreparedChanged, 0);
  FireEvent(FOnPreparedChanged);
}

void TDA_Statement::ProcessTransactionEvent(TDA_TransactionLink* Link,
                                            TDA_TransactionEventType Event) {
  // The server closes every cursor of a transaction that ends: of that transaction only. The end
  // of the statement's transaction for updates leaves a cursor opened in its read transaction
  // open; taken for closed, the server still held it and the next open failed on "reopen an
  // open cursor".
  // A retaining end keeps the cursors, unless it had to end the server transaction and start
  // a new one (a client without a retaining rollback): taken for open, the cursor failed the
  // next fetch and its close, and the statement could not be opened again.
  const bool Ended = Event == tetAfterCommit || Event == tetAfterRollback;
  const bool Retained = Event == tetAfterCommitRetaining || Event == tetAfterRollbackRetaining ||
                        Event == tetAfterSavePoint || Event == tetAfterLosePoint;
  if ((Ended || (Retained && FCursorTransaction &&
                 FCursorTransaction->ServerEnds() != FCursorServerEnds)) &&
      FActive && FCursorOpen && Link && Link->DA_Transaction() == FCursorTransaction) {
    FCursorOpen = false;
    if (FCursorTransaction) FCursorTransaction->AdjustOpenCursors(-1);
    FCursorTransaction = nullptr;
    FActive = false;
    SysActiveChange();
  }
  // Every way a link changes its transaction (set by code, a default filled in on first use,
  // a followed focus, the transaction's own end) moves this statement between their lists.
  if (Event == tetAfterAssignment) FollowTransactionLinks();
  TDA_TranComponent::ProcessTransactionEvent(Link, Event);
}

// ---- Prepare ---------------------------------------------------------------------------------

bool TDA_Statement::SysPrepare() {
  if (FUnpreparing) return false;
  auto Step = [this] {
    TDA_Transaction* Tr = CheckTransaction(false, tmPrepare, true);
    const bool WasStarted = Tr->Started();
    if (!WasStarted) {
      if (Tr->ReadOnly())
        Tr->SetStarted(true);
      else
        Tr->API_Start();
    }
    if (!Tr->Started()) throw EDA_StatementError(this, E_TransactionFailedToStart);
    // A prepare never leaves behind a transaction it had to open.
    auto End = OnScopeExit([&] {
      if (!WasStarted && !Tr->ReadOnly() && Tr->OpenCursors() == 0 && Tr->Started()) {
        try {
          Tr->API_Commit();
        } catch (Exception&) {
          ReportSwallowedException(u"TDA_Statement.SysPrepare");
        }
      }
    });
    SysExecPrepare();
    if (!FSQLIsValid) {
      TRestore<bool> Retry(FRetryPrepareSQL, true);
      SysExecPrepare();
    }
  };
  if (!FPrepared) {
    if (StatementPrepareWaitsForLoading(*this)) {
      FPrepareAfterLoad = true;
      return false;
    }
    if (SysAllocate()) Step();
  } else if (SysNeedReprepare()) {
    Step();
  }
  return FPrepared;
}

void TDA_Statement::SysBeforePrepare() {
  // The columns read their character sets from the schema cache: the list is loaded before
  // the prepare (a schema cursor is one of the cache's own readers and leaves it alone).
  TDA_Connection* C = DA_Connection();
  if (C && C->Connected() && !ReadsForSchemaCache())
    if (IDA_SchemaCache* Sc = C->SchemaCache()) Sc->GetSchemaCacheItemList(sciCharacterSetInfo);
  FireEvent(FBeforePrepare);
  ProcessLinkEvent(setBeforePrepare, 0);
}

void TDA_Statement::SysAfterPrepare() {
  SysCoerceNotRequired(nullptr);
  ProcessLinkEvent(setAfterPrepare, 0);
  FireEvent(FAfterPrepare);
  if (!TDA_Session::ClientMonitorHooksIn() || !CheckSession(false)) return;
  // The character sets of the text columns, parameters first.
  String Text = GetFullIdentName(this, false) + u".SysAfterPrepare()\r\n  stHandle=" +
                IntToStr(static_cast<Int64>(FstHandle)) + u"\r\n  CharSet Information:";
  auto Lines = [&Text](TDA_Row* R, const String& Kind) {
    for (Integer i = 0; R && i < R->ColumnCount(); ++i) {
      TDA_Column* Col = R->ColumnAt(i);
      if (!Col->IsText()) continue;
      Text += u"\r\n  " + Kind + u" Name:" + Col->FullFieldName() + u" CharSet:" + Col->CharSet() +
              u"|" + Col->GetNativeCharSet() + u" Collate:" + IntToStr(Col->CollateID()) +
              u" CharLen:" + IntToStr(Col->CharLen()) + u" ByteLen:" + IntToStr(Col->SQLLen());
    }
  };
  Lines(FParams.get(), u"Param");
  Lines(Fields(), u"Field");
  DA_Session()->OutputToMonitor(Text);
}

void TDA_Statement::SysExecPrepare() {
  if (FPreparingSQL) return;
  TRestore<bool> Reprep(FRepreparingSQL, FPrepared);
  if (FPrepared)
    SysStoreParamValueLinks();
  else
    SysBeforePrepare();
  const bool WasValid = FSQLIsValid;
  FServerSQL->Assign(FSQL.get());
  TRestore<bool> Preparing(FPreparingSQL, true);
  FPreparedSQL = FServerSQL.get();
  String Text;
  {
    auto Undo = OnScopeFailure([&] {
      FSQLIsValid = WasValid;
      SysPrepareFailed();
    });
    FParamValueLinks->Clear();
    FSQLIsValid = true;
    // The list to send: the statement's server list after the text pass, or a descendant's
    // own composition.
    FPreparedSQL = SysGetRawSQL();
    TDA_ParsedSQLInfo* Info = FPreparedSQL->GetParsedSQLInfo();
    Text = Info->ParsedSQL();
    FParamNames->Clear();
    if (Info->ParamsList()) FParamNames->Assign(Info->ParamsList());
    FFieldNames->Clear();
    // The rows get the select-list items as written (the list keeps them as literals).
    if (TDA_StringList* F = Info->GetFieldsList())
      for (Integer i = 0; i < F->Count(); ++i)
        FFieldNames->Add(stLitCriteria(F->Strings(i), u' ', false));
  }
  CheckSession(true);
  isc_stmt_handle NewHandle = 0;
  TDA_StatusVector Status{};
  TDA_SQLDAHandle OutDa, InDa;
  Integer OutCount = 0, InCount = 0;
  // Whatever was not taken over goes back to the connection.
  auto Release = OnScopeExit([&] { ReleaseHandle(NewHandle, true); });
  ISC_STATUS Result = API_Prepare(Text, &NewHandle, Status, OutDa, InDa, OutCount, InCount);
  if (Result == isc_dsql_error_code &&
      SysAttemptPrepareRecovery(Text, &NewHandle, Status, Result, OutDa, InDa, OutCount, InCount) &&
      GetPreparedSQL() != Text)
    SetPreparedSQL(Text);
  if (Result != 0) {
    if (FRepreparingSQL || FSQLIsValid || FRetryPrepareSQL) {
      // A reported failure leaves the previous state: the validity flag as it was (so the next
      // Prepare tries again instead of taking the text as prepared), and the prepared text the
      // one the server still holds.
      FSQLIsValid = WasValid;
      SysPrepareFailed();
      if (FPrepared) SetPreparedSQL(FPreparedText);
      DA_Session()->HandleException(this, Result, Status, !FTryPreparingSQL);
    }
    return;
  }
  const bool FirstPrepare = !FPrepared;
  if (FPrepared)
    SysClose();
  else
    FPrepared = true;
  {
    auto Undo = OnScopeFailure([&] {
      FSQLIsValid = WasValid;
      SysPrepareFailed();
    });
    FInCnt = InCount;
    FOutCnt = OutCount;
    FInDa = std::move(InDa);
    FOutDa = std::move(OutDa);
    ReleaseHandle(FstHandle, true);
    FstHandle = NewHandle;
    NewHandle = 0;
    FPreparedText = Text;
    FStatementTypeValid = false;
    SysUpdateDescriptors();
  }
  {
    // The final step runs the AfterPrepare handler: run on the normal path, its exception
    // reaches the caller.
    auto Final = OnScopeExitReporting(this, [&] {
      if (FInCnt > 0 && !FBindingCursor) SysRestoreParamValueLinks();
      SysAfterPrepare();
    });
    if (FInCnt > 0 || !FirstPrepare) ProcessLinkEvent(setParamsRefsChanged, 0);
    // A new preparation of a prepared statement may bring other columns: the links rebuild.
    if (!FirstPrepare) SysLayoutChanged();
    if (FirstPrepare) {
      ProcessLinkEvent(setFieldsRefsChanged, 0);
      SysUpdateLayout(true);
      AddSQLHistory(GetSQL(), FSQLHistoryRef);
      if (FCursorFields->ColumnCount() > 0) FCursorFields->CleanBuffers(true);
      SysPreparedChanged();
    }
  }
  // A warning alone (an empty error entry followed by a warning) is reported too.
  if (Status[0] == 1 && Status[1] == 0 && Status[2] == isc_arg_warning)
    DA_Session()->HandleException(this, Status[3], Status, !FTryPreparingSQL);
}

bool TDA_Statement::SysAttemptPrepareRecovery(const String& Text, isc_stmt_handle* Handle,
                                              TDA_StatusVector& Status, ISC_STATUS& Result,
                                              TDA_SQLDAHandle& OutDa, TDA_SQLDAHandle& InDa,
                                              Integer& OutCount, Integer& InCount) {
  // The failed statement's text is made into server text once more: with the parameter
  // character for ordinary text, and for trigger or procedure DDL (whose ":name" are the
  // routine's variables) without one.
  const String Source = FPreparedSQL->Text();
  const bool Routine = IsTriggerOrProcedureDDL(Source);
  if (Routine && !FParamCheck) return false;
  TStringList Params;
  String Server;
  Integer CommentLen = 0;
  MakeServerSQL(Source, &Params, nullptr, nullptr, Server, Routine ? Char(0) : FParamChar, true,
                CommentLen, FSQL->GetOldParameterOrder());
  if (Server.empty() || Server == Text) return false;
  FPreparedSQL->ParsedSQLOverride(Server);
  Result = API_Prepare(Server, Handle, Status, OutDa, InDa, OutCount, InCount);
  return Result == 0;
}

String TDA_Statement::PreparedAnnouncement(isc_stmt_handle Handle) {
  String Name = this->Name();
  if (Owner() && !Owner()->Name().empty()) Name = Owner()->Name() + u"." + Name;
  return u"//>>> STATEMENT PREPARED <<<//\r\nTDA_Statement.API_Prepare()\r\n" + ClassName() +
         u": \"" + Name + u"\" stHandle=" + IntToStr(static_cast<Int64>(Handle));
}

static void SizeDa(TDA_SQLDAHandle& Da, Integer n, SmallInt Version) {
  if (n < 1) n = 1;
  if (!Da || Da->sqln < n) Da = MakeSQLDAHandle(static_cast<SmallInt>(n), Version);
}

ISC_STATUS TDA_Statement::API_Prepare(const String& Text, isc_stmt_handle* Handle,
                                      TDA_StatusVector& Status, TDA_SQLDAHandle& OutDa,
                                      TDA_SQLDAHandle& InDa, Integer& OutCount, Integer& InCount) {
  if (Trim(Text).empty()) throw EDA_StatementError(this, E_BlankSQL);
  TDA_Transaction* Tr = CheckTransaction(true, tmPrepare, true);
  CheckSession(true);
  TDA_Connection* C = DA_Connection();
  Register(C);
  TDA_Session* S = DA_Session();
  const SmallInt Version = C->SQLDAVersion();
  const unsigned short Dialect = static_cast<unsigned short>(GetSQLDialect());
  SizeDa(OutDa, FPrepared ? Fields()->ColumnCount() : FFieldNames->Count(), Version);
  isc_stmt_handle Temp = 0;
  auto FreeTemp = OnScopeExit([&] { ReleaseHandle(Temp, true); });
  isc_stmt_handle* H = Handle ? Handle : &Temp;
  if (*H == 0 || *H == static_cast<isc_stmt_handle>(-1)) {
    *H = 0;
    C->AllocateStmtHandle(*H);
  }
  const RawByteString Bytes = EncodeText(Text);
  Status.fill(0);
  ISC_STATUS Result = S->isc_dsql_prepare(Status.data(), Tr->PtrHandle(), H,
                                          DA_SQLTextLength(Bytes), Bytes.data(),
                                          Dialect, OutDa.get());
  C->TouchKeepAlive();
  if (Result == 0 && TDA_Session::ClientMonitorHooksIn())
    S->OutputToMonitor(PreparedAnnouncement(*H));
  if (Result == 0 && OutDa->sqln < OutDa->sqld) {
    OutDa = MakeSQLDAHandle(OutDa->sqld, Version);
    Result = S->isc_dsql_describe(Status.data(), H, Dialect, OutDa.get());
  }
  OutCount = Result == 0 ? OutDa->sqld : 0;
  FUnExPrmCnt = 0;
  InCount = 0;
  if (Result == 0) {
    InCount = FParamNames->Count();
    if (InCount > 0) {
      SizeDa(InDa, InCount, Version);
      Result = S->isc_dsql_describe_bind(Status.data(), H, Dialect, InDa.get());
      if (Result == 0 && InDa->sqld > InCount) {
        FUnExPrmCnt = InDa->sqld - InCount;
        InCount = InDa->sqld;
        if (InDa->sqln < InDa->sqld) {
          InDa = MakeSQLDAHandle(InDa->sqld, Version);
          Result = S->isc_dsql_describe_bind(Status.data(), H, Dialect, InDa.get());
        }
      } else if (Result == 0) {
        InCount = InDa->sqld;
      }
    }
  }
  return Result;
}

void TDA_Statement::SysUpdateDescriptors() {
  if (!FRepreparingSQL) {
    FRelAliasListValid = false;
    RetrieveRelAliasList();
    FCursorFields->SysUpdate(static_cast<Word>(FOutCnt));
    if (FPrepared && GetIsSelectSQL()) {
      FCursorFields->FillRelAliasInfo();
      TDA_Connection* C = DA_Connection();
      TDA_ConnectCharacteristics Ch;
      if (C && C->Connected()) C->GetCharacteristics(Ch);
      if (!Ch.dbFBVersion.empty() && Ch.dbServer_Major_Version > 1) RetrieveRelAliasListFB2();
    }
  }
  FParams->SysUpdate(static_cast<Word>(FInCnt));
  FStatementPlanValid = false;
}

void TDA_Statement::SysDescribeVARList(TDA_Row* ARow) {
  XSQLDA* Dst = ARow->PSQLDA();
  XSQLDA* Src = ARow->RowType() == rtParam ? FInDa.get() : FOutDa.get();
  if (Dst && Src) {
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
  // Every descriptor accepts NULL, so a value can always be cleared: all columns of the
  // parameter, field and key rows, or given a column, the column of each row that matches it.
  std::vector<TDA_Row*> Rows{FParams.get(), FCursorFields.get()};
  if (Fields() != FCursorFields.get()) Rows.push_back(Fields());
  Rows.push_back(FCursorKeyFields.get());
  for (TDA_Row* R : Rows) {
    XSQLDA* Da = R ? R->PSQLDA() : nullptr;
    if (!Da) continue;
    if (!AColumn) {
      for (Integer i = 0; i < Da->sqld; ++i) {
        TDA_VarRef V = R->Var(i);
        if ((V.sqltype() & 1) == 0) V.Set_sqltype(static_cast<ISC_SHORT>(V.sqltype() + 1));
      }
      continue;
    }
    for (Integer i = 0; i < R->ColumnCount(); ++i) {
      TDA_Column* C = R->ColumnAt(i);
      if (C != AColumn && !C->ColIdentMatches(AColumn->FullFieldName())) continue;
      TDA_VarRef V = C->Var();
      if (V.sqltype() && (V.sqltype() & 1) == 0)
        V.Set_sqltype(static_cast<ISC_SHORT>(V.sqltype() + 1));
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
    auto Free = OnScopeExit([&] { C->DeallocateStmtHandle(H, true); });
    const RawByteString Bytes = EncodeText(aStatement);
    TDA_StatusVector Status{};
    const ISC_STATUS Rc = DA_Session()->isc_dsql_prepare(
        Status.data(), Tr->PtrHandle(), &H, DA_SQLTextLength(Bytes), Bytes.data(),
        static_cast<unsigned short>(GetSQLDialect()), Da.get());
    C->TouchKeepAlive();
    return Rc == 0;
  } catch (Exception&) {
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
  // with it (or with a WITH part), leading comments not counted.
  const String First = UpperCase(Trim(StripComments(FSQL->Text()))).substr(0, 6);
  if (First.rfind(u"SELECT", 0) == 0) return FSQL->GetBegPos(ssSelect) > 0;
  if (First.rfind(u"WITH", 0) == 0) return FSQL->GetBegPos(ssCTE) > 0;
  if (FSQL->GetBegPos(ssExecBlock) > 0 && FSQL->GetBegPos(ssReturns) > 0) return true;
  return false;
}

bool TDA_Statement::GetIsSingletonSelect() {
  return GetIsSelectSQL() && (FExecSQLCalled || GetStatementType() == stSelect);
}

TDA_StatementType TDA_Statement::GetStatementType() {
  if (!FStatementTypeValid) {
    try {
      SysUpdateStatementType();
    } catch (Exception& E) {
      FStatementType = stUnknown;
      if (CheckSession(false)) DA_Session()->HandleInternalException(this, E);
    }
  }
  return FStatementType;
}

void TDA_Statement::SysUpdateStatementType() {
  MORVELT_ASSERT(FPreparedSQL != nullptr);
  TDA_SQLStrings* L = FPreparedSQL;
  // A text that merely holds a SELECT (INSERT ... SELECT) is no select: it must begin with it,
  // leading comments not counted.
  const String Head = UpperCase(Trim(StripComments(L->Text())));
  const bool StartsSelect = Head.rfind(u"SELECT", 0) == 0 || Head.rfind(u"WITH", 0) == 0;
  if (StartsSelect && L->GetBegPos(ssSelect) > 0) {
    FStatementType = L->GetBegPos(ssForUpdate) > 0 ? stSelectForUpdate : stSelect;
    FStatementTypeValid = true;
    return;
  }
  FStatementType = stUnknown;
  if (!FPrepared) return;
  char Items[11] = {isc_info_sql_stmt_type};
  char Buf[51] = {};
  TDA_StatusVector Status{};
  const ISC_STATUS Rc =
      DA_Session()->isc_dsql_sql_info(Status.data(), &FstHandle, 11, Items, 51, Buf);
  if (Rc) DA_Session()->HandleException(this, Rc, Status, true);
  if (Buf[0] != isc_info_sql_stmt_type) throw EDA_StatementError(this, E_InvalidSQLInfo);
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
      FRowsAffected = {-1, -1, -1, -1};
      if (CheckSession(false)) DA_Session()->HandleInternalException(this, E);
    }
  }
  const TDA_RowsAffected& R = FRowsAffected;
  switch (GetStatementType()) {
    case stSelect:
    case stSelectForUpdate: return R.SelectCount;
    case stInsert:
    case stUpdate: return R.UpdateCount + R.InsertCount;
    case stDelete: return R.DeleteCount;
    case stExecProcedure: return R.UpdateCount + R.InsertCount + R.DeleteCount;
    default: return -1;
  }
}

Integer TDA_Statement::RowsSelected() {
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
    FStatementPlanValid = FPrepared;
  }
  return FStatementPlan;
}

// ---- Object services ---------------------------------------------------------------------------

void TDA_Statement::GetFieldNamesList(TStrings* List) {
  if (!List) return;
  List->BeginUpdate();
  auto End = OnScopeExit([List] { List->EndUpdate(); });
  try {
    List->Clear();
    TDA_Row* R = Fields();
    for (Integer i = 0; i < R->ColumnCount(); ++i) List->Add(R->ColumnAt(i)->BestFieldName());
  } catch (Exception& E) {
    if (CheckSession(false)) DA_Session()->HandleInternalException(this, E);
  }
}

void TDA_Statement::GetParamNamesList(TStrings* List) {
  if (!List) return;
  List->BeginUpdate();
  auto End = OnScopeExit([List] { List->EndUpdate(); });
  List->Clear();
  for (Integer i = 0; i < FParams->ColumnCount(); ++i)
    List->Add(FParams->ColumnAt(i)->FullFieldName());
}

bool TDA_Statement::GetSQLIsAggregate() {
  if (FSQL->GetBegPos(ssGroup) > 0 || FSQL->GetBegPos(ssSelDistinct) > 0) return true;
  return DA_SelectItemsAggregate(FSQL.get());
}

bool DA_SelectItemsAggregate(TDA_SQLStrings* SQL) {
  TStrings* Items = SQL->GetParsedSQLInfo()->GetFieldsList();
  for (Integer i = 0; Items && i < Items->Count(); ++i) {
    String Item = stLitCriteria(Items->Strings(i), u' ', false);
    // Control characters outside literals are blanks: "SUM\r\n(ID)" is an aggregate too.
    Char Quote = 0;
    for (Char& C : Item) {
      if (Quote != 0) {
        if (C == Quote) Quote = 0;
      } else if (C == u'\'' || C == u'"') {
        Quote = C;
      } else if (C < u' ') {
        C = u' ';
      }
    }
    Item = Trim(NonLitsUpperCase(Item));
    if (Item.find(u'(') == String::npos) continue;
    while (Item.find(u" (") != String::npos) replace_string(Item, u" (", u"(");
    if (Item.rfind(u"CAST(", 0) == 0) {
      const Integer As = getLitSafeStrPos(u" AS ", Item, 1, true, true, false);
      if (As > 0) Item = Item.substr(5, static_cast<std::size_t>(As - 6));
    }
    const Integer Sub = getLitSafeStrPos(u"SELECT ", Item, 1, true, true, false);
    for (const char16_t* F :
         std::initializer_list<const char16_t*>{u"COUNT(", u"MAX(", u"MIN(", u"AVG(", u"SUM("}) {
      const Integer P = getLitSafeStrPos(F, Item, 1, true, true, false);
      if (P > 0 && (Sub == 0 || P < Sub)) return true;
    }
  }
  return false;
}

bool TDA_Statement::GetSQLIsSelectProc() {
  if (FSQL->GetBegPos(ssSelect) <= 0) return false;
  const String From = NonLitsUpperCase(FSQL->GetSQLSection(ssFrom));
  if (From.empty()) return false;
  std::size_t Limit = From.find(u" JOIN ");
  const std::size_t On = From.find(u" ON ");
  if (On != String::npos && (Limit == String::npos || On < Limit)) Limit = On;
  const std::size_t Bracket = From.find(u'(');
  if (Bracket != String::npos && (Limit == String::npos || Bracket < Limit)) return true;
  // A procedure without arguments: its name is in the schema cache's procedure list.
  TDA_Connection* C = DA_Connection();
  if (!C || !C->Connected()) return false;
  IDA_SchemaCache* Sc = C->SchemaCache();
  const String Key = GetSysKeyRelation();
  if (!Sc || Key.empty()) return false;
  String Relation = GetRelNameByRelAlias(Key);
  if (Relation.empty()) Relation = Key;
  return Sc->GetSchemaCacheItemList(sciProcedureNames)->IndexOf(C->mkIdent(Relation)) >= 0;
}

void TDA_Statement::FreeServerResources() {
  const auto Released = static_cast<isc_stmt_handle>(-1);
  if (FstHandle == 0 || FstHandle == Released) return;
  if (FPrepared) InvalidateSQL();
  if (FRegistered) {
    FRegistered->DeallocateStmtHandle(FstHandle, false);
  } else if (CheckSession(false)) {
    TDA_StatusVector Status{};
    const ISC_STATUS Rc =
        DA_Session()->isc_dsql_free_statement(Status.data(), &FstHandle, DSQL_drop);
    if (Rc) DA_Session()->HandleException(this, Rc, Status, false);
  }
  FstHandle = Released;
}

void TDA_Statement::UpdateRecord() { ProcessLinkEvent(setFieldsUpdateData, 0); }

void TDA_Statement::ProcessConnectionEvent(TDA_ConnectionLink* Link,
                                           TDA_ConnectionEventType Event) {
  // The program disconnects: closing the transactions would discard a cached dataset's pending
  // changes unasked (and the rows it re-reads then find no statement while disconnecting, so
  // the disconnect stopped half-way with the changes already gone). The dataset asks first,
  // once the connection announces it, before any transaction closes: refused, the disconnect
  // raises and everything stays as it was. A connection being freed is teardown and asks
  // nothing.
  if (Event == cetBeforeDisconnect && Link) {
    TDA_Connection* C = Link->DA_Connection();
    if (C && !C->ComponentState().Contains(csDestroying)) SysSettingUnprepares();
  }
  // The connection is leaving: nothing can refuse it, so a dataset's question is not asked.
  if (Event == cetBeforeAssignment && FPrepared) TDA_Statement::Unprepare();
  if (Event == cetAfterAssignment || Event == cetAfterConnect) {
    TDA_Connection* C = DA_Connection();
    FSQLDialect = C ? C->SQLDialect() : 3;
  }
  TDA_TranComponent::ProcessConnectionEvent(Link, Event);
}

void TDA_Statement::SetConnection(TDA_Connection* Value) {
  // Asked before the old connection's transactions are let go below: refused, the statement
  // keeps its connection and transaction.
  AskOwnTransactionBeforeMove(Value);
  TDA_Connection* Old = GetConnection();
  if (Old && Value != Old) {
    TDA_Component* Def = Old->DefaultTransactionField();
    if (Def && GetTransactionForUpdates() == Def) SetTransactionForUpdates(nullptr);
    if (Def && GetTransaction() == Def) SetTransaction(nullptr);
    // The old connection's schema-cache transaction (taken for a statement with a transaction
    // for updates and none of its own) cannot serve the new connection either.
    if (GetTransaction() && DA_SchemaCacheTransaction &&
        GetTransaction() == DA_SchemaCacheTransaction(Old))
      SetTransaction(nullptr);
  }
  TDA_TranComponent::SetConnection(Value);
  // The handle belongs to the connection it was taken from: with another one set, that one
  // lets it go (the unprepare on the change freed a prepared handle, not one kept after a text
  // change, and left the statement listed there).
  if (FRegistered && FRegistered != GetConnection()) Unregister();
}

void TDA_Statement::SetTransaction(TDA_Transaction* Value) {
  TDA_Transaction* Old = GetTransaction();
  if (Value != Old && Old && FPrepared) {
    // The preparation belongs to the old transaction's attachment: a transaction of another
    // connection (or none) cannot run it. The transaction is leaving: nothing can refuse it,
    // so a dataset's question is not asked.
    TDA_Connection* Mine = DA_Connection();
    if (!Value || (Mine && Value->GetConnectionIndex(Mine) < 0)) TDA_Statement::Unprepare();
  }
  TDA_TranComponent::SetTransaction(Value);
}

void TDA_Statement::DoHandleError(TObject* Sender, ISC_STATUS aErrCode,
                                  const TDA_StatusVector& aStatus, TStrings* aErrorMessage,
                                  TStrings* aErrorCodes, Integer aSQLCode, TStrings* aSQLMessage,
                                  TStrings* aSQL, bool& RaiseException) {
  // The error's SQL lines show the text that failed: the one being prepared, and also, when
  // this statement's own call failed, the text it was executing or fetching (a row write
  // refused by the server, say), so the error dialog's SQL page is not empty.
  if (aSQL) {
    const String* Text = nullptr;
    String Prepared;
    if (FPreparedSQL && (FPreparingSQL || (Sender == this && FPrepared && !FImmediateSQL))) {
      Prepared = FPreparedSQL->Text();
      Text = &Prepared;
    } else if (Sender == this && FImmediateSQL) {
      Text = FImmediateSQL;
    }
    if (Text) {
      aSQL->Add(String());
      aSQL->Add(*Text);
      aSQL->Add(String());
    }
  }
  if (aErrorMessage) {
    aErrorMessage->Add(String());
    aErrorMessage->Add(u"STATEMENT:");
    String Name = this->Name();
    for (TComponent* O = Owner(); O && !O->Name().empty(); O = O->Owner())
      Name = O->Name() + u"." + Name;
    if (TDA_Session::ClientMonitorHooksIn())
      Name += u"\r\nstHandle=" + IntToStr(static_cast<Int64>(FstHandle)) + u" (ERROR)";
    aErrorMessage->Add(Name);
    aErrorMessage->Add(String());
  }
  TDA_TranComponent::DoHandleError(Sender, aErrCode, aStatus, aErrorMessage, aErrorCodes, aSQLCode,
                                   aSQLMessage, aSQL, RaiseException);
  for (TDA_Component* Next : {static_cast<TDA_Component*>(GetTransactionForUpdates()),
                              static_cast<TDA_Component*>(GetTransaction()),
                              static_cast<TDA_Component*>(DA_Connection())}) {
    if (!RaiseException) break;
    if (Next)
      Next->DoHandleError(Sender, aErrCode, aStatus, aErrorMessage, aErrorCodes, aSQLCode,
                          aSQLMessage, aSQL, RaiseException);
  }
}

void TDA_Statement::CalculateFields() {
  if (!FPrepared) return;
  FCursorFields->BeginUpdate();
  auto End = OnScopeExit([this] { FCursorFields->EndUpdate(); });
  FCursorFields->CalculateFields();
}

void TDA_Statement::DoCalculateField(TDA_Row* ARow, TDA_Column* AColumn) {
  if (FPrepared && FOnCalculateField) FOnCalculateField(this, ARow, AColumn);
}

void TDA_Statement::DescribeCalculatedVAR(TDA_Row* ARow, Integer K, Integer VarIndex) {
  XSQLDA* Da = ARow ? ARow->PSQLDA() : nullptr;
  if (!Da || K < 0 || K >= FCalculatedFields->Count()) return;
  TDA_Connection* C = DA_Connection();
  TDA_ConnectCharacteristics Ch;
  if (C && C->Connected()) C->GetCharacteristics(Ch);
  const String CharSet = C ? C->CharSet() : String();
  const String Definition = FCalculatedFields->Strings(K);
  if (Da->version == SQLDA_VERSION1)
    SetXSQLVAR(Definition, GetSQLDialect(), CharSet, Ch, *SQLDAVarV1(Da, VarIndex));
  else
    SetXSQLVAR(Definition, GetSQLDialect(), CharSet, Ch, *SQLDAVarV2(Da, VarIndex));
}

bool TDA_Statement::GetCalculatingFields() {
  return FCursorFields && FCursorFields->CalculatingFields();
}

String TDA_Statement::GetDomainName(const String& RelName, const String& SQLName) {
  TDA_Connection* C = DA_Connection();
  if (!C || !C->Connected() || !FRetrieveDomainNames || !GetIsSelectSQL()) return String();
  IDA_SchemaCache* Sc = C->SchemaCache();
  if (!Sc) return String();
  String Domain;
  Sc->GetDomainName(RelName, SQLName, Domain);
  return Domain;
}

TDA_StringList* TDA_Statement::ColumnSchemaList(TDA_ColumnSchemaList List) {
  TDA_Connection* C = DA_Connection();
  if (!C || !C->Connected() || ReadsForSchemaCache()) return nullptr;
  IDA_SchemaCache* Sc = C->SchemaCache();
  if (!Sc) return nullptr;
  static constexpr TDA_SchemaCacheItems Items[] = {
      sciPrimaryKeys,      sciUniqueKeys,       sciForeignKeys,   sciDefaults, sciComputed,
      sciCharacterSetInfo, sciCharacterSetList, sciCollationList, sciBlobInfo};
  return Sc->GetSchemaCacheItemList(Items[List]);
}

String TDA_Statement::DMLTableName() {
  if (!FPrepared) return String();
  switch (GetStatementType()) {
    case stInsert: return GetTableNameFromInsert(FPreparedText);
    case stUpdate: return GetTableNameFromUpdate(FPreparedText);
    case stDelete: return GetTableNameFromDelete(FPreparedText);
    default: return String();
  }
}

String TDA_Statement::ProcParamDefaultSource(const String& ProcName, const String& ParamName) {
  TDA_Connection* C = DA_Connection();
  if (!C || !C->Connected() || ReadsForSchemaCache()) return String();
  IDA_SchemaCache* Sc = C->SchemaCache();
  if (!Sc) return String();
  TDA_StringList Attr;
  Sc->GetProcParamAttr(ProcName, ParamName, &Attr);
  return Attr.GetLinkValue(u"DEFAULT_SOURCE");
}

bool TDA_Statement::ExecutesProcedureWithDefaults() {
  TDA_Connection* C = DA_Connection();
  if (!FPrepared || !C || !C->Connected() || GetStatementType() != stExecProcedure) return false;
  TDA_ConnectCharacteristics Ch;
  C->GetCharacteristics(Ch);
  return Ch.dbODS_Version >= 10;
}

// ---- Binding cursor ----------------------------------------------------------------------------

void TDA_Statement::SetBindingCursor(TDA_Statement* Value) {
  if (Value == FBindingCursor) return;
  if (FBindingCursor) FBindingCursor->RemoveFreeNotification(this);
  FBindingCursor = Value;
  if (Value) Value->FreeNotification(this);
}

Cardinal TDA_Statement::GetCurBufferTimeout() {
  return FBindingCursor ? FBindingCursor->GetCurBufferTimeout() : 1000;
}

void TDA_Statement::SysHandleUnassignedTransaction(bool RequestStart, TDA_TransactionMode TranMode,
                                                   bool MustReturnValidInstance,
                                                   TDA_Transaction*& Transaction) {
  if (FBindingCursor)
    Transaction = FBindingCursor->CheckTransaction(RequestStart, TranMode, MustReturnValidInstance);
  TDA_TranComponent::SysHandleUnassignedTransaction(RequestStart, TranMode, MustReturnValidInstance,
                                                    Transaction);
}

void TDA_Statement::Notification(TComponent* AComponent, TOperation Operation) {
  TDA_TranComponent::Notification(AComponent, Operation);
  // A dataset that only leaves the form (moved, or taken off) lives on and is still served:
  // the cursors it owns go with it, and its free notice tells this statement when it is freed.
  if (Operation == opRemove && AComponent && AComponent == FBindingCursor &&
      AComponent->ComponentState().Contains(csDestroying))
    FBindingCursor = nullptr;
  // A connection that only leaves the form (moved, or taken off) lives on, attached.
  if (Operation == opRemove && FRegistered && AComponent == static_cast<TComponent*>(FRegistered))
    Unregister();
  // A listed transaction being freed empties its own list; only the pointer is forgotten here
  // (its parts may be gone already).
  if (Operation == opRemove && AComponent && AComponent->ComponentState().Contains(csDestroying)) {
    auto It = std::find_if(FListedBy.begin(), FListedBy.end(), [&](TDA_Transaction* T) {
      return static_cast<TComponent*>(T) == AComponent;
    });
    if (It != FListedBy.end()) FListedBy.erase(It);
  }
}
