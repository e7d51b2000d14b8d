// The package of files inside an encrypted file.
//
// The encrypted file is a CMS EnvelopedData structure (DER, AES-256-CBC content encryption, the
// content-encryption key wrapped with RSA for the recipient's certificate). Its content is
//
//   package | signature | length of signature (4 bytes, big-endian)
//
// where the signature is a CMS SignedData structure (DER, SHA-256, the signer's certificate
// included) over the package bytes, detached (it does not repeat them). The package:
//
//   offset  size  field
//   0       8     magic "RDRPKG1\0"
//   8       4     number of files N (big-endian)
//   then N times:
//           2     length L of the name in bytes (big-endian, 1..255)
//           L     name, UTF-8, a plain file name (no separator, not "." or "..")
//           8     length S of the file in bytes (big-endian)
//           S     the file's bytes, exactly as they were
//   nothing follows the last file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char ContainerMagic[8] = {'R', 'D', 'R', 'P', 'K', 'G', '1', '\0'};

struct TContainerEntry {
  std::string Name;
  std::string_view Data;  // points into the parsed buffer
};

// Header bytes for the package and for one file.
std::string ContainerHeader(std::uint32_t Count);
std::string ContainerEntryHeader(const std::string& Name, std::uint64_t Size);

// Parses a package. Returns false for anything malformed (short, trailing bytes, bad magic,
// a name of length 0 or above 255). Names are not judged here.
bool ParseContainer(std::string_view Bytes, std::vector<TContainerEntry>& Entries);

// A name that may be written into a folder: not empty, not ".", no "..", no "/" or "\",
// no NUL, no control characters.
bool IsSafeFileName(const std::string& Name);
