// cryptacmd: the tool's revocation-list helper. "cryptacmd ln crl" refreshes the configured
// revocation lists; none are configured, which it says, and that is no failure.
#include <cstdio>
#include <cstring>

#include "RideroTexts.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "ln") == 0 && std::strcmp(argv[2], "crl") == 0) {
    std::fputs(RideroTexts::NoCrl, stdout);
    return 0;
  }
  std::fputs(RideroTexts::CryptaUsage, stdout);
  return 2;
}
