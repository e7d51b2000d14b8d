// Trace texts of descriptor areas: value texts by kind, type names, the entry lines, and values
// of password-like columns and parameter-block password items kept out of the text.
#include <gtest/gtest.h>

#include "DA_ParseExTrace.h"
#include "DateUtils.h"
#include "FormatSettingsBuilders.h"
#include "columns_testutil.h"

namespace {

// Each test gets a fresh stub statement, whose Vars describe the columns of the area under test.
// The date texts below are checked under the invariant format settings that Pinned sets up.
class TraceFormat : public ::testing::Test {
protected:
  testsupport::PinnedFormatSettings Pinned{testsupport::InvariantFormat()};
  TStubStatement St;
};

}  // namespace

TEST_F(TraceFormat, ValuesByKind) {
  // A base type constant plus one is the nullable form, which is why GetSQLType at the end names
  // 497 as LONG and 496 as LONG[!null]. PRICE has scale -2, so its stored integer counts
  // hundredths.
  St.Vars = {
      {SQL_LONG, 4, -2, 0, "PRICE", "T", "PRICE"},
      {SQL_LONG + 1, 4, 0, 0, "QTY", "T", "QTY"},
      {SQL_TIMESTAMP + 1, 8, 0, 0, "STAMP", "T", "STAMP"},
      {SQL_TYPE_TIME + 1, 4, 0, 0, "AT", "T", "AT"},
      Char_("RDB$DB_KEY", 8, DA_CHARSET_OCTETS),
      VarChar("NAME", 10),
      {SQL_BOOLEAN + 1, 1, 0, 0, "OK", "T", "OK"},
  };
  auto Row = BuildRow(St);
  Row->ByName(u"PRICE")->SetAsInteger(12);  // 12.00 stored as 1200
  Row->ByName(u"STAMP")->SetAsDateTime(EncodeDate(2023, 10, 25) + EncodeTime(14, 5, 9, 0));
  Row->ByName(u"AT")->SetAsDateTime(0);
  Row->ByName(u"NAME")->SetAsString(u"it's");
  Row->ByName(u"OK")->SetAsBoolean(true);
  XSQLDA* Da = Row->PSQLDA();
  // V(i) is entry i of the row's descriptor area, in the order the Vars were listed.
  auto V = [&](Integer i) { return SQLDAVarV1(Da, i); };
  // PRICE at scale -2 holds 1200. The plain and numeric texts apply the scale and read 12, while
  // the integer text shows the stored 1200 as it is.
  EXPECT_EQ(GetBuffer(V(0)), u"12");
  EXPECT_EQ(GetNumericBuffer(V(0)), u"12");
  EXPECT_EQ(GetIntegerBuffer(V(0)), u"1200");
  // QTY is never set, so it reads <NULL>. RDB$DB_KEY is also never set and is checked the same
  // way.
  EXPECT_EQ(GetBuffer(V(1)), u"<NULL>");
  EXPECT_EQ(GetBuffer(V(2)), u"'25 Oct 2023 14:05:09'");
  EXPECT_EQ(GetBuffer(V(3)), u"'00:00:00'");
  EXPECT_EQ(GetBuffer(V(4)).substr(0, 8), u"<NULL>");
  // The single quote inside the value is doubled, and the length is given as the bytes used out of
  // the 10 declared.
  EXPECT_EQ(GetBuffer(V(5)), u"'it''s' (4 of 10 bytes)");
  EXPECT_EQ(GetBuffer(V(6)), u"TRUE");
  // A non-nullable column whose indicator says NULL.
  *V(0)->sqlind = -1;
  // PRICE is declared non-nullable, so an indicator of -1 is not simply shown as NULL. The text
  // gives the raw indicator, a marker and the value that is still stored.
  EXPECT_EQ(GetBuffer(V(0)), u"SQLIND:-1 <n> 12");
  EXPECT_EQ(GetSQLType(497), u"LONG");
  EXPECT_EQ(GetSQLType(496), u"LONG[!null]");
  // A type number with no name is printed as its number.
  EXPECT_EQ(GetSQLType(999), u"999");
  EXPECT_EQ(GetSQLType(32765), u"BOOLEAN");
}

TEST_F(TraceFormat, AreaLinesHidePasswordLikeColumns) {
  // Every hidden value below starts with "tajne", so one search of the text proves that none of
  // the five leaked. SHIPPING is checked to still show its value. N is an integer parameter left
  // unset.
  St.Vars = {VarChar("USER_NAME", 10), VarChar("PASSWORD", 10), VarChar("NEW_PWD", 10), Int_("N"),
             VarChar("PASS", 10),      VarChar("PASSCODE", 10), VarChar("HESLO", 10),
             VarChar("SHIPPING", 10)};
  auto Row = BuildRow(St, rtParam);
  Row->ByName(u"USER_NAME")->SetAsString(u"adam");
  Row->ByName(u"PASSWORD")->SetAsString(u"tajne123");
  Row->ByName(u"NEW_PWD")->SetAsString(u"tajne456");
  Row->ByName(u"PASS")->SetAsString(u"tajne7");
  Row->ByName(u"PASSCODE")->SetAsString(u"tajne8");
  Row->ByName(u"HESLO")->SetAsString(u"tajne9");
  Row->ByName(u"SHIPPING")->SetAsString(u"post");
  const String T = GetParamBuffers(Row->PSQLDA(), false);
  EXPECT_EQ(T.find(u"tajne"), String::npos) << testsupport::U8(T);
  EXPECT_NE(T.find(u"T.SHIPPING = 'post'"), String::npos) << testsupport::U8(T);
  EXPECT_NE(
      T.find(u"T.USER_NAME = 'adam' (4 of 10 bytes)    < VARYING SubType: 51 Len: 10 Scale: 0"),
      String::npos)
      << testsupport::U8(T);
  // A hidden column keeps its type description; only the value is replaced by <hidden>.
  EXPECT_NE(T.find(u"T.PASSWORD = <hidden>    < VARYING"), String::npos);
  // The header counts eight entries, both as described (SQLd) and as allotted (SQLn).
  EXPECT_EQ(T.substr(0, 26), u" Version 1 SQLd 8 SQLn 8 B");
  EXPECT_NE(T.find(u"T.N = <NULL>    < LONG SubType: 0 Len: 4 Scale: 0 Data Offset: "),
            String::npos);
  // A null area gives an empty text rather than raising.
  EXPECT_EQ(GetParamBuffers(nullptr, false), u"");
}

TEST_F(TraceFormat, ParameterBlockPasswordsAreMasked) {
  const char DPB[] = {isc_dpb_version1,
                      isc_dpb_user_name,
                      6,
                      'S',
                      'Y',
                      'S',
                      'D',
                      'B',
                      'A',
                      isc_dpb_password,
                      5,
                      's',
                      'e',
                      'c',
                      'r',
                      't'};
  const String T = GetDPBTrace(DPB, sizeof DPB);
  // Each item is named by its tag number. The user name is shown, while the password's bytes are
  // replaced by <hidden>.
  EXPECT_EQ(T, u"DPB version 1; 28=SYSDBA; 29=<hidden>");
}

// Where the values lie is told relative to the first indicator of the area: that entry reads 0,
// the others their distance from it (below it with "-"), and an entry whose data does not
// follow its indicator gives both distances.
TEST_F(TraceFormat, OffsetsCountFromTheFirstIndicator) {
  // The zeroed buffer gives every indicator and value 0, so no entry reads as NULL and each value
  // text is 0.
  alignas(8) char Buf[64] = {};
  // XSQLDA_LENGTH(4) sizes the header plus four entries. The zeroed vector leaves every field not
  // set below at zero.
  std::vector<char> Mem(XSQLDA_LENGTH(4), 0);
  auto* Da = reinterpret_cast<XSQLDA*>(Mem.data());
  Da->version = SQLDA_VERSION1;
  Da->sqln = Da->sqld = 4;
  const struct {
    const char* Name;
    int Ind, Data;
  } Layout[] = {{"A", 32, 34}, {"B", 40, 42}, {"C", 48, 56}, {"D", 4, 6}};
  for (int i = 0; i < 4; ++i) {
    XSQLVAR& V = Da->sqlvar[i];
    V.sqltype = SQL_LONG + 1;
    V.sqllen = 4;
    V.sqlind = reinterpret_cast<ISC_SHORT*>(Buf + Layout[i].Ind);
    V.sqldata = Buf + Layout[i].Data;
    V.sqlname_length = V.aliasname_length = 1;
    V.sqlname[0] = V.aliasname[0] = Layout[i].Name[0];
  }
  const String T = GetParamBuffers(Da, false);
  // Worked from the layout: B is 40-32 = 8; C is 48-32 = 16 and 56-32 = 24; D is 4-32 = -28, below
  // the reference.
  for (const char16_t* Part :
       {u"A = 0    < LONG SubType: 0 Len: 4 Scale: 0 Data Offset: 0 >",
        u"B = 0    < LONG SubType: 0 Len: 4 Scale: 0 Data Offset: 8 >",
        u"C = 0    < LONG SubType: 0 Len: 4 Scale: 0 Ind/SQL Data Offsets: 16/24 >",
        u"D = 0    < LONG SubType: 0 Len: 4 Scale: 0 Data Offset: -28 >"})
    EXPECT_NE(T.find(Part), String::npos) << testsupport::U8(Part) << "\n" << testsupport::U8(T);
}
