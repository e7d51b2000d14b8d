#include "ShellOpen.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "FileIO.h"
#include "Files.h"
#include "ProgramSearch.h"
#include "ShellConfig.h"
#include "SysUtils.h"

extern char** environ;

namespace {

// "scheme:" with a scheme of two or more letters (one letter is a drive).
bool IsLink(const String& Path) {
  std::size_t colon = Path.find(u':');
  if (colon == String::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    Char c = Path[i];
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
              (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
    if (!ok) return false;
  }
  return true;
}

bool IsTextViewer(const String& Program) {
  String p = LowerCase(ExtractFileName(Program));
  return p.empty() || p == u"notepad.exe" || p == u"notepad";
}

std::string Locate(const String& Program) {
  return HasFolderPart(Program) ? ProgramFileAt(ResolvePath(Program)) : FindProgramFile(Program);
}

// Starts argv in its own session with no input, and leaves a thread to collect it.
bool SpawnDetached(std::vector<std::string> argv) {
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The viewer may outlive the program; it keeps none of the program's open files.
  posix_spawn_file_actions_addclosefrom_np(&fa, STDERR_FILENO + 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, cargv[0], &fa, &attr, cargv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    errno = rc;
    return false;
  }
  std::thread([pid]() {
    int status;
    RetryOnInterrupt([&] { return ::waitpid(pid, &status, 0); });
  }).detach();
  return true;
}

}  // namespace

bool ShellOpen(const String& Program, const String& Path) {
  std::vector<std::string> argv;
  std::string target;
  if (IsLink(Path)) {
    String opener = ShellSetting(u"LinkOpener", "MORVELT_LINK_OPENER");
    for (const auto& a : SplitCommandLine(opener.empty() ? String(u"xdg-open") : opener))
      argv.push_back(StringToUtf8(a));
    target = StringToUtf8(Path);
  } else {
    String command;
    if (IsTextViewer(Program)) {
      command = ShellSetting(u"Viewer", "MORVELT_VIEWER");
      if (command.empty()) command = u"xdg-open";
      for (const auto& a : SplitCommandLine(command)) argv.push_back(StringToUtf8(a));
    } else {
      argv.push_back(StringToUtf8(Program));
    }
    target = Path.empty() ? std::string() : ResolvePath(Path);
  }
  if (argv.empty()) return false;
  std::string program = Locate(Utf8ToString(argv[0]));
  if (program.empty()) {
    errno = ENOENT;
    return false;
  }
  argv[0] = program;
  if (!target.empty()) argv.push_back(target);
  return SpawnDetached(std::move(argv));
}
