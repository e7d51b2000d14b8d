/*
 * Answers system queries on a platform without the Windows version record. The version lookup
 * always fails, so the startup call to InitVersions passes zeros to InitVersionsFrom; that leaves
 * the platform flags false and VLKSysPlatform at pfWin95. Lock-key states come from a provider
 * installed through VLKSetLockKeyProvider and read under a mutex, and the user name comes from the
 * password database.
 */
#include "VLKSysIn.h"

#include <pwd.h>
#include <unistd.h>

#include <mutex>
#include <vector>

#include "BitmapFormats.h"
#include "VLKProcsConsts.h"

// Display names in TVLKSysPlatform order, so sVLKSysPlatform[VLKSysPlatform] names the current
// platform.
const char16_t* const sVLKSysPlatform[19] = {u"Windows 95",
                                             u"Windows 98",
                                             u"Windows ME",
                                             u"Windows NT",
                                             u"Windows 2000",
                                             u"Windows XP",
                                             u"Windows 2003 Server",
                                             u"Windows Vista",
                                             u"Windows 2008 Server",
                                             u"Windows 7",
                                             u"Windows 2008R2 Server",
                                             u"Windows 8",
                                             u"Windows 2012 Server",
                                             u"Windows 8.1",
                                             u"Windows Server 2012 R2",
                                             u"Windows 10",
                                             u"Windows Server 2016",
                                             u"Windows Server 2019",
                                             u"Windows 11"};

bool VLKSIWindows7 = false, VLKSIWindows8 = false, VLKSIWindows81 = false, VLKSIWindows10 = false,
     VLKSIWindows11 = false;
bool VLKSIWindowsWindows7Up = false, VLKSIWindowsWindows8Up = false,
     VLKSIWindowsWindows10Up = false, VLKSIWindowsWindows11Up = false;
TVLKSysPlatform VLKSysPlatform = pfWin95;
Integer VLKDwmEnabled = 0;

namespace {

std::mutex ProviderLock;
TVLKLockKeyProvider& Provider() {
  static TVLKLockKeyProvider P;
  return P;
}

// Copies the provider under the lock and calls the copy after releasing it, so a provider that
// installs another one cannot deadlock; an empty provider reads as off.
bool KeyToggled(Integer Key) {
  TVLKLockKeyProvider P;
  {
    std::lock_guard<std::mutex> G(ProviderLock);
    P = Provider();
  }
  return P ? P(Key) : false;
}

// Runs InitVersions during this unit's static initialization, before main; static initializers of
// other units may run earlier and see the defaults.
struct TInitVersions {
  TInitVersions() { InitVersions(); }
} InitVersionsAtStart;

}  // namespace

bool VLKSIFontSmoothing() { return true; }
Byte VLKSIColorDepth() { return static_cast<Byte>(ScreenBitsPerPixel()); }

void VLKSetLockKeyProvider(TVLKLockKeyProvider P) {
  std::lock_guard<std::mutex> G(ProviderLock);
  Provider() = std::move(P);
}
bool VLKSINumLock() { return KeyToggled(VK_NUMLOCK); }
bool VLKSICapsLock() { return KeyToggled(VK_CAPITAL); }
bool VLKSIScrollLock() { return KeyToggled(VK_SCROLL); }

bool VLKGetOSVersionInfoEx(TVLKOSVersionInfoEx& Info) {
  Info = TVLKOSVersionInfoEx();
  return false;  // no such record here
}

// Always 0 here, since VLKGetOSVersionInfoEx answers false before the switch is reached.
Cardinal VLKGetVersionInfo(TVLKVersionInfoTypes Kind) {
  TVLKOSVersionInfoEx I;
  if (!VLKGetOSVersionInfoEx(I)) return 0;
  switch (Kind) {
    case viMajorVersion: return I.dwMajorVersion;
    case viMinorVersion: return I.dwMinorVersion;
    case viPlatformID: return I.dwPlatformId;
    case viBuildNumber: return I.dwBuildNumber;
    case viSPMajor: return I.wServicePackMajor;
    case viSPMinor: return I.wServicePackMinor;
    case viSuiteMask: return I.wSuiteMask;
    case viProductType: return I.wProductType;
  }
  return 0;
}

Cardinal VLKSIProductType() { return VLKGetVersionInfo(viProductType); }

String VLKSIUserName() {
  std::vector<char> Buf(1024);
  passwd Pw{}, *Res = nullptr;
  // Doubles the buffer from 1024 bytes while getpwuid_r reports ERANGE, and the last try uses 1
  // MiB. No entry or an empty name gives SVLKUnknown.
  while (getpwuid_r(::getuid(), &Pw, Buf.data(), Buf.size(), &Res) == ERANGE &&
         Buf.size() < (1u << 20))
    Buf.resize(Buf.size() * 2);
  if (Res && Res->pw_name && *Res->pw_name) return Utf8ToString(Res->pw_name);
  return SVLKUnknown;
}

// Example: Major 10, Build 22631 and ProductType 1 give pfWin11 with VLKSIWindows11 true and
// VLKSIWindows10 false, while ProductType 2 with Build 17763 gives pfWin2019server. All zeros
// match no branch and leave pfWin95.
void InitVersionsFrom(Cardinal Major, Cardinal Minor, Cardinal Build, Cardinal ProductType) {
  bool Ws = ProductType == SI_WORKSTATION;
  VLKSIWindows7 = VLKSIWindows8 = VLKSIWindows81 = VLKSIWindows10 = VLKSIWindows11 = false;
  VLKSysPlatform = pfWin95;
  if (Major == 6 && Minor == 1) {
    VLKSIWindows7 = true;
    VLKSysPlatform = Ws ? pfWin7 : pfWin2008R2Server;
  } else if (Major == 6 && Minor == 2) {
    VLKSIWindows8 = true;
    VLKSysPlatform = Ws ? pfWin8 : pfWin2012Server;
  } else if (Major == 6 && Minor == 3) {
    VLKSIWindows81 = true;
    VLKSysPlatform = Ws ? pfWin81 : pfWin2012R2Server;
  } else if (Major >= 10 && Major <= 100 && Minor <= 100) {
    if (Ws)
      VLKSysPlatform = Build >= 22000 ? pfWin11 : pfWin10;
    else
      VLKSysPlatform = Build >= 17763 ? pfWin2019server : pfWin2016Server;
    VLKSIWindows11 = VLKSysPlatform == pfWin11;
    VLKSIWindows10 = !VLKSIWindows11;
  }
  // Set apart from the branches above: any Major of 7 or more counts as 7-and-up and 8-and-up.
  VLKSIWindowsWindows7Up = (Major == 6 && Minor >= 1) || Major >= 7;
  VLKSIWindowsWindows8Up = (Major == 6 && Minor >= 2) || Major >= 7;
  VLKSIWindowsWindows10Up = Major >= 10;
  VLKSIWindowsWindows11Up = Major >= 10 && Build >= 22000;
}

void InitVersions() {
  TVLKOSVersionInfoEx I;
  VLKGetOSVersionInfoEx(I);
  InitVersionsFrom(I.dwMajorVersion, I.dwMinorVersion, I.dwBuildNumber, I.wProductType);
}
