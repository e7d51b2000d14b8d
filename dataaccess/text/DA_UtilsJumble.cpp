// Password jumbling (an obfuscation of a stored format) and its key store.
#include "DA_UtilsJumble.h"

#include "CodePages.h"
#include "DA_Utils.h"
#include "ExceptionBoundary.h"
#include "Exceptions.h"
#include "SysUtils.h"
#include "Threads.h"

// Both key functions read this root on each call, so moving it takes effect at the next lookup.
HKEY JumbleRegKey = HKEY_CURRENT_USER;

namespace {

// Each random character is drawn from 1 to 254, so a generated key never holds a zero character.
constexpr Integer JumbleKeyLength = 16;

// Keys and texts both go through this one conversion, so jumbling and unjumbling always see the
// same bytes for the same text.
RawByteString AnsiBytes(const String& S) { return StringToCodePage(S, SystemAnsiCodePage()); }

// Puts the shared registry object's root and access back however the key lookup ends.
class TRegistryStateGuard {
public:
  // The root and access are captured here, before GetJumbleKey changes them.
  explicit TRegistryStateGuard(TRegistry* Reg)
      : FReg(Reg), FRoot(Reg->RootKey()), FAccess(Reg->Access()) {}
  // The destructor may run while an exception from the lookup unwinds, so a failed restore is
  // reported and swallowed rather than thrown.
  ~TRegistryStateGuard() {
    try {
      FReg->SetRootKey(FRoot);
      FReg->SetAccess(FAccess);
    } catch (...) {
      ReportSwallowedException(u"TRegistryStateGuard destructor");
    }
  }
  TRegistryStateGuard(const TRegistryStateGuard&) = delete;
  TRegistryStateGuard& operator=(const TRegistryStateGuard&) = delete;

private:
  TRegistry* FReg;
  HKEY FRoot;
  Cardinal FAccess;
};

// Byte i is XOR-ed with key byte i mod key size; with a 2-byte key, byte 3 uses key byte 1.
// Applying it twice with one key gives the input back, so it serves both directions. Callers
// return early on an empty key, which keeps the modulo from dividing by zero.
RawByteString XorCyclic(RawByteString Data, const RawByteString& Key) {
  for (std::size_t i = 0; i < Data.size(); ++i)
    Data[i] = static_cast<char>(Data[i] ^ Key[i % Key.size()]);
  return Data;
}

bool HasMarker(const String& S) {
  return S.compare(0, StringView(JumblePrefix_v01).size(), JumblePrefix_v01) == 0;
}

}  // namespace

RawByteString GetJumbleKey(TRegistry* Reg, Integer Level) {
  if (!Reg) Reg = GetGlobalRegistry();
  TRegistryStateGuard Guard(Reg);
  Reg->SetRootKey(JumbleRegKey);
  Reg->SetAccess(KEY_READ);
  // -1 marks that no level has been read.
  Integer Found = -1;
  String KeyText;
  // KeyExists is tested first because OpenKey with false must not create the key on this read-only
  // path.
  if (Reg->KeyExists(JumbleRegPath) && Reg->OpenKey(JumbleRegPath, false)) {
    if (Reg->ValueExists(JumbleKeyLevel)) {
      Found = StrToInt(Reg->ReadString(JumbleKeyLevel));
      KeyText = Reg->ReadString(JumbleKeyName);
    }
    Reg->CloseKey();
  }
  if (Found < 0) {
    // Only reached when no level was read. If the key cannot be opened for writing, Found stays -1
    // and the result is empty.
    Reg->SetAccess(KEY_ALL_ACCESS);
    if (Reg->OpenKey(JumbleRegPath, true)) {
      Reg->WriteString(JumbleKeyLevel, IntToStr(Level));
      Randomize();
      KeyText.clear();
      for (Integer i = 0; i < JumbleKeyLength; ++i)
        KeyText.push_back(static_cast<Char>(1 + Random(254)));
      Reg->WriteString(JumbleKeyName, KeyText);
      Reg->CloseKey();
      Found = Level;
    }
  }
  if (Found < 0 || Found == 0) return RawByteString();
  // Level 1 is the marker itself, on every machine and every call: a key a stored setting
  // could replace would leave texts jumbled elsewhere, or before the setting, unreadable.
  if (Found == 1) return AnsiBytes(JumblePrefix_v01);
  return AnsiBytes(KeyText);
}

RawByteString GetConnectionPoolJumbleKey() {
  String Key;
  try {
    TRegistry Reg(KEY_READ);
    Reg.SetRootKey(JumbleRegKey);
    if (Reg.OpenKeyReadOnly(JumbleRegPath) && Reg.ValueExists(JumblePoolKeyName))
      Key = Reg.ReadString(JumblePoolKeyName);
  } catch (const Exception&) {
    Key.clear();  // an unreadable setting means the default
  }
  return AnsiBytes(Key.empty() ? String(JumbleDefaultPoolKey) : Key);
}

String JumbleString(const String& S, const RawByteString& Key, Integer Algorithm) {
  // An already jumbled text is returned as it is, so jumbling twice does not nest the marker.
  if (S.empty() || Key.empty() || Algorithm != 1 || HasMarker(S)) return S;
  return JumblePrefix_v01 + RawStringToHexText(XorCyclic(AnsiBytes(S), Key));
}

String UnJumbleString(const String& S, const RawByteString& Key) {
  if (Key.empty() || !HasMarker(S)) return S;
  const String Hex = S.substr(StringView(JumblePrefix_v01).size());
  if (Hex.empty()) return S;
  return CodePageToString(XorCyclic(HexTextToRawString(Hex), Key), SystemAnsiCodePage());
}
