// Single answers of the schema unit: generator and sequence values, the parameter-order test
// and the alias configuration of the other database-access product.
#include <cstdint>
#include <cstring>

#include "DA_Header.h"
#include "DA_SchemaCache.h"
#include "DA_SchemaCursor.h"
#include "DA_SchemaConsts.h"
#include "DA_Utils.h"
#include "Files.h"
#include "Guards.h"
#include "Registry.h"
#include "Streams.h"

// When set, RunGenerator always runs the statement in a transaction of its own, even when the
// caller passes one that is already started.
bool GenValueCrashProof = false;

namespace {

// Runs a one-row, one-column statement and stores its integer result in Value. It returns false
// without reaching the server when the connection is absent or not connected, and Value then stays
// -1. Server errors go to HandleException, not to the return value.
bool RunGenerator(TDA_Connection* Cn, TDA_Transaction* Tr, const String& Sql, const String& Caller,
                  Int64& Value) {
  Value = -1;
  if (!Cn || !Cn->Connected()) return false;
  TDA_Session* S = Cn->DA_Session();
  // The statement text is encoded in the connection's character set, or as NONE when the
  // connection names none.
  const RawByteString Bytes = zozEncodeA(
      Cn->CharSet().empty() ? DA_CHARSET_NONE : GetCharIDFromCharSet(Cn->CharSet()), Sql);
  // This is the single output column. Its memory comes from isc_MakeSQLDA and is released with
  // free when the function leaves, on every path.
  XSQLDA* Out = isc_MakeSQLDA(1, Cn->SQLDAVersion());
  auto FreeOut = OnScopeExit([Out] { std::free(Out); });
  // Dialects below 3 have no 64-bit integer, so the column is bound as 32 bits and widened at the
  // end. The +1 on the type makes the column nullable, with Ind as its null indicator.
  const bool Narrow = Cn->SQLDialect() < 3;
  int32_t V32 = 0;
  Int64 V64 = 0;
  ISC_SHORT Ind = 0;
  if (Narrow)
    isc_SetSQLVAR(Out, 0, SQL_LONG + 1, 0, 0, 4, &Ind, &V32);
  else
    isc_SetSQLVAR(Out, 0, SQL_INT64 + 1, 0, 0, 8, &Ind, &V64);
  TDA_StatusVector Status{};
  const unsigned short Dialect = static_cast<unsigned short>(Cn->SQLDialect());
  // The all-bits-set "not given" mark of the callers is no transaction: like an absent or an
  // idle one, it means a transaction of this call's own.
  const bool Given = Tr && Tr != reinterpret_cast<TDA_Transaction*>(~std::uintptr_t(0));
  // A transaction the caller has already started is used as it stands. It is neither committed nor
  // rolled back here.
  if (Given && Tr->Started() && !GenValueCrashProof) {
    const ISC_STATUS Rc = S->isc_dsql_exec_immed2(Status.data(), Cn->pdbHandle(), Tr->PtrHandle(),
                                                  0, Bytes.c_str(), Dialect, nullptr, Out);
    if (Rc) S->HandleException(Cn, Rc, Status, true);
  } else {
    // The transaction of this call's own is read committed, with no record versions and no waiting
    // on locks. It is started from a one-entry array that points at this connection's database.
    static const char TPB[] = {isc_tpb_version3,       isc_tpb_write,  isc_tpb_read_committed,
                               isc_tpb_no_rec_version, isc_tpb_nowait, isc_tpb_autocommit};
    struct {
      isc_db_handle* Db;
      ISC_LONG Len;
      const char* Tpb;
    } Teb{Cn->pdbHandle(), static_cast<ISC_LONG>(sizeof(TPB)), TPB};
    isc_tr_handle Own = 0;
    if (TDA_SessionBase::ClientMonitorHooksIn())
      TDA_SessionBase::OutputToMonitor(u"Start Transaction for " + Caller + u"()");
    ISC_STATUS Rc = S->isc_start_multiple(Status.data(), &Own, 1, &Teb);
    if (Rc) S->HandleException(Cn, Rc, Status, true);
    // A refused commit raises on the normal path: the value of a transaction that did not
    // commit is not handed out as if it had.
    auto Commit = OnScopeExitReporting(Cn, [&] {
      // The commit is registered before the statement runs, so it happens after the statement,
      // when the block's scope ends.
      if (TDA_SessionBase::ClientMonitorHooksIn())
        TDA_SessionBase::OutputToMonitor(u"Commit Transaction for " + Caller + u"()");
      CommitOwnTransaction(Cn, Own);
    });
    // Clearing Status keeps entries from the start call from being read as errors of the
    // statement.
    Status.fill(0);
    Rc = S->isc_dsql_exec_immed2(Status.data(), Cn->pdbHandle(), &Own, 0, Bytes.c_str(), Dialect,
                                 nullptr, Out);
    if (Rc) S->HandleException(Cn, Rc, Status, true);
  }
  Cn->TouchKeepAlive();
  Value = Narrow ? static_cast<Int64>(V32) : V64;
  return true;
}

}  // namespace

// GEN_ID adds Increment to the generator and returns the new value, so an Increment of 0 reads the
// current value unchanged. The name goes into the SQL as given, so a case-sensitive name must
// arrive already quoted.
bool GetGeneratorValue(TDA_Connection* Cn, TDA_Transaction* Tr, const String& GeneratorName,
                       Int64 Increment, Int64& GeneratorValue) {
  return RunGenerator(
      Cn, Tr,
      u"SELECT GEN_ID( " + GeneratorName + u", " + IntToStr(Increment) + u" ) FROM RDB$DATABASE",
      u"GetGeneratorValue", GeneratorValue);
}

// NEXT VALUE FOR steps the sequence by the sequence's own increment.
bool GetNextValue(TDA_Connection* Cn, TDA_Transaction* Tr, const String& SequenceName,
                  Int64& SequenceValue) {
  return RunGenerator(Cn, Tr, u"SELECT NEXT VALUE FOR " + SequenceName + u" FROM RDB$DATABASE",
                      u"GetNextValue", SequenceValue);
}

// Answers true without a query when there is no connection, when the ODS is below 10, or when no
// transaction is found. Otherwise the answer is the type the server reports for the first
// described parameter.
bool GetOldParameterOrder(TDA_Connection* Cn) {
  if (!Cn || !Cn->Connected()) return true;
  TDA_ConnectCharacteristics Ch;
  Cn->GetCharacteristics(Ch);
  if (Ch.dbODS_Version < 10) return true;
  TDA_Transaction* Tr = nullptr;
  // The schema cache's transaction comes first; the connection's default transaction is the
  // fallback.
  if (TDA_SchemaCache* C = SchemaCacheOf(Cn)) Tr = C->Transaction();
  if (!Tr) Tr = dynamic_cast<TDA_Transaction*>(Cn->GetDefaultTransaction());
  if (!Tr) return true;
  // The transaction is marked started for the prepare. On exit, one that was not started before is
  // committed unless it is read-only or AllowCheckOAT is nonzero.
  const bool WasStarted = Tr->Started();
  Tr->SetStarted(true);
  auto Commit = OnScopeExit([Tr, WasStarted] {
    if (!WasStarted && Tr->Started() && !Tr->ReadOnly() && Tr->TimeoutProps()->AllowCheckOAT() == 0)
      Tr->Commit();
  });
  // The first ? compares with RDB$FIELD_POSITION, a number, and the second with RDB$RELATION_NAME,
  // a text. So a text type at index 0 means the server lists parameters in an order other than
  // their places in the text.
  static const char Sql[] =
      "/* OldParameterOrder test query */\r\n"
      "SELECT R.RDB$RELATION_NAME,\r\n"
      " (SELECT F.RDB$FIELD_NAME\r\n"
      "  FROM RDB$RELATION_FIELDS F\r\n"
      "  WHERE F.RDB$RELATION_NAME = R.RDB$RELATION_NAME\r\n"
      "    AND F.RDB$FIELD_POSITION = ? ) AS TESTFIELD\r\n"
      "FROM RDB$RELATIONS R\r\n"
      "WHERE R.RDB$RELATION_NAME = ? ";
  XSQLDA* Out = isc_MakeSQLDA(2, Cn->SQLDAVersion());
  XSQLDA* In = isc_MakeSQLDA(2, Cn->SQLDAVersion());
  auto Free = OnScopeExit([Out, In] {
    std::free(Out);
    std::free(In);
  });
  isc_stmt_handle St = 0;
  Cn->AllocateStmtHandle(St);
  // The statement handle is freed on every exit, but only if allocation gave one.
  auto FreeSt = OnScopeExit([Cn, &St] {
    if (St) Cn->DeallocateStmtHandle(St, true);
  });
  TDA_Session* S = Cn->DA_Session();
  TDA_StatusVector Status{};
  ISC_STATUS Rc = S->isc_dsql_prepare(Status.data(), Tr->PtrHandle(), &St, 0, Sql,
                                      static_cast<unsigned short>(Cn->SQLDialect()), Out);
  if (Rc) S->HandleException(Cn, Rc, Status, true);
  Status.fill(0);
  Rc = S->isc_dsql_describe_bind(Status.data(), &St, static_cast<unsigned short>(In->version), In);
  if (Rc) S->HandleException(Cn, Rc, Status, true);
  // The low bit is the nullable flag and is masked away, so 453 becomes 452 (SQL_TEXT) and a
  // nullable text parameter still counts.
  const SmallInt T = static_cast<SmallInt>(isc_GetSQLType(In, 0) & ~1);
  return T == SQL_TEXT;
}

// ---- The alias configuration ---------------------------------------------------------------

String GetIDAPI() {
  // Read-only: looking for the configuration never creates the key. This platform has no
  // configuration of that product, so unless something wrote the value, the answer is empty.
  TRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // A missing key or value gives an empty string, which GetBDEAliasInfo treats as no
  // configuration.
  if (!Reg.OpenKeyReadOnly(u"\\SOFTWARE\\Borland\\Database Engine")) return String();
  if (!Reg.ValueExists(u"CONFIGFILE01")) return String();
  return Reg.ReadString(u"CONFIGFILE01");
}

// Reads one record into Text, each byte becoming one character. A byte 3 ends the record, and the
// two bytes after it are discarded. At the end of the stream it returns true only if bytes were
// gathered, so a last unterminated record is still delivered.
bool XReadln(TStream* Stream, String& Text) {
  Text.clear();
  unsigned char B = 0;
  while (Stream->Read(&B, 1) == 1) {
    if (B == 3) {
      unsigned char Skip[2];
      Stream->Read(Skip, 2);
      return true;
    }
    Text += static_cast<Char>(B);
  }
  return !Text.empty();
}

namespace {
bool HasBytes(const String& Line, std::initializer_list<int> Bytes) {
  String P;
  for (int B : Bytes) P += static_cast<Char>(B);
  return Line.find(P) != String::npos;
}
// A zero character followed by the word's bytes, the way a record's text holds a name.
String Marker(const char* Word) {
  String P(1, Char(0));
  for (const char* C = Word; *C; ++C) P += static_cast<Char>(static_cast<unsigned char>(*C));
  return P;
}
}  // namespace

// Skips records until one holds the DATABASES marker. After that, each record is an alias name,
// followed by that alias's entries up to a record with the two-pair byte pattern; the three-pair
// pattern ends the section. "ALIAS" lists the DB INFO entries of the alias named AliasName. Any
// other TargetType lists each alias whose TYPE matches AliasName, or every alias when AliasName is
// empty.
void ReadBDEAliasInfo(TStream* Stream, const String& TargetType, const String& AliasName,
                      TStrings* List) {
  List->BeginUpdate();
  auto End = OnScopeExit([List] { List->EndUpdate(); });
  List->Clear();
  // Reading starts at offset 2, past the stream's first two bytes.
  Stream->SetPosition(2);
  String Line;
  const String Databases = Marker("DATABASES") + String({Char(0), Char(1), Char(0)});
  const String DbInfo = Marker("DB INFO") + String({Char(0), Char(1), Char(0)});
  const String TypeMark = Marker("TYPE") + String({Char(0), Char(4), Char(0)});
  const String Sep = String({Char(0), Char(4), Char(0)});
  bool InSection = false;
  bool More = XReadln(Stream, Line);
  while (More) {
    if (!InSection) {
      InSection = Line.find(Databases) != String::npos;
      More = XReadln(Stream, Line);
      continue;
    }
    if (HasBytes(Line, {2, 0, 2, 0, 2, 0})) break;
    const String Alias = Trim(Line);
    const bool Wanted = TargetType == u"ALIAS" && SameText(Alias, AliasName);
    bool InInfo = false;
    while ((More = XReadln(Stream, Line))) {
      if (HasBytes(Line, {2, 0, 2, 0})) break;
      if (!InInfo) {
        // Entries before the record that starts with the DB INFO marker are skipped.
        InInfo = Line.rfind(DbInfo, 0) == 0;
        continue;
      }
      if (TargetType == u"ALIAS") {
        if (!Wanted) continue;
        // The separator is three characters long, so the value starts at P + 3. For example, PATH,
        // separator, C:\DATA gives "PATH=C:\DATA". A record without a separator is added with an
        // empty value.
        const auto P = Line.find(Sep);
        if (P != String::npos)
          List->Add(Trim(Line.substr(0, P)) + u"=" + Trim(Line.substr(P + 3)));
        else
          List->Add(Trim(Line) + u"=");
      } else if (Line.find(TypeMark) != String::npos) {
        // Copy counts from 1, so starting at 9 drops the 8-character TYPE marker: zero, four
        // letters and three separator characters.
        const String Type = Trim(Copy(Line, 9, static_cast<Integer>(Line.size())));
        if (AliasName.empty() || SameText(Type, AliasName)) List->Add(Alias);
      }
    }
    // The stream ended inside an alias, so there is no next record to read.
    if (!More) break;
    // The record that closed the alias may also close the section.
    if (HasBytes(Line, {2, 0, 2, 0, 2, 0})) break;
    More = XReadln(Stream, Line);
  }
}

void GetBDEAliasInfo(const String& TargetType, const String& AliasName, TStrings* List) {
  if (!List) return;
  // A null List is left alone. An empty name or a missing file clears List instead of raising.
  const String FileName = Trim(GetIDAPI());
  if (FileName.empty() || !FileExists(FileName)) {
    List->Clear();
    return;
  }
  TFileStream F(FileName, fmOpenRead);
  ReadBDEAliasInfo(&F, TargetType, AliasName, List);
}
