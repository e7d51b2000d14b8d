// Against the private Firebird server that scripts/test starts (MORVELT_FBSERVER_DIR): server
// accounts added, changed and deleted through a connection, the security database's path from the
// service manager, and a database event posted by one attachment and received by another.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "DA_Connection.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"

using testsupport::MessageOf;

namespace {

// Gives the file's first line, or an empty string when the file is missing or empty, because
// getline on a failed stream leaves S empty.
std::string ReadLine(const std::string& Path) {
  std::ifstream In(Path);
  std::string S;
  std::getline(In, S);
  return S;
}

class SecurityServerTest : public ::testing::Test {
protected:
  // The server directory names a port file and a password file. An ASSERT failing in SetUp stops
  // the test before its body runs.
  void SetUp() override {
    testsupport::EnsureFirebirdLock();
    const char* D = std::getenv("MORVELT_FBSERVER_DIR");
    ASSERT_TRUE(D && *D) << "the server tests need the server that scripts/test starts "
                            "(MORVELT_FBSERVER_DIR is not set)";
    Dir = D;
    Port = ReadLine(Dir + "/port");
    Password = ReadLine(Dir + "/password");
    ASSERT_FALSE(Port.empty() || Password.empty()) << "no server set up in " << Dir;
    // Each test gets its own session, which TearDown deletes.
    Session = new TDA_Session(nullptr);
  }
  void TearDown() override { delete Session; }
  String Server() const { return Utf8ToString("127.0.0.1/" + Port); }
  TDA_Connection* NewConnection(const std::string& File, const String& User, const String& Pass) {
    auto* Cn = new TDA_Connection(Session);
    Cn->Params()->SetValues(u"USER NAME", User);
    Cn->SetPasswordStorage(psNotSecure);
    Cn->SetPassword(Pass);
    Cn->Params()->SetValues(u"CHARACTER SET", u"UTF8");
    Cn->Params()->SetValues(u"SQL DIALECT", u"3");
    Cn->SetDatabaseName(Server() + Utf8ToString(":" + Dir + "/data/" + File));
    return Cn;
  }
  TDA_Connection* Admin(const std::string& File) {
    TDA_Connection* Cn = NewConnection(File, u"SYSDBA", Utf8ToString(Password));
    Cn->Connect(true);
    return Cn;
  }
  std::string Dir, Port, Password;
  TDA_Session* Session = nullptr;
};

// Events of one name, as the client's event parameter block and its answer.
struct TEventWait {
  // M guards Updated and Calls. Callback writes them when the client library calls it, and WaitFor
  // reads them on the test thread.
  std::mutex M;
  std::condition_variable Cv;
  std::string Updated;
  int Calls = 0;
  // Copies the answer block when one is given. A null Data still counts as a call but keeps the
  // previous block.
  static void Callback(void* Arg, ISC_USHORT Length, const ISC_UCHAR* Data) {
    auto* W = static_cast<TEventWait*>(Arg);
    std::lock_guard<std::mutex> L(W->M);
    if (Data) W->Updated.assign(reinterpret_cast<const char*>(Data), Length);
    ++W->Calls;
    W->Cv.notify_all();
  }
  // True once at least N calls have arrived; false if 20 seconds pass first.
  bool WaitFor(int N) {
    std::unique_lock<std::mutex> L(M);
    return Cv.wait_for(L, std::chrono::seconds(20), [&] { return Calls >= N; });
  }
};

// One-name event block: version byte 1, the name's length in one byte, the name's bytes, then the
// count as four bytes, low byte first. For example, a count of 258 gives the bytes 2, 1, 0, 0.
std::string EventBlock(const std::string& Name, uint32_t Count) {
  std::string B;
  B += static_cast<char>(1);  // version
  B += static_cast<char>(Name.size());
  B += Name;
  for (int i = 0; i < 4; ++i) B += static_cast<char>((Count >> (8 * i)) & 0xFF);
  return B;
}
// Reads the last four bytes low byte first. For a one-name block this is that name's count, and
// the block must hold at least four bytes.
uint32_t CountOf(const std::string& Block) {
  uint32_t C = 0;
  for (int i = 0; i < 4; ++i)
    C |= static_cast<uint32_t>(static_cast<unsigned char>(Block[Block.size() - 4 + i])) << (8 * i);
  return C;
}

}  // namespace

TEST_F(SecurityServerTest, AccountsAreAddedChangedAndDeletedWithTheConnectionsCredentials) {
  TDA_Connection* Cn = Admin("users.fdb");
  ASSERT_TRUE(Cn->Connected());
  // The SYSDBA check trims and ignores case, so " sysdba " is refused the same way as SYSDBA.
  EXPECT_EQ(MessageOf([&] { Cn->AlterUser(uaAddUser, u" sysdba ", u"x", u"", u"", u"", u""); }),
            u"Cannot add SYSDBA account");
  EXPECT_EQ(MessageOf([&] { Cn->AlterUser(uaDeleteUser, u"SYSDBA", u"", u"", u"", u"", u""); }),
            u"Cannot delete SYSDBA account");
  // The plain action number 3 raises nothing.
  EXPECT_EQ(MessageOf([&] { Cn->AlterUser(3, u"ANYONE", u"", u"", u"", u"", u""); }),
            u"(no exception)");

  // In case an earlier run stopped half-way.
  (void)MessageOf([&] { Cn->AlterUser(uaDeleteUser, u"S20_USER", u"", u"", u"", u"", u""); });
  Cn->AlterUser(uaAddUser, u"S20_USER", u"first1", u"", u"Adam", u"", u"Novak");
  TDA_Connection* User = NewConnection("users.fdb", u"S20_USER", u"first1");
  User->Connect();
  EXPECT_TRUE(User->Connected());
  // Two attachments to users.fdb: the administrator's and the new account's.
  EXPECT_EQ(Cn->Users()->Count(), 2);
  User->Disconnect();

  Cn->AlterUser(uaModifyUser, u"S20_USER", u"second2", u"", u"", u"", u"");
  // After the change the old password is refused, so connecting raises.
  EXPECT_NE(MessageOf([&] { User->Connect(); }), u"(no exception)");
  User->SetPassword(u"second2");
  User->Connect();
  EXPECT_TRUE(User->Connected());
  User->Disconnect();

  Cn->AlterUser(uaDeleteUser, u"S20_USER", u"", u"", u"", u"", u"");
  EXPECT_NE(MessageOf([&] { User->Connect(); }), u"(no exception)");
  EXPECT_FALSE(User->Connected());

  // The service manager, reached over TCP/IP, reports the security database inside the server's
  // data folder.
  const String Path = GetISC4Path(Session, Server(), cpTCP_IP, u"SYSDBA", Utf8ToString(Password));
  EXPECT_EQ(Path, Utf8ToString(Dir + "/data/security3.fdb"));
}

TEST_F(SecurityServerTest, ABlankLedNameIsTheTrimmedAccountAndNamesAloneKeepThePassword) {
  TDA_Connection* Cn = Admin("users.fdb");
  ASSERT_TRUE(Cn->Connected());
  (void)MessageOf([&] { Cn->AlterUser(uaDeleteUser, u"S54_USER", u"", u"", u"", u"", u""); });
  // The name is given with a leading and a trailing blank, and the connection below logs in with
  // the trimmed name.
  Cn->AlterUser(uaAddUser, u" S54_USER ", u"pass54", u"", u"", u"", u"");
  TDA_Connection* User = NewConnection("users.fdb", u"S54_USER", u"pass54");
  User->Connect();
  EXPECT_TRUE(User->Connected());
  User->Disconnect();

  // A change of the names only: the password stays as it was.
  Cn->AlterUser(uaModifyUser, u"S54_USER", u"", u"", u"Eva", u"", u"Novakova");
  EXPECT_EQ(MessageOf([&] { User->Connect(); }), u"(no exception)");
  EXPECT_TRUE(User->Connected());
  User->Disconnect();

  // The trimmed name is the account: deleting it by that name removes it.
  Cn->AlterUser(uaDeleteUser, u"S54_USER", u"", u"", u"", u"", u"");
  EXPECT_NE(MessageOf([&] { User->Connect(); }), u"(no exception)");
  EXPECT_FALSE(User->Connected());
}

TEST_F(SecurityServerTest, AnEventPostedByOneAttachmentReachesAnother) {
  TDA_Connection* Poster = Admin("events.fdb");
  TDA_Connection* Listener = Admin("events.fdb");
  ASSERT_TRUE(Poster->Connected() && Listener->Connected());
  // The name is non-ASCII, so its UTF-8 byte count, not its character count, goes into the block's
  // length byte.
  const std::string Name = "S20_ŽLUŤOUČKÝ";  // sent as UTF-8 on these attachments
  TEventWait W;
  std::string Block = EventBlock(Name, 0);
  ISC_LONG Id = 0;
  TDA_StatusVector St{};
  // First wait, with a count of 0; the answer gives the current count without any post.
  ASSERT_EQ(Session->isc_que_events(
                St.data(), Listener->pdbHandle(), &Id, static_cast<short>(Block.size()),
                reinterpret_cast<ISC_UCHAR*>(Block.data()), &TEventWait::Callback, &W),
            0);
  ASSERT_TRUE(W.WaitFor(1));  // the first answer gives the counts so far
  {
    std::lock_guard<std::mutex> L(W.M);
    // The answer is copied under the lock, because Callback may write W.Updated.
    Block = W.Updated;
  }
  const uint32_t Before = CountOf(Block);
  // Queues again with the counts just received, so the next answer comes only once the count
  // passes Before.
  ASSERT_EQ(Session->isc_que_events(
                St.data(), Listener->pdbHandle(), &Id, static_cast<short>(Block.size()),
                reinterpret_cast<ISC_UCHAR*>(Block.data()), &TEventWait::Callback, &W),
            0);
  Poster->PostEvent(Utf8ToString(Name));
  ASSERT_TRUE(W.WaitFor(2)) << "the event did not arrive";
  std::lock_guard<std::mutex> L(W.M);
  // The lock stays held while Updated is read; one post raises the count by exactly one.
  EXPECT_EQ(CountOf(W.Updated), Before + 1);
}
