// Date and time columns: stored forms, locale text and date keywords.
#include "DA_ColumnDateTime.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "DA_ColumnErrors.h"
#include "DA_ColumnsConsts.h"
#include "DA_Utils.h"
#include "DateUtils.h"
#include "SysUtils.h"

namespace {

TDateTime TimeOfIscTime(ISC_TIME t) {
  TDateTime R = 0;
  const Word H = static_cast<Word>(t / 36000000), M = static_cast<Word>(t / 600000 % 60),
             S = static_cast<Word>(t / 10000 % 60), Ms = static_cast<Word>((t % 10000) / 10);
  if (!TryEncodeTime(H, M, S, Ms, R)) return 0;
  return R;
}

ISC_TIME IscTimeOf(TDateTime Value) {
  Word H, M, S, Ms;
  DecodeTime(Value, H, M, S, Ms);
  return static_cast<ISC_TIME>(H) * 36000000u + M * 600000u + S * 10000u + Ms * 10u;
}

bool IsIdentifier(const String& T) {
  if (T.empty() || (T[0] >= u'0' && T[0] <= u'9')) return false;
  for (Char c : T)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
          c == u'_'))
      return false;
  return true;
}

// A date keyword's value; false for a word that is none.
bool DateKeyword(const String& Word, TDateTime& Value) {
  const String U = UpperCase(Word);
  if (U == u"NOW" || U == u"CURRENT_TIMESTAMP") {
    Value = Now();
    return true;
  }
  if (U == u"CURRENT_DATE" || StartsStr(u"TOD", U)) {
    Value = Date();
    return true;
  }
  if (U == u"CURRENT_TIME") {
    Value = Time();
    return true;
  }
  if (StartsStr(u"TOM", U)) {
    Value = Date() + 1;
    return true;
  }
  if (StartsStr(u"YES", U)) {
    Value = Date() - 1;
    return true;
  }
  if (StartsStr(u"LASTW", U)) {
    Value = Date() - 7;
    return true;
  }
  if (StartsStr(u"NEXTW", U)) {
    Value = Date() + 7;
    return true;
  }
  return false;
}

// Time zones of a stored timestamp with zone. The zone word is an offset zone (offset in
// minutes + 1439, so 0 .. 2878) or a named region counted down from 65535 (GMT); the extended
// form also carries the offset itself. The stored date and time are UTC.
constexpr Integer OneDayMinutes = 1439;
constexpr Word GmtZone = 65535;
constexpr Int64 IscTicksPerDay = 864000000;  // 1/10000 s

// The zone's offset in minutes; raises for a region whose offset only the server knows (the
// plain form names the region, not its offset).
Integer ZoneOffset(const Byte* Data, bool Extended) {
  Word Zone = 0;
  std::memcpy(&Zone, Data + sizeof(ISC_TIMESTAMP), sizeof Zone);
  if (Extended) {
    SmallInt Offset = 0;
    std::memcpy(&Offset, Data + sizeof(ISC_TIMESTAMP) + sizeof Zone, sizeof Offset);
    return Offset;
  }
  if (Zone <= 2 * OneDayMinutes) return static_cast<Integer>(Zone) - OneDayMinutes;
  if (Zone == GmtZone) return 0;
  throw EConvertError(Format(SDA_UnknownTimeZone, {static_cast<Integer>(Zone)}));
}

// The stored timestamp moved by a number of minutes.
ISC_TIMESTAMP ShiftTimestamp(const ISC_TIMESTAMP& TS, Integer Minutes) {
  Int64 Ticks = static_cast<Int64>(TS.timestamp_date) * IscTicksPerDay +
                static_cast<Int64>(TS.timestamp_time) + static_cast<Int64>(Minutes) * 600000;
  Int64 Day = Ticks / IscTicksPerDay;
  if (Ticks % IscTicksPerDay < 0) --Day;
  ISC_TIMESTAMP R{};
  R.timestamp_date = static_cast<ISC_DATE>(Day);
  R.timestamp_time = static_cast<ISC_TIME>(Ticks - Day * IscTicksPerDay);
  return R;
}

// The process's own offset from UTC in minutes at a local date and time.
Integer LocalOffsetAt(TDateTime Value) {
  Word Y, Mo, D, H, Mi, S, Ms;
  DecodeDateTime(Value, Y, Mo, D, H, Mi, S, Ms);
  std::tm T{};
  T.tm_year = Y - 1900;
  T.tm_mon = Mo - 1;
  T.tm_mday = D;
  T.tm_hour = H;
  T.tm_min = Mi;
  T.tm_sec = S;
  T.tm_isdst = -1;
  const std::time_t Tt = std::mktime(&T);
  std::tm L{};
  if (Tt == static_cast<std::time_t>(-1) || !localtime_r(&Tt, &L)) return 0;
  return static_cast<Integer>(L.tm_gmtoff / 60);
}

}  // namespace

TDA_ColumnDateTime::TDA_ColumnDateTime(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2,
                                       XSQLVAR_V1* V1)
    : TDA_Column(ARow, AFieldNo, V2, V1) {
  FIsDateTime = true;
}

TDateTime TDA_ColumnDateTime::GetValue() {
  if (IsNull()) return 0;
  switch (BaseType()) {
    case SQL_TYPE_DATE: {
      ISC_DATE D = 0;
      std::memcpy(&D, FNewColumnBuffer, 4);
      return static_cast<TDateTime>(D - ISC_DATE_DELTA);
    }
    case SQL_TYPE_TIME: {
      ISC_TIME T = 0;
      std::memcpy(&T, FNewColumnBuffer, 4);
      return TimeOfIscTime(T);
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP TS{};
      std::memcpy(&TS, FNewColumnBuffer, sizeof TS);
      return isc_decode_TDateTime(TS);
    }
    case DA_SQL_TIMESTAMP_TZ:
    case DA_SQL_TIMESTAMP_TZ_EX: {
      // The stored words are UTC: the value is the local time of its own zone.
      ISC_TIMESTAMP TS{};
      std::memcpy(&TS, FNewColumnBuffer, sizeof TS);
      const Integer Offset = ZoneOffset(FNewColumnBuffer, BaseType() == DA_SQL_TIMESTAMP_TZ_EX);
      return isc_decode_TDateTime(ShiftTimestamp(TS, Offset));
    }
    default: throw Exception(SDA_InvalidSQLType);
  }
}

void TDA_ColumnDateTime::SetValue(TDateTime Value) {
  if (!FNewColumnInd) return;
  Byte B[16] = {};
  std::size_t N = 0;
  switch (BaseType()) {
    case SQL_TYPE_DATE: {
      const ISC_DATE D = static_cast<ISC_DATE>(std::trunc(Value)) + ISC_DATE_DELTA;
      std::memcpy(B, &D, 4);
      N = 4;
      break;
    }
    case SQL_TYPE_TIME: {
      const ISC_TIME T = IscTimeOf(Value);
      std::memcpy(B, &T, 4);
      N = 4;
      break;
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP TS{};
      isc_encode_TDateTime(IsDateOnly() ? std::trunc(Value) : Value, TS);
      std::memcpy(B, &TS, sizeof TS);
      N = sizeof TS;
      break;
    }
    case DA_SQL_TIMESTAMP_TZ:
    case DA_SQL_TIMESTAMP_TZ_EX: {
      // The value is local time in the column's zone; the stored words are UTC. A column
      // without a value has no zone yet: it takes the process's own offset at that time.
      const bool Ex = BaseType() == DA_SQL_TIMESTAMP_TZ_EX;
      const TDateTime Local = IsDateOnly() ? std::trunc(Value) : Value;
      if (IsNull()) {
        const Integer Own = LocalOffsetAt(Local);
        const Word Zone = static_cast<Word>(Own + OneDayMinutes);
        const SmallInt Ext = static_cast<SmallInt>(Own);
        std::memcpy(B + sizeof(ISC_TIMESTAMP), &Zone, sizeof Zone);
        if (Ex) std::memcpy(B + sizeof(ISC_TIMESTAMP) + sizeof Zone, &Ext, sizeof Ext);
        N = sizeof(ISC_TIMESTAMP) + sizeof Zone + (Ex ? sizeof Ext : 0);
      } else {
        N = sizeof(ISC_TIMESTAMP);  // the zone part stays as it is
      }
      const Integer Offset =
          N > sizeof(ISC_TIMESTAMP) ? LocalOffsetAt(Local) : ZoneOffset(FNewColumnBuffer, Ex);
      ISC_TIMESTAMP TS{};
      isc_encode_TDateTime(Local, TS);
      TS = ShiftTimestamp(TS, -Offset);
      std::memcpy(B, &TS, sizeof TS);
      break;
    }
    default: throw Exception(SDA_InvalidSQLType);
  }
  SysBeforeModify();
  SysSetIsNull(false);
  std::memcpy(FNewColumnBuffer, B, std::min(N, DataSize()));
  SysAfterModify();
}

TDateTime TDA_ColumnDateTime::GetAsDate() { return std::trunc(GetValue()); }
void TDA_ColumnDateTime::SetAsDate(TDateTime Value) { SetValue(std::trunc(Value)); }

String TDA_ColumnDateTime::GetAsDateTimeEncodeString() {
  return DateTimeToEncodeString(GetValue());
}
void TDA_ColumnDateTime::SetAsDateTimeEncodeString(const String& Value) {
  SetValue(EncodeStringToDateTime(Value));
}

String TDA_ColumnDateTime::GetAsString() {
  String T;
  if (!IsNull()) {
    const TDateTime V = GetValue();
    if (BaseType() == SQL_TYPE_DATE)
      T = DateToStr(V);
    else if (IsDateOnly())
      T = FormatDateTime(FDateOnlyFmt, V);
    else if (BaseType() == SQL_TYPE_TIME)
      T = TimeToStr(V);
    else if (IsTimeOnly())
      T = FormatDateTime(FTimeOnlyFmt, V);
    else
      T = DateTimeToStr(V);
  }
  RunGetTextEvent(T, DA_TextPlain);
  return T;
}

void TDA_ColumnDateTime::SetAsString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextPlain);
  const String Given = T;
  T = Trim(T);
  if (T.empty()) {
    Clear();
    return;
  }
  // A masked edit that the user cleared hands over the mask's blanks: no value.
  if (IsMasked()) {
    const String Blank = EmptyMaskText();
    if (Given == Blank || T == Trim(Blank)) {
      Clear();
      return;
    }
  }
  SetValue(TextValue(T));
}

TDateTime TDA_ColumnDateTime::TextValue(const String& Text, bool OwnDay) {
  const String T = Trim(Text);
  TDateTime V = 0;
  if (IsIdentifier(T) && DateKeyword(T, V)) return V;
  // Everything else must parse; text that does not is refused rather than stored as the
  // platform's day zero.
  if (BaseType() == SQL_TYPE_TIME) return StrToTime(T);
  if (IsTimeOnly()) {
    const Variant Old = OwnDay ? GetOldAsVariant() : Variant();
    const TDateTime Day = VarIsNull(Old) || VarIsEmpty(Old) ? 0 : std::trunc(Old.AsDateTime());
    const TDateTime Tm = StrToTime(T);
    return Day >= 0 ? Day + Tm : Day - Tm;
  }
  return StrToDateTime(T);
}
