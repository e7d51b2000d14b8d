// Message texts and fixed values of rows and columns.
#pragma once

#include "System.h"

// SQL type codes that the client header of Firebird 3 does not name (the newer servers' types
// still arrive in descriptors and must be recognised).
constexpr SmallInt DA_SQL_TIMESTAMP_TZ_EX = 32748;
constexpr SmallInt DA_SQL_TIME_TZ_EX = 32750;
constexpr SmallInt DA_SQL_INT128 = 32752;
constexpr SmallInt DA_SQL_TIMESTAMP_TZ = 32754;
constexpr SmallInt DA_SQL_TIME_TZ = 32756;
constexpr SmallInt DA_SQL_DEC16 = 32760;
constexpr SmallInt DA_SQL_DEC34 = 32762;
constexpr SmallInt DA_SQL_BOOLEAN = 32764;
constexpr SmallInt DA_SQL_NULL = 32766;
// The old 16-bit boolean code some descriptors carry.
constexpr SmallInt DA_SQL_BOOLEAN16 = 590;

// The largest row buffer a descriptor area can account for: its byte count is a signed 32-bit
// word. Rows are refused beyond it rather than wrapped.
constexpr std::size_t DA_MaxRowBufferLength = 0x7FFFFFFF;

// A column written as XML
inline constexpr const Char* SDA_XmlWriterFailed = u"The value could not be written as XML";

// Rows
inline constexpr const Char* SDA_UnassignedSQLInd = u"Unassigned SQLInd pointer";
inline constexpr const Char* SDA_InvalidBookmarkString = u"Invalid Bookmark String";
// This message and the next two begin with a space because each is appended to another message to
// name the row-setting method that raised it.
inline constexpr const Char* SDA_InSetRowData = u" in SetRowData()";
inline constexpr const Char* SDA_InSetOldRowData = u" in SetOldRowData()";
inline constexpr const Char* SDA_InSetCurRowData = u" in SetCurRowData()";
inline constexpr const Char* SDA_InvalidDuplicateParams =
    u"Invalid parameters with duplicate names";
inline constexpr const Char* SDA_InvalidSQLDAversion = u"Invalid SQLDA.version";
inline constexpr const Char* SDA_InvalidSQLDAVersionCol = u"Invalid SQLDA Version";
// The byte count is passed as text through %s, since the counts refused here exceed the signed
// 32-bit limit that DA_MaxRowBufferLength marks.
inline constexpr const Char* SDA_RowBufferTooLarge = u"Row buffer too large: %s bytes";
// Format fills the placeholders in order: an integer length first, then one text argument.
inline constexpr const Char* SDA_InvalidColumnLength = u"Invalid column length %d: %s";
inline constexpr const Char* SDA_NoCurrentBuffer = u"CurBuffer is not available";
inline constexpr const Char* SDA_CurBufferFieldsOnly = u"CurBuffer is for fields only";
inline constexpr const Char* SDA_CurBufferNeedsNode = u"CurBuffer requires a record node";
inline constexpr const Char* SDA_NoRecordDataToLoad = u"No record data to load";

// Column creation and lookup
inline constexpr const Char* SDA_MustCreateColumn = u"Must create a TDA_Column instance";
// Filled with the numeric type code through %d.
inline constexpr const Char* SDA_UnsupportedColumnType = u"Unsupported column type: %d";
inline constexpr const Char* SDA_FieldNoNotFound = u"FieldNo: %d not found";
inline constexpr const Char* SDA_FieldNameNotFound = u"FieldName: %s not found";

// Columns
inline constexpr const Char* SDA_NotImplementedAtThisLevel = u"Not implemented at this level";
// The %s here and in the next message each receive one text argument.
inline constexpr const Char* SDA_CannotAssignTo = u"Cannot assign to %s";
inline constexpr const Char* SDA_CannotAssignFrom = u"Cannot assign from %s";
inline constexpr const Char* SDA_UnexpectedBooleanValue = u"Unexpected Boolean Value";
inline constexpr const Char* SDA_UnsupportedConversion = u"Unsupported conversion";
inline constexpr const Char* SDA_InvalidColData = u"Invalid ColData";
// This message and the Boolean conversion message end in a colon because the details are appended
// after them.
inline constexpr const Char* SDA_StringTruncation = u"String truncation:";
// Takes three text arguments: what was too long, then the expected count and the found count, with
// both counts already turned into text.
inline constexpr const Char* SDA_TextTooLong =
    u"%s too long: %s characters expected but %s characters found";
// Takes two text arguments: what was checked, then the name of the character set.
inline constexpr const Char* SDA_TextNotInCharSet =
    u"%s: the value holds characters that character set %s cannot store";
inline constexpr const Char* SDA_InvalidBooleanConversion = u"Invalid Boolean string conversion:";
inline constexpr const Char* SDA_ValueOutOfRange = u"Value out of range";
inline constexpr const Char* SDA_InvalidSQLType = u"Invalid SQLType";
inline constexpr const Char* SDA_IntegerOverflow = u"Integer overflow";
inline constexpr const Char* SDA_Int64Overflow = u"Int64 overflow";
inline constexpr const Char* SDA_InvalidCharInString = u"Invalid character in string";
inline constexpr const Char* SDA_Overflow = u"Overflow";
// StrToInt128 raises this with the whole input, untrimmed, inside the quotes; it raises the
// overflow message below the same way once the digits pass the signed 128-bit range.
inline constexpr const Char* SDA_InvalidInt128 = u"'%s' is not a valid 128-bit integer value";
inline constexpr const Char* SDA_Int128Overflow = u"'%s' is out of the 128-bit integer range";
// StrToDecFloat raises this with the input as given; it raises the overflow message below when the
// exponent cannot be brought within range.
inline constexpr const Char* SDA_InvalidDecFloat = u"'%s' is not a valid decimal floating value";
inline constexpr const Char* SDA_DecFloatOverflow = u"'%s' is out of the decimal floating range";
// KindOf fills this with the byte size it was given; it accepts only 8 and 16.
inline constexpr const Char* SDA_InvalidDecFloatSize = u"Invalid decimal floating size: %d";
// %d takes the time zone number.
inline constexpr const Char* SDA_UnknownTimeZone =
    u"Time zone %d has no offset here: read it in the extended form";
// %s takes one text argument.
inline constexpr const Char* SDA_ArrayBoundsNotFound = u"Array bounds of %s could not be looked up";
inline constexpr const Char* SDA_SliceBufferTooSmall = u"Slice buffer too small";
inline constexpr const Char* SDA_UnableToSaveGraphic = u"Unable to save to Graphic";
inline constexpr const Char* SDA_StringsRequired = u"A string list is required";
