// Decimal places for floating-point columns, and scaled integers to and from packed decimals.
#pragma once

#include "Bcd.h"
#include "System.h"

constexpr Integer MAX_ROUNDING_PLACES = 12;
// 10^0 .. 10^12.
extern const double TenPower[MAX_ROUNDING_PLACES + 1];

// Places above 12 raise "Rounding precision too large".
void CheckPlaces(Integer Places);
// Checks the places and keeps the value as it is: a floating-point column stores what it was
// given, its decimal count only bounds what may be asked for.
Extended RoundNear(Extended Value, Integer Places);

// Packed decimal -> integer of value * 10^Places; the first dropped digit rounds half away
// from zero. Negative places raise "Decimal places must be zero or more."; a result outside
// the target type raises "Int64 overflow" or "Integer overflow".
Int64 BCDToInt64Scaled(const TBcd& Value, Integer Places);
Integer BCDToIntScaled(const TBcd& Value, Integer Places);
SmallInt BCDToSmallIntScaled(const TBcd& Value, Integer Places);
// Integer -> packed decimal of Value / 10^Places.
TBcd Int64ToBCDScaled(Int64 Value, Integer Places);
TBcd IntToBCDScaled(Integer Value, Integer Places);
TBcd SmallIntToBCDScaled(SmallInt Value, Integer Places);
