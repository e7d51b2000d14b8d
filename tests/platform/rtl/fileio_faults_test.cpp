// The file layer when the system calls under it fail: a full disk, short and interrupted
// transfers, a failing flush, close or rename. Atomic saves leave the old file whole and no
// temporary file behind, every descriptor is closed, and the caller learns why from errno; the
// file stream finishes short transfers and raises on real failures.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ClassesConsts.h"
#include "ExceptionText.h"
#include "FakeFileCalls.h"
#include "FileIO.h"
#include "Streams.h"
#include "TestSandbox.h"

using testsupport::TFakeFileCalls;
using testsupport::TFileCall;
using testsupport::TFileFault;

namespace {

std::vector<std::string> Names(const std::string& Folder) {
  std::vector<std::string> Out;
  for (const auto& E : std::filesystem::directory_iterator(Folder))
    Out.push_back(E.path().filename().string());
  std::sort(Out.begin(), Out.end());
  return Out;
}

std::string Slurp(const std::string& Path) {
  std::string Out;
  EXPECT_TRUE(ReadFileBytes(Path, Out)) << Path;
  return Out;
}

}  // namespace

// Each row puts one fault under a save that replaces "old" by a longer text. A save that fails
// keeps the old file, removes its temporary file and answers the fault's errno; one that
// succeeds wrote every byte. Either way no descriptor stays open.
TEST(FileIOFaults, AtomicWriteUnderEveryFault) {
  const std::string New(100000, 'n');
  struct Case {
    const char* Name;
    TFileCall Call;
    TFileFault Fault;
    bool Saved;
    int Errno;  // when not saved
  };
  const Case Cases[] = {
      {"disk full on the first write", testsupport::fcWrite, {.Errno = ENOSPC}, false, ENOSPC},
      {"disk full after some data", testsupport::fcWrite, {.Pass = 2, .Errno = ENOSPC, .Short = 7},
       false, ENOSPC},
      {"a write that writes nothing", testsupport::fcWrite, {.ZeroWrite = true}, false, EIO},
      {"short writes are finished", testsupport::fcWrite, {.Short = 4096}, true, 0},
      {"interrupted writes are retried", testsupport::fcWrite, {.Interrupts = 3}, true, 0},
      {"the temporary file cannot be made", testsupport::fcOpen, {.Errno = EACCES}, false, EACCES},
      {"the old mode cannot be given", testsupport::fcFchmod, {.Errno = EPERM}, false, EPERM},
      {"the flush fails", testsupport::fcFsync, {.Errno = EIO}, false, EIO},
      {"an interrupted flush is retried", testsupport::fcFsync, {.Interrupts = 2}, true, 0},
      {"the close reports lost data", testsupport::fcClose, {.Errno = EIO}, false, EIO},
      // Linux frees the descriptor on EINTR from close: nothing to retry, nothing lost.
      {"an interrupted close", testsupport::fcClose, {.Interrupts = 1}, true, 0},
      {"the rename is refused", testsupport::fcRename, {.Errno = EXDEV}, false, EXDEV},
      {"the rename finds no room", testsupport::fcRename, {.Errno = ENOSPC}, false, ENOSPC},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    testsupport::TempDir Dir{"morvelt-faults"};
    const std::string P = Dir.Sub("f.txt");
    ASSERT_TRUE(AtomicWriteFile(P, "old"));
    TFakeFileCalls Fake;
    Fake.Set(C.Call, C.Fault);
    errno = 0;
    const bool Saved = AtomicWriteFile(P, New);
    const int Errno = errno;
    EXPECT_GT(Fake.Calls(C.Call), 0);  // the fault was reached
    EXPECT_EQ(Saved, C.Saved);
    if (!C.Saved) {
      EXPECT_EQ(Errno, C.Errno) << std::strerror(Errno);
    }
    EXPECT_EQ(Fake.OpenDescriptors(), 0);
    Fake.Clear();
    EXPECT_EQ(Slurp(P), C.Saved ? New : "old");
    EXPECT_EQ(Names(Dir.Path()), std::vector<std::string>{"f.txt"});
  }
}

// Reading a whole file and the transfers under it: short and interrupted reads are finished,
// a failing read answers false with its errno and an empty result.
TEST(FileIOFaults, ReadsFinishShortCountsAndReportFailures) {
  testsupport::TempDir Dir{"morvelt-faults"};
  const std::string P = Dir.Sub("r.bin");
  std::string Data(200000, '\0');
  for (std::size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<char>(I * 7);
  ASSERT_TRUE(AtomicWriteFile(P, Data));
  struct Case {
    const char* Name;
    TFileFault Fault;
    bool Ok;
    int Errno;
  };
  const Case Cases[] = {
      {"short reads", {.Short = 1000}, true, 0},
      {"interrupted reads", {.Interrupts = 5}, true, 0},
      {"an I/O error midway", {.Pass = 1, .Errno = EIO, .Short = 1000}, false, EIO},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakeFileCalls Fake;
    Fake.Set(testsupport::fcRead, C.Fault);
    std::string Out = "stale";
    errno = 0;
    EXPECT_EQ(ReadFileBytes(P, Out), C.Ok);
    if (C.Ok) {
      EXPECT_TRUE(Out == Data) << Out.size();
    } else {
      EXPECT_EQ(errno, C.Errno);
      EXPECT_EQ(Out, "");
    }
    EXPECT_EQ(Fake.OpenDescriptors(), 0);
    // ReadExactly over the same faults: it stops only at the end or on an error.
    Fake.Clear();
    Fake.Set(testsupport::fcRead, C.Fault);
    TFileHandle F = TFileHandle::Open(P, O_RDONLY);
    ASSERT_TRUE(F.Valid());
    std::vector<char> Buf(Data.size());
    std::size_t Done = 0;
    EXPECT_EQ(ReadExactly(F.Get(), Buf.data(), Buf.size(), &Done), C.Ok);
    if (C.Ok) {
      EXPECT_EQ(Done, Data.size());
    }
  }
}

// The file stream over the same faults: short and interrupted writes land whole, a full disk
// raises the stream's write error and the file keeps what was written before it.
TEST(FileIOFaults, FileStreamWritesFinishOrRaise) {
  testsupport::TempDir Dir{"morvelt-faults"};
  const String P = Utf8ToString(Dir.Sub("s.bin"));
  const std::string Data(50000, 'd');
  struct Case {
    const char* Name;
    TFileFault Fault;
    bool Raises;
    std::size_t Kept;  // bytes in the file afterwards
  };
  const Case Cases[] = {
      {"short writes", {.Short = 333}, false, 50000},
      {"interrupted writes", {.Interrupts = 4}, false, 50000},
      {"disk full after 3 pieces", {.Pass = 3, .Errno = ENOSPC, .Short = 1000}, true, 3000},
      {"a write that writes nothing", {.ZeroWrite = true}, true, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakeFileCalls Fake;
    {
      TFileStream S(P, fmCreate);
      Fake.Set(testsupport::fcWrite, C.Fault);
      if (C.Raises) {
        EXPECT_EQ(testsupport::MessageOf([&] { S.WriteBuffer(Data.data(), Data.size()); }),
                  SWriteError);
      } else {
        EXPECT_NO_THROW(S.WriteBuffer(Data.data(), Data.size()));
      }
    }
    Fake.Clear();
    EXPECT_EQ(Fake.OpenDescriptors(), 0);
    EXPECT_EQ(Slurp(StringToUtf8(P)), Data.substr(0, C.Kept));
  }
}
