// Text columns: bytes of a character set to text and back, trimming, character case, raw
// bytes, DB_KEY and the typeless NULL parameter.
#include "DA_ColumnText.h"

#include <algorithm>
#include <cstring>

#include "CodePages.h"
#include "DA_ColumnErrors.h"
#include "DA_ColumnsConsts.h"
#include "DA_Parse.h"
#include "Guards.h"
#include "SysUtils.h"

namespace {

bool IsUtf8Set(Integer ID) { return ID == DA_CHARSET_UTF8 || ID == DA_CHARSET_UNICODE_FSS; }

bool IsHighSurrogate(Char C) { return C >= 0xD800 && C <= 0xDBFF; }

bool IsLowSurrogate(Char C) { return C >= 0xDC00 && C <= 0xDFFF; }

// Cuts text to Count code units without leaving half a surrogate pair.
String CutUnits(const String& S, std::size_t Count) {
  if (S.size() <= Count) return S;
  if (Count > 0 && IsHighSurrogate(S[Count - 1])) --Count;
  return S.substr(0, Count);
}

// The characters of a text, as the server counts a column's length: a character beyond the
// basic plane is two code units (a surrogate pair) and one character. Counted in units, a
// UTF8 column of three characters showed "a" and a smiley of a stored "a", smiley, "b", cut.
std::size_t CharCount(const String& S) {
  return static_cast<std::size_t>(
      std::count_if(S.begin(), S.end(), [](Char C) { return !IsLowSurrogate(C); }));
}

// Cuts text to Count characters without leaving half a surrogate pair.
String CutChars(const String& S, std::size_t Count) {
  std::size_t Units = 0;
  for (std::size_t Kept = 0; Units < S.size() && Kept < Count; ++Kept)
    Units += IsHighSurrogate(S[Units]) && Units + 1 < S.size() ? 2 : 1;
  return S.substr(0, Units);
}

}  // namespace

String DecodeColumnBytes(Integer CharID, const char* Data, std::size_t Count) {
  if (Count == 0) return String();
  if (CharID == DA_CHARSET_OCTETS) return zozDecodeA(DA_CHARSET_OCTETS, RawByteString(Data, Count));
  // ASCII widens as it stands in every set the server offers besides OCTETS.
  const auto* B = reinterpret_cast<const unsigned char*>(Data);
  bool Ascii = true;
  for (std::size_t i = 0; i < Count && Ascii; ++i) Ascii = B[i] < 0x80;
  if (Ascii) return String(B, B + Count);
  if (IsUtf8Set(CharID)) return Utf8ToString(std::string_view(Data, Count));
  return zozDecodeA(static_cast<Word>(CharID < 0 ? DA_CHARSET_NONE : CharID),
                    RawByteString(Data, Count));
}

std::size_t CutToCharBoundary(Integer CharID, const RawByteString& Bytes, std::size_t Limit) {
  if (Bytes.size() <= Limit) return Bytes.size();
  // Bytes are cut at the column's length: a byte is a character of the set. Cut to whole units
  // of their text (two bytes each), a value of an odd count as long as the column lost its last.
  if (CharID == DA_CHARSET_OCTETS) return Limit;
  if (IsUtf8Set(CharID)) {
    // Back off over continuation bytes to the start of the character that would be split.
    std::size_t n = Limit;
    while (n > 0 && (static_cast<unsigned char>(Bytes[n]) & 0xC0) == 0x80) --n;
    return n;
  }
  if (GetBytesPerChar(static_cast<Word>(CharID < 0 ? 0 : CharID)) <= 1) return Limit;
  // Multi-byte code pages: keep whole characters by re-encoding ever shorter text.
  String Text = zozDecodeA(static_cast<Word>(CharID), Bytes);
  while (!Text.empty()) {
    Text = CutUnits(Text, Text.size() - 1);
    const RawByteString E = zozEncodeA(static_cast<Word>(CharID), Text);
    if (E.size() <= Limit && Bytes.compare(0, E.size(), E) == 0) return E.size();
  }
  return 0;
}

RawByteString EncodeColumnText(TDA_Column* AColumn, Integer CharID, const String& Text) {
  const Integer ID = CharID < 0 ? DA_CHARSET_NONE : CharID;
  if (IsUtf8Set(ID)) return StringToUtf8(Text);
  RawByteString Bytes = zozEncodeA(static_cast<Word>(ID), Text);
  if (ID == DA_CHARSET_NONE || ID == DA_CHARSET_OCTETS) return Bytes;
  if (std::all_of(Text.begin(), Text.end(), [](Char C) { return C < 0x80; })) return Bytes;
  // A character the set lacks came out as "?": the text does not come back the same.
  if (DecodeColumnBytes(ID, Bytes.data(), Bytes.size()) != Text)
    throw EDA_ColumnError(AColumn ? AColumn->Sender() : nullptr,
                          Format(SDA_TextNotInCharSet,
                                 {AColumn ? AColumn->BestFieldName() : String(),
                                  GetCharSetFromCharID(static_cast<Word>(ID))}));
  return Bytes;
}

// ---------------------------------------------------------------------------------------------

TDA_ColumnText::TDA_ColumnText(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1)
    : TDA_Column(ARow, AFieldNo, V2, V1) {
  FIsText = true;
  if (IDA_RowStatement* St = Statement()) FTrimming = St->DefaultTrimming(this);
  // Bytes (OCTETS) are padded with zero bytes, as the server pads them: padded with blanks, a
  // short value written here was another value than the same bytes the server stores.
  Integer PadID = GetCharID();
  if (PadID < 0) PadID = SQLSubType() % 256;
  if (!GetIsAttributeSet(u"BINARY") && PadID != DA_CHARSET_OCTETS) FPadChar = 32;
  bool IsSet = false;
  String Param;
  if (GetIsAttributeSet(u"NOCASE")) {
    GetAttributeParamsEx(u"NOCASE", IsSet, Param);
    FNoCaseFieldName = Param.empty() ? String(u"%UCFN%") : Param;
  }
  // Character set and length in characters, from the descriptor's set.
  Integer ID = GetCharID();
  if (ID < 0) ID = SQLSubType() % 256;
  FCharSet = GetCharSetFromCharID(static_cast<Word>(ID));
  const Integer Bpc = GetBytesPerChar(static_cast<Word>(ID));
  FCharLen = Bpc > 1 && SQLLen() % Bpc == 0 ? SQLLen() / Bpc : SQLLen();
  GetColumnCodingInfo(FEncodingName, FEncodingKey);
}

namespace {
Integer TextCharID(TDA_Column* C) {
  const Integer ID = C->GetCharID();
  return ID >= 0 ? ID : C->SQLSubType() % 256;
}
}  // namespace

bool TDA_ColumnText::KeepsTextAsIs() {
  return (FRow && FRow->IsKeyFields()) || TextCharID(this) == DA_CHARSET_OCTETS;
}

RawByteString TDA_ColumnText::StoredBytes(const Byte* Ind, const Byte* Data) const {
  if (!Ind || ReadInd(Ind) < 0) return RawByteString();
  const std::size_t Len = static_cast<std::size_t>(std::max<SmallInt>(SQLLen(), 0));
  if (BaseType() == SQL_VARYING) {
    Word Count = 0;
    std::memcpy(&Count, Data, 2);
    return RawByteString(reinterpret_cast<const char*>(Data) + 2,
                         std::min<std::size_t>(Count, Len));
  }
  return RawByteString(reinterpret_cast<const char*>(Data), Len);
}

String TDA_ColumnText::SysApplyTrimming(String Text, bool Wide) {
  String S = std::move(Text);
  const Integer Mode = FTrimming;
  if (!S.empty()) {
    switch (Mode) {
      case ctAll:
      case ctAllCheckLen:
      case ctSentence:
      case ctSentenceCheckLen: {
        const bool Sentence = Mode >= ctSentence;
        String R;
        std::size_t LastKept = 0;  // length of R up to the last kept non-blank
        Integer SinceNonBlank = 0;
        bool AfterDot = false;
        for (Char c : S) {
          if (c != u' ') {
            R += c;
            LastKept = R.size();
            AfterDot = c == u'.';
            SinceNonBlank = 0;
          } else {
            ++SinceNonBlank;
            if (Sentence && LastKept > 0 &&
                (SinceNonBlank == 1 || (SinceNonBlank == 2 && AfterDot)))
              R += c;
          }
        }
        R.resize(LastKept);
        S = std::move(R);
        break;
      }
      case ctBoth:
      case ctBothCheckLen:
        if (S.front() <= u' ' || S.back() <= u' ') S = Trim(S);
        break;
      case ctLeft:
      case ctLeftCheckLen:
        if (S.front() <= u' ') S = TrimLeft(S);
        break;
      case ctRight:
      case ctRightCheckLen:
        if (S.back() <= u' ') S = TrimRight(S);
        break;
      default: break;
    }
  }
  const std::size_t Chars = FCharLen > 0 ? CharCount(S) : 0;
  if (FCharLen > 0 && static_cast<Integer>(Chars) > FCharLen) {
    if (Mode % 2 == 1)
      throw EDA_StatementError(Sender(),
                               Format(SDA_TextTooLong, {BestFieldName(), IntToStr(FCharLen),
                                                        IntToStr(static_cast<Integer>(Chars))}));
    // A cut text keeps whatever its last kept character is: the trailing control characters
    // are only stripped from a text that already fits.
    return CutChars(S, static_cast<std::size_t>(FCharLen));
  }
  if (!S.empty() && S.back() < u' ' &&
      (Wide ||
       !(Mode == ctNone || Mode == ctNoneCheckLen || Mode == ctLeft || Mode == ctLeftCheckLen)))
    while (!S.empty() && S.back() <= u' ') S.pop_back();
  return S;
}

String TDA_ColumnText::SysApplyCharCase(const String& Text, bool Wide) const {
  if (Text.empty()) return Text;
  switch (FCharCase) {
    case ccUpperCase: return AnsiUpperCase(Text);
    case ccLowerCase: return AnsiLowerCase(Text);
    case ccProperCase: {
      String R = Text;
      R[0] = AnsiUpCase(R[0]);
      for (std::size_t i = 1; i < R.size(); ++i) R[i] = ConvCharCase(R[i - 1], R[i], ccProperCase);
      return R;
    }
    case ccFirstUpperCase: {
      String R = Text;
      if (Wide)
        R[0] = AnsiUpCase(R[0]);
      else if (R[0] >= u'a' && R[0] <= u'z')
        R[0] = static_cast<Char>(R[0] - 32);
      return R;
    }
    default: return Text;
  }
}

String TDA_ColumnText::Decode(const RawByteString& Bytes, bool) {
  return DecodeColumnBytes(TextCharID(this), Bytes.data(), Bytes.size());
}

RawByteString TDA_ColumnText::Encode(const String& Text, bool) {
  return EncodeColumnText(this, TextCharID(this), Text);
}

String TDA_ColumnText::ReadText(bool Wide) {
  if (IsNull()) return String();
  String Text;
  IDA_RowStatement* St = Statement();
  if (!FEncodingName.empty() && St) {
    RawByteString Bytes = StoredBytes(FNewColumnInd, FNewColumnBuffer);
    St->ColumnCoding(this, FEncodingName, FEncodingKey, DA_CodingDecode, Bytes);
    Text = Decode(Bytes, Wide);
  } else {
    // No copy of the bytes: decode straight from the row buffer.
    const Byte* Data = FNewColumnBuffer;
    std::size_t Len = static_cast<std::size_t>(std::max<SmallInt>(SQLLen(), 0));
    if (BaseType() == SQL_VARYING) {
      Word Count = 0;
      std::memcpy(&Count, Data, 2);
      Len = std::min<std::size_t>(Count, Len);
      Data += 2;
    }
    Text = DecodeColumnBytes(TextCharID(this), reinterpret_cast<const char*>(Data), Len);
  }
  if (KeepsTextAsIs()) return Text;
  // Every value read passes here: the common case (no character case) copies nothing.
  if (FCharCase != ccNormal) Text = SysApplyCharCase(Text, Wide);
  // Reading never fails over length: a checking mode only cuts here.
  const TDA_ColumnTrimming Mode = FTrimming;
  TRestore<TDA_ColumnTrimming> Cut(FTrimming, static_cast<TDA_ColumnTrimming>(Mode - Mode % 2));
  return SysApplyTrimming(std::move(Text), Wide);
}

void TDA_ColumnText::StoreBytes(const RawByteString& Bytes) {
  const std::size_t Len = static_cast<std::size_t>(std::max<SmallInt>(SQLLen(), 0));
  const std::size_t n = std::min(Bytes.size(), Len);
  if (n == 0 && FBlankIsNull) {
    SysSetIsNull(true);
    return;
  }
  SysSetIsNull(false);
  Byte* Data = FNewColumnBuffer;
  if (BaseType() == SQL_VARYING) {
    const Word Count = static_cast<Word>(n);
    std::memcpy(Data, &Count, 2);
    Data += 2;
  }
  std::memcpy(Data, Bytes.data(), n);
  std::memset(Data + n, FPadChar, Len - n);
}

void TDA_ColumnText::WriteText(String Text, bool Wide) {
  if (!FNewColumnInd) return;
  SysBeforeModify();
  if (!KeepsTextAsIs()) Text = SysApplyTrimming(SysApplyCharCase(Text, Wide), Wide);
  const std::size_t Len = static_cast<std::size_t>(std::max<SmallInt>(SQLLen(), 0));
  // Bytes are never trimmed, but a trimming that checks the length refuses bytes past the
  // column as it refuses a text: cut silently, a key or a checksum would be stored as another
  // value. The text holds two bytes to a unit; a last unit holding one byte counts as one.
  if (FTrimming % 2 == 1 && !(FRow && FRow->IsKeyFields()) &&
      TextCharID(this) == DA_CHARSET_OCTETS && !Text.empty()) {
    const std::size_t Count = Text.size() * 2 - (Text.back() < 0x100 ? 1 : 0);
    if (Count > Len)
      throw EDA_StatementError(
          Sender(), Format(SDA_TextTooLong, {BestFieldName(), IntToStr(static_cast<Integer>(Len)),
                                             IntToStr(static_cast<Integer>(Count))}));
  }
  RawByteString Bytes = Encode(Text, Wide);
  IDA_RowStatement* St = Statement();
  if (!FEncodingName.empty() && St)
    St->ColumnCoding(this, FEncodingName, FEncodingKey, DA_CodingEncode, Bytes);
  // A cut keeps whole characters of the column's set.
  Bytes.resize(CutToCharBoundary(TextCharID(this), Bytes, Len));
  StoreBytes(Bytes);
  SysAfterModify();
}

String TDA_ColumnText::GetValue() { return ReadText(false); }

String TDA_ColumnText::GetHeldText() {
  TRestore<TDA_ColumnTrimming> AsHeld(FTrimming, ctNone);
  // Nor in the case the column shows it in: 'ab' shown as "AB" orders before 'Ab' on the
  // server, and a window opened at "AB" read the rows between the two a second time.
  TRestore<TDA_CharCase> AsHeldCase(FCharCase, ccNormal);
  return ReadText(false);
}
void TDA_ColumnText::SetValue(const String& Value) { WriteText(Value, false); }

String TDA_ColumnText::GetAsString() {
  String T = GetValue();
  RunGetTextEvent(T, DA_TextPlain);
  return T;
}

void TDA_ColumnText::SetAsString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextPlain);
  SetValue(T);
}

String TDA_ColumnText::GetAsWideString() {
  String T = ReadText(true);
  RunGetTextEvent(T, DA_TextWide);
  return T;
}

void TDA_ColumnText::SetAsWideString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextWide);
  WriteText(T, true);
}

String TDA_ColumnText::GetAsUnicodeString() {
  String T = ReadText(false);
  RunGetTextEvent(T, DA_TextUnicode);
  return T;
}

void TDA_ColumnText::SetAsUnicodeString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextUnicode);
  WriteText(T, false);
}

RawByteString TDA_ColumnText::GetAsRawString() {
  return StoredBytes(FNewColumnInd, FNewColumnBuffer);
}
RawByteString TDA_ColumnText::GetOldAsRawString() {
  return StoredBytes(FOldColumnInd, FOldColumnBuffer);
}

void TDA_ColumnText::SetAsRawString(const RawByteString& Value) {
  if (!FNewColumnInd) return;
  const std::size_t Len = static_cast<std::size_t>(std::max<SmallInt>(SQLLen(), 0));
  if (Value.size() > Len)
    throw EDA_Error(Sender(), String(SDA_StringTruncation) + u" " + BestFieldName());
  SysBeforeModify();
  StoreBytes(Value);
  SysAfterModify();
}

Integer TDA_ColumnText::GetDefaultWidth() { return CalcDefaultWidth(false); }

// ---------------------------------------------------------------------------------------------

TDA_ColumnDB_KEY::TDA_ColumnDB_KEY(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1)
    : TDA_Column(ARow, AFieldNo, V2, V1) {
  FPadChar = 0;
  FCharLen = SQLLen();
  FCharSet.clear();
}

String TDA_ColumnDB_KEY::GetValue() {
  if (IsNull()) return String();
  return BinaryToHexText(FNewColumnBuffer, SQLLen());
}

void TDA_ColumnDB_KEY::SetValue(const String& Value) {
  if (!FNewColumnInd) return;
  const std::size_t Len = static_cast<std::size_t>(std::max<SmallInt>(SQLLen(), 0));
  RawByteString Bytes(Len, '\0');
  // Checked before anything changes, so a bad text leaves the value and its NULL mark alone.
  if (!Value.empty()) HexTextToBinary(Value, Bytes.data(), static_cast<Integer>(Len));
  if (!Value.empty() && Value.size() != Len * 2) throw Exception(SDA_InvalidHexText);
  SysBeforeModify();
  if (Value.empty()) {
    SysSetIsNull(true);
    std::memset(FNewColumnBuffer, 0, Len);
  } else {
    SysSetIsNull(false);
    std::memcpy(FNewColumnBuffer, Bytes.data(), Len);
  }
  SysAfterModify();
}

String TDA_ColumnDB_KEY::GetAsString() {
  String T = GetValue();
  RunGetTextEvent(T, DA_TextPlain);
  return T;
}

void TDA_ColumnDB_KEY::SetAsString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextPlain);
  SetValue(T);
}

RawByteString TDA_ColumnDB_KEY::GetAsRawString() {
  if (IsNull()) return RawByteString();
  return RawByteString(reinterpret_cast<const char*>(FNewColumnBuffer),
                       static_cast<std::size_t>(std::max<SmallInt>(SQLLen(), 0)));
}

RawByteString TDA_ColumnDB_KEY::GetOldAsRawString() {
  if (OldIsNull()) return RawByteString();
  return RawByteString(reinterpret_cast<const char*>(FOldColumnBuffer),
                       static_cast<std::size_t>(std::max<SmallInt>(SQLLen(), 0)));
}

void TDA_ColumnDB_KEY::SetAsRawString(const RawByteString& Value) {
  const std::size_t Len = static_cast<std::size_t>(std::max<SmallInt>(SQLLen(), 0));
  if (Value.size() > Len)
    throw EDA_Error(Sender(), String(SDA_StringTruncation) + u" " + BestFieldName());
  if (Value.empty()) return SetValue(String());
  RawByteString Bytes = Value;
  Bytes.resize(Len, '\0');
  SetValue(BinaryToHexText(reinterpret_cast<const Byte*>(Bytes.data()), static_cast<Integer>(Len)));
}

Integer TDA_ColumnDB_KEY::GetDefaultWidth() {
  const Integer L = Length(Trim(GetDisplayLabel()));
  const Integer W = 2 * SQLLen() < L ? 8 * L : 16 * SQLLen();
  return std::min(200, std::max(70, W));
}

// ---------------------------------------------------------------------------------------------

TDA_ColumnNull::TDA_ColumnNull(TDA_Row* ARow, SmallInt AFieldNo, XSQLVAR_V2* V2, XSQLVAR_V1* V1)
    : TDA_Column(ARow, AFieldNo, V2, V1) {
  FNativeIsNullable = true;
}

String TDA_ColumnNull::GetAsString() {
  String T;
  RunGetTextEvent(T, DA_TextPlain);
  return T;
}

void TDA_ColumnNull::SetAsString(const String& Value) {
  String T = Value;
  RunSetTextHooks(T, DA_TextPlain);
  SetIsNull(T.empty());
}
