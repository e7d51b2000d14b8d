// The canvas's mapping of logical coordinates to device pixels and the platform calls that set
// it. The primitives (Graphics.cpp, TextPaths.cpp, Blits.cpp) map what they are given through
// MapRect, MapCell and MapPoint; with the identity mapping they skip it.
#include <algorithm>
#include <cstdlib>

#include "Graphics.h"

namespace {
// V * Num / Den rounded to nearest, halves away from zero (as MulDiv, without its -1 on failure).
Integer Scale(Integer V, Integer Num, Integer Den) {
  // Rounding works on magnitudes and then restores the sign. Example: Scale(3, 1, 2) = (3 + 1) / 2
  // = 2 and Scale(-3, 1, 2) = -2. Den must be nonzero; SetExtent refuses zero extents, which are
  // the denominators here.
  Int64 P = static_cast<Int64>(V) * Num;
  bool Negative = (P < 0) != (Den < 0);
  Int64 AP = P < 0 ? -P : P, AD = Den < 0 ? -static_cast<Int64>(Den) : Den;
  Int64 Q = (AP + AD / 2) / AD;
  return static_cast<Integer>(Negative ? -Q : Q);
}

// Negative extents can flip an axis and swap corners, so the corners are sorted again.
TRect Normalised(TPoint A, TPoint B) {
  return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}
}  // namespace

void TCanvas::SetMapping(const TCanvasMapping& Value) {
  FMapping = Value;
  // FMapped caches whether the mapping differs from the identity, letting primitives skip mapping.
  FMapped = !FMapping.Identity();
}

TPoint TCanvas::MappedPoint(const TPoint& P) const {
  const TCanvasMapping& M = FMapping;
  // Device = (logical - WindowOrg) * ViewportExt / WindowExt + ViewportOrg. Example: with
  // WindowExt 100, ViewportExt 50 and ViewportOrg 10, x = 30 maps to 15 + 10 = 25, and
  // UnmappedPoint takes 25 back to 30.
  return {Scale(P.X - M.WindowOrg.X, M.ViewportExt.cx, M.WindowExt.cx) + M.ViewportOrg.X,
          Scale(P.Y - M.WindowOrg.Y, M.ViewportExt.cy, M.WindowExt.cy) + M.ViewportOrg.Y};
}

TPoint TCanvas::UnmappedPoint(const TPoint& P) const {
  const TCanvasMapping& M = FMapping;
  return {Scale(P.X - M.ViewportOrg.X, M.WindowExt.cx, M.ViewportExt.cx) + M.WindowOrg.X,
          Scale(P.Y - M.ViewportOrg.Y, M.WindowExt.cy, M.ViewportExt.cy) + M.WindowOrg.Y};
}

TRect TCanvas::MappedRect(const TRect& R) const {
  return Normalised(MappedPoint(R.TopLeft()), MappedPoint(R.BottomRight()));
}

TRect TCanvas::UnmappedRect(const TRect& R) const {
  return Normalised(UnmappedPoint(R.TopLeft()), UnmappedPoint(R.BottomRight()));
}

Integer SetMapMode(TCanvas* Canvas, Integer Mode) {
  if (!Canvas) return 0;
  TCanvasMapping M = Canvas->Mapping();
  Integer Old = M.Mode;
  // Any mode other than MM_ANISOTROPIC becomes MM_TEXT, which resets both extents to 1:1 and keeps
  // the origins. A null canvas returns 0.
  M.Mode = Mode == MM_ANISOTROPIC ? MM_ANISOTROPIC : MM_TEXT;
  if (M.Mode == MM_TEXT) M.WindowExt = M.ViewportExt = {1, 1};
  Canvas->SetMapping(M);
  return Old;
}

Integer GetMapMode(TCanvas* Canvas) { return Canvas ? Canvas->Mapping().Mode : 0; }

namespace {
// Shared by both origin setters through a member pointer; Old receives the value from before the
// change.
bool SetOrigin(TCanvas* Canvas, TPoint TCanvasMapping::* Field, Integer X, Integer Y,
               TPoint* Old) {
  if (!Canvas) return false;
  TCanvasMapping M = Canvas->Mapping();
  if (Old) *Old = M.*Field;
  M.*Field = {X, Y};
  Canvas->SetMapping(M);
  return true;
}

bool SetExtent(TCanvas* Canvas, TSize TCanvasMapping::* Field, Integer CX, Integer CY,
               TSize* Old) {
  if (!Canvas) return false;
  TCanvasMapping M = Canvas->Mapping();
  if (Old) *Old = M.*Field;
  // Old is still filled, and the call reports success without changing the extent.
  if (M.Mode == MM_TEXT) return true;  // fixed 1:1 in this mode
  // Zero extents are refused because they would be divisors in Scale.
  if (CX == 0 || CY == 0) return false;
  M.*Field = {CX, CY};
  Canvas->SetMapping(M);
  return true;
}
}  // namespace

bool SetWindowOrgEx(TCanvas* Canvas, Integer X, Integer Y, TPoint* Old) {
  return SetOrigin(Canvas, &TCanvasMapping::WindowOrg, X, Y, Old);
}

bool SetViewportOrgEx(TCanvas* Canvas, Integer X, Integer Y, TPoint* Old) {
  return SetOrigin(Canvas, &TCanvasMapping::ViewportOrg, X, Y, Old);
}

bool SetWindowExtEx(TCanvas* Canvas, Integer CX, Integer CY, TSize* Old) {
  return SetExtent(Canvas, &TCanvasMapping::WindowExt, CX, CY, Old);
}

bool SetViewportExtEx(TCanvas* Canvas, Integer CX, Integer CY, TSize* Old) {
  return SetExtent(Canvas, &TCanvasMapping::ViewportExt, CX, CY, Old);
}

bool LPtoDP(TCanvas* Canvas, TPoint* Points, Integer Count) {
  // A count of zero or less converts nothing and succeeds even with null Points.
  if (!Canvas || (Count > 0 && !Points)) return false;
  for (Integer I = 0; I < Count; ++I) Points[I] = Canvas->MapPoint(Points[I]);
  return true;
}

bool DPtoLP(TCanvas* Canvas, TPoint* Points, Integer Count) {
  if (!Canvas || (Count > 0 && !Points)) return false;
  for (Integer I = 0; I < Count; ++I) Points[I] = Canvas->UnmapPoint(Points[I]);
  return true;
}
