// Character-set table, the text conversions for a character set, and character case.
#include <algorithm>
#include <iterator>

#include "CodePages.h"
#include "DA_Utils.h"
#include "SysUtils.h"

namespace {

struct TCharSetName {
  const Char* Name;
  Byte ID;
};

// Names and ids as the server's own catalogue lists its character sets. 59 is WIN1256 on this
// server; UTF-8 has the one id 4.
constexpr TCharSetName CharSetNames[] = {
    {u"NONE", 0},       {u"OCTETS", 1},     {u"ASCII", 2},      {u"UNICODE_FSS", 3},
    {u"UTF8", 4},       {u"SJIS_0208", 5},  {u"EUCJ_0208", 6},  {u"DOS737", 9},
    {u"DOS437", 10},    {u"DOS850", 11},    {u"DOS865", 12},    {u"DOS860", 13},
    {u"DOS863", 14},    {u"DOS775", 15},    {u"DOS858", 16},    {u"DOS862", 17},
    {u"DOS864", 18},    {u"NEXT", 19},      {u"ISO8859_1", 21}, {u"ISO8859_2", 22},
    {u"ISO8859_3", 23}, {u"ISO8859_4", 34}, {u"ISO8859_5", 35}, {u"ISO8859_6", 36},
    {u"ISO8859_7", 37}, {u"ISO8859_8", 38}, {u"ISO8859_9", 39}, {u"ISO8859_13", 40},
    {u"KSC_5601", 44},  {u"DOS852", 45},    {u"DOS857", 46},    {u"DOS861", 47},
    {u"DOS866", 48},    {u"DOS869", 49},    {u"CYRL", 50},      {u"WIN1250", 51},
    {u"WIN1251", 52},   {u"WIN1252", 53},   {u"WIN1253", 54},   {u"WIN1254", 55},
    {u"BIG_5", 56},     {u"GB_2312", 57},   {u"WIN1255", 58},   {u"WIN1256", 59},
    {u"WIN1257", 60},   {u"KOI8R", 63},     {u"KOI8U", 64},     {u"WIN1258", 65},
    {u"TIS620", 66},    {u"GBK", 67},       {u"CP943C", 68},    {u"GB18030", 69},
};

struct TCharSetValue {
  Word ID;
  Integer Value;
};

// Id -> code page. EUCJ_0208 is EUC-JP (20932) and GB_2312 is EUC-CN, read through 936. NONE,
// NEXT and CYRL have no page of their own and follow the system page.
constexpr TCharSetValue CharSetCodePages[] = {
    {2, 20127},  {3, 65001},  {4, 65001},  {5, 932},    {6, 20932},  {9, 737},    {10, 437},
    {11, 850},   {12, 865},   {13, 860},   {14, 863},   {15, 775},   {16, 858},   {17, 862},
    {18, 864},   {21, 28591}, {22, 28592}, {23, 28593}, {34, 28594}, {35, 28595}, {36, 28596},
    {37, 28597}, {38, 28598}, {39, 28599}, {40, 28603}, {44, 949},   {45, 852},   {46, 857},
    {47, 861},   {48, 866},   {49, 869},   {51, 1250},  {52, 1251},  {53, 1252},  {54, 1253},
    {55, 1254},  {56, 950},   {57, 936},   {58, 1255},  {59, 1256},  {60, 1257},  {63, 20866},
    {64, 21866}, {65, 1258},  {66, 874},   {67, 936},   {68, 932},   {69, 54936},
};

// Id -> the most bytes per character, as the server reports them; every id not listed takes 1.
constexpr TCharSetValue CharSetBytes[] = {
    {3, 3}, {4, 4}, {5, 2}, {6, 2}, {44, 2}, {56, 2}, {57, 2}, {67, 2}, {68, 2}, {69, 4},
};

template <std::size_t N>
const TCharSetValue* FindValue(const TCharSetValue (&Table)[N], Word ID) {
  auto it = std::find_if(std::begin(Table), std::end(Table),
                         [ID](const TCharSetValue& v) { return v.ID == ID; });
  return it == std::end(Table) ? nullptr : it;
}

RawByteString OctetsFromText(const String& S) {
  RawByteString r;
  r.reserve(S.size() * 2);
  for (Char c : S) {
    r.push_back(static_cast<char>(c & 0xFF));
    r.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return r;
}

String TextFromOctets(const RawByteString& B) {
  // An odd byte count leaves the high byte of the last character 0.
  String r((B.size() + 1) / 2, Char(0));
  for (std::size_t i = 0; i < B.size(); ++i) {
    Char b = static_cast<Byte>(B[i]);
    r[i / 2] = static_cast<Char>(r[i / 2] | (i % 2 ? (b << 8) : b));
  }
  return r;
}

Cardinal PageOf(Word CharID) {
  Integer cp = GetCodepageFromCharID(CharID);
  return cp <= 0 ? CP_ACP : static_cast<Cardinal>(cp);
}

constexpr StringView ProperCaseSeparators = u" -,.;/()!@#$%^&*+=\"'";

Char CaseOf(Char C, bool Upper) { return Upper ? AnsiUpCase(C) : AnsiLowCase(C); }

}  // namespace

Byte GetCharIDFromCharSet(const String& CharSet) {
  if (CharSet.empty()) return DA_CHARSET_NONE;
  String name = UpperCase(CharSet);
  for (const auto& n : CharSetNames)
    if (name == n.Name) return n.ID;
  return DA_CHARSET_UNKNOWN;
}

String GetCharSetFromCharID(Word CharID) {
  for (const auto& n : CharSetNames)
    if (n.ID == CharID) return n.Name;
  return String();
}

Integer GetCodepageFromCharID(Word CharID) {
  if (const auto* v = FindValue(CharSetCodePages, CharID)) return v->Value;
  return static_cast<Integer>(SystemAnsiCodePage());
}

Integer GetBytesPerChar(Word CharID) {
  if (const auto* v = FindValue(CharSetBytes, CharID)) return v->Value;
  return 1;
}

RawByteString zozEncodeA(Word CharID, const String& S) {
  if (CharID == DA_CHARSET_OCTETS) return OctetsFromText(S);
  if (CharID == DA_CHARSET_UTF8) return StringToUtf8(S);
  // A single-byte set converts through its own code page (the system ANSI page only for NONE
  // and sets without one): converting WIN1251 text through 1250 would garble it.
  if (GetBytesPerChar(CharID) == 1) return StringToCodePage(S, PageOf(CharID));
  return zozEncodeW(CharID, S);
}

RawByteString zozEncodeA(const String& S, const String& CharSet) {
  return zozEncodeA(GetCharIDFromCharSet(CharSet), S);
}

RawByteString zozEncodeW(Word CharID, const String& S) {
  if (CharID == DA_CHARSET_OCTETS) return OctetsFromText(S);
  return StringToCodePage(S, PageOf(CharID));
}

String zozDecodeA(Word CharID, const RawByteString& S) {
  if (CharID == DA_CHARSET_OCTETS) return TextFromOctets(S);
  if (CharID == DA_CHARSET_UTF8) return Utf8ToString(S);
  if (GetBytesPerChar(CharID) == 1) return CodePageToString(S, PageOf(CharID));
  return zozDecodeW(CharID, S);
}

String zozDecodeA(const RawByteString& S, const String& CharSet) {
  return zozDecodeA(GetCharIDFromCharSet(CharSet), S);
}

String zozDecodeW(Word CharID, const RawByteString& S) {
  if (CharID == DA_CHARSET_OCTETS) return TextFromOctets(S);
  return CodePageToString(S, PageOf(CharID));
}

Char ConvCharCase(Char Prev, Char C, TDA_CharCase CharCase) {
  switch (CharCase) {
    case ccNormal: return C;
    case ccUpperCase: return CaseOf(C, true);
    case ccLowerCase: return CaseOf(C, false);
    case ccProperCase:
      if (Prev == 0 || ProperCaseSeparators.find(Prev) != StringView::npos) return CaseOf(C, true);
      return C;
    case ccFirstUpperCase: return Prev == 0 ? CaseOf(C, true) : C;
  }
  return C;
}
