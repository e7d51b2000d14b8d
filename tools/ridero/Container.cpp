/*
 * Writes the package's header bytes in big-endian order. It reads a package back through a state
 * machine that accepts input in pieces of any size. Feed walks the header, name length, name, size
 * and data states. It gathers each fixed field in FField through Need and announces each file to a
 * TPackageSink. Enter switches states and closes files that have no bytes left. ParseContainer
 * drives the same reader over one buffer with a sink that only records where each file's bytes
 * lie.
 */
#include "Container.h"

#include <algorithm>
#include <cstring>

namespace {

// Appends the low Bytes bytes of v, most significant first: bytes 4 and v 5 give 00 00 00 05.
void PutBE(std::string& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
}

// pos + bytes must lie within s; no bound is checked here.
std::uint64_t GetBE(std::string_view s, std::size_t pos, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[pos + i]);
  return v;
}

}  // namespace

// Magic then the count in 4 bytes: the 12 bytes that the sHeader state gathers.
std::string ContainerHeader(std::uint32_t Count) {
  std::string out(ContainerMagic, sizeof ContainerMagic);
  PutBE(out, Count, 4);
  return out;
}

// The reader rejects a name length outside 1..255, so callers must keep Name within that range.
std::string ContainerEntryHeader(const std::string& Name, std::uint64_t Size) {
  std::string out;
  PutBE(out, Name.size(), 2);
  out += Name;
  PutBE(out, Size, 8);
  return out;
}

// Gathers exactly N bytes of a field across pieces; true once they are all in FField.
bool TPackageReader::Need(std::size_t N, const char*& Data, std::size_t& Size) {
  // FField may already hold part of the field from an earlier piece, so only what is still missing
  // is taken: a 12-byte header split 5 + 7 completes on the second call.
  std::size_t take = std::min(N - FField.size(), Size);
  FField.append(Data, take);
  Data += take;
  Size -= take;
  return FField.size() == N;
}

// Moves on to State, past files that have no bytes and the end of the last file.
bool TPackageReader::Enter(TState State) {
  // Clearing FField lets Need start the next field from empty.
  FField.clear();
  FState = State;
  // A file of size 0 gets no data bytes to trigger its end, so EndFile is called at once. The same
  // path ends a file whose last byte Feed just consumed, because Feed re-enters sData.
  if (FState == sData && FLeft == 0) {
    if (!FSink.EndFile()) {
      FSinkFailed = true;
      return false;
    }
    FState = sNameLength;
  }
  // FFilesLeft counts files not yet begun: a count of 0 goes straight to sDone, and each entry
  // into sNameLength takes one off before its name arrives.
  if (FState == sNameLength && FFilesLeft == 0) FState = sDone;
  if (FState == sNameLength) --FFilesLeft;
  return true;
}

bool TPackageReader::Feed(const char* Data, std::size_t Size) {
  while (!FFailed && Size > 0) {
    switch (FState) {
      case sHeader:
        // Need returns false only once the piece is used up, so break leaves the switch and the
        // loop ends with Size 0.
        if (!Need(12, Data, Size)) break;
        if (std::memcmp(FField.data(), ContainerMagic, 8) != 0) {
          FFailed = true;
          break;
        }
        FFilesLeft = GetBE(FField, 8, 4);
        FFailed = !Enter(sNameLength);
        break;
      case sNameLength:
        if (!Need(2, Data, Size)) break;
        FLeft = GetBE(FField, 0, 2);
        // 255 also bounds how much Need gathers for the name.
        if (FLeft == 0 || FLeft > 255) {
          FFailed = true;
          break;
        }
        FFailed = !Enter(sName);
        break;
      case sName:
        if (!Need(std::size_t(FLeft), Data, Size)) break;
        FName = FField;
        FFailed = !Enter(sSize);
        break;
      case sSize:
        if (!Need(8, Data, Size)) break;
        FLeft = GetBE(FField, 0, 8);
        if (!FSink.BeginFile(FName, FLeft)) {
          FSinkFailed = FFailed = true;
          break;
        }
        FFailed = !Enter(sData);
        break;
      case sData: {
        // Takes no more than the file still has, so the next entry's header stays in the piece for
        // the next round.
        std::size_t take = std::size_t(std::min<std::uint64_t>(FLeft, Size));
        if (!FSink.FileData(Data, take)) {
          FSinkFailed = FFailed = true;
          break;
        }
        Data += take;
        Size -= take;
        FLeft -= take;
        // With FLeft at 0, re-entering sData makes Enter call EndFile and move on to the next name
        // or to sDone.
        if (FLeft == 0) FFailed = !Enter(sData);  // ends the file
        break;
      }
      case sDone:
        FFailed = true;  // bytes after the last file
        break;
    }
  }
  return !FFailed;
}

namespace {

// Records files without copying: each view starts at its first piece and is widened by later ones.
// This works only because ParseContainer feeds one contiguous buffer.
class TCollector : public TPackageSink {
public:
  explicit TCollector(std::vector<TContainerEntry>& Entries) : FEntries(Entries) {}
  bool BeginFile(const std::string& Name, std::uint64_t) override {
    FEntries.push_back({Name, {}});
    return true;
  }
  bool FileData(const char* Data, std::size_t Size) override {
    std::string_view& v = FEntries.back().Data;
    v = v.empty() ? std::string_view(Data, Size) : std::string_view(v.data(), v.size() + Size);
    return true;
  }
  bool EndFile() override { return true; }

private:
  std::vector<TContainerEntry>& FEntries;
};

}  // namespace

bool ParseContainer(std::string_view Bytes, std::vector<TContainerEntry>& Entries) {
  Entries.clear();
  TCollector collector(Entries);
  TPackageReader reader(collector);
  // Feed accepts a package that stops early, so Finish must also confirm sDone; the views in
  // Entries live only as long as Bytes.
  return reader.Feed(Bytes.data(), Bytes.size()) && reader.Finish();
}

// Any ".." is refused, so "a..b" fails too; bytes from 0x80 up pass, so UTF-8 names stay usable.
bool IsSafeFileName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name.find("..") != std::string::npos) return false;
  for (unsigned char c : Name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}
