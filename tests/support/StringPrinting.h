// String (std::u16string) in assertion messages as readable UTF-8 ("u\"Příliš\"") instead of the
// test framework's escapes, and U8() for streaming a String into a message (`<< U8(S)`).
// morvelt_tests includes this header in every test source ahead of everything else, so every
// translation unit of a test program prints String the same way.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testsupport {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD, so a broken String still prints.
inline std::string U8(const std::u16string& S) {
  std::string Out;
  Out.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    char32_t C = S[i];
    if (C >= 0xD800 && C <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 &&
        S[i + 1] <= 0xDFFF) {
      C = 0x10000 + ((C - 0xD800) << 10) + (S[i + 1] - 0xDC00);
      ++i;
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      C = 0xFFFD;
    }
    if (C < 0x80) {
      Out += static_cast<char>(C);
    } else if (C < 0x800) {
      Out += static_cast<char>(0xC0 | (C >> 6));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
      Out += static_cast<char>(0xE0 | (C >> 12));
      Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
      Out += static_cast<char>(0xF0 | (C >> 18));
      Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
      Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Out;
}

// u"text" with quotes, backslashes and control characters escaped, everything else as UTF-8.
inline void PrintString(const std::u16string& S, std::ostream* Os) {
  *Os << "u\"";
  for (char Ch : U8(S)) {
    const auto B = static_cast<unsigned char>(Ch);
    if (Ch == '"' || Ch == '\\') {
      *Os << '\\' << Ch;
    } else if (Ch == '\n') {
      *Os << "\\n";
    } else if (Ch == '\r') {
      *Os << "\\r";
    } else if (Ch == '\t') {
      *Os << "\\t";
    } else if (B < 0x20 || B == 0x7F) {
      static const char Hex[] = "0123456789ABCDEF";
      *Os << "\\x" << Hex[B >> 4] << Hex[B & 0xF];
    } else {
      *Os << Ch;
    }
  }
  *Os << '"';
}

}  // namespace testsupport

// The framework prints every value through UniversalPrinter<T>; its own overload for
// std::u16string escapes every character outside ASCII, which makes Czech texts unreadable.
// An overload of PrintTo cannot replace it (both would be found), a specialisation can.
namespace testing::internal {
template <>
class UniversalPrinter<std::u16string> {
public:
  static void Print(const std::u16string& Value, std::ostream* Os) {
    testsupport::PrintString(Value, Os);
  }
};
}  // namespace testing::internal
