// Changing rows of a buffered query on an embedded database, around the post itself: a write
// into a resting row starts the edit (or an insert on an empty result) and the guards that
// refuse it, the read-only answers under the application's own DML and for controls, master
// values carried into a detail row, rows announced by another dataset of the transaction, a
// password column that never reaches a trace, a positioned edit chosen after opening, the row
// read again when the write cannot bring its computed columns back, and returned values of the
// wrong shape, and a row whose blob has vanished from the server before its write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DA_BindingCursor.h"
#include "DA_ColumnBlob.h"
#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Transaction.h"
#include "DA_TransactionDMLCache.h"
#include "DA_UpdateSQL.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"

namespace {

template <class F>
std::string Raised(F&& Fn) {
  return StringToUtf8(testsupport::MessageOf(std::forward<F>(Fn)));
}

class EditGuardDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                   "NOTE VARCHAR(20), UP COMPUTED BY (UPPER(NAME)));"
                   "INSERT INTO ORGS VALUES (1, 'one', 'a');"
                   "INSERT INTO ORGS VALUES (2, 'two', 'b');"
                   "INSERT INTO ORGS VALUES (3, 'three', 'c');"
                   "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, "
                   "NOTE VARCHAR(20));"
                   "INSERT INTO DET VALUES (10, 1, 'one');"
                   "INSERT INTO DET VALUES (11, 1, 'd11');"
                   "INSERT INTO DET VALUES (20, 2, 'd20');"
                   "CREATE TABLE PKS (CISLO_ORG INTEGER NOT NULL PRIMARY KEY, "
                   "HESLO VARCHAR(30));"
                   "INSERT INTO PKS VALUES (1, 'stare');"
                   "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, "
                   "BODY BLOB SUB_TYPE TEXT);"
                   "INSERT INTO DOCS VALUES (1, 'kept text');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db, /*LockWait=*/false);
  }
  void TearDown() override {
    monitor_ClientTrace = nullptr;
    if (Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  TDA_Query* NewQuery(const String& Sql) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(Sql);
    return Q;
  }
  // The organisations with the application's own DML (NOTE is written by neither).
  TDA_Query* Orgs(const String& Where = u"") {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, NOTE, UP FROM ORGS " + Where + u" ORDER BY ID");
    Q->GetEditSQL()->SetText(u"UPDATE ORGS SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO ORGS (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM ORGS WHERE ID = :OLD_ID");
    return Q;
  }
  TDA_DataSource* NewSource(TDA_Dataset* D) {
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(D);
    return S;
  }
  // One value read back through the same transaction ("<none>" without a row).
  String Stored(const String& Sql) {
    auto* R = new TDA_Dataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(Sql);
    R->Open();
    const String V = R->Eof() ? String(u"<none>") : R->Fields()->Columns(0)->GetAsString();
    delete R;
    return V;
  }
  static String Text(TDA_Dataset* D, const String& Col) { return D->FieldByName(Col)->AsString(); }
  static int Rows(TDA_Dataset* D) {
    int N = 0;
    for (D->First(); !D->Eof(); D->Next()) ++N;
    return N;
  }
  static void KeyById(TDA_Dataset* D) {
    TStringList L;
    L.SetText(u"ID");
    D->SetKeyLinks(&L);
  }
  // Row Id (2 unless named) kept for a cached edit ("mine") in B and then deleted through A: A
  // announces its writes, B hears them and keeps its changes in the cache. Both open, keyed by ID.
  void KeptEditDeletedElsewhere(TDA_Query*& A, TDA_Query*& B, Integer Id = 2,
                                bool WholeRows = false) {
    A = Orgs();
    A->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(true);
    B->SetFetchWholeRows(WholeRows);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_TRUE(B->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    B->Post();
    ASSERT_TRUE(A->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
    A->Delete();
  }
  // The rows as "ID:NAME," each, first to last.
  static std::string Listed(TDA_Dataset* D) {
    std::string L;
    for (D->First(); !D->Eof(); D->Next())
      L += StringToUtf8(Text(D, u"ID")) + ":" + StringToUtf8(Text(D, u"NAME")) + ",";
    return L;
  }
  // How often the dataset has read rows from the server so far.
  static auto Reads(TDA_BDataset* D) {
    return D->FieldsCursor()->QuickFetchGen() + D->BufferCursor()->QuickFetchGen();
  }
  // Row Id renamed through the announcing A: to Before (when given) ahead of the receiver B's
  // open, when B shows Shown rows, and to After once B is open; B lists Expected after it.
  static void ExpectRenameHeard(TDA_Query* A, TDA_Query* B, Integer Id, const char* Before,
                                const char* After, int Shown, const char* Expected) {
    A->Open();
    if (Before) {
      ASSERT_TRUE(A->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
      A->Edit();
      A->FieldByName(u"NAME")->SetAsString(Utf8ToString(Before));
      A->Post();
    }
    B->Open();
    ASSERT_EQ(Rows(B), Shown);
    ASSERT_TRUE(A->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
    A->Edit();
    A->FieldByName(u"NAME")->SetAsString(Utf8ToString(After));
    A->Post();
    EXPECT_EQ(Listed(B), Expected);
  }
  // A statement run in the test's transaction, announced to no dataset.
  void Statement(const String& Sql) {
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(Sql);
    S.ExecSQL();
  }
  // Row 2 written on the server again by a write no dataset announces.
  void WriteRow2Unannounced(const String& Name) {
    Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (2, '" + Name + u"')");
  }
  // The IDs From to To as a listing of them reads ("1,2,3,").
  static std::string Ids(Integer From, Integer To) {
    std::string S;
    for (Integer i = From; i <= To; ++i) S += std::to_string(i) + ",";
    return S;
  }
  // A write the announcing A makes: 1, a new row 4 named After ("four" when not given); 2, row
  // 3 renamed to After; 3, row 3 deleted; 4, row 1 renamed to After; 5, row 1 deleted.
  static void HeardWrite(TDA_Query* A, int Heard, const char* After) {
    if (Heard == 1) {
      A->Append();
      A->FieldByName(u"ID")->SetAsInteger(4);
      A->FieldByName(u"NAME")->SetAsString(After ? Utf8ToString(After) : String(u"four"));
      A->Post();
      return;
    }
    ASSERT_TRUE(A->Locate(u"ID", Variant(Heard >= 4 ? 1 : 3), TDA_LocateOptions{}));
    if (Heard == 3 || Heard == 5) {
      A->Delete();
      return;
    }
    A->Edit();
    A->FieldByName(u"NAME")->SetAsString(Utf8ToString(After));
    A->Post();
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

// ---- The write that starts editing, and its guards ---------------------------------------------

TEST_F(EditGuardDbTest, AWriteIntoARestingRowStartsTheEditOrTheInsert) {
  TDA_Query* Q = Orgs();
  Q->Open();
  Q->FieldByName(u"NAME")->SetAsString(u"uno");
  EXPECT_EQ(Q->State(), dssEdit);
  EXPECT_EQ(Text(Q, u"NAME"), u"uno");
  Q->Post();
  EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 1"), u"uno");
  // An empty result takes the write as the first value of a new row.
  TDA_Query* E = Orgs(u"WHERE ID > 100");
  E->Open();
  E->FieldByName(u"ID")->SetAsInteger(101);
  EXPECT_EQ(E->State(), dssInsert);
  E->FieldByName(u"NAME")->SetAsString(u"new");
  E->Post();
  EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 101"), u"new");
}

TEST_F(EditGuardDbTest, ARefusedWriteLeavesTheValueAndTheState) {
  TDA_Query* Q = Orgs();
  Q->Open();
  TDA_Column* Note = Q->FieldByName(u"NOTE");
  // NOTE is written by neither the given UPDATE nor the INSERT.
  EXPECT_EQ(Raised([&] { Note->SetAsString(u"x"); }),
            StringToUtf8(Note->FullFieldName()) + " is readonly");
  EXPECT_EQ(Text(Q, u"NOTE"), u"a");
  EXPECT_EQ(Q->State(), dssBrowse);
  Q->SetReadOnly(true);
  EXPECT_EQ(Raised([&] { Q->FieldByName(u"NAME")->SetAsString(u"x"); }), "Dataset is readonly");
  EXPECT_EQ(Text(Q, u"NAME"), u"one");
  EXPECT_EQ(Q->State(), dssBrowse);
  // A read-only transaction for updates makes the dataset read-only as well.
  Q->SetReadOnly(false);
  EXPECT_FALSE(Q->ReadOnly());
  auto* Reader = new TDA_Transaction(Session);
  Reader->SetDA_Connection(Db);
  Reader->SetReadOnly(true);
  Q->SetTransactionForUpdates(Reader);
  EXPECT_TRUE(Q->ReadOnly());
  EXPECT_EQ(Raised([&] { Q->FieldByName(u"NAME")->SetAsString(u"x"); }), "Dataset is readonly");
}

// ---- Read-only answers ---------------------------------------------------------------------------

TEST_F(EditGuardDbTest, ReadOnlyAnswersFollowTheDmlOfTheState) {
  TDA_Query* Q = Orgs();
  Q->Open();
  TDA_Column* Id = Q->FieldByName(u"ID");
  TDA_Column* Name = Q->FieldByName(u"NAME");
  TDA_Column* Note = Q->FieldByName(u"NOTE");
  struct Case {
    const char* What;
    bool Id, Name, Note;
  };
  auto Check = [&](const Case& C) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(Id->ReadOnly(), C.Id);
    EXPECT_EQ(Name->ReadOnly(), C.Name);
    EXPECT_EQ(Note->ReadOnly(), C.Note);
  };
  // Browsing and editing ask the UPDATE (the key is only searched by), inserting the INSERT.
  Check({"browse", true, false, true});
  Q->Edit();
  Check({"edit", true, false, true});
  Q->Cancel();
  Q->Insert();
  Check({"insert", false, false, true});
  Q->Cancel();
  // A handler that writes rows itself decides on its own.
  Q->SetOnUpdateRecord([](TDA_Dataset*, TDA_UpdateKind, TDA_UpdateAction&) {});
  Check({"own writer", false, false, false});
  Q->SetOnUpdateRecord(nullptr);
  Q->SetAutoPostDelete(false);
  Q->Delete();
  Check({"delete", true, true, true});
  Q->Cancel();
  // A column the program marks as written elsewhere stays writable.
  TDA_Query* M = Orgs();
  M->ColumnAttributes()->SetText(u"NOTE=MODIFIABLE");
  M->Open();
  EXPECT_FALSE(M->FieldByName(u"NOTE")->ReadOnly());
  EXPECT_TRUE(M->FieldByName(u"ID")->ReadOnly());
}

// A dataset with no row to show answers as one about to insert: the INSERT decides which
// columns can be written, and the controls follow the columns' no-insert switches, whether
// the result is empty or the dataset only prepared.
TEST_F(EditGuardDbTest, WithoutARowTheAnswersAreThoseOfAnInsert) {
  struct TCase {
    const char* What;
    bool Open;          // opened on an empty result (else only prepared)
    bool PreventEdit;   // the name column's no-edit switch (else its no-insert switch)
    bool NameControls;  // what the controls of the name column answer
  };
  const TCase Cases[] = {
      {"empty result, no-edit switch", true, true, false},
      {"empty result, no-insert switch", true, false, true},
      {"prepared, no-edit switch", false, true, false},
      {"prepared, no-insert switch", false, false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = Orgs(u"WHERE ID < 0");
    if (C.Open)
      Q->Open();
    else
      Q->Prepare();
    ASSERT_EQ(Q->State(), C.Open ? dssBrowse : dssPrepared);
    TDA_Column* Name = Q->FieldByName(u"NAME");
    // The INSERT writes ID and NAME, never NOTE.
    EXPECT_FALSE(Q->FieldByName(u"ID")->ReadOnly());
    EXPECT_FALSE(Name->ReadOnly());
    EXPECT_TRUE(Q->FieldByName(u"NOTE")->ReadOnly());
    if (C.PreventEdit)
      Name->SetPreventEditing(true);
    else
      Name->SetPreventInserting(true);
    EXPECT_EQ(Name->ControlsReadOnly(), C.NameControls);
    delete Q;
  }
}

TEST_F(EditGuardDbTest, ControlsFollowThePreventSwitchesOfTheState) {
  TDA_Query* Q = Orgs();
  Q->Open();
  TDA_Column* Name = Q->FieldByName(u"NAME");
  TDA_Column* Note = Q->FieldByName(u"NOTE");
  Name->SetPreventEditing(true);
  EXPECT_TRUE(Name->ControlsReadOnly());
  EXPECT_TRUE(Note->ControlsReadOnly());  // read-only by the DML
  Q->Insert();
  EXPECT_FALSE(Name->ControlsReadOnly());
  Q->Cancel();
  Name->SetPreventEditing(false);
  Name->SetPreventSearching(true);
  EXPECT_FALSE(Name->ControlsReadOnly());
  Q->Search();
  EXPECT_TRUE(Name->ControlsReadOnly());
  // Criteria may be typed into a column the DML does not write.
  EXPECT_FALSE(Note->ControlsReadOnly());
  Q->Cancel();
}

TEST_F(EditGuardDbTest, AChangedReadOnlyListPreparesTheDmlAgain) {
  TDA_Query* Q = Orgs();
  Q->Open();
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"uno");
  Q->Post();
  TDA_UpdateDSQL* Edit = Q->UpdateSQL()->DSQL(ukiModify);
  ASSERT_NE(Edit, nullptr);
  EXPECT_TRUE(Edit->Prepared());
  int States = 0;
  auto* L = new TDA_DataLink(Session);
  L->SetOnStateChanged([&](TDA_DataLink*, TDA_DataSource*) { ++States; });
  L->SetDataSource(NewSource(Q));
  States = 0;
  Q->PubFieldsReadOnly()->SetText(u"NAME=T");
  EXPECT_FALSE(Edit->Prepared());
  EXPECT_GT(States, 0);
  EXPECT_TRUE(Q->FieldByName(u"NAME")->ReadOnly());
  L->SetOnStateChanged(nullptr);
}

// ---- Master values --------------------------------------------------------------------------------

TEST_F(EditGuardDbTest, ADetailRowTakesItsMastersValuesOnEditAndOnPost) {
  TDA_Query* M = Orgs();
  TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
  D->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
  D->GetInsertSQL()->SetText(u"INSERT INTO DET (ID, ORG, NOTE) VALUES (:ID, :ORG, :NOTE)");
  D->MasterLinks()->SetText(u"ORG=ID");
  D->MasterParamLinks()->SetText(u"NOTE=NAME");
  D->SetMasterSource(NewSource(M));
  M->Open();
  D->Open();
  // The second detail row's note is not its master's name: the edit brings the name in.
  D->Next();
  ASSERT_EQ(D->FieldByName(u"ID")->AsInteger(), 11);
  D->Edit();
  EXPECT_EQ(Text(D, u"NOTE"), u"one");
  D->Post();
  EXPECT_EQ(Stored(u"SELECT NOTE FROM DET WHERE ID = 11"), u"one");
  // A master value changed while the detail row is being written reaches it at its post.
  D->Insert();
  EXPECT_EQ(Text(D, u"NOTE"), u"one");
  D->FieldByName(u"ID")->SetAsInteger(12);
  M->Edit();
  M->FieldByName(u"NAME")->SetAsString(u"uno");
  EXPECT_EQ(D->State(), dssInsert);
  D->Post();
  EXPECT_EQ(Stored(u"SELECT NOTE FROM DET WHERE ID = 12"), u"uno");
  EXPECT_EQ(Stored(u"SELECT ORG FROM DET WHERE ID = 12"), u"1");
  M->Cancel();
}

// ---- Announced rows ---------------------------------------------------------------------------------

TEST_F(EditGuardDbTest, RowsAnnouncedByAnotherDatasetReachTheReceiver) {
  TDA_Query* A = Orgs();
  A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
  TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
  B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete});
  KeyById(A);
  KeyById(B);
  A->Open();
  B->Open();
  ASSERT_EQ(Rows(B), 3);
  A->Append();
  A->FieldByName(u"ID")->SetAsInteger(4);
  A->FieldByName(u"NAME")->SetAsString(u"four");
  A->Post();
  // The receiver's buffer held every row; only the announcement brings the new one in.
  EXPECT_EQ(Rows(B), 4);
  A->First();
  A->Delete();
  EXPECT_EQ(Rows(B), 3);
  B->First();
  EXPECT_EQ(B->FieldByName(u"ID")->AsInteger(), 2);
  // An application handler takes the item instead of the dataset's own reaction.
  TDA_Query* C = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
  C->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveEdit});
  KeyById(C);
  std::vector<std::string> Heard;
  C->SetOnDMLCacheReceivedItem([&](TDA_Dataset*, TDA_DMLCacheItem* Item) {
    Heard.push_back(StringToUtf8(Item->KeyFieldNames) + "=" +
                    StringToUtf8(VarToStr(Item->KeyFieldValues)));
  });
  C->Open();
  A->First();
  A->Edit();
  A->FieldByName(u"NAME")->SetAsString(u"dva");
  A->Post();
  EXPECT_EQ(Heard, (std::vector<std::string>{"ID=2"}));
}

// The application's own write of a row (a custom insert, edit or delete handler) takes the
// place of the dataset's DML and is announced as that write would be: the receivers read the
// row as the handler left it on the server. A lock by the application's handler is announced
// to nobody.
TEST_F(EditGuardDbTest, WritesByTheApplicationsHandlersAreAnnouncedAsTheirKind) {
  struct TCase {
    const char* What;
    int Kind;            // 1: insert row 4; 2: edit row 2; 3: delete row 2; 4: lock row 2
    const char* Heard;   // the items another dataset hears, kind and key
    const char* Listed;  // the receiver's rows after it
  };
  const TCase Cases[] = {
      {"insert", 1, "N4 ", "1:one,2:two,3:three,4:own,"},
      {"edit", 2, "E2 ", "1:one,2:own,3:three,"},
      {"delete", 3, "D2 ", "1:one,3:three,"},
      {"lock", 4, "", "1:one,2:two,3:three,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    const TDA_DMLCacheFlagsSet All{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit};
    TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    B->SetDMLCacheFlags(All);
    TDA_Query* H = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    H->SetDMLCacheFlags(All);
    std::string Heard;
    H->SetOnDMLCacheReceivedItem([&](TDA_Dataset*, TDA_DMLCacheItem* Item) {
      const TDA_DMLCacheItemType K = Item->DMLCacheItemType;
      Heard += (K == ditInsert ? "N" : K == ditEdit ? "E" : "D") +
               StringToUtf8(VarToStr(Item->KeyFieldValues)) + " ";
    });
    // Each handler writes what the dataset's own DML would not: "own" as the name.
    int Calls = 0;
    auto Handler = [&](const char* Sql) {
      return [&, Sql](TDA_Dataset*) {
        ++Calls;
        Statement(Utf8ToString(Sql));
      };
    };
    A->SetOnCustomInsert(Handler("INSERT INTO ORGS (ID, NAME) VALUES (4, 'own')"));
    A->SetOnCustomEdit(Handler("UPDATE ORGS SET NAME = 'own' WHERE ID = 2"));
    A->SetOnCustomDelete(Handler("DELETE FROM ORGS WHERE ID = 2"));
    A->SetOnCustomLockRow(Handler("SELECT ID FROM ORGS WHERE ID = 2 WITH LOCK"));
    KeyById(A);
    KeyById(B);
    KeyById(H);
    A->Open();
    B->Open();
    H->Open();
    ASSERT_EQ(Listed(B), "1:one,2:two,3:three,");
    if (C.Kind == 1) {
      A->Append();
      A->FieldByName(u"ID")->SetAsInteger(4);
      A->FieldByName(u"NAME")->SetAsString(u"four");
      A->Post();
    } else {
      ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      if (C.Kind == 3) {
        A->Delete();
      } else if (C.Kind == 2) {
        A->Edit();
        A->FieldByName(u"NAME")->SetAsString(u"dva");
        A->Post();
      } else {
        A->SetPessimisticLocking(true);
        A->Edit();
        A->Cancel();
      }
    }
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Heard, C.Heard);
    EXPECT_EQ(Listed(B), C.Listed);
    delete A;
    delete B;
    delete H;
    Tr->Rollback();
  }
}

// A new row written ahead by a retaining post is on the server from that write on: the receivers
// hear of it as a new row then, however many retaining posts and which end (post or cancel)
// follow. Announced only by a second retaining post, a row written ahead once and then posted
// never reached the other views of the table.
TEST_F(EditGuardDbTest, ANewRowWrittenAheadIsAnnouncedAtItsFirstWrite) {
  struct TCase {
    const char* What;
    int Retains;
    bool Cancel;
    int AfterRetain;  // rows the receiver lists after the retaining posts
    int AtEnd;        // and after the post or the cancel
  };
  const TCase Cases[] = {
      {"posted at once", 0, false, 3, 4},
      {"written ahead once, then posted", 1, false, 4, 4},
      {"written ahead twice, then posted", 2, false, 4, 4},
      {"written ahead, then cancelled", 1, true, 4, 3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    A->Append();
    A->FieldByName(u"ID")->SetAsInteger(6);
    A->FieldByName(u"NAME")->SetAsString(u"six");
    for (int i = 0; i < C.Retains; ++i) A->PostRetaining();
    EXPECT_EQ(Rows(B), C.AfterRetain);
    if (C.Cancel)
      A->Cancel();
    else
      A->Post();
    EXPECT_EQ(Rows(B), C.AtEnd);
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 6"), C.Cancel ? u"<none>" : u"six");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// An edit announces the row by the key it had, so that the receivers find it. An edit that gave
// the row another key announces it by its new key as well: the receiver reads the row under the
// old key again, finds nothing there and drops it, and only the new key brings it back. Without
// it the row vanished from every other view of the table while the server kept it.
TEST_F(EditGuardDbTest, AnEditedKeyReachesTheReceiversUnderTheNewKey) {
  struct TCase {
    const char* What;
    Integer Id;            // the edited row's new ID
    const char* Listed;    // the receiver's rows after the post
    const char* Heard;     // what an edit-only receiver's handler is told
  };
  const TCase Cases[] = {
      {"a new key", 9, "1:one,3:three,9:two,", "ID=2"},
      {"the same key", 2, "1:one,2:zwei,3:three,", "ID=2"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    A->SetRequestLive(true);
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    // A receiver of edits only hears the edit once, by the row's old key, as before.
    TDA_Query* E = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    E->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveEdit});
    std::vector<std::string> Heard;
    E->SetOnDMLCacheReceivedItem([&](TDA_Dataset*, TDA_DMLCacheItem* Item) {
      Heard.push_back(StringToUtf8(Item->KeyFieldNames) + "=" +
                      StringToUtf8(VarToStr(Item->KeyFieldValues)));
    });
    KeyById(A);
    KeyById(B);
    KeyById(E);
    A->Open();
    B->Open();
    E->Open();
    ASSERT_EQ(Rows(B), 3);
    A->Next();
    A->Edit();
    A->FieldByName(u"ID")->SetAsInteger(C.Id);
    if (C.Id == 2) A->FieldByName(u"NAME")->SetAsString(u"zwei");
    A->Post();
    std::string Listed;
    for (B->First(); !B->Eof(); B->Next())
      Listed += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
    EXPECT_EQ(Listed, C.Listed);
    EXPECT_EQ(Heard, (std::vector<std::string>{C.Heard}));
    delete A;
    delete B;
    delete E;
    Tr->Rollback();
  }
}

// A program that keeps its own count of the table's rows from what it hears (a new row adds one,
// a deleted row takes one off) must not count one row twice: each write of a row is heard once
// in its kind. A row written ahead is heard as new at its first write and then as edited (an
// existing row written ahead is heard as edited); a key edit is heard as an edit of the old key,
// the old key's going and the new key's coming. The
// dataset's own reaction lists the rows the server holds, and its record count follows them.
TEST_F(EditGuardDbTest, EachWriteIsHeardOnceByAReceiverThatCountsRows) {
  struct TCase {
    const char* What;
    int Scenario;
    const char* Heard;   // kind (New, Edit, Delete) and key, in order
    const char* Listed;  // the default receiver's rows at the end
  };
  const TCase Cases[] = {
      {"written ahead once, then posted", 1, "N6 E6 ", "1,2,3,6,"},
      {"written ahead twice, then posted", 2, "N6 E6 E6 ", "1,2,3,6,"},
      {"written ahead, key changed and written ahead again, then posted", 3,
       "N6 E6 D6 N7 E7 ", "1,2,3,7,"},
      {"written ahead, key changed, then posted", 4, "N6 E6 D6 N7 ", "1,2,3,7,"},
      {"written ahead twice, then cancelled", 5, "N6 E6 D6 ", "1,2,3,"},
      {"a key edit", 6, "E2 D2 N9 ", "1,3,9,"},
      {"an edit keeping the key", 7, "E2 ", "1,2,3,"},
      {"posted, then deleted", 8, "N6 D6 ", "1,2,3,"},
      {"an edit written ahead, then posted", 9, "E2 E2 ", "1,2,3,"},
      {"a key edit written ahead, then cancelled (the server keeps it)", 10, "E2 D2 N9 ",
       "1,3,9,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->GetEditSQL()->SetText(u"UPDATE ORGS SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    const TDA_DMLCacheFlagsSet All{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit};
    TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    B->SetDMLCacheFlags(All);
    TDA_Query* H = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    H->SetDMLCacheFlags(All);
    std::string Heard;
    int Counted = 3;
    H->SetOnDMLCacheReceivedItem([&](TDA_Dataset*, TDA_DMLCacheItem* Item) {
      const TDA_DMLCacheItemType K = Item->DMLCacheItemType;
      Heard += (K == ditInsert ? "N" : K == ditEdit ? "E" : "D") +
               StringToUtf8(VarToStr(Item->KeyFieldValues)) + " ";
      Counted += K == ditInsert ? 1 : K == ditDelete ? -1 : 0;
    });
    KeyById(A);
    KeyById(B);
    KeyById(H);
    A->Open();
    B->Open();
    H->Open();
    ASSERT_EQ(Rows(B), 3);
    ASSERT_EQ(B->RecordCount(), 3);
    auto NewRow = [&] {
      A->Append();
      A->FieldByName(u"ID")->SetAsInteger(6);
      A->FieldByName(u"NAME")->SetAsString(u"six");
    };
    switch (C.Scenario) {
      case 1: NewRow(); A->PostRetaining(); A->Post(); break;
      case 2:
        NewRow();
        A->PostRetaining();
        A->FieldByName(u"NAME")->SetAsString(u"sechs");
        A->PostRetaining();
        A->Post();
        break;
      case 3:
        NewRow();
        A->PostRetaining();
        A->FieldByName(u"ID")->SetAsInteger(7);
        A->PostRetaining();
        A->Post();
        break;
      case 4:
        NewRow();
        A->PostRetaining();
        A->FieldByName(u"ID")->SetAsInteger(7);
        A->Post();
        break;
      case 5:
        NewRow();
        A->PostRetaining();
        A->PostRetaining();
        A->Cancel();
        break;
      case 6:
      case 7:
        A->Next();
        A->Edit();
        A->FieldByName(u"ID")->SetAsInteger(C.Scenario == 6 ? 9 : 2);
        A->FieldByName(u"NAME")->SetAsString(u"dva");
        A->Post();
        break;
      case 8: NewRow(); A->Post(); A->Delete(); break;
      case 9:
      case 10:
        A->Next();
        A->Edit();
        A->FieldByName(u"ID")->SetAsInteger(C.Scenario == 10 ? 9 : 2);
        A->FieldByName(u"NAME")->SetAsString(u"dva");
        A->PostRetaining();
        if (C.Scenario == 10)
          A->Cancel();
        else
          A->Post();
        break;
    }
    EXPECT_EQ(Heard, C.Heard);
    std::string Listed;
    for (B->First(); !B->Eof(); B->Next()) Listed += StringToUtf8(Text(B, u"ID")) + ",";
    EXPECT_EQ(Listed, C.Listed);
    const int OnServer = std::stoi(StringToUtf8(Stored(u"SELECT COUNT(*) FROM ORGS")));
    EXPECT_EQ(Counted, OnServer);
    EXPECT_EQ(B->RecordCount(), OnServer);
    delete A;
    delete B;
    delete H;
    Tr->Rollback();
  }
}

// The receiver's record count follows the rows other datasets of the transaction take away, also
// when it was asked for before: a row deleted, a new row deleted after its post, a row written
// ahead and then cancelled (deleted on the server again).
TEST_F(EditGuardDbTest, ARowDeletedElsewhereLeavesTheReceiversRecordCount) {
  struct TCase {
    const char* What;
    int Scenario;
    Int64 Before;  // the receiver's count asked before the row goes
  };
  const TCase Cases[] = {
      {"a row read at the open, deleted", 1, 3},
      {"a new row posted, then deleted", 2, 4},
      {"a new row written ahead, then cancelled", 3, 4},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    if (C.Scenario != 1) {
      A->Append();
      A->FieldByName(u"ID")->SetAsInteger(6);
      A->FieldByName(u"NAME")->SetAsString(u"six");
      if (C.Scenario == 2)
        A->Post();
      else
        A->PostRetaining();
    }
    EXPECT_EQ(B->RecordCount(), C.Before);
    if (C.Scenario == 3)
      A->Cancel();
    else
      A->Delete();
    EXPECT_EQ(Rows(B), C.Before - 1);
    EXPECT_EQ(B->RecordCount(), C.Before - 1);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A row another dataset changed is asked again by the receiver's own row filter: the change may
// bring a hidden row into its view or take a shown one out of it, as the receiver's own post of
// that change would.
TEST_F(EditGuardDbTest, AnEditHeardFromElsewhereIsFilteredAgain) {
  struct TCase {
    const char* What;
    Integer Id;           // the row changed elsewhere
    const char* Before;   // its name before (rows named "six" are hidden)
    const char* After;    // and after
    const char* Listed;   // the receiver's rows after the post
  };
  const TCase Cases[] = {
      {"a shown row goes out of view", 2, nullptr, "six", "1:one,3:three,"},
      {"a hidden row comes into view", 3, "six", "tri", "1:one,2:two,3:tri,"},
      {"a shown row stays in view", 2, nullptr, "dva", "1:one,2:dva,3:three,"},
      {"a hidden row stays hidden", 3, "six", "six", "1:one,2:two,"},
  };
  for (const bool ByEvent : {true, false})
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.What) + (ByEvent ? ", filter event" : ", filter text"));
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    if (ByEvent)
      B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        TDA_Column* Name = nullptr;
        R->GetByName(u"NAME", Name);
        Accept = !Name || Name->GetAsString() != u"six";
      });
    else
      B->SetFilterInMemText(u"NAME <> \"six\"");
    B->SetFiltered(true);
    ASSERT_NO_FATAL_FAILURE(
        ExpectRenameHeard(A, B, C.Id, C.Before, C.After, C.Before ? 2 : 3, C.Listed));
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A key edit and a row written ahead reach a receiver of the same transaction at once; rolled
// back, they are heard by no dataset of another transaction (their items go with the rollback).
TEST_F(EditGuardDbTest, WritesRolledBackAreHeardByNoOtherTransaction) {
  TDA_Query* A = Orgs();
  A->GetEditSQL()->SetText(u"UPDATE ORGS SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
  A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
  const TDA_DMLCacheFlagsSet All{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit};
  TDA_Query* Same = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
  Same->SetDMLCacheFlags(All);
  TDA_Transaction* Other = NewTransaction(Db);
  TDA_Query* Elsewhere = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
  Elsewhere->SetTransaction(Other);
  Elsewhere->SetDMLCacheFlags(All);
  int Heard = 0;
  Elsewhere->SetOnDMLCacheReceivedItem([&](TDA_Dataset*, TDA_DMLCacheItem*) { ++Heard; });
  KeyById(A);
  KeyById(Same);
  KeyById(Elsewhere);
  A->Open();
  Same->Open();
  Elsewhere->Open();
  A->Next();
  A->Edit();
  A->FieldByName(u"ID")->SetAsInteger(9);
  A->Post();
  A->Append();
  A->FieldByName(u"ID")->SetAsInteger(6);
  A->FieldByName(u"NAME")->SetAsString(u"six");
  A->PostRetaining();
  A->Post();
  std::string Listed;
  for (Same->First(); !Same->Eof(); Same->Next()) Listed += StringToUtf8(Text(Same, u"ID")) + ",";
  EXPECT_EQ(Listed, "1,3,6,9,");
  Tr->Rollback();
  EXPECT_EQ(Heard, 0);
  delete A;
  delete Same;
  delete Elsewhere;
  if (Other->Started()) Other->Rollback();
}

// A receiver shows, and counts, after a write heard from elsewhere what a dataset opened afresh
// on the same SELECT and filter shows and counts: the count asked before the write is not kept
// when the write adds, removes or hides a row.
TEST_F(EditGuardDbTest, AReceiverListsAndCountsAsADatasetOpenedAfterTheWrite) {
  struct TCase {
    const char* What;
    int Heard;  // as HeardWrite
    const char* After;
  };
  const TCase Cases[] = {
      {"a new row shown", 1, nullptr},         {"a new row hidden", 1, "six"},
      {"a row hidden by its edit", 2, "six"},  {"a row still shown after its edit", 2, "tri"},
      {"the last row deleted", 3, nullptr},    {"the first row hidden by its edit", 4, "six"},
      {"the first row deleted", 5, nullptr},
  };
  enum TFilter { fNone, fEvent, fText };
  const auto Filter = [](TDA_Query* Q, TFilter F) {
    if (F == fEvent)
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        TDA_Column* Name = nullptr;
        R->GetByName(u"NAME", Name);
        Accept = !Name || Name->GetAsString() != u"six";
      });
    else if (F == fText)
      Q->SetFilterInMemText(u"NAME <> \"six\"");
    if (F != fNone) Q->SetFiltered(true);
  };
  for (const TFilter F : {fNone, fEvent, fText})
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.What) + ", filter " + std::to_string(int(F)));
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    Filter(B, F);
    A->Open();
    B->Open();
    ASSERT_EQ(B->RecordCount(), 3);
    ASSERT_NO_FATAL_FAILURE(HeardWrite(A, C.Heard, C.After));
    TDA_Query* Fresh = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    KeyById(Fresh);
    Filter(Fresh, F);
    Fresh->Open();
    EXPECT_EQ(B->RecordCount(), Fresh->RecordCount());
    EXPECT_EQ(Listed(B), Listed(Fresh));
    delete A;
    delete B;
    delete Fresh;
    Tr->Rollback();
  }
}

// The writes of a transaction reach the datasets of other transactions when it commits (also
// when it commits and goes on), and only those that read committed rows; a dataset that writes
// through the committing transaction heard them at each post already and does not hear them
// twice. A rollback that goes on drops them.
TEST_F(EditGuardDbTest, OtherTransactionsHearTheWritesAtTheCommit) {
  struct TCase {
    const char* What;
    int End;                 // 1: commit; 2: commit and go on; 3: roll back and go on
    const char* Elsewhere;   // heard by a dataset reading committed rows in another transaction
    const char* Snapshot;    // heard by one reading a snapshot in another transaction
    const char* WritesHere;  // heard by one reading elsewhere and writing through the committer
  };
  const TCase Cases[] = {
      {"commit", 1, "N4 E2 D3 ", "", "N4 E2 D3 "},
      {"commit, going on", 2, "N4 E2 D3 ", "", "N4 E2 D3 "},
      {"roll back, going on", 3, "", "", "N4 E2 D3 "},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    KeyById(A);
    const TDA_DMLCacheFlagsSet All{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit};
    std::map<std::string, std::string> Heard;
    TDA_Query* Receivers[3] = {};
    TDA_Transaction* Others[2] = {NewTransaction(Db), NewTransaction(Db)};
    Others[1]->SetIsolation(tiConcurrency);
    const char* Names[3] = {"elsewhere", "snapshot", "writes here"};
    for (int i = 0; i < 3; ++i) {
      TDA_Query* R = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
      R->SetTransaction(Others[i == 1 ? 1 : 0]);
      if (i == 2) R->SetTransactionForUpdates(Tr);
      R->SetDMLCacheFlags(All);
      KeyById(R);
      const std::string Name = Names[i];
      Heard[Name];
      R->SetOnDMLCacheReceivedItem([&Heard, Name](TDA_Dataset*, TDA_DMLCacheItem* Item) {
        const TDA_DMLCacheItemType K = Item->DMLCacheItemType;
        Heard[Name] += (K == ditInsert ? "N" : K == ditEdit ? "E" : "D") +
                       StringToUtf8(VarToStr(Item->KeyFieldValues)) + " ";
      });
      R->Open();
      Receivers[i] = R;
    }
    A->Open();
    A->Append();
    A->FieldByName(u"ID")->SetAsInteger(4);
    A->FieldByName(u"NAME")->SetAsString(u"four");
    A->Post();
    ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    A->Edit();
    A->FieldByName(u"NAME")->SetAsString(u"dva");
    A->Post();
    ASSERT_TRUE(A->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
    A->Delete();
    EXPECT_EQ(Heard["elsewhere"], "");
    if (C.End == 1)
      Tr->Commit();
    else if (C.End == 2)
      Tr->CommitRetaining();
    else
      Tr->RollbackRetaining();
    EXPECT_EQ(Heard["elsewhere"], C.Elsewhere);
    EXPECT_EQ(Heard["snapshot"], C.Snapshot);
    EXPECT_EQ(Heard["writes here"], C.WritesHere);
    // The committed rows as the reader of committed rows lists them.
    if (C.End != 3) EXPECT_EQ(Listed(Receivers[0]), "1:one,2:dva,4:four,");
    delete A;
    for (TDA_Query* R : Receivers) delete R;
    for (TDA_Transaction* O : Others)
      if (O->Started()) O->Rollback();
    if (Tr->Started()) Tr->Rollback();
    // The table as the other tests know it.
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    for (const char16_t* Sql :
         {u"DELETE FROM ORGS WHERE ID = 4",
          u"UPDATE OR INSERT INTO ORGS (ID, NAME, NOTE) VALUES (2, 'two', 'b') MATCHING (ID)",
          u"UPDATE OR INSERT INTO ORGS (ID, NAME, NOTE) VALUES (3, 'three', 'c') MATCHING (ID)"}) {
      S.SetSQLText(Sql);
      S.ExecSQL();
    }
    Tr->Commit();
  }
}

// An announcer of new rows alone: each new row reaches the receivers under the key it ends with,
// and an application's own announcement handler hears each write once in its kind.
TEST_F(EditGuardDbTest, AnAnnouncerOfNewRowsAloneAndAnAnnouncementHandler) {
  struct TCase {
    const char* What;
    int Scenario;
    const char* Listed;  // the receiver's rows at the end
    const char* Told;    // what the announcer's own handler is asked to announce
  };
  const TCase Cases[] = {
      {"written ahead, then posted", 1, "1,2,3,6,", "N E "},
      {"written ahead, key changed, written ahead again, then posted", 2, "1,2,3,7,", "N E E "},
      {"written ahead, key changed, then posted", 3, "1,2,3,7,", "N E "},
      {"an edit of an existing row written ahead, then posted", 4, "1,2,3,", "E E "},
  };
  for (const bool ByHandler : {false, true})
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.What) + (ByHandler ? ", own handler" : ""));
    TDA_Query* A = Orgs();
    A->GetEditSQL()->SetText(u"UPDATE ORGS SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    A->SetDMLCacheFlags(ByHandler ? TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete,
                                                         dcfAnnounceEdit}
                                  : TDA_DMLCacheFlagsSet{dcfAnnounceInsert});
    std::string Told;
    if (ByHandler)
      A->SetOnDMLCacheAnnounceItem([&](TDA_Dataset*, TDA_DMLCacheItemType K) {
        Told += K == ditInsert ? "N " : K == ditEdit ? "E " : "D ";
      });
    TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    if (C.Scenario == 4) {
      A->Next();
      A->Edit();
      A->FieldByName(u"NAME")->SetAsString(u"dva");
    } else {
      A->Append();
      A->FieldByName(u"ID")->SetAsInteger(6);
      A->FieldByName(u"NAME")->SetAsString(u"six");
    }
    // The receiver holds every row it can see at each step: what it lists at the end is what it
    // heard, not what a later fetch happened to find.
    A->PostRetaining();
    B->Last();
    if (C.Scenario == 2 || C.Scenario == 3) A->FieldByName(u"ID")->SetAsInteger(7);
    if (C.Scenario == 2) {
      A->PostRetaining();
      B->Last();
    }
    A->Post();
    if (ByHandler) {
      EXPECT_EQ(Told, C.Told);
    } else {
      std::string Listed;
      for (B->First(); !B->Eof(); B->Next()) Listed += StringToUtf8(Text(B, u"ID")) + ",";
      EXPECT_EQ(Listed, C.Listed);
    }
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A receiver with cached updates holds a change the user posted into its cache; another dataset
// of the transaction then takes that row's key away (a key edit announces the old key as gone, a
// delete as gone). What the user posted is not dropped without a word: it stays pending, and its
// apply writes it or meets the row's going as an error the application hears of.
TEST_F(EditGuardDbTest, ACachedChangeOfARowGoneElsewhereStaysPending) {
  struct TCase {
    const char* What;
    bool NewRow;          // the cached change is a new row 6 (else an edit of row 2)
    bool Deleted;         // the other dataset deletes row 2 (else moves it to key 9)
    int Visits;           // how often the receiver's rows are walked before the apply
    const char* Applied;  // what the apply raises
    const char* Stored;   // the cached row's name on the server after the apply
  };
  const TCase Cases[] = {
      {"an edit of a row moved to another key", false, false, 1, "Record was not located to update",
       "<none>"},
      {"an edit of a row deleted elsewhere, seen once", false, true, 1,
       "Record was not located to update", "<none>"},
      {"an edit of a row deleted elsewhere, seen again and again", false, true, 3,
       "Record was not located to update", "<none>"},
      {"a new row whose key another dataset wrote and deleted", true, false, 1, "(no exception)",
       "mine"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->GetEditSQL()->SetText(u"UPDATE ORGS SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    A->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(true);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    if (C.NewRow) {
      B->Append();
      B->FieldByName(u"ID")->SetAsInteger(6);
    } else {
      B->Next();
      B->Edit();
    }
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    B->Post();
    ASSERT_TRUE(B->GetUpdatesPending());
    if (C.NewRow) {
      A->Append();
      A->FieldByName(u"ID")->SetAsInteger(6);
      A->FieldByName(u"NAME")->SetAsString(u"six");
      A->Post();
      A->Delete();
    } else if (C.Deleted) {
      A->Next();
      A->Delete();
    } else {
      A->Next();
      A->Edit();
      A->FieldByName(u"ID")->SetAsInteger(9);
      A->Post();
    }
    for (int i = 0; i < C.Visits; ++i) Rows(B);
    EXPECT_TRUE(B->GetUpdatesPending());
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { B->ApplyUpdates(); })), C.Applied);
    EXPECT_EQ(Stored(C.NewRow ? u"SELECT NAME FROM ORGS WHERE ID = 6"
                              : u"SELECT NAME FROM ORGS WHERE ID = 2"),
              Utf8ToString(C.Stored));
    if (B->GetUpdatesPending()) B->CancelUpdates();
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A detail receiver lists the rows of its master only: a row another dataset adds under another
// master, or moves to another master, is not shown among the current master's rows.
TEST_F(EditGuardDbTest, ADetailReceiverListsOnlyItsMastersRows) {
  struct TCase {
    const char* What;
    int Scenario;
    const char* Listed;  // the detail's rows under master 1
  };
  const TCase Cases[] = {
      {"a row added under master 1", 1, "10,11,30,"},
      {"a row added under master 2", 2, "10,11,"},
      {"a row of master 1 moved to master 2", 3, "10,"},
      {"a row of master 2 moved to master 1", 4, "10,11,20,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    A->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
    A->GetInsertSQL()->SetText(u"INSERT INTO DET (ID, ORG, NOTE) VALUES (:ID, :ORG, :NOTE)");
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* M = Orgs();
    TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    D->MasterLinks()->SetText(u"ORG=ID");
    D->SetMasterSource(NewSource(M));
    D->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(D);
    A->Open();
    M->Open();
    D->Open();
    ASSERT_EQ(Rows(D), 2);
    if (C.Scenario <= 2) {
      A->Append();
      A->FieldByName(u"ID")->SetAsInteger(30);
      A->FieldByName(u"ORG")->SetAsInteger(C.Scenario);
      A->Post();
    } else {
      ASSERT_TRUE(A->Locate(u"ID", Variant(C.Scenario == 3 ? 11 : 20), TDA_LocateOptions{}));
      A->Edit();
      A->FieldByName(u"ORG")->SetAsInteger(C.Scenario == 3 ? 2 : 1);
      A->Post();
    }
    std::string Listed;
    for (D->First(); !D->Eof(); D->Next()) Listed += StringToUtf8(Text(D, u"ID")) + ",";
    EXPECT_EQ(Listed, C.Listed);
    delete D;
    delete M;
    delete A;
    Tr->Rollback();
  }
}

// A receiver's rows are those its own SELECT chooses: a row another dataset changed is asked the
// receiver's WHERE again, so that a change takes a listed row out of view or brings one in, as
// reopening the receiver would.
TEST_F(EditGuardDbTest, AnEditHeardFromElsewhereIsAskedTheReceiversWhereAgain) {
  struct TCase {
    const char* What;
    Integer Id;           // the row changed elsewhere
    const char* Before;   // its name before (rows named "six" are not selected)
    const char* After;    // and after
    const char* Listed;   // the receiver's rows after the post
  };
  const TCase Cases[] = {
      {"a selected row no longer matches", 2, nullptr, "six", "1:one,3:three,"},
      {"a row not selected matches now", 3, "six", "tri", "1:one,2:two,3:tri,"},
      {"a selected row still matches", 2, nullptr, "dva", "1:one,2:dva,3:three,"},
      {"a row not selected still does not match", 3, "six", "six", "1:one,2:two,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS WHERE NAME <> 'six' ORDER BY ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    ASSERT_NO_FATAL_FAILURE(
        ExpectRenameHeard(A, B, C.Id, C.Before, C.After, C.Before ? 2 : 3, C.Listed));
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// An edit heard from elsewhere reads the receiver's rows again only when its SELECT chooses rows
// by their values (a condition, a join): a plain SELECT marks the one row and reads nothing
// more. The word JOIN or a comma inside a name, an alias or a comment is no join: read as one,
// every edit another dataset posted cost the receiver a reading of all its keys.
TEST_F(EditGuardDbTest, OnlyASelectChoosingRowsByValueReadsItsRowsAgainForAHeardEdit) {
  struct TCase {
    const char* Sql;
    bool ReadAgain;
  };
  const TCase Cases[] = {
      {"SELECT ID, NAME FROM ORGS ORDER BY ID", false},
      {"SELECT ID, NAME FROM ORGS ADJOINED ORDER BY ID", false},
      {"SELECT ID, NAME FROM ORGS /* no JOIN, no list */ ORDER BY ID", false},
      {"SELECT ID, NAME FROM ORGS -- JOIN, later\n ORDER BY ID", false},
      {"SELECT \"O,J\".ID, \"O,J\".NAME FROM ORGS \"O,J\" ORDER BY 1", false},
      {"SELECT ID, NAME FROM ORGS WHERE NAME <> 'six' ORDER BY ID", true},
      {"select o.ID, o.NAME from ORGS o left join PKS p on p.CISLO_ORG = o.ID order by o.ID",
       true},
      {"SELECT O.ID, O.NAME FROM ORGS O, PKS P ORDER BY O.ID", true},
      {"SELECT ID, NAME FROM (SELECT ID, NAME FROM ORGS WHERE NAME <> 'six') D ORDER BY ID",
       true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Sql);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewQuery(Utf8ToString(C.Sql));
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    (void)Rows(B);
    int Fetched = 0;
    B->SetAfterFetchRow([&](TDA_Dataset*) { ++Fetched; });
    ASSERT_TRUE(A->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
    A->Edit();
    A->FieldByName(u"NAME")->SetAsString(u"jedna");
    A->Post();
    EXPECT_EQ(Fetched > 0, C.ReadAgain);
    // Either way the receiver shows the new value.
    ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
    EXPECT_EQ(Text(B, u"NAME"), u"jedna");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A SELECT that keeps only some rows of its order (the first ones, or all but the first): an
// edit heard from elsewhere that moves a row across that limit, or a delete that makes room for
// another row, changes which rows it holds, as a dataset opened afresh holds them (where an
// edited row stands in the order is no matter).
TEST_F(EditGuardDbTest, AHeardEditMovingARowAcrossTheSelectsRowLimitChangesItsRows) {
  const char* const Sqls[] = {
      "SELECT FIRST 2 ID, NAME FROM ORGS ORDER BY NAME",
      "SELECT SKIP 1 ID, NAME FROM ORGS ORDER BY NAME",
      "SELECT ID, NAME FROM ORGS ORDER BY NAME ROWS 2",
      "SELECT ID, NAME FROM ORGS ORDER BY NAME OFFSET 1 ROWS",
      "SELECT ID, NAME FROM ORGS ORDER BY NAME FETCH FIRST 2 ROWS ONLY",
      "SELECT ID, NAME FROM ORGS ORDER BY NAME",
      // The limit given as a parameter (2), kept inside a derived table, or only in a comment.
      "SELECT FIRST :N ID, NAME FROM ORGS ORDER BY NAME",
      "SELECT ID, NAME FROM ORGS ORDER BY NAME ROWS :N",
      "SELECT ID, NAME FROM (SELECT FIRST 2 ID, NAME FROM ORGS ORDER BY NAME) D ORDER BY NAME",
      "WITH D AS (SELECT ID, NAME FROM ORGS ORDER BY NAME ROWS 2) SELECT ID, NAME FROM D",
      "SELECT /* FIRST 2 */ ID, NAME FROM ORGS -- ROWS 2\r\nORDER BY NAME",
      // A derived table whose text opens with a remark, or a common table expression whose
      // SELECT opens on a line after one: the window inside counts all the same.
      "SELECT ID, NAME FROM (/* the first two */ SELECT FIRST 2 ID, NAME FROM ORGS ORDER BY NAME) D"
      " ORDER BY NAME",
      "WITH D AS (-- the first two\r\nSELECT ID, NAME FROM ORGS ORDER BY NAME ROWS 2)"
      " SELECT ID, NAME FROM D",
      // The words of a limited subquery inside a text or a remark limit nothing.
      "SELECT ID, NAME FROM ORGS WHERE NAME <> '(SELECT FIRST 1' ORDER BY NAME",
      "SELECT ID, NAME FROM ORGS /* (SELECT FIRST 1 ID FROM ORGS) */ ORDER BY NAME",
  };
  const auto Limit = [](TDA_Query* Q) {
    if (Q->ParamCount() > 0) Q->ParamByName(u"N")->SetAsInteger(2);
  };
  // The rows held, by key.
  const auto Held = [](TDA_Dataset* D) {
    std::map<int, std::string> M;
    for (D->First(); !D->Eof(); D->Next())
      M[D->FieldByName(u"ID")->AsInteger()] = StringToUtf8(Text(D, u"NAME"));
    std::string L;
    for (const auto& [Id, Name] : M) L += std::to_string(Id) + ":" + Name + ",";
    return L;
  };
  for (const int Heard : {4, 5})
  for (const char* Sql : Sqls) {
    SCOPED_TRACE(std::string(Sql) + (Heard == 4 ? ", row 1 renamed" : ", row 1 deleted"));
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewQuery(Utf8ToString(Sql));
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    Limit(B);
    B->Open();
    (void)Held(B);
    // "one" goes from the first place of the names to the last, or goes.
    ASSERT_NO_FATAL_FAILURE(HeardWrite(A, Heard, "zzz"));
    TDA_Query* Fresh = NewQuery(Utf8ToString(Sql));
    KeyById(Fresh);
    Limit(Fresh);
    Fresh->Open();
    EXPECT_EQ(Held(B), Held(Fresh));
    delete A;
    delete B;
    delete Fresh;
    Tr->Rollback();
  }
}

// A SELECT that chooses its rows inside a derived table or a common table expression: an edit
// heard from elsewhere that moves a row out of the choice takes the row out of the receiver.
TEST_F(EditGuardDbTest, AHeardEditLeavesARowOutOfASelectChoosingRowsInsideItsSource) {
  const char* const Sqls[] = {
      "SELECT ID, NAME FROM (SELECT ID, NAME FROM ORGS WHERE NAME <> 'six') D ORDER BY ID",
      "WITH D AS (SELECT ID, NAME FROM ORGS WHERE NAME <> 'six') SELECT ID, NAME FROM D "
      "ORDER BY ID",
  };
  for (const char* Sql : Sqls) {
    SCOPED_TRACE(Sql);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewQuery(Utf8ToString(Sql));
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    ASSERT_TRUE(A->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
    A->Edit();
    A->FieldByName(u"NAME")->SetAsString(u"six");
    A->Post();
    std::string Listed;
    for (B->First(); !B->Eof(); B->Next())
      Listed += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
    EXPECT_EQ(Listed, "2:two,3:three,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A SELECT that lists a window of its rows (FIRST, SKIP, ROWS), ordered by name: an edit heard
// from elsewhere that moves a row out of the window and another into it, or a delete that lets
// the next row in, lists the window a new open lists. DISTINCT over rows that carry their key
// chooses no row by value: the edited row stays listed where it stood with its new value, as in
// a plain SELECT.
TEST_F(EditGuardDbTest, AHeardEditListsTheWindowOfASelectWithRowLimits) {
  struct TCase {
    const char* Sql;
    bool Delete;         // row 1 deleted elsewhere (else renamed "zz")
    const char* Listed;  // the receiver's rows afterwards
  };
  const TCase Cases[] = {
      {"SELECT FIRST 2 ID, NAME FROM ORGS ORDER BY NAME", false, "3:three,2:two,"},
      {"SELECT ID, NAME FROM ORGS ORDER BY NAME ROWS 2", false, "3:three,2:two,"},
      {"SELECT FIRST 2 SKIP 1 ID, NAME FROM ORGS ORDER BY NAME", false, "2:two,1:zz,"},
      {"SELECT FIRST 2 ID, NAME FROM ORGS ORDER BY NAME", true, "3:three,2:two,"},
      {"SELECT ID, NAME FROM ORGS ORDER BY NAME ROWS 1 TO 2", true, "3:three,2:two,"},
      {"SELECT DISTINCT ID, NAME FROM ORGS ORDER BY NAME", false, "1:zz,3:three,2:two,"},
      {"SELECT ID, NAME FROM ORGS ORDER BY NAME", false, "1:zz,3:three,2:two,"},
      {"SELECT ID, NAME FROM ORGS ORDER BY NAME", true, "3:three,2:two,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Sql) + (C.Delete ? ", row deleted" : ", row renamed"));
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewQuery(Utf8ToString(C.Sql));
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    (void)Rows(B);
    ASSERT_TRUE(A->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
    if (C.Delete) {
      A->Delete();
    } else {
      A->Edit();
      A->FieldByName(u"NAME")->SetAsString(u"zz");
      A->Post();
    }
    std::string Listed;
    for (B->First(); !B->Eof(); B->Next())
      Listed += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
    EXPECT_EQ(Listed, C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A receiver with cached updates holds a delete the user posted into its cache; another dataset
// of the transaction then deletes that row (or moves it to another key). The pending delete is
// not dropped without a word: it stays pending, and its apply meets the row's going as the same
// conflict a delete by another user gives.
TEST_F(EditGuardDbTest, ACachedDeleteOfARowGoneElsewhereStaysPending) {
  struct TCase {
    const char* What;
    bool MoveKey;  // the other dataset moves row 2 to key 9 (else deletes it)
    const char* Listed;  // the receiver's rows before the apply
  };
  const TCase Cases[] = {
      {"the row deleted elsewhere", false, "1,3,"},
      {"the row moved to another key elsewhere", true, "1,3,9,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->GetEditSQL()->SetText(u"UPDATE ORGS SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    A->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(true);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    B->Next();
    B->Delete();
    ASSERT_TRUE(B->GetUpdatesPending());
    A->Next();
    if (C.MoveKey) {
      A->Edit();
      A->FieldByName(u"ID")->SetAsInteger(9);
      A->Post();
    } else {
      A->Delete();
    }
    std::string Listed;
    for (B->First(); !B->Eof(); B->Next()) Listed += StringToUtf8(Text(B, u"ID")) + ",";
    EXPECT_EQ(Listed, C.Listed);
    EXPECT_TRUE(B->GetUpdatesPending());
    EXPECT_EQ(Raised([&] { B->ApplyUpdates(); }), "Record was not located to delete");
    if (B->GetUpdatesPending()) B->CancelUpdates();
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A receiver holding changes in its cache keeps every one of them when a write heard from
// elsewhere makes it read its keys again (a new row, an edit under a SELECT that chooses rows by
// value) or takes a row out: each change stays listed and pending, and the apply writes it.
// Another dataset's edit of a row changed in the cache does not replace the cached values.
TEST_F(EditGuardDbTest, CachedChangesOfTheReceiverOutliveAWriteHeardFromElsewhere) {
  struct TCase {
    const char* What;
    const char* Where;   // the receiver's condition
    int Heard;           // 1: a new row 4; 2: row 3 renamed to After; 3: row 3 deleted;
                         // 4: row 1 (changed in the cache) renamed to After
    const char* After;
    const char* Listed;  // the receiver's rows once it heard the write
  };
  const TCase Cases[] = {
      {"a new row, every row selected", "", 1, nullptr, "1:mine,3:three,4:four,"},
      {"a new row, rows chosen by value", "WHERE NAME <> 'six'", 1, nullptr,
       "1:mine,3:three,4:four,"},
      {"a row still chosen after its edit", "WHERE NAME <> 'six'", 2, "tri", "1:mine,3:tri,"},
      {"a row no longer chosen after its edit", "WHERE NAME <> 'six'", 2, "six", "1:mine,"},
      {"a row deleted", "", 3, nullptr, "1:mine,"},
      {"the row changed in the cache edited", "", 4, "uno", "1:mine,3:three,"},
      {"the row changed in the cache edited, rows chosen by value", "WHERE NAME <> 'six'", 4,
       "uno", "1:mine,3:three,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs(Utf8ToString(C.Where));
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(true);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    // Row 1 renamed and row 2 deleted, both kept in the cache.
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    B->Post();
    B->Next();
    B->Delete();
    ASSERT_EQ(Listed(B), "1:mine,3:three,");
    ASSERT_NO_FATAL_FAILURE(HeardWrite(A, C.Heard, C.After));
    EXPECT_EQ(Listed(B), C.Listed);
    EXPECT_TRUE(B->GetUpdatesPending());
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { B->ApplyUpdates(); })), "(no exception)");
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 1"), u"mine");
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 2"), u"<none>");
    if (B->GetUpdatesPending()) B->CancelUpdates();
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A new row kept in the receiver's cache keeps its place among the rows (by its key, under the
// SELECT's order) when a write heard from elsewhere makes the receiver read its keys again.
TEST_F(EditGuardDbTest, ACachedNewRowKeepsItsPlaceWhenAHeardWriteReadsTheKeysAgain) {
  struct TCase {
    const char* What;
    const char* Where;   // the receiver's condition
    int Heard;           // as HeardWrite
    const char* After;
    const char* Listed;  // the receiver's rows once it heard the write
  };
  const TCase Cases[] = {
      {"a new row, every row selected", "", 1, nullptr, "1:one,2:two,3:three,4:four,5:five,"},
      {"a new row, rows chosen by value", "WHERE NAME <> 'six'", 1, nullptr,
       "1:one,2:two,3:three,4:four,5:five,"},
      {"an edit, rows chosen by value", "WHERE NAME <> 'six'", 2, "tri",
       "1:one,2:two,3:tri,5:five,"},
      {"a row deleted, no keys read again", "", 3, nullptr, "1:one,2:two,5:five,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs(Utf8ToString(C.Where));
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(true);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    B->Append();
    B->FieldByName(u"ID")->SetAsInteger(5);
    B->FieldByName(u"NAME")->SetAsString(u"five");
    B->Post();
    ASSERT_EQ(Listed(B), "1:one,2:two,3:three,5:five,");
    ASSERT_NO_FATAL_FAILURE(HeardWrite(A, C.Heard, C.After));
    EXPECT_EQ(Listed(B), C.Listed);
    EXPECT_TRUE(B->GetUpdatesPending());
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { B->ApplyUpdates(); })), "(no exception)");
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 5"), u"five");
    if (B->GetUpdatesPending()) B->CancelUpdates();
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A write heard from elsewhere to another row than the one being edited or inserted leaves the
// edit as it is (its state, the values typed), and the post writes the edited row and lists
// the other dataset's change with it, whether the row heard of stands before or after it.
TEST_F(EditGuardDbTest, AWriteToAnotherRowHeardDuringAnEditLeavesTheEditToItsPost) {
  struct TCase {
    const char* What;
    bool NewRow;          // the receiver inserts row 5 (else it edits row 2)
    int Heard;            // as HeardWrite
    const char* After;
    const char* Listed;   // the receiver's rows after its post
  };
  const TCase Cases[] = {
      {"edit, a later row deleted", false, 3, nullptr, "1:one,2:mine,"},
      {"edit, an earlier row deleted", false, 5, nullptr, "2:mine,3:three,"},
      {"edit, a later row renamed", false, 2, "tri", "1:one,2:mine,3:tri,"},
      {"edit, an earlier row renamed", false, 4, "uno", "1:uno,2:mine,3:three,"},
      {"edit, a new row", false, 1, nullptr, "1:one,2:mine,3:three,4:four,"},
      {"insert, a row deleted", true, 3, nullptr, "1:one,2:two,5:mine,"},
      {"insert, the first row deleted", true, 5, nullptr, "2:two,3:three,5:mine,"},
      {"insert, a row renamed", true, 2, "tri", "1:one,2:two,3:tri,5:mine,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    if (C.NewRow) {
      B->Append();
      B->FieldByName(u"ID")->SetAsInteger(5);
    } else {
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->Edit();
    }
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    ASSERT_NO_FATAL_FAILURE(HeardWrite(A, C.Heard, C.After));
    EXPECT_EQ(B->State(), C.NewRow ? dssInsert : dssEdit);
    EXPECT_EQ(Text(B, u"ID"), C.NewRow ? u"5" : u"2");
    EXPECT_EQ(Text(B, u"NAME"), u"mine");
    B->Post();
    EXPECT_EQ(Text(B, u"ID"), C.NewRow ? u"5" : u"2");
    EXPECT_EQ(Listed(B), C.Listed);
    EXPECT_EQ(Stored(C.NewRow ? u"SELECT NAME FROM ORGS WHERE ID = 5"
                              : u"SELECT NAME FROM ORGS WHERE ID = 2"),
              u"mine");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A write heard during an edit or insert that a retaining post writes ahead: the edit goes on
// after that post with the row and the values typed, and its last post writes the row once and
// lists the other dataset's write with it; a cancel after it still takes back the new row
// written ahead. Read in at the retaining post, the heard write ended the edit there: the
// dataset was browsing, and the cancel left the new row on the server.
TEST_F(EditGuardDbTest, AWriteHeardBeforeARetainingPostLeavesTheEditGoingOn) {
  struct TCase {
    const char* What;
    bool NewRow;         // the receiver inserts row 5 (else it edits row 2)
    int Heard;           // as HeardWrite
    bool Cancelled;      // the edit ends in a cancel (else a post)
    const char* Listed;  // the receiver's rows after its last post (nullptr: not asked)
    const char* Stored;  // the count and name of the receiver's row on the server at the end
  };
  const TCase Cases[] = {
      {"edit, a new row heard", false, 1, false, "1:one,2:mine2,3:three,4:four,", "1mine2"},
      {"edit, a row deleted", false, 3, false, "1:one,2:mine2,", "1mine2"},
      {"insert, a new row heard", true, 1, false, "1:one,2:two,3:three,4:four,5:mine2,",
       "1mine2"},
      {"insert, a row deleted", true, 3, false, "1:one,2:two,5:mine2,", "1mine2"},
      {"insert cancelled, a new row heard", true, 1, true, nullptr, "<none>"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    if (C.NewRow) {
      B->Append();
      B->FieldByName(u"ID")->SetAsInteger(5);
    } else {
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->Edit();
    }
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    ASSERT_NO_FATAL_FAILURE(HeardWrite(A, C.Heard, nullptr));
    B->PostRetaining();
    EXPECT_EQ(B->State(), C.NewRow ? dssInsert : dssEdit);
    EXPECT_EQ(Text(B, u"ID"), C.NewRow ? u"5" : u"2");
    EXPECT_EQ(Text(B, u"NAME"), u"mine");
    B->FieldByName(u"NAME")->SetAsString(u"mine2");
    if (C.Cancelled) {
      B->Cancel();
    } else {
      B->Post();
      EXPECT_EQ(Text(B, u"ID"), C.NewRow ? u"5" : u"2");
    }
    EXPECT_EQ(B->State(), dssBrowse);
    if (C.Listed) EXPECT_EQ(Listed(B), C.Listed);
    EXPECT_EQ(Stored(C.NewRow ? u"SELECT COUNT(*) || NAME FROM ORGS WHERE ID = 5 GROUP BY NAME"
                              : u"SELECT COUNT(*) || NAME FROM ORGS WHERE ID = 2 GROUP BY NAME"),
              Utf8ToString(C.Stored));
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// An announcer keeping its changes in its cache writes them at the apply: the other datasets
// hear of each change then, by the key the server held (an edit, a delete) or holds now (a new
// row), and not while it only waits in the cache.
TEST_F(EditGuardDbTest, ChangesKeptInTheCacheAreHeardAtTheirApply) {
  struct TCase {
    const char* What;
    int Change;           // 1: a new row 4; 2: row 2 renamed; 3: row 2 deleted; 4: row 2 to key 9
    const char* Listed;   // the receiver's rows after the apply
  };
  const TCase Cases[] = {
      {"a new row", 1, "1:one,2:two,3:three,4:four,"},
      {"an edit", 2, "1:one,2:dva,3:three,"},
      {"a delete", 3, "1:one,3:three,"},
      {"an edit of the key", 4, "1:one,3:three,9:dva,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->GetEditSQL()->SetText(u"UPDATE ORGS SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    A->SetCachedUpdates(true);
    TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Listed(B), "1:one,2:two,3:three,");
    if (C.Change == 1) {
      A->Append();
      A->FieldByName(u"ID")->SetAsInteger(4);
      A->FieldByName(u"NAME")->SetAsString(u"four");
      A->Post();
    } else {
      ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      if (C.Change == 3) {
        A->Delete();
      } else {
        A->Edit();
        if (C.Change == 4) A->FieldByName(u"ID")->SetAsInteger(9);
        A->FieldByName(u"NAME")->SetAsString(u"dva");
        A->Post();
      }
    }
    // Only in the cache: nothing written, nothing heard.
    EXPECT_EQ(Listed(B), "1:one,2:two,3:three,");
    A->ApplyUpdates();
    EXPECT_EQ(Listed(B), C.Listed);
    EXPECT_EQ(B->RecordCount(), C.Change == 1 ? 4 : C.Change == 3 ? 2 : 3);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A cached change kept for a row another dataset took away is the only reason that row is still
// listed: once the user takes the change back (the row's revert, or every pending change
// cancelled), the row goes, as the server no longer holds it, and the rows the server holds
// stay as they are.
TEST_F(EditGuardDbTest, ARowGoneElsewhereLeavesWhenItsCachedChangeIsTakenBack) {
  struct TCase {
    const char* What;
    bool NewRow;      // the cached change is a new row 6 (else an edit of row 2)
    bool MoveKey;     // the other dataset moves row 2 to key 9 (else deletes the row)
    bool RevertRow;   // taken back by the row's revert (else every change cancelled)
    const char* Held;    // the receiver's rows while the change is pending
    const char* Listed;  // and after it is taken back
  };
  const TCase Cases[] = {
      {"an edit of a row moved away, cancelled", false, true, false,
       "1:one,2:mine,3:three,9:two,", "1:one,3:three,9:two,"},
      {"an edit of a row deleted elsewhere, reverted", false, false, true, "1:one,2:mine,3:three,",
       "1:one,3:three,"},
      {"an edit of a row deleted elsewhere, cancelled", false, false, false,
       "1:one,2:mine,3:three,", "1:one,3:three,"},
      {"a new row written and deleted elsewhere, reverted", true, false, true,
       "1:one,2:two,3:three,6:mine,", "1:one,2:two,3:three,"},
      {"a new row written and deleted elsewhere, cancelled", true, false, false,
       "1:one,2:two,3:three,6:mine,", "1:one,2:two,3:three,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->GetEditSQL()->SetText(u"UPDATE ORGS SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    A->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(true);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    if (C.NewRow) {
      B->Append();
      B->FieldByName(u"ID")->SetAsInteger(6);
    } else {
      B->Next();
      B->Edit();
    }
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    B->Post();
    if (C.NewRow) {
      A->Append();
      A->FieldByName(u"ID")->SetAsInteger(6);
      A->FieldByName(u"NAME")->SetAsString(u"six");
      A->Post();
      A->Delete();
    } else if (C.MoveKey) {
      A->Next();
      A->Edit();
      A->FieldByName(u"ID")->SetAsInteger(9);
      A->Post();
    } else {
      A->Next();
      A->Delete();
    }
    // Which rows are listed, by key (where a pending new row stands among them is not asked).
    const auto List = [&] {
      std::map<int, std::string> Rows;
      for (B->First(); !B->Eof(); B->Next())
        Rows[B->FieldByName(u"ID")->AsInteger()] = StringToUtf8(Text(B, u"NAME"));
      std::string L;
      for (const auto& [Id, Name] : Rows) L += std::to_string(Id) + ":" + Name + ",";
      return L;
    };
    EXPECT_EQ(List(), C.Held);
    if (C.RevertRow) {
      ASSERT_TRUE(B->Locate(u"ID", Variant(C.NewRow ? 6 : 2), TDA_LocateOptions{}));
      B->RevertRecord();
    } else {
      B->CancelUpdates();
    }
    EXPECT_FALSE(B->GetUpdatesPending());
    EXPECT_EQ(List(), C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A write another dataset makes to the row the receiver is editing waits for the receiver's post;
// the receiver may cancel its edit instead, and the write is then heard all the same: the row
// shows what the server holds, or leaves when the server no longer holds it.
TEST_F(EditGuardDbTest, AWriteHeardDuringAnEditIsHeardAlsoWhenTheEditIsCancelled) {
  struct TCase {
    const char* What;
    int Write;            // the other dataset: 0 renames row 2, 1 deletes it, 2 adds row 6
    const char* Listed;   // the receiver's rows after its cancel
  };
  const TCase Cases[] = {
      {"the row renamed elsewhere", 0, "1:one,2:dva,3:three,"},
      {"the row deleted elsewhere", 1, "1:one,3:three,"},
      {"a row added elsewhere", 2, "1:one,2:two,3:three,6:six,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    if (C.Write == 1) {
      A->Delete();
    } else if (C.Write == 2) {
      A->Append();
      A->FieldByName(u"ID")->SetAsInteger(6);
      A->FieldByName(u"NAME")->SetAsString(u"six");
      A->Post();
    } else {
      A->Edit();
      A->FieldByName(u"NAME")->SetAsString(u"dva");
      A->Post();
    }
    B->Cancel();
    std::string Listed;
    for (B->First(); !B->Eof(); B->Next())
      Listed += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
    EXPECT_EQ(Listed, C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}


// An edit nobody changed ends without a write: the check a control makes before it moves on, and
// a move to another row, each give it up as a cancel. A write another dataset made
// meanwhile is still taken in then: no post of this dataset follows to take it in later, and the
// row went on showing what it held before (or a row the server no longer had).
// A move takes the write in once it is done, on the row it moved to: taken in before, a row gone
// on the server moved the dataset on by itself and the move then skipped a row.
TEST_F(EditGuardDbTest, AWriteHeardDuringAnUnchangedEditIsHeardWhenTheEditEndsWithoutAWrite) {
  enum TStep { sCheckBrowseMode, sNext, sPrior, sLast };
  struct TCase {
    const char* What;
    TStep Step;
    int Write;           // the other dataset: 0 renames row 2, 1 deletes it, 2 adds row 6
    Integer Current;     // the receiver's row right after the step
    const char* Listed;  // the receiver's rows afterwards
  };
  const TCase Cases[] = {
      {"a control's check, row renamed elsewhere", sCheckBrowseMode, 0, 2, "1:one,2:dva,3:three,"},
      {"a control's check, row deleted elsewhere", sCheckBrowseMode, 1, 3, "1:one,3:three,"},
      {"a control's check, row added elsewhere", sCheckBrowseMode, 2, 2,
       "1:one,2:two,3:three,6:six,"},
      {"a move on, row renamed elsewhere", sNext, 0, 3, "1:one,2:dva,3:three,"},
      {"a move on, row deleted elsewhere", sNext, 1, 3, "1:one,3:three,"},
      {"a move on, row added elsewhere", sNext, 2, 3, "1:one,2:two,3:three,6:six,"},
      {"a move back, row deleted elsewhere", sPrior, 1, 1, "1:one,3:three,"},
      {"a move back, row renamed elsewhere", sPrior, 0, 1, "1:one,2:dva,3:three,"},
      {"a move to the end, row added elsewhere", sLast, 2, 6, "1:one,2:two,3:three,6:six,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    B->Edit();
    ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    if (C.Write == 1) {
      A->Delete();
    } else if (C.Write == 2) {
      A->Append();
      A->FieldByName(u"ID")->SetAsInteger(6);
      A->FieldByName(u"NAME")->SetAsString(u"six");
      A->Post();
    } else {
      A->Edit();
      A->FieldByName(u"NAME")->SetAsString(u"dva");
      A->Post();
    }
    switch (C.Step) {
      case sCheckBrowseMode: B->CheckBrowseMode(); break;
      case sNext: B->Next(); break;
      case sPrior: B->Prior(); break;
      case sLast: B->Last(); break;
    }
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_EQ(B->FieldByName(u"ID")->AsInteger(), C.Current);
    std::string Listed;
    for (B->First(); !B->Eof(); B->Next())
      Listed += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
    EXPECT_EQ(Listed, C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// The user's after-cancel handler refuses: the cancel itself is done (the row is back in browse)
// and the refusal reaches the caller, but the write another dataset made during the edit is still
// taken in; skipped, the row showed what it held before until a later post here. So for a
// Cancel asked, and for a control's check that ends an unchanged edit as a cancel.
TEST_F(EditGuardDbTest, AWriteHeardDuringAnEditIsHeardWhenTheAfterCancelHandlerRefuses) {
  struct TCase {
    const char* What;
    bool Check;   // a control's check ends the edit (else Cancel)
    bool Modify;  // the edit changes a value
  };
  const TCase Cases[] = {
      {"Cancel of a changed edit", false, true},
      {"Cancel of an unchanged edit", false, false},
      {"a control's check of an unchanged edit", true, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    B->Edit();
    if (C.Modify) B->FieldByName(u"NAME")->SetAsString(u"mine");
    ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    A->Edit();
    A->FieldByName(u"NAME")->SetAsString(u"dva");
    A->Post();
    B->SetAfterCancel([](TDA_Dataset*) { throw Exception(u"after cancel refused"); });
    EXPECT_EQ(Raised([&] {
                if (C.Check)
                  B->CheckBrowseMode();
                else
                  B->Cancel();
              }),
              "after cancel refused");
    B->SetAfterCancel(nullptr);
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_EQ(Text(B, u"NAME"), u"dva");
    std::string Listed;
    for (B->First(); !B->Eof(); B->Next())
      Listed += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
    EXPECT_EQ(Listed, "1:one,2:dva,3:three,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A write left waiting by a step that went on with its row (a revert of the row's change) is
// taken in by the next move, on the row moved to; and a move past the last row, the edit there
// unchanged, takes it in at the end of the rows.
TEST_F(EditGuardDbTest, AWriteLeftWaitingByARevertOrAMovePastTheEndIsTakenInByTheMove) {
  struct TCase {
    const char* What;
    bool Revert;     // the edit of row 2 is given up by RevertRecord, then a move on (else row 3
                     // is edited and the move goes past it)
    const char* Listed;
  };
  const TCase Cases[] = {
      {"a revert, then a move on", true, "1:one,2:dva,3:three,"},
      {"a move past the last row", false, "1:one,2:two,3:tri,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(C.Revert);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    const Integer Id = C.Revert ? 2 : 3;
    ASSERT_TRUE(B->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
    B->Edit();
    if (C.Revert) B->FieldByName(u"NAME")->SetAsString(u"mine");
    ASSERT_TRUE(A->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
    A->Edit();
    A->FieldByName(u"NAME")->SetAsString(C.Revert ? u"dva" : u"tri");
    A->Post();
    if (C.Revert) {
      B->RevertRecord();
      EXPECT_EQ(B->FieldByName(u"ID")->AsInteger(), 2);
      EXPECT_FALSE(B->GetUpdatesPending());
    }
    B->Next();
    EXPECT_EQ(B->State(), dssBrowse);
    if (C.Revert)
      EXPECT_EQ(B->FieldByName(u"ID")->AsInteger(), 3);
    else
      EXPECT_TRUE(B->Eof());
    std::string Listed;
    for (B->First(); !B->Eof(); B->Next())
      Listed += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
    EXPECT_EQ(Listed, C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A write heard during an edit waits for the edit's end. When the edit is given up as the first
// step of something else (a delete of the row, a move to another row, a close, a revert of the
// row's cached change), that something goes on with the row it was asked for: reading the rows
// again in between moved the dataset off a row the server no longer had, and the step landed on
// the next row (deleting or reverting a row the user never chose, or skipping one).
TEST_F(EditGuardDbTest, AWriteHeardDuringAnEditLeavesTheStepThatEndsTheEditOnItsRow) {
  enum TStep { sDelete, sNext, sClose, sRevert };
  struct TCase {
    const char* What;
    TStep Step;
    bool Modified;  // the edit changed a value
    bool Deleted;   // the other dataset deletes row 2 (else renames it)
    Integer Current;  // the receiver's row afterwards (0: not asked)
  };
  const TCase Cases[] = {
      {"a delete of a row deleted elsewhere", sDelete, true, true, 0},
      {"a delete of a row renamed elsewhere", sDelete, true, false, 0},
      {"a move on from an unchanged edit of a row deleted elsewhere", sNext, false, true, 3},
      {"a move on from an unchanged edit of a row renamed elsewhere", sNext, false, false, 3},
      {"a close after a rename elsewhere", sClose, true, false, 0},
      {"a revert beside another row's cached change", sRevert, true, true, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(C.Step == sRevert);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    if (C.Step == sRevert) {
      // Row 3 holds a change of its own in the cache.
      B->Last();
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"kept");
      B->Post();
    }
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    B->Edit();
    if (C.Modified) B->FieldByName(u"NAME")->SetAsString(u"mine");
    ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    if (C.Deleted) {
      A->Delete();
    } else {
      A->Edit();
      A->FieldByName(u"NAME")->SetAsString(u"dva");
      A->Post();
    }
    switch (C.Step) {
      case sDelete: (void)Raised([&] { B->Delete(); }); break;
      case sNext: B->Next(); break;
      case sClose:
        EXPECT_EQ(Raised([&] { B->Close(); }), "(no exception)");
        EXPECT_FALSE(B->Active());
        break;
      case sRevert:
        B->RevertRecord();
        ASSERT_TRUE(B->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
        EXPECT_EQ(Text(B, u"NAME"), u"kept");
        EXPECT_TRUE(B->GetUpdatesPending());
        B->CancelUpdates();
        break;
    }
    // Row 3 was never asked for: the server still holds it as it was.
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 3"), u"three");
    if (C.Current) EXPECT_EQ(B->FieldByName(u"ID")->AsInteger(), C.Current);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// Each step a user may take while an edit of row 2 is open and another dataset writes that row
// (renames it, or deletes it): where the step leaves the receiver, and the step after it. A step
// that ends the edit without a write and moves takes the write in on the row moved to; a step
// that stays on row 2 (a move stopped, one that ends where it began, a find that finds nothing,
// a revert, a refresh that keeps its cursor) leaves it owed, and the next step must still act on
// the row the user stands on: a delete, a revert or an apply taking the row after it lost or
// wrote what the user never chose.
TEST_F(EditGuardDbTest, EveryStepAfterAWriteHeardDuringAnEditStaysOnTheRowItWasAskedFor) {
  enum TStep {
    sMoveByZero, sMoveBy, sRowNum, sBookmark, sLocate, sLocateSame, sFindNext, sFindNothing,
    sFirst, sFilter, sStopped, sRevert, sRefresh, sReopen, sCheckChanged, sPostRetaining,
    sDeleteRefused
  };
  enum TThen { tNone, tNext, tDelete, tDeleteGone, tRevert, tApply, tEditPost, tEditCancel };
  struct TCase {
    const char* What;
    TStep Step;
    bool Deleted;      // the other dataset deletes row 2 (else renames it "dva")
    bool Cached;       // the receiver keeps its changes in the cache; row 1 holds one ("uno")
    TThen Then;        // the step after
    Integer Current;   // the receiver's row after the step (0: not asked)
    const char* Shown; // its NAME then (nullptr: not asked)
    const char* Listed;
    const char* StoredRows;  // the rows on the server at the end, as "ID:NAME,"
  };
  const TCase Cases[] = {
      {"MoveBy(1), renamed", sMoveBy, false, false, tNone, 3, "three", "1:one,2:dva,3:three,",
       "1:one,2:dva,3:three,"},
      {"MoveBy(1), deleted", sMoveBy, true, false, tNone, 3, "three", "1:one,3:three,",
       "1:one,3:three,"},
      {"SetRowNum, deleted", sRowNum, true, false, tNone, 3, "three", "1:one,3:three,",
       "1:one,3:three,"},
      {"a bookmark, renamed", sBookmark, false, false, tNone, 3, "three", "1:one,2:dva,3:three,",
       "1:one,2:dva,3:three,"},
      {"a bookmark, deleted", sBookmark, true, false, tNone, 3, "three", "1:one,3:three,",
       "1:one,3:three,"},
      {"Locate another row, deleted", sLocate, true, false, tNone, 3, "three", "1:one,3:three,",
       "1:one,3:three,"},
      {"FindNext, deleted", sFindNext, true, false, tNone, 3, "three", "1:one,3:three,",
       "1:one,3:three,"},
      {"First, deleted", sFirst, true, false, tNone, 1, "one", "1:one,3:three,",
       "1:one,3:three,"},
      {"a filter set, renamed", sFilter, false, false, tNone, 0, nullptr, "1:one,2:dva,3:three,",
       "1:one,2:dva,3:three,"},
      {"a filter set, deleted", sFilter, true, false, tNone, 0, nullptr, "1:one,3:three,",
       "1:one,3:three,"},
      {"CheckBrowseMode of a changed edit, renamed", sCheckChanged, false, false, tNone, 2, "mine",
       "1:one,2:mine,3:three,", "1:one,2:mine,3:three,"},
      {"MoveBy(0) (no move), then a move on", sMoveByZero, false, false, tNext, 3, "three",
       "1:one,2:dva,3:three,", "1:one,2:dva,3:three,"},
      {"MoveBy(0) (no move), then a delete", sMoveByZero, false, false, tDelete, 0, nullptr,
       "1:one,3:three,", "1:one,3:three,"},
      {"Locate of the same row, then a delete", sLocateSame, false, false, tDelete, 0, nullptr,
       "1:one,3:three,", "1:one,3:three,"},
      {"a find of nothing, then a move on", sFindNothing, true, false, tNext, 3, "three",
       "1:one,3:three,", "1:one,3:three,"},
      // The row shown is gone on the server: whatever the delete answers, row 3 stays.
      {"a find of nothing, the row gone, then a delete", sFindNothing, true, false, tDeleteGone,
       0, nullptr, "1:one,3:three,", "1:one,3:three,"},
      {"a move stopped, the row gone, then a delete", sStopped, true, false, tDeleteGone, 0,
       nullptr, "1:one,3:three,", "1:one,3:three,"},
      {"a find of nothing, then a delete", sFindNothing, false, false, tDelete, 0, nullptr,
       "1:one,3:three,", "1:one,3:three,"},
      {"a move stopped by its before-scroll handler, then a move on", sStopped, true, false, tNext,
       3, "three", "1:one,3:three,", "1:one,3:three,"},
      {"a move stopped, then a delete", sStopped, false, false, tDelete, 0, nullptr,
       "1:one,3:three,", "1:one,3:three,"},
      {"a refresh keeping its cursor, then a move on", sRefresh, false, false, tNext, 3, "three",
       "1:one,2:dva,3:three,", "1:one,2:dva,3:three,"},
      {"a delete the server refuses, then a move on", sDeleteRefused, false, false, tNext, 3,
       "three", "1:one,2:dva,3:three,", "1:one,2:dva,3:three,"},
      {"a delete the server refuses, then a delete", sDeleteRefused, false, false, tDelete, 0,
       nullptr, "1:one,3:three,", "1:one,3:three,"},
      {"a refresh reading the rows anew", sReopen, true, false, tNone, 0, nullptr,
       "1:one,3:three,", "1:one,3:three,"},
      {"Locate of the same row, then an edit posted", sLocateSame, false, false, tEditPost, 2,
       "post", "1:one,2:post,3:three,", "1:one,2:post,3:three,"},
      {"a find of nothing, then an edit cancelled", sFindNothing, false, false, tEditCancel, 2,
       "dva", "1:one,2:dva,3:three,", "1:one,2:dva,3:three,"},
      {"a find of nothing, the row gone, then an edit cancelled", sFindNothing, true, false,
       tEditCancel, 3, "three", "1:one,3:three,", "1:one,3:three,"},
      {"a retaining post, then a delete", sPostRetaining, false, false, tDelete, 0, nullptr,
       "1:one,3:three,", "1:one,3:three,"},
      {"cached: a revert, then a revert of row 1's change", sRevert, false, true, tRevert, 0,
       nullptr, "1:one,2:dva,3:three,", "1:one,2:dva,3:three,"},
      {"cached: a revert, then an apply", sRevert, true, true, tApply, 0, nullptr,
       "1:uno,3:three,", "1:uno,3:three,"},
      {"cached: MoveBy(0) (no move), then a delete and an apply", sMoveByZero, false, true, tDelete, 0,
       nullptr, "1:uno,3:three,", "1:uno,3:three,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(C.Cached);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    if (C.Cached) {
      B->First();
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"uno");
      B->Post();
    }
    ASSERT_TRUE(B->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
    const RawByteString Third = B->GetBookmark();
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    if (C.Step == sFindNext) B->SetFilterInSQLText(u"ID = 3");
    if (C.Step == sFindNothing) B->SetFilterInSQLText(u"ID = 1");
    B->Edit();
    if (C.Step == sRevert || C.Step == sCheckChanged || C.Step == sPostRetaining)
      B->FieldByName(u"NAME")->SetAsString(u"mine");
    ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    if (C.Deleted) {
      A->Delete();
    } else {
      A->Edit();
      A->FieldByName(u"NAME")->SetAsString(u"dva");
      A->Post();
    }
    switch (C.Step) {
      case sMoveByZero: EXPECT_EQ(B->MoveBy(0), 0); break;
      case sMoveBy: EXPECT_EQ(B->MoveBy(1), 1); break;
      case sRowNum: B->SetRowNum(B->GetRowNum() + 1); break;
      case sBookmark: B->SetBookmark(Third); break;
      case sLocate: EXPECT_TRUE(B->Locate(u"ID", Variant(3), TDA_LocateOptions{})); break;
      case sLocateSame: EXPECT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{})); break;
      case sFindNext: EXPECT_TRUE(B->FindNext()); break;
      case sFindNothing: EXPECT_FALSE(B->FindNext()); break;
      case sFirst: B->First(); break;
      case sFilter:
        B->SetFilterInMemText(u"ID <> 9");
        B->SetFiltered(true);
        break;
      case sStopped:
        B->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"stay here"); });
        EXPECT_EQ(Raised([&] { B->Next(); }), "stay here");
        B->SetBeforeScroll(nullptr);
        break;
      case sRevert: B->RevertRecord(); break;
      case sRefresh:
        B->SetRefreshAction(raKeepDataPosOrRowNum);
        B->CheckBrowseMode();
        (void)B->Refresh();
        break;
      case sReopen:
        B->SetRefreshAction(raOpen);
        B->CheckBrowseMode();
        (void)B->Refresh();
        break;
      case sCheckChanged: B->CheckBrowseMode(); break;
      case sDeleteRefused:
        B->GetDeleteSQL()->SetText(u"DELETE FROM ORGS WHERE ID = :OLD_ID AND 1 / 0 = 1");
        EXPECT_NE(Raised([&] { B->Delete(); }), "(no exception)");
        B->GetDeleteSQL()->SetText(u"DELETE FROM ORGS WHERE ID = :OLD_ID");
        EXPECT_EQ(B->FieldByName(u"ID")->AsInteger(), 2);
        break;
      case sPostRetaining:
        B->PostRetaining();
        B->Post();
        break;
    }
    // No move at all (MoveBy(0)) and a move its handler stopped leave the edit going on.
    const bool EditGoesOn = C.Step == sMoveByZero || C.Step == sStopped;
    EXPECT_EQ(B->State(), EditGoesOn ? dssEdit : dssBrowse);
    switch (C.Then) {
      case tNone: break;
      case tNext: B->Next(); break;
      case tDelete:
        ASSERT_EQ(B->FieldByName(u"ID")->AsInteger(), 2);
        B->Delete();
        if (C.Cached) B->ApplyUpdates();
        break;
      case tDeleteGone:
        ASSERT_EQ(B->FieldByName(u"ID")->AsInteger(), 2);
        (void)Raised([&] { B->Delete(); });
        break;
      case tRevert:
        ASSERT_TRUE(B->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
        B->RevertRecord();
        break;
      case tApply: B->ApplyUpdates(); break;
      case tEditPost:
        ASSERT_EQ(B->FieldByName(u"ID")->AsInteger(), 2);
        B->Edit();
        B->FieldByName(u"NAME")->SetAsString(u"post");
        B->Post();
        break;
      case tEditCancel:
        ASSERT_EQ(B->FieldByName(u"ID")->AsInteger(), 2);
        B->Edit();
        B->Cancel();
        break;
    }
    if (C.Current) EXPECT_EQ(B->FieldByName(u"ID")->AsInteger(), C.Current);
    if (C.Shown) EXPECT_EQ(StringToUtf8(Text(B, u"NAME")), C.Shown);
    B->SetFilterInSQLText(u"");
    EXPECT_EQ(Listed(B), C.Listed);
    A->Close();
    A->Open();
    EXPECT_EQ(Listed(A), C.StoredRows);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A write heard during an edit of a new row, of a filtered dataset, or two writes heard before
// the edit's one end: the end takes both in, and the rows listed are those a fresh reading gives.
TEST_F(EditGuardDbTest, WritesHeardDuringAnInsertOrAFilteredEditAreTakenInAtItsEnd) {
  enum TStep { sCancel, sNext, sPrior };
  struct TCase {
    const char* What;
    bool Insert;     // the receiver appends row 5 "mine" (else it edits row 2)
    bool Changed;    // the edit changes NAME to "mine"
    bool Filtered;   // the receiver shows only rows whose NAME is not "dva"
    int Twice;       // the other dataset also (after renaming row 2 "dva") deletes row 1 (1) or
                     // renames row 3 "tri" (2)
    TStep Step;
    Integer Current;
    const char* Listed;
  };
  const TCase Cases[] = {
      {"two writes, a changed edit cancelled", false, true, false, 1, sCancel, 2,
       "2:dva,3:three,"},
      {"two writes, an unchanged edit, a move on", false, false, false, 1, sNext, 3,
       "2:dva,3:three,"},
      // Row 1 gone, the move back goes before the first row, as it does from a dataset at rest
      // on row 2 that heard the delete.
      {"two writes, an unchanged edit, a move back past a row gone", false, false, false, 1,
       sPrior, 0, "2:dva,3:three,"},
      {"an insert, a move back posts it", true, true, false, 0, sPrior, 3,
       "1:one,2:dva,3:three,5:mine,"},
      {"an insert, two writes, cancelled", true, true, false, 1, sCancel, 0,
       "2:dva,3:three,"},
      {"two writes, one to another row, a changed edit cancelled", false, true, false, 2,
       sCancel, 2, "1:one,2:dva,3:tri,"},
      {"two writes, one to another row, an unchanged edit, a move back", false, false, false, 2,
       sPrior, 1, "1:one,2:dva,3:tri,"},
      {"filtered, the row renamed out of view, cancelled", false, true, true, 0, sCancel, 3,
       "1:one,3:three,"},
      {"filtered, the row renamed out of view, a move on", false, false, true, 0, sNext, 3,
       "1:one,3:three,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    if (C.Filtered) {
      B->SetFilterInMemText(u"NAME <> \"dva\"");
      B->SetFiltered(true);
    }
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    if (C.Insert) {
      B->Append();
      B->FieldByName(u"ID")->SetAsInteger(5);
    } else {
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->Edit();
    }
    if (C.Changed) B->FieldByName(u"NAME")->SetAsString(u"mine");
    ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    A->Edit();
    A->FieldByName(u"NAME")->SetAsString(u"dva");
    A->Post();
    if (C.Twice == 1) {
      ASSERT_TRUE(A->Locate(u"ID", Variant(1), TDA_LocateOptions{}));
      A->Delete();
    } else if (C.Twice == 2) {
      ASSERT_TRUE(A->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
      A->Edit();
      A->FieldByName(u"NAME")->SetAsString(u"tri");
      A->Post();
    }
    switch (C.Step) {
      case sCancel: B->Cancel(); break;
      case sNext: B->Next(); break;
      case sPrior: B->Prior(); break;
    }
    EXPECT_EQ(B->State(), dssBrowse);
    if (C.Current) EXPECT_EQ(B->FieldByName(u"ID")->AsInteger(), C.Current);
    if (C.Step == sPrior && !C.Current) EXPECT_TRUE(B->Bof());
    EXPECT_EQ(Listed(B), C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A detail dataset editing one of its master row's rows hears a write to that row: the edit's
// end (a cancel, a move on, the master moving to another row and back) takes it in, and the
// detail still lists only its master's rows.
TEST_F(EditGuardDbTest, ADetailTakesInAWriteHeardDuringItsEditAtTheEditsEnd) {
  enum TStep { sCancel, sNext, sMasterMoves };
  for (const TStep Step : {sCancel, sNext, sMasterMoves}) {
    const bool Cancelled = Step == sCancel;
    SCOPED_TRACE(Cancelled ? "cancelled" : Step == sNext ? "a move on" : "the master moves");
    TDA_Query* A = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    A->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* M = Orgs();
    TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    D->MasterLinks()->SetText(u"ORG=ID");
    D->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
    D->SetMasterSource(NewSource(M));
    D->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(D);
    A->Open();
    M->Open();
    D->Open();
    ASSERT_EQ(Rows(D), 2);
    D->First();
    D->Edit();
    ASSERT_TRUE(A->Locate(u"ID", Variant(10), TDA_LocateOptions{}));
    A->Edit();
    A->FieldByName(u"NOTE")->SetAsString(u"heard");
    A->Post();
    if (Step == sMasterMoves) {
      M->Next();
      EXPECT_EQ(D->State(), dssBrowse);
      EXPECT_EQ(D->FieldByName(u"ID")->AsInteger(), 20);
      EXPECT_EQ(D->RecordCount(), 1);
      M->Prior();
    } else if (Cancelled) {
      D->Cancel();
    } else {
      D->Next();
    }
    EXPECT_EQ(D->State(), dssBrowse);
    EXPECT_EQ(D->FieldByName(u"ID")->AsInteger(), Step == sNext ? 11 : 10);
    std::string Listed;
    for (D->First(); !D->Eof(); D->Next())
      Listed += StringToUtf8(Text(D, u"ID")) + ":" + StringToUtf8(Text(D, u"NOTE")) + ",";
    EXPECT_EQ(Listed.substr(0, 9), "10:heard,");
    EXPECT_EQ(D->RecordCount(), 2);
    delete D;
    delete M;
    delete A;
    Tr->Rollback();
  }
}

// A new row being inserted under a key another dataset writes meanwhile: the write waits for the
// insert's end, and a cancel of the insert takes it in (the other dataset's row is listed).
TEST_F(EditGuardDbTest, AWriteUnderTheKeyOfANewRowIsHeardWhenItsInsertIsCancelled) {
  TDA_Query* A = Orgs();
  A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
  TDA_Query* B = Orgs();
  B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
  KeyById(A);
  KeyById(B);
  A->Open();
  B->Open();
  ASSERT_EQ(Rows(B), 3);
  B->Append();
  B->FieldByName(u"ID")->SetAsInteger(6);
  B->FieldByName(u"NAME")->SetAsString(u"mine");
  (void)B->GetBookmark();  // the new row's key is brought up to date, as a control reading it does
  A->Append();
  A->FieldByName(u"ID")->SetAsInteger(6);
  A->FieldByName(u"NAME")->SetAsString(u"six");
  A->Post();
  B->Cancel();
  std::string Listed;
  for (B->First(); !B->Eof(); B->Next())
    Listed += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
  EXPECT_EQ(Listed, "1:one,2:two,3:three,6:six,");
  delete A;
  delete B;
}

// A row kept for a cached change after another dataset took it away is read from the server once
// to learn it is gone; moving over it again does not ask the server each time.
TEST_F(EditGuardDbTest, AKeptRowGoneFromTheServerIsNotReadAgainAtEveryVisit) {
  TDA_Query *A = nullptr, *B = nullptr;
  ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B));
  // The first visit learns the row is gone.
  B->First();
  B->Next();
  EXPECT_EQ(Text(B, u"NAME"), u"mine");
  const auto Before = Reads(B);
  for (int i = 0; i < 3; ++i) {
    B->First();
    B->Next();
    EXPECT_EQ(Text(B, u"NAME"), u"mine");
  }
  EXPECT_EQ(Reads(B) - Before, 0u);
  // Taken back, the row leaves.
  B->RevertRecord();
  EXPECT_EQ(Rows(B), 2);
  delete A;
  delete B;
}

// A row kept for a cached change and found gone from the server is read once more when the change
// is taken back: still gone, it leaves; written again there meanwhile (by a write no dataset
// announced), it shows the server's row. Either way the rows are not read again at each visit.
TEST_F(EditGuardDbTest, AKeptRowFoundGoneIsReadOnceMoreAtItsTakeBack) {
  struct TCase {
    const char* What;
    bool RevertRow;      // taken back by the row's revert (else every change cancelled)
    bool WrittenAgain;   // row 2 is written again on the server before the take-back
    const char* Listed;  // the receiver's rows after the take-back
  };
  const TCase Cases[] = {
      {"reverted, still gone", true, false, "1:one,3:three,"},
      {"cancelled, still gone", false, false, "1:one,3:three,"},
      {"reverted, written again", true, true, "1:one,2:again,3:three,"},
      {"cancelled, written again", false, true, "1:one,2:again,3:three,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query *A = nullptr, *B = nullptr;
    ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B));
    EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
    if (C.WrittenAgain) WriteRow2Unannounced(u"again");
    // Found gone once, the kept row shows the edit and asks the server no more.
    const auto Before = Reads(B);
    EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
    EXPECT_EQ(Reads(B) - Before, 0u);
    if (C.RevertRow) {
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->RevertRecord();
    } else {
      B->CancelUpdates();
    }
    EXPECT_FALSE(B->GetUpdatesPending());
    EXPECT_EQ(Listed(B), C.Listed);
    const auto Settled = Reads(B);
    EXPECT_EQ(Listed(B), C.Listed);
    EXPECT_EQ(Reads(B) - Settled, 0u);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A row kept for a cached edit and found gone from the server, met by a step that keeps the edit:
// its edit deleted in the cache and that delete reverted, it shows the edit and still asks the
// server nothing at a visit; read again on purpose once the server holds its key again (a write
// no dataset announced), it stands on that row, shows the edit over it and is written by the
// next apply. Either way the edit stays pending until then.
TEST_F(EditGuardDbTest, AKeptRowFoundGoneKeepsItsEditThroughADeleteRevertedOrAReadThatFindsIt) {
  struct TCase {
    const char* What;
    bool DeleteReverted;  // its edit deleted in the cache, the delete reverted (else read again)
    int VisitReads;       // server reads of a walk over the rows after the step
    const char* Applied;  // what the apply raises
    const char* Stored;   // row 2's name on the server after the apply
  };
  const TCase Cases[] = {
      {"delete reverted", true, 0, "Record was not located to update", "<none>"},
      {"read again, found", false, 0, "(no exception)", "mine"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(true);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    B->Post();
    ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    A->Delete();
    const auto List = [&] {
      std::string L;
      for (B->First(); !B->Eof(); B->Next())
        L += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
      return L;
    };
    const auto Reads = [&] {
      return B->FieldsCursor()->QuickFetchGen() + B->BufferCursor()->QuickFetchGen();
    };
    EXPECT_EQ(List(), "1:one,2:mine,3:three,");  // found gone here
    if (C.DeleteReverted) {
      B->SetFilterDeletedRecords(false);
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->Delete();
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->RevertRecord();
      B->SetFilterDeletedRecords(true);
    } else {
      Statement(u"INSERT INTO ORGS (ID, NAME, NOTE) VALUES (2, 'again', 'n')");
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->InvalidateCurrentRow();
      EXPECT_EQ(Text(B, u"NOTE"), u"n");  // the server's row under the edit
    }
    EXPECT_EQ(List(), "1:one,2:mine,3:three,");
    const auto Before = Reads();
    EXPECT_EQ(List(), "1:one,2:mine,3:three,");
    EXPECT_EQ(Reads() - Before, static_cast<decltype(Before)>(C.VisitReads));
    EXPECT_TRUE(B->GetUpdatesPending());
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { B->ApplyUpdates(); })), C.Applied);
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 2"), Utf8ToString(C.Stored));
    B->CancelUpdates();
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A row kept for a cached edit and found gone from the server stays in sight when the rows are
// read again (a refresh, a close and open): the server brings nothing under its key, and out of
// sight the edit still waits, its apply fails for a row the user cannot see, and its own
// RevertRecord cannot be reached.
TEST_F(EditGuardDbTest, AKeptRowFoundGoneStaysInSightWhenTheRowsAreReadAgain) {
  for (const bool Reopen : {false, true}) {
    SCOPED_TRACE(Reopen ? "close and open" : "refresh");
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(true);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    B->Post();
    ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    A->Delete();
    const auto List = [&] {
      std::string L;
      for (B->First(); !B->Eof(); B->Next())
        L += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
      return L;
    };
    EXPECT_EQ(List(), "1:one,2:mine,3:three,");  // found gone here
    if (Reopen) {
      B->Close();
      B->Open();
    } else {
      B->Refresh();
    }
    EXPECT_TRUE(B->GetUpdatesPending());
    EXPECT_EQ(List(), "1:one,2:mine,3:three,");
    B->CancelUpdates();
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A row kept for a cached edit and found gone from the server, then read again with the rest
// (the keys, the whole rows, a close and open), in key mode and with whole rows: it stands where
// it stood (after the row before it, first when it was first, last when the row before it did not
// come again either) and counts as a row; its apply still fails, the server having no row to
// update, and the edit stays pending; its RevertRecord (the row found by a Locate) or a
// CancelUpdates takes the edit back.
TEST_F(EditGuardDbTest, AKeptRowFoundGoneKeepsItsPlaceThroughAReadUntilItsApplyOrTakeBack) {
  struct TCase {
    const char* What;
    Integer Id;          // the row kept for the edit and deleted elsewhere
    bool RowBeforeGone;  // row 1 deleted on the server too (unannounced) before the read
    const char* Listed;  // after the read
  };
  const TCase Cases[] = {
      {"in the middle", 2, false, "1:one,2:mine,3:three,"},
      {"first", 1, false, "1:mine,2:two,3:three,"},
      {"last", 3, false, "1:one,2:two,3:mine,"},
      {"its row before gone as well", 2, true, "3:three,2:mine,"},
  };
  const auto Count = [](const char* L) { return Integer(std::count(L, L + std::strlen(L), ',')); };
  enum { ByRefreshKeys, ByRefresh, ByCloseAndOpen };
  enum { ThenApply, ThenRevert, ThenCancel };
  for (const bool WholeRows : {false, true})
    for (const int Read : {ByRefreshKeys, ByRefresh, ByCloseAndOpen})
      for (const int Then : {ThenApply, ThenRevert, ThenCancel})
        for (const TCase& C : Cases) {
          SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", keys") + ", read " +
                       std::to_string(Read) + ", then " + std::to_string(Then));
          TDA_Query* A = Orgs();
          A->SetDMLCacheFlags(
              TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
          TDA_Query* B = Orgs();
          B->SetDMLCacheFlags(
              TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
          B->SetCachedUpdates(true);
          B->SetFetchWholeRows(WholeRows);
          KeyById(A);
          KeyById(B);
          A->Open();
          B->Open();
          ASSERT_TRUE(B->Locate(u"ID", Variant(C.Id), TDA_LocateOptions{}));
          B->Edit();
          B->FieldByName(u"NAME")->SetAsString(u"mine");
          B->Post();
          ASSERT_TRUE(A->Locate(u"ID", Variant(C.Id), TDA_LocateOptions{}));
          A->Delete();
          Listed(B);  // the visit that finds it gone
          if (C.RowBeforeGone) {
            Statement(u"DELETE FROM ORGS WHERE ID = 1");
          }
          if (Read == ByRefreshKeys) {
            ASSERT_TRUE(B->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
            B->RefreshKeys(B->GetBookmark());
          } else if (Read == ByRefresh) {
            B->Refresh();
          } else {
            B->Close();
            B->Open();
          }
          EXPECT_EQ(Listed(B), C.Listed);
          EXPECT_EQ(B->RecordCount(), Count(C.Listed));
          EXPECT_TRUE(B->GetUpdatesPending());
          if (Then == ThenApply) {
            EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { B->ApplyUpdates(); })),
                      "Record was not located to update");
            EXPECT_TRUE(B->GetUpdatesPending());
            EXPECT_EQ(Listed(B), C.Listed);
            EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM ORGS WHERE ID = " + IntToStr(C.Id)), u"0");
          } else {
            if (Then == ThenRevert) {
              ASSERT_TRUE(B->Locate(u"ID", Variant(C.Id), TDA_LocateOptions{}));
              EXPECT_EQ(Text(B, u"NAME"), u"mine");
              B->RevertRecord();
            } else {
              B->CancelUpdates();
            }
            EXPECT_FALSE(B->GetUpdatesPending());
            EXPECT_EQ(B->CachedEditCount(), 0);
          }
          if (B->GetUpdatesPending()) B->CancelUpdates();
          delete A;
          delete B;
          Tr->Rollback();
        }
}

// A found-gone row and a pending new row next to each other, read again: each keeps its place
// whichever of them stood first, as either does next to a server row; the new row is not sent to
// the end because the row it followed is one the list puts back itself. When the row before the
// pair is gone from the server too (deleted there unannounced), the pair goes last, in the order
// it stood.
TEST_F(EditGuardDbTest, AKeptRowFoundGoneAndAPendingNewRowNextToItKeepTheirPlaces) {
  struct TCase {
    const char* What;
    Integer InsertAt;    // the new row (ID 6) is inserted before the row with this ID
    bool RowBeforeGone;  // row 1 deleted on the server too (unannounced) before the read
    const char* Listed;
  };
  const TCase Cases[] = {
      {"the new row after the found-gone row", 3, false, "1:one,2:mine,6:new,3:three,"},
      {"the found-gone row after the new row", 2, false, "1:one,6:new,2:mine,3:three,"},
      {"the new row first, the found-gone row after it", 1, false, "6:new,1:one,2:mine,3:three,"},
      {"the new row after the found-gone row, the row before them gone", 3, true,
       "3:three,2:mine,6:new,"},
      {"the found-gone row after the new row, the row before them gone", 2, true,
       "3:three,6:new,2:mine,"},
  };
  // Listed before the read: as after it, the row before them still there.
  const auto Before = [](const TCase& C) {
    return std::string(C.RowBeforeGone ? "1:one," : "") +
           (C.RowBeforeGone ? std::string(C.Listed).substr(8) + "3:three," : C.Listed);
  };
  const auto Count = [](const char* L) { return Integer(std::count(L, L + std::strlen(L), ',')); };
  enum { ByRefreshKeys, ByRefresh, ByCloseAndOpen };
  // Filter: a filter hiding row 3 switched on while the two wait for their places after the
  // read, and off again.
  const auto Hide3 = [](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    Accept = R->ByName(u"ID")->GetAsInteger() != 3;
  };
  for (const bool Filter : {false, true})
  for (const int Read : {ByRefreshKeys, ByRefresh, ByCloseAndOpen})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + ", read " + std::to_string(Read) +
                   (Filter ? ", filter on while they wait" : ""));
      TDA_Query *A, *B;
      KeptEditDeletedElsewhere(A, B);
      Listed(B);  // the visit that finds it gone
      ASSERT_TRUE(B->Locate(u"ID", Variant(C.InsertAt), TDA_LocateOptions{}));
      B->Insert();
      B->FieldByName(u"ID")->SetAsInteger(6);
      B->FieldByName(u"NAME")->SetAsString(u"new");
      B->Post();
      ASSERT_EQ(Listed(B), Before(C));
      if (C.RowBeforeGone) Statement(u"DELETE FROM ORGS WHERE ID = 1");
      if (Read == ByRefreshKeys) {
        ASSERT_TRUE(B->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
        B->RefreshKeys(B->GetBookmark());
      } else if (Read == ByRefresh) {
        B->Refresh();
      } else {
        B->Close();
        B->Open();
      }
      if (Filter) {
        B->SetOnFilterRecord(Hide3);
        B->SetFiltered(true);
        std::string Shown = C.Listed;
        Shown.erase(Shown.find("3:three,"), 8);
        EXPECT_EQ(Listed(B), Shown);
        EXPECT_EQ(B->RecordCount(), Count(C.Listed) - 1);
        B->SetFiltered(false);
      }
      EXPECT_EQ(Listed(B), C.Listed);
      EXPECT_EQ(B->RecordCount(), Count(C.Listed));
      if (B->GetUpdatesPending()) B->CancelUpdates();
      delete A;
      delete B;
      Tr->Rollback();
    }
}

// Two kept rows found gone, one after the other, behind a pending new row: read again, the two
// keep their order after the new row, also when the row before the new one went too (the new row
// then waits for the end of the rows, and both found-gone rows with it, the second following the
// first as it followed it before). Their edits taken back, both leave at the next visit, and the
// count with them, whether the rows were read again before or not.
TEST_F(EditGuardDbTest, TwoKeptRowsFoundGoneBehindAPendingNewRowKeepTheirOrder) {
  struct TCase {
    const char* What;
    bool RowBeforeGone;  // row 1 deleted on the server too (unannounced) before the read
    const char* Listed;
  };
  const TCase Cases[] = {
      {"the row before them kept", false, "1:one,6:new,2:mine,3:mine3,4:n,"},
      {"the row before them gone", true, "4:n,6:new,2:mine,3:mine3,"},
  };
  enum { NoRead, ByRefresh, ByCloseAndOpen };
  for (const int Read : {NoRead, ByRefresh, ByCloseAndOpen})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Read == NoRead      ? ", not read again"
                                   : Read == ByRefresh ? ", Refresh"
                                                       : ", Close and Open"));
      Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (4, 'n')");
      TDA_Query *A = nullptr, *B = nullptr;
      ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2));
      ASSERT_TRUE(B->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"mine3");
      B->Post();
      ASSERT_TRUE(A->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
      A->Delete();
      ASSERT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 3"), u"<none>");
      Listed(B);  // the visit that finds them gone
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->Insert();
      B->FieldByName(u"ID")->SetAsInteger(6);
      B->FieldByName(u"NAME")->SetAsString(u"new");
      B->Post();
      ASSERT_EQ(Listed(B), "1:one,6:new,2:mine,3:mine3,4:n,");
      if (C.RowBeforeGone) Statement(u"DELETE FROM ORGS WHERE ID = 1");
      if (Read == NoRead) {
      } else if (Read == ByRefresh) {
        B->Refresh();
      } else {
        B->Close();
        B->Open();
      }
      if (Read != NoRead) {
        EXPECT_EQ(Listed(B), C.Listed);
        EXPECT_EQ(B->RecordCount(), C.RowBeforeGone ? 4 : 5);
      }
      B->CancelUpdates();
      // Row 1, gone unannounced, leaves only when the rows are read again.
      const bool OneLeft = C.RowBeforeGone && Read != NoRead;
      EXPECT_EQ(Listed(B), OneLeft ? "4:n," : "1:one,4:n,");
      EXPECT_EQ(B->RecordCount(), OneLeft ? 1 : 2);
      delete A;
      delete B;
      Tr->Rollback();
    }
}

// Kept rows found gone next to each other, their edits taken back: a walk either way meets each
// of them once more and every one leaves, with the count, however many stand in a row (the row
// that takes a leaving row's place is read at the same visit and may leave as well).
TEST_F(EditGuardDbTest, KeptRowsFoundGoneInARowAllLeaveOnceTakenBack) {
  struct TCase {
    int Gone;  // rows 2.. kept for an edit and deleted on the server
    bool Backward;
    const char* Listed;
  };
  const TCase Cases[] = {
      {2, false, "1:one,5:n,"}, {2, true, "5:n,1:one,"},
      {3, false, "1:one,5:n,"}, {3, true, "5:n,1:one,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Gone) + (C.Backward ? " gone, walked back" : " gone"));
    if (C.Gone == 3) Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (4, 'four')");
    Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (5, 'n')");
    TDA_Query *A = nullptr, *B = nullptr;
    ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2));
    for (Integer Id = 3; Id < 2 + C.Gone; ++Id) {
      ASSERT_TRUE(B->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"mine");
      B->Post();
      ASSERT_TRUE(A->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
      A->Delete();
    }
    Listed(B);  // the visit that finds them gone
    B->CancelUpdates();
    std::string L;
    if (C.Backward) {
      for (B->Last(); !B->Bof(); B->Prior())
        L += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
    } else {
      L = Listed(B);
    }
    EXPECT_EQ(L, C.Listed);
    EXPECT_EQ(B->RecordCount(), 2);
    EXPECT_EQ(Listed(B), "1:one,5:n,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// Kept rows found gone, their edits taken back, met by the buffer row (a grid painting, a row
// taken out of the buffer) rather than by the current row: the row that takes a leaving row's
// place is read at the same visit, and leaves too when the server no longer has it. Left
// listed, its read was spent and it stayed with its old values for good. A row taken out by its
// number that vanished while it was loaded is the only row that goes: the row that took its
// place is the server's. A buffer row that already stood on such a row reads it as well when it
// is loaded again: taking the edit back marked the row for a read.
TEST_F(EditGuardDbTest, KeptRowsFoundGoneMetByTheBufferRowLeave) {
  enum TStep { BufferOnto, DeleteRowBefore, DeleteTheRow };
  struct TCase {
    const char* What;
    int Gone;  // rows 2.. kept for an edit and deleted on the server
    TStep Step;
    bool Away;  // the buffer row stands on the first row first, else where the edits left it
    const char* Listed;
    Integer Count;
    const char* BufferId;  // the row the buffer row shows after a move onto them
  };
  const TCase Cases[] = {
      {"the buffer row moved onto one gone row", 1, BufferOnto, true, "1:one,3:three,5:n,", 3, "3"},
      {"the buffer row moved onto two gone rows", 2, BufferOnto, true, "1:one,5:n,", 2, "5"},
      {"the buffer row loaded again on the one gone row", 1, BufferOnto, false,
       "1:one,3:three,5:n,", 3, "3"},
      {"the row before one gone row taken out", 1, DeleteRowBefore, true, "3:three,5:n,", 2, ""},
      {"the row before two gone rows taken out", 2, DeleteRowBefore, true, "5:n,", 1, ""},
      {"a gone row taken out by its number", 1, DeleteTheRow, true, "1:one,3:three,5:n,", 3, ""},
      {"the first of two gone rows taken out by its number", 2, DeleteTheRow, true, "1:one,5:n,",
       2, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (5, 'n')");
    TDA_Query *A = nullptr, *B = nullptr;
    ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2));
    for (Integer Id = 3; Id < 2 + C.Gone; ++Id) {
      ASSERT_TRUE(B->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"mine");
      B->Post();
      ASSERT_TRUE(A->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
      A->Delete();
    }
    Listed(B);  // the visit that finds them gone
    B->CancelUpdates();
    B->Last();  // the current row stays out of the way, on row 5
    const Integer First = B->GetBofRowNum() + 1;
    if (C.Away) B->SetBufferRowNum(First);
    if (C.Step == BufferOnto) {
      B->SetBufferRowNum(First + 1);
      EXPECT_EQ(StringToUtf8(B->GetBufferFields()->ByName(u"ID")->GetAsString()), C.BufferId);
    } else {
      B->DeleteBufferRowNum(C.Step == DeleteRowBefore ? First : First + 1);
    }
    EXPECT_EQ(Listed(B), C.Listed);
    EXPECT_EQ(B->RecordCount(), C.Count);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// The same kept rows found gone, met by the buffer row, where they are the last rows (the row
// that takes a leaving row's place is then the one before it) or where the row after the first
// still holds its edit (only the first was taken back): the rows gone leave, the row still
// edited stays with the edit, and no row the server holds goes with them. A row taken out by
// its number answers true when it left, found gone as the buffer row loaded it.
TEST_F(EditGuardDbTest, KeptRowsFoundGoneAtTheEndOrBeforeAnEditMetByTheBufferRow) {
  enum TStep { BufferOnto, DeleteRowBefore, DeleteTheRow };
  struct TCase {
    const char* What;
    int Gone;  // the last rows (ID 4 - Gone .. 3) kept for an edit and deleted on the server
    bool OnlyFirstTakenBack;  // RevertRecord on the first of them, else CancelUpdates
    TStep Step;
    const char* Listed;
    Integer Count;
    const char* BufferId;  // the row the buffer row shows after the step
  };
  const TCase Cases[] = {
      {"the buffer row moved onto the one gone last row", 1, false, BufferOnto, "0:z,1:one,2:two,",
       3, "2"},
      {"the buffer row moved onto two gone last rows", 2, false, BufferOnto, "0:z,1:one,", 2,
       "1"},
      {"the one gone last row taken out by its number", 1, false, DeleteTheRow,
       "0:z,1:one,2:two,", 3, "2"},
      {"the first of two gone last rows taken out by its number", 2, false, DeleteTheRow,
       "0:z,1:one,", 2, "1"},
      {"the row before two gone last rows taken out", 2, false, DeleteRowBefore, "0:z,", 1, "0"},
      {"the buffer row moved onto a gone row before one still edited", 2, true, BufferOnto,
       "0:z,1:one,3:mine,", 3, "3"},
      {"the row before a gone row and one still edited taken out", 2, true, DeleteRowBefore,
       "0:z,3:mine,", 2, "3"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (0, 'z')");
    const Integer FirstGone = 4 - C.Gone;
    TDA_Query *A = nullptr, *B = nullptr;
    ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, FirstGone));
    for (Integer Id = FirstGone + 1; Id <= 3; ++Id) {
      ASSERT_TRUE(B->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"mine");
      B->Post();
      ASSERT_TRUE(A->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
      A->Delete();
    }
    Listed(B);  // the visit that finds them gone
    if (C.OnlyFirstTakenBack) {
      ASSERT_TRUE(B->Locate(u"ID", Variant(FirstGone), TDA_LocateOptions{}));
      B->RevertRecord();
    } else {
      B->CancelUpdates();
    }
    B->First();  // the current row stays out of the way, on row 0
    const Integer Row0 = B->GetBofRowNum() + 1;
    B->SetBufferRowNum(Row0);
    if (C.Step == BufferOnto) {
      B->SetBufferRowNum(Row0 + FirstGone);
    } else {
      EXPECT_TRUE(B->DeleteBufferRowNum(C.Step == DeleteRowBefore ? Row0 + FirstGone - 1
                                                                   : Row0 + FirstGone));
    }
    EXPECT_EQ(StringToUtf8(B->GetBufferFields()->ByName(u"ID")->GetAsString()), C.BufferId);
    EXPECT_EQ(Listed(B), C.Listed);
    EXPECT_EQ(B->RecordCount(), C.Count);
    // Only the buffer's rows went: the server holds the rows it held.
    EXPECT_EQ(StringToUtf8(Stored(u"SELECT COUNT(*) FROM ORGS")), std::to_string(4 - C.Gone));
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// The current row on kept rows found gone, their edits taken back row by row (RevertRecord,
// the move away from each refused, so that the row waits for its next read), met by the buffer
// row before the current row visits them (a grid painting the current row, the current row
// taken out by its number): they leave as when the current row finds them gone, and the current
// row goes to the row after them and shows it. Taken out from under it, the current row showed a row no longer listed, at a row
// number where another row stood.
TEST_F(EditGuardDbTest, KeptRowsFoundGoneUnderTheCurrentRowMetByTheBufferRow) {
  struct TCase {
    const char* What;
    int Gone;  // rows 2.. kept for an edit and deleted on the server
    bool TakeOut;  // DeleteBufferRowNum of the current row, else the buffer row moved onto it
    const char* Shown;  // the current row's ID after the step
    const char* Listed;
    Integer Count;
    bool Refused = false;  // the program's BeforeScroll refuses the move
  };
  const TCase Cases[] = {
      {"the buffer row loaded on the current row, gone", 1, false, "3", "1:one,3:three,5:n,", 3},
      {"the buffer row loaded on the current row and the row after it, gone", 2, false, "5",
       "1:one,5:n,", 2},
      {"the current row, gone, taken out by its number", 1, true, "3", "1:one,3:three,5:n,", 3},
      {"the current row and the row after it, gone, the first taken out by its number", 2, true,
       "5", "1:one,5:n,", 2},
      // Refused, the row stays where it is, still to be read: the next visit finds it gone.
      {"the buffer row loaded on the current row, gone, the move refused", 1, false, "2",
       "1:one,3:three,5:n,", 3, true},
      {"the current row, gone, taken out by its number, the move refused", 1, true, "2",
       "1:one,3:three,5:n,", 3, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (5, 'n')");
    TDA_Query *A = nullptr, *B = nullptr;
    ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2));
    for (Integer Id = 3; Id < 2 + C.Gone; ++Id) {
      ASSERT_TRUE(B->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"mine");
      B->Post();
      ASSERT_TRUE(A->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
      A->Delete();
    }
    Listed(B);  // the visit that finds them gone
    for (Integer Id = 1 + C.Gone; Id >= 2; --Id) {
      ASSERT_TRUE(B->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
      B->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
      EXPECT_EQ(Raised([&] { B->RevertRecord(); }), "scroll refused");
      B->SetBeforeScroll(nullptr);
    }
    ASSERT_EQ(StringToUtf8(Text(B, u"ID")), "2");
    const Integer Row = B->GetRowNum();
    int Before = 0, After = 0;
    B->SetBeforeScroll([&](TDA_Dataset*) {
      ++Before;
      if (C.Refused) throw Exception(u"scroll refused");
    });
    B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
    const std::string Error = Raised([&] {
      if (C.TakeOut)
        EXPECT_TRUE(B->DeleteBufferRowNum(Row));
      else
        B->SetBufferRowNum(Row);
    });
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    EXPECT_EQ(Error, C.Refused ? "scroll refused" : "(no exception)");
    EXPECT_EQ(StringToUtf8(Text(B, u"ID")), C.Shown);
    EXPECT_EQ(Before, 1);  // one move for the program, however many rows left
    EXPECT_EQ(After, C.Refused ? 0 : 1);
    EXPECT_EQ(B->GetRowNum(), Row);
    EXPECT_EQ(Listed(B), C.Listed);
    EXPECT_EQ(B->RecordCount(), C.Count);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A kept row found gone, its edit taken back, met by the buffer row where the row after it is
// one the record filter hides: the buffer row goes on past the hidden row to the next row shown,
// as it does when a row it stands on is taken out by its number. Left on the hidden row, a grid
// painting the buffer row drew a row the filter keeps out of view.
TEST_F(EditGuardDbTest, AKeptRowFoundGoneBeforeAHiddenRowLeavesTheBufferRowOnAShownRow) {
  struct TCase {
    const char* What;
    bool TakeOut;  // DeleteBufferRowNum of the gone row, else the buffer row moved onto it
  };
  const TCase Cases[] = {
      {"the buffer row moved onto the gone row", false},
      {"the gone row taken out by its number", true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (5, 'n')");
    TDA_Query *A = nullptr, *B = nullptr;
    ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2));
    B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      TDA_Column* Id = nullptr;
      R->GetByName(u"ID", Id);
      Accept = !Id || Id->GetAsInteger() != 3;
    });
    B->SetFiltered(true);
    Listed(B);  // the visit that finds row 2 gone
    B->CancelUpdates();
    B->Last();  // the current row stays out of the way, on row 5
    const Integer First = B->GetBofRowNum() + 1;
    B->SetBufferRowNum(First);
    if (C.TakeOut)
      EXPECT_TRUE(B->DeleteBufferRowNum(First + 1));
    else
      B->SetBufferRowNum(First + 1);
    EXPECT_EQ(StringToUtf8(B->GetBufferFields()->ByName(u"ID")->GetAsString()), "5");
    EXPECT_EQ(B->GetBufferRowNum(), First + 1);
    EXPECT_EQ(StringToUtf8(Text(B, u"ID")), "5");
    EXPECT_EQ(Listed(B), "1:one,5:n,");
    EXPECT_EQ(B->RecordCount(), 2);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// The current row taken out by its number while the program's BeforeScroll handler takes back
// the row's kept edit (the server no longer has the row) and moves the buffer row elsewhere (a
// grid painting): the row leaves once, with one pair of scroll events, and the answer says it
// went. Put back on it by a load, the buffer row found it gone and ran the move's events a
// second time inside the first, and the answer said no row went.
TEST_F(EditGuardDbTest, TheCurrentRowTakenOutWhileItsBeforeScrollTakesBackItsGoneEdit) {
  TDA_Query *A = nullptr, *B = nullptr;
  ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2));
  Listed(B);  // the visit that finds row 2 gone
  ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
  const Integer Row = B->GetRowNum();
  const Integer First = B->GetBofRowNum() + 1;
  int Before = 0, After = 0;
  B->SetBeforeScroll([&](TDA_Dataset*) {
    if (Before++ != 0) return;
    B->RevertRecord();
    B->SetBufferRowNum(First);
  });
  B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
  EXPECT_TRUE(B->DeleteBufferRowNum(Row));
  B->SetBeforeScroll(nullptr);
  B->SetAfterScroll(nullptr);
  EXPECT_EQ(Before, 1);
  EXPECT_EQ(After, 1);
  EXPECT_EQ(StringToUtf8(Text(B, u"ID")), "3");
  EXPECT_EQ(B->GetRowNum(), Row);
  EXPECT_EQ(Listed(B), "1:one,3:three,");
  EXPECT_EQ(B->RecordCount(), 2);
  delete A;
  delete B;
}

// A row another dataset wrote and announced is marked for a read where the buffer row already
// stands on it: loaded again there (a grid painting it), the buffer row reads it and shows the
// server's values, not the ones it loaded before the write.
TEST_F(EditGuardDbTest, ABufferRowAlreadyOnARowWrittenElsewhereReadsItAgain) {
  TDA_Query* A = Orgs();
  A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
  TDA_Query* B = Orgs();
  B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
  KeyById(A);
  KeyById(B);
  A->Open();
  B->Open();
  B->Last();  // the current row stays out of the way, on row 3
  const Integer Row2 = B->GetBofRowNum() + 2;
  B->SetBufferRowNum(Row2);
  ASSERT_EQ(StringToUtf8(B->GetBufferFields()->ByName(u"NAME")->GetAsString()), "two");
  ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
  A->Edit();
  A->FieldByName(u"NAME")->SetAsString(u"written");
  A->Post();
  B->SetBufferRowNum(Row2);
  EXPECT_EQ(StringToUtf8(B->GetBufferFields()->ByName(u"NAME")->GetAsString()), "written");
  EXPECT_EQ(StringToUtf8(Text(B, u"ID")), "3");
  delete A;
  delete B;
}

// A row kept for a cached edit and found gone from the server, the rows then read again from the
// top while only the first of them are fetched: it waits, parked, for the row after it. Every step
// that names it or its place (its key, a bookmark taken before the read, a row number, a move, a
// count) finds it there, with the edited values, as the steps find a waiting pending new row.
TEST_F(EditGuardDbTest, AKeptRowFoundGoneWaitingForItsPlaceIsReachedByEveryStep) {
  const std::string InPlace = Ids(1, 40);
  struct TCase {
    const char* What;
    std::function<std::string(TDA_Query*, const RawByteString&)> Step;  // what the step shows
    std::string Expected;
  };
  const auto Cur = [](TDA_Query* B) { return StringToUtf8(Text(B, u"ID")); };
  const auto Row = [](TDA_Query* B) {
    return StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME"));
  };
  const auto Walk = [&](TDA_Query* B) {
    std::string L;
    for (B->First(); !B->Eof(); B->Next()) L += Cur(B) + ",";
    return L;
  };
  const TCase Cases[] = {
      {"the record count", [](TDA_Query* B, auto&) { return std::to_string(B->RecordCount()); },
       "40"},
      {"a Locate",
       [&](TDA_Query* B, auto&) {
         const bool F = B->Locate(u"ID", Variant(10), TDA_LocateOptions{});
         std::string S = (F ? "found " : "missed ") + Row(B) + " at " +
                         std::to_string(B->RowNum());
         B->Next();
         return S + ", then " + Cur(B);
       },
       "found 10:mine at 10, then 11"},
      {"a bookmark taken before the read",
       [&](TDA_Query* B, const RawByteString& Bm) {
         const Variant Looked = B->Lookup(Bm, u"NAME");
         B->SetBookmark(Bm);
         std::string S = "looked up " + StringToUtf8(VarToStr(Looked)) + ", " + Row(B) + " at " +
                         std::to_string(B->RowNum());
         B->Prior();
         return S + ", before it " + Cur(B);
       },
       "looked up mine, 10:mine at 10, before it 9"},
      {"a Lookup by the key",
       [&](TDA_Query* B, auto&) {
         return StringToUtf8(VarToStr(B->Lookup(u"ID", Variant(10), u"NAME")));
       },
       "mine"},
      {"a key seek",
       [&](TDA_Query* B, auto&) {
         B->KeyFieldByName(u"ID")->SetAsInteger(10);
         const bool F = B->LookupKeyForFields(true);
         std::string S = (F ? "found " : "missed ") + Row(B);
         B->Next();
         return S + ", then " + Cur(B);
       },
       "found 10:mine, then 11"},
      {"a row number set",
       [&](TDA_Query* B, auto&) {
         B->SetRowNum(10);
         std::string S = Row(B);
         B->SetRowNum(11);
         return S + "," + Cur(B);
       },
       "10:mine,11"},
      {"a walk by MoveBy",
       [&](TDA_Query* B, auto&) {
         B->First();
         std::string S;
         for (Integer i = 0; i < 20 && !B->Eof(); ++i) {
           S += Cur(B) + ",";
           B->MoveBy(3);
         }
         return S;
       },
       "1,4,7,10,13,16,19,22,25,28,31,34,37,40,"},
      {"a filter hiding the row after it, then a walk by MoveBy and the count",
       [&](TDA_Query* B, auto&) {
         B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           Accept = R->ByName(u"ID")->GetAsInteger() != 11;
         });
         B->SetFiltered(true);
         B->First();
         std::string S;
         for (Integer i = 0; i < 20 && !B->Eof(); ++i) {
           S += Cur(B) + ",";
           B->MoveBy(3);
         }
         return S + " " + std::to_string(B->RecordCount());
       },
       "1,4,7,10,14,17,20,23,26,29,32,35,38, 39"},
      {"Last, then back to the top",
       [&](TDA_Query* B, auto&) {
         std::string L;
         for (B->Last(); !B->Bof(); B->Prior()) L = Cur(B) + "," + L;
         return L;
       },
       InPlace},
      {"a filter hiding it, then its key and its bookmark",
       [&](TDA_Query* B, const RawByteString& Bm) {
         B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           Accept = R->ByName(u"NAME")->GetAsString() != u"mine";
         });
         B->SetFiltered(true);
         std::string S = B->Locate(u"ID", Variant(10), TDA_LocateOptions{}) ? "found" : "missed";
         // Refused or not, the bookmark must not show the hidden row.
         (void)Raised([&] { B->SetBookmark(Bm); });
         S += Text(B, u"NAME") == u"mine" ? ", the bookmark shows it" : ", not shown";
         return S + " " + Walk(B);
       },
       "missed, not shown " + Ids(1, 9) + Ids(11, 40)},
      {"the cancel",
       [&](TDA_Query* B, auto&) {
         B->CancelUpdates();
         return Walk(B) + " " + std::to_string(B->RecordCount());
       },
       Ids(1, 9) + Ids(11, 40) + " 39"},
  };
  enum { ByRefreshKeys, ByRefresh };
  for (const int Read : {ByRefreshKeys, ByRefresh})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Read == ByRefresh ? ", Refresh" : ", RefreshKeys"));
      for (Integer Id = 4; Id <= 40; ++Id)
        Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (" + IntToStr(Id) + u", 'n')");
      TDA_Query *A = nullptr, *B = nullptr;
      ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 10));
      Listed(B);  // the visit that finds it gone
      ASSERT_TRUE(B->Locate(u"ID", Variant(10), TDA_LocateOptions{}));
      const RawByteString Bm = B->GetBookmark();
      B->First();
      if (Read == ByRefresh)
        B->Refresh();
      else
        B->RefreshKeys(B->GetBookmark());
      // A step that raises shows what it raised, and the cases after it still run.
      std::string Got;
      const std::string Error = Raised([&] { Got = C.Step(B, Bm); });
      EXPECT_EQ(Error == "(no exception)" ? Got : "raised " + Error, C.Expected);
      if (B->GetUpdatesPending()) B->CancelUpdates();
      delete A;
      delete B;
      Tr->Rollback();
    }
}

// A row kept for a cached edit and found gone from the server, its edit taken back (its
// RevertRecord, or CancelUpdates), leaves at the next visit, which finds it gone once more, and
// the rows counted leave with it, whether the rows were read again before or not. A walk meets
// each row left once and then its end: as the last row of a walk forward (or the first of one
// backward) the row that left sent the current row back to the row the step started from, and
// the walk listed that row twice. A visit by row number lands on the row after it (before it at
// the end), showing that row's values. A count asked for while it waited went on counting it.
// The current row's revert is such a visit: the current row shows that row already.
TEST_F(EditGuardDbTest, AKeptRowFoundGoneLeavesListAndCountAtTheVisitAfterItsTakeBack) {
  struct TCase {
    const char* What;
    Integer Id;        // the row kept for the edit and deleted elsewhere
    bool RevertRow;    // taken back by the row's revert (else every change cancelled)
    bool Refreshed;    // the rows read again before the take-back
    const char* Left;  // the receiver's rows after the take-back
    const char* Shown; // the row a visit by the gone row's number shows
  };
  const TCase Cases[] = {
      {"first, reverted", 1, true, false, "2:two,3:three,", "2:two"},
      {"first, cancelled", 1, false, false, "2:two,3:three,", "2:two"},
      {"in the middle, reverted", 2, true, false, "1:one,3:three,", "3:three"},
      {"in the middle, cancelled", 2, false, false, "1:one,3:three,", "3:three"},
      {"last, reverted", 3, true, false, "1:one,2:two,", "2:two"},
      {"last, cancelled", 3, false, false, "1:one,2:two,", "2:two"},
      {"first, refreshed, cancelled", 1, false, true, "2:two,3:three,", "2:two"},
      {"in the middle, refreshed, reverted", 2, true, true, "1:one,3:three,", "3:three"},
      {"last, refreshed, cancelled", 3, false, true, "1:one,2:two,", "2:two"},
  };
  // vFilter: a filter that hides nothing switched on, which asks about every row.
  enum TVisit { vWalkForward, vWalkBackward, vRowNumber, vFilter };
  // The rows as "ID:NAME," each, last to first.
  const auto ListedBackward = [](TDA_Dataset* D) {
    std::string L;
    for (D->Last(); !D->Bof(); D->Prior())
      L = StringToUtf8(Text(D, u"ID")) + ":" + StringToUtf8(Text(D, u"NAME")) + "," + L;
    return L;
  };
  for (const bool WholeRows : {false, true})
    for (const TVisit Visit : {vWalkForward, vWalkBackward, vRowNumber, vFilter})
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", keys") +
                     (Visit == vWalkForward    ? ", walked forward"
                      : Visit == vWalkBackward ? ", walked backward"
                      : Visit == vFilter       ? ", visited by the filter"
                                               : ", visited by row number"));
        TDA_Query *A = nullptr, *B = nullptr;
        ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, C.Id, WholeRows));
        Listed(B);  // the visit that finds it gone
        if (C.Refreshed) B->Refresh();
        EXPECT_EQ(B->RecordCount(), 3);  // counted while it waits
        if (C.RevertRow) {
          ASSERT_TRUE(B->Locate(u"ID", Variant(C.Id), TDA_LocateOptions{}));
          B->RevertRecord();
        } else {
          B->CancelUpdates();
        }
        if (Visit == vWalkForward) {
          EXPECT_EQ(Listed(B), C.Left);
        } else if (Visit == vWalkBackward) {
          EXPECT_EQ(ListedBackward(B), C.Left);
        } else if (Visit == vFilter) {
          B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row*, bool& Accept) { Accept = true; });
          B->SetFiltered(true);
        } else {
          if (!C.RevertRow) B->SetRowNum(B->GetBofRowNum() + C.Id);
          EXPECT_EQ(StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")), C.Shown);
          EXPECT_FALSE(B->Eof());
          EXPECT_FALSE(B->Bof());
        }
        EXPECT_EQ(B->RecordCount(), 2);
        EXPECT_EQ(Listed(B), C.Left);
        delete A;
        delete B;
        Tr->Rollback();
      }
}

// A row kept for a cached edit and found gone from the server, hidden by the filter when the rows
// are read again: hidden, it is not counted; the filter switched off, it is listed in its place
// and counted again, its edit still pending.
TEST_F(EditGuardDbTest, AKeptRowFoundGoneHiddenByTheFilterThroughAReadIsCountedOnlyWhenShown) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    TDA_Query *A = nullptr, *B = nullptr;
    ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2, WholeRows));
    Listed(B);  // the visit that finds it gone
    B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"NAME")->GetAsString() != u"mine";
    });
    B->SetFiltered(true);
    B->Refresh();
    EXPECT_EQ(Listed(B), "1:one,3:three,");
    EXPECT_EQ(B->RecordCount(), 2);
    B->SetFiltered(false);
    EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
    EXPECT_EQ(B->RecordCount(), 3);
    EXPECT_TRUE(B->GetUpdatesPending());
    B->CancelUpdates();
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A move by more than one row onto a row kept for a cached edit, found gone and its edit taken
// back: the row leaves at that visit, and the move ends as one past the rows left does, with the
// end it ran into reached (as a single step onto it does); a step back from there is on the row
// next to the one that left. Short of the end, the current row stood on that row, and a walk by
// such moves met the end only at its next move.
TEST_F(EditGuardDbTest, AMoveOfSeveralRowsOntoAKeptRowThatLeavesEndsAtTheEndItRanInto) {
  struct TCase {
    const char* What;
    Integer Id;  // the row kept for the edit and deleted elsewhere
    Integer By;  // the move, from the other end
    const char* Back;  // the row a step back from the end shows
  };
  const TCase Cases[] = {
      {"last, from the first row", 3, 2, "2:two"},
      {"first, from the last row", 1, -2, "2:two"},
  };
  for (const bool WholeRows : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query *A = nullptr, *B = nullptr;
      ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, C.Id, WholeRows));
      Listed(B);  // the visit that finds it gone
      B->CancelUpdates();
      if (C.By > 0)
        B->First();
      else
        B->Last();
      B->MoveBy(C.By);
      EXPECT_TRUE(C.By > 0 ? B->Eof() : B->Bof());
      B->MoveBy(C.By > 0 ? -1 : 1);
      EXPECT_EQ(StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")), C.Back);
      EXPECT_EQ(B->RecordCount(), 2);
      delete A;
      delete B;
      Tr->Rollback();
    }
}

// The same, with a filter on that hides the row before the one leaving, over six rows: the rows
// shown are 1 2 3 5 6 until row 5 is visited, 1 2 3 6 after. A move by one, two or many rows
// from either end or from the rows around the two lands on the row it counts to; landed on row 5
// it goes on past it as a single step does, and answers the rows it moved over the rows shown
// after it left (a step back onto it answers one row, as a step forward does). A jump over row 5
// does not visit it: it counts there until a move lands on it. Once it left, the count is four.
TEST_F(EditGuardDbTest, AMoveOverAKeptRowThatLeavesAndARowTheFilterHidesLandsOnTheRowItCounts) {
  enum TFrom { fFirst, fLast, fRow3, fRow6 };
  struct TCase {
    TFrom From;
    Integer By;
    const char* Ends;  // the row shown, the answer, the ends reached, the row a step back shows
  };
  const TCase Cases[] = {
      {fFirst, 0, "1 by 0, back 2"},          {fFirst, 1, "2 by 1, back 1"},
      {fFirst, 2, "3 by 2, back 2"},          {fFirst, 3, "6 by 3, back 3"},
      {fFirst, 4, "6 by 4, back 3"},          {fFirst, 100, " by 4 eof, back 6"},
      {fRow3, 1, "6 by 1, back 3"},           {fRow3, 2, "6 by 2, back 3"},
      {fRow3, -1, "2 by -1, back 3"},         {fRow3, -2, "1 by -2, back 2"},
      {fRow6, 1, " by 0 eof, back 6"},        {fRow6, -1, "3 by -1, back 6"},
      {fRow6, -2, "3 by -2, back 6"},         {fRow6, -3, "2 by -3, back 3"},
      {fLast, -1, "3 by -1, back 6"},         {fLast, -2, "3 by -2, back 6"},
      {fLast, -4, "1 by -4, back 2"},         {fLast, -100, " by -4 bof, back 1"},
  };
  const auto Hide4 = [](TDA_Dataset*, TDA_Row* R, bool& Accept) {
    Accept = R->ByName(u"ID")->GetAsInteger() != 4;
  };
  const auto Move = [](TDA_Query* D, TFrom From, Integer By) {
    if (From == fFirst) D->First();
    if (From == fLast) D->Last();
    if (From == fRow3 || From == fRow6)
      EXPECT_TRUE(D->Locate(u"ID", Variant(From == fRow3 ? 3 : 6), TDA_LocateOptions{}));
    const Integer Moved = D->MoveBy(By);
    std::string S = StringToUtf8(Text(D, u"ID")) + " by " + std::to_string(Moved) +
                    (D->Eof() ? " eof" : "") + (D->Bof() ? " bof" : "");
    D->MoveBy(By >= 0 ? -1 : 1);
    if (By == 0) D->MoveBy(2);
    return S + ", back " + StringToUtf8(Text(D, u"ID"));
  };
  for (const bool WholeRows : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string("from ") +
                   (C.From == fFirst  ? "the first row"
                    : C.From == fLast ? "the last row"
                    : C.From == fRow3 ? "row 3"
                                      : "row 6") +
                   " by " + std::to_string(C.By) + (WholeRows ? ", whole rows" : ", keys"));
      Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (4, 'four')");
      Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (5, 'five')");
      Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (6, 'six')");
      TDA_Query *A = nullptr, *B = nullptr;
      ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 5, WholeRows));
      Listed(B);  // the visit that finds it gone
      B->SetOnFilterRecord(Hide4);
      B->SetFiltered(true);
      EXPECT_EQ(Listed(B), "1:one,2:two,3:three,5:mine,6:six,");
      EXPECT_EQ(B->RecordCount(), 5);  // counted while it waits, the hidden row not
      B->CancelUpdates();
      EXPECT_EQ(Move(B, C.From, C.By), C.Ends);
      EXPECT_EQ(Listed(B), "1:one,2:two,3:three,6:six,");
      EXPECT_EQ(B->RecordCount(), 4);
      delete A;
      delete B;
      Tr->Rollback();
    }
}

// A row whose edit is applied in the open transaction, read again after a statement of that
// transaction deleted it. With nothing of it waiting the server's answer stands and the row leaves
// at once. A change posted since the apply keeps it, as a pending edit of a row found gone keeps
// any row (shown from the cache, its apply failing until the user takes it back): dropped, the
// user's later change went with it unasked. Taken back, nothing of it waits any more, and the row
// is read once more and leaves; kept marked gone, it was listed on after the commit though the
// server no longer held it.
TEST_F(EditGuardDbTest, AnAppliedRowFoundGoneIsKeptOnlyWhileALaterChangeWaits) {
  struct TCase {
    const char* What;
    bool ChangedAgain;     // edited again after the apply
    bool Reverted;         // that later edit taken back once the row was found gone
    const char* Read;      // the rows after the read that finds row 2 gone
    const char* Reverts;   // the rows after the take-back (when there is one)
    const char* Listed;    // the rows after the commit
    bool Pending;          // a change still waits after the commit
  };
  const TCase Cases[] = {
      {"applied edit alone", false, false, "1:one,3:three,", "", "1:one,3:three,", false},
      {"edited again, kept", true, false, "1:one,2:later,3:three,", "", "1:one,2:later,3:three,",
       true},
      {"edited again, taken back", true, true, "1:one,2:later,3:three,", "1:one,3:three,",
       "1:one,3:three,", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* B = Orgs();
    B->SetCachedUpdates(true);
    KeyById(B);
    B->Open();
    const auto List = [&] {
      std::string L;
      for (B->First(); !B->Eof(); B->Next())
        L += StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")) + ",";
      return L;
    };
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    B->Post();
    B->ApplyUpdates();
    if (C.ChangedAgain) {
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"later");
      B->Post();
    }
    Statement(u"DELETE FROM ORGS WHERE ID = 2");
    B->InvalidateCurrentRow();
    EXPECT_EQ(List(), C.Read);
    if (C.Reverted && B->Locate(u"ID", Variant(2), TDA_LocateOptions{})) {
      B->RevertRecord();
      EXPECT_EQ(List(), C.Reverts);
    }
    Tr->Commit();
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 2"), u"<none>");
    if (*C.Listed) EXPECT_EQ(List(), C.Listed);
    EXPECT_EQ(B->GetUpdatesPending(), C.Pending);
    B->CancelUpdates();
    delete B;
    if (Tr->Started()) Tr->Rollback();
    Statement(u"INSERT INTO ORGS (ID, NAME, NOTE) VALUES (2, 'two', 'b')");
    Tr->Commit();
  }
}

// A new row the user posted into the cache keeps its place among the rows when the keys are read
// again (asked for, or after an edit heard by a receiver whose SELECT has a condition): it stays
// where it was added, not at the head of the list.
TEST_F(EditGuardDbTest, APendingNewRowKeepsItsPlaceWhenTheKeysAreReadAgain) {
  struct TCase {
    const char* What;
    bool Heard;      // the keys are read again for an edit heard from elsewhere (else asked)
    Integer Before;  // the row is inserted before the row with this ID (0: appended)
    const char* Listed;
  };
  const TCase Cases[] = {
      {"appended, keys read again", false, 0, "1,2,3,6,"},
      {"inserted at row 2, keys read again", false, 2, "1,6,2,3,"},
      {"inserted at row 1, keys read again", false, 1, "6,1,2,3,"},
      {"appended, an edit heard", true, 0, "1,2,3,6,"},
      {"inserted at row 2, an edit heard", true, 2, "1,6,2,3,"},
      {"inserted at row 1, an edit heard", true, 1, "6,1,2,3,"},
  };
  for (const bool WholeRows : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* A = Orgs();
      A->SetDMLCacheFlags(
          TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
      TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS WHERE NAME <> 'six' ORDER BY ID");
      B->GetInsertSQL()->SetText(u"INSERT INTO ORGS (ID, NAME) VALUES (:ID, :NAME)");
      B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
      B->SetCachedUpdates(true);
      B->SetFetchWholeRows(WholeRows);
      KeyById(A);
      KeyById(B);
      A->Open();
      B->Open();
      if (C.Before) {
        ASSERT_TRUE(B->Locate(u"ID", Variant(C.Before), TDA_LocateOptions{}));
        B->Insert();
      } else {
        B->Append();
      }
      B->FieldByName(u"ID")->SetAsInteger(6);
      B->FieldByName(u"NAME")->SetAsString(u"new");
      B->Post();
      if (C.Heard) {
        ASSERT_TRUE(A->Locate(u"ID", Variant(3), TDA_LocateOptions{}));
        A->Edit();
        A->FieldByName(u"NAME")->SetAsString(u"tri");
        A->Post();
      } else {
        B->RefreshKeys(B->GetBookmark());
      }
      std::string Listed;
      for (B->First(); !B->Eof(); B->Next()) Listed += StringToUtf8(Text(B, u"ID")) + ",";
      EXPECT_EQ(Listed, C.Listed);
      EXPECT_EQ(B->RecordCount(), 4);
      // Its place in the list changes nothing of what is written: the new row is still pending
      // and is inserted once.
      EXPECT_TRUE(B->GetUpdatesPending());
      B->ApplyUpdates();
      EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 6"), u"new");
      if (B->GetUpdatesPending()) B->CancelUpdates();
      delete A;
      delete B;
      Tr->Rollback();
    }
}

// Pending new rows keep their places through every way the rows are read again: two in a row stay
// together, a row whose row before is gone on the server goes last, and one at the top stays
// first. Where a row stands changes nothing of what the apply writes, the cancel or the revert
// takes back, or the record count.
TEST_F(EditGuardDbTest, PendingNewRowsKeepTheirPlacesThroughEveryReadAgain) {
  struct TCase {
    const char* What;
    Integer Before6, Before7;  // each new row goes in before the row with this ID (0: appended;
                               // no row 7 when Before7 is -1)
    bool Gone;                 // row 2 is deleted on the server (unannounced) before the read
    const char* Listed;        // after the read
  };
  const TCase Cases[] = {
      {"two appended", 0, 0, false, "1,2,3,6,7,"},
      {"two in a row, inserted at row 2", 2, 2, false, "1,6,7,2,3,"},
      {"two in a row at the top", 1, 1, false, "6,7,1,2,3,"},
      {"one at the top, one after row 2", 1, 3, false, "6,1,2,7,3,"},
      {"after a row gone on the server", 3, -1, true, "1,3,6,"},
      {"two in a row after a row gone", 3, 3, true, "1,3,6,7,"},
      // The row whose row before is gone and the row appended at the end both wait for the end
      // of the rows, and come in the order they stood.
      {"after a row gone, and one appended", 3, 0, true, "1,3,6,7,"},
  };
  enum { ByRefreshKeys, ByRefresh, ByCloseAndOpen };
  enum { ThenApply, ThenCancel, ThenRevert };
  for (const bool WholeRows : {false, true})
    for (const int Read : {ByRefreshKeys, ByRefresh, ByCloseAndOpen})
      for (const int Then : {ThenApply, ThenCancel, ThenRevert})
        for (const TCase& C : Cases) {
          SCOPED_TRACE(std::string(C.What) + (WholeRows ? ", whole rows" : ", keys") + ", read " +
                       std::to_string(Read) + ", then " + std::to_string(Then));
          TDA_Query* B = Orgs();
          B->SetCachedUpdates(true);
          B->SetFetchWholeRows(WholeRows);
          KeyById(B);
          B->Open();
          const auto Add = [&](Integer Before, Integer Id) {
            if (Before) {
              ASSERT_TRUE(B->Locate(u"ID", Variant(Before), TDA_LocateOptions{}));
              B->Insert();
            } else {
              B->Append();
            }
            B->FieldByName(u"ID")->SetAsInteger(Id);
            B->FieldByName(u"NAME")->SetAsString(u"new" + IntToStr(Id));
            B->Post();
          };
          Add(C.Before6, 6);
          if (C.Before7 >= 0) Add(C.Before7, 7);
          const int Added = C.Before7 >= 0 ? 2 : 1;
          if (C.Gone) {
            Statement(u"DELETE FROM ORGS WHERE ID = 2");
          }
          const int Server = C.Gone ? 2 : 3;
          if (Read == ByRefreshKeys) {
            B->RefreshKeys(B->GetBookmark());
          } else if (Read == ByRefresh) {
            B->Refresh();
          } else {
            B->Close();
            B->Open();
          }
          const auto Listed = [&] {
            std::string L;
            for (B->First(); !B->Eof(); B->Next()) L += StringToUtf8(Text(B, u"ID")) + ",";
            return L;
          };
          EXPECT_EQ(Listed(), C.Listed);
          EXPECT_EQ(B->RecordCount(), Server + Added);
          EXPECT_EQ(B->CachedInsertCount(), Added);
          if (Then == ThenApply) {
            B->ApplyUpdates();
            EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM ORGS"), IntToStr(Server + Added));
            EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 6"), u"new6");
            if (Added == 2) EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 7"), u"new7");
            EXPECT_EQ(B->RecordCount(), Server + Added);
          } else if (Then == ThenCancel) {
            B->CancelUpdates();
            EXPECT_EQ(Listed(), C.Gone ? "1,3," : "1,2,3,");
            EXPECT_EQ(B->RecordCount(), Server);
            EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM ORGS"), IntToStr(Server));
          } else {
            ASSERT_TRUE(B->Locate(u"ID", Variant(6), TDA_LocateOptions{}));
            B->RevertRecord();
            std::string Rest = C.Listed;
            Rest.erase(Rest.find("6,"), 2);
            EXPECT_EQ(Listed(), Rest);
            EXPECT_EQ(B->RecordCount(), Server + Added - 1);
            EXPECT_EQ(B->CachedInsertCount(), Added - 1);
          }
          if (B->GetUpdatesPending()) B->CancelUpdates();
          delete B;
          Tr->Rollback();
        }
}

// A pending new row waits, after the rows are read again from the top, for the fetch to bring the
// row it followed; with more rows than the first fetch reads, that row is still on the server when
// the user goes on. Every way of reaching rows finds it where it stood (after row 9) or, where the
// read no longer starts at the top, at the end; the count, the apply, the cancel and a delete of
// it are as without the read.
TEST_F(EditGuardDbTest, APendingNewRowWaitingForItsPlaceIsReachedByEveryStep) {
  const std::string InPlace = Ids(1, 9) + "100," + Ids(10, 40);
  struct TCase {
    const char* What;
    std::function<std::string(TDA_Query*, const RawByteString&)> Step;  // what the step shows
    std::string Expected;
  };
  const auto Cur = [](TDA_Query* B) { return StringToUtf8(Text(B, u"ID")); };
  const auto Walk = [&](TDA_Query* B) {
    std::string L;
    for (B->First(); !B->Eof(); B->Next()) L += Cur(B) + ",";
    return L;
  };
  const TCase Cases[] = {
      {"the record count", [](TDA_Query* B, auto&) { return std::to_string(B->RecordCount()); },
       "41"},
      {"a Locate",
       [&](TDA_Query* B, auto&) {
         const bool F = B->Locate(u"ID", Variant(100), TDA_LocateOptions{});
         std::string S = (F ? "found " : "missed ") + Cur(B) + " at " +
                         std::to_string(B->RowNum());
         B->Next();
         return S + ", then " + Cur(B);
       },
       "found 100 at 10, then 10"},
      {"a bookmark taken before the read",
       [&](TDA_Query* B, const RawByteString& Bm) {
         B->SetBookmark(Bm);
         std::string S = Cur(B) + " at " + std::to_string(B->RowNum());
         B->Prior();
         return S + ", before it " + Cur(B);
       },
       "100 at 10, before it 9"},
      {"a key seek",
       [&](TDA_Query* B, auto&) {
         B->KeyFieldByName(u"ID")->SetAsInteger(100);
         const bool F = B->LookupKeyForFields(true);
         std::string S = (F ? "found " : "missed ") + Cur(B);
         B->Next();
         return S + ", then " + Cur(B);
       },
       "found 100, then 10"},
      {"a row number set",
       [&](TDA_Query* B, auto&) {
         B->SetRowNum(10);
         std::string S = Cur(B);
         B->SetRowNum(11);
         return S + "," + Cur(B);
       },
       "100,10"},
      {"a walk by MoveBy",
       [&](TDA_Query* B, auto&) {
         B->First();
         std::string S;
         for (Integer i = 0; i < 20 && !B->Eof(); ++i) {
           S += Cur(B) + ",";
           B->MoveBy(3);
         }
         return S;
       },
       "1,4,7,100,12,15,18,21,24,27,30,33,36,39,"},
      {"Last, then back to the top",
       [&](TDA_Query* B, auto&) {
         std::string L;
         for (B->Last(); !B->Bof(); B->Prior()) L = Cur(B) + "," + L;
         return L;
       },
       InPlace},
      {"the filter changed",
       [&](TDA_Query* B, auto&) {
         B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           Accept = R->ByName(u"ID")->GetAsInteger() != 5;
         });
         B->SetFiltered(true);
         return Walk(B);
       },
       Ids(1, 4) + Ids(6, 9) + "100," + Ids(10, 40)},
      {"a filter hiding it",
       [&](TDA_Query* B, auto&) {
         B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           Accept = R->ByName(u"ID")->GetAsInteger() != 100;
         });
         B->SetFiltered(true);
         return Walk(B);
       },
       Ids(1, 40)},
      {"a filter hiding the row it followed",
       [&](TDA_Query* B, auto&) {
         B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           Accept = R->ByName(u"ID")->GetAsInteger() != 9;
         });
         B->SetFiltered(true);
         std::string S = Walk(B);
         B->SetFiltered(false);
         return S + " " + Walk(B);
       },
       Ids(1, 8) + "100," + Ids(10, 40) + " " + InPlace},
      {"two filter changes, the first hiding it",
       [&](TDA_Query* B, auto&) {
         B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           Accept = R->ByName(u"ID")->GetAsInteger() != 100;
         });
         B->SetFiltered(true);
         B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           Accept = R->ByName(u"ID")->GetAsInteger() != 5;
         });
         return Walk(B);
       },
       Ids(1, 4) + Ids(6, 9) + "100," + Ids(10, 40)},
      {"a filter hiding it, then none",
       [&](TDA_Query* B, auto&) {
         B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           Accept = R->ByName(u"ID")->GetAsInteger() != 100;
         });
         B->SetFiltered(true);
         B->SetFiltered(false);
         return Walk(B) + " " + std::to_string(B->RecordCount());
       },
       InPlace + " 41"},
      {"a delete of it, then the apply",
       [&](TDA_Query* B, auto&) {
         EXPECT_TRUE(B->Locate(u"ID", Variant(100), TDA_LocateOptions{}));
         B->Delete();
         B->ApplyUpdates();
         return Walk(B) + " " + std::to_string(B->RecordCount());
       },
       Ids(1, 40) + " 40"},
      {"the apply",
       [&](TDA_Query* B, auto&) {
         B->ApplyUpdates();
         return Walk(B) + " " + std::to_string(B->RecordCount());
       },
       InPlace + " 41"},
      {"the cancel",
       [&](TDA_Query* B, auto&) {
         B->CancelUpdates();
         return Walk(B) + " " + std::to_string(B->RecordCount());
       },
       Ids(1, 40) + " 40"},
  };
  enum { ByRefreshKeys, ByRefresh };
  for (const int Read : {ByRefreshKeys, ByRefresh})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Read == ByRefresh ? ", Refresh" : ", RefreshKeys"));
      for (Integer Id = 4; Id <= 40; ++Id)
        Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (" + IntToStr(Id) + u", 'n')");
      TDA_Query* B = Orgs();
      B->SetCachedUpdates(true);
      KeyById(B);
      B->Open();
      ASSERT_TRUE(B->Locate(u"ID", Variant(10), TDA_LocateOptions{}));
      B->Insert();
      B->FieldByName(u"ID")->SetAsInteger(100);
      B->FieldByName(u"NAME")->SetAsString(u"new");
      B->Post();
      const RawByteString Bm = B->GetBookmark();
      B->First();
      if (Read == ByRefresh)
        B->Refresh();
      else
        B->RefreshKeys(B->GetBookmark());
      EXPECT_EQ(C.Step(B, Bm), C.Expected);
      // Written once by the apply only.
      EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM ORGS WHERE ID = 100"),
                std::string(C.What) == "the apply" ? u"1" : u"0");
      if (B->GetUpdatesPending()) B->CancelUpdates();
      delete B;
      Tr->Rollback();
    }
}

// A detail's pending new rows through a change of its master row: the detail reads its rows again
// from the top when its master row comes back, more rows than the first fetch reads, and a new row
// stands where the user put it under its own master row, and under no other.
TEST_F(EditGuardDbTest, ADetailsPendingNewRowKeepsItsPlaceWhenItsMasterRowComesBack) {
  struct TCase {
    const char* What;
    Integer Before;  // the new row goes in before the detail row with this ID (0: appended)
    bool LocateFirst;  // back at its master row, the new row is looked for before any walk
    std::string Listed;
    const char* Located;  // where Locate finds it: "ID at row number"
  };
  const TCase Cases[] = {
      {"inserted at row 20", 20, false, Ids(10, 19) + "500," + Ids(20, 40), "500 at 11"},
      {"inserted at row 20, looked for first", 20, true, Ids(10, 19) + "500," + Ids(20, 40),
       "500 at 11"},
      {"appended", 0, false, Ids(10, 40) + "500,", "500 at 32"},
      {"appended, looked for first", 0, true, Ids(10, 40) + "500,", "500 at 32"},
      {"at the top", 10, true, "500," + Ids(10, 40), "500 at 1"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    for (Integer Id = 12; Id <= 40; ++Id)
      if (Id != 20)
        Statement(u"INSERT INTO DET (ID, ORG, NOTE) VALUES (" + IntToStr(Id) + u", 1, 'n')");
    Statement(u"UPDATE DET SET ORG = 1 WHERE ID = 20");
    Statement(u"INSERT INTO DET (ID, ORG, NOTE) VALUES (60, 2, 'n')");
    TDA_Query* M = Orgs();
    TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    D->GetInsertSQL()->SetText(u"INSERT INTO DET (ID, ORG, NOTE) VALUES (:ID, :ORG, :NOTE)");
    D->MasterLinks()->SetText(u"ORG=ID");
    D->SetMasterSource(NewSource(M));
    D->SetCachedUpdates(true);
    KeyById(D);
    M->Open();
    D->Open();
    if (C.Before) {
      ASSERT_TRUE(D->Locate(u"ID", Variant(C.Before), TDA_LocateOptions{}));
      D->Insert();
    } else {
      D->Append();
    }
    D->FieldByName(u"ID")->SetAsInteger(500);
    D->FieldByName(u"NOTE")->SetAsString(u"new");
    D->Post();
    D->First();
    M->Next();
    EXPECT_EQ(Rows(D), 1);  // row 60 alone
    M->Prior();
    std::string Located = "missed";
    if (C.LocateFirst && D->Locate(u"ID", Variant(500), TDA_LocateOptions{}))
      Located = StringToUtf8(Text(D, u"ID")) + " at " + std::to_string(D->RowNum());
    std::string Listed;
    for (D->First(); !D->Eof(); D->Next()) Listed += StringToUtf8(Text(D, u"ID")) + ",";
    EXPECT_EQ(Listed, C.Listed);
    if (!C.LocateFirst && D->Locate(u"ID", Variant(500), TDA_LocateOptions{}))
      Located = StringToUtf8(Text(D, u"ID")) + " at " + std::to_string(D->RowNum());
    EXPECT_EQ(Located, C.Located);
    EXPECT_EQ(D->RecordCount(), 32);
    D->ApplyUpdates();
    EXPECT_EQ(Stored(u"SELECT ORG FROM DET WHERE ID = 500"), u"1");
    EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM DET WHERE ID = 500"), u"1");
    delete D;
    delete M;
    Tr->Rollback();
  }
}

// A refined window reads its last rows from the bottom: a pending new row still waiting for the
// fetch from the top to bring the row it followed goes to the end of the rows then, and every row
// is listed once, the new row included, walked from either end.
TEST_F(EditGuardDbTest, APendingNewRowWaitingWhenTheRowsAreReadFromTheBottom) {
  for (const bool ByRefresh : {false, true}) {
    SCOPED_TRACE(ByRefresh ? "Refresh" : "RefreshKeys");
    for (Integer Id = 4; Id <= 40; ++Id)
      Statement(u"INSERT INTO ORGS (ID, NAME) VALUES (" + IntToStr(Id) + u", 'n')");
    TDA_Query* B = NewQuery(u"SELECT ID, NAME FROM ORGS");
    B->GetInsertSQL()->SetText(u"INSERT INTO ORGS (ID, NAME) VALUES (:ID, :NAME)");
    B->KeyLinks()->SetText(u"ORGS.ID");
    B->OrderingItems()->SetText(u"By=ID");
    B->OrderingLinks()->SetText(u"ID=1");
    B->OrderingLinks()->SetLinkParamIsSet(u"ID", u"POS", true);
    B->SetOrderingLinkName(u"ID");
    B->SetOrderingItemNo(1);
    B->SetCachedUpdates(true);
    B->Open();
    ASSERT_TRUE(B->GetHorizontalRefinement());
    ASSERT_TRUE(B->Locate(u"ID", Variant(10), TDA_LocateOptions{}));
    B->Insert();
    B->FieldByName(u"ID")->SetAsInteger(100);
    B->FieldByName(u"NAME")->SetAsString(u"new");
    B->Post();
    B->First();
    if (ByRefresh)
      B->Refresh();
    else
      B->RefreshKeys(B->GetBookmark());
    std::vector<Integer> Back, Forward;
    B->Last();
    for (Integer Guard = 0; !B->Bof() && Guard < 60; ++Guard, B->Prior())
      Back.insert(Back.begin(), B->FieldByName(u"ID")->GetAsInteger());
    for (B->First(); !B->Eof() && Forward.size() < 60; B->Next())
      Forward.push_back(B->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Back, Forward);
    ASSERT_FALSE(Forward.empty());
    EXPECT_EQ(Forward.back(), 100);
    std::vector<Integer> Sorted = Forward;
    std::sort(Sorted.begin(), Sorted.end());
    std::vector<Integer> All;
    for (Integer Id = 1; Id <= 40; ++Id) All.push_back(Id);
    All.push_back(100);
    EXPECT_EQ(Sorted, All);  // each row once
    EXPECT_EQ(B->RecordCount(), 41);
    B->ApplyUpdates();
    EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM ORGS WHERE ID = 100"), u"1");
    delete B;
    Tr->Rollback();
  }
}

// Rows of a detail's cache that the server lists under no master row the detail reads come back
// by themselves when the rows are read again, ahead of the server's rows: a row a cached edit
// moved to another master row (listed there first, once, among more rows than the first fetch
// reads) and, once its insert is applied in the transaction still open, a new row is the server's
// row in its place. The count, the walk from either end and the apply are as for the server's rows.
TEST_F(EditGuardDbTest, ADetailsMovedAndAppliedRowsComeBackOnceWhenTheMasterRowChanges) {
  enum { MovedEdit, AppliedNew };
  for (const int What : {MovedEdit, AppliedNew}) {
    SCOPED_TRACE(What == MovedEdit ? "an edit moved the row to master 2" : "an applied new row");
    for (Integer Id = 12; Id <= 19; ++Id)
      Statement(u"INSERT INTO DET (ID, ORG, NOTE) VALUES (" + IntToStr(Id) + u", 1, 'n')");
    Statement(u"INSERT INTO DET (ID, ORG, NOTE) VALUES (90, 1, 'n')");
    for (Integer Id = 41; Id <= 80; ++Id)
      Statement(u"INSERT INTO DET (ID, ORG, NOTE) VALUES (" + IntToStr(Id) + u", 2, 'n')");
    TDA_Query* M = Orgs();
    TDA_Query* D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
    D->GetInsertSQL()->SetText(u"INSERT INTO DET (ID, ORG, NOTE) VALUES (:ID, :ORG, :NOTE)");
    D->GetEditSQL()->SetText(u"UPDATE DET SET ORG = :ORG, NOTE = :NOTE WHERE ID = :OLD_ID");
    D->MasterLinks()->SetText(u"ORG=ID");
    D->SetMasterSource(NewSource(M));
    D->SetCachedUpdates(true);
    KeyById(D);
    M->Open();
    D->Open();
    std::string Listed1, Listed2;
    Integer Count2 = 0;
    if (What == MovedEdit) {
      ASSERT_TRUE(D->Locate(u"ID", Variant(90), TDA_LocateOptions{}));
      D->Edit();
      D->FieldByName(u"ORG")->SetAsInteger(2);
      D->Post();
      Listed1 = Ids(10, 19);
      Listed2 = "90,20," + Ids(41, 80);
      Count2 = 42;
    } else {
      D->Append();
      D->FieldByName(u"ID")->SetAsInteger(500);
      D->Post();
      D->ApplyUpdates();
      Listed1 = Ids(10, 19) + "90,500,";
      Listed2 = "20," + Ids(41, 80);
      Count2 = 41;
    }
    const auto Walk = [&] {
      std::string F, B;
      for (D->First(); !D->Eof(); D->Next()) F += StringToUtf8(Text(D, u"ID")) + ",";
      for (D->Last(); !D->Bof(); D->Prior()) B = StringToUtf8(Text(D, u"ID")) + "," + B;
      EXPECT_EQ(F, B);
      return F;
    };
    D->First();
    M->Next();
    EXPECT_EQ(Walk(), Listed2);
    EXPECT_EQ(D->RecordCount(), Count2);
    M->Prior();
    EXPECT_EQ(Walk(), Listed1);
    D->ApplyUpdates();
    EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM DET WHERE ORG = 2"), IntToStr(Count2));
    if (What == AppliedNew) EXPECT_EQ(Stored(u"SELECT COUNT(*) FROM DET WHERE ID = 500"), u"1");
    delete D;
    delete M;
    Tr->Rollback();
  }
}

// ---- Secrets ------------------------------------------------------------------------------------------

// A row kept for an edit after another dataset deleted it, found gone by one visit, through the
// later steps of that edit: the apply compares it with the server again (back there with the
// values read before, the edit is written; still gone, the edit stays pending and the row is not
// read at each visit after it).
TEST_F(EditGuardDbTest, AKeptRowFoundGoneIsComparedAgainAtItsApply) {
  struct TCase {
    const char* What;
    bool WrittenAgain;    // row 2 is written again on the server, as it was read, after the visit
    const char* Applied;  // what the apply raises
    const char* Stored;   // row 2's name on the server after the apply
  };
  const TCase Cases[] = {
      {"still gone", false, "Record was not located to update", "<none>"},
      {"back on the server", true, "(no exception)", "mine"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query *A = nullptr, *B = nullptr;
    ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B));
    EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
    if (C.WrittenAgain) WriteRow2Unannounced(u"two");
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { B->ApplyUpdates(); })), C.Applied);
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 2"), Utf8ToString(C.Stored));
    const auto Settled = Reads(B);
    EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
    if (!C.WrittenAgain) EXPECT_EQ(Reads(B) - Settled, 0u);
    if (B->GetUpdatesPending()) B->CancelUpdates();
    delete A;
    delete B;
    Tr->Rollback();
  }
}

TEST_F(EditGuardDbTest, APasswordValueNeverReachesTheMonitor) {
  std::vector<String> Texts;
  monitor_ClientTrace = [&](const String& T) { Texts.push_back(T); };
  TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, HESLO FROM PKS ORDER BY CISLO_ORG");
  Q->GetEditSQL()->SetText(u"UPDATE PKS SET HESLO = :HESLO WHERE CISLO_ORG = :OLD_CISLO_ORG");
  Q->GetInsertSQL()->SetText(u"INSERT INTO PKS (CISLO_ORG, HESLO) VALUES (:CISLO_ORG, :HESLO)");
  Q->Open();
  Q->Edit();
  Q->FieldByName(u"HESLO")->SetAsString(u"Tajne-1");
  Q->Post();
  Q->Append();
  Q->FieldByName(u"CISLO_ORG")->SetAsInteger(2);
  Q->FieldByName(u"HESLO")->SetAsString(u"Tajne-2");
  Q->Post();
  // The dataset's own DML, with the value returned by the server.
  TDA_Query* G = NewQuery(u"SELECT CISLO_ORG, HESLO FROM PKS ORDER BY CISLO_ORG");
  G->SetRequestLive(true);
  G->Open();
  G->Edit();
  G->FieldByName(u"HESLO")->SetAsString(u"Tajne-3");
  G->Post();
  EXPECT_EQ(Stored(u"SELECT HESLO FROM PKS WHERE CISLO_ORG = 1"), u"Tajne-3");
  EXPECT_EQ(Stored(u"SELECT HESLO FROM PKS WHERE CISLO_ORG = 2"), u"Tajne-2");
  monitor_ClientTrace = nullptr;
  ASSERT_FALSE(Texts.empty());
  for (const String& T : Texts) EXPECT_EQ(T.find(u"Tajne"), String::npos) << StringToUtf8(T);
}

// The dataset's own row DML is prepared once and reused while its text stays the same (the
// statement's SQL list gives its text back with line breaks added, so comparing with that list
// prepared the statement again for every row).
TEST_F(EditGuardDbTest, GeneratedDmlIsPreparedOnceForAllTheRowsItWrites) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
  Q->SetRequestLive(true);
  Q->Open();
  int Prepares = 0;
  monitor_dsql_prepare = [&](TDA_ClientLib* L, ISC_STATUS* St, auto* Tr, auto* Stmt, auto Len,
                             const char* Sql, auto Dialect, auto* Da) -> ISC_STATUS {
    if (Sql && std::string(Sql).find("UPDATE") != std::string::npos) ++Prepares;
    return L->isc_dsql_prepare(St, Tr, Stmt, Len, Sql, Dialect, Da);
  };
  for (const char16_t* Name : {u"jedna", u"dva", u"tri"}) {
    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(Name);
    Q->Post();
    Q->Next();
  }
  monitor_dsql_prepare = nullptr;
  EXPECT_EQ(Prepares, 1);
  EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 3"), u"tri");
}

// ---- Positioned edits ----------------------------------------------------------------------------

TEST_F(EditGuardDbTest, APositionedEditChosenAfterOpeningLocksThroughItsCursor) {
  TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
  Q->SetRequestLive(true);
  Q->Open();
  Q->Next();
  // The fields cursor was composed for searched edits; the positioned UPDATE needs it live.
  Q->SetSearchedEdits(false);
  ASSERT_EQ(Q->UpdateModeEdit(), umAllCursorPos);
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"dva");
  Q->Post();
  EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 2"), u"dva");
  EXPECT_NE(Pos(u"FOR UPDATE", UpperCase(Q->FieldsCursor()->GetPreparedSQL())), 0);
}

// ---- Rows read again, returned values ------------------------------------------------------------

TEST_F(EditGuardDbTest, AComputedColumnTheWriteCannotReturnIsReadAgain) {
  TDA_Query* Q = Orgs();
  Q->Open();
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"neu");
  Q->Post();
  TDA_UpdateDSQL* E = Q->UpdateSQL()->DSQL(ukiModify);
  ASSERT_NE(E, nullptr);
  EXPECT_TRUE(E->UpdateSyncFlags().Contains(usfMustSync));
  EXPECT_FALSE(E->RowReturned());
  EXPECT_EQ(Text(Q, u"UP"), u"NEU");
  // Returned, the computed value comes with the write.
  Q->GetEditSQL()->SetText(u"UPDATE ORGS SET NAME = :NAME WHERE ID = :OLD_ID RETURNING UP");
  Q->Edit();
  Q->FieldByName(u"NAME")->SetAsString(u"zwei");
  Q->Post();
  E = Q->UpdateSQL()->DSQL(ukiModify);
  EXPECT_FALSE(E->UpdateSyncFlags().Contains(usfMustSync));
  EXPECT_TRUE(E->UpdateSyncFlags().Contains(usfMustReturnRow));
  EXPECT_TRUE(E->RowReturned());
  EXPECT_EQ(Text(Q, u"UP"), u"ZWEI");
}

TEST_F(EditGuardDbTest, AReturnedValueOfAnotherShapeIsRefused) {
  // The dataset shows NOTE shorter than the table keeps it.
  TDA_Query* Q = NewQuery(u"SELECT ID, CAST(NOTE AS VARCHAR(5)) AS NOTE FROM ORGS ORDER BY ID");
  Q->GetEditSQL()->SetText(u"UPDATE ORGS SET NOTE = 'longer note' WHERE ID = :OLD_ID RETURNING NOTE");
  Q->Open();
  Q->Edit();
  EXPECT_EQ(Raised([&] { Q->Post(); }), "Invalid column types in UpdateSQL output");
  EXPECT_EQ(Text(Q, u"NOTE"), u"a");
}

// ---- A blob that vanished from the server -------------------------------------------------------

TEST_F(EditGuardDbTest, AVanishedBlobIsWrittenAgainFromMemoryOrTheRowIsReadAgainOnce) {
  auto Docs = [&] {
    TDA_Query* Q = NewQuery(u"SELECT ID, BODY FROM DOCS ORDER BY ID");
    Q->GetEditSQL()->SetText(u"UPDATE DOCS SET BODY = :BODY WHERE ID = :OLD_ID");
    Q->Open();
    return Q;
  };
  const TDA_RowFlagSet Marks = RF(rfNeedServerSync) | RF(rfBlobMissing);
  // The server's refusal comes as an error.
  auto Described = [](TDA_ColumnBlob* B) {
    try {
      return B->GetBlobInfo();
    } catch (EDA_ISCError&) {
      return false;
    }
  };
  // The row as read refers to a blob identifier the server does not know.
  const ISC_QUAD Unknown{0x7FF0, 0x7FFFFFF0};
  auto ReadAsUnknown = [&](TDA_ColumnBlob* B) {
    std::memcpy(B->NewColumnBuffer(), &Unknown, sizeof Unknown);
    std::memcpy(B->OldColumnBuffer(), &Unknown, sizeof Unknown);
  };
  // Every blob the server still describes: nothing to mend, no retry.
  TDA_Query* Q = Docs();
  auto* Body = dynamic_cast<TDA_ColumnBlob*>(Q->FieldByName(u"BODY"));
  ASSERT_NE(Body, nullptr);
  ASSERT_NE(Q->Fields()->RowNode(), nullptr);
  EXPECT_EQ(Body->GetAsString(), u"kept text");
  EXPECT_FALSE(Q->HandleMissingBlob());
  EXPECT_EQ(Q->Fields()->RowNode()->RowFlags & Marks, 0u);

  // Loaded and unchanged, under an identifier the server does not know (the test gives the row
  // and its loaded contents one): the contents become a new blob the retried write refers to.
  TDA_BlobNode* Loaded = Body->LoadedBlobNode();
  ASSERT_NE(Loaded, nullptr);
  Loaded->BlobID = Unknown;
  ReadAsUnknown(Body);
  ASSERT_FALSE(Body->GetIsModified());
  ASSERT_FALSE(Described(Body));
  EXPECT_TRUE(Q->HandleMissingBlob());
  const ISC_QUAD Fresh = Body->GetBlobID();
  EXPECT_FALSE(Fresh.gds_quad_high == Unknown.gds_quad_high &&
               Fresh.gds_quad_low == Unknown.gds_quad_low);
  EXPECT_FALSE(Fresh.gds_quad_high == 0 && Fresh.gds_quad_low == 0);
  EXPECT_TRUE(Described(Body));
  EXPECT_EQ(Body->GetAsString(), u"kept text");
  EXPECT_EQ(Q->Fields()->RowNode()->RowFlags & Marks, 0u);

  // Contents never loaded cannot be written again from memory: the row is marked for a
  // re-read, and only once, so a blob that stays missing ends the retries.
  TDA_Query* M = Docs();
  Body = dynamic_cast<TDA_ColumnBlob*>(M->FieldByName(u"BODY"));
  ReadAsUnknown(Body);
  ASSERT_FALSE(Body->GetIsLoaded());
  EXPECT_TRUE(M->HandleMissingBlob());
  EXPECT_EQ(M->Fields()->RowNode()->RowFlags & Marks, Marks);
  EXPECT_FALSE(M->HandleMissingBlob());
  EXPECT_EQ(M->Fields()->RowNode()->RowFlags & Marks, Marks);
}

}  // namespace

// A row whose edit is written but not yet final, deleted by another dataset in the same
// transaction: the commit settles what is in the cache without touching a row taken away.
TEST_F(EditGuardDbTest, AnAppliedRowDeletedElsewhereBeforeTheCommit) {
  for (const bool EditedAgain : {false, true}) {
    SCOPED_TRACE(EditedAgain ? "edited again after its apply" : "as applied");
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(true);
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    B->Post();
    B->ApplyUpdates();
    if (EditedAgain) {
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"again");
      B->Post();
    }
    ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    A->Delete();
    Rows(B);
    if (EditedAgain) {
      if (B->Locate(u"ID", Variant(2), TDA_LocateOptions{})) B->RevertRecord();
    }
    Tr->Commit();
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 2"), u"<none>");
    EXPECT_EQ(Rows(B), 2);
    delete A;
    delete B;
    Statement(u"UPDATE OR INSERT INTO ORGS (ID, NAME) VALUES (2, 'two') MATCHING (ID)");
    Tr->Commit();
  }
}

// A write heard during an edit that the caller cancels is taken in after the cancel's own
// after-cancel handler. A handler that edits the row again and deletes it starts that delete
// with a cancel of its own, one the caller never asked for: the delete goes on with the row it
// was asked for, and the rows are read again only once the asked cancel ends. Row 3 was never
// asked for and the server still holds it.
TEST_F(EditGuardDbTest, ADeleteStartedByTheAfterCancelHandlerStaysOnItsRow) {
  struct TCase {
    const char* What;
    bool Deleted;  // the other dataset deletes row 2 (else renames it)
  };
  const TCase Cases[] = {{"the row deleted elsewhere", true}, {"the row renamed elsewhere", false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    KeyById(A);
    KeyById(B);
    A->Open();
    B->Open();
    ASSERT_EQ(Rows(B), 3);
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"mine");
    ASSERT_TRUE(A->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    if (C.Deleted) {
      A->Delete();
    } else {
      A->Edit();
      A->FieldByName(u"NAME")->SetAsString(u"dva");
      A->Post();
    }
    bool Once = true;
    Integer DeletedRow = 0;
    B->SetBeforeDelete([&](TDA_Dataset* D) { DeletedRow = D->FieldByName(u"ID")->AsInteger(); });
    B->SetAfterCancel([&](TDA_Dataset* D) {
      if (!Once) return;
      Once = false;
      D->Edit();
      (void)Raised([&] { D->Delete(); });
    });
    (void)Raised([&] { B->Cancel(); });
    EXPECT_EQ(DeletedRow, 2);
    EXPECT_EQ(Stored(u"SELECT NAME FROM ORGS WHERE ID = 3"), u"three");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A row kept for a cached edit and found gone from the server by a visit, then met by reads of
// all the rows (refreshes): it stays listed in its place with the edit, and asks the server nothing
// at later visits: a read mark left on it after the read that spent it made every visit (a grid's
// every paint) ask the server again.
TEST_F(EditGuardDbTest, AKeptRowFoundGoneThroughARefreshAsksTheServerNoMoreAtItsVisits) {
  for (const bool WholeRows : {false, true})
    for (const int Refreshes : {1, 2}) {
      SCOPED_TRACE(std::to_string(Refreshes) + (WholeRows ? " refresh(es), whole rows"
                                                          : " refresh(es), keys"));
      TDA_Query *A = nullptr, *B = nullptr;
      ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2, WholeRows));
      EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
      for (int i = 0; i < Refreshes; ++i) B->Refresh();
      EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
      const auto Before = Reads(B);
      EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
      EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
      EXPECT_EQ(Reads(B) - Before, 0u) << "the visits asked the server again";
      EXPECT_EQ(B->RecordCount(), 3);
      EXPECT_TRUE(B->GetUpdatesPending());
      B->CancelUpdates();
      delete A;
      delete B;
      Tr->Rollback();
    }
}

// A row kept for a cached edit whose server row is deleted, met by a read of all the rows (a
// refresh) before any visit found it gone: the edit stays pending, so the row must stay listed in
// its place with it, counted, where the user sees it and can take it back. Hidden, its edit was
// still applied (and refused) though no row showed it.
TEST_F(EditGuardDbTest, AKeptEditWhoseRowIsDeletedStaysListedThroughARefreshBeforeAnyVisit) {
  for (const bool Heard : {true, false})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Heard ? "a heard delete" : "a delete no dataset announced") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query *A = nullptr, *B = nullptr;
      if (Heard) {
        ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2, WholeRows));
      } else {
        B = Orgs();
        B->SetCachedUpdates(true);
        B->SetFetchWholeRows(WholeRows);
        KeyById(B);
        B->Open();
        ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
        B->Edit();
        B->FieldByName(u"NAME")->SetAsString(u"mine");
        B->Post();
        Statement(u"DELETE FROM ORGS WHERE ID = 2");
      }
      B->Refresh();
      EXPECT_TRUE(B->GetUpdatesPending());
      EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,") << "a pending edit no row shows";
      EXPECT_EQ(B->RecordCount(), 3);
      B->CancelUpdates();
      delete A;
      delete B;
      Tr->Rollback();
    }
}

// The first walk after the refresh meets a kept edit whose row is gone in its place wherever it
// stood (first, last, the only row left), and the count taken before any walk counts it; one whose
// row the server still has shows there with the rows another delete left.
TEST_F(EditGuardDbTest, AKeptEditWhoseRowIsGoneIsMetInItsPlaceByTheFirstWalkAfterARefresh) {
  const struct {
    const char* Name;
    Integer Edited;
    const char16_t* Deleted;  // the WHERE of the delete made behind the dataset
    const char* Listed;
    Integer Count;
  } Cases[] = {
      {"the first row", 1, u"ID = 1", "1:mine,2:two,3:three,", 3},
      {"the last row", 3, u"ID = 3", "1:one,2:two,3:mine,", 3},
      {"the row after it gone too", 2, u"ID >= 2", "1:one,2:mine,", 2},
      {"every row gone", 2, u"ID > 0", "2:mine,", 1},
      {"another row gone, its own kept", 3, u"ID = 1", "2:two,3:mine,", 2},
  };
  for (const auto& C : Cases)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* B = Orgs();
      B->SetCachedUpdates(true);
      B->SetFetchWholeRows(WholeRows);
      KeyById(B);
      B->Open();
      ASSERT_TRUE(B->Locate(u"ID", Variant(C.Edited), TDA_LocateOptions{}));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"mine");
      B->Post();
      Statement(String(u"DELETE FROM ORGS WHERE ") + C.Deleted);
      B->Refresh();
      EXPECT_EQ(B->RecordCount(), C.Count) << "counted before any walk";
      EXPECT_EQ(Listed(B), C.Listed);
      EXPECT_TRUE(B->GetUpdatesPending());
      B->CancelUpdates();
      delete B;
      Tr->Rollback();
    }
}

// Each later step on a kept edit the refresh listed as found gone, and kept edits the refresh must
// not list so: one whose row the server still has shows once, in place, with the edit; one the
// user deleted in the cache stays hidden, and giving the changes up brings the server's rows.
TEST_F(EditGuardDbTest, AKeptEditListedAfterARefreshAnswersEachLaterStep) {
  enum TStep { sNone, sApply, sRevert, sCancel, sCancelAfterWalk, sRefreshAgain };
  const struct {
    const char* Name;
    bool ServerDeletes;  // row 2 deleted behind the dataset before the refresh
    bool CacheDeletes;   // row 2 deleted in the cache after its edit
    TStep Step;
    const char* Listed;
    Integer Count;
    bool Pending;
  } Cases[] = {
      {"kept on the server", false, false, sNone, "1:one,2:mine,3:three,", 3, true},
      {"kept on the server, given up", false, false, sCancel, "1:one,2:two,3:three,", 3, false},
      {"deleted in the cache", false, true, sNone, "1:one,3:three,", 2, true},
      {"deleted in the cache, given up", false, true, sCancel, "1:one,2:two,3:three,", 3, false},
      {"gone and deleted in the cache", true, true, sNone, "1:one,3:three,", 2, true},
      {"gone and deleted in the cache, given up", true, true, sCancel, "1:one,3:three,", 2, false},
      {"gone, applied", true, false, sApply, "1:one,2:mine,3:three,", 3, true},
      {"gone, its edit taken back", true, false, sRevert, "1:one,3:three,", 2, false},
      {"gone, the changes given up after a walk", true, false, sCancelAfterWalk, "1:one,3:three,",
       2, false},
      {"gone, refreshed again", true, false, sRefreshAgain, "1:one,2:mine,3:three,", 3, true},
  };
  for (const auto& C : Cases)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* B = Orgs();
      B->SetCachedUpdates(true);
      B->SetFetchWholeRows(WholeRows);
      KeyById(B);
      B->Open();
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"mine");
      B->Post();
      if (C.CacheDeletes) B->Delete();
      if (C.ServerDeletes) Statement(u"DELETE FROM ORGS WHERE ID = 2");
      B->Refresh();
      switch (C.Step) {
        case sNone: break;
        case sApply:
          EXPECT_EQ(Raised([&] { B->ApplyUpdates(); }), "Record was not located to update");
          break;
        case sRevert:
          ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
          B->RevertRecord();
          break;
        case sCancel: B->CancelUpdates(); break;
        case sCancelAfterWalk:
          (void)Listed(B);
          B->CancelUpdates();
          break;
        case sRefreshAgain: B->Refresh(); break;
      }
      EXPECT_EQ(Listed(B), C.Listed);
      EXPECT_EQ(B->RecordCount(), C.Count);
      EXPECT_EQ(B->GetUpdatesPending(), C.Pending);
      B->CancelUpdates();
      delete B;
      Tr->Rollback();
    }
}

// A refresh with a kept edit whose row the server still has reads no more rows than one without
// it: the open reads on only up to that row, which the first rows bring.
TEST_F(EditGuardDbTest, AKeptEditTheServerStillHoldsCostsARefreshNoExtraRead) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    long Cost[2] = {0, 0};
    for (const bool Edited : {false, true}) {
      TDA_Query* B = Orgs();
      B->SetCachedUpdates(true);
      B->SetFetchWholeRows(WholeRows);
      KeyById(B);
      B->Open();
      if (Edited) {
        B->Edit();
        B->FieldByName(u"NAME")->SetAsString(u"mine");
        B->Post();
      }
      const auto Before = Reads(B);
      B->Refresh();
      Cost[Edited] = static_cast<long>(Reads(B) - Before);
      EXPECT_EQ(Listed(B), Edited ? "1:mine,2:two,3:three," : "1:one,2:two,3:three,");
      B->CancelUpdates();
      delete B;
      Tr->Rollback();
    }
    EXPECT_EQ(Cost[1], Cost[0]);
  }
}

// The changes given up while the current row is a kept edit found gone: the row leaves, as it
// does when the current row stands elsewhere. Shown on, it held the values from before the edit
// that the server no longer has, and the count counted it.
TEST_F(EditGuardDbTest, AKeptEditFoundGoneLeavesWhenTheChangesAreGivenUpOnIt) {
  for (const bool Refused : {false, true})
  for (const bool Refreshed : {true, false})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Refreshed ? "found gone by a refresh" : "found gone by a visit") +
                   (WholeRows ? ", whole rows" : ", keys") +
                   (Refused ? ", the move refused" : ""));
      TDA_Query *A = nullptr, *B = nullptr;
      ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2, WholeRows));
      if (Refreshed) B->Refresh();
      EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      int Before = 0, After = 0;
      B->SetBeforeScroll([&](TDA_Dataset*) {
        ++Before;
        if (Refused) throw Exception(u"scroll refused");
      });
      B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
      const std::string Error = Raised([&] { B->CancelUpdates(); });
      B->SetBeforeScroll(nullptr);
      B->SetAfterScroll(nullptr);
      EXPECT_EQ(Error, Refused ? "scroll refused" : "(no exception)");
      EXPECT_FALSE(B->GetUpdatesPending());
      // The current row goes on to the row after it, with one move's scroll events; a move the
      // program refuses leaves it where it stands, and its next visit finds it gone.
      EXPECT_EQ(StringToUtf8(Text(B, u"ID")), Refused ? "2" : "3");
      EXPECT_EQ(Before, 1);
      EXPECT_EQ(After, Refused ? 0 : 1);
      EXPECT_EQ(Listed(B), "1:one,3:three,");
      EXPECT_EQ(B->RecordCount(), 2);
      delete A;
      delete B;
      Tr->Rollback();
    }
}

// A kept edit found gone whose apply fails (its UPDATE finds no row) keeps its gone mark, as
// each apply that does not write it: it is still counted as a row the server does not have, and
// once the changes are given up it leaves, also as the current row. The comparison before the
// write reads in a transaction of its own, which still saw the row a statement of the dataset's
// transaction had deleted; it took the mark away, the count then missed the row and, given up,
// the row stayed listed with the values from before the edit.
TEST_F(EditGuardDbTest, AKeptEditFoundGoneKeepsItsMarkThroughAFailedApply) {
  for (const bool Refreshed : {true, false})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Refreshed ? "found gone by a refresh" : "found gone by a visit") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query *A = nullptr, *B = nullptr;
      ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2, WholeRows));
      if (Refreshed) B->Refresh();
      EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
      for (int Apply = 1; Apply <= 2; ++Apply) {
        SCOPED_TRACE("apply " + std::to_string(Apply));
        EXPECT_EQ(Raised([&] { B->ApplyUpdates(); }), "Record was not located to update");
        EXPECT_TRUE(B->GetUpdatesPending());
        EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
        EXPECT_EQ(B->RecordCount(), 3);
      }
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->CancelUpdates();
      EXPECT_FALSE(B->GetUpdatesPending());
      EXPECT_EQ(StringToUtf8(Text(B, u"ID")), "3");
      EXPECT_EQ(StringToUtf8(Text(B, u"NAME")), "three");
      EXPECT_EQ(B->RecordCount(), 2);
      EXPECT_EQ(Listed(B), "1:one,3:three,");
      delete A;
      delete B;
      Tr->Rollback();
    }
}

// The current row on a kept edit found gone (by a refresh), its change given up (all changes
// cancelled, or its row reverted): the row leaves where it stands and the dataset goes on to the
// next row shown (the row before it when it was last, or when the filter hides the rows after it;
// past both ends when it was the only row), with one move's scroll events; the fields show that
// row and the count no longer counts it. Reverted, it stayed current showing the values from
// before the edit, which the server no longer has, and was counted until the next move. A move
// the program refuses leaves it where it stands with those values, and the next visit (the walk
// over the rows) finds it gone. With a cached detail open the cancel takes the row's edit back
// ahead of its walk, and still moves once, after every change is gone.
TEST_F(EditGuardDbTest, AKeptEditFoundGoneLeavesWhereverItStandsWhenGivenUpOnIt) {
  const struct {
    const char* Name;
    const char* Where;
    Integer Id;
    bool HideThree;   // the filter hides row 3
    const char* Now;  // the current row's "ID:NAME" after the step
    const char* Listed;
    Integer Count;
  } Cases[] = {
      {"between two rows", "", 2, false, "3:three", "1:one,3:three,", 2},
      {"the last row", "", 3, false, "2:two", "1:one,2:two,", 2},
      {"the first row", "", 1, false, "2:two", "2:two,3:three,", 2},
      {"the only row", "WHERE ID = 2", 2, false, ":", "", 0},
      {"the row after it hidden", "", 2, true, "1:one", "1:one,", 1},
  };
  for (const bool WithDetail : {false, true})
  for (const bool Refused : {false, true})
  for (const bool Revert : {false, true})
    for (const auto& C : Cases)
      for (const bool WholeRows : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (Revert ? ", its row reverted" : ", all cancelled") +
                     (WholeRows ? ", whole rows" : ", keys") +
                     (Refused ? ", the move refused" : "") + (WithDetail ? ", a detail" : ""));
        TDA_Query* B = Orgs(Utf8ToString(C.Where));
        TDA_Query* D = nullptr;
        if (WithDetail) {
          D = NewQuery(u"SELECT ID, ORG, NOTE FROM DET ORDER BY ID");
          D->MasterLinks()->SetText(u"ORG=ID");
          D->SetMasterSource(NewSource(B));
          D->SetCachedUpdates(true);
          KeyById(D);
        }
        B->SetCachedUpdates(true);
        B->SetFetchWholeRows(WholeRows);
        KeyById(B);
        if (C.HideThree) {
          B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
            Accept = R->ByName(u"ID")->GetAsInteger() != 3;
          });
          B->SetFiltered(true);
        }
        B->Open();
        if (D) D->Open();
        ASSERT_TRUE(B->Locate(u"ID", Variant(C.Id), TDA_LocateOptions{}));
        B->Edit();
        B->FieldByName(u"NAME")->SetAsString(u"mine");
        B->Post();
        Statement(u"DELETE FROM ORGS WHERE ID = " + IntToStr(C.Id));
        B->Refresh();
        ASSERT_TRUE(B->Locate(u"ID", Variant(C.Id), TDA_LocateOptions{}));
        const std::string Was = StringToUtf8(Text(B, u"ID")) + ":";
        int Before = 0, After = 0;
        B->SetBeforeScroll([&](TDA_Dataset*) {
          ++Before;
          if (Refused) throw Exception(u"scroll refused");
        });
        B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
        const std::string Error = Raised([&] {
          if (Revert)
            B->RevertRecord();
          else
            B->CancelUpdates();
        });
        B->SetBeforeScroll(nullptr);
        B->SetAfterScroll(nullptr);
        EXPECT_EQ(Error, Refused ? "scroll refused" : "(no exception)");
        EXPECT_FALSE(B->GetUpdatesPending());
        EXPECT_EQ(Before, 1);
        EXPECT_EQ(After, Refused ? 0 : 1);
        if (Refused) {
          // Still current, with the values from before the edit; the walk finds it gone.
          EXPECT_NE(StringToUtf8(Text(B, u"NAME")), "mine");
          EXPECT_EQ(StringToUtf8(Text(B, u"ID")) + ":", Was);
          EXPECT_EQ(Listed(B), C.Listed);
          EXPECT_EQ(B->RecordCount(), C.Count);
        } else {
          EXPECT_EQ(StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")), C.Now);
          EXPECT_EQ(B->RecordCount(), C.Count);
          EXPECT_EQ(B->Bof() && B->Eof(), C.Count == 0);
          EXPECT_EQ(Listed(B), C.Listed);
        }
        delete D;
        delete B;
        Tr->Rollback();
      }
}

// The current row on a kept edit found gone, given up after the transaction ended: a commit
// keeps it listed and it leaves when given up; a rollback gives the server the row back, and the
// read once more finds it and shows the server's values. An edit applied and changed since, found
// gone, leaves when the later change is given up and is not pending after the commit.
TEST_F(EditGuardDbTest, AKeptEditFoundGoneGivenUpAfterACommitOrARollback) {
  enum TWay { wCommit, wRollback, wAppliedChangedSince };
  for (const TWay W : {wCommit, wRollback, wAppliedChangedSince})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(W == wCommit     ? "committed"
                               : W == wRollback ? "rolled back"
                                                : "applied, changed since") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* B = Orgs();
      B->SetCachedUpdates(true);
      B->SetFetchWholeRows(WholeRows);
      KeyById(B);
      B->Open();
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"mine");
      B->Post();
      if (W == wAppliedChangedSince) {
        B->ApplyUpdates();
        B->Edit();
        B->FieldByName(u"NAME")->SetAsString(u"later");
        B->Post();
        Statement(u"DELETE FROM ORGS WHERE ID = 2");
        B->InvalidateCurrentRow();
        EXPECT_EQ(Listed(B), "1:one,2:later,3:three,");
      } else {
        Statement(u"DELETE FROM ORGS WHERE ID = 2");
        B->Refresh();
        if (W == wCommit) Tr->Commit();
        if (W == wRollback) Tr->Rollback();
        EXPECT_EQ(Listed(B), "1:one,2:mine,3:three,");
      }
      ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
      B->CancelUpdates();
      const bool Back = W == wRollback;
      EXPECT_EQ(StringToUtf8(Text(B, u"ID")) + ":" + StringToUtf8(Text(B, u"NAME")),
                Back ? "2:two" : "3:three");
      EXPECT_EQ(B->RecordCount(), Back ? 3 : 2);
      const char* Rows = Back ? "1:one,2:two,3:three," : "1:one,3:three,";
      EXPECT_EQ(Listed(B), Rows);
      if (Tr->Started()) Tr->Commit();
      EXPECT_FALSE(B->GetUpdatesPending());
      EXPECT_EQ(Listed(B), Rows);
      delete B;
      if (Tr->Started()) Tr->Rollback();
      if (Stored(u"SELECT NAME FROM ORGS WHERE ID = 2") == u"<none>")
        Statement(u"INSERT INTO ORGS (ID, NAME, NOTE) VALUES (2, 'two', 'b')");
      Tr->Commit();
    }
}
