/*
 * Lays out and paints the classic bevelled panel and draws the standalone bevel shapes. A panel's
 * setters ignore values that are unchanged or out of range, and hand real changes to Changed.
 * Changed realigns the children, because AdjustClientRect subtracts the border and bevel widths,
 * and then repaints. Paint draws its layers in the same order and widths that AdjustClientRect
 * takes away, so children line up inside the painted frame. TBevel only repaints on change and
 * draws its shape from Width and Height at paint time.
 */
#include "Panels.h"

#include "Frames.h"

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                   csOpaque,          csDoubleClicks, csReplicatable};
  // The default size of a new panel is 185 by 41 pixels.
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
  SetParentColor(true);
}

// Alignment does not come through here: text placement does not change the client rectangle, so
// SetAlignment only repaints.
void TCustomPanel::Changed() {
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut Value) {
  if (Value == FBevelOuter) return;
  FBevelOuter = Value;
  Changed();
}

void TCustomPanel::SetBevelInner(TBevelCut Value) {
  if (Value == FBevelInner) return;
  FBevelInner = Value;
  Changed();
}

void TCustomPanel::SetBevelWidth(Integer Value) {
  // A bevel width of 0 or less becomes 1, and a negative border width becomes 0 (below), before
  // the equality test.
  if (Value < 1) Value = 1;
  if (Value == FBevelWidth) return;
  FBevelWidth = Value;
  Changed();
}

void TCustomPanel::SetBorderWidth(Integer Value) {
  if (Value < 0) Value = 0;
  if (Value == FBorderWidth) return;
  FBorderWidth = Value;
  Changed();
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  if (Value == FBorderStyle) return;
  FBorderStyle = Value;
  Changed();
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TCustomPanel::AdjustClientRect(TRect& Rect) {
  // Example: BorderWidth 2, bsSingle, a raised outer and a lowered inner bevel, BevelWidth 3 gives
  // 2+1+3+3 = 9, so a 185x41 client area leaves 167x23 for aligned children.
  Integer Size = FBorderWidth + (FBorderStyle == bsSingle ? 1 : 0);
  if (FBevelOuter != bvNone) Size += FBevelWidth;
  if (FBevelInner != bvNone) Size += FBevelWidth;
  InflateRect(Rect, -Size, -Size);
}

void TCustomPanel::Paint() {
  TCanvas* C = Canvas();
  TRect R = ClientRect();
  auto Bevel = [&](TBevelCut Cut) {
    if (Cut == bvNone) return;
    TColor Top = Cut == bvLowered ? clBtnShadow : clBtnHighlight;
    TColor Bottom = Cut == bvLowered ? clBtnHighlight : clBtnShadow;
    Frame3D(C, R, Top, Bottom, FBevelWidth);
  };
  // The single border takes one pixel on each side, which matches the 1 that AdjustClientRect
  // counts for bsSingle.
  if (FBorderStyle == bsSingle) {
    C->Brush()->SetColor(clWindowFrame);
    C->FrameRect(R);
    InflateRect(R, -1, -1);
  }
  Bevel(FBevelOuter);
  // The border band between the bevels is drawn in the panel's own colour on both edges, so it
  // reads as plain space.
  Frame3D(C, R, Color(), Color(), FBorderWidth);
  Bevel(FBevelInner);
  C->Brush()->SetColor(Color());
  C->Brush()->SetStyle(bsSolid);
  C->FillRect(R);
  // With a clear brush the caption is drawn over the fill without painting its own background; the
  // solid brush is restored afterwards for later drawing.
  C->Brush()->SetStyle(bsClear);
  C->SetFont(Font());
  // The table is indexed by FAlignment, so its entries must keep TAlignment's order.
  static const UINT Alignments[] = {DT_LEFT, DT_RIGHT, DT_CENTER};
  DrawText(C, Caption(), -1, R, DT_SINGLELINE | DT_VCENTER | Alignments[FAlignment]);
  C->Brush()->SetStyle(bsSolid);
}

// ---------------------------------------------------------------------------------------------

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  // Adds to the inherited styles rather than replacing them.
  FControlStyle += csReplicatable;
  SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape Value) {
  if (Value == FShape) return;
  FShape = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* C = Canvas();
  // A lowered style puts the shadow on the top-left and the highlight on the bottom-right; a
  // raised style swaps them.
  TColor C1 = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
  TColor C2 = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
  Integer W = Width(), H = Height();
  // The two sides of a rectangle: top and left in A, bottom and right (with the corner) in B.
  auto BevelRect = [&](const TRect& R, TColor A, TColor B) {
    C->Pen()->SetColor(A);
    C->Polyline({{R.Left, R.Bottom}, {R.Left, R.Top}, {R.Right, R.Top}});
    C->Pen()->SetColor(B);
    C->Polyline({{R.Right, R.Top}, {R.Right, R.Bottom}, {R.Left, R.Bottom}});
  };
  auto Line = [&](TColor Color, Integer X1, Integer Y1, Integer X2, Integer Y2) {
    C->Pen()->SetColor(Color);
    C->MoveTo(X1, Y1);
    C->LineTo(X2, Y2);
  };
  switch (FShape) {
    // The rectangle stops at W-1 and H-1 so the right and bottom strokes land on the last pixel
    // column and row.
    case bsBox: BevelRect({0, 0, W - 1, H - 1}, C1, C2); break;
    case bsFrame:
      // The etched frame comes from two single-colour outlines one pixel apart. With W = 50, C2
      // spans 1..49 and C1 spans 0..48, drawn over it.
      BevelRect({1, 1, W - 1, H - 1}, C2, C2);
      BevelRect({0, 0, W - 2, H - 2}, C1, C1);
      break;
    case bsTopLine:
      Line(C1, 0, 0, W, 0);
      Line(C2, 0, 1, W, 1);
      break;
    case bsBottomLine:
      Line(C1, 0, H - 2, W, H - 2);
      Line(C2, 0, H - 1, W, H - 1);
      break;
    case bsLeftLine:
      Line(C1, 0, 0, 0, H);
      Line(C2, 1, 0, 1, H);
      break;
    case bsRightLine:
      Line(C1, W - 2, 0, W - 2, H);
      Line(C2, W - 1, 0, W - 1, H);
      break;
    // A spacer takes up room at design time but draws nothing.
    case bsSpacer: break;
  }
}
