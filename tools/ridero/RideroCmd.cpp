// RideroCmd: the encryption tool's command-line program.
//
//   RideroCmd e "<profile>" <folder><mask> <output file> "<certificate>" !"<password>"
//   RideroCmd d "<profile>" <input file> <output folder> !"<password>"
//   RideroCmd genkey "<name>" !"<password>"
//   RideroCmd list
//   RideroCmd --secret-fd <n> <command> <arguments but the last>
//   RideroCmd --roll-back d "<profile>" <input file> <output folder>
//
// The --secret-fd form is how the batch interpreter starts the tool: the secret argument (the
// password, written as above) is read from descriptor n, never from the command line, where
// every local user could read it. A tool started by hand takes it from the command line.
// The --roll-back form, which the interpreter runs when a decryption was killed, only takes
// back what that decryption left half-delivered in the output folder (any later run into the
// folder would, too): the caller then never finds part of a set.
//
// Paths may be written in the program's form (drive letters, "\") or as Linux paths. Paths
// with blanks may arrive unquoted and thus split over several arguments; the split that names
// existing folders is taken.
//
// The encrypted file (its format may change; RideroTool.h and Container.h hold the details):
// CMS EnvelopedData (RSA to the recipient's certificate, AES-256-CBC) around CMS SignedData
// (SHA-256, the signer's certificate) around the package of files, both layers written and
// read as open-ended streams in one pass, so memory does not grow with the input. "e" writes a
// temporary beside the output and renames it only on success; "d" decrypts into a temporary
// folder beside the output folder and moves the files into place only after the signature
// holds: all of them or none.
#include <openssl/crypto.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "Files.h"
#include "RideroTexts.h"
#include "RideroTool.h"
#include "ToolFiles.h"

namespace {

String Join(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to; ++i) s += (i > from ? " " : "") + parts[i];
  return Utf8ToString(s);
}

bool FolderOfExists(const String& path) {
  String dir = ExtractFilePath(path);
  return dir.empty() || DirectoryExists(dir);
}

// Splits Middle into two paths at the first place where Accept likes both halves; with two
// parts there is nothing to choose.
bool SplitTwo(const std::vector<std::string>& Middle, String& A, String& B,
              bool (*AcceptA)(const String&), bool (*AcceptB)(const String&)) {
  if (Middle.size() < 2) return false;
  for (std::size_t k = 1; k < Middle.size(); ++k) {
    A = Join(Middle, 0, k);
    B = Join(Middle, k, Middle.size());
    if (Middle.size() == 2 || (AcceptA(A) && AcceptB(B))) return true;
  }
  return false;
}

int Run(const std::vector<std::string>& args, const std::string& password, bool rollBackOnly) {
  if (args.empty()) {
    std::fputs(RideroTexts::Usage, stdout);
    return 2;
  }
  TRideroTool tool(RideroHome(), stdout);
  const std::string& cmd = args[0];
  if (rollBackOnly && cmd != "d") {
    std::fputs(RideroTexts::Usage, stdout);
    return 2;
  }
  if (cmd == "list" && args.size() == 1) return tool.List();
  if (cmd == "genkey" && args.size() == 2) return tool.GenKey(args[1], password);
  if (cmd == "e" && args.size() >= 5) {
    std::vector<std::string> middle(args.begin() + 2, args.end() - 1);
    String input, output;
    if (SplitTwo(middle, input, output, FolderOfExists, FolderOfExists))
      return tool.Encrypt(args[1], input, output, args.back(), password);
  }
  if (cmd == "d" && args.size() >= 4) {
    std::vector<std::string> middle(args.begin() + 2, args.end());
    String input, output;
    if (SplitTwo(
            middle, input, output, [](const String& s) { return FileExists(s); },
            [](const String& s) { return DirectoryExists(s); }))
      return rollBackOnly ? tool.TakeBack(output) : tool.Decrypt(args[1], input, output, password);
  }
  std::fputs(RideroTexts::Usage, stdout);
  return 2;
}

}  // namespace

// Reads the secret argument from descriptor Text (a number above the standard ones) and closes
// it; false when there is no such descriptor or it cannot be read.
bool ReadSecret(const char* Text, std::string& Secret) {
  char* end = nullptr;
  long fd = std::strtol(Text, &end, 10);
  if (end == Text || *end != '\0' || fd <= STDERR_FILENO || fd > 1024) return false;
  char buffer[512];
  for (;;) {
    long n = ToolFiles::ReadSome(int(fd), buffer, sizeof buffer);
    if (n < 0) {
      OPENSSL_cleanse(buffer, sizeof buffer);
      return false;
    }
    if (n == 0) break;
    Secret.append(buffer, std::size_t(n));
    // Far beyond any password: a descriptor that never ends is no secret.
    if (Secret.size() > 65536) {
      OPENSSL_cleanse(buffer, sizeof buffer);
      return false;
    }
  }
  OPENSSL_cleanse(buffer, sizeof buffer);
  ::close(int(fd));
  return true;
}

int main(int argc, char** argv) {
  // A file size limit must end in a message, not in a silent kill: a write past it fails with
  // EFBIG, which the output's handling reports like any other failed write.
  ::signal(SIGXFSZ, SIG_IGN);
  // The password is the last argument, written !"<password>". Handed over through a
  // descriptor it never was on the command line and goes straight into the password; given on
  // the command line (a tool started by hand) it is copied out and wiped from the argument
  // memory at once, so the process list does not keep showing it.
  const bool fromDescriptor = argc >= 3 && std::strcmp(argv[1], "--secret-fd") == 0;
  const bool rollBackOnly = argc >= 2 && std::strcmp(argv[1], "--roll-back") == 0;
  const int first = rollBackOnly ? 2 : fromDescriptor ? 3 : 1;
  std::string password;
  if (fromDescriptor && !ReadSecret(argv[2], password)) {
    OPENSSL_cleanse(password.data(), password.size());
    std::fprintf(stdout, RideroTexts::SecretUnreadable, argv[2]);
    return 2;
  }
  const bool takesPassword =
      !rollBackOnly && first < argc &&
      (std::strcmp(argv[first], "e") == 0 || std::strcmp(argv[first], "d") == 0 ||
       std::strcmp(argv[first], "genkey") == 0);
  // A secret handed to a command that takes no password is one argument too many.
  if (fromDescriptor && !takesPassword) {
    OPENSSL_cleanse(password.data(), password.size());
    std::fputs(RideroTexts::Usage, stdout);
    return 2;
  }
  int last = argc;  // one past the command's own arguments
  if (takesPassword && !fromDescriptor && argc - first >= 2) {
    --last;
    password = argv[last];
    OPENSSL_cleanse(argv[last], std::strlen(argv[last]));
  }
  if (!password.empty() && password[0] == '!') password.erase(0, 1);
  const std::vector<std::string> args(argv + first, argv + last);
  int code = 1;
  try {
    code = Run(args, password, rollBackOnly);
  } catch (const std::exception& e) {
    std::fprintf(stdout, "%s\n", e.what());
  }
  OPENSSL_cleanse(password.data(), password.size());
  return code;
}
