// INI files over a list of lines that keeps everything it does not change.
#include "IniFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Classes.h"
#include "CodePages.h"
#include "DateUtils.h"
#include "FileIO.h"
#include "Files.h"
#include "FloatConv.h"
#include "IniFilesConsts.h"
#include "SysUtils.h"

// ---- The document --------------------------------------------------------------------------

enum class TIniEncoding { Ansi, Utf8, Utf16 };

// One physical line of the file. Text is what SaveBytes writes back, and Name and Value are parsed
// from it, so an edit replaces the whole line through ParseLine.
struct TIniLine {
  enum TKind { Other, Section, Entry };
  String Text;  // the line as it stands in the file
  TKind Kind = Other;
  String Name;   // section name or key, trimmed
  String Value;  // entry value, trimmed
};

// Lines keeps comments and blank lines in file order. Encoding comes from the BOM found by
// LoadBytes, so a save writes the same encoding back. Names are compared with AnsiSameText and the
// first match wins.
class TIniDocument {
public:
  std::vector<TIniLine> Lines;
  TIniEncoding Encoding = TIniEncoding::Ansi;

  void SetLines(const std::vector<String>& Texts);
  void LoadBytes(const std::string& Bytes);
  std::string SaveBytes() const;

  std::vector<String> SectionNames() const;
  // Index of the first header of the section, or -1.
  long FindSection(const String& Section) const;
  // Index after the section's last line (the next header or the end).
  std::size_t SectionEnd(std::size_t Header) const;
  // Searches only the first header of the section, so entries under a repeated header of the same
  // name are never found.
  long FindEntry(const String& Section, const String& Ident) const;
  std::vector<String> Keys(const String& Section) const;
  std::vector<String> Entries(const String& Section) const;

  void Write(const String& Section, const String& Ident, const String& Value);
  bool Erase(const String& Section);
  bool Delete(const String& Section, const String& Ident);
};

namespace {

TIniLine ParseLine(const String& Text) {
  TIniLine L;
  L.Text = Text;
  String T = Trim(Text);
  // Blank lines and lines starting with ';' stay Other.
  if (T.empty() || T[0] == u';') return L;
  if (T[0] == u'[') {
    // Without a ']', the rest of the line is the name: "[Main" reads as section "Main". Anything
    // after the ']' is ignored.
    std::size_t Close = T.find(u']');
    L.Kind = TIniLine::Section;
    L.Name = Trim(T.substr(1, Close == String::npos ? String::npos : Close - 1));
    return L;
  }
  L.Kind = TIniLine::Entry;
  std::size_t Eq = T.find(u'=');
  // A line without '=' is an entry with that name and an empty value.
  if (Eq == String::npos) {
    L.Name = T;
  } else {
    L.Name = Trim(T.substr(0, Eq));
    L.Value = Trim(T.substr(Eq + 1));
  }
  return L;
}

// CR, LF and CRLF each end a line.
std::vector<String> SplitLines(const String& Text) {
  std::vector<String> Lines;
  String Cur;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    Char c = Text[i];
    if (c == u'\r' || c == u'\n') {
      Lines.push_back(Cur);
      Cur.clear();
      if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    } else {
      Cur.push_back(c);
    }
  }
  // A final line without a break is kept, but no empty line is added after a final break, so
  // "a\r\n" gives {"a"}.
  if (!Cur.empty()) Lines.push_back(Cur);
  return Lines;
}

// The file's Linux path with symbolic links followed: the file a save replaces, and the one
// every process sharing it locks.
std::string IniPath(const String& FileName) { return FileSaveTarget(ResolvePath(FileName)); }

// An advisory lock (flock) on the INI file itself, exclusive for writers and shared for
// readers, so nothing is left beside the file (a shared "data\Vesk.set" included). A save
// replaces the file by rename, so the lock is taken on the file the name holds at that moment
// and taken again when a save replaced it meanwhile. A writer of a missing file creates it
// empty to have something to lock (an empty file reads as no file) and removes it again when
// nothing was saved; a reader of a missing file needs no lock.
class TIniFileLock {
public:
  // A new attempt starts when the locked file turns out to be replaced. After 100 attempts the
  // lock is not held.
  TIniFileLock(const std::string& Path, bool Exclusive) : FPath(Path) {
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      bool Created = false;
      TFileHandle F = TFileHandle::Open(Path, O_RDONLY);
      // Only writers create a missing file.
      if (!F && errno == ENOENT && Exclusive) {
        F = TFileHandle::Open(Path, O_RDONLY | O_CREAT | O_EXCL, 0666);
        if (!F && errno == EEXIST) continue;  // another writer made it first
        Created = static_cast<bool>(F);
      }
      // Open failure: Held() is false. For a reader of a missing file this is the normal case.
      if (!F) return;
      // If flock fails, the handle is dropped and no lock is held.
      if (RetryOnInterrupt([&] { return ::flock(F.Get(), Exclusive ? LOCK_EX : LOCK_SH); }) != 0)
        return;
      // Only a descriptor whose file the path still names is kept. Otherwise F is closed, which
      // releases its lock, and the loop tries again.
      if (IsNamed(F.Get())) {
        FHandle = std::move(F);
        FCreated = Created;
        return;
      }
      // A save replaced (or a writer removed) the file while we waited: lock the new one.
    }
  }
  ~TIniFileLock() {
    // Still the empty file this writer made: no save came, so no file is left either.
    struct stat St;
    // The size check leaves the file in place once a save has written content to it.
    if (FCreated && IsNamed(FHandle.Get()) && ::fstat(FHandle.Get(), &St) == 0 && St.st_size == 0)
      ::unlink(FPath.c_str());
  }
  TIniFileLock(const TIniFileLock&) = delete;
  TIniFileLock& operator=(const TIniFileLock&) = delete;
  bool Held() const { return FHandle.Valid(); }

private:
  // The same device and inode on both sides means the path still names the open file.
  bool IsNamed(int Fd) const {
    struct stat A, B;
    return ::fstat(Fd, &A) == 0 && ::stat(FPath.c_str(), &B) == 0 && A.st_dev == B.st_dev &&
           A.st_ino == B.st_ino;
  }
  std::string FPath;
  TFileHandle FHandle;
  bool FCreated = false;
};

// Missing or unreadable files read as empty. The caller holds a lock when it needs one.
void LoadDocument(const std::string& Path, TIniDocument& Doc) {
  std::string Bytes;
  ReadFileBytes(Path, Bytes);
  // Starts from a fresh document before parsing the new bytes.
  Doc = TIniDocument();
  Doc.LoadBytes(Bytes);
}

// Reads under a shared lock, so no writer of ours is halfway through its read-modify-write.
void LoadDocumentShared(const String& FileName, TIniDocument& Doc,
                        std::string* Signature = nullptr) {
  std::string Path = IniPath(FileName);
  TIniFileLock Lock(Path, false);
  // The signature is taken under the same lock as the read, so it describes the content that is
  // loaded.
  if (Signature) *Signature = FileChangeSignature(Path);
  LoadDocument(Path, Doc);
}

[[noreturn]] void RaiseWriteError(const String& FileName) {
  throw EIniFileException(Format(S(SIniFileWriteError), {FileName}));
}

// Replaces the file atomically; the caller holds the exclusive lock.
void SaveDocument(const String& FileName, const std::string& Path, const TIniDocument& Doc) {
  // Stale temporary files beside the target are cleared before the atomic write adds a new one.
  RemoveStaleTempFiles(Path);
  if (!AtomicWriteFile(Path, Doc.SaveBytes())) RaiseWriteError(FileName);
}

bool HasLineBreak(const String& S) { return S.find_first_of(u"\r\n") != String::npos; }

}  // namespace

void TIniDocument::SetLines(const std::vector<String>& Texts) {
  Lines.clear();
  Lines.reserve(Texts.size());
  for (const String& T : Texts) Lines.push_back(ParseLine(T));
}

void TIniDocument::LoadBytes(const std::string& Bytes) {
  String Text;
  // A BOM of EF BB BF means UTF-8 and FF FE means UTF-16LE (code page 1200). Anything else is
  // ANSI. The BOM is stripped from the text.
  if (Bytes.size() >= 3 && Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    Encoding = TIniEncoding::Utf8;
    Text = Utf8ToString(std::string_view(Bytes).substr(3));
  } else if (Bytes.size() >= 2 && Bytes.compare(0, 2, "\xFF\xFE") == 0) {
    Encoding = TIniEncoding::Utf16;
    Text = CodePageToString(Bytes.substr(2), 1200);
  } else {
    Encoding = TIniEncoding::Ansi;
    Text = AnsiToString(Bytes);
  }
  SetLines(SplitLines(Text));
}

std::string TIniDocument::SaveBytes() const {
  String Text;
  for (const TIniLine& L : Lines) {
    Text += L.Text;
    // Every line, the last one included, is written with CRLF, whatever breaks the file used
    // before.
    Text += u"\r\n";
  }
  switch (Encoding) {
    case TIniEncoding::Utf8: return "\xEF\xBB\xBF" + StringToUtf8(Text);
    case TIniEncoding::Utf16: return "\xFF\xFE" + StringToCodePage(Text, 1200);
    default: return StringToAnsi(Text);
  }
}

std::vector<String> TIniDocument::SectionNames() const {
  std::vector<String> Names;
  for (const TIniLine& L : Lines) {
    if (L.Kind != TIniLine::Section) continue;
    bool Seen = false;
    // Duplicate headers are merged case-insensitively, and the first spelling is kept.
    for (const String& N : Names) Seen = Seen || AnsiSameText(N, L.Name);
    if (!Seen) Names.push_back(L.Name);
  }
  return Names;
}

long TIniDocument::FindSection(const String& Section) const {
  for (std::size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i].Kind == TIniLine::Section && AnsiSameText(Lines[i].Name, Section))
      return static_cast<long>(i);
  return -1;
}

// For a header on the last line, the result is Lines.size().
std::size_t TIniDocument::SectionEnd(std::size_t Header) const {
  std::size_t i = Header + 1;
  while (i < Lines.size() && Lines[i].Kind != TIniLine::Section) ++i;
  return i;
}

long TIniDocument::FindEntry(const String& Section, const String& Ident) const {
  long H = FindSection(Section);
  if (H < 0) return -1;
  std::size_t End = SectionEnd(static_cast<std::size_t>(H));
  for (std::size_t i = static_cast<std::size_t>(H) + 1; i < End; ++i)
    if (Lines[i].Kind == TIniLine::Entry && AnsiSameText(Lines[i].Name, Ident))
      return static_cast<long>(i);
  return -1;
}

std::vector<String> TIniDocument::Keys(const String& Section) const {
  std::vector<String> Result;
  long H = FindSection(Section);
  if (H < 0) return Result;
  std::size_t End = SectionEnd(static_cast<std::size_t>(H));
  for (std::size_t i = static_cast<std::size_t>(H) + 1; i < End; ++i)
    if (Lines[i].Kind == TIniLine::Entry) Result.push_back(Lines[i].Name);
  return Result;
}

std::vector<String> TIniDocument::Entries(const String& Section) const {
  std::vector<String> Result;
  long H = FindSection(Section);
  if (H < 0) return Result;
  std::size_t End = SectionEnd(static_cast<std::size_t>(H));
  for (std::size_t i = static_cast<std::size_t>(H) + 1; i < End; ++i) {
    const TIniLine& L = Lines[i];
    if (L.Kind != TIniLine::Entry) continue;
    // "Name=Value" is returned only when the line had an '=', with the spaces trimmed: " a = b "
    // gives "a=b".
    bool HasEquals = Trim(L.Text).find(u'=') != String::npos;
    Result.push_back(HasEquals ? L.Name + u"=" + L.Value : L.Name);
  }
  return Result;
}

void TIniDocument::Write(const String& Section, const String& Ident, const String& Value) {
  long E = FindEntry(Section, Ident);
  if (E >= 0) {
    // The existing key keeps its spelling. Only the value changes, and the line is rebuilt without
    // its old spacing.
    String Name = Lines[static_cast<std::size_t>(E)].Name;
    Lines[static_cast<std::size_t>(E)] = ParseLine(Name + u"=" + Value);
    return;
  }
  long H = FindSection(Section);
  if (H < 0) {
    // A new section goes at the end, after a blank line unless the file is empty or already ends
    // blank.
    if (!Lines.empty() && !Trim(Lines.back().Text).empty()) Lines.push_back(ParseLine(String()));
    Lines.push_back(ParseLine(u"[" + Section + u"]"));
    Lines.push_back(ParseLine(Ident + u"=" + Value));
    return;
  }
  // After the section's last non-blank line, so blank lines before the next section stay there.
  std::size_t At = SectionEnd(static_cast<std::size_t>(H));
  while (At > static_cast<std::size_t>(H) + 1 && Trim(Lines[At - 1].Text).empty()) --At;
  Lines.insert(Lines.begin() + static_cast<long>(At), ParseLine(Ident + u"=" + Value));
}

bool TIniDocument::Erase(const String& Section) {
  bool Any = false;
  // Every header of that name goes together with its lines. The search restarts from the top after
  // each erase because the indices shift.
  for (long H = FindSection(Section); H >= 0; H = FindSection(Section)) {
    std::size_t End = SectionEnd(static_cast<std::size_t>(H));
    Lines.erase(Lines.begin() + H, Lines.begin() + static_cast<long>(End));
    Any = true;
  }
  return Any;
}

bool TIniDocument::Delete(const String& Section, const String& Ident) {
  long E = FindEntry(Section, Ident);
  if (E < 0) return false;
  // Only the first matching entry of the first matching section is removed.
  Lines.erase(Lines.begin() + E);
  return true;
}

// ---- TCustomIniFile ------------------------------------------------------------------------

TCustomIniFile::TCustomIniFile(const String& FileName) : FFileName(FileName) {}

TCustomIniFile::~TCustomIniFile() = default;

// Rejects anything that would reparse differently after a save. That means line breaks anywhere, a
// ']' in the section, an '=' in the key, or a key that starts with '[' once trimmed.
void TCustomIniFile::CheckNames(const String& Section, const String& Ident, const String& Value) {
  String Key = Trim(Ident);
  if (HasLineBreak(Section) || HasLineBreak(Ident) || HasLineBreak(Value) ||
      Section.find(u']') != String::npos || Ident.find(u'=') != String::npos ||
      (!Key.empty() && Key[0] == u'['))
    throw EIniFileException(S(SIniInvalidParameter));
}

// True only when the section has at least one key, so an empty section reports false here.
bool TCustomIniFile::SectionExists(const String& Section) {
  TStringList Keys;
  ReadSection(Section, &Keys);
  return Keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const String& Section, const String& Ident) {
  TStringList Keys;
  ReadSection(Section, &Keys);
  for (Integer i = 0; i < Keys.Count(); ++i)
    if (AnsiSameText(Keys.Strings(i), Ident)) return true;
  return false;
}

// An empty or unparsable value gives Default.
Integer TCustomIniFile::ReadInteger(const String& Section, const String& Ident, Integer Default) {
  return StrToIntDef(ReadString(Section, Ident, String()), Default);
}

void TCustomIniFile::WriteInteger(const String& Section, const String& Ident, Integer Value) {
  WriteString(Section, Ident, IntToStr(Value));
}

// Any non-zero integer is true. Text that is not a number gives Default.
bool TCustomIniFile::ReadBool(const String& Section, const String& Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
  WriteString(Section, Ident, Value ? u"1" : u"0");
}

double TCustomIniFile::ReadFloat(const String& Section, const String& Ident, double Default) {
  String S = ReadString(Section, Ident, String());
  double Value;
  return (!S.empty() && TryStrToFloat(S, Value)) ? Value : Default;
}

void TCustomIniFile::WriteFloat(const String& Section, const String& Ident, double Value) {
  WriteString(Section, Ident, FloatToStr(Value));
}

TDateTime TCustomIniFile::ReadDate(const String& Section, const String& Ident, TDateTime Default) {
  String S = ReadString(Section, Ident, String());
  TDateTime Value;
  return (!S.empty() && TryStrToDate(S, Value)) ? Value : Default;
}

void TCustomIniFile::WriteDate(const String& Section, const String& Ident, TDateTime Value) {
  WriteString(Section, Ident, DateToStr(Value));
}

// ---- TIniFile ------------------------------------------------------------------------------

TIniFile::TIniFile(const String& FileName)
    : TCustomIniFile(FileName), FDoc(std::make_unique<TIniDocument>()) {}

TIniFile::~TIniFile() = default;

// Reloads only when the file's signature changed since the last load or save. A signature of "-"
// reloads on every call.
TIniDocument& TIniFile::Current() {
  std::string Sig = FileChangeSignature(IniPath(FFileName));
  if (Sig != FSignature || Sig == "-") LoadDocumentShared(FFileName, *FDoc, &FSignature);
  return *FDoc;
}

template <class Fn>
void TIniFile::Change(Fn&& Edit) {
  std::string Path = IniPath(FFileName);
  // The exclusive lock spans the load, the edit and the save, so two writers cannot lose each
  // other's keys.
  TIniFileLock Lock(Path, true);
  if (!Lock.Held()) RaiseWriteError(FFileName);
  // Always from the file as it is now under the lock, whatever was cached: another process
  // may have written keys of its own since.
  FSignature.clear();
  LoadDocument(Path, *FDoc);
  // Edit returns false when nothing changed. There is then no save, and the signature of the
  // unchanged file is recorded.
  if (!Edit(*FDoc)) {
    FSignature = FileChangeSignature(Path);
    return;
  }
  SaveDocument(FFileName, Path, *FDoc);
  FSignature = FileChangeSignature(Path);
}

String TIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  TIniDocument& Doc = Current();
  long E = Doc.FindEntry(Section, Ident);
  // The value comes back trimmed, as ParseLine stored it.
  return E < 0 ? Default : Doc.Lines[static_cast<std::size_t>(E)].Value;
}

void TIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  // Invalid names are rejected before any lock is taken or any file is created.
  CheckNames(Section, Ident, Value);
  Change([&](TIniDocument& Doc) {
    Doc.Write(Section, Ident, Value);
    return true;
  });
}

void TIniFile::ReadSection(const String& Section, TStrings* Strings) {
  AssignStrings(Strings, Current().Keys(Section));
}

void TIniFile::ReadSections(TStrings* Strings) { AssignStrings(Strings, Current().SectionNames()); }

void TIniFile::ReadSectionValues(const String& Section, TStrings* Strings) {
  AssignStrings(Strings, Current().Entries(Section));
}

// EraseSection and DeleteKey do not save when nothing was removed.
void TIniFile::EraseSection(const String& Section) {
  Change([&](TIniDocument& Doc) { return Doc.Erase(Section); });
}

void TIniFile::DeleteKey(const String& Section, const String& Ident) {
  Change([&](TIniDocument& Doc) { return Doc.Delete(Section, Ident); });
}

// ---- TMemIniFile ---------------------------------------------------------------------------

TMemIniFile::TMemIniFile(const String& FileName)
    : TCustomIniFile(FileName), FDoc(std::make_unique<TIniDocument>()) {
  // Loads once. Later changes to the file by others are not seen until a Rename with Reload.
  LoadDocumentShared(FFileName, *FDoc);
}

TMemIniFile::~TMemIniFile() = default;

// Unlike the base class, this checks for the header, so an empty section reports true.
bool TMemIniFile::SectionExists(const String& Section) { return FDoc->FindSection(Section) >= 0; }

String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) {
  long E = FDoc->FindEntry(Section, Ident);
  return E < 0 ? Default : FDoc->Lines[static_cast<std::size_t>(E)].Value;
}

void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  CheckNames(Section, Ident, Value);
  // The change stays in memory until UpdateFile.
  FDoc->Write(Section, Ident, Value);
}

void TMemIniFile::ReadSection(const String& Section, TStrings* Strings) {
  AssignStrings(Strings, FDoc->Keys(Section));
}

void TMemIniFile::ReadSections(TStrings* Strings) { AssignStrings(Strings, FDoc->SectionNames()); }

void TMemIniFile::ReadSectionValues(const String& Section, TStrings* Strings) {
  AssignStrings(Strings, FDoc->Entries(Section));
}

void TMemIniFile::EraseSection(const String& Section) { FDoc->Erase(Section); }

void TMemIniFile::DeleteKey(const String& Section, const String& Ident) {
  FDoc->Delete(Section, Ident);
}

void TMemIniFile::UpdateFile() {
  std::string Path = IniPath(FFileName);
  TIniFileLock Lock(Path, true);
  if (!Lock.Held()) RaiseWriteError(FFileName);
  // The file is replaced with the in-memory document, so anything other processes wrote since the
  // load is lost.
  SaveDocument(FFileName, Path, *FDoc);
}

// Encoding is kept, so the next UpdateFile writes an empty file in the encoding that was loaded.
void TMemIniFile::Clear() { FDoc->Lines.clear(); }

void TMemIniFile::GetStrings(TStrings* List) {
  std::vector<String> Texts;
  // The raw lines, comments and blank lines included.
  for (const TIniLine& L : FDoc->Lines) Texts.push_back(L.Text);
  AssignStrings(List, Texts);
}

void TMemIniFile::SetStrings(TStrings* List) {
  std::vector<String> Texts;
  // A null list leaves the document empty.
  if (List)
    for (Integer i = 0; i < List->Count(); ++i) Texts.push_back(List->Strings(i));
  FDoc->SetLines(Texts);
}

void TMemIniFile::Rename(const String& FileName, bool Reload) {
  FFileName = FileName;
  // Without Reload, the current content is kept and the next UpdateFile writes it to the new name.
  if (Reload) LoadDocumentShared(FFileName, *FDoc);
}
