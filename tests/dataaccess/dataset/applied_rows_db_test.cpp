// A cached row whose change is applied (written in the open transaction) but not yet committed,
// changed again before the transaction ends: the next apply writes the new change, a commit makes
// it final, and a rollback leaves the cache pending as the user last posted it (a new row the
// user deleted again leaves nothing). Reverting such a row, or cancelling the changes, takes back
// only what is not written yet. Each case reads the rows the server holds with a cursor of its own.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "DA_BDatasetConsts.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "cached_counts.h"
#include "query_db_fixture.h"

namespace {

constexpr int Seeded = 60;

std::string Script() {
  std::string S = "CREATE TABLE AR (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
  for (int i = 1; i <= Seeded; ++i)
    S += "INSERT INTO AR VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
  return S;
}

using testsupport::Counts;
using testsupport::TCounts;
constexpr TCounts None{};
constexpr TCounts OneEdit{1, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr TCounts OneInsert{0, 0, 0, 1, 0, 0, 0, 0, 0};
constexpr TCounts OneDelete{0, 0, 0, 0, 0, 0, 1, 0, 0};
constexpr TCounts EditApplied{1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr TCounts InsertApplied{0, 0, 0, 1, 1, 0, 0, 0, 0};
constexpr TCounts DeleteApplied{0, 0, 0, 0, 0, 0, 1, 1, 0};

class AppliedRowsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewCached() {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM AR ORDER BY ID");
    Q->KeyLinks()->SetText(u"AR.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO AR (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE AR SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM AR WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    return Q;
  }
  // The row's name as the server holds it for the test's transaction ("-" when it is not there).
  std::string Server(Integer Id) {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(u"SELECT NAME FROM AR WHERE ID = " + IntToStr(Id));
    S->Open();
    const std::string R = S->Eof() ? "-" : StringToUtf8(S->Fields()->ColumnAt(0)->GetAsString());
    delete S;
    return R;
  }
  // The row's name as the dataset shows it ("-" when it shows no such row).
  static std::string Shown(TDA_Dataset* D, Integer Id) {
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == Id)
        return StringToUtf8(D->FieldByName(u"NAME")->GetAsString());
    return "-";
  }
  static void GoTo(TDA_Dataset* D, Integer Id) {
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == Id) return;
    FAIL() << "no row " << Id;
  }
  static void Name(TDA_Dataset* D, Integer Id, const String& Value) {
    GoTo(D, Id);
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Value);
    D->Post();
  }
  // A cached query with the row's first change (a new row, or its name edited) posted as "e1"
  // and applied; the transaction stays open.
  TDA_Query* FirstChangeApplied(bool Insert, Integer Row) {
    TDA_Query* Q = NewCached();
    Q->Open();
    if (Insert) {
      Q->Append();
      Q->FieldByName(u"ID")->SetAsInteger(Row);
      Q->FieldByName(u"NAME")->SetAsString(u"e1");
      Q->Post();
    } else {
      Name(Q, Row, u"e1");
    }
    Q->ApplyUpdates();
    return Q;
  }
};

// What the row is before the apply, what the user does to it after the apply, and how the
// transaction ends.
enum class TFirst { Edit, Insert };
enum class TThen { Edit, Delete };
enum class TEnd {
  Commit,           // apply again, commit
  CommitUnwritten,  // commit without applying again
  Rollback,         // roll back without applying again
  RollbackApplied   // apply again, roll back
};
const char* EndName(TEnd End) {
  switch (End) {
    case TEnd::Commit: return ", committed";
    case TEnd::CommitUnwritten: return ", committed unapplied";
    case TEnd::Rollback: return ", rolled back";
    case TEnd::RollbackApplied: return ", applied, rolled back";
  }
  return "";
}

struct TCase {
  const char* Name;
  TFirst First;
  TThen Then;
  // The counts once the change is applied too (an applied insert changed again is written as
  // an edit of the row the server holds).
  TCounts Applied;
  // What the cache holds pending after a rollback, and after a commit of the first apply alone
  // (the change made since waits as a change of the row the server holds).
  TCounts Pending;
  TCounts PendingAfterCommit;
  // What the cache shows then ("-": no row shown).
  const char* ShownPending;
  // What the server holds once everything the user posted is committed.
  const char* Final;
};

const TCase Cases[] = {
    {"an applied edit edited again", TFirst::Edit, TThen::Edit, EditApplied, OneEdit, OneEdit, "e2", "e2"},
    {"an applied insert edited", TFirst::Insert, TThen::Edit, EditApplied, OneInsert, OneEdit, "e2",
     "e2"},
    {"an applied insert deleted", TFirst::Insert, TThen::Delete, DeleteApplied, None, OneDelete, "-",
     "-"},
    {"an applied edit deleted", TFirst::Edit, TThen::Delete, DeleteApplied, OneDelete, OneDelete, "-",
     "-"},
};

}  // namespace

TEST_F(AppliedRowsDbTest, AChangeAfterTheApplyIsWrittenNextAndKeptByARollback) {
  Integer Id = 0;
  for (const TCase& C : Cases)
    for (TEnd End : {TEnd::Commit, TEnd::CommitUnwritten, TEnd::Rollback, TEnd::RollbackApplied}) {
      SCOPED_TRACE(std::string(C.Name) + EndName(End));
      // A row of its own per case: the commits stay in the database.
      ++Id;
      const Integer Row = C.First == TFirst::Insert ? 100 + Id : Id;
      const std::string Before = C.First == TFirst::Insert ? "-" : "n" + std::to_string(Id);
      TDA_Query* Q = FirstChangeApplied(C.First == TFirst::Insert, Row);
      ASSERT_EQ(Server(Row), "e1");
      EXPECT_EQ(Counts(Q), C.First == TFirst::Insert ? InsertApplied : EditApplied);
      if (C.Then == TThen::Edit) {
        Name(Q, Row, u"e2");
      } else {
        GoTo(Q, Row);
        Q->Delete();
      }
      EXPECT_TRUE(Q->GetUpdatesPending()) << "the change after the apply waits to be written";
      if (End == TEnd::Commit || End == TEnd::RollbackApplied) {
        Q->ApplyUpdates();
        EXPECT_FALSE(Q->GetUpdatesPending());
        EXPECT_EQ(Counts(Q), C.Applied);
        EXPECT_EQ(Server(Row), C.Final) << "written by the second apply";
      }
      if (End == TEnd::Commit) {
        Tr->Commit();
      } else {
        if (End == TEnd::CommitUnwritten) {
          Tr->Commit();
          EXPECT_EQ(Server(Row), "e1") << "committed as first applied";
        } else {
          Tr->Rollback();
          EXPECT_EQ(Server(Row), Before) << "rolled back";
        }
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Counts(Q), End == TEnd::CommitUnwritten ? C.PendingAfterCommit : C.Pending);
        EXPECT_EQ(Shown(Q, Row), C.ShownPending);
        // What is pending is what the user posted: written and committed, the server ends
        // where one apply and commit of everything would have left it.
        Q->ApplyUpdates();
        Tr->Commit();
      }
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Counts(Q), None);
      EXPECT_EQ(Server(Row), C.Final) << "committed";
      EXPECT_EQ(Shown(Q, Row), C.Final);
      delete Q;
    }
}

namespace {

enum class TTakeBack { Revert, Cancel };

struct TTakeBackCase {
  const char* Name;
  TFirst First;
  bool ChangedSince;  // edited again after the apply
  TTakeBack How;
  const char* ShownAfter;  // the row as shown once taken back ("-": not shown)
  // After a commit without a second apply: the server's row and what the cache keeps pending.
  const char* Committed;
  TCounts PendingAfterCommit;
  // After a rollback: what the cache keeps pending (the server holds the row as before).
  TCounts PendingAfterRollback;
  // Whichever way the transaction ended, the server once the rest is applied and committed.
  const char* Final;
};

// What was written stays the server's until the transaction ends; only what was not is taken
// back. An applied new row reverted is taken back from the server by the next apply.
const TTakeBackCase TakeBackCases[] = {
    {"an applied edit changed again, reverted", TFirst::Edit, true, TTakeBack::Revert, "e1", "e1",
     None, OneEdit, "e1"},
    {"an applied insert changed, reverted", TFirst::Insert, true, TTakeBack::Revert, "e1", "e1",
     None, OneInsert, "e1"},
    {"an applied edit changed again, cancelled", TFirst::Edit, true, TTakeBack::Cancel, "e1", "e1",
     None, OneEdit, "e1"},
    {"an applied insert changed, cancelled", TFirst::Insert, true, TTakeBack::Cancel, "e1", "e1",
     None, OneInsert, "e1"},
    {"an applied edit reverted", TFirst::Edit, false, TTakeBack::Revert, "e1", "e1", None, OneEdit,
     "e1"},
    {"an applied insert reverted", TFirst::Insert, false, TTakeBack::Revert, "-", "e1", OneDelete,
     None, "-"},
};

}  // namespace

TEST_F(AppliedRowsDbTest, TakingBackAnAppliedRowLeavesWhatTheServerHoldsUntilTheTransactionEnds) {
  Integer Id = 40;
  for (const TTakeBackCase& C : TakeBackCases)
    for (bool Commit : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (Commit ? ", committed" : ", rolled back"));
      ++Id;
      const Integer Row = C.First == TFirst::Insert ? 100 + Id : Id;
      const std::string Before = C.First == TFirst::Insert ? "-" : "n" + std::to_string(Id);
      TDA_Query* Q = FirstChangeApplied(C.First == TFirst::Insert, Row);
      if (C.ChangedSince) Name(Q, Row, u"e2");
      if (C.How == TTakeBack::Revert) {
        GoTo(Q, Row);
        Q->RevertRecord();
      } else {
        Q->CancelUpdates();
      }
      EXPECT_EQ(Shown(Q, Row), C.ShownAfter);
      EXPECT_EQ(Server(Row), "e1") << "what the apply wrote stays until the transaction ends";
      if (Commit) {
        Tr->Commit();
        EXPECT_EQ(Server(Row), C.Committed);
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Counts(Q), C.PendingAfterCommit);
      } else {
        Tr->Rollback();
        EXPECT_EQ(Server(Row), Before);
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Counts(Q), C.PendingAfterRollback);
      }
      EXPECT_EQ(Shown(Q, Row), C.ShownAfter) << "the cache shows what it will write";
      Q->ApplyUpdates();
      Tr->Commit();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Counts(Q), None);
      EXPECT_EQ(Server(Row), C.Final);
      EXPECT_EQ(Shown(Q, Row), C.Final);
      delete Q;
    }
}

namespace {

// A new row whose insert is applied stands on the server and in the cache until the transaction
// ends: rows read again list it once (the fetch passes its server row by), and after a rollback
// it is a pending insert again, still listed once. The last way reads the rows again before the
// apply, while the row is a cached insert alone, and fetches its place only after the apply: the
// open cursor sees the row its own transaction wrote.
TEST_F(AppliedRowsDbTest, AnAppliedNewRowIsListedOnceWhenTheRowsAreReadAgain) {
  const char* Ways[] = {"Refresh", "Close and Open", "Refresh after every row was fetched",
                        "Refresh before the apply"};
  for (const bool WholeRows : {true, false})
    for (int How = 0; How < 4; ++How) {
      SCOPED_TRACE(std::string(Ways[How]) + (WholeRows ? "" : ", key mode"));
      const Integer Id = 500 + How;
      const auto Listed = [&](TDA_Query* Q) {
        int Count = 0;
        for (Q->First(); !Q->Eof(); Q->Next())
          if (Q->FieldByName(u"ID")->GetAsInteger() == Id) ++Count;
        return Count;
      };
      const auto ReadAgain = [&](TDA_Query* Q) {
        if (How == 1) {
          Q->Close();
          Q->Open();
          return;
        }
        if (How == 2) Q->FetchAll();
        Q->Refresh();
      };
      const bool BeforeApply = How == 3;
      TDA_Query* Q = NewCached();
      Q->SetFetchWholeRows(WholeRows);
      Q->Open();
      Q->Append();
      Q->FieldByName(u"ID")->SetAsInteger(Id);
      Q->FieldByName(u"NAME")->SetAsString(u"new");
      Q->Post();
      if (BeforeApply) {
        Q->First();
        ReadAgain(Q);
      }
      Q->ApplyUpdates();
      if (!BeforeApply) ReadAgain(Q);
      EXPECT_EQ(Listed(Q), 1);
      EXPECT_EQ(Counts(Q), InsertApplied);
      Tr->RollbackRetaining();
      EXPECT_EQ(Server(Id), "-");
      ReadAgain(Q);
      EXPECT_EQ(Listed(Q), 1);
      EXPECT_EQ(Counts(Q), OneInsert);
      delete Q;
      Tr->Rollback();
    }
}

}  // namespace

namespace {

// A key edit applied in the open transaction: the server holds the row under its new key alone,
// so rows read again list it once, under that key, and nothing under the old one.
TEST_F(AppliedRowsDbTest, AnAppliedKeyEditIsListedOnceUnderItsNewKey) {
  const char* Ways[] = {"Refresh", "Close and Open", "Refresh before the apply"};
  Integer From = 20;
  for (const bool WholeRows : {true, false})
    for (int How = 0; How < 3; ++How) {
      SCOPED_TRACE(std::string(Ways[How]) + (WholeRows ? "" : ", key mode"));
      const Integer To = 700 + ++From;
      const auto Listed = [&](TDA_Query* Q, Integer Id) {
        int Count = 0;
        for (Q->First(); !Q->Eof(); Q->Next())
          if (Q->FieldByName(u"ID")->GetAsInteger() == Id) ++Count;
        return Count;
      };
      const auto ReadAgain = [&](TDA_Query* Q) {
        if (How == 1) {
          Q->Close();
          Q->Open();
        } else {
          Q->Refresh();
        }
      };
      TDA_Query* Q = NewCached();
      Q->GetEditSQL()->SetText(u"UPDATE AR SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
      Q->SetFetchWholeRows(WholeRows);
      Q->Open();
      GoTo(Q, From);
      Q->Edit();
      Q->FieldByName(u"ID")->SetAsInteger(To);
      Q->Post();
      if (How == 2) {
        Q->First();
        ReadAgain(Q);
      }
      Q->ApplyUpdates();
      ASSERT_EQ(Server(To), "n" + std::to_string(From));
      ASSERT_EQ(Server(From), "-");
      if (How != 2) ReadAgain(Q);
      EXPECT_EQ(Listed(Q, To), 1);
      EXPECT_EQ(Listed(Q, From), 0);
      EXPECT_EQ(Counts(Q), EditApplied);
      delete Q;
      Tr->Rollback();
    }
}

}  // namespace

namespace {

// A key edit before or after the apply: every write finds the server's row under the key the
// server holds it by then, so however the transaction ends, once the rest is applied and
// committed the row stands under the key posted last, and under no other.
struct TKeyCase {
  const char* Name;
  bool Insert;      // the first change: an insert of a new key, else an edit of a seeded row
  bool FirstKey;    // the first change moves the row to a key of its own
  bool ThenKey;     // the change after the apply moves it again
};
const TKeyCase KeyCases[] = {
    {"an applied edit, then its key edited", false, false, true},
    {"an applied key edit, then edited", false, true, false},
    {"an applied key edit, then its key edited again", false, true, true},
    {"an applied insert, then its key edited", true, false, true},
};

}  // namespace

TEST_F(AppliedRowsDbTest, AKeyEditAroundTheApplyLeavesTheRowUnderTheKeyPostedLast) {
  Integer Id = 0;
  for (const TKeyCase& C : KeyCases)
    for (TEnd End : {TEnd::Commit, TEnd::CommitUnwritten, TEnd::Rollback, TEnd::RollbackApplied}) {
      SCOPED_TRACE(std::string(C.Name) + EndName(End));
      ++Id;
      const Integer Seed = 26 + Id, First = C.Insert ? 1100 + Id : C.FirstKey ? 1200 + Id : Seed,
                    Last = C.ThenKey ? 1300 + Id : First;
      TDA_Query* Q = NewCached();
      Q->GetEditSQL()->SetText(u"UPDATE AR SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
      Q->Open();
      if (C.Insert) {
        Q->Append();
      } else {
        GoTo(Q, Seed);
        Q->Edit();
      }
      Q->FieldByName(u"ID")->SetAsInteger(First);
      Q->FieldByName(u"NAME")->SetAsString(u"e1");
      Q->Post();
      Q->ApplyUpdates();
      ASSERT_EQ(Server(First), "e1");
      GoTo(Q, First);
      Q->Edit();
      Q->FieldByName(u"ID")->SetAsInteger(Last);
      Q->FieldByName(u"NAME")->SetAsString(u"e2");
      Q->Post();
      if (End == TEnd::Commit || End == TEnd::RollbackApplied) {
        Q->ApplyUpdates();
        EXPECT_EQ(Server(Last), "e2") << "written by the second apply";
        if (Last != First) EXPECT_EQ(Server(First), "-");
      }
      if (End == TEnd::Commit || End == TEnd::CommitUnwritten)
        Tr->Commit();
      else
        Tr->Rollback();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Shown(Q, Last), "e2");
      Q->ApplyUpdates();
      Tr->Commit();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Counts(Q), None);
      EXPECT_EQ(Server(Last), "e2");
      for (Integer Other : {C.Insert ? First : Seed, First})
        if (Other != Last) EXPECT_EQ(Server(Other), "-") << Other;
      EXPECT_EQ(Shown(Q, Last), "e2");
      delete Q;
    }
}

namespace {

// Every state of a cached row applied with the transaction left open (the row committed as
// (k0, v0), the apply wrote (k1, v1), the user posted (k2, v2) since) against the three ways
// on: applied again and committed, committed without a second apply, rolled back. Each cell
// names the row shown and the changes the cache keeps pending; the server is read after the
// second apply and once everything left is applied and committed.
enum class TSince { Nothing, Edit, KeyEdit, Delete };
enum class TWay { ApplyCommit, Commit, Rollback };

struct TCellCase {
  const char* Name;
  char First;  // I a new row, N its name edited, K its key edited, D deleted
  TSince Since;
  TCounts PendingAfterCommit;
  TCounts PendingAfterRollback;
};

const TCellCase CellCases[] = {
    {"applied insert", 'I', TSince::Nothing, None, OneInsert},
    {"applied insert, edited since", 'I', TSince::Edit, OneEdit, OneInsert},
    {"applied insert, key edited since", 'I', TSince::KeyEdit, OneEdit, OneInsert},
    {"applied insert, deleted since", 'I', TSince::Delete, OneDelete, None},
    {"applied edit", 'N', TSince::Nothing, None, OneEdit},
    {"applied edit, edited since", 'N', TSince::Edit, OneEdit, OneEdit},
    {"applied edit, key edited since", 'N', TSince::KeyEdit, OneEdit, OneEdit},
    {"applied edit, deleted since", 'N', TSince::Delete, OneDelete, OneDelete},
    {"applied key edit", 'K', TSince::Nothing, None, OneEdit},
    {"applied key edit, edited since", 'K', TSince::Edit, OneEdit, OneEdit},
    {"applied key edit, key edited since", 'K', TSince::KeyEdit, OneEdit, OneEdit},
    {"applied key edit, deleted since", 'K', TSince::Delete, OneDelete, OneDelete},
    {"applied delete", 'D', TSince::Nothing, None, OneDelete},
};

const char* WayName(TWay W) {
  switch (W) {
    case TWay::ApplyCommit: return ", applied again and committed";
    case TWay::Commit: return ", committed without a second apply";
    case TWay::Rollback: return ", rolled back";
  }
  return "";
}

}  // namespace

TEST_F(AppliedRowsDbTest, EachStateOfAnAppliedRowMeetsEachWayTheTransactionEnds) {
  Integer Base = 7000;
  for (const bool WholeRows : {true, false})
    for (const TCellCase& C : CellCases)
      for (TWay Way : {TWay::ApplyCommit, TWay::Commit, TWay::Rollback}) {
        SCOPED_TRACE(std::string(C.Name) + WayName(Way) + (WholeRows ? "" : ", key mode"));
        Base += 10;
        const Integer K0 = Base, K1 = Base + 1, K2 = Base + 2;
        if (C.First != 'I') {
          Run(u"INSERT INTO AR VALUES (" + IntToStr(K0) + u", 'v0')");
          Tr->Commit();
        }
        TDA_Query* Q = NewCached();
        Q->GetEditSQL()->SetText(u"UPDATE AR SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
        Q->SetFetchWholeRows(WholeRows);
        Q->Open();
        // The row as the user last posted it, and as it was committed before.
        struct TRow {
          bool Present;
          Integer Key;
          std::string Name;
        };
        TRow Committed{C.First != 'I', K0, "v0"};
        TRow Want = Committed;
        switch (C.First) {
          case 'I':
            Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(K1);
            Q->FieldByName(u"NAME")->SetAsString(u"v1");
            Q->Post();
            Want = {true, K1, "v1"};
            break;
          case 'N':
          case 'K':
            GoTo(Q, K0);
            Q->Edit();
            Want = {true, C.First == 'K' ? K1 : K0, "v1"};
            Q->FieldByName(u"ID")->SetAsInteger(Want.Key);
            Q->FieldByName(u"NAME")->SetAsString(u"v1");
            Q->Post();
            break;
          case 'D':
            GoTo(Q, K0);
            Q->Delete();
            Want.Present = false;
            break;
        }
        Q->ApplyUpdates();
        const TRow Applied = Want;
        if (C.Since == TSince::Delete) {
          GoTo(Q, Want.Key);
          Q->Delete();
          Want.Present = false;
        } else if (C.Since != TSince::Nothing) {
          GoTo(Q, Want.Key);
          Q->Edit();
          if (C.Since == TSince::KeyEdit) Want.Key = K2;
          Want.Name = "v2";
          Q->FieldByName(u"ID")->SetAsInteger(Want.Key);
          Q->FieldByName(u"NAME")->SetAsString(u"v2");
          Q->Post();
        }
        // The row listed once under the key it shows, nowhere else.
        const auto Listed = [&](const TRow& R, const std::string& When) {
          if (!Q->Active()) Q->Open();
          for (Integer K : {K0, K1, K2}) {
            int Times = 0;
            std::string Name = "-";
            for (Q->First(); !Q->Eof(); Q->Next())
              if (Q->FieldByName(u"ID")->GetAsInteger() == K) {
                ++Times;
                Name = StringToUtf8(Q->FieldByName(u"NAME")->GetAsString());
              }
            const bool There = R.Present && R.Key == K;
            EXPECT_EQ(Times, There ? 1 : 0) << When << ", key " << K;
            if (There) EXPECT_EQ(Name, R.Name) << When << ", key " << K;
          }
        };
        const auto OnServer = [&](const TRow& R, const std::string& When) {
          for (Integer K : {K0, K1, K2})
            EXPECT_EQ(Server(K), R.Present && R.Key == K ? R.Name : "-") << When << ", key " << K;
        };
        Listed(Want, "shown");
        OnServer(Applied, "before the transaction ends");
        try {
          switch (Way) {
            case TWay::ApplyCommit:
              Q->ApplyUpdates();
              OnServer(Want, "written by the next apply");
              Tr->Commit();
              EXPECT_EQ(Counts(Q), None);
              break;
            case TWay::Commit:
              Tr->Commit();
              OnServer(Applied, "committed");
              if (!Q->Active()) Q->Open();
              EXPECT_EQ(Counts(Q), C.PendingAfterCommit);
              break;
            case TWay::Rollback:
              Tr->Rollback();
              OnServer(Committed, "rolled back");
              if (!Q->Active()) Q->Open();
              EXPECT_EQ(Counts(Q), C.PendingAfterRollback);
              break;
          }
          Listed(Want, "after the transaction's end");
          // Whatever is left is what the user posted last: written once, committed.
          Q->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(Counts(Q), None);
          OnServer(Want, "finally");
          Listed(Want, "finally");
        } catch (const Exception& E) {
          ADD_FAILURE() << "raised: " << StringToUtf8(E.Message());
        }
        delete Q;
        if (Tr->Started()) Tr->Rollback();
        // The rows go again: the scripts below take a new row for the one with the highest key.
        Run(u"DELETE FROM AR WHERE ID BETWEEN " + IntToStr(K0) + u" AND " + IntToStr(K2));
        Tr->Commit();
      }
}

namespace {

// Scripts over one row, letter by letter: I insert it, K edit its key, N edit its name, D delete
// it, V RevertRecord, U CancelUpdates, A ApplyUpdates (the transaction left open), R Refresh,
// O Close and Open, C Commit, X Rollback, B ApplyUpdates and Rollback, S another order (the rows
// read again in it), Q a search posted without criteria, P and W a Refresh from the row that
// comes back onto it by its bookmark (P) or its row number (W). After every step the dataset lists the row as the user last left it (once, under its latest key, or not at all when
// deleted), and every script ends with ApplyUpdates and Commit, after which the server holds just
// that. What is taken back (V, U) is only what no apply wrote: an applied new row reverted is
// deleted by the next apply.
const char* const Scripts[] = {
    // A delete after the apply, met by a re-read or the transaction's end.
    "IADR", "IARDR", "IAKDR", "IARKRDRO", "KAODRA", "KARDB", "KADCR", "IAVR", "IADO", "IADC",
    "IAKRD", "KAODA", "KACDR", "NADR", "NAODRA", "IAVO", "IAV",
    // A commit of an applied key edit changed since, without a second apply.
    "KANC", "KANCR", "KANCO", "KAKC", "KAKCR", "KAKCO",
    // CancelUpdates and a rollback after an applied key edit.
    "KANUX", "KAKUX", "KAKUKX", "KAKUKB", "KAX", "KAKX", "KAUX", "NANUNX", "IAKUX",
    // A re-read or a commit after an applied key edit changed since.
    "KADR", "KADO", "KANR", "KANO", "KAKR", "KAKO", "KANC", "KAKC",
    // Rows read again in another order (S) or by a search posted without criteria (Q).
    "IAS", "IANS", "IAKS", "IADS", "NAS", "NANS", "NAKS", "NADS", "KAS", "KANS", "KAKS", "KADS",
    "DAS", "IANSC", "KAKSX", "IAQ", "IANQ", "IAKQ", "IADQ", "NANQ", "KAKQ", "KADQ", "DAQ",
    "KANQC", "IAKQX",
    // Read again back onto the row by its bookmark (P), or by its row number (W).
    "IAP", "IANP", "IAKP", "NAKP", "KAP", "KANP", "KAKP", "KAKPC", "IAKPX", "IAW", "IAKW",
    "KAKW", "KANW",
    // RevertRecord and CancelUpdates of every state changed since the apply, then the
    // transaction's end.
    "KANV", "KAKV", "NAKV", "NANV", "IAKV", "IANV", "KAV", "NAV", "IADU", "NADU", "KADU", "DAU",
    "IAKU", "NAKU", "KANVX", "KAKVC", "IAKVC", "NAKVX", "IADUX", "KADUC", "DAUX", "IAKUC"};

struct TRowState {
  bool Present = false;
  Integer Key = 0;
  std::string Name;
  bool operator==(const TRowState&) const = default;
};
std::string Describe(const TRowState& S) {
  return S.Present ? std::to_string(S.Key) + "=" + S.Name : "none";
}

}  // namespace

// One test per fetch mode and filter, so that ctest's shards of the program share the scripts'
// work. Keys of their own per mode, above every key the other tests commit and rising in the
// order the modes run: the commits stay in the database, and W finds the applied new row back on
// its number only while the server's order lists it last, as it was appended.
class AppliedRowScriptsDbTest : public AppliedRowsDbTest,
                                public testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(AppliedRowScriptsDbTest, ScriptsOverOneAppliedRowKeepWhatTheUserLastPosted) {
  const auto [WholeRows, Filter] = GetParam();
  constexpr Integer KeysPerMode = 1200;
  static_assert(std::size(Scripts) * 10 < KeysPerMode);
  Integer Next = 100000 + KeysPerMode * ((WholeRows ? 2 : 0) + (Filter ? 1 : 0));
  for (const char* Script : Scripts) {
    SCOPED_TRACE(std::string(Script) + (WholeRows ? "" : ", key mode") +
                 (Filter ? ", filtered" : ""));
    // Keys of its own per script: the commits stay in the database.
    Next += 10;
    std::vector<Integer> Keys{Next};
    TRowState Committed, Written, Want;
    if (Script[0] != 'I') {
      Run(u"INSERT INTO AR VALUES (" + IntToStr(Next) + u", 'n0')");
      Tr->Commit();
      Committed = Written = Want = {true, Next, "n0"};
    }
    TDA_Query* Q = NewCached();
    Q->GetEditSQL()->SetText(u"UPDATE AR SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->SetFetchWholeRows(WholeRows);
    if (Filter) {
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
      });
      Q->SetFiltered(true);
    }
    Q->Open();
    bool Ok = true;
    const auto Check = [&](const std::string& Step) {
      if (!Q->Active()) Q->Open();
      for (Integer K : Keys) {
        int Listed = 0;
        std::string Name = "-";
        for (Q->First(); !Q->Eof(); Q->Next())
          if (Q->FieldByName(u"ID")->GetAsInteger() == K) {
            ++Listed;
            Name = StringToUtf8(Q->FieldByName(u"NAME")->GetAsString());
          }
        const bool Expected = Want.Present && Want.Key == K;
        if (Listed != (Expected ? 1 : 0) || (Expected && Name != Want.Name)) {
          ADD_FAILURE() << "after " << Step << ": key " << K << " listed " << Listed
                        << " times as " << Name << "; wanted " << Describe(Want);
          Ok = false;
        }
      }
    };
    const auto Apply = [&] {
      Q->ApplyUpdates();
      Written = Want;
    };
    const auto Rollback = [&] {
      Tr->Rollback();
      Written = Committed;
    };
    int Step = 0;
    try {
    for (const char* P = Script; *P; ++P) {
      const std::string Done = std::string(Script, P + 1);
      ++Step;
      switch (*P) {
        case 'I':
          Q->Append();
          Q->FieldByName(u"ID")->SetAsInteger(Next);
          Q->FieldByName(u"NAME")->SetAsString(u"i");
          Q->Post();
          Want = {true, Next, "i"};
          break;
        case 'K':
        case 'N': {
          if (!Want.Present) break;
          GoTo(Q, Want.Key);
          Q->Edit();
          Want.Name = "s" + std::to_string(Step);
          if (*P == 'K') {
            Want.Key = Next + Step;
            Keys.push_back(Want.Key);
            Q->FieldByName(u"ID")->SetAsInteger(Want.Key);
          }
          Q->FieldByName(u"NAME")->SetAsString(Utf8ToString(Want.Name));
          Q->Post();
          break;
        }
        case 'D':
          if (!Want.Present) break;
          GoTo(Q, Want.Key);
          Q->Delete();
          Want.Present = false;
          break;
        case 'V':
          if (!Want.Present) break;
          GoTo(Q, Want.Key);
          Q->RevertRecord();
          [[fallthrough]];
        case 'U':
          if (*P == 'U') Q->CancelUpdates();
          if (!(Want == Written))
            Want = Written;
          else if (*P == 'V' && Written.Present && !Committed.Present)
            Want.Present = false;
          break;
        case 'A': Apply(); break;
        case 'R': Q->Refresh(); break;
        case 'S':
          Q->OrderingItems()->SetText(u"By id=ID;ID DESC");
          Q->SetOrderingItemNo(Q->OrderingItemNo() == -1 ? 1 : -1);
          break;
        case 'Q':
          Q->Search();
          Q->Post();
          break;
        case 'P':
        case 'W': {
          if (!Want.Present) break;
          GoTo(Q, Want.Key);
          Q->SetRefreshAction(*P == 'P' ? raKeepDataPos : raKeepRowNum);
          const bool Back = Q->Refresh();
          Q->SetRefreshAction(raKeepRowNum);
          const Integer At = Q->FieldByName(u"ID")->GetAsInteger();
          const std::string Name = StringToUtf8(Q->FieldByName(u"NAME")->GetAsString());
          if (!Back || At != Want.Key || Name != Want.Name) {
            ADD_FAILURE() << "after " << Done << ": the refresh came back " << Back
                          << " on " << At << "=" << Name << "; wanted " << Describe(Want);
            Ok = false;
          }
          break;
        }
        case 'O':
          Q->Close();
          Q->Open();
          break;
        case 'C':
          Tr->Commit();
          Committed = Written;
          break;
        case 'X': Rollback(); break;
        case 'B':
          Apply();
          Rollback();
          break;
      }
      Check(Done);
      if (!Ok) break;
    }
    if (Ok) {
      Q->ApplyUpdates();
      Tr->Commit();
      Check(std::string(Script) + " and the final apply and commit");
      for (Integer K : Keys)
        if (Server(K) != (Want.Present && Want.Key == K ? Want.Name : "-")) {
          ADD_FAILURE() << "the server's row " << K << " is " << Server(K) << "; wanted "
                        << Describe(Want);
          Ok = false;
        }
      EXPECT_EQ(Counts(Q), None);
    }
    } catch (const Exception& E) {
      ADD_FAILURE() << "step " << Step << " raised: " << StringToUtf8(E.Message());
    }
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AppliedRowScriptsDbTest,
                         testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& I) {
                           return std::string(std::get<0>(I.param) ? "WholeRows" : "KeyMode") +
                                  (std::get<1>(I.param) ? "Filtered" : "");
                         });

// Cached updates switched off while an applied change waits for the transaction's end: nothing
// is pending then, so switching off asks nothing. A rollback afterwards must not bring the change
// back as a cached change of a dataset that no longer caches: no apply would ever write it, the
// row would show a value the server does not hold, and freeing the dataset would drop it. The
// row shows what the server holds, and nothing waits.
TEST_F(AppliedRowsDbTest, SwitchingCachedUpdatesOffBeforeARollbackLeavesNoChangeNothingCanWrite) {
  TDA_Query* Q = FirstChangeApplied(false, 7);
  ASSERT_EQ(Server(7), "e1");
  Q->SetCachedUpdates(false);
  Tr->Rollback();
  if (!Q->Active()) Q->Open();
  EXPECT_EQ(Server(7), "n7");
  EXPECT_EQ(Shown(Q, 7), "n7");
  EXPECT_FALSE(Q->GetUpdatesPending());
  EXPECT_EQ(Counts(Q), None);
  delete Q;
}

// Switching cached updates off with rows of every kind in the cache: applied inserts, edits and
// deletes are the open transaction's writes from then on, as a direct post's are (a delete leaves
// the buffer), and a row the apply skipped is a pending change the switch discards like any other.
// Nothing stays cached, cancelling cached updates then changes nothing, and the rollback takes
// back what the server held as it does for a dataset without a cache.
TEST_F(AppliedRowsDbTest, SwitchingCachedUpdatesOffLetsEveryCachedRowGo) {
  // What the server holds before (earlier cases commit changes of their own).
  std::map<Integer, std::string> Before;
  for (Integer Id : {8, 9, 1, 10, 11}) Before[Id] = Server(Id);
  TDA_Query* Q = NewCached();
  Q->Open();
  Name(Q, 8, u"x8");
  GoTo(Q, 9);
  Q->Delete();
  for (Integer Id : {61, 1}) {  // the server holds ID 1 already: that insert is skipped
    Q->Append();
    Q->FieldByName(u"ID")->SetAsInteger(Id);
    Q->FieldByName(u"NAME")->SetAsString(u"x" + IntToStr(Id));
    Q->Post();
  }
  Q->SetOnUpdateError(
      [](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) { A = uacSkip; });
  Q->ApplyUpdates();
  ASSERT_EQ(Counts(Q), (TCounts{1, 1, 0, 2, 1, 1, 1, 1, 0}));
  bool Asked = false;
  Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) { Asked = Discard = true; });
  Q->SetCachedUpdates(false);
  EXPECT_TRUE(Asked);
  EXPECT_FALSE(Q->GetUpdatesPending());
  EXPECT_EQ(Counts(Q), None);
  EXPECT_EQ(Shown(Q, 8), "x8");
  EXPECT_EQ(Shown(Q, 9), "-");
  EXPECT_EQ(Shown(Q, 61), "x61");
  EXPECT_EQ(Shown(Q, 1), Before[1]);
  EXPECT_EQ(Server(8), "x8");
  EXPECT_EQ(Server(9), "-");
  EXPECT_EQ(Server(61), "x61");
  // Without a cache, cancelling the cached updates touches neither a posted row nor one being
  // edited.
  Name(Q, 10, u"d10");
  GoTo(Q, 11);
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"d11");
  Q->CancelUpdates();
  EXPECT_EQ(Q->State(), dssEdit);
  Q->Post();
  EXPECT_EQ(Shown(Q, 10), "d10");
  EXPECT_EQ(Shown(Q, 11), "d11");
  EXPECT_EQ(Server(11), "d11");
  Tr->Rollback();
  if (!Q->Active()) Q->Open();
  EXPECT_FALSE(Q->GetUpdatesPending());
  EXPECT_EQ(Counts(Q), None);
  for (const auto& [Id, Held] : Before) EXPECT_EQ(Shown(Q, Id), Held) << Id;
  EXPECT_EQ(Shown(Q, 61), "-");
  EXPECT_EQ(Server(61), "-");
  delete Q;
}

namespace {

// Scripts over one row with a filter that hides rows named "hidden", letters as above, and:
// H edits the name to "hidden" (the filter hides the row from then on), F switches the filter off
// or on again. A row the filter hides keeps its change and its place in the table all the same:
// a re-read or the transaction's end shows it by the values the user last posted (hidden while
// they are hidden), taking back the change made since shows it again with what the apply wrote,
// and the final apply writes it. Also RevertRecord and CancelUpdates after a second apply, which
// take nothing back, of a new row too.
const char* const FilteredScripts[] = {
    // The change made since the apply hides the row.
    "IAHR", "IAHO", "IAHC", "IAHCR", "IAHX", "IAHU", "IAHUR", "IAHA", "IAHAX", "IAHB", "KAHR",
    "KAHO", "KAHC", "KAHCO", "KAHX", "KAHU", "KAHUX", "NAHU", "NAHX", "NAHO", "NAHCU",
    // The apply wrote the hidden row; the change since shows it again, or is taken back.
    "IHA", "IHAU", "IHAR", "IHAFNF", "IHAFNFU", "IHAFNFX", "IHAFVF", "IHAFVFR", "KHAFKFU",
    "KHAFKFX", "NHAFDFR", "NHAFDFC",
    // With the filter off while the row is hidden.
    "IAHFV", "IAHFVF", "IAHFDF", "IAHFDFR", "KAHFKF", "KAHFKFU", "KAHFNFX",
    // A second apply: nothing is left to take back.
    "IANAV", "IANAU", "IANAVR", "KANAV", "IAHAFVF", "IAHAU",
    // A take-back after the rows were read again or the transaction ended.
    "IAOV", "IARV", "IAOVO", "IACV", "IAXV", "IANRV", "IANOV", "KANRV", "KANOV", "IADOU",
    "IAHOFV", "KAHRFVF", "IAHCFV", "NAHOU"};

}  // namespace

// One test per fetch mode, as above.
class AppliedRowFilterScriptsDbTest : public AppliedRowsDbTest,
                                      public testing::WithParamInterface<bool> {};

TEST_P(AppliedRowFilterScriptsDbTest, ScriptsOverOneAppliedRowTheFilterHides) {
  const bool WholeRows = GetParam();
  constexpr Integer KeysPerMode = 1000;
  static_assert(std::size(FilteredScripts) * 10 < KeysPerMode);
  Integer Next = 8000 + (WholeRows ? 0 : KeysPerMode);
  for (const char* Script : FilteredScripts) {
    SCOPED_TRACE(std::string(Script) + (WholeRows ? "" : ", key mode"));
    Next += 10;
    std::vector<Integer> Keys{Next};
    TRowState Committed, Written, Want;
    // Written again by a second apply in the open transaction: nothing is left to take back.
    bool Rewritten = false;
    if (Script[0] != 'I') {
      Run(u"INSERT INTO AR VALUES (" + IntToStr(Next) + u", 'n0')");
      Tr->Commit();
      Committed = Written = Want = {true, Next, "n0"};
    }
    TDA_Query* Q = NewCached();
    Q->GetEditSQL()->SetText(u"UPDATE AR SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->SetFetchWholeRows(WholeRows);
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
    });
    bool Filtered = true;
    Q->SetFiltered(true);
    Q->Open();
    bool Ok = true;
    const auto Check = [&](const std::string& Step) {
      if (!Q->Active()) Q->Open();
      const bool Visible = Want.Present && (!Filtered || Want.Name != "hidden");
      for (Integer K : Keys) {
        int Listed = 0;
        std::string Name = "-";
        for (Q->First(); !Q->Eof(); Q->Next())
          if (Q->FieldByName(u"ID")->GetAsInteger() == K) {
            ++Listed;
            Name = StringToUtf8(Q->FieldByName(u"NAME")->GetAsString());
          }
        const bool Expected = Visible && Want.Key == K;
        if (Listed != (Expected ? 1 : 0) || (Expected && Name != Want.Name)) {
          ADD_FAILURE() << "after " << Step << ": key " << K << " listed " << Listed
                        << " times as " << Name << "; wanted " << Describe(Want)
                        << (Visible ? "" : ", hidden");
          Ok = false;
        }
      }
    };
    const auto Apply = [&] {
      Q->ApplyUpdates();
      if (!(Want == Written) && !(Written == Committed)) Rewritten = true;
      Written = Want;
    };
    const auto Rollback = [&] {
      Tr->Rollback();
      Written = Committed;
      Rewritten = false;
    };
    int Step = 0;
    try {
      for (const char* P = Script; *P; ++P) {
        const std::string Done = std::string(Script, P + 1);
        ++Step;
        switch (*P) {
          case 'I':
            Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(Next);
            Q->FieldByName(u"NAME")->SetAsString(u"i");
            Q->Post();
            Want = {true, Next, "i"};
            break;
          case 'H':
          case 'K':
          case 'N': {
            GoTo(Q, Want.Key);
            Q->Edit();
            Want.Name = *P == 'H' ? "hidden" : "s" + std::to_string(Step);
            if (*P == 'K') {
              Want.Key = Next + Step;
              Keys.push_back(Want.Key);
              Q->FieldByName(u"ID")->SetAsInteger(Want.Key);
            }
            Q->FieldByName(u"NAME")->SetAsString(Utf8ToString(Want.Name));
            Q->Post();
            break;
          }
          case 'D':
            GoTo(Q, Want.Key);
            Q->Delete();
            Want.Present = false;
            break;
          case 'F':
            Filtered = !Filtered;
            Q->SetFiltered(Filtered);
            break;
          case 'V':
            GoTo(Q, Want.Key);
            Q->RevertRecord();
            [[fallthrough]];
          case 'U':
            if (*P == 'U') Q->CancelUpdates();
            if (!(Want == Written))
              Want = Written;
            else if (*P == 'V' && Written.Present && !Committed.Present && !Rewritten)
              Want.Present = false;
            break;
          case 'A': Apply(); break;
          case 'R': Q->Refresh(); break;
          case 'O':
            Q->Close();
            Q->Open();
            break;
          case 'C':
            Tr->Commit();
            Committed = Written;
            Rewritten = false;
            break;
          case 'X': Rollback(); break;
          case 'B':
            Apply();
            Rollback();
            break;
        }
        Check(Done);
        if (!Ok) break;
      }
      if (Ok) {
        Q->ApplyUpdates();
        Tr->Commit();
        Check(std::string(Script) + " and the final apply and commit");
        for (Integer K : Keys)
          if (Server(K) != (Want.Present && Want.Key == K ? Want.Name : "-")) {
            ADD_FAILURE() << "the server's row " << K << " is " << Server(K) << "; wanted "
                          << Describe(Want);
            Ok = false;
          }
        EXPECT_EQ(Counts(Q), None);
      }
    } catch (const Exception& E) {
      ADD_FAILURE() << "step " << Step << " raised: " << StringToUtf8(E.Message());
    }
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, AppliedRowFilterScriptsDbTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& I) {
                           return std::string(I.param ? "WholeRows" : "KeyMode");
                         });

// Switching cached updates off with a change made since an apply, and nobody agreeing to let it
// go: the switch is refused and nothing changes, the change since waits as before (written by the
// next apply, shown meanwhile), and the row the apply wrote is still marked applied.
TEST_F(AppliedRowsDbTest, SwitchingCachedUpdatesOffWithAChangeSinceTheApplyIsRefusedWithoutAgreement) {
  const std::string Before = Server(55);
  TDA_Query* Q = FirstChangeApplied(false, 55);
  Name(Q, 55, u"e2");
  const TCounts Pending = Counts(Q);
  ASSERT_EQ(Pending, EditApplied);
  EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->SetCachedUpdates(false); })),
            StringToUtf8(E_PendingCachedUpdates));
  EXPECT_TRUE(Q->GetCachedUpdates());
  EXPECT_TRUE(Q->GetUpdatesPending());
  EXPECT_EQ(Counts(Q), Pending);
  EXPECT_EQ(Shown(Q, 55), "e2");
  EXPECT_EQ(Server(55), "e1");
  Q->ApplyUpdates();
  EXPECT_EQ(Server(55), "e2");
  Tr->Rollback();
  EXPECT_EQ(Server(55), Before);
  Q->CancelUpdates();
  delete Q;
}

// The record count over one row changed around an apply left open (letters as above): after every
// step it is the number of rows the dataset lists, also once its rows are read again. A delete
// posted after the apply (or a new row reverted after it) is not written until the next apply;
// the server still counts the row then. The count was one too many after Close+Open (or a
// Refresh and then CancelUpdates) while such a delete waited: the applied counts took the delete
// for one already written. An applied delete of a stored row is one the server no longer counts.
TEST_F(AppliedRowsDbTest, TheRecordCountOverAnAppliedRowIsTheNumberOfRowsListed) {
  const char* S[] = {"IA", "IAN", "IAD", "IANC", "IADC", "IANX", "IADX", "KANC", "IAV", "IAVC",
                     "IAVX", "NAD", "NADC", "IANA", "IANAC", "IADA", "IADAC", "IAC", "KAD",
                     "KADC", "KADX", "IADU", "IANU", "IADCU", "IADO", "IANCO", "IADCR",
                     "IADR", "NADO", "NADR", "KADO", "KADR", "IANO", "KANO", "IAVO", "IAVR",
                     "IADRU", "IADOA", "NADOA", "DAO", "DAR", "DAU", "DAX", "DAC", "NAO",
                     "KAO", "NADAO", "KADAR", "IADAO", "IANRU", "IANRV", "KANRU", "KANRV",
                     "NADRU", "KADRU", "IAVRU", "IADOU", "NANRV", "IANOV", "IAS", "IADS",
                     "NADS", "KADS", "DAS", "IAVS", "IADSU", "IAQ", "IADQ", "NADQ", "DAQ",
                     "IAVQ", "IADQU", "KANQ"};
  Integer Next = 20000;
  for (const bool WholeRows : {true, false})
    for (const char* Script : S) {
      SCOPED_TRACE(std::string(Script) + (WholeRows ? "" : ", key mode"));
      Next += 10;
      Integer Key = Next;
      if (Script[0] != 'I') {
        Run(u"INSERT INTO AR VALUES (" + IntToStr(Next) + u", 'n0')");
        Tr->Commit();
      }
      TDA_Query* Q = NewCached();
      Q->GetEditSQL()->SetText(u"UPDATE AR SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
      Q->SetFetchWholeRows(WholeRows);
      Q->Open();
      int Step = 0;
      for (const char* P = Script; *P; ++P) {
        ++Step;
        switch (*P) {
          case 'I':
            Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(Next);
            Q->FieldByName(u"NAME")->SetAsString(u"i");
            Q->Post();
            break;
          case 'K':
          case 'N':
            GoTo(Q, Key);
            Q->Edit();
            if (*P == 'K') {
              Key = Next + Step;
              Q->FieldByName(u"ID")->SetAsInteger(Key);
            }
            Q->FieldByName(u"NAME")->SetAsString(u"s");
            Q->Post();
            break;
          case 'D':
            GoTo(Q, Key);
            Q->Delete();
            break;
          case 'V':
            GoTo(Q, Key);
            Q->RevertRecord();
            break;
          case 'U': Q->CancelUpdates(); break;
          case 'A': Q->ApplyUpdates(); break;
          case 'R': Q->Refresh(); break;
          case 'S':
            Q->OrderingItems()->SetText(u"By id=ID;ID DESC");
            Q->SetOrderingItemNo(Q->OrderingItemNo() == -1 ? 1 : -1);
            break;
          case 'Q':
            Q->Search();
            Q->Post();
            break;
          case 'O':
            Q->Close();
            Q->Open();
            break;
          case 'C': Tr->Commit(); break;
          case 'X': Tr->Rollback(); break;
        }
        if (!Q->Active()) Q->Open();
        Int64 Listed = 0;
        const Int64 Counted = Q->RecordCount();
        for (Q->First(); !Q->Eof(); Q->Next()) ++Listed;
        EXPECT_EQ(Counted, Listed) << "after " << std::string(Script, P + 1);
        // Once more with the rows all fetched.
        EXPECT_EQ(Q->RecordCount(), Listed)
            << "after " << std::string(Script, P + 1) << ", fetched";
      }
      Q->ApplyUpdates();
      Tr->Commit();
      delete Q;
    }
}

namespace {

// A new row applied with the transaction left open is the server's row in that transaction: rows
// read again list it where the server's order puts it, with what the server gives its columns (a
// column the server computes too), and hidden or shown by the filter as it shows. A change made
// since keeps the row in its place under the key the server holds it by and shows the change.
TEST_F(AppliedRowsDbTest, AnAppliedNewRowIsReadAgainInItsPlaceWithTheServersValues) {
  enum class TFilter { Off, ShowsIt, HidesIt };
  const char* FilterNames[] = {"", ", filter on", ", filter hides it"};
  // Keys of its own: the scripts above commit rows in ranges of their own.
  Integer Next = 50000;
  for (const bool WholeRows : {true, false})
    for (const bool Ordered : {true, false})
      for (const TFilter Filter : {TFilter::Off, TFilter::ShowsIt, TFilter::HidesIt})
        for (const bool EditedSince : {false, true})
          for (const bool CloseOpen : {false, true}) {
            const Integer Id = ++Next;
            SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") +
                         (Ordered ? ", ordered" : ", unordered") +
                         FilterNames[static_cast<int>(Filter)] +
                         (EditedSince ? ", edited since" : "") +
                         (CloseOpen ? ", closed and opened" : ", refreshed"));
            // 'n555' sorts between 'n55' and 'n56'; its edit 'n556' too.
            const String Select =
                u"SELECT ID, NAME, NAME || '!' AS LOUD FROM AR WHERE (ID > 50 AND ID <= 60) OR "
                u"ID = " + IntToStr(Id) + (Ordered ? u" ORDER BY NAME" : u"");
            TDA_Query* Q = NewCached();
            Q->SetSQLText(Select);
            Q->SetFetchWholeRows(WholeRows);
            // Another row hidden too, so that the new row's place counts hidden rows before it.
            const Integer Hidden = Filter == TFilter::HidesIt ? Id : 52;
            if (Filter != TFilter::Off) {
              Q->SetOnFilterRecord([Hidden](TDA_Dataset*, TDA_Row* R, bool& Accept) {
                Accept = R->ByName(u"ID")->GetAsInteger() != Hidden;
              });
              Q->SetFiltered(true);
            }
            ASSERT_NO_THROW(Q->Open());
            Q->Append();
            Q->FieldByName(u"ID")->SetAsInteger(Id);
            Q->FieldByName(u"NAME")->SetAsString(u"n555");
            Q->Post();
            ASSERT_NO_THROW(Q->ApplyUpdates());
            if (EditedSince) {
              // The filter hiding the row is off for the edit.
              Q->SetFiltered(false);
              Name(Q, Id, u"n556");
              Q->SetFiltered(Filter != TFilter::Off);
            }
            // What the server lists in the test's transaction, with the change made since shown
            // on the new row.
            std::vector<std::string> Want;
            {
              auto* S = new TDA_Cursor(Session);
              S->SetConnection(Db);
              S->SetTransaction(Tr);
              S->SetSQLText(Select);
              S->Open();
              for (; !S->Eof(); S->Next()) {
                const Integer K = S->Fields()->ColumnAt(0)->GetAsInteger();
                if (Filter != TFilter::Off && K == Hidden) continue;
                std::string Row = StringToUtf8(S->Fields()->ColumnAt(0)->GetAsString() + u":" +
                                               S->Fields()->ColumnAt(1)->GetAsString());
                if (K == Id && EditedSince) Row = std::to_string(Id) + ":n556";
                Want.push_back(Row);
              }
              delete S;
            }
            ASSERT_EQ(Want.size(), Filter == TFilter::HidesIt ? 10u : 10u + (Filter == TFilter::Off));
            if (CloseOpen) {
              Q->Close();
              ASSERT_NO_THROW(Q->Open());
            } else {
              ASSERT_NO_THROW(Q->Refresh());
            }
            std::vector<std::string> Listed;
            std::string Loud = "-";
            for (Q->First(); !Q->Eof(); Q->Next()) {
              Listed.push_back(StringToUtf8(Q->FieldByName(u"ID")->GetAsString() + u":" +
                                            Q->FieldByName(u"NAME")->GetAsString()));
              if (Q->FieldByName(u"ID")->GetAsInteger() == Id)
                Loud = StringToUtf8(Q->FieldByName(u"LOUD")->GetAsString());
            }
            EXPECT_EQ(Listed, Want);
            if (Filter == TFilter::HidesIt)
              EXPECT_EQ(Loud, "-");
            else if (!EditedSince)
              EXPECT_EQ(Loud, "n555!");
            EXPECT_EQ(Counts(Q), EditedSince ? EditApplied : InsertApplied);
            // Taking the filter off shows the row it hid, once, in its place.
            if (Filter == TFilter::HidesIt) {
              Q->SetFiltered(false);
              int Seen = 0;
              Integer Before = 0;
              for (Q->First(); !Q->Eof(); Q->Next()) {
                if (Q->FieldByName(u"ID")->GetAsInteger() == Id) {
                  ++Seen;
                  EXPECT_EQ(Q->FieldByName(u"NAME")->GetAsString(),
                            EditedSince ? u"n556" : u"n555");
                  if (Ordered) EXPECT_EQ(Before, 55);
                }
                Before = Q->FieldByName(u"ID")->GetAsInteger();
              }
              EXPECT_EQ(Seen, 1);
            }
            if (Q->GetUpdatesPending()) Q->CancelUpdates();
            delete Q;
            Tr->Rollback();
          }
}

}  // namespace
