// Numeric, boolean and date-time columns, and the program's own settings columns.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "DA_ColumnsConsts.h"
#include "DateUtils.h"
#include "columns_testutil.h"

using testsupport::MessageOf;

namespace {

class ColumnsNumeric : public ::testing::Test {
protected:
  void SetUp() override { FormatSettings = TFormatSettings::Invariant(); }
  void TearDown() override { FormatSettings = Saved; }
  std::unique_ptr<TDA_Row> Build(std::vector<TVarSpec> Vars) {
    St.Vars = std::move(Vars);
    return BuildRow(St);
  }
  TFormatSettings Saved = FormatSettings;
  TStubStatement St;
};

template <class T>
void Put(TDA_Column* C, T V) {
  std::memcpy(C->NewColumnBuffer(), &V, sizeof V);
  SmallInt Zero = 0;
  std::memcpy(C->NewColumnInd(), &Zero, 2);
}

}  // namespace

TEST_F(ColumnsNumeric, BigintAndQuadOutOfThe32BitRangeRaiseIntegerOverflow) {
  auto Row =
      Build({{SQL_INT64 + 1, 8, 0, 0, "B", "T", "B"}, {SQL_QUAD + 1, 8, 0, 0, "Q", "T", "Q"}});
  TDA_Column* B = Row->ByName(u"B");
  Put<Int64>(B, (Int64(1) << 32) + 5);
  EXPECT_EQ(MessageOf([&] { B->AsInteger(); }), u"Integer overflow");  // never the low word 5
  EXPECT_EQ(B->AsString(), u"4294967301");
  Put<Int64>(B, -2147483648LL);
  EXPECT_EQ(B->AsInteger(), -2147483647 - 1);
  TDA_Column* Q = Row->ByName(u"Q");
  Q->SetAsString(u"4294967296");  // high word 1, low word 0
  Integer Hi;
  std::memcpy(&Hi, Q->NewColumnBuffer(), 4);
  EXPECT_EQ(Hi, 1);
  EXPECT_EQ(MessageOf([&] { Q->AsInteger(); }), u"Integer overflow");
}

TEST_F(ColumnsNumeric, ScaledNumericsTextAndRange) {
  auto Row = Build({{SQL_INT64 + 1, 8, -2, 1, "N18", "T", "N18"},
                    {SQL_LONG + 1, 4, -2, 1, "N9", "T", "N9"},
                    {SQL_INT64 + 1, 8, -6, 1, "N6", "T", "N6"},
                    {SQL_LONG + 1, 4, -5, 1, "N95", "T", "N95"},
                    {SQL_INT64, 8, -2, 1, "NN", "T", "NN"}});
  TDA_Column* N18 = Row->ByName(u"N18");
  Put<Int64>(N18, 1250);
  EXPECT_EQ(N18->AsString(), u"12.50");
  TDA_Column* N9 = Row->ByName(u"N9");
  Put<Integer>(N9, 1250);
  EXPECT_EQ(N9->AsString(), u"12.5");
  N9->SetAsString(u"12.7");
  EXPECT_EQ(N9->AsInteger(), 13);
  N9->SetAsString(u"12.5");
  EXPECT_EQ(N9->AsInteger(), 12);  // ties to even
  Row->ByName(u"N95")->SetAsString(u"12.7");
  EXPECT_EQ(Row->ByName(u"N95")->AsInteger(), 12);  // truncated: not a currency column

  // NUMERIC(18,x) writes are range-checked; the value stays as it was.
  N18->SetAsString(u"1.25");
  for (const String& Big : {String(u"1e30"), String(u"99999999999999999999")}) {
    EXPECT_NE(MessageOf([&] { N18->SetAsString(Big); }), u"(no exception)");
    EXPECT_EQ(N18->AsString(), u"1.25");
  }
  EXPECT_NE(MessageOf([&] { N18->SetAsExtended(1e300L); }), u"(no exception)");
  EXPECT_NE(MessageOf([&] { N18->SetAsVariant(Variant(1e300)); }), u"(no exception)");
  EXPECT_EQ(N18->AsString(), u"1.25");

  // Thousands separators: the exact scaled path, extra decimals cut.
  FormatSettings.DecimalSeparator = u',';
  FormatSettings.ThousandSeparator = u'.';
  Row->ByName(u"N6")->SetAsString(u"2.345,6789012");
  Int64 V;
  std::memcpy(&V, Row->ByName(u"N6")->NewColumnBuffer(), 8);
  EXPECT_EQ(V, 2345678901);

  Row->ByName(u"N9")->SetAsString(u"");
  EXPECT_TRUE(Row->ByName(u"N9")->IsNull());
  Row->ByName(u"NN")->SetAsString(u"");
  EXPECT_FALSE(Row->ByName(u"NN")->IsNull());
  EXPECT_EQ(Row->ByName(u"NN")->AsString(), u"0,00");
}

TEST_F(ColumnsNumeric, SqlBooleanTexts) {
  // B has the texts TRUE and FALSE; YN its own Y and N; Y0 a true text but no false one.
  St.Attributes.Add(u"YN=BOOLEAN='Y,N'");
  St.Attributes.Add(u"Y0=BOOLEAN='A,'");
  auto Row = Build({{DA_SQL_BOOLEAN + 1, 1, 0, 0, "B", "T", "B"},
                    {DA_SQL_BOOLEAN + 1, 1, 0, 0, "YN", "T", "YN"},
                    {DA_SQL_BOOLEAN + 1, 1, 0, 0, "Y0", "T", "Y0"}});
  TDA_Column* B = Row->ByName(u"B");
  EXPECT_EQ(B->AsString(), u"UNKNOWN");
  struct Case {
    const char16_t* Column;
    String Text;
    Integer Want;
  };  // 1 true, 0 false, -1 NULL, 2 refused
  const Case Cases[] = {
      // Only the column's texts, the unknown text and its parts; "N" and "NO" stay false.
      {u"B", u"true", 1},
      {u"B", u"false", 0},
      {u"B", u"n", 0},
      {u"B", u"NO", 0},
      {u"B", u"unknown", -1},
      {u"B", u"u", -1},
      {u"B", u"", -1},
      // NULL is no text of a column with a true and a false text.
      {u"B", u"null", 2},
      {u"YN", u"null", 2},
      {u"B", u"T", 2},
      {u"B", u"yes", 2},
      {u"B", u"1", 2},
      {u"B", u"y", 2},
      {u"B", u"0", 2},
      {u"B", u"F", 2},
      {u"B", u"maybe", 2},
      {u"YN", u"y", 1},
      {u"YN", u"N", 0},
      {u"YN", u"TRUE", 2},
      {u"YN", u"1", 2},
      {u"YN", u"FALSE", 2},
      // Without a false text the usual spellings are read.
      {u"Y0", u"a", 1},
      {u"Y0", u"yes", 1},
      {u"Y0", u"1", 1},
      {u"Y0", u"0", 0},
      {u"Y0", u"F", 0},
      {u"Y0", u"unknown", -1},
      {u"Y0", u"null", -1},
      {u"Y0", u"maybe", 2},
  };
  for (const Case& C : Cases) {
    TDA_Column* Col = Row->ByName(C.Column);
    Col->SetAsBoolean(true);
    const String Msg = MessageOf([&] { Col->SetAsString(C.Text); });
    const Integer Got =
        Msg != u"(no exception)" ? 2 : Col->IsNull() ? -1 : Col->AsBoolean() ? 1 : 0;
    EXPECT_EQ(Got, C.Want) << StringToUtf8(String(C.Column) + u" " + C.Text);
    if (C.Want == 2) {
      EXPECT_EQ(Msg, u"Invalid Boolean string conversion: " + AnsiUpperCase(Trim(C.Text)));
    }
  }
  B->SetAsString(u"true");
  EXPECT_EQ(B->AsString(), u"TRUE");
  Put<Byte>(B, 7);
  EXPECT_EQ(MessageOf([&] { B->AsBoolean(); }), u"Unexpected Boolean Value");
  B->Clear();
  EXPECT_EQ(B->GetDisplayText(), u"UNKNOWN");
}

TEST_F(ColumnsNumeric, SmallintDoubleAndFloatTexts) {
  auto Row = Build({{SQL_SHORT + 1, 2, 0, 0, "S", "T", "S"},
                    {SQL_DOUBLE + 1, 8, 0, 0, "D", "T", "D"},
                    {SQL_FLOAT + 1, 4, 0, 0, "F", "T", "F"}});
  TDA_Column* S = Row->ByName(u"S");
  S->SetAsString(u"true");
  EXPECT_EQ(S->AsInteger(), 1);
  EXPECT_EQ(MessageOf([&] { S->SetAsString(u"40000"); }), u"Value out of range");
  EXPECT_EQ(S->AsInteger(), 1);
  TDA_Column* D = Row->ByName(u"D");
  D->SetAsString(u"-inf");
  EXPECT_TRUE(std::isinf(D->GetAsDouble()) && D->GetAsDouble() < 0);
  D->SetAsString(u"INF");
  EXPECT_TRUE(std::isinf(D->GetAsDouble()) && D->GetAsDouble() > 0);
  D->SetAsString(u"nan");
  EXPECT_EQ(D->AsString(), u"NaN");
  Row->ByName(u"F")->SetAsString(u"0.1");
  EXPECT_EQ(Row->ByName(u"F")->AsString(), u"0.1");
}

TEST_F(ColumnsNumeric, DatesTimesAndUnparseableText) {
  FormatSettings.ShortDateFormat = u"d.M.yyyy";
  FormatSettings.DateSeparator = u'.';
  auto Row = Build({{SQL_TYPE_DATE + 1, 4, 0, 0, "D", "T", "D"},
                    {SQL_TYPE_TIME + 1, 4, 0, 0, "TM", "T", "TM"},
                    {SQL_TIMESTAMP + 1, 8, 0, 0, "TS", "T", "TS"}});
  TDA_Column* D = Row->ByName(u"D");
  Put<Integer>(D, 59990);
  EXPECT_EQ(D->AsDateTime(), 44972.0);
  EXPECT_EQ(D->AsString(), u"15.2.2023");
  D->SetAsDateTime(44972.75);
  Integer Day;
  std::memcpy(&Day, D->NewColumnBuffer(), 4);
  EXPECT_EQ(Day, 59990);

  // Text that is no date is refused (it used to be stored as 30.12.1899); the value stays.
  for (const String& Bad : {String(u"abc"), String(u"31.2.2023"), String(u"USER")}) {
    EXPECT_NE(MessageOf([&] { D->SetAsString(Bad); }), u"(no exception)") << StringToUtf8(Bad);
    EXPECT_EQ(D->AsDateTime(), 44972.0);
  }
  D->SetAsString(u"today");
  EXPECT_EQ(D->AsDateTime(), Date());
  D->SetAsString(u"Tomorrow");
  EXPECT_EQ(D->AsDateTime(), Date() + 1);
  D->SetAsString(u"");
  EXPECT_TRUE(D->IsNull());

  TDA_Column* TM = Row->ByName(u"TM");
  Put<Cardinal>(TM, 451230000u);
  EXPECT_EQ(FormatDateTime(u"hh:nn:ss.zzz", TM->AsDateTime()), u"12:32:03.000");

  TDA_Column* TS = Row->ByName(u"TS");
  TS->SetAsDateTime(EncodeDateTime(2023, 2, 15, 14, 5, 6, 789));
  EXPECT_EQ(TS->GetAsDateTimeEncodeString(), u"2023/02/15 14:05:06.7890");
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn", TS->AsVariant().AsDateTime()), u"2023-02-15 14:05");
}

TEST_F(ColumnsNumeric, DateOnlyTimestampWithNotime) {
  St.Attributes.Add(u"TS=NOTIME='dd.mm.yyyy'");
  St.Attributes.Add(u"T2=NOTIME");
  auto Row = Build({{SQL_TIMESTAMP + 1, 8, 0, 0, "TS", "T", "TS"},
                    {SQL_TIMESTAMP + 1, 8, 0, 0, "T2", "T", "T2"}});
  TDA_Column* TS = Row->ByName(u"TS");
  EXPECT_TRUE(TS->IsDateOnly());
  EXPECT_FALSE(Row->ByName(u"T2")->IsDateOnly());
  TS->SetAsDateTime(EncodeDateTime(2023, 2, 15, 18, 30, 0, 0));
  EXPECT_EQ(TS->AsDateTime(), EncodeDate(2023, 2, 15));
  EXPECT_EQ(TS->AsString(), u"15.02.2023");
  // The date-only column is masked; its mask's blanks (a cleared edit) store NULL, as they
  // stand or trimmed.
  FormatSettings.DateSeparator = u'.';
  ASSERT_TRUE(TS->IsMasked());
  const String Blank = TS->EmptyMaskText();
  ASSERT_FALSE(Trim(Blank).empty());
  for (const String& Cleared : {Blank, Trim(Blank)}) {
    TS->SetAsDateTime(EncodeDate(2023, 2, 15));
    TS->SetAsString(Cleared);
    EXPECT_TRUE(TS->IsNull()) << StringToUtf8(Cleared);
  }
}

// The settings tables: CISLO_ORG is an INTEGER the program reads and writes as text, and
// POSLAT_MAIL a CHAR(1) with the attribute BOOLEAN='Y,N'.
TEST_F(ColumnsNumeric, TheProgramsSettingsColumns) {
  St.Attributes.Add(u"POSLAT_MAIL=BOOLEAN='Y,N'");
  auto Row = Build({Int_("CISLO_ORG", "PKS"), Char_("POSLAT_MAIL", 1, DA_CHARSET_WIN1250, "PKS"),
                    VarChar("NAZEV", 40, DA_CHARSET_WIN1250, "PKS")});
  TDA_Column* Org = Row->ByName(u"CISLO_ORG");
  Org->SetAsString(u" 1234 ");
  EXPECT_EQ(Org->AsString(), u"1234");
  EXPECT_EQ(Org->AsInteger(), 1234);
  EXPECT_EQ(MessageOf([&] { Org->SetAsString(u"12a"); }).empty(), false);
  EXPECT_EQ(Org->AsInteger(), 1234);
  Org->SetAsString(u"");
  EXPECT_TRUE(Org->IsNull());
  EXPECT_EQ(Org->AsString(), u"");

  TDA_Column* Mail = Row->ByName(u"PKS.POSLAT_MAIL");
  EXPECT_TRUE(Mail->IsBoolean());
  EXPECT_EQ(Mail->GetBooleanTrue(), u"Y");
  EXPECT_EQ(Mail->GetBooleanFalse(), u"N");
  EXPECT_EQ(Mail->GetBooleanUnknown(), u"");
  EXPECT_EQ(Mail->Alignment(), taCenter);
  Mail->SetAsString(u"N");
  EXPECT_FALSE(Mail->AsBoolean());
  EXPECT_EQ(Mail->AsVariant().VType(), varBoolean);
  Mail->SetAsBoolean(true);
  EXPECT_EQ(Mail->AsString(), u"Y");
  EXPECT_EQ(Mail->GetAsRawString(), "Y");
  Mail->SetAsVariant(Variant(false));
  EXPECT_EQ(Mail->AsString(), u"N");
  Mail->SetAsString(u"x");
  EXPECT_EQ(MessageOf([&] { Mail->AsBoolean(); }), u"Unexpected Boolean Value");

  Row->ByName(u"NAZEV")->SetAsString(u"Česká pošta, s.p.");
  EXPECT_EQ(Row->ByName(u"NAZEV")->AsString(), u"Česká pošta, s.p.");
}

TEST(ColumnsInt128, KeyTexts) {
  std::vector<Byte> One(16, 0);
  One[0] = 1;
  EXPECT_EQ(EncodeKeyToString(One), String(23, u'0') + u"1");
  One[0] = 36;
  EXPECT_EQ(EncodeKeyToString(One), String(22, u'0') + u"10");
  EXPECT_EQ(DecodeKeyFromString(String(22, u'0') + u"10"), One);
  EXPECT_EQ(MessageOf([&] { DecodeKeyFromString(String(23, u'0') + u"a"); }),
            u"Invalid character in string");
  // The width of the out array is the limit: the largest number it holds fits, one more
  // digit's worth overflows, and an empty array is refused.
  std::vector<Byte> Two(2);
  EXPECT_TRUE(EncodeBaseX({255, 255}, Two, 256));
  EXPECT_EQ(Two, (std::vector<Byte>{255, 255}));
  EXPECT_EQ(MessageOf([&] { EncodeBaseX({1, 0, 0}, Two, 256); }), u"Overflow");
  bool Raised = false;
  try {
    EncodeBaseX({2, 0}, Two, 36 * 36 * 36);
  } catch (const EOverflow&) {
    Raised = true;
  }
  EXPECT_TRUE(Raised);
  std::vector<Byte> None;
  EXPECT_FALSE(EncodeBaseX({1}, None, 10));
}

TEST_F(ColumnsNumeric, BoundariesOfTimeDecimalsEmptyTextBooleansNullabilityAndTrimming) {
  St.Attributes.Add(u"IB=BOOLEAN='Ano,Ne'");
  auto Row = Build({{SQL_TYPE_TIME + 1, 4, 0, 0, "TM", "T", "TM"},
                    {SQL_INT64 + 1, 8, -2, 1, "N18", "T", "N18"},
                    {SQL_FLOAT, 4, 0, 0, "FNN", "T", "FNN"},
                    {SQL_LONG + 1, 4, 0, 0, "IB", "T", "IB"},
                    VarChar("S", 10)});
  // A time of day keeps its milliseconds in the stored 1/10000 s and in the text.
  TDA_Column* Tm = Row->ByName(u"TM");
  FormatSettings.LongTimeFormat = u"hh:nn:ss.zzz";
  Tm->SetAsDateTime(EncodeTime(10, 20, 30, 456));
  ISC_TIME Raw = 0;
  std::memcpy(&Raw, Tm->NewColumnBuffer(), sizeof Raw);
  EXPECT_EQ(Raw, ((10u * 60 + 20) * 60 + 30) * 10000u + 4560u);
  EXPECT_EQ(Tm->AsString(), u"10:20:30.456");
  Tm->SetAsString(u"10:20:30.056");
  std::memcpy(&Raw, Tm->NewColumnBuffer(), sizeof Raw);
  EXPECT_EQ(Raw % 10000u, 560u);
  // NUMERIC(18,2) is of currency data type: its variant is the exact text, not a double.
  TDA_Column* N = Row->ByName(u"N18");
  N->SetAsString(u"1234567890123456.78");
  const Variant V = N->AsVariant();
  EXPECT_EQ(VarType(V), varUString);
  EXPECT_EQ(VarToStr(V), u"1234567890123456.78");
  // Empty text into a NOT NULL FLOAT stores zero instead of a NULL the column cannot hold.
  TDA_Column* F = Row->ByName(u"FNN");
  F->SetAsFloat(2.5);
  F->SetAsString(u"");
  EXPECT_FALSE(F->IsNull());
  EXPECT_EQ(F->GetAsFloat(), 0.0);
  // An integer column with texts of its own: its texts, and 0 and 1, still mean false and true.
  TDA_Column* IB = Row->ByName(u"IB");
  ASSERT_TRUE(IB->IsBoolean());
  struct BoolCase {
    Integer Stored;
    bool Value;
  };
  for (const BoolCase& C : {BoolCase{0, false}, BoolCase{1, true}}) {
    Put<Integer>(IB, C.Stored);
    EXPECT_EQ(IB->AsBoolean(), C.Value) << C.Stored;
  }
  Put<Integer>(IB, 0);
  EXPECT_EQ(IB->AsString(), u"0");
  // Trimming by mode, through the write.
  TDA_Column* S = Row->ByName(u"S");
  struct TrimCase {
    TDA_ColumnTrimming Mode;
    const char16_t* Out;
  };
  for (const TrimCase& C : {TrimCase{ctBoth, u"ab"}, TrimCase{ctLeft, u"ab  "},
                            TrimCase{ctRight, u"  ab"}}) {
    S->SetTrimming(C.Mode);
    S->SetAsString(u"  ab  ");
    EXPECT_EQ(S->AsString(), C.Out) << C.Mode;
  }
}

TEST_F(ColumnsNumeric, ANotNullParameterBecomesNullableWhenMadeNullAndAFieldDoesNot) {
  St.Vars = {{SQL_LONG, 4, 0, 0, "P", "", "P"}};
  TDA_Row Params(&St, rtParam);
  Params.SysUpdate(1);
  TDA_Column* P = Params.ColumnAt(0);
  P->SetAsInteger(5);
  P->Var().Set_sqltype(SQL_LONG);  // as a server describes a NOT NULL input
  P->Clear();
  EXPECT_TRUE(P->IsNull());
  EXPECT_EQ(P->SQLType(), SQL_LONG + 1);
  // Already NULL, the type still takes the bit.
  P->Var().Set_sqltype(SQL_LONG);
  P->SetIsNull(true);
  EXPECT_EQ(P->SQLType(), SQL_LONG + 1);
  auto Row = Build({{SQL_LONG, 4, 0, 0, "F", "T", "F"}});
  TDA_Column* Fld = Row->ColumnAt(0);
  Fld->SetIsNull(true);
  EXPECT_EQ(Fld->SQLType(), SQL_LONG);
  EXPECT_FALSE(Fld->IsNullable());
}

// A value is rounded to the column's scale before its range is checked: one that rounds into
// the range of its storage is stored, one that rounds past it overflows (through doubles,
// variants and currency alike).
TEST_F(ColumnsNumeric, AValueThatRoundsIntoTheStoragesRangeIsStored) {
  auto Row = Build({{SQL_LONG + 1, 4, -2, 1, "N9", "T", "N9"},
                    {SQL_SHORT + 1, 2, -2, 1, "N4", "T", "N4"}});
  struct TCase {
    const char16_t* Col;
    long double Value;
    bool Fits;
    Integer Stored;  // the scaled integer when it fits
  };
  for (const TCase& C : {TCase{u"N9", 21474836.474L, true, 2147483647},
                         TCase{u"N9", -21474836.484L, true, -2147483647 - 1},
                         TCase{u"N9", 21474836.476L, false, 0},
                         TCase{u"N9", -21474836.486L, false, 0},
                         TCase{u"N4", 327.674L, true, 32767},
                         TCase{u"N4", -327.684L, true, -32768},
                         TCase{u"N4", 327.676L, false, 0},
                         TCase{u"N4", -327.686L, false, 0}}) {
    TDA_Column* Col = Row->ByName(C.Col);
    const bool Small = Col->SQLLen() == 2;
    auto StoredValue = [&] {
      if (Small) {
        SmallInt S;
        std::memcpy(&S, Col->NewColumnBuffer(), 2);
        return static_cast<Integer>(S);
      }
      Integer I;
      std::memcpy(&I, Col->NewColumnBuffer(), 4);
      return I;
    };
    const String Overflow = Small ? u"Smallint overflow" : u"Integer overflow";
    const Currency Curr = Currency::FromRaw(static_cast<Int64>(std::llround(C.Value * 10000)));
    const std::vector<std::pair<const char*, std::function<void()>>> Ways = {
        {"SetAsExtended", [&] { Col->SetAsExtended(C.Value); }},
        {"SetAsVariant", [&] { Col->SetAsVariant(Variant(static_cast<double>(C.Value))); }},
        {"SetAsCurrency", [&] { Col->SetAsCurrency(Curr); }}};
    for (const auto& [Way, Write] : Ways) {
      SCOPED_TRACE(testing::Message() << Way << " " << static_cast<double>(C.Value));
      Col->Clear();
      if (C.Fits) {
        EXPECT_EQ(MessageOf(Write), u"(no exception)");
        EXPECT_EQ(StoredValue(), C.Stored);
      } else {
        EXPECT_EQ(MessageOf(Write), Overflow);
      }
    }
  }
}

// A display format on a currency column is applied to the exact value: near the limits of
// NUMERIC(18,4) a binary double would show other digits, and its ties would round either way.
TEST_F(ColumnsNumeric, ADisplayFormatOnACurrencyColumnShowsTheExactValue) {
  auto Row = Build({{SQL_INT64 + 1, 8, -4, 1, "N", "T", "N"}});
  TDA_Column* N = Row->ByName(u"N");
  struct TCase {
    const char16_t* Value;
    const char16_t* Format;
    const char16_t* Shown;
  };
  for (const TCase& C : {TCase{u"999999999999.9999", u"0.0000", u"999999999999.9999"},
                         TCase{u"999999999999.9999", u"0.00", u"1000000000000.00"},
                         TCase{u"922337203685477.5807", u"0.0000", u"922337203685477.5807"},
                         TCase{u"-922337203685477.5808", u"#,##0.00", u"-922,337,203,685,477.58"},
                         TCase{u"922337203685477.5807", u"0", u"922337203685478"},
                         TCase{u"0.0050", u"0.00", u"0.01"},
                         TCase{u"-0.0050", u"0.00", u"-0.01"},
                         TCase{u"1.0049", u"0.00", u"1.00"},
                         TCase{u"2.5", u"0", u"3"},
                         TCase{u"-0.0001", u"0.00;(0.00);nula", u"nula"},
                         TCase{u"-12.345", u"0.00;(0.00)", u"(12.35)"}}) {
    SCOPED_TRACE(testsupport::U8(String(C.Value) + u" " + C.Format));
    N->SetAsString(C.Value);
    N->ApplyLayoutEntry(flkDisplayFormat, C.Format);
    EXPECT_EQ(N->GetDisplayText(), C.Shown);
  }
}

// A DOUBLE column read or written through any floating accessor keeps every bit of its value,
// and so does a FLOAT column: a value that needs all 17 (or 9) digits, the largest and smallest
// numbers, denormals and infinities. A conversion through the 15-digit (7-digit) text would turn
// 0.1 + 0.2 into 0.3, DBL_MAX into infinity and refuse an infinity as text it cannot parse.
TEST_F(ColumnsNumeric, FloatingColumnsKeepEveryBitThroughEveryFloatingAccessor) {
  auto Row = Build({{SQL_DOUBLE + 1, 8, 0, 0, "D", "T", "D"}, {SQL_FLOAT + 1, 4, 0, 0, "F", "T", "F"}});
  TDA_Column* D = Row->ByName(u"D");
  TDA_Column* F = Row->ByName(u"F");
  const auto SameBits = [](auto A, auto B) { return std::memcmp(&A, &B, sizeof A) == 0; };
  const auto StoredDouble = [&] {
    double V;
    std::memcpy(&V, D->NewColumnBuffer(), 8);
    return V;
  };
  const auto StoredFloat = [&] {
    float V;
    std::memcpy(&V, F->NewColumnBuffer(), 4);
    return V;
  };
  const double Inf = std::numeric_limits<double>::infinity();
  const double Doubles[] = {0.1 + 0.2,
                            1.0 / 3.0,
                            -2.0 / 3.0,
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            std::nextafter(std::numeric_limits<double>::min(), 0.0),
                            9007199254740993.0 - 1.0,
                            123456789.12345679,
                            Inf,
                            -Inf,
                            -0.0};
  using TGet = std::function<double(TDA_Column*)>;
  const std::pair<const char*, TGet> Readers[] = {
      {"AsFloat", [](TDA_Column* C) { return C->GetAsFloat(); }},
      {"AsDouble", [](TDA_Column* C) { return C->GetAsDouble(); }},
      {"AsExtended", [](TDA_Column* C) { return static_cast<double>(C->GetAsExtended()); }},
      {"AsVariant", [](TDA_Column* C) { return C->GetAsVariant().AsDouble(); }}};
  using TSet = std::function<void(TDA_Column*, double)>;
  const std::pair<const char*, TSet> Writers[] = {
      {"AsFloat", [](TDA_Column* C, double V) { C->SetAsFloat(V); }},
      {"AsDouble", [](TDA_Column* C, double V) { C->SetAsDouble(V); }},
      {"AsExtended", [](TDA_Column* C, double V) { C->SetAsExtended(V); }},
      {"AsVariant", [](TDA_Column* C, double V) { C->SetAsVariant(Variant(V)); }}};
  for (const double V : Doubles) {
    SCOPED_TRACE(::testing::Message() << "DOUBLE " << std::hexfloat << V);
    for (const auto& R : Readers) {
      const char* Name = R.first;
      const TGet& Get = R.second;
      Put<double>(D, V);
      double Got = std::nan("");
      EXPECT_EQ(MessageOf([&] { Got = Get(D); }), u"(no exception)") << Name;
      EXPECT_TRUE(SameBits(Got, V)) << Name << " read " << std::hexfloat << Got;
    }
    // A negative zero equals zero: the variant's write is then no change, by its own rule.
    if (V == 0) continue;
    for (const auto& W : Writers) {
      const char* Name = W.first;
      const TSet& Set = W.second;
      Put<double>(D, 7.0);
      EXPECT_EQ(MessageOf([&] { Set(D, V); }), u"(no exception)") << Name;
      EXPECT_TRUE(SameBits(StoredDouble(), V)) << Name << " stored " << std::hexfloat << StoredDouble();
    }
  }
  const float Floats[] = {0.1f,
                          1.0f / 3.0f,
                          16777215.0f,
                          std::numeric_limits<float>::max(),
                          -std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::infinity()};
  for (const float V : Floats) {
    SCOPED_TRACE(::testing::Message() << "FLOAT " << std::hexfloat << V);
    for (const auto& R : Readers) {
      const char* Name = R.first;
      const TGet& Get = R.second;
      Put<float>(F, V);
      double Got = std::nan("");
      EXPECT_EQ(MessageOf([&] { Got = Get(F); }), u"(no exception)") << Name;
      EXPECT_TRUE(SameBits(Got, static_cast<double>(V))) << Name << " read " << std::hexfloat << Got;
    }
    for (const auto& W : Writers) {
      const char* Name = W.first;
      const TSet& Set = W.second;
      Put<float>(F, 7.0f);
      EXPECT_EQ(MessageOf([&] { Set(F, static_cast<double>(V)); }), u"(no exception)") << Name;
      EXPECT_TRUE(SameBits(StoredFloat(), V)) << Name << " stored " << std::hexfloat << StoredFloat();
    }
  }
}
