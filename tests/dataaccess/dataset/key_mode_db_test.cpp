// The buffered query in key mode (the cursor fetches keys, each row is read by its key) beside
// whole-row mode on an embedded database: a row filter tests every fetched row, also one
// fetched right after a row the filter hides, and an edit that hides its row before the end is
// fetched leaves the list intact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_NodeList.h"
#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

std::string Script() {
  // V runs 1, 4, 8 twice: a filter hiding 4 and 8 hides two rows in a row, twice.
  std::string S = "CREATE TABLE KV (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);";
  const int V[] = {1, 4, 8, 1, 4, 8};
  for (int i = 0; i < 6; ++i)
    S += "INSERT INTO KV VALUES (" + std::to_string(i + 1) + ", " + std::to_string(V[i]) + ");";
  return S;
}

class KeyModeDbTest : public testsupport::QueryDbTest, public testing::WithParamInterface<bool> {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  // A query over KV in the mode the case names (true: key mode).
  TDA_Query* NewKV(bool KeyMode, const String& Sql = u"SELECT ID, V FROM KV ORDER BY ID") {
    TDA_Query* Q = NewQuery(Sql);
    Q->KeyLinks()->SetText(u"KV.ID");
    Q->SetFetchWholeRows(!KeyMode);
    Q->SetRequestLive(true);
    return Q;
  }
  static std::vector<Integer> Ids(TDA_Dataset* D) {
    std::vector<Integer> R;
    D->First();
    while (!D->Eof()) {
      R.push_back(D->Fields()->ByName(u"ID")->GetAsInteger());
      D->Next();
    }
    return R;
  }
};

using TIds = std::vector<Integer>;

}  // namespace

TEST_P(KeyModeDbTest, TheRowFilterTestsEveryFetchedRow) {
  TDA_Query* Q = NewKV(GetParam());
  std::vector<Integer> Tested;
  Q->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    Tested.push_back(R->ByName(u"ID")->GetAsInteger());
    const Integer V = R->ByName(u"V")->GetAsInteger();
    Accept = V != 4 && V != 8;
  });
  Q->SetFiltered(true);
  Q->Open();
  EXPECT_EQ(Q->CursorIsKeyFields(), GetParam());
  EXPECT_EQ(Ids(Q), (TIds{1, 4}));
  EXPECT_EQ(Tested, (TIds{1, 2, 3, 4, 5, 6}));
}


// Each listed row in turn is edited so that the filter hides it and posted while the end of the
// result is not fetched yet: the row leaves the list and the others stay, in order.
TEST_P(KeyModeDbTest, AnEditThatHidesItsRowBeforeTheEndIsFetchedKeepsTheList) {
  struct TCase {
    Integer Id;
    TIds Left;
  };
  for (const TCase& C : {TCase{1, {3, 4, 6}}, TCase{3, {1, 4, 6}}, TCase{4, {1, 3, 6}},
                         TCase{6, {1, 3, 4}}}) {
    SCOPED_TRACE(C.Id);
    TDA_Query* Q = NewKV(GetParam());
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"V")->GetAsInteger() != 4;
    });
    Q->SetFiltered(true);
    Q->Open();
    while (!Q->Eof() && Q->Fields()->ByName(u"ID")->GetAsInteger() != C.Id) Q->Next();
    ASSERT_FALSE(Q->Eof());
    ASSERT_FALSE(Q->GetBufferHasEof());
    Q->Edit();
    Q->Fields()->ByName(u"V")->SetAsInteger(4);
    Q->Post();
    EXPECT_EQ(Ids(Q), C.Left);
    Tr->Rollback();
    Q->Free();
  }
}

// A key lookup that moves the current row posts the row being edited first, as every move
// does: also when the row looked for came after the open and the keys are read again for it.
TEST_P(KeyModeDbTest, AKeyLookupPostsTheRowBeingEditedBeforeItMoves) {
  TDA_Query* Q = NewKV(GetParam());
  Q->Open();
  Run(u"INSERT INTO KV VALUES (7, 5)");
  Q->Edit();
  Q->Fields()->ByName(u"V")->SetAsInteger(77);
  // The key buffer of ID 7 as hex text: the null indicator, then the value.
  Q->GetKeyFields()->SetRowData(u"000007000000");
  EXPECT_TRUE(Q->LookupKeyForFields(true));
  EXPECT_EQ(Q->State(), dssBrowse);
  EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 7);
  Q->First();
  EXPECT_EQ(Q->Fields()->ByName(u"V")->GetAsInteger(), 77);
  // The key of the row being edited: the row stays, with what was typed, posted.
  Q->Edit();
  Q->Fields()->ByName(u"V")->SetAsInteger(78);
  Q->GetKeyFields()->SetRowData(u"000001000000");
  EXPECT_TRUE(Q->LookupKeyForFields(true));
  EXPECT_EQ(Q->State(), dssBrowse);
  EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 1);
  EXPECT_EQ(Q->Fields()->ByName(u"V")->GetAsInteger(), 78);
  Q->Refresh();
  EXPECT_EQ(Q->Fields()->ByName(u"V")->GetAsInteger(), 78);
  Tr->Rollback();
}

INSTANTIATE_TEST_SUITE_P(Modes, KeyModeDbTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& I) {
                           return I.param ? "KeyMode" : "WholeRows";
                         });
