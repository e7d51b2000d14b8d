// Message texts of the containers, image lists and the bitmap list.
#pragma once

#include "System.h"

// "<class or file>: Cannot open file <name>": a list file whose identifier is not the expected one,
// or a bitmap a strip cannot be cut from (empty, or its width not a multiple of the count).
inline constexpr const Char* SVLKOpenFailureFormat = u"%s: %s";
inline constexpr const Char* SVLKCannotOpenFile = u"Cannot open file %s";
inline constexpr const Char* SVLKPngDataInvalid = u"Picture data is not a valid PNG picture";
inline constexpr const Char* SVLKInvalidImageSize = u"Invalid image size";
inline constexpr const Char* SVLKTooManyImages = u"Too many images";
// A bitmap entry whose program or library resource source has no picture of its identifier.
inline constexpr const Char* SVLKResourceNotFound = u"Resource %d not found";
inline constexpr const Char* SVLKListIndexOutOfBounds = u"List index out of bounds (%d)";
