// Dataset: default values and generator values of a new row, and the server's column defaults
// (the DEFAULT clauses the schema cache knows) copied into DefaultValues as the values their
// literals give, for one dataset or for every table of a connection.
//
// New-row values: GetColumnDefaultValue (dataset's DefaultValues, the connection's, its domain
// entry, else the server's DEFAULT read from the schema cache's sciDefaults), SysGetDefaultValues,
// SysGetGeneratorValues (through the statement's GeneratorValue; skipped without a connection),
// SysGetServerDefaults. The new row that calls them in order comes with editing.
#include <algorithm>

#include "DA_BDataset.h"
#include "DA_Column.h"
#include "DA_Connection.h"
#include "DA_Dataset.h"
#include "DA_ParseEx.h"
#include "DA_UtilsTicks.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "FormatSettings.h"
#include "Guards.h"

void TDA_Dataset::ImportServerDefaults() {
  const bool WasPrepared = Prepared();
  if (!WasPrepared) Prepare();
  // A failure on the way still leaves an unprepared dataset unprepared; the failure is the one
  // the caller hears of.
  auto Unprep = OnScopeExit([this, WasPrepared] {
    if (WasPrepared || !Prepared()) return;
    RunQuietly(u"TDA_Dataset.ImportServerDefaults", [this] { TDA_Statement::Unprepare(); });
  });
  FDefaultValues->Clear();
  SysGetServerDefaults(true);
  Unprep.Dismiss();
  // Its own prepare undone: the rows it found stay as they were, nothing to ask about.
  if (!WasPrepared) TDA_Statement::Unprepare();
}

void TDA_Dataset::ImportConnectionDefaults(TDA_Connection* Cn) {
  const bool WasConnected = Cn->Connected();
  if (!WasConnected) Cn->SetConnected(true);
  // A failure on the way still disconnects what was connected for the work; the failure is
  // the one the caller hears of.
  auto Disconnect = OnScopeExit([Cn, WasConnected] {
    if (WasConnected || !Cn->Connected()) return;
    RunQuietly(u"TDA_Connection.ImportServerDefaults", [Cn] { Cn->SetConnected(false); });
  });
  TDA_StringProperty* Defaults = Cn->ColumnSetting(TDA_Connection::csDefaultValues);
  Defaults->Clear();
  {
    // A buffered dataset, as every table reader of the program: its field rows are those a
    // settings query shows.
    auto Ds = std::make_unique<TDA_BDataset>(Cn);
    Ds->SetConnection(Cn);
    // Only the columns are read: no key links for the tables it walks.
    Ds->SetKeyLinksAutoDefine(false);
    Cn->BeginBusy(true);
    auto Busy = OnScopeExit([Cn] { Cn->EndBusy(); });
    TDA_StringList Tables;
    if (IDA_SchemaCache* Cache = Cn->SchemaCache())
      Tables.Assign(Cache->GetSchemaCacheItemList(sciTableNames));
    for (Integer i = 0; i < Tables.Count(); ++i) {
      // The names come from the system tables, written as identifiers (mkVarIdent).
      Ds->SetSQLText(u"SELECT * FROM " + Tables.Strings(i));
      Ds->DefaultValues()->Clear();
      Ds->Prepare();
      Ds->ImportServerDefaults();
      for (Integer j = 0; j < Ds->DefaultValues()->Count(); ++j)
        Defaults->Add(Ds->DefaultValues()->Strings(j));
      Ds->Unprepare();
    }
  }
  Disconnect.Dismiss();
  if (!WasConnected) Cn->SetConnected(false);
}

// ---- New-row values -----------------------------------------------------------------------------

namespace {

// The server's DEFAULT of a column, from the schema cache (keyed by relation and column): its
// field type code and its source text. False for a column without one.
bool ServerDefaultOf(TDA_Connection* Cn, TDA_Column* C, Integer& FldTyp, String& Source) {
  FldTyp = 0;
  Source.clear();
  IDA_SchemaCache* Cache = Cn ? Cn->SchemaCache() : nullptr;
  if (!Cache || C->RelName().empty()) return false;
  TDA_StringList* Defaults = Cache->GetSchemaCacheItemList(sciDefaults);
  const String Name = C->FullSQLName();
  if (Defaults->GetLinkIndex(Name) < 0) return false;
  FldTyp = StrToIntDef(Defaults->GetLinkParamValue(Name, u"FT"), 0);
  Source = Defaults->GetLinkParamValue(Name, u"DV");
  return !Source.empty();
}

// The value a DEFAULT clause gives when it is a literal: a quoted text without its quotes (a
// doubled quote taken once, a DATE/TIME/TIMESTAMP word before it dropped), a number as written,
// TRUE or FALSE. False for anything the server works out when it writes the row
// (CURRENT_TIMESTAMP, USER, an expression) and for NULL.
bool DefaultLiteralValue(const String& Source, String& Value) {
  Value.clear();
  String S = Trim(Source);
  const String U = UpperCase(S);
  for (const char16_t* Word : {u"TIMESTAMP", u"DATE", u"TIME"}) {
    const String W = Word;
    if (!StartsStr(W, U)) continue;
    const String Rest = Trim(S.substr(W.size()));
    if (!Rest.empty() && Rest.front() == u'\'') S = Rest;
    break;
  }
  if (S.size() >= 2 && S.front() == u'\'' && S.back() == u'\'') {
    for (std::size_t i = 1; i + 1 < S.size(); ++i) {
      if (S[i] != u'\'') {
        Value += S[i];
        continue;
      }
      // Inside the literal a quote comes doubled; a single one ends it (an expression).
      if (i + 2 >= S.size() || S[i + 1] != u'\'') return false;
      Value += u'\'';
      ++i;
    }
    return true;
  }
  if (U == u"TRUE" || U == u"FALSE") {
    Value = U;
    return true;
  }
  // A number: a sign, digits with one decimal point, an exponent.
  std::size_t i = 0;
  if (i < S.size() && (S[i] == u'+' || S[i] == u'-')) ++i;
  bool Digits = false, Point = false;
  for (; i < S.size(); ++i) {
    if (S[i] >= u'0' && S[i] <= u'9') {
      Digits = true;
    } else if (S[i] == u'.' && !Point) {
      Point = true;
    } else {
      break;
    }
  }
  if (Digits && i < S.size() && (S[i] == u'E' || S[i] == u'e')) {
    ++i;
    if (i < S.size() && (S[i] == u'+' || S[i] == u'-')) ++i;
    bool ExpDigits = false;
    for (; i < S.size() && S[i] >= u'0' && S[i] <= u'9'; ++i) ExpDigits = true;
    if (!ExpDigits) return false;
  }
  if (!Digits || i != S.size()) return false;
  Value = S;
  return true;
}

// A date, time or timestamp literal's text as the server reads it: a year of three or four digits
// first (YYYY-MM-DD), else DD.MM.YYYY with dots and MM-DD-YYYY or MM/DD/YYYY with dashes or
// slashes; a month may be named (JAN or JANUARY, before or after the day), and a year of one or
// two digits is the one nearest this year (within fifty years either way), as the server takes
// it. Then (for a timestamp) a time hh:mm[:ss[.fraction]] after a space or a T; a time column's
// literal is the time alone. False for anything else (NOW, TODAY: the server's value when it
// writes the row).
bool ParseDateTimeLiteral(const String& Text, bool HasDate, bool HasTime, TDateTime& Value) {
  const String T = Trim(Text);
  std::size_t i = 0;
  const auto Number = [&](Integer MaxDigits, Integer& N) {
    Integer Count = 0;
    N = 0;
    for (; i < T.size() && T[i] >= u'0' && T[i] <= u'9' && Count < MaxDigits; ++i, ++Count)
      N = N * 10 + (T[i] - u'0');
    return Count > 0;
  };
  // A part of a date: digits (their count kept), or a month's name (its number).
  struct TPart {
    Integer N = 0, Digits = 0;
    bool Month = false;
  };
  const auto Part = [&](TPart& P) {
    P = TPart();
    const std::size_t From = i;
    for (; i < T.size() && T[i] >= u'0' && T[i] <= u'9' && P.Digits < 4; ++i, ++P.Digits)
      P.N = P.N * 10 + (T[i] - u'0');
    if (P.Digits > 0) return true;
    String Word;
    for (; i < T.size() && ((T[i] >= u'A' && T[i] <= u'Z') || (T[i] >= u'a' && T[i] <= u'z'));
         ++i)
      Word += T[i];
    const String U = UpperCase(Word);
    static const char16_t* const Months[] = {u"JANUARY", u"FEBRUARY", u"MARCH",     u"APRIL",
                                             u"MAY",     u"JUNE",     u"JULY",      u"AUGUST",
                                             u"SEPTEMBER", u"OCTOBER", u"NOVEMBER", u"DECEMBER"};
    for (Integer m = 0; U.size() >= 3 && m < 12; ++m)
      if (String(Months[m]).rfind(U, 0) == 0) {
        P.N = m + 1;
        P.Month = true;
        return true;
      }
    i = From;
    return false;
  };
  TDateTime D = 0, Tm = 0;
  if (HasDate) {
    TPart A, B, C;
    if (!Part(A) || i >= T.size()) return false;
    const Char Sep = T[i++];
    if ((Sep != u'-' && Sep != u'.' && Sep != u'/') || !Part(B) || i >= T.size() ||
        T[i++] != Sep || !Part(C) || C.Month || (A.Month && B.Month))
      return false;
    TPart Y = C, M = A, Dd = B;  // month first, with dashes or slashes
    if (A.Month) {
    } else if (B.Month) {
      M = B, Dd = A;
    } else if (A.Digits > 2) {
      Y = A, M = B, Dd = C;
    } else if (Sep == u'.') {
      M = B, Dd = A;
    }
    if (Dd.Month || M.Digits > 2 || Dd.Digits > 2 || Y.Month) return false;
    Integer Year = Y.N;
    if (Y.Digits <= 2) {
      Word ThisYear = 0, Mo = 0, Da = 0;
      DecodeDate(Date(), ThisYear, Mo, Da);
      Year += ThisYear / 100 * 100;
      if (Year < ThisYear - 50) Year += 100;
      if (Year > ThisYear + 50) Year -= 100;
    }
    if (!TryEncodeDate(static_cast<Word>(Year), static_cast<Word>(M.N), static_cast<Word>(Dd.N),
                       D))
      return false;
    if (i < T.size() && HasTime && (T[i] == u' ' || T[i] == u'T' || T[i] == u't')) {
      while (i < T.size() && (T[i] == u' ' || T[i] == u'T' || T[i] == u't')) ++i;
    } else {
      Value = D;
      return i == T.size();
    }
  }
  Integer H = 0, Mi = 0, Sc = 0, Ms = 0;
  if (!Number(2, H) || i >= T.size() || T[i++] != u':' || !Number(2, Mi)) return false;
  if (i < T.size() && T[i] == u':') {
    ++i;
    if (!Number(2, Sc)) return false;
    if (i < T.size() && T[i] == u'.') {
      ++i;
      const std::size_t From = i;
      Integer F = 0;
      if (!Number(9, F)) return false;
      // The fraction's first three digits are milliseconds.
      Integer Digits = static_cast<Integer>(i - From);
      for (; Digits > 3; --Digits) F /= 10;
      for (; Digits < 3; ++Digits) F *= 10;
      Ms = F;
    }
  }
  if (i != T.size() ||
      !TryEncodeTime(static_cast<Word>(H), static_cast<Word>(Mi), static_cast<Word>(Sc),
                     static_cast<Word>(Ms), Tm))
    return false;
  Value = D + Tm;
  return true;
}

// The value of a server default for a new row. A date, time or timestamp literal is read in the
// server's own forms first: the user's date format may not take '2020-01-02', the value was then
// left unassigned, and the generated INSERT (every column) wrote NULL over the server's default.
// Anything else (a keyword such as 'NOW', a number, a text) is evaluated as the schema gives it.
Variant ServerDefaultValue(TDA_Connection* Cn, const String& Source, Integer FldTyp,
                           bool IsNumeric, bool IsDateTime) {
  const bool HasDate = FldTyp == 12 || FldTyp == 35, HasTime = FldTyp == 13 || FldTyp == 35;
  String Literal;
  TDateTime When = 0;
  if ((HasDate || HasTime) && DefaultLiteralValue(Source, Literal) &&
      ParseDateTimeLiteral(Literal, HasDate, HasTime, When))
    return VarFromDateTime(When);
  return GetDefaultValFromSource(Cn, Source, IsNumeric, IsDateTime);
}

// An entry of a name=value list by the column's full field name, else by its full SQL name.
bool FindColumnEntry(TDA_StringList* List, TDA_Column* C, String& Value) {
  if (!List || List->Count() == 0) return false;
  const String Field = C->FullFieldName(), Sql = C->FullSQLName();
  Integer I = List->GetLinkIndex(Field);
  if (I < 0 && Field != Sql) I = List->GetLinkIndex(Sql);
  if (I < 0) return false;
  Value = List->GetIndexValue(I);
  return true;
}

// "name[,increment]": the comma outside quoted parts, the name trimmed, the increment 1 when
// absent (a non-integer raises the conversion error).
void SplitGeneratorLink(const String& Value, String& Generator, Int64& Increment) {
  Char Quote = 0;
  std::size_t Comma = String::npos;
  for (std::size_t i = 0; i < Value.size(); ++i) {
    const Char Ch = Value[i];
    if (Quote) {
      if (Ch == Quote) Quote = 0;
    } else if (Ch == u'"' || Ch == u'\'') {
      Quote = Ch;
    } else if (Ch == u',') {
      Comma = i;
      break;
    }
  }
  Generator = Trim(Value.substr(0, Comma));
  Increment = Comma == String::npos ? 1 : StrToInt64(Trim(Value.substr(Comma + 1)));
}

}  // namespace

bool TDA_Dataset::GetColumnDefaultValue(TDA_Column* AColumn, Variant& DefVal) {
  DefVal = Null();
  String Text;
  bool Found = FindColumnEntry(FDefaultValues.get(), AColumn, Text);
  TDA_Connection* Cn = GetConnection();
  if (!Found && Cn) {
    TDA_StringProperty* CnDefaults = Cn->ColumnSetting(TDA_Connection::csDefaultValues);
    Found = FindColumnEntry(CnDefaults, AColumn, Text);
    if (!Found && Cn->FieldEntryTypes().Contains(fetDomainName)) {
      const String Domain = AColumn->DomainName();
      const Integer I = Domain.empty() ? -1 : CnDefaults->GetLinkIndex(Domain);
      Found = I >= 0;
      if (Found) Text = CnDefaults->GetIndexValue(I);
    }
  }
  if (Found) {
    if (AlwaysCallMacroSubstitute() || OnMacroSubstitute()) {
      String Substituted;
      DoMacroSubstitute(Text, false, Substituted);
      Text = Substituted;
    }
    DefVal = Variant(Text);
    return true;
  }
  Integer FldTyp;
  String Source;
  if (!AColumn->IsDefaulted() || !ServerDefaultOf(Cn, AColumn, FldTyp, Source)) return false;
  const Variant V =
      ServerDefaultValue(Cn, Source, FldTyp, AColumn->IsNumeric(), AColumn->IsDateTime());
  if (!AColumn->IsBoolean()) {
    DefVal = V;
    return true;
  }
  // A boolean column reads the evaluated value as text: T/Y or 1 is true, F/N or 0 false,
  // anything else leaves it unassigned.
  const String B = UpperCase(Trim(VarToStr(V)));
  if (B == u"1" || (!B.empty() && (B[0] == u'T' || B[0] == u'Y')))
    DefVal = Variant(true);
  else if (B == u"0" || (!B.empty() && (B[0] == u'F' || B[0] == u'N')))
    DefVal = Variant(false);
  else
    DefVal = Unassigned();
  return true;
}

void TDA_Dataset::SysGetDefaultValues() {
  TDA_Row* Row = Fields();
  for (Integer i = 0; i < Row->ColumnCount(); ++i) {
    TDA_Column* C = Row->ColumnAt(i);
    if (C->IsBoolean()) {
      // A null boolean keeps the false form in its buffer.
      const bool WasNull = C->IsNull();
      C->SetAsBoolean(false);
      C->SetIsNull(WasNull);
    }
    Variant V;
    if (C->IsNull() && GetColumnDefaultValue(C, V)) C->SetAsVariant(V);
  }
}

void TDA_Dataset::SysGetGeneratorValues() {
  // A column is served while it is null or still holds its default value.
  const auto Served = [this](TDA_Column* C) {
    if (C->IsNull()) return true;
    Variant Def;
    return GetColumnDefaultValue(C, Def) && VarSameValueEx(C->GetAsVariant(), Def);
  };
  const auto Take = [this](TDA_Column* C, const String& Generator, Int64 Increment) {
    TDA_Connection* Cn = GetConnection();
    // Without a connection the column keeps its value; a failing server call propagates.
    if (!Cn || !Cn->Connected()) return;
    const Int64 V = GeneratorValue(Generator, Increment);
    C->SetAsInt64(V);
    if (C->IsNull()) {
      C->SetIsNull(false);
      C->SetAsInt64(V);
    }
  };
  // The dataset's own links are read before the column is asked whether it is served: a link
  // whose increment is no integer fails every new row, not only those whose column is null.
  for (Integer i = 0; i < FGeneratorLinks->Count(); ++i) {
    String Generator;
    Int64 Increment;
    SplitGeneratorLink(FGeneratorLinks->GetIndexValue(i), Generator, Increment);
    TDA_Column* C = FieldByName(FGeneratorLinks->GetIndexName(i));
    if (Served(C)) Take(C, Generator, Increment);
  }
  TDA_Connection* Cn = GetConnection();
  TDA_StringProperty* CnLinks = Cn ? Cn->ColumnSetting(TDA_Connection::csGeneratorLinks) : nullptr;
  if (!CnLinks || CnLinks->Count() == 0) return;
  TDA_Row* Row = Fields();
  for (Integer i = 0; i < Row->ColumnCount(); ++i) {
    TDA_Column* C = Row->ColumnAt(i);
    String Link;
    if (!Served(C) || !FindColumnEntry(CnLinks, C, Link)) continue;
    String Generator;
    Int64 Increment;
    SplitGeneratorLink(Link, Generator, Increment);
    Take(C, Generator, Increment);
  }
}

void TDA_Dataset::SysGetServerDefaults(bool PreSetDefaults) {
  TDA_Connection* Cn = GetConnection();
  const bool Designing = ComponentState().Contains(csDesigning);
  TDA_Row* Row = Fields();
  for (Integer i = 0; i < Row->ColumnCount(); ++i) {
    TDA_Column* C = Row->ColumnAt(i);
    if (!Designing && !PreSetDefaults && !C->IsNull()) continue;
    Integer FldTyp;
    String Source;
    if (!ServerDefaultOf(Cn, C, FldTyp, Source)) continue;
    if (PreSetDefaults) {
      // The entry is the value the literal gives, not its SQL text: an entry is handed to a new
      // row's column as it stands, so a text default 'server' would start the row with the
      // quotes. A default the server works out when it writes the row (CURRENT_TIMESTAMP, USER,
      // an expression) gets no entry and stays the server's.
      // A date or a time is written as the column reads it back (its text conversion).
      String Value;
      bool Literal = DefaultLiteralValue(Source, Value);
      const bool HasDate = FldTyp == 12 || FldTyp == 35, HasTime = FldTyp == 13 || FldTyp == 35;
      if (Literal && (HasDate || HasTime)) {
        TDateTime When = 0;
        Literal = ParseDateTimeLiteral(Value, HasDate, HasTime, When);
        if (Literal)
          Value = FldTyp == 12   ? DateToStr(When)
                  : FldTyp == 13 ? TimeToStr(When)
                                 : DateTimeToStr(When);
      }
      // A number is read back through the format settings as well: its decimal point becomes
      // the user's decimal separator, or under a decimal comma every new row would fail.
      const bool NumberType = FldTyp == 7 || FldTyp == 8 || FldTyp == 9 || FldTyp == 10 ||
                              FldTyp == 11 || FldTyp == 16 || FldTyp == 27;
      if (Literal && NumberType)
        std::replace(Value.begin(), Value.end(), u'.', FormatSettings.DecimalSeparator);
      if (Literal) FDefaultValues->SetLinkValue(C->FullSQLName(), Value);
    } else if (!Designing) {
      // FLOAT, D_FLOAT and DOUBLE are numbers; the integer types only with a scale.
      const bool Numeric = FldTyp == 10 || FldTyp == 11 || FldTyp == 27 ||
                           ((FldTyp == 7 || FldTyp == 8 || FldTyp == 9 || FldTyp == 16) &&
                            C->SQLScale() != 0);
      C->SetAsVariant(ServerDefaultValue(Cn, Source, FldTyp, Numeric, C->IsDateTime()));
    }
  }
}
