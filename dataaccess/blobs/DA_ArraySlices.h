// Array slices: the shape of an array descriptor (element sizes and counts, linear element
// numbers, narrowing to a slice), one element to and from a variant or a text, and the four
// slice conversions that walk every element of a slice in row-major order (last dimension
// fastest) through a caller's reader or writer of exactly one element per call.
//
// Every descriptor helper exists for the version 1 descriptor (the client's ISC_ARRAY_DESC) and
// the version 2 descriptor (ISC_ARRAY_DESC_V2, declared here with the client's layout); the
// twins share one implementation.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "DA_Header.h"
#include "SysUtils.h"
#include "Variants.h"

// The version 2 array descriptor, byte for byte as the client library takes it.
struct ISC_ARRAY_DESC_V2 {
  short array_desc_version;
  unsigned char array_desc_dtype;
  unsigned char array_desc_subtype;
  signed char array_desc_scale;
  unsigned char array_desc_pad;
  unsigned short array_desc_length;
  char array_desc_field_name[68];
  char array_desc_relation_name[68];
  short array_desc_dimensions;
  short array_desc_flags;
  ISC_ARRAY_BOUND array_desc_bounds[16];
};
static_assert(sizeof(ISC_ARRAY_DESC) == 136);
static_assert(sizeof(ISC_ARRAY_DESC_V2) == 212);
inline constexpr short ARR_DESC_VERSION2 = 2;

// Index tuples and per-dimension tables (dimension 1 at index 0).
using TDA_DimTable = std::array<Integer, 16>;

// One element per call: the reader fills Buffer, the writer consumes it.
using TDA_SliceReader = std::function<void(void* Buffer, Integer Count)>;
using TDA_SliceWriter = std::function<void(const void* Buffer, Integer Count)>;

// Shape.
Integer SysGetElementCount_V1(const ISC_ARRAY_DESC& Desc);
Integer SysGetElementCount_V2(const ISC_ARRAY_DESC_V2& Desc);
Integer SysGetElementNo_V1(const ISC_ARRAY_DESC& Desc, const TDA_DimTable& ArrayPos);
Integer SysGetElementNo_V2(const ISC_ARRAY_DESC_V2& Desc, const TDA_DimTable& ArrayPos);
// Bytes of one element: the length times the bytes per character of CharID (1 for -1), plus 2
// for varying text. The element conversions below size every element by it.
Integer SysGetElementByteLen_V1(const ISC_ARRAY_DESC& Desc, Integer CharID);
Integer SysGetElementByteLen_V2(const ISC_ARRAY_DESC_V2& Desc, Integer CharID);
// Bytes of a whole value: element count times (length times BytesPerChar, plus 2 for varying
// text).
Integer GetArrayBufferLength_V1(const ISC_ARRAY_DESC& Desc, Integer BytesPerChar);
Integer GetArrayBufferLength_V2(const ISC_ARRAY_DESC_V2& Desc, Integer BytesPerChar);
// The descriptor narrowed to the slice given as lower/upper pairs per dimension.
ISC_ARRAY_DESC SysGetSliceDescription_V1(const ISC_ARRAY_DESC& Desc,
                                         const std::vector<Integer>& SliceDimensions);
ISC_ARRAY_DESC_V2 SysGetSliceDescription_V2(const ISC_ARRAY_DESC_V2& Desc,
                                            const std::vector<Integer>& SliceDimensions);
// Advances an index tuple like an odometer from dimension StartDim (1-based); false when every
// dimension wrapped.
bool IncrementCurEle(Integer DimCount, Integer StartDim, const TDA_DimTable& DimUpper,
                     const TDA_DimTable& DimLower, TDA_DimTable& CurEle);

// One element.
Variant SysGetElementVar_V1(const ISC_ARRAY_DESC& Desc, const Byte* P, Integer CharID,
                            Byte aPadChar);
Variant SysGetElementVar_V2(const ISC_ARRAY_DESC_V2& Desc, const Byte* P, Integer CharID,
                            Byte aPadChar);
String SysGetElementStr_V1(const ISC_ARRAY_DESC& Desc, const Byte* P, Integer CharID,
                           Byte aPadChar);
String SysGetElementStr_V2(const ISC_ARRAY_DESC_V2& Desc, const Byte* P, Integer CharID,
                           Byte aPadChar);
void SysPutElementVar_V1(const ISC_ARRAY_DESC& Desc, Byte* P, Integer CharID, Byte aPadChar,
                         const Variant& Value);
void SysPutElementVar_V2(const ISC_ARRAY_DESC_V2& Desc, Byte* P, Integer CharID, Byte aPadChar,
                         const Variant& Value);
void SysPutElementStr_V1(const ISC_ARRAY_DESC& Desc, Byte* P, Integer CharID, Byte aPadChar,
                         const String& Value);
void SysPutElementStr_V2(const ISC_ARRAY_DESC_V2& Desc, Byte* P, Integer CharID, Byte aPadChar,
                         const String& Value);

// Whole slices (the descriptor already narrowed to the slice).
Variant SysGetSliceArrayVar_V1(const ISC_ARRAY_DESC& SliceDesc, const TDA_SliceReader& Reader,
                               Integer CharID, Byte aPadChar);
Variant SysGetSliceArrayVar_V2(const ISC_ARRAY_DESC_V2& SliceDesc, const TDA_SliceReader& Reader,
                               Integer CharID, Byte aPadChar);
void SysPutSliceArrayVar_V1(const ISC_ARRAY_DESC& SliceDesc, const TDA_SliceWriter& Writer,
                            const Variant& SliceValue, Integer CharID, Byte aPadChar);
void SysPutSliceArrayVar_V2(const ISC_ARRAY_DESC_V2& SliceDesc, const TDA_SliceWriter& Writer,
                            const Variant& SliceValue, Integer CharID, Byte aPadChar);
// Bracketed text: each innermost run in round brackets, elements joined by ", ", text elements
// quoted, a line break between runs.
String SysGetSliceArrayStr_V1(const ISC_ARRAY_DESC& SliceDesc, const TDA_SliceReader& Reader,
                              Integer CharID, Byte aPadChar);
String SysGetSliceArrayStr_V2(const ISC_ARRAY_DESC_V2& SliceDesc, const TDA_SliceReader& Reader,
                              Integer CharID, Byte aPadChar);
void SysPutSliceArrayStr_V1(const ISC_ARRAY_DESC& SliceDesc, const TDA_SliceWriter& Writer,
                            const String& SliceValue, Integer CharID, Byte aPadChar);
void SysPutSliceArrayStr_V2(const ISC_ARRAY_DESC_V2& SliceDesc, const TDA_SliceWriter& Writer,
                            const String& SliceValue, Integer CharID, Byte aPadChar);

// The same helpers for a column that carries either descriptor: the version 2 one when given,
// else the version 1 one.
Integer SysGetElementNo(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                        const TDA_DimTable& ArrayPos);
String SysGetElementStr(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                        const Byte* P, Integer CharID, Byte aPadChar);
void SysPutElementStr(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2, Byte* P,
                      Integer CharID, Byte aPadChar, const String& Value);
// The variant's text stored through SysPutElementStr (texts, and booleans not given as one).
void DoThePut(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2, Byte* P,
              Integer CharID, Byte aPadChar, const Variant& Value);
// Narrows whichever descriptor is given into the output of the same version.
void SysGetSliceDescription(const ISC_ARRAY_DESC* Desc1, const ISC_ARRAY_DESC_V2* Desc2,
                            const std::vector<Integer>& SliceDimensions, ISC_ARRAY_DESC* Out1,
                            ISC_ARRAY_DESC_V2* Out2);

// Variant arrays of 1 to 16 dimensions: Bounds holds a lower and an upper bound per dimension;
// an element is addressed by CurEle minus DimAdj in each dimension. Outside 1..16 dimensions
// nothing is made and nothing is read (Unassigned) or stored.
Variant CreateVarArray(Integer DimCount, const std::vector<Integer>& Bounds, TVarType VarType);
Variant GetVarArrayElementValue(Integer DimCount, const Variant& AArray,
                                const TDA_DimTable& CurEle, const TDA_DimTable& DimAdj);
void SetVarArrayElementValue(Integer DimCount, Variant& AArray, const Variant& Value,
                             const TDA_DimTable& CurEle, const TDA_DimTable& DimAdj);

// The text reader's step over a slice text: Pos (1-based) advances by By and then past every
// character of code 32 or less; with CheckEnd, ending past the text raises "Invalid Slice
// Value: Too short".
void CheckCurPos(const String& Text, Integer& Pos, Integer By, bool CheckEnd);
