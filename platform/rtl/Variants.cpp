/*
 * Implements a tagged value that holds empty, null, integer, floating, currency, date, text or
 * array content, with conversions between the kinds, ordering and multi-dimensional arrays. The
 * type code FType selects which stored field counts: scalars go through FInt's storage, text in
 * FStr, and arrays in an owned TVarArray that each copy duplicates. Conversions funnel through
 * IntegerValue and FloatValue, which widen any source to Int128 or long double so that the range
 * check against the target's bounds happens once. Comparison picks text, boolean, integer,
 * currency-scaled or floating rules from the two operands' kinds.
 */
#include "Variants.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "DateUtils.h"
#include "FloatConv.h"
#include "SysUtils.h"
#include "VariantConsts.h"

using namespace morvelt_detail;

// The conversion helpers below read the stored fields directly.
struct TVariantAccess {
  // Raw reads of the signed and unsigned integer fields, without the range checks of AsInt64.
  static Int64 I(const Variant& V) { return V.FInt; }
  static UInt64 U(const Variant& V) { return V.FUInt; }
  // Changes only the type code, for example to mark text held as varUString as varOleStr; the
  // stored value is not converted.
  static Variant Retyped(Variant V, TVarType T) {
    V.FType = T;
    return V;
  }
};

// --- the array body ---

class TVarArray {
public:
  TVarType ElemType = varVariant;
  // Low bound and element count per dimension, first dimension first; DimensionCount keeps every
  // count at zero or above.
  std::vector<Integer> Low;
  std::vector<Integer> Count;
  // Number of VarArrayLock calls not yet undone; while above zero, VarArrayRedim and assigning
  // over the holding variant raise.
  Integer Locks = 0;
  int ElemSize = 0;  // 0 for text and variant elements
  // Only one of these three stores is used, chosen by ElemSize and IsText: packed bytes for
  // fixed-size kinds, strings for text and variants otherwise.
  std::vector<unsigned char> Raw;
  std::vector<String> Strs;
  std::vector<Variant> Vars;

  TVarArray() = default;
  // Copies the elements but not Locks, so a copy starts unlocked.
  TVarArray(const TVarArray& O)
      : ElemType(O.ElemType),
        Low(O.Low),
        Count(O.Count),
        ElemSize(O.ElemSize),
        Raw(O.Raw),
        Strs(O.Strs),
        Vars(O.Vars) {}

  // Product of all dimension counts: 0 if any dimension is empty, and 1 when there are no
  // dimensions.
  std::size_t Total() const {
    std::size_t t = 1;
    for (Integer c : Count) t *= static_cast<std::size_t>(c);
    return t;
  }
  bool IsText() const { return ElemType == varOleStr || ElemType == varUString; }
  void Resize(std::size_t n) {
    if (ElemSize)
      Raw.resize(n * ElemSize);
    else if (IsText())
      Strs.resize(n);
    else
      Vars.resize(n);
  }
  // Offset of an element; the first index varies fastest.
  std::size_t Offset(const Integer* Idx, int N) const {
    // The index count must equal the dimension count. For example, Low {0,1}, Count {3,4} and
    // indices {2,3} give 2 + (3-1)*3 = 8.
    if (N != static_cast<int>(Low.size())) throw EVariantInvalidArgError(SVarInvalid);
    std::size_t off = 0, stride = 1;
    for (int d = 0; d < N; ++d) {
      // Done in Int64 so that a low bound near the Integer limits cannot overflow the subtraction.
      Int64 rel = static_cast<Int64>(Idx[d]) - Low[d];
      if (rel < 0 || rel >= Count[d]) throw EVariantBadIndexError(SVarArrayBounds);
      off += static_cast<std::size_t>(rel) * stride;
      stride *= static_cast<std::size_t>(Count[d]);
    }
    return off;
  }
  Variant Get(std::size_t K) const;
  void Put(std::size_t K, const Variant& V);
};

// Bytes per element for the kinds packed into Raw; 0 sends text, variant and every other kind away
// from Raw.
static int ElementSizeOf(TVarType T) {
  switch (T) {
    case varShortInt:
    case varByte: return 1;
    case varSmallint:
    case varWord:
    // Booleans take two bytes, which Put writes as 0 or 0xFFFF.
    case varBoolean: return 2;
    case varInteger:
    case varLongWord:
    case varSingle: return 4;
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64:
    case varUInt64: return 8;
    default: return 0;
  }
}

// Kinds an array may hold: the packed ones, the two text kinds and varVariant.
static bool IsValidArrayType(TVarType T) {
  return ElementSizeOf(T) > 0 || T == varOleStr || T == varUString || T == varVariant;
}

Variant TVarArray::Get(std::size_t K) const {
  // Text elements are retyped, so an array of varOleStr hands back varOleStr values.
  if (IsText()) return TVariantAccess::Retyped(Variant(Strs[K]), ElemType);
  if (!ElemSize) return Vars[K];
  const unsigned char* p = Raw.data() + K * ElemSize;
  // Reads a value of the argument's type from the element bytes with memcpy, which needs no
  // alignment at the offset.
  auto rd = [p](auto x) {
    std::memcpy(&x, p, sizeof x);
    return x;
  };
  switch (ElemType) {
    case varShortInt: return Variant(rd(ShortInt()));
    case varByte: return Variant(rd(Byte()));
    case varSmallint: return Variant(rd(SmallInt()));
    case varWord: return Variant(rd(Word()));
    // Any nonzero stored word reads as true.
    case varBoolean: return Variant(rd(Word()) != 0);
    case varInteger: return Variant(rd(Integer()));
    case varLongWord: return Variant(rd(LongWord()));
    case varSingle: return Variant(rd(Single()));
    case varDouble: return Variant(rd(double()));
    case varDate: return Variant::FromDateTime(rd(double()));
    case varCurrency: return Variant(Currency::FromRaw(rd(Int64())));
    case varInt64: return Variant(rd(Int64()));
    // Only varUInt64 reaches the default, as ElementSizeOf admits no other packed kind.
    default: return Variant(rd(UInt64()));
  }
}

// Variant elements take the value as given. Other kinds go through VarAsType first, so
// out-of-range input raises before any byte is written; for example, 300 put into a varByte array
// raises an overflow error.
void TVarArray::Put(std::size_t K, const Variant& V) {
  if (!ElemSize && !IsText()) {
    Vars[K] = V;
    return;
  }
  Variant c = VarAsType(V, ElemType);
  if (IsText()) {
    Strs[K] = c.AsString();
    return;
  }
  unsigned char* p = Raw.data() + K * ElemSize;
  auto wr = [p](auto x) { std::memcpy(p, &x, sizeof x); };
  switch (ElemType) {
    case varShortInt: wr(static_cast<ShortInt>(c.FInt)); break;
    case varByte: wr(static_cast<Byte>(c.FUInt)); break;
    case varSmallint: wr(static_cast<SmallInt>(c.FInt)); break;
    case varWord: wr(static_cast<Word>(c.FUInt)); break;
    case varBoolean: wr(static_cast<Word>(c.FBool ? 0xFFFF : 0)); break;
    case varInteger: wr(static_cast<Integer>(c.FInt)); break;
    case varLongWord: wr(static_cast<LongWord>(c.FUInt)); break;
    case varSingle: wr(c.FSingle); break;
    case varDouble:
    case varDate: wr(c.FDouble); break;
    case varCurrency:
    // Currency is stored as its raw scaled integer, in the same field as Int64.
    case varInt64: wr(c.FInt); break;
    default: wr(c.FUInt); break;
  }
}

// Raises when the variant is not an array; the reference stays valid only while the variant keeps
// its array.
TVarArray& VarArrayRef(const Variant& A) {
  if (!(A.FType & varArray) || !A.FArray) throw EVariantNotAnArrayError(SVarNotArray);
  return *A.FArray;
}

// --- construction ---

Variant::Variant() noexcept : FInt(0) {}
Variant::~Variant() = default;

// Copying FInt alone carries any scalar kind. The array is duplicated, so two variants never share
// one body.
Variant::Variant(const Variant& O) : FType(O.FType), FInt(O.FInt), FStr(O.FStr) {
  if (O.FArray) FArray = std::make_unique<TVarArray>(*O.FArray);
}

Variant::Variant(Variant&& O) noexcept
    : FType(O.FType), FInt(O.FInt), FStr(std::move(O.FStr)), FArray(std::move(O.FArray)) {
  // The moved-from variant is left empty.
  O.FType = varEmpty;
  O.FInt = 0;
}

// Replacing a locked array would free storage that a VarArrayLock caller still points into, so it
// raises instead.
static void CheckNotLocked(const Variant& V) {
  if (VarIsArray(V) && VarArrayRef(V).Locks > 0) throw EVariantArrayLockedError(SVarArrayLocked);
}

Variant& Variant::operator=(const Variant& O) {
  if (this == &O) return *this;
  // Copies first, then moves in, so a failed copy or lock check leaves this variant unchanged.
  Variant tmp(O);
  return *this = std::move(tmp);
}

Variant& Variant::operator=(Variant&& O) {
  if (this == &O) return *this;
  CheckNotLocked(*this);
  FType = O.FType;
  FInt = O.FInt;
  FStr = std::move(O.FStr);
  FArray = std::move(O.FArray);
  O.FType = varEmpty;
  O.FInt = 0;
  return *this;
}

void Variant::Clear() noexcept {
  FType = varEmpty;
  FInt = 0;
  FStr.clear();
  FArray.reset();
}

Variant::Variant(bool V) : FType(varBoolean), FInt(0) { FBool = V; }
Variant::Variant(ShortInt V) : FType(varShortInt), FInt(V) {}
Variant::Variant(Byte V) : FType(varByte), FUInt(V) {}
Variant::Variant(SmallInt V) : FType(varSmallint), FInt(V) {}
Variant::Variant(Word V) : FType(varWord), FUInt(V) {}
Variant::Variant(Integer V) : FType(varInteger), FInt(V) {}
Variant::Variant(LongWord V) : FType(varLongWord), FUInt(V) {}
// long and long long map to varInt64 and their unsigned forms to varUInt64, whatever the
// platform's width.
Variant::Variant(long V) : FType(varInt64), FInt(V) {}
Variant::Variant(long long V) : FType(varInt64), FInt(V) {}
Variant::Variant(unsigned long V) : FType(varUInt64), FUInt(V) {}
Variant::Variant(unsigned long long V) : FType(varUInt64), FUInt(V) {}
Variant::Variant(Single V) : FType(varSingle), FInt(0) { FSingle = V; }
Variant::Variant(double V) : FType(varDouble), FDouble(V) {}
// Extended is narrowed to double, so any precision beyond double is lost.
Variant::Variant(Extended V) : FType(varDouble), FDouble(static_cast<double>(V)) {}
Variant::Variant(Currency V) : FType(varCurrency), FInt(V.Raw()) {}
Variant::Variant(const String& V) : FType(varUString), FInt(0), FStr(V) {}
Variant::Variant(String&& V) : FType(varUString), FInt(0), FStr(std::move(V)) {}
// A null text pointer gives an empty text.
Variant::Variant(const Char* V) : FType(varUString), FInt(0), FStr(V ? V : u"") {}
Variant::Variant(const char* Utf8)
    : FType(varUString), FInt(0), FStr(Utf8ToString(Utf8 ? Utf8 : "")) {}

// Built as a double and then retyped, since a date is read back from the same field.
Variant Variant::FromDateTime(TDateTime V) {
  Variant r(V);
  r.FType = varDate;
  return r;
}

Variant Variant::MakeNull() {
  Variant r;
  r.FType = varNull;
  return r;
}

Variant Unassigned() { return Variant(); }
Variant Null() { return Variant::MakeNull(); }
Variant VarFromDateTime(TDateTime Value) { return Variant::FromDateTime(Value); }
TDateTime VarToDateTime(const Variant& V) { return V.AsDateTime(); }

// --- type tests ---

TVarType VarType(const Variant& V) { return V.VType(); }
bool VarIsType(const Variant& V, TVarType AVarType) { return V.VType() == AVarType; }
bool VarIsEmpty(const Variant& V) { return V.VType() == varEmpty; }
bool VarIsNull(const Variant& V) { return V.VType() == varNull; }
// Same test as VarIsEmpty: a cleared variant is empty.
bool VarIsClear(const Variant& V) { return V.VType() == varEmpty; }
// Tests the array flag bit of the type code, whatever the element kind.
bool VarIsArray(const Variant& V) { return (V.VType() & varArray) != 0; }
bool VarIsStr(const Variant& V) { return V.VType() == varOleStr || V.VType() == varUString; }

static bool IsSignedInt(TVarType T) {
  return T == varSmallint || T == varInteger || T == varShortInt || T == varInt64;
}
static bool IsUnsignedInt(TVarType T) {
  return T == varByte || T == varWord || T == varLongWord || T == varUInt64;
}
static bool IsIntType(TVarType T) { return IsSignedInt(T) || IsUnsignedInt(T); }

bool VarIsOrdinal(const Variant& V) { return IsIntType(V.VType()) || V.VType() == varBoolean; }
bool VarIsFloat(const Variant& V) {
  TVarType t = V.VType();
  return t == varSingle || t == varDouble || t == varCurrency;
}
bool VarIsNumeric(const Variant& V) { return IsIntType(V.VType()) || VarIsFloat(V); }

// Names for base type codes; the numeric cases are codes with no named constant here. An unknown
// code gives null.
static const Char* BaseTypeName(TVarType T) {
  switch (T) {
    case varEmpty: return u"Empty";
    case varNull: return u"Null";
    case varSmallint: return u"Smallint";
    case varInteger: return u"Integer";
    case varSingle: return u"Single";
    case varDouble: return u"Double";
    case varCurrency: return u"Currency";
    case varDate: return u"Date";
    case varOleStr: return u"OleStr";
    case 0x0009: return u"Dispatch";
    case 0x000A: return u"Error";
    case varBoolean: return u"Boolean";
    case varVariant: return u"Variant";
    case 0x000D: return u"Unknown";
    case 0x000E: return u"Decimal";
    case varShortInt: return u"ShortInt";
    case varByte: return u"Byte";
    case varWord: return u"Word";
    case varLongWord: return u"LongWord";
    case varInt64: return u"Int64";
    case varUInt64: return u"UInt64";
    case 0x0100: return u"String";
    case varUString: return u"UnicodeString";
    default: return nullptr;
  }
}

// Flags become prefixes, so the array flag over varInteger gives "Array Integer". A base code with
// no name shows as $ and four hex digits.
String VarTypeAsText(TVarType AType) {
  TVarType base = AType & varTypeMask;
  const Char* n = BaseTypeName(base);
  String r = n ? String(n) : u"$" + IntToHex(base, 4);
  if (AType & varArray) r = u"Array " + r;
  if (AType & varByRef) r = u"Ref " + r;
  return r;
}

// --- conversions ---

[[noreturn]] static void CastError(TVarType From, TVarType To) {
  throw EVariantTypeCastError(
      Format(SVarTypeCouldNotConvert, {VarTypeAsText(From), VarTypeAsText(To)}));
}
[[noreturn]] static void OverflowError(TVarType From, TVarType To) {
  throw EVariantOverflowError(
      Format(SVarTypeConvertOverflow, {VarTypeAsText(From), VarTypeAsText(To)}));
}

// Accepts True or False in any letter case, ignoring surrounding blanks; anything else leaves B
// untouched and returns false.
static bool BoolText(const String& S, bool& B) {
  String t = Trim(S);
  if (SameText(t, u"True")) {
    B = true;
    return true;
  }
  if (SameText(t, u"False")) {
    B = false;
    return true;
  }
  return false;
}

// A number held by a variant, for arithmetic-free comparison and conversion.
static long double FloatValue(const Variant& V, TVarType To);

// The variant as an integer of the target type; Int128 so that both 64-bit ranges fit.
static Int128 IntegerValue(const Variant& V, TVarType To) {
  // Each source is widened without a range check; callers compare the Int128 with their target's
  // bounds.
  TVarType t = V.VType();
  switch (t) {
    case varEmpty: return 0;
    // True counts as -1, matching the all-ones packed boolean.
    case varBoolean: return V.AsBoolean() ? -1 : 0;
    case varCurrency: {
      Int64 raw = V.AsCurrency().Raw();
      // Currency raw values carry a scale of 10000 and round half to even. Raw 25000 (2.5) gives
      // 2, raw 35000 (3.5) gives 4, and raw -25000 gives -2.
      Int128 q = raw / 10000, r = raw % 10000;
      Int128 ar = r < 0 ? -r : r;
      if (2 * ar > 10000 || (2 * ar == 10000 && (q & 1))) q += raw < 0 ? -1 : 1;
      return q;
    }
    case varSingle:
    case varDouble:
    case varDate: {
      long double f = FloatValue(V, To);
      long double r = std::nearbyintl(f);
      // Bounds of ±2^64 keep the cast inside Int128 and cover both 64-bit target ranges. NaN fails
      // both comparisons and also raises overflow.
      if (!(r >= -18446744073709551616.0L && r <= 18446744073709551616.0L)) OverflowError(t, To);
      return static_cast<Int128>(r);
    }
    case varOleStr:
    case varUString: {
      // Text tries an integer, then a float rounded to nearest, then True or False. For example, "
      // 2.5 " gives 2 under the default rounding mode.
      String s = Trim(V.AsString());
      Int64 i;
      if (TryStrToInt64(s, i)) return i;
      long double f;
      if (TryStrToFloat(s, f)) {
        long double r = std::nearbyintl(f);
        if (!(r >= -18446744073709551616.0L && r <= 18446744073709551616.0L)) OverflowError(t, To);
        return static_cast<Int128>(r);
      }
      bool b;
      if (BoolText(s, b)) return b ? -1 : 0;
      CastError(t, To);
    }
    default: break;
  }
  // Plain integer kinds come straight from their stored field.
  if (IsSignedInt(t)) return TVariantAccess::I(V);
  if (IsUnsignedInt(t)) return static_cast<Int128>(TVariantAccess::U(V));
  CastError(t, To);
}

static long double FloatValue(const Variant& V, TVarType To) {
  TVarType t = V.VType();
  // Integer kinds go through IntegerValue so that signed and unsigned fields are each read
  // correctly.
  if (IsIntType(t)) return static_cast<long double>(IntegerValue(V, To));
  switch (t) {
    case varEmpty: return 0;
    case varBoolean: return V.AsBoolean() ? -1 : 0;
    // The raw currency value divided by its scale; for example, raw 12345 gives 1.2345.
    case varCurrency: return static_cast<long double>(V.AsCurrency().Raw()) / 10000;
    case varSingle:
    case varDouble:
    case varDate: return V.AsDouble();
    case varOleStr:
    case varUString: {
      String s = V.AsString();
      long double f;
      if (TryStrToFloat(s, f)) return f;
      bool b;
      if (BoolText(s, b)) return b ? -1 : 0;
      // Date text is tried only for date targets, and only after the number and boolean forms
      // fail.
      if (To == varDate) {
        TDateTime d;
        if (TryStrToDateTime(Trim(s), d)) return d;
      }
      CastError(t, To);
    }
    default: CastError(t, To);
  }
}

// Null and arrays convert to no scalar kind, so every As method raises a cast error for them
// first.
static void CheckConvertible(const Variant& V, TVarType To) {
  if (V.VType() == varNull || VarIsArray(V)) CastError(V.VType(), To);
}

Integer Variant::AsInteger() const {
  CheckConvertible(*this, varInteger);
  // A same-type read returns the field directly; other kinds are widened and checked against the
  // 32-bit range.
  if (FType == varInteger) return static_cast<Integer>(FInt);
  Int128 v = IntegerValue(*this, varInteger);
  if (v < INT32_MIN || v > INT32_MAX) OverflowError(FType, varInteger);
  return static_cast<Integer>(v);
}

Int64 Variant::AsInt64() const {
  CheckConvertible(*this, varInt64);
  if (IsSignedInt(FType)) return FInt;
  if (IsUnsignedInt(FType)) {
    // Unsigned values above INT64_MAX, such as 2^63, raise rather than wrap.
    if (FUInt > static_cast<UInt64>(INT64_MAX)) OverflowError(FType, varInt64);
    return static_cast<Int64>(FUInt);
  }
  Int128 v = IntegerValue(*this, varInt64);
  if (v < INT64_MIN || v > INT64_MAX) OverflowError(FType, varInt64);
  return static_cast<Int64>(v);
}

double Variant::AsDouble() const {
  CheckConvertible(*this, varDouble);
  switch (FType) {
    case varDouble:
    case varDate: return FDouble;
    case varSingle: return FSingle;
    default: break;
  }
  if (IsSignedInt(FType)) return static_cast<double>(FInt);
  if (IsUnsignedInt(FType)) return static_cast<double>(FUInt);
  long double f = FloatValue(*this, varDouble);
  // Only a long double coming from text can exceed double here; infinities pass through unchanged.
  if (std::isfinite(f) && std::fabs(f) > DBL_MAX) OverflowError(FType, varDouble);
  return static_cast<double>(f);
}

TDateTime Variant::AsDateTime() const {
  CheckConvertible(*this, varDate);
  // Doubles are taken as dates unchanged; other kinds go through FloatValue, which also parses
  // date text.
  if (FType == varDate || FType == varDouble) return FDouble;
  return static_cast<double>(FloatValue(*this, varDate));
}

Currency Variant::AsCurrency() const {
  CheckConvertible(*this, varCurrency);
  if (FType == varCurrency) return Currency::FromRaw(FInt);
  // Every path inside reports an EOverflow as a variant overflow naming both types.
  try {
    if (IsIntType(FType) || FType == varBoolean || FType == varEmpty) {
      Int128 v = IntegerValue(*this, varCurrency);
      // The integer must leave room for the scale of 10000, so the bound is the Int64 limit
      // divided by 10000.
      if (v < INT64_MIN / 10000 || v > INT64_MAX / 10000) OverflowError(FType, varCurrency);
      return Currency(static_cast<Int64>(v));
    }
    if (VarIsStr(*this)) {
      Currency c;
      // Text first tries the currency parser, which keeps decimals that a double could round;
      // failing that, it falls to the float path.
      if (TryStrToCurr(FStr, c)) return c;
    }
    return DoubleToCurrency(static_cast<double>(FloatValue(*this, varCurrency)));
  } catch (const EOverflow&) {
    OverflowError(FType, varCurrency);
  }
}

bool Variant::AsBoolean() const {
  CheckConvertible(*this, varBoolean);
  switch (FType) {
    case varEmpty: return false;
    case varBoolean: return FBool;
    case varCurrency: return FInt != 0;
    case varSingle: return FSingle != 0;
    case varDouble:
    case varDate: return FDouble != 0;
    case varOleStr:
    case varUString: {
      bool b;
      // Text tries the boolean parser first, then any number, where nonzero is true.
      if (TryStrToBool(Trim(FStr), b)) return b;
      long double f;
      if (TryStrToFloat(FStr, f)) return f != 0;
      CastError(FType, varBoolean);
    }
    default: break;
  }
  if (IsIntType(FType)) return FInt != 0;
  CastError(FType, varBoolean);
}

String Variant::AsString() const {
  CheckConvertible(*this, varUString);
  switch (FType) {
    case varEmpty: return String();
    case varOleStr:
    case varUString: return FStr;
    case varBoolean: return FBool ? u"True" : u"False";
    // Single uses 7 significant digits, about its own precision, so digits produced by widening to
    // double do not show.
    case varSingle: return FloatToStrF(FSingle, ffGeneral, 7, 0);
    case varDouble: return FloatToStr(FDouble);
    case varDate: return DateTimeToStr(FDouble);
    case varCurrency: return CurrToStr(Currency::FromRaw(FInt));
    default: break;
  }
  if (IsSignedInt(FType)) return IntToStr(FInt);
  if (IsUnsignedInt(FType)) return IntToStr(FUInt);
  CastError(FType, varUString);
}

Variant VarAsType(const Variant& V, TVarType T) {
  TVarType from = V.VType();
  // The same kind or varVariant returns a copy. varEmpty and varNull targets succeed from any
  // source, even null or an array.
  if (from == T || T == varVariant) return V;
  if (T == varEmpty) return Variant();
  if (T == varNull) return Null();
  if (from == varNull || VarIsArray(V)) CastError(from, T);
  // Widens once and checks the target's bounds; for example, 300 to varByte raises overflow, and
  // so does -1 to varWord.
  auto ranged = [&](Int128 lo, Int128 hi) {
    Int128 v = IntegerValue(V, T);
    if (v < lo || v > hi) OverflowError(from, T);
    return v;
  };
  switch (T) {
    case varShortInt: return Variant(static_cast<ShortInt>(ranged(INT8_MIN, INT8_MAX)));
    case varByte: return Variant(static_cast<Byte>(ranged(0, UINT8_MAX)));
    case varSmallint: return Variant(static_cast<SmallInt>(ranged(INT16_MIN, INT16_MAX)));
    case varWord: return Variant(static_cast<Word>(ranged(0, UINT16_MAX)));
    case varInteger: return Variant(static_cast<Integer>(ranged(INT32_MIN, INT32_MAX)));
    case varLongWord: return Variant(static_cast<LongWord>(ranged(0, UINT32_MAX)));
    case varInt64: return Variant(static_cast<Int64>(ranged(INT64_MIN, INT64_MAX)));
    case varUInt64: return Variant(static_cast<UInt64>(ranged(0, UINT64_MAX)));
    case varSingle: {
      double d = V.AsDouble();
      // Infinities and NaN pass through; only finite values beyond FLT_MAX raise.
      if (std::isfinite(d) && std::fabs(d) > FLT_MAX) OverflowError(from, T);
      return Variant(static_cast<Single>(d));
    }
    case varDouble: return Variant(V.AsDouble());
    case varDate: return Variant::FromDateTime(V.AsDateTime());
    case varCurrency: return Variant(V.AsCurrency());
    case varBoolean: return Variant(V.AsBoolean());
    case varOleStr:
    // Text targets keep the requested text kind.
    case varUString: return TVariantAccess::Retyped(Variant(V.AsString()), T);
    // Target kinds with no conversion here raise a bad-type error.
    default: throw EVariantBadVarTypeError(SVarBadType);
  }
}

String VarToStr(const Variant& V) { return VarToStrDef(V, String()); }
// Null gives the default, and empty gives an empty text through AsString; arrays still raise.
String VarToStrDef(const Variant& V, const String& ADefault) {
  if (VarIsNull(V)) return ADefault;
  return V.AsString();
}

// --- comparison ---

namespace {

// cmpUnordered marks a NaN operand; it passes none of the operators' tests, so ==, < and <= are
// all false.
enum { cmpLess = -1, cmpEqual = 0, cmpGreater = 1, cmpUnordered = 2 };

template <typename T>
int Sign(T a, T b) {
  return a < b ? cmpLess : (b < a ? cmpGreater : cmpEqual);
}

int NumCompare(const Variant& A, const Variant& B) {
  TVarType ta = A.VType(), tb = B.VType();
  // Empty and boolean count as integers here, empty as 0 and true as -1.
  bool ia = IsIntType(ta) || ta == varBoolean || ta == varEmpty;
  bool ib = IsIntType(tb) || tb == varBoolean || tb == varEmpty;
  // The other side's type is passed only as the target named in error texts.
  if (ia && ib) return Sign(IntegerValue(A, tb), IntegerValue(B, ta));
  bool ca = ta == varCurrency || ia, cb = tb == varCurrency || ib;
  if (ca && cb) {
    // With currency on either side, both become raw units scaled by 10000, so 2 and currency
    // 2.0000 compare exactly equal.
    Int128 ua = ta == varCurrency ? Int128(A.AsCurrency().Raw()) : IntegerValue(A, tb) * 10000;
    Int128 ub = tb == varCurrency ? Int128(B.AsCurrency().Raw()) : IntegerValue(B, ta) * 10000;
    return Sign(ua, ub);
  }
  // Everything else compares as long double.
  long double fa = FloatValue(A, tb), fb = FloatValue(B, ta);
  if (std::isnan(fa) || std::isnan(fb)) return cmpUnordered;
  return Sign(fa, fb);
}

int Compare(const Variant& A, const Variant& B) {
  // Arrays cannot be ordered and raise.
  if (VarIsArray(A) || VarIsArray(B)) throw EVariantInvalidOpError(SInvalidVarOp);
  TVarType ta = A.VType(), tb = B.VType();
  if (ta == varEmpty && tb == varEmpty) return cmpEqual;
  bool sa = VarIsStr(A), sb = VarIsStr(B);
  // Text compares as text against text or empty, with empty acting as an empty text; the order is
  // String's own compare.
  if ((sa && (sb || tb == varEmpty)) || (sb && ta == varEmpty)) {
    int c = A.AsString().compare(B.AsString());
    return c < 0 ? cmpLess : (c > 0 ? cmpGreater : cmpEqual);
  }
  if (ta == varBoolean || tb == varBoolean) {
    // Boolean against boolean, text or empty puts false before true; the text must convert through
    // AsBoolean or it raises.
    if ((ta == varBoolean || sa || ta == varEmpty) && (tb == varBoolean || sb || tb == varEmpty))
      return Sign(static_cast<int>(A.AsBoolean()), static_cast<int>(B.AsBoolean()));
  }
  // Text against a number is converted, to a date when the other side is a date and to a double
  // otherwise, then compared again; text that does not convert raises.
  if (sa) return Compare(VarAsType(A, tb == varDate ? varDate : varDouble), B);
  if (sb) return Compare(A, VarAsType(B, ta == varDate ? varDate : varDouble));
  return NumCompare(A, B);
}

}  // namespace

bool operator==(const Variant& A, const Variant& B) {
  // Null equals only Null and never raises.
  if (VarIsNull(A) || VarIsNull(B)) return VarIsNull(A) && VarIsNull(B);
  return Compare(A, B) == cmpEqual;
}

bool operator<(const Variant& A, const Variant& B) {
  // Null sorts before every non-null value.
  if (VarIsNull(A)) return !VarIsNull(B);
  if (VarIsNull(B)) return false;
  return Compare(A, B) == cmpLess;
}

bool operator<=(const Variant& A, const Variant& B) {
  if (VarIsNull(A)) return true;
  if (VarIsNull(B)) return false;
  int c = Compare(A, B);
  return c == cmpLess || c == cmpEqual;
}

bool VarSameValue(const Variant& A, const Variant& B) {
  // Unlike ==, empty and null match only themselves here, so Empty is not the same value as 0 or
  // as an empty text.
  if (VarIsEmpty(A)) return VarIsEmpty(B);
  if (VarIsNull(A)) return VarIsNull(B);
  if (VarIsEmpty(B) || VarIsNull(B)) return false;
  return A == B;
}

// --- arrays ---

// The element count of a dimension with the given bounds, Total being the elements of the
// dimensions before it (multiplied in). Reversed bounds, or an array past 2^31 elements, raise.
static Integer DimensionCount(Integer Low, Integer High, std::size_t& Total) {
  // Done in Int64 so High - Low cannot overflow; High = Low - 1 gives an empty dimension.
  Int64 count = static_cast<Int64>(High) - Low + 1;
  if (count < 0 || count > 0x7FFFFFFF) throw EVariantArrayCreateError(SVarArrayCreate);
  // For example, two dimensions of 65536 each would make 2^32 elements. At the second one, Total
  // 65536 exceeds 2^31/65536 = 32768, so it raises.
  if (count && Total > (std::size_t(1) << 31) / static_cast<std::size_t>(count))
    throw EVariantArrayCreateError(SVarArrayCreate);
  Total *= static_cast<std::size_t>(count);
  return static_cast<Integer>(count);
}

Variant VarArrayCreate(const std::vector<Integer>& Bounds, TVarType VarType) {
  // Bounds are low/high pairs, one pair per dimension, so at most 16 dimensions.
  if (Bounds.size() % 2 != 0 || Bounds.empty() || Bounds.size() > 32)
    throw EVariantInvalidArgError(SVarInvalid);
  if (!IsValidArrayType(VarType)) throw EVariantArrayCreateError(SVarArrayCreate);
  auto arr = std::make_unique<TVarArray>();
  arr->ElemType = VarType;
  arr->ElemSize = ElementSizeOf(VarType);
  std::size_t total = 1;
  for (std::size_t i = 0; i < Bounds.size(); i += 2) {
    arr->Low.push_back(Bounds[i]);
    arr->Count.push_back(DimensionCount(Bounds[i], Bounds[i + 1], total));
  }
  arr->Resize(total);
  Variant r;
  // The type code is the element kind with the array flag set.
  r.FType = varArray | VarType;
  r.FArray = std::move(arr);
  return r;
}

Variant VarArrayCreate(std::initializer_list<Integer> Bounds, TVarType VarType) {
  return VarArrayCreate(std::vector<Integer>(Bounds), VarType);
}

Variant VarArrayOf(const std::vector<Variant>& Values) {
  // Bounds run from 0 to size-1, so an empty list gives a one-dimensional array with no elements.
  Variant r = VarArrayCreate({0, static_cast<Integer>(Values.size()) - 1}, varVariant);
  // Variant elements are stored as given, with no conversion.
  for (std::size_t i = 0; i < Values.size(); ++i) VarArrayRef(r).Vars[i] = Values[i];
  return r;
}

Variant VarArrayOf(std::initializer_list<Variant> Values) {
  return VarArrayOf(std::vector<Variant>(Values));
}

Integer VarArrayDimCount(const Variant& A) {
  // A non-array reports 0 dimensions instead of raising.
  return VarIsArray(A) ? static_cast<Integer>(VarArrayRef(A).Low.size()) : 0;
}

// Dimensions are numbered from 1.
static const TVarArray& DimChecked(const Variant& A, Integer Dim) {
  const TVarArray& a = VarArrayRef(A);
  if (Dim < 1 || Dim > static_cast<Integer>(a.Low.size()))
    throw EVariantBadIndexError(SVarArrayBounds);
  return a;
}

Integer VarArrayLowBound(const Variant& A, Integer Dim) { return DimChecked(A, Dim).Low[Dim - 1]; }
Integer VarArrayHighBound(const Variant& A, Integer Dim) {
  const TVarArray& a = DimChecked(A, Dim);
  return a.Low[Dim - 1] + a.Count[Dim - 1] - 1;
}

// Offset checks the bounds before the element is read.
Variant Variant::GetElement(const Integer* Indices, int Count) const {
  const TVarArray& a = VarArrayRef(*this);
  return a.Get(a.Offset(Indices, Count));
}
Variant Variant::GetElement(std::initializer_list<Integer> Indices) const {
  return GetElement(Indices.begin(), static_cast<int>(Indices.size()));
}
// The value is converted to the array's element kind on the way in, as TVarArray::Put does.
void Variant::PutElement(const Integer* Indices, int Count, const Variant& Value) {
  TVarArray& a = VarArrayRef(*this);
  a.Put(a.Offset(Indices, Count), Value);
}
void Variant::PutElement(std::initializer_list<Integer> Indices, const Variant& Value) {
  PutElement(Indices.begin(), static_cast<int>(Indices.size()), Value);
}

Variant VarArrayGet(const Variant& A, std::initializer_list<Integer> Indices) {
  return A.GetElement(Indices);
}
void VarArrayPut(Variant& A, const Variant& Value, std::initializer_list<Integer> Indices) {
  A.PutElement(Indices, Value);
}

// Only the last dimension changes. Elements at kept positions keep their values, and new ones
// start zeroed or empty.
void VarArrayRedim(Variant& A, Integer HighBound) {
  TVarArray& a = VarArrayRef(A);
  if (a.Locks > 0) throw EVariantArrayLockedError(SVarArrayLocked);
  std::size_t total = 1;
  // Total starts as the product of the other dimensions, so DimensionCount checks the new overall
  // size.
  for (std::size_t d = 0; d + 1 < a.Count.size(); ++d)
    total *= static_cast<std::size_t>(a.Count[d]);
  // The last dimension varies slowest, so its elements are whole blocks at the end.
  a.Count.back() = DimensionCount(a.Low.back(), HighBound, total);
  a.Resize(total);
}

// Each call needs a matching VarArrayUnlock. The pointer is to Raw bytes, String objects or
// Variant objects, by element kind, in the order Offset gives them.
void* VarArrayLock(Variant& A) {
  TVarArray& a = VarArrayRef(A);
  ++a.Locks;
  if (a.ElemSize) return a.Raw.data();
  if (a.IsText()) return a.Strs.data();
  return a.Vars.data();
}

void VarArrayUnlock(Variant& A) {
  TVarArray& a = VarArrayRef(A);
  // Unlocking an unlocked array raises rather than letting the count go negative.
  if (a.Locks <= 0) throw EVariantInvalidOpError(SInvalidVarOp);
  --a.Locks;
}

Integer VarArrayElementSize(const Variant& A) {
  const TVarArray& a = VarArrayRef(A);
  if (a.ElemSize) return a.ElemSize;
  // Text and variant elements report the size of their in-memory objects.
  return a.IsText() ? static_cast<Integer>(sizeof(String)) : static_cast<Integer>(sizeof(Variant));
}

Integer VarArrayElementCount(const Variant& A) {
  // Product of every dimension's count.
  return static_cast<Integer>(VarArrayRef(A).Total());
}
