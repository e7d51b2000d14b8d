// The texts of the data grid.
#pragma once

#include "System.h"

// Message texts of the grid as UTF-16 literals of the platform's Char type.
inline constexpr const Char* SDAGridInvalidFixedDataCols = u"Invalid FixedDataCols";
inline constexpr const Char* SDAGridInvalidBorderCols = u"Invalid BorderCols";
inline constexpr const Char* SDAGridNull = u"(NULL)";
inline constexpr const Char* SDAGridUnassigned = u"(Unassigned)";
inline constexpr const Char* SDAGridNotBuffered = u"Must be of TDA_BDataset ancestry (DA_Query)";
inline constexpr const Char* SDAGridAssertion = u"Assertion failure";
// CheckChildControl throws this in an EDA_Error for any child that is not one of the kinds it
// accepts.
inline constexpr const Char* SDAGridControlRefused = u"Control cannot be placed on the grid";
// The longest text a cell shows.
inline constexpr std::size_t DAGridMaxCellText = 1024;
