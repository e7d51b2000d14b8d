// The sweep of a killed save's temporaries: only "<name>.tmp-" followed by exactly six letters
// or digits, as a regular file, goes; a name of the same length with any other character,
// another file's temporaries and anything that is not a regular file stay.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FileIO.h"
#include "TestSandbox.h"

TEST(StaleTempFiles, OnlyTheSavesOwnTemporariesAreSwept) {
  testsupport::TempDir Dir{"morvelt-staletemp"};
  const std::string Data = Dir.Sub("vesk.set");
  std::ofstream(Data) << "data";
  enum TKind { File, Folder, Link };
  const struct {
    const char* Name;
    TKind Kind;
    bool Swept;
  } Entries[] = {
      {"vesk.set.tmp-abc123", File, true},
      {"vesk.set.tmp-ABCxyz", File, true},
      {"vesk.set.tmp-000000", File, true},
      // The same length, one character outside the alphabet.
      {"vesk.set.tmp-ab-c12", File, false},
      {"vesk.set.tmp-ab_c12", File, false},
      {"vesk.set.tmp-abc.12", File, false},
      {"vesk.set.tmp-abc 12", File, false},
      {"vesk.set.tmp-abc*12", File, false},
      {"vesk.set.tmp-abcd\xC3\xA9", File, false},
      {"vesk.set.tmp-abc\x01" "12", File, false},
      {"vesk.set.tmp-abc\x7f" "12", File, false},
      // Other lengths, other prefixes.
      {"vesk.set.tmp-abc12", File, false},
      {"vesk.set.tmp-abc1234", File, false},
      {"vesk.set.tmp_abc123", File, false},
      {"Vesk.set.tmp-abc123", File, false},
      {"other.set.tmp-abc123", File, false},
      {"vesk.set.tmp-abc123x", File, false},
      // Not a regular file.
      {"vesk.set.tmp-dir123", Folder, false},
      {"vesk.set.tmp-lnk123", Link, false},
  };
  for (const auto& E : Entries) {
    const std::string P = Dir.Path() + "/" + E.Name;
    if (E.Kind == File) std::ofstream(P) << "left";
    if (E.Kind == Folder) std::filesystem::create_directory(P);
    if (E.Kind == Link) {
      ASSERT_EQ(::symlink(Data.c_str(), P.c_str()), 0);
    }
  }
  RemoveStaleTempFiles(Data);
  for (const auto& E : Entries) {
    struct stat St;
    EXPECT_EQ(::lstat((Dir.Path() + "/" + E.Name).c_str(), &St) != 0, E.Swept) << E.Name;
  }
  struct stat St;
  EXPECT_EQ(::stat(Data.c_str(), &St), 0);
}
