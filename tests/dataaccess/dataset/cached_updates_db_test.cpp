// Cached updates of a buffered dataset on an embedded database: changes held in the buffer and
// applied, committed, cancelled or tried again with their nine counts; an error handler that
// answers ignore (the row read again and written as what the server needs, and a bound on a
// handler that never gives up); a close that keeps the pending changes; a detail's cached
// rows after its master's row is deleted; a cancelled later edit of a pending row; rows with
// pending changes under a filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_NodeList.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "cached_counts.h"

namespace {

constexpr int Rows = 6;
const String NoException = u"(no exception)";

std::string Script() {
  std::string S =
      "CREATE TABLE CU (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "CREATE TABLE MST (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));"
      "CREATE TABLE REFUSE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "CREATE TABLE CUF (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "INSERT INTO CUF VALUES (1, 'f1');"
      "INSERT INTO CUF VALUES (2, 'f2');"
      "INSERT INTO CUF VALUES (3, 'h3');"
      "INSERT INTO CUF VALUES (4, 'f4');"
      "CREATE TABLE CUC (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), NOTE VARCHAR(20),"
      " QTY INTEGER);"
      "CREATE EXCEPTION NO_WRITE 'this row is not written';"
      "INSERT INTO REFUSE VALUES (1, 'r1');"
      "CREATE TABLE KEEPROWS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "INSERT INTO KEEPROWS VALUES (1, 'k1');"
      "INSERT INTO KEEPROWS VALUES (2, 'k2');"
      "INSERT INTO MST VALUES (1, 'm1');"
      "INSERT INTO MST VALUES (2, 'm2');";
  for (int i = 1; i <= Rows; ++i)
    S += "INSERT INTO CU VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
  for (int i = 1; i <= 16; ++i)
    S += "INSERT INTO CUC VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "', 'o" +
         std::to_string(i) + "', NULL);";
  for (int i = 1; i <= 4; ++i)
    S += "INSERT INTO DET VALUES (" + std::to_string(i) + ", " + std::to_string(i <= 3 ? 1 : 2) +
         ", 'd" + std::to_string(i) + "');";
  return S;
}

using testsupport::Counts;
using testsupport::TCounts;

class CachedUpdatesDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    auto& Db = CreateDatabase({.Script = Script()});
    // A trigger body has semicolons of its own: it goes in one piece, once per program.
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TRIGGER REFUSE_BU FOR REFUSE BEFORE UPDATE AS BEGIN "
            "EXCEPTION NO_WRITE; END");
    Db.Exec(T,
            "CREATE TRIGGER KEEPROWS_BD FOR KEEPROWS BEFORE DELETE AS BEGIN "
            "EXCEPTION NO_WRITE; END");
    Db.Commit(T);
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db);
  }
  void TearDown() override {
    if (Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  // A cached dataset over a table with the application's own DML.
  TDA_BDataset* NewDataset(const String& Table, const String& Columns = u"ID, NAME",
                           bool GeneratedDml = false, bool Cached = true) {
    auto* D = new TDA_BDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT " + Columns + u" FROM " + Table + u" ORDER BY ID");
    D->KeyLinks()->SetText(Table + u".ID");
    D->SetRequestLive(true);
    if (!GeneratedDml) {
      D->GetEditSQL()->SetText(u"UPDATE " + Table + u" SET NAME = :NAME WHERE ID = :OLD_ID");
      D->GetInsertSQL()->SetText(u"INSERT INTO " + Table + u" (" + Columns + u") VALUES (:" +
                                 StringReplace(Columns, u", ", u", :", {rfReplaceAll}) + u")");
      D->GetDeleteSQL()->SetText(u"DELETE FROM " + Table + u" WHERE ID = :OLD_ID");
    }
    D->SetCachedUpdates(Cached);
    return D;
  }
  void Run(const String& Sql) {
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(Sql);
    S.ExecSQL();
  }
  // Puts the transaction in the mode that commits each write by itself (by a plain commit, or by a
  // save point when Retains); the step returned ends that mode, drops what is still open and takes
  // away the case's rows by Undo, run by a writer of its own.
  auto UnderAutoCommit(bool Retains, String Undo) {
    auto Clean = OnScopeExit([this, Undo = std::move(Undo)] {
      Tr->SetAutoCommit(false);
      if (Tr->Started()) Tr->Rollback();
      RunElsewhere(Undo);
    });
    Tr->SetAutoCommit(true);
    Tr->SetAutoCommitRetains(Retains);
    return Clean;
  }
  // Frees a dataset a case may leave with refused rows pending: no handler runs any more, the
  // pending rows are dropped unwritten.
  static auto FreeWithRowsPending(TDA_BDataset* D) {
    return OnScopeExit([D] {
      D->SetOnUpdateError(nullptr);
      D->CancelUpdates();
      delete D;
    });
  }
  // The text run and committed by a writer of its own.
  void RunElsewhere(const String& Sql) {
    auto* Cn = NewConnection({.CharSet = u"", .Connect = true});
    auto* T = NewTransaction(Cn);
    {
      TDA_Statement S(nullptr);
      S.SetSession(Session);
      S.SetConnection(Cn);
      S.SetTransaction(T);
      S.SetSQLText(Sql);
      S.ExecSQL();
    }
    T->Commit();
    delete T;
    delete Cn;
  }
  // The stored name of a row as the datasets' transaction sees it ("<none>" when it is gone).
  String Stored(const String& Table, Integer Id) {
    TDA_BDataset* R = new TDA_BDataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(u"SELECT NAME FROM " + Table + u" WHERE ID = " + IntToStr(Id));
    R->Open();
    const String N = R->Eof() ? String(u"<none>") : R->FieldByName(u"NAME")->GetAsString();
    delete R;
    return N;
  }
  // The columns of a stored row joined by "|" (NULL as "<null>"; "<none>" when it is gone).
  String StoredRow(const String& Table, Integer Id, std::initializer_list<const Char*> Columns) {
    String List;
    for (const Char* C : Columns) List += (List.empty() ? u"" : u", ") + String(C);
    TDA_BDataset* R = new TDA_BDataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(u"SELECT " + List + u" FROM " + Table + u" WHERE ID = " + IntToStr(Id));
    R->Open();
    String Text = R->Eof() ? String(u"<none>") : String();
    for (const Char* Name : Columns) {
      if (R->Eof()) break;
      TDA_Column* C = R->FieldByName(Name);
      Text += (Text.empty() ? u"" : u"|") + (C->IsNull() ? String(u"<null>") : C->GetAsString());
    }
    delete R;
    return Text;
  }
  // The row of that ID made current by plain moves (false at the end without it).
  static bool GoTo(TDA_BDataset* D, Integer Id) {
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == Id) return true;
    return false;
  }
  static void Change(TDA_BDataset* D, Integer Id, const String& Name) {
    ASSERT_TRUE(GoTo(D, Id)) << Id;
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  static void Remove(TDA_BDataset* D, Integer Id) {
    ASSERT_TRUE(GoTo(D, Id)) << Id;
    D->Delete();
  }
  static void Add(TDA_BDataset* D, Integer Id, const String& Name) {
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(Id);
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  // A new row cached under a key another writer's row holds (Key, in CU): the apply's error
  // handler ends the transaction with End, deletes that row elsewhere and answers Answer; asked
  // again, it fails the row. The apply's message; Asked is how often the handler was asked.
  std::string ApplyPastTheHandlersEnd(TDA_BDataset* D, Integer Key,
                                      void (TDA_Transaction::*End)(), TDA_UpdateAction Answer,
                                      Integer& Asked) {
    D->Open();
    RunElsewhere(u"INSERT INTO CU VALUES (" + IntToStr(Key) + u", 'held')");
    Add(D, Key, u"cached");
    Asked = 0;
    D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      if (++Asked > 1) {
        A = uacFail;
        return;
      }
      (Tr->*End)();
      RunElsewhere(u"DELETE FROM CU WHERE ID = " + IntToStr(Key));
      A = Answer;
    });
    const std::string Message =
        StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); }));
    D->SetOnUpdateError(nullptr);
    return Message;
  }
  // A new row (Key, in REFUSE) written by a first apply that skips the refused edit of row 1
  // before it in the cache; then, after Between, an apply that fails on that edit, so that its
  // walk never reaches the written row: the row is still counted applied.
  void ApplyThenFailBeforeTheWrittenRow(TDA_BDataset* D, Integer Key,
                                        const std::function<void()>& Between) {
    D->Open();
    Change(D, 1, u"refused");  // first in the cache; the server refuses every update of it
    Add(D, Key, u"new");
    TDA_UpdateAction Answer = uacSkip;
    D->SetOnUpdateError(
        [&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) { A = Answer; });
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    ASSERT_EQ(D->CachedInsertAppliedCount(), 1);
    Between();
    D->UnskipUpdates();
    Answer = uacFail;
    EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    D->SetOnUpdateError(nullptr);
    EXPECT_EQ(D->CachedInsertAppliedCount(), 1) << "a written row counted nowhere";
  }
  void ChangesWaitInTheBuffer(bool Generated);
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

TEST_F(CachedUpdatesDbTest, ChangesWaitInTheBufferUntilAppliedAndCommitted) {
  // Through the application's own DML and through the generated statements.
  for (bool Generated : {false, true}) {
    SCOPED_TRACE(Generated ? "generated DML" : "given DML");
    ChangesWaitInTheBuffer(Generated);
    Tr->Rollback();
  }
}

void CachedUpdatesDbTest::ChangesWaitInTheBuffer(bool Generated) {
  TDA_BDataset* D = NewDataset(u"CU", u"ID, NAME", Generated);
  D->Open();
  // Nothing pending: applying writes nothing and counts nothing.
  D->ApplyUpdates();
  EXPECT_EQ(Counts(D), (TCounts{}));
  Change(D, 2, u"edited");
  Add(D, 100, u"new");
  Remove(D, 4);
  EXPECT_EQ(Counts(D), (TCounts{1, 0, 0, 1, 0, 0, 1, 0, 0}));
  EXPECT_TRUE(D->GetUpdatesPending());
  // The server has seen nothing yet.
  EXPECT_EQ(Stored(u"CU", 2), u"n2");
  EXPECT_EQ(Stored(u"CU", 100), u"<none>");
  EXPECT_EQ(Stored(u"CU", 4), u"n4");
  D->ApplyUpdates();
  EXPECT_EQ(Counts(D), (TCounts{1, 1, 0, 1, 1, 0, 1, 1, 0}));
  EXPECT_FALSE(D->GetUpdatesPending());
  EXPECT_EQ(Stored(u"CU", 2), u"edited");
  EXPECT_EQ(Stored(u"CU", 100), u"new");
  EXPECT_EQ(Stored(u"CU", 4), u"<none>");
  // Applying again writes nothing twice.
  D->ApplyUpdates();
  EXPECT_EQ(Counts(D), (TCounts{1, 1, 0, 1, 1, 0, 1, 1, 0}));
  D->CommitUpdates();
  EXPECT_EQ(Counts(D), (TCounts{}));
  EXPECT_FALSE(GoTo(D, 4));
  EXPECT_TRUE(GoTo(D, 100));
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"new");
  // A row still being edited is posted first and written with the rest.
  ASSERT_TRUE(GoTo(D, 3));
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"typed");
  D->ApplyUpdates();
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_FALSE(D->GetUpdatesPending());
  EXPECT_EQ(Stored(u"CU", 3), u"typed");
  delete D;
}

// Applied rows whose values the server returns as given record no returned-value conflict, also
// where a longer text before left its bytes in a buffer past the shorter one's length.
TEST_F(CachedUpdatesDbTest, ValuesReturnedAsGivenRecordNoConflict) {
  TDA_BDataset* D = NewDataset(u"CU", u"ID, NAME", true);
  D->SetCachedUpdatesUpdateModeInsert(umAllWhereKey);
  D->SetCachedUpdatesUpdateModeEdit(umAllWhereKey);
  D->Open();
  const String Names[] = {u"a much longer name", u"middle", u"x", u"longer again", u""};
  for (Integer i = 0; i < 5; ++i) Add(D, 200 + i, Names[i]);
  for (Integer i = 1; i <= 3; ++i) Change(D, i, Names[4 - i]);
  const auto ReturnedConflicts = [&] {
    Integer Count = 0;
    for (D->First(); !D->Eof(); D->Next())
      if (TDA_Node* N = D->Fields()->RowNode(); N && N->Ext())
        for (TDA_ConflictNode* Head : N->Ext()->ConflictHead)
          for (TDA_ConflictNode* C = Head; C; C = C->Next)
            Count += C->ConflictType == cntReturnedValue;
    return Count;
  };
  D->ApplyUpdates();
  EXPECT_EQ(Counts(D), (TCounts{3, 3, 0, 5, 5, 0, 0, 0, 0}));
  EXPECT_EQ(ReturnedConflicts(), 0);
  EXPECT_EQ(Stored(u"CU", 201), u"middle");
  EXPECT_EQ(Stored(u"CU", 3), u"middle");
  delete D;
}

TEST_F(CachedUpdatesDbTest, CancelledChangesLeaveTheRowsAsTheyWere) {
  TDA_BDataset* D = NewDataset(u"CU");
  D->Open();
  D->FetchAll();
  Change(D, 1, u"edited");
  Change(D, 3, u"edited");
  Remove(D, 3);  // an edit under a later delete
  Add(D, 200, u"new");
  EXPECT_EQ(D->GetBufferRowCount(), Rows);  // one deleted, one added
  ASSERT_TRUE(GoTo(D, 5));
  D->CancelUpdates();
  EXPECT_EQ(Counts(D), (TCounts{}));
  EXPECT_FALSE(D->GetUpdatesPending());
  EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 5);  // the same row stays current
  EXPECT_EQ(D->GetBufferRowCount(), Rows);
  EXPECT_FALSE(GoTo(D, 200));
  for (Integer Id : {1, 3}) {
    ASSERT_TRUE(GoTo(D, Id)) << Id;
    EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"n" + IntToStr(Id));
  }
  EXPECT_EQ(Stored(u"CU", 1), u"n1");
  delete D;
}

// Without the cache there is nothing to apply or cancel: an edit in progress stays open, as the
// user left it, and nothing reaches the server.
// CancelUpdates takes the new rows out of the buffer and leaves the user on the row they were on,
// numbered as it is without them: a new row before it moved it one down, one after it did not.
TEST_F(CachedUpdatesDbTest, CancellingNewRowsKeepsTheCurrentRowAndItsNumber) {
  struct TCase {
    const char* What;
    Integer InsertAt;   // the new row is inserted before this stored row
    Integer RowBefore;  // the number of stored row 4 with the new row listed
  };
  const TCase Cases[] = {
      {"a new row before the current row", 2, 5},
      {"a new row after the current row", 5, 4},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_BDataset* D = NewDataset(u"CU");
    auto Free = OnScopeExit([&] {
      D->CancelUpdates();
      delete D;
    });
    D->Open();
    ASSERT_TRUE(GoTo(D, C.InsertAt));
    D->Insert();
    D->FieldByName(u"ID")->SetAsInteger(900);
    D->FieldByName(u"NAME")->SetAsString(u"new");
    D->Post();
    ASSERT_TRUE(GoTo(D, 4));
    EXPECT_EQ(D->RowNum(), C.RowBefore);
    D->CancelUpdates();
    EXPECT_FALSE(D->GetUpdatesPending());
    EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 4);
    EXPECT_EQ(D->RowNum(), 4);
  }
}

TEST_F(CachedUpdatesDbTest, WithoutTheCacheApplyAndCancelLeaveAnOpenEditAlone) {
  TDA_BDataset* D = NewDataset(u"CU", u"ID, NAME", false, false);
  D->Open();
  ASSERT_TRUE(GoTo(D, 2));
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"typed");
  D->ApplyUpdates();
  EXPECT_EQ(D->State(), dssEdit);
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"typed");
  EXPECT_EQ(Stored(u"CU", 2), u"n2");
  D->CancelUpdates();
  EXPECT_EQ(D->State(), dssEdit);
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"typed");
  D->Cancel();
  EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"n2");
  delete D;
}

TEST_F(CachedUpdatesDbTest, ACancelledEditOfAPendingRowShowsAndKeepsWhatWasLastPosted) {
  // A row with a pending change (a stored row edited, or a new row) posted once (NAME) or twice
  // (then NOTE), then edited again and cancelled: the change to NAME or to QTY goes, and the row
  // shows what was posted. A later post of QTY and the apply write exactly that.
  const auto Cols = [](TDA_BDataset* D) {
    String T;
    for (const Char* C : {u"NAME", u"NOTE", u"QTY"}) {
      TDA_Column* F = D->FieldByName(C);
      T += (T.empty() ? u"" : u"|") + (F->IsNull() ? String(u"<null>") : F->GetAsString());
    }
    return T;
  };
  Integer Case = 0;
  for (bool Insert : {false, true})
    for (Integer Posts : {1, 2})
      for (bool SameColumn : {true, false})
        for (bool Filter : {false, true}) {
          ++Case;
          // Even IDs only: the filter hides the odd ones around them.
          const Integer Id = (Insert ? 100 : 0) + 2 * Case;
          SCOPED_TRACE(std::string(Insert ? "insert" : "edit") + ", posted " +
                       std::to_string(Posts) + "x, cancelled " +
                       (SameColumn ? "NAME" : "QTY") + (Filter ? ", filtered" : ""));
          TDA_BDataset* D = NewDataset(u"CUC", u"ID, NAME, NOTE, QTY", true);
          if (Filter) {
            D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
              Accept = R->ByName(u"ID")->GetAsInteger() % 2 == 0;
            });
            D->SetFiltered(true);
          }
          D->Open();
          if (Insert) {
            D->Append();
            D->FieldByName(u"ID")->SetAsInteger(Id);
            D->FieldByName(u"NAME")->SetAsString(u"a1");
            D->FieldByName(u"NOTE")->SetAsString(u"b1");
            D->Post();
          } else {
            Change(D, Id, u"a1");
          }
          if (Posts == 2) {
            D->Edit();
            D->FieldByName(u"NOTE")->SetAsString(u"b2");
            D->Post();
          }
          const String Note = Posts == 2 ? String(u"b2")
                              : Insert   ? String(u"b1")
                                         : u"o" + IntToStr(Id);
          const String Posted = u"a1|" + Note + u"|<null>";
          ASSERT_EQ(Cols(D), Posted);
          D->Edit();
          if (SameColumn)
            D->FieldByName(u"NAME")->SetAsString(u"dropped");
          else
            D->FieldByName(u"QTY")->SetAsInteger(-1);
          D->Cancel();
          EXPECT_EQ(Cols(D), Posted);
          // The next change starts from what the row shows.
          D->Edit();
          D->FieldByName(u"QTY")->SetAsInteger(7);
          D->Post();
          ASSERT_TRUE(GoTo(D, Id));
          EXPECT_EQ(Cols(D), u"a1|" + Note + u"|7") << "read again from the buffer";
          D->ApplyUpdates();
          Tr->Commit();
          EXPECT_EQ(StoredRow(u"CUC", Id, {u"NAME", u"NOTE", u"QTY"}), u"a1|" + Note + u"|7");
          delete D;
        }
}

TEST_F(CachedUpdatesDbTest, RowsWithPendingChangesAreFilteredByWhatTheyShow) {
  // The filter hides names starting with "h" (the server holds 'h3'). Wherever a row with a
  // pending change comes into the buffer again (a refresh, a close and open, a rollback of the
  // apply, a cancel of the changes), its cached values decide, not the server's; with whole
  // rows fetched and with keys only.
  // The rows shown, by ID (rows brought back from the cache are not in key order).
  const auto Listed = [](TDA_BDataset* D) {
    std::map<Integer, String> Rows;
    for (D->First(); !D->Eof(); D->Next())
      Rows[D->FieldByName(u"ID")->GetAsInteger()] = D->FieldByName(u"NAME")->GetAsString();
    String T;
    for (const auto& [Id, Name] : Rows) T += (T.empty() ? u"" : u" ") + IntToStr(Id) + u":" + Name;
    return T;
  };
  const auto Shown = [](TDA_BDataset* D, auto Change) {
    D->SetFiltered(false);
    Change();
    D->SetFiltered(true);
  };
  const auto Reread = [&](TDA_BDataset* D) {
    D->Refresh();
    String R = Listed(D);
    D->Close();
    D->Open();
    EXPECT_EQ(Listed(D), R) << "closed and opened";
    return R;
  };
  struct TCase {
    const char* Name;
    std::function<String(TDA_BDataset*)> Steps;
    String Expected;
  };
  const TCase Cases[] = {
      {"an edit hides a row, read again",
       [&](TDA_BDataset* D) {
         Change(D, 1, u"h1");
         EXPECT_EQ(Listed(D), u"2:f2 4:f4");
         return Reread(D);
       },
       u"2:f2 4:f4"},
      {"an edit shows a hidden row, read again after a rolled back apply",
       [&](TDA_BDataset* D) {
         Shown(D, [&] { Change(D, 3, u"s3"); });
         EXPECT_EQ(Listed(D), u"1:f1 2:f2 3:s3 4:f4");
         D->ApplyUpdates();
         Tr->Rollback();
         if (!D->Active()) D->Open();
         EXPECT_TRUE(D->GetUpdatesPending());
         return Reread(D);
       },
       u"1:f1 2:f2 3:s3 4:f4"},
      {"cancelled changes are filtered by the server's values",
       [&](TDA_BDataset* D) {
         Change(D, 2, u"h2");
         Shown(D, [&] { Change(D, 3, u"s3"); });
         EXPECT_EQ(Listed(D), u"1:f1 3:s3 4:f4");
         D->CancelUpdates();
         return Listed(D);
       },
       u"1:f1 2:f2 4:f4"},
      {"a reverted row is filtered by the server's values",
       [&](TDA_BDataset* D) {
         Shown(D, [&] { Change(D, 3, u"s3"); });
         EXPECT_TRUE(GoTo(D, 3));
         D->RevertRecord();
         return Listed(D);
       },
       u"1:f1 2:f2 4:f4"},
      {"a new row the filter hides, read again",
       [&](TDA_BDataset* D) {
         Add(D, 7, u"h7");
         Add(D, 8, u"f8");
         EXPECT_EQ(Listed(D), u"1:f1 2:f2 4:f4 8:f8");
         const String R = Reread(D);
         D->SetFiltered(false);
         EXPECT_EQ(Listed(D), u"1:f1 2:f2 3:h3 4:f4 7:h7 8:f8") << "unfiltered";
         D->SetFiltered(true);
         return R;
       },
       u"1:f1 2:f2 4:f4 8:f8"},
  };
  for (bool WholeRows : {true, false}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", keys fetched"));
      TDA_BDataset* D = NewDataset(u"CUF");
      D->SetFetchWholeRows(WholeRows);
      D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = !StartsText(u"h", R->ByName(u"NAME")->GetAsString());
      });
      D->SetFiltered(true);
      D->Open();
      D->FetchAll();  // the cases are about rows read again
      EXPECT_EQ(C.Steps(D), C.Expected);
      D->CancelUpdates();
      delete D;
      Tr->Rollback();
    }
  }
}

TEST_F(CachedUpdatesDbTest, AClosedDatasetKeepsItsPendingChangesAndTheirCounts) {
  TDA_BDataset* D = NewDataset(u"CU");
  D->Open();
  Change(D, 2, u"kept");
  Remove(D, 5);
  const TCounts Before = Counts(D);
  D->Close();
  EXPECT_EQ(Counts(D), Before);
  EXPECT_TRUE(D->GetUpdatesPending());
  D->Open();
  EXPECT_EQ(Counts(D), Before);
  D->ApplyUpdates();
  EXPECT_EQ(Stored(u"CU", 2), u"kept");
  EXPECT_EQ(Stored(u"CU", 5), u"<none>");
  D->CommitUpdates();
  EXPECT_EQ(Counts(D), (TCounts{}));
  delete D;
}

TEST_F(CachedUpdatesDbTest, SkippedRowsWaitUntilUnskipped) {
  TDA_BDataset* D = NewDataset(u"CU");
  D->Open();
  Add(D, 1, u"duplicate");  // the server holds ID 1 already
  Change(D, 2, u"fine");
  std::vector<TDA_UpdateAction> Answers{uacSkip};
  D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
    A = Answers.empty() ? uacFail : Answers.front();
    if (!Answers.empty()) Answers.erase(Answers.begin());
  });
  D->ApplyUpdates();
  EXPECT_EQ(Counts(D), (TCounts{1, 1, 0, 1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Stored(u"CU", 2), u"fine");
  // Applying again leaves the skipped row alone; unskipped, it is tried again (and fails).
  D->ApplyUpdates();
  EXPECT_EQ(Counts(D), (TCounts{1, 1, 0, 1, 0, 1, 0, 0, 0}));
  D->UnskipUpdates();
  EXPECT_EQ(Counts(D), (TCounts{1, 1, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_NE(testsupport::MessageOf([&] { D->ApplyUpdates(); }), NoException);
  EXPECT_FALSE(D->ProcessingUpdates());
  D->CancelUpdates();
  delete D;
}

// ApplyUpdates and CancelUpdates do nothing with cached updates off, with nothing pending, or
// while the cached rows are walked already (called again by a row handler of the apply): no
// post, no cancel, no second walk. Called from the walk, the row handed to the handler is in
// the walk's insert, edit or delete state; posted or cancelled there, the walk's own row was
// written into the cache again or thrown away under it. CommitUpdates and UnskipUpdates called
// from the walk leave it alone too: the row in hand is skipped as its handler says.
TEST_F(CachedUpdatesDbTest, TheOperationsDoNothingOffIdleOrWhileTheirWalkRuns) {
  enum class TWhen { CacheOff, NothingPending, FromTheWalk };
  enum class TOp { Apply, Cancel, Commit, Unskip };
  struct TCase {
    const char* Name;
    TWhen When;
    TOp Op;
  };
  const TCase Cases[] = {
      {"apply, cache off, edit unposted", TWhen::CacheOff, TOp::Apply},
      {"cancel, cache off, edit unposted", TWhen::CacheOff, TOp::Cancel},
      {"apply, nothing pending", TWhen::NothingPending, TOp::Apply},
      {"cancel, nothing pending", TWhen::NothingPending, TOp::Cancel},
      {"apply from the walk's error handler", TWhen::FromTheWalk, TOp::Apply},
      {"cancel from the walk's error handler", TWhen::FromTheWalk, TOp::Cancel},
      {"commit of the updates from the walk's error handler", TWhen::FromTheWalk, TOp::Commit},
      {"unskip from the walk's error handler", TWhen::FromTheWalk, TOp::Unskip},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_BDataset* D = NewDataset(u"CU", u"ID, NAME", false, C.When != TWhen::CacheOff);
    auto Free = OnScopeExit([&] {
      D->SetOnUpdateError(nullptr);
      if (D->GetNeedToPost()) D->Cancel();
      if (D->GetCachedUpdates()) D->CancelUpdates();
      delete D;
      if (Tr->Started()) Tr->Rollback();
    });
    D->Open();
    Integer Posts = 0;
    D->SetBeforePost([&Posts](TDA_Dataset*) { ++Posts; });
    const auto Call = [&] {
      switch (C.Op) {
        case TOp::Apply: D->ApplyUpdates(); break;
        case TOp::Cancel: D->CancelUpdates(); break;
        case TOp::Commit: D->CommitUpdates(); break;
        case TOp::Unskip: D->UnskipUpdates(); break;
      }
    };
    switch (C.When) {
      case TWhen::CacheOff:
        ASSERT_TRUE(GoTo(D, 3));
        D->Edit();
        D->FieldByName(u"NAME")->SetAsString(u"typed");
        Call();
        EXPECT_EQ(D->State(), dssEdit) << "the edit left as it was";
        EXPECT_EQ(Posts, 0);
        EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"typed");
        break;
      case TWhen::NothingPending:
        Call();
        EXPECT_EQ(D->State(), dssBrowse);
        EXPECT_EQ(Posts, 0);
        EXPECT_EQ(Counts(D), TCounts{});
        break;
      case TWhen::FromTheWalk: {
        Add(D, 1, u"duplicate");  // the server holds ID 1 already: the write is refused
        Change(D, 2, u"fine");
        Posts = 0;
        Integer Asked = 0;
        D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
          ++Asked;
          Call();
          A = uacSkip;
        });
        EXPECT_EQ(testsupport::MessageOf([&] { D->ApplyUpdates(); }), NoException);
        EXPECT_EQ(Asked, 1);
        EXPECT_EQ(Posts, 0);
        EXPECT_EQ(D->State(), dssBrowse);
        // The refused row skipped and still pending as posted, the other written.
        EXPECT_EQ(Counts(D), (TCounts{1, 1, 0, 1, 0, 1, 0, 0, 0}));
        EXPECT_EQ(Stored(u"CU", 1), u"n1");
        EXPECT_EQ(Stored(u"CU", 2), u"fine");
        break;
      }
    }
  }
}

// The row a handler of the apply is handed is the walk's, in the walk's insert, edit or delete
// state: a take-back, a cancel or a post of the current row called there reaches the walk's own
// row, as an apply or a cancel of the updates did. Each does nothing there: the walk goes on,
// the refused row is skipped and stays pending as posted, the other row is written.
TEST_F(CachedUpdatesDbTest, TheCurrentRowsStepsLeaveTheRowTheWalkHoldsAlone) {
  enum class TOp { Revert, Cancel, Post };
  struct TCase {
    const char* Name;
    TOp Op;
  };
  const TCase Cases[] = {
      {"the row taken back", TOp::Revert},
      {"the row cancelled", TOp::Cancel},
      {"the row posted", TOp::Post},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_BDataset* D = NewDataset(u"CU");
    auto Free = OnScopeExit([&] {
      D->SetOnUpdateError(nullptr);
      if (D->GetNeedToPost()) D->Cancel();
      D->CancelUpdates();
      delete D;
      if (Tr->Started()) Tr->Rollback();
    });
    D->Open();
    Add(D, 1, u"duplicate");  // the server holds ID 1 already: the write is refused
    Change(D, 2, u"fine");
    Integer Asked = 0;
    std::string InHandler;
    D->SetOnUpdateError([&](TDA_Dataset* S, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      ++Asked;
      auto* B = static_cast<TDA_BDataset*>(S);
      InHandler = StringToUtf8(testsupport::MessageOf([&] {
        switch (C.Op) {
          case TOp::Revert: B->RevertRecord(); break;
          case TOp::Cancel: B->Cancel(); break;
          case TOp::Post: B->Post(); break;
        }
      }));
      A = uacSkip;
    });
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    EXPECT_EQ(InHandler, StringToUtf8(NoException));
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(D->State(), dssBrowse);
    // The refused row skipped and still pending as posted, the other written.
    EXPECT_EQ(Counts(D), (TCounts{1, 1, 0, 1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(Stored(u"CU", 1), u"n1");
    EXPECT_EQ(Stored(u"CU", 2), u"fine");
  }
}

// The same under a transaction that commits each write (AutoCommit, by a plain commit or by a
// save point): the handler's ApplyUpdates of the refused row does nothing there either; the walk
// writes the rows before and after it, and the refused row stays pending, skipped.
TEST_F(CachedUpdatesDbTest, AnApplyFromTheWalksHandlerUnderAutoCommitDoesNothing) {
  for (const bool Retains : {false, true}) {
    SCOPED_TRACE(Retains ? "save point" : "commit");
    auto Clean = UnderAutoCommit(Retains, u"DELETE FROM REFUSE WHERE ID BETWEEN 821 AND 822");
    TDA_BDataset* D = NewDataset(u"REFUSE");
    auto Free = FreeWithRowsPending(D);
    D->Open();
    Add(D, 821, u"before");
    Change(D, 1, u"refused");  // the server refuses every update of the table
    Add(D, 822, u"after");
    Integer Asked = 0;
    D->SetOnUpdateError([&](TDA_Dataset* S, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      ++Asked;
      static_cast<TDA_BDataset*>(S)->ApplyUpdates();
      A = uacSkip;
    });
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(D->State(), dssBrowse);
    EXPECT_EQ(Stored(u"REFUSE", 821), u"before");
    EXPECT_EQ(Stored(u"REFUSE", 822), u"after");
    EXPECT_EQ(Stored(u"REFUSE", 1), u"r1");
    EXPECT_TRUE(D->GetUpdatesPending());
  }
}

TEST_F(CachedUpdatesDbTest, AnIgnoringHandlerGetsTheRowWrittenAsWhatTheServerNeeds) {
  Tr->SetIsolation(tiCommitted);
  TDA_BDataset* D = NewDataset(u"CU");
  D->Open();
  Change(D, 6, u"mine");
  // Another writer deleted the row meanwhile (and the row comes back for the tests after).
  RunElsewhere(u"DELETE FROM CU WHERE ID = 6");
  auto Back = OnScopeExit([&] {
    Tr->Rollback();
    RunElsewhere(u"INSERT INTO CU VALUES (6, 'n6')");
  });
  Integer Asked = 0;
  D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
    ++Asked;
    A = uacIgnore;
  });
  D->ApplyUpdates();
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(Stored(u"CU", 6), u"mine");
  EXPECT_EQ(Counts(D), (TCounts{0, 0, 0, 1, 1, 0, 0, 0, 0}));
  delete D;
}

TEST_F(CachedUpdatesDbTest, ARowTriedAgainIsComparedWithTheServerUnlessThisProgramInsertedIt) {
  Tr->SetIsolation(tiCommitted);
  TDA_BDataset* D = NewDataset(u"CU");
  D->Open();
  Change(D, 5, u"mine");
  RunElsewhere(u"DELETE FROM CU WHERE ID = 5");
  auto Back = OnScopeExit([&] {
    Tr->Rollback();
    RunElsewhere(u"INSERT INTO CU VALUES (5, 'n5')");
  });
  ASSERT_TRUE(GoTo(D, 5));
  TDA_Node* N = D->Fields()->RowNode();
  ASSERT_NE(N, nullptr);
  const auto Has = [&](TDA_RowFlags F) { return HasRF(N->RowFlags, F); };
  // A row inserted directly and kept in place, then edited in the cache: nothing on the server
  // is compared with it, and an ignore keeps its mark for the write that follows.
  N->RowFlags |= RF(rfRetainedInsert);
  const auto Gen = D->FieldsCursor()->QuickFetchGen();
  TDA_UpdateAction A = uacIgnore;
  D->SysBeforeUpdateOperation(N, A);
  EXPECT_FALSE(Has(rfNeedServerSync));
  EXPECT_TRUE(Has(rfServerIgnore));
  EXPECT_TRUE(Has(rfEdited));
  EXPECT_EQ(D->FieldsCursor()->QuickFetchGen(), Gen);
  N->RowFlags &= ~(RF(rfRetainedInsert) | RF(rfServerIgnore));
  // A row tried again is read from the server first: gone there, its edit becomes an insert.
  A = uacRetry;
  D->SysBeforeUpdateOperation(N, A);
  EXPECT_GT(D->FieldsCursor()->QuickFetchGen(), Gen);
  EXPECT_TRUE(Has(rfInserted));
  EXPECT_FALSE(Has(rfNeedServerSync));
  D->CancelUpdates();
  delete D;
}

TEST_F(CachedUpdatesDbTest, AHandlerThatAlwaysIgnoresIsAskedABoundedNumberOfTimes) {
  TDA_BDataset* D = NewDataset(u"CU");
  D->Open();
  Add(D, 2, u"duplicate");  // the insert fails however often it is tried
  Integer Asked = 0;
  D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
    ++Asked;
    A = uacIgnore;
  });
  EXPECT_NE(testsupport::MessageOf([&] { D->ApplyUpdates(); }).find(u"Cached update failed"),
            String::npos);
  EXPECT_EQ(Asked, DA_MaxApplyRetries + 1);
  EXPECT_FALSE(D->ProcessingUpdates());
  EXPECT_EQ(D->CachedInsertCount(), 1);
  EXPECT_EQ(D->CachedInsertAppliedCount(), 0);
  D->CancelUpdates();
  delete D;
}

TEST_F(CachedUpdatesDbTest, AMasterDeleteRevertsItsDetailRowsInsertsAndEditsAndKeepsTheirDeletes) {
  auto* M = new TDA_BDataset(Session);
  M->SetConnection(Db);
  M->SetTransaction(Tr);
  M->SetSQLText(u"SELECT ID, NAME FROM MST ORDER BY ID");
  M->KeyLinks()->SetText(u"MST.ID");
  M->SetRequestLive(true);
  M->GetDeleteSQL()->SetText(u"DELETE FROM MST WHERE ID = :OLD_ID");
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(M);
  TDA_BDataset* D = NewDataset(u"DET", u"ID, MID, NAME");
  D->MasterLinks()->SetText(u"MID=ID");
  D->SetMasterSource(Src);
  M->Open();
  D->Open();
  D->FetchAll();
  ASSERT_EQ(D->GetBufferRowCount(), 3);
  Change(D, 1, u"edited");
  Change(D, 2, u"edited");
  Remove(D, 2);  // an edit under a later delete
  Add(D, 50, u"new");
  EXPECT_TRUE(D->GetUpdatesPending());
  M->First();
  M->Delete();
  // The inserts and edits go; the row the user deleted stays deleted (reverted, it would come
  // back under a master row that is gone).
  EXPECT_EQ(D->CachedInsertCount(), 0);
  EXPECT_EQ(D->CachedDeleteCount(), 1);
  EXPECT_EQ(Stored(u"DET", 1), u"d1");
  D->ApplyUpdates();
  EXPECT_EQ(Stored(u"DET", 1), u"d1");
  EXPECT_EQ(Stored(u"DET", 2), u"<none>");
  EXPECT_EQ(Stored(u"DET", 50), u"<none>");
  delete D;
  delete Src;
  delete M;
}

TEST_F(CachedUpdatesDbTest, RevertingACachedInsertedMasterRowRevertsItsDetailRows) {
  TDA_BDataset* M = NewDataset(u"MST");
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(M);
  TDA_BDataset* D = NewDataset(u"DET", u"ID, MID, NAME");
  D->MasterLinks()->SetText(u"MID=ID");
  D->SetMasterSource(Src);
  M->Open();
  D->Open();
  Add(M, 70, u"new master");
  D->Append();
  D->FieldByName(u"ID")->SetAsInteger(80);
  D->FieldByName(u"NAME")->SetAsString(u"new detail");
  D->Post();
  ASSERT_EQ(D->FieldByName(u"MID")->AsInteger(), 70);
  ASSERT_EQ(D->CachedInsertCount(), 1);
  // Reverting the new master row takes its detail row's cached insert with it.
  M->RevertRecord();
  EXPECT_EQ(M->CachedInsertCount(), 0);
  EXPECT_EQ(Counts(D), (TCounts{})) << "no pending change of the reverted master row is left";
  delete D;
  delete Src;
  delete M;
}

TEST_F(CachedUpdatesDbTest, WithoutTheCacheAnIgnoredPostIsWrittenAsWhatTheServerNeedsOrGivesUp) {
  struct TCase {
    const char* Name;
    String Table;
    std::function<void(TDA_BDataset*)> Change;
    Integer ExpectedAsks;
    bool Fails;
    Integer Id;
    String Stored;
  };
  const TCase Cases[] = {
      // A new row whose key the server holds: read again, found, written as an update.
      {"insert of a held key", u"CU", [](TDA_BDataset* D) { Add(D, 4, u"taken over"); }, 1, false,
       4, u"taken over"},
      // A row the server refuses every time: the handler is asked a bounded number of times.
      {"refused edit", u"REFUSE", [](TDA_BDataset* D) { Change(D, 1, u"never"); },
       DA_MaxApplyRetries + 1, true, 1, u"r1"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_BDataset* D = NewDataset(C.Table, u"ID, NAME", true, false);
    D->Open();
    Integer Asked = 0;
    D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      ++Asked;
      A = uacIgnore;
    });
    const String Message = testsupport::MessageOf([&] { C.Change(D); });
    EXPECT_EQ(Message != NoException, C.Fails) << StringToUtf8(Message);
    EXPECT_EQ(Asked, C.ExpectedAsks);
    if (C.Fails) D->Cancel();
    EXPECT_EQ(Stored(C.Table, C.Id), C.Stored);
    delete D;
  }
}

TEST_F(CachedUpdatesDbTest, ACachedInsertOutlivesARefreshWhileItBelongsToTheMasterRow) {
  auto* M = new TDA_BDataset(Session);
  M->SetConnection(Db);
  M->SetTransaction(Tr);
  M->SetSQLText(u"SELECT ID, NAME FROM MST ORDER BY ID");
  M->KeyLinks()->SetText(u"MST.ID");
  auto* Src = new TDA_DataSource(Session);
  Src->SetDataset(M);
  TDA_BDataset* D = NewDataset(u"DET", u"ID, MID, NAME");
  D->MasterLinks()->SetText(u"MID=ID");
  D->SetMasterSource(Src);
  M->Open();
  D->Open();
  // A new row of the first master row: the post gives it the master's link value.
  D->Append();
  D->FieldByName(u"ID")->SetAsInteger(60);
  D->FieldByName(u"MID")->SetAsInteger(2);
  D->FieldByName(u"NAME")->SetAsString(u"new");
  D->Post();
  EXPECT_EQ(D->FieldByName(u"MID")->AsInteger(), 1);
  EXPECT_EQ(D->CachedInsertCount(), 1);
  D->RefreshAll();
  EXPECT_TRUE(GoTo(D, 60));
  // On the other master row the row is not shown; it waits on the stored chain.
  M->Next();
  EXPECT_FALSE(GoTo(D, 60));
  EXPECT_EQ(D->CachedInsertCount(), 1);
  M->First();
  EXPECT_TRUE(GoTo(D, 60));
  D->CancelUpdates();
  EXPECT_EQ(D->CachedInsertCount(), 0);
  delete D;
  delete Src;
  delete M;
}

TEST_F(CachedUpdatesDbTest, ADetailsPendingRowsFollowTheirMasterRow) {
  // After the master moves away and back, and after the master row's key changes: the detail's
  // cached edit and insert stay pending and are shown under their master row, with the new key
  // carried over to them on a key change. The master row is a stored one or one inserted in
  // the master's own cache.
  struct TCase {
    const char* Name;
    bool NewMaster;
    bool KeyChange;
  };
  const TCase Cases[] = {
      {"stored master, away and back", false, false},
      {"stored master, key change", false, true},
      {"cached new master, away and back", true, false},
      {"cached new master, key change", true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_BDataset* M = NewDataset(u"MST", u"ID, NAME", false, C.NewMaster);
    M->GetEditSQL()->SetText(u"UPDATE MST SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    TDA_BDataset* D = NewDataset(u"DET", u"ID, MID, NAME");
    D->MasterLinks()->SetText(u"MID=ID");
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    Integer Key = 1;
    Integer Edited = 2;
    if (C.NewMaster) {
      Add(M, 70, u"new master");
      Key = 70;
      Edited = 5;
      Add(D, Edited, u"edited");  // a new master row's detail rows only live in the cache
    } else {
      Change(D, 2, u"edited");
    }
    Add(D, 60, u"new");
    ASSERT_EQ(D->FieldByName(u"MID")->AsInteger(), Key);
    if (C.KeyChange) {
      M->Edit();
      M->FieldByName(u"ID")->SetAsInteger(9);
      M->Post();
      Key = 9;
    } else {
      M->First();
      if (M->FieldByName(u"ID")->AsInteger() == Key) M->Next();
      EXPECT_FALSE(GoTo(D, Edited));
      EXPECT_FALSE(GoTo(D, 60));
      ASSERT_TRUE(GoTo(M, Key));
    }
    ASSERT_EQ(M->FieldByName(u"ID")->AsInteger(), Key);
    EXPECT_EQ(D->CachedEditCount() + D->CachedInsertCount(), 2) << "both changes still pending";
    for (auto [Id, Name] : {std::pair<Integer, const char16_t*>{Edited, u"edited"}, {60, u"new"}}) {
      SCOPED_TRACE(Id);
      EXPECT_TRUE(GoTo(D, Id)) << "the pending row is shown under its master row";
      if (D->FieldByName(u"ID")->AsInteger() != Id) continue;
      EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), Name);
      EXPECT_EQ(D->FieldByName(u"MID")->AsInteger(), Key);
    }
    D->CancelUpdates();
    M->CancelUpdates();
    delete D;
    delete Src;
    delete M;
    Tr->Rollback();
  }
}


// The error handler of a row the server refuses ends the transaction the apply writes in (a
// program that rolls back, or commits what went through, on the first error). The rows the
// walk wrote before were written in that transaction: after a rollback they are pending again,
// and the next apply writes them; after a commit they are final, and a later rollback leaves
// them so. Whatever the handler answers, the next apply (the refused change taken back) leaves
// the server with every row once.
// A retaining end keeps the transaction open, but settles what was written before it just as a
// plain one: what a retaining commit or save point made final stays final (a later rollback
// does not take it back, and the next apply does not write it again: a new row would be refused
// under its own key; pending again after the next rollback, it was written twice); what a
// retaining rollback or lose point took off the server is pending again (left applied, the next
// commit made it final while the server had none of it). The refused change stays pending as
// the user left it, the walk having ended at the handler's end.
TEST_F(CachedUpdatesDbTest, ATransactionEndedByTheErrorHandlerLeavesTheRowsWrittenBeforeRight) {
  enum TEnd { Rollback, Commit, RollbackRetaining, CommitRetaining, SavePoint, LosePoint };
  const struct {
    const char* Name;
    TEnd End;
    TDA_UpdateAction Answer;
  } Cases[] = {
      {"rollback, abort", Rollback, uacAbort},
      {"rollback, fail", Rollback, uacFail},
      {"rollback, skip", Rollback, uacSkip},
      {"commit, abort", Commit, uacAbort},
      {"commit, fail", Commit, uacFail},
      {"commit, skip", Commit, uacSkip},
      {"rollback retaining, abort", RollbackRetaining, uacAbort},
      {"rollback retaining, fail", RollbackRetaining, uacFail},
      {"rollback retaining, skip", RollbackRetaining, uacSkip},
      {"commit retaining, abort", CommitRetaining, uacAbort},
      {"commit retaining, fail", CommitRetaining, uacFail},
      {"commit retaining, skip", CommitRetaining, uacSkip},
      {"save point, skip", SavePoint, uacSkip},
      {"lose point, skip", LosePoint, uacSkip},
  };
  Integer Id = 700;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The server holds the row the apply wrote before the end.
    const bool Kept = C.End == Commit || C.End == CommitRetaining || C.End == SavePoint;
    const Integer First = ++Id;
    auto Clean = OnScopeExit([&] {
      if (Tr->Started()) Tr->Rollback();
      RunElsewhere(u"DELETE FROM REFUSE WHERE ID = " + IntToStr(First));
    });
    TDA_BDataset* D = NewDataset(u"REFUSE");
    auto Free = OnScopeExit([&] { delete D; });
    D->Open();
    Add(D, First, u"written first");
    Change(D, 1, u"refused");  // the server refuses every update of the table
    Integer Asked = 0;
    D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      if (++Asked == 1) {
        switch (C.End) {
          case Rollback: Tr->Rollback(); break;
          case Commit: Tr->Commit(); break;
          case RollbackRetaining: Tr->RollbackRetaining(); break;
          case CommitRetaining: Tr->CommitRetaining(); break;
          case SavePoint: Tr->SavePoint(); break;
          case LosePoint: Tr->LosePoint(); break;
        }
      }
      A = C.Answer;
    });
    const String Message = testsupport::MessageOf([&] { D->ApplyUpdates(); });
    D->SetOnUpdateError(nullptr);
    EXPECT_EQ(Asked, 1);
    if (C.Answer == uacSkip) EXPECT_EQ(StringToUtf8(Message), StringToUtf8(NoException));
    EXPECT_EQ(Stored(u"REFUSE", First), Kept ? u"written first" : u"<none>");
    // Written in the transaction that ended: final after a commit, pending after a rollback.
    EXPECT_EQ(D->CachedInsertAppliedCount(), 0);
    EXPECT_EQ(D->CachedInsertCount(), Kept ? 0 : 1);
    EXPECT_EQ(D->CachedEditCount(), 1);
    EXPECT_EQ(D->CachedEditAppliedCount(), 0);
    // Whatever came after the end of that transaction is taken back; the refused change is
    // taken back and everything applied and committed.
    if (Tr->Started()) Tr->Rollback();
    EXPECT_EQ(Stored(u"REFUSE", First), Kept ? u"written first" : u"<none>");
    EXPECT_EQ(D->CachedInsertCount(), Kept ? 0 : 1);
    ASSERT_TRUE(GoTo(D, 1));
    D->RevertRecord();
    // The next apply writes what is pending once.
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    if (Tr->Started()) Tr->Commit();
    EXPECT_EQ(Counts(D), (TCounts{}));
    EXPECT_EQ(Stored(u"REFUSE", First), u"written first");
    EXPECT_EQ(Stored(u"REFUSE", 1), u"r1");
  }
}

// The error handler commits the transaction (plainly, or retaining it) and then has the refused
// new row tried again, the cause put right meanwhile (the row another user held under its key is
// gone): the row is not written into the transaction that follows, where a later rollback would
// take it back while the commit had made it final. It stays pending, and whichever way that next
// transaction ends, the next apply writes it once.
TEST_F(CachedUpdatesDbTest, ANewRowRetriedAfterTheErrorHandlerCommittedStaysPending) {
  const struct {
    const char* Name;
    bool Retaining;    // the handler commits retaining: the transaction stays open
    bool CommitAfter;  // how the transaction after the handler's commit ends
  } Cases[] = {{"then rollback", false, false},
               {"then commit", false, true},
               {"retaining, then rollback", true, false},
               {"retaining, then commit", true, true}};
  Integer Id = 900;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Integer Key = ++Id;
    auto Clean = OnScopeExit([&] {
      if (Tr->Started()) Tr->Rollback();
      RunElsewhere(u"DELETE FROM CU WHERE ID = " + IntToStr(Key));
    });
    TDA_BDataset* D = NewDataset(u"CU");
    auto Free = OnScopeExit([&] { delete D; });
    D->Open();
    RunElsewhere(u"INSERT INTO CU VALUES (" + IntToStr(Key) + u", 'held')");
    Add(D, Key, u"cached");
    Integer Asked = 0;
    D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      if (++Asked > 1) {
        A = uacFail;
        return;
      }
      if (C.Retaining)
        Tr->CommitRetaining();
      else
        Tr->Commit();
      RunElsewhere(u"DELETE FROM CU WHERE ID = " + IntToStr(Key));
      A = uacRetry;
    });
    testsupport::MessageOf([&] { D->ApplyUpdates(); });
    D->SetOnUpdateError(nullptr);
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(D->CachedInsertCount(), 1);
    EXPECT_EQ(D->CachedInsertAppliedCount(), 0);
    if (Tr->Started()) {
      if (C.CommitAfter)
        Tr->Commit();
      else
        Tr->Rollback();
    }
    EXPECT_EQ(Stored(u"CU", Key), u"<none>");
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    Tr->Commit();
    EXPECT_EQ(Counts(D), (TCounts{}));
    EXPECT_EQ(Stored(u"CU", Key), u"cached");
  }
}

// A row lock another dataset of the transaction takes and gives back in the error handler is
// no end of the apply's work: giving it back (a lose point where the lock was the transaction's
// only change) takes nothing the apply wrote, and the walk goes on to the rows after the refused
// one.
TEST_F(CachedUpdatesDbTest, ALockGivenBackUnderTheApplyDoesNotEndIt) {
  const Integer First = 990;
  auto Clean = OnScopeExit([&] {
    if (Tr->Started()) Tr->Rollback();
    RunElsewhere(u"DELETE FROM REFUSE WHERE ID = " + IntToStr(First));
  });
  TDA_BDataset* D = NewDataset(u"REFUSE");
  auto Free = OnScopeExit([&] { delete D; });
  TDA_BDataset* P = NewDataset(u"CUF", u"ID, NAME", true, false);
  auto FreeP = OnScopeExit([&] { delete P; });
  P->SetPessimisticLocking(true);
  P->Open();
  D->Open();
  Change(D, 1, u"refused");  // walked first, and refused
  Add(D, First, u"written after");
  bool Locked = false;
  D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
    if (GoTo(P, 2)) {
      P->Edit();
      Locked = P->IsRowLocked();
      P->Cancel();
    }
    A = uacSkip;
  });
  EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
            StringToUtf8(NoException));
  D->SetOnUpdateError(nullptr);
  EXPECT_TRUE(Locked);
  EXPECT_EQ(D->CachedInsertAppliedCount(), 1);
  EXPECT_EQ(D->CachedEditSkippedCount(), 1);
  if (Tr->Started()) Tr->Commit();
  EXPECT_EQ(Stored(u"REFUSE", First), u"written after");
  EXPECT_EQ(D->CachedInsertCount(), 0);
  D->CancelUpdates();
}

// The same lock taken and given back after the walk wrote a row: the row written is a change of
// the transaction, so giving the lock back takes nothing off the server, and the row written
// is committed with the transaction, not lost nor left pending to be written twice.
TEST_F(CachedUpdatesDbTest, ALockGivenBackUnderTheApplyKeepsTheRowsWrittenBefore) {
  const Integer First = 991;
  auto Clean = OnScopeExit([&] {
    if (Tr->Started()) Tr->Rollback();
    RunElsewhere(u"DELETE FROM REFUSE WHERE ID = " + IntToStr(First));
  });
  TDA_BDataset* D = NewDataset(u"REFUSE");
  auto Free = OnScopeExit([&] { delete D; });
  TDA_BDataset* P = NewDataset(u"CUF", u"ID, NAME", true, false);
  auto FreeP = OnScopeExit([&] { delete P; });
  P->SetPessimisticLocking(true);
  P->Open();
  D->Open();
  Add(D, First, u"written before");  // walked first, and written
  Change(D, 1, u"refused");
  bool Locked = false;
  D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
    if (GoTo(P, 2)) {
      P->Edit();
      Locked = P->IsRowLocked();
      P->Cancel();
    }
    A = uacSkip;
  });
  const String Message = testsupport::MessageOf([&] { D->ApplyUpdates(); });
  D->SetOnUpdateError(nullptr);
  EXPECT_TRUE(Locked);
  if (Tr->Started()) Tr->Commit();
  // On the server and not pending, or pending and not on the server: never both, never neither.
  const bool OnServer = Stored(u"REFUSE", First) == u"written before";
  EXPECT_EQ(D->CachedInsertCount(), OnServer ? 0 : 1) << StringToUtf8(Message);
  EXPECT_TRUE(OnServer) << StringToUtf8(Message);
  D->CancelUpdates();
}

// A new row cached under a key the server already holds (the apply will be refused, and the
// user puts the key right then) stays pending and shown through a re-read of the rows: the
// refresh, or a close and open, does not drop it.
TEST_F(CachedUpdatesDbTest, ACachedNewRowUnderAKeyTheServerHoldsOutlivesAReRead) {
  const struct {
    const char* Name;
    std::function<void(TDA_BDataset*)> ReRead;
  } Cases[] = {
      {"refresh", [](TDA_BDataset* D) { D->Refresh(); }},
      {"close and open",
       [](TDA_BDataset* D) {
         D->Close();
         D->Open();
       }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDA_BDataset* D = NewDataset(u"CU");
    auto Free = OnScopeExit([&] {
      D->CancelUpdates();
      delete D;
    });
    D->Open();
    Add(D, 1, u"same key");  // the server holds ID 1 already
    ASSERT_EQ(D->CachedInsertCount(), 1);
    C.ReRead(D);
    EXPECT_EQ(D->CachedInsertCount(), 1);
    std::vector<std::string> Listed;
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == 1)
        Listed.push_back(StringToUtf8(D->FieldByName(u"NAME")->GetAsString()));
    // The user's new row is shown, whatever else the key finds on the server.
    EXPECT_NE(std::find(Listed.begin(), Listed.end(), "same key"), Listed.end());
  }
}

// A transaction that commits each write by itself (AutoCommit, by a plain commit or by a save
// point) ends nothing under the apply: every row is written, none is left over as if a handler
// had ended the transaction, and the commit that follows the apply makes them final.
TEST_F(CachedUpdatesDbTest, AnAutoCommitTransactionAppliesEveryRow) {
  for (const bool Retains : {false, true}) {
    SCOPED_TRACE(Retains ? "save point" : "commit");
    auto Clean = UnderAutoCommit(Retains, u"DELETE FROM REFUSE WHERE ID BETWEEN 801 AND 803");
    TDA_BDataset* D = NewDataset(u"REFUSE");
    auto Free = OnScopeExit([&] { delete D; });
    D->Open();
    for (Integer Id = 801; Id <= 803; ++Id) Add(D, Id, u"a" + IntToStr(Id));
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    EXPECT_EQ(Counts(D), (TCounts{}));
    for (Integer Id = 801; Id <= 803; ++Id) EXPECT_EQ(Stored(u"REFUSE", Id), u"a" + IntToStr(Id));
  }
}

// A row handler of the apply activates an AutoCommit transaction (a handler that writes a line
// of its own through a dataset without a cache, say). Its save point takes the rows written so
// far and ends nothing: the rows the walk writes after it are the transaction's work as much,
// committed by the activation that follows the apply, and the rows before are final with them.
// Passed by because the transaction was activated meanwhile, the rows after stayed in the open
// transaction, and the rows before stayed applied though committed: a rollback took the ones
// back and made the others pending again, to be written twice (also with no row after the
// handler's). Its plain commit is an end under the walk: the walk writes no further row, and
// a row after stays pending.
TEST_F(CachedUpdatesDbTest, AnAutoCommitActivatedByAnErrorHandlerUnderTheApplyKeepsEveryRow) {
  for (const bool Retains : {false, true})
    for (const bool RowAfter : {false, true}) {
      SCOPED_TRACE(std::string(Retains ? "save point" : "commit") +
                   (RowAfter ? ", a row after" : ", the last row"));
      auto Clean = UnderAutoCommit(Retains, u"DELETE FROM REFUSE WHERE ID BETWEEN 811 AND 812");
      TDA_BDataset* D = NewDataset(u"REFUSE");
      auto Free = FreeWithRowsPending(D);
      D->Open();
      Add(D, 811, u"before");
      Change(D, 1, u"refused");  // the server refuses every update of the table
      if (RowAfter) Add(D, 812, u"after");
      D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
        Tr->Activate();
        A = uacSkip;
      });
      const String Message = testsupport::MessageOf([&] { D->ApplyUpdates(); });
      const bool Stopped = !Retains && RowAfter;
      if (Stopped)
        EXPECT_NE(StringToUtf8(Message).find("ended during the apply"), std::string::npos)
            << StringToUtf8(Message);
      else
        EXPECT_EQ(StringToUtf8(Message), StringToUtf8(NoException));
      if (Tr->Started()) Tr->Rollback();
      EXPECT_EQ(Stored(u"REFUSE", 811), u"before");
      if (RowAfter)
        EXPECT_EQ(Stored(u"REFUSE", 812), Stopped ? String(u"<none>") : String(u"after"));
      EXPECT_EQ(D->CachedInsertCount(), Stopped ? 1 : 0);
      EXPECT_EQ(D->CachedEditCount(), 1);
    }
}

// Row handlers of one apply end the transaction's work one after the other. On an AutoCommit
// transaction a handler's save point (its activation, or the program's own) commits the rows
// written before it and the walk goes on; a later handler gives up and rolls back (plainly,
// retaining, or by a lose point). The rows a save point committed are on the server for good:
// final, not pending again, so the next apply does not write them twice; the rows written after
// the last save point went with the rollback and are pending again, as are the refused rows and
// those the walk did not reach. A later commit keeps every row. Without AutoCommit the
// handler's retaining commit is itself the end: the walk writes no row after it, and the
// retaining rollback that follows takes nothing the commit made final.
TEST_F(CachedUpdatesDbTest, ARowAnAutoCommitSavePointTookUnderTheApplyOutlivesALaterRollback) {
  enum TStep { Activate, SavePoint, Skip, Commit, CommitRetaining, Rollback, RollbackRetaining,
               LosePoint };
  struct TCall {
    TStep Step;
    TDA_UpdateAction Answer;
  };
  const struct {
    const char* Name;
    bool AutoCommit;
    std::vector<TCall> Calls;  // what the error handler does when asked the n-th time
    std::size_t Asked;         // how often it is asked
    const Char* Kept[3];       // rows 841, 842, 843 on the server after all
    Integer Inserts;           // new rows pending after all
  } Cases[] = {
      {"activated, then rollback", true, {{Activate, uacSkip}, {Rollback, uacAbort}}, 2,
       {u"saved", u"<none>", u"<none>"}, 4},
      {"activated, then rollback retaining", true,
       {{Activate, uacSkip}, {RollbackRetaining, uacSkip}}, 2,
       {u"saved", u"<none>", u"<none>"}, 4},
      {"activated, then lose point", true, {{Activate, uacSkip}, {LosePoint, uacSkip}}, 2,
       {u"saved", u"<none>", u"<none>"}, 4},
      {"save point, then rollback", true, {{SavePoint, uacSkip}, {Rollback, uacFail}}, 2,
       {u"saved", u"<none>", u"<none>"}, 4},
      {"activated twice, then rollback", true,
       {{Activate, uacSkip}, {Activate, uacSkip}, {Rollback, uacAbort}}, 3,
       {u"saved", u"second", u"<none>"}, 3},
      {"activated, skipped, then lose point", true,
       {{Activate, uacSkip}, {Skip, uacSkip}, {LosePoint, uacAbort}}, 3,
       {u"saved", u"<none>", u"<none>"}, 4},
      {"activated, skipped, then commit", true,
       {{Activate, uacSkip}, {Skip, uacSkip}, {Commit, uacAbort}}, 3,
       {u"saved", u"second", u"third"}, 2},
      {"no AutoCommit: commit retaining, then rollback retaining", false,
       {{CommitRetaining, uacSkip}, {RollbackRetaining, uacAbort}}, 1,
       {u"saved", u"<none>", u"<none>"}, 4},
      {"no AutoCommit: commit retaining and retry, then rollback retaining", false,
       {{CommitRetaining, uacRetry}, {RollbackRetaining, uacAbort}}, 1,
       {u"saved", u"<none>", u"<none>"}, 4},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Clean = OnScopeExit([&] {
      Tr->SetAutoCommit(false);
      if (Tr->Started()) Tr->Rollback();
      RunElsewhere(u"DELETE FROM REFUSE WHERE ID BETWEEN 841 AND 843");
    });
    Tr->SetAutoCommit(C.AutoCommit);
    Tr->SetAutoCommitRetains(true);
    TDA_BDataset* D = NewDataset(u"REFUSE");
    auto Free = FreeWithRowsPending(D);
    D->Open();
    Add(D, 841, u"saved");
    Change(D, 1, u"refused");  // the server refuses every update of the table
    Add(D, 842, u"second");
    Add(D, 841, u"same key");  // refused: the first row holds the key
    Add(D, 843, u"third");
    Add(D, 842, u"same key");  // refused: the second row holds the key
    std::size_t Asked = 0;
    D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      const TCall Call = C.Calls[std::min(Asked++, C.Calls.size() - 1)];
      switch (Call.Step) {
        case Activate: Tr->Activate(); break;
        case SavePoint: Tr->SavePoint(); break;
        case Skip: break;
        case Commit: Tr->Commit(); break;
        case CommitRetaining: Tr->CommitRetaining(); break;
        case Rollback: Tr->Rollback(); break;
        case RollbackRetaining: Tr->RollbackRetaining(); break;
        case LosePoint: Tr->LosePoint(); break;
      }
      A = Call.Answer;
    });
    testsupport::MessageOf([&] { D->ApplyUpdates(); });
    // Without AutoCommit the first end stops the walk: no later row is refused, and the row in
    // hand is not tried again after it.
    EXPECT_EQ(Asked, C.Asked);
    if (Tr->Started()) Tr->Rollback();
    EXPECT_EQ(Stored(u"REFUSE", 841), C.Kept[0]);
    EXPECT_EQ(Stored(u"REFUSE", 842), C.Kept[1]);
    EXPECT_EQ(Stored(u"REFUSE", 843), C.Kept[2]);
    // Pending: the refused edit, every new row the server does not hold, the refused ones
    // included; not a row it kept.
    EXPECT_EQ(D->CachedInsertCount(), C.Inserts);
    EXPECT_EQ(D->CachedEditCount(), 1);
    EXPECT_EQ(D->CachedInsertAppliedCount(), 0);
    EXPECT_EQ(D->CachedInsertSkippedCount(), 0);
  }
}

// A row handler of the apply takes back what an AutoCommit transaction holds since its last
// commit (a lose point, or a rollback retaining: a program that gives up on the first error).
// The rows the walk wrote before are gone from the server: they are pending again, as after any
// rollback under the apply, and the walk writes no further row. Left applied, the activation
// after the apply made them final while the server had none of them.
TEST_F(CachedUpdatesDbTest, AnAutoCommitTransactionRolledBackByAnErrorHandlerKeepsTheRowsPending) {
  const struct {
    const char* Name;
    void (TDA_Transaction::*End)();
  } Ends[] = {{"lose point", &TDA_Transaction::LosePoint},
              {"rollback retaining", &TDA_Transaction::RollbackRetaining}};
  for (const auto& E : Ends)
    for (const bool Retains : {false, true}) {
      SCOPED_TRACE(std::string(E.Name) + (Retains ? ", save points" : ", commits"));
      auto Clean = UnderAutoCommit(Retains, u"DELETE FROM REFUSE WHERE ID BETWEEN 821 AND 822");
      TDA_BDataset* D = NewDataset(u"REFUSE");
      auto Free = FreeWithRowsPending(D);
      D->Open();
      Add(D, 821, u"before");
      Change(D, 1, u"refused");  // the server refuses every update of the table
      Add(D, 822, u"after");
      D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
        (Tr->*E.End)();
        A = uacSkip;
      });
      testsupport::MessageOf([&] { D->ApplyUpdates(); });
      if (Tr->Started()) Tr->Commit();
      EXPECT_EQ(Stored(u"REFUSE", 821), u"<none>");
      EXPECT_EQ(Stored(u"REFUSE", 822), u"<none>");
      EXPECT_EQ(D->CachedInsertCount(), 2);
      EXPECT_EQ(D->CachedInsertAppliedCount(), 0);
      EXPECT_EQ(D->CachedEditCount(), 1);
    }
}

// Under AutoCommit the handler's own write after its end (plain or retaining, or a lose point)
// is committed by the activation that write makes: the row is final at once, whatever the end
// before it was and whatever end follows. Held open, or settled with a rollback before it, the
// row was pending again while the server kept its write, and the next apply wrote it twice.
TEST_F(CachedUpdatesDbTest, ARowTheErrorHandlerWritesUnderAutoCommitAfterItsEndIsFinal) {
  const struct {
    const char* Name;
    void (TDA_Transaction::*End)();
  } Ends[] = {
      {"commit", &TDA_Transaction::Commit},
      {"rollback", &TDA_Transaction::Rollback},
      {"commit retaining", &TDA_Transaction::CommitRetaining},
      {"rollback retaining", &TDA_Transaction::RollbackRetaining},
      {"lose point", &TDA_Transaction::LosePoint},
  };
  for (const auto& E : Ends)
    for (const bool Retains : {false, true}) {
      SCOPED_TRACE(std::string(E.Name) + (Retains ? ", save points" : ", commits"));
      const String Before = Stored(u"CU", 1);
      auto Clean = UnderAutoCommit(Retains, u"UPDATE CU SET NAME = '" + Before + u"' WHERE ID = 1");
      TDA_BDataset* D = NewDataset(u"CU");
      auto Free = FreeWithRowsPending(D);
      D->Open();
      Add(D, 1, u"same key");  // the server holds ID 1 already
      D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& U) {
        (Tr->*E.End)();
        Run(u"UPDATE CU SET NAME = 'same key' WHERE ID = 1");
        U = uacApplied;
      });
      testsupport::MessageOf([&] { D->ApplyUpdates(); });
      if (Tr->Started()) Tr->Rollback();
      EXPECT_EQ(Stored(u"CU", 1), u"same key");
      EXPECT_EQ(Counts(D), (TCounts{}));
    }
}

// The error handler of a change the server refuses ends the transaction the apply writes in (a
// program that gives up, or commits what went through, on the first error). The end closes the
// dataset while the walk writes the refused row, and the row stays pending as the user left it:
// shown as changed, counted, the server without it. A close that took the walk's state for the
// user's own edit cancelled a new row out of the cache. The apply ends as the handler answered:
// abort silently, fail with the server's error, skip or applied without one.
// The same ends made by the error handler of a dataset that the end does not close (aborting):
// its cursor is only let go, or its rows are fetched or read again when the transaction ends.
// The fields hold the refused row in the walk's insert, edit or delete state all the while; the
// row stays pending as the user left it, counted, the server without it. (Reading such a dataset
// on after the end: ADatasetKeptOpenOverATransactionEndReadsOn.)
TEST_F(CachedUpdatesDbTest, ARefusedChangeWhoseErrorHandlerEndsTheTransactionStaysPending) {
  enum TKind { Insert, Edit, Delete };
  const struct {
    const char* Name;
    const Char* Table;
    TKind Kind;
    const Char* Shows;  // in the listing after the apply
    const Char* Hides;  // not in it
    TCounts Pending;
  } Changes[] = {
      {"a new row under a key the server holds", u"CU", Insert, u"1:same key", u"", {0, 0, 0, 1}},
      {"an edit the server refuses", u"REFUSE", Edit, u"1:refused", u"1:r1", {1}},
      {"a delete the server refuses", u"KEEPROWS", Delete, u"2:k2", u"1:k1",
       {0, 0, 0, 0, 0, 0, 1}},
  };
  const struct {
    const char* Name;
    bool SetsAction;  // else the dataset's own commit action, which closes it at the end
    TDA_CommitAction Action;
    std::vector<TDA_UpdateAction> Answers;
  } Ends[] = {
      {"closed by the end", false, caInvalidateCursor, {uacAbort, uacFail, uacSkip, uacApplied}},
      {"invalidate cursor", true, caInvalidateCursor, {uacAbort}},
      {"fetch all", true, caFetchAll, {uacAbort}},
      {"refresh keys", true, caRefreshKeys, {uacAbort}},
      {"refresh", true, caRefresh, {uacAbort}},
  };
  const auto Listed = [](TDA_BDataset* D) {
    String T;
    for (D->First(); !D->Eof(); D->Next())
      T += u" " + D->FieldByName(u"ID")->GetAsString() + u":" +
           D->FieldByName(u"NAME")->GetAsString();
    return T + u" ";
  };
  for (const auto& End : Ends)
    for (const auto& C : Changes)
      for (const bool Commit : {false, true})
        for (const TDA_UpdateAction Answer : End.Answers) {
          SCOPED_TRACE(std::string(End.Name) + ", " + C.Name +
                       (Commit ? ", commit, " : ", rollback, ") +
                       std::to_string(static_cast<int>(Answer)));
          const String Before = Stored(C.Table, 1);
          TDA_BDataset* D = NewDataset(C.Table);
          auto Free = OnScopeExit([&] {
            D->SetOnUpdateError(nullptr);
            D->UnskipUpdates();
            D->CancelUpdates();
            delete D;
            if (Tr->Started()) Tr->Rollback();
          });
          if (End.SetsAction) D->SetCommitAction(End.Action);
          D->Open();
          switch (C.Kind) {
            case Insert: Add(D, 1, u"same key"); break;
            case Edit: Change(D, 1, u"refused"); break;
            case Delete: Remove(D, 1); break;
          }
          Integer Asked = 0;
          D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
            ++Asked;
            if (Commit)
              Tr->Commit();
            else
              Tr->Rollback();
            A = Answer;
          });
          bool Aborted = false;
          String Message = NoException;
          try {
            D->ApplyUpdates();
          } catch (EAbort&) {
            Aborted = true;
          } catch (Exception& E) {
            Message = E.Message();
          }
          EXPECT_EQ(Asked, 1);
          EXPECT_EQ(Aborted, Answer == uacAbort);
          // Applied after a commit is the handler's word that it wrote the row itself: final
          // with that commit, as any applied row. After a rollback nothing it wrote before is
          // left.
          if (Commit && Answer == uacApplied) {
            EXPECT_EQ(Counts(D), (TCounts{}));
            continue;
          }
          if (Answer == uacFail)
            EXPECT_NE(Message, NoException);
          else
            EXPECT_EQ(StringToUtf8(Message), StringToUtf8(NoException));
          // A skip stays marked after a commit, as after one that follows the apply.
          TCounts Want = C.Pending;
          if (Commit && Answer == uacSkip) Want[C.Kind == Edit ? 2 : C.Kind == Insert ? 5 : 8] = 1;
          EXPECT_EQ(Counts(D), Want);
          EXPECT_EQ(Stored(C.Table, 1), Before);
          if (End.SetsAction) continue;
          if (!D->Active()) D->Open();
          const String L = Listed(D);
          EXPECT_NE(L.find(u" " + String(C.Shows) + u" "), String::npos) << StringToUtf8(L);
          if (*C.Hides)
            EXPECT_EQ(L.find(u" " + String(C.Hides) + u" "), String::npos) << StringToUtf8(L);
        }
}

// The error handler of a refused new row commits what went through, then writes the row its own
// way (the key is the server's already: an update of that row) and answers applied. That write
// is in the transaction the commit left behind, not in the one committed: a rollback of it takes
// the write back, and the change is pending again as any applied change a rollback takes back.
// Made final with the rows before the commit, it was lost: neither on the server nor in the cache.
// A handler that rolls back instead, then writes the row, leaves the same: the rollback settles
// the rows before it, not the row written in the transaction after it (made pending again, the
// commit of its write left it pending, to be written twice).
// The other side of that line: a handler that writes the refused row first and then commits
// has its write in the transaction it committed. Nothing started the transaction again, and
// the row is final with the rows before it: nothing pending, nothing for a later apply to write
// twice, none for a rollback to lose.
TEST_F(CachedUpdatesDbTest, ARowTheErrorHandlerWritesAfterEndingTheTransactionFollowsTheNextEnd) {
  enum THandler { CommitsThenWrites, RollsBackThenWrites, WritesThenCommits };
  const struct {
    const char* Name;
    THandler Handler;
    bool KeepWrite;  // the transaction after the handler ends in a commit, else a rollback
  } Cases[] = {
      {"handler commits, rolled back after", CommitsThenWrites, false},
      {"handler commits, committed after", CommitsThenWrites, true},
      {"handler rolls back, rolled back after", RollsBackThenWrites, false},
      {"handler rolls back, committed after", RollsBackThenWrites, true},
      {"handler writes, then commits; rolled back after", WritesThenCommits, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const String Before = Stored(u"CU", 1);
    TDA_BDataset* D = NewDataset(u"CU");
    auto Free = OnScopeExit([&] {
      D->SetOnUpdateError(nullptr);
      D->CancelUpdates();
      delete D;
      if (Tr->Started()) Tr->Rollback();
      RunElsewhere(u"UPDATE CU SET NAME = '" + Before + u"' WHERE ID = 1");
    });
    D->Open();
    Add(D, 1, u"same key");
    D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& U) {
      switch (C.Handler) {
        case CommitsThenWrites: Tr->Commit(); break;
        case RollsBackThenWrites: Tr->Rollback(); break;
        case WritesThenCommits: break;
      }
      Run(u"UPDATE CU SET NAME = 'same key' WHERE ID = 1");
      if (C.Handler == WritesThenCommits) Tr->Commit();
      U = uacApplied;
    });
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    EXPECT_EQ(Stored(u"CU", 1), u"same key");
    // Written with the handler's own commit: final before anything follows.
    if (C.Handler == WritesThenCommits) EXPECT_EQ(Counts(D), (TCounts{}));
    if (C.KeepWrite)
      Tr->Commit();
    else if (Tr->Started())
      Tr->Rollback();
    if (C.KeepWrite || C.Handler == WritesThenCommits) {
      EXPECT_EQ(Counts(D), (TCounts{}));
      EXPECT_EQ(Stored(u"CU", 1), u"same key");
    } else {
      EXPECT_EQ(Stored(u"CU", 1), Before);
      EXPECT_EQ(D->CachedInsertCount(), 1);
    }
  }
}

// The same handler with an end that keeps the transaction open (a retaining commit or rollback,
// a save point or lose point of a transaction without AutoCommit): the row it wrote before the
// end went with it. Committed, it is final, and a rollback of whatever follows takes nothing of
// it back; rolled back, its change is pending again, the server without it. Held open as
// written in the transaction that follows, the committed row was pending again after the next
// rollback and written twice, and the rolled-back one was made final by the next commit while
// the server had none of it.
TEST_F(CachedUpdatesDbTest, ARowTheErrorHandlerWritesBeforeARetainingEndFollowsThatEnd) {
  const struct {
    const char* Name;
    void (TDA_Transaction::*End)();
    bool Kept;
  } Cases[] = {
      {"commit retaining", &TDA_Transaction::CommitRetaining, true},
      {"save point", &TDA_Transaction::SavePoint, true},
      {"rollback retaining", &TDA_Transaction::RollbackRetaining, false},
      {"lose point", &TDA_Transaction::LosePoint, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const String Before = Stored(u"CU", 1);
    TDA_BDataset* D = NewDataset(u"CU");
    auto Free = OnScopeExit([&] {
      D->SetOnUpdateError(nullptr);
      D->CancelUpdates();
      delete D;
      if (Tr->Started()) Tr->Rollback();
      RunElsewhere(u"UPDATE CU SET NAME = '" + Before + u"' WHERE ID = 1");
    });
    D->Open();
    Add(D, 1, u"same key");
    D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& U) {
      Run(u"UPDATE CU SET NAME = 'same key' WHERE ID = 1");
      (Tr->*C.End)();
      U = uacApplied;
    });
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    const TCounts Pending = C.Kept ? TCounts{} : TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(Counts(D), Pending);
    // The other end of whatever followed settles nothing more of it.
    if (C.Kept) {
      if (Tr->Started()) Tr->Rollback();
    } else if (Tr->Started()) {
      Tr->Commit();
    }
    EXPECT_EQ(Counts(D), Pending);
    EXPECT_EQ(Stored(u"CU", 1), C.Kept ? String(u"same key") : Before);
  }
}

// The other order: the handler ends the transaction keeping it open, then writes the refused
// row its own way and answers it written. Its write is in the work that follows the end, and
// follows the next end: committed, it is final; rolled back, its change is pending again, the
// server without it. Settled with the end instead, a row the end had committed was final in the
// cache while a rollback took its write off the server (lost), and one the end had rolled back
// was pending again while a commit kept its write (written twice by the next apply).
TEST_F(CachedUpdatesDbTest, ARowTheErrorHandlerWritesAfterARetainingEndFollowsTheNextEnd) {
  const struct {
    const char* Name;
    void (TDA_Transaction::*End)();
  } Ends[] = {
      {"commit retaining", &TDA_Transaction::CommitRetaining},
      {"save point", &TDA_Transaction::SavePoint},
      {"rollback retaining", &TDA_Transaction::RollbackRetaining},
      {"lose point", &TDA_Transaction::LosePoint},
  };
  for (const auto& E : Ends)
    for (const bool KeepWrite : {true, false}) {
      SCOPED_TRACE(std::string(E.Name) + (KeepWrite ? ", committed after" : ", rolled back after"));
      const String Before = Stored(u"CU", 1);
      TDA_BDataset* D = NewDataset(u"CU");
      auto Free = OnScopeExit([&] {
        D->SetOnUpdateError(nullptr);
        D->CancelUpdates();
        delete D;
        if (Tr->Started()) Tr->Rollback();
        RunElsewhere(u"UPDATE CU SET NAME = '" + Before + u"' WHERE ID = 1");
      });
      D->Open();
      Add(D, 1, u"same key");  // the server holds ID 1 already
      D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& U) {
        (Tr->*E.End)();
        Run(u"UPDATE CU SET NAME = 'same key' WHERE ID = 1");
        U = uacApplied;
      });
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
                StringToUtf8(NoException));
      // Written in the open transaction: applied, waiting for its end.
      EXPECT_EQ(Counts(D), (TCounts{0, 0, 0, 1, 1, 0, 0, 0, 0}));
      if (KeepWrite)
        Tr->Commit();
      else if (Tr->Started())
        Tr->Rollback();
      if (KeepWrite) {
        EXPECT_EQ(Counts(D), (TCounts{}));
        EXPECT_EQ(Stored(u"CU", 1), u"same key");
      } else {
        EXPECT_EQ(Counts(D), (TCounts{0, 0, 0, 1, 0, 0, 0, 0, 0}));
        EXPECT_EQ(Stored(u"CU", 1), Before);
      }
    }
}

// The handler ends the transaction keeping it open (the dataset stays open), puts the cause
// right and has the row tried again: the walk writes nothing after an end, the row in hand
// neither, and it stays pending whichever way the work that follows ends, written once by the
// next apply. Written into that work, a commit retaining had made it final with the rows before
// and a rollback of the work lost it from both the server and the cache.
TEST_F(CachedUpdatesDbTest, ARowRetriedAfterARetainingEndStaysPending) {
  const struct {
    const char* Name;
    void (TDA_Transaction::*End)();
  } Ends[] = {
      {"commit retaining", &TDA_Transaction::CommitRetaining},
      {"save point", &TDA_Transaction::SavePoint},
  };
  Integer Id = 960;
  for (const auto& E : Ends)
    for (const bool KeepWrite : {true, false}) {
      SCOPED_TRACE(std::string(E.Name) + (KeepWrite ? ", committed after" : ", rolled back after"));
      const Integer Key = ++Id;
      auto Clean = OnScopeExit([&] {
        if (Tr->Started()) Tr->Rollback();
        RunElsewhere(u"DELETE FROM CU WHERE ID = " + IntToStr(Key));
      });
      TDA_BDataset* D = NewDataset(u"CU");
      auto Free = FreeWithRowsPending(D);
      Integer Asked = 0;
      const std::string Message = ApplyPastTheHandlersEnd(D, Key, E.End, uacRetry, Asked);
      EXPECT_EQ(Asked, 1) << Message;
      if (KeepWrite)
        Tr->Commit();
      else if (Tr->Started())
        Tr->Rollback();
      EXPECT_EQ(Stored(u"CU", Key), u"<none>");
      EXPECT_EQ(D->CachedInsertCount(), 1) << "the change is lost";
      EXPECT_EQ(D->CachedInsertAppliedCount(), 0);
    }
}

// The same retry under AutoCommit, after a retaining end or a lose point. The server and the
// cache agree whatever end the handler made and whatever end follows: the row final and on the
// server, or pending and not there.
TEST_F(CachedUpdatesDbTest, ARowRetriedUnderAutoCommitAfterItsEndIsOnTheServerOrPending) {
  const struct {
    const char* Name;
    void (TDA_Transaction::*End)();
  } Ends[] = {
      {"commit retaining", &TDA_Transaction::CommitRetaining},
      {"rollback retaining", &TDA_Transaction::RollbackRetaining},
      {"lose point", &TDA_Transaction::LosePoint},
  };
  Integer Id = 970;
  for (const auto& E : Ends)
    for (const bool Retains : {false, true}) {
      SCOPED_TRACE(std::string(E.Name) + (Retains ? ", save points" : ", commits"));
      const Integer Key = ++Id;
      auto Clean = UnderAutoCommit(Retains, u"DELETE FROM CU WHERE ID = " + IntToStr(Key));
      TDA_BDataset* D = NewDataset(u"CU");
      auto Free = FreeWithRowsPending(D);
      Integer Asked = 0;
      const std::string Message = ApplyPastTheHandlersEnd(D, Key, E.End, uacRetry, Asked);
      EXPECT_EQ(Asked, 1) << Message;
      if (Tr->Started()) Tr->Rollback();
      const String OnServer = Stored(u"CU", Key);
      if (OnServer == u"cached")
        EXPECT_EQ(Counts(D), (TCounts{})) << "written and still pending";
      else
        EXPECT_EQ(D->CachedInsertCount(), 1) << StringToUtf8(OnServer) << ": the change is lost";
    }
}

// A row held back after its handler ended the transaction and asked it again (retry, or ignore
// asked again) was not written: the caller of ApplyUpdates is told so, also when it was the last
// row pending. Told nothing, the program took the apply for done while the change waited unwritten.
TEST_F(CachedUpdatesDbTest, ARowHeldBackAfterItsHandlersEndIsReportedToTheCaller) {
  const struct {
    const char* Name;
    void (TDA_Transaction::*End)();
    TDA_UpdateAction Answer;
    bool AutoCommit;
  } Cases[] = {
      {"commit, retry", &TDA_Transaction::Commit, uacRetry, false},
      {"commit retaining, retry", &TDA_Transaction::CommitRetaining, uacRetry, false},
      {"save point, ignore", &TDA_Transaction::SavePoint, uacIgnore, false},
      {"rollback retaining, retry", &TDA_Transaction::RollbackRetaining, uacRetry, false},
      {"AutoCommit, commit retaining, retry", &TDA_Transaction::CommitRetaining, uacRetry, true},
  };
  Integer Id = 2400;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Integer Key = ++Id;
    auto Clean = OnScopeExit([&] {
      Tr->SetAutoCommit(false);
      if (Tr->Started()) Tr->Rollback();
      RunElsewhere(u"DELETE FROM CU WHERE ID = " + IntToStr(Key));
    });
    Tr->SetAutoCommit(C.AutoCommit);
    TDA_BDataset* D = NewDataset(u"CU");
    auto Free = FreeWithRowsPending(D);
    Integer Asked = 0;
    const std::string Message = ApplyPastTheHandlersEnd(D, Key, C.End, C.Answer, Asked);
    EXPECT_EQ(Asked, 1) << Message;
    EXPECT_NE(Message, StringToUtf8(NoException)) << "an unwritten row reported as applied";
    EXPECT_NE(Message.find("1 row(s) not written"), std::string::npos) << Message;
    EXPECT_EQ(D->CachedInsertCount(), 1);
    EXPECT_EQ(D->CachedInsertAppliedCount(), 0);
    EXPECT_EQ(D->CachedInsertSkippedCount(), 0);
  }
}

// Under AutoCommit with save points, the error handler of a new row whose key the server holds
// activates the transaction (its save point commits what was written so far), then either writes
// the row its own way before that and answers it applied, or clears the way and has the walk try
// it again; the handler of a later row gives up with a lose point. A row the handler wrote before
// the save point is on the server for good: final, not pending again to be written twice by the
// next apply. A row the walk wrote after the save point went with the lose point: pending again.
TEST_F(CachedUpdatesDbTest, ARowItsHandlerWroteAndSavedUnderAutoCommitOutlivesALaterLosePoint) {
  const struct {
    const char* Name;
    bool OwnWrite;         // the handler writes the row itself, else has the walk retry it
    const Char* Kept;      // the first row on the server after all
    Integer Inserts;       // new rows pending after all
  } Cases[] = {
      {"written by the handler, then saved", true, u"first", 1},
      {"saved, then retried by the walk", false, u"<none>", 2},
  };
  const Integer First = 2421, Second = 2422;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Clean = UnderAutoCommit(true, u"DELETE FROM CU WHERE ID BETWEEN 2421 AND 2422");
    TDA_BDataset* D = NewDataset(u"CU");
    auto Free = FreeWithRowsPending(D);
    D->Open();
    RunElsewhere(u"INSERT INTO CU VALUES (" + IntToStr(First) + u", 'held')");
    RunElsewhere(u"INSERT INTO CU VALUES (" + IntToStr(Second) + u", 'held')");
    Add(D, First, u"first");
    Add(D, Second, u"second");
    Integer Asked = 0;
    D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      if (++Asked == 1 && C.OwnWrite) {
        Run(u"UPDATE CU SET NAME = 'first' WHERE ID = " + IntToStr(First));
        Tr->Activate();
        A = uacApplied;
      } else if (Asked == 1) {
        Tr->Activate();
        RunElsewhere(u"DELETE FROM CU WHERE ID = " + IntToStr(First));
        A = uacRetry;
      } else {
        Tr->LosePoint();
        A = uacAbort;
      }
    });
    const std::string Message =
        StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); }));
    D->SetOnUpdateError(nullptr);
    EXPECT_EQ(Asked, 2) << Message;
    if (Tr->Started()) Tr->Rollback();
    EXPECT_EQ(Stored(u"CU", First), C.Kept);
    EXPECT_EQ(Stored(u"CU", Second), u"held");
    EXPECT_EQ(D->CachedInsertCount(), C.Inserts) << "the server and the cache disagree";
    EXPECT_EQ(D->CachedInsertAppliedCount(), 0);
  }
}

// A row an earlier apply wrote stays applied through a later apply that fails on a row before it
// in the cache (its walk never reaches it): it is still counted applied, and the commit makes it
// final. Counted nowhere, the commit passed it by as if nothing were applied, the cache held it
// applied with the transaction over, and a later rollback made it pending again to be written
// twice; rolled back instead, its count went below zero.
TEST_F(CachedUpdatesDbTest, ARowAppliedBeforeAFailedApplyStaysCountedAndFollowsTheEnd) {
  for (const bool Commit : {true, false}) {
    SCOPED_TRACE(Commit ? "then commit" : "then rollback");
    const Integer Key = 2431;
    auto Clean = OnScopeExit([&] {
      if (Tr->Started()) Tr->Rollback();
      RunElsewhere(u"DELETE FROM REFUSE WHERE ID = " + IntToStr(Key));
    });
    TDA_BDataset* D = NewDataset(u"REFUSE");
    auto Free = FreeWithRowsPending(D);
    ASSERT_NO_FATAL_FAILURE(ApplyThenFailBeforeTheWrittenRow(D, Key, [] {}));
    EXPECT_EQ(D->CachedEditAppliedCount(), 0);
    if (Commit) {
      Tr->Commit();
      EXPECT_EQ(Stored(u"REFUSE", Key), u"new");
      EXPECT_EQ(D->CachedInsertCount(), 0) << "a committed row still pending";
    } else {
      Tr->Rollback();
      EXPECT_EQ(Stored(u"REFUSE", Key), u"<none>");
      EXPECT_EQ(D->CachedInsertCount(), 1);
    }
    EXPECT_EQ(D->CachedInsertAppliedCount(), 0);
    EXPECT_EQ(D->CachedEditCount(), 1);
  }
}

// A row an earlier apply wrote and the user changed since (deleted, or edited) is counted after a
// later apply that fails before reaching it as it was before that apply: once, by the change it
// now waits with. The commit then makes the written row final and leaves the later change pending;
// the rollback puts the row back as the user last posted it.
TEST_F(CachedUpdatesDbTest, AnAppliedRowChangedSinceIsCountedOnceAfterAFailedApply) {
  struct TCase {
    const char* What;
    bool Delete;          // the new row is deleted since its apply (else edited)
    bool Commit;          // the transaction is committed (else rolled back)
    const char* Stored;   // the row's name on the server after the end
    TCounts After;        // the counts after the end
  };
  const TCase Cases[] = {
      // Counts: edits, inserts, deletes (each pending, applied, skipped); row 1 stays refused.
      {"deleted since, commit", true, true, "new", {1, 0, 0, 0, 0, 0, 1, 0, 0}},
      {"deleted since, rollback", true, false, "<none>", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"edited since, commit", false, true, "new", {2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"edited since, rollback", false, false, "<none>", {1, 0, 0, 1, 0, 0, 0, 0, 0}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const Integer Key = 2435;
    auto Clean = OnScopeExit([&] {
      if (Tr->Started()) Tr->Rollback();
      RunElsewhere(u"DELETE FROM REFUSE WHERE ID = " + IntToStr(Key));
    });
    TDA_BDataset* D = NewDataset(u"REFUSE");
    auto Free = FreeWithRowsPending(D);
    D->Open();
    Change(D, 1, u"refused");  // first in the cache; the server refuses every update of it
    Add(D, Key, u"new");
    TDA_UpdateAction Answer = uacSkip;
    D->SetOnUpdateError(
        [&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) { A = Answer; });
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    ASSERT_EQ(D->CachedInsertAppliedCount(), 1);
    if (C.Delete)
      Remove(D, Key);
    else
      Change(D, Key, u"later");
    D->UnskipUpdates();
    const TCounts Before = Counts(D);
    Answer = uacFail;
    EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    D->SetOnUpdateError(nullptr);
    EXPECT_EQ(Counts(D), Before) << "the failed apply counted the row anew";
    if (C.Commit)
      Tr->Commit();
    else
      Tr->Rollback();
    EXPECT_EQ(Stored(u"REFUSE", Key), Utf8ToString(C.Stored));
    EXPECT_EQ(Counts(D), C.After);
  }
}

// Under AutoCommit with save points, the error handler of a new row whose key the server holds
// writes the row its own way and activates the transaction (its save point commits that write);
// the walk then writes a second row, which waits for the activation after the walk. When that
// activation's save point fails, the second row is not committed: it stays applied in the open
// transaction, so that a rollback makes it pending again. Made final with the first, the rollback
// took it off the server while the cache had let it go.
TEST_F(CachedUpdatesDbTest, ARowWrittenAfterAnAutoCommitSavePointWaitsWhenTheLastSavePointFails) {
  const Integer First = 2451, Second = 2452;
  auto Clean = OnScopeExit([&] {
    Tr->SetBeforeSavePoint(nullptr);
    Tr->SetAutoCommit(false);
    if (Tr->Started()) Tr->Rollback();
    RunElsewhere(u"DELETE FROM CU WHERE ID BETWEEN 2451 AND 2452");
  });
  Tr->SetAutoCommit(true);
  Tr->SetAutoCommitRetains(true);
  TDA_BDataset* D = NewDataset(u"CU");
  auto Free = FreeWithRowsPending(D);
  D->Open();
  RunElsewhere(u"INSERT INTO CU VALUES (" + IntToStr(First) + u", 'held')");
  Add(D, First, u"first");
  Add(D, Second, u"second");
  Integer Asked = 0;
  bool Armed = false;  // the save points from here on are refused
  D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
    ++Asked;
    Run(u"UPDATE CU SET NAME = 'first' WHERE ID = " + IntToStr(First));
    Tr->Activate();
    A = uacApplied;
    Armed = true;
  });
  Integer Refused = 0;
  Tr->SetBeforeSavePoint([&](TObject*) {
    if (!Armed) return;
    ++Refused;
    throw Exception(u"save point refused");
  });
  const std::string Message = StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); }));
  D->SetOnUpdateError(nullptr);
  Tr->SetBeforeSavePoint(nullptr);
  EXPECT_EQ(Asked, 1) << Message;
  EXPECT_EQ(Refused, 1) << Message;
  EXPECT_EQ(Message, "save point refused");
  EXPECT_EQ(Stored(u"CU", Second), u"second");
  EXPECT_EQ(D->CachedInsertCount(), 1) << "the row left in the open transaction let go";
  EXPECT_EQ(D->CachedInsertAppliedCount(), 1);
  Tr->SetAutoCommit(false);
  if (Tr->Started()) Tr->Rollback();
  EXPECT_EQ(Stored(u"CU", First), u"first");
  EXPECT_EQ(Stored(u"CU", Second), u"<none>");
  EXPECT_EQ(D->CachedInsertCount(), 1) << "a row the rollback took off the server let go";
  EXPECT_EQ(D->CachedInsertAppliedCount(), 0);
}

// A row an earlier apply wrote, hidden by a filter when a later apply fails: counted from its mark
// all the same, the end settles it as it settles a row shown (as in
// ARowAppliedBeforeAFailedApplyStaysCountedAndFollowsTheEnd).
TEST_F(CachedUpdatesDbTest, AHiddenAppliedRowBeforeAFailedApplyFollowsTheEnd) {
  struct TCase {
    const char* What;
    bool Hidden;         // a filter hides the written row before the failing apply
    bool Commit;         // the transaction is committed (else rolled back)
    const char* Stored;  // the written row's name on the server after the end
    Integer Inserts;     // new rows pending after the end
  };
  const TCase Cases[] = {
      {"shown, commit", false, true, "new", 0},
      {"hidden, commit", true, true, "new", 0},
      {"hidden, rollback", true, false, "<none>", 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const Integer Key = 2433;
    auto Clean = OnScopeExit([&] {
      if (Tr->Started()) Tr->Rollback();
      RunElsewhere(u"DELETE FROM REFUSE WHERE ID = " + IntToStr(Key));
    });
    TDA_BDataset* D = NewDataset(u"REFUSE");
    auto Free = OnScopeExit([&] {
      D->SetOnUpdateError(nullptr);
      D->SetFiltered(false);
      D->CancelUpdates();
      delete D;
    });
    ASSERT_NO_FATAL_FAILURE(ApplyThenFailBeforeTheWrittenRow(D, Key, [&] {
      if (!C.Hidden) return;
      D->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"ID")->GetAsInteger() != Key;
      });
      D->SetFiltered(true);
    }));
    if (C.Commit)
      Tr->Commit();
    else
      Tr->Rollback();
    EXPECT_EQ(Stored(u"REFUSE", Key), Utf8ToString(C.Stored));
    EXPECT_EQ(D->CachedInsertCount(), C.Inserts);
    EXPECT_EQ(D->CachedInsertAppliedCount(), 0);
    EXPECT_EQ(D->CachedEditCount(), 1);
  }
}

// The error handler of a new row the server refuses rolls the transaction back (a program that
// gives up on the first error). The row was never written: it stays a pending insert, shown
// when the dataset is opened again, for the user to put right and apply, whatever the handler
// answers.
TEST_F(CachedUpdatesDbTest, ANewRowRefusedWhileItsErrorHandlerRollsBackStaysPending) {
  for (const TDA_UpdateAction Answer : {uacAbort, uacFail, uacSkip}) {
    SCOPED_TRACE(static_cast<int>(Answer));
    TDA_BDataset* D = NewDataset(u"CU");
    auto Free = FreeWithRowsPending(D);
    D->Open();
    Add(D, 1, u"same key");  // the server holds ID 1 already
    D->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) {
      Tr->Rollback();
      A = Answer;
    });
    testsupport::MessageOf([&] { D->ApplyUpdates(); });
    EXPECT_EQ(D->CachedInsertCount(), 1);
    if (!D->Active()) D->Open();
    bool Shown = false;
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"NAME")->GetAsString() == u"same key") Shown = true;
    EXPECT_TRUE(Shown);
  }
}

// A dataset whose cursor a transaction end only lets go, or reads again, is read on after the
// end: with a cached change left over the end (not applied, so the end keeps it pending), and
// without one. Each must give its rows, not fail on a cursor the end left open.
TEST_F(CachedUpdatesDbTest, ADatasetKeptOpenOverATransactionEndReadsOn) {
  enum TBefore { CachedEdit, Nothing, WrittenWithoutCache };
  const struct {
    const char* Name;
    TBefore Before;
    bool Commit;
  } Cases[] = {
      {"a cached edit, rollback", CachedEdit, false},
      {"a cached edit, commit", CachedEdit, true},
      {"nothing changed, rollback", Nothing, false},
      {"a row written without a cache, rollback", WrittenWithoutCache, false},
  };
  const struct {
    const char* Name;
    TDA_CommitAction Action;
  } Actions[] = {{"invalidate cursor", caInvalidateCursor},
                 {"refresh keys", caRefreshKeys},
                 {"refresh", caRefresh}};
  for (const auto& A : Actions)
    for (const auto& C : Cases) {
      SCOPED_TRACE(std::string(A.Name) + ", " + C.Name);
      TDA_BDataset* D = NewDataset(u"CU", u"ID, NAME", false, C.Before != WrittenWithoutCache);
      auto Free = OnScopeExit([&] {
        D->CancelUpdates();
        delete D;
        if (Tr->Started()) Tr->Rollback();
      });
      D->SetCommitAction(A.Action);
      D->Open();
      if (C.Before == Nothing)
        D->Last();
      else
        Change(D, 1, u"changed");
      if (C.Commit)
        Tr->Commit();
      else
        Tr->Rollback();
      Integer Read = 0;
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                  if (!D->Active()) D->Open();
                  for (D->First(); !D->Eof(); D->Next()) ++Read;
                })),
                StringToUtf8(NoException));
      EXPECT_EQ(Read, Rows);
      EXPECT_EQ(D->CachedEditCount(), C.Before == CachedEdit ? 1 : 0);
    }
}

// A dataset whose step at the start of a transaction end fails (its BeforeClose refuses the
// close, its filter raises while the rest of the rows is fetched; once each): the end goes on
// and the server lets the cursor go all the same. The dataset reads on after the end, with a
// cached change and without one, and does not fetch from a cursor the server no longer has.
TEST_F(CachedUpdatesDbTest, ADatasetWhoseStepAtATransactionEndFailsReadsOn) {
  const struct {
    const char* Name;
    TDA_CommitAction Action;
  } Steps[] = {{"close refused", caClose}, {"fetch all failing", caFetchAll}};
  for (const auto& S : Steps)
    for (const bool Cached : {false, true})
      for (const bool Commit : {false, true}) {
        SCOPED_TRACE(std::string(S.Name) + (Cached ? ", a cached edit" : ", nothing changed") +
                     (Commit ? ", commit" : ", rollback"));
        TDA_BDataset* D = NewDataset(u"CU", u"ID, NAME", false, Cached);
        auto Free = OnScopeExit([&] {
          D->SetBeforeClose(nullptr);
          D->SetOnFilterRecord(nullptr);
          D->CancelUpdates();
          delete D;
          if (Tr->Started()) Tr->Rollback();
        });
        bool Armed = false;
        Integer Failed = 0;
        const auto FailOnce = [&] {
          if (Armed && Failed++ == 0) throw Exception(u"step refused");
        };
        D->SetCommitAction(S.Action);
        if (S.Action == caClose) {
          D->SetBeforeClose([&](TDA_Dataset*) { FailOnce(); });
        } else {
          D->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row*, bool& Accept) {
            Accept = true;
            FailOnce();
          });
          D->SetFiltered(true);
        }
        D->Open();
        if (Cached) Change(D, 1, u"changed");
        D->First();
        Armed = true;
        testsupport::MessageOf([&] {
          if (Commit)
            Tr->Commit();
          else
            Tr->Rollback();
        });
        EXPECT_EQ(Failed, 1);
        Armed = false;
        Integer Read = 0;
        EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                    if (!D->Active()) D->Open();
                    for (D->First(); !D->Eof(); D->Next()) ++Read;
                  })),
                  StringToUtf8(NoException));
        EXPECT_EQ(Read, Rows);
        EXPECT_EQ(D->CachedEditCount(), Cached ? 1 : 0);
        // The next end finds the cursor it opened since, and nothing left of the one before.
        EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Tr->Commit(); })),
                  StringToUtf8(NoException));
        EXPECT_EQ(D->CachedEditCount(), Cached ? 1 : 0);
      }
}

// A transaction that commits its work by itself (AutoCommit) keeps what an apply wrote: a
// rollback afterwards finds the new row on the server for good, so it is not a pending change
// again, and the next apply does not write it a second time.
TEST_F(CachedUpdatesDbTest, RowsAnAutoCommitTransactionKeptAfterTheApplyAreNotWrittenAgain) {
  const Integer First = 990;
  auto Clean = OnScopeExit([&] {
    Tr->SetAutoCommit(false);
    if (Tr->Started()) Tr->Rollback();
    RunElsewhere(u"DELETE FROM REFUSE WHERE ID = " + IntToStr(First));
  });
  Tr->SetAutoCommit(true);
  TDA_BDataset* D = NewDataset(u"REFUSE");
  auto Free = OnScopeExit([&] { delete D; });
  D->Open();
  Add(D, First, u"written first");
  Change(D, 1, u"refused");  // the server refuses every update of the table
  D->SetOnUpdateError(
      [&](TDA_Dataset*, Exception&, TDA_UpdateKind, TDA_UpdateAction& A) { A = uacSkip; });
  testsupport::MessageOf([&] { D->ApplyUpdates(); });
  D->SetOnUpdateError(nullptr);
  if (Tr->Started()) Tr->Rollback();
  // The server holds the row, and the cache holds no change of it.
  EXPECT_EQ(Stored(u"REFUSE", First), u"written first");
  EXPECT_EQ(D->CachedInsertCount(), 0);
  ASSERT_TRUE(GoTo(D, 1));
  D->RevertRecord();
  EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
            StringToUtf8(NoException));
  if (Tr->Started()) Tr->Commit();
  EXPECT_EQ(Counts(D), (TCounts{}));
  EXPECT_EQ(Stored(u"REFUSE", First), u"written first");
}

// Two datasets on one transaction, each with its own commit action: the first one's re-read
// after the end starts the transaction again before the second is told of the end. The second,
// whose cursor the end did close, must not be taken for one read in the new transaction: both
// read all their rows after the end, and a dataset let go by the end opens again.
TEST_F(CachedUpdatesDbTest, TwoDatasetsWithTheirOwnCommitActionsReadOnAfterOneRestartsTheEnd) {
  const TDA_CommitAction Seconds[] = {caClose, caInvalidateCursor, caFetchAll, caRefreshKeys,
                                      caRefresh};
  for (const TDA_CommitAction Second : Seconds)
    for (const bool Commit : {true, false}) {
      SCOPED_TRACE(std::to_string(int(Second)) + (Commit ? ", commit" : ", rollback"));
      TDA_BDataset* A = NewDataset(u"CU", u"ID, NAME", false, false);
      TDA_BDataset* B = NewDataset(u"CU", u"ID, NAME", false, false);
      auto Free = OnScopeExit([&] {
        delete A;
        delete B;
        if (Tr->Started()) Tr->Rollback();
      });
      A->SetCommitAction(caRefresh);
      B->SetCommitAction(Second);
      A->Open();
      B->Open();
      if (Commit)
        Tr->Commit();
      else
        Tr->Rollback();
      for (TDA_BDataset* D : {A, B}) {
        Integer Read = 0;
        EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                    if (!D->Active()) D->Open();
                    for (D->First(); !D->Eof(); D->Next()) ++Read;
                  })),
                  StringToUtf8(NoException));
        EXPECT_EQ(Read, Rows);
      }
    }
}

// A cached edit applied after another statement of the transaction changed the row. Comparing the
// changed columns, the apply must refuse the row only when the other statement changed a column the
// edit changed too; refused, the handler is asked, nothing is written over the other change and the
// edit stays pending as the user posted it. A change to another column is no conflict: the edit is
// written beside it.
TEST_F(CachedUpdatesDbTest, AnEditAppliedAfterAnotherStatementChangedTheRow) {
  struct TCase {
    const char* What;
    TDA_UpdateMode Mode;
    const char16_t* TheirSet;  // the other statement's change
    bool Refused;              // the apply asks the handler and keeps the edit pending
    const char16_t* Stored;    // NAME|NOTE on the server after the apply
  };
  const TCase Cases[] = {
      {"changed columns compared, the same column changed", umModWhereMod, u"NAME = 'theirs'",
       true, u"theirs|o"},
      {"changed columns compared, another column changed", umModWhereMod, u"NOTE = 'theirs'",
       false, u"mine|theirs"},
      {"every column compared, another column changed", umAllWhereAll, u"NOTE = 'theirs'", true,
       u"n|theirs"},
      {"by the key, the same column changed", umAllWhereKey, u"NAME = 'theirs'", false,
       u"mine|o"},
  };
  const Integer Key = 2901;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    auto Clean = OnScopeExit([&] {
      if (Tr->Started()) Tr->Rollback();
    });
    Run(u"INSERT INTO CUC (ID, NAME, NOTE) VALUES (" + IntToStr(Key) + u", 'n', 'o')");
    TDA_BDataset* D = NewDataset(u"CUC", u"ID, NAME, NOTE", true);
    auto Free = FreeWithRowsPending(D);
    D->SetCachedUpdatesUpdateModeEdit(C.Mode);
    D->Open();
    Change(D, Key, u"mine");
    Run(u"UPDATE CUC SET " + String(C.TheirSet) + u" WHERE ID = " + IntToStr(Key));
    std::vector<std::string> Asked;
    D->SetOnUpdateError([&](TDA_Dataset*, Exception& E, TDA_UpdateKind, TDA_UpdateAction& A) {
      Asked.push_back(StringToUtf8(E.Message()));
      A = uacFail;
    });
    const std::string Message = StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); }));
    D->SetOnUpdateError(nullptr);
    EXPECT_EQ(StoredRow(u"CUC", Key, {u"NAME", u"NOTE"}), String(C.Stored));
    if (C.Refused) {
      ASSERT_EQ(Asked.size(), 1u) << Message;
      EXPECT_NE(Message, StringToUtf8(NoException));
      EXPECT_EQ(D->CachedEditCount(), 1) << "the refused edit was let go";
      EXPECT_EQ(D->CachedEditAppliedCount(), 0);
      ASSERT_TRUE(GoTo(D, Key));
      EXPECT_EQ(D->FieldByName(u"NAME")->GetAsString(), u"mine");
    } else {
      EXPECT_TRUE(Asked.empty()) << (Asked.empty() ? std::string() : Asked.front());
      EXPECT_EQ(Message, StringToUtf8(NoException));
      EXPECT_EQ(D->CachedEditAppliedCount(), 1);
    }
  }
}

// CommitUpdates called by the program's own row handler while the apply walks the cached rows
// (the handler writes each row itself): the walk still gives every row to the handler as that
// row, once, and nothing is made final under it. A row made final there would be lost by the
// rollback that follows: the server takes its write back while the cache has let it go.
TEST_F(CachedUpdatesDbTest, CommitUpdatesFromARowHandlerUnderTheApply) {
  for (const Integer CommitAt : {1, 2, 3}) {
    SCOPED_TRACE(CommitAt);
    auto Clean = OnScopeExit([&] {
      if (Tr->Started()) Tr->Rollback();
    });
    TDA_BDataset* D = NewDataset(u"CU");
    auto Free = FreeWithRowsPending(D);
    D->Open();
    for (Integer Id : {1, 2, 3}) Change(D, Id, u"e" + IntToStr(Id));
    std::string Seen;
    Integer Calls = 0;
    D->SetOnUpdateRecord([&](TDA_Dataset* Ds, TDA_UpdateKind K, TDA_UpdateAction& A) {
      ASSERT_EQ(K, ukiModify);
      const Integer Id = Ds->FieldByName(u"ID")->GetAsInteger();
      Seen += std::to_string(Id) + ":" + StringToUtf8(Ds->FieldByName(u"NAME")->GetAsString()) +
              ",";
      Run(u"UPDATE CU SET NAME = '" + Ds->FieldByName(u"NAME")->GetAsString() +
          u"' WHERE ID = " + IntToStr(Id));
      if (++Calls == CommitAt) D->CommitUpdates();
      A = uacApplied;
    });
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
              StringToUtf8(NoException));
    D->SetOnUpdateRecord(nullptr);
    EXPECT_EQ(Seen, "1:e1,2:e2,3:e3,");
    EXPECT_EQ(D->CachedEditAppliedCount(), 3);
    Tr->Rollback();
    EXPECT_EQ(Stored(u"CU", 1), u"n1");
    // The rollback took the writes back: every change waits again.
    EXPECT_EQ(D->CachedEditCount(), 3) << "a change made final under the walk was lost";
    EXPECT_EQ(D->CachedEditAppliedCount(), 0);
    EXPECT_TRUE(D->GetUpdatesPending());
  }
}
