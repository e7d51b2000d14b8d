// Message texts of the object, list, string-list and stream runtime.
#pragma once

#include "System.h"

// Two %s placeholders, filled in the order they appear.
inline constexpr const Char* SAssignError = u"Cannot assign a %s to a %s";
// The %d in these three texts takes the index, capacity or count that was out of range.
inline constexpr const Char* SListIndexError = u"List index out of bounds (%d)";
inline constexpr const Char* SListCapacityError = u"List capacity out of bounds (%d)";
inline constexpr const Char* SListCountError = u"List count out of bounds (%d)";
inline constexpr const Char* SSortedListError = u"Operation not allowed on sorted list";
inline constexpr const Char* SDuplicateString = u"Duplicates not allowed in this list";
// %x prints the item in hexadecimal, after the literal "$0".
inline constexpr const Char* SDuplicateItem = u"List does not allow duplicates ($0%x)";
inline constexpr const Char* SReadError = u"Stream read error";
inline constexpr const Char* SWriteError = u"Stream write error";
// %s takes the file name, here and in the next line.
inline constexpr const Char* SFOpenError = u"Cannot open file %s";
inline constexpr const Char* SFCreateError = u"Cannot create file %s";
inline constexpr const Char* SMemoryStreamError = u"Out of memory while expanding memory stream";
// The name is shown between single quotes.
inline constexpr const Char* SInvalidName = u"'%s' is not a valid component name";
// %s is the component name that is already taken.
inline constexpr const Char* SDuplicateName = u"A component named %s already exists";
inline constexpr const Char* SClassNotFound = u"Class %s not found";
inline constexpr const Char* SDuplicateClass = u"A class named %s already exists";
