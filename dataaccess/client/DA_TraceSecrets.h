// What a trace must not show. Monitor texts may end up in log files, so a password reaches them
// neither as a parameter's value nor as a literal inside SQL text.
#pragma once

#include "System.h"

// A column, parameter or SQL word that names a password: any name holding PASSW, PASSCODE,
// PASSPHRASE, PWD, HESLO or SECRET, or having PASS, PW or PIN as one of its words (the parts
// between underscores, dollars and digits), without regard to case.
bool IsPasswordLikeName(const String& Name);

// The text with the contents of every string literal that follows a password-like word
// (blanks, comments and "=" between) replaced by "***": ALTER USER U PASSWORD 'x' and
// UPDATE T SET PWD = 'x' keep their shape without the secret. A literal cut off by the end of
// the text is masked to the end.
String MaskPasswordLiterals(const String& Text);
