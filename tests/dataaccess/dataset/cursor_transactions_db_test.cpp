// The auxiliary cursors of a buffered dataset read where the dataset reads, on an embedded
// database: with a transaction for updates set before they exist, the locate cursor, the seek
// statement and the internal cursors of a refined window take it over, so that a row the
// dataset's transaction for updates wrote and has not committed is found by a locate and met
// when reading past the window. And a searched edit hands the key field's text handler over with the field as the
// column being set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "DA_InternalCursor.h"
#include "DA_LocateCursor.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "query_db_fixture.h"

namespace {

std::string Script() {
  std::string S =
      "CREATE TABLE DIGITS (D INTEGER);"
      "CREATE TABLE BIG (ID INTEGER NOT NULL PRIMARY KEY, TXT VARCHAR(20));"
      "CREATE TABLE SW (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(10));"
      "INSERT INTO SW VALUES (1, 'one');"
      "INSERT INTO SW VALUES (2, 'two');";
  for (int i = 0; i < 10; ++i) S += "INSERT INTO DIGITS VALUES (" + std::to_string(i) + ");";
  // Rows 1 to 3000: more than one open fetches.
  S += "INSERT INTO BIG SELECT N, 'row ' || N FROM (SELECT A.D * 1000 + B.D * 100 + C.D * 10 + "
       "E.D + 1 AS N FROM DIGITS A, DIGITS B, DIGITS C, DIGITS E) WHERE N <= 3000;";
  return S;
}

class CursorTransactionsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void TearDown() override {
    if (Upd && Upd->Started()) Upd->Rollback();
    QueryDbTest::TearDown();
  }
  // A second transaction on the same attachment, started, holding one row it inserted and has
  // not committed: only a statement reading in it sees that row.
  void StartUpdatesWithRow(const String& Insert) {
    Upd = NewTransaction(Db);
    Upd->StartTransaction();
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Upd);
    S.SetSQLText(Insert);
    S.ExecSQL();
  }
  static int CurrentId(TDA_Dataset* D) {
    if (D->Bof() || D->Eof()) return 0;
    return D->FieldByName(u"ID")->GetAsInteger();
  }
  // Rolls the started transaction back retaining; where the client has no retaining rollback
  // (Anew), the transaction is rolled back and started anew, which closes its cursors on the
  // server.
  void RollBackRetaining(TDA_Transaction* T, bool Anew) {
    ASSERT_NE(T, nullptr);
    ASSERT_TRUE(T->Started());
    TDA_ClientLib* Lib = Session->DA_ClientLib();
    ASSERT_NE(Lib, nullptr);
    const auto Retaining = Lib->isc_rollback_retaining;
    auto Back = OnScopeExit([&] { Lib->isc_rollback_retaining = Retaining; });
    if (Anew) Lib->isc_rollback_retaining = nullptr;
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { T->RollbackRetaining(); })),
              "(no exception)");
  }
  // The rows of BIG read in one pass, in ascending order: every one of them, none twice.
  static void ExpectEveryRowOnce(const std::vector<int>& Ids) {
    EXPECT_EQ(Ids.size(), 3000u);
    EXPECT_TRUE(std::is_sorted(Ids.begin(), Ids.end()));
    EXPECT_EQ(std::adjacent_find(Ids.begin(), Ids.end()), Ids.end());
  }
  // Q ordered by ID with the position parameter: opened, it reads in windows inside the order.
  static void OrderById(TDA_Query* Q) {
    Q->OrderingItems()->SetText(u"By=ID");
    Q->OrderingLinks()->SetText(u"ID=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"ID", u"POS", true);
    Q->SetOrderingLinkName(u"ID");
    Q->SetOrderingItemNo(1);
  }
  // The open Q, ordered by ID, refined to a window opened at row 1500 and moved back before it,
  // so that its cursor reads forward in the window and its helper cursors back past it.
  static void StandInsideAWindow(TDA_Query* Q) {
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    Q->SetOrderingRefineStr(u"'1500'");
    Q->Next();
    ASSERT_EQ(CurrentId(Q), 1500);
    Q->Prior();
  }
  // Q, opened again where it closed, reads to its end and from its last row back to its start
  // without an error, meeting every row of BIG once each way.
  static void ExpectReadsOnBothWays(TDA_Query* Q) {
    std::vector<int> Forward, Backward;
    const String Message = testsupport::MessageOf([&] {
      if (!Q->Active()) Q->Open();
      for (Integer Guard = 0; !Q->Eof() && Guard < 4000; ++Guard, Q->Next())
        Forward.push_back(CurrentId(Q));
      for (Q->Last(); !Q->Bof(); Q->Prior()) Backward.push_back(CurrentId(Q));
    });
    EXPECT_EQ(StringToUtf8(Message), "(no exception)");
    ExpectEveryRowOnce({Backward.rbegin(), Backward.rend()});
    ASSERT_FALSE(Forward.empty());
    EXPECT_EQ(Forward.back(), 3000);
    EXPECT_TRUE(std::is_sorted(Forward.begin(), Forward.end()));
    EXPECT_EQ(std::adjacent_find(Forward.begin(), Forward.end()), Forward.end());
  }
  TDA_Transaction* Upd = nullptr;
};

}  // namespace

TEST_F(CursorTransactionsDbTest, TheLocateCursorReadsInTheDatasetsTransactionForUpdates) {
  StartUpdatesWithRow(u"INSERT INTO BIG VALUES (5000, 'not committed')");
  TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
  Q->SetTransactionForUpdates(Upd);
  Q->Open();
  ASSERT_FALSE(Q->GetBufferHasEof());
  ASSERT_EQ(Q->LocateCursor(), nullptr);
  // Not buffered: the locate cursor, made now, asks the server.
  EXPECT_TRUE(Q->Locate(u"TXT", Variant(u"row 2900"), {}));
  EXPECT_EQ(CurrentId(Q), 2900);
  TDA_LocateCursor* LC = Q->LocateCursor();
  ASSERT_NE(LC, nullptr);
  EXPECT_EQ(LC->GetTransaction(), Tr);
  EXPECT_EQ(LC->GetTransactionForUpdates(), Upd);
  // The active transaction for updates is where the dataset reads, so the cursor finds the row
  // only that transaction holds.
  LC->SetLocateKeyValues(Variant(u"not committed"));
  EXPECT_TRUE(LC->GetFirstMatch());
  EXPECT_EQ(LC->Fields()->ColumnAt(0)->GetAsInteger(), 5000);
  LC->Close();
  // The whole locate: the key the locate cursor finds is confirmed by the seek statement, which
  // reads in the same transaction, and the dataset lands on the row.
  EXPECT_TRUE(Q->Locate(u"TXT", Variant(u"not committed"), {}));
  EXPECT_EQ(CurrentId(Q), 5000);
}

TEST_F(CursorTransactionsDbTest, TheInternalCursorsOfARefinedWindowReadInTheTransactionForUpdates) {
  // Between 'row 2998' and 'row 2999' in the text order.
  StartUpdatesWithRow(u"INSERT INTO BIG VALUES (5001, 'row 2998a')");
  TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG");
  Q->SetName(u"Win");
  Q->SetTransactionForUpdates(Upd);
  Q->KeyLinks()->SetText(u"ID");
  Q->OrderingItems()->SetText(u"By=TXT");
  Q->OrderingLinks()->SetText(u"TXT=1");
  Q->OrderingLinks()->SetLinkParamIsSet(u"TXT", u"POS", true);
  Q->SetOrderingLinkName(u"TXT");
  Q->SetOrderingItemNo(1);
  Q->Open();
  ASSERT_TRUE(Q->GetHorizontalRefinement());
  for (const char16_t* Kind : {u"crDesc_", u"crGetBof_", u"crSyncBof1_", u"crSyncEof1_"}) {
    SCOPED_TRACE(StringToUtf8(Kind));
    auto* C = dynamic_cast<TDA_InternalCursor*>(Q->FindComponent(String(Kind) + u"Win"));
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->GetTransaction(), Tr);
    EXPECT_EQ(C->GetTransactionForUpdates(), Upd);
  }
  // The window opens at the key; reading backwards past it goes through the internal cursors,
  // which must meet the row only the transaction for updates sees.
  Q->KeyFieldByName(u"ID")->SetAsInteger(2999);
  ASSERT_TRUE(Q->LookupKeyForFields(true));
  ASSERT_EQ(CurrentId(Q), 2999);
  Q->Prior();
  EXPECT_EQ(CurrentId(Q), 5001);
  Q->Prior();
  EXPECT_EQ(CurrentId(Q), 2998);
}

TEST_F(CursorTransactionsDbTest, ASearchedEditHandsTheKeyFieldsTextHandlerTheFieldAsSender) {
  // The field is text ('0' and the key), the key column an integer (the dataset's own cursor
  // fetches the keys only): the key row takes the field's old value as text, through the
  // field's handler.
  TDA_Query* Q = NewQuery(u"SELECT '0' || ID AS ID, N FROM SW WHERE ID = 1");
  Q->KeyLinks()->SetText(u"SW.ID");
  Q->SetFetchWholeRows(false);
  Q->SetRequestLive(true);
  // The field is an expression: the edit goes through the dataset's own UPDATE.
  Q->GetEditSQL()->SetText(u"UPDATE SW SET N = :N WHERE ID = :OLD_ID");
  Q->Open();
  TDA_Column* F = Q->Fields()->ByName(u"ID");
  std::vector<TDA_Column*> Senders;
  std::vector<String> Texts;
  F->SetOnSetText([&](TDA_Column* Sender, String& Text) {
    Senders.push_back(Sender);
    Texts.push_back(Text);
  });
  Q->Edit();
  Q->Fields()->ByName(u"N")->SetAsString(u"eins");
  Q->Post();
  // Whoever runs the field's handler, it sees the field, the column the user set it on.
  ASSERT_FALSE(Senders.empty());
  for (std::size_t i = 0; i < Senders.size(); ++i) {
    SCOPED_TRACE(StringToUtf8(Texts[i]));
    EXPECT_EQ(Senders[i], F);
  }
  EXPECT_NE(std::find(Texts.begin(), Texts.end(), String(u"01")), Texts.end());
  // The handler is the field's only while the key row takes the value.
  EXPECT_FALSE(Q->GetKeyFields()->ColumnAt(0)->OnSetText());
  TDA_Query* C = NewQuery(u"SELECT N FROM SW WHERE ID = 1");
  C->Open();
  EXPECT_EQ(C->Fields()->ByName(u"N")->GetAsString(), u"eins");
}

// A retaining rollback the client cannot do keeps the transaction by rolling back and starting
// anew, which closes its cursors on the server. A dataset that had not fetched every row reads
// the rest all the same, whether it is read-only or not: the rows are all there once each.
TEST_F(CursorTransactionsDbTest, ADatasetReadsOnAfterItsTransactionStartedAnew) {
  for (bool ReadOnly : {true, false}) {
    SCOPED_TRACE(ReadOnly ? "read-only" : "live");
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    Q->SetReadOnly(ReadOnly);
    Q->Open();
    ASSERT_EQ(CurrentId(Q), 1);
    TDA_Transaction* T = Q->DA_Transaction();
    ASSERT_NO_FATAL_FAILURE(RollBackRetaining(T, true));
    ASSERT_TRUE(T->Started());
    std::vector<int> Ids;
    const String Message = testsupport::MessageOf([&] {
      if (!Q->Active()) Q->Open();
      for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(CurrentId(Q));
    });
    EXPECT_EQ(StringToUtf8(Message), "(no exception)");
    ExpectEveryRowOnce(Ids);
    delete Q;
  }
}

// Closing a dataset lets its read-committed transaction end quietly once nothing holds it (no
// cursor, no lock, no work) and it has run longer than it may: also when the dataset's cursor
// reached its end, and closed, before that time was up. Otherwise the transaction would stay
// started, holding the server's oldest active transaction back, until some other step ends it.
TEST_F(CursorTransactionsDbTest, ClosingADatasetLetsAnIdleReadCommittedTransactionEnd) {
  struct TCase {
    const char* What;
    bool Buffered;
    bool ToTheEnd;  // the cursor reached its end before the close
  } Cases[] = {{"query, cursor still open", true, false},
               {"query, cursor at its end", true, true},
               {"unbuffered cursor at its end", false, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Tr->SetIsolation(tiCommitted);
    // The shortest time a transaction may run before it is ended quietly (about a second).
    Tr->TimeoutProps()->SetAllowCheckOAT(1);
    TDA_Dataset* D = nullptr;
    if (C.Buffered) {
      D = NewQuery(C.ToTheEnd ? u"SELECT ID, N FROM SW ORDER BY ID" : u"SELECT ID FROM BIG");
    } else {
      auto* U = new TDA_Cursor(Session);
      U->SetConnection(Db);
      U->SetTransaction(Tr);
      U->SetSQLText(u"SELECT ID, N FROM SW ORDER BY ID");
      D = U;
    }
    [&] {
      ASSERT_NO_THROW(D->Open());
      if (C.ToTheEnd)
        while (!D->Eof()) D->Next();
      ASSERT_EQ(D->CursorEof(), C.ToTheEnd);
      ASSERT_TRUE(Tr->Started());
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      D->Close();
      EXPECT_FALSE(Tr->Started());
    }();
    delete D;
    if (Tr->Started()) Tr->Rollback();
  }
}

// A dataset that holds its changes in its cache, or is in the middle of an edit, when its
// transaction rolls back retaining by starting anew: nothing of that reached the server, so the
// rollback takes none of it. The change stays, the edit can be posted, and the dataset reads the
// rest of its rows once each, where the cursor it had open is gone.
TEST_F(CursorTransactionsDbTest, CachedChangesAndAnEditOutliveATransactionStartedAnew) {
  const struct {
    const char* Name;
    bool InEdit;  // the change is still in the row being edited, else posted to the cache
    bool Hard;    // the client has no retaining rollback
  } Cases[] = {
      {"cached change, started anew", false, true},
      {"in edit, started anew", true, true},
      {"cached change, retained", false, false},
      {"in edit, retained", true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(true);
    Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    Q->Open();
    ASSERT_EQ(CurrentId(Q), 1);
    Q->Edit();
    Q->FieldByName(u"TXT")->SetAsString(u"changed");
    if (!C.InEdit) Q->Post();
    TDA_Transaction* T = Q->DA_Transaction();
    ASSERT_NO_FATAL_FAILURE(RollBackRetaining(T, C.Hard));
    EXPECT_EQ(Q->State() == dssEdit, C.InEdit);
    std::vector<int> Ids;
    String First;
    const String Message = testsupport::MessageOf([&] {
      if (Q->State() == dssEdit) {
        EXPECT_EQ(Q->FieldByName(u"TXT")->GetAsString(), u"changed");
        Q->Post();
      }
      for (Q->First(); !Q->Eof(); Q->Next()) {
        Ids.push_back(CurrentId(Q));
        if (Ids.size() == 1) First = Q->FieldByName(u"TXT")->GetAsString();
      }
    });
    EXPECT_EQ(StringToUtf8(Message), "(no exception)");
    EXPECT_EQ(First, u"changed");
    EXPECT_TRUE(Q->GetUpdatesPending());
    ExpectEveryRowOnce(Ids);
    delete Q;
  }
}

// A refined window stands in the middle of the rows, read by the dataset's cursor forward and by
// its helper cursors back and past the window, when its transaction rolls back retaining by
// starting anew: read to the end and back to the start afterwards, it meets every row once.
TEST_F(CursorTransactionsDbTest, ARefinedWindowReadsBothWaysAfterItsTransactionStartedAnew) {
  for (bool ReadOnly : {true, false}) {
    SCOPED_TRACE(ReadOnly ? "read-only" : "live");
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG");
    Q->KeyLinks()->SetText(u"BIG.ID");
    OrderById(Q);
    Q->SetReadOnly(ReadOnly);
    Q->Open();
    ASSERT_NO_FATAL_FAILURE(StandInsideAWindow(Q));
    ASSERT_EQ(CurrentId(Q), 1499);
    TDA_Transaction* T = Q->DA_Transaction();
    ASSERT_NO_FATAL_FAILURE(RollBackRetaining(T, true));
    ExpectReadsOnBothWays(Q);
    delete Q;
  }
}

// A dataset that reads in one transaction and writes through another, in the middle of an edit
// when the one it reads in rolls back retaining by starting anew: that rollback does not end
// the edit, whose change belongs to the other transaction. The edit posts there, found by its
// key or through the positioned cursor of its row, and the dataset reads the rest of its rows
// once each.
TEST_F(CursorTransactionsDbTest, AnEditWrittenElsewhereOutlivesTheReadTransactionStartedAnew) {
  Upd = NewTransaction(Db);
  for (bool Positioned : {false, true}) {
    SCOPED_TRACE(Positioned ? "positioned" : "by key");
    const String Text = Positioned ? u"positioned" : u"changed";
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    Q->SetRequestLive(true);
    Q->SetTransactionForUpdates(Upd);
    if (Positioned) Q->SetUpdateModeEdit(umAllCursorPos);
    Q->Open();
    ASSERT_EQ(CurrentId(Q), 1);
    Q->Edit();
    Q->FieldByName(u"TXT")->SetAsString(Text);
    if (!Tr->Started()) Tr->StartTransaction();
    ASSERT_NO_FATAL_FAILURE(RollBackRetaining(Tr, true));
    ASSERT_EQ(Q->State(), dssEdit);
    std::vector<int> Ids;
    const String Message = testsupport::MessageOf([&] {
      Q->Post();
      for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(CurrentId(Q));
    });
    EXPECT_EQ(StringToUtf8(Message), "(no exception)");
    ExpectEveryRowOnce(Ids);
    delete Q;
    // The change went to the server through the transaction that writes.
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Upd);
    S.SetSQLText(u"SELECT TXT FROM BIG WHERE ID = 1");
    S.Open();
    ASSERT_TRUE(S.Fetch());
    EXPECT_EQ(S.FieldByName(u"TXT")->GetAsString(), Text);
  }
}

// A new row being inserted in the middle of the rows, not yet written (kept for the cache, or
// written through another transaction), when the transaction the dataset reads in rolls back
// retaining by starting anew: the insert goes on, posts, and the dataset then reads the rest of
// its rows once each beside the new one.
TEST_F(CursorTransactionsDbTest, AnInsertOutlivesTheReadTransactionStartedAnew) {
  TDA_ClientLib* Lib = Session->DA_ClientLib();
  ASSERT_NE(Lib, nullptr);
  const auto Retaining = Lib->isc_rollback_retaining;
  auto Back = OnScopeExit([&] { Lib->isc_rollback_retaining = Retaining; });
  for (bool Cached : {true, false}) {
    SCOPED_TRACE(Cached ? "cached" : "written through another transaction");
    if (!Cached && !Upd) Upd = NewTransaction(Db);
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    Q->SetRequestLive(true);
    if (Cached) {
      Q->SetCachedUpdates(true);
      Q->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
    } else {
      Q->SetTransactionForUpdates(Upd);
    }
    Q->Open();
    Q->Next();
    ASSERT_EQ(CurrentId(Q), 2);
    Q->Insert();
    Q->FieldByName(u"ID")->SetAsInteger(-1);
    Q->FieldByName(u"TXT")->SetAsString(u"new");
    ASSERT_TRUE(Tr->Started());
    Lib->isc_rollback_retaining = nullptr;
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Tr->RollbackRetaining(); })),
              "(no exception)");
    Lib->isc_rollback_retaining = Retaining;
    EXPECT_EQ(Q->State(), dssInsert);
    std::vector<int> Ids;
    const String Message = testsupport::MessageOf([&] {
      if (Q->State() == dssInsert) Q->Post();
      for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(CurrentId(Q));
    });
    EXPECT_EQ(StringToUtf8(Message), "(no exception)");
    EXPECT_EQ(Ids.size(), 3001u);
    EXPECT_EQ(std::count(Ids.begin(), Ids.end(), -1), 1);
    std::vector<int> Rest;
    for (int Id : Ids)
      if (Id != -1) Rest.push_back(Id);
    EXPECT_EQ(Rest.size(), 3000u);
    EXPECT_TRUE(std::is_sorted(Rest.begin(), Rest.end()));
    EXPECT_EQ(std::adjacent_find(Rest.begin(), Rest.end()), Rest.end());
    delete Q;
  }
}

// The quiet end a close asks for leaves a transaction that still holds something: a snapshot,
// a row a statement wrote, a cached change applied with the transaction left open, another
// dataset's open cursor. The close of a dataset at its end, past the time allowed, keeps it
// started, and a rollback then takes the written rows back.
TEST_F(CursorTransactionsDbTest, ClosingADatasetKeepsATransactionThatStillHoldsWork) {
  struct TCase {
    const char* What;
    TDA_Isolation Isolation;
    bool Written;     // a statement inserts a row first
    bool Applied;     // a cached edit is applied first
    bool OtherOpen;   // another dataset's cursor stays open
  } Cases[] = {{"snapshot", tiConcurrency, false, false, false},
               {"a statement's row written", tiCommitted, true, false, false},
               {"a cached change applied", tiCommitted, false, true, false},
               {"another cursor open", tiCommitted, false, false, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Tr->SetIsolation(C.Isolation);
    Tr->TimeoutProps()->SetAllowCheckOAT(1);
    TDA_Query* D = NewQuery(u"SELECT ID, N FROM SW ORDER BY ID");
    TDA_Query* Cached = NewQuery(u"SELECT ID, N FROM SW ORDER BY ID");
    Cached->SetRequestLive(true);
    Cached->SetCachedUpdates(true);
    TDA_Query* Other = NewQuery(u"SELECT ID FROM BIG");
    [&] {
      if (C.Written) Run(u"INSERT INTO SW VALUES (3, 'three')");
      if (C.Applied) {
        ASSERT_NO_THROW(Cached->Open());
        ASSERT_NO_THROW(Cached->Edit());
        Cached->FieldByName(u"N")->SetAsString(u"eins");
        ASSERT_NO_THROW(Cached->Post());
        ASSERT_NO_THROW(Cached->ApplyUpdates());
      }
      if (C.OtherOpen) ASSERT_NO_THROW(Other->Open());
      ASSERT_NO_THROW(D->Open());
      while (!D->Eof()) D->Next();
      ASSERT_TRUE(D->CursorEof());
      ASSERT_TRUE(Tr->Started());
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
      D->Close();
      EXPECT_TRUE(Tr->Started());
      if (Cached->Active()) Cached->Close();
      if (Other->Active()) Other->Close();
      if (Tr->Started()) Tr->Rollback();
      Tr->SetIsolation(tiCommitted);
      TDA_Query* R = NewQuery(u"SELECT ID, N FROM SW ORDER BY ID");
      std::string Stored;
      for (R->Open(); !R->Eof(); R->Next())
        Stored += (Stored.empty() ? "" : "|") + StringToUtf8(R->FieldByName(u"ID")->GetAsString() +
                                                             u" " + R->FieldByName(u"N")->GetAsString());
      delete R;
      EXPECT_EQ(Stored, "1 one|2 two");
    }();
    delete Other;
    delete Cached;
    delete D;
    if (Tr->Started()) Tr->Rollback();
    Tr->SetIsolation(tiCommitted);
  }
}

// A change written in the transaction the dataset reads in, posted or still being edited, when
// that transaction rolls back retaining (kept on the server, or started anew): the change is
// gone, the row shows what the server holds again, a new edit of it posts, and the dataset reads
// every row once. Found by its key or through the positioned cursor of the row alike.
TEST_F(CursorTransactionsDbTest, AChangeRolledBackRetainingLeavesTheRowAsTheServerHoldsIt) {
  const struct {
    const char* Name;
    bool Posted;  // posted before the rollback, else still in the edit
    bool Hard;    // the client has no retaining rollback
    TDA_UpdateMode Mode;
  } Cases[] = {
      {"posted, started anew, by key", true, true, umAllWhereKey},
      {"posted, started anew, positioned", true, true, umAllCursorPos},
      {"in edit, started anew, by key", false, true, umAllWhereKey},
      {"in edit, started anew, positioned", false, true, umAllCursorPos},
      {"posted, retained, by key", true, false, umAllWhereKey},
      {"posted, retained, positioned", true, false, umAllCursorPos},
      {"in edit, retained, positioned", false, false, umAllCursorPos},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    Q->SetRequestLive(true);
    Q->SetUpdateModeEdit(C.Mode);
    Q->Open();
    Q->Next();
    ASSERT_EQ(CurrentId(Q), 2);
    Q->Edit();
    Q->FieldByName(u"TXT")->SetAsString(u"changed");
    if (C.Posted) Q->Post();
    ASSERT_NO_FATAL_FAILURE(RollBackRetaining(Tr, C.Hard));
    std::vector<int> Ids;
    String Shown, Again;
    const String Message = testsupport::MessageOf([&] {
      EXPECT_EQ(Q->State(), dssBrowse);
      Shown = Q->FieldByName(u"TXT")->GetAsString();
      Q->Edit();
      Q->FieldByName(u"TXT")->SetAsString(u"again");
      Q->Post();
      for (Q->First(); !Q->Eof(); Q->Next()) {
        Ids.push_back(CurrentId(Q));
        if (Ids.back() == 2) Again = Q->FieldByName(u"TXT")->GetAsString();
      }
    });
    EXPECT_EQ(StringToUtf8(Message), "(no exception)");
    EXPECT_EQ(Shown, u"row 2");
    EXPECT_EQ(Again, u"again");
    ExpectEveryRowOnce(Ids);
    delete Q;
    // What the transaction holds now: the second edit, not the one rolled back.
    {
      TDA_Statement S(nullptr);
      S.SetSession(Session);
      S.SetConnection(Db);
      S.SetTransaction(Tr);
      S.SetSQLText(u"SELECT TXT FROM BIG WHERE ID = 2");
      S.Open();
      ASSERT_TRUE(S.Fetch());
      EXPECT_EQ(S.FieldByName(u"TXT")->GetAsString(), u"again");
    }
    if (Tr->Started()) Tr->Rollback();
  }
}

// A dataset whose transaction for updates holds work (so the rows a refined window reads past
// come from there) when that transaction rolls back retaining by starting anew: the window's
// cursors there are gone, and the dataset reads every row once afterwards, both ways; a plain
// one, reading in its own transaction, reads on as well.
TEST_F(CursorTransactionsDbTest, ADatasetReadsOnAfterItsTransactionForUpdatesStartedAnew) {
  const struct {
    const char* Name;
    bool Window;  // a refined window in the middle of the rows
  } Cases[] = {
      {"window", true},
      {"plain", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Holding a row it wrote, the transaction for updates is where the dataset reads.
    if (!Upd) Upd = NewTransaction(Db);
    Upd->StartTransaction();
    Upd->ExecuteImmediate(u"INSERT INTO SW VALUES (3, 'three')", true);
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    Q->SetTransactionForUpdates(Upd);
    if (C.Window) {
      Q->SetSQLText(u"SELECT ID, TXT FROM BIG");
      OrderById(Q);
    }
    Q->Open();
    if (C.Window) ASSERT_NO_FATAL_FAILURE(StandInsideAWindow(Q));
    // The window's helper cursors read in the transaction for updates.
    if (C.Window) ASSERT_TRUE(Q->GetCursorIsOpen(Upd));
    ASSERT_NO_FATAL_FAILURE(RollBackRetaining(Upd, true));
    ExpectReadsOnBothWays(Q);
    delete Q;
    if (Upd->Started()) Upd->Rollback();
    if (Tr->Started()) Tr->Rollback();
  }
}

// A dataset in search mode (closed, its criteria being typed) when its transaction rolls back
// retaining, kept on the server or started anew: the search is no change of the transaction's,
// so it stays, and ending it opens the dataset, which reads every row once.
TEST_F(CursorTransactionsDbTest, ASearchOutlivesARetainingRollback) {
  for (bool Hard : {true, false}) {
    SCOPED_TRACE(Hard ? "started anew" : "retained");
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM BIG ORDER BY ID");
    Q->KeyLinks()->SetText(u"BIG.ID");
    Q->Open();
    ASSERT_EQ(CurrentId(Q), 1);
    Q->Search();
    ASSERT_EQ(Q->State(), dssSearch);
    if (!Tr->Started()) Tr->StartTransaction();
    ASSERT_NO_FATAL_FAILURE(RollBackRetaining(Tr, Hard));
    EXPECT_EQ(Q->State(), dssSearch);
    std::vector<int> Ids;
    const String Message = testsupport::MessageOf([&] {
      Q->Post();
      for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(CurrentId(Q));
    });
    EXPECT_EQ(StringToUtf8(Message), "(no exception)");
    ExpectEveryRowOnce(Ids);
    delete Q;
  }
}

// A forward-only cursor: Next on the closed cursor opens it on its first row (it does not skip
// that row, nor refuse as if at the end); Next walks on row by row; at the end Next is refused
// with "At end of Dataset" and the cursor stays where it is.
TEST_F(CursorTransactionsDbTest, NextOpensAClosedCursorAndIsRefusedAtItsEnd) {
  auto* U = new TDA_Cursor(Session);
  auto Free = OnScopeExit([&] { delete U; });
  U->SetConnection(Db);
  U->SetTransaction(Tr);
  U->SetSQLText(u"SELECT ID, N FROM SW ORDER BY ID");
  ASSERT_FALSE(U->Active());
  EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { U->Next(); })), "(no exception)");
  EXPECT_TRUE(U->Active());
  EXPECT_EQ(CurrentId(U), 1);
  std::vector<int> Ids{CurrentId(U)};
  for (int Guard = 0; Guard < 5 && !U->Eof(); ++Guard) {
    U->Next();
    if (!U->Eof()) Ids.push_back(CurrentId(U));
  }
  EXPECT_EQ(Ids, (std::vector<int>{1, 2}));
  ASSERT_TRUE(U->Eof());
  EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { U->Next(); })), "At end of Dataset");
  EXPECT_TRUE(U->Eof());
}
