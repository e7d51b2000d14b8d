// A query kept open past its transaction's end reads its rows by key in a server transaction
// the read starts; a one-way cursor lists a new row it posted straight to the server once in
// the pass that posted it, and moves to a row number further on over the rows its fetches
// let go. Each checked against a plain walk of the same rows, and against the transaction's own
// state afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;
using rowwalks::Where;

namespace {

class OneWayMovesAndKeyReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE MK (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));";
    for (char C = 'a'; C <= 'f'; ++C)
      S += "INSERT INTO MK VALUES (" + std::to_string(C - 'a' + 1) + ", '" + std::string(1, C) +
           "');";
    // Keys of text, and of two columns of different kinds.
    S += "CREATE TABLE MV (K VARCHAR(10) NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
         "CREATE TABLE MC (A SMALLINT NOT NULL, B VARCHAR(5) NOT NULL, NAME VARCHAR(20), "
         "PRIMARY KEY (A, B));";
    CreateDatabase({.Script = S});
  }
  void TearDown() override {
    if (OtherTr && OtherTr->Started()) OtherTr->Rollback();
    testsupport::QueryDbTest::TearDown();
  }
  TDA_Query* NewLive() {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM MK ORDER BY ID");
    Q->KeyLinks()->SetText(u"MK.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO MK (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE MK SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM MK WHERE ID = :OLD_ID");
    return Q;
  }
  // The six rows as the suite wrote them, committed.
  void Reset() {
    if (Tr->Started()) Tr->Rollback();
    Run(u"DELETE FROM MK");
    for (char16_t C = u'a'; C <= u'f'; ++C)
      Run(u"INSERT INTO MK VALUES (" + String(1, static_cast<char16_t>(u'1' + (C - u'a'))) +
          u", '" + String(1, C) + u"')");
    Tr->Commit();
  }
  // A statement of another user, committed at once.
  void OtherWrites(const String& Sql) {
    if (!OtherDb) OtherDb = Connect(OtherTr);
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(OtherDb);
    S.SetTransaction(OtherTr);
    S.SetSQLText(Sql);
    S.ExecSQL();
    OtherTr->Commit();
  }
  std::string ServerRows() {
    TDA_Query* F = NewQuery(u"SELECT ID, NAME FROM MK ORDER BY ID");
    F->Open();
    const std::string L = Listed(F);
    delete F;
    return L;
  }
  // The IDs a walk with Next lists from the first row.
  static std::vector<std::string> Walk(TDA_Dataset* D) {
    std::vector<std::string> W;
    for (D->First(); !D->Eof(); D->Next()) W.push_back(Where(D));
    return W;
  }
  TDA_Database* OtherDb = nullptr;
  TDA_Transaction* OtherTr = nullptr;
};

enum TEnd { ByCommit, ByCommitRetaining, ByRollback, ByRollbackRetaining };
const char* EndName(TEnd E) {
  switch (E) {
    case ByCommit: return "Commit";
    case ByCommitRetaining: return "CommitRetaining";
    case ByRollback: return "Rollback";
    default: return "RollbackRetaining";
  }
}
void End(TDA_Transaction* T, TEnd E) {
  switch (E) {
    case ByCommit: T->Commit(); break;
    case ByCommitRetaining: T->CommitRetaining(); break;
    case ByRollback: T->Rollback(); break;
    case ByRollbackRetaining: T->RollbackRetaining(); break;
  }
}

// Two queries on one transaction, each commit action, each end of the transaction, whole rows
// or keys only: afterwards both list every row once (opened again where the end closed them),
// the reads mark no explicit transaction, a later explicit start and commit are taken, and the
// queries read on after that commit. A row another user changed after the end and not read
// before it shows the change where the query reads it by key in a transaction started anew.
TEST_F(OneWayMovesAndKeyReadsDbTest, RowsReadAfterTheTransactionEndsLeaveItUsable) {
  const std::string Six = "1:a,2:b,3:c,4:d,5:e,";
  for (const TDA_CommitAction Action :
       {caClose, caInvalidateCursor, caFetchAll, caRefreshKeys, caRefresh})
    for (const TEnd E : {ByCommit, ByCommitRetaining, ByRollback, ByRollbackRetaining})
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE("action " + std::to_string(Action) + ", " + EndName(E) +
                     (WholeRows ? ", whole rows" : ", keys only"));
        Reset();
        TDA_Query* Q = NewLive();
        TDA_Query* Q2 = NewLive();
        for (TDA_Query* D : {Q, Q2}) {
          D->SetFetchWholeRows(WholeRows);
          D->SetCommitAction(Action);
          D->Open();
          D->Next();
        }
        EXPECT_EQ(Raised([&] { End(Tr, E); }), NoException);
        OtherWrites(u"UPDATE MK SET NAME = 'z' WHERE ID = 6");
        for (TDA_Query* D : {Q, Q2}) {
          if (!D->Active()) D->Open();
          std::string Shown;
          EXPECT_EQ(Raised([&] { Shown = Listed(D); }), NoException);
          EXPECT_EQ(Shown.substr(0, Six.size()), Six);
          EXPECT_TRUE(Shown == Six + "6:f," || Shown == Six + "6:z,") << Shown;
          // Kept open with its keys and read by key in a transaction the read started after
          // the other user's commit: the row comes as the server has it now.
          if (Action == caFetchAll && !WholeRows && (E == ByCommit || E == ByRollback))
            EXPECT_EQ(Shown, Six + "6:z,");
        }
        EXPECT_FALSE(Tr->InTransaction());
        EXPECT_EQ(Raised([&] {
                    Tr->StartTransaction();
                    Tr->Commit();
                  }),
                  NoException);
        EXPECT_FALSE(Tr->InTransaction());
        for (TDA_Query* D : {Q, Q2}) {
          if (!D->Active()) D->Open();
          std::string Shown;
          EXPECT_EQ(Raised([&] { Shown = Listed(D); }), NoException);
          EXPECT_EQ(Shown.substr(0, Six.size()), Six);
        }
        delete Q2;
        delete Q;
      }
}

// A transaction that commits its own work as it goes: a keys-only query kept open past the
// end reads its rows by key without the read's own start ending it under the read.
TEST_F(OneWayMovesAndKeyReadsDbTest, AnAutoCommittingTransactionReadsKeptKeysRows) {
  for (const bool Retains : {false, true}) {
    SCOPED_TRACE(Retains ? "retaining" : "plain");
    Reset();
    Tr->SetAutoCommit(true);
    Tr->SetAutoCommitRetains(Retains);
    TDA_Query* Q = NewLive();
    Q->SetFetchWholeRows(false);
    Q->SetCommitAction(caFetchAll);
    Q->Open();
    EXPECT_EQ(Raised([&] { Tr->Commit(); }), NoException);
    ASSERT_TRUE(Q->Active());
    std::string Shown;
    EXPECT_EQ(Raised([&] { Shown = Listed(Q); }), NoException);
    EXPECT_EQ(Shown, "1:a,2:b,3:c,4:d,5:e,6:f,");
    EXPECT_FALSE(Tr->InTransaction());
    delete Q;
    if (Tr->Started()) Tr->Commit();
    Tr->SetAutoCommit(false);
    Tr->SetAutoCommitRetains(false);
  }
}

// A read-committed transaction whose idle work the timeouts commit quietly, between the key
// reads of a keys-only query kept open past the end: each read starts the transaction again,
// the rows list once with another user's change committed meanwhile, no explicit transaction
// is left marked, and an explicit start after it is taken.
TEST_F(OneWayMovesAndKeyReadsDbTest, IdleCommitsOfTheTimeoutsBetweenKeyReads) {
  for (const bool Passive : {false, true}) {
    SCOPED_TRACE(Passive ? "passive tasks" : "idle check");
    Reset();
    Tr->SetIsolation(tiCommitted);
    Tr->TimeoutProps()->SetAllowCheckOAT(0);
    TDA_Query* Q = NewLive();
    Q->SetFetchWholeRows(false);
    Q->SetCommitAction(caFetchAll);
    Q->Open();
    Tr->Commit();
    std::string Shown;
    const auto Idle = [&] {
      if (Passive) {
        bool Done = true, Waiting = false, Aborted = false;
        Tr->ProcessPassiveTasks(Done, Waiting, Aborted);
      } else {
        Tr->CheckOAT();
      }
    };
    EXPECT_EQ(Raised([&] {
                for (Q->First(); !Q->Eof(); Q->Next()) {
                  Shown += Where(Q) + ":" + StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()) +
                           ",";
                  if (Where(Q) == "2") OtherWrites(u"UPDATE MK SET NAME = 'z' WHERE ID = 5");
                  Idle();
                }
              }),
              NoException);
    EXPECT_EQ(Shown, "1:a,2:b,3:c,4:d,5:z,6:f,");
    EXPECT_FALSE(Tr->InTransaction());
    EXPECT_EQ(Raised([&] {
                Tr->StartTransaction();
                Tr->Commit();
              }),
              NoException);
    delete Q;
    if (Tr->Started()) Tr->Rollback();
    Tr->TimeoutProps()->SetAllowCheckOAT(120);
    Tr->SetIsolation(tiConcurrency);
  }
}

// The start a key read needs, refused by the transaction's before-start handler (or by its
// after-start handler once the server transaction began): the refusal reaches the reader, the
// transaction is left as it was made (started only when the server's began), no explicit
// transaction is marked, and once the handler lets it be, the rows read by key as they are.
TEST_F(OneWayMovesAndKeyReadsDbTest, ARefusedStartOfAKeyReadLeavesTheTransactionAsItWas) {
  for (const bool After : {false, true}) {
    SCOPED_TRACE(After ? "after-start refuses" : "before-start refuses");
    Reset();
    TDA_Query* Q = NewLive();
    Q->SetFetchWholeRows(false);
    Q->SetCommitAction(caFetchAll);
    Q->Open();
    Tr->Commit();
    ASSERT_TRUE(Q->Active());
    ASSERT_FALSE(Tr->Started());
    bool Armed = true;
    const auto Refuse = [&](TObject*) {
      if (Armed) throw Exception(u"refused");
    };
    if (After)
      Tr->SetAfterStart(Refuse);
    else
      Tr->SetBeforeStart(Refuse);
    EXPECT_EQ(Raised([&] {
                for (Q->First(); !Q->Eof(); Q->Next()) {
                }
              }),
              "refused");
    EXPECT_EQ(Tr->Started(), After);
    EXPECT_FALSE(Tr->InTransaction());
    Armed = false;
    std::string Shown;
    EXPECT_EQ(Raised([&] { Shown = Listed(Q); }), NoException);
    EXPECT_EQ(Shown, "1:a,2:b,3:c,4:d,5:e,6:f,");
    EXPECT_EQ(Raised([&] {
                if (Tr->Started()) Tr->Commit();
                Tr->StartTransaction();
                Tr->Commit();
              }),
              NoException);
    Tr->SetAfterStart(nullptr);
    Tr->SetBeforeStart(nullptr);
    delete Q;
  }
}

// A new row posted straight to the server on a one-way cursor, from the first, a middle or the
// last row, kept as posted, given another key, deleted, or followed by a second one: the walk
// on lists each row once, numbered on, and two passes read again from the first row list the
// server's rows, a key filed in the pass that posted it (one the pass never met) hiding none.
TEST_F(OneWayMovesAndKeyReadsDbTest, APostedRowOfAOneWayCursorIsListedOnceEachPass) {
  enum TThen { AsPosted, KeyBefore, KeyAfter, Deleted, Second, Reopened };
  struct TCase {
    Integer From;
    Integer Key;
    TThen Then;
    const char* WalkOn;  // from the current row to the end
    const char* Server;
  } Cases[] = {
      {1, 7, AsPosted, "7:g,2:b,3:c,4:d,5:e,6:f,", "1:a,2:b,3:c,4:d,5:e,6:f,7:g,"},
      {3, 7, AsPosted, "7:g,4:d,5:e,6:f,", "1:a,2:b,3:c,4:d,5:e,6:f,7:g,"},
      {6, 7, AsPosted, "7:g,", "1:a,2:b,3:c,4:d,5:e,6:f,7:g,"},
      {3, 0, AsPosted, "0:g,4:d,5:e,6:f,", "0:g,1:a,2:b,3:c,4:d,5:e,6:f,"},
      {3, 7, KeyBefore, "0:g,4:d,5:e,6:f,", "0:g,1:a,2:b,3:c,4:d,5:e,6:f,"},
      {1, 7, KeyAfter, "9:g,2:b,3:c,4:d,5:e,6:f,", "1:a,2:b,3:c,4:d,5:e,6:f,9:g,"},
      {3, 7, Second, "8:h,4:d,5:e,6:f,", "1:a,2:b,3:c,4:d,5:e,6:f,7:g,8:h,"},
      {3, 7, Reopened, "1:a,2:b,3:c,4:d,5:e,6:f,7:g,", "1:a,2:b,3:c,4:d,5:e,6:f,7:g,"},
  };
  for (const bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "keys only") + ", from " +
                   std::to_string(C.From) + ", key " + std::to_string(C.Key) + ", case " +
                   std::to_string(C.Then));
      Reset();
      TDA_Query* Q = NewLive();
      Q->SetUnidirectional(true);
      Q->SetFetchWholeRows(WholeRows);
      Q->Open();
      for (Integer I = 1; I < C.From; ++I) Q->Next();
      ASSERT_EQ(Where(Q), std::to_string(C.From));
      const Integer Num = Q->RowNum();
      EXPECT_EQ(Raised([&] { rowwalks::Add(Q, C.Key, u"g"); }), NoException);
      EXPECT_EQ(Raised([&] {
                  if (C.Then == KeyBefore || C.Then == KeyAfter) {
                    Q->Edit();
                    Q->FieldByName(u"ID")->SetAsInteger(C.Then == KeyBefore ? 0 : 9);
                    Q->Post();
                  }
                  if (C.Then == Second) rowwalks::Add(Q, 8, u"h");
                  if (C.Then == Reopened) {
                    Q->Close();
                    Q->Open();
                  }
                }),
                NoException);
      std::string WalkOn, Numbers, Expected;
      Integer N = C.Then == Reopened ? 1 : Num + (C.Then == Second ? 2 : 1);
      for (; !Q->Eof(); Q->Next(), ++N) {
        WalkOn += rowwalks::Here(Q) + ",";
        Numbers += std::to_string(Q->RowNum()) + ",";
        Expected += std::to_string(N) + ",";
      }
      EXPECT_EQ(WalkOn, C.WalkOn);
      EXPECT_EQ(Numbers, Expected);
      EXPECT_EQ(Listed(Q), C.Server);
      EXPECT_EQ(Listed(Q), C.Server);
      delete Q;
    }
}

// A row posted straight to the server on a one-way cursor whose key is text, or two columns of
// different kinds: the fetch that reaches the server's copy knows it by its key as written by
// the dataset and by the server alike, and the row is listed once.
TEST_F(OneWayMovesAndKeyReadsDbTest, APostedRowWithATextOrTwoColumnKeyIsListedOnce) {
  struct TCase {
    const char* Table;
    const char16_t* Select;
    const char16_t* Keys;
    const char16_t* Insert;
  } Cases[] = {
      {"text key", u"SELECT K, NAME FROM MV ORDER BY K", u"MV.K",
       u"INSERT INTO MV (K, NAME) VALUES (:K, :NAME)"},
      {"two-column key", u"SELECT A, B, NAME FROM MC ORDER BY A, B", u"MC.A\r\nMC.B",
       u"INSERT INTO MC (A, B, NAME) VALUES (:A, :B, :NAME)"},
  };
  for (const bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Table) + (WholeRows ? ", whole rows" : ", keys only"));
      if (Tr->Started()) Tr->Rollback();
      Run(u"DELETE FROM MV");
      Run(u"DELETE FROM MC");
      for (const char16_t* K : {u"a", u"bb", u"c"}) {
        Run(u"INSERT INTO MV VALUES ('" + String(K) + u"', 'n')");
        Run(u"INSERT INTO MC VALUES (" + String(1, static_cast<char16_t>(u'0' + String(K).size())) +
            u", '" + String(K) + u"', 'n')");
      }
      Tr->Commit();
      TDA_Query* Q = NewQuery(C.Select);
      Q->KeyLinks()->SetText(C.Keys);
      Q->SetRequestLive(true);
      Q->GetInsertSQL()->SetText(C.Insert);
      Q->SetUnidirectional(true);
      Q->SetFetchWholeRows(WholeRows);
      Q->Open();
      Q->Append();
      if (std::string(C.Table) == "text key") {
        Q->FieldByName(u"K")->SetAsString(u"x");
      } else {
        Q->FieldByName(u"A")->SetAsInteger(9);
        Q->FieldByName(u"B")->SetAsString(u"x");
      }
      Q->FieldByName(u"NAME")->SetAsString(u"new");
      EXPECT_EQ(Raised([&] { Q->Post(); }), NoException);
      std::string WalkOn;
      for (; !Q->Eof(); Q->Next())
        WalkOn += StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()) + ",";
      EXPECT_EQ(WalkOn, "new,n,n,");
      std::string Again;
      for (Q->First(); !Q->Eof(); Q->Next())
        Again += StringToUtf8(Q->FieldByName(u"NAME")->GetAsString()) + ",";
      EXPECT_EQ(Again, "n,n,n,new,");
      delete Q;
    }
}

// From a row just posted straight to the server (appended after the first row, its server copy
// due at the end), with or without a filter hiding a row, whole rows or keys only: MoveBy(n) and
// a move to its row number land where n steps of Next land, the server's copy never counted.
TEST_F(OneWayMovesAndKeyReadsDbTest, MovesFromAPostedRowLandWhereStepsLand) {
  for (const bool WholeRows : {true, false})
    for (const bool Filtered : {false, true})
      for (const bool ByNumber : {false, true}) {
        SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "keys only") +
                     (Filtered ? ", filtered" : "") + (ByNumber ? ", by number" : ", by move"));
        const std::vector<std::string> After =
            Filtered ? std::vector<std::string>{"2", "4", "5", "6"}
                     : std::vector<std::string>{"2", "3", "4", "5", "6"};
        const auto Count = static_cast<Integer>(After.size());
        for (Integer n = 1; n <= Count + 1; ++n) {
          SCOPED_TRACE("by " + std::to_string(n));
          if (ByNumber && n > Count) break;
          Reset();
          TDA_Query* Q = NewLive();
          Q->SetUnidirectional(true);
          Q->SetFetchWholeRows(WholeRows);
          if (Filtered) {
            Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
              Accept = R->ByName(u"NAME")->GetAsString() != u"c";
            });
            Q->SetFiltered(true);
          }
          Q->Open();
          rowwalks::Add(Q, 7, u"g");
          ASSERT_EQ(Q->GetRecNo(), 2);
          Integer Moved = -1;
          EXPECT_EQ(Raised([&] {
                      if (ByNumber)
                        Q->SetRecNo(2 + n);
                      else
                        Moved = Q->MoveBy(n);
                    }),
                    NoException);
          if (!ByNumber) EXPECT_EQ(Moved, std::min(n, Count));
          if (n <= Count)
            EXPECT_EQ(Where(Q), After[n - 1]);
          else
            EXPECT_TRUE(Q->Eof());
          if (n <= Count) EXPECT_EQ(Q->GetRecNo(), 2 + n);
          std::string Rest;
          for (; !Q->Eof(); Q->Next()) Rest += Where(Q) + ",";
          EXPECT_EQ(Rest.find("7,"), std::string::npos) << Rest;
          delete Q;
        }
      }
}

// A posted row deleted straight away, before the cursor moves on, from the first, a middle or
// the last row: the rows walk on without it (nothing is left filed of it to trip over), and the
// rows read again are the six.
TEST_F(OneWayMovesAndKeyReadsDbTest, APostedRowDeletedBeforeTheCursorMovesOnIsGone) {
  for (const bool WholeRows : {true, false})
    for (const Integer From : {1, 3, 6}) {
      SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "keys only") + ", from " +
                   std::to_string(From));
      Reset();
      TDA_Query* Q = NewLive();
      Q->SetUnidirectional(true);
      Q->SetFetchWholeRows(WholeRows);
      Q->Open();
      for (Integer I = 1; I < From; ++I) Q->Next();
      rowwalks::Add(Q, 7, u"g");
      EXPECT_EQ(Raised([&] { Q->Delete(); }), NoException);
      std::string WalkOn;
      for (; !Q->Eof(); Q->Next()) WalkOn += Where(Q) + ",";
      EXPECT_EQ(WalkOn.find("7,"), std::string::npos) << WalkOn;
      EXPECT_EQ(Listed(Q), "1:a,2:b,3:c,4:d,5:e,6:f,");
      EXPECT_EQ(ServerRows(), "1:a,2:b,3:c,4:d,5:e,6:f,");
      delete Q;
    }
}

// A one-way cursor with a new row waiting in the cache, a delete waiting in it, or a filter
// hiding a row, read with whole rows or keys only: from the first row, MoveBy(n) and a move to
// row number n+1 land where n steps of Next land (past the end: at the end, answering the rows
// up to the last), two moves in a row add up, and a refresh keeping its row number stands on
// the row it stood on.
TEST_F(OneWayMovesAndKeyReadsDbTest, MovesFurtherOnLandWhereStepsLand) {
  enum TShape { NewRow, CachedDelete, Filtered, NewRowFiltered };
  for (const bool WholeRows : {true, false})
    for (const TShape Shape : {NewRow, CachedDelete, Filtered, NewRowFiltered}) {
      SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "keys only") + ", shape " +
                   std::to_string(Shape));
      Reset();
      TDA_Query* Q = NewLive();
      Q->SetUnidirectional(true);
      Q->SetCachedUpdates(true);
      Q->SetFetchWholeRows(WholeRows);
      if (Shape == Filtered || Shape == NewRowFiltered) {
        Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          Accept = R->ByName(u"NAME")->GetAsString() != u"c";
        });
        Q->SetFiltered(true);
      }
      Q->Open();
      if (Shape == NewRow || Shape == NewRowFiltered) rowwalks::Add(Q, 7, u"g");
      if (Shape == CachedDelete) {
        Q->Next();
        Q->Delete();
      }
      const std::vector<std::string> W = Walk(Q);
      ASSERT_GE(W.size(), 5u);
      const auto Count = static_cast<Integer>(W.size());
      for (Integer n = 1; n <= Count; ++n) {
        SCOPED_TRACE("by " + std::to_string(n));
        Q->First();
        Integer Moved = -1;
        EXPECT_EQ(Raised([&] { Moved = Q->MoveBy(n); }), NoException);
        EXPECT_EQ(Moved, std::min(n, Count - 1));
        EXPECT_EQ(Where(Q), n < Count ? W[n] : "eof");
        if (n < Count) EXPECT_EQ(Q->GetRecNo(), n + 1);
        if (n < Count) {
          Q->First();
          EXPECT_EQ(Raised([&] { Q->SetRecNo(n + 1); }), NoException);
          EXPECT_EQ(Where(Q), W[n]);
          EXPECT_EQ(Q->GetRecNo(), n + 1);
        }
      }
      Q->First();
      Q->MoveBy(2);
      EXPECT_EQ(Q->MoveBy(2), 2);
      EXPECT_EQ(Where(Q), W[4]);
      EXPECT_EQ(Q->GetRecNo(), 5);
      Q->SetRefreshAction(raKeepRowNum);
      for (const Integer At : {2, Count - 1}) {
        SCOPED_TRACE("refresh on row " + std::to_string(At + 1));
        Q->First();
        Q->MoveBy(At);
        ASSERT_EQ(Where(Q), W[At]);
        bool Result = false;
        EXPECT_EQ(Raised([&] { Result = Q->Refresh(); }), NoException);
        EXPECT_TRUE(Result);
        EXPECT_EQ(Where(Q), W[At]);
        EXPECT_EQ(Q->GetRecNo(), At + 1);
      }
      Q->CancelUpdates();
      delete Q;
    }
}

// A walk to the end that last meets the server's copy of a new row the cursor listed already
// (posted straight to the server, or applied from the cache with the transaction still open):
// the copy is passed by, and the dataset stands at its end with its rows behind it, not at the
// beginning of an empty dataset as well.
TEST_F(OneWayMovesAndKeyReadsDbTest, AWalkEndingOnAPassedByCopyIsNotEmpty) {
  for (const bool Cached : {false, true})
    for (const bool ByMove : {false, true}) {
      SCOPED_TRACE(std::string(Cached ? "applied from the cache" : "posted") +
                   (ByMove ? ", MoveBy past the end" : ", Next to the end"));
      Reset();
      TDA_Query* Q = NewLive();
      Q->SetUnidirectional(true);
      Q->SetCachedUpdates(Cached);
      Q->Open();
      rowwalks::Add(Q, 7, u"g");
      if (Cached) Q->ApplyUpdates();
      if (ByMove)
        Q->MoveBy(10);
      else
        while (!Q->Eof()) Q->Next();
      EXPECT_TRUE(Q->Eof());
      EXPECT_FALSE(Q->Bof());
      EXPECT_EQ(Q->GetRecNo(), 8);
      EXPECT_EQ(Listed(Q), "1:a,2:b,3:c,4:d,5:e,6:f,7:g,");
      delete Q;
    }
}

// The same walk from the first row, or from the last (the copy then met while its row is still
// listed): past the end the last row shown stays behind the dataset, as after a walk over the
// server's rows, and Prior steps back onto it with its number.
TEST_F(OneWayMovesAndKeyReadsDbTest, APassedByCopyAtTheEndLeavesTheLastRowShownBehind) {
  for (const bool Cached : {false, true})
    for (const Integer From : {1, 6}) {
      SCOPED_TRACE(std::string(Cached ? "applied from the cache" : "posted") + ", from " +
                   std::to_string(From));
      Reset();
      TDA_Query* Q = NewLive();
      Q->SetUnidirectional(true);
      Q->SetCachedUpdates(Cached);
      Q->Open();
      for (Integer I = 1; I < From; ++I) Q->Next();
      rowwalks::Add(Q, 7, u"g");
      if (Cached) Q->ApplyUpdates();
      std::string WalkOn;
      for (; !Q->Eof(); Q->Next()) WalkOn += rowwalks::Here(Q) + ",";
      EXPECT_EQ(WalkOn, From == 1 ? "7:g,2:b,3:c,4:d,5:e,6:f," : "7:g,");
      EXPECT_EQ(rowwalks::Here(Q), "eof");
      EXPECT_EQ(Q->GetRecNo(), 8);
      EXPECT_EQ(Raised([&] { Q->Prior(); }), NoException);
      EXPECT_EQ(rowwalks::Here(Q), From == 1 ? "6:f" : "7:g");
      EXPECT_EQ(Q->GetRecNo(), 7);
      EXPECT_EQ(Listed(Q), "1:a,2:b,3:c,4:d,5:e,6:f,7:g,");
      delete Q;
    }
}

}  // namespace
