// A Variant written into a column: every kind of number, text, date and Boolean into every column
// type, from NULL and from another value, and back. Each write must land, and a write of the value
// the column already holds must leave it as it is.
#include <cmath>

#include "DA_ColumnsConsts.h"
#include "DateUtils.h"
#include "columns_testutil.h"

using testsupport::MessageOf;

namespace {

class ColumnsVariant : public ::testing::Test {
protected:
  void SetUp() override {
    FormatSettings = TFormatSettings::Invariant();
    St.Vars = {{SQL_SHORT + 1, 2, 0, 0, "SM", "T", "SM"},
               Int_("IN"),
               {SQL_INT64 + 1, 8, 0, 0, "BI", "T", "BI"},
               {SQL_LONG + 1, 4, -2, 0, "NU", "T", "NU"},
               {SQL_INT64 + 1, 8, -4, 0, "N4", "T", "N4"},
               {SQL_FLOAT + 1, 4, 0, 0, "FL", "T", "FL"},
               {SQL_DOUBLE + 1, 8, 0, 0, "DO", "T", "DO"},
               VarChar("VC", 20),
               Char_("CH", 6),
               {SQL_TIMESTAMP + 1, 8, 0, 0, "TS", "T", "TS"},
               {SQL_TYPE_DATE + 1, 4, 0, 0, "DT", "T", "DT"},
               {SQL_TYPE_TIME + 1, 4, 0, 0, "TM", "T", "TM"},
               {DA_SQL_BOOLEAN + 1, 1, 0, 0, "BO", "T", "BO"}};
    Row = BuildRow(St);
  }
  void TearDown() override { FormatSettings = Saved; }

  TFormatSettings Saved = FormatSettings;
  TStubStatement St;
  std::unique_ptr<TDA_Row> Row;
};

// The column's value as its text, or NULL, or the error a write raised.
String Outcome(TDA_Column* C, const Variant& V) {
  const String Msg = MessageOf([&] { C->SetAsVariant(V); });
  if (Msg != u"(no exception)") return u"error: " + Msg;
  return C->IsNull() ? String(u"NULL") : C->AsString();
}

}  // namespace

// Two different values per column, each in every Variant kind the column takes. For each: from
// NULL write A, write A again (no change), write B, write A. A change test that answers the wrong
// way shows as a value that stays behind (or as the column's blank bytes after a write from NULL).
TEST_F(ColumnsVariant, EveryKindIntoEveryColumnTypeLandsAndEqualValuesChangeNothing) {
  const TDateTime Day1 = EncodeDate(2020, 1, 2), Day2 = EncodeDate(2021, 12, 31);
  const TDateTime T1 = EncodeTime(10, 30, 0, 0), T2 = EncodeTime(23, 1, 2, 0);
  struct Case {
    const char16_t* Col;
    Variant A, B;
    const char16_t* WantA;
    const char16_t* WantB;
  };
  const Case Cases[] = {
      // Integers: every integer kind, a double and a text.
      {u"SM", Variant(Integer(7)), Variant(Integer(-300)), u"7", u"-300"},
      {u"SM", Variant(Int64(0)), Variant(Int64(32767)), u"0", u"32767"},
      {u"SM", Variant(2.0), Variant(-1.0), u"2", u"-1"},
      {u"IN", Variant(Integer(0)), Variant(Integer(-2147483647 - 1)), u"0", u"-2147483648"},
      {u"IN", Variant(Int64(41)), Variant(Int64(42)), u"41", u"42"},
      {u"IN", Variant(String(u"12")), Variant(String(u"13")), u"12", u"13"},
      {u"BI", Variant(Int64(1) << 40), Variant(Int64(0)), u"1099511627776", u"0"},
      {u"BI", Variant(Integer(5)), Variant(Integer(-5)), u"5", u"-5"},
      // Scaled numbers: currency exact, integers as whole values, doubles rounded to the scale.
      {u"NU", Variant(Currency::FromRaw(12500)), Variant(Currency()), u"1.25", u"0"},
      {u"NU", Variant(Integer(3)), Variant(Integer(0)), u"3", u"0"},
      {u"NU", Variant(0.5), Variant(-0.75), u"0.5", u"-0.75"},
      {u"N4", Variant(Currency::FromRaw(1234567)), Variant(Currency::FromRaw(-1)), u"123.4567", u"-0.0001"},
      {u"N4", Variant(Int64(9)), Variant(Int64(0)), u"9.0000", u"0.0000"},
      // Floating columns: zero (the blank bytes of a NULL) is a value like any other.
      {u"FL", Variant(0.0), Variant(1.5), u"0", u"1.5"},
      {u"FL", Variant(Integer(3)), Variant(Integer(0)), u"3", u"0"},
      {u"DO", Variant(0.0), Variant(-2.25), u"0", u"-2.25"},
      {u"DO", Variant(Currency::FromRaw(25000)), Variant(Currency()), u"2.5", u"0"},
      {u"DO", Variant(Int64(6)), Variant(Int64(7)), u"6", u"7"},
      // Texts: numbers written as their text.
      {u"VC", Variant(String(u"")), Variant(String(u"abc")), u"", u"abc"},
      {u"VC", Variant(Integer(5)), Variant(Integer(6)), u"5", u"6"},
      {u"CH", Variant(String(u"ab")), Variant(String(u"xyz")), u"ab", u"xyz"},
      // Dates and times: the date-time kind, a double, and what each column keeps of it.
      {u"TS", Variant::FromDateTime(0), Variant::FromDateTime(Day1 + T1), u"30.12.1899", u"2.1.2020 10:30:00"},
      {u"TS", Variant(double(Day2)), Variant(double(Day1)), u"31.12.2021", u"2.1.2020"},
      {u"DT", Variant::FromDateTime(Day1 + T1), Variant::FromDateTime(Day2), u"2.1.2020", u"31.12.2021"},
      {u"DT", Variant::FromDateTime(0), Variant::FromDateTime(Day1), u"30.12.1899", u"2.1.2020"},
      {u"TM", Variant::FromDateTime(Day1 + T1), Variant::FromDateTime(T2), u"10:30:00", u"23:01:02"},
      {u"TM", Variant::FromDateTime(0), Variant::FromDateTime(T1), u"0:00:00", u"10:30:00"},
      // BOOLEAN: a Boolean variant, and numbers and texts read as the column's texts.
      {u"BO", Variant(false), Variant(true), u"FALSE", u"TRUE"},
      {u"BO", Variant(Integer(0)), Variant(Integer(1)), u"FALSE", u"TRUE"},
      {u"BO", Variant(Integer(1)), Variant(Integer(0)), u"TRUE", u"FALSE"},
      {u"BO", Variant(String(u"false")), Variant(String(u"true")), u"FALSE", u"TRUE"},
  };
  for (const Case& K : Cases) {
    TDA_Column* C = Row->ByName(K.Col);
    int Changes = 0;
    C->SetOnAfterModify([&](TDA_Column*) { ++Changes; });
    const std::string What = StringToUtf8(String(K.Col)) + " " + StringToUtf8(K.A.AsString()) +
                             " / " + StringToUtf8(K.B.AsString());
    C->Clear();
    ASSERT_TRUE(C->IsNull()) << What;
    Changes = 0;
    EXPECT_EQ(Outcome(C, K.A), String(K.WantA)) << What << " (from NULL)";
    EXPECT_EQ(Changes, 1) << What << " (from NULL)";
    EXPECT_EQ(Outcome(C, K.A), String(K.WantA)) << What << " (the same again)";
    EXPECT_EQ(Changes, 1) << What << " an equal value is no change";
    EXPECT_EQ(Outcome(C, K.B), String(K.WantB)) << What << " (another value)";
    EXPECT_EQ(Changes, 2) << What << " (another value)";
    EXPECT_EQ(Outcome(C, K.A), String(K.WantA)) << What << " (back)";
    EXPECT_EQ(Changes, 3) << What << " (back)";
    EXPECT_EQ(Outcome(C, Null()), u"NULL") << What;
    C->SetOnAfterModify(nullptr);
  }
}
