// A cached master and its detail after an apply that left the transaction open. A new master row
// applied so is taken back only while no detail row written to the server stands under it, also
// one the detail's filter hides or one deleted since its own apply, or one the server holds under
// the row's earlier key that followed the row's key edit since; a master row deleted takes
// the detail's new rows under it along, applied ones too (as deletes the detail's next apply
// writes) whatever was changed in them since; and switching a cache off that cannot be switched
// off leaves the cache as it was. Each case reads the rows the server holds with a cursor of its
// own, in whole rows and in key mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "cached_counts.h"
#include "query_db_fixture.h"

namespace {

std::string Script() {
  return "CREATE TABLE MM (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"
         "CREATE TABLE MDN (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, N VARCHAR(20));"
         "CREATE TABLE MDK (ID INTEGER NOT NULL PRIMARY KEY,"
         "  MID INTEGER REFERENCES MM (ID), N VARCHAR(20));"
         "CREATE TABLE MDC (MID INTEGER NOT NULL, ID INTEGER NOT NULL, N VARCHAR(20),"
         "  PRIMARY KEY (MID, ID));"
         "CREATE TABLE MT (ID INTEGER NOT NULL PRIMARY KEY, K TIMESTAMP, N VARCHAR(20));"
         "CREATE TABLE MDT (ID INTEGER NOT NULL PRIMARY KEY, MK TIMESTAMP, N VARCHAR(20));"
         "CREATE TABLE MF (ID INTEGER NOT NULL PRIMARY KEY, K DOUBLE PRECISION, N VARCHAR(20));"
         "CREATE TABLE MDF (ID INTEGER NOT NULL PRIMARY KEY, MK DOUBLE PRECISION,"
         "  N VARCHAR(20));";
}

using testsupport::Counts;
using testsupport::TCounts;

bool Refused(const std::string& Msg) {
  return Msg.find(StringToUtf8(E_CannotCancelWithPostedDetails)) != std::string::npos;
}

class AppliedMasterRowsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  // The one number a count select gives, read in the test's transaction.
  Integer Count(const String& Sql) {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(Sql);
    S->Open();
    const Integer N = S->Fields()->ColumnAt(0)->GetAsInteger();
    delete S;
    return N;
  }
  // A live query of one table; with its filter on, rows named "hidden" are not shown.
  TDA_Query* Make(const String& T, const String& Cols, const String& Params, const String& Sets,
                  bool KeyMode) {
    TDA_Query* Q = NewQuery(u"SELECT " + Cols + u" FROM " + T + u" ORDER BY ID");
    Q->KeyLinks()->SetText(T + u".ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(!KeyMode);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + T + u" (" + Cols + u") VALUES (" + Params + u")");
    Q->GetEditSQL()->SetText(u"UPDATE " + T + u" SET " + Sets + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"N")->GetAsString() != u"hidden";
    });
    return Q;
  }
  // A cached master over MM and its detail over the given table, both open.
  void MakePair(const String& DetailTable, bool KeyMode, bool DetailCached) {
    M = Make(u"MM", u"ID, N", u":ID, :N", u"N = :N", KeyMode);
    M->SetCachedUpdates(true);
    D = Make(DetailTable, u"ID, MID, N", u":ID, :MID, :N", u"N = :N", KeyMode);
    D->MasterLinks()->SetText(u"MID=ID");
    D->SetCachedUpdates(DetailCached);
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
  }
  // A cached master over a table of (ID, K, N) and a cached detail over one of (ID, MK, N) that
  // links MK to the master row's K, both open.
  void MakeLinkPair(const String& Master, const String& Detail, bool KeyMode) {
    M = Make(Master, u"ID, K, N", u":ID, :K, :N", u"K = :K, N = :N", KeyMode);
    M->SetCachedUpdates(true);
    D = Make(Detail, u"ID, MK, N", u":ID, :MK, :N", u"MK = :MK, N = :N", KeyMode);
    D->MasterLinks()->SetText(u"MK=K");
    D->SetCachedUpdates(true);
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
  }
  // Master row 70 'm' stored with detail row 71 'd' under it, and the more rows the statements
  // given store; over them a cached master over MM and a cached detail over MDC that shows the
  // rows deleted in its cache (FilterDeletedRecords off), both open. The detail writes a row's
  // link value and finds it by the key the server holds it under (its earlier MID), also where
  // its key holds the link.
  void MakeShownDeletesPair(bool KeyMode, bool KeyHoldsLink,
                            std::initializer_list<const char16_t*> MoreRows = {}) {
    Clear();
    Run(u"INSERT INTO MM (ID, N) VALUES (70, 'm')");
    Run(u"INSERT INTO MDC (MID, ID, N) VALUES (70, 71, 'd')");
    for (const char16_t* Row : MoreRows) Run(Row);
    Tr->Commit();
    M = Make(u"MM", u"ID, N", u":ID, :N", u"ID = :ID, N = :N", KeyMode);
    M->SetCachedUpdates(true);
    D = Make(u"MDC", u"MID, ID, N", u":MID, :ID, :N", u"MID = :MID, N = :N", KeyMode);
    if (KeyHoldsLink) D->KeyLinks()->SetText(u"MDC.MID\r\nMDC.ID");
    D->GetEditSQL()->SetText(
        u"UPDATE MDC SET MID = :MID, N = :N WHERE MID = :OLD_MID AND ID = :OLD_ID");
    D->GetDeleteSQL()->SetText(u"DELETE FROM MDC WHERE MID = :OLD_MID AND ID = :OLD_ID");
    D->MasterLinks()->SetText(u"MID=ID");
    D->SetCachedUpdates(true);
    D->SetFilterDeletedRecords(false);
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
  }
  void FreePair() {
    delete D;
    delete M;
    D = M = nullptr;
  }
  void Clear() {
    Run(u"DELETE FROM MDK");
    Run(u"DELETE FROM MDN");
    Run(u"DELETE FROM MM");
    Run(u"DELETE FROM MDC");
    Run(u"DELETE FROM MDT");
    Run(u"DELETE FROM MT");
    Run(u"DELETE FROM MDF");
    Run(u"DELETE FROM MF");
    Tr->Commit();
  }
  static void Add(TDA_Query* Q, Integer Id, const String& Name) {
    Q->Append();
    Q->FieldByName(u"ID")->SetAsInteger(Id);
    Q->FieldByName(u"N")->SetAsString(Name);
    Q->Post();
  }
  TDA_Query* M = nullptr;
  TDA_Query* D = nullptr;
};

// A new master row applied in the open transaction, and a detail row under it: reverted, the
// master row is a delete the next apply writes, so the revert is refused while the detail row
// stands on the server, whether the detail's filter shows it or not, and also when the detail
// deleted it since its own apply (the delete is not written yet). A detail row whose delete is
// applied too, or a cached one never applied, lets the master row go; the cached one goes along,
// hidden or not.
TEST_F(AppliedMasterRowsDbTest, AnAppliedNewMasterRowOverDetailRowsOnTheServerIsNotReverted) {
  enum class TDetail {
    AppliedHidden,
    PostedHidden,
    DeletedSince,
    EditedSince,
    DeleteApplied,
    CachedHidden
  };
  struct TCase {
    const char* Name;
    TDetail Detail;
    bool OnServer;  // the detail row stands on the server when the master row is reverted
  } Cases[] = {
      {"an applied detail row the filter hides", TDetail::AppliedHidden, true},
      {"a detail row posted without a cache, hidden", TDetail::PostedHidden, true},
      {"an applied detail row deleted since", TDetail::DeletedSince, true},
      {"an applied detail row hidden by its edit since", TDetail::EditedSince, true},
      {"an applied detail row whose delete is applied too", TDetail::DeleteApplied, false},
      {"a cached detail row the filter hides", TDetail::CachedHidden, false},
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      MakePair(u"MDN", KeyMode, C.Detail != TDetail::PostedHidden);
      D->SetFiltered(true);
      Add(M, 70, u"new");
      M->ApplyUpdates();
      const bool Hidden = C.Detail == TDetail::AppliedHidden || C.Detail == TDetail::PostedHidden ||
                          C.Detail == TDetail::CachedHidden;
      Add(D, 71, Hidden ? u"hidden" : u"d");
      if (C.Detail == TDetail::AppliedHidden || C.Detail == TDetail::DeletedSince ||
          C.Detail == TDetail::EditedSince || C.Detail == TDetail::DeleteApplied)
        D->ApplyUpdates();
      if (C.Detail == TDetail::EditedSince) {
        D->Edit();
        D->FieldByName(u"N")->SetAsString(u"hidden");
        D->Post();
      }
      if (C.Detail == TDetail::DeletedSince || C.Detail == TDetail::DeleteApplied) D->Delete();
      if (C.Detail == TDetail::DeleteApplied) D->ApplyUpdates();
      ASSERT_TRUE(D->IsEmpty(1)) << "the detail row is shown";
      const TCounts Before = Counts(D);
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->RevertRecord(); }));
      if (C.OnServer) {
        EXPECT_TRUE(Refused(Msg)) << Msg;
        EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 70);
        EXPECT_EQ(Counts(D), Before) << "the detail's cache changed under a refused revert";
      } else {
        EXPECT_EQ(Msg, "(no exception)");
        EXPECT_TRUE(M->IsEmpty(1)) << "the reverted row is still shown";
        EXPECT_FALSE(D->GetUpdatesPending()) << "the detail's row stayed under a row taken back";
      }
      if (D->GetCachedUpdates() && D->GetUpdatesPending()) D->ApplyUpdates();
      M->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), C.OnServer ? 1 : 0);
      const bool DetailStays = C.Detail == TDetail::AppliedHidden ||
                               C.Detail == TDetail::PostedHidden ||
                               C.Detail == TDetail::EditedSince;
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"), DetailStays ? 1 : 0);
      Tr->Commit();
      FreePair();
    }
}

// A master row deleted takes the detail's new rows under it along. A detail row inserted and
// applied in the open transaction goes as a delete the next apply writes, also when it was
// changed since its apply (that change goes first): kept, it stood on the server under no master
// row, or with a foreign key the master's delete failed on every apply. That holds too for a row
// that followed its master row's new key in the cache: the server still holds it under the old
// key, which the master's delete takes away. A detail row whose change since is applied too holds
// nothing a revert takes back (it counts as an applied edit) and stays, as a stored row does.
TEST_F(AppliedMasterRowsDbTest, AMasterDeleteTakesTheDetailsAppliedNewRowsAlong) {
  enum class TSince { Nothing, Edited, KeyEdited, Hidden, EditApplied, MasterKeyEdited };
  struct TCase {
    const char* Name;
    TSince Since;
    bool ForeignKey;
    Integer DetailRowsLeft;  // once both are applied and committed
  } Cases[] = {
      {"an applied detail row", TSince::Nothing, false, 0},
      {"an applied detail row edited since", TSince::Edited, false, 0},
      {"an applied detail row edited since, foreign key", TSince::Edited, true, 0},
      {"an applied detail row with its key edited since", TSince::KeyEdited, false, 0},
      {"an applied detail row the filter hides since", TSince::Hidden, false, 0},
      {"an applied detail row the filter hides since, foreign key", TSince::Hidden, true, 0},
      {"an applied detail row whose edit since is applied", TSince::EditApplied, false, 1},
      {"an applied detail row that followed its master's key edit", TSince::MasterKeyEdited,
       false, 0},
      {"an applied detail row that followed its master's key edit, foreign key",
       TSince::MasterKeyEdited, true, 0},
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MM VALUES (10, 'a')");
      Run(u"INSERT INTO MM VALUES (20, 'b')");
      Tr->Commit();
      const String T = C.ForeignKey ? u"MDK" : u"MDN";
      MakePair(T, KeyMode, true);
      D->GetEditSQL()->SetText(u"UPDATE " + T + u" SET ID = :ID, N = :N WHERE ID = :OLD_ID");
      D->SetFiltered(true);
      Add(D, 11, u"d");
      D->ApplyUpdates();
      if (C.Since == TSince::MasterKeyEdited) {
        M->GetEditSQL()->SetText(u"UPDATE MM SET ID = :ID, N = :N WHERE ID = :OLD_ID");
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(15);
        M->Post();
        ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 15);
        ASSERT_FALSE(D->IsEmpty(1)) << "the detail row did not follow the master's new key";
        ASSERT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 15);
      } else if (C.Since != TSince::Nothing) {
        D->Edit();
        D->FieldByName(u"N")->SetAsString(C.Since == TSince::Hidden ? u"hidden" : u"e");
        if (C.Since == TSince::KeyEdited) D->FieldByName(u"ID")->SetAsInteger(12);
        D->Post();
      }
      if (C.Since == TSince::EditApplied) D->ApplyUpdates();
      ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(),
                C.Since == TSince::MasterKeyEdited ? 15 : 10);
      M->Delete();
      ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 20);
      EXPECT_TRUE(D->IsEmpty(1));
      D->ApplyUpdates();
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->ApplyUpdates(); })), "(no exception)");
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + T), C.DetailRowsLeft);
      Tr->Commit();
      FreePair();
    }
}

// Switching a master's cache off discards its changes; one of them a new row with detail rows
// written under it is refused (CancelUpdates), and the switch with it. The cache is then as it
// was: a row the last apply skipped is still skipped, so the next apply passes it by rather than
// writing it again.
TEST_F(AppliedMasterRowsDbTest, ASwitchOffThatIsRefusedLeavesTheSkippedRowsSkipped) {
  for (bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode ? "key mode" : "whole rows");
    Clear();
    Run(u"INSERT INTO MM VALUES (10, 'a')");
    Tr->Commit();
    MakePair(u"MDN", KeyMode, false);
    int Errors = 0;
    M->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      ++Errors;
      A = uacSkip;
    });
    Add(M, 10, u"dup");  // the server holds ID 10 already: skipped
    M->ApplyUpdates();
    ASSERT_EQ(Errors, 1);
    ASSERT_EQ(Counts(M), (TCounts{0, 0, 0, 1, 0, 1, 0, 0, 0}));
    M->Append();
    M->FieldByName(u"ID")->SetAsInteger(70);
    M->FieldByName(u"N")->SetAsString(u"new");
    Add(D, 71, u"d");  // posted to the server under the new row
    M->Post();
    bool Asked = false;
    M->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) { Asked = Discard = true; });
    const std::string Msg =
        StringToUtf8(testsupport::MessageOf([&] { M->SetCachedUpdates(false); }));
    EXPECT_TRUE(Asked);
    EXPECT_TRUE(Refused(Msg)) << Msg;
    EXPECT_TRUE(M->GetCachedUpdates());
    EXPECT_EQ(Counts(M), (TCounts{0, 0, 0, 2, 0, 1, 0, 0, 0}));
    // The next apply writes the new row and passes the skipped one by.
    M->ApplyUpdates();
    EXPECT_EQ(Errors, 1) << "the skipped row was written again";
    EXPECT_EQ(Counts(M), (TCounts{0, 0, 0, 2, 1, 1, 0, 0, 0}));
    FreePair();
    Tr->Rollback();
  }
}

// Switching cached updates off with an applied key edit, edit, delete and insert waiting for the
// transaction's end (and a key edit since, discarded): the rows show what the apply wrote, and
// from then on the transaction's end treats them as writes posted without a cache: a commit keeps
// them, a rollback (retaining or not) takes them back and the rows read again show the server's.
TEST_F(AppliedMasterRowsDbTest, SwitchingCachedUpdatesOffLeavesTheAppliedRowsToTheTransaction) {
  const auto Shown = [](TDA_Query* Q) {
    std::map<Integer, std::string> R;
    for (Q->First(); !Q->Eof(); Q->Next())
      R[Q->FieldByName(u"ID")->GetAsInteger()] += StringToUtf8(Q->FieldByName(u"N")->GetAsString());
    std::string S;
    for (const auto& [K, V] : R) S += std::to_string(K) + "=" + V + " ";
    return S;
  };
  const auto GoTo = [](TDA_Query* Q, Integer Id) {
    for (Q->First(); !Q->Eof(); Q->Next())
      if (Q->FieldByName(u"ID")->GetAsInteger() == Id) return;
    FAIL() << "no row " << Id;
  };
  enum class TEnd { Commit, Rollback, RollbackRetaining, ChangedSinceCommit };
  const std::string Applied = "2=e 4=n4 5=i 11=k ", Seeded = "1=n1 2=n2 3=n3 4=n4 ";
  for (bool KeyMode : {false, true})
    for (bool Closed : {false, true})
      for (TEnd End :
           {TEnd::Commit, TEnd::Rollback, TEnd::RollbackRetaining, TEnd::ChangedSinceCommit}) {
        SCOPED_TRACE(std::string(KeyMode ? "key mode" : "whole rows") + ", end " +
                     std::to_string(int(End)) + (Closed ? ", switched off closed" : ""));
        Clear();
        for (int i = 1; i <= 4; ++i)
          Run(u"INSERT INTO MM VALUES (" + IntToStr(i) + u", 'n" + IntToStr(i) + u"')");
        Tr->Commit();
        M = Make(u"MM", u"ID, N", u":ID, :N", u"ID = :ID, N = :N", KeyMode);
        M->SetCachedUpdates(true);
        M->Open();
        GoTo(M, 1);
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(11);
        M->FieldByName(u"N")->SetAsString(u"k");
        M->Post();
        GoTo(M, 2);
        M->Edit();
        M->FieldByName(u"N")->SetAsString(u"e");
        M->Post();
        GoTo(M, 3);
        M->Delete();
        Add(M, 5, u"i");
        M->ApplyUpdates();
        bool Asked = false;
        M->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) { Asked = Discard = true; });
        if (End == TEnd::ChangedSinceCommit) {
          GoTo(M, 11);
          M->Edit();
          M->FieldByName(u"ID")->SetAsInteger(12);
          M->Post();
        }
        if (Closed) M->Close();
        M->SetCachedUpdates(false);
        if (Closed) M->Open();
        EXPECT_EQ(Asked, End == TEnd::ChangedSinceCommit);
        EXPECT_EQ(Shown(M), Applied);
        EXPECT_EQ(Counts(M), TCounts{});
        switch (End) {
          case TEnd::Commit:
          case TEnd::ChangedSinceCommit:
            Tr->Commit();
            if (!M->Active()) M->Open();
            EXPECT_EQ(Shown(M), Applied);
            M->Refresh();
            EXPECT_EQ(Shown(M), Applied);
            break;
          case TEnd::Rollback:
            Tr->Rollback();
            if (!M->Active()) M->Open();
            EXPECT_EQ(Shown(M), Seeded);
            break;
          case TEnd::RollbackRetaining:
            Tr->RollbackRetaining();
            M->Refresh();
            EXPECT_EQ(Shown(M), Seeded);
            break;
        }
        EXPECT_EQ(Counts(M), TCounts{});
        EXPECT_FALSE(M->GetUpdatesPending());
        delete M;
        M = nullptr;
        if (Tr->Started()) Tr->Rollback();
      }
}

// A stored detail row moved under a new master row by a cached edit not yet applied stands on the
// server under its old master row (also when an earlier edit of it is applied in the open
// transaction): taking the new master row back (RevertRecord, applied in the open transaction or
// not, or CancelUpdates) is not refused over it, and the moved row goes back to its old master row
// with it. Before, the take-back was refused as if the row were written under the new master row.
TEST_F(AppliedMasterRowsDbTest,
       ADetailRowMovedUnderANewMasterRowInTheCacheDoesNotRefuseItsTakeBack) {
  struct TCase {
    const char* Name;
    bool MasterApplied;
    bool Cancel;
    bool DetailApplied;  // the detail row's edit of its name is applied before the move
  } Cases[] = {
      {"a cached new master row reverted", false, false, false},
      {"a cached new master row cancelled", false, true, false},
      {"an applied new master row reverted", true, false, false},
      {"an applied new master row reverted, the row's earlier edit applied", true, false, true},
      {"a cached new master row cancelled, the row's earlier edit applied", false, true, true},
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MM VALUES (10, 'a')");
      Run(u"INSERT INTO MDN VALUES (21, 10, 'x')");
      Tr->Commit();
      MakePair(u"MDN", KeyMode, true);
      D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
      Add(M, 70, u"new");
      if (C.MasterApplied) M->ApplyUpdates();
      M->First();
      ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 10);
      ASSERT_FALSE(D->IsEmpty(1));
      if (C.DetailApplied) {
        D->Edit();
        D->FieldByName(u"N")->SetAsString(u"y");
        D->Post();
        D->ApplyUpdates();
      }
      D->Edit();
      D->FieldByName(u"MID")->SetAsInteger(70);
      D->Post();
      M->Last();
      ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 70);
      ASSERT_FALSE(D->IsEmpty(1)) << "the moved row is shown under the new master row";
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
        if (C.Cancel)
          M->CancelUpdates();
        else
          M->RevertRecord();
      }));
      EXPECT_EQ(Msg, "(no exception)");
      if (D->GetUpdatesPending()) D->ApplyUpdates();
      if (M->GetUpdatesPending()) M->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 10"), 1);
      Tr->Commit();
      FreePair();
    }
}


// A detail row applied under a cached new master row, whose key the user then edits: the row
// follows the new key in the detail's cache, but the server holds it under the key it was
// applied by, the row's own earlier key. It stands on the server under that very master row, so
// the row's take-back is refused as before the key edit: let through, the master row was never
// written and the detail row was committed under a key no master row has. The refused row keeps
// its new key, and the applies write both rows under it.
TEST_F(AppliedMasterRowsDbTest,
       AnAppliedDetailRowThatFollowedItsNewMasterRowsKeyRefusesItsTakeBack) {
  struct TCase {
    const char* Name;
    bool Cancel;  // CancelUpdates of the master (else RevertRecord)
  } Cases[] = {
      {"the new master row reverted", false},
      {"the master's updates cancelled", true},
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      MakePair(u"MDN", KeyMode, true);
      D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
      Add(M, 70, u"new");
      Add(D, 71, u"d");
      D->ApplyUpdates();
      ASSERT_TRUE(Refused(StringToUtf8(testsupport::MessageOf([&] { M->RevertRecord(); }))))
          << "refused before the key edit";
      M->Edit();
      M->FieldByName(u"ID")->SetAsInteger(72);
      M->Post();
      ASSERT_FALSE(D->IsEmpty(1)) << "the detail row did not follow the new key";
      ASSERT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 72);
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
        if (C.Cancel)
          M->CancelUpdates();
        else
          M->RevertRecord();
      }));
      EXPECT_TRUE(Refused(Msg)) << Msg;
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 72) << "the master row was taken back";
      if (D->GetUpdatesPending()) D->ApplyUpdates();
      if (M->GetUpdatesPending()) M->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 72"), 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 72"), 1);
      Tr->Commit();
      FreePair();
    }
}

// The detail row that followed its new master row's key stays that row's through the steps
// between the key edit and the take-back: the detail closed (its cache is looked at, the server
// knows the row by the earlier key only), read again, closed and opened, committed (the row
// committed under the earlier key, its edit pending), carried along by a second key edit, or
// applied (the server holds it under the new key then). A rollback makes it a new row not on the
// server, which goes with the master row. A row the user's own edit had moved under the new
// master row from a stored one follows its key edit too, but stands on the server under that
// other row: it refuses nothing and goes back there.
TEST_F(AppliedMasterRowsDbTest, AFollowedDetailRowStaysItsNewMasterRowsThroughTheStepsBetween) {
  enum class TStep {
    Close,         // the detail closed
    Refresh,       // the detail read again
    Reopen,        // the detail closed and opened
    Commit,        // the transaction committed
    CommitClosed,  // committed, the detail closed
    KeyAgain,      // a second key edit of the master row
    Apply,         // the detail's apply
    Rollback,      // the transaction rolled back
    RollbackStored,  // committed under the earlier key, its edit applied, then rolled back
    Moved,         // a stored row moved under the new master row by the user's edit
    OtherRow       // the detail closed, another new master row taken back
  };
  struct TCase {
    const char* Name;
    TStep Step;
    bool Refused;
    bool DetailFirst;  // the detail's apply before the master's (else after)
  } Cases[] = {
      {"the detail closed", TStep::Close, true, false},
      {"the detail read again", TStep::Refresh, true, true},
      {"the detail closed and opened", TStep::Reopen, true, false},
      {"the transaction committed", TStep::Commit, true, true},
      {"the transaction committed, the detail closed", TStep::CommitClosed, true, false},
      {"a second key edit", TStep::KeyAgain, true, false},
      {"the detail's edit applied", TStep::Apply, true, false},
      {"the transaction rolled back", TStep::Rollback, false, false},
      {"a committed row's applied edit rolled back", TStep::RollbackStored, true, false},
      {"a stored row moved under the new row by the user", TStep::Moved, false, true},
      {"the detail closed, another new master row", TStep::OtherRow, false, false},
  };
  for (bool KeyMode : {false, true})
    for (bool Cancel : {false, true})
      for (const TCase& C : Cases) {
        // CancelUpdates would take the followed row's own master row back too (refused as in
        // the cases before): the other row alone is reverted.
        if (C.Step == TStep::OtherRow && Cancel) continue;
        SCOPED_TRACE(std::string(C.Name) + (Cancel ? ", cancelled" : ", reverted") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        if (C.Step == TStep::Moved) {
          Run(u"INSERT INTO MM VALUES (60, 'stored')");
          Run(u"INSERT INTO MDN VALUES (61, 60, 'd')");
          Tr->Commit();
        }
        MakePair(u"MDN", KeyMode, true);
        D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
        Add(M, 70, u"new");
        if (C.Step == TStep::Moved) {
          M->First();
          ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 60);
          ASSERT_FALSE(D->IsEmpty(1));
          D->Edit();
          D->FieldByName(u"MID")->SetAsInteger(70);
          D->Post();
          ASSERT_TRUE(M->Locate(u"ID", Variant(70), {}));
        } else {
          Add(D, 71, u"d");
          D->ApplyUpdates();
        }
        if (C.Step == TStep::RollbackStored) {
          // The detail row committed under the new master row's key, the master row still
          // new in its cache; then an edit of the row applied.
          Tr->Commit();
          if (!M->Active()) M->Open();
          ASSERT_TRUE(M->Locate(u"ID", Variant(70), {}));
          if (!D->Active()) D->Open();
          ASSERT_FALSE(D->IsEmpty(1));
          D->Edit();
          D->FieldByName(u"N")->SetAsString(u"e");
          D->Post();
          D->ApplyUpdates();
        }
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(72);
        M->Post();
        ASSERT_FALSE(D->IsEmpty(1)) << "the detail row did not follow the new key";
        Integer Key = 72;
        switch (C.Step) {
          case TStep::Close:
            D->Close();
            break;
          case TStep::Refresh:
            D->Refresh();
            break;
          case TStep::Reopen:
            D->Close();
            D->Open();
            break;
          case TStep::Commit:
          case TStep::CommitClosed:
            // The commit closes the datasets: they keep their caches, and are opened again
            // (the detail left closed in the one case).
            Tr->Commit();
            if (!M->Active()) M->Open();
            ASSERT_TRUE(M->Locate(u"ID", Variant(72), {}));
            if (C.Step == TStep::Commit && !D->Active()) D->Open();
            if (C.Step == TStep::CommitClosed) D->Close();
            break;
          case TStep::KeyAgain:
            M->Edit();
            M->FieldByName(u"ID")->SetAsInteger(Key = 74);
            M->Post();
            break;
          case TStep::Apply:
            D->ApplyUpdates();
            break;
          case TStep::Rollback:
          case TStep::RollbackStored:
            Tr->Rollback();
            if (!M->Active()) M->Open();
            ASSERT_TRUE(M->Locate(u"ID", Variant(72), {}));
            if (!D->Active()) D->Open();
            break;
          case TStep::Moved:
            break;
          case TStep::OtherRow:
            D->Close();
            Add(M, Key = 80, u"other");
            break;
        }
        ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), Key);
        if (D->Active() && C.Step != TStep::OtherRow) {
          ASSERT_FALSE(D->IsEmpty(1)) << "the detail row left the master row";
          EXPECT_EQ(D->FieldByName(u"MID")->GetAsInteger(), Key);
        }
        const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
          if (Cancel)
            M->CancelUpdates();
          else
            M->RevertRecord();
        }));
        if (C.Refused) {
          EXPECT_TRUE(Refused(Msg)) << Msg;
          EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), Key) << "the master row was taken back";
        } else {
          EXPECT_EQ(Msg, "(no exception)");
        }
        if (C.DetailFirst && D->GetUpdatesPending()) D->ApplyUpdates();
        if (M->GetUpdatesPending()) M->ApplyUpdates();
        if (D->GetUpdatesPending()) D->ApplyUpdates();
        Tr->Commit();
        if (C.Refused) {
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = " + IntToStr(Key)), 1);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = " + IntToStr(Key)), 1);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"), 1);
        } else if (C.Step == TStep::OtherRow) {
          // The other row goes; the followed row stays with its own master row.
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), 1);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 72"), 1);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 72"), 1);
        } else {
          // Nothing of the new master row; the moved row back under its stored master row.
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), C.Step == TStep::Moved ? 1 : 0);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"), C.Step == TStep::Moved ? 1 : 0);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 60"),
                    C.Step == TStep::Moved ? 1 : 0);
        }
        Tr->Commit();
        FreePair();
      }
}

// The followed row among the detail's other rows and states: hidden by the detail's filter, one
// of several applied rows beside a cached new one, deleted in the detail's cache after the key
// edit (the server still holds it under the row's earlier key until the detail's delete is
// written), the detail open or closed. Each refuses the new master row's take-back, as
// the row did before the key edit; the applies then leave no detail row under a key no master
// row has. The detail's own RevertRecord or CancelUpdates takes the row back to the server's
// record under the earlier key: it names the new key no longer and refuses nothing.
TEST_F(AppliedMasterRowsDbTest, AFollowedDetailRowAmongItsOtherRowsAndStatesRefusesTheTakeBack) {
  enum class TKind { Hidden, Several, DeletedAfter, DetailRevert, DetailCancel, Moved };
  struct TCase {
    const char* Name;
    TKind Kind;
    bool Closed;   // the detail closed for the take-back
    bool Refused;
  } Cases[] = {
      {"hidden by the filter", TKind::Hidden, false, true},
      {"hidden by the filter, the detail closed", TKind::Hidden, true, true},
      {"one of several rows", TKind::Several, false, true},
      {"one of several rows, the detail closed", TKind::Several, true, true},
      {"deleted after the key edit", TKind::DeletedAfter, false, true},
      {"deleted after the key edit, the detail closed", TKind::DeletedAfter, true, true},
      {"the detail's RevertRecord of the row", TKind::DetailRevert, false, false},
      {"the detail's CancelUpdates", TKind::DetailCancel, false, false},
      {"a stored row moved under it by the user, the detail closed", TKind::Moved, true, false},
  };
  for (bool KeyMode : {false, true})
    for (bool Cancel : {false, true})
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (Cancel ? ", cancelled" : ", reverted") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        MakePair(u"MDN", KeyMode, true);
        D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
        Add(M, 70, C.Kind == TKind::Hidden ? u"hidden" : u"new");
        if (C.Kind == TKind::Moved) {
          // The row stands on the server under the stored master row 60; the user's edit moves
          // it under the new row, whose key edit it then follows.
          Run(u"INSERT INTO MM VALUES (60, 'stored')");
          Run(u"INSERT INTO MDN VALUES (61, 60, 'd')");
          M->Refresh();
          ASSERT_TRUE(M->Locate(u"ID", Variant(60), {}));
          ASSERT_FALSE(D->IsEmpty(1));
          D->Edit();
          D->FieldByName(u"MID")->SetAsInteger(70);
          D->Post();
          ASSERT_TRUE(M->Locate(u"ID", Variant(70), {}));
        } else {
          Add(D, 71, C.Kind == TKind::Hidden ? u"hidden" : u"d");
          if (C.Kind == TKind::Several) Add(D, 73, u"e");
          D->ApplyUpdates();
        }
        if (C.Kind == TKind::Several) Add(D, 75, u"cached");
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(72);
        M->Post();
        switch (C.Kind) {
          case TKind::Hidden:
            D->SetFiltered(true);
            ASSERT_TRUE(D->IsEmpty(1)) << "the filter shows the row";
            break;
          case TKind::DeletedAfter:
            ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
            ASSERT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 72);
            D->Delete();
            break;
          case TKind::DetailRevert:
            ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
            D->RevertRecord();
            break;
          case TKind::DetailCancel: D->CancelUpdates(); break;
          default: break;
        }
        if (C.Closed) D->Close();
        const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
          if (Cancel)
            M->CancelUpdates();
          else
            M->RevertRecord();
        }));
        if (C.Refused) {
          EXPECT_TRUE(Refused(Msg)) << Msg;
          EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 72) << "the master row was taken back";
        } else {
          EXPECT_EQ(Msg, "(no exception)");
        }
        if (M->GetUpdatesPending()) M->ApplyUpdates();
        if (!D->Active()) D->Open();
        if (D->GetUpdatesPending()) D->ApplyUpdates();
        Tr->Commit();
        if (C.Refused) {
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 72"), 1);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID <> 72"), 0)
              << "a detail row under a key no master row has";
          const bool Deleted = C.Kind == TKind::DeletedAfter;
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 71"), Deleted ? 0 : 1);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"),
                    C.Kind == TKind::Several ? 3 : Deleted ? 0 : 1);
        } else if (C.Kind == TKind::Moved) {
          // The moved row back under its stored master row, nothing of the new one.
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), 1);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 60"), 1);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"), 1);
        } else {
          // The row's server record under the earlier key is all that is left.
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), 0);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 70"), 1);
        }
        Tr->Commit();
        FreePair();
      }
}

// A detail row applied under a cached new master row and then deleted in the detail's cache
// stands on the server under that row until the delete is written: the row's take-back is
// refused. A key edit of the master row between the delete and the take-back changes nothing
// on the server, which holds the row under the key the master row had: the take-back is refused
// all the same, the detail open or closed, whether the row was deleted before the key edit or
// between two of them. Let through, the master row is never written while the server holds the
// detail row under a key it had, as a row not deleted that followed the key edit refuses it.
TEST_F(AppliedMasterRowsDbTest, ADeletedDetailRowRefusesItsNewMasterRowsTakeBackAfterAKeyEdit) {
  struct TCase {
    const char* Name;
    bool DeleteBetween;  // deleted between two key edits (else before the only one)
    bool Closed;         // the detail closed for the take-back
  } Cases[] = {
      {"deleted before the key edit", false, false},
      {"deleted before the key edit, the detail closed", false, true},
      {"deleted between two key edits", true, false},
      {"deleted between two key edits, the detail closed", true, true},
  };
  for (bool KeyMode : {false, true})
    for (bool Cancel : {false, true})
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (Cancel ? ", cancelled" : ", reverted") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        MakePair(u"MDN", KeyMode, true);
        D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
        Add(M, 70, u"new");
        Add(D, 71, u"d");
        D->ApplyUpdates();
        Integer Key = 72;
        if (C.DeleteBetween) {
          M->Edit();
          M->FieldByName(u"ID")->SetAsInteger(72);
          M->Post();
          Key = 74;
        }
        ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
        D->Delete();
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(Key);
        M->Post();
        if (C.Closed) D->Close();
        const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
          if (Cancel)
            M->CancelUpdates();
          else
            M->RevertRecord();
        }));
        EXPECT_TRUE(Refused(Msg)) << Msg;
        EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), Key) << "the master row was taken back";
        if (M->GetUpdatesPending()) M->ApplyUpdates();
        if (!D->Active()) D->Open();
        if (D->GetUpdatesPending()) D->ApplyUpdates();
        Tr->Commit();
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = " + IntToStr(Key)), 1);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"), 0);
        Tr->Commit();
        FreePair();
      }
}

// The detail closed (its grid put away) does not take its rows off the server: a new master row,
// applied in the open transaction or not, is not taken back while a closed detail has rows
// written under it, applied from its cache or posted without one. Passed by, the take-back went
// through, and the detail row was committed without its master row.
TEST_F(AppliedMasterRowsDbTest, AClosedDetailsRowsOnTheServerRefuseTheTakeBackOfTheirMasterRow) {
  struct TCase {
    const char* Name;
    bool MasterApplied;  // the new master row is applied in the open transaction (else cached)
    bool DetailCached;   // the detail row is applied from its cache (else posted without one)
    bool Cancel;         // CancelUpdates of the master (else RevertRecord)
  } Cases[] = {
      {"a cached new master row reverted, an applied detail row", false, true, false},
      {"a cached new master row reverted, a posted detail row", false, false, false},
      {"a cached new master row cancelled, an applied detail row", false, true, true},
      {"a cached new master row cancelled, a posted detail row", false, false, true},
      {"an applied new master row reverted, an applied detail row", true, true, false},
      {"an applied new master row reverted, a posted detail row", true, false, false},
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      MakePair(u"MDN", KeyMode, C.DetailCached);
      Add(M, 70, u"new");
      if (C.MasterApplied) M->ApplyUpdates();
      Add(D, 71, u"d");
      if (C.DetailCached) D->ApplyUpdates();
      D->Close();
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
        if (C.Cancel)
          M->CancelUpdates();
        else
          M->RevertRecord();
      }));
      EXPECT_TRUE(Refused(Msg)) << Msg;
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 70) << "the master row was taken back";
      if (M->GetUpdatesPending()) M->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"), 1);
      Tr->Commit();
      FreePair();
    }
}

// A new master row applied in the open transaction, its detail rows applied under it, then the
// row's key edited (the rows follow it in the detail's cache) and the detail applied (the server
// holds them under the new key). Taking the key edit back gives the master row its applied
// insert again, and every such detail row follows it back, as the next apply writes: also while
// the master stands on another row (the rows wait off the detail's buffer), and after the
// detail was read again.
TEST_F(AppliedMasterRowsDbTest, DetailRowsAppliedUnderAMasterKeyEditFollowItsTakeBack) {
  struct TCase {
    const char* Name;
    bool Refresh;      // the detail read again after the two rows were posted
    bool OtherRow;     // the master on another row for the detail's apply and the take-back
    bool Cancel;       // CancelUpdates of the master (else RevertRecord of the row)
  } Cases[] = {
      {"reverted on the row", false, false, false},
      {"cancelled on the row", false, false, true},
      {"cancelled on the row, the detail read again", true, false, true},
      {"cancelled from another row", false, true, true},
      {"cancelled from another row, the detail read again", true, true, true},
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MM VALUES (10, 'stored')");
      Tr->Commit();
      MakePair(u"MDN", KeyMode, true);
      D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
      Add(M, 123, u"new");
      Add(D, 147, u"a");
      Add(D, 115, u"b");
      if (C.Refresh) D->Refresh();
      M->ApplyUpdates();
      D->ApplyUpdates();
      M->Edit();
      M->FieldByName(u"ID")->SetAsInteger(230);
      M->Post();
      ASSERT_EQ(D->RecordCount(), 2) << "the detail rows did not follow the new key";
      if (C.OtherRow) {
        M->First();
        ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 10);
      }
      D->ApplyUpdates();
      ASSERT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 230"), 2);
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
        if (C.Cancel)
          M->CancelUpdates();
        else
          M->RevertRecord();
      }));
      EXPECT_EQ(Msg, "(no exception)");
      ASSERT_TRUE(M->Locate(u"ID", Variant(123), {})) << "the master row is back at its key";
      std::vector<Integer> Shown;
      for (D->First(); !D->Eof(); D->Next()) {
        EXPECT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 123);
        Shown.push_back(D->FieldByName(u"ID")->GetAsInteger());
      }
      std::sort(Shown.begin(), Shown.end());
      EXPECT_EQ(Shown, (std::vector<Integer>{115, 147})) << "the rows under the row taken back";
      if (M->GetUpdatesPending()) M->ApplyUpdates();
      if (D->GetUpdatesPending()) D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 123"), 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 123"), 2);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 230"), 0)
          << "a detail row left under no master row";
      Tr->Commit();
      FreePair();
    }
}

// A closed detail refuses only for rows the server holds under the row: one deleted again before
// the detail closed, or one written under another master row, lets the new row go, also when it
// is reverted by CancelUpdates, and the server keeps the rest as it was.
TEST_F(AppliedMasterRowsDbTest, AClosedDetailWithNoRowOnTheServerUnderTheRowLetsItGo) {
  struct TCase {
    const char* Name;
    bool DetailCached;
    bool UnderOther;  // the detail row stands under the stored master row 60 (else deleted again)
    bool Cancel;
  } Cases[] = {
      {"a posted detail row deleted again, reverted", false, false, false},
      {"an applied detail row whose delete is applied, cancelled", true, false, true},
      {"a posted detail row under another master row, reverted", false, true, false},
      {"an applied detail row under another master row, cancelled", true, true, true},
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MM VALUES (60, 'stored')");
      Tr->Commit();
      MakePair(u"MDN", KeyMode, C.DetailCached);
      Add(M, 70, u"new");
      if (C.UnderOther) M->First();
      ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), C.UnderOther ? 60 : 70);
      Add(D, 71, u"d");
      if (C.DetailCached) D->ApplyUpdates();
      if (!C.UnderOther) {
        D->Delete();
        if (C.DetailCached) D->ApplyUpdates();
      }
      D->Close();
      if (C.UnderOther) M->Last();
      ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 70);
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
        if (C.Cancel)
          M->CancelUpdates();
        else
          M->RevertRecord();
      }));
      EXPECT_EQ(Msg, "(no exception)");
      if (M->GetUpdatesPending()) M->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), 1) << "only the stored master row stays";
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 60"), C.UnderOther ? 1 : 0);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 70"), 0);
      Tr->Commit();
      FreePair();
    }
}


// A detail row applied under a new master row, carried along by the row's key edit and taken
// back by the detail's own RevertRecord, stands at its applied record again: the master row given
// its earlier key back shows it. Closed and opened again, the detail reads what the server holds
// in the transaction (a statement of the program changed the row meanwhile), as it does for an
// applied row that never followed a key edit: an open shows the server's row, not the record the
// closed detail kept.
TEST_F(AppliedMasterRowsDbTest, ADetailRowTakenBackAfterFollowingAKeyEditIsReadAgainByAnOpen) {
  for (bool Followed : {false, true})
    for (bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(Followed ? "followed a key edit, taken back" : "applied only") +
                   (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      MakePair(u"MDN", KeyMode, true);
      D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
      Add(M, 70, u"new");
      Add(D, 71, u"d");
      D->ApplyUpdates();
      if (Followed) {
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(72);
        M->Post();
        ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
        D->RevertRecord();
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(70);
        M->Post();
      }
      ASSERT_FALSE(D->IsEmpty(1));
      EXPECT_EQ(StringToUtf8(D->FieldByName(u"N")->GetAsString()), "d");
      D->Close();
      Run(u"UPDATE MDN SET N = 'changed' WHERE ID = 71");
      D->Open();
      ASSERT_FALSE(D->IsEmpty(1));
      EXPECT_EQ(StringToUtf8(D->FieldByName(u"N")->GetAsString()), "changed");
      Tr->Rollback();
      FreePair();
    }
}

// A detail row committed under a new master row (the master row still only in its cache, no
// foreign key) and deleted in the detail's cache stands on the server under that row's key
// until the delete is written. The row's key edit carries the deleted row along in the cache:
// the take-back of the row is refused, the detail open or closed, and the applies write the
// master row under its new key and the delete, which finds the row by the key the server holds
// it under. Let through, the master row was never written and the row stayed committed under
// a key no master row had once the delete was cancelled.
TEST_F(AppliedMasterRowsDbTest, ACommittedDetailRowDeletedInItsCacheRefusesTheTakeBackAfterAKeyEdit) {
  for (bool KeyMode : {false, true})
    for (bool Cancel : {false, true})
      for (bool Closed : {false, true}) {
        SCOPED_TRACE(std::string(Closed ? "the detail closed" : "the detail open") +
                     (Cancel ? ", cancelled" : ", reverted") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        MakePair(u"MDN", KeyMode, true);
        Add(M, 70, u"new");
        Add(D, 71, u"d");
        D->ApplyUpdates();
        // The commit closes the datasets: they keep their caches and are opened again.
        Tr->Commit();
        if (!M->Active()) M->Open();
        ASSERT_TRUE(M->Locate(u"ID", Variant(70), {}));
        if (!D->Active()) D->Open();
        ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
        D->Delete();
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(72);
        M->Post();
        if (Closed) D->Close();
        const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
          if (Cancel)
            M->CancelUpdates();
          else
            M->RevertRecord();
        }));
        EXPECT_TRUE(Refused(Msg)) << Msg;
        EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 72) << "the master row was taken back";
        if (M->GetUpdatesPending()) M->ApplyUpdates();
        if (!D->Active()) D->Open();
        if (D->GetUpdatesPending()) D->ApplyUpdates();
        Tr->Commit();
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 72"), 1);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"), 0);
        Tr->Commit();
        FreePair();
      }
}

// A detail row deleted in its cache and carried along by its master row's key edit comes back
// from the detail's CancelUpdates as the server holds it: under the key the master row had,
// with the values it had there, nothing of the carried key left. Under the master row's new
// key the detail shows nothing; given the key back, the master row shows the row again, and
// nothing is pending (an applied row keeps only what its apply wrote).
TEST_F(AppliedMasterRowsDbTest, AFollowedDeletedDetailRowCancelledIsTheServersRowAgain) {
  for (bool KeyMode : {false, true})
    for (bool Committed : {false, true}) {
      SCOPED_TRACE(std::string(Committed ? "committed" : "applied") +
                   (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      MakePair(u"MDN", KeyMode, true);
      Add(M, 70, u"new");
      Add(D, 71, u"d");
      D->ApplyUpdates();
      if (Committed) {
        Tr->Commit();
        if (!M->Active()) M->Open();
        ASSERT_TRUE(M->Locate(u"ID", Variant(70), {}));
        if (!D->Active()) D->Open();
      }
      ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
      D->Delete();
      M->Edit();
      M->FieldByName(u"ID")->SetAsInteger(72);
      M->Post();
      D->CancelUpdates();
      EXPECT_TRUE(D->IsEmpty(1)) << "a row shown under the new key";
      EXPECT_FALSE(D->GetUpdatesPending());
      M->Edit();
      M->FieldByName(u"ID")->SetAsInteger(70);
      M->Post();
      ASSERT_FALSE(D->IsEmpty(1)) << "the row is not shown under its key";
      EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 71);
      EXPECT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 70);
      EXPECT_EQ(StringToUtf8(D->FieldByName(u"N")->GetAsString()), "d");
      EXPECT_FALSE(D->GetUpdatesPending());
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 71 AND MID = 70"), 1);
      Tr->Rollback();
      FreePair();
    }
}

// The detail shows the rows deleted in its cache (FilterDeletedRecords off) and stands on one
// when its master row's key changes: the deleted row follows in the cache as the others do, and
// the key edit goes through. The walk tried to edit the deleted row, the edit was refused, and
// the master row could not be given its new key while the detail stood there.
TEST_F(AppliedMasterRowsDbTest, AMasterKeyEditGoesThroughWhileTheDetailStandsOnADeletedRow) {
  for (bool KeyMode : {false, true})
    for (bool KeyHoldsLink : {false, true}) {
      SCOPED_TRACE(std::string(KeyHoldsLink ? "key (MID, ID)" : "key ID") +
                   (KeyMode ? ", key mode" : ", whole rows"));
      MakeShownDeletesPair(KeyMode, KeyHoldsLink,
                           {u"INSERT INTO MDC (MID, ID, N) VALUES (70, 73, 'e')"});
      ASSERT_TRUE(D->Locate(u"ID", Variant(73), {}));
      D->Edit();
      D->FieldByName(u"N")->SetAsString(u"x");
      D->Post();
      ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
      D->Delete();
      ASSERT_TRUE(D->Locate(u"ID", Variant(71), {})) << "the deleted row is not shown";
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(72);
        M->Post();
      }));
      EXPECT_EQ(Msg, "(no exception)");
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 72);
      ASSERT_TRUE(D->Locate(u"ID", Variant(73), {})) << "the edited row did not follow";
      EXPECT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 72);
      if (M->State() != dssBrowse) M->Cancel();
      if (M->GetUpdatesPending()) M->ApplyUpdates();
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 72"), 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDC WHERE ID = 71"), 0) << "the delete was not written";
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDC WHERE ID = 73 AND MID = 72"), 1);
      Tr->Commit();
      FreePair();
    }
}

// The link carries a timestamp: a key edit by a tenth of a second is a key change like any other;
// or a double: a key edit in its last digit, past the fifteen digits written out, is one too.
// The rows under the row take the new value, new or edited, whole rows or key mode; a row left at
// the earlier value was under no master row.
TEST_F(AppliedMasterRowsDbTest, ALinkValueThatDiffersBelowItsTextIsCarriedAlong) {
  struct TLink {
    const char* Name;
    const char16_t* Master;
    const char16_t* Detail;
    const char16_t* Value;  // the link value both rows start with
    void (*Change)(TDA_Column* K);
  } Links[] = {
      {"a timestamp", u"MT", u"MDT", u"'2020-01-02 10:00:00.1000'",
       [](TDA_Column* K) { K->SetAsDateTime(K->GetAsDateTime() + 0.1 / 86400.0); }},
      {"a double", u"MF", u"MDF", u"0.3", [](TDA_Column* K) { K->SetAsDouble(0.1 + 0.2); }},
  };
  for (const TLink& L : Links)
  for (bool KeyMode : {false, true})
    for (bool New : {false, true}) {
      SCOPED_TRACE(std::string(L.Name) + (New ? ", a new row" : ", an edited row") +
                   (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(String(u"INSERT INTO ") + L.Master + u" (ID, K, N) VALUES (1, " + L.Value + u", 'm')");
      Run(String(u"INSERT INTO ") + L.Detail + u" (ID, MK, N) VALUES (11, " + L.Value + u", 'd')");
      Tr->Commit();
      MakeLinkPair(L.Master, L.Detail, KeyMode);
      ASSERT_FALSE(D->IsEmpty(1));
      if (New) {
        Add(D, 12, u"n");
      } else {
        D->Edit();
        D->FieldByName(u"N")->SetAsString(u"e");
        D->Post();
      }
      M->Edit();
      L.Change(M->FieldByName(u"K"));
      M->Post();
      M->ApplyUpdates();
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(String(u"SELECT COUNT(*) FROM ") + L.Detail + u" D JOIN " + L.Master +
                      u" M ON D.MK = M.K WHERE D.ID = " + IntToStr(New ? 12 : 11)),
                1)
          << "the detail row is not under its master row";
      Tr->Commit();
      FreePair();
    }
}

// A stored detail row moved by its own edit from master row A to a new master row B whose key is
// a tenth of a second later (the two keys read alike as text): the server holds it under A, not
// B, so B's take-back goes through, also after B's key edit carried the row along (edited, or
// deleted since), where it must not be taken for a row B's key edit found under B. Told by the
// keys' text, the row counted as one the server holds under B and the take-back was refused.
TEST_F(AppliedMasterRowsDbTest, ARowMovedFromAKeyThatReadsAlikeDoesNotHoldItsNewMasterRow) {
  struct TCase {
    const char* Name;
    bool KeyEdit;  // B's key edited (by another tenth of a second) after the row moved
    bool Delete;   // the row deleted under B before that key edit
  } Cases[] = {
      {"moved", false, false},
      {"moved, B's key edited since", true, false},
      {"moved and deleted, B's key edited since", true, true},
  };
  const double Tenth = 0.1 / 86400.0;
  for (bool KeyMode : {false, true})
    for (bool Cancel : {false, true})
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (Cancel ? ", updates cancelled" : ", reverted") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        Run(u"INSERT INTO MT (ID, K, N) VALUES (1, '2020-01-02 10:00:00.1000', 'a')");
        Run(u"INSERT INTO MDT (ID, MK, N) VALUES (11, '2020-01-02 10:00:00.1000', 'd')");
        Tr->Commit();
        MakeLinkPair(u"MT", u"MDT", KeyMode);
        const TDateTime KeyA = M->FieldByName(u"K")->GetAsDateTime();
        ASSERT_TRUE(D->Locate(u"ID", Variant(11), {}));
        D->Edit();
        D->FieldByName(u"MK")->SetAsDateTime(KeyA + Tenth);
        // The case stands on the two keys reading alike.
        ASSERT_EQ(D->FieldByName(u"MK")->GetAsString(), M->FieldByName(u"K")->GetAsString());
        D->Post();
        M->Append();
        M->FieldByName(u"ID")->SetAsInteger(2);
        M->FieldByName(u"K")->SetAsDateTime(KeyA + Tenth);
        M->FieldByName(u"N")->SetAsString(u"b");
        M->Post();
        ASSERT_TRUE(D->Locate(u"ID", Variant(11), {})) << "the moved row is not under B";
        if (C.Delete) D->Delete();
        if (C.KeyEdit) {
          M->Edit();
          M->FieldByName(u"K")->SetAsDateTime(KeyA + 2 * Tenth);
          M->Post();
        }
        const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
          if (Cancel)
            M->CancelUpdates();
          else
            M->RevertRecord();
        }));
        EXPECT_FALSE(Refused(Msg)) << Msg;
        EXPECT_FALSE(M->Locate(u"ID", Variant(2), {})) << "B was not taken back";
        if (M->State() != dssBrowse) M->Cancel();
        D->CancelUpdates();
        Tr->Rollback();
        FreePair();
      }
}

// A master row's key edited to and fro before its post (70 -> 72 -> 74 -> 72), with program
// code changing the detail's rows in between and its filter hiding one of them: every pending
// row under the row (edited or new) ends at the key the row is posted with, what the program
// wrote kept.
TEST_F(AppliedMasterRowsDbTest, DetailRowsEndAtTheKeyAMasterRowEditedToAndFroIsPostedWith) {
  for (bool KeyMode : {false, true})
    for (bool Filtered : {false, true}) {
      SCOPED_TRACE(std::string(Filtered ? "filtered" : "not filtered") +
                   (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MM (ID, N) VALUES (70, 'm')");
      Run(u"INSERT INTO MDN (ID, MID, N) VALUES (71, 70, 'd')");
      Tr->Commit();
      MakePair(u"MDN", KeyMode, true);
      M->GetEditSQL()->SetText(u"UPDATE MM SET ID = :ID, N = :N WHERE ID = :OLD_ID");
      D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
      Add(D, 73, u"hidden");
      ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
      D->Edit();
      D->FieldByName(u"N")->SetAsString(u"q");
      D->Post();
      if (Filtered) D->SetFiltered(true);
      M->Edit();
      M->FieldByName(u"ID")->SetAsInteger(72);
      ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
      D->Edit();
      D->FieldByName(u"N")->SetAsString(u"p");
      D->Post();
      Add(D, 75, u"n");
      M->FieldByName(u"ID")->SetAsInteger(74);
      M->FieldByName(u"ID")->SetAsInteger(72);
      M->Post();
      M->ApplyUpdates();
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 72"), 3);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 71 AND N = 'p'"), 1);
      Tr->Commit();
      FreePair();
    }
}

// The master row's key edit by a tenth of a second taken back (its edit cancelled, or the row
// reverted): the detail's rows that followed it go back with it, as with any other key. Told
// only where the key's text changed, they stayed at the key that went, under no master row.
TEST_F(AppliedMasterRowsDbTest, ALinkValueThatDiffersBelowItsTextGoesBackWithItsRow) {
  for (bool KeyMode : {false, true})
    for (bool Revert : {false, true}) {
      SCOPED_TRACE(std::string(Revert ? "reverted" : "cancelled") +
                   (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MT (ID, K, N) VALUES (1, '2020-01-02 10:00:00.1000', 'm')");
      Run(u"INSERT INTO MDT (ID, MK, N) VALUES (11, '2020-01-02 10:00:00.1000', 'd')");
      Tr->Commit();
      MakeLinkPair(u"MT", u"MDT", KeyMode);
      ASSERT_FALSE(D->IsEmpty(1));
      D->Edit();
      D->FieldByName(u"N")->SetAsString(u"e");
      D->Post();
      M->Edit();
      M->FieldByName(u"K")->SetAsDateTime(M->FieldByName(u"K")->GetAsDateTime() +
                                         0.1 / 86400.0);
      if (Revert) {
        M->Post();
        M->RevertRecord();
      } else {
        M->Cancel();
      }
      if (M->GetUpdatesPending()) M->ApplyUpdates();
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDT JOIN MT ON MDT.MK = MT.K WHERE MDT.ID = 11"), 1)
          << "the detail row is not under its master row";
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDT WHERE N = 'e'"), 1);
      Tr->Commit();
      FreePair();
    }
}

// A detail that shows its cached deletes (FilterDeletedRecords off): a row deleted in its cache
// follows its master row's key edit and is shown under the row's new key, as the detail shows a
// row under the key its cached record holds; its own RevertRecord takes back the delete alone,
// the row then an edit to the carried key. It is found by that key and by its bookmark like the
// same row edited and carried along (also where the key holds the link column), and its apply
// writes it there once. The row was shown under no master row once the master row was posted,
// out of the user's reach but for CancelUpdates.
TEST_F(AppliedMasterRowsDbTest, AFollowedDeletedRowShownIsGivenBackAtTheCarriedKey) {
  // The edited row's bookmark, by key mode, key and step.
  std::map<int, RawByteString> Marks;
  for (bool KeyMode : {false, true})
    for (bool KeyHoldsLink : {false, true})
      for (bool Early : {false, true})
        for (bool Deleted : {false, true}) {
      SCOPED_TRACE(std::string(Deleted ? "deleted, given back" : "edited") +
                   (KeyHoldsLink ? ", key (MID, ID)" : ", key ID") +
                   (Early ? ", the master row still being edited" : ", the master row posted") +
                   (KeyMode ? ", key mode" : ", whole rows"));
      const int Mark = KeyMode * 4 + KeyHoldsLink * 2 + Early;
      MakeShownDeletesPair(KeyMode, KeyHoldsLink);
      ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
      if (Deleted) {
        D->Delete();
      } else {
        D->Edit();
        D->FieldByName(u"N")->SetAsString(u"x");
        D->Post();
      }
      M->Edit();
      M->FieldByName(u"ID")->SetAsInteger(72);
      if (!Early) M->Post();
      if (!D->Locate(u"ID", Variant(71), {})) {
        ADD_FAILURE() << "not shown under the row's new key";
        if (M->State() != dssBrowse) M->Cancel();
        Tr->Rollback();
        FreePair();
        continue;
      }
      if (Deleted) D->RevertRecord();
      EXPECT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 72);
      // The bookmark is the row's key: the key it shows, the same as the edited row's.
      const RawByteString B = D->GetBookmark();
      if (Deleted)
        EXPECT_EQ(B, Marks[Mark]) << "not the edited row's bookmark";
      else
        Marks[Mark] = B;
      if (Early) M->Post();
      Add(D, 75, u"n");
      D->SetBookmark(B);
      EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 71);
      EXPECT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 72);
      M->ApplyUpdates();
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDC WHERE MID = 72 AND ID = 71"), 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDC"), 2);
      if (!M->Active()) M->Open();
      ASSERT_TRUE(M->Locate(u"ID", Variant(72), {}));
      if (!D->Active()) D->Open();
      D->Refresh();
      std::vector<Integer> Ids;
      for (D->First(); !D->Eof(); D->Next()) Ids.push_back(D->FieldByName(u"ID")->GetAsInteger());
      EXPECT_EQ(Ids, (std::vector<Integer>{71, 75})) << "the rows under the master row";
      Tr->Commit();
      FreePair();
    }
}

// The same row with its edit applied in the open transaction before its delete: the delete is
// the change since the apply, and the detail's RevertRecord takes it back alone, so the row is
// back at what its apply wrote, under the master row's earlier key, and leaves the master row
// at the carried key. Its key, link column included, is the key the server holds it by: found
// there once the master row has that key again, and written nowhere else by the applies.
TEST_F(AppliedMasterRowsDbTest, AnAppliedFollowedDeletedRowGivenBackIsAtItsAppliedKey) {
  for (bool KeyMode : {false, true})
    for (bool KeyHoldsLink : {false, true}) {
      SCOPED_TRACE(std::string(KeyHoldsLink ? "key (MID, ID)" : "key ID") +
                   (KeyMode ? ", key mode" : ", whole rows"));
      MakeShownDeletesPair(KeyMode, KeyHoldsLink);
      ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
      D->Edit();
      D->FieldByName(u"N")->SetAsString(u"x");
      D->Post();
      D->ApplyUpdates();
      ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
      D->Delete();
      M->Edit();
      M->FieldByName(u"ID")->SetAsInteger(72);
      M->Post();
      if (D->Locate(u"ID", Variant(71), {})) {
        D->RevertRecord();
        EXPECT_FALSE(D->Locate(u"ID", Variant(71), {}))
            << "shown under the carried key, at its applied state under the earlier one";
      }
      M->Edit();
      M->FieldByName(u"ID")->SetAsInteger(70);
      M->Post();
      ASSERT_TRUE(D->Locate(u"ID", Variant(71), {})) << "not shown under its key again";
      EXPECT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 70);
      EXPECT_EQ(StringToUtf8(D->FieldByName(u"N")->GetAsString()), "x");
      // Found by its bookmark, which is the key it shows.
      const RawByteString B = D->GetBookmark();
      D->First();
      D->SetBookmark(B);
      EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 71);
      EXPECT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 70);
      std::vector<Integer> Ids;
      for (D->First(); !D->Eof(); D->Next()) Ids.push_back(D->FieldByName(u"ID")->GetAsInteger());
      EXPECT_EQ(Ids, (std::vector<Integer>{71})) << "the rows under the master row";
      M->ApplyUpdates();
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDC WHERE MID = 70 AND ID = 71 AND N = 'x'"), 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDC"), 1);
      Tr->Commit();
      FreePair();
    }
}

// A followed deleted row given back (its delete taken back alone) is the row edited and carried
// along to the master row's new key: read again before anything is applied (Refresh, Close and
// Open, the master moved away and back), it is listed once under that key, found by the key it
// shows, and the applies write it there.
TEST_F(AppliedMasterRowsDbTest, AFollowedDeletedRowGivenBackIsListedOnceWhenReadAgain) {
  enum class TReRead { Refresh, CloseOpen, MasterAwayAndBack };
  for (bool KeyMode : {false, true})
    for (bool KeyHoldsLink : {false, true})
      for (TReRead ReRead : {TReRead::Refresh, TReRead::CloseOpen, TReRead::MasterAwayAndBack}) {
        SCOPED_TRACE(std::string(KeyHoldsLink ? "key (MID, ID)" : "key ID") +
                     (KeyMode ? ", key mode" : ", whole rows") +
                     (ReRead == TReRead::Refresh     ? ", Refresh"
                      : ReRead == TReRead::CloseOpen ? ", Close+Open"
                                                     : ", master away and back"));
        MakeShownDeletesPair(KeyMode, KeyHoldsLink,
                             {u"INSERT INTO MM (ID, N) VALUES (80, 'o')",
                              u"INSERT INTO MDC (MID, ID, N) VALUES (70, 73, 'e')"});
        ASSERT_TRUE(D->Locate(u"ID", Variant(71), {}));
        D->Delete();
        ASSERT_TRUE(M->Locate(u"ID", Variant(70), {}));
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(72);
        M->Post();
        ASSERT_TRUE(D->Locate(u"ID", Variant(71), {})) << "not shown under the row's new key";
        D->RevertRecord();
        ASSERT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 72);
        const RawByteString B = D->GetBookmark();
        switch (ReRead) {
          case TReRead::Refresh: D->Refresh(); break;
          case TReRead::CloseOpen:
            D->Close();
            D->Open();
            break;
          case TReRead::MasterAwayAndBack:
            ASSERT_TRUE(M->Locate(u"ID", Variant(80), {}));
            ASSERT_TRUE(M->Locate(u"ID", Variant(72), {}));
            break;
        }
        std::vector<std::string> Rows;
        for (D->First(); !D->Eof(); D->Next())
          Rows.push_back(std::to_string(D->FieldByName(u"ID")->GetAsInteger()) + "/" +
                         std::to_string(D->FieldByName(u"MID")->GetAsInteger()));
        EXPECT_EQ(Rows, (std::vector<std::string>{"71/72"})) << "the rows under the master row";
        D->SetBookmark(B);
        EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 71);
        EXPECT_EQ(D->FieldByName(u"MID")->GetAsInteger(), 72);
        M->ApplyUpdates();
        D->ApplyUpdates();
        Tr->Commit();
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDC WHERE MID = 72 AND ID = 71"), 1);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDC WHERE MID = 70 AND ID = 73"), 1);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDC"), 2);
        Tr->Commit();
        FreePair();
      }
}

}  // namespace

// A cached master's apply writes its rows in the order they were first changed and stops at the
// first row the server refuses: here a delete of a master row whose detail row's delete waits in
// the detail's cache (foreign key). The rows before it are written, that row and the rows after
// it stay pending. A new master row changed before the delete is written so, and the detail's
// row under it can then be applied, and after it the master's delete; a new row changed after a
// row that is deleted later (the row keeps its place in the order) is not written, and the
// detail's apply is refused at its row under it.
TEST_F(AppliedMasterRowsDbTest, AMasterApplyRefusedAtADeleteWritesOnlyTheRowsChangedBeforeIt) {
  struct TCase {
    const char* Name;
    bool DeletedRowChangedFirst;  // the deleted row was edited before the new row was posted
  } Cases[] = {
      {"the new row changed before the deleted one", false},
      {"the deleted row edited before the new row", true},
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MM VALUES (10, 'a')");
      Run(u"INSERT INTO MM VALUES (30, 'c')");
      Run(u"INSERT INTO MDK VALUES (11, 10, 'd')");
      Tr->Commit();
      MakePair(u"MDK", KeyMode, true);
      const auto Go = [&](Integer Id) {
        for (M->First(); !M->Eof() && M->FieldByName(u"ID")->GetAsInteger() != Id; M->Next()) {
        }
        ASSERT_FALSE(M->Eof()) << "no master row " << Id;
      };
      const auto Rename = [&](const String& N) {
        M->Edit();
        M->FieldByName(u"N")->SetAsString(N);
        M->Post();
      };
      if (C.DeletedRowChangedFirst) {
        Go(10);
        Rename(u"a2");
      }
      M->Append();
      M->FieldByName(u"ID")->SetAsInteger(20);
      M->FieldByName(u"N")->SetAsString(u"b");
      Add(D, 21, u"n");
      M->Post();
      Go(10);
      ASSERT_FALSE(D->IsEmpty(1));
      D->Delete();
      M->Delete();
      Go(30);
      Rename(u"c2");  // changed after the delete: left pending by the refused apply

      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->ApplyUpdates(); }));
      EXPECT_NE(Msg, "(no exception)") << "a master row with a detail row was deleted";
      EXPECT_TRUE(M->GetUpdatesPending());
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 20"), C.DeletedRowChangedFirst ? 0 : 1)
          << "the new row";
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 10"), 1) << "the refused delete";
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE N = 'c2'"), 0)
          << "a row after the refused one was written";
      if (C.DeletedRowChangedFirst) {
        EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
                  "(no exception)")
            << "a detail row under a master row the server does not hold was written";
        EXPECT_TRUE(D->GetUpdatesPending());
        Tr->Rollback();
        M->CancelUpdates();
        D->CancelUpdates();
      } else {
        EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
                  "(no exception)");
        EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->ApplyUpdates(); })),
                  "(no exception)");
        EXPECT_FALSE(M->GetUpdatesPending());
        Tr->Commit();
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 20 OR N = 'c2'"), 2);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), 2) << "the deleted row stays";
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDK WHERE ID = 21 AND MID = 20"), 1);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDK"), 1);
        Tr->Commit();
      }
      FreePair();
    }
}

// A timestamp master/detail pair over MT and MDT, one master row and one detail row under it at
// the same key, both cached and open.
class SubSecondLinkDbTest : public AppliedMasterRowsDbTest {
protected:
  void MakeTimePair(bool KeyMode) {
    Clear();
    Run(u"INSERT INTO MT (ID, K, N) VALUES (1, '2020-01-02 10:00:00.1000', 'm')");
    Run(u"INSERT INTO MDT (ID, MK, N) VALUES (11, '2020-01-02 10:00:00.1000', 'd')");
    Tr->Commit();
    MakeLinkPair(u"MT", u"MDT", KeyMode);
  }
};

// A stored detail row whose link value is edited to another instant than its master row's key
// leaves that master row with its post, also where the two keys differ by a tenth of a second
// and read alike as text. Told by the text, the row stayed shown and found under the master row
// it no longer refers to.
TEST_F(SubSecondLinkDbTest, ARowEditedToAKeyBelowASecondAwayLeavesItsMasterRow) {
  struct TCase {
    const char* Name;
    double Offset;  // seconds between the row's new link value and the master row's key
  } Cases[] = {
      {"a tenth of a second later", 0.1},
      {"a tenth of a second earlier", -0.1},
      {"a second later", 1.0},
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      MakeTimePair(KeyMode);
      const TDateTime Key = M->FieldByName(u"K")->GetAsDateTime();
      ASSERT_TRUE(D->Locate(u"ID", Variant(11), {}));
      D->Edit();
      D->FieldByName(u"MK")->SetAsDateTime(Key + C.Offset / 86400.0);
      D->Post();
      EXPECT_FALSE(D->Locate(u"ID", Variant(11), {})) << "the row stayed under its master row";
      EXPECT_TRUE(D->IsEmpty(1));
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDT JOIN MT ON MDT.MK = MT.K WHERE MDT.ID = 11"), 0);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDT WHERE ID = 11"), 1);
      Tr->Commit();
      FreePair();
    }
}

// A closed detail's cached rows follow their master row's key edit as an open detail's do, also
// an edit by a tenth of a second (the key's text unchanged): told by the text, the closed
// detail took the key for unchanged and its next apply wrote its rows under the key that went.
TEST_F(SubSecondLinkDbTest, AClosedDetailsRowsFollowAKeyEditBelowASecond) {
  struct TCase {
    const char* Name;
    bool New;       // the detail's cached change is a new row, else an edit of the stored row
    double Offset;  // seconds the master row's key moves
  } Cases[] = {
      {"edited row, a tenth of a second later", false, 0.1},
      {"edited row, a tenth of a second earlier", false, -0.1},
      {"new row, a tenth of a second later", true, 0.1},
      {"edited row, a second later", false, 1.0},
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      MakeTimePair(KeyMode);
      ASSERT_FALSE(D->IsEmpty(1));
      const Integer Id = C.New ? 12 : 11;
      if (C.New) {
        Add(D, Id, u"e");
      } else {
        D->Edit();
        D->FieldByName(u"N")->SetAsString(u"e");
        D->Post();
      }
      D->Close();
      M->Edit();
      M->FieldByName(u"K")->SetAsDateTime(M->FieldByName(u"K")->GetAsDateTime() +
                                         C.Offset / 86400.0);
      M->Post();
      M->ApplyUpdates();
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDT JOIN MT ON MDT.MK = MT.K WHERE MDT.ID = " +
                      IntToStr(Id) + u" AND MDT.N = 'e'"),
                1)
          << "the detail row is not under its master row";
      Tr->Commit();
      FreePair();
    }
}

// Two master rows whose keys are a tenth of a second apart: moving between them, the detail
// shows each one's own rows, a cached change included, and not the other's.
TEST_F(SubSecondLinkDbTest, MasterRowsATenthOfASecondApartEachShowTheirOwnRows) {
  for (bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode ? "key mode" : "whole rows");
    Clear();
    Run(u"INSERT INTO MT (ID, K, N) VALUES (1, '2020-01-02 10:00:00.1000', 'a')");
    Run(u"INSERT INTO MT (ID, K, N) VALUES (2, '2020-01-02 10:00:00.2000', 'b')");
    Run(u"INSERT INTO MDT (ID, MK, N) VALUES (11, '2020-01-02 10:00:00.1000', 'a1')");
    Run(u"INSERT INTO MDT (ID, MK, N) VALUES (21, '2020-01-02 10:00:00.2000', 'b1')");
    Tr->Commit();
    MakeLinkPair(u"MT", u"MDT", KeyMode);
    Add(D, 12, u"a2");
    const struct {
      Integer Master;
      Integer Own[2];
      Integer Other;
    } Rows[] = {{2, {21, 21}, 11}, {1, {11, 12}, 21}, {2, {21, 21}, 12}};
    for (const auto& R : Rows) {
      SCOPED_TRACE("master row " + std::to_string(R.Master));
      ASSERT_TRUE(M->Locate(u"ID", Variant(R.Master), {}));
      for (Integer Id : R.Own) EXPECT_TRUE(D->Locate(u"ID", Variant(Id), {})) << Id;
      EXPECT_FALSE(D->Locate(u"ID", Variant(R.Other), {})) << R.Other;
    }
    D->CancelUpdates();
    Tr->Rollback();
    FreePair();
  }
}
