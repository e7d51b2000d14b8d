// Moves that start from a changed edit which heard another dataset's write: the move's check posts
// the edit, the post reads the keys again (a row added ahead renumbers the rows), and the move
// lands on the row it was asked for, with one pair of scroll events. Also the current row found
// gone while a BeforeScroll handler moves onto it by its number.
#include <gtest/gtest.h>

#include <string>
#include <utility>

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
  return "CREATE TABLE HW (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NAME VARCHAR(20));"
         "INSERT INTO HW VALUES (1, 1, 'a');"
         "INSERT INTO HW VALUES (2, 2, 'b');"
         "INSERT INTO HW VALUES (3, 3, 'c');";
}

using rowwalks::GoTo;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

// Another dataset's write: 1, a new last row 9 "new"; 5, a new first row 0 "zero".
void WriteHeard(TDA_Query* A, int Write) {
  A->Append();
  A->FieldByName(u"ID")->SetAsInteger(Write == 1 ? 9 : 0);
  A->FieldByName(u"V")->SetAsInteger(Write == 1 ? 9 : 0);
  A->FieldByName(u"NAME")->SetAsString(Write == 1 ? u"new" : u"zero");
  A->Post();
}

// A move that names its row (by number, bookmark or value) from a changed edit.
enum TNamedStep { sRowNum, sBookmark, sLocateKey, sLocateName, sFindNearest };
struct TNamedMove {
  const char* What;
  TNamedStep Step;
  Integer To;  // the row asked for (its ID)
  bool KeyMode;
  int Write;  // as WriteHeard
};

class MoveStepsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewTable(bool KeyMode = false) {
    return livetables::MakeLive(NewQuery(u"SELECT ID, V, NAME FROM HW ORDER BY ID"), u"HW",
                                {u"V", u"NAME"}, !KeyMode);
  }
  TDA_Query* Writer() { return livetables::Announcing(NewTable()); }
  TDA_Query* Receiver(bool KeyMode = false) { return livetables::Hearing(NewTable(KeyMode)); }
  // The server's row of that key as "ID:NAME".
  std::string Server(Integer Id) { return livetables::ServerRow(Session, Db, Tr, u"HW", Id); }
  void MoveNamingARow(const TNamedMove& C);
};

// ---- A move whose check posts an edit that heard a write ---------------------------------------

// Row 2 edited and changed; another dataset adds row 0 ahead of it (or row 9 after the last).
// Each move names its row before the check posts the edit and the keys are read again: by a
// row number, a bookmark, a value. It lands on the row named then, with one BeforeScroll on the
// edited row and one AfterScroll where it lands, and every row is listed once.
void MoveStepsDbTest::MoveNamingARow(const TNamedMove& C) {
  SCOPED_TRACE(C.What);
  TDA_Query* A = Writer();
  TDA_Query* B = Receiver(C.KeyMode);
  A->Open();
  B->Open();
  B->Last();  // every row read: the new row comes only by the write heard
  ASSERT_TRUE(GoTo(B, C.To));
  const RawByteString Mark = B->GetBookmark();
  const Integer Num = B->GetRowNum();
  ASSERT_TRUE(GoTo(B, 2));
  std::string Seen;
  scrollevents::Record(B, Seen);
  B->Edit();
  B->FieldByName(u"NAME")->SetAsString(u"typed");
  ASSERT_NO_FATAL_FAILURE(WriteHeard(A, C.Write));
  bool Found = true;
  EXPECT_EQ(Raised([&] {
              switch (C.Step) {
                case sRowNum: B->SetRowNum(Num); break;
                case sBookmark: B->SetBookmark(Mark); break;
                case sLocateKey: Found = B->Locate(u"ID", Variant(C.To), {}); break;
                case sLocateName:
                  Found = B->Locate(u"NAME", Variant(String(1, char16_t(u'a' + C.To - 1))), {});
                  break;
                case sFindNearest:
                  Found = B->Locate(u"ID", Variant(C.To), TDA_LocateOptions{lopFindNearest});
                  break;
              }
            }),
            NoException);
  EXPECT_TRUE(Found);
  EXPECT_EQ(Where(B), std::to_string(C.To));
  EXPECT_EQ(Seen, "before 2,after " + std::to_string(C.To) + ",");
  EXPECT_EQ(B->State(), dssBrowse);
  EXPECT_FALSE(B->Eof());
  EXPECT_FALSE(B->Bof());
  EXPECT_EQ(B->RecordCount(), 4);
  scrollevents::Drop(B);
  EXPECT_EQ(Listed(B), C.Write == 1 ? "1:a,2:typed,3:c,9:new," : "0:zero,1:a,2:typed,3:c,");
  EXPECT_EQ(Server(2), "2:typed");
  delete A;
  delete B;
  Tr->Rollback();
}

// By row number: SetRowNum itself, and a Locate that finds its row among the rows buffered.
TEST_F(MoveStepsDbTest, AMoveByRowNumberAfterAPostedHeardWriteLandsOnTheRowNamed) {
  const TNamedMove Cases[] = {
      {"SetRowNum of the next row, a row added ahead", sRowNum, 3, false, 5},
      {"SetRowNum of the next row, a row added ahead, key mode", sRowNum, 3, true, 5},
      {"SetRowNum of the row before, a row added ahead", sRowNum, 1, false, 5},
      {"SetRowNum of the next row, a row added after the last", sRowNum, 3, false, 1},
      {"SetRowNum of the next row, a row added after the last, key mode", sRowNum, 3, true, 1},
      {"Locate by another column, a row added ahead", sLocateName, 3, false, 5},
      {"Locate by another column, a row added after the last", sLocateName, 3, false, 1},
      {"Locate nearest by the key, a row added ahead", sFindNearest, 3, false, 5},
  };
  for (const TNamedMove& C : Cases) MoveNamingARow(C);
}

// By key: a bookmark, and a Locate of the key.
TEST_F(MoveStepsDbTest, AMoveByKeyAfterAPostedHeardWriteLandsOnTheRowNamedWithOnePair) {
  const TNamedMove Cases[] = {
      {"a bookmark, a row added ahead", sBookmark, 3, false, 5},
      {"a bookmark, a row added ahead, key mode", sBookmark, 3, true, 5},
      {"Locate by the key, a row added ahead", sLocateKey, 3, false, 5},
      {"Locate by the key, a row added ahead, key mode", sLocateKey, 3, true, 5},
      {"Locate by the key of the row before, a row added ahead", sLocateKey, 1, false, 5},
  };
  for (const TNamedMove& C : Cases) MoveNamingARow(C);
}

// The edit left unchanged: the check ends it without a post and the write waits for the move,
// which reads it where it lands. By key it lands on the row of that key with one pair of scroll
// events, the row added ahead listed.
TEST_F(MoveStepsDbTest, AMoveByKeyFromAnUnchangedEditThatHeardANewRowLandsWithOnePair) {
  for (const TNamedStep Step : {sBookmark, sLocateKey}) {
    SCOPED_TRACE(Step == sBookmark ? "a bookmark" : "Locate by the key");
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
    A->Open();
    B->Open();
    B->Last();
    ASSERT_TRUE(GoTo(B, 3));
    const RawByteString Mark = B->GetBookmark();
    ASSERT_TRUE(GoTo(B, 2));
    std::string Seen;
    scrollevents::Record(B, Seen);
    B->Edit();
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, 5));
    bool Found = true;
    EXPECT_EQ(Raised([&] {
                if (Step == sBookmark)
                  B->SetBookmark(Mark);
                else
                  Found = B->Locate(u"ID", Variant(Integer(3)), {});
              }),
              NoException);
    EXPECT_TRUE(Found);
    EXPECT_EQ(Where(B), "3");
    EXPECT_EQ(Seen, "before 2,after 3,");
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_EQ(B->RecordCount(), 4);
    scrollevents::Drop(B);
    EXPECT_EQ(Listed(B), "0:zero,1:a,2:b,3:c,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// The same changed edit on a dataset that shows fewer rows or hears back: a filter hiding the
// row after the edited one, and two datasets each hearing the other's writes. The move lands on the row after the edited one as
// the rows stand after the post, one pair of scroll events; the counts and ends are those of
// the rows listed.
TEST_F(MoveStepsDbTest, ANextFromAPostedHeardWriteUnderAFilterOrHeardBack) {
  enum TShape { FilterHidesNext, EachHearsTheOther };
  const struct {
    const char* What;
    TShape Shape;
    int Write;           // as WriteHeard
    const char* Landed;  // "eof" or the row's ID
    const char* Seen;
    bool Eof;
  } Cases[] = {
      {"a filter hiding row 3, a row added after the last", FilterHidesNext, 1, "9",
       "before 2,after 9,", false},
      {"a filter hiding row 3, a row added ahead", FilterHidesNext, 5, "eof", "before 2,after eof,",
       true},
      {"each hears the other, a row added ahead", EachHearsTheOther, 5, "3", "before 2,after 3,",
       false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
    if (C.Shape == EachHearsTheOther) {
      const TDA_DMLCacheFlagsSet Both{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit,
                                      dcfReceiveInsert,  dcfReceiveDelete,  dcfReceiveEdit};
      A->SetDMLCacheFlags(Both);
      B->SetDMLCacheFlags(Both);
    }
    if (C.Shape == FilterHidesNext) {
      B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"ID")->GetAsInteger() != 3;
      });
      B->SetFiltered(true);
    }
    A->Open();
    B->Open();
    B->Last();
    B->First();
    B->Next();
    ASSERT_EQ(Where(B), "2");
    std::string Seen;
    scrollevents::Record(B, Seen);
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"typed");
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, C.Write));
    EXPECT_EQ(Raised([&] { B->Next(); }), NoException);
    EXPECT_EQ(Where(B), C.Landed);
    EXPECT_EQ(Seen, C.Seen);
    EXPECT_EQ(B->Eof(), C.Eof);
    EXPECT_FALSE(B->Bof());
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_EQ(Server(2), "2:typed");
    scrollevents::Drop(B);
    if (C.Shape == FilterHidesNext) {
      EXPECT_EQ(Listed(B), C.Write == 1 ? "1:a,2:typed,9:new," : "0:zero,1:a,2:typed,");
      EXPECT_EQ(B->RecordCount(), 3);
    } else if (C.Shape == EachHearsTheOther) {
      EXPECT_EQ(Listed(B), "0:zero,1:a,2:typed,3:c,");
      EXPECT_EQ(B->RecordCount(), 4);
      // The writer heard the post of row 2 (its own new row stays where it was appended).
      EXPECT_EQ(Listed(A), "1:a,2:typed,3:c,0:zero,");
    }
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A changed edit that heard a write, posted while the filter hides the posted row, at the last
// row (or the first): the dataset goes on to the row before it (after it) as the post finds it
// hidden, then reads the keys again keeping that row; one AfterScroll, and the rows listed are
// those the server has, the hidden row left out.
TEST_F(MoveStepsDbTest, APostHiddenByTheFilterAtAnEndAfterAHeardWrite) {
  const struct {
    const char* What;
    Integer Row;  // the row edited and hidden by its post
    int Write;
    const char* Landed;
    const char* Listed;
  } Cases[] = {
      {"the last row, a row added ahead", 3, 5, "2", "0:zero,1:a,2:b,"},
      {"the last row, a row added after it", 3, 1, "2", "1:a,2:b,9:new,"},
      {"the first row, a row added after the last", 1, 1, "2", "2:b,3:c,9:new,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
    B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
    });
    B->SetFiltered(true);
    A->Open();
    B->Open();
    B->Last();
    ASSERT_TRUE(GoTo(B, C.Row));
    int Before = 0, After = 0;
    scrollevents::Count(B, Before, After);
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"hidden");
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, C.Write));
    EXPECT_EQ(Raised([&] { B->Post(); }), NoException);
    EXPECT_EQ(Where(B), C.Landed);
    EXPECT_FALSE(B->Eof());
    EXPECT_FALSE(B->Bof());
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_LE(Before, 1);
    EXPECT_EQ(After, 1);
    EXPECT_EQ(Server(C.Row), std::to_string(C.Row) + ":hidden");
    scrollevents::Drop(B);
    EXPECT_EQ(Listed(B), C.Listed);
    EXPECT_EQ(B->RecordCount(), 3);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// ---- The current row found gone while a BeforeScroll moves onto it ------------------------------

// Row 2 holds a kept edit the server no longer has (another dataset deleted it); the edit taken
// back, the next reading of it finds it gone and it leaves. The leave's BeforeScroll handler sets
// the row number of that same row (no move). The row leaves once, the row after it is kept and
// becomes current, and one pair of scroll events runs.
TEST_F(MoveStepsDbTest, ABeforeScrollSettingTheGoneRowsNumberLeavesTheRowAfterIt) {
  enum TStep { BufferOnto, TakeOut };
  const struct {
    const char* What;
    TStep Step;
  } Cases[] = {
      {"the buffer row loaded on it", BufferOnto},
      {"taken out by its number", TakeOut},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
    B->SetCachedUpdates(true);
    A->Open();
    B->Open();
    ASSERT_TRUE(B->Locate(u"ID", Variant(Integer(2)), {}));
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    B->Post();
    ASSERT_TRUE(A->Locate(u"ID", Variant(Integer(2)), {}));
    A->Delete();
    Listed(B);  // the visit that finds row 2 gone
    ASSERT_TRUE(B->Locate(u"ID", Variant(Integer(2)), {}));
    // The revert moves the current row off its gone row; that move refused, the row stays
    // current, still to be read.
    B->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
    EXPECT_EQ(Raised([&] { B->RevertRecord(); }), "scroll refused");
    B->SetBeforeScroll(nullptr);
    ASSERT_EQ(Where(B), "2");
    const Integer Row = B->GetRowNum();
    int Before = 0, After = 0;
    B->SetBeforeScroll([&](TDA_Dataset*) {
      if (Before++ == 0) B->SetRowNum(Row);
    });
    B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
    bool Answer = false;
    EXPECT_EQ(Raised([&] {
                if (C.Step == BufferOnto)
                  B->SetBufferRowNum(Row);
                else
                  Answer = B->DeleteBufferRowNum(Row);
              }),
              NoException);
    scrollevents::Drop(B);
    if (C.Step == TakeOut) EXPECT_TRUE(Answer);
    EXPECT_EQ(Before, 1);
    EXPECT_EQ(After, 1);
    EXPECT_EQ(Where(B), "3");
    EXPECT_EQ(B->GetRowNum(), Row);
    EXPECT_EQ(Listed(B), "1:a,3:c,");
    EXPECT_EQ(B->RecordCount(), 2);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

}  // namespace
