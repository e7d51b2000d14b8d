// Exact decimals end to end, 128-bit integers, decimal floating values, QUAD, and timestamps
// with a time zone, over hand-built descriptors and buffers (the embedded engine is Firebird 3,
// which has none of the newer types).
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "DA_ColumnsConsts.h"
#include "DA_DecFloat.h"
#include "DateUtils.h"
#include "FormatSettingsBuilders.h"
#include "columns_testutil.h"

using testsupport::MessageOf;

namespace {

class ColumnsLargeNum : public ::testing::Test {
protected:
  void SetUp() override { FormatSettings = TFormatSettings::Invariant(); }
  void TearDown() override { FormatSettings = Saved; }
  std::unique_ptr<TDA_Row> Build(std::vector<TVarSpec> Vars, TDA_RowType Type = rtField) {
    St.Vars = std::move(Vars);
    return BuildRow(St, Type);
  }
  TFormatSettings Saved = FormatSettings;
  TStubStatement St;
};

template <class T>
T Raw(TDA_Column* C) {
  T V{};
  std::memcpy(&V, C->NewColumnBuffer(), sizeof V);
  return V;
}

// A QUAD: the high word first.
Int64 QuadOf(TDA_Column* C) {
  Integer Hi = 0;
  Cardinal Lo = 0;
  std::memcpy(&Hi, C->NewColumnBuffer(), 4);
  std::memcpy(&Lo, C->NewColumnBuffer() + 4, 4);
  return static_cast<Int64>(Hi) * 4294967296LL + Lo;
}

void PutBytes(TDA_Column* C, const void* P, std::size_t N) {
  std::memcpy(C->NewColumnBuffer(), P, N);
  SmallInt Zero = 0;
  std::memcpy(C->NewColumnInd(), &Zero, 2);
}

constexpr Int128 Int128Max = static_cast<Int128>((static_cast<unsigned __int128>(1) << 127) - 1);
constexpr Int128 Int128Min = -Int128Max - 1;

// A process time zone for the scope (POSIX rules, no zone files needed).
class TScopedTZ {
public:
  explicit TScopedTZ(const char* Value) {
    if (const char* Old = std::getenv("TZ")) {
      FHad = true;
      FOld = Old;
    }
    setenv("TZ", Value, 1);
    tzset();
  }
  ~TScopedTZ() {
    if (FHad)
      setenv("TZ", FOld.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  bool FHad = false;
  std::string FOld;
};

}  // namespace

// NUMERIC and DECIMAL values reach the row, AsString, AsCurrency and variants without a binary
// double: a double holds 15 to 17 digits, these columns 18.
TEST_F(ColumnsLargeNum, ScaledIntegersTakeAndGiveTheirExactDecimalText) {
  auto Row = Build({{SQL_INT64 + 1, 8, -4, 1, "N4", "T", "N4"},
                    {SQL_INT64 + 1, 8, -6, 1, "N6", "T", "N6"},
                    {SQL_LONG + 1, 4, -2, 1, "N9", "T", "N9"},
                    {SQL_SHORT + 1, 2, -2, 1, "N42", "T", "N42"},
                    {SQL_INT64 + 1, 8, 0, 0, "BIG", "T", "BIG"},
                    {SQL_QUAD + 1, 8, -2, 1, "Q2", "T", "Q2"}});
  struct Case {
    const char16_t* Col;
    const char16_t* Text;
    Int64 Stored;
    const char16_t* Shown;
  };
  for (const Case& C : std::initializer_list<Case>{
           {u"N4", u"123456789012.3456", 1234567890123456, u"123456789012.3456"},
           {u"N4", u"-922337203685477.5808", std::numeric_limits<Int64>::min(),
            u"-922337203685477.5808"},
           {u"N6", u"9223372036854.775807", std::numeric_limits<Int64>::max(),
            u"9223372036854.775807"},
           {u"N6", u"-0.000001", -1, u"-0.000001"},
           {u"N6", u"1.0000005", 1000001, u"1.000001"},  // half away from zero
           {u"N6", u"1.0000015", 1000002, u"1.000002"},
           {u"N9", u"12.345", 1235, u"12.35"},
           {u"N9", u"-12.355", -1236, u"-12.36"},
           {u"N42", u"327.67", 32767, u"327.67"},
           {u"BIG", u"9007199254740993", 9007199254740993, u"9007199254740993"},
           {u"Q2", u"-21474836.49", -2147483649, u"-21474836.49"}}) {
    TDA_Column* Col = Row->ByName(C.Col);
    Col->SetAsString(C.Text);
    // Reads back the storage by width: 2 bytes as SmallInt, 4 as Integer, a QUAD through both of
    // its words, anything else as Int64. The Q2 case stores -2147483649, which needs more than the
    // low word.
    const Int64 Stored = Col->SQLLen() == 2            ? Raw<SmallInt>(Col)
                         : Col->SQLLen() == 4          ? Raw<Integer>(Col)
                         : Col->BaseType() == SQL_QUAD ? QuadOf(Col)
                                                       : Raw<Int64>(Col);
    EXPECT_EQ(Stored, C.Stored) << testsupport::U8(C.Text);
    EXPECT_EQ(Col->AsString(), C.Shown) << testsupport::U8(C.Text);
  }
  // Currency sees the same units; a currency variant goes in without a double.
  TDA_Column* N4 = Row->ByName(u"N4");
  N4->SetAsString(u"123456789012.3456");
  // Currency keeps four decimals like N4, so the raw currency value equals the stored integer.
  EXPECT_EQ(N4->GetAsCurrency().Raw(), 1234567890123456);
  // Int64's maximum as currency units; at scale -4 the text is 922337203685477.5807.
  N4->SetAsVariant(Variant(Currency::FromRaw(std::numeric_limits<Int64>::max())));
  EXPECT_EQ(N4->AsString(), u"922337203685477.5807");
  EXPECT_EQ(N4->AsVariant().AsString(), u"922337203685477.5807");
  // An integer variant is scaled exactly as well.
  TDA_Column* N6 = Row->ByName(u"N6");
  N6->SetAsVariant(Variant(static_cast<long long>(9223372036854LL)));
  // 9223372036854 scaled by 10^6 gives 9223372036854000000, just under Int64's maximum. An integer
  // variant must reach this without going through a double.
  EXPECT_EQ(Raw<Int64>(N6), 9223372036854000000);
  N6->SetAsString(u"9223372036854.775807");
  EXPECT_EQ(N6->AsVariant().AsString(), u"9223372036854.775807");

  // Out of range: the storage's overflow error, and the value stays.
  N6->SetAsString(u"1");
  for (const auto& [Col, Text, Msg] :
       {std::tuple{u"N6", u"9223372036854.775808", u"Int64 overflow"},
        std::tuple{u"N9", u"21474836.48", u"Integer overflow"},
        std::tuple{u"N42", u"-327.69", u"Smallint overflow"}}) {
    TDA_Column* C = Row->ByName(Col);
    const RawByteString Before = C->GetColData();
    // A structured binding can't be captured by a lambda before C++20, hence the init-capture of
    // Text.
    EXPECT_EQ(MessageOf([&, &Text = Text] { C->SetAsString(Text); }), Msg) << testsupport::U8(Text);
    EXPECT_EQ(C->GetColData(), Before);
  }
  // A text with grouping still takes the locale's way in.
  FormatSettings = testsupport::CzechFormat();
  // The Czech settings group with a no-break space and use a comma as the decimal separator.
  // 2345,6789012 rounds to six decimals: 2345678901.
  N6->SetAsString(u"2\u00A0345,6789012");
  EXPECT_EQ(Raw<Int64>(N6), 2345678901);
  EXPECT_EQ(N6->AsString(), u"2345,678901");
}

TEST_F(ColumnsLargeNum, Int128ShowsAndTakesItsExactSignedValue) {
  // A plain 128-bit integer and a NUMERIC(38,2) on the same storage.
  auto Row = Build({{DA_SQL_INT128 + 1, 16, 0, 0, "I", "T", "I"},
                    {DA_SQL_INT128 + 1, 16, -2, 1, "N", "T", "N"}});
  TDA_Column* I = Row->ByName(u"I");
  EXPECT_EQ(I->ClassName(), u"TDA_ColumnInt128");
  struct Case {
    Int128 Value;
    const char16_t* Text;
  };
  for (const Case& C :
       std::initializer_list<Case>{{0, u"0"},
                                   {1, u"1"},
                                   {-1, u"-1"},
                                   {36, u"36"},
                                   {Int128Max, u"170141183460469231731687303715884105727"},
                                   {Int128Min, u"-170141183460469231731687303715884105728"},
                                   {static_cast<Int128>(1000000000000000000LL) * 1000000000000LL,
                                    u"1000000000000000000000000000000"}}) {
    // Writes the raw 16 bytes to test reading. Clear and SetAsString then test writing: the round
    // trip must give back the same value.
    PutBytes(I, &C.Value, 16);
    EXPECT_EQ(I->AsString(), C.Text);
    I->Clear();
    I->SetAsString(C.Text);
    EXPECT_EQ(Raw<Int128>(I), C.Value) << testsupport::U8(C.Text);
  }
  I->SetAsString(u"-1");
  // Two's complement: -1 is sixteen 0xFF bytes.
  EXPECT_EQ(I->GetColData(), RawByteString(16, '\xFF'));
  I->SetAsString(u"36");
  EXPECT_EQ(I->AsInteger(), 36);
  for (const char16_t* Bad : {u"170141183460469231731687303715884105728", u"1.5", u"A1", u"-"})
    EXPECT_NE(MessageOf([&] { I->SetAsString(Bad); }), u"(no exception)") << testsupport::U8(Bad);
  EXPECT_EQ(Raw<Int128>(I), 36);
  // This column has no variant form. The error names its type code.
  EXPECT_EQ(MessageOf([&] { I->AsVariant(); }), u"Unsupported column type: 32753");
  // Empty text makes the nullable column NULL.
  I->SetAsString(u"");
  EXPECT_TRUE(I->IsNull());

  // NUMERIC(38,2) on the newer servers: the scale's decimals, exactly.
  TDA_Column* N = Row->ByName(u"N");
  // Int128Min at two decimals: the scale shifts the text, not the range.
  N->SetAsString(u"-1701411834604692317316873037158841057.28");
  EXPECT_EQ(Raw<Int128>(N), Int128Min);
  EXPECT_EQ(N->AsString(), u"-1701411834604692317316873037158841057.28");
  N->SetAsString(u"0.055");
  // Half away from zero again: 0.055 becomes 0.06.
  EXPECT_EQ(N->AsString(), u"0.06");
}

// Bytes as the newer servers send them (decimal64 and decimal128, densely packed decimal).
TEST_F(ColumnsLargeNum, DecFloatReadsAndWritesItsValue) {
  auto Row = Build({{DA_SQL_DEC16 + 1, 8, 0, 0, "D16", "T", "D16"},
                    {DA_SQL_DEC34 + 1, 16, 0, 0, "D34", "T", "D34"},
                    {DA_SQL_DEC16, 8, 0, 0, "NN", "T", "NN"}});
  TDA_Column* D16 = Row->ByName(u"D16");
  TDA_Column* D34 = Row->ByName(u"D34");
  struct Case {
    UInt64 Bits;
    const char16_t* Text;
  };
  for (const Case& C : std::initializer_list<Case>{{0x2238000000000001ULL, u"1"},
                                                   {0xA234000000000015ULL, u"-1.5"},
                                                   {0x2238000000000000ULL, u"0"},
                                                   {0x7800000000000000ULL, u"Infinity"},
                                                   {0xF800000000000000ULL, u"-Infinity"},
                                                   {0x7C00000000000000ULL, u"NaN"}}) {
    // Each bit pattern must show as its text, and writing that text back must give the very same
    // bits.
    PutBytes(D16, &C.Bits, 8);
    EXPECT_EQ(D16->AsString(), C.Text);
    D16->Clear();
    D16->SetAsString(C.Text);
    EXPECT_EQ(Raw<UInt64>(D16), C.Bits) << testsupport::U8(C.Text);
  }
  // A decimal128 value laid out as two 64-bit words, in array order.
  const UInt64 One34[2] = {1, 0x2208000000000000ULL};
  PutBytes(D34, One34, 16);
  EXPECT_EQ(D34->AsString(), u"1");

  // Text both ways: plain and exponential forms, rounding to the kind's digits, limits.
  struct TextCase {
    const char16_t* Col;
    const char16_t* In;
    const char16_t* Out;
  };
  // Small values switch to exponent form below 0.000001. Text is rounded to 16 digits for
  // decimal64, half to even: 10000000000000005 keeps its final 0. The last D16 cases are the
  // kind's largest and smallest magnitudes.
  for (const TextCase& C : std::initializer_list<TextCase>{
           {u"D16", u"123.456", u"123.456"},
           {u"D16", u"-0.000001", u"-0.000001"},
           {u"D16", u"0.0000001", u"1E-7"},
           {u"D16", u"1.5e3", u"1.5E+3"},
           {u"D16", u"9999999999999999", u"9999999999999999"},
           {u"D16", u"12345678901234567", u"1.234567890123457E+16"},
           {u"D16", u"10000000000000005", u"1.000000000000000E+16"},
           {u"D16", u"9.999999999999999E+384", u"9.999999999999999E+384"},
           {u"D16", u"1E-398", u"1E-398"},
           {u"D34", u"1234567890123456789012345678901234", u"1234567890123456789012345678901234"},
           {u"D34", u"-98765432109876543210.987654321", u"-98765432109876543210.987654321"},
           {u"D34", u"8.88E-6000", u"8.88E-6000"}}) {
    TDA_Column* Col = Row->ByName(C.Col);
    Col->SetAsString(C.In);
    EXPECT_EQ(Col->AsString(), C.Out) << testsupport::U8(C.In);
  }
  D16->SetAsString(u"1.5");
  for (const char16_t* Bad : {u"1E+385", u"abc", u"1.2.3", u"1E", u"--1"})
    EXPECT_NE(MessageOf([&] { D16->SetAsString(Bad); }), u"(no exception)") << testsupport::U8(Bad);
  EXPECT_EQ(D16->AsString(), u"1.5");
  EXPECT_EQ(D16->GetAsFloat(), 1.5);
  FormatSettings = testsupport::CzechFormat();
  // Decimal text follows the locale's separator, both in and out.
  D16->SetAsString(u"-2,25");
  EXPECT_EQ(D16->AsString(), u"-2,25");
  D16->SetAsString(u"");
  EXPECT_TRUE(D16->IsNull());
  TDA_Column* NN = Row->ByName(u"NN");
  NN->SetAsString(u"");
  EXPECT_FALSE(NN->IsNull());
  EXPECT_EQ(NN->AsString(), u"0");
}

TEST_F(ColumnsLargeNum, QuadWordsAndItsText) {
  auto Row = Build({{SQL_QUAD + 1, 8, 0, 0, "Q", "T", "Q"}});
  TDA_Column* Q = Row->ByName(u"Q");
  // Stored high word first, so {1, 0} is 1 * 4294967296 = 4294967296, and {1, 2} below is
  // 4294967298.
  const Integer Words[2] = {1, 0};  // high word first
  PutBytes(Q, Words, 8);
  EXPECT_EQ(Q->AsString(), u"4294967296");
  const Integer BothWords[2] = {1, 2};
  PutBytes(Q, BothWords, 8);
  EXPECT_EQ(Q->AsString(), u"4294967298");
  EXPECT_EQ(Q->AsVariant().AsString(), u"4294967298");
  Q->SetAsString(u"-4294967298");
  EXPECT_EQ(QuadOf(Q), -4294967298);
  Q->SetAsString(u"-5");
  // -5 spans both words: the high word sign-extends to -1, and Raw reads only those first four
  // bytes. AsInteger still gives -5.
  EXPECT_EQ(Raw<Integer>(Q), -1);
  EXPECT_EQ(Q->AsInteger(), -5);
  // A QUAD has no decimals here, so a fraction fails and -5 stays.
  EXPECT_NE(MessageOf([&] { Q->SetAsString(u"1.5"); }), u"(no exception)");
  EXPECT_EQ(Q->AsString(), u"-5");
}

// The stored words of a timestamp with zone are UTC; the column shows and takes the local time
// of the value's zone.
TEST_F(ColumnsLargeNum, TimestampsWithZoneShowAndTakeLocalTime) {
  // These formats make AsString render as yyyy-mm-dd hh:nn:ss.
  FormatSettings.ShortDateFormat = u"yyyy-mm-dd";
  FormatSettings.DateSeparator = u'-';
  FormatSettings.LongTimeFormat = u"hh:nn:ss";
  auto Row = Build({{DA_SQL_TIMESTAMP_TZ + 1, 12, 0, 0, "TZ", "T", "TZ"},
                    {DA_SQL_TIMESTAMP_TZ_EX + 1, 12, 0, 0, "TX", "T", "TX"},
                    {DA_SQL_TIME_TZ + 1, 8, 0, 0, "TT", "T", "TT"}});
  TDA_Column* TZ = Row->ByName(u"TZ");
  // Lays out the 12 bytes: day, time, the zone word at offset 8, and the extended offset in
  // minutes at offset 10. PutBytes then marks the value not NULL.
  auto Put = [](TDA_Column* C, ISC_DATE Day, ISC_TIME Time, Word Zone, SmallInt Ext = 0) {
    Byte B[12] = {};
    std::memcpy(B, &Day, 4);
    std::memcpy(B + 4, &Time, 4);
    std::memcpy(B + 8, &Zone, 2);
    std::memcpy(B + 10, &Ext, 2);
    PutBytes(C, B, 12);
  };
  // ISC_TIME counts 36000000 units an hour and 600000 a minute.
  const ISC_TIME T1330 = 13 * 36000000u + 30 * 600000u, T2330 = 23 * 36000000u + 30 * 600000u;
  struct Case {
    ISC_TIME Time;
    Word Zone;
    const char16_t* Shown;
  };
  // Zone words 1439 + n carry an offset of n minutes. With +60, 13:30 UTC shows as 14:30, and
  // 23:30 rolls to the next day's 00:30. With -300 it shows 08:30. Zone word 65535 is shown as the
  // stored UTC time.
  for (const Case& C : std::initializer_list<Case>{{T1330, 1439 + 60, u"2023-02-15 14:30:00"},
                                                   {T1330, 1439 - 300, u"2023-02-15 08:30:00"},
                                                   {T2330, 1439 + 60, u"2023-02-16 00:30:00"},
                                                   {T1330, 65535, u"2023-02-15 13:30:00"}}) {
    Put(TZ, 59990, C.Time, C.Zone);
    EXPECT_EQ(TZ->AsString(), C.Shown) << C.Zone;
  }
  // Written as local time: back to UTC, the zone stays.
  Put(TZ, 59990, T1330, 1439 - 300);
  // 01:00 local at -300 minutes is stored as 06:00 UTC, and the zone word is left as it was.
  TZ->SetAsString(u"2023-02-15 01:00:00");
  EXPECT_EQ(Raw<ISC_TIMESTAMP>(TZ).timestamp_date, 59990);
  EXPECT_EQ(Raw<ISC_TIMESTAMP>(TZ).timestamp_time, 6 * 36000000u);
  Word Zone = 0;
  std::memcpy(&Zone, TZ->NewColumnBuffer() + 8, 2);
  EXPECT_EQ(Zone, 1439 - 300);
  // A named region: only the extended form carries its offset.
  Put(TZ, 59990, T1330, 65000);
  EXPECT_EQ(MessageOf([&] { TZ->AsString(); }),
            u"Time zone 65000 has no offset here: read it in the extended form");
  TDA_Column* TX = Row->ByName(u"TX");
  // The extended form's 120 minutes apply: 13:30 UTC shows 15:30. Writing 12:00 local stores 10:00
  // UTC.
  Put(TX, 59990, T1330, 65000, 120);
  EXPECT_EQ(TX->AsString(), u"2023-02-15 15:30:00");
  TX->SetAsDateTime(EncodeDateTime(2023, 2, 15, 12, 0, 0, 0));
  EXPECT_EQ(Raw<ISC_TIMESTAMP>(TX).timestamp_time, 10 * 36000000u);

  // A value written into a NULL column takes the process's own zone at that time.
  {
    // The POSIX rule gives UTC+1 in winter and UTC+2 from the last Sunday of March. So February
    // takes 60 minutes and July 120.
    TScopedTZ Prague("CET-1CEST,M3.5.0,M10.5.0/3");
    for (const auto& [Value, Offset] :
         {std::pair{EncodeDateTime(2023, 2, 15, 14, 30, 0, 0), 60},
          std::pair{EncodeDateTime(2023, 7, 15, 14, 30, 0, 0), 120}}) {
      // Clear makes the column NULL, so the write has no zone of its own and takes the process's.
      TZ->Clear();
      TZ->SetAsDateTime(Value);
      std::memcpy(&Zone, TZ->NewColumnBuffer() + 8, 2);
      EXPECT_EQ(Zone, 1439 + Offset);
      // For February: (14 * 60 + 30 - 60) * 600000 is 13:30 UTC.
      EXPECT_EQ(Raw<ISC_TIMESTAMP>(TZ).timestamp_time,
                static_cast<ISC_TIME>((14 * 60 + 30 - Offset) * 600000));
      EXPECT_EQ(TZ->AsDateTime(), Value);
    }
  }
  // A time with zone does not accept a date-time here.
  EXPECT_EQ(MessageOf([&] { Row->ByName(u"TT")->SetAsDateTime(0.5); }), u"Invalid SQLType");
}

TEST(ColumnsDecFloatCodec, EveryDigitPatternRoundTrips) {
  // Digits 0..9 in every position of a declet, both kinds.
  for (Integer Size : {8, 16}) {
    // 16 digits for the 8-byte kind, 34 for the 16-byte one.
    const Integer Digits = Size == 8 ? 16 : 34;
    for (Integer d = 0; d <= 9; ++d)
      for (Integer Pos = 0; Pos < Digits; ++Pos) {
        // All ones, with one position set to d.
        String T(static_cast<std::size_t>(Digits), u'1');
        T[static_cast<std::size_t>(Pos)] = static_cast<Char>(u'0' + d);
        // A leading zero is made a 9, so the text has no leading zero and can come back unchanged.
        if (T[0] == u'0') T[0] = u'9';
        Byte B[16];
        StrToDecFloat(T, B, Size);
        ASSERT_EQ(DecFloatToStr(B, Size), T) << Size;
      }
  }
}

// A timestamp with zone is a date-time variant (as the plain timestamp is), in both forms.
TEST_F(ColumnsLargeNum, ATimestampWithZoneIsADateTimeVariant) {
  auto Row = Build({{DA_SQL_TIMESTAMP_TZ + 1, 12, 0, 0, "TZ", "T", "TZ"},
                    {DA_SQL_TIMESTAMP_TZ_EX + 1, 12, 0, 0, "TX", "T", "TX"}});
  // The plain and extended forms must both give a varDate equal to GetAsDateTime.
  for (const char16_t* Name : {u"TZ", u"TX"}) {
    TDA_Column* C = Row->ByName(Name);
    C->SetAsDateTime(EncodeDateTime(2023, 2, 15, 13, 0, 0, 0));
    const Variant V = C->GetAsVariant();
    EXPECT_EQ(V.VType(), varDate) << testsupport::U8(Name);
    EXPECT_EQ(V.AsDateTime(), C->GetAsDateTime()) << testsupport::U8(Name);
  }
}
