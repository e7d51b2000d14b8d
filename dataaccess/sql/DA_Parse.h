// SQL text helpers of the data-access core: character tests, literals (recognising, writing and
// reading them), searches that are not fooled by quoted text, brackets or comments, wildcards
// and search prefixes, list-link parameters inside one text, and relation.column link names.
//
// Positions are 1-based character positions; 0 means "not found". Nothing here raises except
// where a routine says so.
#pragma once

#include "DA_Constants.h"
#include "System.h"

// ---------------------------------------------------------------------------------------------
// Character tests

bool IsAnsiAlpha(Char C);
bool IsAnsiAlphaUp(Char C);
// 0-9, "_" and "$".
bool IsNumUndQues(Char C);
// Blank, control characters and ! ( ) * , / ; < = > ? |; "." only with UsePeriod, ":" only with
// UseColon, "+" only with UseMath, "-" with UseDash or UseMath.
bool CharIsDelimiter(Char C, bool UsePeriod, bool UseDash, bool UseMath, bool UseColon);
// Upper-cases every character outside single- and double-quoted literals and turns control
// characters outside them into blanks. With InPlace the result is also written back to SQL.
String NonLitsUpperCase(String& SQL, bool InPlace);
String NonLitsUpperCase(const String& SQL);

// ---------------------------------------------------------------------------------------------
// Literals. LitChar is the quoting style: '\'' or '"' (that quote, doubled inside), '#' (single
// quotes plus #nn character codes) or ' ' (either quote, plus #nn codes).

// True when S already is one literal in the style: quoted at both ends with every inner quote
// doubled, or made of quoted parts and #nn codes only.
bool isLitCriteria(const String& S, Char LitChar, bool AllowWhitespace);
// S written as a literal in the style.
String cvLitCriteria(const String& S, Char LitChar);
// S itself when it already is a literal, else cvLitCriteria(S).
String mkLitCriteria(const String& S, Char LitChar);
// Reads the literal that starts at BeginPos (scanning to EndPos, 0 = the end). On return
// EndPos is where the scan stopped. False (and an empty Value) when a quote is left open, when
// characters hang after the literal and that is not tolerated, or when a part is missing after
// a concatenation operator (or there is no part at all) and that is not tolerated.
bool exLitCriteria(const String& S, String& Value, Integer& BeginPos, Integer& EndPos, Char LitChar,
                   bool AllowWhitespace, bool AllowPlusConcat, bool AllowPipeConcat,
                   bool TolerateHangingChars, bool TolerateHangingConcat);
// The value of S when the whole of S is one literal, else S unchanged.
String stLitCriteria(const String& S, Char LitChar, bool AllowWhitespace);
// 'text' pieces joined with ASCII_CHAR( n ) for control characters.
String get_DAStringLiteral(const String& S);
// 'MM/dd/yyyy' or 'MM/dd/yyyy hh:nn:ss.zzz0'.
String get_DADateLiteral(TDateTime Value);
String get_DADateSLiteral(const String& S, Integer DaysToAdd);
// Every current decimal separator replaced by ".".
String get_DANumericLiteral(const String& S);
// Length (6..11) of the date at the start of S, 0 when none.
Integer get_DateLength(const String& S);
bool get_HasTime(const String& S);

// ---------------------------------------------------------------------------------------------
// Safe searches

Integer getLitSafePos(Char C, const String& S, Integer Start, bool SkipDoubleQuoted,
                      bool SkipSingleQuoted);
// Outside both quote kinds and at round-bracket depth 0.
Integer getLitsRoundSafePos(Char C, const String& S, Integer Start);
// Scans leftwards from Count (0 = the whole text) skipping double-quoted text; with TokenOnly it
// gives up at the first delimiter.
Integer getLitSafePosFromRight(Char C, const String& S, Integer Count, bool TokenOnly);
Integer getLitSafeStrPos(const String& Sub, const String& S, Integer Start, bool SkipSingleQuoted,
                         bool SkipDoubleQuoted, bool CaseInsensitive);
Integer getStrPos(const String& Sub, const String& S, Integer Start, bool CaseInsensitive,
                  bool SkipSingleQuoted, bool SkipDoubleQuoted, bool SkipRoundBrackets,
                  bool SkipSquareBrackets, bool SkipComments);
// Outside quotes, comments and round brackets, without regard to case; with WholeToken the
// match must stand between delimiters. The fourth argument is not consulted.
Integer getLitsRoundSafeStrPos(const String& Sub, const String& S, Integer Start, bool Unused,
                               bool WholeToken);

// ---------------------------------------------------------------------------------------------
// Wildcards and search prefixes

bool contains_sqlwildcards(const String& S, Char EscapeChar);
String convert_wildcards_tosql(const String& S, Char EscapeChar);
String strip_escapechar(const String& S, Char EscapeChar);
bool beginswith_sqllike(const String& S);
bool beginswith_sqlsearch(const String& S);
bool contains_relational_ops(const String& S);
Integer rel_op_pos(const String& S);
// Takes the leading relational operator, or IS [NOT] NULL, off S and returns it.
String GetRelOps(String& S);
// SQL LIKE: % any run, _ one character, EscapeChar makes the next pattern character ordinary.
bool LikeCompare(const String& Text, const String& Pattern, bool IgnoreCase, Char EscapeChar);

// ---------------------------------------------------------------------------------------------
// List-link parameters: "NAME=value;FLAG;OTHER='x'" kept inside one text.

// A-[ (codes 65-91) become the characters 0-26; anything else is kept.
Char GetCharValue(Char C);
// Backslash escapes and #nnn codes (up to 3 digits) decoded.
String GetCharValues(const String& S);
// Finds parameter Name (any case). BeginPos: its first character; EndPos: the position after its
// value (the ";" when HadTerminator). Raises "Invalid param value format" for a malformed literal.
bool ExtractListLinkParam(const String& S, const String& Name, Integer& BeginPos,
                          bool& HadTerminator, String& Value, Integer& EndPos);
void RemoveListLinkParam(String& S, const String& Name);
bool SetListLinkParamValue(String& S, const String& Name, const String& Value);
bool SetListLinkParamIsSet(String& S, const String& Name, bool IsSet);

// ---------------------------------------------------------------------------------------------
// Link names: [RELALIAS.COLALIAS]RELNAME.COLNAME

void SplitLinkNames(const String& S, String& RelAlias, String& ColAlias, String& RelName,
                    String& ColName);
String JoinLinkNames(const String& RelAlias, const String& ColAlias, const String& RelName,
                     const String& ColName);
// Splits at the first separator outside double quotes: Name trimmed, Value the rest.
void SplitStrLinkValue(const String& S, String& Name, String& Value);
void SplitStrLinkValue(const String& S, String& Name, String& Value, Char Separator);
void SplitStrLinkValue(const String& S, String& Name, String& Value, Char Separator, bool& Found);
// Compares two name=value texts by their names as link identifiers.
Integer CompareStrLinkIdentifier(const String& S1, const String& S2);
// Compares two link identifiers: upper case outside quotes, each part stripped of its quotes.
Integer CompareLinkIdentifier(const String& S1, const String& S2);
// 32-bit hash of the text's UTF-16 bytes; 0 only for the empty text.
Cardinal GetHash(const String& S);

// The SQL half of the unit: scanner, clause finders and rewriters, client and server SQL.
#include "DA_ParseSQL.h"
