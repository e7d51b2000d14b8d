// Internal pieces of the SQL scanner shared by the parser's source files. Not for other units.
#pragma once

#include <vector>

#include "DA_ParseSQL.h"

namespace DA_ParseSQLScan {

inline Integer Len(const String& S) { return static_cast<Integer>(S.size()); }
// The character at Pos, a carriage return past either end.
inline Char CharAtOrCR(const String& S, Integer Pos, Integer Length) {
  return (Pos >= 1 && Pos <= Length) ? S[Pos - 1] : u'\r';
}
inline Char UpAscii(Char C) { return (C >= u'a' && C <= u'z') ? Char(C - 32) : C; }
inline String UpperAscii(String S) {
  for (Char& c : S) c = UpAscii(c);
  return S;
}

struct TScanState {
  bool L1 = false;  // inside '...'
  bool L2 = false;  // inside "..."
  bool LC = false;  // line comment ("--" sets BC too)
  bool BC = false;  // block comment
  Integer RB = 0;   // round bracket level
  Integer SB = 0;   // square bracket level
};

// One scanner step at Pos; returns the width of what it recognised (0 = nothing).
Integer Step(const String& S, Integer Pos, TScanState& st);

// Moves over blanks and comments between i and last; returns the first other position.
Integer SkipBlanksAndComments(const String& S, Integer i, Integer last);

struct TWord {
  String W;           // upper case, escapes resolved
  bool RunL = false;  // may run into the characters before it
  bool RunR = false;  // may run into the characters after it
};
struct TPhrase {
  std::vector<TWord> Words;
  String Text;  // the words joined by single blanks
};
struct TPreparedTerms {
  std::vector<TPhrase> Phrases;
  std::vector<Char> Chars;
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
// Whether the upper-case word stands at i as a whole word.
bool IsWordAt(const String& S, Integer i, Integer last, const Char* Word);
bool ParseStrPrepared(const String& SQL, const TPhrase& Key, TDA_ParseFlags Flags,
                      const TPreparedTerms& T, Integer& BegPos, Integer& EndPos,
                      String& TermKeyWord);

}  // namespace DA_ParseSQLScan
