/*
 * Draws classic three-dimensional borders and frame controls on a TCanvas using only solid
 * rectangle fills and single pixels. Ring is the building block: it paints one-pixel strips on the
 * chosen sides and shrinks the rectangle, so repeated calls nest rings inward. DrawEdge and
 * Frame3D chain such rings, and DrawFrameControl picks a drawing from Type and the low byte of
 * State, combining rings, fills, Glyph pixel masks and Arrow triangles. DrawEdge, Frame3D and
 * DrawFrameControl hold a TSavedBrush, so the caller's brush comes back after Fill changes it.
 */
#include "Frames.h"

#include <algorithm>

namespace {
struct TEdgeColors {
  TColor TopLeft, BottomRight;
};

// The colours of one ring: outer or inner, raised or sunken, normal or soft.
TEdgeColors RingColors(bool Outer, bool Raised, bool Soft) {
  // A raised outer ring is cl3DLight over cl3DDkShadow; soft swaps the top-left to clBtnHighlight.
  // Sunken rings use the dark colour top-left and a light one bottom-right.
  if (Outer) {
    if (Raised) return {Soft ? clBtnHighlight : cl3DLight, cl3DDkShadow};
    return {Soft ? cl3DDkShadow : clBtnShadow, clBtnHighlight};
  }
  if (Raised) return {Soft ? cl3DLight : clBtnHighlight, clBtnShadow};
  return {Soft ? clBtnShadow : cl3DDkShadow, cl3DLight};
}

void Fill(TCanvas* C, const TRect& R, TColor Color) {
  if (R.IsEmpty()) return;
  C->Brush()->SetColor(Color);
  C->FillRect(R);
}

// One ring on the requested sides of R; R shrinks on those sides.
void Ring(TCanvas* C, TRect& R, TColor TopLeft, TColor BottomRight, UINT Sides) {
  if (R.IsEmpty()) return;
  // Top and left stop one pixel short where right or bottom is also drawn, so both shared corners
  // take BottomRight. For R = {0,0,4,4} with all sides, top covers x 0..2 and left covers y 0..2,
  // (3,0) and (0,3) go to BottomRight, and R ends as {1,1,3,3}.
  if (Sides & BF_TOP)
    Fill(C, {R.Left, R.Top, R.Right - ((Sides & BF_RIGHT) ? 1 : 0), R.Top + 1}, TopLeft);
  if (Sides & BF_LEFT)
    Fill(C, {R.Left, R.Top, R.Left + 1, R.Bottom - ((Sides & BF_BOTTOM) ? 1 : 0)}, TopLeft);
  if (Sides & BF_BOTTOM) Fill(C, {R.Left, R.Bottom - 1, R.Right, R.Bottom}, BottomRight);
  if (Sides & BF_RIGHT) Fill(C, {R.Right - 1, R.Top, R.Right, R.Bottom}, BottomRight);
  if (Sides & BF_LEFT) ++R.Left;
  if (Sides & BF_TOP) ++R.Top;
  if (Sides & BF_RIGHT) --R.Right;
  if (Sides & BF_BOTTOM) --R.Bottom;
}

// A small glyph given as rows of '#', drawn at (X, Y) in Color.
void Glyph(TCanvas* C, Integer X, Integer Y, std::initializer_list<const char*> Rows,
           TColor Color) {
  // Each character is one pixel at X plus its index, and anything but '#' leaves the canvas pixel
  // as it was, so a later glyph overwrites an earlier one only where it has '#'.
  Integer DY = 0;
  for (const char* Row : Rows) {
    for (Integer DX = 0; Row[DX]; ++DX)
      if (Row[DX] == '#') C->SetPixels(X + DX, Y + DY, Color);
    ++DY;
  }
}

// Takes a snapshot of the brush colour and style at construction; the destructor writes them back
// on every return path.
struct TSavedBrush {
  TCanvas* C;
  TColor Color;
  TBrushStyle Style;
  explicit TSavedBrush(TCanvas* AC)
      : C(AC), Color(AC->Brush()->Color()), Style(AC->Brush()->Style()) {}
  ~TSavedBrush() {
    C->Brush()->SetColor(Color);
    C->Brush()->SetStyle(Style);
  }
};

// A filled arrow (up, down, left, right) centred in R: a triangle 2 * Size - 1 wide.
void Arrow(TCanvas* C, const TRect& R, UINT Dir, TColor Color, Integer Shift) {
  // The arrow grows by one row for every four pixels of the shorter side beyond four. A 16 x 16 R
  // gives (16 - 4) / 4 + 1 = 4 rows with a 7-pixel base, and tiny rectangles still get a one-pixel
  // arrow.
  Integer Size = std::max<Integer>(1, (std::min(R.Width(), R.Height()) - 4) / 4 + 1);
  Integer CX = R.Left + (R.Width() - 1) / 2 + Shift, CY = R.Top + (R.Height() - 1) / 2 + Shift;
  for (Integer I = 0; I < Size; ++I) {
    Integer Half = Size - 1 - I;  // the tip row is one pixel
    switch (Dir) {
      case DFCS_SCROLLUP:
        Fill(C,
             {CX - (Size - 1 - Half), CY - (Size - 1) / 2 + I, CX + (Size - Half),
              CY - (Size - 1) / 2 + I + 1},
             Color);
        break;
      case DFCS_SCROLLDOWN:
      case DFCS_SCROLLCOMBOBOX:
        Fill(C, {CX - Half, CY - (Size - 1) / 2 + I, CX + Half + 1, CY - (Size - 1) / 2 + I + 1},
             Color);
        break;
      case DFCS_SCROLLLEFT:
        Fill(C,
             {CX - (Size - 1) / 2 + I, CY - (Size - 1 - Half), CX - (Size - 1) / 2 + I + 1,
              CY + (Size - Half)},
             Color);
        break;
      // DFCS_SCROLLRIGHT and any other direction value: columns narrowing to a tip at the right.
      default:
        Fill(C, {CX - (Size - 1) / 2 + I, CY - Half, CX - (Size - 1) / 2 + I + 1, CY + Half + 1},
             Color);
        break;
    }
  }
}
}  // namespace

bool DrawEdge(TCanvas* Canvas, TRect& R, UINT Edge, UINT Flags) {
  if (!Canvas) return false;
  TSavedBrush Saved(Canvas);
  Canvas->Brush()->SetStyle(bsSolid);
  // Rings shrink Inner, not R, so the caller's rectangle changes only under BF_ADJUST.
  TRect Inner = R;
  UINT Sides = Flags & BF_RECT;
  bool Soft = Flags & BF_SOFT;
  // BF_MONO wins over BF_FLAT for the colours; here the raised and sunken bits only decide whether
  // each ring is drawn.
  if (Flags & (BF_FLAT | BF_MONO)) {
    // Flat and mono borders: one dark ring outside, the face (or window) colour inside.
    TColor Out = (Flags & BF_MONO) ? clWindowFrame : clBtnShadow;
    TColor In = (Flags & BF_MONO) ? clWindow : clBtnFace;
    if (Edge & BDR_OUTER) Ring(Canvas, Inner, Out, Out, Sides);
    if (Edge & BDR_INNER) Ring(Canvas, Inner, In, In, Sides);
  } else {
    if (Edge & BDR_OUTER) {
      // If both outer bits are set, the raised colours win. EDGE_SUNKEN on {0,0,20,20} with
      // BF_RECT | BF_ADJUST draws clBtnShadow/clBtnHighlight, then cl3DDkShadow/cl3DLight, and
      // leaves R as {2,2,18,18}.
      TEdgeColors K = RingColors(true, Edge & BDR_RAISEDOUTER, Soft);
      Ring(Canvas, Inner, K.TopLeft, K.BottomRight, Sides);
    }
    if (Edge & BDR_INNER) {
      TEdgeColors K = RingColors(false, Edge & BDR_RAISEDINNER, Soft);
      Ring(Canvas, Inner, K.TopLeft, K.BottomRight, Sides);
    }
  }
  if (Flags & BF_MIDDLE) Fill(Canvas, Inner, (Flags & BF_MONO) ? clWindow : clBtnFace);
  if (Flags & BF_ADJUST) R = Inner;
  return true;
}

// A Width of zero or less draws nothing, and the loop also stops once R empties, so a frame too
// wide for the rectangle ends early.
void Frame3D(TCanvas* Canvas, TRect& R, TColor TopColor, TColor BottomColor, Integer Width) {
  if (!Canvas) return;
  TSavedBrush Saved(Canvas);
  Canvas->Brush()->SetStyle(bsSolid);
  for (Integer I = 0; I < Width && !R.IsEmpty(); ++I)
    Ring(Canvas, R, TopColor, BottomColor, BF_RECT);
}

bool DrawFrameControl(TCanvas* Canvas, TRect& R, UINT Type, UINT State) {
  if (!Canvas) return false;
  TSavedBrush Saved(Canvas);
  Canvas->Brush()->SetStyle(bsSolid);
  bool Inactive = State & DFCS_INACTIVE, Pushed = State & DFCS_PUSHED,
       Checked = State & DFCS_CHECKED;
  // The low byte of State names the control kind; the higher bits are the DFCS_ state flags read
  // above.
  if (Type == DFC_BUTTON && (State & 0xFF) == DFCS_BUTTONPUSH) {
    TRect B = R;
    if (Pushed || Checked) {
      DrawEdge(Canvas, B, (State & DFCS_FLAT) ? BDR_SUNKENOUTER : EDGE_SUNKEN,
               BF_RECT | BF_MIDDLE | BF_SOFT);
    } else {
      DrawEdge(Canvas, B, (State & DFCS_FLAT) ? BDR_RAISEDINNER : EDGE_RAISED,
               BF_RECT | BF_MIDDLE | BF_SOFT);
    }
    if (State & DFCS_ADJUSTRECT) R = B;
    return true;
  }
  if (Type == DFC_BUTTON &&
      ((State & 0xFF) == DFCS_BUTTONCHECK || (State & 0xFF) == DFCS_BUTTON3STATE)) {
    // A 13 x 13 box at the left, centred vertically: sunken edge, window inside (face when
    // inactive, pushed or grayed), a 7 x 7 check mark centred in the 9 x 9 inside.
    TRect B = Bounds(R.Left, R.Top + (R.Height() - 13) / 2, 13, 13);
    // B shrinks by the border it takes (one ring when flat, two otherwise), so the fill and the
    // check mark are placed relative to what is left.
    if (State & DFCS_FLAT)
      Ring(Canvas, B, clBtnShadow, clBtnShadow, BF_RECT);
    else
      DrawEdge(Canvas, B, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    // A checked three-state box counts as grayed: it gets a face background and a shadow-coloured
    // mark.
    bool Grayed = (State & 0xFF) == DFCS_BUTTON3STATE && Checked;
    Fill(Canvas, B, (Inactive || Pushed || Grayed) ? clBtnFace : clWindow);
    if (Checked)
      Glyph(Canvas, B.Left + 1, B.Top + 1,
            {"......#", ".....##", "#...###", "##.###.", "#####..", ".###...", "..#...."},
            (Inactive || Grayed) ? clBtnShadow : clWindowText);
    return true;
  }
  if (Type == DFC_BUTTON &&
      ((State & 0xFF) == DFCS_BUTTONRADIO || (State & 0xFF) == DFCS_BUTTONRADIOIMAGE)) {
    // A 12 x 12 round button: dark upper-left arcs, light lower-right arcs, a dot when checked.
    TRect B = Bounds(R.Left, R.Top + (R.Height() - 12) / 2, 12, 12);
    TColor Inside = (Inactive || Pushed) ? clBtnFace : clWindow;
    // The layers overwrite in order. The two dark rings come first, the light pixels then replace
    // their lower-right halves, and then come the inside disc and the dot. R is not adjusted for
    // radio buttons.
    Glyph(Canvas, B.Left, B.Top,
          {"....####....", "..##....##..", ".#........#.", ".#........#.", "#..........#",
           "#..........#", "#..........#", "#..........#", ".#........#.", ".#........#.",
           "..##....##..", "....####...."},
          clBtnShadow);
    Glyph(Canvas, B.Left + 1, B.Top + 1,
          {"...####...", ".##....##.", ".#......#.", "#........#", "#........#", "#........#",
           "#........#", ".#......#.", ".##....##.", "...####..."},
          cl3DDkShadow);
    // The lower-right halves of both rings in the light colours.
    Glyph(Canvas, B.Left, B.Top,
          {"............", "............", "............", "............", "...........#",
           "...........#", "...........#", "...........#", "..........#.", "..........#.",
           "........##..", "....####...."},
          clBtnHighlight);
    Glyph(Canvas, B.Left + 1, B.Top + 1,
          {"..........", "..........", "..........", ".........#", ".........#", ".........#",
           "........#.", "........#.", "......##..", "...###...."},
          cl3DLight);
    Glyph(Canvas, B.Left + 2, B.Top + 2,
          {"..####..", ".######.", "########", "########", "########", "########", ".######.",
           "..####.."},
          Inside);
    if (Checked)
      Glyph(Canvas, B.Left + 4, B.Top + 4, {".##.", "####", "####", ".##."},
            Inactive ? clBtnShadow : clWindowText);
    return true;
  }
  if (Type == DFC_SCROLL && (State & 0xFF) == DFCS_SCROLLSIZEGRIP) {
    // Three diagonal ridges in the bottom-right corner, each a highlight line above two shadow
    // lines, with a face-coloured line between ridges. Diagonal D is D pixels from the corner.
    Fill(Canvas, R, clBtnFace);
    // The ridges run from D = 1 to min(S, 13) - 1, so a grip under 12 pixels shows fewer of them.
    Integer S = std::min(R.Width(), R.Height());
    for (Integer D = 1; D < std::min<Integer>(S, 13); ++D) {
      Integer K = D % 4;  // 0: face, 1-2: shadow, 3: highlight
      if (K == 0) continue;
      TColor C = K == 3 ? clBtnHighlight : clBtnShadow;
      // Diagonal D is D + 1 pixels from (Right - 1 - D, Bottom - 1) up to (Right - 1, Bottom - 1 -
      // D). D = 1 and 2 are shadow, 3 is highlight and 4 is skipped, repeating up to D = 11.
      for (Integer I = 0; I <= D; ++I)
        Canvas->SetPixels(R.Right - 1 - (D - I), R.Bottom - 1 - I, C);
    }
    return true;
  }
  if (Type == DFC_SCROLL) {
    UINT Dir = State & 0xFF;
    // Directions above DFCS_SCROLLCOMBOBOX, and 4, which names no scroll kind here, return false
    // before anything is drawn.
    if (Dir > DFCS_SCROLLCOMBOBOX || Dir == 4) return false;
    TRect B = R;
    // Pushed gets one clBtnShadow ring either way, since BF_FLAT sends the sunken-outer edge
    // through DrawEdge's flat branch; unpushed gets the two-ring raised edge.
    if (Pushed && (State & DFCS_FLAT))
      Ring(Canvas, B, clBtnShadow, clBtnShadow, BF_RECT);
    else if (Pushed)
      DrawEdge(Canvas, B, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST | BF_FLAT);
    else
      DrawEdge(Canvas, B, EDGE_RAISED, BF_RECT | BF_ADJUST);
    Fill(Canvas, B, clBtnFace);
    Integer Shift = Pushed ? 1 : 0;
    if (Inactive) {
      // Engraved: a highlight copy one pixel down-right under the shadow-coloured arrow.
      Arrow(Canvas, R, Dir, clBtnHighlight, Shift + 1);
      Arrow(Canvas, R, Dir, clBtnShadow, Shift);
    } else {
      Arrow(Canvas, R, Dir, clBtnText, Shift);
    }
    return true;
  }
  return false;
}

// Canvas must not be null. The brush is left with a solid style and is not restored, and R is a
// local copy shrunk by one for each ring.
void DrawButtonFace(TCanvas* Canvas, TRect R, bool Active, bool Pressed) {
  Canvas->Brush()->SetStyle(bsSolid);
  if (Active || Pressed) {
    Canvas->Brush()->SetColor(clWindowFrame);
    Canvas->FrameRect(R);
    InflateRect(R, -1, -1);
  }
  if (Pressed) {
    Canvas->Brush()->SetColor(clBtnShadow);
    Canvas->FrameRect(R);
    InflateRect(R, -1, -1);
    Canvas->Brush()->SetColor(clBtnFace);
    Canvas->FillRect(R);
  } else {
    DrawEdge(Canvas, R, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_SOFT);
  }
}

void DrawButtonCaption(TCanvas* Canvas, const String& Caption, TRect R, bool Enabled) {
  // With a clear brush DrawText skips filling the line's box, so the face shows behind the
  // caption.
  Canvas->Brush()->SetStyle(bsClear);
  const UINT Flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  if (Enabled) {
    Canvas->Font()->SetColor(clBtnText);
    DrawText(Canvas, Caption, -1, R, Flags);
  } else {
    DrawDisabledText(Canvas, Caption, R, Flags);
  }
}

// The offset highlight copy is drawn first so the shadow text lands on top; reversing the order
// would cover the shadow text. The font colour stays clBtnShadow afterwards.
void DrawDisabledText(TCanvas* Canvas, const String& Text, TRect& R, UINT Flags) {
  TRect Shifted = R;
  OffsetRect(Shifted, 1, 1);
  Canvas->Font()->SetColor(clBtnHighlight);
  DrawText(Canvas, Text, -1, Shifted, Flags);
  Canvas->Font()->SetColor(clBtnShadow);
  DrawText(Canvas, Text, -1, R, Flags);
}
