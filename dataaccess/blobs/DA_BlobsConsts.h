// Messages of the blob transfer, array slice and blob stream units.
#pragma once

// Each message is an inline constexpr pointer to a UTF-16 literal, so every unit that includes
// this header shares one definition of the name.
inline constexpr const char16_t* SDA_InvalidDimensions = u"Invalid dimensions";
inline constexpr const char16_t* SDA_LowerDimOutOfBounds = u"Lower dimension out of bounds";
inline constexpr const char16_t* SDA_UpperDimOutOfBounds = u"Upper dimension out of bounds";
// Two distinct messages: this one for a different number of dimensions, the next for a dimension
// whose element count differs.
inline constexpr const char16_t* SDA_DimensionsDifferent = u"Dimensions are different";
inline constexpr const char16_t* SDA_DimensionElementsDifferent =
    u"Dimension has different number of elements";
inline constexpr const char16_t* SDA_UnsupportedArrayVariant =
    u"Unsupported array variant conversion";
inline constexpr const char16_t* SDA_InvalidBooleanVariant = u"Invalid boolean variant";
// Ends in a colon and a space, so it reads as a prefix for the unresolved value placed after it.
inline constexpr const char16_t* SDA_UnresolvedBoolean = u"Unresolved boolean value: ";
inline constexpr const char16_t* SDA_ElementOverflow = u"Array element out of range";
// The slice messages share the prefix "Invalid Slice Value: " and differ only in which part of the
// slice text is missing or cut short.
inline constexpr const char16_t* SDA_SliceTooShort = u"Invalid Slice Value: Too short";
inline constexpr const char16_t* SDA_SliceMissingOpen =
    u"Invalid Slice Value: Missing open bracket";
inline constexpr const char16_t* SDA_SliceMissingSeparator =
    u"Invalid Slice Value: Missing separator";
inline constexpr const char16_t* SDA_SliceMissingClose =
    u"Invalid Slice Value: Missing close bracket";
inline constexpr const char16_t* SDA_SliceTruncation = u"Invalid Slice Value: String truncation";
inline constexpr const char16_t* SDA_VaryingElementZeroByte =
    u"A varying text array element cannot hold a zero byte inside its text";

// Blob stream.
inline constexpr const char16_t* SDA_InvalidSQLDAVersion = u"Invalid SQLDA Version";
inline constexpr const char16_t* SDA_UndefinedColumn = u"Undefined Column";
inline constexpr const char16_t* SDA_BlobHasNoHome = u"This blob has no home.";
inline constexpr const char16_t* SDA_UnsupportedBlobLength = u"Unsupported blob length";
inline constexpr const char16_t* SDA_UnsupportedBlobColumn = u"Unsupported blob column";
// Unlike its neighbours, this text is a type and method name rather than a sentence.
inline constexpr const char16_t* SDA_BlobStreamFlush = u"TDA_BlobStream.Flush";

// Columns.
inline constexpr const char16_t* SDA_ArrayIsNull = u"Array is Null";
inline constexpr const char16_t* SDA_VariantMustBeArray = u"Variant must be of an array type";
inline constexpr const char16_t* SDA_InvalidSliceReferences = u"Invalid slice references";
inline constexpr const char16_t* SDA_BlobNotAvailable = u"Blob contents cannot be loaded";
