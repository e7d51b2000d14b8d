// Message texts of locating rows: the locate cursor, Locate/Lookup and key seeking with the
// incremental search of a buffered dataset.
#pragma once

#include "System.h"

// Raised while the locate cursor builds its conditions: a nearest search compares with ">=" or
// "<=", which a Null value cannot take.
inline constexpr const Char* E_LocateNearestWithNull = u"Cannot use LocateNearest with NULL";
// Raised on opening when the key field list names no column.
inline constexpr const Char* E_NoLocateLinks = u"No LocateLinks entries";
inline constexpr const Char* E_UnassignedLocateParam = u"Unassigned parameter in LocateCursor.";
// Raised when the key values form an array of more than one dimension.
inline constexpr const Char* E_InvalidVariantArray = u"Invalid variant array structure";
inline constexpr const Char* E_UnexpectedOrderBy = u"Unexpected ORDER BY problem";
inline constexpr const Char* E_UnableToLocateRecord = u"Unable To Locate Record";
inline constexpr const Char* E_SearchNoOrdering = u"Unable to perform search, no ordering defined";
inline constexpr const Char* E_SearchBusy =
    u"Unable to perform search, dataset is busy fetching data";
inline constexpr const Char* E_InvalidBufferLength = u"Invalid buffer length";
// Thrown as EInvalidCast when a locate cursor's owner is not a buffered dataset.
inline constexpr const Char* E_LocateCursorOwner = u"A locate cursor needs a buffered dataset";
inline constexpr const Char* S_LocateCursorPrefix = u"_locatecursor_";
inline constexpr const Char* S_SeekCursorPrefix = u"_seekcursor_";
