// A blob set in a cached row and not applied yet, on an embedded database: the grid's buffer row
// that shows the row reads the contents from the row's chain without taking them, so that the
// apply still writes them and the row shows them again after the buffer row moved on. Each row
// shows and writes its own contents through walks, take-backs, cancelled edits and rollbacks;
// a new SQL text or link list does not drop the pending changes unasked.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "DA_ColumnBlob.h"
#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

class CachedBlobDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE CNOTES (ID INTEGER NOT NULL PRIMARY KEY,"
                              " TXT BLOB SUB_TYPE TEXT);"
                              "INSERT INTO CNOTES VALUES (1, 'note 1');"
                              "INSERT INTO CNOTES VALUES (2, 'note 2');"
                              "INSERT INTO CNOTES VALUES (3, 'note 3');"
                              "CREATE TABLE CPAIR (ID INTEGER NOT NULL PRIMARY KEY,"
                              " A BLOB SUB_TYPE TEXT, B BLOB SUB_TYPE TEXT);"
                              "INSERT INTO CPAIR VALUES (1, 'a0', 'b0');"});
  }
  TDA_Query* NewNotes() {
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
    Q->KeyLinks()->SetText(u"CNOTES.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(true);
    return Q;
  }
  String BufferText(TDA_Query* Q, Integer Row) {
    Q->SetBufferRowNum(Row);
    return Q->GetBufferFields()->ByName(u"TXT")->GetAsString();
  }
};

}  // namespace

TEST_F(CachedBlobDbTest, TheBufferRowShowsAPendingBlobAndLeavesItForTheApply) {
  TDA_Query* Q = NewNotes();
  Q->Open();
  Q->Last();
  Q->First();
  Q->Edit();
  Q->Fields()->ByName(u"TXT")->SetAsString(u"changed note");
  Q->Post();
  Q->Next();  // the current row leaves the changed row: the grid alone shows it now
  // A grid paints every row through the buffer row, twice over.
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    EXPECT_EQ(BufferText(Q, 1), u"changed note");
    EXPECT_EQ(BufferText(Q, 2), u"note 2");
    EXPECT_EQ(BufferText(Q, 3), u"note 3");
  }
  Q->First();
  EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"changed note");
  Q->ApplyUpdates();
  Q->CommitUpdates();
  TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 1");
  Check->Open();
  EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"changed note");
}

// A new cached row given a blob and then taken back (the row reverted, or every update
// cancelled): the rows that stay show their own contents, and the apply leaves them as read.
TEST_F(CachedBlobDbTest, ANewRowsBlobTakenBackIsNotShownInAnotherRow) {
  for (const bool Revert : {true, false}) {
    SCOPED_TRACE(Revert ? "reverted" : "updates cancelled");
    TDA_Query* Q = NewNotes();
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Append());
      Q->Fields()->ByName(u"ID")->SetAsInteger(4);
      Q->Fields()->ByName(u"TXT")->SetAsString(u"taken back");
      ASSERT_NO_THROW(Q->Post());
      if (Revert)
        ASSERT_NO_THROW(Q->RevertRecord());
      else
        ASSERT_NO_THROW(Q->CancelUpdates());
      EXPECT_EQ(Q->RecordCount(), 3);
      Q->First();
      for (const char16_t* Note : {u"note 1", u"note 2", u"note 3"}) {
        EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), String(Note));
        Q->Next();
      }
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 1");
      Check->Open();
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"note 1");
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// An apply the server refuses (the row's new key is another row's) and rolled back: the row is
// still pending with the blob typed into it, and once its key is put back the next apply
// stores that blob.
TEST_F(CachedBlobDbTest, ABlobOfARefusedApplyRolledBackIsKeptForTheNextApply) {
  TDA_Query* Q = NewNotes();
  [&] {
    ASSERT_NO_THROW(Q->Open());
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"TXT")->SetAsString(u"kept for the next apply");
    Q->Fields()->ByName(u"ID")->SetAsInteger(2);
    ASSERT_NO_THROW(Q->Post());
    EXPECT_ANY_THROW(Q->ApplyUpdates());
    Tr->Rollback();
    EXPECT_TRUE(Q->GetUpdatesPending());
    Q->First();
    EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"kept for the next apply");
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"ID")->SetAsInteger(1);
    ASSERT_NO_THROW(Q->Post());
    ASSERT_NO_THROW(Q->ApplyUpdates());
    TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 1");
    Check->Open();
    EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"kept for the next apply");
    delete Check;
  }();
  if (Q->State() != dssBrowse) Q->Cancel();
  delete Q;
  Tr->Rollback();
}

// Blobs changed in two cached rows, and a third row changed in another column: each row shows
// its own contents while the rows are walked over, and the apply writes each row's own.
TEST_F(CachedBlobDbTest, EachCachedRowShowsAndWritesItsOwnBlob) {
  TDA_Query* Q = NewNotes();
  [&] {
    ASSERT_NO_THROW(Q->Open());
    Q->Last();
    Q->First();
    const struct {
      Integer Id;
      const char16_t* Txt;  // nil: the row's key is changed, not its blob
    } Changes[] = {{1, u"changed 1"}, {2, u"changed 2"}, {33, nullptr}};
    for (const auto& C : Changes) {
      ASSERT_NO_THROW(Q->Edit());
      if (C.Txt)
        Q->Fields()->ByName(u"TXT")->SetAsString(C.Txt);
      else
        Q->Fields()->ByName(u"ID")->SetAsInteger(C.Id);
      ASSERT_NO_THROW(Q->Post());
      Q->Next();
    }
    const char16_t* Shown[] = {u"changed 1", u"changed 2", u"note 3"};
    for (int Round = 0; Round < 2; ++Round) {
      SCOPED_TRACE(Round);
      Q->First();
      for (const char16_t* Txt : Shown) {
        EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), String(Txt));
        Q->Next();
      }
    }
    Q->First();
    ASSERT_NO_THROW(Q->ApplyUpdates());
    TDA_Query* Check = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
    Check->Open();
    const struct {
      Integer Id;
      const char16_t* Txt;
    } Stored[] = {{1, u"changed 1"}, {2, u"changed 2"}, {33, u"note 3"}};
    for (const auto& S : Stored) {
      EXPECT_EQ(Check->Fields()->ByName(u"ID")->GetAsInteger(), S.Id);
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), String(S.Txt));
      Check->Next();
    }
    EXPECT_TRUE(Check->GetEof());
    delete Check;
  }();
  if (Q->State() != dssBrowse) Q->Cancel();
  delete Q;
  Tr->Rollback();
}

// A second edit of a row whose blob is cached, cancelled (the blob typed again, or emptied):
// the row shows the blob posted before, and the apply writes that one.
TEST_F(CachedBlobDbTest, ACancelledEditKeepsTheBlobPostedBefore) {
  for (const bool Empty : {false, true}) {
    SCOPED_TRACE(Empty ? "emptied" : "typed again");
    TDA_Query* Q = NewNotes();
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(u"posted");
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->Edit());
      if (Empty)
        Q->Fields()->ByName(u"TXT")->Clear();
      else
        Q->Fields()->ByName(u"TXT")->SetAsString(u"cancelled");
      Q->Cancel();
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"posted");
      Q->Next();
      Q->First();
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"posted");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 1");
      Check->Open();
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"posted");
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// An apply the server took, rolled back: the row's change is pending again with its blob, an
// edited row's and a new row's, and the next apply stores it.
TEST_F(CachedBlobDbTest, ABlobOfAnApplyRolledBackIsPendingAgain) {
  for (const bool NewRow : {false, true}) {
    SCOPED_TRACE(NewRow ? "new row" : "edited row");
    const Integer Id = NewRow ? 4 : 1;
    TDA_Query* Q = NewNotes();
    [&] {
      ASSERT_NO_THROW(Q->Open());
      if (NewRow) {
        ASSERT_NO_THROW(Q->Append());
        Q->Fields()->ByName(u"ID")->SetAsInteger(Id);
      } else {
        ASSERT_NO_THROW(Q->Edit());
      }
      Q->Fields()->ByName(u"TXT")->SetAsString(u"applied, rolled back");
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      Tr->Rollback();
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      EXPECT_TRUE(Q->GetUpdatesPending());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"applied, rolled back");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(String(u"SELECT TXT FROM CNOTES WHERE ID = ") + IntToStr(Id));
      Check->Open();
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"applied, rolled back");
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// A new SQL text for an open dataset with cached changes pending: without the caller's leave
// the text is refused and nothing is lost (the dataset stays open on its rows, the change
// pending and written by the next apply); with it, the changes go and the new text opens.
TEST_F(CachedBlobDbTest, ANewSQLTextDoesNotDropPendingChangesUnasked) {
  const String NewText = u"SELECT ID, TXT FROM CNOTES WHERE ID < 3 ORDER BY ID";
  for (const bool LetGo : {false, true}) {
    SCOPED_TRACE(LetGo ? "let go" : "not asked to let go");
    TDA_Query* Q = NewNotes();
    bool Asked = false;
    if (LetGo) Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      Asked = Discard = true;
    });
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(u"pending");
      ASSERT_NO_THROW(Q->Post());
      const String OldText = Q->SQL()->Text();
      if (LetGo) {
        ASSERT_NO_THROW(Q->SQL()->SetText(NewText));
        EXPECT_TRUE(Asked);
        EXPECT_FALSE(Q->GetUpdatesPending());
        ASSERT_NO_THROW(Q->Open());
        EXPECT_EQ(Q->RecordCount(), 2);
        EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"note 1");
        return;
      }
      EXPECT_ANY_THROW(Q->SQL()->SetText(NewText));
      EXPECT_EQ(Q->SQL()->Text(), OldText);
      EXPECT_TRUE(Q->Active());
      EXPECT_TRUE(Q->GetUpdatesPending());
      EXPECT_EQ(Q->RecordCount(), 3);
      Q->First();
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"pending");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 1");
      Check->Open();
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"pending");
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
  }
}

// A blob applied, typed again and applied a second time in the same transaction, rolled back:
// the row is pending with the blob typed last, and the next apply stores it.
TEST_F(CachedBlobDbTest, ABlobAppliedTwiceAndRolledBackIsPendingAsTypedLast) {
  TDA_Query* Q = NewNotes();
  [&] {
    ASSERT_NO_THROW(Q->Open());
    for (const char16_t* Txt : {u"first apply", u"second apply"}) {
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(Txt);
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->ApplyUpdates());
    }
    Tr->Rollback();
    if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
    EXPECT_TRUE(Q->GetUpdatesPending());
    Q->First();
    EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"second apply");
    ASSERT_NO_THROW(Q->ApplyUpdates());
    TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 1");
    Check->Open();
    EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"second apply");
    delete Check;
  }();
  if (Q->State() != dssBrowse) Q->Cancel();
  delete Q;
  Tr->Rollback();
}

// A blob applied, then the row changed again in another column (that change applied a second
// time in the same transaction, or only posted), rolled back: the row is pending with the blob
// of the first apply and the key typed since, and the next apply stores both.
TEST_F(CachedBlobDbTest, ABlobAppliedBeforeAChangeOfAnotherColumnIsPendingAfterRollback) {
  for (const bool SecondApply : {true, false}) {
    SCOPED_TRACE(SecondApply ? "applied again" : "only posted");
    TDA_Query* Q = NewNotes();
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(u"typed before the first apply");
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"ID")->SetAsInteger(11);
      ASSERT_NO_THROW(Q->Post());
      if (SecondApply) ASSERT_NO_THROW(Q->ApplyUpdates());
      Tr->Rollback();
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      EXPECT_TRUE(Q->GetUpdatesPending());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(11), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"typed before the first apply");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
      Check->Open();
      const struct {
        Integer Id;
        const char16_t* Txt;
      } Stored[] = {{2, u"note 2"}, {3, u"note 3"}, {11, u"typed before the first apply"}};
      for (const auto& S : Stored) {
        EXPECT_EQ(Check->Fields()->ByName(u"ID")->GetAsInteger(), S.Id);
        EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), String(S.Txt));
        Check->Next();
      }
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
  }
}

// A blob column selected twice in cached rows, each row typed into another copy: walking over
// the rows shows each row's own contents in both copies, a cancelled edit keeps them, and the
// apply stores each row's own.
TEST_F(CachedBlobDbTest, ABlobSelectedTwiceShowsEachCachedRowsOwnContentsInBothCopies) {
  TDA_Query* Q = NewQuery(u"SELECT ID, TXT, TXT AS TXT2 FROM CNOTES ORDER BY ID");
  Q->KeyLinks()->SetText(u"CNOTES.ID");
  Q->SetRequestLive(true);
  Q->SetCachedUpdates(true);
  [&] {
    ASSERT_NO_THROW(Q->Open());
    const struct {
      const char16_t* Copy;
      const char16_t* Txt;
    } Typed[] = {{u"TXT2", u"row 1 copy"}, {u"TXT", u"row 2 first"}, {nullptr, u"note 3"}};
    for (const auto& T : Typed) {
      if (T.Copy) {
        ASSERT_NO_THROW(Q->Edit());
        Q->Fields()->ByName(T.Copy)->SetAsString(T.Txt);
        ASSERT_NO_THROW(Q->Post());
      }
      Q->Next();
    }
    // A cancelled edit of the second row: typed into the other copy, then let go.
    Q->First();
    Q->Next();
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"TXT2")->SetAsString(u"cancelled");
    Q->Cancel();
    for (int Round = 0; Round < 2; ++Round) {
      SCOPED_TRACE(Round);
      Q->First();
      for (const auto& T : Typed) {
        SCOPED_TRACE(StringToUtf8(T.Txt));
        EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), String(T.Txt));
        EXPECT_EQ(Q->Fields()->ByName(u"TXT2")->GetAsString(), String(T.Txt));
        Q->Next();
      }
    }
    ASSERT_NO_THROW(Q->ApplyUpdates());
    TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES ORDER BY ID");
    Check->Open();
    for (const auto& T : Typed) {
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), String(T.Txt));
      Check->Next();
    }
    delete Check;
  }();
  if (Q->State() != dssBrowse) Q->Cancel();
  delete Q;
  Tr->Rollback();
}

// A new cached row given a blob, then edited before any apply: a cancelled edit (typed again, or
// emptied) goes back to the blob posted last, a posted one keeps its own, and the apply stores it.
TEST_F(CachedBlobDbTest, ACancelledEditOfANewCachedRowKeepsItsPostedBlob) {
  const struct {
    const char16_t* Name;
    const char16_t* Posted;    // a second edit posted first, or nil
    const char16_t* Cancelled; // typed into the cancelled edit; nil: the blob emptied
  } Cases[] = {
      {u"typed again", nullptr, u"cancelled"},
      {u"emptied", nullptr, nullptr},
      {u"after a posted edit", u"posted again", u"cancelled"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    const String Expected = C.Posted ? String(C.Posted) : String(u"new row's note");
    TDA_Query* Q = NewNotes();
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Append());
      Q->Fields()->ByName(u"ID")->SetAsInteger(4);
      Q->Fields()->ByName(u"TXT")->SetAsString(u"new row's note");
      ASSERT_NO_THROW(Q->Post());
      if (C.Posted) {
        ASSERT_NO_THROW(Q->Edit());
        Q->Fields()->ByName(u"TXT")->SetAsString(C.Posted);
        ASSERT_NO_THROW(Q->Post());
      }
      ASSERT_NO_THROW(Q->Edit());
      if (C.Cancelled)
        Q->Fields()->ByName(u"TXT")->SetAsString(C.Cancelled);
      else
        Q->Fields()->ByName(u"TXT")->Clear();
      Q->Cancel();
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), Expected);
      Q->First();
      ASSERT_TRUE(Q->Locate(u"ID", Variant(4), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), Expected);
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 4");
      Check->Open();
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), Expected);
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    delete Q;
    Tr->Rollback();
  }
}

// Two cached rows each given its own blob, the apply written for the first and refused for the
// second (its new key is the third row's), rolled back: both rows are pending with their own
// blobs, and once the second row's key is free the next apply stores each row's own.
TEST_F(CachedBlobDbTest, BlobsOfRowsWrittenBeforeARefusalArePendingAfterTheRollback) {
  TDA_Query* Q = NewNotes();
  [&] {
    ASSERT_NO_THROW(Q->Open());
    const struct {
      const char16_t* Txt;
      Integer NewId;  // 0: the key stays
    } Rows[] = {{u"written, rolled back", 0}, {u"refused", 3}};
    for (const auto& R : Rows) {
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(R.Txt);
      if (R.NewId) Q->Fields()->ByName(u"ID")->SetAsInteger(R.NewId);
      ASSERT_NO_THROW(Q->Post());
      Q->Next();
    }
    EXPECT_ANY_THROW(Q->ApplyUpdates());
    Tr->Rollback();
    if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
    EXPECT_TRUE(Q->GetUpdatesPending());
    Q->First();
    EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"written, rolled back");
    Q->Next();
    EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"refused");
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"ID")->SetAsInteger(22);
    ASSERT_NO_THROW(Q->Post());
    ASSERT_NO_THROW(Q->ApplyUpdates());
    TDA_Query* Check = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
    Check->Open();
    const struct {
      Integer Id;
      const char16_t* Txt;
    } Stored[] = {{1, u"written, rolled back"}, {3, u"note 3"}, {22, u"refused"}};
    for (const auto& S : Stored) {
      EXPECT_EQ(Check->Fields()->ByName(u"ID")->GetAsInteger(), S.Id);
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), String(S.Txt));
      Check->Next();
    }
    delete Check;
  }();
  if (Q->State() != dssBrowse) Q->Cancel();
  delete Q;
  Tr->Rollback();
}

// A new SQL text given while another row is being edited and a cached change is pending, the
// caller asked and answering either way: let go, the pending change and the unposted edit both
// go and the new text opens on the server's rows; kept, the text stays, the edit can still be
// posted and the apply writes both rows.
TEST_F(CachedBlobDbTest, ANewSQLTextDuringAnEditAsksAndKeepsOrDropsEverything) {
  const String NewText = u"SELECT ID, TXT FROM CNOTES WHERE ID < 3 ORDER BY ID";
  for (const bool LetGo : {false, true}) {
    SCOPED_TRACE(LetGo ? "let go" : "kept");
    TDA_Query* Q = NewNotes();
    Integer Asked = 0;
    Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = LetGo;
    });
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(u"posted");
      ASSERT_NO_THROW(Q->Post());
      Q->Next();
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(u"being typed");
      const String OldText = Q->SQL()->Text();
      if (LetGo) {
        ASSERT_NO_THROW(Q->SQL()->SetText(NewText));
        EXPECT_EQ(Asked, 1);
        EXPECT_FALSE(Q->GetUpdatesPending());
        ASSERT_NO_THROW(Q->Open());
        EXPECT_EQ(Q->RecordCount(), 2);
        for (const char16_t* Note : {u"note 1", u"note 2"}) {
          EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), String(Note));
          Q->Next();
        }
        return;
      }
      EXPECT_ANY_THROW(Q->SQL()->SetText(NewText));
      EXPECT_EQ(Asked, 1);
      EXPECT_EQ(Q->SQL()->Text(), OldText);
      EXPECT_EQ(Q->State(), dssEdit);
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES ORDER BY ID");
      Check->Open();
      for (const char16_t* Note : {u"posted", u"being typed", u"note 3"}) {
        EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), String(Note));
        Check->Next();
      }
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
  }
}

// A blob applied, typed again and posted, then taken back (the row reverted, or every update
// cancelled): the row shows the blob as applied; rolled back, it is pending as first typed, and
// the next apply stores that.
// Also when an apply between passed the contents typed since by (its row handler skipped the row,
// or refused it): the take-back lets go of what that apply kept for the rollback with the change.
TEST_F(CachedBlobDbTest, ABlobTypedAfterItsApplyAndTakenBackLeavesTheAppliedOne) {
  enum TBetween { Nothing, Skipped, Refused };
  for (const TBetween Between : {Nothing, Skipped, Refused})
  for (const bool Revert : {true, false}) {
    SCOPED_TRACE(std::string(Revert ? "reverted" : "updates cancelled") +
                 (Between == Skipped ? ", an apply skipped it before"
                  : Between == Refused ? ", an apply refused it before" : ""));
    TDA_Query* Q = NewNotes();
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(u"applied");
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(u"taken back");
      ASSERT_NO_THROW(Q->Post());
      if (Between == Skipped) {
        Q->SetOnUpdateRecord(
            [](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction& A) { A = uacSkip; });
        ASSERT_NO_THROW(Q->ApplyUpdates());
      } else if (Between == Refused) {
        Q->SetOnUpdateRecord([](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction&) {
          throw Exception(u"refused");
        });
        EXPECT_THROW(Q->ApplyUpdates(), Exception);
      }
      Q->SetOnUpdateRecord(nullptr);
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"taken back");
      if (Revert)
        ASSERT_NO_THROW(Q->RevertRecord());
      else
        ASSERT_NO_THROW(Q->CancelUpdates());
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"applied");
      Q->Next();
      Q->First();
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"applied");
      Tr->Rollback();
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      Q->First();
      ASSERT_NO_THROW(EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"applied"));
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 1");
      Check->Open();
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"applied");
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
  }
}

// A blob column selected twice in a cached row, typed into the copy, applied and rolled back:
// both copies show the typed contents, and the next apply stores them.
TEST_F(CachedBlobDbTest, ABlobSelectedTwiceAppliedAndRolledBackIsPendingInBothCopies) {
  TDA_Query* Q = NewQuery(u"SELECT ID, TXT, TXT AS TXT2 FROM CNOTES ORDER BY ID");
  Q->KeyLinks()->SetText(u"CNOTES.ID");
  Q->SetRequestLive(true);
  Q->SetCachedUpdates(true);
  [&] {
    ASSERT_NO_THROW(Q->Open());
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"TXT2")->SetAsString(u"typed into the copy");
    ASSERT_NO_THROW(Q->Post());
    ASSERT_NO_THROW(Q->ApplyUpdates());
    Tr->Rollback();
    if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
    EXPECT_TRUE(Q->GetUpdatesPending());
    Q->Last();
    Q->First();
    for (const char16_t* Copy : {u"TXT", u"TXT2"})
      EXPECT_EQ(Q->Fields()->ByName(Copy)->GetAsString(), u"typed into the copy")
          << StringToUtf8(Copy);
    ASSERT_NO_THROW(Q->ApplyUpdates());
    TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 1");
    Check->Open();
    EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"typed into the copy");
    delete Check;
  }();
  if (Q->State() != dssBrowse) Q->Cancel();
  Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
  delete Q;
  Tr->Rollback();
}

// A blob applied in the open transaction (an edited row, or a new one), then a step of the same
// row: its key changed, the blob typed again, or the blob cleared; that step applied a second
// time, or only posted (also with an apply between that skipped it); then the transaction ends. A rollback leaves the row pending as the user
// posted it last, with the blob as posted last (the first apply's contents where it was not
// touched since), and the next apply stores that; a commit keeps what was applied, and the next
// apply stores what was posted since.
TEST_F(CachedBlobDbTest, AnAppliedBlobThroughAStepSinceAndTheTransactionsEnd) {
  enum TStep { KeyEdited, Retyped, Cleared };
  const struct {
    const char* Name;
    bool NewRow;
    TStep Step;
    bool ApplyAgain;
    bool Commit;
    bool Skipped = false;  // an apply between skips the step (its row handler passes it by)
  } Cases[] = {
      {"new row, key edited, rolled back", true, KeyEdited, false, false},
      {"new row, key edited, applied again, rolled back", true, KeyEdited, true, false},
      {"new row, key edited, committed", true, KeyEdited, false, true},
      {"edited row, key edited, committed", false, KeyEdited, false, true},
      {"edited row, key edited, applied again, committed", false, KeyEdited, true, true},
      {"edited row, retyped, rolled back", false, Retyped, false, false},
      {"new row, retyped, applied again, rolled back", true, Retyped, true, false},
      {"edited row, cleared, rolled back", false, Cleared, false, false},
      {"edited row, cleared, applied again, rolled back", false, Cleared, true, false},
      {"new row, cleared, rolled back", true, Cleared, false, false},
      {"edited row, retyped, skipped, rolled back", false, Retyped, false, false, true},
      {"new row, retyped, skipped, rolled back", true, Retyped, false, false, true},
      {"edited row, key edited, skipped, rolled back", false, KeyEdited, false, false, true},
      {"edited row, retyped, skipped, committed", false, Retyped, false, true, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Integer FirstId = C.NewRow ? 4 : 1;
    const Integer Id = C.Step == KeyEdited ? FirstId + 10 : FirstId;
    const char16_t* Txt = C.Step == Retyped ? u"typed since" : u"applied first";
    TDA_Query* Q = NewNotes();
    [&] {
      ASSERT_NO_THROW(Q->Open());
      if (C.NewRow) {
        ASSERT_NO_THROW(Q->Append());
        Q->Fields()->ByName(u"ID")->SetAsInteger(FirstId);
      } else {
        ASSERT_NO_THROW(Q->Edit());
      }
      Q->Fields()->ByName(u"TXT")->SetAsString(u"applied first");
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(FirstId), {}));
      ASSERT_NO_THROW(Q->Edit());
      switch (C.Step) {
        case KeyEdited: Q->Fields()->ByName(u"ID")->SetAsInteger(Id); break;
        case Retyped: Q->Fields()->ByName(u"TXT")->SetAsString(Txt); break;
        case Cleared: Q->Fields()->ByName(u"TXT")->Clear(); break;
      }
      ASSERT_NO_THROW(Q->Post());
      if (C.ApplyAgain) ASSERT_NO_THROW(Q->ApplyUpdates());
      if (C.Skipped) {
        Q->SetOnUpdateRecord(
            [](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction& A) { A = uacSkip; });
        ASSERT_NO_THROW(Q->ApplyUpdates());
        Q->SetOnUpdateRecord(nullptr);
        ASSERT_NO_THROW(Q->UnskipUpdates());
      }
      if (C.Commit)
        Tr->Commit();
      else
        Tr->Rollback();
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      EXPECT_EQ(Q->GetUpdatesPending(), !C.Commit || !C.ApplyAgain);
      ASSERT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
      TDA_Column* Shown = Q->Fields()->ByName(u"TXT");
      if (C.Step == Cleared)
        EXPECT_TRUE(Shown->IsNull());
      else
        EXPECT_EQ(Shown->GetAsString(), String(Txt));
      ASSERT_NO_THROW(Q->ApplyUpdates());
      // The table holds the other rows as they were and this row as posted last.
      TDA_Query* Check = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
      Check->Open();
      std::vector<std::pair<Integer, String>> Want = {{2, u"note 2"}, {3, u"note 3"}};
      if (C.NewRow) Want.insert(Want.begin(), {1, u"note 1"});
      Want.emplace_back(Id, C.Step == Cleared ? u"(null)" : String(Txt));
      std::sort(Want.begin(), Want.end());
      std::vector<std::pair<Integer, String>> Got;
      for (; !Check->Eof(); Check->Next()) {
        TDA_Column* T = Check->Fields()->ByName(u"TXT");
        Got.emplace_back(Check->Fields()->ByName(u"ID")->GetAsInteger(),
                         T->IsNull() ? u"(null)" : T->GetAsString());
      }
      EXPECT_EQ(Got, Want);
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
    // A committed case leaves its row on the database: put the table back as it was.
    if (C.Commit) {
      TDA_Query* Undo = NewQuery(u"DELETE FROM CNOTES WHERE ID > 3");
      Undo->ExecSQL();
      delete Undo;
      Undo = NewQuery(u"UPDATE OR INSERT INTO CNOTES (ID, TXT) VALUES (1, 'note 1')");
      Undo->ExecSQL();
      delete Undo;
      Tr->Commit();
    }
  }
}

// Two blobs of one row applied together, then one of them typed again (that applied a second
// time, or only posted), rolled back: each column is pending as posted last, the one not typed
// again with the contents of the first apply, and the next apply stores both.
TEST_F(CachedBlobDbTest, TwoAppliedBlobsOneTypedAgainArePendingEachAsPostedLast) {
  for (const bool ApplyAgain : {true, false}) {
    SCOPED_TRACE(ApplyAgain ? "applied again" : "only posted");
    TDA_Query* Q = NewQuery(u"SELECT ID, A, B FROM CPAIR");
    Q->KeyLinks()->SetText(u"CPAIR.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(true);
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"A")->SetAsString(u"a1");
      Q->Fields()->ByName(u"B")->SetAsString(u"b1");
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"B")->SetAsString(u"b2");
      ASSERT_NO_THROW(Q->Post());
      if (ApplyAgain) ASSERT_NO_THROW(Q->ApplyUpdates());
      Tr->Rollback();
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      EXPECT_TRUE(Q->GetUpdatesPending());
      Q->First();
      EXPECT_EQ(Q->Fields()->ByName(u"A")->GetAsString(), u"a1");
      EXPECT_EQ(Q->Fields()->ByName(u"B")->GetAsString(), u"b2");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT A, B FROM CPAIR WHERE ID = 1");
      Check->Open();
      EXPECT_EQ(Check->Fields()->ByName(u"A")->GetAsString(), u"a1");
      EXPECT_EQ(Check->Fields()->ByName(u"B")->GetAsString(), u"b2");
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
  }
}

// A row whose apply the server refused (its new key is another row's; the apply failed, or the
// error handler skipped the row), the row applied once before or not, an edited row or a new
// one; the user puts the key right and maybe types the
// blob again, posts, and the transaction rolls back before the next apply: the row is pending as
// the user posted it last, not as it was before the refused apply, and the next apply stores that.
TEST_F(CachedBlobDbTest, ARowPutRightAfterARefusedApplyIsPendingAsPostedLastAfterTheRollback) {
  const struct {
    const char* Name;
    bool NewRow;
    bool AppliedBefore;  // the row's blob applied before its key was moved onto row 3
    bool Retype;         // the blob typed again when the key is put right
    bool Skip = false;   // the error handler skips the row instead of failing the apply
  } Cases[] = {
      {"edited row", false, false, false},
      {"edited row, retyped", false, false, true},
      {"edited row applied before", false, true, false},
      {"edited row applied before, retyped", false, true, true},
      {"new row", true, false, false},
      {"new row, retyped", true, false, true},
      {"new row applied before", true, true, false},
      {"new row applied before, retyped", true, true, true},
      {"edited row, skipped", false, false, true, true},
      {"new row applied before, retyped, skipped", true, true, true, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const String Txt = C.Retype ? u"retyped" : u"refused";
    TDA_Query* Q = NewNotes();
    [&] {
      ASSERT_NO_THROW(Q->Open());
      // Another row written by each apply, so that the rollback has written rows to take back.
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(u"written");
      ASSERT_NO_THROW(Q->Post());
      Q->Next();
      if (C.NewRow) {
        ASSERT_NO_THROW(Q->Append());
        Q->Fields()->ByName(u"ID")->SetAsInteger(C.AppliedBefore ? 4 : 3);
      } else {
        ASSERT_NO_THROW(Q->Edit());
        if (!C.AppliedBefore) Q->Fields()->ByName(u"ID")->SetAsInteger(3);
      }
      Q->Fields()->ByName(u"TXT")->SetAsString(u"refused");
      ASSERT_NO_THROW(Q->Post());
      if (C.AppliedBefore) {
        ASSERT_NO_THROW(Q->ApplyUpdates());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(C.NewRow ? 4 : 2), {}));
        ASSERT_NO_THROW(Q->Edit());
        Q->Fields()->ByName(u"ID")->SetAsInteger(3);
        ASSERT_NO_THROW(Q->Post());
      }
      if (C.Skip) {
        Q->SetOnUpdateError(
            [](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) { A = uacSkip; });
        ASSERT_NO_THROW(Q->ApplyUpdates());
      } else {
        EXPECT_ANY_THROW(Q->ApplyUpdates());
      }
      Q->First();
      while (!Q->Eof() && Q->Fields()->ByName(u"TXT")->GetAsString() != u"refused") Q->Next();
      ASSERT_FALSE(Q->Eof());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"ID")->SetAsInteger(22);
      if (C.Retype) Q->Fields()->ByName(u"TXT")->SetAsString(Txt);
      ASSERT_NO_THROW(Q->Post());
      Tr->Rollback();
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      EXPECT_TRUE(Q->GetUpdatesPending());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(22), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), Txt);
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
      Check->Open();
      std::vector<std::pair<Integer, String>> Got;
      for (; !Check->Eof(); Check->Next())
        Got.emplace_back(Check->Fields()->ByName(u"ID")->GetAsInteger(),
                         Check->Fields()->ByName(u"TXT")->GetAsString());
      std::vector<std::pair<Integer, String>> Want = {{1, u"written"}, {3, u"note 3"}, {22, Txt}};
      if (C.NewRow) Want.insert(Want.begin() + 1, {2, u"note 2"});
      EXPECT_EQ(Got, Want);
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
  }
}

// A blob applied in the open transaction (an edited row, or a new one), then nothing more, or
// the row's key changed (only posted, or applied again), then the transaction ends another way:
// a rollback retaining or a lose point (also one back to a save point taken before the apply)
// leaves the row pending as posted last with the blob of the apply, and the next apply stores
// both; a commit retaining or a save point keeps what was applied, and the next apply stores
// what was posted since.
TEST_F(CachedBlobDbTest, AnAppliedBlobThroughTheRetainingEndsOfTheTransaction) {
  enum TEnd { RollbackRetaining, LosePoint, LosePointAfterSavePoint, CommitRetaining, SavePoint };
  const char* const EndNames[] = {"rollback retaining", "lose point",
                                  "lose point after a save point", "commit retaining",
                                  "save point"};
  enum TStep { Nothing, KeyPosted, KeyApplied };
  const char* const StepNames[] = {"nothing since", "key posted since", "key applied since"};
  for (TEnd End : {RollbackRetaining, LosePoint, LosePointAfterSavePoint, CommitRetaining,
                   SavePoint})
    for (bool NewRow : {false, true})
      for (TStep Step : {Nothing, KeyPosted, KeyApplied}) {
        SCOPED_TRACE(testing::Message() << EndNames[End] << ", " << (NewRow ? "new" : "edited")
                                        << " row, " << StepNames[Step]);
        const bool RolledBack = End <= LosePointAfterSavePoint;
        const Integer FirstId = NewRow ? 4 : 1;
        const Integer Id = Step == Nothing ? FirstId : FirstId + 10;
        TDA_Query* Q = NewNotes();
        [&] {
          if (End == LosePointAfterSavePoint) {
            Tr->StartTransaction();
            Tr->SavePoint();
          }
          ASSERT_NO_THROW(Q->Open());
          if (NewRow) {
            ASSERT_NO_THROW(Q->Append());
            Q->Fields()->ByName(u"ID")->SetAsInteger(FirstId);
          } else {
            ASSERT_NO_THROW(Q->Edit());
          }
          Q->Fields()->ByName(u"TXT")->SetAsString(u"applied first");
          ASSERT_NO_THROW(Q->Post());
          ASSERT_NO_THROW(Q->ApplyUpdates());
          if (Step != Nothing) {
            ASSERT_TRUE(Q->Locate(u"ID", Variant(FirstId), {}));
            ASSERT_NO_THROW(Q->Edit());
            Q->Fields()->ByName(u"ID")->SetAsInteger(Id);
            ASSERT_NO_THROW(Q->Post());
            if (Step == KeyApplied) ASSERT_NO_THROW(Q->ApplyUpdates());
          }
          switch (End) {
            case RollbackRetaining: ASSERT_NO_THROW(Tr->RollbackRetaining()); break;
            case LosePoint:
            case LosePointAfterSavePoint: ASSERT_NO_THROW(Tr->LosePoint()); break;
            case CommitRetaining: ASSERT_NO_THROW(Tr->CommitRetaining()); break;
            case SavePoint: ASSERT_NO_THROW(Tr->SavePoint()); break;
          }
          if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
          EXPECT_EQ(Q->GetUpdatesPending(), RolledBack || Step == KeyPosted);
          ASSERT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
          EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"applied first");
          ASSERT_NO_THROW(Q->ApplyUpdates());
          TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = " + IntToStr(Id));
          Check->Open();
          EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"applied first");
          delete Check;
        }();
        if (Q->State() != dssBrowse) Q->Cancel();
        Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
        delete Q;
        if (Tr->Started()) Tr->Rollback();
        // A committed case leaves its row on the database: put the table back as it was.
        if (!RolledBack) {
          Run(u"DELETE FROM CNOTES WHERE ID > 3");
          Run(u"UPDATE OR INSERT INTO CNOTES (ID, TXT) VALUES (1, 'note 1')");
          Tr->Commit();
        }
      }
}

// A blob column selected twice, typed into one copy or the other and applied, then the row's key
// changed (applied again or only posted), rolled back: both copies show the typed contents with
// the new key, and the next apply stores them.
TEST_F(CachedBlobDbTest, ABlobSelectedTwiceAppliedThenKeyEditedIsPendingInBothCopies) {
  for (const char16_t* Copy : {u"TXT", u"TXT2"})
    for (bool ApplyAgain : {false, true}) {
      SCOPED_TRACE(testing::Message() << "typed into " << StringToUtf8(Copy)
                                      << (ApplyAgain ? ", applied again" : ", only posted"));
      TDA_Query* Q = NewQuery(u"SELECT ID, TXT, TXT AS TXT2 FROM CNOTES ORDER BY ID");
      Q->KeyLinks()->SetText(u"CNOTES.ID");
      Q->SetRequestLive(true);
      Q->SetCachedUpdates(true);
      [&] {
        ASSERT_NO_THROW(Q->Open());
        ASSERT_NO_THROW(Q->Edit());
        Q->Fields()->ByName(Copy)->SetAsString(u"typed");
        ASSERT_NO_THROW(Q->Post());
        ASSERT_NO_THROW(Q->ApplyUpdates());
        ASSERT_NO_THROW(Q->Edit());
        Q->Fields()->ByName(u"ID")->SetAsInteger(11);
        ASSERT_NO_THROW(Q->Post());
        if (ApplyAgain) ASSERT_NO_THROW(Q->ApplyUpdates());
        Tr->Rollback();
        if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(11), {}));
        for (const char16_t* C : {u"TXT", u"TXT2"})
          EXPECT_EQ(Q->Fields()->ByName(C)->GetAsString(), u"typed") << StringToUtf8(C);
        ASSERT_NO_THROW(Q->ApplyUpdates());
        TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 11");
        Check->Open();
        EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"typed");
        delete Check;
      }();
      if (Q->State() != dssBrowse) Q->Cancel();
      Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
      delete Q;
      Tr->Rollback();
    }
}

// A blob applied, then the row's key changed and another row given a blob and a key the server
// already holds: the second apply writes the first row and is refused at the second; rolled
// back, each row is pending with its own blob, and once the second key is free the next apply
// stores both.
TEST_F(CachedBlobDbTest, ARefusalInASecondApplyLeavesEachRowPendingWithItsOwnBlob) {
  TDA_Query* Q = NewNotes();
  [&] {
    ASSERT_NO_THROW(Q->Open());
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"TXT")->SetAsString(u"row 1 applied");
    ASSERT_NO_THROW(Q->Post());
    ASSERT_NO_THROW(Q->ApplyUpdates());
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"ID")->SetAsInteger(11);
    ASSERT_NO_THROW(Q->Post());
    Q->Next();
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"TXT")->SetAsString(u"row 2 refused");
    Q->Fields()->ByName(u"ID")->SetAsInteger(3);
    ASSERT_NO_THROW(Q->Post());
    EXPECT_ANY_THROW(Q->ApplyUpdates());
    Tr->Rollback();
    if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
    ASSERT_TRUE(Q->Locate(u"ID", Variant(11), {}));
    EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"row 1 applied");
    Q->First();
    while (!Q->Eof() && Q->Fields()->ByName(u"TXT")->GetAsString() != u"row 2 refused") Q->Next();
    ASSERT_FALSE(Q->Eof());
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"ID")->SetAsInteger(22);
    ASSERT_NO_THROW(Q->Post());
    ASSERT_NO_THROW(Q->ApplyUpdates());
    TDA_Query* Check = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
    Check->Open();
    std::vector<std::pair<Integer, String>> Got;
    for (; !Check->Eof(); Check->Next())
      Got.emplace_back(Check->Fields()->ByName(u"ID")->GetAsInteger(),
                       Check->Fields()->ByName(u"TXT")->GetAsString());
    const std::vector<std::pair<Integer, String>> Want = {
        {3, u"note 3"}, {11, u"row 1 applied"}, {22, u"row 2 refused"}};
    EXPECT_EQ(Got, Want);
    delete Check;
  }();
  if (Q->State() != dssBrowse) Q->Cancel();
  Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
  delete Q;
  Tr->Rollback();
}

// A blob applied (an edited row, or a new one; its key changed since or not), rolled back, then
// the row taken back (RevertRecord, or every update cancelled): nothing is pending, the rows show
// the server's blobs (a new row is gone), and a later change of another column writes the row
// with the blob the server holds, not the one taken back.
TEST_F(CachedBlobDbTest, ATakeBackAfterARollbackLeavesTheServersBlob) {
  for (bool Revert : {true, false})
    for (bool NewRow : {false, true})
      for (bool KeyStep : {false, true}) {
        SCOPED_TRACE(testing::Message() << (Revert ? "reverted" : "updates cancelled") << ", "
                                        << (NewRow ? "new" : "edited") << " row"
                                        << (KeyStep ? ", key edited since" : ""));
        const Integer FirstId = NewRow ? 4 : 1;
        const Integer Id = KeyStep ? FirstId + 10 : FirstId;
        TDA_Query* Q = NewNotes();
        [&] {
          ASSERT_NO_THROW(Q->Open());
          if (NewRow) {
            ASSERT_NO_THROW(Q->Append());
            Q->Fields()->ByName(u"ID")->SetAsInteger(FirstId);
          } else {
            ASSERT_NO_THROW(Q->Edit());
          }
          Q->Fields()->ByName(u"TXT")->SetAsString(u"applied first");
          ASSERT_NO_THROW(Q->Post());
          ASSERT_NO_THROW(Q->ApplyUpdates());
          if (KeyStep) {
            ASSERT_TRUE(Q->Locate(u"ID", Variant(FirstId), {}));
            ASSERT_NO_THROW(Q->Edit());
            Q->Fields()->ByName(u"ID")->SetAsInteger(Id);
            ASSERT_NO_THROW(Q->Post());
          }
          Tr->Rollback();
          if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
          ASSERT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
          if (Revert)
            ASSERT_NO_THROW(Q->RevertRecord());
          else
            ASSERT_NO_THROW(Q->CancelUpdates());
          EXPECT_FALSE(Q->GetUpdatesPending());
          EXPECT_EQ(Q->RecordCount(), 3);
          Q->First();
          for (const char16_t* Note : {u"note 1", u"note 2", u"note 3"}) {
            EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), String(Note));
            Q->Next();
          }
          Q->First();
          ASSERT_NO_THROW(Q->Edit());
          Q->Fields()->ByName(u"ID")->SetAsInteger(31);
          ASSERT_NO_THROW(Q->Post());
          ASSERT_NO_THROW(Q->ApplyUpdates());
          TDA_Query* Check = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
          Check->Open();
          std::vector<std::pair<Integer, String>> Got;
          for (; !Check->Eof(); Check->Next())
            Got.emplace_back(Check->Fields()->ByName(u"ID")->GetAsInteger(),
                             Check->Fields()->ByName(u"TXT")->GetAsString());
          const std::vector<std::pair<Integer, String>> Want = {
              {2, u"note 2"}, {3, u"note 3"}, {31, u"note 1"}};
          EXPECT_EQ(Got, Want);
          delete Check;
        }();
        if (Q->State() != dssBrowse) Q->Cancel();
        Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
        delete Q;
        Tr->Rollback();
      }
}

// A blob applied and the row's key changed since, then the dataset closed before the rollback
// (the row waits on the stored chain with the contents kept for it), or freed with them kept:
// opened again, the row is pending with the blob and the new key and the next apply stores
// both; freed, nothing of it is left behind (the sanitizer build checks for leaks at exit).
TEST_F(CachedBlobDbTest, AnAppliedBlobKeptThroughACloseOrFreedWithTheDataset) {
  for (const bool Freed : {false, true}) {
    SCOPED_TRACE(Freed ? "freed" : "closed before the rollback");
    TDA_Query* Q = NewNotes();
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(u"applied first");
      ASSERT_NO_THROW(Q->Post());
      ASSERT_NO_THROW(Q->ApplyUpdates());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"ID")->SetAsInteger(11);
      ASSERT_NO_THROW(Q->Post());
      if (Freed) return;
      Q->Close();
      Tr->Rollback();
      ASSERT_NO_THROW(Q->Open());
      EXPECT_TRUE(Q->GetUpdatesPending());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(11), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"applied first");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 11");
      Check->Open();
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"applied first");
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
  }
}

// Two cached rows given blobs, applied through the transaction (which commits when every row is
// written): the second row's key is the third row's, so the transaction rolls back; both rows
// are pending with their own blobs, and once the key is put right (the blob typed again) the
// transaction's apply stores each row's own.
TEST_F(CachedBlobDbTest, ARefusedTransactionApplyLeavesEachRowsBlobPending) {
  TDA_Query* Q = NewNotes();
  [&] {
    ASSERT_NO_THROW(Q->Open());
    const struct {
      const char16_t* Txt;
      Integer NewId;  // 0: the key stays
    } Rows[] = {{u"row 1", 0}, {u"row 2", 3}};
    for (const auto& R : Rows) {
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(R.Txt);
      if (R.NewId) Q->Fields()->ByName(u"ID")->SetAsInteger(R.NewId);
      ASSERT_NO_THROW(Q->Post());
      Q->Next();
    }
    EXPECT_ANY_THROW(Tr->ApplyUpdates({Q}));
    if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
    EXPECT_TRUE(Q->GetUpdatesPending());
    ASSERT_NO_THROW(Q->First());
    EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"row 1");
    ASSERT_NO_THROW(Q->Next());
    EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"row 2");
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"ID")->SetAsInteger(22);
    Q->Fields()->ByName(u"TXT")->SetAsString(u"row 2 again");
    ASSERT_NO_THROW(Q->Post());
    ASSERT_NO_THROW(Tr->ApplyUpdates({Q}));
    EXPECT_FALSE(Q->GetUpdatesPending());
    TDA_Query* Check = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
    Check->Open();
    std::vector<std::pair<Integer, String>> Got;
    for (; !Check->Eof(); Check->Next())
      Got.emplace_back(Check->Fields()->ByName(u"ID")->GetAsInteger(),
                       Check->Fields()->ByName(u"TXT")->GetAsString());
    const std::vector<std::pair<Integer, String>> Want = {
        {1, u"row 1"}, {3, u"note 3"}, {22, u"row 2 again"}};
    EXPECT_EQ(Got, Want);
    delete Check;
  }();
  // The transaction's apply committed and closed the dataset.
  if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
  Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
  delete Q;
  if (Tr->Started()) Tr->Rollback();
  Run(u"DELETE FROM CNOTES WHERE ID > 3");
  Run(u"UPDATE OR INSERT INTO CNOTES (ID, TXT) VALUES (1, 'note 1')");
  Run(u"UPDATE OR INSERT INTO CNOTES (ID, TXT) VALUES (2, 'note 2')");
  Tr->Commit();
}

// A blob applied and the row's key changed since, then cached updates switched off (the caller
// letting the change since go) and the transaction rolled back: the row shows the server's blob
// and key again, and nothing kept for the rollback is left behind.
TEST_F(CachedBlobDbTest, CachedUpdatesSwitchedOffWithAnAppliedBlobThenRolledBack) {
  TDA_Query* Q = NewNotes();
  Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
  [&] {
    ASSERT_NO_THROW(Q->Open());
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"TXT")->SetAsString(u"applied first");
    ASSERT_NO_THROW(Q->Post());
    ASSERT_NO_THROW(Q->ApplyUpdates());
    ASSERT_NO_THROW(Q->Edit());
    Q->Fields()->ByName(u"ID")->SetAsInteger(11);
    ASSERT_NO_THROW(Q->Post());
    ASSERT_NO_THROW(Q->SetCachedUpdates(false));
    Tr->Rollback();
    if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
    ASSERT_NO_THROW(Q->First());
    EXPECT_EQ(Q->Fields()->ByName(u"ID")->GetAsInteger(), 1);
    EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"note 1");
  }();
  if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
  delete Q;
  Tr->Rollback();
}

// Three rows with two blob columns: one edited, two new, applied; then one blob of each typed
// again, cleared, or the row's key changed, applied a second time; rolled back (and once more
// after a third apply): each row is pending with each column as posted last, and the next apply
// stores that.
TEST_F(CachedBlobDbTest, SeveralRowsWithTwoBlobsAreEachPendingAsPostedLastAfterRollbacks) {
  for (bool SecondRollback : {false, true}) {
    SCOPED_TRACE(SecondRollback ? "applied and rolled back twice" : "rolled back once");
    TDA_Query* Q = NewQuery(u"SELECT ID, A, B FROM CPAIR ORDER BY ID");
    Q->KeyLinks()->SetText(u"CPAIR.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(true);
    auto Set = [&](const char16_t* Col, const char16_t* V) {
      if (V)
        Q->Fields()->ByName(Col)->SetAsString(V);
      else
        Q->Fields()->ByName(Col)->Clear();
    };
    auto Show = [](TDA_Column* C) { return C->IsNull() ? String(u"(null)") : C->GetAsString(); };
    using TRow = std::tuple<Integer, String, String>;
    auto Rows = [&](TDA_Query* D) {
      std::vector<TRow> Got;
      for (D->First(); !D->Eof(); D->Next())
        Got.emplace_back(D->Fields()->ByName(u"ID")->GetAsInteger(),
                         Show(D->Fields()->ByName(u"A")), Show(D->Fields()->ByName(u"B")));
      std::sort(Got.begin(), Got.end());
      return Got;
    };
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Set(u"A", u"a1");
      ASSERT_NO_THROW(Q->Post());
      for (Integer Id : {2, 3}) {
        ASSERT_NO_THROW(Q->Append());
        Q->Fields()->ByName(u"ID")->SetAsInteger(Id);
        Set(u"A", Id == 2 ? u"a2" : u"a3");
        Set(u"B", Id == 2 ? u"b2" : u"b3");
        ASSERT_NO_THROW(Q->Post());
      }
      ASSERT_NO_THROW(Q->ApplyUpdates());
      const struct {
        Integer Id;
        const char16_t* Col;  // nil: the key goes to 30
        const char16_t* Value;
      } Since[] = {{1, u"B", u"b1"}, {2, u"A", nullptr}, {3, nullptr, nullptr}};
      for (const auto& S : Since) {
        ASSERT_TRUE(Q->Locate(u"ID", Variant(S.Id), {}));
        ASSERT_NO_THROW(Q->Edit());
        if (S.Col)
          Set(S.Col, S.Value);
        else
          Q->Fields()->ByName(u"ID")->SetAsInteger(30);
        ASSERT_NO_THROW(Q->Post());
      }
      ASSERT_NO_THROW(Q->ApplyUpdates());
      Tr->Rollback();
      if (SecondRollback) {
        if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
        ASSERT_NO_THROW(Q->ApplyUpdates());
        Tr->Rollback();
      }
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      EXPECT_TRUE(Q->GetUpdatesPending());
      const std::vector<TRow> Want = {
          {1, u"a1", u"b1"}, {2, u"(null)", u"b2"}, {30, u"a3", u"b3"}};
      EXPECT_EQ(Rows(Q), Want);
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT ID, A, B FROM CPAIR ORDER BY ID");
      Check->Open();
      EXPECT_EQ(Rows(Check), Want);
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
  }
}

// A blob applied, then the row deleted (the delete applied too, or only posted), rolled back:
// the delete is pending; the next apply deletes the row, and CancelUpdates instead brings the
// row back as the server holds it, with nothing pending.
TEST_F(CachedBlobDbTest, AnAppliedBlobOfARowDeletedSinceThroughTheRollback) {
  for (const bool ApplyAgain : {false, true})
    for (const bool Cancel : {false, true}) {
      SCOPED_TRACE(testing::Message() << (ApplyAgain ? "delete applied" : "delete posted")
                                      << (Cancel ? ", then cancelled" : ", then applied"));
      TDA_Query* Q = NewNotes();
      [&] {
        ASSERT_NO_THROW(Q->Open());
        ASSERT_NO_THROW(Q->Edit());
        Q->Fields()->ByName(u"TXT")->SetAsString(u"applied first");
        ASSERT_NO_THROW(Q->Post());
        ASSERT_NO_THROW(Q->ApplyUpdates());
        ASSERT_NO_THROW(Q->Delete());
        if (ApplyAgain) ASSERT_NO_THROW(Q->ApplyUpdates());
        Tr->Rollback();
        if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
        EXPECT_TRUE(Q->GetUpdatesPending());
        EXPECT_EQ(Q->CachedDeleteCount(), 1);
        if (Cancel)
          ASSERT_NO_THROW(Q->CancelUpdates());
        else
          ASSERT_NO_THROW(Q->ApplyUpdates());
        TDA_Query* Check = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
        Check->Open();
        std::vector<std::pair<Integer, String>> Got;
        for (; !Check->Eof(); Check->Next())
          Got.emplace_back(Check->Fields()->ByName(u"ID")->GetAsInteger(),
                           Check->Fields()->ByName(u"TXT")->GetAsString());
        std::vector<std::pair<Integer, String>> Want = {{2, u"note 2"}, {3, u"note 3"}};
        if (Cancel) {
          Want.insert(Want.begin(), {1, u"note 1"});
          EXPECT_FALSE(Q->GetUpdatesPending());
          ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
          EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"note 1");
        }
        EXPECT_EQ(Got, Want);
        delete Check;
      }();
      if (Q->State() != dssBrowse) Q->Cancel();
      Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
      delete Q;
      Tr->Rollback();
    }
}

// A link list that unprepares the dataset changed while a cached change is pending (no caller
// lets it go; the key list only rewritten, a master parameter list given with no master): the
// change is not lost unasked; whether the new list is taken or refused, the row is still
// pending, shown and written by the next apply.
TEST_F(CachedBlobDbTest, ALinkListChangeDoesNotDropPendingChangesUnasked) {
  const struct {
    const char16_t* Name;
    TDA_StringProperty* (TDA_Dataset::*List)() const;
    const char16_t* Text;
  } Cases[] = {
      {u"key links", &TDA_Dataset::KeyLinks, u"CNOTES.ID\r\n"},
      {u"master parameter links", &TDA_Dataset::MasterParamLinks, u"ID=ID"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Name));
    TDA_Query* Q = NewNotes();
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(u"pending");
      ASSERT_NO_THROW(Q->Post());
      try {
        (Q->*C.List)()->SetText(C.Text);
      } catch (const Exception&) {
        // refused: the list stays as it was
      }
      EXPECT_TRUE(Q->GetUpdatesPending());
      if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
      ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"pending");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 1");
      Check->Open();
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"pending");
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
  }
}

// A cached change (a blob typed) pending in a closed dataset that the program unprepares and
// opens again: the change is not dropped unasked. The unprepare asks as a new SQL text does:
// not let go, it is refused and the dataset stays prepared, the open shows the change pending
// and the apply stores it; let go (asked once), the change is discarded and the open shows the
// server's contents.
TEST_F(CachedBlobDbTest, AnUnprepareDoesNotDropAPendingBlobUnasked) {
  for (const bool LetGo : {false, true}) {
    SCOPED_TRACE(LetGo ? "let go" : "not asked to let go");
    TDA_Query* Q = NewNotes();
    Integer Asked = 0;
    if (LetGo) Q->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
      ++Asked;
      Discard = true;
    });
    [&] {
      ASSERT_NO_THROW(Q->Open());
      ASSERT_NO_THROW(Q->Edit());
      Q->Fields()->ByName(u"TXT")->SetAsString(u"pending");
      ASSERT_NO_THROW(Q->Post());
      Q->Close();
      if (LetGo) {
        ASSERT_NO_THROW(Q->Unprepare());
        EXPECT_EQ(Asked, 1);
        EXPECT_FALSE(Q->Prepared());
        EXPECT_FALSE(Q->GetUpdatesPending());
        ASSERT_NO_THROW(Q->Open());
        EXPECT_FALSE(Q->GetUpdatesPending());
        EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"note 1");
        return;
      }
      EXPECT_THROW(Q->Unprepare(), Exception);
      EXPECT_TRUE(Q->Prepared());
      ASSERT_NO_THROW(Q->Open());
      EXPECT_TRUE(Q->GetUpdatesPending());
      EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), u"pending");
      ASSERT_NO_THROW(Q->ApplyUpdates());
      TDA_Query* Check = NewQuery(u"SELECT TXT FROM CNOTES WHERE ID = 1");
      Check->Open();
      EXPECT_EQ(Check->Fields()->ByName(u"TXT")->GetAsString(), u"pending");
      delete Check;
    }();
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    Tr->Rollback();
  }
}

// A row whose apply the server refused, put right (and its blob maybe typed again) and posted,
// then the transaction ends retaining, or the row is taken back before a rollback: a rollback
// retaining leaves the row pending as posted last, a commit retaining keeps what the apply
// wrote with the row still pending as posted last, and a row taken back is pending as its
// applied change if it had one (else nothing of it). The next apply stores that.
TEST_F(CachedBlobDbTest, ARowPutRightAfterARefusedApplyThroughRetainingEndsAndATakeBack) {
  enum TEnd { RollbackRetaining, CommitRetaining, TakenBackThenRollback };
  const char* const EndNames[] = {"rollback retaining", "commit retaining",
                                  "taken back, rolled back"};
  for (TEnd End : {RollbackRetaining, CommitRetaining, TakenBackThenRollback})
    for (bool NewRow : {false, true})
      for (bool AppliedBefore : {false, true})
        for (bool Retype : {false, true}) {
          if (End == TakenBackThenRollback && Retype) continue;
          SCOPED_TRACE(testing::Message() << EndNames[End] << ", " << (NewRow ? "new" : "edited")
                                          << " row" << (AppliedBefore ? ", applied before" : "")
                                          << (Retype ? ", retyped" : ""));
          const String Txt = Retype ? u"retyped" : u"refused";
          TDA_Query* Q = NewNotes();
          [&] {
            ASSERT_NO_THROW(Q->Open());
            ASSERT_NO_THROW(Q->Edit());
            Q->Fields()->ByName(u"TXT")->SetAsString(u"written");
            ASSERT_NO_THROW(Q->Post());
            Q->Next();
            if (NewRow) {
              ASSERT_NO_THROW(Q->Append());
              Q->Fields()->ByName(u"ID")->SetAsInteger(AppliedBefore ? 4 : 3);
            } else {
              ASSERT_NO_THROW(Q->Edit());
              if (!AppliedBefore) Q->Fields()->ByName(u"ID")->SetAsInteger(3);
            }
            Q->Fields()->ByName(u"TXT")->SetAsString(u"refused");
            ASSERT_NO_THROW(Q->Post());
            if (AppliedBefore) {
              ASSERT_NO_THROW(Q->ApplyUpdates());
              ASSERT_TRUE(Q->Locate(u"ID", Variant(NewRow ? 4 : 2), {}));
              ASSERT_NO_THROW(Q->Edit());
              Q->Fields()->ByName(u"ID")->SetAsInteger(3);
              ASSERT_NO_THROW(Q->Post());
            }
            EXPECT_ANY_THROW(Q->ApplyUpdates());
            Q->First();
            while (!Q->Eof() && Q->Fields()->ByName(u"TXT")->GetAsString() != u"refused") Q->Next();
            ASSERT_FALSE(Q->Eof());
            ASSERT_NO_THROW(Q->Edit());
            Q->Fields()->ByName(u"ID")->SetAsInteger(22);
            if (Retype) Q->Fields()->ByName(u"TXT")->SetAsString(Txt);
            ASSERT_NO_THROW(Q->Post());
            switch (End) {
              case RollbackRetaining: ASSERT_NO_THROW(Tr->RollbackRetaining()); break;
              case CommitRetaining: ASSERT_NO_THROW(Tr->CommitRetaining()); break;
              case TakenBackThenRollback:
                ASSERT_NO_THROW(Q->RevertRecord());
                Tr->Rollback();
                break;
            }
            if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
            EXPECT_TRUE(Q->GetUpdatesPending());
            std::vector<std::pair<Integer, String>> Want = {{1, u"written"}, {3, u"note 3"}};
            if (End != TakenBackThenRollback) {
              ASSERT_TRUE(Q->Locate(u"ID", Variant(22), {}));
              EXPECT_EQ(Q->Fields()->ByName(u"TXT")->GetAsString(), Txt);
              Want.emplace_back(22, Txt);
              if (NewRow) Want.insert(Want.begin() + 1, {2, u"note 2"});
            } else {
              Want.insert(Want.begin() + 1, {2, NewRow || !AppliedBefore ? u"note 2" : u"refused"});
              if (NewRow && AppliedBefore) Want.emplace_back(4, u"refused");
            }
            ASSERT_NO_THROW(Q->ApplyUpdates());
            TDA_Query* Check = NewQuery(u"SELECT ID, TXT FROM CNOTES ORDER BY ID");
            Check->Open();
            std::vector<std::pair<Integer, String>> Got;
            for (; !Check->Eof(); Check->Next())
              Got.emplace_back(Check->Fields()->ByName(u"ID")->GetAsInteger(),
                               Check->Fields()->ByName(u"TXT")->GetAsString());
            EXPECT_EQ(Got, Want);
            delete Check;
          }();
          if (Q->State() != dssBrowse) Q->Cancel();
          Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
          delete Q;
          if (Tr->Started()) Tr->Rollback();
          // A committed case leaves its rows on the database: put the table back as it was.
          if (End == CommitRetaining) {
            Run(u"DELETE FROM CNOTES WHERE ID > 3");
            Run(u"UPDATE OR INSERT INTO CNOTES (ID, TXT) VALUES (1, 'note 1')");
            Run(u"UPDATE OR INSERT INTO CNOTES (ID, TXT) VALUES (2, 'note 2')");
            Run(u"UPDATE OR INSERT INTO CNOTES (ID, TXT) VALUES (3, 'note 3')");
            Tr->Commit();
          }
        }
}

namespace {

// A table of documents: a binary blob and a text note beside a name.
class CachedDocsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE CDOCS (ID INTEGER NOT NULL PRIMARY KEY,"
                              " NAME VARCHAR(20), DATA BLOB SUB_TYPE BINARY,"
                              " NOTE BLOB SUB_TYPE TEXT);"
                              "INSERT INTO CDOCS VALUES (1, 'one', 'bin 1', 'note 1');"
                              "INSERT INTO CDOCS VALUES (2, 'two', 'bin 2', 'note 2');"});
  }
  TDA_Query* NewDocs(bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, DATA, NOTE FROM CDOCS ORDER BY ID");
    Q->KeyLinks()->SetText(u"CDOCS.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->SetCachedUpdates(true);
    return Q;
  }
  // Every row as the server holds it for the test's transaction: id, name, data, note.
  using TDoc = std::tuple<Integer, std::string, std::string, std::string>;
  static std::string Show(TDA_Column* C, bool Raw) {
    if (C->IsNull()) return "(null)";
    if (Raw) {
      const RawByteString B = C->GetAsRawString();
      return std::string(B.c_str(), B.size());
    }
    return StringToUtf8(C->GetAsString());
  }
  static std::vector<TDoc> Rows(TDA_Dataset* D) {
    std::vector<TDoc> Got;
    for (D->First(); !D->Eof(); D->Next())
      Got.emplace_back(D->FieldByName(u"ID")->GetAsInteger(),
                       Show(D->FieldByName(u"NAME"), false), Show(D->FieldByName(u"DATA"), true),
                       Show(D->FieldByName(u"NOTE"), false));
    return Got;
  }
  // The query let go whatever it holds; the table as the suite wrote it, for the next case.
  void Discard(TDA_Query* Q) {
    if (Q->State() != dssBrowse) Q->Cancel();
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
  void RestoreRows() {
    Run(u"DELETE FROM CDOCS WHERE ID > 2");
    Run(u"UPDATE CDOCS SET NAME = 'one', DATA = 'bin 1', NOTE = 'note 1' WHERE ID = 1");
    Run(u"UPDATE CDOCS SET NAME = 'two', DATA = 'bin 2', NOTE = 'note 2' WHERE ID = 2");
    Tr->Commit();
  }
  std::vector<TDoc> Server() {
    TDA_Query* Check = NewQuery(u"SELECT ID, NAME, DATA, NOTE FROM CDOCS ORDER BY ID");
    Check->Open();
    std::vector<TDoc> Got = Rows(Check);
    delete Check;
    return Got;
  }
};

// A note typed and applied with the transaction left open, then typed again and applied a second
// time (or only posted), the row read again after a write (the application's own UPDATE of every
// column reads it back; a refresh): the binary blob the user never touched names what that read
// gave, a blob of the transaction (the second write of the row lets go of it already). Rolled
// back, the row is pending with its note as typed last and the binary blob the server held
// before; it shows both, the next apply stores them, and a commit then keeps them.
TEST_F(CachedDocsDbTest, AnUntouchedBlobOfARowAppliedInTheTransactionIsTheServersAfterTheRollback) {
  const struct {
    const char* Name;
    bool OwnUpdate;    // else the generated UPDATE (of every column, or of the changed ones)
    bool EveryColumn;  // the generated UPDATE writes every column
    bool Refresh;      // the rows read again after each apply
    bool SecondApply;  // the note typed again is applied again, else only posted
  } Cases[] = {{"own UPDATE", true, false, false, true},
               {"own UPDATE, refreshed", true, false, true, true},
               {"own UPDATE, typed again and posted", true, false, false, false},
               {"generated UPDATE of every column, refreshed", false, true, true, true},
               {"generated UPDATE, refreshed", false, false, true, true}};
  for (const auto& C : Cases)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewDocs(WholeRows);
      if (C.OwnUpdate)
        Q->GetEditSQL()->SetText(u"UPDATE CDOCS SET NAME = :NAME, DATA = :DATA, NOTE = :NOTE"
                                 u" WHERE ID = :OLD_ID");
      else if (C.EveryColumn)
        Q->SetCachedUpdatesUpdateModeEdit(umAllWhereKey);
      const std::vector<TDoc> Want = {{1, "one", "bin 1", "typed twice"},
                                      {2, "two", "bin 2", "note 2"}};
      [&] {
        ASSERT_NO_THROW(Q->Open());
        for (const char16_t* Note : {u"typed once", u"typed twice"}) {
          ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
          ASSERT_NO_THROW(Q->Edit());
          Q->FieldByName(u"NOTE")->SetAsString(Note);
          ASSERT_NO_THROW(Q->Post());
          if (!C.SecondApply && String(Note) == u"typed twice") break;
          ASSERT_NO_THROW(Q->ApplyUpdates());
          if (C.Refresh) ASSERT_NO_THROW(Q->Refresh());
        }
        if (C.SecondApply) ASSERT_EQ(Server(), Want);
        Tr->Rollback();
        if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
        EXPECT_TRUE(Q->GetUpdatesPending());
        std::vector<TDoc> Got;
        ASSERT_NO_THROW(Got = Rows(Q));
        EXPECT_EQ(Got, Want);
        ASSERT_NO_THROW(Q->ApplyUpdates());
        EXPECT_EQ(Server(), Want);
        Tr->CommitRetaining();
        Q->CommitUpdates();
        EXPECT_FALSE(Q->GetUpdatesPending());
        ASSERT_NO_THROW(Got = Rows(Q));
        EXPECT_EQ(Got, Want);
      }();
      Discard(Q);
      RestoreRows();
    }
}

// Cached changes of blobs alone, applied: a row whose binary blob alone is given new contents
// (the name and note untouched), and a new row given both blobs. The apply writes what was
// posted, in whole rows and in key mode, whether the rows were read again before the apply or
// not; each column shows its own contents after the apply, after a commit, and after a rollback
// and the next apply.
TEST_F(CachedDocsDbTest, BlobsAlonePostedInTheCacheAreWrittenAsPosted) {
  enum TEnd { Commit, Rollback };
  for (const bool NewRow : {false, true})
    for (const bool WholeRows : {true, false})
      for (const bool ReadAgain : {false, true})
        for (const TEnd End : {Commit, Rollback}) {
          SCOPED_TRACE(std::string(NewRow ? "new row" : "binary blob alone") +
                       (WholeRows ? "" : ", key mode") + (ReadAgain ? ", read again" : "") +
                       (End == Commit ? ", committed" : ", rolled back"));
          TDA_Query* Q = NewDocs(WholeRows);
          std::vector<TDoc> Want = {{1, "one", "bin 1", "note 1"}, {2, "two", "bin 2", "note 2"}};
          // Bytes no text conversion keeps: a zero, a high byte, a line break.
          const std::string Bytes("new\0bin\xff\r\n", 10);
          [&] {
            ASSERT_NO_THROW(Q->Open());
            if (NewRow) {
              ASSERT_NO_THROW(Q->Append());
              Q->FieldByName(u"ID")->SetAsInteger(3);
              Q->FieldByName(u"NAME")->SetAsString(u"three");
              Want.emplace_back(3, "three", Bytes, "note 3");
            } else {
              ASSERT_NO_THROW(Q->Edit());
              std::get<2>(Want[0]) = Bytes;
            }
            Q->FieldByName(u"DATA")->SetAsRawString(RawByteString(Bytes.data(), Bytes.size()));
            if (NewRow) Q->FieldByName(u"NOTE")->SetAsString(u"note 3");
            ASSERT_NO_THROW(Q->Post());
            if (ReadAgain) ASSERT_NO_THROW(Q->Refresh());
            ASSERT_NO_THROW(Q->ApplyUpdates());
            std::vector<TDoc> Got;
            ASSERT_NO_THROW(Got = Rows(Q));
            EXPECT_EQ(Got, Want);
            ASSERT_NO_THROW(Got = Server());
            EXPECT_EQ(Got, Want);
            if (End == Rollback) {
              Tr->Rollback();
              if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
              EXPECT_TRUE(Q->GetUpdatesPending());
              ASSERT_NO_THROW(Got = Rows(Q));
              EXPECT_EQ(Got, Want);
              ASSERT_NO_THROW(Q->ApplyUpdates());
            }
            Tr->Commit();
            Q->CommitUpdates();
            if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
            EXPECT_FALSE(Q->GetUpdatesPending());
            ASSERT_NO_THROW(Got = Rows(Q));
            EXPECT_EQ(Got, Want);
            ASSERT_NO_THROW(Got = Server());
            EXPECT_EQ(Got, Want);
          }();
          Discard(Q);
          RestoreRows();
        }
}

// Without cached updates each post is written at once: a new row given both blobs (or the note
// left NULL), or a row the server held, then its name edited and posted by an UPDATE that writes
// every column (the dataset's own, or generated in the mode of every column) or the changed ones.
// The row shows its blobs after the second post, after a refresh and after the commit, and the
// server holds them.
TEST_F(CachedDocsDbTest, APostWithoutTheCacheThatWritesTheBlobsAgainKeepsThemReadable) {
  enum TUpdate { Own, EveryColumn, Changed };
  for (const TUpdate U : {Own, EveryColumn, Changed})
    for (const bool NewRow : {true, false})
      for (const bool NullNote : {false, true})
        for (const bool WholeRows : {true, false}) {
          if (NullNote && !NewRow) continue;
          SCOPED_TRACE(std::string(U == Own ? "own UPDATE" : U == EveryColumn ? "every column"
                                                                               : "changed columns") +
                       (NewRow ? ", new row" : ", held row") + (NullNote ? ", no note" : "") +
                       (WholeRows ? "" : ", key mode"));
          TDA_Query* Q = NewDocs(WholeRows);
          Q->SetCachedUpdates(false);
          if (U == Own)
            Q->GetEditSQL()->SetText(u"UPDATE CDOCS SET NAME = :NAME, DATA = :DATA, NOTE = :NOTE"
                                     u" WHERE ID = :OLD_ID");
          Q->SetUpdateModeEdit(U == Changed ? umModWhereKey : umAllWhereKey);
          const Integer Id = NewRow ? 3 : 1;
          std::vector<TDoc> Want = {{1, "one", "bin 1", "note 1"}, {2, "two", "bin 2", "note 2"}};
          if (NewRow) Want.emplace_back(3, "three", "bin 3", NullNote ? "(null)" : "note 3");
          std::get<1>(Want[static_cast<std::size_t>(Id - 1)]) = "renamed";
          [&] {
            ASSERT_NO_THROW(Q->Open());
            if (NewRow) {
              ASSERT_NO_THROW(Q->Append());
              Q->FieldByName(u"ID")->SetAsInteger(3);
              Q->FieldByName(u"NAME")->SetAsString(u"three");
              Q->FieldByName(u"DATA")->SetAsString(u"bin 3");
              if (!NullNote) Q->FieldByName(u"NOTE")->SetAsString(u"note 3");
              ASSERT_NO_THROW(Q->Post());
            }
            ASSERT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
            ASSERT_NO_THROW(Q->Edit());
            Q->FieldByName(u"NAME")->SetAsString(u"renamed");
            ASSERT_NO_THROW(Q->Post());
            std::vector<TDoc> Got;
            ASSERT_NO_THROW(Got = Rows(Q));
            EXPECT_EQ(Got, Want) << "after the post";
            ASSERT_NO_THROW(Got = Server());
            EXPECT_EQ(Got, Want) << "the server's rows in the transaction";
            ASSERT_NO_THROW(Q->Refresh());
            ASSERT_NO_THROW(Got = Rows(Q));
            EXPECT_EQ(Got, Want) << "after a refresh";
            Tr->Commit();
            if (!Q->Active()) ASSERT_NO_THROW(Q->Open());
            ASSERT_NO_THROW(Got = Rows(Q));
            EXPECT_EQ(Got, Want) << "after the commit";
            ASSERT_NO_THROW(Got = Server());
            EXPECT_EQ(Got, Want) << "the server's rows after the commit";
          }();
          Discard(Q);
          RestoreRows();
        }
}

// The row is read again after its write only where the write changed what the row names: an
// UPDATE of the dataset's own that leaves the blobs out writes no blob, and the post (or, with
// cached updates, the apply) reads the row no more often than after the generated UPDATE of the
// changed columns (the name alone as well).
TEST_F(CachedDocsDbTest, ARowIsNotReadAgainMoreOftenAfterAnUpdateThatLeftItsBlobsOut) {
  // The reads of the row the name's write makes, or none when a step failed.
  const auto Reads = [&](const char16_t* EditSQL, bool Cached, bool NewRow) {
    std::optional<std::uint64_t> Made;
    TDA_Query* Q = NewDocs(true);
    Q->SetCachedUpdates(Cached);
    Q->SetUpdateModeEdit(umModWhereKey);
    Q->SetCachedUpdatesUpdateModeEdit(umModWhereKey);
    if (EditSQL) Q->GetEditSQL()->SetText(EditSQL);
    const Integer Id = NewRow ? 3 : 1;
    [&] {
      ASSERT_NO_THROW(Q->Open());
      if (NewRow) {
        ASSERT_NO_THROW(Q->Append());
        Q->FieldByName(u"ID")->SetAsInteger(3);
        Q->FieldByName(u"NAME")->SetAsString(u"three");
        Q->FieldByName(u"DATA")->SetAsString(u"bin 3");
        Q->FieldByName(u"NOTE")->SetAsString(u"note 3");
        ASSERT_NO_THROW(Q->Post());
        if (Cached) ASSERT_NO_THROW(Q->ApplyUpdates());
      }
      ASSERT_TRUE(Q->Locate(u"ID", Variant(Id), {}));
      ASSERT_NO_THROW(Q->Edit());
      Q->FieldByName(u"NAME")->SetAsString(u"renamed");
      const std::uint64_t Gen = Q->FieldsCursor()->QuickFetchGen();
      ASSERT_NO_THROW(Q->Post());
      if (Cached) ASSERT_NO_THROW(Q->ApplyUpdates());
      Made = Q->FieldsCursor()->QuickFetchGen() - Gen;
      EXPECT_EQ(StringToUtf8(Q->FieldByName(u"NOTE")->GetAsString()),
                NewRow ? "note 3" : "note 1");
      EXPECT_EQ(Server()[static_cast<std::size_t>(Id - 1)],
                (TDoc{Id, "renamed", NewRow ? "bin 3" : "bin 1", NewRow ? "note 3" : "note 1"}));
    }();
    Discard(Q);
    RestoreRows();
    return Made;
  };
  for (const bool Cached : {false, true})
    for (const bool NewRow : {true, false}) {
      SCOPED_TRACE(std::string(Cached ? "cached" : "posted") + (NewRow ? ", new row" : ", held row"));
      const std::optional<std::uint64_t> Generated = Reads(nullptr, Cached, NewRow);
      const std::optional<std::uint64_t> Own =
          Reads(u"UPDATE CDOCS SET NAME = :NAME WHERE ID = :OLD_ID", Cached, NewRow);
      ASSERT_TRUE(Generated && Own);
      EXPECT_EQ(*Own, *Generated) << "the reads after the own UPDATE of the name alone";
    }
}

}  // namespace

namespace {
// An edit posted with nothing changed writes nothing through the generated statement, whatever the
// write before it wrote: the row is not read again for blobs it did not write (also after a write
// of every column that did read its own row again), and the row shows its blobs.
TEST_F(CachedDocsDbTest, AnEditThatChangedNothingIsNotReadAgainAfterAnotherRowsWrite) {
  for (const TDA_UpdateMode Mode : {umAllWhereKey, umModWhereKey, umAllWhereAll})
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(std::string(Mode == umAllWhereKey   ? "every column where the key"
                               : Mode == umAllWhereAll ? "every column where all"
                                                       : "changed columns") +
                   (WholeRows ? "" : ", key mode"));
      TDA_Query* Q = NewDocs(WholeRows);
      Q->SetCachedUpdates(false);
      Q->SetUpdateModeEdit(Mode);
      [&] {
        ASSERT_NO_THROW(Q->Open());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(1), {}));
        ASSERT_NO_THROW(Q->Edit());
        Q->FieldByName(u"NAME")->SetAsString(u"renamed");
        ASSERT_NO_THROW(Q->Post());
        ASSERT_TRUE(Q->Locate(u"ID", Variant(2), {}));
        ASSERT_NO_THROW(Q->Edit());
        const std::uint64_t Gen = Q->FieldsCursor()->QuickFetchGen();
        ASSERT_NO_THROW(Q->Post());
        EXPECT_EQ(Q->FieldsCursor()->QuickFetchGen() - Gen, 0u) << "the reads of the unchanged row";
        EXPECT_EQ(StringToUtf8(Q->FieldByName(u"NOTE")->GetAsString()), "note 2");
        std::vector<TDoc> Got;
        ASSERT_NO_THROW(Got = Server());
        EXPECT_EQ(Got, (std::vector<TDoc>{{1, "renamed", "bin 1", "note 1"},
                                          {2, "two", "bin 2", "note 2"}}));
      }();
      Discard(Q);
      RestoreRows();
    }
}
}  // namespace
