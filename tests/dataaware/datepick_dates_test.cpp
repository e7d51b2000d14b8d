// The calendar arithmetic of the date picker: day columns, the dates of the 6 x 7 cells across
// month and year changes, and week numbers under the three first-week rules.
#include <gtest/gtest.h>

#include "DA_DatePick.h"

namespace {
TDateTime D(Word Y, Word M, Word Day) { return EncodeDate(Y, M, Day); }
}  // namespace

TEST(DatePickDates, WeekDayColumnPerStartDay) {
  // 2021-01-04 is a Monday, 2021-01-10 a Sunday.
  struct Case {
    TDatePickStartDay Start;
    TDateTime Date;
    Integer Column;
  } Cases[] = {
      {sdMon, D(2021, 1, 4), 1}, {sdMon, D(2021, 1, 10), 7}, {sdMon, D(2021, 1, 9), 6},
      {sdSun, D(2021, 1, 10), 1}, {sdSun, D(2021, 1, 9), 7}, {sdSun, D(2021, 1, 4), 2},
      {sdSat, D(2021, 1, 9), 1},  {sdSat, D(2021, 1, 8), 7}, {sdWed, D(2021, 1, 6), 1},
      {sdWed, D(2021, 1, 5), 7},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(WeekDay(C.Date, C.Start), C.Column) << StringToUtf8(DateToStr(C.Date)) << " start " << C.Start;
}

TEST(DatePickDates, DateDetailAndDifferentMonth) {
  TDateTime X = D(2024, 2, 29) + 0.75;
  EXPECT_EQ(DateDetail(X, ddYear), 2024);
  EXPECT_EQ(DateDetail(X, ddMonth), 2);
  EXPECT_EQ(DateDetail(X, ddDay), 29);
  EXPECT_EQ(DateDetail(X, 3), 0);
  EXPECT_EQ(DateDetail(X, -1), 0);
  EXPECT_FALSE(IsDifferentMonth(D(2024, 2, 1), X));
  EXPECT_TRUE(IsDifferentMonth(D(2023, 2, 28), X));  // same month, other year
  EXPECT_TRUE(IsDifferentMonth(D(2024, 3, 1), X));
}

TEST(DatePickDates, CellDatesAcrossMonthAndYearChanges) {
  struct Case {
    Integer Year, Month;
    TDatePickStartDay Start;
    Integer Col, Row;
    TDateTime Expected;
  } Cases[] = {
      // January 2021 begins on a Friday: row 0 starts in December of the year before.
      {2021, 1, sdMon, 0, 0, D(2020, 12, 28)},
      {2021, 1, sdMon, 4, 0, D(2021, 1, 1)},
      {2021, 1, sdMon, 6, 5, D(2021, 2, 7)},
      // February 2021 begins on a Monday: the whole previous week fills row 0.
      {2021, 2, sdMon, 0, 0, D(2021, 1, 25)},
      {2021, 2, sdMon, 6, 0, D(2021, 1, 31)},
      {2021, 2, sdMon, 0, 1, D(2021, 2, 1)},
      {2021, 2, sdMon, 6, 5, D(2021, 3, 7)},
      // The same month seen with Sunday first begins in column 1.
      {2021, 2, sdSun, 1, 0, D(2021, 2, 1)},
      {2021, 2, sdSun, 0, 0, D(2021, 1, 31)},
      // December runs into January of the next year.
      {2020, 12, sdMon, 6, 5, D(2021, 1, 10)},
      {2020, 12, sdMon, 3, 5, D(2021, 1, 7)},
      {2020, 12, sdMon, 3, 4, D(2020, 12, 31)},
      // A leap February: day 29 and the next month's first day.
      {2024, 2, sdMon, 3, 4, D(2024, 2, 29)},
      {2024, 2, sdMon, 4, 4, D(2024, 3, 1)},
      // A month that begins on the week's last day: only one day in row 0.
      {2021, 8, sdMon, 6, 0, D(2021, 8, 1)},
      {2021, 8, sdMon, 5, 0, D(2021, 7, 31)},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(DateFromPos(C.Col, C.Row, C.Year, C.Start, C.Month), C.Expected)
        << C.Year << "-" << C.Month << " cell " << C.Col << "," << C.Row << " start " << C.Start;
}

TEST(DatePickDates, WeekNumbersUnderTheThreeRules) {
  struct Case {
    TDatePickStartDay Start;
    TDatePickFirstWeek Rule;
    TDateTime Date;
    Integer Week;
  } Cases[] = {
      // First week with four days, Monday first.
      {sdMon, fwFirstFourDays, D(2020, 12, 28), 53},  // 2020 has 53 such weeks
      {sdMon, fwFirstFourDays, D(2021, 1, 4), 1},
      {sdMon, fwFirstFourDays, D(2015, 12, 28), 53},
      {sdMon, fwFirstFourDays, D(2026, 12, 28), 53},
      {sdMon, fwFirstFourDays, D(2019, 12, 30), 1},   // belongs to the next year's week 1
      {sdMon, fwFirstFourDays, D(2018, 12, 31), 1},
      {sdMon, fwFirstFourDays, D(2021, 12, 27), 52},  // 2021 has 52
      {sdMon, fwFirstFourDays, D(2021, 6, 14), 24},
      {sdMon, fwFirstFourDays, D(2020, 1, 1), 1},     // a Wednesday: its week holds four days
      // The week holding 1 January is week 1.
      {sdMon, fwFirstJanuary, D(2014, 12, 29), 1},
      {sdMon, fwFirstJanuary, D(2015, 1, 5), 2},
      {sdMon, fwFirstJanuary, D(2020, 12, 28), 1},
      {sdMon, fwFirstJanuary, D(2021, 1, 4), 2},
      {sdMon, fwFirstJanuary, D(2018, 12, 24), 52},
      {sdSun, fwFirstJanuary, D(2022, 12, 25), 53},   // Sunday first: 1 Jan 2022 a Saturday
      {sdSun, fwFirstJanuary, D(2023, 1, 1), 1},
      // The first full week is week 1.
      {sdMon, fwFirstFullWeek, D(2021, 1, 4), 1},
      {sdMon, fwFirstFullWeek, D(2020, 12, 28), 52},
      {sdMon, fwFirstFullWeek, D(2018, 1, 1), 1},     // 2018 begins on a Monday
      {sdMon, fwFirstFullWeek, D(2018, 12, 31), 53},  // and ends inside its 53rd week
      {sdMon, fwFirstFullWeek, D(2017, 12, 25), 52},
      // Before the first week of its year (never asked by the calendar): week 1.
      {sdMon, fwFirstFullWeek, D(2021, 1, 1), 1},
      {sdMon, fwFirstFourDays, D(2021, 1, 1), 1},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(WeekNumber(C.Date, C.Start, C.Rule), C.Week)
        << StringToUtf8(DateToStr(C.Date)) << " rule " << C.Rule << " start " << C.Start;
}

TEST(DatePickDates, WeekNumberOfEveryRowOfJanuary2021) {
  // The calendar asks for column 0 of each row.
  const Integer Iso[] = {53, 1, 2, 3, 4, 5};
  for (Integer Row = 0; Row < 6; ++Row)
    EXPECT_EQ(WeekNumber(DateFromPos(0, Row, 2021, sdMon, 1), sdMon, fwFirstFourDays), Iso[Row])
        << "row " << Row;
}
