// Rows of a buffered dataset read afresh: from the top, from the bottom (Last on a window that
// reads from where it is asked) and from the middle (a refine value), with rows another writer
// added, removed or moved between the reads, and with rows kept for pending cached changes.
// Each row is listed once, in its place, with consecutive row numbers, and the record count
// agrees with the rows listed. Every row selected in a window read from the middle is named by
// the selected bookmarks, also those the window has not read yet.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_DataSource.h"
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
using windowfixtures::RowsIn;
using windowfixtures::TWalk;
using windowfixtures::WalkUp;
using windowfixtures::WalkWindow;

class NodeListFreshReadsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = windowfixtures::WindowScript() + windowfixtures::MasterDetailScript()});
  }
};

}  // namespace

// Kept rows (a pending edit, a pending delete, a pending new row) with the server's rows
// changed around them by another writer, read again and walked from the bottom: each row once,
// in the server's order (a pending new row right after the row it followed), row numbers one
// after another, the record count that of the rows listed; a bookmark taken before the read
// finds its row after it.
TEST_F(NodeListFreshReadsDbTest, KeptRowsReadAgainFromTheBottomStayOnceInTheirPlaces) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Query*)> Steps;
    const char* Up;      // read again from the bottom
    const char* Plain;   // read again from the top (when it differs)
  } Cases[] = {
      {"an edit kept, the rows around it added and removed",
       [this](TDA_Query* Q) {
         Go(Q, 50);
         Rename(Q, u"e50");
         Run(u"INSERT INTO FR VALUES (55, 55, 'o55')");
         Run(u"DELETE FROM FR WHERE ID IN (20, 40)");
       },
       "10:n10,30:n30,50:e50,55:o55,60:n60,70:n70,80:n80,", nullptr},
      {"an edit kept, its row gone",
       [this](TDA_Query* Q) {
         Go(Q, 30);
         Rename(Q, u"e30");
         Run(u"DELETE FROM FR WHERE ID = 30");
       },
       "10:n10,20:n20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,", nullptr},
      {"an edit kept, another row moved before it",
       [this](TDA_Query* Q) {
         Go(Q, 30);
         Rename(Q, u"e30");
         Run(u"UPDATE FR SET V = 25 WHERE ID = 60");
       },
       "10:n10,20:n20,60:n60,30:e30,40:n40,50:n50,70:n70,80:n80,", nullptr},
      {"a delete kept, another row added",
       [this](TDA_Query* Q) {
         Go(Q, 40);
         Q->Delete();
         Run(u"INSERT INTO FR VALUES (45, 45, 'o45')");
       },
       "10:n10,20:n20,30:n30,45:o45,50:n50,60:n60,70:n70,80:n80,", nullptr},
      {"a new row kept, another row removed",
       [this](TDA_Query* Q) {
         Go(Q, 50);
         Add(Q, 45, 45, u"new");
         Run(u"DELETE FROM FR WHERE ID = 70");
       },
       "10:n10,20:n20,30:n30,40:n40,45:new,50:n50,60:n60,80:n80,", nullptr},
  };
  for (const Case& C : Cases)
    for (const bool Reopen : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Reopen ? ", closed and opened" : ", refreshed"));
      EachQuery({true, false}, [&](TDA_Query* Q, bool Refined) {
        C.Steps(Q);
        const RawByteString Mark = Q->GetBookmark();
        const std::string Marked = Here(Q);
        if (Reopen) {
          Q->Close();
          Q->Open();
        } else {
          Q->Refresh();
        }
        Q->Last();
        const std::string Expected = Refined || !C.Plain ? C.Up : C.Plain;
        const Int64 Count = Q->RecordCount();
        const TWalk W = WalkUp(Q);
        EXPECT_EQ(W.Rows, Expected);
        EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
        EXPECT_EQ(Count, RowsIn(Expected)) << "counted right after Last";
        EXPECT_EQ(Q->RecordCount(), RowsIn(Expected)) << "counted after the walk";
        if (Marked != "bof" && Marked != "eof") {
          Q->Last();
          Q->SetBookmark(Mark);
          EXPECT_EQ(Here(Q), Marked) << "the bookmark taken before the read";
        }
      });
    }
}

// A row kept for a pending edit whose row another writer moved elsewhere in the order, read
// again from the middle (a window opened at a refine value) and walked to both ends: listed
// once, where the server now puts it.
TEST_F(NodeListFreshReadsDbTest, AKeptEditMovedByAnotherWriterIsListedOnceReadFromTheMiddle) {
  EachQuery({true}, [&](TDA_Query* Q, bool) {
    Go(Q, 70);
    Rename(Q, u"e70");
    Run(u"UPDATE FR SET V = 35 WHERE ID = 70");
    Q->SetOrderingRefineStr(u"'60'");
    const TWalk W = WalkWindow(Q);
    EXPECT_EQ(W.Rows, "10:n10,20:n20,30:n30,70:e70,40:n40,50:n50,60:n60,80:n80,");
    EXPECT_TRUE(W.Numbered);
    EXPECT_EQ(Q->RecordCount(), 8);
  });
}

// Another writer gives the server a row under the key of a pending new row; the rows are read
// again. The server's row is passed by (the new row holds the key) and the new row is listed
// once, after the row it followed, whichever end the rows are read from. No row stands empty in
// the server row's place and none of the other rows is lost.
TEST_F(NodeListFreshReadsDbTest, AServerRowUnderAPendingNewRowsKeyLeavesNoEmptyRowReadFromTheBottom) {
  struct Case {
    const char* Name;
    Integer Before;  // the new row is inserted before this row; 0: appended after the last
    Integer Id, V;
    const char* Up;     // read again from the bottom
    const char* Plain;  // read again from the top
  } Cases[] = {
      {"inserted in the middle", 50, 45, 45,
       "10:n10,20:n20,30:n30,40:n40,45:new,50:n50,60:n60,70:n70,80:n80,",
       "10:n10,20:n20,30:n30,40:n40,45:new,50:n50,60:n60,70:n70,80:n80,"},
      {"appended, the server's row ordered first", 0, 90, 5,
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:new,",
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,90:new,"},
  };
  for (const Case& C : Cases)
    for (const bool Reopen : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Reopen ? ", closed and opened" : ", refreshed"));
      EachQuery({true, false}, [&](TDA_Query* Q, bool Refined) {
        if (C.Before) {
          Go(Q, C.Before);
          Add(Q, C.Id, C.V, u"new");
        } else {
          Q->Last();
          Q->Append();
          Q->FieldByName(u"ID")->SetAsInteger(C.Id);
          Q->FieldByName(u"V")->SetAsInteger(C.V);
          Q->FieldByName(u"NAME")->SetAsString(u"new");
          Q->Post();
        }
        Run(u"INSERT INTO FR VALUES (" + IntToStr(C.Id) + u", " + IntToStr(C.V) + u", 'o')");
        if (Reopen) {
          Q->Close();
          Q->Open();
        } else {
          Q->Refresh();
        }
        const std::string Expected = Refined ? C.Up : C.Plain;
        const TWalk W = WalkUp(Q);
        EXPECT_EQ(W.Rows, Expected);
        EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
      });
    }
}

// Duplicate keys suppressed (a join that lists each row twice): each row once, none empty,
// whichever end the rows are read from (whole rows: in key mode the row read by its key is not
// single over such a join).
TEST_F(NodeListFreshReadsDbTest, SuppressedDuplicatesLeaveNoEmptyRowReadFromTheBottom) {
  for (const bool Refined : {true, false}) {
    SCOPED_TRACE(Refined ? "read from where asked" : "read from the top");
    TDA_Query* Q = NewQuery(
        u"SELECT FR.ID, FR.V, FR.NAME FROM FR CROSS JOIN (SELECT 1 AS K FROM RDB$DATABASE "
        u"UNION ALL SELECT 2 FROM RDB$DATABASE) X");
    Q->KeyLinks()->SetText(u"FR.ID");
    Q->SetSuppressDupRecs(true);
    Q->OrderingItems()->SetText(u"By=FR.V");
    if (Refined) {
      Q->OrderingLinks()->SetText(u"FR.V=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"FR.V", u"POS", true);
      Q->SetOrderingLinkName(u"FR.V");
    }
    Q->SetOrderingItemNo(1);
    const std::string Failed = Raised([&] {
      Q->Open();
      const TWalk W = WalkUp(Q);
      EXPECT_EQ(W.Rows, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
      EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
    });
    EXPECT_EQ(Failed, NoException);
    delete Q;
    Tr->Rollback();
  }
}

// Deleted rows shown: a row deleted in the cache is listed, and counted, wherever the rows are
// read from; read from the bottom the count right after Last is that of the rows the walk then
// lists, as it is once the buffer holds every row.
TEST_F(NodeListFreshReadsDbTest, ACachedDeleteShownIsCountedReadFromTheBottom) {
  for (const char* Step : {"none", "refresh", "reopen"}) {
    SCOPED_TRACE(Step);
    EachQuery({true, false}, [&](TDA_Query* Q, bool) {
      Q->SetFilterDeletedRecords(false);
      Go(Q, 30);
      Q->Delete();
      if (std::string(Step) == "refresh") Q->Refresh();
      if (std::string(Step) == "reopen") {
        Q->Close();
        Q->Open();
      }
      Q->Last();
      const Int64 Count = Q->RecordCount();
      const TWalk W = WalkUp(Q);
      EXPECT_EQ(W.Rows, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
      EXPECT_EQ(Count, 8) << "counted right after Last";
      EXPECT_EQ(Q->RecordCount(), 8) << "counted after the walk";
    });
  }
}

// A cached detail under its master row: a row deleted in its cache is counted while deleted
// rows are shown and left out while they are hidden, pending or applied, also before the
// detail has read all of its rows.
TEST_F(NodeListFreshReadsDbTest, ADetailsCachedDeleteIsCountedUnderItsMasterRowWhileShown) {
  for (const bool Applied : {false, true})
    for (const bool Shown : {true, false})
      for (const bool Whole : {true, false}) {
        SCOPED_TRACE(std::string(Applied ? "applied" : "pending") + (Shown ? ", shown" : ", hidden") +
                     (Whole ? ", whole rows" : ", keys"));
        TDA_Query* M = NewQuery(u"SELECT ID, N FROM FRM ORDER BY ID");
        M->KeyLinks()->SetText(u"FRM.ID");
        TDA_Query* D = NewQuery(u"SELECT ID, MID, N FROM FRD ORDER BY ID");
        D->KeyLinks()->SetText(u"FRD.ID");
        D->SetRequestLive(true);
        D->SetFetchWholeRows(Whole);
        D->GetDeleteSQL()->SetText(u"DELETE FROM FRD WHERE ID = :OLD_ID");
        D->MasterLinks()->SetText(u"MID=ID");
        D->SetCachedUpdates(true);
        D->SetFilterDeletedRecords(!Shown);
        auto* Src = new TDA_DataSource(Session);
        Src->SetDataset(M);
        D->SetMasterSource(Src);
        const std::string Failed = Raised([&] {
          M->Open();
          D->Open();
          D->First();
          D->Delete();
          if (Applied) D->ApplyUpdates();
          EXPECT_EQ(D->RecordCount(), Shown ? 5 : 4);
          D->Last();
          EXPECT_EQ(D->RecordCount(), Shown ? 5 : 4) << "with every row read";
        });
        EXPECT_EQ(Failed, NoException);
        Raised([&] { D->CancelUpdates(); });
        delete D;
        delete Src;
        delete M;
        Tr->Rollback();
      }
}

// Every row selected in a window read from the middle (a refine value): the selected bookmarks
// name every row, those above the window's start and those below the rows read so far too,
// however far the window was read, and the current row stays where it stands.
TEST_F(NodeListFreshReadsDbTest, EveryRowSelectedInAWindowIsNamedByTheSelectedBookmarks) {
  const std::vector<std::pair<const char*, std::function<void(TDA_Query*)>>> Reads = {
      {"nothing read yet", [](TDA_Query*) {}},
      {"read down", [](TDA_Query* Q) { Q->Next(); }},
      {"read down and up", [](TDA_Query* Q) {
         Q->Next();
         Q->Prior();
       }},
  };
  for (const auto& R : Reads) {
    SCOPED_TRACE(R.first);
    const std::function<void(TDA_Query*)>& Read = R.second;
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      Q->SetOrderingRefineStr(u"'40'");
      Read(Q);
      const std::string At = Here(Q);
      Q->SelectAll(true);
      TStringList L;
      Q->SelectedBookmarks(&L);
      EXPECT_EQ(Here(Q), At);
      std::string Named;
      for (Integer i = 0; i < L.Count(); ++i) {
        Q->SetBookmark(RawByteString(StringToUtf8(L.Strings(i))));
        Named += Here(Q) + ",";
      }
      EXPECT_EQ(Named, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
    });
  }
}
