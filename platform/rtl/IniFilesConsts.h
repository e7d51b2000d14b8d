// Message texts of the INI files. "%s" stands for the file name.
#pragma once

inline constexpr const char* SIniFileWriteError = "Unable to write to %s";
inline constexpr const char* SIniInvalidParameter = "The parameter is incorrect.";
