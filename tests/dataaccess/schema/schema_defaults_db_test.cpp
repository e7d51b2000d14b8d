// The server's column defaults on an embedded database: a dataset's and a connection's import
// of the DEFAULT clauses into DefaultValues, and default sources longer than any string cast
// read whole through the schema lists and lookups.
#include <gtest/gtest.h>

#include <string>

#include "DA_Dataset.h"
#include "DA_SchemaCache.h"
#include "DA_SchemaCursor.h"
#include "EmbeddedDatabase.h"

namespace {

// Longer than the 8191 characters a cast to a string type would have kept.
constexpr int LongLen = 9000;

std::string LongText() { return std::string(LongLen - 1, 'x') + "y"; }

std::string Script() {
  return "CREATE DOMAIN D_QTY AS INTEGER DEFAULT 1;"
         "CREATE DOMAIN D_LONG AS VARCHAR(" +
         std::to_string(LongLen) + ") DEFAULT '" + LongText() +
         "';"
         "CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, QTY D_QTY, PLAIN INTEGER,"
         " NOTE VARCHAR(" +
         std::to_string(LongLen) + ") DEFAULT '" + LongText() +
         "', \"Mixed\" VARCHAR(5) DEFAULT 'ab');"
         "CREATE TABLE STATES (ID INTEGER, STATE CHAR(1) DEFAULT 'N', TAG D_QTY DEFAULT 7);"
         "CREATE TABLE NODEFAULTS (ID INTEGER);"
         "CREATE VIEW V_ITEMS (ID, QTY) AS SELECT ID, QTY FROM ITEMS;";
}

class SchemaDefaultsDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    testsupport::TEmbeddedDatabase& Db = CreateDatabase({.Script = Script()});
    isc_tr_handle Tr = Db.StartTransaction();
    Db.Exec(Tr, "CREATE PROCEDURE LONGP (A D_LONG) AS BEGIN END");
    Db.Commit(Tr);
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Cn = NewConnection<TDA_Connection>(u"UTF8");
    Cn->SetName(u"Cn");
  }
  static String Lines(TStrings* L) {
    String S;
    for (Integer I = 0; I < L->Count(); ++I) S += (I ? u"|" : u"") + L->Strings(I);
    return S;
  }
  static String LongDefault() { return u"'" + Utf8ToString(LongText()) + u"'"; }
  TDA_Connection* Cn = nullptr;
};

}  // namespace

// One entry per column with a DEFAULT clause (its own or its domain's), keyed by relation and
// column; a dataset found unprepared is left unprepared, a prepared one stays prepared.
TEST_F(SchemaDefaultsDbTest, ADatasetImportsItsColumnsDefaultsAndKeepsItsPreparedState) {
  Cn->Connect();
  for (const bool Prepared : {false, true}) {
    auto* Ds = new TDA_Dataset(Session);
    Ds->SetConnection(Cn);
    Ds->SetSQLText(u"SELECT * FROM ITEMS");
    Ds->DefaultValues()->Add(u"ITEMS.PLAIN=stale");
    if (Prepared) Ds->Prepare();
    Ds->ImportServerDefaults();
    EXPECT_EQ(Ds->Prepared(), Prepared);
    TStrings* D = Ds->DefaultValues();
    EXPECT_EQ(D->Count(), 3) << StringToUtf8(Lines(D));
    EXPECT_EQ(D->Values(u"ITEMS.QTY"), u"1");
    // A text literal is imported as its value, without the quotes.
    EXPECT_EQ(D->Values(u"ITEMS.\"Mixed\""), u"ab");
    // A default longer than 8191 characters arrives whole.
    EXPECT_EQ(D->Values(u"ITEMS.NOTE"), Utf8ToString(LongText()));
    EXPECT_EQ(D->IndexOfName(u"ITEMS.PLAIN"), -1);
    delete Ds;
  }
}

// The connection imports from every table (not views), connecting for the work and
// disconnecting again when it was not connected; a connected one stays connected.
TEST_F(SchemaDefaultsDbTest, TheConnectionImportsEveryTablesDefaults) {
  for (const bool Connected : {false, true}) {
    if (Connected) Cn->Connect();
    TStrings* D = Cn->ColumnSetting(TDA_Connection::csDefaultValues);
    D->Add(u"GONE.COLUMN=1");
    Cn->ImportServerDefaults();
    EXPECT_EQ(Cn->Connected(), Connected);
    EXPECT_EQ(D->Count(), 5) << StringToUtf8(Lines(D));
    EXPECT_EQ(D->Values(u"ITEMS.QTY"), u"1");
    EXPECT_EQ(D->Values(u"ITEMS.\"Mixed\""), u"ab");
    EXPECT_EQ(D->Values(u"ITEMS.NOTE"), Utf8ToString(LongText()));
    EXPECT_EQ(D->Values(u"STATES.STATE"), u"N");
    // The column's own clause wins over its domain's.
    EXPECT_EQ(D->Values(u"STATES.TAG"), u"7");
    EXPECT_EQ(D->IndexOfName(u"GONE.COLUMN"), -1);
  }
}

// The schema list of defaults and the parameter-default lookup (the parameter's domain) read
// default sources as text blobs, so a long one is never cut.
TEST_F(SchemaDefaultsDbTest, LongDefaultSourcesAreReadWhole) {
  Cn->Connect();
  // The cache says the default sources are not to be cast, and names the plain blob column.
  EXPECT_FALSE(SchemaCacheOf(Cn)->GetCanCastDefaultValuesToVarChar());
  EXPECT_EQ(SchemaCacheOf(Cn)->GetDefaultFieldName(u"F."), u"F.RDB$DEFAULT_SOURCE");
  TDA_StringList L;
  SchemaDefaultedCols(Cn, nullptr, false, true, u"ITEMS", &L);
  EXPECT_EQ(L.GetLinkParamValue(u"NOTE", u"DV"), LongDefault());
  TDA_StringList P;
  SchemaCacheOf(Cn)->GetProcParamAttr(u"LONGP", u"A", &P);
  EXPECT_EQ(P.Values(u"DEFAULT_SOURCE"), u"DEFAULT " + LongDefault());
}
