// The settings data module on the private Firebird server of scripts/test: data\Vesk.set names
// the server, the module connects over TCP, and a collection-encryption job runs on the row it
// finds there, through the real tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "DA_Database.h"
#include "EmbeddedDatabase.h"
#include "Registry.h"
#include "SimpleMapi.h"
#include "VOredir.h"
#include "VOredirDm.h"
#include "dialog_answers.h"
#include "ridero_fixture.h"

using namespace app;

namespace {

// The whole file is read and trailing line ends are stripped, so the port and password come out
// bare. A missing file gives empty text.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  std::string T = S.str();
  while (!T.empty() && (T.back() == '\n' || T.back() == '\r')) T.pop_back();
  return T;
}

TEST(DmRideroServer, ConnectsThroughVeskSetAndRunsAJob) {
  // Server tests are run one at a time under a shared lock.
  testsupport::EnsureFirebirdLock();
  const char* ServerDir = std::getenv("MORVELT_FBSERVER_DIR");
  ASSERT_TRUE(ServerDir && *ServerDir) << "the server tests need the server that scripts/test "
                                          "starts (MORVELT_FBSERVER_DIR is not set)";
  const std::string Port = ReadFile(std::string(ServerDir) + "/port");
  const std::string Password = ReadFile(std::string(ServerDir) + "/password");
  ASSERT_FALSE(Port.empty());

  // The companion's side: the database under a folder the server may use, with its tables and
  // one organisation.
  const std::string Folder =
      std::string(ServerDir) + "/data/morvelt-app-" + std::to_string(::getpid()) + "/";
  // The folder name carries the process id, so concurrent runs each get their own database.
  MakeDirs(Folder + "data/base");
  // The name has the form host/port:path, which the data module must later report unchanged.
  const String Database = Utf8ToString("127.0.0.1/" + Port + ":" + Folder + "data/base/vesk.gdb");
  {
    auto* Db = new TDA_Database(nullptr);
    Db->Params()->SetValues(u"USER NAME", u"SYSDBA");
    Db->SetPasswordStorage(psNotSecure);
    Db->SetPassword(Utf8ToString(Password));
    Db->Params()->SetValues(u"CHARACTER SET", u"WIN1250");
    Db->Params()->SetValues(u"SQL DIALECT", u"3");
    Db->SetDatabaseName(Database);
    Db->Connect(true);
    std::string Script = ReadFile(MORVELT_SOURCE_DIR + "/scripts/demo/vesk-tables.sql");
    std::string Clean;
    std::istringstream Lines(Script);
    // Lines starting with "--" are dropped before splitting on ';', so a semicolon inside a
    // comment cannot cut a statement. Text after the last ';' is never run.
    for (std::string L; std::getline(Lines, L);)
      if (L.rfind("--", 0) != 0) Clean += L + "\n";
    std::size_t Start = 0;
    for (std::size_t End; (End = Clean.find(';', Start)) != std::string::npos; Start = End + 1)
      Db->ExecSQL(Utf8ToString(Clean.substr(Start, End - Start)));
    // Organisation 600802 gets paths on drive C, and C is mapped to the sandbox below.
    Db->ExecSQL(Utf8ToString(
        std::string("INSERT INTO PKS VALUES (600802, 'odesilatel', '") + SenderPassword +
        "', 'C:\\NaInkaso\\Vstup', '*.txt', 'C:\\NaInkaso\\Vystup', 'C:\\ZInkasa\\Vstup', "
        "'C:\\ZInkasa\\Vystup', 'posta', 'inkaso@posta.example', 'N')"));
    // The open transaction is committed, so the module's own connection sees the tables and the
    // row.
    if (Db->InternalDA_Transaction()->InTransaction()) Db->InternalDA_Transaction()->Commit();
    delete Db;
  }

  Application->Initialize();
  Application->SetTitle(u"Morvelt");
  TDialogs Dialogs;
  TToolSandbox Box("rideroV2");
  // With drive C mapped, C:\NaInkaso paths resolve inside the sandbox directory.
  Box.MapDrive('C', Box.Dir());
  MakeDirs(Box.Path("Morvelt/data"));
  MakeDirs(Box.Path("NaInkaso/Vstup"));
  MakeDirs(Box.Path("NaInkaso/Vystup"));
  WriteBytes(Box.Path("NaInkaso/Vstup/zm600802.txt"), "změny\r\n");
  // The settings file names the user, password and database folder in [IB] and the host/port
  // prefix in [TCP], each as a key with an empty value.
  WriteBytes(Box.Path("Morvelt/data/Vesk.set"),
             "[IB]\r\nSYSDBA=\r\n" + Password + "=\r\nserver=\r\n" + Folder +
                 "=\r\n\r\n[TCP]\r\n127.0.0.1/" + Port + ":=\r\n");
  testsupport::ScopedEnv Home("MORVELT_HOME", Box.Path("Morvelt"));
  {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    // The installation folder C:\rideroV2 is recorded under the installer's registry key.
    Reg.OpenKey(u"Software\\ej-technologies\\install4j\\installations", true);
    Reg.WriteString(u"allinstdirs5139-7455-1198-4436", u"C:\\rideroV2");
  }
  // Mail goes to a recording backend and is cleared at the end.
  SetMailBackend(std::make_unique<TRecordingMailBackend>());

  auto* Dm = new TDmRidero(nullptr);
  EXPECT_TRUE(Dm->DBRidero->Connected());
  EXPECT_EQ(Dm->DBRidero->DatabaseName(), Database);
  // The password must reach the connection without being left in its parameters.
  EXPECT_EQ(Dm->DBRidero->Params()->IndexOfName(u"PASSWORD"), -1);  // kept in memory only
  auto* Form = new TFrVOredir(nullptr);
  Form->NactiCryptu2();
  par_cis_org = u"sip600802";
  Form->SpustUlohu(par_cis_org);
  // The job sets ukoncito when it finishes.
  EXPECT_TRUE(ukoncito);
  EXPECT_TRUE(Exists(Box.Path("NaInkaso/Vystup/ZM600802.enc")));
  EXPECT_EQ(Listing(Box.Path("NaInkaso/Vstup")), std::vector<std::string>{"ZalInkTxt"});
  ASSERT_FALSE(Dialogs.Seen.empty());
  EXPECT_EQ(Dialogs.Seen.back(),
            "Je tam: Úspěšně jsem vytvořil soubor C:\\NaInkaso\\Vystup\\ZM600802.enc | Pošlete "
            "je na inkasní středisko.");

  // An organisation without a row: the message, and no job.
  Dialogs.Seen.clear();
  // The flag is reset, so the next check shows the job did not run.
  ukoncito = false;
  Form->SpustUlohu(u"sip600803");
  EXPECT_FALSE(ukoncito);
  EXPECT_EQ(Dialogs.Seen, std::vector<std::string>{
                              "Není tam: Nenašel jsem nastavený certifikát pro číslo organizace "
                              "600803 | Zkontrolujte nastavení."});
  delete Form;
  delete Dm;
  // The global module pointer is cleared because the module has just been deleted.
  DmRidero = nullptr;
  par_cis_org.clear();
  SetMailBackend(nullptr);
}

}  // namespace
