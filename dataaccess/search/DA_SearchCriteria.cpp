#include "DA_SearchCriteria.h"

#include "CodePages.h"
#include "DA_Parse.h"
#include "DA_ParseExIdent.h"
#include "DA_ParseWords.h"
#include "DA_SearchConsts.h"
#include "DA_Session.h"
#include "DA_Utils.h"
#include "DateUtils.h"

namespace {

enum TValueKind { vkText, vkNumeric, vkDate, vkTime, vkBoolean };

TValueKind KindOf(TDA_Column* C) {
  switch (C->BaseType()) {
    case SQL_TYPE_DATE:
    case SQL_TIMESTAMP: return vkDate;
    case SQL_TYPE_TIME: return vkTime;
    case SQL_TEXT:
    case SQL_VARYING:
    case SQL_BLOB: return vkText;
    default: break;
  }
  if (C->IsSQLBoolean()) return vkBoolean;
  if (C->IsNumeric()) return vkNumeric;
  return vkText;
}

[[noreturn]] void Refuse(TDA_Column* C, const String& Text) {
  throw EDA_Error(C->Sender(), Format(SDA_InvalidSearchValue, {C->GetDisplayName(), Trim(Text)}));
}

// A number as SQL writes it: sign, digits with at most one period, optional exponent.
bool IsSQLNumber(const String& S) {
  std::size_t i = 0, n = S.size();
  if (i < n && (S[i] == u'+' || S[i] == u'-')) ++i;
  std::size_t Digits = 0;
  while (i < n && S[i] >= u'0' && S[i] <= u'9') ++i, ++Digits;
  if (i < n && S[i] == u'.') {
    ++i;
    while (i < n && S[i] >= u'0' && S[i] <= u'9') ++i, ++Digits;
  }
  if (Digits == 0) return false;
  if (i < n && (S[i] == u'e' || S[i] == u'E')) {
    ++i;
    if (i < n && (S[i] == u'+' || S[i] == u'-')) ++i;
    std::size_t Exp = 0;
    while (i < n && S[i] >= u'0' && S[i] <= u'9') ++i, ++Exp;
    if (Exp == 0) return false;
  }
  return i == n;
}

String DateLiteral(TDA_Column* C, const String& Text, Integer Days) {
  try {
    return get_DADateSLiteral(Text, Days);
  } catch (const EConvertError&) {
    Refuse(C, Text);
  }
}

// One value of the column's kind as SQL: a checked number, a date literal, TRUE / FALSE /
// UNKNOWN, or one quoted text literal.
String ValueLiteral(TDA_Column* C, TValueKind Kind, const String& Raw) {
  const String T = Trim(Raw);
  if (T.empty()) Refuse(C, Raw);
  switch (Kind) {
    case vkNumeric: {
      const String N = get_DANumericLiteral(stLitCriteria(T, u'\'', false));
      if (!IsSQLNumber(N)) Refuse(C, Raw);
      return N;
    }
    case vkDate: return DateLiteral(C, T, 0);
    case vkBoolean: {
      const String U = UpperCase(stLitCriteria(T, u'\'', false));
      if (U == u"TRUE" || U == u"FALSE" || U == u"UNKNOWN") return U;
      Refuse(C, Raw);
    }
    default: return mkLitCriteria(T, u'\'');
  }
}

// Splits at Sep outside single-quoted literals.
std::vector<String> SplitOutsideQuotes(const String& S, const String& Sep) {
  std::vector<String> R;
  bool InQuote = false;
  std::size_t Start = 0;
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (S[i] == u'\'') InQuote = !InQuote;
    if (!InQuote && S.compare(i, Sep.size(), Sep) == 0) {
      R.push_back(S.substr(Start, i - Start));
      Start = i + Sep.size();
      i = Start - 1;
    }
  }
  R.push_back(S.substr(Start));
  return R;
}

// Position of Word (lower case, with blanks around) outside single quotes; npos when none.
std::size_t FindWordOutsideQuotes(const String& Lower, const String& Word) {
  bool InQuote = false;
  for (std::size_t i = 0; i < Lower.size(); ++i) {
    if (Lower[i] == u'\'') InQuote = !InQuote;
    if (!InQuote && Lower.compare(i, Word.size(), Word) == 0) return i;
  }
  return String::npos;
}

// The lower-case text with every run of blanks made one blank.
String Squeezed(const String& S) {
  String R;
  for (Char c : S) {
    const bool Blank = c <= u' ';
    if (Blank && (R.empty() || R.back() == u' ')) continue;
    R += Blank ? u' ' : c;
  }
  while (!R.empty() && R.back() == u' ') R.pop_back();
  return R;
}

bool StartsWith(const String& S, const Char* Prefix) { return S.rfind(Prefix, 0) == 0; }

// A name typed by a user (an attribute's column) as an identifier of the statement's dialect.
// The column's own SQL and relation names are identifiers already and go as they are: quoting
// them again names something that does not exist.
String Ident(TDA_Column* C, const String& Name) {
  IDA_RowStatement* St = C->Statement();
  return mkIdent(St ? St->GetSQLDialect() : 3, Name, true);
}

String WildcardLiteral(const String& Value, Char Esc, String& Escape) {
  const String Like = convert_wildcards_tosql(stLitCriteria(Trim(Value), u'\'', false), Esc);
  Escape.clear();
  if (Like.find(Esc) != String::npos) Escape = u" ESCAPE " + cvLitCriteria(String(1, Esc), u'\'');
  return cvLitCriteria(Like, u'\'');
}

}  // namespace

void ExtractWhereClause(TDA_Column* DA_Field, const String& SearchBuffer, TStrings* WhereClause,
                        TStrings* Parameters, TStrings* Macros, const TDA_SearchHooks* Hooks) {
  if (!Parameters || !DA_Field || !WhereClause || SearchBuffer.empty()) return;
  static const TDA_SearchHooks Defaults;
  const TDA_SearchHooks& H = Hooks ? *Hooks : Defaults;
  TDA_Column* C = DA_Field;
  String Buffer = SearchBuffer;
  if (H.ProcessSearchBuffer) {
    bool DefaultHandling = true;
    H.ProcessSearchBuffer(C, Buffer, DefaultHandling, Macros, Parameters, WhereClause);
    if (!DefaultHandling) return;
  }
  const SmallInt Type = C->BaseType();
  const bool IsChar = Type == SQL_TEXT || Type == SQL_VARYING;
  const TValueKind Kind = KindOf(C);
  const Char Esc = H.EscChar;

  // The column's name in the statement.
  String fld;
  if (!C->SQLName().empty()) {
    const String NoCase = IsChar ? C->GetNoCaseFieldname() : String();
    if (!NoCase.empty()) {
      fld = NoCase;
      Buffer = AnsiUpperCase(Buffer);
    } else {
      // As every server condition names it: a renamed or computed column by its select item, a
      // derived table's column by that table's name for it (its base relation, "NC.NAME", is no
      // name in this statement, or names another relation's column of it).
      fld = C->ServerConditionName();
    }
  } else if (IDA_RowStatement* St = C->Statement(); St && St->SysFieldNames()) {
    TStrings* Names = St->SysFieldNames();
    const Integer i = C->FieldNo();
    if (i >= 0 && i < Names->Count()) fld = Trim(stLitCriteria(Names->Strings(i), u' ', true));
  }
  if (fld.empty()) return;

  const String text = Trim(Buffer);
  const String lower = Squeezed(AnsiLowerCase(text));
  auto Add = [&](const String& Line) { WhereClause->Add(Line); };

  // IS [NOT] NULL, and IS [NOT] TRUE / FALSE / UNKNOWN of a boolean column: nothing may follow.
  if (StartsWith(lower, u"is ")) {
    static const Char* const Null[] = {u"is null", u"is not null"};
    static const Char* const Bool[] = {u"is true",     u"is false",     u"is unknown",
                                       u"is not true", u"is not false", u"is not unknown"};
    // Checked word for word, and then added in the spelling the user typed.
    for (const Char* P : Null)
      if (lower == P) return Add(fld + u" " + Trim(text));
    if (C->IsBoolean())
      for (const Char* P : Bool)
        if (lower == P) return Add(fld + u" " + Trim(text));
    // On a text column anything else is a value that happens to begin with "is " ("is here"),
    // except an IS NULL condition followed by more, which is refused as on any column.
    bool Condition = !C->IsText();
    for (const Char* P : Null)
      if (StartsWith(lower, (String(P) + u" ").c_str())) Condition = true;
    if (Condition) Refuse(C, text);
  }

  // [NOT] IN ( values )
  const bool NotPrefix = StartsWith(lower, u"not ");
  const String body = NotPrefix ? lower.substr(4) : lower;
  const String Not = NotPrefix ? u"NOT " : u"";
  if (StartsWith(body, u"in(") || StartsWith(body, u"in (")) {
    const std::size_t Open = text.find(u'(');
    String Inner = Trim(text.substr(Open + 1));
    if (Inner.empty() || Inner.back() != u')') throw Exception(SDA_InvalidInClause);
    Inner.pop_back();
    const bool CommaDecimals =
        FormatSettings.DecimalSeparator == u',' && Kind == vkNumeric && C->SQLScale() != 0;
    String List;
    for (const String& Item : SplitOutsideQuotes(Inner, CommaDecimals ? u", " : u",")) {
      if (!List.empty()) List += u", ";
      List += ValueLiteral(C, Kind, Item);
    }
    return Add(fld + u" " + Not + (StartsWith(body, u"in(") ? u"IN( " : u"IN ( ") + List + u" )");
  }

  // [NOT] BETWEEN low AND high
  if (StartsWith(body, u"between ")) {
    const std::size_t At = AnsiLowerCase(text).find(u"between") + 7;
    const String Rest = text.substr(At);
    const std::size_t And = FindWordOutsideQuotes(AnsiLowerCase(Rest), u" and ");
    if (And == String::npos) throw EDA_Error(C->Sender(), SDA_BetweenSyntax);
    const String Lo = ValueLiteral(C, Kind, Rest.substr(0, And));
    const String Hi = ValueLiteral(C, Kind, Rest.substr(And + 5));
    return Add(fld + u" " + Not + u"BETWEEN " + Lo + u" AND " + Hi);
  }

  // [NOT] LIKE pattern
  if (StartsWith(body, u"like ")) {
    const std::size_t At = AnsiLowerCase(text).find(u"like") + 4;
    String Escape;
    const String Pattern = WildcardLiteral(text.substr(At), Esc, Escape);
    return Add(fld + u" " + Not + u"LIKE " + Pattern + Escape);
  }

  // [NOT] STARTING [WITH] value, [NOT] CONTAINING value
  if (StartsWith(body, u"starting ") || StartsWith(body, u"containing ")) {
    const bool Starting = StartsWith(body, u"starting ");
    String Rest = Trim(text.substr(
        AnsiLowerCase(text).find(Starting ? u"starting" : u"containing") + (Starting ? 8 : 10)));
    if (Starting && StartsWith(AnsiLowerCase(Rest), u"with ")) Rest = Rest.substr(5);
    return Add(fld + u" " + Not + (Starting ? u"STARTING " : u"CONTAINING ") +
               ValueLiteral(C, Kind == vkNumeric ? vkText : Kind, Rest));
  }
  // On a text column "not here" is a value, not a malformed condition.
  if (NotPrefix && !C->IsText()) Refuse(C, text);

  // A leading relational operator, then one value.
  String ops, value = text;
  if (!text.empty() && (text[0] == u'<' || text[0] == u'>' || text[0] == u'=' || text[0] == u'!')) {
    std::size_t n = 0;
    while (n < text.size() && n < 2 &&
           (text[n] == u'<' || text[n] == u'>' || text[n] == u'=' || text[n] == u'!'))
      ++n;
    ops = text.substr(0, n);
    static const Char* const Known[] = {u"=", u"<>", u"!=", u"<", u">", u"<=", u">=", u"!<", u"!>"};
    bool Ok = false;
    for (const Char* K : Known) Ok = Ok || ops == K;
    if (!Ok) Refuse(C, text);
    value = Trim(text.substr(n));
  }

  switch (Type) {
    case SQL_TEXT:
    case SQL_VARYING: {
      String Lit = ValueLiteral(C, vkText, value);
      if (ops.empty()) {
        String Escape;
        const String Raw = stLitCriteria(value, u'\'', false);
        const String Like = convert_wildcards_tosql(Raw, Esc);
        if (contains_sqlwildcards(Like, Esc)) {
          Lit = WildcardLiteral(value, Esc, Escape) + Escape;
          ops = u"LIKE";
        } else {
          Lit = cvLitCriteria(strip_escapechar(Like, Esc), u'\'');
          const String SoundExCol = C->GetAttributeParams(u"SOUNDEX");
          if (!SoundExCol.empty() && !C->GetIsAttributeSet(u"NOSOUNDEX")) {
            auto Key = [&](bool Max) {
              if (Max ? H.SoundExMaxParse : H.SoundExParse)
                return Max ? H.SoundExMaxParse(C, Buffer) : H.SoundExParse(C, Buffer);
              const RawByteString B = StringToCodePage(Buffer, SystemAnsiCodePage());
              const Integer K = Max ? TC_SoundExMax(B) : TC_SoundEx(B);
              return K == 0 ? String() : IntToStr(K);
            };
            // A key of 0 (the connection's computation of a text without codable letters)
            // is no key, as the library's own answers it.
            const String K = Key(false);
            if (!K.empty() && K != u"0") {
              if (!IsSQLNumber(K)) Refuse(C, text);
              const String Col = Ident(C, SoundExCol);
              if (C->GetIsAttributeSet(u"NOTRAILING")) {
                const String M = Key(true);
                if (!IsSQLNumber(M)) Refuse(C, text);
                return Add(Col + u" >= " + K + u" AND " + Col + u" <= " + M);
              }
              return Add(Col + u" = " + K);
            }
          }
          if (C->GetIsAttributeSet(u"NOTRAILING")) {
            ops = u"STARTING";
          } else if (C->GetIsAttributeSet(u"YESLIKE")) {
            const String V = stLitCriteria(Lit, u'\'', false);
            if (V == AnsiUpperCase(V) || V == AnsiLowerCase(V)) {
              ops = u"CONTAINING";
            } else {
              ops = u"LIKE";
              Lit = cvLitCriteria(u"%" + V + u"%", u'\'');
            }
          } else {
            ops = u"=";
          }
        }
      }
      return Add(fld + u" " + ops + u" " + Lit);
    }
    case SQL_TIMESTAMP:
      if (!get_HasTime(stLitCriteria(value, u'\'', false))) {
        String V = stLitCriteria(value, u'\'', false);
        const String U = UpperCase(Trim(V));
        if (StartsWith(U, u"TOD")) V = DateToStr(Date());
        if (StartsWith(U, u"YES")) V = DateToStr(Date() - 1);
        if (ops.empty()) ops = u"=";
        const String D0 = DateLiteral(C, V, 0), D1 = DateLiteral(C, V, 1);
        if (ops == u"<>" || ops == u"!=") {
          Add(u"(");
          Add(fld + u" < " + D0);
          Add(u"OR");
          Add(fld + u" >= " + D1);
          return Add(u")");
        }
        if (ops == u">=") return Add(fld + u" >= " + D0);
        if (ops == u"<=") return Add(fld + u" < " + D1);
        if (ops == u">") return Add(fld + u" >= " + D1);
        if (ops == u"=") {
          Add(fld + u" >= " + D0);
          return Add(fld + u" <  " + D1);
        }
        return Add(fld + u" " + ops + u" " + D0);
      }
      [[fallthrough]];
    case SQL_TYPE_DATE:
      if (ops.empty()) ops = u"=";
      return Add(fld + u" " + ops + u" " + DateLiteral(C, value, 0));
    case SQL_BLOB: {
      if (ops.empty()) ops = u"=";
      const String Lit = ValueLiteral(C, vkText, value);
      if (C->SQLSubType() == 1 && ops == u"=") return Add(fld + u" CONTAINING " + Lit);
      return Add(fld + u" " + ops + u" " + Lit);
    }
    case SQL_TYPE_TIME:
      if (ops.empty()) ops = u"=";
      return Add(fld + u" " + ops + u" " + ValueLiteral(C, vkTime, value));
    default:
      if (ops.empty()) ops = u"=";
      return Add(fld + u" " + ops + u" " + ValueLiteral(C, Kind, value));
  }
}

String GetColumnValueSQLLiteral(const String& AFieldName, TDA_Column* DA_Field) {
  if (!DA_Field) return String();
  String Name = Trim(AFieldName);
  if (Name.empty()) Name = DA_Field->FullFieldName();
  if (DA_Field->IsNull()) return Name + u" IS NULL";
  // A stored value is always quoted (never taken for a literal the user wrote).
  if (DA_Field->IsText()) return Name + u" = " + cvLitCriteria(DA_Field->GetAsString(), u'\'');
  if (DA_Field->IsDateTime()) return Name + u" = " + get_DADateLiteral(DA_Field->GetAsDateTime());
  if (DA_Field->IsNumeric()) return Name + u" = " + get_DANumericLiteral(DA_Field->GetAsString());
  return Name + u" = " + cvLitCriteria(DA_Field->GetAsString(), u'\'');
}
