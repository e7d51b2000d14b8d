// Changes another dataset of the same connection announces (its post, delete, key edit) as a
// cached receiver hears them, followed through the steps that end or read again what was heard:
// a rollback of the other dataset's change, a re-read, an apply and a commit. What the receiver
// lists and counts, and what the server holds once it writes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "DA_BDataset.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "cached_counts.h"
#include "live_tables.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using livetables::GoToKey;
using testsupport::Counts;
using testsupport::TCounts;

class HeardChangesDbTest : public testsupport::QueryDbTest {
protected:
  // CI: a case-blind key; CS: the same table with a key that tells letter case apart.
  static void SetUpTestSuite() {
    CreateDatabase({.Script =
                        "CREATE TABLE CI (ID VARCHAR(10) CHARACTER SET UTF8 NOT NULL PRIMARY KEY"
                        "  COLLATE UNICODE_CI, NAME VARCHAR(20));"
                        "CREATE TABLE CS (ID VARCHAR(10) CHARACTER SET UTF8 NOT NULL PRIMARY KEY,"
                        "  NAME VARCHAR(20));"});
  }
  String CharSet() const override { return u"UTF8"; }
  // Rows abc, def and ghi committed, named a, d and g.
  void Seed(const String& T) {
    Run(u"DELETE FROM " + T);
    Run(u"INSERT INTO " + T + u" VALUES ('abc', 'a')");
    Run(u"INSERT INTO " + T + u" VALUES ('def', 'd')");
    Run(u"INSERT INTO " + T + u" VALUES ('ghi', 'g')");
    Tr->Commit();
  }
  // The announcer writes the key with the name; a receiver writes the name alone.
  TDA_Query* Table(const String& T, bool Cached, bool WholeRows, bool Announces) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM " + T + u" ORDER BY ID");
    Q->KeyLinks()->SetText(T + u".ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + T + u" (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(Announces ? u"UPDATE " + T +
                                             u" SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID"
                                       : u"UPDATE " + T + u" SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(Cached);
    if (Announces)
      Q->SetDMLCacheFlags(
          TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    else
      Q->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    return Q;
  }
  // The rows the server holds for the test's transaction, as rowwalks::Listed lists them.
  std::string Server(const String& T) { return livetables::ServerRows(Session, Db, Tr, T); }
  static void Post(TDA_Dataset* D, const std::string& Id, const char* NewId, const char* Name) {
    livetables::PostKeyed(D, Id, NewId, Name);
  }
  // CI's rows seeded and a receiver over them, open and read to the last row.
  TDA_Query* SeededReceiver(bool WholeRows) {
    Seed(u"CI");
    TDA_Query* B = Table(u"CI", true, WholeRows, false);
    B->Open();
    B->Last();
    return B;
  }
  // A new row "new" named "b1" appended and posted.
  static void AppendNew(TDA_Dataset* B) {
    B->Append();
    B->FieldByName(u"ID")->SetAsString(u"new");
    B->FieldByName(u"NAME")->SetAsString(u"b1");
    B->Post();
  }
  // Another dataset of the transaction (an announcer over CI) deletes Key.
  void DeleteElsewhere(const std::string& Key) {
    TDA_Query* A = Table(u"CI", false, true, true);
    A->Open();
    ASSERT_TRUE(GoToKey(A, Key));
    A->Delete();
    delete A;
  }
  // The receiver (rows as seeded, read to the last) with def's edit "b1" applied, the
  // transaction left open, and def renamed "mine" since.
  void ChangedSinceAnApply(bool WholeRows, TDA_Query*& B) {
    B = SeededReceiver(WholeRows);
    ASSERT_NO_FATAL_FAILURE(Post(B, "def", nullptr, "b1"));
    B->ApplyUpdates();
    ASSERT_NO_FATAL_FAILURE(Post(B, "def", nullptr, "mine"));
  }
  enum class TEnd { None, Rollback, RollbackRetaining, Refresh, Reopen };
  static const char* EndName(TEnd E) {
    switch (E) {
      case TEnd::None: return "nothing";
      case TEnd::Rollback: return "rollback";
      case TEnd::RollbackRetaining: return "rollback retaining";
      case TEnd::Refresh: return "Refresh";
      case TEnd::Reopen: return "Close+Open";
    }
    return "";
  }
  void End(TDA_Dataset* B, TEnd E) {
    switch (E) {
      case TEnd::None: break;
      case TEnd::Rollback: Tr->Rollback(); break;
      case TEnd::RollbackRetaining: Tr->RollbackRetaining(); break;
      case TEnd::Refresh: B->Refresh(); break;
      case TEnd::Reopen:
        B->Close();
        B->Open();
        break;
    }
  }
};

}  // namespace

// The rows listed with the IDs in lower case: a row the case-blind key takes for one is one row
// whichever bytes of its key the receiver holds.
static std::string Folded(TDA_Dataset* D) {
  std::string L = rowwalks::Listed(D);
  for (char& C : L) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return L;
}

// Another dataset moves row def to DEF (the case-blind key's same row; with or without a new
// name) while one or two receivers keep an edit of it; then that move is rolled back (plain or
// retaining), or the receiver reads its rows again, or not. Each receiver lists the row once
// with its own change and counts it once, through every step; its apply and the commit write
// that change onto the one row the server holds.
TEST_F(HeardChangesDbTest, ACaseOnlyKeyMoveIsOneRowThroughARollbackOrARead) {
  const TEnd Ends[] = {TEnd::None, TEnd::Rollback, TEnd::RollbackRetaining, TEnd::Refresh,
                       TEnd::Reopen};
  for (const bool WholeRows : {true, false}) {
    for (const bool Renamed : {false, true}) {
      for (const bool TwoReceivers : {false, true}) {
        for (const TEnd E : Ends) {
          SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") +
                       (Renamed ? ", key and name moved" : ", key moved") +
                       (TwoReceivers ? ", two receivers" : "") + ", then " + EndName(E));
          Seed(u"CI");
          TDA_Query* A = Table(u"CI", false, true, true);
          TDA_Query* B = Table(u"CI", true, WholeRows, false);
          TDA_Query* C = TwoReceivers ? Table(u"CI", true, !WholeRows, false) : nullptr;
          A->Open();
          B->Open();
          B->Last();
          ASSERT_NO_FATAL_FAILURE(Post(B, "def", nullptr, "mine"));
          if (C) {
            C->Open();
            C->Last();
            ASSERT_NO_FATAL_FAILURE(Post(C, "ghi", nullptr, "theirs"));
            ASSERT_NO_FATAL_FAILURE(Post(C, "def", nullptr, "yours"));
          }
          ASSERT_NO_FATAL_FAILURE(Post(A, "def", "DEF", Renamed ? "x" : nullptr));
          delete A;
          End(B, E);
          if (C && (E == TEnd::Refresh || E == TEnd::Reopen)) End(C, E);
          EXPECT_EQ(Folded(B), "abc:a,def:mine,ghi:g,");
          EXPECT_EQ(B->RecordCount(), 3);
          // A second walk reads no row twice either (the first may have read the keys again).
          EXPECT_EQ(Folded(B), "abc:a,def:mine,ghi:g,");
          if (C) {
            EXPECT_EQ(Folded(C), "abc:a,def:yours,ghi:theirs,");
            EXPECT_EQ(C->RecordCount(), 3);
          }
          B->ApplyUpdates();
          const std::string Moved =
              E == TEnd::Rollback || E == TEnd::RollbackRetaining ? "def" : "DEF";
          EXPECT_EQ(Server(u"CI"), "abc:a," + Moved + ":mine,ghi:g,");
          Tr->Commit();
          B->Refresh();
          EXPECT_EQ(rowwalks::Listed(B), "abc:a," + Moved + ":mine,ghi:g,");
          EXPECT_EQ(B->RecordCount(), 3);
          EXPECT_EQ(Counts(B), TCounts{});
          if (C) {
            C->Close();
            C->Open();
            // Its own edits still pending, on the row B wrote.
            EXPECT_EQ(rowwalks::Listed(C), "abc:a," + Moved + ":yours,ghi:theirs,");
            EXPECT_EQ(C->RecordCount(), 3);
            C->CancelUpdates();
          }
          delete B;
          delete C;
          if (Tr->Started()) Tr->Rollback();
        }
      }
    }
  }
}

// Under a key that tells letter case apart, def moved to DEF is another key: the receiver keeps
// def for its edit (the server no longer holds it) and hears DEF as a new row of the server.
// Both are listed, each once; the apply of the kept edit finds no row to write.
TEST_F(HeardChangesDbTest, ACaseOnlyKeyMoveUnderACaseSensitiveKeyIsTwoRows) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    Seed(u"CS");
    TDA_Query* A = Table(u"CS", false, true, true);
    TDA_Query* B = Table(u"CS", true, WholeRows, false);
    A->Open();
    B->Open();
    B->Last();
    ASSERT_NO_FATAL_FAILURE(Post(B, "def", nullptr, "mine"));
    ASSERT_NO_FATAL_FAILURE(Post(A, "def", "DEF", nullptr));
    delete A;
    EXPECT_EQ(Server(u"CS"), "DEF:d,abc:a,ghi:g,");
    const std::string Shown = rowwalks::Listed(B);
    EXPECT_NE(Shown.find("def:mine,"), std::string::npos) << Shown;
    EXPECT_NE(Shown.find("DEF:d,"), std::string::npos) << Shown;
    EXPECT_EQ(B->RecordCount(), 4) << Shown;
    B->Refresh();
    const std::string Read = rowwalks::Listed(B);
    EXPECT_NE(Read.find("def:mine,"), std::string::npos) << Read;
    EXPECT_NE(Read.find("DEF:d,"), std::string::npos) << Read;
    EXPECT_EQ(B->RecordCount(), 4) << Read;
    EXPECT_EQ(Server(u"CS"), "DEF:d,abc:a,ghi:g,");
    B->CancelUpdates();
    delete B;
    if (Tr->Started()) Tr->Rollback();
  }
}

// Row def's edit "b1" applied with the transaction left open and renamed "mine" since; another
// dataset then moves def to DEF, the case-blind key's same row. The receiver lists the row once
// with its change made since and counts it once, before and after a read; its apply and the
// commit write that change onto the one row the server holds.
TEST_F(HeardChangesDbTest, ACaseOnlyKeyMoveOfARowChangedSinceAnApplyIsOneRow) {
  for (const bool WholeRows : {true, false}) {
    for (const TEnd E : {TEnd::None, TEnd::Refresh, TEnd::Reopen}) {
      SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") + ", then " + EndName(E));
      TDA_Query* B = nullptr;
      ASSERT_NO_FATAL_FAILURE(ChangedSinceAnApply(WholeRows, B));
      TDA_Query* A = Table(u"CI", false, true, true);
      A->Open();
      ASSERT_NO_FATAL_FAILURE(Post(A, "def", "DEF", nullptr));
      delete A;
      End(B, E);
      EXPECT_EQ(Folded(B), "abc:a,def:mine,ghi:g,");
      EXPECT_EQ(B->RecordCount(), 3);
      B->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Server(u"CI"), "abc:a,DEF:mine,ghi:g,");
      B->Refresh();
      EXPECT_EQ(rowwalks::Listed(B), "abc:a,DEF:mine,ghi:g,");
      EXPECT_EQ(Counts(B), TCounts{});
      delete B;
      if (Tr->Started()) Tr->Rollback();
    }
  }
}

// The receiver's delete of def, pending (never applied, or posted after an apply of an edit of
// it with the transaction left open), when another dataset deletes def too. The user's delete is
// the user's: once the other dataset's delete is rolled back, def is still listed as deleted
// (not shown) and counted pending, and the next apply deletes it on the server.
TEST_F(HeardChangesDbTest, APendingDeleteOutlivesAnotherDatasetsDeleteRolledBack) {
  for (const bool WholeRows : {true, false}) {
    for (const bool AppliedFirst : {false, true}) {
      for (const TEnd E : {TEnd::Rollback, TEnd::RollbackRetaining}) {
        SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") +
                     (AppliedFirst ? ", deleted after an applied edit" : ", deleted") + ", " +
                     EndName(E));
        TDA_Query* B = SeededReceiver(WholeRows);
        if (AppliedFirst) {
          ASSERT_NO_FATAL_FAILURE(Post(B, "def", nullptr, "b1"));
          B->ApplyUpdates();
        }
        ASSERT_TRUE(GoToKey(B, "def"));
        B->Delete();
        ASSERT_NO_FATAL_FAILURE(DeleteElsewhere("def"));
        EXPECT_EQ(rowwalks::Listed(B), "abc:a,ghi:g,");
        End(B, E);
        B->Close();
        B->Open();
        EXPECT_EQ(rowwalks::Listed(B), "abc:a,ghi:g,");
        EXPECT_EQ(B->RecordCount(), 2);
        EXPECT_EQ(B->CachedDeleteCount(), 1);
        B->ApplyUpdates();
        Tr->Commit();
        EXPECT_EQ(Server(u"CI"), "abc:a,ghi:g,");
        delete B;
        if (Tr->Started()) Tr->Rollback();
      }
    }
  }
}

// The receiver's new row applied with the transaction left open, then renamed by another
// dataset: shown as the server holds it once the rename is heard, or once the program asks the
// row again itself (InvalidateCurrentRow, the rename not announced). Rolled back (plain or
// retaining), the other dataset's name goes with the transaction and the row is again the new
// row the user posted, pending; the apply and the commit write it once. Without a rollback,
// what the server holds is written.
TEST_F(HeardChangesDbTest, AnAppliedNewRowRenamedByAnotherDatasetIsTheUsersAgainAfterARollback) {
  for (const bool Heard : {true, false}) {
    for (const bool WholeRows : {true, false}) {
      for (const TEnd E : {TEnd::Rollback, TEnd::RollbackRetaining, TEnd::Refresh, TEnd::Reopen}) {
        SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") + ", " + EndName(E) +
                     (Heard ? ", heard" : ", InvalidateCurrentRow"));
        TDA_Query* B = SeededReceiver(WholeRows);
        AppendNew(B);
        B->ApplyUpdates();
        TDA_Query* A = Table(u"CI", false, true, true);
        if (!Heard) A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{});
        A->Open();
        ASSERT_NO_FATAL_FAILURE(Post(A, "new", nullptr, "other"));
        delete A;
        if (!Heard) {
          ASSERT_TRUE(GoToKey(B, "new"));
          B->InvalidateCurrentRow();
          EXPECT_EQ(rowwalks::Here(B), "new:other");
        }
        EXPECT_EQ(rowwalks::Listed(B), "abc:a,def:d,ghi:g,new:other,");
        End(B, E);
        const bool Back = E == TEnd::Rollback || E == TEnd::RollbackRetaining;
        const std::string Shown =
            Back ? "abc:a,def:d,ghi:g,new:b1," : "abc:a,def:d,ghi:g,new:other,";
        EXPECT_EQ(rowwalks::Listed(B), Shown);
        EXPECT_EQ(B->RecordCount(), 4);
        EXPECT_EQ(B->CachedInsertCount(), 1);
        B->ApplyUpdates();
        Tr->Commit();
        EXPECT_EQ(Server(u"CI"), Shown);
        delete B;
        if (Tr->Started()) Tr->Rollback();
      }
    }
  }
}

// Row def's edit "b1" applied with the transaction left open and renamed "mine" since; another
// dataset of the transaction then deletes def. The change made since stays listed, pending, and
// each step then meets the row's going: the apply cannot write the edit (no row to update, the
// edit still pending and the server untouched); a commit keeps it pending; taken back
// (CancelUpdates, RevertRecord) it leaves the rows, the server no longer holding the row.
TEST_F(HeardChangesDbTest, AChangeSinceAnApplyKeptAgainstAnotherDatasetsDeleteMeetsEachStep) {
  enum class TStep { Apply, Commit, Cancel, Revert };
  struct TCase {
    const char* What;
    TStep Step;
    std::string Shown;       // after the step
    std::string Server;      // the server after the step
    std::string RolledBack;  // listed after a rollback ("": not asked; a commit undoes nothing)
  } const Cases[] = {
      {"ApplyUpdates", TStep::Apply, "abc:a,def:mine,ghi:g,", "abc:a,ghi:g,",
       "abc:a,def:mine,ghi:g,"},
      {"Commit", TStep::Commit, "abc:a,def:mine,ghi:g,", "abc:a,ghi:g,", ""},
      {"CancelUpdates", TStep::Cancel, "abc:a,ghi:g,", "abc:a,ghi:g,", ""},
      {"RevertRecord", TStep::Revert, "abc:a,ghi:g,", "abc:a,ghi:g,", ""},
  };
  for (const bool WholeRows : {true, false}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", key mode"));
      TDA_Query* B = nullptr;
      ASSERT_NO_FATAL_FAILURE(ChangedSinceAnApply(WholeRows, B));
      ASSERT_NO_FATAL_FAILURE(DeleteElsewhere("def"));
      ASSERT_EQ(rowwalks::Listed(B), "abc:a,def:mine,ghi:g,");
      switch (C.Step) {
        case TStep::Apply:
          EXPECT_NE(rowwalks::Raised([&] { B->ApplyUpdates(); }), rowwalks::NoException);
          break;
        case TStep::Commit: Tr->Commit(); break;
        case TStep::Cancel: B->CancelUpdates(); break;
        case TStep::Revert:
          ASSERT_TRUE(GoToKey(B, "def"));
          B->RevertRecord();
          break;
      }
      EXPECT_EQ(rowwalks::Listed(B), C.Shown);
      EXPECT_EQ(Server(u"CI"), C.Server);
      if (C.Step == TStep::Commit) {
        EXPECT_EQ(B->CachedEditCount(), 1);
      } else if (!C.RolledBack.empty()) {
        Tr->Rollback();
        EXPECT_EQ(rowwalks::Listed(B), C.RolledBack);
        EXPECT_EQ(B->CachedEditCount(), 1);
        EXPECT_EQ(B->CachedEditAppliedCount(), 0);
      }
      B->CancelUpdates();
      delete B;
      if (Tr->Started()) Tr->Rollback();
    }
  }
}

// The receiver's change applied with the transaction left open (an edit "b1" of def, or a new
// row "new"), nothing left posted since (none made, or the one made taken back by CancelUpdates
// or RevertRecord); another dataset of the transaction deletes the row, and the receiver lets it
// go. While the transaction is open the row stays gone, also through a Refresh or a Close+Open,
// and an apply (and a CancelUpdates) writes nothing for it. A rollback (plain or retaining) takes
// back the apply and the other dataset's delete alike: the server holds the rows as before the
// apply, and the receiver's change is pending again as the user posted it; the next apply and a
// commit write it. A commit instead makes the delete final: nothing is pending, nothing comes back.
TEST_F(HeardChangesDbTest, AnAppliedChangeWhoseRowAnotherDatasetDeletesIsPendingAfterARollback) {
  enum class TSince { Nothing, Cancelled, Reverted };
  enum class TTxEnd { Rollback, RollbackRetaining, Commit };
  struct TCase {
    const char* What;
    bool NewRow;
    TSince Since;
    std::string Pending;  // listed after the rollback, and written by the apply
  } const Cases[] = {
      {"applied edit", false, TSince::Nothing, "abc:a,def:b1,ghi:g,"},
      {"applied edit, change since cancelled", false, TSince::Cancelled, "abc:a,def:b1,ghi:g,"},
      {"applied edit, change since reverted", false, TSince::Reverted, "abc:a,def:b1,ghi:g,"},
      {"applied new row", true, TSince::Nothing, "abc:a,def:d,ghi:g,new:b1,"},
      {"applied new row, change since cancelled", true, TSince::Cancelled,
       "abc:a,def:d,ghi:g,new:b1,"},
      {"applied new row, change since reverted", true, TSince::Reverted,
       "abc:a,def:d,ghi:g,new:b1,"},
  };
  const TEnd Reads[] = {TEnd::None, TEnd::Refresh, TEnd::Reopen};
  for (const bool WholeRows : {true, false}) {
    for (const TCase& C : Cases) {
      for (const TEnd Read : Reads) {
        for (const TTxEnd E : {TTxEnd::Rollback, TTxEnd::RollbackRetaining, TTxEnd::Commit}) {
          SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", key mode") +
                       ", read: " + EndName(Read) +
                       (E == TTxEnd::Commit      ? ", commit"
                        : E == TTxEnd::Rollback ? ", rollback"
                                                : ", rollback retaining"));
          TDA_Query* B = SeededReceiver(WholeRows);
          const std::string Key = C.NewRow ? "new" : "def";
          if (C.NewRow) {
            AppendNew(B);
          } else {
            ASSERT_NO_FATAL_FAILURE(Post(B, Key, nullptr, "b1"));
          }
          B->ApplyUpdates();
          if (C.Since != TSince::Nothing) ASSERT_NO_FATAL_FAILURE(Post(B, Key, nullptr, "mine"));
          ASSERT_NO_FATAL_FAILURE(DeleteElsewhere(Key));
          if (C.Since == TSince::Cancelled) B->CancelUpdates();
          if (C.Since == TSince::Reverted) {
            ASSERT_TRUE(GoToKey(B, Key));
            B->RevertRecord();
          }
          // The delete is real inside the transaction: the row is gone, and stays so.
          const std::string Gone = C.NewRow ? "abc:a,def:d,ghi:g," : "abc:a,ghi:g,";
          EXPECT_EQ(rowwalks::Listed(B), Gone) << "the row gone";
          End(B, Read);
          EXPECT_EQ(rowwalks::Listed(B), Gone) << "the row gone, read again";
          EXPECT_EQ(B->RecordCount(), C.NewRow ? 3 : 2);
          B->CancelUpdates();
          B->ApplyUpdates();
          EXPECT_EQ(Server(u"CI"), Gone) << "nothing written for it";
          if (E == TTxEnd::Commit) {
            Tr->Commit();
            EXPECT_EQ(rowwalks::Listed(B), Gone);
            EXPECT_EQ(B->CachedEditCount() + B->CachedInsertCount(), 0);
            B->Refresh();
            EXPECT_EQ(rowwalks::Listed(B), Gone);
            EXPECT_EQ(B->RecordCount(), C.NewRow ? 3 : 2);
            B->ApplyUpdates();
            Tr->Commit();
            EXPECT_EQ(Server(u"CI"), Gone);
          } else {
            if (E == TTxEnd::Rollback)
              Tr->Rollback();
            else
              Tr->RollbackRetaining();
            EXPECT_EQ(rowwalks::Listed(B), C.Pending);
            EXPECT_EQ(B->CachedEditCount() + B->CachedInsertCount(), 1);
            EXPECT_EQ(B->RecordCount(), C.NewRow ? 4 : 3);
            EXPECT_EQ(Server(u"CI"), "abc:a,def:d,ghi:g,") << "the rollback took both back";
            B->ApplyUpdates();
            Tr->Commit();
            EXPECT_EQ(Server(u"CI"), C.Pending);
          }
          delete B;
          if (Tr->Started()) Tr->Rollback();
        }
      }
    }
  }
}
