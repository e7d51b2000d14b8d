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
  WriteArgPrinter(Box.Path("work/Šifrování/RideroCmd"));
  std::string out = Run({"@echo off", "cd Šifrování", "RideroCmd Žluťoučký"});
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
  // Quoted and Linux-form folders work as well, inside a mapped drive.
  MakeDirs(Box.Path("with blank"));
  Box.MapDrive('W', Box.Dir());
  out = Run({"@echo off", "cd \"" + Box.Path("with blank") + "\"", "cd"});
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
  // A name with a folder or a drive is never the tool, whatever its last name says.
  MakeDirs(Box.Path("evil"));
  WriteScript(Box.Path("evil/riderocmd"), "touch '" + pwned + "'\n");
  Box.MapDrive('E', Box.Path("evil"));
  for (const std::string& name : {Box.Path("bin/cryptacmd"), std::string("..\\evil\\riderocmd"),
                                 std::string("E:riderocmd"), std::string("E:\\RideroCmd.exe")}) {
    EXPECT_EQ(Run({"@echo off", name + " 6"}), notRecognized(name)) << name;
    EXPECT_FALSE(Exists(pwned)) << name;
  }
}

// A value that smuggles a line break (or another control character) into a batch line is cut
// off where the writer's quotes no longer pair up: the batch stops before anything the value
// carried after the break, and a line with a control character runs nothing either.
TEST_F(BatchTest, ALineCutOutOfAValueStopsTheBatch) {
  MakeDirs(Box.Path("victim"));
  WriteBytes(Box.Path("victim/a.txt"), "keep");
  WriteBytes(Box.Path("other.bat"), BatchBytes({"@echo off", "del V:\\a.txt"}));
  Box.MapDrive('V', Box.Path("victim"));
  Box.MapDrive('M', Box.Dir());
  const std::string call = "RideroCmd.exe d \"posta\" M:\\in.enc M:\\out !\"";
  const std::string syntax = "The syntax of the command is incorrect.\n";
  struct TCase {
    const char* What;
    std::vector<std::string> Lines;
    std::string Output;
  } cases[] = {
      {"CR LF and internal commands",
       {"@echo off", call + "pw", "del V:\\*.*", "copy V:\\a.txt M:\\stolen.txt", "x\"", "pause"},
       syntax},
      {"CR LF and a second tool call",
       {"@echo off", call + "pw", "RideroCmd second", "\"", "pause"},
       syntax},
      {"CR LF and another batch file",
       {"@echo off", call + "pw", "M:\\other.bat", "\""},
       syntax},
      {"a lone CR inside a line", {"@echo off", call + "pw\rdel V:\\a.txt\""}, syntax},
      {"a NUL inside a line", {"@echo off", std::string("RideroCmd a\0b", 13), "del V:\\a.txt"},
       syntax},
      {"an escape character", {"@echo off", "RideroCmd \x1b[2J", "del V:\\a.txt"}, syntax},
      // The same lines as the writer writes them run (the password goes through a descriptor).
      {"a well-formed call", {"@echo off", call + "pw\""},
       Box.Path("work") + "\n[--secret-fd]\n[3]\n[d]\n[posta]\n[M:\\in.enc]\n[M:\\out]\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.Lines), c.Output) << c.What;
    EXPECT_EQ(ReadBytes(Box.Path("victim/a.txt")), "keep") << c.What;
    EXPECT_FALSE(Exists(Box.Path("stolen.txt"))) << c.What;
  }
}

// Every path stays inside the mapped drives: ".." from a drive's root, a "\..." before any
// drive switch and a letter the map does not give reach nothing outside.
TEST_F(BatchTest, PathsStayInsideTheMappedDrives) {
  MakeDirs(Box.Path("root/in"));
  MakeDirs(Box.Path("outside"));
  WriteBytes(Box.Path("outside/x.txt"), "keep");
  WriteBytes(Box.Path("root/in/x.txt"), "inside");
  Box.MapDrive('C', Box.Path("root"));
  const std::string notFound = "The system cannot find the path specified.\n";
  const std::string root = Box.Path("root");
  struct TCase {
    std::vector<std::string> Lines;
    std::string Output;
  } cases[] = {
      {{"c:", "cd\\", "del ..\\outside\\*.txt"}, notFound},
      {{"c:", "cd\\", "del ..\\..\\outside\\x.txt"}, notFound},
      {{"c:", "cd\\", "cd ..", "cd ..\\..", "cd"}, root + "\n"},
      {{"c:", "cd in", "cd ..\\..\\..", "cd"}, root + "\n"},
      {{"c:", "cd in", "copy ..\\..\\outside\\x.txt"},
       "The system cannot find the file specified.\n        0 file(s) copied.\n"},
      {{"del " + Box.Path("outside/x.txt")}, notFound},
      {{"del \\" + Box.Path("outside/x.txt").substr(1)}, notFound},
      {{"cd \\"}, notFound},
      {{"copy Q:" + Box.Path("outside/x*.txt") + " C:\\in"},
       "The system cannot find the file specified.\n        0 file(s) copied.\n"},
      {{"q:", "cd"}, notFound + Box.Path("work") + "\n"},
      {{"cd q:"}, notFound},
  };
  for (auto& c : cases) {
    c.Lines.insert(c.Lines.begin(), "@echo off");
    EXPECT_EQ(Run(c.Lines), c.Output) << c.Lines[1];
    EXPECT_EQ(ReadBytes(Box.Path("outside/x.txt")), "keep") << c.Lines[1];
    EXPECT_EQ(ReadBytes(Box.Path("root/in/x.txt")), "inside") << c.Lines[1];
  }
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
