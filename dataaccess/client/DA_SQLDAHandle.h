// Owning handles for SQL descriptor areas, and typed access to one variable of either layout.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DA_Header.h"

struct TDA_SQLDAFree {
  void operator()(XSQLDA* P) const noexcept { std::free(P); }
};
// An area that frees itself; the only owner of every descriptor a row builds.
using TDA_SQLDAHandle = std::unique_ptr<XSQLDA, TDA_SQLDAFree>;

// A zero-filled area of n variables in the given layout; sqld is set to n.
inline TDA_SQLDAHandle MakeSQLDAHandle(SmallInt n, SmallInt Version) {
  return TDA_SQLDAHandle(isc_MakeSQLDA(n, Version));
}

// The i-th variable of an area in its own layout (no range check: callers index below sqln).
inline XSQLVAR_V1* SQLDAVarV1(XSQLDA* P, Integer i) { return &P->sqlvar[i]; }
inline XSQLVAR_V2* SQLDAVarV2(XSQLDA* P, Integer i) {
  return &reinterpret_cast<XSQLDA_V2*>(P)->sqlvar[i];
}

// Reads and writes the fields both layouts share, through whichever pointer is set.
struct TDA_VarRef {
  XSQLVAR_V1* V1 = nullptr;
  XSQLVAR_V2* V2 = nullptr;

  static TDA_VarRef At(XSQLDA* P, Integer i) {
    TDA_VarRef r;
    if (!P) return r;
    if (P->version == SQLDA_VERSION1)
      r.V1 = SQLDAVarV1(P, i);
    else if (P->version == SQLDA_VERSION2)
      r.V2 = SQLDAVarV2(P, i);
    return r;
  }
  bool Valid() const { return V1 || V2; }
#define DA_VARREF_FIELD(Type, Name)                                                  \
  Type Name() const { return V1 ? V1->Name : V2 ? V2->Name : static_cast<Type>(0); } \
  void Set_##Name(Type v) const {                                                    \
    if (V1)                                                                          \
      V1->Name = v;                                                                  \
    else if (V2)                                                                     \
      V2->Name = v;                                                                  \
  }
  DA_VARREF_FIELD(ISC_SHORT, sqltype)
  DA_VARREF_FIELD(ISC_SHORT, sqlscale)
  DA_VARREF_FIELD(ISC_SHORT, sqlsubtype)
  DA_VARREF_FIELD(ISC_SHORT, sqllen)
  DA_VARREF_FIELD(ISC_SCHAR*, sqldata)
  DA_VARREF_FIELD(ISC_SHORT*, sqlind)
#undef DA_VARREF_FIELD
  // A name field as raw bytes: its length when not negative, else up to the first zero byte,
  // never beyond the field.
  RawByteString SQLName() const {
    return V1   ? Raw(V1->sqlname, V1->sqlname_length, sizeof V1->sqlname)
           : V2 ? Raw(V2->sqlname, V2->sqlname_length, sizeof V2->sqlname)
                : RawByteString();
  }
  RawByteString RelName() const {
    return V1   ? Raw(V1->relname, V1->relname_length, sizeof V1->relname)
           : V2 ? Raw(V2->relname, V2->relname_length, sizeof V2->relname)
                : RawByteString();
  }
  RawByteString OwnName() const {
    return V1   ? Raw(V1->ownname, V1->ownname_length, sizeof V1->ownname)
           : V2 ? Raw(V2->ownname, V2->ownname_length, sizeof V2->ownname)
                : RawByteString();
  }
  RawByteString AliasName() const {
    return V1   ? Raw(V1->aliasname, V1->aliasname_length, sizeof V1->aliasname)
           : V2 ? Raw(V2->aliasname, V2->aliasname_length, sizeof V2->aliasname)
                : RawByteString();
  }
  // Stores bytes into a name field, cut to the field; Length -1 or 0 leaves the field empty.
  void SetName(Integer Which, const RawByteString& Bytes, ISC_SHORT EmptyLength = 0) const;

private:
  static RawByteString Raw(const ISC_SCHAR* P, ISC_SHORT Len, std::size_t Max) {
    std::size_t n = 0;
    if (Len >= 0)
      n = std::min<std::size_t>(static_cast<std::size_t>(Len), Max);
    else
      while (n < Max && P[n] != 0) ++n;
    return RawByteString(reinterpret_cast<const char*>(P), n);
  }
};

// Which name field SetName writes.
constexpr Integer DA_VarSQLName = 0;
constexpr Integer DA_VarRelName = 1;
constexpr Integer DA_VarOwnName = 2;
constexpr Integer DA_VarAliasName = 3;

inline void TDA_VarRef::SetName(Integer Which, const RawByteString& Bytes,
                                ISC_SHORT EmptyLength) const {
  auto put = [&](ISC_SHORT& Len, ISC_SCHAR* Field, std::size_t Max) {
    std::memset(Field, 0, Max);
    std::size_t n = std::min(Bytes.size(), Max);
    std::memcpy(Field, Bytes.data(), n);
    Len = n ? static_cast<ISC_SHORT>(n) : EmptyLength;
  };
  if (V1) {
    switch (Which) {
      case DA_VarSQLName: put(V1->sqlname_length, V1->sqlname, sizeof V1->sqlname); break;
      case DA_VarRelName: put(V1->relname_length, V1->relname, sizeof V1->relname); break;
      case DA_VarOwnName: put(V1->ownname_length, V1->ownname, sizeof V1->ownname); break;
      default: put(V1->aliasname_length, V1->aliasname, sizeof V1->aliasname); break;
    }
  } else if (V2) {
    switch (Which) {
      case DA_VarSQLName: put(V2->sqlname_length, V2->sqlname, sizeof V2->sqlname); break;
      case DA_VarRelName: put(V2->relname_length, V2->relname, sizeof V2->relname); break;
      case DA_VarOwnName: put(V2->ownname_length, V2->ownname, sizeof V2->ownname); break;
      default: put(V2->aliasname_length, V2->aliasname, sizeof V2->aliasname); break;
    }
  }
}
