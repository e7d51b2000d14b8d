// A blob set in a cached row and not applied yet, on an embedded database: the grid's buffer row
// that shows the row reads the contents from the row's chain without taking them, so that the
// apply still writes them and the row shows them again after the buffer row moved on.
#include <gtest/gtest.h>

#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

class CachedBlobDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE CNOTES (ID INTEGER NOT NULL PRIMARY KEY,"
                              " TXT BLOB SUB_TYPE TEXT);"
                              "INSERT INTO CNOTES VALUES (1, 'note 1');"
                              "INSERT INTO CNOTES VALUES (2, 'note 2');"
                              "INSERT INTO CNOTES VALUES (3, 'note 3');"});
  }
  TDA_Query* NewNotes() {
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
    Q->KeyLinks()->SetText(u"CNOTES.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(true);
    return Q;
  }
  String BufferText(TDA_Query* Q, Integer Row) {
    Q->SetBufferRowNum(Row);
    return Q->GetBufferFields()->ByName(u"TXT")->GetAsString();
  }
};

}  // namespace

TEST_F(CachedBlobDbTest, TheBufferRowShowsAPendingBlobAndLeavesItForTheApply) {
  TDA_Query* Q = NewNotes();
  Q->Open();
  Q->Last();
  Q->First();
  Q->Edit();
  Q->Fields()->ByName(u"TXT")->SetAsString(u"changed note");
  Q->Post();
  Q->Next();  // the current row leaves the changed row: the grid alone shows it now
  // A grid paints every row through the buffer row, twice over.
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    EXPECT_EQ(BufferText(Q, 1), u"changed note");
    EXPECT_EQ(BufferText(Q, 2), u"note 2");
    EXPECT_EQ(BufferText(Q, 3), u"note 3");
  }
  Q->First();
  EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"changed note");
  Q->ApplyUpdates();
  Q->CommitUpdates();
  TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 1");
  Check->Open();
  EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"changed note");
}
