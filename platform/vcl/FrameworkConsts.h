// Texts of the window framework's own messages and buttons.
#pragma once

#include "System.h"

// Messages of the framework's own errors; they end without a period or line break, as the button
// texts below do.
inline constexpr const Char* SCannotShowModal = u"Cannot make a visible window modal";
inline constexpr const Char* SCannotFocus = u"Cannot focus a disabled or invisible window";
inline constexpr const Char* SControlParentSetToSelf =
    u"A control cannot have itself as its parent";
// The text names InitializeUnits, so it has to follow any rename of that call.
inline constexpr const Char* SMenusNotStarted =
    u"A pop-up menu needs the menus unit started (InitializeUnits)";
inline constexpr const Char* SUnknownException = u"Unknown exception";
inline constexpr const Char* SMsgBoxOK = u"OK";
inline constexpr const Char* SMsgBoxCancel = u"Cancel";
// The & marks the accelerator letter of a message box button; OK and Cancel have none.
inline constexpr const Char* SMsgBoxAbort = u"&Abort";
inline constexpr const Char* SMsgBoxRetry = u"&Retry";
inline constexpr const Char* SMsgBoxIgnore = u"&Ignore";
inline constexpr const Char* SMsgBoxYes = u"&Yes";
inline constexpr const Char* SMsgBoxNo = u"&No";
