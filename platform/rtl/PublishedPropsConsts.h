// Texts of the published-property access.
#pragma once

#include "System.h"

// Templates for Format; each "%s" takes the property name, while SInvalidPropertyValue takes no
// argument.
inline constexpr const Char* SUnknownProperty = u"Unknown property: '%s'";
inline constexpr const Char* SInvalidPropertyValue = u"Invalid property value";
inline constexpr const Char* SPropertyKindMismatch = u"Property '%s' is not of the kind asked for";
inline constexpr const Char* SReadOnlyProperty = u"Property '%s' is read-only";
