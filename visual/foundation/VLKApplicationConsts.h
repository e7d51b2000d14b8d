// Message texts of the application services and the timer pool.
#pragma once

#include "System.h"

inline const String SVLKNoPrevApp = u"No previous app instance running.";
inline const String SVLKNoTimers = u"Not enough timers available";
inline const String SVLKIntervalNotCompatible =
    u"Interval not compatible with MinInterval property!";
// A second item with the same ident: the message is raised as it stands, unformatted (its "%d"
// is not filled in).
inline const String SVLKDuplicateTimer = u"List index out of bounds (%d)";
inline const String SVLKInvalidOwnerOrList = u": Invalid Owner or List";
inline const String SVLKSendFailed =
    u"The data could not be delivered to the previous app instance.";
