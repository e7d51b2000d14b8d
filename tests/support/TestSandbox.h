// Private folders and environment values for hermetic tests: a test gets a folder of its own
// (and through MORVELT_REGISTRY_DIR a registry store of its own) and leaves the process as it
// found it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace testsupport {

// A new folder under Root (/tmp by default), removed with everything in it.
class TempDir {
public:
  explicit TempDir(const std::string& Prefix = "morvelt", const std::string& Root = "/tmp") {
    std::string Templ = Root + "/" + Prefix + "-XXXXXX";
    if (!::mkdtemp(Templ.data())) throw std::runtime_error("cannot create a temporary folder");
    FPath = Templ;
  }
  ~TempDir() {
    std::error_code Ec;
    std::filesystem::remove_all(FPath, Ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return FPath; }
  // Path() + "/" + Rel
  std::string Sub(const std::string& Rel) const { return FPath + "/" + Rel; }

private:
  std::string FPath;
};

// Sets an environment variable (or removes it, given nullopt) and puts the old state back.
class ScopedEnv {
public:
  ScopedEnv(const char* Name, const std::optional<std::string>& Value) : FName(Name) {
    if (const char* Old = ::getenv(Name)) FOld = Old;
    if (Value)
      ::setenv(Name, Value->c_str(), 1);
    else
      ::unsetenv(Name);
  }
  ~ScopedEnv() {
    if (FOld)
      ::setenv(FName.c_str(), FOld->c_str(), 1);
    else
      ::unsetenv(FName.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string FName;
  std::optional<std::string> FOld;
};

}  // namespace testsupport
