// Block streams: the stored layout of known inputs, round trips of varied data through both
// methods, and damaged streams that must fail cleanly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "ExceptionText.h"
#include "VLKCompress.h"

namespace {

TBytes Random(std::size_t N, unsigned Seed) {
  std::mt19937 G(Seed);
  TBytes B(N);
  for (auto& X : B) X = static_cast<Byte>(G());
  return B;
}

TBytes Pack(const TBytes& Data, TVLKCompressionType T) {
  TBytesStream Src(Data), Dst;
  VLKSaveCompressedStream(&Src, &Dst, static_cast<Int64>(Data.size()), T);
  return Dst.Bytes();
}

TBytes Unpack(const TBytes& Packed, TVLKCompressionType T) {
  TBytesStream Src(Packed);
  TMemoryStream Out;
  VLKLoadCompressedStream(&Src, &Out, T);
  const Byte* P = static_cast<const Byte*>(Out.Memory());
  return TBytes(P, P + Out.Size());
}

std::int32_t Int32At(const TBytes& B, std::size_t At) {
  std::int32_t V;
  std::memcpy(&V, B.data() + At, 4);
  return V;
}

TBytes Block(std::initializer_list<int> Bytes) {
  TBytes B;
  for (int X : Bytes) B.push_back(static_cast<Byte>(X));
  return B;
}

// A stream of one LZRW block as given.
TBytes StreamOf(const TBytes& Block) {
  TBytes S(8);
  std::int32_t Len = static_cast<std::int32_t>(Block.size()), Total = Len + 4;
  std::memcpy(S.data(), &Total, 4);
  std::memcpy(S.data() + 4, &Len, 4);
  S.insert(S.end(), Block.begin(), Block.end());
  return S;
}

}  // namespace

TEST(BlockStream, KnownBlocks) {
  Byte Out[200];
  TBytes Run(100, 0x5A);
  ASSERT_EQ(VLKLZRWCompress(Run.data(), Out, 100), 7);
  EXPECT_EQ(TBytes(Out, Out + 7), Block({0x40, 0x80, 0x00, 0x00, 0x00, 0x54, 0x5A}));

  TBytes Noise = Random(150, 1);
  Byte Out2[160];
  ASSERT_EQ(VLKLZRWCompress(Noise.data(), Out2, 150), 151);
  EXPECT_EQ(Out2[0], FLAG_Copied);
  EXPECT_EQ(TBytes(Out2 + 1, Out2 + 151), Noise);

  // A run counts from 16 equal bytes: exactly 16 are one run item of length 16 + 0; what
  // follows stays literal.
  TBytes Sixteen(16, 0x5A);
  for (Byte B : {'x', 'y', 'z'}) Sixteen.push_back(B);
  Byte Out3[40];
  ASSERT_EQ(VLKLZRWCompress(Sixteen.data(), Out3, 19), 10);
  EXPECT_EQ(TBytes(Out3, Out3 + 10), Block({0x40, 0x80, 0x00, 0x00, 0x00, 0x00, 0x5A, 'x', 'y', 'z'}));

  // A literal and a copy one byte back of length 18 repeat the byte.
  TBytes Pattern = Block({0x40, 0x40, 0x00, 'A', 0x00, 0x1F});
  std::vector<Byte> Dst(MaxBufferIndex);
  ASSERT_EQ(VLKLZRWDecompress(Pattern.data(), Dst.data(), 6), 19);
  EXPECT_EQ(TBytes(Dst.begin(), Dst.begin() + 19), TBytes(19, 'A'));
}

TEST(BlockStream, LayoutOfTwoBlocks) {
  TBytes Data = Random(MaxBufferIndex + 1, 2);
  TBytes P = Pack(Data, ctLZRW);
  std::int32_t Len1 = Int32At(P, 4);
  ASSERT_EQ(Len1, MaxBufferIndex + 1);  // random bytes are stored
  std::int32_t Len2 = Int32At(P, 8 + Len1);
  EXPECT_EQ(Len2, 2);  // the last byte alone, stored: $80 and the byte
  EXPECT_EQ(P[12 + Len1], FLAG_Copied);
  EXPECT_EQ(Int32At(P, 0), 8 + Len1 + Len2);
  EXPECT_EQ(P.size(), static_cast<std::size_t>(4 + Int32At(P, 0)));
  EXPECT_EQ(Pack(TBytes(), ctLZRW), Block({0, 0, 0, 0}));
}

TEST(BlockStream, RoundTripsOfVariedData) {
  std::string Text;
  for (int i = 0; i < 3000; ++i)
    Text += "line " + std::to_string(i % 97) + " of the settings text\r\n";
  TBytes Mixed = Random(70000, 3);
  for (std::size_t i = 0; i < Mixed.size(); i += 1000)
    std::fill_n(Mixed.begin() + i, 300, Byte(i / 1000));
  std::vector<TBytes> Cases = {
      TBytes(),        TBytes{7}, TBytes(Text.begin(), Text.end()), Random(100000, 4),
      TBytes(5000, 0), Mixed,     TBytes(MaxBufferIndex, 1),        TBytes(MaxBufferSize + 1, 2)};
  for (TVLKCompressionType T : {ctLZRW, ctZLib})
    for (const TBytes& C : Cases)
      EXPECT_EQ(Unpack(Pack(C, T), T), C) << "method " << T << " size " << C.size();
  TBytes TextBytes(Text.begin(), Text.end());
  EXPECT_LT(Pack(TextBytes, ctLZRW).size(), TextBytes.size() / 3);
}

TEST(BlockStream, OtherMethodDoesNotRestore) {
  std::string Text(5000, 'x');
  for (std::size_t i = 0; i < Text.size(); i += 7) Text[i] = static_cast<char>('a' + i % 20);
  TBytes Data(Text.begin(), Text.end());
  TBytes Z = Pack(Data, ctZLib);
  TBytes Back;
  try {
    Back = Unpack(Z, ctLZRW);
  } catch (const Exception&) {
  }
  EXPECT_NE(Back, Data);
  EXPECT_THROW(Unpack(Pack(Data, ctLZRW), ctZLib), Exception);
}

TEST(BlockStream, DamagedStreamsFailCleanly) {
  struct TCase {
    const char* What;
    TBytes Stream;
  } Cases[] = {
      {"copy before the start", StreamOf(Block({0x40, 0x80, 0x00, 0x00, 0x1F}))},
      {"run beyond the block size", StreamOf(Block({0x40, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0x41}))},
      {"item cut short", StreamOf(Block({0x40, 0x80, 0x00, 0x00}))},
      {"control word cut short", StreamOf(Block({0x40, 0x00, 0x00, 1,  2,  3,  4,  5,  6,  7,
                                                 8,    9,    10,   11, 12, 13, 14, 15, 16, 0x00}))},
      {"stored block too long", StreamOf([] {
         TBytes B(MaxBufferIndex + 2, 1);
         B[0] = 0x80;
         return B;
       }())},
      {"negative total", Block({0xFF, 0xFF, 0xFF, 0xFF})},
      {"block longer than the total", Block({6, 0, 0, 0, 5, 0, 0, 0, 0x80, 1})},
      {"empty block", Block({4, 0, 0, 0, 0, 0, 0, 0})},
  };
  for (const auto& C : Cases) EXPECT_THROW(Unpack(C.Stream, ctLZRW), EReadError) << C.What;

  // Runs that would fill more than a block's worth of output.
  TBytes Runs = {0x40, 0xFF, 0xFF};
  for (int i = 0; i < 16; ++i)
    Runs.insert(Runs.end(), {0x00, 0x0F, 0xEF, 0x41});  // 16 runs of 4095
  EXPECT_THROW(Unpack(StreamOf(Runs), ctLZRW), EReadError);

  // zlib: a block inflating beyond a block's size, a cut stream, and damaged data.
  TBytes Zeros(40000, 0);
  uLongf ZLen = compressBound(Zeros.size());
  TBytes ZB(ZLen);
  ASSERT_EQ(compress2(ZB.data(), &ZLen, Zeros.data(), Zeros.size(), 9), Z_OK);
  ZB.resize(ZLen);
  EXPECT_THROW(Unpack(StreamOf(ZB), ctZLib), EReadError);
  // A block cut in half and a block of damaged data: zlib's own error and code.
  const TBytes Small = Pack(Random(1000, 7), ctZLib);
  TBytes Cut(Small.begin() + 8, Small.begin() + 8 + (Small.size() - 8) / 2);
  struct ZCase {
    TBytes Data;
    const char16_t* Message;
  } ZCases[] = {{Cut, u"Compression error -5"},
                {Block({0x78, 0x9C, 0xFF, 0xFF, 0xFF}), u"Compression error -3"}};
  for (const ZCase& C : ZCases) {
    EXPECT_EQ(testsupport::MessageOf([&] { Unpack(StreamOf(C.Data), ctZLib); }), C.Message);
    EXPECT_THROW(Unpack(StreamOf(C.Data), ctZLib), Exception);
  }
  // A stream shorter than its total: the platform's read error.
  TBytes Short = Pack(TBytes(1000, 9), ctLZRW);
  Short.pop_back();
  EXPECT_THROW(Unpack(Short, ctLZRW), EReadError);
}

// Tiny blocks inflate a thousandfold: what a load may add is bounded by its caller (64 MiB
// unless it says otherwise), and a total beyond the source is refused before any block.
TEST(BlockStream, OutputIsBoundedByTheCallersLimit) {
  // N zlib blocks of 32767 zeros each, some 50 bytes apiece: one block packed, then repeated.
  const TBytes One = Pack(TBytes(MaxBufferSize, 0), ctZLib);
  auto Bomb = [&](std::size_t N) {
    TBytes S(4);
    for (std::size_t i = 0; i < N; ++i) S.insert(S.end(), One.begin() + 4, One.end());
    std::int32_t Total = static_cast<std::int32_t>(S.size() - 4);
    std::memcpy(S.data(), &Total, 4);
    return S;
  };
  const TBytes Small = Bomb(40);
  const Int64 Full = 40 * Int64(MaxBufferSize);
  struct TCase {
    Int64 Limit;
    bool Loads;
  } Cases[] = {{Full, true}, {Full - 1, false}, {Int64(MaxBufferSize), false}, {0, false}};
  for (const auto& C : Cases) {
    TBytesStream Src(Small);
    TMemoryStream Out;
    String Message = testsupport::MessageOf(
        [&] { VLKLoadCompressedStream(&Src, &Out, ctZLib, C.Limit); });
    EXPECT_EQ(Message, C.Loads ? u"(no exception)" : u"Compressed stream is damaged") << C.Limit;
    EXPECT_LE(Out.Size(), C.Limit) << C.Limit;
  }
  // The default stops a stream of 2,100 such blocks (68.8 MB) at 64 MiB.
  TBytes Big = Bomb(2100);
  TBytesStream Src(Big);
  TMemoryStream Out;
  EXPECT_EQ(testsupport::MessageOf([&] { VLKLoadCompressedStream(&Src, &Out, ctZLib); }),
            u"Compressed stream is damaged");
  EXPECT_LE(Out.Size(), VLKDefaultMaxDecompressed);

  // A total that claims more than the source holds: refused before anything is produced.
  TBytes Lying = Small;
  std::int32_t Claim = Int32At(Small, 0) + 1000;
  std::memcpy(Lying.data(), &Claim, 4);
  TBytesStream LyingSrc(Lying);
  TMemoryStream LyingOut;
  EXPECT_EQ(testsupport::MessageOf([&] { VLKLoadCompressedStream(&LyingSrc, &LyingOut, ctZLib); }),
            u"Stream read error");
  EXPECT_EQ(LyingOut.Size(), 0);
}

// What a save accepts, a load reads back: data up to the load's default bound travels whole;
// beyond it the save refuses and writes nothing, instead of storing what no load can read.
// (The whole bound packed is a long run for a sanitised build: once, with zlib.)
TEST(BlockStream, WhatASaveAcceptsALoadReadsBack) {
  const Int64 Bound = VLKDefaultMaxDecompressed;
  {
    const TBytes Data(static_cast<std::size_t>(Bound), 0x5A);
    EXPECT_TRUE(Unpack(Pack(Data, ctZLib), ctZLib) == Data);
  }
  for (TVLKCompressionType T : {ctLZRW, ctZLib})
    for (Int64 Size : {Bound + 1, Int64(65) << 20}) {
      SCOPED_TRACE(testing::Message() << (T == ctLZRW ? "LZRW " : "zlib ") << Size);
      const TBytes Data(static_cast<std::size_t>(Size), 0x5A);
      TBytesStream Src(Data), Dst;
      EXPECT_THROW(VLKSaveCompressedStream(&Src, &Dst, Size, T), EWriteError);
      EXPECT_EQ(Dst.Size(), 0);
      // Asked for less than the source holds: what is asked counts.
      Src.SetPosition(0);
      VLKSaveCompressedStream(&Src, &Dst, 1000, T);
      EXPECT_TRUE(Unpack(Dst.Bytes(), T) == TBytes(1000, 0x5A));
    }
}
