// Second reads of two moves: rows kept for a cached edit that stood first among rows read from
// the bottom, when one of them is then deleted in the cache or reverted; and Last on a one-way
// cursor (how often the filter judges a row when its last rows are hidden, and where its
// BeforeScroll stands).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "live_tables.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::EditHere;
using rowwalks::Here;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;

class KeptLastLinkSecondReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE KL (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));";
    for (int i = 1; i <= 5; ++i)
      S += "INSERT INTO KL VALUES (" + std::to_string(i) + ", 1, 'n" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  // A cached live query over KL ordered by ID; Window: read from where it is asked to (the
  // ordering link by ID), so that Last reads the rows from the bottom.
  TDA_Query* Rows(bool WholeRows, bool Window) {
    TDA_Query* Q = NewQuery(Window ? String(u"SELECT ID, MID, NAME FROM KL WHERE MID = 1")
                                   : String(u"SELECT ID, MID, NAME FROM KL ORDER BY ID"));
    Q->KeyLinks()->SetText(u"KL.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetEditSQL()->SetText(u"UPDATE KL SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM KL WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    if (Window) livetables::ReadFromWhereAsked(Q);
    return Q;
  }
  static bool Up(TDA_Dataset* D, Integer Id) {
    while (!D->Bof() && D->FieldByName(u"ID")->GetAsInteger() > Id) D->Prior();
    return !D->Bof() && D->FieldByName(u"ID")->GetAsInteger() == Id;
  }
};

}  // namespace

// Rows 4 and 5, read from the bottom and edited, go on the server; before the rows are read
// again from the top, one of them is deleted in the cache, or its edit (or its delete) reverted.
// The rows left kept stand where their keys stand; the deleted one stays hidden, and cancelling
// afterwards leaves the server's rows.
TEST_F(KeptLastLinkSecondReadsDbTest, SeveralKeptRowsFirstInAWindowThenOneDeletedOrReverted) {
  enum Step { Delete, Revert, DeleteThenRevert };
  const struct {
    const char* Name;
    Integer Row;  // the kept row the step is taken on
    Step What;
    const char* Rows;  // listed after the rows were read again from the top
  } Cases[] = {
      {"the first kept row deleted", 4, Delete, "1:n1,2:n2,3:n3,5:e5,"},
      {"the second kept row deleted", 5, Delete, "1:n1,2:n2,3:n3,4:e4,"},
      {"the first kept row reverted", 4, Revert, "1:n1,2:n2,3:n3,5:e5,"},
      {"the second kept row reverted", 5, Revert, "1:n1,2:n2,3:n3,4:e4,"},
      {"the first kept row's delete reverted", 4, DeleteThenRevert, "1:n1,2:n2,3:n3,4:e4,5:e5,"},
  };
  for (const auto& C : Cases)
    for (const bool Refresh : {false, true})
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (Refresh ? ", refreshed" : ", First") +
                     (WholeRows ? ", whole rows" : ", keys"));
        Run(u"DELETE FROM KL WHERE ID > 3");
        Run(u"INSERT INTO KL VALUES (4, 1, 'n4')");
        Run(u"INSERT INTO KL VALUES (5, 1, 'n5')");
        Tr->Commit();
        TDA_Query* Q = Rows(WholeRows, /*Window=*/true);
        Q->Open();
        Q->Last();
        ASSERT_EQ(Here(Q), "5:n5");
        EditHere(Q);
        ASSERT_TRUE(Up(Q, 4));
        EditHere(Q);
        Run(u"DELETE FROM KL WHERE ID IN (4, 5)");
        if (C.Row == 5) Q->Next();
        ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Row);
        if (C.What == Revert) {
          Q->RevertRecord();
        } else if (C.What == Delete) {
          Q->Delete();
        } else {
          // Deleted rows shown, the dataset stays on the row it deleted.
          Q->SetFilterDeletedRecords(false);
          Q->Delete();
          ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Row);
          Q->RevertRecord();
          Q->SetFilterDeletedRecords(true);
        }
        const std::string Failed = Raised([&] {
          if (Refresh) Q->Refresh();
          EXPECT_EQ(Listed(Q), C.Rows);
          Q->Last();
          std::string Back;
          for (; !Q->Bof(); Q->Prior()) Back = Here(Q) + "," + Back;
          EXPECT_EQ(Back, C.Rows);
          Q->CancelUpdates();
          Q->Refresh();
          EXPECT_EQ(Listed(Q), "1:n1,2:n2,3:n3,");
        });
        EXPECT_EQ(Failed, NoException);
        delete Q;
        Tr->Rollback();
      }
}

// Last then First on a one-way cursor whose last rows are hidden: each read of the cursor judges
// each row it reads once, and no row is judged beyond what the reads take.
TEST_F(KeptLastLinkSecondReadsDbTest, OneWayLastThenFirstJudgesEachRowOncePerRead) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    TDA_Query* Q = Rows(WholeRows, /*Window=*/false);
    std::map<Integer, int> Judged;
    Q->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      const Integer Id = R->ByName(u"ID")->GetAsInteger();
      ++Judged[Id];
      Accept = Id <= 3;
    });
    Q->SetFiltered(true);
    Q->SetUnidirectional(true);
    Q->Open();
    const auto Counts = [&] {
      std::string S;
      for (const auto& [Id, N] : Judged) S += std::to_string(Id) + "x" + std::to_string(N) + ",";
      Judged.clear();
      return S;
    };
    Counts();
    Q->Last();
    EXPECT_EQ(Here(Q), "3:n3");
    // The fetch to the end judges the rows after the first once; the read again up to row 3
    // judges 1 to 3 once more, and reads no further.
    EXPECT_EQ(Counts(), "1x1,2x2,3x2,4x1,5x1,");
    Q->First();
    EXPECT_EQ(Here(Q), "1:n1");
    const std::string AtFirst = Counts();
    EXPECT_TRUE(AtFirst == "1x1," || AtFirst == "1x1,2x1,") << AtFirst;
    EXPECT_EQ(Listed(Q), "1:n1,2:n2,3:n3,");
    delete Q;
    Tr->Rollback();
  }
}

// Last on a one-way cursor: its BeforeScroll runs where the dataset stood, before the fetch to
// the end lets that row go, as on a two-way cursor and as the unbuffered one-way cursor does;
// whether rows at the end are hidden or not. It ran after the fetch, on no row ("bof").
TEST_F(KeptLastLinkSecondReadsDbTest, OneWayLastScrollsFromTheRowItStoodOn) {
  for (const bool OneWay : {false, true})
    for (const bool Hidden : {false, true})
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE(std::string(OneWay ? "one-way" : "two-way") +
                     (Hidden ? ", last rows hidden" : "") + (WholeRows ? ", whole rows" : ", keys"));
        TDA_Query* Q = Rows(WholeRows, /*Window=*/false);
        if (Hidden) {
          Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
            Accept = R->ByName(u"ID")->GetAsInteger() <= 3;
          });
          Q->SetFiltered(true);
        }
        Q->SetUnidirectional(OneWay);
        Q->Open();
        Q->Next();
        ASSERT_EQ(Here(Q), "2:n2");
        std::string Seen;
        Q->SetBeforeScroll([&](TDA_Dataset* D) { Seen += "before " + Here(D) + ","; });
        Q->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Here(D) + ","; });
        Q->Last();
        EXPECT_EQ(Seen, std::string("before 2:n2,after ") + (Hidden ? "3:n3," : "5:n5,"));
        Q->SetBeforeScroll(nullptr);
        Q->SetAfterScroll(nullptr);
        delete Q;
        Tr->Rollback();
      }
}
