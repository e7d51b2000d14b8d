// What the server reports after an attach, the settings derived from it (descriptor version,
// dialect, character set and code page), and the database's default character set.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CodePages.h"
#include "DA_Connection.h"
#include "DA_Header.h"
#include "DA_Utils.h"
#include "SysUtils.h"

namespace {

// The information items SysUpdateCharacteristics requests; they are copied to the front of a
// zeroed 256-byte buffer, and its switch reads back the clusters the server returns for them.
constexpr char CharacteristicItems[] = {21, 13,  4,  11, 34, 52, 33, 32, 14,
                                        12, 103, 31, 61, 62, 63, 64, 78, 1};

String Utf8Text(const char* P, Integer Len) {
  return Utf8ToString(std::string(P, static_cast<std::size_t>(Len)));
}

// A counted string (length byte, bytes) at P within End; empty when it would run past End.
String Counted(const char*& P, const char* End) {
  if (P >= End) return String();
  const Integer Len = static_cast<Byte>(*P++);
  if (P + Len > End) {
    P = End;
    return String();
  }
  String S = Utf8Text(P, Len);
  P += Len;
  return S;
}

bool IsDigit(Char C) { return C >= u'0' && C <= u'9'; }

}  // namespace

// Splits dbFBVersion into platform (text before the first '-'), build type (the non-digits after
// it), up to four dot-separated numbers, and build info (the rest, without leading spaces). For
// example, "WI-V2.5.9.27139 Extra" gives "WI", "V", 2, 5, release 9, build 27139, and "Extra".
void ParseFBVersion(TDA_ConnectCharacteristics& C) {
  C.dbPlatform.clear();
  C.dbBuildType.clear();
  C.dbBuildInfo.clear();
  C.dbServer_Major_Version = C.dbServer_Minor_Version = C.dbServer_Release = C.dbServer_Build = 0;
  const String& V = C.dbFBVersion;
  std::size_t I = 0;
  const std::size_t N = V.size();
  while (I < N && V[I] != u'-') C.dbPlatform += V[I++];
  // Skips the dash. With no dash, the platform takes the whole text and every other field stays
  // empty or 0.
  if (I < N) ++I;
  while (I < N && !IsDigit(V[I])) C.dbBuildType += V[I++];
  auto Digits = [&](Integer& Target) {
    String D;
    while (I < N && IsDigit(V[I])) D += V[I++];
    // A run with no digits leaves the target at the 0 set above.
    if (!D.empty()) Target = StrToIntDef(D, 0);
  };
  Digits(C.dbServer_Major_Version);
  if (I < N && V[I] == u'.') {
    ++I;
    Digits(C.dbServer_Minor_Version);
  }
  if (I < N && V[I] == u'.') {
    ++I;
    Digits(C.dbServer_Release);
  }
  if (I < N && V[I] == u'.') {
    ++I;
    Digits(C.dbServer_Build);
  } else {
    // With only three numbers, the third is the build: "V3.0.10" gives release 0 and build 10.
    C.dbServer_Build = C.dbServer_Release;
    C.dbServer_Release = 0;
  }
  while (I < N && V[I] == u' ') ++I;
  C.dbBuildInfo = V.substr(I);
}

// Returns 1 whenever a dbFBVersion was reported. Otherwise it reads the number between the first
// 'V' and the next '.' of dbVersion: "XX-V6.0" gives 1, "XX-V7.1" gives 2, and a missing 'V', a
// missing dot or a non-number (-1) gives 1.
SmallInt SQLDAVersionFromVersion(const TDA_ConnectCharacteristics& C) {
  if (!C.dbFBVersion.empty()) return 1;
  String V = C.dbVersion;
  const std::size_t P = V.find(u'V');
  if (P == String::npos) return 1;
  V = V.substr(P + 1);
  const std::size_t Dot = V.find(u'.');
  if (Dot == String::npos) return 1;
  const Integer Major = StrToIntDef(V.substr(0, Dot), -1);
  return Major >= 7 ? 2 : 1;
}

// ItemsHigh and ResultHigh are the highest indices, so the buffer lengths passed are one more. A
// failure raises through the session.
void TDA_Connection::API_Database_Info(const char* Items, Integer ItemsHigh, Integer ResultHigh,
                                       char* Result) {
  CheckSession(true);
  TDA_StatusVector Status{};
  const ISC_STATUS Code =
      FDA_Session->isc_database_info(Status.data(), &FdbHandle, static_cast<short>(ItemsHigh + 1),
                                     Items, static_cast<short>(ResultHigh + 1), Result);
  if (Code != 0) FDA_Session->HandleException(this, Code, Status, true);
}

void TDA_Connection::GetCharacteristics(TDA_ConnectCharacteristics& Value) {
  if (!Connected()) throw EDA_ConnectionError(this, SDA_CannotGetCharacteristics);
  // The cache is filled once and refilled only after FCharacteristicsValid is cleared, which
  // SysAfterConnect does on each connect.
  if (!FCharacteristicsValid) SysUpdateCharacteristics();
  Value = FCharacteristics;
}

void TDA_Connection::SysUpdateCharacteristics() {
  CheckSession(true);
  std::vector<char> Items(256, 0), Result(4096, 0);
  std::memcpy(Items.data(), CharacteristicItems, sizeof(CharacteristicItems));
  TDA_ConnectCharacteristics& C = FCharacteristics;
  // These fields are reset because they are set only when the server returns their item; the other
  // fields keep their earlier values when an item is absent.
  C.dbSQLDialect = 0;
  C.dbReadOnly = false;
  C.dbSizeInPages = 0;
  C.dbEUA_Active = false;
  API_Database_Info(Items.data(), 255, 4095, Result.data());
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(GetFullIdentName(this, false) +
                                     u".SysUpdateCharacteristics()\r\n  dbHandle=" +
                                     IntToStr(static_cast<Int64>(FdbHandle)));
  // Cleared so that a server that does not report this item leaves it empty, which
  // SQLDAVersionFromVersion and GetAttachedCharID test.
  C.dbFBVersionPrefix = 0;
  C.dbFBVersion.clear();
  const char* P = Result.data();
  const char* End = Result.data() + Result.size();
  bool Truncated = false;
  // Each cluster is an item byte, a two-byte length and that many value bytes. The walk stops at
  // the end marker, at the truncation marker, or at a cluster that would run past the buffer.
  while (P < End) {
    const Byte Item = static_cast<Byte>(*P);
    if (Item == isc_info_end) break;
    if (Item == isc_info_truncated) {
      Truncated = true;
      break;
    }
    // The item byte and the two length bytes must fit before the length is read.
    if (P + 3 > End) break;
    const Integer Len = static_cast<Integer>(FDA_Session->isc_vax_integer(P + 1, 2));
    const char* V = P + 3;
    const char* VEnd = V + Len;
    if (Len < 0 || VEnd > End) break;
    // Reads the whole value as one integer of Len bytes through the client library.
    auto Num = [&]() { return FDA_Session->isc_vax_integer(V, static_cast<short>(Len)); };
    switch (Item) {
      case 14: C.dbPage_Size = static_cast<Word>(Num()); break;
      case 21: C.dbAllocation = static_cast<Cardinal>(Num()); break;
      case 31: C.dbSweep_Interval = static_cast<Cardinal>(Num()); break;
      case 32: C.dbODS_Version = static_cast<Word>(Num()); break;
      case 33: C.dbODS_Minor_Version = static_cast<Word>(Num()); break;
      case 34: C.dbNo_Reserve = static_cast<Byte>(Num()); break;
      case 52: C.dbForced_Writes = static_cast<Byte>(Num()); break;
      case 61: C.dbPage_Buffers = static_cast<Cardinal>(Num()); break;
      case 62: C.dbSQLDialect = static_cast<Cardinal>(Num()); break;
      case 63: C.dbReadOnly = Num() != 0; break;
      case 64: C.dbSizeInPages = static_cast<Cardinal>(Num()); break;
      case 78: C.dbEUA_Active = Num() != 0; break;
      // A prefix byte, then two counted strings: the file first, then the site.
      case 4: {
        const char* Q = V;
        if (Len > 0) C.dbFilePrefix = static_cast<Byte>(*Q++);
        C.dbFile = Counted(Q, VEnd);
        C.dbSite = Counted(Q, VEnd);
        break;
      }
      case 11:
        if (Len > 0) C.dbImplementationPrefix = static_cast<Byte>(V[0]);
        if (Len > 1) C.dbImplementation = static_cast<Byte>(V[1]);
        if (Len > 2) C.dbClass = static_cast<Byte>(V[2]);
        break;
      case 12: {
        const char* Q = V;
        if (Len > 0) C.dbVersionPrefix = static_cast<Byte>(*Q++);
        C.dbVersion = Counted(Q, VEnd);
        break;
      }
      case 13:
        if (Len > 0) C.dbLevelPrefix = static_cast<Byte>(V[0]);
        if (Len > 1) C.dbBase_Level = static_cast<Byte>(V[1]);
        break;
      case 103: {
        const char* Q = V;
        if (Len > 0) C.dbFBVersionPrefix = static_cast<Byte>(*Q++);
        C.dbFBVersion = Counted(Q, VEnd);
        // The split fields are refreshed only when this item is present, because ParseFBVersion is
        // called only here.
        ParseFBVersion(C);
        break;
      }
      default: break;
    }
    // Moves to the next cluster using the length it announced, whatever the case did with its
    // value.
    P = VEnd;
  }
  // The fields read before the truncation stay filled, but FCharacteristicsValid stays false, so
  // the next GetCharacteristics asks again.
  if (Truncated) throw EDA_ConnectionError(this, SDA_InfoTruncated);
  FCharacteristicsValid = true;
}

// Returns -1 when not connected, or when the reply lacks the requested item or ends early.
Integer TDA_Connection::GetAttachedCharID() {
  CheckSession(true);
  if (!Connected()) return -1;
  TDA_ConnectCharacteristics C;
  GetCharacteristics(C);
  // The item asked for depends on whether a dbFBVersion was reported; the loop below matches the
  // reply against this same value.
  const char Item = C.dbFBVersion.empty() ? 70 : 101;
  const char Items[2] = {Item, isc_info_end};
  std::vector<char> Result(8192, 0);
  API_Database_Info(Items, 1, 8191, Result.data());
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(GetFullIdentName(this, false) +
                                     u".GetAttachedCharID()\r\n  dbHandle=" +
                                     IntToStr(static_cast<Int64>(FdbHandle)));
  const char* P = Result.data();
  const char* End = P + Result.size();
  while (P + 3 <= End && static_cast<Byte>(*P) != isc_info_end &&
         static_cast<Byte>(*P) != isc_info_truncated) {
    const Integer Len = static_cast<Integer>(FDA_Session->isc_vax_integer(P + 1, 2));
    if (Len < 0 || P + 3 + Len > End) break;
    if (*P == Item)
      return static_cast<Integer>(FDA_Session->isc_vax_integer(P + 3, static_cast<short>(Len)));
    P += 3 + Len;
  }
  return -1;
}

// Looks in the client's own table first. The result is -1 when the set is unknown there and there
// is no connection or schema cache.
Integer TDA_Connection::SchemaCharIDFromCharSet(const String& Name) {
  const Byte Id = GetCharIDFromCharSet(Name);
  if (Id != DA_CHARSET_UNKNOWN) return Id;
  // A set the client's table does not know: the schema cache asks the server.
  return Connected() && SchemaCache() ? SchemaCache()->GetCharIDFromCharSet(Name) : -1;
}

String TDA_Connection::SchemaCharSetFromCharID(Integer CharID) {
  // A negative id (no character set) gives an empty name.
  if (CharID < 0) return String();
  const String Name = GetCharSetFromCharID(static_cast<Word>(CharID));
  if (!Name.empty() || !Connected() || !SchemaCache()) return Name;
  return SchemaCache()->GetCharSetFromCharID(CharID);
}

// Queried at most once per attach, because the result is kept in FDefaultCharSet. When not
// connected it returns empty and leaves that cache alone.
void TDA_Connection::GetDefaultCharSet(String& Value) {
  if (!Connected()) {
    Value.clear();
    return;
  }
  if (FDefaultCharSet.empty()) FDefaultCharSet = ::GetDefaultCharSet(this);
  Value = FDefaultCharSet;
}

void TDA_Connection::SettleCharacterSet() {
  // The character set is taken in order of precedence: the CHARACTER SET parameter, then DEFAULT
  // CHARSET, then the database's own default. Each later source is used only while FCharID is
  // still -1.
  String Name = UpperCase(FParams->Values(u"CHARACTER SET"));
  if (Name.empty()) Name = UpperCase(FParams->Values(u"DEFAULT CHARSET"));
  if (FCharID == -1 && !Name.empty())
    FCharID = static_cast<SmallInt>(SchemaCharIDFromCharSet(Name));
  // The name is looked up in the client's table and then in the database's own list of
  // character sets; a second search of the cached copy of that list would find nothing more.
  FDefaultCharSet.clear();
  String Default;
  GetDefaultCharSet(Default);
  if (FCharID == -1 && !Default.empty())
    FCharID = static_cast<SmallInt>(SchemaCharIDFromCharSet(Default));
  // With no character-set id, the system ANSI code page is used.
  FCodePage = static_cast<Cardinal>(
      FCharID < 0 ? SystemAnsiCodePage() : GetCodepageFromCharID(static_cast<Word>(FCharID)));
}

void TDA_Connection::SetConnectedCharSet(const String& Name) {
  FConnectedCharSet = UpperCase(Name);
  // An empty name means no character set: id -1 and the system ANSI code page.
  FCharID = FConnectedCharSet.empty()
                ? SmallInt(-1)
                : static_cast<SmallInt>(SchemaCharIDFromCharSet(FConnectedCharSet));
  FCodePage = static_cast<Cardinal>(
      FCharID < 0 ? SystemAnsiCodePage() : GetCodepageFromCharID(static_cast<Word>(FCharID)));
}

// ---- The database's default character set ----------------------------------------------------

void CommitOwnTransaction(TDA_Connection* Cn, isc_tr_handle& Tr) {
  TDA_Session* S = Cn->DA_Session();
  TDA_StatusVector Status{};
  const ISC_STATUS Code = S->isc_commit_transaction(Status.data(), &Tr);
  // A successful commit leaves the handle for the library to clear.
  if (Code == 0) return;
  // A commit the server refused leaves the transaction open: it is rolled back, so that no
  // server transaction is left behind, and the refusal is what the caller hears of.
  if (Tr) {
    TDA_StatusVector Ignored{};
    S->isc_rollback_transaction(Ignored.data(), &Tr);
    // The handle is zeroed even if the rollback failed, so it is not used again.
    Tr = 0;
  }
  S->HandleException(Cn, Code, Status, true);
}

// Reads the database default with a one-row select in a read-only transaction of its own. The
// result is empty when there is no connection or when the value is NULL.
String GetDefaultCharSet(TDA_Connection* Cn) {
  if (!Cn || !Cn->Connected()) return String();
  TDA_Session* S = Cn->DA_Session();
  // A one-variable output descriptor, freed with std::free on every exit path.
  XSQLDA* Out = isc_MakeSQLDA(1, SQLDA_VERSION1);
  auto FreeOut = OnScopeExit([Out] { std::free(Out); });
  // 128 bytes of text plus spare zeros, so strnlen below always stops inside the buffer.
  char Data[130] = {};
  ISC_SHORT Ind = 0;
  XSQLVAR& V = Out->sqlvar[0];
  // The +1 asks for a null indicator, which is written to Ind through sqlind.
  V.sqltype = SQL_TEXT + 1;
  V.sqllen = 128;
  V.sqldata = Data;
  V.sqlind = &Ind;
  std::strncpy(V.aliasname, "CHARSET", sizeof(V.aliasname));
  V.aliasname_length = 7;

  static const char TPB[] = {isc_tpb_version3, isc_tpb_read};
  struct {
    isc_db_handle* Db;
    ISC_LONG Len;
    const char* Tpb;
  } Teb{Cn->pdbHandle(), static_cast<ISC_LONG>(sizeof(TPB)), TPB};
  TDA_StatusVector Status{};
  isc_tr_handle Tr = 0;
  if (TDA_SessionBase::ClientMonitorHooksIn())
    TDA_SessionBase::OutputToMonitor(u"Start Transaction for GetDefaultCharSet()");
  ISC_STATUS Code = S->isc_start_multiple(Status.data(), &Tr, 1, &Teb);
  // A failed start raises before the commit guard exists, so no commit is attempted.
  if (Code != 0) S->HandleException(Cn, Code, Status, true);
  {
    // A refused commit raises on the normal path, as every failure here does.
    auto Commit = OnScopeExitReporting(Cn, [&] {
      if (TDA_SessionBase::ClientMonitorHooksIn())
        TDA_SessionBase::OutputToMonitor(u"Commit Transaction for GetDefaultCharSet()");
      CommitOwnTransaction(Cn, Tr);
    });
    static const char SQL[] = "SELECT D.RDB$CHARACTER_SET_NAME FROM RDB$DATABASE D";
    // The status vector is reused, so it is cleared before the next call.
    Status.fill(0);
    Code = S->isc_dsql_exec_immed2(Status.data(), Cn->pdbHandle(), &Tr,
                                   static_cast<unsigned short>(sizeof(SQL) - 1), SQL,
                                   SQL_DIALECT_V6, nullptr, Out);
    if (Code != 0) S->HandleException(Cn, Code, Status, true);
  }
  Cn->TouchKeepAlive();
  // A negative indicator means NULL.
  if (Ind < 0) return String();
  std::size_t Len = strnlen(Data, 128);
  // The column is fixed-width text, so Trim drops its padding.
  return Trim(Utf8ToString(std::string(Data, Len)));
}

// ---- Automatic creation ----------------------------------------------------------------------

void TDA_Connection::DoCreateDatabase(const String& aDatabase, const String& aUsername,
                                      const String& aPassword) {
  // A custom handler replaces the built-in creation entirely, and no session check is made first.
  if (FOnCustomCreateDatabase) {
    FOnCustomCreateDatabase(this, aDatabase, aUsername, aPassword);
    return;
  }
  // The CREATE DATABASE statement: every value goes in as a quoted literal, so a name or
  // password cannot change what the statement does. It leaves no attachment: the connection
  // attaches normally next.
  CheckSession(true);
  ::CreateDatabase(FDA_Session, this, aDatabase, aUsername, aPassword, PageSize(), GetPrm(9),
                   SQLDialect());
}
