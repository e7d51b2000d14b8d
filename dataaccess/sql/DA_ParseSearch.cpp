// Searches in SQL text that skip quoted text, brackets and comments; wildcards, LIKE and the
// search prefixes of a user's search value.
#include "DA_Parse.h"
#include "DA_ParseSQLScan.h"
#include "SysUtils.h"

namespace {

Integer Len(const String& S) { return static_cast<Integer>(S.size()); }

// S[i] with a 1-based index; 0 outside the text.
Char At(const String& S, Integer i) { return (i >= 1 && i <= Len(S)) ? S[i - 1] : Char(0); }

bool SameChar(Char A, Char B, bool CaseInsensitive) {
  return A == B || (CaseInsensitive && AnsiUpCase(A) == AnsiUpCase(B));
}

bool MatchesAt(const String& Sub, const String& S, Integer i, bool CaseInsensitive) {
  if (i < 1 || i + Len(Sub) - 1 > Len(S)) return false;
  for (Integer k = 0; k < Len(Sub); ++k)
    if (!SameChar(S[i - 1 + k], Sub[k], CaseInsensitive)) return false;
  return true;
}

}  // namespace

Integer getLitSafePos(Char C, const String& S, Integer Start, bool SkipDoubleQuoted,
                      bool SkipSingleQuoted) {
  Char quote = 0;
  for (Integer i = std::max(Start, 1); i <= Len(S); ++i) {
    Char c = S[i - 1];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == C) return i;
    if (SkipSingleQuoted) {
      if (const Char close = DA_ParseSQLScan::QStringAt(S, i, Len(S))) {
        i = DA_ParseSQLScan::SkipQStringBody(S, i + 3, Len(S), close) - 1;
        continue;
      }
    }
    if ((c == u'"' && SkipDoubleQuoted) || (c == u'\'' && SkipSingleQuoted)) quote = c;
  }
  return 0;
}

Integer getLitsRoundSafePos(Char C, const String& S, Integer Start) {
  Char quote = 0;
  Integer depth = 0;
  for (Integer i = std::max(Start, 1); i <= Len(S); ++i) {
    Char c = S[i - 1];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == C && depth == 0) return i;
    if (c == u'"' || c == u'\'')
      quote = c;
    else if (c == u'(')
      ++depth;
    else if (c == u')' && depth > 0)
      --depth;
  }
  return 0;
}

Integer getLitSafePosFromRight(Char C, const String& S, Integer Count, bool TokenOnly) {
  Integer n = (Count <= 0 || Count > Len(S)) ? Len(S) : Count;
  bool inQuote = false;
  for (Integer i = n; i >= 1; --i) {
    Char c = S[i - 1];
    if (inQuote) {
      if (c == u'"') inQuote = false;
      continue;
    }
    if (c == C) return i;
    if (c == u'"')
      inQuote = true;
    else if (TokenOnly && CharIsDelimiter(c, false, false, false, false))
      return 0;
  }
  return 0;
}

Integer getLitSafeStrPos(const String& Sub, const String& S, Integer Start, bool SkipSingleQuoted,
                         bool SkipDoubleQuoted, bool CaseInsensitive) {
  if (Sub.empty()) return 0;
  // One character: double-quoted text is always passed over, single-quoted text as asked. Passed
  // as never skipped, a comma inside a quoted value split it: a refine string's text holding a
  // comma ('n3,') was read as two levels and its window opened at the top.
  if (Sub.size() == 1) return getLitSafePos(Sub[0], S, Start, true, SkipSingleQuoted);
  bool inSingle = false, inDouble = false;
  for (Integer i = std::max(Start, 1); i <= Len(S); ++i) {
    Char c = S[i - 1];
    if (inSingle) {
      if (c == u'\'') inSingle = false;
      if (SkipSingleQuoted) continue;
    } else if (inDouble) {
      if (c == u'"') inDouble = false;
      if (SkipDoubleQuoted) continue;
    } else if (c == u'\'') {
      inSingle = true;
      if (SkipSingleQuoted) continue;
    } else if (c == u'"') {
      inDouble = true;
      if (SkipDoubleQuoted) continue;
    }
    // Text inside double quotes is an identifier: it compares exactly.
    if (MatchesAt(Sub, S, i, CaseInsensitive && !inDouble)) return i;
  }
  return 0;
}

namespace {

// What a search walks past without looking for a match in it.
struct TSkipRules {
  bool SingleQuoted;
  bool DoubleQuoted;
  bool RoundBrackets;
  bool SquareBrackets;
  bool Comments;       // "/* */" and "--" to the end of the line
  bool SlashComments;  // also "//" to the end of the line; a carriage return ends it too
};

// Walks S from Start and returns the first position outside the skipped quotes, comments and
// brackets at which Accept(i) holds; 0 when there is none. Brackets count only outside quotes
// and comments.
template <class F>
Integer FindOutside(const String& S, Integer Start, const TSkipRules& R, F&& Accept) {
  Char quote = 0;
  bool inBlock = false, inLine = false;
  Integer round = 0, square = 0;
  Integer i = std::max(Start, 1);
  while (i <= Len(S)) {
    Char c = S[i - 1];
    Char next = At(S, i + 1);
    if (inBlock) {
      if (c == u'*' && next == u'/') {
        inBlock = false;
        i += 2;
      } else {
        ++i;
      }
      continue;
    }
    if (inLine) {
      if (c == u'\n') {
        inLine = false;
      } else if (c == u'\r' && R.SlashComments) {
        // CR LF ends the line as one break.
        inLine = false;
        if (next == u'\n') ++i;
      }
      ++i;
      continue;
    }
    if (quote) {
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    if (R.Comments && c == u'/' && next == u'*') {
      inBlock = true;
      i += 2;
      continue;
    }
    if (R.Comments &&
        ((c == u'-' && next == u'-') || (R.SlashComments && c == u'/' && next == u'/'))) {
      inLine = true;
      i += 2;
      continue;
    }
    if ((c == u'\'' && R.SingleQuoted) || (c == u'"' && R.DoubleQuoted)) {
      quote = c;
      ++i;
      continue;
    }
    if (round == 0 && square == 0 && Accept(i)) return i;
    if (R.RoundBrackets) {
      if (c == u'(')
        ++round;
      else if (c == u')' && round > 0)
        --round;
    }
    if (R.SquareBrackets) {
      if (c == u'[')
        ++square;
      else if (c == u']' && square > 0)
        --square;
    }
    ++i;
  }
  return 0;
}

}  // namespace

Integer getStrPos(const String& Sub, const String& S, Integer Start, bool CaseInsensitive,
                  bool SkipSingleQuoted, bool SkipDoubleQuoted, bool SkipRoundBrackets,
                  bool SkipSquareBrackets, bool SkipComments) {
  if (Sub.empty()) return 0;
  const TSkipRules R{SkipSingleQuoted,   SkipDoubleQuoted, SkipRoundBrackets,
                     SkipSquareBrackets, SkipComments,     false};
  return FindOutside(S, Start, R, [&](Integer i) { return MatchesAt(Sub, S, i, CaseInsensitive); });
}

Integer getLitsRoundSafeStrPos(const String& Sub, const String& S, Integer Start, bool,
                               bool WholeToken) {
  if (Sub.empty()) return 0;
  const TSkipRules R{true, true, true, false, true, true};
  return FindOutside(S, Start, R, [&](Integer i) {
    if (!MatchesAt(Sub, S, i, true)) return false;
    if (!WholeToken) return true;
    // A whole token stands between delimiters (the colon counts, period, dash and math not).
    const Integer after = i + Len(Sub);
    return (i == 1 || CharIsDelimiter(S[i - 2], false, false, false, true)) &&
           (after > Len(S) || CharIsDelimiter(S[after - 1], false, false, false, true));
  });
}

bool contains_sqlwildcards(const String& S, Char EscapeChar) {
  for (std::size_t i = 0; i < S.size(); ++i) {
    Char c = S[i];
    if (c == EscapeChar) {
      ++i;
      continue;
    }
    if (c == u'%' || c == u'_') return true;
  }
  return false;
}

String convert_wildcards_tosql(const String& S, Char EscapeChar) {
  String r;
  r.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    Char c = S[i];
    if (c == EscapeChar) {
      if (i + 1 >= S.size()) {
        r += c;
        break;
      }
      Char n = S[++i];
      if (n == u'%' || n == u'_' || n == EscapeChar) r += c;
      r += n;
      continue;
    }
    r += c == u'*' ? u'%' : c == u'?' ? u'_' : c;
  }
  return r;
}

String strip_escapechar(const String& S, Char EscapeChar) {
  String r;
  r.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (S[i] == EscapeChar && i + 1 < S.size()) ++i;
    r += S[i];
  }
  return r;
}

bool beginswith_sqllike(const String& S) {
  String l = AnsiLowerCase(S);
  return StartsStr(u"like ", l) || StartsStr(u"not like ", l);
}

bool beginswith_sqlsearch(const String& S) {
  static const Char* const Prefixes[] = {
      u"between ",    u"containing ", u"in(",          u"in (",          u"is null",
      u"is not null", u"like ",       u"not like ",    u"not starting ", u"not containing ",
      u"not in(",     u"not in (",    u"not between ", u"starting "};
  String l = AnsiLowerCase(S);
  for (const Char* p : Prefixes)
    if (StartsStr(p, l)) return true;
  return false;
}

namespace {
bool IsRelOp(Char c) { return c == u'!' || c == u'<' || c == u'>' || c == u'='; }
}  // namespace

bool contains_relational_ops(const String& S) {
  for (Char c : S)
    if (IsRelOp(c)) return true;
  return false;
}

Integer rel_op_pos(const String& S) {
  for (Integer i = 1; i <= std::min(4, Len(S)); ++i)
    if (IsRelOp(S[i - 1])) return i;
  return 0;
}

String GetRelOps(String& S) {
  String result;
  String t = Trim(S);
  bool early = false;
  for (Integer i = 1; i <= std::min(3, Len(t)); ++i)
    if (IsRelOp(t[i - 1])) early = true;
  if (early) {
    Integer first = 0;
    for (Integer i = 1; i <= Len(S) && !first; ++i)
      if (IsRelOp(S[i - 1])) first = i;
    bool blanksBefore = first > 0 && Trim(Copy(S, 1, first - 1)).empty();
    Integer p = rel_op_pos(S);
    if (blanksBefore && p > 0) {
      do {
        Char op = S[p - 1];
        if (result != String(1, op)) result += op;
        Delete(S, p, 1);
      } while (rel_op_pos(S) == p && result.size() < 2);
      return result;
    }
  }
  Integer isPos = getLitSafeStrPos(u"IS ", S, 1, true, true, true);
  if (isPos == 0) return result;
  Integer nullPos = getLitSafeStrPos(u" NULL", S, isPos + 2, true, true, true);
  if (nullPos == 0 || !Trim(Copy(S, 1, isPos - 1)).empty()) return result;
  String middle = AnsiUpperCase(Copy(S, isPos + 2, nullPos - isPos - 1));
  result = Pos(u" NOT ", middle) > 0 ? u"IS NOT NULL" : u"IS NULL";
  Delete(S, isPos, nullPos + 5 - isPos);
  return result;
}

bool LikeCompare(const String& Text, const String& Pattern, bool IgnoreCase, Char EscapeChar) {
  // Walks pattern and text together; on a mismatch after a "%" the text position behind that
  // "%" moves on by one and the rest of the pattern is tried again, so every split is reached.
  const std::size_t tn = Text.size(), pn = Pattern.size();
  std::size_t p = 0, t = 0;
  bool star = false;
  std::size_t starP = 0, starT = 0;
  while (t < tn) {
    if (p < pn) {
      Char c = Pattern[p];
      std::size_t step = 1;
      bool escaped = false;
      if (c == EscapeChar && p + 1 < pn) {
        c = Pattern[p + 1];
        step = 2;
        escaped = true;
      }
      if (!escaped && c == u'%') {
        star = true;
        p += step;
        starP = p;
        starT = t;
        continue;
      }
      if ((!escaped && c == u'_') || SameChar(c, Text[t], IgnoreCase)) {
        p += step;
        ++t;
        continue;
      }
    }
    if (!star) return false;
    p = starP;
    t = ++starT;
  }
  while (p < pn && Pattern[p] == u'%' && Pattern[p] != EscapeChar) ++p;
  return p == pn;
}
