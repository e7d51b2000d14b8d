// What a caller of the batch interpreter relies on: a file command that fails shows in the
// batch's exit code, and the tool's password never stands on any process's command line.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <future>

#include "BatchInterpreter.h"
#include "shell_fixture.h"

namespace {

class BatchSafety : public ::testing::Test {
protected:
  void SetUp() override {
    MakeDirs(Box.Path("work"));
    MakeDirs(Box.Path("data/back"));
    WriteBytes(Box.Path("data/a.txt"), "a");
    WriteBytes(Box.Path("data/b.txt"), "b");
    MakeDirs(Box.Path("data/folder.txt"));
    Box.MapDrive('D', Box.Path("data"));
  }
  // Runs the lines after "@echo off"; the interpreter's exit code.
  int Run(const std::vector<std::string>& Lines, std::string* Output = nullptr) {
    std::vector<std::string> all{"@echo off"};
    all.insert(all.end(), Lines.begin(), Lines.end());
    WriteBytes(Box.Path("test.bat"), BatchBytes(all));
    int code = -1;
    std::string out = RunInterpreter(Box.Path("test.bat"), Box.Path("work"), &code);
    if (Output) *Output = out;
    return code;
  }
  TShellSandbox Box;
};

// Every way a "del" or "copy" can fail for a file ends the batch with a non-zero exit code,
// and a later success does not hide it; "move" and "ren" are unknown and touch nothing.
TEST_F(BatchSafety, FileCommandsThatFailSetTheExitCode) {
  struct TCase {
    const char* What;
    std::vector<std::string> Lines;
    int Code;
  } cases[] = {
      {"del of one file", {"del D:\\a.txt"}, 0},
      {"copy of one file", {"copy D:\\a.txt D:\\back"}, 0},
      {"copy of matching files", {"copy D:\\*.txt D:\\back\\"}, 0},
      {"del of a file that is not there", {"del D:\\gone.txt"}, 1},
      {"del of a mask nothing matches", {"del D:\\*.none"}, 1},
      {"del of a folder", {"del D:\\folder.txt"}, 1},
      {"del in a folder that is not there", {"del D:\\nowhere\\a.txt"}, 1},
      {"del with a second target", {"del D:\\a.txt D:\\b.txt"}, 1},
      {"copy of a file that is not there", {"copy D:\\gone.txt D:\\back"}, 1},
      {"copy into a folder that is not there", {"copy D:\\a.txt D:\\nowhere\\"}, 1},
      {"copy that cannot create its target", {"copy D:\\a.txt D:\\nowhere\\a.txt"}, 1},
      {"copy onto itself", {"copy D:\\a.txt D:\\"}, 1},
      {"copy with a second destination", {"copy D:\\a.txt D:\\back D:\\"}, 1},
      {"a failure before a success", {"copy D:\\gone.txt D:\\back", "copy D:\\a.txt D:\\back"}, 1},
      {"a failure before a del", {"del D:\\gone.txt", "del D:\\b.txt"}, 1},
      // ERRORLEVEL 9009, of which an exit code keeps the low byte.
      {"move", {"move D:\\a.txt D:\\back"}, 9009 % 256},
      {"ren", {"ren D:\\a.txt c.txt"}, 9009 % 256},
  };
  for (const auto& c : cases) {
    WriteBytes(Box.Path("data/a.txt"), "a");
    WriteBytes(Box.Path("data/b.txt"), "b");
    std::string out;
    EXPECT_EQ(Run(c.Lines, &out), c.Code) << c.What << ": " << out;
  }
  // What move and ren named stayed where it was.
  EXPECT_TRUE(Exists(Box.Path("data/a.txt")));
  EXPECT_FALSE(Exists(Box.Path("data/c.txt")));
}

// A copy over an older file takes no more permissions than its source has: a private
// decrypted file copied over a back-up others could read stays private.
TEST_F(BatchSafety, ACopyIsNeverMoreOpenThanItsSource) {
  struct TCase {
    mode_t Source, Target, Result;
  } cases[] = {{0600, 0644, 0600}, {0640, 0604, 0600}, {0644, 0600, 0600}, {0644, 0644, 0644}};
  for (const auto& c : cases) {
    WriteBytes(Box.Path("data/a.txt"), "private");
    WriteBytes(Box.Path("data/back/a.txt"), "older");
    ASSERT_EQ(::chmod(Box.Path("data/a.txt").c_str(), c.Source), 0);
    ASSERT_EQ(::chmod(Box.Path("data/back/a.txt").c_str(), c.Target), 0);
    EXPECT_EQ(Run({"copy D:\\a.txt D:\\back"}), 0);
    struct stat st {};
    ASSERT_EQ(::stat(Box.Path("data/back/a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.Result) << std::oct << c.Source << " over " << c.Target;
    EXPECT_EQ(ReadBytes(Box.Path("data/back/a.txt")), "private");
  }
}

// Scans every process's command line and environment for Text; the processes that hold it.
std::vector<std::string> ProcessesHolding(const std::string& Text) {
  std::vector<std::string> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return {"/proc cannot be read"};
  while (dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    for (const char* part : {"cmdline", "environ"}) {
      std::string path = std::string("/proc/") + e->d_name + "/" + part;
      if (ReadBytes(path).find(Text) != std::string::npos) found.push_back(path);
    }
  }
  ::closedir(proc);
  return found;
}

std::vector<std::string> SplitNul(const std::string& Bytes) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : Bytes) {
    if (c == '\0') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

// The tool gets its password through a descriptor of its own: while it runs, no process's
// command line or environment holds the password; the tool reads it, as written, from the
// descriptor the interpreter names.
TEST_F(BatchSafety, ThePasswordReachesTheToolOnlyThroughADescriptor) {
  // A stand-in for the tool: records its arguments and what its descriptor 3 holds, then
  // waits until the test has looked at every process.
  WriteScript(Box.Path("work/RideroCmd"),
              "printf '%s\\0' \"$@\" > args.rec\n"
              "if [ -e /proc/$$/fd/3 ]; then cat <&3 > secret.rec; else echo none > secret.rec; fi\n"
              ": > running\n"
              "i=0; while [ ! -e release ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); done\n");
  const std::string password = "tajné heslo 4711";
  struct TCase {
    std::string Line;
    std::vector<std::string> Args;
    std::string Secret;  // what descriptor 3 held; "none\n": there was no descriptor 3
  } cases[] = {
      {"RideroCmd.exe d \"posta\" D:\\in.enc D:\\out !\"" + password + "\"",
       {"--secret-fd", "3", "d", "posta", "D:\\in.enc", "D:\\out"},
       "!" + password},
      {"RideroCmd.exe e \"odesilatel\" D:\\*.txt D:\\o.enc \"posta\" !\"" + password + "\"",
       {"--secret-fd", "3", "e", "odesilatel", "D:\\*.txt", "D:\\o.enc", "posta"},
       "!" + password},
      {"riderocmd genkey \"novy\" !\"" + password + "\"",
       {"--secret-fd", "3", "genkey", "novy"},
       "!" + password},
      // An empty password is one too: no other argument is taken for it.
      {"RideroCmd genkey \"novy\" \"\"", {"--secret-fd", "3", "genkey", "novy"}, ""},
      // Commands without a password keep their arguments as written.
      {"RideroCmd list", {"list"}, "none\n"},
      {"RideroCmd e", {"e"}, "none\n"},
  };
  for (const auto& c : cases) {
    for (const char* f : {"work/args.rec", "work/secret.rec", "work/running", "work/release"})
      std::remove(Box.Path(f).c_str());
    auto run = std::async(std::launch::async, [&] { return Run({c.Line}); });
    ASSERT_TRUE(WaitForFile(Box.Path("work/running"), 20)) << c.Line;
    std::vector<std::string> holders = ProcessesHolding(password);
    WriteBytes(Box.Path("work/release"), "");
    EXPECT_EQ(run.get(), 0) << c.Line;
    EXPECT_TRUE(holders.empty()) << c.Line << ": " << testing::PrintToString(holders);
    EXPECT_EQ(SplitNul(ReadBytes(Box.Path("work/args.rec"))), c.Args) << c.Line;
    EXPECT_EQ(ReadBytes(Box.Path("work/secret.rec")), c.Secret) << c.Line;
  }
}

TEST(BatchSecret, OnlyTheToolsPasswordCommandsTakeASecret) {
  struct TCase {
    String Name;
    std::vector<std::string> Args;
    bool Secret;
  } cases[] = {
      {u"RideroCmd", {"e", "p", "in", "out", "c", "!x"}, true},
      {u"RideroCmd.exe", {"d", "p", "in", "out", "!x"}, true},
      {u"RIDEROCMD.EXE", {"genkey", "!x"}, true},
      {u"RideroCmd", {"genkey"}, false},
      {u"RideroCmd", {"list"}, false},
      {u"RideroCmd", {"list", "!x"}, false},
      {u"RideroCmd", {"E", "p", "!x"}, false},
      {u"cryptacmd", {"e", "!x"}, false},
      {u"other", {"e", "!x"}, false},
      {u"RideroCmd", {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TakesSecretArgument(c.Name, c.Args), c.Secret) << testing::PrintToString(c.Args);
}

}  // namespace
