// Message texts of the code page conversions.
#pragma once

inline constexpr const char* SUnsupportedCodePage = "Unsupported code page ";
