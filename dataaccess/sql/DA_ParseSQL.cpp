// The lexical scanner, the keyword-phrase finder and the section finders built on it.
#include "DA_ParseSQL.h"

#include <algorithm>

#include "DA_ParseSQLScan.h"
#include "SysUtils.h"

using namespace DA_ParseSQLScan;

// ---------------------------------------------------------------------------------------------
// Scanner

void UpdateState(const String& SQL, Integer Pos, bool& Literal1, bool& Literal2, bool& LineComment,
                 bool& BlockComment, Integer& RoundBracketLevel, Integer& SquareBracketLevel,
                 Integer& SkipIncRequest) {
  // The loose flags are copied into one TScanState, advanced by a single Step at Pos, and copied
  // back, so these callers follow the same stepping rule as ParseStrPrepared. SkipIncRequest
  // receives how far Step says to move.
  TScanState st;
  st.L1 = Literal1;
  st.L2 = Literal2;
  st.LC = LineComment;
  st.BC = BlockComment;
  st.RB = RoundBracketLevel;
  st.SB = SquareBracketLevel;
  // The flags cannot carry a q-string's closing character from call to call: here a q-string's
  // opening is recognised (width 3) and the literal it opens ends at the next quote.
  SkipIncRequest = Step(SQL, Pos, st);
  Literal1 = st.L1;
  Literal2 = st.L2;
  LineComment = st.LC;
  BlockComment = st.BC;
  RoundBracketLevel = st.RB;
  SquareBracketLevel = st.SB;
}

namespace DA_ParseSQLScan {

// Returns the first position in the range that is neither a blank nor the start of a comment, or
// last + 1.
Integer SkipBlanksAndComments(const String& S, Integer i, Integer last) {
  while (i <= last) {
    if (S[i - 1] <= u' ') {
      ++i;
    } else if (CommentAt(S, i, last)) {
      i = SkipComment(S, i, last);
    } else {
      break;
    }
  }
  return i;
}

// Words are split at blanks. A leading or trailing "%" on a word longer than one character sets
// RunL or RunR, letting that word be glued to the text before or after it: "%BY" matches the BY in
// "XBY". Words are decoded with GetCharValues and upper-cased.
void PreparePhrase(const String& Text, TPhrase& P) {
  P.Words.clear();
  P.Text.clear();
  Integer i = 1;
  const Integer len = Len(Text);
  while (i <= len) {
    while (i <= len && Text[i - 1] <= u' ') ++i;
    if (i > len) break;
    Integer j = i;
    while (j <= len && Text[j - 1] > u' ') ++j;
    TWord w;
    String raw = Copy(Text, i, j - i);
    if (raw.size() > 1 && raw.front() == u'%') {
      w.RunL = true;
      raw.erase(0, 1);
    }
    if (raw.size() > 1 && raw.back() == u'%') {
      w.RunR = true;
      raw.pop_back();
    }
    w.W = UpperCase(GetCharValues(raw));
    if (!P.Text.empty()) P.Text += u' ';
    P.Text += w.W;
    if (!w.W.empty()) P.Words.push_back(std::move(w));
    i = j;
  }
  // A plain FROM is marked so that the FROM of IS [NOT] DISTINCT FROM can be refused where it is
  // matched.
  P.IsFrom = P.Words.size() == 1 && P.Words[0].W == u"FROM" && !P.Words[0].RunL;
}

namespace {

// Where a line comment ("--" or "//") starts on the line that holds position j, before j and
// outside literals and block comments; 0 when it has none.
Integer LineCommentBefore(const String& S, Integer j) {
  // Walks back to the start of the line, then steps forward with a fresh state, so a quote or
  // block comment opened earlier on the line hides a later "--" or "//".
  Integer b = j;
  while (b > 1 && S[b - 2] != u'\r' && S[b - 2] != u'\n') --b;
  TScanState st;
  for (Integer i = b; i <= j;) {
    if (!st.L1 && !st.L2 && !st.BC && i < j &&
        ((S[i - 1] == u'-' && S[i] == u'-') || (S[i - 1] == u'/' && S[i] == u'/')))
      return i;
    // Step may report no width; moving at least one keeps the loop going.
    i += std::max<Integer>(1, Step(S, i, st));
  }
  return 0;
}

// The start of the word that ends just before position e (blanks, block comments and the line
// comments of earlier lines before e skipped), or 0 when there is none.
Integer WordBefore(const String& S, Integer e, Integer& WordEnd) {
  // When the blanks crossed include a line break, the previous line may end in a line comment; j
  // then moves before it and the walk goes on. In "x -- note", line break, "FROM", the word before
  // FROM is x.
  Integer j = e - 1;
  for (;;) {
    bool lineBreak = false;
    while (j >= 1 && S[j - 1] <= u' ') {
      lineBreak = lineBreak || S[j - 1] == u'\r' || S[j - 1] == u'\n';
      --j;
    }
    if (lineBreak && j >= 1) {
      const Integer c = LineCommentBefore(S, j);
      if (c > 0) {
        j = c - 1;
        continue;
      }
    }
    if (j >= 2 && S[j - 1] == u'/' && S[j - 2] == u'*') {  // back over a block comment
      Integer k = j - 2;
      while (k >= 2 && !(S[k - 2] == u'/' && S[k - 1] == u'*')) --k;
      if (k < 2) return 0;
      j = k - 2;
      continue;
    }
    break;
  }
  WordEnd = j;
  Integer b = j;
  while (b >= 1 && IsIdentChar(S[b - 1])) --b;
  return b < j ? b + 1 : 0;
}

// The span b..e must match W exactly in length as well as in upper-cased letters, so DISTINCTLY is
// not DISTINCT.
bool WordIs(const String& S, Integer b, Integer e, const Char* W) {
  Integer m = 0;
  for (; W[m]; ++m)
    if (b + m > e || UpAscii(S[b - 1 + m]) != W[m]) return false;
  return b + m == e + 1;
}

}  // namespace

// True for the FROM of "a IS DISTINCT FROM b" and "a IS NOT DISTINCT FROM b", whose word before
// DISTINCT is IS or NOT, so that FROM is never taken for the FROM clause.
bool IsDistinctFromAt(const String& S, Integer i) {
  Integer e = 0;
  const Integer b = WordBefore(S, i, e);
  if (b == 0 || !WordIs(S, b, e, u"DISTINCT")) return false;
  Integer e2 = 0;
  const Integer b2 = WordBefore(S, b, e2);
  return b2 != 0 && (WordIs(S, b2, e2, u"IS") || WordIs(S, b2, e2, u"NOT"));
}

// An empty term makes the end of the text a terminator, and a one-character term is a character
// terminator recorded in CharMask or, above 127, only flagged through AnyWide. A term ending in
// "-" is continued by the next term starting with "-": "GROUP-", "-BY" becomes the phrase GROUP
// BY. A "-" term with nothing to continue stands alone.
void PrepareTerms(const TDA_ParseTerms& TermKeys, TPreparedTerms& T) {
  T.Phrases.clear();
  T.Chars.clear();
  std::fill(std::begin(T.CharMask), std::end(T.CharMask), false);
  T.AnyWide = false;
  T.EndIsTerm = false;
  T.RoundOff = false;
  T.SquareOff = false;
  TPhrase* linking = nullptr;  // the phrase whose last word ended with "-"
  for (const String& key : TermKeys) {
    String k = key;
    if (k.empty()) {
      T.EndIsTerm = true;
      linking = nullptr;
      continue;
    }
    if (k.size() == 1) {
      const Char c = k[0];
      T.Chars.push_back(c);
      if (c < 128)
        T.CharMask[c] = true;
      else
        T.AnyWide = true;
      // A bracket that is a terminator cannot also be counted as nesting, so counting of that
      // bracket kind is switched off.
      if (c == u'(' || c == u')') T.RoundOff = true;
      if (c == u'[' || c == u']') T.SquareOff = true;
      linking = nullptr;
      continue;
    }
    const bool continues = k.front() == u'-';
    if (continues) k.erase(0, 1);
    const bool links = !k.empty() && k.back() == u'-';
    if (links) k.pop_back();
    if (k.size() >= 2 &&
        ((k.front() == u'(' && k.back() == u')') || (k.front() == u'[' && k.back() == u']'))) {
      if (k.front() == u'(')
        T.RoundOff = true;
      else
        T.SquareOff = true;
    }
    TPhrase part;
    PreparePhrase(k, part);
    if (part.Words.empty()) continue;
    if (continues && linking) {
      for (TWord& w : part.Words) linking->Words.push_back(std::move(w));
      linking->Text += u' ' + part.Text;
    } else {
      T.Phrases.push_back(std::move(part));
      linking = &T.Phrases.back();
    }
    if (!links) linking = nullptr;
  }
  // WordRest marks the characters that may go on inside a word already judged; terminator
  // characters are left out, so "a;b" still stops at the ";".
  for (int ch = 0; ch < 128; ++ch) T.WordRest[ch] = IsPlainChar(Char(ch)) && !T.CharMask[ch];
  std::fill(std::begin(T.FirstMask), std::end(T.FirstMask), false);
  T.AnyWideFirst = false;
  // FirstMask holds the first letters of the terminator phrases, for the quick test of whether a
  // word can start a terminator.
  for (TPhrase& p : T.Phrases) {
    p.IsFrom = p.Words.size() == 1 && p.Words[0].W == u"FROM" && !p.Words[0].RunL;
    const Char f = p.Words.front().W[0];
    if (f < 128)
      T.FirstMask[f] = true;
    else
      T.AnyWideFirst = true;
  }
}

// A word ends at the end of the text or at a delimiter.
bool WordEndsHere(const String& S, Integer e) { return e > Len(S) || IsDelim(S[e - 1], true); }

Integer MatchPhrase(const String& S, Integer i, Integer last, const TPhrase& P) {
  for (std::size_t k = 0; k < P.Words.size(); ++k) {
    const TWord& w = P.Words[k];
    if (k > 0) {
      const Integer j = SkipBlanksAndComments(S, i, last);
      if (j == i && !w.RunL) return 0;  // a word needs a separator before it
      i = j;
    }
    const Integer L = Len(w.W);
    if (i + L - 1 > last) return 0;
    for (Integer m = 0; m < L; ++m)
      if (UpAscii(S[i - 1 + m]) != w.W[m]) return 0;
    const Integer e = i + L;
    if (!w.RunR && !WordEndsHere(S, e)) return 0;
    i = e;
  }
  return i;
}

// The word must also end at a delimiter, so BEGINNING is not BEGIN.
bool IsWordAt(const String& S, Integer i, Integer last, const Char* Word) {
  Integer m = 0;
  for (; Word[m]; ++m) {
    if (i + m > last) return false;
    if (UpAscii(S[i - 1 + m]) != Word[m]) return false;
  }
  return WordEndsHere(S, i + m);
}

// Looks in BegPos..EndPos (0 = to the end) for Key outside literals and comments, then for the
// first terminator after it. On success BegPos is the keyword's start, EndPos the terminator's
// start (last + 1 for the end of the text), and TermKeyWord the terminator's text; State, when
// given, starts the scan and receives the state at the terminator. An empty Key counts as found at
// the start.
bool ParseStrPrepared(const String& SQL, const TPhrase& Key, TDA_ParseFlags Flags,
                      const TPreparedTerms& T, Integer& BegPos, Integer& EndPos,
                      String& TermKeyWord, TScanState* State) {
  const Integer len = Len(SQL);
  if (len == 0) return false;
  Integer last = (EndPos <= 0 || EndPos > len) ? len : EndPos;
  const Integer start = std::max<Integer>(1, BegPos);
  if (last < start) return false;

  // pfFirstToken: the keyword must be the first token. pfPairedTokens: a terminator must follow it
  // at once, or the match is dropped. pfScanRoundBrackets searches inside round brackets;
  // pfSkipSquareBrackets ignores square-bracketed text; pfSkipBegEndBrackets ignores text nested
  // in BEGIN or CASE ... END.
  const bool firstToken = Flags.Contains(pfFirstToken);
  const bool paired = Flags.Contains(pfPairedTokens);
  const bool scanRound = Flags.Contains(pfScanRoundBrackets);
  const bool skipSquare = Flags.Contains(pfSkipSquareBrackets);
  const bool skipBegEnd = Flags.Contains(pfSkipBegEndBrackets);
  const bool keyRunL = !Key.Words.empty() && Key.Words.front().RunL;
  bool anyTermRunL = false;
  for (const TPhrase& p : T.Phrases)
    if (p.Words.front().RunL) anyTermRunL = true;

  TScanState st;
  if (State) st = *State;
  if (T.RoundOff) st.RB = DA_BracketCountOff;
  if (T.SquareOff) st.SB = DA_BracketCountOff;

  bool kwFound = Key.Words.empty();
  Integer kwBeg = start;
  Integer beDepth = 0;
  bool wordStart = true;
  Integer i = start;
  // Whole words may be stepped over only when no phrase can begin in the middle of a word.
  const bool fastWords = !keyRunL && !anyTermRunL;
  while (i <= last) {
    // A line comment runs to the next line break; the step over the break ends it.
    if (st.LC) {  // to the line break that ends it
      while (i <= last && SQL[i - 1] != u'\r' && SQL[i - 1] != u'\n') ++i;
      if (i > last) break;
      i += std::max<Integer>(1, Step(SQL, i, st));
      wordStart = true;
      continue;
    }
    if (st.BC) {
      while (i <= last && !(SQL[i - 1] == u'*' && i < len && SQL[i] == u'/')) ++i;
      if (i > last) break;
      i += Step(SQL, i, st);
      wordStart = true;
      continue;
    }
    // Inside a literal nothing counts until its closing quote of the same kind.
    if (st.L1 || st.L2) {
      if (st.QC != 0) {  // a q-string ends at its closing character and a quote
        while (i <= last && !(SQL[i - 1] == st.QC && i < last && SQL[i] == u'\'')) ++i;
        if (i > last) break;
        st.L1 = false;
        st.QC = 0;
        i += 2;
        wordStart = false;
        continue;
      }
      const Char q = st.L1 ? u'\'' : u'"';
      while (i <= last && SQL[i - 1] != q) ++i;
      if (i > last) break;
      st.L1 = st.L2 = false;
      ++i;
      wordStart = false;
      continue;
    }
    const Char c = SQL[i - 1];
    // Bracketed text is passed over unless round brackets are to be scanned; square brackets are
    // passed over only when asked.
    const bool inRound = st.RB > 0 && !scanRound;
    const bool inSquare = st.SB > 0 && skipSquare;
    if (inRound || inSquare) {
      // Only a quote, bracket or comment start can change the state inside brackets, so everything
      // else is skipped in one run.
      if (!IsScanChar(c)) {
        // Nothing inside brackets counts until a quote, bracket or comment comes.
        ++i;
        while (i <= last && !IsScanChar(SQL[i - 1])) ++i;
        continue;
      }
    } else if (wordStart && fastWords && !skipBegEnd && beDepth == 0 && c < 128 && T.WordRest[c]) {
      // A word that cannot be the keyword or a terminator is stepped over whole.
      const Char u = UpAscii(c);
      // After the keyword, a word is tried when it can start a terminator, or always when paired,
      // since any other word drops the keyword. Before it, a word is tried when it starts with the
      // keyword's first letter, or always with pfFirstToken so that a wrong first word can end the
      // search.
      const bool tryHere =
          kwFound ? (T.FirstMask[u] || paired) : (u == Key.Words.front().W[0] || firstToken);
      if (!tryHere) {
        ++i;
        while (i <= last && SQL[i - 1] < 128 && T.WordRest[SQL[i - 1]]) ++i;
        wordStart = false;
        continue;
      }
    } else if (!wordStart && fastWords && (c < 128 ? T.WordRest[c] : !T.AnyWide)) {
      // The rest of a word already judged.
      ++i;
      while (i <= last) {
        const Char d = SQL[i - 1];
        if (!(d < 128 ? T.WordRest[d] : !T.AnyWide)) break;
        ++i;
      }
      continue;
    }
    // A character terminator counts only at depth 0 and after the keyword; EndPos is its own
    // position.
    if (!inRound && !inSquare && beDepth == 0 && kwFound && !T.Chars.empty() &&
        ((c < 128 && T.CharMask[c]) ||
         (c >= 128 && T.AnyWide &&
          std::find(T.Chars.begin(), T.Chars.end(), c) != T.Chars.end()))) {
      BegPos = kwBeg;
      EndPos = i;
      TermKeyWord = String(1, c);
      if (State) *State = st;
      return true;
    }
    // Only "/" and "-" can open a comment; Step enters the comment state so the loop's comment
    // branches take over.
    if ((c == u'/' || c == u'-') && CommentAt(SQL, i, len)) {
      i += Step(SQL, i, st);
      continue;
    }
    // A blank that is itself a terminator character is not passed over here; it is caught by the
    // terminator test.
    if (c <= u' ' && !(T.CharMask[c])) {
      wordStart = true;
      ++i;
      while (i <= last && SQL[i - 1] <= u' ' && !T.CharMask[SQL[i - 1]]) ++i;
      continue;
    }
    // Inside brackets the scan goes one character at a time, stepping over a q-string's opening at
    // once.
    if (inRound || inSquare) {
      const Integer w = Step(SQL, i, st);
      wordStart = IsDelim(c, true);
      i += st.QC != 0 ? w : 1;  // over a q-string's opening at once
      continue;
    }
    if (beDepth == 0) {
      if (!kwFound) {
        // The keyword is tried at a word start, or anywhere when its first word has RunL.
        if ((wordStart && UpAscii(c) == Key.Words.front().W[0]) || keyRunL) {
          const Integer e = MatchPhrase(SQL, i, last, Key);
          if (e && !(Key.IsFrom && IsDistinctFromAt(SQL, i))) {
            kwFound = true;
            kwBeg = i;
            // A paired search with no terminators takes the keyword alone as the hit, EndPos being
            // the position after it.
            if (paired && T.Phrases.empty() && T.Chars.empty()) {
              BegPos = kwBeg;
              EndPos = e;
              TermKeyWord.clear();
              return true;
            }
            // The keyword's own characters move no state (they are letters).
            i = e;
            wordStart = false;
            continue;
          }
        }
        // With pfFirstToken, the first token that is not the keyword ends the search.
        if (firstToken) return false;
      } else {
        // At a word start every phrase may match; inside a word only phrases whose first word has
        // RunL. The loop stops at once when the letter cannot start any terminator.
        if (wordStart || anyTermRunL) {
          const Char u = UpAscii(c);
          const bool maybe = u >= 128 ? T.AnyWideFirst : T.FirstMask[u];
          for (const TPhrase& p : T.Phrases) {
            if (!maybe && !anyTermRunL) break;
            if (!wordStart && !p.Words.front().RunL) continue;
            if (MatchPhrase(SQL, i, last, p) && !(p.IsFrom && IsDistinctFromAt(SQL, i))) {
              BegPos = kwBeg;
              EndPos = i;
              TermKeyWord = p.Text;
              if (State) *State = st;
              return true;
            }
          }
        }
        if (paired) {
          // An empty keyword counts as found at the start only: once dropped it cannot be
          // met again (and has no first word to look for).
          if (firstToken || Key.Words.empty()) return false;
          // Not followed by a terminator: drop this match and look for the keyword again here.
          kwFound = false;
          // i does not move, so the same position is tried as the keyword again.
          continue;
        }
      }
    }
    // BEGIN and CASE both close with END, so nesting is counted over either. The terminator test
    // runs before the count changes: in "BEGIN IF x THEN BEGIN y; END END", the inner END only
    // lowers the depth to 0 and the last END ends the section.
    if (skipBegEnd && wordStart) {
      if (IsWordAt(SQL, i, last, u"BEGIN") || IsWordAt(SQL, i, last, u"CASE"))
        ++beDepth;
      else if (beDepth > 0 && IsWordAt(SQL, i, last, u"END"))
        --beDepth;
    }
    // After anything else the state moves by one Step; a delimiter makes the next character a word
    // start.
    const Integer w = Step(SQL, i, st);
    wordStart = IsDelim(c, true);
    i += st.QC != 0 ? w : 1;
  }
  // With the end of the text as a terminator, a keyword with no later terminator runs to last + 1.
  if (kwFound && T.EndIsTerm) {
    BegPos = kwBeg;
    EndPos = last + 1;
    TermKeyWord.clear();
    return true;
  }
  return false;
}

}  // namespace DA_ParseSQLScan

// Prepares the keyword and terms anew on every call; TFinder keeps them prepared for repeated
// searches.
bool ParseStr(const String& SQL, const String& KeyWord, TDA_ParseFlags ParseFlags,
              const TDA_ParseTerms& TermKeys, Integer& BegPos, Integer& EndPos,
              String& TermKeyWord) {
  TPhrase key;
  PreparePhrase(Trim(KeyWord), key);
  TPreparedTerms terms;
  PrepareTerms(TermKeys, terms);
  return ParseStrPrepared(SQL, key, ParseFlags, terms, BegPos, EndPos, TermKeyWord);
}

// ---------------------------------------------------------------------------------------------
// Section finders

namespace {

// A keyword phrase with its terminators, prepared once.
struct TFinder {
  TPhrase Key;
  TPreparedTerms Terms;
  TDA_ParseFlags Flags;
  TFinder(const Char* KeyWord, std::initializer_list<const Char*> TermKeys, TDA_ParseFlags F)
      : Flags(F) {
    PreparePhrase(KeyWord, Key);
    TDA_ParseTerms t;
    for (const Char* k : TermKeys) t.emplace_back(k);
    PrepareTerms(t, Terms);
  }
  // Works on copies of the positions, so nothing is written on failure except the -1 markers.
  bool Run(const String& SQL, Integer& BegPos, Integer& EndPos, TDA_ParseFlags F) const {
    String term;
    Integer b = BegPos, e = EndPos;
    if (ParseStrPrepared(SQL, Key, F, Terms, b, e, term)) {
      BegPos = b;
      EndPos = e;
      return true;
    }
    BegPos = -1;
    EndPos = -1;
    return false;
  }
  bool Run(const String& SQL, Integer& BegPos, Integer& EndPos) const {
    return Run(SQL, BegPos, EndPos, Flags);
  }
};

// What may follow the row-limiting sections: FOR UPDATE, WITH LOCK, an execute block, ";" and
// the end.
#define DA_TAIL_LOCKS u"FOR-", u"-UPDATE", u"WITH-", u"-LOCK", u"EXECUTE-", u"-BLOCK", u";", u""
// The row limits: ROWS, or OFFSET and FETCH (they never stand together), then the above.
#define DA_TAIL_ROWS u"OFFSET", u"FETCH", u"ROWS", DA_TAIL_LOCKS

// WITH must be the first token. The CTE bodies' SELECTs sit inside round brackets, which are not
// scanned, so the section ends at the main statement's SELECT.
const TFinder& CTEFinder() {
  static const TFinder f(u"WITH",
                         {u"SELECT", u"FROM", u"WHERE", u"GROUP-", u"-BY", u"HAVING", u"UNION",
                          u"PLAN", u"ORDER-", u"-BY", DA_TAIL_ROWS},
                         {pfFirstToken});
  return f;
}
// Each finder is a function-local static, built on first use and reused after that.
const TFinder& SelectFinder() {
  static const TFinder f(u"SELECT",
                         {u"FROM", u"WHERE", u"GROUP-", u"-BY", u"HAVING", u"UNION", u"PLAN",
                          u"ORDER-", u"-BY", DA_TAIL_ROWS},
                         {});
  return f;
}
// UNION is among the terminators, so the FROM of the first branch ends where the next branch
// begins.
const TFinder& FromFinder() {
  static const TFinder f(
      u"FROM",
      {u"WHERE", u"GROUP-", u"-BY", u"HAVING", u"UNION", u"PLAN", u"ORDER-", u"-BY", DA_TAIL_ROWS},
      {});
  return f;
}
const TFinder& WhereFinder() {
  static const TFinder f(
      u"WHERE", {u"ORDER-", u"-BY", u"GROUP-", u"-BY", u"HAVING", u"UNION", u"PLAN", DA_TAIL_ROWS},
      {});
  return f;
}
const TFinder& GroupFinder() {
  // GROUP BY is a two-word phrase, so any blanks or comments may stand between its words.
  static const TFinder f(u"GROUP BY",
                         {u"HAVING", u"UNION", u"PLAN", u"ORDER-", u"-BY", DA_TAIL_ROWS}, {});
  return f;
}
const TFinder& HavingFinder() {
  static const TFinder f(u"HAVING", {u"UNION", u"PLAN", u"ORDER-", u"-BY", DA_TAIL_ROWS}, {});
  return f;
}
const TFinder& UnionFinder() {
  static const TFinder f(u"UNION", {u"PLAN", u"ORDER-", u"-BY", DA_TAIL_ROWS}, {});
  return f;
}
// A PLAN of the first branch of a UNION ends at that UNION.
const TFinder& PlanFinder() {
  static const TFinder f(u"PLAN", {u"UNION", u"ORDER-", u"-BY", DA_TAIL_ROWS}, {});
  return f;
}
const TFinder& OrderFinder() {
  static const TFinder f(u"ORDER BY", {DA_TAIL_ROWS}, {});
  return f;
}
const TFinder& RowsFinder() {
  static const TFinder f(u"ROWS", {DA_TAIL_LOCKS}, {});
  return f;
}
// OFFSET n {ROW | ROWS}: its own ROWS is part of it.
const TFinder& OffsetFinder() {
  static const TFinder f(u"OFFSET", {u"FETCH", DA_TAIL_LOCKS}, {});
  return f;
}
// FETCH {FIRST | NEXT} [n] {ROW | ROWS} ONLY.
const TFinder& FetchFinder() {
  static const TFinder f(u"FETCH", {DA_TAIL_LOCKS}, {});
  return f;
}
const TFinder& ForUpdateFinder() {
  static const TFinder f(u"FOR UPDATE", {u"WITH-", u"-LOCK", u"EXECUTE-", u"-BLOCK", u";", u""},
                         {});
  return f;
}
const TFinder& WithLockFinder() {
  static const TFinder f(u"WITH LOCK", {u"EXECUTE-", u"-BLOCK", u";", u""}, {});
  return f;
}

#undef DA_TAIL_LOCKS
#undef DA_TAIL_ROWS

// skForUpdate and any value not listed get the FOR UPDATE finder.
const TFinder& SectionFinder(TSectionKeyword K) {
  switch (K) {
    case skFrom: return FromFinder();
    case skWhere: return WhereFinder();
    case skGroup: return GroupFinder();
    case skHaving: return HavingFinder();
    case skUnion: return UnionFinder();
    case skPlan: return PlanFinder();
    case skOrder: return OrderFinder();
    case skRows: return RowsFinder();
    case skOffset: return OffsetFinder();
    case skFetch: return FetchFinder();
    case skWithLock: return WithLockFinder();
    default: return ForUpdateFinder();
  }
}

}  // namespace

namespace DA_ParseSQLScan {

// One pass finds the first position of each section keyword together with the scan state there, so
// FindSectionAt can resume from a keyword without rescanning. Every keyword is a terminator of an
// empty key, so each search returns the next keyword met.
void LocateSectionKeywords(const String& SQL, TKeywordHit (&Hits)[skCount]) {
  static const Char* const words[skCount] = {
      u"FROM", u"WHERE",      u"GROUP BY", u"HAVING", u"UNION", u"PLAN",
      u"ORDER BY", u"ROWS", u"FOR UPDATE", u"OFFSET", u"FETCH", u"WITH LOCK"};
  // Every keyword is a phrase of its own here; no linked words are needed to tell them apart.
  static const TPreparedTerms terms = [] {
    TPreparedTerms t;
    for (const Char* w : words) {
      TPhrase p;
      PreparePhrase(w, p);
      t.Phrases.push_back(std::move(p));
    }
    for (int ch = 0; ch < 128; ++ch) t.WordRest[ch] = IsPlainChar(Char(ch));
    for (TPhrase& p : t.Phrases) {
      t.FirstMask[p.Words.front().W[0]] = true;
      p.IsFrom = p.Words.size() == 1 && p.Words[0].W == u"FROM";
    }
    return t;
  }();
  // The empty key counts as found at the search start.
  static const TPhrase none;
  for (TKeywordHit& h : Hits) h = TKeywordHit();
  Integer left = skCount;
  TScanState st;
  Integer pos = 1;
  const Integer len = Len(SQL);
  String term;
  while (left > 0 && pos <= len) {
    Integer b = pos, e = 0;
    TScanState s = st;
    // s receives the state at the keyword, kept with the hit and used to go on from there.
    if (!ParseStrPrepared(SQL, none, {}, terms, b, e, term, &s)) break;
    Integer k = 0;
    while (k < skCount && term != words[k]) ++k;
    if (k == skCount) break;
    if (Hits[k].Pos < 0) {  // only the first of each counts
      Hits[k].Pos = e;
      Hits[k].State = s;
      --left;
    }
    st = s;
    // The keyword's first word is letters only: the state does not change over it.
    pos = e + static_cast<Integer>(String(words[k]).find(u' ') == String::npos
                                       ? String(words[k]).size()
                                       : String(words[k]).find(u' '));
  }
  // The ROWS of OFFSET n ROWS or FETCH ... ROWS ONLY is no section of its own.
  for (const TSectionKeyword k : {skOffset, skFetch})
    if (Hits[k].Pos > 0 && Hits[skRows].Pos > Hits[k].Pos) Hits[skRows] = TKeywordHit();
  // The first branch of a UNION owns the FROM, WHERE, GROUP BY and HAVING found before it; one
  // that only a later branch has is not the statement's.
  if (Hits[skUnion].Pos > 0)
    for (const TSectionKeyword k : {skFrom, skWhere, skGroup, skHaving})
      if (Hits[k].Pos > Hits[skUnion].Pos) Hits[k] = TKeywordHit();
}

// Searches again for the keyword from its recorded position and state; BegPos is its start, EndPos
// the start of the terminator that ends the section. -1 for both when there is no hit.
bool FindSectionAt(const String& SQL, TSectionKeyword K, const TKeywordHit& Hit, Integer& BegPos,
                   Integer& EndPos) {
  BegPos = EndPos = -1;
  if (Hit.Pos <= 0) return false;
  const TFinder& f = SectionFinder(K);
  TScanState s = Hit.State;
  Integer b = Hit.Pos, e = 0;
  String term;
  if (!ParseStrPrepared(SQL, f.Key, f.Flags, f.Terms, b, e, term, &s)) return false;
  BegPos = b;
  EndPos = e;
  return true;
}

}  // namespace DA_ParseSQLScan

bool FindSQLCTE(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return CTEFinder().Run(SQL, BegPos, EndPos);
}

bool FindSQLSelect(const String& SQL, Integer& BegPos, Integer& EndPos, Integer& DistinctPos,
                   Integer& AllPos, bool PureSelectOnly, Integer) {
  const Integer inBeg = BegPos, inEnd = EndPos;
  DistinctPos = -1;
  AllPos = -1;
  TDA_ParseFlags flags;
  // With PureSelectOnly, SELECT must be the first token, or the first token after a leading WITH
  // section.
  if (PureSelectOnly) flags.Include(pfFirstToken);
  bool found = SelectFinder().Run(SQL, BegPos, EndPos, flags);
  if (!found && PureSelectOnly) {
    Integer cb = inBeg, ce = inEnd;
    // ce within the text means the WITH section ended at a SELECT rather than at the end.
    if (FindSQLCTE(SQL, cb, ce) && ce <= Len(SQL)) {
      BegPos = ce;
      EndPos = inEnd;
      found = SelectFinder().Run(SQL, BegPos, EndPos, flags);
    }
  }
  // The text up to the end of SELECT is rejected when it heads a trigger or procedure DDL, an
  // INSERT INTO or a GRANT or REVOKE of SELECT.
  if (found && PureSelectOnly && BegPos > 5) {
    const String head = Copy(SQL, 1, BegPos + 5);
    if (IsTriggerOrProcedureDDL(head) || IsSQLInsertInto(head) || IsSQLGrantRevokeSelect(head))
      found = false;
  }
  if (!found) {
    BegPos = EndPos = DistinctPos = AllPos = -1;
    return false;
  }
  // DISTINCT or ALL as the first token of the select list.
  static const TFinder distinctFinder(u"DISTINCT", {}, {pfFirstToken});
  static const TFinder allFinder(u"ALL", {}, {pfFirstToken});
  // FIRST n and SKIP n come before DISTINCT or ALL (SELECT FIRST 10 DISTINCT ...).
  Integer listBeg = BegPos + 6;
  {
    Integer fb, fe, sb, se, selB = BegPos, selE = EndPos;
    if (FindSQLFirstAndSkip(SQL, fb, fe, sb, se, selB, selE)) {
      // The earlier start when both are positive, else the larger value, which is the one present.
      const Integer rangeBeg = (fb > 0 && sb > 0) ? std::min(fb, sb) : std::max(fb, sb);
      const Integer rangeEnd = std::max(fe, se);
      if (rangeBeg == listBeg && rangeEnd > listBeg) listBeg = rangeEnd;
    }
  }
  auto firstWord = [&](const TFinder& f) -> Integer {
    // The empty terminator list has no end marker: a paired search with no terminators makes
    // the keyword alone a hit.
    Integer b = listBeg, e = EndPos - 1;
    if (e < b) return -1;
    return f.Run(SQL, b, e, {pfFirstToken, pfPairedTokens}) ? b : -1;
  };
  DistinctPos = firstWord(distinctFinder);
  // ALL is looked for only when there is no DISTINCT.
  if (DistinctPos < 0) AllPos = firstWord(allFinder);
  return true;
}

bool FindSQLSelect(const String& SQL, Integer& BegPos, Integer& EndPos, bool PureSelectOnly,
                   Integer UnionLevel) {
  Integer d, a;
  return FindSQLSelect(SQL, BegPos, EndPos, d, a, PureSelectOnly, UnionLevel);
}

namespace {

// A section of the first branch: a keyword that only stands after the first UNION belongs
// to a later branch and is not the statement's. (The keyword is searched first, so a UNION is
// only looked for in the text before it.)
bool RunInFirstBranch(const TFinder& F, const String& SQL, Integer& BegPos, Integer& EndPos) {
  const Integer from = BegPos;
  if (!F.Run(SQL, BegPos, EndPos)) return false;
  Integer ub = from, ue = BegPos - 1;
  // An empty prefix, with the keyword at the search start, needs no UNION test. For "SELECT 1
  // UNION SELECT b FROM u WHERE x", the WHERE is found after a UNION and refused.
  if (ue >= std::max<Integer>(1, ub) && UnionFinder().Run(SQL, ub, ue)) {
    BegPos = EndPos = -1;
    return false;
  }
  return true;
}

}  // namespace

bool FindSQLFrom(const String& SQL, Integer& BegPos, Integer& EndPos, Integer) {
  return RunInFirstBranch(FromFinder(), SQL, BegPos, EndPos);
}
bool FindSQLWhere(const String& SQL, Integer& BegPos, Integer& EndPos, Integer) {
  return RunInFirstBranch(WhereFinder(), SQL, BegPos, EndPos);
}
bool FindSQLGroup(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return RunInFirstBranch(GroupFinder(), SQL, BegPos, EndPos);
}
bool FindSQLHaving(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return RunInFirstBranch(HavingFinder(), SQL, BegPos, EndPos);
}
bool FindSQLUnion(const String& SQL, Integer& BegPos, Integer& EndPos, Integer) {
  return UnionFinder().Run(SQL, BegPos, EndPos);
}
bool FindSQLPlan(const String& SQL, Integer& BegPos, Integer& EndPos, Integer) {
  return PlanFinder().Run(SQL, BegPos, EndPos);
}
bool FindSQLOrder(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return OrderFinder().Run(SQL, BegPos, EndPos);
}
bool FindRecordRows(const String& SQL, Integer& BegPos, Integer& EndPos) {
  // The ROWS of OFFSET n ROWS or FETCH ... ROWS ONLY is no section of its own; a ROWS section
  // never follows them (the two forms exclude each other).
  const Integer from = BegPos;
  // OFFSET and FETCH are looked for only between the search start and this ROWS.
  if (!RowsFinder().Run(SQL, BegPos, EndPos)) return false;
  for (const TFinder* f : {&OffsetFinder(), &FetchFinder()}) {
    Integer b = from, e = BegPos - 1;
    if (e >= std::max<Integer>(1, b) && f->Run(SQL, b, e)) {
      BegPos = EndPos = -1;
      return false;
    }
  }
  return true;
}
bool FindSQLOffset(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return OffsetFinder().Run(SQL, BegPos, EndPos);
}
bool FindSQLFetch(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return FetchFinder().Run(SQL, BegPos, EndPos);
}
bool FindSQLWithLock(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return WithLockFinder().Run(SQL, BegPos, EndPos);
}
bool FindSQLForUpdate(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return ForUpdateFinder().Run(SQL, BegPos, EndPos);
}

bool FindExecuteProc(const String& SQL, Integer& BegPos, Integer& EndPos) {
  // EXECUTE must be the first token, followed at once by PROCEDURE; EndPos is where PROCEDURE
  // starts.
  static const TFinder f(u"EXECUTE", {u"PROCEDURE"}, {pfFirstToken, pfPairedTokens});
  return f.Run(SQL, BegPos, EndPos);
}

bool FindExecuteBlock(const String& SQL, Integer& BegPos, Integer& EndPos, Integer& RetBegPos,
                      Integer& RetEndPos, Integer& CodeBegPos, Integer& CodeEndPos) {
  static const TFinder head(u"EXECUTE", {u"BLOCK"}, {pfFirstToken, pfPairedTokens});
  static const TFinder body(u"BEGIN", {u"END"}, {pfSkipBegEndBrackets});
  static const TFinder returns(u"RETURNS", {u"AS", u"DECLARE"}, {});
  RetBegPos = RetEndPos = CodeBegPos = CodeEndPos = -1;
  if (!head.Run(SQL, BegPos, EndPos)) return false;
  // EndPos first holds the start of BLOCK; adding 4 moves it to the last of its five letters.
  EndPos = EndPos + 4;  // the last character of BLOCK
  Integer cb = EndPos + 1, ce = 0;
  // The body runs from BEGIN to the start of its matching END, nested BEGIN and CASE blocks
  // counted.
  if (body.Run(SQL, cb, ce)) {
    CodeBegPos = cb;
    CodeEndPos = ce;
  }
  // RETURNS is looked for between BLOCK and BEGIN; with no body, re is 0 and the search runs to
  // the end.
  Integer rb = EndPos + 1, re = CodeBegPos > 0 ? CodeBegPos - 1 : 0;
  if (re == 0 || re >= rb) {
    if (returns.Run(SQL, rb, re)) {
      // rb + 7 is just past RETURNS. The list runs from the first "(" after it, outside quotes, to
      // the last ")" before AS or DECLARE.
      const Integer open = getLitSafePos(u'(', SQL, rb + 7, true, true);
      Integer close = 0;
      for (Integer k = re - 1; k > rb + 6; --k)
        if (SQL[k - 1] == u')') {
          close = k;
          break;
        }
      if (open > 0 && close > open && open < re) {
        RetBegPos = open;
        RetEndPos = close;
      }
    }
  }
  return true;
}

// The keyword must be the first token and one of the terms must follow it at once.
bool IsWhatWeAreLookingFor(const String& SQL, const String& KeyWord,
                           const TDA_ParseTerms& TermKeys) {
  Integer b = 0, e = 0;
  String term;
  return ParseStr(SQL, KeyWord, {pfFirstToken, pfPairedTokens}, TermKeys, b, e, term);
}

bool IsSQLInsertInto(const String& SQL) {
  static const TFinder f(u"INSERT", {u"INTO"}, {pfFirstToken, pfPairedTokens});
  Integer b = 0, e = 0;
  return f.Run(SQL, b, e);
}

bool IsSQLGrantRevokeSelect(const String& SQL) {
  // Not paired, so SELECT anywhere after GRANT counts: "GRANT UPDATE, SELECT ON t" is taken.
  static const TFinder grant(u"GRANT", {u"SELECT"}, {pfFirstToken});
  static const TFinder revoke(u"REVOKE", {u"SELECT"}, {pfFirstToken});
  Integer b = 0, e = 0;
  if (grant.Run(SQL, b, e)) return true;
  // A failed Run leaves -1 in both positions; they are reset to search the whole text again.
  b = 0;
  e = 0;
  return revoke.Run(SQL, b, e);
}

bool IsTriggerOrProcedureDDL(const String& SQL) {
  static const TDA_ParseTerms what = {u"TRIGGER", u"PROCEDURE"};
  // The longer heads are needed: for "CREATE OR ALTER TRIGGER", the head CREATE is followed by OR,
  // which drops the match and ends the paired first-token search.
  for (const Char* head :
       {u"CREATE", u"CREATE OR REPLACE", u"CREATE OR ALTER", u"ALTER", u"DROP", u"RECREATE"})
    if (IsWhatWeAreLookingFor(SQL, head, what)) return true;
  return false;
}
