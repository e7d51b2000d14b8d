// Rows and columns against a real embedded database, through the raw client: parameters
// written through a parameter row, fields fetched straight into a field row's buffers, a
// WIN1250 attachment carrying Czech text both ways, and the typeless parameter of "? IS NULL".
#include <cstring>
#include <limits>

#include "DateUtils.h"
#include "EmbeddedDatabase.h"
#include "columns_testutil.h"

using testsupport::MessageOf;

namespace {

// A statement reduced to what rows need: the server describes, the row takes the variables.
class TClientStatement : public TStubStatement {
public:
  // The statement keeps references to the caller's attachment and transaction handles, so both
  // must outlive it; the fixture's FDb and FTr do. Params and Fields are built with this statement
  // as owner, one as a parameter row and one as a field row.
  TClientStatement(TDA_ClientLib& ALib, isc_db_handle& ADb, isc_tr_handle& ATr)
      : Lib(ALib), Db(ADb), Tr(ATr), Params(this, rtParam), Fields(this, rtField) {}
  // The handle is dropped only if Prepare allocated one, and the status is ignored, so a failing
  // drop never throws out of the destructor.
  ~TClientStatement() override {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    if (St) Lib.isc_dsql_free_statement(Status, &St, DSQL_drop);
  }

  // The server must describe before the rows are sized: SysDescribeVARList below copies from In
  // and Out, so both descriptors are complete when SysUpdate runs. Each descriptor starts with
  // room for one variable and is made again at the reported size when the statement has more.
  void Prepare(const std::string& Sql) {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    Check(Lib.isc_dsql_allocate_statement(Status, &Db, &St), Status);
    // For the eight-column SELECT of PKS the prepare reports sqld 8 against sqln 1, so an
    // eight-variable descriptor is made and isc_dsql_describe fills it.
    Out = MakeSQLDAHandle(1, SQLDA_VERSION1);
    Check(Lib.isc_dsql_prepare(Status, &Tr, &St, 0, Sql.c_str(), SQL_DIALECT_V6, Out.get()),
          Status);
    if (Out->sqld > Out->sqln) {
      Out = MakeSQLDAHandle(Out->sqld, SQLDA_VERSION1);
      Check(Lib.isc_dsql_describe(Status, &St, SQL_DIALECT_V6, Out.get()), Status);
    }
    In = MakeSQLDAHandle(1, SQLDA_VERSION1);
    Check(Lib.isc_dsql_describe_bind(Status, &St, SQL_DIALECT_V6, In.get()), Status);
    if (In->sqld > In->sqln) {
      In = MakeSQLDAHandle(In->sqld, SQLDA_VERSION1);
      Check(Lib.isc_dsql_describe_bind(Status, &St, SQL_DIALECT_V6, In.get()), Status);
    }
    Fields.SysUpdate(static_cast<Word>(Out->sqld));
    Params.SysUpdate(static_cast<Word>(In->sqld));
  }
  // A statement without placeholders, such as "INSERT INTO PKS (CISLO_ORG) VALUES (7)", passes no
  // input descriptor at all.
  void Execute() {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    Check(Lib.isc_dsql_execute(Status, &Tr, &St, SQL_DIALECT_V6,
                               Params.ColumnCount() ? Params.PSQLDA() : nullptr),
          Status);
  }
  // Return code 100 is the end of the cursor: Fetch answers false instead of throwing. Any other
  // nonzero code throws through Check. The row's buffers are refreshed only after a row has
  // actually arrived.
  bool Fetch() {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    const ISC_STATUS Rc = Lib.isc_dsql_fetch(Status, &St, SQL_DIALECT_V6, Fields.PSQLDA());
    if (Rc == 100) return false;
    Check(Rc, Status);
    Fields.RefreshBuffers(true, false, false);
    return true;
  }
  // Only the cursor is closed; the statement stays prepared, so it can be executed again with new
  // parameter values, as the IS NULL test does.
  void Close() {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    Lib.isc_dsql_free_statement(Status, &St, DSQL_close);
  }

  // Parameter rows copy from In and field rows from Out, one XSQLVAR for each variable the row
  // holds. Parameters get names only when ParamNames was filled; otherwise they are reached by
  // position through ColumnAt.
  void SysDescribeVARList(TDA_Row* ARow) override {
    XSQLDA* Src = ARow->RowType() == rtParam ? In.get() : Out.get();
    for (Integer i = 0; i < ARow->PSQLDA()->sqld; ++i) ARow->PSQLDA()->sqlvar[i] = Src->sqlvar[i];
    if (ARow->RowType() == rtParam && ParamNames.Count() > 0) ARow->NameParams();
  }

  TDA_ClientLib& Lib;
  isc_db_handle& Db;
  isc_tr_handle& Tr;
  isc_stmt_handle St = 0;
  TDA_SQLDAHandle Out, In;
  TDA_Row Params, Fields;

private:
  // Any nonzero return throws with the embedded database's status text, so the first failing
  // client call ends the test with the server's message.
  void Check(ISC_STATUS Rc, const ISC_STATUS* Status) {
    if (Rc != 0)
      throw std::runtime_error(testsupport::TEmbeddedDatabase::Current().StatusText(Status));
  }
};

class ColumnsDbTest : public testsupport::EmbeddedDatabaseTest {
protected:
  // One database serves the whole suite. PKS is for the round trip, TY has one column per numeric
  // and date-time type, and OCT has a fixed-length OCTETS column for the padding test.
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE PKS (CISLO_ORG INTEGER NOT NULL, NAZEV VARCHAR(40),"
                              " POSLAT_MAIL CHAR(1), CASTKA NUMERIC(15,2), VELKA NUMERIC(18,4),"
                              " DATUM DATE, OK BOOLEAN, KOD CHAR(5));"
                              "CREATE TABLE TY (ID INTEGER NOT NULL, SI SMALLINT, I INTEGER,"
                              " BI BIGINT, N42 NUMERIC(4,2), N92 NUMERIC(9,2), N184 NUMERIC(18,4),"
                              " N186 NUMERIC(18,6), D92 DECIMAL(9,2), F FLOAT, DP DOUBLE PRECISION,"
                              " B BOOLEAN, DT DATE, TM TIME, TS TIMESTAMP);"
                              "CREATE TABLE OCT (ID INTEGER NOT NULL, C CHAR(4) CHARACTER SET"
                              " OCTETS);"});
  }
  // Invariant settings make the text conversions independent of the machine's locale. Saved was
  // captured when the fixture was constructed, before this line, and TearDown restores it.
  void SetUp() override {
    FormatSettings = TFormatSettings::Invariant();
    // The program's own attachment talks WIN1250, as its settings database does.
    const std::string Dpb = testsupport::AttachDpb("WIN1250");
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    ASSERT_EQ(Lib().isc_attach_database(Status, 0, Path().c_str(), &FDb,
                                        static_cast<short>(Dpb.size()), Dpb.data()),
              0)
        << Database().StatusText(Status);
    // The transaction existence block has one entry: the attachment, a zero-length parameter block
    // and no block. This starts a transaction with the server's default parameters.
    struct {
      isc_db_handle* Db;
      long Len;
      const char* Tpb;
    } Teb{&FDb, 0, nullptr};
    ASSERT_EQ(Lib().isc_start_multiple(Status, &FTr, 1, &Teb), 0) << Database().StatusText(Status);
  }
  // Rolling back discards every row the test inserted. The shared database therefore starts each
  // test empty; the IS NULL test's count of 1 depends on that.
  void TearDown() override {
    ISC_STATUS Status[ISC_STATUS_LENGTH] = {};
    if (FTr) Lib().isc_rollback_transaction(Status, &FTr);
    if (FDb) Lib().isc_detach_database(Status, &FDb);
    FormatSettings = Saved;
  }
  std::unique_ptr<TClientStatement> Statement() {
    auto S = std::make_unique<TClientStatement>(Lib(), FDb, FTr);
    S->CharID = DA_CHARSET_WIN1250;
    S->Attributes.Add(u"POSLAT_MAIL=BOOLEAN='Y,N'");
    return S;
  }

  TFormatSettings Saved = FormatSettings;
  isc_db_handle FDb = 0;
  isc_tr_handle FTr = 0;
};

}  // namespace

// Both rows go through one prepared INSERT. The second Execute changes only the key, NAZEV and OK,
// and reuses every other parameter value left in the buffers from the first.
TEST_F(ColumnsDbTest, ParametersAndFieldsRoundTripThroughTheRowBuffers) {
  auto Ins = Statement();
  // The names follow the order of the placeholders, which ParamByName relies on.
  Ins->ParamNames.SetText(u"CISLO_ORG\nNAZEV\nPOSLAT_MAIL\nCASTKA\nVELKA\nDATUM\nOK\nKOD");
  Ins->Prepare(
      "INSERT INTO PKS (CISLO_ORG, NAZEV, POSLAT_MAIL, CASTKA, VELKA, DATUM, OK, KOD)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  TDA_Row& P = Ins->Params;
  ASSERT_EQ(P.ColumnCount(), 8);
  P.ParamByName(u"CISLO_ORG")->SetAsString(u"1234");
  P.ParamByName(u"NAZEV")->SetAsString(u"Česká pošta – Inkasní středisko");
  P.ParamByName(u"POSLAT_MAIL")->SetAsString(u"Y");
  P.ParamByName(u"CASTKA")->SetAsString(u"12.5");
  // NUMERIC(18,4) is held as a scaled 64-bit integer: 12345678901234.5678 becomes
  // 123456789012345678, inside the range of int64.
  P.ParamByName(u"VELKA")->SetAsString(u"12345678901234.5678");
  P.ParamByName(u"DATUM")->SetAsDateTime(EncodeDate(2023, 2, 15));
  P.ParamByName(u"OK")->SetAsString(u"no");
  P.ParamByName(u"KOD")->SetAsString(u"ŽŠ");
  Ins->Execute();
  P.ParamByName(u"CISLO_ORG")->SetAsInteger(1235);
  P.ParamByName(u"NAZEV")->Clear();
  P.ParamByName(u"OK")->SetAsString(u"");
  Ins->Execute();

  auto Sel = Statement();
  Sel->Prepare(
      "SELECT CISLO_ORG, NAZEV, POSLAT_MAIL, CASTKA, VELKA, DATUM, OK, KOD FROM PKS ORDER BY "
      "CISLO_ORG");
  Sel->Execute();
  TDA_Row& F = Sel->Fields;
  ASSERT_TRUE(Sel->Fetch());
  EXPECT_EQ(F.ByName(u"CISLO_ORG")->AsString(), u"1234");
  // The name qualified by its relation finds the same column as the bare name.
  EXPECT_EQ(F.ByName(u"PKS.CISLO_ORG")->ClassName(), u"TDA_ColumnInteger");
  EXPECT_EQ(F.ByName(u"NAZEV")->AsString(), u"Česká pošta – Inkasní středisko");
  EXPECT_EQ(F.ByName(u"NAZEV")->GetCharID(), DA_CHARSET_WIN1250);
  EXPECT_TRUE(F.ByName(u"POSLAT_MAIL")->AsBoolean());
  // The value comes back at the column's scale of 2, so 12.5 prints as "12.50".
  EXPECT_EQ(F.ByName(u"CASTKA")->AsString(), u"12.50");
  EXPECT_EQ(F.ByName(u"VELKA")->AsString(), u"12345678901234.5678");
  EXPECT_EQ(F.ByName(u"DATUM")->AsDateTime(), EncodeDate(2023, 2, 15));
  EXPECT_FALSE(F.ByName(u"OK")->AsBoolean());
  EXPECT_FALSE(F.ByName(u"OK")->IsNull());
  EXPECT_EQ(F.ByName(u"KOD")->AsString(), u"ŽŠ");
  EXPECT_FALSE(F.ByName(u"NAZEV")->IsModified());
  ASSERT_TRUE(Sel->Fetch());
  EXPECT_EQ(F.ByName(u"CISLO_ORG")->AsInteger(), 1235);
  EXPECT_TRUE(F.ByName(u"NAZEV")->IsNull());
  EXPECT_TRUE(F.ByName(u"OK")->IsNull());
  EXPECT_EQ(F.ByName(u"OK")->AsString(), u"UNKNOWN");
  EXPECT_FALSE(Sel->Fetch());
}

// Rows from earlier tests were rolled back, so PKS holds only row 7 here. With the parameter NULL
// the predicate holds for that row and the count is 1; with "x" it holds for no row and the count
// is 0.
TEST_F(ColumnsDbTest, TheTypelessParameterOfIsNullIsAccepted) {
  auto Ins = Statement();
  Ins->Prepare("INSERT INTO PKS (CISLO_ORG) VALUES (7)");
  Ins->Execute();
  auto Sel = Statement();
  Sel->Prepare("SELECT COUNT(*) FROM PKS WHERE ? IS NULL");
  ASSERT_EQ(Sel->Params.ColumnCount(), 1);
  TDA_Column* P = Sel->Params.ColumnAt(0);
  EXPECT_EQ(P->ClassName(), u"TDA_ColumnNull");  // Firebird 3 describes it as SQL_NULL
  EXPECT_TRUE(P->IsNullable());
  P->Clear();
  Sel->Execute();
  ASSERT_TRUE(Sel->Fetch());
  EXPECT_EQ(Sel->Fields.ColumnAt(0)->AsInteger(), 1);
  // The cursor from the first execution is closed before the statement runs again with the new
  // parameter value.
  Sel->Close();
  P->SetAsString(u"x");
  Sel->Execute();
  ASSERT_TRUE(Sel->Fetch());
  EXPECT_EQ(Sel->Fields.ColumnAt(0)->AsInteger(), 0);
}

// Every numeric and date-time type of the engine through a parameter and back through a field,
// at its limits and NULL.
TEST_F(ColumnsDbTest, EveryNumericAndDateTimeTypeBothWaysAtItsLimits) {
  // These formats make the date and time texts in Cases parse and print exactly as written.
  FormatSettings.ShortDateFormat = u"yyyy-mm-dd";
  FormatSettings.DateSeparator = u'-';
  FormatSettings.LongTimeFormat = u"hh:nn:ss";
  struct Case {
    const char* Col;
    const char16_t* In;
    const char16_t* Out;  // nullptr: as written
    const char16_t* Class;
  };
  // Each type is tried at its ends. 9007199254740993 is 2^53 + 1, which no double holds, so it
  // survives only if the text never passes through a double. -327.68 is -32768 at scale 2,
  // -922337203685477.5808 is the int64 minimum at scale 4, and 9223372036854.775807 is the int64
  // maximum at scale 6.
  const std::initializer_list<Case> Cases = {
      {"SI", u"-32768", nullptr, u"TDA_ColumnSmallInt"},
      {"SI", u"32767", nullptr, u"TDA_ColumnSmallInt"},
      {"I", u"-2147483648", nullptr, u"TDA_ColumnInteger"},
      {"I", u"2147483647", nullptr, u"TDA_ColumnInteger"},
      {"BI", u"-9223372036854775808", nullptr, u"TDA_ColumnInt64"},
      {"BI", u"9007199254740993", nullptr, u"TDA_ColumnInt64"},
      {"N42", u"-327.68", nullptr, u"TDA_ColumnNumeric"},
      {"N42", u"327.67", nullptr, u"TDA_ColumnNumeric"},
      {"N92", u"-21474836.48", nullptr, u"TDA_ColumnNumeric"},
      {"N92", u"12.50", u"12.5", u"TDA_ColumnNumeric"},
      {"N184", u"-922337203685477.5808", nullptr, u"TDA_ColumnNumeric"},
      {"N184", u"123456789012.3456", nullptr, u"TDA_ColumnNumeric"},
      {"N186", u"9223372036854.775807", nullptr, u"TDA_ColumnNumeric"},
      {"N186", u"-0.000001", nullptr, u"TDA_ColumnNumeric"},
      {"D92", u"21474836.47", nullptr, u"TDA_ColumnNumeric"},
      {"F", u"0.25", nullptr, u"TDA_ColumnFloat"},
      {"DP", u"-1.5E300", u"-1.5E300", u"TDA_ColumnDouble"},
      {"B", u"true", u"TRUE", u"TDA_ColumnBoolean"},
      {"B", u"false", u"FALSE", u"TDA_ColumnBoolean"},
      {"DT", u"0001-01-01", nullptr, u"TDA_ColumnDate"},
      {"DT", u"9999-12-31", nullptr, u"TDA_ColumnDate"},
      {"TM", u"00:00:01", nullptr, u"TDA_ColumnTime"},
      {"TM", u"23:59:59", nullptr, u"TDA_ColumnTime"},
      {"TS", u"0001-01-01 00:00:01", nullptr, u"TDA_ColumnTimeStamp"},
      {"TS", u"9999-12-31 23:59:59", nullptr, u"TDA_ColumnTimeStamp"}};
  // The key grows once per case and per NULL variant, from 1 to 50, so each SELECT finds exactly
  // the row just inserted.
  Integer Id = 0;
  for (const Case& C : Cases) {
    const std::string Col = C.Col;
    for (const bool Null : {false, true}) {
      ++Id;
      auto Ins = Statement();
      Ins->ParamNames.SetText(u"ID\n" + Utf8ToString(Col));
      Ins->Prepare("INSERT INTO TY (ID, " + Col + ") VALUES (?, ?)");
      Ins->Params.ColumnAt(0)->SetAsInteger(Id);
      // Empty text makes the parameter NULL, which the next line checks.
      Ins->Params.ColumnAt(1)->SetAsString(Null ? u"" : C.In);
      EXPECT_EQ(Ins->Params.ColumnAt(1)->IsNull(), Null) << Col;
      Ins->Execute();
      auto Sel = Statement();
      Sel->Prepare("SELECT " + Col + " FROM TY WHERE ID = " + std::to_string(Id));
      Sel->Execute();
      ASSERT_TRUE(Sel->Fetch()) << Col;
      TDA_Column* F = Sel->Fields.ColumnAt(0);
      EXPECT_EQ(F->ClassName(), C.Class) << Col;
      EXPECT_EQ(F->IsNull(), Null) << Col;
      // A NULL field reads as empty text, except the boolean, which reads "UNKNOWN".
      EXPECT_EQ(F->AsString(), Null    ? (Col == "B" ? u"UNKNOWN" : u"")
                               : C.Out ? C.Out
                                       : C.In)
          << Col << " " << testsupport::U8(C.In);
      // By value too, not only by its text: what came back is what went in.
      EXPECT_EQ(F->AsVariant(), Ins->Params.ColumnAt(1)->AsVariant())
          << Col << " " << testsupport::U8(C.In);
    }
  }
  // Beyond the limits nothing is written into the parameter.
  auto Ins = Statement();
  // Each value below is one step past its column's limit. 40000 is above 32767, 327.68 is 32768 at
  // scale 2, 922337203685477.5808 is the int64 maximum plus one at scale 4, and 2147483648 is the
  // int32 maximum plus one.
  Ins->ParamNames.SetText(u"SI\nN42\nN184\nI");
  Ins->Prepare("INSERT INTO TY (ID, SI, N42, N184, I) VALUES (0, ?, ?, ?, ?)");
  for (const auto& [Col, Text, Msg] :
       {std::tuple{0, u"40000", u"Value out of range"},
        std::tuple{1, u"327.68", u"Smallint overflow"},
        std::tuple{2, u"922337203685477.5808", u"Int64 overflow"},
        std::tuple{3, u"2147483648", u"'2147483648' is not a valid integer value"}}) {
    TDA_Column* P = Ins->Params.ColumnAt(Col);
    P->SetAsString(u"1");
    // MessageOf yields the text of the exception the call throws; each out-of-range value must
    // produce its own message.
    EXPECT_EQ(MessageOf([&, &Text = Text] { P->SetAsString(Text); }), Msg) << testsupport::U8(Text);
    EXPECT_EQ(P->AsString(), Col == 2 ? u"1.0000" : u"1");
  }
}

// A DOUBLE PRECISION value that needs all 17 digits, the largest double and the smallest
// denormal go to the server through a parameter written by AsFloat (and by AsExtended) and come
// back bit for bit through AsFloat, AsDouble and AsVariant: the server holds the same number.
TEST_F(ColumnsDbTest, ADoublePrecisionValueTravelsBitForBitThroughTheFloatAccessors) {
  // 0.1 + 0.2 needs all 17 significant digits, and denorm_min is the smallest positive subnormal
  // double.
  const double Values[] = {0.1 + 0.2, 1.0 / 3.0, std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::denorm_min(), -123456789.12345679};
  // Bit patterns are compared rather than values, so a result that is equal but differently
  // encoded would still fail.
  const auto Same = [](double A, double B) { return std::memcmp(&A, &B, sizeof A) == 0; };
  // Five values times two writers give keys 1001 to 1010, one row per case.
  Integer Id = 1000;
  for (const double V : Values) {
    for (const bool ByExtended : {false, true}) {
      SCOPED_TRACE(::testing::Message() << std::hexfloat << V << (ByExtended ? " AsExtended" : ""));
      ++Id;
      auto Ins = Statement();
      Ins->ParamNames.SetText(u"ID\nDP");
      Ins->Prepare("INSERT INTO TY (ID, DP) VALUES (?, ?)");
      Ins->Params.ColumnAt(0)->SetAsInteger(Id);
      if (ByExtended)
        Ins->Params.ColumnAt(1)->SetAsExtended(V);
      else
        Ins->Params.ColumnAt(1)->SetAsFloat(V);
      Ins->Execute();
      auto Sel = Statement();
      // The server compares with the exact value: the row is found only when it holds it.
      Sel->Prepare("SELECT DP FROM TY WHERE ID = " + std::to_string(Id) + " AND DP = ?");
      // The comparison parameter is written through SetAsDouble, another path than the insert's
      // SetAsFloat or SetAsExtended.
      Sel->Params.ColumnAt(0)->SetAsDouble(V);
      Sel->Execute();
      ASSERT_TRUE(Sel->Fetch());
      TDA_Column* F = Sel->Fields.ColumnAt(0);
      // Each of the three readers must return the exact bits that were written.
      EXPECT_TRUE(Same(F->GetAsFloat(), V)) << std::hexfloat << F->GetAsFloat();
      EXPECT_TRUE(Same(F->GetAsDouble(), V)) << std::hexfloat << F->GetAsDouble();
      EXPECT_TRUE(Same(F->GetAsVariant().AsDouble(), V));
    }
  }
}

// Bytes shorter than their fixed-length column are padded as the server pads them, with zero
// bytes: padded with blanks, the value written was another value than the same bytes written by
// the server, and neither a comparison nor a key found it.
TEST_F(ColumnsDbTest, BytesShorterThanTheirColumnAreStoredAsTheServerPadsThem) {
  auto Ins = Statement();
  Ins->ParamNames.SetText(u"ID\nC");
  Ins->Prepare("INSERT INTO OCT (ID, C) VALUES (?, ?)");
  Ins->Params.ParamByName(u"ID")->SetAsInteger(1);
  // One UTF-16 character goes into the four-byte OCTETS column as two bytes; the remaining two are
  // the padding under test.
  Ins->Params.ParamByName(u"C")->SetAsString(u"\u4241");
  Ins->Execute();
  auto Sel = Statement();
  // The literal holds two bytes. The count is 1 only if the stored padding matches the server's
  // own padding of the literal.
  Sel->Prepare("SELECT COUNT(*) FROM OCT WHERE C = x'4142'");
  Sel->Execute();
  ASSERT_TRUE(Sel->Fetch());
  EXPECT_EQ(Sel->Fields.ColumnAt(0)->AsInteger(), 1);
  auto Row = Statement();
  Row->Prepare("SELECT C FROM OCT");
  Row->Execute();
  ASSERT_TRUE(Row->Fetch());
  TDA_Column* F = Row->Fields.ColumnAt(0);
  const RawByteString Read = F->GetAsRawString();
  // The two value bytes are followed by two zero bytes, not blanks.
  EXPECT_EQ(std::string(Read.data(), Read.size()), std::string("AB\0\0", 4));
  // A value written into the fetched field's buffer is padded the same way, with zero bytes.
  F->SetAsString(u"\u4443");
  const RawByteString Written = F->GetAsRawString();
  EXPECT_EQ(std::string(Written.data(), Written.size()), std::string("CD\0\0", 4));
}
