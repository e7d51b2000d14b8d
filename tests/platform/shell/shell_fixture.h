// Helpers of the shell tests: a private temporary folder with the registry store inside it,
// small files and scripts, and running the interpreter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "System.h"
#include "TestSandbox.h"

class TShellSandbox {
public:
  TShellSandbox();   // creates the folder, points MORVELT_REGISTRY_DIR into it, clears display
  ~TShellSandbox();  // removes the folder, puts the environment back
  const std::string& Dir() const { return FDir.Path(); }
  std::string Path(const std::string& Relative) const { return FDir.Sub(Relative); }
  // Maps a drive letter to a folder through the registry store's drive map.
  void MapDrive(char Letter, const std::string& Folder);

private:
  testsupport::TempDir FDir{"morvelt-shell-test"};
  std::optional<testsupport::ScopedEnv> FRegistry;
  testsupport::ScopedEnv FDisplay{"DISPLAY", std::nullopt};
  testsupport::ScopedEnv FWayland{"WAYLAND_DISPLAY", std::nullopt};
};

void WriteBytes(const std::string& Path, const std::string& Bytes);
std::string ReadBytes(const std::string& Path);
bool Exists(const std::string& Path);
void MakeDirs(const std::string& Path);
// Writes an executable shell script.
void WriteScript(const std::string& Path, const std::string& Body);
// A script that prints its working folder and then each argument in brackets, one per line.
void WriteArgPrinter(const std::string& Path);
// Lines (UTF-8) joined with CR LF and converted to code page 1250.
std::string BatchBytes(const std::vector<std::string>& Lines);
// Runs the interpreter on a batch file with no terminal; returns what it printed, and its exit
// code in ExitCode when given.
std::string RunInterpreter(const std::string& BatchFile, const std::string& WorkDir,
                           int* ExitCode = nullptr);
std::string InterpreterPath();
// Waits until the file exists (up to Seconds); true when it does.
bool WaitForFile(const std::string& Path, double Seconds);
