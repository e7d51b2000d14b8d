/*
 * Forwards the file-size query unchanged to the FileSize routine of Files.h.
 */
#include "VLKShUtils.h"

#include "Files.h"

Int64 VLKGetFileSize(const String& FileName) { return FileSize(FileName); }
