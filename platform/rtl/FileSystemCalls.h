// The system calls under the file layer (FileIO.h and the file stream), reached through one
// table. The program never changes it; a test swaps in calls that fail the way a full disk, a
// short write, an interrupted call or a refused rename do (tests/support/FakeFileCalls.h),
// which no real file system in a test sandbox would do on demand, and puts the table back
// afterwards. Every open, transfer, flush, close and rename of the layer goes through it.
#pragma once

#include <sys/types.h>

#include <cstddef>

struct TFileSystemCalls {
  int (*Open)(const char* Path, int Flags, mode_t Mode);
  ssize_t (*Read)(int Fd, void* Buffer, std::size_t Count);
  ssize_t (*Write)(int Fd, const void* Data, std::size_t Count);
  int (*Fsync)(int Fd);
  int (*Fchmod)(int Fd, mode_t Mode);
  int (*Close)(int Fd);
  int (*Rename)(const char* From, const char* To);
  int (*Unlink)(const char* Path);
};
// The table in use.
TFileSystemCalls& FileSystemCalls();
// The C library's own calls (what the table holds at start).
const TFileSystemCalls& SystemFileCalls();
