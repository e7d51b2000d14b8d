// The file behind one root key of the registry: the key tree in memory, its text form, and the
// loading and atomic saving that TRegistry and regtool share. The text form is described in
// Registry.h.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "System.h"

struct TRegStoreValue {
  String Name;
  Cardinal Type = 0;    // REG_SZ, REG_EXPAND_SZ, REG_DWORD, REG_BINARY
  String Text;          // REG_SZ, REG_EXPAND_SZ
  Cardinal DWord = 0;   // REG_DWORD
  RawByteString Bytes;  // REG_BINARY
};

struct TRegStoreKey {
  String Name;
  std::vector<TRegStoreValue> Values;               // in the order they were created
  std::vector<std::unique_ptr<TRegStoreKey>> Keys;  // in the order they were created
  // Lines under this key's header that this version cannot read (comments, values of a newer
  // format, broken lines, a broken key header and what follows it), UTF-8 as they stood. They
  // are written back unchanged after the key's values, so another version's data survives.
  std::vector<std::string> Unknown;

  TRegStoreKey* FindKey(const String& Name) const;  // without regard to case
  TRegStoreKey* AddKey(const String& Name);
  bool RemoveKey(const String& Name);
  TRegStoreValue* FindValue(const String& Name);
  const TRegStoreValue* FindValue(const String& Name) const;
  bool RemoveValue(const String& Name);
  // The key at the path below this one, or nullptr.
  const TRegStoreKey* Find(const std::vector<String>& Path) const;
  TRegStoreKey* Find(const std::vector<String>& Path);
};

// Both compare names without regard to case, the way every lookup of the store does.
bool RegNamesEqual(const String& A, const String& B);
bool RegNameLess(const String& A, const String& B);

// The format version this code writes ("MORVELT-REGISTRY 1" as the first line).
inline constexpr int RegStoreFormatVersion = 1;

// Text form <-> tree. ParseRegStore answers the version named by the file's first line (0 when
// it has none, INT_MAX when the line cannot be read); a file of a newer version is read as far
// as this code understands it but never written.
std::string SerializeRegStore(const TRegStoreKey& Root);
int ParseRegStore(const std::string& Text, TRegStoreKey& Root);

// One file of the store, shared by every TRegistry of the process that uses the same path.
class TRegStoreFile {
public:
  explicit TRegStoreFile(std::string Path) : FPath(std::move(Path)) {}

  // Runs Fn on the current contents (loaded again first when the file changed on disk).
  void Read(const std::function<void(const TRegStoreKey&)>& Fn);
  // Runs Fn under the store's lock on the current contents; when Fn returns true the contents
  // are saved. Returns false, leaving the file as it was, when the store could not be written
  // (errno tells why; EROFS for a file of a newer format).
  bool Modify(const std::function<bool(TRegStoreKey&)>& Fn);

  const std::string& Path() const { return FPath; }

private:
  // False when the file is there but cannot be read.
  bool Refresh();
  bool Save();

  std::string FPath;
  std::mutex FLock;
  TRegStoreKey FRoot;
  std::string FSignature;  // identity, size and time of the file last read or written
  int FVersion = 0;        // format version of the file last read
};

// The store file for a path (one object per path for the life of the process).
TRegStoreFile& RegStoreFileFor(const std::string& Path);

// Creates the folder and its missing parents, new levels private to the user (0700).
bool ForceRegStoreFolder(const std::string& Folder);
