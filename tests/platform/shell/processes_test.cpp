/*
 * Tests Windows-style process calls on this platform: CreateProcess starts a program without a
 * shell, and WaitForSingleObject, GetExitCodeProcess and CloseHandle work on the handle it
 * returns. A batch file is run through the interpreter. Depending on DISPLAY and MORVELT_TERMINAL,
 * it runs either headless, with an owner-only log next to the batch, or in a terminal that is
 * waited for even if the terminal itself returns early. Tests that set those variables unset them
 * again, so later tests do not see them. Other checks cover exit codes, timeouts, closed handles
 * and open descriptors that must not reach a child.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "Processes.h"
#include "shell_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since the given steady-clock point, as a fraction, used for bounds on how long a wait
// took.
double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

TEST(Processes, StartsProgramsWithoutAShellAndReportsExitCode) {
  TShellSandbox box;
  std::string out = box.Path("out.txt");
  WriteScript(box.Path("prog"),
              "for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + out + "'\nexit 7\n");
  TStartupInfo si;
  TProcessInformation pi;
  // The line names prog.exe while only a script named prog exists, so the program is found without
  // the suffix. &, % and ! reach it literally, and d\"e arrives as d"e.
  String line = Utf8ToString(box.Path("prog.exe") + R"( a "b c" x&y %HOME% !"p w" d\"e)");
  ASSERT_TRUE(CreateProcess(line, 0, si, pi));
  EXPECT_NE(pi.hProcess, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  Cardinal code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  // A second close of the same handle fails, and a closed handle can no longer be waited on.
  EXPECT_FALSE(CloseHandle(pi.hProcess));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);
  EXPECT_EQ(ReadBytes(out), "[a][b c][x&y][%HOME%][!p w][d\"e]");

  // A missing program and an empty command line both make CreateProcess return false.
  EXPECT_FALSE(CreateProcess(Utf8ToString(box.Path("missing.exe")), 0, si, pi));
  EXPECT_FALSE(CreateProcess(u"", 0, si, pi));
}

TEST(Processes, WaitBlocksUntilASlowChildEnds) {
  TShellSandbox box;
  WriteScript(box.Path("slow"), "sleep 0.6\n");
  TStartupInfo si;
  TProcessInformation pi;
  auto start = Clock::now();
  ASSERT_TRUE(CreateProcess(Utf8ToString(box.Path("slow")), CREATE_NEW_CONSOLE, si, pi));
  // A 50 ms wait on a child that sleeps 0.6 s times out, and its exit code meanwhile reads
  // STILL_ACTIVE. The 0.55 s bound leaves slack for clock rounding.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 50), WAIT_TIMEOUT);
  Cardinal code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_GE(Seconds(start), 0.55);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, code));
  EXPECT_EQ(code, 0u);
  CloseHandle(pi.hProcess);
}

TEST(Processes, BatchRunsHeadlessWithAnOwnerOnlyLog) {
  TShellSandbox box;
  MakeDirs(box.Path("prog dir"));
  WriteArgPrinter(box.Path("prog dir/RideroCmd"));
  WriteScript(box.Path("prog dir/cryptacmd"), "sleep 0.4\ntouch '" + box.Path("slow.done") + "'\n");
  WriteBytes(box.Path("prog dir/Run.BAT"), BatchBytes({"@echo off", "cd " + box.Path("prog dir"),
                                                       "RideroCmd one", "cryptacmd", "pause"}));
  // An old log of someone else's permissions is replaced by an owner-only one.
  WriteBytes(box.Path("prog dir/Run.log"), "old");
  ::chmod(box.Path("prog dir/Run.log").c_str(), 0644);
  ::setenv("DISPLAY", ":0", 1);
  ::setenv("MORVELT_TERMINAL", "none", 1);
  // DISPLAY is set, but MORVELT_TERMINAL "none" makes the batch run headless even though a normal
  // window is asked for. Its output goes to Run.log beside the batch.
  TStartupInfo si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  TProcessInformation pi;
  // The batch file's path is passed unquoted, blanks and all.
  ASSERT_TRUE(
      CreateProcess(Utf8ToString(box.Path("prog dir/Run.BAT")), CREATE_NEW_CONSOLE, si, pi));
  // The wait ends only after cryptacmd's 0.4 s sleep, as slow.done shows. Without a terminal,
  // pause writes its prompt and a newline to the log and does not block.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  ::unsetenv("MORVELT_TERMINAL");
  ::unsetenv("DISPLAY");
  CloseHandle(pi.hProcess);
  EXPECT_TRUE(Exists(box.Path("slow.done")));
  EXPECT_EQ(ReadBytes(box.Path("prog dir/Run.log")),
            box.Path("prog dir") + "\n[one]\nPress any key to continue . . . \n");
  struct stat st;
  ASSERT_EQ(::stat(box.Path("prog dir/Run.log").c_str(), &st), 0);
  // The old 0644 log has been replaced by a new one readable and writable by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A batch file that is not there starts nothing.
  EXPECT_FALSE(CreateProcess(Utf8ToString(box.Path("nothere.bat")), CREATE_NEW_CONSOLE, si, pi));
}

// A log name that is a link to another file (hard or symbolic) is replaced by a new log: the
// other file keeps its bytes and its mode.
TEST(Processes, HeadlessLogNeverWritesThroughALink) {
  TShellSandbox box;
  WriteArgPrinter(box.Path("RideroCmd"));
  WriteBytes(box.Path("Run.BAT"), BatchBytes({"@echo off", "cd " + box.Dir(), "RideroCmd one"}));
  const std::string log = box.Path("Run.log"), other = box.Path("precious.txt");
  struct TCase {
    const char* What;
    int (*Link)(const char*, const char*);
  } cases[] = {{"hard link", ::link}, {"symbolic link", ::symlink}};
  // Each round recreates precious.txt with mode 0644 and makes Run.log a hard or a symbolic link
  // to it before the batch runs.
  for (const auto& c : cases) {
    ::unlink(log.c_str());
    WriteBytes(other, "precious");
    ASSERT_EQ(::chmod(other.c_str(), 0644), 0);
    ASSERT_EQ(c.Link(other.c_str(), log.c_str()), 0) << c.What;
    TStartupInfo si;
    TProcessInformation pi;
    ASSERT_TRUE(CreateProcess(Utf8ToString(box.Path("Run.BAT")), CREATE_NEW_CONSOLE, si, pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(ReadBytes(other), "precious") << c.What;
    struct stat st;
    ASSERT_EQ(::stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << c.What;
    // A link count of 1 shows the log no longer shares its file with precious.txt after the
    // hard-link round.
    EXPECT_EQ(st.st_nlink, 1u) << c.What;
    ASSERT_EQ(::lstat(log.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.What;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.What;
    EXPECT_EQ(ReadBytes(log), box.Dir() + "\n[one]\n") << c.What;
  }
}

TEST(Processes, TerminalWindowIsWaitedForEvenWhenTheTerminalReturnsEarly) {
  TShellSandbox box;
  // A terminal that hands the program to a background process and ends at once.
  WriteScript(box.Path("fake-term"), "echo \"$@\" > '" + box.Path("term.args") +
                                         "'\nshift\n( \"$@\" </dev/null >'" + box.Path("term.out") +
                                         "' 2>&1 & )\nexit 0\n");
  // The fake terminal records its arguments, drops the leading -e, starts the rest in a background
  // subshell and exits 0 at once.
  WriteScript(box.Path("cryptacmd"), "sleep 0.6\ntouch '" + box.Path("slow.done") + "'\nexit 3\n");
  WriteBytes(box.Path("Win.bat"),
             BatchBytes({"@echo off", "cd " + box.Dir(), "cryptacmd", "pause"}));
  ::setenv("DISPLAY", ":0", 1);
  ::setenv("MORVELT_TERMINAL", (box.Path("fake-term") + " -e").c_str(), 1);
  TStartupInfo si;
  TProcessInformation pi;
  ASSERT_TRUE(CreateProcess(Utf8ToString(box.Path("Win.bat")), CREATE_NEW_CONSOLE, si, pi));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(Exists(box.Path("slow.done")));
  ::unsetenv("MORVELT_TERMINAL");
  ::unsetenv("DISPLAY");
  Cardinal code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, code));
  // The code reported is cryptacmd's 3, not the terminal's 0, so the wait followed the batch
  // rather than the terminal process.
  EXPECT_EQ(code, 3u);
  CloseHandle(pi.hProcess);
  // The option from MORVELT_TERMINAL comes before the command in the terminal's arguments.
  EXPECT_EQ(ReadBytes(box.Path("term.args")).substr(0, 3), "-e ");
  EXPECT_FALSE(Exists(box.Path("Win.log")));  // a console window keeps no log
}

TEST(Processes, ChildrenInheritNoOpenFilesOfTheCaller) {
  TShellSandbox box;
  // A descriptor the caller left open across exec, at a number nobody else uses.
  int fd = ::open(box.Dir().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Descriptor 77 is opened without close-on-exec, so only the process layer itself can keep it
  // from the child.
  ASSERT_EQ(::dup2(fd, 77), 77);
  ::close(fd);
  WriteScript(box.Path("fds"), "for f in /proc/$$/fd/*; do echo \"${f##*/}\"; done > \"$1\"\n");
  WriteScript(box.Path("RideroCmd"),
              "for f in /proc/$$/fd/*; do echo \"${f##*/}\"; done > \"$1\"\n");
  WriteBytes(box.Path("Fds.BAT"),
             BatchBytes({"@echo off", "cd " + box.Dir(), "RideroCmd " + box.Path("from-batch.txt")}));
  struct Case {
    const char* Name;
    std::string CommandLine, Listing;
  };
  const std::vector<Case> cases{
      {"a program", box.Path("fds") + " " + box.Path("direct.txt"), box.Path("direct.txt")},
      {"a batch file and the program it calls", box.Path("Fds.BAT"), box.Path("from-batch.txt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TStartupInfo si;
    TProcessInformation pi;
    ASSERT_TRUE(CreateProcess(Utf8ToString(c.CommandLine), CREATE_NEW_CONSOLE | 0x20, si, pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    std::string seen = ReadBytes(c.Listing);
    // The fd listing starts with 0 and 1, so stdin and stdout are open, and 77 must appear
    // nowhere, whether the program runs directly or through a batch file.
    EXPECT_EQ(seen.substr(0, 4), "0\n1\n") << seen;
    EXPECT_EQ(seen.find("\n77\n"), std::string::npos) << seen;
  }
  ::close(77);
}

TEST(Processes, TerminalThatStartsLateIsWaitedForAndOneThatFailsIsNot) {
  TShellSandbox box;
  WriteScript(box.Path("cryptacmd"), "sleep 0.3\ntouch '" + box.Path("slow.done") + "'\n");
  WriteBytes(box.Path("Late.bat"), BatchBytes({"@echo off", "cd " + box.Dir(), "cryptacmd"}));
  // Hands the window to a server that opens it only after some seconds, and ends well.
  WriteScript(box.Path("late-term"),
              "shift\n( sleep 6; exec \"$@\" ) </dev/null >/dev/null 2>&1 &\nexit 0\n");
  // Cannot open a window at all.
  WriteScript(box.Path("broken-term"), "exit 4\n");
  ::setenv("DISPLAY", ":0", 1);
  struct Case {
    const char* Name;
    std::string Terminal;
    bool Ran;
    Cardinal Code;
  };
  // late-term exits 0 at once and starts the command only after 6 s, yet the wait must last until
  // cryptacmd has run. broken-term exits 4 without running anything, so the wait must end within 2
  // s and report 4.
  const std::vector<Case> cases{{"late", box.Path("late-term") + " -e", true, 0},
                                {"broken", box.Path("broken-term") + " -e", false, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ::setenv("MORVELT_TERMINAL", c.Terminal.c_str(), 1);
    ::unlink(box.Path("slow.done").c_str());
    TStartupInfo si;
    TProcessInformation pi;
    auto start = Clock::now();
    ASSERT_TRUE(CreateProcess(Utf8ToString(box.Path("Late.bat")), CREATE_NEW_CONSOLE, si, pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(Exists(box.Path("slow.done")), c.Ran);
    if (!c.Ran) {
      EXPECT_LT(Seconds(start), 2.0);
    }
    // Preset to 99 so a call that leaves the code unwritten cannot pass as 0 or 4.
    Cardinal code = 99;
    ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, code));
    EXPECT_EQ(code, c.Code);
    CloseHandle(pi.hProcess);
  }
  ::unsetenv("MORVELT_TERMINAL");
  ::unsetenv("DISPLAY");
}

}  // namespace
