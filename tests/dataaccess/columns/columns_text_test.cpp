// Text columns: character sets (WIN1250 Czech round trips, UTF-8, OCTETS), trimming and
// character case, length checks and cuts, blank-is-null, column coding, raw bytes and DB_KEY.
#include <cstring>

#include "CodePages.h"
#include "columns_testutil.h"

using testsupport::MessageOf;

namespace {

TDA_ColumnText* TextCol(TDA_Row& Row, const char16_t* Name) {
  return static_cast<TDA_ColumnText*>(Row.ByName(Name));
}

// A character beyond the basic plane: two units of a text, one character of a UTF8 column.
const String Smile = u"\U0001F600";

// A text written into a column and the text the column gives back.
struct TWrittenRead {
  const char* What;
  String Written;
  String Read;
};

}  // namespace

TEST(ColumnsText, TrimmingModes) {
  TStubStatement St;
  St.Vars = {VarChar("S", 40)};
  auto Row = BuildRow(St);
  TDA_ColumnText* S = TextCol(*Row, u"S");
  struct Case {
    TDA_ColumnTrimming Mode;
    String In, Out;
  };
  const Case Cases[] = {
      {ctSentence, u"  Hello   world.   Next  ", u"Hello world.  Next"},
      {ctAll, u" a b  c ", u"abc"},
      {ctAll, u"a\tb\t", u"a\tb"},  // a tab inside stays, one at the end goes
      {ctRight, u"  x  ", u"  x"},
      {ctLeft, u"  x  ", u"x  "},
      {ctBoth, u"\t x \r\n", u"x"},
      {ctNone, u" x \x01", u" x \x01"},
      // Blanks at one end only: each rule trims its own end and leaves the other alone.
      {ctBoth, u"  x", u"x"},
      {ctBoth, u"x  ", u"x"},
      {ctBothCheckLen, u"\tx", u"x"},
      {ctBothCheckLen, u"x\t", u"x"},
      {ctLeft, u"  x", u"x"},
      {ctLeft, u"x  ", u"x  "},
      {ctLeftCheckLen, u" x", u"x"},
      {ctRight, u"x  ", u"x"},
      {ctRight, u"  x", u"  x"},
      {ctRightCheckLen, u"x ", u"x"},
      {ctBoth, u"x", u"x"},
      {ctRight, u" ", u""},
      {ctLeft, u" ", u""},
  };
  for (const Case& C : Cases) {
    S->SetTrimming(C.Mode);
    EXPECT_EQ(S->SysApplyTrimming(C.In, false), C.Out) << StringToUtf8(C.In);
  }
}

TEST(ColumnsText, CharAndVarCharStorageWithTheDefaultTrimming) {
  TStubStatement St;
  St.Vars = {Char_("C", 10), VarChar("V", 10)};
  auto Row = BuildRow(St);
  TDA_Column* C = Row->ByName(u"C");
  TDA_Column* V = Row->ByName(u"V");
  C->SetAsString(u"ABC  ");
  V->SetAsString(u"ABC  ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(C->NewColumnBuffer()), 10), "ABC       ");
  Word Len;
  std::memcpy(&Len, V->NewColumnBuffer(), 2);
  EXPECT_EQ(Len, 3);
  EXPECT_EQ(C->AsString(), u"ABC");
  EXPECT_EQ(C->GetAsRawString(), "ABC       ");

  St.NoTrimming = true;
  auto Raw = BuildRow(St);
  Raw->ByName(u"C")->SetAsRawString("ABC");
  EXPECT_EQ(Raw->ByName(u"C")->AsString(), u"ABC       ");
}

TEST(ColumnsText, LongTextIsCutOrRefusedByTheLengthCheck) {
  TStubStatement St;
  St.Vars = {VarChar("V", 10)};
  auto Row = BuildRow(St);
  TDA_ColumnText* V = TextCol(*Row, u"V");
  V->SetAsString(u"abcdefghijkl");
  EXPECT_EQ(V->AsString(), u"abcdefghij");
  V->SetTrimming(ctRightCheckLen);
  EXPECT_EQ(MessageOf([&] { V->SetAsString(u"123456789012"); }),
            u"V too long: 10 characters expected but 12 characters found");
  EXPECT_EQ(V->AsString(), u"abcdefghij");
  // Raw bytes past the column are refused before anything changes.
  EXPECT_EQ(MessageOf([&] { V->SetAsRawString(std::string(11, 'x')); }), u"String truncation: V");
  EXPECT_EQ(V->AsString(), u"abcdefghij");
}

TEST(ColumnsText, ACutTextKeepsTheControlCharacterItEndsWith) {
  TStubStatement St;
  St.Vars = {Char_("C", 10)};
  auto Row = BuildRow(St);
  TDA_ColumnText* C = TextCol(*Row, u"C");
  const String Long = String(u"abcdefghi") + u'\t' + u"jk";
  const String Cut = String(u"abcdefghi") + u'\t';
  for (TDA_ColumnTrimming M : {ctRight, ctBoth, ctAll, ctSentence}) {
    C->SetTrimming(M);
    EXPECT_EQ(C->SysApplyTrimming(Long, false), Cut) << M;
    EXPECT_EQ(C->SysApplyTrimming(Long, true), Cut) << M;
    // A text that fits still loses its trailing control characters.
    EXPECT_EQ(C->SysApplyTrimming(Cut, false), u"abcdefghi") << M;
  }
  C->SetTrimming(ctRight);
  C->SetAsString(Long);
  EXPECT_EQ(C->GetAsRawString(), "abcdefghi\t");
}

TEST(ColumnsText, BlankIsNullAndEmptyText) {
  TStubStatement St;
  St.Vars = {VarChar("A", 5), VarChar("B", 5)};
  St.Attributes.Add(u"B=BLANKISNULL");
  auto Row = BuildRow(St);
  Row->ByName(u"A")->SetAsString(u"   ");
  EXPECT_FALSE(Row->ByName(u"A")->IsNull());
  EXPECT_EQ(Row->ByName(u"A")->AsString(), u"");
  Row->ByName(u"B")->SetAsString(u"   ");
  EXPECT_TRUE(Row->ByName(u"B")->IsNull());
}

TEST(ColumnsText, CzechTextRoundTripsThroughWin1250WhateverTheProcessPage) {
  const Cardinal SavedPage = SystemAnsiCodePage();
  TStubStatement St;
  St.Vars = {VarChar("JMENO", 30), Char_("KOD", 12)};
  auto Row = BuildRow(St);
  const String Czech = u"Příliš žluťoučký kůň";
  for (Cardinal Page : {1250u, 1252u, 65001u}) {
    SetSystemAnsiCodePage(Page);
    TDA_Column* J = Row->ByName(u"JMENO");
    J->SetAsString(Czech);
    EXPECT_EQ(J->GetAsRawString(), StringToCodePage(Czech, 1250));  // stored as WIN1250 bytes
    EXPECT_EQ(J->AsString(), Czech);
    EXPECT_EQ(J->GetAsWideString(), Czech);
    EXPECT_EQ(J->GetAsUnicodeString(), Czech);
    Row->ByName(u"KOD")->SetAsWideString(u"ŠŤĚ");
    EXPECT_EQ(Row->ByName(u"KOD")->AsString(), u"ŠŤĚ");
  }
  SetSystemAnsiCodePage(SavedPage);
}

TEST(ColumnsText, CharacterCaseOnReadAndWrite) {
  TStubStatement St;
  St.Vars = {VarChar("S", 20)};
  auto Row = BuildRow(St);
  TDA_Column* S = Row->ByName(u"S");
  S->SetAsString(u"žluťoučký");
  S->ApplyLayoutEntry(flkCharCase, u"UPPER");
  EXPECT_EQ(S->AsString(), u"ŽLUŤOUČKÝ");
  S->SetAsString(u"kůň");
  EXPECT_EQ(S->GetAsRawString(), StringToCodePage(u"KŮŇ", 1250));
  S->ApplyLayoutEntry(flkCharCase, u"FIRSTUP");
  S->SetAsString(u"čas");
  EXPECT_EQ(S->GetAsRawString(), StringToCodePage(u"čas", 1250));  // only a-z in the plain form
  S->SetAsWideString(u"čas");
  EXPECT_EQ(S->GetAsRawString(), StringToCodePage(u"Čas", 1250));
}

TEST(ColumnsText, Utf8CutsKeepWholeCharacters) {
  TStubStatement St;
  St.CharID = DA_CHARSET_UTF8;
  St.Vars = {VarChar("U", 4, DA_CHARSET_UTF8)};  // sqllen 16
  auto Row = BuildRow(St);
  TDA_Column* U = Row->ByName(u"U");
  U->SetAsString(u"žžžžžž");
  EXPECT_EQ(U->AsString(), u"žžžž");  // four characters by the trimming step
  // A coding handler that hands back more than the column holds: the cut lands between
  // characters, never inside one.
  St.Coding[u"T.U"] = u"rot";
  auto Coded = BuildRow(St);
  St.OnColumnCoding = [](TDA_Column*, Integer Dir, RawByteString& B) {
    if (Dir == DA_CodingEncode) B = StringToUtf8(u"ab€€€€€");  // 2 + 15 bytes
  };
  TDA_Column* C = Coded->ByName(u"U");
  C->SetAsString(u"x");
  EXPECT_EQ(C->GetAsRawString(), StringToUtf8(u"ab€€€€"));  // 14 bytes, not 16
  St.OnColumnCoding = nullptr;
  EXPECT_EQ(C->AsString(), u"ab€€");
}

// The column's length counts characters, as the server does: a character beyond the basic
// plane is two units of the text but one character of the column, on the way in and out.
TEST(ColumnsText, ACharacterBeyondTheBasicPlaneCountsOnceInTheLength) {
  TStubStatement St;
  St.CharID = DA_CHARSET_UTF8;
  St.Vars = {VarChar("U", 3, DA_CHARSET_UTF8)};  // sqllen 12
  auto Row = BuildRow(St);
  TDA_ColumnText* U = TextCol(*Row, u"U");
  const TWrittenRead Cases[] = {
      {"three characters, one of them two units", u"a" + Smile + u"b", u"a" + Smile + u"b"},
      {"three characters of two units each", Smile + Smile + Smile, Smile + Smile + Smile},
      {"four characters are cut to three", Smile + Smile + Smile + Smile, Smile + Smile + Smile},
      {"a cut after a character of two units", u"ab" + Smile + u"c", u"ab" + Smile},
      {"plain characters", u"abcd", u"abc"},
  };
  for (const TWrittenRead& C : Cases) {
    SCOPED_TRACE(C.What);
    U->SetTrimming(ctRight);
    U->SetAsString(C.Written);
    EXPECT_EQ(U->AsString(), C.Read);
    EXPECT_EQ(U->SysApplyTrimming(C.Written, false), C.Read);
    // The length check refuses only a text of more characters than the column holds.
    U->SetTrimming(ctRightCheckLen);
    if (C.Written == C.Read) {
      U->SetAsString(C.Written);
      EXPECT_EQ(U->AsString(), C.Read);
    } else {
      EXPECT_EQ(MessageOf([&] { U->SetAsString(C.Written); }),
                u"U too long: 3 characters expected but 4 characters found");
    }
  }
}

// A fixed-length UTF8 column is padded in bytes and read back as its length in characters: a
// short text keeps the blanks that fill it to the column's characters, a character beyond the
// basic plane counted once. A one-byte set holds as many bytes as characters: under a checking
// mode a text either goes in whole or is refused, never cut without a word.
TEST(ColumnsText, AFixedColumnIsPaddedToItsCharactersAndACheckedTextIsNeverCutSilently) {
  TStubStatement St;
  St.CharID = DA_CHARSET_UTF8;
  St.Vars = {Char_("F", 3, DA_CHARSET_UTF8), VarChar("N", 3, DA_CHARSET_NONE)};
  auto Row = BuildRow(St);
  TDA_ColumnText* F = TextCol(*Row, u"F");
  const TWrittenRead Fixed[] = {
      {"a short text with a character of two units", u"a" + Smile, u"a" + Smile + u" "},
      {"three characters fill it", u"a" + Smile + u"b", u"a" + Smile + u"b"},
      {"a plain short text", u"a", u"a  "},
  };
  for (const TWrittenRead& C : Fixed) {
    SCOPED_TRACE(C.What);
    F->SetTrimming(ctNone);
    F->SetAsString(C.Written);
    EXPECT_EQ(F->AsString(), C.Read);
  }
  TDA_ColumnText* N = TextCol(*Row, u"N");
  // (NONE goes through the system page: an accented letter is one byte of it.)
  for (const String& W : {String(u"abc"), String(u"a\u00E9b"), String(u"abcd"), String(u"a\u00E9bc")}) {
    SCOPED_TRACE(StringToUtf8(W));
    N->SetTrimming(ctRightCheckLen);
    String Message;
    try {
      N->SetAsString(W);
    } catch (Exception& E) {
      Message = E.Message();
    }
    if (Message.empty()) {
      EXPECT_EQ(N->AsString(), W);
    } else {
      EXPECT_EQ(Message, u"N too long: 3 characters expected but 4 characters found");
    }
  }
}

TEST(ColumnsText, OctetsAreCodeUnitsWithoutTrimmingOrCase) {
  TStubStatement St;
  St.Vars = {VarChar("O", 3, DA_CHARSET_OCTETS)};
  auto Row = BuildRow(St);
  TDA_Column* O = Row->ByName(u"O");
  O->SetAsRawString("ABC");
  const String T = O->AsString();
  ASSERT_EQ(T.size(), 2u);
  EXPECT_EQ(T[0], 0x4241);
  EXPECT_EQ(T[1], 0x0043);
}

// Bytes written as text (two to a unit, an odd last byte in the low half) keep every byte the
// column holds: a value as long as the column is whole, a longer one is cut to the column's bytes.
TEST(ColumnsText, OctetsWrittenAsTextKeepEveryByteTheColumnHolds) {
  struct Case {
    const char* What;
    int Len;
    String Text;
    const char* Bytes;
  } Cases[] = {
      {"an odd count as long as the column", 3, u"\u4241\u0043", "ABC"},
      {"an even count as long as the column", 4, u"\u4241\u4443", "ABCD"},
      {"shorter than the column", 3, u"\u4241", "AB"},
      {"longer than the column, cut to its bytes", 3, u"\u4241\u4443", "ABC"},
      {"longer than an even column", 2, u"\u4241\u4443", "AB"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TStubStatement St;
    St.Vars = {VarChar("O", static_cast<SmallInt>(C.Len), DA_CHARSET_OCTETS)};
    auto Row = BuildRow(St);
    TDA_Column* O = Row->ByName(u"O");
    O->SetAsString(C.Text);
    const RawByteString B = O->GetAsRawString();
    EXPECT_EQ(std::string(B.data(), B.size()), C.Bytes);
  }
}

// Bytes are never trimmed, but a trimming that checks the length refuses bytes past the column
// as it refuses a text: cut silently, a key or a checksum would be stored as another value. A
// last unit holding one byte (an odd count) counts as that one byte.
TEST(ColumnsText, OctetsPastTheColumnAreRefusedWhenTheLengthIsChecked) {
  struct Case {
    const char* What;
    TDA_ColumnTrimming Mode;
    int Len;
    String Text;
    const char* Bytes;  // nullptr: refused, the column keeps "XY"
  } Cases[] = {
      {"one byte too many, checked", ctRightCheckLen, 3, u"\u4241\u4443", nullptr},
      {"one byte too many, checked without trimming", ctNoneCheckLen, 3, u"\u4241\u4443", nullptr},
      {"two bytes too many, checked", ctAllCheckLen, 2, u"\u4241\u4443", nullptr},
      {"an odd count as long as the column, checked", ctRightCheckLen, 3, u"\u4241\u0043", "ABC"},
      {"as long as the column, checked", ctRightCheckLen, 4, u"\u4241\u4443", "ABCD"},
      {"shorter than the column, checked", ctRightCheckLen, 4, u"\u4241", "AB"},
      // Blanks are bytes like any other: the check does not trim them away first.
      {"blanks past the column, checked", ctRightCheckLen, 2, u"\u4241\u2020", nullptr},
      {"one byte too many, not checked: cut", ctRight, 3, u"\u4241\u4443", "ABC"},
      {"two bytes too many, not checked: cut", ctNone, 2, u"\u4241\u4443", "AB"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TStubStatement St;
    St.Vars = {VarChar("O", static_cast<SmallInt>(C.Len), DA_CHARSET_OCTETS)};
    auto Row = BuildRow(St);
    TDA_ColumnText* O = TextCol(*Row, u"O");
    O->SetAsRawString(RawByteString("XY"));
    O->SetTrimming(C.Mode);
    if (C.Bytes) {
      O->SetAsString(C.Text);
      const RawByteString B = O->GetAsRawString();
      EXPECT_EQ(std::string(B.data(), B.size()), C.Bytes);
    } else {
      EXPECT_NE(MessageOf([&] { O->SetAsString(C.Text); }).find(u"O too long"), String::npos);
      const RawByteString B = O->GetAsRawString();
      EXPECT_EQ(std::string(B.data(), B.size()), "XY");
    }
  }
}

TEST(ColumnsText, DbKeyAsHexText) {
  TStubStatement St;
  St.Vars = {{SQL_TEXT + 1, 8, 0, DA_CHARSET_OCTETS, "DB_KEY", "", "DB_KEY"}};
  auto Row = BuildRow(St);
  TDA_Column* K = Row->ByName(u"DB_KEY");
  K->SetAsString(u"0001020304FAFBFC");
  EXPECT_EQ(K->AsString(), u"0001020304FAFBFC");
  EXPECT_EQ(MessageOf([&] { K->SetAsString(u"0001020304FAFBF"); }),
            u"Invalid text in HexTextToBinary");
  EXPECT_EQ(K->AsString(), u"0001020304FAFBFC");
  K->SetAsString(u"");
  EXPECT_TRUE(K->IsNull());
}

TEST(ColumnsText, ColumnCodingEntriesAndBothDirections) {
  TStubStatement St;
  St.Vars = {VarChar("A", 10), VarChar("B", 10), VarChar("C", 10)};
  St.Coding[u"T.A"] = u"\"xor\", key 1";
  St.Coding[u"T.B"] = u"";
  auto Row = BuildRow(St);
  auto* A = TextCol(*Row, u"A");
  EXPECT_EQ(A->EncodingName(), u"xor");
  EXPECT_EQ(A->EncodingKey(), u"key 1");
  EXPECT_EQ(TextCol(*Row, u"B")->EncodingName(), u"<default>");
  EXPECT_EQ(TextCol(*Row, u"C")->EncodingName(), u"");
  // A reversible coding: the stored bytes are coded, the text reads back as written.
  St.OnColumnCoding = [](TDA_Column*, Integer, RawByteString& B) {
    for (char& c : B) c = static_cast<char>(c ^ 0x20);
  };
  A->SetAsString(u"abc");
  EXPECT_EQ(A->GetAsRawString(), "ABC");
  EXPECT_EQ(A->AsString(), u"abc");
  Row->ByName(u"C")->SetAsString(u"abc");
  EXPECT_EQ(Row->ByName(u"C")->GetAsRawString(), "abc");
}

// A DB_KEY column's raw bytes are the key itself; its text is their hex form.
TEST(ColumnsText, ADbKeysRawBytesAreTheKeyItself) {
  TStubStatement St;
  St.Vars = {{SQL_TEXT + 1, 8, 0, DA_CHARSET_OCTETS, "DB_KEY", "T", "DB_KEY"}};
  auto Row = BuildRow(St);
  TDA_Column* K = Row->ColumnAt(0);
  ASSERT_EQ(K->ClassName(), u"TDA_ColumnDB_KEY");
  const RawByteString Key("\x81\x00\x00\x00\x01\x00\x00\x00", 8);
  K->SetAsRawString(Key);
  EXPECT_EQ(K->AsString(), u"8100000001000000");
  EXPECT_EQ(K->GetAsRawString(), Key);
  // A shorter key is padded with zero bytes, a longer one refused, none makes it NULL.
  K->SetAsRawString(RawByteString("\x05", 1));
  EXPECT_EQ(K->AsString(), u"0500000000000000");
  EXPECT_NE(MessageOf([&] { K->SetAsRawString(Key + "x"); }), u"(no exception)");
  EXPECT_EQ(K->AsString(), u"0500000000000000");
  K->SetAsRawString(RawByteString());
  EXPECT_TRUE(K->IsNull());
  EXPECT_EQ(K->GetAsRawString(), RawByteString());
}
