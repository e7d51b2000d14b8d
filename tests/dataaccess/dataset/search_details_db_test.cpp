// A master searching together with its master-search details, on an embedded database: the
// criteria a user typed into a detail's control and that the control writes only when the
// data is collected still narrow the master when the master's search is prepared or posted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "session_handler_testutil.h"
#include "query_db_fixture.h"

namespace {

std::string Script() {
  // Organisation 1 has notes n1 and n2, organisation 2 has n3 to n5, organisation 3 none.
  std::string S =
      "CREATE TABLE ORG (ORG_ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "CREATE TABLE NOTE (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, TXT VARCHAR(20));"
      "INSERT INTO ORG VALUES (1, 'a');"
      "INSERT INTO ORG VALUES (2, 'b');"
      "INSERT INTO ORG VALUES (3, 'c');";
  const int Orgs[] = {1, 1, 2, 2, 2};
  for (int i = 0; i < 5; ++i)
    S += "INSERT INTO NOTE VALUES (" + std::to_string(i + 1) + ", " + std::to_string(Orgs[i]) +
         ", 'n" + std::to_string(i + 1) + "');";
  return S;
}

// A control that holds typed criteria and writes them to its link only when the dataset
// collects its controls' data.
class TTypedCriteria : public TDA_DataLink {
public:
  TTypedCriteria(TComponent* AOwner, String AEntry)
      : TDA_DataLink(AOwner), Entry(std::move(AEntry)) {
    SetOnUpdateData([this](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
      ++Collected;
      SetAdvSearchWhere(Typed);
    });
  }
  ~TTypedCriteria() override { SetOnUpdateData(nullptr); }
  String GetSearchEntryName() override { return Entry; }
  String Entry;
  String Typed;
  int Collected = 0;
};

class SearchDetailsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  String CharSet() const override { return u"WIN1250"; }
  TDA_DataSource* NewSource(TDA_Dataset* D) {
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(D);
    return S;
  }
  static std::vector<Integer> Ids(TDA_Dataset* D, const String& Column) {
    std::vector<Integer> R;
    for (D->First(); !D->Eof(); D->Next()) R.push_back(D->FieldByName(Column)->GetAsInteger());
    return R;
  }
};

// The master's post and prepare collect the text typed into a master-search detail: without it
// the master would show every organisation instead of the one with the note.
TEST_F(SearchDetailsDbTest, TheMastersSearchTakesTheCriteriaTypedIntoADetail) {
  struct Case {
    const char* Name;
    bool PrepareFirst;  // the master's prepare runs before its post
  } Cases[] = {{"post", false}, {"prepare, then post", true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* M = NewQuery(u"SELECT ORG_ID, NAME FROM ORG ORDER BY ORG_ID");
    TDA_DataSource* MS = NewSource(M);
    TDA_Query* D = NewQuery(u"SELECT ID, ORG, TXT FROM NOTE ORDER BY ID");
    TStringList L;
    L.SetText(u"ORG=ORG_ID");
    D->SetMasterLinks(&L);
    D->SetMasterSource(MS);
    D->SetMasterSearch(true);
    auto* Control = new TTypedCriteria(Session, u"CTL.NOTE.TXT");
    Control->SetDataSource(NewSource(D));
    M->Open();
    D->Open();
    M->Search();
    ASSERT_EQ(D->State(), dssSearch);
    Control->Typed = u"TXT = 'n3'";
    if (C.PrepareFirst) {
      M->Prepare();
      EXPECT_GT(Control->Collected, 0);
    }
    M->SysPostSearch(true);
    EXPECT_GT(Control->Collected, 0);
    EXPECT_EQ(M->State(), dssBrowse);
    // The detail first: the unbuffered master has no current row once it has run past its end.
    EXPECT_EQ(Ids(D, u"ID"), std::vector<Integer>{3});
    EXPECT_EQ(Ids(M, u"ORG_ID"), std::vector<Integer>{2});
    delete Control;
    D->Free();
    M->Free();
    if (Tr->Started()) Tr->Rollback();
  }
}

}  // namespace
