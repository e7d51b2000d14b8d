// The platform's colour text: a colour's name ("clRed", "clBtnFace") or its number.
#pragma once

#include "WinTypes.h"

// The name of a named colour, else "$" and eight hexadecimal digits.
String ColorToString(TColor Color);
// A name (case-insensitive) or a number ("$FF8000", "255", "-16777201"); EConvertError for
// anything else.
TColor StringToColor(const String& S);
bool IdentToColor(const String& Ident, TColor& Color);
bool ColorToIdent(TColor Color, String& Ident);
