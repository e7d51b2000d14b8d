/*
 * Builds a TFormatSettings from the user's locale. FromLocale starts from the fixed defaults and,
 * for each of the time, numeric and monetary categories, opens a private locale through WithLocale
 * and lets ReadTime, ReadNumeric or ReadMonetary overwrite only the fields the locale supplies as
 * non-empty. TLocaleText reads langinfo items and converts them from the locale's codeset to UTF-8
 * through iconv. ConvertPattern translates strftime date and time patterns into FormatDateTime
 * tokens and picks up the separator. The global FormatSettings is reloaded through the unit
 * registration at the end.
 */
#include "FormatSettings.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <strings.h>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Units.h"

#include "LocaleEnv.h"

// The user's locale is read through a private locale object (newlocale from the environment),
// so the process locale, which other code and libraries depend on, is never changed.

namespace {

using morvelt_detail::EnvLocaleName;
using morvelt_detail::IsPlainCLocale;

// Reads langinfo items of one locale as Strings. It borrows the locale_t, which the caller frees
// after this object is gone, and holds an iconv descriptor only when the codeset is not UTF-8.
class TLocaleText {
public:
  explicit TLocaleText(locale_t Loc) : FLoc(Loc) {
    const char* cs = nl_langinfo_l(CODESET, Loc);
    // A missing or empty codeset counts as UTF-8, so no converter is opened for it.
    FUtf8 = !cs || !*cs || strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "utf8") == 0;
    // On failure iconv_open returns (iconv_t)-1, which FCd keeps, and Decode then reads the bytes
    // as UTF-8.
    if (!FUtf8) FCd = iconv_open("UTF-8", cs);
  }
  ~TLocaleText() {
    // Only a descriptor that was really opened is closed.
    if (FCd != reinterpret_cast<iconv_t>(-1)) iconv_close(FCd);
  }
  // Copying is deleted because two copies would close the same descriptor twice.
  TLocaleText(const TLocaleText&) = delete;
  TLocaleText& operator=(const TLocaleText&) = delete;

  std::string Raw(nl_item Item) const {
    const char* s = nl_langinfo_l(Item, FLoc);
    // A null item becomes an empty string, which every reader below treats as "keep the default".
    return s ? s : "";
  }
  String Text(nl_item Item) const { return Decode(Raw(Item)); }
  String Decode(const std::string& S) const {
    if (FUtf8 || FCd == reinterpret_cast<iconv_t>(-1)) return Utf8ToString(S);
    // Sized so that every input byte could grow into a four-byte UTF-8 sequence, with a little
    // spare room.
    std::string out(S.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(S.data());
    std::size_t inLeft = S.size(), outLeft = out.size();
    char* o = out.data();
    // Resets any shift state left in the descriptor by the previous call.
    iconv(FCd, nullptr, nullptr, nullptr, nullptr);
    // On an invalid sequence or a full buffer, the raw bytes are taken as UTF-8 instead of a
    // partial result.
    if (iconv(FCd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1))
      return Utf8ToString(S);
    // Cuts the buffer down to the bytes iconv actually wrote.
    out.resize(out.size() - outLeft);
    return Utf8ToString(out);
  }

private:
  locale_t FLoc;
  bool FUtf8 = true;
  iconv_t FCd = reinterpret_cast<iconv_t>(-1);
};

// Converts a strftime pattern into the format-token language of FormatDateTime. Letters that
// are not conversions are quoted; Separator receives the first punctuation between fields.
String ConvertPattern(const std::string& P, Char& Separator, int Depth = 0) {
  String out;
  // strftime %M means minutes, but the token "mm" reads as minutes only after an hour token, so
  // before one the pattern emits "nn".
  bool hourSeen = false;
  std::size_t i = 0;
  // Quotes ASCII letters as "x" so that FormatDateTime does not read them as tokens. A quote
  // character is wrapped in the other kind of quote. Any other ASCII character is copied, and the
  // first one that is not a blank becomes Separator.
  auto literal = [&](char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      out += u'"';
      out += Char(c);
      out += u'"';
    } else if (c == '\'' || c == '"') {
      out += c == '"' ? u"'\"'" : u"\"'\"";
    } else {
      // Separator is set only once: in "%d.%m.%Y" the '.' is captured and the result is
      // "dd.MM.yyyy".
      if (!Separator && c != ' ' && static_cast<unsigned char>(c) < 0x80) Separator = Char(c);
      out += Char(static_cast<unsigned char>(c));
    }
  };
  while (i < P.size()) {
    char c = P[i++];
    // A plain character, or a '%' that is the last character, is copied as a literal.
    if (c != '%' || i >= P.size()) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        // Non-ASCII literal: copy the whole UTF-8 sequence quoted.
        std::string seq(1, c);
        while (i < P.size() && (static_cast<unsigned char>(P[i]) & 0xC0) == 0x80) seq += P[i++];
        out += u'"' + Utf8ToString(seq) + u'"';
      } else {
        literal(c);
      }
      continue;
    }
    bool noPad = false;
    while (i < P.size() && std::strchr("-_0^#", P[i])) noPad |= P[i++] != '0';
    // Field widths and the E/O modifiers have no token and are skipped.
    while (i < P.size() &&
           (std::isdigit(static_cast<unsigned char>(P[i])) || P[i] == 'E' || P[i] == 'O'))
      ++i;
    // A conversion cut off at the end of the pattern is dropped.
    if (i >= P.size()) break;
    char k = P[i++];
    switch (k) {
      case 'd': out += noPad ? u"d" : u"dd"; break;
      case 'e': out += u"d"; break;
      case 'm': out += noPad ? u"M" : u"MM"; break;
      case 'Y': out += u"yyyy"; break;
      case 'y': out += u"yy"; break;
      case 'b':
      case 'h': out += u"MMM"; break;
      case 'B': out += u"MMMM"; break;
      case 'a': out += u"ddd"; break;
      case 'A': out += u"dddd"; break;
      case 'H':
      case 'I':
        out += noPad ? u"h" : u"hh";
        hourSeen = true;
        break;
      case 'k':
      case 'l':
        out += u"h";
        hourSeen = true;
        break;
      case 'M': out += hourSeen ? u"mm" : u"nn"; break;
      case 'S': out += u"ss"; break;
      case 'p':
      case 'P': out += u"ampm"; break;
      case 'n':
      case 't': out += u' '; break;
      case '%': out += u'%'; break;
      case 'r':
        // Composite conversions expand by recursion into the same Separator. Depth stops the
        // expansion after two levels.
        if (Depth < 2) out += ConvertPattern("%I:%M:%S %p", Separator, Depth + 1);
        hourSeen = true;
        break;
      case 'R':
        if (Depth < 2) out += ConvertPattern("%H:%M", Separator, Depth + 1);
        hourSeen = true;
        break;
      case 'T':
        if (Depth < 2) out += ConvertPattern("%H:%M:%S", Separator, Depth + 1);
        hourSeen = true;
        break;
      case 'D':
        if (Depth < 2) out += ConvertPattern("%m/%d/%y", Separator, Depth + 1);
        break;
      case 'F':
        if (Depth < 2) out += ConvertPattern("%Y-%m-%d", Separator, Depth + 1);
        break;
      default: break;  // zone names and the like have no token
    }
  }
  // Trailing blanks left by dropped conversions.
  while (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

// Only the first UTF-16 unit is taken, so a multi-unit separator is shortened to that unit.
Char FirstChar(const String& S, Char Default) { return S.empty() ? Default : S[0]; }

// D_FMT fills ShortDateFormat and T_FMT fills LongTimeFormat. ShortTimeFormat is derived from the
// long format, and LongDateFormat keeps its default.
void ReadTime(TFormatSettings& Fs, locale_t Loc) {
  TLocaleText t(Loc);
  Char dateSep = 0, timeSep = 0;
  String shortDate = ConvertPattern(t.Raw(D_FMT), dateSep);
  if (!shortDate.empty()) {
    Fs.ShortDateFormat = shortDate;
    if (dateSep) Fs.DateSeparator = dateSep;
  }
  String longTime = ConvertPattern(t.Raw(T_FMT), timeSep);
  if (!longTime.empty()) {
    Fs.LongTimeFormat = longTime;
    if (timeSep) Fs.TimeSeparator = timeSep;
    String shortTime = longTime;
    // The seconds field is removed together with its separator: "hh:mm:ss" with ':' gives "hh:mm".
    // When T_FMT had no separator, the default TimeSeparator is used for the search.
    std::size_t p = shortTime.find(String(1, Fs.TimeSeparator) + u"ss");
    if (p != String::npos) shortTime.erase(p, 3);
    Fs.ShortTimeFormat = shortTime;
  }
  // DAY_1 is Sunday, which matches index 0 of the day arrays.
  static const nl_item mon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                  MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static const nl_item abmon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                    ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static const nl_item day[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  static const nl_item abday[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  for (int i = 0; i < 12; ++i) {
    String l = t.Text(mon[i]), s = t.Text(abmon[i]);
    if (!l.empty()) Fs.LongMonthNames[i] = l;
    if (!s.empty()) Fs.ShortMonthNames[i] = s;
  }
  for (int i = 0; i < 7; ++i) {
    String l = t.Text(day[i]), s = t.Text(abday[i]);
    if (!l.empty()) Fs.LongDayNames[i] = l;
    if (!s.empty()) Fs.ShortDayNames[i] = s;
  }
  String am = t.Text(AM_STR), pm = t.Text(PM_STR);
  if (!am.empty()) Fs.TimeAMString = am;
  if (!pm.empty()) Fs.TimePMString = pm;
}

void ReadNumeric(TFormatSettings& Fs, locale_t Loc) {
  TLocaleText t(Loc);
  Fs.DecimalSeparator = FirstChar(t.Text(RADIXCHAR), Fs.DecimalSeparator);
  Char thousands = FirstChar(t.Text(THOUSEP), 0);
  if (thousands) Fs.ThousandSeparator = thousands;
  // Keeps the two separators distinct. For example, a locale with ',' as the radix and no
  // thousands separator would collide with the default ',', so ThousandSeparator becomes '.'.
  if (Fs.ThousandSeparator == Fs.DecimalSeparator)
    Fs.ThousandSeparator = Fs.DecimalSeparator == u'.' ? u',' : u'.';
  if (Fs.DecimalSeparator == u',') Fs.ListSeparator = u';';
}

void ReadMonetary(TFormatSettings& Fs, locale_t Loc) {
  TLocaleText t(Loc);
  String cur = t.Text(CRNCYSTR);
  // CRNCYSTR is a position sign followed by the symbol. Without a symbol, every monetary field
  // keeps its default.
  if (cur.size() < 2) return;
  Fs.CurrencyString = cur.substr(1);
  // These items are one-byte numbers (0 reads as an empty string), not texts.
  auto flag = [&](nl_item item, int def) {
    const char* v = nl_langinfo_l(item, Loc);
    // CHAR_MAX means "not specified", and it falls back to def, as negative values do.
    int c = v ? static_cast<signed char>(v[0]) : def;
    return c == CHAR_MAX || c < 0 ? def : c;
  };
  // With no P_CS_PRECEDES value, a leading '-' in CRNCYSTR marks the symbol as coming before the
  // amount.
  bool precedes = flag(P_CS_PRECEDES, cur[0] == u'-' ? 1 : 0) == 1;
  bool space = flag(P_SEP_BY_SPACE, 1) != 0;
  // Symbol before the amount with a space gives CurrencyFormat 2 and NegCurrFormat 9. After the
  // amount without a space, it gives 1 and 5.
  Fs.CurrencyFormat = static_cast<Byte>(precedes ? (space ? 2 : 0) : (space ? 3 : 1));
  Fs.NegCurrFormat = static_cast<Byte>(precedes ? (space ? 9 : 1) : (space ? 8 : 5));
  int digits = flag(FRAC_DIGITS, 2);
  // More than 18 fraction digits falls back to 2.
  Fs.CurrencyDecimals = static_cast<Byte>(digits > 18 ? 2 : digits);
}

template <typename F>
void WithLocale(int Mask, const char* CategoryVar, F Read) {
  // For the plain C locale nothing is read and the fixed settings stay.
  if (IsPlainCLocale(EnvLocaleName(CategoryVar))) return;
  // The empty name takes the masked categories from the environment. LC_CTYPE is included so that
  // the codeset matches the text being read.
  locale_t loc = newlocale(Mask, "", static_cast<locale_t>(0));
  if (!loc) return;  // not installed: keep the fixed settings
  Read(loc);
  freelocale(loc);
}

}  // namespace

// Each category is read on its own, so a missing locale for one category leaves only that
// category's fields at their defaults.
TFormatSettings TFormatSettings::FromLocale() {
  TFormatSettings fs;
  WithLocale(LC_TIME_MASK | LC_CTYPE_MASK, "LC_TIME", [&](locale_t l) { ReadTime(fs, l); });
  WithLocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "LC_NUMERIC",
             [&](locale_t l) { ReadNumeric(fs, l); });
  WithLocale(LC_MONETARY_MASK | LC_CTYPE_MASK, "LC_MONETARY",
             [&](locale_t l) { ReadMonetary(fs, l); });
  return fs;
}

// The fixed settings until the unit starts, then the locale's (again after ResetUnits).
TFormatSettings FormatSettings;

namespace {
void ReadLocaleSettings() { FormatSettings = TFormatSettings::FromLocale(); }
// ReadLocaleSettings runs both at unit start and at the reset hook.
TUnitRegistration Unit{"FormatSettings", {}, &ReadLocaleSettings, nullptr, &ReadLocaleSettings};
}  // namespace
