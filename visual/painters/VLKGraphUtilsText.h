// The caption painters: text with a 3D effect (sunken, raised, shadowed, outlined, extruded),
// rotated or letter-spaced, its measuring, and the layout of a caption with a glyph and a
// drop-down arrow inside a rectangle.
//
// Sound forms kept here: the clip of a clipped caption is the caller's clip narrowed to the
// rectangle (never widened); after rotated text the canvas has the caller's font again; of a line
// break only a CR just before the LF is dropped.
#pragma once

#include "VLKButtonBase.h"
#include "VLKGraphUtils.h"
#include "VLKLookObjects.h"

enum TVLKDrawTextStyle {
  dtDisabled,
  dtEnabled,
  dt3DDisabled,
  dtClip,
  dtAccelChar,
  dtAutoSize,
  dtRectText,
  dtRectGlyph,
  dtRectGlyphText,
  dtCalculate,
  dtGhostGlyph,
  dtRectClip
};
using TVLKDrawTextStyles = Set<TVLKDrawTextStyle, 16>;

// Selects the canvas's extended text output for the plain pass of VLKDrawTextExt.
constexpr UINT DT_VLK_USE_EXTTEXTOUT = 0x80000000u;

struct TVLKWhereRect {
  TRect CompleteRect;
  TRect TextRect;
  TRect GlyphRect;
  TRect ArrowRect;  // always empty
};

enum TVLKGlyphTextFocusStyle { fcControl, fcText, fcGlyph, fcGlyphText, fcNone };
MORVELT_ENUM_NAMES(TVLKGlyphTextFocusStyle, u"fcControl", u"fcText", u"fcGlyph", u"fcGlyphText",
                   u"fcNone")

// The DrawText flags of each alignment.
extern const Word TVLKALIGNFLAGS[9];

void VLKDrawTextExt(TCanvas* aCanvas, const String& aString, TVLK3DCaption* Effects,
                    const TRect& aRect, UINT flags, TVLKDrawTextStyles Extflags, const TRect* NRect);
void VLKDrawTextCalcExt(TCanvas* Canvas, const String& aString, TVLK3DCaption* Effects,
                        TRect& aRect, TFont* Font, bool MultiLine, bool Accel, Integer BExt,
                        UINT flags);
void VLKDrawTextCalc(const String& aString, TVLK3DCaption* Effects, TRect& aRect, TFont* Font,
                     bool MultiLine, bool Accel, Integer BExt, UINT flags);
TVLKWhereRect VLKDrawTextAndGlyphExt(TCanvas* aCanvas, const String& aString,
                                     TVLK3DCaption* Effects, const TRect& aDest,
                                     TCanvas* srcCanvas, TRect& srcRect,
                                     TVLKGlyphTextLayout* aLayout, bool MultiLine, bool Accel,
                                     const TVLKGlyphTransp& ATransparency,
                                     TVLKDrawTextStyles ExtFlags, UINT flags);
void VLKDrawTextAndGlyph(TCanvas* aCanvas, const String& aString, TVLK3DCaption* Effects,
                         const TRect& aDest, TBitmap* aGlyph, TVLKGlyphTextLayout* aLayout,
                         bool MultiLine, bool Accel, const TVLKGlyphTransp& ATransparency,
                         TVLKDrawTextStyles ExtFlags, UINT flags);
TRect VLKAlignRect(TVLKAlignment Alignment, const TRect& srcRect, const TRect& destRect);
TRect VLKAlignTextRect(TVLKAlignment Alignment, const String& aString, TVLK3DCaption* Effects,
                       const TRect& aRect, TFont* Font, bool MultiLine, bool Accel, UINT flags);
Integer VLKGet3DTextHeight(TVLK3DCaption* Effects, TFont* aFont);
TVLKDrawTextStyles VLKConvertFocusStyle(TVLKGlyphTextFocusStyle Style);

// The glyph transparency from a bitmap: its own alpha (a 32-bit bitmap with an alpha channel),
// or its transparent colour (the one set, else its bottom-left pixel). False, record unchanged,
// when neither applies.
bool VLKGlyphTranspTrySetAlpha(TVLKGlyphTransp& T, TBitmap* B);
bool VLKGlyphTranspTrySetColor(TVLKGlyphTransp& T, TBitmap* B);
