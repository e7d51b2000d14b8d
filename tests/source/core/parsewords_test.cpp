// SoundEx and metaphone keys, and the search words of free text.
#include <gtest/gtest.h>

#include <algorithm>

#include "DA_ParseWords.h"
#include "SysUtils.h"

namespace {

using testsupport::U8;

Integer Key(char First, std::initializer_list<Integer> Codes) {
  Integer k = static_cast<Integer>(First) << 24, pos = 21;
  for (Integer c : Codes) {
    k |= c << pos;
    pos -= 3;
  }
  return k;
}

std::vector<std::string> Words(TDA_ParseWordList& P, const String& Text) {
  TStringList list;
  list.Add(u"stale");
  P.Execute(Text, &list);
  std::vector<std::string> r;
  for (Integer i = 0; i < list.Count(); ++i) r.push_back(U8(list.Strings(i)));
  return r;
}

bool Has(const std::vector<std::string>& V, const std::string& W) {
  return std::find(V.begin(), V.end(), W) != V.end();
}

}  // namespace

TEST(SoundEx, Keys) {
  EXPECT_EQ(TC_SoundEx(""), 0);
  EXPECT_EQ(TC_SoundEx("ROBERT"), TC_SoundEx("RUPERT"));
  EXPECT_EQ(TC_SoundEx("ROBERT"), Key('R', {1, 0, 6, 3}));
  EXPECT_EQ(TC_SoundEx("lee"), Key('L', {}));
  // The first letter's own code does not count as the previous one.
  EXPECT_EQ(TC_SoundEx("PFISTER"), Key('P', {1, 0, 2, 3, 0, 6}));
  // At most eight codes.
  EXPECT_EQ(TC_SoundEx("ABABABABABABABAB"), Key('A', {1, 0, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(TC_SoundExMax("A"), Key('A', {7, 7, 7, 7, 7, 7, 7, 7}));
  EXPECT_EQ(TC_SoundExMax("ROB"), Key('R', {1, 7, 7, 7, 7, 7, 7, 7}));
  EXPECT_EQ(TC_SoundExMax("ABABABABABABABAB"), TC_SoundEx("ABABABABABABABAB"));
  EXPECT_EQ(TC_SoundExMax(""), 0);
  EXPECT_EQ(SoundExTable['v'], 1);
  EXPECT_EQ(SoundExTable['Z'], 2);
  EXPECT_EQ(SoundExTable['H'], 0);
  EXPECT_EQ(SoundExTable[0xC8], 0);
}

TEST(Metaphone, Keys) {
  struct Case {
    String Text;
    Integer Max;
    String Key;
  };
  const Case cases[] = {
      {u"KNIGHT", 4, u"NT"},      {u"THOMAS", 4, u"0M"},     {u"", 4, u""},
      {u"SMITH", 0, u""},         {u"SMITH", 4, u"SM0"},     {u"Schmidt", 6, u"SXMTT"},
      {u"XAVIER", 6, u"SFR"},     {u"WHITE", 4, u"WT"},      {u"AEROSMITH", 4, u"ERSM"},
      {u"PHILIP", 6, u"FLP"},     {u"NATION", 6, u"NXTN"},   {u"ACIA", 4, u"AX"},
      {u"DODGE", 4, u"TJ"},       {u"LAMB", 4, u"LM"},       {u"QUICK", 4, u"KK"},
      {u"ABCDEFGHIJ", 3, u"ABK"}, {u"AXE", 2, u"AKS"},       {u"12 !", 4, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.Text));
    EXPECT_EQ(metaph(c.Text, c.Max), c.Key);
  }
}

TEST(SearchWords, NumbersSymbolsAndAbbreviations) {
  TDA_ParseWordList p;
  p.SetMaxWordLen(20);
  p.SetNumber_Second(u"SECOND");
  auto w = Words(p, u"21 & Main");
  for (const char* expected : {"21", "TWENTY-ONE", "MAIN", "AND", "&.", "21ANDMAIN", "21.MAIN", "21MAIN"})
    EXPECT_TRUE(Has(w, expected)) << expected;
  EXPECT_FALSE(Has(w, "stale"));

  w = Words(p, u"1000000");
  EXPECT_TRUE(Has(w, "ONE"));
  EXPECT_TRUE(Has(w, "MILLION"));
  EXPECT_FALSE(Has(w, "THOUSAND"));
  w = Words(p, u"3,415 0");
  for (const char* expected : {"THREE", "FOUR", "HUNDRED", "FIFTEEN", "ZERO"})
    EXPECT_TRUE(Has(w, expected)) << expected;
  w = Words(p, u"2nd street 4th");
  EXPECT_TRUE(Has(w, "SECOND"));
  EXPECT_TRUE(Has(w, "STREET"));
  EXPECT_EQ(std::count(w.begin(), w.end(), std::string()), 0);  // 4th has no ordinal word set

  w = Words(p, u"I B M corp");
  EXPECT_TRUE(Has(w, "I.B.M"));
  EXPECT_TRUE(Has(w, "CORP"));
  EXPECT_TRUE(Has(w, "I."));

  w = Words(p, u"O'Brien's 50% #7 a@b.cz");
  for (const char* expected : {"O'BRIEN'S", "OBRIENS", "BRIEN", "50%", "50PERCENT", "PERCENT",
                               "FIFTY", "#7", "NO.7", "NO", "POUND", "SEVEN", "A@B.CZ", "AATB.CZ", "AT"})
    EXPECT_TRUE(Has(w, expected)) << expected;
  EXPECT_FALSE(Has(w, "S"));  // a lone S after an apostrophe is not a word

  // Each word once; punctuation alone is no word.
  w = Words(p, u"main MAIN, - ; \"main\"");
  EXPECT_EQ(std::count(w.begin(), w.end(), std::string("MAIN")), 1);
  EXPECT_EQ(w.size(), 1u);

  // Long words with special characters are left out, their parts are not.
  p.SetMaxWordLen(8);
  w = Words(p, u"ABCDE-FGHIJ AB-CD");
  EXPECT_FALSE(Has(w, "ABCDE-FG"));
  EXPECT_TRUE(Has(w, "ABCDE"));
  EXPECT_TRUE(Has(w, "FGHIJ"));
  EXPECT_TRUE(Has(w, "AB-CD"));
  EXPECT_TRUE(Has(w, "AND"));

  // Nothing happens without a list.
  p.Execute(u"x", nullptr);
  EXPECT_EQ(p.WordList(), nullptr);
}

TEST(SearchWords, DefaultListAndSpecialCharacters) {
  TDA_ParseWordList* d = DefaultParseWordList();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d, DefaultParseWordList());
  EXPECT_EQ(U8(d->Number_Ninteen()), "NINETEEN");
  EXPECT_EQ(U8(d->Number_Ninty()), "NINTY");
  EXPECT_EQ(U8(d->Number_First()), "");
  EXPECT_EQ(d->MaxWordLen(), 0);
  EXPECT_EQ(d->SymbolWordList()->Count(), 8);
  EXPECT_EQ(U8(d->SymbolWordList()->Values(u":EQ:")), "EQUALS");
  EXPECT_EQ(U8(d->SpecialCharIndex(u"a-b&c-d\u201Ce$ ")), "-&\u201C");
}

TEST(SearchWords, LongWordsAreIndexedWholeNotBrokenIntoParts) {
  TDA_ParseWordList p;
  // A thousand single letters make one abbreviation of 2,000 characters; breaking it into
  // every run between its full stops would never end (and overflowed the stack).
  String run;
  for (int i = 0; i < 1000; ++i) run += i % 2 ? u"B " : u"A ";
  auto w = Words(p, run + u"END");
  String abbrev;
  for (int i = 0; i < 1000; ++i) abbrev += i % 2 ? u"B." : u"A.";
  abbrev.pop_back();
  for (const std::string& expected : {std::string("A."), std::string("B."), std::string("END"), U8(abbrev)})
    EXPECT_TRUE(Has(w, expected)) << expected.substr(0, 20);
  EXPECT_FALSE(Has(w, "A.B"));
  EXPECT_LT(w.size(), 10u);

  // The same for a long hyphenated word; a short one is still broken into its parts.
  String hyphens;
  for (int i = 0; i < 100; ++i) hyphens += u"AB-";
  hyphens += u"CD";
  w = Words(p, hyphens + u" EF-GH");
  for (const std::string& expected : {U8(hyphens), std::string("AND"), std::string("EF-GH"),
                                      std::string("EF"), std::string("GH"), std::string("EFGH")})
    EXPECT_TRUE(Has(w, expected)) << expected.substr(0, 20);
  EXPECT_FALSE(Has(w, "AB-AB"));
  EXPECT_LT(w.size(), 12u);
}
