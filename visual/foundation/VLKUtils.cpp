/*
 * Works out where a dialog window goes. TVLKDlgPosRel picks a reference rectangle, VLKDlgPlace
 * aligns a W x H box on a 3 x 3 grid inside it and pulls the box back onto the desktop, and
 * VLKPositionWindow moves the control behind a window handle to that point.
 */
#include "VLKUtils.h"

#include "BitmapFormats.h"

TRect VLKDlgGetTargetRect(TVLKDlgPosRel aRel) {
  TRect Desk = ScreenDesktopRect();
  // The desktop's size with its origin at 0,0; it is also the fallback when the main or active
  // form is missing.
  TRect ScreenRect = {0, 0, Desk.Width(), Desk.Height()};
  switch (aRel) {
    case brScreen: return ScreenRect;
    case brScreenWorkArea: return ScreenWorkAreaRect();
    case brMainForm:
      return Application && Application->MainForm() ? Application->MainForm()->BoundsRect()
                                                    : ScreenRect;
    case brActiveWindow:
      return Screen && Screen->ActiveForm() ? Screen->ActiveForm()->BoundsRect() : ScreenRect;
  }
  return ScreenRect;
}

TPoint VLKDlgPlace(const TRect& R, Integer W, Integer H, TVLKDlgPosition APos, const TRect& Desk) {
  Integer Col = 0, Row = 0;  // 0 left/top, 1 centre, 2 right/bottom
  switch (APos) {
    case bpCustom:
    case bpTopLeft: break;
    case bpTopCenter: Col = 1; break;
    case bpTopRight: Col = 2; break;
    case bpCenterLeft: Row = 1; break;
    case bpCenter: Col = Row = 1; break;
    case bpCenterRight:
      Col = 2;
      Row = 1;
      break;
    case bpBottomLeft: Row = 2; break;
    case bpBottomCenter:
      Col = 1;
      Row = 2;
      break;
    case bpBottomRight: Col = Row = 2; break;
  }
  // For R = (100,100)-(500,400), W = 200 and H = 100, bpCenter gives X = 100 + (400 - 200) / 2 =
  // 200 and Y = 100 + (300 - 100) / 2 = 200.
  Integer X = Col == 0 ? R.Left : Col == 1 ? R.Left + (R.Width() - W) / 2 : R.Right - W;
  Integer Y = Row == 0 ? R.Top : Row == 1 ? R.Top + (R.Height() - H) / 2 : R.Bottom - H;
  // The far edges are clamped before the near ones, so a window larger than the desktop ends at
  // Desk.Left and Desk.Top.
  if (Y + H > Desk.Height()) Y = Desk.Height() - H;
  if (X + W > Desk.Width()) X = Desk.Width() - W;
  if (X < Desk.Left) X = Desk.Left;
  if (Y < Desk.Top) Y = Desk.Top;
  return {X, Y};
}

void VLKPositionWindow(HWND Wnd, const TRect& aRect, TVLKDlgPosition APos, bool) {
  TWinControl* C = FindControl(Wnd);
  // A handle with no matching control is left unmoved.
  if (!C) return;
  TPoint P = VLKDlgPlace(aRect, C->Width(), C->Height(), APos, ScreenDesktopRect());
  C->SetBounds(P.X, P.Y, C->Width(), C->Height());
}
