// Rows read again later, on an embedded database: a detail linked through a parameter of its
// text whose cached row moves to another master row, a key read under a WHERE that compares a
// parameter with a literal, the buffer row and the current row found gone together, a handler
// freeing the connection while a write is heard, a key column whose name needs quotes, a table's
// definition run back with NOT NULL and computed columns, an AfterOpen handler while the open
// reads on for a kept row found gone, and values holding the LIKE wildcards and the escape
// character in locates and filters.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_LocateCursor.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"

namespace {

template <class F>
std::string Raised(F&& Fn) {
  return StringToUtf8(testsupport::MessageOf(std::forward<F>(Fn)));
}

// The values of the wildcard rows: each row holds the same text in a VARCHAR and in a memo.
const char16_t* const WildValues[] = {u"a%b", u"axb", u"a_b", u"a!b", u"ab", u"a!%b", u"A%B",
                                      u"a\\b", u"100%", u"1000"};

std::string Script() {
  std::string S =
      "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
      "NOTE VARCHAR(20), UP COMPUTED BY (UPPER(NAME)));"
      "INSERT INTO ORGS VALUES (1, 'one', 'a');"
      "INSERT INTO ORGS VALUES (2, 'two', 'b');"
      "INSERT INTO ORGS VALUES (3, 'three', 'c');"
      "CREATE TABLE MM (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"
      "INSERT INTO MM VALUES (10, 'a');"
      "INSERT INTO MM VALUES (20, 'b');"
      "CREATE TABLE MDN (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, N VARCHAR(20));"
      "INSERT INTO MDN VALUES (101, 10, 'p');"
      "INSERT INTO MDN VALUES (102, 10, 'q');"
      "INSERT INTO MDN VALUES (201, 20, 'r');"
      "CREATE TABLE PT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10), NOTE VARCHAR(10));"
      "INSERT INTO PT VALUES (1, 'x', 'n1');"
      "INSERT INTO PT VALUES (2, 'x', 'n2');"
      "INSERT INTO PT VALUES (3, 'y', 'n3');"
      "INSERT INTO PT VALUES (4, 'z', 'n4');"
      "CREATE TABLE QK (\"Id\" INTEGER NOT NULL PRIMARY KEY, \"Name\" VARCHAR(10));"
      "CREATE TABLE WILD (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(20), "
      "M BLOB SUB_TYPE TEXT);"
      "CREATE DOMAIN DDL_AMOUNT AS NUMERIC(12, 2);"
      "CREATE TABLE DDL_NN (ID INTEGER NOT NULL, N VARCHAR(10) DEFAULT 'x' NOT NULL, "
      "A DDL_AMOUNT NOT NULL, C COMPUTED BY (ID * 2), U COMPUTED BY (UPPER(N)), "
      "CONSTRAINT PK_DDL_NN PRIMARY KEY (ID));";
  for (int i = 1; i <= 40; ++i)
    S += "INSERT INTO QK VALUES (" + std::to_string(i) + ", 'q" + std::to_string(i) + "');";
  int Id = 0;
  for (const char16_t* V : WildValues) {
    const std::string T = StringToUtf8(V);
    ++Id;
    S += "INSERT INTO WILD VALUES (" + std::to_string(Id) + ", '" + T + "', '" + T + "');";
  }
  return S;
}

class LaterReadsDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db, /*LockWait=*/false);
  }
  void TearDown() override {
    if (Tr && Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  TDA_Query* NewQuery(const String& Sql) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(Sql);
    return Q;
  }
  // The organisations with the application's own DML.
  TDA_Query* Orgs() {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME, NOTE, UP FROM ORGS ORDER BY ID");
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
  static String Text(TDA_Dataset* D, const String& Col) { return D->FieldByName(Col)->AsString(); }
  static void KeyById(TDA_Dataset* D) {
    TStringList L;
    L.SetText(u"ID");
    D->SetKeyLinks(&L);
  }
  // The rows as "ID:NAME," each, first to last.
  static std::string Listed(TDA_Dataset* D, const String& Second = u"NAME") {
    std::string L;
    for (D->First(); !D->Eof(); D->Next())
      L += StringToUtf8(Text(D, u"ID")) + ":" + StringToUtf8(Text(D, Second)) + ",";
    return L;
  }
  // Row Id kept for a cached edit ("mine") in B and then deleted through A, which announces its
  // writes to B.
  void KeptEditDeletedElsewhere(TDA_Query*& A, TDA_Query*& B, Integer Id = 2) {
    A = Orgs();
    A->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    B = Orgs();
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(true);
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
  // A statement run in the test's transaction, announced to no dataset.
  void Statement(const String& Sql) {
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(Sql);
    S.ExecSQL();
  }
  // The IDs a SELECT ID ... gives, in its order.
  std::vector<Integer> ServerIds(const String& Sql) {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(Sql);
    S->Open();
    std::vector<Integer> R;
    for (; !S->Eof(); S->Next()) R.push_back(S->Fields()->ColumnAt(0)->GetAsInteger());
    delete S;
    return R;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

// ---- A detail linked through a parameter of its text ------------------------------------------

// The detail's rows under its master's row 10 are chosen by WHERE MID = :MKEY, the parameter
// taking the master's ID (no column of the detail is linked). A cached edit moves row 101 to
// master row 20: moved to that row, the detail shows it there, and no longer under row 10,
// before anything is read again by hand.
TEST_F(LaterReadsDbTest, ACachedDetailRowMovedThroughAParameterLinkIsShownUnderItsNewMaster) {
  for (const bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode ? "key mode" : "whole rows");
    TDA_Query* M = NewQuery(u"SELECT ID, N FROM MM ORDER BY ID");
    M->KeyLinks()->SetText(u"MM.ID");
    TDA_Query* D = NewQuery(u"SELECT ID, MID, N FROM MDN WHERE MID = :MKEY ORDER BY ID");
    D->KeyLinks()->SetText(u"MDN.ID");
    D->SetFetchWholeRows(!KeyMode);
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
    D->MasterParamLinks()->SetText(u"MKEY=ID");
    D->SetMasterSource(NewSource(M));
    M->Open();
    D->Open();
    ASSERT_EQ(Listed(D, u"MID"), "101:10,102:10,");
    ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(101)), {}));
    D->Edit();
    D->FieldByName(u"MID")->SetAsInteger(20);
    D->Post();
    ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(20)), {}));
    EXPECT_EQ(Listed(D, u"MID"), "101:20,201:20,") << "under master row 20";
    EXPECT_EQ(D->RecordCount(), 2);
    ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(10)), {}));
    EXPECT_EQ(Listed(D, u"MID"), "102:10,") << "back under master row 10";
    EXPECT_EQ(D->RecordCount(), 1);
    D->ApplyUpdates();
    EXPECT_EQ(ServerIds(u"SELECT ID FROM MDN WHERE MID = 20 ORDER BY ID"),
              (std::vector<Integer>{101, 201}));
    delete D;
    delete M;
    Tr->Rollback();
  }
}

// ---- A WHERE comparing a parameter with a literal ---------------------------------------------

// WHERE :P = '' OR NAME = :P (the first :P cast: bare, the server takes it for a text of no
// characters): with P = 'x' only the rows named x are shown, with P = '' every row.
// A row read again by its key (the current row read again, a Locate by the key) keeps that
// condition: a row the condition keeps out stays out, and the read brings the asked row alone.
TEST_F(LaterReadsDbTest, AKeyReadUnderAParameterComparedWithALiteralKeepsTheCondition) {
  struct TCase {
    const char* What;
    const char16_t* P;
    const char* Opened;       // the rows listed when opened
    const char* AfterReread;  // after row 1 renamed to 'y' and row 2's note changed elsewhere,
                              // both read again by their key
    bool Row3Located;         // a Locate by the key of row 3 (named 'y') finds it
  };
  const TCase Cases[] = {
      {"P = 'x'", u"x", "1:n1,2:n2,", "2:new,", false},
      {"P = ''", u"", "1:n1,2:n2,3:n3,4:n4,", "1:n1,2:new,3:n3,4:n4,", true},
  };
  for (const bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (KeyMode ? ", key mode" : ", whole rows"));
      TDA_Query* Q =
          NewQuery(u"SELECT ID, NAME, NOTE FROM PT WHERE CAST(:P AS VARCHAR(10)) = '' OR NAME = :P "
                   u"ORDER BY ID");
      Q->KeyLinks()->SetText(u"PT.ID");
      Q->SetFetchWholeRows(!KeyMode);
      Q->SetRequestLive(true);
      Q->GetEditSQL()->SetText(u"UPDATE PT SET NOTE = :NOTE WHERE ID = :OLD_ID");
      Q->Prepare();
      Q->ParamByName(u"P")->SetAsString(C.P);
      const std::string Opened = Raised([&] { Q->Open(); });
      ASSERT_EQ(Opened, "(no exception)") << "the open";
      EXPECT_EQ(Listed(Q, u"NOTE"), C.Opened);
      EXPECT_EQ(Q->Locate(u"ID", Variant(Integer(3)), {}), C.Row3Located) << "row 3 by its key";
      Statement(u"UPDATE PT SET NAME = 'y' WHERE ID = 1");
      Statement(u"UPDATE PT SET NOTE = 'new' WHERE ID = 2");
      for (const Integer Id : {2, 1}) {
        if (!Q->Locate(u"ID", Variant(Id), {})) continue;
        Q->InvalidateCurrentRow();
        Q->First();
      }
      EXPECT_EQ(Listed(Q, u"NOTE"), C.AfterReread);
      // An edit posted and read back stays the one row it was.
      ASSERT_TRUE(Q->Locate(u"ID", Variant(Integer(2)), {}));
      Q->Edit();
      Q->FieldByName(u"NOTE")->SetAsString(u"mine");
      Q->Post();
      EXPECT_EQ(StringToUtf8(Text(Q, u"ID")), "2");
      EXPECT_EQ(StringToUtf8(Text(Q, u"NOTE")), "mine");
      std::string Expected = C.AfterReread;
      Expected.replace(Expected.find("2:new"), 5, "2:mine");
      EXPECT_EQ(Listed(Q, u"NOTE"), Expected);
      delete Q;
      Tr->Rollback();
    }
}

// ---- The buffer row and the current row found gone ---------------------------------------------

// The current row is a kept edit the server no longer holds, its edit taken back: the buffer row
// loaded onto it (a grid painting) or the row taken out by its number finds it gone, and the
// program's BeforeScroll moves the buffer row onto that same row. The row leaves once, with one
// pair of scroll events; the current row goes on to the row after it. So too when the row is
// taken out by its number while still showing its edit and the BeforeScroll handler takes the
// edit back before it moves the buffer row onto it. A handler that refuses the move after loading
// the buffer row there leaves the row where it stands, still to be read, without scroll events.
TEST_F(LaterReadsDbTest, TheCurrentRowFoundGoneByTheBufferRowWhileBeforeScrollMovesItThere) {
  enum TStep { BufferOnto, TakeOut, TakeOutTakenBackInHandler };
  struct TCase {
    const char* What;
    TStep Step;
    bool Refused = false;  // the handler refuses the move once it has moved the buffer row
  };
  const TCase Cases[] = {
      {"the buffer row loaded on it", BufferOnto},
      {"taken out by its number", TakeOut},
      {"taken out by its number, the edit taken back by the handler", TakeOutTakenBackInHandler},
      {"the buffer row loaded on it, the move refused", BufferOnto, true},
      {"taken out by its number, the edit taken back by the handler, the move refused",
       TakeOutTakenBackInHandler, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query *A = nullptr, *B = nullptr;
    ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2));
    Listed(B);  // the visit that finds row 2 gone
    ASSERT_TRUE(B->Locate(u"ID", Variant(Integer(2)), {}));
    // The revert moves the current row off its gone row; that move refused, the row stays
    // current, still to be read, as these steps need it.
    if (C.Step != TakeOutTakenBackInHandler) {
      B->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
      EXPECT_EQ(Raised([&] { B->RevertRecord(); }), "scroll refused");
      B->SetBeforeScroll(nullptr);
    }
    ASSERT_EQ(StringToUtf8(Text(B, u"ID")), "2");
    const Integer Row = B->GetRowNum();
    int Before = 0, After = 0;
    B->SetBeforeScroll([&](TDA_Dataset*) {
      if (Before++ != 0) return;
      if (C.Step == TakeOutTakenBackInHandler) B->RevertRecord();
      B->SetBufferRowNum(Row);
      if (C.Refused) throw Exception(u"scroll refused");
    });
    B->SetAfterScroll([&](TDA_Dataset*) { ++After; });
    bool Answer = false;
    const std::string Error = Raised([&] {
      if (C.Step == BufferOnto)
        B->SetBufferRowNum(Row);
      else
        Answer = B->DeleteBufferRowNum(Row);
    });
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    EXPECT_EQ(Error, C.Refused ? "scroll refused" : "(no exception)");
    if (C.Step != BufferOnto && !C.Refused) EXPECT_TRUE(Answer);
    EXPECT_EQ(Before, 1);
    EXPECT_EQ(After, C.Refused ? 0 : 1);
    EXPECT_EQ(StringToUtf8(Text(B, u"ID")), C.Refused ? "2" : "3");
    EXPECT_EQ(B->GetRowNum(), Row);
    EXPECT_EQ(Listed(B), "1:one,3:three,");
    EXPECT_EQ(B->RecordCount(), 2);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// ---- A handler freeing the connection while a write is heard -----------------------------------

// A write announced to two receivers; the first one's handler frees (or disconnects) the
// connection under them all. Nothing is touched after it went: the announcer's post ends, with
// an error or without, and the second receiver hears nothing of a connection that is gone.
TEST_F(LaterReadsDbTest, AHandlerFreeingTheConnectionWhileAWriteIsHeard) {
  for (const bool Free : {false, true}) {
    SCOPED_TRACE(Free ? "freed" : "disconnected");
    if (!Db) {
      Db = NewConnection({.CharSet = u"", .Connect = true});
      Tr = NewTransaction(Db, /*LockWait=*/false);
    }
    TDA_Query* A = Orgs();
    A->SetDMLCacheFlags(
        TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = Orgs();
    TDA_Query* C = Orgs();
    int HeardB = 0, HeardC = 0;
    for (TDA_Query* R : {B, C}) {
      R->SetDMLCacheFlags(
          TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
      KeyById(R);
    }
    KeyById(A);
    B->SetOnDMLCacheReceivedItem([&](TDA_Dataset*, TDA_DMLCacheItem*) {
      if (HeardB++ != 0) return;
      if (Free) {
        delete Db;
        Db = nullptr;
        Tr = nullptr;  // its transactions went with it
      } else {
        Db->Disconnect();
      }
    });
    C->SetOnDMLCacheReceivedItem([&](TDA_Dataset*, TDA_DMLCacheItem*) { ++HeardC; });
    A->Open();
    B->Open();
    C->Open();
    ASSERT_TRUE(A->Locate(u"ID", Variant(Integer(2)), {}));
    A->Edit();
    A->FieldByName(u"NAME")->SetAsString(u"dva");
    const std::string Error = Raised([&] { A->Post(); });
    SCOPED_TRACE("the post: " + Error);
    EXPECT_EQ(HeardB, 1);
    EXPECT_LE(HeardC, 1);
    for (TDA_Query* Q : {A, B, C}) EXPECT_FALSE(Q->Active());
    if (A->State() != dssBrowse) Raised([&] { A->Cancel(); });
    delete C;
    delete B;
    delete A;
    if (Db && !Db->Connected()) {
      Db->Connect();
    }
    if (Tr && Tr->Started()) Tr->Rollback();
  }
}

// ---- A key column whose name needs quotes ------------------------------------------------------

// The key "Id" is a lower-case quoted name: the buffered rows, the key read of a dataset reading
// its keys only, and the server's search each find the row by it.
TEST_F(LaterReadsDbTest, ALocateOverAQuotedKeyColumnFindsTheRowOnEveryTier) {
  struct TTier {
    const char* What;
    bool KeyMode;
    bool FetchAll;
  };
  const TTier Tiers[] = {{"the buffered rows", false, true},
                         {"whole rows, not fetched yet", false, false},
                         {"the key read", true, false},
                         {"the key read, keys fetched", true, true}};
  for (const TTier& T : Tiers) {
    SCOPED_TRACE(T.What);
    TDA_Query* Q = NewQuery(u"SELECT \"Id\", \"Name\" FROM QK ORDER BY \"Id\"");
    Q->KeyLinks()->SetText(u"QK.\"Id\"");
    Q->SetFetchWholeRows(!T.KeyMode);
    Q->Open();
    if (T.FetchAll) Q->FetchAll();
    for (const Integer Id : {37, 2}) {
      EXPECT_TRUE(Q->Locate(u"Id", Variant(Id), {})) << Id;
      EXPECT_EQ(Q->FieldByName(u"Id")->GetAsInteger(), Id);
      EXPECT_EQ(StringToUtf8(Text(Q, u"Name")), "q" + std::to_string(Id));
    }
    EXPECT_FALSE(Q->Locate(u"Id", Variant(Integer(41)), {}));
    EXPECT_EQ(Q->FieldByName(u"Id")->GetAsInteger(), 2) << "a row not found moves nothing";
    delete Q;
  }
  // The server's search through the locate cursor, the rows not fetched.
  TDA_Query* Q = NewQuery(u"SELECT \"Id\", \"Name\" FROM QK ORDER BY \"Id\"");
  Q->KeyLinks()->SetText(u"QK.\"Id\"");
  Q->Open();
  auto* Cursor = new TDA_LocateCursor(Q);
  Cursor->SetLocateKeyFields(u"Id");
  Cursor->SetLocateKeyValues(Variant(Integer(37)));
  Cursor->SetLocateOptions({});
  ASSERT_TRUE(Cursor->GetFirstMatch());
  EXPECT_EQ(Cursor->Fields()->ByName(u"Id")->GetAsInteger(), 37);
  Cursor->Close();
  delete Q;
}

// ---- A table's definition with NOT NULL and computed columns -----------------------------------

// The definition of a table with NOT NULL columns (one with a default, one on a domain) and
// computed ones, with and without the domains named, runs back on the server under another
// name; the copy keeps each column's rule: NOT NULL refuses a row without the value, the default
// fills its column, a computed column computes.
TEST_F(LaterReadsDbTest, ATableDefinitionWithNotNullAndComputedColumnsRunsBack) {
  int N = 0;
  for (const bool Domains : {false, true}) {
    SCOPED_TRACE(Domains ? "domains named" : "data types");
    auto* D = new TDA_BDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT * FROM DDL_NN");
    TStringList L;
    D->GetCreateTableSQL(&L, Domains, true);
    delete D;
    String Text;
    for (Integer i = 0; i < L.Count(); ++i) Text += L.Strings(i) + u"\n";
    const String Copy = u"DDL_NN" + IntToStr(++N);
    Text = StringReplace(Text, u"DDL_NN", Copy, {rfReplaceAll});
    SCOPED_TRACE(StringToUtf8(Text));
    // Run on an attachment of its own and committed.
    TDA_Transaction* T = nullptr;
    TDA_Database* Own = NewConnection({.CharSet = u"", .Connect = true});
    T = NewTransaction(Own);
    const std::string Ran = Raised([&] {
      T->ExecuteImmediate(Text, true);
      T->Commit();
    });
    ASSERT_EQ(Ran, "(no exception)");
    delete Own;
    EXPECT_NE(Raised([&] { Statement(u"INSERT INTO " + Copy + u" (ID, N) VALUES (1, 'n')"); }),
              "(no exception)")
        << "A is NOT NULL";
    EXPECT_NE(
        Raised([&] { Statement(u"INSERT INTO " + Copy + u" (ID, N, A) VALUES (1, NULL, 1)"); }),
        "(no exception)")
        << "N is NOT NULL";
    Statement(u"INSERT INTO " + Copy + u" (ID, A) VALUES (3, 1.5)");
    auto* R = new TDA_BDataset(Session);
    R->SetConnection(Db);
    R->SetTransaction(Tr);
    R->SetSQLText(u"SELECT N, A, C, U FROM " + Copy);
    R->Open();
    EXPECT_EQ(StringToUtf8(R->Fields()->Columns(0)->GetAsString()), "x");
    EXPECT_EQ(StringToUtf8(R->Fields()->Columns(2)->GetAsString()), "6");
    EXPECT_EQ(StringToUtf8(R->Fields()->Columns(3)->GetAsString()), "X");
    delete R;
    EXPECT_NE(Raised([&] { Statement(u"UPDATE " + Copy + u" SET C = 1"); }), "(no exception)")
        << "C is computed";
    Tr->Rollback();
  }
}

// ---- An AfterOpen handler while the open reads on for a kept row found gone --------------------

// A kept edit found gone, then the rows read again (a refresh, a close and open): the open reads
// on to place the row, and the program's AfterOpen handler moves, edits or closes the dataset
// meanwhile. Each step is taken as the program asked and the kept row keeps its place and edit.
TEST_F(LaterReadsDbTest, AnAfterOpenHandlerWhileTheOpenReadsOnForAKeptRowFoundGone) {
  enum TStep { Move, EditRow, Close };
  struct TCase {
    const char* What;
    TStep Step;
    const char* Listed;  // afterwards (opened again where the handler closed it)
  };
  const TCase Cases[] = {
      {"moves", Move, "1:one,2:mine,3:three,"},
      {"edits", EditRow, "1:own,2:mine,3:three,"},
      {"closes", Close, "1:one,2:mine,3:three,"},
  };
  for (const bool Reopen : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (Reopen ? ", close and open" : ", refresh"));
      TDA_Query *A = nullptr, *B = nullptr;
      ASSERT_NO_FATAL_FAILURE(KeptEditDeletedElsewhere(A, B, 2));
      ASSERT_EQ(Listed(B), "1:one,2:mine,3:three,");  // found gone here
      int Opens = 0;
      B->SetAfterOpen([&](TDA_Dataset* D) {
        if (Opens++ != 0) return;
        switch (C.Step) {
          case Move:
            D->Last();
            break;
          case EditRow:
            D->First();
            D->Edit();
            D->FieldByName(u"NAME")->SetAsString(u"own");
            D->Post();
            break;
          case Close:
            D->Close();
            break;
        }
      });
      const std::string Error = Raised([&] {
        if (Reopen) {
          B->Close();
          B->Open();
        } else {
          B->Refresh();
        }
      });
      B->SetAfterOpen(nullptr);
      EXPECT_EQ(Error, "(no exception)");
      if (Reopen) EXPECT_EQ(Opens, 1) << "the handler ran";
      if (Opens > 0) {
        if (C.Step == Close) EXPECT_FALSE(B->Active());
        if (C.Step == Move) EXPECT_EQ(StringToUtf8(Text(B, u"ID")), "3");
      }
      if (!B->Active()) B->Open();
      EXPECT_TRUE(B->GetUpdatesPending());
      EXPECT_EQ(Listed(B), C.Step == EditRow && Opens == 0 ? "1:one,2:mine,3:three," : C.Listed);
      EXPECT_EQ(B->RecordCount(), 3);
      B->CancelUpdates();
      delete A;
      delete B;
      Tr->Rollback();
    }
}

// ---- Values holding the LIKE wildcards and the escape character ---------------------------------

// A Locate of a value holding % _ or the escape character, over a VARCHAR and over a memo,
// exact and by its beginning, with case and without: the buffered rows, the server's search and
// a Locate on rows not fetched each find the first row that holds it, as the server compares.
TEST_F(LaterReadsDbTest, ALocateOfAValueWithWildcardsFindsTheRowsThatHoldIt) {
  struct TCase {
    const char16_t* Value;
    TDA_LocateOptions Options;
  };
  const TCase Cases[] = {
      {u"a%b", {}},           {u"a_b", {}},
      {u"a!b", {}},           {u"a!%b", {}},
      {u"a\\b", {}},          {u"a%", {lopPartialKey}},
      {u"a_", {lopPartialKey}}, {u"a!", {lopPartialKey}},
      {u"100%", {}},          {u"100%", {lopPartialKey}},
      {u"10%", {lopPartialKey}}, {u"a%b", {lopCaseInsensitive}},
      {u"A%", {lopPartialKey, lopCaseInsensitive}}, {u"%", {lopPartialKey}},
  };
  for (const char16_t* Col : {u"V", u"M"}) {
    TDA_Query* Q = NewQuery(u"SELECT ID, V, M FROM WILD ORDER BY ID");
    Q->KeyLinks()->SetText(u"WILD.ID");
    Q->Open();
    Q->FetchAll();
    auto* Cursor = new TDA_LocateCursor(Q);
    for (const TCase& C : Cases) {
      const bool Partial = C.Options.Contains(lopPartialKey);
      const bool NoCase = C.Options.Contains(lopCaseInsensitive);
      SCOPED_TRACE(StringToUtf8(String(Col) + u" " + C.Value) + (Partial ? " partial" : "") +
                   (NoCase ? " without case" : ""));
      // What the server holds: compared as text (a memo cast to one), by STARTING WITH for a
      // beginning, both sides in capitals without case.
      const String Lit = u"'" + StringReplace(C.Value, u"'", u"''", {rfReplaceAll}) + u"'";
      String Side = String(Col) == u"M" ? u"CAST(M AS VARCHAR(20))" : String(u"V");
      String Val = Lit;
      if (NoCase) {
        Side = u"UPPER(" + Side + u")";
        Val = u"UPPER(" + Val + u")";
      }
      const auto Ids = ServerIds(u"SELECT ID FROM WILD WHERE " + Side +
                                 (Partial ? u" STARTING WITH " : u" = ") + Val + u" ORDER BY ID");
      const Integer Expected = Ids.empty() ? 0 : Ids.front();
      // The buffered rows.
      Variant V = Variant(String(C.Value));
      TDA_BDataset::CheckVariant(V);
      const Integer Row = Q->SysLocateRecord(Col, V, Q->GetBofRowNum() + 1, 2147483647, C.Options,
                                             Q->FetchingAbortedGen());
      Integer Buffer = 0;
      if (Row != InvalidNodePos) {
        Q->SetBufferRowNum(Row);
        Buffer = Q->GetBufferFields()->ByName(u"ID")->GetAsInteger();
      }
      EXPECT_EQ(Buffer, Expected) << "buffered rows";
      // The server's search.
      Cursor->SetLocateKeyFields(Col);
      Cursor->SetLocateKeyValues(Variant(String(C.Value)));
      Cursor->SetLocateOptions(C.Options);
      EXPECT_EQ(Cursor->GetFirstMatch() ? Cursor->Fields()->ByName(u"ID")->GetAsInteger() : 0,
                Expected)
          << "server";
      Cursor->Close();
      // A Locate on rows not fetched yet.
      TDA_Query* F = NewQuery(u"SELECT ID, V, M FROM WILD ORDER BY ID");
      F->KeyLinks()->SetText(u"WILD.ID");
      F->Open();
      EXPECT_EQ(F->Locate(Col, Variant(String(C.Value)), C.Options)
                    ? F->FieldByName(u"ID")->GetAsInteger()
                    : 0,
                Expected)
          << "Locate";
      delete F;
    }
    delete Q;
  }
}

// A filter comparing with a value that holds % _ or the escape character, written into the SQL
// or kept in memory, over a VARCHAR and a memo: the rows kept are the rows the server's own WHERE
// with that text keeps.
TEST_F(LaterReadsDbTest, AFilterWithWildcardsInItsValueKeepsTheRowsThatMatch) {
  const char16_t* const Conditions[] = {
      u"LIKE 'a!%b' ESCAPE '!'", u"LIKE 'a!_b' ESCAPE '!'", u"LIKE 'a!!b' ESCAPE '!'",
      u"LIKE '%!%%' ESCAPE '!'", u"LIKE 'a!!!%b' ESCAPE '!'", u"LIKE 'a\\%b' ESCAPE '\\'",
      u"LIKE 'a\\\\b' ESCAPE '\\'", u"LIKE 'a_b'", u"LIKE '100%'", u"= 'a%b'", u"= 'a_b'",
      u"STARTING WITH 'a%'", u"STARTING WITH '10'", u"NOT LIKE 'a!%%' ESCAPE '!'",
  };
  for (const char16_t* Col : {u"V", u"M"})
    for (const char16_t* Cond : Conditions) {
      const String Text = String(Col) + u" " + Cond;
      SCOPED_TRACE(StringToUtf8(Text));
      const String Side = String(Col) == u"M" ? u"CAST(M AS VARCHAR(20))" : String(u"V");
      const auto Ids = ServerIds(u"SELECT ID FROM WILD WHERE " + Side + u" " + Cond +
                                 u" ORDER BY ID");
      std::string Expected;
      for (const Integer Id : Ids) Expected += std::to_string(Id) + ",";
      for (const bool InSQL : {true, false}) {
        SCOPED_TRACE(InSQL ? "in the SQL" : "in memory");
        TDA_Query* Q = NewQuery(u"SELECT ID, V, M FROM WILD ORDER BY ID");
        Q->KeyLinks()->SetText(u"WILD.ID");
        if (InSQL)
          Q->SetFilterInSQLText(Text);
        else
          Q->SetFilterInMemText(Text);
        Q->SetFiltered(true);
        std::string Got;
        const std::string Error = Raised([&] {
          Q->Open();
          for (Q->First(); !Q->Eof(); Q->Next())
            Got += std::to_string(Q->FieldByName(u"ID")->GetAsInteger()) + ",";
        });
        EXPECT_EQ(Error, "(no exception)");
        EXPECT_EQ(Got, Expected);
        delete Q;
      }
    }
}

}  // namespace
