// Message texts and fixed values of the client library, the session base, error translation
// and the home-thread queue.
#pragma once

#include "System.h"

// Client library
inline constexpr const Char* SDA_UnableToLoadClientLib = u"Unable to load client library";
inline constexpr const Char* SDA_UnableToLoadClientLibColon = u"Unable to load client library: ";
inline constexpr const Char* SDA_UnableToLocateDLLImport = u"Unable to locate DLL import %s";
inline constexpr const Char* SDA_InvalidRowsAffectedBuffer = u"Invalid RowsAffected buffer";
inline constexpr const Char* SDA_PlanError = u"PLAN ERROR!";
inline constexpr const Char* SDA_PlanException = u"PLAN EXCEPTION!";
inline constexpr const Char* SDA_MonClientLib = u"ClientLib:";
inline constexpr const Char* SDA_MonFileName = u"  File Name = ";
inline constexpr const Char* SDA_MonFileSize = u"  File Size = ";
inline constexpr const Char* SDA_MonFileDate = u"  File Date = ";
inline constexpr const Char* SDA_MonFileVersion = u"  File Version = ";
inline constexpr const Char* SDA_MonProductVersion = u"  Product Version = ";

// Error translation
inline constexpr const Char* SDA_ISCErrorCode = u"ISC ERROR CODE:";
inline constexpr const Char* SDA_ISCErrorMessage = u"ISC ERROR MESSAGE:";
inline constexpr const Char* SDA_SQLErrorCode = u"SQL ERROR CODE:";
inline constexpr const Char* SDA_SQLErrorMessage = u"SQL ERROR MESSAGE:";
inline constexpr const Char* SDA_MonError = u"//>>> ERROR <<<//";
inline constexpr const Char* SDA_MonSQLMessage = u"//>>> SQL MESSAGE <<<//";
inline constexpr const Char* SDA_MonSQL = u"//>>> SQL <<<//";
inline constexpr const Char* SDA_SQLTextTooLong =
    u"SQL text of more than 65535 bytes holds a zero byte";
inline constexpr const Char* SDA_InternalApplicationException = u"Internal Application Exception";
// The first error code of the client's error facility; lower codes never raise.
inline constexpr Int64 DA_FirstClientErrorCode = 335544320;

// Optional entry points
inline constexpr const Char* SDA_NotImplemented = u"() not implemented";
inline constexpr const Char* SDA_ServiceDetachName = u"isc_service_dettach";

// Home-thread queue
inline constexpr const Char* SDA_NotHomeThread = u"Current ThreadID is not the HomeThreadID";
