// A windowed control's own scroll bars: state, geometry, mouse tracking with repeat, painting.
#include <QImage>

#include <algorithm>
#include <vector>

#include "ControlHost.h"
#include "Frames.h"
#include "QtBridge.h"
#include "WindowScroll.h"

namespace {
// The geometry of one bar along its long side: arrows, track, thumb (window coordinates).
struct TBarGeometry {
  // The bar's rectangle from ScrollBarRect, in window coordinates; it is empty when the bar is not
  // in the window's style.
  TRect Bar;
  bool Vertical = true;
  // Start is the bar's top or left edge and Length its height or width; the offsets in the fields
  // below are measured from Start.
  Integer Start = 0, Length = 0;            // along the bar
  Integer Arrow = 0;                        // length of each arrow
  // ThumbStart counts from Start and includes the leading arrow, so it is never below Arrow.
  Integer ThumbStart = 0, ThumbLength = 0;  // 0 length: no thumb
};

Integer Along(const TPoint& P, bool Vertical) { return Vertical ? P.Y : P.X; }

// The highest position at which a whole page still fits, never below Min. For example, Min 0, Max
// 99 and Page 10 give 90, and Page 0 gives 99.
Integer MaxPos(const TWindowScrollBar& B) {
  return std::max(B.Min, B.Max - std::max<Integer>(static_cast<Integer>(B.Page) - 1, 0));
}

// True only when the range holds more than one value and Page is at most Max - Min; the 64-bit
// subtraction cannot overflow for extreme Integer ranges. For example, Min 0, Max 9 and Page 10
// give false.
bool CanScroll(const TWindowScrollBar& B) {
  return B.Max > B.Min &&
         static_cast<std::int64_t>(B.Page) <= static_cast<std::int64_t>(B.Max) - B.Min;
}

// From and To are offsets along the bar from G.Start; across the bar the rectangle covers its full
// thickness.
TRect SubRect(const TBarGeometry& G, Integer From, Integer To) {
  if (G.Vertical) return {G.Bar.Left, G.Start + From, G.Bar.Right, G.Start + To};
  return {G.Start + From, G.Bar.Top, G.Start + To, G.Bar.Bottom};
}
}  // namespace

// The state is created on first use, even from const callers such as GetScrollInfo, so a bar that
// was never set reads as the struct's defaults.
TWindowScrollState& TWinControl::ScrollState() const {
  if (!FScroll) FScroll = std::make_unique<TWindowScrollState>();
  return *FScroll;
}

// The rectangle lies inside the border and client edge; when both bars are shown, each stops short
// of the shared corner square. It is empty for a bar that is not in FStyle or for an unknown Bar.
TRect TWinControl::ScrollBarRect(Integer Bar) const {
  bool V = (FStyle & WS_VSCROLL) != 0, H = (FStyle & WS_HSCROLL) != 0;
  // One ring width, built from X metrics, is used for all four sides.
  Integer Ring = ((FStyle & WS_BORDER) ? GetSystemMetrics(SM_CXBORDER) : 0) +
                 ((FExStyle & WS_EX_CLIENTEDGE) ? GetSystemMetrics(SM_CXEDGE) : 0);
  TRect In{Ring, Ring, Width() - Ring, Height() - Ring};
  Integer CX = GetSystemMetrics(SM_CXVSCROLL), CY = GetSystemMetrics(SM_CYHSCROLL);
  // For example, Width 200, Height 100, ring 2, CX and CY 17 with both bars: In is {2,2,198,98},
  // the vertical bar is {181,2,198,81} and the horizontal bar is {2,81,181,98}.
  if (Bar == SB_VERT && V) return {In.Right - CX, In.Top, In.Right, In.Bottom - (H ? CY : 0)};
  if (Bar == SB_HORZ && H) return {In.Left, In.Bottom - CY, In.Right - (V ? CX : 0), In.Bottom};
  return {};
}

namespace {
// Worked case: Length 100 with arrow metric 17 gives Track 66; Min 0, Max 99, Page 10 gives Thumb
// 66*10/100 = 6, raised to 8; MaxPos 90, so Pos 45 gives Offset 58*45/90 = 29 and ThumbStart 46.
TBarGeometry Geometry(const TWinControl* W, Integer Bar, const TWindowScrollBar& B) {
  TBarGeometry G;
  G.Bar = W->ScrollBarRect(Bar);
  G.Vertical = Bar == SB_VERT;
  G.Start = G.Vertical ? G.Bar.Top : G.Bar.Left;
  G.Length = G.Vertical ? G.Bar.Height() : G.Bar.Width();
  Integer ArrowSize = GetSystemMetrics(G.Vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
  // Capping each arrow at half the length keeps both arrows on a short bar, with no track left
  // over.
  G.Arrow = std::min(ArrowSize, G.Length / 2);
  Integer Track = G.Length - 2 * G.Arrow;
  // A disabled bar (or the bar of a disabled window) has no thumb.
  if (B.Disabled == ESB_DISABLE_BOTH || !W->Enabled() || !CanScroll(B) || Track <= 0) return G;
  std::int64_t Range = static_cast<std::int64_t>(B.Max) - B.Min + 1;
  // A zero page uses the system thumb size instead of a proportional one.
  Integer Thumb = B.Page > 0
                      ? static_cast<Integer>(Track * static_cast<std::int64_t>(B.Page) / Range)
                      : GetSystemMetrics(G.Vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
  Thumb = std::max<Integer>(Thumb, 8);
  // A thumb that does not fit leaves ThumbLength 0, which HitPart and the painting read as no
  // thumb.
  if (Thumb > Track) return G;
  std::int64_t Span = static_cast<std::int64_t>(MaxPos(B)) - B.Min;
  // Offset runs linearly from 0 at Min to Track - Thumb at MaxPos; the product is taken in 64
  // bits.
  Integer Offset = Span > 0
                       ? static_cast<Integer>((Track - Thumb) *
                                              (static_cast<std::int64_t>(B.Pos) - B.Min) / Span)
                       : 0;
  G.ThumbLength = Thumb;
  G.ThumbStart = G.Arrow + Offset;
  return G;
}

// The order of tests matters: arrows are tested first, the track of a bar without a thumb hits
// nothing, and then the page areas lie on either side of the thumb.
TScrollPart HitPart(const TBarGeometry& G, TPoint P) {
  if (!G.Bar.Contains(P)) return spNone;
  Integer A = Along(P, G.Vertical) - G.Start;
  if (A < G.Arrow) return spLineUp;
  if (A >= G.Length - G.Arrow) return spLineDown;
  if (G.ThumbLength == 0) return spNone;
  if (A < G.ThumbStart) return spPageUp;
  if (A < G.ThumbStart + G.ThumbLength) return spThumb;
  return spPageDown;
}

// The position for a thumb whose leading edge is at A (along the bar, from its start).
Integer PosOfThumb(const TBarGeometry& G, const TWindowScrollBar& B, Integer A) {
  // This inverts Geometry's offset formula, rounding to the nearest position. With the case above,
  // Room 58, Span 90 and A 46 give Offset 29 and (29*90 + 29)/58 = 45, so a position survives the
  // round trip.
  Integer Room = G.Length - 2 * G.Arrow - G.ThumbLength;
  std::int64_t Span = static_cast<std::int64_t>(MaxPos(B)) - B.Min;
  if (Room <= 0 || Span <= 0) return B.Min;
  // The clamp keeps a pointer beyond either end of the track at Min or MaxPos.
  Integer Offset = std::clamp(A - G.Arrow, 0, Room);
  return static_cast<Integer>(B.Min + (Offset * Span + Room / 2) / Room);
}

Cardinal BarMessage(Integer Bar) { return Bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL; }

// While the thumb is dragged, the pointer may stray from the bar by eight bar widths across it
// and two along it; beyond that the thumb goes back where it was taken.
bool NearBar(const TBarGeometry& G, TPoint P) {
  TRect Near = G.Bar;
  Integer Thick = G.Vertical ? G.Bar.Width() : G.Bar.Height();
  // For example, a bar 17 pixels thick allows 136 pixels across it and 34 along it.
  Integer Across = 8 * Thick, Along = 2 * Thick;
  // InflateRect takes the horizontal amount first, so the axes swap between the two orientations.
  if (G.Vertical)
    InflateRect(Near, Across, Along);
  else
    InflateRect(Near, Along, Across);
  return Near.Contains(P);
}
}  // namespace

// Only the fields in fMask are copied; then Page is cut to the count of values and Pos is clamped
// into [Min, MaxPos]. The return value is the resulting position. An unknown Bar returns 0 and
// changes nothing. For example, Min 0, Max 9 and Page 20 become Page 10, MaxPos 0 and Pos 0.
Integer TWinControl::SetScrollInfo(Integer Bar, const TScrollInfo& Info, bool Redraw) {
  if (Bar != SB_HORZ && Bar != SB_VERT) return 0;
  TWindowScrollBar& B = ScrollState().Bars[Bar];
  if (Info.fMask & SIF_RANGE) {
    B.Min = Info.nMin;
    B.Max = Info.nMax;
  }
  if (Info.fMask & SIF_PAGE) B.Page = Info.nPage;
  if (Info.fMask & SIF_POS) B.Pos = Info.nPos;
  // The page never exceeds the range, the position stays where a whole page fits.
  std::int64_t Range = std::max<std::int64_t>(0, static_cast<std::int64_t>(B.Max) - B.Min + 1);
  if (static_cast<std::int64_t>(B.Page) > Range) B.Page = static_cast<UINT>(Range);
  // MaxPos is never below Min, so the clamp bounds are always ordered.
  B.Pos = std::clamp(B.Pos, B.Min, MaxPos(B));
  // Only range or page updates show, hide or disable the bar; a position-only update leaves the
  // style as it is.
  if (Info.fMask & (SIF_RANGE | SIF_PAGE)) {
    DWORD Bit = Bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (CanScroll(B)) {
      // Without SIF_DISABLENOSCROLL, Disabled keeps what EnableScrollBar stored.
      if (Info.fMask & SIF_DISABLENOSCROLL) B.Disabled = ESB_ENABLE_BOTH;
      SetStyles(FStyle | Bit, FExStyle);
    } else if (Info.fMask & SIF_DISABLENOSCROLL) {
      B.Disabled = ESB_DISABLE_BOTH;
      SetStyles(FStyle | Bit, FExStyle);
    } else {
      // The bar cannot scroll and the flag is absent, so the bar is removed from the style.
      SetStyles(FStyle & ~Bit, FExStyle);
    }
  }
  // The rectangle is computed after SetStyles, so a newly shown bar is repainted where it now
  // lies.
  if (Redraw) InvalidateScrollBar(Bar);
  return B.Pos;
}

// Only the fields in fMask are written. nTrackPos gives the dragged position only while this bar's
// thumb is being tracked; otherwise it is Pos.
bool TWinControl::GetScrollInfo(Integer Bar, TScrollInfo& Info) const {
  if (Bar != SB_HORZ && Bar != SB_VERT) return false;
  const TWindowScrollState& S = ScrollState();
  const TWindowScrollBar& B = S.Bars[Bar];
  if (Info.fMask & SIF_RANGE) {
    Info.nMin = B.Min;
    Info.nMax = B.Max;
  }
  if (Info.fMask & SIF_PAGE) Info.nPage = B.Page;
  if (Info.fMask & SIF_POS) Info.nPos = B.Pos;
  if (Info.fMask & SIF_TRACKPOS)
    Info.nTrackPos = S.TrackBar == Bar && S.TrackPart == spThumb ? S.TrackPos : B.Pos;
  return true;
}

// Only the style bits change; range, page, position and Disabled stay as they are.
bool TWinControl::ShowScrollBar(Integer Bar, bool Show) {
  DWORD Bits = Bar == SB_HORZ   ? WS_HSCROLL
               : Bar == SB_VERT ? WS_VSCROLL
               : Bar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL
                                : 0;
  if (!Bits) return false;
  SetStyles(Show ? FStyle | Bits : FStyle & ~Bits, FExStyle);
  return true;
}

// Only the ESB_DISABLE_BOTH bits of Arrows are stored, and the same value goes to each bar named.
bool TWinControl::EnableScrollBar(Integer Bar, UINT Arrows) {
  if (Bar != SB_HORZ && Bar != SB_VERT && Bar != SB_BOTH) return false;
  for (Integer B : {SB_HORZ, SB_VERT})
    if (Bar == B || Bar == SB_BOTH) {
      ScrollState().Bars[B].Disabled = Arrows & ESB_DISABLE_BOTH;
      InvalidateScrollBar(B);
    }
  return true;
}

// The window rectangle is moved into form coordinates, using the parent's form client origin plus
// this control's Left and Top, then clipped to the visible form area. Nothing happens without a
// host or a parent, or for a hidden bar.
void TWinControl::InvalidateScrollBar(Integer Bar) {
  IControlHost* F = Host();
  TRect R = ScrollBarRect(Bar);
  if (!F || R.IsEmpty() || !FParent) return;
  TPoint P = FParent->FormClientOrigin();
  OffsetRect(R, P.X + Left(), P.Y + Top());
  TRect Visible;
  if (IntersectRect(Visible, R, VisibleFormRect())) F->InvalidateFormRect(Visible);
}

// Scroll messages go to the default handler, and its result is copied back.
void TWinControl::WMHScroll(TWMScroll& M) {
  TMessage Message = ToMessage(M);
  DefaultHandler(Message);
  M.Result = Message.Result;
}

void TWinControl::WMVScroll(TWMScroll& M) {
  TMessage Message = ToMessage(M);
  DefaultHandler(Message);
  M.Result = Message.Result;
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TWinControl::WndProc(TMessage& M) {
  // ScrollBarMouse returns true for the mouse messages it takes; these never reach
  // TControl::WndProc.
  if (M.Msg >= WM_MOUSEMOVE && M.Msg <= WM_MBUTTONDBLCLK && ScrollBarMouse(M)) return;
  // A cancel or a loss of capture ends an active track and still sends SB_ENDSCROLL.
  if ((M.Msg == WM_CANCELMODE || M.Msg == WM_CAPTURECHANGED) && FScroll && FScroll->TrackBar >= 0)
    EndScrollTracking(true);
  TControl::WndProc(M);
}

// This works in two modes. While a part is tracked, every mouse message goes to that bar.
// Otherwise only presses in the window's non-client scroll area start a track.
bool TWinControl::ScrollBarMouse(TMessage& M) {
  TPoint Off = ClientOffset();
  // LParam is in client coordinates; adding ClientOffset gives the window coordinates that
  // Geometry uses.
  TPoint P{LParamX(M.LParam) + Off.X, LParamY(M.LParam) + Off.Y};  // window coordinates
  if (FScroll && FScroll->TrackBar >= 0) {
    TWindowScrollState& S = *FScroll;
    Integer Bar = S.TrackBar;
    TWindowScrollBar& B = S.Bars[Bar];
    TBarGeometry G = Geometry(this, Bar, B);
    // The pointer is stored for the timer ticks, which have no message of their own.
    S.Pointer = P;
    // Perform can run handlers that destroy this control, so the handle is used afterwards to
    // check that it still exists.
    HWND H = Handle();
    if (S.TrackPart == spThumb) {
      if (M.Msg == WM_MOUSEMOVE) {
        // The thumb's leading edge follows the pointer minus the grab offset; outside the near
        // zone the thumb goes back to StartPos.
        Integer NewPos = NearBar(G, P)
                             ? PosOfThumb(G, B, Along(P, G.Vertical) - G.Start - S.GrabOffset)
                             : S.StartPos;
        // Only a change sends SB_THUMBTRACK; Pos is narrowed to SmallInt.
        if (NewPos != S.TrackPos) {
          S.TrackPos = NewPos;
          TWMScroll R{.Msg = BarMessage(Bar),
                      .ScrollCode = SB_THUMBTRACK,
                      .Pos = static_cast<SmallInt>(NewPos)};
          Perform(R);
        }
      } else if (M.Msg == WM_LBUTTONUP) {
        // On release, SB_THUMBPOSITION carries the last track position; EndScrollTracking then
        // adds SB_ENDSCROLL.
        TWMScroll R{.Msg = BarMessage(Bar),
                    .ScrollCode = SB_THUMBPOSITION,
                    .Pos = static_cast<SmallInt>(S.TrackPos)};
        Perform(R);
        if (FindControl(H) == this) EndScrollTracking(true);
      }
      return true;
    }
    // For arrows and page areas, the pushed look follows whether the pointer is still over the
    // pressed part, with a repaint only when that changes.
    bool Over = HitPart(G, P) == S.TrackPart;
    if (Over != S.Over) {
      S.Over = Over;
      InvalidateScrollBar(Bar);
    }
    if (M.Msg == WM_LBUTTONUP) EndScrollTracking(true);
    return true;
  }
  // A double click counts as a press, so fast repeated clicks each scroll.
  bool Press = M.Msg == WM_LBUTTONDOWN || M.Msg == WM_LBUTTONDBLCLK;
  bool InWindow = Bounds(0, 0, Width(), Height()).Contains(P);
  bool InClient = ClientRect().Contains({P.X - Off.X, P.Y - Off.Y});
  // Client-area messages, messages outside the window, and messages while MouseCapture() is set go
  // to normal handling.
  if (InClient || !InWindow || MouseCapture()) return false;
  // The non-client area: only the scroll bars take the mouse.
  if (!Press) return true;
  for (Integer Bar : {SB_HORZ, SB_VERT}) {
    TWindowScrollBar& B = ScrollState().Bars[Bar];
    TBarGeometry G = Geometry(this, Bar, B);
    TScrollPart Part = HitPart(G, P);
    if (Part == spNone) continue;
    // A press on a disabled arrow, or on a fully disabled bar, is swallowed without starting a
    // track.
    if ((Part == spLineUp && (B.Disabled & ESB_DISABLE_LTUP)) ||
        (Part == spLineDown && (B.Disabled & ESB_DISABLE_RTDN)) || B.Disabled == ESB_DISABLE_BOTH)
      return true;
    TWindowScrollState& S = ScrollState();
    S.TrackBar = Bar;
    S.TrackPart = Part;
    S.Over = true;
    S.Pointer = P;
    S.TrackPos = S.StartPos = B.Pos;
    // The grab offset matters only for the thumb: it is the pointer's distance from the thumb's
    // leading edge.
    S.GrabOffset = Along(P, G.Vertical) - G.Start - G.ThumbStart;
    // Capture makes moves and the release reach this control even off the bar.
    SetCaptureControl(this);
    InvalidateScrollBar(Bar);
    if (Part != spThumb) {
      HWND H = Handle();
      ScrollBarTick();  // the first request at once
      // The first request may have destroyed the control or ended the track, in which case no
      // timer is started.
      if (FindControl(H) != this || !FScroll || FScroll->TrackBar < 0) return true;
      S.FirstDelay = true;
      // The timer captures the handle and not this, so a tick after destruction finds no control
      // and does nothing.
      S.Timer = StartLayerTimer(ScrollFirstDelay, [H] {
        if (auto* W = FindControl(H)) W->ScrollBarTick();
      });
    }
    return true;
  }
  return true;
}

// The first timer tick replaces the initial delay with the repeat interval. Each tick sends one
// line or page request, but only while the pointer is over the pressed part.
void TWinControl::ScrollBarTick() {
  if (!FScroll || FScroll->TrackBar < 0) return;
  TWindowScrollState& S = *FScroll;
  // The immediate tick from the press runs while Timer is still 0, so it skips this swap.
  if (S.Timer && S.FirstDelay) {
    // From the second request on, the repeat interval.
    S.FirstDelay = false;
    StopLayerTimer(S.Timer);
    HWND H = Handle();
    S.Timer = StartLayerTimer(ScrollRepeatInterval, [H] {
      if (auto* W = FindControl(H)) W->ScrollBarTick();
    });
  }
  Integer Bar = S.TrackBar;
  TBarGeometry G = Geometry(this, Bar, S.Bars[Bar]);
  // Only while the pointer is over the part pressed (the page areas shrink as the thumb
  // moves towards the pointer).
  if (HitPart(G, S.Pointer) != S.TrackPart) return;
  // The thumb never starts a timer, so the last branch stands for page down.
  SmallInt Code = S.TrackPart == spLineUp     ? SB_LINEUP
                  : S.TrackPart == spLineDown ? SB_LINEDOWN
                  : S.TrackPart == spPageUp   ? SB_PAGEUP
                                              : SB_PAGEDOWN;
  TWMScroll R{.Msg = BarMessage(Bar), .ScrollCode = Code};
  Perform(R);
}

// Notify false skips SB_ENDSCROLL. Capture is released only if this control holds it.
void TWinControl::EndScrollTracking(bool Notify) {
  if (!FScroll || FScroll->TrackBar < 0) return;
  TWindowScrollState& S = *FScroll;
  Integer Bar = S.TrackBar;
  if (S.Timer) StopLayerTimer(S.Timer);
  S.Timer = 0;
  // TrackBar is cleared before the repaint and the notification, so handlers see no active track
  // and a nested call returns at once.
  S.TrackBar = -1;
  S.TrackPart = spNone;
  InvalidateScrollBar(Bar);
  if (GetCaptureControl() == this) SetCaptureControl(nullptr);
  if (Notify) {
    TWMScroll R{.Msg = BarMessage(Bar), .ScrollCode = SB_ENDSCROLL};
    Perform(R);
  }
}

// ---------------------------------------------------------------------------------------------
// Painting

void TWinControl::DrawScrollBars(TCanvas* C) {
  // Without any state, bars in the style are painted from the struct's defaults.
  TWindowScrollState* S = FScroll.get();
  TWindowScrollBar Default;
  for (Integer Bar : {SB_HORZ, SB_VERT}) {
    const TWindowScrollBar& B = S ? S->Bars[Bar] : Default;
    TBarGeometry G = Geometry(this, Bar, B);
    if (G.Bar.IsEmpty()) continue;
    bool Tracked = S && S->TrackBar == Bar;
    // An inactive bar greys both arrows, whatever the per-arrow bits say.
    bool Inactive = B.Disabled == ESB_DISABLE_BOTH || !CanScroll(B) || !Enabled();
    auto Arrow = [&](TScrollPart Part, Integer From, Integer To, UINT Kind, UINT DisabledBit) {
      TRect R = SubRect(G, From, To);
      UINT State = Kind;
      if (Inactive || (B.Disabled & DisabledBit)) State |= DFCS_INACTIVE;
      // An arrow looks pushed only while the pointer is over the arrow that was pressed.
      if (Tracked && S->TrackPart == Part && S->Over) State |= DFCS_PUSHED | DFCS_FLAT;
      DrawFrameControl(C, R, DFC_SCROLL, State);
    };
    Arrow(spLineUp, 0, G.Arrow, G.Vertical ? DFCS_SCROLLUP : DFCS_SCROLLLEFT, ESB_DISABLE_LTUP);
    Arrow(spLineDown, G.Length - G.Arrow, G.Length, G.Vertical ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT,
          ESB_DISABLE_RTDN);
    // The track: a checker of highlight and face, inverted where a page area is held.
    TRect Track = SubRect(G, G.Arrow, G.Length - G.Arrow);
    // When the arrows fill the bar there is no track or thumb to paint, so the loop goes on to the
    // next bar.
    if (Track.IsEmpty()) continue;
    TBitmap Pattern;
    Pattern.SetSize(Track.Width(), Track.Height());
    QImage* I = Pattern.Image();
    QRgb Face = ToQRgb(clBtnFace), Light = ToQRgb(clBtnHighlight);
    auto Held = [&](TScrollPart Part, Integer From, Integer To) {
      return Tracked && S->TrackPart == Part && S->Over ? SubRect(G, From, To) : TRect{};
    };
    // At most one page area is dark: the page-up area if it is held, otherwise the page-down area;
    // a bar without a thumb has neither.
    TRect Dark = G.ThumbLength == 0 ? TRect{}
                 : Held(spPageUp, G.Arrow, G.ThumbStart).IsEmpty()
                     ? Held(spPageDown, G.ThumbStart + G.ThumbLength, G.Length - G.Arrow)
                     : Held(spPageUp, G.Arrow, G.ThumbStart);
    // Two rows of the checker (the pixel at window x + y odd is the face), copied down the track;
    // the held page area inverted row by row. The bar is drawn with every paint of the window.
    const auto W = static_cast<std::size_t>(Track.Width());
    std::vector<QRgb> Rows(2 * W);  // the row of even y, then the row of odd y
    for (std::size_t X = 0; X < 2 * W; ++X)
      Rows[X] = ((Track.Left + static_cast<Integer>(X % W) + (X >= W)) & 1) ? Face : Light;
    TRect DarkHere;
    const bool AnyDark = IntersectRect(DarkHere, Dark, Track);
    for (Integer Y = 0; Y < Track.Height(); ++Y) {
      // Each scan line is written as W 32-bit QRgb pixels.
      auto* Row = reinterpret_cast<QRgb*>(I->scanLine(Y));
      const Integer WY = Track.Top + Y;
      const QRgb* From = Rows.data() + (WY & 1) * W;
      std::copy(From, From + W, Row);
      if (AnyDark && WY >= DarkHere.Top && WY < DarkHere.Bottom)
        for (Integer WX = DarkHere.Left; WX < DarkHere.Right; ++WX) {
          QRgb& Pixel = Row[WX - Track.Left];
          // The colour bits are inverted and alpha is forced opaque.
          Pixel = 0xFF000000u | (~Pixel & 0xFFFFFFu);
        }
    }
    C->Draw(Track.Left, Track.Top, &Pattern);
    if (G.ThumbLength > 0) {
      TRect Thumb = SubRect(G, G.ThumbStart, G.ThumbStart + G.ThumbLength);
      DrawEdge(C, Thumb, EDGE_RAISED, BF_RECT | BF_MIDDLE);
    }
  }
  // The corner square between two shown bars belongs to neither bar, so it is filled with the face
  // colour here.
  if ((FStyle & WS_VSCROLL) && (FStyle & WS_HSCROLL)) {
    TRect V = ScrollBarRect(SB_VERT), H = ScrollBarRect(SB_HORZ);
    C->Brush()->SetColor(clBtnFace);
    C->Brush()->SetStyle(bsSolid);
    C->FillRect({V.Left, H.Top, V.Right, H.Bottom});
  }
}

// ---------------------------------------------------------------------------------------------
// The handle functions

Integer SetScrollInfo(HWND Wnd, Integer Bar, const TScrollInfo& Info, bool Redraw) {
  // The handle functions return 0 or false for a handle with no control.
  TWinControl* W = FindControl(Wnd);
  return W ? W->SetScrollInfo(Bar, Info, Redraw) : 0;
}

bool GetScrollInfo(HWND Wnd, Integer Bar, TScrollInfo& Info) {
  TWinControl* W = FindControl(Wnd);
  return W && W->GetScrollInfo(Bar, Info);
}

// The position is read, then only the position is written; the previous value is returned. For an
// unknown Bar, nPos keeps its zero initial value, so 0 is returned.
Integer SetScrollPos(HWND Wnd, Integer Bar, Integer Pos, bool Redraw) {
  TWinControl* W = FindControl(Wnd);
  if (!W) return 0;
  TScrollInfo I{.fMask = SIF_POS};
  W->GetScrollInfo(Bar, I);
  Integer Old = I.nPos;
  I.nPos = Pos;
  W->SetScrollInfo(Bar, I, Redraw);
  return Old;
}

Integer GetScrollPos(HWND Wnd, Integer Bar) {
  TScrollInfo I{.fMask = SIF_POS};
  return GetScrollInfo(Wnd, Bar, I) ? I.nPos : 0;
}

bool SetScrollRange(HWND Wnd, Integer Bar, Integer Min, Integer Max, bool Redraw) {
  TWinControl* W = FindControl(Wnd);
  if (!W || (Bar != SB_HORZ && Bar != SB_VERT)) return false;
  // This returns true even when SetScrollInfo then cuts the page or clamps the position.
  TScrollInfo I{.fMask = SIF_RANGE, .nMin = Min, .nMax = Max};
  W->SetScrollInfo(Bar, I, Redraw);
  return true;
}

bool GetScrollRange(HWND Wnd, Integer Bar, Integer& Min, Integer& Max) {
  TScrollInfo I{.fMask = SIF_RANGE};
  // Min and Max are left untouched on failure.
  if (!GetScrollInfo(Wnd, Bar, I)) return false;
  Min = I.nMin;
  Max = I.nMax;
  return true;
}

bool ShowScrollBar(HWND Wnd, Integer Bar, bool Show) {
  TWinControl* W = FindControl(Wnd);
  return W && W->ShowScrollBar(Bar, Show);
}

bool EnableScrollBar(HWND Wnd, UINT Bar, UINT Arrows) {
  TWinControl* W = FindControl(Wnd);
  // The unsigned bar number is passed on as an Integer, so values outside the three bar kinds are
  // refused.
  return W && W->EnableScrollBar(static_cast<Integer>(Bar), Arrows);
}
