// The tool's write failures are explained: a decryption that cannot write says why, and a file
// size limit ends a run with a message instead of a silent kill.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>

#include "ridero_fixture.h"

namespace {

class RideroOutputs : public ::testing::Test {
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
  static std::vector<std::string> EncryptArgs(const std::string& Pattern,
                                              const std::string& Output) {
    return {"e", "odesilatel", Pattern, Output, "posta", std::string("!") + SenderPassword};
  }
  static std::vector<std::string> DecryptArgs(const std::string& Input,
                                              const std::string& Folder) {
    return {"d", "posta", Input, Folder, std::string("!") + PostPassword};
  }
  // A megabyte that does not compress.
  static std::string Big() {
    std::string big(1 << 20, '\0');
    std::uint32_t x = 12345;
    for (auto& c : big) {
      x = x * 1103515245u + 12345u;
      c = char(x >> 24);
    }
    return big;
  }
  static TToolSandbox* Box;
};
TToolSandbox* RideroOutputs::Box = nullptr;

// Sets the soft file size limit for the tool runs of its life (the test writes nothing large
// meanwhile).
struct TFileSizeLimit {
  explicit TFileSizeLimit(rlim_t Bytes) {
    ::getrlimit(RLIMIT_FSIZE, &Old);
    rlimit limit = Old;
    limit.rlim_cur = Bytes;
    Set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~TFileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &Old); }
  rlimit Old{};
  bool Set = false;
};

// A decryption whose files cannot be written says which file and why, as an encryption does,
// and leaves the destination as it was.
TEST_F(RideroOutputs, ADecryptionThatCannotWriteSaysWhy) {
#ifndef RIDERO_TEST_HOOKS
  GTEST_SKIP() << "the tool is built without its test hooks";
#endif
  WriteBytes(Box->Path("in/a.txt"), "small");
  WriteBytes(Box->Path("in/b.txt"), Big());
  ASSERT_EQ(Box->Ridero(EncryptArgs(Box->Path("in/*.txt"), Box->Path("out/p.enc"))).Code, 0);
  WriteBytes(Box->Path("back/b.txt"), "an older result");
  const std::string full = "No space left on device); nothing was written.\n";
  struct TCase {
    const char* Fault;
    std::string Output;
  } cases[] = {
      {"write:0", "Cannot write output '" + Box->Path("back") + "/a.txt' (" + full},
      {"write:100000", "Cannot write output '" + Box->Path("back") + "/b.txt' (" + full},
  };
  for (const auto& c : cases) {
    testsupport::ScopedEnv fault("MORVELT_RIDERO_FAULT", std::string(c.Fault));
    TRunResult d = Box->Ridero(DecryptArgs(Box->Path("out/p.enc"), Box->Path("back")));
    EXPECT_EQ(d.Code, 1) << c.Fault;
    EXPECT_EQ(d.Output, c.Output) << c.Fault;
    EXPECT_EQ(Listing(Box->Path("back")), std::vector<std::string>{"b.txt"}) << c.Fault;
    EXPECT_EQ(ReadBytes(Box->Path("back/b.txt")), "an older result") << c.Fault;
  }
}

// Past the file size limit a write fails with "File too large"; the tool reports it like a full
// disk instead of being killed by the limit's signal, and nothing is left behind.
TEST_F(RideroOutputs, AFileSizeLimitIsReportedNotASilentKill) {
  WriteBytes(Box->Path("in/zm-big.txt"), Big());
  const std::string out = Box->Path("out/ZM.enc");
  ASSERT_EQ(Box->Ridero(EncryptArgs(Box->Path("in/zm*.txt"), Box->Path("out/good.enc"))).Code, 0);
  WriteBytes(out, "from an earlier run");
  WriteBytes(Box->Path("back/zm-big.txt"), "an older result");
  TRunResult e, d;
  {
    TFileSizeLimit limit(64 << 10);
    ASSERT_TRUE(limit.Set);
    e = Box->Ridero(EncryptArgs(Box->Path("in/zm*.txt"), out));
    d = Box->Ridero(DecryptArgs(Box->Path("out/good.enc"), Box->Path("back")));
  }
  EXPECT_EQ(e.Code, 1);
  EXPECT_EQ(e.Output, "Cannot write output '" + out + "' (File too large); nothing was written.\n");
  EXPECT_EQ(ReadBytes(out), "from an earlier run");
  EXPECT_EQ(Listing(Box->Path("out")), (std::vector<std::string>{"ZM.enc", "good.enc"}));
  EXPECT_EQ(d.Code, 1);
  EXPECT_EQ(d.Output, "Cannot write output '" + Box->Path("back") +
                          "/zm-big.txt' (File too large); nothing was written.\n");
  EXPECT_EQ(Listing(Box->Path("back")), std::vector<std::string>{"zm-big.txt"});
  EXPECT_EQ(ReadBytes(Box->Path("back/zm-big.txt")), "an older result");
}

}  // namespace
