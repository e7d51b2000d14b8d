// What the tool must never do, whatever goes wrong: touch a file it did not write, skip an input
// silently, pack its own output, leave half a result, or leave readable temporaries behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "ridero_fixture.h"

namespace {

class RideroSafety : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Box = new TToolSandbox(); }
  static void TearDownTestSuite() {
    delete Box;
    Box = nullptr;
  }
  void SetUp() override {
    for (const char* d : {"in", "out", "back"}) {
      std::filesystem::remove_all(Box->Path(d));
      MakeDirs(Box->Path(d));
    }
  }
  static TRunResult Encrypt(const std::string& Pattern, const std::string& Output,
                            const std::string& Password = SenderPassword) {
    return Box->Ridero({"e", "odesilatel", Pattern, Output, "posta", "!" + Password});
  }
  static TRunResult Decrypt(const std::string& Input, const std::string& Folder) {
    return Box->Ridero({"d", "posta", Input, Folder, std::string("!") + PostPassword});
  }
  static std::vector<std::string> Temporaries(const std::string& Folder) {
    std::vector<std::string> out;
    for (const auto& n : Listing(Folder))
      if (n.rfind(".ridero-", 0) == 0) out.push_back(n);
    return out;
  }
  static TToolSandbox* Box;
};
TToolSandbox* RideroSafety::Box = nullptr;

TEST_F(RideroSafety, UnpackableMatchingFilesFailTheWholeRunNamingTheFile) {
  const std::string out = Box->Path("out/ZM600802.enc");
  const char* names[] = {"zm..1.txt", "zm\\2.txt", "zm\t3.txt", "zm\0014.txt"};
  for (const char* bad : names) {
    std::filesystem::remove_all(Box->Path("in"));
    MakeDirs(Box->Path("in"));
    WriteBytes(Box->Path("in/zm0.txt"), "good");
    WriteBytes(Box->Path("in/") + bad, "cannot travel");
    WriteBytes(out, "from an earlier run");
    TRunResult r = Encrypt(Box->Path("in/zm*.txt"), out);
    EXPECT_NE(r.Code, 0) << bad;
    EXPECT_NE(r.Output.find(bad), std::string::npos) << bad << ": " << r.Output;
    // The earlier output is left as it was, and nothing else appears.
    EXPECT_TRUE(ReadBytes(out) == "from an earlier run") << bad;
    EXPECT_EQ(Listing(Box->Path("out")), std::vector<std::string>{"ZM600802.enc"}) << bad;
  }
}

TEST_F(RideroSafety, TheOutputIsNeverPackedIntoItself) {
  // Input and output in one folder, a mask that takes the old output too, written both ways.
  WriteBytes(Box->Path("in/zm1.txt"), "jedna");
  for (const std::string& output : {Box->Path("in/ZM600802.enc"), Box->Path("in/./ZM600802.enc")}) {
    WriteBytes(Box->Path("in/ZM600802.enc"), "an old output");
    TRunResult e = Encrypt(Box->Path("in/") + "*", output);
    ASSERT_EQ(e.Code, 0) << e.Output;
    std::filesystem::remove_all(Box->Path("back"));
    MakeDirs(Box->Path("back"));
    TRunResult d = Decrypt(Box->Path("in/ZM600802.enc"), Box->Path("back"));
    ASSERT_EQ(d.Code, 0) << d.Output;
    EXPECT_EQ(Listing(Box->Path("back")), std::vector<std::string>{"zm1.txt"}) << output;
  }
  EXPECT_TRUE(Temporaries(Box->Path("in")).empty());
}

TEST_F(RideroSafety, DecryptionThatFailsWhileMovingPutsEverythingBack) {
  for (const char* n : {"a.txt", "b.txt", "c.txt"})
    WriteBytes(Box->Path("in/") + n, std::string("new ") + n);
  ASSERT_EQ(Encrypt(Box->Path("in/*.txt"), Box->Path("out/p.enc")).Code, 0);
  // a.txt is replaced first, then a folder stands where b.txt should go.
  WriteBytes(Box->Path("back/a.txt"), "old a");
  MakeDirs(Box->Path("back/b.txt"));
  WriteBytes(Box->Path("back/b.txt/inside"), "kept");
  TRunResult d = Decrypt(Box->Path("out/p.enc"), Box->Path("back"));
  EXPECT_NE(d.Code, 0) << d.Output;
  EXPECT_NE(d.Output.find("b.txt"), std::string::npos) << d.Output;
  EXPECT_EQ(Listing(Box->Path("back")), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(ReadBytes(Box->Path("back/a.txt")), "old a");
  EXPECT_EQ(ReadBytes(Box->Path("back/b.txt/inside")), "kept");

  // Once the way is clear the same file goes through and replaces what was there.
  std::filesystem::remove_all(Box->Path("back/b.txt"));
  d = Decrypt(Box->Path("out/p.enc"), Box->Path("back"));
  ASSERT_EQ(d.Code, 0) << d.Output;
  EXPECT_EQ(Listing(Box->Path("back")), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(ReadBytes(Box->Path("back/a.txt")), "new a.txt");
}

TEST_F(RideroSafety, NamesUpToTheFileSystemLimitTravel) {
  std::vector<std::string> names;
  for (std::size_t len : {249u, 250u, 254u, 255u}) {
    std::string n = "zm" + std::string(len - 6, char('a' + len % 26)) + ".txt";
    names.push_back(n);
    WriteBytes(Box->Path("in/") + n, "length " + std::to_string(len));
  }
  std::sort(names.begin(), names.end());
  TRunResult e = Encrypt(Box->Path("in/zm*.txt"), Box->Path("out/long.enc"));
  ASSERT_EQ(e.Code, 0) << e.Output;
  TRunResult d = Decrypt(Box->Path("out/long.enc"), Box->Path("back"));
  ASSERT_EQ(d.Code, 0) << d.Output;
  EXPECT_EQ(Listing(Box->Path("back")), names);
  for (const auto& n : names)
    EXPECT_EQ(ReadBytes(Box->Path("back/") + n), ReadBytes(Box->Path("in/") + n));
}

// Starts the tool without waiting for it (its console goes nowhere).
pid_t Start(const std::vector<std::string>& Args) {
  std::vector<std::string> argv = Args;
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("MORVELT_RIDERO_HOME");
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  return pid;
}

// Stops the process as soon as Ready says so; false when it ended or the time ran out first.
bool StopWhen(pid_t Pid, const std::function<bool()>& Ready) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    if (Ready()) {
      ::kill(Pid, SIGSTOP);
      return true;
    }
    int status;
    if (::waitpid(Pid, &status, WNOHANG) == Pid) return false;
    ::usleep(100);
  }
  return false;
}

void Kill(pid_t Pid) {
  ::kill(Pid, SIGKILL);
  int status;
  ::waitpid(Pid, &status, 0);
}

mode_t FileModeOf(const std::string& Path) {
  struct stat st {};
  ::lstat(Path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_F(RideroSafety, TemporariesAreOwnerOnlyAndAKilledRunsAreRemovedLater) {
  // Large enough that the work takes a while; sparse, so it costs no disk.
  const std::string big = Box->Path("in/zm-big.txt");
  WriteBytes(big, "");
  ASSERT_EQ(::truncate(big.c_str(), off_t(128) << 20), 0);
  WriteBytes(Box->Path("in/zm-small.txt"), "small");
  const std::string tool = Box->ToolDir() + "/RideroCmd";

  // An encryption stopped half-way: its temporary is owner-only; the old output is untouched.
  const std::string out = Box->Path("out/ZM600802.enc");
  WriteBytes(out, "from an earlier run");
  pid_t pid = Start({tool, "e", "odesilatel", Box->Path("in/zm*.txt"), out, "posta",
                     std::string("!") + SenderPassword});
  ASSERT_TRUE(StopWhen(pid, [&] { return !Temporaries(Box->Path("out")).empty(); }));
  auto temps = Temporaries(Box->Path("out"));
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_EQ(FileModeOf(Box->Path("out/") + temps[0]), 0600u);
  Kill(pid);
  EXPECT_TRUE(ReadBytes(out) == "from an earlier run");
  // The next run into that folder clears it away.
  ASSERT_EQ(Encrypt(Box->Path("in/zm-small.txt"), Box->Path("out/other.enc")).Code, 0);
  EXPECT_TRUE(Temporaries(Box->Path("out")).empty()) << temps[0];
  EXPECT_TRUE(ReadBytes(out) == "from an earlier run");

  // A decryption stopped while it writes the big file.
  ASSERT_EQ(Encrypt(Box->Path("in/zm*.txt"), out).Code, 0);
  WriteBytes(Box->Path("back/zm-small.txt"), "an older result");
  pid = Start({tool, "d", "posta", out, Box->Path("back"), std::string("!") + PostPassword});
  std::string tempDir;
  ASSERT_TRUE(StopWhen(pid, [&] {
    for (const auto& t : Temporaries(Box->Path("back")))
      for (const auto& e : std::filesystem::recursive_directory_iterator(Box->Path("back/") + t))
        if (e.is_regular_file() && e.path().filename() == "zm-big.txt") {
          tempDir = Box->Path("back/") + t;
          return true;
        }
    return false;
  }));
  EXPECT_EQ(FileModeOf(tempDir), 0700u);
  for (const auto& e : std::filesystem::recursive_directory_iterator(tempDir))
    EXPECT_EQ(FileModeOf(e.path()), e.is_directory() ? 0700u : 0600u) << e.path();
  Kill(pid);
  EXPECT_EQ(Listing(Box->Path("back")).size(), 2u);
  EXPECT_EQ(ReadBytes(Box->Path("back/zm-small.txt")), "an older result");
  ASSERT_EQ(Encrypt(Box->Path("in/zm-small.txt"), Box->Path("out/small.enc")).Code, 0);
  TRunResult d = Decrypt(Box->Path("out/small.enc"), Box->Path("back"));
  ASSERT_EQ(d.Code, 0) << d.Output;
  EXPECT_EQ(Listing(Box->Path("back")), std::vector<std::string>{"zm-small.txt"});
  EXPECT_EQ(ReadBytes(Box->Path("back/zm-small.txt")), "small");
}

// Faults the tool's test build injects (ToolFiles.h) while it writes the output: a full disk
// and a rename that fails say which output and why, leave the earlier output as it was and
// leave no temporary behind.
TEST_F(RideroSafety, OutputFailuresSayWhichFileAndWhy) {
#ifndef RIDERO_TEST_HOOKS
  GTEST_SKIP() << "the tool is built without its test hooks";
#endif
  // Large enough that the output is written before the end, in several pieces.
  std::string big(1 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = char((i * 7919u) >> 5);
  WriteBytes(Box->Path("in/zm-big.txt"), big);
  const std::string out = Box->Path("out/ZM600802.enc");
  const std::string cannot = "Cannot write output '" + out + "' (";
  struct TCase {
    const char* Fault;
    std::string Output;
  } cases[] = {
      {"write:0", cannot + "No space left on device); nothing was written.\n"},
      {"write:300000", cannot + "No space left on device); nothing was written.\n"},
      {"rename:0", "  zm-big.txt\n" + cannot + "Read-only file system); nothing was written.\n"},
  };
  for (const auto& c : cases) {
    WriteBytes(out, "from an earlier run");
    testsupport::ScopedEnv fault("MORVELT_RIDERO_FAULT", std::string(c.Fault));
    TRunResult r = Encrypt(Box->Path("in/zm*.txt"), out);
    EXPECT_EQ(r.Code, 1) << c.Fault;
    EXPECT_EQ(r.Output, c.Output) << c.Fault;
    EXPECT_TRUE(ReadBytes(out) == "from an earlier run") << c.Fault;
    EXPECT_EQ(Listing(Box->Path("out")), std::vector<std::string>{"ZM600802.enc"}) << c.Fault;
  }
  // Without a fault the same run goes through.
  TRunResult r = Encrypt(Box->Path("in/zm*.txt"), out);
  EXPECT_EQ(r.Code, 0) << r.Output;
  EXPECT_FALSE(ReadBytes(out) == "from an earlier run");
}

// Temporaries of a killed run are cleared by any next run into the folder, even one that fails
// at once; only owner-only ones are the tool's, so others with a temporary's name are kept.
TEST_F(RideroSafety, StaleTemporariesGoOnlyWhenOwnerOnly) {
  const std::string out = Box->Path("out/");
  struct TStale {
    const char* Name;
    bool Folder;
    mode_t Mode;
    bool Removed;
  } stale[] = {
      {".ridero-aaaaaa", false, 0600, true},  {".ridero-bbbbbb", false, 0640, false},
      {".ridero-cccccc", false, 0604, false}, {".ridero-dddddd", true, 0700, true},
      {".ridero-eeeeee", true, 0750, false},  {".ridero-ffff", false, 0600, false},
  };
  for (const auto& t : stale) {
    if (t.Folder) {
      MakeDirs(out + t.Name + "/n");
      WriteBytes(out + t.Name + "/n/inside.txt", "x");
    } else {
      WriteBytes(out + t.Name, "x");
    }
    ASSERT_EQ(::chmod((out + t.Name).c_str(), t.Mode), 0) << t.Name;
  }
  WriteBytes(Box->Path("in/zm1.txt"), "jedna");
  TRunResult r = Encrypt(Box->Path("in/zm1.txt"), out + "ZM600802.enc", "nespravne");
  EXPECT_EQ(r.Code, 1);
  EXPECT_EQ(r.Output,
            "Cannot open key profile 'odesilatel': wrong password or damaged profile.\n");
  for (const auto& t : stale) EXPECT_EQ(Exists(out + t.Name), !t.Removed) << t.Name;
}

// Environment of one run of the tool with a fault of its test build.
struct TFault {
  explicit TFault(const std::string& Fault) : Env("MORVELT_RIDERO_FAULT", Fault) {}
  testsupport::ScopedEnv Env;
};

class RideroDelivery : public RideroSafety {
protected:
  void SetUp() override {
    RideroSafety::SetUp();
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
      WriteBytes(Box->Path("in/") + n, std::string("new ") + n);
    ASSERT_EQ(Encrypt(Box->Path("in/*.txt"), Box->Path("out/p.enc")).Code, 0);
    WriteBytes(Box->Path("back/a.txt"), "old a");
    WriteBytes(Box->Path("back/keep.txt"), "not in the package");
  }
};

// A kill between two moves leaves part of the set under its final names; the next run into
// that folder takes it back from the journal before it even opens the profile (here with a
// wrong password), and leaves alone a delivered file the user changed meanwhile.
TEST_F(RideroDelivery, AKilledDeliveryIsTakenBackByTheNextRun) {
#ifndef RIDERO_TEST_HOOKS
  GTEST_SKIP() << "the tool is built without its test hooks";
#endif
  TRunResult d;
  {
    TFault fault("kill-move:2");
    d = Decrypt(Box->Path("out/p.enc"), Box->Path("back"));
  }
  EXPECT_EQ(d.Code, 128 + SIGKILL);
  // No file is named before the whole set is in place.
  EXPECT_EQ(d.Output, "Signed by: odesilatel\n");
  ASSERT_EQ(ReadBytes(Box->Path("back/a.txt")), "new a.txt");
  ASSERT_EQ(ReadBytes(Box->Path("back/b.txt")), "new b.txt");
  ASSERT_EQ(Temporaries(Box->Path("back")).size(), 1u);

  // The user edits one of the delivered files before anything runs again.
  WriteBytes(Box->Path("back/b.txt"), "edited by the user");
  TRunResult next =
      Box->Ridero({"d", "posta", Box->Path("out/p.enc"), Box->Path("back"), "!spatne"});
  EXPECT_EQ(next.Code, 1);
  EXPECT_EQ(next.Output, "Cannot open key profile 'posta': wrong password or damaged profile.\n");
  EXPECT_EQ(Listing(Box->Path("back")), (std::vector<std::string>{"a.txt", "b.txt", "keep.txt"}));
  EXPECT_EQ(ReadBytes(Box->Path("back/a.txt")), "old a");
  EXPECT_EQ(ReadBytes(Box->Path("back/b.txt")), "edited by the user");
  EXPECT_EQ(ReadBytes(Box->Path("back/keep.txt")), "not in the package");
}

// Killed from a batch, the decryption's part-delivered set is taken back before the next line
// of the batch runs: whoever looks at the folder after the batch finds the old state, never
// half of the new set, and the batch's exit code tells of the kill.
TEST_F(RideroDelivery, AKilledDeliveryFromABatchIsTakenBackBeforeTheBatchGoesOn) {
#ifndef RIDERO_TEST_HOOKS
  GTEST_SKIP() << "the tool is built without its test hooks";
#endif
  WriteBytes(Box->Path("des.bat"),
             BatchBytes({"@echo off",
                         "RideroCmd.exe d \"posta\" " + Box->Path("out/p.enc") + " " +
                             Box->Path("back") + " !\"" + PostPassword + "\"",
                         "echo after"}));
  int code = -1;
  std::string out;
  {
    TFault fault("kill-move:2");
    out = RunInterpreter(Box->Path("des.bat"), Box->ToolDir(), &code);
  }
  EXPECT_EQ(code, 128 + SIGKILL) << out;
  EXPECT_EQ(out, "Signed by: odesilatel\nAn unfinished delivery into '" + Box->Path("back") +
                     "' was taken back; nothing of it was kept.\nafter\n");
  EXPECT_EQ(Listing(Box->Path("back")), (std::vector<std::string>{"a.txt", "keep.txt"}));
  EXPECT_EQ(ReadBytes(Box->Path("back/a.txt")), "old a");
  // Run by hand, the roll-back finds nothing more to do and says nothing.
  TRunResult again = Box->Ridero({"--roll-back", "d", "posta", Box->Path("out/p.enc"), Box->Path("back")});
  EXPECT_EQ(again.Code, 0);
  EXPECT_EQ(again.Output, "");
  EXPECT_EQ(Box->Ridero({"--roll-back", "e", "posta", Box->Path("out/p.enc"), Box->Path("back")}).Code, 2);
}

// SIGTERM (or SIGHUP when the console closes) during the moves waits until the set is complete:
// every file is in place, named, and only then the signal ends the run.
TEST_F(RideroDelivery, TerminationWaitsUntilTheSetIsComplete) {
#ifndef RIDERO_TEST_HOOKS
  GTEST_SKIP() << "the tool is built without its test hooks";
#endif
  TRunResult d;
  {
    TFault fault("term-move:1");
    d = Decrypt(Box->Path("out/p.enc"), Box->Path("back"));
  }
  EXPECT_EQ(d.Code, 128 + SIGTERM);
  EXPECT_EQ(d.Output, "Signed by: odesilatel\n  a.txt\n  b.txt\n  c.txt\nDecrypted 3 file(s) into '" +
                          Box->Path("back") + "'.\n");
  EXPECT_EQ(Listing(Box->Path("back")),
            (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "keep.txt"}));
  for (const char* n : {"a.txt", "b.txt", "c.txt"})
    EXPECT_EQ(ReadBytes(Box->Path("back/") + n), std::string("new ") + n);
}

TEST_F(RideroSafety, DecryptionTimeGrowsLinearlyWithTheNumberOfFiles) {
  // Unpacking many small files once took time that grew with the square of their number (and
  // a flush to disk per file); 6,000 files must cost about four times 1,500. One input folder
  // serves both sizes: "za*" names 1,500 of its files, "z*" all 6,000 (files the tool has
  // written and flushed are slow to create and remove on some disks).
  const std::string in = Box->Path("in/");
  for (int i = 0; i < 6000; ++i) {
    char name[32];
    int len = std::snprintf(name, sizeof name, "z%c%06d.txt", i < 1500 ? 'a' : 'b', i);
    int fd = ::open((in + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, name, std::size_t(len)), len);
    ::close(fd);
  }
  auto timeFor = [&](const std::string& Mask, int count, double& Seconds) {
    std::filesystem::remove_all(Box->Path("back"));
    MakeDirs(Box->Path("back"));
    EXPECT_EQ(Encrypt(in + Mask, Box->Path("out/many.enc")).Code, 0);
    auto start = std::chrono::steady_clock::now();
    TRunResult d = Decrypt(Box->Path("out/many.enc"), Box->Path("back"));
    Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(d.Code, 0) << d.Output;
    EXPECT_EQ(Listing(Box->Path("back")).size(), std::size_t(count));
  };
  double small = 0, large = 0;
  timeFor("za*.txt", 1500, small);
  timeFor("z*.txt", 6000, large);
  std::printf("decrypting 1,500 files: %.2f s, 6,000 files: %.2f s\n", small, large);
  EXPECT_LT(large, 6 * small + 0.5) << small << " s for 1,500 files, " << large << " s for 6,000";
  EXPECT_LT(large, 15.0) << large << " s for 6,000 files";
}

}  // namespace
