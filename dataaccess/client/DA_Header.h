// The client API's declarations as the data-access core uses them, and the helpers over SQL
// descriptor areas (an XSQLDA header followed by one XSQLVAR entry per column).
//
// The client library's own header supplies the version-1 layouts (XSQLDA, XSQLVAR), the type,
// information-item and BLR codes and the dialect constants under their published names. The
// version-2 layout (longer names and a precision field) is declared here; the client in use
// knows only version 1, so version-2 areas are those the library builds for itself. Every
// helper takes an area typed as version 1 and reads its `version` field to pick the layout.
//
// Sizes are those of this platform's pointer width: an entry holds two pointers (data and
// null indicator), so nothing here assumes the byte offsets of a 32-bit client.
#pragma once

#include <cstddef>
#include <type_traits>

#include <ibase.h>

#include "System.h"

// The client header's one-argument XSQLDA_LENGTH is replaced by a function that also knows
// version 2; called with one argument it still gives the version-1 size.
#undef XSQLDA_LENGTH

constexpr SmallInt SQLDA_VERSION2 = 2;
constexpr Integer METADATALENGTH_V1 = 32;
constexpr Integer METADATALENGTH_V2 = 68;

using XSQLVAR_V1 = XSQLVAR;
using XSQLDA_V1 = XSQLDA;
using PXSQLDA = XSQLDA*;
using PXSQLVAR = XSQLVAR*;

struct XSQLVAR_V2 {
  ISC_SHORT sqltype;  // type code; the low bit set means the column may be null
  ISC_SHORT sqlscale;
  ISC_SHORT sqlprecision;
  ISC_SHORT sqlsubtype;
  ISC_SHORT sqllen;    // bytes of data
  ISC_SCHAR* sqldata;  // the value
  ISC_SHORT* sqlind;   // 16-bit null indicator: -1 null, 0 a value
  ISC_SHORT sqlname_length;
  ISC_SCHAR sqlname[METADATALENGTH_V2];
  ISC_SHORT relname_length;
  ISC_SCHAR relname[METADATALENGTH_V2];
  ISC_SHORT ownname_length;
  ISC_SCHAR ownname[METADATALENGTH_V2];
  ISC_SHORT aliasname_length;
  ISC_SCHAR aliasname[METADATALENGTH_V2];
};

struct XSQLDA_V2 {
  ISC_SHORT version;
  ISC_SCHAR sqldaid[8];
  ISC_LONG sqldabc;
  ISC_SHORT sqln;  // entries allocated
  ISC_SHORT sqld;  // entries the statement uses
  XSQLVAR_V2 sqlvar[1];
};
using PXSQLVAR_V2 = XSQLVAR_V2*;

// The version 2 blob descriptor of the client's version-2 calls (isc_blob_lookup_desc2 and
// its kin): the version-1 fields behind a version number, with the longer names. The Firebird 3
// client no longer declares or exports these calls; servers that describe statements with
// version 2 come with a client that does.
struct ISC_BLOB_DESC_V2 {
  short blob_desc_version;
  short blob_desc_subtype;
  short blob_desc_charset;
  short blob_desc_segment_size;
  ISC_UCHAR blob_desc_field_name[METADATALENGTH_V2];
  ISC_UCHAR blob_desc_relation_name[METADATALENGTH_V2];
};
inline constexpr short BLB_DESC_VERSION2 = 2;
static_assert(sizeof(ISC_BLOB_DESC_V2) == 144);
static_assert(offsetof(ISC_BLOB_DESC_V2, blob_desc_field_name) == 8);

// Both versions share the header, so an area can be read as version 1 until `version` says
// otherwise.
static_assert(offsetof(XSQLDA_V2, version) == offsetof(XSQLDA, version));
static_assert(offsetof(XSQLDA_V2, sqln) == offsetof(XSQLDA, sqln));
static_assert(offsetof(XSQLDA_V2, sqld) == offsetof(XSQLDA, sqld));
static_assert(offsetof(XSQLDA_V2, sqlvar) == offsetof(XSQLDA, sqlvar));
static_assert(sizeof(XSQLVAR_V1().sqlname) == METADATALENGTH_V1);

// Bytes of an area with n entries: the shared header and n entries of the version's layout.
// Any other version raises "Invalid SQLDAVersion: <version>".
Integer XSQLDA_LENGTH(SmallInt n, SmallInt Version = SQLDA_VERSION1);

// A zero-filled area of n entries with version, sqln and sqld set. The caller frees it with
// std::free.
XSQLDA* isc_MakeSQLDA(SmallInt n, SmallInt Version);

// Entry access. An index outside 0 .. sqln - 1 raises "Invalid SQLVAR index". For an area of
// an unknown version the setter stores nothing and the getter leaves its outputs alone.
void isc_SetSQLVAR(XSQLDA* sqlda, Integer Index, SmallInt SQLType, SmallInt SQLSubType,
                   SmallInt SQLScale, SmallInt SQLLen, ISC_SHORT* SQLInd, void* SQLData);
void isc_GetSQLVAR(const XSQLDA* sqlda, Integer Index, SmallInt& SQLType, SmallInt& SQLSubType,
                   SmallInt& SQLScale, SmallInt& SQLLen, ISC_SHORT*& SQLInd, void*& SQLData);
// The entry's type code; 0 for an area of an unknown version.
SmallInt isc_GetSQLType(const XSQLDA* sqlda, Integer Index);

// Text into a CHAR or VARCHAR entry, encoded in the entry's character set (sqlsubtype's low
// byte) and cut to sqllen bytes; sets the indicator to 0 first. Other types raise
// "Unsupported data type".
void isc_SetSQLVarAsString(XSQLDA* sqlda, Integer Index, const String& Text);
// A nullable CHAR (trailing blanks and control characters removed) or VARCHAR entry as text;
// a NULL value reads as empty text. Other types, the non-nullable forms included, raise
// "Unsupported data type".
String isc_GetSQLVarAsString(const XSQLDA* sqlda, Integer Index);

// Makes every entry nullable and returns the size of one row buffer for the area: per entry
// the indicator (2 bytes) and sqllen data bytes, CHAR and VARCHAR 2 bytes more.
Integer isc_SQLDA_GetBufLen(XSQLDA* sqlda);
// Points every entry's indicator and data into Buffer, in entry order, and marks every value
// null. Buffer must hold isc_SQLDA_GetBufLen bytes. Indicators are not aligned: read and write
// them with memcpy.
void isc_SQLDA_SetBufPtr(XSQLDA* sqlda, void* Buffer);

// Advances P by Count bytes.
template <typename T>
inline void IncPointer(T*& P, Integer Count) {
  if (Count != 0) {
    using TByte = std::conditional_t<std::is_const_v<T>, const char, char>;
    P = reinterpret_cast<T*>(reinterpret_cast<TByte*>(P) + Count);
  }
}

// Writes Value as 4 bytes, least significant first, and moves the cursor past them (service
// parameter blocks).
void add_spb_numeric(char*& p, Integer Value);
