/*
 * Reads BER from a BIO through a fixed window FBuf. FHead..FTail holds bytes that were read but
 * not yet consumed, and FPos counts every byte consumed since the start. Each entered constructed
 * element pushes a frame that holds either its absolute end or the indefinite flag. Headers,
 * copies and content reads are checked against the innermost frame, so no element can run past its
 * parent. Malformed input goes through Fail, which makes the failure sticky: the public calls test
 * FFailed first and keep returning false. Content reading is a separate mode: BeginContent records
 * the frame depth, and ReadContent walks octet-string pieces until the frames fall back to that
 * depth.
 */
#include "BerReader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t BufferSize = 64 * 1024;
constexpr int MaxDepth = 32;
}  // namespace

TBerReader::TBerReader(BIO* Source, std::size_t Limit)
    : FSource(Source), FLimit(Limit), FBuf(BufferSize) {}

bool TBerReader::Fail() {
  FFailed = true;
  return false;
}

// Makes at least N bytes available (N at most the buffer size); false at the end of the source.
bool TBerReader::Fill(std::size_t N) {
  if (FTail - FHead >= N) return true;
  // Compacting first gives the read loop the whole free tail of the buffer, which is why N may not
  // exceed the buffer size.
  if (FHead > 0) {
    std::memmove(FBuf.data(), FBuf.data() + FHead, FTail - FHead);
    FTail -= FHead;
    FHead = 0;
  }
  while (FTail < N && !FEof) {
    int n = BIO_read(FSource, FBuf.data() + FTail, int(FBuf.size() - FTail));
    // Any non-positive read, whether an error or the end, sets FEof for good; after that, calls
    // only drain what is already buffered.
    if (n <= 0)
      FEof = true;
    else
      FTail += std::size_t(n);
  }
  return FTail - FHead >= N;
}

bool TBerReader::AtEnd() { return !FFailed && !Fill(1); }

bool TBerReader::Fits(std::uint64_t Length) const {
  if (FFrames.empty() || FFrames.back().Indefinite) return true;
  // Written as a difference so that no sum can overflow; a frame without a definite end bounds
  // nothing.
  return FPos <= FFrames.back().End && Length <= FFrames.back().End - FPos;
}

bool TBerReader::ReadHeader(THeader& H) {
  if (!Fill(2)) return Fail();
  const unsigned char* p = FBuf.data() + FHead;
  H.Tag = p[0];
  if ((H.Tag & 0x1F) == 0x1F) return Fail();  // high tag numbers: not used by CMS
  std::size_t size = 2;
  H.Indefinite = false;
  if (p[1] < 0x80) {
    H.Length = p[1];
  } else if (p[1] == 0x80) {
    if (!(H.Tag & 0x20)) return Fail();  // only constructed elements may be open-ended
    H.Indefinite = true;
    H.Length = 0;
  } else {
    // Long form: 0x82 0x01 0x00 gives n = 2, Length 256 and a four-byte header; more than eight
    // length bytes could not fit in 64 bits.
    std::size_t n = p[1] & 0x7F;
    if (n > 8 || !Fill(2 + n)) return Fail();
    // Fill may have moved the bytes to the front of the buffer, so p is taken again.
    p = FBuf.data() + FHead;
    H.Length = 0;
    for (std::size_t i = 0; i < n; ++i) H.Length = (H.Length << 8) | p[2 + i];
    size += n;
  }
  H.Raw.assign(reinterpret_cast<const char*>(p), size);
  FHead += size;
  FPos += size;
  // Fits(0) checks that the header itself stayed inside the parent; Fits(Length) then checks that
  // the body does too.
  if (!Fits(0) || (!H.Indefinite && !Fits(H.Length))) return Fail();
  return true;
}

bool TBerReader::ReadBytes(std::string* Out, std::uint64_t N) {
  while (N > 0) {
    if (!Fill(1)) return Fail();
    std::size_t take = std::size_t(std::min<std::uint64_t>(N, FTail - FHead));
    if (Out) Out->append(reinterpret_cast<const char*>(FBuf.data() + FHead), take);
    FHead += take;
    FPos += take;
    N -= take;
  }
  return true;
}

// End tells whether the element entered last ends here (its end-of-contents mark is consumed).
bool TBerReader::AtFrameEnd(bool& End) {
  End = false;
  if (FFrames.empty()) return Fail();
  const TFrame& f = FFrames.back();
  if (!f.Indefinite) {
    if (FPos > f.End) return Fail();
    End = FPos == f.End;
    return true;
  }
  if (!Fill(2)) return Fail();
  if (FBuf[FHead] == 0 && FBuf[FHead + 1] == 0) {
    FHead += 2;
    FPos += 2;
    End = true;
  }
  return true;
}

bool TBerReader::Enter(unsigned char Tag, std::string* Transcript) {
  if (FFailed) return false;
  THeader h;
  if (!ReadHeader(h) || h.Tag != Tag || !(Tag & 0x20)) return Fail();
  // End is measured from just after the header; for an indefinite frame it is unused, and the
  // end-of-contents mark decides instead.
  FFrames.push_back({h.Indefinite, FPos + h.Length});
  if (Transcript) {
    Transcript->push_back(char(Tag));
    Transcript->push_back(char(0x80));
  }
  return true;
}

bool TBerReader::PeekTag(unsigned char& Tag) {
  bool end;
  if (FFailed || !AtFrameEnd(end)) return false;
  if (end) {
    // Put a consumed end-of-contents mark back: Leave will read it again.
    if (FFrames.back().Indefinite) {
      // Nothing was read between the consume and this step, so the two bytes are still just before
      // FHead.
      FHead -= 2;
      FPos -= 2;
    }
    return false;
  }
  if (!Fill(1)) return Fail();
  Tag = FBuf[FHead];
  return true;
}

bool TBerReader::CopyBody(const THeader& H, std::string& Out, int Depth) {
  if (!H.Indefinite) {
    // The first test keeps the sum from wrapping on a huge length.
    if (H.Length > FLimit || Out.size() + H.Length > FLimit) return Fail();
    return ReadBytes(&Out, H.Length);
  }
  if (Depth > MaxDepth) return Fail();
  for (;;) {
    if (!Fill(2)) return Fail();
    if (FBuf[FHead] == 0 && FBuf[FHead + 1] == 0) {
      // The mark is copied as well, so Out holds the element exactly as it was read.
      Out.append(2, '\0');
      FHead += 2;
      FPos += 2;
      return true;
    }
    THeader inner;
    if (!ReadHeader(inner)) return false;
    Out += inner.Raw;
    if (!CopyBody(inner, Out, Depth + 1)) return false;
  }
}

bool TBerReader::CopyElement(std::string& Out) {
  if (FFailed) return false;
  THeader h;
  if (!ReadHeader(h)) return false;
  if (Out.size() + h.Raw.size() > FLimit) return Fail();
  Out += h.Raw;
  return CopyBody(h, Out, 0);
}

bool TBerReader::Leave(std::string* Transcript) {
  for (;;) {
    bool end;
    if (FFailed || !AtFrameEnd(end)) return false;
    if (end) break;
    std::string rest;
    if (!CopyElement(rest)) return false;
    if (Transcript) {
      if (Transcript->size() + rest.size() > FLimit) return Fail();
      *Transcript += rest;
    }
  }
  FFrames.pop_back();
  // Closes the open-ended header that Enter wrote, also when the element had a definite length.
  if (Transcript) Transcript->append(2, '\0');
  return true;
}

bool TBerReader::BeginContent() {
  if (FFailed) return false;
  THeader h;
  if (!ReadHeader(h)) return false;
  // ReadContent stops when the frames drop back to this depth.
  FContentBase = FFrames.size();
  FInContent = true;
  if (h.Tag & 0x20)
    FFrames.push_back({h.Indefinite, FPos + h.Length});
  else
    FChunkLeft = h.Length;
  return true;
}

long TBerReader::ReadContent(unsigned char* Out, std::size_t Max) {
  if (FFailed || !FInContent) return -1;
  while (FChunkLeft == 0) {
    if (FFrames.size() == FContentBase) {
      FInContent = false;
      return 0;
    }
    bool end;
    if (!AtFrameEnd(end)) return -1;
    if (end) {
      FFrames.pop_back();
      continue;
    }
    THeader h;
    if (!ReadHeader(h)) return -1;
    // 0x04 is a primitive octet-string piece and 0x24 a constructed one holding more pieces; any
    // other tag inside the content fails.
    if (h.Tag == 0x04) {
      FChunkLeft = h.Length;
    } else if (h.Tag == 0x24 && FFrames.size() - FContentBase < MaxDepth) {
      FFrames.push_back({h.Indefinite, FPos + h.Length});
    } else {
      Fail();
      return -1;
    }
  }
  if (!Fill(1)) {
    Fail();
    return -1;
  }
  // With 100000 bytes left in a piece, Max 65536 and 30000 bytes buffered, 30000 are taken; the
  // next call refills and continues.
  std::size_t take = std::size_t(
      std::min<std::uint64_t>({FChunkLeft, std::uint64_t(Max), std::uint64_t(FTail - FHead)}));
  std::memcpy(Out, FBuf.data() + FHead, take);
  FHead += take;
  FPos += take;
  FChunkLeft -= take;
  return long(take);
}
