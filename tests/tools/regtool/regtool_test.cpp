/*
 * Tests the registry command-line tool by running the built program as a child process and
 * checking its exit status and printed output. Each test gets its own temporary folder, named to
 * the tool and to the in-process TRegistry through MORVELT_REGISTRY_DIR, so values one side writes
 * are read back by the other. Exit status 0 means success, 1 a missing key or value, and 2 wrong
 * use or unparsable text. The tests also fix the text formats the tool accepts and prints.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Registry.h"
#include "TestSandbox.h"

namespace {

// Status stays -1 when the pipe cannot be made or the child did not exit normally.
struct TRun {
  int Status = -1;
  std::string Out;
};

// Runs the built tool with the arguments and collects what it prints.
TRun Regtool(const std::vector<std::string>& Args) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return {};
  pid_t Pid = ::fork();
  // In the child, stdout goes into the pipe. Exit code 127 marks an exec that failed, so the test
  // sees a wrong status instead of a second copy of the test program running on.
  if (Pid == 0) {
    ::dup2(Pipe[1], 1);
    ::close(Pipe[0]);
    ::close(Pipe[1]);
    std::vector<char*> Argv{const_cast<char*>(REGTOOL_PATH)};
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    // execv needs the argument list to end with a null pointer. The pointers stay valid because
    // Args outlives the exec.
    Argv.push_back(nullptr);
    ::execv(REGTOOL_PATH, Argv.data());
    ::_exit(127);
  }
  ::close(Pipe[1]);
  TRun R;
  char Buf[4096];
  for (ssize_t n; (n = ::read(Pipe[0], Buf, sizeof(Buf))) > 0;)
    R.Out.append(Buf, static_cast<std::size_t>(n));
  ::close(Pipe[0]);
  // The pipe is drained before waitpid. Output larger than the pipe buffer would otherwise block
  // the child while the parent waits for it.
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  R.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return R;
}

// Members are built in declaration order: the folder, then its path, then the variable naming it.
// Teardown runs in reverse, so the variable is restored before the folder is removed.
class RegtoolTest : public ::testing::Test {
protected:
  testsupport::TempDir FTemp{"morvelt-regtool"};
  const std::string& FDir = FTemp.Path();
  // Forked children inherit the environment, so the tool opens the same store as the TRegistry in
  // the test.
  testsupport::ScopedEnv FRegistry{"MORVELT_REGISTRY_DIR", FDir};
};

}  // namespace

TEST_F(RegtoolTest, SetsWhatTheRuntimeReadsAndReadsWhatItWrites) {
  struct {
    std::vector<std::string> Args;
    int Status;
  } Sets[] = {
      {{"set", "HKCU", "Software\\Morvelt\\Drives", "C", "/srv/drive-c"}, 0},
      {{"set", "hkcu", "\\Software\\Morvelt", "Count", "0x2a", "--dword"}, 0},
      {{"set", "HKEY_CURRENT_USER", "Software\\Morvelt", "Path", "%HOME%\\x", "--expand"}, 0},
      {{"set", "HKCU", "Software\\Morvelt", "Blob", "01,ff 20", "--binary"}, 0},
      {{"set", "HKLM", "Software\\Morvelt", "Text", "Žluťoučký"}, 0},
  };
  // Root names are accepted in any case and as the long HKEY_ form, and a leading backslash on the
  // key is allowed. For example, "0x2a" is stored as 42, and "01,ff 20" gives the three bytes 01
  // ff 20 whether a comma or a space separates them.
  for (auto& S : Sets) EXPECT_EQ(Regtool(S.Args).Status, S.Status) << S.Args[3];

  TRegistry Reg;
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"Software\\Morvelt\\Drives"));
  EXPECT_EQ(Reg.ReadString(u"C"), u"/srv/drive-c");
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"\\Software\\Morvelt"));
  EXPECT_EQ(Reg.ReadInteger(u"Count"), 42);
  EXPECT_EQ(Reg.GetDataType(u"Path"), rdExpandString);
  EXPECT_EQ(Reg.ReadBinary(u"Blob"), RawByteString("\x01\xff\x20"));
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(Reg.OpenKeyReadOnly(u"Software\\Morvelt"));
  EXPECT_EQ(Reg.ReadString(u"Text"), u"Žluťoučký");

  Reg.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(Reg.OpenKey(u"Software\\Morvelt", false));
  // A value written in-process comes back as the tool prints it: -1 as the unsigned 32-bit
  // 4294967295.
  Reg.WriteInteger(u"Neg", -1);
  struct {
    std::vector<std::string> Args;
    int Status;
    std::string Out;
  } Gets[] = {
      {{"get", "HKCU", "Software\\Morvelt\\Drives", "c"}, 0, "/srv/drive-c\n"},
      {{"get", "HKCU", "Software\\Morvelt", "Count"}, 0, "42\n"},
      {{"get", "HKCU", "Software\\Morvelt", "Neg"}, 0, "4294967295\n"},
      {{"get", "HKCU", "Software\\Morvelt", "Blob"}, 0, "01,ff,20\n"},
      {{"get", "HKCU", "Software\\Morvelt", "Missing"}, 1, ""},
      {{"get", "HKCU", "Software\\Nothing", "C"}, 1, ""},
      {{"list", "HKCU", "Software\\Morvelt"},
       0,
       "Drives\\\nCount=dword:42\nPath=expand:%HOME%\\x\nBlob=hex:01,ff,20\nNeg=dword:"
       "4294967295\n"},
  };
  for (auto& G : Gets) {
    TRun R = Regtool(G.Args);
    // For "list", which has three arguments, 3 % 3 = 0 picks "list" itself and avoids reading past
    // the end.
    EXPECT_EQ(R.Status, G.Status) << G.Args[0] << " " << G.Args[3 % G.Args.size()];
    EXPECT_EQ(R.Out, G.Out) << G.Args[0] << " " << G.Args[3 % G.Args.size()];
  }
}

// Parsing of --dword text: -0X10 is -16, stored as 4294967296 - 16 = 4294967280. Anything above
// 4294967295, a bare or doubled prefix, a second sign, or leading space gives status 2.
TEST_F(RegtoolTest, DWordTextIsDecimalOrHexadecimal) {
  struct {
    const char* Text;
    int Status;
    const char* Stored;
  } Cases[] = {
      {"010", 0, "10\n"},  // a leading zero is not octal
      {"08", 0, "8\n"},
      {"0x1F", 0, "31\n"},
      {"-0X10", 0, "4294967280\n"},
      {"-1", 0, "4294967295\n"},
      {"4294967295", 0, "4294967295\n"},
      {"4294967296", 2, ""},
      {"0x", 2, ""},
      {"0x0x5", 2, ""},
      {"0x+5", 2, ""},
      {"--5", 2, ""},
      {" 5", 2, ""},
  };
  for (auto& C : Cases) {
    EXPECT_EQ(Regtool({"set", "HKCU", "Software\\Morvelt", "N", C.Text, "--dword"}).Status,
              C.Status)
        << C.Text;
    if (C.Status == 0) {
      EXPECT_EQ(Regtool({"get", "HKCU", "Software\\Morvelt", "N"}).Out, C.Stored) << C.Text;
    }
  }
}

TEST_F(RegtoolTest, DeletesAndRefusesWrongUse) {
  ASSERT_EQ(Regtool({"set", "HKCU", "Software\\Morvelt\\Drives", "C", "/c"}).Status, 0);
  ASSERT_EQ(Regtool({"set", "HKCU", "Software\\Morvelt\\Drives", "D", "/d"}).Status, 0);
  EXPECT_EQ(Regtool({"delete", "HKCU", "Software\\Morvelt\\Drives", "C"}).Status, 0);
  // Deleting a value that is already gone is status 1, and the sibling D is untouched.
  EXPECT_EQ(Regtool({"delete", "HKCU", "Software\\Morvelt\\Drives", "C"}).Status, 1);
  EXPECT_EQ(Regtool({"get", "HKCU", "Software\\Morvelt\\Drives", "D"}).Out, "/d\n");
  // Deleting a key takes its subkey Drives with it, so listing Software afterwards prints nothing.
  EXPECT_EQ(Regtool({"delete", "HKCU", "Software\\Morvelt"}).Status, 0);
  EXPECT_EQ(Regtool({"list", "HKCU", "Software"}).Out, "");
  EXPECT_EQ(Regtool({"delete", "HKCU", "Software\\Morvelt"}).Status, 1);

  const std::vector<std::string> Wrong[] = {
      {},
      {"get", "HKXX", "Software", "C"},
      {"get", "HKCU", "Software"},
      {"set", "HKCU", "Software", "N", "12x", "--dword"},
      {"set", "HKCU", "Software", "N", "0g", "--binary"},
      {"set", "HKCU", "Software", "N", "1", "--other"},
      {"frobnicate", "HKCU"},
  };
  // The empty guard keeps W[0] from being read on the empty argument list.
  for (auto& W : Wrong) EXPECT_EQ(Regtool(W).Status, 2) << (W.empty() ? "" : W[0]);
}
