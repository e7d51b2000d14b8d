// String values in assertion messages read as UTF-8 text.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <vector>

#include "System.h"

TEST(StringPrinting, AssertionMessagesShowUtf8) {
  // PrintToString uses the String printer, so the text comes out as UTF-8 inside u"..." with
  // quote, backslash and newline escaped.
  EXPECT_EQ(::testing::PrintToString(String(u"Příliš \"x\"\\\n")), "u\"Příliš \\\"x\\\"\\\\\\n\"");
  EXPECT_EQ(::testing::PrintToString(std::vector<String>{u"a", u"č"}), "{ u\"a\", u\"č\" }");
  EXPECT_EQ(testsupport::U8(String(u"\U0001F600") + u'\xD800'), "\xF0\x9F\x98\x80\xEF\xBF\xBD");
  static const String Got = u"ž";
  // EXPECT_NONFATAL_FAILURE cannot use local non-static variables, so Got is static; the message
  // must show it as UTF-8.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Got, u"z"), "u\"ž\"");
}
