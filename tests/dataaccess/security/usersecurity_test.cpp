// The user-security record, the service manager's name and the CREATE DATABASE statement.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "DA_UserSecurity.h"
#include "clientlib_testutil.h"
#include "ExceptionText.h"
#include "StringPrinting.h"
#include "TestSandbox.h"

using testsupport::MessageOf;

namespace {

// Runs GetUserSec against server "db1" with password "pw" and returns the message text. If Out is
// given, the record goes to the caller, who must free it; otherwise it is freed only after a
// successful call.
String Get(TDA_AlterUserAction A, const String& Name, TDA_Protocol P = cpLocal,
           USER_SEC_DATA* Out = nullptr) {
  USER_SEC_DATA R{};
  const String M =
      MessageOf([&] { GetUserSec(A, P, u"db1", u"", u"", Name, u"pw", u"", u"", u"", u"", R); });
  if (Out)
    *Out = R;
  else if (M == u"(no exception)")
    FreeUserSec(R);
  return M;
}

}  // namespace

TEST(UserSecurity, AccountNamesAreCheckedBeforeAnythingIsMade) {
  // Names are trimmed and compared without regard to case before any record is built. A blank name
  // is refused with the action's own word, while modifying SYSDBA is allowed.
  EXPECT_EQ(Get(uaAddUser, u"  sysdba "), u"Cannot add SYSDBA account");
  EXPECT_EQ(Get(uaAddUser, u"   "), u"Cannot add blank account");
  EXPECT_EQ(Get(uaDeleteUser, u"SysDba"), u"Cannot delete SYSDBA account");
  EXPECT_EQ(Get(uaDeleteUser, u"  "), u"Cannot delete blank account");
  EXPECT_EQ(Get(uaModifyUser, u""), u"Cannot modify blank account");
  EXPECT_EQ(Get(uaModifyUser, u"SYSDBA"), u"(no exception)");
  EXPECT_EQ(Get(uaAddUser, u"adam"), u"(no exception)");
}

TEST(UserSecurity, TheRecordCarriesProtocolFlagsAndDefaults) {
  // With ISC_USER and ISC_PASSWORD unset, the DBA fields can come only from the arguments, which
  // Get leaves empty.
  testsupport::ScopedEnv NoUser("ISC_USER", std::nullopt);
  testsupport::ScopedEnv NoPass("ISC_PASSWORD", std::nullopt);
  USER_SEC_DATA R{};
  ASSERT_EQ(Get(uaAddUser, u"adam", cpLocal, &R), u"(no exception)");
  EXPECT_EQ(R.protocol, sec_protocol_local);
  EXPECT_EQ(R.sec_flags & sec_server_spec, 0);
  EXPECT_EQ(R.sec_flags & (sec_dba_user_name_spec | sec_dba_password_spec), 0);
  EXPECT_STREQ(R.dba_user_name, "");
  EXPECT_STREQ(R.user_name, "adam");
  // Get passes the password "pw", so the password flag is set.
  EXPECT_NE(R.sec_flags & sec_password_spec, 0);
  FreeUserSec(R);
  // FreeUserSec leaves user_name null.
  EXPECT_EQ(R.user_name, nullptr);
  // The name goes as checked, trimmed; without a password there is no password item.
  ASSERT_EQ(MessageOf([&] {
              GetUserSec(uaModifyUser, cpLocal, u"", u"", u"", u" adam ", u"", u"", u"Adam", u"",
                         u"", R);
            }),
            u"(no exception)");
  EXPECT_STREQ(R.user_name, "adam");
  EXPECT_EQ(R.sec_flags & sec_password_spec, 0);
  EXPECT_NE(R.sec_flags & sec_first_name_spec, 0);
  FreeUserSec(R);
  // TCP/IP sets the server flag, which a local call left clear.
  ASSERT_EQ(Get(uaAddUser, u"adam", cpTCP_IP, &R), u"(no exception)");
  EXPECT_EQ(R.protocol, sec_protocol_tcpip);
  EXPECT_NE(R.sec_flags & sec_server_spec, 0);
  FreeUserSec(R);
  // With ISC_USER set to admin and no DBA name passed, the environment supplies the DBA name and
  // its flag.
  testsupport::ScopedEnv User("ISC_USER", "admin");
  ASSERT_EQ(Get(uaAddUser, u"adam", cpTCP_IP, &R), u"(no exception)");
  EXPECT_STREQ(R.dba_user_name, "admin");
  EXPECT_NE(R.sec_flags & sec_dba_user_name_spec, 0);
  FreeUserSec(R);
}

TEST(UserSecurity, ServiceManagerNames) {
  EXPECT_EQ(GetServiceManagerName(u"db1", cpTCP_IP), u"db1:service_mgr");
  EXPECT_EQ(GetServiceManagerName(u"db1", cpNetBEUI), u"\\\\db1\\service_mgr");
  EXPECT_EQ(GetServiceManagerName(u"db1", cpLocal), u"service_mgr");
  // An empty server with cpNovell falls back to localhost.
  EXPECT_EQ(GetServiceManagerName(u"", cpNovell), u"localhost@service_mgr");
}

TEST(UserSecurity, CreateDatabaseStatements) {
  struct Case {
    const char16_t* Db;
    const char16_t* User;
    const char16_t* Pass;
    Integer PageSize;
    const char16_t* CharSet;
    const char16_t* Expected;
  };
  // Page sizes seen here: 4000 gives 4096, 1500 gives 1024, 1536 gives 2048, and 512 or 0 leave
  // the clause out. Quotes in the path and the password are doubled, so "x' PAGE_SIZE 1" stays
  // inside its literal. An empty user leaves out USER but keeps a given PASSWORD.
  const Case Cases[] = {
      {u"/d/a.fdb", u"", u"", 0, u"", u"CREATE DATABASE '/d/a.fdb'"},
      {u"/d/a.fdb", u"SYSDBA", u"pw", 4000, u"UTF8",
       u"CREATE DATABASE '/d/a.fdb' USER 'SYSDBA' PASSWORD 'pw' PAGE_SIZE = 4096 DEFAULT "
       u"CHARACTER SET UTF8"},
      {u"/d/a.fdb", u"", u"", 1500, u"", u"CREATE DATABASE '/d/a.fdb' PAGE_SIZE = 1024"},
      {u"/d/a.fdb", u"", u"", 1536, u"", u"CREATE DATABASE '/d/a.fdb' PAGE_SIZE = 2048"},
      {u"/d/a.fdb", u"", u"", 512, u"", u"CREATE DATABASE '/d/a.fdb'"},
      {u"/d/o'b.fdb", u"", u"x' PAGE_SIZE 1", 0, u"",
       u"CREATE DATABASE '/d/o''b.fdb' PASSWORD 'x'' PAGE_SIZE 1'"},
      {u"'/d/q.fdb'", u"", u"", 0, u"", u"CREATE DATABASE '''/d/q.fdb'''"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(CreateDatabaseStatement(C.Db, C.User, C.Pass, C.PageSize, C.CharSet), C.Expected);
}

TEST(UserSecurity, ACharacterSetIsInTheStatementOrTheStatementIsRefused) {
  // A set with its collation is two identifiers; any other text is refused, never left out of
  // the statement (the database would be made with the server's default set).
  struct Case {
    const char16_t* CharSet;
    const char16_t* Result;  // the clause, or the error
  };
  // Runs of blanks are collapsed to one, and the case of each identifier is kept as written.
  const Case Cases[] = {
      {u"WIN1250", u" DEFAULT CHARACTER SET WIN1250"},
      {u"UTF8 COLLATION UNICODE_CI_AI", u" DEFAULT CHARACTER SET UTF8 COLLATION UNICODE_CI_AI"},
      {u"utf8  collation  unicode_ci_ai", u" DEFAULT CHARACTER SET utf8 COLLATION unicode_ci_ai"},
      {u"UTF-8", u"Invalid character set: UTF-8"},
      {u"WIN1250 PAGE_SIZE 8192", u"Invalid character set: WIN1250 PAGE_SIZE 8192"},
      {u"NONE; DROP", u"Invalid character set: NONE; DROP"},
      {u"UTF8 COLLATION", u"Invalid character set: UTF8 COLLATION"},
      {u"UTF8 COLLATE UNICODE", u"Invalid character set: UTF8 COLLATE UNICODE"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testsupport::U8(C.CharSet));
    String Sql;
    const String Msg = MessageOf<EDA_Error>(
        [&] { Sql = CreateDatabaseStatement(u"/d/a.fdb", u"", u"", 0, C.CharSet); });
    if (Msg == u"(no exception)")
      EXPECT_EQ(Sql, u"CREATE DATABASE '/d/a.fdb'" + String(C.Result));
    else
      EXPECT_EQ(Msg, C.Result);
  }
  // Refused before anything reaches the client library: the session has none.
  TDA_SessionBase* None = nullptr;
  // The session is null, so the character set must be refused before any client library is needed.
  EXPECT_EQ(MessageOf<EDA_Error>([&] {
              CreateDatabase(None, nullptr, u"/d/a.fdb", u"", u"", 0, u"UTF-8", 3);
            }),
            u"Invalid character set: UTF-8");
}

namespace {

// Stand-in service manager calls: the request a service start was given.
RawByteString StartedRequest;

ISC_STATUS StandInAttach(ISC_STATUS* St, unsigned short, const ISC_SCHAR*, isc_svc_handle* H,
                         unsigned short, const ISC_SCHAR*) {
  St[0] = St[1] = 0;
  *H = 7;
  return 0;
}
ISC_STATUS StandInDetach(ISC_STATUS* St, isc_svc_handle* H) {
  St[0] = St[1] = 0;
  *H = 0;
  return 0;
}
ISC_STATUS StandInStart(ISC_STATUS* St, isc_svc_handle*, isc_resv_handle*, unsigned short Len,
                        const ISC_SCHAR* Request) {
  St[0] = St[1] = 0;
  // Keeps exactly Len bytes of the request, including any zero bytes.
  StartedRequest.assign(Request, Len);
  return 0;
}
ISC_STATUS StandInQuery(ISC_STATUS* St, isc_svc_handle*, isc_resv_handle*, unsigned short,
                        const ISC_SCHAR*, unsigned short, const ISC_SCHAR*, unsigned short,
                        ISC_SCHAR* Answer) {
  St[0] = St[1] = 0;
  // The answer starts with isc_info_end, so any query reads as having no items.
  Answer[0] = isc_info_end;
  return 0;
}

// The items of a user-service request after its action byte: tag -> text.
std::map<int, std::string> RequestItems(const RawByteString& R) {
  std::map<int, std::string> Items;
  for (size_t I = 1; I + 3 <= R.size();) {
    const int Tag = static_cast<unsigned char>(R[I]);
    const size_t Len = static_cast<unsigned char>(R[I + 1]) |
                       (static_cast<size_t>(static_cast<unsigned char>(R[I + 2])) << 8);
    Items[Tag] = R.substr(I + 3, Len);
    I += 3 + Len;
  }
  return Items;
}

}  // namespace

// A change of the names alone sends the group as it sends the names, so an empty group clears
// the account's old one rather than keeping it.
TEST(UserSecurity, ANamesOnlyChangeSendsTheGroupEvenWhenEmpty) {
  TDA_ClientLib Lib(nullptr);
  Lib.SetFilename(FakeClientPath());
  Lib.Open();
  Lib.isc_service_attach = StandInAttach;
  Lib.isc_service_detach = StandInDetach;
  Lib.isc_service_start = StandInStart;
  Lib.isc_service_query = StandInQuery;
  TDA_SessionBase S(nullptr);
  S.SetClientLib(&Lib);
  for (const char16_t* Group : {u"", u"ADMINS"}) {
    SCOPED_TRACE(Group[0] ? "a group" : "no group");
    StartedRequest.clear();
    AlterUser(&S, nullptr, uaModifyUser, cpLocal, u"", u"SYSDBA", u"pw", u"adam", u"", Group,
              u"Adam", u"", u"");
    ASSERT_FALSE(StartedRequest.empty());
    EXPECT_EQ(static_cast<unsigned char>(StartedRequest[0]), isc_action_svc_modify_user);
    const auto Items = RequestItems(StartedRequest);
    ASSERT_TRUE(Items.count(isc_spb_sec_groupname));
    // The group is sent as UTF-8, and an empty group as an item with empty text.
    EXPECT_EQ(Items.at(isc_spb_sec_groupname), StringToUtf8(Group));
    EXPECT_EQ(Items.at(isc_spb_sec_firstname), "Adam");
    // The empty last name is sent as an empty item too.
    EXPECT_EQ(Items.at(isc_spb_sec_lastname), "");
  }
  // Unhooks the stack library before both objects go out of scope.
  S.SetClientLib(nullptr);
}
