// CancelUpdates of a filtered master with a cached detail open, on an embedded database: the
// edited rows are taken back one by one through the dataset ahead of the cancel walk, the filter
// taken off while they are visited when it hides one of them. A current row whose kept edit the
// server no longer has is read once more at the walk's end and leaves there, once; a move the
// program refuses keeps it where it stands.
#include <gtest/gtest.h>

#include <string>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "cached_fixtures.h"
#include "row_walks.h"

namespace {

using rowwalks::Listed;
using rowwalks::Raised;

class CancelFilterRevertDbTest : public cachedfixtures::KeyedQueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "INSERT INTO ORGS VALUES (1, 'one');"
                   "INSERT INTO ORGS VALUES (2, 'two');"
                   "INSERT INTO ORGS VALUES (3, 'three');"
                   "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, "
                   "NOTE VARCHAR(20));"
                   "INSERT INTO DET VALUES (20, 2, 'd20');"});
  }
  static std::string Now(TDA_Dataset* D) {
    return StringToUtf8(D->FieldByName(u"ID")->AsString()) + ":" +
           StringToUtf8(D->FieldByName(u"NAME")->AsString());
  }
};

// Row 3 edited so that the filter hides it, then the current row 2 edited, its server row
// deleted and found gone by a refresh. The cancel shows the hidden row for its revert and
// comes back to row 2: switching the filter on again read row 2 and took it out with an
// after-scroll and no before-scroll, so a refusal could not keep it. It leaves at the walk's end
// instead, where a refused move keeps it current with its values from before the edit.
TEST_F(CancelFilterRevertDbTest, ACurrentKeptEditFoundGoneLeavesAtTheWalksEndWhenAHiddenRowIsTakenBack) {
  for (const bool Refused : {false, true})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Refused ? "the move refused" : "the move let through") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* B = KeyedQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
      B->GetEditSQL()->SetText(u"UPDATE ORGS SET NAME = :NAME WHERE ID = :OLD_ID");
      TDA_Query* D = KeyedQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
      auto* S = new TDA_DataSource(Session);
      S->SetDataset(B);
      D->MasterLinks()->SetText(u"ORG=ID");
      D->SetMasterSource(S);
      D->SetCachedUpdates(true);
      B->SetCachedUpdates(true);
      B->SetFetchWholeRows(WholeRows);
      B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
      });
      B->SetFiltered(true);
      B->Open();
      D->Open();
      ASSERT_NO_FATAL_FAILURE(Rename(B, 3, u"hidden"));
      ASSERT_EQ(Listed(B), "1:one,2:two,");
      ASSERT_NO_FATAL_FAILURE(Rename(B, 2, u"mine"));
      Run(u"DELETE FROM ORGS WHERE ID = 2");
      B->Refresh();
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      // Only the move after every change is gone is refused: the visits of the reverts go on.
      int Refusals = 0;
      B->SetBeforeScroll([&](TDA_Dataset* Ds) {
        if (Refused && !Ds->GetUpdatesPending()) {
          ++Refusals;
          throw Exception(u"scroll refused");
        }
      });
      const std::string Error = Raised([&] { B->CancelUpdates(); });
      B->SetBeforeScroll(nullptr);
      EXPECT_EQ(Error, Refused ? "scroll refused" : "(no exception)");
      EXPECT_EQ(Refusals, Refused ? 1 : 0);
      EXPECT_FALSE(B->GetUpdatesPending());
      EXPECT_FALSE(D->GetUpdatesPending());
      EXPECT_EQ(Now(B), Refused ? "2:two" : "3:three");
      // Refused, the row still stands and is counted until a visit reads it.
      EXPECT_EQ(B->RecordCount(), Refused ? 3 : 2);
      EXPECT_EQ(Listed(B), "1:one,3:three,");
      EXPECT_EQ(B->RecordCount(), 2);
      delete D;
      delete S;
      delete B;
      Tr->Rollback();
    }
}

}  // namespace
