#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <thread>
#include <vector>

#include "CodePages.h"
#include "Exceptions.h"

namespace {

std::string Hex(const RawByteString& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : b) {
    if (!r.empty()) r += ' ';
    r += digits[c >> 4];
    r += digits[c & 15];
  }
  return r;
}

// Restores the process-wide ANSI page whatever a test does to it.
class AnsiPageGuard {
public:
  AnsiPageGuard() : FSaved(SystemAnsiCodePage()) {}
  ~AnsiPageGuard() { SetSystemAnsiCodePage(FSaved); }

private:
  Cardinal FSaved;
};

}  // namespace

// Every page of the table must be known to this system's iconv, both ways.
TEST(CodePages, EveryTablePageOpensInIconv) {
  std::vector<Cardinal> pages = SupportedCodePages();
  for (Cardinal must : {20127u, 65001u, 932u,   936u,   20936u, 949u,   950u,   437u,   850u,
                        852u,   857u,   860u,   861u,   863u,   865u,   866u,   28591u, 28599u,
                        1250u,  1258u,  51932u, 20932u, 52936u, 54936u, 20866u, 21866u, 874u})
    EXPECT_TRUE(IsCodePageSupported(must)) << must;
  for (Cardinal cp : pages) {
    const char* name = CodePageIconvName(cp);
    ASSERT_NE(name, nullptr) << cp;
    for (auto [to, from] : {std::pair{"UTF-16LE", name}, std::pair{name, "UTF-16LE"}}) {
      iconv_t cd = iconv_open(to, from);
      EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << cp << " " << name;
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    // And the conversion itself opens and runs.
    EXPECT_EQ(CodePageToString(StringToCodePage(u"Abc 1", cp), cp), u"Abc 1") << cp;
  }
}

TEST(CodePages, Cp1250CzechSentenceRoundTrip) {
  const String text = u"Šifrování neproběhlo. Příliš žluťoučký kůň";
  RawByteString bytes = StringToCodePage(text, 1250);
  EXPECT_EQ(Hex(bytes),
            "8A 69 66 72 6F 76 E1 6E ED 20 6E 65 70 72 6F 62 EC 68 6C 6F 2E 20 50 F8 ED 6C 69 "
            "9A 20 9E 6C 75 9D 6F 75 E8 6B FD 20 6B F9 F2");
  EXPECT_EQ(CodePageToString(bytes, 1250), text);
}

// Every byte of 1250 reads as one character and writes back as the same byte. The bytes the
// page leaves undefined read as the C1 control of the same number.
TEST(CodePages, Cp1250EveryByteRoundTrips) {
  RawByteString all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  String text = CodePageToString(all, 1250);
  ASSERT_EQ(text.size(), 256u);
  EXPECT_EQ(StringToCodePage(text, 1250), all);
  struct {
    unsigned char Byte;
    Char Expected;
  } cases[] = {{0x80, u'€'},   {0x81, 0x0081}, {0x83, 0x0083}, {0x88, 0x0088}, {0x8A, u'Š'},
               {0x90, 0x0090}, {0x98, 0x0098}, {0x9E, u'ž'},   {0xA0, 0x00A0}, {0xF8, u'ř'},
               {0xFF, u'˙'},   {0x00, 0x0000}, {0x7F, 0x007F}};
  for (auto c : cases) EXPECT_EQ(text[c.Byte], c.Expected) << std::hex << int(c.Byte);
  for (Char c : text) EXPECT_NE(c, 0xFFFD);
}

TEST(CodePages, KnownEncodingsAcrossPages) {
  struct Case {
    Cardinal CodePage;
    String Text;
    std::string Bytes;
  };
  const Case cases[] = {
      {852, u"čř", "9F FD"},
      {437, u"é", "82"},
      {850, u"Ø", "9D"},
      {866, u"Жж", "86 A6"},
      {28592, u"ř", "F8"},
      {28591, u"ÿ", "FF"},
      {1251, u"Я", "DF"},
      {1252, u"€", "80"},
      {20127, u"A~", "41 7E"},
      {65001, u"ř€", "C5 99 E2 82 AC"},
      {1200, u"AB", "41 00 42 00"},
      {1201, u"AB", "00 41 00 42"},
      {932, u"日本", "93 FA 96 7B"},
      {936, u"中文", "D6 D0 CE C4"},
      {20936, u"中文", "D6 D0 CE C4"},
      {949, u"한", "C7 D1"},
      {950, u"中", "A4 A4"},
      {51932, u"日", "C6 FC"},
      {54936, u"中", "D6 D0"},
      {52936, u"a中文~b", "61 7E 7B 56 50 4E 44 7E 7D 7E 7E 62"},  // a~{VPND~}~~b
      {20866, u"Ж", "F6"},
  };
  for (const Case& c : cases) {
    RawByteString bytes = StringToCodePage(c.Text, c.CodePage);
    EXPECT_EQ(Hex(bytes), c.Bytes) << c.CodePage;
    EXPECT_EQ(CodePageToString(bytes, c.CodePage), c.Text) << c.CodePage;
  }
}

// Pages whose low half is not plain ASCII must not take the ASCII short path.
TEST(CodePages, AsciiBytesThatAreNotAscii) {
  EXPECT_EQ(CodePageToString("5%", 864), u"5\u066A");
  EXPECT_EQ(CodePageToString("\\", 1361), u"\u20A9");
  EXPECT_EQ(CodePageToString("\\", 932), u"\\");
}

TEST(CodePages, ReplacementBothWays) {
  struct Case {
    Cardinal CodePage;
    String Text;
    std::string Bytes;
  };
  // To bytes: one "?" per character the page cannot hold (a surrogate pair is one character).
  const Case toBytes[] = {
      {1250, u"a日€", "61 3F 80"},
      {1252, u"ř", "3F"},
      {1250, u"x\U0001F600y", "78 3F 79"},
      {1250, String(1, Char(0xD800)) + u"z", "3F 7A"},
      {932, u"řA", "3F 41"},
      {20127, u"é", "3F"},
      {52936, u"中ř", "7E 7B 56 50 7E 7D 3F"},
  };
  for (const Case& c : toBytes)
    EXPECT_EQ(Hex(StringToCodePage(c.Text, c.CodePage)), c.Bytes) << c.CodePage;
  // To text: undefined bytes and broken sequences read as U+FFFD.
  struct Back {
    Cardinal CodePage;
    RawByteString Bytes;
    String Text;
  };
  const Back toText[] = {
      {20127, "a\xE9", u"a\uFFFD"},
      {932, "A\x93", u"A\uFFFD"},  // a lead byte at the end
      {936,
       "\xD6\xD0\xFF"
       "b",
       u"中\uFFFDb"},
      {65001, "\xC5", u"\uFFFD"},
      {1200, RawByteString("A\0B", 3), u"A\uFFFD"},
      {1253, "\xAA", u"\uFFFD"},  // undefined above 0x9F: no C1 stand-in
  };
  for (const Back& c : toText)
    EXPECT_EQ(CodePageToString(c.Bytes, c.CodePage), c.Text) << c.CodePage;
}

TEST(CodePages, SystemAnsiCodePageSetting) {
  AnsiPageGuard guard;
  EXPECT_EQ(SystemAnsiCodePage(), 1250u);
  EXPECT_EQ(Hex(StringToAnsi(u"ř")), "F8");
  EXPECT_EQ(AnsiToString("\x8A"), u"Š");
  EXPECT_EQ(CodePageToString("\x8A", CP_ACP), u"Š");
  SetSystemAnsiCodePage(1252);
  EXPECT_EQ(AnsiToString("\x8A"), u"Š");  // 1252 has Š at 0x8A too
  EXPECT_EQ(Hex(StringToAnsi(u"ř")), "3F");
  EXPECT_EQ(AnsiToString("\x9A"), u"š");
  SetSystemAnsiCodePage(852);
  EXPECT_EQ(Hex(StringToCodePage(u"č", CP_ACP)), "9F");
  EXPECT_THROW(SetSystemAnsiCodePage(12345), EConvertError);
  EXPECT_THROW(SetSystemAnsiCodePage(CP_ACP), EConvertError);
  EXPECT_EQ(SystemAnsiCodePage(), 852u);
}

TEST(CodePages, UnsupportedPageRaises) {
  EXPECT_FALSE(IsCodePageSupported(12345));
  EXPECT_EQ(CodePageIconvName(12345), nullptr);
  EXPECT_THROW(CodePageToString("a", 12345), EConvertError);
  EXPECT_THROW(StringToCodePage(u"a", 12345), EConvertError);
}

// Descriptors are per thread and tables are built once: many threads converting at once agree.
TEST(CodePages, ConcurrentConversionsAgree) {
  const String text = u"Příliš žluťoučký kůň 日本語 中文";
  const Cardinal pages[] = {1250, 932, 936, 65001, 52936, 852};
  std::vector<RawByteString> expected;
  for (Cardinal cp : pages) expected.push_back(StringToCodePage(text, cp));
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        std::size_t i = (t + round) % std::size(pages);
        RawByteString b = StringToCodePage(text, pages[i]);
        if (b != expected[i]) ++failures[t];
        if (CodePageToString(b, pages[i]) != CodePageToString(expected[i], pages[i])) ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}
