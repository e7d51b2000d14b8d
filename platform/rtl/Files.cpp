#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "DateUtils.h"
#include "Environment.h"
#include "ExceptionBoundary.h"
#include "Exceptions.h"
#include "Registry.h"
#include "SysUtils.h"

namespace {

bool IsSep(Char C) { return C == u'\\' || C == u'/'; }
bool IsSepOrDrive(Char C) { return C == u'\\' || C == u'/' || C == u':'; }
bool IsAsciiLetter(Char C) { return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'); }

bool HasDrive(const String& Path) {
  return Path.size() >= 2 && Path[1] == u':' && IsAsciiLetter(Path[0]);
}

// Index (0-based) of the last separator or drive colon, npos when none.
std::size_t LastDelim(const String& S) {
  for (std::size_t i = S.size(); i-- > 0;)
    if (IsSepOrDrive(S[i])) return i;
  return String::npos;
}

std::string CurrentDirUtf8() {
  std::string Buf(256, '\0');
  for (;;) {
    if (::getcwd(Buf.data(), Buf.size())) {
      Buf.resize(std::char_traits<char>::length(Buf.c_str()));
      return Buf;
    }
    if (errno != ERANGE) return std::string();
    Buf.resize(Buf.size() * 2);
  }
}

// Appends the folders of Text (separated by "\" or "/") to Out, one "/" before each.
void AppendComponents(std::string& Out, std::string_view Text) {
  std::size_t i = 0;
  while (i < Text.size()) {
    while (i < Text.size() && (Text[i] == '/' || Text[i] == '\\')) ++i;
    std::size_t j = i;
    while (j < Text.size() && Text[j] != '/' && Text[j] != '\\') ++j;
    if (j > i) {
      if (Out.empty() || Out.back() != '/') Out += '/';
      Out.append(Text.substr(i, j - i));
    }
    i = j;
  }
  // Keep a trailing separator: "C:\in\" names the folder, and callers may rely on it.
  if (!Text.empty() && (Text.back() == '/' || Text.back() == '\\') &&
      (Out.empty() || Out.back() != '/'))
    Out += '/';
}

// "a/./b/../c" -> "/a/c": "." dropped, ".." removes the folder before it and nothing at the
// start. A trailing separator is kept.
std::string FoldDots(std::string_view Text) {
  std::vector<std::string_view> Parts;
  std::size_t i = 0;
  while (i < Text.size()) {
    std::size_t j = Text.find('/', i);
    if (j == std::string_view::npos) j = Text.size();
    std::string_view Part = Text.substr(i, j - i);
    if (Part == "..") {
      if (!Parts.empty()) Parts.pop_back();
    } else if (!Part.empty() && Part != ".") {
      Parts.push_back(Part);
    }
    i = j + 1;
  }
  std::string Out;
  for (std::string_view Part : Parts) {
    Out += '/';
    Out.append(Part);
  }
  if (!Text.empty() && Text.back() == '/' && (Out.empty() || Out.back() != '/')) Out += '/';
  return Out;
}

// ---- Date and time of files ---------------------------------------------------------------

bool SplitDateTime(TDateTime DT, Word& Y, Word& M, Word& D, Word& H, Word& N, Word& Sec, Word& Ms) {
  if (!std::isfinite(DT) || DT < MinDateTime || DT > MaxDateTime) return false;
  DecodeDateTime(DT, Y, M, D, H, N, Sec, Ms);
  return true;
}

TDateTime UnixTimeToLocalDateTime(time_t Sec, long Nsec) {
  struct tm T;
  if (!::localtime_r(&Sec, &T)) return 0;
  TDateTime Result = 0;
  TryEncodeDateTime(static_cast<Word>(T.tm_year + 1900), static_cast<Word>(T.tm_mon + 1),
                    static_cast<Word>(T.tm_mday), static_cast<Word>(T.tm_hour),
                    static_cast<Word>(T.tm_min), static_cast<Word>(std::min(T.tm_sec, 59)),
                    static_cast<Word>(Nsec / 1000000), Result);
  return Result;
}

bool LocalDateTimeToUnixTime(TDateTime DT, time_t& Sec, long& Nsec) {
  Word Y, M, D, H, N, S, Ms;
  if (!SplitDateTime(DT, Y, M, D, H, N, S, Ms)) return false;
  struct tm T = {};
  T.tm_year = Y - 1900;
  T.tm_mon = M - 1;
  T.tm_mday = D;
  T.tm_hour = H;
  T.tm_min = N;
  T.tm_sec = S;
  T.tm_isdst = -1;
  errno = 0;
  time_t R = ::mktime(&T);
  if (R == static_cast<time_t>(-1) && errno == EOVERFLOW) return false;
  Sec = R;
  Nsec = static_cast<long>(Ms) * 1000000L;
  return true;
}

}  // namespace

// ---- The drive map ----------------------------------------------------------------------

namespace {

const Char* const DriveMapKey = u"Software\\Morvelt\\Drives";

struct TDriveMap {
  std::mutex Lock;
  bool Loaded = false;
  std::string Signature;  // where the store was and when it last changed, at the last read
  std::array<std::string, 26> Roots;
};

TDriveMap& DriveMap() {
  static TDriveMap Map;
  return Map;
}

// Which file holds the store and when it was last replaced. The store writes by temp file
// and rename, so every write gives the file a new identity and time, and the map is read again.
std::string DriveMapStoreSignature() {
  std::string File = RegistryStoreFile(HKEY_CURRENT_USER);
  return File + "|" + FileChangeSignature(File);
}

// Reads the map from the registry store. A map that names no folder at all maps every letter
// to "/" (a machine nobody set up); once it names one, the letters it does not name stay empty:
// they are no drive, and nothing is found on them.
void ReadDriveMap(std::array<std::string, 26>& Roots) {
  for (auto& R : Roots) R.clear();
  bool Any = false;
  try {
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CURRENT_USER);
    if (Reg.OpenKeyReadOnly(DriveMapKey)) {
      for (int i = 0; i < 26; ++i) {
        String Name(1, static_cast<Char>(u'A' + i));
        if (!Reg.ValueExists(Name)) continue;
        try {
          std::string Root = StringToUtf8(Reg.ReadString(Name));
          // The map holds Linux folders; a "\" in one is taken as a separator all the same.
          std::replace(Root.begin(), Root.end(), '\\', '/');
          while (Root.size() > 1 && Root.back() == '/') Root.pop_back();
          if (!Root.empty()) {
            Roots[i] = Root;
            Any = true;
          }
        } catch (const ERegistryException&) {
          // A value of another type is no folder: the letter is not mapped.
          ReportSwallowedException(u"ReadDriveMap");
        }
      }
      Reg.CloseKey();
    }
  } catch (const Exception&) {
    // An unreadable store leaves the map empty: every letter at "/".
    Any = false;
    ReportSwallowedException(u"ReadDriveMap");
  }
  if (!Any)
    for (auto& R : Roots) R = "/";
}

// The map as it is now (read again when the store changed).
std::array<std::string, 26> CurrentDriveRoots() {
  TDriveMap& Map = DriveMap();
  std::lock_guard<std::mutex> Lock(Map.Lock);
  std::string Sig = DriveMapStoreSignature();
  if (!Map.Loaded || Sig != Map.Signature) {
    ReadDriveMap(Map.Roots);
    Map.Signature = Sig;
    Map.Loaded = true;
  }
  return Map.Roots;
}

// True when Path (absolute, dots folded) is Root or lies below it.
bool IsBelow(const std::string& Path, const std::string& Root) {
  if (Root == "/") return !Path.empty() && Path[0] == '/';
  return Path.compare(0, Root.size(), Root) == 0 &&
         (Path.size() == Root.size() || Path[Root.size()] == '/');
}

}  // namespace

void ReloadDriveMap() {
  TDriveMap& Map = DriveMap();
  std::lock_guard<std::mutex> Lock(Map.Lock);
  Map.Loaded = false;
}

std::string DriveRoot(Char Letter) {
  if (Letter >= u'a' && Letter <= u'z') Letter = static_cast<Char>(Letter - u'a' + u'A');
  if (Letter < u'A' || Letter > u'Z') return "/";
  return CurrentDriveRoots()[Letter - u'A'];
}

std::string MappedDriveFolder(const std::string& LinuxPath) {
  std::string Best;
  for (const std::string& Root : CurrentDriveRoots())
    if (!Root.empty() && Root.size() > Best.size() && IsBelow(LinuxPath, Root)) Best = Root;
  return Best;
}

// ---- The path resolver ------------------------------------------------------------------

std::string ResolvePath(const String& Path) {
  if (Path.empty()) return std::string();
  std::string Result;
  if (HasDrive(Path)) {
    // We keep no current folder per drive: "C:" and "C:x" both start at the drive's root.
    // "." and ".." are folded here, by text, as the platform folds them: ".." at the drive's
    // root stays at the root, so "C:\..\x" never leaves the folder the drive is mapped to.
    std::string Root = DriveRoot(Path[0]);
    if (Root.empty()) return std::string();  // no such drive: nothing is there
    std::string Rest;
    AppendComponents(Rest, StringToUtf8(StringView(Path).substr(2)));
    Result = Root;
    if (Result.size() > 1 && Result.back() == '/') Result.pop_back();
    AppendComponents(Result, FoldDots(Rest));
    if (Result.empty()) Result = "/";
  } else if (IsSep(Path[0])) {
    AppendComponents(Result, StringToUtf8(Path));
  } else {
    Result = CurrentDirUtf8();
    if (Result.empty()) {
      // The current folder is gone; hand the relative path to the kernel as it is.
      std::string Rel;
      AppendComponents(Rel, StringToUtf8(Path));
      return Rel.substr(Rel.front() == '/' ? 1 : 0);
    }
    // Inside a mapped drive's folder a relative path is a path on that drive: ".." is folded
    // by text and stops at the drive's root, as "C:..\x" does.
    std::string Root = MappedDriveFolder(Result);
    if (!Root.empty() && Root != "/") {
      std::string Rest = Result.substr(Root.size());
      AppendComponents(Rest, StringToUtf8(Path));
      Result = Root;
      AppendComponents(Result, FoldDots(Rest));
    } else {
      AppendComponents(Result, StringToUtf8(Path));
    }
  }
  return Result;
}

// ---- Files and folders ------------------------------------------------------------------

namespace {

bool StatPath(const String& Path, struct stat& St) {
  std::string P = ResolvePath(Path);
  return !P.empty() && ::stat(P.c_str(), &St) == 0;
}

}  // namespace

bool FileExists(const String& FileName) {
  struct stat St;
  return StatPath(FileName, St) && !S_ISDIR(St.st_mode);
}

bool DirectoryExists(const String& Directory) {
  struct stat St;
  return StatPath(Directory, St) && S_ISDIR(St.st_mode);
}

bool CreateDir(const String& Dir) {
  std::string P = ResolvePath(Dir);
  return !P.empty() && ::mkdir(P.c_str(), 0777) == 0;
}

bool ForceDirectories(const String& Dir) {
  std::string P = ResolvePath(Dir);
  if (P.empty()) return false;
  while (P.size() > 1 && P.back() == '/') P.pop_back();
  // Create every level from the top; levels that exist already are passed.
  for (std::size_t i = 1; i <= P.size(); ++i) {
    if (i < P.size() && P[i] != '/') continue;
    std::string Level = P.substr(0, i);
    if (::mkdir(Level.c_str(), 0777) != 0 && errno != EEXIST) {
      struct stat St;
      if (::stat(Level.c_str(), &St) != 0 || !S_ISDIR(St.st_mode)) return false;
    }
  }
  struct stat St;
  return ::stat(P.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool RemoveDir(const String& Dir) {
  std::string P = ResolvePath(Dir);
  return !P.empty() && ::rmdir(P.c_str()) == 0;
}

bool DeleteFile(const String& FileName) {
  std::string P = ResolvePath(FileName);
  return !P.empty() && ::unlink(P.c_str()) == 0;
}

bool RenameFile(const String& OldName, const String& NewName) {
  std::string From = ResolvePath(OldName), To = ResolvePath(NewName);
  if (From.empty() || To.empty()) return false;
  // The platform's rename never replaces an existing target.
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat St;
  if (::lstat(To.c_str(), &St) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(From.c_str(), To.c_str()) == 0;
}

bool CopyFile(const String& ExistingFileName, const String& NewFileName, bool FailIfExists) {
  std::string From = ResolvePath(ExistingFileName), To = ResolvePath(NewFileName);
  if (From.empty() || To.empty()) return false;
  TFileHandle In = TFileHandle::Open(From, O_RDONLY);
  if (!In) return false;
  struct stat Src {};
  if (::fstat(In.Get(), &Src) != 0) return false;
  if (S_ISDIR(Src.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // Copying a file onto itself would truncate it before reading it.
  struct stat Dst;
  bool TargetExisted = ::stat(To.c_str(), &Dst) == 0;
  if (TargetExisted && Dst.st_dev == Src.st_dev && Dst.st_ino == Src.st_ino) {
    errno = EEXIST;
    return false;
  }
  TFileHandle Out = TFileHandle::Open(To, O_WRONLY | O_CREAT | (FailIfExists ? O_EXCL : O_TRUNC),
                                      Src.st_mode & 07777);
  if (!Out) return false;
  bool Ok = CopyData(In.Get(), Out.Get());
  int E = errno;
  if (Ok) {
    // The copy keeps the permission bits and the time of the last change, as the platform's does.
    ::fchmod(Out.Get(), Src.st_mode & 07777);
    struct timespec Times[2] = {Src.st_atim, Src.st_mtim};
    ::futimens(Out.Get(), Times);
  }
  if (!Out.Close() && Ok) {
    Ok = false;
    E = errno;
  }
  if (!Ok) {
    if (!TargetExisted) ::unlink(To.c_str());
    errno = E;
  }
  return Ok;
}

Int64 FileSize(const String& FileName) {
  struct stat St;
  if (!StatPath(FileName, St) || S_ISDIR(St.st_mode)) return -1;
  return static_cast<Int64>(St.st_size);
}

bool FileAge(const String& FileName, TDateTime& FileDateTime) {
  struct stat St;
  if (!StatPath(FileName, St)) return false;
  FileDateTime = UnixTimeToLocalDateTime(St.st_mtim.tv_sec, St.st_mtim.tv_nsec);
  return true;
}

TDateTime FileAge(const String& FileName) {
  TDateTime Result;
  return FileAge(FileName, Result) ? Result : -1;
}

bool FileSetDate(const String& FileName, TDateTime Age) {
  std::string P = ResolvePath(FileName);
  if (P.empty()) return false;
  struct timespec Times[2];
  Times[0].tv_nsec = UTIME_OMIT;
  Times[0].tv_sec = 0;
  if (!LocalDateTimeToUnixTime(Age, Times[1].tv_sec, Times[1].tv_nsec)) return false;
  return ::utimensat(AT_FDCWD, P.c_str(), Times, 0) == 0;
}

Integer DateTimeToFileDate(TDateTime DateTime) {
  Word Y, M, D, H, N, Sec, Ms;
  if (!SplitDateTime(DateTime, Y, M, D, H, N, Sec, Ms)) return 0;
  if (Y < 1980 || Y > 2107) return 0;
  Cardinal Packed = (static_cast<Cardinal>(Y - 1980) << 25) | (static_cast<Cardinal>(M) << 21) |
                    (static_cast<Cardinal>(D) << 16) | (static_cast<Cardinal>(H) << 11) |
                    (static_cast<Cardinal>(N) << 5) | (Sec / 2u);
  return static_cast<Integer>(Packed);
}

TDateTime FileDateToDateTime(Integer FileDate) {
  Cardinal P = static_cast<Cardinal>(FileDate);
  Word Y = static_cast<Word>((P >> 25) + 1980), M = (P >> 21) & 15, D = (P >> 16) & 31;
  Word H = (P >> 11) & 31, N = (P >> 5) & 63, Sec = static_cast<Word>((P & 31) * 2);
  TDateTime Result;
  if (!TryEncodeDateTime(Y, M, D, H, N, Sec, 0, Result)) return 0;
  return Result;
}

String GetCurrentDir() { return Utf8ToString(CurrentDirUtf8()); }

bool SetCurrentDir(const String& Dir) {
  std::string P = ResolvePath(Dir);
  return !P.empty() && ::chdir(P.c_str()) == 0;
}

String ExpandFileName(const String& FileName) {
  if (FileName.empty()) return String();
  String Prefix;
  String Rest;
  Char Sep;
  if (HasDrive(FileName)) {
    Prefix = FileName.substr(0, 2) + u"\\";
    Rest = FileName.substr(2);
    Sep = u'\\';
  } else {
    Prefix = u"/";
    Rest = IsSep(FileName[0]) ? FileName : GetCurrentDir() + u"/" + FileName;
    Sep = u'/';
  }
  std::vector<String> Parts;
  std::size_t i = 0;
  while (i < Rest.size()) {
    while (i < Rest.size() && IsSep(Rest[i])) ++i;
    std::size_t j = i;
    while (j < Rest.size() && !IsSep(Rest[j])) ++j;
    String Part = Rest.substr(i, j - i);
    if (Part == u"..") {
      if (!Parts.empty()) Parts.pop_back();
    } else if (!Part.empty() && Part != u".") {
      Parts.push_back(Part);
    }
    i = j;
  }
  String Result = Prefix;
  for (std::size_t k = 0; k < Parts.size(); ++k) {
    if (k) Result += Sep;
    Result += Parts[k];
  }
  if (!Parts.empty() && IsSep(FileName.back())) Result += Sep;
  return Result;
}

// ---- Path text --------------------------------------------------------------------------

String ExtractFilePath(const String& FileName) {
  std::size_t I = LastDelim(FileName);
  return I == String::npos ? String() : FileName.substr(0, I + 1);
}

String ExtractFileDir(const String& FileName) {
  std::size_t I = LastDelim(FileName);
  if (I == String::npos) return String();
  // "C:\x" -> "C:\" and "\x" -> "\": the root keeps its separator.
  if (I > 0 && IsSep(FileName[I]) && !IsSepOrDrive(FileName[I - 1])) return FileName.substr(0, I);
  return FileName.substr(0, I + 1);
}

String ExtractFileName(const String& FileName) {
  std::size_t I = LastDelim(FileName);
  return I == String::npos ? FileName : FileName.substr(I + 1);
}

String ExtractFileExt(const String& FileName) {
  for (std::size_t i = FileName.size(); i-- > 0;) {
    if (FileName[i] == u'.') return FileName.substr(i);
    if (IsSepOrDrive(FileName[i])) break;
  }
  return String();
}

String ExtractFileDrive(const String& FileName) {
  if (HasDrive(FileName)) return FileName.substr(0, 2);
  // "\\server\share\..." -> "\\server\share"
  if (FileName.size() >= 2 && IsSep(FileName[0]) && IsSep(FileName[1])) {
    std::size_t Seps = 0;
    std::size_t i = 2;
    for (; i < FileName.size(); ++i)
      if (IsSep(FileName[i]) && ++Seps == 2) break;
    return FileName.substr(0, i);
  }
  return String();
}

String ChangeFileExt(const String& FileName, const String& Extension) {
  for (std::size_t i = FileName.size(); i-- > 0;) {
    if (FileName[i] == u'.') return FileName.substr(0, i) + Extension;
    if (IsSepOrDrive(FileName[i])) break;
  }
  return FileName + Extension;
}

String IncludeTrailingPathDelimiter(const String& S) {
  if (!S.empty() && IsSep(S.back())) return S;
  bool LinuxForm = S.find(u'/') != String::npos && S.find(u'\\') == String::npos;
  return S + (LinuxForm ? u'/' : PathDelim);
}

String IncludeTrailingBackslash(const String& S) { return IncludeTrailingPathDelimiter(S); }

String ExcludeTrailingPathDelimiter(const String& S) {
  if (!S.empty() && IsSep(S.back())) return S.substr(0, S.size() - 1);
  return S;
}

String ExcludeTrailingBackslash(const String& S) { return ExcludeTrailingPathDelimiter(S); }

bool IsPathDelimiter(const String& S, Integer Index) {
  return Index >= 1 && static_cast<std::size_t>(Index) <= S.size() && IsSep(S[Index - 1]);
}

// ---- Searching folders ------------------------------------------------------------------

namespace {

// "*" any run, "?" one character; both sides already folded.
bool GlobMatch(StringView Name, StringView Pat) {
  std::size_t n = 0, p = 0, StarP = StringView::npos, StarN = 0;
  while (n < Name.size()) {
    if (p < Pat.size() && (Pat[p] == u'?' || Pat[p] == Name[n])) {
      ++n;
      ++p;
    } else if (p < Pat.size() && Pat[p] == u'*') {
      StarP = p++;
      StarN = n;
    } else if (StarP != StringView::npos) {
      p = StarP + 1;
      n = ++StarN;
    } else {
      return false;
    }
  }
  while (p < Pat.size() && Pat[p] == u'*') ++p;
  return p == Pat.size();
}

}  // namespace

bool MatchesWildcard(const String& Name, const String& Pattern) {
  // Names compare without regard to case, Czech letters included, as the platform's do.
  const String N = AnsiUpperCase(Name), P = AnsiUpperCase(Pattern);
  bool NameHasDot = N.find(u'.') != String::npos;
  if (P.size() >= 2 && P.compare(P.size() - 2, 2, u".*") == 0) {
    // "x*.*" also takes names without any dot, as "x*" would.
    if (GlobMatch(N, P)) return true;
    return !NameHasDot && GlobMatch(N, StringView(P).substr(0, P.size() - 2));
  }
  if (!P.empty() && P.back() == u'.') {
    // A trailing dot stands for "no extension".
    return !NameHasDot && GlobMatch(N, StringView(P).substr(0, P.size() - 1));
  }
  return GlobMatch(N, P);
}

struct TFindState {
  DIR* Dir = nullptr;
  std::string Folder;  // resolved, with trailing "/"
  String Pattern;
  ~TFindState() {
    if (Dir) ::closedir(Dir);
  }
};

namespace {

// Fills F from one directory entry; false when the entry cannot be examined.
bool DescribeEntry(TFindState& State, const char* EntryName, TSearchRec& F) {
  std::string Full = State.Folder + EntryName;
  struct stat St;
  Integer Attr = 0;
  struct stat Ln;
  bool IsLink = ::lstat(Full.c_str(), &Ln) == 0 && S_ISLNK(Ln.st_mode);
  if (::stat(Full.c_str(), &St) != 0) {
    // A link to nothing is still an entry of the folder; describe the link itself.
    if (!IsLink) return false;
    St = Ln;
  }
  if (IsLink) Attr |= faSymLink;
  if (S_ISDIR(St.st_mode))
    Attr |= faDirectory;
  else if (S_ISREG(St.st_mode))
    Attr |= faArchive;
  else
    Attr |= faSysFile;
  if (EntryName[0] == '.' && std::string_view(EntryName) != "." &&
      std::string_view(EntryName) != "..")
    Attr |= faHidden;
  // Read-only: no write bit at all, or this user may not write it.
  if ((St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      (::access(Full.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)))
    Attr |= faReadOnly;
  F.Name = Utf8ToString(EntryName);
  F.Attr = Attr;
  F.Size = S_ISDIR(St.st_mode) ? 0 : static_cast<Int64>(St.st_size);
  F.TimeStamp = UnixTimeToLocalDateTime(St.st_mtim.tv_sec, St.st_mtim.tv_nsec);
  F.Time = DateTimeToFileDate(F.TimeStamp);
  return true;
}

Integer FindMatching(TSearchRec& F) {
  TFindState& State = *F.FindHandle;
  while (State.Dir) {
    errno = 0;
    struct dirent* E = ::readdir(State.Dir);
    if (!E) return ERROR_NO_MORE_FILES;
    if (!MatchesWildcard(Utf8ToString(E->d_name), State.Pattern)) continue;
    TSearchRec Found;
    if (!DescribeEntry(State, E->d_name, Found)) continue;
    if (Found.Attr & F.ExcludeAttr) continue;
    F.Name = std::move(Found.Name);
    F.Attr = Found.Attr;
    F.Size = Found.Size;
    F.Time = Found.Time;
    F.TimeStamp = Found.TimeStamp;
    return 0;
  }
  return ERROR_NO_MORE_FILES;
}

}  // namespace

Integer FindFirst(const String& Path, Integer Attr, TSearchRec& F) {
  FindClose(F);
  String Folder = ExtractFilePath(Path);
  String Pattern = Path.substr(Folder.size());
  if (Folder.empty())
    Folder = u".";  // a bare pattern searches the current folder
  else if (Folder.size() == 2 && HasDrive(Folder))
    Folder += u'\\';
  auto State = std::make_shared<TFindState>();
  State->Folder = ResolvePath(Folder);
  if (State->Folder.empty() || State->Folder.back() != '/') State->Folder += '/';
  State->Pattern = Pattern;
  F.ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  State->Dir = ::opendir(State->Folder.c_str());
  if (!State->Dir) return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND;
  if (Pattern.empty()) return ERROR_FILE_NOT_FOUND;
  F.FindHandle = State;
  Integer R = FindMatching(F);
  if (R != 0) {
    F.FindHandle.reset();
    return ERROR_FILE_NOT_FOUND;
  }
  return 0;
}

Integer FindNext(TSearchRec& F) {
  if (!F.FindHandle) return ERROR_NO_MORE_FILES;
  return FindMatching(F);
}

void FindClose(TSearchRec& F) { F.FindHandle.reset(); }

std::vector<TSearchRec> FindSorted(const String& Path, Integer Attr) {
  std::vector<TSearchRec> Result;
  TSearchRec F;
  for (Integer R = FindFirst(Path, Attr, F); R == 0; R = FindNext(F)) {
    if (F.Name == u"." || F.Name == u"..") continue;
    TSearchRec Copy = F;
    Copy.FindHandle.reset();
    Result.push_back(std::move(Copy));
  }
  FindClose(F);
  std::stable_sort(Result.begin(), Result.end(), [](const TSearchRec& A, const TSearchRec& B) {
    String KA = AnsiUpperCase(A.Name), KB = AnsiUpperCase(B.Name);
    return KA != KB ? KA < KB : A.Name < B.Name;
  });
  return Result;
}

// ---- The program and its surroundings ---------------------------------------------------

String GetTempDir() {
  std::string Dir = StringToUtf8(GetEnvironmentVariable(u"TMPDIR"));
  if (Dir.empty()) Dir = "/tmp";
  if (Dir.back() != '/') Dir += '/';
  return Utf8ToString(Dir);
}

namespace {

std::mutex CommandLineLock;
std::vector<String> CommandLineArgs;  // argv[1..]

String ReadExeName() {
  std::string Buf(4096, '\0');
  ssize_t N = ::readlink("/proc/self/exe", Buf.data(), Buf.size());
  if (N <= 0) return String();
  Buf.resize(static_cast<std::size_t>(N));
  return Utf8ToString(Buf);
}

}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
  std::lock_guard<std::mutex> Lock(CommandLineLock);
  CommandLineArgs.clear();
  for (int i = 1; i < argc; ++i) CommandLineArgs.push_back(Utf8ToString(argv[i] ? argv[i] : ""));
}

Integer ParamCount() {
  std::lock_guard<std::mutex> Lock(CommandLineLock);
  return static_cast<Integer>(CommandLineArgs.size());
}

String ParamStr(Integer Index) {
  if (Index == 0) return ExeName();
  std::lock_guard<std::mutex> Lock(CommandLineLock);
  if (Index < 0 || static_cast<std::size_t>(Index) > CommandLineArgs.size()) return String();
  return CommandLineArgs[static_cast<std::size_t>(Index) - 1];
}

String ExeName() {
  static const String Name = ReadExeName();
  return Name;
}

String ExeFolder() { return ExtractFilePath(ExeName()); }
