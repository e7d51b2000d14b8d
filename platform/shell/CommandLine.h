// The platform's command-line rules: how a program's C runtime splits the one command line it
// is given into arguments, and the inverse for building such a line.
//
// Splitting (arguments after the program name):
//  - blanks and tabs separate arguments outside quotes;
//  - a double quote starts or ends a quoted run; the quotes themselves are dropped, so a
//    quoted run may sit inside an argument: !"x y" gives !x y;
//  - inside a quoted run, "" gives one literal quote and the run goes on;
//  - 2n backslashes before a quote give n backslashes and the quote acts as above; 2n+1
//    backslashes before a quote give n backslashes and a literal quote;
//  - backslashes anywhere else are literal (C:\in\ stays C:\in\).
// The program name (the first item) follows its own rule: a quoted name runs to the next
// quote, an unquoted one to the first blank; backslashes are literal in it.
// Nothing else is special: & | < > ^ % ! are ordinary characters.
#pragma once

#include <vector>

#include "System.h"

// Splits a whole command line: the program name first, then the arguments.
std::vector<String> SplitCommandLine(const String& CommandLine);
// Splits arguments only (no program name rule), as the runtime does after the name.
std::vector<String> SplitCommandArguments(const String& Arguments);
// Splits off the program name: Name gets the name without its quotes, Rest what follows it
// (leading blanks removed). Returns false for an empty or blank line.
bool SplitProgramName(const String& CommandLine, String& Name, String& Rest);
// Quotes one argument so that SplitCommandArguments gives it back unchanged.
String QuoteCommandArgument(const String& Argument);
