/*
 * Checks the package helpers against each other. Packages built by ContainerHeader and
 * ContainerEntryHeader must parse back to the same names and bytes. Damaged or hand-built byte
 * strings must be refused. IsSafeFileName accepts plain names and refuses empty, dot, separator
 * and control-character names.
 */
#include <gtest/gtest.h>

#include "Container.h"

namespace {

// Builds a package as the header with the entry count, then each file's entry header and its raw
// bytes; the byte offsets in the malformed cases below assume this layout.
std::string Package(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out = ContainerHeader(std::uint32_t(files.size()));
  for (const auto& [name, data] : files) out += ContainerEntryHeader(name, data.size()) + data;
  return out;
}

TEST(Container, RoundTripsNamesAndBytes) {
  // The length is given because the bytes hold a NUL; CR LF, 0xff and 0x1a check that no byte is
  // translated.
  std::string binary("a\r\nb\0\xff\x1a", 7);
  std::string pkg = Package({{"zz600802.txt", binary}, {"Žluťoučký kůň.dss", ""}, {"x", "y"}});
  std::vector<TContainerEntry> entries;
  ASSERT_TRUE(ParseContainer(pkg, entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Name, "zz600802.txt");
  EXPECT_EQ(entries[0].Data, binary);
  EXPECT_EQ(entries[1].Name, "Žluťoučký kůň.dss");
  EXPECT_EQ(entries[1].Data, "");
  EXPECT_EQ(entries[2].Data, "y");
  // entries still holds three files here, so the empty result shows ParseContainer replaces the
  // vector's contents instead of appending.
  EXPECT_TRUE(ParseContainer(Package({}), entries));
  EXPECT_TRUE(entries.empty());
}

TEST(Container, RejectsMalformedPackages) {
  std::string good = Package({{"a.txt", "hello"}});
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string longName = ContainerHeader(1) + std::string("\x01\x00", 2) + std::string(256, 'n') +
                         std::string(8, '\0');
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"magic only", good.substr(0, 8)},
      {"bad magic", badMagic},
      {"cut in the data", good.substr(0, good.size() - 1)},
      {"cut in the header", good.substr(0, 14)},
      {"trailing bytes", good + "!"},
      {"count too high", Package({{"a", "1"}}).replace(11, 1, "\x02")},
      {"empty name", ContainerHeader(1) + std::string(2, '\0') + std::string(8, '\0')},
      {"name too long", longName},
      {"size beyond the end", ContainerHeader(1) + ContainerEntryHeader("a", ~0ull)},
  };
  for (const auto& [what, bytes] : cases) {
    std::vector<TContainerEntry> entries;
    EXPECT_FALSE(ParseContainer(bytes, entries)) << what;
  }
}

TEST(Container, SafeNames) {
  for (const char* ok : {"a.txt", "ZM600802.enc", ".hidden", "Žluť.txt", "with blank"})
    EXPECT_TRUE(IsSafeFileName(ok)) << ok;
  for (const char* bad :
       {"", ".", "..", "../x", "..\\x", "a/b", "a\\b", "/etc/passwd", "x..y", "tab\there"})
    EXPECT_FALSE(IsSafeFileName(bad)) << bad;
  EXPECT_FALSE(IsSafeFileName(std::string("a\0b", 3)));
}

}  // namespace
