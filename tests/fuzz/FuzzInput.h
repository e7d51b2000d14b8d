// Turns a fuzzer's bytes into statement text: every byte is one character (so all of ASCII
// syntax is reachable), and a 0xFF byte introduces a character above 0xFF made of the next two
// bytes, so UTF-16 text is covered too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "System.h"

inline String FuzzText(const uint8_t* Data, size_t Size) {
  String s;
  s.reserve(Size);
  for (size_t i = 0; i < Size; ++i) {
    if (Data[i] == 0xFF && i + 2 < Size) {
      s += static_cast<Char>((Data[i + 1] << 8) | Data[i + 2]);
      i += 2;
    } else {
      s += static_cast<Char>(Data[i]);
    }
  }
  return s;
}

// A failed invariant: stop the run so the fuzzer records the input.
#define FUZZ_CHECK(cond)           \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)
