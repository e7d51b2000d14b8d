// Helpers over SQL descriptor areas of both layouts.
#include "DA_Header.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "DA_HeaderConsts.h"
#include "DA_Utils.h"
#include "Exceptions.h"
#include "SysUtils.h"

namespace {

// Both layouts share the header up to sqlvar, so entry i of either version lies at this offset
// plus i times that version's entry size.
constexpr std::size_t EntriesOffset = offsetof(XSQLDA, sqlvar);

template <typename TVar>
TVar* VarAt(XSQLDA* sqlda, Integer Index) {
  // For example, index 2 of a version-2 area is EntriesOffset + 2 * sizeof(XSQLVAR_V2) bytes past
  // the area's start.
  return reinterpret_cast<TVar*>(reinterpret_cast<char*>(sqlda) + EntriesOffset) + Index;
}

template <typename TVar>
const TVar* VarAt(const XSQLDA* sqlda, Integer Index) {
  return reinterpret_cast<const TVar*>(reinterpret_cast<const char*>(sqlda) + EntriesOffset) +
         Index;
}

// The bound is sqln, the entries allocated, not sqld, the entries the statement uses.
void CheckIndex(const XSQLDA* sqlda, Integer Index) {
  // Negative indexes are refused too: they would address memory before the entries.
  if (Index < 0 || Index >= sqlda->sqln) throw Exception(SDA_InvalidSQLVARIndex);
}

template <typename TVar>
void SetVar(TVar* v, SmallInt SQLType, SmallInt SQLSubType, SmallInt SQLScale, SmallInt SQLLen,
            ISC_SHORT* SQLInd, void* SQLData) {
  v->sqltype = SQLType;
  v->sqlsubtype = SQLSubType;
  v->sqlscale = SQLScale;
  v->sqllen = SQLLen;
  v->sqlind = SQLInd;
  v->sqldata = static_cast<ISC_SCHAR*>(SQLData);
}

template <typename TVar>
void GetVar(const TVar* v, SmallInt& SQLType, SmallInt& SQLSubType, SmallInt& SQLScale,
            SmallInt& SQLLen, ISC_SHORT*& SQLInd, void*& SQLData) {
  SQLType = v->sqltype;
  SQLSubType = v->sqlsubtype;
  SQLScale = v->sqlscale;
  SQLLen = v->sqllen;
  SQLInd = v->sqlind;
  SQLData = v->sqldata;
}

// Indicators and VARCHAR length words sit wherever the packed row buffer puts them, so they
// are moved byte-wise rather than through a typed pointer.
void PutShort(void* At, ISC_SHORT Value) { std::memcpy(At, &Value, sizeof Value); }
ISC_SHORT GetShort(const void* At) {
  ISC_SHORT v;
  std::memcpy(&v, At, sizeof v);
  return v;
}

// Going through Word first keeps a negative subtype in 0..255. For example, a subtype of 0x0104
// gives character set 4.
Word CharSetOf(SmallInt SQLSubType) { return static_cast<Word>(SQLSubType) % 256; }

template <typename TVar>
Integer BufLen(XSQLDA* sqlda) {
  Integer Result = 0;
  for (Integer i = 0; i < sqlda->sqln; ++i) {
    TVar* v = VarAt<TVar>(sqlda, i);
    // This sets the low bit of every even type code, which alters the area, so a later SetBufPtr
    // and the string getter see only the nullable forms.
    if ((v->sqltype & 1) == 0) ++v->sqltype;
    // A negative sqllen counts as zero data bytes, and the two bytes are the indicator.
    Result += std::max<Integer>(v->sqllen, 0) + 2;
    // For example, VARCHAR with sqllen 10 takes 2 + 10 + 2 = 14 bytes. SetBufPtr skips the extra
    // two only for VARCHAR, so a CHAR entry's last two bytes go unused.
    if (v->sqltype == SQL_VARYING + 1 || v->sqltype == SQL_TEXT + 1) Result += 2;
  }
  return Result;
}

template <typename TVar>
void SetBufPtr(XSQLDA* sqlda, char* Cursor) {
  for (Integer i = 0; i < sqlda->sqln; ++i) {
    TVar* v = VarAt<TVar>(sqlda, i);
    v->sqlind = reinterpret_cast<ISC_SHORT*>(Cursor);
    PutShort(Cursor, -1);
    Cursor += 2;
    // For VARCHAR, sqldata points at the length word and the characters follow two bytes later,
    // the layout isc_SetSQLVarAsString and isc_GetSQLVarAsString use.
    v->sqldata = Cursor;
    Cursor += std::max<Integer>(v->sqllen, 0);
    if (v->sqltype == SQL_VARYING || v->sqltype == SQL_VARYING + 1) Cursor += 2;
  }
}

}  // namespace

Integer XSQLDA_LENGTH(SmallInt n, SmallInt Version) {
  switch (Version) {
    // With n = 0 the size is EntriesOffset alone, a header with no entries.
    case SQLDA_VERSION1: return static_cast<Integer>(EntriesOffset + n * sizeof(XSQLVAR_V1));
    case SQLDA_VERSION2: return static_cast<Integer>(EntriesOffset + n * sizeof(XSQLVAR_V2));
    default: throw Exception(SDA_InvalidSQLDAVersionNo + IntToStr(Version));
  }
}

XSQLDA* isc_MakeSQLDA(SmallInt n, SmallInt Version) {
  Integer Len = XSQLDA_LENGTH(n, Version);
  auto* Result =
      static_cast<XSQLDA*>(Len > 0 ? std::calloc(1, static_cast<std::size_t>(Len)) : nullptr);
  if (!Result) throw EOutOfMemory(u"Out of memory");
  Result->version = Version;
  Result->sqln = n;
  // sqld starts equal to sqln, so every allocated entry counts as used until the caller lowers it.
  Result->sqld = n;
  return Result;
}

void isc_SetSQLVAR(XSQLDA* sqlda, Integer Index, SmallInt SQLType, SmallInt SQLSubType,
                   SmallInt SQLScale, SmallInt SQLLen, ISC_SHORT* SQLInd, void* SQLData) {
  CheckIndex(sqlda, Index);
  switch (sqlda->version) {
    case SQLDA_VERSION1:
      SetVar(VarAt<XSQLVAR_V1>(sqlda, Index), SQLType, SQLSubType, SQLScale, SQLLen, SQLInd,
             SQLData);
      break;
    case SQLDA_VERSION2:
      SetVar(VarAt<XSQLVAR_V2>(sqlda, Index), SQLType, SQLSubType, SQLScale, SQLLen, SQLInd,
             SQLData);
      break;
    default: break;
  }
}

void isc_GetSQLVAR(const XSQLDA* sqlda, Integer Index, SmallInt& SQLType, SmallInt& SQLSubType,
                   SmallInt& SQLScale, SmallInt& SQLLen, ISC_SHORT*& SQLInd, void*& SQLData) {
  CheckIndex(sqlda, Index);
  switch (sqlda->version) {
    case SQLDA_VERSION1:
      GetVar(VarAt<XSQLVAR_V1>(sqlda, Index), SQLType, SQLSubType, SQLScale, SQLLen, SQLInd,
             SQLData);
      break;
    case SQLDA_VERSION2:
      GetVar(VarAt<XSQLVAR_V2>(sqlda, Index), SQLType, SQLSubType, SQLScale, SQLLen, SQLInd,
             SQLData);
      break;
    default: break;
  }
}

SmallInt isc_GetSQLType(const XSQLDA* sqlda, Integer Index) {
  CheckIndex(sqlda, Index);
  switch (sqlda->version) {
    case SQLDA_VERSION1: return VarAt<XSQLVAR_V1>(sqlda, Index)->sqltype;
    case SQLDA_VERSION2: return VarAt<XSQLVAR_V2>(sqlda, Index)->sqltype;
    default: return 0;
  }
}

void isc_SetSQLVarAsString(XSQLDA* sqlda, Integer Index, const String& Text) {
  SmallInt SQLType = 0, SQLSubType = 0, SQLScale = 0, SQLLen = 0;
  ISC_SHORT* SQLInd = nullptr;
  void* SQLData = nullptr;
  isc_GetSQLVAR(sqlda, Index, SQLType, SQLSubType, SQLScale, SQLLen, SQLInd, SQLData);
  RawByteString Bytes = zozEncodeA(CharSetOf(SQLSubType), Text);
  if (SQLInd) PutShort(SQLInd, 0);
  const std::size_t Len = static_cast<std::size_t>(std::max<Integer>(SQLLen, 0));
  // For example, VARCHAR with sqllen 5 and text encoded as 7 bytes keeps the first 5 bytes and
  // writes length word 5.
  if (Bytes.size() > Len) Bytes.resize(Len);
  auto* Data = static_cast<char*>(SQLData);
  switch (SQLType) {
    case SQL_VARYING:
    case SQL_VARYING + 1:
      // The length word is in the machine's byte order, as the client reads it.
      PutShort(Data, static_cast<ISC_SHORT>(Bytes.size()));
      std::memcpy(Data + 2, Bytes.data(), Bytes.size());
      break;
    case SQL_TEXT:
    case SQL_TEXT + 1:
      // CHAR is padded with zero bytes, not blanks; the getter's TrimRight removes them again.
      std::memset(Data, 0, Len);
      std::memcpy(Data, Bytes.data(), Bytes.size());
      break;
    default: throw Exception(SDA_UnsupportedDataType);
  }
}

String isc_GetSQLVarAsString(const XSQLDA* sqlda, Integer Index) {
  SmallInt SQLType = 0, SQLSubType = 0, SQLScale = 0, SQLLen = 0;
  ISC_SHORT* SQLInd = nullptr;
  void* SQLData = nullptr;
  isc_GetSQLVAR(sqlda, Index, SQLType, SQLSubType, SQLScale, SQLLen, SQLInd, SQLData);
  // Only the nullable forms are accepted, the ones isc_SQLDA_GetBufLen leaves behind.
  if (SQLType != SQL_VARYING + 1 && SQLType != SQL_TEXT + 1)
    throw Exception(SDA_UnsupportedDataType);
  // A NULL value's data area holds whatever the last value left there.
  if (SQLInd && GetShort(SQLInd) < 0) return String();
  const auto* Data = static_cast<const char*>(SQLData);
  const Integer Len = std::max<Integer>(SQLLen, 0);
  if (SQLType == SQL_VARYING + 1) {
    // Never read past the entry's data area, whatever the length word says.
    Integer Used = std::min<Integer>(static_cast<Word>(GetShort(Data)), Len);
    return zozDecodeA(CharSetOf(SQLSubType),
                      RawByteString(Data + 2, static_cast<std::size_t>(Used)));
  }
  // CHAR always reads all sqllen bytes, padding included, before trimming.
  return TrimRight(
      zozDecodeA(CharSetOf(SQLSubType), RawByteString(Data, static_cast<std::size_t>(Len))));
}

Integer isc_SQLDA_GetBufLen(XSQLDA* sqlda) {
  // An area with no entries returns 0 before its version is checked, so an empty area of an
  // unknown version raises nothing.
  if (sqlda->sqln <= 0) return 0;
  switch (sqlda->version) {
    case SQLDA_VERSION1: return BufLen<XSQLVAR_V1>(sqlda);
    case SQLDA_VERSION2: return BufLen<XSQLVAR_V2>(sqlda);
    default: throw Exception(SDA_InvalidSQLDAVersion);
  }
}

void isc_SQLDA_SetBufPtr(XSQLDA* sqlda, void* Buffer) {
  // An unknown version points nothing into the buffer and raises nothing, unlike
  // isc_SQLDA_GetBufLen.
  switch (sqlda->version) {
    case SQLDA_VERSION1: SetBufPtr<XSQLVAR_V1>(sqlda, static_cast<char*>(Buffer)); break;
    case SQLDA_VERSION2: SetBufPtr<XSQLVAR_V2>(sqlda, static_cast<char*>(Buffer)); break;
    default: break;
  }
}

void add_spb_numeric(char*& p, Integer Value) {
  const auto u = static_cast<Cardinal>(Value);
  // For example, 0x01020304 is written as bytes 04 03 02 01. A negative value goes in as its
  // two's-complement Cardinal bits.
  for (int i = 0; i < 4; ++i) *p++ = static_cast<char>((u >> (8 * i)) & 0xFF);
}
