// Message texts of the log files.
#pragma once

#include "System.h"

inline constexpr const Char* SDA_InvalidLogDirectory = u"Invalid directory: ";
inline constexpr const Char* SDA_UnableToOpenLogFile = u"Unable to open or create file: ";
