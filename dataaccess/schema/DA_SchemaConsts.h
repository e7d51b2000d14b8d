// Messages and status codes of the schema unit and the schema cache.
#pragma once

#include "System.h"

inline constexpr const Char* SDA_UnsupportedSchemaDatatype =
    u"Unsupported datatype in schema cache code";
inline constexpr const Char* SDA_InvalidSQLDAVersion = u"Invalid SQLDA Version";
inline constexpr const Char* SDA_InternalSchemaCacheErrCode = u"Internal SchemaCache ErrCode: ";
inline constexpr const Char* SDA_InvalidColumnCount = u"Invalid column count";
inline constexpr const Char* SDA_InvalidParamCount = u"Invalid param count";
inline constexpr const Char* SDA_InvalidParameterName = u"Invalid parameter name";
inline constexpr const Char* SDA_UnableToGetGeneratorValue = u"Unable to get generator value";
inline constexpr const Char* SDA_UnableToGetSequenceValue = u"Unable to get sequence value";

inline constexpr long DA_isc_dsql_error = 335544569L;      // dynamic SQL error
inline constexpr long DA_isc_no_meta_update = 335544351L;  // unsuccessful metadata update
inline constexpr long DA_isc_stream_eof = 335544374L;      // fetch past the last row

// The lines of the version table.
inline constexpr const Char* SDA_SchemaVersionDDL =
    u"CREATE TABLE ZOZ$SCHEMA_VERSION (\r\n  SCHEMA_ITEM VARCHAR(31) NOT NULL,\r\n"
    u"  VERSION_NUMBER INTEGER NOT NULL,\r\n  PRIMARY KEY (SCHEMA_ITEM) )";
inline constexpr const Char* SDA_SchemaVersionGrantRead =
    u"GRANT SELECT ON ZOZ$SCHEMA_VERSION TO PUBLIC";
inline constexpr const Char* SDA_SchemaVersionGrant = u"GRANT ALL ON ZOZ$SCHEMA_VERSION TO PUBLIC";
