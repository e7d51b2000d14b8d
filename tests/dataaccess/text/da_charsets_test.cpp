// Character-set table, the conversions for a character set and character case.
#include <gtest/gtest.h>

#include "CodePages.h"
#include "DA_Utils.h"

namespace {

RawByteString Bytes(std::initializer_list<int> b) {
  RawByteString r;
  for (int x : b) r.push_back(static_cast<char>(x));
  return r;
}

class DaCharSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    FOldPage = SystemAnsiCodePage();
    SetSystemAnsiCodePage(1250);
  }
  void TearDown() override { SetSystemAnsiCodePage(FOldPage); }
  Cardinal FOldPage = 1250;
};

TEST_F(DaCharSetTest, NamesIdsCodePagesAndWidths) {
  struct Case {
    const Char* Name;
    Byte ID;
    Integer CodePage;
    Integer Bytes;
  };
  const Case cases[] = {
      {u"", 0, 1250, 1},
      {u"NONE", 0, 1250, 1},
      {u"octets", 1, 1250, 1},
      {u"ASCII", 2, 20127, 1},
      {u"UNICODE_FSS", 3, 65001, 3},
      {u"utf8", 4, 65001, 4},
      {u"SJIS_0208", 5, 932, 2},
      {u"EUCJ_0208", 6, 20932, 2},
      {u"DOS852", 45, 852, 1},
      {u"win1250", 51, 1250, 1},
      {u"WIN1251", 52, 1251, 1},
      {u"BIG_5", 56, 950, 2},
      {u"GB_2312", 57, 936, 2},
      {u"WIN1256", 59, 1256, 1},
      {u"GBK", 67, 936, 2},
      // Rows as the server's own catalogue has them: the ISO and KOI8 sets are single-byte
      // sets with pages of their own, CYRL has none, GB18030 takes up to 4 bytes.
      {u"ISO8859_2", 22, 28592, 1},
      {u"ISO8859_9", 39, 28599, 1},
      {u"CYRL", 50, 1250, 1},
      {u"KOI8R", 63, 20866, 1},
      {u"KOI8U", 64, 21866, 1},
      {u"GB18030", 69, 54936, 4},
      {u"LATIN2", 255, 1250, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.Name));
    EXPECT_EQ(GetCharIDFromCharSet(c.Name), c.ID);
    if (c.ID != 255) {
      EXPECT_EQ(GetCodepageFromCharID(c.ID), c.CodePage);
      EXPECT_EQ(GetBytesPerChar(c.ID), c.Bytes);
    }
  }
}

TEST_F(DaCharSetTest, EverySingleByteSetConvertsThroughItsOwnPage) {
  struct Case {
    Word ID;
    String Text;
    RawByteString Encoded;
  };
  const Case cases[] = {
      {51, u"č", Bytes({0xE8})},         // WIN1250
      {52, u"Ж", Bytes({0xC6})},         // WIN1251
      {53, u"é", Bytes({0xE9})},         // WIN1252
      {59, u"ب", Bytes({0xC8})},         // WIN1256
      {45, u"č", Bytes({0x9F})},         // DOS852
      {21, u"é", Bytes({0xE9})},         // ISO8859_1
      {4, u"č", Bytes({0xC4, 0x8D})},    // UTF8
      {3, u"č", Bytes({0xC4, 0x8D})},    // UNICODE_FSS
      {6, u"日", Bytes({0xC6, 0xFC})},   // EUCJ_0208 is EUC-JP
      {57, u"中", Bytes({0xD6, 0xD0})},  // GB_2312 is EUC-CN
      {22, u"š", Bytes({0xB9})},         // ISO8859_2
      {63, u"Ж", Bytes({0xF6})},         // KOI8R
      {56, u"中", Bytes({0xA4, 0xA4})},  // BIG_5
  };
  // The system page is deliberately another one: a set must not depend on it.
  SetSystemAnsiCodePage(1252);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ID);
    EXPECT_EQ(zozEncodeA(c.ID, c.Text), c.Encoded);
    EXPECT_EQ(zozDecodeA(c.ID, c.Encoded), c.Text);
    EXPECT_EQ(zozEncodeW(c.ID, c.Text), c.Encoded);
    EXPECT_EQ(zozDecodeW(c.ID, c.Encoded), c.Text);
  }
  // NONE and sets without a page of their own follow the system page.
  EXPECT_EQ(zozEncodeA(0, u"é"), Bytes({0xE9}));
  SetSystemAnsiCodePage(1250);
  EXPECT_EQ(zozEncodeA(0, u"č"), Bytes({0xE8}));
  EXPECT_EQ(zozEncodeA(56, u"AB"), "AB");
  EXPECT_EQ(zozEncodeA(u"č", u"win1250"), Bytes({0xE8}));
  EXPECT_EQ(zozDecodeA(Bytes({0xE8}), u"WIN1250"), u"č");
}

TEST_F(DaCharSetTest, OctetsKeepTheUtf16CodeUnits) {
  EXPECT_EQ(zozEncodeA(1, u"AB"), Bytes({0x41, 0x00, 0x42, 0x00}));
  EXPECT_EQ(zozEncodeW(1, u"č"), Bytes({0x0D, 0x01}));
  // An odd byte count leaves the high byte of the last character 0.
  EXPECT_EQ(zozDecodeA(1, Bytes({0x41, 0x00, 0x42})), String(u"A\u0042"));
  EXPECT_EQ(zozDecodeW(1, Bytes({0x0D, 0x01})), u"č");
  EXPECT_EQ(zozDecodeA(1, RawByteString()), u"");
}

TEST(DaConvCharCase, Modes) {
  struct Case {
    Char Prev;
    Char C;
    TDA_CharCase Mode;
    Char Expected;
  };
  const Case cases[] = {
      {0, u'a', ccNormal, u'a'},
      {u'x', u'ř', ccUpperCase, u'Ř'},
      {u'x', u'Ř', ccLowerCase, u'ř'},
      {0, u'a', ccProperCase, u'A'},
      {u'\'', u'a', ccProperCase, u'A'},
      {u' ', u'č', ccProperCase, u'Č'},
      {u'-', u'b', ccProperCase, u'B'},
      {u'x', u'b', ccProperCase, u'b'},
      {u'x', u'B', ccProperCase, u'B'},
      {0, u'ž', ccFirstUpperCase, u'Ž'},
      {u' ', u'b', ccFirstUpperCase, u'b'},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvCharCase(c.Prev, c.C, c.Mode), c.Expected) << int(c.C);
}

}  // namespace
