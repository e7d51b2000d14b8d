// Numeric columns: stored forms, text forms and the typed accessors they serve directly.
#include "DA_ColumnNumeric.h"

#include <cmath>
#include <limits>

#include "DA_ColumnErrors.h"
#include "DA_ColumnsConsts.h"
#include "DA_DecFloat.h"
#include "DA_Utils.h"
#include "FloatConv.h"
#include "SysUtils.h"
#include "uRounding.h"

namespace {

// Narrows an Extended to Integer and raises SDA_IntegerOverflow outside Integer's range. The test
// is written as a negated pair, so a NaN also reaches the raise, because every comparison with NaN
// is false.
Integer CheckedInteger(Extended X) {
  if (!(X >= std::numeric_limits<Integer>::min() && X <= std::numeric_limits<Integer>::max()))
    throw EConvertError(SDA_IntegerOverflow);
  return static_cast<Integer>(X);
}

// Int64 overload of the same range check. It serves StoreInt64 for LONG storage and the
// GetAsInteger of the Int64 and QUAD columns, so 3000000000 raises rather than wrapping.
Integer CheckedInteger(Int64 V) {
  if (V < std::numeric_limits<Integer>::min() || V > std::numeric_limits<Integer>::max())
    throw EConvertError(SDA_IntegerOverflow);
  return static_cast<Integer>(V);
}

// The text with the locale's thousands separators and (first) currency symbol taken out.
String StripGrouping(const String& Text) {
  String T = Text;
  // Every thousands separator goes, not only the first: under a comma separator "1,234,567"
  // becomes "1234567".
  const Char Th = FormatSettings.ThousandSeparator;
  T.erase(std::remove(T.begin(), T.end(), Th), T.end());
  // The symbol is searched for without the separators, so it is compared in the same stripped form
  // as T.
  String Sym = FormatSettings.CurrencyString;
  Sym.erase(std::remove(Sym.begin(), Sym.end(), Th), Sym.end());
  Sym.erase(std::remove(Sym.begin(), Sym.end(), FormatSettings.DecimalSeparator), Sym.end());
  // Pos is 1-based, so P - 1 is the erase index. Only the first occurrence is removed, and a
  // symbol not found leaves T unchanged.
  if (!Sym.empty())
    if (const Integer P = Pos(Sym, T); P > 0) T.erase(static_cast<std::size_t>(P - 1), Sym.size());
  return Trim(T);
}

// A NUMERIC or DECIMAL of scale 0 is stored in an integer kind; its decimal text rounds half
// away from zero, as the server rounds the same literal. False for a plain integer kind (which
// takes whole numbers only) and for text that is no plain decimal or lies beyond 64 bits.
bool RoundedWhole(const TDA_Column* C, const String& Text, Int64& Value) {
  // Only subtypes 1 and 2 at scale 0 qualify. Every other column returns false at once and leaves
  // Value untouched.
  if (C->SQLScale() != 0 || (C->SQLSubType() != 1 && C->SQLSubType() != 2)) return false;
  Int128 W = 0;
  // The parse is done in 128 bits so that a text like 9223372036854775808 still parses but is then
  // refused here, because it is one past Int64's maximum.
  if (!TryStrToInt128Scaled(Text, 0, W) || W < std::numeric_limits<Int64>::min() ||
      W > std::numeric_limits<Int64>::max())
    return false;
  // Value is written only on success, so callers can keep their own default on a false result.
  Value = static_cast<Int64>(W);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TDA_ColumnNumBase::TDA_ColumnNumBase(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2,
                                     XSQLVAR_V1* V1)
    : TDA_Column(ARow, AFieldNo, V2, V1) {
  // The class-qualified call runs this class's bound parsing during construction. Virtual dispatch
  // from a constructor would not reach a derived override in any case.
  FIsNumeric = true;
  TDA_ColumnNumBase::SysLayoutChanged();
}

void TDA_ColumnNumBase::SysLayoutChanged() {
  TDA_Column::SysLayoutChanged();
  // Reads one attribute's parameter. An absent attribute leaves Check and Value as they were. An
  // unparsable one clears Check but keeps the old Value. With MINVAL " 10 " the trimmed "10" sets
  // FCheckMinVal true and FMinVal to 10.
  auto Bound = [this](const Char* Word, bool& Check, double& Value) {
    bool IsSet = false;
    String P;
    GetAttributeParamsEx(Word, IsSet, P);
    if (!IsSet) return;
    Extended X = 0;
    Check = TryStrToFloat(Trim(P), X);
    if (Check) Value = static_cast<double>(X);
  };
  Bound(u"MINVAL", FCheckMinVal, FMinVal);
  Bound(u"MAXVAL", FCheckMaxVal, FMaxVal);
}

// Returns true only when empty text has made the column NULL. StoreZero set with a false result
// tells the caller to store zero instead. Non-empty text returns false with StoreZero false, so
// the caller parses it.
bool TDA_ColumnNumBase::HandleEmptyText(const String& Text, bool& StoreZero) {
  StoreZero = false;
  if (!Text.empty()) return false;
  if (EmptyTextMakesNull()) {
    Clear();
    return true;
  }
  StoreZero = true;
  return false;
}

// Nothing is written while FNewColumnInd is unset. The copy is clipped to DataSize, so surplus
// bytes are dropped. SysBeforeModify runs before the null flag and bytes change, and
// SysAfterModify runs after both.
void TDA_ColumnNumBase::StoreValue(const void* Bytes, std::size_t Count) {
  if (!FNewColumnInd) return;
  SysBeforeModify();
  SysSetIsNull(false);
  std::memcpy(FNewColumnBuffer, Bytes, std::min(Count, DataSize()));
  SysAfterModify();
}

// ---------------------------------------------------------------------------------------------
// NUMERIC / DECIMAL

TDA_ColumnNumeric::TDA_ColumnNumeric(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2,
                                     XSQLVAR_V1* V1)
    : TDA_ColumnNumBase(ARow, AFieldNo, V2, V1) {
  const Integer Scale = SQLScale();
  // The pattern has 17 + Scale '#' digits, "0." and -Scale zeros. At scale -2 it is fifteen '#'
  // then "0.00". At scale 0 it is seventeen '#' then "0." with no decimals.
  FFmtStr = String(static_cast<std::size_t>(std::max(0, 17 + Scale)), u'#') + u"0." +
            String(static_cast<std::size_t>(std::max(0, -Scale)), u'0');
  FIsCurrency = GetIsAttributeSet(u"CURRENCY");
  // A scale of -4 or above means at most four decimal places, which Currency's fixed four decimals
  // can hold. NOBCD turns this path off.
  FIsCurrencyDataType = Scale >= -4 && !GetIsAttributeSet(u"NOBCD");
}

// Integer kinds return the raw unscaled integer. QUAD keeps a signed high half then an unsigned
// low half, so Hi -1 with Lo 0xFFFFFFFF rebuilds -4294967296 + 4294967295 = -1.
Int64 TDA_ColumnNumeric::StoredInt64() const {
  switch (BaseType()) {
    case SQL_SHORT: return Stored<SmallInt>();
    case SQL_LONG: return Stored<Integer>();
    case SQL_INT64: return Stored<Int64>();
    case SQL_QUAD: {
      Integer Hi = 0;
      Cardinal Lo = 0;
      std::memcpy(&Hi, FNewColumnBuffer, 4);
      std::memcpy(&Lo, FNewColumnBuffer + 4, 4);
      return (static_cast<Int64>(Hi) * 4294967296LL) + Lo;
    }
    default: RaiseUnsupportedType();
  }
}

// Takes a raw unscaled integer. INT64 stores it unchanged, LONG goes through CheckedInteger, and
// SHORT is range-checked here, so any value too wide for its kind raises before anything is
// stored.
void TDA_ColumnNumeric::StoreInt64(Int64 V) {
  switch (BaseType()) {
    case SQL_INT64: StoreValue(&V, 8); break;
    case SQL_QUAD: {
      Byte B[8];
      // The right shift keeps the sign in Hi. For -1 it gives Hi -1 and Lo 0xFFFFFFFF, which
      // StoredInt64 and TDA_ColumnQuad::GetValue rebuild as -1.
      const Integer Hi = static_cast<Integer>(V >> 32);
      const Cardinal Lo = static_cast<Cardinal>(V & 0xFFFFFFFF);
      std::memcpy(B, &Hi, 4);
      std::memcpy(B + 4, &Lo, 4);
      StoreValue(B, 8);
      break;
    }
    case SQL_LONG: {
      const Integer I = CheckedInteger(V);
      StoreValue(&I, 4);
      break;
    }
    case SQL_SHORT: {
      if (V < -32768 || V > 32767) throw EConvertError(u"Smallint overflow");
      const SmallInt S = static_cast<SmallInt>(V);
      StoreValue(&S, 2);
      break;
    }
    default: RaiseUnsupportedType();
  }
}

Extended TDA_ColumnNumeric::GetAsExtended() {
  // NULL reads as 0 here and in every getter of this class.
  if (IsNull()) return 0;
  switch (BaseType()) {
    case SQL_DOUBLE: return Stored<double>();
    case SQL_FLOAT: return Stored<float>();
    // Integer kinds hand the raw integer and the column's scale to ScaleExtended. Float kinds
    // return their stored value as it is.
    default: return ScaleExtended(static_cast<Extended>(StoredInt64()), SQLScale());
  }
}

Currency TDA_ColumnNumeric::GetAsCurrency() {
  if (IsNull()) return Currency();
  switch (BaseType()) {
    case SQL_SHORT:
    // Narrowing to Integer loses nothing here, since SHORT and LONG storage never holds more than
    // 32 bits.
    case SQL_LONG: return IntegerToCurrency(static_cast<Integer>(StoredInt64()), SQLScale());
    case SQL_INT64:
    case SQL_QUAD: return Int64ToCurrency(StoredInt64(), SQLScale());
    case SQL_DOUBLE: return DoubleToCurrency(Stored<double>());
    case SQL_FLOAT: return DoubleToCurrency(Stored<float>());
    default: RaiseUnsupportedType();
  }
}

TBcd TDA_ColumnNumeric::GetAsBCD() {
  if (IsNull()) return IntegerToBcd(0);
  switch (BaseType()) {
    case SQL_SHORT:
    case SQL_LONG:
    // The scale is negated into a count of decimal places. For example, scale -2 passes 2.
    case SQL_INT64: return Int64ToBCDScaled(StoredInt64(), -SQLScale());
    case SQL_DOUBLE: return DoubleToBcd(Stored<double>());
    case SQL_FLOAT: return DoubleToBcd(Stored<float>());
    default: RaiseUnsupportedType();
  }
}

Integer TDA_ColumnNumeric::GetAsInteger() {
  // Both paths go to a whole number. The Extended path truncates toward zero, so 12.9 gives 12 and
  // -12.9 gives -12, and only then is the range checked.
  if (FIsCurrencyDataType) return CurrencyToInteger(GetAsCurrency(), 0);
  return CheckedInteger(std::trunc(GetAsExtended()));
}

String TDA_ColumnNumeric::GetAsString() {
  if (IsNull()) return FinishText(String());
  const SmallInt T = BaseType();
  // INT64 and QUAD text is built straight from the integer and its places, with no binary float.
  // This keeps all 18 digits exact.
  if (T == SQL_INT64 || T == SQL_QUAD)
    return FinishText(Int64ScaledToStr(StoredInt64(), -SQLScale()));
  if (FIsCurrencyDataType) {
    try {
      return FinishText(CurrToStr(GetAsCurrency()));
    } catch (const Exception&) {
      // Beyond Currency's range: the value is written as a float.
      return FinishText(FormatFloat(FFmtStr, GetAsExtended()));
    }
  }
  return FinishText(FormatFloat(FFmtStr, GetAsExtended()));
}

void TDA_ColumnNumeric::SetAsExtended(Extended Value) {
  // Places is the negated scale. At scale -2 the float kinds round to 2 decimals before storing,
  // and the integer kinds scale by 2.
  const Integer Places = -SQLScale();
  switch (BaseType()) {
    case SQL_DOUBLE: {
      const double D = static_cast<double>(RoundNear(Value, Places));
      StoreValue(&D, 8);
      break;
    }
    case SQL_FLOAT: {
      const float F = static_cast<float>(RoundNear(Value, Places));
      StoreValue(&F, 4);
      break;
    }
    case SQL_SHORT: {
      const SmallInt S = ExtendedToSmallint(Value, static_cast<SmallInt>(Places));
      StoreValue(&S, 2);
      break;
    }
    case SQL_LONG: {
      const Integer I = ExtendedToInteger(Value, static_cast<SmallInt>(Places));
      StoreValue(&I, 4);
      break;
    }
    case SQL_INT64:
    case SQL_QUAD:
      // NUMERIC(18,x) is range-checked like the narrower kinds.
      if (!std::isfinite(Value)) throw EConvertError(SDA_Int64Overflow);
      StoreInt64(ExtendedToInt64(Value, static_cast<SmallInt>(Places)));
      break;
    default: RaiseUnsupportedType();
  }
}

void TDA_ColumnNumeric::SetAsCurrency(Currency Value) {
  const Integer Places = -SQLScale();
  switch (BaseType()) {
    case SQL_DOUBLE: {
      // Float storage checks the column's places before storing, which the integer kinds leave to
      // their Currency conversions.
      CheckPlaces(Places);
      const double D = CurrencyToDouble(Value);
      StoreValue(&D, 8);
      break;
    }
    case SQL_FLOAT: {
      CheckPlaces(Places);
      const float F = static_cast<float>(CurrencyToDouble(Value));
      StoreValue(&F, 4);
      break;
    }
    case SQL_SHORT: {
      const SmallInt S = CurrencyToSmallint(Value, static_cast<SmallInt>(Places));
      StoreValue(&S, 2);
      break;
    }
    case SQL_LONG: {
      const Integer I = CurrencyToInteger(Value, static_cast<SmallInt>(Places));
      StoreValue(&I, 4);
      break;
    }
    case SQL_INT64:
    case SQL_QUAD: StoreInt64(CurrencyToInt64(Value, static_cast<SmallInt>(Places))); break;
    default: RaiseUnsupportedType();
  }
}

void TDA_ColumnNumeric::SetAsBCD(const TBcd& Value) {
  const Integer Places = -SQLScale();
  switch (BaseType()) {
    case SQL_DOUBLE: {
      // Float storage takes the BCD's value without using Places. Only the integer kinds scale by
      // it.
      const double D = BcdToDouble(Value);
      StoreValue(&D, 8);
      break;
    }
    case SQL_FLOAT: {
      const float F = static_cast<float>(BcdToDouble(Value));
      StoreValue(&F, 4);
      break;
    }
    case SQL_SHORT: {
      const SmallInt S = BCDToSmallIntScaled(Value, Places);
      StoreValue(&S, 2);
      break;
    }
    case SQL_LONG: {
      const Integer I = BCDToIntScaled(Value, Places);
      StoreValue(&I, 4);
      break;
    }
    case SQL_INT64: StoreInt64(BCDToInt64Scaled(Value, Places)); break;
    default: RaiseUnsupportedType();
  }
}

void TDA_ColumnNumeric::SetAsInteger(Integer Value) {
  // The same FIsCurrencyDataType choice as in GetAsInteger, so a whole number is written and read
  // back along one path.
  if (FIsCurrencyDataType)
    SetAsCurrency(Currency(Value));
  else
    SetAsExtended(Value);
}

void TDA_ColumnNumeric::SetAsString(const String& Value) {
  // Parsing runs in stages. Trim comes first, then the hooks, which may rewrite T. Then come empty
  // handling, an exact integer parse, a locale parse, and finally a grouping-stripped parse that
  // raises on failure.
  String T = Trim(Value);
  RunSetTextHooks(T, DA_TextPlain);
  bool Zero = false;
  if (HandleEmptyText(T, Zero)) return;
  if (Zero) {
    // Empty text kept as zero takes the same setter path as a typed zero.
    if (FIsCurrencyDataType)
      SetAsCurrency(Currency());
    else
      SetAsExtended(0);
    return;
  }
  // Integer storage takes a plain decimal text exactly, never through a binary float (a
  // NUMERIC(18,x) holds more digits than a double).
  const SmallInt Storage = BaseType();
  if (Storage == SQL_SHORT || Storage == SQL_LONG || Storage == SQL_INT64 || Storage == SQL_QUAD) {
    Int128 Exact = 0;
    // At scale -2 the text "12.34" gives Exact 1234. A result past Int64 raises with the kind's
    // overflow message. One that fits Int64 but not a SHORT or LONG raises inside StoreInt64. Text
    // that is no plain decimal, such as one with grouping, falls through.
    if (TryStrToInt128Scaled(T, -SQLScale(), Exact)) {
      if (Exact < std::numeric_limits<Int64>::min() || Exact > std::numeric_limits<Int64>::max())
        throw EConvertError(Storage == SQL_SHORT  ? u"Smallint overflow"
                            : Storage == SQL_LONG ? SDA_IntegerOverflow
                                                  : SDA_Int64Overflow);
      return StoreInt64(static_cast<Int64>(Exact));
    }
  }
  if (FIsCurrencyDataType) {
    Currency C;
    if (TryStrToCurr(T, C)) return SetAsCurrency(C);
  } else {
    Extended X = 0;
    if (TryStrToFloat(T, X)) return SetAsExtended(X);
  }
  // This is the last resort. The locale's grouping and currency symbol are removed, so "1,234.50"
  // under a comma separator becomes "1234.50". The strict conversions below raise their own errors
  // if the text still fails.
  const String S = StripGrouping(T);
  const SmallInt BT = BaseType();
  // INT64 and QUAD stay exact here too, parsed straight to a scaled integer.
  if (BT == SQL_INT64 || BT == SQL_QUAD) return StoreInt64(StrToInt64Scaled(S, -SQLScale()));
  if (FIsCurrencyDataType)
    SetAsCurrency(StrToCurr(S));
  else
    SetAsExtended(StrToFloat(S));
}

// ---------------------------------------------------------------------------------------------
// FLOAT, DOUBLE

String TDA_ColumnFloat::GetAsString() {
  if (IsNull()) return FinishText(String());
  // A FLOAT is shown in general format with 7 significant digits.
  return FinishText(FloatToStrF(Stored<float>(), ffGeneral, 7, 0));
}

// The hooks see the untrimmed text. HandleEmptyText is given a trimmed copy, and StrToFloat parses
// T as the hooks left it.
void TDA_ColumnFloat::SetAsString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextPlain);
  bool Zero = false;
  if (HandleEmptyText(Trim(T), Zero)) return;
  SetAsFloat(Zero ? 0.0 : static_cast<double>(StrToFloat(T)));
}

// NULL reads as 0.0. A stored value is widened from float, so it keeps float precision.
double TDA_ColumnFloat::GetAsFloat() { return IsNull() ? 0.0 : Stored<float>(); }

void TDA_ColumnFloat::SetAsFloat(double Value) {
  // Every floating write to a FLOAT column narrows here, so GetAsFloat returns the float nearest
  // the value written.
  const float F = static_cast<float>(Value);
  StoreValue(&F, 4);
}

// The base class would take these through the column's text, which has 7 significant digits
// for a FLOAT and 15 for a DOUBLE: 0.1 + 0.2 would come back as 0.3, DBL_MAX as infinity, and an
// infinity as text that no parse accepts. A floating column answers every floating accessor
// from its stored value, so each of them reads and writes the same number.
double TDA_ColumnFloat::GetAsDouble() { return GetAsFloat(); }
void TDA_ColumnFloat::SetAsDouble(double Value) { SetAsFloat(Value); }
void TDA_ColumnFloat::SetAsExtended(Extended Value) { SetAsFloat(static_cast<double>(Value)); }

String TDA_ColumnDouble::GetAsString() {
  if (IsNull()) return FinishText(String());
  const double D = Stored<double>();
  // NaN is written as the literal "NaN", which SetAsString reads back.
  return FinishText(std::isnan(D) ? String(u"NaN") : FloatToStr(D));
}

void TDA_ColumnDouble::SetAsString(const String& Value) {
  // Upper-casing before the hooks makes the INF and NAN tests case-insensitive. The hooks then see
  // upper-case text.
  String T = UpperCase(Trim(Value));
  RunSetTextHooks(T, DA_TextPlain);
  bool Zero = false;
  if (HandleEmptyText(T, Zero)) return;
  double D = 0;
  if (Zero)
    D = 0;
  else if (Pos(u"INF", T) > 0)
    D = Pos(u'-', T) > 0 ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
  else if (Pos(u"NAN", T) > 0)
    D = std::numeric_limits<double>::quiet_NaN();
  else
    D = static_cast<double>(StrToFloat(T));
  SetAsDouble(D);
}

double TDA_ColumnDouble::GetAsDouble() { return IsNull() ? 0.0 : Stored<double>(); }
void TDA_ColumnDouble::SetAsDouble(double Value) { StoreValue(&Value, 8); }
// The float accessors alias the double ones with no narrowing, so a DOUBLE keeps full precision
// through either.
double TDA_ColumnDouble::GetAsFloat() { return GetAsDouble(); }
void TDA_ColumnDouble::SetAsFloat(double Value) { SetAsDouble(Value); }
void TDA_ColumnDouble::SetAsExtended(Extended Value) { SetAsDouble(static_cast<double>(Value)); }

// ---------------------------------------------------------------------------------------------
// SQL BOOLEAN

String TDA_ColumnBoolean::GetAsString() {
  // NULL always shows as the fixed word UNKNOWN, whatever unknown text the column has.
  if (IsNull()) return FinishText(u"UNKNOWN");
  return FinishText(GetAsBoolean() ? GetBooleanTrue() : GetBooleanFalse());
}

// The storage width follows the kind: 2 bytes for DA_SQL_BOOLEAN16 and 1 byte for DA_SQL_BOOLEAN.
// Either way true is 1 and false is 0.
void TDA_ColumnBoolean::SetValue(bool Value) {
  switch (BaseType()) {
    case DA_SQL_BOOLEAN16: {
      const SmallInt V = Value ? 1 : 0;
      StoreValue(&V, 2);
      break;
    }
    case DA_SQL_BOOLEAN: {
      const Byte V = Value ? 1 : 0;
      StoreValue(&V, 1);
      break;
    }
    default: RaiseUnsupportedType();
  }
}

void TDA_ColumnBoolean::SetAsString(const String& Value) {
  String T = AnsiUpperCase(Trim(Value));
  RunSetTextHooks(T, DA_TextPlain);
  // Upper-cased and trimmed again because the hooks may hand back mixed case or padding.
  T = AnsiUpperCase(Trim(T));
  bool Zero = false;
  if (HandleEmptyText(T, Zero)) return;
  // Empty text that does not make the column NULL stores false.
  if (Zero) return SetValue(false);
  // With a true and a false text (the column's own, or TRUE and FALSE) only those and the
  // unknown text are read: a column whose texts are Y and N takes neither "TRUE" nor "1". The
  // usual spellings serve a column that lacks one of its texts. "N" and "NO" are false in both
  // cases, never an abbreviation of UNKNOWN: a user typing N into a yes/no column means no.
  const String True = GetBooleanTrue(), False = GetBooleanFalse();
  if (AnsiSameText(T, True)) return SetValue(true);
  if (AnsiSameText(T, False)) return SetValue(false);
  const bool BothTexts = !True.empty() && !False.empty();
  if (!BothTexts)
    for (const Char* W : {u"1", u"T", u"TRUE", u"Y", u"YES"})
      if (T == W) return SetValue(true);
  // For a column with texts JA and NEIN, "NO" is still false, but "0" and "FALSE" fall through to
  // the unknown check.
  for (const Char* W : {u"0", u"F", u"FALSE", u"N", u"NO"})
    if (T == W && (!BothTexts || T == u"N" || T == u"NO")) return SetValue(false);
  // The words UNKNOWN and NULL, too, serve only a column that lacks one of its texts: one with
  // both reads its own unknown text and the parts of it.
  const String Unknown = AnsiUpperCase(GetBooleanUnknown());
  // Any part of the unknown text makes the column NULL. With an unknown text of UNKNOWN, both
  // "UNK" and "KNOWN" clear it.
  if ((!BothTexts && (T == u"UNKNOWN" || T == u"NULL")) || T == Unknown ||
      (!Unknown.empty() && Pos(T, Unknown) > 0)) {
    Clear();
    return;
  }
  // Text that matches nothing raises, with the upper-cased text appended to the message.
  throw EDA_Error(Sender(), String(SDA_InvalidBooleanConversion) + u" " + T);
}

// ---------------------------------------------------------------------------------------------
// SMALLINT, INTEGER, BIGINT

String TDA_ColumnSmallInt::GetAsString() {
  // Widened to Integer so IntToStr can format it. Empty text stands for NULL.
  return FinishText(IsNull() ? String() : IntToStr(static_cast<Integer>(Stored<SmallInt>())));
}

void TDA_ColumnSmallInt::SetAsString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextPlain);
  T = Trim(T);
  bool Zero = false;
  if (HandleEmptyText(T, Zero)) return;
  // Parsing goes in order: a plain Int64, then rounding for a NUMERIC of scale 0, then the words
  // TRUE and FALSE, then StrToInt, which raises on anything else.
  Int64 V = 0;
  if (Zero)
    V = 0;
  else if (!TryStrToInt64(T, V) && !RoundedWhole(this, T, V)) {
    if (SameText(T, u"TRUE"))
      V = 1;
    else if (SameText(T, u"FALSE"))
      V = 0;
    else
      V = StrToInt(T);
  }
  // The range is checked after parsing, so "40000" parses but raises SDA_ValueOutOfRange.
  if (V < -32768 || V > 32767) throw EDA_ColumnError(Sender(), SDA_ValueOutOfRange);
  SetAsSmallint(static_cast<SmallInt>(V));
}

SmallInt TDA_ColumnSmallInt::GetAsSmallint() { return IsNull() ? SmallInt(0) : Stored<SmallInt>(); }
void TDA_ColumnSmallInt::SetAsSmallint(SmallInt Value) { StoreValue(&Value, 2); }

String TDA_ColumnInteger::GetAsString() {
  return FinishText(IsNull() ? String() : IntToStr(Stored<Integer>()));
}

void TDA_ColumnInteger::SetAsString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextPlain);
  T = Trim(T);
  bool Zero = false;
  if (HandleEmptyText(T, Zero)) return;
  Int64 V = 0;
  // A rounded NUMERIC result is used only when it fits Integer. Otherwise StrToInt parses the text
  // and raises on decimals or overflow. For a plain integer kind, "12" goes straight to StrToInt.
  if (!Zero && RoundedWhole(this, T, V) && V >= std::numeric_limits<Integer>::min() &&
      V <= std::numeric_limits<Integer>::max())
    return SetAsInteger(static_cast<Integer>(V));
  SetAsInteger(Zero ? 0 : StrToInt(T));
}

Integer TDA_ColumnInteger::GetAsInteger() { return IsNull() ? 0 : Stored<Integer>(); }
void TDA_ColumnInteger::SetAsInteger(Integer Value) { StoreValue(&Value, 4); }

String TDA_ColumnInt64::GetAsString() {
  return FinishText(IsNull() ? String() : IntToStr(Stored<Int64>()));
}

void TDA_ColumnInt64::SetAsString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextPlain);
  T = Trim(T);
  bool Zero = false;
  if (HandleEmptyText(T, Zero)) return;
  Int64 V = 0;
  // A rounded NUMERIC text is stored directly. Any other text must be a whole number for
  // StrToInt64.
  if (!Zero && RoundedWhole(this, T, V)) return SetAsInt64(V);
  SetAsInt64(Zero ? 0 : StrToInt64(T));
}

// Range-checked, so a value past 32 bits raises instead of being truncated.
Integer TDA_ColumnInt64::GetAsInteger() { return IsNull() ? 0 : CheckedInteger(Stored<Int64>()); }
void TDA_ColumnInt64::SetAsInt64(Int64 Value) { StoreValue(&Value, 8); }

// ---------------------------------------------------------------------------------------------
// QUAD, INT128, DECFLOAT

Int64 TDA_ColumnQuad::GetValue() const {
  // The same high-then-low halves as QUAD storage in TDA_ColumnNumeric. NULL reads as 0.
  if (IsNull()) return 0;
  Integer Hi = 0;
  Cardinal Lo = 0;
  std::memcpy(&Hi, FNewColumnBuffer, 4);
  std::memcpy(&Lo, FNewColumnBuffer + 4, 4);
  return static_cast<Int64>(Hi) * 4294967296LL + Lo;
}

void TDA_ColumnQuad::SetValue(Int64 Value) {
  Byte B[8];
  const Integer Hi = static_cast<Integer>(Value >> 32);
  const Cardinal Lo = static_cast<Cardinal>(Value & 0xFFFFFFFF);
  std::memcpy(B, &Hi, 4);
  std::memcpy(B + 4, &Lo, 4);
  StoreValue(B, 8);
}

String TDA_ColumnQuad::GetAsString() {
  return FinishText(IsNull() ? String() : IntToStr(GetValue()));
}

void TDA_ColumnQuad::SetAsString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextPlain);
  T = Trim(T);
  bool Zero = false;
  if (HandleEmptyText(T, Zero)) return;
  SetValue(Zero ? 0 : StrToInt64(T));
}

// A value beyond 32 bits raises "Integer overflow" rather than handing over its low word, which
// would be another number altogether.
Integer TDA_ColumnQuad::GetAsInteger() { return CheckedInteger(GetValue()); }

// Out is a little-endian byte number. For each digit, most significant first, Out is multiplied by
// Base and the digit is added. Digits 1 then 2 in base 36 give 38 in Out[0]. Returns false only
// when Out is empty, and raises SDA_Overflow when a carry passes the last byte.
bool EncodeBaseX(const std::vector<Byte>& Digits, std::vector<Byte>& Out, Integer Base) {
  if (Out.empty()) return false;
  std::fill(Out.begin(), Out.end(), Byte(0));
  for (Byte D : Digits) {
    UInt64 Carry = D;
    for (Byte& B : Out) {
      Carry += static_cast<UInt64>(Base) * B;
      B = static_cast<Byte>(Carry & 0xFF);
      Carry >>= 8;
    }
    if (Carry) throw EOverflow(SDA_Overflow);
  }
  return true;
}

bool DecodeBaseX(const std::vector<Byte>& Number, std::vector<Byte>& Digits, Integer Base) {
  std::vector<Byte> N = Number;
  // Long division from the top byte down. Each remainder fills Digits from the last slot backward,
  // so Digits[0] is the most significant: 38 with two base-36 digits gives [1, 2].
  for (std::size_t i = Digits.size(); i-- > 0;) {
    UInt64 Rem = 0;
    for (std::size_t j = N.size(); j-- > 0;) {
      const UInt64 Cur = (Rem << 8) | N[j];
      N[j] = static_cast<Byte>(Cur / static_cast<UInt64>(Base));
      Rem = Cur % static_cast<UInt64>(Base);
    }
    Digits[i] = static_cast<Byte>(Rem);
  }
  // True only when every quotient byte has reached zero, that is, when the given digit count held
  // the whole number.
  return std::all_of(N.begin(), N.end(), [](Byte b) { return b == 0; });
}

String EncodeKeyToString(const std::vector<Byte>& Bytes) {
  // Always 24 digits with leading zeros kept, so the text has a fixed length.
  std::vector<Byte> Digits(24);
  DecodeBaseX(Bytes, Digits, 36);
  String R;
  for (Byte D : Digits) {
    MORVELT_ASSERT(D < 36);
    // 0 to 9 become '0'-'9' and 10 to 35 become 'A'-'Z'.
    R += static_cast<Char>(D < 10 ? u'0' + D : u'A' + (D - 10));
  }
  return R;
}

std::vector<Byte> DecodeKeyFromString(const String& Text) {
  MORVELT_ASSERT(Text.size() == 24);
  std::vector<Byte> Digits;
  // Only digits and upper-case A to Z are accepted. Lower case or any other character raises
  // SDA_InvalidCharInString.
  for (Char C : Text) {
    if (C >= u'0' && C <= u'9')
      Digits.push_back(static_cast<Byte>(C - u'0'));
    else if (C >= u'A' && C <= u'Z')
      Digits.push_back(static_cast<Byte>(C - u'A' + 10));
    else
      throw Exception(SDA_InvalidCharInString);
  }
  // The result is always 16 bytes, little-endian, as EncodeBaseX fills them.
  std::vector<Byte> Out(16);
  EncodeBaseX(Digits, Out, 36);
  return Out;
}

RawByteString TDA_ColumnInt128::GetValue() const {
  // NULL gives an empty string. Otherwise the 16 raw bytes are returned as stored.
  if (IsNull()) return RawByteString();
  return RawByteString(reinterpret_cast<const char*>(FNewColumnBuffer), 16);
}

void TDA_ColumnInt128::SetValue(const RawByteString& Value) {
  // A value of any other length, or a buffer under 16 bytes, makes the column NULL instead of
  // raising.
  if (Value.size() == 16 && DataSize() >= 16) {
    StoreValue(Value.data(), 16);
    return;
  }
  SysBeforeModify();
  SysSetIsNull(true);
  SysAfterModify();
}

String TDA_ColumnInt128::GetAsString() {
  if (IsNull()) return FinishText(String());
  Int128 V = 0;
  // Copied into a local Int128 so the raw bytes can be read as a number.
  std::memcpy(&V, FNewColumnBuffer, sizeof V);
  return FinishText(Int128ScaledToStr(V, -SQLScale()));
}

void TDA_ColumnInt128::SetAsString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextPlain);
  T = Trim(T);
  bool Zero = false;
  if (HandleEmptyText(T, Zero)) return;
  if (Zero) return SetValue(RawByteString());
  // An unscaled INT128 is an integer (a decimal text is refused, as by the other integer
  // kinds); a NUMERIC, of scale 0 too, rounds further decimals like the narrower NUMERIC kinds.
  Int128 V = 0;
  const bool Numeric = SQLSubType() == 1 || SQLSubType() == 2;
  // An unscaled non-NUMERIC column goes to StrToInt128, so "1.5" is refused. A NUMERIC of scale 0
  // rounds "1.5" first and falls back to StrToInt128 only when that parse fails. A scaled column
  // must parse with its places or raise SDA_InvalidInt128 with the text.
  if (SQLScale() == 0 && !(Numeric && TryStrToInt128Scaled(T, 0, V)))
    V = StrToInt128(T);
  else if (!TryStrToInt128Scaled(T, -SQLScale(), V))
    throw EConvertError(Format(SDA_InvalidInt128, {T}));
  SetValue(RawByteString(reinterpret_cast<const char*>(&V), sizeof V));
}

RawByteString TDA_ColumnDecFloat::GetValue() const {
  // Empty when NULL or when the buffer is shorter than ValueSize, and GetAsString shows either
  // case as empty text.
  if (IsNull() || DataSize() < static_cast<std::size_t>(ValueSize())) return RawByteString();
  return RawByteString(reinterpret_cast<const char*>(FNewColumnBuffer),
                       static_cast<std::size_t>(ValueSize()));
}

void TDA_ColumnDecFloat::SetValue(const RawByteString& Value) {
  // Only a value exactly ValueSize bytes long is stored. Any other length makes the column NULL.
  if (static_cast<Integer>(Value.size()) == ValueSize() && DataSize() >= Value.size()) {
    StoreValue(Value.data(), Value.size());
    return;
  }
  SysBeforeModify();
  SysSetIsNull(true);
  SysAfterModify();
}

// A DECFLOAT value reads and writes as its exact decimal text. Showing every value as empty
// and making the column NULL on any write would lose the value of every row a form saves back.
String TDA_ColumnDecFloat::GetAsString() {
  const RawByteString B = GetValue();
  if (B.empty()) return FinishText(String());
  // Decodes ValueSize bytes into their decimal text.
  return FinishText(DecFloatToStr(reinterpret_cast<const Byte*>(B.data()), ValueSize()));
}

void TDA_ColumnDecFloat::SetAsString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextPlain);
  T = Trim(T);
  bool Zero = false;
  if (HandleEmptyText(T, Zero)) return;
  // Empty text kept as zero is encoded like the typed text "0".
  if (Zero) T = u"0";
  // A zeroed buffer of ValueSize bytes is filled by StrToDecFloat, then written through SetValue,
  // which checks the length.
  RawByteString B(static_cast<std::size_t>(ValueSize()), '\0');
  StrToDecFloat(T, reinterpret_cast<Byte*>(B.data()), ValueSize());
  SetValue(B);
}
