// Statement text helpers.
#include "DA_ParseTokens.h"

#include <algorithm>

#include "DA_Parse.h"
#include "SysUtils.h"

namespace {
// Any character at or below the space counts as blank, so tabs, line breaks and other control
// characters separate tokens too.
bool IsBlank(Char C) { return C <= u' '; }
// Positions are 1-based, so Pos must lie in 1..size; nothing here checks the range.
Char At(const String& S, Integer Pos) { return S[static_cast<std::size_t>(Pos - 1)]; }
Integer Len(const String& S) { return static_cast<Integer>(S.size()); }
}  // namespace

// Skips blanks, then moves Pos to the token start and sets End one past it. A bracketed alias runs
// to its closing ']', where a ']' inside double quotes does not count. A quote literal may contain
// a doubled quote. A delimiter is a token of one character. Anything else is a run of
// non-delimiters. For example, in "  'it''s' x" from Pos 1, the literal starts at 3, the pair at 6
// and 7 is stepped over, the quote at 9 closes it, and End is 10.
bool getNextToken(const String& Text, Integer& Pos, Integer& End, bool& OnNewLine,
                  TDA_ParseOptions Options) {
  const Integer n = Len(Text);
  if (Pos < 1) Pos = 1;
  while (Pos <= n && IsBlank(At(Text, Pos))) {
    // OnNewLine is only ever set here, never cleared, so the caller resets it before each call
    // when it needs a per-token answer.
    if (At(Text, Pos) == u'\r' || At(Text, Pos) == u'\n') OnNewLine = true;
    ++Pos;
  }
  // With only blanks left, the result is false with End equal to Pos, one past the text.
  if (Pos > n) {
    End = Pos;
    return false;
  }
  End = Pos;
  const Char First = At(Text, Pos);
  if (Options.Contains(poWantIdent) && First == u'[') {
    Integer i = Pos + 1;
    bool InQuote = false;
    while (i <= n && (InQuote || At(Text, i) != u']')) {
      if (At(Text, i) == u'"') InQuote = !InQuote;
      ++i;
    }
    // An unclosed bracket ends the token at the end of the text (n + 1) instead of raising.
    End = std::min(i + 1, n + 1);
    return true;
  }
  if ((First == u'\'' && Options.Contains(poWantSingleQuoteLit)) ||
      (First == u'"' && Options.Contains(poWantDoubleQuoteLit))) {
    Integer i = Pos + 1;
    for (;;) {
      // Reaching the end inside a literal raises, unlike the bracket case.
      if (i > n)
        throw Exception(First == u'\'' ? u"Incomplete single quote literal string"
                                       : u"Incomplete double quote literal string");
      if (At(Text, i) == First) {
        if (i < n && At(Text, i + 1) == First) {
          i += 2;
          continue;
        }
        break;
      }
      ++i;
    }
    End = i + 1;
    return true;
  }
  // Under poWantIdent a period is no delimiter, so "REL.COL" stays one token.
  const bool Period = !(Options.Contains(poWantIdent) || Options.Contains(poIgnorePeriod));
  const bool Dash = !Options.Contains(poIgnoreDash);
  const bool Math = Options.Contains(poWantMath);
  const bool Colon = !Options.Contains(poIgnoreColon);
  auto Delim = [&](Char C) {
    return IsBlank(C) || CharIsDelimiter(C, Period, Dash, Math, Colon) ||
           ((C == u'\'' && Options.Contains(poWantSingleQuoteLit)) ||
            (C == u'"' && Options.Contains(poWantDoubleQuoteLit)));
  };
  if (Delim(First)) {
    End = Pos + 1;
    return true;
  }
  Integer i = Pos;
  while (i <= n && !Delim(At(Text, i))) ++i;
  End = i;
  // For identifiers, a parenthesised group after the word joins the token: "VARCHAR (20) NOT NULL"
  // yields "VARCHAR (20)". NOT is left out so that "NOT (A)" stays two tokens.
  if (Options.Contains(poWantIdent) &&
      UpperCase(Text.substr(static_cast<std::size_t>(Pos - 1),
                            static_cast<std::size_t>(End - Pos))) != u"NOT") {
    Integer j = End;
    while (j <= n && IsBlank(At(Text, j))) ++j;
    if (j <= n && At(Text, j) == u'(') {
      // Depth counts from the first '('. An unbalanced group makes the token run to the end of the
      // text.
      Integer Depth = 0;
      for (; j <= n; ++j) {
        if (At(Text, j) == u'(') ++Depth;
        if (At(Text, j) == u')' && --Depth == 0) break;
      }
      End = std::min(j + 1, n + 1);
    }
  }
  return true;
}

// Unless operators or identifiers are wanted, a leading '+' or '-' joins the one token after it:
// "-5 x" gives "-" (End 2), then "5" extends End to 3. A token followed by "||" joins the token
// after the bars the same way. Next is the first non-blank position after the token.
bool FindFirstToken(const String& Text, Integer& Beg, Integer& End, Integer& Next, Integer Start,
                    TDA_ParseOptions Options) {
  bool NewLine = false;
  Beg = Start;
  if (!getNextToken(Text, Beg, End, NewLine, Options)) return false;
  const Integer n = Len(Text);
  if (!Options.Contains(poWantOperator) && !Options.Contains(poWantIdent)) {
    Integer j = End;
    while (j <= n && IsBlank(At(Text, j))) ++j;
    const Char F = At(Text, Beg);
    bool Join = F == u'+' || F == u'-';
    // The test j < n keeps the look at j + 1 inside the text.
    if (!Join && j < n && At(Text, j) == u'|' && At(Text, j + 1) == u'|') {
      Join = true;
      j += 2;
    }
    Integer B2 = j, E2 = j;
    if (Join && getNextToken(Text, B2, E2, NewLine, Options)) End = E2;
  }
  Next = End;
  while (Next <= n && IsBlank(At(Text, Next))) ++Next;
  return true;
}

// Removes the token and the blanks after it from Text. With no token left, Text is emptied, so a
// text holding only blanks ends up empty.
String PluckFirstToken(String& Text, TDA_ParseOptions Options) {
  Integer Beg = 1, End = 1, Next = 1;
  if (!FindFirstToken(Text, Beg, End, Next, 1, Options)) {
    Text.clear();
    return String();
  }
  String Token =
      Text.substr(static_cast<std::size_t>(Beg - 1), static_cast<std::size_t>(End - Beg));
  Text.erase(0, static_cast<std::size_t>(Next - 1));
  Text = TrimLeft(Text);
  return Token;
}

namespace {
// This is a plain substring test, so "OR" is also found inside ORDER or COLOR, and both sides then
// take the guarded form.
bool HasOrOrComment(const String& S) {
  return S.find(u"//") != String::npos || S.find(u"--") != String::npos ||
         UpperCase(S).find(u"OR") != String::npos;
}
}  // namespace

// The new condition goes after the existing one. The existing clause is taken to start with "WHERE
// " and its first six characters are cut off. For example, "WHERE A=1" plus "B=2" gives "WHERE
// A=1\r\n  AND B=2". A blank condition leaves Where trimmed but otherwise unchanged.
void AddWhereClause(String& Where, const String& Condition) {
  Where = Trim(Where);
  const String C = Trim(Condition);
  if (C.empty()) return;
  if (Where.empty()) {
    Where = u"WHERE " + C;
    return;
  }
  const String Old = Where.substr(std::min<std::size_t>(6, Where.size()));
  // The guarded form is taken for OR and for comments: the new condition's closing bracket
  // goes on a line of its own, so that a line comment ending the condition cannot swallow it
  // (a bracket on the comment's line would leave the statement open).
  if (!HasOrOrComment(Old) && !HasOrOrComment(C))
    Where = Where + u"\r\n  AND " + C;
  else
    Where = u" WHERE (\r\n      " + Old + u"\r\n      )\r\n  AND ( " + C + u"\r\n)";
}

// The new condition goes in front: "WHERE A=1" plus "ID=?" gives "WHERE ID=?\r\n  AND A=1".
void AddWhereClauseHigh(String& Where, const String& Condition) {
  Where = Trim(Where);
  const String C = Trim(Condition);
  if (C.empty()) return;
  if (Where.empty()) {
    Where = u"WHERE " + C;
    return;
  }
  const String Old = Trim(Where.substr(std::min<std::size_t>(6, Where.size())));
  // The guarded form as AddWhereClause's: each bracketed condition closes on a line of its own.
  if (!HasOrOrComment(Old) && !HasOrOrComment(C))
    Where = u"WHERE " + C + u"\r\n  AND " + Old;
  else
    Where = u"WHERE ( " + C + u"\r\n) \r\n  AND  ( " + Old + u"\r\n)";
}

Integer MakeLookupSQL(const String& SQL, const String& SelectList, TStrings* KeyLinks,
                      String& LookupSQL, Integer& SelectParamCount) {
  String S = SQL;
  // The original select list is read before SetSQLSelect replaces it, so its parameters can still
  // be counted at the end.
  const String OriginalSelect = GetSQLSelect(SQL);
  SetSQLSelect(S, SelectList);
  SetSQLPlan(S, String());
  SetSQLOrder(S, String());
  SetSQLForUpdate(S, String());
  Integer B = 0, E = 0;
  // Each removed span becomes one blank, which keeps the neighbouring words apart.
  auto Blank = [&S](Integer From, Integer To) {  // [From, To) becomes one blank
    S.replace(static_cast<std::size_t>(From - 1), static_cast<std::size_t>(To - From), u" ");
  };
  if (FindRecordRows(S, B, E) && B > 0 && E >= B) Blank(B, E);
  Integer FB = -1, FE = -1, SB = -1, SE = -1, SelB = -1, SelE = -1;
  if (FindSQLFirstAndSkip(S, FB, FE, SB, SE, SelB, SelE)) {
    // FIRST and SKIP are blanked as one span, from the first of them present to the later of their
    // ends.
    const Integer From = FB > 0 ? FB : SB;
    const Integer To = std::max(FE, SE);
    if (From > 0 && To >= From) Blank(From, To);
  }
  String Condition;
  for (Integer i = 0; KeyLinks && i < KeyLinks->Count(); ++i) {
    // A key link is the name part of a "name=value" line, or the whole line when it has no '='.
    // For example, {"ID=MASTER_ID", "CODE"} gives "ID=?\r\n  AND CODE=?".
    const String Name =
        KeyLinks->Names(i).empty() ? Trim(KeyLinks->Strings(i)) : Trim(KeyLinks->Names(i));
    if (Name.empty()) continue;
    if (!Condition.empty()) Condition += u"\r\n  AND ";
    Condition += Name + u"=?";
  }
  String Where = GetSQLWhere(S);
  AddWhereClauseHigh(Where, Condition);
  SetSQLWhere(S, Where);
  LookupSQL = S;
  TStringList Params;
  String Server;
  Integer CommentLen = 0;
  MakeServerSQL(GetSQLFrom(S), &Params, nullptr, nullptr, Server, u':', false, CommentLen, false);
  const Integer Result = Params.Count();
  MakeServerSQL(OriginalSelect, &Params, nullptr, nullptr, Server, u':', false, CommentLen, false);
  SelectParamCount = Params.Count();
  return Result;
}

// Counts at or below zero give an empty list. Periods do not split tokens, and literals come out
// with their quotes.
void ExtractTokens(const String& Text, TStrings* Tokens, Integer Count) {
  Tokens->Clear();
  Integer Pos = 1, End = 1;
  bool NewLine = false;
  const TDA_ParseOptions Opts{poWantSingleQuoteLit, poWantDoubleQuoteLit, poIgnorePeriod};
  while (Tokens->Count() < Count && getNextToken(Text, Pos, End, NewLine, Opts)) {
    Tokens->Add(
        Text.substr(static_cast<std::size_t>(Pos - 1), static_cast<std::size_t>(End - Pos)));
    Pos = End;
  }
}

bool GetIsDDLFromTokens(TStrings* Tokens) {
  if (!Tokens || Tokens->Count() < 2) return false;
  const String First = UpperCase(Tokens->Strings(0));
  if (First != u"RECREATE" && First != u"CREATE" && First != u"DROP" && First != u"ALTER")
    return false;
  String Checked = UpperCase(Tokens->Strings(1));
  // For "CREATE OR ALTER TABLE" the object word is the fourth token, since ALTER stands in the
  // third place.
  if (Checked == u"OR" && Tokens->Count() >= 4) Checked = UpperCase(Tokens->Strings(3));
  return Checked == u"DOMAIN" || Checked == u"TABLE" || Checked == u"VIEW" ||
         Checked == u"PROCEDURE";
}

TDA_DBStatementKind GetDBStatementKind(TStrings* Tokens) {
  if (!Tokens || Tokens->Count() < 1) return dbkNone;
  const String First = UpperCase(Tokens->Strings(0));
  // CONNECT and DISCONNECT are recognised by the first token alone. Every other kind needs
  // DATABASE or SCHEMA as the second token.
  if (First == u"CONNECT") return dbkConnect;
  if (First == u"DISCONNECT") return dbkDisconnect;
  if (Tokens->Count() < 2) return dbkNone;
  const String Second = UpperCase(Tokens->Strings(1));
  if (Second != u"DATABASE" && Second != u"SCHEMA") return dbkNone;
  if (First == u"CREATE") return dbkCreate;
  if (First == u"DROP") return dbkDrop;
  return dbkNone;
}

bool ExtractDBProp(const String& Statement, const String& PropKeyword,
                   const std::vector<String>& StmtKeywords, String& Value, String& StmtKeyword) {
  // The empty string closes the list of terms that end a keyword's section.
  static const TDA_ParseTerms Sections{u"DATABASE",  u"SCHEMA", u"USER", u"PASSWORD", u"DEFAULT",
                                       u"PAGE_SIZE", u"LENGTH", u"FILE", u"STARTING", String()};
  Value.clear();
  StmtKeyword.clear();
  for (const String& K : StmtKeywords) {
    Integer B = 0, E = 0;
    String Met;
    if (!ParseStr(Statement, K, {}, Sections, B, E, Met)) continue;
    StmtKeyword = K;
    const String Object = UpperCase(Met) == u"DATABASE" || UpperCase(Met) == u"SCHEMA" ? Met : u"";
    // The database is the literal behind the object word (or behind the statement word when
    // there is none); any other property is the literal behind its own keyword. (Taken the other
    // way round, as one reading of the rule has it, USER would answer the database path and a
    // CREATE DATABASE text would set the user name to it.)
    const Integer From = Object.empty() ? B + static_cast<Integer>(K.size())
                                        : E + static_cast<Integer>(Object.size());
    Integer LitB = From, LitE = 0;
    if (UpperCase(PropKeyword) != u"DATABASE") {
      Integer PB = From, PE = 0;
      String Term;
      // Once a statement keyword has matched, a missing property keyword still gives true, with
      // Value left empty.
      if (!ParseStr(Statement, PropKeyword, {}, {String()}, PB, PE, Term)) return true;
      LitB = PB + static_cast<Integer>(PropKeyword.size());
    }
    String Lit;
    if (GetNextLiteral(Statement, LitB, LitE, Lit, true)) {
      // The literal's first character decides how it is unquoted: a double quote for a
      // double-quoted literal, otherwise a single quote.
      const Char Q = Lit.empty() ? u'\'' : Lit[0];
      Value = stLitCriteria(Lit, Q == u'"' ? u'"' : u'\'', false);
    }
    return true;
  }
  return false;
}

namespace {
// The token after the keyword pair (the second may be empty), anywhere in the statement. The
// whole text is read with its comments taken out first: generated and hand-written DML often
// open with a comment, whose words must neither count as the verb nor push the verb out of
// reach, and the table may stand after any number of words (UPDATE OR INSERT INTO ...).
String TableAfter(const String& SQL, const String& Verb, const String& Word) {
  const String Text = StripComments(SQL);
  const TDA_ParseOptions Opts{poWantSingleQuoteLit, poWantDoubleQuoteLit, poIgnorePeriod};
  Integer Pos = 1, End = 1;
  bool NewLine = false;
  int Stage = 0;  // 0: looking for the verb, 1: for the second word, 2: the table comes next
  while (getNextToken(Text, Pos, End, NewLine, Opts)) {
    const String Token =
        Text.substr(static_cast<std::size_t>(Pos - 1), static_cast<std::size_t>(End - Pos));
    Pos = End;
    // The token after the keywords comes back as written, quotes included. Periods do not split
    // it, so "S.T" comes back whole.
    if (Stage == 2) return Token;
    const String Upper = UpperCase(Token);
    // Verb and Word are compared with the upper-cased token, so they must be given in capitals.
    // Words between the verb and the second keyword are skipped.
    if (Stage == 0 && Upper == Verb)
      Stage = Word.empty() ? 2 : 1;
    else if (Stage == 1 && Upper == Word)
      Stage = 2;
  }
  return String();
}
}  // namespace

String GetTableNameFromInsert(const String& SQL) { return TableAfter(SQL, u"INSERT", u"INTO"); }
String GetTableNameFromUpdate(const String& SQL) { return TableAfter(SQL, u"UPDATE", String()); }
String GetTableNameFromDelete(const String& SQL) { return TableAfter(SQL, u"DELETE", u"FROM"); }

// For example, ("AB", '.', 4, false) gives "AB..", and ("ABCDEF", '.', 3, true) gives "ABC".
// Without Cut, a longer text comes back unchanged.
String PadRight(const String& S, Char Pad, Integer Length, bool Cut) {
  String R = S;
  if (Cut && Len(R) > Length) R.resize(static_cast<std::size_t>(Length));
  if (Len(R) < Length) R.append(static_cast<std::size_t>(Length - Len(R)), Pad);
  return R;
}

// Drops leading characters that order below C but always keeps the last character: ("\x01\x02x", '
// ') gives "x", while ("\x01\x02", ' ') gives "\x02".
String TrimLeftPrevOrdChar(const String& S, Char C) {
  if (S.empty()) return S;
  std::size_t i = 0;
  while (i + 1 < S.size() && S[i] < C) ++i;
  return S.substr(i);
}
