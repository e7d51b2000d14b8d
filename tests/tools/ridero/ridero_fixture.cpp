#include "ridero_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

std::string BuildDir() { return MORVELT_BINARY_DIR; }

namespace {

void MakeToolFolder(const std::string& Folder) {
  TRunResult r = RunProgram({MORVELT_SOURCE_DIR + "/tools/ridero/make-tool-folder.sh", Folder,
                             BuildDir() + "/tools/ridero", "odesilatel", SenderPassword, "posta",
                             PostPassword});
  if (r.Code != 0) throw std::runtime_error("make-tool-folder.sh failed: " + r.Output);
}

// Size and time of the built programs: a folder made from other builds is never reused.
std::string ProgramStamp() {
  std::string stamp;
  for (const char* program : {"RideroCmd", "cryptacmd"}) {
    struct stat st {};
    if (::stat((BuildDir() + "/tools/ridero/" + program).c_str(), &st) != 0)
      throw std::runtime_error(std::string("the tool is not built: ") + program);
    stamp += "-" + std::to_string(st.st_size) + "-" + std::to_string(st.st_mtim.tv_sec) + "." +
             std::to_string(st.st_mtim.tv_nsec);
  }
  return stamp;
}

struct TFileLock {
  int Fd;
  explicit TFileLock(const std::string& Path)
      : Fd(::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (Fd < 0 || ::flock(Fd, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + Path);
  }
  ~TFileLock() { ::close(Fd); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;
};

// The tool folder the shared sandboxes copy. Key generation is most of what making a tool
// folder costs, and every test case runs in a process of its own: the programs of one test run
// (one MORVELT_TEST_TMP) make the folder once, the first under a lock while the others wait.
const std::string& SharedToolFolder() {
  static const std::string folder = [] {
    const char* run = std::getenv("MORVELT_TEST_TMP");
    if (!run || !*run) {
      static testsupport::TempDir own("morvelt-ridero-tool");
      MakeToolFolder(own.Sub("tool"));
      return own.Sub("tool");
    }
    const std::string made = std::string(run) + "/ridero-tool" + ProgramStamp();
    TFileLock lock(std::string(run) + "/ridero-tool.lock");
    if (!Exists(made)) {
      const std::string part = made + ".part";
      std::filesystem::remove_all(part);
      MakeToolFolder(part);
      std::filesystem::rename(part, made);
    }
    return made;
  }();
  return folder;
}

}  // namespace

TToolSandbox::TToolSandbox(const std::string& Tool, TKeys Keys) : FTool(Tool) {
  ::unsetenv("MORVELT_RIDERO_HOME");
  // Every run of the tool unlocks a key profile: some 300,000 small allocations in the key
  // derivation, each of which the address sanitizer's default quarantine (256 MiB) sends to
  // fresh memory, three quarters of the run's time. A small quarantine keeps recent frees
  // poisoned. Applies to the programs the tests start, not to the test itself.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan ? asan : "";
  if (options.find("quarantine_size_mb") == std::string::npos)
    FQuarantine.emplace("ASAN_OPTIONS",
                        options + (options.empty() ? "" : ":") + "quarantine_size_mb=4");
  if (Keys == TKeys::Fresh) {
    MakeToolFolder(ToolDir());
    return;
  }
  std::filesystem::copy(
      SharedToolFolder(), ToolDir(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
}

TRunResult TToolSandbox::Ridero(const std::vector<std::string>& Args,
                                const std::string& Home) const {
  std::vector<std::string> argv{ToolDir() + "/RideroCmd"};
  argv.insert(argv.end(), Args.begin(), Args.end());
  return RunProgram(argv, Home);
}

TRunResult RunProgram(const std::vector<std::string>& Argv, const std::string& HomeEnv) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  std::vector<char*> argv;
  for (const auto& a : Argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("MORVELT_RIDERO_HOME=", 0) != 0) env.push_back(*e);
  if (!HomeEnv.empty()) env.push_back("MORVELT_RIDERO_HOME=" + HomeEnv);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid;
  int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  TRunResult result;
  if (rc != 0) {
    ::close(fds[0]);
    return result;
  }
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.Output.append(buf, std::size_t(n));
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  result.MaxRssKiB = usage.ru_maxrss;
  result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::vector<std::string> Listing(const std::string& Folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Folder, ec))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}
