// Rows applied in the open transaction and taken back by a retaining end or a lose point, also
// where the client cannot keep the transaction (it is rolled back and started anew) and with a
// second dataset on it; and the moves of the current row a CancelUpdates makes: a new row it
// removes, a leave refused and a cancel after it, a walk a handler breaks off while the current
// row waits for its leave at the walk's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "Guards.h"
#include "cached_counts.h"
#include "chain_fixtures.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using chainfixtures::Seeded;
using rowwalks::GoTo;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

std::string Replaced(std::string S, const std::string& What, const std::string& By) {
  const auto At = S.find(What);
  if (At != std::string::npos) S.replace(At, What.size(), By);
  return S;
}

class RollbackCancelThirdReadsDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = chainfixtures::RpScript() + chainfixtures::ChainScript()});
  }
  TDA_Query* NewRP(bool WholeRows) { return Cached(u"RP", {u"ID", u"NAME"}, WholeRows); }
  void AppliedRowsKeepTheirPlaces(bool Anew);
  void TwoDatasetsKeepTheirOwnRowsInPlace(bool Anew);
};

// Read again in the transaction before the changes, a new row put after row 50 (or a key edit
// of row 30 and a new row under the key it freed), applied, then the transaction ended
// retaining: the rows are pending again where the user put them, the edited row under its new
// key in its place; the next apply writes each once.
void RollbackCancelThirdReadsDbTest::AppliedRowsKeepTheirPlaces(bool Anew) {
  for (const bool KeyEdit : {false, true})
    for (const bool LosePoint : {false, true})
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE(std::string(KeyEdit ? "a key edit and a new row under its key"
                                         : "a new row after row 50") +
                     (LosePoint ? ", a lose point" : ", a retaining rollback") +
                     (WholeRows ? "" : ", key mode"));
        TDA_Query* Q = NewRP(WholeRows);
        Q->Open();
        Q->Refresh();
        if (KeyEdit) {
          ASSERT_TRUE(GoTo(Q, 30));
          Q->Edit();
          Q->FieldByName(u"ID")->SetAsInteger(35);
          Q->Post();
          Q->Append();
          Set(Q, 30, u"new");
        } else {
          ASSERT_TRUE(GoTo(Q, 60));
          Q->Insert();
          Set(Q, 999, u"new");
        }
        Q->ApplyUpdates();
        EXPECT_EQ(EndRetaining(LosePoint, Anew), NoException);
        EXPECT_TRUE(Q->Active());
        EXPECT_EQ(Listed(Q), KeyEdit ? Replaced(Seeded("30:new,"), "30:n30,", "35:n30,")
                                     : Seeded("999:new,", 50));
        EXPECT_EQ(testsupport::Counts(Q),
                  (testsupport::TCounts{KeyEdit ? 1 : 0, 0, 0, 1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(Server(), Seeded()) << "the server's rows";
        EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
        Tr->Commit();
        EXPECT_EQ(Server(),
                  KeyEdit ? Replaced(Seeded(), "30:n30,", "30:new,35:n30,") : Seeded("999:new,"))
            << "the server's rows at the end";
        Drop();
        Reseed();
      }
}

// Two datasets on the transaction, one read again in it before the changes: each applied its
// own new row; after the retaining end each shows its own row pending where it was put, and not
// the other's, which the server no longer has.
void RollbackCancelThirdReadsDbTest::TwoDatasetsKeepTheirOwnRowsInPlace(bool Anew) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    TDA_Query* A = NewRP(WholeRows);
    TDA_Query* B = NewRP(WholeRows);
    A->Open();
    A->Refresh();
    B->Open();
    ASSERT_TRUE(GoTo(A, 60));
    A->Insert();
    Set(A, 999, u"a");
    ASSERT_TRUE(GoTo(B, 80));
    B->Insert();
    Set(B, 998, u"b");
    A->ApplyUpdates();
    B->ApplyUpdates();
    EXPECT_EQ(EndRetaining(false, Anew), NoException);
    EXPECT_EQ(Listed(A), Seeded("999:a,", 50));
    EXPECT_EQ(Listed(B), Seeded("998:b,", 70));
    EXPECT_EQ(testsupport::Counts(A), (testsupport::TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(testsupport::Counts(B), (testsupport::TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Raised([&] {
                A->ApplyUpdates();
                B->ApplyUpdates();
              }),
              NoException);
    Tr->Commit();
    EXPECT_EQ(Server(), Seeded("998:b,999:a,")) << "the server's rows at the end";
    Drop();
    Reseed();
  }
}

// The server keeps the transaction: the datasets are read again once they heard of the end.
TEST_F(RollbackCancelThirdReadsDbTest, AppliedRowsKeepTheirPlacesThroughARetainingEnd) {
  AppliedRowsKeepTheirPlaces(false);
}

TEST_F(RollbackCancelThirdReadsDbTest, TwoDatasetsOnTheTransactionKeepTheirOwnRowsInPlace) {
  TwoDatasetsKeepTheirOwnRowsInPlace(false);
}

// The client has no retaining rollback: the transaction is rolled back and started anew, which
// reads the datasets again as well; the rows keep their places all the same.
TEST_F(RollbackCancelThirdReadsDbTest, AppliedRowsKeepTheirPlacesWhenTheTransactionIsStartedAnew) {
  AppliedRowsKeepTheirPlaces(true);
  TwoDatasetsKeepTheirOwnRowsInPlace(true);
}

// The current row is a new row the cancel removes: the dataset lands on the row after it (the
// one before it when it was last), with a cached detail open too (the cancel's looks at the new
// row are its own work: no scroll event of theirs is left unpaired), the detail showing the rows
// of the row landed on.
TEST_F(RollbackCancelThirdReadsDbTest, ACancelRemovingTheCurrentNewRowLandsBesideIt) {
  for (const bool Appended : {false, true})
    for (const bool WithDetail : {false, true})
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE(std::string(Appended ? "appended" : "inserted before row 2") +
                     (WithDetail ? ", a detail open" : "") + (WholeRows ? "" : ", key mode"));
        ASSERT_NO_FATAL_FAILURE(OpenChain(WholeRows));
        if (!WithDetail) Detail->Close();
        if (Appended) {
          Master->Append();
        } else {
          ASSERT_TRUE(GoTo(Master, 2));
          Master->Insert();
        }
        Set(Master, 9, u"new");
        ASSERT_EQ(Where(Master), "9");
        int Before = 0, After = 0;
        Master->SetBeforeScroll([&](TDA_Dataset*) { ++Before; });
        Master->SetAfterScroll([&](TDA_Dataset*) { ++After; });
        EXPECT_EQ(Raised([&] { Master->CancelUpdates(); }), NoException);
        const std::string Now = Where(Master);
        Master->SetBeforeScroll(nullptr);
        Master->SetAfterScroll(nullptr);
        EXPECT_EQ(Before, After);
        EXPECT_LE(After, 1);
        EXPECT_EQ(Now, Appended ? "3" : "2");
        EXPECT_FALSE(Master->GetUpdatesPending());
        if (WithDetail) EXPECT_EQ(Listed(Detail), Appended ? "30:d30," : "20:d20,21:d21,");
        Drop();
      }
}

// The current detail row taken back to another master row, its leave refused: the refusal
// reaches the caller with every change taken back. A second CancelUpdates has nothing to take
// back: it raises nothing and tells no move; the row leaves once its master row is read again.
TEST_F(RollbackCancelThirdReadsDbTest, ACancelAfterARefusedLeaveTakesNothingAndMovesNothing) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    ASSERT_NO_FATAL_FAILURE(OpenChain(WholeRows));
    ASSERT_TRUE(GoTo(Master, 1));
    ASSERT_TRUE(GoTo(Detail, 10));
    Detail->Edit();
    Detail->FieldByName(u"ORG")->SetAsInteger(2);
    Detail->Post();
    ASSERT_TRUE(GoTo(Master, 2));
    ASSERT_TRUE(GoTo(Detail, 21));
    Detail->Edit();
    Detail->FieldByName(u"NAME")->SetAsString(u"x21");
    Detail->Post();
    ASSERT_TRUE(GoTo(Detail, 10));
    int Before = 0, After = 0;
    Detail->SetBeforeScroll([&](TDA_Dataset*) {
      ++Before;
      throw Exception(u"scroll refused");
    });
    Detail->SetAfterScroll([&](TDA_Dataset*) { ++After; });
    EXPECT_EQ(Raised([&] { Detail->CancelUpdates(); }), "scroll refused");
    EXPECT_FALSE(Detail->GetUpdatesPending());
    EXPECT_EQ(Where(Detail), "10");
    Before = After = 0;
    EXPECT_EQ(Raised([&] { Detail->CancelUpdates(); }), NoException);
    EXPECT_EQ(Before, 0);
    EXPECT_EQ(After, 0);
    EXPECT_EQ(Where(Detail), "10");
    Detail->SetBeforeScroll(nullptr);
    Detail->SetAfterScroll(nullptr);
    EXPECT_EQ(Detail->FieldByName(u"ORG")->GetAsInteger(), 1);
    ASSERT_TRUE(GoTo(Master, 1));
    EXPECT_EQ(Listed(Detail), "10:d10,");
    ASSERT_TRUE(GoTo(Master, 2));
    EXPECT_EQ(Listed(Detail), "20:d20,21:d21,");
    Drop();
  }
}

// Started anew where the server refuses the rollback, or where the new start fails. Refused, the
// old transaction is gone all the same: the end runs to its close, the rows are pending again in
// their places and read again once the datasets heard of it, and the refusal is raised. A failed
// start ends the old transaction as well: the datasets hear of the rollback (the rows pending
// again where they stood, nothing read, no transaction started), the failure is raised, and the
// rollback that follows leaves them so.
TEST_F(RollbackCancelThirdReadsDbTest, ARefusedRollbackOrAFailedNewStartKeepsTheRowsInPlace) {
  constexpr ISC_STATUS Refusal = 335544345;  // lock conflict
  auto Fail = [](ISC_STATUS* St) {
    St[0] = 1;
    St[1] = Refusal;
    St[2] = 0;
    return Refusal;
  };
  const struct {
    const char* Name;
    bool LosePoint;
    bool FailStart;  // else the server refuses the rollback (and rolls back all the same)
  } Cases[] = {{"a refused rollback", false, false},
               {"a refused rollback of a lose point", true, false},
               {"a failed new start", false, true}};
  for (const auto& C : Cases)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      bool FailNextStart = false;
      monitor_rollback_transaction = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* H) {
        const ISC_STATUS Rc = L->isc_rollback_transaction(St, H);
        if (Rc != 0 || C.FailStart) {
          FailNextStart = C.FailStart;
          return Rc;
        }
        return Fail(St);
      };
      monitor_start_multiple = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* T,
                                   short Count, void* Tebs) {
        const bool FailThis = FailNextStart;
        FailNextStart = false;
        if (FailThis) return Fail(St);
        return L->isc_start_multiple(St, T, Count, Tebs);
      };
      auto Unhook = OnScopeExit([] {
        monitor_rollback_transaction = nullptr;
        monitor_start_multiple = nullptr;
      });
      TDA_Query* Q = NewRP(WholeRows);
      Q->Open();
      Q->Refresh();
      ASSERT_TRUE(GoTo(Q, 60));
      Q->Insert();
      Set(Q, 999, u"new");
      Q->ApplyUpdates();
      EXPECT_NE(EndRetaining(C.LosePoint, true), NoException);
      monitor_rollback_transaction = nullptr;
      monitor_start_multiple = nullptr;
      EXPECT_EQ(Tr->Started(), !C.FailStart);
      EXPECT_TRUE(Q->Active());
      if (C.FailStart) {
        EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}))
            << "pending again, the rollback heard of";
        EXPECT_EQ(Raised([&] { Tr->Rollback(); }), NoException);
        if (!Q->Active()) Q->Open();
      }
      EXPECT_EQ(Listed(Q), Seeded("999:new,", 50));
      EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
      EXPECT_EQ(Server(), Seeded()) << "the server's rows";
      EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
      Tr->Commit();
      EXPECT_EQ(Server(), Seeded("999:new,")) << "the server's rows at the end";
      Drop();
      Reseed();
    }
}

// Started anew, the transaction's cursors are gone before anything hears of the end: a dataset
// read to its end while the end's events go round (a program's handler of the transaction's
// events, a control filling its rows) reads through a new cursor, with no error, and its applied
// new row, pending again, stays in its place then and after the end.
TEST_F(RollbackCancelThirdReadsDbTest, ADatasetReadWhileTheEndIsHeardOfReadsThroughANewCursor) {
  for (const bool Applied : {false, true})
    for (const bool LosePoint : {false, true}) {
      SCOPED_TRACE(std::string(Applied ? "a new row applied" : "no change") +
                   (LosePoint ? ", a lose point" : ", a retaining rollback"));
      TDA_Query* Q = NewRP(true);
      Q->Open();
      ASSERT_TRUE(GoTo(Q, 30));
      if (Applied) {
        Q->Insert();
        Set(Q, 999, u"new");
        Q->ApplyUpdates();
      }
      const std::string Rows = Applied ? Seeded("999:new,", 20) : Seeded();
      std::string Heard = "(not heard)";
      TDA_TransactionLink Link(nullptr);
      Link.SetOnProcessEvent([&](TDA_TransactionLink*, TDA_TransactionEventType E) {
        if (E != (LosePoint ? tetAfterLosePoint : tetAfterRollbackRetaining)) return;
        std::string L;
        Heard = Raised([&] { L = Listed(Q); }) + " " + L;
      });
      Link.SetTransaction(Tr);
      EXPECT_EQ(EndRetaining(LosePoint, true), NoException);
      Link.SetTransaction(nullptr);
      EXPECT_EQ(Heard, std::string(NoException) + " " + Rows);
      EXPECT_EQ(Listed(Q), Rows);
      EXPECT_EQ(testsupport::Counts(Q),
                (testsupport::TCounts{0, 0, 0, Applied ? 1 : 0, 0, 0, 0, 0, 0}));
      EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
      Tr->Commit();
      EXPECT_EQ(Server(), Applied ? Seeded("999:new,") : Seeded())
          << "the server's rows at the end";
      Drop();
      Reseed();
    }
}

}  // namespace
