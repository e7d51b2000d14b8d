// Where buffered-dataset features cross, no write lands on another row and nothing a user kept is
// lost: a row written ahead under a filter, a master freed or closed with detail rows posted under
// its new row, a master's cancel guard counting its detail rows, cached detail rows following their
// master (cancel, CancelUpdates, RevertRecord, delete), a cancelled key edit and the bookmarks, and
// the cached-updates registration across a change of transaction. Each case asserts the rows the
// server holds afterwards. Also writes another dataset announces, heard by a dataset resting past
// an end of its rows or without rows.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

std::string Script() {
  std::string S =
      // Rows under a filter that hides V mod 4 = 0.
      "CREATE TABLE FT (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NAME VARCHAR(20));"
      "INSERT INTO FT VALUES (2, 1, 'b');"
      "INSERT INTO FT VALUES (4, 1, 'd');"
      "INSERT INTO FT VALUES (6, 1, 'f');"
      // Masters, and their detail rows without (DN) and with (DK) a foreign key.
      "CREATE TABLE MA (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NAME VARCHAR(20));"
      "CREATE TABLE DN (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NOTE VARCHAR(20));"
      "CREATE TABLE DK (ID INTEGER NOT NULL PRIMARY KEY,"
      "  MID INTEGER REFERENCES MA (ID), NOTE VARCHAR(20));"
      "INSERT INTO MA VALUES (2, 1, 'b');"
      "INSERT INTO MA VALUES (4, 1, 'd');"
      "INSERT INTO MA VALUES (6, 1, 'f');"
      "INSERT INTO MA VALUES (10, 1, 'j');"
      "INSERT INTO DN VALUES (101, 10, 'x');"
      "INSERT INTO DN VALUES (102, 10, 'y');"
      "INSERT INTO DK VALUES (101, 10, 'x');"
      "INSERT INTO DK VALUES (102, 10, 'y');"
      // A pair whose rows are committed (each case its own keys).
      "CREATE TABLE MC (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER,"
      "  NAME VARCHAR(20) CHECK (NAME IS NULL OR NAME <> 'refused'));"
      "CREATE TABLE DCN (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NOTE VARCHAR(20));"
      "CREATE TABLE DCK (ID INTEGER NOT NULL PRIMARY KEY,"
      "  MID INTEGER REFERENCES MC (ID), NOTE VARCHAR(20));"
      "CREATE TABLE ORGS (CISLO_ORG INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(20));"
      // Rows another dataset writes while the dataset rests (V chooses the procedure's rows).
      "CREATE TABLE HW (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NAME VARCHAR(20));"
      "INSERT INTO HW VALUES (1, 1, 'a');"
      "INSERT INTO HW VALUES (2, 2, 'b');"
      "INSERT INTO HW VALUES (3, 3, 'c');"
      // A row here keeps its HW row from being deleted.
      "CREATE TABLE HWREF (ID INTEGER NOT NULL PRIMARY KEY, HID INTEGER REFERENCES HW (ID));";
  for (int i = 1; i <= 12; ++i)
    S += "INSERT INTO ORGS VALUES (" + std::to_string(i) + ", 'org " + std::to_string(i) + "');";
  return S;
}

const std::string NoException = "(no exception)";

template <class F>
std::string Raised(F&& Fn) {
  return StringToUtf8(testsupport::MessageOf(std::forward<F>(Fn)));
}

// The row of that key made current by plain moves (false at the end without it).
bool GoTo(TDA_Dataset* D, Integer Id, const String& Key = u"ID") {
  for (D->First(); !D->Eof(); D->Next())
    if (D->FieldByName(Key)->GetAsInteger() == Id) return true;
  return false;
}

class WriteCrossingsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    testsupport::TEmbeddedDatabase& Base = CreateDatabase({.Script = Script()});
    // A selectable procedure choosing HW's rows by V (its body has semicolons of its own).
    isc_tr_handle T = Base.StartTransaction();
    Base.Exec(T,
              "CREATE PROCEDURE HW_FROM (X INTEGER) RETURNS (ID INTEGER, V INTEGER, "
              "NAME VARCHAR(20)) AS BEGIN FOR SELECT ID, V, NAME FROM HW WHERE V >= :X "
              "ORDER BY ID INTO :ID, :V, :NAME DO SUSPEND; END");
    Base.Commit(T);
  }
  // A query over a table of ID and two columns with the program's own row writes.
  TDA_Query* NewTable(const String& Table, const String& A, const String& B, bool KeyMode = false,
                      bool Cached = false) {
    TDA_Query* Q = NewQuery(u"SELECT ID, " + A + u", " + B + u" FROM " + Table + u" ORDER BY ID");
    Q->KeyLinks()->SetText(Table + u".ID");
    Q->SetFetchWholeRows(!KeyMode);
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + Table + u" (ID, " + A + u", " + B +
                               u") VALUES (:ID, :" + A + u", :" + B + u")");
    Q->GetEditSQL()->SetText(u"UPDATE " + Table + u" SET " + A + u" = :" + A + u", " + B +
                             u" = :" + B + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + Table + u" WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(Cached);
    return Q;
  }
  // The table's writer, announcing every write, and a receiver hearing them (cached or not).
  TDA_Query* Writer() {
    TDA_Query* Q = NewTable(u"HW", u"V", u"NAME");
    Q->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    return Q;
  }
  TDA_Query* Receiver(bool Cached = false) {
    TDA_Query* Q = NewTable(u"HW", u"V", u"NAME", false, Cached);
    Q->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    return Q;
  }
  // Hides the rows whose V is a multiple of 4.
  static void FilterV(TDA_Query* Q) {
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"V")->GetAsInteger() % 4 != 0;
    });
    Q->SetFiltered(true);
  }
  // A detail of M over MID = ID, opened with it.
  TDA_Query* NewDetail(TDA_Query* M, const String& Table, bool Cached = false) {
    TDA_Query* D = NewTable(Table, u"MID", u"NOTE", false, Cached);
    D->MasterLinks()->SetText(u"MID=ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    if (!M->Active()) M->Open();
    D->Open();
    return D;
  }
  // The rows of a table as the test's transaction sees them: "ID:a:b" joined by ", ".
  std::string Server(const String& Table, const String& A, const String& B,
                     const String& Where = u"", const String& Key = u"ID") {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(u"SELECT " + Key + u", " + A + u", " + B + u" FROM " + Table +
                  (Where.empty() ? String() : u" WHERE " + Where) + u" ORDER BY 1");
    S->Open();
    std::string R;
    while (!S->Eof()) {
      TDA_Row* F = S->Fields();
      if (!R.empty()) R += ", ";
      for (Integer i = 0; i < 3; ++i)
        R += (i ? ":" : "") + (F->ColumnAt(i)->IsNull() ? std::string("-")
                                                         : StringToUtf8(F->ColumnAt(i)->GetAsString()));
      S->Next();
    }
    delete S;
    return R;
  }
};

// ---- A row written ahead under a filter ------------------------------------------------------

struct TRetainCase {
  const char* Name;
  bool Insert;  // else an edit of row 4
  bool Post;    // else Cancel
  bool KeyMode;
  const char* Server;
};

// The row written ahead fails the filter; the next Post or Cancel still takes that row.
const TRetainCase RetainCases[] = {
    {"insert, post", true, true, false, "2:1:b, 3:5:new, 4:1:d, 6:1:f"},
    {"insert, post, key mode", true, true, true, "2:1:b, 3:5:new, 4:1:d, 6:1:f"},
    {"insert, cancel", true, false, false, "2:1:b, 4:1:d, 6:1:f"},
    {"insert, cancel, key mode", true, false, true, "2:1:b, 4:1:d, 6:1:f"},
    {"edit, post", false, true, false, "2:1:b, 4:8:x, 6:1:f"},
    {"edit, post, key mode", false, true, true, "2:1:b, 4:8:x, 6:1:f"},
    {"edit, cancel", false, false, false, "2:1:b, 4:8:d, 6:1:f"},
    {"edit, cancel, key mode", false, false, true, "2:1:b, 4:8:d, 6:1:f"},
};

TEST_F(WriteCrossingsDbTest, ARowWrittenAheadUnderAFilterIsTheRowPostedOrCancelled) {
  for (const TRetainCase& C : RetainCases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewTable(u"FT", u"V", u"NAME", C.KeyMode);
    FilterV(Q);
    Q->Open();
    ASSERT_TRUE(GoTo(Q, 4));
    if (C.Insert) {
      Q->Insert();
      Q->FieldByName(u"ID")->SetAsInteger(3);
      Q->FieldByName(u"V")->SetAsInteger(8);
      Q->FieldByName(u"NAME")->SetAsString(u"new");
      Q->PostRetaining();
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 3) << "the written row stays current";
      Q->FieldByName(u"V")->SetAsInteger(5);
    } else {
      Q->Edit();
      Q->FieldByName(u"V")->SetAsInteger(8);
      Q->PostRetaining();
      EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 4) << "the written row stays current";
      Q->FieldByName(u"NAME")->SetAsString(u"x");
    }
    if (C.Post)
      EXPECT_EQ(Raised([&] { Q->Post(); }), NoException);
    else
      EXPECT_EQ(Raised([&] { Q->Cancel(); }), NoException);
    EXPECT_EQ(Q->State(), dssBrowse);
    EXPECT_EQ(Server(u"FT", u"V", u"NAME"), C.Server);
    delete Q;
    Tr->Rollback();
  }
}

TEST_F(WriteCrossingsDbTest, ADetailPostedUnderAFilteredNewMasterRowIsFiledUnderIt) {
  for (const String Table : {u"DN", u"DK"}) {
    SCOPED_TRACE(StringToUtf8(Table));
    TDA_Query* M = NewTable(u"MA", u"V", u"NAME");
    FilterV(M);
    TDA_Query* D = NewDetail(M, Table);
    ASSERT_TRUE(GoTo(M, 4));
    M->Append();
    M->FieldByName(u"ID")->SetAsInteger(30);
    M->FieldByName(u"V")->SetAsInteger(8);
    M->FieldByName(u"NAME")->SetAsString(u"new");
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(900);
    EXPECT_EQ(Raised([&] { D->Post(); }), NoException);
    EXPECT_EQ(Raised([&] { M->Post(); }), NoException);
    EXPECT_EQ(Server(u"MA", u"V", u"NAME"), "2:1:b, 4:1:d, 6:1:f, 10:1:j, 30:8:new");
    EXPECT_EQ(Server(Table, u"MID", u"NOTE", u"ID = 900"), "900:30:-");
    delete D;
    delete M;
    Tr->Rollback();
  }
}

// ---- The cancel guard of a new master row ----------------------------------------------------

struct TGuardCase {
  const char* Name;
  void (*Detail)(TDA_Query* D);  // after D.Append of row 900
  bool Refused;
};

const TGuardCase GuardCases[] = {
    {"written ahead and cancelled", [](TDA_Query* D) { D->PostRetaining(); D->Cancel(); }, false},
    {"written ahead, posted and deleted",
     [](TDA_Query* D) { D->PostRetaining(); D->Post(); D->Delete(); }, false},
    {"written ahead twice and cancelled",
     [](TDA_Query* D) { D->PostRetaining(); D->PostRetaining(); D->Cancel(); }, false},
    {"posted", [](TDA_Query* D) { D->Post(); }, true},
    {"written ahead and posted", [](TDA_Query* D) { D->PostRetaining(); D->Post(); }, true},
};

TEST_F(WriteCrossingsDbTest, ANewMasterRowIsCancelledUnlessADetailRowStandsUnderIt) {
  for (const TGuardCase& C : GuardCases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* M = NewTable(u"MA", u"V", u"NAME");
    TDA_Query* D = NewDetail(M, u"DK");
    M->Append();
    M->FieldByName(u"ID")->SetAsInteger(30);
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(900);
    C.Detail(D);
    ASSERT_TRUE(M->HasPostRetained());
    const std::string R = Raised([&] { M->Cancel(); });
    if (C.Refused) {
      EXPECT_NE(R, NoException);
      EXPECT_EQ(M->State(), dssInsert);
      EXPECT_EQ(Server(u"MA", u"V", u"NAME", u"ID = 30"), "30:-:-");
      EXPECT_EQ(Server(u"DK", u"MID", u"NOTE", u"ID = 900"), "900:30:-");
    } else {
      EXPECT_EQ(R, NoException);
      EXPECT_EQ(M->State(), dssBrowse);
      EXPECT_EQ(Server(u"MA", u"V", u"NAME", u"ID = 30"), "");
      EXPECT_EQ(Server(u"DK", u"MID", u"NOTE", u"ID = 900"), "");
    }
    delete D;
    delete M;
    Tr->Rollback();
  }
}

// ---- A cancelled key edit and the bookmarks ----------------------------------------------------

struct TKeyEditCase {
  const char* Name;
  Integer NewKey;
  bool Post;  // tried (and refused: the key is taken) before the cancel
  bool KeyMode;
};

const TKeyEditCase KeyEditCases[] = {
    {"post refused", 6, true, false},
    {"post refused, key mode", 6, true, true},
    {"bookmark read during the edit", 99, false, false},
    {"bookmark read during the edit, key mode", 99, false, true},
};

TEST_F(WriteCrossingsDbTest, ACancelledKeyEditLeavesTheRowUnderItsOwnKey) {
  for (const TKeyEditCase& C : KeyEditCases) {
    SCOPED_TRACE(C.Name);
    TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG");
    Q->KeyLinks()->SetText(u"ORGS.CISLO_ORG");
    Q->SetFetchWholeRows(!C.KeyMode);
    Q->SetRequestLive(true);
    Q->GetEditSQL()->SetText(
        u"UPDATE ORGS SET CISLO_ORG = :CISLO_ORG, NAZEV = :NAZEV WHERE CISLO_ORG = :OLD_CISLO_ORG");
    Q->Open();
    ASSERT_TRUE(GoTo(Q, 6, u"CISLO_ORG"));
    const RawByteString Six = Q->GetBookmark();
    ASSERT_TRUE(GoTo(Q, 5, u"CISLO_ORG"));
    const RawByteString Five = Q->GetBookmark();
    Q->Edit();
    Q->FieldByName(u"CISLO_ORG")->SetAsInteger(C.NewKey);
    if (C.Post) {
      EXPECT_NE(Raised([&] { Q->Post(); }), NoException);
      ASSERT_EQ(Q->State(), dssEdit);
    }
    EXPECT_NE(Q->GetBookmark(), Five) << "the edited key shows in the bookmark";
    Q->Cancel();
    EXPECT_EQ(Q->GetBookmark(), Five);
    Q->Last();
    Q->SetBookmark(Six);
    EXPECT_EQ(Q->FieldByName(u"NAZEV")->GetAsString(), u"org 6");
    Q->SetBookmark(Five);
    EXPECT_EQ(Q->FieldByName(u"NAZEV")->GetAsString(), u"org 5");
    EXPECT_EQ(Server(u"ORGS", u"CISLO_ORG", u"NAZEV", u"CISLO_ORG IN (5, 6, 99)", u"CISLO_ORG"),
              "5:5:org 5, 6:6:org 6");
    delete Q;
    Tr->Rollback();
  }
}

// ---- The cached-updates registration across a change of transaction ---------------------------

TEST_F(WriteCrossingsDbTest, AppliedCachedRowsStayRegisteredWithTheTransactionTheyFollow) {
  TDA_Transaction* T2 = nullptr;
  for (const bool ForUpdates : {false, true}) {
    SCOPED_TRACE(ForUpdates ? "transaction for updates" : "transaction");
    T2 = NewTransaction(Db, false);
    TDA_Query* Q = NewTable(u"FT", u"V", u"NAME", false, /*Cached=*/true);
    if (ForUpdates) Q->SetTransactionForUpdates(Tr);
    Q->Open();
    ASSERT_TRUE(GoTo(Q, 2));
    Q->Edit();
    Q->FieldByName(u"NAME")->SetAsString(u"cached");
    Q->Post();
    Q->ApplyUpdates();
    ASSERT_EQ(Tr->CachedUpdatePendingCount(), 1) << "applied, not committed";
    const auto Set = [&](TDA_Transaction* T) {
      if (ForUpdates)
        Q->SetTransactionForUpdates(T);
      else
        Q->SetTransaction(T);
    };
    Set(T2);
    EXPECT_EQ(T2->CachedUpdatePendingCount(), 1);
    EXPECT_EQ(Tr->CachedUpdatePendingCount(), 0);
    Set(Tr);
    EXPECT_EQ(Tr->CachedUpdatePendingCount(), 1);
    EXPECT_EQ(T2->CachedUpdatePendingCount(), 0);
    // The commit the rows follow ends their registration.
    Tr->Commit();
    EXPECT_EQ(Tr->CachedUpdatePendingCount(), 0);
    EXPECT_EQ(Server(u"FT", u"V", u"NAME", u"ID = 2"), "2:1:cached");
    Run(u"UPDATE FT SET NAME = 'b' WHERE ID = 2");
    Tr->Commit();
    delete Q;
  }
}

// ---- A master freed or closed while its new row is written ahead ---------------------------------

struct TLeaveCase {
  const char* Name;
  const char16_t* Detail;  // table
  bool Free;               // else Close
  bool LastPostFails;      // the new row's last post is refused (by the server)
  const char* Master;      // the master row committed
};

const TLeaveCase LeaveCases[] = {
    {"freed, no foreign key", u"DCN", true, false, "41:1:new"},
    {"freed, foreign key", u"DCK", true, false, "42:1:new"},
    {"closed, no foreign key", u"DCN", false, false, "43:1:new"},
    {"closed, foreign key", u"DCK", false, false, "44:1:new"},
    // Left as written ahead: the name set after it never reached the server.
    {"freed, last post refused, no foreign key", u"DCN", true, true, "45:1:-"},
    {"freed, last post refused, foreign key", u"DCK", true, true, "46:1:-"},
};

TEST_F(WriteCrossingsDbTest, AMasterFreedOrClosedWithDetailRowsUnderItsNewRowKeepsBoth) {
  Integer Key = 41;
  for (const TLeaveCase& C : LeaveCases) {
    SCOPED_TRACE(C.Name);
    const Integer Id = Key++;
    TDA_Query* M = NewTable(u"MC", u"V", u"NAME");
    TDA_Query* D = NewDetail(M, C.Detail);
    M->Append();
    M->FieldByName(u"ID")->SetAsInteger(Id);
    M->FieldByName(u"V")->SetAsInteger(1);
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(900 + Id);
    D->Post();
    ASSERT_TRUE(M->HasPostRetained());
    M->FieldByName(u"NAME")->SetAsString(C.LastPostFails ? u"refused" : u"new");
    if (C.Free) {
      delete M;
      M = nullptr;
    } else {
      EXPECT_EQ(Raised([&] { M->Close(); }), NoException);
    }
    EXPECT_EQ(Tr->PostPendingCount(), 0);
    EXPECT_EQ(Raised([&] { Tr->Commit(); }), NoException);
    const String Where = u"ID = " + IntToStr(Id);
    EXPECT_EQ(Server(u"MC", u"V", u"NAME", Where), C.Master);
    EXPECT_EQ(Server(C.Detail, u"MID", u"NOTE", u"ID = " + IntToStr(900 + Id)),
              std::to_string(900 + Id) + ":" + std::to_string(Id) + ":-");
    // The transaction commits a later write.
    Run(u"UPDATE MC SET V = 2 WHERE " + Where);
    EXPECT_EQ(Raised([&] { Tr->Commit(); }), NoException);
    EXPECT_EQ(Server(u"MC", u"V", u"NAME", Where).substr(0, 5), std::to_string(Id) + ":2:");
    delete D;
    delete M;
  }
}

// ---- Cached detail rows follow their master ---------------------------------------------------

// A new master row 30 with a cached detail row 900 under it.
void NewMasterWithCachedDetail(TDA_Query* M, TDA_Query* D, bool PostMaster) {
  M->Append();
  M->FieldByName(u"ID")->SetAsInteger(30);
  if (PostMaster) M->Post();
  D->Append();
  D->FieldByName(u"ID")->SetAsInteger(900);
  D->Post();
}

struct TCachedCase {
  const char* Name;
  bool MasterCached;
  void (*Steps)(TDA_Query* M, TDA_Query* D);
  const char* Masters;  // MA rows 10 and 30 after the apply
  const char* Details;  // the detail rows 101, 102 and 900
};

const TCachedCase CachedCases[] = {
    {"a new master row cancelled", false,
     [](TDA_Query* M, TDA_Query* D) {
       NewMasterWithCachedDetail(M, D, false);
       M->Cancel();
     },
     "10:1:j", "101:10:x, 102:10:y"},
    {"a cached new master row's CancelUpdates", true,
     [](TDA_Query* M, TDA_Query* D) {
       NewMasterWithCachedDetail(M, D, true);
       M->CancelUpdates();
     },
     "10:1:j", "101:10:x, 102:10:y"},
    {"a cached new master row reverted", true,
     [](TDA_Query* M, TDA_Query* D) {
       NewMasterWithCachedDetail(M, D, true);
       M->RevertRecord();
     },
     "10:1:j", "101:10:x, 102:10:y"},
    {"another master row's cached edit stays", false,
     [](TDA_Query* M, TDA_Query* D) {
       ASSERT_TRUE(GoTo(M, 10));
       ASSERT_TRUE(GoTo(D, 101));
       D->Edit();
       D->FieldByName(u"NOTE")->SetAsString(u"kept");
       D->Post();
       NewMasterWithCachedDetail(M, D, false);
       M->Cancel();
     },
     "10:1:j", "101:10:kept, 102:10:y"},
    {"the details deleted, then the cached master row", true,
     [](TDA_Query* M, TDA_Query* D) {
       ASSERT_TRUE(GoTo(M, 10));
       ASSERT_TRUE(GoTo(D, 101));
       D->Delete();
       ASSERT_TRUE(GoTo(D, 102));
       D->Delete();
       M->Delete();
     },
     "", ""},
};

TEST_F(WriteCrossingsDbTest, CachedDetailRowsFollowTheirMasterRowToTheServer) {
  for (const TCachedCase& C : CachedCases)
    for (const String Table : {u"DN", u"DK"}) {
      SCOPED_TRACE(C.Name + std::string(", ") + StringToUtf8(Table));
      // Master row 10 has rows in both detail tables: the other table's go first.
      Run(Table == u"DN" ? u"DELETE FROM DK" : u"DELETE FROM DN");
      TDA_Query* M = NewTable(u"MA", u"V", u"NAME", false, C.MasterCached);
      TDA_Query* D = NewDetail(M, Table, /*Cached=*/true);
      C.Steps(M, D);
      // The details first, as the transaction applies them.
      EXPECT_EQ(Raised([&] { D->ApplyUpdates(); }), NoException);
      EXPECT_EQ(Raised([&] { M->ApplyUpdates(); }), NoException);
      EXPECT_EQ(Server(u"MA", u"V", u"NAME", u"ID IN (10, 30)"), C.Masters);
      EXPECT_EQ(Server(Table, u"MID", u"NOTE", u"ID IN (101, 102, 900)"), C.Details);
      Tr->Rollback();
      D->CancelUpdates();
      M->CancelUpdates();
      delete D;
      delete M;
    }
}


// ---- A cached new master row with detail rows on the server under it ------------------------

struct TTakeBackCase {
  const char* Name;
  bool Posted;  // the master row posted into the cache before its detail row
  void (*TakeBack)(TDA_Query* M);
  bool TakesAll;  // the other cached new row goes too
};

const TTakeBackCase TakeBackCases[] = {
    {"RevertRecord", true, [](TDA_Query* M) { M->RevertRecord(); }, false},
    {"CancelUpdates", true, [](TDA_Query* M) { M->CancelUpdates(); }, true},
    {"Cancel while inserting", false, [](TDA_Query* M) { M->Cancel(); }, false},
    {"RevertRecord while inserting", false, [](TDA_Query* M) { M->RevertRecord(); }, false},
};

TEST_F(WriteCrossingsDbTest, ACachedNewMasterRowIsTakenBackUnlessADetailRowStandsUnderIt) {
  // The detail writes its rows as they are posted, or caches them and writes them with its own
  // ApplyUpdates, ahead of the master's.
  for (const bool DetailCached : {false, true})
    for (const TTakeBackCase& C : TakeBackCases) {
      SCOPED_TRACE(C.Name + std::string(DetailCached ? ", detail cached and applied" : ""));
      TDA_Query* M = NewTable(u"MA", u"V", u"NAME", false, /*Cached=*/true);
      TDA_Query* D = NewDetail(M, u"DN", DetailCached);
      // A second new row without details: a refused CancelUpdates keeps it too.
      M->Append();
      M->FieldByName(u"ID")->SetAsInteger(31);
      M->Post();
      M->Append();
      M->FieldByName(u"ID")->SetAsInteger(30);
      if (C.Posted) M->Post();
      D->Append();
      D->FieldByName(u"ID")->SetAsInteger(900);
      D->Post();
      if (DetailCached) D->ApplyUpdates();
      ASSERT_EQ(Server(u"DN", u"MID", u"NOTE", u"ID = 900"), "900:30:-");
      const TDA_DatasetState Was = M->State();

      const std::string R = Raised([&] { C.TakeBack(M); });
      EXPECT_NE(R.find(StringToUtf8(E_CannotCancelWithPostedDetails)), std::string::npos) << R;
      EXPECT_EQ(M->State(), Was);
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 30);
      EXPECT_EQ(M->CachedInsertCount(), C.Posted ? 2 : 1);
      EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 900);
      EXPECT_EQ(Server(u"DN", u"MID", u"NOTE", u"ID = 900"), "900:30:-");

      // With the detail row gone from the server (deleted, or its apply rolled back so that it
      // waits in the cache again) the row goes back as any cached new row; a row the detail is
      // still inserting under it is not on the server, refuses nothing and goes with it.
      if (DetailCached)
        Tr->RollbackRetaining();
      else
        D->Delete();
      if (!C.TakesAll) {
        D->Append();
        D->FieldByName(u"ID")->SetAsInteger(901);
      }
      EXPECT_EQ(Raised([&] { C.TakeBack(M); }), NoException);
      EXPECT_EQ(M->State(), dssBrowse);
      EXPECT_FALSE(GoTo(M, 30));
      EXPECT_EQ(M->CachedInsertCount(), C.TakesAll ? 0 : 1);
      EXPECT_FALSE(D->GetUpdatesPending());
      EXPECT_EQ(Raised([&] { M->ApplyUpdates(); }), NoException);
      EXPECT_EQ(Raised([&] { D->ApplyUpdates(); }), NoException);
      EXPECT_EQ(Server(u"MA", u"V", u"NAME", u"ID IN (30, 31)"), C.TakesAll ? "" : "31:-:-");
      EXPECT_EQ(Server(u"DN", u"MID", u"NOTE", u"MID IN (30, 31)"), "");
      delete D;
      delete M;
      Tr->Rollback();
    }
}

// A master not cached cancels its new row while a cached detail has applied rows under it.
TEST_F(WriteCrossingsDbTest, ANewRowIsNotCancelledUnderRowsItsCachedDetailApplied) {
  TDA_Query* M = NewTable(u"MA", u"V", u"NAME");
  TDA_Query* D = NewDetail(M, u"DN", /*Cached=*/true);
  M->Append();
  M->FieldByName(u"ID")->SetAsInteger(30);
  D->Append();
  D->FieldByName(u"ID")->SetAsInteger(900);
  D->Post();
  // Still in the cache: the row goes with its master row.
  M->Cancel();
  EXPECT_EQ(M->State(), dssBrowse);
  EXPECT_FALSE(D->GetUpdatesPending());

  M->Append();
  M->FieldByName(u"ID")->SetAsInteger(30);
  D->Append();
  D->FieldByName(u"ID")->SetAsInteger(900);
  D->Post();
  D->ApplyUpdates();
  ASSERT_EQ(Server(u"DN", u"MID", u"NOTE", u"ID = 900"), "900:30:-");
  const std::string R = Raised([&] { M->Cancel(); });
  EXPECT_NE(R.find(StringToUtf8(E_CannotCancelWithPostedDetails)), std::string::npos) << R;
  EXPECT_EQ(M->State(), dssInsert);
  M->Post();
  EXPECT_EQ(Server(u"MA", u"V", u"NAME", u"ID = 30"), "30:-:-");
  delete D;
  delete M;
  Tr->Rollback();
}

// CancelUpdates while a detail is inserting a row: under a cached new row the row goes with it
// (it is not posted on the way, where the server would hold it under no master row, or refuse
// it under a foreign key); under a stored row it is posted as a move of the master posts it.
TEST_F(WriteCrossingsDbTest, CancelUpdatesTakesTheRowADetailIsInsertingUnderANewRow) {
  struct TCase {
    const char* Table;
    bool DetailCached;
    bool UnderNewRow;  // else under stored row 10
    const char* Details;
  } Cases[] = {
      {"DN", false, true, ""},        {"DK", false, true, ""},
      {"DN", true, true, ""},         {"DK", true, true, ""},
      {"DN", false, false, "900:10:-"}, {"DK", false, false, "900:10:-"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Table) + (C.DetailCached ? ", cached" : "") +
                 (C.UnderNewRow ? ", under a new row" : ", under a stored row"));
    TDA_Query* M = NewTable(u"MA", u"V", u"NAME", false, /*Cached=*/true);
    TDA_Query* D = NewDetail(M, Utf8ToString(C.Table), C.DetailCached);
    for (const Integer Id : {31, 30}) {
      M->Append();
      M->FieldByName(u"ID")->SetAsInteger(Id);
      M->Post();
    }
    if (!C.UnderNewRow) ASSERT_TRUE(GoTo(M, 10));
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(900);
    EXPECT_EQ(Raised([&] { M->CancelUpdates(); }), NoException);
    EXPECT_EQ(D->State(), dssBrowse);
    EXPECT_EQ(M->CachedInsertCount(), 0);
    EXPECT_EQ(Raised([&] { D->ApplyUpdates(); }), NoException);
    EXPECT_EQ(Server(Utf8ToString(C.Table), u"MID", u"NOTE", u"ID = 900"), C.Details);
    EXPECT_EQ(Server(u"MA", u"V", u"NAME", u"ID IN (30, 31)"), "");
    delete D;
    delete M;
    Tr->Rollback();
  }
}

// A new row written ahead by a retaining post is deleted again when its insert is cancelled;
// when its transaction rolls back, the rollback takes it away, and no delete is sent.
TEST_F(WriteCrossingsDbTest, ARowWrittenAheadIsDeletedByACancelButNotByARollback) {
  for (const bool RolledBack : {false, true}) {
    SCOPED_TRACE(RolledBack ? "the transaction rolled back" : "the insert cancelled");
    TDA_Query* Q = NewTable(u"HW", u"V", u"NAME");
    int Deletes = 0;
    Q->SetOnCustomDelete([&](TDA_Dataset*) {
      ++Deletes;
      Run(u"DELETE FROM HW WHERE ID = 8");
    });
    Q->Open();
    Q->Append();
    Q->FieldByName(u"ID")->SetAsInteger(8);
    Q->FieldByName(u"NAME")->SetAsString(u"ahead");
    Q->PostRetaining();
    ASSERT_EQ(Server(u"HW", u"V", u"NAME", u"ID = 8"), "8:-:ahead");
    if (RolledBack)
      Tr->Rollback();
    else
      Q->Cancel();
    EXPECT_EQ(Deletes, RolledBack ? 0 : 1);
    EXPECT_NE(Q->State(), dssInsert);
    EXPECT_EQ(Server(u"HW", u"V", u"NAME", u"ID = 8"), "");
    delete Q;
    if (Tr->Started()) Tr->Rollback();
  }
}

// ---- Writes another dataset announces ---------------------------------------------------------

// The rows as "ID:NAME," each, first to last.
std::string Listed(TDA_Dataset* D) {
  std::string L;
  for (D->First(); !D->Eof(); D->Next())
    L += StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
         StringToUtf8(D->FieldByName(u"NAME")->GetAsString()) + ",";
  return L;
}

// A write another dataset makes: 1, a new row 9 "new" (V 9); 2, row 2 renamed "bee"; 3, row 2
// deleted; 4, row 1's V set to 5 (into HW_FROM(2)'s rows); 5, a new row 0 "zero" (V 0).
void WriteHeard(TDA_Query* A, int Write) {
  if (Write == 1 || Write == 5) {
    A->Append();
    A->FieldByName(u"ID")->SetAsInteger(Write == 1 ? 9 : 0);
    A->FieldByName(u"V")->SetAsInteger(Write == 1 ? 9 : 0);
    A->FieldByName(u"NAME")->SetAsString(Write == 1 ? u"new" : u"zero");
    A->Post();
    return;
  }
  ASSERT_TRUE(GoTo(A, Write == 4 ? 1 : 2));
  if (Write == 3) {
    A->Delete();
    return;
  }
  A->Edit();
  if (Write == 4)
    A->FieldByName(u"V")->SetAsInteger(5);
  else
    A->FieldByName(u"NAME")->SetAsString(u"bee");
  A->Post();
}

// A dataset resting past its last row (or before its first) hears another dataset's write, or
// one heard while it edited the row at that end is taken in by the move past it: it stays past
// that end, as the move past the end left it, and the rows are those the server has now. The
// next move back lands on the last (first) row there is now, and First and Last on the first
// and last: one ahead of the rows buffered before is not passed by.
TEST_F(WriteCrossingsDbTest, AWriteHeardPastAnEndLeavesTheDatasetThere) {
  struct TCase {
    const char* What;
    bool AtEof;          // else before the first row
    bool Editing;        // the row at that end is edited (unchanged) when the write is heard,
                         // and the move past the end ends the edit
    int Write;           // as WriteHeard
    const char* Sql;     // the receiver's SELECT (its FROM and after)
    Integer MovedTo;     // the row the move back from that end lands on
    bool Far;            // the move back is First (from past the last row) or Last (from before
                         // the first), else Prior or Next
    Integer LastId;      // the row Last lands on
    const char* Listed;  // the receiver's rows afterwards
  };
  const char* Plain = "HW ORDER BY ID";
  const TCase Cases[] = {
      {"past the last row, a new row", true, false, 1, Plain, 9, false, 9, "1:a,2:b,3:c,9:new,"},
      {"past the last row, a new first row", true, false, 5, Plain, 3, false, 3,
       "0:zero,1:a,2:b,3:c,"},
      {"past the last row, a row renamed", true, false, 2, Plain, 3, false, 3, "1:a,2:bee,3:c,"},
      {"past the last row, a row deleted", true, false, 3, Plain, 3, false, 3, "1:a,3:c,"},
      {"past the last row, a row renamed, a condition", true, false, 2,
       "HW WHERE V > 0 ORDER BY ID", 3, false, 3, "1:a,2:bee,3:c,"},
      {"past the last row, a row deleted, a row limit", true, false, 3, "HW ORDER BY ID ROWS 2",
       3, false, 3, "1:a,3:c,"},
      {"before the first row, a new row", false, false, 1, Plain, 1, false, 9, "1:a,2:b,3:c,9:new,"},
      {"before the first row, a new first row", false, false, 5, Plain, 0, false, 3,
       "0:zero,1:a,2:b,3:c,"},
      {"before the first row, a row deleted, a row limit", false, false, 3,
       "HW ORDER BY ID ROWS 2", 1, false, 3, "1:a,3:c,"},
      {"the last row edited, a new first row, a move past it", true, true, 5, Plain, 3, false, 3,
       "0:zero,1:a,2:b,3:c,"},
      {"the first row edited, a new last row, a move before it", false, true, 1, Plain, 1, false, 9,
       "1:a,2:b,3:c,9:new,"},
      {"past the last row, a new first row, First", true, false, 5, Plain, 0, true, 3,
       "0:zero,1:a,2:b,3:c,"},
      {"before the first row, a new row, Last", false, false, 1, Plain, 9, true, 9,
       "1:a,2:b,3:c,9:new,"},
      {"the last row edited, a new first row, a move past it, First", true, true, 5, Plain, 0,
       true, 3, "0:zero,1:a,2:b,3:c,"},
      {"the first row edited, a new last row, a move before it, Last", false, true, 1, Plain, 9,
       true, 9, "1:a,2:b,3:c,9:new,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME");
    B->SetSQLText(u"SELECT ID, V, NAME FROM " + Utf8ToString(C.Sql));
    B->KeyLinks()->SetText(u"ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    A->Open();
    B->Open();
    if (C.AtEof)
      B->Last();
    else
      B->First();
    if (C.Editing) {
      B->Edit();
      ASSERT_NO_FATAL_FAILURE(WriteHeard(A, C.Write));
    }
    if (C.AtEof) {
      B->Next();
      ASSERT_TRUE(B->Eof());
    } else {
      B->Prior();
      ASSERT_TRUE(B->Bof());
    }
    EXPECT_EQ(B->State(), dssBrowse);
    if (!C.Editing) ASSERT_NO_FATAL_FAILURE(WriteHeard(A, C.Write));
    EXPECT_EQ(C.AtEof ? B->Eof() : B->Bof(), true);
    if (C.AtEof)
      C.Far ? B->First() : B->Prior();
    else
      C.Far ? B->Last() : B->Next();
    EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), C.MovedTo);
    B->Last();
    EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), C.LastId);
    EXPECT_EQ(Listed(B), C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A dataset with no rows is past both ends at once: a row another dataset adds is its row
// then, shown at once, whether the dataset rested or was inserting a row it cancels.
TEST_F(WriteCrossingsDbTest, ARowHeardByADatasetWithoutRowsIsShownAtOnce) {
  for (const bool Inserting : {false, true}) {
    SCOPED_TRACE(Inserting ? "an insert cancelled" : "at rest");
    TDA_Query* A = Writer();
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME");
    B->SetSQLText(u"SELECT ID, V, NAME FROM HW WHERE V > 5 ORDER BY ID");
    B->KeyLinks()->SetText(u"ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    A->Open();
    B->Open();
    ASSERT_TRUE(B->Eof() && B->Bof());
    if (Inserting) {
      B->Append();
      B->FieldByName(u"ID")->SetAsInteger(7);
      B->FieldByName(u"V")->SetAsInteger(7);
    }
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, 1));
    if (Inserting) B->Cancel();
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_FALSE(B->Eof());
    EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), 9);
    EXPECT_EQ(B->RecordCount(), 1);
    EXPECT_EQ(Listed(B), "9:new,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// The same with a new row waiting in the cache, or a row filter on: past an end the dataset
// stays there, the row waiting keeps its change (still to be applied, listed once, at the end
// where it waits) and a row the filter hides stays hidden.
TEST_F(WriteCrossingsDbTest, AWriteHeardPastAnEndKeepsACachedRowAndTheFilter) {
  const struct {
    const char* What;
    bool AtEof;
    bool Cached;    // a new row 7 "kept" waits in the cache
    bool Filtered;  // rows whose V is a multiple of 4 hidden (the new row 4 below)
    int NewId;      // the row another dataset adds (V the same)
    const char* Listed;
  } Cases[] = {
      // A new row appended into the cache waits at the end, behind the rows the server lists.
      {"past the last row, a row waiting", true, true, false, 9, "1:a,2:b,3:c,9:new,7:kept,"},
      {"before the first row, a row waiting", false, true, false, 9, "1:a,2:b,3:c,9:new,7:kept,"},
      {"past the last row, filtered", true, false, true, 4, "1:a,2:b,3:c,"},
      {"before the first row, filtered", false, false, true, 4, "1:a,2:b,3:c,"},
      {"past the last row, filtered, a row shown", true, false, true, 9, "1:a,2:b,3:c,9:new,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME", false, C.Cached);
    B->KeyLinks()->SetText(u"ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    if (C.Filtered) FilterV(B);
    A->Open();
    B->Open();
    if (C.Cached) {
      B->Append();
      B->FieldByName(u"ID")->SetAsInteger(7);
      B->FieldByName(u"V")->SetAsInteger(7);
      B->FieldByName(u"NAME")->SetAsString(u"kept");
      B->Post();
    }
    if (C.AtEof) {
      B->Last();
      B->Next();
    } else {
      B->First();
      B->Prior();
    }
    A->Append();
    A->FieldByName(u"ID")->SetAsInteger(C.NewId);
    A->FieldByName(u"V")->SetAsInteger(C.NewId);
    A->FieldByName(u"NAME")->SetAsString(u"new");
    A->Post();
    EXPECT_EQ(C.AtEof ? B->Eof() : B->Bof(), true);
    EXPECT_EQ(C.AtEof ? B->Bof() : B->Eof(), false);
    EXPECT_EQ(B->GetUpdatesPending(), C.Cached);
    EXPECT_EQ(Listed(B), C.Listed);
    if (C.Cached) B->CancelUpdates();
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A write heard while a row is edited stays owed through a move to no row (MoveBy(0), SetRowNum
// of the current row): the edit goes on with the values typed, and its post takes the write in.
TEST_F(WriteCrossingsDbTest, AWriteHeardDuringAnEditIsTakenInByItsPostAfterAMoveToNoRow) {
  for (const bool ByRowNum : {false, true}) {
    SCOPED_TRACE(ByRowNum ? "SetRowNum of the current row" : "MoveBy(0)");
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
    A->Open();
    B->Open();
    ASSERT_TRUE(GoTo(B, 2));
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"typed");
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, 1));
    if (ByRowNum)
      B->SetRowNum(B->GetRowNum());
    else
      B->MoveBy(0);
    EXPECT_EQ(B->State(), dssEdit);
    EXPECT_EQ(B->FieldByName(u"NAME")->GetAsString(), u"typed");
    B->Post();
    EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), 2);
    EXPECT_EQ(Listed(B), "1:a,2:typed,3:c,9:new,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A row kept for a cached edit and then deleted elsewhere leaves at the visit after its edit is
// taken back. A move of several rows onto it ends as a move onto a row that is not there ends:
// onto the last row (the first, moving back) it goes on past the end, as a move past the end
// and a single step onto it do; onto a row between two, on the row after it in the direction
// of the move. MoveBy answers the rows moved over the rows that are left, counted from the row
// it started on, the same both ways (a single step, whether it found a row). The walk afterwards
// lists each row once.
TEST_F(WriteCrossingsDbTest, AMoveOfSeveralRowsOntoARowThatLeavesEndsAsAMovePastIt) {
  struct TCase {
    const char* What;
    Integer Gone;     // the row that leaves at its next visit (0: none)
    Integer From;     // the row the move starts on
    Integer By;       // MoveBy's argument
    Integer LandsOn;  // the row it lands on (0: past the end in the move's direction)
    Integer Moved;    // what MoveBy answers
    const char* Listed;
  };
  const TCase Cases[] = {
      {"no row leaves, past the last row", 0, 1, 5, 0, 2, "1:a,2:b,3:c,"},
      {"no row leaves, before the first row", 0, 3, -5, 0, -2, "1:a,2:b,3:c,"},
      {"one step onto the last row", 3, 2, 1, 0, 0, "1:a,2:b,"},
      {"onto the last row", 3, 1, 2, 0, 1, "1:a,2:b,"},
      {"past the last row, which leaves", 3, 1, 5, 0, 2, "1:a,2:b,"},
      {"one step back onto the first row", 1, 2, -1, 0, 0, "2:b,3:c,"},
      {"back onto the first row", 1, 3, -2, 0, -1, "2:b,3:c,"},
      {"one step onto a row between", 2, 1, 1, 3, 1, "1:a,3:c,"},
      {"one step back onto a row between", 2, 3, -1, 1, -1, "1:a,3:c,"},
      {"two rows over a row between", 2, 1, 2, 3, 2, "1:a,3:c,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver(true);
    A->Open();
    B->Open();
    if (C.Gone) {
      ASSERT_TRUE(GoTo(B, C.Gone));
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"mine");
      B->Post();
      ASSERT_TRUE(GoTo(A, C.Gone));
      A->Delete();
      // Visited, the row is read and found gone; kept for its edit until the revert. The
      // revert moves the current row off it; that move refused, the row waits for its next visit.
      ASSERT_TRUE(GoTo(B, C.Gone));
      B->SetBeforeScroll([](TDA_Dataset*) { throw Exception(u"scroll refused"); });
      EXPECT_EQ(Raised([&] { B->RevertRecord(); }), "scroll refused");
      B->SetBeforeScroll(nullptr);
      EXPECT_FALSE(B->GetUpdatesPending());
    }
    ASSERT_TRUE(B->Locate(u"ID", Variant(C.From), TDA_LocateOptions{}));
    EXPECT_EQ(B->MoveBy(C.By), C.Moved);
    if (C.LandsOn)
      EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), C.LandsOn);
    EXPECT_EQ(B->Eof(), !C.LandsOn && C.By > 0);
    EXPECT_EQ(B->Bof(), !C.LandsOn && C.By < 0);
    EXPECT_EQ(Listed(B), C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// MoveBy(0) of a buffered dataset moves to no other row: it runs no scroll step, so an edit
// goes on with the values typed (and a write heard meanwhile stays owed to the edit's end),
// and the edit's post writes them.
TEST_F(WriteCrossingsDbTest, MoveByZeroDuringAnEditKeepsTheValuesTyped) {
  for (const int Write : {0, 2, 1}) {
    SCOPED_TRACE(Write == 0 ? "nothing heard" : Write == 2 ? "the row renamed" : "a new row");
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
    A->Open();
    B->Open();
    int Scrolls = 0;
    B->SetBeforeScroll([&](TDA_Dataset*) { ++Scrolls; });
    ASSERT_TRUE(B->Locate(u"ID", Variant(2), TDA_LocateOptions{}));
    Scrolls = 0;
    B->Edit();
    B->FieldByName(u"V")->SetAsInteger(7);
    if (Write) ASSERT_NO_FATAL_FAILURE(WriteHeard(A, Write));
    EXPECT_EQ(B->MoveBy(0), 0);
    EXPECT_EQ(Scrolls, 0);
    EXPECT_EQ(B->State(), dssEdit);
    EXPECT_EQ(B->FieldByName(u"V")->GetAsInteger(), 7);
    B->Post();
    B->SetBeforeScroll(nullptr);
    // The edit writes every column it read: the rename heard meanwhile is written over.
    EXPECT_EQ(Server(u"HW", u"V", u"NAME", u"ID = 2"), "2:7:b");
    EXPECT_EQ(Listed(B), Write == 1 ? "1:a,2:b,3:c,9:new," : "1:a,2:b,3:c,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A row limit keeps a window of the order, also inside a derived table, a common table
// expression or a subquery: a row deleted elsewhere makes room, and the next row comes into the
// window. The limit is found whatever stands around it in the text (a bracket in a remark or a
// literal, a literal of either form); the words of a limit in a literal limit nothing.
TEST_F(WriteCrossingsDbTest, ARowDeletedElsewhereMakesRoomUnderARowLimitWhereverItStands) {
  struct TCase {
    const char* What;
    const char* Sql;  // the receiver's SELECT from its FROM on, over rows 1..3, row 2 deleted
    const char* Listed;
  };
  const TCase Cases[] = {
      {"a derived table", "(SELECT ID, V, NAME FROM HW ORDER BY ID ROWS 2) D ORDER BY ID",
       "1:a,3:c,"},
      {"a bracket in a remark before the limit",
       "(SELECT ID, V, NAME FROM HW /* ) */ ORDER BY ID ROWS 2) D ORDER BY ID", "1:a,3:c,"},
      {"a bracket in a line remark before the limit",
       "(SELECT ID, V, NAME FROM HW -- )\n ORDER BY ID ROWS 2) D ORDER BY ID", "1:a,3:c,"},
      {"a bracket in a literal before the limit",
       "(SELECT ID, V, NAME FROM HW WHERE NAME <> ')' ORDER BY ID ROWS 2) D ORDER BY ID",
       "1:a,3:c,"},
      {"a quote in a bracketed literal before the limit",
       "(SELECT ID, V, NAME FROM HW WHERE NAME <> q'{it's}' ORDER BY ID ROWS 2) D ORDER BY ID",
       "1:a,3:c,"},
      {"a quote in a bracketed literal before the derived table",
       "HW H WHERE H.NAME <> q'(it's)' AND H.ID IN (SELECT FIRST 2 ID FROM HW ORDER BY ID) "
       "ORDER BY H.ID",
       "1:a,3:c,"},
      {"a common table expression",
       "W ORDER BY ID", "1:a,3:c,"},
      {"a derived table in a derived table",
       "(SELECT ID, V, NAME FROM (SELECT ID, V, NAME FROM HW ORDER BY ID ROWS 2) X) D ORDER BY ID",
       "1:a,3:c,"},
      {"a subquery of the condition",
       "HW WHERE ID IN (SELECT FIRST 2 ID FROM HW ORDER BY ID) ORDER BY ID", "1:a,3:c,"},
      {"OFFSET and FETCH in a derived table",
       "(SELECT ID, V, NAME FROM HW ORDER BY ID OFFSET 0 ROWS FETCH FIRST 2 ROWS ONLY) D "
       "ORDER BY ID",
       "1:a,3:c,"},
      {"a limit of a union in a derived table",
       "(SELECT ID, V, NAME FROM HW WHERE ID = 1 UNION ALL SELECT ID, V, NAME FROM HW "
       "WHERE ID > 1 ORDER BY 1 ROWS 2) D ORDER BY ID",
       "1:a,3:c,"},
      {"lower case", "(select ID, V, NAME from HW order by ID rows 2) D order by ID", "1:a,3:c,"},
      {"the words of a limit in a literal only",
       "HW WHERE NAME <> 'x) ROWS 1' ORDER BY ID", "1:a,3:c,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    const String Cte = std::string(C.What) == "a common table expression"
                           ? String(u"WITH W AS (SELECT ID, V, NAME FROM HW ORDER BY ID ROWS 2) ")
                           : String();
    TDA_Query* B = NewQuery(Cte + u"SELECT ID, V, NAME FROM " + Utf8ToString(C.Sql));
    B->KeyLinks()->SetText(u"ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    A->Open();
    B->Open();
    B->First();
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, 3));
    EXPECT_EQ(Listed(B), C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A SELECT from a selectable procedure chooses its rows inside the procedure: a heard edit that
// brings a row into its result, or takes one out, changes the rows it lists, as a fresh read
// would give them.
TEST_F(WriteCrossingsDbTest, AHeardWriteListsTheRowsOfASelectableProcedureAsReadAfresh) {
  struct TCase {
    const char* What;
    int Write;  // as WriteHeard
    const char* Listed;
  };
  const TCase Cases[] = {
      {"a row edited into the result", 4, "1:a,2:b,3:c,"},
      {"a row of the result renamed", 2, "2:bee,3:c,"},
      {"a row of the result deleted", 3, "3:c,"},
      {"a new row in the result", 1, "2:b,3:c,9:new,"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = NewQuery(u"SELECT ID, V, NAME FROM HW_FROM(2) ORDER BY ID");
    B->KeyLinks()->SetText(u"ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    A->Open();
    B->Open();
    ASSERT_EQ(Listed(B), "2:b,3:c,");
    B->First();
    std::string Error = NoException;
    Error = Raised([&] { WriteHeard(A, C.Write); });
    EXPECT_EQ(Error, NoException);
    EXPECT_EQ(Listed(B), C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

}  // namespace

// A write heard while the dataset rests runs the scroll events as one step, wherever it rests:
// BeforeScroll where it stood, AfterScroll where it stands after, once each. Past an end the
// dataset stays there, and neither event shows it on a row it does not stand on.
TEST_F(WriteCrossingsDbTest, AWriteHeardRunsTheScrollEventsOnceWhereverTheDatasetRests) {
  const struct {
    const char* What;
    int At;  // 1: past the last row; -1: before the first; 0: on row 2
    int Write;
  } Cases[] = {
      {"on a row, a new row", 0, 1},
      {"past the last row, a new row", 1, 1},
      {"before the first row, a new row", -1, 1},
      {"past the last row, a new first row", 1, 5},
      {"before the first row, a new first row", -1, 5},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME");
    B->SetSQLText(u"SELECT ID, V, NAME FROM HW ORDER BY ID");
    B->KeyLinks()->SetText(u"ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    A->Open();
    B->Open();
    if (C.At > 0) {
      B->Last();
      B->Next();
    } else if (C.At < 0) {
      B->First();
      B->Prior();
    } else {
      ASSERT_TRUE(GoTo(B, 2));
    }
    // Where each event saw the dataset: "eof", "bof" or the row's ID.
    const auto Where = [](TDA_Dataset* D) {
      return D->Eof() && !D->Bof()   ? std::string("eof")
             : D->Bof() && !D->Eof() ? std::string("bof")
                                     : StringToUtf8(D->FieldByName(u"ID")->GetAsString());
    };
    std::string Seen;
    B->SetBeforeScroll([&](TDA_Dataset* D) { Seen += "before " + Where(D) + ","; });
    B->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Where(D) + ","; });
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, C.Write));
    const std::string Here = C.At > 0 ? "eof" : C.At < 0 ? "bof" : "2";
    EXPECT_EQ(Where(B), Here);
    // Seen nothing is as sound as seen once: a step that saw the dataset elsewhere is the fault.
    if (!Seen.empty()) EXPECT_EQ(Seen, "before " + Here + ",after " + Here + ",");
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A BeforeScroll that refuses the step leaves the dataset past the end it rests at: the rows are
// not read again behind the handler's back, and no AfterScroll follows.
TEST_F(WriteCrossingsDbTest, ARefusedScrollKeepsTheDatasetPastItsEndWhenAWriteIsHeard) {
  for (const int At : {1, -1}) {
    SCOPED_TRACE(At > 0 ? "past the last row" : "before the first row");
    TDA_Query* A = Writer();
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME");
    B->SetSQLText(u"SELECT ID, V, NAME FROM HW ORDER BY ID");
    B->KeyLinks()->SetText(u"ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    A->Open();
    B->Open();
    if (At > 0) {
      B->Last();
      B->Next();
    } else {
      B->First();
      B->Prior();
    }
    int Afters = 0;
    B->SetBeforeScroll([](TDA_Dataset*) { Abort(); });
    B->SetAfterScroll([&](TDA_Dataset*) { ++Afters; });
    try {
      WriteHeard(A, 1);
    } catch (...) {
    }
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    EXPECT_EQ(B->Eof() && !B->Bof(), At > 0);
    EXPECT_EQ(B->Bof() && !B->Eof(), At < 0);
    EXPECT_EQ(Afters, 0);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A write heard while the dataset edited is taken in by the move that ends the edit, within that
// move's own scroll step: one BeforeScroll on the row edited, one AfterScroll where the move lands.
TEST_F(WriteCrossingsDbTest, AWriteOwedFromAnEditIsTakenInWithinTheMovesOwnScrollEvents) {
  const struct {
    const char* What;
    int Edited;      // the row B edits when the write is heard
    bool Forward;    // the move that ends the edit: Next, else Prior
    const char* Seen;
  } Cases[] = {
      {"the last row, Next past it", 3, true, "before 3,after eof,"},
      {"a middle row, Next", 2, true, "before 2,after 3,"},
      {"a middle row, Prior", 2, false, "before 2,after 1,"},
      {"the first row, Prior past it", 1, false, "before 1,after bof,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = NewTable(u"HW", u"V", u"NAME");
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    A->Open();
    B->Open();
    B->Last();  // every row read: the new row comes only by the write heard
    ASSERT_TRUE(GoTo(B, C.Edited));
    B->Edit();
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, 1));
    const auto Where = [](TDA_Dataset* D) {
      return D->Eof() && !D->Bof()   ? std::string("eof")
             : D->Bof() && !D->Eof() ? std::string("bof")
                                     : StringToUtf8(D->FieldByName(u"ID")->GetAsString());
    };
    std::string Seen;
    B->SetBeforeScroll([&](TDA_Dataset* D) { Seen += "before " + Where(D) + ","; });
    B->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Where(D) + ","; });
    C.Forward ? B->Next() : B->Prior();
    EXPECT_EQ(Seen, C.Seen);
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_EQ(Listed(B), "1:a,2:b,3:c,9:new,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A receiver whose scroll handlers raise while it takes in another dataset's write fails neither
// the post that made the write (it is on the server, and the writer is back at rest) nor the
// receivers that hear it after it; its own scroll events run again at its next move.
TEST_F(WriteCrossingsDbTest, AReceiverWhoseScrollHandlerRaisesFailsNeitherTheWriterNorTheOthers) {
  const struct {
    const char* What;
    int At;  // 1: past the last row; 0: on row 2
    bool InBefore;  // the handler that raises: BeforeScroll, else AfterScroll
    bool Silent;    // it raises the silent abort, else an error
  } Cases[] = {
      {"past the last row, BeforeScroll refuses", 1, true, true},
      {"past the last row, BeforeScroll raises", 1, true, false},
      {"past the last row, AfterScroll raises", 1, false, false},
      {"on a row, BeforeScroll refuses", 0, true, true},
      {"on a row, BeforeScroll raises", 0, true, false},
      {"on a row, AfterScroll raises", 0, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = NewTable(u"HW", u"V", u"NAME");
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    const TDA_DMLCacheFlagsSet Hears{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit};
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME");
    B->SetDMLCacheFlags(Hears);
    // Hears the write after B.
    TDA_Query* Other = NewTable(u"HW", u"V", u"NAME");
    Other->SetDMLCacheFlags(Hears);
    A->Open();
    B->Open();
    Other->Open();
    if (C.At > 0) {
      B->Last();
      B->Next();
    } else {
      ASSERT_TRUE(GoTo(B, 2));
    }
    const auto Raise = [Silent = C.Silent](TDA_Dataset*) {
      if (Silent) Abort();
      throw Exception(u"scroll refused");
    };
    if (C.InBefore)
      B->SetBeforeScroll(Raise);
    else
      B->SetAfterScroll(Raise);
    EXPECT_EQ(Raised([&] { WriteHeard(A, 1); }), NoException);
    EXPECT_EQ(A->State(), dssBrowse);
    EXPECT_EQ(Server(u"HW", u"V", u"NAME", u"ID = 9"), "9:9:new");
    EXPECT_EQ(Listed(Other), "1:a,2:b,3:c,9:new,");
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    int Befores = 0, Afters = 0;
    B->SetBeforeScroll([&](TDA_Dataset*) { ++Befores; });
    B->SetAfterScroll([&](TDA_Dataset*) { ++Afters; });
    B->First();
    EXPECT_EQ(Befores, 1);
    EXPECT_EQ(Afters, 1);
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    delete Other;
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A write heard while the dataset rests, or owed from an edit given up, whose reading a
// BeforeScroll handler refuses, stays owed and is taken in by the next move the handler lets
// through, within that move's own scroll step (one BeforeScroll, one AfterScroll): the rows the
// server holds are listed then. A move refused as well leaves it owed for the one after. A post
// of an edit takes it in as it takes in a write heard during the edit, and another write heard
// reads the keys for both.
TEST_F(WriteCrossingsDbTest, AHeardWriteWhoseReadingIsRefusedOnceIsTakenInLater) {
  enum TThen { tMove, tPost, tHeard };  // the step after the refusals: First, Edit+Post, write 5
  const struct {
    const char* What;
    int At;        // 1: past the last row; -1: before the first; 0: on row 2
    bool Editing;  // B edits row 2 while the write is heard, and then cancels
    int Refusals;  // the reading's, then those of the moves after it
    TThen Then;
    const char* Listed;
  } Cases[] = {
      {"past the last row", 1, false, 1, tMove, "1:a,2:b,3:c,9:new,"},
      {"before the first row", -1, false, 1, tMove, "1:a,2:b,3:c,9:new,"},
      {"on a row", 0, false, 1, tMove, "1:a,2:b,3:c,9:new,"},
      {"editing a row, then a cancel", 0, true, 1, tMove, "1:a,2:b,3:c,9:new,"},
      {"past the last row, the next move refused too", 1, false, 2, tMove, "1:a,2:b,3:c,9:new,"},
      {"editing a row, then a cancel, the next move refused too", 0, true, 2, tMove,
       "1:a,2:b,3:c,9:new,"},
      {"on a row, then an edit posted", 0, false, 1, tPost, "1:a,2:typed,3:c,9:new,"},
      {"past the last row, then another write heard", 1, false, 1, tHeard,
       "0:zero,1:a,2:b,3:c,9:new,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = NewTable(u"HW", u"V", u"NAME");
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    A->Open();
    B->Open();
    B->Last();  // every row read: the new row comes only by the write heard
    if (C.At > 0) {
      B->Next();
    } else if (C.At < 0) {
      B->First();
      B->Prior();
    } else {
      ASSERT_TRUE(GoTo(B, 2));
    }
    if (C.Editing) {
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"typed");
    }
    int Refusals = C.Refusals, Befores = 0, Afters = 0;
    B->SetBeforeScroll([&](TDA_Dataset*) {
      if (Refusals > 0) {
        --Refusals;
        Abort();
      }
      ++Befores;
    });
    B->SetAfterScroll([&](TDA_Dataset*) { ++Afters; });
    EXPECT_EQ(Raised([&] { WriteHeard(A, 1); }), NoException);
    if (C.Editing) (void)Raised([&] { B->Cancel(); });
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_EQ(Afters, 0);
    for (int i = 1; i < C.Refusals; ++i)
      EXPECT_EQ(Raised([&] { B->First(); }), "Operation aborted");
    ASSERT_EQ(Refusals, 0);
    ASSERT_EQ(Befores, 0);
    if (C.Then == tPost) {
      B->Edit();
      B->FieldByName(u"NAME")->SetAsString(u"typed");
      EXPECT_EQ(Raised([&] { B->Post(); }), NoException);
    } else {
      // Either reading runs the scroll events once: the move's own, or the one past the end.
      EXPECT_EQ(Raised([&] {
                  if (C.Then == tMove)
                    B->First();
                  else
                    WriteHeard(A, 5);
                }),
                NoException);
      EXPECT_EQ(Befores, 1);
      EXPECT_EQ(Afters, 1);
      if (C.Then == tHeard) EXPECT_TRUE(B->Eof() && !B->Bof());
    }
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    // Listed walks from First: the moves a user makes next.
    EXPECT_EQ(Listed(B), C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A delete another dataset made of the row this one rests on, whose leaving a BeforeScroll
// handler refuses once: the dataset stays on that row, and the row the server no longer has
// leaves the list at its next reading (a move back onto it, the walk from First). Under a limit
// to the first rows of the order, the row the delete lets into them comes in with the next move
// as well (the keys read at its end): only the gone row taken out, the dataset listed a row
// less than its SELECT gives.
TEST_F(WriteCrossingsDbTest, ARowDeletedElsewhereWhoseLeavingIsRefusedLeavesAtItsNextReading) {
  const char* Plain = "HW ORDER BY ID";
  const char* Limit = "HW ORDER BY ID ROWS 2";
  const struct {
    const char* What;
    bool Cached;
    const char* Sql;        // the receiver's SELECT (its FROM and after)
    Integer Next, Prior;    // the rows Next and then Prior land on (0: past the last row;
                            // under the limit row 3 comes in as the move past row 2 ends)
  } Cases[] = {
      {"written at once", false, Plain, 3, 1},
      {"cached updates", true, Plain, 3, 1},
      {"a row limit", false, Limit, 0, 3},
      {"a row limit, cached updates", true, Limit, 0, 3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = NewTable(u"HW", u"V", u"NAME");
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME");
    B->SetSQLText(u"SELECT ID, V, NAME FROM " + Utf8ToString(C.Sql));
    B->KeyLinks()->SetText(u"ID");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    B->SetCachedUpdates(C.Cached);
    A->Open();
    B->Open();
    B->Last();  // every row read: the row leaves only by the delete heard
    ASSERT_TRUE(GoTo(B, 2));
    bool Refuse = true;
    B->SetBeforeScroll([&](TDA_Dataset*) {
      if (std::exchange(Refuse, false)) Abort();
    });
    EXPECT_EQ(Raised([&] { WriteHeard(A, 3); }), NoException);
    B->SetBeforeScroll(nullptr);
    EXPECT_EQ(Server(u"HW", u"V", u"NAME", u"ID = 2"), "");
    EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), 2);  // the move was refused
    B->Next();
    EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), C.Next);
    B->Prior();
    EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), C.Prior);
    EXPECT_EQ(Listed(B), "1:a,3:c,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A move that takes in a write owed at rest (its reading refused once) reads the keys at its
// end, where it landed: the buffer then holds the rows read so far, fewer than before. The move
// stays on the row it moved to and answers the rows it moved; taken for rows that left the list
// under it, the step went on past the row it landed on (a Prior from the last row of a limited
// SELECT ended before the first row).
TEST_F(WriteCrossingsDbTest, AMoveTakingInAnOwedWriteLandsWhereItMoved) {
  const struct {
    const char* What;
    const char* Sql;  // the receiver's SELECT (its FROM and after)
    Integer From;     // the row resting on when the write is heard
    Integer By;       // the move after the refusal
    Integer Landed;
    const char* Listed;
  } Cases[] = {
      {"no limit, one back", "HW ORDER BY ID", 3, -1, 2, "1:a,2:b,3:c,9:new,"},
      {"no limit, two back", "HW ORDER BY ID", 3, -2, 1, "1:a,2:b,3:c,9:new,"},
      {"no limit, one on", "HW ORDER BY ID", 1, 1, 2, "1:a,2:b,3:c,9:new,"},
      {"a limit of two, one back from the last", "HW ORDER BY ID ROWS 2", 2, -1, 1, "1:a,2:b,"},
      {"a limit of two, one on from the first", "HW ORDER BY ID ROWS 2", 1, 1, 2, "1:a,2:b,"},
      {"a limit of three, one back from the last", "HW ORDER BY ID ROWS 3", 3, -1, 2,
       "1:a,2:b,3:c,"},
      {"a limit of three, two back from the last", "HW ORDER BY ID ROWS 3", 3, -2, 1,
       "1:a,2:b,3:c,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
    B->SetSQLText(u"SELECT ID, V, NAME FROM " + Utf8ToString(C.Sql));
    B->KeyLinks()->SetText(u"ID");
    A->Open();
    B->Open();
    B->Last();  // every row read
    ASSERT_TRUE(GoTo(B, C.From));
    bool Refuse = true;
    B->SetBeforeScroll([&](TDA_Dataset*) {
      if (std::exchange(Refuse, false)) Abort();
    });
    EXPECT_EQ(Raised([&] { WriteHeard(A, 1); }), NoException);
    B->SetBeforeScroll(nullptr);
    ASSERT_EQ(B->FieldByName(u"ID")->GetAsInteger(), C.From);
    EXPECT_EQ(B->MoveBy(C.By), C.By);
    EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), C.Landed);
    EXPECT_FALSE(B->Bof() || B->Eof());
    EXPECT_EQ(Listed(B), C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A write owed at rest (its reading refused once) stays owed through a step that reads the rows
// again behind a BeforeScroll the handler refuses as well (a Refresh, a filter change that the
// server applies): the step is refused and nothing is let go, and the next move lists the new
// row. Let through, the step reads every row itself and owes nothing more.
TEST_F(WriteCrossingsDbTest, AnOwedWriteOutlastsARefusedReadingOfTheRows) {
  enum TStep { sRefresh, sFilter };
  const struct {
    const char* What;
    TStep Step;
    bool Refused;  // the step's BeforeScroll refused too
  } Cases[] = {
      {"a Refresh, refused", sRefresh, true},
      {"a Refresh", sRefresh, false},
      {"a server filter switched on, refused", sFilter, true},
      {"a server filter switched on", sFilter, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
    if (C.Step == sFilter) B->SetFilterInSQLText(u"V >= 0");
    A->Open();
    B->Open();
    B->Last();  // every row read: the new row comes only by the write heard
    ASSERT_TRUE(GoTo(B, 2));
    int Refusals = C.Refused ? 2 : 1;
    B->SetBeforeScroll([&](TDA_Dataset*) {
      if (Refusals > 0) {
        --Refusals;
        Abort();
      }
    });
    EXPECT_EQ(Raised([&] { WriteHeard(A, 1); }), NoException);
    EXPECT_EQ(Raised([&] {
                if (C.Step == sRefresh)
                  B->Refresh();
                else
                  B->SetFiltered(true);
              }),
              C.Refused ? "Operation aborted" : NoException);
    EXPECT_EQ(Refusals, 0);
    B->SetBeforeScroll(nullptr);
    EXPECT_EQ(Listed(B), "1:a,2:b,3:c,9:new,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// An edit another dataset made of the row this one rests on, whose reading a BeforeScroll
// handler refuses once: the row shows the server's values, and the filter's answer for them,
// once the handler lets the dataset move.
TEST_F(WriteCrossingsDbTest, ARowEditedElsewhereWhoseReadingIsRefusedOnceIsReadLater) {
  const struct {
    const char* What;
    bool Filter;  // B's own filter hides a row named "bee"
    const char* Listed;
  } Cases[] = {
      {"no filter", false, "1:a,2:bee,3:c,"},
      {"a filter the new values fail", true, "1:a,3:c,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = NewTable(u"HW", u"V", u"NAME");
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME");
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    if (C.Filter) {
      B->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"bee";
      });
      B->SetFiltered(true);
    }
    A->Open();
    B->Open();
    B->Last();  // every row read
    ASSERT_TRUE(GoTo(B, 2));
    bool Refuse = true;
    B->SetBeforeScroll([&](TDA_Dataset*) {
      if (std::exchange(Refuse, false)) Abort();
    });
    EXPECT_EQ(Raised([&] { WriteHeard(A, 2); }), NoException);
    B->SetBeforeScroll(nullptr);
    EXPECT_EQ(Listed(B), C.Listed);
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A receiver whose own handler of a heard write stops it: a silent abort is the program's way to
// stop without a word, so nothing is reported; an error is reported as the application's error.
// Neither fails the writer's post, and the receivers after it hear the write.
TEST_F(WriteCrossingsDbTest, AReceiverThatStopsAHeardWriteSilentlyIsNotReported) {
  for (const bool Silent : {true, false}) {
    SCOPED_TRACE(Silent ? "silent abort" : "an error");
    TRecordingHandler Handler;
    auto Restore = OnScopeExit([] { DA_ApplicationHandler = nullptr; });
    TDA_Query* A = NewTable(u"HW", u"V", u"NAME");
    A->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    const TDA_DMLCacheFlagsSet Hears{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit};
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME");
    B->SetDMLCacheFlags(Hears);
    B->SetOnDMLCacheReceivedItem([Silent](TDA_Dataset*, TDA_DMLCacheItem*) {
      if (Silent) Abort();
      throw Exception(u"not taken");
    });
    TDA_Query* Other = NewTable(u"HW", u"V", u"NAME");
    Other->SetDMLCacheFlags(Hears);
    A->Open();
    B->Open();
    Other->Open();
    EXPECT_EQ(Raised([&] { WriteHeard(A, 1); }), NoException);
    EXPECT_EQ(A->State(), dssBrowse);
    EXPECT_EQ(Listed(Other), "1:a,2:b,3:c,9:new,");
    if (Silent)
      EXPECT_TRUE(Handler.Reported.empty())
          << StringToUtf8(Handler.Reported.empty() ? String() : Handler.Reported.front());
    else
      EXPECT_EQ(Handler.Reported, std::vector<String>{u"not taken"});
    delete Other;
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// A write another dataset made that First or Last finds still owed: heard while the dataset
// edited a row and left owed at rest by a delete of that row the server refused (nothing refused
// the write itself), owed from an unchanged edit that the check First and Last start with ends,
// or owed because a BeforeScroll refused its reading at rest. The move reads it within its own
// scroll step, before it lands: one BeforeScroll where the dataset stood, one AfterScroll on the
// first (last) row there is now, a row the write put ahead of the rows buffered included. A
// BeforeScroll that refuses the move leaves the dataset where it stood and the write owed for
// the next try.
TEST_F(WriteCrossingsDbTest, FirstAndLastTakeInAnOwedWriteWithinTheirOwnScrollEvents) {
  enum TOwed { oDeleteRefused, oEditEnded, oReadingRefused };
  const struct {
    const char* What;
    TOwed Owed;
    bool KeyMode;
    Integer From;  // the row edited (or rested on) when the write is heard
    bool Changed;  // the edit changed the row before the refused delete
    int Write;     // as WriteHeard: 1, a new last row 9; 5, a new first row 0
    bool ToLast;   // Last, else First
    bool Refused;  // BeforeScroll refuses the first try, the second goes through
    const char* Seen;
  } Cases[] = {
      {"delete refused, First, a new last row", oDeleteRefused, false, 2, false, 1, false, false,
       "before 2,after 1,"},
      {"delete refused, First, a new first row", oDeleteRefused, false, 2, false, 5, false, false,
       "before 2,after 0,"},
      {"delete refused, Last, a new last row", oDeleteRefused, false, 2, false, 1, true, false,
       "before 2,after 9,"},
      {"delete refused, Last, a new first row", oDeleteRefused, false, 2, false, 5, true, false,
       "before 2,after 3,"},
      {"delete of a changed row refused, First", oDeleteRefused, false, 2, true, 5, false, false,
       "before 2,after 0,"},
      {"delete refused, key mode, First", oDeleteRefused, true, 2, false, 5, false, false,
       "before 2,after 0,"},
      {"delete refused, key mode, Last", oDeleteRefused, true, 2, false, 1, true, false,
       "before 2,after 9,"},
      {"delete of the first row refused, First finds it first still", oDeleteRefused, false, 1,
       false, 1, false, false, "before 1,after 1,"},
      {"delete refused, First refused once", oDeleteRefused, false, 2, false, 5, false, true,
       "before 2,after 0,"},
      {"delete refused, Last refused once", oDeleteRefused, false, 2, false, 1, true, true,
       "before 2,after 9,"},
      {"edit ended by First's check", oEditEnded, false, 2, false, 5, false, false,
       "before 2,after 0,"},
      {"edit ended by Last's check", oEditEnded, false, 2, false, 1, true, false,
       "before 2,after 9,"},
      {"edit ended by Last's check, key mode", oEditEnded, true, 2, false, 1, true, false,
       "before 2,after 9,"},
      {"reading refused at rest, First", oReadingRefused, false, 2, false, 5, false, false,
       "before 2,after 0,"},
      {"reading refused at rest, Last", oReadingRefused, false, 2, false, 1, true, false,
       "before 2,after 9,"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME", C.KeyMode);
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    Run(u"INSERT INTO HWREF VALUES (1, " + IntToStr(C.From) + u")");
    A->Open();
    B->Open();
    B->Last();  // every row read: the new row comes only by the write heard
    ASSERT_TRUE(GoTo(B, C.From));
    // Where each event saw the dataset: "eof", "bof" or the row's ID.
    const auto Where = [](TDA_Dataset* D) {
      return D->Eof() && !D->Bof()   ? std::string("eof")
             : D->Bof() && !D->Eof() ? std::string("bof")
                                     : StringToUtf8(D->FieldByName(u"ID")->GetAsString());
    };
    int Refusals = C.Owed == oReadingRefused ? 1 : 0;
    std::string Seen;
    B->SetBeforeScroll([&](TDA_Dataset* D) {
      if (Refusals > 0) {
        --Refusals;
        Abort();
      }
      Seen += "before " + Where(D) + ",";
    });
    B->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Where(D) + ","; });
    if (C.Owed != oReadingRefused) {
      B->Edit();
      if (C.Changed) B->FieldByName(u"NAME")->SetAsString(u"typed");
    }
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, C.Write));
    if (C.Owed == oDeleteRefused) {
      EXPECT_NE(Raised([&] { B->Delete(); }), NoException);
      ASSERT_EQ(B->State(), dssBrowse);
    }
    ASSERT_EQ(Refusals, 0);
    ASSERT_EQ(Where(B), std::to_string(C.From));
    const auto Step = [&] { return Raised([&] { C.ToLast ? B->Last() : B->First(); }); };
    if (C.Refused) {
      Refusals = 1;
      Seen.clear();
      EXPECT_EQ(Step(), "Operation aborted");
      EXPECT_EQ(Seen, "");  // no AfterScroll
      EXPECT_EQ(Where(B), std::to_string(C.From));
    }
    Seen.clear();
    EXPECT_EQ(Step(), NoException);
    EXPECT_EQ(Seen, C.Seen);
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    EXPECT_EQ(Listed(B), C.Write == 1 ? "1:a,2:b,3:c,9:new," : "0:zero,1:a,2:b,3:c,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// Only the check First and Last start with leaves a write owed at rest to their move: a check of
// its own (a control's, the program's) after a refused delete takes it in at once, as one step
// for the scroll events on the row it rests on, and owes nothing to the next First.
TEST_F(WriteCrossingsDbTest, ACheckOfItsOwnTakesInAWriteOwedAfterARefusedDelete) {
  TDA_Query* A = Writer();
  TDA_Query* B = Receiver();
  Run(u"INSERT INTO HWREF VALUES (1, 2)");
  A->Open();
  B->Open();
  B->Last();  // every row read: the new row comes only by the write heard
  ASSERT_TRUE(GoTo(B, 2));
  B->Edit();
  ASSERT_NO_FATAL_FAILURE(WriteHeard(A, 5));
  EXPECT_NE(Raised([&] { B->Delete(); }), NoException);
  ASSERT_EQ(B->State(), dssBrowse);
  std::string Seen;
  B->SetBeforeScroll([&](TDA_Dataset* D) {
    Seen += "before " + StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ",";
  });
  B->SetAfterScroll([&](TDA_Dataset* D) {
    Seen += "after " + StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ",";
  });
  B->CheckBrowseMode();
  EXPECT_EQ(Seen, "before 2,after 2,");
  EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), 2);
  Seen.clear();
  B->First();
  EXPECT_EQ(Seen, "before 2,after 0,");
  B->SetBeforeScroll(nullptr);
  B->SetAfterScroll(nullptr);
  EXPECT_EQ(Listed(B), "0:zero,1:a,2:b,3:c,");
  delete A;
  delete B;
}

// A changed edit that heard another dataset's write is posted, by Post itself or by the check a
// move starts with; the post reads the keys again for the write. A plain Post's reading is one
// step for the scroll events on the row it rests on. A move whose check posts goes on from the
// edited row as it stands after that reading (a row the write put ahead shifts its number): one
// BeforeScroll where it stood, one AfterScroll where it lands, none in between (First and Last
// too, whose check posts before their move), and MoveBy answers the rows it moved.
TEST_F(WriteCrossingsDbTest, AMoveWhosePostTakesInAHeardWriteGoesOnFromTheEditedRow) {
  enum TStep { sPost, sNext, sPrior, sFirst, sLast, sMoveBy };
  const struct {
    const char* What;
    TStep Step;
    Integer By;  // for MoveBy
    bool KeyMode;
    Integer From;  // the row edited
    int Write;     // as WriteHeard: 1, a new last row 9; 5, a new first row 0
    const char* Seen;
    const char* Landed;  // "eof", "bof" or the row's ID
    Integer Moved;       // MoveBy's answer
  } Cases[] = {
      {"Post", sPost, 0, false, 2, 5, "before 2,after 2,", "2", 0},
      {"Post, key mode", sPost, 0, true, 2, 5, "before 2,after 2,", "2", 0},
      {"Next", sNext, 0, false, 2, 5, "before 2,after 3,", "3", 0},
      {"Next, key mode", sNext, 0, true, 2, 5, "before 2,after 3,", "3", 0},
      {"Next from the last row onto the new last row", sNext, 0, false, 3, 1, "before 3,after 9,",
       "9", 0},
      {"Prior", sPrior, 0, false, 2, 5, "before 2,after 1,", "1", 0},
      {"Prior from the first row onto the new first row", sPrior, 0, false, 1, 5,
       "before 1,after 0,", "0", 0},
      {"Prior from the first row onto the new first row, key mode", sPrior, 0, true, 1, 5,
       "before 1,after 0,", "0", 0},
      {"First", sFirst, 0, false, 2, 5, "before 2,after 0,", "0", 0},
      {"First, key mode", sFirst, 0, true, 2, 5, "before 2,after 0,", "0", 0},
      {"Last", sLast, 0, false, 2, 1, "before 2,after 9,", "9", 0},
      {"MoveBy(2)", sMoveBy, 2, false, 1, 5, "before 1,after 3,", "3", 2},
      {"MoveBy(2), key mode", sMoveBy, 2, true, 1, 5, "before 1,after 3,", "3", 2},
      {"MoveBy(-2) onto the new first row", sMoveBy, -2, false, 2, 5, "before 2,after 0,", "0",
       -2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = NewTable(u"HW", u"V", u"NAME", C.KeyMode);
    B->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    A->Open();
    B->Open();
    B->Last();  // every row read: the new row comes only by the write heard
    ASSERT_TRUE(GoTo(B, C.From));
    const auto Where = [](TDA_Dataset* D) {
      return D->Eof() && !D->Bof()   ? std::string("eof")
             : D->Bof() && !D->Eof() ? std::string("bof")
                                     : StringToUtf8(D->FieldByName(u"ID")->GetAsString());
    };
    std::string Seen;
    B->SetBeforeScroll([&](TDA_Dataset* D) { Seen += "before " + Where(D) + ","; });
    B->SetAfterScroll([&](TDA_Dataset* D) { Seen += "after " + Where(D) + ","; });
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"typed");
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, C.Write));
    Integer Moved = 0;
    EXPECT_EQ(Raised([&] {
                switch (C.Step) {
                  case sPost: B->Post(); break;
                  case sNext: B->Next(); break;
                  case sPrior: B->Prior(); break;
                  case sFirst: B->First(); break;
                  case sLast: B->Last(); break;
                  case sMoveBy: Moved = B->MoveBy(C.By); break;
                }
              }),
              NoException);
    EXPECT_EQ(Seen, C.Seen);
    EXPECT_EQ(Where(B), C.Landed);
    EXPECT_EQ(Moved, C.Moved);
    EXPECT_EQ(B->State(), dssBrowse);
    B->SetBeforeScroll(nullptr);
    B->SetAfterScroll(nullptr);
    // Every row listed once, the edited one as posted.
    std::string Rows = C.Write == 1 ? "1:a,2:b,3:c,9:new," : "0:zero,1:a,2:b,3:c,";
    const std::string Old = std::to_string(C.From) + ":" + std::string(1, char('a' + C.From - 1));
    Rows.replace(Rows.find(Old), Old.size(), std::to_string(C.From) + ":typed");
    EXPECT_EQ(Listed(B), Rows);
    EXPECT_EQ(Server(u"HW", u"V", u"NAME", u"ID = " + IntToStr(C.From)),
              std::to_string(C.From) + ":" + std::to_string(C.From) + ":typed");
    delete A;
    delete B;
    Tr->Rollback();
  }
}

// The same changed edit when a BeforeScroll handler refuses. Post: the row is written all the
// same, the keys are not read and the write stays owed, and the handler's error reaches the
// caller; the next move lists the new row. A move: refused before its check, nothing is posted
// and the edit goes on on its row; let through afterwards, it goes on as above.
TEST_F(WriteCrossingsDbTest, ARefusedScrollLeavesAPostedHeardWriteOwedOrTheEditGoingOn) {
  for (const bool Post : {true, false}) {
    SCOPED_TRACE(Post ? "Post" : "Next");
    TDA_Query* A = Writer();
    TDA_Query* B = Receiver();
    A->Open();
    B->Open();
    B->Last();  // every row read: the new row comes only by the write heard
    ASSERT_TRUE(GoTo(B, 2));
    int Refusals = 1;
    B->SetBeforeScroll([&](TDA_Dataset*) {
      if (Refusals > 0) {
        --Refusals;
        Abort();
      }
    });
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"typed");
    ASSERT_NO_FATAL_FAILURE(WriteHeard(A, 5));
    EXPECT_EQ(Raised([&] { Post ? B->Post() : B->Next(); }), "Operation aborted");
    EXPECT_EQ(Refusals, 0);
    EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), 2);
    EXPECT_EQ(B->State(), Post ? dssBrowse : dssEdit);
    EXPECT_EQ(Server(u"HW", u"V", u"NAME", u"ID = 2"), Post ? "2:2:typed" : "2:2:b");
    EXPECT_EQ(Raised([&] { B->Next(); }), NoException);
    EXPECT_EQ(B->FieldByName(u"ID")->GetAsInteger(), 3);
    B->SetBeforeScroll(nullptr);
    EXPECT_EQ(Listed(B), "0:zero,1:a,2:typed,3:c,");
    delete A;
    delete B;
    Tr->Rollback();
  }
}
