// Date and time columns: DATE, TIME, TIMESTAMP and the timestamps with a time zone (whose zone
// part is carried along untouched). Values are the platform's date-time (days since
// 1899-12-30, the time of day as the fraction); the server keeps days since 1858-11-17 and
// ten-thousandths of a second.
#pragma once

#include "DA_Column.h"

class TDA_ColumnDateTime : public TDA_Column {
  MORVELT_CLASS(TDA_ColumnDateTime, TDA_Column)
public:
  TDA_ColumnDateTime(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1);
  String GetAsString() override;
  // Text that is neither a date-time nor a date keyword raises the conversion error.
  void SetAsString(const String& Value) override;
  // The value a text names, read as SetAsString reads it (a date keyword, the short date
  // format); the column keeps its own. Text that names none raises the conversion error.
  // OwnDay false: a time typed into a timestamp shown as its time of day stands alone, without
  // the day of the value the column holds (a search has no row of its own to take one from).
  TDateTime TextValue(const String& Text, bool OwnDay = true);
  TDateTime GetAsDate() override;
  void SetAsDate(TDateTime Value) override;
  TDateTime GetAsDateTime() override { return GetValue(); }
  void SetAsDateTime(TDateTime Value) override { SetValue(Value); }
  String GetAsDateTimeEncodeString() override;
  void SetAsDateTimeEncodeString(const String& Value) override;
  TDateTime GetValue();
  void SetValue(TDateTime Value);
};

class TDA_ColumnDate : public TDA_ColumnDateTime {
  MORVELT_CLASS(TDA_ColumnDate, TDA_ColumnDateTime)
public:
  using TDA_ColumnDateTime::TDA_ColumnDateTime;
};

class TDA_ColumnTime : public TDA_ColumnDateTime {
  MORVELT_CLASS(TDA_ColumnTime, TDA_ColumnDateTime)
public:
  using TDA_ColumnDateTime::TDA_ColumnDateTime;
};

class TDA_ColumnTimeStamp : public TDA_ColumnDateTime {
  MORVELT_CLASS(TDA_ColumnTimeStamp, TDA_ColumnDateTime)
public:
  using TDA_ColumnDateTime::TDA_ColumnDateTime;
};
