// Shared services of the data-access core: character sets and the text conversions for them,
// character case as values are typed, and small system and text utilities (environment and
// search path, hexadecimal text, the fixed date-time text that columns exchange, a wildcard
// matcher, unsigned integer text, a resizing allocation helper, component identification).
#pragma once

#include "DA_Constants.h"
#include "System.h"

class TComponent;
class TRegistry;

// ---------------------------------------------------------------------------------------------
// Character sets, code pages and character case

enum TDA_CharCase { ccNormal, ccUpperCase, ccLowerCase, ccProperCase, ccFirstUpperCase };
// The short names the layout lists and the data-aware controls use.
constexpr TDA_CharCase ccUpper = ccUpperCase;
constexpr TDA_CharCase ccLower = ccLowerCase;
constexpr TDA_CharCase ccProper = ccProperCase;
constexpr TDA_CharCase ccFirstUp = ccFirstUpperCase;

// Character-set name (any letter case; empty = NONE) -> id; 255 when the name is unknown.
Byte GetCharIDFromCharSet(const String& CharSet);
// Id -> the character-set name of the table; empty for an id the table does not know.
String GetCharSetFromCharID(Word CharID);
// Id -> the code page its text converts through; the system ANSI code page when the id has none.
Integer GetCodepageFromCharID(Word CharID);
// Id -> the most bytes one character takes; 1 when the table has no entry.
Integer GetBytesPerChar(Word CharID);

// Text -> bytes in the character set. OCTETS keeps the UTF-16 code units as raw bytes (low byte
// first); UTF8 is UTF-8; every other set converts through its own code page.
RawByteString zozEncodeA(Word CharID, const String& S);
RawByteString zozEncodeA(const String& S, const String& CharSet);
RawByteString zozEncodeW(Word CharID, const String& S);
// Bytes in the character set -> text.
String zozDecodeA(Word CharID, const RawByteString& S);
String zozDecodeA(const RawByteString& S, const String& CharSet);
String zozDecodeW(Word CharID, const RawByteString& S);

// The character to store when C is typed after Prev (0 at the start of the value).
Char ConvCharCase(Char Prev, Char C, TDA_CharCase CharCase);

// ---------------------------------------------------------------------------------------------
// System utilities

// The platform version the library reads once at start. On this platform it reports a
// current NT-family system, so every "modern platform" test passes.
struct TDA_OSVersionInfo {
  Cardinal dwOSVersionInfoSize = 276;
  Cardinal dwMajorVersion = 0;
  Cardinal dwMinorVersion = 0;
  Cardinal dwBuildNumber = 0;
  Cardinal dwPlatformId = 0;
  String szCSDVersion;
};
constexpr Cardinal VER_PLATFORM_WIN32_NT = 2;
const TDA_OSVersionInfo& DA_OSVersionInfo();
bool Is_Win2Kplus();

// One registry object shared by the whole process, created on first use. Whoever changes its
// root key or access restores them; callers that do so serialise around it.
TRegistry* GetGlobalRegistry();

String GetEnvVariable(const String& Name);
bool SetEnvVariable(const String& Name, const String& Value);
// Puts Folder into PATH at Position (entries split and joined at ":"), dropping other copies.
void AmendSystemSearchPath(const String& Folder, Integer Position);

// Hexadecimal text: two upper-case digits per byte, high digit first.
String BinaryToHexText(const void* Buffer, Integer Count);
String RawStringToHexText(const RawByteString& S);
// Fills Buffer from the text. BufLen must be the text length div 2 (a trailing odd digit is
// ignored); digits other than 0-9 and A-F are refused. Both raise "Invalid text in HexTextToBinary".
void HexTextToBinary(const String& Text, void* Buffer, Integer BufLen);
RawByteString HexTextToRawString(const String& Text);

// The locale-independent text YYYY/MM/DD HH:NN:SS.ZZZ0 and back.
String DateTimeToEncodeString(TDateTime Value);
TDateTime EncodeStringToDateTime(const String& S);

// Case-insensitive wildcard test: ? one character, * any run, [set], [!set] / [^set], ranges a-z.
bool IsMatch(const String& Pattern, const String& Text);
// The matcher's detailed answer.
enum TDA_MatchResult : Integer {
  MATCH_VALID = 1,    // the text matches
  MATCH_END = 2,      // the pattern ended before the text
  MATCH_ABORT = 3,    // the text ended before the pattern
  MATCH_RANGE = 4,    // a set did not match
  MATCH_LITERAL = 5,  // a literal did not match
  MATCH_PATTERN = 6   // malformed pattern
};
Integer MatchWildcards(const String& Pattern, const String& Text);

// 32-bit unsigned text; raises "Invalid longword: <text>" for anything outside 0..4294967295.
Cardinal StrToUInt(const String& S);
String UIntToStr(Cardinal Value);

// Resizes a block taken with std::malloc: growth is zero-filled, shrinking keeps the leading
// bytes, a size of 0 or less frees the block and leaves nullptr.
void DA_ReallocMem(void*& P, Integer OldSize, Integer NewSize);

// "Owner.Owner.Name" of a component ("(TClass)" for one without a name); with the class
// flag ": TClass" is appended.
String GetFullIdentName(const TComponent* AComponent, bool WithClass);

// Thin text wrappers (1-based positions).
Integer zozLength(const String& S);
Integer zozPos(const String& Sub, const String& S);
String zozCopy(const String& S, Integer Index, Integer Count);
void zozDelete(String& S, Integer Index, Integer Count);
void zozInsert(const String& Sub, String& S, Integer Index);
String zozLowerCase(const String& S);
String zozUpperCase(const String& S);

// The rest of the unit, kept in files of their own: stored dates, quads and scaled numbers;
// password jumbling; tick counts, buffer dumps and variant comparison.
#include "DA_UtilsISC.h"
#include "DA_UtilsJumble.h"
#include "DA_UtilsTicks.h"
