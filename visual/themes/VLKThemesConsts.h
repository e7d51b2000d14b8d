// Message texts of the theme services.
#pragma once

#include "System.h"

// Error text for a renderer whose Controller method has no implementation.
inline constexpr const Char* SVLKRendererControllerNotImplemented =
    u"TVLKThemesRenderer.Controller method is not implemented!";
// Error text for a renderer whose Init method has no implementation.
inline constexpr const Char* SVLKRendererInitNotImplemented =
    u"TVLKThemesRenderer.Init method is not implemented!";
inline constexpr const Char* SVLKControllerGetThemeRendererNotImplemented =
    u"TVLKThemesControllerBase.GetThemeRenderer method is not implemented!";
// Starts with a period and names no type, unlike the three texts above.
inline constexpr const Char* SVLKRegisterControllerUndefined =
    u".RegisterController method undefined!";
// Same form as the register text, for unregistering a controller.
inline constexpr const Char* SVLKUnregisterControllerUndefined =
    u".UnregisterController method undefined!";
