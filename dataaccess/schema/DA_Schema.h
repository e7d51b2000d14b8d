// The schema unit: the system-table queries that fill the schema cache's lists, the cursor that
// runs most of them, and the single-answer services (generator and sequence values, the default
// character set, the parameter-order test and the alias reader of the other database-access
// product, which has no configuration on this platform).
//
// Files: DA_SchemaCursor.cpp (the cursor, DA_SchemaCursor.h, and the descriptor-based routines),
// DA_SchemaQueries.cpp (the cursor-based routines), DA_SchemaServices.cpp (generators, parameter
// order, aliases). The header names the connection and the transaction only: the routines take
// them as pointers, so a user of the routines pulls in no dataset.
#pragma once

#include <functional>
#include <initializer_list>

#include "DA_Header.h"
#include "System.h"

class TDA_Connection;
class TDA_Transaction;
class TStream;
class TStrings;

// ---- The routines behind the cache's lists (each clears List first) ----------------------
void SchemaVersionInfo(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List);
void SchemaDomainNames(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, TStrings* List);
void SchemaGeneratorNames(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, TStrings* List);
void SchemaRelationNames(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, bool Tables,
                         bool Views, TStrings* List);
void SchemaRelationsByID(TDA_Connection* Cn, TDA_Transaction* Tr, bool Views, TStrings* List);
void SchemaProcedureInfo(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List);
void SchemaFieldDomains(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List);
void SchemaProcParamDomains(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List);
// RelationName: empty (REL.FLD), "<BY TABLE>" (REL=FLD,FLD) or a relation (FLD).
void SchemaFieldNames(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List,
                      const String& RelationName);
// StoredProcName: empty (PROC.PARAM), "<BY STOREDPROC>" (PROC=PARAM,...) or a procedure (PARAM).
void SchemaStoredProcParamNames(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List,
                                const String& StoredProcName);
void SchemaCharacterSetList(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List);
void SchemaCollationList(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List);
void SchemaCharacterSetInfo(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List);
void SchemaCollationInfo(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List);
void SchemaBlobInfo(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List);
void SchemaConstraintInfo(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, TStrings* List,
                          const String& RelationName);
void SchemaTriggerInfo(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, TStrings* List,
                       const String& RelationName);
void SchemaIndexInfo(TDA_Connection* Cn, TDA_Transaction* Tr, bool System, TStrings* List,
                     const String& RelationName);
// RelationName: empty, "<BY UNIQUE KEYS>", "<BY KEYS>", "<BY TABLE>" or a relation.
void SchemaPrimaryKeyInfo(TDA_Connection* Cn, TDA_Transaction* Tr, const String& RelationName,
                          TStrings* List);
void SchemaForeignKeyInfo(TDA_Connection* Cn, TDA_Transaction* Tr, const String& RelationName,
                          bool TargetRelationNames, TStrings* List);
void SchemaRequiredCols(TDA_Connection* Cn, TDA_Transaction* Tr, bool System,
                        const String& RelationName, TStrings* List);
void SchemaComputedCols(TDA_Connection* Cn, TDA_Transaction* Tr, bool System,
                        const String& RelationName, TStrings* List);
void SchemaDefaultedCols(TDA_Connection* Cn, TDA_Transaction* Tr, bool ASystem, bool AIncludeValues,
                         const String& RelationName, TStrings* List);
void SchemaIndexDefinitions(TDA_Connection* Cn, TDA_Transaction* Tr, bool SystemTables,
                            TStrings* List);
// The frame of the routines that read through a descriptor of their own: Types are the output
// slots (SQL_TEXT + 1 with 2048 bytes, SQL_LONG + 1), Row makes the entries of one row. A fetch
// that fails raises (a list cut short is never taken for the whole answer). With
// MissingTableIsEmpty a dynamic SQL error at prepare gives an empty list. FirstEntry, when not
// empty, heads the list, inside the same update bracket as the rows.
void SchemaDescriptorQuery(TDA_Connection* Cn, TDA_Transaction* Tr, TStrings* List,
                           const RawByteString& Sql, std::initializer_list<SmallInt> Types,
                           const String& CursorPrefix,
                           const std::function<void(TStrings*, const XSQLDA*)>& Row,
                           bool MissingTableIsEmpty = false,
                           const String& FirstEntry = String());
// Output slot i of a descriptor as text: fixed text decoded as UTF-8 and trimmed, a 32-bit
// integer in decimal, empty for NULL. Result is left alone for a descriptor of an unknown version.
void GetVarStr(Integer i, const XSQLDA* Da, String& Result);
String GetVarStr(Integer i, const XSQLDA* Da);

// ---- Single answers ------------------------------------------------------------------------
// When true, generator and sequence values are always fetched in a transaction of their own.
extern bool GenValueCrashProof;
// GEN_ID(GeneratorName, Increment): false (and -1) when Cn is absent or not connected. The name
// is written as an SQL identifier by the caller. Tr may be absent, the all-bits-set "not given"
// mark or not started: the value is then read in a transaction of the call's own.
bool GetGeneratorValue(TDA_Connection* Cn, TDA_Transaction* Tr, const String& GeneratorName,
                       Int64 Increment, Int64& GeneratorValue);
bool GetNextValue(TDA_Connection* Cn, TDA_Transaction* Tr, const String& SequenceName,
                  Int64& SequenceValue);
// True when the server numbers input parameters of a statement with a sub-select in the old
// order (also when it cannot be tested).
bool GetOldParameterOrder(TDA_Connection* Cn);
// The alias configuration of the other database-access product: its file name (read without
// creating any registry key; there is none on this platform, so empty), one record of the file,
// and the aliases or one alias's parameters (an empty list without a configuration file).
String GetIDAPI();
bool XReadln(TStream* Stream, String& Text);
void GetBDEAliasInfo(const String& TargetType, const String& AliasName, TStrings* List);
// Reads the alias records from an open configuration stream (the part of GetBDEAliasInfo after
// the file is found).
void ReadBDEAliasInfo(TStream* Stream, const String& TargetType, const String& AliasName,
                      TStrings* List);
