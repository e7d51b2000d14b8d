// The workflows end to end: settings rows in an embedded database, the real encryption tool in
// a tool folder on a mapped drive C:, the batch files run headless through the interpreter, the
// program's dialogs answered by the test, the viewer and the mail composer recorded.
#include <algorithm>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DateUtils.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "FileDialogs.h"
#include "Files.h"
#include "FormatSettingsBuilders.h"
#include "Program.h"
#include "ProgramBody.h"
#include "Prompt.h"
#include "Registry.h"
#include "SimpleMapi.h"
#include "VOredir.h"
#include "VOredirDm.h"
#include "dialog_answers.h"
#include "ridero_fixture.h"

using namespace app;

namespace {

// Reads the whole file as bytes; a file that cannot be opened reads as an empty string, which
// Viewed relies on before the viewer has written anything.
std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// Builds the suite's settings script: the table definitions from the source tree, then one PKS row
// per case, then the PKB and PKA rows. The suite's rows are created once and are only read by the
// tests.
std::string Script() {
  std::string S = ReadFile(MORVELT_SOURCE_DIR + "/scripts/demo/vesk-tables.sql");
  const std::string Pass = SenderPassword;
  // Splices each value into the INSERT as a quoted literal in column order; Mail goes in unquoted,
  // so callers pass 'Y', 'N' or NULL themselves.
  auto Pks = [&](int Org, const std::string& In, const std::string& Mask, const std::string& Out,
                 const std::string& DesIn, const std::string& DesOut, const std::string& Heslo,
                 const std::string& Mail) {
    S += "INSERT INTO PKS VALUES (" + std::to_string(Org) + ", 'odesilatel', '" + Heslo + "', '" +
         In + "', '" + Mask + "', '" + Out + "', '" + DesIn + "', '" + DesOut +
         "', 'posta', 'inkaso@posta.example', " + Mail + ");";
  };
  // The working row: its output folder ends in a backslash, which the batch lines are expected to
  // drop, and it asks for a mail.
  Pks(600802, "C:\\NaInkaso\\Vstup", "*.txt", "C:\\NaInkaso\\Vystup\\", "C:\\ZInkasa\\Vstup",
      "C:\\ZInkasa\\Vystup", Pass, "'Y'");
  // Same folders with the wrong password "spatne", so the tool fails; NULL mail flag.
  Pks(600803, "C:\\NaInkaso\\Vstup", "*.txt", "C:\\NaInkaso\\Vystup", "C:\\ZInkasa\\Vstup",
      "C:\\ZInkasa\\Vystup", "spatne", "NULL");
  // Decryption reads from and writes to the same folder "Spolu", and no mail is asked for.
  Pks(600804, "C:\\NaInkaso\\Vstup", "*.txt", "C:\\NaInkaso\\Vystup", "C:\\ZInkasa\\Spolu",
      "C:\\ZInkasa\\Spolu\\", Pass, "'N'");
  // Values that must never reach a batch line, and folders not written in full.
  Pks(1, "C:\\NaInkaso\\Vstup' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'del C:\\obet.txt", "*.txt",
      "C:\\NaInkaso\\Vystup", "C:\\ZInkasa\\Vstup", "C:\\ZInkasa\\Vystup", Pass, "'N'");
  // A double quote that would close the quoted path in a batch line.
  Pks(2, "C:\\NaInkaso\\Vstup\" & del \"C:\\obet.txt", "*.txt", "C:\\NaInkaso\\Vystup",
      "C:\\ZInkasa\\Vstup", "C:\\ZInkasa\\Vystup", Pass, "'N'");
  // A mask holding % characters, which a batch file would expand.
  Pks(3, "C:\\NaInkaso\\Vstup", "%COMSPEC%", "C:\\NaInkaso\\Vystup", "C:\\ZInkasa\\Vstup",
      "C:\\ZInkasa\\Vystup", Pass, "'N'");
  // An empty input folder, refused as not a full path rather than taken as a drive root.
  Pks(4, "", "*.txt", "C:\\NaInkaso\\Vystup", "C:\\ZInkasa\\Vstup", "C:\\ZInkasa\\Vystup", Pass,
      "'N'");
  // A relative folder with no drive.
  Pks(5, "NaInkaso\\Vstup", "*.txt", "C:\\NaInkaso\\Vystup", "C:\\ZInkasa\\Vstup",
      "C:\\ZInkasa\\Vystup", Pass, "'N'");
  // An ampersand outside quotes would start a second command; inside quotes it is only part of a
  // folder name.
  Pks(6, "C:\\NaInkaso\\Vstup & del C:\\obet.txt", "*.txt", "C:\\NaInkaso\\Vystup",
      "C:\\ZInkasa\\Vstup", "C:\\ZInkasa\\Vystup", Pass, "'N'");
  // The decryption output folder lies under the file obet.txt, so it can never be created.
  Pks(7, "C:\\NaInkaso\\Vstup", "*.txt", "C:\\NaInkaso\\Vystup", "C:\\ZInkasa\\Vstup",
      "C:\\obet.txt\\pod", Pass, "'N'");
  // A mask with a folder part; folders with "." and ".." segments.
  Pks(8, "C:\\NaInkaso\\Vstup", "..\\Jinde\\zm600802*.txt", "C:\\NaInkaso\\Vystup",
      "C:\\ZInkasa\\Vstup", "C:\\ZInkasa\\Vystup", Pass, "'N'");
  // Dot segments: the input resolves to C:\NaInkaso\Vstup and the output to C:\NaInkaso\Vystup.
  Pks(9, "C:\\NaInkaso\\Jinde\\..\\.\\Vstup", "*.txt", "C:\\NaInkaso\\Vystup\\..\\Vystup\\",
      "C:\\ZInkasa\\Vstup", "C:\\ZInkasa\\Vystup", Pass, "'N'");
  // Mail recipients that are not one plain address.
  const char* BadMail[] = {"a@b.c'',attachment=''/etc/passwd", "a@b.c, x@y.z", "<a@b.c>",
                           "a b@c.d", "a@b.c;x@y.z", "\"a\"@b.c", "a@b.c?attach=/etc/passwd",
                           "nikdo"};
  for (int I = 0; I < 8; ++I) {
    Pks(10 + I, "C:\\NaInkaso\\Vstup", "*.txt", "C:\\NaInkaso\\Vystup", "C:\\ZInkasa\\Vstup",
        "C:\\ZInkasa\\Vystup", Pass, "'Y'");
    // Table, column and number are fixed by this script.
    S += "UPDATE PKS SET MAIL_POSTY = '" + std::string(BadMail[I]) +
         "' WHERE CISLO_ORG = " + std::to_string(10 + I) + ";";
  }
  // The PKB output folder has a blank in "Vy stup". Both PKB rows use the mask C600802*.txt;
  // 600802 asks for a mail ('Y') and 600803 does not ('N').
  S += "INSERT INTO PKB VALUES (600802, 'odesilatel', '" + Pass +
       "', 'C:\\PKB\\Vstup', 'C600802*.txt', 'C:\\PKB\\Vy stup', 'C:\\PKB\\Vstup', "
       "'C:\\PKB\\Vysledky', 'posta', '', 'Y');";
  S += "INSERT INTO PKB VALUES (600803, 'odesilatel', '" + Pass +
       "', 'C:\\PKB\\Vstup', 'C600802*.txt', 'C:\\PKB\\Vy stup', 'C:\\PKB\\Vstup', "
       "'C:\\PKB\\Vysledky', 'posta', '', 'N');";
  // The only PKA row; its output folder C:\PKA\Vystup is not made in SetUp.
  S += "INSERT INTO PKA VALUES (600802, 'odesilatel', '" + Pass +
       "', 'C:\\PKA\\Vstup', 'C:\\PKA\\Vystup');";
  return S;
}

// Each test gets a sandbox whose tool folder is mapped as drive C:, so the "C:\..." paths in the
// rows land inside the sandbox. It also gets a form bound to rows the test picks, a dialog
// recorder and a recording mail backend.
class WorkflowsDbTest : public testsupport::EmbeddedSessionTest {
protected:
  // The database is built once for the whole suite, so no test may change its rows.
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }

  // Order matters: the drive mapping and the registry value must exist before NactiCryptu2 reads
  // the tool path, and the connection must exist before Use opens cursors on it.
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Application->Initialize();
    Application->SetTitle(u"Morvelt");
    Dlg.emplace();
    Box = std::make_unique<TToolSandbox>("rideroV2");
    Box->MapDrive('C', Box->Dir());
    // Creates the exchange folders the rows name. "Morvelt App" is the program's home, where batch
    // files and logs go. stage/a and stage/b hold plain texts that FromPost encrypts.
    for (const char* D : {"Morvelt App", "NaInkaso/Vstup", "NaInkaso/Vystup", "ZInkasa/Vstup",
                          "ZInkasa/Spolu", "PKB/Vstup", "PKA/Vstup", "stage/a", "stage/b"})
      MakeDirs(Box->Path(D));
    // The file the crafted rows would delete; tests check that it still reads "victim".
    WriteBytes(Box->Path("obet.txt"), "victim");
    Home.emplace("MORVELT_HOME", Box->Path("Morvelt App"));
    Viewer.emplace("MORVELT_VIEWER", Box->Path("viewer.sh"));
    // The viewer appends its first argument as one line to viewed.txt, so the test sees which
    // files were opened.
    WriteScript(Box->Path("viewer.sh"), "echo \"$1\" >> '" + Box->Path("viewed.txt") + "'\n");
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    Reg.OpenKey(u"Software\\ej-technologies\\install4j\\installations", true);
    // Makes NactiCryptu2 find C:\rideroV2; ToolFolderAndItsExchangeFolders checks the resulting
    // path to ridero.exe.
    Reg.WriteString(u"allinstdirs5139-7455-1198-4436", u"C:\\rideroV2");
    Reg.CloseKey();
    // The backend moves into SetMailBackend, and the fixture keeps a raw pointer to it. The
    // pointer stays valid until TearDown resets the backend.
    auto Recording = std::make_unique<TRecordingMailBackend>();
    Mail = Recording.get();
    SetMailBackend(std::move(Recording));
    // The clock is pinned to noon on 5 January 2024, so back-up folders are always named "202401".
    VOredirClock = [] { return EncodeDate(2024, 1, 5) + 0.5; };
    // An empty par_cis_org means an interactive run, which opens the viewer; tests that set a job
    // string expect no viewer.
    par_cis_org.clear();

    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Form = new TFrVOredir(nullptr);
    Form->NactiCryptu2();
  }
  // The form holds the cursors set by Use, so it is deleted before them, and the cursors go before
  // the base class drops the connection. The clock and the environment are restored before the
  // sandbox is removed.
  void TearDown() override {
    delete Form;
    for (TDA_Dataset* D : Tables) delete D;
    SetMailBackend(nullptr);
    VOredirClock = [] { return Now(); };
    Viewer.reset();
    Home.reset();
    Box.reset();
    Dlg.reset();
    EmbeddedSessionTest::TearDown();  // with the connection
  }

  // Opens a cursor on the row of Table with the given number; a number with no row, such as
  // 999999, gives an empty cursor. The cursor is kept in Tables and freed in TearDown.
  TDA_Dataset* Row(const char* Table, int Org) {
    auto* D = new TDA_Cursor(nullptr);
    D->SetConnection(Db);
    D->SetSQLText(Utf8ToString(std::string("select * from ") + Table +
                               " where cislo_org = " + std::to_string(Org)));
    D->Open();
    Tables.push_back(D);
    return D;
  }
  // PKB and PKA default to the working row 600802, so most tests only pick the PKS row.
  void Use(int Pks, int Pkb = 600802, int Pka = 600802) {
    Form->SetTables(Row("pks", Pks), Row("pkb", Pkb), Row("pka", Pka));
  }
  // Runs a workflow; a silent abort (a refusal) ends it as the event loop would.
  void Run(void (TFrVOredir::*Workflow)()) {
    // Only EAbort is swallowed; any other exception still fails the test.
    try {
      (Form->*Workflow)();
    } catch (EAbort&) {
    }
  }
  // What the recording viewer was given, waiting for Count lines (it starts detached).
  std::vector<std::string> Viewed(std::size_t Count) {
    // Polls up to 400 times at 25 ms, about 10 seconds, re-reading the whole record each time. It
    // returns whatever it has even if that is fewer than Count lines, so callers check the size or
    // the contents.
    std::vector<std::string> Lines;
    for (int I = 0; I < 400; ++I) {
      Lines.clear();
      std::istringstream In(ReadFile(Box->Path("viewed.txt")));
      for (std::string L; std::getline(In, L);) Lines.push_back(L);
      if (Lines.size() >= Count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return Lines;
  }
  // The path of a file in the program's home, where the batch files and their logs are written.
  std::string Home_(const std::string& Name) { return Box->Path("Morvelt App/" + Name); }
  // What the post sends back: the stage folder encrypted by the post for us.
  void FromPost(const std::string& Stage, const std::string& Output) {
    // Encrypts everything in the stage folder as the post, for "odesilatel", with the post's
    // password. A failing ASSERT here ends only this helper, not the calling test.
    TRunResult R = Box->Ridero({"e", "posta", Box->Path("stage/" + Stage + "/*"), Box->Path(Output),
                                "odesilatel", std::string("!") + PostPassword});
    ASSERT_EQ(R.Code, 0) << R.Output;
  }
  // Decrypts as the post into a new folder and returns the tool's console output. The exit code is
  // not checked, so callers check the files and use the output as the failure message.
  std::string Decrypted(const std::string& Enc, const std::string& Out) {
    MakeDirs(Box->Path(Out));
    TRunResult R = Box->Ridero(
        {"d", "posta", Box->Path(Enc), Box->Path(Out), std::string("!") + PostPassword});
    return R.Output;
  }

  // Czech format settings stay pinned while the fixture lives, so dates and numbers in the
  // messages do not depend on the machine.
  testsupport::PinnedFormatSettings Pinned{testsupport::CzechFormat()};
  std::unique_ptr<TToolSandbox> Box;
  // Optional so that SetUp can set the variables and TearDown can restore them before the sandbox
  // goes.
  std::optional<testsupport::ScopedEnv> Home, Viewer;
  TRecordingMailBackend* Mail = nullptr;
  TDA_Database* Db = nullptr;
  std::vector<TDA_Dataset*> Tables;
  TFrVOredir* Form = nullptr;
  // Seen records each dialog as "Title: text | text". Answers gives replies to the questions in
  // order; once they run out, the workflows carry on as if the user said yes.
  std::optional<TDialogs> Dlg;
};

// The path is the ridero.exe inside the registry folder, and these exchange folders are expected
// inside the tool folder once SetUp has run.
TEST_F(WorkflowsDbTest, ToolFolderAndItsExchangeFolders) {
  EXPECT_EQ(Form->zCestaRidero2, u"C:\\rideroV2\\ridero.exe");
  for (const char* D : {"NaInkaso", "NaInkaso/Vstup", "ZInkasa/Vystup"})
    EXPECT_TRUE(DirectoryExists(Utf8ToString(Box->Path(std::string("rideroV2/") + D)))) << D;

  // An empty install folder is no install folder: the default, never the root of a drive.
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CURRENT_USER);
  Reg.OpenKey(u"Software\\ej-technologies\\install4j\\installations", true);
  // A single blank counts as empty. Like a missing value, it gives the default folder
  // "c:\rideroV2\" (a folder, not the executable), never "C:\".
  Reg.WriteString(u"allinstdirs5139-7455-1198-4436", u" ");
  Form->NactiCryptu2();
  EXPECT_EQ(Form->zCestaRidero2, u"c:\\rideroV2\\");
  Reg.DeleteValue(u"allinstdirs5139-7455-1198-4436");
  Form->NactiCryptu2();
  EXPECT_EQ(Form->zCestaRidero2, u"c:\\rideroV2\\");
}

// Both texts match *.txt whatever their case, readme.dat is outside the mask and stays, and an
// older ZM600802.enc is already waiting in the output folder.
TEST_F(WorkflowsDbTest, CollectionEncryptionMailsBacksUpAndRemovesOnlyCopiedTexts) {
  WriteBytes(Box->Path("NaInkaso/Vstup/zm600802.txt"), "změny\r\n");
  WriteBytes(Box->Path("NaInkaso/Vstup/ZM600803.TXT"), "další\r\n");
  WriteBytes(Box->Path("NaInkaso/Vstup/readme.dat"), "stays");
  WriteBytes(Box->Path("NaInkaso/Vystup/ZM600802.enc"), "old");
  Use(600802);
  Run(&TFrVOredir::InkSifruj);

  // Row 600802 asks for a mail, so the success dialog announces the mail composer.
  EXPECT_EQ(Dlg->Seen,
            (std::vector<std::string>{
                "Otázka: Budu šifrovat soubory C:\\NaInkaso\\Vstup\\*.txt | Mám pokračovat?",
                "Je tam: Úspěšně jsem vytvořil soubor C:\\NaInkaso\\Vystup\\ZM600802.enc | Nyní "
                "vytvořím meilovou zprávu a tento soubor připojím jako přílohu. | E-mail "
                "zkontrolujte a pošlete"}));
  EXPECT_EQ(InkSifVystupni, u"C:\\NaInkaso\\Vystup\\ZM600802.enc");
  // The post can open it and finds both texts.
  std::string Log = Decrypted("NaInkaso/Vystup/ZM600802.enc", "post");
  EXPECT_EQ(ReadBytes(Box->Path("post/zm600802.txt")), "změny\r\n") << Log;
  EXPECT_EQ(ReadBytes(Box->Path("post/ZM600803.TXT")), "další\r\n");

  // Call 0 is the logon, call 1 the send and call 2 the logoff, so the message is read from call
  // 1.
  ASSERT_EQ(Mail->Calls.size(), 3u);  // logon, send, logoff
  const TMailMessage& M = Mail->Calls[1].Message;
  EXPECT_EQ(M.Subject, u"Inkaso od odesilatel");
  EXPECT_EQ(M.NoteText.substr(0, 23), u"V priloze posilam zmeny");
  ASSERT_EQ(M.Recipients.size(), 1u);
  EXPECT_EQ(M.Recipients[0].Address, u"inkaso@posta.example");
  ASSERT_EQ(M.Files.size(), 1u);
  EXPECT_EQ(M.Files[0].PathName, u"C:\\NaInkaso\\Vystup\\ZM600802.enc");

  // Listings sort by byte, so upper-case names come first. Both inputs were copied into ZalInkTxt
  // inside the input folder, and only readme.dat is left next to it.
  EXPECT_EQ(Listing(Box->Path("NaInkaso/Vstup/ZalInkTxt")),
            (std::vector<std::string>{"ZM600803.TXT", "zm600802.txt"}));
  EXPECT_EQ(Listing(Box->Path("NaInkaso/Vstup")),
            (std::vector<std::string>{"ZalInkTxt", "readme.dat"}));
  // The batch with the password lived only for its run; its console log has no password.
  EXPECT_FALSE(Exists(Home_("SifInk.BAT")));
  EXPECT_EQ(ReadBytes(Home_("SifInk.log")).find(SenderPassword), std::string::npos);
  // MazEnc.BAT deletes the named output file before the tool runs. The row's trailing backslash
  // does not double here.
  EXPECT_EQ(ReadBytes(Home_("MazEnc.BAT")),
            "@echo off\r\ndel \"C:\\NaInkaso\\Vystup\\ZM600802.enc\"\r\n");
  EXPECT_EQ(
      ReadBytes(Home_("CopTxt.BAT")),
      "@echo off\r\ncopy \"C:\\NaInkaso\\Vstup\\*.txt\" \"C:\\NaInkaso\\Vstup\\ZalInkTxt\"\r\n");
  // MazTxt.BAT deletes each copied file by its own name, not by the mask, so a file that appears
  // after the copy is not deleted.
  EXPECT_EQ(ReadBytes(Home_("MazTxt.BAT")),
            "@echo off\r\ndel \"C:\\NaInkaso\\Vstup\\zm600802.txt\"\r\n"
            "del \"C:\\NaInkaso\\Vstup\\ZM600803.TXT\"\r\n");
}

// The first question is declined. Nothing is written to the program's home, the old output stays
// and no mail starts.
TEST_F(WorkflowsDbTest, AnsweringNoChangesNothing) {
  WriteBytes(Box->Path("NaInkaso/Vstup/zm600802.txt"), "změny\r\n");
  WriteBytes(Box->Path("NaInkaso/Vystup/ZM600802.enc"), "old");
  Dlg->Answers = {false};
  Use(600802);
  Run(&TFrVOredir::InkSifruj);
  EXPECT_EQ(Dlg->Seen.size(), 1u);
  EXPECT_EQ(ReadBytes(Box->Path("NaInkaso/Vystup/ZM600802.enc")), "old");
  EXPECT_EQ(Listing(Box->Path("NaInkaso/Vstup")), std::vector<std::string>{"zm600802.txt"});
  EXPECT_EQ(Listing(Box->Path("Morvelt App")), std::vector<std::string>{});
  EXPECT_TRUE(Mail->Calls.empty());
}

// The tool fails on row 600803, whose output would be ZM600803.enc. The other organisation's
// ZM600802.enc is left as it was, and the batch holding the password is removed even on failure.
TEST_F(WorkflowsDbTest, AFailingToolLeavesTheInputsAndSendsNothing) {
  WriteBytes(Box->Path("NaInkaso/Vstup/zm600803.txt"), "změny\r\n");
  WriteBytes(Box->Path("NaInkaso/Vystup/ZM600802.enc"), "another organisation's");
  Use(600803);  // a wrong password
  Run(&TFrVOredir::InkSifruj);
  EXPECT_EQ(Dlg->Seen.back(),
            "Není tam: Nevytvořil jsem soubor C:\\NaInkaso\\Vystup\\ZM600803.enc | Šifrování "
            "neproběhlo.");
  EXPECT_EQ(Listing(Box->Path("NaInkaso/Vstup")), std::vector<std::string>{"zm600803.txt"});
  EXPECT_EQ(ReadBytes(Box->Path("NaInkaso/Vystup/ZM600802.enc")), "another organisation's");
  EXPECT_FALSE(Exists(Home_("SifInk.BAT")));
  EXPECT_TRUE(Mail->Calls.empty());
}

// The back-up copy is made before the mail, but inputs are deleted only after the mail succeeds,
// so the input and its back-up both remain.
TEST_F(WorkflowsDbTest, AMailThatCannotBeComposedKeepsTheInputs) {
  WriteBytes(Box->Path("NaInkaso/Vstup/zm600802.txt"), "změny\r\n");
  Mail->SendResult = MAPI_E_FAILURE;
  Use(600802);
  Run(&TFrVOredir::InkSifruj);
  EXPECT_EQ(Dlg->Seen.back(),
            "Chyba: E-mailovou zprávu se nepodařilo vytvořit. | Soubor "
            "C:\\NaInkaso\\Vystup\\ZM600802.enc zůstal ve výstupním adresáři, vstupní soubory "
            "nemažu.");
  EXPECT_TRUE(Exists(Box->Path("NaInkaso/Vystup/ZM600802.enc")));
  EXPECT_TRUE(Exists(Box->Path("NaInkaso/Vstup/zm600802.txt")));
  EXPECT_TRUE(Exists(Box->Path("NaInkaso/Vstup/ZalInkTxt/zm600802.txt")));
}

// Rows 1 to 5 are each refused before anything is written to the program's home. Row 1's CR LF is
// the control character, row 2's double quote is the quotes, row 3's mask holds the %, and rows 4
// and 5 are not full paths.
TEST_F(WorkflowsDbTest, ValuesThatCouldChangeABatchLineRunNothing) {
  WriteBytes(Box->Path("NaInkaso/Vstup/zm1.txt"), "x");
  struct Case {
    int Org;
    std::string Message;
  };
  // The wording every refusal of a field value ends with.
  const std::string Bad =
      " obsahuje uvozovky, znak % nebo řídicí znak a nesmí jít do dávky. | Nic jsem nespustil.";
  // Each field named as the settings window shows it, where the user mends it.
  const std::string Page = " na stránce „SIPO - inkasní středsko“";
  const std::string In = "„Vstupní adresář“ (Šifrování)" + Page;
  const Case Cases[] = {
      {1, "Chyba: Údaj " + In + Bad},
      {2, "Chyba: Údaj " + In + Bad},
      {3, "Chyba: Údaj „Vstupní maska“" + Page + Bad},
      {4,
       "Chyba: Adresář " + In +
           " není zadán úplnou cestou (například C:\\Vstup). | Nic jsem nespustil."},
      {5,
       "Chyba: Adresář " + In +
           " není zadán úplnou cestou (například C:\\Vstup). | Nic jsem nespustil."},
  };
  // Seen is cleared for each row, so each case expects exactly its one refusal.
  for (const Case& C : Cases) {
    Dlg->Seen.clear();
    Use(C.Org);
    Run(&TFrVOredir::InkSifruj);
    EXPECT_EQ(Dlg->Seen, std::vector<std::string>{C.Message}) << C.Org;
    EXPECT_EQ(Listing(Box->Path("Morvelt App")), std::vector<std::string>{}) << C.Org;
  }
  // An "&" is only a character of a quoted folder name: the folder does not exist, the tool
  // finds nothing, and nothing else runs.
  Dlg->Seen.clear();
  // Row 6 passes the checks. The question and the tool's failure are the two dialogs, and the
  // victim file and the input are untouched.
  Use(6);
  Run(&TFrVOredir::InkSifruj);
  EXPECT_EQ(Dlg->Seen.size(), 2u);
  EXPECT_EQ(ReadBytes(Box->Path("obet.txt")), "victim");
  EXPECT_TRUE(Exists(Box->Path("NaInkaso/Vstup/zm1.txt")));
}

// Rows are PKS 600802 and PKB 600803. The output is named for the PKB row's number while the mask
// still picks C600802 files. other.txt is outside the mask and stays; the row says no mail.
TEST_F(WorkflowsDbTest, SlipsBEncryptionKeepsEveryBlankAndDeletesExactlyItsMask) {
  WriteBytes(Box->Path("PKB/Vstup/C600802a.txt"), "slips B");
  WriteBytes(Box->Path("PKB/Vstup/other.txt"), "not in the mask");
  MakeDirs(Box->Path("PKB/Vy stup"));
  Use(600802, 600803);
  Run(&TFrVOredir::PKBSifruj);
  // The blank in "Vy stup" reaches the output path unchanged.
  EXPECT_EQ(PkbSifVystupni, u"C:\\PKB\\Vy stup\\C600803010501K.vds");
  EXPECT_TRUE(Exists(Box->Path("PKB/Vy stup/C600803010501K.vds")));
  EXPECT_EQ(Dlg->Seen.back(),
            "Je tam: Úspěšně jsem vytvořil soubor C:\\PKB\\Vy stup\\C600803010501K.vds | Pošlete "
            "je poštu.");
  EXPECT_EQ(Listing(Box->Path("PKB/Vstup")), (std::vector<std::string>{"ZalPkbTxt", "other.txt"}));
  EXPECT_EQ(Listing(Box->Path("PKB/Vstup/ZalPkbTxt")), std::vector<std::string>{"C600802a.txt"});
  EXPECT_TRUE(Mail->Calls.empty());
}

// PKB row 600802 asks for a mail but stores an empty address: the message has one recipient with
// an empty address, and MAPI_DIALOG shows the composer so the user can fill it in.
TEST_F(WorkflowsDbTest, SlipsBMailCarriesOneEmptyRecipientAndTheFile) {
  WriteBytes(Box->Path("PKB/Vstup/C600802a.txt"), "slips B");
  MakeDirs(Box->Path("PKB/Vy stup"));
  Use(600802, 600802);
  Run(&TFrVOredir::PKBSifruj);
  ASSERT_EQ(Mail->Calls.size(), 3u);
  const TMailMessage& M = Mail->Calls[1].Message;
  EXPECT_EQ(M.Subject, u"Poštovní složenky od odesilatel");
  ASSERT_EQ(M.Recipients.size(), 1u);
  EXPECT_TRUE(M.Recipients[0].Address.empty());
  ASSERT_EQ(M.Files.size(), 1u);
  EXPECT_EQ(M.Files[0].PathName, u"C:\\PKB\\Vy stup\\C600802010501K.vds");
  EXPECT_TRUE(Mail->Calls[1].Flags & MAPI_DIALOG);
}

// The post's reply arrives as ZZ600802.enc, the name built from zDesCo "ZZ" and the row number.
// The output folder already holds an old result of this organisation, another organisation's file
// and a file of the user's.
TEST_F(WorkflowsDbTest, CollectionDecryptionCleansOnlyItsOwnResultsAndOpensTheNewOnes) {
  WriteBytes(Box->Path("stage/a/zz600802.txt"), "zpětný změnový\r\n");
  WriteBytes(Box->Path("stage/a/ps600802.txt"), "průvodka\r\n");
  FromPost("a", "ZInkasa/Vstup/ZZ600802.enc");
  MakeDirs(Box->Path("ZInkasa/Vystup"));
  WriteBytes(Box->Path("ZInkasa/Vystup/za600802.txt"), "old result");
  WriteBytes(Box->Path("ZInkasa/Vystup/zz600803.txt"), "another organisation");
  WriteBytes(Box->Path("ZInkasa/Vystup/poznamky.txt"), "the user's");
  Form->zDesCo = u"ZZ";
  Use(600802);
  Run(&TFrVOredir::InkDeSifruj);
  EXPECT_EQ(Dlg->Seen,
            std::vector<std::string>{"Otázka: Budu dešifrovat soubor "
                                     "C:\\ZInkasa\\Vstup\\ZZ600802.enc | Mám pokračovat?"});
  // za600802.txt is gone, zz600803.txt and poznamky.txt stay, and the two new results sit in the
  // output with copies in the back-up folder 202401. The encrypted input is kept.
  EXPECT_EQ(Listing(Box->Path("ZInkasa/Vystup")),
            (std::vector<std::string>{"202401", "poznamky.txt", "ps600802.txt", "zz600802.txt",
                                      "zz600803.txt"}));
  EXPECT_EQ(Listing(Box->Path("ZInkasa/Vystup/202401")),
            (std::vector<std::string>{"ps600802.txt", "zz600802.txt"}));
  EXPECT_TRUE(Exists(Box->Path("ZInkasa/Vstup/ZZ600802.enc")));
  // Both new results are opened, each in its own viewer; the viewers run side by side, so the
  // order of their lines in the record is theirs, not the program's.
  std::vector<std::string> Opened = Viewed(2);
  // Sorted because the viewers run side by side.
  std::sort(Opened.begin(), Opened.end());
  EXPECT_EQ(Opened, (std::vector<std::string>{Box->Path("ZInkasa/Vystup/ps600802.txt"),
                                              Box->Path("ZInkasa/Vystup/zz600802.txt")}));

  // The same file once more: the results are new again (moved into place) and replace the old.
  Dlg->Seen.clear();
  // Each run adds two lines, so the record reaches four.
  Run(&TFrVOredir::InkDeSifruj);
  EXPECT_EQ(Dlg->Seen.size(), 1u);
  EXPECT_EQ(Viewed(4).size(), 4u);
}

// With the wrong password of row 600803 the tool makes nothing. No new result counts as failure,
// the input stays, the batch is removed and no viewer starts.
TEST_F(WorkflowsDbTest, DecryptionThatMakesNothingNewIsAFailure) {
  WriteBytes(Box->Path("stage/a/zz600803.txt"), "x");
  FromPost("a", "ZInkasa/Vstup/ZZ600803.enc");
  MakeDirs(Box->Path("ZInkasa/Vystup"));
  Form->zDesCo = u"ZZ";
  Use(600803);  // a wrong password: the tool fails
  Run(&TFrVOredir::InkDeSifruj);
  EXPECT_EQ(Dlg->Seen.back(),
            "Není tam: Nevznikl žádný nový výsledný soubor v C:\\ZInkasa\\Vystup | Dešifrování "
            "neproběhlo.");
  EXPECT_TRUE(Exists(Box->Path("ZInkasa/Vstup/ZZ600803.enc")));
  EXPECT_EQ(Listing(Box->Path("ZInkasa/Vystup")), std::vector<std::string>{});
  EXPECT_FALSE(Exists(Home_("DesInk.BAT")));
  EXPECT_FALSE(Exists(Box->Path("viewed.txt")));
}

// The input and output folders of row 600804 are the same. ko600804.old is not a result and must
// stay, and the input is not deleted as an old result.
TEST_F(WorkflowsDbTest, DecryptionIntoTheInputFolderKeepsTheInput) {
  WriteBytes(Box->Path("stage/a/ko600804.txt"), "kmen");
  FromPost("a", "ZInkasa/Spolu/KPZ600804_012024.enc");
  WriteBytes(Box->Path("ZInkasa/Spolu/ko600804.old"), "old");
  Form->zDesCo = u"KO";
  par_cis_org = u"DKZ600804";  // as a job: nothing opened
  Use(600804);
  Run(&TFrVOredir::InkDeSifruj);
  EXPECT_EQ(InkDesVstupni, u"C:\\ZInkasa\\Spolu\\KPZ600804_012024.enc");
  EXPECT_EQ(
      Listing(Box->Path("ZInkasa/Spolu")),
      (std::vector<std::string>{"202401", "KPZ600804_012024.enc", "ko600804.old", "ko600804.txt"}));
  EXPECT_EQ(Listing(Box->Path("ZInkasa/Spolu/202401")), std::vector<std::string>{"ko600804.txt"});
  // The viewer would start detached, so the test waits briefly before checking that it never
  // wrote.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(Exists(Box->Path("viewed.txt")));
}

TEST_F(WorkflowsDbTest, DecryptionStopsOnAMissingInputOrOutputFolder) {
  // zDesCo "NE" names a file that does not exist, so the workflow stops at the missing input.
  Form->zDesCo = u"NE";
  Use(600802);
  Run(&TFrVOredir::InkDeSifruj);
  EXPECT_EQ(Dlg->Seen, std::vector<std::string>{"Chyba: Soubor C:\\ZInkasa\\Vstup\\NE600802.enc "
                                                "| jsem nenašel. NEmohu dešifrovat."});
  Dlg->Seen.clear();
  Use(7);  // the output folder lies under a file
  // The folder error is thrown as an exception; MessageOf captures its text, and the dialog is
  // shown before it.
  EXPECT_EQ(testsupport::MessageOf([&] { Form->InkDeSifruj(); }),
            u"Chyba tvorby adresare:C:\\obet.txt\\pod");
  EXPECT_EQ(Dlg->Seen, std::vector<std::string>{"Chyba: Výstupní adresář nešel vytvořit. | Buď "
                                                "jej vytvořte sami, nebo zvolte jiný."});
}

TEST_F(WorkflowsDbTest, SlipsDecryptionsOpenAndBackUpTheirResults) {
  WriteBytes(Box->Path("stage/b/V1.txt"), "výsledek B\r\n");
  FromPost("b", "PKB/Vstup/V600802.dss");
  MakeDirs(Box->Path("PKB/Vysledky"));
  // stary.txt is an old result in the output folder; the listing below shows it removed.
  WriteBytes(Box->Path("PKB/Vysledky/stary.txt"), "old text");
  PkbDesVstupni = u"C:\\PKB\\Vstup\\V600802.dss";
  Use(600802);
  Run(&TFrVOredir::PKBDeSifruj);
  EXPECT_EQ(Listing(Box->Path("PKB/Vysledky")), (std::vector<std::string>{"202401", "V1.txt"}));
  EXPECT_EQ(Listing(Box->Path("PKB/Vysledky/202401")), std::vector<std::string>{"V1.txt"});
  EXPECT_EQ(Viewed(1), std::vector<std::string>{Box->Path("PKB/Vysledky/V1.txt")});

  WriteBytes(Box->Path("stage/a/S600802.txt"), "složenky A\r\n");
  FromPost("a", "PKA/Vstup/sc600802.dss");
  PkaDesVstupni = u"C:\\PKA\\Vstup\\sc600802.dss";
  // Reuses the PKA row 600802 set by Use above. C:\PKA\Vystup does not exist beforehand, so the
  // workflow makes it.
  Run(&TFrVOredir::PKADeSifruj);
  EXPECT_EQ(Listing(Box->Path("PKA/Vystup/202401")), std::vector<std::string>{"S600802.txt"});
  // The PKB run left one line, so the PKA result is the second.
  EXPECT_EQ(Viewed(2).back(), Box->Path("PKA/Vystup/S600802.txt"));

  // A cancelled file dialog leaves a mask that names no file.
  Dlg->Seen.clear();
  // A mask left by a cancelled dialog names no existing file and is refused as a missing file.
  PkaDesVstupni = u"sc*.*";
  Run(&TFrVOredir::PKADeSifruj);
  EXPECT_EQ(Dlg->Seen,
            std::vector<std::string>{"Chyba: Soubor sc*.* | jsem nenašel. NEmohu dešifrovat."});
}

// The slips' buttons: the file dialog opens on the row's input folder as the settings write it
// and gives the chosen file back in that form, so the question names it as the user knows it.
TEST_F(WorkflowsDbTest, TheSlipsFileDialogsSpeakTheSettingsDrivePaths) {
  // The files exist only so the dialog has something to return.
  WriteBytes(Box->Path("PKB/Vstup/V600802.dss"), "x");
  WriteBytes(Box->Path("PKA/Vstup/sc600802.dss"), "x");
  Use(600802);
  struct Case {
    void (TFrVOredir::*Button)(TObject*);
    const char* File;  // under the drive's folder
    const char16_t* Folder;
    const char* Question;
  };
  const Case Cases[] = {
      {&TFrVOredir::BtnDeSifrujPkbClick, "PKB/Vstup/V600802.dss", u"C:\\PKB\\Vstup",
       "Otázka: Budu dešifrovat soubor C:\\PKB\\Vstup\\V600802.dss | Mám pokračovat?"},
      {&TFrVOredir::BtnDeSifrujPkaClick, "PKA/Vstup/sc600802.dss", u"C:\\PKA\\Vstup",
       "Otázka: Budu dešifrovat soubor C:\\PKA\\Vstup\\sc600802.dss | Mám pokračovat?"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.File);
    auto Script = std::make_unique<TScriptedFileDialogBackend>();
    TScriptedFileDialogBackend* Dialog = Script.get();
    // The scripted dialog returns the sandbox's real path. The question must still show it in the
    // C: form of the settings.
    Dialog->Confirm({Utf8ToString(Box->Path(C.File))});
    SetFileDialogBackend(std::move(Script));
    Dlg->Seen.clear();
    // Declines the question, so nothing runs after the dialog.
    Dlg->Answers = {false};
    try {
      (Form->*C.Button)(nullptr);
    } catch (EAbort&) {
    }
    ASSERT_EQ(Dialog->FileRequests.size(), 1u);
    EXPECT_EQ(Dialog->FileRequests[0].InitialDir, C.Folder);
    EXPECT_EQ(Dlg->Seen, std::vector<std::string>{C.Question});
  }
  SetFileDialogBackend(nullptr);
}

// ---- Safety of the back-ups, the names in batch lines and the mail ---------------------------

TEST_F(WorkflowsDbTest, AMaskWithAFolderPartRunsNothing) {
  // Row 8's mask reaches "..\Jinde" from the input folder. It is refused before anything runs, so
  // neither folder's file is touched and no back-up folder appears.
  MakeDirs(Box->Path("NaInkaso/Jinde"));
  WriteBytes(Box->Path("NaInkaso/Jinde/zm600802a.txt"), "another folder's");
  WriteBytes(Box->Path("NaInkaso/Vstup/zm600802a.txt"), "today's input");
  Use(8);
  Run(&TFrVOredir::InkSifruj);
  EXPECT_EQ(Dlg->Seen, std::vector<std::string>{
                           "Chyba: Maska „Vstupní maska“ na stránce „SIPO - inkasní středsko“ "
                           "smí obsahovat jen jméno souboru (se znaky * a ?), ne adresář, disk "
                           "ani \"..\". | Nic jsem nespustil."});
  EXPECT_EQ(Listing(Box->Path("Morvelt App")), std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(Box->Path("NaInkaso/Vstup/zm600802a.txt")), "today's input");
  EXPECT_EQ(Listing(Box->Path("NaInkaso/Jinde")), std::vector<std::string>{"zm600802a.txt"});
  EXPECT_FALSE(Exists(Box->Path("NaInkaso/Vstup/ZalInkTxt")));
}

TEST_F(WorkflowsDbTest, InputsGoOnlyWhenTheirBackUpIsProven) {
  // All three rounds expect the same dialogs: question, success, then refused deletion naming the
  // file without a back-up.
  const std::string Input = Box->Path("NaInkaso/Vstup/zm600804.txt");
  const std::string Backup = Box->Path("NaInkaso/Vstup/ZalInkTxt/zm600804.txt");
  const std::vector<std::string> Expected{
      "Otázka: Budu šifrovat soubory C:\\NaInkaso\\Vstup\\*.txt | Mám pokračovat?",
      "Je tam: Úspěšně jsem vytvořil soubor C:\\NaInkaso\\Vystup\\ZM600804.enc | Pošlete je na "
      "inkasní středisko.",
      "Chyba: Kopírování do zálohy C:\\NaInkaso\\Vstup\\ZalInkTxt | neproběhlo celé. Vstupní "
      "soubory jsem nesmazal. | Nezálohovaný soubor: C:\\NaInkaso\\Vstup\\zm600804.txt"};

  // A copy that fails over yesterday's back-up of the same name and size.
  WriteBytes(Input, "today 1");
  MakeDirs(Box->Path("NaInkaso/Vstup/ZalInkTxt"));
  // Yesterday's back-up has the same name and the same size (7 bytes) as today's input, so a name
  // and size check would wrongly take it as proof.
  WriteBytes(Backup, "older 0");
  WriteScript(Box->Path("batch.sh"),
              "for a; do last=$a; done\n"
              "case \"$last\" in *CopTxt.BAT) echo 'Access is denied.'; "
              "echo '        0 file(s) copied.'; exit 1;; esac\n"
              "exec '" + InterpreterPath() + "' \"$@\"\n");
  {
    // Scoped so that only the first round runs through the failing runner.
    testsupport::ScopedEnv Batch("MORVELT_BATCH", Box->Path("batch.sh"));
    Use(600804);
    Run(&TFrVOredir::InkSifruj);
  }
  EXPECT_EQ(Dlg->Seen, Expected);
  EXPECT_EQ(ReadBytes(Input), "today 1");
  EXPECT_EQ(ReadBytes(Backup), "older 0");
  EXPECT_FALSE(Exists(Home_("MazTxt.BAT")));

  // A "back-up" that is the input itself: the copy refuses to copy it onto itself.
  Dlg->Seen.clear();
  ::unlink(Backup.c_str());
  // The back-up now is the input through a link, so the copy would copy the file onto itself.
  ASSERT_EQ(::symlink(Input.c_str(), Backup.c_str()), 0);
  Run(&TFrVOredir::InkSifruj);
  EXPECT_EQ(Dlg->Seen, Expected);
  EXPECT_EQ(ReadBytes(Input), "today 1");
  EXPECT_FALSE(Exists(Home_("MazTxt.BAT")));

  // A real copy: the input goes, its back-up stays.
  Dlg->Seen.clear();
  ::unlink(Backup.c_str());
  // Without the link the copy succeeds: two dialogs, the input deleted and the back-up holding
  // today's text.
  Run(&TFrVOredir::InkSifruj);
  EXPECT_EQ(Dlg->Seen.size(), 2u);
  EXPECT_FALSE(Exists(Input));
  EXPECT_EQ(ReadBytes(Backup), "today 1");
}

TEST_F(WorkflowsDbTest, ANameABatchLineCannotNameExactlyRunsNothing) {
  WriteBytes(Box->Path("NaInkaso/Vstup/zm600804.txt"), "input");
  const std::string Tail =
      " má ve jméně znak *, ?, uvozovky, % nebo znak mimo kódovou stránku dávky. | Dávka by jím "
      "mohla jmenovat jiné soubory. Přejmenujte jej. | Nic jsem nespustil.";
  // A name with * or ? would match other files in a del line, and a character outside the batch
  // code page would not survive into it. Each is refused before the program's home is written, and
  // both files stay.
  for (const char* Name : {"*.txt", "z?.txt", "中.txt"}) {
    Dlg->Seen.clear();
    WriteBytes(Box->Path(std::string("NaInkaso/Vstup/") + Name), "odd");
    Use(600804);
    Run(&TFrVOredir::InkSifruj);
    EXPECT_EQ(Dlg->Seen, std::vector<std::string>{std::string("Chyba: Soubor C:\\NaInkaso\\Vstup\\") +
                                                  Name + Tail})
        << Name;
    EXPECT_EQ(Listing(Box->Path("Morvelt App")), std::vector<std::string>{}) << Name;
    std::vector<std::string> Both{Name, "zm600804.txt"};
    std::sort(Both.begin(), Both.end());
    EXPECT_EQ(Listing(Box->Path("NaInkaso/Vstup")), Both) << Name;
    ::unlink(Box->Path(std::string("NaInkaso/Vstup/") + Name).c_str());
  }

  // The clean-up before a decryption: "中.txt" would become "?.txt" and take a.txt and b.txt.
  Dlg->Seen.clear();
  WriteBytes(Box->Path("stage/b/V1.txt"), "výsledek");
  // Old results a.txt and b.txt sit next to 中.txt. Per the comment above, a del line that turned
  // 中.txt into ?.txt would remove them too.
  FromPost("b", "PKB/Vstup/V600802.dss");
  MakeDirs(Box->Path("PKB/Vysledky"));
  for (const char* Name : {"a.txt", "b.txt", "中.txt"})
    WriteBytes(Box->Path(std::string("PKB/Vysledky/") + Name), "old");
  PkbDesVstupni = u"C:\\PKB\\Vstup\\V600802.dss";
  Use(600802);
  Run(&TFrVOredir::PKBDeSifruj);
  // The clean-up is refused after the question, so all three old files remain.
  const std::vector<std::string> Seen{
      "Otázka: Budu dešifrovat soubor C:\\PKB\\Vstup\\V600802.dss | Mám pokračovat?",
      "Chyba: Soubor C:\\PKB\\Vysledky\\中.txt" + Tail};
  EXPECT_EQ(Dlg->Seen, Seen);
  EXPECT_EQ(Listing(Box->Path("PKB/Vysledky")),
            (std::vector<std::string>{"a.txt", "b.txt", "中.txt"}));
}

TEST_F(WorkflowsDbTest, MailRecipientsArePlainAddressesOrNothingRuns) {
  WriteBytes(Box->Path("NaInkaso/Vstup/zm1.txt"), "input");
  // Each refusal names what is wrong with this address, not every character that could be.
  const std::string Chars = "Tyto znaky v adrese být nesmějí: ";
  const std::string Reasons[] = {
      Chars + "' , = /.", Chars + ", @, mezera.", Chars + "< >.", Chars + "mezera.",
      Chars + "; @.",     Chars + "\".",         Chars + "? = /.",
      "Adresa má jediný znak @, před ním jméno a za ním doménu bez teček na krajích."};
  // Each address is refused before anything runs: no mail call, no batch files and the input
  // stays.
  for (int Org = 10; Org < 18; ++Org) {
    Dlg->Seen.clear();
    Use(Org);
    Run(&TFrVOredir::InkSifruj);
    EXPECT_EQ(Dlg->Seen, std::vector<std::string>{
                             "Chyba: Údaj „E-mail ink.střediska“ na stránce „SIPO - inkasní "
                             "středsko“ není prostá e-mailová adresa (jmeno@domena). | " +
                                 Reasons[Org - 10] + " | Nic jsem nespustil."})
        << Org;
    EXPECT_EQ(Listing(Box->Path("Morvelt App")), std::vector<std::string>{}) << Org;
  }
  EXPECT_TRUE(Mail->Calls.empty());
  EXPECT_EQ(Listing(Box->Path("NaInkaso/Vstup")), std::vector<std::string>{"zm1.txt"});
}

TEST_F(WorkflowsDbTest, FoldersWithDotSegmentsReachTheLinesResolved) {
  // Row 9's folders contain dot segments; the question and every batch line show them resolved.
  WriteBytes(Box->Path("NaInkaso/Vstup/zm9.txt"), "input");
  Use(9);
  Run(&TFrVOredir::InkSifruj);
  ASSERT_FALSE(Dlg->Seen.empty());
  EXPECT_EQ(Dlg->Seen[0], "Otázka: Budu šifrovat soubory C:\\NaInkaso\\Vstup\\*.txt | Mám pokračovat?");
  EXPECT_EQ(InkSifVystupni, u"C:\\NaInkaso\\Vystup\\ZM9.enc");
  EXPECT_EQ(
      ReadBytes(Home_("CopTxt.BAT")),
      "@echo off\r\ncopy \"C:\\NaInkaso\\Vstup\\*.txt\" \"C:\\NaInkaso\\Vstup\\ZalInkTxt\"\r\n");
  EXPECT_EQ(ReadBytes(Home_("MazTxt.BAT")),
            "@echo off\r\ndel \"C:\\NaInkaso\\Vstup\\zm9.txt\"\r\n");
  EXPECT_TRUE(Exists(Box->Path("NaInkaso/Vystup/ZM9.enc")));
}

TEST_F(WorkflowsDbTest, BackUpsOfDecryptedFilesAreTheOwnersOnly) {
  WriteBytes(Box->Path("stage/b/V1.txt"), "výsledek B\r\n");
  FromPost("b", "PKB/Vstup/V600802.dss");
  // The back-up folder 202401 exists before the run, so the copy writes over a file already there.
  MakeDirs(Box->Path("PKB/Vysledky/202401"));
  // An earlier back-up that others could read: the copy writes into it.
  WriteBytes(Box->Path("PKB/Vysledky/202401/V1.txt"), "older");
  ::chmod(Box->Path("PKB/Vysledky/202401/V1.txt").c_str(), 0644);
  PkbDesVstupni = u"C:\\PKB\\Vstup\\V600802.dss";
  Use(600802);
  Run(&TFrVOredir::PKBDeSifruj);
  EXPECT_EQ(ReadBytes(Box->Path("PKB/Vysledky/202401/V1.txt")), "výsledek B\r\n");
  struct stat St;
  ASSERT_EQ(::stat(Box->Path("PKB/Vysledky/202401/V1.txt").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);

  // A new back-up copy of a result the tool left readable to others.
  WriteBytes(Box->Path("stage/a/zz600802.txt"), "zpětný\r\n");
  FromPost("a", "ZInkasa/Vstup/ZZ600802.enc");
  Form->zDesCo = u"ZZ";
  // As a job, so no viewer starts.
  par_cis_org = u"DZZ600802";  // no viewer
  ::umask(022);
  Run(&TFrVOredir::InkDeSifruj);
  ASSERT_EQ(::stat(Box->Path("ZInkasa/Vystup/202401/zz600802.txt").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
}

TEST_F(WorkflowsDbTest, ADatabaseThatCannotBeOpenedIsToldOnceAndItsWorkIsHidden) {
  // The program's folder has no settings file: the database is looked for where it is not.
  auto* Dm = new TDmRidero(nullptr);
  const std::string Where = Box->Path("Morvelt App/data/base/vesk.gdb");
  EXPECT_EQ(Dlg->Seen,
            std::vector<std::string>{"Databáze nastavení: Databázi nastavení nemohu otevřít: | " +
                                     Where +
                                     " | Soubor databáze neexistuje. | Práce, které databázi "
                                     "potřebují, jsem skryl. Opravte příčinu a spusťte program "
                                     "znovu."});
  EXPECT_FALSE(Dm->Otevrena());
  auto* Main = new TFrVOredir(nullptr);
  Main->FormCreate(nullptr);
  Main->NastavViditelnost();
  // Every button that needs the database is hidden, only Konec stays, and the window is wide
  // enough to show it.
  for (TBitBtn* B : {Main->BtnInkSifruj, Main->BtnInkDeSifruj, Main->BtnInkOrg, Main->BtnNastaveni,
                     Main->BtnSifrujPkb, Main->BtnDeSifrujPkb, Main->BtnOrgPkb,
                     Main->BtnDeSifrujPka, Main->BtnOrgPka})
    EXPECT_FALSE(B->Visible()) << StringToUtf8(B->Name());
  EXPECT_TRUE(Main->BtnKonec->Visible());
  EXPECT_GE(Main->Width(), Main->BtnKonec->Left() + Main->BtnKonec->Width());
  // A job finds no table and runs nothing; the settings window does not open.
  Main->SpustUlohu(u"sip600802");
  Main->BtnNastavClick(nullptr);
  EXPECT_EQ(Dlg->Seen.size(), 1u);
  // The form goes before the data module.
  delete Main;
  delete Dm;
}

}  // namespace

// ---- An end request, and what a job tells its caller -----------------------------------------

// An end signal closes the dialog that is up; what the workflow would do after it (the mail
// composer, the back-up folder and its batch files, the tool, the viewer) never starts.
TEST_F(WorkflowsDbTest, AnEndRequestWhileADialogIsUpStartsNothingAfterIt) {
  // Dialog is the prefix of the dialog during which the end is asked for, and MailFails makes the
  // composer call fail first.
  struct TCase {
    const char* Name;
    void (TFrVOredir::*Workflow)();
    int Pks, Pkb;
    const char* Dialog;  // the dialog during which the end is requested
    bool MailFails;
  };
  const TCase Cases[] = {
      {"collection, before the mail", &TFrVOredir::InkSifruj, 600802, 600802, "Je tam:", false},
      {"collection, no mail", &TFrVOredir::InkSifruj, 600804, 600802, "Je tam:", false},
      {"collection, mail failed", &TFrVOredir::InkSifruj, 600802, 600802, "Chyba: E-mail", true},
      {"collection, the question", &TFrVOredir::InkSifruj, 600802, 600802, "Otázka:", false},
      {"slips B, before the mail", &TFrVOredir::PKBSifruj, 600802, 600802, "Je tam:", false},
      {"slips B, no mail", &TFrVOredir::PKBSifruj, 600802, 600803, "Je tam:", false},
      {"decryption, the question", &TFrVOredir::InkDeSifruj, 600802, 600802, "Otázka:", false},
  };
  // One encrypted input serves the decryption case.
  WriteBytes(Box->Path("stage/a/zz600802.txt"), "zpětný změnový\r\n");
  FromPost("a", "ZInkasa/Vstup/ZZ600802.enc");
  MakeDirs(Box->Path("PKB/Vy stup"));
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Inputs are rewritten for each case, so each case starts with all inputs in place.
    for (const char* F : {"NaInkaso/Vstup/zm600802.txt", "NaInkaso/Vstup/zm600804.txt",
                          "PKB/Vstup/C600802a.txt"})
      WriteBytes(Box->Path(F), "input");
    Mail->Calls.clear();
    Mail->SendResult = C.MailFails ? MAPI_E_FAILURE : SUCCESS_SUCCESS;
    Dlg->Seen.clear();
    // When a dialog with the case's prefix is shown, an end signal is noted as if it had arrived
    // while the dialog was up.
    Dlg->WhileUp = [&](const std::string& Seen) {
      if (Seen.rfind(C.Dialog, 0) == 0) NoteEndRequest(SIGTERM);
    };
    // Makes the decryption case look for ZZ600802.enc; the other workflows ignore it.
    Form->zDesCo = u"ZZ";
    Use(C.Pks, C.Pkb);
    bool Aborted = false;
    try {
      (Form->*C.Workflow)();
    } catch (EAbort&) {
      Aborted = true;
    }
    // The end request is read and cleared before any ASSERT can stop the loop, so later cases and
    // tests do not start with it set.
    const bool Asked = EndRequested();
    ResetEndRequest();
    ASSERT_TRUE(Asked) << ::testing::PrintToString(Dlg->Seen);
    EXPECT_TRUE(Aborted);
    // The dialog was the last thing shown, nothing started after it.
    EXPECT_EQ(Dlg->Seen.back().rfind(C.Dialog, 0), 0u) << Dlg->Seen.back();
    // (A failed mail was a composer call before the dialog.)
    EXPECT_EQ(Mail->Calls.empty(), !C.MailFails);
    // No back-up folder, no copy, delete or decryption batch, no deleted input and no viewer after
    // the dialog.
    for (const char* D :
         {"NaInkaso/Vstup/ZalInkTxt", "PKB/Vstup/ZalPkbTxt", "ZInkasa/Vystup/202401"})
      EXPECT_FALSE(Exists(Box->Path(D))) << D;
    for (const char* B : {"CopTxt.BAT", "MazTxt.BAT", "DesInk.BAT"})
      EXPECT_FALSE(Exists(Home_(B))) << B;
    EXPECT_EQ(ReadBytes(Box->Path("NaInkaso/Vstup/zm600802.txt")), "input");
    EXPECT_EQ(ReadBytes(Box->Path("PKB/Vstup/C600802a.txt")), "input");
    EXPECT_FALSE(Exists(Box->Path("viewed.txt")));
  }
  Dlg->WhileUp = nullptr;
}

// The status a job leaves for the program's exit: done only when it ran to its end; refused when
// nothing ran (a refused value, the question declined, no settings for the number); failed when
// it ran and failed.
TEST_F(WorkflowsDbTest, AJobsStatusSaysWhetherItRanAndHowItEnded) {
  // Answer is the reply to the question, and Expected is the status left in VysledekUlohy.
  struct TCase {
    const char* Argument;
    int Pks;
    bool Answer, MailFails;
    int Expected;
  };
  // "sip" runs the collection encryption and "DZZ" a decryption of ZZ files. The row picked by Use
  // must match the argument's number for the job to find its settings.
  const TCase Cases[] = {
      {"sip600804", 600804, true, false, ExitCode::Done},
      {"sip600802", 600802, true, false, ExitCode::Done},
      {"sip000008", 8, true, false, ExitCode::Refused},        // a mask with a folder part
      {"sip000016", 16, true, false, ExitCode::Refused},       // a mail address that is none
      {"sip600804", 600804, false, false, ExitCode::Refused},  // the question declined
      {"sip999999", 999999, true, false, ExitCode::Refused},   // no settings for the number
      {"sip60080x", 600804, true, false, ExitCode::Refused},   // no number
      {"sip600803", 600803, true, false, ExitCode::Failed},    // the tool made nothing
      {"sip600802", 600802, true, true, ExitCode::Failed},     // the mail was not made
      {"DZZ600802", 600802, true, false, ExitCode::Refused},   // the input to decrypt is missing
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Argument) + " on row " + std::to_string(C.Pks));
    // The collection input is rewritten each time, since a finished run deletes it.
    WriteBytes(Box->Path("NaInkaso/Vstup/zm600802.txt"), "input");
    Mail->SendResult = C.MailFails ? MAPI_E_FAILURE : SUCCESS_SUCCESS;
    Dlg->Answers = {C.Answer};
    Dlg->Seen.clear();
    Use(C.Pks);
    try {
      Form->SpustUlohu(Utf8ToString(C.Argument));
    } catch (EAbort&) {
    }
    EXPECT_EQ(VysledekUlohy, C.Expected) << ::testing::PrintToString(Dlg->Seen);
  }
  // Cleared so that later tests start with it false.
  ukoncito = false;
}

// A job number the platform reads as an integer (a sign, a blank) is looked for, and a number
// without settings says so; characters that read as no integer run nothing and say nothing.
TEST_F(WorkflowsDbTest, AJobNumberThatIsAnIntegerIsLookedFor) {
  // Seen is the exact list of dialogs; an empty list means the job said nothing.
  const struct {
    const char* Argument;
    std::vector<std::string> Seen;
  } Cases[] = {
      {"sip-60080",
       {"Není tam: Nenašel jsem nastavený certifikát pro číslo organizace -60080 | Zkontrolujte "
        "nastavení."}},
      {"pkb+60080",
       {"Není tam: Nenašel jsem nastavený certifikát pro číslo organiza +60080 | Zkontrolujte "
        "nastavení."}},
      {"sip60 802", {}},
      {"sip60080x", {}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Argument);
    Dlg->Seen.clear();
    // Empty rows, so any number the job does find has no settings.
    Use(999999, 999999);
    Form->SpustUlohu(Utf8ToString(C.Argument));
    EXPECT_EQ(Dlg->Seen, C.Seen);
    // Every case ends as refused, and none leaves ukoncito set.
    EXPECT_EQ(VysledekUlohy, ExitCode::Refused);
    EXPECT_FALSE(ukoncito);
  }
}

// A job with a database that cannot be opened says it did not run and ends with its status,
// without a main window.
TEST_F(WorkflowsDbTest, AJobWithoutItsDatabaseSaysSoAndEnds) {
  const char* Args[] = {"morvelt", "sip600802"};
  // ProgramBody reads the command line; it is set to a job and put back to a plain start right
  // after, before any check can stop the test.
  SetCommandLine(2, Args);
  const int Status = ProgramBody();
  const char* Plain[] = {"morvelt"};
  SetCommandLine(1, Plain);
  // Without a database the job does not run, no main window is made and the status is NoDatabase.
  EXPECT_EQ(Status, ExitCode::NoDatabase);
  EXPECT_EQ(Dlg->Seen,
            std::vector<std::string>{"Databáze nastavení: Databázi nastavení nemohu otevřít: | " +
                                     Box->Path("Morvelt App/data/base/vesk.gdb") +
                                     " | Soubor databáze neexistuje. | Úlohu sip600802 jsem "
                                     "nespustil. Opravte příčinu a spusťte ji znovu."});
  // The data module ProgramBody created.
  delete DmRidero;
}
