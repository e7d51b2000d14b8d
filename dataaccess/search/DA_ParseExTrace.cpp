/*
 * Turns the columns of a descriptor area into trace text, one line per column. GetParamBuffers
 * walks the area, builds each column's qualified name, and gets its value from BufferK. BufferK
 * picks a formatter by SQL type, and most formatters put their NULL and NIL checks through
 * Checked. Every formatter reads a column through TDA_VarRef, so the exported twins serve both
 * descriptor versions with one body and only read the buffers. GetDPBTrace walks a parameter
 * block's item, length and value triples on its own.
 */
#include "DA_ParseExTrace.h"

#include <cstring>

#include "CodePages.h"
#include "DA_Parse.h"
#include "DA_SQLDAHandle.h"
#include "DA_SearchConsts.h"
#include "DA_TraceSecrets.h"
#include "DA_Utils.h"
#include "DA_UtilsISC.h"
#include "DateUtils.h"
#include "FloatConv.h"
#include "SysUtils.h"

namespace {

// Copies sizeof(T) bytes into a local, so a value at any alignment in a row buffer is read without
// casting the data pointer to T.
template <class T>
T Read(const void* P) {
  T V;
  std::memcpy(&V, P, sizeof V);
  return V;
}

// The column's raw bytes become text in the system ANSI code page, and the count comes from the
// caller.
String Decoded(const char* P, std::size_t n) {
  return CodePageToString(RawByteString(P, n), SystemAnsiCodePage());
}

SmallInt IndOf(TDA_VarRef V) { return V.sqlind() ? *V.sqlind() : 0; }
// A value counts as NULL only when the column is nullable (sqltype bit 0 set) and its indicator
// reads -1.
bool IsNullValue(TDA_VarRef V) { return (V.sqltype() & 1) && V.sqlind() && *V.sqlind() == -1; }

// The "<NULL>" and "<NIL>" checks, then the value, then the "<n> " rule.
template <class F>
String Checked(TDA_VarRef V, bool NRule, F&& Text) {
  if (IsNullValue(V)) return u"<NULL>";
  if (!V.sqldata()) return u"<NIL>";
  String S = Text();
  // A non-nullable column whose indicator still reads -1 gets the "<n> " prefix, so the odd case
  // stays visible in the trace. QuadK passes NRule false and skips it.
  if (NRule && !(V.sqltype() & 1) && IndOf(V) == -1) S = u"<n> " + S;
  return S;
}

String Hex(TDA_VarRef V) {
  return Checked(V, true, [&] {
    // A negative sqllen is clamped to 0, so the text is just "$".
    return u"$" + UpperCase(BinaryToHexText(V.sqldata(), std::max<Integer>(V.sqllen(), 0)));
  });
}

String TwoDigits(Integer n) { return n < 10 ? u"0" + IntToStr(n) : IntToStr(n); }

String TimeText(ISC_TIME T) {
  // T counts ten-thousandths of a second. For example, T = 452960123 gives H 12, M 754 % 60 = 34,
  // S 45296 % 60 = 56 and F 123, which prints as "12:34:56.0123".
  const Integer H = static_cast<Integer>(T / 36000000), M = static_cast<Integer>(T / 600000 % 60),
                S = static_cast<Integer>(T / 10000 % 60), F = static_cast<Integer>(T % 10000);
  String R = TwoDigits(H) + u":" + TwoDigits(M) + u":" + TwoDigits(S);
  // A whole second shows no fraction. Any other fraction is zero-padded to four digits.
  if (F != 0) {
    String Frac = IntToStr(F);
    while (Frac.size() < 4) Frac = u"0" + Frac;
    R += u"." + Frac;
  }
  return R;
}

String DateText(ISC_DATE D) {
  return FormatDateTime(u"dd mmm yyyy", static_cast<TDateTime>(D - 15018));
}

String NumericK(TDA_VarRef V) {
  if (IsNullValue(V)) return u"<NULL>";
  if (!V.sqldata()) return u"<NIL>";
  // Bit 0 only marks nullability, so it is masked off before the type is compared.
  const SmallInt T = static_cast<SmallInt>(V.sqltype() & ~1);
  if (T == SQL_DOUBLE) return FloatToStr(static_cast<Extended>(Read<double>(V.sqldata())));
  if (T == SQL_FLOAT) return FloatToStr(static_cast<Extended>(Read<float>(V.sqldata())));
  Extended X;
  switch (T) {
    case SQL_LONG: X = Read<Integer>(V.sqldata()); break;
    case SQL_SHORT: X = Read<SmallInt>(V.sqldata()); break;
    case SQL_QUAD:
    case SQL_INT64: X = static_cast<Extended>(Read<Int64>(V.sqldata())); break;
    // Only the types listed above have a numeric reading. Any other type raises, with the raw
    // sqltype, nullable bit included.
    default: throw Exception(Format(SDA_UnsupportedTraceType, {static_cast<Integer>(V.sqltype())}));
  }
  // Divides once per step of negative scale. For example, 12345 at scale -2 gives 123.45, and a
  // scale of zero or above leaves X as read.
  for (Integer i = 0; i < -V.sqlscale(); ++i) X /= 10;
  String S = FloatToStr(X);
  // NumericK runs its own checks rather than Checked, but it adds the same "<n> " marker for a
  // non-nullable column whose indicator is -1.
  if (!(V.sqltype() & 1) && IndOf(V) == -1) S = u"<n> " + S;
  return S;
}

String FloatK(TDA_VarRef V) {
  return Checked(V, true,
                 [&] { return FloatToStr(static_cast<Extended>(Read<float>(V.sqldata()))); });
}
String DoubleK(TDA_VarRef V) {
  return Checked(V, true,
                 [&] { return FloatToStr(static_cast<Extended>(Read<double>(V.sqldata()))); });
}
String SmallintK(TDA_VarRef V) {
  return Checked(V, true, [&] { return IntToStr(Read<SmallInt>(V.sqldata())); });
}
String IntegerK(TDA_VarRef V) {
  return Checked(V, true, [&] { return IntToStr(Read<Integer>(V.sqldata())); });
}
String Int64K(TDA_VarRef V) {
  return Checked(V, true, [&] { return IntToStr(Read<Int64>(V.sqldata())); });
}
String BooleanK(TDA_VarRef V) {
  return Checked(V, true, [&] {
    // A one-byte boolean is read as its one byte, never past the column.
    const Integer B = V.sqllen() >= 2 ? Read<SmallInt>(V.sqldata())
                                      : static_cast<Integer>(static_cast<Byte>(*V.sqldata()));
    // Any stored number other than 1 or 0 is shown as "Undefined" rather than being forced to a
    // truth value.
    return B == 1 ? String(u"TRUE") : B == 0 ? String(u"FALSE") : String(u"Undefined");
  });
}
String DateTimeK(TDA_VarRef V) {
  return Checked(V, true, [&] {
    const SmallInt T = static_cast<SmallInt>(V.sqltype() & ~1);
    String R;
    if (T == SQL_TIMESTAMP) {
      const ISC_TIMESTAMP TS = Read<ISC_TIMESTAMP>(V.sqldata());
      R = DateText(TS.timestamp_date);
      // A timestamp at exactly midnight shows its date alone.
      if (TS.timestamp_time != 0) R += u" " + TimeText(TS.timestamp_time);
    } else if (T == SQL_TYPE_TIME) {
      R = TimeText(Read<ISC_TIME>(V.sqldata()));
    } else if (T == SQL_TYPE_DATE) {
      R = DateText(Read<ISC_DATE>(V.sqldata()));
    }
    // The text is always quoted. A sub-type not handled above yields "''".
    return u"'" + R + u"'";
  });
}
String TextK(TDA_VarRef V) {
  return Checked(V, true, [&] {
    const std::size_t n = static_cast<std::size_t>(std::max<Integer>(V.sqllen(), 0));
    // The value as mkLitCriteria renders it with '#', followed by the declared byte length.
    return mkLitCriteria(Decoded(V.sqldata(), n), u'#') + u" (" + IntToStr(V.sqllen()) + u" bytes)";
  });
}
String VarTextK(TDA_VarRef V) {
  return Checked(V, true, [&] {
    // The first two bytes hold the actual length. Only min(length, sqllen) bytes after them are
    // shown, so a length of 5 in a 10-byte column prints "(5 of 10 bytes)".
    Integer L = Read<Word>(V.sqldata());
    const Integer Shown = std::min<Integer>(L, std::max<Integer>(V.sqllen(), 0));
    return mkLitCriteria(Decoded(V.sqldata() + 2, static_cast<std::size_t>(Shown)), u'#') + u" (" +
           IntToStr(L) + u" of " + IntToStr(V.sqllen()) + u" bytes)";
  });
}
String QuadK(TDA_VarRef V) {
  return Checked(V, false, [&] { return isc_quad_string(Read<ISC_QUAD>(V.sqldata())); });
}

String BufferK(TDA_VarRef V) {
  if (IsNullValue(V)) return u"<NULL>";
  if (!V.sqldata()) return u"<NIL>";
  const bool Scaled = V.sqlscale() != 0;
  String S;
  switch (V.sqltype() & ~1) {
    case SQL_VARYING: S = VarTextK(V); break;
    case SQL_TEXT: {
      const RawByteString F = V.SQLName(), A = V.AliasName();
      // A fixed text column named or aliased DB_KEY or RDB$DB_KEY is shown as hex, since its bytes
      // are a key rather than text.
      if (F == "DB_KEY" || F == "RDB$DB_KEY" || A == "DB_KEY" || A == "RDB$DB_KEY")
        S = u"DB_KEY " + Hex(V);
      else
        S = TextK(V);
      break;
    }
    case SQL_DOUBLE: S = DoubleK(V); break;
    case SQL_FLOAT: S = FloatK(V); break;
    case SQL_LONG: S = Scaled ? NumericK(V) : IntegerK(V); break;
    case SQL_SHORT: S = Scaled ? NumericK(V) : SmallintK(V); break;
    // A scaled QUAD is read as a number, and an unscaled one through isc_quad_string.
    case SQL_QUAD: S = Scaled ? NumericK(V) : u"QUAD " + QuadK(V); break;
    case SQL_INT64: S = Scaled ? NumericK(V) : Int64K(V); break;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIME:
    case SQL_TYPE_DATE: S = DateTimeK(V); break;
    case SQL_BLOB: S = u"BLOB ID " + QuadK(V); break;
    case SQL_ARRAY: S = u"ARRAY ID " + QuadK(V); break;
    case 590:
    case SQL_BOOLEAN: S = BooleanK(V); break;
    default: S = u"UNKNOWN " + Hex(V);
  }
  // The NULL case has already returned, so this prefix marks other non-zero indicators. For
  // example, a non-nullable column with indicator -1 reads "SQLIND:-1 <n> 42".
  if (V.sqlind() && *V.sqlind() != 0) S = u"SQLIND:" + IntToStr(*V.sqlind()) + u" " + S;
  return S;
}

String VarIdent3(const RawByteString& Bytes) {
  const String Name = Decoded(Bytes.data(), Bytes.size());
  if (Name.empty()) return Name;
  // A name stays bare only when it starts with A to Z and holds nothing but A to Z, digits, "_"
  // and "$". Otherwise it is double-quoted with its inner quotes doubled, so "my col" becomes
  // "\"my col\"".
  bool Plain = Name[0] >= u'A' && Name[0] <= u'Z';
  for (Char c : Name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$'))
      Plain = false;
  return Plain ? Name : u"\"" + StringReplace(Name, u"\"", u"\"\"", {rfReplaceAll}) + u"\"";
}

String Offset(const void* P, const void* Base) {
  const auto D = reinterpret_cast<const char*>(P) - reinterpret_cast<const char*>(Base);
  // A signed distance in bytes, so data lying before the base shows a leading "-".
  return D < 0 ? u"-" + IntToStr(static_cast<Int64>(-D)) : IntToStr(static_cast<Int64>(D));
}
// A hex address padded to at least eight digits.
String Addr(const void* P) { return IntToHex(reinterpret_cast<UInt64>(P), 8); }

}  // namespace

// Each name gets a V1 and a V2 overload. Each one wraps its descriptor in a TDA_VarRef with the
// other pointer null and calls the same formatter.
#define DA_TRACE_TWINS(Name, Impl)                                    \
  String Name(XSQLVAR_V1* V) { return Impl(TDA_VarRef{V, nullptr}); } \
  String Name(XSQLVAR_V2* V) { return Impl(TDA_VarRef{nullptr, V}); }
DA_TRACE_TWINS(GetBuffer, BufferK)
DA_TRACE_TWINS(GetNumericBuffer, NumericK)
DA_TRACE_TWINS(GetFloatBuffer, FloatK)
DA_TRACE_TWINS(GetDoubleBuffer, DoubleK)
DA_TRACE_TWINS(GetSmallintBuffer, SmallintK)
DA_TRACE_TWINS(GetBooleanBuffer, BooleanK)
DA_TRACE_TWINS(GetIntegerBuffer, IntegerK)
DA_TRACE_TWINS(GetInt64Buffer, Int64K)
DA_TRACE_TWINS(GetDateTimeBuffer, DateTimeK)
DA_TRACE_TWINS(GetTextBuffer, TextK)
DA_TRACE_TWINS(GetVarTextBuffer, VarTextK)
DA_TRACE_TWINS(GetHexBuffer, Hex)
DA_TRACE_TWINS(GetQUADBuffer, QuadK)
#undef DA_TRACE_TWINS

String GetSQLType(Integer sqltype) {
  const Integer T = sqltype & ~1;
  const Char* N = nullptr;
  switch (T) {
    case 448: N = u"VARYING"; break;
    case 452: N = u"TEXT"; break;
    case 480: N = u"DOUBLE"; break;
    case 482: N = u"FLOAT"; break;
    case 496: N = u"LONG"; break;
    case 500: N = u"SHORT"; break;
    case 510: N = u"TIMESTAMP"; break;
    case 520: N = u"BLOB"; break;
    case 530: N = u"D_FLOAT"; break;
    case 540: N = u"ARRAY"; break;
    case 550: N = u"QUAD"; break;
    case 560: N = u"TYPE_TIME"; break;
    case 570: N = u"TYPE_DATE"; break;
    case 580: N = u"INT64"; break;
    case 590:
    case 32764: N = u"BOOLEAN"; break;
    default: return IntToStr(sqltype);
  }
  // The nullable bit only decides the suffix. For example, 496 gives "LONG[!null]" and 497 gives
  // "LONG", while an unknown type returns its number with the bit unchanged.
  return String(N) + ((sqltype & 1) == 0 ? u"[!null]" : u"");
}

bool IsSecretTraceName(const String& Name) { return IsPasswordLikeName(Name); }

String GetParamBuffers(XSQLDA* aSQLDA, bool WithOwnerNames) {
  if (!aSQLDA) return String();
  if (aSQLDA->version != SQLDA_VERSION1 && aSQLDA->version != SQLDA_VERSION2)
    throw Exception(String(SDA_InvalidSQLDAVersionTrace) + IntToStr(aSQLDA->version));
  String R = u" Version " + IntToStr(aSQLDA->version) + u" SQLd " + IntToStr(aSQLDA->sqld) +
             u" SQLn " + IntToStr(aSQLDA->sqln);
  // Only entries that are both allocated (sqln) and described (sqld) are read.
  const Integer Count = std::min<Integer>(aSQLDA->sqln, aSQLDA->sqld);
  const void* Base = nullptr;
  for (Integer i = 0; i < Count; ++i) {
    const TDA_VarRef V = TDA_VarRef::At(aSQLDA, i);
    // The distances count from the first indicator (its entry reads 0): a row buffer begins
    // with it, so the numbers are positions in that buffer. The base line shows that entry's
    // data, the first value a reader looks for.
    if (!Base && V.sqlind()) {
      Base = V.sqlind();
      R += u" BasePtr: " + Addr(V.sqldata());
    }
    String Name;
    auto Part = [&Name](const String& P) {
      if (P.empty()) return;
      // Parts join with "." and empty ones are skipped. For example, relation EMP, name NAME and
      // alias N give EMP.NAME[N].
      Name += (Name.empty() ? u"" : u".") + P;
    };
    if (WithOwnerNames) Part(VarIdent3(V.OwnName()));
    Part(VarIdent3(V.RelName()));
    Part(VarIdent3(V.SQLName()));
    if (V.AliasName() != V.SQLName() && !V.AliasName().empty()) {
      const String A = u"[" + VarIdent3(V.AliasName()) + u"]";
      // With no SQL name, the bracketed alias still gets a dot after the qualifier, as in EMP.[N].
      Name += (!Name.empty() && V.SQLName().empty() ? u"." : u"") + A;
    }
    // The value is hidden when either the SQL name or the alias looks like a password, so renaming
    // a column in the select does not expose it.
    const bool Secret = IsSecretTraceName(Decoded(V.SQLName().data(), V.SQLName().size())) ||
                        IsSecretTraceName(Decoded(V.AliasName().data(), V.AliasName().size()));
    R += u"\r\n  " + Name + u" = " + (Secret ? String(u"<hidden>") : BufferK(V)) + u"    < " +
         GetSQLType(V.sqltype()) + u" SubType: " + IntToStr(V.sqlsubtype()) + u" Len: " +
         IntToStr(V.sqllen()) + u" Scale: " + IntToStr(V.sqlscale());
    const char* Ind = reinterpret_cast<const char*>(V.sqlind());
    const char* Data = V.sqldata();
    if (Base && Ind) {
      // When the data directly follows its two-byte indicator, one offset describes both.
      if (Data == Ind + 2)
        R += u" Data Offset: " + Offset(Ind, Base);
      else
        R += u" Ind/SQL Data Offsets: " + Offset(Ind, Base) + u"/" + Offset(Data, Base);
    } else if (Ind || Data) {
      if (Ind && Data == Ind + 2)
        R += u" SQL Data: " + Addr(Data);
      else
        R += u" Ind/SQL Data: " + Addr(Ind) + u"/" + Addr(Data);
    } else {
      R += u" Data: <nil>";
    }
    R += u" >";
  }
  return R;
}

String GetDPBTrace(const char* DPB, Integer Length) {
  String R;
  if (!DPB || Length <= 0) return R;
  // Byte 0 is the version. Each item after it is an item byte, a length byte and that many value
  // bytes.
  Integer i = 1;  // the version byte first
  R = u"DPB version " + IntToStr(static_cast<Byte>(DPB[0]));
  while (i + 1 < Length) {
    const Byte Item = static_cast<Byte>(DPB[i]);
    const Integer L = static_cast<Byte>(DPB[i + 1]);
    // A truncated last item stops the walk rather than reading past Length.
    if (i + 2 + L > Length) break;
    const bool Secret = Item == isc_dpb_password || Item == isc_dpb_password_enc;
    R += u"; " + IntToStr(Item) + u"=" +
         (Secret ? String(u"<hidden>") : Decoded(DPB + i + 2, static_cast<std::size_t>(L)));
    i += 2 + L;
  }
  return R;
}
