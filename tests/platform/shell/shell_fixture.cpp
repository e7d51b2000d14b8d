/*
 * Supplies the shell tests with a sandbox and with file, script and interpreter helpers.
 * TShellSandbox makes a "registry" folder inside its temporary folder and points
 * MORVELT_REGISTRY_DIR at it. It then reloads the drive map so that drive letters are read from
 * that store, and MapDrive writes to it. RunInterpreter runs the batch interpreter through popen
 * and collects its combined output. WaitForFile polls for files that programs started in the
 * background write later.
 */
#include "shell_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "CodePages.h"
#include "Files.h"
#include "Registry.h"

TShellSandbox::TShellSandbox() {
  ::mkdir(Path("registry").c_str(), 0700);
  // The variable must point into the sandbox before ReloadDriveMap, or the map would be read from
  // the user's real store.
  FRegistry.emplace("MORVELT_REGISTRY_DIR", Path("registry"));
  ReloadDriveMap();
}

TShellSandbox::~TShellSandbox() {
  // Resetting first restores the previous MORVELT_REGISTRY_DIR, so the reload drops the sandbox's
  // drive letters before the folder is removed.
  FRegistry.reset();
  ReloadDriveMap();
}

void TShellSandbox::MapDrive(char Letter, const std::string& Folder) {
  TRegistry reg;
  reg.SetRootKey(HKEY_CURRENT_USER);
  reg.OpenKey(u"Software\\Morvelt\\Drives", true);
  // The value name is the single letter, for example "C", and its data is the folder; the reload
  // makes the mapping take effect at once.
  reg.WriteString(String(1, Char(Letter)), Utf8ToString(Folder));
  reg.CloseKey();
  ReloadDriveMap();
}

void WriteBytes(const std::string& Path, const std::string& Bytes) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out << Bytes;
}

std::string ReadBytes(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool Exists(const std::string& Path) {
  struct stat st;
  // lstat does not follow links, so a dangling symlink still counts as existing.
  return ::lstat(Path.c_str(), &st) == 0;
}

void MakeDirs(const std::string& Path) { std::filesystem::create_directories(Path); }

void WriteScript(const std::string& Path, const std::string& Body) {
  WriteBytes(Path, "#!/bin/sh\n" + Body);
  ::chmod(Path.c_str(), 0755);
}

void WriteArgPrinter(const std::string& Path) {
  WriteScript(Path, "pwd\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
}

std::string BatchBytes(const std::vector<std::string>& Lines) {
  std::string text;
  // Every line ends with CR LF, the last one included, so {"a","b"} gives "a\r\nb\r\n".
  for (const auto& l : Lines) text += l + "\r\n";
  return StringToCodePage(Utf8ToString(text), 1250);
}

std::string InterpreterPath() { return MORVELT_BINARY_DIR + "/platform/shell/batch/morvelt-batch"; }

std::string RunInterpreter(const std::string& BatchFile, const std::string& WorkDir,
                           int* ExitCode) {
  std::string cmd =
      "cd '" + WorkDir + "' && '" + InterpreterPath() + "' '" + BatchFile + "' 2>&1 </dev/null";
  std::string out;
  int status = -1;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = ::pclose(p);
  }
  // ExitCode is -1 when popen or pclose fails or when the process did not exit normally, for
  // example when a signal killed it.
  if (ExitCode) *ExitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

bool WaitForFile(const std::string& Path, double Seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (Exists(Path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last check after the deadline means a Seconds of zero still looks once.
  return Exists(Path);
}
