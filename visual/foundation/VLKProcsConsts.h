// Message texts of the library's helper routines and block streams.
#pragma once

#include "System.h"

inline const String SVLKCompressionError = u"Compression error ";
inline const String SVLKLZRWError = u"LZRW Error!";
inline const String SVLKDamagedBlockStream = u"Compressed stream is damaged";
inline const String SVLKBlockStreamTooLarge =
    u"Data of %d bytes is more than a compressed stream can be read back with (%d bytes)";
inline const String SVLKUnknown = u"(Unknown)";
