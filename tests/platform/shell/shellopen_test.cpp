#include <gtest/gtest.h>

#include "Registry.h"
#include "ShellConfig.h"
#include "ShellOpen.h"
#include "shell_fixture.h"

namespace {

// A viewer that records its arguments, one per line, into Record.
void WriteRecorder(const std::string& Path, const std::string& Record) {
  WriteScript(Path, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + Record + ".tmp'\nmv '" +
                        Record + ".tmp' '" + Record + "'\n");
}

TEST(ShellOpen, TextFilesGoToTheViewerAndLinksToTheOpener) {
  TShellSandbox box;
  box.MapDrive('C', box.Path("c"));
  WriteRecorder(box.Path("viewer"), box.Path("viewer.rec"));
  WriteRecorder(box.Path("opener"), box.Path("opener.rec"));
  ::setenv("MORVELT_VIEWER", (box.Path("viewer") + " --new-window").c_str(), 1);
  ::setenv("MORVELT_LINK_OPENER", box.Path("opener").c_str(), 1);

  EXPECT_TRUE(ShellOpen(u"notepad.exe", u"C:\\ZInkasa\\Vystup\\zz 600802.txt"));
  ASSERT_TRUE(WaitForFile(box.Path("viewer.rec"), 10));
  EXPECT_EQ(ReadBytes(box.Path("viewer.rec")),
            "--new-window\n" + box.Path("c/ZInkasa/Vystup/zz 600802.txt") + "\n");

  EXPECT_TRUE(ShellOpen(u"", u"mailto:podpora@example.cz?subject=a b&x=%20"));
  ASSERT_TRUE(WaitForFile(box.Path("opener.rec"), 10));
  EXPECT_EQ(ReadBytes(box.Path("opener.rec")), "mailto:podpora@example.cz?subject=a b&x=%20\n");

  ::unsetenv("MORVELT_VIEWER");
  ::unsetenv("MORVELT_LINK_OPENER");
}

TEST(ShellOpen, ViewerComesFromTheRegistryStore) {
  TShellSandbox box;
  WriteRecorder(box.Path("viewer"), box.Path("viewer.rec"));
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(ShellSettingsKey, true));
    reg.WriteString(u"Viewer", Utf8ToString(box.Path("viewer")));
  }
  EXPECT_TRUE(ShellOpen(u"notepad.exe", Utf8ToString(box.Path("a.txt"))));
  ASSERT_TRUE(WaitForFile(box.Path("viewer.rec"), 10));
  EXPECT_EQ(ReadBytes(box.Path("viewer.rec")), box.Path("a.txt") + "\n");

  // A viewer that is not there starts nothing.
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(ShellSettingsKey, true));
    reg.WriteString(u"Viewer", Utf8ToString(box.Path("no-viewer")));
  }
  EXPECT_FALSE(ShellOpen(u"notepad.exe", Utf8ToString(box.Path("a.txt"))));
}

}  // namespace
