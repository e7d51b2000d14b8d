// The registry's files: parsing, writing and the lock that serialises writers.
#include "RegistryStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>

#include "FileIO.h"
#include "Files.h"
#include "Registry.h"
#include "SysUtils.h"

namespace {

constexpr const char* HeaderWord = "MORVELT-REGISTRY ";

// ---- Key tree helpers ------------------------------------------------------------------

template <class Vec>
auto FindByName(Vec& Items, const String& Name) -> decltype(Items.begin()) {
  return std::find_if(Items.begin(), Items.end(), [&](const auto& Item) {
    if constexpr (requires { Item->Name; })
      return RegNamesEqual(Item->Name, Name);
    else
      return RegNamesEqual(Item.Name, Name);
  });
}

// ---- Text form -------------------------------------------------------------------------

const char* HexDigits = "0123456789abcdef";

// Quoted text: every UTF-16 code unit survives, lone surrogates included.
void AppendQuoted(std::string& Out, const String& S) {
  Out.push_back('"');
  std::size_t Plain = 0;  // start of the characters not written yet, which need no escape
  auto Flush = [&](std::size_t End) {
    Out += StringToUtf8(StringView(S).substr(Plain, End - Plain));
  };
  for (std::size_t i = 0; i < S.size(); ++i) {
    Char c = S[i];
    const char* Escape = nullptr;
    switch (c) {
      case u'"': Escape = "\\\""; break;
      case u'\\': Escape = "\\\\"; break;
      case u'\n': Escape = "\\n"; break;
      case u'\r': Escape = "\\r"; break;
      case u'\t': Escape = "\\t"; break;
      default: break;
    }
    bool high = c >= 0xD800 && c <= 0xDBFF;
    bool low = c >= 0xDC00 && c <= 0xDFFF;
    if (!Escape && high && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
      ++i;  // a pair: written as one character
      continue;
    }
    if (!Escape && !(c < 0x20 || c == 0x7F || high || low)) continue;
    Flush(i);
    if (Escape) {
      Out += Escape;
    } else {
      Out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) Out.push_back(HexDigits[(c >> shift) & 15]);
    }
    Plain = i + 1;
  }
  Flush(S.size());
  Out.push_back('"');
}

void AppendKeyComponent(std::string& Out, const String& Name) {
  for (unsigned char b : StringToUtf8(Name)) {
    // A backslash separates levels, so inside a name it is escaped like the header's brackets.
    if (b < 0x20 || b == 0x7F || b == '%' || b == '[' || b == ']' || b == '\\') {
      Out.push_back('%');
      Out.push_back(HexDigits[b >> 4]);
      Out.push_back(HexDigits[b & 15]);
    } else {
      Out.push_back(static_cast<char>(b));
    }
  }
}

void SerializeKey(std::string& Out, const TRegStoreKey& Key, const std::string& Path, bool IsRoot) {
  if (!IsRoot || !Key.Values.empty()) {
    Out += '[';
    Out += Path;
    Out += "]\n";
  }
  for (const TRegStoreValue& v : Key.Values) {
    AppendQuoted(Out, v.Name);
    Out += '=';
    switch (v.Type) {
      case REG_DWORD: {
        Out += "dword:";
        for (int shift = 28; shift >= 0; shift -= 4)
          Out.push_back(HexDigits[(v.DWord >> shift) & 15]);
        break;
      }
      case REG_BINARY: {
        Out += "hex:";
        for (std::size_t i = 0; i < v.Bytes.size(); ++i) {
          if (i) Out.push_back(',');
          unsigned char b = static_cast<unsigned char>(v.Bytes[i]);
          Out.push_back(HexDigits[b >> 4]);
          Out.push_back(HexDigits[b & 15]);
        }
        break;
      }
      case REG_EXPAND_SZ:
        Out += "expand:";
        AppendQuoted(Out, v.Text);
        break;
      default:
        Out += "sz:";
        AppendQuoted(Out, v.Text);
        break;
    }
    Out += '\n';
  }
  for (const std::string& Line : Key.Unknown) {
    Out += Line;
    Out += '\n';
  }
  for (const auto& Child : Key.Keys) {
    std::string ChildPath = Path;
    if (!IsRoot) ChildPath += '\\';
    AppendKeyComponent(ChildPath, Child->Name);
    SerializeKey(Out, *Child, ChildPath, false);
  }
}

int HexValue(Char c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads quoted text starting at Line[Pos] == '"'; Pos ends after the closing quote.
bool ParseQuoted(const String& Line, std::size_t& Pos, String& Out) {
  if (Pos >= Line.size() || Line[Pos] != u'"') return false;
  ++Pos;
  Out.clear();
  while (Pos < Line.size()) {
    Char c = Line[Pos++];
    if (c == u'"') return true;
    if (c != u'\\') {
      Out.push_back(c);
      continue;
    }
    if (Pos >= Line.size()) return false;
    Char e = Line[Pos++];
    switch (e) {
      case u'"': Out.push_back(u'"'); break;
      case u'\\': Out.push_back(u'\\'); break;
      case u'n': Out.push_back(u'\n'); break;
      case u'r': Out.push_back(u'\r'); break;
      case u't': Out.push_back(u'\t'); break;
      case u'u': {
        if (Pos + 4 > Line.size()) return false;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
          int h = HexValue(Line[Pos++]);
          if (h < 0) return false;
          v = v * 16 + static_cast<unsigned>(h);
        }
        Out.push_back(static_cast<Char>(v));
        break;
      }
      default: return false;
    }
  }
  return false;
}

// A key line's path: components between "\", %XX sequences standing for UTF-8 bytes.
std::vector<String> ParseKeyPath(const std::string& Utf8Path) {
  std::vector<String> Parts;
  std::string Cur;
  auto Flush = [&] {
    if (!Cur.empty()) Parts.push_back(Utf8ToString(Cur));
    Cur.clear();
  };
  for (std::size_t i = 0; i < Utf8Path.size(); ++i) {
    char c = Utf8Path[i];
    if (c == '\\') {
      Flush();
    } else if (c == '%' && i + 2 < Utf8Path.size() &&
               HexValue(static_cast<unsigned char>(Utf8Path[i + 1])) >= 0 &&
               HexValue(static_cast<unsigned char>(Utf8Path[i + 2])) >= 0) {
      Cur.push_back(static_cast<char>(HexValue(static_cast<unsigned char>(Utf8Path[i + 1])) * 16 +
                                      HexValue(static_cast<unsigned char>(Utf8Path[i + 2]))));
      i += 2;
    } else {
      Cur.push_back(c);
    }
  }
  Flush();
  return Parts;
}

bool ParseValueLine(const String& Line, TRegStoreValue& V) {
  std::size_t Pos = 0;
  if (!ParseQuoted(Line, Pos, V.Name)) return false;
  if (Pos >= Line.size() || Line[Pos] != u'=') return false;
  ++Pos;
  std::size_t Colon = Line.find(u':', Pos);
  if (Colon == String::npos) return false;
  String Kind = Line.substr(Pos, Colon - Pos);
  Pos = Colon + 1;
  if (Kind == u"sz" || Kind == u"expand") {
    V.Type = Kind == u"sz" ? REG_SZ : REG_EXPAND_SZ;
    return ParseQuoted(Line, Pos, V.Text) && Pos == Line.size();
  }
  if (Kind == u"dword") {
    if (Line.size() - Pos != 8) return false;
    Cardinal v = 0;
    for (; Pos < Line.size(); ++Pos) {
      int h = HexValue(Line[Pos]);
      if (h < 0) return false;
      v = v * 16 + static_cast<Cardinal>(h);
    }
    V.Type = REG_DWORD;
    V.DWord = v;
    return true;
  }
  if (Kind == u"hex") {
    V.Type = REG_BINARY;
    V.Bytes.clear();
    while (Pos < Line.size()) {
      if (Pos + 2 > Line.size()) return false;
      int h1 = HexValue(Line[Pos]), h2 = HexValue(Line[Pos + 1]);
      if (h1 < 0 || h2 < 0) return false;
      V.Bytes.push_back(static_cast<char>(h1 * 16 + h2));
      Pos += 2;
      if (Pos < Line.size()) {
        if (Line[Pos] != u',') return false;
        ++Pos;
      }
    }
    return true;
  }
  return false;
}

// ---- Files -----------------------------------------------------------------------------

std::string FolderOf(const std::string& Path) {
  std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  if (Slash == 0) return "/";
  return Path.substr(0, Slash);
}

// Temporary files of the store's saves before the shared file layer: "<file>." and six
// characters of mkstemp. The store's folder holds nothing else of that form.
void RemoveOldStyleTempFiles(const std::string& Path) {
  std::string Folder = FolderOf(Path);
  std::size_t Slash = Path.rfind('/');
  std::string Prefix = (Slash == std::string::npos ? Path : Path.substr(Slash + 1)) + ".";
  DIR* D = ::opendir(Folder.c_str());
  if (!D) return;
  while (struct dirent* E = ::readdir(D)) {
    std::string Name = E->d_name;
    if (Name.size() != Prefix.size() + 6 || Name.compare(0, Prefix.size(), Prefix) != 0) continue;
    std::string Tail = Name.substr(Prefix.size());
    if (Tail == "lock" || !std::all_of(Tail.begin(), Tail.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }))
      continue;
    std::string Full = Folder + "/" + Name;
    struct stat St;
    if (::lstat(Full.c_str(), &St) == 0 && S_ISREG(St.st_mode)) ::unlink(Full.c_str());
  }
  ::closedir(D);
}

}  // namespace

// ---- TRegStoreKey ----------------------------------------------------------------------

bool RegNamesEqual(const String& A, const String& B) { return AnsiSameText(A, B); }

bool RegNameLess(const String& A, const String& B) { return AnsiUpperCase(A) < AnsiUpperCase(B); }

TRegStoreKey* TRegStoreKey::FindKey(const String& KeyName) const {
  auto It = FindByName(Keys, KeyName);
  return It == Keys.end() ? nullptr : It->get();
}

TRegStoreKey* TRegStoreKey::AddKey(const String& KeyName) {
  if (TRegStoreKey* K = FindKey(KeyName)) return K;
  Keys.push_back(std::make_unique<TRegStoreKey>());
  Keys.back()->Name = KeyName;
  return Keys.back().get();
}

bool TRegStoreKey::RemoveKey(const String& KeyName) {
  auto It = FindByName(Keys, KeyName);
  if (It == Keys.end()) return false;
  Keys.erase(It);
  return true;
}

TRegStoreValue* TRegStoreKey::FindValue(const String& ValueName) {
  auto It = FindByName(Values, ValueName);
  return It == Values.end() ? nullptr : &*It;
}

const TRegStoreValue* TRegStoreKey::FindValue(const String& ValueName) const {
  return const_cast<TRegStoreKey*>(this)->FindValue(ValueName);
}

bool TRegStoreKey::RemoveValue(const String& ValueName) {
  auto It = FindByName(Values, ValueName);
  if (It == Values.end()) return false;
  Values.erase(It);
  return true;
}

const TRegStoreKey* TRegStoreKey::Find(const std::vector<String>& Path) const {
  const TRegStoreKey* K = this;
  for (const String& Part : Path) {
    K = K->FindKey(Part);
    if (!K) return nullptr;
  }
  return K;
}

TRegStoreKey* TRegStoreKey::Find(const std::vector<String>& Path) {
  return const_cast<TRegStoreKey*>(static_cast<const TRegStoreKey*>(this)->Find(Path));
}

// ---- Text form -------------------------------------------------------------------------

std::string SerializeRegStore(const TRegStoreKey& Root) {
  std::string Out = HeaderWord + std::to_string(RegStoreFormatVersion);
  Out += '\n';
  SerializeKey(Out, Root, std::string(), true);
  return Out;
}

int ParseRegStore(const std::string& Text, TRegStoreKey& Root) {
  Root.Values.clear();
  Root.Keys.clear();
  Root.Unknown.clear();
  const std::string Word = HeaderWord;
  int Version = 0;
  bool First = true;
  TRegStoreKey* Current = &Root;
  // After a key header this version cannot read, every line up to the next good header
  // belongs to that unknown key: it is kept verbatim, never given to the key before it.
  bool InUnknownKey = false;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    // Lines the parser keeps are kept byte for byte (a CR at their end included), so parsing
    // and saving again gives the same text; a CR ending a line is ignored only for reading it.
    const std::string Verbatim = Text.substr(Start, End - Start);
    Start = End + 1;
    if (Verbatim.empty()) continue;
    std::string Raw = Verbatim;
    if (Raw.back() == '\r') Raw.pop_back();
    if (Raw.compare(0, Word.size(), Word) == 0) {
      if (First) {
        std::string Number = Raw.substr(Word.size());
        bool Digits =
            !Number.empty() && Number.size() <= 6 &&
            std::all_of(Number.begin(), Number.end(), [](char c) { return c >= '0' && c <= '9'; });
        Version = Digits ? std::stoi(Number) : INT_MAX;
      }
      First = false;
      continue;
    }
    First = false;
    if (!Raw.empty() && Raw[0] == '[' && Raw.size() >= 2 && Raw.back() == ']') {
      Current = &Root;
      for (const String& Part : ParseKeyPath(Raw.substr(1, Raw.size() - 2)))
        Current = Current->AddKey(Part);
      InUnknownKey = false;
      continue;
    }
    if (!Raw.empty() && Raw[0] == '[') InUnknownKey = true;
    TRegStoreValue V;
    if (!InUnknownKey && !Raw.empty() && Raw[0] == '"' && ParseValueLine(Utf8ToString(Raw), V)) {
      if (TRegStoreValue* Old = Current->FindValue(V.Name))
        *Old = std::move(V);
      else
        Current->Values.push_back(std::move(V));
      continue;
    }
    Current->Unknown.push_back(Verbatim);
  }
  return Version;
}

// ---- TRegStoreFile ---------------------------------------------------------------------

bool TRegStoreFile::Refresh() {
  std::string Sig = FileChangeSignature(FPath);
  if (Sig == FSignature) return true;
  std::string Text;
  if (Sig != "-" && !ReadFileBytes(FPath, Text)) {
    // There but unreadable: it reads as empty, is tried again next time, and is not written
    // over with what little this process knows.
    FRoot.Values.clear();
    FRoot.Keys.clear();
    FSignature.clear();
    return false;
  }
  FVersion = ParseRegStore(Text, FRoot);
  FSignature = Sig;
  return true;
}

void TRegStoreFile::Read(const std::function<void(const TRegStoreKey&)>& Fn) {
  std::lock_guard<std::mutex> Guard(FLock);
  Refresh();
  Fn(FRoot);
}

bool TRegStoreFile::Modify(const std::function<bool(TRegStoreKey&)>& Fn) {
  std::lock_guard<std::mutex> Guard(FLock);
  if (!ForceRegStoreFolder(FolderOf(FPath))) return false;
  TFileLock FileLock(FPath, true);
  if (!FileLock.Held()) return false;
  // Another process may have saved since the last look: change what is on disk now.
  if (!Refresh()) return false;
  if (FVersion > RegStoreFormatVersion) {
    // Written by a newer version: saving would drop what it added.
    errno = EROFS;
    return false;
  }
  if (!Fn(FRoot)) return true;
  if (Save()) return true;
  // The change did not reach the file: forget it, so memory keeps matching the file.
  int Saved = errno;
  FSignature.clear();
  Refresh();
  errno = Saved;
  return false;
}

bool TRegStoreFile::Save() {
  // Under the store's lock no other save runs: temporary files still there are a killed
  // save's. Saves before the shared file layer named them "<file>.XXXXXX".
  RemoveStaleTempFiles(FPath);
  RemoveOldStyleTempFiles(FPath);
  TAtomicWriteOptions Options;
  Options.NewFileMode = 0600;
  if (!AtomicWriteFile(FPath, SerializeRegStore(FRoot), Options)) return false;
  FSignature = FileChangeSignature(FPath);
  return true;
}

TRegStoreFile& RegStoreFileFor(const std::string& Path) {
  // Kept for the life of the process (never destroyed, so late users at exit are safe).
  static std::mutex* Lock = new std::mutex;
  static auto* Files = new std::map<std::string, std::unique_ptr<TRegStoreFile>>;
  std::lock_guard<std::mutex> Guard(*Lock);
  auto& Slot = (*Files)[Path];
  if (!Slot) Slot = std::make_unique<TRegStoreFile>(Path);
  return *Slot;
}

bool ForceRegStoreFolder(const std::string& Folder) {
  if (Folder.empty()) return false;
  struct stat St;
  if (::stat(Folder.c_str(), &St) == 0) return S_ISDIR(St.st_mode);
  std::string Parent = FolderOf(Folder);
  if (Parent != Folder && !ForceRegStoreFolder(Parent)) return false;
  if (::mkdir(Folder.c_str(), 0700) == 0) return true;
  return errno == EEXIST && ::stat(Folder.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}
