// Cached changes applied in the open transaction, then that transaction rolled back (plainly or
// retaining), with the rows read again before and after: every change is pending again as the
// user posted it, each row listed once, a new row where the user put it, and the next apply and
// commit write each change once. Also two datasets over the one table in the transaction, a
// rollback refused by a handler, and a retaining commit after such a rollback.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "DA_BDatasetConsts.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "Guards.h"
#include "cached_counts.h"
#include "query_db_fixture.h"

namespace {

// Rows 10, 20, ..., 200, named n10 ... n200.
std::string Script() {
  std::string S = "CREATE TABLE RB (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
  for (int i = 10; i <= 200; i += 10)
    S += "INSERT INTO RB VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
  return S;
}

// Rows as "id:name" in the order given.
using TRows = std::vector<std::string>;

std::string Row(Integer Id, const std::string& Name) { return std::to_string(Id) + ":" + Name; }
std::string Row(Integer Id) { return Row(Id, "n" + std::to_string(Id)); }

std::string Join(const TRows& R) {
  std::string S;
  for (const auto& X : R) S += (S.empty() ? "" : ",") + X;
  return S;
}

// The seeded rows, without those given; the row the filter hides is left out when filtered.
TRows Seeded(bool Filtered, std::initializer_list<Integer> Without = {}) {
  TRows R;
  for (Integer i = 10; i <= 200; i += 10)
    if (std::find(Without.begin(), Without.end(), i) == Without.end() && !(Filtered && i == 100))
      R.push_back(Row(i));
  return R;
}

TRows Sorted(TRows R) {
  std::sort(R.begin(), R.end(), [](const std::string& A, const std::string& B) {
    return std::stoi(A) < std::stoi(B);
  });
  return R;
}

// Puts Add into R right after the row whose key is After (0: first; -1: last).
TRows With(TRows R, const std::string& Add, Integer After) {
  if (After < 0) {
    R.push_back(Add);
    return R;
  }
  auto At = R.begin();
  if (After > 0)
    At = std::find_if(R.begin(), R.end(), [&](const std::string& X) { return std::stoi(X) == After; }) + 1;
  R.insert(At, Add);
  return R;
}

class RollbackSecondReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void TearDown() override {
    if (Session) Session->FBeforeRollback = Session->FBeforeRollbackRetaining = nullptr;
    QueryDbTest::TearDown();
  }

  TDA_Query* NewCached(bool WholeRows, bool Filtered) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM RB ORDER BY ID");
    Q->KeyLinks()->SetText(u"RB.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO RB (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE RB SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM RB WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    if (Filtered) {
      // Hides a row no case touches.
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"n100";
      });
      Q->SetFiltered(true);
    }
    return Q;
  }

  // The rows the dataset lists, in its order.
  static TRows Listed(TDA_Dataset* D) {
    if (!D->Active()) D->Open();
    TRows R;
    for (D->First(); !D->Eof(); D->Next())
      R.push_back(Row(D->FieldByName(u"ID")->GetAsInteger(),
                      StringToUtf8(D->FieldByName(u"NAME")->GetAsString())));
    return R;
  }

  // The rows the server holds for the test's transaction, by key.
  TRows Server(bool Filtered = false) {
    TDA_Cursor S(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(u"SELECT ID, NAME FROM RB ORDER BY ID");
    S.Open();
    TRows R;
    for (; !S.Eof(); S.Next()) {
      const Integer Id = S.Fields()->ColumnAt(0)->GetAsInteger();
      if (Filtered && Id == 100) continue;
      R.push_back(Row(Id, StringToUtf8(S.Fields()->ColumnAt(1)->GetAsString())));
    }
    return R;
  }

  static bool GoTo(TDA_Dataset* D, Integer Id) {
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == Id) return true;
    return false;
  }
  static void Set(TDA_Dataset* D, Integer Id, const char* Name) {
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"NAME")->SetAsString(Utf8ToString(Name));
    D->Post();
  }

  // One step on the dataset or its transaction: R Refresh, O Close + Open, W a walk to the end
  // of the rows, A ApplyUpdates, X Rollback, x RollbackRetaining, C Commit, c CommitRetaining.
  void Step(TDA_Query* Q, char S) {
    switch (S) {
      case 'R': Q->Refresh(); break;
      case 'O': Q->Close(); Q->Open(); break;
      case 'W':
        for (Q->First(); !Q->Eof(); Q->Next()) {}
        break;
      case 'A': Q->ApplyUpdates(); break;
      case 'X': Tr->Rollback(); break;
      case 'x': Tr->RollbackRetaining(); break;
      case 'C': Tr->Commit(); break;
      case 'c': Tr->CommitRetaining(); break;
      default: FAIL() << "unknown step " << S;
    }
    if (!Q->Active()) Q->Open();
  }
  void Steps(TDA_Query* Q, const std::string& S) {
    for (char C : S) Step(Q, C);
  }

  // A new row put between rows 50 and 60 under Key, applied, Before run, the transaction ended
  // by End, then After: listed after row 50 when Before is empty, at its key's place (after row
  // KeyAfter, -1: last) otherwise; pending once; the next apply and commit write it once.
  void NewRowThroughRollback(const std::string& Before, char End, Integer Key = 999,
                             Integer KeyAfter = -1) {
    for (const bool WholeRows : {true, false})
      for (const bool Filtered : {false, true})
        for (const char* After : {"", "R", "O", "cR"}) {
          const std::string Script = Before + std::string(1, End) + After;
          SCOPED_TRACE(std::string("the steps after the apply: ") + Script +
                       (WholeRows ? "" : ", key mode") + (Filtered ? ", filtered" : ""));
          TDA_Query* Q = NewCached(WholeRows, Filtered);
          Q->Open();
          ASSERT_TRUE(GoTo(Q, 60));
          Q->Insert();
          Set(Q, Key, "new");
          Q->ApplyUpdates();
          const TRows Want = With(Seeded(Filtered), Row(Key, "new"), Before.empty() ? 50 : KeyAfter);
          try {
            Steps(Q, Before);
            // Read again while applied, the row is the server's, at its key's place.
            if (Before.find('W') != std::string::npos)
              EXPECT_EQ(Join(Listed(Q)), Join(Want)) << "listed while applied";
            Step(Q, End);
            Steps(Q, After);
          } catch (const std::exception& E) {
            ADD_FAILURE() << "a step raised: " << E.what();
          }
          EXPECT_EQ(Join(Listed(Q)), Join(Want)) << "listed after the rollback";
          EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
          EXPECT_EQ(Join(Server(Filtered)), Join(Seeded(Filtered))) << "the server's rows";
          try {
            Steps(Q, "AC");
          } catch (const std::exception& E) {
            ADD_FAILURE() << "the final apply raised: " << E.what();
          }
          EXPECT_EQ(Join(Server(Filtered)), Join(Sorted(Want))) << "the server's rows at the end";
          EXPECT_EQ(Join(Sorted(Listed(Q))), Join(Sorted(Want))) << "listed at the end";
          EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{});
          delete Q;
          Reseed();
        }
  }

  // Puts the seeded rows back.
  void Reseed() {
    if (Tr->Started()) Tr->Rollback();
    Run(u"DELETE FROM RB");
    for (int i = 10; i <= 200; i += 10)
      Run(u"INSERT INTO RB VALUES (" + IntToStr(i) + u", 'n" + IntToStr(i) + u"')");
    Tr->Commit();
  }
};

}  // namespace

// A new row put between rows 50 and 60 under a key that sorts last, applied, then the
// transaction rolled back: a pending new row again, listed where the user put it while the rows
// are not read between the apply and the rollback, at its key's place (last) once they were (the
// fetch placed it there as the server's row), whatever reads the rows again after the rollback.
TEST_F(RollbackSecondReadsDbTest, AnAppliedNewRowKeepsItsPlaceThroughEitherRollback) {
  for (const char* Before : {"", "OW"})
    for (const char End : {'X', 'x'}) NewRowThroughRollback(Before, End);
  NewRowThroughRollback("RW", 'X');
}

// An edit, a key edit (to a key that sorts last, and to one that sorts first) and a delete of
// row 70, applied and rolled back with reads before and after and a commit without a second
// apply after: the change is pending as posted, each row listed once, the server keeps row 70
// as it was until the next apply and commit write the change once.
TEST_F(RollbackSecondReadsDbTest, AnAppliedChangeRolledBackIsPendingAgainThroughReads) {
  struct TCase {
    const char* Name;
    Integer NewKey;  // 0: a delete
    const char* NewName;
  };
  const TCase Cases[] = {{"an edit", 70, "e"},
                         {"a key edit to a key that sorts last", 700, "e"},
                         {"a key edit to a key that sorts first", 5, "n70"},
                         {"a delete", 0, ""}};
  for (const TCase& C : Cases)
    for (const bool WholeRows : {true, false})
      for (const bool Filtered : {false, true})
        for (const char* Before : {"", "R", "O"})
          for (const char End : {'X', 'x'})
            for (const char* After : {"", "R", "cR", "xR"}) {
              const std::string Script = Before + std::string(1, End) + After;
              SCOPED_TRACE(std::string(C.Name) + ", the steps after the apply: " + Script +
                           (WholeRows ? "" : ", key mode") + (Filtered ? ", filtered" : ""));
              TDA_Query* Q = NewCached(WholeRows, Filtered);
              Q->Open();
              ASSERT_TRUE(GoTo(Q, 70));
              if (C.NewKey) {
                Q->Edit();
                Set(Q, C.NewKey, C.NewName);
              } else {
                Q->Delete();
              }
              Q->ApplyUpdates();
              try {
                Steps(Q, Script);
              } catch (const std::exception& E) {
                ADD_FAILURE() << "a step raised: " << E.what();
              }
              TRows Want = Seeded(Filtered, {70});
              if (C.NewKey) Want.push_back(Row(C.NewKey, C.NewName));
              Want = Sorted(Want);
              EXPECT_EQ(Join(Sorted(Listed(Q))), Join(Want)) << "listed after the rollback";
              testsupport::TCounts Pending{};
              Pending[C.NewKey ? 0 : 6] = 1;
              EXPECT_EQ(testsupport::Counts(Q), Pending);
              EXPECT_EQ(Join(Server(Filtered)), Join(Seeded(Filtered))) << "the server's rows";
              try {
                Step(Q, 'A');
                Step(Q, 'C');
              } catch (const std::exception& E) {
                ADD_FAILURE() << "the final apply raised: " << E.what();
              }
              EXPECT_EQ(Join(Server(Filtered)), Join(Want)) << "the server's rows at the end";
              EXPECT_EQ(Join(Sorted(Listed(Q))), Join(Want)) << "listed at the end";
              EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{});
              delete Q;
              Reseed();
            }
}

// Two datasets over the table in the one transaction, each with changes applied, each having read
// the other's applied rows as the server's. Read again after the rollback, each shows its own
// changes pending and the other's taken back, and once both apply and commit each shows them all.
TEST_F(RollbackSecondReadsDbTest, TwoDatasetsOverTheTableInOneTransaction) {
  for (const bool WholeRows : {true, false})
    for (const char End : {'X', 'x'})
      for (const char* After : {"R", "O"}) {
        SCOPED_TRACE(std::string("ended by ") + End + ", then " + After +
                     (WholeRows ? "" : ", key mode"));
        TDA_Query* Q1 = NewCached(WholeRows, false);
        TDA_Query* Q2 = NewCached(WholeRows, false);
        Q1->Open();
        Q2->Open();
        // The first: row 70's key edit and a new row between 50 and 60; the second: row 30's name.
        ASSERT_TRUE(GoTo(Q1, 70));
        Q1->Edit();
        Set(Q1, 700, "moved");
        ASSERT_TRUE(GoTo(Q1, 60));
        Q1->Insert();
        Set(Q1, 999, "new");
        Q1->ApplyUpdates();
        ASSERT_TRUE(GoTo(Q2, 30));
        Q2->Edit();
        Set(Q2, 30, "e");
        Q2->ApplyUpdates();
        Q2->Refresh();
        Steps(Q1, "OW");
        const TRows All = Sorted(With(With(With(Seeded(false, {30, 70}), Row(30, "e"), 20),
                                           Row(700, "moved"), -1),
                                      Row(999, "new"), -1));
        EXPECT_EQ(Join(Listed(Q2)), Join(All)) << "the second before the rollback";
        try {
          Step(Q1, End);
          Steps(Q1, After);
          Steps(Q2, After);
        } catch (const std::exception& E) {
          ADD_FAILURE() << "a step raised: " << E.what();
        }
        TRows First = Sorted(With(Seeded(false, {70}), Row(700, "moved"), -1));
        First = With(First, Row(999, "new"), -1);
        // The new row stays last (where the read before put it, by its key); the key-edited
        // row's place is not asked here.
        const TRows Shown1 = Listed(Q1);
        EXPECT_EQ(Join(Sorted(Shown1)), Join(First)) << "the first after the rollback";
        EXPECT_EQ(Shown1.empty() ? "" : Shown1.back(), Row(999, "new")) << "the first's last row";
        EXPECT_EQ(Join(Listed(Q2)), Join(With(Seeded(false, {30}), Row(30, "e"), 20)))
            << "the second after the rollback";
        EXPECT_EQ(testsupport::Counts(Q1), (testsupport::TCounts{1, 0, 0, 1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(testsupport::Counts(Q2), (testsupport::TCounts{1, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(Join(Server()), Join(Seeded(false)));
        try {
          Step(Q1, 'A');
          Step(Q2, 'A');
          Step(Q1, 'C');
          Step(Q1, 'R');
          Step(Q2, 'R');
        } catch (const std::exception& E) {
          ADD_FAILURE() << "the final apply raised: " << E.what();
        }
        EXPECT_EQ(Join(Server()), Join(All)) << "the server's rows at the end";
        EXPECT_EQ(Join(Listed(Q1)), Join(All)) << "the first at the end";
        EXPECT_EQ(Join(Listed(Q2)), Join(All)) << "the second at the end";
        delete Q2;
        delete Q1;
        Reseed();
      }
}

// A rollback a handler refuses leaves the transaction and the cache as they were: the applied new
// row is the server's row (listed at its key's place once read again), the new row posted after
// it stays at the end where it was appended, and a later end of the transaction settles both.
TEST_F(RollbackSecondReadsDbTest, ARefusedRollbackChangesNoLaterRead) {
  for (const bool WholeRows : {true, false})
    for (const bool Retaining : {false, true})
      for (const char* Read : {"R", "O"})
        for (const char Then : {'X', 'c', 'C'}) {
          SCOPED_TRACE(std::string(Retaining ? "a retaining" : "a") + " rollback refused, then " +
                       Read + ", then " + Then + (WholeRows ? "" : ", key mode"));
          TDA_Query* Q = NewCached(WholeRows, false);
          Q->Open();
          Q->Append();
          Set(Q, 15, "applied");
          Q->ApplyUpdates();
          Q->Append();
          Set(Q, 960, "pending");
          (Retaining ? Session->FBeforeRollbackRetaining : Session->FBeforeRollback) =
              [](TObject*) { throw Exception(u"refused here"); };
          EXPECT_THROW(Retaining ? Tr->RollbackRetaining() : Tr->Rollback(), Exception);
          Session->FBeforeRollback = Session->FBeforeRollbackRetaining = nullptr;
          ASSERT_TRUE(Tr->Started());
          ASSERT_TRUE(Q->Active());
          try {
            Steps(Q, Read);
          } catch (const std::exception& E) {
            ADD_FAILURE() << "a step raised: " << E.what();
          }
          const TRows Sorted15 = With(Seeded(false), Row(15, "applied"), 10);
          const TRows Want = With(Sorted15, Row(960, "pending"), -1);
          EXPECT_EQ(Join(Listed(Q)), Join(Want)) << "listed after the refused rollback";
          EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{0, 0, 0, 2, 1, 0, 0, 0, 0}));
          EXPECT_EQ(Join(Server()), Join(Sorted15));
          try {
            Steps(Q, std::string(1, Then) + "R");
          } catch (const std::exception& E) {
            ADD_FAILURE() << "the end raised: " << E.what();
          }
          const bool Kept = Then == 'c' || Then == 'C';
          EXPECT_EQ(Join(Listed(Q)), Join(Want)) << "listed after the end";
          EXPECT_EQ(testsupport::Counts(Q),
                    (testsupport::TCounts{0, 0, 0, Kept ? 1 : 2, 0, 0, 0, 0, 0}));
          EXPECT_EQ(Join(Server()), Join(Kept ? Sorted15 : Seeded(false)));
          try {
            Steps(Q, "AC");
          } catch (const std::exception& E) {
            ADD_FAILURE() << "the final apply raised: " << E.what();
          }
          EXPECT_EQ(Join(Server()), Join(Sorted(Want))) << "the server's rows at the end";
          EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{});
          delete Q;
          Reseed();
        }
}

// A change posted into the cache after the apply, then a retaining rollback: the applied new row,
// pending again, stays where the user put it (after row 50), the later change pending beside it.
TEST_F(RollbackSecondReadsDbTest, AnAppliedNewRowKeepsItsPlaceWhenAChangeIsPostedBeforeARetainingRollback) {
  for (const bool WholeRows : {true, false})
    for (const char* After : {"", "R"}) {
      SCOPED_TRACE(std::string("then ") + After + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewCached(WholeRows, false);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, 60));
      Q->Insert();
      Set(Q, 999, "new");
      Q->ApplyUpdates();
      ASSERT_TRUE(GoTo(Q, 30));
      Q->Edit();
      Set(Q, 30, "e");
      try {
        Steps(Q, std::string("x") + After);
      } catch (const std::exception& E) {
        ADD_FAILURE() << "a step raised: " << E.what();
      }
      const TRows Want = With(With(Seeded(false, {30}), Row(30, "e"), 20), Row(999, "new"), 50);
      EXPECT_EQ(Join(Listed(Q)), Join(Want)) << "listed after the rollback";
      EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{1, 0, 0, 1, 0, 0, 0, 0, 0}));
      EXPECT_EQ(Join(Server()), Join(Seeded(false)));
      try {
        Steps(Q, "AC");
      } catch (const std::exception& E) {
        ADD_FAILURE() << "the final apply raised: " << E.what();
      }
      EXPECT_EQ(Join(Server()), Join(Sorted(Want))) << "the server's rows at the end";
      EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{});
      delete Q;
      Reseed();
    }
}

// A retaining rollback reads again the rows of a dataset refreshed in the transaction, before the
// dataset hears of the rollback: an applied new row stays where it stood, where the user put it
// (the dataset refreshed before the insert) or at its key's place (read again and walked to the
// end while applied), whether its key sorts last or between rows.
TEST_F(RollbackSecondReadsDbTest, AnAppliedNewRowKeepsItsPlaceThroughARetainingRollbackOfARefreshedDataset) {
  for (const bool WholeRows : {true, false})
    for (const char* After : {"", "R"}) {
      SCOPED_TRACE(std::string("refreshed before the insert, then x") + After +
                   (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewCached(WholeRows, false);
      Q->Open();
      Q->Refresh();
      ASSERT_TRUE(GoTo(Q, 60));
      Q->Insert();
      Set(Q, 999, "new");
      Q->ApplyUpdates();
      try {
        Steps(Q, std::string("x") + After);
      } catch (const std::exception& E) {
        ADD_FAILURE() << "a step raised: " << E.what();
      }
      EXPECT_EQ(Join(Listed(Q)), Join(With(Seeded(false), Row(999, "new"), 50)));
      EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
      delete Q;
      Reseed();
    }
  NewRowThroughRollback("RW", 'x');
  NewRowThroughRollback("RW", 'x', 15, 10);
}

// Read again while applied but rolled back before the fetch reached the row again (its key sorts
// last, the rows not walked to the end): the row comes back at its key's place, last, not first.
TEST_F(RollbackSecondReadsDbTest, AnAppliedNewRowNotFetchedAgainKeepsItsPlaceThroughTheRollback) {
  for (const char* Before : {"R", "O"})
    for (const char End : {'X', 'x'}) NewRowThroughRollback(Before, End);
}

// Row 70's key edit to 700 and a new row under the freed key 70, both applied, then the
// transaction rolled back with reads before and after: both pending again, each listed once, and
// the next apply and commit write both.
TEST_F(RollbackSecondReadsDbTest, ANewRowUnderAKeyAnAppliedKeyEditFreed) {
  for (const bool WholeRows : {true, false})
    for (const char* Before : {"", "RW", "OW"})
      for (const char End : {'X', 'x'})
        for (const char* After : {"", "R"}) {
          const std::string Script = Before + std::string(1, End) + After;
          SCOPED_TRACE(std::string("the steps after the apply: ") + Script +
                       (WholeRows ? "" : ", key mode"));
          TDA_Query* Q = NewCached(WholeRows, false);
          Q->Open();
          ASSERT_TRUE(GoTo(Q, 70));
          Q->Edit();
          Set(Q, 700, "moved");
          Q->Append();
          Set(Q, 70, "new");
          Q->ApplyUpdates();
          try {
            Steps(Q, Script);
          } catch (const std::exception& E) {
            ADD_FAILURE() << "a step raised: " << E.what();
          }
          const TRows Want =
              Sorted(With(With(Seeded(false, {70}), Row(700, "moved"), -1), Row(70, "new"), -1));
          EXPECT_EQ(Join(Sorted(Listed(Q))), Join(Want)) << "listed after the rollback";
          EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{1, 0, 0, 1, 0, 0, 0, 0, 0}));
          EXPECT_EQ(Join(Server()), Join(Seeded(false))) << "the server's rows";
          try {
            Steps(Q, "AC");
          } catch (const std::exception& E) {
            ADD_FAILURE() << "the final apply raised: " << E.what();
          }
          EXPECT_EQ(Join(Server()), Join(Want)) << "the server's rows at the end";
          EXPECT_EQ(Join(Sorted(Listed(Q))), Join(Want)) << "listed at the end";
          EXPECT_EQ(testsupport::Counts(Q), testsupport::TCounts{});
          delete Q;
          Reseed();
        }
}
