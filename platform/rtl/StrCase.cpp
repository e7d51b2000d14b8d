// Letter case beyond ASCII and the linguistic order behind AnsiCompareStr/AnsiCompareText.
#include <locale.h>
#include <wchar.h>
#include <wctype.h>
#include <algorithm>
#include <clocale>
#include <cwchar>
#include <cwctype>
#include <string>

#include "LocaleEnv.h"
#include "SysUtils.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Latin letters U+00C0..U+017F: their base letter and accent. The case mapping and the built-in
// order are taken from this table so that Czech text behaves the same on every machine, whatever
// locales it has; other scripts go through the C library.

enum TAccent : unsigned char {
  acNone,
  acGrave,
  acAcute,
  acCirc,
  acTilde,
  acDiaer,
  acRing,
  acLigature,
  acCedilla,
  acStroke,
  acMacron,
  acBreve,
  acOgonek,
  acDot,
  acCaron,
  acDoubleAcute,
  acOther
};

struct TLatinInfo {
  char Base = 0;  // lower-case base letter, 0 when not a letter
  unsigned char Accent = acNone;
  Char Upper = 0;  // 0 = no change
  Char Lower = 0;
};

struct TLatinTable {
  TLatinInfo Info[0x180 - 0xC0];

  void Pair(Char Up, Char Low, char Base, unsigned char Accent) {
    TLatinInfo& u = Info[Up - 0xC0];
    TLatinInfo& l = Info[Low - 0xC0];
    u.Base = l.Base = Base;
    u.Accent = l.Accent = Accent;
    u.Lower = Low;
    l.Upper = Up;
  }
  void Single(Char C, char Base, unsigned char Accent) {
    Info[C - 0xC0].Base = Base;
    Info[C - 0xC0].Accent = Accent;
  }

  TLatinTable() {
    // Latin-1: upper case at U+00C0..U+00DE, lower case 0x20 above.
    const struct {
      Char C;
      char Base;
      unsigned char Accent;
    } latin1[] = {{0xC0, 'a', acGrave},    {0xC1, 'a', acAcute},   {0xC2, 'a', acCirc},
                  {0xC3, 'a', acTilde},    {0xC4, 'a', acDiaer},   {0xC5, 'a', acRing},
                  {0xC6, 'a', acLigature}, {0xC7, 'c', acCedilla}, {0xC8, 'e', acGrave},
                  {0xC9, 'e', acAcute},    {0xCA, 'e', acCirc},    {0xCB, 'e', acDiaer},
                  {0xCC, 'i', acGrave},    {0xCD, 'i', acAcute},   {0xCE, 'i', acCirc},
                  {0xCF, 'i', acDiaer},    {0xD0, 'd', acStroke},  {0xD1, 'n', acTilde},
                  {0xD2, 'o', acGrave},    {0xD3, 'o', acAcute},   {0xD4, 'o', acCirc},
                  {0xD5, 'o', acTilde},    {0xD6, 'o', acDiaer},   {0xD8, 'o', acStroke},
                  {0xD9, 'u', acGrave},    {0xDA, 'u', acAcute},   {0xDB, 'u', acCirc},
                  {0xDC, 'u', acDiaer},    {0xDD, 'y', acAcute},   {0xDE, 't', acOther}};
    for (const auto& e : latin1) Pair(e.C, Char(e.C + 0x20), e.Base, e.Accent);
    Single(0xDF, 's', acOther);  // sharp s has no single upper-case letter
    Pair(0x178, 0xFF, 'y', acDiaer);

    // Latin Extended-A: mostly upper/lower pairs at even/odd code points.
    const struct {
      Char Up;
      char Base;
      unsigned char Accent;
    } extA[] = {{0x100, 'a', acMacron},      {0x102, 'a', acBreve},   {0x104, 'a', acOgonek},
                {0x106, 'c', acAcute},       {0x108, 'c', acCirc},    {0x10A, 'c', acDot},
                {0x10C, 'c', acCaron},       {0x10E, 'd', acCaron},   {0x110, 'd', acStroke},
                {0x112, 'e', acMacron},      {0x114, 'e', acBreve},   {0x116, 'e', acDot},
                {0x118, 'e', acOgonek},      {0x11A, 'e', acCaron},   {0x11C, 'g', acCirc},
                {0x11E, 'g', acBreve},       {0x120, 'g', acDot},     {0x122, 'g', acCedilla},
                {0x124, 'h', acCirc},        {0x126, 'h', acStroke},  {0x128, 'i', acTilde},
                {0x12A, 'i', acMacron},      {0x12C, 'i', acBreve},   {0x12E, 'i', acOgonek},
                {0x132, 'i', acLigature},    {0x134, 'j', acCirc},    {0x136, 'k', acCedilla},
                {0x139, 'l', acAcute},       {0x13B, 'l', acCedilla}, {0x13D, 'l', acCaron},
                {0x13F, 'l', acDot},         {0x141, 'l', acStroke},  {0x143, 'n', acAcute},
                {0x145, 'n', acCedilla},     {0x147, 'n', acCaron},   {0x14A, 'n', acOther},
                {0x14C, 'o', acMacron},      {0x14E, 'o', acBreve},   {0x150, 'o', acDoubleAcute},
                {0x152, 'o', acLigature},    {0x154, 'r', acAcute},   {0x156, 'r', acCedilla},
                {0x158, 'r', acCaron},       {0x15A, 's', acAcute},   {0x15C, 's', acCirc},
                {0x15E, 's', acCedilla},     {0x160, 's', acCaron},   {0x162, 't', acCedilla},
                {0x164, 't', acCaron},       {0x166, 't', acStroke},  {0x168, 'u', acTilde},
                {0x16A, 'u', acMacron},      {0x16C, 'u', acBreve},   {0x16E, 'u', acRing},
                {0x170, 'u', acDoubleAcute}, {0x172, 'u', acOgonek},  {0x174, 'w', acCirc},
                {0x176, 'y', acCirc},        {0x179, 'z', acAcute},   {0x17B, 'z', acDot},
                {0x17D, 'z', acCaron}};
    for (const auto& e : extA) Pair(e.Up, Char(e.Up + 1), e.Base, e.Accent);
    // dotted capital I and dotless small i map to the ASCII letters
    Single(0x130, 'i', acDot);
    Info[0x130 - 0xC0].Lower = u'i';
    Single(0x131, 'i', acOther);
    Info[0x131 - 0xC0].Upper = u'I';
    Single(0x138, 'k', acOther);  // kra
    Single(0x149, 'n', acOther);
    Single(0x17F, 's', acOther);  // long s
    Info[0x17F - 0xC0].Upper = u'S';
  }
};

const TLatinTable& Latin() {
  static const TLatinTable table;
  return table;
}

// A UTF-8 character-type locale for letters outside the table (Greek, Cyrillic, ...).
locale_t CtypeLocale() {
  static locale_t loc = [] {
    const char* names[] = {"C.UTF-8", "C.utf8", "en_US.UTF-8", ""};
    for (const char* n : names) {
      locale_t l = newlocale(LC_CTYPE_MASK, n, static_cast<locale_t>(0));
      if (l) return l;
    }
    return static_cast<locale_t>(0);
  }();
  return loc;
}

inline bool IsSurrogate(Char c) { return c >= 0xD800 && c <= 0xDFFF; }

Char UpperOf(Char c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? Char(c - 32) : c;
  if (c >= 0xC0 && c < 0x180) {
    const TLatinInfo& i = Latin().Info[c - 0xC0];
    return i.Upper ? i.Upper : c;
  }
  if (c < 0xC0 || IsSurrogate(c)) return c;
  locale_t l = CtypeLocale();
  if (!l) return c;
  wint_t r = towupper_l(static_cast<wint_t>(c), l);
  return r <= 0xFFFF && !IsSurrogate(static_cast<Char>(r)) ? static_cast<Char>(r) : c;
}

Char LowerOf(Char c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? Char(c + 32) : c;
  if (c >= 0xC0 && c < 0x180) {
    const TLatinInfo& i = Latin().Info[c - 0xC0];
    return i.Lower ? i.Lower : c;
  }
  if (c < 0xC0 || IsSurrogate(c)) return c;
  locale_t l = CtypeLocale();
  if (!l) return c;
  wint_t r = towlower_l(static_cast<wint_t>(c), l);
  return r <= 0xFFFF && !IsSurrogate(static_cast<Char>(r)) ? static_cast<Char>(r) : c;
}

// ---------------------------------------------------------------------------------------------
// Built-in order. Three levels, as a dictionary sorts: the letters (with the Czech caron
// letters č, ř, š, ž as letters of their own after c, r, s, z, and ch after h), then the accents, then the case
// (lower before upper). Identical keys on every level fall back to code units so the order is
// total.

struct TWeights {
  std::uint32_t Primary;
  unsigned char Secondary;
  unsigned char Tertiary;
};

TWeights WeightsOf(Char c) {
  // blanks and punctuation first, then digits, then letters, then everything else
  if (c < 0x80) {
    if (c >= u'0' && c <= u'9') return {0x1000u + (c - u'0'), 0, 0};
    if (c >= u'a' && c <= u'z') return {0x2000u + 2u * (c - u'a'), 0, 0};
    if (c >= u'A' && c <= u'Z') return {0x2000u + 2u * (c - u'A'), 0, 1};
    return {static_cast<std::uint32_t>(c), 0, 0};
  }
  if (c >= 0xC0 && c < 0x180) {
    const TLatinInfo& i = Latin().Info[c - 0xC0];
    if (i.Base) {
      std::uint32_t p = 0x2000u + 2u * static_cast<std::uint32_t>(i.Base - 'a');
      unsigned char sec = i.Accent;
      if (i.Accent == acCaron &&
          (i.Base == 'c' || i.Base == 'r' || i.Base == 's' || i.Base == 'z')) {
        ++p;  // a letter of its own
        sec = acNone;
      }
      return {p, sec, static_cast<unsigned char>(i.Upper ? 0 : (i.Lower ? 1 : 0))};
    }
  }
  if (c < 0xC0) return {static_cast<std::uint32_t>(c), 0, 0};  // Latin-1 symbols
  // other scripts: by their lower-case letter, case third
  Char low = LowerOf(c);
  return {0x10000u + low, 0, static_cast<unsigned char>(low != c ? 1 : 0)};
}

// Walks a string by collation elements: one character, or the Czech letter "ch", which sorts
// after h.
struct TElementCursor {
  const String& S;
  std::size_t I = 0;

  bool Next(TWeights& W) {
    if (I >= S.size()) return false;
    const Char c = S[I];
    if ((c == u'c' || c == u'C') && I + 1 < S.size() && (S[I + 1] == u'h' || S[I + 1] == u'H')) {
      const bool bigC = c == u'C', bigH = S[I + 1] == u'H';
      W = {0x2000u + 2u * (u'h' - u'a') + 1u, 0,
           static_cast<unsigned char>((bigC ? 2 : 0) + (bigH ? 1 : 0))};
      I += 2;
      return true;
    }
    W = WeightsOf(c);
    ++I;
    return true;
  }
};

int BuiltInCompare(const String& A, const String& B, bool IgnoreCase) {
  TElementCursor ca{A}, cb{B};
  int secondary = 0, tertiary = 0;
  for (;;) {
    TWeights wa, wb;
    const bool ha = ca.Next(wa), hb = cb.Next(wb);
    if (!ha || !hb) {
      if (ha != hb) return ha ? 1 : -1;  // the shorter first
      break;
    }
    if (wa.Primary != wb.Primary) return wa.Primary < wb.Primary ? -1 : 1;
    if (!secondary && wa.Secondary != wb.Secondary)
      secondary = wa.Secondary < wb.Secondary ? -1 : 1;
    if (!tertiary && wa.Tertiary != wb.Tertiary) tertiary = wa.Tertiary < wb.Tertiary ? -1 : 1;
  }
  if (secondary) return secondary;
  const std::size_t n = std::min(A.size(), B.size());
  if (IgnoreCase) {
    // equal apart from case? then equal; otherwise order by the folded code units
    for (std::size_t i = 0; i < n; ++i) {
      Char a = UpperOf(A[i]), b = UpperOf(B[i]);
      if (a != b) return a < b ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
  }
  if (tertiary) return tertiary;
  for (std::size_t i = 0; i < n; ++i)
    if (A[i] != B[i]) return A[i] < B[i] ? -1 : 1;
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

// ---------------------------------------------------------------------------------------------
// Locale order

locale_t gCollate = static_cast<locale_t>(0);
bool gCollationChosen = false;

void EnsureCollation() {
  static const bool chosen = [] {
    if (!gCollationChosen) SetCollationLocale("");
    return true;
  }();
  (void)chosen;
}

// UTF-16 -> the C library's wide characters, into a reused buffer (sorting calls this a lot).
const wchar_t* ToWide(const String& S, bool Fold, std::wstring& W) {
  W.clear();
  for (std::size_t i = 0; i < S.size(); ++i) {
    char32_t c = S[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 &&
        S[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (S[i + 1] - 0xDC00);
      ++i;
    } else if (Fold) {
      c = UpperOf(static_cast<Char>(c));
    }
    W.push_back(static_cast<wchar_t>(c));
  }
  return W.c_str();
}

int LocaleCompare(const String& A, const String& B, bool IgnoreCase) {
  thread_local std::wstring wa, wb;
  int r = wcscoll_l(ToWide(A, IgnoreCase, wa), ToWide(B, IgnoreCase, wb), gCollate);
  if (r) return r < 0 ? -1 : 1;
  // the locale may call different strings equal; keep the order total
  if (IgnoreCase) return BuiltInCompare(A, B, true);
  return A == B ? 0 : (A < B ? -1 : 1);
}

int AnsiCompare(const String& A, const String& B, bool IgnoreCase) {
  if (A == B) return 0;
  EnsureCollation();
  if (gCollate) return LocaleCompare(A, B, IgnoreCase);
  return BuiltInCompare(A, B, IgnoreCase);
}

}  // namespace

bool SetCollationLocale(const char* LocaleName) {
  gCollationChosen = true;
  if (gCollate) {
    freelocale(gCollate);
    gCollate = static_cast<locale_t>(0);
  }
  if (!LocaleName) return true;
  const std::string name = *LocaleName ? LocaleName : morvelt_detail::EnvLocaleName("LC_COLLATE");
  // a plain C locale sorts by code point: use the built-in order
  if (morvelt_detail::IsPlainCLocale(name)) return true;
  gCollate = newlocale(LC_COLLATE_MASK | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
  return gCollate != static_cast<locale_t>(0);
}

bool UsingBuiltInCollation() {
  EnsureCollation();
  return gCollate == static_cast<locale_t>(0);
}

Char AnsiUpCase(Char C) { return UpperOf(C); }

bool IsCharAlpha(Char C) {
  if (C < 0x80) return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
  // The table's range holds letters only, but for the multiplication and division signs.
  if (C >= 0xC0 && C < 0x180) return C != 0xD7 && C != 0xF7;
  if (IsSurrogate(C)) return false;
  locale_t L = CtypeLocale();
  return L && iswalpha_l(static_cast<wint_t>(C), L) != 0;
}

bool IsCharAlphaNumeric(Char C) {
  if (C >= u'0' && C <= u'9') return true;
  if (C >= 0x80 && !IsSurrogate(C) && !IsCharAlpha(C)) {
    locale_t L = CtypeLocale();
    return L && iswalnum_l(static_cast<wint_t>(C), L) != 0;
  }
  return IsCharAlpha(C);
}
Char AnsiLowCase(Char C) { return LowerOf(C); }

String AnsiUpperCase(const String& S) {
  String r(S);
  for (Char& c : r) c = UpperOf(c);
  return r;
}

String AnsiLowerCase(const String& S) {
  String r(S);
  for (Char& c : r) c = LowerOf(c);
  return r;
}

Integer AnsiCompareStr(const String& S1, const String& S2) { return AnsiCompare(S1, S2, false); }
Integer AnsiCompareText(const String& S1, const String& S2) { return AnsiCompare(S1, S2, true); }
bool AnsiSameStr(const String& S1, const String& S2) { return S1 == S2; }
bool AnsiSameText(const String& S1, const String& S2) {
  if (S1.size() != S2.size()) return false;
  for (std::size_t i = 0; i < S1.size(); ++i)
    if (S1[i] != S2[i] && UpperOf(S1[i]) != UpperOf(S2[i])) return false;
  return true;
}
