// Rounding of floating-point values. Round follows the processor's rounding mode, which is
// "to nearest, ties to even" unless a caller changed it with SetRoundMode.
#pragma once

#include "Exceptions.h"
#include "System.h"

MORVELT_EXCEPTION(EInvalidOp, EMathError)

enum TRoundingMode { rmNearest, rmDown, rmUp, rmTruncate };

// The calling thread's floating-point rounding mode.
TRoundingMode GetRoundMode();
// Sets the calling thread's rounding mode and returns the previous one.
TRoundingMode SetRoundMode(TRoundingMode Mode);

// Nearest integer in the current rounding mode (ties to even by default). NaN, infinities and
// values outside the 64-bit range raise EInvalidOp.
Int64 Round(Extended X);
// Integer part toward zero as a 64-bit integer; raises EInvalidOp like Round.
Int64 Trunc(Extended X);
// Integer part toward zero, kept as a float (no range limit).
Extended Int(Extended X);
// Fraction: X - Int(X), with the sign of X.
Extended Frac(Extended X);

// Digit positions for RoundTo: the power of ten to round to (-2 = hundredths, 3 = thousands).
using TRoundToRange = int;

// Rounds to a multiple of 10^ADigit, ties to even. The value is taken as its shortest decimal
// text of 15 significant digits, so 1.235 rounds like the decimal 1.235 it was written as.
// ADigit outside -37..37 raises EInvalidArgument.
double RoundTo(double AValue, TRoundToRange ADigit);
// As RoundTo, but ties go away from zero (1.235 -> 1.24, -2.5 -> -3).
double SimpleRoundTo(double AValue, TRoundToRange ADigit = -2);
