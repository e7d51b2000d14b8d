// Basic types of the runtime: the text type, the fixed-size integer names the rest of the code
// is written with, UTF-8/UTF-16 conversion and small sets.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Text in memory is UTF-16, so that positions and lengths carry over as 1-based character
// positions. Byte strings with a code page are RawByteString.
using Char = char16_t;
using String = std::u16string;
using StringView = std::u16string_view;
using RawByteString = std::string;
using AnsiString = std::string;
using UTF8String = std::string;

using Byte = std::uint8_t;
using ShortInt = std::int8_t;
using Word = std::uint16_t;
using SmallInt = std::int16_t;
using Integer = std::int32_t;
using Cardinal = std::uint32_t;
using LongInt = std::int32_t;
using LongWord = std::uint32_t;
using Int64 = std::int64_t;
using UInt64 = std::uint64_t;
using NativeInt = std::intptr_t;
using NativeUInt = std::uintptr_t;
using Boolean = bool;
using Single = float;
using Double = double;
using Extended = long double;  // 80-bit on x86-64
using Int128 = __int128;
using Pointer = void*;
using TDateTime = double;  // days since 1899-12-30, fraction = time of day
using TDate = TDateTime;
using TTime = TDateTime;

// UTF-8 <-> UTF-16. Invalid input becomes U+FFFD; nothing throws.
String Utf8ToString(std::string_view s);
std::string StringToUtf8(StringView s);
// Short spelling for literals and messages built from narrow text.
inline String S(std::string_view utf8) { return Utf8ToString(utf8); }

// A set of enumeration values, as the design uses them (ControlStyle, ComponentState, ...).
// Enumerations must have values below N.
template <typename E, std::size_t N = 256>
class Set {
public:
  constexpr Set() = default;
  Set(std::initializer_list<E> items) {
    for (E e : items) bits_.set(idx(e));
  }

  bool Contains(E e) const { return bits_.test(idx(e)); }
  bool Empty() const { return bits_.none(); }
  Set& Include(E e) {
    bits_.set(idx(e));
    return *this;
  }
  Set& Exclude(E e) {
    bits_.reset(idx(e));
    return *this;
  }

  Set operator+(const Set& o) const {
    Set r;
    r.bits_ = bits_ | o.bits_;
    return r;
  }
  Set operator-(const Set& o) const {
    Set r;
    r.bits_ = bits_ & ~o.bits_;
    return r;
  }
  Set operator*(const Set& o) const {
    Set r;
    r.bits_ = bits_ & o.bits_;
    return r;
  }
  Set& operator+=(const Set& o) {
    bits_ |= o.bits_;
    return *this;
  }
  Set& operator-=(const Set& o) {
    bits_ &= ~o.bits_;
    return *this;
  }
  Set& operator+=(E e) { return Include(e); }
  Set& operator-=(E e) { return Exclude(e); }
  bool operator==(const Set& o) const { return bits_ == o.bits_; }
  // a <= b: every element of a is in b
  bool operator<=(const Set& o) const { return (bits_ & ~o.bits_).none(); }

private:
  static std::size_t idx(E e) { return static_cast<std::size_t>(e); }
  std::bitset<N> bits_;
};
