#include "Container.h"

#include <cstring>

namespace {

void PutBE(std::string& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xFF);
}

std::uint64_t GetBE(std::string_view s, std::size_t pos, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[pos + i]);
  return v;
}

}  // namespace

std::string ContainerHeader(std::uint32_t Count) {
  std::string out(ContainerMagic, sizeof ContainerMagic);
  PutBE(out, Count, 4);
  return out;
}

std::string ContainerEntryHeader(const std::string& Name, std::uint64_t Size) {
  std::string out;
  PutBE(out, Name.size(), 2);
  out += Name;
  PutBE(out, Size, 8);
  return out;
}

bool ParseContainer(std::string_view Bytes, std::vector<TContainerEntry>& Entries) {
  Entries.clear();
  if (Bytes.size() < 12 || std::memcmp(Bytes.data(), ContainerMagic, 8) != 0) return false;
  std::uint64_t count = GetBE(Bytes, 8, 4);
  std::size_t pos = 12;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (Bytes.size() - pos < 2) return false;
    std::size_t nameLen = std::size_t(GetBE(Bytes, pos, 2));
    pos += 2;
    if (nameLen == 0 || nameLen > 255 || Bytes.size() - pos < nameLen + 8) return false;
    TContainerEntry e;
    e.Name = std::string(Bytes.substr(pos, nameLen));
    pos += nameLen;
    std::uint64_t size = GetBE(Bytes, pos, 8);
    pos += 8;
    if (size > Bytes.size() - pos) return false;
    e.Data = Bytes.substr(pos, std::size_t(size));
    pos += std::size_t(size);
    Entries.push_back(std::move(e));
  }
  return pos == Bytes.size();
}

bool IsSafeFileName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name.find("..") != std::string::npos) return false;
  for (unsigned char c : Name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  return true;
}
