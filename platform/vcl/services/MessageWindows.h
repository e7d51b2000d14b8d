// Hidden message windows and window timers.
//
// AllocateHWnd gives a window handle without a control: messages sent or posted to it go to
// the method given (what it leaves unhandled gets the default handling). SetTimer starts a timer
// on a window: every Elapse milliseconds the window receives WM_TIMER with the timer's id in
// WParam. The timers run on the layer's timer service (LayerTimers.h), so tests step them with
// a manual tick source. A timer of a destroyed window stops.
#pragma once

#include "Controls.h"

using UINT_PTR = std::uintptr_t;

HWND AllocateHWnd(TWndMethod Method);
// Destroys a window made by AllocateHWnd (its timers stop, posted messages are dropped).
void DeallocateHWnd(HWND Wnd);
// Sends a message to every window made by AllocateHWnd, oldest first: program-wide news (a
// theme change) reaches the hidden windows as well as the forms. A window made or destroyed by
// a handler is not sent to (or no longer) in this round.
void SendToMessageWindows(Cardinal Msg, WPARAM WParam = 0, LPARAM LParam = 0);

// Starts (or restarts, for an id already running on the window) a timer; returns the id, 0 for
// an unknown window or id 0.
UINT_PTR SetTimer(HWND Wnd, UINT_PTR IDEvent, UINT Elapse);
// Stops a timer; false when the window has no timer of that id.
bool KillTimer(HWND Wnd, UINT_PTR IDEvent);
