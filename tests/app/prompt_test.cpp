// Line centring and run-and-wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Prompt.h"

using namespace app;

// Rozradkuj centres every line to the widest line as passed in and joins them with CRLF, while
// Centruj pads one trimmed line with (width − length) / 2 spaces on each side, dropping any odd
// space: "abc" in width 6 gives " abc ", and "" in width 4 gives four spaces.
TEST(PromptText, CentrujAndRozradkuj) {
  struct Case {
    std::vector<String> Lines;
    String Expected;
  };
  // A single line comes back as it is, and an empty list gives an empty string.
  const std::vector<Case> Cases = {
      {{u"ab", u"abcdef"}, u"  ab  \r\nabcdef"},
      {{u"abc", u"abcdef"}, u" abc \r\nabcdef"},
      // The width counts the line as passed in; the line itself is trimmed before padding.
      {{u"  x  ", u"abc"}, u"  x  \r\n abc "},
      {{u"      ab", u"abcdef"}, u"   ab   \r\n abcdef "},
      {{u"one"}, u"one"},
      {{u"a", u"", u"abcde"}, u"  a  \r\n    \r\nabcde"},
      {{}, u""},
      {{u"abcd", u"ab"}, u"abcd\r\n ab "},
  };
  for (const Case& K : Cases) EXPECT_EQ(Rozradkuj(K.Lines), K.Expected) << StringToUtf8(K.Expected);

  struct One {
    String S;
    Integer Width;
    String Expected;
  };
  const std::vector<One> Singles = {{u"ab", 6, u"  ab  "},
                                    {u"ab", 5, u" ab "},
                                    {u" ab ", 2, u"ab"},
                                    {u"abcdef", 2, u"abcdef"},
                                    {u"", 4, u"    "}};
  // A text already as wide as the width or wider stays unpadded, so "abcdef" at width 2 is
  // unchanged.
  for (const One& K : Singles) EXPECT_EQ(Centruj(K.S, K.Width), K.Expected) << StringToUtf8(K.S);
  EXPECT_EQ(Max(3, -4), 3);
  EXPECT_EQ(Max(-3, 4), 4);
}

// The messages and the atom must already be registered before any test runs; the atom's name is
// checked by its length and two fixed slices only.
TEST(PromptUnit, RegistersItsMessagesAndAtomAtStart) {
  EXPECT_EQ(HelpMsg, RegisterWindowMessage(u"commdlg_help"));
  EXPECT_EQ(FindMsg, RegisterWindowMessage(u"commdlg_FindReplace"));
  EXPECT_NE(HelpMsg, FindMsg);
  ASSERT_NE(WndProcPtrAtom, 0);
  String Name = GlobalGetAtomName(WndProcPtrAtom);
  EXPECT_EQ(Name.substr(0, 10), u"WndProcPtr");
  EXPECT_EQ(Name.size(), 26u);
  EXPECT_EQ(Name.substr(10, 8), u"00400000");
  EXPECT_TRUE(PromptFormCaption.empty());
  EXPECT_FALSE(AnyKey);
  EXPECT_EQ(VCapB3, u"B3");
  EXPECT_EQ(*ButtonCaptions[mbB2], VCapB2);
  EXPECT_EQ(ModalResults[mbB5], 104);
  EXPECT_EQ(ModalResults[mbHelp], 0);
  EXPECT_TRUE(mbYesNoCancel.Contains(mbCancel));
  EXPECT_FALSE(mbOKCancel.Contains(mbYes));
}

class RunAndWait : public ::testing::Test {
protected:
  // Each test gets its own folder, named by process id and test name, with the registry redirected
  // into it.
  void SetUp() override {
    Dir = std::filesystem::temp_directory_path() /
          ("morvelt-prompt-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first keeps a folder left by an earlier run from feeding stale files into this
    // test.
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir / "registry");
    setenv("MORVELT_REGISTRY_DIR", (Dir / "registry").c_str(), 1);
    // No display: the batch files run without a console window.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  std::filesystem::path Dir;
};

TEST_F(RunAndWait, WaitsForASlowBatchFileToEnd) {
  std::ofstream(Dir / "in.txt") << "data";
  // Batch files run only the encryption tool's programs: a slow one stands in for it.
  std::ofstream(Dir / "RideroCmd") << "#!/bin/sh\nsleep 1\n";
  // owner_all makes the script executable, so the batch file can run it by its bare name.
  std::filesystem::permissions(Dir / "RideroCmd", std::filesystem::perms::owner_all);
  // The file is opened in binary mode so the CRLF line ends are written as they stand.
  std::ofstream Bat(Dir / "Slow.BAT", std::ios::binary);
  // The tool's programs run by their bare name from the tool's folder.
  Bat << "@echo off\r\ncd " << Dir.string() << "\r\nRideroCmd\r\ncopy "
      << (Dir / "in.txt").string() << " " << (Dir / "out.txt").string() << "\r\n";
  // Closing flushes the file before SpustACekej reads it.
  Bat.close();
  auto Start = std::chrono::steady_clock::now();
  SpustACekej(Utf8ToString((Dir / "Slow.BAT").string()), 1);
  auto Elapsed = std::chrono::steady_clock::now() - Start;
  // 900 ms leaves a margin under the one-second sleep.
  EXPECT_GE(Elapsed, std::chrono::milliseconds(900));
  // out.txt exists only if the copy ran after the slow command finished.
  EXPECT_TRUE(std::filesystem::exists(Dir / "out.txt"));
}

TEST_F(RunAndWait, WaitsForAProgramAndReportsNothingWhenItCannotStart) {
  auto Start = std::chrono::steady_clock::now();
  SpustACekej(u"sleep 1", 1);
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(900));
  // Neither a missing program nor an overlong command line raises; both return at once.
  Start = std::chrono::steady_clock::now();
  EXPECT_NO_THROW(SpustACekej(u"/no/such/program-here", 1));
  // 600 extra characters make the command line overlong.
  EXPECT_NO_THROW(SpustACekej(u"sleep 5 " + String(600, u'x'), 1));
  // One bound covers both calls, so neither may wait on its own.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(900));
}
