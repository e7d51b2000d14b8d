// Decimal floating values in the densely packed decimal encoding, and 128-bit integer text.
#include "DA_DecFloat.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "DA_ColumnsConsts.h"
#include "FormatSettings.h"
#include "SysUtils.h"

namespace {

using UInt128 = unsigned __int128;

// The layout of one kind: digits, bits of exponent continuation, exponent bias and the range of
// the exponent of the integer coefficient.
struct TDecKind {
  Integer Digits;
  // This is the width of the exponent continuation field, which follows the five-bit combination
  // field.
  Integer ExpContBits;
  Integer Bias;
  Integer EMin;  // smallest exponent (coefficient read as an integer)
  Integer EMax;  // largest exponent
  Integer Bits;  // 64 or 128
};
// Dec16 keeps 64-1-5-8 = 50 bits, which hold five declets (15 digits) plus the leading digit from
// the combination field; Dec34 keeps 110 bits for eleven declets plus one digit. EMax is 3 ×
// 2^ExpContBits - 1 - Bias, so for Dec16 it is 767 - 398 = 369.
constexpr TDecKind Dec16{16, 8, 398, -398, 369, 64};
constexpr TDecKind Dec34{34, 12, 6176, -6176, 6111, 128};

// Any other size throws before the buffer is touched.
const TDecKind& KindOf(Integer Size) {
  if (Size == 8) return Dec16;
  if (Size == 16) return Dec34;
  throw EConvertError(Format(SDA_InvalidDecFloatSize, {Size}));
}

// One declet (ten bits) -> three digits as a number 0..999.
Integer DecodeDeclet(Integer D) {
  // The bits are named p (bit 9) down to y (bit 0). When v is clear, all three digits are 0-7 and
  // are stored as 3-bit groups. Otherwise w and x (and s and t when both are set) choose which
  // digits are 8 or 9, and each of those keeps only its low bit. Example: 9 is 0000001001, so v=1,
  // w=x=0, and the last digit is 8+y = 9, giving 009.
  const Integer p = (D >> 9) & 1, q = (D >> 8) & 1, r = (D >> 7) & 1, s = (D >> 6) & 1,
                t = (D >> 5) & 1, u = (D >> 4) & 1, v = (D >> 3) & 1, w = (D >> 2) & 1,
                x = (D >> 1) & 1, y = D & 1;
  Integer d2, d1, d0;
  const Integer pqr = (p << 2) | (q << 1) | r, stu = (s << 2) | (t << 1) | u,
                wxy = (w << 2) | (x << 1) | y;
  if (!v) {
    d2 = pqr, d1 = stu, d0 = wxy;
  } else if (!w && !x) {
    d2 = pqr, d1 = stu, d0 = 8 + y;
  } else if (!w && x) {
    d2 = pqr, d1 = 8 + u, d0 = (s << 2) | (t << 1) | y;
  } else if (w && !x) {
    d2 = 8 + r, d1 = stu, d0 = (p << 2) | (q << 1) | y;
  } else if (!s && !t) {
    d2 = 8 + r, d1 = 8 + u, d0 = (p << 2) | (q << 1) | y;
  } else if (!s && t) {
    d2 = 8 + r, d1 = (p << 2) | (q << 1) | u, d0 = 8 + y;
  } else if (s && !t) {
    d2 = pqr, d1 = 8 + u, d0 = 8 + y;
  } else {
    d2 = 8 + r, d1 = 8 + u, d0 = 8 + y;
  }
  return d2 * 100 + d1 * 10 + d0;
}

// Three digits -> the canonical declet (the first declet that decodes to them).
Integer EncodeDeclet(Integer Value) {
  // The table is built once, on first use. The 1024 declets cover all values 0..999, and the 24
  // extra declets repeat a value; filling with -1 lets the lowest declet win. Value must lie in
  // 0..999.
  static const std::array<Integer, 1000> Table = [] {
    std::array<Integer, 1000> T{};
    T.fill(-1);
    for (Integer D = 0; D < 1024; ++D) {
      const Integer V = DecodeDeclet(D);
      if (T[static_cast<std::size_t>(V)] < 0) T[static_cast<std::size_t>(V)] = D;
    }
    return T;
  }();
  return Table[static_cast<std::size_t>(Value)];
}

// There is no overflow check: callers pass Digits - 1, which is at most 33, and 10^33 fits in 128
// bits.
UInt128 Pow10U(Integer n) {
  UInt128 R = 1;
  while (n-- > 0) R *= 10;
  return R;
}

// Bytes[0] is the least significant byte, so the sign bit lies in the last byte; StoreBits uses
// the same order.
UInt128 LoadBits(const Byte* Bytes, Integer Size) {
  UInt128 R = 0;
  for (Integer i = Size - 1; i >= 0; --i) R = (R << 8) | Bytes[i];
  return R;
}

void StoreBits(UInt128 V, Byte* Bytes, Integer Size) {
  for (Integer i = 0; i < Size; ++i) {
    Bytes[i] = static_cast<Byte>(V & 0xFF);
    V >>= 8;
  }
}

String DigitsOf(UInt128 V) {
  if (V == 0) return u"0";
  String R;
  while (V) {
    R.insert(R.begin(), static_cast<Char>(u'0' + static_cast<Integer>(V % 10)));
    V /= 10;
  }
  return R;
}

// The scientific form of coefficient digits C and exponent E.
String ScientificText(bool Negative, const String& C, Integer E) {
  // Plain notation is used when E is not positive and the exponent of the leading digit is at
  // least -6; otherwise one digit is written, the remaining digits after the separator, then E and
  // a signed exponent. Examples: C="5" with E=-3 gives Point=-2 and 0.005, C="123" with E=2 gives
  // 1.23E+4, and C="1" with E=-8 gives 1E-8.
  const Char Sep = FormatSettings.DecimalSeparator;
  const Integer Len = static_cast<Integer>(C.size());
  const Integer Adjusted = E + Len - 1;
  String R = Negative ? u"-" : u"";
  if (E <= 0 && Adjusted >= -6) {
    if (E == 0) return R + C;
    const Integer Point = Len + E;  // digits before the separator
    if (Point > 0)
      return R + C.substr(0, static_cast<std::size_t>(Point)) + Sep +
             C.substr(static_cast<std::size_t>(Point));
    return R + u"0" + Sep + String(static_cast<std::size_t>(-Point), u'0') + C;
  }
  R += C.substr(0, 1);
  if (Len > 1) R += String(1, Sep) + C.substr(1);
  R += u"E";
  R += Adjusted >= 0 ? u"+" : u"-";
  return R + IntToStr(Adjusted >= 0 ? Adjusted : -Adjusted);
}

// Rounds the digit string to at most N digits (to nearest, ties to even), raising E by the
// digits dropped; a carry that adds a digit is dropped once more.
void RoundDigits(String& C, Integer& E, Integer N) {
  // N must be at least 1, because the tie test reads the last kept digit. Example: C="99995" with
  // N=4 keeps 9999, finds a tie on an odd digit, and rounds up to 10000; it then loops once more
  // to 1000, so E rises by 2 in all.
  while (static_cast<Integer>(C.size()) > N) {
    const Integer Drop = static_cast<Integer>(C.size()) - N;
    const String Kept = C.substr(0, static_cast<std::size_t>(N));
    const String Rest = C.substr(static_cast<std::size_t>(N));
    const bool Half = Rest[0] == u'5' && Rest.find_first_not_of(u'0', 1) == String::npos;
    const bool Up =
        Rest[0] > u'5' || (Rest[0] == u'5' && !Half) || (Half && ((Kept.back() - u'0') % 2 == 1));
    C = Kept;
    E += Drop;
    if (Up) {
      Integer i = static_cast<Integer>(C.size()) - 1;
      while (i >= 0 && C[static_cast<std::size_t>(i)] == u'9')
        C[static_cast<std::size_t>(i--)] = u'0';
      if (i < 0)
        C.insert(C.begin(), u'1');
      else
        ++C[static_cast<std::size_t>(i)];
    }
  }
}

[[noreturn]] void BadNumber(const String& Text) {
  throw EConvertError(Format(SDA_InvalidDecFloat, {Text}));
}

}  // namespace

// The sign is the top bit, and the next five bits form the combination field: 11110 means infinity
// and 11111 means NaN, with the following bit marking sNaN.
String DecFloatToStr(const Byte* Bytes, Integer Size) {
  const TDecKind& K = KindOf(Size);
  const UInt128 V = LoadBits(Bytes, Size);
  const bool Negative = (V >> (K.Bits - 1)) & 1;
  const Integer Comb = static_cast<Integer>((V >> (K.Bits - 6)) & 0x1F);
  if (Comb == 0x1E) return Negative ? u"-Infinity" : u"Infinity";
  if (Comb == 0x1F) {
    const bool Signalling = (V >> (K.Bits - 7)) & 1;
    return String(Negative ? u"-" : u"") + (Signalling ? u"sNaN" : u"NaN");
  }
  Integer ExpTop, Msd;
  // If the combination field starts with 11, the leading digit is 8 or 9 with only its low bit
  // stored, and the two exponent top bits sit between those markers and that bit. Otherwise the
  // top two bits belong to the exponent and the low three hold a digit 0-7.
  if ((Comb >> 3) == 3) {
    ExpTop = (Comb >> 1) & 3;
    Msd = 8 + (Comb & 1);
  } else {
    ExpTop = Comb >> 3;
    Msd = Comb & 7;
  }
  const Integer ContBits = K.Bits - 6 - K.ExpContBits;
  const Integer ExpCont =
      static_cast<Integer>((V >> ContBits) & ((UInt128(1) << K.ExpContBits) - 1));
  const Integer Exponent = ((ExpTop << K.ExpContBits) | ExpCont) - K.Bias;
  UInt128 Coef = Msd;
  // Declets are read from the highest one down, so the coefficient is built most significant digit
  // first. Example (Dec16): the value 1 has Comb 01000 and continuation 142, so the exponent is
  // (1<<8 | 142) - 398 = 0.
  for (Integer i = ContBits / 10 - 1; i >= 0; --i)
    Coef = Coef * 1000 +
           static_cast<UInt128>(DecodeDeclet(static_cast<Integer>((V >> (i * 10)) & 0x3FF)));
  return ScientificText(Negative, DigitsOf(Coef), Exponent);
}

void StrToDecFloat(const String& Text, Byte* Bytes, Integer Size) {
  const TDecKind& K = KindOf(Size);
  String T = Trim(Text);
  bool Negative = false;
  std::size_t i = 0;
  if (i < T.size() && (T[i] == u'-' || T[i] == u'+')) Negative = T[i++] == u'-';
  // Uppercasing lets lower-case inf, nan and e through.
  const String Body = UpperCase(T.substr(i));
  UInt128 Out = 0;
  const Integer ContBits = K.Bits - 6 - K.ExpContBits;
  auto Special = [&](Integer Comb, bool Signalling) {
    Out = static_cast<UInt128>(Comb) << (K.Bits - 6);
    if (Signalling) Out |= UInt128(1) << (K.Bits - 7);
  };
  if (Body == u"INF" || Body == u"INFINITY") {
    Special(0x1E, false);
  } else if (Body == u"NAN" || Body == u"SNAN") {
    Special(0x1F, Body == u"SNAN");
  } else {
    // Digits, one decimal separator (the locale's or a full stop), an optional exponent.
    String C;
    Integer E = 0;
    bool Point = false, AnyDigit = false;
    std::size_t j = 0;
    for (; j < Body.size(); ++j) {
      const Char Ch = Body[j];
      if (Ch >= u'0' && Ch <= u'9') {
        AnyDigit = true;
        // Leading zeros are not kept, but after the separator they still lower E: 0.05 gives C=5
        // and E=-2.
        if (!(C.empty() && Ch == u'0')) C += Ch;
        if (Point) --E;
      } else if ((Ch == FormatSettings.DecimalSeparator || Ch == u'.') && !Point) {
        Point = true;
      } else {
        break;
      }
    }
    if (!AnyDigit) BadNumber(Text);
    if (j < Body.size()) {
      // Only E followed by a whole number within ±100000 may follow the digits; a second
      // separator, a space after E, or any other tail is refused.
      if (Body[j] != u'E' || j + 1 >= Body.size()) BadNumber(Text);
      Int64 X = 0;
      if (!TryStrToInt64(Body.substr(j + 1), X) || Body[j + 1] == u' ' || X > 100000 || X < -100000)
        BadNumber(Text);
      E += static_cast<Integer>(X);
    }
    if (C.empty()) C = u"0";
    RoundDigits(C, E, K.Digits);
    // Below the smallest exponent: digits go (rounded) until it is reached.
    if (E < K.EMin) {
      const Integer Drop = K.EMin - E;
      const Integer Len = static_cast<Integer>(C.size());
      if (Len - Drop < 1) C = String(static_cast<std::size_t>(Drop - Len + 1), u'0') + C;
      RoundDigits(C, E, static_cast<Integer>(C.size()) - Drop);
      const std::size_t First = C.find_first_not_of(u'0');
      C = First == String::npos ? String(u"0") : C.substr(First);
    }
    // A zero is valid with any exponent, so its exponent is clamped into range instead of
    // overflowing.
    if (C == u"0") E = std::clamp(E, K.EMin, K.EMax);
    // Above the largest exponent: zeros are appended while the digits allow (clamping).
    while (E > K.EMax && C != u"0" && static_cast<Integer>(C.size()) < K.Digits) {
      C += u'0';
      --E;
    }
    if (E > K.EMax) throw EConvertError(Format(SDA_DecFloatOverflow, {Text}));
    UInt128 Coef = 0;
    for (Char Ch : C) Coef = Coef * 10 + static_cast<UInt128>(Ch - u'0');
    const Integer Biased = E + K.Bias;
    // C holds at most Digits digits, so Msd is a single digit 0-9.
    const Integer Msd = static_cast<Integer>(Coef / Pow10U(K.Digits - 1));
    UInt128 Rest = Coef % Pow10U(K.Digits - 1);
    const Integer ExpTop = Biased >> K.ExpContBits;
    // Biased is at most 3 × 2^ExpContBits - 1, so ExpTop is at most 2 and Comb never reaches 11110
    // or 11111.
    const Integer Comb = Msd >= 8 ? (0x18 | (ExpTop << 1) | (Msd & 1)) : ((ExpTop << 3) | Msd);
    Out = static_cast<UInt128>(Comb) << (K.Bits - 6);
    Out |= static_cast<UInt128>(Biased & ((1 << K.ExpContBits) - 1)) << ContBits;
    // Each declet takes three digits from the low end of Rest and fills the bits from the lowest
    // upward.
    for (Integer d = 0; d < ContBits / 10; ++d) {
      Out |= static_cast<UInt128>(EncodeDeclet(static_cast<Integer>(Rest % 1000))) << (d * 10);
      Rest /= 1000;
    }
  }
  // The sign is also set on infinities, NaNs and zero, so a negative zero gives -0.
  if (Negative) Out |= UInt128(1) << (K.Bits - 1);
  StoreBits(Out, Bytes, Size);
}

String Int128ToStr(Int128 Value) {
  const bool Negative = Value < 0;
  // The magnitude as unsigned, so that the lowest value has one too.
  const UInt128 M =
      Negative ? UInt128(0) - static_cast<UInt128>(Value) : static_cast<UInt128>(Value);
  return (Negative ? u"-" : u"") + DigitsOf(M);
}

Int128 StrToInt128(const String& Text) {
  const String T = Trim(Text);
  std::size_t i = 0;
  bool Negative = false;
  if (i < T.size() && (T[i] == u'-' || T[i] == u'+')) Negative = T[i++] == u'-';
  if (i >= T.size()) throw EConvertError(Format(SDA_InvalidInt128, {Text}));
  // Limit is 2^127 for a negative value and 2^127 - 1 otherwise. The test M > (Limit - D) / 10
  // guarantees that M*10 + D stays within Limit before it is computed. A lone sign, or any
  // character other than a digit after the sign, throws.
  const UInt128 Limit = (UInt128(1) << 127) - (Negative ? 0 : 1);
  UInt128 M = 0;
  for (; i < T.size(); ++i) {
    const Char Ch = T[i];
    if (Ch < u'0' || Ch > u'9') throw EConvertError(Format(SDA_InvalidInt128, {Text}));
    const Integer D = Ch - u'0';
    if (M > (Limit - static_cast<UInt128>(D)) / 10)
      throw EConvertError(Format(SDA_Int128Overflow, {Text}));
    M = M * 10 + static_cast<UInt128>(D);
  }
  // Negating in unsigned arithmetic turns a magnitude of 2^127 into the lowest Int128.
  return Negative ? static_cast<Int128>(UInt128(0) - M) : static_cast<Int128>(M);
}

// Returns false instead of throwing, and accepts only the locale's separator, not a full stop.
// Example: 12.345 with Places 2 gives digits 1234 and Rest 5, which rounds to 1235; -1.5 with
// Places 0 gives -2.
bool TryStrToInt128Scaled(const String& Text, Integer Places, Int128& Value) {
  const String T = Trim(Text);
  std::size_t i = 0;
  bool Negative = false;
  if (i < T.size() && (T[i] == u'-' || T[i] == u'+')) Negative = T[i++] == u'-';
  String Whole, Frac;
  bool Point = false;
  for (; i < T.size(); ++i) {
    const Char Ch = T[i];
    if (Ch >= u'0' && Ch <= u'9')
      (Point ? Frac : Whole) += Ch;
    else if (Ch == FormatSettings.DecimalSeparator && !Point)
      Point = true;
    else
      return false;
  }
  if (Whole.empty() && Frac.empty()) return false;
  // The digits of the scaled integer, then the ones beyond it for rounding.
  String Digits = Whole;
  String Rest;
  if (static_cast<Integer>(Frac.size()) <= Places) {
    Digits +=
        Frac + String(static_cast<std::size_t>(Places - static_cast<Integer>(Frac.size())), u'0');
  } else {
    Digits += Frac.substr(0, static_cast<std::size_t>(Places));
    Rest = Frac.substr(static_cast<std::size_t>(Places));
  }
  const UInt128 Limit = (UInt128(1) << 127) - (Negative ? 0 : 1);
  UInt128 M = 0;
  for (Char Ch : Digits) {
    const Integer D = Ch - u'0';
    if (M > (Limit - static_cast<UInt128>(D)) / 10) return false;
    M = M * 10 + static_cast<UInt128>(D);
  }
  // Half away from zero, as the server stores the same literal: the magnitude goes up.
  if (!Rest.empty() && Rest[0] >= u'5') {
    // Rounding up the largest allowed magnitude would leave the range.
    if (M == Limit) return false;
    ++M;
  }
  Value = Negative ? static_cast<Int128>(UInt128(0) - M) : static_cast<Int128>(M);
  return true;
}

String Int128ScaledToStr(Int128 Value, Integer Places) {
  const bool Negative = Value < 0;
  const UInt128 M =
      Negative ? UInt128(0) - static_cast<UInt128>(Value) : static_cast<UInt128>(Value);
  String D = DigitsOf(M);
  if (Places <= 0) return (Negative ? u"-" : u"") + D;
  // Zeros are put in front so that at least one digit precedes the separator: Value 5 with Places
  // 2 becomes 005, which is cut after one digit to give 0.05.
  if (static_cast<Integer>(D.size()) <= Places)
    D = String(static_cast<std::size_t>(Places - static_cast<Integer>(D.size()) + 1), u'0') + D;
  const std::size_t Cut = D.size() - static_cast<std::size_t>(Places);
  return (Negative ? u"-" : u"") + D.substr(0, Cut) + FormatSettings.DecimalSeparator +
         D.substr(Cut);
}
