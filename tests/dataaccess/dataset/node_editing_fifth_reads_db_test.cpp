// Cached rows of a buffered query taken through the list edits a user makes: new rows at the top,
// in the middle and at the end, deletes and selections, each applied with the transaction left
// open and then rolled back, taken back, cancelled or read again.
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
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using namespace rowwalks;
using testsupport::Counts;
using testsupport::TCounts;

const std::string Seeded = "10:a,20:b,30:c,40:d,";

class NodeEditingFifthReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE NX (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO NX VALUES (10, 'a');INSERT INTO NX VALUES (20, 'b');"
                              "INSERT INTO NX VALUES (30, 'c');INSERT INTO NX VALUES (40, 'd');"});
  }
  // A cached query over NX in ID order that writes its changes with its own SQL.
  TDA_Query* Cached() {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM NX ORDER BY ID");
    Q->KeyLinks()->SetText(u"NX.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO NX (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE NX SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM NX WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    return Q;
  }
  // The rows the server holds for the test's transaction, "ID:NAME," by ID.
  std::string Server() {
    TDA_Query* P = NewQuery(u"SELECT ID, NAME FROM NX ORDER BY ID");
    P->Open();
    const std::string L = Listed(P);
    delete P;
    return L;
  }
};

// The new row goes in before ID 30 (middle), before the first row (top) or after the last (end).
enum class TPlace { Top, Middle, End };
// What the user posts to the new row after its apply, before the transaction is rolled back.
enum class TAgain { Nothing, Rename, KeyEdit };

void AddAt(TDA_Query* Q, TPlace Place, Integer Id) {
  if (Place == TPlace::Top) {
    Q->First();
    Q->Insert();
  } else if (Place == TPlace::Middle) {
    ASSERT_TRUE(GoTo(Q, 30));
    Q->Insert();
  } else {
    Q->Last();
    Q->Append();
  }
  Q->FieldByName(u"ID")->SetAsInteger(Id);
  Q->FieldByName(u"NAME")->SetAsString(u"n");
  Q->Post();
}

struct TAppliedNewRow {
  TPlace Place;
  Integer Id;
  TAgain Again;
  std::string Shown;  // the rows after the rollback
};

const TCounts OneNewRow{0, 0, 0, 1, 0, 0, 0, 0, 0};

class AppliedNewRowDbTest : public NodeEditingFifthReadsDbTest {
protected:
  // The new row of C applied with the transaction left open, changed again or not, then the
  // transaction rolled back (retaining or not): the row is a pending new row again where the
  // user put it, with what was posted last; a second apply writes it once, CancelUpdates takes
  // it away.
  void Check(const TAppliedNewRow& C, bool Retaining, bool Cancel) {
    SCOPED_TRACE("place " + std::to_string(int(C.Place)) + " again " +
                 std::to_string(int(C.Again)) + (Retaining ? " retaining" : " plain") +
                 (Cancel ? " cancel" : " apply"));
    TDA_Query* Q = Cached();
    Q->Open();
    AddAt(Q, C.Place, C.Id);
    Q->ApplyUpdates();
    ASSERT_TRUE(Tr->Started());
    if (C.Again != TAgain::Nothing) {
      ASSERT_TRUE(GoTo(Q, C.Id));
      Q->Edit();
      if (C.Again == TAgain::Rename)
        Q->FieldByName(u"NAME")->SetAsString(u"x");
      else
        Q->FieldByName(u"ID")->SetAsInteger(C.Id + 1);
      Q->Post();
    }
    if (Retaining)
      Tr->RollbackRetaining();
    else
      Tr->Rollback();
    if (!Q->Active()) Q->Open();
    EXPECT_EQ(Listed(Q), C.Shown);
    EXPECT_EQ(Counts(Q), OneNewRow);
    EXPECT_EQ(Q->RecordCount(), 5);
    EXPECT_EQ(Server(), Seeded);
    if (Cancel) {
      Q->CancelUpdates();
      EXPECT_EQ(Listed(Q), Seeded);
      EXPECT_EQ(Counts(Q), TCounts{});
    } else {
      Q->ApplyUpdates();
      EXPECT_EQ(Server(), C.Shown);
      EXPECT_EQ(Listed(Q), C.Shown);
    }
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
};

const std::vector<TAppliedNewRow> AtTheTop = {
    {TPlace::Top, 5, TAgain::Nothing, "5:n,10:a,20:b,30:c,40:d,"},
    {TPlace::Top, 5, TAgain::Rename, "5:x,10:a,20:b,30:c,40:d,"},
    {TPlace::Top, 5, TAgain::KeyEdit, "6:n,10:a,20:b,30:c,40:d,"},
};

TEST_F(AppliedNewRowDbTest, InTheMiddleOrAtTheEndComesBackThroughEitherRollbackWhereItStood) {
  const std::vector<TAppliedNewRow> Cases = {
      {TPlace::Middle, 25, TAgain::Nothing, "10:a,20:b,25:n,30:c,40:d,"},
      {TPlace::Middle, 25, TAgain::Rename, "10:a,20:b,25:x,30:c,40:d,"},
      {TPlace::Middle, 25, TAgain::KeyEdit, "10:a,20:b,26:n,30:c,40:d,"},
      {TPlace::End, 45, TAgain::Nothing, "10:a,20:b,30:c,40:d,45:n,"},
      {TPlace::End, 45, TAgain::Rename, "10:a,20:b,30:c,40:d,45:x,"},
      {TPlace::End, 45, TAgain::KeyEdit, "10:a,20:b,30:c,40:d,46:n,"},
  };
  for (const bool Retaining : {false, true})
    for (const TAppliedNewRow& C : Cases)
      for (const bool Cancel : {false, true}) Check(C, Retaining, Cancel);
}

TEST_F(AppliedNewRowDbTest, AtTheTopComesBackFirstThroughARetainingRollback) {
  for (const TAppliedNewRow& C : AtTheTop)
    for (const bool Cancel : {false, true}) Check(C, true, Cancel);
}

// Through a rollback that ends the transaction (the dataset read again afterwards) a new row
// applied at the top, changed since or not, comes back first, where the user put it; so do two
// new rows at the top read again (Refresh or Close+Open) between their apply and the rollback.
TEST_F(AppliedNewRowDbTest, AtTheTopComesBackFirstThroughARollbackThatEndsTheTransaction) {
  for (const TAppliedNewRow& C : AtTheTop)
    for (const bool Cancel : {false, true}) Check(C, false, Cancel);
  for (const bool Reopen : {false, true}) {
    SCOPED_TRACE(Reopen ? "two new rows reopened" : "two new rows refreshed");
    TDA_Query* Q = Cached();
    Q->Open();
    AddAt(Q, TPlace::Top, 5);
    ASSERT_TRUE(GoTo(Q, 5));
    Q->Insert();
    Q->FieldByName(u"ID")->SetAsInteger(3);
    Q->FieldByName(u"NAME")->SetAsString(u"n");
    Q->Post();
    const std::string Mine = "3:n,5:n,10:a,20:b,30:c,40:d,";
    ASSERT_EQ(Listed(Q), Mine);
    Q->ApplyUpdates();
    if (Reopen) {
      Q->Close();
      Q->Open();
    } else {
      Q->Refresh();
    }
    EXPECT_EQ(Listed(Q), Mine);
    Tr->Rollback();
    if (!Q->Active()) Q->Open();
    EXPECT_EQ(Listed(Q), Mine);
    EXPECT_EQ(Counts(Q), (TCounts{0, 0, 0, 2, 0, 0, 0, 0, 0}));
    Q->ApplyUpdates();
    EXPECT_EQ(Server(), Mine);
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
}

// A delete of the first, a middle or the last row: the dataset stands on the row that followed
// it, or on the new last row; applied with the transaction left open and rolled back (either
// way) the delete is pending again, the row still hidden; CancelUpdates brings the row back.
TEST_F(NodeEditingFifthReadsDbTest, ADeleteRolledBackIsPendingAgainAndCancelBringsTheRowBack) {
  struct TCase {
    Integer Id;
    std::string After;  // where the dataset stands after the delete
    std::string Shown;
  };
  const std::vector<TCase> Cases = {
      {10, "20:b", "20:b,30:c,40:d,"},
      {30, "40:d", "10:a,20:b,40:d,"},
      {40, "30:c", "10:a,20:b,30:c,"},
  };
  const TCounts OneDelete{0, 0, 0, 0, 0, 0, 1, 0, 0};
  for (const TCase& C : Cases)
    for (const int End : {0, 1, 2}) {  // no apply, a plain rollback, a retaining one
      SCOPED_TRACE("delete " + std::to_string(C.Id) + " end " + std::to_string(End));
      TDA_Query* Q = Cached();
      Q->Open();
      ASSERT_TRUE(GoTo(Q, C.Id));
      Q->Delete();
      EXPECT_EQ(Here(Q), C.After);
      EXPECT_EQ(Counts(Q), OneDelete);
      EXPECT_EQ(Q->RecordCount(), 3);
      if (End > 0) {
        Q->ApplyUpdates();
        EXPECT_EQ(Server(), C.Shown);
        if (End == 1)
          Tr->Rollback();
        else
          Tr->RollbackRetaining();
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Server(), Seeded);
      }
      EXPECT_EQ(Listed(Q), C.Shown);
      EXPECT_EQ(Counts(Q), OneDelete);
      Q->CancelUpdates();
      EXPECT_EQ(Listed(Q), Seeded);
      EXPECT_EQ(Counts(Q), TCounts{});
      EXPECT_EQ(Q->RecordCount(), 4);
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

// The "ID:NAME," items of a listing in text order.
std::string Sorted(const std::string& L) {
  std::vector<std::string> Items;
  for (std::size_t i = 0, j; (j = L.find(',', i)) != std::string::npos; i = j + 1)
    Items.push_back(L.substr(i, j - i + 1));
  std::sort(Items.begin(), Items.end());
  std::string S;
  for (const std::string& I : Items) S += I;
  return S;
}

// Changes applied with the transaction left open, the rows read again (Refresh or Close+Open),
// then the transaction rolled back either way: every change is pending again as the user posted
// it, in its place, and the next apply writes the rows so.
TEST_F(NodeEditingFifthReadsDbTest, ChangesReadAgainAfterTheirApplyArePendingAgainAfterARollback) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Steps;
    std::string Shown;  // as the rows are read again
    TCounts Pending;
    // As posted, when a key edit left the row where it was. Pending again after the rollback,
    // such a row is listed once, with its change, wherever the last read placed it (at its
    // server key's place or at the key the apply wrote): only the rows are compared then.
    std::string Posted = "";
  };
  const auto Insert = [](TDA_Query* Q, Integer Before, Integer Id) {
    ASSERT_TRUE(GoTo(Q, Before));
    Q->Insert();
    Q->FieldByName(u"ID")->SetAsInteger(Id);
    Q->FieldByName(u"NAME")->SetAsString(u"n");
    Q->Post();
  };
  const auto Edit = [](TDA_Query* Q, Integer Id, Integer NewId, const String& Name) {
    ASSERT_TRUE(GoTo(Q, Id));
    Q->Edit();
    Q->FieldByName(u"ID")->SetAsInteger(NewId);
    Q->FieldByName(u"NAME")->SetAsString(Name);
    Q->Post();
  };
  const std::vector<TCase> Cases = {
      {"key edit", [&](TDA_Query* Q) { Edit(Q, 20, 22, u"k"); }, "10:a,22:k,30:c,40:d,",
       {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"key edit past a row", [&](TDA_Query* Q) { Edit(Q, 20, 35, u"k"); },
       "10:a,30:c,35:k,40:d,", {1, 0, 0, 0, 0, 0, 0, 0, 0}, "10:a,35:k,30:c,40:d,"},
      {"two new rows in the middle", [&](TDA_Query* Q) {
         Insert(Q, 30, 25);
         Insert(Q, 25, 23);
       },
       "10:a,20:b,23:n,25:n,30:c,40:d,", {0, 0, 0, 2, 0, 0, 0, 0, 0}},
      {"a new row, an edit and a delete", [&](TDA_Query* Q) {
         Insert(Q, 40, 35);
         Edit(Q, 10, 10, u"e");
         ASSERT_TRUE(GoTo(Q, 30));
         Q->Delete();
       },
       "10:e,20:b,35:n,40:d,", {1, 0, 0, 1, 0, 0, 1, 0, 0}},
  };
  for (const bool Reopen : {false, true})
    for (const bool Retaining : {false, true})
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (Reopen ? " reopened" : " refreshed") +
                     (Retaining ? " retaining" : " plain"));
        TDA_Query* Q = Cached();
        Q->Open();
        C.Steps(Q);
        ASSERT_EQ(Listed(Q), C.Posted.empty() ? C.Shown : C.Posted);
        Q->ApplyUpdates();
        ASSERT_TRUE(Tr->Started());
        EXPECT_EQ(Server(), C.Shown);
        if (Reopen) {
          Q->Close();
          Q->Open();
        } else {
          Q->Refresh();
        }
        EXPECT_EQ(Listed(Q), C.Shown);
        if (Retaining)
          Tr->RollbackRetaining();
        else
          Tr->Rollback();
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Server(), Seeded);
        if (C.Posted.empty())
          EXPECT_EQ(Listed(Q), C.Shown);
        else
          EXPECT_EQ(Sorted(Listed(Q)), Sorted(C.Shown));
        EXPECT_EQ(Counts(Q), C.Pending);
        Q->ApplyUpdates();
        EXPECT_EQ(Server(), C.Shown);
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      }
}

// RevertRecord of a row whose change was applied with the transaction left open takes back only
// what was posted since: the row shows as the apply wrote it, a following apply writes nothing
// more, and the transaction's end leaves what the apply wrote (committed) or the first change
// pending again (rolled back).
TEST_F(NodeEditingFifthReadsDbTest, RevertRecordAfterAnApplyTakesBackOnlyTheChangeSince) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Applied;  // the change the apply writes
    std::function<void(TDA_Query*)> Since;    // posted after the apply, then taken back
    Integer At;                               // the row RevertRecord is given
    std::string Shown;                        // after the take-back, as the apply wrote it
    std::string RolledBack;                   // listed after a rollback
    TCounts Pending;                          // after a rollback
  };
  const auto Rename = [](Integer Id, Integer NewId, const String& Name) {
    return [=](TDA_Query* Q) {
      ASSERT_TRUE(GoTo(Q, Id));
      Q->Edit();
      Q->FieldByName(u"ID")->SetAsInteger(NewId);
      Q->FieldByName(u"NAME")->SetAsString(Name);
      Q->Post();
    };
  };
  const auto Remove = [](Integer Id) {
    return [=](TDA_Query* Q) {
      ASSERT_TRUE(GoTo(Q, Id));
      Q->Delete();
    };
  };
  const auto AddRow = [](TDA_Query* Q) { AddAt(Q, TPlace::Middle, 25); };
  const std::vector<TCase> Cases = {
      {"new row renamed", AddRow, Rename(25, 25, u"x"), 25, "10:a,20:b,25:n,30:c,40:d,",
       "10:a,20:b,25:n,30:c,40:d,", {0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"new row given another key", AddRow, Rename(25, 27, u"x"), 27, "10:a,20:b,25:n,30:c,40:d,",
       "10:a,20:b,25:n,30:c,40:d,", {0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"edit renamed", Rename(20, 20, u"e"), Rename(20, 20, u"f"), 20, "10:a,20:e,30:c,40:d,",
       "10:a,20:e,30:c,40:d,", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"edit deleted", Rename(20, 20, u"e"), Remove(20), 0, "10:a,20:e,30:c,40:d,",
       "10:a,20:e,30:c,40:d,", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"key edit renamed", Rename(20, 22, u"k"), Rename(22, 22, u"f"), 22, "10:a,22:k,30:c,40:d,",
       "10:a,22:k,30:c,40:d,", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const bool Commit : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (Commit ? " commit" : " rollback"));
      TDA_Query* Q = Cached();
      Q->Open();
      C.Applied(Q);
      Q->ApplyUpdates();
      const std::string Written = Server();
      C.Since(Q);
      if (C.At) {
        ASSERT_TRUE(GoTo(Q, C.At));
        Q->RevertRecord();
      } else {
        // A deleted row is reached with the deleted rows shown.
        Q->SetFilterDeletedRecords(false);
        ASSERT_TRUE(GoTo(Q, 20));
        Q->RevertRecord();
        Q->SetFilterDeletedRecords(true);
      }
      EXPECT_EQ(Listed(Q), C.Shown);
      EXPECT_EQ(Written, C.Shown);
      Q->ApplyUpdates();
      EXPECT_EQ(Server(), C.Shown);
      if (Commit) {
        Tr->Commit();
        EXPECT_EQ(Counts(Q), TCounts{});
        EXPECT_EQ(Listed(Q), C.Shown);
        // Put the rows back as seeded for the next case.
        Run(u"UPDATE NX SET ID = 20, NAME = 'b' WHERE ID = 22 OR ID = 20");
        Run(u"DELETE FROM NX WHERE ID NOT IN (10, 20, 30, 40)");
        Tr->Commit();
        ASSERT_EQ(Server(), Seeded);
      } else {
        Tr->Rollback();
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Server(), Seeded);
        EXPECT_EQ(Listed(Q), C.RolledBack);
        EXPECT_EQ(Counts(Q), C.Pending);
      }
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

// "IDs selected," walking the rows by number.
std::string SelectedRows(TDA_Query* Q) {
  std::string S;
  Q->Last();
  const Integer N = Q->RecordCount();
  for (Integer r = 1; r <= N; ++r)
    if (Q->GetSelected(r)) {
      Q->SetRowNum(r);
      S += StringToUtf8(Q->FieldByName(u"ID")->GetAsString()) + ",";
    }
  return S;
}

// A filter that hides rows named "h" over a new row applied with the transaction left open and
// renamed since (hidden or shown again), and a selected row beside it: through either rollback
// the new row is pending again, hidden or shown by the name posted last and listed in its place
// once the filter is off; the selection stays on its row.
TEST_F(NodeEditingFifthReadsDbTest, AFilteredAppliedNewRowKeepsItsPlaceAndTheSelectionThroughARollback) {
  for (const bool HiddenSince : {false, true})
    for (const bool Retaining : {false, true}) {
      SCOPED_TRACE(std::string(HiddenSince ? "hidden since" : "shown since") +
                   (Retaining ? " retaining" : " plain"));
      TDA_Query* Q = Cached();
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"h";
      });
      Q->SetFiltered(true);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, 40));
      Q->SetSelected(Q->GetRowNum(), true);
      ASSERT_TRUE(GoTo(Q, 30));
      Q->Insert();
      Q->FieldByName(u"ID")->SetAsInteger(25);
      Q->FieldByName(u"NAME")->SetAsString(HiddenSince ? u"n" : u"h");
      Q->Post();
      Q->ApplyUpdates();
      Q->SetFiltered(false);
      ASSERT_TRUE(GoTo(Q, 25));
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(HiddenSince ? u"h" : u"n");
      Q->Post();
      Q->SetFiltered(true);
      const std::string Last = HiddenSince ? "25:h," : "25:n,";
      if (Retaining)
        Tr->RollbackRetaining();
      else
        Tr->Rollback();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Listed(Q), HiddenSince ? Seeded : "10:a,20:b,25:n,30:c,40:d,");
      EXPECT_EQ(Counts(Q), OneNewRow);
      Q->SetFiltered(false);
      EXPECT_EQ(Listed(Q), "10:a,20:b," + Last + "30:c,40:d,");
      EXPECT_EQ(SelectedRows(Q), "40,");
      Q->CancelUpdates();
      EXPECT_EQ(Listed(Q), Seeded);
      EXPECT_EQ(SelectedRows(Q), "40,");
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

// A query of one row: its delete leaves no row to stand on; a new row goes into the empty list
// and out again; the delete applied and rolled back either way is pending again, and cancelled
// brings the row back. A selected row keeps its selection through its delete and take-back.
TEST_F(NodeEditingFifthReadsDbTest, TheOnlyRowDeletedLeavesAnEmptyListThatTakesNewRowsAndTakesItBack) {
  for (const int End : {0, 1, 2}) {  // no apply, a plain rollback, a retaining one
    SCOPED_TRACE("end " + std::to_string(End));
    TDA_Query* Q = Cached();
    Q->SetSQLText(u"SELECT ID, NAME FROM NX WHERE ID = 10 ORDER BY ID");
    Q->Open();
    Q->SetSelected(Q->GetRowNum(), true);
    Q->Delete();
    EXPECT_EQ(Here(Q), "none");
    EXPECT_EQ(Q->RecordCount(), 0);
    Q->Append();
    Q->FieldByName(u"ID")->SetAsInteger(15);
    Q->FieldByName(u"NAME")->SetAsString(u"n");
    Q->Post();
    EXPECT_EQ(Listed(Q), "15:n,");
    EXPECT_EQ(Counts(Q), (TCounts{0, 0, 0, 1, 0, 0, 1, 0, 0}));
    ASSERT_TRUE(GoTo(Q, 15));
    Q->RevertRecord();
    EXPECT_EQ(Here(Q), "none");
    EXPECT_EQ(Counts(Q), (TCounts{0, 0, 0, 0, 0, 0, 1, 0, 0}));
    if (End > 0) {
      Q->ApplyUpdates();
      if (End == 1)
        Tr->Rollback();
      else
        Tr->RollbackRetaining();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Here(Q), "none");
      EXPECT_EQ(Counts(Q), (TCounts{0, 0, 0, 0, 0, 0, 1, 0, 0}));
    }
    Q->CancelUpdates();
    EXPECT_EQ(Listed(Q), "10:a,");
    EXPECT_EQ(Counts(Q), TCounts{});
    EXPECT_TRUE(Q->GetSelected(1));
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
}

// Rows made after a selection of every row follow it: a new row starts selected after SelectAll
// (true) and after an inverse of a selection of none, unselected after SelectAll(false) and an
// inverse of all; a single row's mark changes no default.
TEST_F(NodeEditingFifthReadsDbTest, ANewRowStartsWithTheSelectionLastGivenToEveryRow) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Step;
    std::string Selected;  // after a new row 25 is added
  };
  const std::vector<TCase> Cases = {
      {"select all", [](TDA_Query* Q) { Q->SelectAll(true); }, "10,20,25,30,40,"},
      {"select none", [](TDA_Query* Q) { Q->SelectAll(false); }, ""},
      {"inverse of none", [](TDA_Query* Q) { Q->ToggleSelected(); }, "10,20,25,30,40,"},
      {"inverse of all", [](TDA_Query* Q) {
         Q->SelectAll(true);
         Q->ToggleSelected();
       }, ""},
      {"one row", [](TDA_Query* Q) { Q->SetSelected(2, true); }, "20,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = Cached();
    Q->Open();
    C.Step(Q);
    AddAt(Q, TPlace::Middle, 25);
    EXPECT_EQ(SelectedRows(Q), C.Selected);
    delete Q;
  }
}

// A row selected before a refresh that read the rows again only up to the current one: a
// selection changed for every row afterwards reaches it as well when it is read again.
TEST_F(NodeEditingFifthReadsDbTest, ASelectionOfEveryRowReachesARowNotReadAgainYet) {
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Step;
    std::string Selected;
  };
  const std::vector<TCase> Cases = {
      {"select none", [](TDA_Query* Q) { Q->SelectAll(false); }, ""},
      {"select all", [](TDA_Query* Q) { Q->SelectAll(true); }, "10,20,30,40,"},
      {"inverse", [](TDA_Query* Q) { Q->ToggleSelected(); }, "10,20,40,"},
      {"clear by range", [](TDA_Query* Q) { Q->SelectRange(0, 0, true, true); }, ""},
      {"the first row alone", [](TDA_Query* Q) { Q->SelectRange(1, 1, true, true); }, "10,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = Cached();
    Q->Open();
    ASSERT_TRUE(GoTo(Q, 30));
    Q->SetSelected(Q->GetRowNum(), true);
    ASSERT_EQ(SelectedRows(Q), "30,");
    Q->First();
    Q->Refresh();
    ASSERT_GT(Q->NodeList()->FTempCount, 0);  // the selected row waits aside, not read again yet
    C.Step(Q);
    EXPECT_EQ(SelectedRows(Q), C.Selected);
    TStringList Marked;
    Q->SelectedBookmarks(&Marked);
    EXPECT_EQ(Marked.Count(), Integer(std::count(C.Selected.begin(), C.Selected.end(), ',')));
    delete Q;
  }
}

class NodeEditingChainDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = chainfixtures::ChainScript()}); }
  // The rows of a table on the server for the test's transaction, "ID:NAME," by ID.
  std::string OnServer(const String& Table) {
    TDA_Query* P = NewQuery(u"SELECT ID, NAME FROM " + Table + u" ORDER BY ID");
    P->Open();
    const std::string L = Listed(P);
    delete P;
    return L;
  }
};

// A cached detail's new row, under a master row of the server or under a new master row of the
// master's cache, applied with the transaction left open (the master first, as a commit applies
// them), renamed since or not, then rolled back either way: both rows are pending new rows
// again, the detail row listed under its master row (also after the master moved away and back),
// and the next applies write both.
TEST_F(NodeEditingChainDbTest, ADetailNewRowAppliedAndRolledBackStaysUnderItsMaster) {
  for (const bool NewMaster : {false, true})
    for (const bool Renamed : {false, true})
      for (const bool Retaining : {false, true}) {
        SCOPED_TRACE(std::string(NewMaster ? "new master" : "server master") +
                     (Renamed ? " renamed" : "") + (Retaining ? " retaining" : " plain"));
        OpenChain(true);
        if (NewMaster) {
          Master->Append();
          Set(Master, 4, u"four");
        } else {
          ASSERT_TRUE(GoTo(Master, 2));
        }
        const std::string Before = NewMaster ? "" : "20:d20,21:d21,";
        Detail->Append();
        Detail->FieldByName(u"ORG")->SetAsInteger(NewMaster ? 4 : 2);
        Set(Detail, 25, u"n");
        Master->ApplyUpdates();
        Detail->ApplyUpdates();
        ASSERT_TRUE(Tr->Started());
        if (Renamed) {
          ASSERT_TRUE(GoTo(Detail, 25));
          Detail->Edit();
          Detail->FieldByName(u"NAME")->SetAsString(u"x");
          Detail->Post();
        }
        const std::string Mine = Before + (Renamed ? "25:x," : "25:n,");
        if (Retaining)
          Tr->RollbackRetaining();
        else
          Tr->Rollback();
        if (!Master->Active()) Master->Open();
        if (!Detail->Active()) Detail->Open();
        EXPECT_EQ(OnServer(u"DET"), "10:d10,20:d20,21:d21,30:d30,");
        ASSERT_TRUE(GoTo(Master, NewMaster ? 4 : 2));
        EXPECT_EQ(Listed(Detail), Mine);
        ASSERT_TRUE(GoTo(Master, 1));
        EXPECT_EQ(Listed(Detail), "10:d10,");
        ASSERT_TRUE(GoTo(Master, NewMaster ? 4 : 2));
        EXPECT_EQ(Listed(Detail), Mine);
        EXPECT_EQ(Counts(Master), (TCounts{0, 0, 0, NewMaster ? 1 : 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(Counts(Detail), (TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
        Master->ApplyUpdates();
        Detail->ApplyUpdates();
        EXPECT_EQ(OnServer(u"DET"), "10:d10,20:d20,21:d21," + std::string(Renamed ? "25:x," : "25:n,") +
                                        "30:d30,");
        EXPECT_EQ(OnServer(u"ORGS"), NewMaster ? "1:one,2:two,3:three,4:four," : "1:one,2:two,3:three,");
        Drop();
      }
}

}  // namespace
