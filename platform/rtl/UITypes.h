// User-interface value types shared by the window framework and the data-access library (which
// names cursors and alignments without standing on the window framework): one declaration, so a
// unit that uses both sees each name once.
#pragma once

#include "PublishedProps.h"
#include "System.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
MORVELT_ENUM_NAMES(TAlignment, u"taLeftJustify", u"taRightJustify", u"taCenter")

using TCursor = SmallInt;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                         crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9,
                         crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
                         crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17,
                         crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21,
                         crSizeAll = -22;
