// Columns of a buffered query beside the columns of a plain dataset, on an embedded database. A
// query's columns live in the rows of its binding cursors; what a column asks of its owner
// (validate a write, tell the controls, keep a setting, name the sender of an error) must reach
// the query as it reaches a dataset that keeps its columns itself.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "../dataset/query_db_fixture.h"
#include "DA_BDataset.h"
#include "DA_Connection.h"
#include "DA_DataSource.h"
#include "DA_Query.h"
#include "StringPrinting.h"

namespace {

class ColumnsQueryDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE DOMAIN CQ_DOM AS INTEGER;"
                              "CREATE TABLE CQ_T (ID INTEGER NOT NULL PRIMARY KEY,"
                              " KOD_ORG VARCHAR(10), T VARCHAR(10), D CQ_DOM,"
                              " M BLOB SUB_TYPE TEXT);"
                              "INSERT INTO CQ_T VALUES (1, 'a', '  abc  ', 5, 'memo');"
                              "CREATE TABLE CQ_M (V VARCHAR(10) CHARACTER SET WIN1250,"
                              " M BLOB SUB_TYPE TEXT CHARACTER SET WIN1250);"});
  }
  String CharSet() const override { return u"WIN1250"; }

  // The two kinds of dataset the rows are asked about: a buffered query, whose columns are its
  // binding cursors', and a plain cursor, whose columns are its own.
  struct TKind {
    const char* Name;
    bool Buffered;
  };
  static constexpr TKind Kinds[] = {{"query", true}, {"plain dataset", false}};

  TDA_Dataset* NewDataset(const TKind& K,
                          const String& Sql = u"SELECT ID, KOD_ORG, T, D FROM CQ_T") {
    if (K.Buffered) return NewQuery(Sql);
    auto* C = new TDA_Cursor(Session);
    C->SetConnection(Db);
    C->SetTransaction(Tr);
    C->SetSQLText(Sql);
    return C;
  }
};

}  // namespace

// One table of the questions a column asks its owner, each answered on a query and on a plain
// dataset alike.
TEST_F(ColumnsQueryDbTest, AColumnsQuestionsReachItsDatasetOnAQueryAsOnAPlainDataset) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Dataset* D)> Check;
  };
  const TCase Cases[] = {
      {"a refusing OnValidateField refuses the write, with the dataset as sender",
       [](TDA_Dataset* D) {
         Integer Calls = 0;
         TObject* Sender = nullptr;
         D->SetOnValidateField([&](TObject* S, TDA_Row*, TDA_Column*) {
           ++Calls;
           Sender = S;
           throw Exception(u"refused");
         });
         D->Open();
         TDA_Column* A = D->FieldByName(u"KOD_ORG");
         EXPECT_THROW(A->SetAsString(u"b"), Exception);
         EXPECT_EQ(Calls, 1);
         EXPECT_EQ(Sender, D);
         EXPECT_EQ(A->AsString(), u"a");
         EXPECT_FALSE(D->NeedToPost());
         D->SetOnValidateField(nullptr);
       }},
      {"forcing a column's controls read-only tells the data sources once",
       [](TDA_Dataset* D) {
         D->Open();
         TDA_DataSource Src(nullptr);
         Src.SetDataset(D);
         Integer States = 0;
         Src.SetOnStateChanged([&](TDA_DataSource*, TDA_Dataset*) { ++States; });
         D->FieldByName(u"KOD_ORG")->SetForceControlsReadOnly(true);
         EXPECT_EQ(States, 1);
         Src.SetOnStateChanged(nullptr);
       }},
      {"prevent states that change the controls' answer tell the data sources once",
       [](TDA_Dataset* D) {
         D->Open();
         TDA_DataSource Src(nullptr);
         Src.SetDataset(D);
         Integer States = 0;
         Src.SetOnStateChanged([&](TDA_DataSource*, TDA_Dataset*) { ++States; });
         TDA_Column* A = D->FieldByName(u"KOD_ORG");
         ASSERT_FALSE(D->GetControlIsReadOnly(A));
         A->SetPreventStates(TDA_ColumnPreventStates{vuvEditing});
         EXPECT_TRUE(D->GetControlIsReadOnly(A));
         EXPECT_EQ(States, 1);
         // A state that leaves the answer as it was says nothing.
         A->SetPreventStates(TDA_ColumnPreventStates{vuvEditing, vuvSearching});
         EXPECT_EQ(States, 1);
         Src.SetOnStateChanged(nullptr);
       }},
      {"a trimming set through a column is the dataset's, now and after the next prepare",
       [](TDA_Dataset* D) {
         D->Open();
         TDA_Column* T = D->FieldByName(u"T");
         ASSERT_NE(T->Trimming(), ctNone);
         EXPECT_EQ(T->AsString(), u"  abc");
         T->SetTrimming(ctNone);
         EXPECT_EQ(T->AsString(), u"  abc  ");
         EXPECT_EQ(D->FieldsList(flkTrimming)->Text(), u"T=NONE\r\n");
         // The row the grids read shows the same mode at once.
         EXPECT_EQ(D->BufferFieldByName(u"T")->Trimming(), ctNone);
         D->Close();
         D->Unprepare();
         D->Open();
         EXPECT_EQ(D->FieldByName(u"T")->Trimming(), ctNone);
         EXPECT_EQ(D->FieldByName(u"T")->AsString(), u"  abc  ");
       }},
      {"a column's error names the dataset",
       [](TDA_Dataset* D) {
         D->Open();
         try {
           D->FieldByName(u"ID")->SetColData(RawByteString("123"));
           ADD_FAILURE() << "no error";
         } catch (const EDA_Error& E) {
           EXPECT_EQ(E.Sender(), D);
         }
       }},
      {"labels follow the dataset's DisplayLabelNoUnderscores",
       [](TDA_Dataset* D) {
         D->Open();
         EXPECT_EQ(D->FieldByName(u"KOD_ORG")->GetDisplayLabel(), u"KOD ORG");
         D->SetDisplayLabelNoUnderscores(false);
         EXPECT_EQ(D->FieldByName(u"KOD_ORG")->GetDisplayLabel(), u"KOD_ORG");
       }},
      {"domain names are looked up only when the dataset retrieves them",
       [](TDA_Dataset* D) {
         D->SetRetrieveDomainNames(false);
         D->Open();
         EXPECT_EQ(D->FieldByName(u"D")->DomainName(), u"");
         D->SetRetrieveDomainNames(true);
         EXPECT_EQ(D->FieldByName(u"D")->DomainName(), u"CQ_DOM");
       }},
      {"the dataset's column hook makes the columns it shows, once per column of each row",
       [](TDA_Dataset* D) {
         // A query keeps its columns in more than one row (its own description, the row its
         // current record is read into, the row its grids read): each row's columns are made
         // through the hook, each column once.
         std::map<TDA_Row*, Integer> Rows;
         D->SetOnCreateColumn(
             [&](TObject* S, TDA_Row* R, TDA_Column*&, XSQLVAR_V1*, XSQLVAR_V2*, SmallInt) {
               EXPECT_EQ(S, D);
               if (R->RowType() == rtField) ++Rows[R];
             });
         D->Open();
         ASSERT_EQ(Rows.count(D->Fields()), 1u);
         if (auto* B = dynamic_cast<TDA_BDataset*>(D))
           EXPECT_EQ(Rows.count(B->BufferCursor()->Fields()), 1u);
         for (const auto& [R, Made] : Rows) EXPECT_EQ(Made, R->ColumnCount());
         D->SetOnCreateColumn(nullptr);
       }},
  };
  for (const TKind& K : Kinds)
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(K.Name) + ": " + C.Name);
      TDA_Dataset* D = NewDataset(K);
      C.Check(D);
      delete D;
    }
}

// A memo names its character set as the text column beside it does (the set its text is
// converted with, shown in the statement's column trace); its length in characters is open.
TEST_F(ColumnsQueryDbTest, AMemoNamesItsCharacterSetLikeATextColumn) {
  TDA_Dataset* D = NewDataset(Kinds[0], u"SELECT V, M FROM CQ_M");
  D->Open();
  TDA_Column* V = D->FieldByName(u"V");
  TDA_Column* M = D->FieldByName(u"M");
  EXPECT_EQ(V->CharSet(), u"WIN1250");
  EXPECT_EQ(M->CharSet(), u"WIN1250");
  EXPECT_EQ(V->CharLen(), 10);
  EXPECT_EQ(M->CharLen(), 0);
  delete D;
}
