// The buffered query in key mode (the cursor fetches keys, each row is read by its key) beside
// whole-row mode on an embedded database: a row filter tests every fetched row, also one
// fetched right after a row the filter hides; the buffer row finds its rows by number and by key
// after standing on a hidden row, and a row taken out by bookmark is the one named; an edit that
// hides its row before the end is fetched leaves the list intact; a key lookup posts the row
// being edited, holds the controls back and runs its callbacks; a seek without key links fetches
// on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_NodeList.h"
#include "DA_Query.h"
#include "DA_Session.h"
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

// The buffer row (what a grid draws from) goes to each row number also after it stood on a row
// the filter hides: one its bookmark named, and one an edit hid under it.
TEST_P(KeyModeDbTest, TheBufferRowFindsEachRowNumberAfterStandingOnAHiddenRow) {
  TDA_Query* Q = NewKV(GetParam());
  Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    Accept = R->ByName(u"V")->GetAsInteger() != 4;
  });
  Q->SetFiltered(true);
  Q->Last();
  const auto Buffered = [&] {
    TIds R;
    for (Integer Row = Q->GetBofRowNum() + 1; Row < Q->GetEofRowNum(); ++Row) {
      Q->SetBufferRowNum(Row);
      R.push_back(Q->GetBufferRowNum() == Row ? Q->GetBufferFields()->ByName(u"ID")->GetAsInteger()
                                              : -Q->GetBufferRowNum());
    }
    return R;
  };
  EXPECT_EQ(Buffered(), (TIds{1, 3, 4, 6}));
  // The bookmark of the hidden row ID 2 (its key buffer as hex: null indicator, then the value).
  Q->SetBufferBookmark("000002000000");
  EXPECT_EQ(Buffered(), (TIds{1, 3, 4, 6}));
  // The buffer row on ID 3 while the current row, ID 3, is edited so that the filter hides it.
  Q->SetRowNum(2);
  Q->SetBufferRowNum(2);
  Q->Edit();
  Q->Fields()->ByName(u"V")->SetAsInteger(4);
  Q->Post();
  EXPECT_EQ(Buffered(), (TIds{1, 4, 6}));
}

// The last row buffered leaves the buffer by its bookmark while the rest is not fetched: the row
// after it is fetched (and tested) first so that it can take the place, and the row that goes
// is the one named.
TEST_P(KeyModeDbTest, ARowTakenOutByBookmarkIsTheOneNamedWhenItsNeighbourIsFetched) {
  TDA_Query* Q = NewKV(GetParam());
  Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    Accept = R->ByName(u"V")->GetAsInteger() != 4;
  });
  Q->SetFiltered(true);
  Q->Open();
  ASSERT_FALSE(Q->GetBufferHasEof());
  Q->SetBufferRowNum(Q->GetEofRowNum() - 1);
  const Integer Last = Q->GetBufferFields()->ByName(u"ID")->GetAsInteger();
  EXPECT_TRUE(Q->DeleteBufferBookmark(Q->GetBufferBookmark()));
  TIds Left{1, 3, 4, 6};
  Left.erase(std::find(Left.begin(), Left.end(), Last));
  EXPECT_EQ(Ids(Q), Left);
}

// Seeking a key among the buffered rows puts the buffer row on the row found, also when it
// stood on a row the filter hides before.
TEST_P(KeyModeDbTest, SeekingABufferedKeyPutsTheBufferRowOnItsRow) {
  TDA_Query* Q = NewKV(GetParam());
  Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    Accept = R->ByName(u"V")->GetAsInteger() != 4;
  });
  Q->SetFiltered(true);
  Q->Last();
  // Key buffers as hex (null indicator, then the value) with the row each shows on.
  for (auto [Key, Row] : {std::pair{u"000001000000", 1}, {u"000003000000", 2},
                          {u"000004000000", 3}, {u"000006000000", 4}}) {
    SCOPED_TRACE(StringToUtf8(Key));
    Q->SetBufferBookmark("000002000000");  // the hidden row ID 2
    Q->GetKeyFields()->SetRowData(Key);
    TDA_NodeRef R;
    EXPECT_TRUE(Q->SeekKeyForBufferFields(R));
    EXPECT_EQ(Q->GetBufferRowNum(), Row);
    EXPECT_EQ(Q->GetBufferBookmark(), StringToUtf8(Key));
    EXPECT_EQ(R.Node, Q->NodeList()->BufRef().Node);
  }
}

// Without key links the rows are numbered as they are fetched and the server cannot be asked by
// key: seeking a row number not fetched yet fetches on until it arrives; one beyond the result
// is not found, with everything fetched.
TEST_F(KeyModeDbTest, SeekingWithoutKeyLinksFetchesOnUntilTheRowArrives) {
  TDA_Query* Q = NewQuery(u"SELECT ID, V FROM KV ORDER BY ID");
  Q->SetKeyLinksAutoDefine(false);
  Q->Open();
  ASSERT_EQ(Q->KeyLinks()->Count(), 0);
  ASSERT_FALSE(Q->GetBufferHasEof());
  TDA_NodeRef R;
  Q->GetKeyFields()->SetRowData(u"000005000000");  // the fifth row fetched
  EXPECT_TRUE(Q->SeekKeyForBufferFields(R));
  EXPECT_EQ(Q->GetBufferFields()->ByName(u"ID")->GetAsInteger(), 5);
  Q->GetKeyFields()->SetRowData(u"000009000000");
  EXPECT_FALSE(Q->SeekKeyForBufferFields(R));
  EXPECT_TRUE(Q->GetBufferHasEof());
  EXPECT_EQ(Q->GetBufferRowCount(), 6);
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

// A key lookup holds the controls back while it runs (they hear of its moves once, when it
// ends) and runs the callbacks of its start (6) and of the server's confirmation (7). The row
// looked for came after the open, so the keys are read again for it on the way.
TEST_P(KeyModeDbTest, AKeyLookupHoldsTheControlsBackAndRunsItsCallbacks) {
  TDA_Query* Q = NewKV(GetParam());
  Q->SetCallbackInc(0);
  Q->Open();
  Run(u"INSERT INTO KV VALUES (7, 5)");
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(Q);
  auto* Link = new TDA_DataLink(Session);
  Link->SetDataSource(Src);
  std::vector<std::string> Heard;
  bool Looking = false;
  Link->SetOnStateChanged([&](TDA_DataLink*, TDA_DataSource*) {
    if (Looking) Heard.push_back("state");
  });
  Link->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
    if (Looking) Heard.push_back(Q->ControlsDisabled() ? "data while held" : "data");
  });
  // The callbacks as the client monitor hears them, with whether the controls were held then.
  std::vector<std::string> Callbacks;
  monitor_ClientTrace = [&](const String& T) {
    const String Head = u"//-------------- Do Callback(";
    if (T.rfind(Head, 0) == 0)
      Callbacks.push_back(StringToUtf8(T.substr(Head.size(), 1)) +
                          (Q->ControlsDisabled() ? " held" : " free"));
  };
  Q->GetKeyFields()->SetRowData(u"000007000000");
  Looking = true;
  const bool Found = Q->LookupKeyForFields(true);
  Looking = false;
  monitor_ClientTrace = nullptr;
  Link->SetOnStateChanged(nullptr);
  Link->SetOnDataChange(nullptr);
  EXPECT_TRUE(Found);
  EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 7);
  EXPECT_FALSE(Q->ControlsDisabled());
  EXPECT_EQ(Heard, (std::vector<std::string>{"data"}));
  ASSERT_GE(Callbacks.size(), 2u);
  EXPECT_EQ(Callbacks.front(), "6 held");
  EXPECT_NE(std::find(Callbacks.begin(), Callbacks.end(), "7 held"), Callbacks.end());
  for (const std::string& C : Callbacks) EXPECT_EQ(C.substr(1), " held");
}

INSTANTIATE_TEST_SUITE_P(Modes, KeyModeDbTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& I) {
                           return I.param ? "KeyMode" : "WholeRows";
                         });
