// Locate and lookup of the buffered dataset: finding a row by the values of any columns in three
// tiers, cheapest first (the key lookup, the buffered rows, the server's locate cursor).
//
// Locate and lookup (DA_BDatasetLocate.cpp, the locate cursor DA_LocateCursor.h, texts in
// DA_LocateConsts.h): Locate/LocateText/Lookup/PokeValues run three tiers, cheapest first: the key
// lookup when the columns are exactly the key (no partial or case options), the scan of the
// buffered rows (fetching on only without key links), then the server through TDA_LocateCursor (the
// dataset's SELECT with its key columns as select list and one condition group in its low WHERE
// list; values only as LOC_<field number> parameters; the statement is prepared again only when the
// Null pattern, columns or options change). Both tiers give one answer: NULL (or Unassigned)
// matches only NULL and the empty text only the empty text (the server's IS NULL and = ''); a
// partial empty text matches every non-NULL text; columns that are not text match by value (a
// timestamp to its fraction of a second, a float to its last digit, a single-precision one to its own), never by their text; a value given as text is read as the column's kind (a date as its column reads typed text). A value that does not convert, a number finer than an exact column holds, or a text longer than its column, is no match; only
// the unbounded scan lets a row's error through. A nearest search for a number finer than its
// column or a text longer than it still lands on the first row past the value in the dataset's
// order: the locate cursor seeks the greatest value the column holds below it, strictly after it
// in an ascending order (1.501 lands on 1.51, 'abcdef' after 'abcd'), at or before it in a
// descending one; a text whose part past the column starts below a blank lies below its cut, as
// the server compares padded texts ('abcd' + tab lands on 'abcd'). LocateRecord hands lopCheckOnServer to the key
// lookup, so a buffer that holds both ends does not answer alone: the server is asked and the keys
// read again (a row inserted there after the fetch is found). After the buffer tier found a row
// number, LocateRecord notes the buffer's row count before it moves there; when the move changed it
// (a scroll handler that inserts a row in front and comes back), the buffered rows from StartPos
// are scanned again and the match's new number becomes the current row. The second buffer scan
// after a failed key lookup runs only for a trimming that changes the text (ctNone and
// ctNoneCheckLen compare as the server does). Lookup and PokeValues put the buffer row back. Nested
// locates abort the running one (levels and the fetch-abort generation). A row is found only by
// what it shows: a row the server or a key lookup names is passed over when a pending cached
// edit replaced the values sought, or when it is deleted in the cache or hidden by the filter,
// for Locate and Lookup alike. A calculated column has no value on the server: a search over it
// scans the rows, fetched as needed (the locate cursor reports it as it reports a coded column).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_Column.h"
#include "DA_ColumnDateTime.h"
#include "DA_ColumnNumeric.h"
#include "DA_Connection.h"
#include "DA_Constants.h"
#include "DA_DatasetInternal.h"
#include "DA_LocateConsts.h"
#include "DA_LocateCursor.h"
#include "DA_NodeRecord.h"
#include "DA_Parse.h"
#include "DA_ParseSQL.h"
#include "DA_Row.h"
#include "FormatSettings.h"
#include "Guards.h"

namespace {
constexpr Integer NoStart = DA_NoRowNum;
constexpr Integer NoEnd = 2147483647;

bool IsNothing(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V); }

// The value of the i-th located column.
Variant ValueOf(const Variant& Values, Integer i, Integer Count) {
  if (VarIsArray(Values)) return Values.GetElement({VarArrayLowBound(Values, 1) + i});
  (void)Count;
  return Values;
}

// A column that holds numbers exactly (an integer, a NUMERIC or DECIMAL of any scale): not a
// float, not a boolean.
bool IsExactNumber(TDA_Column* C) {
  return C->IsNumeric() && !dynamic_cast<TDA_ColumnFloat*>(C) &&
         !dynamic_cast<TDA_ColumnDouble*>(C) && !dynamic_cast<TDA_ColumnDecFloat*>(C) &&
         !dynamic_cast<TDA_ColumnBoolean*>(C);
}

// A decimal number's text in one form ("+01.50" and "1.5" alike), or empty when S is no plain
// decimal number. An exact number column of many digits gives its value as its text. The point
// is the user's decimal separator or a dot: a scaled column writes its value with the user's
// separator (under a decimal comma "1,50"), and a program's text gives it with a dot.
String PlainDecimal(const String& S) {
  String T = Trim(S);
  bool Negative = false;
  if (!T.empty() && (T[0] == u'+' || T[0] == u'-')) {
    Negative = T[0] == u'-';
    T.erase(0, 1);
  }
  std::replace(T.begin(), T.end(), FormatSettings.DecimalSeparator, u'.');
  const std::size_t Dot = T.find(u'.');
  String Whole = T.substr(0, Dot);
  String Part = Dot == String::npos ? String() : T.substr(Dot + 1);
  if (Whole.empty() && Part.empty()) return String();
  for (const String* Digits : {&Whole, &Part})
    for (char16_t Ch : *Digits)
      if (Ch < u'0' || Ch > u'9') return String();
  Whole.erase(0, std::min(Whole.find_first_not_of(u'0'), Whole.size()));
  while (!Part.empty() && Part.back() == u'0') Part.pop_back();
  if (Whole.empty()) Whole = u"0";
  String R = Part.empty() ? Whole : Whole + u"." + Part;
  return Negative && R != u"0" ? u"-" + R : R;
}

// A column of bytes (OCTETS): its length counts bytes, and its text holds two bytes to a unit (the
// first in the low half; a last unit of an odd count has a zero high half). Counted in units, a
// value of twice the column's bytes passed, was cut to them and named the row holding its start.
bool IsBytesColumn(TDA_Column* C) {
  const Integer ID = C->GetCharID();
  return (ID >= 0 ? ID : C->SQLSubType() % 256) == DA_CHARSET_OCTETS;
}

// One buffered column against one located value. NULL (or Unassigned) matches only NULL; the
// empty text is a value like any other, so it matches only a column holding the empty text:
// the same answer the server gives for "IS NULL" and "= ''". Text columns compare by text (with
// the case and partial options); other columns by value, never by their text.
bool LongerThanColumn(TDA_Column* C, const Variant& V);

bool ColumnMatches(TDA_Column* C, const Variant& V, TDA_LocateOptions Options, TDA_Connection* Cn) {
  const bool ValueNull = IsNothing(V);
  if (ValueNull || C->IsNull()) return ValueNull && C->IsNull();
  try {
    if (C->IsText()) {
      String S = C->AsString();
      String T = V.AsString();
      if (Options.Contains(lopPartialKey)) {
        // A fixed-length text is held padded with blanks to its length, and the server matches
        // a beginning against the padded text ('ab ' begins the CHAR(6) 'ab').
        if (C->BaseType() == SQL_TEXT && C->CharLen() > 0 && !IsBytesColumn(C)) {
          const auto Chars = std::count_if(S.begin(), S.end(), [](char16_t Ch) {
            return Ch < 0xDC00 || Ch > 0xDFFF;
          });
          if (Chars < C->CharLen()) S.append(static_cast<std::size_t>(C->CharLen() - Chars), u' ');
        }
        // A column searched without case (NOCASE) matches its beginning without case too, as
        // the server compares the upper-cased forms.
        if (Options.Contains(lopCaseInsensitive) || !C->GetNoCaseFieldname().empty()) {
          S = AnsiUpperCase(S);
          T = AnsiUpperCase(T);
        }
        return S.compare(0, T.size(), T) == 0 && S.size() >= T.size();
      }
      // A text longer than the column holds no row's value, as the key lookup and the server
      // answer. Compared through the column's trimming, one whose part past the column's length
      // is dropped by it ('abc4' and a tab, trimmed on the right) named the row holding its cut
      // while the rows were buffered and none once they were not, and a nearest search stood on
      // that row where the rows beyond the value follow it.
      if (LongerThanColumn(C, V)) return false;
      if (!Cn) return Options.Contains(lopCaseInsensitive) ? AnsiCompareText(S, T) == 0 : S == T;
      return (Options.Contains(lopCaseInsensitive) ? Cn->DoCompareText(C, S, T)
                                                   : Cn->DoCompareStr(C, S, T)) == 0;
    }
    // Other columns compare as values, as the server compares them: written out as text, a
    // timestamp loses its fractions of a second and two rows a tenth apart would both match.
    // Floats are compared to the last digit here: the server's "=" does, and a float equal only
    // to the digits written out would be found in the buffer but not on the server.
    // A value given as text (LocateText gives every value so) is read as the column's kind, as
    // the server reads its parameter: "05" finds the 5 and "1.50" the amount 1.5; compared as
    // the column's text they would be found on the server but not among the buffered rows.
    // An exact number is compared by its digits: "5.5" is not the 5 nor the 6 an integer would
    // round it to.
    const bool AsText = VarIsStr(V);
    // A date or time typed as text is read as its column reads it (the key lookup and the locate
    // cursor's parameter do so): the year left out, a day named by a word. A plain conversion
    // took "6.3" for a number of days and knew no words. A time typed for a timestamp shown as
    // its time of day takes no buffered row's day: the server and the key have none to take, and
    // each row found its own moment where they named none.
    if (auto* D = dynamic_cast<TDA_ColumnDateTime*>(C); D && AsText) {
      const String T = Trim(V.AsString());
      return !T.empty() && TDA_Dataset::SameLinkValue(
                               C->AsVariant(), Variant::FromDateTime(D->TextValue(T, false)));
    }
    if (AsText && IsExactNumber(C)) {
      const String Mine = PlainDecimal(C->AsString());
      return !Mine.empty() && Mine == PlainDecimal(V.AsString());
    }
    // A whole number is read as the column's kind too: the column's value turned into a whole
    // number would be cut or rounded, and the amount 1.5 matched the 2 sought (the server
    // compares 2.00 with 1.50 and finds no match).
    const TVarType Kind = static_cast<TVarType>(VarType(V) & varTypeMask);
    const bool Whole = Kind == varSmallint || Kind == varInteger || Kind == varShortInt ||
                       Kind == varByte || Kind == varWord || Kind == varLongWord ||
                       Kind == varInt64 || Kind == varUInt64;
    const bool AsColumn = AsText || Whole;
    const Variant Own = AsColumn ? C->AsVariant() : VarAsType(C->AsVariant(), VarType(V));
    const Variant Sought = AsColumn ? VarAsType(V, VarType(Own)) : V;
    const TVarType T = static_cast<TVarType>(VarType(Sought) & varTypeMask);
    // A single-precision column holds the value sought to its own precision, as the server
    // converts the value to the column's kind: 0.1 finds the FLOAT 0.1.
    if ((T == varSingle || T == varDouble) && dynamic_cast<TDA_ColumnFloat*>(C))
      return static_cast<float>(Own.AsDouble()) == static_cast<float>(Sought.AsDouble());
    if (T == varSingle || T == varDouble) return Own.AsDouble() == Sought.AsDouble();
    return TDA_Dataset::SameLinkValue(Own, Sought);
  } catch (Exception&) {
    // A value that does not convert to the column's kind is no match for this row.
    return false;
  }
}
}  // namespace

namespace {
// One buffered column against one value in the order of its kind: below 0 when the column's
// value comes first, 0 when equal, above 0 after; none for a NULL column or a value that does
// not convert to the column's kind (the server's comparison with NULL is no answer either).
std::optional<int> CompareColumn(TDA_Column* C, const Variant& V, TDA_LocateOptions Options,
                                 TDA_Connection* Cn) {
  if (C->IsNull() || IsNothing(V)) return std::nullopt;
  const auto Sign = [](auto A, auto B) { return A < B ? -1 : (B < A ? 1 : 0); };
  try {
    if (C->IsText()) {
      const String S = C->AsString();
      const String T = V.AsString();
      const bool NoCase = Options.Contains(lopCaseInsensitive);
      const Integer R = Cn ? (NoCase ? Cn->DoCompareText(C, S, T) : Cn->DoCompareStr(C, S, T))
                           : (NoCase ? AnsiCompareText(S, T) : S.compare(T));
      return Sign(R, 0);
    }
    if (auto* D = dynamic_cast<TDA_ColumnDateTime*>(C); D && VarIsStr(V)) {
      const String T = Trim(V.AsString());
      if (T.empty()) return std::nullopt;
      return Sign(static_cast<double>(C->AsVariant().AsDateTime()),
                  static_cast<double>(D->TextValue(T, false)));
    }
    const Variant Own = C->AsVariant();
    const auto IsWhole = [](TVarType K) {
      return K == varSmallint || K == varInteger || K == varShortInt || K == varByte ||
             K == varWord || K == varLongWord || K == varInt64 || K == varUInt64;
    };
    if (IsWhole(static_cast<TVarType>(VarType(Own) & varTypeMask))) {
      // A fraction (or a text) sought in a whole-number column is compared as the number it is:
      // turned into the column's kind it was rounded, and 300.4 stood on the row holding 300
      // where the rows at or after it begin at 301, as the server's search finds them.
      if (IsWhole(static_cast<TVarType>(VarType(V) & varTypeMask)))
        return Sign(Own.AsInt64(), VarAsType(V, varInt64).AsInt64());
      const double D = VarAsType(V, varDouble).AsDouble();
      if (std::isnan(D)) return std::nullopt;
      return Sign(static_cast<long double>(Own.AsInt64()), static_cast<long double>(D));
    }
    const Variant Sought = VarAsType(V, VarType(Own));
    switch (static_cast<TVarType>(VarType(Own) & varTypeMask)) {
      case varBoolean:
        return Sign(Own.AsBoolean(), Sought.AsBoolean());
      case varDate:
        return Sign(static_cast<double>(Own.AsDateTime()),
                    static_cast<double>(Sought.AsDateTime()));
      default:
        return Sign(Own.AsDouble(), Sought.AsDouble());
    }
  } catch (Exception&) {
    return std::nullopt;
  }
}
}  // namespace

namespace {
// Whether V is a number finer than the exact number column C holds (1.501 for a NUMERIC(9,2),
// 5.5 for an INTEGER). Written into C it would be rounded, and the search would name a row
// that does not hold the value sought: the buffered rows compare the value itself and find none.
// The moment a value names, when C is a DATE column and V a date, a number or a typed text (read
// as the column reads it).
bool MomentFor(TDA_Column* C, const Variant& V, TDateTime& Moment) {
  auto* D = dynamic_cast<TDA_ColumnDateTime*>(C);
  if (!D || C->BaseType() != SQL_TYPE_DATE || IsNothing(V)) return false;
  try {
    Moment = VarIsStr(V) ? D->TextValue(V.AsString(), false) : VarAsType(V, varDate).AsDateTime();
    return true;
  } catch (Exception&) {
    return false;  // not a moment: the column's own conversion decides
  }
}

bool FinerThanColumn(TDA_Column* C, const Variant& V) {
  // A moment within a day is finer than a DATE column: written in, it would be cut to its day
  // and name that day's row, which the buffered rows (comparing the moment) do not match.
  TDateTime Moment = 0;
  if (MomentFor(C, V, Moment)) return Moment != std::trunc(Moment);
  if (!IsExactNumber(C)) return false;
  const TVarType T = static_cast<TVarType>(VarType(V) & varTypeMask);
  if (T != varSingle && T != varDouble && T != varCurrency && !VarIsStr(V)) return false;
  if (VarIsStr(V)) {
    // A number typed as text is finer by its digits, whichever decimal separator it has.
    const String Plain = PlainDecimal(V.AsString());
    if (!Plain.empty()) {
      const std::size_t Dot = Plain.find(u'.');
      const std::size_t Places = Dot == String::npos ? 0 : Plain.size() - Dot - 1;
      return static_cast<Integer>(Places) > -C->SQLScale();
    }
  }
  double D = 0;
  try {
    D = VarAsType(V, varDouble).AsDouble();
  } catch (Exception&) {
    return false;  // not a number: the column's own conversion decides
  }
  const double Units = D * std::pow(10.0, -C->SQLScale());
  // A value written with the column's digits lands within a few units of the last place of
  // the double (its own rounding and the product's). A wider slack took a fraction for such a
  // rounding once the amount had fourteen digits: in a NUMERIC(18,2) the double between two
  // amounts a hundredth apart was rounded to one of them and named its row.
  const double Slack =
      std::max(1e-6, std::fabs(Units) * 4 * std::numeric_limits<double>::epsilon());
  return std::fabs(Units - std::nearbyint(Units)) > Slack;
}
}  // namespace

namespace {
// A text longer than a text column holds is no value of it: written in, it would be cut to
// the column's length and name the row holding the cut text, which the buffered rows (and
// the server, comparing the whole text) do not match. Trailing blanks do not count: the
// server compares texts as if padded with blanks.
// Counted in characters, as the column's length is: a character beyond the basic plane is two
// units of the text (the second one not counted), and a text of the column's own length holding
// one was refused though a row held it.
bool IsSecondUnit(char16_t Ch) { return Ch >= 0xDC00 && Ch <= 0xDFFF; }

Integer ByteCount(const String& T) {
  if (T.empty()) return 0;
  return static_cast<Integer>(T.size() * 2) - (T.back() < 0x100 ? 1 : 0);
}

bool LongerThanColumn(TDA_Column* C, const Variant& V) {
  if (!C->IsText() || C->CharLen() <= 0 || !VarIsStr(V)) return false;
  String T = V.AsString();
  if (IsBytesColumn(C)) return ByteCount(T) > C->CharLen();
  while (!T.empty() && T.back() == u' ') T.pop_back();
  const auto Chars = std::count_if(T.begin(), T.end(), [](char16_t Ch) { return !IsSecondUnit(Ch); });
  return static_cast<Integer>(Chars) > C->CharLen();
}

// The first Count characters of a text (a character beyond the basic plane kept whole).
String FirstCharacters(const String& T, Integer Count) {
  std::size_t i = 0;
  for (Integer n = 0; i < T.size(); ++i) {
    if (IsSecondUnit(T[i])) continue;
    if (n++ == Count) break;
  }
  return T.substr(0, i);
}

// Adds one to the last digit of a string of digits, carrying to the left ("199" -> "200"; a
// carry past the first digit puts a 1 in front).
void AddOneUnit(String& Digits) {
  for (std::size_t i = Digits.size(); i-- > 0;) {
    if (Digits[i] != u'9') {
      ++Digits[i];
      return;
    }
    Digits[i] = u'0';
  }
  Digits.insert(Digits.begin(), u'1');
}
}  // namespace

bool BeyondColumn(TDA_Column* C, const Variant& V) {
  if (IsNothing(V)) return false;
  return FinerThanColumn(C, V) || LongerThanColumn(C, V);
}

bool BelowItsCut(TDA_Column* C, const Variant& V) {
  if (IsNothing(V) || !LongerThanColumn(C, V)) return false;
  // Bytes are padded with zero bytes, below which no byte lies.
  if (IsBytesColumn(C)) return false;
  // The server compares texts as if padded with blanks: the part past the column's length
  // decides by its first character that is not a blank, and one sorting below a blank (a tab,
  // a line end) puts the whole text below its cut ('abcd' + tab lies before 'abcd').
  const String T = V.AsString();
  for (std::size_t i = FirstCharacters(T, C->CharLen()).size(); i < T.size(); ++i)
    if (T[i] != u' ') return T[i] < u' ';
  return false;
}

Variant HeldBelow(TDA_Column* C, const Variant& V) {
  if (LongerThanColumn(C, V) && IsBytesColumn(C)) {
    // The column's first bytes: whole units, and the low half of the unit cut in two.
    String T = V.AsString().substr(0, static_cast<std::size_t>((C->CharLen() + 1) / 2));
    if (C->CharLen() % 2) T.back() = static_cast<char16_t>(T.back() & 0xFF);
    return Variant(T);
  }
  if (LongerThanColumn(C, V)) return Variant(FirstCharacters(V.AsString(), C->CharLen()));
  if (!FinerThanColumn(C, V)) return V;
  // The day of a moment (its whole part, before or after the epoch alike).
  if (TDateTime Moment = 0; MomentFor(C, V, Moment)) return Variant::FromDateTime(std::trunc(Moment));
  // The number as plain decimal digits: a text by its digits, any other number by the shortest
  // digits that read back as the same double (1.501, not 1.50099999999999989).
  String Plain = VarIsStr(V) ? PlainDecimal(V.AsString()) : String();
  if (Plain.empty()) {
    double D = 0;
    try {
      D = VarAsType(V, varDouble).AsDouble();
    } catch (Exception&) {
      return V;
    }
    char Buf[400];
    const auto R = std::to_chars(Buf, Buf + sizeof Buf, D, std::chars_format::fixed);
    if (R.ec != std::errc()) return V;
    Plain = PlainDecimal(String(Buf, R.ptr));
    if (Plain.empty()) return V;
  }
  const bool Negative = Plain[0] == u'-';
  if (Negative) Plain.erase(0, 1);
  const std::size_t Dot = Plain.find(u'.');
  String Whole = Plain.substr(0, Dot);
  String Part = Dot == String::npos ? String() : Plain.substr(Dot + 1);
  const std::size_t Places = static_cast<std::size_t>(std::max<Integer>(0, -C->SQLScale()));
  const bool Dropped = Part.size() > Places;  // PlainDecimal leaves no trailing zero
  Part.resize(Places, u'0');
  // Cut to the scale, a positive number goes down; a negative one goes up, so one unit of the
  // last place is added to its size (-1.501 -> -1.51).
  if (Negative && Dropped) {
    String Digits = Whole + Part;
    AddOneUnit(Digits);
    Whole = Digits.substr(0, Digits.size() - Places);
    Part = Digits.substr(Digits.size() - Places);
  }
  String R = Part.empty() ? Whole : Whole + u"." + Part;
  return Variant(Negative ? u"-" + R : R);
}

namespace {
// A moment with a day is no value of a TIME column: written in, it would lose its day and name
// the row of its time of day, which the buffered rows (comparing the moment) do not match.
bool DayInTimeColumn(TDA_Column* C, const Variant& V) {
  if (!dynamic_cast<TDA_ColumnDateTime*>(C) || C->BaseType() != SQL_TYPE_TIME || IsNothing(V) ||
      VarIsStr(V))
    return false;
  try {
    return std::trunc(VarAsType(V, varDate).AsDateTime()) != 0;
  } catch (Exception&) {
    return false;  // not a moment: the column's own conversion decides
  }
}
}  // namespace

bool SetIfConvertible(TDA_Column* C, const Variant& V) {
  if (!VarIsNull(V) && !VarIsEmpty(V) && FinerThanColumn(C, V)) return false;
  if (DayInTimeColumn(C, V)) return false;
  if (LongerThanColumn(C, V)) return false;
  // A number typed as text goes in by its digits ("4.0" and "+04" are the 4 an integer holds),
  // as the buffered rows compare it: the key lookup and the server name the same row.
  // The column reads a text with the user's decimal separator.
  String Plain = VarIsStr(V) && IsExactNumber(C) ? PlainDecimal(V.AsString()) : String();
  std::replace(Plain.begin(), Plain.end(), u'.', FormatSettings.DecimalSeparator);
  try {
    // A time typed for a timestamp shown as its time of day takes no day from the value the
    // key or the parameter held before (a row located earlier): it names its moment alone, as
    // the buffered rows read it.
    auto* D = dynamic_cast<TDA_ColumnDateTime*>(C);
    if (D && D->IsTimeOnly() && C->BaseType() != SQL_TYPE_TIME && VarIsStr(V) &&
        !Trim(V.AsString()).empty()) {
      C->SetAsVariant(Variant::FromDateTime(D->TextValue(V.AsString(), false)));
      return true;
    }
    C->SetAsVariant(Plain.empty() ? V : Variant(Plain));
    return true;
  } catch (EConvertError&) {
    return false;
  } catch (EVariantError&) {
    return false;
  }
}

TDA_LocateCursor* TDA_BDataset::LocateCursor() const {
  return static_cast<TDA_LocateCursor*>(FLocateCursor);
}

void TDA_BDataset::CheckVariant(Variant& AValue) {
  if (VarIsArray(AValue)) {
    if (VarArrayDimCount(AValue) != 1) return;
    for (Integer i = VarArrayLowBound(AValue, 1); i <= VarArrayHighBound(AValue, 1); ++i) {
      Variant E = AValue.GetElement({i});
      CheckVariant(E);
      AValue.PutElement({i}, E);
    }
    return;
  }
  switch (VarType(AValue)) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord: AValue = Variant(static_cast<long long>(AValue.AsInt64())); break;
    default: break;
  }
}

bool TDA_BDataset::Locate(const String& AKeyFields, const Variant& AKeyValues,
                          TDA_LocateOptions AOptions, Integer StartPos) {
  return LocateRecord(AKeyFields, AKeyValues, AOptions, true, AOptions.Contains(lopFindNearest),
                      StartPos);
}

bool TDA_BDataset::LocateText(const String& AFields, const String& AStrValues,
                              TDA_LocateOptions AOptions, Integer StartPos) {
  TStringList Names;
  ExtractFieldsIntoList(AFields, &Names, false);
  std::vector<Variant> Values;
  String Rest = AStrValues;
  for (Integer i = 0; i < Names.Count(); ++i) {
    const Integer P = getLitSafePos(u',', Rest, 1, true, true);
    String V = P > 0 ? Copy(Rest, 1, P - 1) : Rest;
    Rest = P > 0 ? Copy(Rest, P + 1, NoEnd) : String();
    V = Trim(V);
    Values.push_back(V.empty() ? Null() : Variant(stLitCriteria(V, u'\'', true)));
  }
  const Variant Arr = Names.Count() == 1 ? Values.front() : VarArrayOf(Values);
  return LocateRecord(AFields, Arr, AOptions, true, AOptions.Contains(lopFindNearest), StartPos);
}

// Lookup finds what Locate finds: a row the list shows, by the values it shows. A row hidden by
// the filter or deleted in the cache answers nothing, as Locate does not move to it (the rule
// is LocateRecord's, below).
Variant TDA_BDataset::Lookup(const String& AKeyFields, const Variant& AKeyValues,
                             const String& AResultFields) {
  Variant Result;
  const RawByteString Old = GetBufferBookmark();
  auto Back = OnScopeExit([&] {
    if (GetBufferBookmark() != Old) SetBufferBookmark(Old);
  });
  if (LocateRecord(AKeyFields, AKeyValues, TDA_LocateOptions(), false, false, NoStart))
    Result = GetBufferFields()->GetColumnValue(AResultFields);
  Back.Run();
  return Result;
}

Variant TDA_BDataset::Lookup(const RawByteString& ABookmark, const String& AResultFields) {
  Variant Result;
  const RawByteString Old = GetBufferBookmark();
  // A buffer row whose reference stands on the row asked for but which does not hold that row's
  // values is moved there all the same: a re-open of a window where asked can leave it on a row
  // kept for a pending edit without loading it. Read as it was, the row answered empty, and
  // values poked into it were lost.
  TDA_Node* const At = BufferNode();
  const bool Moves =
      ABookmark != Old || (!ABookmark.empty() && At && GetBufferFields()->RowNode() != At);
  auto Back = OnScopeExit([&] {
    if (Moves && GetBufferBookmark() != Old) SetBufferBookmark(Old);
  });
  if (Moves) SetBufferBookmark(ABookmark);
  if (!ABookmark.empty() && GetBufferBookmark() == ABookmark)
    Result = GetBufferFields()->GetColumnValue(AResultFields);
  Back.Run();
  return Result;
}

// The values go into the buffer row and on into its node's record, the buffered copy of the
// row: written into the buffer row alone they were gone once it moved back, and the row never
// showed them. The current row, when it is that row and not being edited, shows them at once.
void TDA_BDataset::PokeBufferRow(const String& APokeFields, const Variant& APokeValues) {
  TDA_Row* B = GetBufferFields();
  B->SetColumnValue(APokeFields, APokeValues);
  TDA_Node* N = B->RowNode();
  if (!N || FNodeList->IsSentinel(N)) return;
  PutRecord(N, B->PSQLDA(), B->RowBuffer(), rbtNewRec);
  TDA_Row* F = Fields();
  if (N == CurrentNode() && F != B && F->RowNode() == N && !GetNeedToPost()) {
    F->LoadFromNode(false, false);
    DataChange();
  }
}

bool TDA_BDataset::PokeValues(const String& AKeyFields, const Variant& AKeyValues,
                              const String& APokeFields, const Variant& APokeValues) {
  const RawByteString Old = GetBufferBookmark();
  auto Back = OnScopeExit([&] {
    if (GetBufferBookmark() != Old) SetBufferBookmark(Old);
  });
  const bool Found =
      LocateRecord(AKeyFields, AKeyValues, TDA_LocateOptions(), false, false, NoStart);
  if (Found) PokeBufferRow(APokeFields, APokeValues);
  Back.Run();
  return Found;
}

bool TDA_BDataset::PokeValues(const RawByteString& ABookmark, const String& APokeFields,
                              const Variant& APokeValues) {
  const RawByteString Old = GetBufferBookmark();
  // Moved onto an unloaded row as Lookup is (above).
  TDA_Node* const At = BufferNode();
  const bool Moves =
      ABookmark != Old || (!ABookmark.empty() && At && GetBufferFields()->RowNode() != At);
  auto Back = OnScopeExit([&] {
    if (Moves && GetBufferBookmark() != Old) SetBufferBookmark(Old);
  });
  if (Moves) SetBufferBookmark(ABookmark);
  const bool Found = !ABookmark.empty() && GetBufferBookmark() == ABookmark;
  if (Found) PokeBufferRow(APokeFields, APokeValues);
  Back.Run();
  return Found;
}

bool TDA_BDataset::LocateRecord(const String& AKeyFields, const Variant& AKeyValues,
                                TDA_LocateOptions AOptions, bool SyncCursor, bool ALocateNearest,
                                Integer StartPos) {
  // A one-way cursor changing a row (an edit or an insert) posts it first, as a move would: the
  // search (a Lookup's too) reads the cursor on past the row in hand, and its fetches let that
  // row go with the change unposted. Searched from there, a Locate stood nowhere and answered
  // true for a row it never reached (false with cached updates), and the post after a Lookup
  // failed on an internal assertion. A post refused (raising) ends the search with its error.
  if (Active() && GetUnidirectional() && (FState == dssEdit || FState == dssInsert))
    CheckBrowseMode();
  // A one-way cursor standing on the row it deleted in the cache holds that hidden row alone, and
  // a search reads on past it and lets it go. One that lands on no row (or moves the buffer row
  // only) must leave the rows after that row reachable: sent back by its bookmark, the hidden row
  // could not be stood on, the cursor stayed where the search had read to, and the next Next
  // went on past the rows the search had read.
  TDA_Node* const Deleted = FUniDeletedNode;
  const bool OnOwnDeleted = Deleted && GetUnidirectional() && FNodeList && Active() &&
                            FNodeList->CurRef().Node == Deleted && FNodeList->FilterDel() &&
                            HasRF(Deleted->RowFlags, rfDeleted);
  const RawByteString DeletedMark = OnOwnDeleted ? NodeBookmark(Deleted) : RawByteString();
  const Integer DeletedRowNum = FUniDeletedRowNum;
  // A one-way cursor that gave its statement back reads up to its place again first (the search
  // would), so that what is noted below of where the search began is the place as it stands
  // after that reading. Noted before it, the reading's own fetches looked like the search's
  // reading on: a fruitless search then read the cursor again up to the place by its number and
  // let go the new row held before its row, or skipped the deleted row shown again. (On the row
  // it deleted in the cache the search stands on that row again by its key and place, above.)
  if (!OnOwnDeleted) ReadOnAfterFree();
  // So must one that began elsewhere on a one-way cursor: before its first row (a Prior from the
  // row it deleted, where an apply of that delete left it), or on a shown row that the search
  // could not find again by its bookmark. Before the first row the place is the rows shown
  // before it, which the next Next counts from; it has no bookmark, and the search went back to
  // the first row number of the rows it had read instead.
  TDA_NodeList* const L = FNodeList.get();
  const bool OneWay = !OnOwnDeleted && L && Active() && GetUnidirectional() && FState == dssBrowse;
  const bool AtPlace = OneWay && L->CurRef().Node == L->BofNode() && !GetEof();
  const bool OnRow = OneWay && !AtPlace && L->CurRef().Node && !L->IsSentinel(L->CurRef().Node) &&
                     !L->CurrentHidden() && !GetBof() && !GetEof();
  const RawByteString RowMark = OnRow ? GetBookmark() : RawByteString();
  const Integer RowNum = OnRow ? GetRowNum() : std::max(GetBofRowNum(), L ? L->FUniRowAdjust : 0);
  const std::uint32_t LetGo = L ? L->UniLetGo() : 0;
  const Integer Adjust = L ? L->FUniRowAdjust : 0;
  const std::uint32_t Scrolls = FScrollsTold;
  // A pass that has shown a new row the server holds already (posted straight to it, or applied
  // from the cache in the open transaction) is no longer the server's order: the new row stood
  // where it was added, and the fetch that reaches its server copy passes it by. Read again from
  // the first row, the new row comes in the server's order instead, and the numbers of the pass
  // name other rows. A search from a row of such a pass cannot go back by reading the cursor
  // again, so it holds the rows it reads after the current one instead of letting them go:
  // finding nothing, it is still on its row, and the moves after it walk the rows it read as
  // listed rows. Read on and sent back, it stood on the server copy of a new row at the end of
  // the rows (the rows after the new row never shown), or on the row after its place, the new
  // row shown a second time at the end. A search that finds its row leaves the rows before it
  // listed until the next fetch lets them go.
  // So does one from before the first row held when a new row is held after that place (one of
  // the cache as well): read again up to the rows shown before the place, the fetch on to the row
  // after it let the new row go, and the walk passed over it (or over the row after the place).
  const auto PassShowsServerRows = [&] {
    if (!L->FUniPostedKeys.empty()) return true;
    for (const TDA_NodeIndexItem* It = L->PIList().Head; It; It = It->Next)
      if (It->Node && (!HasRF(It->Node->RowFlags, rfInserted) ||
                       HasRF(It->Node->RowFlags, rfApplied)))
        return true;
    return false;
  };
  const auto NewRowAfterPlace = [&] {
    for (const TDA_Node* X = L->BofNode()->Next(); X && !L->IsSentinel(X); X = X->Next())
      if (HasRF(X->RowFlags, rfInserted)) return true;
    return false;
  };
  // A row this pass deleted straight on the server stays listed where it stood, its fields
  // cleared: the cursor's place. The server no longer returns it: read again from the first row
  // up to the place's number, the cursor stood on the row after it (and Next then skipped that
  // row); read again by its bookmark, it found nothing. So a search from the place, or from any
  // row of a pass that has such a place behind it, holds the rows it reads as well; finding
  // nothing, it stands on the place again with the fields cleared, as the delete left them.
  const bool Cleared = OnRow && Fields()->RowState() == rsNone;
  TDA_Node* const Place = Cleared ? L->CurRef().Node : nullptr;
  // On the row it deleted in the cache with a new row held before it, the search holds the rows
  // it reads too and stands on the deleted row again where it is listed. Read again from the
  // first row instead, the new row came back after the deleted row (it follows the row before
  // them, and the fetch of the hidden row links it in behind that row): with the deleted rows
  // shown, Next from the deleted row showed the new row a second time.
  const auto NewRowBeforeDeleted = [&] {
    for (const TDA_Node* X = Deleted->Prev(); X && !FNodeList->IsSentinel(X); X = X->Prev())
      if (HasRF(X->RowFlags, rfInserted)) return true;
    return false;
  };
  const bool HoldDeleted = SyncCursor && OnOwnDeleted && !FReadOnAfterFree &&
                           !FNodeList->FUniHolding &&
                           (FNodeList->FUniWroteDelete || NewRowBeforeDeleted());
  const bool Hold = HoldDeleted ||
                    (SyncCursor && (OnRow || AtPlace) && !L->FUniHolding &&
                     (PassShowsServerRows() || L->FUniWroteDelete ||
                      (AtPlace && NewRowAfterPlace())));
  if (Hold) FNodeList->FUniHolding = true;
  auto Unhold = OnScopeExit([&, Held = FNodeList.get()] {
    if (Hold && FNodeList.get() == Held) Held->FUniHolding = false;
  });
  const bool Found =
      SearchRecord(AKeyFields, AKeyValues, AOptions, SyncCursor, ALocateNearest, StartPos);
  Unhold.Run();
  if ((!Found || !SyncCursor) && FCurLocateLevel == 0 && FNodeList && Active()) {
    TDA_NodeList* const N = FNodeList.get();
    const bool ToDeleted =
        OnOwnDeleted && !(FUniDeletedNode && N->CurRef().Node == FUniDeletedNode);
    const bool ToPlace =
        !ToDeleted && AtPlace && N == L &&
        (N->UniLetGo() != LetGo || N->CurRef().Node != N->BofNode());
    const bool ToRow = !ToDeleted && !ToPlace && OnRow && N == L &&
                       (GetBookmark() != RowMark || GetBof() || GetEof());
    // A search that stood on a row on its way (a row before the start row) told the program it
    // was there; the way back is a move of its own: one BeforeScroll where the search left the
    // cursor, one AfterScroll where it stands again, as a two-way dataset tells its way back.
    // Gone back quietly, the program's last AfterScroll named a row the dataset had left. A
    // BeforeScroll that refuses leaves the cursor where the search left it.
    const bool Told = SyncCursor && FScrollsTold != Scrolls && (ToDeleted || ToPlace || ToRow);
    if (Told) SysBeforeScroll();
    // Held, the deleted row is still listed where it stood: the cursor stands on it again.
    TDA_NodeRef Again = N->BofRef();
    bool OnDeletedAgain = false;
    if (HoldDeleted && ToDeleted && FUniDeletedNode == Deleted) {
      do N->IterateNodeRef(Again, 1, true, true, false, false);
      while (Again.Node && !N->IsSentinel(Again.Node) && Again.Node != Deleted);
      OnDeletedAgain = Again.Node == Deleted;
    }
    if (OnDeletedAgain) {
      N->CurRef() = Again;
      Fields()->ClearBuffers(rsNone);
      DataChange();
    } else if (Hold && Place && N == L && N->CurRef().Node == Place && !ToDeleted && !ToPlace) {
      Fields()->ClearBuffers(rsNone);
      DataChange();
    } else if (ToDeleted)
      StandOnDeletedRowAgain(DeletedMark, DeletedRowNum);
    else if (ToPlace && Hold && N->UniLetGo() == LetGo && N->FUniRowAdjust == Adjust) {
      // Nothing let go, nor the cursor read again from its first row (the key lookup does so for
      // a row the cursor passed): the rows the search read are listed after the place, which
      // stands as it stood, before the first of them, its fields cleared.
      N->CurRef() = N->BofRef();
      Fields()->ClearBuffers(rsNone);
      DataChange();
    } else if (ToPlace)
      StandWhereSearchBegan(RawByteString(), RowNum);
    else if (ToRow)
      StandWhereSearchBegan(RowMark, RowNum);
    if (Told && Active()) SysAfterScroll();
  }
  return Found;
}

void TDA_BDataset::StandWhereSearchBegan(const RawByteString& Mark, Integer RowNum) {
  if (!Active() || !FNodeList || !GetUnidirectional()) return;
  TDA_NodeList* const L = FNodeList.get();
  TRestore<bool> Held(FScrollEventsHeld, true);
  {
    TCounterScope Quiet(FRefreshCurLevel);
    SysClose();
    SysOpen(RawByteString(), String(), DA_NoRowNum);
    if (Active() && RowNum > 0) TDA_Dataset::MoveToRowNum(RowNum);
  }
  if (!Mark.empty()) {
    // On its row again (or, gone meanwhile, on the row that took its number).
    DataChange();
    return;
  }
  // Before the row after the rows shown before the place: one fetch on reads past the hidden
  // rows to it, and the cursor stands before it, its fields cleared.
  if (Active() && !L->FBufferHasEof) {
    bool Aborted = false;
    NeedRecords(L, true, Aborted, 1);
  }
  for (TDA_Node* N = L->BofNode()->Next(); N && !L->IsSentinel(N); N = N->Next())
    if (!(HasRF(N->RowFlags, rfDeleted) && L->FilterDel()) &&
        !(HasRF(N->RowFlags, rfFiltered) && L->Filtered())) {
      L->CurRef() = L->BofRef();
      break;
    }
  Fields()->ClearBuffers(rsNone);
  DataChange();
}

void TDA_BDataset::StandOnDeletedRowAgain(const RawByteString& Mark, Integer RowNum) {
  if (Mark.empty() || !Active() || !FNodeList || !GetUnidirectional()) return;
  TDA_NodeList* const L = FNodeList.get();
  // The deleted row's key values, to know its row when the cursor reads it.
  TDA_Row* const Key = GetKeyFields();
  const String KeyWas = Key->RowData();
  Key->SetRowData(DA_BookmarkToHex(Mark));
  const std::vector<Byte> KeyBytes(Key->RowBuffer(), Key->RowBuffer() + L->KeyDataLength());
  std::vector<Variant> Values;
  for (Integer i = 0; i < Key->ColumnCount(); ++i)
    Values.push_back(Key->ColumnAt(i)->GetAsVariant());
  Key->SetRowData(KeyWas);
  const auto FetchedIsDeleted = [&] {
    for (Integer i = 0; i < static_cast<Integer>(Values.size()); ++i) {
      TDA_Column* C = FCursorIsKeyFields ? FCursorFields->ColumnAt(i)
                      : static_cast<std::size_t>(i) < FKeyVARMap.size()
                          ? FKeyVARMap[static_cast<std::size_t>(i)]
                          : nullptr;
      if (!C || C->GetAsVariant() != Values[static_cast<std::size_t>(i)]) return false;
    }
    return true;
  };
  // Read again from the first row, quietly (no open, close or scroll events of its own: the
  // search told those of its moves), up to the shown row before that place.
  TRestore<bool> Held(FScrollEventsHeld, true);
  {
    TCounterScope Quiet(FRefreshCurLevel);
    SysClose();
    SysOpen(RawByteString(), String(), DA_NoRowNum);
    if (Active() && RowNum > 1) TDA_Dataset::MoveToRowNum(RowNum - 1);
  }
  // Then on to the deleted row: the fetch reads past the rows it hides, so it is stopped once
  // the deleted row is read (the program's own handler still hears every row). A shown row
  // coming first (another writer took the deleted row away meanwhile) is the row after its
  // place: the cursor stands before it, so that Next lands there.
  bool Read = false;
  if (Active() && !L->FBufferHasEof) {
    const TDA_DatasetEvent Own = FAfterFetchRow;
    const Integer Gen = FFetchingAbortedGen;
    FAfterFetchRow = [&](TDA_Dataset* D) {
      if (Own) Own(D);
      if (!Read && Gen == FFetchingAbortedGen && FetchedIsDeleted()) {
        Read = true;
        AbortFetching(false);
      }
    };
    auto Give = OnScopeExit([&] { FAfterFetchRow = Own; });
    bool Aborted = false;
    NeedRecords(L, true, Aborted, 1);
    Give.Run();
    ResetFetchingAborted(false);
  }
  TDA_NodeRef R;
  if (Read && L->LookupNode(KeyBytes.data(), false, R) && R.Pos != StoredNodePos &&
      R.Pos != InvalidNodePos && R.Node && !L->IsSentinel(R.Node) &&
      HasRF(R.Node->RowFlags, rfDeleted) && L->FilterDel()) {
    L->CurRef() = R;
    FUniDeletedNode = R.Node;
    FUniDeletedRowNum = RowNum;
  } else {
    for (TDA_Node* N = L->BofNode()->Next(); N && !L->IsSentinel(N); N = N->Next())
      if (!(HasRF(N->RowFlags, rfDeleted) && L->FilterDel()) &&
          !(HasRF(N->RowFlags, rfFiltered) && L->Filtered())) {
        L->CurRef() = L->BofRef();
        break;
      }
  }
  Fields()->ClearBuffers(rsNone);
  DataChange();
}

bool TDA_BDataset::SearchRecord(const String& AKeyFields, const Variant& AKeyValues,
                                TDA_LocateOptions AOptions, bool SyncCursor, bool ALocateNearest,
                                Integer StartPos) {
  Variant Values = AKeyValues;
  CheckVariant(Values);
  if (VarArrayDimCount(Values) > 1) throw EDA_DatasetError(this, E_UnableToLocateRecord);
  CheckPrepared();
  // A dataset that gave its statement back searches its rows as they are (a one-way cursor reads
  // up to its row again first, quietly, as its next move would). Taken for a changed text, it
  // was closed and opened again with the open and close events told, and a Lookup left its row.
  ReadOnAfterFree();
  if (!FSQLIsValid && !(Active() && stHandle() == static_cast<isc_stmt_handle>(-1))) {
    Prepare();
    Open();
  }
  // Nesting: a locate started while another runs (from a fetch callback) makes the running one
  // give up; only the latest acts on the dataset.
  if (FCurLocateLevel > 0)
    AbortFetching(FFetchingAborted);
  else
    FMaxLocateLevel = 0;
  ++FCurLocateLevel;
  const Integer MyLevel = ++FMaxLocateLevel;
  auto Level = OnScopeExit([this] {
    if (--FCurLocateLevel == 0) FMaxLocateLevel = 0;
  });
  const Integer AbortGen = FFetchingAbortedGen;
  ResetFetchingAborted(false);
  const auto Latest = [&] {
    return MyLevel == FMaxLocateLevel && AbortGen == FFetchingAbortedGen && !FFetchingAborted;
  };
  // Whether the caller bounds the search by a row of the buffer (or past it): the start row is
  // raised to the first buffered row below, where it then bounds nothing.
  const bool StartGiven = StartPos != NoStart && StartPos > GetBofRowNum();

  TStringList Names;
  ExtractFieldsIntoList(AKeyFields, &Names, false);
  const Integer Count = Names.Count();
  TDA_Row* Key = GetKeyFields();
  const bool CaseOrPartial = AOptions.Contains(lopCaseInsensitive) ||
                             AOptions.Contains(lopPartialKey) || AOptions.Contains(lopFindNearest);
  bool KeyBased = Count > 0 && Count == Key->ColumnCount();
  bool AllFound = Count > 0;
  bool Trimming = false;
  const RawByteString SavedKey = DA_HexToBookmark(Key->RowData());
  for (Integer i = 0; i < Count && AllFound; ++i) {
    const String Name = Trim(Names.Strings(i));
    TDA_Column* C = nullptr;
    if (!Key->GetByName(Name, C) || !C) {
      C = nullptr;
      if (TDA_Connection* Cn = DA_Connection())
        if (!Key->GetByName(Cn->mkVarIdent(Name), C)) C = nullptr;
    }
    if (!C) {
      AllFound = KeyBased = false;
      break;
    }
    // Only a trimming that changes the text: a length check alone compares as the server does.
    if (C->IsText() && C->Trimming() > ctNoneCheckLen) Trimming = true;
    const Variant V = ValueOf(Values, i, Count);
    if (!SetIfConvertible(C, V)) {
      // A value the key column cannot hold names no row. A nearest search still lands on the
      // first row after it: no row holds it, so the key is no use, and the locate cursor finds
      // the row (the buffered rows name only a row holding the value itself, so none).
      if (ALocateNearest && BeyondColumn(C, V)) {
        KeyBased = false;
        continue;
      }
      Key->SetRowData(DA_BookmarkToHex(SavedKey));
      return false;
    }
    if (C->IsText() && CaseOrPartial) KeyBased = false;
    // A key column shown in another case than held (capitals, small letters, capital initials)
    // is sought, with case, by the text it shows: the stored key names no row for "AB" where the
    // row shows "AB" and holds "ab". The search goes as over any other column, which compares as
    // the rows are shown.
    TDA_Column* Shown = nullptr;
    if (C->IsText() && Fields()->GetByName(Name, Shown) && Shown && Shown->CharCase() != ccNormal)
      KeyBased = false;
  }
  if (!AllFound) {
    Key->SetRowData(DA_BookmarkToHex(SavedKey));
  } else {
    // Equal keys must be equal bytes: what lies past a value is cleared.
    DA_ClearPastKeyValues(Key);
    FKeyLookupRowData = DA_HexToBookmark(Key->RowData());
    Key->SetOldRowData(Key->RowData());
  }

  Integer FoundRow = InvalidNodePos;
  bool Found = false;
  bool FromCursor = false;
  TDA_LocateCursor* LC = nullptr;
  auto CloseCursor = OnScopeExit([&] {
    if (FLocateCursor) FLocateCursor->Close();
  });
  const bool SkipTiers = KeyBased && !ALocateNearest && !GetUpdatesPending();
  // The last buffered row to scan from a row on: never one before it. The scan takes its two
  // rows in either order, and a start row past the buffered rows scanned the rows before it
  // and landed on one of them.
  const auto BufferedFrom = [&](Integer From) { return std::max(From, GetEofRowNum() - 1); };
  // A one-way cursor holding no row shown (it stands on the row it deleted in the cache, or
  // before its first row) has no buffered rows to scan: scanned alone, the start row was
  // fetched, which let go the row the cursor stood on, and a search the server then answered
  // with no row read the cursor again from its first row up to that row. On a row shown, the
  // row after it is still scanned first (a search for the next match reads that row alone).
  const auto NoneBuffered = [&](Integer From) {
    return GetUnidirectional() && From > GetEofRowNum() - 1 &&
           GetEofRowNum() - 1 <= GetBofRowNum();
  };
  // A nearest search among the rows the query gives (the server cannot search the query by one
  // statement, or there are no key links to read its row by): the first row at or after the
  // values in the dataset's order, downwards in a descending one, as the server's search finds
  // it. Compared for equal values alone, as a plain search is, it read every row and answered
  // false wherever no row held the values themselves. Where the order does not begin with the
  // searched columns, the server takes the rows by those columns upwards: the row holding the
  // least values at or after them wins, the first in the dataset's order among equal ones.
  const auto NearestAmongRows = [&](Integer Start) -> Integer {
    TDA_Connection* Cn = DA_Connection();
    std::vector<TDA_Column*> Cols;
    GetBufferFieldList(Cols, AKeyFields);
    const std::size_t N = Cols.size();
    std::vector<Variant> Sought;
    for (std::size_t i = 0; i < N; ++i) {
      Sought.push_back(ValueOf(Values, static_cast<Integer>(i), static_cast<Integer>(N)));
      if (IsNothing(Sought.back())) throw EDA_DatasetError(this, E_LocateNearestWithNull);
    }
    bool Follows = true;
    std::vector<int> Dirs = DA_NearestDirections(this, AKeyFields, Follows);
    Dirs.resize(N, 1);
    // A text searched without case where the order keeps it ('B1' before 'a1') is not in the
    // order the comparison uses: the first row at or after the values in the dataset's order was
    // 'B1' for 'a2895' where 'a29' is the nearest. The server orders by the compared form; here
    // every row is weighed and the least one at or after the values wins, in the same direction.
    if (AOptions.Contains(lopCaseInsensitive))
      for (TDA_Column* C : Cols)
        if (C->IsText() && C->GetNoCaseFieldname().empty()) Follows = false;
    // Whether the buffer row lies at or after the values: past them on a level, or equal on
    // every level before the last and at or past it on the last. A NULL decides nothing, as in
    // the server's condition.
    const auto AtOrAfter = [&] {
      for (std::size_t i = 0; i < N; ++i) {
        const std::optional<int> R = CompareColumn(Cols[i], Sought[i], AOptions, Cn);
        if (!R) return false;
        const int Way = *R * Dirs[i];
        if (Way != 0) return Way > 0;
      }
      return true;
    };
    // Whether the buffer row comes before the best one met, whose values are Best: NULL first
    // upwards and last downwards, as the server orders them.
    std::vector<Variant> Best;
    const auto BeforeBest = [&] {
      for (std::size_t i = 0; i < N; ++i) {
        const bool Mine = Cols[i]->IsNull(), Theirs = IsNothing(Best[i]);
        int Way = 0;
        if (Mine || Theirs)
          Way = Mine == Theirs ? 0 : ((Mine ? -1 : 1) * Dirs[i]);
        else if (const std::optional<int> R = CompareColumn(Cols[i], Best[i], AOptions, Cn))
          Way = *R * Dirs[i];
        if (Way != 0) return Way < 0;
      }
      return false;
    };
    const String SavedKey = Key->RowData();
    Integer Result = InvalidNodePos;
    RawByteString Match;
    BeginCallbackFetching();
    {
      auto End = OnScopeExit([this] { EndCallbackFetching(); });
      for (Integer r = std::max(Start, GetBofRowNum() + 1); r < NoEnd; ++r) {
        SetBufferRowNum(r);
        if (FFetchingAborted) break;
        if (GetBufferRowNum() != r) {
          SetBufferRowNum(r);
          if (GetBufferRowNum() != r || FFetchingAborted) break;
        }
        if (GetBufferEof()) break;
        if (AtOrAfter() && (Result == InvalidNodePos || BeforeBest())) {
          Result = r;
          Match = GetBufferBookmark();
          // In an order that begins with the searched columns the first such row is the one.
          if (Follows) break;
          Best.clear();
          for (TDA_Column* C : Cols) Best.push_back(C->IsNull() ? Variant() : C->AsVariant());
        }
        DoCallback(9);
      }
    }
    if (FFetchingAborted) Result = InvalidNodePos;
    if (Result != InvalidNodePos)
      Key->SetRowData(DA_BookmarkToHex(Match));
    else
      Key->SetRowData(SavedKey);
    return Result;
  };
  if (!SkipTiers) {
    if (AllFound && KeyBased) {
      // The row the list holds for the key counts only from the start row on: a new row of the
      // cache that the pass numbers before it (inserted before the current row) was found from
      // there, and "find next" answered true for a row behind the start.
      TDA_NodeRef Ref;
      if (SeekKeyForBufferFields(Ref) && Ref.Pos > FNodeList->BofRef().Pos &&
          (!StartGiven || GetBufferRowNum() >= StartPos))
        FoundRow = GetBufferRowNum();
    }
    if (FoundRow != InvalidNodePos) {
      Found = true;
    } else {
      const auto ScanAll = [&](Integer Start) {
        FoundRow = ALocateNearest ? NearestAmongRows(Start)
                                  : SysLocateRecord(AKeyFields, Values, Start, NoEnd, AOptions, AbortGen);
        Found = FoundRow != InvalidNodePos && FoundRow > GetBofRowNum();
      };
      if (FKeyLinks->Count() == 0 || FKeySQLSelect.empty()) {
        ScanAll(StartPos);
      } else {
        // The buffered rows are scanned from the first one held. The caller's start row itself
        // stays as given: a one-way cursor holds no row before its current one, and a start
        // raised to that row bounded the rest of the search by it, so that a row behind the
        // cursor that the locate cursor named (and the key lookup reached) counted as before the
        // start; the search then read on to the end and answered false with the cursor's rows
        // gone, where a Locate by the key column found the row.
        const Integer ScanFrom = std::max(StartPos, GetBofRowNum() + 1);
        FoundRow = NoneBuffered(ScanFrom)
                       ? InvalidNodePos
                       : SysLocateRecord(AKeyFields, Values, ScanFrom, BufferedFrom(ScanFrom),
                                         AOptions, AbortGen);
        Found = FoundRow != InvalidNodePos && FoundRow > GetBofRowNum();
        if (Found && GetHorizontalRefinement() && AOptions.Contains(lopPartialKey) &&
            FoundRow == GetBofRowNum() + 1 && !GetBufferHasBof())
          Found = false;
        if (!Found) {
          FoundRow = InvalidNodePos;
          if (!FLocateCursor) {
            auto* C = new TDA_LocateCursor(this);
            C->SetName(String(S_LocateCursorPrefix) + Name());
            // A server error while locating is the dataset's, as one of its own fetch is.
            C->SetOnErrorEx(
                MakeMethod(static_cast<TDA_Statement*>(this), &TDA_Statement::DoHandleError));
            FLocateCursor = C;
          }
          LC = LocateCursor();
          LC->SetLocateKeyFields(AKeyFields);
          LC->SetLocateKeyValues(Values);
          LC->SetLocateOptions(AOptions);
          LC->SetLocateNearest(ALocateNearest);
          bool Match;
          {
            auto Unprep = OnScopeFailure([&] { LC->Unprepare(); });
            Match = LC->GetFirstMatch();
          }
          if (Match) {
            Found = FromCursor = true;
            Key->SetRowData(LC->Fields()->RowData());
          } else if (LC->CodingFailure()) {
            ScanAll(GetBofRowNum());
          }
        }
      }
    }
  }
  if (!Found && !SkipTiers) {
    // A row whose pending edit gave it the values sought is unknown to the server, and while it
    // waits on the stored chain (the rows were read again and the fetch has not reached it) no
    // buffer scan sees it: the rest of the result is fetched and scanned then. So is a pending
    // new row waiting there for the fetch to bring the row it followed.
    bool ParkedEdit = FNodeList->NewRowsWaiting();
    for (TDA_Node* N = FNodeList->FTempList; N && !ParkedEdit; N = N->Next())
      ParkedEdit = HasRF(N->RowFlags, rfEdited) && !HasRF(N->RowFlags, rfDeleted);
    // Read from the bottom, or in a window read from the middle, such a row may wait for a row
    // above the rows read, which the scan below (downwards only) never brings: each waiting row
    // is placed first, the rows above read on upwards as a look-up of its key reads them.
    // Scanned as they stood, a new row the user put there was not found by its other columns.
    if (FNodeList->NewRowsWaiting() && (FNodeList->FBottomRead || FNodeList->FWindowRead) &&
        !FFetchingAborted && Latest())
      for (TDA_Node* W : std::vector<TDA_Node*>(FNodeList->FWaitOrder))
        if (FNodeList->FWaiting.count(W)) FNodeList->FetchUntilPlaced(W);
    if (ParkedEdit && !FFetchingAborted && Latest()) {
      FromCursor = false;
      FoundRow = SysLocateRecord(AKeyFields, Values, std::max(StartPos, GetBofRowNum() + 1), NoEnd,
                                 AOptions, AbortGen);
      Found = FoundRow != InvalidNodePos && FoundRow > GetBofRowNum();
    }
    if (!Found) return false;
  }

  // A row counts only by what it shows. The server (and a key lookup, which also finds a row by
  // the key a pending edit replaced) names rows by the values they had before their cached
  // changes: a row whose pending edit replaced the value, or one deleted in the cache or hidden
  // by the filter, is no match, and the next key the server names is tried. Lookup and Locate
  // share this rule, so neither finds a row the list does not show (a row hidden by the filter
  // included), and a value a pending edit gave a row finds it.
  const auto Shows = [&](bool Current) {
    TDA_Node* N = Current ? CurrentNode() : FNodeList->BufRef().Node;
    if (!N || FNodeList->IsSentinel(N)) return false;
    if ((HasRF(N->RowFlags, rfDeleted) && FNodeList->FilterDel()) ||
        (HasRF(N->RowFlags, rfFiltered) && FNodeList->Filtered()))
      return false;
    if (!HasRF(N->RowFlags, rfEdited)) return true;
    const Integer Row = Current ? GetRowNum() : GetBufferRowNum();
    const String Named = Key->RowData();
    const bool Matches = SysLocateRecord(AKeyFields, Values, Row, Row, AOptions, AbortGen) == Row;
    Key->SetRowData(Named);
    if (!Current && Matches && GetBufferRowNum() != Row) SetBufferRowNum(Row);
    return Matches;
  };
  // Keys from the locate cursor are tried in turn until one can be reached in the dataset.
  const auto FinalResult = [&](auto Lookup) {
    bool R = Lookup(AOptions.Contains(lopCheckOnServer));
    while (!R && FromCursor && LC && !FFetchingAborted && Latest()) {
      LC->Next();
      if (LC->Eof()) break;
      Key->SetRowData(LC->Fields()->RowData());
      R = Lookup(AOptions.Contains(lopCheckOnServer));
    }
    return R;
  };
  if (FoundRow != InvalidNodePos) {
    if (SyncCursor) {
      if (!Latest()) return false;
      const Integer OldCount = GetBufferRowCount();
      SetRowNum(FoundRow);
      // A scroll handler may have added rows on the way (an insert in front of the match moves
      // it one number on): the match is sought again at its present number.
      if (GetBufferRowCount() != OldCount && Latest()) {
        const Integer From = std::max(StartPos, GetBofRowNum() + 1);
        const Integer Again =
            SysLocateRecord(AKeyFields, Values, From, BufferedFrom(From), AOptions, AbortGen);
        if (Again != InvalidNodePos && Again > GetBofRowNum() && Again != FoundRow) {
          FoundRow = Again;
          SetRowNum(FoundRow);
        }
      }
      return GetRowNum() == FoundRow;
    }
    SetBufferRowNum(FoundRow);
    return GetBufferRowNum() == FoundRow;
  }
  if (!SyncCursor) {
    if (!Latest()) return false;
    return FinalResult([&](bool) { return LookupKeyForBufferFields(true) && Shows(false); });
  }
  if (!Latest()) return false;
  const Integer OldRow = GetRowNum();
  const Integer OldCount = GetBufferRowCount();
  // A refined window that the key lookup opens anew at a row outside it numbers its rows anew:
  // the row the search began on and the start row are then known by their bookmarks, not by
  // their numbers, which would name other rows of the new window ("find next" landed on a row
  // before the current one, or went on from the wrong row).
  const bool Renumbers = GetHorizontalRefinement();
  // A one-way cursor goes back to that row by its bookmark too: the lookup (and the scan from
  // the start row) read it on past the row, and a row it has let go cannot be reached by its
  // number. Sent back so, it stood before its first row, the rows up to the end read.
  const bool BackByMark = Renumbers || GetUnidirectional();
  const RawByteString OldMark = BackByMark ? GetBookmark() : RawByteString();
  RawByteString StartMark;
  if (Renumbers && StartGiven && StartPos > GetBofRowNum() && StartPos < GetEofRowNum()) {
    SetBufferRowNum(StartPos);
    if (GetBufferRowNum() == StartPos) StartMark = GetBufferBookmark();
  }
  const bool PastEnd = Renumbers && StartGiven && StartMark.empty() &&
                       GetBufferHasEof() && StartPos >= GetEofRowNum();
  const auto GoBack = [&] {
    if (!BackByMark || OldMark.empty()) {
      SetRowNum(OldRow);
    } else if (GetBookmark() != OldMark) {
      Key->SetRowData(DA_BookmarkToHex(OldMark));
      LookupKeyForFields(true);
    }
  };
  // Without lopCheckOnServer a buffer that holds both ends answers alone.
  bool Result = FinalResult([&](bool OnServer) {
    if (!LookupKeyForFields(OnServer)) return false;
    return Shows(true);
  });
  // A lookup that refuses its row may still have moved: in a refined window it opens the window
  // anew at the row the server named before it finds the filter hides that row, and leaves that
  // window with no current row. Whether or not a lookup succeeded, a search that found nothing
  // leaves the row it began on current (found again by its bookmark where the window moved).
  if (!Result && (Renumbers || GetRowNum() != OldRow)) {
    // The rows tried showed other values, or none could be shown: the current row goes back.
    GoBack();
  }
  if (Latest() && !KeyBased && (GetBufferRowCount() != OldCount || (!Result && Trimming))) {
    // The server compares by its own rules: the row it named is checked against the buffer's.
    Integer Check = InvalidNodePos;
    if (Result)
      Check = SysLocateRecord(AKeyFields, Values, GetRowNum(), GetRowNum(), AOptions, AbortGen);
    if (Check == InvalidNodePos) {
      const Integer First = std::max(StartPos, GetBofRowNum() + 1);
      Check = SysLocateRecord(AKeyFields, Values, First, BufferedFrom(First), AOptions, AbortGen);
    }
    if (Check != InvalidNodePos && Check > GetBofRowNum() && Check != GetRowNum()) SetRowNum(Check);
    if (!ALocateNearest && Check != InvalidNodePos) Result = GetRowNum() == Check;
  }
  // The start row's number now. In a refined window opened anew it is sought by its bookmark;
  // a window that no longer holds it opens at it again, and the rows from it on are scanned.
  // A start row past the last row of a refined window names no row.
  Integer From = StartPos;
  bool Reopened = false;
  if (Result && Renumbers && StartPos != NoStart) {
    if (StartMark.empty()) {
      if (PastEnd) From = NoEnd;
    } else {
      TDA_NodeRef Ref;
      Key->SetRowData(DA_BookmarkToHex(StartMark));
      if (SeekKeyForBufferFields(Ref) && Ref.Pos > FNodeList->BofRef().Pos) {
        From = GetBufferRowNum();
      } else if (ALocateNearest) {
        // The nearest row has no scan from the start row to check it by: the server's row
        // stays.
        From = GetRowNum();
      } else if (Latest()) {
        Key->SetRowData(DA_BookmarkToHex(StartMark));
        Reopened = LookupKeyForFields(true);
        From = Reopened ? GetRowNum() : NoEnd;
      }
    }
  }
  if (Result && StartPos != NoStart && (Reopened || GetRowNum() < From)) {
    // The server names the first row holding the values in the whole order, which may lie
    // before the start row while a later one holds them too ("find next" past the buffered
    // rows): the rows from the start row on are scanned, fetched as needed, as without key
    // links. Given up here, the next matching row was never found.
    Integer Next = InvalidNodePos;
    if (!ALocateNearest && Latest() && From != NoEnd)
      Next = SysLocateRecord(AKeyFields, Values, From, NoEnd, AOptions, AbortGen);
    if (Next != InvalidNodePos && Next > GetBofRowNum() && Latest()) {
      SetRowNum(Next);
      if (GetRowNum() == Next) return true;
    }
    GoBack();
    return false;
  }
  return Result;
}

Integer TDA_BDataset::SysLocateRecord(const String& AKeyFields, const Variant& AKeyValues,
                                      Integer ARow1, Integer ARow2, TDA_LocateOptions AOptions,
                                      Integer AbortGen) {
  (void)AbortGen;
  if (VarArrayDimCount(AKeyValues) > 1) throw EDA_DatasetError(this, E_UnableToLocateRecord);
  TDA_Connection* Cn = DA_Connection();
  TDA_Row* Key = GetKeyFields();
  const String SavedKey = Key->RowData();
  std::vector<TDA_Column*> Cols;
  GetBufferFieldList(Cols, AKeyFields);
  const Integer Count = static_cast<Integer>(Cols.size());
  std::vector<Variant> Values;
  Values.reserve(Cols.size());
  for (Integer i = 0; i < Count; ++i) Values.push_back(ValueOf(AKeyValues, i, Count));
  Integer Lo = std::min(ARow1, ARow2), Hi = std::max(ARow1, ARow2);
  if (Lo <= GetBofRowNum()) Lo = GetBofRowNum() + 1;
  const bool Unbounded = Hi == NoEnd;
  Integer Result = InvalidNodePos;
  RawByteString Match;
  const auto Scan = [&] {
    for (Integer r = Lo; r <= Hi; ++r) {
      SetBufferRowNum(r);
      if (FFetchingAborted) break;
      if (GetBufferRowNum() != r) {
        SetBufferRowNum(r);
        if (GetBufferRowNum() != r || FFetchingAborted) break;
      }
      if (GetBufferEof()) break;
      bool All = true;
      for (Integer i = 0; i < Count && All; ++i)
        All = ColumnMatches(Cols[static_cast<std::size_t>(i)], Values[static_cast<std::size_t>(i)],
                            AOptions, Cn);
      if (All) {
        Match = GetBufferBookmark();
        Result = r;
        break;
      }
      DoCallback(9);
      if (r == NoEnd) break;
    }
  };
  BeginCallbackFetching();
  {
    auto End = OnScopeExit([this] { EndCallbackFetching(); });
    if (Unbounded) {
      Scan();
    } else {
      // A row that cannot be read, or whose calculated columns or filter raise, ends a bounded
      // scan without a match: the search goes on to the server, and a row shown later raises
      // there again. The unbounded scan (the whole result) lets the error through. Only the
      // library's own errors ended it, and a program's handler that raised on a buffered row
      // ended Locate and Lookup with that error though the server names the row sought.
      // An abort is no failure of a row: the program's handler asked to stop the search, and
      // swallowed here, the search went on to the server and made the row it found current.
      try {
        Scan();
      } catch (EAbort&) {
        throw;
      } catch (Exception&) {
        Result = InvalidNodePos;
      }
    }
  }
  if (Result != InvalidNodePos && !Match.empty())
    Key->SetRowData(DA_BookmarkToHex(Match));
  else
    Key->SetRowData(SavedKey);
  return FFetchingAborted ? InvalidNodePos : Result;
}
