// Character tests, literals and the date and number literal helpers.
#include <algorithm>
#include <cmath>

#include "DA_Parse.h"
#include "DA_ParseSQLScan.h"
#include "DA_Utils.h"
#include "DateUtils.h"
#include "SysUtils.h"

namespace {

// Every code up to and including the blank counts as blank, so tabs and line breaks do too.
bool IsBlank(Char C) { return C <= u' '; }
bool IsDigit(Char C) { return C >= u'0' && C <= u'9'; }

}  // namespace

bool IsAnsiAlpha(Char C) { return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'); }
bool IsAnsiAlphaUp(Char C) { return C >= u'A' && C <= u'Z'; }
bool IsNumUndQues(Char C) { return IsDigit(C) || C == u'_' || C == u'$'; }

bool CharIsDelimiter(Char C, bool UsePeriod, bool UseDash, bool UseMath, bool UseColon) {
  if (C <= u' ') return true;
  switch (C) {
    case u'!':
    case u'(':
    case u')':
    case u'*':
    case u',':
    case u'/':
    case u';':
    case u'<':
    case u'=':
    case u'>':
    case u'?':
    case u'|': return true;
    case u'.': return UsePeriod;
    case u':': return UseColon;
    case u'+': return UseMath;
    case u'-': return UseDash || UseMath;
    default: return false;
  }
}

// Works on the copy r, so SQL changes only when InPlace. quote holds the quote character of the
// literal being passed over, or 0 outside literals.
String NonLitsUpperCase(String& SQL, bool InPlace) {
  String r = SQL;
  Char quote = 0;
  const Integer len = static_cast<Integer>(r.size());
  for (Integer i = 1; i <= len; ++i) {
    Char& c = r[i - 1];
    // A doubled quote closes the literal and at once reopens it, so 'it''s' is left untouched as a
    // whole.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (const Char close = DA_ParseSQLScan::QStringAt(r, i, len)) {
      // A q-string keeps its letter case; it ends at its closing character and a quote.
      i = DA_ParseSQLScan::SkipQStringBody(r, i + 3, len, close) - 1;
    } else if (c == u'\'' || c == u'"') {
      quote = c;
    } else if (c < u' ') {
      // Only outside literals: a line break inside a quoted string is kept as it is.
      c = u' ';
    } else {
      c = AnsiUpCase(c);
    }
  }
  if (InPlace) SQL = r;
  return r;
}

// Copies first so the overload that may write back can take a mutable text; with InPlace false the
// copy is discarded.
String NonLitsUpperCase(const String& SQL) {
  String s = SQL;
  return NonLitsUpperCase(s, false);
}

bool exLitCriteria(const String& S, String& Value, Integer& BeginPos, Integer& EndPos, Char LitChar,
                   bool AllowWhitespace, bool AllowPlusConcat, bool AllowPipeConcat,
                   bool TolerateHangingChars, bool TolerateHangingConcat) {
  // The '#' and ' ' styles also take #nn character codes as parts of the literal.
  const bool pound = LitChar == u'#' || LitChar == u' ';
  const Integer len = static_cast<Integer>(S.size());
  if (BeginPos < 1) BeginPos = 1;
  // An EndPos of 0 or beyond the text means the scan may run to the end of S.
  const Integer last = (EndPos <= 0 || EndPos > len) ? len : EndPos;
  // ' ' accepts either quote kind, '#' only the single quote, and any other style only itself.
  auto isQuote = [LitChar](Char c) {
    if (LitChar == u' ') return c == u'\'' || c == u'"';
    if (LitChar == u'#') return c == u'\'';
    return c == LitChar;
  };

  String value;
  bool expectPart = true;   // a part must follow (at the start, or after an operator)
  bool afterBlank = false;  // a blank followed a part: only an operator may come next
  bool openQuote = false;
  // A BeginPos past the range skips the loop, so EndPos becomes last + 1 with nothing read.
  Integer i = std::min(BeginPos, last + 1);
  while (i <= last) {
    Char c = S[i - 1];
    // Blanks are passed over only with AllowWhitespace. A blank after a part sets afterBlank, so
    // "'a' 'b'" stops at the second quote rather than joining the two parts.
    if (AllowWhitespace && IsBlank(c)) {
      if (!expectPart) afterBlank = true;
      ++i;
      continue;
    }
    // "+" joins parts only after a part has been read: "'a'+'b'" gives ab, and a leading "+" ends
    // the scan.
    if (!expectPart && AllowPlusConcat && c == u'+') {
      expectPart = true;
      afterBlank = false;
      ++i;
      continue;
    }
    // Both pipe characters must lie inside the range; a single "|" ends the scan.
    if (!expectPart && AllowPipeConcat && c == u'|' && i < last && S[i] == u'|') {
      expectPart = true;
      afterBlank = false;
      i += 2;
      continue;
    }
    if (afterBlank) break;
    // Digits stop adding once the code passes 0xFFFF but are still consumed, and the result is cut
    // to 16 bits: "#70000" gives 70000 - 65536 = 4464.
    if (pound && c == u'#') {
      Integer j = i + 1;
      UInt64 code = 0;
      while (j <= last && IsDigit(S[j - 1])) {
        if (code <= 0xFFFF) code = code * 10 + (S[j - 1] - u'0');
        ++j;
      }
      if (j == i + 1) break;  // "#" without a code is not part of a literal
      value += static_cast<Char>(code & 0xFFFF);
      expectPart = false;
      i = j;
      continue;
    }
    // Inside the quotes a doubled quote adds one quote: 'it''s' reads as it's. Reaching the end of
    // the range with the quote still open fails the whole read.
    if (isQuote(c)) {
      const Char q = c;
      ++i;
      openQuote = true;
      while (i <= last) {
        Char d = S[i - 1];
        if (d == q) {
          if (i < last && S[i] == q) {
            value += q;
            i += 2;
            continue;
          }
          ++i;
          openQuote = false;
          break;
        }
        value += d;
        ++i;
      }
      if (openQuote) break;
      expectPart = false;
      continue;
    }
    // Any other character ends the literal; EndPos is left pointing at it.
    break;
  }
  EndPos = i;
  // With AllowWhitespace but without TolerateHangingChars, "'a' x" fails: the scan stops at x
  // while x is still inside the range.
  bool ok =
      !openQuote && (i > last || TolerateHangingChars) && (!expectPart || TolerateHangingConcat);
  Value = ok ? value : String();
  return ok;
}

// Whitespace is trimmed here and then refused inside, so two quoted parts separated by a blank are
// not one literal.
bool isLitCriteria(const String& S, Char LitChar, bool AllowWhitespace) {
  const String s = AllowWhitespace ? Trim(S) : S;
  if (s.size() < 2) return false;
  // The text must read as one literal from end to end: a text that merely starts and ends with
  // a quote ("'a' or 1=1 or 'b'") is not one, nor is one whose inner quotes are not doubled.
  Char style = LitChar;
  // For the ' ' style, a double quote at either end selects double-quote reading; otherwise single
  // quotes plus #nn codes.
  if (LitChar == u' ') style = (s.front() == u'"' || s.back() == u'"') ? u'"' : u'#';
  String value;
  Integer b = 1, e = 0;
  return exLitCriteria(s, value, b, e, style, false, false, false, false, false);
}

String cvLitCriteria(const String& S, Char LitChar) {
  // Both the '#' and the ' ' style write single quotes; an empty S becomes two quotes.
  const Char q = (LitChar == u'#' || LitChar == u' ') ? u'\'' : LitChar;
  if (S.empty()) return String(2, q);
  String r;
  bool inQuote = false;
  for (Char c : S) {
    // Only the '#' style writes control characters as codes, closing any open quoted run first:
    // "a" followed by a tab becomes 'a'#9.
    if (LitChar == u'#' && c < u' ') {
      if (inQuote) {
        r += q;
        inQuote = false;
      }
      r += u'#' + IntToStr(static_cast<Integer>(c));
      continue;
    }
    if (!inQuote) {
      r += q;
      inQuote = true;
    }
    if (c == q) r += q;
    r += c;
  }
  if (inQuote) r += q;
  return r;
}

// The test trims, but a text that passes is returned as given, surrounding blanks included.
String mkLitCriteria(const String& S, Char LitChar) {
  return isLitCriteria(S, LitChar, true) ? S : cvLitCriteria(S, LitChar);
}

// No concatenation and no trailing characters are allowed, so "'a'+'b'" comes back unchanged.
String stLitCriteria(const String& S, Char LitChar, bool AllowWhitespace) {
  String value;
  Integer b = 1, e = 0;
  if (exLitCriteria(S, value, b, e, LitChar, AllowWhitespace, false, false, false, false))
    return value;
  return S;
}

// Printable runs are quoted with their quotes doubled, and each control character is joined in as
// a function call: "a", tab, "b" gives 'a' || ASCII_CHAR( 9 ) || 'b'.
String get_DAStringLiteral(const String& S) {
  if (S.empty()) return u"''";
  String r, run;
  auto flush = [&]() {
    if (run.empty()) return;
    if (!r.empty()) r += u" || ";
    r += u'\'' + run + u'\'';
    run.clear();
  };
  for (Char c : S) {
    if (c < u' ') {
      flush();
      if (!r.empty()) r += u" || ";
      r += u"ASCII_CHAR( " + IntToStr(static_cast<Integer>(c)) + u" )";
    } else {
      if (c == u'\'') run += c;
      run += c;
    }
  }
  flush();
  return r;
}

// A value whose fraction is exactly zero (midnight) is written as a date only. The separators are
// quoted in the format so that "/" and ":" are written whatever the locale's separators are, and
// the added 0 makes four fractional digits.
String get_DADateLiteral(TDateTime Value) {
  double whole = 0;
  bool hasTime = std::modf(Value, &whole) != 0;
  String f = hasTime ? u"MM\"/\"dd\"/\"yyyy hh\":\"nn\":\"ss\".\"zzz\"0\"" : u"MM\"/\"dd\"/\"yyyy";
  return u'\'' + FormatDateTime(f, Value) + u'\'';
}

// Either quote style is removed first; the inner text is read with the current locale's date
// format.
String get_DADateSLiteral(const String& S, Integer DaysToAdd) {
  String text = stLitCriteria(S, u' ', true);
  return get_DADateLiteral(StrToDateTime(text) + DaysToAdd);
}

// Only the current decimal separator changes; with "," as separator, 1,5 becomes 1.5 and any other
// character stays.
String get_DANumericLiteral(const String& S) {
  String r = S;
  for (Char& c : r)
    if (c == FormatSettings.DecimalSeparator) c = u'.';
  return r;
}

namespace {

// A separator as a pattern element of the wildcard matcher.
String PatternChar(Char C) {
  // A separator that is itself a wildcard or set character is wrapped as a one-character set, so
  // the matcher takes it literally.
  if (C == u'*' || C == u'?' || C == u'[' || C == u']') return String(u"[") + C + u"]";
  return String(1, C);
}

// The trailing "*" lets the shape match just the start of the text: d/d/dd with "/" as separator
// becomes [0-9]/[0-9]/[0-9][0-9]*.
String ExpandDatePattern(const Char* Shape) {
  // d a digit, m a letter, / the date separator, : the time separator.
  String r;
  for (const Char* p = Shape; *p; ++p) {
    switch (*p) {
      case u'd': r += u"[0-9]"; break;
      case u'm': r += u"[a-z]"; break;
      case u'/': r += PatternChar(FormatSettings.DateSeparator); break;
      case u':': r += PatternChar(FormatSettings.TimeSeparator); break;
      default: r += *p;
    }
  }
  return r + u'*';
}

}  // namespace

Integer get_DateLength(const String& S) {
  static const struct {
    const Char* Shape;
    Integer Length;
  } Dates[] = {
      {u"dd/mmm/dddd", 11}, {u"dd/dd/dddd", 10}, {u"d/mmm/dddd", 10}, {u"dd/d/dddd", 9},
      {u"dd/mmm/dd", 9},    {u"d/dd/dddd", 9},   {u"d/mmm/dd", 8},    {u"dd/dd/dd", 8},
      {u"d/d/dddd", 8},     {u"dd/d/dd", 7},     {u"d/dd/dd", 7},     {u"d/d/dd", 6},
  };
  // The shapes are tried longest first. Because each matches only a prefix, dd/dd/dd would also
  // match the start of a dd/dd/dddd text and report 8 where 10 is right.
  for (const auto& d : Dates)
    if (IsMatch(ExpandDatePattern(d.Shape), S)) return d.Length;
  return 0;
}

// The date found at the start is cut off (all of the text stays when there is none), and the
// remainder must begin with an hour and minute; seconds may follow.
bool get_HasTime(const String& S) {
  String t = Trim(S);
  t = Trim(Copy(t, get_DateLength(t) + 1));
  for (const Char* shape : {u"dd:dd", u"d:dd", u"d:d"})
    if (IsMatch(ExpandDatePattern(shape), t)) return true;
  return false;
}
