// Locale-dependent formatting settings. The process-wide FormatSettings is initialised from the
// user's locale at start-up; tests pass their own TFormatSettings or overwrite the global.
#pragma once

#include <array>

#include "System.h"

struct TFormatSettings {
  Char DecimalSeparator = u'.';
  Char ThousandSeparator = u',';
  Char DateSeparator = u'.';
  Char TimeSeparator = u':';
  String ShortDateFormat = u"d.M.yyyy";
  String LongDateFormat = u"d. MMMM yyyy";
  String ShortTimeFormat = u"h:mm";
  String LongTimeFormat = u"h:mm:ss";
  String TimeAMString = u"AM";
  String TimePMString = u"PM";
  String CurrencyString = u"";
  Byte CurrencyFormat = 0;
  Byte NegCurrFormat = 0;
  Byte CurrencyDecimals = 2;
  Char ListSeparator = u';';
  std::array<String, 12> ShortMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                         u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  std::array<String, 12> LongMonthNames{u"January",   u"February", u"March",    u"April",
                                        u"May",       u"June",     u"July",     u"August",
                                        u"September", u"October",  u"November", u"December"};
  // index 0 = Sunday, as DayOfWeek - 1
  std::array<String, 7> ShortDayNames{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  std::array<String, 7> LongDayNames{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                     u"Thursday", u"Friday", u"Saturday"};
  Integer TwoDigitYearCenturyWindow = 50;

  // Settings with the fixed values above: what tests pin.
  static TFormatSettings Invariant() { return TFormatSettings(); }
  // Settings read from the user's locale (LC_TIME, LC_NUMERIC); "d.M.yyyy" when it gives no
  // short date format.
  static TFormatSettings FromLocale();
};

// The process-wide settings: the fixed values above until the units start (InitializeUnits),
// then the locale's.
extern TFormatSettings FormatSettings;
