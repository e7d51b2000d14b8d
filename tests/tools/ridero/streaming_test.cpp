// Encryption and decryption work in bounded memory: a large input passes through fixed
// buffers, never whole into memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "ridero_fixture.h"

namespace {

TEST(RideroStreaming, A256MiBInputPassesInFarLessMemory) {
  TToolSandbox box;
  MakeDirs(box.Path("in"));
  MakeDirs(box.Path("out"));
  MakeDirs(box.Path("back"));
  constexpr off_t Size = off_t(256) << 20;
  // Mostly a hole (it costs no disk to make), with a few marks to find again.
  const std::string big = box.Path("in/zm600802.txt");
  WriteBytes(big, "");
  ASSERT_EQ(::truncate(big.c_str(), Size), 0);
  int fd = ::open(big.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (off_t at : {off_t(0), Size / 3, Size - 5}) ASSERT_EQ(::pwrite(fd, "mark!", 5, at), 5);
  ::close(fd);
  WriteBytes(box.Path("in/zm600803.txt"), "small");

  auto start = std::chrono::steady_clock::now();
  TRunResult e = box.Ridero(
      {"e", "odesilatel", box.Path("in/zm*.txt"), box.Path("out/ZM600802.enc"), "posta", std::string("!") + SenderPassword});
  ASSERT_EQ(e.Code, 0) << e.Output;
  double encrypt = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  start = std::chrono::steady_clock::now();
  TRunResult d = box.Ridero({"d", "posta", box.Path("out/ZM600802.enc"), box.Path("back"), std::string("!") + PostPassword});
  ASSERT_EQ(d.Code, 0) << d.Output;
  double decrypt = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Far below the input; the sanitizer's shadow memory adds to what a release build needs.
  EXPECT_LT(e.MaxRssKiB, 96 * 1024) << "encryption peak";
  EXPECT_LT(d.MaxRssKiB, 96 * 1024) << "decryption peak";
  std::printf("256 MiB: encrypt %.1f s, %ld KiB peak; decrypt %.1f s, %ld KiB peak\n", encrypt, e.MaxRssKiB, decrypt,
              d.MaxRssKiB);

  EXPECT_EQ(Listing(box.Path("back")), (std::vector<std::string>{"zm600802.txt", "zm600803.txt"}));
  EXPECT_EQ(std::filesystem::file_size(box.Path("back/zm600802.txt")), std::uintmax_t(Size));
  fd = ::open(box.Path("back/zm600802.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  for (off_t at : {off_t(0), Size / 3, Size - 5}) {
    char buf[6] = {};
    ASSERT_EQ(::pread(fd, buf, 5, at), 5);
    EXPECT_STREQ(buf, "mark!") << at;
  }
  char zeros[8] = {1};
  ASSERT_EQ(::pread(fd, zeros, sizeof zeros, Size / 2), 8);
  EXPECT_EQ(std::string(zeros, 8), std::string(8, '\0'));
  ::close(fd);
  EXPECT_EQ(ReadBytes(box.Path("back/zm600803.txt")), "small");
}

}  // namespace
