// The layer's own timers: the caret's blink, the scroll bars' repeat and the hint delays run on
// one service. Due times are taken from GetTickCount, so a test that replaces the tick source
// (SetTickCountSource) and switches the service to manual driving steps them exactly: it moves
// the clock and calls RunDueLayerTimers. In the program one Qt timer fires them.
#pragma once

#include <functional>

#include "ComponentBase.h"

using TLayerTimerId = UInt64;

// Starts a repeating timer: OnTimer runs every Interval milliseconds (at least 1) until stopped.
// A handler may start and stop timers, its own included. Returns a non-zero id.
TLayerTimerId StartLayerTimer(Cardinal Interval, std::function<void()> OnTimer);
// Stops a timer; an unknown or stopped id does nothing.
void StopLayerTimer(TLayerTimerId Id);
bool LayerTimerActive(TLayerTimerId Id);
// Fires every timer that is due now, earliest first (one run per timer per call; a timer that
// fell several intervals behind runs once and is due one interval after now). Returns how many
// ran.
Integer RunDueLayerTimers();
// Manual driving (tests): no Qt timer, only RunDueLayerTimers fires them. Off by default.
void SetManualLayerTimers(bool Manual);
