// Code page conversions. See CodePages.h for the replacement rules.
#include "CodePages.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "CodePagesConsts.h"
#include "Exceptions.h"

namespace {

// The String buffer is handed to iconv as raw UTF-16LE bytes, which matches the memory layout only
// on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "UTF-16 text is handed to iconv as UTF-16LE");

// The kind picks the branch taken in CodePageToString and StringToCodePage.
enum class TPageKind { SingleByte, MultiByte, Utf8, Utf16LE, Utf16BE, Hz };

struct TPageEntry {
  Cardinal CodePage;
  const char* IconvName;
  TPageKind Kind;
};

// Ascending by code page (looked up by binary search).
constexpr TPageEntry PageTable[] = {
    {437, "CP437", TPageKind::SingleByte},
    {737, "CP737", TPageKind::SingleByte},
    {775, "CP775", TPageKind::SingleByte},
    {850, "CP850", TPageKind::SingleByte},
    {852, "CP852", TPageKind::SingleByte},
    {855, "CP855", TPageKind::SingleByte},
    {857, "CP857", TPageKind::SingleByte},
    {858, "CP858", TPageKind::SingleByte},
    {860, "CP860", TPageKind::SingleByte},
    {861, "CP861", TPageKind::SingleByte},
    {862, "CP862", TPageKind::SingleByte},
    {863, "CP863", TPageKind::SingleByte},
    {864, "CP864", TPageKind::SingleByte},
    {865, "CP865", TPageKind::SingleByte},
    {866, "CP866", TPageKind::SingleByte},
    {869, "CP869", TPageKind::SingleByte},
    {874, "WINDOWS-874", TPageKind::SingleByte},
    {932, "CP932", TPageKind::MultiByte},
    {936, "CP936", TPageKind::MultiByte},
    {949, "CP949", TPageKind::MultiByte},
    {950, "CP950", TPageKind::MultiByte},
    {1200, "UTF-16LE", TPageKind::Utf16LE},
    {1201, "UTF-16BE", TPageKind::Utf16BE},
    {1250, "WINDOWS-1250", TPageKind::SingleByte},
    {1251, "WINDOWS-1251", TPageKind::SingleByte},
    {1252, "WINDOWS-1252", TPageKind::SingleByte},
    {1253, "WINDOWS-1253", TPageKind::SingleByte},
    {1254, "WINDOWS-1254", TPageKind::SingleByte},
    {1255, "WINDOWS-1255", TPageKind::SingleByte},
    {1256, "WINDOWS-1256", TPageKind::SingleByte},
    {1257, "WINDOWS-1257", TPageKind::SingleByte},
    {1258, "WINDOWS-1258", TPageKind::SingleByte},
    {1361, "JOHAB", TPageKind::MultiByte},
    {20127, "ASCII", TPageKind::SingleByte},
    {20866, "KOI8-R", TPageKind::SingleByte},
    {20932, "EUC-JP", TPageKind::MultiByte},
    {20936, "EUC-CN", TPageKind::MultiByte},
    {21866, "KOI8-U", TPageKind::SingleByte},
    {28591, "ISO-8859-1", TPageKind::SingleByte},
    {28592, "ISO-8859-2", TPageKind::SingleByte},
    {28593, "ISO-8859-3", TPageKind::SingleByte},
    {28594, "ISO-8859-4", TPageKind::SingleByte},
    {28595, "ISO-8859-5", TPageKind::SingleByte},
    {28596, "ISO-8859-6", TPageKind::SingleByte},
    {28597, "ISO-8859-7", TPageKind::SingleByte},
    {28598, "ISO-8859-8", TPageKind::SingleByte},
    {28599, "ISO-8859-9", TPageKind::SingleByte},
    {28603, "ISO-8859-13", TPageKind::SingleByte},
    {28605, "ISO-8859-15", TPageKind::SingleByte},
    {51932, "EUC-JP", TPageKind::MultiByte},
    {51936, "EUC-CN", TPageKind::MultiByte},
    {51949, "EUC-KR", TPageKind::MultiByte},
    // HZ: 7-bit GB2312 framed by "~{" and "~}"; the GB2312 part goes through EUC-CN.
    {52936, "EUC-CN", TPageKind::Hz},
    {54936, "GB18030", TPageKind::MultiByte},
    {65001, "UTF-8", TPageKind::Utf8},
};
constexpr std::size_t PageCount = std::size(PageTable);
// Checked at compile time, so an entry inserted out of order breaks the build instead of the
// binary search in FindEntry.
static_assert(
    [] {
      for (std::size_t i = 1; i < PageCount; ++i)
        if (PageTable[i - 1].CodePage >= PageTable[i].CodePage) return false;
      return true;
    }(),
    "the code page table must stay sorted");

// Decoding writes U+FFFD for bytes that have no character; encoding writes "?" for characters that
// have no byte.
constexpr Char ReplacementChar = 0xFFFD;
constexpr char UnmappableByte = '?';

// CP_ACP resolves to this page. Relaxed ordering is enough because no other data is published with
// it.
std::atomic<Cardinal> GAnsiCodePage{1250};

// Binary search over PageTable; nullptr when the page is not listed.
const TPageEntry* FindEntry(Cardinal CodePage) {
  const TPageEntry* first = std::begin(PageTable);
  const TPageEntry* last = std::end(PageTable);
  const TPageEntry* it = std::lower_bound(
      first, last, CodePage, [](const TPageEntry& e, Cardinal cp) { return e.CodePage < cp; });
  return (it != last && it->CodePage == CodePage) ? it : nullptr;
}

[[noreturn]] void RaiseUnsupported(Cardinal CodePage) {
  // The message text is followed by the page number in decimal.
  throw EConvertError(S(SUnsupportedCodePage) + Utf8ToString(std::to_string(CodePage)));
}

const TPageEntry& EntryFor(Cardinal CodePage) {
  // CP_ACP is resolved on every call, so SetSystemAnsiCodePage affects every later conversion.
  if (CodePage == CP_ACP) CodePage = GAnsiCodePage.load(std::memory_order_relaxed);
  const TPageEntry* e = FindEntry(CodePage);
  if (!e) RaiseUnsupported(CodePage);
  return *e;
}

// e must be an element of PageTable; the index keys both converter caches.
std::size_t EntryIndex(const TPageEntry& e) { return static_cast<std::size_t>(&e - PageTable); }

bool IsAscii(const RawByteString& Bytes) {
  for (unsigned char c : Bytes)
    if (c >= 0x80) return false;
  return true;
}

bool IsAscii(const String& Text) {
  for (Char c : Text)
    if (c >= 0x80) return false;
  return true;
}

// Each byte becomes the code unit of the same number. This is right only for ASCII bytes on a page
// that reads ASCII as itself, which the callers check first.
String WidenAscii(const RawByteString& Bytes) {
  String r(Bytes.size(), u'\0');
  for (std::size_t i = 0; i < Bytes.size(); ++i) r[i] = static_cast<unsigned char>(Bytes[i]);
  return r;
}

RawByteString NarrowAscii(const String& Text) {
  RawByteString r(Text.size(), '\0');
  for (std::size_t i = 0; i < Text.size(); ++i) r[i] = static_cast<char>(Text[i]);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Single-byte pages: a 256-entry table each way, built once through iconv.

struct TSingleByteTable {
  // Indexed by byte; after BuildSingleByteTable every entry is set.
  std::array<Char, 256> ToChar{};
  // (character, byte), sorted by character, for the way back.
  std::vector<std::pair<Char, unsigned char>> ToByte;
  // True when bytes 0..0x7F read as the characters of the same number, which enables the ASCII
  // shortcuts.
  bool AsciiIdentity = true;
};

// Converts one byte; returns false when the page does not define it.
bool DecodeOneByte(iconv_t cd, unsigned char b, Char& Out) {
  // Resets the converter's state, so the byte tried before this one cannot change the result.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in = static_cast<char>(b);
  char* inp = &in;
  std::size_t inLeft = 1;
  char16_t out[4] = {};
  char* outp = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof(out);
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<std::size_t>(-1)) return false;
  // Stateful single-byte converters may hold a base letter back until flushed.
  if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == static_cast<std::size_t>(-1)) return false;
  std::size_t units = (sizeof(out) - outLeft) / sizeof(char16_t);
  // Zero units, or two or more (a sequence or a surrogate pair), count as undefined, because the
  // table holds one unit per byte.
  if (units != 1) return false;
  Out = out[0];
  return true;
}

TSingleByteTable* BuildSingleByteTable(const TPageEntry& e) {
  // A page that the local iconv does not know raises EConvertError here.
  iconv_t cd = iconv_open("UTF-16LE", e.IconvName);
  if (cd == reinterpret_cast<iconv_t>(-1)) RaiseUnsupported(e.CodePage);
  auto* t = new TSingleByteTable;
  std::array<bool, 256> defined{};
  for (int b = 0; b < 256; ++b) {
    Char c;
    if (DecodeOneByte(cd, static_cast<unsigned char>(b), c)) {
      t->ToChar[b] = c;
      defined[b] = true;
    }
  }
  iconv_close(cd);
  // Undefined bytes 0x80-0x9F read as the C1 control of the same number, provided no defined
  // byte already stands for that character; the rest read as U+FFFD.
  for (int b = 0; b < 256; ++b) {
    if (defined[b]) continue;
    Char c = ReplacementChar;
    if (b >= 0x80 && b <= 0x9F) {
      bool taken = false;
      // Example: if byte 0x81 is undefined and no defined byte reads as U+0081, byte 0x81 reads as
      // U+0081.
      for (int o = 0; o < 256 && !taken; ++o) taken = defined[o] && t->ToChar[o] == b;
      if (!taken) c = static_cast<Char>(b);
    }
    t->ToChar[b] = c;
  }
  for (int b = 0; b < 256; ++b) {
    if (b < 0x80 && t->ToChar[b] != b) t->AsciiIdentity = false;
    // Bytes that read as U+FFFD get no way back, so encoding U+FFFD yields "?".
    if (t->ToChar[b] != ReplacementChar)
      t->ToByte.emplace_back(t->ToChar[b], static_cast<unsigned char>(b));
  }
  // Where two bytes stand for one character, the lower byte wins on the way back.
  std::stable_sort(t->ToByte.begin(), t->ToByte.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // After the stable sort, equal characters stay in ascending byte order, so unique keeps the
  // lowest byte.
  t->ToByte.erase(std::unique(t->ToByte.begin(), t->ToByte.end(),
                              [](const auto& a, const auto& b) { return a.first == b.first; }),
                  t->ToByte.end());
  return t;
}

// Built on first use and kept for the life of the process.
std::atomic<const TSingleByteTable*> GSingleByteTables[PageCount];
std::mutex GSingleByteMutex;

const TSingleByteTable& SingleByteTable(const TPageEntry& e) {
  std::size_t i = EntryIndex(e);
  // Fast path: this acquire pairs with the release store below, so a thread that sees the pointer
  // also sees a fully built table. Tables are never freed.
  const TSingleByteTable* t = GSingleByteTables[i].load(std::memory_order_acquire);
  if (t) return *t;
  std::lock_guard<std::mutex> lock(GSingleByteMutex);
  // Checked again under the lock, so two threads that both missed the fast path build the table
  // only once.
  t = GSingleByteTables[i].load(std::memory_order_relaxed);
  if (!t) {
    t = BuildSingleByteTable(e);
    GSingleByteTables[i].store(t, std::memory_order_release);
  }
  return *t;
}

String DecodeSingleByte(const TSingleByteTable& t, const RawByteString& Bytes) {
  String r(Bytes.size(), u'\0');
  for (std::size_t i = 0; i < Bytes.size(); ++i)
    r[i] = t.ToChar[static_cast<unsigned char>(Bytes[i])];
  return r;
}

RawByteString EncodeSingleByte(const TSingleByteTable& t, const String& Text) {
  RawByteString r;
  r.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    Char c = Text[i];
    // ASCII skips the search on pages that read ASCII as itself.
    if (c < 0x80 && t.AsciiIdentity) {
      r.push_back(static_cast<char>(c));
      continue;
    }
    // Binary search in ToByte, which is sorted by character.
    auto it = std::lower_bound(t.ToByte.begin(), t.ToByte.end(), c,
                               [](const auto& p, Char v) { return p.first < v; });
    if (it != t.ToByte.end() && it->first == c) {
      r.push_back(static_cast<char>(it->second));
    } else {
      r.push_back(UnmappableByte);
      // A surrogate pair is one character and gets one "?".
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 &&
          Text[i + 1] <= 0xDFFF)
        ++i;
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// Multi-byte pages: iconv descriptors kept per thread (a descriptor carries state and must not
// be shared between threads).

struct TDescriptors {
  // -1 is the value iconv_open returns on failure, so it marks a descriptor that is not open.
  iconv_t Decode = reinterpret_cast<iconv_t>(-1);
  iconv_t Encode = reinterpret_cast<iconv_t>(-1);
  bool AsciiIdentity = false;
};

class TThreadDescriptors {
public:
  // Runs when the owning thread ends and closes every descriptor that thread opened.
  ~TThreadDescriptors() {
    for (auto& [index, d] : FItems) {
      if (d.Decode != reinterpret_cast<iconv_t>(-1)) iconv_close(d.Decode);
      if (d.Encode != reinterpret_cast<iconv_t>(-1)) iconv_close(d.Encode);
    }
  }
  TDescriptors& Get(const TPageEntry& e);

private:
  std::unordered_map<std::size_t, TDescriptors> FItems;
};

// Declared ahead of Get, which uses it to test the ASCII range.
String IconvDecode(TDescriptors& d, const char* Data, std::size_t Size);

TDescriptors& TThreadDescriptors::Get(const TPageEntry& e) {
  std::size_t i = EntryIndex(e);
  auto it = FItems.find(i);
  if (it != FItems.end()) return it->second;
  TDescriptors d;
  d.Decode = iconv_open("UTF-16LE", e.IconvName);
  d.Encode = iconv_open(e.IconvName, "UTF-16LE");
  // Both descriptors or neither: a half-opened pair is closed before raising, so nothing leaks.
  if (d.Decode == reinterpret_cast<iconv_t>(-1) || d.Encode == reinterpret_cast<iconv_t>(-1)) {
    if (d.Decode != reinterpret_cast<iconv_t>(-1)) iconv_close(d.Decode);
    if (d.Encode != reinterpret_cast<iconv_t>(-1)) iconv_close(d.Encode);
    RaiseUnsupported(e.CodePage);
  }
  // The ASCII short path is taken only where the page reads ASCII bytes as themselves.
  std::string ascii(128, '\0');
  for (int b = 0; b < 128; ++b) ascii[b] = static_cast<char>(b);
  String back = IconvDecode(d, ascii.data(), ascii.size());
  d.AsciiIdentity = back.size() == 128;
  for (std::size_t b = 0; d.AsciiIdentity && b < back.size(); ++b) d.AsciiIdentity = back[b] == b;
  // References into an unordered_map survive later insertions, so the returned reference stays
  // valid for the thread's life.
  return FItems.emplace(i, d).first->second;
}

TThreadDescriptors& ThreadDescriptors() {
  thread_local TThreadDescriptors items;
  return items;
}

String IconvDecode(TDescriptors& d, const char* Data, std::size_t Size) {
  // Clears any state left from the previous call on this descriptor.
  iconv(d.Decode, nullptr, nullptr, nullptr, nullptr);
  String r;
  // Begins with room for Size + 4 units; outRoom at least doubles the buffer when it runs short.
  r.resize(Size + 4);
  char* inp = const_cast<char*>(Data);
  std::size_t inLeft = Size;
  std::size_t used = 0;  // code units written
  auto outRoom = [&](std::size_t need) {
    if (r.size() - used < need) r.resize(std::max(r.size() * 2, used + need));
  };
  while (inLeft > 0) {
    outRoom(inLeft + 4);
    char* outp = reinterpret_cast<char*>(r.data() + used);
    std::size_t outLeft = (r.size() - used) * sizeof(Char);
    std::size_t rc = iconv(d.Decode, &inp, &inLeft, &outp, &outLeft);
    // used is worked out again from the space iconv left, so the partial output is kept.
    used = r.size() - outLeft / sizeof(Char);
    // Success means all input was consumed.
    if (rc != static_cast<std::size_t>(-1)) break;
    // E2BIG only means the buffer is full: grow it and go on.
    if (errno == E2BIG) continue;
    // Each byte that cannot be read yields one U+FFFD; a text that ends inside a character yields
    // one U+FFFD and stops.
    outRoom(1);
    r[used++] = ReplacementChar;
    if (errno == EILSEQ) {
      ++inp;  // skip the byte that cannot start a character and go on
      --inLeft;
      // Resets the state after the skip, so the next byte is read from the initial state.
      iconv(d.Decode, nullptr, nullptr, nullptr, nullptr);
    } else {
      break;  // EINVAL: the text ends inside a character
    }
  }
  outRoom(8);
  char* outp = reinterpret_cast<char*>(r.data() + used);
  std::size_t outLeft = (r.size() - used) * sizeof(Char);
  // Flushing with no input writes any output the converter still holds.
  iconv(d.Decode, nullptr, nullptr, &outp, &outLeft);
  used = r.size() - outLeft / sizeof(Char);
  r.resize(used);
  return r;
}

RawByteString IconvEncode(TDescriptors& d, const Char* Data, std::size_t Count) {
  // As in IconvDecode: reset first, then grow on E2BIG and write one "?" per character that cannot
  // be encoded.
  iconv(d.Encode, nullptr, nullptr, nullptr, nullptr);
  RawByteString r;
  // Begins with room for two bytes per code unit plus 8 bytes.
  r.resize(Count * 2 + 8);
  char* inp = reinterpret_cast<char*>(const_cast<Char*>(Data));
  std::size_t inLeft = Count * sizeof(Char);
  std::size_t used = 0;
  auto outRoom = [&](std::size_t need) {
    if (r.size() - used < need) r.resize(std::max(r.size() * 2, used + need));
  };
  while (inLeft > 0) {
    outRoom(inLeft + 8);
    char* outp = r.data() + used;
    std::size_t outLeft = r.size() - used;
    std::size_t rc = iconv(d.Encode, &inp, &inLeft, &outp, &outLeft);
    used = r.size() - outLeft;
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    outRoom(1);
    r[used++] = UnmappableByte;
    if (errno == EILSEQ) {
      Char c = *reinterpret_cast<const Char*>(inp);
      std::size_t skip = sizeof(Char);
      // A valid surrogate pair is skipped as one character and gets a single "?". An unpaired high
      // surrogate skips only its own unit.
      if (c >= 0xD800 && c <= 0xDBFF && inLeft >= 2 * sizeof(Char)) {
        Char next = *reinterpret_cast<const Char*>(inp + sizeof(Char));
        if (next >= 0xDC00 && next <= 0xDFFF) skip = 2 * sizeof(Char);
      }
      inp += skip;
      inLeft -= skip;
    } else {
      break;  // EINVAL: a high surrogate at the very end
    }
  }
  outRoom(16);
  char* outp = r.data() + used;
  std::size_t outLeft = r.size() - used;
  // Flushing writes any sequence a stateful encoding needs to return to its initial state.
  iconv(d.Encode, nullptr, nullptr, &outp, &outLeft);
  used = r.size() - outLeft;
  r.resize(used);
  return r;
}

// ---------------------------------------------------------------------------------------------
// UTF-16 byte order pages.

String DecodeUtf16(const RawByteString& Bytes, bool BigEndian) {
  String r;
  r.reserve(Bytes.size() / 2 + 1);
  std::size_t i = 0;
  // Reads whole byte pairs; BigEndian only changes which byte of the pair is the low one.
  for (; i + 1 < Bytes.size(); i += 2) {
    unsigned lo = static_cast<unsigned char>(Bytes[i + (BigEndian ? 1 : 0)]);
    unsigned hi = static_cast<unsigned char>(Bytes[i + (BigEndian ? 0 : 1)]);
    r.push_back(static_cast<Char>(lo | (hi << 8)));
  }
  // An odd trailing byte becomes U+FFFD.
  if (i < Bytes.size()) r.push_back(ReplacementChar);
  return r;
}

// Code units are written as they are, surrogates included, without any checks.
RawByteString EncodeUtf16(const String& Text, bool BigEndian) {
  RawByteString r;
  r.reserve(Text.size() * 2);
  for (Char c : Text) {
    char lo = static_cast<char>(c & 0xFF);
    char hi = static_cast<char>(c >> 8);
    if (BigEndian) {
      r.push_back(hi);
      r.push_back(lo);
    } else {
      r.push_back(lo);
      r.push_back(hi);
    }
  }
  return r;
}

// ---------------------------------------------------------------------------------------------
// HZ: ASCII with "~~" for "~", "~{" ... "~}" around GB2312 written as 7-bit byte pairs, and
// "~" + line feed as a line continuation.

String DecodeHz(TDescriptors& d, const RawByteString& Bytes) {
  String r;
  r.reserve(Bytes.size());
  bool gb = false;
  std::size_t i = 0;
  while (i < Bytes.size()) {
    unsigned char c = static_cast<unsigned char>(Bytes[i]);
    // Escapes are recognised only when a byte follows; a "~" at the very end is read as a plain
    // "~".
    if (c == '~' && i + 1 < Bytes.size()) {
      char n = Bytes[i + 1];
      // "~~", "~" followed by a line feed, and "~{" count only in ASCII mode; in GB mode, only
      // "~}" counts.
      if (!gb && n == '~') {
        r.push_back(u'~');
        i += 2;
        continue;
      }
      if (!gb && n == '\n') {
        i += 2;
        continue;
      }
      if (!gb && n == '{') {
        gb = true;
        i += 2;
        continue;
      }
      if (gb && n == '}') {
        gb = false;
        i += 2;
        continue;
      }
    }
    if (!gb) {
      // Bytes of 0x80 and above are invalid in ASCII mode.
      r.push_back(c < 0x80 ? static_cast<Char>(c) : ReplacementChar);
      ++i;
      continue;
    }
    if (c == '\n' || c == '\r') {  // a line break ends GB mode in damaged input
      gb = false;
      r.push_back(static_cast<Char>(c));
      ++i;
      continue;
    }
    // A single byte left over in GB mode becomes U+FFFD and ends the decoding.
    if (i + 1 >= Bytes.size()) {
      r.push_back(ReplacementChar);
      break;
    }
    unsigned char c2 = static_cast<unsigned char>(Bytes[i + 1]);
    // Both bytes must lie in 0x21..0x7E; otherwise one U+FFFD is written and decoding advances by
    // one byte only.
    if (c < 0x21 || c > 0x7E || c2 < 0x21 || c2 > 0x7E) {
      r.push_back(ReplacementChar);
      ++i;
      continue;
    }
    // Setting the top bit of each byte turns the 7-bit pair into the EUC-CN bytes that the
    // descriptor reads.
    char pair[2] = {static_cast<char>(c | 0x80), static_cast<char>(c2 | 0x80)};
    r += IconvDecode(d, pair, 2);
    i += 2;
  }
  return r;
}

RawByteString EncodeHz(TDescriptors& d, const String& Text) {
  RawByteString r;
  r.reserve(Text.size() + 8);
  bool gb = false;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    Char c = Text[i];
    // ASCII, line breaks included, first closes GB mode.
    if (c < 0x80) {
      if (gb) {
        r += "~}";
        gb = false;
      }
      if (c == u'~')
        r += "~~";
      else
        r.push_back(static_cast<char>(c));
      continue;
    }
    // A surrogate pair is handed to iconv as one character.
    std::size_t count = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 &&
        Text[i + 1] <= 0xDFFF)
      count = 2;
    RawByteString euc = IconvEncode(d, Text.data() + i, count);
    i += count - 1;
    // Only a two-byte result with both top bits set can be written in HZ; anything else becomes
    // "?" in ASCII mode.
    if (euc.size() == 2 && (static_cast<unsigned char>(euc[0]) & 0x80) &&
        (static_cast<unsigned char>(euc[1]) & 0x80)) {
      if (!gb) {
        r += "~{";
        gb = true;
      }
      // Clearing the top bit gives the 7-bit form that HZ stores.
      r.push_back(static_cast<char>(euc[0] & 0x7F));
      r.push_back(static_cast<char>(euc[1] & 0x7F));
    } else {
      if (gb) {
        r += "~}";
        gb = false;
      }
      r.push_back(UnmappableByte);
    }
  }
  // The text is closed so that it always ends in ASCII mode.
  if (gb) r += "~}";
  return r;
}

}  // namespace

String CodePageToString(const RawByteString& Bytes, Cardinal CodePage) {
  // A page that is not listed raises EConvertError before any branch is taken.
  const TPageEntry& e = EntryFor(CodePage);
  switch (e.Kind) {
    case TPageKind::Utf8: return Utf8ToString(Bytes);
    case TPageKind::Utf16LE: return DecodeUtf16(Bytes, false);
    case TPageKind::Utf16BE: return DecodeUtf16(Bytes, true);
    case TPageKind::SingleByte: {
      const TSingleByteTable& t = SingleByteTable(e);
      if (t.AsciiIdentity && IsAscii(Bytes)) return WidenAscii(Bytes);
      return DecodeSingleByte(t, Bytes);
    }
    case TPageKind::MultiByte: {
      // Empty input returns early, without opening this thread's descriptors.
      if (Bytes.empty()) return String();
      TDescriptors& d = ThreadDescriptors().Get(e);
      if (d.AsciiIdentity && IsAscii(Bytes)) return WidenAscii(Bytes);
      return IconvDecode(d, Bytes.data(), Bytes.size());
    }
    // HZ uses this thread's EUC-CN descriptors, one GB2312 pair at a time.
    case TPageKind::Hz: return DecodeHz(ThreadDescriptors().Get(e), Bytes);
  }
  // Reached only if a kind has no case above.
  return String();
}

RawByteString StringToCodePage(const String& Text, Cardinal CodePage) {
  const TPageEntry& e = EntryFor(CodePage);
  switch (e.Kind) {
    case TPageKind::Utf8: return StringToUtf8(Text);
    case TPageKind::Utf16LE: return EncodeUtf16(Text, false);
    case TPageKind::Utf16BE: return EncodeUtf16(Text, true);
    case TPageKind::SingleByte: {
      const TSingleByteTable& t = SingleByteTable(e);
      if (t.AsciiIdentity && IsAscii(Text)) return NarrowAscii(Text);
      return EncodeSingleByte(t, Text);
    }
    case TPageKind::MultiByte: {
      if (Text.empty()) return RawByteString();
      TDescriptors& d = ThreadDescriptors().Get(e);
      if (d.AsciiIdentity && IsAscii(Text)) return NarrowAscii(Text);
      return IconvEncode(d, Text.data(), Text.size());
    }
    // HZ goes through EUC-CN one character at a time, so each character can be tested for the
    // two-byte form.
    case TPageKind::Hz: return EncodeHz(ThreadDescriptors().Get(e), Text);
  }
  return RawByteString();
}

bool IsCodePageSupported(Cardinal CodePage) {
  // CP_ACP always counts as supported, because it resolves to a listed page.
  return CodePage == CP_ACP || FindEntry(CodePage) != nullptr;
}

// CP_ACP is looked up as a plain number here, not resolved to the ANSI page.
const char* CodePageIconvName(Cardinal CodePage) {
  const TPageEntry* e = FindEntry(CodePage);
  return e ? e->IconvName : nullptr;
}

// In table order, so ascending.
std::vector<Cardinal> SupportedCodePages() {
  std::vector<Cardinal> r;
  r.reserve(PageCount);
  for (const TPageEntry& e : PageTable) r.push_back(e.CodePage);
  return r;
}

Cardinal SystemAnsiCodePage() { return GAnsiCodePage.load(std::memory_order_relaxed); }

void SetSystemAnsiCodePage(Cardinal CodePage) {
  // CP_ACP itself is refused, so the stored page, which starts at 1250, is always a listed entry
  // that EntryFor finds.
  if (CodePage == CP_ACP || !FindEntry(CodePage)) RaiseUnsupported(CodePage);
  GAnsiCodePage.store(CodePage, std::memory_order_relaxed);
}

// Goes through CP_ACP, so these two conversions follow SetSystemAnsiCodePage.
String AnsiToString(const RawByteString& Bytes) { return CodePageToString(Bytes, CP_ACP); }

RawByteString StringToAnsi(const String& Text) { return StringToCodePage(Text, CP_ACP); }
