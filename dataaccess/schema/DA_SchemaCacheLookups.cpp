// Lookups of the schema cache and its raw cursor.
#include <cstring>

#include "DA_Column.h"
#include "DA_Header.h"
#include "DA_SchemaCache.h"
#include "DA_SchemaCursor.h"
#include "DA_SchemaConsts.h"
#include "DA_Utils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"

// ---- TDA_SchemaRawCursor -------------------------------------------------------------------

TDA_SchemaRawCursor::TDA_SchemaRawCursor(TDA_SchemaCache* aSchemaCache)
    : FSchemaCache(aSchemaCache) {}

// Releases the statement handle, the descriptors and the buffers. Any exception from that is
// reported and swallowed, so destroying a cursor never throws.
TDA_SchemaRawCursor::~TDA_SchemaRawCursor() {
  try {
    UnprepareCursor();
  } catch (Exception&) {
    ReportSwallowedException(u"TDA_SchemaRawCursor destructor");
  }
}

// Prepares aSQL, which must have exactly InVar parameters and OutVar result columns. Returns
// whether the cursor holds a statement afterwards; false means there was no connection.
bool TDA_SchemaRawCursor::PrepareCursor(const String& aSQL, Integer InVar, Integer OutVar) {
  MORVELT_ASSERT(FSchemaCache != nullptr);
  TDA_Connection* Cn = FSchemaCache->GetConnection();
  // A cursor that is already prepared keeps its statement and ignores aSQL, so each cursor serves
  // one fixed text. For that reason GetDomainName keeps one cursor for relation columns and
  // another for procedure parameters.
  if (Cn && !Prepared()) {
    // A prepare that fails part-way gives back what it took at once: a cursor left with its
    // handle would answer "prepared" and write its parameters through slots without buffers.
    auto Undo = OnScopeFailure([this] { UnprepareCursor(); });
    Cn->AllocateStmtHandle(FStHdl);
    const SmallInt V = Cn->SQLDAVersion();
    FPIn_DA = isc_MakeSQLDA(static_cast<SmallInt>(InVar), V);
    FPOut_DA = isc_MakeSQLDA(static_cast<SmallInt>(OutVar), V);
    TDA_Transaction* Tr = FSchemaCache->Transaction();
    // The cache's transaction is marked started before its handle is passed to the prepare.
    Tr->SetStarted(true);
    TDA_Session* S = Cn->DA_Session();
    const RawByteString Text = StringToUtf8(aSQL);
    TDA_StatusVector Status{};
    ISC_STATUS Rc = S->isc_dsql_prepare(Status.data(), Tr->PtrHandle(), &FStHdl, 0, Text.c_str(),
                                        static_cast<unsigned short>(Cn->SQLDialect()), FPOut_DA);
    if (Rc) S->HandleException(Cn, Rc, Status, true);
    // The prepare describes the result into FPOut_DA. A count other than OutVar (for example two
    // columns where GetDomainName asks for 1) raises an error, and the scope guard then
    // unprepares.
    if (FPOut_DA->sqld != OutVar || FPOut_DA->sqln != OutVar)
      throw EDA_Error(Cn, SDA_InvalidColumnCount);
    // The status vector is cleared before reuse, so the describe of the parameters starts from an
    // empty one.
    Status.fill(0);
    Rc = S->isc_dsql_describe_bind(Status.data(), &FStHdl, static_cast<unsigned short>(V), FPIn_DA);
    if (Rc) S->HandleException(Cn, Rc, Status, true);
    if (FPIn_DA->sqld != InVar) throw EDA_Error(Cn, SDA_InvalidParamCount);
    // The low bit of a type is the nullable flag and is masked off in the compare. Fixed CHAR
    // parameters are rebound as nullable VARYING, so a string value is passed with its own length.
    for (Integer I = 0; I < InVar; ++I) {
      SmallInt T, Sub, Sc, L;
      ISC_SHORT* Ind;
      void* D;
      isc_GetSQLVAR(FPIn_DA, I, T, Sub, Sc, L, Ind, D);
      if ((T & ~1) == SQL_TEXT) isc_SetSQLVAR(FPIn_DA, I, SQL_VARYING + 1, Sub, Sc, L, Ind, D);
    }
    // The descriptors give one buffer length per direction, and each buffer is made one byte
    // longer. The descriptors then point their values into these buffers, which the cursor owns.
    FInBufLen = static_cast<SmallInt>(isc_SQLDA_GetBufLen(FPIn_DA));
    FOutBufLen = static_cast<SmallInt>(isc_SQLDA_GetBufLen(FPOut_DA));
    FInBufPtr = std::make_unique<char[]>(static_cast<std::size_t>(FInBufLen) + 1);
    FOutBufPtr = std::make_unique<char[]>(static_cast<std::size_t>(FOutBufLen) + 1);
    isc_SQLDA_SetBufPtr(FPIn_DA, FInBufPtr.get());
    isc_SQLDA_SetBufPtr(FPOut_DA, FOutBufPtr.get());
    FPreparedSQL = aSQL;
  }
  // Runs on every call, whether the cursor was prepared now, earlier, or not at all for want of a
  // connection.
  FSchemaCache->CheckTransactionEnded();
  return Prepared();
}

// Can run on a cursor never prepared or already unprepared. The handle is freed only when set and
// a connection remains, and freeing null descriptors does nothing. Every field returns to its
// empty value, so Prepared() then answers false.
void TDA_SchemaRawCursor::UnprepareCursor() {
  TDA_Connection* Cn = FSchemaCache ? FSchemaCache->GetConnection() : nullptr;
  if (FStHdl && Cn) Cn->DeallocateStmtHandle(FStHdl, true);
  FStHdl = 0;
  std::free(FPIn_DA);
  std::free(FPOut_DA);
  FPIn_DA = FPOut_DA = nullptr;
  FInBufPtr.reset();
  FOutBufPtr.reset();
  FInBufLen = FOutBufLen = 0;
  FPreparedSQL.clear();
}

// An index outside the described parameters is ignored.
void TDA_SchemaRawCursor::SetCursorParamValue(Integer aIndex, const String& aValue) {
  if (FPIn_DA && aIndex >= 0 && aIndex < FPIn_DA->sqld)
    isc_SetSQLVarAsString(FPIn_DA, aIndex, aValue);
}

String TDA_SchemaRawCursor::GetCursorParamValue(Integer aIndex) {
  // An index outside the described parameters gives an empty string rather than an error.
  if (!FPIn_DA || aIndex < 0 || aIndex >= FPIn_DA->sqld) return String();
  return isc_GetSQLVarAsString(FPIn_DA, aIndex);
}

String TDA_SchemaRawCursor::GetCursorFieldValue(Integer aIndex) {
  // An index outside the described columns gives an empty string rather than an error.
  if (!FPOut_DA || aIndex < 0 || aIndex >= FPOut_DA->sqld) return String();
  return isc_GetSQLVarAsString(FPOut_DA, aIndex);
}

// Runs the statement with the bound parameters and fetches at most one row into the output buffers
// in one call. True means a row came back; false means no statement, no row, or an error that
// HandleException did not raise.
bool TDA_SchemaRawCursor::FetchSingle() {
  if (!Prepared()) return false;
  TDA_Connection* Cn = FSchemaCache->GetConnection();
  TDA_Transaction* Tr = FSchemaCache->Transaction();
  Tr->SetStarted(true);
  TDA_Session* S = Cn->DA_Session();
  TDA_StatusVector Status{};
  const ISC_STATUS Rc =
      S->isc_dsql_execute2(Status.data(), Tr->PtrHandle(), &FStHdl,
                           static_cast<unsigned short>(FPIn_DA->version), FPIn_DA, FPOut_DA);
  if (Rc == 0) return true;
  if (Rc == DA_isc_stream_eof) return false;
  S->HandleException(Cn, Rc, Status, true);
  return false;
}

// ---- Lookups -------------------------------------------------------------------------------

namespace {

String Unquoted(const String& S) { return stLitCriteria(S, u'"', false); }

// A double-quoted name keeps its case without the quotes; anything else is upper-cased.
String Normal(const String& S) {
  return isLitCriteria(S, u'"', false) ? Unquoted(S) : AnsiUpperCase(S);
}

// Packaged procedures (Firebird 3) may repeat a name; lookups by bare name mean the others.
String PackageFilter(TDA_Connection* Cn, const String& Alias) {
  // Characteristics are read only on a live connection. For example, ODS 12 with alias "pp."
  // yields "\r\n  AND pp.RDB$PACKAGE_NAME IS NULL"; below 12 the filter is empty.
  TDA_ConnectCharacteristics Ch;
  if (Cn && Cn->Connected()) Cn->GetCharacteristics(Ch);
  return Ch.dbODS_Version >= 12 ? u"\r\n  AND " + Alias + u"RDB$PACKAGE_NAME IS NULL" : String();
}

// Turns the session's reserved-token check on for the scope's lifetime and restores the old
// setting when the scope ends, also on an exception. Copying is deleted so the restore happens
// once; a null session is left alone.
class TReservedScope {
public:
  explicit TReservedScope(TDA_Session* S) : F(S) {
    if (F) {
      Old = F->CheckForReservedTokens();
      F->SetCheckForReservedTokens(true);
    }
  }
  ~TReservedScope() {
    if (F) F->SetCheckForReservedTokens(Old);
  }
  TReservedScope(const TReservedScope&) = delete;
  TReservedScope& operator=(const TReservedScope&) = delete;

private:
  TDA_Session* F;
  bool Old = false;
};

}  // namespace

// Finds the domain of a column or procedure parameter under the key "REL.NAME", built from trimmed
// parts: " EMP " and "ID" look up "EMP.ID". Cached field domains are tried first, then cached
// procedure-parameter domains, then the server.
void TDA_SchemaCache::GetDomainName(const String& ARelation, const String& AName, String& ADomain) {
  ADomain.clear();
  const String Link = Trim(ARelation) + u"." + Trim(AName);
  if (GetSchemaCacheList(sciFieldDomains)->FindValue(Link, ADomain)) return;
  if (GetSchemaCacheList(sciProcParamDomains)->FindValue(Link, ADomain)) return;
  // The server is asked only without a local folder and on a live connection; otherwise ADomain
  // stays empty.
  if (FLocalDir.empty() && GetConnection() && GetConnection()->Connected()) {
    TDA_SchemaRawCursor* Cur;
    bool Ok;
    // A relation name found among the procedure names is looked up in the parameter table; any
    // other name is looked up in the relation columns.
    if (GetSchemaCacheList(sciProcedureNames)->IndexOf(Trim(ARelation)) < 0) {
      if (!FDomNameCurRC) FDomNameCurRC = std::make_unique<TDA_SchemaRawCursor>(this);
      Cur = FDomNameCurRC.get();
      Ok = Cur->PrepareCursor(
          u"SELECT RDB$FIELD_SOURCE\r\nFROM RDB$RELATION_FIELDS\r\nWHERE RDB$RELATION_NAME = ?\r\n"
          u"  AND RDB$FIELD_NAME = ?",
          2, 1);
    } else {
      if (!FDomNameCurPP) FDomNameCurPP = std::make_unique<TDA_SchemaRawCursor>(this);
      Cur = FDomNameCurPP.get();
      Ok = Cur->PrepareCursor(
          u"SELECT RDB$FIELD_SOURCE\r\nFROM RDB$PROCEDURE_PARAMETERS\r\n"
          u"WHERE RDB$PROCEDURE_NAME = ?\r\n  AND RDB$PARAMETER_NAME = ?" +
              PackageFilter(GetConnection(), u""),
          2, 1);
    }
    // If the prepare gave no statement, nothing is counted or cached.
    if (Ok) {
      ++FLookupCount;
      // Names are bound without their double quotes, as the system tables hold them.
      Cur->SetCursorParamValue(0, Unquoted(Trim(ARelation)));
      Cur->SetCursorParamValue(1, Unquoted(Trim(AName)));
      if (Cur->FetchSingle()) ADomain = Trim(Cur->GetCursorFieldValue(0));
      // The answer, empty when no row came back, is added to the field-domains list under the same
      // key, whichever table it came from.
      GetSchemaCacheList(sciFieldDomains)->Add(Link + u"=" + ADomain);
    }
  }
  CheckTransactionEnded();
}

// Builds a lookup dataset on the connection and the cache's own transaction, named "zoz_" +
// connection name + Suffix, with errors sent to DoHandleError and '?' marking parameters. Lines
// are joined with CRLF: {"A","B"} gives "A\r\nB", and an empty list gives empty text for the
// caller to replace.
TDA_Dataset* TDA_SchemaCache::MakeLookupCursor(const String& Suffix,
                                               std::initializer_list<const char16_t*> Lines) {
  TDA_Connection* Cn = GetConnection();
  auto* C = new TDA_Dataset(Cn);
  C->SetName(u"zoz_" + Cn->Name() + Suffix);
  C->SetConnection(Cn);
  C->SetTransaction(FTransaction);
  C->SetOnError([this](TObject* S, ISC_STATUS Code, TStrings* M, TStrings* Cs, Integer Q,
                       TStrings* QM, TStrings* Sq,
                       bool& R) { DoHandleError(S, Code, M, Cs, Q, QM, Sq, R); });
  C->SetParamChar(u'?');
  String Text;
  for (const char16_t* L : Lines) Text += (Text.empty() ? u"" : u"\r\n") + String(L);
  C->SetSQLText(Text);
  return C;
}

// Made on the first call and kept in FTableKeyCursor; SetPrepared(true) runs on every call. The
// one parameter is the relation name, and rows come in key-position order.
TDA_Dataset* TDA_SchemaCache::GetTableKeyCursor() {
  if (!FTableKeyCursor)
    FTableKeyCursor = MakeLookupCursor(
        u"_GetTableKeyCursor",
        {u"SELECT S.RDB$FIELD_NAME", u"FROM RDB$RELATION_CONSTRAINTS C", u"   , RDB$INDICES I",
         u"   , RDB$INDEX_SEGMENTS S", u"WHERE C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'",
         u"  AND C.RDB$RELATION_NAME = I.RDB$RELATION_NAME",
         u"  AND C.RDB$INDEX_NAME = I.RDB$INDEX_NAME", u"  AND I.RDB$INDEX_NAME = S.RDB$INDEX_NAME",
         u"  AND I.RDB$RELATION_NAME = ?RDB$RELATION_NAME", u"ORDER BY S.RDB$FIELD_POSITION"});
  FTableKeyCursor->SetPrepared(true);
  CheckTransactionEnded();
  return FTableKeyCursor;
}

TDA_Dataset* TDA_SchemaCache::GetTableFieldsCursor() {
  if (!FTableFieldsCursor)
    FTableFieldsCursor = MakeLookupCursor(u"_GetTableFieldsCursor",
                                          {u"SELECT RDB$FIELD_NAME", u"FROM RDB$RELATION_FIELDS",
                                           u"WHERE RDB$RELATION_NAME = ?RDB$RELATION_NAME"});
  FTableFieldsCursor->SetPrepared(true);
  CheckTransactionEnded();
  return FTableFieldsCursor;
}

String TDA_SchemaCache::GetDefaultFieldName(const String& Prefix) {
  // Default sources are read as the text blobs they are (GetCanCastDefaultValuesToVarChar): a
  // cast to a string type would cut a long default.
  return Prefix + u"RDB$DEFAULT_SOURCE";
}

// Reads a column's own default text; a row comes back only when that default is set.
TDA_Dataset* TDA_SchemaCache::GetFieldSourceCursor() {
  if (!FFieldSourceCursor) {
    const String D = u"SELECT " + GetDefaultFieldName(String());
    FFieldSourceCursor = MakeLookupCursor(u"_GetFieldSourceCursor", {});
    FFieldSourceCursor->SetSQLText(D +
                                   u"\r\nFROM RDB$RELATION_FIELDS\r\nWHERE RDB$DEFAULT_SOURCE IS "
                                   u"NOT NULL\r\n  AND RDB$RELATION_NAME = ?RDB$RELATION_NAME\r\n"
                                   u"  AND RDB$FIELD_NAME = ?RDB$FIELD_NAME");
  }
  FFieldSourceCursor->SetPrepared(true);
  CheckTransactionEnded();
  return FFieldSourceCursor;
}

// Reads the default of the domain a column is based on, joined through RDB$FIELD_SOURCE; a row
// comes back only when that domain has a default.
TDA_Dataset* TDA_SchemaCache::GetDomainSourceCursor() {
  if (!FDomainSourceCursor) {
    FDomainSourceCursor = MakeLookupCursor(u"_GetDomainSourceCursor", {});
    FDomainSourceCursor->SetSQLText(
        u"SELECT " + GetDefaultFieldName(u"F.") +
        u"\r\nFROM RDB$FIELDS F\r\nJOIN RDB$RELATION_FIELDS R\r\n"
        u"  ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE\r\nWHERE R.RDB$RELATION_NAME = "
        u"?RDB$RELATION_NAME\r\n  AND R.RDB$FIELD_NAME = ?RDB$FIELD_NAME\r\n"
        u"  AND F.RDB$DEFAULT_SOURCE IS NOT NULL");
  }
  FDomainSourceCursor->SetPrepared(true);
  CheckTransactionEnded();
  return FDomainSourceCursor;
}

// The package filter and ORDER BY are appended to the joined lines, so names come in declared
// order. The dataset is prepared only on a live connection.
TDA_Dataset* TDA_SchemaCache::GetProcedureParamsCursor() {
  if (!FProcedureParamsCursor) {
    FProcedureParamsCursor =
        MakeLookupCursor(u"_GetProcedureParamsCursor",
                         {u"SELECT RDB$PARAMETER_NAME", u"FROM RDB$PROCEDURE_PARAMETERS",
                          u"WHERE RDB$PARAMETER_TYPE = ?RDB$PARAMETER_TYPE",
                          u"  AND RDB$PROCEDURE_NAME = ?RDB$PROCEDURE_NAME"});
    FProcedureParamsCursor->SetSQLText(FProcedureParamsCursor->SQL()->Text() +
                                       PackageFilter(GetConnection(), u"") +
                                       u"\r\nORDER BY RDB$PARAMETER_NUMBER");
  }
  if (GetConnection()->Connected()) FProcedureParamsCursor->SetPrepared(true);
  CheckTransactionEnded();
  return FProcedureParamsCursor;
}

TDA_Dataset* TDA_SchemaCache::GetProcParamsAttrCursor() {
  if (!FProcParamsAttrCursor) {
    FProcParamsAttrCursor = MakeLookupCursor(u"_GetProcParamsAttrCursor", {});
    // A default written in the parameter's declaration is stored with the parameter, not
    // with the domain the server makes for it; the domain's counts for a parameter typed by a
    // domain of the user's.
    FProcParamsAttrCursor->SetSQLText(
        u"select coalesce(" + GetDefaultFieldName(u"pp.") + u", " + GetDefaultFieldName(u"f.") +
        u")" +
        u"\r\nfrom rdb$procedure_parameters pp\r\njoin rdb$fields f\r\n"
        u"  on f.rdb$field_name = pp.rdb$field_source\r\nwhere pp.rdb$procedure_name = "
        u"?procedure_name\r\n  and pp.rdb$parameter_name = ?parameter_name" +
        PackageFilter(GetConnection(), u"pp."));
  }
  if (GetConnection()->Connected()) FProcParamsAttrCursor->SetPrepared(true);
  CheckTransactionEnded();
  return FProcParamsAttrCursor;
}

// Fills AKeys with the primary-key columns of TableName; cached entries read "TABLE=COL1,COL2". An
// Offset below zero adds every cached value for the table as it stands. An Offset of zero or more
// delivers one entry, split and prefixed.
void TDA_SchemaCache::GetTableKeys(const String& TableName, TStrings* AKeys, Integer Offset) {
  TDA_Connection* Cn = GetConnection();
  FTransaction->CheckSession(true);
  TReservedScope Reserved(FTransaction->DA_Session());
  AKeys->Clear();
  String Table = TableName;
  // In dialect 3 a quoted name keeps its case and quotes; any other name is upper-cased, so "emp"
  // and "EMP" share one entry.
  if (!(Cn->SQLDialect() == 3 && isLitCriteria(Table, u'"', false))) Table = AnsiUpperCase(Table);
  TDA_StringList* Keys = GetSchemaCacheList(sciTableKeys);
  // Splits the comma text and prefixes each name: V "ID,CODE" with Table EMP gives "EMP.ID" and
  // "EMP.CODE".
  auto Deliver = [&](const String& V) {
    TDA_StringList T;
    T.SetSafeCommaText(V);
    AKeys->Assign(&T);
    for (Integer I = 0; I < AKeys->Count(); ++I)
      AKeys->SetStrings(I, Table + u"." + AKeys->Strings(I));
  };
  // A linear scan finds the table's first entry; the table's entries are then read as one
  // consecutive run from there.
  Integer First = -1;
  for (Integer I = 0; I < Keys->Count() && First < 0; ++I)
    if (CompareLinkIdentifier(Keys->Names(I), Table) == 0) First = I;
  if (First >= 0) {
    if (Offset < 0) {
      for (Integer I = First; I < Keys->Count(); ++I) {
        if (CompareLinkIdentifier(Keys->Names(I), Table) != 0) break;
        const String V = Keys->ValueFromIndex(I);
        if (!V.empty()) AKeys->Add(V);
      }
    } else {
      String V;
      // Offset n takes the nth entry after the first, but only while it still names this table:
      // Offset 1 with a single entry leaves V empty.
      if (Offset == 0)
        V = Keys->ValueFromIndex(First);
      else if (First + Offset < Keys->Count() &&
               CompareLinkIdentifier(Keys->Names(First + Offset), Table) == 0)
        V = Keys->ValueFromIndex(First + Offset);
      Deliver(V);
    }
  } else if (FLocalDir.empty() && Cn->Connected() &&
             GetSchemaCacheList(sciProcedureNames)->IndexOf(Table) < 0) {
    // Only while connected, as the other lookups: the lookup dataset's prepare would connect,
    // and the connect frees the cache's lookup datasets, this one among them, while it is still
    // preparing. Without a connection the answer is empty and nothing is cached.
    TDA_Dataset* C = GetTableKeyCursor();
    ++FLookupCount;
    C->Params()->ColumnAt(0)->SetAsString(Unquoted(Table));
    String V;
    for (C->First(); !C->Eof(); C->Next()) {
      if (!V.empty()) V += u",";
      V += Cn->mkVarIdent(TrimRight(C->Fields()->ColumnAt(0)->GetAsString()));
    }
    C->Close();
    // The fetched list is cached even when empty. An Offset above zero delivers nothing after a
    // fetch.
    Keys->Add(Table + u"=" + V);
    if (Offset == 0)
      Deliver(V);
    else if (Offset < 0 && !V.empty())
      AKeys->Add(V);
  }
  CheckTransactionEnded();
}

// Fills AFields from the cached comma list or from one query. BeginUpdate is paired with EndUpdate
// by the scope guard, even when the query throws.
void TDA_SchemaCache::GetTableFields(const String& TableName, TStrings* AFields) {
  TDA_Connection* Cn = GetConnection();
  AFields->BeginUpdate();
  auto End = OnScopeExit([AFields] { AFields->EndUpdate(); });
  AFields->Clear();
  String V;
  if (GetSchemaCacheList(sciTableFields)->FindValue(TableName, V)) {
    TDA_StringList T;
    T.SetSafeCommaText(V);
    AFields->Assign(&T);
  } else if (FLocalDir.empty() && Cn->Connected() &&
             GetSchemaCacheList(sciProcedureNames)->IndexOf(TableName) < 0) {
    // Only while connected: see GetTableKeys.
    TDA_Dataset* C = GetTableFieldsCursor();
    ++FLookupCount;
    // Binds the name case-kept without quotes when quoted, otherwise upper-cased.
    C->Params()->ColumnAt(0)->SetAsString(Normal(TableName));
    String Joined;
    for (C->First(); !C->Eof(); C->Next()) {
      const String F = Cn->mkVarIdent(TrimRight(C->Fields()->ColumnAt(0)->GetAsString()));
      AFields->Add(F);
      Joined += (Joined.empty() ? u"" : u",") + F;
    }
    C->Close();
    // Cached under mkIdent of the trimmed name, holding the names as mkVarIdent wrote them, joined
    // by commas.
    GetSchemaCacheList(sciTableFields)->Add(Cn->mkIdent(Trim(TableName)) + u"=" + Joined);
  }
  CheckTransactionEnded();
}

// The cache key is the trimmed name plus direction: myproc with input gives "MYPROC%IN", while a
// quoted name keeps its case.
void TDA_SchemaCache::GetProcedureParamNames(const String& AProcName, bool AParamInput,
                                             TStrings* List) {
  TDA_Connection* Cn = GetConnection();
  const bool Quoted = isLitCriteria(AProcName, u'"', false);
  const String Key =
      Trim(Quoted ? AProcName : AnsiUpperCase(AProcName)) + (AParamInput ? u"%IN" : u"%OUT");
  TDA_StringList* Params = GetSchemaCacheList(sciProcedureParams);
  TDA_StringList Answer;
  String V;
  if (Params->FindValue(Key, V)) {
    Answer.SetSafeCommaText(V);
  } else if (Cn && Cn->Connected()) {
    TDA_Dataset* C = GetProcedureParamsCursor();
    ++FLookupCount;
    String Name = stLitCriteria(Trim(AProcName), u' ', true);
    if (!Quoted) Name = AnsiUpperCase(Name);
    // Parameter type 0 asks for input parameters, 1 for output.
    C->Params()->ColumnAt(0)->SetAsInteger(AParamInput ? 0 : 1);
    C->Params()->ColumnAt(1)->SetAsString(Name);
    // Runs on leaving even when a fetch throws. It closes the dataset and stores under Key
    // whatever Answer holds by then.
    auto Add = OnScopeExit([&] {
      if (C->Active()) C->Close();
      Params->Add(Key + u"=" + Answer.SafeCommaText());
    });
    // Names come as the system table holds them, so they are written like every other name
    // read from there (mkVarIdent): a mixed-case name keeps its case in quotes.
    for (C->First(); !C->Eof(); C->Next())
      Answer.Add(Cn->mkVarIdent(TrimRight(C->Fields()->ColumnAt(0)->GetAsString())));
  }
  // List receives the cached answer, the fetched one, or an empty list when neither was available.
  List->Assign(&Answer);
  CheckTransactionEnded();
}

// Not cached, so every call queries. On a live connection List gets one entry,
// DEFAULT_SOURCE=text, with empty text for no row or NULL; otherwise List is emptied.
void TDA_SchemaCache::GetProcParamAttr(const String& AProcName, const String& AParamName,
                                       TStrings* List) {
  TDA_Connection* Cn = GetConnection();
  TDA_StringList Tmp;
  if (Cn && Cn->Connected()) {
    TDA_Dataset* C = GetProcParamsAttrCursor();
    ++FLookupCount;
    // An open dataset is closed first, so the new parameter values take effect on the next fetch.
    if (C->Active()) C->Close();
    C->Params()->ColumnAt(0)->SetAsString(Normal(AProcName));
    C->Params()->ColumnAt(1)->SetAsString(Normal(AParamName));
    String D;
    C->First();
    if (!C->Eof()) {
      TDA_Column* Col = C->Fields()->ColumnAt(0);
      D = Col->IsNull() ? String() : Col->GetAsString();
    }
    C->Close();
    Tmp.SetLinkValue(u"DEFAULT_SOURCE", D);
  }
  List->Assign(&Tmp);
  CheckTransactionEnded();
}

namespace {
// Each call builds a fresh cursor on the cache's transaction; the unique_ptr frees it when the
// caller returns.
std::unique_ptr<TDA_SchemaCursor> OneQuery(TDA_SchemaCache* Cache, const String& Sql) {
  TDA_Connection* Cn = Cache->GetConnection();
  auto C = std::make_unique<TDA_SchemaCursor>(Cn);
  C->SetConnection(Cn);
  C->SetTransaction(Cache->Transaction());
  C->SetSQLText(Sql);
  return C;
}
}  // namespace

// The library's fixed table is tried first. Otherwise -1 is returned when not connected, when no
// row comes back, or when the text is not an integer.
Integer TDA_SchemaCache::GetCharIDFromCharSet(const String& Name) {
  const Byte Fixed = ::GetCharIDFromCharSet(Name);
  if (Fixed != DA_CHARSET_UNKNOWN) return Fixed;
  TDA_Connection* Cn = GetConnection();
  if (!Cn || !Cn->Connected()) return -1;
  auto C = OneQuery(this,
                    u"SELECT RDB$CHARACTER_SET_ID\r\nFROM RDB$CHARACTER_SETS\r\n"
                    u"WHERE RDB$CHARACTER_SET_NAME = " +
                        mkLitCriteria(Name, u'\''));
  // The name is inlined as a quoted literal, so parameter checking is turned off for this text.
  C->SetParamCheck(false);
  C->Prepare();
  C->First();
  if (!C->Eof()) return StrToIntDef(C->Str(0), -1);
  return -1;
}

String TDA_SchemaCache::GetCharSetFromCharID(Integer CharID) {
  // The library's one table, which lists the server catalogue's sets; a set added to the
  // catalogue later is asked for.
  if (CharID >= 0 && CharID <= 0xFFFF) {
    // The range test keeps the cast to Word from wrapping: 65536 would otherwise become 0 and name
    // set 0.
    const String Known = ::GetCharSetFromCharID(static_cast<Word>(CharID));
    if (!Known.empty()) return Known;
  }
  TDA_Connection* Cn = GetConnection();
  // Empty when not connected, and also when the catalogue has no row for the id.
  if (!Cn || !Cn->Connected()) return String();
  auto C = OneQuery(this,
                    u"SELECT RDB$CHARACTER_SET_NAME\r\nFROM RDB$CHARACTER_SETS\r\n"
                    u"WHERE RDB$CHARACTER_SET_ID = " +
                        IntToStr(CharID));
  C->Prepare();
  C->First();
  if (!C->Eof()) return Trim(C->Str(0));
  return String();
}

// -1 means not loaded. It stays -1 while not connected or when the query fails to prepare, so a
// later call tries again.
Integer TDA_SchemaCache::GetMaxDefaultLength() {
  if (FMaxDefaultLength < 0) LoadMaxDefaultLength();
  return FMaxDefaultLength;
}

void TDA_SchemaCache::LoadMaxDefaultLength() {
  TDA_Connection* Cn = GetConnection();
  if (!Cn || !Cn->Connected()) return;
  TDA_ConnectCharacteristics Ch;
  Cn->GetCharacteristics(Ch);
  // With a version string, major 2 or later counts as modern; without one, 7.5 or later does. So
  // major 7, minor 1 is not modern.
  const bool Modern = (!Ch.dbFBVersion.empty() && Ch.dbServer_Major_Version >= 2) ||
                      (Ch.dbFBVersion.empty() &&
                       (Ch.dbServer_Major_Version >= 8 ||
                        (Ch.dbServer_Major_Version == 7 && Ch.dbServer_Minor_Version >= 5)));
  if (!Modern) {
    // Older servers get the largest Integer, so no limit applies.
    FMaxDefaultLength = 2147483647;
    return;
  }
  const String Part =
      u"SELECT COALESCE(MAX(CHAR_LENGTH(RDB$DEFAULT_SOURCE)),0) FROM %s WHERE RDB$DEFAULT_SOURCE "
      u"IS NOT NULL";
  auto Of = [&](const Char* T) { return StringReplace(Part, u"%s", T, {}); };
  // Each table yields its longest default, or 0 when it has none. UNION with ORDER BY 1 DESC ROWS
  // 1 keeps the largest of the three.
  auto C = OneQuery(this, Of(u"RDB$FIELDS") + u"\r\nUNION\r\n" + Of(u"RDB$RELATION_FIELDS") +
                              u"\r\nUNION\r\n" + Of(u"RDB$PROCEDURE_PARAMETERS") +
                              u"\r\nORDER BY 1 DESC ROWS 1");
  if (!C->TryPrepare()) return;
  C->First();
  // One is added to the longest: a longest default of 40 characters gives 41, and text that is not
  // a number gives 1.
  if (!C->Eof()) FMaxDefaultLength = StrToIntDef(C->Str(0), 0) + 1;
}
