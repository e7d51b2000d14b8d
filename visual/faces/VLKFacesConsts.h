// Message texts and fixed words of the faces folder: bitmap effects, fills, styles and the face
// controller.
#pragma once

#include "System.h"

// Bitmap operations.
inline constexpr const Char* SVLKWrongPixelFormat = u"Wrong PixelFormat in %s bitmap!";
inline constexpr const Char* SVLKBmpSource1 = u"Source 1";
inline constexpr const Char* SVLKBmpSource2 = u"Source 2";
inline constexpr const Char* SVLKBmpTarget = u"Target";
// The second source of a blend must be stored like the first.
inline constexpr const Char* SVLKPixelFormatMismatch = u"Wrong PixelFormat in %s bitmap!";

// Summary words of the effect objects.
inline constexpr const Char* SVLKDisabled = u"Disabled";
inline constexpr const Char* SVLKStrength = u", Strength: ";

// Face controller files.
inline constexpr const Char* SVLKUnknownSettingClass = u"Unknown setting object class %s";
inline constexpr const Char* SVLKBadKindList = u"Invalid state kind list";
