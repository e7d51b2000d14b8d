// Format: the printf-like text builder with the platform's specifiers, and the float-to-text
// forms it needs (fixed, number, general, exponent, money).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "FloatConv.h"
#include "StrConsts.h"
#include "SysUtils.h"

namespace {

// A finite value as decimal digits: Neg, 0.D[0]D[1]...D[N-1] x 10^Exp, no trailing zeros (zero
// has no digits and is never negative).
struct TDigits {
  bool Neg = false;
  bool Nan = false;
  bool Inf = false;
  int Exp = 0;
  int N = 0;
  char D[24] = {};

  char At(int i) const { return i >= 0 && i < N ? D[i] : '0'; }
};

// The digits of V rounded once, from its exact value, to at most Precision significant digits
// (18 at the most, what an 80-bit float holds) and Decimals digits after the point: the rounding
// of the float conversions, ties away from zero.
TDigits Digits(Extended V, int Precision, int Decimals) {
  TDigits d;
  if (std::isnan(V)) {
    d.Nan = true;
    return d;
  }
  if (std::isinf(V)) {
    d.Inf = true;
    d.Neg = V < 0;
    return d;
  }
  TFloatRec R;
  FloatToDecimal(R, V, Precision, Decimals);
  d.N = static_cast<int>(std::strlen(R.Digits));
  std::memcpy(d.D, R.Digits, static_cast<std::size_t>(d.N));
  d.Exp = d.N ? R.Exponent : 0;
  d.Neg = d.N ? R.Negative : false;
  return d;
}

void AppendAscii(String& Out, const char* S) {
  while (*S) Out.push_back(static_cast<Char>(*S++));
}

void AppendSpecial(String& Out, const TDigits& d) {
  if (d.Nan) AppendAscii(Out, "NAN");
  else AppendAscii(Out, d.Neg ? "-INF" : "INF");
}

// Fixed form without sign: integer digits (grouped when Thousand != 0), Decimals fraction digits.
void AppendFixed(String& Out, TDigits d, int Decimals, Char DecimalSep, Char Thousand) {
  if (d.Exp <= 0) {
    Out.push_back(u'0');
  } else {
    for (int i = 0; i < d.Exp; ++i) {
      if (Thousand && i > 0 && (d.Exp - i) % 3 == 0) Out.push_back(Thousand);
      Out.push_back(static_cast<Char>(d.At(i)));
    }
  }
  if (Decimals > 0) {
    Out.push_back(DecimalSep);
    for (int j = 0; j < Decimals; ++j) Out.push_back(static_cast<Char>(d.At(d.Exp + j)));
  }
}

void AppendExponentDigits(String& Out, int E, int MinDigits, bool PlusSign) {
  if (E < 0) Out.push_back(u'-');
  else if (PlusSign) Out.push_back(u'+');
  String digits = IntToStr(E < 0 ? -E : E);
  for (int i = static_cast<int>(digits.size()); i < MinDigits; ++i) Out.push_back(u'0');
  Out += digits;
}

// d.ddd...E+XXX with Precision significant digits (trailing zeros kept).
void AppendExponent(String& Out, TDigits d, int Precision, Char DecimalSep) {
  if (d.Neg) Out.push_back(u'-');
  Out.push_back(static_cast<Char>(d.At(0)));
  if (Precision > 1) {
    Out.push_back(DecimalSep);
    for (int i = 1; i < Precision; ++i) Out.push_back(static_cast<Char>(d.At(i)));
  }
  Out.push_back(u'E');
  AppendExponentDigits(Out, d.N == 0 ? 0 : d.Exp - 1, 3, true);
}

// Shortest of fixed and scientific with Precision significant digits, trailing zeros removed.
void AppendGeneral(String& Out, TDigits d, int Precision, Char DecimalSep) {
  if (d.N == 0) {
    Out.push_back(u'0');
    return;
  }
  if (d.Neg) Out.push_back(u'-');
  if (d.Exp > Precision || d.Exp < -3) {
    Out.push_back(static_cast<Char>(d.D[0]));
    if (d.N > 1) {
      Out.push_back(DecimalSep);
      for (int i = 1; i < d.N; ++i) Out.push_back(static_cast<Char>(d.D[i]));
    }
    Out.push_back(u'E');
    AppendExponentDigits(Out, d.Exp - 1, 0, false);
    return;
  }
  if (d.Exp <= 0) {
    Out.push_back(u'0');
    Out.push_back(DecimalSep);
    for (int i = d.Exp; i < 0; ++i) Out.push_back(u'0');
    for (int i = 0; i < d.N; ++i) Out.push_back(static_cast<Char>(d.D[i]));
    return;
  }
  for (int i = 0; i < d.Exp; ++i) Out.push_back(static_cast<Char>(d.At(i)));
  if (d.N > d.Exp) {
    Out.push_back(DecimalSep);
    for (int i = d.Exp; i < d.N; ++i) Out.push_back(static_cast<Char>(d.D[i]));
  }
}

void AppendMoney(String& Out, const TDigits& d, int Decimals, const TFormatSettings& FS) {
  String num;
  TDigits a = d;
  a.Neg = false;
  AppendFixed(num, a, Decimals, FS.DecimalSeparator, FS.ThousandSeparator);
  // rounding may have made it zero: then it is not negative
  bool neg = d.Neg;
  if (neg) {
    bool allZero = true;
    for (Char c : num)
      if (c >= u'1' && c <= u'9') allZero = false;
    if (allZero) neg = false;
  }
  Out += morvelt_detail::DecorateCurrency(num, neg, FS);
}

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
  std::size_t FArgIndex = 0;

  [[noreturn]] void Invalid() const { throw EConvertError(Format(SInvalidFormat, {FFmt})); }
  [[noreturn]] void Missing() const { throw EConvertError(Format(SArgumentMissing, {FFmt})); }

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
      if (a.VType == vtInteger && a.VInteger != INT32_MIN) Value = a.VInteger;
      else if (a.VType == vtInt64 && a.VInt64 >= -0x7FFFFFFF && a.VInt64 <= 0x7FFFFFFF) Value = static_cast<int>(a.VInt64);
      else if (a.VType == vtUInt64 && a.VUInt64 <= 0x7FFFFFFF) Value = static_cast<int>(a.VUInt64);
      else Invalid();
      ++i;
      return true;
    }
    if (i >= n || FFmt[i] < u'0' || FFmt[i] > u'9') return false;
    long long v = 0;
    while (i < n && FFmt[i] >= u'0' && FFmt[i] <= u'9') {
      v = v * 10 + (FFmt[i] - u'0');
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
      if (A.VType == vtInteger) v = static_cast<std::uint32_t>(A.VInteger);
      else if (A.VType == vtInt64) v = static_cast<UInt64>(A.VInt64);
      else if (A.VType == vtUInt64) v = A.VUInt64;
      else Invalid();
      AppendDigits(Piece, v, Type == u'u' ? 10 : 16, Prec);
      return;
    }
    case u'e':
    case u'f':
    case u'g':
    case u'n':
    case u'm': {
      if (A.VType != vtExtended) Invalid();
      if (std::isnan(A.VExtended) || std::isinf(A.VExtended)) {
        AppendSpecial(Piece, Digits(A.VExtended, 1, 0));
        return;
      }
      if (Type == u'e' || Type == u'g') {
        if (Prec < 0) Prec = 15;
        Prec = Prec < 1 ? 1 : (Prec > 18 ? 18 : Prec);  // what an 80-bit float holds
        TDigits d = Digits(A.VExtended, Prec, 9999);
        if (Type == u'e') AppendExponent(Piece, d, Prec, FS.DecimalSeparator);
        else AppendGeneral(Piece, d, Prec, FS.DecimalSeparator);
        return;
      }
      if (Type == u'm') {
        if (Prec < 0) Prec = FS.CurrencyDecimals;
        if (Prec > 18) Prec = 18;
        AppendMoney(Piece, Digits(A.VExtended, 18, Prec), Prec, FS);
        return;
      }
      if (Prec < 0) Prec = 2;
      if (Prec > 18) Prec = 18;
      TDigits d = Digits(A.VExtended, 18, Prec);
      String num;
      const bool neg = d.Neg;
      d.Neg = false;
      AppendFixed(num, d, Prec, FS.DecimalSeparator, Type == u'n' ? FS.ThousandSeparator : Char(0));
      if (neg) {
        bool zero = true;
        for (Char c : num)
          if (c >= u'1' && c <= u'9') zero = false;
        if (!zero) Piece.push_back(u'-');
      }
      Piece += num;
      return;
    }
    case u'p': {
      if (A.VType != vtPointer && A.VType != vtPChar && A.VType != vtPWideChar) Invalid();
      const void* ptr = A.VType == vtPointer ? A.VPointer
                        : A.VType == vtPChar ? static_cast<const void*>(A.VPChar)
                                             : static_cast<const void*>(A.VPWideChar);
      Piece += UIntToHex(reinterpret_cast<std::uintptr_t>(ptr), sizeof(void*) * 2);
      return;
    }
    case u's': {
      if (A.VType == vtInteger || A.VType == vtInt64 || A.VType == vtUInt64 ||
          A.VType == vtExtended || A.VType == vtPointer)
        Invalid();
      const std::size_t start = Piece.size();
      AppendStringArg(Piece, A);
      if (Prec >= 0 && Piece.size() - start > static_cast<std::size_t>(Prec)) Piece.resize(start + Prec);
      return;
    }
    case u'c': {
      if (A.VType == vtWideChar) Piece.push_back(A.VWideChar);
      else if (A.VType == vtChar) Piece.push_back(static_cast<Char>(static_cast<unsigned char>(A.VChar)));
      else if (A.VType == vtInteger && A.VInteger >= 0 && A.VInteger <= 0xFFFF) Piece.push_back(static_cast<Char>(A.VInteger));
      else Invalid();
      return;
    }
    default: Invalid();
  }
}

String TFormatter::Run() {
  String out;
  const std::size_t n = FFmt.size();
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
    if (i >= n) Invalid();
    if (FFmt[i] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    // [index:]
    {
      std::size_t save = i;
      int index;
      if (i < n && FFmt[i] >= u'0' && FFmt[i] <= u'9' && ParseNumber(i, index) && i < n && FFmt[i] == u':') {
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
    if (type >= u'A' && type <= u'Z') type = static_cast<Char>(type + 32);
    if (type != u'd' && type != u'u' && type != u'x' && type != u'e' && type != u'f' && type != u'g' &&
        type != u'n' && type != u'm' && type != u'p' && type != u's' && type != u'c')
      Invalid();
    const TVarRec& arg = NextArg();
    piece.clear();
    Convert(piece, type, prec, arg);
    const std::size_t pad = static_cast<std::size_t>(width) > piece.size() ? width - piece.size() : 0;
    if (pad && !left) out.append(pad, u' ');
    out += piece;
    if (pad && left) out.append(pad, u' ');
  }
  return out;
}

}  // namespace

String Format(const String& Fmt, const TVarRec* Args, std::size_t Count, const TFormatSettings& Settings) {
  return TFormatter(Fmt, Args, Count, Settings).Run();
}

String Format(const String& Fmt, std::initializer_list<TVarRec> Args) {
  return Format(Fmt, Args.begin(), Args.size(), FormatSettings);
}

String Format(const String& Fmt, std::initializer_list<TVarRec> Args, const TFormatSettings& Settings) {
  return Format(Fmt, Args.begin(), Args.size(), Settings);
}

String Format(const String& Fmt, const std::vector<TVarRec>& Args) {
  return Format(Fmt, Args.data(), Args.size(), FormatSettings);
}

String Format(const String& Fmt, const std::vector<TVarRec>& Args, const TFormatSettings& Settings) {
  return Format(Fmt, Args.data(), Args.size(), Settings);
}
