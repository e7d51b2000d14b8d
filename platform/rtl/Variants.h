// Variant: a value of one of the platform's variant types, with Unassigned (empty) and Null
// kept apart, conversions between the types, comparisons, and variant arrays of 1 to 16
// dimensions with any lower bounds.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "Currency.h"
#include "Exceptions.h"
#include "System.h"

using TVarType = Word;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varUString = 0x0102;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

MORVELT_EXCEPTION(EVariantTypeCastError, EVariantError)
MORVELT_EXCEPTION(EVariantOverflowError, EVariantError)
MORVELT_EXCEPTION(EVariantInvalidOpError, EVariantError)
MORVELT_EXCEPTION(EVariantBadVarTypeError, EVariantError)
MORVELT_EXCEPTION(EVariantNotAnArrayError, EVariantError)
MORVELT_EXCEPTION(EVariantBadIndexError, EVariantError)
MORVELT_EXCEPTION(EVariantArrayCreateError, EVariantError)
MORVELT_EXCEPTION(EVariantArrayLockedError, EVariantError)
MORVELT_EXCEPTION(EVariantInvalidArgError, EVariantError)

class TVarArray;

class Variant {
public:
  Variant() noexcept;  // Unassigned
  Variant(const Variant& Other);
  Variant(Variant&& Other) noexcept;
  Variant& operator=(const Variant& Other);
  // Assigning over a locked array raises EVariantArrayLockedError.
  Variant& operator=(Variant&& Other);
  ~Variant();

  Variant(bool V);
  Variant(ShortInt V);
  Variant(Byte V);
  Variant(SmallInt V);
  Variant(Word V);
  Variant(Integer V);
  Variant(LongWord V);
  Variant(long V);                // 64-bit on this platform: varInt64
  Variant(long long V);           // varInt64
  Variant(unsigned long V);       // varUInt64
  Variant(unsigned long long V);  // varUInt64
  Variant(Single V);
  Variant(double V);
  Variant(Extended V);  // held as varDouble
  Variant(Currency V);
  Variant(const String& V);  // varUString
  Variant(String&& V);
  Variant(const Char* V);
  Variant(const char* Utf8);      // UTF-8 text, varUString
  Variant(const void*) = delete;  // no pointer silently becomes a boolean

  static Variant FromDateTime(TDateTime V);
  static Variant MakeNull();

  // The type code (varXxx, with varArray for arrays).
  TVarType VType() const { return FType; }

  // Conversions with the platform rules; failures raise EVariantTypeCastError (and
  // EVariantOverflowError for values out of the target's range). Unassigned converts to zero,
  // the empty text or False; Null does not convert.
  Integer AsInteger() const;
  Int64 AsInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
  String AsString() const;

  explicit operator Integer() const { return AsInteger(); }
  explicit operator Int64() const { return AsInt64(); }
  explicit operator double() const { return AsDouble(); }
  explicit operator Currency() const { return AsCurrency(); }
  explicit operator bool() const { return AsBoolean(); }
  explicit operator String() const { return AsString(); }

  // Array element access; Indices has one entry per dimension.
  Variant GetElement(std::initializer_list<Integer> Indices) const;
  Variant GetElement(const Integer* Indices, int Count) const;
  void PutElement(std::initializer_list<Integer> Indices, const Variant& Value);
  void PutElement(const Integer* Indices, int Count, const Variant& Value);

  // Comparisons. Null equals only Null and orders below every other value; Unassigned takes
  // the other side's zero value (0, "", False). Numbers compare by value across types, texts
  // by their UTF-16 code units, a text against a number or date is converted to that type
  // first (EVariantTypeCastError when it does not convert), booleans order False < True.
  // Arrays raise EVariantInvalidOpError.
  friend bool operator==(const Variant& A, const Variant& B);
  friend bool operator!=(const Variant& A, const Variant& B) { return !(A == B); }
  friend bool operator<(const Variant& A, const Variant& B);
  friend bool operator>(const Variant& A, const Variant& B) { return B < A; }
  friend bool operator<=(const Variant& A, const Variant& B);
  friend bool operator>=(const Variant& A, const Variant& B) { return B <= A; }

private:
  friend class TVarArray;
  friend struct TVariantAccess;
  friend Variant VarArrayCreate(std::initializer_list<Integer> Bounds, TVarType VarType);
  friend Variant VarArrayCreate(const std::vector<Integer>& Bounds, TVarType VarType);
  friend TVarArray& VarArrayRef(const Variant& A);
  void Clear() noexcept;

  TVarType FType = varEmpty;
  union {
    Int64 FInt;
    UInt64 FUInt;
    double FDouble;
    float FSingle;
    bool FBool;
  };
  String FStr;
  std::unique_ptr<TVarArray> FArray;
};

Variant Unassigned();
Variant Null();
Variant VarFromDateTime(TDateTime Value);
TDateTime VarToDateTime(const Variant& V);

TVarType VarType(const Variant& V);
bool VarIsType(const Variant& V, TVarType AVarType);
bool VarIsEmpty(const Variant& V);
bool VarIsNull(const Variant& V);
// Unassigned (the only cleared state of this variant type).
bool VarIsClear(const Variant& V);
bool VarIsArray(const Variant& V);
bool VarIsStr(const Variant& V);
bool VarIsNumeric(const Variant& V);  // integers, floats and currency
bool VarIsFloat(const Variant& V);    // single, double, currency
bool VarIsOrdinal(const Variant& V);  // integers and boolean
// Type name as the conversion messages spell it ("Integer", "UnicodeString", "Array Byte").
String VarTypeAsText(TVarType AType);

// Same value: Unassigned only with Unassigned, Null only with Null, otherwise A == B.
bool VarSameValue(const Variant& A, const Variant& B);
// Text of V; Null gives the empty text (VarToStrDef: ADefault).
String VarToStr(const Variant& V);
String VarToStrDef(const Variant& V, const String& ADefault);
// V converted to AVarType (varEmpty and varNull give Unassigned and Null).
Variant VarAsType(const Variant& V, TVarType AVarType);

// Variant arrays. Bounds lists low and high bound per dimension (1 to 16 dimensions; a
// dimension may be empty: high = low - 1). Element types: the numeric types, date, boolean,
// text (varOleStr/varUString) and varVariant. Elements start as zero, empty text or
// Unassigned.
Variant VarArrayCreate(std::initializer_list<Integer> Bounds, TVarType VarType);
Variant VarArrayCreate(const std::vector<Integer>& Bounds, TVarType VarType);
// One-dimensional varVariant array 0..n-1 holding Values.
Variant VarArrayOf(std::initializer_list<Variant> Values);
Variant VarArrayOf(const std::vector<Variant>& Values);
Integer VarArrayDimCount(const Variant& A);  // 0 for a non-array
// Dim is 1-based; raise EVariantNotAnArrayError / EVariantBadIndexError.
Integer VarArrayLowBound(const Variant& A, Integer Dim);
Integer VarArrayHighBound(const Variant& A, Integer Dim);
Variant VarArrayGet(const Variant& A, std::initializer_list<Integer> Indices);
void VarArrayPut(Variant& A, const Variant& Value, std::initializer_list<Integer> Indices);
// Changes the high bound of the last dimension, keeping the elements that remain.
void VarArrayRedim(Variant& A, Integer HighBound);
// Pointer to the contiguous element data: elements of the fixed-size types in their binary
// form (byte/shortint 1 byte, smallint/word/boolean 2 with True = 0xFFFF, integer/longword/
// single 4, double/currency/date/int64/uint64 8), text arrays as String[], varVariant arrays
// as Variant[]. The first index varies fastest. While locked the array cannot be resized.
void* VarArrayLock(Variant& A);
void VarArrayUnlock(Variant& A);
// Element size in bytes of the array's element type (sizeof(String)/sizeof(Variant) for
// those), and the total element count.
Integer VarArrayElementSize(const Variant& A);
Integer VarArrayElementCount(const Variant& A);
