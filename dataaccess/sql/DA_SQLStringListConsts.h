// Message texts of the SQL text list.
#pragma once

#include "System.h"

inline constexpr const Char* SDA_InvalidSQLPosDataIndex = u"Invalid SQL PosData index";
inline constexpr const Char* SDA_Unsupported = u"Unsupported";
inline constexpr const Char* SDA_NotYetSupported = u"Not yet supported";
inline constexpr const Char* SDA_NotSupported = u"Not supported";
inline constexpr const Char* SDA_UnsupportedFeature = u"<unsupported feature>";
// GetCountSQL raises this for a UNION when the list's GetExecBlockSupported answers false, as no
// derived table is available to count over.
inline constexpr const Char* SDA_CountUnionNeedsServer =
    u"The rows of a UNION cannot be counted on this server (it needs Firebird 2 or later)";
// Raised by GetCountSQL for GROUP BY or HAVING under the same condition as the UNION text.
inline constexpr const Char* SDA_CountGroupNeedsServer =
    u"The rows of a grouped statement cannot be counted on this server (it needs Firebird 2 or "
    u"later)";
// GetCountSQL raises this when a derived-table count finds zero columns, or when an older server's
// DISTINCT count meets a star item.
inline constexpr const Char* SDA_CountColumnsUnknown =
    u"The rows of this statement cannot be counted: the number of its columns is not known";
