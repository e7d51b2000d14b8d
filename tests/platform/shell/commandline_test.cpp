/*
 * Checks how a command line is split into arguments, how the program name at its head gets a rule
 * of its own, that QuoteCommandArgument output survives SplitCommandArguments unchanged, and how
 * program names are classed as paths or batch files. Each table case goes from UTF-8 into String,
 * through the function under test, and back to UTF-8 for comparison.
 */
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "ProgramSearch.h"

namespace {

struct TSplitCase {
  const char* Line;
  std::vector<const char*> Args;
};

// Converts each String back to UTF-8 so results compare with plain char literals and print
// readably when a case fails.
std::vector<std::string> Utf8(const std::vector<String>& v) {
  std::vector<std::string> out;
  for (const auto& s : v) out.push_back(StringToUtf8(s));
  return out;
}

// Backslashes matter only before a quote: two backslashes and a quote give one backslash and
// toggle quoting (a\\"b c" becomes a\b c), three give one backslash and a literal quote (a\\\"b
// becomes a\"b). Inside quotes, "" gives a literal quote. &, %, ^, < and > stay plain text.
TEST(CommandLine, SplitsArgumentsByTheRuntimeRules) {
  const TSplitCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(!"heslo s mezerou")", {"!heslo s mezerou"}},
      {R"(!"x")", {"!x"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"("")", {""}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"(C:\in\*.txt C:\out\)", {R"(C:\in\*.txt)", R"(C:\out\)"}},
      {R"(a\\b)", {R"(a\\b)"}},
      {R"(a\"b)", {R"(a"b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"("a\\" b)", {R"(a\)", "b"}},
      {R"("a""b" c)", {R"(a"b)", "c"}},
      {R"("open ended)", {"open ended"}},
      {"x & touch /tmp/pwned", {"x", "&", "touch", "/tmp/pwned"}},
      {"%PATH% ^| <in >out", {"%PATH%", "^|", "<in", ">out"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected(c.Args.begin(), c.Args.end());
    EXPECT_EQ(Utf8(SplitCommandArguments(Utf8ToString(c.Line))), expected) << c.Line;
  }
}

// A name opening with a quote runs to the next quote. Otherwise it runs to the first blank,
// keeping its quotes and backslashes, so C:\dir\"x" stays whole.
TEST(CommandLine, ProgramNameHasItsOwnRule) {
  const TSplitCase cases[] = {
      {R"(RideroCmd.exe e "p" x)", {"RideroCmd.exe", "e", "p", "x"}},
      {R"("C:\Program Files\a.exe" x)", {R"(C:\Program Files\a.exe)", "x"}},
      {R"(C:\dir\"x" y)", {R"(C:\dir\"x")", "y"}},  // no backslash rule in the name
      {R"("C:\dir\\" y)", {R"(C:\dir\\)", "y"}},
      {"  prog", {"prog"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected(c.Args.begin(), c.Args.end());
    EXPECT_EQ(Utf8(SplitCommandLine(Utf8ToString(c.Line))), expected) << c.Line;
  }
}

// Each quoted argument sits between two others and must come back as the middle one of exactly
// three. Empty text, trailing backslashes and embedded quotes are the cases most likely to merge
// with or split from their neighbours.
TEST(CommandLine, QuotingRoundTrips) {
  for (const char* arg : {"", "plain", "two words", R"(end\)", R"(end\ with space\)", R"(q"uote)",
                          R"(\\"x\\)", "tab\there", R"(C:\Program Files\)"}) {
    String quoted = QuoteCommandArgument(Utf8ToString(arg));
    std::vector<String> back = SplitCommandArguments(u"first " + quoted + u" last");
    ASSERT_EQ(back.size(), 3u) << arg;
    EXPECT_EQ(StringToUtf8(back[1]), arg);
  }
}

// A backslash, slash or drive colon marks a folder part. A batch name needs a stem before .bat or
// .cmd in any case, so ".bat" and "run.bat.txt" are not batch files.
TEST(CommandLine, ProgramNamesThatArePathsOrBatchFiles) {
  struct TNameCase {
    const char16_t* Name;
    bool Path;
    bool Batch;
  };
  const TNameCase cases[] = {
      {u"RideroCmd.exe", false, false}, {u"C:\\ridero\\RideroCmd.exe", true, false},
      {u"c:tool", true, false},         {u"/usr/bin/true", true, false},
      {u"sub\\run.BAT", true, true},    {u"RUN.Cmd", false, true},
      {u"run.bat.txt", false, false},   {u".bat", false, false},
      {u"x.bat", false, true},          {u"batch", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasFolderPart(c.Name), c.Path) << StringToUtf8(c.Name);
    EXPECT_EQ(IsBatchFileName(c.Name), c.Batch) << StringToUtf8(c.Name);
  }
}

}  // namespace
