// A cached receiver's change applied with the transaction left open, nothing posted since, whose
// row another dataset of the same connection deletes: the row leaves the list, its change kept
// aside until the transaction ends. Followed through the steps around it that the plain
// rollback and commit do not show: a filter's read that finds the row gone, a retaining commit,
// a save point and a lose point, a new row between rows, two such rows, a row deleted and given
// back by the other dataset, one-way reading, and the receiver closed, re-prepared or destroyed
// while the change is kept aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "live_tables.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using livetables::GoToKey;

class SetAsideRowsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE T (ID VARCHAR(10) CHARACTER SET UTF8 NOT NULL "
                              "PRIMARY KEY, NAME VARCHAR(20));"
                              "CREATE TABLE M (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "CREATE TABLE D (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER,"
                              "  NAME VARCHAR(20));"});
  }
  String CharSet() const override { return u"UTF8"; }
  // Rows abc, def and ghi committed, named a, d and g.
  void Seed() {
    Run(u"DELETE FROM T");
    Run(u"INSERT INTO T VALUES ('abc', 'a')");
    Run(u"INSERT INTO T VALUES ('def', 'd')");
    Run(u"INSERT INTO T VALUES ('ghi', 'g')");
    Tr->Commit();
  }
  // The receiver writes the name alone; the announcer writes its rows whole.
  TDA_Query* Table(bool Receiver, bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM T ORDER BY ID");
    Q->KeyLinks()->SetText(u"T.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(Receiver ? u"UPDATE T SET NAME = :NAME WHERE ID = :OLD_ID"
                                      : u"UPDATE T SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM T WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(Receiver);
    Q->SetDMLCacheFlags(
        Receiver ? TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit}
                 : TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    return Q;
  }
  std::string Server() { return livetables::ServerRows(Session, Db, Tr, u"T"); }
  static Integer Pending(TDA_Query* D) {
    return D->CachedEditCount() + D->CachedInsertCount() + D->CachedDeleteCount();
  }
  // The rows seeded and a receiver over them, open and read to the last row.
  TDA_Query* SeededReceiver(bool WholeRows) {
    Seed();
    TDA_Query* B = Table(true, WholeRows);
    B->Open();
    B->Last();
    return B;
  }
  // A commit makes the deletes final: the receiver lists Gone, nothing pending, and the server
  // holds Gone.
  void CommitDrops(TDA_Query* B, const std::string& Gone) {
    Tr->Commit();
    EXPECT_EQ(rowwalks::Listed(B), Gone);
    EXPECT_EQ(Pending(B), 0);
    EXPECT_EQ(Server(), Gone);
  }
  // After a rollback: the changes set aside are pending again, listed as Back and counted, and
  // the next apply and a commit write them.
  void PendingAgainAndWritten(TDA_Query* B, const std::string& Back, Integer Count,
                              Integer PendingCount) {
    EXPECT_EQ(rowwalks::Listed(B), Back) << "the change pending again";
    EXPECT_EQ(B->RecordCount(), Count);
    EXPECT_EQ(Pending(B), PendingCount);
    B->ApplyUpdates();
    Tr->Commit();
    EXPECT_EQ(Server(), Back) << "the change written";
  }
  // B's change of Key, named "b1" and applied: an edit of a seeded row, or a new row put in
  // before the row Before (appended where Before is empty).
  static void ApplyChange(TDA_Query* B, const std::string& Key, bool NewRow,
                          const std::string& Before = {}) {
    if (NewRow) {
      if (Before.empty()) {
        B->Append();
      } else {
        ASSERT_TRUE(GoToKey(B, Before));
        B->Insert();
      }
      B->FieldByName(u"ID")->SetAsString(Utf8ToString(Key));
      B->FieldByName(u"NAME")->SetAsString(u"b1");
      B->Post();
    } else {
      livetables::PostKeyed(B, Key, nullptr, "b1");
    }
    B->ApplyUpdates();
  }
  // Another dataset of the transaction deletes Key.
  void DeleteElsewhere(const std::string& Key, bool WholeRows = true) {
    TDA_Query* A = Table(false, WholeRows);
    A->Open();
    ASSERT_TRUE(GoToKey(A, Key)) << Key;
    A->Delete();
    delete A;
  }
  // B's change of Key applied, renamed "mine" since while B stands on the row, B moved to its
  // first row, the row deleted by another dataset (B keeps the later change, marked for a
  // read) and the later change taken back by CancelUpdates: the applied change with nothing
  // posted since, the row due to be read. That read is a move onto the row (a walk over the
  // rows) or a filter's (an event filter that passes every row). Then the transaction ends.
  void ReadFindsAppliedRowGone(bool NewRow, bool ByFilter, bool WholeRows, bool Commit) {
    const std::string Key = NewRow ? "new" : "def";
    const std::string Gone = NewRow ? "abc:a,def:d,ghi:g," : "abc:a,ghi:g,";
    const std::string Back = NewRow ? "abc:a,def:d,ghi:g,new:b1," : "abc:a,def:b1,ghi:g,";
    TDA_Query* B = SeededReceiver(WholeRows);
    ASSERT_NO_FATAL_FAILURE(ApplyChange(B, Key, NewRow));
    ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(B, Key, nullptr, "mine"));
    B->First();
    ASSERT_NO_FATAL_FAILURE(DeleteElsewhere(Key));
    B->CancelUpdates();
    ASSERT_EQ(rowwalks::Where(B), "abc");
    if (ByFilter) {
      B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row*, bool& Accept) { Accept = true; });
      B->SetFiltered(true);
      EXPECT_EQ(B->RecordCount(), NewRow ? 3 : 2) << "counted after the filter's read";
    }
    EXPECT_EQ(rowwalks::Listed(B), Gone) << "the row gone";
    EXPECT_EQ(B->RecordCount(), NewRow ? 3 : 2);
    if (Commit) {
      CommitDrops(B, Gone);
    } else {
      Tr->Rollback();
      EXPECT_EQ(Server(), "abc:a,def:d,ghi:g,");
      PendingAgainAndWritten(B, Back, NewRow ? 4 : 3, 1);
    }
    delete B;
    if (Tr->Started()) Tr->Rollback();
  }
  // ReadFindsAppliedRowGone read each way, in each fetch mode, with each end.
  void ReadFindsAppliedRowGoneEachWay(bool NewRow) {
    for (const bool ByFilter : {false, true})
      for (const bool WholeRows : {true, false})
        for (const bool Commit : {false, true}) {
          SCOPED_TRACE(std::string(ByFilter ? "read by a filter" : "read by a move") +
                       (WholeRows ? ", whole rows" : ", key mode") +
                       (Commit ? ", commit" : ", rollback"));
          ReadFindsAppliedRowGone(NewRow, ByFilter, WholeRows, Commit);
        }
  }
  // Crossings with other features: an applied key edit (def moved to dex) whose new key another
  // dataset deletes, or an applied edit that the receiver's filter hides (it hides rows named
  // "b1") when another dataset deletes its row. The row leaves (listed nowhere, with the filter
  // switched off as well); a commit drops the change, a rollback makes it pending again as the
  // user posted it, listed (the filter off) and written by the next apply.
  enum class TCrossing { KeyEdit, Filtered };
  void CrossingCase(TCrossing K, bool WholeRows, bool Commit) {
    Seed();
    TDA_Query* B = Table(true, WholeRows);
    if (K == TCrossing::KeyEdit) {
      B->GetEditSQL()->SetText(u"UPDATE T SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    } else {
      B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"b1";
      });
      B->SetFiltered(true);
    }
    B->Open();
    B->Last();
    ASSERT_NO_FATAL_FAILURE(
        livetables::PostKeyed(B, "def", K == TCrossing::KeyEdit ? "dex" : nullptr, "b1"));
    B->ApplyUpdates();
    const std::string Key = K == TCrossing::KeyEdit ? "dex" : "def";
    const std::string Back =
        K == TCrossing::KeyEdit ? "abc:a,dex:b1,ghi:g," : "abc:a,def:b1,ghi:g,";
    EXPECT_EQ(Server(), Back);
    ASSERT_NO_FATAL_FAILURE(DeleteElsewhere(Key));
    EXPECT_EQ(rowwalks::Listed(B), "abc:a,ghi:g,");
    EXPECT_EQ(B->RecordCount(), 2);
    if (K == TCrossing::Filtered) {
      B->SetFiltered(false);
      EXPECT_EQ(rowwalks::Listed(B), "abc:a,ghi:g,") << "the row gone, the filter off";
      EXPECT_EQ(B->RecordCount(), 2);
    }
    if (Commit) {
      CommitDrops(B, "abc:a,ghi:g,");
    } else {
      Tr->Rollback();
      EXPECT_EQ(Server(), "abc:a,def:d,ghi:g,");
      PendingAgainAndWritten(B, Back, 3, 1);
    }
    delete B;
    if (Tr->Started()) Tr->Rollback();
  }
  // CrossingCase in each fetch mode, with each end.
  void CrossingCases(TCrossing K) {
    for (const bool WholeRows : {true, false})
      for (const bool Commit : {false, true}) {
        SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") +
                     (Commit ? ", commit" : ", rollback"));
        CrossingCase(K, WholeRows, Commit);
      }
  }
};

}  // namespace

// The retaining ends the plain ones leave out. A retaining commit and a save point make the
// delete final (nothing comes back, nothing is written later); a lose point takes back the
// apply and the delete alike, and the change is pending again where the user put it: a new row
// put in between abc and def comes back there. The record count follows throughout.
TEST_F(SetAsideRowsDbTest, RetainingEndsDropOrGiveBackTheSetAsideChange) {
  enum class TEnd { CommitRetaining, SavePoint, LosePoint };
  struct TCase {
    const char* What;
    bool NewRow;
    std::string Key, Before, Gone, Back;
  } const Cases[] = {
      {"applied edit", false, "def", "", "abc:a,ghi:g,", "abc:a,def:b1,ghi:g,"},
      {"applied new row between rows", true, "bcd", "def", "abc:a,def:d,ghi:g,",
       "abc:a,bcd:b1,def:d,ghi:g,"},
      {"applied new row at the end", true, "new", "", "abc:a,def:d,ghi:g,",
       "abc:a,def:d,ghi:g,new:b1,"},
  };
  for (const bool WholeRows : {true, false}) {
    for (const TCase& C : Cases) {
      for (const TEnd E : {TEnd::CommitRetaining, TEnd::SavePoint, TEnd::LosePoint}) {
        SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", key mode") +
                     (E == TEnd::CommitRetaining ? ", commit retaining"
                      : E == TEnd::SavePoint     ? ", save point"
                                                 : ", lose point"));
        TDA_Query* B = SeededReceiver(WholeRows);
        ASSERT_NO_FATAL_FAILURE(ApplyChange(B, C.Key, C.NewRow, C.Before));
        ASSERT_NO_FATAL_FAILURE(DeleteElsewhere(C.Key));
        EXPECT_EQ(rowwalks::Listed(B), C.Gone);
        const Integer GoneCount = C.NewRow ? 3 : 2;
        EXPECT_EQ(B->RecordCount(), GoneCount);
        if (E == TEnd::LosePoint) {
          Tr->LosePoint();
          EXPECT_EQ(Server(), "abc:a,def:d,ghi:g,") << "the lose point took both back";
          PendingAgainAndWritten(B, C.Back, GoneCount + 1, 1);
        } else {
          if (E == TEnd::CommitRetaining)
            Tr->CommitRetaining();
          else
            Tr->SavePoint();
          EXPECT_EQ(rowwalks::Listed(B), C.Gone);
          EXPECT_EQ(B->RecordCount(), GoneCount);
          EXPECT_EQ(Pending(B), 0);
          // Nothing kept to come back: a later rollback and a read leave the row gone.
          Tr->Rollback();
          EXPECT_EQ(Server(), C.Gone);
          if (!B->Active()) B->Open();
          B->Refresh();
          EXPECT_EQ(rowwalks::Listed(B), C.Gone);
          EXPECT_EQ(Pending(B), 0);
        }
        delete B;
        if (Tr->Started()) Tr->Rollback();
      }
    }
  }
}

// Two rows set aside in one transaction (an edit and a new row) both come back with a rollback
// and both go with a commit. A row the other dataset deletes and then puts back under the same
// key (named "x") is the server's row again: listed as the server holds it while the
// transaction is open, and after a commit; a rollback takes back both of the other dataset's
// steps and the apply, and the receiver's change is pending again over the seeded row.
TEST_F(SetAsideRowsDbTest, TwoSetAsideRowsAndARowDeletedAndPutBack) {
  for (const bool WholeRows : {true, false}) {
    for (const bool Commit : {false, true}) {
      SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") +
                   (Commit ? ", commit" : ", rollback"));
      {
        SCOPED_TRACE("two rows");
        TDA_Query* B = SeededReceiver(WholeRows);
        ASSERT_NO_FATAL_FAILURE(ApplyChange(B, "def", false));
        ASSERT_NO_FATAL_FAILURE(ApplyChange(B, "bcd", true, "def"));
        ASSERT_NO_FATAL_FAILURE(DeleteElsewhere("def"));
        ASSERT_NO_FATAL_FAILURE(DeleteElsewhere("bcd"));
        EXPECT_EQ(rowwalks::Listed(B), "abc:a,ghi:g,");
        EXPECT_EQ(B->RecordCount(), 2);
        if (Commit) {
          CommitDrops(B, "abc:a,ghi:g,");
        } else {
          Tr->Rollback();
          PendingAgainAndWritten(B, "abc:a,bcd:b1,def:b1,ghi:g,", 4, 2);
        }
        delete B;
        if (Tr->Started()) Tr->Rollback();
      }
      {
        SCOPED_TRACE("deleted and put back");
        TDA_Query* B = SeededReceiver(WholeRows);
        ASSERT_NO_FATAL_FAILURE(ApplyChange(B, "def", false));
        ASSERT_NO_FATAL_FAILURE(DeleteElsewhere("def"));
        TDA_Query* A = Table(false, true);
        A->Open();
        A->Append();
        A->FieldByName(u"ID")->SetAsString(u"def");
        A->FieldByName(u"NAME")->SetAsString(u"x");
        A->Post();
        delete A;
        EXPECT_EQ(Server(), "abc:a,def:x,ghi:g,");
        B->Refresh();
        EXPECT_EQ(rowwalks::Listed(B), "abc:a,def:x,ghi:g,") << "the server's row, read again";
        EXPECT_EQ(B->RecordCount(), 3);
        if (Commit) {
          Tr->Commit();
          EXPECT_EQ(rowwalks::Listed(B), "abc:a,def:x,ghi:g,");
          EXPECT_EQ(Pending(B), 0);
          B->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(Server(), "abc:a,def:x,ghi:g,");
        } else {
          Tr->Rollback();
          EXPECT_EQ(Server(), "abc:a,def:d,ghi:g,");
          PendingAgainAndWritten(B, "abc:a,def:b1,ghi:g,", 3, 1);
        }
        delete B;
        if (Tr->Started()) Tr->Rollback();
      }
    }
  }
}

// The receiver closed, given its SQL anew or destroyed while a change is set aside, and then the
// transaction rolled back or committed: the walk touches no freed row (the sanitizer build sees
// one), a destroyed receiver leaves the server's rows as the end left them, and a closed one,
// which keeps its cache, opened again lists the change pending after the rollback and nothing
// after the commit.
TEST_F(SetAsideRowsDbTest, TheReceiverClosedOrDestroyedWhileAChangeIsSetAside) {
  enum class TLeave { Close, NewSQL, Destroy };
  for (const bool WholeRows : {true, false}) {
    for (const bool NewRow : {false, true}) {
      for (const TLeave L : {TLeave::Close, TLeave::NewSQL, TLeave::Destroy}) {
        for (const bool Commit : {false, true}) {
          SCOPED_TRACE(std::string(NewRow ? "new row" : "edit") +
                       (WholeRows ? ", whole rows" : ", key mode") +
                       (L == TLeave::Close    ? ", closed"
                        : L == TLeave::NewSQL ? ", SQL given anew"
                                              : ", destroyed") +
                       (Commit ? ", commit" : ", rollback"));
          TDA_Query* B = SeededReceiver(WholeRows);
          const std::string Key = NewRow ? "new" : "def";
          ASSERT_NO_FATAL_FAILURE(ApplyChange(B, Key, NewRow));
          ASSERT_NO_FATAL_FAILURE(DeleteElsewhere(Key));
          EXPECT_EQ(rowwalks::Listed(B), NewRow ? "abc:a,def:d,ghi:g," : "abc:a,ghi:g,");
          switch (L) {
            case TLeave::Close: B->Close(); break;
            case TLeave::NewSQL:
              B->Close();
              B->SetSQLText(u"SELECT ID, NAME FROM T ORDER BY ID");
              break;
            case TLeave::Destroy:
              delete B;
              B = nullptr;
              break;
          }
          if (Commit)
            Tr->Commit();
          else
            Tr->Rollback();
          const std::string Seeded = "abc:a,def:d,ghi:g,";
          const std::string Gone = NewRow ? Seeded : "abc:a,ghi:g,";
          const std::string Back = NewRow ? "abc:a,def:d,ghi:g,new:b1," : "abc:a,def:b1,ghi:g,";
          EXPECT_EQ(Server(), Commit ? Gone : Seeded);
          if (B) {
            // A closed receiver keeps its cache: the change comes back pending after a rollback.
            B->Open();
            EXPECT_EQ(rowwalks::Listed(B), Commit ? Gone : Back);
            EXPECT_EQ(B->RecordCount(), Commit ? (NewRow ? 3 : 2) : (NewRow ? 4 : 3));
            EXPECT_EQ(Pending(B), Commit ? 0 : 1);
            B->ApplyUpdates();
            Tr->Commit();
            EXPECT_EQ(Server(), Commit ? Gone : Back);
            delete B;
          }
          if (Tr->Started()) Tr->Rollback();
        }
      }
    }
  }
}

// A one-way receiver: the row set aside leaves its window as it does a scrolling one's, a commit
// drops it, and a rollback makes the change pending again (listed and written by the next
// apply). Where a one-way new row comes back is left to its own test: only that it does.
TEST_F(SetAsideRowsDbTest, AOneWayReceiverKeepsTheSetAsideChangeForARollback) {
  for (const bool WholeRows : {true, false}) {
    for (const bool NewRow : {false, true}) {
      for (const bool Commit : {false, true}) {
        SCOPED_TRACE(std::string(NewRow ? "new row" : "edit") +
                     (WholeRows ? ", whole rows" : ", key mode") +
                     (Commit ? ", commit" : ", rollback"));
        Seed();
        TDA_Query* B = Table(true, WholeRows);
        B->SetUnidirectional(true);
        B->Open();
        const std::string Key = NewRow ? "new" : "def";
        ASSERT_NO_FATAL_FAILURE(ApplyChange(B, Key, NewRow));
        ASSERT_NO_FATAL_FAILURE(DeleteElsewhere(Key));
        const std::string Gone = NewRow ? "abc:a,def:d,ghi:g," : "abc:a,ghi:g,";
        EXPECT_EQ(rowwalks::Listed(B), Gone);
        if (Commit) {
          Tr->Commit();
          EXPECT_EQ(Pending(B), 0);
          EXPECT_EQ(Server(), Gone);
        } else {
          Tr->Rollback();
          EXPECT_EQ(Pending(B), 1);
          const std::string L = rowwalks::Listed(B);
          EXPECT_NE(L.find(Key + ":b1,"), std::string::npos) << L;
          EXPECT_EQ(std::count(L.begin(), L.end(), ','), NewRow ? 4 : 3) << L;
          B->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(Server(), NewRow ? "abc:a,def:d,ghi:g,new:b1," : "abc:a,def:b1,ghi:g,");
        }
        delete B;
        if (Tr->Started()) Tr->Rollback();
      }
    }
  }
}

// An applied key edit whose new key another dataset deletes is set aside with its row: a commit
// drops it, and a rollback makes the key edit pending again over the server's row under its old
// key, listed under the new key and written by the next apply.
TEST_F(SetAsideRowsDbTest, AnAppliedKeyEditWhoseNewKeyIsDeletedComesBackAfterARollback) {
  CrossingCases(TCrossing::KeyEdit);
}

// A cached detail receiver (rows 11 and 12 under master row 1, 21 under master row 2) whose
// applied change, an edit of 11 or a new row 13 under master row 1, another dataset deletes.
// The master moves to row 2 and back while the change is set aside, or not; a rollback makes the
// change pending again under its own master row (listed there in its place, not under the other
// one), and a commit drops it.
TEST_F(SetAsideRowsDbTest, ADetailsSetAsideChangeComesBackUnderItsMasterRow) {
  for (const bool WholeRows : {true, false}) {
    for (const bool NewRow : {false, true}) {
      for (const bool MasterMoves : {false, true}) {
        for (const bool Commit : {false, true}) {
          SCOPED_TRACE(std::string(NewRow ? "new row" : "edit") +
                       (WholeRows ? ", whole rows" : ", key mode") +
                       (MasterMoves ? ", the master moved meanwhile" : "") +
                       (Commit ? ", commit" : ", rollback"));
          Run(u"DELETE FROM D");
          Run(u"DELETE FROM M");
          Run(u"INSERT INTO M VALUES (1, 'm1')");
          Run(u"INSERT INTO M VALUES (2, 'm2')");
          Run(u"INSERT INTO D VALUES (11, 1, 'a')");
          Run(u"INSERT INTO D VALUES (12, 1, 'b')");
          Run(u"INSERT INTO D VALUES (21, 2, 'c')");
          Tr->Commit();
          TDA_Query* Ms = NewQuery(u"SELECT ID, NAME FROM M ORDER BY ID");
          auto* Src = new TDA_DataSource(Session);
          Src->SetDataset(Ms);
          TDA_Query* Dt = NewQuery(u"SELECT ID, MID, NAME FROM D ORDER BY ID");
          Dt->KeyLinks()->SetText(u"D.ID");
          Dt->SetRequestLive(true);
          Dt->SetFetchWholeRows(WholeRows);
          Dt->GetInsertSQL()->SetText(
              u"INSERT INTO D (ID, MID, NAME) VALUES (:ID, :MID, :NAME)");
          Dt->GetEditSQL()->SetText(u"UPDATE D SET NAME = :NAME WHERE ID = :OLD_ID");
          Dt->GetDeleteSQL()->SetText(u"DELETE FROM D WHERE ID = :OLD_ID");
          Dt->SetCachedUpdates(true);
          Dt->SetDMLCacheFlags(
              TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
          Dt->MasterLinks()->SetText(u"MID=ID");
          Dt->SetMasterSource(Src);
          Ms->Open();
          Dt->Open();
          Dt->Last();
          const Integer Key = NewRow ? 13 : 11;
          if (NewRow) {
            Dt->Append();
            Dt->FieldByName(u"ID")->SetAsInteger(13);
            Dt->FieldByName(u"MID")->SetAsInteger(1);
            Dt->FieldByName(u"NAME")->SetAsString(u"b1");
            Dt->Post();
          } else {
            ASSERT_TRUE(rowwalks::GoTo(Dt, 11));
            Dt->Edit();
            Dt->FieldByName(u"NAME")->SetAsString(u"b1");
            Dt->Post();
          }
          Dt->ApplyUpdates();
          {
            TDA_Query* A = NewQuery(u"SELECT ID, MID, NAME FROM D ORDER BY ID");
            A->KeyLinks()->SetText(u"D.ID");
            A->SetRequestLive(true);
            A->GetDeleteSQL()->SetText(u"DELETE FROM D WHERE ID = :OLD_ID");
            A->SetDMLCacheFlags(
                TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
            A->Open();
            ASSERT_TRUE(rowwalks::GoTo(A, Key));
            A->Delete();
            delete A;
          }
          const std::string Gone = NewRow ? "11:a,12:b," : "12:b,";
          EXPECT_EQ(rowwalks::Listed(Dt), Gone);
          if (MasterMoves) {
            Ms->Next();
            EXPECT_EQ(rowwalks::Listed(Dt), "21:c,");
            Ms->First();
            EXPECT_EQ(rowwalks::Listed(Dt), Gone);
          }
          const std::string Back = NewRow ? "11:a,12:b,13:b1," : "11:b1,12:b,";
          if (Commit) {
            Tr->Commit();
          } else {
            Tr->Rollback();
          }
          if (!Ms->Active()) Ms->Open();
          if (!Dt->Active()) Dt->Open();
          Ms->First();
          EXPECT_EQ(rowwalks::Listed(Dt), Commit ? Gone : Back);
          EXPECT_EQ(Dt->RecordCount(), Commit ? (NewRow ? 2 : 1) : (NewRow ? 3 : 2));
          Ms->Next();
          EXPECT_EQ(rowwalks::Listed(Dt), "21:c,") << "nothing under the other master row";
          EXPECT_EQ(Dt->CachedEditCount() + Dt->CachedInsertCount(), Commit ? 0 : 1);
          Dt->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(livetables::ServerRows(Session, Db, Tr, u"D"),
                    (Commit ? Gone : Back) + "21:c,");
          delete Dt;
          delete Src;
          delete Ms;
          if (Tr->Started()) Tr->Rollback();
        }
      }
    }
  }
}

// An applied edit whose row another dataset deletes while the receiver keeps a later change of
// it, that later change then taken back with the receiver on another row: the read that finds
// the row gone, a move's or a filter's, lets the row go with its applied change kept aside, so
// a rollback makes the edit pending again as the user posted it and a commit drops it.
TEST_F(SetAsideRowsDbTest, AnAppliedEditFoundGoneByAMoveOrAFilterComesBackAfterARollback) {
  ReadFindsAppliedRowGoneEachWay(false);
}

// The same for an applied new row: the read that finds it gone (its record let go when its later
// change was taken back) lets it go, kept aside, instead of taking it as found and showing the
// values the buffer row held before; a rollback makes it pending again at its place, the other
// rows as they were, and a commit drops it.
TEST_F(SetAsideRowsDbTest, AnAppliedNewRowFoundGoneByAMoveOrAFilterComesBackAfterARollback) {
  ReadFindsAppliedRowGoneEachWay(true);
}

// An applied edit the receiver's filter hides when another dataset deletes its row leaves the
// list as a shown one does: switched off, the filter shows no row the server no longer holds.
TEST_F(SetAsideRowsDbTest, AnAppliedEditTheFilterHidesLeavesWhenAnotherDatasetDeletesIt) {
  CrossingCases(TCrossing::Filtered);
}

// Two applied new rows next to each other (bcd and bce, put in before def) whose rows another
// dataset deletes, in either order: neither is found by its key while the transaction is open,
// and a rollback makes both pending again in the places the user gave them.
TEST_F(SetAsideRowsDbTest, NeighbouringNewRowsSetAsideComeBackInTheirPlaces) {
  for (const bool WholeRows : {true, false}) {
    for (const bool FirstDeletedFirst : {true, false}) {
      SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") +
                   (FirstDeletedFirst ? ", bcd deleted first" : ", bce deleted first"));
      TDA_Query* B = SeededReceiver(WholeRows);
      ASSERT_NO_FATAL_FAILURE(ApplyChange(B, "bcd", true, "def"));
      ASSERT_NO_FATAL_FAILURE(ApplyChange(B, "bce", true, "def"));
      EXPECT_EQ(rowwalks::Listed(B), "abc:a,bcd:b1,bce:b1,def:d,ghi:g,");
      ASSERT_NO_FATAL_FAILURE(DeleteElsewhere(FirstDeletedFirst ? "bcd" : "bce"));
      ASSERT_NO_FATAL_FAILURE(DeleteElsewhere(FirstDeletedFirst ? "bce" : "bcd"));
      EXPECT_EQ(rowwalks::Listed(B), "abc:a,def:d,ghi:g,");
      for (const char16_t* K : {u"bcd", u"bce"})
        EXPECT_FALSE(B->Locate(u"ID", Variant(String(K)), {})) << "found while set aside";
      EXPECT_EQ(B->RecordCount(), 3);
      Tr->Rollback();
      PendingAgainAndWritten(B, "abc:a,bcd:b1,bce:b1,def:d,ghi:g,", 5, 2);
      delete B;
      if (Tr->Started()) Tr->Rollback();
    }
  }
}

// Three applied new rows next to each other whose rows another dataset deletes, in every order:
// between two rows (before def) and first of all (before abc). A rollback makes them pending
// again in the order they stood, wherever the deletes left each one's row before it.
TEST_F(SetAsideRowsDbTest, ThreeNeighbouringNewRowsSetAsideInAnyOrderComeBackInOrder) {
  struct TPlace {
    const char* Before;
    std::vector<std::string> Keys;
    const char* Back;
  };
  const TPlace Places[] = {
      {"def", {"bcd", "bce", "bcf"}, "abc:a,bcd:b1,bce:b1,bcf:b1,def:d,ghi:g,"},
      {"abc", {"aaa", "aab", "aac"}, "aaa:b1,aab:b1,aac:b1,abc:a,def:d,ghi:g,"},
  };
  for (const TPlace& P : Places) {
    std::vector<std::size_t> Order{0, 1, 2};
    do {
      for (const bool WholeRows : {true, false}) {
        SCOPED_TRACE(std::string("before ") + P.Before + ", deleted " + P.Keys[Order[0]] + "," +
                     P.Keys[Order[1]] + "," + P.Keys[Order[2]] +
                     (WholeRows ? ", whole rows" : ", key mode"));
        TDA_Query* B = SeededReceiver(WholeRows);
        for (const std::string& K : P.Keys)
          ASSERT_NO_FATAL_FAILURE(ApplyChange(B, K, true, P.Before));
        ASSERT_EQ(rowwalks::Listed(B), P.Back);
        for (const std::size_t I : Order) ASSERT_NO_FATAL_FAILURE(DeleteElsewhere(P.Keys[I]));
        EXPECT_EQ(rowwalks::Listed(B), "abc:a,def:d,ghi:g,");
        EXPECT_EQ(B->RecordCount(), 3);
        Tr->Rollback();
        EXPECT_EQ(rowwalks::Listed(B), P.Back);
        EXPECT_EQ(B->RecordCount(), 6);
        EXPECT_EQ(Pending(B), 3);
        delete B;
        if (Tr->Started()) Tr->Rollback();
      }
    } while (std::next_permutation(Order.begin(), Order.end()));
  }
}

// Any row the receiver's filter hides when another dataset deletes it: a plain row (cached
// updates or not) leaves as a shown one does, and a pending edit stays with its change. With
// the filter switched off the list shows what the server holds, and the pending edit.
TEST_F(SetAsideRowsDbTest, ARowTheFilterHidesWhenAnotherDatasetDeletesItLeaves) {
  struct TCase {
    const char* What;
    bool Cached, PendingEdit;
    const char* Listed;
    Integer Count;
  };
  const TCase Cases[] = {
      {"a plain row, no cache", false, false, "abc:a,ghi:g,", 2},
      {"a plain row, cached updates", true, false, "abc:a,ghi:g,", 2},
      {"a pending edit", true, true, "abc:a,def:b1,ghi:g,", 3},
  };
  for (const TCase& C : Cases)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", key mode"));
      Seed();
      TDA_Query* B = Table(true, WholeRows);
      B->SetCachedUpdates(C.Cached);
      // Hides def as the server holds it, and the pending edit's "b1".
      B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        const String N = R->ByName(u"NAME")->GetAsString();
        Accept = N != u"d" && N != u"b1";
      });
      B->Open();
      B->Last();
      if (C.PendingEdit) ASSERT_NO_FATAL_FAILURE(livetables::PostKeyed(B, "def", nullptr, "b1"));
      B->SetFiltered(true);
      ASSERT_EQ(rowwalks::Listed(B), "abc:a,ghi:g,");
      ASSERT_NO_FATAL_FAILURE(DeleteElsewhere("def"));
      EXPECT_EQ(rowwalks::Listed(B), "abc:a,ghi:g,");
      B->SetFiltered(false);
      EXPECT_EQ(rowwalks::Listed(B), C.Listed) << "the filter off";
      EXPECT_EQ(B->RecordCount(), C.Count);
      EXPECT_EQ(Pending(B), C.PendingEdit ? 1 : 0);
      delete B;
      if (Tr->Started()) Tr->Rollback();
    }
}

// Two applied new rows (bcd and bcf, put in before def) and a row the user puts in between them
// after that apply (bce), pending or applied in turn; another dataset deletes the two outer rows,
// in either order. A rollback, plain or retaining, brings the three back in the order the user
// left them, each pending once, and the next apply writes each once.
TEST_F(SetAsideRowsDbTest, ARowPutInBetweenTwoSetAsideNewRowsKeepsItsPlaceThroughARollback) {
  const std::string Back = "abc:a,bcd:b1,bce:b1,bcf:b1,def:d,ghi:g,";
  for (const bool WholeRows : {true, false})
    for (const bool MiddleApplied : {false, true})
      for (const bool FirstDeletedFirst : {true, false})
        for (const bool Retaining : {false, true}) {
          SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "key mode") +
                       (MiddleApplied ? ", the middle row applied" : ", the middle row pending") +
                       (FirstDeletedFirst ? ", bcd deleted first" : ", bcf deleted first") +
                       (Retaining ? ", retaining rollback" : ", rollback"));
          TDA_Query* B = SeededReceiver(WholeRows);
          ASSERT_NO_FATAL_FAILURE(ApplyChange(B, "bcd", true, "def"));
          ASSERT_NO_FATAL_FAILURE(ApplyChange(B, "bcf", true, "def"));
          ASSERT_TRUE(GoToKey(B, "bcf"));
          B->Insert();
          B->FieldByName(u"ID")->SetAsString(u"bce");
          B->FieldByName(u"NAME")->SetAsString(u"b1");
          B->Post();
          if (MiddleApplied) B->ApplyUpdates();
          ASSERT_EQ(rowwalks::Listed(B), Back);
          ASSERT_NO_FATAL_FAILURE(DeleteElsewhere(FirstDeletedFirst ? "bcd" : "bcf"));
          ASSERT_NO_FATAL_FAILURE(DeleteElsewhere(FirstDeletedFirst ? "bcf" : "bcd"));
          EXPECT_EQ(rowwalks::Listed(B), "abc:a,bce:b1,def:d,ghi:g,");
          if (Retaining)
            EXPECT_NO_THROW(Tr->RollbackRetaining());
          else
            Tr->Rollback();
          EXPECT_EQ(Server(), "abc:a,def:d,ghi:g,");
          PendingAgainAndWritten(B, Back, 6, 3);
          delete B;
          if (Tr->Started()) Tr->Rollback();
        }
}
