// The few user-interface values that the data-access core and the window layer both name: the
// text alignment of a column or control and the cursor ids. They live here, below both, so a
// data-aware control can include the two without meeting the same name twice.
#pragma once

#include "System.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

using TCursor = SmallInt;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                  crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10,
                  crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15,
                  crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20,
                  crHandPoint = -21, crSizeAll = -22;
