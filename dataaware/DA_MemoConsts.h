// Texts of the data-aware memo.
#pragma once

#include "SysUtils.h"

// Left in the memo when its text could not be read from the column.
inline const String SDACouldNotLoadMemo = u"Could not load memo";
