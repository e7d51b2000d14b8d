#include "DA_UserSecurity.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "DA_Parse.h"
#include "DA_SecurityConsts.h"
#include "DA_Utils.h"
#include "Guards.h"
#include "SysUtils.h"

namespace {

char* Copy(const String& S) {
  const RawByteString B = StringToUtf8(S);
  char* P = static_cast<char*>(std::malloc(B.size() + 1));
  if (!P) throw EOutOfMemory(u"Out of memory");
  std::memcpy(P, B.c_str(), B.size() + 1);
  return P;
}

int ProtocolCode(TDA_Protocol P) {
  switch (P) {
    case cpLocal: return sec_protocol_local;
    case cpNetBEUI: return sec_protocol_netbeui;
    case cpTCP_IP: return sec_protocol_tcpip;
    case cpNovell: return sec_protocol_spx;
  }
  return sec_protocol_local;
}

String OrEnv(const String& Value, const Char* Name) {
  return Value.empty() ? GetEnvVariable(Name) : Value;
}

// Attaches to the server's service manager with the administrator's credentials (or ISC_USER
// and ISC_PASSWORD); a failure raises.
isc_svc_handle AttachServiceManager(TDA_SessionBase* S, const String& Server,
                                    TDA_Protocol aProtocol, const String& DBAUser,
                                    const String& DBAPass) {
  const RawByteString Name = StringToUtf8(GetServiceManagerName(Server, aProtocol));
  const RawByteString User = StringToUtf8(OrEnv(DBAUser, u"ISC_USER"));
  const RawByteString Pass = StringToUtf8(OrEnv(DBAPass, u"ISC_PASSWORD"));
  if (User.size() > 255 || Pass.size() > 255)
    throw EDA_Error(u"Invalid SPB: Contents over 255 characters");
  RawByteString Spb;
  Spb += static_cast<char>(isc_spb_version);
  Spb += static_cast<char>(isc_spb_current_version);
  Spb += static_cast<char>(isc_spb_user_name);
  Spb += static_cast<char>(User.size());
  Spb += User;
  Spb += static_cast<char>(isc_spb_password);
  Spb += static_cast<char>(Pass.size());
  Spb += Pass;
  TDA_StatusVector Status{};
  isc_svc_handle H = 0;
  ISC_STATUS Code =
      S->isc_service_attach(Status.data(), static_cast<unsigned short>(Name.size()), Name.c_str(),
                            &H, static_cast<unsigned short>(Spb.size()), Spb.data());
  std::fill(Spb.begin(), Spb.end(), '\0');
  if (Code != 0) S->HandleException(S, Code, Status, true);
  return H;
}

// A change of an account's names alone. The client's user call always sets a password (the
// empty one when none is given, which locks the account out), so the change goes through the
// service manager, which leaves out what it is not sent.
void ModifyUserNames(TDA_SessionBase* S, TObject* Sender, TDA_Protocol aProtocol,
                     const String& AServer, const String& ADBAUser, const String& ADBAPass,
                     const String& AUserName, const String& AGroupName, const String& AFirstName,
                     const String& AMiddleName, const String& ALastName) {
  isc_svc_handle H = AttachServiceManager(S, AServer, aProtocol, ADBAUser, ADBAPass);
  auto Detach = OnScopeExit([&] {
    TDA_StatusVector St{};
    S->isc_service_detach(St.data(), &H);
  });
  RawByteString Request(1, static_cast<char>(isc_action_svc_modify_user));
  auto Add = [&Request](char Tag, const String& Value) {
    const RawByteString B = StringToUtf8(Value);
    if (B.size() > 255) throw EDA_Error(u"Invalid SPB: Contents over 255 characters");
    Request += Tag;
    Request += static_cast<char>(B.size());
    Request += '\0';
    Request += B;
  };
  // The group goes like the names, empty too: an empty group clears the account's old one.
  Add(isc_spb_sec_username, AUserName);
  Add(isc_spb_sec_groupname, AGroupName);
  Add(isc_spb_sec_firstname, AFirstName);
  Add(isc_spb_sec_middlename, AMiddleName);
  Add(isc_spb_sec_lastname, ALastName);
  TDA_StatusVector Status{};
  ISC_STATUS Code = S->isc_service_start(Status.data(), &H, nullptr,
                                         static_cast<unsigned short>(Request.size()), Request.data());
  if (Code != 0) S->HandleException(Sender ? Sender : S, Code, Status, true);
  // The service carries the change out on its own; reading its output to the end waits for it
  // and brings its failure back.
  const char Ask[] = {isc_info_svc_line};
  for (Integer Round = 0; Round < 1000; ++Round) {
    char Answer[1024] = {};
    Status.fill(0);
    Code = S->isc_service_query(Status.data(), &H, nullptr, 0, nullptr, sizeof Ask, Ask,
                                sizeof Answer, Answer);
    if (Code != 0) S->HandleException(Sender ? Sender : S, Code, Status, true);
    if (Answer[0] != isc_info_svc_line || S->isc_vax_integer(Answer + 1, 2) == 0) break;
  }
}

}  // namespace

void GetUserSec(TDA_AlterUserAction Action, TDA_Protocol aProtocol, const String& aServer,
                const String& aDBAUser, const String& aDBAPass, const String& aUserName,
                const String& aUserPass, const String& aGroupName, const String& aFirstName,
                const String& aMiddleName, const String& aLastName, USER_SEC_DATA& Record) {
  const String Name = Trim(aUserName);
  const bool Sysdba = UpperCase(Name) == u"SYSDBA";
  switch (Action) {
    case uaAddUser:
      if (Name.empty()) throw EDA_Error(SDA_CannotAddBlank);
      if (Sysdba) throw EDA_Error(SDA_CannotAddSysdba);
      break;
    case uaDeleteUser:
      if (Name.empty()) throw EDA_Error(SDA_CannotDeleteBlank);
      if (Sysdba) throw EDA_Error(SDA_CannotDeleteSysdba);
      break;
    case uaModifyUser:
      if (Name.empty()) throw EDA_Error(SDA_CannotModifyBlank);
      break;
  }
  Record = USER_SEC_DATA{};
  Record.protocol = ProtocolCode(aProtocol);
  auto Guard = OnScopeExit([&] { FreeUserSec(Record); });
  Record.server = Copy(aServer);
  if (aProtocol != cpLocal) Record.sec_flags |= sec_server_spec;
  // The name as checked: a blank-led account could neither log in nor be deleted by its name.
  Record.user_name = Copy(Name);
  // The password item only with a password: an empty one would replace the account's password
  // when only its names change. The client takes a password it is given a pointer to, so
  // there is none without one.
  if (!aUserPass.empty()) {
    Record.password = Copy(aUserPass);
    Record.sec_flags |= sec_password_spec;
  }
  Record.group_name = Copy(aGroupName);
  Record.sec_flags |= sec_group_name_spec;
  Record.first_name = Copy(aFirstName);
  Record.sec_flags |= sec_first_name_spec;
  Record.middle_name = Copy(aMiddleName);
  Record.sec_flags |= sec_middle_name_spec;
  Record.last_name = Copy(aLastName);
  Record.sec_flags |= sec_last_name_spec;
  const String DbaUser = OrEnv(aDBAUser, u"ISC_USER"), DbaPass = OrEnv(aDBAPass, u"ISC_PASSWORD");
  Record.dba_user_name = Copy(DbaUser);
  if (!DbaUser.empty()) Record.sec_flags |= sec_dba_user_name_spec;
  Record.dba_password = Copy(DbaPass);
  if (!DbaPass.empty()) Record.sec_flags |= sec_dba_password_spec;
  Guard.Dismiss();
}

void FreeUserSec(USER_SEC_DATA& Record) {
  for (char** P :
       {&Record.server, &Record.user_name, &Record.password, &Record.group_name, &Record.first_name,
        &Record.middle_name, &Record.last_name, &Record.dba_user_name, &Record.dba_password}) {
    // A password's bytes do not stay in freed memory.
    if (*P) std::memset(*P, 0, std::strlen(*P));
    std::free(*P);
    *P = nullptr;
  }
}

void AlterUser(TDA_SessionBase* S, TObject* Sender, TDA_AlterUserAction Action,
               TDA_Protocol aProtocol, const String& AServer, const String& ADBAUser,
               const String& ADBAPass, const String& AUserName, const String& AUserPass,
               const String& AGroupName, const String& AFirstName, const String& AMiddleName,
               const String& ALastName) {
  USER_SEC_DATA Record{};
  GetUserSec(Action, aProtocol, AServer, ADBAUser, ADBAPass, AUserName, AUserPass, AGroupName,
             AFirstName, AMiddleName, ALastName, Record);
  if (Action == uaModifyUser && AUserPass.empty()) {
    FreeUserSec(Record);
    ModifyUserNames(S, Sender, aProtocol, AServer, ADBAUser, ADBAPass, Trim(AUserName), AGroupName,
                    AFirstName, AMiddleName, ALastName);
    return;
  }
  auto Free = OnScopeExit([&] { FreeUserSec(Record); });
  TDA_StatusVector Status{};
  ISC_STATUS Code = 0;
  switch (Action) {
    case uaAddUser: Code = S->isc_add_user(Status.data(), &Record); break;
    case uaDeleteUser: Code = S->isc_delete_user(Status.data(), &Record); break;
    case uaModifyUser: Code = S->isc_modify_user(Status.data(), &Record); break;
    default: return;
  }
  if (Code != 0) S->HandleException(Sender ? Sender : S, Code, Status, true);
}

String GetServiceManagerName(const String& Server, TDA_Protocol aProtocol) {
  const String Host = Server.empty() ? String(u"localhost") : Server;
  switch (aProtocol) {
    case cpNetBEUI: return u"\\\\" + Host + u"\\service_mgr";
    case cpTCP_IP: return Host + u":service_mgr";
    case cpNovell: return Host + u"@service_mgr";
    case cpLocal: break;
  }
  return u"service_mgr";
}

String GetISC4Path(TDA_SessionBase* S, const String& Server, TDA_Protocol aProtocol,
                   const String& DBAUser, const String& DBAPass) {
  isc_svc_handle H = AttachServiceManager(S, Server, aProtocol, DBAUser, DBAPass);
  TDA_StatusVector Status{};
  ISC_STATUS Code = 0;
  auto Detach = OnScopeExit([&] {
    TDA_StatusVector St{};
    S->isc_service_detach(St.data(), &H);
  });
  const char Send[] = {isc_info_svc_timeout, 60, 0, 0, 0};
  const char Request[] = {isc_info_svc_user_dbpath};
  char Answer[1536] = {};
  Status.fill(0);
  Code = S->isc_service_query(Status.data(), &H, nullptr, sizeof Send, Send, sizeof Request,
                              Request, sizeof Answer, Answer);
  if (Code != 0) S->HandleException(S, Code, Status, true);
  String Path;
  const Integer Len = Answer[0] == isc_info_svc_user_dbpath ? S->isc_vax_integer(Answer + 1, 2) : 0;
  if (Len > 0 && Len <= static_cast<Integer>(sizeof Answer) - 3)
    Path = Utf8ToString(RawByteString(Answer + 3, static_cast<std::size_t>(Len)));
  // The detach runs before the return: its error is the caller's, and a value made in a return
  // statement would be lost (not freed) when a guard raises after it.
  Detach.Run();
  return Path;
}

namespace {

// The words of a character-set text, split at blanks.
std::vector<String> Words(const String& Text) {
  std::vector<String> R;
  String W;
  for (const Char C : Text + u" ") {
    if (C > u' ') {
      W += C;
    } else if (!W.empty()) {
      R.push_back(W);
      W.clear();
    }
  }
  return R;
}

// The DEFAULT CHARACTER SET clause's words: a set's name, or a set and its collation
// ("UTF8 COLLATION UNICODE_CI_AI"), each name an identifier. Any other text raises: leaving it
// out would create the database with the server's default set, and sending it as written would
// let the text change what the statement does.
String CharSetClause(const String& CharSet) {
  const std::vector<String> W = Words(CharSet);
  if (W.size() == 1 && IsValidIdent(W[0])) return W[0];
  if (W.size() == 3 && IsValidIdent(W[0]) && SameText(W[1], u"COLLATION") && IsValidIdent(W[2]))
    return W[0] + u" COLLATION " + W[2];
  throw EDA_Error(String(SDA_InvalidCharacterSet) + CharSet);
}

}  // namespace

String CreateDatabaseStatement(const String& Database, const String& Username,
                               const String& Password, Integer PageSize, const String& CharSet) {
  String SQL = u"CREATE DATABASE " + cvLitCriteria(Database, u'\'');
  if (!Username.empty()) SQL += u" USER " + cvLitCriteria(Username, u'\'');
  if (!Password.empty()) SQL += u" PASSWORD " + cvLitCriteria(Password, u'\'');
  const Integer Size = static_cast<Word>(PageSize);
  if (Size >= 1024) SQL += u" PAGE_SIZE = " + IntToStr((Size + 512) / 1024 * 1024);
  if (!Trim(CharSet).empty()) SQL += u" DEFAULT CHARACTER SET " + CharSetClause(CharSet);
  return SQL;
}

void CreateDatabase(TDA_SessionBase* S, TObject* Sender, const String& Database,
                    const String& Username, const String& Password, Integer PageSize,
                    const String& CharSet, Integer SQLDialect) {
  const String SQL = CreateDatabaseStatement(Database, Username, Password, PageSize, CharSet);
  const std::vector<String> SetWords = Words(CharSet);
  const Byte Id = SetWords.empty() ? DA_CHARSET_UNKNOWN : GetCharIDFromCharSet(SetWords[0]);
  const RawByteString Bytes = Id == DA_CHARSET_UNKNOWN ? StringToUtf8(SQL) : zozEncodeA(Id, SQL);
  TDA_StatusVector Status{};
  isc_db_handle Db = 0;
  isc_tr_handle Tr = 0;
  ISC_STATUS Code = S->isc_dsql_execute_immediate(Status.data(), &Db, &Tr, 0, Bytes.c_str(),
                                                  static_cast<unsigned short>(SQLDialect), nullptr);
  if (Code != 0) S->HandleException(Sender ? Sender : S, Code, Status, true);
  if (Db) {
    Status.fill(0);
    Code = S->isc_detach_database(Status.data(), &Db);
    if (Code != 0) S->HandleException(Sender ? Sender : S, Code, Status, true);
  }
}
