// Every scanner walks only inside its text: random short texts made of the characters the
// scanners react to are fed to all of them (the address sanitizer reports any stray access).
#include <gtest/gtest.h>

#include <random>

#include "DA_Parse.h"
#include "DA_Utils.h"
#include "Exceptions.h"

namespace {

TEST(DaScannerBounds, RandomTextsStayInside) {
  const String alphabet = u"'\"#0123456789;=\\[].()*?%_-/|+:! \r\nabAB";
  std::mt19937 rng(20240229);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    String s;
    for (int n = length(rng); n > 0; --n) s += alphabet[pick(rng)];
    for (Char style : {u'\'', u'"', u'#', u' '}) {
      String v;
      Integer b = 1 + round % 3, e = round % 5;
      exLitCriteria(s, v, b, e, style, round & 1, round & 2, round & 4, round & 8, round & 16);
      EXPECT_LE(e, static_cast<Integer>(s.size()) + 1);
      if (isLitCriteria(s, style, true)) {
        EXPECT_EQ(mkLitCriteria(s, style), s);
      }
      String lit = cvLitCriteria(s, style);
      EXPECT_TRUE(isLitCriteria(lit, style, false)) << StringToUtf8(lit);
    }
    getLitSafePosFromRight(u'.', s, round % 15, true);
    getStrPos(u"--", s, round % 4, true, true, true, true, true, true);
    getLitsRoundSafeStrPos(u"ab", s, 1, false, true);
    getLitSafeStrPos(u"a;", s, 1, true, true, true);
    convert_wildcards_tosql(s, u'\\');
    strip_escapechar(s, u'\\');
    LikeCompare(s, s, true, u'\\');
    String rest = s;
    GetRelOps(rest);
    MatchWildcards(s, s);
    get_DateLength(s);
    GetCharValues(s);
    String ra, ca, rn, cn;
    SplitLinkNames(s, ra, ca, rn, cn);
    CompareLinkIdentifier(s, s + u" ");  // two texts, so both are brought to normal form
    String text = s;
    try {
      SetListLinkParamValue(text, u"ab", s);
      String value;
      Integer pb = 0, pe = 0;
      bool term = false;
      bool found = ExtractListLinkParam(text, u"AB", pb, term, value, pe);
      // A written parameter reads back unless the text was itself malformed (an open literal or
      // a trailing escape swallows what follows).
      if (s.find_first_of(u"'\"#\\") == String::npos) {
        EXPECT_TRUE(found) << StringToUtf8(text);
        EXPECT_EQ(value, s);
      }
      SetListLinkParamIsSet(text, u"A", round & 1);
    } catch (const Exception&) {
      // A malformed literal in the text may be refused; what matters is that nothing strays.
    }
  }
}

}  // namespace
