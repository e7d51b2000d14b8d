// Selected bookmarks, key lookups of the buffer row and refine values on the FR rows, read from
// the top or from where they are asked: what the selected bookmarks name while rows are hidden
// (also by a one-way cursor), a key the buffer lacks looked up once every row was read (hidden
// by the SQL filter, deleted, NULL, only in the cache, asked again), a refine value the ordering
// column cannot hold, and the moves from where a window opens, before its first row.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;
using windowfixtures::Here;

class SelectionSeekDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = windowfixtures::WindowScript()}); }
  // The rows the bookmarks name, each as "ID:NAME," where setting it lands.
  static std::string Named(TDA_Query* Q, TStringList& L) {
    std::string S;
    for (Integer i = 0; i < L.Count(); ++i) {
      Q->SetBookmark(RawByteString(StringToUtf8(L.Strings(i))));
      S += Here(Q) + ",";
    }
    return S;
  }
};

}  // namespace

// ---- Selected bookmarks ---------------------------------------------------------------------------

// Every row selected: the selected bookmarks name the rows shown, each once, each landing on its
// own row, in a window read from the top and in one opened at a refine value, whatever hides the
// others (a delete in the cache, the in-memory filter, the record filter).
TEST_F(SelectionSeekDbTest, TheSelectedBookmarksNameTheRowsShown) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Query*)> Hide;
    const char* Shown;
  } Cases[] = {
      {"nothing hidden", [](TDA_Query*) {},
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"deleted in the cache", [](TDA_Query* Q) { Hide(Q, {30, 60}, nullptr); },
       "10:n10,20:n20,40:n40,50:n50,70:n70,80:n80,"},
      {"the in-memory filter", [](TDA_Query* Q) { Hide(Q, {}, u"ID <> 30 AND ID <> 60"); },
       "10:n10,20:n20,40:n40,50:n50,70:n70,80:n80,"},
      {"the record filter",
       [](TDA_Query* Q) {
         Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           const Integer Id = R->ByName(u"ID")->GetAsInteger();
           Accept = Id != 30 && Id != 60;
         });
         Q->SetFiltered(true);
       },
       "10:n10,20:n20,40:n40,50:n50,70:n70,80:n80,"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EachQuery({false, true}, [&](TDA_Query* Q, bool Refined) {
      C.Hide(Q);
      if (Refined) Q->SetOrderingRefineStr(u"'40'");
      Q->SelectAll(true);
      TStringList L;
      Q->SelectedBookmarks(&L);
      EXPECT_EQ(Named(Q, L), C.Shown);
    });
  }
}

// Rows selected, then left: a window opened elsewhere keeps them aside, another writer removes
// one, a cached delete of one is applied. The selected bookmarks name the selected rows the
// dataset still shows, each landing on its own row (an applied delete stays shown while deleted
// rows are shown).
TEST_F(SelectionSeekDbTest, SelectedRowsLeftAndChangedSinceAreNamedWhileTheDatasetHasThem) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Query*)> Since;
    const char* Named;
  } Cases[] = {
      {"a window opened elsewhere", [](TDA_Query* Q) { Q->SetOrderingRefineStr(u"'50'"); },
       "20:n20,70:n70,"},
      {"a window opened elsewhere, one removed by another writer",
       [this](TDA_Query* Q) {
         Q->SetOrderingRefineStr(u"'50'");
         Run(u"DELETE FROM FR WHERE ID = 70");
       },
       "20:n20,"},
      {"a cached delete of one applied",
       [](TDA_Query* Q) {
         Go(Q, 70);
         Q->Delete();
         Q->ApplyUpdates();
       },
       "20:n20,"},
      {"a cached delete of one applied, deleted rows shown",
       [](TDA_Query* Q) {
         Q->SetFilterDeletedRecords(false);
         Go(Q, 70);
         Q->Delete();
         Q->ApplyUpdates();
       },
       "20:n20,70:n70,"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      for (const Integer Id : {20, 70}) {
        Go(Q, Id);
        Q->SetSelected(Q->RowNum(), true);
      }
      C.Since(Q);
      TStringList L;
      Q->SelectedBookmarks(&L);
      EXPECT_EQ(Named(Q, L), C.Named);
    });
  }
}

// Rows 30 and 60 selected, then 30 hidden and let in again: hidden, the selected bookmarks leave
// it out while a walk shows 60 alone selected; let in again, it keeps its mark and is named again
// (a filter switched off, deleted rows shown, a delete taken back).
TEST_F(SelectionSeekDbTest, ASelectedRowHiddenAndLetInAgainIsNamedAgain) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Query*)> Hide, LetIn;
  } Cases[] = {
      {"the in-memory filter", [](TDA_Query* Q) { Hide(Q, {}, u"ID <> 30"); },
       [](TDA_Query* Q) { Q->SetFiltered(false); }},
      {"the record filter",
       [](TDA_Query* Q) {
         Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           Accept = R->ByName(u"ID")->GetAsInteger() != 30;
         });
         Q->SetFiltered(true);
       },
       [](TDA_Query* Q) { Q->SetFiltered(false); }},
      {"deleted in the cache, then shown", [](TDA_Query* Q) { Hide(Q, {30}, nullptr); },
       [](TDA_Query* Q) { Q->SetFilterDeletedRecords(false); }},
      {"deleted in the cache, the delete taken back",
       [](TDA_Query* Q) { Hide(Q, {30}, nullptr); },
       [](TDA_Query* Q) {
         Q->SetFilterDeletedRecords(false);
         Go(Q, 30);
         Q->RevertRecord();
         Q->SetFilterDeletedRecords(true);
       }},
  };
  // The rows named, then the rows a walk shows selected.
  const auto Marks = [](TDA_Query* Q) {
    TStringList L;
    Q->SelectedBookmarks(&L);
    std::string S = Named(Q, L) + "|";
    for (Q->First(); !Q->Eof(); Q->Next())
      if (Q->GetSelected(Q->RowNum())) S += Here(Q) + ",";
    return S;
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EachQuery({false, true}, [&](TDA_Query* Q, bool) {
      for (const Integer Id : {30, 60}) {
        Go(Q, Id);
        Q->SetSelected(Q->RowNum(), true);
      }
      C.Hide(Q);
      EXPECT_EQ(Marks(Q), "60:n60,|60:n60,");
      C.LetIn(Q);
      EXPECT_EQ(Marks(Q), "30:n30,60:n60,|30:n30,60:n60,");
    });
  }
}

// A one-way cursor names its selected rows as a cursor reading both ways does: every row
// selected, the rows a delete in the cache or the record filter hides are left out, and a row
// deleted in the cache is named while deleted rows are shown. (The rows it let go before the
// selection are no longer its rows, and are not named.)
TEST_F(SelectionSeekDbTest, AOneWayCursorNamesTheSelectedRowsItShows) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Query*)> Hide;
    std::vector<Integer> Named;
  } Cases[] = {
      {"deleted in the cache",
       [](TDA_Query* Q) {
         while (Q->FieldByName(u"ID")->GetAsInteger() != 30) Q->Next();
         Q->Delete();
       },
       {40, 50, 60, 70, 80}},
      {"deleted in the cache, deleted rows shown",
       [](TDA_Query* Q) {
         Q->SetFilterDeletedRecords(false);
         while (Q->FieldByName(u"ID")->GetAsInteger() != 30) Q->Next();
         Q->Delete();
       },
       {30, 40, 50, 60, 70, 80}},
      {"the record filter",
       [](TDA_Query* Q) {
         Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           Accept = R->ByName(u"ID")->GetAsInteger() != 60;
         });
         Q->SetFiltered(true);
       },
       {10, 20, 30, 40, 50, 70, 80}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(Whole ? "whole rows" : "keys");
      TDA_Query* Q = Rows(Whole, false);
      Q->SetUnidirectional(true);
      Q->Open();
      C.Hide(Q);
      Q->SelectAll(true);
      TStringList L;
      Q->SelectedBookmarks(&L);
      // The bookmarks as the keys they name, read by a cursor reading both ways.
      TDA_Query* B = Rows(true, false);
      B->Open();
      std::vector<Integer> Named;
      for (Integer i = 0; i < L.Count(); ++i) {
        B->SetBookmark(RawByteString(StringToUtf8(L.Strings(i))));
        Named.push_back(B->Eof() || B->Bof() ? -1 : B->FieldByName(u"ID")->GetAsInteger());
      }
      std::sort(Named.begin(), Named.end());
      EXPECT_EQ(Named, C.Named);
      delete B;
      Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
  }
}

// ---- A key the buffer lacks, every row read -----------------------------------------------------

// Every row read: a key looked up for the buffer row is found in the buffer, or asked of the
// server and read on its own only when the dataset's rows hold it. Neither a row the SQL filter
// keeps out nor one gone from the server nor a NULL key reaches a row; a new row only in the
// cache and a row another statement added do.
TEST_F(SelectionSeekDbTest, AKeyLookedUpAfterEveryRowWasReadReachesOnlyTheDatasetsRows) {
  struct Case {
    const char* Name;
    std::function<void(TDA_Query*)> Before;  // before every row is read
    std::function<void(TDA_Query*)> After;   // after
    Integer Key;                             // 0: NULL
    const char* Row;                         // the buffer row's "ID:NAME", nullptr: not found
  } Cases[] = {
      {"kept out by the SQL filter",
       [](TDA_Query* Q) {
         Q->SetFilterInSQLText(u"ID <> 60");
         Q->SetFiltered(true);
       },
       [](TDA_Query*) {}, 60, nullptr},
      {"added since, kept out by the SQL filter",
       [](TDA_Query* Q) {
         Q->SetFilterInSQLText(u"ID < 85");
         Q->SetFiltered(true);
       },
       [this](TDA_Query*) { Run(u"INSERT INTO FR VALUES (85, 85, 'o85')"); }, 85, nullptr},
      {"added since, the SQL filter letting it in",
       [](TDA_Query* Q) {
         Q->SetFilterInSQLText(u"ID > 15");
         Q->SetFiltered(true);
       },
       [this](TDA_Query*) { Run(u"INSERT INTO FR VALUES (85, 85, 'o85')"); }, 85, "85:o85"},
      {"gone from the server before it was read",
       [this](TDA_Query*) { Run(u"DELETE FROM FR WHERE ID = 70"); }, [](TDA_Query*) {}, 70,
       nullptr},
      {"a NULL key", [](TDA_Query*) {}, [](TDA_Query*) {}, 0, nullptr},
      {"a new row only in the cache", [](TDA_Query*) {},
       [](TDA_Query* Q) {
         Q->Last();
         Add(Q, 85, 85, u"new");
       },
       85, "85:new"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    EachQuery({false, true}, [&](TDA_Query* Q, bool) {
      Q->Close();
      C.Before(Q);
      Q->Open();
      Q->FetchAll();
      C.After(Q);
      if (C.Key)
        Q->KeyFieldByName(u"ID")->SetAsInteger(C.Key);
      else
        Q->KeyFieldByName(u"ID")->Clear();
      const Integer Seeks = Q->SeekCount();
      EXPECT_EQ(Q->LookupKeyForBufferFields(true), C.Row != nullptr);
      if (C.Row) {
        TDA_Row* B = Q->GetBufferFields();
        EXPECT_EQ(StringToUtf8(B->ByName(u"ID")->GetAsString() + u":" +
                               B->ByName(u"NAME")->GetAsString()),
                  C.Row);
      }
      if (!C.Key) EXPECT_EQ(Q->SeekCount(), Seeks) << "a NULL key asks the server nothing";
    });
  }
}

// A row another statement added after every row was read, looked up for the buffer row again
// and again: each lookup asks the server once, the row is kept aside once, and read again the
// rows list it once, counted once; its bookmark makes it the current row.
TEST_F(SelectionSeekDbTest, ARowReachedAsideAgainAndAgainIsListedOnceWhenReadAgain) {
  EachQuery({false, true}, [&](TDA_Query* Q, bool) {
    Q->FetchAll();
    Run(u"INSERT INTO FR VALUES (85, 85, 'o85')");
    const Integer Seeks = Q->SeekCount();
    for (int i = 0; i < 3; ++i) {
      Q->KeyFieldByName(u"ID")->SetAsInteger(85);
      ASSERT_TRUE(Q->LookupKeyForBufferFields(true));
      EXPECT_EQ(Q->GetBufferFields()->ByName(u"NAME")->GetAsString(), u"o85");
    }
    EXPECT_EQ(Q->SeekCount(), Seeks + 3);
    EXPECT_EQ(Q->GetBufferRowCount(), 8) << "read aside, not listed";
    Q->SetBookmark(Q->GetBufferBookmark());
    EXPECT_EQ(Here(Q), "85:o85");
    Q->Refresh();
    ExpectListed(Q, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,85:o85,");
  });
}

// ---- Refine values --------------------------------------------------------------------------------

// A refine value the ordering column cannot hold (text for a number) is refused where it is
// given: the window stays as it was and the moves after it go on as before.
TEST_F(SelectionSeekDbTest, ARefineValueTheOrderingColumnCannotHoldIsRefused) {
  EachQuery({true}, [&](TDA_Query* Q, bool) {
    Q->SetOrderingRefineStr(u"'30'");
    Q->Next();
    ASSERT_EQ(Here(Q), "30:n30");
    const std::string Failed = Raised([&] { Q->SetOrderingRefineStr(u"'abc'"); });
    EXPECT_NE(Failed, NoException);
    EXPECT_EQ(StringToUtf8(Q->GetOrderingRefineStr()), "'30'");
    EXPECT_EQ(Raised([&] { Q->Next(); }), NoException);
    EXPECT_EQ(Here(Q), "40:n40");
    EXPECT_EQ(Raised([&] { Q->Prior(); }), NoException);
    EXPECT_EQ(Here(Q), "30:n30");
    EXPECT_EQ(Raised([&] { Q->Prior(); }), NoException);
    EXPECT_EQ(Here(Q), "20:n20");
  });
}

// A window opened at a refine value stands before its first row, after the rows before the
// value: a move up from there lands on the shown row just before the value and walks on up one
// row at a time, a move down lands on the window's first row, and a bookmark on its own row,
// whatever hides rows (a delete in the cache, the record filter, the in-memory filter), also
// once the rows above the window were read (the selected bookmarks read them).
TEST_F(SelectionSeekDbTest, MovesFromWhereAWindowOpensLandOnTheRowsAroundIt) {
  struct Case {
    const char* Name;
    std::vector<Integer> Deleted;   // in the cache, deleted rows hidden
    std::vector<Integer> Filtered;  // hidden by the record filter
    const char16_t* InMemory;       // hides by the in-memory filter
    const char* Up;                 // the rows before the window, walking up
    const char* Down;               // the window's first row
  } Cases[] = {
      {"nothing hidden", {}, {}, nullptr, "30:n30,20:n20,10:n10,", "40:n40"},
      {"the row before deleted", {30}, {}, nullptr, "20:n20,10:n10,", "40:n40"},
      {"the row before filtered", {}, {30}, nullptr, "20:n20,10:n10,", "40:n40"},
      {"a row further up filtered", {}, {20}, nullptr, "30:n30,10:n10,", "40:n40"},
      {"the row at the value filtered", {}, {40}, nullptr, "30:n30,20:n20,10:n10,", "50:n50"},
      {"the row before filtered in memory", {}, {}, u"ID <> 30", "20:n20,10:n10,", "40:n40"},
  };
  enum TMove { mUp, mDown, mBookmark };
  for (const Case& C : Cases)
    for (const bool ReadUp : {false, true})
      for (const TMove M : {mUp, mDown, mBookmark}) {
        SCOPED_TRACE(std::string(C.Name) + (ReadUp ? ", the rows above read" : "") +
                     (M == mUp ? ", up" : M == mDown ? ", down" : ", bookmark"));
        EachQuery({true}, [&](TDA_Query* Q, bool) {
          RawByteString Mark10;
          Go(Q, 10);
          Mark10 = Q->GetBookmark();
          Hide(Q, C.Deleted, C.InMemory);
          if (!C.Filtered.empty()) {
            const std::vector<Integer> F = C.Filtered;
            Q->SetOnFilterRecord([F](TDA_Dataset*, TDA_Row* R, bool& Accept) {
              const Integer Id = R->ByName(u"ID")->GetAsInteger();
              Accept = std::find(F.begin(), F.end(), Id) == F.end();
            });
            Q->SetFiltered(true);
          }
          Q->SetOrderingRefineStr(u"'40'");
          if (ReadUp) {
            Q->SelectAll(true);
            TStringList L;
            Q->SelectedBookmarks(&L);
          }
          if (M == mUp) {
            std::string Up;
            for (Q->Prior(); !Q->Bof(); Q->Prior()) Up += Here(Q) + ",";
            EXPECT_EQ(Up, C.Up);
          } else if (M == mDown) {
            Q->Next();
            EXPECT_EQ(Here(Q), C.Down);
          } else {
            Q->SetBookmark(Mark10);
            EXPECT_EQ(Here(Q), "10:n10");
          }
        });
      }
}

// Moves by several rows from where a window opens, before its first row, count the rows they
// pass as single moves do, up to an end and no further; a move of none (MoveBy(0), or
// InvalidateRows, which reads the current row again by one) stays at that place, whatever hides
// rows around it, also once the rows above the window were read (the selected bookmarks read
// them). Taken as a move to the place's row number, a move of none read the row before the window
// in and stood on it (the rows above read: the row that number names, or the beginning).
TEST_F(SelectionSeekDbTest, MovesBySeveralRowsFromWhereAWindowOpensCountTheRowsPassed) {
  struct Case {
    const char* Name;
    std::vector<Integer> Deleted;   // in the cache, deleted rows hidden
    std::vector<Integer> Filtered;  // hidden by the record filter
    const char* Moves;              // each move's answer and where it lands, from the opening
  } Cases[] = {
      {"nothing hidden",
       {},
       {},
       "m-2:-2=20:n20 m-10:-3=bof m3:3=60:n60 m10:5=eof m0:0=: v=: m0n=40:n40 vp=30:n30 "},
      {"the row before deleted",
       {30},
       {},
       "m-2:-2=10:n10 m-10:-2=bof m3:3=60:n60 m10:5=eof m0:0=: v=: m0n=40:n40 vp=20:n20 "},
      {"rows on both sides hidden",
       {20, 50},
       {40},
       "m-2:-2=10:n10 m-10:-2=bof m3:3=80:n80 m10:3=eof m0:0=: v=: m0n=60:n60 vp=30:n30 "},
  };
  for (const Case& C : Cases)
    for (const bool ReadUp : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (ReadUp ? ", the rows above read" : ""));
      EachQuery({true}, [&](TDA_Query* Q, bool) {
        Hide(Q, C.Deleted, nullptr);
        if (!C.Filtered.empty()) {
          const std::vector<Integer> F = C.Filtered;
          Q->SetOnFilterRecord([F](TDA_Dataset*, TDA_Row* R, bool& Accept) {
            const Integer Id = R->ByName(u"ID")->GetAsInteger();
            Accept = std::find(F.begin(), F.end(), Id) == F.end();
          });
          Q->SetFiltered(true);
        }
        std::string Got;
        for (const char* M : {"m-2", "m-10", "m3", "m10", "m0", "v", "m0n", "vp"}) {
          // Each move from the window opened anew at the value.
          Q->SetOrderingRefineStr(u"'10'");
          Q->SetOrderingRefineStr(u"'40'");
          if (ReadUp) {
            Q->SelectAll(true);
            TStringList L;
            Q->SelectedBookmarks(&L);
          }
          const std::string S = M;
          std::string Answer;
          if (S == "v" || S == "vp") {
            Q->InvalidateRows();
          } else {
            const Integer By = std::stoi(S.substr(1, S.back() == 'n' ? S.size() - 2 : S.npos));
            Answer = ":" + std::to_string(Q->MoveBy(By));
          }
          if (S.back() == 'n') Q->Next();
          if (S.back() == 'p') Q->Prior();
          if (S == "m0n" || S == "vp") Answer.clear();
          Got += S + Answer + "=" +
                 (Q->Bof() && !Q->Eof()   ? std::string("bof")
                  : Q->Eof() && !Q->Bof() ? std::string("eof")
                                          : Here(Q)) +
                 " ";
        }
        EXPECT_EQ(Got, C.Moves);
      });
    }
}
