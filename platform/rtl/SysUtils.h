// Text helpers of the runtime: 1-based positions on UTF-16 String, case mapping, comparison
// and collation, quoting, integer conversion and Format.
//
// Positions and counts are Integer and 1-based as the rest of the code expects; an index out of
// range never faults, it is clipped or ignored as described at each routine.
#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "Exceptions.h"
#include "FormatSettings.h"
#include "OSErrors.h"
#include "System.h"

// ---------------------------------------------------------------------------------------------
// Length and positions

inline Integer Length(const String& S) { return static_cast<Integer>(S.size()); }
inline void SetLength(String& S, Integer NewLength) { S.resize(NewLength > 0 ? NewLength : 0); }

// Position of the first Sub in S, 1-based; 0 when not found or Sub is empty.
Integer Pos(const String& Sub, const String& S);
Integer Pos(Char Sub, const String& S);
// As Pos, searching from Offset (1-based). 0 when Offset < 1 or beyond the end.
Integer PosEx(const String& Sub, const String& S, Integer Offset = 1);
inline Integer AnsiPos(const String& Sub, const String& S) { return Pos(Sub, S); }

// Count characters from Index (1-based). Index < 1 counts from 1; a Count past the end is
// clipped; a Count below 1 or an Index past the end gives an empty string.
String Copy(const String& S, Integer Index, Integer Count);
// Copy from Index to the end.
String Copy(const String& S, Integer Index);
// Removes Count characters from Index. Index outside 1..Length or Count < 1 does nothing.
void Delete(String& S, Integer Index, Integer Count);
// Inserts Sub before Index: Index < 1 inserts at the front, past the end appends.
void Insert(const String& Sub, String& S, Integer Index);

String LeftStr(const String& S, Integer Count);
String RightStr(const String& S, Integer Count);
String StringOfChar(Char Ch, Integer Count);

// Remove every character <= U+0020 (blanks and control characters) from the ends.
String Trim(const String& S);
String TrimLeft(const String& S);
String TrimRight(const String& S);

// True when S[Index] (1-based) is one of Delimiters; false when Index is out of range.
bool IsDelimiter(const String& Delimiters, const String& S, Integer Index);
// 1-based position of the last character of S that is one of Delimiters; 0 when none.
Integer LastDelimiter(const String& Delimiters, const String& S);

inline bool CharInSet(Char C, std::initializer_list<Char> Chars) {
  for (Char x : Chars)
    if (x == C) return true;
  return false;
}

enum TTextLineBreakStyle { tlbsLF, tlbsCRLF };
// Every line break (CR LF, LF CR, lone CR, lone LF) becomes one break of the given style.
String AdjustLineBreaks(const String& S, TTextLineBreakStyle Style = tlbsCRLF);

// ---------------------------------------------------------------------------------------------
// Case mapping

// ASCII letters only; every other character is kept.
String UpperCase(const String& S);
String LowerCase(const String& S);
Char UpCase(Char C);
// Every letter with a simple case mapping (Latin, Czech, Greek, Cyrillic, ...).
String AnsiUpperCase(const String& S);
String AnsiLowerCase(const String& S);
Char AnsiUpCase(Char C);
Char AnsiLowCase(Char C);
// Letters (Latin with accents, Greek, Cyrillic, ...) and letters or digits.
bool IsCharAlpha(Char C);
bool IsCharAlphaNumeric(Char C);

// ---------------------------------------------------------------------------------------------
// Comparison. Results are < 0, 0 or > 0.

// Ordinal: difference of the first differing characters, else of the lengths.
Integer CompareStr(const String& S1, const String& S2);
inline bool SameStr(const String& S1, const String& S2) { return S1 == S2; }
// Ordinal with ASCII letters folded to upper case.
Integer CompareText(const String& S1, const String& S2);
bool SameText(const String& S1, const String& S2);

// Linguistic order: letters before their accented forms, accents before case, lower case before
// upper case; only identical strings compare equal (AnsiCompareStr) or strings that differ in
// case only (AnsiCompareText).
Integer AnsiCompareStr(const String& S1, const String& S2);
Integer AnsiCompareText(const String& S1, const String& S2);
bool AnsiSameStr(const String& S1, const String& S2);
bool AnsiSameText(const String& S1, const String& S2);

// The collation behind AnsiCompareStr/AnsiCompareText. By default the user's LC_COLLATE is used
// when it names a real language locale; otherwise (C, POSIX, C.UTF-8 or a locale that cannot be
// loaded) a built-in order that sorts Czech sensibly: c < č < d, h < ch < i, r < ř < s, s < š < t, z < ž,
// other accents second. SetCollationLocale(nullptr) selects the built-in order (tests pin it);
// SetCollationLocale("") goes back to the user's locale; a name selects that locale. Returns
// false when the locale cannot be loaded (the built-in order is then used). Not thread-safe:
// call at start-up.
bool SetCollationLocale(const char* LocaleName);
// True when the built-in order is in effect.
bool UsingBuiltInCollation();

// StrUtils-style tests.
bool StartsStr(const String& SubText, const String& Text);
bool EndsStr(const String& SubText, const String& Text);
bool ContainsStr(const String& Text, const String& SubText);
bool StartsText(const String& SubText, const String& Text);    // ASCII case-insensitive
bool EndsText(const String& SubText, const String& Text);      // ASCII case-insensitive
bool ContainsText(const String& Text, const String& SubText);  // case-insensitive (AnsiUpperCase)

// ---------------------------------------------------------------------------------------------
// Replacing and quoting

enum TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = Set<TReplaceFlag, 8>;
// Replaces the first (or every, rfReplaceAll) OldPattern. rfIgnoreCase matches letters without
// regard to case (AnsiUpperCase). An empty OldPattern changes nothing.
String StringReplace(const String& S, const String& OldPattern, const String& NewPattern,
                     TReplaceFlags Flags);

// 'text' with inner single quotes doubled.
String QuotedStr(const String& S);
// Quote + text + Quote, inner Quote characters doubled.
String AnsiQuotedStr(const String& S, Char Quote);
// Reads a quoted string at Src: when Src starts with Quote, returns the text up to the closing
// Quote with doubled quotes made single and advances Src past it (to the end when unclosed);
// otherwise returns an empty string and leaves Src alone.
String AnsiExtractQuotedStr(const Char*& Src, Char Quote);
// Same, on a String and a 1-based position that is advanced.
String AnsiExtractQuotedStr(const String& S, Integer& Index, Char Quote);
// The text inside S when S as a whole is one string quoted with Quote; otherwise S unchanged.
String AnsiDequotedStr(const String& S, Char Quote);

// ---------------------------------------------------------------------------------------------
// Integers and booleans

String IntToStrSigned(Int64 Value);
String IntToStrUnsigned(UInt64 Value);
// One overload per integer type, so that small types, enumerations and values that convert to
// an integer all find theirs.
inline String IntToStr(int Value) { return IntToStrSigned(Value); }
inline String IntToStr(unsigned Value) { return IntToStrUnsigned(Value); }
inline String IntToStr(long Value) { return IntToStrSigned(Value); }
inline String IntToStr(unsigned long Value) { return IntToStrUnsigned(Value); }
inline String IntToStr(long long Value) { return IntToStrSigned(Value); }
inline String IntToStr(unsigned long long Value) { return IntToStrUnsigned(Value); }
// Upper-case hexadecimal of the two's complement of Value in its own width, at least Digits
// digits (zeros in front), never cut.
String UIntToHex(UInt64 Value, Integer Digits);
template <std::integral T>
String IntToHex(T Value, Integer Digits = static_cast<Integer>(sizeof(T) * 2)) {
  return UIntToHex(static_cast<UInt64>(static_cast<std::make_unsigned_t<T>>(Value)), Digits);
}

// Decimal with an optional sign after leading blanks, or hexadecimal after "$", "0x", "0X",
// "x" or "X" (with an optional sign before it). Hexadecimal accepts the unsigned range of the
// type and wraps into it ("$FFFFFFFF" = -1). Anything else, or a decimal value out of range,
// raises EConvertError "'text' is not a valid integer value".
Integer StrToInt(const String& S);
Int64 StrToInt64(const String& S);
UInt64 StrToUInt64(const String& S);
Integer StrToIntDef(const String& S, Integer Default);
Int64 StrToInt64Def(const String& S, Int64 Default);
bool TryStrToInt(const String& S, Integer& Value);
bool TryStrToInt64(const String& S, Int64& Value);
bool TryStrToUInt64(const String& S, UInt64& Value);

// "True"/"False" (UseBoolStrs) or "-1"/"0".
String BoolToStr(bool B, bool UseBoolStrs = false);
// "True"/"False" in any case, or a number (non-zero is true); else EConvertError.
bool StrToBool(const String& S);
bool StrToBoolDef(const String& S, bool Default);
bool TryStrToBool(const String& S, bool& Value);

// ---------------------------------------------------------------------------------------------
// UTF-8 names used by the code

inline UTF8String UTF8Encode(const String& S) { return StringToUtf8(S); }
inline String UTF8Decode(const UTF8String& S) { return Utf8ToString(S); }
inline String UTF8ToString(const UTF8String& S) { return Utf8ToString(S); }
inline String UTF8ToString(const char* S) {
  return Utf8ToString(S ? std::string_view(S) : std::string_view());
}

// ---------------------------------------------------------------------------------------------
// Format

// Kinds of argument (TVarRec::VType).
inline constexpr Byte vtInteger = 0;
inline constexpr Byte vtBoolean = 1;
inline constexpr Byte vtChar = 2;  // a narrow (ASCII) character
inline constexpr Byte vtExtended = 3;
inline constexpr Byte vtPointer = 5;
inline constexpr Byte vtPChar = 6;  // const char*, UTF-8
inline constexpr Byte vtWideChar = 9;
inline constexpr Byte vtPWideChar = 10;   // const Char*, zero-terminated
inline constexpr Byte vtAnsiString = 11;  // std::string, UTF-8
inline constexpr Byte vtInt64 = 16;
inline constexpr Byte vtUnicodeString = 17;
inline constexpr Byte vtUInt64 = 18;

// One argument of Format. Built implicitly from the value, so calls read
// Format(u"%s: %d", {Name, Count}). Strings passed as lvalues are referenced (they outlive the
// call); temporaries are moved in, so a TVarRec kept in a vector stays valid.
struct TVarRec {
  Byte VType = vtInteger;
  union {
    Integer VInteger;
    bool VBoolean;
    char VChar;
    Extended VExtended;
    const void* VPointer;
    const char* VPChar;
    Char VWideChar;
    const Char* VPWideChar;
    const std::string* VAnsiString;
    Int64 VInt64;
    UInt64 VUInt64;
    struct {
      const Char* Data;
      std::size_t Len;
    } VUnicode;
  };

  TVarRec() : VInteger(0) {}
  TVarRec(bool V) : VType(vtBoolean), VBoolean(V) {}
  TVarRec(char V) : VType(vtChar), VChar(V) {}
  TVarRec(Char V) : VType(vtWideChar), VWideChar(V) {}
  template <typename T>
  requires((std::is_integral_v<T> || std::is_enum_v<T>)&&!std::is_same_v<T, bool> &&
           !std::is_same_v<T, char> && !std::is_same_v<T, Char>) TVarRec(T V) {
    if constexpr (std::is_enum_v<T>) {
      VType = vtInteger;
      VInteger = static_cast<Integer>(V);
    } else if constexpr (std::is_signed_v<T> && sizeof(T) <= 4) {
      VType = vtInteger;
      VInteger = static_cast<Integer>(V);
    } else if constexpr (std::is_unsigned_v<T> && sizeof(T) < 4) {
      VType = vtInteger;
      VInteger = static_cast<Integer>(V);
    } else if constexpr (std::is_signed_v<T> || sizeof(T) < 8) {
      VType = vtInt64;
      VInt64 = static_cast<Int64>(V);
    } else {
      VType = vtUInt64;
      VUInt64 = static_cast<UInt64>(V);
    }
  }
  template <std::floating_point T>
  TVarRec(T V) : VType(vtExtended), VExtended(static_cast<Extended>(V)) {}
  TVarRec(const String& V) : VType(vtUnicodeString), VUnicode{V.data(), V.size()} {}
  TVarRec(String&& V)
      : VType(vtUnicodeString), VUnicode{nullptr, 0}, FOwned(std::move(V)), FOwns(true) {}
  TVarRec(StringView V) : VType(vtUnicodeString), VUnicode{V.data(), V.size()} {}
  TVarRec(const Char* V) : VType(vtPWideChar), VPWideChar(V) {}
  TVarRec(Char* V) : VType(vtPWideChar), VPWideChar(V) {}
  TVarRec(const char* V) : VType(vtPChar), VPChar(V) {}
  TVarRec(char* V) : VType(vtPChar), VPChar(V) {}
  TVarRec(const std::string& V) : VType(vtAnsiString), VAnsiString(&V) {}
  TVarRec(std::string&& V)
      : VType(vtUnicodeString), VUnicode{nullptr, 0}, FOwned(Utf8ToString(V)), FOwns(true) {}
  TVarRec(std::nullptr_t) : VType(vtPointer), VPointer(nullptr) {}
  template <typename T>
  requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, Char>)
      TVarRec(T* V)
      : VType(vtPointer), VPointer(static_cast<const void*>(V)) {}

  // The text of a vtUnicodeString argument.
  StringView UnicodeView() const {
    return FOwns ? StringView(FOwned) : StringView(VUnicode.Data, VUnicode.Len);
  }

private:
  String FOwned;
  bool FOwns = false;
};

// Specifiers: %[index:][-][width][.precision]type, width and precision may be "*" (taken from
// the next argument). Types: d (integer; precision = minimum digits), u (unsigned), x (upper-case
// hexadecimal), e (scientific, precision = significant digits, default 15), f (fixed, precision =
// decimals, default 2), g (shortest of fixed/scientific, default 15 significant digits), n (as f
// with thousand separators), m (money, the settings' currency format), p (pointer), s (string;
// precision = maximum length), c (one character), "%%" (a percent sign). An argument of the wrong
// kind raises EConvertError "Format '...' invalid or incompatible with argument", a missing one
// "No argument for format '...'". Decimal and thousand separators come from the settings.
String Format(const String& Fmt, std::initializer_list<TVarRec> Args);
String Format(const String& Fmt, std::initializer_list<TVarRec> Args,
              const TFormatSettings& Settings);
String Format(const String& Fmt, const std::vector<TVarRec>& Args);
String Format(const String& Fmt, const std::vector<TVarRec>& Args, const TFormatSettings& Settings);
String Format(const String& Fmt, const TVarRec* Args, std::size_t Count,
              const TFormatSettings& Settings);
inline void FmtStr(String& Result, const String& Fmt, std::initializer_list<TVarRec> Args) {
  Result = Format(Fmt, Args);
}
