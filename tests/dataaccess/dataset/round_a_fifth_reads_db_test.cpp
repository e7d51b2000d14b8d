// Rows read from the bottom whose bottom rows the list does not take, or whose kept rows a read
// put in place: the row numbers and bookmarks after First, and rows appended after Last.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Here;
using windowfixtures::RowsIn;
using windowfixtures::TWalk;
using windowfixtures::WalkUp;
using windowfixtures::WalkWindow;

class BottomWindowDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = windowfixtures::WindowScript() + windowfixtures::MasterDetailScript();
    // Rows whose name the server refuses to be "bad": an apply cannot write such a change.
    S += "CREATE TABLE SKP (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) CHECK (NAME <> 'bad'));";
    for (int i = 1; i <= 10; ++i)
      S += "INSERT INTO SKP VALUES (" + std::to_string(i) + ", 'p" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
};

}  // namespace

// Read from the bottom with the bottom rows hidden (deleted in the cache, deleted rows hidden,
// with or without a filter kept in memory), a row appended goes after the last row listed:
// the dataset stands on it while it is inserted, and once posted it is listed last, once.
TEST_F(BottomWindowDbTest, ARowAppendedAfterHiddenBottomRowsIsListedLast) {
  struct Case {
    const char* Name;
    const char16_t* Filter;
    std::vector<Integer> Gone;
    bool ThroughLink;  // appended through a data link, as a navigator does
    const char* Listed;
  } Cases[] = {
      {"bottom rows deleted", nullptr, {60, 70, 80}, false,
       "10:n10,20:n20,30:n30,40:n40,50:n50,90:a90,"},
      {"bottom rows deleted, through a link", nullptr, {60, 70, 80}, true,
       "10:n10,20:n20,30:n30,40:n40,50:n50,90:a90,"},
      {"bottom rows filtered and deleted", u"V <= 40 OR V = 90", {40, 30}, false,
       "10:n10,20:n20,90:a90,"},
      {"bottom rows filtered and deleted, through a link", u"V <= 40 OR V = 90", {40, 30}, true,
       "10:n10,20:n20,90:a90,"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      Hide(Q, C.Gone, C.Filter);
      Q->Refresh();
      Q->Last();
      TDA_DataSource Src(nullptr);
      TDA_DataLink Link(nullptr);
      if (C.ThroughLink) {
        Src.SetDataset(Q);
        Link.SetDataSource(&Src);
        Link.Append();
      } else {
        Q->Append();
      }
      EXPECT_EQ(Q->GetState(), dssInsert);
      Q->FieldByName(u"ID")->SetAsInteger(90);
      Q->FieldByName(u"V")->SetAsInteger(90);
      Q->FieldByName(u"NAME")->SetAsString(u"a90");
      Q->Post();
      EXPECT_EQ(Here(Q), "90:a90") << "the new row stays current";
      const TWalk W = WalkUp(Q);
      EXPECT_EQ(W.Rows, C.Listed);
      EXPECT_TRUE(W.Numbered);
      EXPECT_EQ(Q->RecordCount(), RowsIn(C.Listed));
      Link.SetDataSource(nullptr);
    });
  }
}

// The rows read from the bottom up to their beginning, walked down and back to First: First
// numbers them from the first row (RecNo 1 up to the record count), a row number and a bookmark
// name the row they named before, and Last stands on the last row, numbered as the count.
TEST_F(BottomWindowDbTest, FirstOnRowsReadUpToTheirBeginningNumbersThemFromTheFirst) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Query*)> Steps;
    const char* Listed;
  } Cases[] = {
      {"no change", [](TDA_Query*) {},
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"the bottom rows deleted",
       [](TDA_Query* Q) {
         Go(Q, 80);
         Q->Delete();
         Go(Q, 70);
         Q->Delete();
       },
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,"},
      {"a filter and a deleted row",
       [](TDA_Query* Q) {
         Go(Q, 20);
         Q->Delete();
         Q->SetFilterInMemText(u"V <= 50");
         Q->SetFiltered(true);
       },
       "10:n10,30:n30,40:n40,50:n50,"},
      {"a kept edit another writer moved up",
       [this](TDA_Query* Q) {
         Go(Q, 70);
         Rename(Q, u"e70");
         Run(u"UPDATE FR SET V = 25 WHERE ID = 70");
       },
       "10:n10,20:n20,70:e70,30:n30,40:n40,50:n50,60:n60,80:n80,"},
      {"a kept edit moved up, another row deleted by another writer",
       [this](TDA_Query* Q) {
         Go(Q, 70);
         Rename(Q, u"e70");
         Run(u"UPDATE FR SET V = 25 WHERE ID = 70");
         Run(u"DELETE FROM FR WHERE ID = 40");
       },
       "10:n10,20:n20,70:e70,30:n30,50:n50,60:n60,80:n80,"},
      {"a kept edit whose server row another writer deleted",
       [this](TDA_Query* Q) {
         Go(Q, 70);
         Rename(Q, u"e70");
         Run(u"DELETE FROM FR WHERE ID = 70");
       },
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:e70,80:n80,"},
  };
  for (const Case& C : Cases)
    for (const int Down : {0, 2}) {
      SCOPED_TRACE(std::string(C.Name) + ", " + std::to_string(Down) + " rows down");
      EachQuery({true}, [&](TDA_Query* Q, bool) {
        C.Steps(Q);
        Q->Refresh();
        Q->Last();
        const TWalk Up = WalkWindow(Q);
        EXPECT_EQ(Up.Rows, C.Listed) << "walked up from Last and down again";
        EXPECT_TRUE(Up.Numbered);
        while (!Q->Bof()) Q->Prior();
        for (int i = 0; i < Down; ++i) Q->Next();
        Q->First();
        const std::string Listed = C.Listed;
        const Integer Count = RowsIn(Listed);
        std::vector<std::string> Rows;
        RawByteString Third;
        for (Integer N = 1; !Q->Eof(); Q->Next(), ++N) {
          EXPECT_EQ(Q->GetRecNo(), N) << Here(Q);
          Rows.push_back(Here(Q));
          if (N == 3) Third = Q->GetBookmark();
        }
        ASSERT_EQ(static_cast<Integer>(Rows.size()), Count);
        EXPECT_EQ(Q->RecordCount(), Count);
        Q->SetRecNo(Count - 1);
        EXPECT_EQ(Here(Q), Rows[Count - 2]) << "SetRecNo";
        Q->First();
        Q->SetBookmark(Third);
        EXPECT_EQ(Here(Q), Rows[2]) << "bookmark";
        EXPECT_EQ(Q->GetRecNo(), 3);
        Q->Last();
        EXPECT_EQ(Here(Q), Rows[Count - 1]) << "Last";
        EXPECT_EQ(Q->GetRecNo(), Count);
        EXPECT_EQ(WalkUp(Q).Rows, Listed) << "walked up again";
      });
    }
}

// A fetch the user stops while a read from the bottom reads on for a kept edit: Last comes back
// (it does not read on for ever), and the next walk up lists every row once.
TEST_F(BottomWindowDbTest, AFetchStoppedWhileReadingOnForAKeptEditEnds) {
  for (const int StopAt : {1, 2, 3, 6}) {
    SCOPED_TRACE(StopAt);
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      Go(Q, 70);
      Rename(Q, u"e70");
      Run(u"UPDATE FR SET V = 15 WHERE ID = 70");
      Q->Refresh();
      int Fetched = 0;
      Q->SetAfterFetchRow([&](TDA_Dataset* S) {
        if (++Fetched == StopAt) S->AbortFetching(true);
      });
      Raised([&] { Q->Last(); });
      Q->SetAfterFetchRow(nullptr);
      const TWalk W = WalkUp(Q);
      EXPECT_EQ(W.Rows, "10:n10,70:e70,20:n20,30:n30,40:n40,50:n50,60:n60,80:n80,");
      EXPECT_TRUE(W.Numbered);
      EXPECT_EQ(Q->RecordCount(), 8);
    });
  }
}

// A kept edit another writer moved up, read again from the bottom while rows between the place
// the read gave it and its server row are hidden (filtered out, or deleted in the cache): the
// read reads on past the hidden rows, so a walk up from Last meets the kept row once, and First
// numbers the rows from the first.
TEST_F(BottomWindowDbTest, AKeptEditMovedUpPastHiddenRowsIsMetOnceWalkingUp) {
  struct Case {
    const char* Name;
    const char16_t* Filter;
    std::vector<Integer> Gone;
    const char* Listed;
  } Cases[] = {
      {"one row filtered out", u"ID <> 50", {},
       "10:n10,70:e70,20:n20,30:n30,40:n40,60:n60,80:n80,"},
      {"three rows filtered out", u"ID < 30 OR ID > 50", {},
       "10:n10,70:e70,20:n20,60:n60,80:n80,"},
      {"one row deleted", nullptr, {50}, "10:n10,70:e70,20:n20,30:n30,40:n40,60:n60,80:n80,"},
      {"three rows deleted", nullptr, {50, 40, 30}, "10:n10,70:e70,20:n20,60:n60,80:n80,"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      for (const Integer Id : C.Gone) {
        Go(Q, Id);
        Q->Delete();
      }
      Go(Q, 70);
      Rename(Q, u"e70");
      Run(u"UPDATE FR SET V = 15 WHERE ID = 70");
      if (C.Filter) {
        Q->SetFilterInMemText(C.Filter);
        Q->SetFiltered(true);
      }
      Q->Refresh();
      std::string Walked;
      Integer Below = 0;
      bool Numbered = true;
      for (Q->Last(); !Q->Bof(); Q->Prior()) {
        if (!Walked.empty() && Q->GetRecNo() != Below - 1) Numbered = false;
        Below = Q->GetRecNo();
        Walked = Here(Q) + "," + Walked;
      }
      EXPECT_EQ(Walked, C.Listed) << "walked up from Last";
      EXPECT_TRUE(Numbered);
      Q->Next();
      Q->Next();
      Q->First();
      EXPECT_EQ(Here(Q), "10:n10");
      EXPECT_EQ(Q->GetRecNo(), 1);
      EXPECT_EQ(Q->RecordCount(), RowsIn(C.Listed));
    });
  }
}

// Appended through a data link (as a navigator does) while the dataset stands on its first row:
// the link goes to the end first, which reads the rows again from the bottom, and the new row
// is listed last.
TEST_F(BottomWindowDbTest, ARowAppendedThroughALinkFromTheFirstRowIsListedLast) {
  for (const bool Filtered : {false, true}) {
    SCOPED_TRACE(Filtered ? "filtered" : "deleted");
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      for (const Integer Id : {80, 70, 60}) {
        Go(Q, Id);
        Q->Delete();
      }
      if (Filtered) {
        Q->SetFilterInMemText(u"ID <> 50 AND ID <> 40");
        Q->SetFiltered(true);
      }
      Q->Refresh();
      Q->Last();
      Q->First();
      TDA_DataSource Src(nullptr);
      TDA_DataLink Link(nullptr);
      Src.SetDataset(Q);
      Link.SetDataSource(&Src);
      Link.Append();
      Q->FieldByName(u"ID")->SetAsInteger(90);
      Q->FieldByName(u"V")->SetAsInteger(90);
      Q->FieldByName(u"NAME")->SetAsString(u"a90");
      Q->Post();
      Link.SetDataSource(nullptr);
      const std::string Listed = Filtered ? "10:n10,20:n20,30:n30,90:a90,"
                                          : "10:n10,20:n20,30:n30,40:n40,50:n50,90:a90,";
      EXPECT_EQ(WalkUp(Q).Rows, Listed);
      EXPECT_EQ(Q->RecordCount(), RowsIn(Listed));
    });
  }
}

// A kept edit whose server row another writer deleted, read again from the middle while other
// rows are hidden (a filter kept in memory, a row deleted in the cache), or while the user stops
// a fetch of the read-on: the open comes back, and walked to both ends the kept row is listed
// once, with its edit, among the rows shown.
TEST_F(BottomWindowDbTest, AKeptGoneEditReadFromTheMiddleWithHiddenRowsOrAStoppedFetch) {
  struct Case {
    const char* Name;
    const char16_t* Filter;
    Integer Gone;  // deleted in the cache, 0: none
    int StopAt;    // the fetch of the open the user stops, 0: none
    const char* Others;
  } Cases[] = {
      {"a filter", u"ID <> 20 AND ID <> 70", 0, 0, "10:n10,40:n40,50:n50,60:n60,80:n80,"},
      {"a row deleted in the cache", nullptr, 20, 0, "10:n10,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"the first fetch stopped", nullptr, 0, 1,
       "10:n10,20:n20,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"the third fetch stopped", nullptr, 0, 3,
       "10:n10,20:n20,40:n40,50:n50,60:n60,70:n70,80:n80,"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      if (C.Gone) {
        Go(Q, C.Gone);
        Q->Delete();
      }
      Go(Q, 30);
      Rename(Q, u"e30");
      Run(u"DELETE FROM FR WHERE ID = 30");
      if (C.Filter) {
        Q->SetFilterInMemText(C.Filter);
        Q->SetFiltered(true);
      }
      int Fetched = 0;
      if (C.StopAt)
        Q->SetAfterFetchRow([&](TDA_Dataset* S) {
          if (++Fetched == C.StopAt) S->AbortFetching(true);
        });
      Raised([&] { Q->SetOrderingRefineStr(u"'60'"); });
      Q->SetAfterFetchRow(nullptr);
      const TWalk W = WalkWindow(Q);
      std::string Others = W.Rows;
      const std::string::size_type At = Others.find("30:e30,");
      EXPECT_NE(At, std::string::npos) << W.Rows;
      if (At != std::string::npos) Others.erase(At, 7);
      EXPECT_EQ(Others.find("30:"), std::string::npos) << W.Rows;
      EXPECT_EQ(Others, C.Others);
      EXPECT_TRUE(W.Numbered);
      EXPECT_EQ(Q->RecordCount(), RowsIn(C.Others) + 1);
    });
  }
}

// Read from the bottom while reading on for a kept edit another writer moved up, then another
// writer deletes a row the read brought: walked up and down from where Last left the dataset,
// every row is listed once, numbered one after another (the deleted row is left out where its
// row is read again by its key), and the kept row keeps its edit; Last reads again without it.
TEST_F(BottomWindowDbTest, AWalkAfterTheReadOnWithARowDeletedByAnotherWriter) {
  for (const Integer Deleted : {40, 80, 10}) {
    SCOPED_TRACE(Deleted);
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      Go(Q, 70);
      Rename(Q, u"e70");
      Run(u"UPDATE FR SET V = 15 WHERE ID = 70");
      Q->Refresh();
      Q->Last();
      Run(u"DELETE FROM FR WHERE ID = " + IntToStr(Deleted));
      const TWalk W = WalkWindow(Q);
      const std::string All = "10:n10,70:e70,20:n20,30:n30,40:n40,50:n50,60:n60,80:n80,";
      std::string Without = All;
      const std::string Row = std::to_string(Deleted) + ":n" + std::to_string(Deleted) + ",";
      Without.erase(Without.find(Row), Row.size());
      EXPECT_TRUE(W.Rows == All || W.Rows == Without) << W.Rows;
      EXPECT_TRUE(W.Numbered);
      EXPECT_EQ(WalkUp(Q).Rows, Without) << "read again from the bottom";
    });
  }
}

// First and Last inside a window that holds both ends of its rows (read from the top, or from
// the bottom up to the beginning) are one move each: one BeforeScroll on the row the dataset
// stood on, one AfterScroll on the row it lands on, none while it stands past an end.
TEST_F(BottomWindowDbTest, FirstAndLastInsideAWindowHoldingBothEndsTellOneScrollPair) {
  struct Case {
    const char* Name;
    bool FromBottom;  // the window read from the bottom up to its beginning first
    bool ToLast;
    const char* Seen;
  } Cases[] = {
      {"First, read from the top", false, false, "b40:n40;a10:n10;"},
      {"First, read from the bottom", true, false, "b40:n40;a10:n10;"},
      {"Last, read from the top", false, true, "b40:n40;a80:n80;"},
      {"Last, read from the bottom", true, true, "b40:n40;a80:n80;"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EachQuery({true, false}, [&](TDA_Query* Q, bool) {
      Q->Last();
      if (C.FromBottom) {
        while (!Q->Bof()) Q->Prior();
      } else {
        Q->First();
        while (!Q->Eof()) Q->Next();
        Q->First();
      }
      Go(Q, 40);
      std::string Seen;
      Q->SetBeforeScroll([&](TDA_Dataset* D) { Seen += "b" + Here(D) + ";"; });
      Q->SetAfterScroll([&](TDA_Dataset* D) { Seen += "a" + Here(D) + ";"; });
      C.ToLast ? Q->Last() : Q->First();
      Q->SetBeforeScroll(nullptr);
      Q->SetAfterScroll(nullptr);
      EXPECT_EQ(Seen, C.Seen);
    });
  }
}

// A BeforeScroll refusing First or Last in such a window leaves the dataset on the row it stood
// on, loaded, and no AfterScroll is told.
TEST_F(BottomWindowDbTest, ARefusedFirstOrLastInsideAWindowHoldingBothEndsStaysOnTheRow) {
  for (const bool FromBottom : {false, true})
    for (const bool ToLast : {false, true}) {
      SCOPED_TRACE(std::string(FromBottom ? "read from the bottom" : "read from the top") +
                   (ToLast ? ", Last" : ", First"));
      EachQuery({true}, [&](TDA_Query* Q, bool) {
        Q->Last();
        if (FromBottom) {
          while (!Q->Bof()) Q->Prior();
        } else {
          Q->First();
          while (!Q->Eof()) Q->Next();
        }
        Go(Q, 40);
        int Afters = 0;
        Q->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"refused"); });
        Q->SetAfterScroll([&](TDA_Dataset*) { ++Afters; });
        const std::string Failed = Raised([&] { ToLast ? Q->Last() : Q->First(); });
        Q->SetBeforeScroll(nullptr);
        Q->SetAfterScroll(nullptr);
        EXPECT_EQ(Failed, "refused");
        EXPECT_EQ(Here(Q), "40:n40");
        EXPECT_EQ(Q->GetRecNo(), Q->RecordCount() - 4);
        EXPECT_EQ(Afters, 0);
      });
    }
}

// First from rows read from the bottom only part of the way up (the first row not read yet), and
// Last on the last row of rows read from the top: each reads its end anew, within its one
// scroll pair; refused, nothing is read and the dataset stays on its row.
TEST_F(BottomWindowDbTest, FirstOrLastThatReadsItsEndAnewTellsOneScrollPair) {
  struct Case {
    const char* Name;
    bool ToLast;
    const char* Seen;
  } Cases[] = {
      {"First, three rows up from Last", false, "b60:n60;a10:n10;"},
      {"Last on the last row read from the top", true, "b80:n80;a80:n80;"},
  };
  for (const Case& C : Cases)
    for (const bool Refuse : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Refuse ? ", refused" : ""));
      EachQuery({true}, [&](TDA_Query* Q, bool) {
        if (C.ToLast) {
          Q->First();
          while (!Q->Eof()) Q->Next();
          Q->Prior();
        } else {
          Q->Last();
          Q->Prior();
          Q->Prior();
        }
        const std::string Stood = Here(Q);
        const Integer RecNo = Q->GetRecNo();
        std::string Seen;
        const std::string Failed = ToEnd(Q, C.ToLast, Refuse, Seen);
        if (Refuse) {
          EXPECT_EQ(Failed, "refused");
          EXPECT_EQ(Seen, "b" + Stood + ";");
          EXPECT_EQ(Here(Q), Stood);
          EXPECT_EQ(Q->GetRecNo(), RecNo);
        } else {
          EXPECT_EQ(Failed, NoException);
          EXPECT_EQ(Seen, C.Seen);
        }
        EXPECT_EQ(WalkUp(Q).Rows, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,");
      });
    }
}

// Past one end of rows read from where asked, with the rows at that end hidden (deleted in the
// cache, or filtered out), a new row another writer added is taken in (the keys read again and
// the dataset put back past that end): the dataset stays past that end, the row next to it is
// the first (last) row shown, and the new row is listed in its place.
TEST_F(BottomWindowDbTest, ARowHeardPastAnEndWithHiddenRowsThereKeepsThatEnd) {
  struct Case {
    const char* Name;
    bool AtEof;
    const char16_t* Filter;
    std::vector<Integer> Gone;
    const char* Next;  // the row a step back from that end lands on
    const char* Listed;
  } Cases[] = {
      {"past the last row, bottom rows deleted", true, nullptr, {80, 70}, "60:n60",
       "10:n10,20:n20,30:n30,40:n40,50:n50,55:a55,60:n60,"},
      {"past the last row, bottom rows filtered", true, u"V < 70", {}, "60:n60",
       "10:n10,20:n20,30:n30,40:n40,50:n50,55:a55,60:n60,"},
      {"before the first row, top rows deleted", false, nullptr, {10, 20}, "30:n30",
       "30:n30,40:n40,50:n50,55:a55,60:n60,70:n70,80:n80,"},
      {"before the first row, top rows filtered", false, u"V > 20", {}, "30:n30",
       "30:n30,40:n40,50:n50,55:a55,60:n60,70:n70,80:n80,"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      Hide(Q, C.Gone, C.Filter);
      Q->Refresh();
      if (C.AtEof) {
        Q->Last();
        Q->Next();
      } else {
        Q->Last();
        Q->First();
        Q->Prior();
      }
      ASSERT_EQ(C.AtEof ? Q->Eof() : Q->Bof(), true);
      Run(u"INSERT INTO FR VALUES (55, 55, 'a55')");
      Q->InsertBufferBookmark(RawByteString());
      EXPECT_EQ(Q->Eof(), C.AtEof);
      EXPECT_EQ(Q->Bof(), !C.AtEof);
      C.AtEof ? Q->Prior() : Q->Next();
      EXPECT_EQ(Here(Q), C.Next);
      const TWalk W = WalkWindow(Q);
      EXPECT_EQ(W.Rows, C.Listed);
      EXPECT_TRUE(W.Numbered);
    });
  }
}

// An empty bookmark on rows read from the bottom, the bottom rows hidden (deleted in the cache,
// or filtered out): the dataset goes past the end (from the last row by reading the end anew),
// and a step back lands on the last row shown.
TEST_F(BottomWindowDbTest, AnEmptyBookmarkOnRowsReadFromTheBottomWithHiddenRowsThereGoesPastTheEnd) {
  struct Case {
    const char* Name;
    const char16_t* Filter;
    std::vector<Integer> Gone;
  } Cases[] = {
      {"bottom rows deleted", nullptr, {80, 70}},
      {"bottom rows filtered", u"V < 70", {}},
  };
  for (const Case& C : Cases)
    for (const int Up : {0, 1}) {
      SCOPED_TRACE(std::string(C.Name) + (Up ? ", a row up from Last" : ", on the last row"));
      EachQuery({true}, [&](TDA_Query* Q, bool) {
        Hide(Q, C.Gone, C.Filter);
        Q->Refresh();
        Q->Last();
        for (int i = 0; i < Up; ++i) Q->Prior();
        Q->SetBookmark(RawByteString());
        EXPECT_TRUE(Q->Eof());
        EXPECT_FALSE(Q->Bof());
        Q->Prior();
        EXPECT_EQ(Here(Q), "60:n60");
        const TWalk W = WalkWindow(Q);
        EXPECT_EQ(W.Rows, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,");
        EXPECT_TRUE(W.Numbered);
      });
    }
}

// Going to the beginning (the end) of rows read from where asked from their first (last) row
// reads that end anew, and answers that it got there.
TEST_F(BottomWindowDbTest, GoingToAnEndByReadingItAnewAnswersReached) {
  for (const bool ToEnd : {false, true}) {
    SCOPED_TRACE(ToEnd ? "the end, from the last row" : "the beginning, from the first row");
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      ToEnd ? Q->Last() : Q->First();
      EXPECT_TRUE(ToEnd ? Q->GotoEOF() : Q->GotoBOF());
      EXPECT_EQ(Q->RefineZone(), ToEnd ? rzBot : rzTop);
      EXPECT_EQ(ToEnd ? Q->Eof() : Q->Bof(), true);
      EXPECT_EQ(ToEnd ? Q->Bof() : Q->Eof(), false);
      ToEnd ? Q->Prior() : Q->Next();
      EXPECT_EQ(Here(Q), ToEnd ? "80:n80" : "10:n10");
    });
  }
}
