/*
 * Runs RideroCmd end to end in one sandbox shared by the suite. Each test starts from fresh in,
 * out and back folders holding four inputs. Encrypt wraps the tool's argument order. The tests
 * cover a full round trip and failures that leave an existing output untouched. They check that
 * decryption refuses tampered, foreign or crafted packages, which are built with the openssl
 * command line and the package helpers. They also cover signer trust, listing and key generation,
 * paths split at blanks, and the password leaving the process's command line.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "Container.h"
#include "ridero_fixture.h"

namespace {

// Building a sandbox makes or copies a tool folder with key profiles, so one sandbox serves every
// test. A test that adds to the tool folder must remove it again, as
// ATrustedSignerIsNotHeldToOnePurpose does.
class RideroTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Box = new TToolSandbox(); }
  static void TearDownTestSuite() {
    delete Box;
    Box = nullptr;
  }
  // Only the data folders are reset; the tool folder and its keys persist across tests. The mask
  // zm*.txt must take zm1.txt, ZM2.TXT and the empty zm3.txt but not other.dat.
  void SetUp() override {
    std::filesystem::remove_all(Box->Path("in"));
    std::filesystem::remove_all(Box->Path("out"));
    std::filesystem::remove_all(Box->Path("back"));
    MakeDirs(Box->Path("in"));
    MakeDirs(Box->Path("out"));
    MakeDirs(Box->Path("back"));
    WriteBytes(Box->Path("in/zm1.txt"), "první řádek\r\ndruhý\r\n");
    WriteBytes(Box->Path("in/ZM2.TXT"), Binary());
    WriteBytes(Box->Path("in/zm3.txt"), "");
    WriteBytes(Box->Path("in/other.dat"), "not taken");
  }
  // 300000 bytes with every value from 0 to 255 spread over them. For example, i = 1 gives 7919 >>
  // 3 = 989, which the char keeps as 989 - 3*256 = 221.
  static std::string Binary() {
    std::string s;
    for (unsigned i = 0; i < 300000; ++i) s += char((i * 7919u) >> 3);
    return s;
  }
  // Arguments go in the tool's order: command, profile, input mask, output, certificate, then the
  // password with a leading "!" as every call in these tests passes it.
  TRunResult Encrypt(const std::string& Mask, const std::string& Output,
                     const std::string& Password = SenderPassword,
                     const std::string& Certificate = "posta") {
    return Box->Ridero({"e", "odesilatel", Box->Path("in/") + Mask, Output, Certificate,
                        std::string("!") + Password});
  }
  static TToolSandbox* Box;
};
TToolSandbox* RideroTest::Box = nullptr;

TEST_F(RideroTest, EncryptsByMaskAndTheOtherSideDecryptsByteForByte) {
  // Paths in the program's form (drive letter, backslashes), through the drive map.
  Box->MapDrive('C', Box->Dir());
  // MapDrive makes C: resolve to the sandbox folder. The lower-case mask must also take ZM2.TXT,
  // as the listing on the back folder requires.
  TRunResult e = Box->Ridero({"e", "odesilatel", "C:\\in\\zm*.txt", "C:\\out\\ZM600802.enc",
                              "posta", std::string("!") + SenderPassword});
  ASSERT_EQ(e.Code, 0) << e.Output;
  EXPECT_EQ(Listing(Box->Path("out")), std::vector<std::string>{"ZM600802.enc"});
  // The tool must not echo the password it was given.
  EXPECT_EQ(e.Output.find(SenderPassword), std::string::npos);

  TRunResult d = Box->Ridero(
      {"d", "posta", "C:\\out\\ZM600802.enc", "C:\\back\\", std::string("!") + PostPassword});
  ASSERT_EQ(d.Code, 0) << d.Output;
  EXPECT_NE(d.Output.find("Signed by: odesilatel"), std::string::npos) << d.Output;
  // Sorted byte-wise, so the upper-case name comes first.
  EXPECT_EQ(Listing(Box->Path("back")),
            (std::vector<std::string>{"ZM2.TXT", "zm1.txt", "zm3.txt"}));
  for (const char* f : {"zm1.txt", "ZM2.TXT", "zm3.txt"})
    EXPECT_EQ(ReadBytes(Box->Path("back/") + f), ReadBytes(Box->Path("in/") + f)) << f;

  // The output is plain CMS: the sender's side cannot open what was made for the post.
  TRunResult wrongSide = Box->Ridero({"d", "odesilatel", Box->Path("out/ZM600802.enc"),
                                      Box->Path("in"), std::string("!") + SenderPassword});
  // Only the post's profile holds the key the content was encrypted for.
  EXPECT_NE(wrongSide.Code, 0);
}

TEST_F(RideroTest, FailuresLeaveAnExistingOutputAsItWas) {
  // A failed run writes nothing and removes nothing but its own temporary: the file named as
  // output may well be someone else's (a wrong password once deleted it).
  const std::string out = Box->Path("out/ZM600802.enc");
  // Code is 2 for a refused name and 1 for other failures, as the cases expect.
  struct TCase {
    const char* What;
    std::function<TRunResult()> Run;
    int Code;
    std::string Output;
  } cases[] = {
      {"wrong password", [&] { return Encrypt("*.txt", out, "nespravne"); }, 1,
       "Cannot open key profile 'odesilatel': wrong password or damaged profile.\n"},
      {"missing certificate", [&] { return Encrypt("*.txt", out, SenderPassword, "nikdo"); }, 1,
       "Certificate 'nikdo' not found.\n"},
      {"certificate outside the work folder",
       [&] { return Encrypt("*.txt", out, SenderPassword, "../keys/odesilatel"); }, 2,
       "Invalid name '../keys/odesilatel': use a name without path separators or dots.\n"},
      {"certificate by a path", [&] { return Encrypt("*.txt", out, SenderPassword, "/etc/x.crt"); },
       2, "Invalid name '/etc/x': use a name without path separators or dots.\n"},
      {"empty mask", [&] { return Encrypt("*.xyz", out); }, 1,
       "No input file matches '" + Box->Path("in/") + "*.xyz'.\n"},
      {"missing input folder",
       [&] {
         return Box->Ridero({"e", "odesilatel", Box->Path("nothere/*.txt"), out, "posta",
                             std::string("!") + SenderPassword});
       },
       1, "Input folder '" + Box->Path("nothere/") + "' not found.\n"},
      {"missing profile",
       [&] {
         return Box->Ridero({"e", "nikdo", Box->Path("in/*.txt"), out, "posta", "!x"});
       },
       1, "Key profile 'nikdo' not found.\n"},
      {"profile outside the keys folder",
       [&] {
         return Box->Ridero({"e", "../keys/posta", Box->Path("in/*.txt"), out, "posta", "!x"});
       },
       2, "Invalid name '../keys/posta': use a name without path separators or dots.\n"},
  };
  for (const auto& c : cases) {
    // Rewritten before every case, so each case is judged against a known earlier output.
    WriteBytes(out, "from an earlier run");
    TRunResult r = c.Run();
    EXPECT_EQ(r.Code, c.Code) << c.What;
    EXPECT_EQ(r.Output, c.Output) << c.What;
    // Also proves no temporary file was left next to the output.
    EXPECT_EQ(Listing(Box->Path("out")), std::vector<std::string>{"ZM600802.enc"})
        << c.What << ": " << r.Output;
    EXPECT_TRUE(ReadBytes(out) == "from an earlier run") << c.What;
  }
  // Where nothing was there, nothing appears.
  std::filesystem::remove(out);
  // Without an earlier file, a failed run must not create one.
  EXPECT_NE(Encrypt("*.txt", out, "nespravne").Code, 0);
  EXPECT_TRUE(Listing(Box->Path("out")).empty());
}

TEST_F(RideroTest, DecryptionRefusesWhatItCannotTrust) {
  ASSERT_EQ(Encrypt("*.txt", Box->Path("out/good.enc")).Code, 0);
  std::string good = ReadBytes(Box->Path("out/good.enc"));

  std::string tampered = good;
  // Flips the lowest bit of the middle byte.
  tampered[tampered.size() / 2] ^= 0x01;
  WriteBytes(Box->Path("out/tampered.enc"), tampered);
  WriteBytes(Box->Path("out/truncated.enc"), good.substr(0, good.size() - 100));

  // A third party signs a file for the post under the sender's name, with a key of its own.
  TToolSandbox stranger("cizi", TToolSandbox::TKeys::Fresh);
  std::filesystem::copy_file(Box->ToolDir() + "/_data/work/posta.crt",
                             stranger.ToolDir() + "/_data/work/posta.crt",
                             std::filesystem::copy_options::overwrite_existing);
  MakeDirs(stranger.Path("in"));
  WriteBytes(stranger.Path("in/zz600802.txt"), "podvrh");
  ASSERT_EQ(stranger
                .Ridero({"e", "odesilatel", stranger.Path("in/*.txt"),
                         Box->Path("out/stranger.enc"), "posta", std::string("!") + SenderPassword})
                .Code,
            0);

  // Packages signed by the sender's real key and encrypted for the post by the openssl command
  // line (definite lengths throughout, where the tool writes open-ended ones): fair files but
  // for what the package says.
  std::string key = Box->Path("sender.key"), pkg = Box->Path("crafted.pkg"),
              work = Box->ToolDir() + "/_data/work/";
  // Extracts the sender's private key without a passphrase from its profile, read as PKCS#12, so
  // openssl can sign with it.
  ASSERT_EQ(std::system(("openssl pkcs12 -in '" + Box->ToolDir() +
                         "/_data/keys/odesilatel.profile' -nocerts -nodes -passin 'pass:" +
                         SenderPassword + "' -out '" + key + "' 2>/dev/null")
                            .c_str()),
            0);
  // Signs with the sender's certificate and key, then encrypts for posta.crt with AES-256. A
  // failing ASSERT here leaves only the lambda, so the test goes on.
  auto seal = [&](const std::string& Package, const std::string& Output) {
    WriteBytes(pkg, Package);
    std::string cmd = "openssl cms -sign -binary -nodetach -outform DER -in '" + pkg +
                      "' -signer '" + work + "odesilatel.crt' -inkey '" + key +
                      "' | openssl cms -encrypt -binary -aes256 -inform DER -outform DER -out '" +
                      Output + "' '" + work + "posta.crt'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  };
  // The second entry's name climbs out of the destination folder.
  seal(ContainerHeader(2) + ContainerEntryHeader("ok.txt", 2) + "ok" +
           ContainerEntryHeader("../evil.txt", 4) + "evil",
       Box->Path("out/evil.enc"));
  seal(ContainerHeader(2) + ContainerEntryHeader("ok.txt", 2) + "ok" +
           ContainerEntryHeader("ok.txt", 4) + "twice",
       Box->Path("out/twice.enc"));
  // Bytes follow the last declared entry.
  seal(ContainerHeader(1) + ContainerEntryHeader("ok.txt", 2) + "ok" + "trailing",
       Box->Path("out/trailing.enc"));
  // The well-formed package shows the openssl route itself decrypts. It goes to the in folder so
  // back stays empty for the cases below.
  seal(ContainerHeader(1) + ContainerEntryHeader("ok.txt", 2) + "ok", Box->Path("fair.enc"));
  TRunResult fair = Box->Ridero(
      {"d", "posta", Box->Path("fair.enc"), Box->Path("in"), std::string("!") + PostPassword});
  EXPECT_EQ(fair.Code, 0) << fair.Output;
  EXPECT_EQ(ReadBytes(Box->Path("in/ok.txt")), "ok");

  auto file = [&](const char* Name) { return Box->Path("out/") + Name; };
  struct TCase {
    const char* What;
    const char* File;
    const char* Password;
    std::string Output;
  } cases[] = {
      {"wrong password", "good.enc", "spatne",
       "Cannot open key profile 'posta': wrong password or damaged profile.\n"},
      {"tampered", "tampered.enc", PostPassword,
       "Signature verification failed for '" + file("tampered.enc") + "'; nothing was written.\n"},
      {"truncated", "truncated.enc", PostPassword,
       "'" + file("truncated.enc") + "' holds no signed content.\n"},
      {"unknown signer", "stranger.enc", PostPassword,
       "Signature verification failed for '" + file("stranger.enc") + "'; nothing was written.\n"},
      {"unsafe name", "evil.enc", PostPassword,
       "'" + file("evil.enc") +
           "' holds a file name that is not allowed ('../evil.txt'); nothing was written.\n"},
      {"a name twice", "twice.enc", PostPassword,
       "'" + file("twice.enc") + "' holds the file name 'ok.txt' twice; nothing was written.\n"},
      {"bytes after the last file", "trailing.enc", PostPassword,
       "'" + file("trailing.enc") + "' holds damaged content; nothing was written.\n"},
      {"missing input", "none.enc", PostPassword, "Input file '" + file("none.enc") + "' not found.\n"},
  };
  // Every refusal must exit with 1, write nothing to back, and not show the password.
  for (const auto& c : cases) {
    TRunResult d = Box->Ridero({"d", "posta", Box->Path("out/") + c.File, Box->Path("back"),
                                std::string("!") + c.Password});
    EXPECT_EQ(d.Code, 1) << c.What << ": " << d.Output;
    EXPECT_EQ(d.Output, c.Output) << c.What;
    EXPECT_TRUE(Listing(Box->Path("back")).empty()) << c.What;
    EXPECT_EQ(d.Output.find(c.Password), std::string::npos) << c.What;
  }
  // This is where "../evil.txt" would land if a name were resolved against the back folder.
  EXPECT_FALSE(Exists(Box->Path("evil.txt")));
  // The good file still opens.
  TRunResult d = Box->Ridero({"d", "posta", Box->Path("out/good.enc"), Box->Path("back"),
                              std::string("!") + PostPassword});
  EXPECT_EQ(d.Code, 0) << d.Output;
  // The three inputs of good.enc.
  EXPECT_EQ(Listing(Box->Path("back")).size(), 3u);
}

// A signer is trusted for its certificate lying in the work folder, whatever else the certificate
// is marked for: one whose only extended key usage is server authentication signs for the post
// as well as the tool's own certificates do.
TEST_F(RideroTest, ATrustedSignerIsNotHeldToOnePurpose) {
  std::string key = Box->Path("server.key"), pkg = Box->Path("server.pkg"),
              crt = Box->ToolDir() + "/_data/work/server.crt", out = Box->Path("out/server.enc");
  // The other tests list the work folder: the certificate goes when the test ends.
  struct TRemove {
    std::string Path;
    // Runs on every exit from the test, failed ASSERTs included, so later tests see the work
    // folder as it was.
    ~TRemove() { std::filesystem::remove(Path); }
  } removeCrt{crt};
  // A self-signed certificate whose only extended key usage is server authentication, placed in
  // the work folder beside the tool's own.
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=server "
                         "-addext extendedKeyUsage=serverAuth -keyout '" + key + "' -out '" + crt +
                         "' 2>/dev/null")
                            .c_str()),
            0);
  WriteBytes(pkg, ContainerHeader(1) + ContainerEntryHeader("ok.txt", 2) + "ok");
  // Signed with that certificate's key and encrypted for the post, like the packages of the
  // earlier test.
  ASSERT_EQ(std::system(("openssl cms -sign -binary -nodetach -outform DER -in '" + pkg +
                         "' -signer '" + crt + "' -inkey '" + key +
                         "' | openssl cms -encrypt -binary -aes256 -inform DER -outform DER "
                         "-out '" + out + "' '" + Box->ToolDir() + "/_data/work/posta.crt'")
                            .c_str()),
            0);
  TRunResult d = Box->Ridero(
      {"d", "posta", out, Box->Path("back"), std::string("!") + PostPassword});
  EXPECT_EQ(d.Code, 0) << d.Output;
  EXPECT_EQ(ReadBytes(Box->Path("back/ok.txt")), "ok");
}

// Profiles and certificates are listed sorted. The refused genkey calls must leave both lists
// unchanged.
TEST_F(RideroTest, ListGenkeyAndRevocationLists) {
  TRunResult list = Box->Ridero({"list"});
  EXPECT_EQ(list.Code, 0);
  EXPECT_EQ(list.Output,
            "Profiles:\n  odesilatel\n  posta\nCertificates:\n  odesilatel\n  posta\n");
  EXPECT_TRUE(Exists(Box->ToolDir() + "/ridero.exe"));
  // Profiles are owner-only; an existing name is not overwritten; names with dots or
  // separators are refused.
  struct stat st;
  ASSERT_EQ(::stat((Box->ToolDir() + "/_data/keys/posta.profile").c_str(), &st), 0);
  // No group or other permission bits.
  EXPECT_EQ(st.st_mode & 0077, 0u);
  EXPECT_NE(Box->Ridero({"genkey", "posta", "!x"}).Code, 0);
  EXPECT_NE(Box->Ridero({"genkey", "../x", "!x"}).Code, 0);
  EXPECT_NE(Box->Ridero({"genkey", "a.b", "!x"}).Code, 0);
  EXPECT_EQ(Box->Ridero({"list"}).Output, list.Output);

  // cryptacmd is reached directly, not through RideroCmd.
  TRunResult crl = RunProgram({Box->ToolDir() + "/cryptacmd", "ln", "crl"});
  EXPECT_EQ(crl.Code, 0);
  EXPECT_NE(crl.Output.find("No certificate revocation lists are configured"), std::string::npos);
  EXPECT_NE(RunProgram({Box->ToolDir() + "/cryptacmd", "x"}).Code, 0);
  // No arguments at all is a usage error, code 2.
  EXPECT_EQ(Box->Ridero({}).Code, 2);
}

TEST_F(RideroTest, PathsWithBlanksMayArriveUnquoted) {
  // The program writes folder and file paths without quotes; a blank splits them into words.
  MakeDirs(Box->Path("vstup dat"));
  MakeDirs(Box->Path("vystup dat"));
  WriteBytes(Box->Path("vstup dat/zm1.txt"), "jedna");
  Box->MapDrive('C', Box->Dir());
  // The input "C:\vstup dat\*.txt" arrives as two words, and the output "C:\vystup dat\ZM 1.enc"
  // as two more; the tool has to rejoin each.
  TRunResult e = Box->Ridero({"e", "odesilatel", "C:\\vstup", "dat\\*.txt", "C:\\vystup",
                              "dat\\ZM 1.enc", "posta", std::string("!") + SenderPassword});
  ASSERT_EQ(e.Code, 0) << e.Output;
  EXPECT_TRUE(Exists(Box->Path("vystup dat/ZM 1.enc")));
  // The input and the destination folder each arrive split at their blanks, the input into three
  // words.
  TRunResult d = Box->Ridero({"d", "posta", "C:\\vystup", "dat\\ZM", "1.enc", "C:\\vystup", "dat\\",
                              std::string("!") + PostPassword});
  ASSERT_EQ(d.Code, 0) << d.Output;
  EXPECT_EQ(ReadBytes(Box->Path("vystup dat/zm1.txt")), "jedna");
}

TEST_F(RideroTest, PasswordLeavesTheArgumentMemoryAtOnce) {
  // Key generation takes long enough to look at the running process's command line.
  std::string program = Box->ToolDir() + "/RideroCmd", secret = "tajne-heslo-42";
  MakeDirs(Box->Path("keygen-home"));
  // The strings outlive the exec in the child, so cargv's pointers stay valid.
  std::vector<std::string> argv{program, "genkey", "docasny", "!" + secret};
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("MORVELT_RIDERO_HOME", Box->Path("keygen-home").c_str(), 1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execv(program.c_str(), cargv.data());
    ::_exit(127);
  }
  bool wiped = false;
  std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
  for (;;) {
    int status;
    std::string cmdline = ReadBytes(path);
    // Before the exec the command line is the test's own, and after the exit it is gone. Requiring
    // "docasny" ensures the secret's absence is seen in the running tool.
    if (cmdline.find("docasny") != std::string::npos && cmdline.find(secret) == std::string::npos)
      wiped = true;
    // WNOHANG lets the loop keep sampling the command line until the child has been reaped; the
    // poll interval is 500 µs.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      break;
    }
    ::usleep(500);
  }
  EXPECT_TRUE(wiped);
}

}  // namespace
