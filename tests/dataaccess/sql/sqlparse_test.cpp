// SQL scanner, keyword-phrase finder, section finders, readers and writers, extraction and the
// text helpers, on real statements.
#include <gtest/gtest.h>

#include <functional>

#include "Classes.h"
#include "DA_ParseSQL.h"
#include "SysUtils.h"
#include "section_fixture.h"

namespace {

using testsupport::U8;

using sqltest::Section;
using sqltest::TFinderFn;

// PosOf wraps PosEx with a default start of 1. It returns a 1-based position or 0, so expected
// positions can be computed from the text instead of counted by hand.
Integer PosOf(const String& Sub, const String& S, Integer From = 1) { return PosEx(Sub, S, From); }

// These finders live at file scope and are shared by the section tests.
const TFinderFn kCTE = [](const String& S, Integer& B, Integer& E) { return FindSQLCTE(S, B, E); };
// false accepts any SELECT, such as the one in INSERT ... SELECT. kPureSelect passes true, so the
// statement itself has to be the select.
const TFinderFn kSelect = [](const String& S, Integer& B, Integer& E) {
  return FindSQLSelect(S, B, E, false, 0);
};
const TFinderFn kPureSelect = [](const String& S, Integer& B, Integer& E) {
  return FindSQLSelect(S, B, E, true, 0);
};
const TFinderFn kFrom = [](const String& S, Integer& B, Integer& E) {
  return FindSQLFrom(S, B, E, 0);
};
const TFinderFn kWhere = [](const String& S, Integer& B, Integer& E) {
  return FindSQLWhere(S, B, E, 0);
};
const TFinderFn kGroup = [](const String& S, Integer& B, Integer& E) {
  return FindSQLGroup(S, B, E);
};
const TFinderFn kHaving = [](const String& S, Integer& B, Integer& E) {
  return FindSQLHaving(S, B, E);
};
const TFinderFn kUnion = [](const String& S, Integer& B, Integer& E) {
  return FindSQLUnion(S, B, E, 0);
};
const TFinderFn kPlan = [](const String& S, Integer& B, Integer& E) {
  return FindSQLPlan(S, B, E, 0);
};
const TFinderFn kOrder = [](const String& S, Integer& B, Integer& E) {
  return FindSQLOrder(S, B, E);
};
const TFinderFn kRows = [](const String& S, Integer& B, Integer& E) {
  return FindRecordRows(S, B, E);
};
const TFinderFn kForUpdate = [](const String& S, Integer& B, Integer& E) {
  return FindSQLForUpdate(S, B, E);
};
const TFinderFn kExecProc = [](const String& S, Integer& B, Integer& E) {
  return FindExecuteProc(S, B, E);
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scanner

TEST(SqlScanner, UpdateStateRecognisesLiteralsCommentsAndBrackets) {
  const String sql = u"a'b''c'--x\r\nd/*e*/\"f\"(g[h])//y\n";
  bool l1 = false, l2 = false, lc = false, bc = false;
  Integer rb = 0, sb = 0, skip = 0;
  // The flags and bracket counters carry over from one call to the next, so positions are fed in
  // text order. Each call returns skip, the number of characters the token at pos covers; a plain
  // character such as "a" gives 0.
  auto at = [&](Integer pos) {
    UpdateState(sql, pos, l1, l2, lc, bc, rb, sb, skip);
    return skip;
  };
  EXPECT_EQ(at(1), 0);  // a
  EXPECT_EQ(at(2), 1);
  EXPECT_TRUE(l1);  // '
  EXPECT_EQ(at(4), 1);
  EXPECT_FALSE(l1);  // the first of a doubled quote closes...
  EXPECT_EQ(at(5), 1);
  EXPECT_TRUE(l1);  // ...and the second reopens
  EXPECT_EQ(at(7), 1);
  EXPECT_FALSE(l1);
  // The comment opener is two characters wide, so skip is 2.
  EXPECT_EQ(at(8), 2);
  EXPECT_TRUE(lc);
  EXPECT_TRUE(bc);  // "--" sets both flags
  // Ordinary text inside a comment covers 0 characters, like ordinary text outside.
  EXPECT_EQ(at(10), 0);
  EXPECT_EQ(at(11), 2);
  EXPECT_FALSE(lc);
  EXPECT_FALSE(bc);  // CR LF ends it, width 2
  EXPECT_EQ(at(14), 2);
  EXPECT_TRUE(bc);
  EXPECT_FALSE(lc);  // "/*"
  EXPECT_EQ(at(17), 2);
  EXPECT_FALSE(bc);  // "*/"
  EXPECT_EQ(at(19), 1);
  EXPECT_TRUE(l2);
  EXPECT_EQ(at(21), 1);
  EXPECT_FALSE(l2);
  // "(" raises the round count, and ")" at 27 lowers it again.
  EXPECT_EQ(at(22), 1);
  EXPECT_EQ(rb, 1);
  EXPECT_EQ(at(24), 1);
  EXPECT_EQ(sb, 1);
  // "]" closes the square bracket opened at 24, so the square count is back at 0.
  EXPECT_EQ(at(26), 1);
  EXPECT_EQ(sb, 0);
  EXPECT_EQ(at(27), 1);
  EXPECT_EQ(rb, 0);
  EXPECT_EQ(at(28), 2);
  EXPECT_TRUE(lc);
  EXPECT_FALSE(bc);  // "//" sets only the line flag
  // The final LF: the position after the end reads as CR, so the pair would be 2 wide, less
  // the one position past the end.
  EXPECT_EQ(at(Length(sql)), 1);
  EXPECT_FALSE(lc);
  // A switched-off counter does not count.
  rb = DA_BracketCountOff;
  EXPECT_EQ(at(22), 0);
  EXPECT_EQ(rb, DA_BracketCountOff);
}

// In Terms, "GROUP-" and "-BY" link two words into one terminator that may have comments and
// blanks between them. "" lets the end of the text close the section, and "%XY" matches even
// inside a word. Term receives the matched terminator with its words joined by one blank. Flags
// demand that the keyword be the first token or be followed directly by the terminator, and pick
// which brackets and BEGIN/END blocks are passed over.
TEST(SqlScanner, ParseStrPhrasesTerminatorsAndFlags) {
  struct Case {
    const char* Name;
    String SQL;
    String Key;
    TDA_ParseFlags Flags;
    TDA_ParseTerms Terms;
    bool Found;
    String Section;  // trimmed text from begin to before end
    String Term;
  };
  // In "begin-end blocks skipped", both the inner BEGIN ... END and CASE ... END nest, so neither
  // inner END closes the section. The terminator is the final END.
  const Case cases[] = {
      {"linked terminator",
       u"A WHERE X GROUP  /*c*/ BY Y",
       u"WHERE",
       {},
       {u"GROUP-", u"-BY", u""},
       true,
       u"WHERE X",
       u"GROUP BY"},
      {"linked words need a separator",
       u"WHERE X GROUPBY Y",
       u"WHERE",
       {},
       {u"GROUP-", u"-BY", u""},
       true,
       u"WHERE X GROUPBY Y",
       u""},
      {"terminator character",
       u"WHERE X = 1; SELECT",
       u"WHERE",
       {},
       {u";"},
       true,
       u"WHERE X = 1",
       u";"},
      {"no end terminator", u"WHERE X = 1", u"WHERE", {}, {u"ORDER"}, false, u"", u""},
      {"case-insensitive",
       u"select a from t where b=1",
       u"FROM",
       {},
       {u"WHERE", u""},
       true,
       u"from t",
       u"WHERE"},
      {"first token",
       u"  -- c\r\n WITH X AS (SELECT 1 FROM Y) SELECT",
       u"WITH",
       {pfFirstToken},
       {u"SELECT"},
       true,
       u"WITH X AS (SELECT 1 FROM Y)",
       u"SELECT"},
      {"first token fails on another token",
       u"SELECT 1 WITH",
       u"WITH",
       {pfFirstToken},
       {u""},
       false,
       u"",
       u""},
      {"paired tokens",
       u"EXECUTE /* x */ PROCEDURE P",
       u"EXECUTE",
       {pfFirstToken, pfPairedTokens},
       {u"PROCEDURE"},
       true,
       u"EXECUTE /* x */",
       u"PROCEDURE"},
      {"paired tokens fail",
       u"EXECUTE STATEMENT 'x'",
       u"EXECUTE",
       {pfFirstToken, pfPairedTokens},
       {u"PROCEDURE"},
       false,
       u"",
       u""},
      {"paired match dropped and searched again",
       u"X EXECUTE Y EXECUTE BLOCK",
       u"EXECUTE",
       {pfPairedTokens},
       {u"BLOCK"},
       true,
       u"EXECUTE",
       u"BLOCK"},
      {"round brackets skipped",
       u"WHERE (A ORDER BY B) ORDER BY C",
       u"WHERE",
       {},
       {u"ORDER-", u"-BY"},
       true,
       u"WHERE (A ORDER BY B)",
       u"ORDER BY"},
      {"round brackets scanned",
       u"WHERE (A ORDER BY B) ORDER BY C",
       u"WHERE",
       {pfScanRoundBrackets},
       {u"ORDER-", u"-BY"},
       true,
       u"WHERE (A",
       u"ORDER BY"},
      {"square brackets skipped",
       u"WHERE [A ORDER BY] ORDER BY C",
       u"WHERE",
       {pfSkipSquareBrackets},
       {u"ORDER-", u"-BY"},
       true,
       u"WHERE [A ORDER BY]",
       u"ORDER BY"},
      {"begin-end blocks skipped",
       u"AS BEGIN IF (1=1) THEN BEGIN X = CASE WHEN 1 THEN 2 END; END END",
       u"BEGIN",
       {pfSkipBegEndBrackets},
       {u"END"},
       true,
       u"BEGIN IF (1=1) THEN BEGIN X = CASE WHEN 1 THEN 2 END; END",
       u"END"},
      {"run-in terminator", u"A WHEREXY", u"A", {}, {u"%XY"}, true, u"A WHERE", u"XY"},
      {"keywords in literals and comments",
       u"SELECT 'FROM' \"FROM\" /* FROM */ -- FROM\r\n// FROM\r\nFROM T",
       u"FROM",
       {},
       {u""},
       true,
       u"FROM T",
       u""},
      {"empty keyword is found at the start", u"A, B", u"", {}, {u","}, true, u"A", u","},
      // Paired and not followed by a terminator, an empty keyword is dropped and cannot be met
      // again (word by word, and character by character for a run-in terminator).
      {"empty paired keyword", u"A B C", u"", {pfPairedTokens}, {u"X"}, false, u"", u""},
      {"empty paired keyword, run-in", u"A B C", u"", {pfPairedTokens}, {u"%X"}, false, u"", u""},
      {"empty paired keyword, end", u"A B C", u"", {pfPairedTokens}, {u""}, false, u"", u""},
      {"word boundaries", u"XFROM FROMX FROM T", u"FROM", {}, {u""}, true, u"FROM T", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Integer b = 0, e = 0;
    // Presetting term to "?" shows whether ParseStr writes it. A row that expects no match checks
    // only the result, because the positions carry no meaning then.
    String term = u"?";
    const bool found = ParseStr(c.SQL, c.Key, c.Flags, c.Terms, b, e, term);
    ASSERT_EQ(found, c.Found);
    if (!found) continue;
    EXPECT_EQ(Trim(SubStrings(c.SQL, b, e)), c.Section);
    EXPECT_EQ(term, c.Term);
  }
}

// ---------------------------------------------------------------------------------------------
// Section finders

TEST(SqlSections, FindersOnRealStatements) {
  // Each finder is run on whole statements. A section ends where the next section's keyword
  // begins, and keywords inside brackets, literals and comments are passed over.
  struct Case {
    const char* Name;
    String SQL;
    const TFinderFn* Find;
    String Expected;
  };
  // The WHERE holds a subquery with its own FROM and WHERE in brackets, so the outer WHERE ends
  // only at GROUP BY.
  const String full =
      u"SELECT A, B FROM T JOIN U ON T.I = U.I WHERE (SELECT MAX(X) FROM V WHERE Y = 1) > 0 "
      u"GROUP BY A HAVING COUNT(*) > 1 PLAN (T NATURAL) ORDER BY A DESC, 2 ROWS 1 TO 10 "
      u"FOR UPDATE OF A WITH LOCK";
  const String commented =
      u"SELECT 'WHERE x' AS A, \"ORDER\" FROM T /* WHERE */ -- WHERE 1\r\n// ORDER BY A\r\n"
      u"WHERE A = 1";
  const String unions = u"SELECT A FROM T WHERE X = 1 UNION ALL SELECT B FROM U ORDER BY 1";
  // The recursive CTE's body holds UNION, FROM and WHERE inside brackets, so the section finders
  // after it see only "SELECT A FROM X ORDER BY A".
  const String cte =
      u"WITH RECURSIVE X AS (SELECT A FROM T UNION ALL SELECT A + 1 FROM X WHERE A < 9)\r\n"
      u"SELECT A FROM X ORDER BY A";
  const String groupOnly = u"SELECT A, COUNT(*) FROM T GROUP BY A ORDER BY A";
  const Case cases[] = {
      {"select", full, &kSelect, u"SELECT A, B"},
      {"from", full, &kFrom, u"FROM T JOIN U ON T.I = U.I"},
      {"where skips the subquery", full, &kWhere, u"WHERE (SELECT MAX(X) FROM V WHERE Y = 1) > 0"},
      {"group", full, &kGroup, u"GROUP BY A"},
      {"having", full, &kHaving, u"HAVING COUNT(*) > 1"},
      {"plan", full, &kPlan, u"PLAN (T NATURAL)"},
      {"order with expressions", full, &kOrder, u"ORDER BY A DESC, 2"},
      {"rows", full, &kRows, u"ROWS 1 TO 10"},
      {"for update", full, &kForUpdate, u"FOR UPDATE OF A"},
      {"no union", full, &kUnion, u"<none>"},
      {"literals and comments hide keywords", commented, &kWhere, u"WHERE A = 1"},
      {"comment-hidden order", commented, &kOrder, u"<none>"},
      {"union", unions, &kUnion, u"UNION ALL SELECT B FROM U"},
      {"where before union", unions, &kWhere, u"WHERE X = 1"},
      {"order after union", unions, &kOrder, u"ORDER BY 1"},
      {"cte", cte, &kCTE,
       u"WITH RECURSIVE X AS (SELECT A FROM T UNION ALL SELECT A + 1 FROM X WHERE A < 9)"},
      {"pure select after cte", cte, &kPureSelect, u"SELECT A"},
      {"from after cte", cte, &kFrom, u"FROM X"},
      {"no where before group", groupOnly, &kWhere, u"<none>"},
      {"order by with a comment inside", u"SELECT A FROM T ORDER/*c*/BY A", &kOrder,
       u"ORDER/*c*/BY A"},
      {"orderby is no order by", u"SELECT A FROM T ORDERBY A", &kOrder, u"<none>"},
      {"semicolon ends a section", u"SELECT A FROM T WHERE X = 1;\r\nSELECT 2 FROM U", &kWhere,
       u"WHERE X = 1"},
      {"execute procedure", u"EXECUTE PROCEDURE P(1, 2)", &kExecProc, u"EXECUTE"},
      {"execute block is no procedure", u"EXECUTE BLOCK AS BEGIN END", &kExecProc, u"<none>"},
      {"insert-select is not a pure select", u"INSERT INTO T (A) SELECT A FROM U", &kPureSelect,
       u"<none>"},
      {"insert-select has a select", u"INSERT INTO T (A) SELECT A FROM U", &kSelect, u"SELECT A"},
      {"procedure body is not a pure select",
       u"CREATE OR ALTER PROCEDURE P AS BEGIN SELECT 1 FROM T INTO :X; END", &kPureSelect,
       u"<none>"},
      {"leading comment", u"/* list */ select a from t", &kPureSelect, u"select a"},
      {"bracketed select is not pure", u"(SELECT A FROM T)", &kPureSelect, u"<none>"},
      {"for update with lock only", u"SELECT A FROM T WITH LOCK", &kForUpdate, u"<none>"},
      // Near misses: a name that begins like a keyword, a comment before the statement.
      {"a table named plans has no plan", u"SELECT * FROM PLANS", &kPlan, u"<none>"},
      {"nor an order", u"SELECT * FROM ORDERS WHERE ORDERED = 1", &kOrder, u"<none>"},
      {"its from", u"SELECT * FROM PLANS", &kFrom, u"FROM PLANS"},
      {"select list after a leading comment", u"/* list */ SELECT A, B FROM T", &kSelect,
       u"SELECT A, B"},
      {"and after a line comment", u"-- list\r\nSELECT A, B FROM T WHERE A = 1", &kSelect,
       u"SELECT A, B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Section(c.SQL, *c.Find), c.Expected);
  }
}

TEST(SqlSections, DistinctAllAndStatementKinds) {
  Integer b = 0, e = 0, d = 0, a = 0;
  ASSERT_TRUE(FindSQLSelect(u"SELECT DISTINCT A FROM T", b, e, d, a, true));
  EXPECT_EQ(d, 8);
  EXPECT_EQ(a, -1);
  b = e = 0;
  ASSERT_TRUE(FindSQLSelect(u"SELECT /*x*/ ALL A FROM T", b, e, d, a, true));
  EXPECT_EQ(d, -1);
  EXPECT_EQ(a, 14);
  b = e = 0;
  // DISTINCT_COUNT is a column name, not the DISTINCT keyword.
  ASSERT_TRUE(FindSQLSelect(u"SELECT A, DISTINCT_COUNT FROM T", b, e, d, a, true));
  EXPECT_EQ(d, -1);
  EXPECT_EQ(a, -1);
  b = e = 0;
  // On a statement with no SELECT, the finder fails and sets both the range and the keyword
  // position to -1.
  EXPECT_FALSE(FindSQLSelect(u"UPDATE T SET A = 1", b, e, d, a, false));
  EXPECT_EQ(b, -1);
  EXPECT_EQ(d, -1);

  EXPECT_TRUE(IsSQLInsertInto(u"  insert into T values (1)"));
  // INSERT must be followed by INTO; a comment in between does not take its place.
  EXPECT_FALSE(IsSQLInsertInto(u"INSERT /*x*/ T"));
  // The answer is true when SELECT is among the privileges granted or revoked, even after another
  // privilege as in "INSERT, SELECT".
  EXPECT_TRUE(IsSQLGrantRevokeSelect(u"GRANT SELECT ON T TO U"));
  EXPECT_TRUE(IsSQLGrantRevokeSelect(u"REVOKE INSERT, SELECT ON T FROM U"));
  EXPECT_FALSE(IsSQLGrantRevokeSelect(u"GRANT UPDATE ON T TO U"));
  // CREATE, CREATE OR ALTER, CREATE OR REPLACE, ALTER, DROP and RECREATE of a procedure or trigger
  // all count as DDL.
  for (const Char* ddl : {u"CREATE PROCEDURE P AS BEGIN END", u"create or alter trigger X",
                          u"CREATE OR REPLACE PROCEDURE P", u"ALTER TRIGGER X INACTIVE",
                          u"DROP PROCEDURE P", u"RECREATE TRIGGER T"})
    EXPECT_TRUE(IsTriggerOrProcedureDDL(ddl)) << U8(ddl);
  EXPECT_FALSE(IsTriggerOrProcedureDDL(u"CREATE TABLE T (A INT)"));
  // The DDL words here sit in a literal of a select, so they do not count.
  EXPECT_FALSE(IsTriggerOrProcedureDDL(u"SELECT 'CREATE PROCEDURE' FROM T"));
}

TEST(SqlSections, ExecuteBlockWithReturnsAndNestedBody) {
  const String sql =
      u"EXECUTE BLOCK (X INTEGER = :X)\r\n"
      u"RETURNS (A INTEGER, B VARCHAR(10))\r\n"
      u"AS\r\n"
      u"DECLARE VARIABLE V INTEGER = 0;\r\n"
      u"BEGIN\r\n"
      u"  FOR SELECT A, B FROM T WHERE C = :X INTO :A, :B DO\r\n"
      u"  BEGIN\r\n"
      u"    V = CASE WHEN A > 0 THEN 1 ELSE 0 END;\r\n"
      u"    SUSPEND; -- END\r\n"
      u"  END\r\n"
      u"END";
  Integer b = 0, e = 0, rb, re, cb, ce;
  // The body holds an inner BEGIN ... END, a CASE ... END and "-- END" in a comment. None of them
  // may close it, so ce must land on the E of the last END.
  ASSERT_TRUE(FindExecuteBlock(sql, b, e, rb, re, cb, ce));
  EXPECT_EQ(b, 1);
  // b..e covers "EXECUTE BLOCK" from its first character through the K at 13.
  EXPECT_EQ(e, 13);  // the K of BLOCK
  const Integer ret = PosOf(u"RETURNS", sql);
  // The search starts at RETURNS, so it finds the list's opening bracket, not the one after
  // EXECUTE BLOCK.
  EXPECT_EQ(rb, PosOf(u"(", sql, ret));
  // "))" is VARCHAR(10)'s bracket followed by the list's own, so +1 lands on the list's closing
  // bracket.
  EXPECT_EQ(re, PosOf(u"))", sql, ret) + 1);
  EXPECT_EQ(cb, PosOf(u"BEGIN", sql));
  EXPECT_EQ(ce, Length(sql) - 2);  // the final END

  // The RETURNS list's bracket right before AS.
  const String tight = u"EXECUTE BLOCK RETURNS (R INTEGER)AS BEGIN SUSPEND; END";
  b = e = 0;
  ASSERT_TRUE(FindExecuteBlock(tight, b, e, rb, re, cb, ce));
  EXPECT_EQ(rb, PosOf(u"(", tight));
  // The list's closing bracket touches AS, and it is still found as the end of the list.
  EXPECT_EQ(re, PosOf(u")AS", tight));

  // Without RETURNS and with a plain SELECT.
  b = e = 0;
  ASSERT_TRUE(FindExecuteBlock(u"execute block as begin insert into t values (1); end", b, e, rb,
                               re, cb, ce));
  EXPECT_EQ(rb, -1);
  EXPECT_EQ(re, -1);
  // With no RETURNS, both list ends are -1. The body starts at "begin", position 18.
  EXPECT_EQ(cb, 18);
  b = e = 0;
  // On a statement with no block, every output range is set to -1.
  EXPECT_FALSE(FindExecuteBlock(u"SELECT 1 FROM RDB$DATABASE", b, e, rb, re, cb, ce));
  EXPECT_EQ(b, -1);
  EXPECT_EQ(cb, -1);
  EXPECT_EQ(rb, -1);
}

// Sections are returned as found, with their surrounding blanks. When GiveSelectRange is set, the
// select list's bounds are supplied. Otherwise they start at 0 and the finder works them out,
// setting selB to 1 and selE to Length + 1.
TEST(SqlSections, FirstAndSkip) {
  struct Case {
    const char* Name;
    String SQL;
    bool GiveSelectRange;
    String First;  // the section texts as found (not trimmed), "<none>" when absent
    String Skip;
  };
  const Case cases[] = {
      {"first then skip before a star", u"SELECT FIRST 10 SKIP 20 * FROM T", true, u" FIRST 10 ",
       u"SKIP 20 "},
      {"skip then bracketed first", u"SELECT SKIP 5 FIRST (10) A FROM T", true, u"FIRST (10) ",
       u" SKIP 5 "},
      {"parameters", u"select first :n a, b from t", false, u" first :n ", u"<none>"},
      {"column named first", u"SELECT FIRST, SECOND FROM T", true, u"<none>", u"<none>"},
      {"first in a subquery", u"SELECT (SELECT FIRST 1 X FROM U) FROM T", true, u"<none>",
       u"<none>"},
      {"first in a literal", u"SELECT 'FIRST 1' FROM T", false, u"<none>", u"<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Integer fb, fe, sb, se, selB = 0, selE = 0;
    if (c.GiveSelectRange) {
      selB = 1;
      // The search for FROM starts at 8, past "SELECT ", so selE points at the FROM that ends the
      // select list.
      selE = PosOf(u"FROM", c.SQL, 8);
      // When there is a subquery, selE moves to the outer FROM after its closing bracket, 2 past
      // the ")". A FIRST inside the subquery then lies in the range, but inside brackets.
      if (PosOf(u"(SELECT", c.SQL) > 0) selE = PosOf(u") FROM", c.SQL) + 2;
    }
    const bool found = FindSQLFirstAndSkip(c.SQL, fb, fe, sb, se, selB, selE);
    // The finder reports success when either FIRST or SKIP is present.
    EXPECT_EQ(found, c.First != u"<none>" || c.Skip != u"<none>");
    EXPECT_EQ(fb > 0 ? SubStrings(c.SQL, fb, fe) : String(u"<none>"), c.First);
    EXPECT_EQ(sb > 0 ? SubStrings(c.SQL, sb, se) : String(u"<none>"), c.Skip);
  }
  // SKIP 5 runs up to FIRST, FIRST ends after its value and the blank after it.
  const String sql = u"SELECT SKIP 5 FIRST (10) A FROM T";
  Integer fb, fe, sb, se, selB = 0, selE = 0;
  ASSERT_TRUE(FindSQLFirstAndSkip(sql, fb, fe, sb, se, selB, selE));
  EXPECT_EQ(U8(SubStrings(sql, sb, se)), " SKIP 5 ");
  EXPECT_EQ(U8(SubStrings(sql, fb, fe)), "FIRST (10) ");
  EXPECT_EQ(selB, 1);
  EXPECT_EQ(selE, Length(sql) + 1);
}

// Beg is the value's first character and End the one just past it. In " :N + 1, X", ":N + 1" runs
// from 2 up to the comma at 8. In a select list, "*" stops the value unless an operand follows, so
// " 20 * FROM T" gives "20" while " 2 * 3 A" gives "2 * 3".
TEST(SqlSections, GetSQLValue) {
  struct Case {
    String SQL;
    bool SelectList;
    String Value;  // empty = no value
    Integer Beg, End;
  };
  const Case cases[] = {
      {u"  10 ", false, u"10", 3, 5},
      {u" :N + 1, X", false, u":N + 1", 2, 8},
      {u" (?) * FROM T", true, u"(?)", 2, 5},
      {u" 20 * FROM T", true, u"20", 2, 4},
      {u" 2 * 3 A", true, u"2 * 3", 2, 7},
      {u" 10 /* c */ + 2 X", false, u"10   + 2", 2, 16},
      {u" 5 20", false, u"5", 2, 3},
      {u" ?||'x' Y", false, u"?||'x'", 2, 8},
      {u" ABC", false, u"", -1, -1},
      {u" 'text'", false, u"", -1, -1},
      {u" *", true, u"", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.SQL));
    Integer b = 1, e = 0;
    String v = u"junk";
    GetSQLValue(c.SQL, b, e, v, u':', c.SelectList);
    EXPECT_EQ(v, c.Value);
    EXPECT_EQ(b, c.Beg);
    EXPECT_EQ(e, c.End);
  }
}

TEST(SqlSections, GetNextLiteral) {
  const String sql = u"A = /* 'no' */ 'it''s' OR B = \"Q\"";
  Integer b = 1, e = 0;
  String lit;
  // The literal comes back with its quotes, and b..e are its first and last characters: 16 to 22.
  // The quoted 'no' in the comment before it is passed over.
  ASSERT_TRUE(GetNextLiteral(sql, b, e, lit, false));
  EXPECT_EQ(U8(lit), "'it''s'");
  EXPECT_EQ(b, 16);
  EXPECT_EQ(e, 22);
  // The next search starts past the first literal, so it finds the double-quoted "Q".
  b = e + 1;
  ASSERT_TRUE(GetNextLiteral(sql, b, e, lit, false));
  EXPECT_EQ(U8(lit), "\"Q\"");
  b = 1;
  // The true flag requires the literal to be the next token. From position 1, "A" comes first, so
  // the search fails.
  EXPECT_FALSE(GetNextLiteral(sql, b, e, lit, true));
  b = 4;
  EXPECT_TRUE(GetNextLiteral(sql, b, e, lit, true));  // only a comment stands before it
  b = 1;
  // A literal that is never closed is not returned.
  EXPECT_FALSE(GetNextLiteral(u"X = 'open", b, e, lit, false));
}

// ---------------------------------------------------------------------------------------------
// Readers and writers

TEST(SqlSections, ReadersReturnTrimmedTextAndPositions) {
  const String sql = u"SELECT A\r\nFROM T\r\nWHERE B = 1\r\nFOR UPDATE";
  Integer b, e;
  // The returned text is trimmed, but e = 32 is the F of FOR UPDATE. The range runs up to the next
  // section and includes the CR LF before it.
  EXPECT_EQ(U8(GetSQLWhere(sql, b, e)), "WHERE B = 1");
  EXPECT_EQ(b, 19);
  EXPECT_EQ(e, 32);
  EXPECT_EQ(U8(GetSQLFrom(sql)), "FROM T");
  EXPECT_EQ(U8(GetSQLSelect(sql)), "SELECT A");
  EXPECT_EQ(U8(GetSQLForUpdate(sql)), "FOR UPDATE");
  // With no WHERE the text is empty and the begin position is -1.
  EXPECT_EQ(U8(GetSQLWhere(u"SELECT A FROM T", b, e)), "");
  EXPECT_EQ(b, -1);
}

TEST(SqlSections, WritersReplaceInsertAndRemove) {
  using TWriter = void (*)(String&, const String&);
  struct Case {
    const char* Name;
    String SQL;
    TWriter Write;
    String Value;
    String Expected;
  };
  // "where appended" has neither FROM nor SELECT to anchor on, so the section goes at the end. An
  // empty value for an absent section leaves the text untouched.
  const Case cases[] = {
      {"where inserted after from, before group by", u"SELECT A FROM T GROUP BY A ORDER BY A",
       SetSQLWhere, u"WHERE B = 1", u"SELECT A FROM T\r\nWHERE B = 1\r\nGROUP BY A ORDER BY A"},
      {"where replaced", u"SELECT A FROM T WHERE X = 1 ORDER BY A", SetSQLWhere, u"WHERE Y = 2",
       u"SELECT A FROM T\r\nWHERE Y = 2\r\nORDER BY A"},
      {"where removed", u"SELECT A FROM T WHERE X = 1 ORDER BY A", SetSQLWhere, u"",
       u"SELECT A FROM T\r\n\r\nORDER BY A"},
      {"where appended without from or select", u"DELETE T", SetSQLWhere, u"WHERE A = 1",
       u"DELETE T\r\nWHERE A = 1"},
      {"absent section and empty value", u"SELECT A FROM T", SetSQLOrder, u"", u"SELECT A FROM T"},
      {"order after where", u"SELECT A FROM T WHERE X = 1", SetSQLOrder, u"ORDER BY A",
       u"SELECT A FROM T WHERE X = 1\r\nORDER BY A"},
      {"order after plan", u"SELECT A FROM T PLAN (T NATURAL) ROWS 5", SetSQLOrder, u"ORDER BY 1",
       u"SELECT A FROM T PLAN (T NATURAL)\r\nORDER BY 1\r\nROWS 5"},
      {"select replaced after a cte", u"WITH X AS (SELECT A FROM T) SELECT A FROM X", SetSQLSelect,
       u"SELECT COUNT(*)", u"WITH X AS (SELECT A FROM T)\r\nSELECT COUNT(*)\r\nFROM X"},
      {"cte inserted before select", u"SELECT A FROM X", SetSQLCTE,
       u"WITH X AS (SELECT 1 A FROM T)", u"WITH X AS (SELECT 1 A FROM T)\r\nSELECT A FROM X"},
      {"cte replaced", u"WITH X AS (SELECT A FROM T) SELECT A FROM X", SetSQLCTE,
       u"WITH X AS (SELECT B A FROM U)", u"WITH X AS (SELECT B A FROM U)\r\nSELECT A FROM X"},
      {"cte removed", u"WITH X AS (SELECT A FROM T) SELECT A FROM X", SetSQLCTE, u"",
       u"SELECT A FROM X"},
      {"from replaced", u"SELECT A FROM T WHERE B = 1", SetSQLFrom, u"FROM U",
       u"SELECT A\r\nFROM U\r\nWHERE B = 1"},
      {"group inserted after where", u"SELECT A FROM T WHERE B = 1 ORDER BY A", SetSQLGroup,
       u"GROUP BY A", u"SELECT A FROM T WHERE B = 1\r\nGROUP BY A\r\nORDER BY A"},
      {"having after group", u"SELECT A FROM T GROUP BY A", SetSQLHaving, u"HAVING COUNT(*) > 1",
       u"SELECT A FROM T GROUP BY A\r\nHAVING COUNT(*) > 1"},
      {"union after where", u"SELECT A FROM T WHERE B = 1", SetSQLUnion, u"UNION SELECT A FROM U",
       u"SELECT A FROM T WHERE B = 1\r\nUNION SELECT A FROM U"},
      {"plan removed", u"SELECT A FROM T PLAN (T NATURAL) ORDER BY A", SetSQLPlan, u"",
       u"SELECT A FROM T\r\n\r\nORDER BY A"},
      {"for update before with lock", u"SELECT A FROM T WITH LOCK", SetSQLForUpdate,
       u"FOR UPDATE OF A", u"SELECT A FROM T\r\nFOR UPDATE OF A\r\nWITH LOCK"},
      {"for update appended", u"SELECT A FROM T WHERE B = 1", SetSQLForUpdate, u"FOR UPDATE",
       u"SELECT A FROM T WHERE B = 1\r\nFOR UPDATE"},
      {"for update replaced", u"SELECT A FROM T FOR UPDATE OF A WITH LOCK", SetSQLForUpdate, u"",
       u"SELECT A FROM T\r\n\r\nWITH LOCK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The writers edit in place, so each row works on a copy of its text.
    String sql = c.SQL;
    c.Write(sql, c.Value);
    EXPECT_EQ(sql, c.Expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Extraction

TEST(SqlExtraction, RelationAliases) {
  // Derived tables keep their bracketed text as the relation, procedure calls lose their
  // arguments, and quoted names keep their quotes. An UPDATE gives no lines.
  struct Case {
    String SQL;
    String Expected;  // the lines joined by "|"
  };
  const Case cases[] = {
      {u"SELECT * FROM A X JOIN B Y ON X.I = Y.I, C", u"X=A|Y=B|C=C"},
      {u"select * from customer c left outer join orders o on o.cust = c.id "
       u"inner join items on items.ord = o.id where 1 = 1",
       u"C=CUSTOMER|O=ORDERS|ITEMS=ITEMS"},
      {u"SELECT * FROM (SELECT A FROM T) D, PROC_X(1, 2) P, \"Mixed\" \"m\"",
       u"D=(SELECT A FROM T)|P=PROC_X|\"m\"=\"Mixed\""},
      {u"SELECT * FROM T AS X CROSS JOIN U", u"X=T|U=U"},
      {u"SELECT * FROM /* c */ T -- x\r\n ORDER BY 1", u"T=T"},
      {u"SELECT 1 FROM RDB$DATABASE", u"RDB$DATABASE=RDB$DATABASE"},
      {u"UPDATE T SET A = 1", u""},
      // A bracket never closed runs to the end of the text: nothing after it is an alias.
      {u"SELECT * FROM PROC_X(1, 2", u"PROC_X=PROC_X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.SQL));
    TStringList list;
    // The list starts with "stale", so the expected lines show that GetRelAliasList clears it
    // before filling it.
    list.Add(u"stale");
    GetRelAliasList(c.SQL, &list);
    String joined;
    for (Integer i = 0; i < list.Count(); ++i) joined += (i ? u"|" : u"") + list.Strings(i);
    EXPECT_EQ(joined, c.Expected);
  }
}

TEST(SqlExtraction, ForUpdateColumnsItemsAndSkipping) {
  // The FOR UPDATE inside the comment is ignored. The column list ends at WITH LOCK, and blanks
  // around the commas are trimmed.
  TStringList cols;
  GetSQLForUpdateColumns(u"SELECT A FROM T /* FOR UPDATE OF X */ FOR UPDATE OF A, B ,C WITH LOCK",
                         &cols);
  ASSERT_EQ(cols.Count(), 3);
  EXPECT_EQ(U8(cols.Strings(0)), "A");
  EXPECT_EQ(U8(cols.Strings(2)), "C");
  // FOR UPDATE without OF leaves the list empty, even though it held three columns from the call
  // before.
  GetSQLForUpdateColumns(u"SELECT A FROM T FOR UPDATE", &cols);
  EXPECT_EQ(cols.Count(), 0);

  const String sql = u"  \"My Table\".COL(1), X /* c */ -- d\r\n ('a)' (b)) [x] Y";
  Integer pos = 3;
  String item;
  // The item is a qualified name whose first part is quoted and holds a blank. Reading stops at
  // "(", and pos is left on that bracket, at 17.
  GetItem(sql, pos, 0, item);
  EXPECT_EQ(U8(item), "\"My Table\".COL");
  EXPECT_EQ(pos, 17);
  pos = 23;
  // From the blank at 23, blanks, the block comment, the line comment and the CR LF are passed
  // over, stopping at the "(" at 39.
  SkipStuff(sql, pos, 0, false, false, false, false);
  EXPECT_EQ(sql[pos - 1], u'(');
  // With the first two flags set, the round group is passed over as well, including the literal
  // 'a)' whose ")" must not close it. So is the square-bracketed part, ending on Y.
  SkipStuff(sql, pos, 0, true, true, false, false);
  EXPECT_EQ(sql[pos - 1], u'Y');
  pos = 1;
  // The last two flags pass over single- and double-quoted text, so pos reaches z at 10.
  SkipStuff(u" 'x' \"y\" z", pos, 0, false, false, true, true);
  EXPECT_EQ(pos, 10);
}

// ---------------------------------------------------------------------------------------------
// Text helpers

TEST(SqlText, SplicingAndCharacterHelpers) {
  // SubStrings takes characters from the first position up to, but not including, the second. An
  // end of 0 means to the end of the text, a start of 0 gives nothing, and an end past the text is
  // cut to its length.
  EXPECT_EQ(U8(SubStrings(u"ABCDEF", 2, 4)), "BC");
  EXPECT_EQ(U8(SubStrings(u"ABCDEF", 3, 0)), "CDEF");
  EXPECT_EQ(U8(SubStrings(u"ABCDEF", 0, 4)), "");
  EXPECT_EQ(U8(SubStrings(u"ABCDEF", 4, 4)), "");
  EXPECT_EQ(U8(SubStrings(u"ABC", 2, 99)), "BC");

  String s = u" SELECT A  FROM T ";
  // Begin and end are both 11, so nothing is replaced and " WHERE X " goes in at 11. The text
  // before it, the value and the text after it are trimmed and joined with CR LF.
  StuffStrings(s, u" WHERE X ", 11, false, 11);
  EXPECT_EQ(U8(s), "SELECT A\r\nWHERE X\r\nFROM T");
  s = u"A";
  // The true flag appends the value on a new line.
  StuffStrings(s, u"B", 0, true, 0);
  EXPECT_EQ(U8(s), "A\r\nB");
  s = u"A";
  // Begin 3 and end 2 on a one-character text put the value in front.
  StuffStrings(s, u"B", 3, false, 2);
  EXPECT_EQ(U8(s), "B\r\nA");

  s = u"AAA";
  // Replaced text is not searched again, so turning each "A" into "AA" ends after the three
  // originals.
  replace_string(s, u"A", u"AA");
  EXPECT_EQ(U8(s), "AAAAAA");
  s = u"x";
  // An empty search string leaves the text as it is.
  replace_string(s, u"", u"y");
  EXPECT_EQ(U8(s), "x");

  // A dot goes after each lone letter that is followed by more text. A text that is only one
  // letter stays as it is.
  EXPECT_EQ(U8(SupplySingleCharDots(u"J R SMITH")), "J. R. SMITH");
  EXPECT_EQ(U8(SupplySingleCharDots(u"A")), "A");
  EXPECT_EQ(U8(strip_char(u"a-b-c", u'-')), "abc");
  EXPECT_EQ(U8(strip_chars_beg(u"--+x-", u"-+")), "x-");
  EXPECT_EQ(U8(strip_chars_end(u"--x-+", u"-+")), "--x");
  // The RawByteString overload trims trailing characters the same way.
  EXPECT_EQ(strip_chars_end(RawByteString("ab  "), RawByteString(" ")), "ab");
  s = u"a,b;c";
  // Each character from the set becomes the given blank.
  swap_chars(s, u",;", u' ');
  EXPECT_EQ(U8(s), "a b c");

  // The literal and every bracket group go, leaving their blanks, and the rest is upper-cased. The
  // double-quoted name outside brackets is kept.
  EXPECT_EQ(U8(StripLitsAndRounds(u"select a, 'x(' , f(b, (c)) \"Q\" from t", true, true)),
            "SELECT A,  , F \"Q\" FROM T");
  // With the first flag off, the quoted name outside brackets goes too, so only blanks are left
  // after "a".
  EXPECT_EQ(U8(StripLitsAndRounds(u"a \"q\" (\"r\")", false, false)), "a  ");

  // With the second flag off, "/" is no delimiter; with it on, "/" and "-" count. A comma is a
  // delimiter in neither case.
  for (Char c : {u'(', u')', u';', u'[', u']', u' ', u'\t'}) EXPECT_TRUE(IsDelim(c, false));
  EXPECT_FALSE(IsDelim(u'/', false));
  EXPECT_TRUE(IsDelim(u'/', true));
  EXPECT_TRUE(IsDelim(u'-', true));
  EXPECT_FALSE(IsDelim(u',', true));
}

TEST(SqlText, ListItemsAndFieldNames) {
  struct Case {
    const char* Name;
    String Text;
    bool Space, CRLF, SingleQuotes, TrimResult;
    String Delims;
    String Expected;  // items joined by "|"
  };
  // An empty Delims set means ";" and ",". A custom set replaces them, so with "|" a ";" no longer
  // splits. Double quotes, square brackets and braces protect what they hold, and single quotes
  // only when asked. Each line-break character splits on its own, so "a\r\nb" gives an empty item.
  const Case cases[] = {
      {"default delimiters", u"a; b,c", false, false, false, true, u"", u"a|b|c"},
      {"untrimmed", u"a; b", false, false, false, false, u"", u"a| b"},
      {"double quotes protect", u"\"a;b\";c", false, false, false, true, u"", u"\"a;b\"|c"},
      {"single quotes only on request", u"'a;b';c", false, false, true, true, u"", u"'a;b'|c"},
      {"single quotes ignored", u"'a;b';c", false, false, false, true, u"", u"'a|b'|c"},
      {"square brackets and braces nest", u"[a;b];{c,d};e", false, false, false, true, u"",
       u"[a;b]|{c,d}|e"},
      {"blank separates", u"a  b c", true, false, false, true, u";", u"a|b|c"},
      {"blank in the custom set", u"a  b", false, false, false, true, u" ", u"a|b"},
      {"line breaks", u"a\r\nb", false, true, false, true, u";", u"a||b"},
      {"custom delimiter", u"a|b;c", false, false, false, true, u"|", u"a|b;c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStringList list;
    ExtractItemsIntoList(c.Text, &list, c.Space, c.CRLF, c.SingleQuotes, c.TrimResult, c.Delims);
    // CompactListIntoItems joins the list with the given character, the form the expected strings
    // use.
    EXPECT_EQ(CompactListIntoItems(&list, u'|'), c.Expected);
  }

  TStringList fields;
  // Fields are split at ";", "," and line breaks. A quoted name and a square-bracketed index keep
  // their inner separators.
  ExtractFieldsIntoList(u"A; \"B;C\" ,D\r\nE[1,2]", &fields, false);
  EXPECT_EQ(U8(CompactListIntoItems(&fields, u'|')), "A|\"B;C\"|D|E[1,2]");
  // The true flag lets a blank split fields too.
  ExtractFieldsIntoList(u"A B", &fields, true);
  EXPECT_EQ(U8(CompactListIntoItems(&fields, u'|')), "A|B");
  Integer pos = 1;
  // Blanks around the name are skipped, and pos ends at 5, just past the comma that closes the
  // name.
  EXPECT_EQ(U8(ExtractFieldName(u" X , Y", pos, false)), "X");
  EXPECT_EQ(pos, 5);
}
