// Date and time columns: stored forms, locale text and date keywords.
#include "DA_ColumnDateTime.h"

#include <cmath>
#include <cstring>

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
    case SQL_TIMESTAMP:
    case DA_SQL_TIMESTAMP_TZ:
    case DA_SQL_TIMESTAMP_TZ_EX: {
      ISC_TIMESTAMP TS{};
      std::memcpy(&TS, FNewColumnBuffer, sizeof TS);
      return isc_decode_TDateTime(TS);
    }
    default: throw Exception(SDA_InvalidSQLType);
  }
}

void TDA_ColumnDateTime::SetValue(TDateTime Value) {
  if (!FNewColumnInd) return;
  Byte B[8];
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
    case SQL_TIMESTAMP:
    case DA_SQL_TIMESTAMP_TZ:
    case DA_SQL_TIMESTAMP_TZ_EX: {
      ISC_TIMESTAMP TS{};
      isc_encode_TDateTime(IsDateOnly() ? std::trunc(Value) : Value, TS);
      std::memcpy(B, &TS, sizeof TS);
      N = sizeof TS;
      break;
    }
    default: throw Exception(SDA_InvalidSQLType);
  }
  SysBeforeModify();
  SysSetIsNull(false);
  std::memcpy(FNewColumnBuffer, B, N);  // a zone part after the timestamp stays as it is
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
  T = Trim(T);
  if (T.empty()) {
    Clear();
    return;
  }
  TDateTime V = 0;
  if (IsIdentifier(T) && DateKeyword(T, V)) {
    SetValue(V);
    return;
  }
  // Everything else must parse; text that does not is refused rather than stored as the
  // platform's day zero.
  if (BaseType() == SQL_TYPE_TIME) {
    V = StrToTime(T);
  } else if (IsTimeOnly()) {
    const Variant Old = GetOldAsVariant();
    const TDateTime Day = VarIsNull(Old) || VarIsEmpty(Old) ? 0 : std::trunc(Old.AsDateTime());
    const TDateTime Tm = StrToTime(T);
    V = Day >= 0 ? Day + Tm : Day - Tm;
  } else {
    V = StrToDateTime(T);
  }
  SetValue(V);
}
