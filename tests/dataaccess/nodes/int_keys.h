// The node list tests' keys: an Integer's four bytes, and the keys of the listed rows from the
// first to the last, separated by spaces.
#pragma once

#include <cstring>
#include <string>

#include "DA_NodeList.h"

namespace nodekeys {

constexpr Word KeyLen = 4;

inline const Byte* Key(const Integer& K) { return reinterpret_cast<const Byte*>(&K); }

inline std::string Listed(TDA_NodeList& L) {
  std::string S;
  for (TDA_Node* X = L.BofNode()->Next(); X != L.EofNode(); X = X->Next()) {
    Integer K;
    std::memcpy(&K, X->KeyData(), sizeof K);
    S += (S.empty() ? "" : " ") + std::to_string(K);
  }
  return S;
}

}  // namespace nodekeys
