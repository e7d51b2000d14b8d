// The fixed date-time text columns exchange: YYYY/MM/DD HH:NN:SS.ZZZ0, the same in every locale.
#include <cmath>

#include "DA_Utils.h"
#include "DateUtils.h"
#include "SysUtils.h"

namespace {

String Digits(Integer Value, Integer Width) {
  String s = IntToStr(Value);
  while (static_cast<Integer>(s.size()) < Width) s.insert(s.begin(), u'0');
  return s;
}

// Index is 1-based. Only plain digits pass, so a sign or space fails before TryStrToInt is
// reached.
bool FieldOf(const String& S, Integer Index, Integer Count, Integer& Value) {
  if (Index + Count - 1 > static_cast<Integer>(S.size())) return false;
  String f = S.substr(static_cast<std::size_t>(Index - 1), static_cast<std::size_t>(Count));
  for (Char c : f)
    if (c < u'0' || c > u'9') return false;
  return TryStrToInt(f, Value);
}

}  // namespace

String DateTimeToEncodeString(TDateTime Value) {
  if (Value <= 0) return FormatDateTime(u"yyyy\"/\"mm\"/\"dd hh\":\"nn\":\"ss\".\"zzz\"0\"", Value);
  Word y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  DecodeDate(Value, y, m, d);
  DecodeTime(Value, h, n, s, ms);
  // The trailing '0' makes the fraction four digits wide.
  return Digits(y, 4) + u'/' + Digits(m, 2) + u'/' + Digits(d, 2) + u' ' + Digits(h, 2) + u':' +
         Digits(n, 2) + u':' + Digits(s, 2) + u'.' + Digits(ms, 3) + u'0';
}

TDateTime EncodeStringToDateTime(const String& S) {
  if (S == SDA_ZeroEncodeString) return 0;
  Integer y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  // Fields are read at fixed positions; the separator characters between them are not checked.
  bool ok = FieldOf(S, 1, 4, y) && FieldOf(S, 6, 2, m) && FieldOf(S, 9, 2, d) &&
            FieldOf(S, 12, 2, h) && FieldOf(S, 15, 2, n) && FieldOf(S, 18, 2, s);
  if (ok) {
    // Milliseconds: the fraction's first three digits, padded with zeros.
    String frac = S.size() >= 21 ? Trim(S.substr(20)) : String();
    frac += u"000";
    ok = FieldOf(frac, 1, 3, ms);
  }
  TDateTime date = 0, time = 0;
  if (ok)
    ok = TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date) &&
         TryEncodeTime(static_cast<Word>(h), static_cast<Word>(n), static_cast<Word>(s),
                       static_cast<Word>(ms), time);
  // Text that fails the fixed layout falls back to locale-dependent parsing.
  if (!ok) return StrToDateTime(S);
  // For negative dates, the time of day is subtracted, so it moves the value away from zero just
  // as it does for positive ones.
  return date < 0 ? date - time : date + time;
}
