// The tool driven the way the program drives it: seven-line batch files run through the
// process service without a console.
#include <gtest/gtest.h>

#include <functional>

#include "Processes.h"
#include "ridero_fixture.h"

namespace {

// Returns true only when the process was created and the wait ends with WAIT_OBJECT_0; the batch's
// own exit code is never looked at, so every test checks its outcome through the files and the log
// instead.
bool RunBatch(const std::string& Path) {
  TStartupInfo si;
  si.wShowWindow = SW_SHOWNORMAL;
  TProcessInformation pi;
  // On failure it returns at once, before there are any handles to close.
  if (!CreateProcess(Utf8ToString(Path), CREATE_NEW_CONSOLE, si, pi)) return false;
  bool ok = WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0;
  // Both handles are closed whatever the wait returned.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ok;
}

// Three runs in a row: encrypt, decrypt, then an encryption with a wrong password, each checked
// through its output files and the log written beside its batch file.
TEST(ToolBatch, EncryptAndDecryptBatchesRunHeadlessThroughPause) {
  TToolSandbox box("rideroV2");
  // Mapping C: onto the sandbox lets the batch's C:\NaInkaso\... paths land in the sandbox folders
  // that the assertions read, for example C:\NaInkaso\Vystup\ZM600802.enc is
  // box.Path("NaInkaso/Vystup/ZM600802.enc").
  box.MapDrive('C', box.Dir());
  MakeDirs(box.Path("NaInkaso/Vstup"));
  MakeDirs(box.Path("NaInkaso/Vystup"));
  MakeDirs(box.Path("ZInkasa/Vystup"));
  MakeDirs(box.Path("program"));
  // Non-ASCII text with CRLF endings, compared byte for byte after decryption.
  WriteBytes(box.Path("NaInkaso/Vstup/zm600802.txt"), "změny\r\n");
  WriteBytes(box.Path("NaInkaso/Vstup/zm600803.txt"), "další\r\n");

  // Seven lines: no echo, switch to C:, go to the root, enter the sandbox's tool folder, the
  // cryptacmd line, the tool call, then pause.
  WriteBytes(box.Path("program/SifInk.BAT"),
             BatchBytes({"@echo off", "c:", "cd\\", "cd c:\\rideroV2", "cryptacmd ln crl",
                         "RideroCmd.exe e \"odesilatel\" C:\\NaInkaso\\Vstup\\zm*.txt "
                         "C:\\NaInkaso\\Vystup\\ZM600802.enc "
                         "\"posta\" !\"" +
                             std::string(SenderPassword) + "\"",
                         "pause"}));
  ASSERT_TRUE(RunBatch(box.Path("program/SifInk.BAT")));
  std::string log = ReadBytes(box.Path("program/SifInk.log"));
  EXPECT_TRUE(Exists(box.Path("NaInkaso/Vystup/ZM600802.enc"))) << log;
  EXPECT_NE(log.find("No certificate revocation lists are configured"), std::string::npos) << log;
  EXPECT_NE(log.find("Encrypted 2 file(s)"), std::string::npos) << log;
  EXPECT_NE(log.find("Press any key to continue . . . "), std::string::npos) << log;
  // The password is on the tool's command line but must not reach the console log.
  EXPECT_EQ(log.find(SenderPassword), std::string::npos) << log;

  // The output folder ends in a backslash before the password argument.
  WriteBytes(box.Path("program/DesInk.BAT"),
             BatchBytes({"@echo off", "c:", "cd\\", "cd c:\\rideroV2", "cryptacmd ln crl",
                         "RideroCmd.exe d \"posta\" C:\\NaInkaso\\Vystup\\ZM600802.enc "
                         "C:\\ZInkasa\\Vystup\\ !\"" +
                             std::string(PostPassword) + "\"",
                         "pause"}));
  ASSERT_TRUE(RunBatch(box.Path("program/DesInk.BAT")));
  // The log is read here only to explain a failure.
  EXPECT_EQ(ReadBytes(box.Path("ZInkasa/Vystup/zm600802.txt")), "změny\r\n")
      << ReadBytes(box.Path("program/DesInk.log"));
  EXPECT_EQ(ReadBytes(box.Path("ZInkasa/Vystup/zm600803.txt")), "další\r\n");

  // A failing tool leaves no output; the console still reaches pause.
  WriteBytes(box.Path("program/SifInk.BAT"),
             BatchBytes({"@echo off", "c:", "cd\\", "cd c:\\rideroV2", "cryptacmd ln crl",
                         "RideroCmd.exe e \"odesilatel\" C:\\NaInkaso\\Vstup\\zm*.txt "
                         "C:\\NaInkaso\\Vystup\\ZM600803.enc "
                         "\"posta\" !\"spatne\"",
                         "pause"}));
  // With the wrong password the output must not exist, yet the console still reaches pause.
  ASSERT_TRUE(RunBatch(box.Path("program/SifInk.BAT")));
  EXPECT_FALSE(Exists(box.Path("NaInkaso/Vystup/ZM600803.enc")));
  EXPECT_NE(ReadBytes(box.Path("program/SifInk.log")).find("Press any key"), std::string::npos);
}

// Every batch file of the encryption and decryption workflows, line for line as the program
// writes it, run the way the program runs it: the batch file's full path as the whole command
// line, a new console shown normally, no display, so the console is the log beside the file.
TEST(ToolBatch, EveryWorkflowBatchFileRunsAsWritten) {
  // A tool folder with a blank, matching the unquoted "cd c:\Ridero V2" in toolBatch.
  TToolSandbox box("Ridero V2");
  box.MapDrive('C', box.Dir());
  const std::string Q = "\"";
  const std::string senderPassword = SenderPassword;
  const std::string posta = "posta";
  // "Morvelt App" holds the batch files and their logs; the 202401 folders are back-up targets;
  // stage holds the plain files the other side starts from; "Z Inkasa" puts a blank into an input
  // path.
  for (const char* d :
       {"Morvelt App", "NaInkaso/Vstup/ZalInkTxt", "NaInkaso/Vystup", "PKB/Vstup/ZalPkbTxt",
        "PKB/Vystup", "PKB/Vysledky/202401", "PKA/Vstup", "PKA/Vystup/202401", "Z Inkasa/Vstup",
        "ZInkasa/Vystup/202401", "stage/ink", "stage/pkb", "stage/pka"})
    MakeDirs(box.Path(d));

  // What the post sends back, encrypted by its side for ours.
  auto fromPost = [&](const std::string& Stage, const std::string& Output) {
    // Roles reversed: profile "posta" signs and the recipient is "odesilatel", so the decryption
    // rows open these files with the sender's profile and password.
    TRunResult r = box.Ridero({"e", "posta", box.Path("stage/" + Stage + "/*"), box.Path(Output),
                               "odesilatel", std::string("!") + PostPassword});
    ASSERT_EQ(r.Code, 0) << r.Output;
  };
  WriteBytes(box.Path("stage/ink/zz600802.txt"), "zpětný změnový\r\n");
  // Built with an explicit length of 4, since the NUL would otherwise end the string; row DesInk
  // compares all four bytes.
  WriteBytes(box.Path("stage/ink/ps600802.txt"), std::string("p\0s\x1a", 4));
  fromPost("ink", "Z Inkasa/Vstup/ZZ600802.enc");
  WriteBytes(box.Path("stage/pkb/V1.txt"), "výsledek B\r\n");
  fromPost("pkb", "PKB/Vstup/V600802.dss");
  WriteBytes(box.Path("stage/pka/S600802.txt"), "složenky A\r\n");
  WriteBytes(box.Path("stage/pka/S600802.dat"), "data A");
  fromPost("pka", "PKA/Vstup/sc600802.dss");

  // The seven-line tool-call batch for the tool folder c:\Ridero V2\ and its commands.
  auto toolBatch = [&](const std::string& Command) {
    // The same seven-line shape as in the first test, but with the blank-containing tool folder.
    return std::vector<std::string>{"@echo off",        "c:",    "cd\\", "cd c:\\Ridero V2",
                                    "cryptacmd ln crl", Command, "pause"};
  };
  auto encrypt = [&](const std::string& InputFolder, const std::string& Mask,
                     const std::string& Output) {
    // The mask is appended straight to the folder, so the folder must end with a backslash; the
    // profile names and password are quoted, the paths are not.
    return "RideroCmd.exe e " + Q + "odesilatel" + Q + " " + InputFolder + Mask + " " + Output +
           " " + Q + posta + Q + " !" + Q + senderPassword + Q;
  };
  auto decrypt = [&](const std::string& Input, const std::string& OutputFolder) {
    // Decryption uses "odesilatel" and the sender password, because fromPost encrypted for that
    // profile.
    return "RideroCmd.exe d " + Q + "odesilatel" + Q + " " + Input + " " + OutputFolder + " !" + Q +
           senderPassword + Q;
  };
  const std::vector<std::string> prefixes{"zm", "op", "zz", "ps", "za", "pz",
                                          "vy", "pv", "ne", "pn", "ko", "po"};
  // Yields 13 lines, "@echo off" then one line for each of the 12 prefixes, e.g. "del
  // C:\ZInkasa\Vystup\zm*.*".
  auto everyPrefix = [&](const std::string& Before, const std::string& After) {
    std::vector<std::string> lines{"@echo off"};
    for (const auto& p : prefixes) lines.push_back(Before + p + After);
    return lines;
  };
  // Evidence that the batch got past the cryptacmd line and reached pause.
  auto toolRan = [](const std::string& Log) {
    EXPECT_NE(Log.find("No certificate revocation lists are configured"), std::string::npos) << Log;
    EXPECT_NE(Log.find("Press any key to continue . . . "), std::string::npos) << Log;
  };

  // Rows run in order against one sandbox and build on each other's files; Before may be null,
  // Check may not.
  struct TRow {
    const char* File;
    bool WindowsForm;  // the batch file's path given with a drive letter and "\"
    std::vector<std::string> Lines;
    std::function<void()> Before;
    std::function<void(const std::string& Log)> Check;
  };
  const std::vector<TRow> rows{
      // Collection encryption: an old output goes first, then the tool, the back-up, the clean-up.
      {"MazEnc.BAT",
       true,
       {"@echo off", "del C:\\NaInkaso\\Vystup\\ZM600802.enc"},
       [&] { WriteBytes(box.Path("NaInkaso/Vystup/ZM600802.enc"), "old"); },
       [&](const std::string& Log) {
         // The old output is gone and del prints nothing.
         EXPECT_FALSE(Exists(box.Path("NaInkaso/Vystup/ZM600802.enc")));
         EXPECT_EQ(Log, "");
       }},
      {"SifInk.BAT", false,
       toolBatch(encrypt("C:\\NaInkaso\\Vstup\\", "*.txt", "C:\\NaInkaso\\Vystup\\ZM600802.enc")),
       [&] {
         WriteBytes(box.Path("NaInkaso/Vstup/zm600802.txt"), "změny\r\n");
         // The upper-case name must still match "*.txt", giving "Encrypted 2 file(s)"; readme.dat
         // lies outside the mask.
         WriteBytes(box.Path("NaInkaso/Vstup/ZM600803.TXT"), "další\r\n");
         WriteBytes(box.Path("NaInkaso/Vstup/readme.dat"), "stays");
       },
       [&](const std::string& Log) {
         toolRan(Log);
         EXPECT_NE(Log.find("Encrypted 2 file(s)"), std::string::npos) << Log;
         EXPECT_TRUE(Exists(box.Path("NaInkaso/Vystup/ZM600802.enc")));
       }},
      {"CopTxt.BAT",
       true,
       {"@echo off", "copy C:\\NaInkaso\\Vstup\\*.txt C:\\NaInkaso\\Vstup\\ZalInkTxt"},
       nullptr,
       [&](const std::string& Log) {
         // The exact console text of copy, which names both files before the count.
         EXPECT_EQ(Log,
                   "C:\\NaInkaso\\Vstup\\ZM600803.TXT\nC:\\NaInkaso\\Vstup\\zm600802.txt\n"
                   "        2 file(s) copied.\n");
         EXPECT_EQ(ReadBytes(box.Path("NaInkaso/Vstup/ZalInkTxt/zm600802.txt")), "změny\r\n");
         EXPECT_EQ(ReadBytes(box.Path("NaInkaso/Vstup/ZalInkTxt/ZM600803.TXT")), "další\r\n");
       }},
      {"MazTxt.BAT",
       false,
       {"@echo off", "del C:\\NaInkaso\\Vstup\\*.txt"},
       nullptr,
       [&](const std::string& Log) {
         EXPECT_EQ(Log, "");
         // Only the back-up folder and the non-.txt file remain; the back-up still holds both
         // files.
         EXPECT_EQ(Listing(box.Path("NaInkaso/Vstup")),
                   (std::vector<std::string>{"ZalInkTxt", "readme.dat"}));
         EXPECT_EQ(Listing(box.Path("NaInkaso/Vstup/ZalInkTxt")).size(), 2u);
       }},
      // Slips B encryption and its back-up, which deletes exactly the files of the mask.
      {"SifPkb.BAT", true,
       toolBatch(
           encrypt("C:\\PKB\\Vstup\\", "C600802*.txt", "C:\\PKB\\Vystup\\C600802010501K.vds")),
       [&] {
         // other.txt does not match C600802*.txt, so exactly one file is encrypted and later
         // copied and deleted.
         WriteBytes(box.Path("PKB/Vstup/C600802a.txt"), "slips B");
         WriteBytes(box.Path("PKB/Vstup/other.txt"), "not in the mask");
       },
       [&](const std::string& Log) {
         toolRan(Log);
         EXPECT_NE(Log.find("Encrypted 1 file(s)"), std::string::npos) << Log;
         EXPECT_TRUE(Exists(box.Path("PKB/Vystup/C600802010501K.vds")));
       }},
      {"CopTxt.BAT",
       false,
       {"@echo off", "copy C:\\PKB\\Vstup\\C600802*.txt C:\\PKB\\Vstup\\ZalPkbTxt"},
       nullptr,
       [&](const std::string&) {
         EXPECT_EQ(Listing(box.Path("PKB/Vstup/ZalPkbTxt")),
                   std::vector<std::string>{"C600802a.txt"});
       }},
      {"MazTxt.BAT",
       true,
       {"@echo off", "del C:\\PKB\\Vstup\\C600802*.txt"},
       nullptr,
       [&](const std::string&) {
         // V600802.dss comes from fromPost and must survive the masked delete.
         EXPECT_EQ(Listing(box.Path("PKB/Vstup")),
                   (std::vector<std::string>{"V600802.dss", "ZalPkbTxt", "other.txt"}));
       }},
      // Collection decryption: old results of every prefix go, the tool reads an input folder
      // with a blank, the results are backed up by prefix.
      {"MazTxt.BAT", false, everyPrefix("del C:\\ZInkasa\\Vystup\\", "*.*"),
       [&] {
         // A name without an extension still matches "op*.*"; keep.txt matches none of the
         // prefixes.
         WriteBytes(box.Path("ZInkasa/Vystup/zz600802.txt"), "old result");
         WriteBytes(box.Path("ZInkasa/Vystup/op600802"), "old, no extension");
         WriteBytes(box.Path("ZInkasa/Vystup/keep.txt"), "not a result");
       },
       [&](const std::string& Log) {
         EXPECT_EQ(Listing(box.Path("ZInkasa/Vystup")),
                   (std::vector<std::string>{"202401", "keep.txt"}));
         // A prefix with no files prints "Could Not Find" and the batch goes on to the next line.
         EXPECT_NE(Log.find("Could Not Find C:\\ZInkasa\\Vystup\\po*.*\n"), std::string::npos)
             << Log;
       }},
      {"DesInk.BAT", true,
       toolBatch(decrypt("C:\\Z Inkasa\\Vstup\\ZZ600802.enc", "C:\\ZInkasa\\Vystup")), nullptr,
       [&](const std::string& Log) {
         // The input path contains a blank and is not quoted, yet both results must come back
         // intact.
         toolRan(Log);
         EXPECT_EQ(ReadBytes(box.Path("ZInkasa/Vystup/zz600802.txt")), "zpětný změnový\r\n") << Log;
         EXPECT_EQ(ReadBytes(box.Path("ZInkasa/Vystup/ps600802.txt")), std::string("p\0s\x1a", 4));
       }},
      {"CopTxt.BAT", false,
       everyPrefix("copy C:\\ZInkasa\\Vystup\\", "*.* C:\\ZInkasa\\Vystup\\202401"), nullptr,
       [&](const std::string& Log) {
         // Only the two decrypted results are backed up; keep.txt and the subfolder are not
         // copied.
         EXPECT_EQ(Listing(box.Path("ZInkasa/Vystup/202401")),
                   (std::vector<std::string>{"ps600802.txt", "zz600802.txt"}));
         EXPECT_EQ(ReadBytes(box.Path("ZInkasa/Vystup/202401/zz600802.txt")), "zpětný změnový\r\n");
         EXPECT_NE(Log.find("C:\\ZInkasa\\Vystup\\zz600802.txt\n        1 file(s) copied.\n"),
                   std::string::npos)
             << Log;
       }},
      // Slips B decryption into a folder written with a final "\": doubled separators resolve.
      {"MazTxt.BAT",
       true,
       {"@echo off", "del C:\\PKB\\Vysledky\\\\*.txt"},
       [&] { WriteBytes(box.Path("PKB/Vysledky/old.txt"), "old"); },
       [&](const std::string&) { EXPECT_FALSE(Exists(box.Path("PKB/Vysledky/old.txt"))); }},
      {"DesPkb.BAT", false,
       toolBatch(decrypt("C:\\PKB\\Vstup\\V600802.dss", "C:\\PKB\\Vysledky\\")), nullptr,
       [&](const std::string& Log) {
         // The output folder is written with a trailing backslash.
         toolRan(Log);
         EXPECT_EQ(ReadBytes(box.Path("PKB/Vysledky/V1.txt")), "výsledek B\r\n") << Log;
       }},
      {"CopTxt.BAT",
       true,
       {"@echo off", "copy C:\\PKB\\Vysledky\\\\*.txt C:\\PKB\\Vysledky\\\\202401"},
       nullptr,
       [&](const std::string&) {
         // Doubled separators in the copy's source and target still reach the right folder.
         EXPECT_EQ(ReadBytes(box.Path("PKB/Vysledky/202401/V1.txt")), "výsledek B\r\n");
       }},
      // Slips A decryption: results start with "S".
      {"MazTxt.BAT",
       false,
       {"@echo off", "del C:\\PKA\\Vystup\\*.txt"},
       nullptr,
       [&](const std::string& Log) { EXPECT_EQ(Log, "Could Not Find C:\\PKA\\Vystup\\*.txt\n"); }},
      {"DesPka.BAT", true, toolBatch(decrypt("C:\\PKA\\Vstup\\sc600802.dss", "C:\\PKA\\Vystup")),
       nullptr,
       [&](const std::string& Log) {
         // Decryption delivers both files of the set, whatever their extension.
         toolRan(Log);
         EXPECT_EQ(ReadBytes(box.Path("PKA/Vystup/S600802.dat")), "data A") << Log;
       }},
      {"CopTxt.BAT",
       false,
       {"@echo off", "copy C:\\PKA\\Vystup\\S*.* C:\\PKA\\Vystup\\202401"},
       nullptr,
       [&](const std::string&) {
         // "S*.*" picks up both extensions for the back-up.
         EXPECT_EQ(Listing(box.Path("PKA/Vystup/202401")),
                   (std::vector<std::string>{"S600802.dat", "S600802.txt"}));
       }},
      // A tool that is not where the program looks: the lines fail in the console, which still
      // reaches pause, and there is no output.
      {"SifInk.BAT",
       true,
       {"@echo off", "c:", "cd\\", "cd c:\\rideroV2", "cryptacmd ln crl",
        encrypt("C:\\PKB\\Vstup\\", "*.txt", "C:\\NaInkaso\\Vystup\\ZM600809.enc"), "pause"},
       nullptr,
       [&](const std::string& Log) {
         // The sandbox has no rideroV2 folder, so cd fails and neither command is found; the whole
         // log is compared, ending at pause.
         EXPECT_EQ(Log,
                   "The system cannot find the path specified.\n"
                   "'cryptacmd' is not recognized as an internal or external command,\n"
                   "operable program or batch file.\n"
                   "'RideroCmd.exe' is not recognized as an internal or external command,\n"
                   "operable program or batch file.\n"
                   "Press any key to continue . . . \n");
         EXPECT_FALSE(Exists(box.Path("NaInkaso/Vystup/ZM600809.enc")));
       }},
  };

  // Order matters: an ASSERT below stops the loop, because every later row depends on the files of
  // the earlier ones.
  for (const auto& row : rows) {
    // Several rows share a file name, so the last batch line tells them apart in a failure.
    SCOPED_TRACE(row.File + std::string(" ") + row.Lines.back());
    if (row.Before) row.Before();
    // Each row overwrites the batch file of that name, so its log belongs to this run only.
    WriteBytes(box.Path(std::string("Morvelt App/") + row.File), BatchBytes(row.Lines));
    // WindowsForm runs the batch through the mapped drive; otherwise the sandbox path is used.
    // Either way the path contains a blank and is passed unquoted as the whole command line.
    std::string commandLine = row.WindowsForm ? std::string("C:\\Morvelt App\\") + row.File
                                              : box.Path(std::string("Morvelt App/") + row.File);
    TStartupInfo si;
    // Without STARTF_USESHOWWINDOW, the wShowWindow value below would be ignored.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    TProcessInformation pi;
    ASSERT_TRUE(CreateProcess(Utf8ToString(commandLine), CREATE_NEW_CONSOLE | 0x20, si, pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::string name = row.File;
    // The log sits beside the batch, with ".BAT" swapped for ".log": "SifInk.BAT" gives
    // "SifInk.log".
    std::string log =
        ReadBytes(box.Path("Morvelt App/" + name.substr(0, name.size() - 4) + ".log"));
    // No row's console, tool call or not, may contain the sender password.
    EXPECT_EQ(log.find(SenderPassword), std::string::npos) << log;
    row.Check(log);
  }
}

}  // namespace
