// Message texts of the buffered dataset's table definitions, finding, export, selection,
// invalidation and cached updates.
#pragma once

#include "System.h"

inline constexpr const Char* E_InvalidBookmarkString = u"Invalid Bookmark String";
inline constexpr const Char* S_InSetBookmarkSelected = u" in SetBookmarkSelected()";
inline constexpr const Char* S_InGetBookmarkSelected = u" in GetBookmarkSelected()";
inline constexpr const Char* S_InInvalidateBookmark = u" in InvalidateBookmark()";
inline constexpr const Char* E_UpdateIgnoredTooOften =
    u"The row could not be written: the error handler kept answering ignore";
