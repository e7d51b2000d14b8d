// Statement-level text services.
#include "DA_ParseEx.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "CodePages.h"
#include "DA_Column.h"
#include "DA_Connection.h"
#include "DA_Parse.h"
#include "DA_StringList.h"
#include "DateUtils.h"
#include "FloatConv.h"
#include "FormatSettings.h"
#include "SysUtils.h"

// ---- Column attribute lists ----------------------------------------------------------------

namespace {

// Looks Key up through the list's link index and copies the matching value. It returns false for a
// null or empty list, an empty key or a missing entry, and also when the entry exists but its
// value is empty. Callers therefore treat an empty value like a missing one and fall through to
// the next lookup.
bool ValueOf(TDA_StringList* List, const String& Key, String& Value) {
  Value.clear();
  if (!List || Key.empty() || List->Count() == 0) return false;
  const Integer i = List->GetLinkIndex(Key);
  if (i < 0) return false;
  Value = List->GetIndexValue(i);
  return !Value.empty();
}

// The column's SQL type up to its first bracket: VARCHAR(20) is looked up as VARCHAR. A
// column with a default has its "/* dv=... */" comment after the type: INTEGER is still INTEGER.
String SQLTypeKey(TDA_Column* C) {
  String T = C->GetSQLTypeSource(true);
  if (const std::size_t D = T.find(u"/*"); D != String::npos) T.resize(D);
  const std::size_t B = T.find(u'(');
  if (B != String::npos) T.resize(B);
  return Trim(T);
}

bool EntryNamesRelation(TDA_StringList* List, const String& Key) {
  const Integer i = List->GetLinkIndex(Key);
  // True only when the entry stored under Key has a dot in its name, as getLitSafePos finds it.
  // Such an entry is read as naming a relation and a field, so it is not used as a match for a
  // bare field name.
  return i >= 0 && getLitSafePos(u'.', List->GetIndexName(i), 1, true, true) > 0;
}

}  // namespace

String GetColAttrTxt(TDA_Column* C, TDA_StringList* ColList, TDA_StringList* ConList,
                     TDA_FieldEntryTypes EntryTypes) {
  // Lookup order: the column list by full field name, then by full SQL name (only when it
  // differs), then by bare name. Next, the connection list in the same order. Last come the domain
  // name and the SQL type key, both in the connection list only and only when EntryTypes asks for
  // them. The first non-empty value wins.
  String V;
  if (!C) return V;
  const String Full = C->FullFieldName(), FullSQL = C->FullSQLName(), Bare = C->FieldName();
  if (ValueOf(ColList, Full, V)) return V;
  if (FullSQL != Full && ValueOf(ColList, FullSQL, V)) return V;
  if (ValueOf(ColList, Bare, V)) return V;
  if (ConList && ConList->Count() > 0) {
    if (ValueOf(ConList, Full, V)) return V;
    if (FullSQL != Full && ValueOf(ConList, FullSQL, V)) return V;
    // A bare-name entry in the connection list counts only when its own name names no relation, so
    // that it cannot apply to same-named fields of other tables.
    if (!EntryNamesRelation(ConList, Bare) && ValueOf(ConList, Bare, V)) return V;
  }
  if (EntryTypes.Contains(fetDomainName) && ValueOf(ConList, C->DomainName(), V)) return V;
  if (EntryTypes.Contains(fetSQLType) && ValueOf(ConList, SQLTypeKey(C), V)) return V;
  V.clear();
  return V;
}

Char GetColAttrChar(TDA_Column* C, TDA_StringList* ColList, TDA_StringList* ConList,
                    TDA_FieldEntryTypes EntryTypes) {
  // Returns the first character of the trimmed attribute, upper-cased, or 0 when no attribute is
  // found; for example " yes" gives 'Y'.
  const String T = Trim(GetColAttrTxt(C, ColList, ConList, EntryTypes));
  return T.empty() ? Char(0) : UpperCase(T.substr(0, 1))[0];
}

String GetColParamValueEx(TDA_Column* C, const String& ParamName, bool& Found,
                          TDA_StringList* ColList, TDA_StringList* ConList,
                          TDA_FieldEntryTypes EntryTypes) {
  Found = false;
  if (!C) return String();
  String Result;
  // An entry counts only when ExtractListLinkParam finds ParamName in its value, which also fills
  // Result. Found is set only then, so a column with entries that lack the parameter reports Found
  // false and an empty result.
  auto TryValue = [&](TDA_StringList* List, const String& Key, bool NoRel) {
    String Entry;
    if (!ValueOf(List, Key, Entry)) return false;
    if (NoRel && EntryNamesRelation(List, Key)) return false;
    Integer B = 0, E = 0;
    bool Term = false;
    if (!ExtractListLinkParam(Entry, ParamName, B, Term, Result, E)) return false;
    Found = true;
    return true;
  };
  const String Full = C->FullFieldName(), FullSQL = C->FullSQLName(), Bare = C->FieldName();
  // The bare name is tried only in the column list, only when it differs from the full name, and
  // not when that entry names a relation. Unlike GetColAttrTxt, the domain and type keys below are
  // tried in both lists.
  if (TryValue(ColList, Full, false) || (FullSQL != Full && TryValue(ColList, FullSQL, false)) ||
      (Full != Bare && TryValue(ColList, Bare, true)) || TryValue(ConList, Full, false) ||
      (FullSQL != Full && TryValue(ConList, FullSQL, false)))
    return Result;
  if (EntryTypes.Contains(fetDomainName)) {
    const String D = C->DomainName();
    if (TryValue(ColList, D, false) || TryValue(ConList, D, false)) return Result;
  }
  if (EntryTypes.Contains(fetSQLType)) {
    const String T = SQLTypeKey(C);
    if (TryValue(ColList, T, false) || TryValue(ConList, T, false)) return Result;
  }
  return String();
}

String ApplyTrimming(TDA_ColumnTrimming Trimming, const String& Text) {
  switch (Trimming) {
    case ctAll:
    case ctAllCheckLen: {
      String R;
      R.reserve(Text.size());
      // Only the space character is dropped, from anywhere in the text; tabs and line breaks stay.
      for (Char Ch : Text)
        if (Ch != u' ') R.push_back(Ch);
      return R;
    }
    case ctBoth:
    case ctBothCheckLen:
    // The CheckLen and Sentence variants trim here exactly like their base modes; any length
    // checking is not done in this function.
    case ctSentence:
    case ctSentenceCheckLen: return Trim(Text);
    case ctLeft:
    case ctLeftCheckLen: return TrimLeft(Text);
    case ctRight:
    case ctRightCheckLen: return TrimRight(Text);
    default: return Text;
  }
}

String ApplyTrimming(TDA_Column* C, const String& Text) {
  return C ? ApplyTrimming(C->Trimming(), Text) : Text;
}

// ---- Type compatibility --------------------------------------------------------------------

bool SQLTypeEqual(SmallInt& T1, SmallInt& T2, SmallInt& S1, SmallInt& S2, bool AllowCoercion) {
  // Clearing bit 0 drops the nullable flag, so INTEGER and nullable INTEGER compare as the same
  // type. The masked and mapped codes stay in T1 and T2 for the caller.
  T1 = static_cast<SmallInt>(T1 & ~1);
  T2 = static_cast<SmallInt>(T2 & ~1);
  if (T1 == T2) {
    if ((T1 == SQL_TEXT || T1 == SQL_VARYING) && S1 != S2) {
      if (!AllowCoercion) return false;
      // Both sides take the larger non-zero value. For example S1=3, S2=5 gives 5 and 5; S1=0,
      // S2=4 gives 4 and 4; S1=4, S2=0 leaves S2 set to 4.
      if (S1 == 0 || (S2 != 0 && S2 > S1))
        S1 = S2;
      else
        S2 = S1;
    }
    return true;
  }
  // Integer and float widenings always apply, so SMALLINT matches INTEGER even without coercion.
  // CHAR to VARCHAR and DATE/TIME to TIMESTAMP apply only when coercion is allowed.
  auto Map = [AllowCoercion](SmallInt& T) {
    if (T == SQL_SHORT || T == SQL_LONG)
      T = SQL_INT64;
    else if (T == SQL_FLOAT)
      T = SQL_DOUBLE;
    else if (AllowCoercion && T == SQL_TEXT)
      T = SQL_VARYING;
    else if (AllowCoercion && (T == SQL_TYPE_DATE || T == SQL_TYPE_TIME))
      T = SQL_TIMESTAMP;
  };
  Map(T1);
  Map(T2);
  if (T1 != T2) return false;
  if ((T1 == SQL_TEXT || T1 == SQL_VARYING) && S1 != S2) {
    if (!AllowCoercion) return false;
    if (S1 == 0 || (S2 != 0 && S2 > S1))
      S1 = S2;
    else
      S2 = S1;
  }
  return true;
}

namespace {

// Bytes a value of a fixed-size type takes; 0 for the types whose length is the column's.
SmallInt FixedLen(SmallInt T) {
  switch (T & ~1) {
    case SQL_INT64:
    case SQL_DOUBLE:
    case SQL_TIMESTAMP: return 8;
    default: return 0;
  }
}

template <class V>
bool TypesEqual(V* A, V* B, bool AllowCoercion) {
  if (!A || !B) return false;
  SmallInt T1 = A->sqltype, T2 = B->sqltype, S1 = A->sqlsubtype, S2 = B->sqlsubtype;
  // SQLTypeEqual leaves the widened codes in T1/T2 and S1/S2. These are written back into both
  // descriptors whether or not the types were found equal.
  const bool Equal = SQLTypeEqual(T1, T2, S1, S2, AllowCoercion);
  // A bound variable's buffer holds sqllen bytes of its own type: widening it in place would let
  // the client write past the buffer, so it keeps its type and only the answer is given.
  auto Store = [](V* X, SmallInt T, SmallInt S) {
    if (X->sqldata || X->sqlind) return;
    const SmallInt Base = static_cast<SmallInt>(X->sqltype & ~1);
    if (T != Base) {
      const SmallInt L = FixedLen(T);
      // For example, a fixed INTEGER mapped to INT64 gets sqllen 8. A text type moved to VARYING
      // keeps its own sqllen.
      if (L == 0 && FixedLen(Base) != 0) return;  // never shrink a fixed value into a text
      if (L) X->sqllen = L;
    }
    X->sqltype = T;
    X->sqlsubtype = S;
  };
  Store(A, T1, S1);
  Store(B, T2, S2);
  return Equal;
}

}  // namespace

bool SQLTypesEqual(XSQLVAR_V1* V1, XSQLVAR_V1* V2, bool AllowCoercion) {
  return TypesEqual(V1, V2, AllowCoercion);
}

bool SQLTypesEqual(XSQLVAR_V2* V1, XSQLVAR_V2* V2, bool AllowCoercion) {
  return TypesEqual(V1, V2, AllowCoercion);
}

// ---- Column definition to descriptor ---------------------------------------------------------

namespace {

Integer PosOutsideQuotes(const String& S, Char C, std::size_t From = 0) {
  bool InQuote = false;
  // Every double quote toggles the quoted state, so a doubled quote inside a quoted name toggles
  // twice and leaves the state unchanged. Returns the index of C or -1.
  for (std::size_t i = From; i < S.size(); ++i) {
    if (S[i] == u'"')
      InQuote = !InQuote;
    else if (!InQuote && S[i] == C)
      return static_cast<Integer>(i);
  }
  return -1;
}

String FixNamePart(const String& Part, Integer Dialect) {
  // Below dialect 3, quoted parts are upper-cased with their quotes. In dialect 3, only a part
  // fully wrapped in quotes goes to stLitCriteria instead.
  if (Dialect < 3) return UpperCase(Part);
  if (Part.size() >= 2 && Part.front() == u'"' && Part.back() == u'"')
    return stLitCriteria(Part, u'"', false);
  return UpperCase(Part);
}

template <class V, std::size_t N>
void PutName(ISC_SHORT& Len, ISC_SCHAR (&Area)[N], const String& Name, const String& CharSet) {
  // The bytes are encoded in CharSet when it is given, otherwise as ANSI. They are cut to the
  // area's N bytes, and the area is zeroed first so bytes past the name are 0. Len is the number
  // of bytes copied.
  RawByteString B = CharSet.empty() ? StringToAnsi(Name) : zozEncodeA(Name, CharSet);
  if (B.size() > N) B.resize(N);
  std::memset(Area, 0, N);
  std::memcpy(Area, B.data(), B.size());
  Len = static_cast<ISC_SHORT>(B.size());
}

template <class V>
void SetVar(const String& Definition, Integer Dialect, const String& CharSet,
            const TDA_ConnectCharacteristics& Ch, V& Var) {
  String S = Trim(Definition);
  // Replacing the first "=" outside quotes with a blank lets "NAME=INTEGER" split the same way as
  // "NAME INTEGER".
  const Integer Eq = PosOutsideQuotes(S, u'=');
  if (Eq >= 0) S[static_cast<std::size_t>(Eq)] = u' ';
  // The name: up to the first blank or bracket outside double quotes.
  std::size_t NameEnd = S.size();
  {
    bool InQuote = false;
    for (std::size_t i = 0; i < S.size(); ++i) {
      if (S[i] == u'"') InQuote = !InQuote;
      if (!InQuote && (S[i] == u' ' || S[i] == u'(')) {
        NameEnd = i;
        break;
      }
    }
  }
  const String Name = S.substr(0, NameEnd);
  const String Rest = UpperCase(Trim(S.substr(NameEnd)));
  String Rel, Field, Alias;
  // "REL.FIELD[ALIAS]" gives all three parts, and without a bracket the alias is the field. A name
  // without a dot fills only the alias and leaves the relation and field empty. Example:
  // "CUST.NAME[N] VARCHAR(40)" gives CUST, NAME and N.
  const Integer Dot = PosOutsideQuotes(Name, u'.');
  if (Dot >= 0) {
    Rel = FixNamePart(Name.substr(0, static_cast<std::size_t>(Dot)), Dialect);
    String F = Name.substr(static_cast<std::size_t>(Dot) + 1);
    const Integer Br = PosOutsideQuotes(F, u'[');
    if (Br >= 0 && F.back() == u']') {
      Alias = FixNamePart(
          F.substr(static_cast<std::size_t>(Br) + 1, F.size() - static_cast<std::size_t>(Br) - 2),
          Dialect);
      F.resize(static_cast<std::size_t>(Br));
    }
    Field = FixNamePart(F, Dialect);
    if (Alias.empty()) Alias = Field;
  } else {
    Alias = FixNamePart(Name, Dialect);
  }
  PutName<V>(Var.relname_length, Var.relname, Rel, CharSet);
  PutName<V>(Var.sqlname_length, Var.sqlname, Field, CharSet);
  PutName<V>(Var.ownname_length, Var.ownname, String(), CharSet);
  PutName<V>(Var.aliasname_length, Var.aliasname, Alias, CharSet);

  // The descriptor's type fields are cleared first, so any type word that is not recognised ends
  // in Invalid() rather than leaving old values.
  Var.sqltype = 0;
  Var.sqlscale = 0;
  Var.sqlsubtype = 0;
  Var.sqllen = 0;
  auto Invalid = [&] { throw Exception(u"Invalid XSQLVAR Def string: " + Definition); };
  // The first word of the type, and the numbers inside its brackets.
  std::size_t W = 0;
  while (W < Rest.size() && (IsAnsiAlpha(Rest[W]) || Rest[W] == u'_')) ++W;
  const String Word = Rest.substr(0, W);
  String N1, N2;
  const std::size_t Open = Rest.find(u'(');
  bool HasNumbers = false;
  // Only the first bracket pair of the type part is read: N1 is the text before a comma and N2 the
  // text after it. A missing ")" takes the rest of the text.
  if (Open != String::npos) {
    const std::size_t Close = Rest.find(u')', Open);
    const String Inside =
        Rest.substr(Open + 1, (Close == String::npos ? Rest.size() : Close) - Open - 1);
    const std::size_t Comma = Inside.find(u',');
    N1 = Trim(Inside.substr(0, Comma));
    if (Comma != String::npos) N2 = Trim(Inside.substr(Comma + 1));
    HasNumbers = true;
  }
  auto Num = [](const String& T) { return StrToInt(T); };
  if (Word == u"BOOLEAN") {
    if (!Ch.dbFBVersion.empty() && Ch.dbServer_Major_Version > 2)
      Var.sqltype = SQL_BOOLEAN;
    else if (Ch.dbFBVersion.empty() && Ch.dbServer_Major_Version > 6)
      Var.sqltype = 590;
    else
      Invalid();
    Var.sqllen = 1;
  } else if (Word == u"FLOAT") {
    Var.sqltype = SQL_FLOAT;
    Var.sqllen = 4;
  } else if (Word == u"DOUBLE") {
    if (Rest.find(u"PRECISION") == String::npos) Invalid();
    Var.sqltype = SQL_DOUBLE;
    Var.sqllen = 8;
  } else if (Word == u"SMALLINT") {
    Var.sqltype = SQL_SHORT;
    Var.sqllen = 2;
  } else if (Word == u"INTEGER") {
    Var.sqltype = SQL_LONG;
    Var.sqllen = 4;
  } else if (Word == u"DATE") {
    // Below dialect 3, DATE is an 8-byte timestamp.
    Var.sqltype = Dialect < 3 ? SQL_TIMESTAMP : SQL_TYPE_DATE;
    Var.sqllen = Dialect < 3 ? 8 : 4;
  } else if (Word == u"TIME") {
    Var.sqltype = SQL_TYPE_TIME;
    Var.sqllen = 4;
  } else if (Word == u"TIMESTAMP") {
    Var.sqltype = SQL_TIMESTAMP;
    Var.sqllen = 8;
  } else if ((Word == u"CHAR" || Word == u"CHARACTER") && Rest.find(u"VAR") == String::npos) {
    // VARYING is looked for in the type only: a column whose name holds VAR (VARIANTA,
    // NAVARENI) is a CHAR column all the same.
    Var.sqltype = SQL_TEXT;
    Var.sqllen = static_cast<ISC_SHORT>(HasNumbers ? Num(N1) : 256);
  } else if (Word == u"VARCHAR") {
    Var.sqltype = SQL_VARYING;
    Var.sqllen = static_cast<ISC_SHORT>(HasNumbers ? Num(N1) : 256);
  } else if (Word == u"DECIMAL" || Word == u"NUMERIC") {
    // Precision picks the storage: below 5 gives SMALLINT, 5 to 9 gives INTEGER, and more gives
    // INT64 (a double below dialect 3). The scale defaults to -2. For example, NUMERIC(15,3) in
    // dialect 3 gives INT64 with sqllen 8 and scale -3, and NUMERIC(4) gives SMALLINT with scale
    // -2.
    if (HasNumbers && !N1.empty()) {
      const Integer P = Num(N1);
      if (P < 5) {
        Var.sqltype = SQL_SHORT;
        Var.sqllen = 2;
      } else if (P <= 9) {
        Var.sqltype = SQL_LONG;
        Var.sqllen = 4;
      } else {
        Var.sqltype = Dialect < 3 ? SQL_DOUBLE : SQL_INT64;
        Var.sqllen = 8;
      }
      Var.sqlscale = static_cast<ISC_SHORT>(N2.empty() ? -2 : -Num(N2));
    } else {
      Var.sqltype = SQL_LONG;
      Var.sqllen = 4;
      Var.sqlscale = -2;
    }
  } else if (Word == u"QUAD") {
    Var.sqltype = SQL_QUAD;
    Var.sqllen = 8;
  } else if (Word == u"MEMO") {
    Var.sqltype = SQL_BLOB;
    Var.sqllen = 8;
    Var.sqlsubtype = 1;
  } else if (Word == u"BLOB") {
    Var.sqltype = SQL_BLOB;
    Var.sqllen = 8;
  } else {
    Invalid();
  }
  // Looked for in the type part only: a quoted name may hold the words too.
  const String Up = u" " + NonLitsUpperCase(Trim(S.substr(NameEnd)));
  // NOT NULL is assumed when both "NOT " and " NULL" occur anywhere in the type text. Every other
  // column gets the odd, nullable type code, which is the bit SQLTypeEqual masks off.
  const bool NotNull = Up.find(u"NOT ") != String::npos && Up.find(u" NULL") != String::npos;
  if (!NotNull) Var.sqltype = static_cast<ISC_SHORT>(Var.sqltype + 1);
}

}  // namespace

void SetXSQLVAR(const String& Definition, Integer SQLDialect, const String& CharSet,
                const TDA_ConnectCharacteristics& Characteristics, XSQLVAR_V1& Var) {
  // Both descriptor layouts share SetVar, so the parsing rules are the same for each.
  SetVar(Definition, SQLDialect, CharSet, Characteristics, Var);
}

void SetXSQLVAR(const String& Definition, Integer SQLDialect, const String& CharSet,
                const TDA_ConnectCharacteristics& Characteristics, XSQLVAR_V2& Var) {
  SetVar(Definition, SQLDialect, CharSet, Characteristics, Var);
}

// ---- Default values ------------------------------------------------------------------------

Variant GetDefaultValFromSource(TDA_Connection* Connection, const String& Source, bool IsNumeric,
                                bool IsDateTime) {
  // Any Exception raised while reading the source yields an empty Variant, not an error.
  try {
    const String S = Trim(Source);
    const String U = UpperCase(S);
    // These keywords must be the whole trimmed text. They are checked before the type-specific
    // parsing, so NULL or CURRENT_USER gives the same result for any column type.
    if (U == u"NULL") return Null();
    if (U == u"CURRENT_USER" || U == u"USER")
      return Variant(Connection ? Connection->Username() : String());
    if (U == u"CURRENT_DATE") return VarFromDateTime(Date());
    if (U == u"CURRENT_TIME") return VarFromDateTime(Time());
    if (U == u"NOW" || U == u"CURRENT_TIMESTAMP") return VarFromDateTime(Now());
    if (IsNumeric) {
      String T = S;
      for (Char& C : T)
        if (C == u'.') C = FormatSettings.DecimalSeparator;
      T = Trim(stLitCriteria(T, u' ', false));
      const String TU = UpperCase(T);
      if (TU == u"TRUE") return Variant(1);
      if (TU == u"FALSE") return Variant(0);
      if (TU == u"NULL") return Null();
      double D = 0;
      if (TryStrToFloat(T, D)) return Variant(D);
      return Variant();
    }
    const String Text = stLitCriteria(S, u' ', false);
    if (IsDateTime) {
      const String TU = UpperCase(Trim(Text));
      // The words are matched as prefixes, so "TODAY" and "TOD" both give the current date, and
      // "TOMORROW" gives the next day. CURRENT_TIMESTAMP is tested before CURRENT_TIME because the
      // latter is a prefix of it.
      auto Starts = [&](const char16_t* P) { return TU.rfind(P, 0) == 0; };
      const TDateTime Today = Date();
      if (Starts(u"NOW")) return VarFromDateTime(Now());
      if (Starts(u"TOD")) return VarFromDateTime(Today);
      if (Starts(u"TOM")) return VarFromDateTime(Today + 1);
      if (Starts(u"YES")) return VarFromDateTime(Today - 1);
      if (Starts(u"LASTW")) return VarFromDateTime(Today - 7);
      if (Starts(u"NEXTW")) return VarFromDateTime(Today + 7);
      if (Starts(u"CURRENT_DATE")) return VarFromDateTime(Today);
      if (Starts(u"CURRENT_TIMESTAMP")) return VarFromDateTime(Now());
      if (Starts(u"CURRENT_TIME")) return VarFromDateTime(Time());
      TDateTime V = 0;
      if (TryStrToDateTime(Trim(Text), V)) return VarFromDateTime(V);
      return Variant();
    }
    // A default for a column that is neither numeric nor a date is returned as its text after
    // stLitCriteria.
    return Variant(Text);
  } catch (Exception&) {
    return Variant();
  }
}
