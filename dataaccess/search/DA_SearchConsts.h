// Messages of the search criteria, filter expression and trace formatting units.
#pragma once

// Raised by ExtractWhereClause when the IN list does not end in ")".
inline constexpr const char16_t* SDA_InvalidInClause = u"Invalid SearchBuffer IN() clause";
// Raised by ExtractWhereClause when no " and " follows BETWEEN outside quotes.
inline constexpr const char16_t* SDA_BetweenSyntax = u"BETWEEN value AND value syntax error";
// Refuse fills the first %s with the column's display name and the second with the trimmed text.
inline constexpr const char16_t* SDA_InvalidSearchValue = u"Invalid search value for %s: %s";

inline constexpr const char16_t* SDA_UnsupportedFilterOperation = u"Unsupported Filter operation";
inline constexpr const char16_t* SDA_InvalidFilterSyntax = u"Invalid Filter Syntax: ";
inline constexpr const char16_t* SDA_InvalidFilterIn = u"Invalid Filter syntax: IN()";
inline constexpr const char16_t* SDA_InvalidFilterBetween = u"Invalid Filter syntax: BETWEEN";
inline constexpr const char16_t* SDA_InvalidParenthesis = u"Invalid parenthesis";
inline constexpr const char16_t* SDA_UnsupportedFilterClause = u"Unsupported Filter clause: ";
inline constexpr const char16_t* SDA_UnsupportedFilterInMem =
    u"Unsupported FilterInMem operation: ";
inline constexpr const char16_t* SDA_UnknownFilterColumn = u"Unknown filter column: ";

// GetParamBuffers appends the unsupported version number.
inline constexpr const char16_t* SDA_InvalidSQLDAVersionTrace = u"Invalid aSQLDAVersion: ";
// NumericK formats the raw sqltype into %d, nullable bit included.
inline constexpr const char16_t* SDA_UnsupportedTraceType = u"Unsupported column type: %d";
