// The program's end frees Application with its forms before returning from main.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "FormatSettings.h"
#include "Forms.h"
#include "Program.h"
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

}  // namespace
