/*
 * Implements the descriptor layer. Open, read, write, fsync, fchmod, close, rename and unlink go
 * through the replaceable FileSystemCalls table, a copy of SystemFileCalls, and opens, reads,
 * writes and fsyncs are retried on EINTR. TFileHandle owns descriptors, and the transfer loops
 * finish short reads and writes. AtomicWriteFile writes a uniquely named temporary beside the
 * target, flushes it, renames it over the target and flushes the folder. RemoveStaleTempFiles
 * finds leftover temporaries by the same name shape.
 */
#include "FileIO.h"
#include "FileSystemCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The temporary name is target, marker, then TempSuffixLength characters of TempAlphabet;
// RemoveStaleTempFiles matches only that shape, so these three must change together.
constexpr const char* TempMarker = ".tmp-";
constexpr std::size_t TempSuffixLength = 6;
constexpr const char* TempAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Example: "/a/b.txt" gives "/a", "/b.txt" gives "/" and "b.txt" gives ".", so the result is never
// empty.
std::string FolderOf(const std::string& Path) {
  std::size_t Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  if (Slash == 0) return "/";
  return Path.substr(0, Slash);
}

std::string NameOf(const std::string& Path) {
  std::size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string RandomSuffix() {
  unsigned char Bytes[TempSuffixLength];
  // Any result short of a full buffer, including a partial fill, sends the bytes through the
  // fallback below.
  if (::getrandom(Bytes, sizeof Bytes, 0) != static_cast<ssize_t>(sizeof Bytes)) {
    // No entropy at hand: the time and the process still make a name that O_EXCL checks.
    unsigned long long Seed =
        static_cast<unsigned long long>(::getpid()) * 2654435761ULL ^
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(&Bytes));
    for (auto& B : Bytes) {
      Seed = Seed * 6364136223846793005ULL + 1442695040888963407ULL;
      B = static_cast<unsigned char>(Seed >> 33);
    }
  }
  std::string Out;
  for (unsigned char B : Bytes) Out.push_back(TempAlphabet[B % 62]);
  return Out;
}

bool IsTempSuffix(std::string_view S) {
  if (S.size() != TempSuffixLength) return false;
  for (char C : S)
    if (!std::strchr(TempAlphabet, C) || C == '\0') return false;
  return true;
}

}  // namespace

// ---- System calls ----------------------------------------------------------------------

const TFileSystemCalls& SystemFileCalls() {
  // The open entry is a lambda because ::open is variadic, so its address does not have the
  // three-argument type the table needs.
  static const TFileSystemCalls Calls{
      [](const char* Path, int Flags, mode_t Mode) { return ::open(Path, Flags, Mode); },
      &::read,
      &::write,
      &::fsync,
      &::fchmod,
      &::close,
      &::rename,
      &::unlink,
  };
  return Calls;
}

TFileSystemCalls& FileSystemCalls() {
  // A mutable copy made on first use; replacing an entry reroutes every call in this file that
  // goes through FileSystemCalls.
  static TFileSystemCalls Calls = SystemFileCalls();
  return Calls;
}

// ---- TFileHandle -----------------------------------------------------------------------

TFileHandle TFileHandle::Open(const std::string& Path, int Flags, mode_t Mode) {
  int Fd = RetryOnInterrupt(
      [&] { return FileSystemCalls().Open(Path.c_str(), Flags | O_CLOEXEC, Mode); });
  return TFileHandle(Fd);
}

void TFileHandle::Reset(int Fd) {
  if (FFd >= 0) {
    // errno is kept across the close so a caller still sees the error of its own earlier call
    // after Reset or a move assignment.
    int Saved = errno;
    FileSystemCalls().Close(FFd);  // Linux frees the descriptor even when close fails; never close twice
    errno = Saved;
  }
  FFd = Fd;
}

bool TFileHandle::Close() {
  if (FFd < 0) return true;
  int Fd = Release();
  // EINTR counts as success: the descriptor is already gone, and closing again could hit one
  // another thread just opened.
  return FileSystemCalls().Close(Fd) == 0 || errno == EINTR;
}

// ---- Transfers -------------------------------------------------------------------------

bool ReadExactly(int Fd, void* Buffer, std::size_t Count, std::size_t* Done) {
  std::size_t Got = 0;
  char* P = static_cast<char*>(Buffer);
  bool Ok = true;
  while (Got < Count) {
    ssize_t N = RetryOnInterrupt([&] { return FileSystemCalls().Read(Fd, P + Got, Count - Got); });
    if (N < 0) {
      Ok = false;
      break;
    }
    // Example: a Count of 10 on a 4-byte file reads 4, then gets 0 here, leaving Done at 4 and
    // returning false.
    if (N == 0) {
      errno = 0;
      Ok = false;
      break;
    }
    Got += static_cast<std::size_t>(N);
  }
  if (Done) *Done = Got;
  return Ok;
}

bool ReadToEnd(int Fd, std::string& Out) {
  char Buf[65536];
  for (;;) {
    ssize_t N = RetryOnInterrupt([&] { return FileSystemCalls().Read(Fd, Buf, sizeof Buf); });
    if (N < 0) return false;
    if (N == 0) return true;
    Out.append(Buf, static_cast<std::size_t>(N));
  }
}

bool WriteAll(int Fd, const void* Data, std::size_t Count) {
  const char* P = static_cast<const char*>(Data);
  std::size_t Done = 0;
  while (Done < Count) {
    ssize_t N = RetryOnInterrupt([&] { return FileSystemCalls().Write(Fd, P + Done, Count - Done); });
    if (N < 0) return false;
    // A write of 0 bytes for a nonzero count would loop forever, so it is turned into an EIO
    // failure.
    if (N == 0) {
      errno = EIO;
      return false;
    }
    Done += static_cast<std::size_t>(N);
  }
  return true;
}

bool CopyData(int In, int Out) {
  char Buf[65536];
  for (;;) {
    ssize_t N = RetryOnInterrupt([&] { return FileSystemCalls().Read(In, Buf, sizeof Buf); });
    if (N < 0) return false;
    if (N == 0) return true;
    if (!WriteAll(Out, Buf, static_cast<std::size_t>(N))) return false;
  }
}

bool IsRegularFile(const std::string& Path) {
  struct stat St;
  return !Path.empty() && ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool ReadFileBytes(const std::string& LinuxPath, std::string& Out) {
  Out.clear();
  TFileHandle F = TFileHandle::Open(LinuxPath, O_RDONLY);
  if (!F) return false;
  if (!ReadToEnd(F.Get(), Out)) {
    Out.clear();
    return false;
  }
  return true;
}

std::string FileChangeSignature(const std::string& LinuxPath) {
  struct stat St;
  // Device and inode change when a save renames a new file in; size and nanosecond modification
  // time catch writes in place.
  if (::stat(LinuxPath.c_str(), &St) != 0) return "-";
  return std::to_string(St.st_dev) + ":" + std::to_string(St.st_ino) + ":" +
         std::to_string(St.st_size) + ":" + std::to_string(St.st_mtim.tv_sec) + "." +
         std::to_string(St.st_mtim.tv_nsec);
}

// ---- Atomic saves ----------------------------------------------------------------------

std::string FileSaveTarget(const std::string& Path) {
  std::string Current = Path;
  for (int Depth = 0; Depth < 40; ++Depth) {  // the kernel's own limit on chained links
    struct stat St;
    // Stops at the first path that is not a link, including a missing one, so a dangling link
    // yields its absent target as the file to create.
    if (::lstat(Current.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) return Current;
    std::string Target(PATH_MAX, '\0');
    ssize_t N = ::readlink(Current.c_str(), Target.data(), Target.size());
    if (N <= 0) return Current;
    Target.resize(static_cast<std::size_t>(N));
    // A relative link target is resolved against the link's own folder. Example: /etc/app.conf
    // pointing to conf/app gives /etc/conf/app.
    Current = Target[0] == '/' ? Target : FolderOf(Current) + "/" + Target;
  }
  return Current;
}

bool AtomicWriteFile(const std::string& Path, std::string_view Data,
                     const TAtomicWriteOptions& Options) {
  const std::string Target = Options.FollowLinks ? FileSaveTarget(Path) : Path;
  const std::string Folder = FolderOf(Target);
  struct stat Old;
  bool Existed = ::stat(Target.c_str(), &Old) == 0;
  // Only a regular file may be replaced. A folder gives EISDIR and any other kind gives EINVAL,
  // before anything is created.
  if (Existed && !S_ISREG(Old.st_mode)) {
    errno = S_ISDIR(Old.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  std::string Temp;
  TFileHandle F;
  // Up to 100 names are tried. Only a collision (EEXIST) moves on to a new suffix; any other open
  // error ends the save at once.
  for (int Attempt = 0; Attempt < 100 && !F; ++Attempt) {
    Temp = Target + TempMarker + RandomSuffix();
    F = TFileHandle::Open(Temp, O_WRONLY | O_CREAT | O_EXCL, Options.NewFileMode);
    if (!F && errno != EEXIST) return false;
  }
  if (!F) return false;
  bool Ok = WriteAll(F.Get(), Data);
  if (Ok && Existed) {
    // The new file takes the old one's place with its permissions and, where we may, its group.
    Ok = FileSystemCalls().Fchmod(F.Get(), Old.st_mode & 07777) == 0;
    if (Ok && (Old.st_uid != ::geteuid() || Old.st_gid != ::getegid())) {
      if (::fchown(F.Get(), Old.st_uid, Old.st_gid) != 0)
        errno = 0;  // not ours to give: keep going
    }
  }
  Ok = Ok && RetryOnInterrupt([&] { return FileSystemCalls().Fsync(F.Get()); }) == 0;
  // Saved keeps the reason of the first failing step; a later step replaces it only if it is the
  // first to fail.
  int Saved = errno;
  if (!F.Close() && Ok) {
    Ok = false;
    Saved = errno;
  }
  // The rename comes only after the data is flushed and the handle closed, so a reader of Target
  // sees the whole old file or the whole new one.
  if (Ok && FileSystemCalls().Rename(Temp.c_str(), Target.c_str()) != 0) {
    Ok = false;
    Saved = errno;
  }
  if (!Ok) {
    FileSystemCalls().Unlink(Temp.c_str());
    errno = Saved;
    return false;
  }
  // The rename itself is durable only once the folder is flushed.
  TFileHandle Dir = TFileHandle::Open(Folder, O_RDONLY | O_DIRECTORY);
  // A folder that cannot be opened or flushed does not fail the save: the new file is already in
  // place.
  if (Dir) RetryOnInterrupt([&] { return FileSystemCalls().Fsync(Dir.Get()); });
  return true;
}

void RemoveStaleTempFiles(const std::string& Path) {
  const std::string Target = FileSaveTarget(Path);
  const std::string Folder = FolderOf(Target);
  const std::string Prefix = NameOf(Target) + TempMarker;
  DIR* D = ::opendir(Folder.c_str());
  if (!D) return;
  while (struct dirent* E = ::readdir(D)) {
    std::string_view Name(E->d_name);
    if (Name.size() != Prefix.size() + TempSuffixLength ||
        Name.compare(0, Prefix.size(), Prefix) != 0)
      continue;
    if (!IsTempSuffix(Name.substr(Prefix.size()))) continue;
    std::string Full = Folder + "/" + std::string(Name);
    struct stat St;
    // lstat rather than stat, so a link with a matching name is left alone and only regular files
    // are removed.
    if (::lstat(Full.c_str(), &St) == 0 && S_ISREG(St.st_mode)) ::unlink(Full.c_str());
  }
  ::closedir(D);
}

// ---- Locks -----------------------------------------------------------------------------

TFileLock::TFileLock(const std::string& DataPath, bool Exclusive) {
  // Readers never create the lock file: a reader of a file nobody has written through this
  // layer needs no lock, and reading leaves no trace in the folder.
  TFileHandle F = Exclusive ? TFileHandle::Open(DataPath + ".lock", O_RDWR | O_CREAT, 0600)
                            : TFileHandle::Open(DataPath + ".lock", O_RDONLY);
  if (!F) return;
  // flock blocks until the lock is granted. On failure F closes as it goes out of scope and the
  // lock stays unheld.
  if (RetryOnInterrupt([&] { return ::flock(F.Get(), Exclusive ? LOCK_EX : LOCK_SH); }) != 0)
    return;
  FHandle = std::move(F);
}
