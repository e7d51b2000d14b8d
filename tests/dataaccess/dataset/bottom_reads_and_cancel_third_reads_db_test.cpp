// Rows kept for a cached edit read again from the bottom, the top and the middle, also when the
// server moved them elsewhere in the order; and what a Cancel, a Post and a Delete of a one-way
// dataset do when a consumer raises on the changes they held back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;

std::string Here(TDA_Dataset* D) {
  if (D->Eof() && D->Bof()) return "none";
  if (D->Eof()) return "eof";
  if (D->Bof()) return "bof";
  return StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
         StringToUtf8(D->FieldByName(u"NAME")->GetAsString());
}

// The rows walked up from Last, listed top down.
std::string WalkedUp(TDA_Dataset* D) {
  std::string Up;
  Integer Guard = 0;
  for (D->Last(); !D->Bof() && Guard < 20; D->Prior(), ++Guard) Up = Here(D) + "," + Up;
  return Up;
}

// Rows edited in the cache (reached from Last by Prior), rows the server moves (ID, its new SK),
// how often the rows are read again, and the rows listed then.
struct TMovedCase {
  const char* Name;
  std::vector<Integer> Edited;
  std::vector<std::pair<Integer, Integer>> Moves;
  int Refreshes;
  const char* Rows;
};

class KeptRowsMovedDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE WM (ID INTEGER NOT NULL PRIMARY KEY, SK INTEGER, NAME VARCHAR(20));";
    for (int i = 1; i <= 5; ++i)
      S += "INSERT INTO WM VALUES (" + std::to_string(i) + ", " + std::to_string(i * 10) + ", 'n" +
           std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  // A cached live query over WM ordered by SK, ID, reading its rows from where it is asked to
  // (the ordering link by SK with the row-number parameter): Last reads them from the bottom.
  TDA_Query* Window() {
    TDA_Query* Q = NewQuery(u"SELECT ID, SK, NAME FROM WM");
    Q->KeyLinks()->SetText(u"WM.ID");
    Q->SetRequestLive(true);
    Q->GetEditSQL()->SetText(u"UPDATE WM SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO WM (ID, SK, NAME) VALUES (:ID, :SK, :NAME)");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM WM WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    Q->OrderingItems()->SetText(u"By=SK, ID");
    Q->OrderingLinks()->SetText(u"SK=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"SK", u"POS", true);
    Q->SetOrderingLinkName(u"SK");
    Q->SetOrderingItemNo(1);
    return Q;
  }
  void ExpectEachRowOnce(const TMovedCase& C);
  void ExpectFirstGoneRowFirst(bool Visited);
  static void EditHere(TDA_Dataset* D) {
    const std::string Id = StringToUtf8(D->FieldByName(u"ID")->GetAsString());
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Utf8ToString("e" + Id));
    D->Post();
  }
};

}  // namespace

// Read from the bottom (Last, rows reached by Prior) or from the top (rows reached by Next),
// rows are edited in the cache; the server may then give some of them another place in the
// order (another user's edit of the sort column), and the rows are read again (one refresh or
// two). Each row is listed once, in the server's order, with the user's pending edit: walked up
// from Last, walked from the top, and read from the middle (a locate of the second row from the
// far end, then Prior and on down to the end).
void KeptRowsMovedDbTest::ExpectEachRowOnce(const TMovedCase& C) {
  for (const bool FromTop : {false, true}) {
    SCOPED_TRACE(std::string(C.Name) + (FromTop ? ", read from the top" : ", from the bottom"));
    TDA_Query* Q = Window();
    Q->Open();
    if (FromTop) {
      std::vector<Integer> Up(C.Edited.rbegin(), C.Edited.rend());
      for (const Integer Id : Up) {
        while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() < Id) Q->Next();
        ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Id);
        EditHere(Q);
      }
    } else {
      Q->Last();
      ASSERT_EQ(Here(Q), "5:n5");
      for (const Integer Id : C.Edited) {
        while (!Q->Bof() && Q->FieldByName(u"ID")->GetAsInteger() > Id) Q->Prior();
        ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Id);
        EditHere(Q);
      }
    }
    for (const auto& [Id, Sk] : C.Moves)
      Run(u"UPDATE WM SET SK = " + IntToStr(Sk) + u" WHERE ID = " + IntToStr(Id));
    const std::string Rows = C.Rows;
    const std::string First = Rows.substr(0, Rows.find(','));
    const std::string Second =
        Rows.substr(First.size() + 1, Rows.find(',', First.size() + 1) - First.size() - 1);
    const std::string Failed = Raised([&] {
      for (int i = 0; i < C.Refreshes; ++i) Q->Refresh();
      EXPECT_EQ(WalkedUp(Q), Rows) << "walked up from Last";
      EXPECT_EQ(Listed(Q), Rows) << "walked from the top";
      EXPECT_EQ(Q->RecordCount(), 5);
      Q->Refresh();
      Q->Last();
      ASSERT_TRUE(Q->Locate(u"ID", Variant(std::stoi(Second.substr(0, Second.find(':')))), {}));
      EXPECT_EQ(Here(Q), Second);
      Q->Prior();
      EXPECT_EQ(Here(Q), First);
      std::string Down;
      for (Integer Guard = 0; !Q->Eof() && Guard < 20; Q->Next(), ++Guard) Down += Here(Q) + ",";
      EXPECT_EQ(Down, Rows) << "read from the middle";
    });
    EXPECT_EQ(Failed, NoException);
    Q->CancelUpdates();
    delete Q;
    Tr->Rollback();
  }
}

// Two kept rows side by side, read again twice, stay in their places.
TEST_F(KeptRowsMovedDbTest, TwoKeptRowsSideBySideReadAgainTwiceStayInTheirPlaces) {
  ExpectEachRowOnce(
      {"two kept rows side by side, refreshed twice", {5, 4}, {}, 2, "1:n1,2:n2,3:n3,4:e4,5:e5,"});
}

// A kept row the server moved up or down in the order, or a row moved past kept rows.
TEST_F(KeptRowsMovedDbTest, AKeptEditTheServerMovedIsListedOnceInItsNewPlace) {
  const TMovedCase Cases[] = {
      {"the row before the last moved first", {4}, {{4, 5}}, 1, "4:e4,1:n1,2:n2,3:n3,5:n5,"},
      {"the last row moved first", {5}, {{5, 5}}, 1, "5:e5,1:n1,2:n2,3:n3,4:n4,"},
      {"a middle row moved last", {5, 4, 3}, {{3, 60}}, 1, "1:n1,2:n2,4:e4,5:e5,3:e3,"},
      {"the last row moved to the middle", {5}, {{5, 25}}, 1, "1:n1,2:n2,5:e5,3:n3,4:n4,"},
      {"two kept rows side by side, one moved first, refreshed twice",
       {5, 4},
       {{4, 5}},
       2,
       "4:e4,1:n1,2:n2,3:n3,5:e5,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectEachRowOnce(C);
  }
}

// Read from the bottom up to the beginning and walked down again, First numbers the rows from the
// first (as a read from the top does): numbered from the end, the first row was row -4.
TEST_F(KeptRowsMovedDbTest, FirstOnRowsReadFromTheBottomToTheBeginningNumbersThemFromTheFirst) {
  for (const int Down : {1, 3}) {
    SCOPED_TRACE(Down);
    TDA_Query* Q = Window();
    Q->Open();
    Q->Last();
    EXPECT_EQ(Here(Q), "5:n5");
    while (!Q->Bof()) Q->Prior();
    for (int i = 0; i < Down; ++i) Q->Next();
    Q->First();
    EXPECT_EQ(Here(Q), "1:n1");
    EXPECT_EQ(Q->GetRecNo(), 1);
    Q->Next();
    EXPECT_EQ(Q->GetRecNo(), 2);
    Q->SetRecNo(4);
    EXPECT_EQ(Here(Q), "4:n4");
    Q->Prior();
    EXPECT_EQ(Q->GetRecNo(), 3);
    EXPECT_EQ(Q->RecordCount(), 5);
    Q->Last();
    EXPECT_EQ(Here(Q), "5:n5");
    delete Q;
  }
}

// Edited in the cache, then moved up past two rows by another writer: found again from the
// middle (a locate of it, then Prior), it stands in its new place, also when it was edited on a
// walk from the top (the cache still holds the ordering value it had then).
TEST_F(KeptRowsMovedDbTest, AKeptEditMovedUpPastTwoRowsIsFoundFromTheMiddleInItsNewPlace) {
  ExpectEachRowOnce({"the row before the last moved up by two",
                     {4},
                     {{4, 15}},
                     1,
                     "1:n1,4:e4,2:n2,3:n3,5:n5,"});
}

// Edited on a walk from the top and found again from the middle straight away (Last, a locate of
// it, then Prior and on down to the end), with no refresh in between: the rows above it are those
// the server orders before it, whatever its cached record says: another writer moved it (by two
// rows up, to the top, down past a row) or the user's pending edit gave it another ordering value
// (which the server does not know yet). Read on from its cached value, the window skipped the
// rows between or listed a row twice.
TEST_F(KeptRowsMovedDbTest, AKeptEditFoundFromTheMiddleHasTheRowsTheServerOrdersBeforeIt) {
  struct TCase {
    const char* Name;
    Integer Id;
    Integer ServerSk;   // its new place on the server, 0: not moved
    Integer CachedSk;   // its ordering value changed in the cache, 0: not changed
    const char* Above;  // the row Prior lands on
    const char* Down;   // walked down from there
  };
  const TCase Cases[] = {
      {"moved up by two", 4, 15, 0, "1:n1", "1:n1,4:e4,2:n2,3:n3,5:n5,"},
      {"moved to the top", 4, 5, 0, "bof", "4:e4,1:n1,2:n2,3:n3,5:n5,"},
      {"moved down past a row", 2, 35, 0, "3:n3", "3:n3,2:e2,4:n4,5:n5,"},
      {"not moved, its ordering value changed in the cache", 4, 0, 5, "3:n3", "3:n3,4:e4,5:n5,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = Window();
    Q->Open();
    while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() < C.Id) Q->Next();
    ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Id);
    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(Utf8ToString("e" + std::to_string(C.Id)));
    if (C.CachedSk) Q->FieldByName(u"SK")->SetAsInteger(C.CachedSk);
    Q->Post();
    if (C.ServerSk)
      Run(u"UPDATE WM SET SK = " + IntToStr(C.ServerSk) + u" WHERE ID = " + IntToStr(C.Id));
    const std::string Failed = Raised([&] {
      Q->Last();
      ASSERT_TRUE(Q->Locate(u"ID", Variant(C.Id), {}));
      const std::string Id = std::to_string(C.Id);
      EXPECT_EQ(Here(Q), Id + ":e" + Id);
      Q->Prior();
      EXPECT_EQ(Here(Q), C.Above);
      if (Q->Bof()) Q->Next();
      std::string Down;
      for (Integer Guard = 0; !Q->Eof() && Guard < 20; Q->Next(), ++Guard) Down += Here(Q) + ",";
      EXPECT_EQ(Down, C.Down) << "read from the middle";
    });
    EXPECT_EQ(Failed, NoException);
    Q->CancelUpdates();
    delete Q;
    Tr->Rollback();
  }
}

// The first row kept for a pending edit, its server row deleted by another writer, read again
// from the middle (a window opened at a refine value): once the window has read both ends it
// stands first, where a read from the top or the bottom puts it, not after the last row; walked
// up to the beginning and down again, with Last and First, and counted.
void KeptRowsMovedDbTest::ExpectFirstGoneRowFirst(bool Visited) {
  // Counted first (both ends read before any walk), or walked down to the end first.
  for (const bool DownFirst : {false, true}) {
    SCOPED_TRACE(DownFirst ? "walked down to the end first" : "counted first");
    TDA_Query* Q = Window();
    Q->Open();
    ASSERT_EQ(Here(Q), "1:n1");
    EditHere(Q);
    Run(u"DELETE FROM WM WHERE ID = 1");
    if (Visited) {
      Q->InvalidateRows();
      ASSERT_EQ(Here(Q), "1:e1");
    }
    const std::string Failed = Raised([&] {
      Q->SetOrderingRefineStr(u"'30'");
      if (DownFirst)
        for (Integer Guard = 0; !Q->Eof() && Guard < 20; ++Guard) Q->Next();
      EXPECT_EQ(Q->RecordCount(), 5);
      while (!Q->Bof()) Q->Prior();
      std::string Down;
      bool Numbered = true;
      for (Integer Above = 0, Guard = 0; (Q->Next(), !Q->Eof()) && Guard < 20; ++Guard) {
        if (Guard > 0 && Q->GetRecNo() != Above + 1) Numbered = false;
        Above = Q->GetRecNo();
        Down += Here(Q) + ",";
      }
      EXPECT_EQ(Down, "1:e1,2:n2,3:n3,4:n4,5:n5,") << "walked up to the beginning and down";
      EXPECT_TRUE(Numbered) << "row numbers skip or repeat";
      Q->Last();
      EXPECT_EQ(Here(Q), "5:n5");
      Q->First();
      EXPECT_EQ(Here(Q), "1:e1");
    });
    EXPECT_EQ(Failed, NoException);
    Q->CancelUpdates();
    delete Q;
    Tr->Rollback();
  }
}

TEST_F(KeptRowsMovedDbTest, TheFirstRowKeptForAnEditAndGoneIsFirstReadFromTheMiddle) {
  ExpectFirstGoneRowFirst(false);
}

// The same once a visit has found the row gone (it waits as a found-gone row, not as an edit the
// read settles).
TEST_F(KeptRowsMovedDbTest, TheFirstRowFoundGoneByAVisitIsFirstReadFromTheMiddle) {
  ExpectFirstGoneRowFirst(true);
}

// A new row put above the first row the dataset had read, when the rows were read from the
// bottom (Last, and Last then Prior) or from the middle (a window opened at a refine value), so
// that the row before it was never read; posted to the cache and applied with the transaction
// left open, then rolled back: plainly (the dataset closed, then opened again) or retaining (the
// rows read again in the transaction). Pending again, it is listed where it stood, right above
// the row it stood before, and counted once, as for rows read from the top; also with a filter
// hiding a row the read from the bottom passed on its way up, and when the user deleted the row
// it stood above (the delete applied and rolled back with it, hidden again).
TEST_F(KeptRowsMovedDbTest, ANewRowAboveTheFirstRowReadIsBackThereAfterARollback) {
  enum class TReach { Last, LastThenPrior, Window, Top };
  const struct {
    const char* Name;
    TReach Reach;
    const char* At;     // the row the new row is put above
    Integer Sk;         // the new row's place in the order
    Integer Filtered;   // the row a filter hides, 0: none
    Integer Deleted;    // the row below it the user deletes after the insert, 0: none
    const char* Rows;
  } Cases[] = {
      {"read from the bottom, above its only row", TReach::Last, "5:n5", 45, 0, 0,
       "1:n1,2:n2,3:n3,4:n4,6:new,5:n5,"},
      {"read from the bottom, above its first row", TReach::LastThenPrior, "4:n4", 35, 0, 0,
       "1:n1,2:n2,3:n3,6:new,4:n4,5:n5,"},
      {"a window read from the middle, above its first row", TReach::Window, "4:n4", 35, 0, 0,
       "1:n1,2:n2,3:n3,6:new,4:n4,5:n5,"},
      {"read from the top", TReach::Top, "4:n4", 35, 0, 0, "1:n1,2:n2,3:n3,6:new,4:n4,5:n5,"},
      {"read from the bottom past a row the filter hides", TReach::LastThenPrior, "3:n3", 25, 4, 0,
       "1:n1,2:n2,6:new,3:n3,5:n5,"},
      {"read from the bottom, the row below it deleted", TReach::LastThenPrior, "4:n4", 35, 0, 4,
       "1:n1,2:n2,3:n3,6:new,5:n5,"},
  };
  for (const auto& C : Cases)
    for (const bool Retaining : {false, true})
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE(std::string(C.Name) + (Retaining ? ", rolled back retaining" : ", rolled back") +
                     (WholeRows ? ", whole rows" : ", keys"));
        TDA_Query* Q = Window();
        Q->SetFetchWholeRows(WholeRows);
        if (C.Filtered) {
          const Integer Hidden = C.Filtered;
          Q->SetOnFilterRecord([Hidden](TDA_Dataset*, TDA_Row* R, bool& Accept) {
            Accept = R->ByName(u"ID")->GetAsInteger() != Hidden;
          });
          Q->SetFiltered(true);
        }
        Q->Open();
        const std::string Failed = Raised([&] {
          switch (C.Reach) {
            case TReach::Last: Q->Last(); break;
            case TReach::LastThenPrior:
              Q->Last();
              Q->Prior();
              break;
            case TReach::Window:
              Q->SetOrderingRefineStr(u"'40'");
              Q->Next();  // the window opens before its first row
              break;
            case TReach::Top:
              while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() < 4) Q->Next();
              break;
          }
          ASSERT_EQ(Here(Q), C.At);
          Q->Insert();
          Q->FieldByName(u"ID")->SetAsInteger(6);
          Q->FieldByName(u"SK")->SetAsInteger(C.Sk);
          Q->FieldByName(u"NAME")->SetAsString(u"new");
          Q->Post();
          if (C.Deleted) {
            Q->Next();
            ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Deleted);
            Q->Delete();
          }
          Q->ApplyUpdates();
          if (Retaining) {
            Tr->RollbackRetaining();
          } else {
            Tr->Rollback();
            if (!Q->Active()) Q->Open();
          }
          EXPECT_EQ(Q->CachedInsertCount(), 1);
          EXPECT_EQ(Q->CachedInsertAppliedCount(), 0);
          EXPECT_EQ(Listed(Q), C.Rows);
          Integer Count = 0;
          for (const char* R = C.Rows; *R; ++R) Count += *R == ',';
          EXPECT_EQ(Q->RecordCount(), Count);
        });
        EXPECT_EQ(Failed, NoException);
        Q->CancelUpdates();
        delete Q;
        Tr->Rollback();
      }
}

namespace {

std::string StateName(TDA_DatasetState S) {
  switch (S) {
    case dssBrowse: return "browse";
    case dssEdit: return "edit";
    case dssInsert: return "insert";
    default: return "other";
  }
}

// A one-way live query over OT with a consumer that refuses (raises) the data change it hears
// when the dataset is back in browse after an edit step.
class OneWayRefusingConsumerDbTest : public testsupport::ReportingQueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE OT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO OT VALUES (10, 'a');"
                              "INSERT INTO OT VALUES (20, 'b');"
                              "INSERT INTO OT VALUES (30, 'c');"});
  }
  void SetUp() override {
    testsupport::ReportingQueryDbTest::SetUp();
    Q = NewQuery(u"SELECT ID, NAME FROM OT ORDER BY ID");
    Q->KeyLinks()->SetText(u"OT.ID");
    Q->SetRequestLive(true);
    Q->GetEditSQL()->SetText(u"UPDATE OT SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM OT WHERE ID = :OLD_ID");
    Q->SetUnidirectional(true);
    S = new TDA_DataSource(Session);
    S->SetDataset(Q);
    L = new TDA_DataLink(Session);
    L->SetDataSource(S);
    L->SetOnDataChange([this](TDA_DataLink*, TDA_DataSource*, TDA_Column* Col) {
      if (Col || !Refuse || Q->State() != dssBrowse) return;
      Heard += "data " + StateName(Q->State()) + ":" +
               StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()) + ",";
      throw Exception(u"the consumer refused the row");
    });
  }
  void TearDown() override {
    Refuse = false;
    delete L;
    delete S;
    delete Q;
    testsupport::ReportingQueryDbTest::TearDown();
  }
  // The row's name on the server, empty when it is gone.
  String ServerName(Integer Id) {
    TDA_Query* R = NewQuery(u"SELECT NAME FROM OT WHERE ID = " + IntToStr(Id));
    R->Open();
    const String N = R->Eof() ? String() : R->FieldByName(u"NAME")->GetAsString();
    delete R;
    return N;
  }
  TDA_Query* Q = nullptr;
  TDA_DataSource* S = nullptr;
  TDA_DataLink* L = nullptr;
  bool Refuse = false;
  std::string Heard;
};

}  // namespace

// Cancel: the row is already back to its values when the consumer hears it; its refusal goes to
// the session's report, the cancel does not raise, and the dataset rests in browse on the row
// with its old values, able to edit and move on.
TEST_F(OneWayRefusingConsumerDbTest, ARefusalOfACancelsChangeIsReportedAndTheCancelEndsInBrowse) {
  Q->Open();
  Q->Next();
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"x");
  Refuse = true;
  EXPECT_EQ(Raised([&] { Q->Cancel(); }), NoException);
  Refuse = false;
  EXPECT_EQ(Heard, "data browse:b,");
  ASSERT_EQ(Handler->Reported.size(), 1u);
  EXPECT_EQ(StringToUtf8(Handler->Reported[0]), "the consumer refused the row");
  EXPECT_EQ(Q->State(), dssBrowse);
  EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"b");
  EXPECT_FALSE(Q->GetModified());
  Q->Next();
  EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 30);
}

// Post and Delete (a post of its own): the row is written and the dataset rests in browse before
// the consumer hears it; its refusal reaches the caller (nothing swallows it), and the after-post
// step ran.
TEST_F(OneWayRefusingConsumerDbTest, ARefusalOfAPostsChangeReachesTheCallerWithTheRowWritten) {
  const struct {
    const char* What;
    bool Delete;
    const char* Heard;
    const Char* OnServer;
  } Cases[] = {
      {"post of an edit", false, "data browse:x,", u"x"},
      {"delete", true, "data browse:,", u""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Heard.clear();
    Handler->Reported.clear();
    Q->Open();
    Q->Next();
    if (!C.Delete) {
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"x");
    }
    bool AfterPost = false;
    Q->SetAfterPost([&](TDA_Dataset*) { AfterPost = true; });
    Refuse = true;
    EXPECT_EQ(Raised([&] {
                if (C.Delete)
                  Q->Delete();
                else
                  Q->Post();
              }),
              "the consumer refused the row");
    Refuse = false;
    Q->SetAfterPost(nullptr);
    EXPECT_EQ(Heard, C.Heard);
    EXPECT_TRUE(Handler->Reported.empty());
    EXPECT_TRUE(AfterPost);
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_EQ(ServerName(20), String(C.OnServer));
    Q->Next();
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 30);
    Q->Close();
    Tr->Rollback();
  }
}

// A consumer that frees the dataset on the change a Cancel held back and then raises: the
// cancel touches nothing of the freed dataset, and the error is not lost (it reaches the caller,
// or the report).
TEST_F(OneWayRefusingConsumerDbTest, AConsumerFreeingTheDatasetAndRefusingTheCancelsChange) {
  Q->Open();
  Q->Next();
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"x");
  L->SetOnDataChange([this](TDA_DataLink*, TDA_DataSource*, TDA_Column* Col) {
    if (Col || !Refuse || !Q || Q->State() != dssBrowse) return;
    TDA_Query* Gone = std::exchange(Q, nullptr);
    delete Gone;
    throw Exception(u"the consumer refused the row");
  });
  Refuse = true;
  const std::string Seen = Raised([&] {
    TDA_Query* D = Q;
    D->Cancel();
  });
  Refuse = false;
  EXPECT_EQ(Q, nullptr);
  EXPECT_TRUE(Seen == "the consumer refused the row" ||
              (Seen == NoException && Handler->Reported.size() == 1u))
      << Seen;
}
