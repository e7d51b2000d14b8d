// Placing a dialog window relative to the screen, its work area, the main form or the active form.
#pragma once

#include "VLKApplication.h"

// The reference rectangle in screen coordinates (the screen when the form is missing).
TRect VLKDlgGetTargetRect(TVLKDlgPosRel aRel);
// Moves the window (a form's handle) to APos within aRect, kept inside the desktop; size, Z order
// and activation stay. AtTop has no effect.
void VLKPositionWindow(HWND Wnd, const TRect& aRect, TVLKDlgPosition APos, bool AtTop = false);
// The position a window of size W x H gets (what VLKPositionWindow applies).
TPoint VLKDlgPlace(const TRect& aRect, Integer W, Integer H, TVLKDlgPosition APos,
                   const TRect& Desktop);
