// Non-client hit testing of child windows. Before the mouse reaches a control, the window under
// the pointer answers WM_NCHITTEST (LParam: the screen point): HTTRANSPARENT passes the event
// to the control beneath it; HTCAPTION and the sizing codes make its non-client area: a move
// sets the cursor of the code (WM_SETCURSOR with it), a left press starts a drag that moves
// (HTCAPTION) or sizes the window, brought to the front, and sets its bounds once at the release
// (so WM_MOVE and WM_SIZE come at the end). HTCLIENT and HTNOWHERE leave the usual routing.
#include <algorithm>

#include "Forms.h"

namespace {
struct TNonClientDrag {
  TWinControl* Control = nullptr;
  HWND Handle = 0;
  Integer Code = 0;
  TPoint Start;  // screen
  TRect Bounds;
};
TNonClientDrag GDrag;

// The deepest visible, enabled control at P (client coordinates of Parent) other than Skip and
// its children; Parent itself when none.
TControl* ControlBeneath(TWinControl* Parent, TPoint P, const TControl* Skip) {
  for (Integer I = Parent->ControlCount() - 1; I >= 0; --I) {
    TControl* C = Parent->Controls(I);
    if (C == Skip || !C->Visible() || !C->Enabled() || !C->BoundsRect().Contains(P)) continue;
    auto* W = dynamic_cast<TWinControl*>(C);
    if (!W) return C;
    TPoint O = W->ClientOrigin(), PO = Parent->ClientOrigin();
    return ControlBeneath(W, {P.X + PO.X - O.X, P.Y + PO.Y - O.Y}, Skip);
  }
  return Parent;
}

TRect DraggedBounds(const TNonClientDrag& D, TPoint Now) {
  Integer DX = Now.X - D.Start.X, DY = Now.Y - D.Start.Y;
  TRect R = D.Bounds;
  switch (D.Code) {
    case HTCAPTION: OffsetRect(R, DX, DY); return R;
    case HTLEFT:
    case HTTOPLEFT:
    case HTBOTTOMLEFT: R.Left = std::min(R.Left + DX, R.Right); break;
    case HTRIGHT:
    case HTTOPRIGHT:
    case HTBOTTOMRIGHT: R.Right = std::max(R.Right + DX, R.Left); break;
  }
  switch (D.Code) {
    case HTTOP:
    case HTTOPLEFT:
    case HTTOPRIGHT: R.Top = std::min(R.Top + DY, R.Bottom); break;
    case HTBOTTOM:
    case HTBOTTOMLEFT:
    case HTBOTTOMRIGHT: R.Bottom = std::max(R.Bottom + DY, R.Top); break;
  }
  return R;
}

bool IsDragCode(LRESULT Hit) { return Hit == HTCAPTION || (Hit >= HTLEFT && Hit <= HTBOTTOMRIGHT); }
}  // namespace

bool TCustomForm::NonClientMouse(Cardinal Msg, TPoint P, bool Press, TControl*& Target) {
  TPoint Screen = ClientToScreen(P);
  if (GDrag.Control) {
    if (FindControl(GDrag.Handle) != GDrag.Control || GetParentForm(GDrag.Control) != this) {
      GDrag = {};
      return false;
    }
    if (Msg != WM_LBUTTONUP) return true;  // the window follows at the release
    TNonClientDrag D = GDrag;
    GDrag = {};
    TRect R = DraggedBounds(D, Screen);
    D.Control->SetBounds(R.Left, R.Top, R.Width(), R.Height());
    return true;
  }
  if (GetCaptureControl()) return false;
  // Transparent windows pass the event on; a loop over the windows stacked at the point.
  for (int Depth = 0; Depth < 64; ++Depth) {
    auto* W = dynamic_cast<TWinControl*>(Target);
    if (!W) W = Target->Parent();
    if (!W || W == this) return false;
    LRESULT Hit = W->Perform(WM_NCHITTEST, 0, MakeLParam(Screen.X, Screen.Y));
    if (Hit == HTTRANSPARENT) {
      TWinControl* Under = W->Parent();
      TPoint O = Under->FormClientOrigin();
      Target = ControlBeneath(Under, {P.X - O.X, P.Y - O.Y}, W);
      continue;
    }
    if (Hit == HTCLIENT || Hit == HTNOWHERE) return false;
    if (Msg == WM_MOUSEMOVE) {
      TWMSetCursor SC{.CursorWnd = W,
                      .HitTest = static_cast<SmallInt>(Hit),
                      .MouseMsg = static_cast<Word>(WM_MOUSEMOVE)};
      W->Perform(SC);
    } else if (Press && Msg == WM_LBUTTONDOWN && IsDragCode(Hit)) {
      W->BringToFront();
      GDrag = {W, W->Handle(), static_cast<Integer>(Hit), Screen, W->BoundsRect()};
    }
    return true;  // the non-client area: no client mouse message
  }
  return false;
}
