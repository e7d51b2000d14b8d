// A change kept in the cache whose server row another writer takes away, gives back or moves:
// a row found gone whose key the server gives again, a change made since an apply (transaction
// left open) when another dataset deletes its row, and a key edited only in its letter case
// under a case-blind collation. What the dataset lists and counts, and what its apply writes.
#include <gtest/gtest.h>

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

class CachedFifthReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script =
                        "CREATE TABLE CK (ID VARCHAR(10) CHARACTER SET UTF8 NOT NULL PRIMARY KEY"
                        "  COLLATE UNICODE_CI, NAME VARCHAR(20));"});
  }
  String CharSet() const override { return u"UTF8"; }
  // Rows abc, def and ghi committed, named a, d and g.
  void Seed() {
    Run(u"DELETE FROM CK");
    Run(u"INSERT INTO CK VALUES ('abc', 'a')");
    Run(u"INSERT INTO CK VALUES ('def', 'd')");
    Run(u"INSERT INTO CK VALUES ('ghi', 'g')");
    Tr->Commit();
  }
  // A writes the key with the name; the receiver writes the name alone.
  TDA_Query* Table(bool Cached, bool WholeRows, bool WritesKey) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM CK ORDER BY ID");
    Q->KeyLinks()->SetText(u"CK.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO CK (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(WritesKey ? u"UPDATE CK SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID"
                                       : u"UPDATE CK SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM CK WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(Cached);
    return Q;
  }
  // The rows the server holds for the test's transaction, as rowwalks::Listed lists them.
  std::string Server() { return livetables::ServerRows(Session, Db, Tr, u"CK"); }
  static void Post(TDA_Dataset* D, const std::string& Id, const char* NewId, const char* Name) {
    livetables::PostKeyed(D, Id, NewId, Name);
  }
  // A change of B's own, applied: where Key is "new" a new row of that key named b1 appended,
  // else row Key renamed b1.
  static void ApplyOwnChange(TDA_Query* B, const std::string& Key) {
    if (Key == "new") {
      B->Append();
      B->FieldByName(u"ID")->SetAsString(u"new");
      B->FieldByName(u"NAME")->SetAsString(u"b1");
      B->Post();
    } else {
      ASSERT_NO_FATAL_FAILURE(Post(B, Key, nullptr, "b1"));
    }
    B->ApplyUpdates();
  }
};

}  // namespace

// A row kept for an edit after its server row went (another statement of the transaction deleted
// it, and a read found it gone) whose key the server gives again: another writer adds that key,
// or the delete is rolled back. The server's row under that key is the kept row's: every read
// from then on lists the row once, with the user's edit, and counts it once; the apply writes
// the edit onto it. The kept row first among the rows or between two of them; the key added
// alone, or with a new row right before it (the kept row no longer follows its row at once).
TEST_F(CachedFifthReadsDbTest, AKeptEditWhoseKeyComesBackIsListedOnceByEveryRead) {
  enum class TBack { Added, AddedBehindANewRow, Rollback, RollbackRetaining };
  enum class TRead { None, Refresh, Reopen };
  struct TCase {
    const char* What;
    TBack Back;
    TRead Read;  // after the key came back (a rollback reads the rows again itself)
  } const Cases[] = {
      {"added by another writer, Refresh", TBack::Added, TRead::Refresh},
      {"added by another writer, Close+Open", TBack::Added, TRead::Reopen},
      {"added behind a new row, Refresh", TBack::AddedBehindANewRow, TRead::Refresh},
      {"added behind a new row, Close+Open", TBack::AddedBehindANewRow, TRead::Reopen},
      {"delete rolled back", TBack::Rollback, TRead::None},
      {"delete rolled back, Refresh", TBack::Rollback, TRead::Refresh},
      {"delete rolled back, Close+Open", TBack::Rollback, TRead::Reopen},
      {"delete rolled back retaining", TBack::RollbackRetaining, TRead::None},
      {"delete rolled back retaining, Refresh", TBack::RollbackRetaining, TRead::Refresh},
  };
  struct TRow {
    const char* Key;
    const char* Shown;     // listed with the edit
    const char* NewRow;    // the key of the row added right before it
    const char* WithNew;   // listed with the edit, that row added
  } const Rows[] = {{"def", "abc:a,def:mine,ghi:g,", "dd", "abc:a,dd:n,def:mine,ghi:g,"},
                    {"abc", "abc:mine,def:d,ghi:g,", "ab", "ab:n,abc:mine,def:d,ghi:g,"}};
  for (const TRow& R : Rows) {
    for (const bool WholeRows : {true, false}) {
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(R.Key) + ", " + C.What +
                     (WholeRows ? ", whole rows" : ", key mode"));
        Seed();
        TDA_Query* B = Table(true, WholeRows, false);
        B->Open();
        B->Last();
        ASSERT_NO_FATAL_FAILURE(Post(B, R.Key, nullptr, "mine"));
        Run(u"DELETE FROM CK WHERE ID = '" + Utf8ToString(R.Key) + u"'");
        B->Refresh();
        ASSERT_EQ(rowwalks::Listed(B), R.Shown);
        switch (C.Back) {
          case TBack::AddedBehindANewRow:
            Run(u"INSERT INTO CK VALUES ('" + Utf8ToString(R.NewRow) + u"', 'n')");
            [[fallthrough]];
          case TBack::Added:
            Run(u"INSERT INTO CK VALUES ('" + Utf8ToString(R.Key) + u"', 'z')");
            break;
          case TBack::Rollback: Tr->Rollback(); break;
          case TBack::RollbackRetaining: Tr->RollbackRetaining(); break;
        }
        if (C.Read == TRead::Refresh) B->Refresh();
        if (C.Read == TRead::Reopen) {
          B->Close();
          B->Open();
        }
        const bool WithNew = C.Back == TBack::AddedBehindANewRow;
        EXPECT_EQ(rowwalks::Listed(B), WithNew ? R.WithNew : R.Shown);
        EXPECT_EQ(B->RecordCount(), WithNew ? 4 : 3);
        B->ApplyUpdates();
        Tr->Commit();
        EXPECT_EQ(Server(), WithNew ? R.WithNew : R.Shown);
        delete B;
      }
    }
  }
}

// The receiver applied a change of a row with the transaction left open and changed the row
// again; another dataset of that transaction then deletes the row or gives it another key. The
// change made since the apply is the user's and not written: the row stays listed with it, as
// a row kept for an edit whose row the server no longer holds, and nothing else of the list
// changes; a rollback then leaves the change pending as the user posted it.
TEST_F(CachedFifthReadsDbTest, AChangeMadeSinceAnApplyOutlivesAnotherDatasetsDeleteOfItsRow) {
  struct TCase {
    const char* What;
    bool NewRow;        // the receiver's change is a new row "new", else an edit of def
    bool Applied;       // applied before the change made since, else only that change, pending
    const char* Moved;  // the other dataset gives the row this key, else deletes it
    std::string Shown;
    std::string RolledBack;  // listed after a rollback, read again: the change pending as posted
  } const Cases[] = {
      // As a change not applied yet is kept.
      {"pending edit, deleted", false, false, nullptr, "abc:a,def:mine,ghi:g,",
       "abc:a,def:mine,ghi:g,"},
      {"applied edit, deleted", false, true, nullptr, "abc:a,def:mine,ghi:g,",
       "abc:a,def:mine,ghi:g,"},
      {"applied edit, key moved", false, true, "xyz", "abc:a,def:mine,ghi:g,xyz:b1,",
       "abc:a,def:mine,ghi:g,"},
      {"applied new row, deleted", true, true, nullptr, "abc:a,def:d,ghi:g,new:mine,",
       "abc:a,def:d,ghi:g,new:mine,"},
  };
  for (const bool WholeRows : {true, false}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", key mode"));
      Seed();
      TDA_Query* B = Table(true, WholeRows, false);
      B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
      B->Open();
      B->Last();
      const std::string Key = C.NewRow ? "new" : "def";
      if (C.Applied) ASSERT_NO_FATAL_FAILURE(ApplyOwnChange(B, Key));
      ASSERT_NO_FATAL_FAILURE(Post(B, Key, nullptr, "mine"));
      // The other dataset reads the rows as the apply left them.
      TDA_Query* A = Table(false, true, true);
      A->SetDMLCacheFlags(
          TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
      A->Open();
      if (C.Moved) {
        ASSERT_NO_FATAL_FAILURE(Post(A, Key, C.Moved, nullptr));
      } else {
        ASSERT_TRUE(GoToKey(A, Key));
        A->Delete();
      }
      EXPECT_EQ(rowwalks::Listed(B), C.Shown);
      delete A;
      Tr->Rollback();
      B->Close();
      B->Open();
      EXPECT_EQ(rowwalks::Listed(B), C.RolledBack);
      B->CancelUpdates();
      delete B;
      if (Tr->Started()) Tr->Rollback();
    }
  }
}

// Another dataset of the transaction renames a row this dataset holds: a row of the server, one
// whose edit this dataset applied in the open transaction, or its own new row applied there
// (nothing posted since: each is a plain row of the server in that transaction). Each shows the
// name heard, as a re-read shows it; a change posted since the apply stays as the user posted it
// and is what the next apply writes. The same when the edit is not announced and the program
// marks every row for a read instead (InvalidateRows).
TEST_F(CachedFifthReadsDbTest, AnotherDatasetsEditOfARowTheApplyLeftIsShown) {
  struct TCase {
    const char* What;
    const char* Key;
    bool Applied;         // this dataset's change of the row applied first
    bool ChangedSince;    // and the row renamed "mine" since
    std::string Shown;    // after the other dataset's edit is heard
    std::string Written;  // the server after this dataset's next apply
  } const Cases[] = {
      {"a server row", "def", false, false, "abc:a,def:other,ghi:g,", "abc:a,def:other,ghi:g,"},
      {"an applied edit", "def", true, false, "abc:a,def:other,ghi:g,", "abc:a,def:other,ghi:g,"},
      {"an applied new row", "new", true, false, "abc:a,def:d,ghi:g,new:other,",
       "abc:a,def:d,ghi:g,new:other,"},
      {"an applied edit changed since", "def", true, true, "abc:a,def:mine,ghi:g,",
       "abc:a,def:mine,ghi:g,"},
      {"an applied new row changed since", "new", true, true, "abc:a,def:d,ghi:g,new:mine,",
       "abc:a,def:d,ghi:g,new:mine,"},
  };
  for (const bool Heard : {true, false}) {
    for (const bool WholeRows : {true, false}) {
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", key mode") +
                     (Heard ? ", heard" : ", InvalidateRows"));
        Seed();
        TDA_Query* B = Table(true, WholeRows, false);
        B->SetDMLCacheFlags(
            TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
        B->Open();
        B->Last();
        const std::string Key = C.Key;
        if (C.Applied) ASSERT_NO_FATAL_FAILURE(ApplyOwnChange(B, Key));
        if (C.ChangedSince) ASSERT_NO_FATAL_FAILURE(Post(B, Key, nullptr, "mine"));
        TDA_Query* A = Table(false, true, true);
        if (Heard)
          A->SetDMLCacheFlags(
              TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
        A->Open();
        ASSERT_NO_FATAL_FAILURE(Post(A, Key, nullptr, "other"));
        delete A;
        if (!Heard) B->InvalidateRows();
        EXPECT_EQ(rowwalks::Listed(B), C.Shown);
        B->ApplyUpdates();
        EXPECT_EQ(Server(), C.Written);
        EXPECT_EQ(B->CachedEditAppliedCount() + B->CachedInsertAppliedCount(),
                  C.Applied || C.ChangedSince ? 1 : 0);
        B->CancelUpdates();
        delete B;
        Tr->Rollback();
      }
    }
  }
}

// Row abc given the key xyz by an apply that left the transaction open, then renamed or given the
// key uvw since. The server holds the row under xyz until the transaction ends: a re-read lists
// it once, with the change made since, and so does a rollback (the key edit pending again with
// that change); the next apply and commit write it.
TEST_F(CachedFifthReadsDbTest, AnAppliedKeyEditChangedSinceIsListedOnceAfterAReadOrARollback) {
  struct TCase {
    const char* What;
    const char* NewId;  // the change since: a key edit, else the name "mine"
    bool Rollback;      // the transaction rolled back, else the rows read again (Refresh)
    std::string Shown;
    std::string Written;  // the server after an apply and a commit
  } const Cases[] = {
      {"renamed, Refresh", nullptr, false, "def:d,ghi:g,xyz:mine,", "def:d,ghi:g,xyz:mine,"},
      {"renamed, Rollback", nullptr, true, "xyz:mine,def:d,ghi:g,", "def:d,ghi:g,xyz:mine,"},
      {"key edited, Refresh", "uvw", false, "def:d,ghi:g,uvw:a,", "def:d,ghi:g,uvw:a,"},
      {"key edited, Rollback", "uvw", true, "uvw:a,def:d,ghi:g,", "def:d,ghi:g,uvw:a,"},
  };
  for (const bool WholeRows : {true, false}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", key mode"));
      Seed();
      TDA_Query* B = Table(true, WholeRows, true);
      B->Open();
      B->Last();
      ASSERT_NO_FATAL_FAILURE(Post(B, "abc", "xyz", nullptr));
      B->ApplyUpdates();
      ASSERT_NO_FATAL_FAILURE(Post(B, "xyz", C.NewId, C.NewId ? nullptr : "mine"));
      if (C.Rollback)
        Tr->Rollback();
      else
        B->Refresh();
      EXPECT_EQ(rowwalks::Listed(B), C.Shown);
      EXPECT_EQ(B->RecordCount(), 3);
      B->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Server(), C.Written);
      delete B;
    }
  }
}

// Another dataset moves row def to DEF, which the case-blind key takes for the same row, while
// the receiver holds an edit of that row in its cache. The server holds one row under that key:
// the receiver lists it once, with its own change, counts it once, and its apply writes that
// change onto the row.
TEST_F(CachedFifthReadsDbTest, AKeyMovedOnlyInLetterCaseIsTheSameRowToAReceiverThatKeepsAnEdit) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "key mode");
    Seed();
    TDA_Query* A = Table(false, true, true);
    A->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Table(true, WholeRows, false);
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    A->Open();
    B->Open();
    B->Last();
    ASSERT_NO_FATAL_FAILURE(Post(B, "def", nullptr, "mine"));
    ASSERT_NO_FATAL_FAILURE(Post(A, "def", "DEF", nullptr));
    EXPECT_EQ(Server(), "abc:a,DEF:d,ghi:g,");
    const std::string Shown = rowwalks::Listed(B);
    EXPECT_TRUE(Shown == "abc:a,def:mine,ghi:g," || Shown == "abc:a,DEF:mine,ghi:g,") << Shown;
    EXPECT_EQ(B->RecordCount(), 3);
    B->ApplyUpdates();
    Tr->Commit();
    EXPECT_EQ(Server(), "abc:a,DEF:mine,ghi:g,");
    B->Refresh();
    EXPECT_EQ(rowwalks::Listed(B), "abc:a,DEF:mine,ghi:g,");
    EXPECT_EQ(Counts(B), TCounts{});
    delete A;
    delete B;
    if (Tr->Started()) Tr->Rollback();
  }
}
