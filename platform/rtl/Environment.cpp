/*
 * Reads and changes the process environment through getenv, setenv, unsetenv and the environ
 * array, converting between String and UTF-8. Names that are empty or contain '=' are refused
 * before the lock is taken, and every access holds the one function-static mutex.
 */
#include "Environment.h"

#include <cstdlib>
#include <mutex>

extern char** environ;

namespace {

std::mutex& EnvLock() {
  static std::mutex M;
  return M;
}

bool ValidName(const String& Name) { return !Name.empty() && Name.find(u'=') == String::npos; }

}  // namespace

String GetEnvironmentVariable(const String& Name) {
  if (!ValidName(Name)) return String();
  std::string N = StringToUtf8(Name);
  std::lock_guard<std::mutex> Lock(EnvLock());
  const char* V = std::getenv(N.c_str());
  return V ? Utf8ToString(V) : String();
}

bool SetEnvironmentVariable(const String& Name, const String& Value) {
  if (!ValidName(Name)) return false;
  std::string N = StringToUtf8(Name), V = StringToUtf8(Value);
  std::lock_guard<std::mutex> Lock(EnvLock());
  return ::setenv(N.c_str(), V.c_str(), 1) == 0;
}

bool DeleteEnvironmentVariable(const String& Name) {
  if (!ValidName(Name)) return false;
  std::string N = StringToUtf8(Name);
  std::lock_guard<std::mutex> Lock(EnvLock());
  return ::unsetenv(N.c_str()) == 0;
}

std::vector<String> GetEnvironmentStrings() {
  std::vector<String> Result;
  std::lock_guard<std::mutex> Lock(EnvLock());
  // Each entry is copied while the lock is held, since a setenv on another thread may reallocate
  // the array.
  for (char** E = environ; E && *E; ++E) Result.push_back(Utf8ToString(*E));
  return Result;
}
