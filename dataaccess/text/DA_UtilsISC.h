// Conversions between the server's stored value forms and the platform's values: timestamps
// (day numbers and ten-thousandths of a second), quads (blob and array identities) and exact
// numerics kept as integers with a decimal scale.
//
// Every scaled conversion takes a scale that is the power of ten to multiply by (a negative
// scale divides). Results that do not fit their type raise EConvertError with the overflow
// text; nothing wraps around.
#pragma once

#include <ibase.h>

#include "Currency.h"
#include "System.h"

// Server day 0 is 1858-11-17; the platform's day 0 (1899-12-30) is server day 15018.
constexpr Integer ISC_DATE_DELTA = 15018;

// A stored timestamp with a time zone, and with a zone and its offset. Only the leading
// timestamp is converted; the zone is left to the caller.
#ifndef ISC_TIMESTAMP_TZ_DEFINED
struct ISC_TIMESTAMP_TZ {
  ISC_TIMESTAMP utc_timestamp;
  ISC_USHORT time_zone;
};
struct ISC_TIMESTAMP_TZ_EX {
  ISC_TIMESTAMP utc_timestamp;
  ISC_USHORT time_zone;
  ISC_SHORT ext_offset;
};
#define ISC_TIMESTAMP_TZ_DEFINED
#endif

// Stored timestamp -> date-time. A stored time of 24 hours or more is dropped (the date alone).
TDateTime isc_decode_TDateTime(const ISC_TIMESTAMP& Value);
TDateTime isc_decode_TDateTime_TZ(const ISC_TIMESTAMP_TZ& Value);
TDateTime isc_decode_TDateTime_TZ_EX(const ISC_TIMESTAMP_TZ_EX& Value);
// Date-time -> stored timestamp, to the millisecond. A time that rounds up to midnight counts
// as the start of the next day.
void isc_encode_TDateTime(TDateTime Value, ISC_TIMESTAMP& Result);
void isc_encode_TDateTime_TZ(TDateTime Value, ISC_TIMESTAMP_TZ& Result);
void isc_encode_TDateTime_TZ_EX(TDateTime Value, ISC_TIMESTAMP_TZ_EX& Result);

bool isc_quad_equal(const ISC_QUAD& A, const ISC_QUAD& B);
// No value stored: both words 0.
bool isc_quad_is_zero(const ISC_QUAD& Q);
// "( high, low )", the high word signed, the low word unsigned.
String isc_quad_string(const ISC_QUAD& Q);

// Floating point: x * 10^Scale with the factor built in extended precision; integer results
// round to nearest, ties to even. The range checks are made on the scaled value.
Extended ScaleExtended(Extended x, SmallInt Scale);
Int64 ExtendedToInt64(Extended x, SmallInt Scale);        // "Int64 overflow"
Integer ExtendedToInteger(Extended x, SmallInt Scale);    // "Integer overflow"
SmallInt ExtendedToSmallint(Extended x, SmallInt Scale);  // "Smallint overflow"

// Integers -> currency. The 32-bit form rounds to 1/10000 (ties to even); the 64-bit form is
// exact integer arithmetic and cuts toward zero. Both raise "Int64 overflow".
Currency IntegerToCurrency(Integer Value, SmallInt Scale);
Currency Int64ToCurrency(Int64 Value, SmallInt Scale);
// Currency -> integers of c * 10^Scale, rounded to nearest, ties to even.
Integer CurrencyToInteger(Currency Value, SmallInt Scale);    // "Integer overflow"
SmallInt CurrencyToSmallint(Currency Value, SmallInt Scale);  // "Smallint overflow"
Int64 CurrencyToInt64(Currency Value, SmallInt Scale);        // "Int64 overflow"

// Exact decimal text (the format settings' decimal separator) -> integer of text * 10^Places;
// further decimals are cut. A "-" after the first character raises
// "Invalid numeric format :<text>"; a result outside 64 bits raises "Int64 overflow".
Int64 StrToInt64Scaled(const String& S, Integer Places);
// Integer -> decimal text of Value / 10^Places with exactly Places decimals.
String Int64ScaledToStr(Int64 Value, Integer Places);
