// Statement-level text services: a column's entry in the name=value attribute lists of a
// statement and of its connection, trimming by a column's rule, type compatibility of duplicate
// parameters, a descriptor variable from a textual column definition and a column's default
// value from its source text; identifier quoting for the SQL dialect comes with it
// (DA_ParseExIdent.h). The database-string splitter (ExtractConnectInfo) is the connection's.
#pragma once

#include "DA_Header.h"
#include "DA_ParseExIdent.h"
#include "DA_RowStatement.h"
#include "System.h"
#include "Variants.h"

class TDA_Column;
class TDA_Connection;
class TDA_StringList;
struct TDA_ConnectCharacteristics;

// Further keys under which a connection's attribute lists may name a column.
using TDA_FieldEntryType = TDA_ConnectionFieldEntryType;
using TDA_FieldEntryTypes = TDA_ConnectionFieldEntryTypes;

// The column's entry: the column list by full field name, full SQL name and bare field name,
// then the connection list (the bare name's entry only when it names no relation), then, as
// the entry types allow, the connection list by domain name and by SQL type (VARCHAR(20) as
// VARCHAR). Empty when none.
String GetColAttrTxt(TDA_Column* AColumn, TDA_StringList* ColList, TDA_StringList* ConList,
                     TDA_FieldEntryTypes EntryTypes = {});
// The first character of the trimmed entry, upper-cased; character 0 when empty.
Char GetColAttrChar(TDA_Column* AColumn, TDA_StringList* ColList, TDA_StringList* ConList,
                    TDA_FieldEntryTypes EntryTypes = {});
// The value of a parameter inside the first entry that carries it.
String GetColParamValueEx(TDA_Column* AColumn, const String& ParamName, bool& Found,
                          TDA_StringList* ColList, TDA_StringList* ConList,
                          TDA_FieldEntryTypes EntryTypes = {});
String ApplyTrimming(TDA_Column* AColumn, const String& Text);
String ApplyTrimming(TDA_ColumnTrimming Trimming, const String& Text);

// Whether two descriptor types can carry one value; clears the nullable bits and maps both
// sides in place (SHORT and LONG to INT64, FLOAT to DOUBLE; with coercion TEXT to VARYING and
// DATE, TIME to TIMESTAMP; character subtypes made equal).
bool SQLTypeEqual(SmallInt& Type1, SmallInt& Type2, SmallInt& SubType1, SmallInt& SubType2,
                  bool AllowCoercion);
// The same on two descriptor variables. A variable whose value buffer is already bound keeps
// its type: its buffer was sized for that type, so only an unbound variable takes the common
// type (with the length of a widened fixed-size type).
bool SQLTypesEqual(XSQLVAR_V1* V1, XSQLVAR_V1* V2, bool AllowCoercion);
bool SQLTypesEqual(XSQLVAR_V2* V1, XSQLVAR_V2* V2, bool AllowCoercion);

// A descriptor variable from "[relation.]name[[alias]] [=] TYPE [(n[, s])] [NOT NULL]".
// Raises "Invalid XSQLVAR Def string: " + the definition for a type it cannot place.
void SetXSQLVAR(const String& Definition, Integer SQLDialect, const String& CharSet,
                const TDA_ConnectCharacteristics& Characteristics, XSQLVAR_V1& Var);
void SetXSQLVAR(const String& Definition, Integer SQLDialect, const String& CharSet,
                const TDA_ConnectCharacteristics& Characteristics, XSQLVAR_V2& Var);

// isSQLQuoteToken, mkIdent, mkVARIdent and mkFldLst: DA_ParseExIdent.h.

// A column's default value from its source text (NULL, USER, CURRENT_DATE, ..., numbers,
// relative dates such as TODAY or TOMORROW for date-time columns, else the text). Never raises:
// a value that does not convert is Unassigned.
Variant GetDefaultValFromSource(TDA_Connection* Connection, const String& Source, bool IsNumeric,
                                bool IsDateTime);
