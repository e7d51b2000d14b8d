// The millisecond tick counter. GetTickCount is 32 bits wide and wraps after about 49.7 days,
// as callers that subtract tick counts expect; GetTickCount64 does not wrap.
#pragma once

#include <functional>

#include "System.h"

// Milliseconds of CLOCK_MONOTONIC, cut to 32 bits.
Cardinal GetTickCount();
// Milliseconds of CLOCK_MONOTONIC.
UInt64 GetTickCount64();
// GetTickCount at the system timer's resolution (a few milliseconds, like the design's
// platform tick), for stamps taken on every row of a fetch: several times cheaper to read.
// Never ahead of GetTickCount; a replaced clock counts here too.
Cardinal GetCoarseTickCount();

// Replaces the clock behind both counters, for tests that need to step time by hand or to put
// it just below the wrap. While a source is set, GetTickCount64 returns its value widened.
// An empty function puts the system clock back, as ResetTickCountSource does.
void SetTickCountSource(std::function<Cardinal()> Source);
void ResetTickCountSource();
