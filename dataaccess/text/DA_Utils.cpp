// System utilities: platform version, environment and search path, hexadecimal text, unsigned
// integer text, block reallocation and the thin text wrappers.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DA_Utils.h"
#include "Environment.h"
#include "Exceptions.h"
#include "SysUtils.h"

namespace {

TDA_OSVersionInfo ReadOSVersion() {
  // The library only ever asks whether it runs on a current NT-family platform; this one is.
  TDA_OSVersionInfo v;
  v.dwMajorVersion = 10;
  v.dwMinorVersion = 0;
  v.dwPlatformId = VER_PLATFORM_WIN32_NT;
  return v;
}

const TDA_OSVersionInfo OSVersion = ReadOSVersion();

constexpr Char HexDigits[] = u"0123456789ABCDEF";

// Only upper-case hex digits are accepted; 'a' to 'f' return -1 and so make HexTextToBinary raise.
int HexValue(Char c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

const TDA_OSVersionInfo& DA_OSVersionInfo() { return OSVersion; }

bool Is_Win2Kplus() {
  const auto& v = OSVersion;
  return v.dwPlatformId == VER_PLATFORM_WIN32_NT &&
         (v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion != 0));
}

String GetEnvVariable(const String& Name) { return GetEnvironmentVariable(Name); }

bool SetEnvVariable(const String& Name, const String& Value) {
  if (Name.empty() || Name.find(u'=') != String::npos) return false;
  return SetEnvironmentVariable(Name, Value);
}

void AmendSystemSearchPath(const String& Folder, Integer Position) {
  // PATH of this platform: entries apart at ':', a trailing '/' no part of the name, and names
  // compared exactly (the file system tells case apart). Split at ';' the whole PATH would read
  // as one entry and every program started afterwards would find nothing.
  constexpr Char Separator = u':';
  // Trailing slashes are dropped so that "/opt/bin/" and "/opt/bin" count as one entry; a lone "/"
  // is kept, because the loop stops at length 1.
  String folder = Folder;
  while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();

  // An empty PATH gives no entries. Otherwise every separator starts a new entry, so "a::b" yields
  // an empty middle entry that is joined back unchanged.
  std::vector<String> items;
  String path = GetEnvVariable(u"PATH");
  if (!path.empty()) {
    std::size_t start = 0;
    for (;;) {
      std::size_t sep = path.find(Separator, start);
      items.push_back(path.substr(start, sep == String::npos ? String::npos : sep - start));
      if (sep == String::npos) break;
      start = sep + 1;
    }
  }
  auto Same = [&](String Item) {
    while (Item.size() > 1 && Item.back() == u'/') Item.pop_back();
    return Item == folder;
  };

  // The first matching entry's index is kept and every later match is erased at once; stepping i
  // back keeps the next entry from being skipped.
  Integer found = -1;
  for (Integer i = 0; i < static_cast<Integer>(items.size()); ++i) {
    if (!Same(items[i])) continue;
    if (found < 0) {
      found = i;
    } else {
      items.erase(items.begin() + i);
      --i;
    }
  }
  // Removing the found copy shifts later slots down by one. For example, with PATH "a:b:c", Folder
  // "b" and Position 3, the list becomes a,c, Position becomes 2, and the result is "a:c:b".
  if (found >= 0) {
    items.erase(items.begin() + found);
    if (found < Position) --Position;
  }
  // Out-of-range positions are clamped, so a negative one puts Folder first and a large one puts
  // it last.
  if (Position < 0) Position = 0;
  if (Position > static_cast<Integer>(items.size())) Position = static_cast<Integer>(items.size());
  items.insert(items.begin() + Position, folder);

  String joined;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) joined += Separator;
    joined += items[i];
  }
  SetEnvVariable(u"PATH", joined);
}

String BinaryToHexText(const void* Buffer, Integer Count) {
  String r;
  // A null buffer or a count of zero or less gives empty text rather than an error.
  if (!Buffer || Count <= 0) return r;
  const auto* p = static_cast<const Byte*>(Buffer);
  r.reserve(static_cast<std::size_t>(Count) * 2);
  for (Integer i = 0; i < Count; ++i) {
    // The high nibble comes first, so byte 0x3C gives "3C".
    r += HexDigits[p[i] >> 4];
    r += HexDigits[p[i] & 0x0F];
  }
  return r;
}

String RawStringToHexText(const RawByteString& S) {
  return BinaryToHexText(S.data(), static_cast<Integer>(S.size()));
}

void HexTextToBinary(const String& Text, void* Buffer, Integer BufLen) {
  // The buffer is always checked, whatever length the caller passes: the text decides how many
  // bytes are written.
  const std::size_t count = Text.size() / 2;
  if (BufLen < 0 || static_cast<std::size_t>(BufLen) != count || (count > 0 && !Buffer))
    throw Exception(SDA_InvalidHexText);
  auto* p = static_cast<Byte*>(Buffer);
  for (std::size_t i = 0; i < count; ++i) {
    int hi = HexValue(Text[2 * i]);
    int lo = HexValue(Text[2 * i + 1]);
    // A bad digit raises only after the earlier bytes have already been written to Buffer.
    if (hi < 0 || lo < 0) throw Exception(SDA_InvalidHexText);
    p[i] = static_cast<Byte>((hi << 4) | lo);
  }
}

RawByteString HexTextToRawString(const String& Text) {
  // The buffer is sized to the text length div 2, so the length check in HexTextToBinary always
  // passes here.
  RawByteString r(Text.size() / 2, '\0');
  HexTextToBinary(Text, r.data(), static_cast<Integer>(r.size()));
  return r;
}

Cardinal StrToUInt(const String& S) {
  Int64 v = 0;
  // Parsing goes through a 64-bit integer, so both negative text and text above the 32-bit range
  // reach the same message.
  if (!TryStrToInt64(S, v) || v < 0 || v > 4294967295LL)
    throw Exception(String(SDA_InvalidLongword) + u": " + S);
  return static_cast<Cardinal>(v);
}

// Widening to Int64 keeps values above 2147483647 printed as unsigned.
String UIntToStr(Cardinal Value) { return IntToStr(static_cast<Int64>(Value)); }

void DA_ReallocMem(void*& P, Integer OldSize, Integer NewSize) {
  // Equal sizes leave P untouched, even when both sizes are zero.
  if (OldSize == NewSize) return;
  void* block = nullptr;
  if (NewSize > 0) {
    // Growth uses calloc, so bytes past OldSize come back zeroed. Shrinking needs no fill because
    // every new byte is copied from the old block.
    block = NewSize < OldSize ? std::malloc(static_cast<std::size_t>(NewSize))
                              : std::calloc(static_cast<std::size_t>(NewSize), 1);
    if (!block) throw EOutOfMemory(u"Out of memory");
    Integer keep = std::min(OldSize, NewSize);
    if (keep > 0 && P) std::memcpy(block, P, static_cast<std::size_t>(keep));
  }
  // The old block is freed only when OldSize is positive, and also when NewSize is zero or less,
  // in which case P ends up nullptr.
  if (OldSize > 0) std::free(P);
  P = block;
}

Integer zozLength(const String& S) { return static_cast<Integer>(S.size()); }
Integer zozPos(const String& Sub, const String& S) { return Pos(Sub, S); }
String zozCopy(const String& S, Integer Index, Integer Count) { return Copy(S, Index, Count); }
void zozDelete(String& S, Integer Index, Integer Count) { Delete(S, Index, Count); }
void zozInsert(const String& Sub, String& S, Integer Index) { Insert(Sub, S, Index); }
String zozLowerCase(const String& S) { return AnsiLowerCase(S); }
String zozUpperCase(const String& S) { return AnsiUpperCase(S); }
