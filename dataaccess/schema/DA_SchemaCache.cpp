// The schema cache: its lists, local files, version table and transaction.
#include "DA_SchemaCache.h"
#include "DA_SchemaCursor.h"

#include "DA_SchemaConsts.h"
#include "DA_TranComponent.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "Files.h"
#include "Guards.h"
#include "Units.h"

namespace {

// Holds the item names in the order of the item numbers: GetSchemaCacheItemName indexes it
// directly, and each name serves as the local file's name, as the key in both version lists and as
// the SCHEMA_ITEM value in the version table.
const Char* const ItemNames[DA_SchemaCacheItemCount] = {
    u"DomainNames",       u"GeneratorNames",   u"TableNames",       u"ViewNames",
    u"ProcedureNames",    u"ConstraintNames",  u"TriggerNames",     u"IndexDefs",
    u"IndexNames",        u"PrimaryKeys",      u"UniqueKeys",       u"ForeignKeys",
    u"Required",          u"Defaults",         u"Computed",         u"FieldDomains",
    u"ProcParamDomains",  u"TableKeys",        u"TableFields",      u"TableFields2",
    u"StoredProcParams2", u"ProcedureParams",  u"RelationsByID",    u"DatabaseSchemaVer",
    u"ClientSchemaVer",   u"CharacterSetList", u"CharacterSetInfo", u"CollationList",
    u"CollationInfo",     u"BlobInfo"};

// Goes through SchemaCacheOf, which makes the cache if the connection has none. The result is null
// only for a null connection, a connection being destroyed without a cache, or a cache of another
// type.
TDA_Transaction* SchemaTransactionHook(TDA_Connection* Cn) {
  TDA_SchemaCache* C = SchemaCacheOf(Cn);
  return C ? C->Transaction() : nullptr;
}

void SchemaInvalidateHook(TDA_Connection* Cn) {
  if (TDA_SchemaCache* C = SchemaCacheOf(Cn)) C->InvalidateAllItems();
}

// Installs the three hooks through which the connection side reaches the schema cache and the
// alias reader. EndSchemaUnit clears them again, so a call made after the end finds null pointers.
void StartSchemaUnit() {
  DA_SchemaCacheTransaction = &SchemaTransactionHook;
  DA_SchemaCacheInvalidate = &SchemaInvalidateHook;
  DA_AliasInfoReader = &GetBDEAliasInfo;
}

void EndSchemaUnit() {
  DA_SchemaCacheTransaction = nullptr;
  DA_SchemaCacheInvalidate = nullptr;
  DA_AliasInfoReader = nullptr;
}

// Puts the unit back in its starting state: hooks reinstalled, and both settings returned to
// false.
void ResetSchemaUnit() {
  StartSchemaUnit();
  GenValueCrashProof = false;
  TDA_SchemaCache::GrantSchemaVersionToPublic = false;
}

TUnitRegistration Unit{"DA_Schema", {}, &StartSchemaUnit, &EndSchemaUnit, &ResetSchemaUnit};

// Keeps the session's reserved-word check on for a scope.
class TReservedTokens {
public:
  // A null session makes the guard do nothing. Otherwise the former setting is kept and restored
  // by the destructor, so a nested guard leaves the outer value in place.
  explicit TReservedTokens(TDA_Session* S) : FSession(S) {
    if (FSession) {
      FOld = FSession->CheckForReservedTokens();
      FSession->SetCheckForReservedTokens(true);
    }
  }
  ~TReservedTokens() {
    if (FSession) FSession->SetCheckForReservedTokens(FOld);
  }
  TReservedTokens(const TReservedTokens&) = delete;
  TReservedTokens& operator=(const TReservedTokens&) = delete;

private:
  TDA_Session* FSession;
  bool FOld = false;
};

}  // namespace

bool TDA_SchemaCache::GrantSchemaVersionToPublic = false;

TDA_SchemaCache* SchemaCacheOf(TDA_Connection* Cn) {
  return Cn ? dynamic_cast<TDA_SchemaCache*>(Cn->SchemaCache()) : nullptr;
}

// The cache reaches its connection only through this transaction's connection 0, so a cache whose
// transaction holds no connection has no connection at all. The transaction is named "tr" plus the
// connection's name plus "_SchemaCache", is read committed and never commits by itself.
TDA_SchemaCache::TDA_SchemaCache(TDA_Connection* AConnection) {
  MORVELT_ASSERT(AConnection != nullptr);
  FTransaction = new TDA_TransactionInternal(AConnection);
  FTransaction->SetName(u"tr" + AConnection->Name() + u"_SchemaCache");
  FTransaction->SetAutoCommit(false);
  FTransaction->SetAutoCommitRetains(false);
  FTransaction->SetIsolation(tiCommitted);
  FTransaction->AddConnection(AConnection);
}

// Each step is guarded on its own, so a failing Close still lets the cursors be freed.
// FreeResources rolls back whatever Close left started. The lists are then dropped before the
// transaction is deleted.
TDA_SchemaCache::~TDA_SchemaCache() {
  try {
    if (FTransaction) FTransaction->Close();
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_SchemaCache destructor");
  }
  try {
    FreeResources();
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_SchemaCache destructor");
  }
  for (auto& L : FValueLists) L.reset();
  delete FTransaction;
}

TDA_Connection* TDA_SchemaCache::GetConnection() const {
  return FTransaction && FTransaction->GetConnectionCount() > 0 ? FTransaction->GetConnection(0)
                                                                : nullptr;
}

String TDA_SchemaCache::GetSchemaCacheItemName(Integer Item) {
  return Item >= 0 && Item < DA_SchemaCacheItemCount ? String(ItemNames[Item]) : String();
}

// A connection with SQLDAVersion 2 gives 68; one with any other version, or no connection, gives
// 32.
Integer TDA_SchemaCache::GetIdentifierLength() {
  TDA_Connection* Cn = GetConnection();
  return Cn && Cn->SQLDAVersion() == 2 ? 68 : 32;
}

void TDA_SchemaCache::SetLocalDir(const String& Value) {
  String S = Trim(Value);
  while (!S.empty() && S.back() == u'\\') S.pop_back();
  FLocalDir = S;
}

// Keeps what follows the last '/', '\' or ':' and cuts it at the first dot. For example,
// "srv:C:\db\Sales.v2.fdb" gives "Sales".
String TDA_SchemaCache::GetGDBFilename() {
  TDA_Connection* Cn = GetConnection();
  if (!Cn) return String();
  const String Path = Cn->Path();
  Integer Start = 0;
  for (Integer I = 0; I < static_cast<Integer>(Path.size()); ++I)
    if (Path[I] == u'/' || Path[I] == u'\\' || Path[I] == u':') Start = I + 1;
  String B = Path.substr(static_cast<std::size_t>(Start));
  const auto Dot = B.find(u'.');
  if (Dot != String::npos) B.resize(Dot);
  return B;
}

// For example, local dir "C:\cache" and path "C:\db\Sales.fdb" give "C:\cache\Sales-" plus the
// eight hex digits of the hash, then "\TableNames.ZOZ". The folder is created on every call.
String TDA_SchemaCache::GetLocalFileName(Integer Item) {
  // The local folder is the base name and a hash of the server and the full path: the base
  // name alone would let two databases of one file name (on two servers or in two folders)
  // share their files.
  TDA_Connection* Cn = GetConnection();
  const String Path = Cn ? Cn->Path() : String();
  const Cardinal H = GetHash(UpperCase(Trim(Cn ? Cn->Server() : String())) + u"|" + Path);
  const String Dir = FLocalDir + u"\\" + GetGDBFilename() + u"-" + IntToHex(H, 8);
  ForceDirectories(Dir);
  return Dir + u"\\" + GetSchemaCacheItemName(Item) + u".ZOZ";
}

// Returns the cached list, filling it first when its valid mark is missing. Without a connected
// connection, the list comes back cleared and unmarked, so the next call tries again.
TDA_StringList* TDA_SchemaCache::GetSchemaCacheList(Integer Item) {
  MORVELT_ASSERT(Item >= 0 && Item < DA_SchemaCacheItemCount);
  FTransaction->CheckSession(true);
  TReservedTokens Reserved(FTransaction->DA_Session());
  auto& L = FValueLists[static_cast<std::size_t>(Item)];
  if (!L) {
    L = std::make_unique<TDA_StringCache>();
    // Table keys stay in query order and keep repeated entries; every other list uses the string
    // cache's defaults.
    if (Item == sciTableKeys) {
      L->SetSorted(false);
      L->SetDuplicates(dupAccept);
    }
  }
  const auto It = static_cast<TDA_SchemaCacheItems>(Item);
  if (!FValidInfoFlags.Contains(It)) {
    // The relation ids are marked before the fill. A request for them made during the fill
    // therefore finds the mark and gets the list as it stands, instead of clearing it and filling
    // it again.
    if (It == sciRelationsByID) FValidInfoFlags.Include(It);
    bool Loaded = false;
    // Only a list that was really loaded counts as current: a failed query leaves it to be
    // asked again (the early mark of the relation ids included).
    auto Unmark = OnScopeExit([&] {
      if (!Loaded) FValidInfoFlags.Exclude(It);
    });
    {
      L->BeginUpdate();
      auto End = OnScopeExit([&] { L->EndUpdate(); });
      L->Clear();
      TDA_Connection* Cn = GetConnection();
      if (Cn && Cn->Connected()) {
        // The database version list always takes the query path, because IsLocalFileCurrent
        // refuses it. The client version list is read from its file when the file exists;
        // otherwise FillList leaves it empty.
        if (FLocalDir.empty() || !IsLocalFileCurrent(Item)) {
          FillList(Item, L.get());
          if (!FLocalDir.empty()) WriteLocalFile(Item);
        } else {
          L->LoadFromFile(GetLocalFileName(Item));
        }
        Loaded = true;
      }
    }
    if (Loaded) FValidInfoFlags.Include(It);
  }
  CheckTransactionEnded();
  return L.get();
}

// FLoadCount counts the lists fetched from the server. The two items that run no query take back
// their increment.
void TDA_SchemaCache::FillList(Integer Item, TDA_StringList* L) {
  TDA_Connection* Cn = GetConnection();
  ++FLoadCount;
  switch (static_cast<TDA_SchemaCacheItems>(Item)) {
    case sciDomainNames: SchemaDomainNames(Cn, nullptr, false, L); break;
    case sciGeneratorNames: SchemaGeneratorNames(Cn, nullptr, false, L); break;
    case sciTableNames: SchemaRelationNames(Cn, nullptr, false, true, false, L); break;
    case sciViewNames: SchemaRelationNames(Cn, nullptr, false, false, true, L); break;
    case sciProcedureNames: SchemaProcedureInfo(Cn, nullptr, L); break;
    case sciConstraintNames: SchemaConstraintInfo(Cn, nullptr, false, L, String()); break;
    case sciTriggerNames: SchemaTriggerInfo(Cn, nullptr, false, L, String()); break;
    case sciIndexDefs: SchemaIndexDefinitions(Cn, nullptr, false, L); break;
    case sciIndexNames: SchemaIndexInfo(Cn, nullptr, false, L, String()); break;
    case sciPrimaryKeys: SchemaPrimaryKeyInfo(Cn, nullptr, String(), L); break;
    case sciUniqueKeys: SchemaPrimaryKeyInfo(Cn, nullptr, u"<BY UNIQUE KEYS>", L); break;
    case sciForeignKeys: SchemaForeignKeyInfo(Cn, nullptr, String(), false, L); break;
    case sciRequired: SchemaRequiredCols(Cn, nullptr, false, String(), L); break;
    case sciDefaults: SchemaDefaultedCols(Cn, nullptr, false, true, String(), L); break;
    case sciComputed: SchemaComputedCols(Cn, nullptr, false, String(), L); break;
    case sciFieldDomains: SchemaFieldDomains(Cn, nullptr, L); break;
    case sciProcParamDomains: SchemaProcParamDomains(Cn, nullptr, L); break;
    case sciTableKeys: SchemaPrimaryKeyInfo(Cn, nullptr, u"<BY TABLE>", L); break;
    case sciTableFields: SchemaFieldNames(Cn, nullptr, L, u"<BY TABLE>"); break;
    case sciTableFields2: SchemaFieldNames(Cn, nullptr, L, String()); break;
    case sciStoredProcParams2: SchemaStoredProcParamNames(Cn, nullptr, L, String()); break;
    case sciRelationsByID: SchemaRelationsByID(Cn, nullptr, true, L); break;
    case sciDatabaseSchemaVer: SchemaVersionInfo(Cn, nullptr, L); break;
    case sciCharacterSetList: SchemaCharacterSetList(Cn, nullptr, L); break;
    case sciCharacterSetInfo: SchemaCharacterSetInfo(Cn, nullptr, L); break;
    case sciCollationList: SchemaCollationList(Cn, nullptr, L); break;
    case sciCollationInfo: SchemaCollationInfo(Cn, nullptr, L); break;
    case sciBlobInfo: SchemaBlobInfo(Cn, nullptr, L); break;
    case sciProcedureParams:
    case sciClientSchemaVer: --FLoadCount; break;
  }
}

// The three lists that are never written to a file always count as stale. For example, with the
// database list holding "TableNames=3", the file is used only when the client list also holds
// "TableNames=3". An empty database list makes any existing file current.
bool TDA_SchemaCache::IsLocalFileCurrent(Integer Item) {
  if (Item == sciProcedureParams || Item == sciRelationsByID || Item == sciDatabaseSchemaVer)
    return false;
  if (!FileExists(GetLocalFileName(Item))) return false;
  if (Item == sciClientSchemaVer) return true;
  TDA_StringList* Db = GetSchemaCacheList(sciDatabaseSchemaVer);
  if (Db->Count() == 0) return true;
  const String Name = GetSchemaCacheItemName(Item);
  if (Db->IndexOfName(Name) < 0) return false;
  TDA_StringList* Cl = GetSchemaCacheList(sciClientSchemaVer);
  if (Cl->IndexOfName(Name) < 0) return false;
  return Db->Values(Name) == Cl->Values(Name);
}

// Only item numbers 0 to sciStoredProcParams2 and sciCharacterSetList to sciBlobInfo are written.
// The item's database version is copied into the client version list and saved beside it, so
// IsLocalFileCurrent accepts the file until the database version changes.
void TDA_SchemaCache::WriteLocalFile(Integer Item) {
  if (Item < 0 || Item > sciStoredProcParams2) {
    if (Item < sciCharacterSetList || Item > sciBlobInfo) return;
  }
  try {
    FValueLists[static_cast<std::size_t>(Item)]->SaveToFile(GetLocalFileName(Item));
    TDA_StringList* Db = GetSchemaCacheList(sciDatabaseSchemaVer);
    const String Name = GetSchemaCacheItemName(Item);
    const String V = Db->Count() > 0 ? Db->Values(Name) : String();
    TDA_StringList* Cl = GetSchemaCacheList(sciClientSchemaVer);
    const Integer I = Cl->IndexOfName(Name);
    if (I >= 0)
      Cl->SetStrings(I, Name + u"=" + V);
    else
      Cl->Add(Name + u"=" + V);
    Cl->SaveToFile(GetLocalFileName(sciClientSchemaVer));
  } catch (Exception&) {
    // A cache file that cannot be written only costs a query next time.
    ReportSwallowedException(u"TDA_SchemaCache.WriteLocalFile");
  }
}

// With every mark cleared, each list is queried or reloaded on its next request. The two domain
// cursors are unprepared as well.
void TDA_SchemaCache::InvalidateAllItems() {
  FValidInfoFlags = TDA_SchemaCacheItemsSet();
  if (FDomNameCurRC) FDomNameCurRC->UnprepareCursor();
  if (FDomNameCurPP) FDomNameCurPP->UnprepareCursor();
}

void TDA_SchemaCache::DeleteLocalFiles() {
  if (!FLocalDir.empty())
    for (Integer I = 0; I < DA_SchemaCacheItemCount; ++I) DeleteFile(GetLocalFileName(I));
  CheckTransactionEnded();
}

// A session with a nonzero timer interval leaves the transaction running. Otherwise it is
// committed, unless it is read-only, read committed on a Firebird 2 or later server, and was
// started no more than 0.025 of Now()'s units ago.
void TDA_SchemaCache::CheckTransactionEnded() {
  if (!FTransaction->Started()) return;
  TDA_Session* S = FTransaction->DA_Session();
  MORVELT_ASSERT(S != nullptr);
  if (S->TimerInterval() != 0) return;
  TDA_Connection* Cn = GetConnection();
  TDA_ConnectCharacteristics Ch;
  if (Cn && Cn->Connected()) Cn->GetCharacteristics(Ch);
  // A read-only read-committed transaction holds nothing back on Firebird 2 and later: it is
  // kept for a while instead of being started again for every lookup.
  if (FTransaction->ReadOnly() && FTransaction->Isolation() == tiCommitted &&
      !Ch.dbFBVersion.empty() && Ch.dbServer_Major_Version >= 2 &&
      Now() - FTransaction->StartedDateTime() <= 0.025)
    return;
  FTransaction->Commit();
}

// Rollback ends any work still open; FlushResources commits first, so this rollback then finds
// nothing started.
void TDA_SchemaCache::FreeResources() {
  FDomNameCurRC.reset();
  FDomNameCurPP.reset();
  for (TDA_Dataset** C : {&FTableKeyCursor, &FTableFieldsCursor, &FFieldSourceCursor,
                          &FDomainSourceCursor, &FProcedureParamsCursor, &FProcParamsAttrCursor}) {
    delete *C;
    *C = nullptr;
  }
  if (FTransaction && FTransaction->Started()) FTransaction->Rollback();
}

void TDA_SchemaCache::FlushResources() {
  if (FTransaction && FTransaction->Started()) FTransaction->Commit();
  FreeResources();
}

void TDA_SchemaCache::DoHandleError(TObject* Sender, ISC_STATUS ErrCode, TStrings* ErrorMessage,
                                    TStrings* ErrorCodes, Integer SQLCode, TStrings* SQLMessage,
                                    TStrings* SQL, bool& RaiseException) {
  (void)Sender;
  (void)ErrorMessage;
  (void)ErrorCodes;
  (void)SQLCode;
  (void)SQLMessage;
  (void)SQL;
  // A lost server connection is raised as it stands: dropping it would let a lookup cache an
  // empty answer as if it were the schema's.
  const TDA_ErrorKind Kind = DA_ErrorCodeKind(ErrCode);
  // RaiseException is left as the statement set it.
  if (Kind == ekConnectionLost) return;
  RaiseException = false;
  // A concurrent session that stored the same version row first, or changed the metadata
  // under the version check, leaves the cache as it was.
  if (ErrCode == DA_isc_no_meta_update || Kind == ekUniqueViolation) return;
  // Any other error is raised as a schema-cache error that carries its code.
  throw EDA_Error(GetConnection(), SDA_InternalSchemaCacheErrCode + IntToStr(Int64(ErrCode)));
}

// Creates the version table and grants rights on it. This step fails quietly, for instance when
// the table is already there. It then inserts a version-0 row for each item except the relation
// ids and the two version lists.
void TDA_SchemaCache::CheckSchemaVersionTable() {
  TDA_Connection* Cn = GetConnection();
  if (!Cn) return;
  auto* St = new TDA_DSQL(Cn);
  auto* Tr = new TDA_Transaction(Cn);
  auto Free = OnScopeExit([St, Tr] {
    delete St;
    delete Tr;
  });
  Tr->AddConnection(Cn);
  Tr->SetAutoCommit(false);
  // Its columns never need their domains: asking would only load schema lists for nothing.
  St->SetRetrieveDomainNames(false);
  // Its statements take no parameters.
  St->SetParamCheck(false);
  St->SetOnError([this](TObject* S, ISC_STATUS C, TStrings* M, TStrings* Cs, Integer Q,
                        TStrings* QM, TStrings* Sq,
                        bool& R) { DoHandleError(S, C, M, Cs, Q, QM, Sq, R); });
  St->SetConnection(Cn);
  St->SetTransaction(Tr);
  try {
    if (St->CheckConnection(true)) {
      St->ExecuteImmediate(SDA_SchemaVersionDDL, nullptr, tmUnknownWrite);
      // Every user reads the versions: another user's connection with a cache folder checks
      // them before each list, and would fail every one without this. Changing them stays
      // with the owner and those granted by hand, unless the setting grants everything.
      const Char* Grant =
          GrantSchemaVersionToPublic ? SDA_SchemaVersionGrant : SDA_SchemaVersionGrantRead;
      St->ExecuteImmediate(Grant, nullptr, tmUnknownWrite);
      Tr->Commit();
    }
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_SchemaCache.CheckSchemaVersionTable");
  }
  // An insert refused as a unique violation is dropped by DoHandleError without raising, so items
  // already listed keep their stored version. A savepoint follows each insert that succeeds.
  for (Integer I = 0; I < DA_SchemaCacheItemCount; ++I) {
    if (I == sciRelationsByID || I == sciDatabaseSchemaVer || I == sciClientSchemaVer) continue;
    St->SetSQLText(
        u"INSERT INTO ZOZ$SCHEMA_VERSION( SCHEMA_ITEM, VERSION_NUMBER )\r\nVALUES (\r\n'" +
        GetSchemaCacheItemName(I) + u"'\r\n, 0)");
    try {
      St->ExecSQL();
      Tr->SavePoint();
    } catch (Exception&) {
      ReportSwallowedException(u"TDA_SchemaCache.CheckSchemaVersionTable");
    }
  }
  try {
    if (Tr->Started()) Tr->Commit();
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_SchemaCache.CheckSchemaVersionTable");
  }
  // Ends the cache's own transaction under the same rule as after every list, since the lists read
  // above may have started it.
  CheckTransactionEnded();
}
