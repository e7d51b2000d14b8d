// Trace texts of descriptor areas: each column's qualified name, its value, SQL type, subtype,
// length, scale and where its indicator and data lie, for people reading a monitor or a log (the
// text is never parsed back). The routines only read the descriptors.
//
// A trace may end up in a log file: the value of a column whose name looks like a password is
// shown as "<hidden>", and the password items of a database parameter block are masked.
#pragma once

#include "DA_Header.h"
#include "System.h"

// The whole area; empty for none. Raises "Invalid aSQLDAVersion: " for another version.
String GetParamBuffers(XSQLDA* aSQLDA, bool WithOwnerNames);

// One column's value text, by type ("<NULL>", "<NIL>", "SQLIND:" and "<n> " markers included).
String GetBuffer(XSQLVAR_V1* V);
String GetBuffer(XSQLVAR_V2* V);

#define DA_TRACE_KIND(Name)   \
  String Name(XSQLVAR_V1* V); \
  String Name(XSQLVAR_V2* V);
DA_TRACE_KIND(GetNumericBuffer)
DA_TRACE_KIND(GetFloatBuffer)
DA_TRACE_KIND(GetDoubleBuffer)
DA_TRACE_KIND(GetSmallintBuffer)
DA_TRACE_KIND(GetBooleanBuffer)
DA_TRACE_KIND(GetIntegerBuffer)
DA_TRACE_KIND(GetInt64Buffer)
DA_TRACE_KIND(GetDateTimeBuffer)
DA_TRACE_KIND(GetTextBuffer)
DA_TRACE_KIND(GetVarTextBuffer)
DA_TRACE_KIND(GetHexBuffer)
DA_TRACE_KIND(GetQUADBuffer)
#undef DA_TRACE_KIND

// The type's name ("LONG", "VARYING[!null]"), or its number when unknown.
String GetSQLType(Integer sqltype);

// True for a column or parameter name that looks like a password (its value is never traced).
bool IsSecretTraceName(const String& Name);

// A database parameter block as trace text: item numbers and values, password items masked.
String GetDPBTrace(const char* DPB, Integer Length);
