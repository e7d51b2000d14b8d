// The row-count statements of a SELECT DISTINCT / UNION run on a real embedded database: the
// EXECUTE BLOCK form and the concatenation form both give the true number of rows, also when
// fields are NULL (a NULL field must neither drop a row nor merge it with an empty text).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_ClientLib.h"
#include "DA_ParseSQL.h"
#include "DA_SQLStringList.h"
#include "DA_StringList.h"
#include "EmbeddedDatabase.h"

namespace {

// A SQL list that knows the types of its fields and parameters, as a statement's list would.
class TCountList : public TDA_SQLStringList {
public:
  bool ExecBlocks = false;
  std::vector<String> FieldTypes;
  bool GetExecBlockSupported() override { return ExecBlocks; }
  bool GetParamInfo(const String& Name, String& Info) override {
    Info = Name == u"MINID" ? u"INTEGER" : u"";
    return !Info.empty();
  }
  bool GetFieldInfo(Integer Index, String& Info) override {
    if (Index < 0 || Index >= static_cast<Integer>(FieldTypes.size())) return false;
    Info = FieldTypes[static_cast<std::size_t>(Index)];
    return true;
  }
};

class SqlCountDbTest : public testsupport::EmbeddedDatabaseTest {
protected:
  // Distinct (A, B): ('x', 1), (NULL, 1), ('x', NULL), (NULL, NULL), ('', 1), ('x', 2) = 6;
  // row 5 repeats row 1, row 8 repeats row 4.
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(10), B INTEGER);"
                              "INSERT INTO T VALUES (1, 'x', 1);"
                              "INSERT INTO T VALUES (2, NULL, 1);"
                              "INSERT INTO T VALUES (3, 'x', NULL);"
                              "INSERT INTO T VALUES (4, NULL, NULL);"
                              "INSERT INTO T VALUES (5, 'x', 1);"
                              "INSERT INTO T VALUES (6, '', 1);"
                              "INSERT INTO T VALUES (7, 'x', 2);"
                              "INSERT INTO T VALUES (8, NULL, NULL);",
                    .CharSet = "UTF8"});
  }

  std::string StatusText() { return Database().StatusText(Status); }

  // Runs a statement that returns one BIGINT row; MinId, when given, is its one INTEGER input.
  Int64 CountOf(const String& Sql, const Integer* MinId = nullptr) {
    const std::string Text = StringToUtf8(Sql);
    isc_stmt_handle St = 0;
    EXPECT_EQ(Lib().isc_dsql_allocate_statement(Status, &Db(), &St), 0) << StatusText();
    std::vector<char> OutMem(XSQLDA_LENGTH(1)), InMem(XSQLDA_LENGTH(1));
    auto* Out = reinterpret_cast<XSQLDA*>(OutMem.data());
    auto* In = reinterpret_cast<XSQLDA*>(InMem.data());
    Out->version = In->version = SQLDA_VERSION1;
    Out->sqln = In->sqln = 1;
    if (Lib().isc_dsql_prepare(Status, &Tr(), &St, 0, Text.c_str(), SQL_DIALECT_V6, Out) != 0) {
      ADD_FAILURE() << Text << "\n" << StatusText();
      Lib().isc_dsql_free_statement(Status, &St, DSQL_drop);
      return -1;
    }
    EXPECT_EQ(Out->sqld, 1) << Text;
    ISC_INT64 Value = -1;
    short Null = 0, InNull = 0;
    ISC_LONG In0 = MinId ? *MinId : 0;
    Out->sqlvar[0].sqltype = SQL_INT64 + 1;
    Out->sqlvar[0].sqlscale = 0;
    Out->sqlvar[0].sqldata = reinterpret_cast<char*>(&Value);
    Out->sqlvar[0].sqlind = &Null;
    XSQLDA* InArg = nullptr;
    if (MinId) {
      EXPECT_EQ(Lib().isc_dsql_describe_bind(Status, &St, SQL_DIALECT_V6, In), 0) << StatusText();
      EXPECT_EQ(In->sqld, 1) << Text;
      In->sqlvar[0].sqltype = SQL_LONG + 1;
      In->sqlvar[0].sqlscale = 0;
      In->sqlvar[0].sqldata = reinterpret_cast<char*>(&In0);
      In->sqlvar[0].sqlind = &InNull;
      InArg = In;
    }
    EXPECT_EQ(Lib().isc_dsql_execute(Status, &Tr(), &St, SQL_DIALECT_V6, InArg), 0) << Text << "\n" << StatusText();
    EXPECT_EQ(Lib().isc_dsql_fetch(Status, &St, SQL_DIALECT_V6, Out), 0) << Text << "\n" << StatusText();
    Lib().isc_dsql_free_statement(Status, &St, DSQL_drop);
    return Null ? -1 : static_cast<Int64>(Value);
  }

  // The count statement of Sql in the chosen form, converted to server SQL as a statement
  // prepares it.
  String CountSQL(const String& Sql, bool ExecBlocks, std::vector<String> Types) {
    TCountList L;
    L.ExecBlocks = ExecBlocks;
    L.FieldTypes = std::move(Types);
    L.SetText(Sql);
    const String Count = L.GetParsedSQLInfo()->GetCountSQL();
    String Server;
    Integer CommentLen = 0;
    MakeServerSQL(Count, nullptr, nullptr, nullptr, Server, u':', true, CommentLen, false);
    return Server;
  }

  ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
};

}  // namespace

TEST_F(SqlCountDbTest, BothCountFormsGiveTheTrueNumberOfRowsWithNullFields) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Reference;  // the true count, asked of the server directly
    std::vector<String> Types;
    bool Param;
    bool ConcatForm;  // the concatenation form applies (it cannot count a UNION)
  } Cases[] = {
      {u"SELECT DISTINCT A, B FROM T", u"SELECT COUNT(*) FROM (SELECT DISTINCT A, B FROM T)",
       {u"VARCHAR(10)", u"INTEGER"}, false, true},
      {u"SELECT DISTINCT A FROM T ORDER BY A", u"SELECT COUNT(*) FROM (SELECT DISTINCT A FROM T)",
       {u"VARCHAR(10)"}, false, true},
      {u"SELECT DISTINCT B, A /* both */ FROM T\r\nWHERE ID > :MINID\r\nORDER BY 1 ROWS 1 TO 100",
       u"SELECT COUNT(*) FROM (SELECT DISTINCT B, A FROM T WHERE ID > 1)",
       {u"INTEGER", u"VARCHAR(10)"}, true, true},
      {u"WITH S AS (SELECT A, B FROM T WHERE ID > 0)\r\nSELECT DISTINCT A, B FROM S",
       u"SELECT COUNT(*) FROM (SELECT DISTINCT A, B FROM T)", {u"VARCHAR(10)", u"INTEGER"}, false,
       true},
      {u"SELECT DISTINCT A, 'ORDER BY' // the text\r\nFROM T -- all rows\r\nWHERE B IS NULL OR B < 2",
       u"SELECT COUNT(*) FROM (SELECT DISTINCT A FROM T WHERE B IS NULL OR B < 2)",
       {u"VARCHAR(10)", u"CHAR(8)"}, false, true},
      {u"SELECT A, B FROM T WHERE ID < 4 UNION SELECT A, B FROM T WHERE ID >= 4 ORDER BY 1",
       u"SELECT COUNT(*) FROM (SELECT A, B FROM T WHERE ID < 4 UNION SELECT A, B FROM T WHERE ID >= 4)",
       {u"VARCHAR(10)", u"INTEGER"}, false, false},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(StringToUtf8(c.Sql));
    const Integer MinId = 1;
    const Int64 Expected = CountOf(c.Reference);
    ASSERT_GT(Expected, 0);
    const String Block = CountSQL(c.Sql, true, c.Types);
    ASSERT_EQ(Block.rfind(u"EXECUTE BLOCK", 0), 0u) << StringToUtf8(Block);
    EXPECT_EQ(CountOf(Block, c.Param ? &MinId : nullptr), Expected) << StringToUtf8(Block);
    if (!c.ConcatForm) continue;
    const String Concat = CountSQL(c.Sql, false, c.Types);
    ASSERT_NE(Concat.find(u"COUNT( DISTINCT"), String::npos) << StringToUtf8(Concat);
    EXPECT_EQ(CountOf(Concat, c.Param ? &MinId : nullptr), Expected) << StringToUtf8(Concat);
  }
  // A plain select counts all rows, NULLs included.
  EXPECT_EQ(CountOf(CountSQL(u"SELECT A, B FROM T ORDER BY A", false, {})), 8);
}
