/*
 * Checks the String conversion to and from UTF-8: round trips, how many UTF-16 units a character
 * takes, and how malformed input becomes the replacement character. It then checks membership and
 * the operators of the Set container.
 */
#include <gtest/gtest.h>

#include "System.h"

TEST(System, Utf8RoundTripKeepsCzechAndAstralText) {
  const std::string cases[] = {"", "abc", "Šifrování neproběhlo.", "Příliš žluťoučký kůň",
                               "\xF0\x9F\x98\x80"};
  for (const auto& c : cases) EXPECT_EQ(StringToUtf8(Utf8ToString(c)), c) << c;
  EXPECT_EQ(Utf8ToString("ž").size(), 1u);
  // An astral character takes a surrogate pair, which is two String units, while ž takes one.
  EXPECT_EQ(Utf8ToString("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(System, InvalidUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(Utf8ToString("a\xFF"
                         "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToString("\xC3"), u"\uFFFD");            // truncated sequence
  EXPECT_EQ(Utf8ToString("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong form
  // A lone high surrogate has no UTF-8 form, so it is written as the replacement character.
  EXPECT_EQ(StringToUtf8(String(1, Char(0xD800))), "\xEF\xBF\xBD");
}

enum TStyle { stA, stB, stC };
TEST(System, SetOperations) {
  Set<TStyle> s{stA, stC};
  EXPECT_TRUE(s.Contains(stA));
  EXPECT_FALSE(s.Contains(stB));
  s += stB;
  s -= stA;
  EXPECT_EQ(s, (Set<TStyle>{stB, stC}));
  // On Set, <= is the subset test and * the intersection.
  EXPECT_TRUE((Set<TStyle>{stB}) <= s);
  EXPECT_TRUE((s * Set<TStyle>{stA}).Empty());
}
