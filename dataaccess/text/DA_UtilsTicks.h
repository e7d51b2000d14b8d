// Small shared helpers: a hexadecimal dump of a memory block, a value comparison of variants
// that also understands variant arrays, the text of a blob or array id, millisecond differences
// of the 32-bit tick counter, and the file name of the module holding this code.
#pragma once

#include <ibase.h>

#include "Classes.h"
#include "Variants.h"

// Adds the header with the block's address and the block as hexadecimal text, 32 bytes a line.
void DumpBuffer(TStrings* aStrList, const String& aHeader, const void* aPtr, Integer length);

// Same value; arrays compare element by element (extents must match, lower bounds may differ),
// a one-dimensional byte array equals a value whose text has those UTF-8 bytes.
bool VarSameValueEx(const Variant& V1, const Variant& V2);
bool GetVarSame(const Variant& a, const Variant& b);
bool VarArrayAndValSame(const Variant& varr, const Variant& vval);

// "high, low" of the 8-byte id (high signed, low unsigned); with aAddParen "( high, low )".
String isc_quad_to_string(const ISC_QUAD& aQuad, bool aAddParen);

// Milliseconds from aLagging to the later aLeading; one wrap of the counter is allowed for.
Int64 GetTickCountDiff(Cardinal aLeading, Cardinal aLagging);
// The same up to now (a current count of 0 counts as 1, since callers use 0 for "never").
Int64 GetTickCountDiff(Cardinal aLagging);

// Full file name of the program or library that holds this code.
String GetCurrent_DLL_EXE_Name();
