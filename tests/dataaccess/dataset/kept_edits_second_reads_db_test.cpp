// A row kept in the cache for an edit while another writer changes the same row: once the rows
// are read again, the columns the user never touched show the server's values, and applying the
// edit writes the user's change alone, never the values read before the other writer's change.
#include <gtest/gtest.h>

#include <string>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "live_tables.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using livetables::Reread;
using livetables::TReread;
using rowwalks::GoTo;
using rowwalks::NoException;
using rowwalks::Here;
using rowwalks::Raised;

class KeptEditsSecondReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE KE (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, "
                    "NAME VARCHAR(20), NOTE VARCHAR(20));";
    for (int i = 1; i <= 5; ++i) {
      const std::string N = std::to_string(i * 10);
      S += "INSERT INTO KE VALUES (" + N + ", " + N + ", 'n" + N + "', 'o" + N + "');";
    }
    S += "CREATE TABLE KM (ID INTEGER NOT NULL PRIMARY KEY);"
         "INSERT INTO KM VALUES (1);INSERT INTO KM VALUES (2);"
         "CREATE TABLE KD (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20), "
         "NOTE VARCHAR(20));"
         "INSERT INTO KD VALUES (1, 1, 'n1', 'o1');INSERT INTO KD VALUES (2, 1, 'n2', 'o2');"
         "INSERT INTO KD VALUES (3, 2, 'n3', 'o3');";
    CreateDatabase({.Script = S});
  }
  // A cached live query over KE ordered by V; Given: the application's own UPDATE, which writes
  // every column, else the dataset's generated one.
  TDA_Query* Rows(bool WholeRows, bool Given) {
    TDA_Query* Q = NewQuery(u"SELECT ID, V, NAME, NOTE FROM KE");
    Q->KeyLinks()->SetText(u"KE.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    if (Given)
      Q->GetEditSQL()->SetText(
          u"UPDATE KE SET V = :V, NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    Q->OrderingItems()->SetText(u"By=V");
    Q->SetOrderingItemNo(1);
    return Q;
  }
  // "V/NAME/NOTE" of the current row.
  static std::string Shown(TDA_Dataset* D) {
    return StringToUtf8(D->FieldByName(u"V")->GetAsString() + u"/" +
                        D->FieldByName(u"NAME")->GetAsString() + u"/" +
                        D->FieldByName(u"NOTE")->GetAsString());
  }
  // "V/NAME/NOTE" of a row as the server holds it in the test's transaction.
  std::string Stored(Integer Id) {
    TDA_Query* S = NewQuery(u"SELECT V, NAME, NOTE FROM KE WHERE ID = " +
                            Utf8ToString(std::to_string(Id)));
    S->Open();
    const std::string R = S->Eof() ? "<none>" : Shown(S);
    delete S;
    return R;
  }
  // Row 40 renamed e40 in the cache; another writer then sets Set on it; the rows read again as
  // How says.
  void RenamedThenChangedElsewhere(TDA_Query* Q, const String& Set, TReread How) {
    ASSERT_TRUE(GoTo(Q, 40));
    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(u"e40");
    Q->Post();
    Run(u"UPDATE KE SET " + Set + u" WHERE ID = 40");
    Reread(Q, How);
  }
  // Row 40 renamed in the cache; another writer then changes a column the user never touched
  // (NOTE, or the ordering column V); the rows are read again as How says. The row shows the
  // server's value for that column with the user's name, a fresh read lists it where the
  // server's order puts it, and the apply writes the name alone: the other writer's value stays
  // on the server. For either UPDATE and either fetch mode.
  void OtherWriterKept(TReread How) {
    struct TCase {
      const char* Other;     // the other writer's SET
      const char* Expected;  // V/NAME/NOTE shown and stored afterwards
      const char* Order;     // the IDs read from the top after a fresh read
    };
    const TCase Cases[] = {
        {"NOTE = 'srv'", "40/e40/srv", "10,20,30,40,50,"},
        {"V = 15", "15/e40/o40", "10,40,20,30,50,"},
    };
    for (const TCase& C : Cases)
      for (const bool Given : {false, true})
        for (const bool Whole : {true, false}) {
          SCOPED_TRACE(std::string(C.Other) + (Given ? ", given UPDATE" : ", generated UPDATE") +
                       (Whole ? ", whole rows" : ", keys"));
          TDA_Query* Q = Rows(Whole, Given);
          const std::string Failed = Raised([&] {
            Q->Open();
            ASSERT_NO_FATAL_FAILURE(RenamedThenChangedElsewhere(Q, Utf8ToString(C.Other), How));
            // Invalidated rows keep their places; a fresh read lists them in the server's order.
            if (How != TReread::Invalidate) EXPECT_EQ(Order(Q), C.Order) << "read from the top";
            ASSERT_TRUE(GoTo(Q, 40));
            EXPECT_EQ(Shown(Q), C.Expected) << "shown before the apply";
            Q->ApplyUpdates();
            EXPECT_EQ(Stored(40), C.Expected) << "on the server after the apply";
          });
          EXPECT_EQ(Failed, NoException);
          Raised([&] { Q->CancelUpdates(); });
          delete Q;
          Tr->Rollback();
        }
  }
  // The IDs from the top, as "ID,".
  static std::string Order(TDA_Dataset* D) {
    std::string L;
    for (D->First(); !D->Eof(); D->Next())
      L += StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ",";
    return L;
  }
};

}  // namespace


namespace {

// Over FR (rows 10 to 80, V equal to the ID), read from where it is asked: a refine value opens a
// window in the middle of the rows.
class KeptEditsMiddleReadsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = windowfixtures::WindowScript()}); }
  // The first two rows kept for pending edits, both deleted on the server by another writer, read
  // again from the middle: both stand first, in their order, ahead of the rows read upwards.
  void TwoFirstGone(bool Visited) {
    EachMode([&](TDA_Query* Q) {
      GoTo(Q, 10);
      Rename(Q, u"e10");
      Q->Next();
      Rename(Q, u"e20");
      Run(u"DELETE FROM FR WHERE ID IN (10, 20)");
      if (Visited) {
        Q->InvalidateRows();
        Q->First();
        ASSERT_EQ(Here(Q), "10:e10");
        Q->Next();
        ASSERT_EQ(Here(Q), "20:e20");
      }
      Q->SetOrderingRefineStr(u"'60'");
      ExpectListed(Q, "10:e10,20:e20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
    });
  }
  // A window read from the middle at row 50, that row edited in the cache; then another writer
  // moves it to ServerV, or the user's edit gives it CachedV (0: neither). Read on upwards past
  // it, every row is listed once, the edited row with its edit, and counted once.
  void ReadOnPastEditedFirstRow(Integer ServerV, Integer CachedV) {
    EachMode([&](TDA_Query* Q) {
      ASSERT_NO_FATAL_FAILURE(WindowAt50(Q));
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"e50");
      if (CachedV) Q->FieldByName(u"V")->SetAsInteger(CachedV);
      Q->Post();
      if (ServerV) Run(u"UPDATE FR SET V = " + IntToStr(ServerV) + u" WHERE ID = 50");
      ExpectOnceAmongTheOthers(Q, "50:e50,");
    });
  }
};

}  // namespace

// Invalidated, the kept edit is read again by its key: the other writer's value shows and stays.
TEST_F(KeptEditsSecondReadsDbTest, AnInvalidatedKeptEditTakesAnotherWritersChange) {
  OtherWriterKept(TReread::Invalidate);
}


// Both found gone by a visit first.
TEST_F(KeptEditsMiddleReadsDbTest, TwoFirstKeptEditsFoundGoneStandFirstReadFromTheMiddle) {
  TwoFirstGone(true);
}

// A new row put after the first row, which is kept for an edit and gone on the server, read again
// from the middle: the kept row first, the new row right after it.
TEST_F(KeptEditsMiddleReadsDbTest, ANewRowAfterAFirstGoneKeptEditFollowsItReadFromTheMiddle) {
  for (const bool Visited : {false, true}) {
    SCOPED_TRACE(Visited ? "found gone by a visit first" : "not visited");
    EachMode([&](TDA_Query* Q) {
      GoTo(Q, 10);
      Rename(Q, u"e10");
      Run(u"DELETE FROM FR WHERE ID = 10");
      if (Visited) {
        Q->InvalidateRows();
        ASSERT_EQ(Here(Q), "10:e10");
      }
      GoTo(Q, 20);
      Add(Q, 15, 15, u"new");
      Q->SetOrderingRefineStr(u"'60'");
      ExpectListed(Q, "10:e10,15:new,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
    });
  }
}

// The window's first row moved down by another writer, or given another ordering value by the
// user's edit.
TEST_F(KeptEditsMiddleReadsDbTest, ReadingOnPastAnEditedFirstRowOfAWindowListsEveryRowOnce) {
  {
    SCOPED_TRACE("moved down by another writer");
    ReadOnPastEditedFirstRow(75, 0);
  }
  {
    SCOPED_TRACE("its ordering value changed in the cache");
    ReadOnPastEditedFirstRow(0, 5);
  }
}

// A cached detail row renamed; another writer changes its NOTE; the master moves to its other
// row and back, so the detail's rows are read again with the edit kept. The row shows the
// server's NOTE with the user's name, and the apply leaves the other writer's NOTE in place.
TEST_F(KeptEditsSecondReadsDbTest, AKeptDetailEditTakesAnotherWritersChangeAcrossMasterMoves) {
  for (const bool Given : {false, true})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(Given ? "given UPDATE" : "generated UPDATE") +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* M = NewQuery(u"SELECT ID FROM KM ORDER BY ID");
      TDA_Query* D = NewQuery(u"SELECT ID, MID, NAME, NOTE FROM KD ORDER BY ID");
      D->KeyLinks()->SetText(u"KD.ID");
      D->SetRequestLive(true);
      D->SetFetchWholeRows(Whole);
      if (Given)
        D->GetEditSQL()->SetText(u"UPDATE KD SET NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID");
      D->SetCachedUpdates(true);
      D->MasterLinks()->SetText(u"MID=ID");
      auto* Src = new TDA_DataSource(Session);
      Src->SetDataset(M);
      D->SetMasterSource(Src);
      const std::string Failed = Raised([&] {
        M->Open();
        D->Open();
        ASSERT_TRUE(GoTo(D, 2));
        D->Edit();
        D->FieldByName(u"NAME")->SetAsString(u"e2");
        D->Post();
        Run(u"UPDATE KD SET NOTE = 'srv' WHERE ID = 2");
        M->Next();
        M->First();
        ASSERT_TRUE(GoTo(D, 2));
        const auto Row = [](TDA_Dataset* X) {
          return StringToUtf8(X->FieldByName(u"NAME")->GetAsString() + u"/" +
                              X->FieldByName(u"NOTE")->GetAsString());
        };
        EXPECT_EQ(Row(D), "e2/srv") << "shown before the apply";
        D->ApplyUpdates();
        TDA_Query* S = NewQuery(u"SELECT NAME, NOTE FROM KD WHERE ID = 2");
        S->Open();
        EXPECT_EQ(Row(S), "e2/srv") << "on the server after the apply";
        delete S;
      });
      EXPECT_EQ(Failed, NoException);
      Raised([&] { D->CancelUpdates(); });
      delete D;
      delete M;
      delete Src;
      Tr->Rollback();
    }
}

// Refreshed, or closed and opened again, with the edit kept.
TEST_F(KeptEditsSecondReadsDbTest, ARefreshedKeptEditTakesAnotherWritersChange) {
  for (const TReread How : {TReread::Refresh, TReread::Reopen}) {
    SCOPED_TRACE(How == TReread::Refresh ? "refreshed" : "closed and opened");
    OtherWriterKept(How);
  }
}

// The filter judges a kept edit read again by the row it shows: another writer's NOTE that the
// filter refuses hides the renamed row after the read, in either fetch mode.
TEST_F(KeptEditsSecondReadsDbTest, AKeptEditReadAgainIsFilteredByTheMergedRow) {
  for (const TReread How : {TReread::Refresh, TReread::Reopen})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(How == TReread::Refresh ? "refreshed" : "closed and opened") +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows(Whole, false);
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NOTE")->GetAsString() != u"hidden";
      });
      Q->SetFiltered(true);
      const std::string Failed = Raised([&] {
        Q->Open();
        ASSERT_NO_FATAL_FAILURE(RenamedThenChangedElsewhere(Q, u"NOTE = 'hidden'", How));
        EXPECT_EQ(Order(Q), "10,20,30,50,");
      });
      EXPECT_EQ(Failed, NoException);
      Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
}

// Neither visited: the second waits for the first, not for the end of the rows.
TEST_F(KeptEditsMiddleReadsDbTest, TwoFirstKeptEditsNotVisitedStandFirstReadFromTheMiddle) {
  TwoFirstGone(false);
}

// The window's first row moved up by another writer after the window was read: its server row
// comes again as the read goes on upwards.
TEST_F(KeptEditsMiddleReadsDbTest, ReadingOnPastAnEditedFirstRowMovedUpListsItOnce) {
  ReadOnPastEditedFirstRow(15, 0);
}

// The same two orders of rows, the window walked down to its end first (the end read before the
// beginning): the new row follows the first gone row, both found-gone rows stand first, and
// Last and First land on the last and the first row.
TEST_F(KeptEditsMiddleReadsDbTest, RowsAfterAFirstGoneKeptEditFollowItWalkedDownToTheEndFirst) {
  for (const bool NewRow : {true, false})
    for (const bool Visited : {false, true}) {
      if (!NewRow && !Visited) continue;  // two edits not visited: the test above
      SCOPED_TRACE(std::string(NewRow ? "a new row after it" : "a second found-gone edit after it") +
                   (Visited ? ", found gone by a visit first" : ", not visited"));
      EachMode([&](TDA_Query* Q) {
        GoTo(Q, 10);
        Rename(Q, u"e10");
        if (!NewRow) {
          Q->Next();
          Rename(Q, u"e20");
        }
        Run(NewRow ? u"DELETE FROM FR WHERE ID = 10" : u"DELETE FROM FR WHERE ID IN (10, 20)");
        if (Visited) {
          Q->InvalidateRows();
          Q->First();
          ASSERT_EQ(Here(Q), "10:e10");
          if (!NewRow) {
            Q->Next();
            ASSERT_EQ(Here(Q), "20:e20");
          }
        }
        if (NewRow) {
          GoTo(Q, 20);
          Add(Q, 15, 15, u"new");
        }
        Q->SetOrderingRefineStr(u"'60'");
        for (Integer Guard = 0; !Q->Eof() && Guard < 20; ++Guard) Q->Next();
        ExpectListed(Q, NewRow ? "10:e10,15:new,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"
                               : "10:e10,20:e20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
        Q->Last();
        EXPECT_EQ(Here(Q), "80:n80");
        Q->First();
        EXPECT_EQ(Here(Q), "10:e10");
      });
    }
}
