// SQL text list: lazy section positions, change handling, assignment, parsed information and
// the row-count statement.
#include <gtest/gtest.h>

#include <map>

#include "DA_SQLStringList.h"
#include "Exceptions.h"
#include "SysUtils.h"

namespace {

using testsupport::U8;

// Shows the stored positions and answers the hooks the way a statement's list would.
class TTestSQLList : public TDA_SQLStringList {
public:
  // Reads the stored begin position without locating anything. In these tests 0 means the section
  // has not been looked for yet, -1 means it was looked for and is absent, and a positive value is
  // a 1-based character position.
  Integer RawBeg(Integer i) const { return FBegPos[i]; }
  bool ExecBlocks = false;
  // Keyed by parameter name. A name that is missing gives an empty Info and false, and that makes
  // the EXECUTE BLOCK count form throw "Not yet supported".
  std::map<String, String> ParamTypes;
  // Keyed by select-list index. An index that is missing makes the EXECUTE BLOCK count form throw
  // "Not supported".
  std::map<Integer, String> FieldTypes;
  // Counts the calls to SysFieldNamesRefine, so a test can check that the refine step runs only
  // once.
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
  // The <<TAB>> macro becomes CUSTOMER, which is why the parsed SQL in ParsedInformation reads
  // FROM CUSTOMER.
  void DoMacroSubstitute(const String& SQL, String& Result) override {
    Result = StringReplace(SQL, u"<<TAB>>", u"CUSTOMER", {rfReplaceAll});
  }
  // Adds a single alias that records how many fields were passed in. With two select fields it
  // reads "refined=2".
  void SysFieldNamesRefine(TDA_StringList* Fields, TDA_StringList* Aliases) override {
    ++Refines;
    Aliases->Add(u"refined=" + IntToStr(Fields->Count()));
  }
};

// Used to build the expected EXECUTE BLOCK text one line at a time.
const Char* const CRLF = u"\r\n";

}  // namespace

TEST(SQLStringList, PositionsAreLocatedOnceAndForgottenOnChange) {
  TTestSQLList sql;
  sql.SetText(u"SELECT A FROM T");
  EXPECT_EQ(sql.RawBeg(ssWhere), 0);
  // A missing WHERE is reported as -1, and that -1 is stored, as the next RawBeg check shows.
  EXPECT_EQ(sql.GetBegPos(ssWhere), -1);
  EXPECT_EQ(sql.GetEndPos(ssWhere), -1);
  EXPECT_EQ(sql.RawBeg(ssWhere), -1);
  EXPECT_EQ(sql.RawBeg(ssOrder), 0);  // only what was asked for is located
  // Positions are 1-based. "FROM" starts at the tenth character of "SELECT A FROM T".
  EXPECT_EQ(sql.GetBegPos(ssFrom), 10);
  // A SELECT implies that there is no execute block or procedure.
  EXPECT_EQ(sql.GetBegPos(ssSelect), 1);
  // Locating the SELECT also records that there is no execute block or procedure, so neither is
  // looked for later.
  EXPECT_EQ(sql.RawBeg(ssExecBlock), -1);
  EXPECT_EQ(sql.RawBeg(ssExecProc), -1);
  // Changing the text puts every stored position back to 0 (not located).
  sql.Add(u"WHERE B = 1");
  for (Integer i = ssSelect; i <= ssHighSQLSection; ++i) EXPECT_EQ(sql.RawBeg(i), 0) << i;
  EXPECT_EQ(U8(sql.GetSQLSection(ssWhere)), "WHERE B = 1");
  EXPECT_EQ(U8(sql.GetSQLSection(ssOrder)), "");

  try {
    // ssSQL is not a section index, and asking for it throws.
    sql.GetBegPos(ssSQL);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Invalid SQL PosData index");
  }
  EXPECT_THROW(sql.GetEndPos(19), Exception);
  // Union sections cannot be fetched one at a time. A fixed placeholder text comes back in place
  // of an error.
  EXPECT_EQ(U8(sql.GetUnionSection(ssUnion, 1)), "<unsupported feature>");
  try {
    sql.CustomSort(nullptr);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Unsupported");
  }
}

TEST(SQLStringList, ASectionNotYetLocatedIsFoundInTheCurrentText) {
  // Inside an update bracket a changed line announces nothing, so the positions located
  // before stay as they were; a section asked for the first time is still looked for in the
  // text as it now stands.
  TTestSQLList sql;
  sql.SetText(u"SELECT A, B, C FROM T\r\nWHERE X = 1\r\nORDER BY A");
  EXPECT_EQ(sql.GetBegPos(ssFrom), 16);
  sql.BeginUpdate();
  // Inside the update bracket this line change resets nothing. FROM keeps its stored 16, while
  // WHERE and ORDER, never located so far, are found in the new text.
  sql.SetStrings(0, u"SELECT A FROM T");
  EXPECT_EQ(U8(sql.GetSQLSection(ssWhere)), "WHERE X = 1");
  EXPECT_EQ(U8(sql.GetSQLSection(ssOrder)), "ORDER BY A");
  sql.EndUpdate();
  // EndUpdate makes the change count, so FROM is located again. It now starts at character 10 of
  // "SELECT A FROM T".
  EXPECT_EQ(sql.GetBegPos(ssFrom), 10);
}

TEST(SQLStringList, SectionsOfStatementKinds) {
  struct Case {
    const char* Name;
    String Text;
    Integer Index;
    String Section;
  };
  const Case cases[] = {
      {"select after a cte", u"WITH X AS (SELECT A FROM T)\r\nSELECT DISTINCT A FROM X", ssSelect,
       u"SELECT DISTINCT A"},
      {"distinct after a cte", u"WITH X AS (SELECT A FROM T)\r\nSELECT DISTINCT A FROM X",
       ssSelDistinct, u"DISTINC"},
      {"cte", u"WITH X AS (SELECT A FROM T)\r\nSELECT A FROM X", ssCTE, u"WITH X AS (SELECT A FROM T)"},
      {"first", u"SELECT FIRST 5 SKIP 2 A FROM T", ssSelFirst, u"FIRST 5"},
      {"skip", u"SELECT FIRST 5 SKIP 2 A FROM T", ssSelSkip, u"SKIP 2"},
      {"no first outside a select", u"EXECUTE PROCEDURE P", ssSelFirst, u""},
      {"execute procedure", u"EXECUTE PROCEDURE P(1)", ssExecProc, u"EXECUTE"},
      {"execute block", u"EXECUTE BLOCK RETURNS (A INT) AS BEGIN SUSPEND; END", ssExecBlock,
       u"EXECUTE BLOC"},
      {"returns list", u"EXECUTE BLOCK RETURNS (A INT) AS BEGIN SUSPEND; END", ssReturns, u"(A INT"},
      {"body", u"EXECUTE BLOCK RETURNS (A INT) AS BEGIN SUSPEND; END", ssCodeBegEnd, u"BEGIN SUSPEND;"},
      {"no select in an execute block", u"EXECUTE BLOCK AS BEGIN SELECT 1 FROM T INTO :X; END",
       ssSelect, u""},
      {"rows", u"SELECT A FROM T ORDER BY A ROWS 1 TO 10", ssRecRows, u"ROWS 1 TO 10"},
      {"for update", u"SELECT A FROM T FOR UPDATE WITH LOCK", ssForUpdate, u"FOR UPDATE"},
      {"group", u"SELECT A FROM T GROUP BY A HAVING COUNT(*) > 1", ssGroup, u"GROUP BY A"},
      {"having", u"SELECT A FROM T GROUP BY A HAVING COUNT(*) > 1", ssHaving, u"HAVING COUNT(*) > 1"},
      {"union", u"SELECT A FROM T UNION SELECT B FROM U", ssUnion, u"UNION SELECT B FROM U"},
      {"plan", u"SELECT A FROM T PLAN (T NATURAL)", ssPlan, u"PLAN (T NATURAL)"},
  };
  // Each case gets a fresh list, so no stored positions carry over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestSQLList sql;
    sql.SetText(c.Text);
    EXPECT_EQ(sql.GetSQLSection(c.Index), c.Section);
  }
}

TEST(SQLStringList, FirstSkipAndRowsValues) {
  TTestSQLList sql;
  sql.SetText(u"SELECT FIRST (10) SKIP 5 A FROM T");
  String first, skip, text;
  // The text form drops the outer parentheses, so FIRST (10) gives "10".
  sql.GetSQLFirstAndSkip(first, skip);
  EXPECT_EQ(U8(first), "10");
  EXPECT_EQ(U8(skip), "5");
  Integer b, e;
  sql.GetSQLFirstAndSkip(b, e, text);
  // The 1-based start is the space before FIRST, which is character 7 after "SELECT". The returned
  // text keeps the spaces on both sides.
  EXPECT_EQ(b, 7);
  EXPECT_EQ(U8(text), " FIRST (10) SKIP 5 ");

  sql.SetText(u"SELECT FIRST ((1) + (2)) A FROM T");
  sql.GetSQLFirstAndSkip(first, skip);
  // Only the outermost pair of parentheses is removed. The inner ones stay in the value.
  EXPECT_EQ(U8(first), "(1) + (2)");
  EXPECT_EQ(U8(skip), "");

  sql.SetText(u"SELECT A FROM T");
  sql.GetSQLFirstAndSkip(b, e, text);
  // No FIRST or SKIP gives -1 and an empty text.
  EXPECT_EQ(b, -1);
  EXPECT_EQ(U8(text), "");

  String r1, r2;
  sql.SetText(u"select a from t rows :b to :e");
  sql.GetRecordRows(r1, r2);
  // The ROWS bounds come back upper-cased, so :b becomes ":B".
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

TEST(SQLStringList, SameTextAgainChangesNothing) {
  TTestSQLList sql;
  Integer changes = 0, actual = 0;
  sql.SetText(u"SELECT A\r\nFROM T");
  sql.SetOnChange([&](TObject*) { ++changes; });
  sql.SetOnActuallyChanged([&](TObject*) { ++actual; });
  EXPECT_EQ(sql.GetBegPos(ssFrom), 11);
  TDA_ParsedSQLInfo* info = sql.GetParsedSQLInfo();
  const Integer version = sql.CurVersion();
  // Trailing spaces and blank lines count as the same text. No event fires, the version does not
  // move, and the stored positions and parsed information are kept.
  sql.SetText(u"SELECT A\r\nFROM T  \r\n\r\n");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(actual, 0);
  EXPECT_EQ(sql.CurVersion(), version);
  EXPECT_EQ(sql.RawBeg(ssFrom), 11);
  EXPECT_EQ(sql.GetParsedSQLInfo(), info);
  // A real change fires both events, forgets the stored positions and drops the parsed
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
  // Adding a join link raises the version, even though the SQL text itself is unchanged.
  a.JoinLinks()->Add(u"T.B=U.B");
  EXPECT_GT(a.CurVersion(), v0);  // the SQL is to be made again
  EXPECT_EQ(a.GetBegPos(ssWhere), 17);

  TTestSQLList b;
  const Integer bv = b.CurVersion();
  // Assign copies the text and the join links. Positions are copied as they stand, so WHERE is 17
  // and ORDER is still 0.
  b.Assign(&a);
  EXPECT_EQ(b.Text(), a.Text());
  EXPECT_EQ(b.JoinLinks()->Count(), 1);
  EXPECT_EQ(b.RawBeg(ssWhere), 17);  // positions copied as they stand
  EXPECT_EQ(b.RawBeg(ssOrder), 0);
  EXPECT_NE(b.CurVersion(), bv);

  TTestSQLList c;
  a.AssignTo(&c);
  EXPECT_EQ(c.Text(), a.Text());
  // Assigning from nullptr leaves the list empty.
  c.Assign(nullptr);
  EXPECT_EQ(c.Count(), 0);

  TDA_StringList plain;
  plain.Add(u"SELECT 1 FROM T");
  // A plain string list gives only its text. FROM is then located afresh in that text.
  c.Assign(&plain);
  EXPECT_EQ(c.GetBegPos(ssFrom), 10);

  // Overriding replaces the server text of existing parsed information only.
  TTestSQLList d;
  // Nothing is parsed yet, so the override is ignored and no parsed information is created.
  d.ParsedSQLOverride(u"ignored");
  EXPECT_FALSE(d.HasParsedSQLInfo());
  d.SetText(u"SELECT A FROM T WHERE B = :B");
  TDA_ParsedSQLInfo* info = d.GetParsedSQLInfo();
  EXPECT_EQ(U8(info->GetClientSQL()), "SELECT A FROM T WHERE B = :B \r\n");
  d.ParsedSQLOverride(u"SELECT 1 FROM T WHERE X = ?/* X */");
  EXPECT_EQ(U8(info->ParsedSQL()), "SELECT 1 FROM T WHERE X = ?/* X */");
  EXPECT_EQ(U8(info->GetClientSQL()), "SELECT 1 FROM T WHERE X = :X ");
}

TEST(SQLStringList, ParsedInformation) {
  TTestSQLList sql;
  sql.SetText(u"SELECT :P AS X, A // first\r\nFROM <<TAB>> WHERE B = ? AND C = :C");
  TDA_ParsedSQLInfo* info = sql.GetParsedSQLInfo();
  EXPECT_EQ(info->Source(), &sql);
  EXPECT_EQ(info->SourceSQL(), sql.Text());
  EXPECT_EQ(U8(info->ParsedSQL()),
            "SELECT ?/* P */ AS X, A /* first */\r\nFROM CUSTOMER WHERE B = ?/* PRM_1 */ AND C = ?/* C */\r\n");
  EXPECT_EQ(info->CommentLen(), 11);
  EXPECT_EQ(info->ParamCnt(), 0u);
  EXPECT_EQ(U8(info->ParamsList()->CommaText()), "P,PRM_1,C");
  EXPECT_EQ(info->TablesList()->Count(), 0);
  EXPECT_TRUE(info->FieldsListNeedsRefine());
  EXPECT_EQ(info->GetFieldsList()->Count(), 2);
  EXPECT_EQ(U8(info->GetFieldsList()->Strings(0)), "':P AS X'");
  // Reading the aliases runs the refine hook once, with both select fields, and clears the
  // needs-refine flag.
  EXPECT_EQ(U8(info->GetFieldAlias()->Strings(0)), "refined=2");
  EXPECT_EQ(sql.Refines, 1);
  EXPECT_FALSE(info->FieldsListNeedsRefine());
}

TEST(SQLStringList, CountStatementWithoutExecuteBlocks) {
  struct Case {
    const char* Name;
    String Text;
    String Count;
  };
  const Case cases[] = {
      {"plain select", u"SELECT A, B FROM T WHERE C = :C ORDER BY A",
       u"SELECT COUNT( * )\r\nFROM T WHERE C = :C"},
      {"first and skip dropped with the select list", u"SELECT FIRST 10 SKIP 5 A FROM T",
       u"SELECT COUNT( * )\r\nFROM T"},
      {"rows deleted", u"SELECT A FROM T ROWS 1 TO 10", u"SELECT COUNT( * )\r\nFROM T "},
      {"plan and for update dropped", u"SELECT A FROM T PLAN (T NATURAL) FOR UPDATE WITH LOCK",
       u"SELECT COUNT( * )\r\nFROM T\r\n\r\nWITH LOCK"},
      {"cte", u"WITH X AS (SELECT A FROM T) SELECT A FROM X",
       u"WITH X AS (SELECT A FROM T)\r\nSELECT COUNT( * )\r\nFROM X"},
      {"distinct: NULL fields still count",
       u"SELECT DISTINCT A, B FROM T ORDER BY A",
       u"SELECT COUNT( DISTINCT '.zZz.' || COALESCE( '.' || ( A ), '' ) || '.zZz.' || "
       u"COALESCE( '.' || ( B ), '' ) || '.zZz.' ||  '.zZz.' )\r\nFROM T"},
      {"not a select", u"UPDATE T SET A = 1", u""},
      {"execute block", u"EXECUTE BLOCK AS BEGIN END", u""},
  };
  // ExecBlocks is left false, so every case uses the concatenation form. A statement that is not a
  // select, or an execute block, gives an empty count text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestSQLList sql;
    sql.SetText(c.Text);
    EXPECT_EQ(sql.GetParsedSQLInfo()->GetCountSQL(), c.Count);
  }
}

TEST(SQLStringList, CountStatementThroughAnExecuteBlock) {
  TTestSQLList sql;
  sql.ExecBlocks = true;
  sql.ParamTypes[u"C"] = u"INTEGER";
  // The spaces around the type are trimmed in the matching DECLARE VARIABLE line.
  sql.FieldTypes[0] = u" INTEGER ";
  // Listed as a worked case: each field is wrapped in COALESCE('.' || (field), ''). A NULL
  // therefore adds '' while an empty text adds '.', so the two never merge and a row with NULLs
  // still counts.
  sql.FieldTypes[1] = u"VARCHAR(10)";
  // PLAN and ORDER BY are left out of the select that is embedded in the block, and :C becomes an
  // input of the block.
  sql.SetText(u"SELECT DISTINCT A, B FROM T WHERE C = :C PLAN (T NATURAL) ORDER BY A");
  const String expected =
      String(u"EXECUTE BLOCK ( C INTEGER = ? ) ") + CRLF + u"RETURNS ( CountRows BIGINT )" + CRLF +
      u"AS" + CRLF + u"DECLARE VARIABLE fld0 INTEGER;" + CRLF +
      u"DECLARE VARIABLE fld1 VARCHAR(10);" + CRLF + u"BEGIN" + CRLF + u"  CountRows = 0;" + CRLF +
      u"  FOR" + CRLF + u"/* Select to Count Begin */" + CRLF +
      u"SELECT DISTINCT A, B FROM T WHERE C = :C" + CRLF + u"/* Select to Count End */" + CRLF +
      u"  INTO " + CRLF + u"  :fld0" + CRLF + u"     ,   :fld1" + CRLF +
      u"  DO CountRows = CountRows + 1;" + CRLF + u"  SUSPEND;" + CRLF + u"END";
  EXPECT_EQ(sql.GetParsedSQLInfo()->GetCountSQL(), expected);

  // A union without parameters; ROWS of the embedded select is dropped.
  TTestSQLList u;
  u.ExecBlocks = true;
  u.FieldTypes[0] = u"INTEGER";
  u.SetText(u"SELECT A FROM T UNION SELECT B FROM U ROWS 5");
  const String count = u.GetParsedSQLInfo()->GetCountSQL();
  // With no parameters, EXECUTE BLOCK is followed directly by RETURNS, with no input list.
  EXPECT_EQ(U8(Copy(count, 1, 45)), "EXECUTE BLOCK\r\nRETURNS ( CountRows BIGINT )\r\n");
  EXPECT_GT(Pos(u"SELECT A FROM T UNION SELECT B FROM U\r\n/* Select to Count End */\r\n  INTO \r\n  :fld0\r\n", count), 0) << U8(count);
  // Pos is 1-based and returns 0 when the text is not found, so this checks that ROWS was dropped.
  EXPECT_EQ(Pos(u"ROWS", count), 0) << U8(count);

  // The body goes to the server as written, so its "//" comments become block comments; the
  // other comments, literals and named parameters stay.
  TTestSQLList c;
  c.ExecBlocks = true;
  c.ParamTypes[u"P"] = u"INTEGER";
  c.FieldTypes[0] = u"INTEGER";
  c.SetText(u"SELECT DISTINCT A // first\r\nFROM T -- x // y\r\nWHERE B = ':P // z' AND C = :P");
  const String commented = c.GetParsedSQLInfo()->GetCountSQL();
  // Only the // comment is rewritten. The -- comment, the text inside the quoted literal and the
  // named parameter stay as written.
  EXPECT_GT(Pos(u"SELECT DISTINCT A /* first */\r\nFROM T -- x // y\r\nWHERE B = ':P // z' AND C = :P\r\n",
                commented), 0) << U8(commented);

  // Types the statement cannot tell.
  TTestSQLList noParamType;
  noParamType.ExecBlocks = true;
  noParamType.SetText(u"SELECT DISTINCT A FROM T WHERE B = :B");
  try {
    // :B has no type in ParamTypes, so the block cannot declare it.
    noParamType.GetParsedSQLInfo()->GetCountSQL();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Not yet supported");
  }
  TTestSQLList noFieldType;
  noFieldType.ExecBlocks = true;
  noFieldType.SetText(u"SELECT DISTINCT A FROM T");
  try {
    // Field 0 has no type in FieldTypes, so the block cannot declare its variable.
    noFieldType.GetParsedSQLInfo()->GetCountSQL();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(U8(e.Message()), "Not supported");
  }
}
