// File-system helpers of the visual library.
#pragma once

#include "System.h"

// The file's size; -1 when nothing is found or the name is a folder.
Int64 VLKGetFileSize(const String& FileName);
