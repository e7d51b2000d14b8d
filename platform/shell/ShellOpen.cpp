/*
 * Opens a file or a link by starting a helper process and not waiting for it. ShellOpen picks the
 * command: the link opener for a "scheme:" path, the viewer setting for an empty or notepad
 * program, else the program itself. It filters file: and mailto: links, locates the program file
 * and appends the target as the last argument. SpawnDetached then starts the list in a new session
 * and leaves a detached thread to reap it.
 */
#include "ShellOpen.h"

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" escapes undone (UTF-8 bytes); a broken escape stays as written.
std::string PercentDecoded(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // i + 2 < size makes sure both hex digits exist: a "%4" at the end or a "%zz" is copied
    // unchanged.
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += char(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool EndsWithDesktop(const std::string& Path) {
  static const std::string ext = ".desktop";
  if (Path.size() < ext.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(Path[Path.size() - ext.size() + i])) != ext[i])
      return false;
  return true;
}

// A "file:" link opens documents only: an existing folder, or a regular file that no one may
// execute and that is no desktop entry (the desktop's opener would run a program or a script).
bool IsDocumentLink(const std::string& Link) {
  std::string rest = Link.substr(Link.find(':') + 1);
  if (rest.compare(0, 2, "//") == 0) {
    std::size_t slash = rest.find('/', 2);
    std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && host != "localhost") return false;  // another machine's file
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  // Query and fragment are cut before decoding, so an encoded "%3F" stays part of the name; a
  // decoded NUL is refused since the C path would end there.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path = PercentDecoded(rest);
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
  struct stat st;
  // stat follows links, so the mode tests apply to the target; realpath then catches a link whose
  // own name hides a ".desktop" target. 0111 is any execute bit: owner, group or other.
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) != 0 || EndsWithDesktop(path)) return false;
  char real[PATH_MAX];
  return ::realpath(path.c_str(), real) && !EndsWithDesktop(real);
}

// A "mailto:" link without its "attach"/"attachment" fields: a link may write a mail, never
// send the user's files with it.
std::string WithoutAttachments(const std::string& Link) {
  std::size_t q = Link.find('?');
  if (q == std::string::npos) return Link;
  std::string out = Link.substr(0, q), query = Link.substr(q + 1);
  char sep = '?';
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t amp = query.find('&', start);
    if (amp == std::string::npos) amp = query.size();
    std::string field = query.substr(start, amp - start);
    std::string key = PercentDecoded(field.substr(0, field.find('=')));
    for (auto& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    while (!key.empty() && (key.front() == ' ' || key.front() == '\t')) key.erase(0, 1);
    if (!field.empty() && key != "attach" && key != "attachment") {
      out += sep;
      out += field;
      sep = '&';
    }
    start = amp + 1;
  }
  return out;
}

bool IsTextViewer(const String& Program) {
  String p = LowerCase(ExtractFileName(Program));
  return p.empty() || p == u"notepad.exe" || p == u"notepad";
}

std::string Locate(const String& Program) {
  // A name with a folder part is resolved to a Linux path and tried with and without ".exe"; a
  // bare name is searched for like a command line's program.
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
  // posix_spawn does not search PATH, so argv[0] must already be a full path; ShellOpen puts the
  // located file there.
  int rc = ::posix_spawn(&pid, cargv[0], &fa, &attr, cargv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    errno = rc;
    return false;
  }
  // The detached thread waits so that the ended child is reaped and leaves no zombie; the caller
  // never learns its exit status.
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
    // The opener setting is a command line; its words come first and the link is appended last.
    for (const auto& a : SplitCommandLine(opener.empty() ? String(u"xdg-open") : opener))
      argv.push_back(StringToUtf8(a));
    target = StringToUtf8(Path);
    const String scheme = LowerCase(Path.substr(0, Path.find(u':')));
    if (scheme == u"file" && !IsDocumentLink(target)) {
      errno = EACCES;
      return false;
    }
    if (scheme == u"mailto") target = WithoutAttachments(target);
  } else {
    String command;
    if (IsTextViewer(Program)) {
      command = ShellSetting(u"Viewer", "MORVELT_VIEWER");
      if (command.empty()) command = u"xdg-open";
      for (const auto& a : SplitCommandLine(command)) argv.push_back(StringToUtf8(a));
    } else {
      argv.push_back(StringToUtf8(Program));
    }
    // An empty Path adds no argument, so the viewer or program starts with no file.
    target = Path.empty() ? std::string() : ResolvePath(Path);
  }
  // An opener or viewer setting that splits into no words leaves nothing to start.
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
