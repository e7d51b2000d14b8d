// Faults under the file layer, without root: for its lifetime a TFakeFileCalls replaces the
// system calls of the file layer's table (FileSystemCalls.h) by its own, which pass each call on to the C library unless a
// fault was set for that kind of call. A fault can let a number of calls through first, fail
// with an errno (ENOSPC for a full disk, EIO, EXDEV, ...), cut transfers short, or be
// interrupted (EINTR) a number of times before the call goes through. Every descriptor opened
// and closed through the layer is counted, so a test can check that a failure leaves none open.
//
//   testsupport::TFakeFileCalls Fake;
//   Fake.Fail(testsupport::fcRename, EXDEV);
//   EXPECT_FALSE(AtomicWriteFile(Path, "new"));
//   EXPECT_EQ(Fake.OpenDescriptors(), 0);
//
// One at a time per process; the table is put back when it goes out of scope.
#pragma once

#include <errno.h>

#include <array>
#include <set>
#include <stdexcept>

#include "FileSystemCalls.h"

namespace testsupport {

enum TFileCall { fcOpen, fcRead, fcWrite, fcFsync, fcFchmod, fcClose, fcRename, fcUnlink, fcCount };

struct TFileFault {
  int Pass = 0;            // calls that go through (after Set) before the fault starts
  int Errno = 0;           // fail every later call with this errno (0: do not fail)
  int Interrupts = 0;      // fail this many later calls with EINTR, then go through
  std::size_t Short = 0;   // transfer at most this many bytes a call (0: no limit)
  bool ZeroWrite = false;  // a write answers 0 bytes written (the kernel's "no space" at times)
};

class TFakeFileCalls {
public:
  TFakeFileCalls() : FSaved(FileSystemCalls()) {
    if (Current()) throw std::logic_error("one TFakeFileCalls at a time");
    Current() = this;
    FileSystemCalls() = TFileSystemCalls{&OpenThunk,   &ReadThunk,  &WriteThunk,
                                         &FsyncThunk,  &FchmodThunk, &CloseThunk,
                                         &RenameThunk, &UnlinkThunk};
  }
  ~TFakeFileCalls() {
    FileSystemCalls() = FSaved;
    Current() = nullptr;
  }
  TFakeFileCalls(const TFakeFileCalls&) = delete;
  TFakeFileCalls& operator=(const TFakeFileCalls&) = delete;

  // Sets the fault of one kind of call; its Pass counts from here.
  void Set(TFileCall Call, const TFileFault& Fault) {
    FFaults[Call] = Fault;
    FCalls[Call] = 0;
  }
  // Every call of this kind after the first Pass fails with Errno.
  void Fail(TFileCall Call, int Errno, int Pass = 0) { Set(Call, {.Pass = Pass, .Errno = Errno}); }
  void Clear() { FFaults = {}; }

  // Calls of each kind made through the layer, faulted or not.
  int Calls(TFileCall Call) const { return FCalls[Call]; }
  // Descriptors opened through the layer and not yet closed through it.
  int OpenDescriptors() const { return static_cast<int>(FOpen.size()); }

private:
  static TFakeFileCalls*& Current() {
    static TFakeFileCalls* Self = nullptr;
    return Self;
  }
  // The fault's answer for this call: -1 with errno set, or 0 to let it through.
  int Fault(TFileCall Call) {
    const int N = FCalls[Call]++;
    TFileFault& F = FFaults[Call];
    if (N < F.Pass) return 0;
    if (F.Interrupts > 0) {
      --F.Interrupts;
      errno = EINTR;
      return -1;
    }
    if (F.Errno != 0) {
      errno = F.Errno;
      return -1;
    }
    return 0;
  }
  std::size_t Limit(TFileCall Call, std::size_t Count) const {
    const std::size_t Short = FFaults[Call].Short;
    return Short != 0 && Short < Count ? Short : Count;
  }

  static int OpenThunk(const char* Path, int Flags, mode_t Mode) {
    TFakeFileCalls& Self = *Current();
    if (Self.Fault(fcOpen) != 0) return -1;
    const int Fd = Self.FSaved.Open(Path, Flags, Mode);
    if (Fd >= 0) Self.FOpen.insert(Fd);
    return Fd;
  }
  static ssize_t ReadThunk(int Fd, void* Buffer, std::size_t Count) {
    TFakeFileCalls& Self = *Current();
    if (Self.Fault(fcRead) != 0) return -1;
    return Self.FSaved.Read(Fd, Buffer, Self.Limit(fcRead, Count));
  }
  static ssize_t WriteThunk(int Fd, const void* Data, std::size_t Count) {
    TFakeFileCalls& Self = *Current();
    if (Self.Fault(fcWrite) != 0) return -1;
    if (Self.FFaults[fcWrite].ZeroWrite && Self.FCalls[fcWrite] > Self.FFaults[fcWrite].Pass)
      return 0;
    return Self.FSaved.Write(Fd, Data, Self.Limit(fcWrite, Count));
  }
  static int FsyncThunk(int Fd) {
    TFakeFileCalls& Self = *Current();
    return Self.Fault(fcFsync) != 0 ? -1 : Self.FSaved.Fsync(Fd);
  }
  static int FchmodThunk(int Fd, mode_t Mode) {
    TFakeFileCalls& Self = *Current();
    return Self.Fault(fcFchmod) != 0 ? -1 : Self.FSaved.Fchmod(Fd, Mode);
  }
  static int CloseThunk(int Fd) {
    TFakeFileCalls& Self = *Current();
    // Linux frees the descriptor even when close reports an error: so does the fake.
    Self.FOpen.erase(Fd);
    const int Faulted = Self.Fault(fcClose);
    const int Err = errno;
    const int R = Self.FSaved.Close(Fd);
    if (Faulted == 0) return R;
    errno = Err;
    return -1;
  }
  static int RenameThunk(const char* From, const char* To) {
    TFakeFileCalls& Self = *Current();
    return Self.Fault(fcRename) != 0 ? -1 : Self.FSaved.Rename(From, To);
  }
  static int UnlinkThunk(const char* Path) {
    TFakeFileCalls& Self = *Current();
    return Self.Fault(fcUnlink) != 0 ? -1 : Self.FSaved.Unlink(Path);
  }

  TFileSystemCalls FSaved;
  std::array<TFileFault, fcCount> FFaults{};
  std::array<int, fcCount> FCalls{};
  std::set<int> FOpen;
};

}  // namespace testsupport
