// Near misses for every parser entry point: inputs one character (or one quote, comment or
// bracket) away from matching. Each row says what a reader of the statement expects; a finder
// that takes a keyword inside a name, a literal or a comment, or that misses a keyword right
// after a bracket or a comment, changes what a statement's section, parameter or row count is.
#include <gtest/gtest.h>

#include <functional>

#include "Classes.h"
#include "DA_Parse.h"
#include "DA_ParseExIdent.h"
#include "DA_ParseWords.h"
#include "SysUtils.h"
#include "section_fixture.h"

namespace {

using testsupport::U8;

using TFind = sqltest::TFinderFn;
using sqltest::Joined;
using sqltest::Section;

}  // namespace

TEST(SqlNearMiss, SectionFinders) {
  // The true flag asks for a select that is the statement itself, so SELECTED must not pass for
  // SELECT. The lambdas are locals of this test and outlive the loop that calls them through the
  // Find pointers.
  const TFind select = [](const String& S, Integer& B, Integer& E) {
    return FindSQLSelect(S, B, E, true, 0);
  };
  const TFind from = [](const String& S, Integer& B, Integer& E) { return FindSQLFrom(S, B, E); };
  const TFind where = [](const String& S, Integer& B, Integer& E) {
    return FindSQLWhere(S, B, E);
  };
  const TFind group = [](const String& S, Integer& B, Integer& E) {
    return FindSQLGroup(S, B, E);
  };
  const TFind having = [](const String& S, Integer& B, Integer& E) {
    return FindSQLHaving(S, B, E);
  };
  const TFind unions = [](const String& S, Integer& B, Integer& E) {
    return FindSQLUnion(S, B, E);
  };
  const TFind plan = [](const String& S, Integer& B, Integer& E) { return FindSQLPlan(S, B, E); };
  const TFind order = [](const String& S, Integer& B, Integer& E) {
    return FindSQLOrder(S, B, E);
  };
  const TFind rows = [](const String& S, Integer& B, Integer& E) {
    return FindRecordRows(S, B, E);
  };
  const TFind offset = [](const String& S, Integer& B, Integer& E) {
    return FindSQLOffset(S, B, E);
  };
  const TFind fetch = [](const String& S, Integer& B, Integer& E) {
    return FindSQLFetch(S, B, E);
  };
  const TFind forUpdate = [](const String& S, Integer& B, Integer& E) {
    return FindSQLForUpdate(S, B, E);
  };
  const TFind withLock = [](const String& S, Integer& B, Integer& E) {
    return FindSQLWithLock(S, B, E);
  };
  const TFind cte = [](const String& S, Integer& B, Integer& E) { return FindSQLCTE(S, B, E); };
  // Find points at one of the lambdas above, so rows for different finders can share one plain
  // table.
  struct Case {
    const char* Name;
    const TFind* Find;
    String SQL;
    String Expected;
  };
  // Rows are grouped by what hides or exposes a keyword. In "is distinct from is no from", the
  // FROM that follows IS DISTINCT is part of the comparison, so the section is "FROM T". Without
  // the IS, "DISTINCT FROM B" yields "FROM B". With IS at the very start there is no table FROM at
  // all.
  const Case cases[] = {
      // A keyword inside a name.
      {"where inside a name", &where, u"SELECT A FROM T WHERE_X", u"<none>"},
      {"where ending a name", &where, u"SELECT A FROM T X_WHERE", u"<none>"},
      {"where with a digit", &where, u"SELECT A FROM T WHERE1", u"<none>"},
      {"where after a dollar", &where, u"SELECT A FROM T$WHERE", u"<none>"},
      {"groupby in one word", &group, u"SELECT A FROM T GROUPBY A", u"<none>"},
      {"group by across a line break", &group, u"SELECT A FROM T GROUP\r\nBY A", u"GROUP\r\nBY A"},
      {"having inside a name", &having, u"SELECT HAVINGS FROM T", u"<none>"},
      {"union inside a name", &unions, u"SELECT A FROM UNIONS", u"<none>"},
      {"plans is no plan", &plan, u"SELECT A FROM PLANS", u"<none>"},
      {"orders by is no order by", &order, u"SELECT A FROM ORDERS BY_X", u"<none>"},
      {"rows inside a name", &rows, u"SELECT A FROM T WHERE XROWS = 1", u"<none>"},
      {"rows ending a name", &rows, u"SELECT NROWS FROM T", u"<none>"},
      {"offsets is no offset", &offset, u"SELECT OFFSETS FROM T", u"<none>"},
      {"fetched is no fetch", &fetch, u"SELECT FETCHED FROM T", u"<none>"},
      {"for updates is no for update", &forUpdate, u"SELECT A FROM T FOR UPDATES", u"<none>"},
      {"with locks is no with lock", &withLock, u"SELECT A FROM T WITH LOCKS", u"<none>"},
      {"withx is no with", &cte, u"WITHX AS (SELECT 1 FROM T) SELECT 1 FROM T", u"<none>"},
      {"selected is no select", &select, u"SELECTED A FROM T", u"<none>"},
      {"from inside a name", &from, u"SELECT FROMAGE FROM T", u"FROM T"},
      {"is distinct from is no from", &from, u"SELECT A FROM T WHERE A IS DISTINCT FROM B",
       u"FROM T"},
      {"is distinct from at the very start", &from, u"IS DISTINCT FROM B", u"<none>"},
      {"distinct from alone is a from", &from, u"DISTINCT FROM B", u"FROM B"},
      // A quoted keyword.
      {"double-quoted where", &where, u"SELECT \"WHERE\" FROM T", u"<none>"},
      {"single-quoted order by", &order, u"SELECT 'ORDER BY A' FROM T", u"<none>"},
      {"q-string hides from", &from, u"SELECT q'{FROM X}' AS A FROM T", u"FROM T"},
      {"doubled quote keeps the literal open", &where, u"SELECT 'it''s WHERE' FROM T",
       u"<none>"},
      {"after a doubled quote the keyword counts", &where,
       u"SELECT 'it''s' FROM T WHERE A = 'x''y'", u"WHERE A = 'x''y'"},
      {"doubled double quote in a name", &where, u"SELECT \"A\"\"WHERE\" FROM T", u"<none>"},
      // A comment hiding or neighbouring a clause.
      {"line comment hides where", &where, u"SELECT A FROM T -- WHERE A = 1", u"<none>"},
      {"slash comment hides order", &order, u"SELECT A FROM T // ORDER BY A", u"<none>"},
      {"block comment hides group by", &group, u"SELECT A FROM T /* GROUP BY A */", u"<none>"},
      {"where on the line after a comment", &where, u"SELECT A FROM T -- x\nWHERE A = 1",
       u"WHERE A = 1"},
      {"where right after a block comment", &where, u"SELECT A FROM T /* x */WHERE A = 1",
       u"WHERE A = 1"},
      {"keyword split by a comment is two words", &order, u"SELECT A FROM T ORDER/**/BY A",
       u"ORDER/**/BY A"},
      {"unclosed block comment hides the rest", &where, u"SELECT A FROM T /* WHERE A = 1",
       u"<none>"},
      // Brackets.
      {"where right after a bracket", &where, u"SELECT (A)FROM T WHERE(A = 1)", u"WHERE(A = 1)"},
      {"from right after a bracket", &from, u"SELECT (A)FROM T", u"FROM T"},
      {"order by in a nested sub-select", &order,
       u"SELECT A FROM T WHERE A IN (SELECT B FROM U WHERE (C = 1) ORDER BY B)", u"<none>"},
      {"where ends at order after nested brackets", &where,
       u"SELECT A FROM T WHERE ((A = 1) OR (B IN (1, (2)))) ORDER BY A",
       u"WHERE ((A = 1) OR (B IN (1, (2))))"},
      {"plan brackets", &plan, u"SELECT A FROM T PLAN (T ORDER IX) ORDER BY A",
       u"PLAN (T ORDER IX)"},
      {"unclosed bracket hides the rest", &order, u"SELECT (A FROM T ORDER BY A", u"<none>"},
      {"square brackets", &where, u"SELECT A[1] FROM T WHERE B[2] = 1", u"WHERE B[2] = 1"},
      // Row limits next to each other.
      {"rows after order", &rows, u"SELECT A FROM T ORDER BY A ROWS 5", u"ROWS 5"},
      {"the rows of offset are not a rows section", &rows,
       u"SELECT A FROM T OFFSET 5 ROWS", u"<none>"},
      {"offset ends at fetch", &offset, u"SELECT A FROM T OFFSET 5 ROWS FETCH FIRST 1 ROW ONLY",
       u"OFFSET 5 ROWS"},
      {"for update ends at with lock", &forUpdate, u"SELECT A FROM T FOR UPDATE OF A WITH LOCK",
       u"FOR UPDATE OF A"},
      {"with lock at the end", &withLock, u"SELECT A FROM T FOR UPDATE WITH LOCK;", u"WITH LOCK"},
  };
  // SCOPED_TRACE tags each failure with the row name, so one bad row does not hide the others. U8
  // turns both sides into UTF-8 so that gtest can print them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(U8(Section(c.SQL, *c.Find)), U8(c.Expected));
  }
}

// Each row runs four classifiers on the same text, and at most one of them may answer true. The
// keywords count only as the statement's first words, skipping comments and line breaks, and only
// as whole words: "EXECUTE BLOCKS" and "EXECUTEBLOCK" are no block.
TEST(SqlNearMiss, StatementKinds) {
  struct Case {
    const char* Name;
    String SQL;
    bool Insert, Ddl, ExecBlock, ExecProc;
  };
  const Case cases[] = {
      {"insert into", u"INSERT INTO T VALUES (1)", true, false, false, false},
      {"insert and into apart", u"/* c */ insert\r\n  into T VALUES (1)", true, false, false, false},
      {"insertinto", u"INSERTINTO T VALUES (1)", false, false, false, false},
      {"upsert", u"UPSERT INTO T VALUES (1)", false, false, false, false},
      {"insert not first", u"SELECT 1 FROM T; INSERT INTO T VALUES (1)", false, false, false,
       false},
      {"create procedure", u"CREATE PROCEDURE P AS BEGIN END", false, true, false, false},
      {"create or alter trigger", u"create or alter trigger X for T before insert as begin end",
       false, true, false, false},
      {"recreate procedure", u"RECREATE PROCEDURE P AS BEGIN END", false, true, false, false},
      {"create table named procedure_log", u"CREATE TABLE PROCEDURE_LOG (A INTEGER)", false, false,
       false, false},
      {"create procedures", u"CREATE PROCEDURES", false, false, false, false},
      {"execute block", u"EXECUTE BLOCK AS BEGIN END", false, false, true, false},
      {"execute block after a comment", u"-- run\r\nEXECUTE /* x */ BLOCK AS BEGIN END", false,
       false, true, false},
      {"execute blocks", u"EXECUTE BLOCKS", false, false, false, false},
      {"executeblock", u"EXECUTEBLOCK AS BEGIN END", false, false, false, false},
      {"execute procedure", u"EXECUTE PROCEDURE P", false, false, false, true},
      {"execute procedures", u"EXECUTE PROCEDURES", false, false, false, false},
      {"execute statement", u"EXECUTE STATEMENT 'SELECT 1 FROM T'", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(IsSQLInsertInto(c.SQL), c.Insert);
    EXPECT_EQ(IsTriggerOrProcedureDDL(c.SQL), c.Ddl);
    // rb, re, cb and ce only receive results, so they get no start value. b and e start at 0
    // because the finders write them.
    Integer b = 0, e = 0, rb, re, cb, ce;
    EXPECT_EQ(FindExecuteBlock(c.SQL, b, e, rb, re, cb, ce), c.ExecBlock);
    // The block finder has just written the range, either with the block's position or with -1.
    // Resetting it gives the procedure finder the same start as the block finder.
    b = e = 0;
    EXPECT_EQ(FindExecuteProc(c.SQL, b, e), c.ExecProc);
  }
}

// Passing selB and selE as 0 gives no select range, so the finder locates the select list itself.
TEST(SqlNearMiss, FirstAndSkip) {
  struct Case {
    const char* Name;
    String SQL;
    String First, Skip;  // trimmed, "<none>" when absent
  };
  const Case cases[] = {
      {"first n", u"SELECT FIRST 5 A FROM T", u"FIRST 5", u"<none>"},
      {"first right before a bracket", u"SELECT FIRST(5) A FROM T", u"FIRST(5)", u"<none>"},
      {"firstname is a column", u"SELECT FIRSTNAME FROM T", u"<none>", u"<none>"},
      {"skipped is a column", u"SELECT SKIPPED, A FROM T", u"<none>", u"<none>"},
      {"quoted first is a column", u"SELECT \"FIRST\" FROM T", u"<none>", u"<none>"},
      {"first after a comment", u"SELECT /* top */ FIRST 1 A FROM T", u"FIRST 1", u"<none>"},
      {"first without a value is a column", u"SELECT FIRST FROM T", u"<none>", u"<none>"},
      {"skip then first", u"SELECT SKIP 2 FIRST 3 A FROM T", u"FIRST 3", u"SKIP 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Integer fb, fe, sb, se, selB = 0, selE = 0;
    FindSQLFirstAndSkip(c.SQL, fb, fe, sb, se, selB, selE);
    // fb is positive only when FIRST was found. The range carries the blanks around the section,
    // so it is trimmed before comparing: "SELECT FIRST(5) A" gives "FIRST(5)".
    EXPECT_EQ(U8(fb > 0 ? Trim(SubStrings(c.SQL, fb, fe)) : String(u"<none>")), U8(c.First));
    EXPECT_EQ(U8(sb > 0 ? Trim(SubStrings(c.SQL, sb, se)) : String(u"<none>")), U8(c.Skip));
  }
}

// Only the list of parameter names that MakeServerSQL collects is checked. Names in literals,
// quoted names, q-strings and comments are ignored, including the rest of the text after an
// unclosed block comment. A bare "?" gets the generated name PRM_0.
TEST(SqlNearMiss, ServerSQLParameters) {
  struct Case {
    const char* Name;
    String Client;
    String Params;  // joined by "|"
  };
  const Case cases[] = {
      {"parameter after a doubled quote", u"SELECT A FROM T WHERE B = 'it'':X' AND C = :P",
       u"P"},
      {"parameter in a q-string", u"SELECT q'{:X}' FROM T WHERE C = :P", u"P"},
      {"parameter in a quoted name", u"SELECT \"A:X\" FROM T WHERE C = :P", u"P"},
      {"parameter after a block comment", u"SELECT A FROM T WHERE C = /*c*/:P", u"P"},
      {"parameter before a line comment", u"SELECT A FROM T WHERE C = :P -- note :Q", u"P"},
      {"parameter before a block comment", u"SELECT A FROM T WHERE C = :P/* :Q */", u"P"},
      {"parameter in an unclosed comment", u"SELECT A FROM T /* WHERE C = :P", u""},
      {"question mark in a literal", u"SELECT '?' FROM T WHERE C = ?", u"PRM_0"},
      {"parameter in brackets", u"SELECT A FROM T WHERE C IN ((:P), (:Q))", u"P|Q"},
      {"parameter in a nested bracket", u"SELECT A FROM T WHERE C = F((:P))", u"P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStringList params;
    String server;
    Integer commentLen = 0;
    // u':' is the prefix that marks a named parameter in the client text.
    MakeServerSQL(c.Client, &params, nullptr, nullptr, server, u':', true, commentLen, false);
    // Joined puts the names together with "|", so "P|Q" means two parameters in order.
    EXPECT_EQ(U8(Joined(params)), U8(c.Params));
  }
}

TEST(SqlNearMiss, ClientSQLNameComments) {
  struct Case {
    String Server;
    String Client;
  };
  const Case cases[] = {
      {u"A = ?/* P */ AND B = 1", u"A = :P AND B = 1"},
      {u"A = ?/* P */)", u"A = :P )"},
      {u"A = '?/* P */'", u"A = '?/* P */'"},      // inside a literal
      {u"A = \"?/* P */\"", u"A = \"?/* P */\""},  // inside a quoted name
      {u"A = 1 -- ?/* P */\r\n", u"A = 1 -- ?/* P */\r\n"},  // inside a line comment
  };
  for (const Case& c : cases) {
    // The rows have no name, so the server text itself labels a failure.
    SCOPED_TRACE(U8(c.Server));
    String client;
    MakeClientSQL(c.Server, client, u':');
    EXPECT_EQ(U8(client), U8(c.Client));
  }
}

// Each ALIAS=RELATION line maps an alias to its table, and a table without an alias maps to
// itself. JOINS and LEFTY are names, not join words. A JOIN inside quotes or a comment adds no
// relation, and bracketed ON conditions do not cut the join chain.
TEST(SqlNearMiss, RelationAliases) {
  struct Case {
    String SQL;
    String Expected;  // ALIAS=RELATION lines joined by "|"
  };
  const Case cases[] = {
      {u"SELECT * FROM JOINS J", u"J=JOINS"},
      {u"SELECT * FROM T LEFTY", u"LEFTY=T"},
      {u"SELECT * FROM \"JOIN\" J", u"J=\"JOIN\""},
      {u"SELECT * FROM T /* JOIN U */ WHERE 1 = 1", u"T=T"},
      {u"SELECT * FROM T JOIN U ON (T.A = (U.A)) JOIN V ON 1 = 1", u"T=T|U=U|V=V"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.SQL));
    TStringList list;
    GetRelAliasList(c.SQL, &list);
    EXPECT_EQ(U8(Joined(list)), U8(c.Expected));
  }
}

// getLitSafePos gives the 1-based position of C at or after the start, passing over quoted text as
// the two flags ask, and 0 when there is none. In "'a'',b',c" the doubled quote keeps the literal
// open, so the comma at 5 is inside it and the answer is 8.
TEST(SqlNearMiss, LiteralSafeSearches) {
  struct Case {
    const char* Name;
    Char C;
    String S;
    bool SkipDouble, SkipSingle;
    Integer Pos;
  };
  const Case cases[] = {
      {"after a doubled single quote", u',', u"'a'',b',c", true, true, 8},
      {"inside single quotes when not skipped", u',', u"'a,b',c", true, false, 3},
      {"after a doubled double quote", u',', u"\"a\"\",b\",c", true, true, 8},
      {"none", u',', u"'a,b'", true, true, 0},
      {"at the first character", u',', u",a", true, true, 1},
      {"at the last character", u',', u"a,", true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every search starts at position 1, so a match on the first character is reported as 1, not
    // 0.
    EXPECT_EQ(getLitSafePos(c.C, c.S, 1, c.SkipDouble, c.SkipSingle), c.Pos);
  }
  // Round brackets too.
  EXPECT_EQ(getLitsRoundSafePos(u',', u"(a,b),c", 1), 6);
  EXPECT_EQ(getLitsRoundSafePos(u',', u"((a),b)", 1), 0);
  // Only a whole word counts. The AND inside BRAND at 3 is skipped, and the answer is the
  // standalone AND at 7.
  EXPECT_EQ(getLitsRoundSafeStrPos(u"AND", u"BRAND AND X", 1, false, true), 7);
  // The first AND is in a literal, the second in brackets, the third in a line comment. Only the
  // one after CR LF, at 21, counts.
  EXPECT_EQ(getLitsRoundSafeStrPos(u"AND", u"'AND' (AND) -- AND\r\nAND", 1, false, true), 21);
}

// ExtractListLinkParam looks for NAME=VALUE entries separated by ";". The name matches only as a
// whole name and in any case. A quoted value loses its quotes and its doubled quotes: 'a'';b'
// reads as a';b. A name with no "=" is found with an empty value.
TEST(SqlNearMiss, ListLinkParameters) {
  struct Case {
    const char* Name;
    String S;
    // The trailing underscore keeps the field apart from the row label Name.
    String Name_;
    String Value;  // "<none>" when the parameter is not there
  };
  const Case cases[] = {
      {"a longer name first", u"LENGTH=5;LEN=3", u"LEN", u"3"},
      {"a name ending in the name", u"XLEN=1", u"LEN", u"<none>"},
      {"a name inside a value", u"A='LEN=9';LEN=2", u"LEN", u"2"},
      {"doubled quote inside a value", u"P='a'';b';Q", u"P", u"a';b"},
      {"blanks around the separator", u"P = 'x' ; Q", u"Q", u""},
      {"another case", u"len=4", u"LEN", u"4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Integer b = 0, e = 0;
    bool term = false;
    String v;
    // b, term and e are outputs that these rows do not check.
    const bool found = ExtractListLinkParam(c.S, c.Name_, b, term, v, e);
    EXPECT_EQ(U8(found ? v : String(u"<none>")), U8(c.Value));
  }
}

// A finder that finds nothing says so, rather than handing back an empty word as if it were
// one.
TEST(SqlNearMiss, WordFindersAnswerNone) {
  // "junk" in v and b = 1 show that a miss overwrites all three outputs: the value is cleared and
  // both ends become -1.
  Integer b = 1, e = 0;
  String v = u"junk";
  EXPECT_FALSE(GetSQLValue(u"  ", b, e, v, u':', false));
  EXPECT_EQ(v, u"");
  EXPECT_EQ(b, -1);
  EXPECT_EQ(e, -1);
  b = 1;
  e = 0;
  // A value has to start with something like a number or a parameter, so a bare name such as X
  // gives none.
  EXPECT_FALSE(GetSQLValue(u" X + 1", b, e, v, u':', false));
  EXPECT_EQ(b, -1);
  b = 1;
  String lit = u"junk";
  // The only quote is inside a line comment, so there is no literal to return.
  EXPECT_FALSE(GetNextLiteral(u"A = 1 -- 'x'", b, e, lit, false));
  b = 1;
  EXPECT_FALSE(GetNextLiteral(u"", b, e, lit, false));

  // Past the last item a list reader gives nothing more.
  Integer pos = 1;
  // pos is shared by both calls, and each read moves it past the item it returned, so the second
  // call yields "b".
  EXPECT_EQ(U8(ExtractListItems(u"a,b", pos, false, false, false, true, u",")), "a");
  EXPECT_EQ(U8(ExtractListItems(u"a,b", pos, false, false, false, true, u",")), "b");
  TStringList fields;
  // The blank entry and the empty entry after the last ";" are dropped, not kept as empty fields.
  ExtractFieldsIntoList(u"A; ;B;", &fields, false);
  EXPECT_EQ(U8(Joined(fields)), "A|B");

  // A section finder whose keyword is absent gives no section at all.
  String s = u"SELECT A FROM T";
  // Both overloads are checked: the text form gives "" and the position form gives -1 for both
  // ends.
  EXPECT_EQ(U8(GetSQLWhere(s)), "");
  Integer wb = 0, we = 0;
  GetSQLWhere(s, wb, we);
  EXPECT_EQ(wb, -1);
  EXPECT_EQ(we, -1);
  // The item reader at the end of the text.
  pos = 5;
  String item = u"junk";
  // Position 5 lies past the last character of "A B ", so the reader yields an empty item and
  // overwrites "junk".
  GetItem(u"A B ", pos, 0, item);
  EXPECT_EQ(U8(item), "");
}

TEST(SqlNearMiss, TextHelpers) {
  // A double-quoted name is kept only outside brackets; what is inside brackets goes.
  EXPECT_EQ(U8(StripLitsAndRounds(u"a \"q\" (\"r\") b", true, false)), "a \"q\"  b");
  // The doubled quote keeps the literal open, so the "(" inside it opens no bracket, and the whole
  // literal is removed.
  EXPECT_EQ(U8(StripLitsAndRounds(u"a 'x''(' b", true, false)), "a  b");
  // With the second flag set, what is left is upper-cased.
  EXPECT_EQ(U8(StripLitsAndRounds(u"a ((b) \"c\") d", true, true)), "A  D");
  // Every entry of a field list, the last one too; empty entries are skipped.
  struct Case {
    // Dialect 1 and dialect 3 both give "A, B" for plain names.
    Integer Dialect;
    String Fields;
    String Expected;
  };
  // Unquoted names are upper-cased and joined with ", ". A quoted name keeps its case and its
  // inner ";": "a;\"b;c\";d" gives A, "b;c", D.
  const Case cases[] = {
      {3, u"A;B", u"A, B"},   {3, u"A", u"A"},         {3, u"A;", u"A"},
      {3, u";A", u"A"},       {3, u"", u""},           {3, u"a;\"b;c\";d", u"A, \"b;c\", D"},
      {1, u"A;B", u"A, B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.Fields));
    EXPECT_EQ(U8(mkFldLst(c.Dialect, c.Fields, false)), U8(c.Expected));
  }
}

// "%" matches any run, "_" exactly one character, and "\\" makes the next "%" literal. "%bc" must
// reach the end of the text, so "abcbc" matches through its last "bc" while "abcb" fails.
TEST(SqlNearMiss, LikePatterns) {
  struct Case {
    String Text, Pattern;
    bool Match;
  };
  const Case cases[] = {
      {u"abc", u"abc%", true},     {u"abc", u"abc%%", true},  {u"abc", u"ab", false},
      {u"abc", u"%c", true},       {u"abc", u"%b", false},    {u"abc", u"a_c", true},
      {u"ac", u"a_c", false},      {u"a%c", u"a\\%c", true},  {u"abc", u"a\\%c", false},
      {u"ABC", u"a%", true},       {u"", u"%", true},         {u"", u"_", false},
      {u"abcbc", u"%bc", true},    {u"abcb", u"%bc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.Text + u" LIKE " + c.Pattern));
    // The true flag makes the match ignore case, which the upper-case text against "a%" rows rely
    // on.
    EXPECT_EQ(LikeCompare(c.Text, c.Pattern, true, u'\\'), c.Match);
  }
  // With case folding off, "ABC" no longer matches "a%".
  EXPECT_FALSE(LikeCompare(u"ABC", u"a%", false, u'\\'));
}

// The search words of a text whose number or ordinal word is not set: no empty word is added
// in its place (an empty search word would match every record).
TEST(SqlNearMiss, SearchWordsWithoutNumberWordsAreNeverEmpty) {
  // Every number and ordinal word is set empty, and the texts below are built from digits,
  // ordinals and symbols. Each text must still yield at least one word, and no word may be empty.
  TDA_ParseWordList p;
  p.SetMaxWordLen(20);
  p.SetNumber_Zero(u"");
  p.SetNumber_One(u"");
  p.SetNumber_Twenty(u"");
  p.SetNumber_Hundred(u"");
  p.SetNumber_Thousand(u"");
  p.SetNumber_Million(u"");
  p.SetNumber_First(u"");
  p.SetNumber_Fourth(u"");
  for (const char16_t* text : {u"21", u"1st 4th", u"1000000", u"0", u"100 & 1", u"#1", u"1%"}) {
    SCOPED_TRACE(U8(text));
    TStringList list;
    p.Execute(text, &list);
    EXPECT_GT(list.Count(), 0);
    // Streaming i names the entry that came out empty.
    for (Integer i = 0; i < list.Count(); ++i) EXPECT_FALSE(list.Strings(i).empty()) << i;
  }
}
