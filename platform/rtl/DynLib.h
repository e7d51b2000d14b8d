// Loading shared libraries at run time.
#pragma once

#include "System.h"

// A loaded library; null means none.
using HMODULE = void*;

// Loads a library by path or by soname (then found by the system's library search). A name
// with a folder in it goes through ResolvePath, so "C:\lib\x.so" works like any other path.
// Symbols are bound at once and kept local to the library. Null on failure; LastLoadError
// then tells why.
HMODULE LoadLibrary(const String& FileName);
// The address of a symbol of the library, or null (LastLoadError tells why).
void* GetProcAddress(HMODULE Module, const char* ProcName);
// Unloads a library loaded by LoadLibrary. False on failure.
bool FreeLibrary(HMODULE Module);

// The full file name of a loaded library; for the program itself, its executable.
String GetModuleFileName(HMODULE Module);
// The full file name of the library or program that holds the code or data at Addr; empty
// when Addr is in none of them.
String GetModuleFileNameOfSymbol(const void* Addr);

// The system's text for the last failure of LoadLibrary, GetProcAddress or FreeLibrary on
// the calling thread; empty when none failed yet.
String LastLoadError();
