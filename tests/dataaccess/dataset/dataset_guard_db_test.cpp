// Dataset behaviour that had no test of its own: a column's prevent handler is asked again after
// each state change; a locate whose first server match is kept out of the dataset tries the next
// match; a dataset that made a locate cursor frees it while it still stands whole.
#include <gtest/gtest.h>

#include <string>

#include "DA_BDataset.h"
#include "DA_LocateCursor.h"
#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

// Two rows of the big table share a name, both far beyond what an open fetches and far apart.
constexpr int FirstTwin = 1000, SecondTwin = 2900;

class DatasetGuardDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE BIG (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(12));"
        "CREATE TABLE DIGITS (D INTEGER);"
        "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(20));"
        "INSERT INTO NOTES VALUES (1, 'first');"
        "INSERT INTO NOTES VALUES (2, 'second');"
        "INSERT INTO NOTES VALUES (3, 'third');";
    for (int i = 0; i < 10; ++i) S += "INSERT INTO DIGITS VALUES (" + std::to_string(i) + ");";
    // Rows 1 to 3000 named "row N", from the digits' cross product; then the twins.
    S += "INSERT INTO BIG SELECT N, 'row ' || N FROM (SELECT A.D * 1000 + B.D * 100 + C.D * 10 + "
         "E.D + 1 AS N FROM DIGITS A, DIGITS B, DIGITS C, DIGITS E) WHERE N <= 3000;";
    S += "UPDATE BIG SET N = 'twin' WHERE ID IN (" + std::to_string(FirstTwin) + ", " +
         std::to_string(SecondTwin) + ");";
    CreateDatabase({.Script = S});
  }
  static Integer Id(TDA_Dataset* D) { return D->FieldByName(u"ID")->GetAsInteger(); }
};

}  // namespace

TEST_F(DatasetGuardDbTest, APreventHandlerIsAskedAgainAfterEachStateChange) {
  TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM NOTES ORDER BY ID");
  Q->KeyLinks()->SetText(u"NOTES.ID");
  Q->SetRequestLive(true);
  Q->Open();
  TDA_Column* C = Q->FieldByName(u"TXT");
  int Calls = 0;
  C->SetOnPreventState([&](TDA_Column*, TDA_ColumnPreventState S, bool&, bool& Prevent) {
    ++Calls;
    Prevent = S == vuvEditing;
  });
  EXPECT_TRUE(C->GetPreventEditing());
  EXPECT_EQ(Calls, 1);
  Q->Edit();
  Q->Cancel();
  ASSERT_EQ(Q->State(), dssBrowse);
  // The state changes dropped the answer: the handler was asked again, and still prevents.
  EXPECT_TRUE(C->GetPreventEditing());
  EXPECT_GE(Calls, 2);
  delete Q;
}

TEST_F(DatasetGuardDbTest, ALocateWhoseFirstServerMatchIsFilteredOutLandsOnTheNextMatch) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM BIG ORDER BY ID");
  Q->KeyLinks()->SetText(u"BIG.ID");
  Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    Accept = R->ByName(u"ID")->GetAsInteger() != FirstTwin;
  });
  Q->SetFiltered(true);
  Q->Open();
  // The first twin is fetched already (and filtered out), the second not yet: the buffer has no
  // match, the server's first match is the hidden row, which costs the dataset no fetch.
  Q->MoveBy(FirstTwin + 50);
  ASSERT_FALSE(Q->GetBufferHasEof());
  ASSERT_LT(Q->GetBufferRowCount(), SecondTwin - 1);
  EXPECT_TRUE(Q->Locate(u"N", Variant(String(u"twin")), {}));
  EXPECT_EQ(Id(Q), SecondTwin);
  EXPECT_NE(Q->LocateCursor(), nullptr);
  delete Q;
}

// Hears of the locate cursor's free, and asks then whether its dataset still stands whole.
class TCursorWatch : public TComponent {
public:
  TCursorWatch(TComponent* ACursor, TComponent* ADataset) : TComponent(nullptr), Dataset(ADataset) {
    ACursor->FreeNotification(this);
  }
  bool Freed = false, DatasetWhole = false;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove || Freed) return;
    Freed = true;
    // Under destruction an object answers as the class whose destructor runs: the buffered
    // dataset's own while it frees its cursors, the base's once its members are gone.
    DatasetWhole = dynamic_cast<TDA_BDataset*>(Dataset) != nullptr;
  }

private:
  TComponent* Dataset;
};

TEST_F(DatasetGuardDbTest, ADatasetHoldingALocateCursorIsDestroyedCleanly) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM BIG ORDER BY ID");
  Q->KeyLinks()->SetText(u"BIG.ID");
  Q->Open();
  ASSERT_FALSE(Q->GetBufferHasEof());
  // A key beyond the fetched rows: the server is asked through the locate cursor.
  ASSERT_TRUE(Q->Locate(u"N", Variant(String(u"row 2500")), {}));
  EXPECT_EQ(Id(Q), 2500);
  ASSERT_NE(Q->LocateCursor(), nullptr);
  TCursorWatch Watch(Q->LocateCursor(), Q);
  // The cursor's rows stand on the dataset's node list: it goes while the dataset is whole,
  // before the list does.
  delete Q;
  EXPECT_TRUE(Watch.Freed);
  EXPECT_TRUE(Watch.DatasetWhole);
}
