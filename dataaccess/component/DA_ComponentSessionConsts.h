// Message texts of the component base and the component session.
#pragma once

#include "System.h"

inline constexpr const Char* SDA_SessionUndefined = u"Session is undefined";
// The message spans two lines, split by the CR LF pair at the end of the first literal.
inline constexpr const Char* SDA_TimerNeedsHandler =
    u"( TimerInterval <> 0 ) requires and ApplicationHandler.\r\n"
    u"Consider adding DA_VCL to project uses clause.";
inline constexpr const Char* SDA_NoWakeupMechanism = u"No wakeup mechanism provided.";
inline constexpr const Char* SDA_OnlyDefaultSession = u"Can only be done to default session.";
inline constexpr const Char* SDA_DefaultSessionName = u"ZOZ_DefaultSession";
// TDA_Session does not take this as its starting interval: its FTimerInterval field starts at 0.
inline constexpr Cardinal DA_DefaultTimerInterval = 250;
