// Process start and wait in the platform's shape: one command line, the caller's current folder
// and environment, a "new console" flag, a handle to wait on and an exit code.
//
// A command line whose program is a .BAT or .CMD file runs through the batch interpreter
// (morvelt-batch); with CREATE_NEW_CONSOLE, a display and a terminal emulator it runs inside a
// terminal window and the wait ends when that window closes, otherwise it runs without a console
// and its output goes to "<batch file>.log" beside the batch file (owner-only permissions).
// Any other command line is split by the platform's command-line rules (CommandLine.h) and
// started directly, without a shell.
#pragma once

#include <cstdint>
#include <string>

#include "System.h"

using THandle = std::intptr_t;

struct TStartupInfo {
  Cardinal dwFlags = 0;
  Word wShowWindow = 1;
};

struct TProcessInformation {
  THandle hProcess = 0;
  THandle hThread = 0;
  Cardinal dwProcessId = 0;
  Cardinal dwThreadId = 0;
};

constexpr Cardinal CREATE_NEW_CONSOLE = 0x10;
constexpr Cardinal INFINITE = 0xFFFFFFFF;
constexpr Cardinal WAIT_OBJECT_0 = 0;
constexpr Cardinal WAIT_TIMEOUT = 0x102;
constexpr Cardinal WAIT_FAILED = 0xFFFFFFFF;
constexpr Cardinal STILL_ACTIVE = 259;
constexpr Cardinal STARTF_USESHOWWINDOW = 0x1;
constexpr Word SW_HIDE = 0;
constexpr Word SW_SHOWNORMAL = 1;
constexpr Word SW_SHOWMINIMIZED = 2;
constexpr Word SW_SHOWMAXIMIZED = 3;
constexpr Word SW_SHOW = 5;

// Starts the command line. Returns false when the program cannot be started (not found, not
// executable); errno then tells why.
bool CreateProcess(const String& CommandLine, Cardinal CreationFlags,
                   const TStartupInfo& StartupInfo, TProcessInformation& ProcessInformation);
// WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT when Milliseconds passed first,
// WAIT_FAILED for an unknown handle.
Cardinal WaitForSingleObject(THandle Handle, Cardinal Milliseconds);
// The exit code once ended (a signal gives 128 + its number), STILL_ACTIVE while running.
bool GetExitCodeProcess(THandle Handle, Cardinal& ExitCode);
// Forgets the handle; the process itself goes on. hThread values are accepted and ignored.
bool CloseHandle(THandle Handle);
