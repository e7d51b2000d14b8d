// String helpers of the visual library: the scrambler and its 6-bit text form, rectangles,
// points and fonts as text, and small string utilities.
//
// The scrambler is obfuscation, not encryption: a 16-bit key and a byte feedback hide a value
// from a casual reader and nothing more. Nothing secret is stored through it.
#pragma once

#include <initializer_list>
#include <vector>

#include "Graphics.h"
#include "StringLists.h"

inline constexpr Word VLKCR1 = 52845;
inline constexpr Word VLKCR2 = 22719;
inline constexpr Char IDS_DEFAULTDELIMITER = u',';

// The scrambler: bytes (Ansi forms) or text in the system ANSI code page. Only the low 16 bits
// of the key matter.
RawByteString VLKAnsiEncode(const RawByteString& S, Integer Key);
RawByteString VLKAnsiDecode(const RawByteString& S, Integer Key);
String VLKEncode(const String& S, Integer Key);
String VLKDecode(const String& S, Integer Key);
// The 6-bit text form: "<length>:" and four characters "0".."o" per three bytes, so any byte
// survives a text store. Decoding raises EConvertError when the length is not a number.
RawByteString VLKAnsiEncode64(const RawByteString& S);
RawByteString VLKAnsiDecode64(const RawByteString& S);
String VLKEncode64(const String& S);
String VLKDecode64(const String& S);

String VLKRectToString(const TRect& R);
TRect VLKStringToRect(const String& S);
String VLKPointToString(const TPoint& P);
TPoint VLKStringToPoint(const String& S);
String VLKFontToString(TFont* Font);
void VLKStringToFont(const String& S, TFont* Font);

String VLKCodeInt(std::initializer_list<Integer> Values, Char Separator = IDS_DEFAULTDELIMITER);
String VLKWideCodeInt(std::initializer_list<Integer> Values, Char Separator = IDS_DEFAULTDELIMITER);
String VLKCodeString(std::initializer_list<String> Values, Char Separator = IDS_DEFAULTDELIMITER);
void VLKParseToStrList(const String& S, Char Separator, TStrings* List);

Integer VLKCount(const String& S, Char C);
Integer VLKBackPos(Char C, const String& S);
bool VLKEmpty(const String& S);
String VLKFillString(Integer Count, Char C);
String VLKSlashAdd(const String& S);
String VLKSlashRemove(const String& S);
String VLKTrim(const String& S);
String VLKGetRightTrimmedString(const String& S, Char C);
// A null prefix always matches; a null text never does.
bool VLKStrStartsWith(const Char* S, const Char* Prefix);
bool VLKContainsAt(const String& S, Integer Position, const String& Sub);
Integer VLKAnsiPosEx(const RawByteString& Sub, const RawByteString& S, Integer Offset);
void VLKAnsiStringToStream(const RawByteString& S, TStream* Stream);
Integer VLKAnsiStreamToString(TStream* Stream, Integer Count, RawByteString& S);
String VLKUpperCase(const String& S);
String VLKLowerCase(const String& S);
