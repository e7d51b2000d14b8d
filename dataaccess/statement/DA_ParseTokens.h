// Statement text helpers: tokens, WHERE clauses, DDL and database-statement recognition, the
// table of an INSERT, UPDATE or DELETE, and two small padding helpers. All positions are
// 1-based; every function is pure.
#pragma once

#include <vector>

#include "Classes.h"
#include "System.h"

enum TDA_ParseOption {
  poWantIdent,
  poWantOperator,
  poWantSingleQuoteLit,
  poWantDoubleQuoteLit,
  poIgnorePeriod,
  poIgnoreDash,
  poWantMath,
  poIgnoreColon
};
using TDA_ParseOptions = Set<TDA_ParseOption, 8>;

// The token starting at or after Pos: [Pos, End). OnNewLine is set when a line break was passed.
bool getNextToken(const String& Text, Integer& Pos, Integer& End, bool& OnNewLine,
                  TDA_ParseOptions Options);
bool FindFirstToken(const String& Text, Integer& Beg, Integer& End, Integer& Next, Integer Start,
                    TDA_ParseOptions Options);
String PluckFirstToken(String& Text, TDA_ParseOptions Options);

void AddWhereClause(String& Where, const String& Condition);
void AddWhereClauseHigh(String& Where, const String& Condition);

// The keyed lookup statement of a SELECT: the select list replaced, PLAN, ORDER BY, FOR UPDATE,
// ROWS and FIRST/SKIP removed, and "<key link>=?" for every key link put in front of the WHERE
// condition. Returns the number of parameters in the FROM clause; SelectParamCount receives
// the number in the original select list.
Integer MakeLookupSQL(const String& SQL, const String& SelectList, TStrings* KeyLinks,
                      String& LookupSQL, Integer& SelectParamCount);

// The first Count tokens of a text (literals kept whole).
void ExtractTokens(const String& Text, TStrings* Tokens, Integer Count);
bool GetIsDDLFromTokens(TStrings* Tokens);
// The client-side database statements, recognised only from adjacent keywords at the start of
// the text (CREATE DATABASE, DROP DATABASE, CONNECT, DISCONNECT): a DROP of anything else or a
// text that merely mentions DATABASE is none of them.
enum TDA_DBStatementKind { dbkNone, dbkCreate, dbkConnect, dbkDisconnect, dbkDrop };
TDA_DBStatementKind GetDBStatementKind(TStrings* Tokens);

// Finds the first of the statement keywords (CREATE, CONNECT, ...) and the value (quotes
// removed) of a property of the database statement: for the property DATABASE the literal after
// DATABASE/SCHEMA (or after the statement word: CONNECT 'file'), else the literal after the
// property keyword. True when a statement keyword
// matched (Value may then be empty).
bool ExtractDBProp(const String& Statement, const String& PropKeyword,
                   const std::vector<String>& StmtKeywords, String& Value, String& StmtKeyword);

String GetTableNameFromInsert(const String& SQL);
String GetTableNameFromUpdate(const String& SQL);
String GetTableNameFromDelete(const String& SQL);

String PadRight(const String& S, Char Pad, Integer Len, bool Cut);
String TrimLeftPrevOrdChar(const String& S, Char C);
