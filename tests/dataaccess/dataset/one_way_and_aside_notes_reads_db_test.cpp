// A one-way cursor read again from the top over kept edits whose server rows another statement
// moved or deleted: where each edit is met, how often the server is asked for it, what the walk
// holds, and what an apply writes after. And a cached detail's applied new row set aside by its
// master's moves, then rolled back: where it comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_NodeList.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "Guards.h"
#include "cached_counts.h"
#include "chain_fixtures.h"
#include "live_tables.h"
#include "row_walks.h"
#include "window_fixtures.h"

namespace {

using windowfixtures::Here;

class OneWayEditsDbTest : public windowfixtures::WindowDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = windowfixtures::WindowScript()}); }
  // The rows met walking a one-way cursor from its open to the end, "ID:NAME,".
  static std::string Met(TDA_Query* Q) {
    std::string M;
    for (; !Q->Eof(); Q->Next()) M += Here(Q) + ",";
    return M;
  }
  static void EditAt(TDA_Query* Q, int Id) {
    while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() != Id) Q->Next();
    ASSERT_FALSE(Q->Eof()) << "no row " << Id;
    Rename(Q, Utf8ToString("e" + std::to_string(Id)));
  }
};

// What another statement does to the kept edits' server rows before the reads again.
// Mixed: the first edit's row gone, the second's moved down; MixedBack: the other way round.
enum class TServer { Gone, MovedDown, MovedUp, Mixed, MixedBack };

struct TOneWayCase {
  const char* What;
  std::vector<int> Edits;  // edited in this order, walking down once
  TServer Server;
  std::string Met;  // each read again from the top, twice
};

// Kept edits on a one-way cursor, read again from the top (Close+Open) twice, in whole-row and
// key mode: each edit is met exactly once per read, where its server row comes, or right after
// the row it followed when the server has none.
TEST_F(OneWayEditsDbTest, KeptEditsAreMetOncePerReadWhereverTheServerPutTheirRows) {
  const std::vector<TOneWayCase> Cases = {
      {"moved up past a row", {30}, TServer::MovedUp,
       "10:n10,30:e30,20:n20,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"first moved down", {10}, TServer::MovedDown,
       "20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,10:e10,80:n80,"},
      {"two in a row gone", {20, 30}, TServer::Gone,
       "10:n10,20:e20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"three in a row gone from the first", {10, 20, 30}, TServer::Gone,
       "10:e10,20:e20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"the last two gone", {70, 80}, TServer::Gone,
       "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:e70,80:e80,"},
      {"two apart gone", {20, 50}, TServer::Gone,
       "10:n10,20:e20,30:n30,40:n40,50:e50,60:n60,70:n70,80:n80,"},
      {"two in a row moved down", {20, 30}, TServer::MovedDown,
       "10:n10,40:n40,50:n50,60:n60,70:n70,20:e20,30:e30,80:n80,"},
      {"gone, then one moved down", {20, 30}, TServer::Mixed,
       "10:n10,20:e20,40:n40,50:n50,60:n60,70:n70,30:e30,80:n80,"},
      {"moved down, then one gone behind it", {20, 30}, TServer::MixedBack,
       "10:n10,40:n40,50:n50,60:n60,70:n70,20:e20,30:e30,80:n80,"},
  };
  for (const TOneWayCase& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.What) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows(Whole, false);
      Q->SetUnidirectional(true);
      const std::string Failed = rowwalks::Raised([&] {
        Q->Open();
        for (const int Id : C.Edits) EditAt(Q, Id);
        int V = 71;
        for (const int Id : C.Edits) {
          const std::string I = std::to_string(Id);
          TServer Server = C.Server;
          if (Server == TServer::Mixed || Server == TServer::MixedBack)
            Server = (Id == C.Edits.front()) == (Server == TServer::Mixed) ? TServer::Gone
                                                                            : TServer::MovedDown;
          switch (Server) {
            case TServer::Gone: Run(Utf8ToString("DELETE FROM FR WHERE ID = " + I)); break;
            case TServer::MovedDown:
              Run(Utf8ToString("UPDATE FR SET V = " + std::to_string(V++) + " WHERE ID = " + I));
              break;
            case TServer::MovedUp: Run(Utf8ToString("UPDATE FR SET V = 15 WHERE ID = " + I)); break;
            default: break;
          }
        }
        for (int Read = 1; Read <= 2; ++Read) {
          SCOPED_TRACE("read " + std::to_string(Read));
          Q->Close();
          Q->Open();
          EXPECT_EQ(Met(Q), C.Met);
        }
      });
      EXPECT_EQ(Failed, rowwalks::NoException);
      rowwalks::Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
}


// Statements run against the server while Fn runs: executes and row reads of every kind.
template <class F>
int Statements(F&& Fn) {
  int N = 0;
  monitor_dsql_execute = [&N](TDA_ClientLib* L, auto... A) {
    ++N;
    return L->isc_dsql_execute(A...);
  };
  monitor_dsql_execute2 = [&N](TDA_ClientLib* L, auto... A) {
    ++N;
    return L->isc_dsql_execute2(A...);
  };
  monitor_dsql_row_fetch = [&N](TDA_ClientLib* L, auto... A) {
    ++N;
    return L->isc_dsql_execute(A...);
  };
  monitor_dsql_row_fetch2 = [&N](TDA_ClientLib* L, auto... A) {
    ++N;
    return L->isc_dsql_execute2(A...);
  };
  auto Back = OnScopeExit([] {
    monitor_dsql_execute = nullptr;
    monitor_dsql_execute2 = nullptr;
    monitor_dsql_row_fetch = nullptr;
    monitor_dsql_row_fetch2 = nullptr;
  });
  Fn();
  return N;
}

// A read again from the top asks the server about each kept edit whose key does not come at its
// place once, not at every row after it: the statements of a whole walk are at most those of
// the same walk without the edits plus one per edit, on every read. The list holds a row or two while it
// walks, and the rows it keeps aside are the edits alone, however long the walk.
TEST_F(OneWayEditsDbTest, AReadAsksTheServerOncePerEditAndKeepsNoRowsBehindAWalk) {
  for (const TServer Server : {TServer::Gone, TServer::MovedDown})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(Server == TServer::Gone ? "gone" : "moved down") +
                   (Whole ? ", whole rows" : ", keys"));
      for (int Id = 100; Id < 300; ++Id)
        Run(Utf8ToString("INSERT INTO FR VALUES (" + std::to_string(Id) + ", " +
                         std::to_string(Id) + ", 'n" + std::to_string(Id) + "')"));
      TDA_Query* Q = Rows(Whole, false);
      Q->SetUnidirectional(true);
      const std::string Failed = rowwalks::Raised([&] {
        Q->Open();
        const auto Walk = [&] {
          Q->Close();
          Q->Open();
          int Rows = 0;
          for (; !Q->Eof(); Q->Next()) {
            ++Rows;
            EXPECT_LE(Q->NodeList()->GetItemCount(), 2) << "at row " << Rows;
          }
          EXPECT_LE(Q->NodeList()->FTempCount, 2);
          return Rows;
        };
        const int Plain = Statements(Walk);
        Q->Close();
        Q->Open();
        EditAt(Q, 20);
        EditAt(Q, 40);
        for (const int Id : {20, 40})
          Run(Utf8ToString(Server == TServer::Gone
                               ? "DELETE FROM FR WHERE ID = " + std::to_string(Id)
                               : "UPDATE FR SET V = " + std::to_string(Id + 200) +
                                     " WHERE ID = " + std::to_string(Id)));
        for (int Read = 1; Read <= 2; ++Read) {
          SCOPED_TRACE("read " + std::to_string(Read));
          int Rows = 0;
          const int Asked = Statements([&] { Rows = Walk(); });
          EXPECT_EQ(Rows, 208);
          // At most one question per edit (none once a read met it at its key).
          EXPECT_LE(Asked, Plain + 2);
        }
      });
      EXPECT_EQ(Failed, rowwalks::NoException);
      rowwalks::Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
}

// The steps around a found-gone kept edit 30 on a one-way cursor, each then read again from the
// top twice: what the walk meets, and where a move by three from the open lands. With the row it
// followed gone as well, it goes after the last row, as in a two-way list.
TEST_F(OneWayEditsDbTest, AFoundGoneEditStaysInItsPlaceWithTheRowsAroundIt) {
  struct TCase {
    const char* What;
    std::function<void(OneWayEditsDbTest*, TDA_Query*)> Before;  // on the open cursor, after
                                                                 // the edit of 30 (current)
    const char16_t* Server;                                       // run after the delete of 30
    std::function<void(TDA_Query*)> Read;                         // after the close
    std::string Met;
  };
  const auto Open = [](TDA_Query* Q) { Q->Open(); };
  const std::vector<TCase> Cases = {
      {"alone", nullptr, nullptr, Open,
       "10:n10,20:n20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"a new row put after it",
       [](OneWayEditsDbTest*, TDA_Query* Q) {
         Q->Next();
         Add(Q, 35, 35, u"new");
       },
       nullptr, Open, "10:n10,20:n20,30:e30,35:new,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"the row before it deleted on the server too", nullptr,
       u"DELETE FROM FR WHERE ID = 20", Open,
       "10:n10,40:n40,50:n50,60:n60,70:n70,80:n80,30:e30,"},
      {"the row before it refused by a filter", nullptr, nullptr,
       [](TDA_Query* Q) {
         Q->SetFilterInMemText(u"ID <> 20");
         Q->SetFiltered(true);
         Q->Open();
       },
       "10:n10,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"itself refused by a filter", nullptr, nullptr,
       [](TDA_Query* Q) {
         Q->SetFilterInMemText(u"ID <> 30");
         Q->SetFiltered(true);
         Q->Open();
       },
       "10:n10,20:n20,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"its key given back after the first read", nullptr, nullptr, Open,
       "10:n10,20:n20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
  };
  for (const TCase& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.What) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows(Whole, false);
      Q->SetUnidirectional(true);
      const std::string Failed = rowwalks::Raised([&] {
        Q->Open();
        EditAt(Q, 30);
        if (C.Before) C.Before(this, Q);
        Run(u"DELETE FROM FR WHERE ID = 30");
        if (C.Server) Run(C.Server);
        for (int Read = 1; Read <= 2; ++Read) {
          SCOPED_TRACE("read " + std::to_string(Read));
          Q->Close();
          C.Read(Q);
          EXPECT_EQ(Met(Q), C.Met);
          if (Read == 1 && std::string(C.What).starts_with("its key"))
            Run(u"INSERT INTO FR VALUES (30, 30, 'z')");
        }
        Q->Close();
        C.Read(Q);
        Q->MoveBy(3);
        std::string From3;
        for (; !Q->Eof(); Q->Next()) From3 += Here(Q) + ",";
        std::string Want = C.Met;
        for (int Skip = 0; Skip < 3; ++Skip) Want.erase(0, Want.find(',') + 1);
        EXPECT_EQ(From3, Want) << "a move by three from the open";
      });
      EXPECT_EQ(Failed, rowwalks::NoException);
      rowwalks::Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
}

// Kept edits another statement moved (not gone), read again on a one-way cursor: the record
// count counts each row once, and the apply writes each edit onto the server's row, keeping the
// ordering value the other statement gave it.
TEST_F(OneWayEditsDbTest, MovedEditsCountOnceAndTheirApplyKeepsTheOtherWritersValue) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = Rows(Whole, false);
    Q->SetUnidirectional(true);
    const std::string Failed = rowwalks::Raised([&] {
      Q->Open();
      EditAt(Q, 20);
      EditAt(Q, 50);
      Run(u"UPDATE FR SET V = 75 WHERE ID = 20");
      Run(u"UPDATE FR SET V = 15 WHERE ID = 50");
      Q->Close();
      Q->Open();
      EXPECT_EQ(Q->RecordCount(), 8);
      EXPECT_EQ(Met(Q), "10:n10,50:e50,30:n30,40:n40,60:n60,70:n70,20:e20,80:n80,");
      EXPECT_EQ(Q->RecordCount(), 8);
      Q->ApplyUpdates();
      TDA_Query* S = NewQuery(u"SELECT ID, V, NAME FROM FR WHERE ID IN (20, 50) ORDER BY ID");
      S->Open();
      std::string Got;
      for (; !S->Eof(); S->Next())
        Got += StringToUtf8(S->FieldByName(u"ID")->GetAsString()) + ":" +
               StringToUtf8(S->FieldByName(u"V")->GetAsString()) + ":" +
               StringToUtf8(S->FieldByName(u"NAME")->GetAsString()) + ",";
      delete S;
      EXPECT_EQ(Got, "20:75:e20,50:15:e50,");
    });
    EXPECT_EQ(Failed, rowwalks::NoException);
    rowwalks::Raised([&] { Q->CancelUpdates(); });
    delete Q;
    Tr->Rollback();
  }
}

// Two-way, read from the middle (the window opening at 60): kept edits 10 and 20 (and 30) found
// gone, the server giving 10's key back above the window's start and a follower's own key
// further up still (a lower ordering value), or 10's key given back after it. Each row is listed
// once, at its key's place where the server has one, its followers right behind the row they
// followed otherwise.
TEST_F(OneWayEditsDbTest, FollowersOfARowTakenInAboveAMiddleWindowAreListedOnce) {
  struct TCase {
    const char* What;
    std::vector<int> Gone;
    std::vector<std::pair<int, int>> Back;  // {id, ordering value} given back
    std::string Rows;
  };
  const std::vector<TCase> Cases = {
      {"10 back, 20's key further up", {10, 20}, {{10, 10}, {20, 5}},
       "20:e20,10:e10,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"10 back, 30's key further up", {10, 20, 30}, {{10, 10}, {30, 5}},
       "30:e30,10:e10,20:e20,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"10 back, 20's key between 10 and 40", {10, 20, 30}, {{10, 10}, {20, 35}},
       "10:e10,20:e20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"20's key back further up than 10", {10, 20}, {{20, 5}, {10, 10}},
       "20:e20,10:e10,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    EachQuery({true}, [&](TDA_Query* Q, bool) {
      for (const int G : C.Gone) {
        Go(Q, G);
        Rename(Q, Utf8ToString("e" + std::to_string(G)));
        Run(Utf8ToString("DELETE FROM FR WHERE ID = " + std::to_string(G)));
      }
      Q->Refresh();
      for (const auto& [Id, V] : C.Back)
        Run(Utf8ToString("INSERT INTO FR VALUES (" + std::to_string(Id) + ", " +
                         std::to_string(V) + ", 'z')"));
      Q->SetOrderingRefineStr(u"'60'");
      const windowfixtures::TWalk W = windowfixtures::WalkWindow(Q);
      EXPECT_EQ(W.Rows, C.Rows);
      EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
      EXPECT_EQ(Q->RecordCount(), 8);
    });
  }
}

// A found-gone kept edit on a one-way cursor: a Refresh on it keeps it current, the record count
// counts it once beside the server's rows, and the apply fails for it as it would on a two-way
// list, the edit staying pending and met in its place by the next read.
TEST_F(OneWayEditsDbTest, AFoundGoneEditIsCountedRefreshedAndRefusedByTheApply) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* Q = Rows(Whole, false);
    Q->SetUnidirectional(true);
    const std::string Failed = rowwalks::Raised([&] {
      Q->Open();
      EditAt(Q, 30);
      Run(u"DELETE FROM FR WHERE ID = 30");
      Q->Refresh();
      EXPECT_EQ(Here(Q), "30:e30") << "the current row after the Refresh";
      EXPECT_EQ(Q->RecordCount(), 8);
      EXPECT_EQ(Met(Q), "30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,");
      Q->Close();
      Q->Open();
      EXPECT_EQ(Met(Q), "10:n10,20:n20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,");
      EXPECT_NE(rowwalks::Raised([&] { Q->ApplyUpdates(); }), rowwalks::NoException);
      EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{1, 0, 0, 0, 0, 0, 0, 0, 0}));
      Q->Close();
      Q->Open();
      EXPECT_EQ(Met(Q), "10:n10,20:n20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,");
    });
    EXPECT_EQ(Failed, rowwalks::NoException);
    rowwalks::Raised([&] { Q->CancelUpdates(); });
    delete Q;
    Tr->Rollback();
  }
}


// A one-way cursor holds only the row it stands on: a record count first asked once the walk
// has reached the end counts the rows the cursor passed, not the one it still holds; so does
// one asked under an in-memory filter once the walk has reached the end; asked before that, it
// leaves the cursor on the row it stood on.
TEST_F(OneWayEditsDbTest, AOneWayRecordCountCountsTheRowsPassed) {
  struct TCase {
    const char* What;
    bool GoneEdit;   // 30 kept for an edit and found gone
    const char16_t* Filter;  // an in-memory filter (nullptr: none)
    int Deleted;     // a row deleted in the cache (0: none)
    Int64 Count;
    std::string Met;
  };
  const std::vector<TCase> Cases = {
      {"plain", false, nullptr, 0, 8, "10:n10,20:n20,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"a found-gone edit", true, nullptr, 0, 8,
       "10:n10,20:n20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"filtered", false, u"ID <> 20", 0, 7, "10:n10,30:n30,40:n40,50:n50,60:n60,70:n70,80:n80,"},
      {"a row deleted in the cache", false, nullptr, 40, 7,
       "10:n10,20:n20,30:n30,50:n50,60:n60,70:n70,80:n80,"},
      {"the last row filtered, one deleted in the cache", false, u"ID <> 80", 30, 6,
       "10:n10,20:n20,40:n40,50:n50,60:n60,70:n70,"},
  };
  for (const TCase& C : Cases)
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(C.What) + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows(Whole, false);
      Q->SetUnidirectional(true);
      const std::string Failed = rowwalks::Raised([&] {
        Q->Open();
        if (C.GoneEdit) {
          EditAt(Q, 30);
          Run(u"DELETE FROM FR WHERE ID = 30");
          Q->Close();
          Q->Open();
        }
        if (C.Deleted) {
          while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() != C.Deleted) Q->Next();
          ASSERT_FALSE(Q->Eof()) << "no row " << C.Deleted;
          Q->Delete();
          Q->Close();
          Q->Open();
        }
        if (C.Filter) {
          Q->SetFilterInMemText(C.Filter);
          Q->SetFiltered(true);
          Q->Close();
          Q->Open();
          // Before the end it cannot read ahead and come back: the server's count, estimated
          // from the hidden rows seen (none yet, so the filtered row is still in it), and the
          // cursor stays where it stood.
          EXPECT_EQ(Q->RecordCount(), C.Count + 1) << "asked at the open";
          EXPECT_EQ(Here(Q), "10:n10") << "the count moved the cursor";
          EXPECT_EQ(Met(Q), C.Met) << "the walk after the count";
          EXPECT_EQ(Q->RecordCount(), C.Count) << "taken again at the end";
          Q->Close();
          Q->Open();
        }
        EXPECT_EQ(Met(Q), C.Met);
        EXPECT_EQ(Q->RecordCount(), C.Count) << "asked first at the end";
      });
      EXPECT_EQ(Failed, rowwalks::NoException);
      rowwalks::Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
}

// A one-way cursor over a SELECT the server cannot count (an aggregate) cannot be read to its end
// for the count either before its walk gets there: that reading lets go the row it stands on.
// The count is refused and the cursor stays; at the end the rows the walk showed answer.
TEST_F(OneWayEditsDbTest, AOneWayCountTheServerCannotGiveLeavesTheCursorWhereItStood) {
  TDA_Query* Q = NewQuery(u"SELECT NAME, COUNT(*) FROM FR GROUP BY NAME");
  Q->SetUnidirectional(true);
  const auto Name = [Q] { return StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()); };
  const std::string Failed = rowwalks::Raised([&] {
    Q->Open();
    Q->Next();
    EXPECT_EQ(rowwalks::Raised([&] { Q->RecordCount(); }), "Cannot get record count");
    EXPECT_EQ(Name(), "n20") << "the count moved the cursor";
    std::string Rest;
    for (; !Q->Eof(); Q->Next()) Rest += Name() + ",";
    EXPECT_EQ(Rest, "n20,n30,n40,n50,n60,n70,n80,");
    EXPECT_EQ(Q->RecordCount(), 8) << "at the end";
  });
  EXPECT_EQ(Failed, rowwalks::NoException);
  delete Q;
  Tr->Rollback();
}

class AsideNotesDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = chainfixtures::ChainScript()}); }
  // A new detail row under the master row shown, put in before the detail row keyed Before.
  void AddBefore(Integer Before, Integer Id) {
    ASSERT_TRUE(rowwalks::GoTo(Detail, Before));
    Detail->Insert();
    Detail->FieldByName(u"ORG")->SetAsInteger(Master->FieldByName(u"ID")->GetAsInteger());
    Set(Detail, Id, u"n");
  }
  std::string EndRetaining() {
    return rowwalks::Raised([&] { Tr->RollbackRetaining(); });
  }
};

// A detail's new rows applied with the transaction left open, then set aside by its master's
// moves (and what else the case does) before a rollback: back under master row 2, each stands
// where the user put it, pending once more, and the apply writes it.
TEST_F(AsideNotesDbTest, SetAsideNewRowsComeBackWhereTheyStoodAfterMovesAndReads) {
  struct TCase {
    const char* What;
    std::vector<std::pair<Integer, Integer>> Adds;  // {before, id}, in this order
    std::function<void(TDA_Query* M, TDA_Query* D)> Away;  // on master 2, the rows applied
    std::string Shown;
  };
  const auto ToOne = [](TDA_Query* M, TDA_Query*) { ASSERT_TRUE(rowwalks::GoTo(M, 1)); };
  const std::vector<TCase> Cases = {
      {"one move, at the top", {{20, 15}}, ToOne, "15:n,20:d20,21:d21,"},
      {"two moves, between two rows", {{21, 25}},
       [](TDA_Query* M, TDA_Query*) {
         ASSERT_TRUE(rowwalks::GoTo(M, 1));
         ASSERT_TRUE(rowwalks::GoTo(M, 3));
       },
       "20:d20,25:n,21:d21,"},
      {"two rows, a move, then the detail refreshed",
       {{20, 15}, {21, 25}},
       [](TDA_Query* M, TDA_Query* D) {
         ASSERT_TRUE(rowwalks::GoTo(M, 1));
         D->Refresh();
       },
       "15:n,20:d20,25:n,21:d21,"},
      {"a move, back, and away again", {{21, 25}},
       [](TDA_Query* M, TDA_Query*) {
         ASSERT_TRUE(rowwalks::GoTo(M, 1));
         ASSERT_TRUE(rowwalks::GoTo(M, 2));
         ASSERT_TRUE(rowwalks::GoTo(M, 3));
       },
       "20:d20,25:n,21:d21,"},
      {"filtered, one move", {{21, 25}},
       [](TDA_Query* M, TDA_Query*) { ASSERT_TRUE(rowwalks::GoTo(M, 1)); },
       "25:n,21:d21,"},
  };
  for (const bool Retaining : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Retaining ? ", retaining" : ", plain"));
      OpenChain(true);
      const bool Filter = std::string(C.What).starts_with("filtered");
      if (Filter) {
        Detail->SetFilterInMemText(u"ID <> 20");
        Detail->SetFiltered(true);
      }
      ASSERT_TRUE(rowwalks::GoTo(Master, 2));
      for (const auto& [Before, Id] : C.Adds) AddBefore(Before, Id);
      const std::string Mine = rowwalks::Listed(Detail);
      Master->ApplyUpdates();
      Detail->ApplyUpdates();
      C.Away(Master, Detail);
      if (Retaining)
        EXPECT_EQ(EndRetaining(), rowwalks::NoException);
      else
        Tr->Rollback();
      if (!Master->Active()) Master->Open();
      if (!Detail->Active()) Detail->Open();
      ASSERT_TRUE(rowwalks::GoTo(Master, 2));
      EXPECT_EQ(Mine, C.Shown) << "before the apply";
      EXPECT_EQ(rowwalks::Listed(Detail), C.Shown);
      const Integer Added = static_cast<Integer>(C.Adds.size());
      EXPECT_EQ(testsupport::Counts(Detail), (testsupport::TCounts{0, 0, 0, Added, 0, 0, 0, 0, 0}));
      Detail->ApplyUpdates();
      std::string Want = "10:d10,";
      if (std::ranges::any_of(C.Adds, [](const auto& A) { return A.second == 15; })) Want += "15:n,";
      Want += "20:d20,21:d21,";
      if (std::ranges::any_of(C.Adds, [](const auto& A) { return A.second == 25; })) Want += "25:n,";
      Want += "30:d30,";
      EXPECT_EQ(ServerRows(u"DET"), Want);
      Drop();
    }
}

// The note of a set-aside row does not outlive what it notes: a commit between makes the row the
// server's (listed at its key, nothing pending, a rollback after it takes nothing back); a
// detail closed before the rollback keeps its cache, and the row comes back where it stood; one
// freed leaves nothing a later walk reads (the sanitizer build sees no stale row).
TEST_F(AsideNotesDbTest, ASetAsideNoteEndsWithACommitACloseOrTheDataset) {
  enum class TAfter { Commit, Close, Free };
  for (const TAfter After : {TAfter::Commit, TAfter::Close, TAfter::Free}) {
    SCOPED_TRACE(static_cast<int>(After));
    OpenChain(true);
    ASSERT_TRUE(rowwalks::GoTo(Master, 2));
    AddBefore(21, 25);
    Master->ApplyUpdates();
    Detail->ApplyUpdates();
    ASSERT_TRUE(rowwalks::GoTo(Master, 1));
    switch (After) {
      case TAfter::Commit: Tr->Commit(); break;
      case TAfter::Close: Detail->Close(); break;
      case TAfter::Free:
        std::erase(Made, static_cast<TDA_Component*>(Detail));
        delete Detail;
        Detail = nullptr;
        break;
    }
    if (Tr->Started()) Tr->Rollback();
    if (!Detail) {
      Detail = Cached(u"DET", {u"ID", u"ORG", u"NAME"}, true);
      Detail->MasterLinks()->SetText(u"ORG=ID");
      Detail->SetMasterSource(Source);
    }
    if (!Master->Active()) Master->Open();
    if (!Detail->Active()) Detail->Open();
    ASSERT_TRUE(rowwalks::GoTo(Master, 2));
    // Committed: the server's row at its key. Closed: the cache outlives the close, and the
    // rollback makes the row pending again where it stood. Freed: nothing left of it.
    const std::string Shown = After == TAfter::Commit  ? "20:d20,21:d21,25:n,"
                              : After == TAfter::Close ? "20:d20,25:n,21:d21,"
                                                       : "20:d20,21:d21,";
    const Integer Pending = After == TAfter::Close ? 1 : 0;
    EXPECT_EQ(rowwalks::Listed(Detail), Shown);
    EXPECT_EQ(testsupport::Counts(Detail), (testsupport::TCounts{0, 0, 0, Pending, 0, 0, 0, 0, 0}));
    Detail->Refresh();
    EXPECT_EQ(rowwalks::Listed(Detail), Shown) << "refreshed";
    Detail->CancelUpdates();
    Drop();
    if (After == TAfter::Commit) {
      Run(u"DELETE FROM DET WHERE ID = 25");
      Tr->Commit();
    }
  }
}

}  // namespace

// Kept edits on a one-way cursor whose server rows another writer moved up (a lower ordering
// value, committed), the rows then read again from the top: closed and opened, or refreshed
// (standing on the edit or past the end). Each edit is listed once, with the user's values, where
// its server row now comes, in whole-row and key mode; the rows read a second time list the same.
TEST_F(OneWayEditsDbTest, EditsAnotherWriterMovedUpAreListedOnceWhereTheirRowsNowCome) {
  struct TCase {
    const char* What;
    std::vector<int> Edits;
    std::vector<std::pair<int, int>> Moved;  // {id, ordering value} committed by another writer
    std::string Rows;
  };
  const std::vector<TCase> Cases = {
      {"moved to the top", {50}, {{50, 5}},
       "50:e50,10:n10,20:n20,30:n30,40:n40,60:n60,70:n70,80:n80,"},
      {"the last moved up past five rows", {80}, {{80, 25}},
       "10:n10,20:n20,80:e80,30:n30,40:n40,50:n50,60:n60,70:n70,"},
      {"the lower of two edits moved above the upper", {30, 40}, {{40, 25}},
       "10:n10,20:n20,40:e40,30:e30,50:n50,60:n60,70:n70,80:n80,"},
      {"both moved up, crossing", {20, 60}, {{60, 5}, {20, 75}},
       "60:e60,10:n10,30:n30,40:n40,50:n50,70:n70,20:e20,80:n80,"},
      {"moved up onto the first row's value", {70}, {{70, 10}},
       "10:n10,70:e70,20:n20,30:n30,40:n40,50:n50,60:n60,80:n80,"},
  };
  enum class TRead { Reopen, RefreshOnTheEdit, RefreshPastTheEnd };
  const std::pair<TRead, const char*> Reads[] = {
      {TRead::Reopen, "closed and opened"},
      {TRead::RefreshOnTheEdit, "refreshed on the edit"},
      {TRead::RefreshPastTheEnd, "refreshed past the end"}};
  for (const TCase& C : Cases)
    for (const auto& R : Reads)
      for (const bool Whole : {true, false}) {
        const TRead Read = R.first;
        SCOPED_TRACE(std::string(C.What) + ", " + R.second + (Whole ? ", whole rows" : ", keys"));
        TDA_Query* Q = Rows(Whole, false);
        Q->SetUnidirectional(true);
        const std::string Failed = rowwalks::Raised([&] {
          Q->Open();
          for (const int Id : C.Edits) EditAt(Q, Id);
          TDA_Transaction* Other = nullptr;
          TDA_Database* Cn = Connect(Other);
          for (const auto& [Id, V] : C.Moved)
            livetables::RunCommitted(Session, Cn, Other,
                                     Utf8ToString("UPDATE FR SET V = " + std::to_string(V) +
                                                  " WHERE ID = " + std::to_string(Id)));
          switch (Read) {
            case TRead::Reopen:
              Q->Close();
              Q->Open();
              break;
            case TRead::RefreshOnTheEdit:
              ASSERT_TRUE(rowwalks::GoTo(Q, C.Edits.back()));
              Q->Refresh();
              EXPECT_EQ(Here(Q), std::to_string(C.Edits.back()) + ":e" +
                                     std::to_string(C.Edits.back()))
                  << "the current row after the Refresh";
              break;
            case TRead::RefreshPastTheEnd:
              while (!Q->Eof()) Q->Next();
              Q->Refresh();
              break;
          }
          EXPECT_EQ(rowwalks::Listed(Q), C.Rows) << "read again";
          EXPECT_EQ(rowwalks::Listed(Q), C.Rows) << "read a second time";
          EXPECT_EQ(Q->RecordCount(), 8);
        });
        EXPECT_EQ(Failed, rowwalks::NoException);
        rowwalks::Raised([&] { Q->CancelUpdates(); });
        delete Q;
        Tr->Rollback();
        TDA_Transaction* Other = nullptr;
        TDA_Database* Cn = Connect(Other);
        for (int i = 1; i <= 8; ++i)
          livetables::RunCommitted(Session, Cn, Other,
                                   Utf8ToString("UPDATE FR SET V = " + std::to_string(i * 10) +
                                                " WHERE ID = " + std::to_string(i * 10)));
      }
}
