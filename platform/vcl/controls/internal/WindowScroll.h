// Framework-internal: the state of a window's own scroll bars and of the one being tracked.
#pragma once

#include "Controls.h"
#include "LayerTimers.h"

enum TScrollPart { spNone, spLineUp, spPageUp, spThumb, spPageDown, spLineDown };

struct TWindowScrollBar {
  Integer Min = 0, Max = 100;
  UINT Page = 0;
  Integer Pos = 0;
  UINT Disabled = ESB_ENABLE_BOTH;  // ESB_ flags
};

struct TWindowScrollState {
  TWindowScrollBar Bars[2];  // SB_HORZ, SB_VERT
  // Tracking: the bar and the part pressed, whether the pointer is over it now, the thumb's
  // grab offset and track position.
  Integer TrackBar = -1;
  TScrollPart TrackPart = spNone;
  bool Over = false;
  Integer GrabOffset = 0;
  Integer TrackPos = 0;
  Integer StartPos = 0;  // the position when the thumb was taken
  TPoint Pointer;        // window coordinates
  TLayerTimerId Timer = 0;
  bool FirstDelay = true;
};
