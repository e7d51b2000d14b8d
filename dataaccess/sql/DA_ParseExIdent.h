// Identifier quoting for a connection's SQL dialect: plain names are written in upper case,
// anything else (and, when asked, a reserved word) in double quotes.
#pragma once

#include "System.h"

// True when the token is one of the SQL reserved words (AlreadyUpper: skip the upper-casing).
bool isSQLQuoteToken(const String& Token, bool AlreadyUpper);
Integer ReservedWordCount();
// An identifier as written in SQL: trimmed; below dialect 3 upper case; from dialect 3 an
// already quoted name stays, a plain name (letter, then letters, digits, "_", "$") is upper-cased
// (quoted when reserved and CheckReserved), anything else is quoted keeping its case.
String mkIdent(Integer SQLDialect, const String& Ident, bool CheckReserved);
// The same for names taken from descriptors: not trimmed, never taken as already quoted, and a
// plain name must be upper case already (a lower-case letter makes it quoted).
String mkVARIdent(Integer SQLDialect, const String& Ident, bool CheckReserved);
// A ";"-separated field list as a comma-separated list of identifiers.
String mkFldLst(Integer SQLDialect, const String& Fields, bool CheckReserved);
