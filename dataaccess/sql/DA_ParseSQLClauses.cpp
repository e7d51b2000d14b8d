// Values, literals, FIRST/SKIP, the section readers and writers, and the extraction of FOR
// UPDATE columns and relation aliases.
#include <algorithm>

#include "Classes.h"
#include "DA_ParseSQL.h"
#include "DA_ParseSQLScan.h"
#include "SysUtils.h"

using namespace DA_ParseSQLScan;

namespace {

// Only the ASCII digits 0 to 9 count, so a value must begin with one of these unless it holds a
// parameter, a bracket or a '?'.
bool IsDigitChar(Char C) { return C >= u'0' && C <= u'9'; }

// The position after the literal whose opening quote stands at i; last + 1 when it stays open.
Integer SkipLiteral(const String& S, Integer i, Integer last) {
  // Positions are 1-based, so S[i - 1] is the character at position i. The quote found there
  // decides which quote closes the literal.
  const Char q = S[i - 1];
  Integer j = i + 1;
  while (j <= last) {
    if (S[j - 1] == q) {
      // A doubled quote stands for the quote itself and keeps the literal open. In 'it''s' the
      // pair at positions 4 and 5 is stepped over as one, and the function returns 8.
      if (j < last && S[j] == q) {
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  return last + 1;
}

// The position after the literal ('...', "..." or a q-string) that starts at i, or 0 when no
// literal starts there.
Integer LiteralEndAt(const String& S, Integer i, Integer last) {
  const Char c = S[i - 1];
  if (c == u'\'' || c == u'"') return SkipLiteral(S, i, last);
  // QStringAt gives the closing character, or zero when no q-string starts at i. The body scan
  // starts three positions on, past the characters that open the q-string.
  if (const Char close = QStringAt(S, i, last)) return SkipQStringBody(S, i + 3, last, close);
  return 0;
}

// The position after the bracketed part that opens at i (nested, literals and comments
// respected); last + 1 when it stays open.
Integer SkipBrackets(const String& S, Integer i, Integer last) {
  const Char open = S[i - 1];
  // Callers pass '(' or '[' at i. Every other character is paired with ']'.
  const Char close = open == u'(' ? u')' : u']';
  Integer depth = 0;
  Integer j = i;
  while (j <= last) {
    const Char c = S[j - 1];
    // Literals and comments are skipped before brackets are counted, so a bracket inside a literal
    // or comment never changes the depth.
    if (const Integer after = LiteralEndAt(S, j, last)) {
      j = after;
      continue;
    }
    if (CommentAt(S, j, last)) {
      j = SkipComment(S, j, last);
      continue;
    }
    // Depth reaches 1 at the opening bracket itself. For "(a(b))" from position 1 the depth runs
    // 1, 2, 1, 0 and the function returns 7.
    if (c == open)
      ++depth;
    else if (c == close && --depth == 0)
      return j + 1;
    ++j;
  }
  return last + 1;
}

bool IsOperatorAt(const String& S, Integer i, Integer last, Integer& Width) {
  const Char c = S[i - 1];
  // The two-character "||" is tested before the one-character operators. A single '|' is not an
  // operator.
  if (c == u'|' && i < last && S[i] == u'|') {
    Width = 2;
    return true;
  }
  if (c == u'+' || c == u'-' || c == u'*' || c == u'/') {
    Width = 1;
    return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Values and literals

bool GetSQLValue(const String& SQL, Integer& BegPos, Integer& EndPos, String& Value, Char ParamChar,
                 bool IsSelectList) {
  const Integer len = Len(SQL);
  // EndPos is exclusive, and zero or a value past len + 1 means the whole string. For example,
  // EndPos 10 gives last 9.
  const Integer last = (EndPos <= 0 || EndPos > len + 1) ? len : EndPos - 1;
  Value.clear();
  Integer i = SkipBlanksAndComments(SQL, std::max<Integer>(1, BegPos), last);
  const Integer valueBeg = i;
  Integer valueEnd = i;  // after the last character that belongs to the value
  // The scan alternates between operands and operators. A second operand with no operator before
  // it, such as a name, ends the value.
  bool expectOperand = true;
  bool sawOperator = false;
  String text;
  while (i <= last) {
    const Char c = SQL[i - 1];
    // Blanks inside the value are kept, so "1 + 2" keeps its spacing. Trailing blanks are trimmed
    // after the loop.
    if (c <= u' ') {
      text += c;
      ++i;
      continue;
    }
    if (CommentAt(SQL, i, last)) {
      // A comment inside the value is replaced by one blank.
      text += u' ';
      i = SkipComment(SQL, i, last);
      continue;
    }
    // A comma or semicolon ends the value before it is complete.
    if (c == u',' || c == u';') break;
    Integer next = 0;
    if (expectOperand) {
      // A number runs over digits and dots, so "12.5" is one operand.
      if (IsDigitChar(c)) {
        next = i;
        while (next <= last && (IsDigitChar(SQL[next - 1]) || SQL[next - 1] == u'.')) ++next;
      } else if (c == u'?') {
        next = i + 1;
      } else if (ParamChar != 0 && c == ParamChar) {
        // After ParamChar, quoted parts are skipped whole and the name runs to the next delimiter.
        // A quote inside the name also skips its literal.
        next = i + 1;
        while (next <= last && SQL[next - 1] == u'"') next = SkipLiteral(SQL, next, last);
        while (next <= last && !CharIsDelimiter(SQL[next - 1], false, false, false, true)) {
          if (SQL[next - 1] == u'"')
            next = SkipLiteral(SQL, next, last);
          else
            ++next;
        }
      } else if (c == u'(') {
        // A bracketed expression such as "(a+b)" is taken whole as one operand, with nesting,
        // literals and comments respected.
        next = SkipBrackets(SQL, i, last);
      } else if (const Integer after = LiteralEndAt(SQL, i, last); after && c != u'"') {
        next = after;
      } else {
        break;
      }
      // This keeps next within the scanned range, so Copy and valueEnd never pass last + 1.
      next = std::min(next, last + 1);
      text += Copy(SQL, i, next - i);
      expectOperand = false;
      i = next;
      valueEnd = i;
      continue;
    }
    Integer w = 0;
    if (!IsOperatorAt(SQL, i, last, w)) break;  // a name or operand after a complete operand
    text += Copy(SQL, i, w);
    i += w;
    valueEnd = i;
    expectOperand = true;
    sawOperator = true;
  }
  // The value ends after its last operand or operator; blanks after it are not part of it.
  text = TrimRight(text);
  // In a select list, a "*" at the end after an operator is taken as the column star. For "FIRST
  // 10 * FROM t" the text "10 *" becomes "10", and the end moves back behind the 10.
  if (IsSelectList && sawOperator && text != u"*" && !text.empty() && text.back() == u'*') {
    text.pop_back();
    text = TrimRight(text);
    // Walk the end back over that "*" and the blanks before it.
    Integer k = valueEnd - 1;
    while (k >= valueBeg && SQL[k - 1] <= u' ') --k;
    if (k >= valueBeg && SQL[k - 1] == u'*') --k;
    while (k >= valueBeg && SQL[k - 1] <= u' ') --k;
    valueEnd = k + 1;
  }
  // A value that holds the parameter character, a bracket or '?' is accepted even when it does not
  // start with a digit.
  const bool special = (ParamChar != 0 && text.find(ParamChar) != String::npos) ||
                       text.find(u'(') != String::npos || text.find(u'?') != String::npos;
  // Plain text such as "abc" fails, and both positions become -1.
  if (text.empty() || (!special && !IsDigitChar(text[0]))) {
    Value.clear();
    BegPos = -1;
    EndPos = -1;
    return false;
  }
  Value = text;
  // On success, EndPos is the position just after the value.
  BegPos = valueBeg;
  EndPos = valueEnd;
  return true;
}

// Skips blanks and comments from BegPos and returns the first literal whole, quotes included. With
// MustBeEncounteredFirst, any other character ends the search with false.
bool GetNextLiteral(const String& SQL, Integer& BegPos, Integer& EndPos, String& Literal,
                    bool MustBeEncounteredFirst) {
  const Integer len = Len(SQL);
  Literal.clear();
  Integer i = std::max<Integer>(1, BegPos);
  while (i <= len) {
    const Char c = SQL[i - 1];
    if (c <= u' ') {
      ++i;
      continue;
    }
    if (CommentAt(SQL, i, len)) {
      i = SkipComment(SQL, i, len);
      continue;
    }
    if (const Char close = QStringAt(SQL, i, len)) {
      Integer j = i + 3;  // the closing character
      while (j < len && !(SQL[j - 1] == close && SQL[j] == u'\'')) ++j;
      if (j >= len) return false;  // left open
      // The closing character stands at j and its quote at j + 1, so e is the position after the
      // literal.
      const Integer e = j + 2;
      BegPos = i;
      // Unlike GetSQLValue, EndPos here is the last character of the literal itself, not the
      // position after it.
      EndPos = e - 1;
      Literal = Copy(SQL, i, e - i);
      return true;
    }
    if (c == u'\'' || c == u'"') {
      const Integer e = SkipLiteral(SQL, i, len);
      if (e > len && SQL[len - 1] != c) return false;  // left open
      // A lone quote as the last character is its own opener: e - i is then 1, so it is refused.
      if (e > len && e - i < 2) return false;
      BegPos = i;
      EndPos = e - 1;
      Literal = Copy(SQL, i, e - i);
      return true;
    }
    if (MustBeEncounteredFirst) return false;
    ++i;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// FIRST and SKIP

bool FindSQLFirstAndSkip(const String& SQL, Integer& FirstBegPos, Integer& FirstEndPos,
                         Integer& SkipBegPos, Integer& SkipEndPos, Integer& SelBegPos,
                         Integer& SelEndPos) {
  // All four results start at -1, so a keyword that is missing reports -1.
  FirstBegPos = FirstEndPos = SkipBegPos = SkipEndPos = -1;
  const Integer len = Len(SQL);
  // Whole words outside literals, comments and round brackets, in any letter case.
  static const TPhrase none;
  // Each term set is prepared once and kept in a function-local static.
  static const TPreparedTerms selectTerm = [] {
    TPreparedTerms t;
    PrepareTerms({u"SELECT"}, t);
    return t;
  }();
  static const TPreparedTerms firstSkip = [] {
    TPreparedTerms t;
    PrepareTerms({u"FIRST", u"SKIP"}, t);
    return t;
  }();
  static const TPreparedTerms skipOnly = [] {
    TPreparedTerms t;
    PrepareTerms({u"SKIP"}, t);
    return t;
  }();
  static const TPreparedTerms firstOnly = [] {
    TPreparedTerms t;
    PrepareTerms({u"FIRST"}, t);
    return t;
  }();
  String term;
  if (SelBegPos <= 0) {
    Integer b = 1, e = 0;
    if (!ParseStrPrepared(SQL, none, {}, selectTerm, b, e, term)) return false;
    // The code treats e as the first letter of SELECT, since from adds the six letters of the
    // word.
    SelBegPos = e;
  }
  // SelEndPos is exclusive and defaults to just past the end of the string.
  if (SelEndPos <= 0 || SelEndPos > len + 1) SelEndPos = len + 1;
  const Integer from = SelBegPos + 6;
  Integer fp = 0, sp = 0;
  if (from < SelEndPos) {
    Integer b = from, e = SelEndPos - 1;
    // The first of FIRST or SKIP is found first. The other word is then searched only after it,
    // past the four or five letters of the word found.
    if (ParseStrPrepared(SQL, none, {}, firstSkip, b, e, term)) {
      const bool isFirst = term == u"FIRST";
      (isFirst ? fp : sp) = e;
      Integer b2 = e + (isFirst ? 5 : 4), e2 = SelEndPos - 1;
      if (b2 <= e2 && ParseStrPrepared(SQL, none, {}, isFirst ? skipOnly : firstOnly, b2, e2, term))
        (isFirst ? sp : fp) = e2;
    }
  }
  // Each ends where the other begins when that follows it, else after its value and the
  // blanks after the value. A keyword without a value (a column named FIRST) does not count.
  auto endOf = [&](Integer kwPos, Integer kwLen, Integer other) -> Integer {
    // When the other keyword follows, this one ends where the other starts. In "SELECT FIRST 10
    // SKIP 5 a", FIRST at 8 ends at 17, where SKIP begins.
    if (other > kwPos) return other;
    Integer b = kwPos + kwLen, e = SelEndPos;
    String v;
    // For SKIP in that example, the value "5" ends at 23, and the blank after it moves the end to
    // 24, the 'a'.
    if (!GetSQLValue(SQL, b, e, v, u':', true)) return -1;
    while (e < SelEndPos && e <= len && SQL[e - 1] <= u' ') ++e;
    return e;
  };
  if (fp > 0) {
    FirstEndPos = endOf(fp, 5, sp);
    // A keyword without a value is dropped. Its position is reset so that the other keyword's end
    // no longer depends on it.
    if (FirstEndPos < 0) fp = 0;
  }
  if (sp > 0) {
    SkipEndPos = endOf(sp, 4, fp);
    if (SkipEndPos < 0) sp = 0;
  }
  FirstBegPos = fp > 0 ? fp : -1;
  SkipBegPos = sp > 0 ? sp : -1;
  if (fp <= 0) FirstEndPos = -1;
  if (sp <= 0) SkipEndPos = -1;
  // The keyword that comes first takes the blanks before it.
  Integer* firstBeg = nullptr;
  if (FirstBegPos > 0 && (SkipBegPos < 0 || FirstBegPos < SkipBegPos))
    firstBeg = &FirstBegPos;
  else if (SkipBegPos > 0)
    firstBeg = &SkipBegPos;
  // Leading blanks are taken only down to from, the position just after SELECT. In the example,
  // FIRST at 8 becomes 7.
  if (firstBeg)
    while (*firstBeg > from && SQL[*firstBeg - 2] <= u' ') --*firstBeg;
  return FirstBegPos > 0 || SkipBegPos > 0;
}

// ---------------------------------------------------------------------------------------------
// Readers and writers

namespace {

using TFindFn = bool (*)(const String&, Integer&, Integer&);

// These adapters fix the extra arguments so each finder fits TFindFn. The writers use PureSelect,
// while GetSQLSelect uses AnySelect.
bool PureSelect(const String& S, Integer& B, Integer& E) { return FindSQLSelect(S, B, E, true, 0); }
bool AnySelect(const String& S, Integer& B, Integer& E) { return FindSQLSelect(S, B, E, false, 0); }
bool From(const String& S, Integer& B, Integer& E) { return FindSQLFrom(S, B, E, 0); }
bool Where(const String& S, Integer& B, Integer& E) { return FindSQLWhere(S, B, E, 0); }
bool Union(const String& S, Integer& B, Integer& E) { return FindSQLUnion(S, B, E, 0); }
bool Plan(const String& S, Integer& B, Integer& E) { return FindSQLPlan(S, B, E, 0); }

String ReadSection(const String& SQL, TFindFn Find, Integer& BegPos, Integer& EndPos) {
  BegPos = 0;
  EndPos = 0;
  // Zeroed positions make Find search the whole statement. On a miss the result is empty, and the
  // positions are as Find left them.
  if (!Find(SQL, BegPos, EndPos)) return String();
  return Trim(SubStrings(SQL, BegPos, EndPos));
}

// Replaces the section Find gives, or inserts Value after the first of Before found. When none
// is found Value goes in front, or at the end with AppendIfNone.
void WriteSection(String& SQL, const String& Value, TFindFn Find,
                  std::initializer_list<TFindFn> Before, bool AppendIfNone) {
  Integer b = 0, e = 0;
  // An existing section is replaced even by an empty Value, which removes it.
  if (Find(SQL, b, e)) {
    StuffStrings(SQL, Value, b, false, e);
    return;
  }
  if (Trim(Value).empty()) return;  // nothing to remove
  // Before lists sections from latest to earliest in the statement. Value goes right after the end
  // of the first one found, so WHERE follows FROM, or SELECT when there is no FROM.
  for (TFindFn f : Before) {
    Integer pb = 0, pe = 0;
    if (f(SQL, pb, pe)) {
      // A start equal to the end inserts Value without removing anything.
      StuffStrings(SQL, Value, pe, false, pe);
      return;
    }
  }
  // Position 0 is invalid, so StuffStrings puts Value in front, or at the end with AppendIfNone.
  StuffStrings(SQL, Value, 0, AppendIfNone, 0);
}

}  // namespace

String GetSQLSelect(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return ReadSection(SQL, AnySelect, BegPos, EndPos);
}
String GetSQLSelect(const String& SQL) {
  // ReadSection sets b and e before use.
  Integer b, e;
  return GetSQLSelect(SQL, b, e);
}
String GetSQLFrom(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return ReadSection(SQL, From, BegPos, EndPos);
}
String GetSQLFrom(const String& SQL) {
  Integer b, e;
  return GetSQLFrom(SQL, b, e);
}
String GetSQLWhere(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return ReadSection(SQL, Where, BegPos, EndPos);
}
String GetSQLWhere(const String& SQL) {
  Integer b, e;
  return GetSQLWhere(SQL, b, e);
}
String GetSQLForUpdate(const String& SQL, Integer& BegPos, Integer& EndPos) {
  return ReadSection(SQL, FindSQLForUpdate, BegPos, EndPos);
}
String GetSQLForUpdate(const String& SQL) {
  Integer b, e;
  return GetSQLForUpdate(SQL, b, e);
}

void SetSQLCTE(String& SQL, const String& Value) {
  Integer b = 0, e = 0;
  if (FindSQLCTE(SQL, b, e)) {
    StuffStrings(SQL, Value, b, false, e);
    return;
  }
  if (Trim(Value).empty()) return;
  Integer sb = 0, se = 0;
  // Unlike the other writers, the CTE goes in front of SELECT, not after it.
  if (PureSelect(SQL, sb, se))
    StuffStrings(SQL, Value, sb, false, sb);
  else
    StuffStrings(SQL, Value, 0, false, 0);
}

void SetSQLSelect(String& SQL, const String& Value) {
  Integer b = 0, e = 0;
  if (PureSelect(SQL, b, e)) {
    StuffStrings(SQL, Value, b, false, e);
    return;
  }
  if (Trim(Value).empty()) return;
  Integer fb = 0, fe = 0;
  // A select list with no SELECT section found goes in front of FROM.
  if (From(SQL, fb, fe))
    StuffStrings(SQL, Value, fb, false, fb);
  else
    StuffStrings(SQL, Value, 0, false, 0);
}

void SetSQLFrom(String& SQL, const String& Value) {
  WriteSection(SQL, Value, From, {PureSelect}, false);
}
void SetSQLWhere(String& SQL, const String& Value) {
  WriteSection(SQL, Value, Where, {From, PureSelect}, true);
}
void SetSQLGroup(String& SQL, const String& Value) {
  WriteSection(SQL, Value, FindSQLGroup, {Where, From, PureSelect}, false);
}
void SetSQLHaving(String& SQL, const String& Value) {
  WriteSection(SQL, Value, FindSQLHaving, {FindSQLGroup, Where, From, PureSelect}, false);
}
void SetSQLUnion(String& SQL, const String& Value) {
  WriteSection(SQL, Value, Union, {FindSQLHaving, FindSQLGroup, Where, From, PureSelect}, false);
}
void SetSQLPlan(String& SQL, const String& Value) {
  WriteSection(SQL, Value, Plan, {Union, FindSQLHaving, FindSQLGroup, Where, From, PureSelect},
               false);
}
void SetSQLOrder(String& SQL, const String& Value) {
  WriteSection(SQL, Value, FindSQLOrder,
               {Plan, Union, FindSQLHaving, FindSQLGroup, Where, From, PureSelect}, false);
}
void SetSQLForUpdate(String& SQL, const String& Value) {
  Integer b = 0, e = 0;
  if (FindSQLForUpdate(SQL, b, e)) {
    StuffStrings(SQL, Value, b, false, e);
    return;
  }
  if (Trim(Value).empty()) return;
  // WITH LOCK ends the statement: the clause goes before it.
  if (FindSQLWithLock(SQL, b, e)) {
    StuffStrings(SQL, Value, b, false, b);
    return;
  }
  // With no FOR UPDATE and no WITH LOCK, the clause is appended at the end.
  StuffStrings(SQL, Value, 0, true, 0);
}

// ---------------------------------------------------------------------------------------------
// Extraction

void GetSQLForUpdateColumns(const String& SQL, TStrings* Strings) {
  // A null list is ignored. Otherwise the list is cleared first, so a statement without FOR UPDATE
  // OF leaves it empty.
  if (!Strings) return;
  Strings->Clear();
  // Comments are stripped first so that none can land among the column names.
  const String S = StripComments(SQL);
  Integer b = 0, e = 0;
  if (!FindSQLForUpdate(S, b, e)) return;
  // FOR immediately followed by UPDATE, then OF.
  static const TDA_ParseTerms of = {u"OF"};
  Integer ob = b, oe = e - 1;
  String term;
  if (oe < ob || !ParseStr(S, u"FOR UPDATE", {pfFirstToken, pfPairedTokens}, of, ob, oe, term))
    return;
  // The column list starts two characters after oe, past the word OF, and runs to the end of the
  // section.
  const String list = SubStrings(S, oe + 2, e);
  String cols;
  bool inQuote = false;
  // Blanks are dropped outside double quotes, so a, b , "C d" becomes a,b,"C d" before
  // SetCommaText splits it.
  for (Char c : list) {
    if (c == u'"') inQuote = !inQuote;
    if (!inQuote && c <= u' ') continue;
    cols += c;
  }
  if (!cols.empty()) Strings->SetCommaText(cols);
}

// Here EndPos is the last position to read, inclusive. The item stops at a blank, '(', ',' or a
// comment, and literals inside it are taken whole, so "My Tab" x gives "My Tab".
void GetItem(const String& SQL, Integer& Pos, Integer EndPos, String& Item) {
  const Integer len = Len(SQL);
  const Integer last = (EndPos <= 0 || EndPos > len) ? len : EndPos;
  Item.clear();
  Integer i = std::max<Integer>(1, Pos);
  const Integer beg = i;
  while (i <= last) {
    const Char c = SQL[i - 1];
    if (c <= u' ' || c == u'(' || c == u',') break;
    if (CommentAt(SQL, i, last)) break;
    if (const Integer after = LiteralEndAt(SQL, i, last)) {
      i = after;
      continue;
    }
    ++i;
  }
  i = std::min(i, last + 1);
  Item = Copy(SQL, beg, i - beg);
  // Pos ends on the character that stopped the item, or just past last.
  Pos = i;
}

// Blanks and comments are always skipped. Brackets and literals are skipped only when their flags
// are set. Pos stops at the first character not skipped.
void SkipStuff(const String& SQL, Integer& Pos, Integer EndPos, bool SkipRoundBracketStuff,
               bool SkipSquareBracketStuff, bool SkipSingleQuoteLiterals,
               bool SkipDoubleQuoteLiterals) {
  const Integer len = Len(SQL);
  const Integer last = (EndPos <= 0 || EndPos > len) ? len : EndPos;
  Integer i = std::max<Integer>(1, Pos);
  while (i <= last) {
    const Char c = SQL[i - 1];
    if (c <= u' ') {
      ++i;
    } else if (CommentAt(SQL, i, last)) {
      i = SkipComment(SQL, i, last);
    } else if ((c == u'(' && SkipRoundBracketStuff) || (c == u'[' && SkipSquareBracketStuff)) {
      i = SkipBrackets(SQL, i, last);
    } else if ((c == u'\'' && SkipSingleQuoteLiterals) || (c == u'"' && SkipDoubleQuoteLiterals)) {
      i = SkipLiteral(SQL, i, last);
    } else if (SkipSingleQuoteLiterals && QStringAt(SQL, i, last)) {
      i = LiteralEndAt(SQL, i, last);
    } else {
      break;
    }
  }
  Pos = i;
}

namespace {

String AliasCase(const String& Alias) {
  // A quoted alias keeps its case. Any other alias is upper-cased outside literals.
  if (!Alias.empty() && Alias.front() == u'"') return Alias;
  return NonLitsUpperCase(Alias);
}

// Relation and alias of one FROM item; an "AS" before the alias is not the alias.
void AddRelAlias(TStrings* Strings, const String& Relation, String Alias) {
  // Entries read "ALIAS=RELATION". For example, emp e gives "E=EMP".
  if (Relation.empty()) return;
  const String rel = NonLitsUpperCase(Relation);
  if (Alias.empty()) {
    // A derived table with no alias adds nothing. A named relation without an alias is its own
    // alias, so emp gives "EMP=EMP".
    if (Relation.front() == u'(') return;  // a derived table without a name
    Alias = Relation;
  }
  Strings->Add(AliasCase(Alias) + u"=" + rel);
}

// The alias token between Pos and Stop (exclusive), skipping an AS.
String ReadAlias(const String& SQL, Integer Pos, Integer Stop) {
  String alias;
  // Stop is exclusive, so the helpers get Stop - 1 as their inclusive last position.
  SkipStuff(SQL, Pos, Stop - 1, false, false, false, false);
  if (Pos >= Stop) return alias;
  GetItem(SQL, Pos, Stop - 1, alias);
  // AS is matched in any letter case and skipped, so the next token is taken as the alias.
  if (SameText(alias, u"AS")) {
    SkipStuff(SQL, Pos, Stop - 1, false, false, false, false);
    alias.clear();
    if (Pos < Stop) GetItem(SQL, Pos, Stop - 1, alias);
  }
  return alias;
}

}  // namespace

void GetRelAliasList(const String& SQL, TStrings* Strings) {
  if (!Strings) return;
  Strings->Clear();
  Integer fb = 0, fe = 0;
  if (!FindSQLFrom(SQL, fb, fe)) return;
  // last is the last position of the FROM section, inclusive.
  const Integer last = std::min<Integer>(fe - 1, Len(SQL));
  // Every join word ends an item; LATERAL stands before a derived table and is no name.
  static const TDA_ParseTerms items = {u"(",    u"CROSS", u"JOIN",  u"LEFT",    u"RIGHT",
                                       u"FULL", u"OUTER", u"INNER", u"NATURAL", u"LATERAL",
                                       u"ON",   u"USING", u",",     u""};
  static const TDA_ParseTerms afterOn = {u"CROSS", u"JOIN", u","};
  // The scan starts after the four letters of FROM.
  Integer p = fb + 4;
  while (p <= last) {
    SkipStuff(SQL, p, last, false, false, false, false);
    if (p > last) break;
    Integer b = p, e = last;
    String term;
    if (!ParseStr(SQL, u"", {}, items, b, e, term)) break;
    // next is the position after the terminator. The empty term, which marks the end of the
    // section, still advances by at least one.
    Integer next = e + std::max<Integer>(1, Len(term));
    if (term == u"(") {
      // Nothing before the bracket means a derived table. A name before it means a relation called
      // with arguments.
      const String before = Trim(SubStrings(SQL, p, e));
      const Integer close = std::min(SkipBrackets(SQL, e, last), last + 1);
      String relation;
      if (before.empty()) {
        // The relation of a derived table is the whole bracketed text, brackets included.
        relation = SubStrings(SQL, e, close);  // a derived table
      } else {
        // The name is read from p up to e - 1, just before the bracket at e.
        Integer q = p;
        GetItem(SQL, q, e - 1, relation);  // a selectable procedure with its arguments
      }
      // The item goes on to the next terminator after the brackets.
      Integer b2 = close, e2 = last;
      String term2;
      if (close > last || !ParseStr(SQL, u"", {}, items, b2, e2, term2)) {
        e2 = last + 1;
        term2.clear();
      }
      // The alias is read between the closing bracket and the next terminator.
      const String alias = ReadAlias(SQL, close, e2);
      // For "(SELECT 1, 2) t (a, b)" the bracket after t is a column list. The item then ends at
      // the terminator after that list.
      if (term2 == u"(" && !alias.empty()) {
        // A derived table's column list after its alias belongs to the item: step over it.
        const Integer listEnd = std::min(SkipBrackets(SQL, e2, last), last + 1);
        b2 = listEnd;
        e2 = last;
        if (listEnd > last || !ParseStr(SQL, u"", {}, items, b2, e2, term2)) {
          e2 = last + 1;
          term2.clear();
        }
      }
      AddRelAlias(Strings, relation, alias);
      term = term2;
      e = e2;
      next = e2 + std::max<Integer>(1, Len(term2));
      // An empty term2 means the section ended inside this item.
      if (term2.empty()) break;
    } else {
      Integer q = p;
      String relation;
      if (q < e) GetItem(SQL, q, e - 1, relation);
      if (!relation.empty()) AddRelAlias(Strings, relation, ReadAlias(SQL, q, e));
      if (term.empty()) break;  // the end of the section
    }
    // The join condition after ON or USING is skipped up to the next CROSS, JOIN or comma. Any
    // LEFT or INNER word before JOIN is stepped over with it.
    if (SameText(term, u"ON") || SameText(term, u"USING")) {
      Integer b3 = next, e3 = last;
      String term3;
      // If no further join follows the condition, the list is complete.
      if (next > last || !ParseStr(SQL, u"", {}, afterOn, b3, e3, term3)) break;
      next = e3 + Len(term3);
    }
    p = next;
  }
}
