#include "Processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "Environment.h"
#include "FileIO.h"
#include "Files.h"
#include "LocalFiles.h"
#include "ProgramSearch.h"
#include "ShellConfig.h"

extern char** environ;

namespace {

// A log file made afresh: a new owner-only file renamed over the name, so whatever had the name
// (a hard link to another file, a symbolic link) is replaced, never written through. Invalid
// when the folder takes no new file.
TFileHandle NewLogFile(const std::string& Log) {
  std::string tmp = Log + ".XXXXXX";
  TFileHandle f(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!f) return f;
  if (::fchmod(f.Get(), 0600) != 0 || ::rename(tmp.c_str(), Log.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return TFileHandle();
  }
  return f;
}

using Clock = std::chrono::steady_clock;

// How long a terminal that ended well may take to start the interpreter in its window.
constexpr auto TerminalStartGrace = std::chrono::seconds(30);

struct TProcessRecord {
  pid_t Pid = 0;
  bool PidEnded = false;
  int PidStatus = 0;
  bool Done = false;
  Cardinal ExitCode = STILL_ACTIVE;
  // Inside a terminal window: the interpreter's status file (see morvelt-batch).
  bool ViaTerminal = false;
  std::string StatusFile;
  Clock::time_point PidEndedAt{};
};

std::mutex GLock;
std::map<THandle, TProcessRecord> GProcesses;
std::set<THandle> GThreadHandles;
THandle GNextHandle = 0x1000;

Cardinal StatusToCode(int status) {
  if (WIFEXITED(status)) return Cardinal(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return Cardinal(128 + WTERMSIG(status));
  return 1;
}

// True when nobody holds the status file's lock (the interpreter has ended or never ran).
bool StatusUnlocked(const std::string& path) {
  TFileHandle f = TFileHandle::Open(path, O_RDONLY);
  if (!f) return true;
  return RetryOnInterrupt([&] { return ::flock(f.Get(), LOCK_SH | LOCK_NB); }) == 0;
}

// One look at the process without blocking; marks the record done when it has ended.
void Poll(TProcessRecord& r) {
  if (r.Done) return;
  if (!r.PidEnded) {
    int status = 0;
    pid_t got = ::waitpid(r.Pid, &status, WNOHANG);
    if (got == r.Pid || (got < 0 && errno == ECHILD)) {
      r.PidEnded = true;
      r.PidStatus = got == r.Pid ? status : 0;
      r.PidEndedAt = Clock::now();
    }
  }
  if (!r.PidEnded) return;
  if (!r.ViaTerminal) {
    r.Done = true;
    r.ExitCode = StatusToCode(r.PidStatus);
    return;
  }
  // The terminal's own process has ended. Some terminals hand the window to a server process
  // and end at once, so the interpreter's status file decides.
  std::string s;
  if (!ReadFileBytes(r.StatusFile, s)) s.clear();
  bool finished = false;
  if (!s.empty() && s[0] == 'E') {
    finished = true;
    r.ExitCode = Cardinal(std::strtoul(s.c_str() + 1, nullptr, 10));
  } else if (!s.empty() && s[0] == 'S') {
    if (StatusUnlocked(r.StatusFile)) {  // the interpreter died (window closed)
      finished = true;
      r.ExitCode = 1;
    }
  } else if (StatusUnlocked(r.StatusFile)) {
    // The interpreter has not started yet. A terminal that failed says so by its exit code and
    // will start nothing; one that handed the window to its server may take a while to open it,
    // and returning before the batch file has run would have the caller judge a result that
    // is still to come.
    Cardinal terminalCode = StatusToCode(r.PidStatus);
    if (terminalCode != 0 || Clock::now() - r.PidEndedAt > TerminalStartGrace) {
      finished = true;
      r.ExitCode = terminalCode ? terminalCode : 1;
    }
  }
  if (finished) {
    r.Done = true;
    ::unlink(r.StatusFile.c_str());
  }
}

THandle Register(TProcessRecord r, THandle& thread) {
  std::lock_guard<std::mutex> g(GLock);
  THandle h = GNextHandle;
  GNextHandle += 2;
  GProcesses[h] = std::move(r);
  thread = h + 1;
  GThreadHandles.insert(thread);
  return h;
}

bool HasDisplay() {
  return !GetEnvironmentVariable(u"DISPLAY").empty() ||
         !GetEnvironmentVariable(u"WAYLAND_DISPLAY").empty();
}

std::vector<std::string> Utf8Args(const std::vector<String>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) out.push_back(StringToUtf8(a));
  return out;
}

// The terminal command that runs a program in a new window: the configured one, else
// x-terminal-emulator, else xterm, each with "-e". Empty when none is usable.
std::vector<std::string> TerminalCommand() {
  String configured = ShellSetting(u"Terminal", "MORVELT_TERMINAL");
  if (!configured.empty()) {
    if (configured == u"none") return {};
    std::vector<std::string> cmd = Utf8Args(SplitCommandLine(configured));
    if (cmd.empty()) return {};
    std::string program = cmd[0].find('/') != std::string::npos
                              ? ProgramFileAt(cmd[0])
                              : FindProgramFile(Utf8ToString(cmd[0]));
    if (program.empty()) return {};
    cmd[0] = program;
    return cmd;
  }
  for (const char* name : {"x-terminal-emulator", "xterm"}) {
    std::string program = FindProgramFile(Utf8ToString(name));
    if (!program.empty()) return {program, "-e"};
  }
  return {};
}

// Spawns argv[0] with the given standard descriptors (-1 = inherit) and no other descriptor.
// Returns the pid or -1.
pid_t Spawn(const std::vector<std::string>& argv, int in, int out, int err) {
  std::vector<char*> cargv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (in >= 0) posix_spawn_file_actions_adddup2(&fa, in, STDIN_FILENO);
  if (out >= 0) posix_spawn_file_actions_adddup2(&fa, out, STDOUT_FILENO);
  if (err >= 0) posix_spawn_file_actions_adddup2(&fa, err, STDERR_FILENO);
  // No inherited handles: the child gets its three standard descriptors and nothing else the
  // caller has open (database files, sockets, the other children's pipes).
  posix_spawn_file_actions_addclosefrom_np(&fa, STDERR_FILENO + 1);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return pid;
}

// Finds the program of an unquoted command line whose path may hold blanks: the shortest
// run of words naming an existing file wins, as the platform searches.
void SplitProgram(const String& CommandLine, String& Name, String& Rest) {
  SplitProgramName(CommandLine, Name, Rest);
  std::size_t start = CommandLine.find_first_not_of(u" \t");
  if (start == String::npos || CommandLine[start] == u'"') return;
  String line = CommandLine.substr(start);
  if (line.find_first_of(u"\\/") == String::npos) return;
  std::size_t pos = 0;
  for (;;) {
    std::size_t blank = line.find_first_of(u" \t", pos);
    String candidate = line.substr(0, blank);
    std::string resolved = ResolvePath(candidate);
    if (!resolved.empty() && IsRegularFileAt(resolved)) {
      Name = candidate;
      Rest = blank == String::npos ? String() : line.substr(blank);
      std::size_t r = Rest.find_first_not_of(u" \t");
      Rest = r == String::npos ? String() : Rest.substr(r);
      return;
    }
    if (blank == String::npos) return;
    pos = blank + 1;
  }
}

bool StartBatch(const String& BatchName, Cardinal CreationFlags, const TStartupInfo& StartupInfo,
                TProcessInformation& Info) {
  std::string batch = ResolvePath(BatchName);
  if (batch.empty() || !IsRegularFileAt(batch)) {
    errno = ENOENT;
    return false;
  }
  std::string interpreter = BatchInterpreterPath();
  if (interpreter.empty()) {
    errno = ENOENT;
    return false;
  }
  bool hidden = (StartupInfo.dwFlags & STARTF_USESHOWWINDOW) && StartupInfo.wShowWindow == SW_HIDE;
  std::vector<std::string> terminal;
  if ((CreationFlags & CREATE_NEW_CONSOLE) && !hidden && HasDisplay()) terminal = TerminalCommand();

  TProcessRecord r;
  if (!terminal.empty()) {
    std::string tmp = StringToUtf8(GetTempDir()) + "morvelt-batch-XXXXXX";
    TFileHandle status(::mkostemp(tmp.data(), O_CLOEXEC));
    if (!status) return false;
    status.Reset();
    std::vector<std::string> argv = terminal;
    argv.insert(argv.end(), {interpreter, "--status", tmp, batch});
    pid_t pid = Spawn(argv, -1, -1, -1);
    if (pid < 0) {
      int e = errno;
      ::unlink(tmp.c_str());
      errno = e;
      return false;
    }
    r.Pid = pid;
    r.ViaTerminal = true;
    r.StatusFile = tmp;
  } else {
    // No console: the output goes to a log beside the batch file, readable by its owner only.
    std::string log = StringToUtf8(ChangeFileExt(Utf8ToString(batch), u".log"));
    TFileHandle logFile = NewLogFile(log);
    TFileHandle null = TFileHandle::Open("/dev/null", O_RDWR);
    int out = logFile ? logFile.Get() : null.Get();
    pid_t pid = Spawn({interpreter, batch}, null.Get(), out, out);
    if (pid < 0) return false;  // errno from the spawn; the handles close without touching it
    r.Pid = pid;
  }
  Info.dwProcessId = Cardinal(r.Pid);
  Info.dwThreadId = Cardinal(r.Pid);
  Info.hProcess = Register(std::move(r), Info.hThread);
  return true;
}

}  // namespace

std::string BatchInterpreterPath() {
  if (String env = GetEnvironmentVariable(u"MORVELT_BATCH"); !env.empty()) {
    std::string path = StringToUtf8(env);
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
  }
  if (String folder = ExeFolder(); !folder.empty()) {
    std::string beside = StringToUtf8(folder) + "morvelt-batch";
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
#ifdef MORVELT_BATCH_BUILD_PATH
  if (::access(MORVELT_BATCH_BUILD_PATH, X_OK) == 0) return MORVELT_BATCH_BUILD_PATH;
#endif
  return std::string();
}

bool CreateProcess(const String& CommandLine, Cardinal CreationFlags,
                   const TStartupInfo& StartupInfo, TProcessInformation& ProcessInformation) {
  ProcessInformation = TProcessInformation();
  String name, rest;
  SplitProgram(CommandLine, name, rest);
  if (name.empty()) {
    errno = ENOENT;
    return false;
  }
  if (IsBatchFileName(name))
    return StartBatch(name, CreationFlags, StartupInfo, ProcessInformation);

  std::string program =
      HasFolderPart(name) ? ProgramFileAt(ResolvePath(name)) : FindProgramFile(name);
  if (program.empty()) {
    errno = ENOENT;
    return false;
  }
  std::vector<std::string> argv{program};
  for (auto& a : Utf8Args(SplitCommandArguments(rest))) argv.push_back(std::move(a));
  pid_t pid = Spawn(argv, -1, -1, -1);
  if (pid < 0) return false;
  TProcessRecord r;
  r.Pid = pid;
  ProcessInformation.dwProcessId = Cardinal(pid);
  ProcessInformation.dwThreadId = Cardinal(pid);
  ProcessInformation.hProcess = Register(std::move(r), ProcessInformation.hThread);
  return true;
}

Cardinal WaitForSingleObject(THandle Handle, Cardinal Milliseconds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(Milliseconds);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    {
      std::lock_guard<std::mutex> g(GLock);
      auto it = GProcesses.find(Handle);
      if (it == GProcesses.end()) return WAIT_FAILED;
      Poll(it->second);
      if (it->second.Done) return WAIT_OBJECT_0;
    }
    if (Milliseconds != INFINITE && Clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

bool GetExitCodeProcess(THandle Handle, Cardinal& ExitCode) {
  std::lock_guard<std::mutex> g(GLock);
  auto it = GProcesses.find(Handle);
  if (it == GProcesses.end()) return false;
  Poll(it->second);
  ExitCode = it->second.Done ? it->second.ExitCode : STILL_ACTIVE;
  return true;
}

bool CloseHandle(THandle Handle) {
  std::lock_guard<std::mutex> g(GLock);
  if (GThreadHandles.erase(Handle)) return true;
  auto it = GProcesses.find(Handle);
  if (it == GProcesses.end()) return false;
  TProcessRecord r = it->second;
  GProcesses.erase(it);
  Poll(r);
  if (!r.Done) {
    // The process goes on; someone still has to collect it and its status file.
    std::thread([r]() {
      if (!r.PidEnded) {
        int status;
        RetryOnInterrupt([&] { return ::waitpid(r.Pid, &status, 0); });
      }
      if (r.ViaTerminal) {
        if (TFileHandle f = TFileHandle::Open(r.StatusFile, O_RDONLY))
          RetryOnInterrupt([&] { return ::flock(f.Get(), LOCK_SH); });
        ::unlink(r.StatusFile.c_str());
      }
    }).detach();
  }
  return true;
}
