// regtool: reads and writes values of the registry store, for set-up scripts and tests.
//
//   regtool get    <root> <key> <name>                 prints the value
//   regtool set    <root> <key> <name> <value> [--dword | --expand | --binary]
//   regtool delete <root> <key> [<name>]               a value, or the key with all below it
//   regtool list   <root> [<key>]                      subkeys ("name\") and values
//
// <root> is HKCU, HKLM, HKCR, HKU or HKCC (or the long HKEY_... name); <key> is a path such as
// "Software\Morvelt\Drives"; the name "" is the key's default value. Strings are printed as
// they are, DWORDs as unsigned decimal, binary values as hexadecimal bytes. --dword takes a
// decimal or 0x-hexadecimal number (negative numbers wrap); --binary takes hexadecimal bytes,
// optionally separated by "," or " ". The store folder is the one every program of the system
// uses ($MORVELT_REGISTRY_DIR, else $XDG_CONFIG_HOME/morvelt, else ~/.config/morvelt).
//
// Exit status: 0 done, 1 key or value not found, 2 wrong use or failure.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Registry.h"
#include "Units.h"

namespace {

int Usage(const char* Problem) {
  if (Problem) std::fprintf(stderr, "regtool: %s\n", Problem);
  std::fputs(
      "usage: regtool get <root> <key> <name>\n"
      "       regtool set <root> <key> <name> <value> [--dword | --expand | --binary]\n"
      "       regtool delete <root> <key> [<name>]\n"
      "       regtool list <root> [<key>]\n"
      "roots: HKCU HKLM HKCR HKU HKCC\n",
      stderr);
  return 2;
}

bool ParseRoot(const std::string& Text, HKEY& Root) {
  std::string T;
  for (char c : Text) T.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  struct {
    const char* Short;
    const char* Long;
    HKEY Key;
  } Roots[] = {{"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
               {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
               {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
               {"HKU", "HKEY_USERS", HKEY_USERS},
               {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}};
  for (auto& R : Roots) {
    if (T == R.Short || T == R.Long) {
      Root = R.Key;
      return true;
    }
  }
  return false;
}

String Key(const std::string& Arg) {
  String K = Utf8ToString(Arg);
  if (K.empty() || K[0] != u'\\') K.insert(K.begin(), u'\\');
  return K;
}

// Decimal, or hexadecimal after "0x"; a leading zero does not make it octal ("010" is ten).
bool ParseDWord(const std::string& Text, Cardinal& Value) {
  std::size_t I = 0;
  bool Negative = false;
  if (I < Text.size() && (Text[I] == '+' || Text[I] == '-')) Negative = Text[I++] == '-';
  int Base = 10;
  if (I + 1 < Text.size() && Text[I] == '0' && (Text[I + 1] == 'x' || Text[I + 1] == 'X')) {
    Base = 16;
    I += 2;
  }
  // Digits only from here: strtoll would take blanks, a sign or a second "0x" as well.
  if (I >= Text.size()) return false;
  for (std::size_t J = I; J < Text.size(); ++J) {
    unsigned char c = static_cast<unsigned char>(Text[J]);
    if (Base == 16 ? !std::isxdigit(c) : !std::isdigit(c)) return false;
  }
  errno = 0;
  char* End = nullptr;
  long long V = std::strtoll(Text.c_str() + I, &End, Base);
  if (errno != 0 || *End != '\0') return false;
  if (Negative) V = -V;
  if (V < -2147483648LL || V > 4294967295LL) return false;
  Value = static_cast<Cardinal>(V);
  return true;
}

bool ParseHexBytes(const std::string& Text, RawByteString& Bytes) {
  std::string Digits;
  for (char c : Text) {
    if (c == ',' || c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    Digits.push_back(c);
  }
  if (Digits.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < Digits.size(); i += 2)
    Bytes.push_back(static_cast<char>(std::stoi(Digits.substr(i, 2), nullptr, 16)));
  return true;
}

std::string HexBytes(const RawByteString& Bytes) {
  std::string R;
  char Buf[4];
  for (std::size_t i = 0; i < Bytes.size(); ++i) {
    std::snprintf(Buf, sizeof(Buf), i ? ",%02x" : "%02x", static_cast<unsigned char>(Bytes[i]));
    R += Buf;
  }
  return R;
}

// The value as "get" prints it.
std::string ValueText(TRegistry& Reg, const String& Name) {
  switch (Reg.GetDataType(Name)) {
    case rdInteger: return std::to_string(static_cast<Cardinal>(Reg.ReadInteger(Name)));
    case rdBinary: return HexBytes(Reg.ReadBinary(Name));
    default: return StringToUtf8(Reg.ReadString(Name));
  }
}

const char* TypeName(TRegDataType T) {
  switch (T) {
    case rdString: return "sz";
    case rdExpandString: return "expand";
    case rdInteger: return "dword";
    case rdBinary: return "hex";
    default: return "unknown";
  }
}

int Run(const std::vector<std::string>& A) {
  if (A.size() < 2) return Usage(nullptr);
  const std::string& Cmd = A[0];
  HKEY Root;
  if (!ParseRoot(A[1], Root)) return Usage(("unknown root " + A[1]).c_str());
  TRegistry Reg;
  Reg.SetRootKey(Root);

  if (Cmd == "get") {
    if (A.size() != 4) return Usage("get needs <root> <key> <name>");
    String Name = Utf8ToString(A[3]);
    if (!Reg.OpenKeyReadOnly(Key(A[2])) || !Reg.ValueExists(Name)) {
      std::fprintf(stderr, "regtool: %s\\%s not found\n", A[2].c_str(), A[3].c_str());
      return 1;
    }
    std::printf("%s\n", ValueText(Reg, Name).c_str());
    return 0;
  }

  if (Cmd == "set") {
    if (A.size() != 5 && A.size() != 6) return Usage("set needs <root> <key> <name> <value>");
    std::string Kind = A.size() == 6 ? A[5] : "";
    if (!Kind.empty() && Kind != "--dword" && Kind != "--expand" && Kind != "--binary")
      return Usage(("unknown option " + Kind).c_str());
    if (!Reg.OpenKey(Key(A[2]), true)) {
      std::fprintf(stderr, "regtool: cannot create %s in %s\n", A[2].c_str(),
                   RegistryStoreFile(Root).c_str());
      return 2;
    }
    String Name = Utf8ToString(A[3]);
    if (Kind == "--dword") {
      Cardinal V;
      if (!ParseDWord(A[4], V)) return Usage(("not a DWORD: " + A[4]).c_str());
      Reg.WriteInteger(Name, static_cast<Integer>(V));
    } else if (Kind == "--binary") {
      RawByteString Bytes;
      if (!ParseHexBytes(A[4], Bytes)) return Usage(("not hexadecimal bytes: " + A[4]).c_str());
      Reg.WriteBinaryData(Name, Bytes.data(), static_cast<Integer>(Bytes.size()));
    } else if (Kind == "--expand") {
      Reg.WriteExpandString(Name, Utf8ToString(A[4]));
    } else {
      Reg.WriteString(Name, Utf8ToString(A[4]));
    }
    return 0;
  }

  if (Cmd == "delete") {
    if (A.size() != 3 && A.size() != 4) return Usage("delete needs <root> <key> [<name>]");
    if (A.size() == 3) return Reg.DeleteKey(Key(A[2])) ? 0 : 1;
    if (!Reg.OpenKey(Key(A[2]), false)) return 1;
    return Reg.DeleteValue(Utf8ToString(A[3])) ? 0 : 1;
  }

  if (Cmd == "list") {
    if (A.size() != 2 && A.size() != 3) return Usage("list needs <root> [<key>]");
    if (!Reg.OpenKeyReadOnly(A.size() == 3 ? Key(A[2]) : String(u"\\"))) return 1;
    for (const String& K : Reg.KeyNames()) std::printf("%s\\\n", StringToUtf8(K).c_str());
    for (const String& N : Reg.ValueNames())
      std::printf("%s=%s:%s\n", StringToUtf8(N).c_str(), TypeName(Reg.GetDataType(N)),
                  ValueText(Reg, N).c_str());
    return 0;
  }

  return Usage(("unknown command " + Cmd).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  TUnitsScope Units;
  std::vector<std::string> Args(argv + 1, argv + argc);
  try {
    return Run(Args);
  } catch (const Exception& E) {
    std::fprintf(stderr, "regtool: %s\n", E.what());
    return 2;
  }
}
