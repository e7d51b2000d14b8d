// The server's DEFAULT clauses imported into a dataset's DefaultValues: a literal becomes its
// value (a text without its quotes, a doubled quote taken once; a number or a date as the
// value it gives), which a new row then starts with; a default the server works out when the
// row is written (CURRENT_TIMESTAMP) gets no entry.
#include <gtest/gtest.h>

#include "DA_Query.h"
#include "DateUtils.h"
#include "FormatSettings.h"
#include "query_db_fixture.h"

namespace {

class ServerDefaultsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE DF (ID INTEGER NOT NULL PRIMARY KEY,"
                              " NOTE VARCHAR(20) DEFAULT 'server',"
                              " QUOTED VARCHAR(20) DEFAULT 'it''s',"
                              " N INTEGER DEFAULT 7,"
                              " AMT NUMERIC(9,2) DEFAULT 1.5,"
                              " D DATE DEFAULT '2020-01-02',"
                              " TS TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
                              " T TIME DEFAULT '10:30:15',"
                              " TL TIMESTAMP DEFAULT '2020-01-02 10:30:00',"
                              " DD DATE DEFAULT '24.12.2021');"
                              "CREATE DOMAIN D_DAY AS DATE DEFAULT '2019-07-08';"
                              "CREATE TABLE DF2 (ID INTEGER NOT NULL PRIMARY KEY,"
                              " SHORTY DATE DEFAULT '02.01.20',"
                              " MON DATE DEFAULT '02-JAN-2020',"
                              " US DATE DEFAULT '12-25-2020',"
                              " FRAC TIMESTAMP DEFAULT '2020-01-02 10:30:15.25',"
                              " TFRAC TIME DEFAULT '10:30:15.5',"
                              " DOM D_DAY);"});
  }
};

}  // namespace

TEST_F(ServerDefaultsDbTest, ImportedLiteralsAreValuesAndANewRowStartsWithThem) {
  TDA_Query* Q = NewQuery(u"SELECT * FROM DF");
  Q->SetRequestLive(true);
  Q->ImportServerDefaults();
  TStrings* Defaults = Q->DefaultValues();
  struct TCase {
    const char16_t* Column;
    const char16_t* Entry;  // null: no entry
  } Cases[] = {
      {u"NOTE", u"server"}, {u"QUOTED", u"it's"}, {u"N", u"7"},
      {u"AMT", u"1.5"},     {u"TS", nullptr},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Column));
    const String Name = u"DF." + String(C.Column);
    if (C.Entry)
      EXPECT_EQ(Defaults->Values(Name), C.Entry);
    else
      EXPECT_EQ(Defaults->IndexOfName(Name), -1) << StringToUtf8(Defaults->Values(Name));
  }
  EXPECT_NE(Defaults->IndexOfName(u"DF.D"), -1);
  // A new row starts with those values.
  Q->Open();
  Q->Insert();
  EXPECT_EQ(Q->FieldByName(u"NOTE")->GetAsString(), u"server");
  EXPECT_EQ(Q->FieldByName(u"QUOTED")->GetAsString(), u"it's");
  EXPECT_EQ(Q->FieldByName(u"N")->GetAsInteger(), 7);
  EXPECT_DOUBLE_EQ(Q->FieldByName(u"AMT")->GetAsFloat(), 1.5);
  EXPECT_EQ(Q->FieldByName(u"D")->GetAsDateTime(), EncodeDate(2020, 1, 2));
  Q->Cancel();
  delete Q;
}

// The entries are read back through the user's format settings: under a decimal comma a number
// default still gives its value, and a date its date.
TEST_F(ServerDefaultsDbTest, ImportedNumberAndDateUnderADecimalComma) {
  struct TRestoreSettings {
    TFormatSettings Saved = FormatSettings;
    ~TRestoreSettings() { FormatSettings = Saved; }
  } Restore;
  FormatSettings.DecimalSeparator = u',';
  FormatSettings.ThousandSeparator = u' ';
  TDA_Query* Q = NewQuery(u"SELECT * FROM DF");
  Q->SetRequestLive(true);
  Q->ImportServerDefaults();
  Q->Open();
  Q->Insert();
  EXPECT_DOUBLE_EQ(Q->FieldByName(u"AMT")->GetAsFloat(), 1.5);
  EXPECT_EQ(Q->FieldByName(u"N")->GetAsInteger(), 7);
  EXPECT_EQ(Q->FieldByName(u"D")->GetAsDateTime(), EncodeDate(2020, 1, 2));
  Q->Cancel();
  delete Q;
}

// Without DefaultValues a new row starts with the server's defaults as their values: a date, time
// or timestamp literal in any of the server's forms too, whatever the user's date format. The
// generated INSERT writes every column, so a default the row could not read was written as NULL
// and the server's default was lost.
TEST_F(ServerDefaultsDbTest, ANewRowStartsWithTheServersDateAndTimeDefaultsAndWritesThem) {
  TDA_Query* Q = NewQuery(u"SELECT * FROM DF");
  Q->SetRequestLive(true);
  Q->Open();
  Q->Insert();
  Q->FieldByName(u"ID")->SetAsInteger(77);
  struct TCase {
    const char16_t* Column;
    TDateTime Value;
  } Cases[] = {
      {u"D", EncodeDate(2020, 1, 2)},
      {u"T", EncodeTime(10, 30, 15, 0)},
      {u"TL", EncodeDate(2020, 1, 2) + EncodeTime(10, 30, 0, 0)},
      {u"DD", EncodeDate(2021, 12, 24)},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Q->FieldByName(C.Column)->GetAsDateTime(), C.Value) << StringToUtf8(C.Column);
  Q->Post();
  TDA_Query* R = NewQuery(u"SELECT * FROM DF WHERE ID = 77");
  R->Open();
  for (const TCase& C : Cases) {
    EXPECT_FALSE(R->FieldByName(C.Column)->IsNull()) << StringToUtf8(C.Column);
    EXPECT_EQ(R->FieldByName(C.Column)->GetAsDateTime(), C.Value) << StringToUtf8(C.Column);
  }
  delete R;
  delete Q;
}

// Whatever form the server takes a date literal in, the new row starts with the value the server
// itself gives when it writes the row without that column: the server is the measure here.
TEST_F(ServerDefaultsDbTest, ANewRowStartsWithTheDateTheServerWouldWrite) {
  Run(u"INSERT INTO DF2 (ID) VALUES (1)");
  TDA_Query* S = NewQuery(u"SELECT * FROM DF2 WHERE ID = 1");
  S->Open();
  TDA_Query* Q = NewQuery(u"SELECT * FROM DF2");
  Q->SetRequestLive(true);
  Q->Open();
  Q->Insert();
  Q->FieldByName(u"ID")->SetAsInteger(2);
  for (const char16_t* Column : {u"SHORTY", u"MON", u"US", u"FRAC", u"TFRAC", u"DOM"}) {
    SCOPED_TRACE(StringToUtf8(Column));
    ASSERT_FALSE(S->FieldByName(Column)->IsNull());
    EXPECT_FALSE(Q->FieldByName(Column)->IsNull());
    EXPECT_EQ(Q->FieldByName(Column)->GetAsDateTime(), S->FieldByName(Column)->GetAsDateTime())
        << StringToUtf8(S->FieldByName(Column)->GetAsString());
  }
  Q->Cancel();
  delete Q;
  delete S;
}
