// First and Last on a buffered dataset that owes a write another dataset made (heard while it
// edited a row, or a reading its BeforeScroll refused at rest): the move reads the write before
// it lands, within one BeforeScroll and one AfterScroll, on every shape of dataset (a window
// inside the order, a one-way cursor, a filter hiding the row the write added, key mode), with
// or without rows before and after, and leaves the position, Bof, Eof and the count as a dataset
// opened afresh over the same rows has them.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

const std::string NoException = "(no exception)";

template <class F>
std::string Raised(F&& Fn) {
  return StringToUtf8(testsupport::MessageOf(std::forward<F>(Fn)));
}

// Where an event or a check saw the dataset: "eof", "bof", "none" (no rows) or the row's ID.
std::string Where(TDA_Dataset* D) {
  if (D->Eof() && D->Bof()) return "none";
  if (D->Eof()) return "eof";
  if (D->Bof()) return "bof";
  return StringToUtf8(D->FieldByName(u"ID")->GetAsString());
}

// The row of that key made current by plain moves (false at the end without it).
bool GoTo(TDA_Dataset* D, Integer Id) {
  for (D->First(); !D->Eof(); D->Next())
    if (D->FieldByName(u"ID")->GetAsInteger() == Id) return true;
  return false;
}

// The rows walked from the first: "ID:NAME," each.
std::string Listed(TDA_Dataset* D) {
  std::string L;
  for (D->First(); !D->Eof(); D->Next())
    L += StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
         StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",";
  return L;
}

// What a move to an end leaves: the row, Bof, Eof, the row number and the count.
std::string Landed(TDA_Dataset* D) {
  return Where(D) + (D->Bof() ? " bof" : "") + (D->Eof() ? " eof" : "") + " #" +
         std::to_string(D->RowNum()) + " of " + std::to_string(D->RecordCount());
}

enum TShape { sPlain, sKeyMode, sFiltered, sWindow, sOneWay, sCached };

const char* const ShapeNames[] = {"plain", "key mode", "filtered", "window", "one-way", "cached"};

class EndMovesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE HW (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NAME VARCHAR(20));"
                   "INSERT INTO HW VALUES (1, 1, 'a');"
                   "INSERT INTO HW VALUES (2, 2, 'b');"
                   "INSERT INTO HW VALUES (3, 3, 'c');"
                   // A row here keeps its HW row from being deleted.
                   "CREATE TABLE HWREF (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  HID INTEGER REFERENCES HW (ID));"});
  }
  // A live query over HW (rows of V >= MinV) with the program's own row writes, of that shape.
  TDA_Query* NewHW(TShape Shape, Integer MinV = 0) {
    const String Where = u" WHERE V >= " + IntToStr(MinV);
    TDA_Query* Q = NewQuery(u"SELECT ID, V, NAME FROM HW" + Where +
                            (Shape == sWindow ? u"" : u" ORDER BY ID"));
    Q->KeyLinks()->SetText(u"HW.ID");
    Q->SetFetchWholeRows(Shape != sKeyMode);
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO HW (ID, V, NAME) VALUES (:ID, :V, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE HW SET V = :V, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM HW WHERE ID = :OLD_ID");
    if (Shape == sFiltered) {
      // Hides the rows whose V is a multiple of 4.
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"V")->GetAsInteger() % 4 != 0;
      });
      Q->SetFiltered(true);
    }
    if (Shape == sWindow) {
      // Windows inside the order by ID, read from the bottom for Last.
      Q->OrderingItems()->SetText(u"By=ID");
      Q->OrderingLinks()->SetText(u"ID=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"ID", u"POS", true);
      Q->SetOrderingLinkName(u"ID");
      Q->SetOrderingItemNo(1);
    }
    if (Shape == sOneWay) Q->SetUnidirectional(true);
    if (Shape == sCached) Q->SetCachedUpdates(true);
    return Q;
  }
  TDA_Query* Writer() {
    TDA_Query* Q = NewHW(sPlain);
    Q->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    return Q;
  }
  TDA_Query* Receiver(TShape Shape, Integer MinV = 0) {
    TDA_Query* Q = NewHW(Shape, MinV);
    Q->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    return Q;
  }
  // A write another dataset makes (W): a new row of that ID and V, or the rows of the IDs from
  // Id to Last deleted.
  static void Append(TDA_Query* W, Integer Id, Integer V, const String& Name) {
    W->Append();
    W->FieldByName(u"ID")->SetAsInteger(Id);
    W->FieldByName(u"V")->SetAsInteger(V);
    W->FieldByName(u"NAME")->SetAsString(Name);
    W->Post();
  }
};

enum TOwed {
  oDeleteRefused,   // an unchanged edit heard the write, then its delete was refused
  oEditEnded,       // an unchanged edit heard the write; the move's check ends it
  oReadingRefused,  // heard at rest, BeforeScroll refused its reading once
  oInsertEnded,     // a new row left empty heard the write; the move's check cancels it
  oEditPosted,      // an edit that changed the row heard the write; the move's check posts it
  oReverted,        // a cached edit heard the write, then the row was reverted
};

const char* const OwedNames[] = {"delete refused", "edit ended",  "reading refused",
                                 "insert ended",   "edit posted", "reverted"};

enum TWrite {
  wNewFirst,       // row 0, V 0 (hidden by the filter)
  wNewLast,        // row 9, V 9
  wNewLastHidden,  // row 8, V 8 (hidden by the filter)
  wRename,         // row 2 renamed "bee"
  wDeleteOwn,      // row 2 deleted
  wAllGone,        // rows 1 to 3 deleted
};

const char* const WriteNames[] = {"new first row", "new last row",  "new hidden row",
                                  "row 2 renamed", "row 2 deleted", "every row deleted"};

enum TStart { tOnRow2, tPastEnd, tNoRows };

}  // namespace

// Each shape of dataset owing a write when First or Last is asked: one BeforeScroll where it
// stood, one AfterScroll where it lands, the rows as the server has them, and the position,
// Bof, Eof, row number and count as a dataset opened afresh over those rows has them after the
// same move. A BeforeScroll that refuses the move's first try leaves the dataset where it
// stood, with no AfterScroll, and the write owed for the next try.
TEST_F(EndMovesDbTest, AnOwedWriteIsReadWithinTheMoveOnEveryShape) {
  const struct {
    TShape Shape;
    TOwed Owed;
    TWrite Write;
    bool ToLast;
    TStart Start;
    bool Refused;  // BeforeScroll refuses the move's first try
    const char* Seen;
    const char* Listed;
  } Cases[] = {
      {sPlain, oDeleteRefused, wNewFirst, false, tOnRow2, false, "before 2,after 0,",
       "0:zero,1:a,2:b,3:c,"},
      {sPlain, oDeleteRefused, wNewLast, true, tOnRow2, false, "before 2,after 9,",
       "1:a,2:b,3:c,9:new,"},
      {sPlain, oEditEnded, wRename, true, tOnRow2, false, "before 2,after 3,", "1:a,2:bee,3:c,"},
      {sPlain, oEditEnded, wDeleteOwn, false, tOnRow2, false, "before 2,after 1,", "1:a,3:c,"},
      {sPlain, oEditEnded, wDeleteOwn, true, tOnRow2, true, "before 2,after 3,", "1:a,3:c,"},
      {sKeyMode, oEditEnded, wNewFirst, false, tOnRow2, false, "before 2,after 0,",
       "0:zero,1:a,2:b,3:c,"},
      {sKeyMode, oReadingRefused, wNewLast, true, tOnRow2, true, "before 2,after 9,",
       "1:a,2:b,3:c,9:new,"},
      {sKeyMode, oEditEnded, wDeleteOwn, true, tOnRow2, false, "before 2,after 3,", "1:a,3:c,"},
      {sCached, oEditEnded, wNewFirst, false, tOnRow2, false, "before 2,after 0,",
       "0:zero,1:a,2:b,3:c,"},
      {sCached, oReadingRefused, wNewLast, true, tOnRow2, true, "before 2,after 9,",
       "1:a,2:b,3:c,9:new,"},
      // The row the write added is hidden: the move lands on the first (last) row shown.
      {sFiltered, oDeleteRefused, wNewFirst, false, tOnRow2, false, "before 2,after 1,",
       "1:a,2:b,3:c,"},
      {sFiltered, oEditEnded, wNewLastHidden, true, tOnRow2, true, "before 2,after 3,",
       "1:a,2:b,3:c,"},
      {sFiltered, oReadingRefused, wNewLast, true, tOnRow2, false, "before 2,after 9,",
       "1:a,2:b,3:c,9:new,"},
      // A window inside the order reaches the ends through its own cursors.
      {sWindow, oDeleteRefused, wNewFirst, false, tOnRow2, false, "before 2,after 0,",
       "0:zero,1:a,2:b,3:c,"},
      {sWindow, oDeleteRefused, wNewLast, true, tOnRow2, true, "before 2,after 9,",
       "1:a,2:b,3:c,9:new,"},
      {sWindow, oEditEnded, wNewLast, true, tOnRow2, false, "before 2,after 9,",
       "1:a,2:b,3:c,9:new,"},
      {sWindow, oReadingRefused, wNewFirst, false, tOnRow2, false, "before 2,after 0,",
       "0:zero,1:a,2:b,3:c,"},
      {sWindow, oEditEnded, wDeleteOwn, false, tOnRow2, false, "before 2,after 1,", "1:a,3:c,"},
      // A one-way cursor.
      {sOneWay, oDeleteRefused, wNewFirst, false, tOnRow2, false, "before 2,after 0,",
       "0:zero,1:a,2:b,3:c,"},
      {sOneWay, oEditEnded, wNewLast, false, tOnRow2, true, "before 2,after 1,",
       "1:a,2:b,3:c,9:new,"},
      // Every row gone by the reading: the move finds no row.
      {sPlain, oEditEnded, wAllGone, false, tOnRow2, false, "before 2,after none,", ""},
      {sPlain, oEditEnded, wAllGone, true, tOnRow2, true, "before 2,after none,", ""},
      {sKeyMode, oEditEnded, wAllGone, true, tOnRow2, false, "before 2,after none,", ""},
      {sWindow, oEditEnded, wAllGone, false, tOnRow2, false, "before 2,after none,", ""},
      // No rows before the reading: the row the write added is found.
      {sPlain, oReadingRefused, wNewLast, false, tNoRows, false, "before none,after 9,", "9:new,"},
      {sPlain, oReadingRefused, wNewLast, true, tNoRows, true, "before none,after 9,", "9:new,"},
      {sWindow, oReadingRefused, wNewLast, false, tNoRows, false, "before none,after 9,", "9:new,"},
      // Past the last row, the reading refused there.
      {sPlain, oReadingRefused, wNewFirst, false, tPastEnd, false, "before eof,after 0,",
       "0:zero,1:a,2:b,3:c,"},
      {sPlain, oReadingRefused, wNewLast, true, tPastEnd, true, "before eof,after 9,",
       "1:a,2:b,3:c,9:new,"},
      // A new row left empty, cancelled by the move's check.
      {sPlain, oInsertEnded, wNewFirst, false, tOnRow2, false, "before 2,after 0,",
       "0:zero,1:a,2:b,3:c,"},
      {sKeyMode, oInsertEnded, wNewLast, true, tOnRow2, true, "before 2,after 9,",
       "1:a,2:b,3:c,9:new,"},
      {sPlain, oInsertEnded, wNewLast, false, tNoRows, false, "before none,after 9,", "9:new,"},
      {sWindow, oInsertEnded, wNewLast, true, tNoRows, false, "before none,after 9,", "9:new,"},
      // A cached edit taken back.
      {sCached, oReverted, wNewFirst, false, tOnRow2, false, "before 2,after 0,",
       "0:zero,1:a,2:b,3:c,"},
      {sCached, oReverted, wNewLast, true, tOnRow2, true, "before 2,after 9,",
       "1:a,2:b,3:c,9:new,"},
      {sKeyMode, oReadingRefused, wNewLast, true, tPastEnd, false, "before eof,after 9,",
       "1:a,2:b,3:c,9:new,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(ShapeNames[C.Shape]) + ", " + OwedNames[C.Owed] + ", " +
                 WriteNames[C.Write] + (C.ToLast ? ", Last" : ", First") +
                 (C.Start == tPastEnd  ? ", past the end"
                  : C.Start == tNoRows ? ", no rows"
                                       : "") +
                 (C.Refused ? ", refused once" : ""));
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver(C.Shape, C.Start == tNoRows ? 5 : 0);
    if (C.Owed == oDeleteRefused) Run(u"INSERT INTO HWREF VALUES (1, 2)");
    A->Open();
    B->Open();
    if (C.Start == tNoRows) {
    } else if (C.Shape == sOneWay) {
      B->Next();  // a one-way cursor keeps no row behind it
    } else {
      B->Last();  // every row read: a new row comes only by the write heard
      if (C.Start == tPastEnd)
        B->Next();
      else
        ASSERT_TRUE(GoTo(B, 2));
    }
    const std::string From = Where(B);
    B->RecordCount();  // a count taken before the write
    int Refusals = C.Owed == oReadingRefused ? 1 : 0;
    std::string Seen;
    B->SetBeforeScroll([&](TDA_Dataset* D) {
      if (Refusals > 0) {
        --Refusals;
        Abort();
      }
      Seen += "before " + Where(D) + ",";
    });
    B->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Where(D) + ","; });
    if (C.Owed == oInsertEnded)
      B->Insert();
    else if (C.Owed != oReadingRefused)
      B->Edit();
    if (C.Owed == oEditPosted || C.Owed == oReverted)
      B->FieldByName(u"NAME")->SetAsString(u"typed");
    switch (C.Write) {
      case wNewFirst: Append(A, 0, 0, u"zero"); break;
      case wNewLast: Append(A, 9, 9, u"new"); break;
      case wNewLastHidden: Append(A, 8, 8, u"eight"); break;
      case wRename:
        ASSERT_TRUE(GoTo(A, 2));
        A->Edit();
        A->FieldByName(u"NAME")->SetAsString(u"bee");
        A->Post();
        break;
      case wDeleteOwn:
        ASSERT_TRUE(GoTo(A, 2));
        A->Delete();
        break;
      case wAllGone:
        for (A->First(); !A->Eof();) A->Delete();
        break;
    }
    if (C.Owed == oDeleteRefused) {
      EXPECT_NE(Raised([&] { B->Delete(); }), NoException);
      ASSERT_EQ(B->State(), dssBrowse);
    }
    if (C.Owed == oReverted) {
      B->Post();
      B->RevertRecord();
    }
    ASSERT_EQ(Refusals, 0);
    ASSERT_EQ(B->State(), C.Owed == oInsertEnded                          ? dssInsert
                          : C.Owed == oEditEnded || C.Owed == oEditPosted ? dssEdit
                                                                          : dssBrowse);
    if (C.Owed != oInsertEnded) ASSERT_EQ(Where(B), From);
    const auto Step = [&] { return Raised([&] { C.ToLast ? B->Last() : B->First(); }); };
    if (C.Refused) {
      Refusals = 1;
      Seen.clear();
      EXPECT_EQ(Step(), "Operation aborted");
      // No AfterScroll for the move; a new row the check cancelled has its own, back on the row
      // it was inserted at.
      EXPECT_EQ(Seen, C.Owed == oInsertEnded ? "after " + From + "," : "");
      EXPECT_EQ(B->State(), dssBrowse);
      EXPECT_EQ(Where(B), From);
    }
    Seen.clear();
    EXPECT_EQ(Step(), NoException);
    const std::string Moved = Landed(B);
    EXPECT_EQ(Seen, C.Seen) << Moved;
    // Nothing is owed any more: a check reads nothing and runs no scroll events.
    Seen.clear();
    B->CheckBrowseMode();
    EXPECT_EQ(Seen, "");
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    EXPECT_EQ(Listed(B), C.Listed);
    // As a dataset opened afresh over the same rows lands.
    TDA_Query* F = NewHW(C.Shape, C.Start == tNoRows ? 5 : 0);
    F->Open();
    C.ToLast ? F->Last() : F->First();
    EXPECT_EQ(Moved, Landed(F)) << "opened afresh";
    delete F;
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// The move's AfterScroll handler raises: its error reaches the caller of First or Last, the
// dataset stays where the move landed with the write read, nothing is owed, and the next move
// runs its own scroll events (none left held back). The same with nothing owed; and with the
// scroll refused by OnGetCanScroll instead of BeforeScroll, the write stays owed for the next
// try.
TEST_F(EndMovesDbTest, AnAfterScrollThatRaisesOrAScrollRefusedLeavesTheMoveWhole) {
  const struct {
    bool Owed;
    bool ToLast;
    bool CanScrollRefuses;  // else AfterScroll raises
    const char* Landed;     // where the move lands
    const char* Seen;       // the events of the step after it (Prior, or Next)
  } Cases[] = {
      {true, false, false, "0", "before 0,after 1,"},
      {true, true, false, "9", "before 9,after 3,"},
      {false, false, false, "1", "before 1,after 2,"},
      {false, true, false, "3", "before 3,after 2,"},
      {true, false, true, "0", "before 0,after 1,"},
      {true, true, true, "9", "before 9,after 3,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Owed ? "owed, " : "nothing owed, ") + (C.ToLast ? "Last" : "First") +
                 (C.CanScrollRefuses ? ", cannot scroll once" : ", AfterScroll raises"));
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver(sPlain);
    Run(u"INSERT INTO HWREF VALUES (1, 2)");
    A->Open();
    B->Open();
    B->Last();
    ASSERT_TRUE(GoTo(B, 2));
    if (C.Owed) {
      B->Edit();
      Append(A, C.ToLast ? 9 : 0, C.ToLast ? 9 : 0, C.ToLast ? u"new" : u"zero");
      EXPECT_NE(Raised([&] { B->Delete(); }), NoException);
      ASSERT_EQ(B->State(), dssBrowse);
    }
    std::string Seen;
    bool Raise = !C.CanScrollRefuses, CannotScroll = C.CanScrollRefuses;
    B->SetOnGetCanScroll([&](TDA_Dataset*, bool& Can) {
      if (std::exchange(CannotScroll, false)) Can = false;
    });
    B->SetBeforeScroll([&](TDA_Dataset* D) { Seen += "before " + Where(D) + ","; });
    B->SetAfterScroll([&](TDA_Dataset* D) {
      Seen += "after " + Where(D) + ",";
      if (std::exchange(Raise, false)) throw Exception(u"after scroll failed");
    });
    const auto Step = [&] { return Raised([&] { C.ToLast ? B->Last() : B->First(); }); };
    if (C.CanScrollRefuses) {
      EXPECT_EQ(Step(), "Dataset cannot scroll");
      EXPECT_EQ(Seen, "before 2,");
      EXPECT_EQ(Where(B), "2");
      Seen.clear();
      EXPECT_EQ(Step(), NoException);
    } else {
      EXPECT_EQ(Step(), "after scroll failed");
    }
    EXPECT_EQ(Seen, "before 2,after " + std::string(C.Landed) + ",");
    EXPECT_EQ(Where(B), C.Landed);
    EXPECT_EQ(B->State(), dssBrowse);
    Seen.clear();
    B->CheckBrowseMode();
    EXPECT_EQ(Seen, "");  // nothing owed
    C.ToLast ? B->Prior() : B->Next();
    EXPECT_EQ(Seen, C.Seen);
    B->SetOnGetCanScroll(nullptr);
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    EXPECT_EQ(Listed(B), !C.Owed    ? "1:a,2:b,3:c,"
                         : C.ToLast ? "1:a,2:b,3:c,9:new,"
                                    : "0:zero,1:a,2:b,3:c,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A closed dataset owes nothing (the next open reads every row): First and Last open it on the
// first (last) row the server has, with the count of its rows.
TEST_F(EndMovesDbTest, FirstAndLastOpenAClosedDatasetThatHeardAWrite) {
  for (const bool ToLast : {false, true}) {
    SCOPED_TRACE(ToLast ? "Last" : "First");
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver(sPlain);
    A->Open();
    B->Open();
    ASSERT_TRUE(GoTo(B, 2));
    B->Edit();
    Append(A, ToLast ? 9 : 0, ToLast ? 9 : 0, u"new");
    B->Close();
    ToLast ? B->Last() : B->First();
    EXPECT_TRUE(B->Active());
    EXPECT_EQ(Landed(B), ToLast ? "9 #4 of 4" : "0 #1 of 4");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A row handler of the fetch Last makes asks First: asked while the rows are being fetched, it
// moves nothing, and Last lands where it was going, with the write read once.
TEST_F(EndMovesDbTest, FirstAskedWhileTheMoveFetchesLeavesTheMoveWhole) {
  for (const bool Owed : {false, true}) {
    SCOPED_TRACE(Owed ? "owed" : "nothing owed");
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver(sKeyMode);
    Run(u"INSERT INTO HWREF VALUES (1, 1)");
    A->Open();
    B->Open();  // row 1 current, the rest still to fetch
    if (Owed) {
      B->Edit();
      Append(A, 9, 9, u"new");
      EXPECT_NE(Raised([&] { B->Delete(); }), NoException);
      ASSERT_EQ(B->State(), dssBrowse);
    }
    int Asked = 0;
    B->SetAfterFetchRow([&](TDA_Dataset* D) {
      if (Asked++ == 0) D->First();
    });
    std::string Seen;
    B->SetBeforeScroll([&](TDA_Dataset* D) { Seen += "before " + Where(D) + ","; });
    B->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Where(D) + ","; });
    EXPECT_EQ(Raised([&] { B->Last(); }), NoException);
    B->SetAfterFetchRow(nullptr);
    EXPECT_GT(Asked, 0);
    EXPECT_EQ(Seen, Owed ? "before 1,after 9," : "before 1,after 3,");
    EXPECT_EQ(Landed(B), Owed ? "9 #4 of 4" : "3 #3 of 3");
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    EXPECT_EQ(Listed(B), Owed ? "1:a,2:b,3:c,9:new," : "1:a,2:b,3:c,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A one-way cursor keeps no row behind it: Last fetches the rest and lands on the last row, from
// any row, with the count of every row; also when it owes a write another dataset made. The
// fetch drops the rows passed, so the row number moves under it; taken for a move of the
// program's, Last stayed where the fetch left it, before the first row, with no row current.
TEST_F(EndMovesDbTest, LastOnAOneWayCursorLandsOnTheLastRow) {
  const struct {
    int More;   // rows added to the three before the cursor opens
    int Steps;  // Next after the open
    bool Owed;  // an edit heard a new row 9 and the move's check ends it
    const char* Landed;
  } Cases[] = {
      {0, 0, false, "3 #3"},  {1, 0, false, "10 #4"}, {1, 1, false, "10 #4"},
      {2, 1, false, "11 #5"}, {2, 2, false, "11 #5"}, {0, 1, true, "9 #4"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(3 + C.More) + " rows, " + std::to_string(C.Steps) + " steps" +
                 (C.Owed ? ", owed" : ""));
    TDA_Query* A = Writer();
    A->Open();
    for (int i = 0; i < C.More; ++i) Append(A, 10 + i, 10 + i, u"x");
    TDA_Query* B = Receiver(sOneWay);
    B->Open();
    for (int i = 0; i < C.Steps; ++i) B->Next();
    std::string Seen;
    B->SetBeforeScroll([&](TDA_Dataset* D) { Seen += "before " + Where(D) + ","; });
    B->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Where(D) + ","; });
    if (C.Owed) {
      B->Edit();
      Append(A, 9, 9, u"new");
    }
    const std::string From = Where(B);
    Seen.clear();
    B->Last();
    // The row and its number (the count a one-way cursor gives once at its end is another
    // matter).
    const std::string L = Landed(B);
    EXPECT_EQ(L.substr(0, L.find(" of ")), C.Landed);
    const std::string To = L.substr(0, L.find(' '));
    EXPECT_EQ(Seen, C.Owed ? "before " + From + ",after " + To + "," : Seen);
    EXPECT_NE(Seen.find("after " + To + ","), std::string::npos) << Seen;
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// First on a one-way cursor that has moved on (by Next, by Last, past the last row): the rows
// behind it are gone from the buffer, so it reads them again from the first row, as the plain
// one-way cursor does, within one BeforeScroll and one AfterScroll (the cursor closed and opened
// again between them); it landed nowhere (it stayed on the row it was on). On the first row
// still, it reads nothing again. A BeforeScroll that refuses leaves the cursor where it stood,
// open on its row. A change waiting in the cache stays pending through the reading, shown on
// its row and written by the next apply.
TEST_F(EndMovesDbTest, FirstOnAOneWayCursorReadsItsRowsAgainFromTheFirst) {
  const struct {
    int Steps;     // Next after the open; -1: Last
    bool Cached;   // row 1 renamed in the cache before the steps
    bool Refused;  // BeforeScroll refuses First once
    int Opens;     // the opens First makes
    const char* Seen;
  } Cases[] = {
      {1, false, false, 1, "before 2,after 1,"},
      {2, false, false, 1, "before 3,after 1,"},
      {-1, false, false, 1, "before 3,after 1,"},
      {3, false, false, 1, "before eof,after 1,"},
      {0, false, false, 0, ""},
      {2, false, true, 1, "before 3,after 1,"},
      {2, true, false, 1, "before 3,after 1,"},
      {0, true, false, 0, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE((C.Steps < 0 ? std::string("from the last row")
                              : std::to_string(C.Steps) + " steps") +
                 (C.Cached ? ", a cached change" : "") + (C.Refused ? ", refused once" : ""));
    TDA_Query* B = Receiver(sOneWay);
    B->SetCachedUpdates(C.Cached);
    B->Open();
    if (C.Cached) {
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"typed");
      B->Post();
    }
    if (C.Steps < 0) B->Last();
    for (int i = 0; i < C.Steps; ++i) B->Next();
    const std::string From = Where(B);
    int Refusals = C.Refused ? 1 : 0, Opens = 0;
    std::string Seen;
    B->SetBeforeScroll([&](TDA_Dataset* D) {
      if (Refusals > 0) {
        --Refusals;
        Abort();
      }
      Seen += "before " + Where(D) + ",";
    });
    B->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Where(D) + ","; });
    B->SetAfterOpen([&](TDA_Dataset*) { ++Opens; });
    if (C.Refused) {
      EXPECT_EQ(Raised([&] { B->First(); }), "Operation aborted");
      EXPECT_EQ(Seen, "");
      EXPECT_EQ(Opens, 0);
      EXPECT_TRUE(B->Active());
      EXPECT_EQ(Where(B), From);
    }
    EXPECT_EQ(Raised([&] { B->First(); }), NoException);
    EXPECT_EQ(Seen, C.Seen);
    EXPECT_EQ(Opens, C.Opens);
    const std::string L = Landed(B);
    EXPECT_EQ(L.substr(0, L.find(" of ")), "1 #1");
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    std::string Rows;
    for (; !B->Eof(); B->Next())
      Rows += StringToUtf8(B->FieldByName(u"ID")->GetAsString()) + ":" +
              StringToUtf8(B->FieldByName(u"NAME")->GetAsString()) + ",";
    EXPECT_EQ(Rows, C.Cached ? "1:typed,2:b,3:c," : "1:a,2:b,3:c,");
    if (C.Cached) {
      EXPECT_TRUE(B->GetUpdatesPending());
      EXPECT_EQ(Raised([&] { B->ApplyUpdates(); }), NoException);
      EXPECT_FALSE(B->GetUpdatesPending());
      TDA_Query* F = NewHW(sPlain);
      F->Open();
      EXPECT_EQ(Listed(F), "1:typed,2:b,3:c,");
      delete F;
    }
    delete B;
    Tr->Rollback();
  }
}

// First and Last ending an edit that changed the row and heard a write: the check posts the
// row, and the post reads the write; then the move. The post's reading is no move: it runs no
// scroll events of its own (a BeforeScroll seeing the dataset before its first row), and a
// BeforeScroll refusing the move leaves the write read, not lost (the row another dataset added
// stayed unlisted through every later move).
TEST_F(EndMovesDbTest, FirstAndLastPostingAChangedEditTakeInTheWriteOnce) {
  for (const bool ToLast : {false, true}) {
    for (const bool Refused : {false, true}) {
      SCOPED_TRACE(std::string(ToLast ? "Last" : "First") + (Refused ? ", refused once" : ""));
      TDA_Query* A = Writer();
      TDA_Query* B = Receiver(sKeyMode);
      A->Open();
      B->Open();
      B->Last();
      ASSERT_TRUE(GoTo(B, 2));
      int Refusals = 0;
      std::string Seen;
      B->SetBeforeScroll([&](TDA_Dataset* D) {
        if (Refusals > 0) {
          --Refusals;
          Abort();
        }
        Seen += "before " + Where(D) + ",";
      });
      B->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Where(D) + ","; });
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"typed");
      Append(A, ToLast ? 9 : 0, ToLast ? 9 : 0, ToLast ? u"new" : u"zero");
      const auto Step = [&] { return Raised([&] { ToLast ? B->Last() : B->First(); }); };
      if (Refused) {
        Refusals = 1;
        Seen.clear();
        EXPECT_EQ(Step(), "Operation aborted");
        EXPECT_EQ(B->State(), dssBrowse);  // posted
      }
      Seen.clear();
      EXPECT_EQ(Step(), NoException);
      EXPECT_EQ(Seen, ToLast ? "before 2,after 9," : "before 2,after 0,");
      B->SetBeforeScroll(nullptr);
      B->SetAfterScroll(nullptr);
      EXPECT_EQ(Listed(B), ToLast ? "1:a,2:typed,3:c,9:new," : "0:zero,1:a,2:typed,3:c,");
      delete A;
      delete B;
      Tr->Rollback();
    }
  }
}
