// Rows of a cached query read as a user reads them while another writer moves or deletes rows:
// a one-way walk whose last rows the filter hides or the cache deleted, a one-way cursor's
// applied new row that stood first, rolled back, a window read on upwards past a first row
// another writer moved up, a new row behind a row below a window's start, and a kept edit moved
// up read from the bottom with a new row behind it.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "chain_fixtures.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using rowwalks::GoTo;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;

using windowfixtures::Here;
using windowfixtures::TWalk;
using windowfixtures::WalkUp;

// FA: rows 10, 20, ..., 100 named n10 ... n100.
std::string FaScript() {
  std::string S = "CREATE TABLE FA (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
  for (int i = 10; i <= 100; i += 10)
    S += "INSERT INTO FA VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
  return S;
}

class NodeListSixthReadsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = windowfixtures::WindowScript()}); }
};

class OneWaySixthReadsDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = FaScript()}); }
  // A one-way cached live query over FA ordered by ID.
  TDA_Query* NewOneWay(bool WholeRows) {
    TDA_Query* Q = Cached(u"FA", {u"ID", u"NAME"}, WholeRows);
    Q->SetUnidirectional(true);
    return Q;
  }
  // A new row of this ID and NAME inserted ahead of row Before.
  static void InsertBefore(TDA_Dataset* D, Integer Before, Integer Id, const String& Name) {
    ASSERT_TRUE(GoTo(D, Before)) << "row " << Before;
    D->Insert();
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  // A one-way walk with Next from First (at most 20 steps): FA's rows but those in Without,
  // each once, the last one numbered as the count of them, and the walk past the end.
  static void ExpectWalkedOnce(TDA_Query* Q, const std::set<Integer>& Without) {
    std::string Rows;
    Integer Steps = 0, Last = 0;
    for (Q->First(); !Q->Eof() && !Q->Bof() && Steps < 20; Q->Next(), ++Steps) {
      Rows += Here(Q) + ",";
      Last = Q->GetRecNo();
    }
    EXPECT_EQ(Rows, Seeded("", Without));
    EXPECT_EQ(Last, static_cast<Integer>(10 - Without.size())) << "the last row's number";
    EXPECT_TRUE(Q->Eof());
  }
  // FA's rows "ID:NAME," from 10 to 100, with Head ahead of them and the rows in Without left out.
  static std::string Seeded(const std::string& Head = "", const std::set<Integer>& Without = {}) {
    std::string S = Head;
    for (Integer i = 10; i <= 100; i += 10)
      if (!Without.count(i)) S += std::to_string(i) + ":n" + std::to_string(i) + ",";
    return S;
  }
};

}  // namespace

// A window read from the middle at row 50, whose key the user then edits in the cache (ID 55);
// another writer moves the row up (V 15), or leaves it. Read on upwards past it, the read goes
// on from the place the server gives the row, asked by the key the server knows it by: the row
// once, with the user's key, the other rows once each, counted as listed.
TEST_F(NodeListSixthReadsDbTest, AKeyEditedWindowFirstRowIsSoughtByItsOldKeyReadingOnUpwards) {
  for (const Integer V : {0, 15}) {
    SCOPED_TRACE(V ? "row 50 moved to V 15 on the server" : "row 50 not moved");
    EachMode([&](TDA_Query* Q) {
      ASSERT_NO_FATAL_FAILURE(WindowAt50(Q));
      Q->Edit();
      Q->FieldByName(u"ID")->SetAsInteger(55);
      Q->FieldByName(u"NAME")->SetAsString(u"e55");
      Q->Post();
      if (V) Run(u"UPDATE FR SET V = " + IntToStr(V) + u" WHERE ID = 50");
      ExpectOnceAmongTheOthers(Q, "55:e55,");
    });
  }
}

// A one-way walk with Next from First to the end, the filter hiding the last rows (and rows
// between): every shown row once, numbered one after another, then past the last row shown,
// never at the beginning too (as with nothing hidden). By a filter event and by a filter text
// kept in memory.
TEST_F(OneWaySixthReadsDbTest, AOneWayWalkEndingOnHiddenRowsStandsPastTheLastRowShown) {
  const struct {
    const char* Name;
    std::set<Integer> Hidden;
  } Cases[] = {
      {"nothing hidden", {}},
      {"the last row", {100}},
      {"the last three rows", {80, 90, 100}},
      {"rows between and the last two", {30, 40, 90, 100}},
      {"every row but the first", {20, 30, 40, 50, 60, 70, 80, 90, 100}},
  };
  for (const auto& C : Cases)
    for (const bool InMemory : {false, true})
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE(std::string(C.Name) + (InMemory ? ", filter text" : ", filter event") +
                     (WholeRows ? ", whole rows" : ", keys"));
        TDA_Query* Q = NewOneWay(WholeRows);
        const std::set<Integer> Hidden = C.Hidden;
        if (InMemory) {
          String Text = u"ID <> 0";
          for (const Integer Id : Hidden) Text += u" AND ID <> " + IntToStr(Id);
          Q->SetFilterInMemText(Text);
        } else {
          Q->SetOnFilterRecord([Hidden](TDA_Dataset*, TDA_Row* R, bool& Accept) {
            Accept = !Hidden.count(R->ByName(u"ID")->GetAsInteger());
          });
        }
        Q->SetFiltered(true);
        const std::string Failed = Raised([&] {
          Q->Open();
          ExpectWalkedOnce(Q, Hidden);
          EXPECT_FALSE(Q->Bof()) << "the walk ended at both ends";
        });
        EXPECT_EQ(Failed, NoException);
        Drop();
      }
}

// The same walk over rows deleted in the cache: the last rows (and rows between) deleted, then the
// rows read again from the first: every row left once, then past the last one, not at the
// beginning too. With no row left to show (every row deleted, or hidden by the filter) the
// cursor has no row: at the beginning and the end at once, as an empty cursor is.
TEST_F(OneWaySixthReadsDbTest, AOneWayWalkEndingOnRowsDeletedInTheCacheStandsPastTheLastRowLeft) {
  const std::set<Integer> Every = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  const struct {
    const char* Name;
    std::set<Integer> Deleted;
  } Cases[] = {
      {"the last row", {100}},
      {"the last three rows", {80, 90, 100}},
      {"rows between and the last two", {30, 40, 90, 100}},
      {"every row but the first", {20, 30, 40, 50, 60, 70, 80, 90, 100}},
      {"every row", Every},
  };
  for (const auto& C : Cases)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewOneWay(WholeRows);
      const bool None = C.Deleted.size() == Every.size();
      const std::string Failed = Raised([&] {
        Q->Open();
        for (const Integer Id : C.Deleted) {
          ASSERT_TRUE(GoTo(Q, Id)) << "row " << Id;
          Q->Delete();
        }
        ExpectWalkedOnce(Q, C.Deleted);
        EXPECT_EQ(Q->Bof(), None) << (None ? "no row, yet not at the beginning"
                                           : "the walk ended at both ends");
        EXPECT_EQ(Q->CachedDeleteCount(), static_cast<Integer>(C.Deleted.size()));
        // The rows shown were let go: no row behind the end, a step back stands at the beginning.
        if (!None) {
          Q->Prior();
          EXPECT_TRUE(Q->Bof());
          EXPECT_FALSE(Q->Eof());
        }
      });
      EXPECT_EQ(Failed, NoException);
      Drop();
    }
  // Every row hidden by the filter: no row shown, at both ends from the first.
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "filtered out, whole rows" : "filtered out, keys");
    TDA_Query* Q = NewOneWay(WholeRows);
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row*, bool& Accept) { Accept = false; });
    Q->SetFiltered(true);
    const std::string Failed = Raised([&] {
      Q->Open();
      Q->First();
      EXPECT_TRUE(Q->Eof());
      EXPECT_TRUE(Q->Bof());
    });
    EXPECT_EQ(Failed, NoException);
    Drop();
  }
}

// A new row that stood first, applied on a one-way cursor with the transaction left open, then
// rolled back (plain and retaining): it comes back first, where it stood, ahead of the server's
// first row; alone, and with a second applied new row behind it. The next apply writes each
// once.
TEST_F(OneWaySixthReadsDbTest, AnAppliedNewRowThatStoodFirstComesBackFirstAfterARollback) {
  const struct {
    const char* Name;
    std::function<void(TDA_Query*)> Add;
    const char* Head;
  } Cases[] = {
      {"one new row ahead of the first", [](TDA_Query* Q) { InsertBefore(Q, 10, 5, u"f"); },
       "5:f,"},
      {"two new rows ahead of the first",
       [](TDA_Query* Q) {
         InsertBefore(Q, 10, 6, u"g");
         InsertBefore(Q, 6, 5, u"f");
       },
       "5:f,6:g,"},
  };
  for (const auto& C : Cases)
    for (const bool Plain : {true, false})
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE(std::string(C.Name) + (Plain ? ", a rollback" : ", a retaining rollback") +
                     (WholeRows ? ", whole rows" : ", keys"));
        TDA_Query* Q = NewOneWay(WholeRows);
        const std::string Failed = Raised([&] {
          Q->Open();
          C.Add(Q);
          Q->ApplyUpdates();
          const std::string Shown = Seeded(C.Head);
          ASSERT_EQ(Listed(Q), Shown) << "before the rollback";
          Plain ? Tr->Rollback() : Tr->RollbackRetaining();
          if (!Q->Active()) Q->Open();
          EXPECT_EQ(Listed(Q), Shown) << "after the rollback";
          EXPECT_EQ(Listed(Q), Shown) << "read a second time";
          Q->ApplyUpdates();
          EXPECT_FALSE(Q->GetUpdatesPending());
          Tr->Commit();
          EXPECT_EQ(ServerRows(u"FA"), Shown) << "written once each";
        });
        EXPECT_EQ(Failed, NoException);
        Drop();
        ReseedRows(u"FA");
      }
}

// A window read from the middle at row 50, that row not edited; another writer moves it up
// (V 15, or to the top) or down past the rest (V 85). Read on upwards past it and down to the
// end: every row once, in the server's order where the reads reach it, counted as listed.
TEST_F(NodeListSixthReadsDbTest, AnUneditedWindowFirstRowMovedByAnotherWriterIsListedOnce) {
  for (const Integer V : {15, 5, 85}) {
    SCOPED_TRACE("row 50 moved to V " + std::to_string(V));
    EachMode([&](TDA_Query* Q) {
      ASSERT_NO_FATAL_FAILURE(WindowAt50(Q));
      Run(u"UPDATE FR SET V = " + IntToStr(V) + u" WHERE ID = 50");
      ExpectOnceAmongTheOthers(Q, "50:n50,");
    });
  }
}

// A new row put right behind row 60 (renamed in the cache and never visited again, or not
// edited); read again from the middle (a window at 30), walked from the window's start or down to
// the end before the beginning is read. The new row stays right behind row 60: with the row still
// on the server, and with the row deleted there by another writer (the edit kept where it stood).
TEST_F(NodeListSixthReadsDbTest, ANewRowBehindARowBelowTheWindowStartFollowsItReadFromTheMiddle) {
  const struct {
    const char* Name;
    bool Edited, Deleted;
  } Cases[] = {
      {"row 60 not edited", false, false},
      {"row 60 edited", true, false},
      {"row 60 edited, deleted on the server", true, true},
  };
  for (const bool EndFirst : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (EndFirst ? ", the end read first" : ""));
      EachMode([&](TDA_Query* Q) {
        if (C.Edited) {
          Go(Q, 60);
          Rename(Q, u"e60");
        }
        Go(Q, 70);
        Add(Q, 65, 65, u"new");
        if (C.Deleted) Run(u"DELETE FROM FR WHERE ID = 60");
        Q->SetOrderingRefineStr(u"'30'");
        if (EndFirst)
          for (Integer Guard = 0; !Q->Eof() && Guard < 20; ++Guard) Q->Next();
        ExpectListed(Q, std::string("10:n10,20:n20,30:n30,40:n40,50:n50,") +
                            (C.Edited ? "60:e60," : "60:n60,") + "65:new,70:n70,80:n80,");
      });
    }
}

// Row 40 renamed in the cache with a row behind it: a new row, or row 50 renamed as well and
// deleted on the server by another writer; another writer then moves row 40 up (V 15). Read
// again from the top and from the bottom (Last), the kept row stands where the server's order
// puts it and the row behind it stays right behind it, as the same rows read from the top list
// them.
TEST_F(NodeListSixthReadsDbTest, AKeptEditMovedUpReadFromTheBottomTakesTheNewRowBehindItAlong) {
  const struct {
    const char* Name;
    bool NewRow;
    const char* Want;
  } Cases[] = {
      {"a new row behind it", true,
       "10:n10,40:e40,45:new,20:n20,30:n30,50:n50,60:n60,70:n70,80:n80,"},
      {"a found-gone kept edit behind it", false,
       "10:n10,40:e40,50:e50,20:n20,30:n30,60:n60,70:n70,80:n80,"},
  };
  for (const auto& C : Cases)
    for (const bool FromBottom : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) +
                   (FromBottom ? ", read from the bottom" : ", read from the top"));
      EachMode([&](TDA_Query* Q) {
        Go(Q, 40);
        Rename(Q, u"e40");
        Go(Q, 50);
        if (C.NewRow) {
          Add(Q, 45, 45, u"new");
        } else {
          Rename(Q, u"e50");
          Run(u"DELETE FROM FR WHERE ID = 50");
        }
        Run(u"UPDATE FR SET V = 15 WHERE ID = 40");
        Q->Close();
        Q->Open();
        if (FromBottom) {
          Q->Last();
          const TWalk Up = WalkUp(Q);
          EXPECT_EQ(Up.Rows, C.Want) << "walked up from Last";
          EXPECT_TRUE(Up.Numbered) << "walked up from Last";
        }
        ExpectListed(Q, C.Want);
      });
    }
}

// A new row put right behind a row above a window's start (the row right before it, or one
// further up), read again from the middle (a window at 50), walked from the window's start or
// down to the end before the beginning is read: the new row stays right behind its row, which
// the rows read upwards bring. A new row appended after the last row stays last.
TEST_F(NodeListSixthReadsDbTest, ANewRowBehindARowAboveTheWindowStartFollowsItReadFromTheMiddle) {
  const struct {
    const char* Name;
    Integer Before, Id;  // inserted before row Before (0: appended after the last row)
    const char* Want;
  } Cases[] = {
      {"behind the row right before the window", 50, 45,
       "10:n10,20:n20,30:n30,40:n40,45:new,50:n50,60:n60,70:n70,80:n80,"},
      {"behind a row further up", 20, 15,
       "10:n10,15:new,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"after the last row", 0, 85,
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,85:new,"},
  };
  for (const bool EndFirst : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (EndFirst ? ", the end read first" : ""));
      EachMode([&](TDA_Query* Q) {
        if (C.Before) {
          Go(Q, C.Before);
        } else {
          Q->Last();
          Q->Append();
          Q->FieldByName(u"ID")->SetAsInteger(C.Id);
          Q->FieldByName(u"V")->SetAsInteger(C.Id);
          Q->FieldByName(u"NAME")->SetAsString(u"new");
          Q->Post();
        }
        if (C.Before) Add(Q, C.Id, C.Id, u"new");
        Q->SetOrderingRefineStr(u"'50'");
        if (EndFirst)
          for (Integer Guard = 0; !Q->Eof() && Guard < 20; ++Guard) Q->Next();
        ExpectListed(Q, C.Want);
      });
    }
}
