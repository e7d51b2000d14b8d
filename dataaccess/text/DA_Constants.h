// Message texts and fixed values of the data-access core's text utilities and name=value lists.
#pragma once

#include "System.h"

// Character-set ids as the server reports them.
constexpr Word DA_CHARSET_NONE = 0;
constexpr Word DA_CHARSET_OCTETS = 1;
constexpr Word DA_CHARSET_UNICODE_FSS = 3;
constexpr Word DA_CHARSET_UTF8 = 4;
constexpr Word DA_CHARSET_WIN1250 = 51;
constexpr Word DA_CHARSET_WIN1256 = 59;
// A name that is not in the character-set table.
constexpr Byte DA_CHARSET_UNKNOWN = 255;

// System utilities
inline constexpr const Char* SDA_InvalidHexText = u"Invalid text in HexTextToBinary";
inline constexpr const Char* SDA_InvalidLongword = u"Invalid longword";
// The fixed text that stands for the date-time value 0 in an encode string.
inline constexpr const Char* SDA_ZeroEncodeString = u"12/30/1899 00:00";

// List-link parameters
inline constexpr const Char* SDA_InvalidParamValueFormat = u"Invalid param value format";

// Name=value lists
inline constexpr const Char* SDA_BlankLinesNotAllowed = u"Blank lines are not allowed.";
inline constexpr const Char* SDA_NestedAddNotAllowed = u"Nested call to Add( ) is not allowed.";
inline constexpr const Char* SDA_DuplicateString = u"Duplicate String Error";
inline constexpr const Char* SDA_UnableToIgnoreDupLink = u"Unable to ignore duplicate link entry";
inline constexpr const Char* SDA_IndexOutOfBounds = u"Index out of bounds";
inline constexpr const Char* SDA_ListMustBeSorted = u"Stringlist must be sorted for this operation";

// Further keys under which a connection's column-setting lists may name a column: its domain
// and its SQL type (VARCHAR(20) as VARCHAR).
enum TDA_ConnectionFieldEntryType { fetDomainName, fetSQLType };
using TDA_ConnectionFieldEntryTypes = Set<TDA_ConnectionFieldEntryType, 8>;
