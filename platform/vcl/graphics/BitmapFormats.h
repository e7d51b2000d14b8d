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
// Bits per pixel of a pixel format's device-independent form: pfDevice gives the display's depth
// with 16 and 32 written as 24; pf15bit/pf16bit/pf32bit/pfCustom are written as 24 too. (A
// bitmap's own SaveToStream writes pf32bit at 32 bits, with its alpha.)
Integer PixelFormatStreamBits(TPixelFormat Format);

// The colour table for 1, 4 or 8 bits (2^Bits entries, each B, G, R, 0); empty for 24.
std::vector<Byte> DIBColorTable(Integer Bits);
// Size of one pixel row in bytes: ((Width * Bits + 31) / 32) * 4.
Integer DIBRowSize(Integer Width, Integer Bits);
// The pixel rows of Bitmap at 1, 4, 8 or 24 bits, bottom row first, each padded to 4 bytes.
// False for an empty bitmap or another depth.
bool GetBitmapDIBits(const TBitmap* Bitmap, Integer Bits, std::vector<Byte>& Pixels);
// The whole BMP file image (14-byte file header, 40-byte info header, colour table, rows) at 1,
// 4, 8, 24 or 32 bits. At 32 bits a bitmap with alpha gets the 108-byte info header whose masks
// name the fourth byte as alpha (and carries its alpha there); one without leaves that byte 0.
std::vector<Byte> BitmapToBmpFile(const TBitmap* Bitmap, Integer Bits);
// Reads a BMP file image (1, 4, 8, 24 or 32 bits, uncompressed or, at 32 bits, with the usual
// blue-green-red masks, either row order); raises EInvalidGraphic "Bitmap image is not valid"
// for anything else. A 32-bit image whose header has an alpha mask reads with its alpha; in any
// other the pixels are opaque. An empty image empties Bitmap.
void BitmapFromBmpFile(TBitmap* Bitmap, const Byte* Data, std::size_t Size);

// The primary screen: the whole desktop and the part not covered by panels and docks.
TRect ScreenDesktopRect();
TRect ScreenWorkAreaRect();
