// Message texts of the text helpers and Format.
#pragma once

#include "System.h"

// Each %s is filled through Format with the text that could not be converted or the format
// specifier that failed.
inline constexpr const Char* SInvalidInteger = u"'%s' is not a valid integer value";
inline constexpr const Char* SInvalidBoolean = u"'%s' is not a valid boolean value";
inline constexpr const Char* SInvalidFormat = u"Format '%s' invalid or incompatible with argument";
inline constexpr const Char* SArgumentMissing = u"No argument for format '%s'";
// Format fills %d with the error code and the %s after the line break with its text.
inline constexpr const Char* SOSError = u"System Error.  Code: %d.\n%s";
inline constexpr const Char* SUnkOSError = u"A call to an OS function failed";
