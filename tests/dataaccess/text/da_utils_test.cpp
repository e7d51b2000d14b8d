// System utilities: search path, hexadecimal text, the encode string, the wildcard matcher,
// unsigned text, reallocation and component identification.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Classes.h"
#include "DA_Utils.h"
#include "DateUtils.h"
#include "Exceptions.h"

namespace {

// Each case below overwrites PATH before calling AmendSystemSearchPath, so SetUp saves the process
// PATH and TearDown writes it back for the tests that follow.
class DaSearchPathTest : public ::testing::Test {
protected:
  void SetUp() override { FOld = GetEnvVariable(u"PATH"); }
  void TearDown() override { SetEnvVariable(u"PATH", FOld); }
  String FOld;
};

// A trailing separator does not count when looking for duplicates, so '/opt/lib/' and '/opt/lib'
// both go and one '/opt/lib' is placed first. '/OPT/lib' differs in case and stays. A negative
// position puts the folder first and one past the end puts it last. Moving x to position 2 of
// 'x:a:b' gives 'a:x:b', not 'a:b:x'.
TEST_F(DaSearchPathTest, FolderMovesToThePositionAndDuplicatesGo) {
  struct Case {
    const Char* Path;
    const Char* Folder;
    Integer Position;
    const Char* Expected;
  };
  const Case cases[] = {
      {u"/usr/bin:/bin", u"/opt/client", 0, u"/opt/client:/usr/bin:/bin"},
      {u"/opt/client:/usr/bin:/bin", u"/opt/client", 0, u"/opt/client:/usr/bin:/bin"},
      {u"a:b:c:/opt/lib/:d:/opt/lib:/OPT/lib:e", u"/opt/lib/", 0,
       u"/opt/lib:a:b:c:d:/OPT/lib:e"},
      {u"x:a:b", u"x", 2, u"a:x:b"},
      {u"a:b", u"x", -3, u"x:a:b"},
      {u"a:b", u"x", 9, u"a:b:x"},
      {u"", u"x", 0, u"x"},
  };
  for (const auto& c : cases) {
    SetEnvVariable(u"PATH", c.Path);
    AmendSystemSearchPath(c.Folder, c.Position);
    // The input path goes into the failure text, so a failing case names itself.
    EXPECT_EQ(GetEnvVariable(u"PATH"), c.Expected) << StringToUtf8(c.Path);
  }
}

TEST(DaEnvironment, SetAndGet) {
  EXPECT_TRUE(SetEnvVariable(u"MORVELT_DACORE_TEST", u"hodnota č"));
  EXPECT_EQ(GetEnvVariable(u"MORVELT_DACORE_TEST"), u"hodnota č");
  // An unset variable reads back as an empty string, not as an error.
  EXPECT_EQ(GetEnvVariable(u"MORVELT_DACORE_SURELY_UNSET"), u"");
  // An empty name is refused with false rather than an exception.
  EXPECT_FALSE(SetEnvVariable(u"", u"x"));
  EXPECT_TRUE(Is_Win2Kplus());
}

TEST(DaHexText, RoundTripAndChecks) {
  // Each byte becomes two upper-case digits, so 0x0A and 0xFF give "0AFF".
  EXPECT_EQ(RawStringToHexText(RawByteString("\x0A\xFF", 2)), u"0AFF");
  EXPECT_EQ(BinaryToHexText(nullptr, 0), u"");
  EXPECT_EQ(HexTextToRawString(u"00017F80FF"), RawByteString("\x00\x01\x7F\x80\xFF", 5));

  Byte buf[2] = {0x55, 0x55};
  HexTextToBinary(u"0AF", buf, 1);  // the trailing odd digit is ignored
  EXPECT_EQ(buf[0], 0x0A);
  EXPECT_EQ(buf[1], 0x55);

  // The buffer length must fit the text, whatever is passed; no byte is written past it.
  const struct {
    const Char* Text;
    Integer BufLen;
  } bad[] = {{u"0AF", 2}, {u"0AFF", 0}, {u"0AFF", -1}, {u"0AFF", 1}, {u"0G", 1}, {u"0a", 1}};
  for (const auto& b : bad) {
    SCOPED_TRACE(StringToUtf8(b.Text));
    try {
      HexTextToBinary(b.Text, buf, b.BufLen);
      // Reaching this line means the call returned instead of throwing.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), u"Invalid text in HexTextToBinary");
    }
  }
}

TEST(DaEncodeString, FixedLayoutBothWays) {
  TDateTime v = EncodeDate(2023, 10, 25) + EncodeTime(14, 5, 9, 123);
  // The layout is year/month/day and a 24-hour time with four fraction digits; 123 ms prints as
  // ".1230".
  EXPECT_EQ(DateTimeToEncodeString(v), u"2023/10/25 14:05:09.1230");
  // The tolerance is half a millisecond, expressed in days.
  EXPECT_NEAR(EncodeStringToDateTime(u"2023/10/25 14:05:09.1230"), v, 0.5 / 86400000.0);
  // A single fraction digit reads as tenths, so ".5" is 500 ms.
  EXPECT_NEAR(EncodeStringToDateTime(u"2023/10/25 14:05:09.5"),
              EncodeDate(2023, 10, 25) + EncodeTime(14, 5, 9, 500), 0.5 / 86400000.0);
  // The reader also takes month/day/year order without seconds and maps that string to day zero.
  EXPECT_EQ(EncodeStringToDateTime(u"12/30/1899 00:00"), 0.0);
  EXPECT_EQ(DateTimeToEncodeString(0), u"1899/12/30 00:00:00.0000");
  // Before the epoch the time of day is subtracted from the (negative) date.
  EXPECT_EQ(DateTimeToEncodeString(-1.5), u"1899/12/29 12:00:00.0000");
  // -1.5 is day -1 less half a day, and it reads back exactly.
  EXPECT_DOUBLE_EQ(EncodeStringToDateTime(u"1899/12/29 12:00:00.0000"), -1.5);
  EXPECT_THROW(EncodeStringToDateTime(u"not a date"), EConvertError);
}

TEST(DaWildcards, MatcherResults) {
  struct Case {
    const Char* Pattern;
    const Char* Text;
    Integer Result;
  };
  // MATCH_RANGE means a character fails a bracket class, and '!' negates, so 'b' fails '[!a-c]'.
  // MATCH_PATTERN means empty or unclosed brackets. MATCH_END means text is left over, MATCH_ABORT
  // means the text ran out first, and MATCH_LITERAL means a plain character differs. Letters
  // compare without case, and the reversed '[z-a]' still accepts 'm'.
  const Case cases[] = {
      {u"*ab", u"aab", MATCH_VALID},  // the first "a" is too early; the match starts later
      {u"*aab", u"aaab", MATCH_VALID},  {u"a*b*c", u"aXbYbZc", MATCH_VALID},
      {u"*b?", u"abbbc", MATCH_VALID},  {u"[0-9][0-9]*", u"12abc", MATCH_VALID},
      {u"[z-a]", u"m", MATCH_VALID},    {u"[^a-c]x", u"dx", MATCH_VALID},
      {u"a?C", u"ABc", MATCH_VALID},    {u"*.TXT", u"zprava.txt", MATCH_VALID},
      {u"*", u"", MATCH_VALID},         {u"abc*", u"abc", MATCH_VALID},
      {u"[!a-c]x", u"bx", MATCH_RANGE}, {u"[]", u"a", MATCH_PATTERN},
      {u"[abc", u"a", MATCH_PATTERN},   {u"*[]", u"ab", MATCH_PATTERN},
      {u"ab", u"abc", MATCH_END},       {u"abc", u"ab", MATCH_ABORT},
      {u"?", u"", MATCH_ABORT},         {u"abc", u"abd", MATCH_LITERAL},
      {u"*ab", u"abc", MATCH_END},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Pattern) + " / " + StringToUtf8(c.Text));
    EXPECT_EQ(MatchWildcards(c.Pattern, c.Text), c.Result);
    // IsMatch is true exactly when MatchWildcards gives MATCH_VALID.
    EXPECT_EQ(IsMatch(c.Pattern, c.Text), c.Result == MATCH_VALID);
  }
}

TEST(DaWildcards, ManyStarsStayFast) {
  // Without cutting off hopeless backtracking this takes longer than any test run.
  const String text(400, u'a');
  // The text holds no 'b', so every way of spreading the eleven stars fails.
  EXPECT_FALSE(IsMatch(u"*a*a*a*a*a*a*a*a*a*a*a*b", text));
  EXPECT_TRUE(IsMatch(u"*a*a*a*a*a*a*a*a*a*a*a*", text));
  EXPECT_TRUE(IsMatch(u"*a*a*a*a*a*a*a*a*a*a*a*b", text + u"b"));
}

TEST(DaUnsignedText, Range) {
  EXPECT_EQ(StrToUInt(u"4294967295"), 4294967295u);
  EXPECT_EQ(StrToUInt(u"0"), 0u);
  EXPECT_EQ(UIntToStr(4294967295u), u"4294967295");
  // Values above 2^32-1, a minus sign, non-digits and empty text all raise "Invalid longword: "
  // followed by the input.
  for (const Char* bad : {u"4294967296", u"-1", u"abc", u""}) {
    try {
      StrToUInt(bad);
      ADD_FAILURE() << StringToUtf8(bad);
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), String(u"Invalid longword: ") + bad);
    }
  }
}

// DA_ReallocMem takes the pointer by reference together with the old and new sizes. Growing from
// null gives zeroed memory. Shrinking keeps the leading bytes. Growing again zero-fills only the
// added part, so byte 3 is still 0xAB while byte 4 is 0. A new size of 0 frees the block and nulls
// the pointer.
TEST(DaRealloc, GrowsZeroedShrinksAndFrees) {
  void* p = nullptr;
  DA_ReallocMem(p, 0, 16);
  ASSERT_NE(p, nullptr);
  const Byte zeros[16] = {};
  EXPECT_EQ(std::memcmp(p, zeros, 16), 0);
  std::memset(p, 0xAB, 16);
  DA_ReallocMem(p, 16, 4);
  EXPECT_EQ(static_cast<Byte*>(p)[3], 0xAB);
  DA_ReallocMem(p, 4, 8);
  EXPECT_EQ(static_cast<Byte*>(p)[3], 0xAB);
  EXPECT_EQ(static_cast<Byte*>(p)[4], 0);
  DA_ReallocMem(p, 8, 0);
  EXPECT_EQ(p, nullptr);
}

TEST(DaComponentNames, OwnerChainAndClass) {
  TComponent app(nullptr);
  auto* dm = new TComponent(&app);
  dm->SetName(u"DM");
  auto* db = new TComponent(dm);
  db->SetName(u"DB");
  // Names run along the owner chain joined by dots. The unnamed root shows as its class in
  // parentheses, and passing true appends ": " and the class.
  EXPECT_EQ(GetFullIdentName(db, false), u"(TComponent).DM.DB");
  EXPECT_EQ(GetFullIdentName(db, true), u"(TComponent).DM.DB: TComponent");
  EXPECT_EQ(GetFullIdentName(&app, false), u"(TComponent)");
  EXPECT_EQ(GetFullIdentName(nullptr, true), u"");
}

TEST(DaGlobalRegistry, OneObjectForTheProcess) {
  ::setenv("MORVELT_REGISTRY_DIR", ::testing::TempDir().c_str(), 1);
  TRegistry* r = GetGlobalRegistry();
  EXPECT_NE(r, nullptr);
  EXPECT_EQ(GetGlobalRegistry(), r);
}

}  // namespace
