// SQL text machinery of the data-access core: a small lexical scanner and a keyword-phrase
// finder that locate the sections of a statement (WITH, select list, FROM, WHERE, GROUP BY,
// HAVING, UNION, PLAN, ORDER BY, ROWS, FOR UPDATE, FIRST/SKIP, EXECUTE BLOCK/PROCEDURE), read,
// replace or insert them, and pull relation aliases and FOR UPDATE columns out of them; the
// conversion between the text the user writes (named parameters, three comment styles) and
// the text the server takes (only "?" markers, each followed by its name in a comment); and
// macro expansion.
//
// We never run statements through a grammar: the library only needs to find clause keywords
// outside literals, comments and brackets, and that is cheap and tolerant of SQL dialects.
//
// Positions are 1-based character positions into the statement text. A section runs from the
// position of its keyword to the position where the keyword that ends it starts (or the text
// length + 1); an absent section has -1 for both. Nothing here raises: malformed SQL (an open
// quote or bracket) just makes a scan run to the end of the text.
#pragma once

#include <functional>
#include <vector>

#include "DA_Parse.h"
#include "System.h"

class TStrings;

// ---------------------------------------------------------------------------------------------
// Scanner

// The bracket counter value that switches counting of that bracket kind off.
constexpr Integer DA_BracketCountOff = -2147483647 - 1;

// Looks at the character at Pos and the next one (a position past the end reads as a carriage
// return) and updates the lexical state. SkipIncRequest is how many characters the recognised
// item occupies (0 when nothing was recognised), so the caller can step over it. "--" sets
// both comment flags, "//" only LineComment, "/*" only BlockComment. A q-string's opening
// (q'{, q'(, q'[, q'< or q' and any other character; width 3) sets Literal1; the flags cannot
// carry its closing character from call to call, so here the literal ends at the next quote
// (the finders and converters, which keep the whole state, end it at its closing pair).
void UpdateState(const String& SQL, Integer Pos, bool& Literal1, bool& Literal2, bool& LineComment,
                 bool& BlockComment, Integer& RoundBracketLevel, Integer& SquareBracketLevel,
                 Integer& SkipIncRequest);

enum TDA_ParseFlag {
  pfFirstToken,          // the keyword must be the first token of the range
  pfPairedTokens,        // the keyword must be followed directly by a terminator
  pfScanRoundBrackets,   // look inside round brackets too
  pfSkipSquareBrackets,  // step over square-bracketed parts
  pfSkipBegEndBrackets   // step over BEGIN/CASE ... END blocks
};
using TDA_ParseFlags = Set<TDA_ParseFlag, 8>;

// Terminators: a word ("WHERE"), linked words ("GROUP-", "-BY": only blanks and comments may
// stand between them), one character (";"), or the empty text (the end of the range ends the
// section). A "%" at either end of a word lets that side run into other characters. Words may
// use the escapes of GetCharValues.
using TDA_ParseTerms = std::vector<String>;

// Finds the keyword phrase (words split at blanks; empty = found at the start) between BegPos
// (0 = from the start) and EndPos (0 = to the end), then the first terminator after it. On
// success BegPos is where the keyword starts, EndPos where the terminator starts (the range end
// + 1 for the empty terminator) and TermKeyWord the terminator as matched (linked words joined
// by single blanks). On failure the positions are left as they were.
bool ParseStr(const String& SQL, const String& KeyWord, TDA_ParseFlags ParseFlags,
              const TDA_ParseTerms& TermKeys, Integer& BegPos, Integer& EndPos,
              String& TermKeyWord);

// ---------------------------------------------------------------------------------------------
// Section finders. Each returns whether the section is there and its positions through BegPos
// and EndPos (in: the range to search, 0 = from the start / to the end; out: the section or -1).
// The union level is accepted for the callers' sake and does not change the result. FROM,
// WHERE, GROUP BY and HAVING are those of the first branch of a UNION (they end at its UNION;
// a later branch's are not taken). The FROM of IS [NOT] DISTINCT FROM is no clause keyword.

bool FindSQLCTE(const String& SQL, Integer& BegPos, Integer& EndPos);
bool FindSQLSelect(const String& SQL, Integer& BegPos, Integer& EndPos, Integer& DistinctPos,
                   Integer& AllPos, bool PureSelectOnly, Integer UnionLevel = 0);
bool FindSQLSelect(const String& SQL, Integer& BegPos, Integer& EndPos, bool PureSelectOnly,
                   Integer UnionLevel = 0);
bool FindSQLFrom(const String& SQL, Integer& BegPos, Integer& EndPos, Integer UnionLevel = 0);
bool FindSQLWhere(const String& SQL, Integer& BegPos, Integer& EndPos, Integer UnionLevel = 0);
bool FindSQLGroup(const String& SQL, Integer& BegPos, Integer& EndPos);
bool FindSQLHaving(const String& SQL, Integer& BegPos, Integer& EndPos);
bool FindSQLUnion(const String& SQL, Integer& BegPos, Integer& EndPos, Integer UnionLevel = 0);
bool FindSQLPlan(const String& SQL, Integer& BegPos, Integer& EndPos, Integer UnionLevel = 0);
bool FindSQLOrder(const String& SQL, Integer& BegPos, Integer& EndPos);
bool FindRecordRows(const String& SQL, Integer& BegPos, Integer& EndPos);
// The row limits of the SQL:2008 form: OFFSET n {ROW | ROWS} and FETCH {FIRST | NEXT} [n]
// {ROW | ROWS} ONLY; each section runs to the next of them or to FOR UPDATE, WITH LOCK, ";"
// or the end.
bool FindSQLOffset(const String& SQL, Integer& BegPos, Integer& EndPos);
bool FindSQLFetch(const String& SQL, Integer& BegPos, Integer& EndPos);
// WITH LOCK after the statement (after FOR UPDATE when that is there).
bool FindSQLWithLock(const String& SQL, Integer& BegPos, Integer& EndPos);
bool FindSQLForUpdate(const String& SQL, Integer& BegPos, Integer& EndPos);
// EXECUTE as the first token followed directly by PROCEDURE; EndPos is where PROCEDURE starts.
bool FindExecuteProc(const String& SQL, Integer& BegPos, Integer& EndPos);
// EXECUTE BLOCK as the first tokens; EndPos is the last character of BLOCK. CodeBegPos/CodeEndPos
// are the BEGIN and the END of the body; RetBegPos/RetEndPos the brackets of the RETURNS list.
bool FindExecuteBlock(const String& SQL, Integer& BegPos, Integer& EndPos, Integer& RetBegPos,
                      Integer& RetEndPos, Integer& CodeBegPos, Integer& CodeEndPos);
// FIRST and SKIP of a select list. SelBegPos/SelEndPos give the SELECT keyword and the end of
// the select list (0 = search the SELECT / up to the end of the text) and return what was used.
bool FindSQLFirstAndSkip(const String& SQL, Integer& FirstBegPos, Integer& FirstEndPos,
                         Integer& SkipBegPos, Integer& SkipEndPos, Integer& SelBegPos,
                         Integer& SelEndPos);

bool IsSQLInsertInto(const String& SQL);
bool IsSQLGrantRevokeSelect(const String& SQL);
bool IsTriggerOrProcedureDDL(const String& SQL);
// The statement starts with the phrase KeyWord followed directly by one of TermKeys.
bool IsWhatWeAreLookingFor(const String& SQL, const String& KeyWord,
                           const TDA_ParseTerms& TermKeys);

// Reads one value expression from BegPos: a number, a parameter ("?" or ParamChar and a name),
// or an expression of those with round brackets, + - * / and ||. EndPos in: where to stop
// (0 = the end of the text); out: the position after the value. Comments become blanks in the
// value. A value without ParamChar, "(" and "?" must begin with a digit, else the value is
// empty and both positions -1. In select-list mode a trailing "*" after an operator belongs
// to the select list and is not part of the value.
bool GetSQLValue(const String& SQL, Integer& BegPos, Integer& EndPos, String& Value, Char ParamChar,
                 bool IsSelectList);
// The next single- or double-quoted literal at or after BegPos outside comments, quotes
// included; BegPos/EndPos return its first and last character.
bool GetNextLiteral(const String& SQL, Integer& BegPos, Integer& EndPos, String& Literal,
                    bool MustBeEncounteredFirst);

// ---------------------------------------------------------------------------------------------
// Readers and writers of sections. A reader returns the section's trimmed text, keyword
// included (empty when absent), and its positions. A writer replaces the whole present section
// by Value (which carries its own keyword; empty removes the section) or, when absent, puts
// Value on its own line after the nearest preceding section.

String GetSQLSelect(const String& SQL, Integer& BegPos, Integer& EndPos);
String GetSQLSelect(const String& SQL);
String GetSQLFrom(const String& SQL, Integer& BegPos, Integer& EndPos);
String GetSQLFrom(const String& SQL);
String GetSQLWhere(const String& SQL, Integer& BegPos, Integer& EndPos);
String GetSQLWhere(const String& SQL);
String GetSQLForUpdate(const String& SQL, Integer& BegPos, Integer& EndPos);
String GetSQLForUpdate(const String& SQL);

void SetSQLCTE(String& SQL, const String& Value);
void SetSQLSelect(String& SQL, const String& Value);
void SetSQLFrom(String& SQL, const String& Value);
void SetSQLWhere(String& SQL, const String& Value);
void SetSQLGroup(String& SQL, const String& Value);
void SetSQLHaving(String& SQL, const String& Value);
void SetSQLUnion(String& SQL, const String& Value);
void SetSQLPlan(String& SQL, const String& Value);
void SetSQLOrder(String& SQL, const String& Value);
void SetSQLForUpdate(String& SQL, const String& Value);

// The column list after FOR UPDATE OF (blanks outside double quotes removed) as comma text of
// Strings; Strings stays empty without such a list.
void GetSQLForUpdateColumns(const String& SQL, TStrings* Strings);
// One ALIAS=RELATION line per relation of the FROM section.
void GetRelAliasList(const String& SQL, TStrings* Strings);
// The token at Pos (up to a blank, "(", "," or a comment; quoted parts whole); Pos moves past
// it. EndPos is the last position to look at (0 = the end).
void GetItem(const String& SQL, Integer& Pos, Integer EndPos, String& Item);
// Moves Pos over blanks and comments and over the bracketed parts and literals asked for.
void SkipStuff(const String& SQL, Integer& Pos, Integer EndPos, bool SkipRoundBracketStuff,
               bool SkipSquareBracketStuff, bool SkipSingleQuoteLiterals,
               bool SkipDoubleQuoteLiterals);

// ---------------------------------------------------------------------------------------------
// Text helpers

// Drops single-quoted literals and round-bracketed parts; keeps double-quoted parts only with
// aAllowDoubleQuotes; upper-cases the rest with aNonLitsUpperCase.
String StripLitsAndRounds(const String& SQL, bool aAllowDoubleQuotes, bool aNonLitsUpperCase);
// Round and square brackets, ";" and blank or control characters; "/" and "-" as well with
// CommentsAreDelimiter.
bool IsDelim(Char C, bool CommentsAreDelimiter);
// S from BegPos up to before EndPos (0 = to the end).
String SubStrings(const String& S, Integer BegPos, Integer EndPos);
void SubStrings(const String& S, String& Result, Integer BegPos, Integer EndPos);
// Replaces Dest from BegPos up to before EndPos by Src, each part trimmed and on its own line.
void StuffStrings(String& Dest, const String& Src, Integer BegPos, bool AppendIfPosInvalid,
                  Integer EndPos);
// The next item of a delimited list from Pos (at least 1); Pos moves past its delimiter.
String ExtractListItems(const String& SrcString, Integer& Pos, bool SpaceAsSeparator,
                        bool CRLFAsSeparator, bool SingleQuotes, bool TrimResult,
                        const String& CustomDelimiters);
void ExtractItemsIntoList(const String& ItemsString, TStrings* ItemsList, bool SpaceAsSeparator,
                          bool CRLFAsSeparator, bool SingleQuotes, bool TrimResult,
                          const String& CustomDelimiters);
String CompactListIntoItems(TStrings* ItemsList, Char ASeparator);
String ExtractFieldName(const String& FieldNames, Integer& Pos, bool SpaceAsSeparator);
void ExtractFieldsIntoList(const String& FieldNames, TStrings* Links, bool SpaceAsSeparator);
String strip_char(const String& S, Char ch);
String strip_chars_beg(const String& S, const String& aCharVals);
String strip_chars_end(const String& S, const String& aCharVals);
RawByteString strip_chars_beg(const RawByteString& S, const RawByteString& aCharVals);
RawByteString strip_chars_end(const RawByteString& S, const RawByteString& aCharVals);
void swap_chars(String& S, const String& aCharVals, Char ch);
// Every occurrence replaced, scanning on after each inserted text.
void replace_string(String& S, const String& aFind, const String& AReplaceText);
// "J R SMITH" -> "J. R. SMITH".
String SupplySingleCharDots(const String& S);

// ---------------------------------------------------------------------------------------------
// Client SQL, server SQL and macros

// Converts the user's text (named parameters, "?" markers, three comment styles) into the text
// the server takes: every parameter becomes "?" followed by "/* NAME */" (an unnamed one gets
// PRM_<ordinal>). Params receives the names in text order, Fields one quoted text per
// select-list item (and '<*>' for each star), Tables is only emptied, TokensList up to
// TokensWanted leading tokens. Each list may be absent. With OldParamOrder the parameters of
// the select list are moved behind the others; the result is how many were moved.
Integer MakeServerSQL(const String& ClientSQL, TStrings* Params, TStrings* Fields, TStrings* Tables,
                      String& ServerSQL, Char ParamChar, bool KeepComments, Integer& CommentLen,
                      TStrings* TokensList, Integer TokensWanted, bool OldParamOrder);
Integer MakeServerSQL(const String& ClientSQL, TStrings* Params, TStrings* Fields, TStrings* Tables,
                      String& ServerSQL, Char ParamChar, bool KeepComments, Integer& CommentLen,
                      bool OldParamOrder);
// The server form without comments and without a parameter character.
String StripComments(const String& SQL);
// The server text back to client text: "?/* NAME */" becomes ParamChar + NAME.
void MakeClientSQL(const String& ServerSQL, String& ClientSQL, Char ParamChar);

// Asked for the value of a macro by its name.
using TDA_GetMacroProc = std::function<String(const String& MacroName)>;
// Every macro (aMacroBeginStr NAME aMacroEndStr; a one-character marker counts doubled)
// replaced by its value, which is expanded in turn. Without a callback the result is empty.
String SubstMacros(const String& SQL, const TDA_GetMacroProc& aGetMacroProc,
                   const String& aMacroBeginStr, const String& aMacroEndStr,
                   bool aIgnoreQuotedText);
