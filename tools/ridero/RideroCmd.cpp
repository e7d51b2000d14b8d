// RideroCmd: the encryption tool's command-line program.
//
//   RideroCmd e "<profile>" <folder><mask> <output file> "<certificate>" !"<password>"
//   RideroCmd d "<profile>" <input file> <output folder> !"<password>"
//   RideroCmd genkey "<name>" !"<password>"
//   RideroCmd list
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

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "Files.h"
#include "RideroTexts.h"
#include "RideroTool.h"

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

int Run(const std::vector<std::string>& args, const std::string& password) {
  if (args.empty()) {
    std::fputs(RideroTexts::Usage, stdout);
    return 2;
  }
  TRideroTool tool(RideroHome(), stdout);
  const std::string& cmd = args[0];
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
      return tool.Decrypt(args[1], input, output, password);
  }
  std::fputs(RideroTexts::Usage, stdout);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The password is the last argument, written !"<password>". It is copied out and wiped from
  // the argument memory at once, so the process list does not keep showing it.
  std::string password;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  bool takesPassword = !args.empty() && (args[0] == "e" || args[0] == "d" || args[0] == "genkey");
  if (takesPassword && args.size() >= 2) {
    password = args.back();
    OPENSSL_cleanse(args.back().data(), args.back().size());
    args.pop_back();
    if (!password.empty() && password[0] == '!') password.erase(0, 1);
    OPENSSL_cleanse(argv[argc - 1], std::strlen(argv[argc - 1]));
  }
  int code = 1;
  try {
    code = Run(args, password);
  } catch (const std::exception& e) {
    std::fprintf(stdout, "%s\n", e.what());
  }
  OPENSSL_cleanse(password.data(), password.size());
  return code;
}
