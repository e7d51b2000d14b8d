// Message texts of the registry. "%s" stands for the value or key name.
#pragma once

inline constexpr const char* SRegGetDataFailed = "Failed to get data for '%s'";
inline constexpr const char* SRegSetDataFailed = "Failed to set data for '%s'";
inline constexpr const char* SInvalidRegType = "Invalid data type for '%s'";
inline constexpr const char* SRegCreateFailed = "Failed to create key %s";
