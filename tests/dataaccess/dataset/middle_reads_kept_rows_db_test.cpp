// Rows kept in the cache that a read has to place itself: a kept edit whose server row another
// writer deleted, read again from the middle of the rows (a window opened at a refine value),
// and a new row applied in the open transaction on a one-way cursor, which the server then lists
// as its own row. Each is listed once, with its change, where it belongs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_Dataset.h"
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
using windowfixtures::WalkWindow;

class MiddleReadsKeptRowsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = windowfixtures::WindowScript();
    S += "CREATE TABLE OW (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
         "INSERT INTO OW VALUES (1, 'a');"
         "INSERT INTO OW VALUES (2, 'b');"
         "INSERT INTO OW VALUES (3, 'c');";
    CreateDatabase({.Script = S});
  }
  // The query over FR reading from where it is asked: a refine value opens a window in the
  // middle.
  TDA_Query* Rows(bool WholeRows) { return WindowDbTest::Rows(WholeRows, true); }
  // A cached live one-way query over OW.
  TDA_Query* OneWay(bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM OW ORDER BY ID");
    Q->KeyLinks()->SetText(u"OW.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO OW (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE OW SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM OW WHERE ID = :OLD_ID");
    Q->SetUnidirectional(true);
    Q->SetCachedUpdates(true);
    return Q;
  }
  // Runs Steps on a fresh query of each fetch mode, then takes the cache back and the server's
  // rows with it.
  void EachMode(const std::function<TDA_Query*(bool)>& Make,
                const std::function<void(TDA_Query*)>& Steps) {
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(Whole ? "whole rows" : "keys");
      TDA_Query* Q = Make(Whole);
      const std::string Failed = Raised([&] {
        Q->Open();
        Steps(Q);
      });
      EXPECT_EQ(Failed, NoException);
      Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
  }
};

}  // namespace

// A row kept for a pending edit whose server row another writer deleted, read again from the
// middle (a window opened at a refine value): walked to both ends it is listed once, with the
// edit, and counted, as a read from the top or from the bottom lists it, the server's rows in
// their order around it; its bookmark and a Locate of its key reach it. Also once a visit has
// found it gone (such a row whose row before it comes up from the window's start goes last,
// after the rows read on downwards).
TEST_F(MiddleReadsKeptRowsDbTest, AKeptEditWhoseRowIsGoneIsListedReadFromTheMiddle) {
  for (const char* Reach : {"walk", "bookmark", "locate"})
    for (const bool Visited : {false, true}) {
      SCOPED_TRACE(std::string(Reach) + (Visited ? ", found gone by a visit first" : ", not visited"));
      EachMode([this](bool Whole) { return Rows(Whole); }, [&](TDA_Query* Q) {
        Go(Q, 30);
        Rename(Q, u"e30");
        const RawByteString Mark = Q->GetBookmark();
        Run(u"DELETE FROM FR WHERE ID = 30");
        if (Visited) {
          Q->InvalidateRows();
          ASSERT_EQ(Here(Q), "30:e30");
        }
        Q->SetOrderingRefineStr(u"'60'");
        if (std::string(Reach) == "bookmark") {
          Q->SetBookmark(Mark);
          EXPECT_EQ(Here(Q), "30:e30") << "the bookmark";
          return;
        }
        if (std::string(Reach) == "locate") {
          EXPECT_TRUE(Q->Locate(u"ID", Variant(30), {}));
          EXPECT_EQ(Here(Q), "30:e30") << "the Locate";
          return;
        }
        const TWalk W = WalkWindow(Q);
        std::string Others = W.Rows;
        const std::string::size_type At = Others.find("30:e30,");
        EXPECT_NE(At, std::string::npos) << W.Rows;
        if (At != std::string::npos) Others.erase(At, 7);
        EXPECT_EQ(Others, "10:n10,20:n20,40:n40,50:n50,60:n60,70:n70,80:n80,");
        EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
        EXPECT_EQ(Q->RecordCount(), 8);
      });
    }
}

// A kept edit whose row the server still holds above the window's start, read again from the
// middle: it is not settled as gone before the rows above the window are read, so it never
// stands after the rows read downwards, is counted once, and is listed once, in its own place,
// with the edit.
TEST_F(MiddleReadsKeptRowsDbTest, AKeptEditAboveTheWindowIsNotTakenForGone) {
  EachMode([this](bool Whole) { return Rows(Whole); }, [&](TDA_Query* Q) {
    Go(Q, 30);
    Rename(Q, u"e30");
    Q->SetOrderingRefineStr(u"'60'");
    EXPECT_EQ(Q->RecordCount(), 8);
    std::string Down;
    for (; !Q->Eof(); Q->Next()) Down += Here(Q) + ",";
    EXPECT_TRUE(Down.ends_with("60:n60,70:n70,80:n80,")) << Down;
    EXPECT_EQ(Down.find("30:"), std::string::npos) << "walked down from the window's start: " << Down;
    const TWalk W = WalkWindow(Q);
    EXPECT_EQ(W.Rows, "10:n10,20:n20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,");
    EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
    EXPECT_EQ(Q->RecordCount(), 8);
  });
}

// A one-way cursor that has read only its first row gets a new row appended (after the rows
// read), posted and applied in the open transaction; the server now lists the row as its own.
// Walked from the first row, the new row is listed once, where it stood, also after a later
// change of its name; walked again, the rows read afresh list it once, in the server's order.
TEST_F(MiddleReadsKeptRowsDbTest, AnAppliedNewRowIsListedOnceOnAOneWayCursor) {
  for (const bool EditedAfter : {false, true}) {
    SCOPED_TRACE(EditedAfter ? "its name changed after the apply" : "applied only");
    EachMode([this](bool Whole) { return OneWay(Whole); }, [&](TDA_Query* Q) {
      Q->Append();
      Q->FieldByName(u"ID")->SetAsInteger(50);
      Q->FieldByName(u"NAME")->SetAsString(u"new");
      Q->Post();
      Q->ApplyUpdates();
      if (EditedAfter) Rename(Q, u"ed");
      const std::string Name = EditedAfter ? "50:ed," : "50:new,";
      EXPECT_EQ(rowwalks::Listed(Q), "1:a," + Name + "2:b,3:c,") << "the first walk";
      EXPECT_EQ(rowwalks::Listed(Q), "1:a,2:b,3:c," + Name) << "the second walk";
    });
  }
}
