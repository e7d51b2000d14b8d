// The registry: a hierarchical store of keys and typed values, kept in files.
//
// One file per root key in the store folder: $MORVELT_REGISTRY_DIR when set, else
// $XDG_CONFIG_HOME/morvelt, else ~/.config/morvelt. Key and value names keep the case they were
// created with and are found without regard to case. Every change is written at once, to a
// temporary file that replaces the old one (a reader never sees half a file), under an
// exclusive lock so that processes sharing the store do not lose each other's changes; before
// every read the file is loaded again when another process has replaced it. Files are created
// private to the user (0600, the folder 0700).
//
// File format (UTF-8, one item per line, lines ending in LF):
//   MORVELT-REGISTRY 1                  first line
//   # text                              comment
//   [Software\Morvelt\Drives]           a key: its full path under the root
//   "C"=sz:"/home/user/c"               REG_SZ
//   "Path"=expand:"%HOME%\data"         REG_EXPAND_SZ
//   "Count"=dword:0000002a              REG_DWORD, 8 hexadecimal digits
//   "Blob"=hex:01,ff,20                 REG_BINARY, bytes in hexadecimal (nothing for no bytes)
// A value belongs to the key line above it; "" names the key's default value. In quoted text,
// \" \\ \n \r \t and \uXXXX (UTF-16 code unit) are escapes. In key names, "%", "[", "]", "\"
// and control characters are written as %XX (UTF-8 bytes). Lines this version cannot read
// (comments, broken lines, a broken key header with everything up to the next good one, value
// types of a newer format) are kept verbatim under their key and written back unchanged. A file
// whose first line names a newer format is read as far as it can be, but never written:
// changes to it fail. Temporary files a killed save left behind go with the next save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "System.h"

class TStrings;

using HKEY = std::uintptr_t;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;
constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;

// Access rights.
constexpr Cardinal KEY_QUERY_VALUE = 0x0001;
constexpr Cardinal KEY_SET_VALUE = 0x0002;
constexpr Cardinal KEY_CREATE_SUB_KEY = 0x0004;
constexpr Cardinal KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr Cardinal KEY_NOTIFY = 0x0010;
constexpr Cardinal KEY_CREATE_LINK = 0x0020;
constexpr Cardinal KEY_READ = 0x20019;
constexpr Cardinal KEY_WRITE = 0x20006;
constexpr Cardinal KEY_EXECUTE = KEY_READ;
constexpr Cardinal KEY_ALL_ACCESS = 0xF003F;

// Value types as stored.
constexpr Cardinal REG_NONE = 0;
constexpr Cardinal REG_SZ = 1;
constexpr Cardinal REG_EXPAND_SZ = 2;
constexpr Cardinal REG_BINARY = 3;
constexpr Cardinal REG_DWORD = 4;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  Integer DataSize = 0;  // bytes; a string counts as UTF-16 with its terminating zero
};

class TRegistry {
public:
  TRegistry();
  explicit TRegistry(Cardinal AAccess);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return FRootKey; }
  // Changing the root closes the current key.
  void SetRootKey(HKEY Value);
  Cardinal Access() const { return FAccess; }
  void SetAccess(Cardinal Value) { FAccess = Value; }
  // Every change reaches the file at once whatever this says; it is kept for callers that set it.
  bool LazyWrite() const { return FLazyWrite; }
  void SetLazyWrite(bool Value) { FLazyWrite = Value; }

  // A token for the open key; 0 when none is open.
  HKEY CurrentKey() const;
  // Path of the open key under the root ("Software\Morvelt"), empty when none is open.
  String CurrentPath() const { return FCurrentPath; }

  // Opens a key relative to the open one, or to the root when the path starts with "\" or no key
  // is open. With CanCreate, missing keys on the way are created. False when the key does not
  // exist (and may not be created) or the store cannot be written.
  bool OpenKey(const String& Key, bool CanCreate);
  // Opens an existing key for reading only; Access is not changed.
  bool OpenKeyReadOnly(const String& Key);
  // Opens (creates when needed) the key and closes it again: true when it exists afterwards.
  bool CreateKey(const String& Key);
  void CloseKey();
  bool KeyExists(const String& Key);
  // Removes a key with every key and value below it. False when it did not exist.
  bool DeleteKey(const String& Key);

  // Values of the open key.
  bool ValueExists(const String& Name);
  bool DeleteValue(const String& Name);
  TRegDataType GetDataType(const String& Name);
  Integer GetDataSize(const String& Name);  // -1 when the value does not exist
  bool GetDataInfo(const String& Name, TRegDataInfo& Value);
  bool HasSubKeys();

  // A missing value reads as empty text; a value that is not text (unless it is empty) raises
  // ERegistryException "Invalid data type for '<name>'".
  String ReadString(const String& Name);
  // A missing value raises "Failed to get data for '<name>'", another type "Invalid data type".
  Integer ReadInteger(const String& Name);
  bool ReadBool(const String& Name);
  // Copies up to BufSize bytes of a binary value and returns its size; 0 for a missing value;
  // a value of another type or one larger than the buffer raises "Invalid data type".
  Integer ReadBinaryData(const String& Name, void* Buffer, Integer BufSize);
  // The whole binary value (missing: empty; another type raises "Invalid data type").
  RawByteString ReadBinary(const String& Name);

  // Writing to a key opened read-only, with no key open, or when the store cannot be written
  // raises ERegistryException "Failed to set data for '<name>'".
  void WriteString(const String& Name, const String& Value);
  void WriteExpandString(const String& Name, const String& Value);
  void WriteInteger(const String& Name, Integer Value);
  void WriteBool(const String& Name, bool Value);
  void WriteBinaryData(const String& Name, const void* Buffer, Integer BufSize);

  // Names of the open key's subkeys (sorted without regard to case) and of its values (in the
  // order they were created). The list is cleared first.
  void GetKeyNames(TStrings* Strings);
  void GetValueNames(TStrings* Strings);
  std::vector<String> KeyNames();
  std::vector<String> ValueNames();

private:
  struct TValueData;
  bool DoOpenKey(const String& Key, bool CanCreate, Cardinal KeyAccess);
  std::vector<String> ResolveKey(const String& Key) const;
  bool ReadValue(const String& Name, TValueData& Out);
  void WriteValue(const String& Name, const TValueData& Data);
  // The names Collect gathers from the open key; empty when no key is open.
  template <class Fn>
  std::vector<String> NamesOfCurrentKey(Fn&& Collect);

  HKEY FRootKey = HKEY_CURRENT_USER;
  Cardinal FAccess = KEY_ALL_ACCESS;
  bool FLazyWrite = true;
  bool FKeyOpen = false;
  Cardinal FKeyAccess = 0;
  HKEY FKeyToken = 0;
  std::vector<String> FCurrentKeyPath;
  String FCurrentPath;
};

// The folder the store lives in (resolved from the environment at each call), as a Linux path.
std::string RegistryStoreFolder();
// The file that holds one root key's part of the store.
std::string RegistryStoreFile(HKEY Root);
