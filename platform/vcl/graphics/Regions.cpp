/*
 * Keeps every region as a Qt region in one process-wide table keyed by handle and guarded by a
 * single mutex. Each call copies its region out with Find, works on the copy without the lock, and
 * writes the result back with Store. Store only succeeds for a handle still in the table. Creation
 * hands out rising handles, and DeleteObject erases the entry. The clip calls turn regions into
 * rectangle lists for the canvas, and its rectangles back into regions.
 */
#include "Regions.h"

#include <QRegion>

#include <map>
#include <mutex>

#include "QtBridge.h"

namespace {
// Live regions by handle. Handles are not reused, so a freed handle stays unknown.
struct TRegionTable {
  std::mutex Lock;
  std::map<HRGN, QRegion> Regions;
  HRGN Next = 0x5000;
};
TRegionTable& Table() {
  static TRegionTable T;
  return T;
}

// An empty region is NULLREGION, one rectangle is SIMPLEREGION, and two or more are COMPLEXREGION.
Integer Kind(const QRegion& R) {
  if (R.isEmpty()) return NULLREGION;
  return R.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// QRect's right() is inclusive, so the exclusive edge is left plus width: left 2 with width 3
// gives Right 5.
TRect FromQRect(const QRect& R) {
  return {R.left(), R.top(), R.left() + R.width(), R.top() + R.height()};
}

QRegion FromRects(const std::vector<TRect>& Rects) {
  QRegion R;
  for (const TRect& Rect : Rects)
    if (!Rect.IsEmpty()) R += ToQRect(Rect);
  return R;
}

std::vector<TRect> ToRects(const QRegion& Region) {
  std::vector<TRect> Rects;
  for (const QRect& R : Region) Rects.push_back(FromQRect(R));
  return Rects;
}

// Copies the region out so the lock is held only for the lookup, not while the caller works on it.
bool Find(HRGN Rgn, QRegion& Result) {
  TRegionTable& T = Table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.Regions.find(Rgn);
  if (It == T.Regions.end()) return false;
  Result = It->second;
  return true;
}

bool Store(HRGN Rgn, const QRegion& Region) {
  TRegionTable& T = Table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  auto It = T.Regions.find(Rgn);
  if (It == T.Regions.end()) return false;
  It->second = Region;
  return true;
}

bool Combine(QRegion& Result, const QRegion& A, const QRegion& B, Integer Mode) {
  switch (Mode) {
    case RGN_AND: Result = A & B; return true;
    case RGN_OR: Result = A | B; return true;
    case RGN_XOR: Result = A ^ B; return true;
    case RGN_DIFF: Result = A - B; return true;
    case RGN_COPY: Result = A; return true;
    default: return false;
  }
}
}  // namespace

HRGN CreateRectRgn(Integer X1, Integer Y1, Integer X2, Integer Y2) {
  // Sorts the corners: (10, 5, 2, 8) gives {2, 5, 10, 8}. An empty rectangle still gets a live
  // handle, holding an empty region.
  TRect R{std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2)};
  QRegion Region;
  if (!R.IsEmpty()) Region = ToQRect(R);
  TRegionTable& T = Table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  // Pre-increment: handles rise from the starting value and are never 0, which the clip calls take
  // as no region.
  HRGN H = ++T.Next;
  T.Regions.emplace(H, Region);
  return H;
}

HRGN CreateRectRgnIndirect(const TRect& R) {
  return CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom);
}

bool DeleteObject(HGDIOBJ Object) {
  TRegionTable& T = Table();
  std::lock_guard<std::mutex> Guard(T.Lock);
  return T.Regions.erase(Object) > 0;
}

Integer CombineRgn(HRGN Dest, HRGN Src1, HRGN Src2, Integer Mode) {
  QRegion A, B, Result;
  // Src2 is looked up only when Mode uses it. Both sources are copies, so Dest may be one of them.
  if (!Find(Src1, A) || (Mode != RGN_COPY && !Find(Src2, B))) return RGN_ERROR;
  if (!Combine(Result, A, B, Mode) || !Store(Dest, Result)) return RGN_ERROR;
  return Kind(Result);
}

Integer GetRgnBox(HRGN Rgn, TRect& R) {
  QRegion Region;
  R = TRect{};
  if (!Find(Rgn, Region)) return RGN_ERROR;
  if (!Region.isEmpty()) R = FromQRect(Region.boundingRect());
  return Kind(Region);
}

Integer OffsetRgn(HRGN Rgn, Integer DX, Integer DY) {
  QRegion Region;
  if (!Find(Rgn, Region)) return RGN_ERROR;
  Region.translate(DX, DY);
  Store(Rgn, Region);
  return Kind(Region);
}

bool PtInRegion(HRGN Rgn, Integer X, Integer Y) {
  QRegion Region;
  return Find(Rgn, Region) && Region.contains(QPoint(X, Y));
}

std::vector<TRect> RegionRects(HRGN Rgn) {
  QRegion Region;
  return Find(Rgn, Region) ? ToRects(Region) : std::vector<TRect>{};
}

Integer SelectClipRgn(TCanvas* Canvas, HRGN Rgn) {
  if (!Canvas) return RGN_ERROR;
  if (Rgn == 0) return Canvas->SelectClipRects(nullptr);
  QRegion Region;
  if (!Find(Rgn, Region)) return RGN_ERROR;
  std::vector<TRect> Rects = ToRects(Region);
  return Canvas->SelectClipRects(&Rects);
}

Integer ExtSelectClipRgn(TCanvas* Canvas, HRGN Rgn, Integer Mode) {
  if (!Canvas) return RGN_ERROR;
  if (Rgn == 0) return Mode == RGN_COPY ? Canvas->SelectClipRects(nullptr) : RGN_ERROR;
  QRegion Region, Current, Result;
  if (!Find(Rgn, Region)) return RGN_ERROR;
  std::vector<TRect> Own;
  // Prefers the canvas's own clip rectangles. Without them, its visible clip rectangle stands for
  // the current clip.
  if (Canvas->GetClipRects(Own))
    Current = FromRects(Own);
  else
    Current = ToQRect(Canvas->ClipRect());
  // RGN_COPY takes the new region as it stands.
  if (!Combine(Result, Mode == RGN_COPY ? Region : Current, Region, Mode)) return RGN_ERROR;
  std::vector<TRect> Rects = ToRects(Result);
  return Canvas->SelectClipRects(&Rects);
}

Integer GetClipRgn(TCanvas* Canvas, HRGN Rgn) {
  QRegion Unused;
  // An unknown region or a null canvas fails before the canvas is asked anything.
  if (!Canvas || !Find(Rgn, Unused)) return -1;
  std::vector<TRect> Own;
  if (!Canvas->GetClipRects(Own)) return 0;
  Store(Rgn, FromRects(Own));
  return 1;
}
