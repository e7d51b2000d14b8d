// The connection against a stand-in server: parameters, the parameter block bytes, where the
// attach takes its values from, the character-set re-attach, characteristics, events, the
// keep-alive, the statement-handle cache, the handle swap, deferred connects, login, saved
// passwords and login memory, and the database component.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CodePages.h"
#include "ComponentStreamBytes.h"
#include "ComponentStreams.h"
#include "DA_Database.h"
#include "DA_Utils.h"
#include "DA_UtilsJumble.h"
#include "ExceptionText.h"
#include "Registry.h"
#include "connection_testutil.h"
#include "session_handler_testutil.h"

using testsupport::MessageOf;
using testsupport::ScopedEnv;

namespace {

std::vector<int> Item(int Code, const std::string& Text) {
  std::vector<int> R{Code, static_cast<int>(Text.size())};
  for (char C : Text) R.push_back(static_cast<unsigned char>(C));
  return R;
}
std::vector<int> Join(std::initializer_list<std::vector<int>> Parts) {
  std::vector<int> R;
  for (const auto& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

// Records the events a connection link sees.
class TRecordingLink : public TDA_Component, public IDA_ConnectionLinkClient {
public:
  TRecordingLink(TComponent* AOwner, std::vector<std::string>* Log)
      : TDA_Component(AOwner), FLog(Log) {}
  void ProcessEvent(TDA_ConnectionEventType E) override {
    FLog->push_back("link " + std::to_string(E));
  }
  void SetDA_Connection(TDA_Connection*) override {}

private:
  std::vector<std::string>* FLog;
};

// A transaction as the connection sees it.
class TFakeTransaction : public TDA_Component, public IDA_ConnectionTransaction {
public:
  using TDA_Component::TDA_Component;
  int Closes = 0;
  bool Lost = false;
  TDA_Connection* Connection = nullptr;
  std::vector<String> Executed;
  void Close() override { ++Closes; }
  void SysRemoveConnection(TDA_Connection*) override { Connection = nullptr; }
  bool GetTransactionIsActive() override { return false; }
  void SetServerConnectionWasLost() override { Lost = true; }
  void SetDA_Connection(TDA_Connection* C) override { Connection = C; }
  void ExecuteImmediate(const String& SQL, bool) override { Executed.push_back(SQL); }
  void SetAnnounceFocus(bool) override {}
  void SetFocus() override {}
};

// A statement holding a raw handle of its connection.
class TRawStatement : public TDA_Component, public IDA_ConnectionStatement {
public:
  TRawStatement(TComponent* AOwner, TDA_Connection* C) : TDA_Component(AOwner), FConnection(C) {
    C->AddStatement(this);
  }
  ~TRawStatement() override {
    if (FConnection) FConnection->RemoveStatement(this);
  }
  void Allocate() { FConnection->AllocateStmtHandle(Handle); }
  void SysDeallocate(bool) override { FConnection->DeallocateStmtHandle(Handle, true); }
  bool GetHasStmtHandle() override { return Handle != 0; }
  void SysReallocate() override {
    FConnection->DeallocateStmtHandle(Handle, false);
    ++Reallocations;
  }
  void SysPrepareAfterLoad() override { ++PreparesAfterLoad; }
  void Unprepare() override {}
  isc_stmt_handle Handle = 0;
  int Reallocations = 0, PreparesAfterLoad = 0;

private:
  TDA_Connection* FConnection;
};

class ConnectionTest : public ConnectionFixture {
protected:
  // No ISC_* variable of the machine may leak into the attach.
  ScopedEnv U{"ISC_USER", std::nullopt}, P{"ISC_PASSWORD", std::nullopt},
      R{"ISC_ROLE", std::nullopt}, D{"ISC_DATABASE", std::nullopt};
};

}  // namespace

// ---- Parameters --------------------------------------------------------------------------------

TEST_F(ConnectionTest, ParametersReadAndWriteThroughTheirKeys) {
  Cn->Params()->SetText(
      u"ROLE=OLDROLE\r\nCHARACTER SET=win1250\r\nLOCAL PASSWORD=lp\r\nPASSWORD=p");
  EXPECT_EQ(Cn->SQLRole(), u"OLDROLE");  // the old entry moves into ROLE NAME
  EXPECT_EQ(Cn->Params()->IndexOfName(u"ROLE"), -1);
  EXPECT_EQ(Cn->Params()->Values(u"ROLE NAME"), u"OLDROLE");
  EXPECT_EQ(Cn->CharSet(), u"WIN1250");
  EXPECT_EQ(Cn->GetPrm(2), u"lp");  // local connections prefer LOCAL PASSWORD
  Cn->SetProtocol(cpTCP_IP);
  EXPECT_EQ(Cn->GetPrm(2), u"p");
  EXPECT_EQ(Cn->GetPrm(11), u"");
  Cn->SetCharSet(u"utf8");
  EXPECT_EQ(Cn->Params()->Values(u"CHARACTER SET"), u"UTF8");

  Cn->SetServer(u"srv");
  Cn->SetPath(u"C:\\db\\x.fdb");
  const std::pair<TDA_Protocol, String> Cases[] = {{cpLocal, u"C:\\db\\x.fdb"},
                                                   {cpTCP_IP, u"srv:C:\\db\\x.fdb"},
                                                   {cpNetBEUI, u"\\\\srv\\C:\\db\\x.fdb"},
                                                   {cpNovell, u"srv@C:\\db\\x.fdb"}};
  for (const auto& [Protocol, Expected] : Cases) {
    Cn->SetProtocol(Protocol);
    EXPECT_EQ(Cn->Database(), Expected);
  }
  // Sizes and dialect while disconnected.
  Cn->SetPageSize(5000);
  EXPECT_EQ(Cn->Params()->Values(u"PAGE SIZE"), u"4096");
  Cn->SetPageSize(100);
  EXPECT_EQ(Cn->Params()->IndexOfName(u"PAGE SIZE"), -1);
  EXPECT_EQ(Cn->PageSize(), 1024);
  EXPECT_EQ(Cn->SQLDialect(), 3);
  Cn->SetSQLDialect(0);
  EXPECT_EQ(Cn->SQLDialect(), 3);
  Cn->SetForcedWrites(dpbFalse);
  EXPECT_EQ(Cn->Params()->Values(u"FORCED WRITES"), u"FALSE");
  Cn->SetForcedWrites(dpbDefault);
  EXPECT_EQ(Cn->Params()->IndexOfName(u"FORCED WRITES"), -1);
  // Login prefixes.
  Cn->SetLoginUsernamePrefix(u"ORG_");
  Cn->SetLoginUsername(u"john");
  EXPECT_EQ(Cn->Username(), u"ORG_john");
  EXPECT_EQ(Cn->GetLoginUsername(), u"john");
  Cn->SetLoginUsername(u"SYSDBA");
  EXPECT_EQ(Cn->Username(), u"SYSDBA");
}

// Two connections named alike before they had a session get distinct names when they join one.
TEST_F(ConnectionTest, ANameGivenBeforeTheSessionIsMadeUniqueWhenTheConnectionJoinsIt) {
  TComponent Module(nullptr);
  auto* A = new TDA_Connection(&Module);
  auto* B = new TDA_Connection(&Module);
  A->SetDatabaseName(u"MAIN");
  B->SetDatabaseName(u"MAIN");
  A->SetSession(Session);
  B->SetSession(Session);
  EXPECT_EQ(A->DatabaseName(), u"MAIN");
  EXPECT_EQ(B->DatabaseName(), u"MAIN_1");
  EXPECT_EQ(Session->GetConnectionByName(u"MAIN_1"), B);
}

TEST_F(ConnectionTest, DatabaseNamesAreUniqueInTheSessionAndConnectStringsSplit) {
  Cn->SetDatabaseName(u"Main");
  auto* Second = new TDA_Connection(Session);
  Second->SetDatabaseName(u"Main");
  EXPECT_EQ(Second->DatabaseName(), u"Main_1");
  Second->SetDatabaseName(u"srv:/data/x.fdb");
  EXPECT_EQ(Second->Server(), u"srv");
  EXPECT_EQ(Second->Protocol(), cpTCP_IP);
  EXPECT_EQ(Second->Path(), u"/data/x.fdb");
  EXPECT_EQ(Second->DatabaseName(), u"srv:/data/x.fdb");
  EXPECT_EQ(MessageOf([&] { Second->SetDatabaseName(u"1bad name"); }), u"Invalid DatabaseName");
  // A connect string finds the connection of that server and path, never one of the same file
  // name elsewhere.
  EXPECT_EQ(Session->GetConnectionByName(u"other:/elsewhere/X.FDB"), nullptr);
  EXPECT_EQ(Session->GetConnectionByName(u"srv:/other/x.fdb"), nullptr);
  EXPECT_EQ(Session->GetConnectionByName(u"SRV:/data/x.fdb"), Second);
  EXPECT_EQ(Session->GetConnectionByName(u"SRV:\\data\\x.fdb"), Second);
  Second->SetName(u"Second");
  EXPECT_EQ(Session->FindConnection(u"second"), Second);
  EXPECT_EQ(Session->FindConnection(u"Nobody.Second"), nullptr);

  struct {
    const char16_t* Text;
    TDA_Protocol Protocol;
    const char16_t* Server;
    const char16_t* Path;
  } Cases[] = {{u"C:\\DB\\X.GDB", cpLocal, u"", u"C:\\DB\\X.GDB"},
               {u"SRV:C:\\DB\\X.GDB", cpTCP_IP, u"SRV", u"C:\\DB\\X.GDB"},
               {u"\\\\SRV\\DB\\X.GDB", cpNetBEUI, u"SRV", u"DB\\X.GDB"},
               {u"SRV@VOL:X.GDB", cpNovell, u"SRV", u"VOL:X.GDB"},
               {u"/data/x.fdb", cpLocal, u"", u"/data/x.fdb"}};
  for (const auto& C : Cases) {
    TDA_Protocol Pr;
    String S, P;
    ExtractConnectInfo(C.Text, Pr, S, P);
    EXPECT_EQ(Pr, C.Protocol) << StringToUtf8(C.Text);
    EXPECT_EQ(S, C.Server);
    EXPECT_EQ(P, C.Path);
  }
}

// ---- Parameter block --------------------------------------------------------------------------

TEST_F(ConnectionTest, TheProgramsParametersGiveTheirBlockAndEndAtCharacterSet51) {
  ProgramParams(Cn, u"/data/vesk.gdb");
  Cn->Params()->Add(u"SOMETHING ELSE=ignored");
  Cn->SetConnected(true);
  ASSERT_TRUE(Cn->Connected());
  EXPECT_EQ(Server.LastDpb(), Join({{1},
                                    Item(28, "SYSDBA"),
                                    Item(29, "masterkey"),
                                    Item(60, "SYSDBA"),
                                    Item(48, "WIN1250")}));
  EXPECT_EQ(Server.Attaches, 1);
  EXPECT_EQ(Cn->CharID(), 51);
  EXPECT_EQ(Cn->CodePage(), 1250u);
  EXPECT_EQ(Cn->CharSet(), u"WIN1250");
  EXPECT_EQ(Cn->SQLDAVersion(), 1);
  EXPECT_EQ(Cn->ConnectionStatus(), csConnected);
  Cn->SetConnected(false);
  EXPECT_EQ(Server.Detaches, 1);
  EXPECT_EQ(Cn->CharID(), -1);
  EXPECT_EQ(Cn->ConnectionStatus(), csDisconnected);
}

TEST_F(ConnectionTest, ParameterBlockItemsByParameter) {
  const std::vector<int> EmptyUser = Join({{1}, {28, 1, 0}, {29, 1, 0}});
  struct Case {
    const char16_t* Params;
    std::vector<int> Tail;  // after the user and password items
  } Cases[] = {
      {u"BUFFERS=<default>", {}},
      {u"BUFFERS=255", {5, 1, 255}},
      {u"BUFFERS=256", {5, 4, 0, 1, 0, 0}},
      {u"RESERVE PAGE SPACE=TRUE", {27, 1, 0}},
      {u"RESERVE PAGE SPACE=FALSE", {27, 1, 1}},
      {u"FORCED WRITES=TRUE", {24, 1, 1}},
      {u"FORCED WRITES=yes", {}},
      {u"DB_KEY SCOPE=TRANSACTION", {13, 1, 0}},
      {u"NOGARBAGE=true", {16, 1, 1}},
      {u"NOGARBAGE=F", {}},
      {u"SYSDBA=SYS\r\nLICENSE=L\r\nMESSAGE FILE=M",
       Join({Item(19, "SYS"), Item(18, "L"), Item(47, "M")})},
  };
  Server.DefaultCharSet = "NONE";  // one attach each
  for (const auto& C : Cases) {
    Cn->Params()->SetText(C.Params);
    Cn->SetPath(u"/data/x.fdb");
    Cn->Connect();
    std::vector<int> Expected = EmptyUser;
    Expected.insert(Expected.end(), C.Tail.begin(), C.Tail.end());
    EXPECT_EQ(Server.LastDpb(), Expected) << StringToUtf8(C.Params);
    Cn->Disconnect();
  }
  // Trusted authentication sends its item alone (and the attach then fails with the client's
  // own error, as it does on this platform).
  Cn->Params()->SetText(u"USER NAME=u\r\nPATH=/data/x.fdb");
  Cn->SetTrustedAuthOnly(true);
  Cn->SetInstanceName(u"inst");  // never sent: item 75 means something else on this server
  Cn->Connect();
  EXPECT_EQ(Server.LastDpb(), (std::vector<int>{1, 73, 1, 0}));
}

TEST_F(ConnectionTest, ParameterBlockRefusals) {
  const std::string Long(256, 'x');
  struct Case {
    String Params;
    String Message;
  } Cases[] = {
      {u"BUFFERS=0", u"Invalid cache buffers declaration: 0"},
      {u"BUFFERS=many", u"Invalid cache buffers declaration: many"},
      {u"ROLE NAME=" + Utf8ToString(Long), u"Invalid DPB: Contents over 255 characters"},
      // Five texts of 255 bytes do not fit the 1024-byte block: refused before anything runs
      // past it.
      {u"ROLE NAME=" + Utf8ToString(std::string(255, 'r')) + u"\r\nSYSDBA=" +
           Utf8ToString(std::string(255, 's')) + u"\r\nLICENSE=" +
           Utf8ToString(std::string(255, 'l')) + u"\r\nMESSAGE FILE=" +
           Utf8ToString(std::string(255, 'm')),
       u"Invalid DPB: Contents over 1024 bytes"},
  };
  for (const auto& C : Cases) {
    Cn->Params()->SetText(C.Params);
    Cn->SetPath(u"/data/x.fdb");
    EXPECT_EQ(MessageOf([&] { Cn->Connect(); }), C.Message);
    EXPECT_FALSE(Cn->Connected());
  }
  EXPECT_EQ(Server.Attaches, 0);
  Server.DefaultCharSet = "NONE";
  // A handler that claims more bytes than the block holds is refused too.
  Cn->Params()->SetText(u"PATH=/data/x.fdb");
  Cn->SetOnCustomizeDPB([](TObject*, Integer& Len, TDA_DPBBuffer&) { Len = 5000; });
  EXPECT_EQ(MessageOf([&] { Cn->Connect(); }), u"Invalid DPB: Contents over 1024 bytes");
  Cn->SetOnCustomizeDPB([](TObject*, Integer& Len, TDA_DPBBuffer& B) { B[Len++] = 99; });
  Cn->Connect();
  EXPECT_EQ(Server.LastDpb().back(), 99);
}

TEST_F(ConnectionTest, AttachValuesComeFromParametersThenAliasThenEnvironment) {
  struct Case {
    String Params;
    std::optional<std::string> EnvUser, EnvDatabase;
    std::string Name, User;
  } Cases[] = {
      {u"PATH=/a.fdb\r\nUSER NAME=u", std::nullopt, std::nullopt, "/a.fdb", "u"},
      {u"PATH=/a.fdb\r\nFORCED_DATABASE=srv:/b.fdb", std::nullopt, std::nullopt, "srv:/b.fdb", ""},
      {u"PATH=/a.fdb", std::string("envuser"), std::nullopt, "/a.fdb", "envuser"},
      {u"", std::nullopt, std::string("/env.fdb"), "/env.fdb", ""},
      {u"SERVER NAME=host:/old.fdb", std::nullopt, std::nullopt, "host:/old.fdb", ""},
  };
  for (const auto& C : Cases) {
    ScopedEnv EU("ISC_USER", C.EnvUser), ED("ISC_DATABASE", C.EnvDatabase);
    Cn->Params()->SetText(C.Params);
    Cn->Connect();
    ASSERT_TRUE(Cn->Connected()) << StringToUtf8(C.Params);
    EXPECT_EQ(Server.Names.back(), C.Name);
    const std::vector<int> Dpb = Server.LastDpb();
    std::string User;
    if (Dpb.size() > 3 && Dpb[3] != 0) User.assign(Dpb.begin() + 3, Dpb.begin() + 3 + Dpb[2]);
    EXPECT_EQ(User, C.User) << StringToUtf8(C.Params);
    Cn->Disconnect();
  }
  // The old full connect string turned into the parameters.
  EXPECT_EQ(Cn->Server(), u"host");
  Cn->Params()->Clear();
  EXPECT_EQ(MessageOf([&] { Cn->Connect(); }), u"DatabaseName cannot be blank");
  // A colon inside PATH must start a folder.
  struct {
    const char16_t* Path;
    bool Ok;
  } Paths[] = {
      {u"C:\\db\\x.fdb", true}, {u"host:x.fdb", false}, {u"x.fdb:", true}, {u"/data/x.fdb", true}};
  for (const auto& C : Paths) {
    Cn->Params()->SetText(u"PATH=" + String(C.Path));
    EXPECT_EQ(MessageOf([&] { Cn->Connect(); }),
              C.Ok ? String(u"(no exception)") : String(u"Invalid connection path"))
        << StringToUtf8(C.Path);
    Cn->Disconnect();
  }
}

TEST_F(ConnectionTest, WithoutACharacterSetTheDatabaseDefaultIsTakenByASecondAttach) {
  struct Case {
    std::string Default;
    String DefaultCharSetParam;
    int Attaches;
    String CharSet;
    SmallInt CharID;
  } Cases[] = {
      {"WIN1250", u"", 2, u"WIN1250", 51},
      {"NONE", u"win1252", 2, u"WIN1252", 53},
      {"NONE", u"", 1, u"NONE", 0},
      {"WIN1251", u"", 2, u"WIN1251", 52},
  };
  for (const auto& C : Cases) {
    Server.DefaultCharSet = C.Default;
    Server.Attaches = 0;
    Cn->Params()->SetText(u"PATH=/a.fdb");
    if (!C.DefaultCharSetParam.empty())
      Cn->Params()->SetValues(u"DEFAULT CHARSET", C.DefaultCharSetParam);
    Cn->Connect();
    EXPECT_EQ(Server.Attaches, C.Attaches) << C.Default;
    if (C.Attaches == 2) {
      const std::string Name = StringToUtf8(C.CharSet);
      const std::vector<int> Tail = Item(48, Name);
      const std::vector<int> Dpb = Server.LastDpb();
      EXPECT_TRUE(std::equal(Tail.rbegin(), Tail.rend(), Dpb.rbegin())) << C.Default;
    }
    EXPECT_EQ(Cn->CharSet(), C.CharSet);
    EXPECT_EQ(Cn->CharID(), C.CharID);
    Cn->Disconnect();
  }
}

// ---- Characteristics and events ----------------------------------------------------------------

TEST(ConnectionCharacteristics, FirebirdVersionTextsAndDescriptorVersions) {
  struct Case {
    const char16_t* FB;
    const char16_t* Version;
    const char16_t* Platform;
    const char16_t* BuildType;
    Integer Numbers[4];
    const char16_t* Info;
    SmallInt SQLDA;
  } Cases[] = {
      {u"LI-V3.0.7.33374 Firebird 3.0", u"", u"LI", u"V", {3, 0, 7, 33374}, u"Firebird 3.0", 1},
      {u"WI-V2.5.9.27139 Firebird 2.5", u"", u"WI", u"V", {2, 5, 9, 27139}, u"Firebird 2.5", 1},
      {u"X-V1.5.6 word", u"", u"X", u"V", {1, 5, 0, 6}, u"word", 1},
      {u"", u"WI-V7.1.0.131", u"", u"", {0, 0, 0, 0}, u"", 2},
      {u"", u"WI-V6.5.0.28", u"", u"", {0, 0, 0, 0}, u"", 1},
      {u"", u"no version here", u"", u"", {0, 0, 0, 0}, u"", 1},
  };
  for (const auto& C : Cases) {
    TDA_ConnectCharacteristics Ch;
    Ch.dbFBVersion = C.FB;
    Ch.dbVersion = C.Version;
    if (!Ch.dbFBVersion.empty()) ParseFBVersion(Ch);
    EXPECT_EQ(Ch.dbPlatform, C.Platform);
    EXPECT_EQ(Ch.dbBuildType, C.BuildType);
    EXPECT_EQ(Ch.dbServer_Major_Version, C.Numbers[0]);
    EXPECT_EQ(Ch.dbServer_Minor_Version, C.Numbers[1]);
    EXPECT_EQ(Ch.dbServer_Release, C.Numbers[2]);
    EXPECT_EQ(Ch.dbServer_Build, C.Numbers[3]);
    EXPECT_EQ(Ch.dbBuildInfo, C.Info);
    EXPECT_EQ(SQLDAVersionFromVersion(Ch), C.SQLDA);
  }
}

TEST_F(ConnectionTest, CharacteristicsAreReadAfterTheAttach) {
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250\r\nSQL DIALECT=3");
  EXPECT_EQ(MessageOf([&] {
              TDA_ConnectCharacteristics C;
              Cn->GetCharacteristics(C);
            }),
            u"Cannot get connection characteristics");
  Server.Dialect = 1;
  Cn->Connect();
  TDA_ConnectCharacteristics C;
  Cn->GetCharacteristics(C);
  EXPECT_EQ(C.dbFile, u"/data/x.fdb");
  EXPECT_EQ(C.dbSite, u"host");
  EXPECT_EQ(C.dbPage_Size, 8192);
  EXPECT_EQ(C.dbPlatform, u"LI");
  EXPECT_EQ(Cn->SQLDialect(), 1);  // the database's, whatever the parameter says
  EXPECT_EQ(Cn->PageSize(), 8192);
  EXPECT_EQ(Cn->GetAttachedCharID(), 51);
  Cn->Disconnect();
  Server.Dialect = 0;
  Cn->Connect();
  EXPECT_EQ(Cn->SQLDialect(), 3);
  Cn->Disconnect();
  // A full answer buffer is an error, and the record stays stale.
  Server.Truncate = true;
  EXPECT_EQ(MessageOf([&] { Cn->Connect(); }), u"Database information return buffer was truncated");
  EXPECT_FALSE(Cn->CharacteristicsValid());
}

TEST_F(ConnectionTest, ConnectAndDisconnectEventsInOrder) {
  std::vector<std::string> Log;
  auto* Link = new TRecordingLink(Session, &Log);
  Cn->AddConnectionLink(Link);
  Cn->SetBeforeConnect([&](TObject*) { Log.push_back("BeforeConnect"); });
  Cn->SetAfterConnect([&](TObject*) { Log.push_back("AfterConnect"); });
  Cn->SetOnConnectedChanged([&](TObject*) { Log.push_back("ConnectedChanged"); });
  Cn->SetBeforeDisconnect([&](TObject*) { Log.push_back("BeforeDisconnect"); });
  Cn->SetAfterDisconnect([&](TObject*) { Log.push_back("AfterDisconnect"); });
  Cn->SetOnLogin([&](TObject*, bool&) { Log.push_back("Login"); });
  Session->FAfterConnect = [&](TObject* S) {
    Log.push_back(S == Cn ? "session AfterConnect" : "?");
  };
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  Cn->Connect();
  Cn->Disconnect();
  Cn->Disconnect();  // not connected: only the change notice
  const std::string B = "link " + std::to_string(cetBeforeLoginPrompt);
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "link 7", "BeforeConnect", "link 9", "link 4", "link 10", "ConnectedChanged",
                     "AfterConnect", "session AfterConnect", "BeforeDisconnect", "link 11",
                     "link 4", "link 12", "ConnectedChanged", "AfterDisconnect", "link 4"}));
  (void)B;
  Cn->RemoveConnectionLink(Link);
  EXPECT_EQ(Cn->ConnectionLinkCount(), 0);
  // A before-step that raises leaves the connection where it was.
  Cn->SetBeforeConnect([](TObject*) { throw Exception(u"no"); });
  EXPECT_EQ(MessageOf([&] { Cn->Connect(); }), u"no");
  EXPECT_EQ(Cn->ConnectionStatus(), csDisconnected);
  EXPECT_EQ(Server.Attaches, 1);
}

// A link that raises in the after-connect events does not keep the after-connect handlers from
// running; its error comes after them. A before-disconnect step that raises leaves the closing
// flags down and the status connected, with the attachment kept.
TEST_F(ConnectionTest, ALinkRaisingAroundConnectAndDisconnectLeavesTheStepsWhole) {
  struct TRaisingLink : TDA_Component, IDA_ConnectionLinkClient {
    using TDA_Component::TDA_Component;
    TDA_ConnectionEventType RaiseAt = cetAfterConnect;
    void ProcessEvent(TDA_ConnectionEventType E) override {
      if (E == RaiseAt) throw Exception(u"link failed");
    }
    void SetDA_Connection(TDA_Connection*) override {}
  };
  auto* Link = new TRaisingLink(Session);
  Cn->AddConnectionLink(Link);
  std::vector<std::string> Log;
  Cn->SetOnConnectedChanged([&](TObject*) { Log.push_back("ConnectedChanged"); });
  Cn->SetAfterConnect([&](TObject*) { Log.push_back("AfterConnect"); });
  Session->FAfterConnect = [&](TObject*) { Log.push_back("session AfterConnect"); };
  auto Restore = OnScopeExit([&] { Session->FAfterConnect = nullptr; });
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  EXPECT_EQ(MessageOf([&] { Cn->Connect(); }), u"link failed");
  EXPECT_EQ(Log, (std::vector<std::string>{"ConnectedChanged", "AfterConnect",
                                           "session AfterConnect"}));
  EXPECT_TRUE(Cn->Connected());
  Link->RaiseAt = cetBeforeDisconnect;
  EXPECT_EQ(MessageOf([&] { Cn->Disconnect(); }), u"link failed");
  EXPECT_TRUE(Cn->Connected());
  EXPECT_EQ(Cn->ConnectionStatus(), csConnected);
  EXPECT_FALSE(Cn->ConnectionClosing());
  EXPECT_FALSE(Cn->ConnectionClosing2());
  EXPECT_EQ(Server.Detaches, 0);
  Link->RaiseAt = cetAfterAssignment;  // no more failures
  Cn->Disconnect();
  EXPECT_FALSE(Cn->Connected());
  Cn->RemoveConnectionLink(Link);
}

// A drop ends as a disconnect does, then tells the links and last the handler: after-disconnect,
// after-drop to the links, AfterDropDatabase.
TEST_F(ConnectionTest, ADropEndsWithTheLinksAfterDropAndThenTheHandler) {
  std::vector<std::string> Log;
  auto* Link = new TRecordingLink(Session, &Log);
  Cn->AddConnectionLink(Link);
  int Drops = 0;
  monitor_drop_database = [&](TDA_ClientLib*, ISC_STATUS*, isc_db_handle* H) -> ISC_STATUS {
    ++Drops;
    *H = 0;
    return 0;
  };
  auto Restore = OnScopeExit([] { monitor_drop_database = nullptr; });
  Cn->SetAfterDisconnect([&](TObject*) { Log.push_back("AfterDisconnect"); });
  Cn->SetAfterDropDatabase([&](TObject*) { Log.push_back("AfterDropDatabase"); });
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  Cn->Connect();
  Log.clear();
  Cn->DropDatabase();
  EXPECT_EQ(Drops, 1);
  EXPECT_FALSE(Cn->Connected());
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "link " + std::to_string(cetBeforeDisconnect),
                     "link " + std::to_string(cetBeforeDropDatabase),
                     "link " + std::to_string(cetConnectedChanged),
                     "link " + std::to_string(cetAfterDisconnect), "AfterDisconnect",
                     "link " + std::to_string(cetAfterDropDatabase), "AfterDropDatabase"}));
  Cn->RemoveConnectionLink(Link);
}

TEST_F(ConnectionTest, ADisconnectAndADropBothForgetTheDatabasesCharacterSet) {
  monitor_drop_database = [&](TDA_ClientLib*, ISC_STATUS*, isc_db_handle* H) -> ISC_STATUS {
    *H = 0;
    return 0;
  };
  auto Restore = OnScopeExit([] { monitor_drop_database = nullptr; });
  Server.AttachedCharID = 52;
  Server.DefaultCharSet = "WIN1251";
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1251");
  for (const bool Drop : {false, true}) {
    SCOPED_TRACE(Drop ? "drop" : "disconnect");
    Cn->Connect();
    ASSERT_EQ(Cn->CharID(), 52);
    ASSERT_EQ(Cn->CodePage(), 1251u);
    if (Drop)
      Cn->DropDatabase();
    else
      Cn->Disconnect();
    EXPECT_FALSE(Cn->Connected());
    EXPECT_EQ(Cn->CharID(), -1);
    EXPECT_EQ(Cn->CodePage(), static_cast<Cardinal>(SystemAnsiCodePage()));
  }
}

TEST_F(ConnectionTest, AFailedAttachLeavesNoHandleAndChangesAreRefusedWhileConnected) {
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  Server.AttachError = 335544344;
  const String Msg = MessageOf<EDA_ISCError>([&] { Cn->Connect(); });
  EXPECT_NE(Msg.find(u"335544344"), String::npos);
  EXPECT_FALSE(Cn->Connected());
  Server.AttachError = 0;
  Cn->Connect();
  EXPECT_EQ(MessageOf([&] { Cn->SetPath(u"/b.fdb"); }), u"Cannot change while connected");
  EXPECT_EQ(MessageOf([&] { Cn->SetProtocol(cpTCP_IP); }), u"Cannot change while connected");
  EXPECT_EQ(Cn->Path(), u"/a.fdb");
  // Connecting when connected only tells the links.
  Cn->Connect();
  EXPECT_EQ(Server.Attaches, 2);  // the refused one and the good one
}

// ---- Keep-alive, handle cache, swap ------------------------------------------------------------

TEST_F(ConnectionTest, KeepAliveAsksTheServerOnlyAfterTheIntervalAndNoticesALostServer) {
  TManualClock Clock;
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  auto* Tr = new TFakeTransaction(Session);
  Cn->AddTransaction(Tr);
  Cn->Connect();
  EXPECT_TRUE(Cn->NeedPassiveMaintenance());
  // Attached, the connection is one of the session's timer items.
  const auto& Items = Session->TimerItems();
  EXPECT_NE(std::find(Items.begin(), Items.end(), Cn), Items.end());
  Cn->TouchKeepAlive();
  bool Done = false, Waiting = false, Aborted = false;
  Clock.Advance(600 * 1000);
  Cn->ProcessPassiveTasks(Done, Waiting, Aborted);
  EXPECT_TRUE(Done);
  EXPECT_EQ(Server.VerifyCalls, 0);  // 600 s is not more than 600 s
  Clock.Advance(1001);
  Cn->ProcessPassiveTasks(Done, Waiting, Aborted);
  EXPECT_EQ(Server.VerifyCalls, 1);
  Cn->ProcessPassiveTasks(Done, Waiting, Aborted);
  EXPECT_EQ(Server.VerifyCalls, 1);  // the check itself counts as traffic
  Cn->SetKeepAliveInterval(0);
  Clock.Advance(10000 * 1000);
  Cn->ProcessPassiveTasks(Done, Waiting, Aborted);
  EXPECT_EQ(Server.VerifyCalls, 1);
  // The server goes away: the check fails quietly and marks the connection and transactions.
  Server.InfoError = 335544726;
  EXPECT_FALSE(Cn->VerifyConnection());
  EXPECT_TRUE(Cn->ConnectionWasLost());
  EXPECT_TRUE(Tr->Lost);
  // A lost attachment is not detached on the server; the next attach clears the mark.
  Cn->Disconnect();
  EXPECT_EQ(Server.Detaches, 0);
  Server.InfoError = 0;
  Cn->Connect();
  EXPECT_FALSE(Cn->ConnectionWasLost());
  Cn->RemoveTransaction(Tr);
  // Disconnected: true without a call, and no longer a timer item.
  Cn->Disconnect();
  EXPECT_EQ(std::find(Session->TimerItems().begin(), Session->TimerItems().end(), Cn),
            Session->TimerItems().end());
  const int Calls = Server.InfoCalls;
  EXPECT_TRUE(Cn->VerifyConnection());
  EXPECT_EQ(Server.InfoCalls, Calls);
}

// The settle wait before a detach looks at how long ago the last events and commit went out. A
// stamp more than half the tick counter's range back reads as a negative difference: that is long
// ago, not a wait of weeks.
TEST_F(ConnectionTest, DisconnectDoesNotWaitOnAStampFromLongAgo) {
  Cn->Params()->SetText(u"PATH=/a.fdb");
  Cn->Connect();
  TManualClock Clock(GetTickCount() + 0x90000000u);
  const int Detaches = Server.Detaches;
  const auto Started = std::chrono::steady_clock::now();
  Cn->Disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(5));
  EXPECT_EQ(Server.Detaches, Detaches + 1);
}

TEST_F(ConnectionTest, TheStatementHandleCacheGrowsAndShrinksInStepsOfTen) {
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  Cn->Connect();
  std::vector<isc_stmt_handle> H(11);
  for (auto& X : H) Cn->AllocateStmtHandle(X);
  EXPECT_EQ(Server.Allocs, 11);
  // Without the cache every release frees on the server.
  Cn->DeallocateStmtHandle(H[0], true);
  EXPECT_EQ(Server.Frees, 1);
  EXPECT_EQ(H[0], 0u);
  Cn->AllocateStmtHandle(H[0]);
  Cn->SetCacheStatementHandles(true);
  for (auto& X : H) Cn->DeallocateStmtHandle(X, true);
  EXPECT_EQ(Cn->StmtHandleCacheCount(), 11);
  EXPECT_EQ(Cn->StmtHandleCacheCapacity(), 20);
  EXPECT_EQ(Server.Frees, 1);
  std::vector<Integer> Capacities;
  for (auto& X : H) {
    Cn->AllocateStmtHandle(X);
    Capacities.push_back(Cn->StmtHandleCacheCapacity());
  }
  EXPECT_EQ(Capacities, (std::vector<Integer>{20, 10, 10, 10, 10, 10, 10, 10, 10, 10, 0}));
  EXPECT_EQ(Server.Allocs, 12);  // taken from the cache, not the server
  for (auto& X : H) Cn->DeallocateStmtHandle(X, true);
  Cn->SetCacheStatementHandles(false);
  EXPECT_EQ(Cn->StmtHandleCacheCount(), 0);
  EXPECT_EQ(Server.Frees, 12);
}

// A statement that prepares again on a new handle when its connection reallocates it.
class TPreparingStatement : public TRawStatement {
public:
  using TRawStatement::TRawStatement;
  void SysReallocate() override {
    TRawStatement::SysReallocate();
    Allocate();
  }
};

TEST_F(ConnectionTest, ASwapNeverHandsOutAHandleOfTheOldAttachment) {
  // Cached statement handles belong to the attachment that issued them: after a swap no
  // statement holds one, and the cache is empty.
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  for (const bool Cache : {false, true})
    for (const bool CloseDatasets : {false, true}) {
      SCOPED_TRACE(testing::Message() << "cache " << Cache << ", close datasets " << CloseDatasets);
      Cn->Connect();
      Cn->SetCacheStatementHandles(Cache);
      auto* St = new TPreparingStatement(Session, Cn);
      St->Allocate();
      isc_stmt_handle Retired = 0;
      Cn->AllocateStmtHandle(Retired);
      const isc_stmt_handle Issued = Retired;
      Cn->DeallocateStmtHandle(Retired, true);
      EXPECT_EQ(Cn->StmtHandleCacheCount(), Cache ? 1 : 0);
      const isc_stmt_handle Old = St->Handle;
      Cn->SwapOutHandle(CloseDatasets);
      EXPECT_TRUE(Cn->Connected());
      EXPECT_EQ(Cn->StmtHandleCacheCount(), 0);
      if (CloseDatasets)
        EXPECT_EQ(St->Handle, 0u);
      else
        EXPECT_TRUE(St->Handle != 0 && St->Handle != Old && St->Handle != Issued);
      delete St;
      Cn->SetCacheStatementHandles(false);
      Cn->Disconnect();
    }
}

TEST_F(ConnectionTest, DisconnectDeallocatesStatementsAndASwapReallocatesThem) {
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  Cn->Connect();
  auto* St = new TRawStatement(Session, Cn);
  St->Allocate();
  ASSERT_NE(St->Handle, 0u);
  // Swapping keeps the statements, which take new handles.
  Cn->SwapOutHandle(false);
  EXPECT_TRUE(Cn->Connected());
  EXPECT_EQ(St->Reallocations, 1);
  EXPECT_EQ(Server.Attaches, 2);
  // A connect and a disconnect with an open statement frees it on the way.
  Cn->Disconnect();
  Cn->Connect();
  St->Allocate();
  const int Frees = Server.Frees;
  Cn->Disconnect();
  EXPECT_EQ(St->Handle, 0u);
  EXPECT_EQ(Server.Frees, Frees + 1);
  delete St;
}

TEST_F(ConnectionTest, ASwapWhoseAttachFailsHoldsTheLostHandleMarker) {
  // The old attachment is gone and no new one came: the error reaches the caller, and the
  // connection stays connected on the lost-handle marker (as a lost connection does), with no
  // disconnect events; a later disconnect ends it cleanly.
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  for (const bool CloseDatasets : {false, true}) {
    SCOPED_TRACE(CloseDatasets ? "closing datasets" : "keeping statements");
    Cn->Connect();
    std::vector<std::string> Log;
    Cn->SetBeforeDisconnect([&](TObject*) { Log.push_back("BeforeDisconnect"); });
    Cn->SetAfterDisconnect([&](TObject*) { Log.push_back("AfterDisconnect"); });
    Server.AttachError = 335544721;
    EXPECT_NE(MessageOf<EDA_ISCError>([&] { Cn->SwapOutHandle(CloseDatasets); }),
              u"(no exception)");
    EXPECT_TRUE(Cn->Connected());
    EXPECT_EQ(Cn->dbHandle(), FakePointer);
    EXPECT_TRUE(Log.empty());
    Server.AttachError = 0;
    const int Detaches = Server.Detaches;
    Cn->Disconnect();
    EXPECT_FALSE(Cn->Connected());
    EXPECT_EQ(Cn->dbHandle(), 0u);
    EXPECT_EQ(Server.Detaches, Detaches);  // nothing left to detach
    EXPECT_EQ(Log, (std::vector<std::string>{"BeforeDisconnect", "AfterDisconnect"}));
    Cn->SetBeforeDisconnect(nullptr);
    Cn->SetAfterDisconnect(nullptr);
  }
}

TEST_F(ConnectionTest, HandlesGoToThePoolAndComeBackAndCanBeShared) {
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nUSER NAME=u\r\nCHARACTER SET=WIN1250");
  Cn->Connect();
  const isc_db_handle First = Cn->dbHandle();
  // Another connection of the session takes the same handle: shared, never detached by it.
  auto* Other = new TDA_Connection(Session);
  Other->SetdbHandleShared(First);
  EXPECT_TRUE(Other->Connected());
  EXPECT_TRUE(Other->IsHandleShared());
  EXPECT_EQ(Other->Path(), u"/data/x.fdb");  // from what the server reported
  Other->Disconnect();
  EXPECT_EQ(Server.Detaches, 0);
  delete Other;
  // Parked in the pool: no detach; the next connect with the same values takes it back.
  Cn->DisconnectToPool();
  EXPECT_FALSE(Cn->Connected());
  EXPECT_EQ(Server.Detaches, 0);
  const int Attaches = Server.Attaches, Verifies = Server.VerifyCalls;
  Cn->Connect();
  EXPECT_EQ(Cn->dbHandle(), First);
  EXPECT_EQ(Server.Attaches, Attaches);
  EXPECT_EQ(Server.VerifyCalls, Verifies + 1);
  // A parked handle that no longer answers is dropped for a fresh attach.
  Cn->DisconnectToPool();
  Server.VerifyError = 335544726;
  EXPECT_EQ(MessageOf([&] { Cn->Connect(); }), u"(no exception)");
  Server.VerifyError = 0;
  EXPECT_EQ(Server.Attaches, Attaches + 1);
  EXPECT_NE(Cn->dbHandle(), First);
}

// A connection given the handle of another connection of the session detaches its own old handle
// and never the other's: that one stays attached under the connection that still uses it. Both
// hand-over routes leave the connection among the session's timer items, for the keep-alive.
TEST_F(ConnectionTest, TakingAnotherConnectionsHandleDetachesOnlyItsOwnOldOne) {
  std::vector<isc_db_handle> Detached;
  const auto Detach = monitor_detach_database;
  monitor_detach_database = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_db_handle* H) {
    Detached.push_back(*H);
    return Detach(L, St, H);
  };
  const auto IsTimerItem = [&](TDA_Connection* C) {
    const auto& Items = Session->TimerItems();
    return std::find(Items.begin(), Items.end(), C) != Items.end();
  };
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  auto* Cn2 = new TDA_Connection(Session);
  Cn2->Params()->SetText(u"PATH=/b.fdb\r\nCHARACTER SET=WIN1250");
  Cn->Connect();
  Cn2->Connect();
  const isc_db_handle H1 = Cn->dbHandle(), H2 = Cn2->dbHandle();
  ASSERT_NE(H1, H2);
  Cn->SetdbHandle(H2);
  EXPECT_EQ(Detached, std::vector<isc_db_handle>{H1});  // its own old handle, once
  EXPECT_TRUE(Cn->Connected());
  EXPECT_TRUE(Cn->IsHandleShared());
  EXPECT_TRUE(IsTimerItem(Cn));
  Cn->Disconnect();
  EXPECT_EQ(Detached, std::vector<isc_db_handle>{H1});  // H2 is Cn2's to detach
  EXPECT_TRUE(Cn2->Connected());
  EXPECT_EQ(Cn2->dbHandle(), H2);
  // A handle attached elsewhere and handed over as shared: also kept alive.
  auto* Other = new TDA_Connection(Session);
  Other->SetdbHandleShared(H2);
  EXPECT_TRUE(IsTimerItem(Other));
  delete Other;
  Cn2->Disconnect();
  EXPECT_EQ(Detached, (std::vector<isc_db_handle>{H1, H2}));
  monitor_detach_database = Detach;
}

// Generator values on a connection that is not connected: the start of the schema cache's
// transaction attaches it. A commit of the transaction a generator read or the default
// character set read makes for itself that the server refuses is raised (the transaction rolled
// back), never answered with a value.
TEST_F(ConnectionTest, GeneratorValuesAttachAndARefusedCommitOfTheirOwnTransactionIsRaised) {
  Int64 Generator = 41;
  std::vector<std::string> Sql;
  const auto Immed = monitor_dsql_exec_immed2;
  monitor_dsql_exec_immed2 = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_db_handle* D,
                                 isc_tr_handle* T, unsigned short Len, const char* Text,
                                 unsigned short Dialect, const XSQLDA* In,
                                 const XSQLDA* Out) -> ISC_STATUS {
    const std::string S = Len ? std::string(Text, Len) : std::string(Text);
    if (S.find("RDB$CHARACTER_SET_NAME") != std::string::npos)
      return Immed(L, St, D, T, Len, Text, Dialect, In, Out);
    Sql.push_back(S);
    XSQLVAR& V = const_cast<XSQLDA*>(Out)->sqlvar[0];
    *V.sqlind = 0;
    const Int64 Value = ++Generator;
    std::memcpy(V.sqldata, &Value, sizeof Value);
    return 0;
  };
  int Rollbacks = 0;
  monitor_rollback_transaction = [&](TDA_ClientLib*, ISC_STATUS*, isc_tr_handle* T) -> ISC_STATUS {
    ++Rollbacks;
    *T = 0;
    return 0;
  };
  auto Restore = OnScopeExit([&] {
    monitor_dsql_exec_immed2 = Immed;
    monitor_rollback_transaction = nullptr;
  });
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  EXPECT_EQ(Cn->Gen_ID(u"G", 1, DA_NoTransaction), 42);
  EXPECT_TRUE(Cn->Connected());
  EXPECT_EQ(Server.Attaches, 1);
  Cn->Disconnect();
  EXPECT_EQ(Cn->NextValue(u"G", DA_NoTransaction), 43);
  EXPECT_EQ(Server.Attaches, 2);
  ASSERT_EQ(Sql.size(), 2u);
  EXPECT_EQ(Sql.back(), "SELECT NEXT VALUE FOR G FROM RDB$DATABASE");  // a version 3 server
  // The server refuses the commits from here on.
  const auto Commit = monitor_commit_transaction;
  monitor_commit_transaction = [](TDA_ClientLib*, ISC_STATUS* St, isc_tr_handle*) -> ISC_STATUS {
    St[0] = 1;
    St[1] = 335544721;
    St[2] = 0;
    return St[1];
  };
  auto RestoreCommit = OnScopeExit([&] { monitor_commit_transaction = Commit; });
  Rollbacks = 0;
  EXPECT_EQ(MessageOf([&] { Cn->Gen_ID(u"G", 1, nullptr); }), u"Unable to get generator value");
  EXPECT_EQ(Rollbacks, 1);
  EXPECT_NE(MessageOf([&] { GetDefaultCharSet(Cn); }), u"(no exception)");
  EXPECT_EQ(Rollbacks, 2);
  RestoreCommit.Run();
  EXPECT_EQ(GetDefaultCharSet(Cn), u"WIN1250");
}

// ---- Loading, login, passwords -----------------------------------------------------------------

TEST_F(ConnectionTest, ADeferredConnectRunsAfterLoadingAndItsFailureIsReported) {
  TRecordingHandler H;
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250");
  auto* St = new TRawStatement(Session, Cn);
  Cn->BeginLoading();
  Cn->SetConnected(true);
  Cn->SetDatabaseName(u"Loaded");  // kept until loading ends
  EXPECT_EQ(Cn->DatabaseName(), u"/a.fdb");
  EXPECT_FALSE(Cn->Connected());
  EXPECT_EQ(Cn->ConnectionStatus(), csConnectPending);
  Cn->EndLoading();
  EXPECT_TRUE(Cn->Connected());
  EXPECT_EQ(Cn->DatabaseName(), u"Loaded");
  EXPECT_EQ(St->PreparesAfterLoad, 1);
  Cn->Disconnect();
  // The attach fails after loading: the program hears about it.
  Server.AttachError = 335544344;
  Cn->BeginLoading();
  Cn->SetConnected(true);
  Cn->EndLoading();
  EXPECT_FALSE(Cn->Connected());
  ASSERT_EQ(H.Reported.size(), 1u);
  EXPECT_NE(H.Reported[0].find(u"335544344"), String::npos);
  delete St;
}

TEST_F(ConnectionTest, TheLoginLoopTriesUpToItsLimitAndReportsEachFailure) {
  TRecordingHandler H;
  Cn->Params()->SetText(u"PATH=/a.fdb");
  // No prompt: no login at all.
  int Logins = 0;
  Cn->SetOnLogin([&](TObject*, bool&) { ++Logins; });
  Cn->Connect();
  EXPECT_EQ(Logins, 0);
  Cn->Disconnect();
  Cn->SetLoginPrompt(true);
  Server.AttachError = 335544472;
  std::vector<std::string> Log;
  auto* Link = new TRecordingLink(Session, &Log);
  Cn->AddConnectionLink(Link);
  bool FailureEvent = false;
  Cn->SetOnLoginFailure([&](TObject*) { FailureEvent = true; });
  EXPECT_EQ(MessageOf([&] { Cn->Connect(); }), u"Login failed");
  EXPECT_EQ(Logins, 3);
  EXPECT_EQ(H.Reported.size(), 3u);
  EXPECT_TRUE(FailureEvent);
  EXPECT_EQ(Log.back(), "link " + std::to_string(cetLoginPromptFailed));
  // A cancelled login ends silently.
  Cn->SetOnLogin([&](TObject*, bool& Abort) { Abort = true; });
  EXPECT_EQ(MessageOf<EAbort>([&] { Cn->Connect(); }), u"Operation aborted");
  // Success on the second attempt.
  Server.AttachError = 0;
  Server.AttachFailures = 1;
  Logins = 0;
  Cn->SetOnLogin([&](TObject*, bool&) { ++Logins; });
  Cn->Connect();
  EXPECT_TRUE(Cn->Connected());
  EXPECT_EQ(Logins, 2);
  EXPECT_EQ(Cn->LoginAttemptsDone(), 2);
  Cn->RemoveConnectionLink(Link);
}

TEST_F(ConnectionTest, SavedPasswordsByStorage) {
  Cn->SetPassword(u"heslo");
  struct Case {
    TDA_PasswordStorage Storage;
    bool Stored;
    bool Jumbled;
  } Cases[] = {{psNone, false, false},
               {psParams, false, false},
               {psNotSecure, true, true},
               {psKeyFromUserReg, true, true},
               {psKeyFromMachineReg, true, true},
               {psKeyFromEnviron, true, true}};
  for (const auto& C : Cases) {
    Cn->SetPasswordStorage(C.Storage);
    Cn->SetPassword(u"heslo");
    EXPECT_EQ(Cn->IsSavedPasswordStored(), C.Stored) << C.Storage;
    String Saved;
    Cn->GetSavedPassword(Saved);
    if (C.Jumbled) {
      EXPECT_EQ(Saved.rfind(JumblePrefix_v01, 0), 0u) << C.Storage;
      EXPECT_EQ(Saved.find(u"heslo"), String::npos);
    }
    Cn->SetPassword(u"");
    Cn->SetSavedPassword(Saved);
    if (C.Storage != psNone) {
      EXPECT_EQ(Cn->Password(), u"heslo") << C.Storage;
    }
  }
  // With psParams the password lives in the parameters.
  Cn->SetPasswordStorage(psParams);
  Cn->SetPassword(u"p1");
  EXPECT_EQ(Cn->Params()->Values(u"PASSWORD"), u"p1");
  // With psNone a streamed value is the password as it is.
  Cn->SetPasswordStorage(psNone);
  Cn->SetSavedPassword(u"plain");
  EXPECT_EQ(Cn->Password(), u"plain");
  // Without ZOZ_PASSKEY the environment form equals the fixed one.
  ScopedEnv NoKey("ZOZ_PASSKEY", std::nullopt);
  String A, B;
  Cn->SetPasswordStorage(psNotSecure);
  Cn->SetPassword(u"x1");
  Cn->GetSavedPassword(A);
  Cn->SetPasswordStorage(psKeyFromEnviron);
  Cn->GetSavedPassword(B);
  EXPECT_EQ(A, B);
  // The fixed key is the marker on every machine: no stored setting replaces it.
  EXPECT_EQ(UnJumbleString(A, StringToCodePage(JumblePrefix_v01, SystemAnsiCodePage())), u"x1");
  {
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(JumbleRegPath, true));
    Reg.WriteString(u"MarkerKey", u"other key");
  }
  Cn->SetPasswordStorage(psNotSecure);
  Cn->GetSavedPassword(B);
  EXPECT_EQ(A, B);
  Cn->SetPasswordStorage(psKeyFromEnviron);
  ScopedEnv Key("ZOZ_PASSKEY", std::string("another key"));
  Cn->GetSavedPassword(B);
  EXPECT_NE(A, B);
  Cn->ReadPasswordRemembered(true);
  EXPECT_EQ(Cn->PasswordStorage(), psKeyFromUserReg);
}

TEST_F(ConnectionTest, LoginMemoryKeepsDatabaseUserAndRolePerProgramAndComponent) {
  TRecordingHandler H;
  H.ExeName = u"/opt/x/App.exe";
  TComponent Module(Session);
  Module.SetName(u"DM");
  auto* Db = new TDA_Connection(&Module);
  Db->SetName(u"DB");
  Db->SetLoginRegKey(u"%DEFAULT%");
  EXPECT_EQ(Db->LoginMemoryKey(true), u"Software\\VUV\\ZOZ\\Apps\\App\\DM.DB\\Settings");
  Db->Params()->SetText(u"PATH=/a.fdb\r\nUSER NAME=first");
  Db->SetLoginPrompt(true);
  Db->SetOnLogin([&](TObject*, bool&) {});
  Db->Connect();
  Db->Disconnect();
  {
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKeyReadOnly(u"Software\\VUV\\ZOZ\\Apps\\App\\DM.DB\\Settings"));
    EXPECT_EQ(Reg.ReadString(u"LastUser"), u"first");
    EXPECT_EQ(Reg.ReadString(u"Database"), u"/a.fdb");
  }
  // The next login starts from what was remembered.
  Db->Params()->SetText(u"PATH=/other.fdb\r\nUSER NAME=second");
  String SeenUser, SeenPath;
  Db->SetOnLogin([&](TObject*, bool&) {
    SeenUser = Db->Username();
    SeenPath = Db->Path();
  });
  Db->Connect();
  EXPECT_EQ(SeenUser, u"first");
  EXPECT_EQ(SeenPath, u"/a.fdb");
  Db->Disconnect();
  // Run from a development environment: no login memory, even where that program has some.
  H.ExeName = u"C:\\IDE\\bds.exe";
  {
    TRegistry Reg;
    ASSERT_TRUE(Reg.OpenKey(u"Software\\VUV\\ZOZ\\Apps\\bds\\DM.DB\\Settings", true));
    Reg.WriteString(u"LastUser", u"remembered");
    Reg.WriteString(u"Database", u"/remembered.fdb");
  }
  Db->Params()->SetText(u"PATH=/third.fdb\r\nUSER NAME=third");
  Db->Connect();
  EXPECT_EQ(SeenUser, u"third");
  EXPECT_EQ(SeenPath, u"/third.fdb");
  Db->Disconnect();
  // No login dialog, no login memory.
  Db->SetLoginPrompt(false);
  Db->Params()->SetText(u"PATH=/fourth.fdb\r\nUSER NAME=fourth");
  Db->Connect();
  EXPECT_FALSE(Db->LoginWasUsed());
  Db->Disconnect();
  delete Db;
}

// ---- Database component -------------------------------------------------------------------------

TEST_F(ConnectionTest, TheDatabaseKeepsItsOwnTransaction) {
  // Without a transaction factory there is no internal transaction (the transaction unit's own
  // factory is put back at the end).
  const TDA_DefaultTransactionFactory Installed = DA_DefaultTransactionFactory;
  auto Reset = OnScopeExit([Installed] { DA_DefaultTransactionFactory = Installed; });
  DA_DefaultTransactionFactory = nullptr;
  {
    auto* Plain = new TDA_Database(Session);
    EXPECT_EQ(Plain->DA_Transaction(), nullptr);
    EXPECT_EQ(MessageOf([&] { Plain->ExecSQL(u"DELETE FROM T"); }),
              u"Invalid Internal DA_Transaction");
    EXPECT_EQ(Plain->GetDriverName(), u"INTRBASE");
    delete Plain;
  }
  DA_DefaultTransactionFactory = [](TComponent* AOwner) -> TDA_Component* {
    return new TFakeTransaction(AOwner);
  };
  auto* Db = new TDA_Database(Session);
  auto* Tr = dynamic_cast<TFakeTransaction*>(Db->DA_Transaction());
  ASSERT_NE(Tr, nullptr);
  EXPECT_EQ(Tr->Owner(), Db);
  EXPECT_EQ(Tr->Connection, Db);
  EXPECT_EQ(Db->GetDefaultTransaction(), Tr);
  Db->SetName(u"Main");
  EXPECT_EQ(Tr->Name(), u"trMain");
  Db->SetDefaultTransaction(Tr);
  Db->SetDefaultTransaction(nullptr);
  EXPECT_EQ(Db->GetDefaultTransaction(), Tr);
  TFakeTransaction Other(nullptr);
  EXPECT_EQ(MessageOf([&] { Db->SetDefaultTransaction(&Other); }),
            u"Cannot replace internal transaction as default");
  Db->ExecSQL(u"DELETE FROM T");
  EXPECT_EQ(Tr->Executed, (std::vector<String>{u"DELETE FROM T"}));
  // A plain connection makes its default transaction on first need, owned by itself.
  EXPECT_EQ(Cn->DefaultTransactionField(), nullptr);
  TDA_Component* Own = Cn->GetDefaultTransaction();
  ASSERT_NE(Own, nullptr);
  EXPECT_EQ(Own->Owner(), Cn);
  Cn->SetDefaultTransaction(&Other);
  EXPECT_EQ(Cn->GetDefaultTransaction(), &Other);
  Cn->SetDefaultTransaction(nullptr);
  delete Db;
}

// ---- Streaming ---------------------------------------------------------------------------------

TEST_F(ConnectionTest, ADatabaseRoundTripsThroughTheComponentStreamWithoutAClearPassword) {
  auto* A = new TDA_Database(Session);
  A->Params()->SetText(u"USER NAME=SYSDBA\r\nSERVER=srv\r\nPATH=/data/vesk.gdb\r\n"
                       u"CHARACTER SET=WIN1250\r\nSQL DIALECT=3");
  A->SetPasswordStorage(psNotSecure);
  A->SetPassword(u"tajne-heslo");
  A->SetKeepAliveInterval(120);
  A->SetEscapeCharacter(u'#');
  A->SetFieldEntryTypes({fetDomainName});
  A->SetLoginAttempts(5);
  A->SetMacroBegin(u"{{");
  A->SetParameterOrder(poNew);
  A->SetIsolation(tiConcurrency);
  A->SetLockWait(true);
  A->SetLockTimeout(7);
  A->SetReadOnly(true);
  TMemoryStream Stream;
  {
    TWriter W(&Stream);
    W.WriteProperties(A);
  }
  const std::string Raw(static_cast<const char*>(Stream.Memory()),
                        static_cast<std::size_t>(Stream.Size()));
  EXPECT_EQ(Raw.find("tajne-heslo"), std::string::npos);
  EXPECT_EQ(Raw.find("KeepConnection"), std::string::npos);  // at its default: not written
  auto* B = new TDA_Database(Session);
  Stream.SetPosition(0);
  B->BeginLoading();
  {
    TReader R(&Stream);
    R.ReadProperties(B);
  }
  B->EndLoading();
  EXPECT_EQ(B->Username(), u"SYSDBA");
  EXPECT_EQ(B->Server(), u"srv");
  EXPECT_EQ(B->Path(), u"/data/vesk.gdb");
  EXPECT_EQ(B->CharSet(), u"WIN1250");
  EXPECT_EQ(B->PasswordStorage(), psNotSecure);
  EXPECT_EQ(B->Password(), u"tajne-heslo");  // back through the jumbled saved password
  EXPECT_EQ(B->KeepAliveInterval(), 120);
  EXPECT_EQ(B->EscapeCharacter(), u'#');
  EXPECT_TRUE(B->FieldEntryTypes().Contains(fetDomainName));
  EXPECT_EQ(B->LoginAttempts(), 5);
  EXPECT_EQ(B->MacroBegin(), u"{{");
  EXPECT_EQ(B->ParameterOrder(), poNew);
  EXPECT_EQ(B->Isolation(), tiConcurrency);
  EXPECT_TRUE(B->LockWait());
  EXPECT_EQ(B->LockTimeout(), 7);
  EXPECT_TRUE(B->ReadOnly());
  EXPECT_FALSE(B->Connected());
}

// Every row of the published table is there by name. A connected connection streamed while the
// session stores active states comes back connected (after loading); SchemaCacheDir and a
// default transaction that is not the connection's own travel too; the views of Params,
// the read-only values and a default at its value stay out.
TEST_F(ConnectionTest, ThePublishedTableAndWhatTravelsOfIt) {
  for (const Char* Name :
       {u"DA_Session", u"AliasName", u"KeepAliveInterval", u"KeepConnection", u"AnnounceFocus",
        u"CacheStatementHandles", u"DefaultTransaction", u"EscapeCharacter", u"FieldEntryTypes",
        u"DefaultNoCase", u"DefaultNoLengthCheck", u"DefaultNoTrailing", u"DefaultNoTrimming",
        u"LocalDatabasePrefix", u"LoginCaption", u"LoginHelpContext", u"LoginSQLRoleList",
        u"LoginSQLRolePrefix", u"LoginUsernamePrefix", u"LoginPrompt", u"LoginAborted",
        u"LoginAbortedShowMessage", u"LoginAttempts", u"LoginDBReadOnly", u"LoginRegKey",
        u"Username", u"Password", u"PasswordStorage", u"TrustedAuthOnly", u"Server",
        u"SQLDialect", u"SQLRole", u"Path", u"License", u"SysDBA", u"CharSet",
        u"ColumnAttributes", u"GeneratorLinks", u"MessageFile", u"Protocol", u"ForcedWrites",
        u"DBKeyScope", u"ReservePageSpace", u"DatabaseName", u"PageSize", u"SweepInterval",
        u"SchemaCacheDir", u"Connected", u"MacroBegin", u"MacroEnd", u"ParameterOrder",
        u"InstanceName", u"_ConnectionLinkCount", u"_TransactionCount", u"_StatementCount",
        u"_DatasetCount"})
    EXPECT_NE(GetPropInfo(Cn, Name), nullptr) << StringToUtf8(Name);
  for (const Char* Name : {u"LoginAborted", u"_ConnectionLinkCount", u"_DatasetCount"})
    EXPECT_TRUE(GetPropInfo(Cn, Name)->IsReadOnly()) << StringToUtf8(Name);
  const String CacheDir = Utf8ToString(Dir.Sub("schema"));
  auto RoundTrip = [&](TDA_Connection* From, TDA_Connection* To) {
    TMemoryStream Stream;
    {
      TWriter W(&Stream);
      W.WriteProperties(From);
    }
    Stream.SetPosition(0);
    To->BeginLoading();
    {
      TReader R(&Stream);
      R.ReadProperties(To);
    }
    To->EndLoading();
    return std::string(static_cast<const char*>(Stream.Memory()),
                       static_cast<std::size_t>(Stream.Size()));
  };
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nCHARACTER SET=WIN1250\r\nFORCED WRITES=TRUE");
  Cn->SetSchemaCacheDir(CacheDir);
  auto* Shared = new TDA_Transaction(Session);
  Cn->SetDefaultTransaction(Shared);
  Cn->Connect();
  // Without StoreActive a connected connection loads disconnected.
  auto* B = new TDA_Connection(Session);
  std::string Raw = RoundTrip(Cn, B);
  EXPECT_EQ(Raw.find("Connected"), std::string::npos);
  EXPECT_FALSE(B->Connected());
  EXPECT_EQ(B->SchemaCacheDir(), CacheDir);
  EXPECT_EQ(B->ForcedWrites(), dpbTrue);  // through Params
  for (const char* Out : {"ForcedWrites", "Protocol", "LoginAborted", "_TransactionCount",
                          "KeepAliveInterval", "DefaultTransaction"})
    EXPECT_EQ(Raw.find(Out), std::string::npos) << Out;
  // With it, the connection comes back connected.
  Session->SetStoreActive(true);
  auto* C = new TDA_Connection(Session);
  const int Attaches = Server.Attaches;
  Raw = RoundTrip(Cn, C);
  EXPECT_NE(Raw.find("Connected"), std::string::npos);
  EXPECT_TRUE(C->Connected());
  EXPECT_EQ(Server.Attaches, Attaches + 1);
  Session->SetStoreActive(false);
  // A default transaction of the connection's own is not stored; another one is.
  EXPECT_TRUE(GetPropInfo(Cn, u"DefaultTransaction")->StoredFn(Cn));
  EXPECT_FALSE(GetPropInfo(B, u"DefaultTransaction")->StoredFn(B));
  ASSERT_NE(B->GetDefaultTransaction(), nullptr);  // made by the connection itself
  EXPECT_FALSE(GetPropInfo(B, u"DefaultTransaction")->StoredFn(B));
  Cn->SetDefaultTransaction(nullptr);
  delete Shared;
}

// Params read from an older stream go through the reading rules: an old "SERVER NAME" line
// becomes its parameters, and a clear password that the storage does not keep in Params is
// dropped.
TEST_F(ConnectionTest, ParamsReadFromAStreamFollowTheReadingRules) {
  TMemoryStream Stream;
  {
    TWriter W(&Stream);
    W.WritePropName(u"Params");
    W.WriteListBegin();
    W.WriteString(u"USER NAME=u");
    W.WriteString(u"SERVER NAME=srv:/data/old.fdb");
    W.WriteString(u"PASSWORD=secret");
    W.WriteListEnd();
    W.WritePropName(String());
  }
  Stream.SetPosition(0);
  Cn->BeginLoading();
  {
    TReader R(&Stream);
    R.ReadProperties(Cn);
  }
  Cn->EndLoading();
  EXPECT_EQ(Cn->Params()->IndexOfName(u"SERVER NAME"), -1);
  EXPECT_EQ(Cn->Database(), u"srv:/data/old.fdb");
  EXPECT_EQ(Cn->Server(), u"srv");
  EXPECT_EQ(Cn->Password(), u"");
  EXPECT_EQ(Cn->Username(), u"u");
}

// Parameter 2 is written where it is read: the "LOCAL PASSWORD" line of a local connection that
// has one, else "PASSWORD"; never both.
TEST_F(ConnectionTest, ThePasswordParameterIsWrittenWhereItIsRead) {
  struct Case {
    const char16_t* Params;
    const char* Written;
  } Cases[] = {
      {u"PATH=/a.fdb\r\nLOCAL PASSWORD=old", "LOCAL PASSWORD"},
      {u"PATH=/a.fdb", "PASSWORD"},
      {u"PROTOCOL=TCP/IP\r\nSERVER=srv\r\nPATH=/a.fdb\r\nLOCAL PASSWORD=old", "PASSWORD"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Written);
    Cn->Params()->SetText(C.Params);
    Cn->SetPrm(2, u"newer");
    EXPECT_EQ(Cn->GetPrm(2), u"newer");
    EXPECT_EQ(Cn->Params()->Values(Utf8ToString(C.Written)), u"newer");
    Cn->SetPasswordStorage(psParams);
    Cn->SetPassword(u"newest");
    EXPECT_EQ(Cn->Password(), u"newest");
    int Lines = 0;
    for (Integer I = 0; I < Cn->Params()->Count(); ++I)
      Lines += Cn->Params()->Strings(I).find(u"newe") != String::npos;
    EXPECT_EQ(Lines, 1);
    Cn->SetPasswordStorage(psNone);
  }
}

TEST_F(ConnectionTest, TheColumnSettingListsTravelInTheComponentStreamWhenTheyHoldLines) {
  auto* A = new TDA_Connection(Session);
  A->ColumnSetting(TDA_Connection::csFieldsDisplayFormat)->SetText(u"PRICE=0.00\r\nQTY=#,##0");
  A->ColumnSetting(TDA_Connection::csColumnAttributes)->SetText(u"ID=REQUIRED");
  A->ColumnSetting(TDA_Connection::csGeneratorLinks)->SetText(u"T.ID=GEN_T");
  TMemoryStream Stream;
  {
    TWriter W(&Stream);
    W.WriteProperties(A);
  }
  const std::string Raw(static_cast<const char*>(Stream.Memory()),
                        static_cast<std::size_t>(Stream.Size()));
  EXPECT_NE(Raw.find("FieldsDisplayFormat"), std::string::npos);
  EXPECT_EQ(Raw.find("FieldsVisible"), std::string::npos);  // empty: not written
  auto* B = new TDA_Connection(Session);
  B->ColumnSetting(TDA_Connection::csFieldsDisplayFormat)->SetText(u"OLD=x");  // replaced
  Stream.SetPosition(0);
  B->BeginLoading();
  {
    TReader R(&Stream);
    R.ReadProperties(B);
  }
  B->EndLoading();
  for (auto Which : {TDA_Connection::csFieldsDisplayFormat, TDA_Connection::csColumnAttributes,
                     TDA_Connection::csGeneratorLinks, TDA_Connection::csFieldsVisible})
    EXPECT_EQ(B->ColumnSetting(Which)->Text(), A->ColumnSetting(Which)->Text()) << Which;
  // Writing a list through its published form copies it.
  TDA_StringProperty L;
  L.Add(u"NAME=Jméno");
  const TPropInfo* P = GetPropInfo(B, u"FieldsDisplayLabel");
  ASSERT_NE(P, nullptr);
  SetObjectProp(B, P, &L);
  EXPECT_EQ(B->ColumnSetting(TDA_Connection::csFieldsDisplayLabel)->Values(u"NAME"), u"Jméno");
  EXPECT_NE(GetObjectProp(B, P), &L);
}

// A registry key store that cannot be opened or created gives no key: the password is then not
// streamed at all, rather than streamed as it is.
TEST_F(ConnectionTest, APasswordWithoutItsRegistryKeyIsNotStreamedInTheClear) {
  ScopedEnv NoStore("MORVELT_REGISTRY_DIR", std::string("/dev/null/no-store"));
  for (TDA_PasswordStorage Storage : {psKeyFromUserReg, psKeyFromMachineReg}) {
    Cn->SetPasswordStorage(Storage);
    Cn->SetPassword(u"heslo");
    String Saved;
    Cn->GetSavedPassword(Saved);
    EXPECT_EQ(Saved.find(u"heslo"), String::npos) << Storage;
    EXPECT_EQ(Saved, u"") << Storage;
  }
}

// The two registry kinds take the level-2 key of their own root's store; the store's root is
// switched only for that and only under AttachCS, so an attach elsewhere never sees it moved.
TEST_F(ConnectionTest, RegistryKeysComeFromTheirOwnRootUnderTheAttachLock) {
  const String UserKey = u"user-key-16chars", MachineKey = u"mach-key-16chars";
  for (auto [Root, Key] : {std::pair{HKEY_CURRENT_USER, UserKey},
                           std::pair{HKEY_LOCAL_MACHINE, MachineKey}}) {
    TRegistry Reg;
    Reg.SetRootKey(Root);
    ASSERT_TRUE(Reg.OpenKey(JumbleRegPath, true));
    Reg.WriteString(JumbleKeyLevel, u"2");
    Reg.WriteString(JumbleKeyName, Key);
    Reg.CloseKey();
  }
  const HKEY RootBefore = JumbleRegKey;
  Cn->SetPassword(u"heslo");
  for (auto [Storage, Key] : {std::pair{psKeyFromUserReg, UserKey},
                              std::pair{psKeyFromMachineReg, MachineKey}}) {
    Cn->SetPasswordStorage(Storage);
    String Saved;
    Cn->GetSavedPassword(Saved);
    EXPECT_EQ(Saved, JumbleString(u"heslo", StringToCodePage(Key, SystemAnsiCodePage()), 1))
        << Storage;
    EXPECT_EQ(JumbleRegKey, RootBefore) << Storage;
  }
  // While another thread holds the attach lock the key is not read.
  Cn->SetPasswordStorage(psKeyFromMachineReg);
  ASSERT_NE(AttachCS, nullptr);
  AttachCS->Enter();
  std::atomic<bool> Done{false};
  String Saved;
  std::thread Reader([&] {
    Cn->GetSavedPassword(Saved);
    Done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(Done.load());
  AttachCS->Leave();
  Reader.join();
  EXPECT_TRUE(Done.load());
  EXPECT_EQ(Saved, JumbleString(u"heslo", StringToCodePage(MachineKey, SystemAnsiCodePage()), 1));
}

namespace {
// Every component under C, C included.
int ComponentsUnder(TComponent* C) {
  int N = 1;
  for (Integer I = 0; I < C->ComponentCount(); ++I) N += ComponentsUnder(C->Components(I));
  return N;
}
}  // namespace

// A module holding a connection, a database or a transaction is written without the components
// they made themselves, writing makes none, and a module built the same way reads it back.
TEST_F(ConnectionTest, AModuleWithDataAccessComponentsLoadsAgain) {
  const String CacheDir = Utf8ToString(Dir.Sub("schema"));
  struct TCase {
    const char* What;
    std::function<TComponent*(TComponent* Module)> Build;
    std::function<void(TComponent*)> Set;
    std::function<void(TComponent*)> Check;
  } Cases[] = {
      {"connection", [&](TComponent* M) { return TDA_Component::CreateForSession<TDA_Connection>(M, Session); },
       [](TComponent* C) { static_cast<TDA_Connection*>(C)->SetLoginAttempts(5); },
       [](TComponent* C) { EXPECT_EQ(static_cast<TDA_Connection*>(C)->LoginAttempts(), 5); }},
      {"connection with a schema cache folder",
       [&](TComponent* M) { return TDA_Component::CreateForSession<TDA_Connection>(M, Session); },
       [&](TComponent* C) { static_cast<TDA_Connection*>(C)->SetSchemaCacheDir(CacheDir); },
       [&](TComponent* C) { EXPECT_EQ(static_cast<TDA_Connection*>(C)->SchemaCacheDir(), CacheDir); }},
      {"database with settings of its transaction",
       [&](TComponent* M) { return TDA_Component::CreateForSession<TDA_Database>(M, Session); },
       [](TComponent* C) {
         static_cast<TDA_Database*>(C)->SetIsolation(tiConcurrency);
         static_cast<TDA_Database*>(C)->SetLockTimeout(7);
       },
       [](TComponent* C) {
         EXPECT_EQ(static_cast<TDA_Database*>(C)->Isolation(), tiConcurrency);
         EXPECT_EQ(static_cast<TDA_Database*>(C)->LockTimeout(), 7);
       }},
      {"transaction joined to a connection",
       [&](TComponent* M) { return TDA_Component::CreateForSession<TDA_Transaction>(M, Session); },
       [&](TComponent* C) {
         static_cast<TDA_Transaction*>(C)->AddConnection(Cn);
         static_cast<TDA_Transaction*>(C)->SetIsolation(tiConcurrency);
       },
       [](TComponent* C) { EXPECT_EQ(static_cast<TDA_Transaction*>(C)->Isolation(), tiConcurrency); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TComponent Out(nullptr), In(nullptr);
    Out.SetName(u"Module");
    In.SetName(u"Module");
    TComponent* A = C.Build(&Out);
    A->SetName(u"Db");
    C.Set(A);
    TComponent* B = C.Build(&In);
    B->SetName(u"Db");
    const int Made = ComponentsUnder(&Out);
    const std::string Raw = testsupport::StreamBytes(&Out);
    EXPECT_EQ(ComponentsUnder(&Out), Made);
    EXPECT_EQ(Raw.find("trDb"), std::string::npos);
    const int Ready = ComponentsUnder(&In);
    TMemoryStream S;
    S.WriteBuffer(Raw.data(), static_cast<Int64>(Raw.size()));
    S.SetPosition(0);
    TReader(&S).ReadRootComponent(&In);
    C.Check(B);
    // What the component made is not in the stream, by name or by class; reading made only what
    // the settings make.
    std::vector<TComponent*> Own{A};
    for (std::size_t I = 0; I < Own.size(); ++I)
      for (Integer K = 0; K < Own[I]->ComponentCount(); ++K) Own.push_back(Own[I]->Components(K));
    for (std::size_t I = 1; I < Own.size(); ++I) {
      if (!Own[I]->Name().empty())
        EXPECT_EQ(Raw.find(StringToUtf8(Own[I]->Name())), std::string::npos);
      if (Own[I]->ClassName() != A->ClassName())
        EXPECT_EQ(Raw.find(StringToUtf8(Own[I]->ClassName())), std::string::npos);
    }
    EXPECT_LE(ComponentsUnder(&In) - Ready, ComponentsUnder(&Out) - 2);
  }
}

// The password lines of Params follow the storage: with psParams they travel jumbled (never in
// clear) and are kept, with any other storage neither PASSWORD nor a local connection's LOCAL
// PASSWORD travels, and one read from an older stream is dropped.
TEST_F(ConnectionTest, ThePasswordLinesOfParamsFollowTheStorageInAStream) {
  struct TCase {
    TDA_PasswordStorage Storage;
    const Char* Params;
    const char* Line;  // the line that travels jumbled, or nullptr when none travels
    const Char* PasswordBack;
  } Cases[] = {
      {psParams, u"PATH=/a.fdb\r\nPASSWORD=pw", "PASSWORD=.KnOtTe.07.", u"pw"},
      {psParams, u"PATH=/a.fdb\r\nLOCAL PASSWORD=secret", "LOCAL PASSWORD=.KnOtTe.07.",
       u"secret"},
      {psNone, u"PATH=/a.fdb\r\nPASSWORD=pw", nullptr, u""},
      {psNone, u"PATH=/a.fdb\r\nLOCAL PASSWORD=secret", nullptr, u""},
      {psNotSecure, u"PATH=/a.fdb\r\nPASSWORD=pw", nullptr, u"pw"},
      {psNotSecure, u"PATH=/a.fdb\r\nLOCAL PASSWORD=secret", nullptr, u"secret"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Storage << " " << testsupport::U8(C.Params));
    auto* A = new TDA_Connection(Session);
    A->Params()->SetText(C.Params);
    A->SetPasswordStorage(C.Storage);
    TMemoryStream Stream;
    {
      TWriter W(&Stream);
      W.WriteProperties(A);
    }
    const std::string Raw(static_cast<const char*>(Stream.Memory()),
                          static_cast<std::size_t>(Stream.Size()));
    EXPECT_EQ(Raw.find("PASSWORD=pw"), std::string::npos);
    EXPECT_EQ(Raw.find("secret"), std::string::npos);
    EXPECT_EQ(Raw.find("PASSWORD=") != std::string::npos, C.Line != nullptr);
    if (C.Line) EXPECT_NE(Raw.find(C.Line), std::string::npos);
    auto* B = new TDA_Connection(Session);
    Stream.SetPosition(0);
    B->BeginLoading();
    {
      TReader R(&Stream);
      R.ReadProperties(B);
    }
    B->EndLoading();
    EXPECT_EQ(B->Password(), C.PasswordBack);
    if (C.Line) EXPECT_EQ(B->Params()->Text(), A->Params()->Text());
  }
  // A stream written before the lines were jumbled, with a clear password line, still reads.
  for (const Char* Line : {u"PASSWORD=pw", u"LOCAL PASSWORD=pw"}) {
    TMemoryStream Clear;
    {
      TWriter W(&Clear);
      W.WritePropName(u"PasswordStorage");
      W.WriteIdent(u"psParams");
      W.WritePropName(u"Params");
      W.WriteListBegin();
      W.WriteString(u"PATH=/a.fdb");
      W.WriteString(Line);
      W.WriteListEnd();
      W.WritePropName(String());
    }
    Clear.SetPosition(0);
    auto* B = new TDA_Connection(Session);
    B->BeginLoading();
    {
      TReader R(&Clear);
      R.ReadProperties(B);
    }
    B->EndLoading();
    EXPECT_EQ(B->Password(), u"pw") << testsupport::U8(Line);
  }
  // A clear local password in an older stream is not kept without psParams.
  TMemoryStream Old;
  {
    TWriter W(&Old);
    W.WritePropName(u"Params");
    W.WriteListBegin();
    W.WriteString(u"PATH=/a.fdb");
    W.WriteString(u"LOCAL PASSWORD=secret");
    W.WriteListEnd();
    W.WritePropName(String());
  }
  Old.SetPosition(0);
  Cn->BeginLoading();
  {
    TReader R(&Old);
    R.ReadProperties(Cn);
  }
  Cn->EndLoading();
  EXPECT_EQ(Cn->Params()->IndexOfName(u"LOCAL PASSWORD"), -1);
  EXPECT_EQ(Cn->Password(), u"");
}

// A disconnect to the pool that a BeforeDisconnect handler refuses leaves the connection as it
// was: still attached, its handle its own (detached by its next disconnect), and nothing parked
// in the pool that another connection could take while this one still uses it.
TEST_F(ConnectionTest, ADisconnectToThePoolThatIsRefusedParksNothing) {
  Cn->Params()->SetText(u"PATH=/a.fdb\r\nUSER NAME=u\r\nCHARACTER SET=WIN1250");
  Cn->Connect();
  const isc_db_handle Own = Cn->dbHandle();
  Cn->SetBeforeDisconnect([](TObject*) { throw Exception(u"not now"); });
  EXPECT_EQ(MessageOf([&] { Cn->DisconnectToPool(); }), u"not now");
  Cn->SetBeforeDisconnect(nullptr);
  EXPECT_TRUE(Cn->Connected());
  EXPECT_EQ(Cn->dbHandle(), Own);
  EXPECT_FALSE(Cn->IsHandleShared());
  // The pool holds nothing under the connection's values.
  isc_db_handle Parked = 0;
  Lib.GrabHandleFromConnectionPool(Cn->ConnectedDatabase(), Cn->ConnectedUsername(),
                                   Cn->Password(), Cn->ConnectedRolename(),
                                   Cn->ConnectedCharSet(), Parked);
  EXPECT_EQ(Parked, 0u);
  // The connection's own disconnect detaches its handle.
  const int Detaches = Server.Detaches;
  Cn->Disconnect();
  EXPECT_EQ(Server.Detaches, Detaches + 1);
}
