/*
 * Converts between TDateTime values and calendar dates, times of day, text and the local clock.
 * Decoding goes through Split, which cuts a value into whole days and milliseconds, then
 * DaysToDate, which turns the day count shifted by DateDelta into year, month and day. Encoding
 * runs the other way: it counts days from 0001-01-01 and subtracts DateDelta. FormatDateTime
 * decodes once into a TParts record and lets Append walk the format picture, recursing into the
 * settings' own formats for tokens such as c, t and ddddd. Parsing feeds one TScanner through
 * ScanDate and then ScanTime, which take separators, names and the date order from the
 * TFormatSettings passed in.
 */
#include "DateUtils.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "Exceptions.h"
#include "FloatConv.h"
#include "SysUtils.h"
#include "ValueConsts.h"

using namespace morvelt_detail;

namespace {

// Month lengths, row 0 for common years and row 1 for leap years, indexed by month - 1.
const Word kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Whole days (toward zero) and milliseconds of the time of day; a time that rounds to 24:00
// moves to the next calendar day.
void Split(TDateTime V, long& Days, long& MSecs) {
  // Non-finite or very large values get a day count far below day 1, so DaysToDate rejects them
  // and the decoded parts come out as zero.
  if (!std::isfinite(V) || V < -1e9 || V > 1e9) {
    Days = -10000000;
    MSecs = 0;
    return;
  }
  double whole = std::trunc(V);
  Days = static_cast<long>(whole);
  // The fraction is taken without sign, following the rule that before 1899-12-30 the fraction is
  // the time of day: -1.25 gives Days -1 and 21600000 ms (06:00).
  MSecs = static_cast<long>(std::nearbyint(std::fabs(V - whole) * MSecsPerDay));
  // A fraction within half a millisecond of a whole day rounds to 86400000. Wrapping it to 0 and
  // incrementing Days moves to the next calendar day for negative values too, since -1 + 1 = 0 is
  // 1899-12-30, the day after -1.
  if (MSecs >= MSecsPerDay) {
    MSecs -= MSecsPerDay;
    ++Days;
  }
}

// Days since 0001-01-01 (that day = 1) to calendar date; false outside the years 1..9999.
bool DaysToDate(long T, Word& Y, Word& M, Word& D) {
  // 3652059 is the day number of 9999-12-31.
  if (T < 1 || T > 3652059) {
    Y = M = D = 0;
    return false;
  }
  // Peels off 400-year cycles (146097 days), centuries (36524), four-year groups (1461) and years
  // (365), each adding to the year. Example: T = 693594 leaves 4 cycles, 2 centuries, 24 groups
  // and 2 years, giving 1899 with t = 363, which the month loop turns into December 30.
  long t = T - 1;
  long y = 1;
  y += (t / 146097) * 400;
  t %= 146097;
  long i = t / 36524;
  t %= 36524;
  // i reaches 4 only on the last day of a 400-year cycle, which belongs to the fourth century;
  // clamping keeps it there as day index 36524.
  if (i == 4) {
    --i;
    t += 36524;
  }
  y += i * 100;
  y += (t / 1461) * 4;
  t %= 1461;
  i = t / 365;
  t %= 365;
  // Likewise, the 366th day of a leap year gives i == 4; it stays in the fourth year as day index
  // 365.
  if (i == 4) {
    --i;
    t += 365;
  }
  y += i;
  const Word* md = kMonthDays[IsLeapYear(static_cast<Word>(y)) ? 1 : 0];
  int m = 0;
  // t is now the zero-based day of the year; whole months are subtracted until it fits.
  while (t >= md[m]) {
    t -= md[m];
    ++m;
  }
  Y = static_cast<Word>(y);
  M = static_cast<Word>(m + 1);
  D = static_cast<Word>(t + 1);
  return true;
}

}  // namespace

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeapYear(Word Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

Word DaysInAMonth(Word Year, Word Month) {
  // Out-of-range months give 0 instead of indexing outside the table.
  if (Month < 1 || Month > 12) return 0;
  return kMonthDays[IsLeapYear(Year) ? 1 : 0][Month - 1];
}

Word DaysInMonth(TDateTime Value) {
  Word y, m, d;
  DecodeDate(Value, y, m, d);
  return DaysInAMonth(y, m);
}

bool TryEncodeDate(Word Year, Word Month, Word Day, TDateTime& Date) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
      Day > DaysInAMonth(Year, Month))
    return false;
  const Word* md = kMonthDays[IsLeapYear(Year) ? 1 : 0];
  // The day of the year plus the earlier years and their leap days gives the day number counted
  // from 0001-01-01 = 1. Example: 1899-12-30 is day 364, plus 1898*365 + 474 - 18 + 4, which makes
  // 693594, so Date is 0.
  long days = Day;
  for (int i = 0; i < Month - 1; ++i) days += md[i];
  long y = Year - 1;
  days += y * 365 + y / 4 - y / 100 + y / 400;
  Date = static_cast<double>(days - DateDelta);
  return true;
}

bool TryEncodeTime(Word Hour, Word Min, Word Sec, Word MSec, TDateTime& Time) {
  if (Hour >= 24 || Min >= 60 || Sec >= 60 || MSec >= 1000) return false;
  // Example: 12:00:00.000 gives 43200000 / 86400000 = 0.5.
  Time = (Hour * 3600000.0 + Min * 60000.0 + Sec * 1000.0 + MSec) / MSecsPerDay;
  return true;
}

TDateTime ComposeDateTime(TDateTime Date, TDateTime Time) {
  // Only the date's whole part and the time's unsigned fraction are used. Before 1899-12-30 the
  // time is subtracted, so date -1 and 06:00 give -1.25, which Split reverses.
  double d = std::trunc(Date), t = std::fabs(Time - std::trunc(Time));
  return d < 0 ? d - t : d + t;
}

bool TryEncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Min, Word Sec, Word MSec,
                       TDateTime& Value) {
  TDateTime d, t;
  if (!TryEncodeDate(Year, Month, Day, d) || !TryEncodeTime(Hour, Min, Sec, MSec, t)) return false;
  Value = ComposeDateTime(d, t);
  return true;
}

TDateTime EncodeDate(Word Year, Word Month, Word Day) {
  TDateTime r;
  if (!TryEncodeDate(Year, Month, Day, r)) throw EConvertError(SDateEncodeError);
  return r;
}

TDateTime EncodeTime(Word Hour, Word Min, Word Sec, Word MSec) {
  TDateTime r;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, r)) throw EConvertError(STimeEncodeError);
  return r;
}

TDateTime EncodeDateTime(Word Year, Word Month, Word Day, Word Hour, Word Min, Word Sec,
                         Word MSec) {
  return ComposeDateTime(EncodeDate(Year, Month, Day), EncodeTime(Hour, Min, Sec, MSec));
}

void DecodeDate(TDateTime Date, Word& Year, Word& Month, Word& Day) {
  long days, ms;
  Split(Date, days, ms);
  // Invalid values leave Year, Month and Day at 0 through DaysToDate's failure path; its result is
  // dropped.
  DaysToDate(days + DateDelta, Year, Month, Day);
}

bool DecodeDateFully(TDateTime Date, Word& Year, Word& Month, Word& Day, Word& DOW) {
  DecodeDate(Date, Year, Month, Day);
  DOW = DayOfWeek(Date);
  // The result is the leap-year flag, false when the date could not be decoded.
  return Year != 0 && IsLeapYear(Year);
}

void DecodeTime(TDateTime Time, Word& Hour, Word& Min, Word& Sec, Word& MSec) {
  long days, ms;
  Split(Time, days, ms);
  // ms is below 86400000 after Split, so Hour stays within 0..23.
  Hour = static_cast<Word>(ms / 3600000);
  Min = static_cast<Word>(ms / 60000 % 60);
  Sec = static_cast<Word>(ms / 1000 % 60);
  MSec = static_cast<Word>(ms % 1000);
}

void DecodeDateTime(TDateTime Value, Word& Year, Word& Month, Word& Day, Word& Hour, Word& Min,
                    Word& Sec, Word& MSec) {
  DecodeDate(Value, Year, Month, Day);
  DecodeTime(Value, Hour, Min, Sec, MSec);
}

Word DayOfWeek(TDateTime Date) {
  long days, ms;
  Split(Date, days, ms);
  // Day 1 (0001-01-01) gives 1 % 7 + 1 = 2, Monday; 1899-12-30 (693594) gives 7, Saturday. Day
  // numbers below 1 give 0.
  long t = days + DateDelta;
  if (t < 1) return 0;
  return static_cast<Word>(t % 7 + 1);
}

TDateTime DateOf(TDateTime Value) { return std::trunc(Value); }
TDateTime TimeOf(TDateTime Value) { return std::fabs(Value - std::trunc(Value)); }

TDateTime IncMonth(TDateTime Value, Integer NumberOfMonths) {
  // Outside the calendar (or not a number at all): nothing to convert to whole days.
  if (!(Value >= MinDateTime - 1 && Value <= MaxDateTime + 1))
    throw EConvertError(SDateEncodeError);
  Word y, m, d;
  DaysToDate(static_cast<long>(std::trunc(Value)) + DateDelta, y, m, d);
  if (y == 0) throw EConvertError(SDateEncodeError);
  // Months are counted from year 0 so the sum splits back with / and %. Example: 2024-01-31 plus 1
  // gives 24289, year 2024, month index 1 (February), and the day is then clamped to 29.
  long months = static_cast<long>(y) * 12 + (m - 1) + NumberOfMonths;
  long ny = months / 12, nm = months % 12 + 1;
  // months < 0 is checked because % of a negative number is negative in C++, which would give a
  // month below 1.
  if (months < 0 || ny < 1 || ny > 9999) throw EConvertError(SDateEncodeError);
  Word nd = std::min<Word>(d, DaysInAMonth(static_cast<Word>(ny), static_cast<Word>(nm)));
  return ComposeDateTime(EncodeDate(static_cast<Word>(ny), static_cast<Word>(nm), nd),
                         TimeOf(Value));
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt{};
  localtime_r(&ts.tv_sec, &lt);
  // tm_sec can be 60 during a leap second, which TryEncodeTime rejects, so it is clamped to 59;
  // nanoseconds become milliseconds 0..999.
  return EncodeDateTime(static_cast<Word>(lt.tm_year + 1900), static_cast<Word>(lt.tm_mon + 1),
                        static_cast<Word>(lt.tm_mday), static_cast<Word>(lt.tm_hour),
                        static_cast<Word>(lt.tm_min), static_cast<Word>(std::min(lt.tm_sec, 59)),
                        static_cast<Word>(ts.tv_nsec / 1000000));
}

TDateTime Date() { return std::trunc(Now()); }
TDateTime Time() { return TimeOf(Now()); }

// --- formatting ---

namespace {

// Zero-pads to Width; longer numbers are kept whole, so Num(12345, 4) stays "12345".
String Num(long V, int Width) {
  String s = IntToStr(V);
  if (static_cast<int>(s.size()) < Width) s.insert(0, Width - s.size(), u'0');
  return s;
}

// Case-insensitive match of the upper-case ASCII text What at position I; false if F ends first.
bool StartsNoCase(const String& F, std::size_t I, const char* What) {
  for (std::size_t k = 0; What[k]; ++k)
    if (I + k >= F.size() || UpCase(F[I + k]) != Char(What[k])) return false;
  return true;
}

struct TParts {
  Word Y, M, D, H, N, S, Z, DOW;
  long MSecs;
};

// Level counts nested expansions of settings formats; stopping at 2 keeps a settings format that
// names itself from recursing without end.
void Append(String& Out, const String& F, const TParts& P, const TFormatSettings& Fs, int Level) {
  Char last = u' ';
  std::size_t i = 0;
  while (i < F.size()) {
    Char c = F[i];
    Char token = UpCase(c);
    if (token >= u'A' && token <= u'Z') {
      // last remembers the previous letter token, so an m after an h with only non-letters
      // between, as in "hh:mm", means minutes; after any other letter it means the month again.
      if (token == u'M' && last == u'H') token = u'N';
      last = token;
    }
    std::size_t count = 1;
    // Extends count over the run of the same letter in any case; i then advances past the whole
    // run.
    auto countRun = [&]() {
      while (i + count < F.size() && UpCase(F[i + count]) == UpCase(c)) ++count;
    };
    switch (UpCase(c)) {
      case u'Y':
        countRun();
        // y or yy gives the last two digits (2024 -> "24"); three or more give the full year
        // padded to four.
        if (count <= 2)
          Out += Num(P.Y % 100, 2);
        else
          Out += Num(P.Y, 4);
        break;
      case u'M':
        countRun();
        if (token == u'N') {
          Out += Num(P.N, count >= 2 ? 2 : 1);
          break;
        }
        // m and mm give the number, mmm the short name, four or more the long name; an undecodable
        // date (month 0) prints no name.
        if (count <= 2)
          Out += Num(P.M, static_cast<int>(count));
        else if (P.M >= 1)
          Out += count == 3 ? Fs.ShortMonthNames[P.M - 1] : Fs.LongMonthNames[P.M - 1];
        break;
      case u'D':
        countRun();
        // ddddd expands the short date format, and dddddd or longer the long one.
        if (count <= 2)
          Out += Num(P.D, static_cast<int>(count));
        else if (count == 3) {
          if (P.DOW) Out += Fs.ShortDayNames[P.DOW - 1];
        } else if (count == 4) {
          if (P.DOW) Out += Fs.LongDayNames[P.DOW - 1];
        } else if (Level < 2)
          Append(Out, count == 5 ? Fs.ShortDateFormat : Fs.LongDateFormat, P, Fs, Level + 1);
        break;
      case u'H': {
        countRun();
        // A 12-hour clock when an am/pm marker follows before the next hour token.
        bool twelve = false;
        Char quote = 0;
        // Looks ahead for an am/pm marker, skipping quoted text and stopping at the next h. In
        // "hh:nn am/pm" the hour is printed on a 12-hour clock, where 0 becomes 12 and 13..23 drop
        // by 12.
        for (std::size_t k = i + count; k < F.size(); ++k) {
          Char q = F[k];
          if (quote) {
            if (q == quote) quote = 0;
            continue;
          }
          if (q == u'\'' || q == u'"') {
            quote = q;
            continue;
          }
          if (UpCase(q) == u'H') break;
          if (StartsNoCase(F, k, "AM/PM") || StartsNoCase(F, k, "A/P") ||
              StartsNoCase(F, k, "AMPM")) {
            twelve = true;
            break;
          }
        }
        int h = P.H;
        if (twelve) {
          if (h == 0)
            h = 12;
          else if (h > 12)
            h -= 12;
        }
        Out += Num(h, count >= 2 ? 2 : 1);
        break;
      }
      case u'N':
        countRun();
        Out += Num(P.N, count >= 2 ? 2 : 1);
        break;
      case u'S':
        countRun();
        Out += Num(P.S, count >= 2 ? 2 : 1);
        break;
      case u'Z':
        countRun();
        // z and zz print unpadded; zzz or longer pad to three digits.
        Out += Num(P.Z, count >= 3 ? 3 : 1);
        break;
      case u'T':
        countRun();
        if (Level < 2)
          Append(Out, count == 1 ? Fs.ShortTimeFormat : Fs.LongTimeFormat, P, Fs, Level + 1);
        break;
      case u'C':
        countRun();
        if (Level < 2) {
          Append(Out, Fs.ShortDateFormat, P, Fs, Level + 1);
          // The time is added only when the time of day is not exactly midnight.
          if (P.MSecs != 0) {
            Out += u' ';
            Append(Out, Fs.LongTimeFormat, P, Fs, Level + 1);
          }
        }
        break;
      case u'A':
        if (StartsNoCase(F, i, "AM/PM")) {
          // AM/PM and A/P copy the matching half of the picture itself, so "am/pm" prints "am" or
          // "pm" as written; ampm uses the settings' strings. Noon and later count as PM.
          Out += P.H >= 12 ? F.substr(i + 3, 2) : F.substr(i, 2);
          count = 5;
        } else if (StartsNoCase(F, i, "A/P")) {
          Out += P.H >= 12 ? F[i + 2] : F[i];
          count = 3;
        } else if (StartsNoCase(F, i, "AMPM")) {
          Out += P.H >= 12 ? Fs.TimePMString : Fs.TimeAMString;
          count = 4;
        } else {
          Out += c;
        }
        break;
      case u'\'':
      case u'"': {
        // An unterminated quote runs to the end of the format.
        std::size_t j = F.find(c, i + 1);
        if (j == String::npos) j = F.size();
        Out += F.substr(i + 1, j - i - 1);
        count = j - i + 1;
        break;
      }
      case u'/':
        // A zero separator in the settings prints nothing.
        if (Fs.DateSeparator) Out += Fs.DateSeparator;
        break;
      case u':':
        if (Fs.TimeSeparator) Out += Fs.TimeSeparator;
        break;
      default: Out += c; break;
    }
    i += count;
  }
}

}  // namespace

String FormatDateTime(const String& Format, TDateTime Value, const TFormatSettings& Fs) {
  TParts p{};
  long days, ms;
  Split(Value, days, ms);
  DaysToDate(days + DateDelta, p.Y, p.M, p.D);
  // 0 marks an undecodable date, so day names print nothing.
  p.DOW = p.Y ? static_cast<Word>((days + DateDelta) % 7 + 1) : 0;
  p.MSecs = ms;
  p.H = static_cast<Word>(ms / 3600000);
  p.N = static_cast<Word>(ms / 60000 % 60);
  p.S = static_cast<Word>(ms / 1000 % 60);
  p.Z = static_cast<Word>(ms % 1000);
  String out;
  // An empty format means "C": short date plus, when not midnight, long time.
  Append(out, Format.empty() ? String(u"C") : Format, p, Fs, 0);
  return out;
}

String DateToStr(TDateTime Value, const TFormatSettings& Fs) {
  return FormatDateTime(u"ddddd", Value, Fs);
}
String TimeToStr(TDateTime Value, const TFormatSettings& Fs) {
  return FormatDateTime(u"tt", Value, Fs);
}
String DateTimeToStr(TDateTime Value, const TFormatSettings& Fs) {
  return FormatDateTime(u"c", Value, Fs);
}

// --- parsing ---

namespace {

enum TDateOrder { doMDY, doDMY, doYMD };

// The first d, m or y outside quotes decides: "dd/mm/yyyy" is day-month-year, "yyyy-mm-dd"
// year-month-day; with none of them, month-day-year.
TDateOrder GetDateOrder(const String& F) {
  Char quote = 0;
  for (Char c : F) {
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
      continue;
    }
    switch (UpCase(c)) {
      case u'D': return doDMY;
      case u'M': return doMDY;
      case u'Y': return doYMD;
      default: break;
    }
  }
  return doMDY;
}

struct TScanner {
  const String& S;
  std::size_t Pos = 0;

  // Only spaces are skipped, not tabs.
  void Blanks() {
    while (Pos < S.size() && S[Pos] == u' ') ++Pos;
  }
  bool AtEnd() {
    Blanks();
    return Pos >= S.size();
  }
  bool Number(long& N, int& Len) {
    Blanks();
    std::size_t start = Pos;
    N = 0;
    // At most nine digits are read so N stays within a 32-bit long; any further digit is left for
    // the next step.
    while (Pos < S.size() && S[Pos] >= u'0' && S[Pos] <= u'9' && Pos - start < 9)
      N = N * 10 + (S[Pos++] - u'0');
    Len = static_cast<int>(Pos - start);
    return Len > 0;
  }
  bool Char1(Char C) {
    Blanks();
    // A zero separator never matches.
    if (C && Pos < S.size() && S[Pos] == C) {
      ++Pos;
      return true;
    }
    return false;
  }
  bool Text(const String& T) {
    // An empty text never matches, so empty am/pm strings in the settings fall through to the
    // literal "AM"/"PM".
    if (T.empty() || Pos + T.size() > S.size()) return false;
    for (std::size_t k = 0; k < T.size(); ++k)
      if (UpCase(S[Pos + k]) != UpCase(T[k])) return false;
    Pos += T.size();
    return true;
  }
};

Word CurrentYear() {
  Word y, m, d;
  DecodeDate(Now(), y, m, d);
  return y;
}

bool ScanDate(TScanner& Sc, TDateTime& Value, const TFormatSettings& Fs) {
  long n1, n2, n3;
  int l1, l2, l3;
  // Two numbers are required; the third is the year unless the order is year-first.
  if (!Sc.Number(n1, l1) || !Sc.Char1(Fs.DateSeparator) || !Sc.Number(n2, l2)) return false;
  TDateOrder order = GetDateOrder(Fs.ShortDateFormat);
  long y, m, d;
  int ylen;
  if (Sc.Char1(Fs.DateSeparator)) {
    if (!Sc.Number(n3, l3)) return false;
    switch (order) {
      case doMDY:
        y = n3;
        ylen = l3;
        m = n1;
        d = n2;
        break;
      case doDMY:
        y = n3;
        ylen = l3;
        m = n2;
        d = n1;
        break;
      default:
        y = n1;
        ylen = l1;
        m = n2;
        d = n3;
        break;
    }
  } else {
    // Without a third number the current year is used, and a year-first order reads the two
    // numbers as month then day.
    y = CurrentYear();
    ylen = 4;
    if (order == doDMY) {
      d = n1;
      m = n2;
    } else {
      m = n1;
      d = n2;
    }
  }
  // Only years typed with at most two digits are windowed, so "0024" stays year 24. With current
  // year 2024 and window 50, base is 1974: "30" becomes 1930, below base, so 2030; "80" stays
  // 1980.
  if (y <= 99 && ylen <= 2) {
    long base = CurrentYear() - Fs.TwoDigitYearCenturyWindow;
    y += base / 100 * 100;
    if (Fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
  }
  // Bounds are checked while values are still long, before narrowing to Word; zero months and days
  // fail in TryEncodeDate.
  if (y > 9999 || m > 12 || d > 31) return false;
  return TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), Value);
}

// -1 when no marker, else 0 (AM) or 12 (PM).
int ScanAmPm(TScanner& Sc, const TFormatSettings& Fs) {
  Sc.Blanks();
  // Blanks are skipped first; the settings' strings are tried before the literal AM and PM, all
  // without regard to case.
  if (Sc.Text(Fs.TimeAMString) || Sc.Text(u"AM")) return 0;
  if (Sc.Text(Fs.TimePMString) || Sc.Text(u"PM")) return 12;
  return -1;
}

bool ScanTime(TScanner& Sc, TDateTime& Value, const TFormatSettings& Fs) {
  // The marker may come before the hour ("PM 5:30") or after the time ("5:30 PM"); the second look
  // happens only if the first found none.
  int base = ScanAmPm(Sc, Fs);
  long h, n = 0, s = 0, z = 0;
  int len;
  if (!Sc.Number(h, len)) return false;
  bool sep = false;
  if (Sc.Char1(Fs.TimeSeparator)) {
    sep = true;
    if (!Sc.Number(n, len)) return false;
    if (Sc.Char1(Fs.TimeSeparator)) {
      if (!Sc.Number(s, len)) return false;
      // Digits after the decimal separator are read as a whole number of milliseconds, so ".5"
      // gives 5 ms.
      if (Sc.Char1(Fs.DecimalSeparator) && !Sc.Number(z, len)) return false;
    }
  }
  if (base < 0) base = ScanAmPm(Sc, Fs);
  // A bare hour is accepted only with a marker ("5 PM").
  if (!sep && base < 0) return false;
  if (base >= 0) {
    // With a marker the hour must be 1..12; 12 maps to 0 first, so 12 AM is 0, 12 PM is 12 and 5
    // PM is 17.
    if (h == 0 || h > 12) return false;
    if (h == 12) h = 0;
    h += base;
  }
  if (h > 23 || n > 59 || s > 59 || z > 999) return false;
  return TryEncodeTime(static_cast<Word>(h), static_cast<Word>(n), static_cast<Word>(s),
                       static_cast<Word>(z), Value);
}

}  // namespace

bool TryStrToDate(const String& S, TDateTime& Value, const TFormatSettings& Fs) {
  TScanner sc{S};
  TDateTime d;
  // Value is written only on success; anything but spaces after the date fails the parse.
  if (!ScanDate(sc, d, Fs) || !sc.AtEnd()) return false;
  Value = d;
  return true;
}

bool TryStrToTime(const String& S, TDateTime& Value, const TFormatSettings& Fs) {
  TScanner sc{S};
  TDateTime t;
  if (!ScanTime(sc, t, Fs) || !sc.AtEnd()) return false;
  Value = t;
  return true;
}

bool TryStrToDateTime(const String& S, TDateTime& Value, const TFormatSettings& Fs) {
  TScanner sc{S};
  TDateTime d, t;
  // A date must be followed by the end or by a time. If no date can be read, the whole string is
  // retried as a time alone, but a readable date followed by an unreadable time fails outright.
  if (ScanDate(sc, d, Fs)) {
    if (sc.AtEnd()) {
      Value = d;
      return true;
    }
    if (ScanTime(sc, t, Fs) && sc.AtEnd()) {
      Value = ComposeDateTime(d, t);
      return true;
    }
    return false;
  }
  return TryStrToTime(S, Value, Fs);
}

TDateTime StrToDate(const String& S, const TFormatSettings& Fs) {
  TDateTime r;
  // The message quotes the input S.
  if (!TryStrToDate(S, r, Fs)) throw EConvertError(QuoteMessage(SInvalidDate, S));
  return r;
}

TDateTime StrToTime(const String& S, const TFormatSettings& Fs) {
  TDateTime r;
  if (!TryStrToTime(S, r, Fs)) throw EConvertError(QuoteMessage(SInvalidTime, S));
  return r;
}

TDateTime StrToDateTime(const String& S, const TFormatSettings& Fs) {
  TDateTime r;
  if (!TryStrToDateTime(S, r, Fs)) throw EConvertError(QuoteMessage(SInvalidDateTime, S));
  return r;
}
