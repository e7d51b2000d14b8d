// Decimal places of floating-point columns and packed decimals as scaled integers.
#include "uRounding.h"

#include "DA_UtilsISCConsts.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "SysUtils.h"

// Indexed by the number of places, 0 to 12.
const double TenPower[MAX_ROUNDING_PLACES + 1] = {1e0, 1e1, 1e2, 1e3,  1e4,  1e5, 1e6,
                                                  1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

// Only the upper bound is checked; negative places pass.
void CheckPlaces(Integer Places) {
  if (Places > MAX_ROUNDING_PLACES) throw Exception(SDA_RoundingPrecisionTooLarge);
}

Extended RoundNear(Extended Value, Integer Places) {
  CheckPlaces(Places);
  return Value;
}

namespace {

void CheckBcdPlaces(Integer Places) {
  if (Places < 0) throw Exception(SDA_NegativeDecimalPlaces);
}

}  // namespace

Int64 BCDToInt64Scaled(const TBcd& Value, Integer Places) {
  CheckBcdPlaces(Places);
  const Char Sep = FormatSettings.DecimalSeparator;
  String Text = BcdToStr(Value);
  // A text without a separator gets one appended, so whole numbers take the same path as
  // fractions.
  std::size_t p = Text.find(Sep);
  if (p == String::npos) {
    Text.push_back(Sep);
    p = Text.size() - 1;
  }
  const std::size_t Decimals = Text.size() - p - 1;
  const auto Wanted = static_cast<std::size_t>(Places);
  // The sign is taken from the text: -0.5 has the integer part 0 but still rounds to -1.
  const bool Negative = !Text.empty() && Text[0] == u'-';
  // Example "-12.345" with 2 places: the first dropped digit is '5', the kept text "-12.34"
  // becomes -1234, and rounding away from zero gives -1235.
  if (Decimals > Wanted) {
    const Char FirstDropped = Text[p + 1 + Wanted];
    Text.resize(p + 1 + Wanted);
    Text.erase(p, 1);
    Int64 Result = StrToInt64(Text);
    if (FirstDropped >= u'5') {
      if (Negative) {
        // The rounding step is checked separately because StrToInt64 has only checked the
        // truncated digits.
        if (Result == INT64_MIN) throw EConvertError(SDA_Int64Overflow);
        --Result;
      } else {
        if (Result == INT64_MAX) throw EConvertError(SDA_Int64Overflow);
        ++Result;
      }
    }
    return Result;
  }
  // Fewer decimals than wanted are padded: "1.5" with 3 places becomes "1500".
  Text.append(Wanted - Decimals, u'0');
  Text.erase(p, 1);
  return StrToInt64(Text);
}

Integer BCDToIntScaled(const TBcd& Value, Integer Places) {
  const Int64 v = BCDToInt64Scaled(Value, Places);
  if (v < INT32_MIN || v > INT32_MAX) throw EConvertError(SDA_IntegerOverflow);
  return static_cast<Integer>(v);
}

SmallInt BCDToSmallIntScaled(const TBcd& Value, Integer Places) {
  const Int64 v = BCDToInt64Scaled(Value, Places);
  if (v < -32768 || v > 32767) throw EConvertError(SDA_IntegerOverflow);
  return static_cast<SmallInt>(v);
}

TBcd Int64ToBCDScaled(Int64 Value, Integer Places) {
  CheckBcdPlaces(Places);
  // The magnitude is taken in unsigned arithmetic, so INT64_MIN also has one.
  const UInt64 Magnitude = Value < 0 ? 0 - static_cast<UInt64>(Value) : static_cast<UInt64>(Value);
  String Text = IntToStr(Magnitude);
  if (Places > 0) {
    const auto p = static_cast<std::size_t>(Places);
    // Leading zeros keep at least one digit before the separator: 5 with 2 places becomes "005"
    // and then "0.05".
    if (Text.size() < p + 1) Text.insert(0, p + 1 - Text.size(), u'0');
    Text.insert(Text.size() - p, 1, FormatSettings.DecimalSeparator);
  }
  TBcd Result = StrToBcd(Text);
  // The sign lives in the top bit of the sign-and-places byte; the bit below it is cleared and
  // the low six bits (the places) kept.
  if (Value < 0)
    Result.SignSpecialPlaces = static_cast<Byte>((Result.SignSpecialPlaces & 0x3F) | 0x80);
  return Result;
}

TBcd IntToBCDScaled(Integer Value, Integer Places) { return Int64ToBCDScaled(Value, Places); }

TBcd SmallIntToBCDScaled(SmallInt Value, Integer Places) { return Int64ToBCDScaled(Value, Places); }
