/*
 * Tests the date-time layer, where a TDateTime is a double counting days from 1899-12-30 and its
 * fraction is the time of day. Negative values keep the time as a positive fraction, so -1.25 is
 * 06:00 on the day before day zero. The tests cover encoding and decoding, validation of parts,
 * month arithmetic, the clock, formatting tokens, and parsing of dates, times and both together.
 * Most cases use the invariant settings, which print day.month.year with points and separate time
 * parts with colons. Two tests read the process locale or one chosen through the environment, and
 * they restore what they change.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "DateUtils.h"
#include "FormatSettingsBuilders.h"
#include "Units.h"

namespace {

// Formatting and parsing cases use these fixed settings so their expectations do not depend on the
// machine's locale.
TFormatSettings Fixed() { return testsupport::InvariantFormat(); }

struct Ymd {
  Word y, m, d;
};

}  // namespace

// The global FormatSettings must match what FromLocale reads now, and ResetUnits must rebuild it
// after a field is overwritten. The final reset also keeps the change from leaking into later
// tests.
TEST(FormatSettings, FilledFromTheLocaleWhenTheUnitsStartAndByReset) {
  const TFormatSettings fresh = TFormatSettings::FromLocale();
  EXPECT_EQ(FormatSettings.ShortDateFormat, fresh.ShortDateFormat);
  EXPECT_EQ(FormatSettings.LongMonthNames[11], fresh.LongMonthNames[11]);
  EXPECT_EQ(FormatSettings.DecimalSeparator, fresh.DecimalSeparator);
  FormatSettings.ShortDateFormat = u"yyyy";
  ResetUnits();
  EXPECT_EQ(FormatSettings.ShortDateFormat, fresh.ShortDateFormat);
}

TEST(Dates, EncodeDecodeAcrossDayZero) {
  // Serial 0 is 1899-12-30, a Saturday, and DayOfWeek counts 1 for Sunday through 7 for Saturday.
  // 1900-03-01 is 61 because 1900 has no 29 February: 2 for 1 January, plus 31 days of January,
  // plus 28 days of February. Years 1 and 9999 bound the calendar.
  const struct {
    Ymd date;
    double serial;
    Word dow;
  } cases[] = {
      {{1899, 12, 30}, 0, 7},   {{1899, 12, 29}, -1, 6},      {{1899, 12, 31}, 1, 1},
      {{1900, 1, 1}, 2, 2},     {{1900, 3, 1}, 61, 5},        {{1858, 11, 17}, -15018, 4},
      {{2000, 1, 1}, 36526, 7}, {{2000, 2, 29}, 36585, 3},    {{2023, 2, 15}, 44972, 4},
      {{1, 1, 1}, -693593, 2},  {{9999, 12, 31}, 2958465, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.date.y, c.date.m, c.date.d), c.serial) << c.serial;
    Word y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.date.y);
    EXPECT_EQ(m, c.date.m);
    EXPECT_EQ(d, c.date.d);
    EXPECT_EQ(DayOfWeek(c.serial), c.dow) << c.serial;
  }
}

TEST(Dates, FractionIsTheTimeOfDayAlsoBeforeDayZero) {
  // The integer part picks the day and the fraction's absolute value the time, so -1.25 is
  // 1899-12-29 at 06:00, not 18:00. Times round to the millisecond and can roll into the next day.
  // 1 - 1e-10 becomes midnight starting day 1, and -1.9999999999, which is day -1 just before
  // 24:00, becomes midnight of day 0.
  const struct {
    double v;
    Ymd date;
    Word h, n, s, z;
  } cases[] = {
      {-1.25, {1899, 12, 29}, 6, 0, 0, 0},
      {-0.5, {1899, 12, 30}, 12, 0, 0, 0},
      {1.75, {1899, 12, 31}, 18, 0, 0, 0},
      {-693593.5, {1, 1, 1}, 12, 0, 0, 0},
      {-2.0 - 1.0 / 86400000, {1899, 12, 28}, 0, 0, 0, 1},
      {1 - 1e-10, {1899, 12, 31}, 0, 0, 0, 0},      // rounds to the next midnight
      {-1.9999999999, {1899, 12, 30}, 0, 0, 0, 0},  // the same before day zero
      {44972.5227430556, {2023, 2, 15}, 12, 32, 45, 0},
  };
  for (const auto& c : cases) {
    Word y, m, d, h, n, s, z;
    DecodeDateTime(c.v, y, m, d, h, n, s, z);
    EXPECT_EQ((std::array<Word, 7>{y, m, d, h, n, s, z}),
              (std::array<Word, 7>{c.date.y, c.date.m, c.date.d, c.h, c.n, c.s, c.z}))
        << c.v;
  }
  // Encoding reverses this: with a negative day the time is subtracted, so day -1 with 18:00 is
  // -1.75, while day 1 with 18:00 is 1.75.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_EQ(ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(18, 0, 0, 0)), -1.75);
  EXPECT_EQ(ComposeDateTime(EncodeDate(1899, 12, 31), EncodeTime(18, 0, 0, 0)), 1.75);
  EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  // DateOf and TimeOf split -1.25 into day -1 and a positive 0.25.
  EXPECT_EQ(DateOf(-1.25), -1);
  EXPECT_EQ(TimeOf(-1.25), 0.25);
}

TEST(Dates, InvalidParts) {
  TDateTime v = 123;
  // The rejected parts are 29 February in non-leap years (including 1900), years 0 and 10000,
  // months 0 and 13, day 0, and 31 April. A failure must leave v at 123.
  const Ymd bad[] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1},     {10000, 1, 1},
                     {2023, 13, 1}, {2023, 0, 1},  {2023, 4, 31}, {2023, 1, 0}};
  for (const auto& b : bad)
    EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, v)) << b.y << "-" << b.m << "-" << b.d;
  EXPECT_EQ(v, 123);
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, v));
  // Time parts must stay below 24, 60, 60 and 1000 respectively.
  EXPECT_TRUE(TryEncodeTime(23, 59, 59, 999, v));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, v));
  // The throwing forms raise EConvertError with fixed message texts.
  try {
    EncodeDate(2023, 2, 30);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Invalid argument to date encode");
  }
  try {
    EncodeTime(25, 0, 0, 0);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"Invalid argument to time encode");
  }
}

TEST(Dates, CalendarHelpers) {
  const struct {
    // Century years are leap only when divisible by 400: 1600 and 2000 are, 1900 is not.
    Word y;
    bool leap;
  } years[] = {{1900, false}, {2000, true}, {2023, false}, {2024, true}, {1600, true}};
  for (const auto& c : years) EXPECT_EQ(IsLeapYear(c.y), c.leap) << c.y;
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(EncodeDate(2023, 4, 10)), 30);

  const struct {
    Ymd from;
    int months;
    Ymd to;
  } incs[] = {
      {{2023, 1, 31}, 1, {2023, 2, 28}},    {{2024, 1, 31}, 1, {2024, 2, 29}},
      {{2023, 3, 31}, -1, {2023, 2, 28}},   {{2023, 12, 15}, 1, {2024, 1, 15}},
      {{2023, 1, 15}, -13, {2021, 12, 15}}, {{1899, 12, 29}, 1, {1900, 1, 29}},
  };
  for (const auto& c : incs) {
    TDateTime start = ComposeDateTime(EncodeDate(c.from.y, c.from.m, c.from.d), 0.4375);  // 10:30
    EXPECT_EQ(IncMonth(start, c.months),
              ComposeDateTime(EncodeDate(c.to.y, c.to.m, c.to.d), 0.4375))
        << c.from.y << "-" << c.from.m << "-" << c.from.d << " " << c.months;
  }
  // Values outside the calendar have no month to move from.
  for (TDateTime bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, MaxDateTime + 2})
    EXPECT_THROW(IncMonth(bad, 1), EConvertError) << bad;
  // Moving past December 9999 leaves the calendar and raises as well.
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}

TEST(Dates, NowFollowsTheSystemClock) {
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  // A leap second can make tm_sec 60, which EncodeDateTime would reject, so it is capped at 59.
  // Five seconds of tolerance covers the gap between the two clock readings.
  TDateTime expected =
      EncodeDateTime(static_cast<Word>(lt.tm_year + 1900), static_cast<Word>(lt.tm_mon + 1),
                     static_cast<Word>(lt.tm_mday), static_cast<Word>(lt.tm_hour),
                     static_cast<Word>(lt.tm_min), static_cast<Word>(std::min(lt.tm_sec, 59)), 0);
  TDateTime now = Now();
  EXPECT_NEAR(now, expected, 5.0 / SecsPerDay);
  // Date is Now without its fraction, and Time is only the fraction, so always below one.
  EXPECT_EQ(Date(), std::trunc(Now()));
  EXPECT_LT(Time(), 1.0);
}

TEST(FormatDateTime, Tokens) {
  const TFormatSettings fs = Fixed();
  const TDateTime v = EncodeDateTime(2023, 2, 5, 14, 7, 9, 45);  // a Sunday
  // A token's letter count picks its form. One letter prints without padding and two pad to two
  // digits; for days and months three and four letters give short and long names, and "zzz" pads
  // milliseconds to three. Letters are case-insensitive. "m" is a minute only directly after an
  // hour token. "/" and ":" print the settings' DateSeparator and TimeSeparator. Quoted text is
  // copied as written.
  const struct {
    const char16_t* fmt;
    const char16_t* text;
  } cases[] = {
      {u"d", u"5"},
      {u"dd", u"05"},
      {u"ddd", u"Sun"},
      {u"dddd", u"Sunday"},
      {u"m", u"2"},
      {u"mm", u"02"},
      {u"mmm", u"Feb"},
      {u"mmmm", u"February"},
      {u"MMMM", u"February"},
      {u"yy", u"23"},
      {u"yyyy", u"2023"},
      {u"h", u"14"},
      {u"hh", u"14"},
      {u"n", u"7"},
      {u"nn", u"07"},
      {u"s", u"9"},
      {u"ss", u"09"},
      {u"z", u"45"},
      {u"zzz", u"045"},
      {u"h:m", u"14:7"},
      {u"hh:mm:ss", u"14:07:09"},  // m after h is the minute
      {u"hh:nn mm", u"14:07 02"},  // only directly after an hour
      {u"mm/dd hh", u"02.05 14"},
      {u"d/m/yyyy", u"5.2.2023"},
      {u"yyyy-mm-dd", u"2023-02-05"},
      {u"ddddd", u"5.2.2023"},
      {u"dddddd", u"5. February 2023"},
      {u"t", u"14:07"},
      {u"tt", u"14:07:09"},
      {u"c", u"5.2.2023 14:07:09"},
      {u"h am/pm", u"2 pm"},
      {u"h AM/PM", u"2 PM"},
      {u"h a/p", u"2 p"},
      {u"hh ampm", u"02 PM"},
      {u"'day' d", u"day 5"},
      {u"\"mm\" mm", u"mm 02"},
      {u"d 'of' mmmm", u"5 of February"},
      {u"dd.mm.yyyy hh:nn:ss.zzz", u"05.02.2023 14:07:09.045"},
  };
  // "ddddd" and "dddddd" are the short and long date, "t" and "tt" the short and long time, and
  // "c" both. An am/pm or a/p marker switches to a 12-hour clock and prints in the case written.
  for (const auto& c : cases)
    EXPECT_EQ(FormatDateTime(c.fmt, v, fs), c.text) << StringToUtf8(c.fmt);

  // Changing separators and names in a copy changes the output while the patterns stay the same.
  // Name arrays count from 0, so month 1 is February and day 0 is Sunday.
  TFormatSettings other = fs;
  other.DateSeparator = u'-';
  other.TimeSeparator = u'.';
  EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy hh:nn", v, other), u"05-02-2023 14.07");
  other.LongMonthNames[1] = u"února";
  other.LongDayNames[0] = u"neděle";
  EXPECT_EQ(FormatDateTime(u"dddd d. mmmm yyyy", v, other), u"neděle 5. února 2023");

  // At midnight "c" omits the time, and the 12-hour clock shows hour 0 as 12 am. A negative serial
  // prints its own date with the positive time.
  const TDateTime midnight = EncodeDate(2023, 2, 5);
  EXPECT_EQ(FormatDateTime(u"c", midnight, fs), u"5.2.2023");
  EXPECT_EQ(FormatDateTime(u"h am/pm", midnight, fs), u"12 am");
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn", -1.25, fs), u"1899-12-29 06:00");
  EXPECT_EQ(FormatDateTime(u"dddd", 0, fs), u"Saturday");

  EXPECT_EQ(DateToStr(v, fs), u"5.2.2023");
  EXPECT_EQ(TimeToStr(v, fs), u"14:07:09");
  EXPECT_EQ(DateTimeToStr(v, fs), u"5.2.2023 14:07:09");
}

TEST(StrToDate, OrderOfTheShortDateFormat) {
  // Which number is the day, month or year comes from the order of those letters in
  // ShortDateFormat. The text must separate the parts with DateSeparator, and spaces around the
  // parts are allowed.
  TFormatSettings dmy = Fixed();
  TFormatSettings mdy = Fixed();
  mdy.ShortDateFormat = u"M/d/yyyy";
  mdy.DateSeparator = u'/';
  TFormatSettings ymd = Fixed();
  ymd.ShortDateFormat = u"yyyy-MM-dd";
  ymd.DateSeparator = u'-';
  const struct {
    const TFormatSettings* fs;
    const char16_t* text;
    Ymd date;
  } cases[] = {
      {&dmy, u"15.2.2023", {2023, 2, 15}},
      {&dmy, u" 15 . 02 . 2023 ", {2023, 2, 15}},
      {&dmy, u"1.1.1899", {1899, 1, 1}},
      {&mdy, u"2/15/2023", {2023, 2, 15}},
      {&ymd, u"2023-02-15", {2023, 2, 15}},
      {&ymd, u"0099-02-15", {99, 2, 15}},  // four digits written: no century window
  };
  for (const auto& c : cases) {
    TDateTime v;
    ASSERT_TRUE(TryStrToDate(c.text, v, *c.fs)) << StringToUtf8(c.text);
    EXPECT_EQ(v, EncodeDate(c.date.y, c.date.m, c.date.d)) << StringToUtf8(c.text);
  }
  // 31 February is not a real day, "/" is not the separator of these settings, and trailing text,
  // including a time, is refused. Each failure must leave v at 5.
  const char16_t* bad[] = {u"",           u"abc",       u"31.2.2023", u"15/2/2023",
                           u"15.2.2023x", u"1.13.2023", u"15.",       u"15.2.2023 10:00"};
  for (const char16_t* b : bad) {
    TDateTime v = 5;
    EXPECT_FALSE(TryStrToDate(b, v, dmy)) << StringToUtf8(b);
    EXPECT_EQ(v, 5);
  }
  try {
    StrToDate(u"x", dmy);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'x' is not a valid date");
  }
}

TEST(StrToDate, MissingYearAndTwoDigitYears) {
  Word year, m, d;
  DecodeDate(Date(), year, m, d);
  TFormatSettings fs = Fixed();
  // A date without a year takes the current year.
  EXPECT_EQ(StrToDate(u"15.2", fs), EncodeDate(year, 2, 15));
  // Two digits fall into the hundred years starting TwoDigitYearCenturyWindow years ago.
  for (int window : {50, 0, 10}) {
    fs.TwoDigitYearCenturyWindow = window;
    for (int yy : {0, 23, 49, 50, 75, 99}) {
      // For example, with a current year of 2040 and a window of 50 the base is 1990. yy 23 first
      // gives 1923, which is below the base, so it becomes 2023. yy 99 gives 1999. With window 0
      // every yy stays in the current century.
      int base = year - window;
      int expected = base / 100 * 100 + yy;
      if (window > 0 && expected < base) expected += 100;
      // The year is always written with two digits, so 0 is written as "00".
      std::u16string text = u"1.3." + Utf8ToString((yy < 10 ? "0" : "") + std::to_string(yy));
      EXPECT_EQ(StrToDate(text, fs), EncodeDate(static_cast<Word>(expected), 3, 1))
          << window << " " << yy;
    }
  }
}

TEST(StrToTime, HoursMinutesSecondsAndMarkers) {
  const TFormatSettings fs = Fixed();
  // Times are hour:minute, optionally followed by :second and .millisecond. An AM/PM marker may
  // stand before or after the time, and 12 AM is hour 0. An hour alone is accepted only together
  // with a marker.
  const struct {
    const char16_t* text;
    Word h, n, s, z;
  } cases[] = {
      {u"14:07", 14, 7, 0, 0},    {u"14:07:09", 14, 7, 9, 0}, {u"14:07:09.045", 14, 7, 9, 45},
      {u" 2:07 PM", 14, 7, 0, 0}, {u"12:00 AM", 0, 0, 0, 0},  {u"12:30 pm", 12, 30, 0, 0},
      {u"PM 3:15", 15, 15, 0, 0}, {u"11 AM", 11, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TDateTime v;
    ASSERT_TRUE(TryStrToTime(c.text, v, fs)) << StringToUtf8(c.text);
    EXPECT_EQ(v, EncodeTime(c.h, c.n, c.s, c.z)) << StringToUtf8(c.text);
  }
  // 24:00 is out of range, "14" has neither minutes nor a marker, a PM marker on hour 13 is
  // refused, and four parts are too many.
  const char16_t* bad[] = {u"", u"24:00", u"14", u"13:00 PM", u"12:60", u"1:2:3:4", u"x"};
  for (const char16_t* b : bad) {
    TDateTime v;
    EXPECT_FALSE(TryStrToTime(b, v, fs)) << StringToUtf8(b);
  }
  EXPECT_THROW(StrToTime(u"25:00", fs), EConvertError);
}

TEST(StrToDateTime, DateTimeAndRoundTrip) {
  const TFormatSettings fs = Fixed();
  // The text may hold a date, a time or both, and "29.12.1899 6:00" reads back as -1.25.
  EXPECT_EQ(StrToDateTime(u"15.2.2023 14:07:09", fs), EncodeDateTime(2023, 2, 15, 14, 7, 9, 0));
  EXPECT_EQ(StrToDateTime(u"15.2.2023", fs), EncodeDate(2023, 2, 15));
  EXPECT_EQ(StrToDateTime(u"14:07", fs), EncodeTime(14, 7, 0, 0));
  EXPECT_EQ(StrToDateTime(u"29.12.1899 6:00", fs), -1.25);
  TDateTime v;
  EXPECT_FALSE(TryStrToDateTime(u"15.2.2023 x", v, fs));
  try {
    StrToDateTime(u"nope", fs);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'nope' is not a valid date and time");
  }
  // Every value must survive printing and parsing. This includes EncodeDate(1, 1, 1), which is
  // midnight and so prints without a time, and the negative -1.25.
  const TDateTime values[] = {EncodeDateTime(2023, 2, 15, 14, 7, 9, 0),
                              EncodeDateTime(1850, 6, 1, 23, 59, 59, 0), EncodeDate(1, 1, 1),
                              EncodeDateTime(9999, 12, 31, 0, 0, 1, 0), -1.25};
  for (TDateTime t : values) EXPECT_EQ(StrToDateTime(DateTimeToStr(t, fs), fs), t) << t;
}

// The settings follow the locale named by the environment without touching the process
// locale. A Czech locale is compiled into a temporary folder when the system can do so.
// (With LOCPATH set, glibc's newlocale keeps a few bytes of its search path: LeakSanitizer
// reports them from inside the C library when leak detection is on.)
TEST(FormatSettings, ReadFromTheEnvironmentLocale) {
  // Sets or removes one environment variable and, when the scope ends, restores its earlier value
  // or its absence. That way a failing expectation cannot leave the process environment changed.
  struct EnvGuard {
    std::string name;
    std::string old;
    bool had;
    EnvGuard(const char* n, const char* v) : name(n) {
      const char* o = std::getenv(n);
      had = o != nullptr;
      if (had) old = o;
      if (v)
        setenv(n, v, 1);
      else
        unsetenv(n);
    }
    ~EnvGuard() {
      if (had)
        setenv(name.c_str(), old.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  };
  // FromLocale must not change the process locale; the value saved here is compared at the end.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  {
    EnvGuard all("LC_ALL", "C");
    TFormatSettings fs = TFormatSettings::FromLocale();
    EXPECT_EQ(fs.ShortDateFormat, u"d.M.yyyy");
    EXPECT_EQ(fs.DecimalSeparator, TFormatSettings::Invariant().DecimalSeparator);
    EXPECT_EQ(fs.LongMonthNames[0], u"January");
  }
  namespace fsys = std::filesystem;
  // The process id keeps concurrent runs from sharing the folder.
  fsys::path dir = fsys::temp_directory_path() / ("morvelt-locale-" + std::to_string(getpid()));
  fsys::create_directories(dir);
  std::string cmd =
      "localedef -i cs_CZ -f UTF-8 '" + (dir / "cs_CZ.UTF-8").string() + "' >/dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  // Success is judged by whether the compiled LC_TIME file exists, not by localedef's exit code.
  // Without that file the folder is removed and the test is skipped.
  if (!fsys::exists(dir / "cs_CZ.UTF-8" / "LC_TIME")) {
    fsys::remove_all(dir);
    GTEST_SKIP() << "localedef could not build cs_CZ.UTF-8 (rc " << rc << ")";
  }
  {
    // LOCPATH makes the C library look for the compiled locale in the temporary folder. The guards
    // unwind in reverse order, so LC_ALL is restored before LOCPATH.
    EnvGuard path("LOCPATH", dir.c_str());
    EnvGuard all("LC_ALL", "cs_CZ.UTF-8");
    TFormatSettings fs = TFormatSettings::FromLocale();
    EXPECT_EQ(fs.ShortDateFormat, u"d.M.yyyy");
    EXPECT_EQ(fs.DateSeparator, u'.');
    EXPECT_EQ(fs.DecimalSeparator, u',');
    EXPECT_EQ(fs.LongTimeFormat, u"hh:mm:ss");
    EXPECT_EQ(fs.ShortTimeFormat, u"hh:mm");
    EXPECT_EQ(fs.CurrencyString, u"Kč");
    EXPECT_FALSE(fs.LongMonthNames[0].empty());
    // Only a difference from English is required, so the exact Czech spelling is not checked.
    EXPECT_NE(fs.LongMonthNames[0], u"January");
    EXPECT_EQ(FormatDateTime(u"ddddd", EncodeDate(2023, 2, 15), fs), u"15.2.2023");
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  fsys::remove_all(dir);
}
