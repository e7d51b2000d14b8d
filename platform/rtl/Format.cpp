// Format: the printf-like text builder with the platform's specifiers. Floats take their text
// from the float conversions; only the fixed forms (%f, %n, %m) are laid out here.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FloatConv.h"
#include "StrConsts.h"
#include "SysUtils.h"

namespace {

// The digits of V rounded once, from its exact value, to Decimals digits after the point (at
// most 18 significant digits, what an 80-bit float holds). A value that rounds to zero has no
// digits and is not negative, so "-0.00" never appears.
TFloatRec FixedDigits(Extended V, int Decimals) {
  TFloatRec R;
  FloatToDecimal(R, V, 18, Decimals);
  return R;
}

// Fixed form without sign: integer digits (grouped when Thousand != 0), Decimals fraction digits.
void AppendFixed(String& Out, const TFloatRec& R, int Decimals, Char DecimalSep, Char Thousand) {
  // Digits past the stored ones, and at negative indexes, read as '0'. Digits "123456" with
  // exponent 4, Thousand ',' and Decimals 2 give "1,234.56"; digits "5" with exponent -1 and
  // Decimals 3 give "0.050".
  const int n = static_cast<int>(std::strlen(R.Digits));
  const int exp = n ? R.Exponent : 0;
  auto at = [&](int i) { return static_cast<Char>(i >= 0 && i < n ? R.Digits[i] : '0'); };
  if (exp <= 0) {
    Out.push_back(u'0');
  } else {
    for (int i = 0; i < exp; ++i) {
      if (Thousand && i > 0 && (exp - i) % 3 == 0) Out.push_back(Thousand);
      Out.push_back(at(i));
    }
  }
  if (Decimals > 0) {
    Out.push_back(DecimalSep);
    for (int j = 0; j < Decimals; ++j) Out.push_back(at(exp + j));
  }
}

// Expands one format string in a single pass: Run walks the text, ParseNumber reads numbers and
// '*' values, Convert renders one argument. FFmt and FS are references, so a formatter must not
// outlive the text and settings it was built with.
class TFormatter {
public:
  TFormatter(const String& Fmt, const TVarRec* Args, std::size_t Count, const TFormatSettings& FS)
      : FFmt(Fmt), FArgs(Args), FCount(Count), FS(FS) {}

  String Run();

private:
  const String& FFmt;
  const TVarRec* FArgs;
  std::size_t FCount;
  const TFormatSettings& FS;
  // Position of the next argument; an "index:" prefix moves it and later specifiers go on from
  // there.
  std::size_t FArgIndex = 0;

  [[noreturn]] void Invalid() const { throw EConvertError(Format(SInvalidFormat, {FFmt})); }
  [[noreturn]] void Missing() const { throw EConvertError(Format(SArgumentMissing, {FFmt})); }

  // Running past the last argument raises the argument-missing error.
  const TVarRec& NextArg() {
    if (FArgIndex >= FCount) Missing();
    return FArgs[FArgIndex++];
  }

  // A number in the format text or "*" (taken from the next argument, which must be an integer).
  // Returns false when there is neither.
  bool ParseNumber(std::size_t& i, int& Value) {
    const std::size_t n = FFmt.size();
    if (i < n && FFmt[i] == u'*') {
      const TVarRec& a = NextArg();
      // The lowest integer has no positive counterpart to serve as a left-justified width.
      if (a.VType == vtInteger && a.VInteger != INT32_MIN)
        Value = a.VInteger;
      else if (a.VType == vtInt64 && a.VInt64 >= -0x7FFFFFFF && a.VInt64 <= 0x7FFFFFFF)
        Value = static_cast<int>(a.VInt64);
      else if (a.VType == vtUInt64 && a.VUInt64 <= 0x7FFFFFFF)
        Value = static_cast<int>(a.VUInt64);
      else
        Invalid();
      ++i;
      return true;
    }
    // Without a digit nothing is consumed and i is left unchanged, so callers can probe.
    if (i >= n || FFmt[i] < u'0' || FFmt[i] > u'9') return false;
    long long v = 0;
    while (i < n && FFmt[i] >= u'0' && FFmt[i] <= u'9') {
      v = v * 10 + (FFmt[i] - u'0');
      // A literal number above 2147483647 is an invalid format.
      if (v > 0x7FFFFFFF) Invalid();
      ++i;
    }
    Value = static_cast<int>(v);
    return true;
  }

  void Convert(String& Piece, Char Type, int Prec, const TVarRec& A);
};

// Digits of V in base 10 or 16 (upper case), at least MinDigits of them.
void AppendDigits(String& Out, UInt64 V, unsigned Base, int MinDigits) {
  // 24 characters hold the 20 decimal digits of the largest 64-bit value. Zeros pad up to
  // MinDigits: 255 in base 16 with MinDigits 4 gives "00FF".
  static const char digits[] = "0123456789ABCDEF";
  Char buf[24];
  Char* e = buf + 24;
  Char* p = e;
  do {
    *--p = static_cast<Char>(digits[V % Base]);
    V /= Base;
  } while (V);
  if (MinDigits > e - p) Out.append(static_cast<std::size_t>(MinDigits - (e - p)), u'0');
  Out.append(p, e);
}

// Types not listed append nothing, and a null character pointer gives empty text.
void AppendStringArg(String& Piece, const TVarRec& A) {
  switch (A.VType) {
    case vtUnicodeString: Piece.append(A.UnicodeView()); break;
    case vtPWideChar:
      if (A.VPWideChar) Piece.append(A.VPWideChar);
      break;
    case vtPChar:
      if (A.VPChar) Piece += Utf8ToString(A.VPChar);
      break;
    case vtAnsiString: Piece += Utf8ToString(*A.VAnsiString); break;
    case vtWideChar: Piece.push_back(A.VWideChar); break;
    case vtChar: Piece.push_back(static_cast<Char>(static_cast<unsigned char>(A.VChar))); break;
    case vtBoolean: Piece += A.VBoolean ? u"True" : u"False"; break;
  }
}

void TFormatter::Convert(String& Piece, Char Type, int Prec, const TVarRec& A) {
  switch (Type) {
    // The magnitude is negated in unsigned 64-bit arithmetic, so the lowest Int64 prints
    // correctly. Precision is the minimum digit count after the sign: -42 with "%.5d" gives
    // "-00042".
    case u'd': {
      bool neg;
      UInt64 mag;
      if (A.VType == vtInteger) {
        neg = A.VInteger < 0;
        mag = neg ? UInt64(0) - static_cast<UInt64>(static_cast<Int64>(A.VInteger)) : A.VInteger;
      } else if (A.VType == vtInt64) {
        neg = A.VInt64 < 0;
        mag = neg ? UInt64(0) - static_cast<UInt64>(A.VInt64) : static_cast<UInt64>(A.VInt64);
      } else if (A.VType == vtUInt64) {
        neg = false;
        mag = A.VUInt64;
      } else {
        Invalid();
      }
      if (neg) Piece.push_back(u'-');
      AppendDigits(Piece, mag, 10, Prec);
      return;
    }
    case u'u':
    case u'x': {
      UInt64 v;
      // A 32-bit integer is read as unsigned 32 bits, so -1 gives "4294967295" or "FFFFFFFF",
      // while an Int64 -1 gives sixteen F digits.
      if (A.VType == vtInteger)
        v = static_cast<std::uint32_t>(A.VInteger);
      else if (A.VType == vtInt64)
        v = static_cast<UInt64>(A.VInt64);
      else if (A.VType == vtUInt64)
        v = A.VUInt64;
      else
        Invalid();
      AppendDigits(Piece, v, Type == u'u' ? 10 : 16, Prec);
      return;
    }
    case u'e':
    case u'f':
    case u'g':
    case u'n':
    case u'm': {
      if (A.VType != vtExtended) Invalid();
      if (Type == u'e' || Type == u'g') {
        // Precision defaults to 15 significant digits, so %e of 1234.5 gives
        // "1.23450000000000E+003".
        if (Prec < 0) Prec = 15;
        // the float conversions' exponent and general forms, three exponent digits for %e
        Piece += Type == u'e' ? FloatToStrF(A.VExtended, ffExponent, Prec, 3, FS)
                              : FloatToStrF(A.VExtended, ffGeneral, Prec, 0, FS);
        return;
      }
      // NaN and infinity take the general text, since there are no fixed digits to lay out.
      if (std::isnan(A.VExtended) || std::isinf(A.VExtended)) {
        Piece += FloatToStrF(A.VExtended, ffGeneral, 15, 0, FS);
        return;
      }
      // Default decimals are the settings' currency decimals for %m and 2 otherwise; more than 18
      // is cut to 18.
      if (Prec < 0) Prec = Type == u'm' ? FS.CurrencyDecimals : 2;
      if (Prec > 18) Prec = 18;
      const TFloatRec R = FixedDigits(A.VExtended, Prec);
      String num;
      // %f passes no thousands separator, so only %n and %m group digits. The sign comes from the
      // rounded record, so -0.001 with "%.2f" prints "0.00".
      AppendFixed(num, R, Prec, FS.DecimalSeparator, Type == u'f' ? Char(0) : FS.ThousandSeparator);
      if (Type == u'm')
        Piece += morvelt_detail::DecorateCurrency(num, R.Negative, FS);
      else
        Piece += R.Negative ? u"-" + num : num;
      return;
    }
    case u'p': {
      if (A.VType != vtPointer && A.VType != vtPChar && A.VType != vtPWideChar) Invalid();
      const void* ptr = A.VType == vtPointer ? A.VPointer
                        : A.VType == vtPChar ? static_cast<const void*>(A.VPChar)
                                             : static_cast<const void*>(A.VPWideChar);
      // The address in hexadecimal, two digits per byte of a pointer.
      Piece += UIntToHex(reinterpret_cast<std::uintptr_t>(ptr), sizeof(void*) * 2);
      return;
    }
    case u's': {
      // Numbers and pointers are rejected. Precision caps the length: "%.3s" with "abcdef" gives
      // "abc".
      if (A.VType == vtInteger || A.VType == vtInt64 || A.VType == vtUInt64 ||
          A.VType == vtExtended || A.VType == vtPointer)
        Invalid();
      const std::size_t start = Piece.size();
      AppendStringArg(Piece, A);
      if (Prec >= 0 && Piece.size() - start > static_cast<std::size_t>(Prec))
        Piece.resize(start + Prec);
      return;
    }
    case u'c': {
      if (A.VType == vtWideChar)
        Piece.push_back(A.VWideChar);
      else if (A.VType == vtChar)
        Piece.push_back(static_cast<Char>(static_cast<unsigned char>(A.VChar)));
      else if (A.VType == vtInteger && A.VInteger >= 0 && A.VInteger <= 0xFFFF)
        Piece.push_back(static_cast<Char>(A.VInteger));
      else
        Invalid();
      return;
    }
    default: Invalid();
  }
}

String TFormatter::Run() {
  String out;
  const std::size_t n = FFmt.size();
  // Capacity only: 16 characters per argument is an estimate to cut reallocations.
  out.reserve(n + 16 * FCount);
  String piece;
  std::size_t i = 0;
  while (i < n) {
    // copy the literal run up to the next '%'
    std::size_t next = FFmt.find(u'%', i);
    if (next == String::npos) next = n;
    out.append(FFmt, i, next - i);
    i = next;
    if (i >= n) break;
    ++i;  // past '%'
    // A '%' at the very end is an invalid format.
    if (i >= n) Invalid();
    if (FFmt[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    // [index:]
    {
      // An index needs a digit followed by ':'; otherwise i goes back and the digits are read
      // again as the width. Reading digits takes no argument, so the retry leaves the argument
      // position untouched.
      std::size_t save = i;
      int index;
      if (i < n && FFmt[i] >= u'0' && FFmt[i] <= u'9' && ParseNumber(i, index) && i < n &&
          FFmt[i] == u':') {
        FArgIndex = static_cast<std::size_t>(index);
        ++i;
      } else {
        i = save;
      }
    }
    bool left = false;
    if (i < n && FFmt[i] == u'-') {
      left = true;
      ++i;
    }
    int width = 0;
    ParseNumber(i, width);
    if (width < 0) {  // a negative width from "*" justifies to the left
      left = true;
      width = -width;
    }
    int prec = -1;
    if (i < n && FFmt[i] == u'.') {
      ++i;
      prec = 0;
      ParseNumber(i, prec);
    }
    if (i >= n) Invalid();
    Char type = FFmt[i++];
    // Upper-case type letters fold to lower case, so "%D" acts like "%d".
    if (type >= u'A' && type <= u'Z') type = static_cast<Char>(type + 32);
    if (type != u'd' && type != u'u' && type != u'x' && type != u'e' && type != u'f' &&
        type != u'g' && type != u'n' && type != u'm' && type != u'p' && type != u's' &&
        type != u'c')
      Invalid();
    // The argument is taken after the whole specifier, so any '*' values come before it in the
    // argument list.
    const TVarRec& arg = NextArg();
    piece.clear();
    Convert(piece, type, prec, arg);
    // Width pads with spaces before the piece, or after it with '-'; a piece wider than the width
    // is never cut.
    const std::size_t pad =
        static_cast<std::size_t>(width) > piece.size() ? width - piece.size() : 0;
    if (pad && !left) out.append(pad, u' ');
    out += piece;
    if (pad && left) out.append(pad, u' ');
  }
  return out;
}

}  // namespace

String Format(const String& Fmt, const TVarRec* Args, std::size_t Count,
              const TFormatSettings& Settings) {
  // The formatter lives only for this call, so its references to Fmt and Settings stay valid.
  return TFormatter(Fmt, Args, Count, Settings).Run();
}

String Format(const String& Fmt, std::initializer_list<TVarRec> Args) {
  // Overloads without settings use the global FormatSettings.
  return Format(Fmt, Args.begin(), Args.size(), FormatSettings);
}

String Format(const String& Fmt, std::initializer_list<TVarRec> Args,
              const TFormatSettings& Settings) {
  return Format(Fmt, Args.begin(), Args.size(), Settings);
}

String Format(const String& Fmt, const std::vector<TVarRec>& Args) {
  return Format(Fmt, Args.data(), Args.size(), FormatSettings);
}

String Format(const String& Fmt, const std::vector<TVarRec>& Args,
              const TFormatSettings& Settings) {
  return Format(Fmt, Args.data(), Args.size(), Settings);
}
