// morvelt-batch: runs one batch file.
//
//   morvelt-batch [--status FILE] BATCHFILE
//
// With --status the interpreter holds an exclusive lock on FILE while it runs, writes "S" into
// it once it has started and "E<exit code>" when it ends; the process service waits on that
// when the interpreter runs inside a terminal window whose own process may end early.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "BatchInterpreter.h"
#include "Exceptions.h"
#include "FileIO.h"
#include "Files.h"
#include "Units.h"

namespace {

void WriteStatus(int fd, const std::string& text) {
  if (fd < 0) return;
  if (::ftruncate(fd, 0) != 0) return;
  if (::lseek(fd, 0, SEEK_SET) != 0 || !WriteAll(fd, text)) return;
  RetryOnInterrupt([&] { return ::fsync(fd); });
}

}  // namespace

int main(int argc, char** argv) {
  TUnitsScope Units;
  std::string status, file;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--status") == 0 && i + 1 < argc) {
      status = argv[++i];
    } else {
      file = argv[i];
    }
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: morvelt-batch [--status FILE] BATCHFILE\n");
    return 2;
  }
  TFileHandle statusFile;
  if (!status.empty()) {
    statusFile = TFileHandle::Open(status, O_RDWR);
    if (statusFile) {
      RetryOnInterrupt([&] { return ::flock(statusFile.Get(), LOCK_EX); });
      WriteStatus(statusFile.Get(), "S");
    }
  }
  int code = 1;
  try {
    TBatchInterpreter interpreter(stdout, STDIN_FILENO);
    code = interpreter.RunFile(file);
  } catch (const std::exception& e) {
    std::fprintf(stdout, "%s\n", e.what());
  }
  std::fflush(stdout);
  WriteStatus(statusFile.Get(), "E" + std::to_string(code));
  return code;
}
