// Assigning one dataset's SQL list to another, on an embedded database: the dataset's own
// settings travel with the text (links, ordering, DML texts, update modes, WHERE parts), plain
// strings keep them and clear only the layout lists while a nil source puts them back to their
// defaults, a text that locks its rows asks for a live result,
// and AssignWithSearch takes the source's search conditions without its master-link and
// join-link conditions (the copy adds its own again).
#include <gtest/gtest.h>

#include "DA_DataSource.h"
#include "DA_Query.h"
#include "DA_StringList.h"
#include "query_db_fixture.h"

namespace {

class SqlAssignDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE SA_M (ID INTEGER NOT NULL PRIMARY KEY);"
                              "CREATE TABLE SA_D (ID INTEGER NOT NULL PRIMARY KEY,"
                              " M INTEGER, N VARCHAR(10));"
                              "INSERT INTO SA_M VALUES (1);"
                              "INSERT INTO SA_M VALUES (2);"
                              "INSERT INTO SA_D VALUES (1, 1, 'a');"
                              "INSERT INTO SA_D VALUES (2, 1, 'b');"
                              "INSERT INTO SA_D VALUES (3, 2, 'c');"
                              "INSERT INTO SA_D VALUES (4, 1, 'd');"});
  }
  // A dataset with a value in every setting that travels.
  TDA_Query* Configured() {
    TDA_Query* A = NewQuery(u"SELECT ID, M, N FROM SA_D");
    A->KeyLinks()->SetText(u"SA_D.ID");
    A->GeneratorLinks()->SetText(u"SA_D.ID=GEN_SA");
    A->DefaultValues()->SetText(u"N=x");
    A->KeyDescLinks()->SetText(u"N");
    A->OrderingItems()->SetText(u"By id=ID\r\nBy name=N");
    A->SetOrderingItemNo(2);
    A->SQLWhereLow()->SetText(u"N <> 'z'");
    A->GetEditSQL()->SetText(u"UPDATE SA_D SET N = :N WHERE ID = :OLD_ID");
    A->GetInsertSQL()->SetText(u"INSERT INTO SA_D (ID, N) VALUES (:ID, :N)");
    A->GetDeleteSQL()->SetText(u"DELETE FROM SA_D WHERE ID = :OLD_ID");
    A->GetLockSQL()->SetText(u"UPDATE SA_D SET N = N WHERE ID = :OLD_ID");
    A->SetUpdateModeEdit(umModWhereMod);
    A->SetUpdateModeDelete(umModWhereKey);
    A->SetCachedUpdatesUpdateModeEdit(umAllWhereAll);
    A->SetCallbackInc(17);
    A->SetRequestLive(true);
    return A;
  }
};

}  // namespace

TEST_F(SqlAssignDbTest, TheDatasetsSettingsTravelWithTheText) {
  TDA_Query* A = Configured();
  TDA_Query* B = NewQuery(u"SELECT 1 FROM RDB$DATABASE");
  B->SQL()->Assign(A->SQL());
  EXPECT_EQ(B->SQL()->Text(), A->SQL()->Text());
  EXPECT_EQ(B->KeyLinks()->Text(), A->KeyLinks()->Text());
  EXPECT_EQ(B->GeneratorLinks()->Text(), A->GeneratorLinks()->Text());
  EXPECT_EQ(B->DefaultValues()->Text(), A->DefaultValues()->Text());
  EXPECT_EQ(B->KeyDescLinks()->Text(), A->KeyDescLinks()->Text());
  EXPECT_EQ(B->OrderingItems()->Text(), A->OrderingItems()->Text());
  EXPECT_EQ(B->OrderingItemNo(), 2);
  EXPECT_EQ(B->SQLWhereLow()->Text(), A->SQLWhereLow()->Text());
  EXPECT_EQ(B->GetEditSQL()->Text(), A->GetEditSQL()->Text());
  EXPECT_EQ(B->GetInsertSQL()->Text(), A->GetInsertSQL()->Text());
  EXPECT_EQ(B->GetDeleteSQL()->Text(), A->GetDeleteSQL()->Text());
  EXPECT_EQ(B->GetLockSQL()->Text(), A->GetLockSQL()->Text());
  EXPECT_EQ(B->UpdateModeEdit(), umModWhereMod);
  EXPECT_EQ(B->UpdateModeDelete(), umModWhereKey);
  EXPECT_EQ(B->CachedUpdatesUpdateModeEdit(), umAllWhereAll);
  EXPECT_EQ(B->CallbackInc(), 17);
  EXPECT_TRUE(B->RequestLive());
  // The copy works as the original: ordered by name, and it writes through the DML it took.
  B->Open();
  EXPECT_EQ(B->Fields()->ByName(u"N")->GetAsString(), u"a");
  B->Last();
  EXPECT_EQ(B->Fields()->ByName(u"N")->GetAsString(), u"d");

  // A text that locks its rows asks for a live result.
  TDA_Query* L = NewQuery(u"SELECT ID, N FROM SA_D WHERE ID = 1 FOR UPDATE");
  TDA_Query* C = NewQuery(u"SELECT 1 FROM RDB$DATABASE");
  C->SQL()->Assign(L->SQL());
  EXPECT_TRUE(C->RequestLive());
}

TEST_F(SqlAssignDbTest, OnlyANilSourceClearsTheDatasetsSettings) {
  // A detail of master 1 (rows 1, 2 and 4) gets a new text in four ways. Plain strings change
  // the text and clear the layout lists; the links, master source and DML stay, so the detail
  // still follows its master. Another dataset's list brings that dataset's settings; a nil
  // source clears everything.
  TDA_Query* M = NewQuery(u"SELECT ID FROM SA_M ORDER BY ID");
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(M);
  M->Open();
  const String NewText = u"SELECT ID, M, N FROM SA_D WHERE N <> 'z' ORDER BY ID";
  TDA_Query* Other = NewQuery(NewText);
  Other->KeyLinks()->SetText(u"SA_D.N");
  Other->MasterLinks()->SetText(u"SA_D.ID=ID");
  Other->GeneratorLinks()->SetText(u"SA_D.ID=GEN_OTHER");
  Other->GetEditSQL()->SetText(u"UPDATE SA_D SET N = :N WHERE ID = :OLD_ID AND 1 = 1");
  Other->FieldsList(flkDisplayLabel)->SetText(u"N=Other");
  enum TWay { wyNil, wyPlainAssign, wyPlainSet, wyOtherDataset };
  struct Case {
    TWay Way;
    const char16_t* Text;
    const char16_t* KeyLinks;
    const char16_t* MasterLinks;
    bool KeepsMasterSource;
    const char16_t* GeneratorLinks;
    const char16_t* EditSQL;
    const char16_t* Label;
    Integer Rows;  // -1: not opened (no text)
  };
  const char16_t* OwnEdit = u"UPDATE SA_D SET N = :N WHERE ID = :OLD_ID";
  const Case Cases[] = {
      {wyNil, u"", u"", u"", false, u"", u"", u"", -1},
      {wyPlainAssign, NewText.c_str(), u"SA_D.ID", u"SA_D.M=ID", true, u"SA_D.ID=GEN_SA", OwnEdit,
       u"", 3},
      {wyPlainSet, NewText.c_str(), u"SA_D.ID", u"SA_D.M=ID", true, u"SA_D.ID=GEN_SA", OwnEdit,
       u"N=Name", 3},
      {wyOtherDataset, NewText.c_str(), u"SA_D.N", u"SA_D.ID=ID", true, u"SA_D.ID=GEN_OTHER",
       u"UPDATE SA_D SET N = :N WHERE ID = :OLD_ID AND 1 = 1", u"N=Other", 1},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(testing::Message() << "way " << c.Way);
    TDA_Query* D = NewQuery(u"SELECT ID, M, N FROM SA_D ORDER BY ID");
    D->KeyLinks()->SetText(u"SA_D.ID");
    D->MasterLinks()->SetText(u"SA_D.M=ID");
    D->SetMasterSource(Src);
    D->GeneratorLinks()->SetText(u"SA_D.ID=GEN_SA");
    D->GetEditSQL()->SetText(OwnEdit);
    D->FieldsList(flkDisplayLabel)->SetText(u"N=Name");
    TDA_StringList Plain;
    Plain.SetText(NewText);
    switch (c.Way) {
      case wyNil: D->SQL()->Assign(nullptr); break;
      case wyPlainAssign: D->SQL()->Assign(&Plain); break;
      case wyPlainSet: D->SetSQL(&Plain); break;
      case wyOtherDataset: D->SQL()->Assign(Other->SQL()); break;
    }
    EXPECT_EQ(Trim(D->SQL()->Text()), String(c.Text));
    EXPECT_EQ(Trim(D->KeyLinks()->Text()), String(c.KeyLinks));
    EXPECT_EQ(Trim(D->MasterLinks()->Text()), String(c.MasterLinks));
    EXPECT_EQ(D->MasterSource() == Src, c.KeepsMasterSource);
    EXPECT_EQ(Trim(D->GeneratorLinks()->Text()), String(c.GeneratorLinks));
    EXPECT_EQ(Trim(D->GetEditSQL()->Text()), String(c.EditSQL));
    EXPECT_EQ(Trim(D->FieldsList(flkDisplayLabel)->Text()), String(c.Label));
    if (c.Rows < 0) continue;
    D->Open();
    Integer Count = 0;
    for (D->First(); !D->Eof(); D->Next()) ++Count;
    EXPECT_EQ(Count, c.Rows);
    D->Close();
  }
}

TEST_F(SqlAssignDbTest, AssignWithSearchTakesTheSearchWithoutTheMasterConditions) {
  TDA_Query* M = NewQuery(u"SELECT ID FROM SA_M ORDER BY ID");
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(M);
  TDA_Query* A = NewQuery(u"SELECT ID, M, N FROM SA_D WHERE N <> 'b' ORDER BY ID");
  A->KeyLinks()->SetText(u"SA_D.ID");
  A->MasterLinks()->SetText(u"SA_D.M=ID");
  A->SetMasterSource(Src);
  M->Open();
  A->Open();
  ASSERT_EQ(A->Fields()->ByName(u"ID")->GetAsInteger(), 1);

  TDA_Query* B = NewQuery(u"SELECT 1 FROM RDB$DATABASE");
  B->SQL()->AssignWithSearch(A->SQL());
  EXPECT_EQ(B->MasterLinks()->Text(), A->MasterLinks()->Text());
  const String Where = UpperCase(B->SQL()->GetSQLSection(ssWhere));
  EXPECT_NE(Pos(u"N <> 'B'", Where), 0) << StringToUtf8(Where);
  EXPECT_EQ(Pos(u"SA_D.M", Where), 0) << StringToUtf8(Where);
  // The copy with the same master adds the master condition itself, once.
  B->SetMasterSource(Src);
  B->Open();
  Integer Count = 0;
  for (B->First(); !B->Eof(); B->Next()) ++Count;
  EXPECT_EQ(Count, 2);  // rows 1 and 4 of master 1; row 2 is searched away
}
