/*
 * Converts bitmaps and icons between their in-memory 32-bit QImage pixels and the BMP and icon
 * file layouts, and answers colour and screen queries. Writing goes from TBitmap::SaveToStream
 * through PixelFormatStreamBits to BitmapToBmpFile, which takes its rows from GetBitmapDIBits (1
 * to 24 bits, with palette indices chosen by Nearest against Palette) or from Dib32Rows. Reading
 * goes from LoadFromStream to BitmapFromBmpFile, which validates the whole header and size before
 * it touches the bitmap. Icons are written as a single PNG entry and read back as either PNG or
 * DIB. The DIB path reuses the bitmap reader through a file header that IconFromDib builds.
 * Palette is rebuilt on each call, so every depth maps colours against the same fixed table.
 */
#include "BitmapFormats.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <array>
#include <cstring>

#include "QtBridge.h"
#include "Streams.h"

namespace {

// IconFromDib rethrows bitmap-reader failures with SInvalidIcon, so icon loads report only the
// icon message.
const char* const SInvalidBitmap = "Bitmap image is not valid";
const char* const SInvalidIcon = "Icon image is not valid";

// Colours as 0x00RRGGBB.
const std::array<Cardinal, 16> Classic16 = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Returns the fixed table for 1, 4 or 8 bits as 0x00RRGGBB, and an empty table for any other
// depth, so 24 and 32 bits get no colour table. At 8 bits the table holds the 16 classic colours,
// then the 6x6x6 cube in steps of 51 (0, 51, ..., 255), then greys.
std::vector<Cardinal> Palette(Integer Bits) {
  std::vector<Cardinal> P;
  if (Bits == 1) {
    P = {0x000000, 0xFFFFFF};
  } else if (Bits == 4) {
    P.assign(Classic16.begin(), Classic16.end());
  } else if (Bits == 8) {
    P.assign(Classic16.begin(), Classic16.end());
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          P.push_back(static_cast<Cardinal>((r * 51) << 16 | (g * 51) << 8 | (b * 51)));
    // After 16 + 216 = 232 entries the ramp adds 24 greys, v = 8, 18, ..., 238 for i = 0..23, and
    // stops at exactly 256.
    for (int i = 0; P.size() < 256; ++i) {
      Cardinal v = static_cast<Cardinal>(8 + i * 10);
      P.push_back(v << 16 | v << 8 | v);
    }
  }
  return P;
}

// Returns the index of the entry with the smallest squared RGB distance to Rgb (0x00RRGGBB). Ties
// keep the earlier entry because of the strict <, and an exact match ends the search. An empty
// palette gives 0. Callers pass 1-, 4- or 8-bit palettes, so the index fits a Byte.
Byte Nearest(const std::vector<Cardinal>& P, Cardinal Rgb) {
  int r = (Rgb >> 16) & 255, g = (Rgb >> 8) & 255, b = Rgb & 255;
  Byte Best = 0;
  long BestD = -1;
  for (std::size_t i = 0; i < P.size(); ++i) {
    int dr = r - static_cast<int>((P[i] >> 16) & 255), dg = g - static_cast<int>((P[i] >> 8) & 255),
        db = b - static_cast<int>(P[i] & 255);
    long D = static_cast<long>(dr) * dr + static_cast<long>(dg) * dg + static_cast<long>(db) * db;
    if (BestD < 0 || D < BestD) {
      BestD = D;
      Best = static_cast<Byte>(i);
      if (D == 0) break;
    }
  }
  return Best;
}

// Little-endian writers into a buffer the caller has already sized; they never grow it.
void Put16(std::vector<Byte>& B, std::size_t At, Cardinal V) {
  B[At] = static_cast<Byte>(V);
  B[At + 1] = static_cast<Byte>(V >> 8);
}
void Put32(std::vector<Byte>& B, std::size_t At, Cardinal V) {
  for (int i = 0; i < 4; ++i) B[At + i] = static_cast<Byte>(V >> (8 * i));
}
// Little-endian readers; the caller must already have checked that 2 or 4 bytes are available at
// P.
Cardinal Get16(const Byte* P) { return P[0] | (P[1] << 8); }
Cardinal Get32(const Byte* P) {
  return static_cast<Cardinal>(P[0]) | static_cast<Cardinal>(P[1]) << 8 |
         static_cast<Cardinal>(P[2]) << 16 | static_cast<Cardinal>(P[3]) << 24;
}

}  // namespace

// Maps Color to what a 1-, 4- or 8-bit surface would show, using the nearest palette entry. On any
// other format, or with no canvas (treated as pfDevice), it returns the RGB form unchanged.
// Example: 0x000000FF (red as 0x00BBGGRR) swaps to 0xFF0000, matches Classic16 index 9 exactly,
// and swaps back to 0x000000FF.
TColor GetNearestColor(TCanvas* Canvas, TColor Color) {
  const auto Bgr = static_cast<Cardinal>(ColorToRGB(Color));
  const TPixelFormat F = Canvas ? Canvas->SurfaceFormat() : pfDevice;
  const Integer Bits = F == pf1bit ? 1 : F == pf4bit ? 4 : F == pf8bit ? 8 : 0;
  if (Bits == 0) return static_cast<TColor>(Bgr);
  // Palettes hold 0x00RRGGBB, colours are 0x00BBGGRR.
  auto Swap = [](Cardinal C) { return (C & 0xFF) << 16 | (C & 0xFF00) | (C >> 16 & 0xFF); };
  const std::vector<Cardinal> P = Palette(Bits);
  return static_cast<TColor>(Swap(P[Nearest(P, Swap(Bgr))]));
}

Integer ScreenBitsPerPixel() {
  EnsureQtApplication();
  QScreen* S = QGuiApplication::primaryScreen();
  // Falls back to 32 when Qt reports no primary screen.
  return S ? S->depth() : 32;
}

// Only 1, 4 and 8 keep their own depth; everything else is written as 24. Example: pfDevice gives
// 24 on a 32-bit screen and 8 on an 8-bit screen.
Integer PixelFormatStreamBits(TPixelFormat Format) {
  switch (Format) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    case pfDevice: {
      Integer b = ScreenBitsPerPixel();
      return (b == 1 || b == 4 || b == 8) ? b : 24;
    }
    default: return 24;
  }
}

// Reorders Palette's 0x00RRGGBB entries into the file's blue, green, red, 0 byte order. 1, 4 and 8
// bits give 8, 64 and 1024 bytes; other depths give none.
std::vector<Byte> DIBColorTable(Integer Bits) {
  std::vector<Byte> T;
  for (Cardinal c : Palette(Bits)) {
    T.push_back(static_cast<Byte>(c));
    T.push_back(static_cast<Byte>(c >> 8));
    T.push_back(static_cast<Byte>(c >> 16));
    T.push_back(0);
  }
  return T;
}

// Each row is padded to a multiple of 4 bytes. Example: width 10 at 4 bits is (40 + 31) / 32 * 4 =
// 8 bytes, and width 3 at 24 bits is (72 + 31) / 32 * 4 = 12.
Integer DIBRowSize(Integer Width, Integer Bits) { return ((Width * Bits + 31) / 32) * 4; }

// Image row y goes to buffer row H - 1 - y, so the bottom row comes first. Pixels starts zeroed,
// which pads each row and lets the 4- and 1-bit cases OR their bits in.
bool GetBitmapDIBits(const TBitmap* Bitmap, Integer Bits, std::vector<Byte>& Pixels) {
  if (!Bitmap || Bitmap->Empty() || (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24))
    return false;
  const QImage& Img = *Bitmap->Image();
  Integer W = Img.width(), H = Img.height(), Row = DIBRowSize(W, Bits);
  Pixels.assign(static_cast<std::size_t>(Row) * H, 0);
  std::vector<Cardinal> Pal = Palette(Bits);
  for (Integer y = 0; y < H; ++y) {
    Byte* Dst = Pixels.data() + static_cast<std::size_t>(H - 1 - y) * Row;
    for (Integer x = 0; x < W; ++x) {
      // QImage::pixel gives 0xAARRGGBB; dropping alpha leaves the palette's 0x00RRGGBB form, and
      // the 24-bit case then writes the low byte (blue) first.
      Cardinal Rgb = Img.pixel(x, y) & 0xFFFFFF;
      if (Bits == 24) {
        Dst[x * 3] = static_cast<Byte>(Rgb);
        Dst[x * 3 + 1] = static_cast<Byte>(Rgb >> 8);
        Dst[x * 3 + 2] = static_cast<Byte>(Rgb >> 16);
        continue;
      }
      Byte Idx = Nearest(Pal, Rgb);
      if (Bits == 8) {
        Dst[x] = Idx;
      } else if (Bits == 4) {
        // Two pixels share a byte, with even x in the high nibble: index 9 at x = 0 and index 3 at
        // x = 1 give 0x93.
        Dst[x / 2] |= static_cast<Byte>((x % 2 == 0) ? Idx << 4 : Idx);
      } else if (Idx) {
        Dst[x / 8] |= static_cast<Byte>(0x80 >> (x % 8));
      }
    }
  }
  return true;
}

namespace {

// The masks of a 32-bit file whose fourth byte is alpha: blue, green, red, alpha from low to high.
constexpr Cardinal RedMask = 0x00FF0000, GreenMask = 0x0000FF00, BlueMask = 0x000000FF,
                   AlphaMask = 0xFF000000;
// The larger info header that carries an alpha mask (masks at 40..55, colour space at 56).
constexpr Cardinal AlphaHeaderSize = 108;
constexpr Cardinal BitFields = 3;
constexpr Cardinal SrgbColorSpace = 0x73524742;  // "sRGB"

// 32-bit rows, bottom row first: blue, green, red and the pixel's alpha, or 0 (the byte a plain
// 32-bit file leaves unused) when the picture has no alpha of its own.
std::vector<Byte> Dib32Rows(const TBitmap* Bitmap, bool Alpha) {
  // Straight (not premultiplied) alpha, as the file holds it.
  const QImage Img =
      Bitmap->Image()->convertToFormat(Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  const Integer W = Img.width(), H = Img.height();
  // No row padding is needed because a 32-bit row is already a multiple of 4 bytes.
  std::vector<Byte> Pixels(static_cast<std::size_t>(W) * 4 * H, 0);
  for (Integer y = 0; y < H; ++y) {
    Byte* Dst = Pixels.data() + static_cast<std::size_t>(H - 1 - y) * W * 4;
    for (Integer x = 0; x < W; ++x) {
      const QRgb P = Img.pixel(x, y);
      Dst[x * 4] = static_cast<Byte>(qBlue(P));
      Dst[x * 4 + 1] = static_cast<Byte>(qGreen(P));
      Dst[x * 4 + 2] = static_cast<Byte>(qRed(P));
      Dst[x * 4 + 3] = Alpha ? static_cast<Byte>(qAlpha(P)) : 0;
    }
  }
  return Pixels;
}

}  // namespace

// The header is built in a zeroed buffer, so every field not written is 0. That covers compression
// for non-alpha files, resolution and colours used. Pixel data starts at Off: 54 at 24 bits, 1078
// at 8 bits (14 + 40 + 1024), and 122 with the alpha header. A null or empty bitmap, or any depth
// other than 1, 4, 8, 24 or 32, raises EInvalidGraphic before Bitmap is dereferenced.
std::vector<Byte> BitmapToBmpFile(const TBitmap* Bitmap, Integer Bits) {
  std::vector<Byte> Pixels;
  // At 32 bits a picture with alpha gets the header with an alpha mask, so that its alpha reads
  // back as such even where every pixel is see-through; one without gets the plain header.
  const bool Alpha = Bits == 32 && Bitmap && Bitmap->HasAlpha();
  if (Bits == 32 && Bitmap && !Bitmap->Empty())
    Pixels = Dib32Rows(Bitmap, Alpha);
  else if (!GetBitmapDIBits(Bitmap, Bits, Pixels))
    throw EInvalidGraphic(Utf8ToString(SInvalidBitmap));
  std::vector<Byte> Table = DIBColorTable(Bits);
  const Cardinal HeaderSize = Alpha ? AlphaHeaderSize : 40;
  std::size_t Off = 14 + HeaderSize + Table.size(), Total = Off + Pixels.size();
  std::vector<Byte> B(Total, 0);
  // This is the same signature value that BitmapFromBmpFile requires at offset 0.
  Put16(B, 0, 19778);
  Put32(B, 2, static_cast<Cardinal>(Total));
  Put32(B, 10, static_cast<Cardinal>(Off));
  Put32(B, 14, HeaderSize);
  Put32(B, 18, static_cast<Cardinal>(Bitmap->Width()));
  // A positive height marks bottom-up rows, which is how both row producers lay them out.
  Put32(B, 22, static_cast<Cardinal>(Bitmap->Height()));
  Put16(B, 26, 1);
  Put16(B, 28, static_cast<Cardinal>(Bits));
  Put32(B, 34, static_cast<Cardinal>(Pixels.size()));
  // Sets compression to BitFields and writes the four masks at 54..69, which are bytes 40..55 of
  // the info header; these are exactly the offsets BitmapFromBmpFile checks.
  if (Alpha) {
    Put32(B, 30, BitFields);
    Put32(B, 54, RedMask);
    Put32(B, 58, GreenMask);
    Put32(B, 62, BlueMask);
    Put32(B, 66, AlphaMask);
    Put32(B, 70, SrgbColorSpace);
  }
  // At 32 bits there is no table, so the rows follow the header directly.
  if (!Table.empty()) std::memcpy(B.data() + 14 + HeaderSize, Table.data(), Table.size());
  std::memcpy(B.data() + Off, Pixels.data(), Pixels.size());
  return B;
}

// The image is decoded into a local QImage, and Bitmap is resized and filled only afterwards, so
// an invalid file raises EInvalidGraphic with Bitmap unchanged.
void BitmapFromBmpFile(TBitmap* Bitmap, const Byte* Data, std::size_t Size) {
  auto Invalid = []() { return EInvalidGraphic(Utf8ToString(SInvalidBitmap)); };
  // Zero bytes is what SaveToStream writes for an empty bitmap, so that reads back as empty.
  if (Size == 0) {
    Bitmap->SetSize(0, 0);
    return;
  }
  // 54 covers the 14-byte file header plus the minimal 40-byte info header, so every fixed field
  // read below lies inside Data.
  if (Size < 54 || Get16(Data) != 19778) throw Invalid();
  Cardinal Off = Get32(Data + 10), HeaderSize = Get32(Data + 14);
  std::int32_t W = static_cast<std::int32_t>(Get32(Data + 18));
  std::int32_t H = static_cast<std::int32_t>(Get32(Data + 22));
  Cardinal Bits = Get16(Data + 28), Compression = Get32(Data + 30);
  // INT32_MIN is refused because negating it for a top-down height would overflow.
  if (HeaderSize < 40 || W <= 0 || H == 0 || H == INT32_MIN) throw Invalid();
  if (Bits != 1 && Bits != 4 && Bits != 8 && Bits != 24 && Bits != 32) throw Invalid();
  // A 32-bit file may name its byte order by masks (after a 40-byte header, or inside a larger
  // one); only the usual order is read. Its fourth byte is alpha when the header has an alpha
  // mask; in a plain 32-bit file that byte is unused and the pixels are opaque.
  bool Alpha = false;
  if (Compression == BitFields && Bits == 32) {
    // The three masks sit at 54..65 whether they follow a 40-byte header or lie inside a larger
    // one; any other order is refused.
    if (Size < 66 || Get32(Data + 54) != RedMask || Get32(Data + 58) != GreenMask ||
        Get32(Data + 62) != BlueMask)
      throw Invalid();
    // The alpha mask at 66 is bytes 52..55 of the info header, so it is read only when the header
    // is at least 56 bytes. A value of 0 there means no alpha; the standard alpha mask means
    // straight alpha in the fourth byte.
    if (HeaderSize >= 56) {
      if (Size < 70) throw Invalid();
      const Cardinal A = Get32(Data + 66);
      if (A != 0 && A != AlphaMask) throw Invalid();
      Alpha = A == AlphaMask;
    }
  } else if (Compression != 0) {
    throw Invalid();
  }
  bool TopDown = H < 0;
  Integer AbsH = TopDown ? -H : H;
  // This limit bounds both Row * AbsH and the QImage allocation before any pixel is read.
  if (W > 32768 || AbsH > 32768) throw Invalid();
  std::size_t Row = static_cast<std::size_t>(DIBRowSize(W, static_cast<Integer>(Bits)));
  // The table has 2^Bits entries, cut down by a smaller nonzero colours-used count at offset 46,
  // and none at 24 and 32 bits. Example: an 8-bit file that uses 16 colours has a 64-byte table.
  std::size_t Colors = Bits <= 8 ? (1u << Bits) : 0;
  Cardinal Used = Get32(Data + 46);
  if (Colors && Used && Used < Colors) Colors = Used;
  std::size_t TableAt = 14 + static_cast<std::size_t>(HeaderSize);
  // Off > Size is tested first so Size - Off cannot wrap. Together the three tests keep every
  // table and pixel read below inside Data.
  if (TableAt + Colors * 4 > Size || Off > Size ||
      Size - Off < Row * static_cast<std::size_t>(AbsH))
    throw Invalid();
  QImage Img(W, AbsH, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (Integer y = 0; y < AbsH; ++y) {
    // Bottom-up files store the top image row last; top-down files store it first.
    const Byte* Src = Data + Off + Row * static_cast<std::size_t>(TopDown ? y : AbsH - 1 - y);
    for (Integer x = 0; x < W; ++x) {
      Cardinal Rgb;
      Cardinal A = 0xFF000000u;
      if (Bits >= 24) {
        // The stride is 3 bytes at 24 bits and 4 at 32. The fourth byte is read as alpha only when
        // the header named it; otherwise the pixel stays opaque.
        const Byte* P = Src + x * (Bits / 8);
        Rgb = P[0] | P[1] << 8 | P[2] << 16;
        if (Alpha) A = static_cast<Cardinal>(P[3]) << 24;
      } else {
        std::size_t Idx = Bits == 8   ? Src[x]
                          : Bits == 4 ? ((Src[x / 2] >> ((x % 2) ? 0 : 4)) & 15)
                                      : ((Src[x / 8] >> (7 - x % 8)) & 1);
        // An index past a trimmed table falls back to entry 0 instead of reading outside the
        // table.
        if (Idx >= Colors) Idx = 0;
        const Byte* C = Data + TableAt + Idx * 4;
        Rgb = C[0] | C[1] << 8 | C[2] << 16;
      }
      Img.setPixel(x, y, A | Rgb);
    }
  }
  Bitmap->SetSize(W, AbsH);
  *Bitmap->Image() = Img;
  // Recording the file depth makes a later SaveToStream write the same depth.
  Bitmap->SetPixelFormat(Bits == 1    ? pf1bit
                         : Bits == 4  ? pf4bit
                         : Bits == 8  ? pf8bit
                         : Bits == 24 ? pf24bit
                                      : pf32bit);
}

// ---------------------------------------------------------------------------------------------
void TBitmap::SetPixelFormat(TPixelFormat Value) {
  // Setting the current format again does nothing, so Changed fires only on a real change.
  if (Value == FPixelFormat) return;
  FPixelFormat = Value;
  Changed();
}

void TBitmap::SaveToStream(TStream* Stream) const {
  // An empty bitmap writes no bytes at all, and LoadFromStream turns that back into an empty
  // bitmap.
  if (Empty()) return;
  // A 32-bit bitmap is written at its own depth, with its alpha; the other formats at the depth
  // their device-independent form has.
  std::vector<Byte> B =
      BitmapToBmpFile(this, FPixelFormat == pf32bit ? 32 : PixelFormatStreamBits(FPixelFormat));
  Stream->WriteBuffer(B.data(), static_cast<Int64>(B.size()));
}

void TBitmap::LoadFromStream(TStream* Stream) {
  // Reads from the current position to the end of the stream. A position at or past the end gives
  // an empty buffer, which empties the bitmap. Changed runs only when BitmapFromBmpFile does not
  // throw.
  Int64 Left = Stream->Size() - Stream->Position();
  std::vector<Byte> B(static_cast<std::size_t>(Left > 0 ? Left : 0));
  if (!B.empty()) Stream->ReadBuffer(B.data(), static_cast<Int64>(B.size()));
  BitmapFromBmpFile(this, B.data(), B.size());
  Changed();
}

// ---------------------------------------------------------------------------------------------
// Icon files: a 6-byte directory header (0, type 1, count), 16-byte entries (width, height,
// colours, 0, planes, bits, byte count, offset) and the images, each a PNG file or a
// device-independent bitmap whose header counts the colour rows and the AND mask rows together.
namespace {

// Passes an icon DIB's colour rows to BitmapFromBmpFile, then applies alpha from the 32-bit pixels
// and from the 1-bit AND mask. H2 counts colour and mask rows together, so H = H2 / 2. Example: a
// 16x16 4-bit icon has H2 = 32, 8-byte rows, 4-byte mask rows and a 64-byte table. Its colour rows
// start at 40 + 64 = 104 and its mask at 104 + 8 * 16 = 232.
QImage IconFromDib(const Byte* Data, std::size_t Size) {
  auto Invalid = []() { return EInvalidGraphic(Utf8ToString(SInvalidIcon)); };
  if (Size < 40) throw Invalid();
  const Cardinal HeaderSize = Get32(Data);
  const auto W = static_cast<std::int32_t>(Get32(Data + 4));
  const auto H2 = static_cast<std::int32_t>(Get32(Data + 8));
  const Cardinal Bits = Get16(Data + 14);
  if (HeaderSize < 40 || HeaderSize > Size || W <= 0 || W > 1024 || H2 <= 0 || H2 > 2048 ||
      H2 % 2 != 0)
    throw Invalid();
  const Integer H = H2 / 2;
  std::size_t Colors = Bits <= 8 ? (1u << Bits) : 0;
  const Cardinal Used = Get32(Data + 32);
  if (Colors && Used && Used < Colors) Colors = Used;
  const std::size_t Row = static_cast<std::size_t>(DIBRowSize(W, static_cast<Integer>(Bits)));
  const std::size_t ColorAt = HeaderSize + Colors * 4;
  const std::size_t MaskRow = static_cast<std::size_t>(DIBRowSize(W, 1));
  const std::size_t MaskAt = ColorAt + Row * static_cast<std::size_t>(H);
  // The colour rows go through the bitmap reader behind a file header of their own.
  std::vector<Byte> Bmp(14 + MaskAt);
  Put16(Bmp, 0, 19778);
  Put32(Bmp, 2, static_cast<Cardinal>(Bmp.size()));
  // The pixel offset is 14 + ColorAt because the info header and table are copied unchanged right
  // after the 14-byte file header.
  Put32(Bmp, 10, static_cast<Cardinal>(14 + ColorAt));
  // Checked before memcpy reads MaskAt bytes from Data.
  if (MaskAt > Size) throw Invalid();
  std::memcpy(Bmp.data() + 14, Data, MaskAt);
  // The copied height is overwritten with H so the reader sees only the colour rows.
  Put32(Bmp, 14 + 8, static_cast<Cardinal>(H));
  TBitmap Colour;
  try {
    BitmapFromBmpFile(&Colour, Bmp.data(), Bmp.size());
  } catch (const EInvalidGraphic&) {
    throw Invalid();
  }
  QImage Img = Colour.Image()->convertToFormat(QImage::Format_ARGB32);
  // The AND mask is optional; when the data stops short of it, only the colour alpha applies.
  const bool HasMask = Size >= MaskAt + MaskRow * static_cast<std::size_t>(H);
  for (Integer y = 0; y < H; ++y) {
    const std::size_t FromBottom = static_cast<std::size_t>(H - 1 - y);
    for (Integer x = 0; x < W; ++x) {
      Cardinal A = 255;
      // The alpha byte is taken straight from Data because a 32-bit DIB without an alpha mask
      // reads back opaque.
      if (Bits == 32) A = Data[ColorAt + Row * FromBottom + static_cast<std::size_t>(x) * 4 + 3];
      // A set mask bit makes the pixel fully transparent, overriding any alpha.
      if (HasMask &&
          (Data[MaskAt + MaskRow * FromBottom + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) &
              1)
        A = 0;
      Img.setPixel(x, y, (Img.pixel(x, y) & 0xFFFFFFu) | (A << 24));
    }
  }
  return Img;
}

}  // namespace

// Writes a one-entry directory (6-byte header plus one 16-byte entry, 22 bytes) and then the image
// as PNG at offset 22. A null or empty image writes nothing.
void TIcon::SaveToStream(TStream* Stream) const {
  const QImage* Img = Image();
  if (!Img || Img->isNull()) return;
  QByteArray Png;
  QBuffer Buf(&Png);
  Buf.open(QIODevice::WriteOnly);
  Img->convertToFormat(QImage::Format_ARGB32).save(&Buf, "PNG");
  std::vector<Byte> B(22);
  Put16(B, 2, 1);
  Put16(B, 4, 1);
  // A side of 256 or more is stored as 0, since the entry byte holds only 0..255.
  B[6] = static_cast<Byte>(Img->width() >= 256 ? 0 : Img->width());
  B[7] = static_cast<Byte>(Img->height() >= 256 ? 0 : Img->height());
  Put16(B, 10, 1);
  Put16(B, 12, 32);
  Put32(B, 14, static_cast<Cardinal>(Png.size()));
  Put32(B, 18, 22);
  Stream->WriteBuffer(B.data(), static_cast<Int64>(B.size()));
  Stream->WriteBuffer(Png.constData(), Png.size());
}

// Only the first directory entry is read, whatever the count. An empty remainder clears the icon
// via SetHandle(0). Invalid data raises before FImage is replaced, leaving the icon unchanged.
void TIcon::LoadFromStream(TStream* Stream) {
  auto Invalid = []() { return EInvalidGraphic(Utf8ToString(SInvalidIcon)); };
  const Int64 Left = Stream->Size() - Stream->Position();
  std::vector<Byte> B(static_cast<std::size_t>(Left > 0 ? Left : 0));
  if (!B.empty()) Stream->ReadBuffer(B.data(), static_cast<Int64>(B.size()));
  if (B.empty()) {
    SetHandle(0);
    return;
  }
  // Requires reserved word 0, type 1 and a nonzero count; 22 bytes guarantee the first entry is
  // present.
  if (B.size() < 22 || Get16(B.data()) != 0 || Get16(B.data() + 2) != 1 || Get16(B.data() + 4) == 0)
    throw Invalid();
  // These are the byte count and offset of the first entry, which starts at 6 and holds these
  // fields at +8 and +12.
  const Cardinal Bytes = Get32(B.data() + 14), Offset = Get32(B.data() + 18);
  // Offset is checked first so B.size() - Offset cannot wrap.
  if (Offset > B.size() || Bytes > B.size() - Offset) throw Invalid();
  const Byte* Data = B.data() + Offset;
  static const Byte PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  QImage Img;
  // PNG data is recognised by its 8-byte signature; anything else is taken as a DIB.
  if (Bytes >= 8 && std::memcmp(Data, PngSignature, 8) == 0) {
    if (!Img.loadFromData(Data, static_cast<int>(Bytes), "PNG")) throw Invalid();
    Img = Img.convertToFormat(QImage::Format_ARGB32);
  } else {
    Img = IconFromDib(Data, Bytes);
  }
  FHandle = 0;
  FImage = std::make_unique<QImage>(std::move(Img));
  Changed();
}

// ---------------------------------------------------------------------------------------------
TRect ScreenDesktopRect() {
  EnsureQtApplication();
  QScreen* S = QGuiApplication::primaryScreen();
  // Both screen queries fall back to an 800x600 rectangle at the origin when Qt reports no primary
  // screen.
  QRect G = S ? S->geometry() : QRect(0, 0, 800, 600);
  return Bounds(G.x(), G.y(), G.width(), G.height());
}

TRect ScreenWorkAreaRect() {
  EnsureQtApplication();
  QScreen* S = QGuiApplication::primaryScreen();
  QRect G = S ? S->availableGeometry() : QRect(0, 0, 800, 600);
  return Bounds(G.x(), G.y(), G.width(), G.height());
}
