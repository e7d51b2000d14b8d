// A new row pending in the cache, read again from the middle of the rows (a window opened at a
// refine value): it waits for the row it followed and is listed right after it, once, whichever
// way the rows are then walked: down from the window's start, from Last upwards, or up past the
// window's start and down to the end.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using windowfixtures::Here;

class WindowWaitingRowsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = windowfixtures::WindowScript()}); }
};

}  // namespace

// The new row (ID 5) goes in after the last row (appended), between two rows of the window, or
// before the window's start; the window is then opened at row 50 and walked down to the end and
// back up to the beginning, or up past its start and down to the end. Each
// walk lists the new row once, right after the row it followed (the appended ones as soon as the
// rows read downwards end, in the order they were appended), numbered with its neighbours and
// counted.
TEST_F(WindowWaitingRowsDbTest, ANewRowIsListedAfterItsRowInAWindowReadFromTheMiddle) {
  const struct {
    const char* Name;
    Integer Before;  // the row it is inserted before; 0: appended after the last row
    Integer V;
    const char* Listed;  // every row, in list order
    bool Second = false;  // a second new row (ID 6) appended after it
  } Cases[] = {
      {"after the last row", 0, 90,
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,5:new,"},
      {"two after the last row", 0, 90,
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,5:new,6:new,", true},
      {"between rows of the window", 70, 65,
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,5:new,70:n70,80:n80,"},
      {"before the window", 20, 15,
       "10:n10,5:new,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
  };
  for (const auto& C : Cases)
    for (const char* Walk : {"down", "window"}) {
      SCOPED_TRACE(std::string(C.Name) + ", walked " + Walk);
      EachMode([&](TDA_Query* Q) {
        if (C.Before == 0) {
          Q->Append();
          Q->FieldByName(u"ID")->SetAsInteger(5);
          Q->FieldByName(u"V")->SetAsInteger(C.V);
          Q->FieldByName(u"NAME")->SetAsString(u"new");
          Q->Post();
          if (C.Second) {
            Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(6);
            Q->FieldByName(u"V")->SetAsInteger(C.V + 1);
            Q->FieldByName(u"NAME")->SetAsString(u"new");
            Q->Post();
          }
        } else {
          Go(Q, C.Before);
          Add(Q, 5, C.V, u"new");
        }
        Q->First();
        Q->SetOrderingRefineStr(u"'50'");
        const std::string All = C.Listed;
        if (std::string(Walk) == "down") {
          // From the window's start down to the end: the rows from row 50 on; then back up.
          std::string Down;
          for (Q->Next(); !Q->Eof(); Q->Next()) Down += Here(Q) + ",";
          EXPECT_EQ(Down, All.substr(All.find("50:n50,"))) << "walked down from the window";
          EXPECT_EQ(Q->RecordCount(), C.Second ? 10 : 9);
          // Prior from past the end, up to the beginning: Last would read the rows anew.
          std::string Up;
          Integer Below = 0;
          bool Numbered = true;
          for (Q->Prior(); !Q->Bof(); Q->Prior()) {
            if (!Up.empty() && Q->GetRecNo() != Below - 1) Numbered = false;
            Below = Q->GetRecNo();
            Up = Here(Q) + "," + Up;
          }
          EXPECT_EQ(Up, All) << "walked up from the end";
          EXPECT_TRUE(Numbered) << "row numbers skip or repeat";
        } else {
          ExpectListed(Q, All);
        }
        EXPECT_EQ(Q->RecordCount(), C.Second ? 10 : 9);
      });
    }
}

// Several new rows, or one inserted before the first row, pending in the cache while a window is
// opened at row 50: walked down from the window's start and back up, up from it and down to the
// end, or up from Last (read from the bottom), each lists every row once in the order the cache
// holds them. Two appended rows both stood at the window's start, before row 50; a row inserted
// before the first row stood there too, or after the last row when walked up from Last; a row
// inserted between rows went after the last row when walked up from Last; one inserted between
// rows of the window and one appended after it both stood at the window's start.
TEST_F(WindowWaitingRowsDbTest, NewRowsKeepTheirPlacesInAWindowReadFromTheMiddle) {
  const struct {
    const char* Name;
    std::vector<std::pair<Integer, Integer>> Adds;  // (before, V); before 0: appended
    const char* Listed;
  } Cases[] = {
      {"before the first row", {{10, 5}},
       "5:new,10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"two appended", {{0, 90}, {0, 95}},
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,5:new,6:new,"},
      {"appended and before the first row", {{0, 90}, {10, 5}},
       "6:new,10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,5:new,"},
      {"before the last row", {{80, 75}},
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,5:new,80:n80,"},
      {"before the window's start", {{50, 45}},
       "10:n10,20:n20,30:n30,40:n40,5:new,50:n50,60:n60,70:n70,80:n80,"},
      {"between rows of the window, then appended", {{70, 65}, {0, 90}},
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,5:new,70:n70,80:n80,6:new,"},
      {"two before the first row", {{10, 5}, {10, 4}},
       "5:new,6:new,10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
  };
  for (const auto& C : Cases)
    for (const char* Walk : {"down", "window", "last"}) {
      SCOPED_TRACE(std::string(C.Name) + ", walked " + Walk);
      EachMode([&](TDA_Query* Q) {
        Integer Id = 5;
        for (const auto& [Before, V] : C.Adds) {
          if (Before == 0) {
            Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(Id++);
            Q->FieldByName(u"V")->SetAsInteger(V);
            Q->FieldByName(u"NAME")->SetAsString(u"new");
            Q->Post();
          } else {
            Go(Q, Before);
            Add(Q, Id++, V, u"new");
          }
        }
        Q->First();
        Q->SetOrderingRefineStr(u"'50'");
        const std::string All = C.Listed;
        if (std::string(Walk) == "down") {
          std::string Down;
          for (Q->Next(); !Q->Eof(); Q->Next()) Down += Here(Q) + ",";
          EXPECT_EQ(Down, All.substr(All.find("50:n50,"))) << "walked down from the window";
          std::string Up;
          for (Q->Prior(); !Q->Bof(); Q->Prior()) Up = Here(Q) + "," + Up;
          EXPECT_EQ(Up, All) << "walked up from the end";
          EXPECT_EQ(Q->RecordCount(), windowfixtures::RowsIn(All));
        } else if (std::string(Walk) == "last") {
          const windowfixtures::TWalk W = windowfixtures::WalkUp(Q);
          EXPECT_EQ(W.Rows, All);
          EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
          EXPECT_EQ(Q->RecordCount(), windowfixtures::RowsIn(All));
        } else {
          ExpectListed(Q, All);
        }
      });
    }
}

// A new row pending in the cache that waits for a row the read has not brought yet (read from
// the bottom, or a window read from the middle) is found by its bookmark: the look-up reads on
// to its place, whichever way that lies, and the rows then walk in order, each once, numbered
// one after another and counted.
TEST_F(WindowWaitingRowsDbTest, ABookmarkOfAWaitingNewRowReadsOnToItsPlace) {
  const struct {
    const char* Name;
    Integer Before;  // the row it is inserted before
    Integer V;
    const char* Listed;
  } Cases[] = {
      {"before the first row", 10, 5,
       "5:new,10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"above the window", 40, 35,
       "10:n10,20:n20,30:n30,5:new,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"between rows of the window", 70, 65,
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,5:new,70:n70,80:n80,"},
  };
  for (const auto& C : Cases)
    for (const bool FromBottom : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (FromBottom ? ", read from the bottom" : ", window"));
      EachMode([&](TDA_Query* Q) {
        Go(Q, C.Before);
        Add(Q, 5, C.V, u"new");
        const RawByteString Mark = Q->GetBookmark();
        if (FromBottom) {
          Q->Last();
        } else {
          Q->First();
          Q->SetOrderingRefineStr(u"'50'");
        }
        EXPECT_EQ(rowwalks::Raised([&] { Q->SetBookmark(Mark); }), rowwalks::NoException);
        EXPECT_EQ(Here(Q), "5:new");
        ExpectListed(Q, C.Listed);
      });
    }
}

// A new row whose row another writer deleted has nowhere left to wait for in a window either: it
// goes last as soon as the rows read downwards end, the new rows that followed it behind it,
// so that walked down to the end and then up to the beginning (Prior from past the end: Last
// would read the rows anew), the walk meets it, numbered with its neighbours, and meets every
// row the list counts. Waiting for the beginning, it was linked after the last row behind the
// walk up.
TEST_F(WindowWaitingRowsDbTest, ANewRowAfterARowGoneFromTheServerIsMetWalkingUpFromTheEnd) {
  const struct {
    const char* Name;
    std::vector<std::pair<Integer, Integer>> Adds;  // (before, V), inserted in this order
    std::vector<Integer> Gone;                      // deleted by another writer
    const char* Listed;
  } Cases[] = {
      {"its row above the window", {{50, 45}}, {40},
       "10:n10,20:n20,30:n30,50:n50,60:n60,70:n70,80:n80,5:new,"},
      {"its row in the window", {{70, 65}}, {60},
       "10:n10,20:n20,30:n30,40:n40,50:n50,70:n70,80:n80,5:new,"},
      {"the row after it gone as well", {{50, 45}}, {40, 50},
       "10:n10,20:n20,30:n30,60:n60,70:n70,80:n80,5:new,"},
      {"a second new row behind it", {{50, 45}, {5, 44}}, {40},
       "10:n10,20:n20,30:n30,50:n50,60:n60,70:n70,80:n80,6:new,5:new,"},
      {"behind two rows gone", {{50, 45}, {30, 25}}, {40, 20},
       "10:n10,30:n30,50:n50,60:n60,70:n70,80:n80,6:new,5:new,"},
      {"one behind a row gone, one behind a row held", {{50, 45}, {30, 25}}, {40},
       "10:n10,20:n20,6:new,30:n30,50:n50,60:n60,70:n70,80:n80,5:new,"},
  };
  for (const auto& C : Cases)
    for (const bool UpFirst : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (UpFirst ? ", walked up from the window first" : ""));
      EachMode([&](TDA_Query* Q) {
        Integer Id = 5;
        for (const auto& [Before, V] : C.Adds) {
          if (Before != 5) Go(Q, Before);  // 5: before the new row just added
          Add(Q, Id++, V, u"new");
        }
        for (const Integer G : C.Gone) Run(u"DELETE FROM FR WHERE ID = " + IntToStr(G));
        Q->First();
        Q->SetOrderingRefineStr(u"'50'");
        // Up from the window first, the beginning is read before the end: the row waits for the
        // end all the same, and goes last there.
        if (UpFirst)
          while (!Q->Bof()) Q->Prior();
        for (Q->Next(); !Q->Eof(); Q->Next()) {
        }
        std::string Up;
        Integer Below = 0;
        bool Numbered = true;
        for (Q->Prior(); !Q->Bof(); Q->Prior()) {
          if (!Up.empty() && Q->GetRecNo() != Below - 1) Numbered = false;
          Below = Q->GetRecNo();
          Up = Here(Q) + "," + Up;
        }
        EXPECT_EQ(Up, C.Listed) << "walked up from the end";
        EXPECT_TRUE(Numbered) << "row numbers skip or repeat";
        EXPECT_EQ(Q->RecordCount(), windowfixtures::RowsIn(C.Listed));
        std::string Down;
        for (Q->Next(); !Q->Eof(); Q->Next()) Down += Here(Q) + ",";
        EXPECT_EQ(Down, C.Listed) << "walked down after the walk up";
      });
    }
}

// An incremental search opens the window anew at each key typed: each opening asks the server
// once about each new row that follows a row of the server, and about nothing else: the cost of
// a key grows with the new rows pending, never with the rows read or the keys typed before.
TEST_F(WindowWaitingRowsDbTest, EachKeyOfAnIncrementalSearchAsksOnceAboutEachNewRowBehindARow) {
  const struct {
    const char16_t* Typed;
    const char* At;
  } Keys[] = {{u"3", "10:n10"}, {u"35", "40:n40"}, {u"5", "10:n10"}, {u"55", "60:n60"}};
  for (const int NewRows : {0, 1, 2, 4}) {
    SCOPED_TRACE(std::to_string(NewRows) + " new rows");
    EachMode([&](TDA_Query* Q) {
      const Integer Before[] = {20, 40, 60, 80};
      for (int i = 0; i < NewRows; ++i) {
        Go(Q, Before[i]);
        Add(Q, 5 + i, Before[i] - 5, u"new");
      }
      Q->First();
      for (const auto& K : Keys) {
        SCOPED_TRACE(StringToUtf8(K.Typed));
        const Integer Seeks = Q->SeekCount();
        Q->IncSearchString(K.Typed, 1, true);
        EXPECT_EQ(Q->SeekCount() - Seeks, NewRows) << "statements asking about rows";
        EXPECT_EQ(Here(Q), K.At);
      }
    });
  }
}

// The new row (ID 5) followed row 40, which another writer deleted while the row stood in the
// buffer's keeping or not; the rows are read from the middle (a window at row 50), where the new
// row went last, and walked; then the rows change again. Walked up and down from where the
// dataset stands, and up from Last (read anew from the bottom), the rows stand alike, each once,
// numbered one after another and counted.
TEST_F(WindowWaitingRowsDbTest, ANewRowLastForItsRowGoneStaysOnceThroughLaterChanges) {
  const char* Last8 = "10:n10,20:n20,30:n30,50:n50,60:n60,70:n70,80:n80,5:new,";
  const struct {
    const char* Name;
    std::function<void(TDA_Query*)> Before;  // standing on the new row, before row 40 goes
    std::function<void(TDA_Query*)> After;   // after the window's first walk
    const char* Window;                      // the window's first walk
    const char* Listed;                      // after the change
  } Cases[] = {
      {"a refresh", [](TDA_Query*) {}, [](TDA_Query* Q) { Q->Refresh(); }, Last8, Last8},
      {"its row selected", [](TDA_Query* Q) { Go(Q, 40); Q->SetSelected(Q->GetRecNo(), true); },
       [](TDA_Query* Q) { Q->Refresh(); }, Last8, Last8},
      {"its row deleted in the cache, a refresh", [](TDA_Query* Q) { Go(Q, 40); Q->Delete(); },
       [](TDA_Query* Q) { Q->Refresh(); }, Last8, Last8},
      {"a new row behind it, that one deleted", [](TDA_Query* Q) { Add(Q, 6, 44, u"new"); },
       [](TDA_Query* Q) {
         ASSERT_TRUE(Q->Locate(u"ID", Variant(6), {}));
         Q->Delete();
       },
       "10:n10,20:n20,30:n30,50:n50,60:n60,70:n70,80:n80,6:new,5:new,", Last8},
      // Once last, it follows the last row: its row coming back does not move it.
      {"its row put back, a refresh", [](TDA_Query*) {},
       [&](TDA_Query* Q) {
         Run(u"INSERT INTO FR VALUES (40, 40, 'n40')");
         Q->Refresh();
       },
       Last8, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,5:new,"},
      {"applied, a refresh", [](TDA_Query*) {},
       [](TDA_Query* Q) {
         Q->ApplyUpdates();
         Q->Refresh();
       },
       Last8, "10:n10,20:n20,30:n30,5:new,50:n50,60:n60,70:n70,80:n80,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EachMode([&](TDA_Query* Q) {
      Go(Q, 50);
      Add(Q, 5, 45, u"new");
      C.Before(Q);
      Run(u"DELETE FROM FR WHERE ID = 40");
      Q->First();
      Q->SetOrderingRefineStr(u"'50'");
      ExpectListed(Q, C.Window);
      C.After(Q);
      ExpectListed(Q, C.Listed);
      const windowfixtures::TWalk Up = windowfixtures::WalkUp(Q);
      EXPECT_EQ(Up.Rows, C.Listed) << "walked up from Last";
      EXPECT_TRUE(Up.Numbered) << "row numbers skip or repeat";
    });
  }
}
