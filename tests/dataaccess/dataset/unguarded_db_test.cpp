// Steps of the dataset that no other case reaches, each on an embedded database: a row the
// filter skips does not count towards MaxRows; a refresh reads a row with a pending cached edit
// again as its old record; a searching link needs an ordering link; a recalled criterion
// invalidates the SQL at its batch end; a close during a rollback cancels the pending edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Query.h"
#include "DA_NodeList.h"
#include "Guards.h"
#include "query_db_fixture.h"

namespace {

class UnguardedDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE CU (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(10), M VARCHAR(10));";
    for (int i = 1; i <= 10; ++i)
      S += "INSERT INTO CU VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "', 'm" +
           std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  TDA_Query* NewCu() {
    auto* Q = NewQuery(u"SELECT ID, N, M FROM CU ORDER BY ID");
    Q->KeyLinks()->SetText(u"CU.ID");
    Q->SetRequestLive(true);
    return Q;
  }
  static std::vector<Integer> Ids(TDA_Query* Q) {
    std::vector<Integer> R;
    for (Q->First(); !Q->GetEof(); Q->Next()) R.push_back(Q->FieldByName(u"ID")->GetAsInteger());
    return R;
  }
};

// MaxRows counts the rows the dataset keeps: the odd rows the filter skips are fetched but do
// not use up the limit.
TEST_F(UnguardedDbTest, RowsTheFilterSkipsDoNotCountTowardsMaxRows) {
  auto* Q = NewCu();
  Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    Accept = R->ByName(u"ID")->GetAsInteger() % 2 == 0;
  });
  Q->SetFiltered(true);
  Q->SetMaxRows(3);
  Q->Open();
  Q->FetchAll();
  EXPECT_EQ(Ids(Q), (std::vector<Integer>{2, 4, 6}));
  EXPECT_EQ(Q->CursorRowNum(), 3);
  delete Q;
}

// A row with a pending cached edit keeps the edited values through a refresh, and the
// server's row as read again becomes its old record (what ApplyUpdates compares with): the
// refresh's own fetch settles every row, so none is read a second time on its own.
TEST_F(UnguardedDbTest, ACachedEditReadAgainTakesTheServersRowAsItsOldRecord) {
  auto* Q = NewCu();
  Q->SetCachedUpdates(true);
  Q->Open();
  Q->Next();
  ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 2);
  Q->Edit();
  Q->FieldByName(u"N")->SetAsString(u"z");
  Q->Post();
  Q->First();
  // Another statement of the program changes the same row meanwhile.
  Run(u"UPDATE CU SET M = 'changed' WHERE ID = 2");
  Q->Refresh();
  ASSERT_TRUE(Q->Active());
  Q->FetchAll();
  // The refresh read every row again: none waits to be read once more on its own, the edited
  // one included.
  TDA_NodeList* L = Q->NodeList();
  int Rows = 0;
  for (TDA_Node* N = L->BofNode()->Next(); N && N != L->EofNode(); N = N->Next(), ++Rows)
    EXPECT_FALSE(HasRF(N->RowFlags, rfNeedServerSync)) << "row " << Rows + 1;
  EXPECT_EQ(Rows, 10);
  Q->Next();
  ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 2);
  EXPECT_EQ(Q->FieldByName(u"N")->GetAsString(), u"z");
  EXPECT_EQ(Q->FieldByName(u"N")->OldAsString(), u"n2");
  EXPECT_EQ(Q->FieldByName(u"M")->OldAsString(), u"changed");
  delete Q;
}

// A searching link names a column; it holds only while that column orders the dataset. A
// column without an ordering link leaves no ordering link, so the searching link and its
// parameter go as well.
TEST_F(UnguardedDbTest, ASearchingLinkWithoutAnOrderingLinkIsDropped) {
  struct Case {
    const char16_t* OrderingLinks;
    const char* Link;  // the searching link that holds afterwards
    bool HasParam;
  } Cases[] = {
      {u"ID=1\r\nN=2", "N", true},
      {u"ID=1", "", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.OrderingLinks));
    auto* Q = NewQuery(u"SELECT ID, N FROM CU WHERE N >= :PN OR :PN = ''");
    TStringList Items, Links, Searching;
    Items.SetText(u"By id=ID\r\nBy name=N");
    Links.SetText(C.OrderingLinks);
    Searching.SetText(u"N=PN");
    Q->SetOrderingItems(&Items);
    Q->SetOrderingLinks(&Links);
    Q->SetSearchingLinks(&Searching);
    Q->Prepare();
    Q->SetSearchingLink(u"N");
    EXPECT_EQ(StringToUtf8(Q->SearchingLink()), C.Link);
    EXPECT_EQ(Q->SearchingParamName().empty(), !C.HasParam);
    EXPECT_EQ(Q->SearchingParam() != nullptr, C.HasParam);
    delete Q;
  }
}

// Criteria recalled into a link change together inside one batch; the batch end makes the
// dataset compose its SQL again once, and only when something changed.
TEST_F(UnguardedDbTest, ARecalledCriterionInvalidatesTheSqlOnceAtTheBatchEnd) {
  auto* Q = NewCu();
  int Invalidated = 0;
  Q->SetOnInvalidateSQL([&](TObject*) { ++Invalidated; });
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(Q);
  auto* L = new TDA_DataLink(Session);
  L->SetDataSource(S);
  Q->Prepare();
  L->UpdateSearchCriteria(setSaveCriteria);  // the empty criterion
  L->SetSearchBuffer(u"n1");
  const int AfterTyping = Invalidated;
  EXPECT_GE(AfterTyping, 1);
  L->UpdateSearchCriteria(setRecallCriteria);
  EXPECT_EQ(L->SearchBuffer(), u"");
  EXPECT_EQ(Invalidated, AfterTyping + 1);
  EXPECT_FALSE(L->SearchUpdateRequired());
  // Recalling what is already there changes nothing.
  L->UpdateSearchCriteria(setRecallCriteria);
  EXPECT_EQ(Invalidated, AfterTyping + 1);
  delete L;
  delete S;
  delete Q;
}

// A dataset closed while its transaction rolls back (here by a handler of the rollback itself)
// cancels its pending edit: posting it would write a row the rollback is about to undo.
TEST_F(UnguardedDbTest, ADatasetClosedDuringARollbackCancelsItsEdit) {
  auto* Q = NewCu();
  int Posts = 0, Cancels = 0;
  Q->SetBeforePost([&](TDA_Dataset*) { ++Posts; });
  Q->SetBeforeCancel([&](TDA_Dataset*) { ++Cancels; });
  Q->Open();
  auto Unhook = OnScopeExit([this] { Tr->SetBeforeRollback(nullptr); });
  Tr->SetBeforeRollback([&](TObject*) {
    Q->Edit();
    Q->FieldByName(u"N")->SetAsString(u"lost");
    Q->Close();
  });
  Tr->Rollback();
  Unhook.Run();
  EXPECT_FALSE(Q->Active());
  EXPECT_EQ(Posts, 0);
  EXPECT_EQ(Cancels, 1);
  delete Q;
}

}  // namespace
