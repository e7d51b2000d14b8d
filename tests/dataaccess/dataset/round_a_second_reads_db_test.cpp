// Second reads of three mends: a retaining rollback the client cannot keep (rolled back and
// started anew), a failed new start after it and the plain end that follows; and a delete another
// dataset makes while this one holds a changed edit, ended by a cancel, a post under a filter, a
// key edit onto the gone row's key, or after the other dataset added that key again.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

enum TEditEnd {
  Cancel,
  Post,
  PostFiltered,
  KeyOntoGoneKey,
  PostAfterReinsert,
  CancelAfterReinsert,
  RowNumPastGone
};

// How a changed edit ends after it heard a delete.
struct TDeleteHeardCase {
  const char* Name;
  TEditEnd E;
  const char* Lands;
  const char* Rows;  // rows 10 to 40 at the end
};

class RoundASecondReadsDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = chainfixtures::RpScript()}); }
  TDA_Query* NewRP(bool WholeRows, bool CachedUpdates) {
    return Cached(u"RP", {u"ID", u"NAME"}, WholeRows, CachedUpdates);
  }
  // A retaining rollback where the client has none: rolled back and started anew.
  std::string EndStartedAnew() { return EndRetaining(false, true); }
  void EndAnEditAfterADeleteHeard(const TDeleteHeardCase& C);
};

// ---- A retaining rollback started anew ------------------------------------------------------------

// A dataset of each kind on the transaction, read only to its third row, then the transaction
// rolled back and started anew: none fails its next fetch on the gone cursor, each lists every
// row (a one-way dataset is closed and opens again), and a row typed into an edit that went on
// through the end stays in the edit and posts.
TEST_F(RoundASecondReadsDbTest, DatasetsOfEveryKindReadOnAfterAStartAnew) {
  enum Kind { Plain, ReadOnly, RefreshOpen, OneWay, Editing };
  const struct {
    const char* Name;
    Kind K;
  } Kinds[] = {{"plain", Plain},
               {"read-only", ReadOnly},
               {"refreshed by opening", RefreshOpen},
               {"one-way", OneWay},
               {"editing", Editing}};
  for (const auto& C : Kinds)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewRP(WholeRows, C.K == Editing);
      if (C.K == ReadOnly) Q->SetReadOnly(true);
      if (C.K == RefreshOpen) Q->SetRefreshAction(raOpen);
      if (C.K == OneWay) Q->SetUnidirectional(true);
      Q->Open();
      Q->Next();
      Q->Next();
      ASSERT_EQ(Where(Q), "30");
      if (C.K == Editing) {
        Q->Edit();
        Q->FieldByName(u"NAME")->SetAsString(u"typed");
      }
      EXPECT_EQ(EndStartedAnew(), NoException);
      EXPECT_TRUE(Tr->Started());
      if (C.K == OneWay) {
        EXPECT_FALSE(Q->Active());
        Q->Open();
      }
      if (C.K == Editing) {
        EXPECT_EQ(Q->State(), dssEdit);
        EXPECT_EQ(Raised([&] { Q->Post(); }), NoException);
      }
      std::string Rows;
      EXPECT_EQ(Raised([&] { Rows = Listed(Q); }), NoException);
      EXPECT_EQ(Rows, C.K == Editing ? Seeded("30:typed,", 20, 30) : Seeded());
      if (C.K == Editing) {
        EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
        Tr->Commit();
        EXPECT_EQ(Server(), Seeded("30:typed,", 20, 30)) << "the server's rows at the end";
      }
      Drop();
      Reseed();
    }
}

// The new start after the rollback fails: the server rolled the applied row back, and the
// transaction runs no longer. A plain commit then must not take the applied row as written:
// it stays pending, the next apply writes it, and the server has it at the end.
TEST_F(RoundASecondReadsDbTest, ACommitAfterAFailedNewStartLeavesTheRolledBackRowPending) {
  constexpr ISC_STATUS Refusal = 335544345;  // lock conflict
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    bool FailNextStart = false;
    monitor_rollback_transaction = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* H) {
      FailNextStart = true;
      return L->isc_rollback_transaction(St, H);
    };
    monitor_start_multiple = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* T, short Count,
                                 void* Tebs) {
      if (std::exchange(FailNextStart, false)) {
        St[0] = 1;
        St[1] = Refusal;
        St[2] = 0;
        return Refusal;
      }
      return L->isc_start_multiple(St, T, Count, Tebs);
    };
    auto Unhook = OnScopeExit([] {
      monitor_rollback_transaction = nullptr;
      monitor_start_multiple = nullptr;
    });
    TDA_Query* Q = NewRP(WholeRows, true);
    Q->Open();
    ASSERT_TRUE(GoTo(Q, 60));
    Q->Insert();
    Set(Q, 999, u"new");
    Q->ApplyUpdates();
    EXPECT_NE(EndStartedAnew(), NoException);
    monitor_rollback_transaction = nullptr;
    monitor_start_multiple = nullptr;
    EXPECT_FALSE(Tr->Started());
    const std::string Commit = Raised([&] { Tr->Commit(); });
    EXPECT_EQ(Server(), Seeded()) << "the server's rows after the commit (" << Commit << ")";
    if (!Q->Active()) Q->Open();
    EXPECT_TRUE(Q->GetUpdatesPending()) << "the rolled-back row taken as committed";
    EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
    Tr->Commit();
    EXPECT_EQ(Server(), Seeded("999:new,")) << "the server's rows at the end";
    Drop();
    Reseed();
  }
}

// The new start fails after a retaining rollback or a lose point: the old transaction is gone,
// so the end runs to its close before the start's failure is raised. The transaction is left
// not started and out of any explicit transaction, its pending row keeps it active; the datasets
// hear the end once (the applied row pending again); nothing reads them again, so no transaction
// starts behind the caller. A rollback the server refused before the failed start is the error
// raised, the start's failure only reported.
TEST_F(RoundASecondReadsDbTest, AFailedNewStartEndsTheOldTransactionBeforeItRaises) {
  constexpr ISC_STATUS Deadlock = 335544336;
  constexpr ISC_STATUS Conflict = 335544345;
  auto Fail = [](ISC_STATUS* St, ISC_STATUS Code) {
    St[0] = 1;
    St[1] = Code;
    St[2] = 0;
    return Code;
  };
  const struct {
    const char* Name;
    bool LosePoint;
    bool RefuseRollback;
    const char* Raises;
  } Cases[] = {{"a retaining rollback", false, false, "lock conflict"},
               {"a lose point", true, false, "lock conflict"},
               {"a refused rollback, then a failed start", false, true, "deadlock"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    bool FailNextStart = false;
    monitor_rollback_transaction = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* H) {
      FailNextStart = true;
      const ISC_STATUS Rc = L->isc_rollback_transaction(St, H);
      return Rc == 0 && C.RefuseRollback ? Fail(St, Deadlock) : Rc;
    };
    monitor_start_multiple = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* T, short Count,
                                 void* Tebs) {
      if (std::exchange(FailNextStart, false)) return Fail(St, Conflict);
      return L->isc_start_multiple(St, T, Count, Tebs);
    };
    auto Unhook = OnScopeExit([] {
      monitor_rollback_transaction = nullptr;
      monitor_start_multiple = nullptr;
    });
    TDA_Query* Q = NewRP(false, true);
    Q->Open();
    ASSERT_TRUE(GoTo(Q, 60));
    Q->Insert();
    Set(Q, 999, u"new");
    Q->ApplyUpdates();
    ASSERT_TRUE(Tr->Started());
    std::vector<TDA_TransactionEventType> Heard;
    TDA_TransactionLink Link(nullptr);
    Link.SetOnProcessEvent([&](TDA_TransactionLink*, TDA_TransactionEventType E) {
      if (E == tetAfterRollbackRetaining || E == tetAfterLosePoint || E == tetAfterEnd ||
          E == tetAfterStart)
        Heard.push_back(E);
    });
    Link.SetTransaction(Tr);
    TDA_ClientLib* Lib = Session->DA_ClientLib();
    const auto Retaining = Lib->isc_rollback_retaining;
    Lib->isc_rollback_retaining = nullptr;
    const std::string Error =
        Raised([&] { C.LosePoint ? Tr->LosePoint() : Tr->RollbackRetaining(); });
    Lib->isc_rollback_retaining = Retaining;
    Link.SetTransaction(nullptr);
    monitor_rollback_transaction = nullptr;
    monitor_start_multiple = nullptr;
    EXPECT_NE(Error.find(C.Raises), std::string::npos) << Error;
    EXPECT_FALSE(Tr->Started());
    EXPECT_FALSE(Tr->InTransaction());
    EXPECT_EQ(Tr->TransactionState(), tsActivePending) << "the pending row keeps it active";
    const std::vector<TDA_TransactionEventType> Ends = {
        C.LosePoint ? tetAfterLosePoint : tetAfterRollbackRetaining, tetAfterEnd};
    EXPECT_EQ(Heard, Ends) << "each end event once, no start";
    EXPECT_EQ(testsupport::Counts(Q), (testsupport::TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}))
        << "the applied row pending again";
    EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
    Tr->Commit();
    EXPECT_EQ(Server(), Seeded("999:new,")) << "the server's rows at the end";
    Drop();
    Reseed();
  }
}

// ---- A delete heard during a changed edit --------------------------------------------------------

// B (announced to, cached or not) edits row 10 and types into it; meanwhile A deletes row 30,
// and for some cases adds it again. The edit's end takes the delete in.
void RoundASecondReadsDbTest::EndAnEditAfterADeleteHeard(const TDeleteHeardCase& C) {
  for (const bool CachedB : {false, true})
    for (const bool WholeRows : {true, false}) {
      // A key edit of a cached row keeps its place until applied: not this question.
      if (CachedB && C.E == KeyOntoGoneKey) continue;
      SCOPED_TRACE(std::string(C.Name) + (CachedB ? ", cached updates" : "") +
                   (WholeRows ? "" : ", key mode"));
      TDA_Query* A = NewRP(WholeRows, false);
      A->SetDMLCacheFlags(
          TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
      TDA_Query* B = NewRP(WholeRows, CachedB);
      B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
      // Rows 10 to 40 only, by a filter kept in memory where asked, else by the rows compared.
      if (C.E == PostFiltered) {
        B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          Accept = R->ByName(u"ID")->GetAsInteger() <= 40;
        });
        B->SetFiltered(true);
      }
      A->Open();
      B->Open();
      ASSERT_TRUE(GoTo(B, 40));
      const Integer Num = B->GetRowNum();
      ASSERT_TRUE(GoTo(B, 10));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"typed");
      ASSERT_TRUE(GoTo(A, 30));
      A->Delete();
      if (C.E == PostAfterReinsert || C.E == CancelAfterReinsert) {
        A->Append();
        Set(A, 30, u"again");
      }
      EXPECT_EQ(B->State(), dssEdit);
      if (C.E == KeyOntoGoneKey) B->FieldByName(u"ID")->SetAsInteger(30);
      EXPECT_EQ(Raised([&] {
                  if (C.E == RowNumPastGone)
                    B->SetRowNum(Num);
                  else if (C.E == Cancel || C.E == CancelAfterReinsert)
                    B->Cancel();
                  else
                    B->Post();
                }),
                NoException);
      EXPECT_EQ(B->State(), dssBrowse);
      EXPECT_EQ(Where(B), C.Lands);
      std::string Rows;
      for (B->First(); !B->Eof() && B->FieldByName(u"ID")->GetAsInteger() <= 40; B->Next())
        Rows += StringToUtf8(B->FieldByName(u"ID")->GetAsString()) + ":" +
                StringToUtf8(B->FieldByName(u"NAME")->GetAsString()) + ",";
      EXPECT_EQ(Rows, C.Rows);
      Drop();
      Reseed();
    }
}

// The row gone leaves at the edit's end, whichever end it is, and the edited row is where it
// was (or under its new key, the one the gone row freed).
TEST_F(RoundASecondReadsDbTest, ADeleteHeardDuringAChangedEditIsTakenInAtTheEditsEnd) {
  const TDeleteHeardCase Cases[] = {
      {"a cancel", Cancel, "10", "10:n10,20:n20,40:n40,"},
      {"a post", Post, "10", "10:typed,20:n20,40:n40,"},
      {"a post under a filter", PostFiltered, "10", "10:typed,20:n20,40:n40,"},
      {"a key edit onto the gone key", KeyOntoGoneKey, "30", "20:n20,30:typed,40:n40,"},
      {"a move by the number row 40 had", RowNumPastGone, "40", "10:typed,20:n20,40:n40,"},
  };
  for (const auto& C : Cases) EndAnEditAfterADeleteHeard(C);
}

// The edit's post refused by the server (its key edit runs onto a key the server holds): the edit
// goes on, the delete still owed; the cancel that follows takes it in, and the row gone leaves.
TEST_F(RoundASecondReadsDbTest, ADeleteHeardDuringAnEditWhosePostFailsIsTakenInAtTheCancel) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    TDA_Query* A = NewRP(WholeRows, false);
    A->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewRP(WholeRows, false);
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    A->Open();
    B->Open();
    ASSERT_TRUE(GoTo(B, 40));
    ASSERT_TRUE(GoTo(B, 10));
    B->Edit();
    B->FieldByName(u"ID")->SetAsInteger(20);
    ASSERT_TRUE(GoTo(A, 30));
    A->Delete();
    EXPECT_NE(Raised([&] { B->Post(); }), NoException);
    EXPECT_EQ(B->State(), dssEdit);
    EXPECT_EQ(Raised([&] { B->Cancel(); }), NoException);
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_EQ(Where(B), "10");
    EXPECT_EQ(Listed(B), Seeded("", -1, 30));
    Drop();
    Reseed();
  }
}

// The other dataset adds the gone row's key again before the edit ends: the row under that key
// shows what the other dataset wrote, as the server has it, in key mode too.
TEST_F(RoundASecondReadsDbTest, AKeyAddedAgainDuringAChangedEditShowsTheRowWritten) {
  const TDeleteHeardCase Cases[] = {
      {"a post", PostAfterReinsert, "10", "10:typed,20:n20,30:again,40:n40,"},
      {"a cancel", CancelAfterReinsert, "10", "10:n10,20:n20,30:again,40:n40,"},
  };
  for (const auto& C : Cases) EndAnEditAfterADeleteHeard(C);
}

// ---- A cancel walk broken off ----------------------------------------------------------------------

// Three rows edited in the cache under a filter kept in memory; the filter raises on the middle
// row's values taken back. The error reaches the caller, the dataset stands where it stood with
// as many BeforeScrolls as AfterScrolls; a second CancelUpdates takes the rest back with no
// error, and an apply after it writes nothing.
TEST_F(RoundASecondReadsDbTest, ASecondCancelAfterABrokenOffWalkTakesTheRestBack) {
  for (const Integer Current : {20, 60})
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE("standing on " + std::to_string(Current) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewRP(WholeRows, true);
      bool Armed = false;
      Q->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = true;
        if (Armed && R->ByName(u"NAME")->GetAsString() == u"n40") throw Exception(u"filter failed");
      });
      Q->SetFiltered(true);
      Q->Open();
      for (const Integer Id : {20, 40, 60}) {
        ASSERT_TRUE(GoTo(Q, Id));
        Q->Edit();
        Q->FieldByName(u"NAME")->SetAsString(u"x" + IntToStr(Id));
        Q->Post();
      }
      ASSERT_TRUE(GoTo(Q, Current));
      int Before = 0, After = 0;
      Q->SetBeforeScroll([&](TDA_Dataset*) { ++Before; });
      Q->SetAfterScroll([&](TDA_Dataset*) { ++After; });
      Armed = true;
      EXPECT_EQ(Raised([&] { Q->CancelUpdates(); }), "filter failed");
      Armed = false;
      EXPECT_EQ(Before, After);
      EXPECT_EQ(Where(Q), std::to_string(Current));
      EXPECT_EQ(Raised([&] { Q->CancelUpdates(); }), NoException);
      EXPECT_EQ(Before, After);
      Q->SetBeforeScroll(nullptr);
      Q->SetAfterScroll(nullptr);
      EXPECT_FALSE(Q->GetUpdatesPending());
      EXPECT_EQ(Where(Q), std::to_string(Current));
      EXPECT_EQ(StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()),
                "n" + std::to_string(Current));
      EXPECT_EQ(Listed(Q), Seeded());
      EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
      Tr->Commit();
      EXPECT_EQ(Server(), Seeded()) << "the server's rows at the end";
      Drop();
      Reseed();
    }
}

// The same walk broken off, then applied at once: what the dataset shows (the rows taken back
// with their values again, the rest with their edits) is what the server holds afterwards.
TEST_F(RoundASecondReadsDbTest, AnApplyAfterABrokenOffWalkWritesWhatTheDatasetShows) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    TDA_Query* Q = NewRP(WholeRows, true);
    bool Armed = false;
    Q->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = true;
      if (Armed && R->ByName(u"NAME")->GetAsString() == u"n40") throw Exception(u"filter failed");
    });
    Q->SetFiltered(true);
    Q->Open();
    for (const Integer Id : {20, 40, 60}) {
      ASSERT_TRUE(GoTo(Q, Id));
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"x" + IntToStr(Id));
      Q->Post();
    }
    ASSERT_TRUE(GoTo(Q, 20));
    Armed = true;
    EXPECT_EQ(Raised([&] { Q->CancelUpdates(); }), "filter failed");
    Armed = false;
    const std::string Shown = Listed(Q);
    EXPECT_NE(Shown, Seeded()) << "a change left pending by the break";
    EXPECT_EQ(Raised([&] { Q->ApplyUpdates(); }), NoException);
    Tr->Commit();
    EXPECT_EQ(Server(), Shown) << "the server's rows at the end";
    Drop();
    Reseed();
  }
}

}  // namespace
