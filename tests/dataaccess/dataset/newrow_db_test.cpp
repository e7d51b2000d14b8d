// The values a new row starts with, on an embedded database: the program's defaults of the
// dataset and of the connection, the server's DEFAULT clauses (a boolean read from 'Y' or left
// unassigned by 'X'), generator values with their increment and the columns they skip, and the
// failures of a bad generator link. (Starting the row itself comes with editing; these run on
// the fields row of a prepared dataset.)
#include <gtest/gtest.h>

#include <string>

#include "DA_Connection.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"

namespace {

std::string Script() {
  return "CREATE GENERATOR GEN_ITEMS;"
         "CREATE TABLE ITEMS (ID INTEGER, QTY INTEGER, NOTE VARCHAR(20) DEFAULT 'server',"
         " FLAG CHAR(1) DEFAULT 'Y', ODD CHAR(1) DEFAULT 'X', PRICE NUMERIC(9,2) DEFAULT 2.5);";
}

class NewRowDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Tr = NewTransaction(Db);
    D = new TDA_Dataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, QTY, NOTE, FLAG, ODD, PRICE FROM ITEMS");
    D->ColumnAttributes()->Add(u"FLAG=BOOLEAN='Y,N'");
    D->ColumnAttributes()->Add(u"ODD=BOOLEAN='Y,N'");
  }
  void TearDown() override {
    EmbeddedSessionTest::TearDown();
  }
  Int64 Generator() {
    auto* S = new TDA_Dataset(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(u"SELECT GEN_ID(GEN_ITEMS, 0) FROM RDB$DATABASE");
    S->Open();
    const Int64 V = S->Fields()->ColumnAt(0)->GetAsInt64();
    delete S;
    return V;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
  TDA_Dataset* D = nullptr;
};

TEST_F(NewRowDbTest, DefaultsComeFromTheDatasetThenTheConnectionThenTheServer) {
  D->DefaultValues()->Add(u"ITEMS.QTY=1");
  Db->ColumnSetting(TDA_Connection::csDefaultValues)->Add(u"ITEMS.QTY=99");
  Db->ColumnSetting(TDA_Connection::csDefaultValues)->Add(u"ITEMS.NOTE=from connection");
  // The steps run on their own here: a write into the prepared dataset must not start an
  // insert (which would fill the row by itself).
  D->SetPreventInserting(true);
  D->Prepare();
  struct TCase {
    const Char* Column;
    bool Has;
    const Char* Text;  // VarToStr of the default; "(unassigned)" for Unassigned
  };
  for (const TCase& C : {TCase{u"QTY", true, u"1"}, TCase{u"NOTE", true, u"from connection"},
                         TCase{u"FLAG", true, u"True"}, TCase{u"ODD", true, u"(unassigned)"},
                         TCase{u"PRICE", true, u"2.5"}, TCase{u"ID", false, u""}}) {
    Variant V;
    const String Name = C.Column;
    EXPECT_EQ(D->GetColumnDefaultValue(D->FieldByName(Name), V), C.Has) << testsupport::U8(Name);
    const String Got = VarIsEmpty(V) ? String(u"(unassigned)") : VarToStr(V);
    if (C.Has) {
      EXPECT_EQ(Got, String(C.Text)) << testsupport::U8(Name);
    }
  }
  // The null columns take them; a column the program filled keeps its value, an empty boolean
  // keeps the false form.
  D->FieldByName(u"NOTE")->SetAsString(u"mine");
  D->SysGetDefaultValues();
  EXPECT_EQ(D->FieldByName(u"QTY")->GetAsInteger(), 1);
  EXPECT_EQ(D->FieldByName(u"NOTE")->GetAsString(), u"mine");
  EXPECT_TRUE(D->FieldByName(u"FLAG")->GetAsBoolean());
  EXPECT_TRUE(D->FieldByName(u"ODD")->IsNull());
  EXPECT_EQ(D->FieldByName(u"PRICE")->GetAsString(), u"2.5");
  EXPECT_TRUE(D->FieldByName(u"ID")->IsNull());

  // The server defaults alone fill only what is still null.
  D->Fields()->ColumnAt(2)->SetIsNull(true);
  D->FieldByName(u"PRICE")->SetAsString(u"7");
  D->SysGetServerDefaults(false);
  EXPECT_EQ(D->FieldByName(u"NOTE")->GetAsString(), u"server");
  EXPECT_EQ(D->FieldByName(u"PRICE")->GetAsString(), u"7");
  Db->ColumnSetting(TDA_Connection::csDefaultValues)->Clear();
}

TEST_F(NewRowDbTest, GeneratorsServeNullOrDefaultedColumnsWithTheirIncrement) {
  D->GeneratorLinks()->Add(u"ID=GEN_ITEMS, 10");
  D->DefaultValues()->Add(u"ITEMS.QTY=1");
  Db->ColumnSetting(TDA_Connection::csGeneratorLinks)->Add(u"ITEMS.QTY=GEN_ITEMS");
  D->SetPreventInserting(true);  // no insert of its own on a write, as above
  D->Prepare();
  const Int64 Before = Generator();
  D->SysGetDefaultValues();  // QTY holds its default 1
  D->SysGetGeneratorValues();
  EXPECT_EQ(D->FieldByName(u"ID")->GetAsInt64(), Before + 10);
  EXPECT_EQ(D->FieldByName(u"QTY")->GetAsInt64(), Before + 11);
  EXPECT_EQ(Generator(), Before + 11);
  // Columns the program filled with other values fetch nothing.
  D->FieldByName(u"QTY")->SetAsInteger(5);
  D->SysGetGeneratorValues();
  EXPECT_EQ(D->FieldByName(u"ID")->GetAsInt64(), Before + 10);
  EXPECT_EQ(D->FieldByName(u"QTY")->GetAsInteger(), 5);
  EXPECT_EQ(Generator(), Before + 11);
  Db->ColumnSetting(TDA_Connection::csGeneratorLinks)->Clear();

  // A link to a column the dataset lacks, or with an increment that is no integer, fails; the
  // increment also when the column is filled already (the link is read before the column is
  // asked whether it is served).
  struct TBad {
    const Char* Link;
    const Char* Message;
    bool Filled;  // ID holds a value of the program's before the step
  };
  for (const TBad& B : {TBad{u"NOSUCH=GEN_ITEMS", u"FieldName: NOSUCH not found", false},
                        TBad{u"ID=GEN_ITEMS,ten", u"'ten' is not a valid integer value", false},
                        TBad{u"ID=GEN_ITEMS,ten", u"'ten' is not a valid integer value", true}}) {
    SCOPED_TRACE(B.Filled ? "filled" : "null");
    D->GeneratorLinks()->Clear();
    D->GeneratorLinks()->Add(B.Link);
    if (B.Filled)
      D->FieldByName(u"ID")->SetAsInteger(5);
    else
      D->FieldByName(u"ID")->SetIsNull(true);
    EXPECT_EQ(testsupport::MessageOf([&] { D->SysGetGeneratorValues(); }), String(B.Message))
        << testsupport::U8(B.Link);
    if (B.Filled)
      EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 5);
    else
      EXPECT_TRUE(D->FieldByName(u"ID")->IsNull()) << testsupport::U8(B.Link);
  }
  EXPECT_EQ(Generator(), Before + 11);
}

TEST_F(NewRowDbTest, AppendAndInsertFillTheNewRowInOrderBeforeOnNewRecord) {
  // What OnNewRecord sees is what the steps before it left: the program's defaults (else the
  // column's server default), then generators over what is null or at its default.
  D->SetRequestLive(true);
  D->SetUpdateModeInsert(umAllWhereKey);
  D->DefaultValues()->Add(u"ITEMS.QTY=1");
  D->GeneratorLinks()->Add(u"ID=GEN_ITEMS, 10");
  for (const bool Append : {true, false}) {
    const Int64 Before = Generator();
    String Seen;
    Int64 SeenId = 0;
    Integer SeenQty = 0;
    D->SetOnNewRecord([&](TDA_Dataset* S) {
      EXPECT_EQ(S->State(), dssInsert);
      TDA_Column* Note = S->FieldByName(u"NOTE");
      Seen = Note->IsNull() ? String(u"<null>") : Note->GetAsString();
      SeenId = S->FieldByName(u"ID")->GetAsInt64();
      SeenQty = S->FieldByName(u"QTY")->GetAsInteger();
      S->FieldByName(u"QTY")->SetAsInteger(SeenQty + 1);  // the handler has the last word
    });
    if (Append)
      D->Append();
    else
      D->Insert();
    EXPECT_EQ(Seen, u"server");
    EXPECT_EQ(SeenId, Before + 10);
    EXPECT_EQ(SeenQty, 1);
    EXPECT_EQ(D->FieldByName(u"QTY")->GetAsInteger(), 2);
    D->Post();
    EXPECT_EQ(Generator(), Before + 10);
  }
  // A handler that raises cancels the insert.
  D->SetOnNewRecord([](TDA_Dataset*) { throw Exception(u"no new row"); });
  EXPECT_EQ(testsupport::MessageOf([&] { D->Insert(); }), u"no new row");
  EXPECT_FALSE(D->NeedToPost());
}

// A value typed into a resting dataset without a row starts the new row, which is filled first:
// the typed value is written over what the steps gave, so a column the user typed into keeps
// the typed value even when a generator or a default serves it, and the other columns are
// filled as in any new row.
TEST_F(NewRowDbTest, AValueTypedWithoutARowStartsTheNewRowAndKeepsTheTypedValue) {
  D->SetRequestLive(true);
  D->SetUpdateModeInsert(umAllWhereKey);
  D->SetSQLText(u"SELECT ID, QTY, NOTE, FLAG, ODD, PRICE FROM ITEMS WHERE ID < 0");
  D->DefaultValues()->Add(u"ITEMS.QTY=1");
  D->GeneratorLinks()->Add(u"ID=GEN_ITEMS, 10");
  struct TCase {
    const char* What;
    const Char* Column;  // the column typed into
    Integer Typed;
    bool IdFromGenerator;  // else the typed value
    Integer Qty;
  };
  const TCase Cases[] = {
      {"typed into the generator's column", u"ID", 500, false, 1},
      {"typed into a column holding its default", u"QTY", 7, true, 7},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    D->Open();
    ASSERT_EQ(D->State(), dssBrowse);
    ASSERT_EQ(D->Fields()->RowState(), rsNone);
    const Int64 Before = Generator();
    D->FieldByName(C.Column)->SetAsInteger(C.Typed);
    EXPECT_EQ(D->State(), dssInsert);
    if (C.IdFromGenerator)
      EXPECT_EQ(D->FieldByName(u"ID")->GetAsInt64(), Before + 10);
    else
      EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), C.Typed);
    EXPECT_EQ(D->FieldByName(u"QTY")->GetAsInteger(), C.Qty);
    EXPECT_EQ(D->FieldByName(u"NOTE")->GetAsString(), u"server");
    D->Cancel();
    EXPECT_FALSE(D->NeedToPost());
    D->Close();
    Tr->Rollback();
  }
}

}  // namespace
