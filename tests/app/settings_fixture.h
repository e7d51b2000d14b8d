// The settings tables of the settings module in an embedded database, with the main window over
// them, a mapped drive C: and a program folder whose settings file names the database: the
// ground of the tests that open the program's windows on real settings.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "DA_ComboBox.h"
#include "DA_Dataset.h"
#include "EmbeddedDatabase.h"
#include "TestPaths.h"
#include "TestSandbox.h"
#include "VOredir.h"
#include "VOredirCfg.h"
#include "VOredirDm.h"
#include "dialog_answers.h"
#include "shell_fixture.h"

namespace settingsfixture {

inline std::string Script() {
  std::ifstream In(MORVELT_SOURCE_DIR + "/scripts/demo/vesk-tables.sql");
  std::string S;
  for (std::string L; std::getline(In, L);)
    if (L.rfind("--", 0) != 0) S += L + "\n";
  return S;
}

class SettingsFixture : public testsupport::EmbeddedDatabaseTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }

  // The rows each test starts from (the tables are emptied first).
  virtual void FillRows() {
    Exec("INSERT INTO PKS (CISLO_ORG, SIF_VSTUP, SIF_MASKA, SIF_VYSTUP, DES_VSTUP, DES_VYSTUP) "
         "VALUES (600802, 'C:\\in', '*.txt', 'C:\\out', 'C:\\din', 'C:\\dout')");
    Exec("INSERT INTO PKB (CISLO_ORG, SIF_VSTUP, SIF_VYSTUP) VALUES (600802, 'C:\\b', 'C:\\b')");
    Exec("INSERT INTO PKA (CISLO_ORG) VALUES (700001)");
  }

  void SetUp() override {
    EmbeddedDatabaseTest::SetUp();
    for (const char* T : {"PKS", "PKB", "PKA"}) Exec(std::string("DELETE FROM ") + T);
    FillRows();
    Commit();
    Application->Initialize();
    Dlg.emplace();
    Box.emplace();
    Box->MapDrive('C', Box->Path("c"));
    std::filesystem::create_directories(Box->Path("home/data/base"));
    std::ofstream(Box->Path("home/data/Vesk.set")) << "[IB]\r\nSYSDBA=\r\nmasterkey=\r\n";
    ASSERT_EQ(::symlink(Path().c_str(), Box->Path("home/data/base/vesk.gdb").c_str()), 0);
    HomeVar.emplace("MORVELT_HOME", Box->Path("home"));
    Dm = new app::TDmRidero(nullptr);
    ASSERT_TRUE(Dm->DBRidero->Connected());
    Form = new app::TFrVOredir(nullptr);
    Form->zCestaRidero2 = u"C:\\rideroV2\\ridero.exe";
  }
  void TearDown() override {
    delete Okno;
    delete Form;
    delete Dm;
    HomeVar.reset();
    Box.reset();
    Dlg.reset();
    EmbeddedDatabaseTest::TearDown();
  }
  // The window as the main window makes it, shown without a modal loop.
  app::TFrVOredirCfg* Open() {
    Okno = new app::TFrVOredirCfg(Form, Form);
    Okno->AfterConstruction();
    Okno->Show();
    return Okno;
  }
  std::string Db(const std::string& Table, const std::string& Column) {
    Commit();  // the test's own transaction sees what the program committed
    return Scalar("SELECT " + Column + " FROM " + Table).value_or("-");
  }
  static void Touch(const std::string& Path) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    std::ofstream(Path) << "x";
  }
  static std::vector<String> List(TDA_ComboBox* C) {
    std::vector<String> Out;
    for (Integer I = 0; I < C->Items()->Count(); ++I) Out.push_back(C->Items()->Strings(I));
    return Out;
  }

  std::optional<TDialogs> Dlg;
  std::optional<TShellSandbox> Box;
  std::optional<testsupport::ScopedEnv> HomeVar;
  app::TDmRidero* Dm = nullptr;
  app::TFrVOredir* Form = nullptr;
  app::TFrVOredirCfg* Okno = nullptr;
};

}  // namespace settingsfixture
