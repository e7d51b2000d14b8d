/*
 * One caret for the whole program lives in a function-local static, and every call here reads or
 * changes it. The caret never draws itself. Refresh asks the owner's form to show the caret's
 * rectangle again, and the form then asks CaretDrawRect what to invert. While the caret is shown,
 * a layer timer flips its on/off phase, and Restart begins a fresh "on" phase. Hides nest through
 * HideCount, and a new caret starts at one hide.
 */
#include "Caret.h"

#include <algorithm>

#include "ControlHost.h"
#include "Forms.h"
#include "LayerTimers.h"

namespace {
struct TCaretState {
  HWND Owner = 0;
  Integer Width = 0, Height = 0;
  TPoint Pos;
  Integer HideCount = 0;
  bool PhaseOn = true;
  UINT BlinkTime = 530;
  TLayerTimerId Blink = 0;
};

TCaretState& Caret() {
  static TCaretState C;
  return C;
}

// Adds the owner's form-client origin to the caret position, then clips to the owner's visible
// area. With origin (10,20), Pos (3,4) and size 1x15 this gives (13,24)-(14,39) before clipping.
// If the owner's handle no longer resolves, Owner is null and the rectangle is empty.
TRect RawCaretRect(TWinControl*& Owner) {
  TCaretState& C = Caret();
  Owner = C.Owner ? FindControl(C.Owner) : nullptr;
  if (!Owner) return {};
  TPoint O = Owner->FormClientOrigin();
  TRect R = Bounds(O.X + C.Pos.X, O.Y + C.Pos.Y, C.Width, C.Height);
  TRect Clip = Owner->VisibleClientFormRect();
  TRect Result;
  IntersectRect(Result, R, Clip);
  return Result;
}

// The owner's form shows the caret's pixels again (on or off).
void Refresh() {
  TWinControl* Owner = nullptr;
  TRect R = RawCaretRect(Owner);
  if (!Owner || R.IsEmpty()) return;
  if (TCustomForm* F = GetParentForm(Owner)) F->BackingChanged(R);
}

void StopBlink() {
  TCaretState& C = Caret();
  if (C.Blink) StopLayerTimer(C.Blink);
  C.Blink = 0;
}

// A fresh "on" phase, and the blink while the caret is shown.
void Restart() {
  TCaretState& C = Caret();
  StopBlink();
  C.PhaseOn = true;
  if (C.Owner && C.HideCount == 0 && C.BlinkTime > 0)
    C.Blink = StartLayerTimer(C.BlinkTime, [] {
      Caret().PhaseOn = !Caret().PhaseOn;
      Refresh();
    });
}

bool Owns(HWND Wnd) { return Caret().Owner != 0 && (Wnd == 0 || Wnd == Caret().Owner); }
}  // namespace

bool CreateCaret(HWND Wnd, HBITMAP /*Bitmap*/, Integer Width, Integer Height) {
  if (!FindControl(Wnd)) return false;
  DestroyCaret();
  // From now on a window that goes away tells the caret (ControlHost.h): it may own it.
  ControlHostHooks().WindowDestroyed = &CaretWindowDestroyed;
  TCaretState& C = Caret();
  C.Owner = Wnd;
  C.Width = Width > 0 ? Width : GetSystemMetrics(SM_CXBORDER);
  C.Height = Height > 0 ? Height : GetSystemMetrics(SM_CYBORDER);
  C.Pos = {0, 0};
  // Starts hidden, so one ShowCaret shows it.
  C.HideCount = 1;
  C.PhaseOn = true;
  return true;
}

bool DestroyCaret() {
  TCaretState& C = Caret();
  if (!C.Owner) return false;
  bool Shown = C.HideCount == 0;
  // Refresh needs the owner to find the rectangle, so it runs before Owner is cleared. The repaint
  // it asks for then finds no caret.
  if (Shown) Refresh();
  StopBlink();
  C.Owner = 0;
  C.HideCount = 0;
  return true;
}

bool SetCaretPos(Integer X, Integer Y) {
  TCaretState& C = Caret();
  if (!C.Owner) return false;
  if (C.Pos.X == X && C.Pos.Y == Y) return true;
  // The old spot is refreshed before the move and the new spot after it.
  Refresh();
  C.Pos = {X, Y};
  if (C.HideCount == 0) Restart();
  Refresh();
  return true;
}

bool GetCaretPos(TPoint& Point) {
  TCaretState& C = Caret();
  if (!C.Owner) return false;
  Point = C.Pos;
  return true;
}

bool ShowCaret(HWND Wnd) {
  TCaretState& C = Caret();
  if (!Owns(Wnd)) return false;
  if (C.HideCount == 0) return true;
  // With HideCount 2, the first ShowCaret leaves it hidden at 1 and the second shows it.
  if (--C.HideCount == 0) {
    Restart();
    Refresh();
  }
  return true;
}

bool HideCaret(HWND Wnd) {
  TCaretState& C = Caret();
  if (!Owns(Wnd)) return false;
  if (C.HideCount++ == 0) {
    StopBlink();
    Refresh();
  }
  return true;
}

UINT GetCaretBlinkTime() { return Caret().BlinkTime; }

bool SetCaretBlinkTime(UINT Milliseconds) {
  Caret().BlinkTime = Milliseconds;
  // A running timer means the caret is shown, so a hidden caret just keeps the new time.
  if (Caret().Blink) Restart();
  return true;
}

HWND CaretOwner() { return Caret().Owner; }

TRect CaretDrawRect(const TCustomForm* Form) {
  TCaretState& C = Caret();
  if (!C.Owner || C.HideCount > 0 || !C.PhaseOn) return {};
  TWinControl* Owner = nullptr;
  TRect R = RawCaretRect(Owner);
  if (!Owner || GetParentForm(Owner) != Form || !Owner->IsShowing()) return {};
  return R;
}

// No Refresh here, because the window is going away.
void CaretWindowDestroyed(HWND Wnd) {
  if (Wnd && Caret().Owner == Wnd) {
    StopBlink();
    Caret().Owner = 0;
    Caret().HideCount = 0;
  }
}
