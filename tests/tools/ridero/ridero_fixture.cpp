#include "ridero_fixture.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

extern char** environ;

std::string BuildDir() { return MORVELT_BINARY_DIR; }

TToolSandbox::TToolSandbox(const std::string& Tool) : FTool(Tool) {
  ::unsetenv("MORVELT_RIDERO_HOME");
  TRunResult r = RunProgram({MORVELT_SOURCE_DIR "/tools/ridero/make-tool-folder.sh", ToolDir(),
                             BuildDir() + "/tools/ridero", "odesilatel", SenderPassword, "posta",
                             PostPassword});
  if (r.Code != 0) throw std::runtime_error("make-tool-folder.sh failed: " + r.Output);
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
