/*
 * Converts single elements and whole slices of server array columns between the raw bytes the
 * client library exchanges and either Variants or a parenthesised text form. Shape helpers read
 * the dimension bounds of an array descriptor, in either of two descriptor versions, to give
 * element counts, byte lengths, positions and narrowed slice descriptors. Element readers and
 * writers switch on the descriptor's data type. Slice functions walk every position in order, last
 * dimension fastest, through IncrementCurEle, and pull or push one element buffer at a time
 * through a caller-supplied reader or writer. A macro stamps out one set of entry points per
 * descriptor version, and the Sys dispatchers pick the second version when it is given.
 */
#include "DA_ArraySlices.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "DA_BlobsConsts.h"
#include "DA_Parse.h"
#include "DA_Utils.h"
#include "DA_UtilsISC.h"
#include "DateUtils.h"
#include "FloatConv.h"

namespace {

// The numbers of floating and scaled elements are written and read with "." as the decimal
// separator whatever the locale: in the slice text "," separates the elements, so a locale's
// decimal comma made a text that could not be read back.
const TFormatSettings& NumberFormat() {
  // Built once on first use; the same settings serve both FloatToStr when writing and StrToFloat
  // when reading, so a written slice parses back.
  static const TFormatSettings Fs = TFormatSettings::Invariant();
  return Fs;
}

// The descriptor fields both versions share, read the same way.
template <class D>
Integer Dims(const D& Desc) {
  return Desc.array_desc_dimensions;
}
template <class D>
Integer Lower(const D& Desc, Integer i) {
  return Desc.array_desc_bounds[i].array_bound_lower;
}
template <class D>
Integer Upper(const D& Desc, Integer i) {
  return Desc.array_desc_bounds[i].array_bound_upper;
}

// These are the element types whose text form is quoted in the slice text: dates, times,
// timestamps and every text type. Numbers and booleans are written bare.
bool IsQuotedType(Byte T) {
  switch (T) {
    case blr_sql_date:
    case blr_sql_time:
    case blr_text:
    case blr_text2:
    case blr_timestamp:
    case blr_varying:
    case blr_varying2:
    case blr_cstring:
    case blr_cstring2: return true;
    default: return false;
  }
}

// Fixed text is padded out to its slot, while varying text ends at a zero byte; see ElementStr and
// PutStr.
bool IsFixedText(Byte T) {
  return T == blr_text || T == blr_text2 || T == blr_cstring || T == blr_cstring2;
}
bool IsVaryingText(Byte T) { return T == blr_varying || T == blr_varying2; }

String DecodeText(const RawByteString& Bytes, Integer CharID) {
  return zozDecodeA(static_cast<Word>(CharID), Bytes);
}
RawByteString EncodeText(const String& S, Integer CharID) {
  return zozEncodeA(static_cast<Word>(CharID), S);
}

// Uses memcpy rather than a pointer cast because element slots in the buffer need not be aligned
// for T.
template <class T>
T ReadAs(const Byte* P) {
  T V;
  std::memcpy(&V, P, sizeof V);
  return V;
}
template <class T>
void WriteAs(Byte* P, T V) {
  std::memcpy(P, &V, sizeof V);
}

// A fixed date number put beside a time-only value so the decoder is given a whole timestamp.
constexpr ISC_DATE ServerDayZero = 15018;

template <class D>
Integer ElementCount(const D& Desc) {
  // The product of the extents of every dimension, or 1 with no dimensions. Example: bounds
  // [1..3][0..4] give 3 * 5 = 15.
  Integer n = 1;
  for (Integer i = 0; i < Dims(Desc); ++i) n *= Upper(Desc, i) - Lower(Desc, i) + 1;
  return n;
}

template <class D>
Integer ElementNo(const D& Desc, const TDA_DimTable& Pos) {
  // Row-major with the last dimension fastest, counted from 1; 0 means Pos lies outside a bound.
  // Example: with bounds [1..3][1..4] and Pos (2, 3), the last dimension adds 1 * 2 and the stride
  // becomes 4; the first adds 4 * 1, so the result is 6 + 1 = 7.
  Integer Sum = 0, Stride = 1;
  for (Integer i = Dims(Desc) - 1; i >= 0; --i) {
    if (Pos[i] < Lower(Desc, i) || Pos[i] > Upper(Desc, i)) return 0;
    Sum += Stride * (Pos[i] - Lower(Desc, i));
    Stride *= Upper(Desc, i) - Lower(Desc, i) + 1;
  }
  return Sum + 1;
}

// Bytes of one element: the descriptor's length times the bytes per character of the text's
// character set (1 without one, CharID -1), plus the length word of varying text. The client
// library lays a slice out by a descriptor whose text length already counts those bytes; the
// array column hands it such a copy and keeps its own descriptor as looked up.
template <class D>
Integer ElementByteLen(const D& Desc, Integer CharID) {
  // GetBytesPerChar is floored at 1, so a set reporting 0 still gives a non-empty slot.
  const Integer Bpc =
      CharID >= 0 ? std::max<Integer>(GetBytesPerChar(static_cast<Word>(CharID)), 1) : 1;
  // Example: a varying element of declared length 10 in a set of 3 bytes per character takes 10 *
  // 3 + 2 = 32 bytes.
  Integer n = Desc.array_desc_length * Bpc;
  if (IsVaryingText(Desc.array_desc_dtype)) n += 2;
  return n;
}

template <class D>
Integer BufferLength(const D& Desc, Integer BytesPerChar) {
  // Whole-slice size using the caller's bytes per character rather than a looked-up value: element
  // size times ElementCount. Example: 12 elements of a 32-byte varying slot need 384 bytes.
  Integer n = Desc.array_desc_length * BytesPerChar;
  if (IsVaryingText(Desc.array_desc_dtype)) n += 2;
  return ElementCount(Desc) * n;
}

template <class D>
D SliceDescription(const D& Desc, const std::vector<Integer>& Dimensions) {
  // The list holds pairs (lower, upper) per dimension: an odd count, a single value among
  // them, names no slice. A descriptor has room for 16 dimensions; more pairs would be counted
  // but never stored, and every shape helper would then read bounds past the descriptor.
  if (Dimensions.size() % 2 != 0 || Dimensions.size() / 2 > 16)
    throw Exception(SDA_InvalidDimensions);
  // The copy keeps type, length and scale; only the dimension count and the leading bounds change,
  // so the result describes a sub-block of the same column.
  D R = Desc;
  R.array_desc_dimensions = static_cast<short>(Dimensions.size() / 2);
  for (std::size_t i = 0; i < Dimensions.size() / 2; ++i) {
    // Only narrowing is allowed: a pair reaching below the column's lower bound or above its upper
    // bound is refused.
    const Integer Lo = Dimensions[2 * i], Hi = Dimensions[2 * i + 1];
    if (Lo < Lower(Desc, static_cast<Integer>(i))) throw Exception(SDA_LowerDimOutOfBounds);
    if (Hi > Upper(Desc, static_cast<Integer>(i))) throw Exception(SDA_UpperDimOutOfBounds);
    R.array_desc_bounds[i].array_bound_lower = static_cast<short>(Lo);
    R.array_desc_bounds[i].array_bound_upper = static_cast<short>(Hi);
  }
  return R;
}

[[noreturn]] void Unsupported(Byte T, bool WithType) {
  // WithType appends the raw type number to the message; only PutStr asks for it.
  if (WithType) throw Exception(String(SDA_UnsupportedArrayVariant) + u": " + IntToStr(T));
  throw Exception(SDA_UnsupportedArrayVariant);
}

template <class D>
Extended ScaledValue(const D& Desc, Int64 Raw) {
  return ScaleExtended(static_cast<Extended>(Raw), Desc.array_desc_scale);
}

template <class D>
String ElementStr(const D& Desc, const Byte* P, Integer CharID, Byte Pad);

template <class D>
Variant ElementVar(const D& Desc, const Byte* P, Integer CharID, Byte Pad) {
  const Byte T = Desc.array_desc_dtype;
  // Any nonzero scale turns an integer into a double through ScaleExtended; scale 0 keeps the
  // integer's width, with the 64-bit one as long long.
  const bool Scaled = Desc.array_desc_scale != 0;
  switch (T) {
    case blr_short: {
      const SmallInt V = ReadAs<SmallInt>(P);
      return Scaled ? Variant(static_cast<double>(ScaledValue(Desc, V))) : Variant(V);
    }
    case blr_long: {
      const Integer V = ReadAs<Integer>(P);
      return Scaled ? Variant(static_cast<double>(ScaledValue(Desc, V))) : Variant(V);
    }
    case blr_int64: {
      const Int64 V = ReadAs<Int64>(P);
      return Scaled ? Variant(static_cast<double>(ScaledValue(Desc, V)))
                    : Variant(static_cast<long long>(V));
    }
    case blr_float: return Variant(static_cast<double>(ReadAs<float>(P)));
    case blr_d_float:
    case blr_double: return Variant(ReadAs<double>(P));
    case blr_sql_date:
      // A date-only value is decoded as a timestamp whose time part is 0.
      return VarFromDateTime(isc_decode_TDateTime(ISC_TIMESTAMP{ReadAs<ISC_DATE>(P), 0}));
    case blr_sql_time:
      return VarFromDateTime(
          isc_decode_TDateTime(ISC_TIMESTAMP{ServerDayZero, ReadAs<ISC_TIME>(P)}));
    case blr_timestamp: return VarFromDateTime(isc_decode_TDateTime(ReadAs<ISC_TIMESTAMP>(P)));
    case blr_text:
    case blr_text2:
    case blr_cstring:
    case blr_cstring2:
    case blr_varying:
    case blr_varying2: return Variant(ElementStr(Desc, P, CharID, Pad));
    // Type codes 17 and 21 are read as booleans, like blr_bool: 17 from a 16-bit word, the others
    // from one byte. 1 is true, 0 is false and anything else is Null.
    case 17: {
      const SmallInt V = ReadAs<SmallInt>(P);
      return V == 1 ? Variant(true) : V == 0 ? Variant(false) : Null();
    }
    case 21:
    case blr_bool: {
      const Byte V = *P;
      return V == 1 ? Variant(true) : V == 0 ? Variant(false) : Null();
    }
    default: Unsupported(T, false);
  }
}

template <class D>
String ElementStr(const D& Desc, const Byte* P, Integer CharID, Byte Pad) {
  const Byte T = Desc.array_desc_dtype;
  // Len is the slot size as laid out by ElementByteLen; the text reads below stay within it.
  const Integer Len = ElementByteLen(Desc, CharID);
  switch (T) {
    case blr_short:
    case blr_long:
    case blr_int64:
      // Unscaled integers as integers: a float text would lose the digits of a large BIGINT.
      if (Desc.array_desc_scale == 0)
        return IntToStr(T == blr_short  ? static_cast<Int64>(ReadAs<SmallInt>(P))
                        : T == blr_long ? static_cast<Int64>(ReadAs<Integer>(P))
                                        : ReadAs<Int64>(P));
      // Scaled integers fall through to the floating path and are printed from their scaled
      // double.
      [[fallthrough]];
    case blr_float:
    case blr_d_float:
    case blr_double: {
      const Variant V = ElementVar(Desc, P, CharID, Pad);
      return FloatToStr(static_cast<Extended>(V.AsDouble()), NumberFormat());
    }
    case blr_sql_date:
    case blr_sql_time:
    // Dates and times use DateTimeToStr with the default settings, unlike numbers, and PutStr
    // parses them back with StrToDateTime.
    case blr_timestamp: return DateTimeToStr(ElementVar(Desc, P, CharID, Pad).AsDateTime());
    case blr_text:
    case blr_text2:
    case blr_cstring:
    case blr_cstring2: {
      RawByteString B(reinterpret_cast<const char*>(P), static_cast<std::size_t>(Len));
      // A nonzero Pad replaces the trailing zero bytes with Pad, so text comes back padded to its
      // slot; Pad 0 strips those bytes instead. Example: a slot holding a, b and three zero bytes,
      // with Pad ' ', gives 'ab   '.
      if (Pad != 0)
        for (auto It = B.rbegin(); It != B.rend() && *It == 0; ++It) *It = static_cast<char>(Pad);
      else
        while (!B.empty() && B.back() == 0) B.pop_back();
      String Text = DecodeText(B, CharID);
      // A multi-byte set pads to the byte length: keep the declared number of characters.
      const Integer Bpc = CharID >= 0 ? GetBytesPerChar(static_cast<Word>(CharID)) : 1;
      // Example: declared length 3 in a set of 4 bytes per character gives Len 12. The text 'ab'
      // padded with single-byte spaces decodes to 12 characters and is cut back to 'ab '.
      if (Bpc > 1) {
        const std::size_t Chars = static_cast<std::size_t>(Len / Bpc);
        while (Text.size() > Chars && Text.back() == u' ') Text.pop_back();
      }
      return Text;
    }
    case blr_varying:
    case blr_varying2: {
      // The client hands varying elements over as zero-terminated text in a slot of the
      // declared length plus two bytes.
      std::size_t n = 0;
      while (n < static_cast<std::size_t>(Len) && P[n] != 0) ++n;
      // Decoding stops at the first zero byte, or at Len when there is none.
      return DecodeText(RawByteString(reinterpret_cast<const char*>(P), n), CharID);
    }
    case 17: {
      const SmallInt V = ReadAs<SmallInt>(P);
      // A stored -1, which PutStr writes for a blank value, reads back as UNKNOWN.
      return V == 1 ? u"TRUE" : V == 0 ? u"FALSE" : u"UNKNOWN";
    }
    case 21:
    case blr_bool: return *P == 1 ? u"TRUE" : *P == 0 ? u"FALSE" : u"UNKNOWN";
    default: Unsupported(T, false);
  }
}

// The boolean meaning of a text: 1, 0, -1 for blank (when allowed).
SmallInt BooleanOf(const String& S, bool BlankAllowed) {
  // The text is trimmed and upper-cased, so ' true ' and 'y' both give 1; any other non-blank text
  // throws, with the text in the message.
  const String U = Trim(UpperCase(stLitCriteria(S, u' ', true)));
  if (U == u"TRUE" || U == u"T" || U == u"Y" || U == u"1") return 1;
  if (U == u"FALSE" || U == u"F" || U == u"N" || U == u"0") return 0;
  if (U.empty()) {
    // Only the 16-bit type 17 passes BlankAllowed and so stores -1; the one-byte types refuse a
    // blank.
    if (BlankAllowed) return -1;
    throw Exception(SDA_InvalidBooleanVariant);
  }
  throw Exception(String(SDA_UnresolvedBoolean) + S);
}

template <class D>
void PutStr(const D& Desc, Byte* P, Integer CharID, Byte Pad, const String& S) {
  const Byte T = Desc.array_desc_dtype;
  const Integer Len = ElementByteLen(Desc, CharID);
  const bool Scaled = Desc.array_desc_scale != 0;
  // Numbers and dates use the trimmed text; the text types below take S as given, spaces included.
  const String Tr = Trim(S);
  // A blank gives 0. With a scale, the text is parsed as a float and converted using the negated
  // scale, so scale -2 passes 2; otherwise the text must be a whole integer.
  auto Int = [&](Int64& Out) {
    if (Tr.empty()) {
      Out = 0;
    } else if (Scaled) {
      Out = ExtendedToInt64(StrToFloat(Tr, NumberFormat()),
                            static_cast<SmallInt>(-Desc.array_desc_scale));
    } else {
      Out = StrToInt64(Tr);
    }
  };
  switch (T) {
    case blr_short: {
      Int64 V;
      Int(V);
      // The range is checked before the narrowing cast, so '40000' is refused rather than stored
      // as a wrapped value.
      if (V < -32768 || V > 32767) throw EConvertError(SDA_ElementOverflow);
      WriteAs<SmallInt>(P, static_cast<SmallInt>(V));
      return;
    }
    case blr_long: {
      Int64 V;
      Int(V);
      if (V < -2147483647LL - 1 || V > 2147483647LL) throw EConvertError(SDA_ElementOverflow);
      WriteAs<Integer>(P, static_cast<Integer>(V));
      return;
    }
    case blr_int64: {
      Int64 V;
      Int(V);
      WriteAs<Int64>(P, V);
      return;
    }
    case blr_float:
      // A blank text stores 0 for floating types, as it does for integers.
      WriteAs<float>(P, Tr.empty() ? 0.0f : static_cast<float>(StrToFloat(Tr, NumberFormat())));
      return;
    case blr_d_float:
    case blr_double:
      WriteAs<double>(P, Tr.empty() ? 0.0 : static_cast<double>(StrToFloat(Tr, NumberFormat())));
      return;
    case blr_sql_date: {
      ISC_TIMESTAMP TS;
      // Each date kind is encoded as a whole timestamp, and only the part the type holds is
      // stored.
      isc_encode_TDateTime(StrToDateTime(Tr), TS);
      WriteAs<ISC_DATE>(P, TS.timestamp_date);
      return;
    }
    case blr_sql_time: {
      ISC_TIMESTAMP TS;
      isc_encode_TDateTime(StrToDateTime(Tr), TS);
      WriteAs<ISC_TIME>(P, TS.timestamp_time);
      return;
    }
    case blr_timestamp: {
      ISC_TIMESTAMP TS;
      isc_encode_TDateTime(StrToDateTime(Tr), TS);
      WriteAs<ISC_TIMESTAMP>(P, TS);
      return;
    }
    case blr_text:
    case blr_text2:
    case blr_cstring:
    case blr_cstring2: {
      const RawByteString B = EncodeText(S, CharID);
      // The encoded bytes are cut to the slot and the rest is filled with Pad. Example: slot 5,
      // 'ab' and Pad ' ' give 'ab   '; Pad 0 leaves zero bytes instead.
      const Integer n = std::min<Integer>(Len, static_cast<Integer>(B.size()));
      std::memcpy(P, B.data(), static_cast<std::size_t>(n));
      std::memset(P + n, Pad, static_cast<std::size_t>(Len - n));
      return;
    }
    case blr_varying:
    case blr_varying2: {
      // Zero-terminated text of at most the declared length (see the reading side).
      const RawByteString B = EncodeText(S, CharID);
      // Two bytes of the slot are held back, and text past Len - 2 bytes is dropped.
      const Integer n = std::min<Integer>(Len - 2, static_cast<Integer>(B.size()));
      // The element ends at its first zero byte: text after one would be lost without a word
      // (OCTETS text, two bytes to a character, has one after every character below 256), so
      // such a text is refused, before the element is touched: it keeps what it held. Zero
      // bytes that only end the text lose nothing.
      const RawByteString Kept = B.substr(0, static_cast<std::size_t>(n));
      const std::size_t Zero = Kept.find('\0');
      // Example: kept bytes 'a', 0, 'b' are refused, while 'a', 'b', 0, 0 pass.
      if (Zero != RawByteString::npos && Kept.find_first_not_of('\0', Zero) != RawByteString::npos)
        throw Exception(SDA_VaryingElementZeroByte);
      // The slot is zeroed first, so the last two bytes, and any bytes after the text, stay zero.
      std::memset(P, 0, static_cast<std::size_t>(Len));
      std::memcpy(P, B.data(), static_cast<std::size_t>(n));
      return;
    }
    case 17: WriteAs<SmallInt>(P, BooleanOf(S, true)); return;
    case 21:
    case blr_bool: *P = static_cast<Byte>(BooleanOf(S, false)); return;
    default: Unsupported(T, true);
  }
}

template <class D>
void PutVar(const D& Desc, Byte* P, Integer CharID, Byte Pad, const Variant& V) {
  const Byte T = Desc.array_desc_dtype;
  const TVarType VT = VarType(V);
  // Text variants, text columns, and a boolean column given anything other than a Boolean all take
  // the text path, so '1' or 'Y' work for booleans and numbers given as strings are parsed there.
  const bool IsBoolType = T == 17 || T == 21 || T == blr_bool;
  if (VT == varUString || VT == varOleStr || IsFixedText(T) || IsVaryingText(T) ||
      (IsBoolType && VT != varBoolean)) {
    PutStr(Desc, P, CharID, Pad, VarToStr(V));
    return;
  }
  const bool Scaled = Desc.array_desc_scale != 0;
  // The negated scale is handed to the Extended converters, as in PutStr.
  const SmallInt Neg = static_cast<SmallInt>(-Desc.array_desc_scale);
  switch (T) {
    case blr_short: {
      if (Scaled) {
        WriteAs<SmallInt>(P, ExtendedToSmallint(V.AsDouble(), Neg));
        return;
      }
      // Checked as the text form is: a value past 16 bits is refused, never stored cut short.
      const Integer N = V.AsInteger();
      if (N < -32768 || N > 32767) throw EConvertError(SDA_ElementOverflow);
      WriteAs<SmallInt>(P, static_cast<SmallInt>(N));
      return;
    }
    case blr_long:
      WriteAs<Integer>(P, Scaled ? ExtendedToInteger(V.AsDouble(), Neg) : V.AsInteger());
      return;
    case blr_int64:
      WriteAs<Int64>(P, Scaled ? ExtendedToInt64(V.AsDouble(), Neg) : V.AsInt64());
      return;
    case blr_float: WriteAs<float>(P, static_cast<float>(StrToFloat(VarToStr(V)))); return;
    case blr_d_float:
    case blr_double: WriteAs<double>(P, static_cast<double>(StrToFloat(VarToStr(V)))); return;
    case blr_sql_date:
    case blr_sql_time:
    case blr_timestamp: {
      ISC_TIMESTAMP TS;
      // Same split as PutStr: one timestamp encoding, then the date, the time or both are stored.
      isc_encode_TDateTime(V.AsDateTime(), TS);
      if (T == blr_sql_date)
        WriteAs<ISC_DATE>(P, TS.timestamp_date);
      else if (T == blr_sql_time)
        WriteAs<ISC_TIME>(P, TS.timestamp_time);
      else
        WriteAs<ISC_TIMESTAMP>(P, TS);
      return;
    }
    case 17: WriteAs<SmallInt>(P, V.AsBoolean() ? 1 : 0); return;
    case 21:
    case blr_bool: *P = V.AsBoolean() ? 1 : 0; return;
    default: Unsupported(T, false);
  }
}

template <class D>
TVarType SliceVarType(const D& Desc) {
  // The Variant array's element type: scaled integers become doubles, unscaled 64-bit integers
  // become strings (GetSliceVar converts each element), and text and booleans become variants.
  const bool Scaled = Desc.array_desc_scale != 0;
  switch (Desc.array_desc_dtype) {
    case blr_short: return Scaled ? varDouble : varSmallint;
    case blr_long: return Scaled ? varDouble : varInteger;
    case blr_float: return varSingle;
    case blr_int64: return Scaled ? varDouble : varOleStr;
    case blr_d_float:
    case blr_double: return varDouble;
    case blr_sql_date:
    case blr_sql_time:
    case blr_timestamp: return varDate;
    default: return varVariant;
  }
}

template <class D>
void Bounds(const D& Desc, TDA_DimTable& Lo, TDA_DimTable& Hi, TDA_DimTable& Cur) {
  // Unused dimensions stay 0, and Cur starts at the first element, with every dimension at its
  // lower bound.
  Lo.fill(0);
  Hi.fill(0);
  for (Integer i = 0; i < Dims(Desc) && i < 16; ++i) {
    Lo[i] = Lower(Desc, i);
    Hi[i] = Upper(Desc, i);
  }
  Cur = Lo;
}

// Zero-filled element buffer for one call.
std::unique_ptr<Byte[]> ElementBuffer(Integer Len) {
  // Allocates at least one byte, so a zero-length slot still yields a buffer; make_unique
  // zero-fills it.
  return std::make_unique<Byte[]>(static_cast<std::size_t>(std::max<Integer>(Len, 1)));
}

template <class D>
Variant GetSliceVar(const D& Desc, const TDA_SliceReader& Reader, Integer CharID, Byte Pad) {
  const Integer n = Dims(Desc);
  // Outside 1..16 dimensions no array is built, and an empty Variant is returned without calling
  // Reader.
  if (n < 1 || n > 16) return Variant();
  std::vector<Integer> B;
  for (Integer i = 0; i < n; ++i) {
    B.push_back(Lower(Desc, i));
    B.push_back(Upper(Desc, i));
  }
  // The Variant array takes the descriptor's own bounds, so each element is set at Cur directly
  // with a zero adjustment.
  Variant R = CreateVarArray(n, B, SliceVarType(Desc));
  const Integer Len = ElementByteLen(Desc, CharID);
  auto Buf = ElementBuffer(Len);
  TDA_DimTable Lo, Hi, Cur;
  Bounds(Desc, Lo, Hi, Cur);
  Integer Count = ElementCount(Desc);
  // Reader is called once per element, in the order IncrementCurEle walks; the loop ends when the
  // count runs out or the walk wraps.
  do {
    Reader(Buf.get(), Len);
    Variant E = ElementVar(Desc, Buf.get(), CharID, Pad);
    if (SliceVarType(Desc) == varOleStr) E = Variant(VarToStr(E));
    SetVarArrayElementValue(n, R, E, Cur, TDA_DimTable{});
  } while (--Count > 0 && IncrementCurEle(n, n, Hi, Lo, Cur));
  return R;
}

template <class D>
void PutSliceVar(const D& Desc, const TDA_SliceWriter& Writer, const Variant& V, Integer CharID,
                 Byte Pad) {
  const Integer n = Dims(Desc);
  // The Variant must have the same number of dimensions and the same extent in each one, but its
  // bounds may start elsewhere.
  if (VarArrayDimCount(V) != n) throw Exception(SDA_DimensionsDifferent);
  TDA_DimTable Lo, Hi, Cur, Adj{};
  Bounds(Desc, Lo, Hi, Cur);
  for (Integer i = 0; i < n; ++i) {
    if (VarArrayHighBound(V, i + 1) - VarArrayLowBound(V, i + 1) != Hi[i] - Lo[i])
      throw Exception(SDA_DimensionElementsDifferent);
    // Adj maps a descriptor position to the Variant's, as index = Cur - Adj. Example: a descriptor
    // of 1..3 and a Variant of 0..2 give Adj 1, so position 1 reads element 0.
    Adj[i] = Lo[i] - VarArrayLowBound(V, i + 1);
  }
  const Integer Len = ElementByteLen(Desc, CharID);
  auto Buf = ElementBuffer(Len);
  Integer Count = ElementCount(Desc);
  do {
    // The slot is cleared before each element, so nothing of the previous element is handed to
    // Writer.
    std::memset(Buf.get(), 0, static_cast<std::size_t>(Len));
    PutVar(Desc, Buf.get(), CharID, Pad, GetVarArrayElementValue(n, V, Cur, Adj));
    Writer(Buf.get(), Len);
  } while (--Count > 0 && IncrementCurEle(n, n, Hi, Lo, Cur));
}

template <class D>
String GetSliceStr(const D& Desc, const TDA_SliceReader& Reader, Integer CharID, Byte Pad) {
  const Integer n = Dims(Desc);
  const Integer Len = ElementByteLen(Desc, CharID);
  auto Buf = ElementBuffer(Len);
  TDA_DimTable Lo, Hi, Cur;
  Bounds(Desc, Lo, Hi, Cur);
  const bool Quote = IsQuotedType(Desc.array_desc_dtype);
  String Result;
  Integer Count = ElementCount(Desc);
  bool First = true;
  do {
    Reader(Buf.get(), Len);
    String E = ElementStr(Desc, Buf.get(), CharID, Pad);
    // Quoted types are wrapped by cvLitCriteria; PutSliceStr passes them back through
    // stLitCriteria.
    if (Quote) E = cvLitCriteria(E, u'#');
    String Prefix;
    // A row begins when the last dimension is at its lower bound: a line break, then one '(' for
    // each trailing dimension still at its lower bound and a space for each of the others.
    // Example: bounds [1..2][1..2] with elements a to d give '((a, b), ', a line break, then ' (c,
    // d))'.
    if (n == 0 || Cur[n - 1] == Lo[n - 1]) {
      if (!First) Result += u"\r\n";
      bool AllLower = true;
      for (Integer i = n - 1; i >= 0; --i) {
        AllLower = AllLower && Cur[i] == Lo[i];
        Prefix.insert(Prefix.begin(), AllLower ? u'(' : u' ');
      }
    }
    String Suffix;
    // Closing side: a ')' for each trailing dimension at its upper bound, then ', ' at the first
    // dimension that is not; the last element closes them all.
    for (Integer i = n - 1; i >= 0; --i) {
      if (Cur[i] == Hi[i]) {
        Suffix += u')';
      } else {
        Suffix += u", ";
        break;
      }
    }
    Result += Prefix + E + Suffix;
    First = false;
  } while (--Count > 0 && IncrementCurEle(n, n, Hi, Lo, Cur));
  return Result;
}

template <class D>
void PutSliceStr(const D& Desc, const TDA_SliceWriter& Writer, const String& S, Integer CharID,
                 Byte Pad) {
  const Integer n = Dims(Desc);
  const Integer Len = ElementByteLen(Desc, CharID);
  auto Buf = ElementBuffer(Len);
  TDA_DimTable Lo, Hi, Cur;
  Bounds(Desc, Lo, Hi, Cur);
  const bool Quote = IsQuotedType(Desc.array_desc_dtype);
  // Pos is 1-based, as CheckCurPos counts it, and At gives character 0 past the end.
  const Integer TextLen = static_cast<Integer>(S.size());
  Integer Pos = 1;
  auto At = [&]() -> Char { return Pos <= TextLen ? S[Pos - 1] : Char(0); };
  auto Skip = [&](Integer By, bool Check) { CheckCurPos(S, Pos, By, Check); };
  Integer Count = ElementCount(Desc);
  while (Count > 0) {
    // Leading blanks are skipped, and running out of text here throws SliceTooShort.
    Skip(0, true);
    // One '(' is required for each trailing dimension at its lower bound, the same count
    // GetSliceStr writes.
    for (Integer i = n - 1; i >= 0 && Cur[i] == Lo[i]; --i) {
      if (At() != u'(') throw Exception(SDA_SliceMissingOpen);
      Skip(1, true);
    }
    // An element ends at ',' while the last dimension has more elements to come, and at ')' on its
    // last element; single quotes toggle a quoted span in which the separator is ignored.
    const bool LastBelow = n > 0 && Cur[n - 1] < Hi[n - 1];
    // The element ends at the separator outside quoted text.
    Integer End = 0;
    {
      const Char Sep = LastBelow ? u',' : u')';
      bool InQuote = false;
      for (Integer k = Pos; k <= TextLen && End == 0; ++k) {
        const Char Ch = S[k - 1];
        if (Ch == u'\'')
          InQuote = !InQuote;
        else if (!InQuote && Ch == Sep)
          End = k;
      }
    }
    if (End == 0) throw Exception(SDA_SliceTooShort);
    // An empty element, where the separator comes at once, is refused.
    if (End == Pos) throw Exception(SDA_SliceMissingSeparator);
    String E = S.substr(static_cast<std::size_t>(Pos - 1), static_cast<std::size_t>(End - Pos));
    Skip(End - Pos, true);
    // Trailing blanks are dropped, and quoted types go through stLitCriteria before PutStr
    // converts the text.
    E = TrimRight(E);
    if (Quote) E = stLitCriteria(E, u' ', true);
    std::memset(Buf.get(), 0, static_cast<std::size_t>(Len));
    PutStr(Desc, Buf.get(), CharID, Pad, E);
    Writer(Buf.get(), Len);
    --Count;
    // Mirrors GetSliceStr: a ')' for each trailing dimension at its upper bound, then one ',' at
    // the first dimension below it. Running out of text is allowed only after the last element,
    // when Count is 0.
    for (Integer i = n - 1; i >= 0; --i) {
      if (Cur[i] < Hi[i]) {
        if (At() != u',') throw Exception(SDA_SliceMissingSeparator);
        Skip(1, Count > 0);
        break;
      }
      if (At() != u')') throw Exception(SDA_SliceMissingClose);
      Skip(1, Count > 0);
    }
    // When the walk wraps, every element has been written.
    if (!IncrementCurEle(n, n, Hi, Lo, Cur)) break;
  }
  // Trailing blanks are allowed, but anything else left after the last element throws
  // SliceTruncation.
  Skip(0, false);
  if (Pos <= TextLen) throw Exception(SDA_SliceTruncation);
}

}  // namespace

// Stamps out one set of entry points for a descriptor type, named with the suffix, each passing
// straight to the shared template.
#define DA_SLICE_TWINS(Sfx, D)                                                                 \
  Integer SysGetElementCount_##Sfx(const D& Desc) { return ElementCount(Desc); }               \
  Integer SysGetElementNo_##Sfx(const D& Desc, const TDA_DimTable& ArrayPos) {                 \
    return ElementNo(Desc, ArrayPos);                                                          \
  }                                                                                            \
  Integer SysGetElementByteLen_##Sfx(const D& Desc, Integer CharID) {                          \
    return ElementByteLen(Desc, CharID);                                                       \
  }                                                                                            \
  Integer GetArrayBufferLength_##Sfx(const D& Desc, Integer BytesPerChar) {                    \
    return BufferLength(Desc, BytesPerChar);                                                   \
  }                                                                                            \
  D SysGetSliceDescription_##Sfx(const D& Desc, const std::vector<Integer>& SliceDimensions) { \
    return SliceDescription(Desc, SliceDimensions);                                            \
  }                                                                                            \
  Variant SysGetElementVar_##Sfx(const D& Desc, const Byte* P, Integer CharID, Byte Pad) {     \
    return ElementVar(Desc, P, CharID, Pad);                                                   \
  }                                                                                            \
  String SysGetElementStr_##Sfx(const D& Desc, const Byte* P, Integer CharID, Byte Pad) {      \
    return ElementStr(Desc, P, CharID, Pad);                                                   \
  }                                                                                            \
  void SysPutElementVar_##Sfx(const D& Desc, Byte* P, Integer CharID, Byte Pad,                \
                              const Variant& Value) {                                          \
    PutVar(Desc, P, CharID, Pad, Value);                                                       \
  }                                                                                            \
  void SysPutElementStr_##Sfx(const D& Desc, Byte* P, Integer CharID, Byte Pad,                \
                              const String& Value) {                                           \
    PutStr(Desc, P, CharID, Pad, Value);                                                       \
  }                                                                                            \
  Variant SysGetSliceArrayVar_##Sfx(const D& Desc, const TDA_SliceReader& R, Integer CharID,   \
                                    Byte Pad) {                                                \
    return GetSliceVar(Desc, R, CharID, Pad);                                                  \
  }                                                                                            \
  void SysPutSliceArrayVar_##Sfx(const D& Desc, const TDA_SliceWriter& W, const Variant& V,    \
                                 Integer CharID, Byte Pad) {                                   \
    PutSliceVar(Desc, W, V, CharID, Pad);                                                      \
  }                                                                                            \
  String SysGetSliceArrayStr_##Sfx(const D& Desc, const TDA_SliceReader& R, Integer CharID,    \
                                   Byte Pad) {                                                 \
    return GetSliceStr(Desc, R, CharID, Pad);                                                  \
  }                                                                                            \
  void SysPutSliceArrayStr_##Sfx(const D& Desc, const TDA_SliceWriter& W, const String& S,     \
                                 Integer CharID, Byte Pad) {                                   \
    PutSliceStr(Desc, W, S, CharID, Pad);                                                      \
  }

DA_SLICE_TWINS(V1, ISC_ARRAY_DESC)
DA_SLICE_TWINS(V2, ISC_ARRAY_DESC_V2)
#undef DA_SLICE_TWINS

bool IncrementCurEle(Integer DimCount, Integer StartDim, const TDA_DimTable& DimUpper,
                     const TDA_DimTable& DimLower, TDA_DimTable& CurEle) {
  // StartDim counts from 1 and limits the walk to the first StartDim dimensions; bad arguments
  // return false without touching CurEle.
  if (StartDim < 1 || StartDim > DimCount || DimCount > 16) return false;
  // An odometer step from dimension StartDim - 1 downward: the first dimension below its upper
  // bound is raised, and those passed over are reset. Example: with bounds [1..2][1..3], (1, 3)
  // becomes (2, 1) and returns true, while (2, 3) becomes (1, 1) and returns false.
  for (Integer i = StartDim - 1; i >= 0; --i) {
    if (CurEle[i] < DimUpper[i]) {
      ++CurEle[i];
      return true;
    }
    CurEle[i] = DimLower[i];
  }
  return false;
}

void CheckCurPos(const String& Text, Integer& Pos, Integer By, bool CheckEnd) {
  const Integer TextLen = static_cast<Integer>(Text.size());
  // Moves Pos by By, then past every character up to ' ', which covers blanks and control
  // characters; CheckEnd makes running off the end an error.
  Pos += By;
  while (Pos <= TextLen && Text[static_cast<std::size_t>(Pos - 1)] <= u' ') ++Pos;
  if (CheckEnd && Pos > TextLen) throw Exception(SDA_SliceTooShort);
}

Integer SysGetElementNo(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                        const TDA_DimTable& ArrayPos) {
  // The second descriptor version wins when both are given; with neither, the result is 0.
  if (Desc2) return SysGetElementNo_V2(*Desc2, ArrayPos);
  return Desc1 ? SysGetElementNo_V1(*Desc1, ArrayPos) : 0;
}

String SysGetElementStr(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                        const Byte* P, Integer CharID, Byte aPadChar) {
  if (Desc2) return SysGetElementStr_V2(*Desc2, P, CharID, aPadChar);
  // With neither descriptor, the call throws rather than returning text.
  if (!Desc1) throw Exception(SDA_InvalidSQLDAVersion);
  return SysGetElementStr_V1(*Desc1, P, CharID, aPadChar);
}

void SysPutElementStr(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2, Byte* P,
                      Integer CharID, Byte aPadChar, const String& Value) {
  if (Desc2)
    SysPutElementStr_V2(*Desc2, P, CharID, aPadChar, Value);
  else if (Desc1)
    SysPutElementStr_V1(*Desc1, P, CharID, aPadChar, Value);
  else
    throw Exception(SDA_InvalidSQLDAVersion);
}

void DoThePut(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2, Byte* P,
              Integer CharID, Byte aPadChar, const Variant& Value) {
  // A Variant is stored through its text form, so it follows the text rules of PutStr rather than
  // PutVar's typed ones.
  SysPutElementStr(Desc1, Desc2, P, CharID, aPadChar, VarToStr(Value));
}

void SysGetSliceDescription(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                            const std::vector<Integer>& SliceDimensions, ISC_ARRAY_DESC* Out1,
                            ISC_ARRAY_DESC_V2* Out2) {
  // Input and output must be of the same version, and V2 is tried first.
  if (Desc2 && Out2)
    *Out2 = SysGetSliceDescription_V2(*Desc2, SliceDimensions);
  else if (Desc1 && Out1)
    *Out1 = SysGetSliceDescription_V1(*Desc1, SliceDimensions);
  else
    throw Exception(SDA_InvalidSQLDAVersion);
}

Variant CreateVarArray(Integer DimCount, const std::vector<Integer>& Bounds, TVarType VarType) {
  // Bounds holds (low, high) pairs; entries past 2 * DimCount are ignored, and too few give an
  // empty Variant.
  if (DimCount < 1 || DimCount > 16 || static_cast<Integer>(Bounds.size()) < 2 * DimCount)
    return Variant();
  return VarArrayCreate(
      std::vector<Integer>(Bounds.begin(), Bounds.begin() + 2 * DimCount), VarType);
}

Variant GetVarArrayElementValue(Integer DimCount, const Variant& AArray,
                                const TDA_DimTable& CurEle, const TDA_DimTable& DimAdj) {
  if (DimCount < 1 || DimCount > 16) return Variant();
  TDA_DimTable Idx{};
  // The index in the Variant is Cur - Adj in each dimension, and unused entries stay 0.
  for (Integer i = 0; i < DimCount; ++i) Idx[i] = CurEle[i] - DimAdj[i];
  return AArray.GetElement(Idx.data(), DimCount);
}

void SetVarArrayElementValue(Integer DimCount, Variant& AArray, const Variant& Value,
                             const TDA_DimTable& CurEle, const TDA_DimTable& DimAdj) {
  if (DimCount < 1 || DimCount > 16) return;
  TDA_DimTable Idx{};
  // Uses the same index mapping as the getter; a DimCount outside 1..16 leaves AArray unchanged.
  for (Integer i = 0; i < DimCount; ++i) Idx[i] = CurEle[i] - DimAdj[i];
  AArray.PutElement(Idx.data(), DimCount, Value);
}
