// Helpers of the tool tests: a sandbox with a tool folder holding two key profiles, and
// running the tool's programs. The folder, its registry store, the drive map and the small file
// helpers are the shell tests' own (shell_fixture.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell_fixture.h"

struct TRunResult {
  int Code = -1;
  std::string Output;
  long MaxRssKiB = 0;  // the child's peak resident size (getrusage through wait4)
};

class TToolSandbox : public TShellSandbox {
public:
  // Which key profiles the tool folder gets.
  enum class TKeys {
    // A copy of a tool folder made once (per test run under MORVELT_TEST_TMP, else per
    // process): the same two key pairs in every sandbox of the run.
    Shared,
    // Key pairs of its own: for a third party whose keys must differ from everybody else's.
    Fresh,
  };
  // Creates the sandbox and in it the tool folder Tool (made by make-tool-folder.sh with the
  // profiles "odesilatel" and "posta").
  explicit TToolSandbox(const std::string& Tool = "rideroV2", TKeys Keys = TKeys::Shared);
  std::string ToolDir() const { return Path(FTool); }
  // Runs the tool folder's RideroCmd with the arguments (no shell).
  TRunResult Ridero(const std::vector<std::string>& Args,
                    const std::string& Home = std::string()) const;

private:
  std::string FTool;
  std::optional<testsupport::ScopedEnv> FQuarantine;
};

inline constexpr const char* SenderPassword = "heslo odesilatele";
inline constexpr const char* PostPassword = "posta-123";

TRunResult RunProgram(const std::vector<std::string>& Argv,
                      const std::string& HomeEnv = std::string());
// Names in a folder, sorted (hidden ones too).
std::vector<std::string> Listing(const std::string& Folder);
std::string BuildDir();
