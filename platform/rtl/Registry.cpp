// TRegistry over the file store.
#include "Registry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "Classes.h"
#include "Environment.h"
#include "RegistryConsts.h"
#include "RegistryStore.h"
#include "SysUtils.h"

// A value as the store keeps it; the name is the store's.
struct TRegistry::TValueData : TRegStoreValue {};

namespace {

// Fmt is a narrow template with one "%s"; S converts it before Format fills in Name. Being
// noreturn lets non-void callers such as ReadString end on this call.
[[noreturn]] void RaiseReg(const char* Fmt, const String& Name) {
  throw ERegistryException(Format(S(Fmt), {Name}));
}

// Roots not listed give nullptr, which RegistryStoreFile turns into an empty path, so such a root
// has no store: opens and reads return false and writes raise.
const char* RootFileName(HKEY Root) {
  switch (Root) {
    case HKEY_CLASSES_ROOT: return "hkcr.store";
    case HKEY_CURRENT_USER: return "hkcu.store";
    case HKEY_LOCAL_MACHINE: return "hklm.store";
    case HKEY_USERS: return "hku.store";
    case HKEY_CURRENT_CONFIG: return "hkcc.store";
    default: return nullptr;
  }
}

// The store of a root, or nullptr for a root the store does not keep.
TRegStoreFile* StoreOf(HKEY Root) {
  // The path is resolved again on every call, so a change to the environment moves later calls to
  // another folder; RegStoreFileFor returns the same object for the same path.
  std::string Path = RegistryStoreFile(Root);
  if (Path.empty()) return nullptr;
  return &RegStoreFileFor(Path);
}

// Empty components are dropped, so "\A\\B\" and "A\B" both give {A, B}; an empty key or one made
// only of backslashes gives no parts.
std::vector<String> SplitKeyPath(const String& Key) {
  std::vector<String> Parts;
  String Cur;
  for (Char c : Key) {
    if (c == u'\\') {
      if (!Cur.empty()) Parts.push_back(Cur);
      Cur.clear();
    } else {
      Cur.push_back(c);
    }
  }
  if (!Cur.empty()) Parts.push_back(Cur);
  return Parts;
}

// The reverse of SplitKeyPath, with no leading backslash: {Software, Morvelt} gives
// "Software\Morvelt".
String JoinKeyPath(const std::vector<String>& Parts) {
  String r;
  for (const String& p : Parts) {
    if (!r.empty()) r += u'\\';
    r += p;
  }
  return r;
}

// Text counts as UTF-16 with its terminating zero: "abc" gives (3 + 1) * 2 = 8 bytes. Every other
// type reports its byte count, which is 0 for a type stored without bytes.
Integer DataSizeOf(const TRegStoreValue& V) {
  switch (V.Type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return static_cast<Integer>((V.Text.size() + 1) * sizeof(Char));
    case REG_DWORD: return 4;
    default: return static_cast<Integer>(V.Bytes.size());
  }
}

// Types without an rd* counterpart, REG_NONE among them, report rdUnknown.
TRegDataType DataTypeOf(Cardinal Type) {
  switch (Type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

// Tokens start at 1 so that 0 can mean "no key open". The counter is atomic because TRegistry
// objects on different threads draw from it.
std::atomic<HKEY> GNextKeyToken{1};

// Creates the key at Path with its missing parents; false (nothing to save) when it is there.
bool AddKeyPath(TRegStoreKey& Root, const std::vector<String>& Path) {
  // Returning false tells Modify there is nothing to save, and Modify then still reports success;
  // callers therefore treat a true result as "the key exists".
  if (Root.Find(Path)) return false;
  TRegStoreKey* K = &Root;
  // AddKey returns an existing child whose name matches without regard to case, so only the
  // missing levels are created.
  for (const String& Part : Path) K = K->AddKey(Part);
  return true;
}

}  // namespace

std::string RegistryStoreFolder() {
  // Read under the environment's lock: this runs on every path with a drive letter, from any
  // thread, while another may be setting variables.
  auto Env = [](const Char* Name) { return StringToUtf8(GetEnvironmentVariable(Name)); };
  std::string Dir;
  // The order of precedence is the explicit folder, then XDG_CONFIG_HOME, then HOME, then the
  // password entry's home folder.
  if (std::string D = Env(u"MORVELT_REGISTRY_DIR"); !D.empty()) {
    Dir = D;
  } else if (std::string X = Env(u"XDG_CONFIG_HOME"); !X.empty()) {
    Dir = X;
    while (Dir.size() > 1 && Dir.back() == '/') Dir.pop_back();
    Dir += "/morvelt";
  } else {
    std::string Home = Env(u"HOME");
    if (Home.empty()) {
      if (struct passwd* Pw = ::getpwuid(::getuid()); Pw && Pw->pw_dir) Home = Pw->pw_dir;
    }
    // With no home folder at all the result is empty; RegistryStoreFile then returns empty and
    // every root behaves as if it had no store.
    if (Home.empty()) return std::string();
    Dir = Home + "/.config/morvelt";
  }
  while (Dir.size() > 1 && Dir.back() == '/') Dir.pop_back();
  return Dir;
}

// For example, HKEY_CURRENT_USER with HOME=/home/u and neither other variable set gives
// "/home/u/.config/morvelt/hkcu.store".
std::string RegistryStoreFile(HKEY Root) {
  const char* Name = RootFileName(Root);
  std::string Dir = RegistryStoreFolder();
  if (!Name || Dir.empty()) return std::string();
  return Dir + "/" + Name;
}

// ---- TRegistry -------------------------------------------------------------------------

TRegistry::TRegistry() = default;

// AAccess becomes the rights that OpenKey grants; the default constructor keeps KEY_ALL_ACCESS.
TRegistry::TRegistry(Cardinal AAccess) : FAccess(AAccess) {}

// Every change has already been saved by Modify, so closing only resets this object's position.
TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY Value) {
  // Setting the same root keeps the open key. Any other root closes it first, because
  // FCurrentKeyPath names a key in the old root's file.
  if (Value == FRootKey) return;
  CloseKey();
  FRootKey = Value;
}

HKEY TRegistry::CurrentKey() const { return FKeyOpen ? FKeyToken : 0; }

// Every method that takes a path resolves it here. With "Software\Morvelt" open, "Drives" gives
// {Software, Morvelt, Drives}, while "\Drives" gives {Drives}.
std::vector<String> TRegistry::ResolveKey(const String& Key) const {
  std::vector<String> Path;
  bool Absolute = !Key.empty() && Key[0] == u'\\';
  if (FKeyOpen && !Absolute) Path = FCurrentKeyPath;
  for (String& Part : SplitKeyPath(Key)) Path.push_back(std::move(Part));
  return Path;
}

bool TRegistry::DoOpenKey(const String& Key, bool CanCreate, Cardinal KeyAccess) {
  TRegStoreFile* Store = StoreOf(FRootKey);
  if (!Store) return false;
  std::vector<String> Path = ResolveKey(Key);
  bool Found = false;
  if (CanCreate) {
    // There afterwards unless the store could not be written.
    Found = Store->Modify([&](TRegStoreKey& Root) { return AddKeyPath(Root, Path); });
  } else {
    // Without CanCreate the call only reads, so a missing key saves nothing.
    Store->Read([&](const TRegStoreKey& Root) { Found = Root.Find(Path) != nullptr; });
  }
  // On failure nothing changes, and the previously open key stays open.
  if (!Found) return false;
  // The path as the caller wrote it (the store keeps the case of the first writer).
  bool Absolute = !Key.empty() && Key[0] == u'\\';
  // With "Software" open, OpenKey("MORVELT") shows "Software\MORVELT" even when the store spells
  // the key "Morvelt".
  String Shown = JoinKeyPath(SplitKeyPath(Key));
  if (FKeyOpen && !Absolute && !FCurrentPath.empty())
    Shown = Shown.empty() ? FCurrentPath : FCurrentPath + u"\\" + Shown;
  // FCurrentKeyPath locates the key (matched without regard to case); FCurrentPath is only handed
  // back by CurrentPath.
  FCurrentKeyPath = std::move(Path);
  FCurrentPath = Shown;
  FKeyOpen = true;
  // OpenKeyReadOnly passes KEY_READ, which lacks the KEY_SET_VALUE bit, so WriteValue raises and
  // DeleteValue returns false on such a key.
  FKeyAccess = KeyAccess;
  // Each successful open draws a new token, so reopening the same key changes CurrentKey.
  FKeyToken = GNextKeyToken.fetch_add(1);
  return true;
}

bool TRegistry::OpenKey(const String& Key, bool CanCreate) {
  // The access is taken as it stands now; a later SetAccess does not change the rights of a key
  // already open.
  return DoOpenKey(Key, CanCreate, FAccess);
}

bool TRegistry::OpenKeyReadOnly(const String& Key) { return DoOpenKey(Key, false, KEY_READ); }

// The path resolves relative to the open key, but the open key and its rights stay as they are. A
// missing store or a failed save raises, so the only value returned is true.
bool TRegistry::CreateKey(const String& Key) {
  TRegStoreFile* Store = StoreOf(FRootKey);
  if (!Store) RaiseReg(SRegCreateFailed, Key);
  std::vector<String> Path = ResolveKey(Key);
  // Modify also succeeds when the key already existed and nothing was saved, so an existing key is
  // not an error.
  if (!Store->Modify([&](TRegStoreKey& Root) { return AddKeyPath(Root, Path); }))
    RaiseReg(SRegCreateFailed, Key);
  return true;
}

void TRegistry::CloseKey() {
  FKeyOpen = false;
  FKeyAccess = 0;
  FKeyToken = 0;
  FCurrentKeyPath.clear();
  FCurrentPath.clear();
}

// No open key is needed. An empty Key with no key open resolves to the root, which is found
// whenever the root has a store.
bool TRegistry::KeyExists(const String& Key) {
  TRegStoreFile* Store = StoreOf(FRootKey);
  if (!Store) return false;
  std::vector<String> Path = ResolveKey(Key);
  bool Found = false;
  Store->Read([&](const TRegStoreKey& Root) { Found = Root.Find(Path) != nullptr; });
  return Found;
}

bool TRegistry::DeleteKey(const String& Key) {
  TRegStoreFile* Store = StoreOf(FRootKey);
  if (!Store) return false;
  // With a key open, DeleteKey("") resolves to that key and removes it; later value calls then
  // find nothing.
  std::vector<String> Path = ResolveKey(Key);
  if (Path.empty()) return false;  // the root itself cannot go
  bool Removed = false;
  // Returning Removed makes Modify skip the save when nothing matched. In that case Modify still
  // returns true, which is why both results are checked.
  bool Ok = Store->Modify([&](TRegStoreKey& Root) {
    std::vector<String> ParentPath(Path.begin(), Path.end() - 1);
    TRegStoreKey* Parent = Root.Find(ParentPath);
    Removed = Parent && Parent->RemoveKey(Path.back());
    return Removed;
  });
  return Ok && Removed;
}

// Only an open key is required, not any read right. The value is copied into Out's TRegStoreValue
// part while the store's lock is held, so Out stays valid after the lock is released.
bool TRegistry::ReadValue(const String& Name, TValueData& Out) {
  if (!FKeyOpen) return false;
  TRegStoreFile* Store = StoreOf(FRootKey);
  if (!Store) return false;
  bool Found = false;
  Store->Read([&](const TRegStoreKey& Root) {
    // The key may have been deleted by another object or process since it was opened; a missing
    // key reads as a missing value.
    const TRegStoreKey* K = Root.Find(FCurrentKeyPath);
    const TRegStoreValue* V = K ? K->FindValue(Name) : nullptr;
    if (!V) return;
    Found = true;
    static_cast<TRegStoreValue&>(Out) = *V;
  });
  return Found;
}

void TRegistry::WriteValue(const String& Name, const TValueData& Data) {
  // Rights are checked before any file work, so a read-only key never takes the file lock.
  if (!FKeyOpen || !(FKeyAccess & KEY_SET_VALUE)) RaiseReg(SRegSetDataFailed, Name);
  TRegStoreFile* Store = StoreOf(FRootKey);
  if (!Store) RaiseReg(SRegSetDataFailed, Name);
  bool KeyGone = false;
  bool Ok = Store->Modify([&](TRegStoreKey& Root) {
    TRegStoreKey* K = Root.Find(FCurrentKeyPath);
    if (!K) {  // deleted since it was opened
      KeyGone = true;
      return false;
    }
    TRegStoreValue* V = K->FindValue(Name);
    if (!V) {
      // New values are appended, which is why ValueNames lists values in creation order.
      K->Values.emplace_back();
      V = &K->Values.back();
    }
    // An existing value keeps the case of its name.
    String Kept = V->Name.empty() ? Name : std::move(V->Name);
    *V = Data;
    V->Name = std::move(Kept);
    return true;
  });
  // When the key is gone the lambda returns false and Modify reports success, so KeyGone has to be
  // checked on its own.
  if (!Ok || KeyGone) RaiseReg(SRegSetDataFailed, Name);
}

bool TRegistry::ValueExists(const String& Name) {
  TValueData D;
  return ReadValue(Name, D);
}

// Where WriteValue raises, this returns false: when no key is open, the key lacks the right, the
// value is missing or the save fails.
bool TRegistry::DeleteValue(const String& Name) {
  if (!FKeyOpen || !(FKeyAccess & KEY_SET_VALUE)) return false;
  TRegStoreFile* Store = StoreOf(FRootKey);
  if (!Store) return false;
  bool Removed = false;
  bool Ok = Store->Modify([&](TRegStoreKey& Root) {
    TRegStoreKey* K = Root.Find(FCurrentKeyPath);
    Removed = K && K->RemoveValue(Name);
    return Removed;
  });
  return Ok && Removed;
}

bool TRegistry::GetDataInfo(const String& Name, TRegDataInfo& Value) {
  // The result is reset first, so a false return leaves rdUnknown and 0.
  Value = TRegDataInfo();
  TValueData D;
  if (!ReadValue(Name, D)) return false;
  Value.RegData = DataTypeOf(D.Type);
  Value.DataSize = DataSizeOf(D);
  return true;
}

TRegDataType TRegistry::GetDataType(const String& Name) {
  TRegDataInfo Info;
  return GetDataInfo(Name, Info) ? Info.RegData : rdUnknown;
}

Integer TRegistry::GetDataSize(const String& Name) {
  TRegDataInfo Info;
  // Returning -1 tells a missing value apart from an empty binary value, whose size is 0.
  return GetDataInfo(Name, Info) ? Info.DataSize : -1;
}

// The sorted name list is built only to test whether it is empty; with no key open the result is
// false.
bool TRegistry::HasSubKeys() { return !KeyNames().empty(); }

String TRegistry::ReadString(const String& Name) {
  TValueData D;
  if (!ReadValue(Name, D)) return String();
  if (D.Type == REG_SZ || D.Type == REG_EXPAND_SZ) return D.Text;
  // An empty value of another type reads as empty text, as the platform's size check does.
  if (D.Type == REG_BINARY && D.Bytes.empty()) return String();
  // A REG_DWORD value ends up here. RaiseReg being noreturn means no return statement follows.
  RaiseReg(SInvalidRegType, Name);
}

Integer TRegistry::ReadInteger(const String& Name) {
  TValueData D;
  if (!ReadValue(Name, D)) RaiseReg(SRegGetDataFailed, Name);
  if (D.Type != REG_DWORD) RaiseReg(SInvalidRegType, Name);
  // The stored Cardinal is cast back to Integer, undoing the cast in WriteInteger.
  return static_cast<Integer>(D.DWord);
}

// Any non-zero value reads as true. A missing value raises, as it does in ReadInteger.
bool TRegistry::ReadBool(const String& Name) { return ReadInteger(Name) != 0; }

Integer TRegistry::ReadBinaryData(const String& Name, void* Buffer, Integer BufSize) {
  TValueData D;
  if (!ReadValue(Name, D)) return 0;
  // Size is checked before copying, so the buffer is never overrun: 5 stored bytes with a BufSize
  // of 4 raise instead of being cut short.
  if (D.Type != REG_BINARY || static_cast<Integer>(D.Bytes.size()) > BufSize)
    RaiseReg(SInvalidRegType, Name);
  // Nothing is copied for an empty value, so a null Buffer with BufSize 0 is never touched.
  if (!D.Bytes.empty()) std::memcpy(Buffer, D.Bytes.data(), D.Bytes.size());
  return static_cast<Integer>(D.Bytes.size());
}

RawByteString TRegistry::ReadBinary(const String& Name) {
  TValueData D;
  // A missing value and an empty one both return empty; ValueExists tells them apart.
  if (!ReadValue(Name, D)) return RawByteString();
  if (D.Type != REG_BINARY) RaiseReg(SInvalidRegType, Name);
  return D.Bytes;
}

void TRegistry::WriteString(const String& Name, const String& Value) {
  TValueData D;
  // Writing sets the type, replacing whatever type the value had before.
  D.Type = REG_SZ;
  D.Text = Value;
  WriteValue(Name, D);
}

void TRegistry::WriteExpandString(const String& Name, const String& Value) {
  TValueData D;
  D.Type = REG_EXPAND_SZ;
  D.Text = Value;
  WriteValue(Name, D);
}

void TRegistry::WriteInteger(const String& Name, Integer Value) {
  TValueData D;
  D.Type = REG_DWORD;
  // The cast keeps the bit pattern, and the value is saved as 8 hexadecimal digits.
  D.DWord = static_cast<Cardinal>(Value);
  WriteValue(Name, D);
}

void TRegistry::WriteBool(const String& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

void TRegistry::WriteBinaryData(const String& Name, const void* Buffer, Integer BufSize) {
  TValueData D;
  D.Type = REG_BINARY;
  // A BufSize of 0 or less stores an empty binary value without reading Buffer.
  if (BufSize > 0)
    D.Bytes.assign(static_cast<const char*>(Buffer), static_cast<std::size_t>(BufSize));
  WriteValue(Name, D);
}

template <class Fn>
std::vector<String> TRegistry::NamesOfCurrentKey(Fn&& Collect) {
  std::vector<String> Names;
  if (!FKeyOpen) return Names;
  TRegStoreFile* Store = StoreOf(FRootKey);
  if (!Store) return Names;
  Store->Read([&](const TRegStoreKey& Root) {
    if (const TRegStoreKey* K = Root.Find(FCurrentKeyPath)) Collect(*K, Names);
  });
  return Names;
}

std::vector<String> TRegistry::KeyNames() {
  std::vector<String> Names =
      NamesOfCurrentKey([](const TRegStoreKey& K, std::vector<String>& Out) {
        for (const auto& Child : K.Keys) Out.push_back(Child->Name);
      });
  // RegNameLess compares upper-cased names, so "alpha", "Beta" and "GAMMA" sort in that order.
  // Names equal without regard to case keep their store order.
  std::stable_sort(Names.begin(), Names.end(), RegNameLess);
  return Names;
}

std::vector<String> TRegistry::ValueNames() {
  // Values are not sorted: they come in store order, that is, file order followed by values
  // WriteValue appended.
  return NamesOfCurrentKey([](const TRegStoreKey& K, std::vector<String>& Out) {
    for (const TRegStoreValue& V : K.Values) Out.push_back(V.Name);
  });
}

// Both build from KeyNames and ValueNames, so key names arrive sorted and value names in store
// order.
void TRegistry::GetKeyNames(TStrings* Strings) { AssignStrings(Strings, KeyNames()); }
void TRegistry::GetValueNames(TStrings* Strings) { AssignStrings(Strings, ValueNames()); }
