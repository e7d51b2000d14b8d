#include "VLKCompress.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "ClassesConsts.h"
#include "SysUtils.h"
#include "VLKProcsConsts.h"

namespace {

[[noreturn]] void Damaged() { throw EReadError(SVLKDamagedBlockStream); }

constexpr Integer HashSize = 4096;
constexpr Integer MaxRun = 4095;
constexpr Integer MaxMatch = 18;

// The largest block a writer of this format produces for each method.
Integer MaxBlockLength(TVLKCompressionType cType) {
  return cType == ctLZRW ? MaxBufferIndex + 1
                         : static_cast<Integer>(compressBound(static_cast<uLong>(MaxBufferSize)));
}

}  // namespace

Integer VLKLZRWCompress(const Byte* Source, Byte* Dest, Integer n) {
  std::vector<Word> Hash;
  try {
    Hash.assign(HashSize, 0xFFFF);
  } catch (const std::bad_alloc&) {
    throw EInvalidPointer(SVLKLZRWError);
  }
  Integer Out = 3, CtrlAt = 1, Items = 0, Pos = 0;
  Dest[0] = FLAG_Compress;
  Cardinal Ctrl = 0;
  while (Pos < n && Out <= n) {
    if (Items == 16) {
      Dest[CtrlAt] = static_cast<Byte>(Ctrl >> 8);
      Dest[CtrlAt + 1] = static_cast<Byte>(Ctrl);
      CtrlAt = Out;
      Out += 2;
      Items = 0;
    }
    Cardinal Bit = 0;
    Byte Cur = Source[Pos];
    Integer Run = 1;
    while (Run < MaxRun && Pos + Run < n && Source[Pos + Run] == Cur) ++Run;
    if (Run >= 16) {
      Integer R = Run - 16;
      Dest[Out] = 0;
      Dest[Out + 1] = static_cast<Byte>(R >> 8);
      Dest[Out + 2] = static_cast<Byte>(R & 255);
      Dest[Out + 3] = Cur;
      Out += 4;
      Pos += Run;
      Bit = 1;
    } else {
      Integer Len = 0;
      if (n - Pos >= 3) {
        Cardinal H =
            (40543u * ((((static_cast<Cardinal>(Source[Pos]) << 4) ^ Source[Pos + 1]) << 4) ^
                       Source[Pos + 2])) >>
                4 &
            (HashSize - 1);
        Word Cand = Hash[H];
        // The table keeps 16-bit positions read back as signed values: a candidate past 32767
        // looks far away and is not used, as the format's writers have always done.
        Integer Back = Pos - static_cast<std::int16_t>(Cand);
        if (Cand != 0xFFFF && Back > 0 && Back < HashSize) {
          Integer Max = std::min(MaxMatch, n - Pos);
          while (Len < Max && Source[Cand + Len] == Source[Pos + Len]) ++Len;
        }
        Hash[H] = static_cast<Word>(Pos);
        if (Len >= 3) {
          Dest[Out] = static_cast<Byte>(Back >> 4);
          Dest[Out + 1] = static_cast<Byte>(((Back & 15) << 4) | (Len - 3));
          Out += 2;
          Pos += Len;
          Bit = 1;
        }
      }
      if (!Bit) {
        Dest[Out++] = Cur;
        ++Pos;
      }
    }
    Ctrl = ((Ctrl << 1) | Bit) & 0xFFFF;
    ++Items;
  }
  Ctrl = (Ctrl << (16 - Items)) & 0xFFFF;
  Dest[CtrlAt] = static_cast<Byte>(Ctrl >> 8);
  Dest[CtrlAt + 1] = static_cast<Byte>(Ctrl);
  if (Out > n) {
    Dest[0] = FLAG_Copied;
    std::memmove(Dest + 1, Source, static_cast<std::size_t>(n));
    Out = n + 1;
  }
  return Out;
}

Integer VLKLZRWDecompress(const Byte* Source, Byte* Dest, Integer Size) {
  if (Size < 1) Damaged();
  if (Source[0] == FLAG_Copied) {
    if (Size - 1 > MaxBufferIndex) Damaged();
    std::memcpy(Dest, Source + 1, static_cast<std::size_t>(Size - 1));
    return Size - 1;
  }
  if (Size < 3) Damaged();
  Integer Pos = 3, Out = 0, Bits = 16;
  Cardinal Ctrl = (static_cast<Cardinal>(Source[1]) << 8) | Source[2];
  while (Pos < Size) {
    if (Bits == 0) {
      if (Size - Pos < 2) Damaged();
      Ctrl = (static_cast<Cardinal>(Source[Pos]) << 8) | Source[Pos + 1];
      Pos += 2;
      Bits = 16;
      if (Pos >= Size) break;  // a control word with no items after it
    }
    if ((Ctrl & 0x8000) == 0) {
      if (Out >= MaxBufferIndex) Damaged();
      Dest[Out++] = Source[Pos++];
    } else {
      if (Size - Pos < 2) Damaged();
      Integer B0 = Source[Pos], B1 = Source[Pos + 1];
      Integer Offset = B0 * 16 + (B1 >> 4);
      if (Offset == 0) {
        if (Size - Pos < 4) Damaged();
        Integer Count = (B1 * 256 + Source[Pos + 2]) + 16;
        if (Count > MaxBufferIndex - Out) Damaged();
        std::memset(Dest + Out, Source[Pos + 3], static_cast<std::size_t>(Count));
        Out += Count;
        Pos += 4;
      } else {
        Integer Len = (B1 & 15) + 3;
        if (Offset > Out || Len > MaxBufferIndex - Out) Damaged();
        for (Integer k = 0; k < Len; ++k, ++Out) Dest[Out] = Dest[Out - Offset];
        Pos += 2;
      }
    }
    Ctrl = (Ctrl << 1) & 0xFFFF;
    --Bits;
  }
  return Out;
}

TBytes VLKZLibCompress(const Byte* Source, Integer n) {
  uLongf Len = compressBound(static_cast<uLong>(n));
  TBytes Out(Len);
  int Rc = compress2(Out.data(), &Len, Source, static_cast<uLong>(n), 9);
  if (Rc != Z_OK) throw Exception(SVLKCompressionError + IntToStr(Rc));
  Out.resize(Len);
  return Out;
}

TBytes VLKZLibDecompress(const Byte* Source, Integer Size) {
  // A block holds at most one chunk: inflating stops there instead of following the data.
  TBytes Out(static_cast<std::size_t>(MaxBufferSize) + 1);
  z_stream Z{};
  int Rc = inflateInit(&Z);
  if (Rc != Z_OK) throw Exception(SVLKCompressionError + IntToStr(Rc));
  Z.next_in = const_cast<Byte*>(Source);
  Z.avail_in = static_cast<uInt>(Size);
  Z.next_out = Out.data();
  Z.avail_out = static_cast<uInt>(Out.size());
  Rc = inflate(&Z, Z_FINISH);
  std::size_t Produced = Out.size() - Z.avail_out;
  inflateEnd(&Z);
  if (Rc == Z_STREAM_END) {
    if (Produced > static_cast<std::size_t>(MaxBufferSize)) Damaged();
    Out.resize(Produced);
    return Out;
  }
  // More than a block's worth is a safety matter (a crafted block); a block that ends inside
  // its data or holds damaged data is zlib's own error, reported with its code.
  if (Rc == Z_BUF_ERROR && Z.avail_out == 0) Damaged();
  throw Exception(SVLKCompressionError + IntToStr(Rc));
}

void VLKSaveCompressedStream(TStream* Source, TStream* Dest, Int64 srcsize,
                             TVLKCompressionType cType) {
  // What is written must read back: data beyond the bound a load applies by default is
  // refused before anything is written, instead of being stored for a reader that stops short.
  const Int64 Available = std::min<Int64>(srcsize, Source->Size() - Source->Position());
  if (Available > VLKDefaultMaxDecompressed)
    throw EWriteError(Format(SVLKBlockStreamTooLarge, {Available, VLKDefaultMaxDecompressed}));
  const Integer Block = cType == ctLZRW ? MaxBufferIndex : MaxBufferSize;
  std::vector<Byte> In(static_cast<std::size_t>(Block));
  std::vector<Byte> Out(static_cast<std::size_t>(Block) + LZRWSlack);
  Int64 TotalAt = Dest->Position();
  std::int32_t Total = 0;
  Dest->WriteBuffer(&Total, 4);
  Int64 Left = srcsize;
  while (Left > 0) {
    Integer Want = static_cast<Integer>(std::min<Int64>(Left, Block));
    Integer Got = Source->Read(In.data(), Want);
    if (Got <= 0) break;
    Left -= Got;
    std::int32_t Len;
    if (cType == ctLZRW) {
      Len = VLKLZRWCompress(In.data(), Out.data(), Got);
      Dest->WriteBuffer(&Len, 4);
      Dest->WriteBuffer(Out.data(), Len);
    } else {
      TBytes Z = VLKZLibCompress(In.data(), Got);
      Len = static_cast<std::int32_t>(Z.size());
      Dest->WriteBuffer(&Len, 4);
      Dest->WriteBuffer(Z.data(), Len);
    }
    Total += 4 + Len;
  }
  Int64 End = Dest->Position();
  Dest->SetPosition(TotalAt);
  Dest->WriteBuffer(&Total, 4);
  Dest->SetPosition(End);
}

void VLKLoadCompressedStream(TStream* Source, TMemoryStream* Dest, TVLKCompressionType cType,
                             Int64 MaxSize) {
  std::int32_t Total;
  Source->ReadBuffer(&Total, 4);
  if (Total < 0) Damaged();
  // The total declares how many bytes follow: a stream that declares more than its source
  // holds is refused before anything is decompressed.
  if (Total > Source->Size() - Source->Position()) throw EReadError(SReadError);
  const Integer MaxLen = MaxBlockLength(cType);
  std::vector<Byte> In(static_cast<std::size_t>(MaxLen));
  std::vector<Byte> Out(static_cast<std::size_t>(MaxBufferIndex));
  // What this call may add to Dest: blocks of a few bytes inflate a thousandfold, so the bound
  // is the caller's, not the stream's.
  Int64 Room = MaxSize;
  Int64 Left = Total;
  while (Left > 0) {
    if (Left < 4) Damaged();
    std::int32_t Len;
    Source->ReadBuffer(&Len, 4);
    Left -= 4;
    if (Len < 1 || Len > MaxLen || Len > Left) Damaged();
    Source->ReadBuffer(In.data(), Len);
    Left -= Len;
    if (cType == ctLZRW) {
      Integer N = VLKLZRWDecompress(In.data(), Out.data(), Len);
      if (N > Room) Damaged();
      Room -= N;
      Dest->WriteBuffer(Out.data(), N);
    } else {
      TBytes D = VLKZLibDecompress(In.data(), Len);
      if (static_cast<Int64>(D.size()) > Room) Damaged();
      Room -= static_cast<Int64>(D.size());
      if (!D.empty()) Dest->WriteBuffer(D.data(), static_cast<Int64>(D.size()));
    }
  }
}
