// The end signals end the program also after the embedded database engine has attached (it
// puts handlers of its own on them that keep the process alive), and a batch file with a
// password does not outlive the signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "EmbeddedDatabase.h"
#include "FileIO.h"
#include "Files.h"
#include "Forms.h"
#include "Program.h"
#include "TestSandbox.h"

namespace {

class EndSignalsDbTest : public testsupport::EmbeddedDatabaseTest {};

// Lets the GUI thread serve what waits for it until Done or the time is up.
template <class F>
bool Until(F Done) {
  for (int I = 0; I < 400 && !Done(); ++I) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return Done();
}

TEST_F(EndSignalsDbTest, EndTheProgramAfterTheDatabaseIsAttached) {
  Application->Initialize();
  // The fixture's database is attached: the engine has taken the end signals.
  struct sigaction Engine;
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &Engine), 0);
  EXPECT_NE(Engine.sa_handler, SIG_DFL);

  app::InstallEndSignals();
  testsupport::TempDir Dir("morvelt-end");
  const std::string Secret = Dir.Sub("SifInk.BAT");
  bool First = true;
  for (int Signal : {SIGTERM, SIGINT, SIGHUP}) {
    app::ResetEndRequest();
    ASSERT_TRUE(WriteFileBytes(TFileHandle::Open(Secret, O_WRONLY | O_CREAT, 0600).Get(),
                               "RideroCmd.exe e ... !\"heslo\""));
    app::SetSecretFile(Utf8ToString(Secret));
    ASSERT_EQ(::kill(::getpid(), Signal), 0);
    EXPECT_TRUE(Until([] { return app::EndRequested(); })) << Signal;
    // Removed by the signal itself, before anything else of the program runs.
    EXPECT_TRUE(Until([&] { return ::access(Secret.c_str(), F_OK) != 0; })) << Signal;
    // The message loop is told to end.
    if (First) {
      EXPECT_TRUE(Until([] { return Application->Terminated(); })) << Signal;
    }
    First = false;
  }
  app::SetSecretFile(String());
  app::ResetEndRequest();
}

}  // namespace
