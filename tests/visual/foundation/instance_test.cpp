// The previous-instance channel between two processes: the second finds the first by name and
// its data reaches the first one's receivers on its GUI thread before the send returns.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestSandbox.h"
#include "ThreadQueue.h"
#include "Threads.h"
#include "VLKApplication.h"
#include "VLKInstance.h"

extern char** environ;

namespace {

// Starts the peer and serves this thread's queue until it ends; returns its exit code.
int RunPeer(const std::string& Name, const std::string& Data) {
  std::vector<std::string> Args = {VLK_INSTANCE_PEER, Name, Data};
  std::vector<char*> Argv;
  for (auto& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid;
  if (posix_spawn(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0) return -1;
  auto Queue = CurrentThreadQueue();
  auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    Queue->WaitForItems(20);
    Queue->ProcessPending();
    int Status;
    if (::waitpid(Pid, &Status, WNOHANG) == Pid)
      return WIFEXITED(Status) ? WEXITSTATUS(Status) : -2;
    if (std::chrono::steady_clock::now() > Until) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, &Status, 0);
      return -3;
    }
  }
}

class PrevInstance : public ::testing::Test {
protected:
  testsupport::TempDir Dir;
  testsupport::ScopedEnv Runtime{"XDG_RUNTIME_DIR", Dir.Path()};
};

}  // namespace

TEST_F(PrevInstance, SecondProcessDeliversToTheFirst) {
  TVLKApplication First(true, u"PEER.TEST");
  ASSERT_FALSE(First.IsPrevRunning());
  std::vector<std::string> Got;
  UInt64 GotOn = 0;
  First.RegisterDataReceiver([&](TObject* Sender, const void* Data, Integer Size) {
    EXPECT_EQ(Sender, &First);
    Got.emplace_back(static_cast<const char*>(Data), static_cast<std::size_t>(Size));
    GotOn = GetCurrentThreadId();
  });
  EXPECT_EQ(RunPeer("PEER.TEST", "open C:\\data\\file.enc"), 0);
  ASSERT_EQ(Got.size(), 1u);
  EXPECT_EQ(Got[0], "open C:\\data\\file.enc");
  EXPECT_EQ(GotOn, GetCurrentThreadId());
  // Without a first instance of that name the peer finds none.
  EXPECT_EQ(RunPeer("OTHER.TEST", "x"), 3);
}

TEST_F(PrevInstance, LaterChannelsSeeTheFirstAndFramesAreChecked) {
  TVLKInstanceChannel First(u"CAP.TEST");
  ASSERT_TRUE(First.Valid());
  ASSERT_FALSE(First.IsPrevRunning());
  int Calls = 0;
  ASSERT_TRUE(First.Listen([&](const Byte*, std::size_t) { ++Calls; }));
  TVLKInstanceChannel Second(u"CAP.TEST");
  EXPECT_TRUE(Second.IsPrevRunning());
  std::vector<Byte> Big(VLKMaxInstanceFrame + 1);
  EXPECT_FALSE(Second.Send(Big.data(), Big.size()));

  // A frame announcing more than the cap is dropped without an acknowledgement.
  int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un A{};
  A.sun_family = AF_UNIX;
  std::strncpy(A.sun_path, First.SocketPath().c_str(), sizeof(A.sun_path) - 1);
  ASSERT_EQ(::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof(A)), 0);
  Byte Hdr[4] = {0xFF, 0xFF, 0xFF, 0x7F};
  ASSERT_EQ(::send(Fd, Hdr, 4, MSG_NOSIGNAL), 4);
  Byte Ack = 0;
  EXPECT_LE(::recv(Fd, &Ack, 1, 0), 0);
  ::close(Fd);
  CurrentThreadQueue()->ProcessPending();
  EXPECT_EQ(Calls, 0);
  // The folder is the user's alone.
  struct stat St {};
  ASSERT_EQ(::stat(TVLKInstanceChannel::Folder().c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0700u);
}

// A peer of the same user that trickles one byte now and then is dropped once its frame is
// overdue, however steadily it trickles: a real second instance behind it still gets through.
TEST_F(PrevInstance, ATricklingPeerCannotHoldTheListener) {
  TVLKInstanceChannel First(u"SLOW.TEST");
  ASSERT_TRUE(First.Valid());
  std::vector<std::string> Got;
  ASSERT_TRUE(First.Listen([&](const Byte* Data, std::size_t Size) {
    Got.emplace_back(reinterpret_cast<const char*>(Data), Size);
  }));
  std::atomic<bool> Stop{false};
  std::thread Slow([&] {
    int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un A{};
    A.sun_family = AF_UNIX;
    std::strncpy(A.sun_path, First.SocketPath().c_str(), sizeof(A.sun_path) - 1);
    if (::connect(Fd, reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0) {
      // A frame of 100 bytes, one byte every 400 ms: each read is well within any per-read
      // time-out, the whole frame would take 42 s.
      const Byte Frame[4] = {100, 0, 0, 0};
      for (int I = 0; !Stop && I < 104; ++I) {
        Byte B = I < 4 ? Frame[I] : Byte('x');
        if (::send(Fd, &B, 1, MSG_NOSIGNAL) != 1) break;
        for (int T = 0; T < 8 && !Stop; ++T) ::usleep(50000);
      }
    }
    ::close(Fd);
  });
  ::usleep(300000);  // the listener is busy with the trickling peer
  std::atomic<bool> Done{false};
  bool Sent = false;
  auto Start = std::chrono::steady_clock::now();
  std::thread Sender([&] {
    TVLKInstanceChannel Second(u"SLOW.TEST");
    Sent = Second.IsPrevRunning() && Second.Send("hello", 5, 12000);
    Done = true;
  });
  auto Queue = CurrentThreadQueue();
  while (!Done) {
    Queue->WaitForItems(20);
    Queue->ProcessPending();
  }
  double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  Stop = true;
  Sender.join();
  Slow.join();
  EXPECT_TRUE(Sent) << Seconds << " s";
  EXPECT_LT(Seconds, VLKInstanceFrameTimeoutMs / 1000.0 + 4) << Seconds << " s";
  EXPECT_EQ(Got, std::vector<std::string>{"hello"});
}
