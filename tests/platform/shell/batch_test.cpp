#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "BatchInterpreter.h"
#include "shell_fixture.h"

namespace {

class BatchTest : public ::testing::Test {
protected:
  void SetUp() override {
    MakeDirs(Box.Path("work"));
    WriteArgPrinter(Box.Path("work/RideroCmd"));
  }
  std::string Run(const std::vector<std::string>& Lines) {
    WriteBytes(Box.Path("test.bat"), BatchBytes(Lines));
    return RunInterpreter(Box.Path("test.bat"), Box.Path("work"));
  }
  TShellSandbox Box;
};

TEST_F(BatchTest, DecodesCodePage1250WithCrLf) {
  std::vector<String> lines = TBatchInterpreter::DecodeLines("a\r\n\x8a\xe8\r\nlast");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], u"a");
  EXPECT_EQ(lines[1], u"Šč");
  EXPECT_EQ(lines[2], u"last");
  // A folder with Czech letters, written in 1250, is found and the program sees it in UTF-8.
  MakeDirs(Box.Path("work/Šifrování"));
  std::string out = Run({"@echo off", "cd Šifrování", "..\\RideroCmd Žluťoučký"});
  EXPECT_EQ(out, Box.Path("work/Šifrování") + "\n[Žluťoučký]\n");
}

TEST_F(BatchTest, DriveSwitchAndCdFollowTheDriveMap) {
  Box.MapDrive('Q', Box.Path("q"));
  MakeDirs(Box.Path("q/rideroV2"));
  MakeDirs(Box.Path("q/other"));
  WriteArgPrinter(Box.Path("q/rideroV2/cryptacmd"));
  std::string out =
      Run({"@echo off", "1:", "q:", "cd\\", "cd other", "cd\\", "cd q:\\rideroV2", "cryptacmd a"});
  EXPECT_EQ(out, Box.Path("q/rideroV2") + "\n[a]\n");
  // "cd" of a folder that is not there says so and stays.
  out = Run({"@echo off", "cd nowhere", "RideroCmd"});
  EXPECT_EQ(out, "The system cannot find the path specified.\n" + Box.Path("work") + "\n");
  // Quoted and Linux-form folders work as well.
  MakeDirs(Box.Path("with blank"));
  out = Run({"@echo off", "cd \"" + Box.Path("with blank") + "\"", "..\\work\\RideroCmd"});
  EXPECT_EQ(out, Box.Path("with blank") + "\n");
}

TEST_F(BatchTest, ProgramCallsPassValuesLiterally) {
  std::string pwned = Box.Path("pwned");
  std::string out = Run({"@echo off", "RideroCmd x & touch " + pwned,
                         "RideroCmd \"%PATH%\" !\"heslo s mezerou\" a|b <c >d ^e"});
  EXPECT_EQ(out, Box.Path("work") + "\n[x]\n[&]\n[touch]\n[" + pwned + "]\n" + Box.Path("work") +
                     "\n[%PATH%]\n[!heslo s mezerou]\n[a|b]\n[<c]\n[>d]\n[^e]\n");
  EXPECT_FALSE(Exists(pwned));
}

// Only the encryption tool's programs run, and only from the folder the line names or the
// current one: a line break smuggled into a value cannot start anything else, and PATH is
// never searched.
TEST_F(BatchTest, OnlyTheToolsProgramsRunAndNeverFromPath) {
  MakeDirs(Box.Path("bin"));
  WriteScript(Box.Path("bin/cryptacmd"), "echo on-path \"$1\"\n");
  WriteArgPrinter(Box.Path("work/args"));
  std::string pwned = Box.Path("pwned");
  testsupport::ScopedEnv path("PATH", Box.Path("bin") + ":" + std::getenv("PATH"));
  std::string out =
      Run({"@echo off", "RideroCmd.exe 1", "RIDEROCMD.EXE 2", "cryptacmd 3", "touch " + pwned,
           "/usr/bin/touch " + pwned, "args 4", "sh -c \"touch " + pwned + "\"", "RideroCmd 5"});
  std::string w = Box.Path("work");
  auto notRecognized = [](const std::string& Name) {
    return "'" + Name +
           "' is not recognized as an internal or external command,\noperable program or batch "
           "file.\n";
  };
  EXPECT_EQ(out, w + "\n[1]\n" + w + "\n[2]\n" + notRecognized("cryptacmd") +
                     notRecognized("touch") + notRecognized("/usr/bin/touch") +
                     notRecognized("args") + notRecognized("sh") + w + "\n[5]\n");
  EXPECT_FALSE(Exists(pwned));
  // A tool program named with its folder is taken from that folder.
  out = Run({"@echo off", Box.Path("bin/cryptacmd") + " 6"});
  EXPECT_EQ(out, "on-path 6\n");
}

// A batch file that names itself stops at the nesting limit instead of running for ever.
TEST_F(BatchTest, SelfCallingBatchFileStopsAtTheNestingLimit) {
  WriteBytes(Box.Path("self.bat"),
             BatchBytes({"@echo off", "echo level", Box.Path("self.bat"), "echo never"}));
  std::string out = RunInterpreter(Box.Path("self.bat"), Box.Path("work"));
  std::string expected;
  for (int i = 0; i < TBatchInterpreter::MaxBatchNesting; ++i) expected += "level\n";
  expected +=
      "******  B A T C H   R E C U R S I O N  exceeds STACK limits ******\n"
      "Recursion Count=16, Stack Usage=90 percent\n"
      "******  B A T C H   PROCESSING IS   A B O R T E D  ******\n";
  EXPECT_EQ(out, expected);
}

TEST_F(BatchTest, DelRemovesMatchesAndReportsMissingFiles) {
  for (const char* f : {"a.txt", "B.TXT", "c.dat", "keep.txt.bak"})
    WriteBytes(Box.Path("work/") + f, "x");
  Box.MapDrive('R', Box.Path("work"));
  std::string out =
      Run({"@echo off", "del R:\\*.txt", "del R:\\gone.enc", "del missing.txt", "RideroCmd"});
  EXPECT_EQ(out, "Could Not Find R:\\gone.enc\nCould Not Find " + Box.Path("work") +
                     "/missing.txt\n" + Box.Path("work") + "\n");
  EXPECT_FALSE(Exists(Box.Path("work/a.txt")));
  EXPECT_FALSE(Exists(Box.Path("work/B.TXT")));
  EXPECT_TRUE(Exists(Box.Path("work/c.dat")));
  EXPECT_TRUE(Exists(Box.Path("work/keep.txt.bak")));
  // A single named file, quoted, with a blank in its name.
  WriteBytes(Box.Path("work/out file.enc"), "x");
  Run({"@echo off", "del \"" + Box.Path("work/out file.enc") + "\""});
  EXPECT_FALSE(Exists(Box.Path("work/out file.enc")));
}

// Quotes group as the platform's command processor groups them, and del and copy refuse a
// second target: "*.txt C:\victim\*.*" deletes nothing, and a folder with a blank is one path.
TEST_F(BatchTest, DelAndCopyTakeQuotedPathsAndRefuseExtraTargets) {
  MakeDirs(Box.Path("victim"));
  MakeDirs(Box.Path("my files"));
  MakeDirs(Box.Path("my"));
  for (const char* f : {"victim/a.txt", "victim/b.dat", "my files/x.txt", "my/files", "work/w.txt"})
    WriteBytes(Box.Path(f), "x");
  Box.MapDrive('V', Box.Path("victim"));
  Box.MapDrive('M', Box.Dir());
  const std::string syntax = "The syntax of the command is incorrect.\n";
  struct TCase {
    std::string Line, Output;
  };
  const TCase cases[] = {
      {"del *.txt V:\\*.*", syntax},
      {"del *.txt,V:\\*.*", syntax},
      {"del *.txt;V:\\*.*", syntax},
      {"del \"*.txt\" \"V:\\*.*\"", syntax},
      {"del M:\\my files\\x.txt", syntax},
      {"copy V:\\a.txt M:\\my M:\\work", syntax},
      {"copy V:\\a.txt=M:\\my", "        1 file(s) copied.\n"},
      {"copy \"V:\\b\".dat \"M:\\my files\"", "        1 file(s) copied.\n"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Run({"@echo off", c.Line}), c.Output) << c.Line;
  EXPECT_TRUE(Exists(Box.Path("victim/a.txt")));
  EXPECT_TRUE(Exists(Box.Path("work/w.txt")));
  EXPECT_TRUE(Exists(Box.Path("my files/x.txt")));
  EXPECT_TRUE(Exists(Box.Path("my/files")));
  EXPECT_EQ(ReadBytes(Box.Path("my/a.txt")), "x");
  EXPECT_EQ(ReadBytes(Box.Path("my files/b.dat")), "x");
  // Quoted, a folder with a blank is one path; a quote may close inside the name.
  EXPECT_EQ(Run({"@echo off", "del \"M:\\my files\\x.txt\"", "del \"M:\\my files\"\\b.dat"}), "");
  EXPECT_FALSE(Exists(Box.Path("my files/x.txt")));
  EXPECT_FALSE(Exists(Box.Path("my files/b.dat")));
  EXPECT_TRUE(Exists(Box.Path("my/files")));
}

// ".." at a drive's root stays at the root: a del line cannot leave the mapped folder.
TEST_F(BatchTest, DotDotAtADriveRootStaysInsideTheMappedFolder) {
  MakeDirs(Box.Path("root"));
  WriteBytes(Box.Path("outside.txt"), "keep");
  WriteBytes(Box.Path("root/outside.txt"), "inside");
  Box.MapDrive('C', Box.Path("root"));
  EXPECT_EQ(Run({"@echo off", "del C:\\..\\outside.txt", "del C:\\..\\..\\outside.txt"}),
            "Could Not Find C:\\..\\..\\outside.txt\n");
  EXPECT_EQ(ReadBytes(Box.Path("outside.txt")), "keep");
  EXPECT_FALSE(Exists(Box.Path("root/outside.txt")));
}

TEST_F(BatchTest, CopyOverwritesSilentlyAndCounts) {
  MakeDirs(Box.Path("in"));
  MakeDirs(Box.Path("in/ZalInkTxt"));
  WriteBytes(Box.Path("in/a.txt"), "new a");
  WriteBytes(Box.Path("in/b.txt"), std::string("b\r\n\0\x1a", 5));
  WriteBytes(Box.Path("in/c.dat"), "c");
  WriteBytes(Box.Path("in/ZalInkTxt/a.txt"), "old a");
  Box.MapDrive('S', Box.Path("in"));
  std::string out =
      Run({"@echo off", "copy S:\\*.txt S:\\ZalInkTxt", "copy S:\\*.none S:\\ZalInkTxt",
           "copy S:\\c.dat S:\\single.dat", "copy S:\\c.dat \"\""});
  EXPECT_EQ(out,
            "S:\\a.txt\nS:\\b.txt\n        2 file(s) copied.\n"
            "The system cannot find the file specified.\n        0 file(s) copied.\n"
            "        1 file(s) copied.\n"
            "        1 file(s) copied.\n");
  EXPECT_EQ(ReadBytes(Box.Path("work/c.dat")), "c");  // an empty target is the current folder
  EXPECT_EQ(ReadBytes(Box.Path("in/ZalInkTxt/a.txt")), "new a");
  EXPECT_EQ(ReadBytes(Box.Path("in/ZalInkTxt/b.txt")), std::string("b\r\n\0\x1a", 5));
  EXPECT_FALSE(Exists(Box.Path("in/ZalInkTxt/c.dat")));
  EXPECT_EQ(ReadBytes(Box.Path("in/single.dat")), "c");
}

TEST_F(BatchTest, PauseEchoAndUnknownCommands) {
  std::string out =
      Run({"@echo off", "", ":label", "rem nothing", "pause", "frobnicate now", "echo done"});
  EXPECT_EQ(out,
            "Press any key to continue . . . \n"
            "'frobnicate' is not recognized as an internal or external command,\n"
            "operable program or batch file.\n"
            "done\n");
}

// Reads what the terminal shows until Stop appears or Ms milliseconds pass.
std::string ReadTerminal(int fd, const std::string& Stop, int Ms) {
  std::string seen;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  while (std::chrono::steady_clock::now() < end &&
         (Stop.empty() || seen.find(Stop) == std::string::npos)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      char buf[256];
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, std::size_t(n));
    }
  }
  return seen;
}

TEST_F(BatchTest, PauseWaitsForAKeyOnATerminal) {
  WriteBytes(Box.Path("pause.bat"), BatchBytes({"@echo off", "pause", "echo after"}));
  std::string interpreter = InterpreterPath(), batch = Box.Path("pause.bat");
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(interpreter.c_str(), interpreter.c_str(), batch.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string before = ReadTerminal(master, "after", 700);
  EXPECT_EQ(before, "Press any key to continue . . . ");
  ASSERT_EQ(::write(master, "x", 1), 1);
  std::string after = ReadTerminal(master, "after\r\n", 5000);
  EXPECT_EQ(after, "\r\nafter\r\n");  // the key itself is not echoed
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
