// Text helpers of the SQL parser: sub-strings and splicing, delimited lists, field-name lists
// and small character utilities.
#include <algorithm>

#include "Classes.h"
#include "DA_ParseSQL.h"
#include "DA_ParseSQLScan.h"
#include "Guards.h"
#include "SysUtils.h"

using namespace DA_ParseSQLScan;

// Drops every literal and everything inside round brackets. A double-quoted text outside brackets
// is kept only with aAllowDoubleQuotes. Upper-casing, when asked for, runs on the result.
String StripLitsAndRounds(const String& SQL, bool aAllowDoubleQuotes, bool aNonLitsUpperCase) {
  String r;
  r.reserve(SQL.size());
  const Integer len = Len(SQL);
  Integer depth = 0;
  Integer i = 1;
  while (i <= len) {
    const Char c = SQL[i - 1];
    if (const Char close = QStringAt(SQL, i, len)) {  // a q-string is a single-quoted literal
      i = SkipQStringBody(SQL, i + 3, len, close);
      continue;
    }
    if (c == u'\'' || c == u'"') {
      // The literal runs to the next quote of its kind (a doubled quote reopens it).
      Integer j = i + 1;
      while (j <= len && SQL[j - 1] != c) ++j;
      // A literal left open runs to the end of the string.
      const Integer after = std::min(j + 1, len + 1);
      if (c == u'"' && aAllowDoubleQuotes && depth == 0) r += Copy(SQL, i, after - i);
      i = after;
      continue;
    }
    if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      // An unmatched ')' is ignored, so the depth never goes below zero.
      if (depth > 0) --depth;
    } else if (depth == 0) {
      r += c;
    }
    ++i;
  }
  if (aNonLitsUpperCase) NonLitsUpperCase(r, true);
  return r;
}

// Any character at or below the blank is a delimiter. '/' and '-' count only when
// CommentsAreDelimiter is set.
bool IsDelim(Char C, bool CommentsAreDelimiter) {
  switch (C) {
    case u'(':
    case u')':
    case u';':
    case u'[':
    case u']': return true;
    case u'/':
    case u'-': return CommentsAreDelimiter;
    default: return C <= u' ';
  }
}

// EndPos is exclusive, and zero means to the end. For example, ("SELECT", 2, 4) gives "EL". A bad
// range gives an empty result.
void SubStrings(const String& S, String& Result, Integer BegPos, Integer EndPos) {
  const Integer len = Len(S);
  if (EndPos == 0) EndPos = len + 1;
  EndPos = std::min(EndPos, len + 1);
  if (BegPos <= 0 || EndPos <= BegPos || BegPos > len) {
    Result.clear();
    return;
  }
  Result =
      S.substr(static_cast<std::size_t>(BegPos - 1), static_cast<std::size_t>(EndPos - BegPos));
}

String SubStrings(const String& S, Integer BegPos, Integer EndPos) {
  String r;
  SubStrings(S, r, BegPos, EndPos);
  return r;
}

// Replaces positions BegPos up to EndPos (exclusive) with Src, trimming each piece and joining
// them with CRLF. Equal positions insert. Invalid positions put Src in front, or at the end with
// AppendIfPosInvalid.
void StuffStrings(String& Dest, const String& Src, Integer BegPos, bool AppendIfPosInvalid,
                  Integer EndPos) {
  const Integer len = Len(Dest);
  if (BegPos <= 0 || EndPos < BegPos) {
    if (AppendIfPosInvalid)
      Dest = Trim(Trim(Dest) + u"\r\n" + Trim(Src));
    else
      Dest = Trim(Trim(Src) + u"\r\n" + Trim(Dest));
    return;
  }
  BegPos = std::min(BegPos, len + 1);
  EndPos = std::min(EndPos, len + 1);
  const String before = Trim(Copy(Dest, 1, BegPos - 1));
  const String after = Trim(Copy(Dest, EndPos, len - EndPos + 1));
  Dest = Trim(before + u"\r\n" + Trim(Src) + u"\r\n" + after);
}

String ExtractListItems(const String& SrcString, Integer& Pos, bool SpaceAsSeparator,
                        bool CRLFAsSeparator, bool SingleQuotes, bool TrimResult,
                        const String& CustomDelimiters) {
  // The default delimiters are ';' and ','. A blank, CR or LF among custom delimiters switches on
  // that kind of separator instead of joining the set.
  String delims = CustomDelimiters.empty() ? String(u";,") : CustomDelimiters;
  bool blanks = SpaceAsSeparator, breaks = CRLFAsSeparator;
  String set;
  for (Char c : delims) {
    if (c == u' ')
      blanks = true;
    else if (c == u'\r' || c == u'\n')
      breaks = true;
    else
      set += c;
  }
  auto inSet = [&set](Char c) { return set.find(c) != String::npos; };
  // A quote or bracket that is itself a delimiter no longer groups text.
  const bool dqIsDelim = inSet(u'"');
  const bool sqIsDelim = inSet(u'\'');
  const bool squareIsDelim = inSet(u'[') || inSet(u']');
  const bool roundIsDelim = inSet(u'(') || inSet(u')');

  const Integer len = Len(SrcString);
  if (Pos < 1) Pos = 1;
  String item;
  bool inDQ = false, inSQ = false;
  Integer square = 0, curly = 0;
  Integer i = Pos;
  bool hitDelim = false;
  while (i <= len) {
    const Char c = SrcString[i - 1];
    if (inDQ) {
      if (c == u'"') inDQ = false;
    } else if (inSQ) {
      if (c == u'\'') inSQ = false;
    } else {
      // Delimiters count only outside quotes and brackets.
      const bool atTop = square == 0 && curly == 0;
      const bool isDelim =
          atTop && (inSet(c) || (blanks && c == u' ') || (breaks && (c == u'\r' || c == u'\n')));
      if (isDelim) {
        hitDelim = true;
        ++i;
        break;
      }
      if (c == u'"' && !dqIsDelim)
        inDQ = true;
      else if (c == u'\'' && SingleQuotes && !sqIsDelim)
        inSQ = true;
      else if (!squareIsDelim && c == u'[')
        ++square;
      else if (!squareIsDelim && c == u']' && square > 0)
        --square;
      else if (!roundIsDelim && c == u'{')
        ++curly;
      else if (!roundIsDelim && c == u'}' && curly > 0)
        --curly;
    }
    // The delimiter that ended the item is not added to it.
    item += c;
    ++i;
  }
  // A run of blanks after a blank-separated item is skipped, so "a   b" gives "a" and then "b".
  if (hitDelim && blanks)
    while (i <= len && SrcString[i - 1] == u' ') ++i;
  Pos = i;
  return TrimResult ? Trim(item) : item;
}

void ExtractItemsIntoList(const String& ItemsString, TStrings* ItemsList, bool SpaceAsSeparator,
                          bool CRLFAsSeparator, bool SingleQuotes, bool TrimResult,
                          const String& CustomDelimiters) {
  if (!ItemsList) return;
  TUpdateGuard Updating(ItemsList);
  {
    ItemsList->Clear();
    Integer pos = 1;
    // Each call advances pos by at least one, so the loop ends. A trailing delimiter adds no empty
    // item, but a leading one does.
    while (pos <= Len(ItemsString))
      ItemsList->Add(ExtractListItems(ItemsString, pos, SpaceAsSeparator, CRLFAsSeparator,
                                      SingleQuotes, TrimResult, CustomDelimiters));
  }
}

String CompactListIntoItems(TStrings* ItemsList, Char ASeparator) {
  String r;
  if (!ItemsList) return r;
  for (Integer i = 0; i < ItemsList->Count(); ++i) {
    // The separator goes only between items, never after the last one.
    if (i > 0) r += ASeparator;
    r += ItemsList->Strings(i);
  }
  return r;
}

String ExtractFieldName(const String& FieldNames, Integer& Pos, bool SpaceAsSeparator) {
  const Integer len = Len(FieldNames);
  if (Pos < 1) Pos = 1;
  Integer i = Pos;
  bool inDQ = false;
  Integer square = 0, curly = 0;
  // Quotes, square brackets and curly brackets group the name. The separators are ',', ';', CR,
  // LF, and a blank when SpaceAsSeparator is set.
  while (i <= len) {
    const Char c = FieldNames[i - 1];
    if (inDQ) {
      if (c == u'"') inDQ = false;
    } else if (c == u'"') {
      inDQ = true;
    } else if (c == u'[') {
      ++square;
    } else if (c == u']') {
      if (square > 0) --square;
    } else if (c == u'{') {
      ++curly;
    } else if (c == u'}') {
      if (curly > 0) --curly;
    } else if (square == 0 && curly == 0 &&
               (c == u',' || c == u';' || c == u'\r' || c == u'\n' ||
                (SpaceAsSeparator && c == u' '))) {
      break;
    }
    ++i;
  }
  const String r = Trim(Copy(FieldNames, Pos, i - Pos));
  // Pos moves past the separator and never beyond len + 1.
  Pos = std::min(i + 1, len + 1);
  // A CR LF pair is one separator.
  if (i <= len && FieldNames[i - 1] == u'\r' && Pos <= len && FieldNames[Pos - 1] == u'\n') ++Pos;
  return r;
}

void ExtractFieldsIntoList(const String& FieldNames, TStrings* Links, bool SpaceAsSeparator) {
  if (!Links) return;
  Links->Clear();
  Integer pos = 1;
  while (pos <= Len(FieldNames)) {
    const String name = ExtractFieldName(FieldNames, pos, SpaceAsSeparator);
    // Empty names are skipped, so "a,,b" gives a and b.
    if (!name.empty()) Links->Add(name);
  }
}

String strip_char(const String& S, Char ch) {
  String r;
  r.reserve(S.size());
  for (Char c : S)
    if (c != ch) r += c;
  return r;
}

namespace {

template <class Str>
Str StripBeg(const Str& S, const Str& aCharVals) {
  std::size_t b = 0;
  while (b < S.size() && aCharVals.find(S[b]) != Str::npos) ++b;
  return S.substr(b);
}

template <class Str>
Str StripEnd(const Str& S, const Str& aCharVals) {
  std::size_t e = S.size();
  while (e > 0 && aCharVals.find(S[e - 1]) != Str::npos) --e;
  return S.substr(0, e);
}

}  // namespace

String strip_chars_beg(const String& S, const String& aCharVals) { return StripBeg(S, aCharVals); }
String strip_chars_end(const String& S, const String& aCharVals) { return StripEnd(S, aCharVals); }
RawByteString strip_chars_beg(const RawByteString& S, const RawByteString& aCharVals) {
  return StripBeg(S, aCharVals);
}
RawByteString strip_chars_end(const RawByteString& S, const RawByteString& aCharVals) {
  return StripEnd(S, aCharVals);
}

void swap_chars(String& S, const String& aCharVals, Char ch) {
  for (Char& c : S)
    if (aCharVals.find(c) != String::npos) c = ch;
}

void replace_string(String& S, const String& aFind, const String& AReplaceText) {
  // Every occurrence is replaced, not only the first.
  S = StringReplace(S, aFind, AReplaceText, TReplaceFlags{rfReplaceAll});
}

String SupplySingleCharDots(const String& S) {
  String r;
  r.reserve(S.size() + 8);
  const std::size_t n = S.size();
  for (std::size_t i = 0; i < n; ++i) {
    r += S[i];
    // A one-character word followed by a blank gets a dot. For example, "A B C" becomes "A. B. C",
    // since the last C has nothing after it.
    const bool single =
        S[i] != u' ' && (i == 0 || S[i - 1] == u' ') && i + 1 < n && S[i + 1] == u' ';
    if (single) r += u'.';
  }
  return r;
}
