#include "ShellConfig.h"

#include "Environment.h"
#include "Exceptions.h"
#include "Registry.h"

String ShellSetting(const String& Name, const char* EnvironmentVariable) {
  if (String v = GetEnvironmentVariable(Utf8ToString(EnvironmentVariable)); !v.empty()) return v;
  try {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (!Reg.OpenKeyReadOnly(ShellSettingsKey)) return String();
    String Value;
    if (Reg.ValueExists(Name)) Value = Reg.ReadString(Name);
    Reg.CloseKey();
    return Value;
  } catch (const Exception&) {
    // An unreadable store or a value of another type counts as not set.
    return String();
  }
}
