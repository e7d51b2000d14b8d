// Numeric columns: scaled NUMERIC/DECIMAL (TDA_ColumnNumeric), FLOAT, DOUBLE, SQL BOOLEAN,
// SMALLINT, INTEGER, BIGINT, and the carried-along kinds INT128, DECFLOAT and QUAD.
//
// Every setter parses and range-checks first and writes only then, so a refused value leaves
// the bytes and the NULL mark as they were.
#pragma once

#include <cstring>
#include <vector>

#include "DA_Column.h"
#include "DA_ColumnsConsts.h"

class TDA_ColumnNumBase : public TDA_Column {
  MORVELT_CLASS(TDA_ColumnNumBase, TDA_Column)
public:
  TDA_ColumnNumBase(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1);
  void SysLayoutChanged() override;
  bool CheckMinVal() const { return FCheckMinVal; }
  bool CheckMaxVal() const { return FCheckMaxVal; }
  double MinVal() const { return FMinVal; }
  double MaxVal() const { return FMaxVal; }

protected:
  // The text after the set-text hooks; true when it was empty and the column was cleared (or
  // Zero, for a column that cannot be NULL, was asked to store zero).
  bool HandleEmptyText(const String& Text, bool& StoreZero);
  // Stores raw value bytes inside the write bracket, clearing the NULL mark.
  void StoreValue(const void* Bytes, std::size_t Count);
  template <class T>
  T Stored() const {
    T V{};
    if (FNewColumnBuffer) std::memcpy(&V, FNewColumnBuffer, sizeof V);
    return V;
  }
  String FinishText(String T) {
    RunGetTextEvent(T, DA_TextPlain);
    return T;
  }

  bool FCheckMinVal = false, FCheckMaxVal = false;
  double FMinVal = 0, FMaxVal = 0;
};

class TDA_ColumnNumeric : public TDA_ColumnNumBase {
  MORVELT_CLASS(TDA_ColumnNumeric, TDA_ColumnNumBase)
public:
  TDA_ColumnNumeric(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1);
  String GetAsString() override;
  void SetAsString(const String& Value) override;
  Integer GetAsInteger() override;
  void SetAsInteger(Integer Value) override;
  Currency GetAsCurrency() override;
  void SetAsCurrency(Currency Value) override;
  TBcd GetAsBCD() override;
  void SetAsBCD(const TBcd& Value) override;
  Extended GetAsExtended() override;
  void SetAsExtended(Extended Value) override;
  Extended GetValue() { return GetAsExtended(); }
  void SetValue(Extended Value) { SetAsExtended(Value); }

private:
  Int64 StoredInt64() const;
  void StoreInt64(Int64 V);
  String FFmtStr;
};

class TDA_ColumnFloat : public TDA_ColumnNumBase {
  MORVELT_CLASS(TDA_ColumnFloat, TDA_ColumnNumBase)
public:
  using TDA_ColumnNumBase::TDA_ColumnNumBase;
  String GetAsString() override;
  void SetAsString(const String& Value) override;
  double GetAsFloat() override;
  void SetAsFloat(double Value) override;
  // The other floating accessors read and write the stored value itself (see the source).
  double GetAsDouble() override;
  void SetAsDouble(double Value) override;
  void SetAsExtended(Extended Value) override;
};

class TDA_ColumnDouble : public TDA_ColumnNumBase {
  MORVELT_CLASS(TDA_ColumnDouble, TDA_ColumnNumBase)
public:
  using TDA_ColumnNumBase::TDA_ColumnNumBase;
  String GetAsString() override;
  void SetAsString(const String& Value) override;
  double GetAsDouble() override;
  void SetAsDouble(double Value) override;
  // The other floating accessors read and write the stored value itself (see the source).
  double GetAsFloat() override;
  void SetAsFloat(double Value) override;
  void SetAsExtended(Extended Value) override;
};

class TDA_ColumnBoolean : public TDA_ColumnNumBase {
  MORVELT_CLASS(TDA_ColumnBoolean, TDA_ColumnNumBase)
public:
  using TDA_ColumnNumBase::TDA_ColumnNumBase;
  String GetAsString() override;
  void SetAsString(const String& Value) override;
  void SetAsBoolean(bool Value) override { SetValue(Value); }
  void SetValue(bool Value);
};

class TDA_ColumnSmallInt : public TDA_ColumnNumBase {
  MORVELT_CLASS(TDA_ColumnSmallInt, TDA_ColumnNumBase)
public:
  using TDA_ColumnNumBase::TDA_ColumnNumBase;
  String GetAsString() override;
  void SetAsString(const String& Value) override;
  SmallInt GetAsSmallint() override;
  void SetAsSmallint(SmallInt Value) override;
};

class TDA_ColumnInteger : public TDA_ColumnNumBase {
  MORVELT_CLASS(TDA_ColumnInteger, TDA_ColumnNumBase)
public:
  using TDA_ColumnNumBase::TDA_ColumnNumBase;
  String GetAsString() override;
  void SetAsString(const String& Value) override;
  Integer GetAsInteger() override;
  void SetAsInteger(Integer Value) override;
};

class TDA_ColumnInt64 : public TDA_ColumnNumBase {
  MORVELT_CLASS(TDA_ColumnInt64, TDA_ColumnNumBase)
public:
  using TDA_ColumnNumBase::TDA_ColumnNumBase;
  String GetAsString() override;
  void SetAsString(const String& Value) override;
  // Out of the 32-bit range raises "Integer overflow" (never the low 32 bits).
  Integer GetAsInteger() override;
  void SetAsInteger(Integer Value) override { SetAsInt64(Value); }
  void SetAsInt64(Int64 Value) override;
};

class TDA_ColumnQuad : public TDA_ColumnNumBase {
  MORVELT_CLASS(TDA_ColumnQuad, TDA_ColumnNumBase)
public:
  using TDA_ColumnNumBase::TDA_ColumnNumBase;
  String GetAsString() override;
  void SetAsString(const String& Value) override;
  Integer GetAsInteger() override;
  void SetAsInteger(Integer Value) override { SetValue(Value); }
  Int64 GetValue() const;
  void SetValue(Int64 Value);
};

// The 128-bit integer shows and takes its exact signed decimal value (with its scale's decimals
// when it is a NUMERIC): a base-36 key text of 24 digits cannot hold every 128-bit value, so it
// could not give negative or very large values back as they were.
class TDA_ColumnInt128 : public TDA_ColumnNumBase {
  MORVELT_CLASS(TDA_ColumnInt128, TDA_ColumnNumBase)
public:
  using TDA_ColumnNumBase::TDA_ColumnNumBase;
  String GetAsString() override;
  void SetAsString(const String& Value) override;
  RawByteString GetValue() const;
  void SetValue(const RawByteString& Value);
};

// DECFLOAT(16) and DECFLOAT(34): the value converts to and from its decimal text exactly
// (DA_DecFloat.h); other accessors go through that text.
class TDA_ColumnDecFloat : public TDA_ColumnNumBase {
  MORVELT_CLASS(TDA_ColumnDecFloat, TDA_ColumnNumBase)
public:
  using TDA_ColumnNumBase::TDA_ColumnNumBase;
  String GetAsString() override;
  void SetAsString(const String& Value) override;
  // The stored bytes (8 or 16; empty for NULL) / exactly that many bytes, any other length
  // makes the column NULL.
  RawByteString GetValue() const;
  void SetValue(const RawByteString& Value);

private:
  Integer ValueSize() const { return BaseType() == DA_SQL_DEC16 ? 8 : 16; }
};

// The base conversion codec behind INT128 key texts (24 base-36 digits).
bool EncodeBaseX(const std::vector<Byte>& Digits, std::vector<Byte>& Out, Integer Base);
bool DecodeBaseX(const std::vector<Byte>& Number, std::vector<Byte>& Digits, Integer Base);
String EncodeKeyToString(const std::vector<Byte>& Bytes);
std::vector<Byte> DecodeKeyFromString(const String& Text);
