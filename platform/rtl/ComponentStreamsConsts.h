// Texts of the component streams.
#pragma once

#include "System.h"

inline constexpr const Char* SInvalidStreamFormat = u"Invalid stream format";
inline constexpr const Char* SInvalidPropertyValueRead = u"Invalid property value";
// Raised by ReadProperties when neither a published property nor a definition of DefineProperties
// takes the name read.
inline constexpr const Char* SPropertyDoesNotExist =
    u"Error reading %s.%s: Property %s does not exist";
inline constexpr const Char* SComponentClassMismatch = u"Stream holds a %s where a %s was expected";
inline constexpr const Char* SComponentNotFound = u"Component %s not found";
inline constexpr const Char* SNameTooLong = u"Name too long: %s";
// Raised once the root has loaded, for a reference whose name resolves to nothing.
inline constexpr const Char* SUnresolvedReference = u"Unresolved reference to %s from %s.%s";
