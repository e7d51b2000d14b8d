// Message texts of the statement unit.
#pragma once

#include "System.h"

// SysExecute raises this through EDA_StatementError when SysPrepare returns false.
inline constexpr const Char* E_StatementFailedToPrepare = u"Statement failed to prepare";
inline constexpr const Char* E_TransactionFailedToStart = u"Transaction failed to start";
inline constexpr const Char* E_BlankSQL = u"Blank SQL statement not allowed";
// SysExecStatement appends ": " and the statement type's number, for stUnknown and for any type
// above stSavePoint.
inline constexpr const Char* E_UnknownStatement = u"Attempt to execute an unknown statement";
// ExecSQL raises this when it is called again while an earlier ExecSQL on the same statement is
// still running, as from a handler that Execute fires.
inline constexpr const Char* E_ExecSQLNested = u"Calls to ExecSQL may not be nested";
inline constexpr const Char* E_InvalidSQLInfo = u"Invalid data returned from isc_dsql_sql_info";
inline constexpr const Char* E_UnanticipatedSQLInfoLength =
    u"Unanticipated length in isc_dsql_sql_info";
// GetArraySlice raises this when it gets neither descriptor.
inline constexpr const Char* E_InvalidSQLDAVersion = u"Invalid SQLDA Version";
// ExecuteDetached appends a line break and the whole text.
inline constexpr const Char* E_InvalidDBStatementSyntax =
    u"Invalid CREATE, CONNECT or DROP DATABASE syntax";
inline constexpr const Char* E_MustHaveConnection = u"Must have an DA_Connection assigned";
inline constexpr const Char* S_UnpreparedStatement = u"Unprepared statement";
inline constexpr const Char* E_UnableToGetGeneratorValue = u"Unable to get generator value";
inline constexpr const Char* E_UnableToGetSequenceValue = u"Unable to get sequence value";
// GetBlobNodeData and PutBlobNodeData raise this for a null node, before they touch the session or
// transaction.
inline constexpr const Char* E_UnassignedBlobNode = u"Unassigned BlobNode";
