// Pixel operations on 24- and 32-bit bitmaps: grey, vertical and horizontal flips, the blend of
// two bitmaps, invert and brightness. Each reads a rectangle of a source bitmap and writes the
// result into a target bitmap at a point; source and target may be the same bitmap (the source
// rectangle is read whole before anything is written).
//
// A pixel is blue, green, red and a fourth byte; the operations change the three colour bytes and
// leave the target's fourth byte as it was. Only the pixels that lie inside both bitmaps are
// read and written: a rectangle reaching past either bitmap is clipped, never read or written
// out of bounds.
#pragma once

#include "Graphics.h"
#include "SysUtils.h"

MORVELT_EXCEPTION(EVLKWrongPixelFormat, Exception)

using TVLKBrightness = SmallInt;  // -255..255

void VLKBmpGrayScale(TBitmap* bmp, const TRect& bmpRect, TBitmap* target, const TPoint& targetPt);
void VLKBmpFlipVertical(TBitmap* bmp, const TRect& bmpRect, TBitmap* target,
                        const TPoint& targetPt);
void VLKBmpFlipHorizontal(TBitmap* bmp, const TRect& bmpRect, TBitmap* target,
                          const TPoint& targetPt);
// Each target byte becomes Strength x bmp1 + (1 - Strength) x bmp2, rounded; outside 0..1 the
// byte saturates at 0 or 255 (an unordered Strength counts as 1). Raises EVLKWrongPixelFormat for a bitmap that is neither 24- nor 32-bit, and when bmp2 is
// stored differently from bmp1; nothing is written then.
void VLKBmpAlphaBlend(TBitmap* bmp1, TBitmap* bmp2, const TRect& bmpRect, const TPoint& bmp2Pt,
                      TBitmap* target, float Strength, const TPoint& targetPt);
void VLKBmpInvert(TBitmap* bmp, const TRect& bmpRect, TBitmap* target, const TPoint& targetPt);
// Each colour byte plus brightness, held to 0..255 (brightness itself is held to -255..255).
void VLKBMPBrightness(TBitmap* bmp, const TRect& bmpRect, TBitmap* target,
                      TVLKBrightness brightness, const TPoint& targetPt);

// A copy of a bitmap's pixels and format (an empty source empties the target).
void VLKBmpAssign(TBitmap* Dest, const TBitmap* Source);
