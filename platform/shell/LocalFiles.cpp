/*
 * Answers file questions with stat and a directory scan, and returns names as the raw bytes found
 * on disk.
 */
#include "LocalFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "FileIO.h"
#include "Files.h"

bool IsFolderAt(const std::string& LinuxPath) {
  struct stat st;
  return ::stat(LinuxPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFileAt(const std::string& LinuxPath) { return IsRegularFile(LinuxPath); }

std::string CurrentFolder() {
  std::string dir = StringToUtf8(GetCurrentDir());
  return dir.empty() ? "/" : dir;
}

std::vector<std::string> MatchingFiles(const std::string& Folder, const String& Mask) {
  std::vector<std::string> names;
  DIR* d = ::opendir(Folder.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // The path is tested with stat, so links to regular files count and folders are skipped.
    if (!IsRegularFileAt(Folder + "/" + name)) continue;
    // Names become String only for the wildcard test.
    if (MatchesWildcard(Utf8ToString(name), Mask)) names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}
