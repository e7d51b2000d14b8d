/*
 * Writes and reads the stream records the header describes, and builds BMP images of bitmaps.
 * Integers and bytes go out as their raw 4 or 1 bytes. String lists and bitmaps are first rendered
 * into a memory stream, then stored by WriteBlob either as a 32-bit length followed by the bytes
 * or as an LZRW block stream. ReadBlob undoes either form into a memory stream rewound to its
 * start, for the list or bitmap to load from. Nothing in a record marks its form, so the reader
 * must pass the same Compressed flag the writer used.
 */
#include "VLKStreamUtils.h"

#include <cstring>

#include "BitmapFormats.h"
#include "VLKCompress.h"

namespace {

// Message of the exception VLKBmpDIBFromBitmap raises for a missing or empty bitmap.
const String SInvalidBitmap = u"Bitmap image is not valid";

// Writes Source (all of it) as a length and its bytes, or as a block stream.
void WriteBlob(TStream* Stream, TMemoryStream* Source, bool Compressed) {
  // Rewinding first writes the whole memory stream, wherever the caller's rendering left the
  // position.
  Source->SetPosition(0);
  if (Compressed) {
    VLKSaveCompressedStream(Source, Stream, Source->Size(), ctLZRW);
    return;
  }
  // Plain form: a 4-byte length, then the bytes; an empty source writes only the length 0.
  stWriteInteger(Stream, static_cast<Integer>(Source->Size()));
  if (Source->Size()) Stream->WriteBuffer(Source->Memory(), Source->Size());
}

void ReadBlob(TStream* Stream, TMemoryStream* Dest, bool Compressed) {
  if (Compressed) {
    VLKLoadCompressedStream(Stream, Dest, ctLZRW);
  } else {
    Integer N = stReadInteger(Stream);
    // A negative length cannot come from WriteBlob, so reading stops with an error instead of
    // copying.
    if (N < 0) throw EReadError(u"Stream read error");
    // Nothing is copied for a zero length, so an empty list or bitmap reads back as an empty
    // stream.
    if (N) Dest->CopyFrom(Stream, N);
  }
  // Rewound so the caller's LoadFromStream starts at the first payload byte rather than at its
  // end.
  Dest->SetPosition(0);
}

}  // namespace

// The value's 4 bytes as they lie in memory, so the byte order is the machine's; stReadInteger
// reads them back the same way.
void stWriteInteger(TStream* Stream, Integer Value) { Stream->WriteBuffer(&Value, 4); }
Integer stReadInteger(TStream* Stream) {
  Integer V;
  Stream->ReadBuffer(&V, 4);
  return V;
}
void stWriteByte(TStream* Stream, Byte Value) { Stream->WriteBuffer(&Value, 1); }
Byte stReadByte(TStream* Stream) {
  Byte V;
  Stream->ReadBuffer(&V, 1);
  return V;
}

void stWriteStringList(TStream* Stream, TStrings* List, bool Compressed) {
  if (Compressed) {
    // The list is rendered into memory first, because the block stream writer takes a finished
    // stream and its size.
    TMemoryStream M;
    List->SaveToStream(&M);
    WriteBlob(Stream, &M, true);
    return;
  }
  // A 0 placeholder goes where the length belongs, the list is saved straight into the target, and
  // the placeholder is then overwritten, so the stream must allow seeking back. Example: a list of
  // 12 bytes saved at position 100 puts 0 at 100..103 and the text at 104..115; End is 116, and
  // 116-100-4 = 12 is written at 100.
  Int64 At = Stream->Position();
  stWriteInteger(Stream, 0);
  List->SaveToStream(Stream);
  Int64 End = Stream->Position();
  Stream->SetPosition(At);
  stWriteInteger(Stream, static_cast<Integer>(End - At - 4));
  // Leaves the position after the list so the next record follows it.
  Stream->SetPosition(End);
}

void stReadStringList(TStream* Stream, TStrings* List, bool Compressed) {
  TMemoryStream M;
  // One reader serves both forms: the plain record written in place has the same length-then-bytes
  // layout WriteBlob produces.
  ReadBlob(Stream, &M, Compressed);
  List->LoadFromStream(&M);
}

void stWriteWave(TStream* Stream, TVLKWave* Wave, bool Compressed) {
  if (Compressed)
    Wave->SaveCompressedToStream(Stream);
  else
    Wave->SaveToStreamEx(Stream);
}

void stReadWave(TStream* Stream, TVLKWave* Wave, bool Compressed) {
  if (Compressed)
    Wave->LoadCompressedFromStream(Stream);
  else
    Wave->LoadFromStreamEx(Stream);
}

void stWriteBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed, Integer ColorFormat) {
  TMemoryStream M;
  // -1 keeps the bitmap's own stream form; any other value renders a BMP image at that colour
  // format.
  if (ColorFormat == -1)
    Bitmap->SaveToStream(&M);
  else
    VLKBmpSaveDIBStream(&M, Bitmap, ColorFormat);
  WriteBlob(Stream, &M, Compressed);
}

void stReadBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed) {
  TMemoryStream M;
  ReadBlob(Stream, &M, Compressed);
  Bitmap->LoadFromStream(&M);
}

// ---------------------------------------------------------------------------------------------
Integer VLKBmpBitsFor(TBitmap* Bitmap, Integer ColorFormat) {
  switch (ColorFormat) {
    // 0 follows the bitmap's own pixel format; without a bitmap it takes the stream depth of
    // pfDevice.
    case 0: return PixelFormatStreamBits(Bitmap ? Bitmap->PixelFormat() : pfDevice);
    case 2: return 1;
    case 16: return 4;
    case 256: return 8;
    default: return 24;  // 65536 colours and anything else: true colour
  }
}

void VLKBmpInitInfoHeader(TBitmap* Bitmap, TVLKBitmapInfoHeader& Header, Integer ColorFormat) {
  // Starts from the defaults (size 40, one plane, no compression, no colour counts), so no field
  // of a reused header survives.
  Header = TVLKBitmapInfoHeader();
  Header.biWidth = Bitmap->Width();
  Header.biHeight = Bitmap->Height();
  Header.biBitCount = static_cast<Word>(VLKBmpBitsFor(Bitmap, ColorFormat));
  // The image size is the height times DIBRowSize's bytes per row for this width and depth.
  Header.biSizeImage =
      static_cast<Cardinal>(Header.biHeight * DIBRowSize(Header.biWidth, Header.biBitCount));
}

void VLKBmpGetDIBInfo(TBitmap* Bitmap, Integer& HeaderSize, Integer& ImageSize,
                      Integer ColorFormat) {
  TVLKBitmapInfoHeader H;
  VLKBmpInitInfoHeader(Bitmap, H, ColorFormat);
  // 24-bit images get no colour table; lower depths add 4 bytes per palette entry after the
  // 40-byte header. Example: 8 bits gives 40 + 4*256 = 1064.
  HeaderSize = H.biBitCount == 24 ? 40 : 40 + 4 * (1 << H.biBitCount);
  ImageSize = static_cast<Integer>(H.biSizeImage);
}

bool VLKBmpGetDIB(TBitmap* Bitmap, HPALETTE, TVLKBitmapInfoHeader& Header,
                  std::vector<Byte>& ColorTable, std::vector<Byte>& Pixels, Integer ColorFormat) {
  // A missing or empty bitmap gives false and leaves every output untouched.
  if (!Bitmap || Bitmap->Empty()) return false;
  VLKBmpInitInfoHeader(Bitmap, Header, ColorFormat);
  // The colour table depends on the depth alone; the palette argument is not used.
  ColorTable = DIBColorTable(Header.biBitCount);
  return GetBitmapDIBits(Bitmap, Header.biBitCount, Pixels);
}

std::vector<Byte> VLKBmpDIBFromBitmap(TBitmap* Bitmap, HPALETTE, Integer ColorFormat,
                                      Integer& Size) {
  // Unlike VLKBmpGetDIB, a missing or empty bitmap is an exception here, not a false result.
  if (!Bitmap || Bitmap->Empty()) throw Exception(SInvalidBitmap);
  std::vector<Byte> B = BitmapToBmpFile(Bitmap, VLKBmpBitsFor(Bitmap, ColorFormat));
  Size = static_cast<Integer>(B.size());
  return B;
}

void VLKBitmapToDIBStream(TStream* Stream, TBitmap* Bitmap, HPALETTE Palette, Integer ColorFormat,
                          bool WriteSize) {
  Integer Size;
  std::vector<Byte> B = VLKBmpDIBFromBitmap(Bitmap, Palette, ColorFormat, Size);
  // WriteSize puts a 4-byte length in front of the image bytes.
  if (WriteSize) stWriteInteger(Stream, Size);
  Stream->WriteBuffer(B.data(), Size);
}

void VLKBmpSaveDIBStream(TMemoryStream* Stream, TBitmap* Bitmap, Integer ColorFormat) {
  // A monochrome bitmap is always stored as format 2 (1 bit), whatever ColorFormat asks; no
  // palette is passed.
  VLKBitmapToDIBStream(Stream, Bitmap, 0, Bitmap->Monochrome() ? 2 : ColorFormat, false);
  Stream->SetPosition(0);
}
