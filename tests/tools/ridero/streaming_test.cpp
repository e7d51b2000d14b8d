// Encryption and decryption work in bounded memory: a large input passes through fixed
// buffers, never whole into memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "ridero_fixture.h"

namespace {

TEST(RideroStreaming, A256MiBInputPassesInFarLessMemory) {
  // The sanitizer keeps freed memory aside for a while (up to 256 MiB by default), which the
  // unlocking of a key profile alone fills to over 100 MiB whatever the input; a smaller
  // quarantine shows the tool's own memory. A release build ignores the setting.
  const char* asan = std::getenv("ASAN_OPTIONS");
  testsupport::ScopedEnv quarantine("ASAN_OPTIONS",
                                    std::string(asan ? asan : "") + ":quarantine_size_mb=16");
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
  // What the same work takes on a tiny input: the input's size must add next to nothing.
  TRunResult tinyE =
      box.Ridero({"e", "odesilatel", box.Path("in/zm600803.txt"), box.Path("out/tiny.enc"), "posta",
                  std::string("!") + SenderPassword});
  ASSERT_EQ(tinyE.Code, 0) << tinyE.Output;
  TRunResult tinyD = box.Ridero(
      {"d", "posta", box.Path("out/tiny.enc"), box.Path("out"), std::string("!") + PostPassword});
  ASSERT_EQ(tinyD.Code, 0) << tinyD.Output;

  auto start = std::chrono::steady_clock::now();
  TRunResult e =
      box.Ridero({"e", "odesilatel", box.Path("in/zm*.txt"), box.Path("out/ZM600802.enc"), "posta",
                  std::string("!") + SenderPassword});
  ASSERT_EQ(e.Code, 0) << e.Output;
  double encrypt = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  start = std::chrono::steady_clock::now();
  TRunResult d = box.Ridero({"d", "posta", box.Path("out/ZM600802.enc"), box.Path("back"),
                             std::string("!") + PostPassword});
  ASSERT_EQ(d.Code, 0) << d.Output;
  double decrypt = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Far below the input; the sanitizer's shadow memory adds to what a release build needs.
  EXPECT_LT(e.MaxRssKiB, 96 * 1024) << "encryption peak";
  EXPECT_LT(d.MaxRssKiB, 96 * 1024) << "decryption peak";
  EXPECT_LT(e.MaxRssKiB, tinyE.MaxRssKiB + 16 * 1024) << "encryption grows with the input";
  EXPECT_LT(d.MaxRssKiB, tinyD.MaxRssKiB + 16 * 1024) << "decryption grows with the input";
  std::printf(
      "256 MiB: encrypt %.1f s, %ld KiB peak (%ld KiB for 5 bytes); decrypt %.1f s, %ld KiB peak "
      "(%ld KiB)\n",
      encrypt, e.MaxRssKiB, tinyE.MaxRssKiB, decrypt, d.MaxRssKiB, tinyD.MaxRssKiB);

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
