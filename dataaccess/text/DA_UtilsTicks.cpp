/*
 * Helpers for diagnostics, variant comparison, blob id text, tick arithmetic and the module name.
 * VarSameValueEx routes plain values to GetVarSame and arrays of equal dimension count and extents
 * through SameElements, which recurses one dimension per level and compares leaves with
 * GetVarSame. A one-dimensional array against a plain value goes to VarArrayAndValSame, which
 * compares the array's bytes with the UTF-8 bytes of the value's text. The two-argument
 * GetTickCountDiff folds a raw difference into the signed 32-bit range; the one-argument form
 * feeds it the current counter.
 */
#include "DA_UtilsTicks.h"

#include <vector>

#include "DA_Utils.h"
#include "DA_UtilsTicksConsts.h"
#include "DynLib.h"
#include "FloatConv.h"
#include "SysUtils.h"
#include "TickCount.h"

// A null list does nothing, a null block adds only the header line, and a negative length dumps no
// bytes.
void DumpBuffer(TStrings* aStrList, const String& aHeader, const void* aPtr, Integer length) {
  if (!aStrList) return;
  if (!aPtr) {
    aStrList->Add(aHeader + u": <nil>");
    return;
  }
  // At least eight digits; a 64-bit address shows all of its digits.
  aStrList->Add(aHeader + u": " + IntToHex(reinterpret_cast<UInt64>(aPtr), 8));
  String Hex = BinaryToHexText(aPtr, length > 0 ? length : 0);
  // 64 hexadecimal characters per line, which is 32 bytes.
  for (std::size_t P = 0; P < Hex.size(); P += 64) aStrList->Add(u"  " + Hex.substr(P, 64));
}

// ---------------------------------------------------------------------------------------------
bool GetVarSame(const Variant& a, const Variant& b) {
  // Two nulls count as the same before any other comparison is tried.
  if (VarIsNull(a) && VarIsNull(b)) return true;
  bool Same = false;
  try {
    Same = VarSameValue(a, b);
  } catch (EVariantError&) {
    Same = false;  // not comparable as they stand; floats are compared by their text below
  }
  if (Same) return true;
  // Floats that VarSameValue rejects are compared by their FloatToStr text, so values differing
  // only past the printed digits count as the same.
  TVarType T = static_cast<TVarType>(VarType(a) & varTypeMask);
  if ((T == varSingle || T == varDouble) && !VarIsEmpty(a) && !VarIsEmpty(b) && !VarIsNull(b)) {
    try {
      return FloatToStr(a.AsDouble()) == FloatToStr(b.AsDouble());
    } catch (EVariantError&) {
      return false;
    }
  }
  return false;
}

bool VarArrayAndValSame(const Variant& varr, const Variant& vval) {
  std::string Bytes = StringToUtf8(VarToStr(vval));
  Integer Count = VarArrayHighBound(varr, 1) - VarArrayLowBound(varr, 1) + 1;
  if (Count != static_cast<Integer>(Bytes.size())) return false;
  if (Count == 0) return true;
  Integer Low = VarArrayLowBound(varr, 1);
  // Only the first element's type is checked; the later elements are read as integers and cut to a
  // byte.
  if ((VarType(varr.GetElement({Low})) & varTypeMask) != varByte) return false;
  for (Integer I = 0; I < Count; ++I) {
    Variant E = varr.GetElement({Low + I});
    if (static_cast<Byte>(E.AsInteger()) != static_cast<Byte>(Bytes[I])) return false;
  }
  return true;
}

namespace {

// Walks every index of the arrays' extents in order (first dimension slowest).
bool SameElements(const Variant& V1, const Variant& V2, Integer Dims, Integer Dim,
                  std::vector<Integer>& I1, std::vector<Integer>& I2) {
  // Only V1's extents drive the loop; VarSameValueEx has checked that they equal V2's. With V1
  // bounds 0..2 and V2 bounds 1..3 the pairs are (0,1), (1,2), (2,3).
  Integer Low1 = VarArrayLowBound(V1, Dim + 1), High1 = VarArrayHighBound(V1, Dim + 1);
  Integer Low2 = VarArrayLowBound(V2, Dim + 1);
  for (Integer K = 0; K <= High1 - Low1; ++K) {
    I1[Dim] = Low1 + K;
    I2[Dim] = Low2 + K;
    if (Dim + 1 < Dims) {
      if (!SameElements(V1, V2, Dims, Dim + 1, I1, I2)) return false;
    } else if (!GetVarSame(V1.GetElement(I1.data(), Dims), V2.GetElement(I2.data(), Dims))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool VarSameValueEx(const Variant& V1, const Variant& V2) {
  Integer D1 = VarArrayDimCount(V1), D2 = VarArrayDimCount(V2);
  if (D1 == D2) {
    if (D1 == 0) return GetVarSame(V1, V2);
    // Extents are compared before the dimension limit, so arrays of more than 4 dimensions with
    // different extents give false rather than raising.
    for (Integer D = 1; D <= D1; ++D)
      if (VarArrayHighBound(V1, D) - VarArrayLowBound(V1, D) !=
          VarArrayHighBound(V2, D) - VarArrayLowBound(V2, D))
        return false;
    if (D1 > 4) throw Exception(SDA_MoreThan4Dimensions);
    std::vector<Integer> I1(D1), I2(D1);
    return SameElements(V1, V2, D1, 0, I1, I2);
  }
  if (D1 == 1 && D2 == 0) return VarArrayAndValSame(V1, V2);
  if (D1 == 0 && D2 == 1) return VarArrayAndValSame(V2, V1);
  return false;
}

// ---------------------------------------------------------------------------------------------
String isc_quad_to_string(const ISC_QUAD& aQuad, bool aAddParen) {
  // The high word is sign-extended; the low word goes through Cardinal to an unsigned value, so it
  // never prints negative.
  String S = IntToStr(static_cast<Int64>(aQuad.gds_quad_high)) + u", " +
             IntToStr(static_cast<UInt64>(static_cast<Cardinal>(aQuad.gds_quad_low)));
  return aAddParen ? u"( " + S + u" )" : S;
}

Int64 GetTickCountDiff(Cardinal aLeading, Cardinal aLagging) {
  // Example: leading 5 and lagging 4294967290 give -4294967285, below -2^31, so 2^32 is added and
  // the result is 11 ms across the wrap.
  Int64 D = static_cast<Int64>(aLeading) - static_cast<Int64>(aLagging);
  if (D < -2147483648LL)
    D += 4294967296LL;
  else if (D > 2147483647LL)
    D -= 4294967296LL;
  return D;
}

Int64 GetTickCountDiff(Cardinal aLagging) {
  Cardinal Now = GetTickCount();
  if (Now == 0) Now = 1;
  return GetTickCountDiff(Now, aLagging);
}

String GetCurrent_DLL_EXE_Name() {
  String Name = GetModuleFileNameOfSymbol(reinterpret_cast<const void*>(&GetCurrent_DLL_EXE_Name));
  // A long-path prefix has no meaning here, but a name that carries one loses it.
  std::size_t P = Name.find(u"\\\\?\\");
  if (P != String::npos) Name.erase(P, 4);
  return Name;
}
