// Helpers of the tool tests: a sandbox with a tool folder holding two key profiles, and
// running the tool's programs.
#pragma once

#include <string>
#include <vector>

struct TRunResult {
  int Code = -1;
  std::string Output;
};

class TToolSandbox {
public:
  // Creates a folder with a registry store of its own, and in it the tool folder Tool (made by
  // make-tool-folder.sh with the profiles "odesilatel" and "posta").
  explicit TToolSandbox(const std::string& Tool = "rideroV2");
  ~TToolSandbox();
  const std::string& Dir() const { return FDir; }
  std::string Path(const std::string& Relative) const { return FDir + "/" + Relative; }
  std::string ToolDir() const { return Path(FTool); }
  void MapDrive(char Letter, const std::string& Folder);
  // Runs the tool folder's RideroCmd with the arguments (no shell).
  TRunResult Ridero(const std::vector<std::string>& Args, const std::string& Home = std::string()) const;

private:
  std::string FDir, FTool, FOldRegistry;
  bool FHadRegistry = false;
};

inline constexpr const char* SenderPassword = "heslo odesilatele";
inline constexpr const char* PostPassword = "posta-123";

TRunResult RunProgram(const std::vector<std::string>& Argv, const std::string& HomeEnv = std::string());
void WriteBytes(const std::string& Path, const std::string& Bytes);
std::string ReadBytes(const std::string& Path);
bool Exists(const std::string& Path);
void MakeDirs(const std::string& Path);
// Names in a folder, sorted (hidden ones too).
std::vector<std::string> Listing(const std::string& Folder);
std::string BuildDir();
