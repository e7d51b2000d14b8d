// Message texts of the variant type.
#pragma once

#include "System.h"

// Both %s places take type names as VarTypeAsText writes them, the source first, for example
// (UnicodeString) into (Integer).
inline constexpr const Char* SVarTypeCouldNotConvert =
    u"Could not convert variant of type (%s) into type (%s)";
inline constexpr const Char* SVarTypeConvertOverflow =
    u"Overflow while converting variant of type (%s) into type (%s)";
inline constexpr const Char* SInvalidVarOp = u"Invalid variant operation";
inline constexpr const Char* SVarBadType = u"Invalid variant type";
inline constexpr const Char* SVarNotArray = u"Variant is not an array";
// Used both for an index outside a dimension's bounds and for a dimension number outside the
// array's.
inline constexpr const Char* SVarArrayBounds = u"Variant or safe array index out of bounds";
inline constexpr const Char* SVarArrayCreate = u"Error creating variant or safe array";
inline constexpr const Char* SVarArrayLocked = u"Variant or safe array is locked";
inline constexpr const Char* SVarInvalid = u"Invalid argument";
