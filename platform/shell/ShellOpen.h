// "Open this file with that program": the platform's shell call for the program's text viewer
// ("notepad.exe" and a file path) and for links (http:, https:, mailto:, ...).
//
// A file goes to the configured viewer (ShellConfig.h, default xdg-open) with its resolved
// Linux path as one argument; a link goes to the link opener (default xdg-open) as written,
// with two exceptions, since the desktop's opener runs programs and sends mail for a link: a
// "file:" link opens only a document (an existing folder, or a regular file nobody may execute
// that is no ".desktop" entry; anything else is refused with EACCES), and a "mailto:" link
// loses its "attach"/"attachment" fields.
// A Program other than the text viewer is looked up like a command line's program and gets the
// path as its one argument. The program starts detached: the call does not wait for it.
#pragma once

#include "System.h"

// True when the program was started.
bool ShellOpen(const String& Program, const String& Path);
