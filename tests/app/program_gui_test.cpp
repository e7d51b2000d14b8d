// The program's end frees Application with its forms before returning from main.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "Files.h"
#include "FormatSettings.h"
#include "Forms.h"
#include "Program.h"
#include "ProgramBody.h"
#include "ProgramInstance.h"
#include "SysUtils.h"
#include "TestSandbox.h"
#include "dialog_answers.h"
#include "Units.h"

namespace {

std::vector<std::string> Events;

class TRecordingForm : public TForm {
  MORVELT_CLASS(TRecordingForm, TForm)
public:
  TRecordingForm(TComponent* AOwner, std::string AName) : TForm(AOwner), FName(std::move(AName)) {}
  ~TRecordingForm() override {
    // Application still stands while its forms go.
    Events.push_back(FName + (Application ? " (application alive)" : " (no application)"));
  }

private:
  std::string FName;
};

TEST(RunProgram, FreesTheApplicationAndItsFormsBeforeReturning) {
  Events.clear();
  const int Result = app::RunProgram([] {
    EXPECT_NE(Application, nullptr);
    new TRecordingForm(Application, "main");
    new TRecordingForm(Application, "settings");
    return 7;
  });
  EXPECT_EQ(Result, 7);
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(Events,
            (std::vector<std::string>{"settings (application alive)", "main (application alive)"}));
  InitializeUnits();  // the rest of this test program runs with the units started again

  Events.clear();
  EXPECT_EQ(app::RunProgram([]() -> int {
              new TRecordingForm(Application, "failing");
              throw std::runtime_error("start failed");
            }),
            1);
  EXPECT_EQ(Events, std::vector<std::string>{"failing (application alive)"});
  InitializeUnits();
}

TEST(Units, StartInDependencyOrderAndResetPutsSettingsBack) {
  const std::vector<std::string> Started = StartedUnits();
  auto At = [&](const char* Name) {
    for (std::size_t i = 0; i < Started.size(); ++i)
      if (Started[i] == Name) return static_cast<int>(i);
    return -1;
  };
  // The units linked into the program are there, each after the units it uses.
  ASSERT_GE(At("Forms"), 0);
  ASSERT_GE(At("Prompt"), 0);
  EXPECT_LT(At("Forms"), At("Prompt"));
  EXPECT_LT(At("Threads"), At("Forms"));
  EXPECT_LT(At("FormatSettings"), At("Forms"));

  FormatSettings.DecimalSeparator = u'#';
  ResetUnits();
  EXPECT_EQ(FormatSettings.DecimalSeparator, TFormatSettings::FromLocale().DecimalSeparator);
}

TEST(ProgramInstance, ALaterProgramOnTheSameFolderExplainsAndEnds) {
  Application->Initialize();
  testsupport::TempDir Home("morvelt-instance");
  const String Folder = Utf8ToString(Home.Path() + "/");
  app::TProgramInstance First(Folder);
  ASSERT_FALSE(First.IsLater());
  First.Listen();
  {
    // Another folder is another program.
    testsupport::TempDir Other("morvelt-instance");
    EXPECT_FALSE(app::TProgramInstance(Utf8ToString(Other.Path() + "/")).IsLater());
  }
  TDialogs Dlg;
  app::TProgramInstance Later(Folder);
  ASSERT_TRUE(Later.IsLater());
  Later.AskFirstAndExplain(u"sip600802");
  EXPECT_EQ(Dlg.Seen,
            std::vector<std::string>{
                "Morvelt: Program Morvelt už běží (nad stejnou složkou a databází nastavení). | "
                "Přepněte se do jeho okna; toto druhé spuštění končí. | Úlohu sip600802 jsem "
                "nespustil. Ukončete běžící program a spusťte ji znovu."});
  EXPECT_NE(app::InstanceName(Folder), app::InstanceName(u"/jinde/"));
}

// What escapes the body is told on standard error and ends the program with 1, whatever it is.
TEST(RunProgram, TellsWhatEscapedTheBodyOnStandardError) {
  struct TCase {
    std::function<int()> Body;
    std::string Told;
  };
  const TCase Cases[] = {
      {[]() -> int { throw std::runtime_error("start failed"); }, "start failed\n"},
      {[]() -> int { throw 42; }, "unknown error\n"},
      {[]() -> int { throw Exception(u"Chyba tvorby adresáře"); }, "Chyba tvorby adresáře\n"},
  };
  for (const TCase& C : Cases) {
    ::testing::internal::CaptureStderr();
    const int Result = app::RunProgram(C.Body);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), C.Told);
    EXPECT_EQ(Result, app::ExitCode::Error);
    InitializeUnits();
  }
}

// An end signal is the program's answer, as a shell gives it (128 + the signal), also when the
// body ends normally after it or with the silent abort of a workflow it stopped.
TEST(RunProgram, AnEndSignalGivesOneHundredTwentyEightPlusTheSignal) {
  for (bool Aborted : {false, true}) {
    ::testing::internal::CaptureStderr();
    const int Result = app::RunProgram([Aborted] {
      app::InstallEndSignals();
      ::kill(::getpid(), SIGTERM);
      // The watcher posts the end of the message loop: served here, it cannot end a later
      // test's loop.
      for (int I = 0; I < 400 && !(app::EndRequested() && Application->Terminated()); ++I) {
        Application->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_TRUE(Application->Terminated());
      if (Aborted) Abort();
      return 0;
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Result, 128 + SIGTERM);
    app::ResetEndRequest();
    InitializeUnits();
  }
  EXPECT_EQ(app::RunProgram([] { return 0; }), app::ExitCode::Done);
  InitializeUnits();
}

// The guard keys on the folder itself: reached through a link, with a "." segment or without
// its trailing separator, it is the same folder and a later program ends.
TEST(ProgramInstance, TheSameFolderByAnotherPathIsTheSameProgram) {
  Application->Initialize();
  testsupport::TempDir Home("morvelt-instance");
  testsupport::TempDir Links("morvelt-instance");
  const std::string Link = Links.Path() + "/odkaz";
  ASSERT_EQ(::symlink(Home.Path().c_str(), Link.c_str()), 0);
  app::TProgramInstance First(Utf8ToString(Home.Path() + "/"));
  ASSERT_FALSE(First.IsLater());
  First.Listen();
  for (const std::string& Path : {Link + "/", Link, Home.Path(), Home.Path() + "/./",
                                  Links.Path() + "/../" + Home.Path().substr(5) + "/"}) {
    EXPECT_EQ(app::InstanceName(Utf8ToString(Path)), app::InstanceName(Utf8ToString(Home.Path())))
        << Path;
    EXPECT_TRUE(app::TProgramInstance(Utf8ToString(Path)).IsLater()) << Path;
  }
}

// A second start (a job or not) explains, runs nothing and says so in its exit status.
TEST(ProgramBody, ALaterProgramEndsAsAlreadyRunning) {
  Application->Initialize();
  testsupport::TempDir Home("morvelt-instance");
  testsupport::ScopedEnv Env("MORVELT_HOME", Home.Path() + "/");
  app::TProgramInstance First;
  ASSERT_FALSE(First.IsLater());
  First.Listen();
  TDialogs Dlg;
  const char* Args[] = {"morvelt", "DZZ600802"};
  SetCommandLine(2, Args);
  const int Status = app::ProgramBody();
  const char* Plain[] = {"morvelt"};
  SetCommandLine(1, Plain);
  EXPECT_EQ(Status, app::ExitCode::AlreadyRunning);
  ASSERT_EQ(Dlg.Seen.size(), 1u);
  EXPECT_NE(Dlg.Seen[0].find("Úlohu DZZ600802 jsem nespustil."), std::string::npos) << Dlg.Seen[0];
}

}  // namespace
