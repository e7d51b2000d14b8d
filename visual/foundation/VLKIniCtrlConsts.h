// Message texts of the settings storage.
#pragma once

#include "System.h"

inline const String SVLKRegCreateFailed = u"Failed to create key %s";
inline const String SVLKIniReadBackFailed = u"The scrambled value %s was not stored as written";
