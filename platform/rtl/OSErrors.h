// Errors of the operating system as the runtime reports them.
//
// The last error is the calling thread's errno: GetLastError reads it and SetLastError sets it,
// so a failed call of the file layer (FileIO.h), of the path functions (Files.h) or of the C
// library leaves its reason where GetLastError finds it, without any copying. Codes are errno
// values; SysErrorMessage gives the C library's text for one, in English whatever the user's
// locale, because the process locale is never applied.
//
// Rule for new code: a routine that fails on a system call and must raise calls
// RaiseLastOSError() right after the failing call (before anything that may change errno).
#pragma once

#include "Exceptions.h"
#include "System.h"

Cardinal GetLastError();
void SetLastError(Cardinal ErrorCode);

// The text of an error code ("No such file or directory"); "Unknown error N" for codes the
// C library does not know.
String SysErrorMessage(Cardinal ErrorCode);

// Raises EOSError for the last error: "System Error.  Code: N.\n<text>", with ErrorCode N. When
// the last error is 0, the message is "A call to an OS function failed".
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(Cardinal LastError);
// The same with AdditionalInfo appended to the text after a line break.
[[noreturn]] void RaiseLastOSError(Cardinal LastError, const String& AdditionalInfo);
