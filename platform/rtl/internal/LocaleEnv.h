// Which locale the environment selects, read the way setlocale(Category, "") reads it, for the
// parts of the runtime that load the user's locale privately instead of changing the process's.
#pragma once

#include <cstdlib>
#include <string>

namespace morvelt_detail {

// LC_ALL, then the category's own variable (e.g. "LC_COLLATE"), then LANG; empty when none is set.
inline std::string EnvLocaleName(const char* CategoryVar) {
  for (const char* v : {"LC_ALL", CategoryVar, "LANG"}) {
    const char* s = std::getenv(v);
    if (s && *s) return s;
  }
  return std::string();
}

// True for the plain C locale under any of its names (or none at all): no language to follow.
inline bool IsPlainCLocale(const std::string& Name) {
  return Name.empty() || Name == "C" || Name == "POSIX" || Name.rfind("C.", 0) == 0;
}

}  // namespace morvelt_detail
