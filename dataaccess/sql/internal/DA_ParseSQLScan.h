// Internal pieces of the SQL scanner shared by the parser's source files; private to the library
// (an internal/ folder is on no other target's include path).
#pragma once

#include <algorithm>
#include <vector>

#include "DA_ParseSQL.h"

namespace DA_ParseSQLScan {

inline Integer Len(const String& S) { return static_cast<Integer>(S.size()); }
// The character at Pos, a carriage return past either end.
inline Char CharAtOrCR(const String& S, Integer Pos, Integer Length) {
  return (Pos >= 1 && Pos <= Length) ? S[Pos - 1] : u'\r';
}
inline Char UpAscii(Char C) { return (C >= u'a' && C <= u'z') ? Char(C - 32) : C; }

// A q-string (q'{...}', q'(...)', q'[...]', q'<...>' or q'x...x' with any other character x)
// opens at i: a "q" that starts a word, a quote and the delimiter. Returns the character that
// closes it (before the final quote), or 0 when no q-string opens there.
inline bool IsIdentChar(Char C) {
  return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') ||
         C == u'_' || C == u'$' || C >= 128;
}
inline Char QStringAt(const String& S, Integer i, Integer last) {
  if (i + 2 > last || (S[i - 1] != u'q' && S[i - 1] != u'Q') || S[i] != u'\'') return 0;
  if (i > 1 && (IsIdentChar(S[i - 2]) || S[i - 2] == u'"')) return 0;  // a name ending in q
  const Char d = S[i + 1];
  if (d <= u' ') return 0;  // the delimiter is a visible character
  switch (d) {
    case u'{': return u'}';
    case u'(': return u')';
    case u'[': return u']';
    case u'<': return u'>';
    default: return d;
  }
}
// The position after a q-string whose text starts at i (after its opening q, quote and
// delimiter) and closes with Close and a quote; last + 1 when it stays open.
inline Integer SkipQStringBody(const String& S, Integer i, Integer last, Char Close) {
  for (Integer j = i; j < last; ++j)
    if (S[j - 1] == Close && S[j] == u'\'') return j + 2;
  return last + 1;
}

struct TScanState {
  bool L1 = false;  // inside '...' (or a q-string, see QC)
  Char QC = 0;      // inside a q-string: the character that closes it before the quote
  bool L2 = false;  // inside "..."
  bool LC = false;  // line comment ("--" sets BC too)
  bool BC = false;  // block comment
  Integer RB = 0;   // round bracket level
  Integer SB = 0;   // square bracket level
};

// One scanner step at Pos; returns the width of what it recognised (0 = nothing).
inline Integer Step(const String& S, Integer Pos, TScanState& st) {
  const Integer len = Len(S);
  const Char c = CharAtOrCR(S, Pos, len);
  const Char n = CharAtOrCR(S, Pos + 1, len);
  if (st.LC) {
    if (c == u'\r' || c == u'\n') {
      st.LC = false;
      st.BC = false;
      Integer w = (n == u'\r' || n == u'\n') ? 2 : 1;
      const Integer past = std::max<Integer>(0, Pos + w - 1 - len);
      return std::max<Integer>(0, w - std::min(w, past));
    }
    return 0;
  }
  if (st.BC) {
    if (c == u'*' && n == u'/') {
      st.BC = false;
      return 2;
    }
    return 0;
  }
  if (st.L1) {
    if (st.QC != 0) {
      if (c == st.QC && n == u'\'' && Pos < len) {
        st.L1 = false;
        st.QC = 0;
        return 2;
      }
      return 0;
    }
    if (c == u'\'') {
      st.L1 = false;
      return 1;
    }
    return 0;
  }
  if (st.L2) {
    if (c == u'"') {
      st.L2 = false;
      return 1;
    }
    return 0;
  }
  switch (c) {
    case u'q':
    case u'Q':
      if (const Char close = QStringAt(S, Pos, len)) {
        st.L1 = true;
        st.QC = close;
        return 3;
      }
      return 0;
    case u'\'': st.L1 = true; return 1;
    case u'"': st.L2 = true; return 1;
    case u'(':
      if (st.RB == DA_BracketCountOff) return 0;
      ++st.RB;
      return 1;
    case u')':
      if (st.RB == DA_BracketCountOff) return 0;
      --st.RB;
      return 1;
    case u'[':
      if (st.SB == DA_BracketCountOff) return 0;
      ++st.SB;
      return 1;
    case u']':
      if (st.SB == DA_BracketCountOff) return 0;
      --st.SB;
      return 1;
    case u'-':
      if (n == u'-' && Pos < len) {
        st.LC = true;
        st.BC = true;
        return 2;
      }
      return 0;
    case u'/':
      if (Pos >= len) return 0;
      if (n == u'/') {
        st.LC = true;
        return 2;
      }
      if (n == u'*') {
        st.BC = true;
        return 2;
      }
      return 0;
    default: return 0;
  }
}

// Whether a comment ("/*", "//" or "--") starts at i; both characters must lie within last.
inline bool CommentAt(const String& S, Integer i, Integer last) {
  if (i >= last) return false;
  const Char c = S[i - 1], n = S[i];
  return (c == u'/' && (n == u'*' || n == u'/')) || (c == u'-' && n == u'-');
}

// The position after the comment that starts at i (which must be one): past the "*/" of a
// block comment (last + 1 when it stays open), at the line break that ends a line comment.
inline Integer SkipComment(const String& S, Integer i, Integer last) {
  if (S[i - 1] == u'/' && S[i] == u'*') {
    Integer j = i + 2;
    while (j < last && !(S[j - 1] == u'*' && S[j] == u'/')) ++j;
    return j < last ? j + 2 : last + 1;
  }
  Integer j = i + 2;
  while (j <= last && S[j - 1] != u'\r' && S[j - 1] != u'\n') ++j;
  return j;
}

// Moves over blanks and comments between i and last; returns the first other position.
Integer SkipBlanksAndComments(const String& S, Integer i, Integer last);

// Character classes of ASCII for the scanner's fast paths.
enum : unsigned char { ccScan = 1, ccDelim = 2 };
struct TCharClasses {
  unsigned char C[128] = {};
  constexpr TCharClasses() {
    for (const char* p = "'\"()[]-/qQ"; *p; ++p) C[static_cast<unsigned char>(*p)] |= ccScan;
    for (int c = 0; c <= ' '; ++c) C[c] |= ccDelim;
    for (const char* p = "();[]/-"; *p; ++p) C[static_cast<unsigned char>(*p)] |= ccDelim;
  }
};
inline constexpr TCharClasses kCharClasses{};
// Whether C can change the scanner's state outside literals and comments ("q" may open a
// q-string).
inline bool IsScanChar(Char C) { return C < 128 && (kCharClasses.C[C] & ccScan); }
// An ordinary character: no scanner state, no delimiter.
inline bool IsPlainChar(Char C) { return C >= 128 || !(kCharClasses.C[C] & (ccScan | ccDelim)); }

struct TWord {
  String W;           // upper case, escapes resolved
  bool RunL = false;  // may run into the characters before it
  bool RunR = false;  // may run into the characters after it
};
struct TPhrase {
  std::vector<TWord> Words;
  String Text;  // the words joined by single blanks
  // The word FROM alone: it is no clause keyword where it ends IS [NOT] DISTINCT FROM.
  bool IsFrom = false;
};
struct TPreparedTerms {
  std::vector<TPhrase> Phrases;
  std::vector<Char> Chars;
  bool CharMask[128] = {};    // the ASCII terminator characters
  bool AnyWide = false;       // a terminator character above ASCII
  bool WordRest[128] = {};    // ordinary characters that are no terminator: the rest of a word
  bool FirstMask[128] = {};   // first letters of the phrases (upper case)
  bool AnyWideFirst = false;  // a phrase starting above ASCII
  bool EndIsTerm = false;
  bool RoundOff = false;
  bool SquareOff = false;
};

void PreparePhrase(const String& Text, TPhrase& P);
void PrepareTerms(const TDA_ParseTerms& TermKeys, TPreparedTerms& T);
// Whether a word ending before position e ends at a delimiter (or the end of the text).
bool WordEndsHere(const String& S, Integer e);
// The position after the phrase when it stands at i (within last), else 0.
Integer MatchPhrase(const String& S, Integer i, Integer last, const TPhrase& P);
// Whether the FROM at i ends the predicate IS [NOT] DISTINCT FROM.
bool IsDistinctFromAt(const String& S, Integer i);
// Whether the upper-case word stands at i as a whole word.
bool IsWordAt(const String& S, Integer i, Integer last, const Char* Word);
// State, when given, is the scanner state at BegPos (in) and at the terminator (out, on success).
bool ParseStrPrepared(const String& SQL, const TPhrase& Key, TDA_ParseFlags Flags,
                      const TPreparedTerms& T, Integer& BegPos, Integer& EndPos,
                      String& TermKeyWord, TScanState* State = nullptr);

// The keywords that open the sections found from the start of a statement, located together in
// one pass: each hit is where the keyword's own finder would find it, with the scanner state
// there, so that finder can start at the hit instead of scanning the text before it again.
enum TSectionKeyword {
  skFrom,
  skWhere,
  skGroup,
  skHaving,
  skUnion,
  skPlan,
  skOrder,
  skRows,
  skForUpdate,
  skOffset,
  skFetch,
  skWithLock,
  skCount
};
struct TKeywordHit {
  Integer Pos = -1;  // -1: the keyword is not there
  TScanState State;
};
void LocateSectionKeywords(const String& SQL, TKeywordHit (&Hits)[skCount]);
// The section of keyword K given its hit; the same result as the section's finder.
bool FindSectionAt(const String& SQL, TSectionKeyword K, const TKeywordHit& Hit, Integer& BegPos,
                   Integer& EndPos);

}  // namespace DA_ParseSQLScan
