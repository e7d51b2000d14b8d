/*
 * Gives the layer hidden message windows and per-window timers. AllocateHWnd wraps a method in an
 * invisible control and records its handle in a registry kept oldest first, which
 * SendToMessageWindows walks and DeallocateHWnd trims before deleting the control. Timers live in
 * a map from window and id to a layer timer id: SetTimer replaces any timer already under that
 * key, DeallocateHWnd stops every timer of the window, and a timer that fires after its window is
 * gone removes itself.
 */
#include "MessageWindows.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "LayerTimers.h"

namespace {
// A window that only passes its messages to a method.
class THiddenWindow : public TWinControl {
  MORVELT_CLASS(THiddenWindow, TWinControl)
public:
  THiddenWindow() : TWinControl(nullptr) { SetVisible(false); }
  // The method sees only what is sent or posted to the window once it is made.
  void SetMethod(TWndMethod Method) { FMethod = std::move(Method); }
  void WndProc(TMessage& M) override {
    if (FMethod)
      FMethod(M);
    else
      TWinControl::WndProc(M);
  }

private:
  TWndMethod FMethod;
};

// The windows made by AllocateHWnd, oldest first.
std::vector<HWND>& MessageWindows() {
  static std::vector<HWND> W;
  return W;
}

std::map<std::pair<HWND, UINT_PTR>, TLayerTimerId>& Timers() {
  static std::map<std::pair<HWND, UINT_PTR>, TLayerTimerId> T;
  return T;
}

void StopWindowTimers(HWND Wnd) {
  auto& T = Timers();
  for (auto It = T.begin(); It != T.end();) {
    if (It->first.first == Wnd) {
      StopLayerTimer(It->second);
      It = T.erase(It);
    } else {
      ++It;
    }
  }
}
}  // namespace

HWND AllocateHWnd(TWndMethod Method) {
  auto* W = new THiddenWindow;
  HWND H = W->Handle();
  // Handle() creates the window before the method is set, so messages sent during creation get
  // TWinControl's default handling rather than the caller's method.
  W->SetMethod(std::move(Method));
  MessageWindows().push_back(H);
  return H;
}

void DeallocateHWnd(HWND Wnd) {
  TWinControl* C = FindControl(Wnd);
  // Handles not made by AllocateHWnd, and unknown ones, are left untouched.
  if (!dynamic_cast<THiddenWindow*>(C)) return;
  StopWindowTimers(Wnd);
  auto& W = MessageWindows();
  W.erase(std::remove(W.begin(), W.end(), Wnd), W.end());
  // Clearing the method first sends messages that arrive during destruction to the default
  // handling instead of the caller's method.
  static_cast<THiddenWindow*>(C)->SetMethod(nullptr);
  delete C;
}

void SendToMessageWindows(Cardinal Msg, WPARAM WParam, LPARAM LParam) {
  // A copy: a handler may make or destroy windows.
  std::vector<HWND> Windows = MessageWindows();
  for (HWND H : Windows) {
    auto& Now = MessageWindows();
    // Skips windows a handler in this round has already destroyed; windows made during the round
    // are not in the copy.
    if (std::find(Now.begin(), Now.end(), H) == Now.end()) continue;
    if (TWinControl* C = FindControl(H)) C->Perform(Msg, WParam, LParam);
  }
}

UINT_PTR SetTimer(HWND Wnd, UINT_PTR IDEvent, UINT Elapse) {
  if (IDEvent == 0 || !FindControl(Wnd)) return 0;
  // Only one layer timer exists per window and id.
  KillTimer(Wnd, IDEvent);
  // An Elapse of 0 runs every 1 ms.
  TLayerTimerId Id = StartLayerTimer(Elapse == 0 ? 1 : Elapse, [Wnd, IDEvent] {
    TWinControl* C = FindControl(Wnd);
    if (!C) {
      KillTimer(Wnd, IDEvent);
      return;
    }
    C->Perform(WM_TIMER, IDEvent, 0);
  });
  Timers()[{Wnd, IDEvent}] = Id;
  return IDEvent;
}

bool KillTimer(HWND Wnd, UINT_PTR IDEvent) {
  auto It = Timers().find({Wnd, IDEvent});
  if (It == Timers().end()) return false;
  StopLayerTimer(It->second);
  Timers().erase(It);
  return true;
}
