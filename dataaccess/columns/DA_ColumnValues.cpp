// Columns: the base conversions (every typed accessor through the column's text), booleans,
// variants and the XML form.
#include <cmath>
#include <cstring>
#include <limits>

#include "CodePages.h"
#include "DA_Column.h"
#include "DA_ColumnErrors.h"
#include "DA_ColumnsConsts.h"
#include "DA_XmlText.h"
#include "DateUtils.h"
#include "FloatConv.h"
#include "Guards.h"
#include "SysUtils.h"

namespace {

// A whole number of the text, or the text as a float cut toward zero; out of 32 bits raises.
Integer TextToInteger(const String& Text) {
  const String T = Trim(Text);
  if (T.empty()) return 0;
  Integer I = 0;
  if (TryStrToInt(T, I)) return I;
  const Extended X = std::trunc(StrToFloat(T));
  if (!(X >= std::numeric_limits<Integer>::min() && X <= std::numeric_limits<Integer>::max()))
    throw EConvertError(SDA_IntegerOverflow);
  return static_cast<Integer>(X);
}

Extended TextToFloat(const String& Text) {
  const String T = UpperCase(Text);
  if (Trim(T).empty()) return 0;
  Extended X = 0;
  if (TryStrToFloat(T, X)) return X;
  if (Trim(T) == u"NAN") return std::numeric_limits<Extended>::quiet_NaN();
  return StrToFloat(T);  // raises the platform's conversion error
}

String FloatText(Extended X) { return std::isnan(X) ? String(u"NaN") : FloatToStr(X); }

}  // namespace

RawByteString TDA_Column::GetAsBytes() { return GetAsRawString(); }

RawByteString TDA_Column::GetAsRawString() { return StringToAnsi(GetAsString()); }

RawByteString TDA_Column::GetOldAsRawString() { return StringToAnsi(GetOldAsString()); }

void TDA_Column::SetAsRawString(const RawByteString& Value) { SetAsString(AnsiToString(Value)); }

String TDA_Column::GetAsXML() { return DA_XmlColumnElement(FieldName(), GetAsString()); }

TDateTime TDA_Column::GetAsDate() {
  const String T = GetAsString();
  return T.empty() ? 0 : std::trunc(StrToDateTime(T));
}

TDateTime TDA_Column::GetAsDateTime() {
  const String T = GetAsString();
  return T.empty() ? 0 : StrToDateTime(T);
}

String TDA_Column::GetAsDateTimeEncodeString() {
  const String T = GetAsString();
  EncodeStringToDateTime(T);
  return T;
}

void TDA_Column::SetAsDate(TDateTime Value) { SetAsString(DateTimeToStr(std::trunc(Value))); }
void TDA_Column::SetAsDateTime(TDateTime Value) { SetAsString(DateTimeToStr(Value)); }

void TDA_Column::SetAsDateTimeEncodeString(const String& Value) {
  EncodeStringToDateTime(Value);
  SetAsString(Value);
}

bool TDA_Column::GetAsBoolean() {
  if (IsNull()) return false;
  if (IsSQLBoolean()) {
    Integer V = 0;
    if (BaseType() == DA_SQL_BOOLEAN16) {
      SmallInt S = 0;
      std::memcpy(&S, FNewColumnBuffer, 2);
      V = S;
    } else {
      V = static_cast<Integer>(FNewColumnBuffer[0]);
    }
    if (V == 1) return true;
    if (V == 0) return false;
    RaiseError(SDA_UnexpectedBooleanValue);
  }
  return SysGetAsBoolean(GetAsString());
}

bool TDA_Column::SysGetAsBoolean(const String& Text) {
  const String T = Trim(Text);
  if (AnsiSameText(T, GetBooleanTrue())) return true;
  if (AnsiSameText(T, GetBooleanFalse())) return false;
  const String Unknown = GetBooleanUnknown();
  if (T.empty() || AnsiSameText(T, Unknown)) return false;
  if (FIsNumeric) {
    if (T == u"0") return false;
    if (T == u"1") return true;
  }
  if (AnsiSameText(T, u"UNKNOWN")) return false;
  if (!Unknown.empty() && Pos(AnsiUpperCase(T), AnsiUpperCase(Unknown)) > 0) return false;
  bool Value = false;
  if (IDA_RowStatement* St = Statement(); St && St->ResolveBoolean(this, Text, Value)) return Value;
  RaiseError(SDA_UnexpectedBooleanValue);
}

void TDA_Column::SetAsBoolean(bool Value) {
  SetAsString(Value ? GetBooleanTrue() : GetBooleanFalse());
}

Integer TDA_Column::GetAsInteger() { return TextToInteger(GetAsString()); }

Cardinal TDA_Column::GetAsLongWord() {
  const String T = Trim(GetAsString());
  if (T.empty()) return 0;
  try {
    return StrToUInt(T);
  } catch (const Exception&) {
    const Extended X = std::trunc(StrToFloat(T));
    if (!(X >= 0 && X <= std::numeric_limits<Cardinal>::max()))
      throw EConvertError(SDA_IntegerOverflow);
    return static_cast<Cardinal>(X);
  }
}

Int64 TDA_Column::GetAsInt64() {
  const String T = Trim(GetAsString());
  return T.empty() ? 0 : StrToInt64(T);
}

SmallInt TDA_Column::GetAsSmallint() {
  const String T = GetAsString();
  if (T.empty()) return 0;
  const Integer I = StrToInt(Trim(T));
  if (I < -32768 || I > 32767) throw EConvertError(SDA_ValueOutOfRange);
  return static_cast<SmallInt>(I);
}

double TDA_Column::GetAsFloat() { return static_cast<double>(TextToFloat(GetAsString())); }

double TDA_Column::GetAsDouble() {
  if (FIsDateTime) return GetAsDateTime();
  return static_cast<double>(TextToFloat(GetAsString()));
}

Extended TDA_Column::GetAsExtended() {
  if (BaseType() == SQL_DOUBLE && SQLScale() == 0) return GetAsDouble();
  if (BaseType() == SQL_FLOAT && SQLScale() == 0) return GetAsFloat();
  return TextToFloat(GetAsString());
}

Currency TDA_Column::GetAsCurrency() {
  const String T = GetAsString();
  return T.empty() ? Currency() : StrToCurr(T);
}

Int64 TDA_Column::GetAsComp() {
  const String T = GetAsString();
  if (T.empty()) return 0;
  const Extended X = std::nearbyint(StrToFloat(T));
  if (!(X >= -9.2233720368547758e18L && X < 9.2233720368547758e18L))
    throw EConvertError(SDA_Int64Overflow);
  return static_cast<Int64>(X);
}

TBcd TDA_Column::GetAsBCD() {
  const String T = IsNull() ? String() : GetAsString();
  return T.empty() ? IntegerToBcd(0) : StrToBcd(T);
}

void TDA_Column::SetAsInteger(Integer Value) { SetAsString(IntToStr(Value)); }
void TDA_Column::SetAsLongWord(Cardinal Value) { SetAsString(UIntToStr(Value)); }
void TDA_Column::SetAsInt64(Int64 Value) { SetAsString(IntToStr(Value)); }
void TDA_Column::SetAsSmallint(SmallInt Value) { SetAsString(IntToStr(Value)); }
void TDA_Column::SetAsFloat(double Value) { SetAsString(FloatText(Value)); }

void TDA_Column::SetAsDouble(double Value) {
  if (FIsDateTime && !std::isnan(Value)) {
    SetAsDateTime(Value);
    return;
  }
  SetAsString(FloatText(Value));
}

void TDA_Column::SetAsExtended(Extended Value) { SetAsString(FloatText(Value)); }
void TDA_Column::SetAsCurrency(Currency Value) { SetAsString(CurrToStr(Value)); }
void TDA_Column::SetAsComp(Int64 Value) { SetAsString(FloatText(static_cast<Extended>(Value))); }
void TDA_Column::SetAsBCD(const TBcd& Value) { SetAsString(BcdToStr(Value)); }

// ---------------------------------------------------------------------------------------------
// Variants

Variant TDA_Column::GetAsVariant() {
  // An empty row has no values yet. A key row is not judged by its state: its bytes are a
  // position written straight into it and never cleared, so they stand whatever the state says.
  // Nor is a parameter row: it is never empty, the values set in it are the ones sent (NULL
  // where none was set), and reading them back must give them, as the other readers here do.
  if (FRow && FRow->RowState() == rsNone && !FRow->IsKeyFields() && FRow->RowType() != rtParam)
    return Unassigned();
  if (IsNull()) return Null();
  if (FIsBoolean) return Variant(GetAsBoolean());
  const bool Scaled = SQLScale() != 0;
  switch (BaseType()) {
    case SQL_VARYING:
    case SQL_TEXT: return Variant(GetAsString());
    case SQL_DOUBLE:
      return Scaled ? (FIsCurrencyDataType ? Variant(GetAsString()) : Variant(GetAsExtended()))
                    : Variant(GetAsDouble());
    case SQL_FLOAT: return Variant(GetAsFloat());
    case SQL_LONG:
      if (!Scaled) return Variant(GetAsInteger());
      return FIsCurrencyDataType ? Variant(GetAsString()) : Variant(GetAsExtended());
    case SQL_SHORT:
      if (!Scaled) return Variant(GetAsSmallint());
      return FIsCurrencyDataType ? Variant(GetAsString()) : Variant(GetAsExtended());
    case SQL_QUAD:
    case SQL_INT64:
      // A scaled 64-bit value has more digits than a double: its exact text.
      if (!Scaled) return Variant(static_cast<long long>(GetAsInt64()));
      return Variant(GetAsString());
    case SQL_TIMESTAMP:
    case DA_SQL_TIMESTAMP_TZ:
    case DA_SQL_TIMESTAMP_TZ_EX:
    case SQL_TYPE_TIME: return Variant::FromDateTime(GetAsDateTime());
    case SQL_TYPE_DATE: return Variant::FromDateTime(GetAsDate());
    case SQL_BLOB:
      if (SQLSubType() == 1) return Variant(GetAsString());
      return BytesToVariant(GetAsRawString());
    case DA_SQL_BOOLEAN16:
    case DA_SQL_BOOLEAN: return Variant(GetAsBoolean());
    case DA_SQL_NULL: return Variant(String());
    default: break;
  }
  RaiseUnsupportedType();
}

Variant TDA_Column::BytesToVariant(const RawByteString& Bytes) {
  Variant V = VarArrayCreate({0, static_cast<Integer>(Bytes.size()) - 1}, varByte);
  if (!Bytes.empty()) {
    std::memcpy(VarArrayLock(V), Bytes.data(), Bytes.size());
    VarArrayUnlock(V);
  }
  return V;
}

RawByteString TDA_Column::VariantToBytes(const Variant& Value) const {
  Integer Size = 0;
  switch (Value.VType() & varTypeMask) {
    case varByte:
    case varShortInt: Size = 1; break;
    case varSmallint:
    case varWord:
    case varBoolean: Size = 2; break;
    case varInteger:
    case varLongWord:
    case varSingle: Size = 4; break;
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64:
    case varUInt64: Size = 8; break;
    default: RaiseError(SDA_UnsupportedConversion);
  }
  Variant A = Value;
  const std::size_t n = static_cast<std::size_t>(Size) *
                        static_cast<std::size_t>(std::max(VarArrayElementCount(A), 0));
  RawByteString Bytes(n, '\0');
  if (n > 0) {
    std::memcpy(Bytes.data(), VarArrayLock(A), n);
    VarArrayUnlock(A);
  }
  return Bytes;
}

void TDA_Column::SetAsVariant(const Variant& Value) {
  if (VarIsNull(Value) || VarIsEmpty(Value)) {
    if (!IsNull()) SetIsNull(true);
    return;
  }
  const bool WasNull = IsNull();
  // The NULL mark is cleared so that the stored bytes can be compared with the value; a
  // conversion that fails puts the bytes back exactly, so a refused value leaves the column
  // (and its comparison with the old value) as it was.
  RawByteString Before;
  if (WasNull && FNewColumnInd)
    Before.assign(reinterpret_cast<const char*>(FNewColumnInd), DataSize() + 2);
  SysSetIsNull(false);
  bool Done = false;
  auto RestoreNull = OnScopeExit([&] {
    if (!Done && WasNull && FNewColumnInd) std::memcpy(FNewColumnInd, Before.data(), Before.size());
  });
  bool Ran = false;
  // A write from NULL puts the mark back before its setter, so that the setter's own bracket sees
  // the change from NULL and tells it. The mark was lifted only to compare the stored bytes: a
  // text such as "false" differs from the column's "FALSE" yet stores the very bytes a NULL
  // BOOLEAN holds, and without the mark the bracket found nothing changed and told no one.
  auto PutNullMarkBack = [&] {
    if (WasNull && FNewColumnInd) WriteInd(FNewColumnInd, -1);
  };
  const TVarType vt = static_cast<TVarType>(Value.VType() & ~varByRef);
  auto SetText = [&](const String& T) {
    if (GetAsString() != T) {
      PutNullMarkBack();
      SetAsString(T);
      Ran = true;
    }
  };
  if (vt & varArray) {
    // An array's bytes become a blob's contents; no other column takes them.
    if (BaseType() != SQL_BLOB || (Value.VType() & varByRef)) RaiseError(SDA_UnsupportedConversion);
    PutNullMarkBack();
    SetAsRawString(VariantToBytes(Value));
    Ran = true;
  } else if (vt == varBoolean) {
    const bool B = Value.AsBoolean();
    if (FIsBoolean) {
      if (GetAsBoolean() != B) {
        PutNullMarkBack();
        SetAsBoolean(B);
        Ran = true;
      }
    } else {
      SetText(B ? GetBooleanTrue() : GetBooleanFalse());
    }
  } else if (vt == varUString || vt == varOleStr) {
    SetText(Value.AsString());
  } else {
    const bool Scaled = SQLScale() != 0;
    switch (BaseType()) {
      case SQL_VARYING:
      case SQL_TEXT: SetText(Value.AsString()); break;
      case SQL_DOUBLE:
      case SQL_FLOAT:
        if (Scaled) {
          const Extended X = Value.AsDouble();
          if (GetAsExtended() != X) {
            PutNullMarkBack();
            SetAsExtended(X);
            Ran = true;
          }
        } else {
          const double X = Value.AsDouble();
          const double Cur = BaseType() == SQL_FLOAT ? GetAsFloat() : GetAsDouble();
          const bool Same = std::isnan(X) == std::isnan(Cur) && std::isinf(X) == std::isinf(Cur) &&
                            (std::isnan(X) || Cur == X);
          if (!Same) {
            PutNullMarkBack();
            if (BaseType() == SQL_FLOAT)
              SetAsFloat(X);
            else
              SetAsDouble(X);
            Ran = true;
          }
        }
        break;
      case SQL_LONG:
      case SQL_SHORT:
      case SQL_QUAD:
      case SQL_INT64:
        if (Scaled && vt == varCurrency) {
          // Exact: a currency value never passes through a binary double.
          const Currency X = Value.AsCurrency();
          if (GetAsCurrency() != X) {
            PutNullMarkBack();
            SetAsCurrency(X);
            Ran = true;
          }
        } else if (Scaled &&
                   (vt == varInt64 || vt == varUInt64 || vt == varInteger || vt == varSmallint ||
                    vt == varShortInt || vt == varByte || vt == varWord || vt == varLongWord)) {
          SetText(IntToStr(Value.AsInt64()));
        } else if (Scaled) {
          const Extended X = Value.AsDouble();
          if (GetAsExtended() != X) {
            PutNullMarkBack();
            SetAsExtended(X);
            Ran = true;
          }
        } else if (BaseType() == SQL_LONG) {
          const Integer X = Value.AsInteger();
          if (GetAsInteger() != X) {
            PutNullMarkBack();
            SetAsInteger(X);
            Ran = true;
          }
        } else if (BaseType() == SQL_SHORT) {
          const Integer X = Value.AsInteger();
          if (X < -32768 || X > 32767) throw EDA_ColumnError(Sender(), SDA_ValueOutOfRange);
          if (GetAsSmallint() != X) {
            PutNullMarkBack();
            SetAsSmallint(static_cast<SmallInt>(X));
            Ran = true;
          }
        } else {
          const Int64 X = Value.AsInt64();
          if (GetAsInt64() != X) {
            PutNullMarkBack();
            SetAsInt64(X);
            Ran = true;
          }
        }
        break;
      case SQL_TIMESTAMP:
      case DA_SQL_TIMESTAMP_TZ:
      case DA_SQL_TIMESTAMP_TZ_EX: {
        const TDateTime X = Value.AsDateTime();
        if (GetAsDateTime() != X) {
          PutNullMarkBack();
          SetAsDateTime(X);
          Ran = true;
        }
        break;
      }
      case SQL_TYPE_TIME: {
        const TDateTime D = Value.AsDateTime();
        const TDateTime X = D - std::trunc(D);
        if (GetAsDateTime() != X) {
          PutNullMarkBack();
          SetAsDateTime(X);
          Ran = true;
        }
        break;
      }
      case SQL_TYPE_DATE: {
        const TDateTime X = std::trunc(Value.AsDateTime());
        if (GetAsDate() != X) {
          PutNullMarkBack();
          SetAsDate(X);
          Ran = true;
        }
        break;
      }
      case SQL_BLOB:
        if (SQLSubType() != 1) RaiseError(SDA_UnsupportedConversion);
        SetText(Value.AsString());
        break;
      case DA_SQL_BOOLEAN16:
      case DA_SQL_BOOLEAN: {
        const bool B = SysGetAsBoolean(Value.AsString());
        if (GetAsBoolean() != B) {
          PutNullMarkBack();
          SetAsBoolean(B);
          Ran = true;
        }
        break;
      }
      case DA_SQL_NULL: break;
      default: RaiseUnsupportedType();
    }
  }
  Done = true;
  if (!Ran && WasNull) {
    // Only the mark goes back (blanking the data would lose the value just compared equal);
    // then the bracket makes the stored bytes the value.
    WriteInd(FNewColumnInd, -1);
    SetIsNull(false);
  }
}
