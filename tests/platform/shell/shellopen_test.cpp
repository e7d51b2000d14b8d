/*
 * Checks that ShellOpen sends documents to a viewer and links to an opener. Recorder scripts stand
 * in for both, configured through environment variables or the sandbox's registry store. The
 * launched programs run without ShellOpen waiting for them, so each test polls for the record file
 * before reading it. Drive C is mapped into the sandbox so Windows paths can be checked after
 * translation.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "Registry.h"
#include "ShellConfig.h"
#include "ShellOpen.h"
#include "shell_fixture.h"

namespace {

// A viewer that records its arguments, one per line, into Record.
void WriteRecorder(const std::string& Path, const std::string& Record) {
  // Writing to a .tmp file and renaming it makes the record appear whole, so WaitForFile never
  // sees a half-written file.
  WriteScript(Path, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + Record + ".tmp'\nmv '" +
                        Record + ".tmp' '" + Record + "'\n");
}

TEST(ShellOpen, TextFilesGoToTheViewerAndLinksToTheOpener) {
  TShellSandbox box;
  // With C mapped to box/c, C:\ZInkasa\Vystup\zz 600802.txt should reach the viewer as
  // box/c/ZInkasa/Vystup/zz 600802.txt.
  box.MapDrive('C', box.Path("c"));
  WriteRecorder(box.Path("viewer"), box.Path("viewer.rec"));
  WriteRecorder(box.Path("opener"), box.Path("opener.rec"));
  ::setenv("MORVELT_VIEWER", (box.Path("viewer") + " --new-window").c_str(), 1);
  ::setenv("MORVELT_LINK_OPENER", box.Path("opener").c_str(), 1);

  // The extra word in MORVELT_VIEWER reaches the viewer as its own first argument, ahead of the
  // translated path.
  EXPECT_TRUE(ShellOpen(u"notepad.exe", u"C:\\ZInkasa\\Vystup\\zz 600802.txt"));
  ASSERT_TRUE(WaitForFile(box.Path("viewer.rec"), 10));
  EXPECT_EQ(ReadBytes(box.Path("viewer.rec")),
            "--new-window\n" + box.Path("c/ZInkasa/Vystup/zz 600802.txt") + "\n");

  // The link arrives as one unchanged argument: its spaces, & and %20 are neither split nor
  // decoded.
  EXPECT_TRUE(ShellOpen(u"", u"mailto:podpora@example.cz?subject=a b&x=%20"));
  ASSERT_TRUE(WaitForFile(box.Path("opener.rec"), 10));
  EXPECT_EQ(ReadBytes(box.Path("opener.rec")), "mailto:podpora@example.cz?subject=a b&x=%20\n");

  ::unsetenv("MORVELT_VIEWER");
  ::unsetenv("MORVELT_LINK_OPENER");
}

// The desktop's opener runs programs and desktop entries and sends attachments for a link: a
// "file:" link opens documents only, and a mail link loses its attachment fields.
TEST(ShellOpen, LinksOpenDocumentsAndMailsOnly) {
  TShellSandbox box;
  WriteRecorder(box.Path("opener"), box.Path("opener.rec"));
  testsupport::ScopedEnv opener("MORVELT_LINK_OPENER", box.Path("opener"));
  MakeDirs(box.Path("docs"));
  WriteBytes(box.Path("docs/a.txt"), "text");
  WriteBytes(box.Path("docs/run.desktop"), "[Desktop Entry]\nExec=touch /tmp/x\n");
  WriteBytes(box.Path("docs/RUN.DESKTOP"), "[Desktop Entry]\n");
  WriteScript(box.Path("docs/script.sh"), "touch /tmp/x\n");
  // The symlink has a .txt name but points at a desktop entry, and it is expected to be refused.
  ASSERT_EQ(::symlink(box.Path("docs/run.desktop").c_str(), box.Path("docs/link.txt").c_str()), 0);
  const std::string docs = "file://" + box.Path("docs/");
  struct TCase {
    std::string Link;
    bool Opened;
    std::string Passed;  // what the opener gets when it opens
  } cases[] = {
      {docs + "a.txt", true, docs + "a.txt"},
      {"file:" + box.Path("docs/a.txt"), true, "file:" + box.Path("docs/a.txt")},
      {"FILE://localhost" + box.Path("docs/a.txt") + "#top", true,
       "FILE://localhost" + box.Path("docs/a.txt") + "#top"},
      {docs, true, docs},
      {docs + "script.sh", false, ""},
      {docs + "run.desktop", false, ""},
      {docs + "RUN.DESKTOP", false, ""},
      {docs + "run%2Edesktop", false, ""},
      {docs + "link.txt", false, ""},
      {docs + "missing.txt", false, ""},
      {"file://elsewhere" + box.Path("docs/a.txt"), false, ""},
      {"mailto:podpora@example.cz?subject=x&attach=/etc/passwd&ATTACHMENT=%2Fx&%61ttach=y&body=z",
       true, "mailto:podpora@example.cz?subject=x&body=z"},
      {"mailto:podpora@example.cz?attach=/etc/passwd", true, "mailto:podpora@example.cz"},
  };
  for (const auto& c : cases) {
    ::unlink(box.Path("opener.rec").c_str());
    // The record is deleted just before this, so a leftover from the previous case cannot satisfy
    // the wait.
    EXPECT_EQ(ShellOpen(u"", Utf8ToString(c.Link)), c.Opened) << c.Link;
    // A refused link starts nothing, so there is no record to wait for.
    if (!c.Opened) continue;
    ASSERT_TRUE(WaitForFile(box.Path("opener.rec"), 10)) << c.Link;
    EXPECT_EQ(ReadBytes(box.Path("opener.rec")), c.Passed + "\n") << c.Link;
  }
}

TEST(ShellOpen, ViewerComesFromTheRegistryStore) {
  TShellSandbox box;
  WriteRecorder(box.Path("viewer"), box.Path("viewer.rec"));
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(ShellSettingsKey, true));
    // The viewer comes only from the Viewer value under ShellSettingsKey, because the sandbox
    // leaves MORVELT_VIEWER untouched.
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
  // The Viewer value now names a file that does not exist, and ShellOpen reports this as false.
  EXPECT_FALSE(ShellOpen(u"notepad.exe", Utf8ToString(box.Path("a.txt"))));
}

}  // namespace
