// Device-independent bitmaps: the BMP file form of a TBitmap at a chosen depth, the pixel query
// the library's stream routines and image lists stand on, and the screen's work area.
//
// Pixels live as 32-bit colours in memory whatever the pixel format; the format decides the
// depth a bitmap is written at. Below 24 bits the colours are mapped to the nearest entry of a
// fixed table (black and white; the 16 classic colours; those 16, a 6x6x6 cube and a grey ramp),
// so the same bitmap gives the same bytes on every machine.
#pragma once

#include <vector>

#include "Graphics.h"

MORVELT_EXCEPTION(EInvalidGraphic, Exception)

// Bits per pixel of the display (planes x bits), as the device reports it.
Integer ScreenBitsPerPixel();
// Bits per pixel written for a pixel format: pfDevice gives the display's depth with 16 and 32
// written as 24; pf15bit/pf16bit/pf32bit/pfCustom are written as 24 too.
Integer PixelFormatStreamBits(TPixelFormat Format);

// The colour table for 1, 4 or 8 bits (2^Bits entries, each B, G, R, 0); empty for 24.
std::vector<Byte> DIBColorTable(Integer Bits);
// Size of one pixel row in bytes: ((Width * Bits + 31) / 32) * 4.
Integer DIBRowSize(Integer Width, Integer Bits);
// The pixel rows of Bitmap at 1, 4, 8 or 24 bits, bottom row first, each padded to 4 bytes.
// False for an empty bitmap or another depth.
bool GetBitmapDIBits(const TBitmap* Bitmap, Integer Bits, std::vector<Byte>& Pixels);
// The whole BMP file image (14-byte file header, 40-byte info header, colour table, rows).
std::vector<Byte> BitmapToBmpFile(const TBitmap* Bitmap, Integer Bits);
// Reads a BMP file image (1, 4, 8, 24 or 32 bits, uncompressed, either row order); raises
// EInvalidGraphic "Bitmap image is not valid" for anything else. An empty image empties Bitmap.
void BitmapFromBmpFile(TBitmap* Bitmap, const Byte* Data, std::size_t Size);

// The primary screen: the whole desktop and the part not covered by panels and docks.
TRect ScreenDesktopRect();
TRect ScreenWorkAreaRect();
