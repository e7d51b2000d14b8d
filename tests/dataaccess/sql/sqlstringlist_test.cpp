// SQL text list: lazy section positions, change handling, assignment, parsed information and
// the row-count statement.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "DA_SQLStringList.h"
#include "Exceptions.h"
#include "SysUtils.h"

namespace {

using testsupport::U8;

// Shows the stored positions and answers the hooks the way a statement's list would.
class TTestSQLList : public TDA_SQLStringList {
public:
  // Reads the stored start position without locating anything: 0 means the section has not been
  // looked for yet, and -1 means it was looked for and is absent.
  Integer RawBeg(Integer i) const { return FBegPos[i]; }
  // Value returned by GetExecBlockSupported; the count tests set it to true to get the
  // derived-table form of the row-count statement.
  bool ExecBlocks = false;
  // Answers for GetParamInfo by parameter name. A missing name yields an empty Info and false.
  std::map<String, String> ParamTypes;
  // Answers for GetFieldInfo by column index. The number of entries also lets a star select list
  // be expanded, and a VARCHAR width sets the key width of that column in a DISTINCT count.
  std::map<Integer, String> FieldTypes;
  // Counts calls to SysFieldNamesRefine, so a test can check that the refine hook runs once.
  Integer Refines = 0;
  bool GetExecBlockSupported() override { return ExecBlocks; }
  bool GetParamInfo(const String& Name, String& Info) override {
    auto it = ParamTypes.find(Name);
    Info = it == ParamTypes.end() ? String() : it->second;
    return it != ParamTypes.end();
  }
  bool GetFieldInfo(Integer Index, String& Info) override {
    auto it = FieldTypes.find(Index);
    Info = it == FieldTypes.end() ? String() : it->second;
    return it != FieldTypes.end();
  }
  // Macro hook: every <<TAB>> in the text becomes CUSTOMER, so the parsed text shows whether
  // substitution ran.
  void DoMacroSubstitute(const String& SQL, String& Result) override {
    Result = StringReplace(SQL, u"<<TAB>>", u"CUSTOMER", {rfReplaceAll});
  }
  // Adds one alias that records how many fields the hook was given, for example refined=2 for a
  // two-column select list.
  void SysFieldNamesRefine(TDA_StringList* Fields, TDA_StringList* Aliases) override {
    ++Refines;
    Aliases->Add(u"refined=" + IntToStr(Fields->Count()));
  }
};

// Line break that Text() puts after each line; expected texts are built with it.
const Char* const CRLF = u"\r\n";

}  // namespace

// Positions are 1-based: in "SELECT A FROM T" the word FROM starts at zero-based 9, so GetBegPos
// gives 10, and SELECT gives 1.
TEST(SQLStringList, PositionsAreLocatedOnceAndForgottenOnChange) {
  TTestSQLList sql;
  sql.SetText(u"SELECT A FROM T");
  // Before any query the WHERE slot still holds 0, meaning not located.
  EXPECT_EQ(sql.RawBeg(ssWhere), 0);
  EXPECT_EQ(sql.GetBegPos(ssWhere), -1);
  EXPECT_EQ(sql.GetEndPos(ssWhere), -1);
  // The query stored -1, so the next read does not search again.
  EXPECT_EQ(sql.RawBeg(ssWhere), -1);
  EXPECT_EQ(sql.RawBeg(ssOrder), 0);  // only what was asked for is located
  EXPECT_EQ(sql.GetBegPos(ssFrom), 10);
  // A SELECT implies that there is no execute block or procedure.
  EXPECT_EQ(sql.GetBegPos(ssSelect), 1);
  // Locating SELECT also settles both execute kinds as absent (-1) without a query of their own.
  EXPECT_EQ(sql.RawBeg(ssExecBlock), -1);
  EXPECT_EQ(sql.RawBeg(ssExecProc), -1);
  sql.Add(u"WHERE B = 1");
  // Adding a line resets every section slot back to 0, so each section is searched again in the
  // new text.
  for (Integer i = ssSelect; i <= ssHighSQLSection; ++i) EXPECT_EQ(sql.RawBeg(i), 0) << i;
  EXPECT_EQ(U8(sql.GetSQLSection(ssWhere)), "WHERE B = 1");
  EXPECT_EQ(U8(sql.GetSQLSection(ssOrder)), "");

  try {
    // ssSQL has no position slot, so asking for it raises this message.
    sql.GetBegPos(ssSQL);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Invalid SQL PosData index");
  }
  // 19 lies outside the section range and raises the same kind of error.
  EXPECT_THROW(sql.GetEndPos(19), Exception);
  // Union parts by number are not supported and return a marker text instead of raising.
  EXPECT_EQ(U8(sql.GetUnionSection(ssUnion, 1)), "<unsupported feature>");
  try {
    // Custom sorting raises, whatever comparer is given.
    sql.CustomSort(nullptr);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Unsupported");
  }
}

// Before the bracket, FROM in "SELECT A, B, C FROM T" is at zero-based 15, so it reads as 16.
TEST(SQLStringList, ASectionIsFoundInTheCurrentTextInsideAnUpdateBracket) {
  // Inside an update bracket a changed line announces nothing yet; sections are still looked
  // for in the text as it now stands.
  TTestSQLList sql;
  sql.SetText(u"SELECT A, B, C FROM T\r\nWHERE X = 1\r\nORDER BY A");
  EXPECT_EQ(sql.GetBegPos(ssFrom), 16);
  sql.BeginUpdate();
  sql.SetStrings(0, u"SELECT A FROM T");
  EXPECT_EQ(U8(sql.GetSQLSection(ssWhere)), "WHERE X = 1");
  EXPECT_EQ(U8(sql.GetSQLSection(ssOrder)), "ORDER BY A");
  sql.EndUpdate();
  // After EndUpdate the shorter first line puts FROM at 10, not at the old 16.
  EXPECT_EQ(sql.GetBegPos(ssFrom), 10);
}

TEST(SQLStringList, EveryLineEditIsSeenBySectionsAndTheParse) {
  // Sections located and a parse made before an edit never answer for the text after it: the
  // list answers as a fresh list given the edited text does.
  const String Lines = u"SELECT A FROM T\r\nWHERE X = 1\r\nORDER BY A\r\n/* note */";
  using TEdit = std::function<void(TTestSQLList&)>;
  // Each kind of line edit runs on its own fresh list, so one edit cannot hide another.
  const std::pair<const char*, TEdit> Edits[] = {
      {"Put", [](TTestSQLList& L) { L.SetStrings(1, u"WHERE XYZ = 12345"); }},
      {"Insert", [](TTestSQLList& L) { L.Insert(1, u"JOIN U ON U.I = T.I"); }},
      {"Delete", [](TTestSQLList& L) { L.Delete(1); }},
      {"Move", [](TTestSQLList& L) { L.Move(3, 0); }},
      {"Move down", [](TTestSQLList& L) { L.Move(1, 2); }},
  };
  for (const auto& [Name, Edit] : Edits) {
    SCOPED_TRACE(Name);
    TTestSQLList L;
    L.SetText(Lines);
    // Locates every section and builds the parse first, so cached positions and parsed text exist
    // before the edit.
    for (Integer i = ssLowSQLSection + 1; i <= ssHighSQLSection; ++i) L.GetSQLSection(i);
    L.GetParsedSQLInfo();
    Edit(L);
    TTestSQLList Fresh;
    // A second list given the edited text supplies the expected answers. Any stale cache in L
    // would show up as a mismatch.
    Fresh.SetText(L.Text());
    for (Integer i = ssLowSQLSection + 1; i <= ssHighSQLSection; ++i)
      EXPECT_EQ(U8(L.GetSQLSection(i)), U8(Fresh.GetSQLSection(i))) << "section " << i;
    EXPECT_EQ(U8(L.GetParsedSQLInfo()->ParsedSQL()), U8(Fresh.GetParsedSQLInfo()->ParsedSQL()));
  }
  // After a move the text as it was before the move is a change again.
  TTestSQLList L;
  L.SetText(Lines);
  L.Move(1, 2);
  L.SetText(Lines);
  // Text() ends every line with CRLF, including the last one.
  EXPECT_EQ(U8(L.Text()), U8(Lines + CRLF));
  EXPECT_EQ(U8(L.GetSQLSection(ssWhere)), "WHERE X = 1");
}

// For both the plain and the dictionary kind, a real move must fire OnChange and OnActuallyChanged
// once each and raise the version by exactly one.
TEST(SQLStringList, AMoveIsAnnouncedOnceAsAChange) {
  for (const bool Dictionary : {false, true}) {
    SCOPED_TRACE(Dictionary ? "dictionary" : "plain");
    TDA_StringList L;
    // Storing links is what makes the list a dictionary, as the next assertion checks.
    if (Dictionary) L.SetStoresLinks(true);
    L.SetText(u"A=1\r\nB=2\r\nC=3");
    ASSERT_EQ(L.IsDictionary(), Dictionary);
    Integer Changes = 0, Actually = 0;
    L.SetOnChange([&](TObject*) { ++Changes; });
    L.SetOnActuallyChanged([&](TObject*) { ++Actually; });
    const Integer Version = L.CurVersion();
    // Moving the first line to the end gives the order B, C, A.
    L.Move(0, 2);
    EXPECT_EQ(U8(L.CommaText()), "B=2,C=3,A=1");
    EXPECT_EQ(L.CurVersion(), Version + 1);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Actually, 1);
    // Moving an item onto its own index changes nothing, so the version and both counters stay the
    // same.
    L.Move(1, 1);  // no move: nothing to announce
    EXPECT_EQ(L.CurVersion(), Version + 1);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Actually, 1);
  }
}

TEST(SQLStringList, SectionsOfStatementKinds) {
  struct Case {
    const char* Name;
    String Text;
    Integer Index;
    String Section;
  };
  // Each case gives a statement, a section index and the exact text GetSQLSection returns for it.
  // The empty string means the section is absent, for example SELECT inside an execute block or
  // FIRST outside a select.
  const Case cases[] = {
      {"select after a cte", u"WITH X AS (SELECT A FROM T)\r\nSELECT DISTINCT A FROM X", ssSelect,
       u"SELECT DISTINCT A"},
      {"distinct after a cte", u"WITH X AS (SELECT A FROM T)\r\nSELECT DISTINCT A FROM X",
       ssSelDistinct, u"DISTINCT"},
      {"distinct", u"SELECT DISTINCT A FROM T", ssSelDistinct, u"DISTINCT"},
      {"cte", u"WITH X AS (SELECT A FROM T)\r\nSELECT A FROM X", ssCTE,
       u"WITH X AS (SELECT A FROM T)"},
      {"first", u"SELECT FIRST 5 SKIP 2 A FROM T", ssSelFirst, u"FIRST 5"},
      {"skip", u"SELECT FIRST 5 SKIP 2 A FROM T", ssSelSkip, u"SKIP 2"},
      {"no first outside a select", u"EXECUTE PROCEDURE P", ssSelFirst, u""},
      {"execute procedure", u"EXECUTE PROCEDURE P(1)", ssExecProc, u"EXECUTE"},
      {"execute block", u"EXECUTE BLOCK RETURNS (A INT) AS BEGIN SUSPEND; END", ssExecBlock,
       u"EXECUTE BLOC"},
      {"returns list", u"EXECUTE BLOCK RETURNS (A INT) AS BEGIN SUSPEND; END", ssReturns,
       u"(A INT"},
      {"body", u"EXECUTE BLOCK RETURNS (A INT) AS BEGIN SUSPEND; END", ssCodeBegEnd,
       u"BEGIN SUSPEND;"},
      {"no select in an execute block", u"EXECUTE BLOCK AS BEGIN SELECT 1 FROM T INTO :X; END",
       ssSelect, u""},
      {"rows", u"SELECT A FROM T ORDER BY A ROWS 1 TO 10", ssRecRows, u"ROWS 1 TO 10"},
      {"for update", u"SELECT A FROM T FOR UPDATE WITH LOCK", ssForUpdate, u"FOR UPDATE"},
      {"group", u"SELECT A FROM T GROUP BY A HAVING COUNT(*) > 1", ssGroup, u"GROUP BY A"},
      {"having", u"SELECT A FROM T GROUP BY A HAVING COUNT(*) > 1", ssHaving,
       u"HAVING COUNT(*) > 1"},
      {"union", u"SELECT A FROM T UNION SELECT B FROM U", ssUnion, u"UNION SELECT B FROM U"},
      {"plan", u"SELECT A FROM T PLAN (T NATURAL)", ssPlan, u"PLAN (T NATURAL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestSQLList sql;
    sql.SetText(c.Text);
    EXPECT_EQ(sql.GetSQLSection(c.Index), c.Section);
  }
}

TEST(SQLStringList, FirstSkipAndRowsValues) {
  TTestSQLList sql;
  // GetSQLFirstAndSkip strips one outer pair of parentheses, so (10) gives 10.
  sql.SetText(u"SELECT FIRST (10) SKIP 5 A FROM T");
  String first, skip, text;
  sql.GetSQLFirstAndSkip(first, skip);
  EXPECT_EQ(U8(first), "10");
  EXPECT_EQ(U8(skip), "5");
  Integer b, e;
  // The position form returns the 1-based start of the span after SELECT, with its spaces. The
  // span starts at zero-based 6, which is 7 here.
  sql.GetSQLFirstAndSkip(b, e, text);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(U8(text), " FIRST (10) SKIP 5 ");

  // Only the outermost pair is removed: ((1) + (2)) gives (1) + (2), and there is no SKIP, so skip
  // is empty.
  sql.SetText(u"SELECT FIRST ((1) + (2)) A FROM T");
  sql.GetSQLFirstAndSkip(first, skip);
  EXPECT_EQ(U8(first), "(1) + (2)");
  EXPECT_EQ(U8(skip), "");

  sql.SetText(u"SELECT A FROM T");
  // Without FIRST or SKIP the start is -1 and the text is empty.
  sql.GetSQLFirstAndSkip(b, e, text);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(U8(text), "");

  String r1, r2;
  // The ROWS bounds come back in upper case (:b gives :B). A single bound leaves the second one
  // empty, and no ROWS clause leaves both empty.
  sql.SetText(u"select a from t rows :b to :e");
  sql.GetRecordRows(r1, r2);
  EXPECT_EQ(U8(r1), ":B");
  EXPECT_EQ(U8(r2), ":E");
  sql.SetText(u"select a from t rows 5");
  sql.GetRecordRows(r1, r2);
  EXPECT_EQ(U8(r1), "5");
  EXPECT_EQ(U8(r2), "");
  sql.SetText(u"select a from t");
  sql.GetRecordRows(r1, r2);
  EXPECT_EQ(U8(r1), "");
}

// In "SELECT A\r\nFROM T" the CRLF counts as two characters, so FROM starts at zero-based 10 and
// reads as 11.
TEST(SQLStringList, SameTextAgainChangesNothing) {
  TTestSQLList sql;
  Integer changes = 0, actual = 0;
  sql.SetText(u"SELECT A\r\nFROM T");
  sql.SetOnChange([&](TObject*) { ++changes; });
  sql.SetOnActuallyChanged([&](TObject*) { ++actual; });
  EXPECT_EQ(sql.GetBegPos(ssFrom), 11);
  TDA_ParsedSQLInfo* info = sql.GetParsedSQLInfo();
  const Integer version = sql.CurVersion();
  // Trailing spaces and blank lines do not count as a change: no events fire, the version stays
  // the same, the located FROM stays at 11 and the parsed information object is kept.
  sql.SetText(u"SELECT A\r\nFROM T  \r\n\r\n");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(actual, 0);
  EXPECT_EQ(sql.CurVersion(), version);
  EXPECT_EQ(sql.RawBeg(ssFrom), 11);
  EXPECT_EQ(sql.GetParsedSQLInfo(), info);
  // A real change fires the events, resets the located position to 0 and drops the parsed
  // information.
  sql.SetText(u"SELECT B\r\nFROM T");
  EXPECT_GT(changes, 0);
  EXPECT_GE(actual, 1);
  EXPECT_EQ(sql.RawBeg(ssFrom), 0);
  EXPECT_FALSE(sql.HasParsedSQLInfo());
}

TEST(SQLStringList, JoinLinksAssignAndOverride) {
  TTestSQLList a;
  a.SetText(u"SELECT A FROM T WHERE B = :B");
  const Integer v0 = a.CurVersion();
  // Adding a join link raises the version even though the text is unchanged, so the SQL is built
  // again.
  a.JoinLinks()->Add(u"T.B=U.B");
  EXPECT_GT(a.CurVersion(), v0);  // the SQL is to be made again
  // WHERE in "SELECT A FROM T WHERE B = :B" starts at zero-based 16, which is 17.
  EXPECT_EQ(a.GetBegPos(ssWhere), 17);

  TTestSQLList b;
  const Integer bv = b.CurVersion();
  // Assign copies the text, the join links and the position slots as they are. WHERE stays located
  // at 17, ORDER stays at 0 (not located), and the target's version changes.
  b.Assign(&a);
  EXPECT_EQ(b.Text(), a.Text());
  EXPECT_EQ(b.JoinLinks()->Count(), 1);
  EXPECT_EQ(b.RawBeg(ssWhere), 17);  // positions copied as they stand
  EXPECT_EQ(b.RawBeg(ssOrder), 0);
  EXPECT_NE(b.CurVersion(), bv);

  TTestSQLList c;
  // AssignTo copies in the other direction, with the same result as Assign.
  a.AssignTo(&c);
  EXPECT_EQ(c.Text(), a.Text());
  // Assigning nullptr empties the list.
  c.Assign(nullptr);
  EXPECT_EQ(c.Count(), 0);

  TDA_StringList plain;
  plain.Add(u"SELECT 1 FROM T");
  // A plain string list can be a source too; sections are then located in its text.
  c.Assign(&plain);
  EXPECT_EQ(c.GetBegPos(ssFrom), 10);

  // Overriding replaces the server text of existing parsed information only.
  TTestSQLList d;
  // With no parsed information yet, an override is dropped rather than creating one.
  d.ParsedSQLOverride(u"ignored");
  EXPECT_FALSE(d.HasParsedSQLInfo());
  d.SetText(u"SELECT A FROM T WHERE B = :B");
  TDA_ParsedSQLInfo* info = d.GetParsedSQLInfo();
  // The client text is the source text with its trailing CRLF.
  EXPECT_EQ(U8(info->GetClientSQL()), "SELECT A FROM T WHERE B = :B\r\n");
  d.ParsedSQLOverride(u"SELECT 1 FROM T WHERE X = ?/* X */");
  EXPECT_EQ(U8(info->ParsedSQL()), "SELECT 1 FROM T WHERE X = ?/* X */");
  EXPECT_EQ(U8(info->GetClientSQL()), "SELECT 1 FROM T WHERE X = :X ");
}

TEST(SQLStringList, ParsedInformation) {
  TTestSQLList sql;
  // The statement mixes a named parameter, a line comment, a macro, an unnamed ? and a second
  // named parameter, so one parse covers each rewrite.
  sql.SetText(u"SELECT :P AS X, A // first\r\nFROM <<TAB>> WHERE B = ? AND C = :C");
  TDA_ParsedSQLInfo* info = sql.GetParsedSQLInfo();
  EXPECT_EQ(info->Source(), &sql);
  EXPECT_EQ(info->SourceSQL(), sql.Text());
  EXPECT_EQ(U8(info->ParsedSQL()),
            "SELECT ?/* P */ AS X, A /* first */\r\nFROM CUSTOMER WHERE B = ?/* PRM_1 */ AND C = "
            "?/* C */\r\n");
  EXPECT_EQ(info->CommentLen(), 11);
  // The test expects ParamCnt to stay 0 while ParamsList holds the three names in order.
  EXPECT_EQ(info->ParamCnt(), 0u);
  EXPECT_EQ(U8(info->ParamsList()->CommaText()), "P,PRM_1,C");
  EXPECT_EQ(info->TablesList()->Count(), 0);
  // The field list still needs refining until the aliases are first asked for.
  EXPECT_TRUE(info->FieldsListNeedsRefine());
  EXPECT_EQ(info->GetFieldsList()->Count(), 2);
  // The first select item is kept as text in quotes.
  EXPECT_EQ(U8(info->GetFieldsList()->Strings(0)), "':P AS X'");
  // Asking for the aliases runs the refine hook once with both fields, which then clears the
  // need-refine flag.
  EXPECT_EQ(U8(info->GetFieldAlias()->Strings(0)), "refined=2");
  EXPECT_EQ(sql.Refines, 1);
  EXPECT_FALSE(info->FieldsListNeedsRefine());
}

// ExecBlocks stays false, so the select list is replaced in place rather than wrapped in a derived
// table.
TEST(SQLStringList, CountStatementWithoutExecuteBlocks) {
  struct Case {
    const char* Name;
    String Text;
    String Count;
  };
  // ORDER BY, FIRST/SKIP, ROWS, PLAN, FOR UPDATE WITH LOCK, OFFSET and FETCH are all removed. A
  // CTE stays in front on its own line. For DISTINCT, each column becomes a 'v'-prefixed CAST, or
  // 'n' when NULL, so NULL never collides with a value. The default width is 255. A lone aggregate
  // gives 1 + 0 * COUNT( * ), which is always one row. A non-select or an execute block gives an
  // empty string.
  const Case cases[] = {
      {"plain select", u"SELECT A, B FROM T WHERE C = :C ORDER BY A",
       u"SELECT COUNT( * )\r\nFROM T WHERE C = :C"},
      {"first and skip dropped with the select list", u"SELECT FIRST 10 SKIP 5 A FROM T",
       u"SELECT COUNT( * )\r\nFROM T"},
      {"rows deleted", u"SELECT A FROM T ROWS 1 TO 10", u"SELECT COUNT( * )\r\nFROM T"},
      {"plan, for update and with lock dropped",
       u"SELECT A FROM T PLAN (T NATURAL) FOR UPDATE WITH LOCK", u"SELECT COUNT( * )\r\nFROM T"},
      {"offset and fetch dropped",
       u"SELECT A FROM T ORDER BY A OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY",
       u"SELECT COUNT( * )\r\nFROM T"},
      {"cte", u"WITH X AS (SELECT A FROM T) SELECT A FROM X",
       u"WITH X AS (SELECT A FROM T)\r\nSELECT COUNT( * )\r\nFROM X"},
      {"distinct: one fixed-width part per column, NULL apart",
       u"SELECT DISTINCT A, B FROM T ORDER BY A",
       u"SELECT COUNT( DISTINCT '' || COALESCE( 'v' || CAST( ( A ) AS CHAR(255) ), 'n' ) || "
       u"COALESCE( 'v' || CAST( ( B ) AS CHAR(255) ), 'n' ) )\r\nFROM T"},
      {"first n distinct is distinct", u"SELECT FIRST 5 DISTINCT A FROM T",
       u"SELECT COUNT( DISTINCT '' || COALESCE( 'v' || CAST( ( A ) AS CHAR(255) ), 'n' ) )\r\n"
       u"FROM T"},
      {"a lone aggregate returns one row", u"SELECT COUNT(*) FROM T WHERE A BETWEEN 4 AND 7",
       u"SELECT 1 + 0 * COUNT( * )\r\nFROM T WHERE A BETWEEN 4 AND 7"},
      {"not a select", u"UPDATE T SET A = 1", u""},
      {"execute block", u"EXECUTE BLOCK AS BEGIN END", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestSQLList sql;
    sql.SetText(c.Text);
    EXPECT_EQ(sql.GetParsedSQLInfo()->GetCountSQL(), c.Count);
  }
}

// With execute blocks unsupported, UNION and GROUP BY/HAVING raise their messages. DISTINCT *
// raises because no field info tells the column count.
TEST(SQLStringList, CountStatementRefusedWhereNoExactOneExistsBeforeFirebird2) {
  // Without derived tables a UNION or a grouped statement cannot be counted exactly: a clear
  // error, not a wrong number.
  const struct {
    const char16_t* Text;
    const char* Message;
  } cases[] = {
      {u"SELECT A FROM T UNION ALL SELECT A FROM U",
       "The rows of a UNION cannot be counted on this server (it needs Firebird 2 or later)"},
      {u"SELECT A, COUNT(*) FROM T GROUP BY A",
       "The rows of a grouped statement cannot be counted on this server (it needs Firebird 2 "
       "or later)"},
      {u"SELECT COUNT(*) FROM T HAVING COUNT(*) > 1",
       "The rows of a grouped statement cannot be counted on this server (it needs Firebird 2 "
       "or later)"},
      {u"SELECT DISTINCT * FROM T",
       "The rows of this statement cannot be counted: the number of its columns is not known"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.Text));
    TTestSQLList sql;
    sql.SetText(c.Text);
    try {
      sql.GetParsedSQLInfo()->GetCountSQL();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(U8(e.Message()), c.Message);
    }
  }
  // The declared width of a character column is the width of its part of the key.
  TTestSQLList typed;
  // With field info, a VARCHAR(10) column gets a key part of CHAR(10), while INTEGER gets CHAR(64)
  // instead of the default 255.
  typed.FieldTypes[0] = u"VARCHAR(10)";
  typed.FieldTypes[1] = u"INTEGER";
  typed.SetText(u"SELECT DISTINCT A, B FROM T");
  EXPECT_EQ(U8(typed.GetParsedSQLInfo()->GetCountSQL()),
            "SELECT COUNT( DISTINCT '' || COALESCE( 'v' || CAST( ( A ) AS CHAR(10) ), 'n' ) || "
            "COALESCE( 'v' || CAST( ( B ) AS CHAR(64) ), 'n' ) )\r\nFROM T");
}

TEST(SQLStringList, CountStatementOverADerivedTable) {
  // Where replacing the select list is not exact, the statement (without what orders, locks
  // or limits its rows) is counted as a derived table whose column list names every column.
  struct Case {
    const char* Name;
    String Text;
    String Count;
  };
  // Every derived-table count starts with this line, and the expected texts are built from it.
  const String head = String(u"SELECT COUNT( * ) FROM (") + CRLF;
  // The inner statement keeps DISTINCT, WHERE, parameters and GROUP BY, but loses PLAN, ORDER,
  // ROWS, FIRST/SKIP, OFFSET and the lock. Its columns are named F1 up to the number of select
  // items, and a WITH part goes before the head.
  const Case cases[] = {
      {"distinct with a parameter",
       u"SELECT DISTINCT A, B FROM T WHERE C = :C PLAN (T NATURAL) ORDER BY A",
       head + u"SELECT DISTINCT A, B FROM T WHERE C = :C" + CRLF + u") DA_COUNT_ROWS (F1, F2)"},
      {"union: the rows limit goes", u"SELECT A FROM T UNION SELECT B FROM U ROWS 5",
       head + u"SELECT A FROM T UNION SELECT B FROM U" + CRLF + u") DA_COUNT_ROWS (F1)"},
      {"aggregate", u"SELECT COUNT(*) FROM T WHERE A BETWEEN 4 AND 7",
       head + u"SELECT COUNT(*) FROM T WHERE A BETWEEN 4 AND 7" + CRLF + u") DA_COUNT_ROWS (F1)"},
      {"positional group by, with lock", u"SELECT A, SUM(B) FROM T GROUP BY 1 FOR UPDATE WITH LOCK",
       head + u"SELECT A, SUM(B) FROM T GROUP BY 1" + CRLF + u") DA_COUNT_ROWS (F1, F2)"},
      {"first and skip go, distinct stays", u"SELECT FIRST 10 SKIP 2 DISTINCT A FROM T",
       head + u"SELECT DISTINCT A FROM T" + CRLF + u") DA_COUNT_ROWS (F1)"},
      {"the WITH part stays in front",
       u"WITH X AS (SELECT A FROM T) SELECT A, COUNT(*) FROM X GROUP BY A OFFSET 2 ROWS",
       String(u"WITH X AS (SELECT A FROM T)") + CRLF + head +
           u"SELECT A, COUNT(*) FROM X GROUP BY A" + CRLF + u") DA_COUNT_ROWS (F1, F2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestSQLList sql;
    sql.ExecBlocks = true;
    sql.SetText(c.Text);
    EXPECT_EQ(U8(sql.GetParsedSQLInfo()->GetCountSQL()), U8(c.Count));
  }
  // A star: only the statement knows how many columns it stands for.
  TTestSQLList star;
  star.ExecBlocks = true;
  // Two field entries let the star count as two columns, giving (F1, F2).
  star.FieldTypes[0] = u"INTEGER";
  star.FieldTypes[1] = u"VARCHAR(10)";
  star.SetText(u"SELECT DISTINCT * FROM T");
  EXPECT_EQ(U8(star.GetParsedSQLInfo()->GetCountSQL()),
            U8(head + u"SELECT DISTINCT * FROM T" + CRLF + u") DA_COUNT_ROWS (F1, F2)"));
  TTestSQLList unknown;
  unknown.ExecBlocks = true;
  // T.* with no field info leaves the column count unknown, so building the count raises.
  unknown.SetText(u"SELECT DISTINCT T.* FROM T");
  EXPECT_THROW(unknown.GetParsedSQLInfo()->GetCountSQL(), Exception);
}
