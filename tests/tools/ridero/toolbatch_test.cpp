// The tool driven the way the program drives it: seven-line batch files run through the
// process service without a console.
#include <gtest/gtest.h>

#include "Processes.h"
#include "ridero_fixture.h"

namespace {

bool RunBatch(const std::string& Path) {
  TStartupInfo si;
  si.wShowWindow = SW_SHOWNORMAL;
  TProcessInformation pi;
  if (!CreateProcess(Utf8ToString(Path), CREATE_NEW_CONSOLE, si, pi)) return false;
  bool ok = WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ok;
}

TEST(ToolBatch, EncryptAndDecryptBatchesRunHeadlessThroughPause) {
  TToolSandbox box("rideroV2");
  box.MapDrive('C', box.Dir());
  MakeDirs(box.Path("NaInkaso/Vstup"));
  MakeDirs(box.Path("NaInkaso/Vystup"));
  MakeDirs(box.Path("ZInkasa/Vystup"));
  MakeDirs(box.Path("program"));
  WriteBytes(box.Path("NaInkaso/Vstup/zm600802.txt"), "změny\r\n");
  WriteBytes(box.Path("NaInkaso/Vstup/zm600803.txt"), "další\r\n");

  WriteBytes(box.Path("program/SifInk.BAT"),
             BatchBytes({"@echo off", "c:", "cd\\", "cd c:\\rideroV2", "cryptacmd ln crl",
                         "RideroCmd.exe e \"odesilatel\" C:\\NaInkaso\\Vstup\\zm*.txt C:\\NaInkaso\\Vystup\\ZM600802.enc "
                         "\"posta\" !\"" + std::string(SenderPassword) + "\"",
                         "pause"}));
  ASSERT_TRUE(RunBatch(box.Path("program/SifInk.BAT")));
  std::string log = ReadBytes(box.Path("program/SifInk.log"));
  EXPECT_TRUE(Exists(box.Path("NaInkaso/Vystup/ZM600802.enc"))) << log;
  EXPECT_NE(log.find("No certificate revocation lists are configured"), std::string::npos) << log;
  EXPECT_NE(log.find("Encrypted 2 file(s)"), std::string::npos) << log;
  EXPECT_NE(log.find("Press any key to continue . . . "), std::string::npos) << log;
  EXPECT_EQ(log.find(SenderPassword), std::string::npos) << log;

  WriteBytes(box.Path("program/DesInk.BAT"),
             BatchBytes({"@echo off", "c:", "cd\\", "cd c:\\rideroV2", "cryptacmd ln crl",
                         "RideroCmd.exe d \"posta\" C:\\NaInkaso\\Vystup\\ZM600802.enc C:\\ZInkasa\\Vystup\\ !\"" +
                             std::string(PostPassword) + "\"",
                         "pause"}));
  ASSERT_TRUE(RunBatch(box.Path("program/DesInk.BAT")));
  EXPECT_EQ(ReadBytes(box.Path("ZInkasa/Vystup/zm600802.txt")), "změny\r\n") << ReadBytes(box.Path("program/DesInk.log"));
  EXPECT_EQ(ReadBytes(box.Path("ZInkasa/Vystup/zm600803.txt")), "další\r\n");

  // A failing tool leaves no output; the console still reaches pause.
  WriteBytes(box.Path("program/SifInk.BAT"),
             BatchBytes({"@echo off", "c:", "cd\\", "cd c:\\rideroV2", "cryptacmd ln crl",
                         "RideroCmd.exe e \"odesilatel\" C:\\NaInkaso\\Vstup\\zm*.txt C:\\NaInkaso\\Vystup\\ZM600803.enc "
                         "\"posta\" !\"spatne\"",
                         "pause"}));
  ASSERT_TRUE(RunBatch(box.Path("program/SifInk.BAT")));
  EXPECT_FALSE(Exists(box.Path("NaInkaso/Vystup/ZM600803.enc")));
  EXPECT_NE(ReadBytes(box.Path("program/SifInk.log")).find("Press any key"), std::string::npos);
}

}  // namespace
