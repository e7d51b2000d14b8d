#include "ToolFiles.h"

#include "FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ToolFiles {

long FaultCount(const char* Point) {
#ifdef RIDERO_TEST_HOOKS
  const char* fault = std::getenv("MORVELT_RIDERO_FAULT");
  std::size_t len = std::strlen(Point);
  if (!fault || std::strncmp(fault, Point, len) != 0 || fault[len] != ':') return -1;
  char* end = nullptr;
  long count = std::strtol(fault + len + 1, &end, 10);
  return end != fault + len + 1 && *end == '\0' && count >= 0 ? count : -1;
#else
  (void)Point;
  return -1;
#endif
}

namespace {

constexpr char Prefix[] = ".ridero-";
constexpr std::size_t PrefixLen = sizeof Prefix - 1;

mode_t OrdinaryMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool IsEntry(int Dir, const std::string& Name, struct stat* St = nullptr) {
  struct stat st;
  return ::fstatat(Dir, Name.c_str(), St ? St : &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// True when Fd is still the entry Name of Dir (nobody removed or replaced it meanwhile).
bool StillNamed(int Dir, const std::string& Name, int Fd) {
  struct stat a, b;
  return ::fstat(Fd, &a) == 0 && IsEntry(Dir, Name, &b) && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Everything inside the folder Fd (not the folder itself); the folder Fd is left open.
void RemoveContents(int Fd, int Depth = 0) {
  int dup = ::dup(Fd);
  if (dup < 0) return;
  DIR* d = ::fdopendir(dup);
  if (!d) {
    ::close(dup);
    return;
  }
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (::unlinkat(Fd, e->d_name, 0) == 0) continue;
    if ((errno == EISDIR || errno == EPERM) && Depth < 4) {
      int sub = ::openat(Fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        RemoveContents(sub, Depth + 1);
        ::close(sub);
      }
      ::unlinkat(Fd, e->d_name, AT_REMOVEDIR);
    }
  }
  ::closedir(d);
}

// Renames Name from one folder to another unless the target name is taken (EEXIST then). File
// systems without an atomic "no replace" (some network ones) get a check and a rename.
bool MoveNoReplace(int FromDir, const std::string& Name, int ToDir) {
  if (::renameat2(FromDir, Name.c_str(), ToDir, Name.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (IsEntry(ToDir, Name)) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(FromDir, Name.c_str(), ToDir, Name.c_str()) == 0;
}

// What identifies a delivered file in the journal: device, inode, size and modification time.
// A move keeps all four; an edit or a replacement changes at least one.
std::string IdentityText(const struct stat& St) {
  return std::to_string(St.st_dev) + " " + std::to_string(St.st_ino) + " " +
         std::to_string(St.st_size) + " " + std::to_string(St.st_mtim.tv_sec) + "." +
         std::to_string(St.st_mtim.tv_nsec);
}

// Reads the next NUL-ended record of the journal; false at its end or at a record a kill cut
// short.
bool NextRecord(std::FILE* F, char*& Line, std::size_t& Cap, std::string& Out) {
  ssize_t len = ::getdelim(&Line, &Cap, '\0', F);
  if (len <= 0 || Line[len - 1] != '\0') return false;
  Out.assign(Line, std::size_t(len - 1));
  return true;
}

// Takes back what a decryption folder delivered, from its journal alone: a file that left n/
// is taken back from the destination only while it is still the file that was moved (device,
// inode, size and time as journalled); a file the user changed or put there since stays, and
// the older file it replaced is then given up. A file in o/ (what a new file replaced) goes back
// only where its name is free. Without a journal the run had delivered everything (or nothing
// yet) and there is nothing to do.
// True when there was a journal, that is, a delivery to take back.
bool RollBack(int Dest, int Dir) {
  int list = ::openat(Dir, "list", O_RDONLY | O_CLOEXEC);
  if (list < 0) return false;
  std::FILE* f = ::fdopen(list, "r");
  if (!f) {
    ::close(list);
    return false;
  }
  int fresh = ::openat(Dir, "n", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int old = ::openat(Dir, "o", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  char* line = nullptr;
  std::size_t cap = 0;
  std::string name, identity;
  // A record cut short by the kill was never moved: the journal is complete before any move.
  while (fresh >= 0 && old >= 0 && NextRecord(f, line, cap, name) &&
         NextRecord(f, line, cap, identity)) {
    bool waiting = IsEntry(fresh, name);
    bool takenBack = false;
    struct stat st;
    if (!waiting && IsEntry(Dest, name, &st) && S_ISREG(st.st_mode) &&
        IdentityText(st) == identity)
      takenBack = ::renameat(Dest, name.c_str(), fresh, name.c_str()) == 0;
    if ((waiting || takenBack) && IsEntry(old, name))
      MoveNoReplace(old, name, Dest);
  }
  std::free(line);
  if (fresh >= 0) ::close(fresh);
  if (old >= 0) ::close(old);
  std::fclose(f);
  ::fsync(Dest);
  return true;
}

// Removes a whole decryption folder, Dir being open on it; true when it held a delivery that
// was taken back.
bool RemoveDeliveryFolder(int Dest, int Dir, const std::string& Name) {
  bool tookBack = RollBack(Dest, Dir);
  RemoveContents(Dir);
  ::unlinkat(Dest, Name.c_str(), AT_REMOVEDIR);
  return tookBack;
}

// Creates a temporary entry in Folder and locks it; Path gets its full path. Retries when a
// cleaning run removed it between creation and lock.
int CreateLocked(const std::string& Folder, bool AsFolder, std::string& Path) {
  int dirFd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return -1;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    std::string path = Folder + "/" + Prefix + "XXXXXX";
    if (AsFolder) {
      if (!::mkdtemp(path.data())) break;
      fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else {
      fd = ::mkostemp(path.data(), O_CLOEXEC);
    }
    if (fd < 0) break;
    if (::flock(fd, LOCK_EX) != 0 || !StillNamed(dirFd, path.substr(Folder.size() + 1), fd)) {
      ::close(fd);
      fd = -1;
      continue;
    }
    Path = path;
  }
  ::close(dirFd);
  return fd;
}

}  // namespace

long ReadSome(int Fd, void* Data, std::size_t Size) {
  return long(RetryOnInterrupt([&] { return ::read(Fd, Data, Size); }));
}

bool IsTemporaryName(const std::string& Name) {
  if (Name.size() != PrefixLen + 6 || Name.compare(0, PrefixLen, Prefix) != 0) return false;
  for (std::size_t i = PrefixLen; i < Name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(Name[i]);
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::size_t RemoveStaleTemporaries(const std::string& Folder) {
  std::size_t tookBack = 0;
  int dest = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dest < 0) return 0;
  int dup = ::dup(dest);
  DIR* d = dup >= 0 ? ::fdopendir(dup) : nullptr;
  if (!d) {
    if (dup >= 0) ::close(dup);
    ::close(dest);
    return 0;
  }
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (!IsTemporaryName(name)) continue;
    int fd = ::openat(dest, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    // Only what this user's runs make, and only when no living run holds it.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(dest, name, fd)) {
      if (S_ISREG(st.st_mode))
        ::unlinkat(dest, name.c_str(), 0);
      else if (S_ISDIR(st.st_mode) && RemoveDeliveryFolder(dest, fd, name))
        ++tookBack;
    }
    ::close(fd);
  }
  ::closedir(d);
  ::close(dest);
  return tookBack;
}

// ---- TOutputFile ----

TOutputFile::~TOutputFile() {
  if (FFd >= 0) {
    if (!FPath.empty()) ::unlink(FPath.c_str());
    ::close(FFd);
  }
}

bool TOutputFile::Create(const std::string& Folder) {
  FFolder = Folder;
  FFd = CreateLocked(Folder, false, FPath);
  return FFd >= 0;
}

bool TOutputFile::Write(const void* Data, std::size_t Size) {
  if (FFd < 0 || FError != 0) {
    if (FError == 0) FError = EBADF;
    return false;
  }
  if (long budget = FaultCount("write"); budget >= 0 && FWritten + std::int64_t(Size) > budget) {
    FError = ENOSPC;
    return false;
  }
  if (!WriteAll(FFd, Data, Size)) {
    FError = errno != 0 ? errno : EIO;
    return false;
  }
  FWritten += std::int64_t(Size);
  return true;
}

void TOutputFile::StartWriteBack() {
  constexpr std::int64_t Step = 16 << 20;
  off_t end = ::lseek(FFd, 0, SEEK_CUR);
  if (end < 0 || end - FStarted < Step) return;
  ::sync_file_range(FFd, FStarted, end - FStarted, SYNC_FILE_RANGE_WRITE);
  FStarted = end;
}

bool TOutputFile::Commit(const std::string& Target, bool OwnerOnly) {
  if (FFd < 0 || ::fsync(FFd) != 0) {
    FError = FFd < 0 ? EBADF : errno;
    return false;
  }
  if (FaultCount("rename") >= 0) {
    FError = EROFS;
    return false;
  }
  if (::rename(FPath.c_str(), Target.c_str()) != 0) {
    FError = errno;
    return false;
  }
  FPath.clear();
  // Ordinary permissions only under the final name: a temporary stays owner-only throughout,
  // and one left by a kill is always recognised as the tool's own. An owner-only result is
  // set to 0600 explicitly, whatever umask shaped the temporary.
  bool ok = ::fchmod(FFd, OwnerOnly ? 0600 : OrdinaryMode()) == 0;
  // The rename itself must reach the disk too.
  int dir = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  ::close(FFd);  // releases the lock
  FFd = -1;
  return ok;
}

// ---- TDeliveryFolder ----

TDeliveryFolder::~TDeliveryFolder() {
  if (FList) std::fclose(FList);
  if (FNew >= 0) ::close(FNew);
  if (FOld >= 0) ::close(FOld);
  if (FDir >= 0) {
    RemoveDeliveryFolder(FDest, FDir, FName);
    ::close(FDir);
  }
  if (FDest >= 0) ::close(FDest);
  // The set is complete or taken back: a termination signal that came meanwhile acts now.
  if (FSignalsHeld) ::pthread_sigmask(SIG_SETMASK, &FSignalMask, nullptr);
}

bool TDeliveryFolder::Create(const std::string& Destination) {
  FDest = ::open(Destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FDest < 0) return false;
  std::string path;
  FDir = CreateLocked(Destination, true, path);
  if (FDir < 0) return false;
  FName = path.substr(path.rfind('/') + 1);
  if (::mkdirat(FDir, "n", 0700) != 0 || ::mkdirat(FDir, "o", 0700) != 0) return false;
  FNew = ::openat(FDir, "n", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  FOld = ::openat(FDir, "o", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int list = ::openat(FDir, "list", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (list >= 0 && !(FList = ::fdopen(list, "w"))) ::close(list);
  return FNew >= 0 && FOld >= 0 && FList;
}

int TDeliveryFolder::CreateFile(const std::string& Name) {
  return ::openat(FNew, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool TDeliveryFolder::Write(int Fd, const void* Data, std::size_t Size) {
  if (long budget = FaultCount("write"); budget >= 0 && FWritten + std::int64_t(Size) > budget) {
    errno = ENOSPC;
    return false;
  }
  if (!WriteAll(Fd, Data, Size)) {
    if (errno == 0) errno = EIO;
    return false;
  }
  FWritten += std::int64_t(Size);
  return true;
}

bool TDeliveryFolder::FinishFile(int Fd, const std::string& Name) {
  struct stat st;
  // Decrypted payment data is for its owner only, whatever the umask.
  bool ok = ::fchmod(Fd, 0600) == 0 && ::fstat(Fd, &st) == 0;
  ok = ::close(Fd) == 0 && ok;
  if (!ok) return false;
  // No write follows: size and time are those the file will have in the destination.
  std::string record = Name + '\0' + IdentityText(st) + '\0';
  return std::fwrite(record.data(), 1, record.size(), FList) == record.size();
}

bool TDeliveryFolder::Deliver(std::vector<std::string>& Delivered, std::string& FailedName,
                              std::string& Reason) {
  Delivered.clear();
  // One flush of the file system instead of one per file: unpacking many small files stays
  // quick, and the data and the whole journal are on disk before any name changes.
  if (std::fflush(FList) != 0 || ::syncfs(FDir) != 0) {
    Reason = std::strerror(errno);
    return false;
  }
  int list = ::openat(FDir, "list", O_RDONLY | O_CLOEXEC);
  std::FILE* f = list >= 0 ? ::fdopen(list, "r") : nullptr;
  if (!f) {
    if (list >= 0) ::close(list);
    Reason = std::strerror(errno);
    return false;
  }
  // Closing the console (SIGHUP), Ctrl+C or SIGTERM must not leave half a set: they wait until
  // the moves are done or taken back.
  sigset_t hold;
  sigemptyset(&hold);
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&hold, sig);
  if (!FSignalsHeld && ::pthread_sigmask(SIG_BLOCK, &hold, &FSignalMask) == 0)
    FSignalsHeld = true;
  const long killAfter = FaultCount("kill-move"), termAfter = FaultCount("term-move");
  char* line = nullptr;
  std::size_t cap = 0;
  std::string name, identity;
  bool ok = true;
  while (ok && NextRecord(f, line, cap, name) && NextRecord(f, line, cap, identity)) {
    struct stat st;
    if (IsEntry(FDest, name, &st)) {
      if (S_ISDIR(st.st_mode)) {
        FailedName = name;
        Reason = "a folder of that name is in the way";
        ok = false;
        break;
      }
      if (::renameat(FDest, name.c_str(), FOld, name.c_str()) != 0) {
        FailedName = name;
        Reason = std::strerror(errno);
        ok = false;
        break;
      }
    }
    // Never over a file that appeared since the name was cleared.
    if (!MoveNoReplace(FNew, name, FDest)) {
      FailedName = name;
      Reason = std::strerror(errno);
      ok = false;
      break;
    }
    Delivered.push_back(name);
    if (long(Delivered.size()) == killAfter) ::raise(SIGKILL);
    if (long(Delivered.size()) == termAfter) ::raise(SIGTERM);
  }
  std::free(line);
  std::fclose(f);
  if (!ok) {
    Delivered.clear();
    return false;  // the destructor takes everything back
  }
  ::fsync(FDest);
  // Everything is in place: without the journal nothing will be taken back.
  std::fclose(FList);
  FList = nullptr;
  ::unlinkat(FDir, "list", 0);
  return true;
}

}  // namespace ToolFiles
