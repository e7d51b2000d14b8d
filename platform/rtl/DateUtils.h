// Dates and times as TDateTime: days since 1899-12-30 with the time of day as the fraction.
// Before 1899-12-30 the whole part still counts days toward zero and the fraction is the time
// of day without sign: -1.25 is 1899-12-29 06:00. Years run from 1 to 9999.
#pragma once

#include "Exceptions.h"
#include "FormatSettings.h"
#include "System.h"

inline constexpr Integer HoursPerDay = 24;
inline constexpr Integer MinsPerDay = 24 * 60;
inline constexpr Integer SecsPerDay = 24 * 60 * 60;
inline constexpr Integer MSecsPerDay = 24 * 60 * 60 * 1000;
// Days from 0001-01-01 (day 1) to 1899-12-30.
inline constexpr Integer DateDelta = 693594;
inline constexpr TDateTime MinDateTime = -693593.0;         // 0001-01-01
inline constexpr TDateTime MaxDateTime = 2958465.99999999;  // 9999-12-31 23:59:59.999

enum TDayOfWeekNumber {
  DaySunday = 1,
  DayMonday,
  DayTuesday,
  DayWednesday,
  DayThursday,
  DayFriday,
  DaySaturday
};

bool IsLeapYear(Word Year);
// Days of Month (1..12) in Year.
Word DaysInAMonth(Word Year, Word Month);
Word DaysInMonth(TDateTime Value);

bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Date);
bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Time);
bool TryEncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Min, Word Sec, Word MSec,
                       TDateTime& Value);
// Raise EConvertError on invalid parts.
TDateTime EncodeDate(Word Year, Word Month, Word Day);
TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec);
TDateTime EncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Min, Word Sec, Word MSec);
// A date and a time of day joined by the sign rule above (date - time before 1899-12-30).
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);

// The time of day is rounded to the millisecond; a time that rounds up to midnight moves to
// the next day, so date and time parts always agree.
void DecodeDate(TDateTime Date, Word& Year, Word& Month, Word& Day);
// As DecodeDate, also giving the day of the week (Sunday = 1); true in a leap year.
bool DecodeDateFully(TDateTime Date, Word& Year, Word& Month, Word& Day, Word& DOW);
void DecodeTime(TDateTime Time, Word& Hour, Word& Min, Word& Sec, Word& MSec);
void DecodeDateTime(TDateTime Value, Word& Year, Word& Month, Word& Day, Word& Hour, Word& Min,
                    Word& Sec, Word& MSec);

// Day of the week, Sunday = 1 .. Saturday = 7.
Word DayOfWeek(TDateTime Date);
// Adds months, keeping the time; the day is clamped to the length of the target month.
TDateTime IncMonth(TDateTime Date, Integer NumberOfMonths = 1);
// Whole-day part (toward zero) and time-of-day part (without sign).
TDateTime DateOf(TDateTime Value);
TDateTime TimeOf(TDateTime Value);

// Local date and time of the system clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// Format tokens (letters in any case): c, d, dd, ddd, dddd, ddddd, dddddd, m, mm, mmm, mmmm
// (minutes after h/hh), yy, yyyy, h, hh, n, nn, s, ss, z, zzz, t, tt, am/pm, a/p, ampm,
// "/" (date separator), ":" (time separator), '...' and "..." literals; other characters
// are copied.
String FormatDateTime(const String& Format, TDateTime Value,
                      const TFormatSettings& AFormatSettings = FormatSettings);
String DateToStr(TDateTime Value, const TFormatSettings& AFormatSettings = FormatSettings);
String TimeToStr(TDateTime Value, const TFormatSettings& AFormatSettings = FormatSettings);
String DateTimeToStr(TDateTime Value, const TFormatSettings& AFormatSettings = FormatSettings);

// Dates are read in the order of the short date format (day, month and year numbers separated
// by the date separator, the year optional); two-digit years are placed by the settings'
// century window. Times: hour[:min[:sec[.msec]]] with an optional AM/PM marker.
bool TryStrToDate(const String& S, TDateTime& Value,
                  const TFormatSettings& AFormatSettings = FormatSettings);
bool TryStrToTime(const String& S, TDateTime& Value,
                  const TFormatSettings& AFormatSettings = FormatSettings);
bool TryStrToDateTime(const String& S, TDateTime& Value,
                      const TFormatSettings& AFormatSettings = FormatSettings);
TDateTime StrToDate(const String& S, const TFormatSettings& AFormatSettings = FormatSettings);
TDateTime StrToTime(const String& S, const TFormatSettings& AFormatSettings = FormatSettings);
TDateTime StrToDateTime(const String& S, const TFormatSettings& AFormatSettings = FormatSettings);
