// Finding the program file a command line names, by the platform's habits: names are written
// with ".exe" and in any case, the Linux programs have neither.
#pragma once

#include <string>

#include "System.h"

// An executable regular file at LinuxPath, else the same path without a final ".exe";
// empty when neither is there.
std::string ProgramFileAt(const std::string& LinuxPath);
// A bare program name in Folder (a Linux path): as written, then without ".exe", then a
// case-insensitive match. Empty when not found. PATH plays no part.
std::string FindProgramInFolder(const std::string& Folder, const String& Name);
// A bare program name (no folder): the current folder as written, then without ".exe", then
// a case-insensitive match in the current folder, then each folder of PATH (as written, then
// without ".exe"). Empty when not found.
std::string FindProgramFile(const String& Name);
// True when Name carries a folder ("\" or "/") or a drive ("C:"): such a name is taken as a
// path and not searched for.
bool HasFolderPart(const String& Name);
// True for a name ending in ".bat" or ".cmd", in any case.
bool IsBatchFileName(const String& Name);
