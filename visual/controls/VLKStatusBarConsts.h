// Message texts and fixed words of the status bar.
#pragma once

#include "System.h"

// Default texts of the lock-key and insert-mode panels.
inline constexpr const Char* SVLKStatusCaps = u"CAPS";
inline constexpr const Char* SVLKStatusNum = u"NUM";
inline constexpr const Char* SVLKStatusScroll = u"SCROLL";
inline constexpr const Char* SVLKStatusInsert = u"Insert";
inline constexpr const Char* SVLKStatusOverwrite = u"Overwrite";

inline constexpr const Char* SVLKDataAwareUnavailable = u"Data aware features are not available.";
inline constexpr const Char* SVLKOldStyleNotRecommended =
    u"Switching to OldStyle is not recommended. It's only implemented for "
    u"being compatible to our "
    u"old VLKStatusBar!";
