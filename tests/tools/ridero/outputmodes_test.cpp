// The tool's results are private: encrypted and decrypted files are owner-only whatever the
// umask, also where they replace files others could read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "ridero_fixture.h"

namespace {

class RideroModes : public ::testing::Test {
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
  static TToolSandbox* Box;
};
TToolSandbox* RideroModes::Box = nullptr;

mode_t ModeOf(const std::string& Path) {
  struct stat st {};
  ::lstat(Path.c_str(), &st);
  return st.st_mode & 07777;
}

// Sets the umask for the tool runs of its life.
struct TUmask {
  explicit TUmask(mode_t Mask) : Old(::umask(Mask)) {}
  ~TUmask() { ::umask(Old); }
  mode_t Old;
};

TEST_F(RideroModes, EncryptedAndDecryptedFilesAreOwnerOnlyWhateverTheUmask) {
  WriteBytes(Box->Path("in/zm1.txt"), "jedna");
  WriteBytes(Box->Path("in/zm2.txt"), "dva");
  for (mode_t mask : {mode_t(0), mode_t(022)}) {
    SCOPED_TRACE(mask);
    // Results replace files that others could read.
    WriteBytes(Box->Path("out/ZM.enc"), "old");
    WriteBytes(Box->Path("back/zm1.txt"), "old");
    ASSERT_EQ(::chmod(Box->Path("out/ZM.enc").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(Box->Path("back/zm1.txt").c_str(), 0644), 0);
    TUmask umask(mask);
    TRunResult e = Box->Ridero({"e", "odesilatel", Box->Path("in/zm*.txt"),
                                Box->Path("out/ZM.enc"), "posta",
                                std::string("!") + SenderPassword});
    ASSERT_EQ(e.Code, 0) << e.Output;
    EXPECT_EQ(ModeOf(Box->Path("out/ZM.enc")), 0600u);
    TRunResult d = Box->Ridero(
        {"d", "posta", Box->Path("out/ZM.enc"), Box->Path("back"), std::string("!") + PostPassword});
    ASSERT_EQ(d.Code, 0) << d.Output;
    EXPECT_EQ(ModeOf(Box->Path("back/zm1.txt")), 0600u);
    EXPECT_EQ(ModeOf(Box->Path("back/zm2.txt")), 0600u);
    EXPECT_EQ(ReadBytes(Box->Path("back/zm2.txt")), "dva");
    std::filesystem::remove(Box->Path("back/zm2.txt"));
  }
}

}  // namespace
