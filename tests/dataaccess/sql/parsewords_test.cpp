// SoundEx and metaphone keys, and the search words of free text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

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
      {u"KNIGHT", 4, u"NT"},      {u"THOMAS", 4, u"0M"},   {u"", 4, u""},
      {u"SMITH", 0, u""},         {u"SMITH", 4, u"SM0"},   {u"Schmidt", 6, u"SXMTT"},
      {u"XAVIER", 6, u"SFR"},     {u"WHITE", 4, u"WT"},    {u"AEROSMITH", 4, u"ERSM"},
      {u"PHILIP", 6, u"FLP"},     {u"NATION", 6, u"NXTN"}, {u"ACIA", 4, u"AX"},
      {u"DODGE", 4, u"TJ"},       {u"LAMB", 4, u"LM"},     {u"QUICK", 4, u"KK"},
      {u"ABCDEFGHIJ", 3, u"ABK"}, {u"AXE", 2, u"AKS"},     {u"12 !", 4, u""},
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
  for (const char* expected :
       {"21", "TWENTY-ONE", "MAIN", "AND", "&.", "21ANDMAIN", "21.MAIN", "21MAIN"})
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
  for (const char* expected :
       {"O'BRIEN'S", "OBRIENS", "BRIEN", "50%", "50PERCENT", "PERCENT", "FIFTY", "#7", "NO.7", "NO",
        "POUND", "SEVEN", "A@B.CZ", "AATB.CZ", "AT"})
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

  // A lone negation sign is no word; a word that begins with one is indexed by its part.
  w = Words(p, u"AB \u00AC \u00ACCD");
  EXPECT_TRUE(Has(w, "AB"));
  EXPECT_TRUE(Has(w, "CD"));
  EXPECT_FALSE(Has(w, "\u00AC"));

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
  for (const std::string& expected :
       {std::string("A."), std::string("B."), std::string("END"), U8(abbrev)})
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

// Free text full of words that are mostly special characters (dotted runs, hyphenated codes,
// ampersands): the case whose word generation grew with a high power of the word's length.
static String HostileText(std::size_t Bytes) {
  static const Char* const words[] = {
      u"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.a.b.c.d",
      u"x-1-y-2-z-3-w-4-v-5-u-6-t-7-s-8-r-9-q-0-p-1-o-2-n-3",
      u"a&b&c.d-e&f.g-h&i.j-k&l.m-n&o.p-q&r.s-t&u.v-w",
      u"o'n.e'i.l'l-s#m%i@t=h+j.o'n.e's-n#o@w%y=x+z"};
  String s;
  std::size_t k = 0;
  while (s.size() < Bytes) {
    s += words[k % 4];
    // Letters that make every word of the text a new one (a repeated word costs nothing).
    for (std::size_t n = k++; n > 0; n /= 26) s += Char(u'a' + n % 26);
    s += u' ';
  }
  return s;
}

// Counts the words handed to SysAddWord: the parts of a word come back through it, so the count
// is the work the list does for a text.
class TCountingWordList : public TDA_ParseWordList {
public:
  Integer Calls = 0;
  void SysAddWord(const String& AWord) override {
    ++Calls;
    TDA_ParseWordList::SysAddWord(AWord);
  }
};

TEST(SearchWords, WordGenerationStaysLinearInTheText) {
  // 16 KB of such text took seconds (minutes for a little more): each word's parts and their
  // parts were generated again and again. Now every word costs a bounded number of words, so
  // the work follows the length of the text.
  TCountingWordList p;
  p.SetMaxWordLen(40);
  TStringList list;
  const String text = HostileText(16 * 1024);
  const auto t0 = std::chrono::steady_clock::now();
  p.Execute(text, &list);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const Integer inputWords = static_cast<Integer>(std::count(text.begin(), text.end(), u' '));
  EXPECT_LE(p.Calls, 100 * inputWords) << inputWords;
  // The same per word for a text four times as long.
  TCountingWordList q;
  q.Execute(HostileText(64 * 1024), &list);
  EXPECT_LE(q.Calls, 5 * p.Calls) << p.Calls;
  // Generous: milliseconds here, seconds only on a sanitizer build of a busy machine.
  EXPECT_LT(seconds, 30.0);
  EXPECT_GT(list.Count(), 0);
  // A word with a few special characters is still broken into its parts.
  auto w = Words(p, u"O'NEIL-SMITH & SONS");
  for (const char* expected :
       {"O'NEIL-SMITH", "NEIL-SMITH", "O'NEIL", "NEIL", "SMITH", "SONS", "AND"})
    EXPECT_TRUE(Has(w, expected)) << expected;
}
