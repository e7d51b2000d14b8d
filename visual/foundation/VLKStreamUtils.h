// Stream records of the library's containers: integers, bytes, string lists, waves and bitmaps,
// plain (with a 32-bit length in front) or as a block stream, and bitmaps as BMP file images
// at a chosen colour format (-1: the bitmap's own stream form; 0: its device depth; 2, 16 or
// 256 colours; anything else is written at 24 bits).
#pragma once

#include <vector>

#include "Graphics.h"
#include "StringLists.h"
#include "VLKWave.h"

struct TVLKBitmapInfoHeader {
  Cardinal biSize = 40;
  Integer biWidth = 0, biHeight = 0;
  Word biPlanes = 1, biBitCount = 0;
  Cardinal biCompression = 0, biSizeImage = 0;
  Integer biXPelsPerMeter = 0, biYPelsPerMeter = 0;
  Cardinal biClrUsed = 0, biClrImportant = 0;
};

void stWriteInteger(TStream* Stream, Integer Value);
Integer stReadInteger(TStream* Stream);
void stWriteByte(TStream* Stream, Byte Value);
Byte stReadByte(TStream* Stream);
void stWriteStringList(TStream* Stream, TStrings* List, bool Compressed);
void stReadStringList(TStream* Stream, TStrings* List, bool Compressed);
void stWriteWave(TStream* Stream, TVLKWave* Wave, bool Compressed);
void stReadWave(TStream* Stream, TVLKWave* Wave, bool Compressed);
void stWriteBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed, Integer ColorFormat);
void stReadBitmap(TStream* Stream, TBitmap* Bitmap, bool Compressed);

// Bits per pixel for a colour format and a bitmap.
Integer VLKBmpBitsFor(TBitmap* Bitmap, Integer ColorFormat);
void VLKBmpInitInfoHeader(TBitmap* Bitmap, TVLKBitmapInfoHeader& Header, Integer ColorFormat);
void VLKBmpGetDIBInfo(TBitmap* Bitmap, Integer& HeaderSize, Integer& ImageSize,
                      Integer ColorFormat);
bool VLKBmpGetDIB(TBitmap* Bitmap, HPALETTE Palette, TVLKBitmapInfoHeader& Header,
                  std::vector<Byte>& ColorTable, std::vector<Byte>& Pixels, Integer ColorFormat);
// The whole BMP file image; raises "Bitmap image is not valid" without a bitmap.
std::vector<Byte> VLKBmpDIBFromBitmap(TBitmap* Bitmap, HPALETTE Palette, Integer ColorFormat,
                                      Integer& Size);
void VLKBitmapToDIBStream(TStream* Stream, TBitmap* Bitmap, HPALETTE Palette, Integer ColorFormat,
                          bool WriteSize);
void VLKBmpSaveDIBStream(TMemoryStream* Stream, TBitmap* Bitmap, Integer ColorFormat);
