// Texts of the date picker.
#pragma once

#include "System.h"

inline const String SDatePickToday = u"Today";
inline const String SDatePickClear = u"Clear";
