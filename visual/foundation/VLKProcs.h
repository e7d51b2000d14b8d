// Geometry and number helpers, well-known folders, shortened file names and opening links
// (the block stream compression of this unit is VLKCompress.h).
//
// Folders on Linux: the "Windows" and "system" folders of the design are the program's per-user
// configuration folder ($XDG_CONFIG_HOME/morvelt, else ~/.config/morvelt), so nothing is ever
// written to a system folder; the roaming and local application-data folders are
// $XDG_CONFIG_HOME (~/.config) and $XDG_DATA_HOME (~/.local/share).
#pragma once

#include <initializer_list>

#include "VLKCompress.h"
#include "WinTypes.h"

enum TVLKPathPrefix { ppWindows, ppSystem, ppProgram, ppFixed, ppAppData, ppAppDataLocal };
MORVELT_ENUM_NAMES(TVLKPathPrefix, u"ppWindows", u"ppSystem", u"ppProgram", u"ppFixed",
                   u"ppAppData", u"ppAppDataLocal")

TRect VLKAffineRect(const TRect& Source, const TRect& Dest);
bool VLKRectinRect(const TRect& Inner, const TRect& Outer);
Integer VLKRectWidth(const TRect& R);
void VLKGetRectWH(const TRect& R, Integer& Width, Integer& Height);
void VLKCalcRotRect(TRect& R, Integer Angle);
Integer VLKMax(std::initializer_list<Integer> Values);
Integer VLKMin(std::initializer_list<Integer> Values);
double VLKMinR(std::initializer_list<double> Values);
// Base multiplied Count times (1 for Count 0); a result beyond the 32-bit range saturates at
// its nearest end instead of wrapping.
Integer VLKExp(Integer Base, Integer Count);
Integer VLKInc(Integer& Value);

String VLKAppPath();
String VLKWindowsDirectory();
String VLKSystemDirectory();
String VLKAppDataDirectory();
String VLKAppDataLocalDirectory();
String VLKCreatePathPrefix(TVLKPathPrefix Prefix, bool AddSlash = true);
String VLKShrunkFileName(const String& FileName, Integer MaxLen);

// Whether the text starts with a link scheme: "scheme:" of two or more characters (a single
// letter before the colon is a drive).
bool VLKHasLinkScheme(const String& S);
// The "file:" link of a path of the program (resolved through ResolvePath), percent-encoded.
String VLKFileLink(const String& Path);

// Opens a link with the desktop's opener (xdg-open unless configured otherwise), the link as one
// argument. "www..." gets "http://" (unless ALocal), "ftp..." "ftp://", a mail address
// "mailto:". A text that then has no scheme is a file: it opens as a document through its
// "file:" link (never run as a program). Only http, https, ftp, mailto and file links are
// opened; anything else, or an opener that cannot be started, gives false.
bool VLKFireURL(const String& URL, bool ALocal = false);
