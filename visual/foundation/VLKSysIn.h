// Queries about the system.
//
// On Linux: the version record is not available (VLKGetOSVersionInfoEx answers false, so the
// platform flags stay false and VLKSysPlatform pfWin95); the lock keys' states come from a
// provider the program or a test installs (none: all off); font smoothing is on (the framework
// draws anti-aliased text).
#pragma once

#include "Events.h"
#include "WinTypes.h"

enum TVLKSysPlatform {
  pfWin95,
  pfWin98,
  pfWinME,
  pfWinNT,
  pfWin2K,
  pfWinXP,
  pfWin2003Server,
  pfWinVista,
  pfWin2008server,
  pfWin7,
  pfWin2008R2Server,
  pfWin8,
  pfWin2012Server,
  pfWin81,
  pfWin2012R2Server,
  pfWin10,
  pfWin2016Server,
  pfWin2019server,
  pfWin11
};
extern const char16_t* const sVLKSysPlatform[19];

enum TVLKVersionInfoTypes {
  viMajorVersion,
  viMinorVersion,
  viPlatformID,
  viBuildNumber,
  viSPMajor,
  viSPMinor,
  viSuiteMask,
  viProductType
};

struct TVLKOSVersionInfoEx {
  Cardinal dwOSVersionInfoSize = 284;
  Cardinal dwMajorVersion = 0, dwMinorVersion = 0, dwBuildNumber = 0, dwPlatformId = 0;
  Char szCSDVersion[128] = {};
  Word wServicePackMajor = 0, wServicePackMinor = 0, wSuiteMask = 0;
  Byte wProductType = 0, wReserved = 0;
};

inline constexpr bool VLKSIWindowsNT = true;
inline constexpr Integer SI_WORKSTATION = 1;
extern bool VLKSIWindows7, VLKSIWindows8, VLKSIWindows81, VLKSIWindows10, VLKSIWindows11;
extern bool VLKSIWindowsWindows7Up, VLKSIWindowsWindows8Up, VLKSIWindowsWindows10Up,
    VLKSIWindowsWindows11Up;
extern TVLKSysPlatform VLKSysPlatform;

// Whether desktop composition is on (-1) or off (0), recorded at start; nothing reads it.
extern Integer VLKDwmEnabled;

bool VLKSIFontSmoothing();
Byte VLKSIColorDepth();

// Answers whether a lock key (VK_NUMLOCK, VK_CAPITAL, VK_SCROLL) is toggled on.
using TVLKLockKeyProvider = TEvent<bool(Integer VirtKey)>;
void VLKSetLockKeyProvider(TVLKLockKeyProvider Provider);
bool VLKSINumLock();
bool VLKSICapsLock();
bool VLKSIScrollLock();

bool VLKGetOSVersionInfoEx(TVLKOSVersionInfoEx& Info);
Cardinal VLKGetVersionInfo(TVLKVersionInfoTypes Kind);
Cardinal VLKSIProductType();
String VLKSIUserName();
// The platform flags from a version record (called at start with the system's own).
void InitVersions();
void InitVersionsFrom(Cardinal Major, Cardinal Minor, Cardinal Build, Cardinal ProductType);
