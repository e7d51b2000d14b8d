// Settings of the shell services: which terminal opens a console window, which program shows
// a text file, where the batch interpreter lies.
//
// A setting is read from its environment variable when that is set, else from the registry
// store, HKEY_CURRENT_USER "Software\Morvelt\Shell", value of the setting's name:
//   Terminal  (MORVELT_TERMINAL)  command that runs a program in a new terminal window, the
//             program and its arguments appended ("xterm -e"); "none" never opens a window.
//             Default: "x-terminal-emulator -e", then "xterm -e".
//   Viewer    (MORVELT_VIEWER)    command that shows a text file, the path appended as one
//             argument. Default: "xdg-open".
//   LinkOpener (MORVELT_LINK_OPENER) command that opens a link. Default: "xdg-open".
#pragma once

#include <string>

#include "System.h"

inline constexpr const char16_t* ShellSettingsKey = u"Software\\Morvelt\\Shell";

// The setting's text, empty when neither the variable nor the store value is set.
String ShellSetting(const String& Name, const char* EnvironmentVariable);

// The batch interpreter program: $MORVELT_BATCH, else "morvelt-batch" beside the running
// program, else the one in the build tree. Empty when none is there.
std::string BatchInterpreterPath();
