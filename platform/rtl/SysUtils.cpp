/*
 * Provides 1-based position and slicing helpers over String, ASCII-only case folding and ordinal
 * comparison, pattern replacement and quoting, and integer and boolean text conversion. Positions
 * count from 1 and 0 means "not found"; out-of-range indexes are clamped or give empty results
 * rather than raising. Every integer conversion runs through one ParseInt, called with limits for
 * the target width. Each Try function returns false on bad input, the StrTo functions turn that
 * into EConvertError, and the Def functions turn it into the default.
 */
#include "SysUtils.h"

#include <algorithm>

#include "StrConsts.h"

// ---------------------------------------------------------------------------------------------
// Positions

Integer Pos(const String& Sub, const String& S) { return PosEx(Sub, S, 1); }

// The 0-based find result is shifted to 1-based, so a match at the first character gives 1.
Integer Pos(Char Sub, const String& S) {
  auto i = S.find(Sub);
  return i == String::npos ? 0 : static_cast<Integer>(i) + 1;
}

Integer PosEx(const String& Sub, const String& S, Integer Offset) {
  // An empty Sub, or an Offset outside 1..Length(S), gives 0 before find runs; PosEx(u"b", u"abc",
  // 2) searches from index 1 and returns 2.
  if (Sub.empty() || Offset < 1 || Offset > Length(S)) return 0;
  auto i = S.find(Sub, static_cast<std::size_t>(Offset - 1));
  return i == String::npos ? 0 : static_cast<Integer>(i) + 1;
}

String Copy(const String& S, Integer Index, Integer Count) {
  // An Index below 1 moves to 1 but Count is kept, so Copy(u"abcdef", 0, 3) gives "abc".
  if (Index < 1) Index = 1;
  const Integer len = Length(S);
  if (Count < 1 || Index > len) return String();
  // Count may be MaxInt: compare without overflow
  if (Count > len - Index + 1) Count = len - Index + 1;
  return S.substr(static_cast<std::size_t>(Index - 1), static_cast<std::size_t>(Count));
}

// Passing Length(S) as Count lets the clamp in Copy cut it to the rest of S from Index.
String Copy(const String& S, Integer Index) { return Copy(S, Index, Length(S)); }

void Delete(String& S, Integer Index, Integer Count) {
  const Integer len = Length(S);
  // Unlike Copy, an Index below 1 is not moved to 1 here; the call simply leaves S untouched.
  if (Index < 1 || Index > len || Count < 1) return;
  if (Count > len - Index + 1) Count = len - Index + 1;
  S.erase(static_cast<std::size_t>(Index - 1), static_cast<std::size_t>(Count));
}

void Insert(const String& Sub, String& S, Integer Index) {
  if (Sub.empty()) return;
  if (Index < 1) Index = 1;
  // An Index past the end appends, so Insert(u"X", S, 3) on "ab" gives "abX"; Index 2 gives "aXb".
  if (Index > Length(S)) {
    S += Sub;
    return;
  }
  S.insert(static_cast<std::size_t>(Index - 1), Sub);
}

String LeftStr(const String& S, Integer Count) { return Copy(S, 1, Count); }

String RightStr(const String& S, Integer Count) {
  if (Count < 1) return String();
  // A Count at or beyond the length returns the whole string; otherwise the last Count characters.
  if (Count >= Length(S)) return S;
  return S.substr(S.size() - static_cast<std::size_t>(Count));
}

String StringOfChar(Char Ch, Integer Count) {
  return Count > 0 ? String(static_cast<std::size_t>(Count), Ch) : String();
}

String Trim(const String& S) {
  // Every character with a code up to the space, control characters included, counts as blank.
  std::size_t b = 0, e = S.size();
  while (b < e && S[b] <= u' ') ++b;
  while (e > b && S[e - 1] <= u' ') --e;
  return S.substr(b, e - b);
}

String TrimLeft(const String& S) {
  std::size_t b = 0;
  while (b < S.size() && S[b] <= u' ') ++b;
  return S.substr(b);
}

String TrimRight(const String& S) {
  std::size_t e = S.size();
  while (e > 0 && S[e - 1] <= u' ') --e;
  return S.substr(0, e);
}

bool IsDelimiter(const String& Delimiters, const String& S, Integer Index) {
  if (Index < 1 || Index > Length(S)) return false;
  return Delimiters.find(S[static_cast<std::size_t>(Index - 1)]) != String::npos;
}

Integer LastDelimiter(const String& Delimiters, const String& S) {
  // Returns the 1-based position of the last character of S that appears in Delimiters, or 0.
  auto i = S.find_last_of(Delimiters);
  return i == String::npos ? 0 : static_cast<Integer>(i) + 1;
}

String AdjustLineBreaks(const String& S, TTextLineBreakStyle Style) {
  String out;
  // The reserve is only a growth guess for the added CRs; the output length is not bounded by it.
  out.reserve(S.size() + S.size() / 8);
  const std::size_t n = S.size();
  for (std::size_t i = 0; i < n; ++i) {
    Char c = S[i];
    if (c == u'\r' || c == u'\n') {
      // a CR LF or LF CR pair is one break
      if (i + 1 < n && (S[i + 1] == u'\r' || S[i + 1] == u'\n') && S[i + 1] != c) ++i;
      // Any style other than tlbsCRLF writes a bare LF.
      if (Style == tlbsCRLF) out.push_back(u'\r');
      out.push_back(u'\n');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// ASCII case and ordinal comparison

static inline Char AsciiUpper(Char c) { return (c >= u'a' && c <= u'z') ? Char(c - 32) : c; }
static inline Char AsciiLower(Char c) { return (c >= u'A' && c <= u'Z') ? Char(c + 32) : c; }

// Only a..z change; every other character, letters outside ASCII included, is returned as is.
Char UpCase(Char C) { return AsciiUpper(C); }

String UpperCase(const String& S) {
  String r(S);
  for (Char& c : r) c = AsciiUpper(c);
  return r;
}

String LowerCase(const String& S) {
  String r(S);
  for (Char& c : r) c = AsciiLower(c);
  return r;
}

// Returns the difference of the first differing code units, else the length difference, so "ab"
// against "abc" gives -1.
Integer CompareStr(const String& S1, const String& S2) {
  const std::size_t n = std::min(S1.size(), S2.size());
  for (std::size_t i = 0; i < n; ++i)
    if (S1[i] != S2[i]) return static_cast<Integer>(S1[i]) - static_cast<Integer>(S2[i]);
  return static_cast<Integer>(S1.size()) - static_cast<Integer>(S2.size());
}

// Folds only ASCII letters before comparing, so letters outside ASCII compare by their codes.
Integer CompareText(const String& S1, const String& S2) {
  const std::size_t n = std::min(S1.size(), S2.size());
  for (std::size_t i = 0; i < n; ++i) {
    Char a = AsciiUpper(S1[i]), b = AsciiUpper(S2[i]);
    if (a != b) return static_cast<Integer>(a) - static_cast<Integer>(b);
  }
  return static_cast<Integer>(S1.size()) - static_cast<Integer>(S2.size());
}

bool SameText(const String& S1, const String& S2) {
  // Equal sizes are required first; with equal sizes CompareText is 0 only when every folded
  // character matches.
  return S1.size() == S2.size() && CompareText(S1, S2) == 0;
}

bool StartsStr(const String& SubText, const String& Text) {
  return Text.size() >= SubText.size() && Text.compare(0, SubText.size(), SubText) == 0;
}

bool EndsStr(const String& SubText, const String& Text) {
  return Text.size() >= SubText.size() &&
         Text.compare(Text.size() - SubText.size(), SubText.size(), SubText) == 0;
}

bool ContainsStr(const String& Text, const String& SubText) {
  return Text.find(SubText) != String::npos;
}

bool StartsText(const String& SubText, const String& Text) {
  // Compares with the ASCII fold of SameText, while ContainsText below folds with AnsiUpperCase.
  return Text.size() >= SubText.size() && SameText(Text.substr(0, SubText.size()), SubText);
}

bool EndsText(const String& SubText, const String& Text) {
  return Text.size() >= SubText.size() &&
         SameText(Text.substr(Text.size() - SubText.size()), SubText);
}

bool ContainsText(const String& Text, const String& SubText) {
  return AnsiUpperCase(Text).find(AnsiUpperCase(SubText)) != String::npos;
}

// ---------------------------------------------------------------------------------------------
// Replacing and quoting

String StringReplace(const String& S, const String& OldPattern, const String& NewPattern,
                     TReplaceFlags Flags) {
  // An empty OldPattern would match everywhere, so it returns S unchanged, as does an empty S.
  if (OldPattern.empty() || S.empty()) return S;
  const bool all = Flags.Contains(rfReplaceAll);
  // Case folding is one character to one character, so positions in the folded copy are
  // positions in S.
  const bool ignoreCase = Flags.Contains(rfIgnoreCase);
  // The folded copies are built only when ignoring case; otherwise hay and pat refer to the
  // originals.
  const String searchIn = ignoreCase ? AnsiUpperCase(S) : String();
  const String pattern = ignoreCase ? AnsiUpperCase(OldPattern) : String();
  const String& hay = ignoreCase ? searchIn : S;
  const String& pat = ignoreCase ? pattern : OldPattern;

  String out;
  std::size_t from = 0;
  for (;;) {
    std::size_t hit = hay.find(pat, from);
    if (hit == String::npos) break;
    // Text between matches is copied from S, not hay, so the result keeps the original case.
    out.append(S, from, hit - from);
    out += NewPattern;
    // The search resumes after the match, so matches never overlap: "aaa" with "aa" replaced by
    // "b" under rfReplaceAll gives "ba".
    from = hit + pat.size();
    if (!all) break;
  }
  out.append(S, from, String::npos);
  return out;
}

// Each Quote inside S is doubled, so "it's" with a single quote becomes 'it''s'.
String AnsiQuotedStr(const String& S, Char Quote) {
  String r;
  r.reserve(S.size() + 2);
  r.push_back(Quote);
  for (Char c : S) {
    r.push_back(c);
    if (c == Quote) r.push_back(Quote);
  }
  r.push_back(Quote);
  return r;
}

String QuotedStr(const String& S) { return AnsiQuotedStr(S, u'\''); }

String AnsiExtractQuotedStr(const Char*& Src, Char Quote) {
  String r;
  // Src must point at the opening quote; otherwise the result is empty and Src is not moved.
  if (!Src || *Src != Quote) return r;
  const Char* p = Src + 1;
  while (*p) {
    if (*p == Quote) {
      if (p[1] == Quote) {
        r.push_back(Quote);
        p += 2;
        continue;
      }
      ++p;  // the closing quote
      break;
    }
    r.push_back(*p++);
  }
  // Src is left just after the closing quote, or on the terminating null when the quote is never
  // closed.
  Src = p;
  return r;
}

String AnsiExtractQuotedStr(const String& S, Integer& Index, Char Quote) {
  String r;
  // Index is 1-based and must sit on the opening quote; otherwise the result is empty and Index is
  // unchanged.
  if (Index < 1 || Index > Length(S) || S[Index - 1] != Quote) return r;
  std::size_t i = static_cast<std::size_t>(Index);  // 0-based position after the opening quote
  const std::size_t n = S.size();
  while (i < n) {
    if (S[i] == Quote) {
      if (i + 1 < n && S[i + 1] == Quote) {
        r.push_back(Quote);
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    r.push_back(S[i++]);
  }
  // Index becomes the 1-based position after the closing quote: for "'ab'x" starting at 1 the
  // result is "ab" and Index becomes 5.
  Index = static_cast<Integer>(i) + 1;
  return r;
}

String AnsiDequotedStr(const String& S, Char Quote) {
  if (S.size() < 2 || S.front() != Quote) return S;
  Integer index = 1;
  const std::size_t n = S.size();
  // Is the string closed by its last character? Walk it as AnsiExtractQuotedStr does.
  std::size_t i = 1;
  bool closed = false;
  while (i < n) {
    if (S[i] == Quote) {
      if (i + 1 < n && S[i + 1] == Quote) {
        i += 2;
        continue;
      }
      // Only a closing quote in the last position counts, so "'a'b" and an unclosed "'ab" are
      // returned unchanged.
      closed = (i + 1 == n);
      break;
    }
    ++i;
  }
  if (!closed) return S;
  return AnsiExtractQuotedStr(S, index, Quote);
}

// ---------------------------------------------------------------------------------------------
// Integers

String IntToStrUnsigned(UInt64 Value) {
  // Holds the 20 decimal digits of the largest UInt64; digits are written backwards from the end.
  Char buf[24];
  Char* e = buf + 24;
  Char* p = e;
  do {
    *--p = static_cast<Char>(u'0' + Value % 10);
    Value /= 10;
  } while (Value);
  return String(p, e);
}

String IntToStrSigned(Int64 Value) {
  if (Value >= 0) return IntToStrUnsigned(static_cast<UInt64>(Value));
  // Negating in unsigned arithmetic keeps the most negative Int64 from overflowing; its magnitude
  // is 9223372036854775808.
  UInt64 mag = UInt64(0) - static_cast<UInt64>(Value);
  String r = IntToStrUnsigned(mag);
  r.insert(r.begin(), u'-');
  return r;
}

String UIntToHex(UInt64 Value, Integer Digits) {
  static const char hex[] = "0123456789ABCDEF";
  // A UInt64 needs at most 16 hex digits.
  Char buf[20];
  Char* e = buf + 20;
  Char* p = e;
  do {
    *--p = static_cast<Char>(hex[Value & 15]);
    Value >>= 4;
  } while (Value);
  String r(p, e);
  // Digits only pads with leading zeros; a longer result is never cut, so UIntToHex(255, 1) gives
  // "FF".
  if (Digits > Length(r)) r.insert(0, static_cast<std::size_t>(Digits - Length(r)), u'0');
  return r;
}

namespace {
// Parses an integer as the platform's value conversion does. A decimal magnitude may reach
// MaxPos, or MaxNeg with a minus sign; hexadecimal takes up to MaxHex and wraps.
bool ParseInt(const String& S, UInt64 MaxPos, UInt64 MaxNeg, UInt64 MaxHex, bool& Negative,
              UInt64& Magnitude) {
  // Only spaces are skipped, and only before the sign; any other character, trailing blanks
  // included, fails the parse.
  std::size_t i = 0;
  const std::size_t n = S.size();
  while (i < n && S[i] == u' ') ++i;
  Negative = false;
  if (i < n && (S[i] == u'+' || S[i] == u'-')) {
    Negative = S[i] == u'-';
    ++i;
  }
  bool hexa = false;
  if (i < n && S[i] == u'$') {
    hexa = true;
    ++i;
  } else if (i < n && (S[i] == u'x' || S[i] == u'X')) {
    hexa = true;
    ++i;
  } else if (i + 1 < n && S[i] == u'0' && (S[i + 1] == u'x' || S[i + 1] == u'X')) {
    hexa = true;
    i += 2;
  }
  // Nothing left after the sign or prefix fails, so "-", "$" and "0x" are rejected.
  if (i >= n) return false;
  UInt64 v = 0;
  if (hexa) {
    for (; i < n; ++i) {
      Char c = S[i];
      unsigned d;
      if (c >= u'0' && c <= u'9')
        d = c - u'0';
      else if (c >= u'a' && c <= u'f')
        d = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F')
        d = c - u'A' + 10;
      else
        return false;
      // Before a shift, v must fit in MaxHex with its low 4 bits free: for 0xFFFFFFFF, v may be at
      // most 0x0FFFFFFF.
      if (v > (MaxHex >> 4)) return false;
      v = (v << 4) | d;
    }
    Magnitude = v;
    return true;
  }
  const UInt64 limit = Negative ? MaxNeg : MaxPos;
  for (; i < n; ++i) {
    Char c = S[i];
    if (c < u'0' || c > u'9') return false;
    unsigned d = c - u'0';
    // Rejects the digit when v*10+d would pass limit: with limit 2147483647 and v = 214748364, d =
    // 7 passes and d = 8 fails.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  Magnitude = v;
  return true;
}

[[noreturn]] void RaiseInvalidInteger(const String& S) {
  throw EConvertError(Format(SInvalidInteger, {S}));
}
}  // namespace

bool TryStrToInt(const String& S, Integer& Value) {
  bool neg;
  UInt64 mag;
  // A hexadecimal magnitude of up to 32 bits wraps through the uint32 cast, so "$FFFFFFFF" gives
  // -1.
  if (!ParseInt(S, 0x7FFFFFFFull, 0x80000000ull, 0xFFFFFFFFull, neg, mag)) return false;
  std::uint32_t u = static_cast<std::uint32_t>(mag);
  // Negation is done in unsigned, so "-2147483648" (magnitude 0x80000000) becomes the smallest
  // Integer without overflow.
  if (neg) u = 0u - u;
  Value = static_cast<Integer>(u);
  return true;
}

bool TryStrToInt64(const String& S, Int64& Value) {
  bool neg;
  UInt64 mag;
  if (!ParseInt(S, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, ~0ull, neg, mag)) return false;
  if (neg) mag = 0ull - mag;
  Value = static_cast<Int64>(mag);
  return true;
}

bool TryStrToUInt64(const String& S, UInt64& Value) {
  bool neg;
  UInt64 mag;
  // MaxNeg 0 leaves "-0" as the only negative decimal input that parses.
  if (!ParseInt(S, ~0ull, 0ull, ~0ull, neg, mag)) return false;
  if (neg && mag != 0) return false;
  Value = mag;
  return true;
}

Integer StrToInt(const String& S) {
  Integer v;
  if (!TryStrToInt(S, v)) RaiseInvalidInteger(S);
  return v;
}

Int64 StrToInt64(const String& S) {
  Int64 v;
  if (!TryStrToInt64(S, v)) RaiseInvalidInteger(S);
  return v;
}

UInt64 StrToUInt64(const String& S) {
  UInt64 v;
  if (!TryStrToUInt64(S, v)) RaiseInvalidInteger(S);
  return v;
}

Integer StrToIntDef(const String& S, Integer Default) {
  Integer v;
  return TryStrToInt(S, v) ? v : Default;
}

Int64 StrToInt64Def(const String& S, Int64 Default) {
  Int64 v;
  return TryStrToInt64(S, v) ? v : Default;
}

// ---------------------------------------------------------------------------------------------
// Booleans

String BoolToStr(bool B, bool UseBoolStrs) {
  // Without UseBoolStrs, true is written as "-1" and false as "0".
  if (UseBoolStrs) return B ? u"True" : u"False";
  return B ? u"-1" : u"0";
}

bool TryStrToBool(const String& S, bool& Value) {
  // "True" and "False" match in any ASCII case; any other text must parse as an Int64, and any
  // nonzero value means true.
  if (SameText(S, u"True")) {
    Value = true;
    return true;
  }
  if (SameText(S, u"False")) {
    Value = false;
    return true;
  }
  Int64 n;
  if (TryStrToInt64(S, n)) {
    Value = n != 0;
    return true;
  }
  return false;
}

bool StrToBool(const String& S) {
  bool v;
  if (!TryStrToBool(S, v)) throw EConvertError(Format(SInvalidBoolean, {S}));
  return v;
}

bool StrToBoolDef(const String& S, bool Default) {
  bool v;
  return TryStrToBool(S, v) ? v : Default;
}
