// Text columns: CHAR (TDA_ColumnText), VARCHAR (TDA_ColumnVarText) and the RDB$DB_KEY pseudo
// column (TDA_ColumnDB_KEY), plus the parameter of no type that "? IS NULL" describes.
//
// Bytes become text only when the column is read, through the column's character set: ASCII
// bytes widen directly, UTF-8 decodes as UTF-8, single-byte sets through their own code page
// (never the process's page: WIN1250 text stays WIN1250 whatever the process runs under), other
// sets through the character-set table. Text cut to the column never splits a character of the
// column's set.
#pragma once

#include "DA_Column.h"

class TDA_ColumnText : public TDA_Column {
  MORVELT_CLASS(TDA_ColumnText, TDA_Column)
public:
  TDA_ColumnText(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1);

  String GetAsString() override;
  void SetAsString(const String& Value) override;
  String GetAsWideString() override;
  void SetAsWideString(const String& Value) override;
  String GetAsUnicodeString() override;
  void SetAsUnicodeString(const String& Value) override;
  RawByteString GetAsRawString() override;
  RawByteString GetOldAsRawString() override;
  void SetAsRawString(const RawByteString& Value) override;
  Integer GetDefaultWidth() override;

  virtual String GetValue();
  virtual void SetValue(const String& Value);

  String EncodingName() const { return FEncodingName; }
  String EncodingKey() const { return FEncodingKey; }

  // The text with the blanks and the letter case the row holds, whatever the column's trimming
  // and character case: the value the server compares (a leading blank orders the text before
  // every letter, a capital before every small letter), not the one shown.
  String GetHeldText();

  // Trimming and character case as the column applies them.
  String SysApplyTrimming(String Text, bool Wide);
  String SysApplyCharCase(const String& Text, bool Wide) const;

protected:
  // The value's bytes in the new buffer (CHAR: all sqllen; VARCHAR: the counted ones).
  RawByteString StoredBytes(const Byte* Ind, const Byte* Data) const;
  String Decode(const RawByteString& Bytes, bool Wide);
  RawByteString Encode(const String& Text, bool Wide);
  // Writes encoded bytes (already cut to whole characters) inside the write bracket.
  void StoreBytes(const RawByteString& Bytes);
  String ReadText(bool Wide);
  void WriteText(String Text, bool Wide);
  bool KeepsTextAsIs();

  String FEncodingName, FEncodingKey;
};

class TDA_ColumnVarText : public TDA_ColumnText {
  MORVELT_CLASS(TDA_ColumnVarText, TDA_ColumnText)
public:
  using TDA_ColumnText::TDA_ColumnText;
};

class TDA_ColumnDB_KEY : public TDA_Column {
  MORVELT_CLASS(TDA_ColumnDB_KEY, TDA_Column)
public:
  TDA_ColumnDB_KEY(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1);
  String GetAsString() override;
  void SetAsString(const String& Value) override;
  // The key's own bytes (its text is their hex form); NULL reads as no bytes.
  RawByteString GetAsRawString() override;
  RawByteString GetOldAsRawString() override;
  void SetAsRawString(const RawByteString& Value) override;
  Integer GetDefaultWidth() override;
  String GetValue();
  void SetValue(const String& Value);
};

// A parameter the server describes without a type (SQL_NULL, "? IS NULL"): it carries only its
// NULL mark. Empty text makes it NULL, any other value makes it not NULL.
class TDA_ColumnNull : public TDA_Column {
  MORVELT_CLASS(TDA_ColumnNull, TDA_Column)
public:
  TDA_ColumnNull(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1);
  String GetAsString() override;
  void SetAsString(const String& Value) override;
};

// Bytes of a character set -> text, with the fast paths for ASCII, UTF-8 and single-byte pages.
String DecodeColumnBytes(Integer CharID, const char* Data, std::size_t Count);
// The longest prefix of Bytes (at most Limit bytes) that ends on a character boundary of the set.
std::size_t CutToCharBoundary(Integer CharID, const RawByteString& Bytes, std::size_t Limit);
// Text -> the bytes of a character set for a column's value. A character the set cannot hold
// would be stored as "?" without a word: the write is refused naming the column (EDA_ColumnError),
// as the server refuses it on a connection that sends the text as UTF-8. OCTETS, NONE and the
// UTF-8 sets take every character.
RawByteString EncodeColumnText(TDA_Column* AColumn, Integer CharID, const String& Text);
