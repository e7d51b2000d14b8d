// Statement text services: column attribute lookup, trimming, type compatibility of duplicate
// parameters (a bound descriptor is never widened in place), descriptors from column
// definitions, reserved words and identifier quoting, default values; and the keyed lookup
// statement and database-statement properties of the token helpers.
#include <gtest/gtest.h>

#include "DA_Connection.h"
#include "DA_ParseEx.h"
#include "DA_ParseTokens.h"
#include "DateUtils.h"
#include "columns_testutil.h"

namespace {

// Builds a zero-initialised descriptor with only type, length and subtype set, so sqldata and
// sqlind stay null; the unbound half of the descriptor test depends on that.
XSQLVAR_V1 Var(SmallInt Type, SmallInt Len, SmallInt SubType = 0) {
  XSQLVAR_V1 V{};
  V.sqltype = Type;
  V.sqllen = Len;
  V.sqlsubtype = SubType;
  return V;
}

}  // namespace

// With the statement list empty, A is found through the connection's "A=" entry. B matches "T.B"
// because its relation is T, so the "U.B" entry is passed over. Once the statement list holds an A
// entry, that entry wins and its leading spaces are kept. GetColAttrChar then returns the first
// non-blank character upper-cased, here 'S'.
TEST(StatementParseEx, ColumnAttributesSearchTheStatementThenTheConnection) {
  TStubStatement St;
  St.Vars = {Int_("A", "T"), Int_("B", "T")};
  auto Row = BuildRow(St);
  TDA_Column* A = Row->ColumnAt(0);
  TDA_Column* B = Row->ColumnAt(1);
  TDA_StringList Col, Con;
  Con.SetText(u"A=from connection\r\nT.B=qualified\r\nU.B=other relation");
  EXPECT_EQ(GetColAttrTxt(A, &Col, &Con), u"from connection");
  EXPECT_EQ(GetColAttrTxt(B, &Col, &Con), u"qualified");
  Col.SetText(u"A=  statement first");
  EXPECT_EQ(GetColAttrTxt(A, &Col, &Con), u"  statement first");
  EXPECT_EQ(GetColAttrChar(A, &Col, &Con), u'S');
  Col.Clear();
  Con.SetText(u"B=bare;NOEDIT;WIDTH=12");
  bool Found = false;
  EXPECT_EQ(GetColParamValueEx(B, u"WIDTH", Found, &Col, &Con), u"");
  EXPECT_FALSE(Found);  // the connection's bare entries answer parameters only by full name
  // The same parameter text, now in the statement list, does answer: the items after the first ';'
  // are read as NAME=VALUE, so WIDTH yields "12".
  Col.SetText(u"B=bare;NOEDIT;WIDTH=12");
  EXPECT_EQ(GetColParamValueEx(B, u"WIDTH", Found, &Col, &Con), u"12");
  EXPECT_TRUE(Found);
  // HEIGHT is absent, so Found goes back to false although the previous call set it; the flag
  // reports each call on its own and does not accumulate.
  GetColParamValueEx(B, u"HEIGHT", Found, &Col, &Con);
  EXPECT_FALSE(Found);
  // With both lists null the lookup yields Char(0) rather than throwing.
  EXPECT_EQ(GetColAttrChar(A, nullptr, nullptr), Char(0));
}

// The input has two leading spaces, one inner space and two trailing spaces. ctAll removes the
// inner space too. ctBothCheckLen and ctSentence agree here because there is only a single inner
// space. The enum value is streamed so a failing case can be identified.
TEST(StatementParseEx, TrimmingFollowsTheRule) {
  struct Case {
    TDA_ColumnTrimming T;
    const char16_t* Want;
  };
  for (const Case& C : {Case{ctNone, u"  a b  "}, Case{ctAll, u"ab"}, Case{ctBothCheckLen, u"a b"},
                        Case{ctSentence, u"a b"}, Case{ctLeft, u"a b  "}, Case{ctRight, u"  a b"}})
    EXPECT_EQ(ApplyTrimming(C.T, u"  a b  "), String(C.Want)) << static_cast<int>(C.T);
}

// Each case gives two types and subtypes, whether cross-family coercion is allowed, the expected
// verdict and the common type and subtype written back to both sides. For example, nullable
// SMALLINT with INTEGER becomes SQL_INT64 even without coercion. TEXT with VARYING is accepted
// only with coercion and takes the non-zero subtype 51. VARYING subtypes 4 and 51 conflict without
// coercion, and DATE joins TIMESTAMP only with coercion.
TEST(StatementParseEx, TypeCompatibilityMapsBothSides) {
  struct Case {
    SmallInt T1, T2, S1, S2;
    bool Coerce, Want;
    SmallInt WantT, WantS;
  };
  for (const Case& C : {
           Case{SQL_SHORT + 1, SQL_LONG, 0, 0, false, true, SQL_INT64, 0},
           Case{SQL_FLOAT, SQL_DOUBLE + 1, 0, 0, false, true, SQL_DOUBLE, 0},
           Case{SQL_TEXT, SQL_VARYING, 0, 0, false, false, 0, 0},
           Case{SQL_TEXT, SQL_VARYING, 0, 51, true, true, SQL_VARYING, 51},
           Case{SQL_VARYING, SQL_VARYING, 4, 0, true, true, SQL_VARYING, 4},
           Case{SQL_VARYING, SQL_VARYING, 4, 51, false, false, 0, 0},
           Case{SQL_TYPE_DATE, SQL_TIMESTAMP, 0, 0, true, true, SQL_TIMESTAMP, 0},
           Case{SQL_TYPE_DATE, SQL_TIMESTAMP, 0, 0, false, false, 0, 0},
       }) {
    // The values are copied into locals because SQLTypeEqual rewrites its four type and subtype
    // arguments in place.
    SmallInt T1 = C.T1, T2 = C.T2, S1 = C.S1, S2 = C.S2;
    EXPECT_EQ(SQLTypeEqual(T1, T2, S1, S2, C.Coerce), C.Want) << C.T1 << " " << C.T2;
    // Only the SQL_SHORT + 1 case starts with the low bit set. This line shows that the nullable
    // flag of the Firebird type code is cleared from the first type.
    EXPECT_EQ(T1 & 1, 0);
    if (C.Want) {
      EXPECT_EQ(T1, C.WantT);
      EXPECT_EQ(T2, C.WantT);
      EXPECT_EQ(S1, C.WantS);
      EXPECT_EQ(S2, C.WantS);
    }
  }
}

TEST(StatementParseEx, DescriptorsTakeTheCommonTypeOnlyWhileNoBufferIsBound) {
  // Unbound: both become 64-bit integers with the length of one.
  XSQLVAR_V1 A = Var(SQL_SHORT + 1, 2), B = Var(SQL_LONG + 1, 4);
  // Besides the type, the descriptor form also rewrites sqllen to the size of the common type: 2
  // and 4 bytes both become 8.
  EXPECT_TRUE(SQLTypesEqual(&A, &B, false));
  EXPECT_EQ(A.sqltype, SQL_INT64);
  EXPECT_EQ(B.sqltype, SQL_INT64);
  EXPECT_EQ(A.sqllen, 8);
  EXPECT_EQ(B.sqllen, 8);
  // Bound: the client writes sqllen bytes of sqltype into sqldata, so a SMALLINT whose two-byte
  // buffer is bound must stay a SMALLINT; widening it would let eight bytes land in two.
  ISC_SHORT Value = 7, Ind = 0;
  XSQLVAR_V1 C = Var(SQL_SHORT + 1, 2), D = Var(SQL_LONG + 1, 4);
  C.sqldata = reinterpret_cast<ISC_SCHAR*>(&Value);
  C.sqlind = &Ind;
  // The pair still counts as compatible. Only D, which has no buffer, is widened; C keeps its type
  // and its two-byte length.
  EXPECT_TRUE(SQLTypesEqual(&C, &D, false));
  EXPECT_EQ(C.sqltype, SQL_SHORT + 1);
  EXPECT_EQ(C.sqllen, 2);
  EXPECT_EQ(D.sqltype, SQL_INT64);
  // The same widening applies to the V2 descriptor layout: a 4-byte FLOAT becomes an 8-byte
  // DOUBLE.
  XSQLVAR_V2 E{}, F{};
  E.sqltype = SQL_FLOAT;
  E.sqllen = 4;
  F.sqltype = SQL_DOUBLE;
  F.sqllen = 8;
  EXPECT_TRUE(SQLTypesEqual(&E, &F, false));
  EXPECT_EQ(E.sqltype, SQL_DOUBLE);
  EXPECT_EQ(E.sqllen, 8);
}

TEST(StatementParseEx, ColumnDefinitionsBecomeDescriptors) {
  TDA_ConnectCharacteristics Ch;
  XSQLVAR_V1 V{};
  // The definition splits into relation CUSTOMERS and name NAME, and the alias defaults to the
  // name. VARCHAR(40) gives VARYING with length 40, and NOT NULL leaves the nullable bit clear.
  SetXSQLVAR(u"CUSTOMERS.NAME = VARCHAR(40) NOT NULL", 3, u"", Ch, V);
  EXPECT_EQ(V.sqltype, SQL_VARYING);
  EXPECT_EQ(V.sqllen, 40);
  EXPECT_EQ(std::string(V.relname, static_cast<std::size_t>(V.relname_length)), "CUSTOMERS");
  EXPECT_EQ(std::string(V.sqlname, static_cast<std::size_t>(V.sqlname_length)), "NAME");
  EXPECT_EQ(std::string(V.aliasname, static_cast<std::size_t>(V.aliasname_length)), "NAME");
  // Without a relation, relname_length is 0. NUMERIC(15,2) is stored as a nullable 8-byte INT64
  // with scale -2.
  SetXSQLVAR(u"AMOUNT NUMERIC(15,2)", 3, u"", Ch, V);
  EXPECT_EQ(V.sqltype, SQL_INT64 + 1);
  EXPECT_EQ(V.sqllen, 8);
  EXPECT_EQ(V.sqlscale, -2);
  EXPECT_EQ(V.relname_length, 0);
  EXPECT_EQ(std::string(V.aliasname, static_cast<std::size_t>(V.aliasname_length)), "AMOUNT");
  // The quoted name keeps its case, "Mixed", while the bracketed alias is upper-cased to SHOWN.
  SetXSQLVAR(u"T.\"Mixed\"[Shown] CHAR(3)", 3, u"", Ch, V);
  EXPECT_EQ(V.sqltype, SQL_TEXT + 1);
  EXPECT_EQ(std::string(V.sqlname, static_cast<std::size_t>(V.sqlname_length)), "Mixed");
  EXPECT_EQ(std::string(V.aliasname, static_cast<std::size_t>(V.aliasname_length)), "SHOWN");
  // With 1 instead of 3 as the second argument, DATE maps to TIMESTAMP.
  SetXSQLVAR(u"D DATE", 1, u"", Ch, V);
  EXPECT_EQ(V.sqltype, SQL_TIMESTAMP + 1);
  SetXSQLVAR(u"M MEMO", 3, u"", Ch, V);
  EXPECT_EQ(V.sqltype, SQL_BLOB + 1);
  EXPECT_EQ(V.sqlsubtype, 1);
  // CHARACTER VARYING is not accepted, and the exception message quotes the whole definition
  // string.
  try {
    SetXSQLVAR(u"X = CHARACTER VARYING(5)", 3, u"", Ch, V);
    FAIL();
  } catch (Exception& E) {
    EXPECT_EQ(E.Message(), u"Invalid XSQLVAR Def string: X = CHARACTER VARYING(5)");
  }
  EXPECT_THROW(SetXSQLVAR(u"X DOUBLE", 3, u"", Ch, V), Exception);
  // Whether BOOLEAN is accepted depends on the connection characteristics. Major version 2 refuses
  // it and version 3 gives SQL_BOOLEAN. With dbFBVersion cleared and major version 7, a different
  // type code, 591, results.
  Ch.dbFBVersion = u"LI-V3.0.10";
  Ch.dbServer_Major_Version = 2;
  EXPECT_THROW(SetXSQLVAR(u"X BOOLEAN", 3, u"", Ch, V), Exception);
  Ch.dbServer_Major_Version = 3;
  SetXSQLVAR(u"X BOOLEAN", 3, u"", Ch, V);
  EXPECT_EQ(V.sqltype, SQL_BOOLEAN + 1);
  Ch.dbFBVersion.clear();
  Ch.dbServer_Major_Version = 7;
  SetXSQLVAR(u"X BOOLEAN", 3, u"", Ch, V);
  EXPECT_EQ(V.sqltype, 591);
}

// The type and its nullability come from the type part of a definition: a name that holds VAR,
// NOT or NULL changes neither.
TEST(StatementParseEx, TypeAndNullabilityComeFromTheTypePartOnly) {
  TDA_ConnectCharacteristics Ch;
  const struct {
    const char16_t* Definition;
    ISC_SHORT Type;  // 0: refused
    ISC_SHORT Scale;
  } Cases[] = {
      {u"VARIANTA CHAR(10)", SQL_TEXT + 1, 0},
      {u"T.ADVAR = CHAR(3)", SQL_TEXT + 1, 0},
      {u"NAVARENI CHARACTER(5) NOT NULL", SQL_TEXT, 0},
      {u"PLAIN CHAR(10)", SQL_TEXT + 1, 0},
      {u"X CHARACTER VARYING(5)", 0, 0},
      {u"\"IS NOT NULLABLE\" INTEGER", SQL_LONG + 1, 0},
      {u"NOTE INTEGER", SQL_LONG + 1, 0},
      {u"A INTEGER NOT NULL", SQL_LONG, 0},
      {u"A INTEGER NULL", SQL_LONG + 1, 0},
      {u"A NUMERIC(4)", SQL_SHORT + 1, -2},
      {u"A NUMERIC(12, 3)", SQL_INT64 + 1, -3},
  };
  // Other traces: CHARACTER(5) is accepted as TEXT although CHARACTER VARYING is refused.
  // NUMERIC(4) is expected to give a nullable SHORT with scale -2. NUMERIC(12, 3), written with a
  // space after the comma, gives INT64 with scale -3.
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Definition));
    XSQLVAR_V2 V{};
    if (C.Type == 0) {
      EXPECT_THROW(SetXSQLVAR(C.Definition, 3, u"", Ch, V), Exception);
      continue;
    }
    SetXSQLVAR(C.Definition, 3, u"", Ch, V);
    EXPECT_EQ(V.sqltype, C.Type);
    EXPECT_EQ(V.sqlscale, C.Scale);
  }
}

TEST(StatementParseEx, ReservedWordsAndIdentifiers) {
  for (const char16_t* W : {u"INNER", u"INOUT", u"ZONE", u"ABS", u"END-EXEC", u"order"})
    EXPECT_TRUE(isSQLQuoteToken(W, false)) << testsupport::U8(String(W));
  EXPECT_FALSE(isSQLQuoteToken(u"", false));
  EXPECT_FALSE(isSQLQuoteToken(u"ABC", false));
  EXPECT_FALSE(isSQLQuoteToken(u"order", true));  // said to be upper case already
  struct Case {
    const char16_t *In, *Ident, *VarIdent;
  };
  // With 3 as the first argument, mkIdent upper-cases plain names and quotes names holding a
  // space. mkVARIdent instead preserves mixed case by quoting it and doubles embedded quotes, so
  // "Quoted" gains three quote marks on each side. Empty input yields a pair of quotes.
  for (const Case& C :
       {Case{u"MyTable", u"MYTABLE", u"\"MyTable\""}, Case{u"MYTABLE", u"MYTABLE", u"MYTABLE"},
        Case{u"My Table", u"\"My Table\"", u"\"My Table\""},
        Case{u"\"Quoted\"", u"\"Quoted\"", u"\"\"\"Quoted\"\"\""}, Case{u"A_1$", u"A_1$", u"A_1$"},
        Case{u"", u"\"\"", u"\"\""}}) {
    EXPECT_EQ(mkIdent(3, C.In, false), String(C.Ident)) << testsupport::U8(String(C.In));
    EXPECT_EQ(mkVARIdent(3, C.In, false), String(C.VarIdent)) << testsupport::U8(String(C.In));
  }
  // With true, a reserved word is quoted. With false, "order" is only upper-cased. With 1, the
  // name is trimmed and upper-cased but not quoted even though it holds a space, and empty input
  // stays empty.
  EXPECT_EQ(mkIdent(3, u"ORDER", true), u"\"ORDER\"");
  EXPECT_EQ(mkIdent(3, u"order", false), u"ORDER");
  EXPECT_EQ(mkIdent(1, u" my table ", true), u"MY TABLE");
  EXPECT_EQ(mkIdent(1, u"", true), u"");
  // mkFldLst splits on ';' and joins with ", ". With 1 the names pass unchanged, lower-case "b"
  // included; with 3, "b c" and ORDER are quoted.
  EXPECT_EQ(mkFldLst(1, u"A;b;C", true), u"A, b, C");
  EXPECT_EQ(mkFldLst(3, u"A;b c;ORDER", true), u"A, \"b c\", \"ORDER\"");
}

TEST(StatementParseEx, DefaultValuesFromSourceText) {
  // The third flag asks for a number: "12.5" becomes a double, TRUE becomes 1, and quoted
  // non-numeric text gives Empty rather than Null. The fourth flag asks for a date: words such as
  // TOMORROW (+1) and lastweek (-7) are matched regardless of case and counted from Date(), and
  // unparseable text gives Empty.
  EXPECT_TRUE(VarIsNull(GetDefaultValFromSource(nullptr, u"null", false, false)));
  EXPECT_EQ(VarToStr(GetDefaultValFromSource(nullptr, u"'abc'", false, false)), u"abc");
  EXPECT_DOUBLE_EQ(GetDefaultValFromSource(nullptr, u"12.5", true, false).AsDouble(), 12.5);
  EXPECT_EQ(GetDefaultValFromSource(nullptr, u"TRUE", true, false).AsInteger(), 1);
  EXPECT_TRUE(VarIsEmpty(GetDefaultValFromSource(nullptr, u"'x1'", true, false)));
  const TDateTime Today = Date();
  EXPECT_DOUBLE_EQ(VarToDateTime(GetDefaultValFromSource(nullptr, u"'TOMORROW'", false, true)),
                   Today + 1);
  EXPECT_DOUBLE_EQ(VarToDateTime(GetDefaultValFromSource(nullptr, u"'lastweek'", false, true)),
                   Today - 7);
  EXPECT_TRUE(VarIsEmpty(GetDefaultValFromSource(nullptr, u"'not a date'", false, true)));
}

TEST(StatementParseEx, LookupStatementsKeepOnlyWhatTheKeysNeed) {
  TStringList Keys;
  Keys.Add(u"ID");
  Keys.Add(u"PART=X");
  Integer SelectParams = -1;
  String Lookup;
  // FIRST, PLAN, ORDER BY and ROWS are dropped, and the select list becomes the key fields. Each
  // key adds "name=?" ahead of the original condition, joined by CRLF and "  AND "; for "PART=X"
  // only the name is used. The return value counts the FROM-clause parameters (:P1, :P2 gives 2),
  // and SelectParams counts the select-list parameters, here 0.
  const Integer FromParams = MakeLookupSQL(
      u"SELECT FIRST 10 A, B FROM PROC(:P1, :P2) WHERE A > 1 PLAN (T NATURAL) ORDER BY A "
      u"ROWS 5",
      u"ID, PART", &Keys, Lookup, SelectParams);
  EXPECT_EQ(FromParams, 2);
  EXPECT_EQ(SelectParams, 0);
  const String U = UpperCase(Lookup);
  EXPECT_EQ(U.find(u"FIRST"), String::npos) << testsupport::U8(Lookup);
  EXPECT_EQ(U.find(u"PLAN"), String::npos) << testsupport::U8(Lookup);
  EXPECT_EQ(U.find(u"ORDER"), String::npos) << testsupport::U8(Lookup);
  EXPECT_EQ(U.find(u"ROWS"), String::npos) << testsupport::U8(Lookup);
  EXPECT_NE(Lookup.find(u"ID, PART"), String::npos) << testsupport::U8(Lookup);
  EXPECT_NE(Lookup.find(u"WHERE ID=?\r\n  AND PART=?\r\n  AND A > 1"), String::npos)
      << testsupport::U8(Lookup);
}

TEST(StatementParseEx, DatabaseStatementProperties) {
  const String Sql =
      u"CREATE DATABASE 'srv:/db/x.fdb' USER 'SYSDBA' PASSWORD 'pw' DEFAULT CHARACTER SET UTF8";
  String Value, Kw;
  // The statement must begin with one of the listed keywords, which comes back in Kw. A property's
  // value is the literal after its word, with quotes stripped. An absent property such as ROLE
  // still returns true with an empty value, while a non-matching statement returns false.
  EXPECT_TRUE(ExtractDBProp(Sql, u"DATABASE", {u"CONNECT", u"CREATE"}, Value, Kw));
  EXPECT_EQ(Kw, u"CREATE");
  EXPECT_EQ(Value, u"srv:/db/x.fdb");
  EXPECT_TRUE(ExtractDBProp(Sql, u"USER", {u"CREATE"}, Value, Kw));
  EXPECT_EQ(Value, u"SYSDBA");
  EXPECT_TRUE(ExtractDBProp(Sql, u"PASSWORD", {u"CREATE"}, Value, Kw));
  EXPECT_EQ(Value, u"pw");
  EXPECT_TRUE(ExtractDBProp(Sql, u"ROLE", {u"CREATE"}, Value, Kw));
  EXPECT_EQ(Value, u"");
  EXPECT_FALSE(ExtractDBProp(u"SELECT 1 FROM RDB$DATABASE", u"DATABASE", {u"DROP"}, Value, Kw));
  EXPECT_TRUE(ExtractDBProp(u"CONNECT \"x.fdb\"", u"DATABASE", {u"CONNECT"}, Value, Kw));
  EXPECT_EQ(Value, u"x.fdb");  // no object word: the literal behind CONNECT
}
