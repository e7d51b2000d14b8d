// Stream records, byte-exact BMP images and the wave object.
#include <gtest/gtest.h>

#include <cstring>

#include "BitmapFormats.h"
#include "ComponentStreams.h"
#include "PublishedProps.h"
#include "VLKStreamUtils.h"

namespace {

TBytes Content(TMemoryStream& M) {
  const Byte* P = static_cast<const Byte*>(M.Memory());
  return TBytes(P, P + M.Size());
}

Cardinal U32(const TBytes& B, std::size_t At) {
  return B[At] | B[At + 1] << 8 | B[At + 2] << 16 | static_cast<Cardinal>(B[At + 3]) << 24;
}

// A RIFF WAVE image: PCM, the given channels, rate and bits, with Extra inserted before "fmt ".
TBytes Wave(Word Channels, Cardinal Rate, Word Bits, const std::string& Extra = std::string()) {
  std::string S = "RIFF....WAVE" + Extra + "fmt ";
  auto Put = [&S](Cardinal V, int N) {
    for (int i = 0; i < N; ++i) S += static_cast<char>(V >> (8 * i));
  };
  Put(16, 4);
  Put(1, 2);
  Put(Channels, 2);
  Put(Rate, 4);
  Put(Rate * Channels * Bits / 8, 4);
  Put(Channels * Bits / 8, 2);
  Put(Bits, 2);
  S += "data";
  Put(8, 4);
  S += std::string(8, '\x01');
  Cardinal Riff = static_cast<Cardinal>(S.size() - 8);
  for (int i = 0; i < 4; ++i) S[4 + i] = static_cast<char>(Riff >> (8 * i));
  return TBytes(S.begin(), S.end());
}

// A component publishing a wave, as a sound property of a control would.
class TWaveHolder : public TComponent {
  MORVELT_CLASS_PROPS(TWaveHolder, TComponent)
public:
  using TComponent::TComponent;
  TVLKWave* Sound() const { return FSound.get(); }
  void SetSound(TVLKWave* V) { FSound->Assign(V); }

private:
  std::unique_ptr<TVLKWave> FSound = std::make_unique<TVLKWave>();
};
MORVELT_PUBLISHED(TWaveHolder, Published<&TWaveHolder::Sound, &TWaveHolder::SetSound>(u"Sound",
                                                                                      u"TVLKWave"))

// Writes Out and reads it into In; answers the stream's bytes.
std::string RoundTrip(TComponent* Out, TComponent* In) {
  TMemoryStream M;
  TWriter(&M).WriteRootComponent(Out);
  M.SetPosition(0);
  In->BeginLoading();
  TReader(&M).ReadRootComponent(In);
  In->EndLoading();
  const auto* P = static_cast<const char*>(M.Memory());
  return std::string(P, P + M.Size());
}

}  // namespace

TEST(StreamRecords, IntegersBytesAndStringLists) {
  TMemoryStream M;
  stWriteInteger(&M, -5);
  stWriteByte(&M, 200);
  TStringList L;
  L.SetText(u"první\nsecond\n");
  stWriteStringList(&M, &L, false);
  stWriteStringList(&M, &L, true);
  TBytes B = Content(M);
  TMemoryStream Text;
  L.SaveToStream(&Text);
  EXPECT_EQ(U32(B, 5), static_cast<Cardinal>(Text.Size()));  // the length is the text's bytes
  M.SetPosition(0);
  EXPECT_EQ(stReadInteger(&M), -5);
  EXPECT_EQ(stReadByte(&M), 200);
  TStringList A, C;
  stReadStringList(&M, &A, false);
  stReadStringList(&M, &C, true);
  EXPECT_EQ(A.Text(), L.Text());
  EXPECT_EQ(C.Text(), L.Text());
  EXPECT_THROW(stReadInteger(&M), EReadError);
}

TEST(StreamRecords, BmpLayoutsAreByteExact) {
  TBitmap Bmp;
  Bmp.SetSize(3, 2);
  Bmp.Canvas()->Brush()->SetColor(clWhite);
  Bmp.Canvas()->FillRect({0, 0, 3, 2});
  Bmp.Canvas()->SetPixels(0, 0, clBlack);  // top-left: last row in the file
  Integer Size;
  TBytes Mono = VLKBmpDIBFromBitmap(&Bmp, 0, 2, Size);
  ASSERT_EQ(Size, 14 + 40 + 8 + 8);
  const TBytes Expected = {'B',  'M', 70, 0, 0,   0,   0,   0, 0, 0, 62, 0, 0, 0,  // file header
                           40,   0,   0,  0, 3,   0,   0,   0, 2, 0, 0,  0, 1, 0,
                           1,    0,  // size, width, height, planes, bits
                           0,    0,   0,  0, 8,   0,   0,   0, 0, 0, 0,  0, 0, 0,
                           0,    0,  // compression, image size, resolution
                           0,    0,   0,  0, 0,   0,   0,   0,  // colours used and important
                           0,    0,   0,  0, 255, 255, 255, 0,  // black, white
                           0xE0, 0,   0,  0,                    // bottom row: three white pixels
                           0x60, 0,   0,  0};                   // top row: black, white, white
  EXPECT_EQ(Mono, Expected);

  Integer HeaderSize, ImageSize;
  VLKBmpGetDIBInfo(&Bmp, HeaderSize, ImageSize, 256);
  EXPECT_EQ(HeaderSize, 40 + 4 * 256);
  EXPECT_EQ(ImageSize, 2 * 4);
  VLKBmpGetDIBInfo(&Bmp, HeaderSize, ImageSize, 16);
  EXPECT_EQ(HeaderSize, 40 + 4 * 16);
  Bmp.SetPixelFormat(pf24bit);
  VLKBmpGetDIBInfo(&Bmp, HeaderSize, ImageSize, 0);
  EXPECT_EQ(HeaderSize, 40);
  EXPECT_EQ(ImageSize, 2 * 12);
  TBytes True = VLKBmpDIBFromBitmap(&Bmp, 0, 0, Size);
  ASSERT_EQ(Size, 14 + 40 + 24);
  EXPECT_EQ(TBytes(True.begin() + 54 + 12, True.begin() + 54 + 21),
            (TBytes{0, 0, 0, 255, 255, 255, 255, 255, 255}));  // top row, blue-green-red order
  TBitmap Nothing;
  EXPECT_THROW(VLKBmpDIBFromBitmap(&Nothing, 0, 2, Size), Exception);
}

TEST(StreamRecords, BitmapsRoundTrip) {
  TBitmap Bmp;
  Bmp.SetSize(5, 3);
  Bmp.Canvas()->Brush()->SetColor(clRed);
  Bmp.Canvas()->FillRect({0, 0, 5, 3});
  Bmp.Canvas()->SetPixels(4, 2, clBlue);
  Bmp.SetPixelFormat(pf24bit);
  TBitmap Empty;
  TMemoryStream M;
  stWriteBitmap(&M, &Bmp, false, -1);
  stWriteBitmap(&M, &Bmp, true, 256);
  stWriteBitmap(&M, &Empty, false, -1);
  M.SetPosition(0);
  TBitmap A, B, C;
  stReadBitmap(&M, &A, false);
  stReadBitmap(&M, &B, true);
  Integer EmptyLen = stReadInteger(&M);
  EXPECT_EQ(EmptyLen, 0);
  M.Seek(-4, soCurrent);
  stReadBitmap(&M, &C, false);
  EXPECT_TRUE(C.Empty());
  for (TBitmap* X : {&A, &B}) {
    ASSERT_EQ(X->Width(), 5);
    EXPECT_EQ(X->Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(X->Canvas()->Pixels(4, 2), clBlue);
  }
  // A file that is not a bitmap.
  TStringStream Junk(RawByteString("BMjunk"));
  TBitmap D;
  EXPECT_THROW(D.LoadFromStream(&Junk), EInvalidGraphic);
}

TEST(WaveObject, AStoredWaveComesBackWithItsSound) {
  TBytes Mono = Wave(1, 8000, 8);
  TBytesStream S(Mono);
  TWaveHolder Out(nullptr), In(nullptr);
  Out.Sound()->LoadFromStream(&S);
  ASSERT_EQ(Out.Sound()->Size(), static_cast<Int64>(Mono.size()));
  RoundTrip(&Out, &In);
  ASSERT_EQ(In.Sound()->Size(), Out.Sound()->Size());
  EXPECT_EQ(std::memcmp(In.Sound()->MemoryWave()->Memory(), Out.Sound()->MemoryWave()->Memory(),
                        static_cast<std::size_t>(Out.Sound()->Size())),
            0);
  // No data stream: no "Data" at all, and the target keeps what it held.
  TWaveHolder None(nullptr);
  EXPECT_EQ(RoundTrip(&None, &In).find("Data"), std::string::npos);
  EXPECT_EQ(In.Sound()->Size(), Out.Sound()->Size());
}

TEST(WaveObject, InfoLoadingAndRecords) {
  TBytes Stereo = Wave(2, 44100, 16);
  TBytesStream S(Stereo);
  TVLKWave W;
  int Changes = 0;
  W.SetOnChange([&](TObject*) { ++Changes; });
  W.LoadFromStream(&S);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(W.Format(), wfPCM);
  EXPECT_EQ(W.ChannelMode(), cmStereo);
  EXPECT_EQ(W.SampleRate(), 44100u);
  EXPECT_EQ(W.Bits(), 16);
  EXPECT_EQ(W.Size(), static_cast<Int64>(Stereo.size()));
  EXPECT_FALSE(W.Play());  // no sound backend here
  EXPECT_FALSE(VLKMMWavePossible());

  // A LIST chunk before "fmt " is not accepted: the previous sound stays.
  TBytes Listed = Wave(1, 8000, 8, "LIST\x04\x00\x00\x00info");
  TBytesStream L(Listed);
  W.LoadFromStream(&L);
  EXPECT_EQ(W.ChannelMode(), cmStereo);

  // Plain and compressed records; an empty wave writes only its count.
  TMemoryStream M;
  stWriteWave(&M, &W, false);
  stWriteWave(&M, &W, true);
  TVLKWave Empty;
  Empty.SaveToStreamEx(&M);
  stWriteInteger(&M, 12345);
  M.SetPosition(0);
  TVLKWave A, B;
  stReadWave(&M, &A, false);
  stReadWave(&M, &B, true);
  EXPECT_EQ(A.Size(), W.Size());
  EXPECT_EQ(B.SampleRate(), 44100u);
  B.LoadFromStreamEx(&M);  // count 0 with more data after it: unchanged
  EXPECT_FALSE(B.Empty());
  B.Assign(nullptr);
  EXPECT_TRUE(B.Empty());
  EXPECT_EQ(B.Bits(), 0);
  B.Assign(&A);
  EXPECT_EQ(B.Size(), A.Size());
  // A stream cut inside the header raises the checking error.
  TBytes Cut(Stereo.begin(), Stereo.begin() + 20);
  TBytesStream C(Cut);
  EXPECT_THROW(B.LoadFromStream(&C), EVLKErrorCheckingWave);
}
