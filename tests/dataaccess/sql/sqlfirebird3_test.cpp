// The SQL helpers on the syntax of Firebird 3 statements: q-strings, IS [NOT] DISTINCT FROM,
// OFFSET/FETCH and WITH LOCK, FIRST n DISTINCT, the sections of a UNION's first branch, and the
// join forms of the alias list.
#include <gtest/gtest.h>

#include <functional>

#include "Classes.h"
#include "DA_Parse.h"
#include "DA_ParseSQL.h"
#include "DA_SQLStringList.h"
#include "SysUtils.h"

namespace {

using testsupport::U8;

using TFinderFn = std::function<bool(const String&, Integer&, Integer&)>;

// The trimmed text of the section a finder reports, or "<none>".
String Section(const String& SQL, const TFinderFn& Find) {
  Integer b = 0, e = 0;
  if (!Find(SQL, b, e)) return u"<none>";
  // b and e are passed to SubStrings exactly as the finder reported them, and trimming drops the
  // blanks around the section, so an expectation reads "FROM T" rather than " FROM T ".
  return Trim(SubStrings(SQL, b, e));
}

// Each k-adapter gives a section finder the same (text, begin, end) shape, so one case table can
// hold any of them; the extra arguments are fixed here for every case.
const TFinderFn kSelect = [](const String& S, Integer& B, Integer& E) {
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
const TFinderFn kPlan = [](const String& S, Integer& B, Integer& E) {
  return FindSQLPlan(S, B, E, 0);
};
const TFinderFn kOrder = [](const String& S, Integer& B, Integer& E) {
  return FindSQLOrder(S, B, E);
};
const TFinderFn kRows = [](const String& S, Integer& B, Integer& E) {
  return FindRecordRows(S, B, E);
};
const TFinderFn kOffset = [](const String& S, Integer& B, Integer& E) {
  return FindSQLOffset(S, B, E);
};
const TFinderFn kFetch = [](const String& S, Integer& B, Integer& E) {
  return FindSQLFetch(S, B, E);
};
const TFinderFn kForUpdate = [](const String& S, Integer& B, Integer& E) {
  return FindSQLForUpdate(S, B, E);
};
const TFinderFn kWithLock = [](const String& S, Integer& B, Integer& E) {
  return FindSQLWithLock(S, B, E);
};

// Aliases joins the alias list of a statement into one text; the cases below expect entries of the
// form "alias=relation", e.g. "X=A|Y=B".
String Aliases(const String& SQL) {
  TStringList list;
  GetRelAliasList(SQL, &list);
  String joined;
  // The "|" goes only between entries because i is zero for the first, so an empty list gives ""
  // and a single entry gives no separator.
  for (Integer i = 0; i < list.Count(); ++i) joined += (i ? u"|" : u"") + list.Strings(i);
  return joined;
}

}  // namespace

// Each form is spliced into one SELECT and must leave every section boundary where it would be
// without it. The forms hold a quote, keywords and, in "q'{a}}'", a closing brace that is not
// followed by a quote. A scanner that ended the literal at the first quote or the first closing
// delimiter would report a wrong FROM, WHERE or ORDER BY.
TEST(SqlFirebird3, QStringsAreLiteralsEverywhere) {
  // Each form holds a quote and keywords that must not be taken for sections.
  const String forms[] = {u"q'{it's FROM x WHERE}'", u"Q'(it's) FROM x WHERE)'",
                          u"q'[it's ORDER BY]'",     u"q'<it's UNION>'",
                          u"q'!it's FROM x!'",       u"q'{a}}'"};
  for (const String& lit : forms) {
    SCOPED_TRACE(U8(lit));
    // The same statement is checked through four finders, so a literal that leaks into any one of
    // the sections shows up as a failed case.
    const String sql = u"SELECT A, " + lit + u" AS L FROM T WHERE B = 1 ORDER BY A";
    EXPECT_EQ(U8(Section(sql, kSelect)), U8(u"SELECT A, " + lit + u" AS L"));
    EXPECT_EQ(U8(Section(sql, kFrom)), "FROM T");
    EXPECT_EQ(U8(Section(sql, kWhere)), "WHERE B = 1");
    EXPECT_EQ(U8(Section(sql, kOrder)), "ORDER BY A");
    // In the server text a parameter character inside stays text; the one after is a parameter.
    const String withParam = u"SELECT " + lit + u" FROM T WHERE B = :P";
    TStringList params;
    String server;
    Integer commentLen = 0;
    // The literal must come out unchanged in the server text, and only the parameter after it may
    // be listed, so the list holds exactly "P".
    MakeServerSQL(withParam, &params, nullptr, nullptr, server, u':', true, commentLen, false);
    EXPECT_EQ(U8(params.Strings(0)), "P");
    EXPECT_EQ(params.Count(), 1);
    EXPECT_NE(server.find(lit), String::npos) << U8(server);
    String client;
    MakeClientSQL(server, client, u':');
    EXPECT_EQ(U8(client), U8(withParam + u" "));  // a blank closes the name at the end
    // Literal-aware helpers keep it whole.
    EXPECT_EQ(U8(NonLitsUpperCase(u"select " + lit + u" from t")),
              U8(u"SELECT " + lit + u" FROM T"));
    // Positions are one-based here: the substr at the DISTINCT test subtracts one. The item must
    // end at the comma after the literal, not at any delimiter inside it.
    Integer pos = 1;
    String item;
    GetItem(lit + u",X", pos, 0, item);
    EXPECT_EQ(U8(item), U8(lit));
    Integer b = 1, e = 0;
    String found;
    // Scanning starts at position 1, steps over the two leading blanks, and must return the whole
    // q-string as one literal.
    EXPECT_TRUE(GetNextLiteral(u"  " + lit, b, e, found, true));
    EXPECT_EQ(U8(found), U8(lit));
    // The literal is removed and the blanks on both sides of it stay: "A " + "" + " B" gives "A
    // B".
    EXPECT_EQ(U8(StripLitsAndRounds(u"A " + lit + u" B", false, false)), "A  B");
  }
  // A name that ends in q is no q-string; a q-string inside brackets is skipped with them.
  EXPECT_EQ(U8(Section(u"SELECT seq'x' FROM T", kFrom)), "FROM T");
  // The ")" inside q'{)}' must not close the IN bracket; the WHERE still runs through the real
  // closing bracket up to ORDER BY.
  EXPECT_EQ(U8(Section(u"SELECT A FROM T WHERE B IN (q'{)}', 'x') ORDER BY A", kWhere)),
            "WHERE B IN (q'{)}', 'x')");
  // The scanner steps over the opening whole and ends the literal at its closing pair.
  bool l1 = false, l2 = false, lc = false, bc = false;
  Integer rb = 0, sb = 0, skip = 0;
  // All flags and counters start false and zero. After position 1 of "q'{x}'", l1 comes out set,
  // and skip is 3, the length of the opener q'{, which the caller steps over.
  UpdateState(u"q'{x}'", 1, l1, l2, lc, bc, rb, sb, skip);
  EXPECT_TRUE(l1);
  EXPECT_EQ(skip, 3);
}

TEST(SqlFirebird3, DistinctPredicateRowLimitsAndLocks) {
  struct Case {
    const char* Name;
    String SQL;
    TFinderFn Find;
    String Expected;
  };
  // limits checks that ORDER BY ends at OFFSET and that OFFSET/FETCH is not taken for a ROWS
  // section. locked checks that WHERE ends at FOR UPDATE and that FOR UPDATE ends at WITH LOCK.
  const String limits = u"SELECT A FROM T ORDER BY A OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY";
  const String locked = u"SELECT A FROM T WHERE B = 1 FOR UPDATE OF A WITH LOCK";
  const Case cases[] = {
      {"is distinct from in the select list",
       u"SELECT A IS DISTINCT FROM B AS D, C FROM T WHERE A IS NOT DISTINCT FROM C", kSelect,
       u"SELECT A IS DISTINCT FROM B AS D, C"},
      {"its FROM is not the statement's",
       u"SELECT A IS DISTINCT FROM B AS D, C FROM T WHERE A IS NOT DISTINCT FROM C", kFrom,
       u"FROM T"},
      {"nor the WHERE's end", u"SELECT A FROM T WHERE A IS NOT /* x */ DISTINCT FROM C", kWhere,
       u"WHERE A IS NOT /* x */ DISTINCT FROM C"},
      {"a line comment inside the predicate", u"select a is distinct -- c\r\n from 1 as r from t",
       kFrom, u"from t"},
      {"line comments between its words",
       u"SELECT A IS // x\r\n-- y\r\n NOT DISTINCT -- z\r\nFROM B FROM T", kFrom, u"FROM T"},
      {"a comment mark inside a literal is none", u"SELECT 'a--' AS X\r\nFROM T", kFrom,
       u"FROM T"},
      {"order by ends at offset", limits, kOrder, u"ORDER BY A"},
      {"offset", limits, kOffset, u"OFFSET 10 ROWS"},
      {"fetch", limits, kFetch, u"FETCH NEXT 5 ROWS ONLY"},
      {"no rows section in offset/fetch", limits, kRows, u"<none>"},
      {"fetch alone", u"SELECT A FROM T FETCH FIRST ROW ONLY", kFetch, u"FETCH FIRST ROW ONLY"},
      {"no rows section in fetch", u"SELECT A FROM T FETCH FIRST 3 ROWS ONLY", kRows, u"<none>"},
      {"rows still", u"SELECT A FROM T ORDER BY A ROWS 1 TO 10 FOR UPDATE", kRows, u"ROWS 1 TO 10"},
      {"where ends at for update", locked, kWhere, u"WHERE B = 1"},
      {"for update ends at with lock", locked, kForUpdate, u"FOR UPDATE OF A"},
      {"with lock", locked, kWithLock, u"WITH LOCK"},
      {"offset before for update", u"SELECT A FROM T OFFSET 2 ROWS FOR UPDATE WITH LOCK", kOffset,
       u"OFFSET 2 ROWS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(U8(Section(c.SQL, c.Find)), U8(c.Expected));
  }
  // The SQL list reads the values of the row limits.
  TDA_SQLStringList list;
  list.SetText(limits);
  String rowBeg = u"x", rowEnd = u"x", offset, fetch;
  // rowBeg and rowEnd start as "x", so the "|" expected below shows that GetRecordRows empties
  // both when the statement has no ROWS section.
  list.GetRecordRows(rowBeg, rowEnd);
  EXPECT_EQ(U8(rowBeg + u"|" + rowEnd), "|");
  list.GetSQLOffsetFetch(offset, fetch);
  // The values come out as bare numbers: "OFFSET 10 ROWS" gives "10" and "FETCH NEXT 5 ROWS ONLY"
  // gives "5".
  EXPECT_EQ(U8(offset + u"|" + fetch), "10|5");
  // A negative begin position means that the list has no such section.
  EXPECT_LT(list.GetBegPos(ssRecRows), 0);
  EXPECT_EQ(U8(list.GetSQLSection(ssOrder)), "ORDER BY A");
  list.SetText(u"SELECT A FROM T FETCH FIRST ROW ONLY");
  list.GetSQLOffsetFetch(offset, fetch);
  // FETCH FIRST ROW ONLY has no number and reads as 1. With no OFFSET, offset is overwritten to
  // empty, replacing the "10" from the statement before.
  EXPECT_EQ(U8(offset + u"|" + fetch), "|1");
}

// The overload with d reports where DISTINCT stands; d starts at -1 and counts only when positive.
// In the last case DISTINCT_COL is a column name, so no DISTINCT is found after FIRST 10.
TEST(SqlFirebird3, FirstNDistinctIsDistinct) {
  const struct {
    const char16_t* SQL;
    const char16_t* Distinct;  // the text from the DISTINCT position on, or empty
  } cases[] = {
      {u"SELECT FIRST 10 DISTINCT A FROM T", u"DISTINCT A FROM T"},
      {u"SELECT FIRST (:N) SKIP 5 DISTINCT A FROM T", u"DISTINCT A FROM T"},
      {u"SELECT SKIP 5 DISTINCT A FROM T", u"DISTINCT A FROM T"},
      {u"SELECT DISTINCT A FROM T", u"DISTINCT A FROM T"},
      {u"SELECT FIRST 10 A, DISTINCT_COL FROM T", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.SQL));
    Integer b = 0, e = 0, d = -1, a = -1;
    ASSERT_TRUE(FindSQLSelect(c.SQL, b, e, d, a, true, 0));
    EXPECT_EQ(U8(d > 0 ? String(c.SQL).substr(static_cast<std::size_t>(d - 1)) : String()),
              U8(c.Distinct));
    TDA_SQLStringList list;
    list.SetText(c.SQL);
    // The list's ssSelDistinct section must begin at a positive position exactly when the finder
    // found DISTINCT.
    EXPECT_EQ(list.GetBegPos(ssSelDistinct) > 0, String(c.Distinct).size() > 0);
  }
}

// The WHERE, GROUP BY and HAVING here all follow the UNION and belong to the second branch. The
// finders, which read the first branch, therefore report none of them, and FROM ends at UNION.
TEST(SqlFirebird3, FirstUnionBranchOwnsItsSections) {
  const String sql =
      u"SELECT A FROM T UNION SELECT A FROM U WHERE B = 1 GROUP BY A HAVING COUNT(*) > 1";
  EXPECT_EQ(U8(Section(sql, kFrom)), "FROM T");
  EXPECT_EQ(U8(Section(sql, kWhere)), "<none>");
  EXPECT_EQ(U8(Section(sql, kGroup)), "<none>");
  EXPECT_EQ(U8(Section(sql, kHaving)), "<none>");
  // A PLAN of the first branch ends at its UNION.
  EXPECT_EQ(U8(Section(u"SELECT A FROM T PLAN (T NATURAL) UNION SELECT A FROM U", kPlan)),
            "PLAN (T NATURAL)");
  // The first branch's own WHERE runs to its UNION.
  EXPECT_EQ(U8(Section(u"SELECT A FROM T WHERE C = 2 UNION SELECT A FROM U WHERE B = 1", kWhere)),
            "WHERE C = 2");
  // So a writer changes the first branch.
  String w = sql;
  // The new WHERE goes between the first branch's FROM and its UNION, with a CRLF on each side;
  // the second branch's WHERE is left untouched.
  SetSQLWhere(w, u"WHERE A > 0");
  EXPECT_EQ(U8(w),
            "SELECT A FROM T\r\nWHERE A > 0\r\nUNION SELECT A FROM U WHERE B = 1 GROUP BY A "
            "HAVING COUNT(*) > 1");
  // The SQL list agrees.
  TDA_SQLStringList list;
  list.SetText(sql);
  // The list, like the finders, shows no WHERE, GROUP BY or HAVING, while the UNION section begins
  // at a positive position.
  EXPECT_LT(list.GetBegPos(ssWhere), 0);
  EXPECT_LT(list.GetBegPos(ssGroup), 0);
  EXPECT_LT(list.GetBegPos(ssHaving), 0);
  EXPECT_EQ(U8(list.GetSQLSection(ssFrom)), "FROM T");
  EXPECT_GT(list.GetBegPos(ssUnion), 0);
}

// A relation without an alias is listed under its own name (A=A), and a derived table is listed as
// its bracketed SELECT. A column list after an alias, LATERAL, and ON, USING or NATURAL add
// nothing to an entry.
TEST(SqlFirebird3, AliasListKnowsEveryJoinForm) {
  const struct {
    const char16_t* SQL;
    const char16_t* Expected;
  } cases[] = {
      {u"SELECT * FROM A X FULL OUTER JOIN B Y ON X.I = Y.I", u"X=A|Y=B"},
      {u"SELECT * FROM A X FULL JOIN B Y ON X.I = Y.I RIGHT JOIN C Z ON Z.I = X.I", u"X=A|Y=B|Z=C"},
      {u"SELECT * FROM A NATURAL JOIN B", u"A=A|B=B"},
      {u"SELECT * FROM A X NATURAL LEFT JOIN B Y", u"X=A|Y=B"},
      {u"SELECT * FROM A X JOIN B Y USING (I) JOIN C Z USING (J)", u"X=A|Y=B|Z=C"},
      {u"SELECT * FROM A X CROSS JOIN LATERAL (SELECT * FROM B WHERE B.I = X.I) Y",
       u"X=A|Y=(SELECT * FROM B WHERE B.I = X.I)"},
      {u"SELECT * FROM A X LEFT JOIN LATERAL (SELECT 1 AS O FROM B) Y ON TRUE",
       u"X=A|Y=(SELECT 1 AS O FROM B)"},
      {u"SELECT * FROM (SELECT A, B FROM T) AS X (C, D) JOIN U ON U.C = X.C",
       u"X=(SELECT A, B FROM T)|U=U"},
      {u"SELECT * FROM (SELECT A FROM T) X (C), U", u"X=(SELECT A FROM T)|U=U"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.SQL));
    EXPECT_EQ(U8(Aliases(c.SQL)), U8(c.Expected));
  }
}
