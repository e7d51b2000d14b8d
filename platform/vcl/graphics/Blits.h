// Block transfers between canvases with the platform's raster operations: BitBlt and StretchBlt
// with any ternary raster operation (source, destination and the destination's brush colour
// combined bit by bit), the brush copy that replaces one colour of a bitmap by the brush colour,
// per-pixel alpha blending, and monochrome masks.
//
// A monochrome source (a mask: pixels pure black or white) maps as on the platform: black takes
// the text colour and white the background colour the caller gives. Every routine honours the
// destination's clip; pixels outside either image are skipped.
#pragma once

#include "Graphics.h"

constexpr Cardinal SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                   SRCINVERT = 0x00660046, SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008,
                   MERGECOPY = 0x00C000CA, PATCOPY = 0x00F00021, BLACKNESS = 0x00000042,
                   WHITENESS = 0x00FF0062;

// Stretch modes: pixels are always taken by nearest neighbour (the platform's COLORONCOLOR).
constexpr Integer BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4;

// The colours a monochrome source takes on a colour destination.
struct TMonoColors {
  TColor Text = clBlack;
  TColor Back = clWhite;
};

// One 24-bit result of a ternary raster operation.
Cardinal RasterOp3(Cardinal Rop, Cardinal Pattern, Cardinal Source, Cardinal Dest);

// Copies Src's SrcRect onto Dest's DestRect (stretched by nearest neighbour when the sizes
// differ) combined by Rop with the destination's brush colour as the pattern; an empty rectangle
// copies nothing. Mono: the source is a mask and maps to these colours (see above).
void StretchBlt(TCanvas* Dest, const TRect& DestRect, const TCanvas* Src, const TRect& SrcRect,
                Cardinal Rop, const TMonoColors* Mono = nullptr);
void BitBlt(TCanvas* Dest, Integer X, Integer Y, Integer W, Integer H, const TCanvas* Src,
            Integer SX, Integer SY, Cardinal Rop, const TMonoColors* Mono = nullptr);

// Copies the bitmap's Source rectangle to DestRect, its pixels of colour TransColor replaced by
// the destination's brush colour.
void BrushCopy(TCanvas* Dest, const TRect& DestRect, const TBitmap* Bitmap, const TRect& Source,
               TColor TransColor);

// Blends Src's SrcRect over Dest's DestRect (stretched when the sizes differ): each source pixel
// by its own alpha times ConstantAlpha / 255. False when either canvas has no image.
bool AlphaBlend(TCanvas* Dest, const TRect& DestRect, const TCanvas* Src, const TRect& SrcRect,
                Byte ConstantAlpha = 255);

// Blends Src's SrcRect (stretched to the size of DestRect) into Dest's DestRect channel by channel:
// (source * a + (256 - a) * destination) >> 8, with a = Level when UseLevel, else the source
// pixel's alpha (255 for an image without alpha).
void BlendCopy(TCanvas* Dest, const TRect& DestRect, const TCanvas* Src, const TRect& SrcRect,
               Byte Level, bool UseLevel);

// Turns the bitmap into a monochrome mask: pixels of colour White become white, all others black.
void BitmapToMask(TBitmap* Bitmap, TColor White);
// Blends Src's SrcRect (stretched to the size of DestRect) into Dest's DestRect channel by channel:
// (source * a + (256 - a) * destination) >> 8, with a = Level when UseLevel, else the source
// pixel's alpha (255 for an image without alpha).
void BlendCopy(TCanvas* Dest, const TRect& DestRect, const TCanvas* Src, const TRect& SrcRect,
               Byte Level, bool UseLevel);

// Turns the bitmap into a monochrome mask with its canvas brush colour as the white colour (the
// platform's conversion to one bit per pixel).
void BitmapToMonochrome(TBitmap* Bitmap);
