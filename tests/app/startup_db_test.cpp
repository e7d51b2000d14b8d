// A start-up that stops before the job: the settings database opens, but one of its settings
// tables cannot be opened (an older companion database that has no PKA, a user without rights
// on PKB). The table's handler reports it, the job does not run, the window opens as for an
// interactive run, and the program ends with the status of a job that did not run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>

#include <filesystem>
#include <fstream>
#include <optional>

#include "EmbeddedDatabase.h"
#include "Files.h"
#include "Program.h"
#include "ProgramBody.h"
#include "TestPaths.h"
#include "TestSandbox.h"
#include "Units.h"
#include "VOredir.h"
#include "VOredirDm.h"
#include "dialog_answers.h"

using namespace app;

namespace {

// PKS and PKB as the companion makes them, without PKA; a row in each for 600802, and rights
// on PKS alone for the user PAVEL.
std::string OlderScript() {
  std::ifstream In(MORVELT_SOURCE_DIR + "/scripts/demo/vesk-tables.sql");
  std::string S;
  for (std::string L; std::getline(In, L);)
    if (L.rfind("--", 0) != 0) S += L + "\n";
  S = S.substr(0, S.find("CREATE TABLE PKA"));
  EXPECT_NE(S.find("CREATE TABLE PKB"), std::string::npos);
  return S +
         "INSERT INTO PKS (CISLO_ORG, SIF_VSTUP, SIF_MASKA, SIF_VYSTUP, DES_VSTUP, DES_VYSTUP) "
         "VALUES (600802, 'C:\\in', '*.txt', 'C:\\out', 'C:\\din', 'C:\\dout');"
         "INSERT INTO PKB (CISLO_ORG, SIF_VSTUP, SIF_VYSTUP) VALUES (600802, 'C:\\b', 'C:\\c');"
         "GRANT ALL ON PKS TO PAVEL;";
}

class StartupDbTest : public testsupport::EmbeddedDatabaseTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = OlderScript()}); }
};

// Runs the program's body with the argument given (none when empty) as the user given, answers
// its messages, closes the main window once it is up and answers the exit status.
int RunProgramBody(const std::string& Job, const std::string& User, const std::string& Db,
                   const testsupport::TempDir& Folder, std::vector<std::string>& Seen) {
  Application->Initialize();
  std::filesystem::create_directories(Folder.Sub("data/base"));
  std::ofstream(Folder.Sub("data/Vesk.set")) << "[IB]\r\n" << User << "=\r\nheslo=\r\n";
  EXPECT_EQ(::symlink(Db.c_str(), Folder.Sub("data/base/vesk.gdb").c_str()), 0);
  testsupport::ScopedEnv HomeVar("MORVELT_HOME", Folder.Path());
  TDialogs Dlg;
  bool Closed = false;
  QTimer Closer;
  Closer.setInterval(10);
  QObject::connect(&Closer, &QTimer::timeout, [&Closed] {
    if (Closed || !FrVOredir || !FrVOredir->Visible() || Screen->ActiveForm() != FrVOredir)
      return;
    Closed = true;
    FrVOredir->Close();
  });
  Closer.start();
  // A window that never comes up must not hold the test forever.
  QTimer::singleShot(20000, [] { Application->Terminate(); });
  const char* Args[] = {"morvelt", Job.c_str()};
  SetCommandLine(Job.empty() ? 1 : 2, Args);
  const int Status = ProgramBody();
  const char* Plain[] = {"morvelt"};
  SetCommandLine(1, Plain);
  EXPECT_TRUE(Closed) << "the main window never came up";
  Seen = Dlg.Seen;
  delete FrVOredir;
  delete DmRidero;
  // The next run's loop may run again after this one's Terminate.
  ResetUnits();
  return Status;
}

TEST_F(StartupDbTest, AJobWhoseStartUpStopsAtATableEndsAsNotRun) {
  const struct {
    const char* Job;
    const char* User;
    const char* Message;
    int Expected;
  } Cases[] = {
      // No table PKA.
      {"sip600802", "SYSDBA", "Morvelt: Nemohu změny uložit.", ExitCode::Refused},
      // No rights on PKB.
      {"DZZ600802", "PAVEL", "Morvelt: Jiná nespecifikovaná chyba s kódem 335544352",
       ExitCode::Refused},
      // The same start-up without a job: the program was closed.
      {"", "SYSDBA", "Morvelt: Nemohu změny uložit.", ExitCode::Done},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Job) + " as " + C.User);
    testsupport::TempDir Home("morvelt-startup", testsupport::TestTempRoot());
    std::vector<std::string> Seen;
    const int Status = RunProgramBody(C.Job, C.User, Path(), Home, Seen);
    EXPECT_EQ(Status, C.Expected);
    // The table's handler said so, at start-up and again at the layout; the job's question
    // never came and no batch file was written.
    EXPECT_EQ(Seen, std::vector<std::string>(2, C.Message));
    for (const char* B : {"MazEnc.BAT", "SifInk.BAT", "MazTxt.BAT", "DesInk.BAT"})
      EXPECT_FALSE(std::filesystem::exists(Home.Sub(B))) << B;
  }
}

}  // namespace
