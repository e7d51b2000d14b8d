// Statement text helpers: tokens, WHERE clauses, DDL and database-statement recognition.
#include <gtest/gtest.h>

#include "DA_ParseTokens.h"
#include "ExceptionText.h"
#include "StringPrinting.h"

namespace {
// Collects at most Count tokens, 8 by default, into a vector. The final check with a limit of 2
// shows a quoted literal with a space counted as one token.
std::vector<String> Tokens(const String& Text, Integer Count = 8) {
  TStringList L;
  ExtractTokens(Text, &L, Count);
  std::vector<String> R;
  for (Integer i = 0; i < L.Count(); ++i) R.push_back(L.Strings(i));
  return R;
}
}  // namespace

TEST(StatementTokens, NextTokenHandlesCallsLiteralsAndDelimiters) {
  const String T = u"  upper(name) = 'it''s'\r\nAND x";
  // Positions are 1-based, and End is one past the token, so substr(Pos - 1, End - Pos) cuts it
  // out.
  Integer Pos = 1, End = 1;
  bool NewLine = false;
  // With poWantIdent, "upper(name)" is one token, its call brackets included, and the leading
  // spaces are skipped.
  ASSERT_TRUE(getNextToken(T, Pos, End, NewLine, TDA_ParseOptions{poWantIdent}));
  EXPECT_EQ(T.substr(Pos - 1, End - Pos), u"upper(name)");
  // Each call resumes where the previous token ended.
  Pos = End;
  ASSERT_TRUE(getNextToken(T, Pos, End, NewLine, TDA_ParseOptions{poWantSingleQuoteLit}));
  EXPECT_EQ(T.substr(Pos - 1, End - Pos), u"=");
  Pos = End;
  ASSERT_TRUE(getNextToken(T, Pos, End, NewLine, TDA_ParseOptions{poWantSingleQuoteLit}));
  // The doubled quote stays inside the literal; no line break preceded it, so NewLine stays false.
  EXPECT_EQ(T.substr(Pos - 1, End - Pos), u"'it''s'");
  EXPECT_FALSE(NewLine);
  Pos = End;
  ASSERT_TRUE(getNextToken(T, Pos, End, NewLine, TDA_ParseOptions{}));
  // The next token lies after "\r\n", so NewLine is now set.
  EXPECT_TRUE(NewLine);
  Integer P2 = 1, E2 = 1;
  // An unterminated literal raises the quoted message instead of returning false.
  EXPECT_EQ(testsupport::MessageOf([&] {
              getNextToken(u"'abc", P2, E2, NewLine, TDA_ParseOptions{poWantSingleQuoteLit});
            }),
            u"Incomplete single quote literal string");
  // A bracketed identifier is one token, a quoted "]" inside it included.
  const String B = u" [a \"]\" b] next";
  Integer P3 = 1, E3 = 1;
  ASSERT_TRUE(getNextToken(B, P3, E3, NewLine, TDA_ParseOptions{poWantIdent}));
  EXPECT_EQ(B.substr(P3 - 1, E3 - P3), u"[a \"]\" b]");
  String Rest = u"  first  second";
  // The first token is returned and removed from Rest together with the whitespace after it.
  EXPECT_EQ(PluckFirstToken(Rest, TDA_ParseOptions{}), u"first");
  EXPECT_EQ(Rest, u"second");
}

TEST(StatementTokens, WhereClausesGrowPlainOrParenthesised) {
  String W = u"WHERE A=1";
  // Appends on a new line with an indented AND.
  AddWhereClause(W, u"B=2");
  EXPECT_EQ(W, u"WHERE A=1\r\n  AND B=2");
  W.clear();
  AddWhereClause(W, u" C=3 ");
  // An empty clause gets the WHERE keyword and the trimmed condition.
  EXPECT_EQ(W, u"WHERE C=3");
  W = u"WHERE A=1";
  // The High form puts the new condition first and the old one after it.
  AddWhereClauseHigh(W, u"K=?");
  EXPECT_EQ(W, u"WHERE K=?\r\n  AND A=1");
}

TEST(StatementTokens, AGuardedConditionClosesItsBracketOnALineOfItsOwn) {
  // The guarded forms are taken for OR and for comments; a line comment at the end of the new
  // condition would swallow a closing bracket on its line.
  struct Case {
    bool High;
    const char16_t* Condition;
    const char16_t* Expected;
  };
  // A plain condition is simply appended. An OR or a trailing comment wraps both conditions in
  // brackets, and the closing bracket always lands on the next line.
  const Case Cases[] = {
      {false, u"B=2", u"WHERE A=1\r\n  AND B=2"},
      {false, u"X=1 OR Y=2", u" WHERE (\r\n      A=1\r\n      )\r\n  AND ( X=1 OR Y=2\r\n)"},
      {false, u"B = 2 -- note", u" WHERE (\r\n      A=1\r\n      )\r\n  AND ( B = 2 -- note\r\n)"},
      {false, u"B = 2 // note", u" WHERE (\r\n      A=1\r\n      )\r\n  AND ( B = 2 // note\r\n)"},
      {true, u"K=?", u"WHERE K=?\r\n  AND A=1"},
      {true, u"X=1 OR Y=2", u"WHERE ( X=1 OR Y=2\r\n) \r\n  AND  ( A=1\r\n)"},
      {true, u"K=? -- note", u"WHERE ( K=? -- note\r\n) \r\n  AND  ( A=1\r\n)"},
      {true, u"K=? // note", u"WHERE ( K=? // note\r\n) \r\n  AND  ( A=1\r\n)"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testsupport::U8(C.Condition));
    String W = u"WHERE A=1";
    if (C.High)
      AddWhereClauseHigh(W, C.Condition);
    else
      AddWhereClause(W, C.Condition);
    EXPECT_EQ(W, C.Expected);
  }
}

// CREATE TABLE, CREATE OR ALTER PROCEDURE and DROP TABLE count as DDL; CREATE INDEX does not. A
// database kind is reported only for the leading verb pair, never for words later on.
TEST(StatementTokens, DDLAndDatabaseStatementsFromTokens) {
  struct Case {
    const char16_t* Text;
    bool DDL;
    TDA_DBStatementKind Kind;
  };
  const Case Cases[] = {
      {u"CREATE OR ALTER PROCEDURE P AS BEGIN END", true, dbkNone},
      {u"create table t (a integer)", true, dbkNone},
      {u"CREATE INDEX I ON T (A)", false, dbkNone},
      {u"DROP", false, dbkNone},
      {u"DROP DATABASE", false, dbkDrop},
      {u"drop   database", false, dbkDrop},
      // Neither mentions the words as adjacent keywords at the start: nothing is dropped.
      {u"DROP TABLE DATABASE_LOG", true, dbkNone},
      {u"DELETE FROM T WHERE NOTE = 'DROP DATABASE'", false, dbkNone},
      {u"CREATE DATABASE 'x.fdb'", false, dbkCreate},
      {u"CONNECT 'x.fdb'", false, dbkConnect},
      {u"DISCONNECT", false, dbkDisconnect},
  };
  for (const Case& C : Cases) {
    TStringList L;
    // Four tokens are enough to see "CREATE OR ALTER PROCEDURE".
    ExtractTokens(C.Text, &L, 4);
    EXPECT_EQ(GetIsDDLFromTokens(&L), C.DDL) << StringToUtf8(C.Text);
    EXPECT_EQ(GetDBStatementKind(&L), C.Kind) << StringToUtf8(C.Text);
  }
  EXPECT_EQ(Tokens(u"a 'b c' d", 2), (std::vector<String>{u"a", u"'b c'"}));
}

TEST(StatementTokens, TableNamesAndPadding) {
  // The name keeps its case as written, so "pks" stays lower case.
  EXPECT_EQ(GetTableNameFromInsert(u"INSERT INTO PKS (A) VALUES (1)"), u"PKS");
  EXPECT_EQ(GetTableNameFromUpdate(u"update pks set a = 1"), u"pks");
  EXPECT_EQ(GetTableNameFromDelete(u"DELETE FROM PKS WHERE A = 1"), u"PKS");
  // A statement of another verb gives an empty name.
  EXPECT_EQ(GetTableNameFromDelete(u"SELECT 1 FROM X"), u"");
  // Comments are no words: neither a long one before the verb nor one that names another table.
  struct Case {
    // The extractor under test, so insert, update and delete cases share one table.
    String (*Get)(const String&);
    String SQL, Table;
  };
  // Comments are skipped, however many words they hold and wherever they sit, even inside the verb
  // phrase. A name mentioned only in a comment or a literal is never taken.
  const Case Cases[] = {
      {GetTableNameFromInsert, u"/* one two three four five six */ INSERT INTO BT (A) VALUES (1)",
       u"BT"},
      {GetTableNameFromInsert, u"-- INSERT INTO BT\nINSERT INTO CT (A) VALUES (1)", u"CT"},
      {GetTableNameFromInsert, u"-- INSERT INTO BT\nSELECT 1 FROM RDB$DATABASE", u""},
      {GetTableNameFromInsert, u"INSERT /* x */ INTO/* y */ DT VALUES (1)", u"DT"},
      {GetTableNameFromInsert, u"UPDATE OR INSERT INTO A1 (B, C, D, E, F, G, H) VALUES (1, 2)",
       u"A1"},
      {GetTableNameFromInsert, u"/* a b c d e f g h i j k l */ INSERT INTO ET VALUES (1)", u"ET"},
      {GetTableNameFromUpdate, u"/* one two three four five six */ UPDATE UT SET A = 1", u"UT"},
      {GetTableNameFromUpdate, u"-- UPDATE BT\nINSERT INTO X VALUES ('UPDATE Y')", u""},
      {GetTableNameFromDelete,
       u"/* one two three four five six */ DELETE /* seven */ FROM XT WHERE A = 1", u"XT"},
      {GetTableNameFromDelete, u"-- DELETE FROM BT\nSELECT 1 FROM RDB$DATABASE", u""},
  };
  for (const Case& C : Cases) EXPECT_EQ(C.Get(C.SQL), C.Table) << StringToUtf8(C.SQL);
  // Pads "ab" to width 4; with the last argument true, a longer string is cut to the width.
  EXPECT_EQ(PadRight(u"ab", u'.', 4, false), u"ab..");
  EXPECT_EQ(PadRight(u"abcdef", u'.', 4, true), u"abcd");
  // Leading characters below the given one are dropped; a string made only of them is returned
  // unchanged.
  EXPECT_EQ(TrimLeftPrevOrdChar(u"\x01\x02"
                                u"ab",
                                u' '),
            u"ab");
  EXPECT_EQ(TrimLeftPrevOrdChar(u"\x01", u' '), u"\x01");
}
