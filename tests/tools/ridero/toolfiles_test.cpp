// The tool's sweep of stale temporaries: only names of the temporaries' exact form, owner-only
// and unlocked, are removed; a name of the same length outside their alphabet stays.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "TestSandbox.h"
#include "ToolFiles.h"

namespace {

void MakeFile(const std::string& Path, mode_t Mode) {
  std::ofstream(Path) << "x";
  ::chmod(Path.c_str(), Mode);
}

}  // namespace

TEST(ToolFiles, OnlyTemporaryNamesAreSwept) {
  const struct {
    const char* Name;
    bool Temporary;
  } Names[] = {
      {".ridero-abc123", true},   {".ridero-ABCxyz", true},  {".ridero-ab-c_d", false},
      {".ridero-abc.12", false},  {".ridero-abc 12", false}, {".ridero-abcd\xC3\xA9", false},
      {".ridero-abc12", false},   {".ridero-abc1234", false}, {"xridero-abc123", false},
      {"ZM600802.enc", false},
  };
  for (const auto& N : Names) EXPECT_EQ(ToolFiles::IsTemporaryName(N.Name), N.Temporary) << N.Name;

  testsupport::TempDir Dir("morvelt-toolfiles");
  for (const auto& N : Names) MakeFile(Dir.Path() + "/" + N.Name, 0600);
  MakeFile(Dir.Path() + "/.ridero-opened", 0644);  // readable by others: not the tool's own
  ToolFiles::RemoveStaleTemporaries(Dir.Path());
  for (const auto& N : Names)
    EXPECT_EQ(std::filesystem::exists(Dir.Path() + "/" + N.Name), !N.Temporary) << N.Name;
  EXPECT_TRUE(std::filesystem::exists(Dir.Path() + "/.ridero-opened"));
}
