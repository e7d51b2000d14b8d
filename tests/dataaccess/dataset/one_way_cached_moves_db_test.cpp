// Moves on a one-way cursor with changes it keeps for later or writes it heard: First after the
// cursor moved on with a cached insert or delete, and a Post or a Next from a changed edit that
// heard another dataset's new row.
#include <gtest/gtest.h>

#include <string>

#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "live_tables.h"
#include "row_walks.h"
#include "scroll_events.h"

namespace {

std::string Script() {
  return "CREATE TABLE NM (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
         "INSERT INTO NM VALUES (10, 'a');"
         "INSERT INTO NM VALUES (20, 'b');"
         "INSERT INTO NM VALUES (30, 'c');"
         "INSERT INTO NM VALUES (40, 'd');"
         "CREATE TABLE HW (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NAME VARCHAR(20));"
         "INSERT INTO HW VALUES (1, 1, 'a');"
         "INSERT INTO HW VALUES (2, 2, 'b');"
         "INSERT INTO HW VALUES (3, 3, 'c');";
}

using rowwalks::Add;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

// Another dataset's write to HW: 1, a new last row 9 "new"; 5, a new first row 0 "zero".
void WriteHeard(TDA_Query* A, int Write) {
  A->Append();
  A->FieldByName(u"ID")->SetAsInteger(Write == 1 ? 9 : 0);
  A->FieldByName(u"V")->SetAsInteger(Write == 1 ? 9 : 0);
  A->FieldByName(u"NAME")->SetAsString(Write == 1 ? u"new" : u"zero");
  A->Post();
}

class OneWayCachedMovesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  // A live query on NM.
  TDA_Query* NewTable() {
    return livetables::MakeLive(NewQuery(u"SELECT ID, NAME FROM NM ORDER BY ID"), u"NM", {u"NAME"});
  }
  // A live query on HW, which tells or hears the writes.
  TDA_Query* NewHW() {
    return livetables::MakeLive(NewQuery(u"SELECT ID, V, NAME FROM HW ORDER BY ID"), u"HW",
                                {u"V", u"NAME"});
  }
  TDA_Query* Writer() { return livetables::Announcing(NewHW()); }
  TDA_Query* Receiver() { return livetables::Hearing(NewHW()); }
  // The server's row of HW of that key as "ID:NAME".
  std::string Server(Integer Id) { return livetables::ServerRow(Session, Db, Tr, u"HW", Id); }
};

// First on a one-way cursor that moved on, with a row inserted or deleted in the cache: the rows
// are read again from the first, the cached insert listed in order and the cached delete not
// listed; every row shown holds its values (none blank), and the changes stay pending.
TEST_F(OneWayCachedMovesDbTest, FirstOnAOneWayCursorKeepsCachedInsertsAndDeletes) {
  for (bool Insert : {true, false}) {
    SCOPED_TRACE(Insert ? "a cached insert" : "a cached delete");
    TDA_Query* B = NewTable();
    B->SetUnidirectional(true);
    B->SetCachedUpdates(true);
    B->Open();
    if (Insert) {
      Add(B, 15, u"ins");
    } else {
      B->Next();  // row 20
      B->Delete();
    }
    while (!B->Eof()) B->Next();
    EXPECT_EQ(Raised([&] { B->First(); }), NoException);
    std::string Rows;
    for (; !B->Eof(); B->Next())
      Rows += StringToUtf8(B->FieldByName(u"ID")->GetAsString()) + ":" +
              StringToUtf8(B->FieldByName(u"NAME")->GetAsString()) + ",";
    EXPECT_EQ(Rows, Insert ? "10:a,15:ins,20:b,30:c,40:d," : "10:a,30:c,40:d,");
    EXPECT_TRUE(B->GetUpdatesPending());
    delete B;
    Tr->Rollback();
  }
}

// A row added in the cache on a one-way cursor standing on row 20: inserted before it, appended
// after the rows read, or appended and cancelled. The walk on from there lists every row once
// (none skipped by the rows counted wrongly), read again from the first row the new row stands
// where it was added, and the apply writes it where a fresh reading shows it in key order.
TEST_F(OneWayCachedMovesDbTest, ARowAddedOnAOneWayCursorKeepsItsPlaceOnAndReadAgain) {
  const struct {
    const char* What;
    bool Append;
    bool Post;
    const char* Walk;       // from the current row on, after the post (or the cancel)
    const char* ReadAgain;  // after First
  } Cases[] = {
      {"inserted", false, true, "25:new,20:b,30:c,40:d,", "10:a,25:new,20:b,30:c,40:d,"},
      {"appended", true, true, "25:new,30:c,40:d,", "10:a,20:b,25:new,30:c,40:d,"},
      {"appended and cancelled", true, false, "20:b,30:c,40:d,", "10:a,20:b,30:c,40:d,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* B = NewTable();
    B->SetUnidirectional(true);
    B->SetCachedUpdates(true);
    B->Open();
    B->Next();
    ASSERT_EQ(Where(B), "20");
    C.Append ? B->Append() : B->Insert();
    B->FieldByName(u"ID")->SetAsInteger(25);
    B->FieldByName(u"NAME")->SetAsString(u"new");
    C.Post ? B->Post() : B->Cancel();
    std::string Rows;
    for (; !B->Eof(); B->Next())
      Rows += StringToUtf8(B->FieldByName(u"ID")->GetAsString()) + ":" +
              StringToUtf8(B->FieldByName(u"NAME")->GetAsString()) + ",";
    EXPECT_EQ(Rows, C.Walk);
    EXPECT_EQ(Raised([&] { B->First(); }), NoException);
    Rows.clear();
    for (; !B->Eof(); B->Next())
      Rows += StringToUtf8(B->FieldByName(u"ID")->GetAsString()) + ":" +
              StringToUtf8(B->FieldByName(u"NAME")->GetAsString()) + ",";
    EXPECT_EQ(Rows, C.ReadAgain);
    EXPECT_EQ(B->GetUpdatesPending(), C.Post);
    EXPECT_EQ(Raised([&] { B->ApplyUpdates(); }), NoException);
    TDA_Query* F = NewTable();
    F->Open();
    EXPECT_EQ(rowwalks::Listed(F), C.Post ? "10:a,20:b,25:new,30:c,40:d," : "10:a,20:b,30:c,40:d,");
    delete F;
    delete B;
    Tr->Rollback();
  }
}

// RefreshKeys with the current bookmark on a one-way cursor standing on row 20, after a row was
// added ahead of it or row 20 was deleted: kept by position, it reads on from the first row to
// row 20; gone, it stands on the row that took its number (kept by position, or by position or
// number); kept by number, the bookmark is not sought.
TEST_F(OneWayCachedMovesDbTest, RefreshKeysOnAOneWayCursorReadsOnToTheRowItKeeps) {
  const struct {
    const char* What;
    TDA_RefreshAction Action;
    const char* Sql;
    bool Found;
    const char* Where;
    const char* After;  // Next from there
  } Cases[] = {
      {"by position, a row added ahead", raKeepDataPos, "INSERT INTO NM VALUES (5, 'e')", true,
       "20", "30"},
      {"by position or number, a row added ahead", raKeepDataPosOrRowNum,
       "INSERT INTO NM VALUES (5, 'e')", true, "20", "30"},
      {"by position or number, the row gone", raKeepDataPosOrRowNum,
       "DELETE FROM NM WHERE ID = 20", false, "30", "40"},
      {"by position, the row gone", raKeepDataPos, "DELETE FROM NM WHERE ID = 20", false, "30",
       "40"},
      {"by number, a row added ahead", raKeepRowNum, "INSERT INTO NM VALUES (5, 'e')", true, "10",
       "20"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* B = NewTable();
    B->SetUnidirectional(true);
    B->SetRefreshAction(C.Action);
    B->Open();
    B->Next();
    ASSERT_EQ(Where(B), "20");
    Run(Utf8ToString(C.Sql));
    bool Result = !C.Found;
    EXPECT_EQ(Raised([&] { Result = B->RefreshKeys(B->GetBookmark()); }), NoException);
    EXPECT_EQ(Result, C.Found);
    EXPECT_EQ(Where(B), C.Where);
    B->Next();
    EXPECT_EQ(Where(B), C.After);
    delete B;
    Tr->Rollback();
  }
}

// Post of the changed edit of row 2 on a unidirectional dataset, or Next from it, posts it and
// the keys are read again for the write; the dataset rests on row 2 after the Post (one pair of
// scroll events there), and goes on to row 3 after Next (one pair, 2 to 3).
TEST_F(OneWayCachedMovesDbTest, APostOrNextFromAHeardWriteOnAUnidirectionalDataset) {
  const struct {
    const char* What;
    bool Next;
    int Write;
  } Cases[] = {
      {"Post, a row added ahead", false, 5},
      {"Post, a row added after the last", false, 1},
      {"Next, a row added ahead", true, 5},
      {"Next, a row added after the last", true, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
    B->SetUnidirectional(true);
    A->Open();
    B->Open();
    B->Next();
    ASSERT_EQ(Where(B), "2");
    std::string Seen;
    scrollevents::Record(B, Seen);
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"typed");
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, C.Write));
    EXPECT_EQ(Raised([&] { C.Next ? B->Next() : B->Post(); }), NoException);
    const std::string To = C.Next ? "3" : "2";
    EXPECT_EQ(Where(B), To);
    EXPECT_EQ(Seen, "before 2,after " + To + ",");
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_EQ(Server(2), "2:typed");
    scrollevents::Drop(B);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

}  // namespace

// Deleted rows shown on a one-way cursor with cached updates: the current row deleted (and the
// rows before it, when asked), then deleted rows hidden. The current row, hidden now, gives way
// to the next row shown, which the cursor reads on to: the read lets the deleted row go, and the
// move goes on from where that row stood. The rest of the rows follow once each; with every row
// from the current one deleted, the dataset stands past its last row.
TEST_F(OneWayCachedMovesDbTest, HidingADeletedCurrentRowReadsOnToTheNextRow) {
  const struct {
    const char* What;
    Integer Deletes;     // rows deleted from row 20 on, moving on after each but the last
    const char* Lands;   // where the dataset stands once deleted rows are hidden
    const char* Rest;    // the rows from there on
  } Cases[] = {
      {"row 20 deleted", 1, "30", "30,40,"},
      {"rows 20 and 30 deleted", 2, "40", "40,"},
      {"rows 20 to 40 deleted", 3, "eof", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* B = NewTable();
    B->SetUnidirectional(true);
    B->SetCachedUpdates(true);
    B->SetFilterDeletedRecords(false);
    B->Open();
    B->Next();
    ASSERT_EQ(Where(B), "20");
    for (Integer i = 0; i < C.Deletes; ++i) {
      if (i > 0) B->Next();
      B->Delete();
    }
    EXPECT_EQ(Raised([&] { B->SetFilterDeletedRecords(true); }), NoException);
    EXPECT_EQ(Where(B), C.Lands);
    std::string Rows;
    for (Integer Left = 5; Left > 0 && !B->Eof(); --Left, B->Next()) Rows += Where(B) + ",";
    EXPECT_EQ(Rows, C.Rest);
    EXPECT_TRUE(B->GetUpdatesPending());
    B->CancelUpdates();
    delete B;
    Tr->Rollback();
  }
}
