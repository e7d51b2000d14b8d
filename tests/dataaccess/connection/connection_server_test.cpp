// Connections over TCP to a private Firebird server on 127.0.0.1 (scripts/fbserver; scripts/test
// starts one and names its folder in MORVELT_FBSERVER_DIR): attach, characteristics, and a server
// that dies under an open connection and comes back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "DA_Database.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "TestSandbox.h"

namespace {

std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path);
  std::string S;
  std::getline(In, S);
  return S;
}

std::string Script() { return std::string(MORVELT_SOURCE_DIR) + "/scripts/fbserver"; }

bool RunServerScript(const std::string& Command, const std::string& Dir) {
  const std::string Line = Script() + " " + Command + " '" + Dir + "' >> '" + Dir + ".log' 2>&1";
  return std::system(Line.c_str()) == 0;
}

// One server instance: the shared one of scripts/test, or one of the test's own.
struct TServer {
  std::string Dir, Port, Password;
  bool Load(const std::string& D) {
    Dir = D;
    Port = ReadFile(Dir + "/port");
    Password = ReadFile(Dir + "/password");
    return !Port.empty() && !Password.empty();
  }
  String Database(const std::string& File) const {
    return Utf8ToString("127.0.0.1/" + Port + ":" + Dir + "/data/" + File);
  }
};

class ConnectionServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    testsupport::EnsureFirebirdLock();
    const char* Dir = std::getenv("MORVELT_FBSERVER_DIR");
    ASSERT_TRUE(Dir && *Dir) << "the server tests need the server that scripts/test starts "
                                "(MORVELT_FBSERVER_DIR is not set)";
    ASSERT_TRUE(Shared.Load(Dir)) << "no server set up in " << Dir;
    Session = new TDA_Session(nullptr);
  }
  void TearDown() override { delete Session; }

  TDA_Connection* NewConnection(const TServer& S, const std::string& File) {
    auto* Cn = new TDA_Connection(Session);
    Cn->Params()->SetValues(u"USER NAME", u"SYSDBA");
    Cn->SetPasswordStorage(psNotSecure);
    Cn->SetPassword(Utf8ToString(S.Password));
    Cn->Params()->SetValues(u"CHARACTER SET", u"WIN1250");
    Cn->Params()->SetValues(u"SQL DIALECT", u"3");
    Cn->SetDatabaseName(S.Database(File));
    return Cn;
  }

  TServer Shared;
  TDA_Session* Session = nullptr;
};

}  // namespace

TEST_F(ConnectionServerTest, AttachesOverTcpAndCreatesTheDatabaseWhenAsked) {
  TDA_Connection* Cn = NewConnection(Shared, "attach.fdb");
  EXPECT_EQ(Cn->Protocol(), cpTCP_IP);
  EXPECT_EQ(Cn->Server(), Utf8ToString("127.0.0.1/" + Shared.Port));
  Cn->Connect(true);
  ASSERT_TRUE(Cn->Connected());
  EXPECT_EQ(Cn->CharID(), 51);
  EXPECT_EQ(Cn->CodePage(), 1250u);
  TDA_ConnectCharacteristics C;
  Cn->GetCharacteristics(C);
  EXPECT_EQ(C.dbServer_Major_Version, 3);
  EXPECT_TRUE(Cn->VerifyConnection());
  Cn->Disconnect();
  // A wrong password is the server's own refusal.
  Cn->SetPassword(u"wrong");
  const String Msg = testsupport::MessageOf<EDA_ISCError>([&] { Cn->Connect(); });
  EXPECT_NE(Msg, u"(no exception)");
  EXPECT_FALSE(Cn->Connected());
}

TEST_F(ConnectionServerTest, FormsWithoutALinuxTransportFailWithTheClientsOwnError) {
  // Trusted (operating-system) authentication, NetBEUI and SPX are kept as parameters and sent
  // as they are; the client refuses them here, and that refusal is what the caller sees.
  struct Case {
    const char* What;
    TDA_Protocol Protocol;
    bool Trusted;
  } Cases[] = {
      {"trusted authentication", cpTCP_IP, true},
      {"NetBEUI", cpNetBEUI, false},
      {"SPX", cpNovell, false},
  };
  for (const auto& C : Cases) {
    TDA_Connection* Cn = NewConnection(Shared, "attach.fdb");
    Cn->SetTrustedAuthOnly(C.Trusted);
    Cn->SetProtocol(C.Protocol);
    const String Msg = testsupport::MessageOf<EDA_ISCError>([&] { Cn->Connect(); });
    EXPECT_NE(Msg, u"(no exception)") << C.What;
    EXPECT_NE(Msg.find(u"ISC ERROR CODE:"), String::npos) << C.What;
    EXPECT_FALSE(Cn->Connected()) << C.What;
    delete Cn;
  }
}

TEST_F(ConnectionServerTest, AServerThatDiesIsNoticedAndAConnectionComesBackAfterItsRestart) {
  // An instance of this test's own, so that killing it disturbs no other test.
  testsupport::TempDir Root("morvelt-fbkill", testsupport::TestTempRoot());
  const std::string Dir = Root.Sub("server");
  ASSERT_TRUE(RunServerScript("setup", Dir)) << "cannot set up a server in " << Dir;
  ASSERT_TRUE(RunServerScript("start", Dir)) << "cannot start a server in " << Dir;
  struct TStop {
    std::string Dir;
    ~TStop() { RunServerScript("stop", Dir); }
  } Stop{Dir};
  TServer Own;
  ASSERT_TRUE(Own.Load(Dir));

  TDA_Connection* Cn = NewConnection(Own, "lost.fdb");
  Cn->Connect(true);
  ASSERT_TRUE(Cn->Connected());
  ASSERT_TRUE(Cn->VerifyConnection());

  ASSERT_TRUE(RunServerScript("kill", Dir));
  EXPECT_FALSE(Cn->VerifyConnection());
  EXPECT_TRUE(Cn->ConnectionWasLost());
  EXPECT_TRUE(Cn->Connected());  // still holding the handle until told otherwise
  Cn->Disconnect();              // no detach is sent to a server that is gone
  EXPECT_FALSE(Cn->Connected());

  ASSERT_TRUE(RunServerScript("start", Dir));
  Cn->Connect();
  ASSERT_TRUE(Cn->Connected());
  EXPECT_FALSE(Cn->ConnectionWasLost());
  EXPECT_TRUE(Cn->VerifyConnection());
  Cn->Disconnect();
}
