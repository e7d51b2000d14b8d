/*
 * Turns a program name as the platform writes it into the path of an executable Linux file.
 * ProgramFileAt tries a path as written, then without a final ".exe". FindProgramInFolder adds a
 * case-insensitive scan of the folder. FindProgramFile tries the current folder that way first,
 * and PATH's folders only with the exact and ".exe"-less tries.
 */
#include "ProgramSearch.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Environment.h"
#include "LocalFiles.h"
#include "SysUtils.h"

namespace {

// stat follows symbolic links, so a link to an executable regular file counts; access checks
// execute permission for the real user.
bool IsExecutableFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::string LowerAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// "Tool.EXE" gives "Tool"; a name that is only ".exe", or has another ending, gives empty, which
// callers take as "no second try".
std::string WithoutExe(const std::string& p) {
  if (p.size() > 4 && LowerAscii(p.substr(p.size() - 4)) == ".exe")
    return p.substr(0, p.size() - 4);
  return std::string();
}

}  // namespace

std::string ProgramFileAt(const std::string& LinuxPath) {
  if (IsExecutableFile(LinuxPath)) return LinuxPath;
  std::string bare = WithoutExe(LinuxPath);
  if (!bare.empty() && IsExecutableFile(bare)) return bare;
  return std::string();
}

std::string FindProgramInFolder(const std::string& Folder, const String& Name) {
  std::string name = StringToUtf8(Name);
  if (name.empty()) return std::string();
  if (std::string p = ProgramFileAt(Folder + "/" + name); !p.empty()) return p;
  std::string lower = LowerAscii(name), bare = WithoutExe(lower);
  std::string found;
  // Entries come in readdir's unspecified order, so among names differing only in case the first
  // one met wins. Example: "Tool.EXE" with a file "tool" fails both direct tries, then matches the
  // bare "tool".
  if (DIR* d = ::opendir(Folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string en = LowerAscii(e->d_name);
      if ((en == lower || (!bare.empty() && en == bare)) &&
          IsExecutableFile(Folder + "/" + e->d_name)) {
        found = Folder + "/" + e->d_name;
        break;
      }
    }
    ::closedir(d);
  }
  return found;
}

std::string FindProgramFile(const String& Name) {
  std::string name = StringToUtf8(Name);
  if (name.empty()) return std::string();
  if (std::string p = FindProgramInFolder(CurrentFolder(), Name); !p.empty()) return p;
  std::string paths = StringToUtf8(GetEnvironmentVariable(u"PATH"));
  if (paths.empty()) paths = "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = paths.find(':', start);
    std::string dir =
        paths.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty PATH entry, as in "a::b" or from a leading colon, stands for the current folder.
    if (dir.empty()) dir = ".";
    if (std::string p = ProgramFileAt(dir + "/" + name); !p.empty()) return p;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return std::string();
}

bool HasFolderPart(const String& Name) {
  return Name.find_first_of(u"\\/") != String::npos || (Name.size() >= 2 && Name[1] == u':');
}

bool IsBatchFileName(const String& Name) {
  return Name.size() > 4 && (EndsText(u".bat", Name) || EndsText(u".cmd", Name));
}
