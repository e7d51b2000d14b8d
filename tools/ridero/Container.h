// The package of files inside an encrypted file (the whole encrypted file is described in
// RideroTool.h). The package is a plain byte stream:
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
//
// It is written and read as a stream: nothing needs the whole package in memory.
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

// Receives the files of a package as it is read.
class TPackageSink {
public:
  virtual ~TPackageSink() = default;
  virtual bool BeginFile(const std::string& Name, std::uint64_t Size) = 0;
  virtual bool FileData(const char* Data, std::size_t Size) = 0;
  virtual bool EndFile() = 0;
};

// Reads a package fed to it in pieces of any size. Feed returns false as soon as the package is
// malformed (bad magic, a name of length 0 or above 255, bytes after the last file) or the sink
// refused something; Finish tells whether the package ended where it should. Names are not
// judged here.
class TPackageReader {
public:
  explicit TPackageReader(TPackageSink& Sink) : FSink(Sink) {}
  bool Feed(const char* Data, std::size_t Size);
  bool Finish() const { return !FFailed && FState == sDone; }
  bool SinkFailed() const { return FSinkFailed; }

private:
  enum TState { sHeader, sNameLength, sName, sSize, sData, sDone };
  bool Need(std::size_t N, const char*& Data, std::size_t& Size);
  bool Enter(TState State);
  TPackageSink& FSink;
  TState FState = sHeader;
  std::string FField;
  std::uint64_t FLeft = 0, FFilesLeft = 0;
  std::string FName;
  bool FFailed = false, FSinkFailed = false;
};

// Parses a whole package held in memory. Returns false for anything malformed.
bool ParseContainer(std::string_view Bytes, std::vector<TContainerEntry>& Entries);

// A name that may be written into a folder: not empty, not ".", no "..", no "/" or "\",
// no NUL, no control characters.
bool IsSafeFileName(const std::string& Name);
