// Login memory (the last database, user and role of a connection, kept in the registry store)
// and the saved password (kept in the component's stream in the jumbled form: an obfuscation,
// not encryption).
#include "CodePages.h"
#include "DA_Connection.h"
#include "DA_Handlers.h"
#include "DA_Utils.h"
#include "Files.h"
#include "Registry.h"
#include "SysUtils.h"

namespace {

RawByteString AnsiBytes(const String& S) { return StringToCodePage(S, SystemAnsiCodePage()); }

// The fixed key of psNotSecure: the marker text, the same on every machine, so that a saved
// password jumbled on one reads back on another.
RawByteString MarkerKey() { return AnsiBytes(JumblePrefix_v01); }

// The level-2 key read with the jumble store's root switched, under AttachCS.
RawByteString RegistryKey(HKEY Root) {
  TDA_CriticalSection* CS = AttachCS;
  if (CS) CS->Enter();
  const HKEY OldRoot = JumbleRegKey;
  auto Restore = OnScopeExit([CS, OldRoot] {
    JumbleRegKey = OldRoot;
    if (CS) CS->Leave();
  });
  JumbleRegKey = Root;
  return GetJumbleKey(nullptr, 2);
}

String FileNameOnly(const String& Path) {
  String Name = Path;
  const std::size_t Slash = Name.find_last_of(u"\\/");
  if (Slash != String::npos) Name = Name.substr(Slash + 1);
  const std::size_t Dot = Name.find_last_of(u'.');
  if (Dot != String::npos && Dot > 0) Name = Name.substr(0, Dot);
  return Name;
}

}  // namespace

RawByteString TDA_Connection::PasswordKey() {
  switch (FPasswordStorage) {
    case psKeyFromUserReg: return RegistryKey(HKEY_CURRENT_USER);
    case psKeyFromMachineReg: return RegistryKey(HKEY_LOCAL_MACHINE);
    case psNotSecure: return MarkerKey();
    case psKeyFromEnviron: {
      const String Env = GetEnvVariable(SDA_PassKeyVariable);
      return Env.empty() ? MarkerKey() : StringToUtf8(Env);
    }
    case psNone:
    case psParams: break;
  }
  return RawByteString();
}

void TDA_Connection::GetSavedPassword(String& Value) {
  switch (FPasswordStorage) {
    case psNone: Value.clear(); break;
    case psParams: Value = GetPrm(2); break;
    default: {
      // A key store that could not be opened or created (or one at level 0) gives no key, and
      // jumbling without a key gives the text as it is: the password is then not kept at all
      // rather than kept in the clear.
      const RawByteString Key = PasswordKey();
      Value = Key.empty() ? String() : JumbleString(Password(), Key, 1);
      break;
    }
  }
}

void TDA_Connection::SetSavedPassword(const String& Value) {
  switch (FPasswordStorage) {
    case psNone: SetPassword(UnJumbleString(Value, RawByteString())); break;
    case psParams: SetPrm(2, Value); break;
    default: SetPassword(UnJumbleString(Value, PasswordKey())); break;
  }
}

bool TDA_Connection::IsSavedPasswordStored() {
  return FPasswordStorage != psNone && FPasswordStorage != psParams && !Password().empty();
}

String TDA_Connection::LoginMemoryKey(bool ForReading) {
  if (FLoginRegKey.empty()) return String();
  if (FLoginRegKey != SDA_LoginRegDefault) return FLoginRegKey;
  if (!DA_ApplicationHandler) return ForReading ? String() : FLoginRegKey;
  String Key = SDA_LoginRegAppsKey + FileNameOnly(DA_ApplicationHandler->GetEXEName()) + u"\\";
  if (Owner() && !Owner()->Name().empty()) Key += Owner()->Name() + u".";
  return Key + Name() + SDA_LoginRegSettings;
}

void TDA_Connection::ReadLoginMemory() {
  if (FLoginRegKey.empty() || !DA_ApplicationHandler) return;
  const String Exe = LowerCase(FileNameOnly(DA_ApplicationHandler->GetEXEName()));
  if (Exe == u"delphi32" || Exe == u"lazarus" || Exe == u"bds" || Exe == u"bcb") return;
  const String Key = LoginMemoryKey(true);
  if (Key.empty()) return;
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CURRENT_USER);
  if (!Reg.OpenKey(Key, true)) return;
  auto Close = OnScopeExit([&Reg] { Reg.CloseKey(); });
  auto Read = [&Reg](const Char* N) { return Reg.ValueExists(N) ? Reg.ReadString(N) : String(); };
  const String LastUser = Read(u"LastUser");
  const String LastRole = Read(u"LastRole");
  const String Db = Read(u"Database");
  if (!Db.empty())
    SetDatabase(Db);
  else
    Reg.WriteString(u"Database", Database());
  if (!LastUser.empty()) SetPrm(1, LastUser);
  if (!LastRole.empty()) SetPrm(4, LastRole);
  FLoginWasUsed = true;
}

void TDA_Connection::WriteLoginMemory() {
  if (!FLoginWasUsed) return;
  FLoginWasUsed = false;
  const String Key = LoginMemoryKey(false);
  if (Key.empty()) return;
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CURRENT_USER);
  if (!Reg.OpenKey(Key, true)) return;
  auto Close = OnScopeExit([&Reg] { Reg.CloseKey(); });
  Reg.WriteString(u"Database", Database());
  Reg.WriteString(u"LastUser", GetPrm(1));
  Reg.WriteString(u"LastRole", GetPrm(4));
}
