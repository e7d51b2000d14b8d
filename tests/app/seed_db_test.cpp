// Start-up on empty settings tables: the settings module connects through data\Vesk.set to an
// embedded database whose tables the companion made but never filled, and the main window's
// start-up seeds PKS and PKB from the organisation lists and definition files of the program's
// folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "DA_Column.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "EmbeddedDatabase.h"
#include "ExceptionBoundary.h"
#include "Files.h"
#include "Program.h"
#include "Registry.h"
#include "TestPaths.h"
#include "TestSandbox.h"
#include "VOredir.h"
#include "VOredirDm.h"
#include "dialog_answers.h"

using namespace app;

namespace {

std::string TablesScript() {
  std::ifstream In(MORVELT_SOURCE_DIR + "/scripts/demo/vesk-tables.sql");
  std::string Script;
  for (std::string L; std::getline(In, L);)
    if (L.rfind("--", 0) != 0) Script += L + "\n";
  return Script;
}

class SeedDbTest : public testsupport::EmbeddedDatabaseTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = TablesScript()}); }

  void SetUp() override {
    EmbeddedDatabaseTest::SetUp();
    Exec("DELETE FROM PKS");
    Exec("DELETE FROM PKB");
    Commit();
    Application->Initialize();
    Dlg.emplace();
    Home.emplace("morvelt-seed", testsupport::TestTempRoot());
    std::filesystem::create_directories(Home->Sub("data/base"));
    // The companion's settings file: the database under the program's folder.
    Write("data/Vesk.set", "[IB]\r\nSYSDBA=\r\nmasterkey=\r\n");
    ASSERT_EQ(::symlink(Path().c_str(), Home->Sub("data/base/vesk.gdb").c_str()), 0);
    HomeVar.emplace("MORVELT_HOME", Home->Path());
    Write("CFirmInk.set", "[Firmy]\r\n600802=Firma\r\nabc=\r\n0=\r\n600803=\r\n");
    Write("CFirmPkb.set", "[Firmy]\r\n600802=Firma\r\n");
    // 600803 has no definition file.
    Write("600802.cry",
          "[DEFINICE]\r\nInkCisOrg=600802\r\nInkSifVstup=C:\\in\r\nInkHeslo=tajne\r\n"
          "InkSifVstup=C:\\later\r\nPkbCisOrg=600802\r\nPkbSifMaska=C*.txt\r\n"
          "PkbEmailOut=N\r\n");
  }
  void TearDown() override {
    delete Form;
    delete Dm;
    HomeVar.reset();
    Home.reset();
    Dlg.reset();
    EmbeddedDatabaseTest::TearDown();
  }

  void Write(const std::string& Name, const std::string& Text) {
    std::ofstream(Home->Sub(Name), std::ios::binary) << Text;
  }
  void Start() {
    Dm = new TDmRidero(nullptr);
    ASSERT_TRUE(Dm->DBRidero->Connected());
    Form = new TFrVOredir(nullptr);
    // As the application makes its forms: a failing start-up is shown, the window exists.
    const TExceptionBoundaryHandler Saved = ExceptionBoundaryHandler();
    SetExceptionBoundaryHandler([this](TObject*) { Shown.push_back(CurrentExceptionMessage()); });
    Form->AfterConstruction();
    SetExceptionBoundaryHandler(Saved);
    Commit();  // the test's own transaction sees what the program committed
  }
  std::string Rows(const std::string& Table) {
    std::string Out;
    for (int Org : {600802, 600803, 600804}) {
      const std::string Where = " FROM " + Table + " WHERE CISLO_ORG = " + std::to_string(Org);
      if (ScalarInt("SELECT COUNT(*)" + Where) == 0) continue;
      Out += std::to_string(Org) + ":";
      for (const char* C : {"SIF_VSTUP", "SIF_MASKA", "HESLO", "MAIL_POSTY", "POSLAT_MAIL"})
        Out += " " + Scalar(std::string("SELECT ") + C + Where).value_or("-");
      Out += ";";
    }
    return Out;
  }

  std::optional<testsupport::TempDir> Home;
  std::optional<testsupport::ScopedEnv> HomeVar;
  std::optional<TDialogs> Dlg;
  TDmRidero* Dm = nullptr;
  TFrVOredir* Form = nullptr;
  std::vector<String> Shown;
};

TEST_F(SeedDbTest, EmptyTablesAreSeededFromTheDefinitionFilesAfterTheirDefaults) {
  Start();
  // The later of two entries stays; the defaults of the new row are there unless the file
  // sets the column; the list's letters and 0 are passed over, and 600803 has no file.
  EXPECT_EQ(Rows("PKS"), "600802: C:\\later - tajne inkaso@posta.example Y;");
  EXPECT_EQ(Rows("PKB"), "600802: - C*.txt - slozenky@posta.example N;");
  EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM PKA"), 0);
  EXPECT_TRUE(Dlg->Seen.empty());
  EXPECT_TRUE(Shown.empty());
  // Start-up went on: the tool was looked for.
  EXPECT_FALSE(Form->zCestaRidero2.empty());
}

TEST_F(SeedDbTest, ATableWithRowsIsNotSeededAgain) {
  Exec("INSERT INTO PKS (CISLO_ORG, SIF_VSTUP) VALUES (600803, 'C:\\own')");
  Commit();
  Start();
  EXPECT_EQ(Rows("PKS"), "600803: C:\\own - - - -;");
  EXPECT_EQ(Rows("PKB"), "600802: - C*.txt - slozenky@posta.example N;");
}

TEST_F(SeedDbTest, ADefinitionWithoutAValidNumberIsReportedAndSkipped) {
  // No number at all, and one that is no integer: a row without its key could not be found by
  // a later edit, so neither adds a row; the seeding and the start-up go on.
  for (const char* Cry : {"[JINE]\r\nInkCisOrg=600802\r\n",
                          "[DEFINICE]\r\nInkCisOrg=60O802\r\nPkbCisOrg=600802\r\n"}) {
    SCOPED_TRACE(Cry);
    Write("600802.cry", Cry);
    Dlg->Seen.clear();
    Start();
    const std::string Bad = "Chyba: Soubor " + Home->Sub("600802.cry") +
                            " | nemá platné číslo organizace. Řádek jsem nepřidal.";
    EXPECT_EQ(Dlg->Seen.front(), Bad);
    EXPECT_TRUE(Shown.empty());
    EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM PKS"), 0);
    EXPECT_FALSE(Form->zCestaRidero2.empty());
    delete Form;
    Form = nullptr;
    delete Dm;
    Dm = nullptr;
    Exec("DELETE FROM PKB");
    Commit();
  }
}

TEST_F(SeedDbTest, ADatabaseErrorIsReportedByTheTableAndTheRowSkipped) {
  // 600803's file names 600802 again: the second row breaks the table's key. The table's
  // handler reports it, the row is dropped, and the start-up goes on.
  Write("600803.cry", "[DEFINICE]\r\nInkCisOrg=600802\r\n");
  Start();
  ASSERT_EQ(Dlg->Seen.size(), 1u);
  EXPECT_TRUE(Shown.empty());
  EXPECT_EQ(Rows("PKS"), "600802: C:\\later - tajne inkaso@posta.example Y;");
  EXPECT_EQ(Rows("PKB"), "600802: - C*.txt - slozenky@posta.example N;");
  EXPECT_EQ(Dm->TabPks->State(), dssBrowse);
  EXPECT_FALSE(Form->zCestaRidero2.empty());
}

// A job whose start-up stops at the tool's install record, held as a number instead of text:
// the error is shown after the tables were opened and seeded, the job does not run, and its
// status says that it did not run.
TEST_F(SeedDbTest, AJobWhoseInstallRecordIsNoTextDoesNotRun) {
  const String Key = u"Software\\ej-technologies\\install4j\\installations";
  const String Value = u"allinstdirs5139-7455-1198-4436";
  {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(Reg.OpenKey(Key, true));
    Reg.WriteInteger(Value, 7);
  }
  const char* Args[] = {"morvelt", "sip600802"};
  SetCommandLine(2, Args);
  Start();
  const char* Plain[] = {"morvelt"};
  SetCommandLine(1, Plain);
  {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (Reg.OpenKey(Key, false)) Reg.DeleteValue(Value);
  }
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_NE(Shown[0].find(Value), String::npos) << StringToUtf8(Shown[0]);
  EXPECT_EQ(Rows("PKS"), "600802: C:\\later - tajne inkaso@posta.example Y;");
  EXPECT_TRUE(Dlg->Seen.empty());  // the job's question never came
  EXPECT_FALSE(ukoncito);
  EXPECT_EQ(VysledekUlohy, ExitCode::Refused);
}

TEST_F(SeedDbTest, TheTablesWriteThroughTheirStatementsAndAskBeforeDeleting) {
  Start();
  TDA_Dataset* Pks = Dm->TabPks;
  Pks->Edit();
  Pks->FieldByName(u"SIF_VSTUP")->SetAsString(u"C:\\nove");
  Pks->FieldByName(u"POSLAT_MAIL")->SetAsBoolean(false);
  Pks->Post();
  Commit();
  EXPECT_EQ(Rows("PKS"), "600802: C:\\nove - tajne inkaso@posta.example N;");

  // The delete question: "no" keeps the row, "yes" deletes it.
  Dlg->Answers = {false};
  EXPECT_THROW(Pks->Delete(), EAbort);
  Commit();
  EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM PKS"), 1);
  EXPECT_EQ(Dlg->Seen, std::vector<std::string>{"Pozor: Skutečně chcete vymazat tento záznam"});
  Dlg->Answers = {true};
  Pks->Delete();
  Commit();
  EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM PKS"), 0);

  // An edit of a row another program deleted meanwhile changes nothing and is an error.
  Exec("DELETE FROM PKB");
  Commit();
  TDA_Dataset* Pkb = Dm->TabPkb;
  Pkb->Edit();
  Pkb->FieldByName(u"SIF_MASKA")->SetAsString(u"X*.txt");
  EXPECT_ANY_THROW(Pkb->Post());
  Commit();
  EXPECT_EQ(ScalarInt("SELECT COUNT(*) FROM PKB"), 0);
}

}  // namespace
