// Reads of a cached query's rows that the list must refuse or place itself, taken as a user takes
// them: a bounded read of many rows (as a transaction's fetch-ahead asks for) from the top and
// from the bottom, with a row the list does not take (the key of a pending new row, a suppressed
// duplicate) among the rows read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_NodeList.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;

using windowfixtures::Here;
using windowfixtures::TWalk;
using windowfixtures::WalkUp;
using windowfixtures::WalkWindow;

class NodeListFifthReadsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = windowfixtures::DoubledScript()}); }
  // FR joined to FRX, so that rows 30 and 70 come twice; duplicates suppressed.
  TDA_Query* Doubled(bool WholeRows, bool Refined) { return DoubledRows(WholeRows, Refined); }
  // The node list's rows (hidden ones too) and how many of them the server gave.
  static Integer Buffered(TDA_Query* Q) { return Q->NodeList()->GetItemCount(); }
  // The pending new rows the node list holds.
  static Integer NewListed(TDA_Query* Q) {
    const TDA_NodeList* L = Q->NodeList();
    Integer n = 0;
    for (const TDA_Node* N = L->BofNode()->Next(); N && N != L->EofNode(); N = N->Next())
      n += HasRF(N->RowFlags, rfInserted) ? 1 : 0;
    return n;
  }
  // A bounded read of Limit rows from where Q stands, read From ("from the top", "from the
  // bottom"): the buffer holds Limit server rows besides NewRows pending new rows, and the read
  // tells the server rows it added (a new row waiting for a row the read brings is listed with
  // it, and is no row read). Then the cache and the transaction are taken back.
  void BoundedReadTakesTheLimit(TDA_Query* Q, Integer Limit, Integer NewRows,
                                const std::string& From) {
    const Integer Before = Buffered(Q), NewBefore = NewListed(Q);
    const Integer Read = Q->SysFetchAll(0, Limit);
    EXPECT_EQ(Buffered(Q) - NewRows, Limit) << "read " << From;
    EXPECT_EQ(NewListed(Q), NewRows) << "read " << From;
    EXPECT_EQ(Read, Buffered(Q) - Before - (NewListed(Q) - NewBefore))
        << "rows told as read " << From;
    Raised([&] { Q->CancelUpdates(); });
    delete Q;
    Tr->Rollback();
  }
};

}  // namespace

// Rows kept in the cache (an edit of row 30, a new row 45) while another writer adds row 55,
// deletes row 70 and moves row 20 to the end (V 85); then the rows are read again in each way a
// user reads them: Refresh, Close+Open, Last (read from the bottom when the query reads from
// where it is asked) and a window opened at a refine value. Each read lists every row once, the
// kept ones with their changes, the server's rows in their new order, numbered one after another
// and counted as listed; the bookmarks of the kept rows reach them.
TEST_F(NodeListFifthReadsDbTest, KeptRowsReadAgainAfterAnotherWritersChanges) {
  const std::vector<std::pair<std::string, std::function<void(TDA_Query*)>>> Reads = {
      {"refresh", [](TDA_Query* Q) { Q->Refresh(); }},
      {"close and open", [](TDA_Query* Q) { Q->Close(); Q->Open(); }},
      {"last", [](TDA_Query* Q) { Q->Close(); Q->Open(); Q->Last(); }},
      {"middle", [](TDA_Query* Q) { Q->SetOrderingRefineStr(u"'50'"); }},
  };
  for (const auto& Each : Reads) {
    const std::string& Name = Each.first;
    const std::function<void(TDA_Query*)>& Read = Each.second;
    EachQuery({false, true}, [&](TDA_Query* Q, bool Refined) {
      if (!Refined && Name == "middle") return;
      SCOPED_TRACE(Name);
      Go(Q, 30);
      Rename(Q, u"e30");
      const RawByteString Edited = Q->GetBookmark();
      Go(Q, 50);
      Add(Q, 45, 45, u"new45");
      const RawByteString Added = Q->GetBookmark();
      Run(u"INSERT INTO FR VALUES (55, 55, 'n55')");
      Run(u"DELETE FROM FR WHERE ID = 70");
      Run(u"UPDATE FR SET V = 85 WHERE ID = 20");
      Read(Q);
      // A new row waiting for its place follows its row, whichever end the rows are read from.
      const std::string Want = "10:n10,30:e30,40:n40,45:new45,50:n50,55:n55,60:n60,80:n80,20:n20,";
      const TWalk Up = WalkUp(Q);
      EXPECT_EQ(Up.Rows, Want) << "walked up from Last";
      EXPECT_TRUE(Up.Numbered) << "walked up from Last";
      Read(Q);
      const TWalk W = WalkWindow(Q);
      EXPECT_EQ(W.Rows, Want) << "walked from where the read left it";
      EXPECT_TRUE(W.Numbered) << "walked from where the read left it";
      EXPECT_EQ(Q->RecordCount(), 9);
      Read(Q);
      Q->SetBookmark(Edited);
      EXPECT_EQ(Here(Q), "30:e30");
      Q->SetBookmark(Added);
      EXPECT_EQ(Here(Q), "45:new45");
    });
  }
}

// A bounded read of many rows (SysFetchAll with a row limit, as a transaction's fetch-ahead
// runs it) takes that many server rows into the buffer, whichever way the rows are read: a row
// the list refused is no row read, from the top (the dataset's own cursor) as from the bottom
// (the cursor that reads upwards after Last). Refused here: a duplicate the query suppresses
// (rows 70 and 30 come twice), and the server's row under the key of a pending new row (15,
// which another writer gave the server meanwhile).
TEST_F(NodeListFifthReadsDbTest, ABoundedReadCountsOnlyRowsTheListTook) {
  struct TCase {
    const char* Name;
    std::function<TDA_Query*(bool Refined)> Make;
    Integer Limit;    // the rows the bounded read may take; the refused row lies within them
    Integer NewRows;  // pending new rows the buffer lists besides the server's
  };
  const std::vector<TCase> Cases = {
      {"duplicates suppressed", [this](bool Refined) { return Doubled(true, Refined); }, 6, 0},
      {"a pending new row's key on the server",
       [this](bool Refined) {
         TDA_Query* Q = Rows(true, Refined);
         Q->Open();
         Go(Q, 20);
         Add(Q, 15, 15, u"new15");
         Run(u"INSERT INTO FR VALUES (15, 15, 'n15')");
         Q->Close();
         return Q;
       },
       8, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // From the top: the open read a row or two; the bounded read goes on to the limit.
    TDA_Query* Top = C.Make(false);
    ASSERT_EQ(Raised([&] { Top->Open(); }), NoException);
    BoundedReadTakesTheLimit(Top, C.Limit, C.NewRows, "from the top");
    // From the bottom: Last reads the last row upwards (a waiting new row waits for the row it
    // followed further up); the bounded read goes on upwards.
    TDA_Query* Bottom = C.Make(true);
    ASSERT_EQ(Raised([&] {
                Bottom->Open();
                Bottom->Last();
              }),
              NoException);
    ASSERT_EQ(Here(Bottom), "80:n80");
    BoundedReadTakesTheLimit(Bottom, C.Limit, C.NewRows, "from the bottom");
  }
}

// The record count of a query whose duplicates are suppressed, once every row is read: the rows
// listed (8), whether the count was first asked before the read reached the end (when only the
// server can tell it, duplicates included) or only after. Whole rows: read by its key, a row
// the join lists twice is no single row.
TEST_F(NodeListFifthReadsDbTest, ACountAskedBeforeTheEndFollowsTheRowsListedOnceAllAreRead) {
  for (const bool AskedBefore : {true, false}) {
    SCOPED_TRACE(AskedBefore ? "asked before the end" : "asked at the end only");
    TDA_Query* Q = Doubled(true, false);
    ASSERT_EQ(Raised([&] { Q->Open(); }), NoException);
    ASSERT_FALSE(Q->GetBufferHasEof()) << "the open read every row";
    if (AskedBefore) EXPECT_GE(Q->RecordCount(), 8);
    ASSERT_EQ(Raised([&] { Q->Last(); }), NoException);
    EXPECT_EQ(Q->RecordCount(), 8);
    EXPECT_EQ(WalkUp(Q).Rows, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
    EXPECT_EQ(Q->RecordCount(), 8);
    delete Q;
    Tr->Rollback();
  }
}
