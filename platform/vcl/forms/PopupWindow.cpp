/*
 * Pop-up windows are borderless forms that join a shared list of open pop-ups while popped up. One
 * that takes the capture holds the mouse: it forwards mouse messages inside it to the control
 * beneath, and it closes on a press outside, on losing the capture, or on WM_CANCELMODE. Closing
 * removes it from the list, drops a capture held within it, hides it and fires OnCloseUp with the
 * reason.
 */
#include "PopupWindow.h"

#include <algorithm>

namespace {
// The open pop-ups in the order they popped up, newest last; ClosePopups empties it from the back.
std::vector<TPopupWindow*>& Open() {
  static std::vector<TPopupWindow*> L;
  return L;
}

// The release of the press that closed a pop-up goes nowhere either.
Cardinal GSwallowedRelease = 0;

bool IsMouseMessage(Cardinal Msg) { return Msg >= WM_MOUSEMOVE && Msg <= WM_MBUTTONDBLCLK; }

bool IsPress(Cardinal Msg) {
  return Msg == WM_LBUTTONDOWN || Msg == WM_RBUTTONDOWN || Msg == WM_MBUTTONDOWN ||
         Msg == WM_LBUTTONDBLCLK || Msg == WM_RBUTTONDBLCLK || Msg == WM_MBUTTONDBLCLK;
}
}  // namespace

TPopupWindow::TPopupWindow(TComponent* AOwner) : TCustomForm(AOwner, true) {
  SetBorderStyle(bsNone);
  SetColor(clWindow);
  SetBounds(0, 0, 100, 100);
  FControlStyle -= csCaptureMouse;  // the pop-up decides itself when it holds the mouse
}

TPopupWindow::~TPopupWindow() {
  auto& L = Open();
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
  if (GetCaptureControl() && Within(GetCaptureControl())) SetCaptureControl(nullptr);
}

void TPopupWindow::Popup(Integer X, Integer Y) {
  SetBounds(X, Y, Width(), Height());
  // FPoppedUp keeps a second Popup while open from adding a duplicate entry.
  if (!FPoppedUp) {
    FPoppedUp = true;
    Open().push_back(this);
  }
  Show();
  // The capture is taken only if the pop-up is still open after Show.
  if (FTakesCapture && FPoppedUp) SetCaptureControl(this);
}

void TPopupWindow::ClosePopup(TPopupCloseReason Reason) {
  if (!FPoppedUp) return;
  FPoppedUp = false;
  auto& L = Open();
  L.erase(std::remove(L.begin(), L.end(), this), L.end());
  if (TControl* C = GetCaptureControl(); C && Within(C)) SetCaptureControl(nullptr);
  Hide();
  if (FOnCloseUp) FOnCloseUp(this, Reason);
}

bool TPopupWindow::Within(const TControl* C) const { return C == this || ContainsControl(C); }

void TPopupWindow::WndProc(TMessage& M) {
  if (FPoppedUp && IsMouseMessage(M.Msg) && GetCaptureControl() == this) {
    TPoint P{LParamX(M.LParam), LParamY(M.LParam)};
    if (!ClientRect().Contains(P)) {
      if (IsPress(M.Msg)) {
        // Maps a press or double click to its button-down message. For example, WM_RBUTTONDBLCLK
        // is at least WM_RBUTTONDOWN but below WM_MBUTTONDOWN, so it gives WM_RBUTTONDOWN, and
        // Down + 1 is WM_RBUTTONUP.
        Cardinal Down = M.Msg >= WM_MBUTTONDOWN   ? WM_MBUTTONDOWN
                        : M.Msg >= WM_RBUTTONDOWN ? WM_RBUTTONDOWN
                                                  : WM_LBUTTONDOWN;
        GSwallowedRelease = Down + 1;
        ClosePopup(pcrPressOutside);
      }
      // Presses and releases outside go nowhere; moves fall through to the form.
      if (M.Msg != WM_MOUSEMOVE) return;
    } else if (TControl* C = ControlAtFormPos(P); C && C != this) {
      // Inside: the control under the pointer, in its own client coordinates.
      TPoint O = C->FormClientOrigin();
      C->Perform(M.Msg, M.WParam, MakeLParam(P.X - O.X, P.Y - O.Y));
      return;
    }
  }
  if (M.Msg == WM_CAPTURECHANGED && FPoppedUp) {
    TControl* NewCapture = MessageRecord<TWMCaptureChanged>(M).NewCapture;
    // The capture moving to a control inside the pop-up keeps it open.
    if (!NewCapture || !Within(NewCapture)) {
      TCustomForm::WndProc(M);
      ClosePopup(pcrCaptureLost);
      return;
    }
  }
  if (M.Msg == WM_CANCELMODE && FPoppedUp) {
    TCustomForm::WndProc(M);
    ClosePopup(pcrCancelMode);
    return;
  }
  TCustomForm::WndProc(M);
}

// Returns a copy, so callers may close pop-ups while walking it.
std::vector<TPopupWindow*> OpenPopups() { return Open(); }

bool TakeSwallowedRelease(Cardinal Msg) {
  if (GSwallowedRelease == 0) return false;
  if (Msg == GSwallowedRelease) {
    GSwallowedRelease = 0;
    return true;
  }
  // The remembered release is taken once, and any other press in between forgets it.
  if (IsPress(Msg)) GSwallowedRelease = 0;
  return false;
}

void ClosePopups(TPopupCloseReason Reason) {
  while (!Open().empty()) Open().back()->ClosePopup(Reason);
  // A menu bar tracked without an open menu ends with them.
  if (FormHostHooks().CancelMenuTracking) FormHostHooks().CancelMenuTracking();
}

void ClosePopupsForPress(const TCustomForm* Form) {
  // The list is walked as a copy, and each entry is looked up again because an earlier close may
  // have changed the list.
  std::vector<TPopupWindow*> L = Open();
  for (auto It = L.rbegin(); It != L.rend(); ++It) {
    auto& Now = Open();
    if (*It != Form && !(*It)->TakesCapture() &&
        std::find(Now.begin(), Now.end(), *It) != Now.end())
      (*It)->ClosePopup(pcrPressOutside);
  }
}

// The capturing pop-up that contains Control, if any.
TControl* PopupCaptureFallback(const TControl* Control) {
  for (TPopupWindow* P : Open())
    if (P->TakesCapture() && Control != P && P->ContainsControl(Control)) return P;
  return nullptr;
}
