// A window read from the middle (an open with a refine value) while another writer moves rows up
// past the window's start, with the user's new rows and kept edits waiting for the rows they
// followed: every row once, each new row right behind its row, the moves and counts of the
// dataset agreeing with the walk, and an apply afterwards writing each change once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using rowwalks::Here;
using windowfixtures::TWalk;
using windowfixtures::WalkWindow;

class WindowPlacingReadsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = windowfixtures::WindowScript()}); }
  // Steps on a fresh query of each fetch mode, reading from where it is asked; the cache and the
  // server's rows are taken back after it.
  void EachMode(const std::function<void(TDA_Query*)>& Steps) {
    EachQuery({true}, [&](TDA_Query* Q, bool) { Steps(Q); });
  }
  // The server's rows of FR as "ID:NAME," in the order of V, then ID.
  std::string ServerRows() {
    TDA_Query* S = NewQuery(u"SELECT ID, NAME FROM FR ORDER BY V, ID");
    std::string Rows;
    S->Open();
    for (S->First(); !S->Eof(); S->Next()) Rows += Here(S) + ",";
    delete S;
    return Rows;
  }
  // Each "ID:" of a listing, once, and the rest of the listing with Row taken out.
  static std::string Without(std::string Rows, const std::string& Row) {
    const auto At = Rows.find(Row);
    if (At != std::string::npos) Rows.erase(At, Row.size());
    return Rows;
  }
  static Integer Occurs(const std::string& Rows, Integer Id) {
    Integer N = 0;
    const std::string Key = std::to_string(Id) + ":";
    for (std::string::size_type At = 0; At < Rows.size();) {
      if (Rows.compare(At, Key.size(), Key) == 0) ++N;
      At = Rows.find(',', At);
      if (At == std::string::npos) break;
      ++At;
    }
    return N;
  }
  // The row listed right before the row of this ID in a "ID:NAME," listing ("bof" when first).
  static std::string RowBefore(const std::string& Rows, Integer Id) {
    std::string Before = "bof";
    for (std::string::size_type At = 0; At < Rows.size();) {
      const auto End = Rows.find(',', At);
      const std::string Row = Rows.substr(At, End - At);
      if (Row.compare(0, std::to_string(Id).size() + 1, std::to_string(Id) + ":") == 0) return Before;
      Before = Row;
      At = End + 1;
    }
    return "none";
  }
  // The rows a window read from the middle lists, walked, counted, numbered one after another;
  // then a Locate of Sought (the row before it its neighbour), First and Last, each followed by a
  // walk from where it stands listing the same rows (after Last in any order: read from the
  // bottom, the rows waiting for their rows come back at the end).
  static void ExpectWindow(TDA_Query* Q, const std::string& Want, Integer Sought) {
    EXPECT_EQ(WalkWindow(Q).Rows, Want);
    EXPECT_EQ(Q->RecordCount(), windowfixtures::RowsIn(Want));
    ASSERT_TRUE(Q->Locate(u"ID", Variant(Sought), {})) << Sought;
    EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Sought);
    Q->Prior();
    EXPECT_EQ(Here(Q), RowBefore(Want, Sought)) << "before the row located";
    Q->First();
    EXPECT_EQ(Here(Q), Want.substr(0, Want.find(','))) << "on First";
    TWalk W = WalkWindow(Q);
    EXPECT_EQ(W.Rows, Want) << "walked after First";
    EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat after First";
    Q->Last();
    W = WalkWindow(Q);
    EXPECT_EQ(Sorted(W.Rows), Sorted(Want)) << "walked after Last: " << W.Rows;
    EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat after Last";
    EXPECT_EQ(Q->RecordCount(), windowfixtures::RowsIn(Want));
  }
  static std::string Sorted(const std::string& Rows) {
    std::vector<std::string> Each;
    for (std::string::size_type At = 0; At < Rows.size();) {
      const auto End = Rows.find(',', At);
      Each.push_back(Rows.substr(At, End - At));
      At = End + 1;
    }
    std::sort(Each.begin(), Each.end());
    std::string S;
    for (const auto& R : Each) S += R + ",";
    return S;
  }
  // The window at 50 opened, moved onto its rows down to Down (reading them), then the walk.
  static void OpenWindow(TDA_Query* Q, Integer Down) {
    Q->SetOrderingRefineStr(u"'50'");
    for (Integer Guard = 0; Guard < 10 && !Q->Eof(); ++Guard) {
      Q->Next();
      if (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() == Down) break;
    }
  }
};

}  // namespace

// New rows waiting for the rows they followed, read again from the middle (a window at 50), the
// end read first or not: each right behind its row, as a read from the top lists them; a Locate,
// First, Last and the count agree with the walk, and an apply afterwards writes each row once.
TEST_F(WindowPlacingReadsDbTest, NewRowsWaitingForTheirRowsReadFromTheMiddle) {
  const struct {
    const char* Name;
    std::function<void(TDA_Query*)> Setup;
    const char16_t* Filter;
    Integer Sought;
    const char* Want;
  } Cases[] = {
      {"two new rows in a chain behind a row above the window",
       [](TDA_Query* Q) {
         Go(Q, 50);
         Add(Q, 47, 47, u"b");
         Add(Q, 45, 45, u"a");  // before 47: 40, 45, 47
       },
       nullptr, 47, "10:n10,20:n20,30:n30,40:n40,45:a,47:b,50:n50,60:n60,70:n70,80:n80,"},
      {"a new row behind the window's first row",
       [](TDA_Query* Q) {
         Go(Q, 60);
         Add(Q, 55, 55, u"new");
       },
       nullptr, 55, "10:n10,20:n20,30:n30,40:n40,50:n50,55:new,60:n60,70:n70,80:n80,"},
      {"a new row behind a row above the window, filter on",
       [](TDA_Query* Q) {
         Go(Q, 40);
         Add(Q, 35, 35, u"new");
       },
       u"ID <> 20", 35, "10:n10,30:n30,35:new,40:n40,50:n50,60:n60,70:n70,80:n80,"},
  };
  for (const bool EndFirst : {false, true})
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (EndFirst ? ", the end read first" : ""));
      EachMode([&](TDA_Query* Q) {
        C.Setup(Q);
        if (C.Filter) {
          Q->SetFilterInMemText(C.Filter);
          Q->SetFiltered(true);
        }
        Q->SetOrderingRefineStr(u"'50'");
        if (EndFirst)
          for (Integer Guard = 0; !Q->Eof() && Guard < 20; ++Guard) Q->Next();
        ExpectWindow(Q, C.Want, C.Sought);
        Q->SetFiltered(false);
        Q->ApplyUpdates();
        EXPECT_FALSE(Q->GetUpdatesPending());
        std::string Server = C.Want;
        if (C.Filter) Server = "10:n10,20:n20," + Server.substr(std::string("10:n10,").size());
        EXPECT_EQ(ServerRows(), Server) << "written once each";
      });
    }
}

// Row 40 kept for an edit and deleted on the server by another writer, with a new row put right
// behind it or not, read again from the middle (a window at 50; row 30, the row 40 followed,
// above the window's start): the kept row last, the new row right behind it; a Locate, First,
// Last and the count agree with the walk.
TEST_F(WindowPlacingReadsDbTest, RowsBehindAGoneKeptEditAboveTheWindowReadFromTheMiddle) {
  for (const bool NewRow : {false, true})
    for (const bool EndFirst : {false, true}) {
      SCOPED_TRACE(std::string(NewRow ? "a new row behind it" : "no new row") +
                   (EndFirst ? ", the end read first" : ""));
      EachMode([&](TDA_Query* Q) {
        Go(Q, 40);
        Rename(Q, u"e40");
        if (NewRow) {
          Go(Q, 50);
          Add(Q, 45, 45, u"new");
        }
        Run(u"DELETE FROM FR WHERE ID = 40");
        Q->SetOrderingRefineStr(u"'50'");
        if (EndFirst)
          for (Integer Guard = 0; !Q->Eof() && Guard < 20; ++Guard) Q->Next();
        ExpectWindow(Q,
                     std::string("10:n10,20:n20,30:n30,50:n50,60:n60,70:n70,80:n80,40:e40,") +
                         (NewRow ? "45:new," : ""),
                     NewRow ? 45 : 40);
      });
    }
}

// A window over two ordering columns (V, then ID) read from the middle at (50, 50): a new row of
// the same V as the row it followed (ID 45, V 40) stays right behind that row above the window's
// start; the window's first row moved up by another writer is listed once; an apply writes the
// new row once.
TEST_F(WindowPlacingReadsDbTest, ATwoColumnWindowPlacesNewRowsAndMovedRowsOnce) {
  for (const bool Moved : {false, true})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(Moved ? "row 50 moved to V 15" : "nothing moved") +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows(Whole, true);
      Q->OrderingItems()->SetText(u"By=V, ID");
      Q->SetOrderingItemNo(1);
      const std::string Failed = rowwalks::Raised([&] {
        Q->Open();
        Go(Q, 50);
        Add(Q, 45, 40, u"new");
        Q->SetOrderingRefineStr(u"'50','50'");
        Q->Next();
        ASSERT_EQ(Here(Q), "50:n50");
        if (Moved) Run(u"UPDATE FR SET V = 15 WHERE ID = 50");
        const TWalk W = WalkWindow(Q);
        EXPECT_EQ(W.Rows, Moved ? "10:n10,50:n50,20:n20,30:n30,40:n40,45:new,60:n60,70:n70,80:n80,"
                                : "10:n10,20:n20,30:n30,40:n40,45:new,50:n50,60:n60,70:n70,80:n80,");
        EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
        EXPECT_EQ(Q->RecordCount(), 9);
        Q->ApplyUpdates();
        EXPECT_FALSE(Q->GetUpdatesPending());
        EXPECT_EQ(Occurs(ServerRows(), 45), 1) << ServerRows();
      });
      EXPECT_EQ(Failed, rowwalks::NoException);
      rowwalks::Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
}

// A row of a window read from the middle, read downwards (the first row, or one after it),
// moved up past the window's start by another writer, then the window read on upwards: the row
// once, every other row once, numbered, counted as listed; kept for an edit, with its edit.
TEST_F(WindowPlacingReadsDbTest, AWindowRowMovedUpByAnotherWriterIsListedOnce) {
  for (const Integer Moved : {50, 60, 70})
    for (const bool Edited : {false, true}) {
      SCOPED_TRACE("row " + std::to_string(Moved) + (Edited ? " edited" : " not edited"));
      EachMode([&](TDA_Query* Q) {
        if (Edited) {
          Go(Q, Moved);
          Rename(Q, u"e");
        }
        OpenWindow(Q, 70);
        Run(u"UPDATE FR SET V = 15 WHERE ID = " + IntToStr(Moved));
        const TWalk W = WalkWindow(Q);
        const std::string Row = std::to_string(Moved) + (Edited ? ":e," : ":n" + std::to_string(Moved) + ",");
        EXPECT_EQ(Occurs(W.Rows, Moved), 1) << W.Rows;
        EXPECT_NE(W.Rows.find(Row), std::string::npos) << W.Rows;
        EXPECT_EQ(Without(W.Rows, Row),
                  Without("10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,",
                          std::to_string(Moved) + ":n" + std::to_string(Moved) + ","))
            << W.Rows;
        EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
        EXPECT_EQ(Q->RecordCount(), 8);
      });
    }
}

// A window row with a new row put right behind it (the window's first row, or one after it),
// the row then moved up past the window's start by another writer: read on upwards, the new row
// goes along right behind it, the end of the rows read first or not.
TEST_F(WindowPlacingReadsDbTest, ANewRowBehindAWindowFirstRowMovedUpGoesAlong) {
  const struct {
    Integer Moved, New, Down;
    const char* Rest;  // the rows after the moved row and its new row
  } Cases[] = {
      {50, 55, 60, "20:n20,30:n30,40:n40,60:n60,70:n70,80:n80,"},
      {60, 65, 70, "20:n20,30:n30,40:n40,50:n50,70:n70,80:n80,"},
  };
  for (const auto& C : Cases)
    for (const bool EndFirst : {false, true})
      for (const bool Edited : {false, true}) {
        const std::string Id = std::to_string(C.Moved);
        SCOPED_TRACE("row " + Id + (Edited ? " edited" : " not edited") +
                     (EndFirst ? ", the end read first" : ""));
        EachMode([&](TDA_Query* Q) {
          if (Edited) {
            Go(Q, C.Moved);
            Rename(Q, u"e");
          }
          Go(Q, C.Moved + 10);
          Add(Q, C.New, C.New, u"new");
          OpenWindow(Q, C.Down);
          if (EndFirst)
            for (Integer Guard = 0; !Q->Eof() && Guard < 20; ++Guard) Q->Next();
          Run(u"UPDATE FR SET V = 15 WHERE ID = " + IntToStr(C.Moved));
          const TWalk W = WalkWindow(Q);
          EXPECT_EQ(W.Rows, "10:n10," + Id + (Edited ? ":e," : ":n" + Id + ",") +
                                std::to_string(C.New) + ":new," + C.Rest);
          EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
          EXPECT_EQ(Q->RecordCount(), 9);
        });
      }
}

// A window row after the first whose key the user edited in the cache (ID 60 made 63), before
// the window was read or in it, moved up past the window's start by another writer: the read on
// upwards brings it under the key the server knows it by; the row once, with the user's key and
// edit, counted once.
TEST_F(WindowPlacingReadsDbTest, AKeyEditedWindowRowMovedUpIsListedOnce) {
  for (const bool InWindow : {false, true}) {
    SCOPED_TRACE(InWindow ? "edited in the window" : "edited before the window");
    EachMode([&](TDA_Query* Q) {
      const auto EditKey = [&] {
        Q->Edit();
        Q->FieldByName(u"ID")->SetAsInteger(63);
        Q->FieldByName(u"NAME")->SetAsString(u"e63");
        Q->Post();
      };
      if (!InWindow) {
        Go(Q, 60);
        EditKey();
      }
      OpenWindow(Q, InWindow ? 60 : 70);
      if (InWindow) {
        ASSERT_EQ(Here(Q), "60:n60");
        EditKey();
        Q->Next();
      }
      Run(u"UPDATE FR SET V = 15 WHERE ID = 60");
      const TWalk W = WalkWindow(Q);
      EXPECT_EQ(Occurs(W.Rows, 63), 1) << W.Rows;
      EXPECT_EQ(Occurs(W.Rows, 60), 0) << W.Rows;
      EXPECT_EQ(Without(W.Rows, "63:e63,"), "10:n10,20:n20,30:n30,40:n40,50:n50,70:n70,80:n80,")
          << W.Rows;
      EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
      EXPECT_EQ(Q->RecordCount(), 8);
    });
  }
}

// An order given by the column's position in the select list, or by its alias, reads as an order
// by the column's name does, whole rows or keys only: from the top, and when it reads from where it is asked,
// from the bottom (Last, then up to the first row) and from a refine value in the middle (up to
// the first row, then down to the last), every row once.
TEST_F(WindowPlacingReadsDbTest, AnOrderByPositionOrAliasReadsAsAnOrderByName) {
  const char* const All = "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,";
  const struct {
    const char16_t* Select;
    const char16_t* Order;
    bool KeysToo;     // read by keys only as well as by whole rows
    bool RefinedToo;  // read from where asked as well as from the top
  } Cases[] = {
      {u"SELECT ID, V, NAME FROM FR", u"V", true, true},
      {u"SELECT ID, V, NAME FROM FR", u"2", true, false},
      {u"SELECT ID, V AS W, NAME FROM FR", u"W", false, false},
      {u"SELECT ID, V AS W, NAME FROM FR", u"2", true, false},
  };
  for (const bool Refined : {false, true})
    for (const bool Whole : {true, false})
      for (const auto& [Select, Order, KeysToo, RefinedToo] : Cases) {
        if ((!Whole && !KeysToo) || (Refined && !RefinedToo)) continue;
        SCOPED_TRACE(testsupport::U8(Select) + " order by " + testsupport::U8(Order) +
                     (Whole ? ", whole rows" : ", keys") +
                     (Refined ? ", read from where asked" : ", read from the top"));
        TDA_Query* Q = NewQuery(Select);
        Q->KeyLinks()->SetText(u"FR.ID");
        Q->SetFetchWholeRows(Whole);
        Q->OrderingItems()->SetText(String(u"By=") + Order);
        if (Refined) {
          Q->OrderingLinks()->SetText(u"V=1");
          Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
          Q->SetOrderingLinkName(u"V");
        }
        Q->SetOrderingItemNo(1);
        const std::string Failed = rowwalks::Raised([&] {
          Q->Open();
          EXPECT_EQ(WalkWindow(Q).Rows, All);
          EXPECT_EQ(windowfixtures::WalkUp(Q).Rows, All);
          if (!Refined) return;
          Q->SetOrderingRefineStr(u"'50'");
          Q->Next();
          EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 50);
          EXPECT_FALSE(Q->GetBufferHasBof());
          EXPECT_EQ(WalkWindow(Q).Rows, All);
        });
        EXPECT_EQ(Failed, rowwalks::NoException);
        delete Q;
        Tr->Rollback();
      }
}
