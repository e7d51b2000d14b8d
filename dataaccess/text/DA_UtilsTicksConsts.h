// Message texts of the variant comparison.
#pragma once

#include "System.h"

inline constexpr const Char* SDA_MoreThan4Dimensions = u"More than 4 dimensions is unsupported!";
