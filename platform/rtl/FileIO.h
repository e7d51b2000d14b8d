// The one layer over file descriptors. Every open, read, write, copy, lock and whole-file save
// of the tree goes through here, so that:
//  - a descriptor is owned by exactly one TFileHandle and closed exactly once;
//  - an interrupted system call (EINTR) is retried here and nowhere else;
//  - a file that others read (settings, stores, outputs) is replaced atomically: a reader sees
//    the old contents or the new ones, never a part, and a full disk or a kill during the write
//    leaves the old file as it was.
//
// Paths are Linux paths (a program path goes through ResolvePath first). Nothing here raises:
// every call answers false (or -1) and leaves the reason in errno, which GetLastError reports,
// so each caller raises its own message (RaiseLastOSError, EFCreateError, ...).
//
// Rules for new code:
//  - hold descriptors in TFileHandle; never write ::close by hand, never loop on EINTR by hand;
//  - transfer with ReadExactly/ReadToEnd/WriteAll (short transfers are finished, not returned);
//  - save a whole file with AtomicWriteFile (temporary file in the same folder, fsync, rename,
//    fsync of the folder); run RemoveStaleTempFiles under the same lock before it, so the
//    temporary files of a killed save do not pile up;
//  - serialise writers of a file that is replaced by rename with TFileLock on "<file>.lock":
//    the file itself gets a new identity with every save, so a lock on it would lock nothing.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

// Runs Call again while it fails with EINTR; returns its last result.
template <class Fn>
auto RetryOnInterrupt(Fn&& Call) -> decltype(Call()) {
  decltype(Call()) Result;
  do {
    Result = Call();
  } while (Result == -1 && errno == EINTR);
  return Result;
}

// Owns one open descriptor; closes it when it goes out of scope. Moves, never copies.
class TFileHandle {
public:
  TFileHandle() = default;
  explicit TFileHandle(int Fd) : FFd(Fd) {}
  ~TFileHandle() { Reset(); }
  TFileHandle(TFileHandle&& Other) noexcept : FFd(Other.Release()) {}
  TFileHandle& operator=(TFileHandle&& Other) noexcept {
    if (this != &Other) Reset(Other.Release());
    return *this;
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  // Opens Path (O_CLOEXEC is always added); an invalid handle with errno set when it fails.
  static TFileHandle Open(const std::string& Path, int Flags, mode_t Mode = 0666);

  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  explicit operator bool() const { return Valid(); }
  // Gives the descriptor up without closing it.
  int Release() {
    int Fd = FFd;
    FFd = -1;
    return Fd;
  }
  // Closes the descriptor held (errors ignored: use Close when they matter) and takes Fd.
  void Reset(int Fd = -1);
  // Closes now; false (errno) when the close reported an error, which for a file just written
  // can mean the data did not reach the disk. The handle is empty afterwards either way.
  bool Close();

private:
  int FFd = -1;
};

// Reads exactly Count bytes. False on an error (errno) or when the file ends first (errno is
// then 0 and Done, when given, tells how many bytes came).
bool ReadExactly(int Fd, void* Buffer, std::size_t Count, std::size_t* Done = nullptr);
// Reads from the current position to the end of the file, appending to Out.
bool ReadToEnd(int Fd, std::string& Out);
// Writes all of Data, finishing short writes; false (errno) on failure.
bool WriteAll(int Fd, const void* Data, std::size_t Count);
inline bool WriteAll(int Fd, std::string_view Data) {
  return WriteAll(Fd, Data.data(), Data.size());
}
// Copies everything from In's position to its end into Out.
bool CopyData(int In, int Out);

// True when Path (links followed) is a regular file.
bool IsRegularFile(const std::string& Path);

// Reads the whole file at Path into Out; false (errno) when it cannot be opened or read.
bool ReadFileBytes(const std::string& LinuxPath, std::string& Out);
// Writes all of Data to an open file (WriteAll under its older name).
inline bool WriteFileBytes(int Fd, const std::string& Data) { return WriteAll(Fd, Data); }
// Identity, size and time of the last change of the file: it differs after every write or
// replacement of the file. "-" when there is no such file.
std::string FileChangeSignature(const std::string& LinuxPath);

// The file a save of Path must replace: Path itself, or, when Path is a symbolic link (through
// any number of links), the file the last link names, so that saving keeps the link.
std::string FileSaveTarget(const std::string& Path);

struct TAtomicWriteOptions {
  // Permission bits of a new file (the umask applies). A file that exists keeps its own bits.
  mode_t NewFileMode = 0666;
  // Write to the target of a symbolic link instead of replacing the link by a file.
  bool FollowLinks = true;
};

// Replaces the file at Path by Data atomically: a temporary file "<name>.tmp-XXXXXX" in the
// same folder is written, flushed to disk (fsync), given the old file's permission bits and
// renamed over Path, and the folder is flushed. On failure the old file is untouched, the
// temporary file is gone, and errno tells why.
bool AtomicWriteFile(const std::string& Path, std::string_view Data,
                     const TAtomicWriteOptions& Options = {});

// Removes the temporary files AtomicWriteFile leaves beside Path when it is killed mid-save.
// Call it only while holding the lock every writer of Path takes (a running save's temporary
// file would go as well).
void RemoveStaleTempFiles(const std::string& Path);

// An advisory lock (flock) on the file "<DataPath>.lock", held for the life of the object.
// Exclusive for writers (the lock file is created 0600 when missing), shared for readers
// (which never create it). Held() is false when the lock file cannot be opened (a read-only
// folder, or no writer ever came); readers may then go on without it, since saves replace
// files atomically anyway.
class TFileLock {
public:
  TFileLock(const std::string& DataPath, bool Exclusive);
  bool Held() const { return FHandle.Valid(); }

private:
  TFileHandle FHandle;
};
