// A blob set in a cached row and not applied yet, on an embedded database: the grid's buffer row
// that shows the row reads the contents from the row's chain without taking them, so that the
// apply still writes them and the row shows them again after the buffer row moved on. Each row
// shows and writes its own contents through walks, take-backs, cancelled edits and rollbacks;
// a new SQL text or link list does not drop the pending changes unasked.
#include <gtest/gtest.h>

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
                              "INSERT INTO CNOTES VALUES (3, 'note 3');"});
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
