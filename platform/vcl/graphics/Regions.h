// Region objects and clip regions: a region is a set of pixels made of rectangles, known by a
// handle until DeleteObject frees it. The drawing code builds clip regions from rectangles,
// combines them (union, intersection, difference) and selects them as a canvas's clip.
#pragma once

#include <vector>

#include "Graphics.h"
#include "WinTypes.h"

using HRGN = std::intptr_t;
using HGDIOBJ = std::intptr_t;

// The kind of a region (answers of CombineRgn, GetRgnBox, SelectClipRgn and the canvas's clip
// calls); RGN_ERROR for an unknown handle or mode.
constexpr Integer RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
// How CombineRgn and ExtSelectClipRgn put two regions together.
constexpr Integer RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

// A rectangular region (the right and bottom edges are outside, as for every rectangle); the
// corners may come in either order.
HRGN CreateRectRgn(Integer X1, Integer Y1, Integer X2, Integer Y2);
HRGN CreateRectRgnIndirect(const TRect& R);
// Frees a region; false for anything else (fonts and icons live as long as the program).
bool DeleteObject(HGDIOBJ Object);
// Dest := Src1 combined with Src2 by Mode (Src2 is not used by RGN_COPY). Dest may be one of
// the sources. Returns the kind of the result.
Integer CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, Integer Mode);
// The bounding box of the region and its kind.
Integer GetRgnBox(HRGN Rgn, TRect& R);
Integer OffsetRgn(HRGN Rgn, Integer DX, Integer DY);
bool PtInRegion(HRGN Rgn, Integer X, Integer Y);
// The region's rectangles (disjoint), in bands from top to bottom; empty for an unknown handle.
std::vector<TRect> RegionRects(HRGN Rgn);

// The canvas's own clip (canvas coordinates) as a region. SelectClipRgn replaces it by a copy
// of the region (0: no own clip); ExtSelectClipRgn combines the region with it by Mode (with no
// own clip, the whole visible canvas stands for it; RGN_COPY with 0 removes it). Both return
// the kind of what can be drawn now. GetClipRgn copies the own clip into Rgn: 1, or 0 when the
// canvas has none (Rgn unchanged), -1 for an unknown region.
Integer SelectClipRgn(TCanvas* Canvas, HRGN Rgn);
Integer ExtSelectClipRgn(TCanvas* Canvas, HRGN Rgn, Integer Mode);
Integer GetClipRgn(TCanvas* Canvas, HRGN Rgn);
