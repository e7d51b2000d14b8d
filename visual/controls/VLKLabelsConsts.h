// Texts of the labels unit.
#pragma once

#include "System.h"

inline const String SVLKOpenURL = u"&Open URL";
inline const String SVLKCopyURL = u"&Copy URL";
