// Upper- and lower-casing through the library's case table (the Basic Multilingual Plane part of
// the Unicode 3.1 case folding; only simple, common and Turkic records are used, never the
// multi-character foldings).
#pragma once

#include "System.h"

struct TVLKCaseRecord {
  Byte Status;  // 1 common, 2 simple, 4 full, 8 Turkic
  Byte Spare;
  Word Source;
  Word Target[3];
};

inline constexpr Byte VLKCaseCommon = 1, VLKCaseSimple = 2, VLKCaseFull = 4, VLKCaseTurkic = 8;

// The table, in its fixed order.
const TVLKCaseRecord* VLKCaseTable();
Integer VLKCaseTableCount();

String VLKUnicodeUpper(const String& S);
String VLKUnicodeLower(const String& S);
void VLKFillUnicodeChar(Char* Dest, Integer Count, Char Ch);
