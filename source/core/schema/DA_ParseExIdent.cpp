/*
 * Turns names into SQL identifiers for a given SQL dialect, and tells whether a word is reserved.
 * A sorted table of reserved words is searched by binary search. Below dialect 3, names are only
 * trimmed and upper-cased. From dialect 3 on, mkIdent upper-cases names that are plain ASCII words
 * and double-quotes everything else, as well as reserved words when asked. mkVARIdent keeps the
 * case it is given. mkFldLst applies mkIdent to each entry of a semicolon-separated list and joins
 * the results with commas.
 */
#include "DA_ParseExIdent.h"

#include <algorithm>
#include <iterator>

#include "DA_Parse.h"
#include "SysUtils.h"

namespace {

// The reserved words, in ordinal (UTF-16 code unit) order for the binary search.
const Char* const ReservedWords[] = {
  u"ABS", u"ABSOLUTE", u"ACTION", u"ACTIVE", u"ADD", u"ADMIN", u"AFTER", u"ALL", u"ALLOCATE",
  u"ALTER", u"AND", u"ANY", u"ARE", u"ARRAY", u"ARRAY_AGG", u"AS", u"ASC", u"ASCENDING",
  u"ASENSITIVE", u"ASSERTION", u"ASYMMETRIC", u"AT", u"ATOMIC", u"AUTHORIZATION", u"AUTO",
  u"AUTODDL", u"AVG", u"BASED", u"BASENAME", u"BASE_NAME", u"BEFORE", u"BEGIN", u"BETWEEN",
  u"BIGINT", u"BINARY", u"BIT", u"BIT_LENGTH", u"BLOB", u"BLOBEDIT", u"BOOLEAN", u"BOTH",
  u"BREADTH", u"BREAK", u"BUFFER", u"BY", u"CACHE", u"CALL", u"CALLED", u"CARDINALITY",
  u"CASCADE", u"CASCADED", u"CASE", u"CAST", u"CATALOG", u"CEIL", u"CEILING", u"CHAR",
  u"CHARACTER", u"CHARACTER_LENGTH", u"CHAR_LENGTH", u"CHECK", u"CHECK_POINT_LEN",
  u"CHECK_POINT_LENGTH", u"CLOB", u"CLOSE", u"COALESCE", u"COLLATE", u"COLLATION", u"COLLECT",
  u"COLUMN", u"COMMIT", u"COMMITTED", u"COMPILETIME", u"COMPUTED", u"CONDITION", u"CONDITIONAL",
  u"CONNECT", u"CONNECTION", u"CONSTRAINT", u"CONSTRAINTS", u"CONSTRUCTOR", u"CONTAINING",
  u"CONTAINS", u"CONTINUE", u"CONVERT", u"CORR", u"CORRESPONDING", u"COUNT", u"COVAR_POP",
  u"COVAR_SAMP", u"CREATE", u"CROSS", u"CSTRING", u"CUBE", u"CUME_DIST", u"CURRENT",
  u"CURRENT_CATALOG", u"CURRENT_CONNECTION", u"CURRENT_DATE", u"CURRENT_DEFAULT_TRANSFORM_GROUP",
  u"CURRENT_PATH", u"CURRENT_ROLE", u"CURRENT_SCHEMA", u"CURRENT_TIME", u"CURRENT_TIMESTAMP",
  u"CURRENT_TRANSACTION", u"CURRENT_TRANSFORM_GROUP_FOR_TYPE", u"CURRENT_USER", u"CURSOR",
  u"CYCLE", u"DATA", u"DATABASE", u"DATE", u"DAY", u"DEALLOCATE", u"DEBUG", u"DEC", u"DECIMAL",
  u"DECLARE", u"DECRYPT", u"DEFAULT", u"DEFERRABLE", u"DEFERRED", u"DELETE", u"DENSE_RANK",
  u"DEPTH", u"DEREF", u"DESC", u"DESCENDING", u"DESCRIBE", u"DESCRIPTOR", u"DETERMINISTIC",
  u"DIAGNOSTICS", u"DISCONNECT", u"DISPLAY", u"DISTINCT", u"DO", u"DOMAIN", u"DOUBLE", u"DROP",
  u"DYNAMIC", u"EACH", u"ECHO", u"EDIT", u"ELEMENT", u"ELSE", u"ELSEIF", u"ENCRYPT",
  u"ENCRYPTION", u"END", u"END-EXEC", u"END-EXED", u"END_EXEC", u"END_EXED", u"ENTRY_POINT",
  u"EQUALS", u"ESCAPE", u"EVENT", u"EVERY", u"EXCEPT", u"EXCEPTION", u"EXEC", u"EXECUTE",
  u"EXISTS", u"EXIT", u"EXP", u"EXTERN", u"EXTERNAL", u"EXTRACT", u"FALSE", u"FETCH", u"FILE",
  u"FILTER", u"FIRST", u"FIRST_VALUE", u"FLOAT", u"FLOOR", u"FOR", u"FOREIGN", u"FOUND", u"FREE",
  u"FREE_IT", u"FROM", u"FULL", u"FUNCTION", u"FUSION", u"GDSCODE", u"GENERAL", u"GENERATOR",
  u"GEN_ID", u"GET", u"GLOBAL", u"GO", u"GOTO", u"GRANT", u"GROUP", u"GROUPING", u"GROUP_COMMIT_",
  u"GROUP_COMMIT_WAIT", u"GROUP_COMMIT_WAIT_TIME", u"HANDLER", u"HAVING", u"HELP", u"HOLD",
  u"HOUR", u"IDENTITY", u"IF", u"IMMEDIATE", u"IN", u"INACTIVE", u"INDEX", u"INDICATOR", u"INIT",
  u"INITIALLY", u"INNER", u"INOUT", u"INPUT", u"INPUT_TYPE", u"INSENSITIVE", u"INSERT", u"INT",
  u"INTEGER", u"INTERSECT", u"INTERSECTION", u"INTERVAL", u"INTO", u"IS", u"ISOLATION", u"ISQL",
  u"ITERATE", u"JOIN", u"KEY", u"LAG", u"LANGUAGE", u"LARGE", u"LAST", u"LAST_VALUE", u"LATERAL",
  u"LC_MESSAGES", u"LC_TYPE", u"LEAD", u"LEADING", u"LEAVE", u"LEFT", u"LENGTH", u"LEV", u"LEVEL",
  u"LIKE", u"LIKE_REGEX", u"LN", u"LOCAL", u"LOCALTIME", u"LOCALTIMESTAMP", u"LOCATOR",
  u"LOGFILE", u"LOG_BUFFER_SIZE", u"LOG_BUF_SIZE", u"LONG", u"LOOP", u"LOWER", u"MANUAL", u"MAP",
  u"MATCH", u"MAX", u"MAXIMUM", u"MAXIMUM_SEGMENT", u"MAX_CARDINALITY", u"MAX_SEGMENT", u"MEMBER",
  u"MENT", u"MERGE", u"MESSAGE", u"METHOD", u"MIN", u"MINIMUM", u"MINUTE", u"MOD", u"MODIFIES",
  u"MODULE", u"MODULE_NAME", u"MONTH", u"MULTISET", u"NAMES", u"NATIONAL", u"NATURAL", u"NCHAR",
  u"NCLOB", u"NEW", u"NEXT", u"NO", u"NOAUTO", u"NONE", u"NORMALIZE", u"NOT", u"NTH_VALUE",
  u"NTILE", u"NULL", u"NULLIF", u"NUMERIC", u"NUM_LOG_BUFFERS", u"NUM_LOG_BUFS", u"OBJECT",
  u"OCCURRENCES_REGEX", u"OCTET_LENGTH", u"OF", u"OFFSET", u"OLD", u"ON", u"ONLY", u"OPEN",
  u"OPTION", u"OR", u"ORDER", u"ORDINALITY", u"OUT", u"OUTER", u"OUTPUT", u"OUTPUT_TYPE", u"OVER",
  u"OVERFLOW", u"OVERLAPS", u"OVERLAY", u"PAD", u"PAGE", u"PAGELENGTH", u"PAGES", u"PAGE_SIZE",
  u"PARAMETER", u"PARAMETERS", u"PARTIAL", u"PARTITION", u"PASSWORD", u"PATH", u"PERCENT",
  u"PERCENTILE_CONT", u"PERCENTILE_DISC", u"PERCENT_RANK", u"PLAN", u"POSITION",
  u"POSITION_REGEX", u"POST_EVENT", u"POWER", u"PRECISION", u"PREPARE", u"PRESERVE", u"PRIMARY",
  u"PRIOR", u"PRIVILEGES", u"PROCEDURE", u"PROTECTED", u"PUBLIC", u"QUIT", u"RANGE", u"RANK",
  u"RAW_PARTITIONS", u"READ", u"READS", u"REAL", u"RECORD_VERSION", u"RECREATE", u"RECURSIVE",
  u"REF", u"REFERENCES", u"REFERENCING", u"REGR_AVGX", u"REGR_AVGY", u"REGR_COUNT",
  u"REGR_INTERCEPT", u"REGR_R2", u"REGR_SLOPE", u"REGR_SXX", u"REGR_SXY", u"REGR_SYY",
  u"RELATIVE", u"RELEASE", u"REPEAT", u"RESERV", u"RESERVING", u"RESIGNAL", u"RESTRICT",
  u"RESULT", u"RETAIN", u"RETURN", u"RETURNING_VALUES", u"RETURNS", u"REVOKE", u"RIGHT", u"ROLE",
  u"ROLLBACK", u"ROLLUP", u"ROUTINE", u"ROW", u"ROWS", u"ROW_COUNT", u"ROW_NUMBER", u"RUNTIME",
  u"SAVEPOINT", u"SCHEMA", u"SCOPE", u"SCROLL", u"SEARCH", u"SECOND", u"SECTION", u"SEGMENT",
  u"SELECT", u"SENSITIVE", u"SESSION", u"SESSION_USER", u"SET", u"SETS", u"SHADOW", u"SHARED",
  u"SHELL", u"SHOW", u"SIGNAL", u"SIMILAR", u"SINGULAR", u"SIZE", u"SKIP", u"SMALLINT",
  u"SNAPSHOT", u"SOME", u"SORT", u"SPACE", u"SPECIFIC", u"SPECIFICTYPE", u"SQL", u"SQLCODE",
  u"SQLERROR", u"SQLEXCEPTION", u"SQLSTATE", u"SQLWARNING", u"SQRT", u"STABILITY", u"START",
  u"STARTING", u"STARTS", u"STATE", u"STATEMENT", u"STATIC", u"STATISTICS", u"STDDEV_POP",
  u"STDDEV_SAMP", u"SUBMULTISET", u"SUBSTRING", u"SUBSTRING_REGEX", u"SUB_TYPE", u"SUM",
  u"SUSPEND", u"SYMMETRIC", u"SYSTEM", u"SYSTEM_USER", u"TABLE", u"TABLESAMPLE", u"TEMPORARY",
  u"TERMINATOR", u"THEN", u"TIES", u"TIME", u"TIMESTAMP", u"TIMEZONE_HOUR", u"TIMEZONE_MINUTE",
  u"TO", u"TRAILING", u"TRANSACTION", u"TRANSLATE", u"TRANSLATE_REGEX", u"TRANSLATION", u"TREAT",
  u"TRIGGER", u"TRIM", u"TRIM_ARRAY", u"TRUE", u"TRUNCATE", u"TYPE", u"UESCAPE", u"UNCOMMITTED",
  u"UNDER", u"UNDO", u"UNION", u"UNIQUE", u"UNKNOWN", u"UNNEST", u"UNTIL", u"UPDATE", u"UPPER",
  u"USAGE", u"USER", u"USING", u"VALUE", u"VALUES", u"VARBINARY", u"VARCHAR", u"VARIABLE",
  u"VARYING", u"VAR_POP", u"VAR_SAMP", u"VERSION", u"VIEW", u"WAIT", u"WAIT_TIME", u"WEEK",
  u"WEEKDAY", u"WHEN", u"WHENEVER", u"WHERE", u"WHILE", u"WIDTH_BUCKET", u"WINDOW", u"WITH",
  u"WITHIN", u"WITHOUT", u"WORK", u"WRITE", u"YEAR", u"YEARDAY", u"ZONE",
};

// Only ASCII letters count, so any other letter in a name forces quoting.
bool IsLetter(Char C) { return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'); }
bool IsUpperLetter(Char C) { return C >= u'A' && C <= u'Z'; }
// After the first character, digits, underscore and dollar are also allowed in an unquoted name.
bool IsTail(Char C) { return IsLetter(C) || (C >= u'0' && C <= u'9') || C == u'_' || C == u'$'; }

}  // namespace

Integer ReservedWordCount() { return static_cast<Integer>(std::size(ReservedWords)); }

// Empty tokens are never reserved. The search compares UTF-16 code units, so the table must stay
// in that order: "END-EXEC" precedes "END_EXEC" because '-' sorts below '_', and "BASENAME"
// precedes "BASE_NAME". A word inserted out of order makes lookups silently fail.
bool isSQLQuoteToken(const String& Token, bool AlreadyUpper) {
  if (Token.empty()) return false;
  const String T = AlreadyUpper ? Token : UpperCase(Token);
  const auto* B = std::begin(ReservedWords);
  const auto* E = std::end(ReservedWords);
  const auto* It =
      std::lower_bound(B, E, T, [](const Char* W, const String& K) { return String(W) < K; });
  // lower_bound returns the first entry not below T, or the end for tokens past "ZONE", so both
  // the end check and the equality test are needed.
  return It != E && T == *It;
}

// Blank input gives an empty string below dialect 3 and a pair of double quotes otherwise.
// Examples in dialect 3: "first_name" becomes FIRST_NAME; "order" is reserved and is quoted
// upper-cased when CheckReserved is set; "my col" contains a blank and is quoted with its case
// kept.
String mkIdent(Integer SQLDialect, const String& Ident, bool CheckReserved) {
  const String S = Trim(Ident);
  if (S.empty()) return SQLDialect < 3 ? String() : String(u"\"\"");
  if (SQLDialect < 3) return UpperCase(S);
  // A name that isLitCriteria already accepts as double-quoted is returned unchanged rather than
  // quoted again.
  if (isLitCriteria(S, u'"', false)) return S;
  // S is non-empty here, so S[0] is valid.
  bool Plain = IsLetter(S[0]);
  for (size_t I = 1; Plain && I < S.size(); ++I) Plain = IsTail(S[I]);
  if (Plain) {
    const String U = UpperCase(S);
    if (CheckReserved && isSQLQuoteToken(U, true)) return cvLitCriteria(U, u'"');
    return U;
  }
  return cvLitCriteria(S, u'"');
}

// Unlike mkIdent, nothing is upper-cased in dialect 3: only names already all upper case stay
// bare. "AMOUNT" is returned as is, while "Amount" is quoted with its mixed case kept.
String mkVARIdent(Integer SQLDialect, const String& Ident, bool CheckReserved) {
  if (Trim(Ident).empty()) return SQLDialect < 3 ? String() : String(u"\"\"");
  if (SQLDialect < 3) return UpperCase(Trim(Ident));
  const String& S = Ident;
  bool Plain = IsUpperLetter(S[0]);
  for (size_t I = 1; Plain && I < S.size(); ++I) {
    const Char C = S[I];
    Plain = IsUpperLetter(C) || (C >= u'0' && C <= u'9') || C == u'_' || C == u'$';
  }
  if (Plain) {
    // Plain guarantees S is upper case, so the lookup can skip upper-casing.
    if (CheckReserved && isSQLQuoteToken(S, true)) return cvLitCriteria(S, u'"');
    return S;
  }
  return cvLitCriteria(S, u'"');
}

String mkFldLst(Integer SQLDialect, const String& Fields, bool CheckReserved) {
  // Dialect 1 only swaps each ';' for ", " and applies no quoting or upper-casing.
  if (SQLDialect == 1) return StringReplace(Fields, u";", u", ", {rfReplaceAll});
  String Result;
  Integer Start = 1;
  const Integer Len = static_cast<Integer>(Fields.size());
  // The loop runs to Len+1 so that the entry after the last separator is taken too. Example in
  // dialect 3: "id; name;;order" splits at 3, 9 and 10, skips the empty entry at 10, then takes
  // "order" from 11 to 16. The result is ID, NAME and then ORDER, quoted when CheckReserved is
  // set.
  while (Start <= Len + 1) {
    Integer P = getLitSafePos(u';', Fields, Start, true, false);
    // Zero means no further separator, so the rest of the list forms the last entry.
    if (P == 0) P = Len + 1;
    const String Entry = Trim(Copy(Fields, Start, P - Start));
    // Empty entries, such as those from ";;" or a trailing ';', add nothing and no extra comma.
    if (!Entry.empty()) {
      if (!Result.empty()) Result += u", ";
      Result += mkIdent(SQLDialect, Entry, CheckReserved);
    }
    Start = P + 1;
  }
  return Result;
}
