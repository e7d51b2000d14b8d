// The row-count statements of real Firebird 3 SELECTs run on the embedded engine: every count
// statement prepares and returns the number of rows the SELECT itself returns (its row limits
// aside). The form for servers before Firebird 2 (a key per row for SELECT DISTINCT) counts
// rows with NULL fields and rows whose values hold any separator apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_ClientLib.h"
#include "DA_ParseSQL.h"
#include "DA_SQLStringList.h"
#include "DA_StringList.h"
#include "EmbeddedDatabase.h"
#include "Exceptions.h"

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
                              "INSERT INTO T VALUES (8, NULL, NULL);"
                              // Two rows whose values joined by a separator give one text.
                              "CREATE TABLE K (A VARCHAR(20), B VARCHAR(20));"
                              "INSERT INTO K VALUES ('p', 'q.zZz..r');"
                              "INSERT INTO K VALUES ('p.zZz..q', 'r');"
                              "INSERT INTO K VALUES ('p', 'q.zZz..r');",
                    .CharSet = "UTF8"});
  }

  std::string StatusText() { return Database().StatusText(Status); }

  // Runs a statement that returns one BIGINT row; MinId, when given, is its one INTEGER input.
  Int64 CountOf(const String& Sql, const Integer* MinId = nullptr,
                unsigned short Dialect = SQL_DIALECT_V6) {
    const std::string Text = StringToUtf8(Sql);
    isc_stmt_handle St = 0;
    EXPECT_EQ(Lib().isc_dsql_allocate_statement(Status, &Db(), &St), 0) << StatusText();
    std::vector<char> OutMem(XSQLDA_LENGTH(1)), InMem(XSQLDA_LENGTH(1));
    auto* Out = reinterpret_cast<XSQLDA*>(OutMem.data());
    auto* In = reinterpret_cast<XSQLDA*>(InMem.data());
    Out->version = In->version = SQLDA_VERSION1;
    Out->sqln = In->sqln = 1;
    if (Lib().isc_dsql_prepare(Status, &Tr(), &St, 0, Text.c_str(), Dialect, Out) != 0) {
      ADD_FAILURE() << Text << "\n" << StatusText();
      Lib().isc_dsql_free_statement(Status, &St, DSQL_drop);
      return -1;
    }
    EXPECT_EQ(Out->sqld, 1) << Text;
    ISC_INT64 Value = -1;
    ISC_LONG Value32 = -1;  // a dialect-1 client knows no 64-bit integers
    short Null = 0, InNull = 0;
    ISC_LONG In0 = MinId ? *MinId : 0;
    Out->sqlvar[0].sqltype = (Dialect == 1 ? SQL_LONG : SQL_INT64) + 1;
    Out->sqlvar[0].sqlscale = 0;
    Out->sqlvar[0].sqldata =
        Dialect == 1 ? reinterpret_cast<char*>(&Value32) : reinterpret_cast<char*>(&Value);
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
    EXPECT_EQ(Lib().isc_dsql_execute(Status, &Tr(), &St, Dialect, InArg), 0) << Text << "\n"
                                                                             << StatusText();
    EXPECT_EQ(Lib().isc_dsql_fetch(Status, &St, Dialect, Out), 0) << Text << "\n" << StatusText();
    Lib().isc_dsql_free_statement(Status, &St, DSQL_drop);
    if (Dialect == 1) Value = Value32;
    return Null ? -1 : static_cast<Int64>(Value);
  }

  // The number of rows the statement (client SQL) returns, fetched one by one.
  Int64 RowsOf(const String& Sql, const Integer* MinId = nullptr) {
    String Server;
    Integer CommentLen = 0;
    MakeServerSQL(Sql, nullptr, nullptr, nullptr, Server, u':', true, CommentLen, false);
    const std::string Text = StringToUtf8(Server);
    isc_stmt_handle St = 0;
    EXPECT_EQ(Lib().isc_dsql_allocate_statement(Status, &Db(), &St), 0) << StatusText();
    constexpr short MaxCols = 16;
    std::vector<char> OutMem(XSQLDA_LENGTH(MaxCols)), InMem(XSQLDA_LENGTH(1));
    auto* Out = reinterpret_cast<XSQLDA*>(OutMem.data());
    auto* In = reinterpret_cast<XSQLDA*>(InMem.data());
    Out->version = In->version = SQLDA_VERSION1;
    Out->sqln = MaxCols;
    In->sqln = 1;
    if (Lib().isc_dsql_prepare(Status, &Tr(), &St, 0, Text.c_str(), SQL_DIALECT_V6, Out) != 0) {
      ADD_FAILURE() << Text << "\n" << StatusText();
      Lib().isc_dsql_free_statement(Status, &St, DSQL_drop);
      return -1;
    }
    EXPECT_LE(Out->sqld, MaxCols);
    // Room for every column as the server describes it (a varying text has its length word).
    std::vector<std::vector<ISC_INT64>> Data(static_cast<std::size_t>(Out->sqld));
    std::vector<short> Nulls(static_cast<std::size_t>(Out->sqld));
    for (short i = 0; i < Out->sqld; ++i) {
      XSQLVAR& v = Out->sqlvar[i];
      Data[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(v.sqllen) / 8 + 2);
      v.sqldata = reinterpret_cast<char*>(Data[static_cast<std::size_t>(i)].data());
      v.sqlind = &Nulls[static_cast<std::size_t>(i)];
      v.sqltype |= 1;
    }
    ISC_LONG In0 = MinId ? *MinId : 0;
    short InNull = 0;
    XSQLDA* InArg = nullptr;
    if (MinId) {
      EXPECT_EQ(Lib().isc_dsql_describe_bind(Status, &St, SQL_DIALECT_V6, In), 0) << StatusText();
      In->sqlvar[0].sqltype = SQL_LONG + 1;
      In->sqlvar[0].sqlscale = 0;
      In->sqlvar[0].sqldata = reinterpret_cast<char*>(&In0);
      In->sqlvar[0].sqlind = &InNull;
      InArg = In;
    }
    EXPECT_EQ(Lib().isc_dsql_execute(Status, &Tr(), &St, SQL_DIALECT_V6, InArg), 0) << Text << "\n"
                                                                                    << StatusText();
    Int64 Rows = 0;
    ISC_STATUS r;
    while ((r = Lib().isc_dsql_fetch(Status, &St, SQL_DIALECT_V6, Out)) == 0) ++Rows;
    EXPECT_EQ(r, 100) << Text << "\n" << StatusText();
    Lib().isc_dsql_free_statement(Status, &St, DSQL_drop);
    return Rows;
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

TEST_F(SqlCountDbTest, EveryCountStatementPreparesAndEqualsTheRowsReturned) {
  struct Case {
    const char16_t* Sql;
    const char16_t* Reference;  // the SELECT without its row limits; empty: Sql itself
    Integer Columns;            // the statement's columns, as its prepared form would tell
  } Cases[] = {
      {u"SELECT A, B FROM T ORDER BY A", u"", 2},
      {u"select count(*) from T where ID between 4 and 7", u"", 1},
      {u"SELECT MAX(A), MIN(B) FROM T WHERE ID > 100", u"", 2},
      {u"SELECT A, COUNT(*) FROM T GROUP BY A", u"", 2},
      {u"SELECT A, COUNT(*), A FROM T GROUP BY 1 HAVING COUNT(*) > 1", u"", 3},
      {u"SELECT B + 1, SUM(ID) FROM T GROUP BY B + 1 PLAN (T NATURAL)", u"", 2},
      {u"SELECT DISTINCT A, B FROM T", u"", 2},
      {u"SELECT FIRST 2 DISTINCT A FROM T", u"SELECT DISTINCT A FROM T", 1},
      {u"SELECT DISTINCT * FROM T", u"", 3},
      {u"SELECT A, B FROM T WHERE ID < 4 UNION SELECT A, B FROM T WHERE ID >= 4 ORDER BY 1", u"",
       2},
      {u"SELECT A, B FROM T UNION ALL SELECT A, B FROM T", u"", 2},
      {u"SELECT A FROM T WHERE ID > 1 UNION SELECT A FROM T WHERE ID > 6", u"", 1},
      {u"SELECT A FROM T WHERE q'{it's}' <> COALESCE(A, '') ORDER BY 1 OFFSET 2 ROWS FETCH NEXT "
       u"3 ROWS ONLY",
       u"SELECT A FROM T WHERE q'{it's}' <> COALESCE(A, '')", 1},
      {u"SELECT A FROM T WHERE ID > 2 FOR UPDATE WITH LOCK", u"SELECT A FROM T WHERE ID > 2", 1},
      {u"SELECT A IS DISTINCT FROM 'x' AS D, COUNT(*) FROM T GROUP BY 1", u"", 2},
      {u"WITH S AS (SELECT A, B FROM T) SELECT DISTINCT A FROM S ROWS 2",
       u"WITH S AS (SELECT A, B FROM T) SELECT DISTINCT A FROM S", 1},
      {u"SELECT X.A, Y.A FROM T X FULL JOIN T Y ON X.ID = Y.ID + 4", u"", 2},
      {u"SELECT X.ID, Y.B FROM T X LEFT JOIN (SELECT ID, B FROM T) AS Y (I, B) ON Y.I = X.ID "
       u"WHERE X.ID < 5",
       u"", 2},
      // Aggregates nested in expressions; an aggregate of a sub-select is per row.
      {u"select sign(count(*)) from T", u"", 1},
      {u"SELECT COALESCE(SUM(B), 0) AS S FROM T WHERE ID > 100", u"", 1},
      {u"SELECT A, (SELECT MAX(B) FROM T) FROM T", u"", 2},
      // A row limit of a branch belongs to the branch.
      {u"select first 1 A from T union all select A from T", u"", 1},
      {u"SELECT SKIP 6 A FROM T UNION ALL SELECT FIRST 2 A FROM T ROWS 20", 
       u"SELECT SKIP 6 A FROM T UNION ALL SELECT FIRST 2 A FROM T", 1},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(StringToUtf8(c.Sql));
    const Int64 Expected = RowsOf(String(c.Reference).empty() ? c.Sql : c.Reference);
    ASSERT_GE(Expected, 0);
    const String Count = CountSQL(c.Sql, true, std::vector<String>(c.Columns, u"INTEGER"));
    EXPECT_EQ(CountOf(Count), Expected) << StringToUtf8(Count);
    // A dialect-1 client takes the same statement.
    EXPECT_EQ(CountOf(Count, nullptr, 1), Expected) << StringToUtf8(Count);
  }
  // A parameter stays a parameter.
  const Integer MinId = 3;
  const String Sql = u"SELECT DISTINCT B, A FROM T WHERE ID > :MINID ORDER BY 1";
  EXPECT_EQ(CountOf(CountSQL(Sql, true, {u"INTEGER", u"VARCHAR(10)"}), &MinId),
            RowsOf(Sql, &MinId));
}

TEST_F(SqlCountDbTest, CountsBeforeFirebird2AreExactOrRefused) {
  // The form without derived tables: a key per row for DISTINCT, one row for a lone aggregate.
  struct Case {
    const char16_t* Sql;
    std::vector<String> Types;
  } Cases[] = {
      {u"SELECT DISTINCT A, B FROM T", {u"VARCHAR(10)", u"INTEGER"}},
      {u"SELECT DISTINCT A, B FROM T", {}},
      {u"SELECT DISTINCT A, 'ORDER BY' // the text\r\nFROM T -- all rows\r\nWHERE B IS NULL OR B < "
       u"2",
       {u"VARCHAR(10)", u"CHAR(8)"}},
      {u"SELECT DISTINCT A, B FROM K", {u"VARCHAR(20)", u"VARCHAR(20)"}},
      {u"SELECT DISTINCT B, A FROM K", {}},
      {u"SELECT FIRST 1 DISTINCT A FROM T", {u"VARCHAR(10)"}},
      {u"select count(*) from T where ID between 4 and 7", {}},
      {u"SELECT MAX(A) FROM T WHERE ID > 100", {}},
      {u"SELECT A, B FROM T ORDER BY A", {}},
      {u"select sign(count(*)) from T", {}},
      {u"SELECT COALESCE(SUM(B), 0) FROM T", {}},
      {u"SELECT A, (SELECT MAX(B) FROM T) FROM T", {}},
      // A window function returns a value per row, also under an aggregate's name and nested;
      // an aggregate beside it still makes one row.
      {u"SELECT ID, COUNT(*) OVER () FROM T", {}},
      {u"SELECT IIF(COUNT(*) OVER () = 1, A, 'n') FROM T", {}},
      {u"SELECT ID, SUM(B) /* sum */ OVER (PARTITION BY A ORDER BY ID) FROM T", {}},
      {u"SELECT COALESCE(MAX(B) OVER (PARTITION BY A), 0) + 1 FROM T WHERE ID > 2", {}},
      {u"SELECT COUNT(*), COUNT(*) OVER () FROM T", {}},
      // The key is built of the items without their aliases.
      {u"SELECT DISTINCT B + 0 X, A AS Y FROM T", {u"INTEGER", u"VARCHAR(10)"}},
      {u"SELECT DISTINCT B \"Bee\", T.A Z FROM T", {u"INTEGER", u"VARCHAR(10)"}},
      {u"SELECT DISTINCT CASE WHEN B > 1 THEN 'y' ELSE A END, B IS NULL FROM T",
       {u"VARCHAR(10)", u"BOOLEAN"}},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(StringToUtf8(c.Sql));
    String Reference = c.Sql;
    Integer fb = 0, fe = 0, sb = 0, se = 0, selB = 0, selE = 0;
    if (FindSQLFirstAndSkip(Reference, fb, fe, sb, se, selB, selE))
      Reference.replace(fb - 1, fe - fb, u" ");
    const String Count = CountSQL(c.Sql, false, c.Types);
    EXPECT_EQ(CountOf(Count), RowsOf(Reference)) << StringToUtf8(Count);
  }
  EXPECT_EQ(RowsOf(u"SELECT DISTINCT A, B FROM K"), 2);
  // No exact statement for a UNION there: an error, not a number.
  EXPECT_THROW(CountSQL(u"SELECT A FROM T UNION ALL SELECT A FROM T", false, {u"VARCHAR(10)"}),
               Exception);
}
