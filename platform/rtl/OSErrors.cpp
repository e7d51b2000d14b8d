/*
 * Maps the last-error calls onto the calling thread's errno, and raises EOSError with the C
 * library's description of a code.
 */
#include "OSErrors.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "StrConsts.h"
#include "SysUtils.h"

Cardinal GetLastError() { return static_cast<Cardinal>(errno); }

void SetLastError(Cardinal ErrorCode) { errno = static_cast<int>(ErrorCode); }

String SysErrorMessage(Cardinal ErrorCode) {
  int Code = static_cast<int>(ErrorCode);
  // strerrordesc_np gives the English text without touching the locale or a shared buffer.
  const char* Text = ::strerrordesc_np(Code);
  // strerrordesc_np returns null for unknown codes, so the number is reported instead.
  if (!Text) return Utf8ToString("Unknown error " + std::to_string(Code));
  return Utf8ToString(Text);
}

void RaiseLastOSError() { RaiseLastOSError(GetLastError()); }

void RaiseLastOSError(Cardinal LastError) { RaiseLastOSError(LastError, String()); }

void RaiseLastOSError(Cardinal LastError, const String& AdditionalInfo) {
  // Zero records no reason, so the fixed message is raised with code 0 instead of a formatted one.
  if (LastError == 0) throw EOSError(SUnkOSError, 0);
  String Msg = Format(SOSError, {static_cast<Integer>(LastError), SysErrorMessage(LastError)});
  if (!AdditionalInfo.empty()) Msg += u"\n" + AdditionalInfo;
  throw EOSError(Msg, LastError);
}
