// Moves that name their row (by number, bookmark or key) from an edit that heard another
// dataset's write, with a row added between the edited row and the one asked for, or a filter
// hiding the row asked for.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "DA_DataSource.h"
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
         "CREATE TABLE NMD (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));"
         "INSERT INTO NMD VALUES (1, 10, 'x');"
         "INSERT INTO NMD VALUES (2, 10, 'y');"
         "INSERT INTO NMD VALUES (3, 10, 'z');"
         "INSERT INTO NMD VALUES (4, 20, 'w');";
}

using rowwalks::Add;
using rowwalks::GoTo;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

enum TStep { sRowNum, sBookmark, sLocateKey };

class NamedMovesDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewTable(bool KeyMode = false) {
    return livetables::MakeLive(NewQuery(u"SELECT ID, NAME FROM NM ORDER BY ID"), u"NM",
                                {u"NAME"}, !KeyMode);
  }
  TDA_Query* Writer() { return livetables::Announcing(NewTable()); }
  TDA_Query* Receiver(bool KeyMode = false) { return livetables::Hearing(NewTable(KeyMode)); }
};

// Row 10 edited (changed or not); another dataset adds row 25 between it and row 30, the row
// asked for. Each move lands on row 30, one pair of scroll events, the added row listed once.
TEST_F(NamedMovesDbTest, AMoveNamingARowPastARowAddedBetweenLandsOnTheRowNamed) {
  const struct {
    const char* What;
    TStep Step;
    bool KeyMode;
    bool Changed;
  } Cases[] = {
      {"SetRowNum, unchanged", sRowNum, false, false},
      {"bookmark, changed", sBookmark, false, true},
      {"bookmark, unchanged, key mode", sBookmark, true, false},
      {"Locate by key, changed", sLocateKey, false, true},
      {"Locate by key, unchanged", sLocateKey, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver(C.KeyMode);
    A->Open();
    B->Open();
    B->Last();
    ASSERT_TRUE(GoTo(B, 30));
    const RawByteString Mark = B->GetBookmark();
    const Integer Num = B->GetRowNum();
    ASSERT_TRUE(GoTo(B, 10));
    std::string Seen;
    scrollevents::Record(B, Seen);
    B->Edit();
    if (C.Changed) B->FieldByName(u"NAME")->SetAsString(u"typed");
    ASSERT_NO_FATAL_FAILURE(Add(A, 25, u"mid"));
    bool Found = true;
    EXPECT_EQ(Raised([&] {
                switch (C.Step) {
                  case sRowNum: B->SetRowNum(Num); break;
                  case sBookmark: B->SetBookmark(Mark); break;
                  case sLocateKey: Found = B->Locate(u"ID", Variant(Integer(30)), {}); break;
                }
              }),
              NoException);
    EXPECT_TRUE(Found);
    EXPECT_EQ(Where(B), "30");
    EXPECT_EQ(Seen, "before 10,after 30,");
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_EQ(B->RecordCount(), 5);
    scrollevents::Drop(B);
    EXPECT_EQ(Listed(B), std::string(C.Changed ? "10:typed," : "10:a,") + "20:b,25:mid,30:c,40:d,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// The same moves under a filter: row 20 hidden (between the edited row and the one asked for),
// row 25 added by another dataset. The row asked for is found among the rows shown; a Locate of
// a key the filter hides answers not found and leaves the posted row current, no scroll events.
TEST_F(NamedMovesDbTest, AMoveNamingARowUnderAFilterAfterAHeardWrite) {
  const struct {
    const char* What;
    TStep Step;
    Integer To;          // the row asked for
    bool Found;
    const char* Landed;  // where the move lands
    const char* Seen;
  } Cases[] = {
      {"bookmark past the hidden row", sBookmark, 30, true, "30", "before 10,after 30,"},
      {"Locate by key past the hidden row", sLocateKey, 30, true, "30", "before 10,after 30,"},
      {"Locate by key of the hidden row", sLocateKey, 20, false, "10", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
    B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"ID")->GetAsInteger() != 20;
    });
    B->SetFiltered(true);
    A->Open();
    B->Open();
    B->Last();
    RawByteString Mark;
    Integer Num = 0;
    if (C.To != 20) {
      ASSERT_TRUE(GoTo(B, C.To));
      Mark = B->GetBookmark();
      Num = B->GetRowNum();
    }
    ASSERT_TRUE(GoTo(B, 10));
    std::string Seen;
    scrollevents::Record(B, Seen);
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"typed");
    ASSERT_NO_FATAL_FAILURE(Add(A, 25, u"mid"));
    bool Found = true;
    EXPECT_EQ(Raised([&] {
                switch (C.Step) {
                  case sRowNum: B->SetRowNum(Num); break;
                  case sBookmark: B->SetBookmark(Mark); break;
                  case sLocateKey: Found = B->Locate(u"ID", Variant(C.To), {}); break;
                }
              }),
              NoException);
    EXPECT_EQ(Found, C.Found);
    EXPECT_EQ(Where(B), C.Landed);
    EXPECT_EQ(Seen, C.Seen);
    EXPECT_EQ(B->State(), dssBrowse);
    scrollevents::Drop(B);
    EXPECT_EQ(Listed(B), "10:typed,25:mid,30:c,40:d,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A Locate by the key of a row not read yet, after a changed edit that heard a new row ahead:
// it reads on to the row and lands there, one pair of scroll events.
TEST_F(NamedMovesDbTest, ALocateOfARowNotReadYetAfterAHeardWrite) {
  for (bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode ? "key mode" : "whole rows");
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver(KeyMode);
    A->Open();
    B->Open();  // row 10 read, the rest not yet
    std::string Seen;
    scrollevents::Record(B, Seen);
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"typed");
    ASSERT_NO_FATAL_FAILURE(Add(A, 5, u"zero"));
    bool Found = false;
    EXPECT_EQ(Raised([&] { Found = B->Locate(u"ID", Variant(Integer(40)), {}); }), NoException);
    EXPECT_TRUE(Found);
    EXPECT_EQ(Where(B), "40");
    EXPECT_EQ(Seen, "before 10,after 40,");
    EXPECT_EQ(StringToUtf8(B->FieldByName(u"NAME")->GetAsString()), "d");
    scrollevents::Drop(B);
    EXPECT_EQ(Listed(B), "5:zero,10:typed,20:b,30:c,40:d,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}


// First on a one-way cursor that moved on reads its rows again by closing and opening it: a
// BeforeClose that refuses leaves it open where it stood, the refusal reaching the caller, and
// a First after reads from the first row; an AfterOpen that moves on (a Next) does not keep
// First from landing on the first row, and a walk from there lists every row.
TEST_F(NamedMovesDbTest, FirstOnAOneWayCursorWithHandlersOnItsReopen) {
  for (bool Refuse : {true, false}) {
    SCOPED_TRACE(Refuse ? "BeforeClose refuses once" : "AfterOpen moves on");
    TDA_Query* B = NewTable();
    B->SetUnidirectional(true);
    B->Open();
    B->Next();
    B->Next();  // row 30
    int Refusals = Refuse ? 1 : 0;
    B->SetBeforeClose([&](TDA_Dataset*) {
      if (Refusals > 0) {
        --Refusals;
        Abort();
      }
    });
    if (!Refuse) B->SetAfterOpen([](TDA_Dataset* D) { D->Next(); });
    if (Refuse) {
      EXPECT_EQ(Raised([&] { B->First(); }), "Operation aborted");
      EXPECT_TRUE(B->Active());
      EXPECT_EQ(Where(B), "30");
    }
    EXPECT_EQ(Raised([&] { B->First(); }), NoException);
    EXPECT_EQ(Where(B), "10");
    B->SetAfterOpen(nullptr);
    std::string Rows;
    for (; !B->Eof(); B->Next()) Rows += StringToUtf8(B->FieldByName(u"ID")->GetAsString()) + ",";
    EXPECT_EQ(Rows, "10,20,30,40,");
    delete B;
    Tr->Rollback();
  }
}


// A one-way detail that moved on under its master row: First reads its rows again from the
// first row of that master row only, and after the master moves away and back it lists them
// all again.
TEST_F(NamedMovesDbTest, FirstOnAOneWayDetailReadsTheRowsOfItsMasterRowAgain) {
  TDA_Query* M = NewTable();
  TDA_Query* D = NewQuery(u"SELECT ID, MID, NAME FROM NMD ORDER BY ID");
  D->MasterLinks()->SetText(u"MID=ID");
  D->SetUnidirectional(true);
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(M);
  D->SetMasterSource(Src);
  M->Open();
  D->Open();
  const auto Walk = [D] {
    std::string Rows;
    for (; !D->Eof(); D->Next()) Rows += StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ",";
    return Rows;
  };
  D->Next();
  D->Next();
  EXPECT_EQ(Where(D), "3");
  EXPECT_EQ(Raised([&] { D->First(); }), NoException);
  EXPECT_EQ(Where(D), "1");
  EXPECT_EQ(Walk(), "1,2,3,");
  EXPECT_EQ(Raised([&] { D->First(); }), NoException);
  EXPECT_EQ(Where(D), "1");
  M->Next();
  EXPECT_EQ(Walk(), "4,");
  EXPECT_EQ(Raised([&] { D->First(); }), NoException);
  EXPECT_EQ(Where(D), "4");
  M->Prior();
  EXPECT_EQ(Walk(), "1,2,3,");
  delete D;
  delete Src;
  delete M;
  Tr->Rollback();
}

}  // namespace
