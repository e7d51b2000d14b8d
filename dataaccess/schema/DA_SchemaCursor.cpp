// The schema cursor and the routines that read the system tables through descriptors of their
// own.
#include <cstring>

#include "DA_Column.h"
#include "DA_Header.h"
#include "DA_SchemaCache.h"
#include "DA_SchemaCursor.h"
#include "DA_SchemaConsts.h"
#include "DA_Utils.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "TickCount.h"

// ---- TDA_SchemaCursor ----------------------------------------------------------------------

TDA_SchemaCursor::TDA_SchemaCursor(TComponent* AOwner) : TDA_Dataset(AOwner) {}

// True only for a transaction that was not started at prepare time and is now started, writable,
// and has AllowCheckOAT at zero. Both the explicit commit and the destructor share this rule.
bool TDA_SchemaCursor::OwnsOpenTransaction() {
  TDA_Transaction* Tr = GetTransaction();
  return Tr && !FWasStarted && Tr->Started() && !Tr->ReadOnly() &&
         Tr->TimeoutProps()->AllowCheckOAT() == 0;
}

void TDA_SchemaCursor::CommitOwnTransaction() {
  // Unlike the destructor, this path lets a refused commit or a handler's exception reach the
  // caller.
  if (OwnsOpenTransaction()) GetTransaction()->Commit();
}

TDA_SchemaCursor::~TDA_SchemaCursor() {
  // Reached with the transaction still open only when the work ended by an exception.
  if (OwnsOpenTransaction()) {
    // A destructor must not throw, so a failed commit here is reported and swallowed.
    try {
      GetTransaction()->Commit();
    } catch (Exception&) {
      ReportSwallowedException(u"TDA_SchemaCursor destructor");
    }
  }
}

TDA_Transaction* TDA_SchemaCursor::CheckTransaction(bool RequestStart, TDA_TransactionMode TranMode,
                                                    bool MustReturnValidInstance) {
  // Cleared on every check, so later setup cannot turn key-link definition back on.
  FKeyLinksAutoDefine = false;
  // The schema cache's transaction is taken only when the cursor has none and a connection is set.
  // An explicitly assigned transaction wins.
  if (!GetTransaction() && GetConnection())
    if (TDA_SchemaCache* C = SchemaCacheOf(GetConnection())) SetTransaction(C->Transaction());
  return TDA_Dataset::CheckTransaction(RequestStart, TranMode, MustReturnValidInstance);
}

bool TDA_SchemaCursor::SysPrepare() {
  TDA_Connection* Cn = GetConnection();
  if (!Cn) return TDA_Dataset::SysPrepare();
  TDA_Transaction* Tr = CheckTransaction(false, tmReadRecord, true);
  // Recorded before any work starts. A transaction already running here is never committed by this
  // cursor.
  FWasStarted = Tr && Tr->Started();
  // The columns of a schema cursor are trimmed by the column default, whatever the connection
  // says.
  const bool Old = Cn->DefaultNoTrimming();
  // The guard is in place before the flag changes, so the connection's setting is restored even
  // when the prepare throws.
  auto Restore = OnScopeExit([Cn, Old] { Cn->SetDefaultNoTrimming(Old); });
  Cn->SetDefaultNoTrimming(false);
  return TDA_Dataset::SysPrepare();
}

String TDA_SchemaCursor::Str(Integer Index) {
  TDA_Column* C = Fields()->ColumnAt(Index);
  // A missing column and a NULL value both give an empty string.
  return C && !C->IsNull() ? C->GetAsString() : String();
}

String TDA_SchemaCursor::Str(const String& Name) {
  TDA_Column* C = FindField(Name);
  return C && !C->IsNull() ? C->GetAsString() : String();
}

// ---- GetVarStr -----------------------------------------------------------------------------

void GetVarStr(Integer i, const XSQLDA* Da, String& Result) {
  // On a null descriptor or unknown version, Result is left as the caller passed it. The returning
  // overload starts from an empty string, so it yields empty.
  if (!Da || (Da->version != SQLDA_VERSION1 && Da->version != SQLDA_VERSION2)) return;
  SmallInt Type = 0, SubType = 0, Scale = 0, Len = 0;
  ISC_SHORT* Ind = nullptr;
  void* Data = nullptr;
  isc_GetSQLVAR(Da, i, Type, SubType, Scale, Len, Ind, Data);
  // The low bit of the SQL type marks a nullable slot. An indicator of -1 then means NULL, and the
  // result is cleared.
  if (Type & 1) {
    ISC_SHORT IndValue = 0;
    if (Ind) std::memcpy(&IndValue, Ind, sizeof IndValue);
    if (IndValue == -1) {
      Result.clear();
      return;
    }
  }
  // The nullable bit is masked off. Fixed-width text arrives padded, so it is decoded as UTF-8 and
  // trimmed. A negative length is treated as zero.
  switch (Type & ~1) {
    case SQL_TEXT:
      Result = Trim(
          zozDecodeA(DA_CHARSET_UTF8, RawByteString(static_cast<const char*>(Data),
                                                    static_cast<std::size_t>(Len < 0 ? 0 : Len))));
      break;
    case SQL_LONG: {
      int32_t V = 0;
      // memcpy reads the four bytes without assuming the buffer is aligned for int32_t.
      std::memcpy(&V, Data, sizeof V);
      Result = IntToStr(V);
      break;
    }
    // Only text and 32-bit integer slots are readable; any other type raises.
    default: throw Exception(SDA_UnsupportedSchemaDatatype);
  }
}

String GetVarStr(Integer i, const XSQLDA* Da) {
  String R;
  GetVarStr(i, Da, R);
  return R;
}

// ---- The descriptor frame ------------------------------------------------------------------

namespace {

// One output slot: a fixed text of 2048 bytes or a 32-bit integer.
struct TSlot {
  SmallInt Type;
};
// The + 1 sets the nullable bit, so each bound slot carries an indicator that GetVarStr checks for
// NULL.
constexpr SmallInt TextSlot = SQL_TEXT + 1;
constexpr SmallInt IntSlot = SQL_LONG + 1;
constexpr SmallInt TextLen = 2048;

TDA_Transaction* FrameTransaction(TDA_Connection* Cn, TDA_Transaction* Tr) {
  // Transaction order: the one passed in, then the schema cache's, then the connection's default.
  // The dynamic_cast may give null, and the caller then does nothing.
  if (Tr) return Tr;
  if (TDA_SchemaCache* C = SchemaCacheOf(Cn)) return C->Transaction();
  return dynamic_cast<TDA_Transaction*>(Cn->GetDefaultTransaction());
}

// Prepares, runs and fetches the statement into List; the caller holds the list's update
// bracket and the transaction's commit rule.
void FetchDescriptorRows(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List,
                         const RawByteString& Sql, std::initializer_list<SmallInt> Types,
                         const String& CursorPrefix,
                         const std::function<void(TStrings*, const XSQLDA*)>& Row,
                         bool MissingTableIsEmpty) {
  const SmallInt Version = Cn->SQLDAVersion();
  if (Version != SQLDA_VERSION1 && Version != SQLDA_VERSION2)
    throw Exception(SDA_InvalidSQLDAVersion);
  const SmallInt N = static_cast<SmallInt>(Types.size());
  XSQLDA* Out = isc_MakeSQLDA(N, Version);
  // The descriptor is freed on every exit, including the early return for a missing table and any
  // exception.
  auto FreeOut = OnScopeExit([Out] { std::free(Out); });
  isc_stmt_handle St = 0;
  Cn->AllocateStmtHandle(St);
  // St is captured by reference, so the guard frees whatever handle value it holds at exit and
  // skips a zero handle.
  auto FreeSt = OnScopeExit([Cn, &St] {
    if (St) Cn->DeallocateStmtHandle(St, true);
  });
  TDA_Session* S = Cn->DA_Session();
  TDA_StatusVector Status{};
  ISC_STATUS Rc = S->isc_dsql_prepare(Status.data(), Tr->PtrHandle(), &St, 0, Sql.c_str(),
                                      static_cast<unsigned short>(Cn->SQLDialect()), Out);
  if (Rc) {
    // Only when MissingTableIsEmpty is set does a DSQL prepare error end the query quietly. The
    // list then holds only what the caller put in before.
    if (MissingTableIsEmpty && Rc == DA_isc_dsql_error) return;
    S->HandleException(Cn, Rc, Status, true);
  }
  // Each call gets a cleared status vector so codes from an earlier call cannot be mistaken for
  // its own.
  Status.fill(0);
  Rc = S->isc_dsql_execute(Status.data(), Tr->PtrHandle(), &St,
                           static_cast<unsigned short>(Version), nullptr);
  if (Rc) S->HandleException(Cn, Rc, Status, true);
  // Declared after FreeSt, so it runs first: the statement is closed before its handle is
  // deallocated. It exists only once execute has succeeded.
  auto Close = OnScopeExit([S, &St] {
    TDA_StatusVector CS{};
    S->isc_dsql_free_statement(CS.data(), &St, DSQL_close);
  });
  // For example "C_SchemaInfo_" followed by the current tick count, e.g. C_SchemaInfo_123456.
  const RawByteString Cursor = StringToUtf8(CursorPrefix + IntToStr(Integer(GetTickCount())));
  // The name only labels the cursor in the server's monitoring; some statements (a UNION on
  // Firebird 3) refuse it, and the rows come all the same.
  TDA_StatusVector NameStatus{};
  // The status of this call is deliberately not checked.
  S->isc_dsql_set_cursor_name(NameStatus.data(), &St, Cursor.c_str(), 0);
  // Buffers: per slot the indicator and 2048 bytes of text or 4 of an integer.
  std::vector<std::array<char, TextLen>> Text(Types.size());
  std::vector<int32_t> Ints(Types.size());
  std::vector<ISC_SHORT> Inds(Types.size());
  Integer I = 0;
  for (SmallInt T : Types) {
    if (T == TextSlot) {
      SmallInt Len = TextLen;
      // This flag also marks the version query's single text slot, which binds with the length the
      // server gave at prepare rather than the full buffer.
      if (MissingTableIsEmpty) {
        // The version query's one slot keeps the server's length (never above the buffer).
        SmallInt Ty, Sub, Sc, L;
        ISC_SHORT* Ind;
        void* D;
        isc_GetSQLVAR(Out, I, Ty, Sub, Sc, L, Ind, D);
        MORVELT_ASSERT(L <= TextLen);
        Len = L;
      }
      isc_SetSQLVAR(Out, I, T, 0, 0, Len, &Inds[I], Text[I].data());
    } else {
      isc_SetSQLVAR(Out, I, T, 0, 0, sizeof(int32_t), &Inds[I], &Ints[I]);
    }
    ++I;
  }
  for (;;) {
    Status.fill(0);
    Rc = S->isc_dsql_fetch(Status.data(), &St, static_cast<unsigned short>(Version), Out);
    // 100 is the end-of-cursor return; any other nonzero code is an error.
    if (Rc == 100) break;
    // A failed fetch is raised: a list cut short must never pass for the whole answer.
    if (Rc) S->HandleException(Cn, Rc, Status, true);
    // Row reads the current values straight from the descriptor, which the next fetch overwrites.
    Row(List, Out);
  }
  Cn->TouchKeepAlive();
}

}  // namespace

void SchemaDescriptorQuery(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List,
                           const RawByteString& Sql, std::initializer_list<SmallInt> Types,
                           const String& CursorPrefix,
                           const std::function<void(TStrings*, const XSQLDA*)>& Row,
                           bool MissingTableIsEmpty, const String& FirstEntry) {
  // With no list or no connection, the list is left untouched. With no transaction found, it is
  // likewise untouched.
  if (!List || !Cn) return;
  Tr = FrameTransaction(Cn, Tr);
  if (!Tr) return;
  // Captured before SetStarted, so the commit rule only covers a transaction this call started.
  const bool WasStarted = Tr->Started();
  // Closing the list's update bracket and the commit both run a user's handlers (the list's
  // OnChange, the transaction's AfterCommit): on a normal exit the guards pass it on, so what
  // a handler raises, and a refused commit, reach the caller. Only on the way out after an
  // error do the guards run them, and report a second failure instead of raising it.
  auto Commit = OnScopeExitReporting(Cn, [Tr, WasStarted] {
    if (!WasStarted && Tr->Started() && !Tr->ReadOnly() && Tr->TimeoutProps()->AllowCheckOAT() == 0)
      Tr->Commit();
  });
  // Marks the transaction started before the prepare uses its handle.
  Tr->SetStarted(true);
  {
    // The inner block closes the update bracket before the commit guard, declared earlier, runs at
    // function exit.
    TUpdateGuard Updating(List);
    List->Clear();
    // The caller's fixed first entry comes right after the clear and ahead of all fetched rows.
    if (!FirstEntry.empty()) List->Add(FirstEntry);
    FetchDescriptorRows(Cn, Tr, List, Sql, Types, CursorPrefix, Row, MissingTableIsEmpty);
  }
}

// Each entry reads ITEM=NUMBER, built by the query itself. A database without the version table
// gives an empty list instead of an error.
void SchemaVersionInfo(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List) {
  SchemaDescriptorQuery(
      Cn, Tr, List,
      "SELECT cast( SCHEMA_ITEM as varchar( 33 )) || '=' || \r\n"
      "cast( VERSION_NUMBER as varchar( 33 ))\r\n"
      "FROM ZOZ$SCHEMA_VERSION\r\n"
      "ORDER BY 1",
      {TextSlot}, u"C_SchemaInfo_",
      [](TStrings* L, const XSQLDA* Da) { L->Add(Trim(GetVarStr(0, Da))); }, true);
}

// Checks its own arguments because it reads Cn->CharSet() before the shared frame would.
void SchemaCharacterSetList(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List) {
  if (!List || !Cn) return;
  // The connection's character set enters as a literal, never as pasted text.
  const RawByteString Sql = StringToUtf8(
      u"SELECT C.RDB$CHARACTER_SET_ID\r\n"
      u"     , C.RDB$CHARACTER_SET_NAME\r\n"
      u"     , C.RDB$DEFAULT_COLLATE_NAME\r\n"
      u"     , C.RDB$BYTES_PER_CHARACTER\r\n"
      u"FROM RDB$RELATION_FIELDS R\r\n"
      u"JOIN RDB$FIELDS F\r\n"
      u"  ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE\r\n"
      u"JOIN RDB$CHARACTER_SETS C\r\n"
      u"  ON C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID\r\n"
      u"WHERE F.RDB$CHARACTER_SET_ID IS NOT NULL\r\n"
      u"UNION\r\n"
      u"SELECT C.RDB$CHARACTER_SET_ID\r\n"
      u"     , C.RDB$CHARACTER_SET_NAME\r\n"
      u"     , C.RDB$DEFAULT_COLLATE_NAME\r\n"
      u"     , C.RDB$BYTES_PER_CHARACTER\r\n"
      u"FROM RDB$CHARACTER_SETS C\r\n"
      u"WHERE C.RDB$CHARACTER_SET_NAME = " +
      cvLitCriteria(Cn->CharSet(), u'\'') +
      u"\r\n"
      u"   OR C.RDB$CHARACTER_SET_ID <= 4\r\n"
      u"ORDER BY 1");
  // The slot types follow the four selected columns. Entries read
  // "ID=CS=name;CL=collation;BT=bytes;". The UNION removes duplicate sets.
  SchemaDescriptorQuery(Cn, Tr, List, Sql, {IntSlot, TextSlot, TextSlot, IntSlot}, u"C_CharList_",
                        [](TStrings* L, const XSQLDA* Da) {
                          L->Add(GetVarStr(0, Da) + u"=CS=" + GetVarStr(1, Da) + u";CL=" +
                                 GetVarStr(2, Da) + u";BT=" + GetVarStr(3, Da) + u";");
                        });
}

// Entries read "SETID.COLLATIONID=CL=name;", one per distinct collation used by a column.
void SchemaCollationList(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List) {
  SchemaDescriptorQuery(
      Cn, Tr, List,
      "SELECT DISTINCT\r\n"
      "       C.RDB$CHARACTER_SET_ID\r\n"
      "     , C.RDB$COLLATION_ID\r\n"
      "     , C.RDB$COLLATION_NAME\r\n"
      "FROM RDB$RELATION_FIELDS R\r\n"
      "JOIN RDB$FIELDS F\r\n"
      "  ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE\r\n"
      "JOIN RDB$COLLATIONS C\r\n"
      "  ON C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID\r\n"
      " AND (( C.RDB$COLLATION_ID = F.RDB$COLLATION_ID ) OR \r\n"
      "      ( C.RDB$COLLATION_ID = R.RDB$COLLATION_ID ))\r\n"
      "WHERE F.RDB$CHARACTER_SET_ID IS NOT NULL\r\n"
      "ORDER BY C.RDB$CHARACTER_SET_ID\r\n"
      "       , C.RDB$COLLATION_ID",
      {IntSlot, IntSlot, TextSlot}, u"C_CollateList_", [](TStrings* L, const XSQLDA* Da) {
        L->Add(GetVarStr(0, Da) + u"." + GetVarStr(1, Da) + u"=CL=" + GetVarStr(2, Da) + u";");
      });
}

void SchemaCharacterSetInfo(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List) {
  if (!List || !Cn) return;
  // Connects before asking for the default character set, which heads the list as the fixed first
  // entry.
  Cn->SetConnected(true);
  const String Default = GetDefaultCharSet(Cn);
  SchemaDescriptorQuery(
      Cn, Tr, List,
                        "SELECT R.RDB$RELATION_NAME\r\n"
                        "     , R.RDB$FIELD_NAME\r\n"
                        "     , F.RDB$CHARACTER_LENGTH\r\n"
                        "     , F.RDB$CHARACTER_SET_ID\r\n"
                        "     , F.RDB$COLLATION_ID\r\n"
                        "     , R.RDB$COLLATION_ID\r\n"
                        "FROM RDB$RELATION_FIELDS R\r\n"
                        "JOIN RDB$FIELDS F\r\n"
                        "  ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE\r\n"
                        "WHERE F.RDB$CHARACTER_SET_ID IS NOT NULL\r\n"
                        "ORDER BY R.RDB$RELATION_NAME\r\n"
                        "       , R.RDB$FIELD_POSITION",
                        {TextSlot, TextSlot, IntSlot, IntSlot, IntSlot, IntSlot}, u"C_CharInfo_",
                        [Cn](TStrings* L, const XSQLDA* Da) {
                          // The relation field's own collation is preferred. When it is NULL, the
                          // domain's collation is used.
                          String Co = GetVarStr(5, Da);
                          if (Co.empty()) Co = GetVarStr(4, Da);
                          L->Add(Cn->mkVarIdent(GetVarStr(0, Da)) + u"." +
                                 Cn->mkVarIdent(GetVarStr(1, Da)) + u"=CL=" + GetVarStr(2, Da) +
                                 u";CS=" + GetVarStr(3, Da) + u";CO=" + Co + u";");
                        },
      false, u"ZOZ$DATABASE.ZOZ$DEF_CHAR_SET_NAME=CS=" + Default + u";");
}
