// Ways into a buffered query's rows on an embedded database: a lookup list opened again after
// an unprepare or a new text still stands on its key source's key and writes the right key back;
// a singleton fetch writes its blob parameters as an open does; the tree setting given through
// the published property fetches every row.
#include <gtest/gtest.h>

#include <string>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "PublishedProps.h"
#include "query_db_fixture.h"

namespace {

class OpenPathsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE PKS (CISLO_ORG INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(40));"
        "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, NOTE VARCHAR(20));"
        "INSERT INTO DET VALUES (1, 1, 'one');"
        "INSERT INTO DET VALUES (2, 3, 'two');";
    for (int i = 1; i <= 10; ++i)
      S += "INSERT INTO PKS VALUES (" + std::to_string(i) + ", 'org " + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  TDA_DataSource* NewSource(TDA_Dataset* D) {
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(D);
    return S;
  }
};

}  // namespace

TEST_F(OpenPathsDbTest, ALookupListPreparedAgainLinksItsKeyToTheNewColumns) {
  struct TCase {
    const char* What;
    const char16_t* NewSql;  // null: the same text, unprepared and opened again
  } Cases[] = {
      {"unprepared and opened again", nullptr},
      {"a new text with its columns in another order",
       u"SELECT NAZEV, CISLO_ORG FROM PKS ORDER BY CISLO_ORG"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* KeyDs = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    KeyDs->SetRequestLive(true);
    TDA_DataSource* KS = NewSource(KeyDs);
    KeyDs->Open();
    TDA_Query* List = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
    TStringList L;
    L.SetText(u"CISLO_ORG=ORG");
    List->SetKeyLinks(&L);
    List->Open();
    List->SetKeySource(KS);
    List->Next();
    EXPECT_EQ(KeyDs->FieldByName(u"ORG")->GetAsInteger(), 2);
    KeyDs->Cancel();

    List->Close();
    List->Unprepare();
    if (C.NewSql) List->SetSQLText(C.NewSql);
    List->Open();
    EXPECT_EQ(List->KeyLinks()->Objects(0), List->Fields()->ByName(u"CISLO_ORG"));
    // On the key dataset's key, and the next row's key goes into the key dataset.
    EXPECT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 1);
    List->Next();
    EXPECT_EQ(KeyDs->State(), dssEdit);
    EXPECT_EQ(KeyDs->FieldByName(u"ORG")->GetAsInteger(), 2);
    KeyDs->Cancel();
    // A key change on the key source moves the list.
    KeyDs->Next();
    EXPECT_EQ(List->FieldByName(u"CISLO_ORG")->GetAsInteger(), 3);
    List->SetKeySource(nullptr);
    delete List;
    delete KS;
    delete KeyDs;
  }
}

TEST_F(OpenPathsDbTest, ASingletonFetchWritesItsBlobParameterAsAnOpenDoes) {
  auto* Q = new TDA_Dataset(Session);
  Q->SetConnection(Db);
  Q->SetTransaction(Tr);
  Q->SetSQLText(u"SELECT OCTET_LENGTH(CAST(:P AS BLOB SUB_TYPE TEXT)) AS L FROM RDB$DATABASE");
  Q->ParamByName(u"P")->SetAsString(u"hello");
  ASSERT_TRUE(Q->FetchSingle());
  EXPECT_EQ(Q->FieldByName(u"L")->GetAsInteger(), 5);
  Q->Close();
  Q->ParamByName(u"P")->SetAsString(u"hello");
  Q->Open();
  EXPECT_EQ(Q->FieldByName(u"L")->GetAsInteger(), 5);
  Q->Close();
  ASSERT_TRUE(Q->FetchSingle());
  EXPECT_EQ(Q->FieldByName(u"L")->GetAsInteger(), 5);
  // A changed value is written anew.
  Q->ParamByName(u"P")->SetAsString(u"hello world");
  ASSERT_TRUE(Q->FetchSingle());
  EXPECT_EQ(Q->FieldByName(u"L")->GetAsInteger(), 11);
}

TEST_F(OpenPathsDbTest, TheTreeSettingGivenAsAPublishedPropertyFetchesEveryRow) {
  TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
  SetPropText(Q, FindPropInfo(Q, u"IsTree"), u"1");
  EXPECT_TRUE(Q->IsTree());
  EXPECT_TRUE(Q->AutoFetchAll());
  Q->Open();
  EXPECT_TRUE(Q->GetBufferHasEof());
  EXPECT_EQ(Q->GetBufferRowCount(), 10);
}

// A close posts a change the user left unposted, unless the close comes from a rollback of the
// dataset's transaction: the rollback takes back what the transaction wrote, and a change posted
// into it (or into the cache, which would write it with the next apply) would outlive the user's
// decision to drop the work. Each case edits a row of its own and leaves it in the edit.
TEST_F(OpenPathsDbTest, AnUnpostedChangeIsPostedByACloseAndCancelledByARollback) {
  enum class TEnd { Close, Commit, Rollback };
  struct TCase {
    const char* Name;
    bool Cached;
    TEnd End;
    Integer Posted;       // times the before-post event ran
    const char* Server;   // the row's name on the server once the end is over
    Integer CachedEdits;  // edits pending in the cache afterwards
  };
  const TCase Cases[] = {
      {"closed", false, TEnd::Close, 1, "changed", 0},
      {"committed", false, TEnd::Commit, 1, "changed", 0},
      {"rolled back", false, TEnd::Rollback, 0, "-", 0},
      {"cached, closed", true, TEnd::Close, 1, "-", 1},
      {"cached, committed", true, TEnd::Commit, 1, "-", 1},
      {"cached, rolled back", true, TEnd::Rollback, 0, "-", 0},
  };
  Integer Row = 0;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    ++Row;
    const String Before = u"org " + IntToStr(Row);
    TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM PKS ORDER BY CISLO_ORG");
    Q->KeyLinks()->SetText(u"PKS.CISLO_ORG");
    Q->SetRequestLive(true);
    Q->GetEditSQL()->SetText(u"UPDATE PKS SET NAZEV = :NAZEV WHERE CISLO_ORG = :OLD_CISLO_ORG");
    Q->SetCachedUpdates(C.Cached);
    Integer Posted = 0;
    Q->SetBeforePost([&Posted](TDA_Dataset*) { ++Posted; });
    Q->Open();
    while (!Q->Eof() && Q->FieldByName(u"CISLO_ORG")->GetAsInteger() != Row) Q->Next();
    ASSERT_FALSE(Q->Eof());
    Q->Edit();
    Q->FieldByName(u"NAZEV")->SetAsString(u"changed");
    switch (C.End) {
      case TEnd::Close:
        Q->Close();
        Tr->Commit();
        break;
      case TEnd::Commit: Tr->Commit(); break;
      case TEnd::Rollback: Tr->Rollback(); break;
    }
    EXPECT_NE(Q->State(), dssEdit);
    EXPECT_EQ(Posted, C.Posted);
    EXPECT_EQ(Q->CachedEditCount(), C.CachedEdits);
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(u"SELECT NAZEV FROM PKS WHERE CISLO_ORG = " + IntToStr(Row));
    S->Open();
    const String Name = S->Eof() ? u"" : S->Fields()->ColumnAt(0)->GetAsString();
    delete S;
    EXPECT_EQ(StringToUtf8(Name), std::string(C.Server) == "-" ? StringToUtf8(Before) : C.Server);
    Q->SetBeforePost(nullptr);
    if (Q->GetUpdatesPending()) Q->CancelUpdates();
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
}
