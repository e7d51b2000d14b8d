// New rows a user puts at the top of a cached query, applied with the transaction left open and
// then rolled back, and selections of every row reaching the rows a refresh set aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "cached_counts.h"
#include "chain_fixtures.h"
#include "row_walks.h"

namespace {

using namespace rowwalks;
using testsupport::Counts;
using testsupport::TCounts;

const std::string Seeded = "10:a,20:b,30:c,40:d,";

// How the transaction ends, and what was done to the rows just before.
enum class TEnd { Plain, Retaining, Anew };
enum class TBefore { Nothing, Refresh, Reopen };

std::string Named(TEnd E, TBefore B) {
  const char* Ends[] = {"plain", "retaining", "anew"};
  const char* Befores[] = {"", " refreshed", " reopened"};
  return std::string(Ends[int(E)]) + Befores[int(B)];
}

class TopRowsDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = chainfixtures::ChainScript() +
                              "CREATE TABLE NX (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO NX VALUES (10, 'a');INSERT INTO NX VALUES (20, 'b');"
                              "INSERT INTO NX VALUES (30, 'c');INSERT INTO NX VALUES (40, 'd');"
                              "CREATE TABLE WM (ID INTEGER NOT NULL PRIMARY KEY, SK INTEGER,"
                              " NAME VARCHAR(20));"
                              "INSERT INTO WM VALUES (1, 10, 'n1');INSERT INTO WM VALUES (2, 20, 'n2');"
                              "INSERT INTO WM VALUES (3, 30, 'n3');INSERT INTO WM VALUES (4, 40, 'n4');"
                              "INSERT INTO WM VALUES (5, 50, 'n5');"});
  }
  TDA_Query* Nx(bool WholeRows = true) { return Cached(u"NX", {u"ID", u"NAME"}, WholeRows); }
  // A cached query over WM by SK that reads its rows from where it is asked to: Last reads them
  // from the bottom, and the list then does not hold the first row.
  TDA_Query* Window() {
    TDA_Query* Q = Cached(u"WM", {u"ID", u"SK", u"NAME"}, true);
    Q->OrderingItems()->SetText(u"By=SK, ID");
    Q->OrderingLinks()->SetText(u"SK=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"SK", u"POS", true);
    Q->SetOrderingLinkName(u"SK");
    Q->SetOrderingItemNo(1);
    return Q;
  }
  // The rows of a table the test's transaction sees, "ID:NAME," by ID.
  std::string OnServer(const String& Table = u"NX") {
    TDA_Query* P = NewQuery(u"SELECT ID, NAME FROM " + Table + u" ORDER BY ID");
    P->Open();
    const std::string L = Listed(P);
    delete P;
    return L;
  }
  // A new row put in before the row keyed Before (0: before the first row shown).
  static void InsertBefore(TDA_Dataset* D, Integer Before, Integer Id, const String& Name = u"n") {
    if (Before)
      ASSERT_TRUE(GoTo(D, Before));
    else
      D->First();
    D->Insert();
    Set(D, Id, Name);
  }
  static void Rename(TDA_Dataset* D, Integer Id, Integer NewId, const String& Name) {
    ASSERT_TRUE(GoTo(D, Id));
    D->Edit();
    Set(D, NewId, Name);
  }
  static void Remove(TDA_Dataset* D, Integer Id) {
    ASSERT_TRUE(GoTo(D, Id));
    D->Delete();
  }
  // The transaction rolled back as E says: plainly, or retaining (anew or not) with no error.
  void EndAs(TEnd E) {
    if (E == TEnd::Plain)
      Tr->Rollback();
    else
      EXPECT_EQ(EndRetaining(false, E == TEnd::Anew), NoException);
  }
  // The chain opened, and under master row 2 a cached detail's new row 15 "n" put in before the
  // detail row Before (0: before the first row), listed as Mine; applied with the master's rows,
  // the transaction left open.
  void DetailNewRowApplied(Integer Before, const std::string& Mine) {
    OpenChain(true);
    ASSERT_TRUE(GoTo(Master, 2));
    if (Before)
      ASSERT_TRUE(GoTo(Detail, Before));
    else
      Detail->First();
    Detail->Insert();
    Detail->FieldByName(u"ORG")->SetAsInteger(2);
    Set(Detail, 15, u"n");
    ASSERT_EQ(Listed(Detail), Mine);
    Master->ApplyUpdates();
    Detail->ApplyUpdates();
  }
  // The detail's new row pending once, and written once by the next apply.
  void DetailNewRowWrittenOnce() {
    EXPECT_EQ(Counts(Detail), (TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
    Detail->ApplyUpdates();
    EXPECT_EQ(OnServer(u"DET"), "10:d10,15:n,20:d20,21:d21,30:d30,");
  }
};

// The "ID:NAME," items of a listing in ID order.
std::string ById(const std::string& L) {
  std::vector<std::pair<int, std::string>> Items;
  for (std::size_t i = 0, j; (j = L.find(',', i)) != std::string::npos; i = j + 1)
    Items.push_back({std::stoi(L.substr(i, L.find(':', i) - i)), L.substr(i, j - i + 1)});
  std::sort(Items.begin(), Items.end());
  std::string S;
  for (const auto& I : Items) S += I.second;
  return S;
}

struct TTopCase {
  const char* Name;
  std::function<void(TopRowsDbTest*, TDA_Query*)> Steps;  // ends with its apply(s) done
  std::string Shown;                                       // after the rollback
  TCounts Pending;
};

TEST_F(TopRowsDbTest, NewRowsAtTheTopComeBackWhereTheyStoodThroughEveryRollback) {
  const TCounts OneInsert{0, 0, 0, 1, 0, 0, 0, 0, 0};
  const TCounts TwoInserts{0, 0, 0, 2, 0, 0, 0, 0, 0};
  const std::vector<TTopCase> Cases = {
      {"two applied",
       [](TopRowsDbTest*, TDA_Query* Q) {
         InsertBefore(Q, 0, 5);
         InsertBefore(Q, 0, 3);
         Q->ApplyUpdates();
       },
       "3:n,5:n,10:a,20:b,30:c,40:d,", TwoInserts},
      {"applied, a pending one put above it",
       [](TopRowsDbTest*, TDA_Query* Q) {
         InsertBefore(Q, 0, 5);
         Q->ApplyUpdates();
         InsertBefore(Q, 0, 3);
       },
       "3:n,5:n,10:a,20:b,30:c,40:d,", TwoInserts},
      {"applied, a pending one put under it",
       [](TopRowsDbTest*, TDA_Query* Q) {
         InsertBefore(Q, 0, 5);
         Q->ApplyUpdates();
         InsertBefore(Q, 10, 7);
       },
       "5:n,7:n,10:a,20:b,30:c,40:d,", TwoInserts},
      {"applied, then another applied above it",
       [](TopRowsDbTest*, TDA_Query* Q) {
         InsertBefore(Q, 0, 5);
         Q->ApplyUpdates();
         InsertBefore(Q, 0, 3);
         Q->ApplyUpdates();
       },
       "3:n,5:n,10:a,20:b,30:c,40:d,", TwoInserts},
      {"applied, then given a key past two rows",
       [](TopRowsDbTest*, TDA_Query* Q) {
         InsertBefore(Q, 0, 5);
         Q->ApplyUpdates();
         Rename(Q, 5, 35, u"k");
       },
       "35:k,10:a,20:b,30:c,40:d,", OneInsert},
      {"applied twice, changed in between",
       [](TopRowsDbTest*, TDA_Query* Q) {
         InsertBefore(Q, 0, 5);
         Q->ApplyUpdates();
         Rename(Q, 5, 5, u"x");
         Q->ApplyUpdates();
       },
       "5:x,10:a,20:b,30:c,40:d,", OneInsert},
      {"the first row deleted, a new row above the next",
       [](TopRowsDbTest*, TDA_Query* Q) {
         Remove(Q, 10);
         InsertBefore(Q, 0, 5);
         Q->ApplyUpdates();
       },
       "5:n,20:b,30:c,40:d,", {0, 0, 0, 1, 0, 0, 1, 0, 0}},
      {"applied, the row under it deleted since",
       [](TopRowsDbTest*, TDA_Query* Q) {
         InsertBefore(Q, 0, 5);
         Q->ApplyUpdates();
         Remove(Q, 10);
       },
       "5:n,20:b,30:c,40:d,", {0, 0, 0, 1, 0, 0, 1, 0, 0}},
  };
  for (const bool WholeRows : {true, false})
    for (const TEnd End : {TEnd::Plain, TEnd::Retaining, TEnd::Anew})
      for (const TBefore Before : {TBefore::Nothing, TBefore::Refresh, TBefore::Reopen})
        for (const TTopCase& C : Cases) {
          SCOPED_TRACE(std::string(C.Name) + ", " + Named(End, Before) +
                       (WholeRows ? "" : ", key mode"));
          TDA_Query* Q = Nx(WholeRows);
          Q->Open();
          C.Steps(this, Q);
          ASSERT_TRUE(Tr->Started());
          if (Before == TBefore::Refresh) {
            Q->Refresh();
          } else if (Before == TBefore::Reopen) {
            Q->Close();
            Q->Open();
          }
          EXPECT_EQ(Listed(Q), C.Shown);
          EndAs(End);
          if (!Q->Active()) Q->Open();
          EXPECT_EQ(OnServer(), Seeded);
          EXPECT_EQ(Listed(Q), C.Shown);
          EXPECT_EQ(Counts(Q), C.Pending);
          // Written once by the next apply, and listed once in the server's order afterwards.
          Q->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(OnServer(), ById(C.Shown));
          if (!Q->Active()) Q->Open();
          EXPECT_EQ(Counts(Q), TCounts{});
          Q->Close();
          Q->Open();
          EXPECT_EQ(Listed(Q), ById(C.Shown));
          Drop();
          Run(u"DELETE FROM NX WHERE ID NOT IN (10, 20, 30, 40)");
          Run(u"UPDATE OR INSERT INTO NX (ID, NAME) VALUES (10, 'a')");
          Tr->Commit();
          ASSERT_EQ(OnServer(), Seeded);
          Tr->Rollback();
        }
}

// A filter that hides the first server row (named "a") and rows named "h", over a new row put at
// the top of the rows shown: applied and renamed since to a hidden name, applied as it is, or
// pending and hidden from the start. Through either rollback it comes back where it stood, after
// the hidden first row, shown or hidden by the name posted last.
TEST_F(TopRowsDbTest, ANewRowAtTheTopOfFilteredRowsKeepsItsPlaceThroughARollback) {
  struct TCase {
    const char* Name;
    bool Apply;
    String Posted, Since;  // the name posted, and the one posted after the apply ("": none)
    std::string Shown, All;
  };
  const std::vector<TCase> Cases = {
      {"applied", true, u"n", u"", "5:n,20:b,30:c,40:d,", "10:a,5:n,20:b,30:c,40:d,"},
      {"applied, hidden since", true, u"n", u"h", "20:b,30:c,40:d,", "10:a,5:h,20:b,30:c,40:d,"},
      {"applied hidden, shown since", true, u"h", u"n", "5:n,20:b,30:c,40:d,",
       "10:a,5:n,20:b,30:c,40:d,"},
      {"pending, hidden", false, u"h", u"", "20:b,30:c,40:d,", "10:a,5:h,20:b,30:c,40:d,"},
  };
  for (const TEnd End : {TEnd::Plain, TEnd::Retaining, TEnd::Anew})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + ", " + Named(End, TBefore::Nothing));
      TDA_Query* Q = Nx();
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        const String N = R->ByName(u"NAME")->GetAsString();
        Accept = N != u"h" && N != u"a";
      });
      Q->SetFiltered(true);
      Q->Open();
      ASSERT_EQ(Listed(Q), "20:b,30:c,40:d,");
      InsertBefore(Q, 0, 5, C.Posted);
      if (C.Apply) Q->ApplyUpdates();
      if (!C.Since.empty()) {
        Q->SetFiltered(false);
        Rename(Q, 5, 5, C.Since);
        Q->SetFiltered(true);
      }
      EndAs(End);
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Listed(Q), C.Shown);
      Q->SetFiltered(false);
      EXPECT_EQ(Listed(Q), C.All);
      EXPECT_EQ(Counts(Q), (TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
      Q->ApplyUpdates();
      EXPECT_EQ(OnServer(), ById(C.All));
      Drop();
    }
}

// A cached detail's new row put above the first row of its master row, applied with the master's
// rows and the transaction left open, then rolled back every way: first under its master row,
// also after the master moved away and back, and written once by the next apply.
TEST_F(TopRowsDbTest, ADetailNewRowAtTheTopComesBackFirstUnderItsMaster) {
  for (const TEnd End : {TEnd::Plain, TEnd::Retaining, TEnd::Anew}) {
    SCOPED_TRACE(Named(End, TBefore::Nothing));
    const std::string Mine = "15:n,20:d20,21:d21,";
    ASSERT_NO_FATAL_FAILURE(DetailNewRowApplied(0, Mine));
    EndAs(End);
    if (!Master->Active()) Master->Open();
    if (!Detail->Active()) Detail->Open();
    ASSERT_TRUE(GoTo(Master, 2));
    EXPECT_EQ(Listed(Detail), Mine);
    ASSERT_TRUE(GoTo(Master, 1));
    EXPECT_EQ(Listed(Detail), "10:d10,");
    ASSERT_TRUE(GoTo(Master, 2));
    EXPECT_EQ(Listed(Detail), Mine);
    DetailNewRowWrittenOnce();
    Drop();
  }
}

// The selected bookmarks (their count first) and the IDs of the rows shown selected.
std::string Marks(TDA_Query* Q) {
  TStringList B;
  Q->SelectedBookmarks(&B);
  std::string S = std::to_string(B.Count()) + ":";
  for (Q->First(); !Q->Eof(); Q->Next())
    if (Q->GetSelected(Q->GetRowNum())) S += StringToUtf8(Q->FieldByName(u"ID")->GetAsString()) + ",";
  return S;
}

// Row 30 selected and set aside by a refresh that read the rows again only up to the first, then
// deleted by another writer so that it never comes back: a selection of every row gives the
// rows there are their marks, and the bookmarks name those rows only.
TEST_F(TopRowsDbTest, ASelectionOfEveryRowOverARowSetAsideThatNeverComesBack) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Step;
    std::string Marked;
  };
  const std::vector<TCase> Cases = {
      {"select all", [](TDA_Query* Q) { Q->SelectAll(true); }, "3:10,20,40,"},
      {"select none", [](TDA_Query* Q) { Q->SelectAll(false); }, "0:"},
      {"inverse", [](TDA_Query* Q) { Q->ToggleSelected(); }, "3:10,20,40,"},
      {"the first row alone", [](TDA_Query* Q) { Q->SelectRange(1, 1, true, true); }, "1:10,"},
  };
  for (const bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = Nx(WholeRows);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, 30));
      Q->SetSelected(Q->GetRowNum(), true);
      Q->First();
      Q->Refresh();
      ASSERT_GT(Q->NodeList()->FTempCount, 0);
      Run(u"DELETE FROM NX WHERE ID = 30");
      C.Step(Q);
      EXPECT_EQ(Marks(Q), C.Marked);
      EXPECT_EQ(Listed(Q), "10:a,20:b,40:d,");
      Drop();
    }
}

// A detail's row 21 selected under master row 2, set aside when the master moves to row 1; a
// selection of every row made there reaches it as it reaches the rows not read: none, the
// inverse (row 21 the only one not selected), an exclusive range (row 21 not selected).
TEST_F(TopRowsDbTest, ASelectionOfEveryDetailRowReachesTheRowsOfOtherMasterRows) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Step;
    std::string Marked;  // under master rows 1, 2 and 3
  };
  const std::vector<TCase> Cases = {
      {"select none", [](TDA_Query* Q) { Q->SelectAll(false); }, "0:|0:|0:"},
      {"inverse", [](TDA_Query* Q) { Q->ToggleSelected(); }, "1:10,|1:20,|1:30,"},
      {"the first row alone", [](TDA_Query* Q) { Q->SelectRange(1, 1, true, true); },
       "1:10,|0:|0:"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    OpenChain(true);
    ASSERT_TRUE(GoTo(Master, 2));
    ASSERT_TRUE(GoTo(Detail, 21));
    Detail->SetSelected(Detail->GetRowNum(), true);
    ASSERT_TRUE(GoTo(Master, 1));
    C.Step(Detail);
    std::string S = Marks(Detail) + "|";
    ASSERT_TRUE(GoTo(Master, 2));
    S += Marks(Detail) + "|";
    ASSERT_TRUE(GoTo(Master, 3));
    S += Marks(Detail);
    EXPECT_EQ(S, C.Marked);
    Drop();
  }
}

// Row 30 edited in the cache, its server row then deleted by another writer, and read again
// from the top: the edit is found gone and set aside until it is placed. A selection of every
// row marks it as any row and leaves it where it stood, once, with its edit pending.
TEST_F(TopRowsDbTest, ASelectionOfEveryRowLeavesAFoundGoneEditWhereItStood) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Step;
    std::string Marked;
  };
  const std::vector<TCase> Cases = {
      {"select all", [](TDA_Query* Q) { Q->SelectAll(true); }, "4:10,20,30,40,"},
      {"select none", [](TDA_Query* Q) { Q->SelectAll(false); }, "0:"},
      {"inverse", [](TDA_Query* Q) { Q->ToggleSelected(); }, "3:10,20,40,"},
      {"the first row alone", [](TDA_Query* Q) { Q->SelectRange(1, 1, true, true); }, "1:10,"},
  };
  for (const bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = Nx(WholeRows);
      Q->Open();
      Rename(Q, 30, 30, u"e");
      ASSERT_TRUE(GoTo(Q, 30));
      Q->SetSelected(Q->GetRowNum(), true);
      Run(u"DELETE FROM NX WHERE ID = 30");
      Q->First();
      Q->Refresh();
      C.Step(Q);
      EXPECT_EQ(Marks(Q), C.Marked);
      EXPECT_EQ(Listed(Q), "10:a,20:b,30:e,40:d,");
      EXPECT_EQ(Counts(Q), (TCounts{1, 0, 0, 0, 0, 0, 0, 0, 0}));
      Drop();
    }
}

// Every row selected, then the first row alone selected by an exclusive range, or the second row
// unselected: the rows not read yet, the rows a refresh reads again and a new row keep to that
// selection; they do not come back selected because every row was selected before.
TEST_F(TopRowsDbTest, RowsUnselectedAfterSelectingEveryRowStayUnselectedWhenReadAgain) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Step;
    std::function<void(TopRowsDbTest*, TDA_Query*)> Then;
    std::string Marked;
  };
  // Every row read first (Last), so that the selection walks reach them all.
  const auto Alone = [](TDA_Query* Q) {
    Q->Last();
    Q->SelectAll(true);
    Q->SelectRange(1, 1, true, true);
  };
  const auto SecondOff = [](TDA_Query* Q) {
    Q->Last();
    Q->SelectAll(true);
    Q->SetSelected(2, false);
  };
  const auto Refresh = [](TopRowsDbTest*, TDA_Query* Q) { Q->Refresh(); };
  const auto Nothing = [](TopRowsDbTest*, TDA_Query*) {};
  const std::vector<TCase> Cases = {
      {"the first row alone", Alone, Nothing, "1:10,"},
      {"the second row unselected", SecondOff, Nothing, "3:10,30,40,"},
      {"the first row alone, refreshed", Alone, Refresh, "1:10,"},
      {"the second row unselected, refreshed", SecondOff, Refresh, "3:10,30,40,"},
      {"the first row alone, a new row", Alone,
       [](TopRowsDbTest*, TDA_Query* Q) { InsertBefore(Q, 30, 25); }, "1:10,"},
      {"the first row alone, the rows after it not read yet",
       [](TDA_Query* Q) {
         Q->SelectAll(true);
         Q->SelectRange(1, 1, true, true);
       },
       Nothing, "1:10,"},
  };
  for (const bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = Nx(WholeRows);
      Q->Open();
      C.Step(Q);
      C.Then(this, Q);
      EXPECT_EQ(Marks(Q), C.Marked);
      Drop();
    }
}

}  // namespace

// A cached detail's new row applied with the master's rows and the transaction left open, the
// master moved to another row before the rollback (the detail's rows set aside): back under its
// master row after the rollback, the row stands where the user put it, above the first row or
// between two rows, not after the last.
TEST_F(TopRowsDbTest, ADetailNewRowSetAsideByTheMasterBeforeTheRollbackComesBackWhereItStood) {
  struct TCase {
    const char* Name;
    Integer Before;  // the detail row it is put in before
    std::string Mine;
  };
  const std::vector<TCase> Cases = {
      {"at the top", 20, "15:n,20:d20,21:d21,"},
      {"between two rows", 21, "20:d20,15:n,21:d21,"},
  };
  for (const TEnd End : {TEnd::Plain, TEnd::Retaining, TEnd::Anew})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + ", " + Named(End, TBefore::Nothing));
      ASSERT_NO_FATAL_FAILURE(DetailNewRowApplied(C.Before, C.Mine));
      ASSERT_TRUE(GoTo(Master, 1));
      EndAs(End);
      if (!Master->Active()) Master->Open();
      if (!Detail->Active()) Detail->Open();
      ASSERT_TRUE(GoTo(Master, 2));
      EXPECT_EQ(Listed(Detail), C.Mine);
      DetailNewRowWrittenOnce();
      Drop();
    }
}


// Two detail new rows applied between two rows (16 and 18 put in before 21), then a pending one
// put in between them (17): the master moved away sets the applied ones aside. Through every
// rollback the three come back under their master row in the order the user left them, and the
// next apply writes each once.
TEST_F(TopRowsDbTest, ARowPutInBetweenTwoDetailNewRowsSetAsideByTheMasterKeepsItsPlace) {
  for (const TEnd End : {TEnd::Plain, TEnd::Retaining, TEnd::Anew}) {
    SCOPED_TRACE(Named(End, TBefore::Nothing));
    OpenChain(true);
    ASSERT_TRUE(GoTo(Master, 2));
    const auto Put = [&](Integer Before, Integer Id) {
      ASSERT_TRUE(GoTo(Detail, Before));
      Detail->Insert();
      Detail->FieldByName(u"ORG")->SetAsInteger(2);
      Set(Detail, Id, u"n");
    };
    ASSERT_NO_FATAL_FAILURE(Put(21, 16));
    ASSERT_NO_FATAL_FAILURE(Put(21, 18));
    Master->ApplyUpdates();
    Detail->ApplyUpdates();
    ASSERT_NO_FATAL_FAILURE(Put(18, 17));
    const std::string Mine = "20:d20,16:n,17:n,18:n,21:d21,";
    ASSERT_EQ(Listed(Detail), Mine);
    ASSERT_TRUE(GoTo(Master, 1));
    EndAs(End);
    if (!Master->Active()) Master->Open();
    if (!Detail->Active()) Detail->Open();
    ASSERT_TRUE(GoTo(Master, 2));
    EXPECT_EQ(Listed(Detail), Mine);
    EXPECT_EQ(Counts(Detail), (TCounts{0, 0, 0, 3, 0, 0, 0, 0, 0}));
    Detail->ApplyUpdates();
    EXPECT_EQ(OnServer(u"DET"), "10:d10,16:n,17:n,18:n,20:d20,21:d21,30:d30,");
    Drop();
  }
}
