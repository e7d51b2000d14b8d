// Cached rows an apply did not write (the error handler answered skip, abort or fail) beside rows
// it did write, with the transaction left open: what each later step of the user shows, counts
// and leaves on the server, and that the rows the apply did not write are written once the user
// puts them right. Each case reads the rows the server holds with a cursor of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "cached_counts.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using testsupport::Counts;
using testsupport::TCounts;

class CachedFourthReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    // The server refuses the name "bad": the row that carries it is the one the apply cannot
    // write.
    auto& Db = CreateDatabase(
        {.Script = "CREATE EXCEPTION NO_DELETE 'this row is kept';"
                   "CREATE TABLE SK (ID INTEGER NOT NULL PRIMARY KEY,"
                   " NAME VARCHAR(20) CHECK (NAME <> 'bad'));"
                   "CREATE TABLE SM (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                   "CREATE TABLE SD (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER,"
                   " NAME VARCHAR(20) CHECK (NAME <> 'bad'));"});
    // Nor does it let a row named "keep" be deleted. A trigger body has semicolons of its own:
    // it goes in one piece.
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TRIGGER SK_BD FOR SK BEFORE DELETE AS BEGIN "
            "IF (OLD.NAME = 'keep') THEN EXCEPTION NO_DELETE; END");
    Db.Commit(T);
  }
  // Rows Base+1 .. Base+4 committed as n1 .. n4.
  void Seed(Integer Base) {
    for (int i = 1; i <= 4; ++i)
      Run(u"INSERT INTO SK VALUES (" + IntToStr(Base + i) + u", 'n" + IntToStr(i) + u"')");
    Tr->Commit();
  }
  TDA_Query* NewCached(Integer Base, bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM SK WHERE ID BETWEEN " + IntToStr(Base) +
                            u" AND " + IntToStr(Base + 99) + u" ORDER BY ID");
    Q->KeyLinks()->SetText(u"SK.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO SK (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE SK SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM SK WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    return Q;
  }
  // The rows the server holds in a table (SK unless named) for the test's transaction, listed
  // as "ID-Base:NAME,".
  std::string Server(Integer Base, const String& Table = u"SK") {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(u"SELECT ID, NAME FROM " + Table + u" WHERE ID BETWEEN " + IntToStr(Base) +
                  u" AND " + IntToStr(Base + 99) + u" ORDER BY ID");
    S->Open();
    std::string L;
    for (; !S->Eof(); S->Next())
      L += std::to_string(S->Fields()->ColumnAt(0)->GetAsInteger() - Base) + ":" +
           StringToUtf8(S->Fields()->ColumnAt(1)->GetAsString()) + ",";
    delete S;
    return L;
  }
  // The rows the dataset lists, as Server lists them.
  static std::string Shown(TDA_Dataset* D, Integer Base) {
    std::string L;
    for (D->First(); !D->Eof(); D->Next())
      L += std::to_string(D->FieldByName(u"ID")->GetAsInteger() - Base) + ":" +
           StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",";
    return L;
  }
  static void Name(TDA_Dataset* D, Integer Id, const String& Value) {
    ASSERT_TRUE(rowwalks::GoTo(D, Id)) << Id;
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Value);
    D->Post();
  }
};

// After the apply, with the transaction open.
enum class TStep { Nothing, Unskip, Refresh, Reopen, Commit, CommitRetaining, Rollback,
                   RollbackRetaining };

const char* StepName(TStep S) {
  switch (S) {
    case TStep::Nothing: return "nothing";
    case TStep::Unskip: return "UnskipUpdates";
    case TStep::Refresh: return "Refresh";
    case TStep::Reopen: return "Close+Open";
    case TStep::Commit: return "Commit";
    case TStep::CommitRetaining: return "CommitRetaining";
    case TStep::Rollback: return "Rollback";
    case TStep::RollbackRetaining: return "RollbackRetaining";
  }
  return "";
}

const char* AnswerName(TDA_UpdateAction A) {
  switch (A) {
    case uacSkip: return "skip";
    case uacAbort: return "abort";
    case uacFail: return "fail";
    default: return "?";
  }
}

}  // namespace

// Four changes posted in this order: row 1 renamed, row 2 renamed to a name the server refuses,
// row 3 deleted, row 10 new. The handler answers the refused row skip (the walk goes on), abort or
// fail (the walk ends there). Then one step with the transaction still open; then the user puts
// row 2 right, lets skipped rows be tried again, applies and commits.
TEST_F(CachedFourthReadsDbTest, RowsAnApplyDidNotWriteStayPendingThroughEachLaterStep) {
  // Pending, applied, skipped for edits, inserts, deletes.
  constexpr TCounts AllPending{2, 0, 0, 1, 0, 0, 1, 0, 0};
  constexpr TCounts SkipWalked{2, 1, 1, 1, 1, 0, 1, 1, 0};
  constexpr TCounts SkipUnskipped{2, 1, 0, 1, 1, 0, 1, 1, 0};
  constexpr TCounts StoppedAtRow2{2, 1, 0, 1, 0, 0, 1, 0, 0};
  constexpr TCounts OnlyRow2{1, 0, 0, 0, 0, 0, 0, 0, 0};
  constexpr TCounts Stopped2Committed{1, 0, 0, 1, 0, 0, 1, 0, 0};
  const std::string Posted = "1:a1,2:bad,4:n4,10:i10,";
  const std::string Untouched = "1:n1,2:n2,3:n3,4:n4,";
  const std::string SkipWrote = "1:a1,2:n2,4:n4,10:i10,";
  const std::string StopWrote = "1:a1,2:n2,3:n3,4:n4,";
  const std::string Final = "1:a1,2:good,4:n4,10:i10,";
  struct TCase {
    TDA_UpdateAction Answer;
    TStep Step;
    TCounts After;       // the counts after the step
    std::string Stored;  // what the server holds after the step
  };
  const TCase Cases[] = {
      {uacSkip, TStep::Nothing, SkipWalked, SkipWrote},
      {uacSkip, TStep::Unskip, SkipUnskipped, SkipWrote},
      {uacSkip, TStep::Refresh, SkipWalked, SkipWrote},
      {uacSkip, TStep::Reopen, SkipWalked, SkipWrote},
      {uacSkip, TStep::Commit, OnlyRow2, SkipWrote},
      {uacSkip, TStep::CommitRetaining, OnlyRow2, SkipWrote},
      {uacSkip, TStep::Rollback, AllPending, Untouched},
      {uacSkip, TStep::RollbackRetaining, AllPending, Untouched},
      {uacAbort, TStep::Nothing, StoppedAtRow2, StopWrote},
      {uacAbort, TStep::Refresh, StoppedAtRow2, StopWrote},
      {uacAbort, TStep::Reopen, StoppedAtRow2, StopWrote},
      {uacAbort, TStep::Commit, Stopped2Committed, StopWrote},
      {uacAbort, TStep::Rollback, AllPending, Untouched},
      {uacFail, TStep::Nothing, StoppedAtRow2, StopWrote},
      {uacFail, TStep::Refresh, StoppedAtRow2, StopWrote},
      {uacFail, TStep::CommitRetaining, Stopped2Committed, StopWrote},
      {uacFail, TStep::RollbackRetaining, AllPending, Untouched},
  };
  Integer Base = 0;
  for (const bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      Base += 1000;
      SCOPED_TRACE(std::string(AnswerName(C.Answer)) + ", then " + StepName(C.Step) +
                   (WholeRows ? "" : ", key mode"));
      Seed(Base);
      TDA_Query* Q = NewCached(Base, WholeRows);
      auto Free = OnScopeExit([&] {
        Q->SetOnUpdateError(nullptr);
        Q->CancelUpdates();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      });
      Integer Asked = 0;
      Q->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
        ++Asked;
        A = C.Answer;
      });
      Q->Open();
      Name(Q, Base + 1, u"a1");
      Name(Q, Base + 2, u"bad");
      ASSERT_TRUE(rowwalks::GoTo(Q, Base + 3));
      Q->Delete();
      Q->Append();
      Q->FieldByName(u"ID")->SetAsInteger(Base + 10);
      Q->FieldByName(u"NAME")->SetAsString(u"i10");
      Q->Post();
      ASSERT_EQ(Counts(Q), AllPending);
      const std::string Raised = rowwalks::Raised([&] { Q->ApplyUpdates(); });
      EXPECT_EQ(Asked, 1);
      // A skip lets the walk end as any apply; abort (the silent one) and fail end it raising.
      EXPECT_EQ(Raised != rowwalks::NoException, C.Answer != uacSkip) << Raised;
      switch (C.Step) {
        case TStep::Nothing: break;
        case TStep::Unskip: Q->UnskipUpdates(); break;
        case TStep::Refresh: Q->Refresh(); break;
        case TStep::Reopen:
          Q->Close();
          Q->Open();
          break;
        case TStep::Commit: Tr->Commit(); break;
        case TStep::CommitRetaining: Tr->CommitRetaining(); break;
        case TStep::Rollback: Tr->Rollback(); break;
        case TStep::RollbackRetaining: Tr->RollbackRetaining(); break;
      }
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Counts(Q), C.After);
      EXPECT_EQ(Shown(Q, Base), Posted);
      EXPECT_EQ(Q->RecordCount(), 4);
      EXPECT_EQ(Server(Base), C.Stored);
      // Put right and tried again: everything the user posted reaches the server, once.
      Name(Q, Base + 2, u"good");
      Q->UnskipUpdates();
      Asked = 0;
      EXPECT_EQ(rowwalks::Raised([&] { Q->ApplyUpdates(); }), rowwalks::NoException);
      EXPECT_EQ(Asked, 0);
      Tr->Commit();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Counts(Q), TCounts{});
      EXPECT_EQ(Shown(Q, Base), Final);
      EXPECT_EQ(Server(Base), Final);
    }
}

// The row the apply did not write is put right before the transaction ends (its new values
// posted while it is still skipped, or pending after a failed walk): each step after that shows
// and keeps the values posted last, and the next apply writes them. Kept for the rollback, the
// records from before the apply would bring the refused name back.
TEST_F(CachedFourthReadsDbTest, ARowPutRightAfterTheApplyRefusedItKeepsItsNewValues) {
  struct TCase {
    bool NewRow;  // the refused row is a new row (10) rather than an edit of row 2
    TDA_UpdateAction Answer;
    TStep Step;
  };
  std::vector<TCase> Cases;
  for (const bool NewRow : {false, true})
    for (const TDA_UpdateAction A : {uacSkip, uacFail})
      for (const TStep S : {TStep::Nothing, TStep::Refresh, TStep::Reopen, TStep::Commit,
                            TStep::CommitRetaining, TStep::Rollback, TStep::RollbackRetaining})
        Cases.push_back({NewRow, A, S});
  Integer Base = 100000;
  for (const bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      Base += 1000;
      SCOPED_TRACE(std::string(C.NewRow ? "new row, " : "edit, ") + AnswerName(C.Answer) +
                   ", then " + StepName(C.Step) + (WholeRows ? "" : ", key mode"));
      Seed(Base);
      TDA_Query* Q = NewCached(Base, WholeRows);
      auto Free = OnScopeExit([&] {
        Q->SetOnUpdateError(nullptr);
        Q->CancelUpdates();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      });
      Q->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
        A = C.Answer;
      });
      Q->Open();
      Name(Q, Base + 1, u"a1");
      if (C.NewRow) {
        Q->Append();
        Q->FieldByName(u"ID")->SetAsInteger(Base + 10);
        Q->FieldByName(u"NAME")->SetAsString(u"bad");
        Q->Post();
      } else {
        Name(Q, Base + 2, u"bad");
      }
      const Integer Refused = C.NewRow ? Base + 10 : Base + 2;
      rowwalks::Raised([&] { Q->ApplyUpdates(); });
      ASSERT_EQ(Server(Base), "1:a1,2:n2,3:n3,4:n4,");
      Name(Q, Refused, u"good");
      const std::string Listed = C.NewRow ? "1:a1,2:n2,3:n3,4:n4,10:good,"
                                          : "1:a1,2:good,3:n3,4:n4,";
      EXPECT_EQ(Shown(Q, Base), Listed);
      switch (C.Step) {
        case TStep::Nothing:
        case TStep::Unskip: break;
        case TStep::Refresh: Q->Refresh(); break;
        case TStep::Reopen:
          Q->Close();
          Q->Open();
          break;
        case TStep::Commit: Tr->Commit(); break;
        case TStep::CommitRetaining: Tr->CommitRetaining(); break;
        case TStep::Rollback: Tr->Rollback(); break;
        case TStep::RollbackRetaining: Tr->RollbackRetaining(); break;
      }
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Shown(Q, Base), Listed);
      EXPECT_EQ(Q->RecordCount(), C.NewRow ? 5 : 4);
      // Row 1 is written until the transaction ends (final after a commit, pending again after a
      // rollback); the refused row stays pending, skipped until the next commit or rollback.
      const bool Ended = C.Step >= TStep::Commit;
      const bool Committed = C.Step == TStep::Commit || C.Step == TStep::CommitRetaining;
      const Integer Row1 = Committed ? 0 : 1, Row1Applied = Ended ? 0 : 1;
      const Integer Skipped = !Ended && C.Answer == uacSkip ? 1 : 0;
      const TCounts Want = C.NewRow ? TCounts{Row1, Row1Applied, 0, 1, 0, Skipped, 0, 0, 0}
                                    : TCounts{Row1 + 1, Row1Applied, Skipped, 0, 0, 0, 0, 0, 0};
      EXPECT_EQ(Counts(Q), Want);
      Q->UnskipUpdates();
      EXPECT_EQ(rowwalks::Raised([&] { Q->ApplyUpdates(); }), rowwalks::NoException);
      Tr->Commit();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Counts(Q), TCounts{});
      EXPECT_EQ(Shown(Q, Base), Listed);
      EXPECT_EQ(Q->RecordCount(), C.NewRow ? 5 : 4);
      EXPECT_EQ(Server(Base), Listed);
    }
}

// A cached edit of a row another user deleted meanwhile: the handler answers ignore, the row is
// read again, found gone and written as a new row in the open transaction. Each step after
// that lists the row once with the user's values; a commit keeps it, a rollback leaves it to the
// next apply, and whichever way the server ends up holding it once, as the user posted it.
TEST_F(CachedFourthReadsDbTest, ARowGoneOnTheServerWrittenAgainByAnIgnoreFollowsTheTransaction) {
  Integer Base = 300000;
  for (const bool WholeRows : {true, false})
    for (const TStep S : {TStep::Nothing, TStep::Refresh, TStep::Reopen, TStep::Commit,
                          TStep::CommitRetaining, TStep::Rollback, TStep::RollbackRetaining}) {
      Base += 1000;
      SCOPED_TRACE(std::string(StepName(S)) + (WholeRows ? "" : ", key mode"));
      Seed(Base);
      TDA_Query* Q = NewCached(Base, WholeRows);
      auto Free = OnScopeExit([&] {
        Q->SetOnUpdateError(nullptr);
        Q->CancelUpdates();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      });
      Integer Asked = 0;
      Q->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
        ++Asked;
        A = uacIgnore;
      });
      Q->Open();
      Name(Q, Base + 1, u"a1");
      Name(Q, Base + 2, u"e2");
      {
        TDA_Transaction* Other = nullptr;
        TDA_Database* Cn = Connect(Other);
        TDA_Statement St(nullptr);
        St.SetSession(Session);
        St.SetConnection(Cn);
        St.SetTransaction(Other);
        St.SetSQLText(u"DELETE FROM SK WHERE ID = " + IntToStr(Base + 2));
        St.ExecSQL();
        Other->Commit();
      }
      EXPECT_EQ(rowwalks::Raised([&] { Q->ApplyUpdates(); }), rowwalks::NoException);
      EXPECT_EQ(Asked, 1);
      const std::string Posted = "1:a1,2:e2,3:n3,4:n4,";
      ASSERT_EQ(Server(Base), Posted);
      switch (S) {
        case TStep::Nothing:
        case TStep::Unskip: break;
        case TStep::Refresh: Q->Refresh(); break;
        case TStep::Reopen:
          Q->Close();
          Q->Open();
          break;
        case TStep::Commit: Tr->Commit(); break;
        case TStep::CommitRetaining: Tr->CommitRetaining(); break;
        case TStep::Rollback: Tr->Rollback(); break;
        case TStep::RollbackRetaining: Tr->RollbackRetaining(); break;
      }
      if (!Q->Active()) Q->Open();
      const bool RolledBack = S == TStep::Rollback || S == TStep::RollbackRetaining;
      const bool Committed = S == TStep::Commit || S == TStep::CommitRetaining;
      EXPECT_EQ(Shown(Q, Base), Posted);
      EXPECT_EQ(Q->RecordCount(), 4);
      EXPECT_EQ(Server(Base), RolledBack ? "1:n1,3:n3,4:n4," : Posted);
      const TCounts C = Counts(Q);
      const Integer Unwritten = C[0] - C[1] + C[3] - C[4] + C[6] - C[7];
      EXPECT_EQ(Unwritten, RolledBack ? 2 : 0) << "pending, not written";
      if (Committed) EXPECT_EQ(C, TCounts{});
      EXPECT_EQ(rowwalks::Raised([&] { Q->ApplyUpdates(); }), rowwalks::NoException);
      Tr->Commit();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Counts(Q), TCounts{});
      EXPECT_EQ(Shown(Q, Base), Posted);
      EXPECT_EQ(Q->RecordCount(), 4);
      EXPECT_EQ(Server(Base), Posted);
    }
}

// A cached detail whose apply wrote one of its rows and not the other (refused, answered skip or
// fail), the transaction left open; the master moves to another row and back (the detail's rows
// read again), or the transaction ends. The detail lists its rows with the values posted, the
// refused row stays pending, and once put right the next apply writes it.
TEST_F(CachedFourthReadsDbTest, ADetailRowTheApplyDidNotWriteStaysPendingUnderItsMasterRow) {
  enum TMasterStep { Stay, AwayAndBack, MasterRefresh, Commit, Rollback, RollbackRetaining };
  const char* const Names[] = {"nothing", "master away and back", "master refresh", "commit",
                               "rollback", "rollback retaining"};
  Integer Base = 500000;
  for (const bool WholeRows : {true, false})
    for (const TDA_UpdateAction A : {uacSkip, uacFail})
      for (const TMasterStep S : {Stay, AwayAndBack, MasterRefresh, Commit, Rollback,
                                  RollbackRetaining}) {
        Base += 1000;
        SCOPED_TRACE(std::string(AnswerName(A)) + ", then " + Names[S] +
                     (WholeRows ? "" : ", key mode"));
        Run(u"INSERT INTO SM VALUES (" + IntToStr(Base + 1) + u", 'm1')");
        Run(u"INSERT INTO SM VALUES (" + IntToStr(Base + 2) + u", 'm2')");
        for (int i = 1; i <= 3; ++i)
          Run(u"INSERT INTO SD VALUES (" + IntToStr(Base + 10 + i) + u", " +
              IntToStr(Base + 1) + u", 'd" + IntToStr(i) + u"')");
        Run(u"INSERT INTO SD VALUES (" + IntToStr(Base + 20) + u", " + IntToStr(Base + 2) +
            u", 'other')");
        Tr->Commit();
        const String Range =
            u" WHERE ID BETWEEN " + IntToStr(Base) + u" AND " + IntToStr(Base + 99);
        TDA_Query* M = NewQuery(u"SELECT ID, NAME FROM SM" + Range + u" ORDER BY ID");
        M->KeyLinks()->SetText(u"SM.ID");
        TDA_Query* D = NewQuery(u"SELECT ID, MID, NAME FROM SD ORDER BY ID");
        D->KeyLinks()->SetText(u"SD.ID");
        D->SetRequestLive(true);
        D->SetFetchWholeRows(WholeRows);
        D->GetInsertSQL()->SetText(u"INSERT INTO SD (ID, MID, NAME) VALUES (:ID, :MID, :NAME)");
        D->GetEditSQL()->SetText(u"UPDATE SD SET NAME = :NAME WHERE ID = :OLD_ID");
        D->GetDeleteSQL()->SetText(u"DELETE FROM SD WHERE ID = :OLD_ID");
        D->MasterLinks()->SetText(u"MID=ID");
        D->SetCachedUpdates(true);
        auto* Src = new TDA_DataSource(Session);
        Src->SetDataset(M);
        D->SetMasterSource(Src);
        auto Free = OnScopeExit([&] {
          D->SetOnUpdateError(nullptr);
          D->CancelUpdates();
          delete D;
          delete Src;
          delete M;
          if (Tr->Started()) Tr->Rollback();
        });
        D->SetOnUpdateError(
            [&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& Answer) {
              Answer = A;
            });
        M->Open();
        D->Open();
        ASSERT_EQ(Shown(D, Base), "11:d1,12:d2,13:d3,");
        Name(D, Base + 11, u"a1");
        Name(D, Base + 12, u"bad");
        Name(D, Base + 13, u"a3");
        rowwalks::Raised([&] { D->ApplyUpdates(); });
        switch (S) {
          case Stay: break;
          case AwayAndBack:
            M->Next();
            ASSERT_EQ(Shown(D, Base), "20:other,");
            M->First();
            break;
          case MasterRefresh: M->Refresh(); break;
          case Commit: Tr->Commit(); break;
          case Rollback: Tr->Rollback(); break;
          case RollbackRetaining: Tr->RollbackRetaining(); break;
        }
        if (!M->Active()) M->Open();
        if (!D->Active()) D->Open();
        M->First();
        EXPECT_EQ(Shown(D, Base), "11:a1,12:bad,13:a3,");
        EXPECT_EQ(D->RecordCount(), 3);
        // Edits pending, of them written, of them skipped.
        const bool Ended = S >= Commit;
        const Integer Written = A == uacSkip ? 2 : 1;  // a fail ends the walk at row 12
        const TCounts Want =
            S == Commit ? TCounts{3 - Written, 0, 0, 0, 0, 0, 0, 0, 0}
            : Ended     ? TCounts{3, 0, 0, 0, 0, 0, 0, 0, 0}
                        : TCounts{3, Written, A == uacSkip ? 1 : 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(Counts(D), Want);
        Name(D, Base + 12, u"good");
        D->UnskipUpdates();
        EXPECT_EQ(rowwalks::Raised([&] { D->ApplyUpdates(); }), rowwalks::NoException);
        Tr->Commit();
        if (!M->Active()) M->Open();
        if (!D->Active()) D->Open();
        M->First();
        EXPECT_EQ(Counts(D), TCounts{});
        EXPECT_EQ(Shown(D, Base), "11:a1,12:good,13:a3,");
        EXPECT_EQ(D->RecordCount(), 3);
        M->Next();
        EXPECT_EQ(Shown(D, Base), "20:other,");
      }
}

// What ApplyUpdates and CancelUpdates do with the row being edited and with the current row:
// an apply posts the unposted change first (only with cached updates on: otherwise it does
// nothing at all), a cancel cancels it first, and a cancel that takes a new row away leaves the
// dataset on the same row it stood on, whose number moves up by the row taken away.
TEST_F(CachedFourthReadsDbTest, ApplyAndCancelTakeTheUnpostedChangeAndKeepTheCurrentRow) {
  Integer Base = 700000;
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    {
      SCOPED_TRACE("apply of an unposted edit");
      Base += 1000;
      Seed(Base);
      TDA_Query* Q = NewCached(Base, WholeRows);
      auto Free = OnScopeExit([&] {
        Q->CancelUpdates();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      });
      Q->Open();
      ASSERT_TRUE(rowwalks::GoTo(Q, Base + 2));
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"u2");
      Q->ApplyUpdates();
      EXPECT_EQ(Q->State(), dssBrowse);
      EXPECT_EQ(rowwalks::Where(Q), std::to_string(Base + 2));
      EXPECT_EQ(Counts(Q), (TCounts{1, 1, 0, 0, 0, 0, 0, 0, 0}));
      EXPECT_EQ(Server(Base), "1:n1,2:u2,3:n3,4:n4,");
      // Changed since the apply and left unposted: a cancel of the updates cancels the edit,
      // and the written change stays.
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"v2");
      Q->CancelUpdates();
      EXPECT_EQ(Q->State(), dssBrowse);
      EXPECT_EQ(Shown(Q, Base), "1:n1,2:u2,3:n3,4:n4,");
      EXPECT_EQ(Counts(Q), (TCounts{1, 1, 0, 0, 0, 0, 0, 0, 0}));
      Tr->Commit();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Counts(Q), TCounts{});
      EXPECT_EQ(Server(Base), "1:n1,2:u2,3:n3,4:n4,");
    }
    {
      SCOPED_TRACE("apply without cached updates");
      Base += 1000;
      Seed(Base);
      TDA_Query* Q = NewCached(Base, WholeRows);
      Q->SetCachedUpdates(false);
      auto Free = OnScopeExit([&] {
        if (Q->State() != dssBrowse) Q->Cancel();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      });
      Q->Open();
      ASSERT_TRUE(rowwalks::GoTo(Q, Base + 2));
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"u2");
      Q->ApplyUpdates();
      EXPECT_EQ(Q->State(), dssEdit);
      EXPECT_EQ(Server(Base), "1:n1,2:n2,3:n3,4:n4,");
      Q->Cancel();
    }
    for (const bool Applied : {false, true}) {
      SCOPED_TRACE(Applied ? "a cancel beside an applied new row" : "a cancel of a new row");
      Base += 1000;
      Seed(Base);
      TDA_Query* Q = NewCached(Base, WholeRows);
      auto Free = OnScopeExit([&] {
        Q->CancelUpdates();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      });
      Q->Open();
      ASSERT_TRUE(rowwalks::GoTo(Q, Base + 2));
      Q->Insert();  // before row 2
      Q->FieldByName(u"ID")->SetAsInteger(Base + 50);
      Q->FieldByName(u"NAME")->SetAsString(u"x");
      Q->Post();
      Name(Q, Base + 3, u"a3");
      if (Applied) Q->ApplyUpdates();
      ASSERT_TRUE(rowwalks::GoTo(Q, Base + 4));
      ASSERT_EQ(Q->RowNum(), 5);
      Q->CancelUpdates();
      EXPECT_EQ(rowwalks::Where(Q), std::to_string(Base + 4));
      // An applied new row is the server's row until the transaction ends: a cancel leaves it.
      EXPECT_EQ(Q->RowNum(), Applied ? 5 : 4);
      EXPECT_EQ(Shown(Q, Base), Applied ? "1:n1,50:x,2:n2,3:a3,4:n4," : "1:n1,2:n2,3:n3,4:n4,");
      EXPECT_EQ(Q->RecordCount(), Applied ? 5 : 4);
    }
  }
}

// A new row the server refused and the apply skipped, taken back by RevertRecord, or edited
// again and let be tried again: it leaves nothing counted, or is written once, with the filter
// on or off (the filter hides rows named "hidden").
TEST_F(CachedFourthReadsDbTest, ASkippedNewRowTakenBackOrPutRightIsCountedAsItStands) {
  Integer Base = 1000000;
  for (const bool WholeRows : {true, false})
    for (const bool Filtered : {false, true})
      for (const bool TakeBack : {true, false}) {
        Base += 1000;
        SCOPED_TRACE(std::string(TakeBack ? "taken back" : "put right") +
                     (Filtered ? ", filtered" : "") + (WholeRows ? "" : ", key mode"));
        Seed(Base);
        TDA_Query* Q = NewCached(Base, WholeRows);
        Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
        });
        Q->SetFiltered(Filtered);
        auto Free = OnScopeExit([&] {
          Q->SetOnUpdateError(nullptr);
          Q->CancelUpdates();
          delete Q;
          if (Tr->Started()) Tr->Rollback();
        });
        Q->SetOnUpdateError(
            [&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) { A = uacSkip; });
        Q->Open();
        Name(Q, Base + 1, u"hidden");
        Q->Append();
        Q->FieldByName(u"ID")->SetAsInteger(Base + 10);
        Q->FieldByName(u"NAME")->SetAsString(u"bad");
        Q->Post();
        Q->ApplyUpdates();
        ASSERT_EQ(Counts(Q), (TCounts{1, 1, 0, 1, 0, 1, 0, 0, 0}));
        const std::string First = Filtered ? "" : "1:hidden,";
        EXPECT_EQ(Shown(Q, Base), First + "2:n2,3:n3,4:n4,10:bad,");
        EXPECT_EQ(Q->RecordCount(), Filtered ? 4 : 5);
        std::string Want = First + "2:n2,3:n3,4:n4,";
        if (TakeBack) {
          ASSERT_TRUE(rowwalks::GoTo(Q, Base + 10));
          Q->RevertRecord();
          EXPECT_EQ(Counts(Q), (TCounts{1, 1, 0, 0, 0, 0, 0, 0, 0}));
        } else {
          Name(Q, Base + 10, u"good");
          Q->UnskipUpdates();
          Q->ApplyUpdates();
          EXPECT_EQ(Counts(Q), (TCounts{1, 1, 0, 1, 1, 0, 0, 0, 0}));
          Want += "10:good,";
        }
        EXPECT_EQ(Shown(Q, Base), Want);
        EXPECT_EQ(Q->RecordCount(), TakeBack ? (Filtered ? 3 : 4) : (Filtered ? 4 : 5));
        Tr->Commit();
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Counts(Q), TCounts{});
        EXPECT_EQ(Shown(Q, Base), Want);
        EXPECT_EQ(Server(Base), "1:hidden," + Want.substr(First.size()));
      }
}

// The error handler removes what stood in the row's way (in the same transaction) and answers
// retry: the row is written by the second try, asked about once, and follows the transaction as
// any applied row: listed as written after a re-read, pending again after a rollback, and
// written by the next apply.
TEST_F(CachedFourthReadsDbTest, ARowRetriedAfterTheHandlerClearedItsWayFollowsTheTransaction) {
  Integer Base = 1100000;
  for (const bool WholeRows : {true, false})
    for (const TStep S : {TStep::Nothing, TStep::Refresh, TStep::Reopen, TStep::Commit,
                          TStep::Rollback, TStep::RollbackRetaining}) {
      Base += 1000;
      SCOPED_TRACE(std::string(StepName(S)) + (WholeRows ? "" : ", key mode"));
      Seed(Base);
      Run(u"UPDATE SK SET NAME = 'keep' WHERE ID = " + IntToStr(Base + 3));
      Tr->Commit();
      TDA_Query* Q = NewCached(Base, WholeRows);
      auto Free = OnScopeExit([&] {
        Q->SetOnUpdateError(nullptr);
        Q->CancelUpdates();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      });
      Integer Asked = 0;
      Q->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind K, TDA_UpdateAction& A) {
        ++Asked;
        EXPECT_EQ(K, ukiDelete);
        Run(u"UPDATE SK SET NAME = 'let go' WHERE ID = " + IntToStr(Base + 3));
        A = uacRetry;
      });
      Q->Open();
      Name(Q, Base + 1, u"a1");
      ASSERT_TRUE(rowwalks::GoTo(Q, Base + 3));
      Q->Delete();
      Name(Q, Base + 4, u"a4");
      EXPECT_EQ(rowwalks::Raised([&] { Q->ApplyUpdates(); }), rowwalks::NoException);
      EXPECT_EQ(Asked, 1);
      EXPECT_EQ(Counts(Q), (TCounts{2, 2, 0, 0, 0, 0, 1, 1, 0}));
      const std::string Posted = "1:a1,2:n2,4:a4,";
      EXPECT_EQ(Server(Base), Posted);
      switch (S) {
        case TStep::Refresh: Q->Refresh(); break;
        case TStep::Reopen:
          Q->Close();
          Q->Open();
          break;
        case TStep::Commit: Tr->Commit(); break;
        case TStep::Rollback: Tr->Rollback(); break;
        case TStep::RollbackRetaining: Tr->RollbackRetaining(); break;
        default: break;
      }
      if (!Q->Active()) Q->Open();
      const bool RolledBack = S == TStep::Rollback || S == TStep::RollbackRetaining;
      EXPECT_EQ(Shown(Q, Base), Posted);
      EXPECT_EQ(Q->RecordCount(), 3);
      const TCounts Left = S == TStep::Commit ? TCounts{}
                           : RolledBack       ? TCounts{2, 0, 0, 0, 0, 0, 1, 0, 0}
                                              : TCounts{2, 2, 0, 0, 0, 0, 1, 1, 0};
      EXPECT_EQ(Counts(Q), Left);
      EXPECT_EQ(Server(Base), RolledBack ? "1:n1,2:n2,3:keep,4:n4," : Posted);
      Asked = 0;
      EXPECT_EQ(rowwalks::Raised([&] { Q->ApplyUpdates(); }), rowwalks::NoException);
      EXPECT_EQ(Asked, RolledBack ? 1 : 0);
      Tr->Commit();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Counts(Q), TCounts{});
      EXPECT_EQ(Shown(Q, Base), Posted);
      EXPECT_EQ(Server(Base), Posted);
    }
}

// A key edit onto a key another row holds: the server refuses it and the apply skips it, the
// transaction left open. Each step after that lists both rows once (the edited row under the
// key the user gave it, the other under its own); put onto a free key and tried again, the
// row is written there once.
TEST_F(CachedFourthReadsDbTest, ASkippedKeyEditOntoAKeyInUseStaysBesideThatRow) {
  Integer Base = 1200000;
  for (const bool WholeRows : {true, false})
    for (const TStep S : {TStep::Nothing, TStep::Refresh, TStep::Reopen, TStep::Commit,
                          TStep::Rollback, TStep::RollbackRetaining}) {
      Base += 1000;
      SCOPED_TRACE(std::string(StepName(S)) + (WholeRows ? "" : ", key mode"));
      Seed(Base);
      TDA_Query* Q = NewCached(Base, WholeRows);
      Q->GetEditSQL()->SetText(u"UPDATE SK SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
      auto Free = OnScopeExit([&] {
        Q->SetOnUpdateError(nullptr);
        Q->CancelUpdates();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      });
      Integer Asked = 0;
      Q->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
        ++Asked;
        A = uacSkip;
      });
      Q->Open();
      Name(Q, Base + 1, u"a1");
      ASSERT_TRUE(rowwalks::GoTo(Q, Base + 2));
      Q->Edit();
      Q->FieldByName(u"ID")->SetAsInteger(Base + 3);
      Q->FieldByName(u"NAME")->SetAsString(u"k");
      Q->Post();
      Q->ApplyUpdates();
      EXPECT_EQ(Asked, 1);
      ASSERT_EQ(Counts(Q), (TCounts{2, 1, 1, 0, 0, 0, 0, 0, 0}));
      switch (S) {
        case TStep::Refresh: Q->Refresh(); break;
        case TStep::Reopen:
          Q->Close();
          Q->Open();
          break;
        case TStep::Commit: Tr->Commit(); break;
        case TStep::Rollback: Tr->Rollback(); break;
        case TStep::RollbackRetaining: Tr->RollbackRetaining(); break;
        default: break;
      }
      if (!Q->Active()) Q->Open();
      const std::string Shows = Shown(Q, Base);
      EXPECT_TRUE(Shows == "1:a1,3:k,3:n3,4:n4," || Shows == "1:a1,3:n3,3:k,4:n4,") << Shows;
      EXPECT_EQ(Q->RecordCount(), 4);
      ASSERT_TRUE(rowwalks::GoTo(Q, Base + 3));
      if (Q->FieldByName(u"NAME")->GetAsString() != u"k") Q->Next();
      ASSERT_EQ(Q->FieldByName(u"NAME")->GetAsString(), u"k");
      Q->Edit();
      Q->FieldByName(u"ID")->SetAsInteger(Base + 7);
      Q->Post();
      Q->UnskipUpdates();
      Asked = 0;
      EXPECT_EQ(rowwalks::Raised([&] { Q->ApplyUpdates(); }), rowwalks::NoException);
      EXPECT_EQ(Asked, 0);
      Tr->Commit();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Counts(Q), TCounts{});
      EXPECT_EQ(Shown(Q, Base), "1:a1,3:n3,4:n4,7:k,");
      EXPECT_EQ(Q->RecordCount(), 4);
      EXPECT_EQ(Server(Base), "1:a1,3:n3,4:n4,7:k,");
    }
}

// A new row the filter hides, pending or applied in the open transaction, through a re-read: it
// stays in the cache, hidden while the filter is on, listed once when it is switched off, and
// written once.
TEST_F(CachedFourthReadsDbTest, AHiddenNewRowSurvivesAReReadAndIsListedOnceUnfiltered) {
  Integer Base = 1300000;
  for (const bool WholeRows : {true, false})
    for (const bool Applied : {false, true})
      for (const TStep S : {TStep::Refresh, TStep::Reopen, TStep::Rollback}) {
        if (S == TStep::Rollback && !Applied) continue;
        Base += 1000;
        SCOPED_TRACE(std::string(Applied ? "applied, " : "pending, ") + StepName(S) +
                     (WholeRows ? "" : ", key mode"));
        Seed(Base);
        TDA_Query* Q = NewCached(Base, WholeRows);
        Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
        });
        Q->SetFiltered(true);
        auto Free = OnScopeExit([&] {
          Q->CancelUpdates();
          delete Q;
          if (Tr->Started()) Tr->Rollback();
        });
        Q->Open();
        ASSERT_TRUE(rowwalks::GoTo(Q, Base + 2));
        Q->Insert();
        Q->FieldByName(u"ID")->SetAsInteger(Base + 10);
        Q->FieldByName(u"NAME")->SetAsString(u"hidden");
        Q->Post();
        Name(Q, Base + 3, u"hidden");
        if (Applied) Q->ApplyUpdates();
        EXPECT_EQ(Shown(Q, Base), "1:n1,2:n2,4:n4,");
        switch (S) {
          case TStep::Refresh: Q->Refresh(); break;
          case TStep::Reopen:
            Q->Close();
            Q->Open();
            break;
          case TStep::Rollback: Tr->Rollback(); break;
          default: break;
        }
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Shown(Q, Base), "1:n1,2:n2,4:n4,");
        EXPECT_EQ(Q->RecordCount(), 3);
        Q->SetFiltered(false);
        const std::string All = Shown(Q, Base);
        EXPECT_TRUE(All == "1:n1,10:hidden,2:n2,3:hidden,4:n4," ||
                    All == "1:n1,2:n2,3:hidden,4:n4,10:hidden,")
            << All;
        EXPECT_EQ(Q->RecordCount(), 5);
        const bool Written = Applied && S != TStep::Rollback;
        EXPECT_EQ(Counts(Q), (Written ? TCounts{1, 1, 0, 1, 1, 0, 0, 0, 0}
                                      : TCounts{1, 0, 0, 1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(rowwalks::Raised([&] { Q->ApplyUpdates(); }), rowwalks::NoException);
        Tr->Commit();
        if (!Q->Active()) Q->Open();
        EXPECT_EQ(Counts(Q), TCounts{});
        EXPECT_EQ(Server(Base), "1:n1,2:n2,3:hidden,4:n4,10:hidden,");
        EXPECT_EQ(Shown(Q, Base), "1:n1,2:n2,3:hidden,4:n4,10:hidden,");
      }
}

// A row the apply skipped, taken back by RevertRecord: it is the server's row again, pending
// nothing and skipped no more. Changed again afterwards, it is a fresh change the next apply
// writes without being told to try skipped rows again.
TEST_F(CachedFourthReadsDbTest, ASkippedRowTakenBackAndChangedAgainIsWrittenByTheNextApply) {
  enum TAgain { Edit, Delete, Nothing };
  const char* const Names[] = {"edited again", "deleted", "left"};
  Integer Base = 900000;
  for (const bool WholeRows : {true, false})
    for (const TAgain Again : {Edit, Delete, Nothing}) {
      Base += 1000;
      SCOPED_TRACE(std::string(Names[Again]) + (WholeRows ? "" : ", key mode"));
      Seed(Base);
      TDA_Query* Q = NewCached(Base, WholeRows);
      auto Free = OnScopeExit([&] {
        Q->SetOnUpdateError(nullptr);
        Q->CancelUpdates();
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      });
      Integer Asked = 0;
      Q->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
        ++Asked;
        A = uacSkip;
      });
      Q->Open();
      Name(Q, Base + 1, u"a1");
      Name(Q, Base + 2, u"bad");
      Q->ApplyUpdates();
      ASSERT_EQ(Counts(Q), (TCounts{2, 1, 1, 0, 0, 0, 0, 0, 0}));
      ASSERT_TRUE(rowwalks::GoTo(Q, Base + 2));
      Q->RevertRecord();
      EXPECT_EQ(Shown(Q, Base), "1:a1,2:n2,3:n3,4:n4,");
      EXPECT_EQ(Counts(Q), (TCounts{1, 1, 0, 0, 0, 0, 0, 0, 0}));
      std::string Want = "1:a1,2:n2,3:n3,4:n4,";
      TCounts Pending{1, 1, 0, 0, 0, 0, 0, 0, 0};
      if (Again == Edit) {
        Name(Q, Base + 2, u"good");
        Want = "1:a1,2:good,3:n3,4:n4,";
        Pending = {2, 1, 0, 0, 0, 0, 0, 0, 0};
      } else if (Again == Delete) {
        ASSERT_TRUE(rowwalks::GoTo(Q, Base + 2));
        Q->Delete();
        Want = "1:a1,3:n3,4:n4,";
        Pending = {1, 1, 0, 0, 0, 0, 1, 0, 0};
      }
      EXPECT_EQ(Counts(Q), Pending);
      Asked = 0;
      Q->ApplyUpdates();
      EXPECT_EQ(Asked, 0);
      Tr->Commit();
      if (!Q->Active()) Q->Open();
      EXPECT_EQ(Counts(Q), TCounts{});
      EXPECT_EQ(Shown(Q, Base), Want);
      EXPECT_EQ(Server(Base), Want);
    }
}

// The same for a delete the server refused and the apply skipped: taken back by RevertRecord
// (deleted rows shown), the row is the server's row again, and a later edit of it is a fresh
// change the next apply writes.
TEST_F(CachedFourthReadsDbTest, ASkippedDeleteTakenBackAndTheRowEditedIsWrittenByTheNextApply) {
  Integer Base = 950000;
  for (const bool WholeRows : {true, false}) {
    Base += 1000;
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    Seed(Base);
    Run(u"UPDATE SK SET NAME = 'keep' WHERE ID = " + IntToStr(Base + 3));
    Tr->Commit();
    TDA_Query* Q = NewCached(Base, WholeRows);
    Q->SetFilterDeletedRecords(false);
    auto Free = OnScopeExit([&] {
      Q->SetOnUpdateError(nullptr);
      Q->CancelUpdates();
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    });
    Integer Asked = 0;
    Q->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      ++Asked;
      A = uacSkip;
    });
    Q->Open();
    ASSERT_TRUE(rowwalks::GoTo(Q, Base + 3));
    Q->Delete();
    Q->ApplyUpdates();
    ASSERT_EQ(Asked, 1);
    ASSERT_EQ(Counts(Q), (TCounts{0, 0, 0, 0, 0, 0, 1, 0, 1}));
    ASSERT_TRUE(rowwalks::GoTo(Q, Base + 3));
    Q->RevertRecord();
    EXPECT_EQ(Counts(Q), TCounts{});
    Name(Q, Base + 3, u"k2");
    EXPECT_EQ(Counts(Q), (TCounts{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    Asked = 0;
    Q->ApplyUpdates();
    EXPECT_EQ(Asked, 0);
    Tr->Commit();
    if (!Q->Active()) Q->Open();
    EXPECT_EQ(Counts(Q), TCounts{});
    EXPECT_EQ(Server(Base), "1:n1,2:n2,3:k2,4:n4,");
    // Told to try skipped rows again, the next apply writes it in any case.
    Q->UnskipUpdates();
    Q->ApplyUpdates();
    Tr->Commit();
    if (!Q->Active()) Q->Open();
    EXPECT_EQ(Counts(Q), TCounts{}) << "after a second apply";
    EXPECT_EQ(Server(Base), "1:n1,2:n2,3:k2,4:n4,") << "after a second apply";
  }
}

// A cached master row deleted takes back the cached edits of its detail rows, a skipped one
// too; the master's delete taken back in turn, the detail row is the server's row again, and
// an edit of it is a fresh change the detail's next apply writes, also when the filter hid
// the row while the master's delete took its edit back.
TEST_F(CachedFourthReadsDbTest,
       ADetailEditSkippedThenTakenBackByTheMastersDeleteIsWrittenWhenMadeAgain) {
  Integer Base = 1400000;
  for (const bool WholeRows : {true, false})
    for (const bool Filtered : {false, true}) {
      Base += 1000;
      SCOPED_TRACE(std::string(Filtered ? "hidden by the filter" : "shown") +
                   (WholeRows ? "" : ", key mode"));
      Run(u"INSERT INTO SM VALUES (" + IntToStr(Base + 1) + u", 'm1')");
      for (int i = 1; i <= 3; ++i)
        Run(u"INSERT INTO SD VALUES (" + IntToStr(Base + 10 + i) + u", " + IntToStr(Base + 1) +
            u", 'd" + IntToStr(i) + u"')");
      Tr->Commit();
      const String Range = u" WHERE ID BETWEEN " + IntToStr(Base) + u" AND " + IntToStr(Base + 99);
      TDA_Query* M = NewQuery(u"SELECT ID, NAME FROM SM" + Range + u" ORDER BY ID");
      M->KeyLinks()->SetText(u"SM.ID");
      M->SetRequestLive(true);
      M->GetDeleteSQL()->SetText(u"DELETE FROM SM WHERE ID = :OLD_ID");
      M->SetCachedUpdates(true);
      TDA_Query* D = NewQuery(u"SELECT ID, MID, NAME FROM SD ORDER BY ID");
      D->KeyLinks()->SetText(u"SD.ID");
      D->SetRequestLive(true);
      D->SetFetchWholeRows(WholeRows);
      D->GetEditSQL()->SetText(u"UPDATE SD SET NAME = :NAME WHERE ID = :OLD_ID");
      D->MasterLinks()->SetText(u"MID=ID");
      D->SetCachedUpdates(true);
      // Hides the refused name: the row is out of sight once its edit is skipped.
      D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"bad";
      });
      auto* Src = new TDA_DataSource(Session);
      Src->SetDataset(M);
      D->SetMasterSource(Src);
      auto Free = OnScopeExit([&] {
        D->SetOnUpdateError(nullptr);
        D->CancelUpdates();
        M->CancelUpdates();
        delete D;
        delete Src;
        delete M;
        if (Tr->Started()) Tr->Rollback();
      });
      Integer Asked = 0;
      D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
        ++Asked;
        A = uacSkip;
      });
      M->Open();
      D->Open();
      Name(D, Base + 12, u"bad");
      D->ApplyUpdates();
      ASSERT_EQ(Asked, 1);
      ASSERT_EQ(Counts(D), (TCounts{1, 0, 1, 0, 0, 0, 0, 0, 0}));
      D->SetFiltered(Filtered);
      EXPECT_EQ(Shown(D, Base), Filtered ? "11:d1,13:d3," : "11:d1,12:bad,13:d3,");
      M->First();
      M->Delete();
      EXPECT_EQ(Counts(D), TCounts{});
      M->CancelUpdates();
      EXPECT_EQ(Counts(M), TCounts{});
      M->First();
      EXPECT_EQ(Shown(D, Base), "11:d1,12:d2,13:d3,");
      Name(D, Base + 12, u"good");
      EXPECT_EQ(Counts(D), (TCounts{1, 0, 0, 0, 0, 0, 0, 0, 0}));
      Asked = 0;
      D->ApplyUpdates();
      EXPECT_EQ(Asked, 0);
      EXPECT_EQ(Counts(D), (TCounts{1, 1, 0, 0, 0, 0, 0, 0, 0}));
      Tr->Commit();
      if (!M->Active()) M->Open();
      if (!D->Active()) D->Open();
      M->First();
      EXPECT_EQ(Counts(D), TCounts{});
      EXPECT_EQ(Shown(D, Base), "11:d1,12:good,13:d3,");
      EXPECT_EQ(Server(Base, u"SD"), "11:d1,12:good,13:d3,");
    }
}

// An edited row deleted, the delete refused and skipped, then taken back by RevertRecord: the
// edit that stood under the delete is pending again and stays skipped (the next apply passes it
// by, asking nothing, also after a commit with nothing applied) until the user lets skipped rows
// be tried again.
TEST_F(CachedFourthReadsDbTest, ASkippedDeleteOfAnEditedRowTakenBackLeavesTheEditSkipped) {
  Integer Base = 1500000;
  for (const bool WholeRows : {true, false}) {
    Base += 1000;
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    Seed(Base);
    Run(u"UPDATE SK SET NAME = 'keep' WHERE ID = " + IntToStr(Base + 3));
    Tr->Commit();
    TDA_Query* Q = NewCached(Base, WholeRows);
    Q->SetFilterDeletedRecords(false);
    auto Free = OnScopeExit([&] {
      Q->SetOnUpdateError(nullptr);
      Q->CancelUpdates();
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    });
    Integer Asked = 0;
    Q->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      ++Asked;
      A = uacSkip;
    });
    Q->Open();
    Name(Q, Base + 3, u"k2");
    ASSERT_TRUE(rowwalks::GoTo(Q, Base + 3));
    Q->Delete();
    Q->ApplyUpdates();
    ASSERT_EQ(Asked, 1);
    ASSERT_EQ(Counts(Q), (TCounts{0, 0, 0, 0, 0, 0, 1, 0, 1}));
    ASSERT_TRUE(rowwalks::GoTo(Q, Base + 3));
    Q->RevertRecord();
    EXPECT_EQ(Counts(Q), (TCounts{1, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Shown(Q, Base), "1:n1,2:n2,3:k2,4:n4,");
    Asked = 0;
    Q->ApplyUpdates();
    EXPECT_EQ(Asked, 0);
    EXPECT_EQ(Counts(Q), (TCounts{1, 0, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Server(Base), "1:n1,2:n2,3:keep,4:n4,");
    // A commit with nothing applied leaves the mark as it is.
    Tr->Commit();
    if (!Q->Active()) Q->Open();
    EXPECT_EQ(Counts(Q), (TCounts{1, 0, 1, 0, 0, 0, 0, 0, 0})) << "after a commit";
    Q->ApplyUpdates();
    EXPECT_EQ(Asked, 0) << "after a commit";
    Q->UnskipUpdates();
    EXPECT_EQ(Counts(Q), (TCounts{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    Q->ApplyUpdates();
    EXPECT_EQ(Asked, 0);
    Tr->Commit();
    if (!Q->Active()) Q->Open();
    EXPECT_EQ(Counts(Q), TCounts{});
    EXPECT_EQ(Shown(Q, Base), "1:n1,2:n2,3:k2,4:n4,");
    EXPECT_EQ(Server(Base), "1:n1,2:n2,3:k2,4:n4,");
  }
}
