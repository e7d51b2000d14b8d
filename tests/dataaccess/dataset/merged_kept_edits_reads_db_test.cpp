// A row kept in the cache for an edit and read again: the columns the user changed keep the
// user's values (and their old values as first read), every other column takes the server's row,
// with NULLs, blobs, key edits, the same column changed on both sides, taking the edit back, and
// no other writer at all (then nothing changes, and the apply writes the user's columns alone).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "live_tables.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

// A blob column in a kept edit read again as How says: Column set to Value by the user, Other
// the other writer's SET (none when empty); Expected shown before and stored after the apply.
struct TBlobCase {
  const char* Column;
  const char* Value;
  const char* Other;
  const char* Expected;
};

using livetables::Reread;
using livetables::TReread;
using rowwalks::GoTo;
using rowwalks::NoException;
using rowwalks::Raised;

class MergedKeptEditsReadsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE MK (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, "
                    "NAME VARCHAR(20), NOTE VARCHAR(20), TXT BLOB SUB_TYPE TEXT);";
    for (int i = 1; i <= 5; ++i) {
      const std::string N = std::to_string(i * 10);
      S += "INSERT INTO MK VALUES (" + N + ", " + N + ", 'n" + N + "', 'o" + N + "', 't" + N +
           "');";
    }
    CreateDatabase({.Script = S});
  }
  void BlobRead(const TBlobCase& C) {
    SCOPED_TRACE(std::string(C.Column) + " := " + C.Value + "; " + C.Other);
    Each({TReread::Invalidate, TReread::Refresh, TReread::Reopen}, [&](TDA_Query* Q, TReread How) {
      Q->SetCachedUpdatesUpdateModeEdit(umModWhereKey);
      ASSERT_TRUE(GoTo(Q, 40));
      Q->Edit();
      Set(Q, C.Column, C.Value);
      Q->Post();
      if (*C.Other) Run(u"UPDATE MK SET " + Utf8ToString(C.Other) + u" WHERE ID = 40");
      Reread(Q, How);
      ASSERT_TRUE(GoTo(Q, 40));
      EXPECT_EQ(Shown(Q), C.Expected) << "shown";
      Q->ApplyUpdates();
      EXPECT_EQ(Stored(40), C.Expected) << "stored";
    });
  }

  static const char* Name(TReread How) {
    return How == TReread::Invalidate ? "invalidated"
           : How == TReread::Refresh  ? "refreshed"
                                      : "closed and opened";
  }
  TDA_Query* Rows(bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, V, NAME, NOTE, TXT FROM MK");
    Q->KeyLinks()->SetText(u"MK.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->SetCachedUpdates(true);
    Q->OrderingItems()->SetText(u"By=V");
    Q->SetOrderingItemNo(1);
    return Q;
  }
  // "V/NAME/NOTE/TXT" of the current row (a NULL shows as nothing).
  static std::string Shown(TDA_Dataset* D) {
    return StringToUtf8(D->FieldByName(u"V")->GetAsString() + u"/" +
                        D->FieldByName(u"NAME")->GetAsString() + u"/" +
                        D->FieldByName(u"NOTE")->GetAsString() + u"/" +
                        D->FieldByName(u"TXT")->GetAsString());
  }
  // The old values of the current row, as Shown.
  static std::string Old(TDA_Dataset* D) {
    return StringToUtf8(D->FieldByName(u"V")->OldAsString() + u"/" +
                        D->FieldByName(u"NAME")->OldAsString() + u"/" +
                        D->FieldByName(u"NOTE")->OldAsString());
  }
  std::string Stored(Integer Id) {
    TDA_Query* S = NewQuery(u"SELECT V, NAME, NOTE, TXT FROM MK WHERE ID = " +
                            Utf8ToString(std::to_string(Id)));
    S->Open();
    const std::string R = S->Eof() ? "<none>" : Shown(S);
    delete S;
    return R;
  }
  static void Set(TDA_Query* Q, const char* Column, const char* Value) {
    TDA_Column* C = Q->FieldByName(Utf8ToString(Column));
    if (Value)
      C->SetAsString(Utf8ToString(Value));
    else
      C->Clear();
  }
  // Steps on a fresh cached query for each way of reading again (Hows) and each fetch mode; the
  // transaction is rolled back after each.
  void Each(std::initializer_list<TReread> Hows,
            const std::function<void(TDA_Query*, TReread)>& Steps) {
    for (const TReread How : Hows)
      for (const bool Whole : {true, false}) {
        SCOPED_TRACE(std::string(Name(How)) + (Whole ? ", whole rows" : ", keys"));
        TDA_Query* Q = Rows(Whole);
        const std::string Failed = Raised([&] {
          Q->Open();
          Steps(Q, How);
        });
        EXPECT_EQ(Failed, NoException);
        Raised([&] { Q->CancelUpdates(); });
        delete Q;
        if (Tr->Started()) Tr->Rollback();
      }
  }
};

}  // namespace

// A NULL on either side, to a value or from one: the user's column keeps the user's value (NULL
// or not), the other writer's column shows and stays what the other writer left.
TEST_F(MergedKeptEditsReadsDbTest, NullsOnEitherSideMergeColumnByColumn) {
  struct TCase {
    const char* Before;    // the row's NOTE before the query opens (nullptr: NULL)
    const char* Column;    // the column the user changes
    const char* Value;     // to this (nullptr: NULL)
    const char* Other;     // the other writer's SET
    const char* Expected;  // shown and stored afterwards
  };
  const TCase Cases[] = {
      {"o40", "NOTE", nullptr, "NAME = 'srv'", "40/srv//t40"},
      {"o40", "NAME", "e40", "NOTE = NULL", "40/e40//t40"},
      {nullptr, "NAME", "e40", "NOTE = 'srv'", "40/e40/srv/t40"},
      {nullptr, "NOTE", "u", "NAME = 'srv'", "40/srv/u/t40"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Column) + " := " + (C.Value ? C.Value : "NULL") + "; " + C.Other);
    Each({TReread::Invalidate, TReread::Refresh, TReread::Reopen}, [&](TDA_Query* Q, TReread How) {
      if (!C.Before) {
        Run(u"UPDATE MK SET NOTE = NULL WHERE ID = 40");
        Q->Close();
        Q->Open();
      }
      ASSERT_TRUE(GoTo(Q, 40));
      Q->Edit();
      Set(Q, C.Column, C.Value);
      Q->Post();
      Run(u"UPDATE MK SET " + Utf8ToString(C.Other) + u" WHERE ID = 40");
      Reread(Q, How);
      ASSERT_TRUE(GoTo(Q, 40));
      EXPECT_EQ(Shown(Q), C.Expected) << "shown";
      Q->ApplyUpdates();
      EXPECT_EQ(Stored(40), C.Expected) << "stored";
    });
  }
}

// The same column changed by the user and by another writer (to a value, or to NULL): the
// user's value shows, and its old value stays the one first read. An apply that compares the
// changed columns finds the other writer's change and writes nothing; one that compares the key
// alone writes the user's value.
TEST_F(MergedKeptEditsReadsDbTest, TheSameColumnChangedOnBothSidesKeepsTheUsersValueAndItsOldOne) {
  struct TCase {
    const char* Other;
    const char* Server;  // the row as the other writer left it
  };
  const TCase Cases[] = {
      {"NAME = 'srv', NOTE = 'srv'", "40/srv/srv/t40"},
      {"NAME = NULL, NOTE = 'srv'", "40//srv/t40"},
  };
  for (const TCase& C : Cases)
    for (const TDA_UpdateMode Mode : {umModWhereMod, umModWhereKey}) {
      SCOPED_TRACE(std::string(C.Other) +
                   (Mode == umModWhereMod ? ", compares the changed columns" : ", compares the key"));
      Each({TReread::Refresh, TReread::Reopen}, [&](TDA_Query* Q, TReread How) {
        Q->SetCachedUpdatesUpdateModeEdit(Mode);
        ASSERT_TRUE(GoTo(Q, 40));
        Q->Edit();
        Set(Q, "NAME", "e40");
        Q->Post();
        Run(u"UPDATE MK SET " + Utf8ToString(C.Other) + u" WHERE ID = 40");
        Reread(Q, How);
        ASSERT_TRUE(GoTo(Q, 40));
        EXPECT_EQ(Shown(Q), "40/e40/srv/t40") << "shown";
        EXPECT_EQ(Old(Q), "40/n40/srv") << "old values";
        const std::string Applied = Raised([&] { Q->ApplyUpdates(); });
        EXPECT_EQ(Applied == NoException, Mode == umModWhereKey) << Applied;
        EXPECT_EQ(Stored(40), Mode == umModWhereMod ? C.Server : "40/e40/srv/t40");
        EXPECT_TRUE(Q->GetUpdatesPending() || Mode == umModWhereKey) << "a refused edit stays";
      });
    }
}

// Read again with no other writer, the kept edit is as it was: its values, its old values, and
// an apply that writes the user's column alone (a change another writer makes after the read
// stays on the server).
TEST_F(MergedKeptEditsReadsDbTest, ReadAgainWithNoOtherWriterTheEditIsUnchanged) {
  Each({TReread::Invalidate, TReread::Refresh, TReread::Reopen}, [&](TDA_Query* Q, TReread How) {
    ASSERT_TRUE(GoTo(Q, 40));
    Q->Edit();
    Set(Q, "NAME", "e40");
    Q->Post();
    Reread(Q, How);
    ASSERT_TRUE(GoTo(Q, 40));
    EXPECT_EQ(Shown(Q), "40/e40/o40/t40");
    EXPECT_EQ(Old(Q), "40/n40/o40");
    EXPECT_TRUE(Q->GetUpdatesPending());
    Run(u"UPDATE MK SET V = 45, NOTE = 'late', TXT = 'late' WHERE ID = 40");
    Q->ApplyUpdates();
    EXPECT_EQ(Stored(40), "45/e40/late/late");
  });
}

// The edit taken back after the read: the row shows the server's row as it is now, the other
// writer's change included, and nothing is left to apply.
TEST_F(MergedKeptEditsReadsDbTest, TakenBackAfterTheReadTheRowShowsTheServersCurrentRow) {
  for (const bool All : {false, true}) {
    SCOPED_TRACE(All ? "CancelUpdates" : "RevertRecord");
    Each({TReread::Invalidate, TReread::Refresh, TReread::Reopen}, [&](TDA_Query* Q, TReread How) {
      ASSERT_TRUE(GoTo(Q, 40));
      Q->Edit();
      Set(Q, "NAME", "e40");
      Set(Q, "TXT", "u40");
      Q->Post();
      Run(u"UPDATE MK SET NOTE = 'srv' WHERE ID = 40");
      Reread(Q, How);
      ASSERT_TRUE(GoTo(Q, 40));
      if (All)
        Q->CancelUpdates();
      else
        Q->RevertRecord();
      ASSERT_TRUE(GoTo(Q, 40));
      EXPECT_EQ(Shown(Q), "40/n40/srv/t40");
      EXPECT_FALSE(Q->GetUpdatesPending());
    });
  }
}

// A kept edit of the key itself (row 40 given key 45): read again, it is still listed once under
// its new key with the other writer's NOTE, and the apply moves the row to 45 with that NOTE.
TEST_F(MergedKeptEditsReadsDbTest, AKeptKeyEditTakesAnotherWritersChange) {
  Each({TReread::Invalidate, TReread::Refresh, TReread::Reopen}, [&](TDA_Query* Q, TReread How) {
    ASSERT_TRUE(GoTo(Q, 40));
    Q->Edit();
    Q->FieldByName(u"ID")->SetAsInteger(45);
    Set(Q, "NAME", "e45");
    Q->Post();
    Run(u"UPDATE MK SET NOTE = 'srv' WHERE ID = 40");
    Reread(Q, How);
    std::string Ids;
    for (Q->First(); !Q->Eof(); Q->Next())
      Ids += StringToUtf8(Q->FieldByName(u"ID")->GetAsString()) + ",";
    EXPECT_EQ(Ids, "10,20,30,45,50,");
    ASSERT_TRUE(GoTo(Q, 45));
    EXPECT_EQ(Shown(Q), "40/e45/srv/t40") << "shown";
    Q->ApplyUpdates();
    EXPECT_EQ(Stored(45), "40/e45/srv/t40");
    EXPECT_EQ(Stored(40), "<none>");
  });
}

// An edit applied (the transaction still open), the row changed since by another statement and
// read again: the row shows the server's row, nothing is pending; a rollback then makes the edit
// pending again with the values and old values from before the apply, and applying it again
// writes the user's column.
TEST_F(MergedKeptEditsReadsDbTest, AnAppliedEditChangedSinceThenRolledBack) {
  Each({TReread::Invalidate, TReread::Refresh, TReread::Reopen}, [&](TDA_Query* Q, TReread How) {
    ASSERT_TRUE(GoTo(Q, 40));
    Q->Edit();
    Set(Q, "NAME", "e40");
    Q->Post();
    Q->ApplyUpdates();
    Run(u"UPDATE MK SET NOTE = 'srv' WHERE ID = 40");
    Reread(Q, How);
    ASSERT_TRUE(GoTo(Q, 40));
    EXPECT_EQ(Shown(Q), "40/e40/srv/t40") << "read again after the apply";
    Tr->Rollback();
    if (!Q->GetActive()) Q->Open();
    ASSERT_TRUE(GoTo(Q, 40));
    EXPECT_EQ(Shown(Q), "40/e40/o40/t40") << "after the rollback";
    EXPECT_EQ(Old(Q), "40/n40/o40") << "old values after the rollback";
    EXPECT_TRUE(Q->GetUpdatesPending());
    Q->ApplyUpdates();
    EXPECT_EQ(Stored(40), "40/e40/o40/t40");
  });
}

// A detail row (its V links it to the master row of that ID) renamed in the cache; another writer
// gives it another V, which the user never touched: read again as the master row moves away and
// back, the row leaves its old master row and is listed under the new one with the user's name,
// and the apply leaves it there.
TEST_F(MergedKeptEditsReadsDbTest, AKeptDetailEditMovedToAnotherMasterRowByAnotherWriter) {
  for (const bool Whole : {true, false}) {
    SCOPED_TRACE(Whole ? "whole rows" : "keys");
    TDA_Query* M = NewQuery(u"SELECT ID FROM MK ORDER BY ID");
    TDA_Query* D = NewQuery(u"SELECT ID, V, NAME, NOTE, TXT FROM MK ORDER BY ID");
    D->KeyLinks()->SetText(u"MK.ID");
    D->SetRequestLive(true);
    D->SetFetchWholeRows(Whole);
    D->SetCachedUpdates(true);
    D->MasterLinks()->SetText(u"V=ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    const auto Ids = [](TDA_Dataset* X) {
      std::string L;
      for (X->First(); !X->Eof(); X->Next())
        L += StringToUtf8(X->FieldByName(u"ID")->GetAsString()) + ",";
      return L;
    };
    const std::string Failed = Raised([&] {
      M->Open();
      D->Open();
      ASSERT_TRUE(GoTo(M, 40));
      ASSERT_TRUE(GoTo(D, 40));
      D->Edit();
      Set(D, "NAME", "e40");
      D->Post();
      Run(u"UPDATE MK SET V = 50 WHERE ID = 40");
      M->Next();
      M->Prior();
      EXPECT_EQ(Ids(D), "") << "under its old master row";
      M->Next();
      EXPECT_EQ(Ids(D), "40,50,") << "under its new master row";
      ASSERT_TRUE(GoTo(D, 40));
      EXPECT_EQ(Shown(D), "50/e40/o40/t40");
      D->ApplyUpdates();
      EXPECT_EQ(Stored(40), "50/e40/o40/t40");
    });
    EXPECT_EQ(Failed, NoException);
    Raised([&] { D->CancelUpdates(); });
    delete D;
    delete M;
    delete Src;
    Tr->Rollback();
  }
}

// Another user commits a change of a column the user never touched while the user's edit waits
// in the cache; the edit is applied and its transaction rolled back, then the rows are read
// again: the edit is pending with the other user's NOTE, and applying it (either UPDATE) leaves
// that NOTE on the server.
TEST_F(MergedKeptEditsReadsDbTest, AKeptEditRolledBackAfterItsApplyTakesAnotherUsersChange) {
  TDA_Transaction* Tr2 = nullptr;
  TDA_Database* Db2 = Connect(Tr2);
  const auto Other = [&](const String& Sql) { livetables::RunCommitted(Session, Db2, Tr2, Sql); };
  for (const bool Given : {false, true})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(Given ? "given UPDATE" : "generated UPDATE") +
                   (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows(Whole);
      if (Given)
        Q->GetEditSQL()->SetText(
            u"UPDATE MK SET V = :V, NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID");
      const std::string Failed = Raised([&] {
        Q->Open();
        ASSERT_TRUE(GoTo(Q, 30));
        Q->Edit();
        Set(Q, "NAME", "e30");
        Q->Post();
        Other(u"UPDATE MK SET NOTE = 'srv' WHERE ID = 30");
        Q->ApplyUpdates();
        Tr->Rollback();
        if (!Q->GetActive()) Q->Open();
        ASSERT_TRUE(GoTo(Q, 30));
        EXPECT_TRUE(Q->GetUpdatesPending());
        EXPECT_EQ(Shown(Q), "30/e30/srv/t30") << "shown after the rollback";
        Q->ApplyUpdates();
        EXPECT_EQ(Stored(30), "30/e30/srv/t30") << "stored";
      });
      EXPECT_EQ(Failed, NoException);
      Raised([&] { Q->CancelUpdates(); });
      delete Q;
      if (Tr->Started()) Tr->Rollback();
      Other(u"UPDATE MK SET NOTE = 'o30' WHERE ID = 30");
    }
}

// A one-way cursor lets its rows go at each fetch, a kept edit with them: read again from the
// top (First, a refresh, a close and open) after another writer changed the row, the kept edit
// shows the other writer's NOTE with the user's name, and the apply leaves that NOTE in place
// (an UPDATE the application gives writes the row as shown).
TEST_F(MergedKeptEditsReadsDbTest, AOneWayCursorsKeptEditTakesAnotherWritersChange) {
  enum class THow { First, Refresh, Reopen };
  for (const THow How : {THow::First, THow::Refresh, THow::Reopen})
    for (const bool Given : {false, true})
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(std::string(How == THow::First     ? "First"
                               : How == THow::Refresh ? "refreshed"
                                                      : "closed and opened") +
                   (Given ? ", given UPDATE" : ", generated UPDATE") + (Whole ? ", whole rows" : ", keys"));
      TDA_Query* Q = NewQuery(u"SELECT ID, V, NAME, NOTE, TXT FROM MK ORDER BY ID");
      Q->KeyLinks()->SetText(u"MK.ID");
      Q->SetRequestLive(true);
      Q->SetFetchWholeRows(Whole);
      Q->SetUnidirectional(true);
      if (Given)
        Q->GetEditSQL()->SetText(
            u"UPDATE MK SET V = :V, NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID");
      Q->SetCachedUpdates(true);
      const std::string Failed = Raised([&] {
        Q->Open();
        ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 10);
        Q->Edit();
        Set(Q, "NAME", "e10");
        Q->Post();
        while (!Q->Eof()) Q->Next();
        Run(u"UPDATE MK SET NOTE = 'srv' WHERE ID = 10");
        if (How == THow::First) {
          Q->First();
        } else if (How == THow::Refresh) {
          Q->Refresh();
          Q->First();
        } else {
          Q->Close();
          Q->Open();
        }
        ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 10);
        EXPECT_EQ(Shown(Q), "10/e10/srv/t10") << "shown";
        Q->ApplyUpdates();
        EXPECT_EQ(Stored(10), "10/e10/srv/t10") << "stored";
      });
      EXPECT_EQ(Failed, NoException);
      Raised([&] { Q->CancelUpdates(); });
      delete Q;
      if (Tr->Started()) Tr->Rollback();
    }
}

// A blob the user changed keeps the user's text when the row is read again, with no other
// writer or while another writer's NAME (or the same blob) changed, and the apply writes it.
TEST_F(MergedKeptEditsReadsDbTest, AUsersBlobInAKeptEditSurvivesTheRead) {
  const TBlobCase Cases[] = {
      {"TXT", "u40", "", "40/n40/o40/u40"},
      {"TXT", "u40", "NAME = 'srv'", "40/srv/o40/u40"},
      {"TXT", "u40", "TXT = 'srv', NOTE = 'srv'", "40/n40/srv/u40"},
  };
  for (const TBlobCase& C : Cases) BlobRead(C);
}

// A blob another writer changed shows in a kept edit of another column read again, and the apply
// leaves it in place.
TEST_F(MergedKeptEditsReadsDbTest, AnotherWritersBlobShowsInAKeptEditReadAgain) {
  BlobRead({"NAME", "e40", "TXT = 'srv'", "40/e40/o40/srv"});
}

// A kept edit read again after another statement of its own transaction changed the row, then
// applied; the transaction is rolled back (undoing that change too) and the rows read again: the
// edit is pending with the server's NOTE as the rollback left it, and applying it (either UPDATE)
// writes the user's name over that row.
TEST_F(MergedKeptEditsReadsDbTest, AMergedEditAppliedAndRolledBackShowsTheRowTheRollbackLeft) {
  for (const bool Given : {false, true}) {
    SCOPED_TRACE(Given ? "given UPDATE" : "generated UPDATE");
    Each({TReread::Refresh, TReread::Reopen}, [&](TDA_Query* Q, TReread How) {
      if (Given)
        Q->GetEditSQL()->SetText(
            u"UPDATE MK SET V = :V, NAME = :NAME, NOTE = :NOTE WHERE ID = :OLD_ID");
      ASSERT_TRUE(GoTo(Q, 40));
      Q->Edit();
      Set(Q, "NAME", "e40");
      Q->Post();
      Run(u"UPDATE MK SET NOTE = 'srv' WHERE ID = 40");
      Reread(Q, How);
      Q->ApplyUpdates();
      Tr->Rollback();
      if (!Q->GetActive()) Q->Open();
      ASSERT_TRUE(GoTo(Q, 40));
      EXPECT_TRUE(Q->GetUpdatesPending());
      EXPECT_EQ(Shown(Q), "40/e40/o40/t40") << "shown after the rollback";
      Q->ApplyUpdates();
      EXPECT_EQ(Stored(40), "40/e40/o40/t40") << "stored";
    });
  }
}
