#include "BatchInterpreter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "BatchTexts.h"
#include "CodePages.h"
#include "CommandLine.h"
#include "FileIO.h"
#include "Files.h"
#include "LocalFiles.h"
#include "ProgramSearch.h"
#include "SysUtils.h"

extern char** environ;

namespace {

bool IsBlank(Char c) { return c == u' ' || c == u'\t'; }
bool IsSep(Char c) { return c == u'\\' || c == u'/'; }
bool IsLetter(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

String TrimBlanks(const String& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// An absolute Linux path with "." and ".." folded by text, for the question where it lies.
std::string FoldedPath(const std::string& Path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < Path.size()) {
    std::size_t j = Path.find('/', i);
    if (j == std::string::npos) j = Path.size();
    std::string part = Path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? std::string("/") : out;
}

bool HasWildcard(const String& s) { return s.find_first_of(u"*?") != String::npos; }

// Splits "folder<sep>mask" at the last separator. The folder keeps its text as written
// (empty for a bare name, "C:" for "C:name").
void SplitPattern(const String& Pattern, String& Folder, String& Mask) {
  std::size_t pos = Pattern.find_last_of(u"\\/");
  if (pos == String::npos) {
    if (Pattern.size() >= 2 && Pattern[1] == u':' && IsLetter(Pattern[0])) {
      Folder = Pattern.substr(0, 2);
      Mask = Pattern.substr(2);
    } else {
      Folder.clear();
      Mask = Pattern;
    }
    return;
  }
  Folder = Pattern.substr(0, pos + 1);
  Mask = Pattern.substr(pos + 1);
}

bool CopyOneFile(const std::string& From, const std::string& To, bool Append) {
  TFileHandle in = TFileHandle::Open(From, O_RDONLY);
  if (!in) return false;
  struct stat st;
  if (::fstat(in.Get(), &st) != 0) return false;
  TFileHandle out =
      TFileHandle::Open(To, O_WRONLY | O_CREAT | (Append ? O_APPEND : O_TRUNC), st.st_mode & 0777);
  if (!out) return false;
  // A copy over an older file is never more open than its source: a private file copied over
  // a back-up others could read stays private.
  struct stat target;
  if (::fstat(out.Get(), &target) == 0 && (target.st_mode & 0777 & ~st.st_mode) != 0 &&
      ::fchmod(out.Get(), target.st_mode & st.st_mode & 0777) != 0)
    return false;
  bool ok = CopyData(in.Get(), out.Get());
  return out.Close() && ok;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// A switch of an internal command: "/" and one letter ("/q", "/y"); a longer "/..." is a
// Linux path.
bool IsSwitch(const String& s) { return s.size() == 2 && s[0] == u'/' && IsLetter(s[1]); }

}  // namespace

std::vector<String> SplitInternalArguments(const String& Args) {
  std::vector<String> out;
  String cur;
  bool quoted = false, any = false;
  for (Char c : Args) {
    if (c == u'"') {
      quoted = !quoted;
      any = true;
      continue;
    }
    if (!quoted && (IsBlank(c) || c == u',' || c == u';' || c == u'=')) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
      continue;
    }
    cur += c;
    any = true;
  }
  if (any) out.push_back(cur);
  return out;
}

bool IsWellFormedLine(const String& Line) {
  std::size_t quotes = 0;
  for (Char c : Line) {
    if ((c < 0x20 && c != u'\t') || c == 0x7F) return false;
    if (c == u'"') ++quotes;
  }
  return quotes % 2 == 0;
}

bool IsToolProgramName(const String& Name) {
  String base =
      Name.substr(Name.find_last_of(u"\\/:") == String::npos ? 0 : Name.find_last_of(u"\\/:") + 1);
  base = LowerCase(base);
  if (base.size() > 4 && base.compare(base.size() - 4, 4, u".exe") == 0)
    base.resize(base.size() - 4);
  return base == u"riderocmd" || base == u"cryptacmd";
}

bool TakesSecretArgument(const String& Name, const std::vector<std::string>& Args) {
  if (!IsToolProgramName(Name)) return false;
  String base = LowerCase(Name);
  if (base.size() > 4 && base.compare(base.size() - 4, 4, u".exe") == 0)
    base.resize(base.size() - 4);
  return base == u"riderocmd" && Args.size() >= 2 &&
         (Args[0] == "e" || Args[0] == "d" || Args[0] == "genkey");
}

TBatchInterpreter::TBatchInterpreter(std::FILE* Out, int Input) : FOut(Out), FInput(Input) {}

void TBatchInterpreter::Print(const char* Format, const std::string& Arg) {
  std::fprintf(FOut, Format, Arg.c_str());
  std::fflush(FOut);
}

std::vector<String> TBatchInterpreter::DecodeLines(const std::string& Bytes) {
  std::vector<String> lines;
  std::size_t start = 0;
  while (start < Bytes.size()) {
    std::size_t nl = Bytes.find('\n', start);
    std::size_t end = nl == std::string::npos ? Bytes.size() : nl;
    std::size_t stop = end;
    if (stop > start && Bytes[stop - 1] == '\r') --stop;
    lines.push_back(AnsiToString(Bytes.substr(start, stop - start)));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

int TBatchInterpreter::RunFile(const std::string& FileName) {
  std::string bytes;
  if (!ReadFileBytes(FileName, bytes)) {
    Print(BatchTexts::CannotOpenBatch);
    return 1;
  }
  return RunLines(DecodeLines(bytes));
}

int TBatchInterpreter::RunLines(const std::vector<String>& Lines) {
  ++FNesting;
  for (const auto& line : Lines)
    if (!RunLine(line)) break;
  --FNesting;
  return FErrorLevel;
}

bool TBatchInterpreter::RunLine(String Line) {
  if (!IsWellFormedLine(Line)) {
    // The program's batch writer puts no control character and no quote of its own into a
    // value and closes every quote it opens; such a line was cut out of a value by a line break
    // it smuggled in. Nothing after it is the program's: the batch stops here.
    Print(BatchTexts::SyntaxIncorrect);
    FErrorLevel = 1;
    return false;
  }
  Line = TrimBlanks(Line);
  while (!Line.empty() && Line[0] == u'@') Line = TrimBlanks(Line.substr(1));
  if (Line.empty() || Line[0] == u':') return true;

  // A drive switch: one character and a colon.
  if (Line.size() == 2 && Line[1] == u':') {
    if (IsLetter(Line[0])) DoDrive(UpCase(Line[0]));
    return true;
  }

  String name, rest;
  SplitProgramName(Line, name, rest);
  String word = LowerCase(name);
  // Internal commands may run straight into their argument: "cd\", "cd..", "echo.".
  for (const String cmd : {u"cd", u"chdir", u"echo"}) {
    if (word.size() > cmd.size() && word.compare(0, cmd.size(), cmd) == 0 &&
        (word[cmd.size()] == u'\\' || word[cmd.size()] == u'/' || word[cmd.size()] == u'.') &&
        Line[0] != u'"') {
      String args = TrimBlanks(Line.substr(cmd.size()));
      if (cmd == u"echo") {
        DoEcho(args.substr(1));
      } else {
        DoCd(args);
      }
      return true;
    }
  }
  if (word == u"rem") return true;
  if (word == u"echo") {
    DoEcho(rest);
    return true;
  }
  if (word == u"cd" || word == u"chdir") {
    DoCd(rest);
    return true;
  }
  if (word == u"del" || word == u"erase") {
    DoDel(rest);
    return true;
  }
  if (word == u"copy") {
    DoCopy(rest);
    return true;
  }
  if (word == u"pause") {
    DoPause();
    return true;
  }
  return DoProgram(name, rest);
}

void TBatchInterpreter::DoEcho(const String& Args) {
  String a = TrimBlanks(Args);
  String w = LowerCase(a);
  if (w == u"off") {
    FEcho = false;
    return;
  }
  if (w == u"on") {
    FEcho = true;
    return;
  }
  if (a.empty() && Args.empty()) {
    Print(FEcho ? BatchTexts::EchoIsOn : BatchTexts::EchoIsOff);
    return;
  }
  Print("%s\n", StringToUtf8(Args));
}

std::string TBatchInterpreter::Resolve(const String& Path) const {
  if (Path.empty()) return std::string();
  bool drive = Path.size() >= 2 && Path[1] == u':' && IsLetter(Path[0]);
  std::string result;
  if (!drive && FDrive != 0 && IsSep(Path[0]) && !(Path.size() > 1 && IsSep(Path[1]))) {
    // "\x" is the root of the current drive.
    result = ResolvePath(String(1, FDrive) + u":" + Path);
  } else if (!drive && FDrive != 0 && !IsSep(Path[0])) {
    // A relative path on the current drive: taken from the drive's root, so ".." stops there.
    std::string root = DriveRoot(FDrive), cwd = CurrentFolder();
    if (root == "/") root.clear();
    if (cwd.compare(0, root.size(), root) == 0 &&
        (cwd.size() == root.size() || cwd[root.size()] == '/'))
      result = ResolvePath(String(1, FDrive) + u":" + Utf8ToString(cwd.substr(root.size())) +
                           u"\\" + Path);
    else
      result = ResolvePath(Path);
  } else {
    result = ResolvePath(Path);
  }
  // Whatever the line wrote, nothing outside the mapped drives is reached: not the real root
  // before a drive switch, not a folder above a drive's root.
  if (result.empty() || MappedDriveFolder(FoldedPath(result)).empty()) return std::string();
  return result;
}

void TBatchInterpreter::DoDrive(Char Letter) {
  if (DriveRoot(Letter).empty()) {
    // A letter the drive map does not give is no drive.
    Print(BatchTexts::PathNotFound);
    return;
  }
  if (FDrive != 0) FDriveDirs[FDrive] = CurrentFolder();
  FDrive = Letter;
  std::string target;
  auto it = FDriveDirs.find(Letter);
  if (it != FDriveDirs.end()) {
    target = it->second;
  } else {
    // A drive not visited yet: stay where we are when that is on the drive, else its root.
    std::string root = ResolvePath(String(1, Letter) + u":\\");
    std::string cwd = CurrentFolder();
    if (root == "/" || cwd == root || cwd.rfind(root + "/", 0) == 0 ||
        (!root.empty() && root.back() == '/' && cwd.rfind(root, 0) == 0))
      target = cwd;
    else
      target = root;
  }
  if (::chdir(target.c_str()) != 0) Print(BatchTexts::PathNotFound);
}

void TBatchInterpreter::DoCd(const String& Args) {
  String a = TrimBlanks(Args);
  bool switchDrive = false;
  if (a.size() >= 2 && a[0] == u'/' && (a[1] == u'd' || a[1] == u'D') &&
      (a.size() == 2 || IsBlank(a[2]))) {
    switchDrive = true;
    a = TrimBlanks(a.substr(2));
  }
  // The folder is the rest of the line, blanks included; quotes are dropped.
  String path;
  for (Char c : a)
    if (c != u'"') path += c;
  path = TrimBlanks(path);
  if (path.empty()) {
    Print("%s\n", CurrentFolder());
    return;
  }
  if (path.size() == 2 && path[1] == u':' && IsLetter(path[0])) {
    // "cd X:" shows that drive's folder.
    auto it = FDriveDirs.find(UpCase(path[0]));
    std::string shown = UpCase(path[0]) == FDrive ? CurrentFolder()
                        : it != FDriveDirs.end()  ? it->second
                                                  : ResolvePath(path + u"\\");
    if (shown.empty())
      Print(BatchTexts::PathNotFound);
    else
      Print("%s\n", shown);
    return;
  }
  std::string target = Resolve(path);
  if (!IsFolderAt(target)) {
    Print(BatchTexts::PathNotFound);
    return;
  }
  if (path.size() >= 2 && path[1] == u':' && IsLetter(path[0])) {
    Char letter = UpCase(path[0]);
    if (letter != FDrive && FDrive != 0 && !switchDrive) {
      // Another drive's folder changes, the current drive stays.
      FDriveDirs[letter] = target;
      return;
    }
    if (switchDrive && letter != FDrive) {
      if (FDrive != 0) FDriveDirs[FDrive] = CurrentFolder();
      FDrive = letter;
    }
  }
  if (::chdir(target.c_str()) != 0) Print(BatchTexts::PathNotFound);
}

void TBatchInterpreter::DoDel(const String& Args) {
  std::vector<String> patterns;
  for (const auto& a : SplitInternalArguments(Args))
    if (!IsSwitch(a) && !a.empty()) patterns.push_back(a);
  if (patterns.size() != 1) {
    // One target only: a value written into the line can never add another.
    Print(BatchTexts::SyntaxIncorrect);
    Failed();
    return;
  }
  for (const auto& pattern : patterns) {
    String folder, mask;
    SplitPattern(pattern, folder, mask);
    std::string dir = folder.empty() ? CurrentFolder() : Resolve(folder);
    std::string shown = StringToUtf8(pattern);
    if (!IsFolderAt(dir)) {
      Print(BatchTexts::PathNotFound);
      Failed();
      continue;
    }
    if (mask.empty() || IsFolderAt(dir + "/" + StringToUtf8(mask))) {
      Failed();  // never a folder: what the line named stays
      continue;
    }
    std::vector<std::string> names = MatchingFiles(dir, mask);
    if (names.empty()) {
      Print(BatchTexts::CouldNotFind, folder.empty() ? CurrentFolder() + "/" + shown : shown);
      Failed();
      continue;
    }
    for (const auto& n : names)
      if (::unlink((dir + "/" + n).c_str()) != 0) {
        Print(BatchTexts::AccessDenied);
        Failed();
      }
  }
}

void TBatchInterpreter::DoCopy(const String& Args) {
  std::vector<String> items;
  // An empty quoted name ("") names nothing, as if it were not there.
  for (const auto& a : SplitInternalArguments(Args))
    if (!IsSwitch(a) && !a.empty()) items.push_back(a);
  if (items.empty() || items.size() > 2) {
    Print(BatchTexts::SyntaxIncorrect);
    Failed();
    return;
  }
  String folder, mask;
  SplitPattern(items[0], folder, mask);
  std::string dir = folder.empty() ? CurrentFolder() : Resolve(folder);
  std::vector<std::string> names;
  if (IsFolderAt(Resolve(items[0]))) {
    // A folder as source means every file in it.
    dir = Resolve(items[0]);
    folder = items[0];
    if (!folder.empty() && !IsSep(folder.back())) folder += u"\\";
    mask = u"*";
  }
  bool listNames = HasWildcard(mask) || mask == u"*";
  if (IsFolderAt(dir) && !mask.empty()) names = MatchingFiles(dir, mask);
  if (names.empty()) {
    Print(BatchTexts::FileNotFound);
    std::fprintf(FOut, BatchTexts::FilesCopied, 0);
    std::fflush(FOut);
    Failed();
    return;
  }
  std::string target = items.size() == 2 ? Resolve(items[1]) : CurrentFolder();
  bool toFolder = IsFolderAt(target) || (items.size() == 2 && IsSep(items[1].back()));
  int copied = 0;
  if (toFolder) {
    if (!IsFolderAt(target)) {
      Print(BatchTexts::PathNotFound);
      std::fprintf(FOut, BatchTexts::FilesCopied, 0);
      std::fflush(FOut);
      Failed();
      return;
    }
    for (const auto& n : names) {
      std::string from = dir + "/" + n, to = target + "/" + n;
      if (listNames) Print("%s\n", StringToUtf8(folder) + n);
      if (SameFile(from, to)) {
        Print(BatchTexts::CopyOntoItself);
        Failed();
        continue;
      }
      if (CopyOneFile(from, to, false)) {
        ++copied;
      } else {
        Print(BatchTexts::AccessDenied);
        Failed();
      }
    }
  } else {
    // Into one file; several sources are joined one after the other.
    bool ok = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string from = dir + "/" + names[i];
      if (listNames) Print("%s\n", StringToUtf8(folder) + names[i]);
      if (SameFile(from, target)) {
        Print(BatchTexts::CopyOntoItself);
        ok = false;
        break;
      }
      if (!CopyOneFile(from, target, i > 0)) {
        Print(BatchTexts::AccessDenied);
        ok = false;
        break;
      }
    }
    copied = ok ? 1 : 0;
    if (!ok) Failed();
  }
  std::fprintf(FOut, BatchTexts::FilesCopied, copied);
  std::fflush(FOut);
}

void TBatchInterpreter::DoPause() {
  Print(BatchTexts::PressAnyKey);
  if (::isatty(FInput)) {
    termios old{};
    bool raw = ::tcgetattr(FInput, &old) == 0;
    if (raw) {
      termios t = old;
      t.c_lflag &= ~(ICANON | ECHO);
      t.c_cc[VMIN] = 1;
      t.c_cc[VTIME] = 0;
      ::tcsetattr(FInput, TCSANOW, &t);
    }
    char c;
    RetryOnInterrupt([&] { return ::read(FInput, &c, 1); });
    if (raw) ::tcsetattr(FInput, TCSANOW, &old);
  }
  Print("\n");
}

std::string TBatchInterpreter::FindProgram(const String& Name) const {
  // Only from the current folder, where the batch has moved to the tool's folder: a name with a
  // folder or drive ("..\\..\\evil\\riderocmd") is not the tool, whatever its last name says.
  if (!IsToolProgramName(Name) || HasFolderPart(Name)) return std::string();
  return FindProgramInFolder(CurrentFolder(), Name);
}

int TBatchInterpreter::RunProgram(const std::string& Program,
                                  const std::vector<std::string>& Args,
                                  const std::string* Secret, bool* Killed) {
  if (Killed) *Killed = false;
  const std::string descriptor = std::to_string(SecretDescriptor);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(Program.c_str()));
  if (Secret) {
    argv.push_back(const_cast<char*>("--secret-fd"));
    argv.push_back(const_cast<char*>(descriptor.c_str()));
  }
  for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The secret waits in an anonymous in-memory file (no name anywhere, gone with its last
  // descriptor) that the child alone inherits, as SecretDescriptor; kept above it here, so
  // the child's copy is always a fresh duplicate without close-on-exec.
  TFileHandle secret;
  if (Secret) {
    TFileHandle made(::memfd_create("tool-secret", MFD_CLOEXEC));
    if (made)
      secret = TFileHandle(::fcntl(made.Get(), F_DUPFD_CLOEXEC, SecretDescriptor + 1));
    if (!secret || !WriteAll(secret.Get(), *Secret) || ::lseek(secret.Get(), 0, SEEK_SET) != 0) {
      Print(BatchTexts::AccessDenied);
      return 1;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The program gets the standard descriptors and the secret's, nothing else the interpreter
  // may have inherited: a descriptor 3 is always the secret.
  if (secret) posix_spawn_file_actions_adddup2(&actions, secret.Get(), SecretDescriptor);
  posix_spawn_file_actions_addclosefrom_np(&actions, secret ? SecretDescriptor + 1 : SecretDescriptor);
  std::fflush(FOut);
  std::fflush(stdout);
  pid_t pid = 0;
  int spawned = ::posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  secret = TFileHandle();
  if (spawned != 0) {
    Print(BatchTexts::AccessDenied);
    return 1;
  }
  int status = 0;
  RetryOnInterrupt([&] { return ::waitpid(pid, &status, 0); });
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    if (Killed) *Killed = true;
    return 128 + WTERMSIG(status);
  }
  return 1;
}

bool TBatchInterpreter::DoProgram(const String& Name, const String& Rest) {
  std::string program = FindProgram(Name);
  if (program.empty()) {
    // A batch file named in a line runs in place of this one, as the command processor does.
    std::string asFile = Resolve(Name);
    if (IsBatchFileName(Name) && IsRegularFileAt(asFile)) {
      if (FNesting >= MaxBatchNesting) {
        std::fprintf(FOut, BatchTexts::BatchRecursion, FNesting);
        std::fflush(FOut);
        FErrorLevel = 1;
        return false;
      }
      RunFile(asFile);
      return false;
    }
    Print(BatchTexts::NotRecognized, StringToUtf8(Name));
    FErrorLevel = 9009;
    return true;
  }
  std::vector<std::string> args;
  for (const auto& a : SplitCommandArguments(Rest)) args.push_back(StringToUtf8(a));
  // An empty secret ("") is a secret too: the tool must not take another argument for it.
  std::optional<std::string> secret;
  if (TakesSecretArgument(Name, args)) {
    secret = std::move(args.back());
    args.pop_back();
  }
  bool killed = false;
  FErrorLevel = RunProgram(program, args, secret ? &*secret : nullptr, &killed);
  if (killed && secret && args[0] == "d") {
    // The decryption may have stopped between two of its moves: the tool takes back what it
    // moved before anything after this line can see it.
    args.insert(args.begin(), "--roll-back");
    RunProgram(program, args);
  }
  return true;
}
