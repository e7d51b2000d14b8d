// A detail closed while its master has a new row: the rows it wrote to the server under that row
// keep the row from being taken back, also when it writes in a transaction other than the one it
// reads in, and its cached rows not applied go along with a row taken back or deleted as an open
// detail's do, and follow a key edit of that row and its take-back. Beside it, the record count
// over a row changed around an apply while the buffer holds only the first rows of a longer
// result, and a detail read again in another order or by a posted search keeping its cached
// changes. Each case reads the rows the server holds with a cursor of its own, in whole rows and
// in key mode.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

constexpr int Seeded = 60;

std::string Script() {
  std::string S =
      "CREATE TABLE MM (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"
      "CREATE TABLE MDN (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, N VARCHAR(20));"
      "CREATE TABLE AR (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
      "CREATE TABLE MMF (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"
      "CREATE TABLE MDF (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER REFERENCES MMF (ID),"
      " N VARCHAR(20));"
      "CREATE TABLE MDX (ID INTEGER NOT NULL PRIMARY KEY, MID NUMERIC(9, 2), N VARCHAR(20));"
      "CREATE TABLE MDB (ID INTEGER NOT NULL PRIMARY KEY, MID BIGINT, N VARCHAR(20));"
      "CREATE TABLE MMC (ID CHAR(4) NOT NULL PRIMARY KEY, N VARCHAR(20));"
      "CREATE TABLE MDCC (ID INTEGER NOT NULL PRIMARY KEY, MID CHAR(4), N VARCHAR(20));"
      "CREATE TABLE MDCL (ID INTEGER NOT NULL PRIMARY KEY, MID CHAR(8), N VARCHAR(20));"
      "CREATE TABLE MDCV (ID INTEGER NOT NULL PRIMARY KEY, MID VARCHAR(10), N VARCHAR(20));";
  for (int i = 1; i <= Seeded; ++i)
    S += "INSERT INTO AR VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
  return S;
}

bool Refused(const std::string& Msg) {
  return Msg.find(StringToUtf8(E_CannotCancelWithPostedDetails)) != std::string::npos;
}

class ClosedDetailDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  Integer Count(const String& Sql) {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(Sql);
    S->Open();
    const Integer N = S->Fields()->ColumnAt(0)->GetAsInteger();
    delete S;
    return N;
  }
  TDA_Query* Make(const String& T, const String& Cols, const String& Params, const String& Sets,
                  bool KeyMode) {
    TDA_Query* Q = NewQuery(u"SELECT " + Cols + u" FROM " + T + u" ORDER BY ID");
    Q->KeyLinks()->SetText(T + u".ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(!KeyMode);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + T + u" (" + Cols + u") VALUES (" + Params + u")");
    Q->GetEditSQL()->SetText(u"UPDATE " + T + u" SET " + Sets + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
    return Q;
  }
  // A cached master over MM and its detail over MDN, both open.
  void MakePair(bool KeyMode, bool DetailCached, TDA_Transaction* DetailWrites = nullptr,
                const String& MasterTable = u"MM", const String& DetailTable = u"MDN",
                bool MasterCached = true) {
    M = Make(MasterTable, u"ID, N", u":ID, :N", u"N = :N", KeyMode);
    M->SetCachedUpdates(MasterCached);
    D = Make(DetailTable, u"ID, MID, N", u":ID, :MID, :N", u"N = :N", KeyMode);
    D->MasterLinks()->SetText(u"MID=ID");
    D->SetCachedUpdates(DetailCached);
    if (DetailWrites) D->SetTransactionForUpdates(DetailWrites);
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
  }
  void FreePair() {
    delete D;
    delete M;
    D = M = nullptr;
  }
  // Master rows 1 'one' and 2 'two' stored (and the detail row the given statement stores), read
  // by a master without a cache over Master and a cached detail over Detail, both open.
  void MakeUncachedMasterOfTwoRows(bool KeyMode, const String& Master = u"MM",
                                   const String& Detail = u"MDN",
                                   const String& StoreDetailRow = u"") {
    Clear();
    Run(u"INSERT INTO " + Master + u" VALUES (1, 'one')");
    Run(u"INSERT INTO " + Master + u" VALUES (2, 'two')");
    if (!StoreDetailRow.empty()) Run(StoreDetailRow);
    Tr->Commit();
    MakePair(KeyMode, true, nullptr, Master, Detail, false);
  }
  void Clear() {
    for (const char16_t* T : {u"MDN", u"MDX", u"MDB", u"MM", u"MDF", u"MMF", u"MDCC", u"MDCL",
                              u"MDCV", u"MMC"})
      Run(u"DELETE FROM " + String(T));
    Tr->Commit();
  }
  static void Add(TDA_Query* Q, Integer Id, const String& Name) {
    Q->Append();
    Q->FieldByName(u"ID")->SetAsInteger(Id);
    Q->FieldByName(u"N")->SetAsString(Name);
    Q->Post();
  }
  static void GoTo(TDA_Query* Q, Integer Id) {
    for (Q->First(); !Q->Eof(); Q->Next())
      if (Q->FieldByName(u"ID")->GetAsInteger() == Id) return;
    ADD_FAILURE() << "no row " << Id;
  }
  std::string TakeBack(bool Cancel) {
    return StringToUtf8(testsupport::MessageOf([&] {
      if (Cancel)
        M->CancelUpdates();
      else
        M->RevertRecord();
    }));
  }
  TDA_Query* M = nullptr;
  TDA_Query* D = nullptr;
};

// A detail that reads in one transaction and writes in another has its rows under the new master
// row in the one it writes in: the closed detail is asked there, and refuses the take-back.
TEST_F(ClosedDetailDbTest, AClosedDetailWritingInAnotherTransactionRefusesTheTakeBack) {
  for (bool KeyMode : {false, true})
    for (bool DetailCached : {false, true}) {
      SCOPED_TRACE(std::string(DetailCached ? "applied" : "posted") +
                   (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      TDA_Transaction* Writes = NewTransaction(Db);
      MakePair(KeyMode, DetailCached, Writes);
      Add(M, 70, u"new");
      Add(D, 71, u"d");
      if (DetailCached) D->ApplyUpdates();
      ASSERT_TRUE(Writes->Started());
      D->Close();
      EXPECT_TRUE(Refused(TakeBack(false)));
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 70) << "the master row was taken back";
      Writes->Commit();
      if (M->GetUpdatesPending()) M->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM"), 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"), 1);
      Tr->Commit();
      FreePair();
    }
}

// A cached detail closed with changes not applied under a master row keeps them (they come
// back when it opens, and its apply writes them), so they must go with that row when it goes as
// an open detail's do: a master delete takes the detail's new rows and edits under it along (a
// new row applied in the open transaction as a delete the next apply writes; deletes stay), and
// a new master row taken back by RevertRecord or CancelUpdates takes its detail's new rows along.
// Left behind, the detail's next apply wrote them under no master row, or with a foreign key
// failed on every apply. Rows its filter hides go too; its rows under another master row keep
// their changes, and it stays closed.
TEST_F(ClosedDetailDbTest, AClosedDetailsCachedRowsGoWithTheirMasterRow) {
  enum class Goes { Delete, Revert, CancelUpdates };
  struct Case {
    const char* Name;
    Goes Step;
    bool DetailApplied;  // the detail's new row under the master row applied before the close
  };
  const Case Cases[] = {
      {"master delete", Goes::Delete, false},
      {"master delete, the detail's new row applied", Goes::Delete, true},
      {"RevertRecord of a new master row", Goes::Revert, false},
      {"CancelUpdates with a new master row", Goes::CancelUpdates, false},
  };
  for (const Case& C : Cases)
    for (bool Fk : {false, true})
      for (bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (Fk ? ", foreign key" : "") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        const String MT = Fk ? u"MMF" : u"MM", DT = Fk ? u"MDF" : u"MDN";
        Run(u"INSERT INTO " + MT + u" VALUES (1, 'one')");
        Run(u"INSERT INTO " + MT + u" VALUES (2, 'two')");
        // A stored detail row under the row deleted (a foreign key would refuse that delete).
        const bool Stored = C.Step == Goes::Delete && !Fk;
        if (Stored) Run(u"INSERT INTO " + DT + u" VALUES (20, 2, 'kept')");
        Tr->Commit();
        MakePair(KeyMode, true, nullptr, MT, DT);
        // Rows the detail's filter hides go along as shown ones do.
        D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          Accept = R->ByName(u"N")->GetAsString() != u"hidden";
        });
        D->SetFiltered(true);
        const Integer Gone = C.Step == Goes::Delete ? 2 : 70;
        if (C.Step == Goes::Delete)
          GoTo(M, 2);
        else
          Add(M, 70, u"new");
        Add(D, 71, u"gone");
        Add(D, 72, u"hidden");
        if (C.DetailApplied) D->ApplyUpdates();
        if (Stored) {
          GoTo(D, 20);
          D->Edit();
          D->FieldByName(u"N")->SetAsString(u"edited");
          D->Post();
        }
        // CancelUpdates takes every new master row back, each with its detail's rows.
        if (C.Step == Goes::CancelUpdates) {
          Add(M, 80, u"new too");
          Add(D, 81, u"gone too");
        }
        GoTo(M, 1);
        Add(D, 11, u"other");
        D->Close();
        GoTo(M, Gone);
        const std::string Step = StringToUtf8(testsupport::MessageOf([&] {
          switch (C.Step) {
            case Goes::Delete: M->Delete(); break;
            case Goes::Revert: M->RevertRecord(); break;
            case Goes::CancelUpdates: M->CancelUpdates(); break;
          }
        }));
        EXPECT_EQ(Step, "(no exception)");
        EXPECT_FALSE(D->Active()) << "the detail was left open";
        // The detail's deletes go first, then the master's.
        const std::string Applied = StringToUtf8(testsupport::MessageOf([&] {
          D->ApplyUpdates();
          M->ApplyUpdates();
        }));
        EXPECT_EQ(Applied, "(no exception)");
        Tr->Commit();
        const String GoneRows = IntToStr(Gone) + u", 80";
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + MT + u" WHERE ID IN (" + GoneRows + u")"), 0);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + DT + u" WHERE ID IN (71, 72, 81)"), 0)
            << "a detail row was written under a master row that went";
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + DT + u" WHERE ID = 11 AND MID = 1"), 1)
            << "the row under another master row lost its change";
        if (Stored)
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + DT + u" WHERE ID = 20 AND N = 'kept'"), 1)
              << "an edit under the deleted master row was written";
        Tr->Commit();
        FreePair();
      }
}

// A closed cached detail with nothing in its cache has nothing under the master row to take
// along: the master row goes without the detail being opened.
TEST_F(ClosedDetailDbTest, AClosedDetailWithNothingCachedIsNotOpenedWhenItsMasterRowGoes) {
  for (const char* Step : {"delete", "revert", "cancel updates"})
    for (bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(Step) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MM VALUES (2, 'two')");
      Tr->Commit();
      MakePair(KeyMode, true);
      const bool Deletes = std::string(Step) == "delete";
      if (Deletes)
        GoTo(M, 2);
      else
        Add(M, 70, u"new");
      D->Close();
      int Opens = 0;
      D->SetAfterOpen([&](TDA_Dataset*) { ++Opens; });
      if (Deletes)
        M->Delete();
      else if (std::string(Step) == "revert")
        M->RevertRecord();
      else
        M->CancelUpdates();
      EXPECT_EQ(Opens, 0);
      EXPECT_FALSE(D->Active());
      D->SetAfterOpen(nullptr);
      M->CancelUpdates();
      Tr->Rollback();
      FreePair();
    }
}

// A master without a cache writes its delete at once, and with a foreign key the server refuses
// it while detail rows stand under the row there (the detail's deletes of them wait in its
// cache, or none were made). The row stays, and so do the detail's cached rows under it: its new
// rows and edits, and its deletes, open or closed (a closed detail is not opened). They went
// before the server was asked: the refused delete left the row with its new detail rows lost.
// A delete the server takes still takes them along, and the rows under another master row keep
// their changes either way. The detail's apply then writes what it kept.
TEST_F(ClosedDetailDbTest, AMasterDeleteTheServerRefusesKeepsTheDetailsCachedRowsUnderTheRow) {
  struct Case {
    const char* Name;
    bool Stored;          // a detail row stands under the master row on the server
    bool DeleteItFirst;   // the detail deletes that row in its cache before the master's delete
    bool Closed;          // the detail is closed for the master's delete
  };
  const Case Cases[] = {
      {"a row on the server, the detail open", true, false, false},
      {"a row on the server deleted in the cache, the detail open", true, true, false},
      {"a row on the server, the detail closed", true, false, true},
      {"a row on the server deleted in the cache, the detail closed", true, true, true},
      {"no row on the server, the detail open", false, false, false},
      {"no row on the server, the detail closed", false, false, true},
  };
  for (const Case& C : Cases)
    for (bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MMF VALUES (1, 'one')");
      Run(u"INSERT INTO MMF VALUES (2, 'two')");
      if (C.Stored) Run(u"INSERT INTO MDF VALUES (20, 2, 'stored')");
      Tr->Commit();
      MakePair(KeyMode, true, nullptr, u"MMF", u"MDF", false);
      GoTo(M, 1);
      Add(D, 11, u"other");
      GoTo(M, 2);
      Add(D, 71, u"new");
      if (C.Stored) {
        GoTo(D, 20);
        if (C.DeleteItFirst) {
          D->Delete();
        } else {
          D->Edit();
          D->FieldByName(u"N")->SetAsString(u"edited");
          D->Post();
        }
      }
      if (C.Closed) D->Close();
      int Opens = 0;
      D->SetAfterOpen([&](TDA_Dataset*) { ++Opens; });
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->Delete(); }));
      D->SetAfterOpen(nullptr);
      EXPECT_EQ(D->Active(), !C.Closed);
      if (C.Stored) {
        EXPECT_NE(Msg, "(no exception)") << "the server took a delete over a row under it";
        EXPECT_EQ(M->State(), dssBrowse);
        EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 2) << "the refused row is not shown";
        EXPECT_EQ(Opens, 0) << "the detail was opened for a delete the server refused";
      } else {
        EXPECT_EQ(Msg, "(no exception)");
      }
      if (C.Closed) D->Open();
      // What the detail shows under the row (in any order): its cached rows as they were.
      std::set<std::string> Rows;
      if (C.Stored) {
        GoTo(M, 2);
        for (D->First(); !D->Eof(); D->Next())
          Rows.insert(std::to_string(D->FieldByName(u"ID")->GetAsInteger()) + ":" +
                      StringToUtf8(D->FieldByName(u"N")->GetAsString()));
      }
      std::set<std::string> Want;
      if (C.Stored) Want = {"71:new"};
      if (C.Stored && !C.DeleteItFirst) Want.insert("20:edited");
      EXPECT_EQ(Rows, Want);
      // The detail's apply writes what it kept.
      const std::string Applied = StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); }));
      EXPECT_EQ(Applied, "(no exception)");
      Tr->Commit();
      const bool RowGoes = !C.Stored;
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MMF WHERE ID = 2"), RowGoes ? 0 : 1);
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDF WHERE ID = 71 AND MID = 2"), RowGoes ? 0 : 1)
          << "the detail's new row under the row";
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDF WHERE ID = 20 AND N = 'edited'"),
                C.Stored && !C.DeleteItFirst ? 1 : 0)
          << "the detail's edit under the row";
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDF WHERE ID = 20"), C.Stored && !C.DeleteItFirst ? 1 : 0)
          << "the detail's delete under the row";
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDF WHERE ID = 11 AND MID = 1"), 1)
          << "the row under another master row lost its change";
      Tr->Commit();
      FreePair();
    }
}

// The same delete through the steps around its write: the delete's error handler that makes
// room for it and answers retry (the second write is taken, and the rows go then, once), or
// answers abort (nothing goes); a first delete refused and a second one taken once the detail
// row under it went from the server; an after-delete event that raises (the delete is written, the
// rows go, and the event's exception reaches the caller); a delete the program's own
// OnUpdateRecord handler writes. The detail open or closed for the delete.
TEST_F(ClosedDetailDbTest, AMasterDeleteAroundItsWriteTakesTheDetailsCachedRowsOnlyOnceWritten) {
  enum class TWay { Retry, Abort, RefusedThenTaken, AfterDeleteRaises, OwnHandler };
  struct Case {
    const char* Name;
    TWay Way;
    bool Goes;         // the master row is deleted on the server
    bool Raises;       // the delete reaches its caller with an exception
  };
  const Case Cases[] = {
      {"the error handler makes room and retries", TWay::Retry, true, false},
      {"the error handler aborts", TWay::Abort, false, true},
      {"refused, then taken after the detail's apply", TWay::RefusedThenTaken, true, false},
      {"the after-delete event raises", TWay::AfterDeleteRaises, true, true},
      {"the program's own update handler writes it", TWay::OwnHandler, true, false},
  };
  for (const Case& C : Cases)
    for (bool Closed : {false, true})
      for (bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (Closed ? ", the detail closed" : ", the detail open") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        Run(u"INSERT INTO MMF VALUES (1, 'one')");
        Run(u"INSERT INTO MMF VALUES (2, 'two')");
        const bool Stored = C.Way == TWay::Retry || C.Way == TWay::Abort ||
                            C.Way == TWay::RefusedThenTaken;
        if (Stored) Run(u"INSERT INTO MDF VALUES (20, 2, 'stored')");
        Tr->Commit();
        MakePair(KeyMode, true, nullptr, u"MMF", u"MDF", false);
        GoTo(M, 1);
        Add(D, 11, u"other");
        GoTo(M, 2);
        Add(D, 71, u"new");
        int Errors = 0;
        M->SetOnDeleteError([&](TDA_Dataset*, EDA_Error&, TDA_DataAction& A) {
          ++Errors;
          if (C.Way == TWay::Retry) {
            Run(u"DELETE FROM MDF WHERE ID = 20");
            A = dacRetry;
          } else if (C.Way == TWay::Abort) {
            A = dacAbort;
          }
        });
        if (C.Way == TWay::AfterDeleteRaises)
          M->SetAfterDelete([](TDA_Dataset*) { throw Exception(u"after-delete failed"); });
        if (C.Way == TWay::OwnHandler)
          M->SetOnUpdateRecord([&](TDA_Dataset*, TDA_UpdateKind K, TDA_UpdateAction& A) {
            if (K == ukiDelete) Run(u"DELETE FROM MMF WHERE ID = 2");
            A = uacApplied;
          });
        if (C.Way == TWay::RefusedThenTaken) {
          ASSERT_NE(StringToUtf8(testsupport::MessageOf([&] { M->Delete(); })), "(no exception)");
          ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 2);
          Run(u"DELETE FROM MDF WHERE ID = 20");
          GoTo(M, 2);
        }
        if (Closed) D->Close();
        const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->Delete(); }));
        M->SetAfterDelete(nullptr);
        M->SetOnUpdateRecord(nullptr);
        EXPECT_EQ(Msg != "(no exception)", C.Raises) << Msg;
        if (C.Way == TWay::Retry) EXPECT_EQ(Errors, 1);
        if (!C.Goes) {
          EXPECT_EQ(M->State(), dssBrowse);
          EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 2) << "the kept row is not shown";
        }
        if (Closed) D->Open();
        // What the detail keeps under the row, and under the other one.
        std::set<std::string> Rows;
        for (M->First(); !M->Eof(); M->Next())
          for (D->First(); !D->Eof(); D->Next())
            Rows.insert(std::to_string(D->FieldByName(u"ID")->GetAsInteger()) + ":" +
                        std::to_string(M->FieldByName(u"ID")->GetAsInteger()));
        std::set<std::string> Want = {"11:1"};
        if (!C.Goes) Want.insert({"20:2", "71:2"});
        EXPECT_EQ(Rows, Want);
        const std::string Applied = StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); }));
        EXPECT_EQ(Applied, "(no exception)");
        Tr->Commit();
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MMF WHERE ID = 2"), C.Goes ? 0 : 1);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDF WHERE ID = 71"), C.Goes ? 0 : 1)
            << "the detail's new row under the row";
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDF WHERE ID = 11 AND MID = 1"), 1)
            << "the row under another master row lost its change";
        Tr->Commit();
        FreePair();
      }
}

// A stored master row's key edited while its cached detail is closed with new rows and edits
// under it: an open detail's cached rows take the new key at once; the closed detail's should
// too, or its next apply writes them under a key no master row has (with a foreign key,
// refused). A step that gives the row its key back (the edit cancelled, RevertRecord of the row,
// CancelUpdates) takes them back under it, as an open detail's, also when the detail was open
// for the key edit and closed only before the take-back (its rows followed the new key then).
// Its rows applied in the open transaction follow as changes since the apply (without a foreign
// key: with one the server refuses the master's new key while they stand under the old). The
// detail's rows under another master row keep their key, and it stays closed.
TEST_F(ClosedDetailDbTest, AClosedDetailsCachedRowsFollowANewKeyOfTheirMasterRow) {
  enum class Back { None, Cancel, Revert, CancelUpdates };
  struct Case {
    const char* Name;
    Back Step;
    bool ClosedAfterEdit;  // the detail open for the key edit, closed before the take-back
    bool DetailApplied = false;  // the detail's rows applied before it closed
    // The detail's rows, following the new key, applied while it is closed (before the
    // take-back): the take-back finds them written, with nothing left to write.
    bool AppliedClosed = false;
  };
  const Case Cases[] = {
      {"key edit posted", Back::None, false},
      {"key edit cancelled", Back::Cancel, false},
      {"key edit reverted", Back::Revert, false},
      {"key edit taken back by CancelUpdates", Back::CancelUpdates, false},
      {"key edit cancelled, the detail closed after it", Back::Cancel, true},
      {"key edit reverted, the detail closed after it", Back::Revert, true},
      {"key edit taken back by CancelUpdates, the detail closed after it", Back::CancelUpdates,
       true},
      {"key edit posted, the detail's rows applied", Back::None, false, true},
      {"key edit reverted, the detail's rows applied", Back::Revert, false, true},
      {"key edit reverted, the detail's rows applied while closed", Back::Revert, false, false,
       true},
      {"key edit taken back by CancelUpdates, the detail's rows applied while closed",
       Back::CancelUpdates, false, false, true},
      {"key edit reverted, the detail closed after it and its rows applied", Back::Revert, true,
       false, true},
  };
  for (const Case& C : Cases)
    for (bool Fk : {false, true})
      for (bool KeyMode : {false, true}) {
        if (Fk && (C.DetailApplied || C.AppliedClosed)) continue;
        SCOPED_TRACE(std::string(C.Name) + (Fk ? ", foreign key" : ", no foreign key") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        const String MT = Fk ? u"MMF" : u"MM", DT = Fk ? u"MDF" : u"MDN";
        Run(u"INSERT INTO " + MT + u" VALUES (1, 'one')");
        Run(u"INSERT INTO " + MT + u" VALUES (2, 'two')");
        // A stored detail row under the row, edited in the cache (with a foreign key it would
        // refuse the master's new key on the server).
        const bool Stored = !Fk;
        if (Stored) Run(u"INSERT INTO " + DT + u" VALUES (20, 2, 'stored')");
        Tr->Commit();
        MakePair(KeyMode, true, nullptr, MT, DT);
        M->GetEditSQL()->SetText(u"UPDATE " + MT + u" SET ID = :ID, N = :N WHERE ID = :OLD_ID");
        D->GetEditSQL()->SetText(u"UPDATE " + DT + u" SET MID = :MID, N = :N WHERE ID = :OLD_ID");
        GoTo(M, 1);
        Add(D, 11, u"other");
        GoTo(M, 2);
        Add(D, 21, u"moves");
        if (Stored) {
          GoTo(D, 20);
          D->Edit();
          D->FieldByName(u"N")->SetAsString(u"edited");
          D->Post();
        }
        if (C.DetailApplied) D->ApplyUpdates();
        if (!C.ClosedAfterEdit) D->Close();
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(3);
        if (C.Step != Back::Cancel) M->Post();
        if (C.ClosedAfterEdit) D->Close();
        if (C.AppliedClosed) D->ApplyUpdates();
        const std::string Step = StringToUtf8(testsupport::MessageOf([&] {
          switch (C.Step) {
            case Back::None: break;
            case Back::Cancel: M->Cancel(); break;
            case Back::Revert: M->RevertRecord(); break;
            case Back::CancelUpdates: M->CancelUpdates(); break;
          }
        }));
        EXPECT_EQ(Step, "(no exception)");
        EXPECT_FALSE(D->Active()) << "the detail was left open";
        const Integer Key = C.Step == Back::None ? 3 : 2;
        EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), Key);
        const std::string Applied = StringToUtf8(testsupport::MessageOf([&] {
          M->ApplyUpdates();
          D->ApplyUpdates();
        }));
        EXPECT_EQ(Applied, "(no exception)");
        Tr->Commit();
        const String K = IntToStr(Key);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + MT + u" WHERE ID = " + K), 1);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + DT + u" WHERE ID = 21 AND MID = " + K), 1)
            << "the new detail row was not written under the master row's key";
        const String Edited = u" WHERE ID = 20 AND N = 'edited' AND MID = " + K;
        if (Stored)
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + DT + Edited), 1)
              << "the edited detail row was not written under the master row's key";
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + DT + u" WHERE ID = 11 AND MID = 1"), 1)
            << "the row under another master row lost its key";
        Tr->Commit();
        FreePair();
      }
}

// A closed cached detail with nothing in its cache has no rows to follow a key edit of its
// master row or its take-back: the key changes without the detail being opened.
TEST_F(ClosedDetailDbTest, AClosedDetailWithNothingCachedIsNotOpenedWhenItsMasterKeyChanges) {
  for (const char* Step : {"posted", "cancelled", "reverted"})
    for (bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(Step) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MM VALUES (2, 'two')");
      Tr->Commit();
      MakePair(KeyMode, true);
      M->GetEditSQL()->SetText(u"UPDATE MM SET ID = :ID, N = :N WHERE ID = :OLD_ID");
      GoTo(M, 2);
      D->Close();
      int Opens = 0;
      D->SetAfterOpen([&](TDA_Dataset*) { ++Opens; });
      M->Edit();
      M->FieldByName(u"ID")->SetAsInteger(3);
      if (std::string(Step) == "cancelled") {
        M->Cancel();
      } else {
        M->Post();
        if (std::string(Step) == "reverted") M->RevertRecord();
      }
      EXPECT_EQ(Opens, 0);
      EXPECT_FALSE(D->Active());
      D->SetAfterOpen(nullptr);
      M->CancelUpdates();
      Tr->Rollback();
      FreePair();
    }
}

// The record count over a row changed around an apply, taken while the buffer holds only the
// first rows of the result (the row is the first one; the rest are not read): after every step
// it is the number of rows the dataset lists. Letters: I insert, N edit, K key edit, D delete,
// V revert, U CancelUpdates, A apply, O Close+Open, R Refresh. The count is taken after every
// step without reading the rows on; the rows are listed only after the last step of a prefix,
// so that each prefix is run from the start.
TEST_F(ClosedDetailDbTest, TheRecordCountOverAnAppliedRowWithRowsNotAllReadIsTheRowsListed) {
  const char* S[] = {"IAO", "IAOD", "IAODU", "IAOV", "IAOVR", "IAOVU", "IAONV", "IAONU",
                     "IAODR", "IAODO", "IAOND", "NAOD", "NAODU", "NAODR", "KAOD", "KAODU",
                     "NAONV", "DAO", "DAOU", "IAOVA", "IAODA", "NAODA"};
  Integer Next = 0;
  for (const bool WholeRows : {true, false})
    for (const char* Script : S)
      for (std::size_t Upto = 1; Upto <= std::char_traits<char>::length(Script); ++Upto) {
        const std::string Prefix(Script, Upto);
        SCOPED_TRACE(Prefix + (WholeRows ? "" : ", key mode"));
        Next -= 10;
        Integer Key = Next;
        if (Script[0] != 'I') {
          Run(u"INSERT INTO AR VALUES (" + IntToStr(Next) + u", 'n0')");
          Tr->Commit();
        }
        TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM AR ORDER BY ID");
        Q->KeyLinks()->SetText(u"AR.ID");
        Q->SetRequestLive(true);
        Q->GetInsertSQL()->SetText(u"INSERT INTO AR (ID, NAME) VALUES (:ID, :NAME)");
        Q->GetEditSQL()->SetText(u"UPDATE AR SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
        Q->GetDeleteSQL()->SetText(u"DELETE FROM AR WHERE ID = :OLD_ID");
        Q->SetCachedUpdates(true);
        Q->SetFetchWholeRows(WholeRows);
        Q->Open();
        const auto GoFirst = [&] {
          Q->First();
          ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Key);
        };
        Int64 Counted = -1;
        for (std::size_t Step = 0; Step < Upto; ++Step) {
          switch (Script[Step]) {
            case 'I':
              Q->Append();
              Q->FieldByName(u"ID")->SetAsInteger(Key);
              Q->FieldByName(u"NAME")->SetAsString(u"i");
              Q->Post();
              break;
            case 'N':
            case 'K':
              GoFirst();
              Q->Edit();
              if (Script[Step] == 'K') {
                Key -= 1;
                Q->FieldByName(u"ID")->SetAsInteger(Key);
              }
              Q->FieldByName(u"NAME")->SetAsString(u"s");
              Q->Post();
              break;
            case 'D':
              GoFirst();
              Q->Delete();
              break;
            case 'V':
              GoFirst();
              Q->RevertRecord();
              break;
            case 'U': Q->CancelUpdates(); break;
            case 'A': Q->ApplyUpdates(); break;
            case 'R': Q->Refresh(); break;
            case 'O':
              Q->Close();
              Q->Open();
              break;
          }
          Counted = Q->RecordCount();
        }
        // The rows after the first are not read once the dataset was opened again.
        if (Prefix.find('O') != std::string::npos && Prefix.back() != 'U')
          EXPECT_FALSE(Q->GetBufferHasEof()) << "every row was read before the count";
        Int64 Listed = 0;
        for (Q->First(); !Q->Eof(); Q->Next()) ++Listed;
        EXPECT_EQ(Counted, Listed);
        Q->CancelUpdates();
        Tr->Rollback();
        delete Q;
        if (Script[0] != 'I') {
          Run(u"DELETE FROM AR WHERE ID <= 0");
          Tr->Commit();
        }
      }
}

// A cached detail closed while its master stood on another row keeps its rows under both master
// rows in its cache. When the master row it now stands on changes its key, or goes, the detail
// is opened for the step under that row, not under the row it was closed on: the rows of the
// row it was closed on keep their key and their changes, and the rows of the row that changes
// follow it (or go with it).
TEST_F(ClosedDetailDbTest, AClosedDetailFollowsTheMasterRowNowCurrentNotTheOneItClosedOn) {
  enum class Step { KeyEdit, KeyEditCancelled, Delete };
  struct Case {
    const char* Name;
    Step How;
  };
  const Case Cases[] = {
      {"key edit posted", Step::KeyEdit},
      {"key edit cancelled", Step::KeyEditCancelled},
      {"row deleted", Step::Delete},
  };
  for (const Case& C : Cases)
    for (bool MasterCached : {true, false})
      for (bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (MasterCached ? ", cached master" : ", master writes") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        Run(u"INSERT INTO MM VALUES (1, 'one')");
        Run(u"INSERT INTO MM VALUES (2, 'two')");
        Run(u"INSERT INTO MDN VALUES (10, 1, 'ten')");
        Run(u"INSERT INTO MDN VALUES (20, 2, 'twenty')");
        Tr->Commit();
        MakePair(KeyMode, true, nullptr, u"MM", u"MDN", MasterCached);
        M->GetEditSQL()->SetText(u"UPDATE MM SET ID = :ID, N = :N WHERE ID = :OLD_ID");
        D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
        GoTo(M, 1);
        GoTo(D, 10);
        D->Edit();
        D->FieldByName(u"N")->SetAsString(u"e1");
        D->Post();
        Add(D, 11, u"new1");
        GoTo(M, 2);
        GoTo(D, 20);
        D->Edit();
        D->FieldByName(u"N")->SetAsString(u"e2");
        D->Post();
        Add(D, 21, u"new2");
        // Closed under master row 1; the master then goes to row 2.
        GoTo(M, 1);
        D->Close();
        GoTo(M, 2);
        const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
          if (C.How == Step::Delete) {
            M->Delete();
            return;
          }
          M->Edit();
          M->FieldByName(u"ID")->SetAsInteger(3);
          if (C.How == Step::KeyEditCancelled)
            M->Cancel();
          else
            M->Post();
        }));
        EXPECT_EQ(Msg, "(no exception)");
        EXPECT_FALSE(D->Active());
        const std::string Applied = StringToUtf8(testsupport::MessageOf([&] {
          M->ApplyUpdates();
          D->ApplyUpdates();
        }));
        EXPECT_EQ(Applied, "(no exception)");
        Tr->Commit();
        // The rows of master row 1 keep their key and their changes.
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 10 AND MID = 1 AND N = 'e1'"), 1)
            << "the edited row of the row the detail closed on";
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 11 AND MID = 1"), 1)
            << "the new row of the row the detail closed on";
        // The rows of master row 2 follow it.
        const Integer Key = C.How == Step::KeyEdit ? 3 : 2;
        const String K = IntToStr(Key);
        if (C.How == Step::Delete) {
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 21"), 0)
              << "the new row under the deleted master row";
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 20 AND N = 'e2'"), 0)
              << "the edit under the deleted master row";
        } else {
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 21 AND MID = " + K), 1)
              << "the new row under the row whose key changed";
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 20 AND N = 'e2' AND MID = " + K),
                    1)
              << "the edited row under the row whose key changed";
        }
        Tr->Commit();
        FreePair();
      }
}

// A master row's key edited, its detail's rows following it and applied under the new key in
// the open transaction, then the key taken back: every such detail row follows the row back and
// the next apply writes it under the row's key, also when the detail was closed before the
// take-back, or read again (the rows under the new key not all in its buffer). The master row
// stored (its key edit cached, or the edit written at once and cancelled before its post) or
// new and applied.
TEST_F(ClosedDetailDbTest, DetailRowsAppliedUnderAKeyEditFollowItsTakeBackOpenOrClosed) {
  enum class Back { Revert, CancelUpdates, Cancel };
  struct Case {
    const char* Name;
    bool NewRow;        // the master row new in its cache and applied (else stored)
    bool MasterCached;  // else the master writes at once and its edit is cancelled
    Back Step;
  };
  const Case Cases[] = {
      {"stored row, RevertRecord", false, true, Back::Revert},
      {"stored row, CancelUpdates", false, true, Back::CancelUpdates},
      {"stored row, the edit cancelled", false, true, Back::Cancel},
      {"stored row written at once, the edit cancelled", false, false, Back::Cancel},
      {"new applied row, RevertRecord", true, true, Back::Revert},
      {"new applied row, CancelUpdates", true, true, Back::CancelUpdates},
  };
  enum class Detail { Open, ReadAgain, Closed };
  for (const Case& C : Cases)
    for (Detail Dt : {Detail::Open, Detail::ReadAgain, Detail::Closed})
      for (bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) +
                     (Dt == Detail::Open        ? ", detail open"
                      : Dt == Detail::ReadAgain ? ", detail read again"
                                                : ", detail closed") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        Run(u"INSERT INTO MM VALUES (10, 'stored')");
        if (!C.NewRow) Run(u"INSERT INTO MM VALUES (123, 'row')");
        Tr->Commit();
        MakePair(KeyMode, true, nullptr, u"MM", u"MDN", C.MasterCached);
        M->GetEditSQL()->SetText(u"UPDATE MM SET ID = :ID, N = :N WHERE ID = :OLD_ID");
        D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
        if (C.NewRow) {
          Add(M, 123, u"new");
        } else {
          GoTo(M, 123);
        }
        Add(D, 147, u"a");
        Add(D, 115, u"b");
        if (C.NewRow) M->ApplyUpdates();
        D->ApplyUpdates();
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(230);
        if (C.Step != Back::Cancel) M->Post();
        ASSERT_EQ(D->RecordCount(), 2) << "the detail rows did not follow the new key";
        D->ApplyUpdates();
        ASSERT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 230"), 2);
        if (Dt == Detail::ReadAgain) D->Refresh();
        if (Dt == Detail::Closed) D->Close();
        const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
          switch (C.Step) {
            case Back::Revert: M->RevertRecord(); break;
            case Back::CancelUpdates: M->CancelUpdates(); break;
            case Back::Cancel: M->Cancel(); break;
          }
        }));
        EXPECT_EQ(Msg, "(no exception)");
        EXPECT_EQ(D->Active(), Dt != Detail::Closed);
        EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 123);
        const std::string Applied = StringToUtf8(testsupport::MessageOf([&] {
          if (M->GetUpdatesPending()) M->ApplyUpdates();
          if (D->GetUpdatesPending()) D->ApplyUpdates();
        }));
        EXPECT_EQ(Applied, "(no exception)");
        Tr->Commit();
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 123"), 1);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 123"), 2)
            << "the detail rows did not follow the row's key back";
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 230"), 0)
            << "a detail row left under no master row";
        Tr->Commit();
        FreePair();
      }
}

// A detail's new row cached under a master row comes back when the master returns to that row,
// also when the detail's link column holds the master's key in another numeric type (a scaled
// NUMERIC, a BIGINT): the row is compared with the master row by value, not by how each column
// writes it as text.
TEST_F(ClosedDetailDbTest, ACachedNewDetailRowComesBackUnderItsMasterRowWhateverTheLinkType) {
  for (const char16_t* Table : {u"MDN", u"MDX", u"MDB"})
    for (bool KeyMode : {false, true}) {
      SCOPED_TRACE(StringToUtf8(String(Table)) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MM VALUES (1, 'one')");
      Run(u"INSERT INTO MM VALUES (2, 'two')");
      Tr->Commit();
      MakePair(KeyMode, true, nullptr, u"MM", Table);
      GoTo(M, 2);
      Add(D, 21, u"new");
      const auto Shown = [&] {
        std::vector<Integer> R;
        for (D->First(); !D->Eof(); D->Next()) R.push_back(D->FieldByName(u"ID")->GetAsInteger());
        return R;
      };
      GoTo(M, 1);
      EXPECT_EQ(Shown(), std::vector<Integer>{}) << "the new row shows under another master row";
      GoTo(M, 2);
      EXPECT_EQ(Shown(), std::vector<Integer>{21}) << "the new row is not shown under its master row";
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + String(Table) + u" WHERE ID = 21 AND MID = 2"), 1);
      Tr->Commit();
      FreePair();
    }
}

// The same over a character key: the server pads the shorter text with blanks when it compares
// CHAR and VARCHAR values, so a detail row whose link column is a CHAR of another length or a
// VARCHAR stands under the master row whose CHAR key holds the same text. The dataset lists and
// keeps the detail's cached new row under that row as the server does.
TEST_F(ClosedDetailDbTest, ACachedNewDetailRowComesBackUnderItsCharacterKeyedMasterRow) {
  for (const char16_t* Table : {u"MDCC", u"MDCL", u"MDCV"})
    for (bool KeyMode : {false, true}) {
      SCOPED_TRACE(StringToUtf8(String(Table)) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MMC VALUES ('A', 'one')");
      Run(u"INSERT INTO MMC VALUES ('B', 'two')");
      Run(u"INSERT INTO " + String(Table) + u" VALUES (11, 'A', 'stored')");
      Tr->Commit();
      MakePair(KeyMode, true, nullptr, u"MMC", Table);
      const auto GoToKey = [&](const String& Key) {
        for (M->First(); !M->Eof(); M->Next())
          if (M->FieldByName(u"ID")->GetAsString().starts_with(Key)) return;
        ADD_FAILURE() << "no master row " << StringToUtf8(Key);
      };
      const auto Shown = [&] {
        std::vector<Integer> R;
        for (D->First(); !D->Eof(); D->Next()) R.push_back(D->FieldByName(u"ID")->GetAsInteger());
        return R;
      };
      GoToKey(u"A");
      EXPECT_EQ(Shown(), std::vector<Integer>{11}) << "the server's row under its master row";
      GoToKey(u"B");
      Add(D, 21, u"new");
      EXPECT_EQ(D->RecordCount(), 1);
      GoToKey(u"A");
      EXPECT_EQ(Shown(), std::vector<Integer>{11}) << "the new row shows under another master row";
      EXPECT_EQ(D->RecordCount(), 1);
      GoToKey(u"B");
      EXPECT_EQ(Shown(), std::vector<Integer>{21}) << "the new row is not shown under its master row";
      EXPECT_EQ(D->RecordCount(), 1);
      D->Close();
      D->Open();
      EXPECT_EQ(Shown(), std::vector<Integer>{21}) << "after the detail is opened again";
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(Count(u"SELECT COUNT(*) FROM " + String(Table) + u" WHERE ID = 21 AND MID = 'B'"), 1);
      Tr->Commit();
      FreePair();
    }
}

// A master delete written at once whose detail step then fails (a closed detail opened for it
// refuses to open): the delete is written all the same, so the row leaves the master's buffer
// and the master is back in browse state, the failure reaches the caller (not the delete's
// error handler), and the master's after-delete event still hears of the written delete.
TEST_F(ClosedDetailDbTest, AMasterDeleteWrittenBeforeItsDetailStepFailsLeavesTheRow) {
  for (bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode ? "key mode" : "whole rows");
    MakeUncachedMasterOfTwoRows(KeyMode);
    GoTo(M, 2);
    Add(D, 21, u"new");
    D->Close();
    D->SetBeforeOpen([](TDA_Dataset*) { throw Exception(u"detail refuses to open"); });
    int AfterDeletes = 0;
    M->SetAfterDelete([&](TDA_Dataset*) { ++AfterDeletes; });
    // The detail step's failure is not the write's: the delete's error handler (whose retry
    // would write the delete again) never hears of it.
    int DeleteErrors = 0;
    M->SetOnDeleteError([&](TDA_Dataset*, EDA_Error&, TDA_DataAction&) { ++DeleteErrors; });
    const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->Delete(); }));
    D->SetBeforeOpen(nullptr);
    M->SetAfterDelete(nullptr);
    M->SetOnDeleteError(nullptr);
    EXPECT_EQ(DeleteErrors, 0);
    EXPECT_NE(Msg.find("detail refuses to open"), std::string::npos) << Msg;
    EXPECT_EQ(M->State(), dssBrowse);
    std::vector<Integer> Rows;
    for (M->First(); !M->Eof(); M->Next()) Rows.push_back(M->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Rows, std::vector<Integer>{1}) << "the row deleted on the server is still listed";
    EXPECT_EQ(M->RecordCount(), 1);
    EXPECT_EQ(AfterDeletes, 1) << "the written delete was not announced";
    D->CancelUpdates();
    Tr->Commit();
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 2"), 0);
    Tr->Commit();
    FreePair();
  }
}

// The same delete on a master that reads forward only (no buffer of rows): the delete is written,
// the detail's cached rows under the row go with it, and the row leaves the master's fields
// (none is current afterwards), also when the detail step fails; that failure reaches the caller
// and the master is back in browse state.
TEST_F(ClosedDetailDbTest, AForwardOnlyMasterDeleteTakesTheDetailsCachedRowsAndLeavesNoRow) {
  for (bool StepFails : {false, true}) {
    SCOPED_TRACE(StepFails ? "the detail step fails" : "the detail step goes through");
    Clear();
    Run(u"INSERT INTO MM VALUES (1, 'one')");
    Run(u"INSERT INTO MM VALUES (2, 'two')");
    Tr->Commit();
    auto* F = new TDA_Dataset(Session);
    F->SetConnection(Db);
    F->SetTransaction(Tr);
    F->SetSQLText(u"SELECT ID, N FROM MM ORDER BY ID");
    F->KeyLinks()->SetText(u"MM.ID");
    F->SetRequestLive(true);
    D = Make(u"MDN", u"ID, MID, N", u":ID, :MID, :N", u"N = :N", false);
    D->MasterLinks()->SetText(u"MID=ID");
    D->SetCachedUpdates(true);
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(F);
    D->SetMasterSource(Src);
    F->Open();
    D->Open();
    ASSERT_EQ(F->FieldByName(u"ID")->GetAsInteger(), 1);
    Add(D, 11, u"new");
    if (StepFails) {
      D->Close();
      D->SetBeforeOpen([](TDA_Dataset*) { throw Exception(u"detail refuses to open"); });
    }
    int DeleteErrors = 0;
    F->SetOnDeleteError([&](TDA_Dataset*, EDA_Error&, TDA_DataAction&) { ++DeleteErrors; });
    const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { F->Delete(); }));
    D->SetBeforeOpen(nullptr);
    EXPECT_EQ(DeleteErrors, 0);
    if (StepFails)
      EXPECT_NE(Msg.find("detail refuses to open"), std::string::npos) << Msg;
    else
      EXPECT_EQ(Msg, "(no exception)");
    EXPECT_EQ(F->State(), dssBrowse);
    EXPECT_EQ(F->Fields()->RowState(), rsNone) << "the deleted row is still current";
    if (StepFails) {
      D->CancelUpdates();
    } else {
      EXPECT_EQ(D->CachedInsertCount(), 0) << "the detail's new row under the row stayed";
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
                "(no exception)");
    }
    Tr->Commit();
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 1"), 0);
    EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN"), 0);
    Tr->Commit();
    delete D;
    D = nullptr;
    delete F;
  }
}

// A master delete of a row that is gone from the server already (another statement of the
// transaction took it): without a handler the delete is refused and the row, with the detail's
// cached rows under it, stays; with an update-error handler answering ignore the row is read
// again, found gone, and the delete counts as done: the row leaves the master's rows and the
// detail's cached rows under it go with it. The detail open or closed, whole rows or key mode.
TEST_F(ClosedDetailDbTest, AMasterDeleteOfARowGoneFromTheServerGoesOnlyWhenIgnored) {
  for (bool Ignore : {false, true})
    for (bool Closed : {false, true})
      for (bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(Ignore ? "ignored" : "no handler") +
                     (Closed ? ", the detail closed" : ", the detail open") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        MakeUncachedMasterOfTwoRows(KeyMode);
        GoTo(M, 2);
        Add(D, 71, u"new");
        if (Closed) D->Close();
        int Asked = 0;
        if (Ignore)
          M->SetOnUpdateError([&](TDA_Dataset*, Exception&, TDA_UpdateKind K, TDA_UpdateAction& A) {
            ++Asked;
            if (K == ukiDelete) A = uacIgnore;
          });
        Run(u"DELETE FROM MM WHERE ID = 2");
        const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->Delete(); }));
        M->SetOnUpdateError(nullptr);
        EXPECT_EQ(M->State(), dssBrowse);
        if (Ignore) {
          EXPECT_EQ(Msg, "(no exception)");
          EXPECT_EQ(Asked, 1);
        } else {
          EXPECT_NE(Msg.find("Record was not located to delete"), std::string::npos) << Msg;
        }
        std::vector<Integer> Rows;
        for (M->First(); !M->Eof(); M->Next())
          Rows.push_back(M->FieldByName(u"ID")->GetAsInteger());
        const std::vector<Integer> Want =
            Ignore ? std::vector<Integer>{1} : std::vector<Integer>{1, 2};
        EXPECT_EQ(Rows, Want) << "the master's rows listed";
        if (Closed) D->Open();
        EXPECT_EQ(D->CachedInsertCount(), Ignore ? 0 : 1) << "the detail's new row under the row";
        D->CancelUpdates();
        Tr->Rollback();
        FreePair();
      }
}

// CancelUpdates takes a cached new row out of the rows listed: the row that was current stays
// current, numbered by its place among the rows listed (one less when the new row stood before
// it), or, when the new row was current, the row after it takes its place and its number.
TEST_F(ClosedDetailDbTest, CancelUpdatesKeepsTheCurrentRowAndItsRowNumber) {
  enum class Where { Before, After, Current };
  struct Case {
    const char* Name;
    Where At;
  };
  const Case Cases[] = {
      {"new row before the current one", Where::Before},
      {"new row after the current one", Where::After},
      {"new row current", Where::Current},
  };
  for (const Case& C : Cases)
    for (bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM AR ORDER BY ID");
      Q->KeyLinks()->SetText(u"AR.ID");
      Q->SetRequestLive(true);
      Q->SetFetchWholeRows(!KeyMode);
      Q->GetInsertSQL()->SetText(u"INSERT INTO AR (ID, NAME) VALUES (:ID, :NAME)");
      Q->SetCachedUpdates(true);
      Q->Open();
      const auto Go = [&](Integer Id) {
        for (Q->First(); !Q->Eof(); Q->Next())
          if (Q->FieldByName(u"ID")->GetAsInteger() == Id) return;
        ADD_FAILURE() << "no row " << Id;
      };
      Go(C.At == Where::After ? 20 : 5);
      Q->Insert();
      Q->FieldByName(u"ID")->SetAsInteger(1000);
      Q->FieldByName(u"NAME")->SetAsString(u"new");
      Q->Post();
      if (C.At != Where::Current) Go(10);
      const Integer Id = Q->FieldByName(u"ID")->GetAsInteger();
      const Integer Row = Q->GetRowNum();
      Q->CancelUpdates();
      if (C.At == Where::Current) {
        EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), 5);
      } else {
        EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Id);
      }
      EXPECT_EQ(Q->GetRowNum(), C.At == Where::Before ? Row - 1 : Row);
      Tr->Rollback();
      delete Q;
    }
}

// A master without a cache writes its key edit at once, and with a foreign key the server
// refuses it while a detail row stands under the row there. The detail's cached rows under the
// row followed the new key as it was typed; the user then takes the key back (Cancel, or types
// the old key again and posts): they follow the row back and the detail's apply writes them
// under it, the detail open or closed for the whole of it.
TEST_F(ClosedDetailDbTest, ARefusedKeyEditTakenBackTakesTheDetailsCachedRowsBack) {
  for (bool RetypeOldKey : {false, true})
    for (bool Closed : {false, true})
      for (bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(RetypeOldKey ? "old key typed again" : "cancelled") +
                     (Closed ? ", detail closed" : ", detail open") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        MakeUncachedMasterOfTwoRows(KeyMode, u"MMF", u"MDF",
                                    u"INSERT INTO MDF VALUES (20, 2, 'stored')");
        M->GetEditSQL()->SetText(u"UPDATE MMF SET ID = :ID, N = :N WHERE ID = :OLD_ID");
        D->GetEditSQL()->SetText(u"UPDATE MDF SET MID = :MID, N = :N WHERE ID = :OLD_ID");
        GoTo(M, 2);
        Add(D, 21, u"new");
        GoTo(D, 20);
        D->Edit();
        D->FieldByName(u"N")->SetAsString(u"edited");
        D->Post();
        if (Closed) D->Close();
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(3);
        const std::string Refused = StringToUtf8(testsupport::MessageOf([&] { M->Post(); }));
        EXPECT_NE(Refused, "(no exception)") << "the server took the key over a row under it";
        ASSERT_EQ(M->State(), dssEdit);
        const std::string Back = StringToUtf8(testsupport::MessageOf([&] {
          if (RetypeOldKey) {
            M->FieldByName(u"ID")->SetAsInteger(2);
            M->FieldByName(u"N")->SetAsString(u"two again");
            M->Post();
          } else {
            M->Cancel();
          }
        }));
        EXPECT_EQ(Back, "(no exception)");
        EXPECT_EQ(D->Active(), !Closed);
        EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 2);
        const std::string Applied =
            StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); }));
        EXPECT_EQ(Applied, "(no exception)");
        Tr->Commit();
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDF WHERE ID = 21 AND MID = 2"), 1)
            << "the new detail row did not follow the row's key back";
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDF WHERE ID = 20 AND MID = 2 AND N = 'edited'"), 1)
            << "the edited detail row did not follow the row's key back";
        Tr->Commit();
        FreePair();
      }
}

// A master's apply the server refuses part-way: a stored row's key edit is written, then a new
// row's insert is refused (its key taken meanwhile). The detail, open or closed, holds cached new
// rows under both rows. Whatever follows (the master's CancelUpdates, a rollback, or the conflict
// cleared and the apply run again), each detail row ends where its master row ends: under the
// written key, under the new row when that is written, gone with the new row when it goes.
TEST_F(ClosedDetailDbTest, AMastersApplyRefusedPartWayLeavesEachDetailRowWithItsMasterRow) {
  enum class Then { CancelUpdates, Rollback, ApplyAgain };
  struct Case {
    const char* Name;
    Then Step;
  };
  const Case Cases[] = {
      {"the master's CancelUpdates", Then::CancelUpdates},
      {"a rollback, then both applied", Then::Rollback},
      {"the conflict cleared, the apply run again", Then::ApplyAgain},
  };
  for (const Case& C : Cases)
    for (bool Closed : {false, true})
      for (bool KeyMode : {false, true}) {
        SCOPED_TRACE(std::string(C.Name) + (Closed ? ", detail closed" : ", detail open") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        Run(u"INSERT INTO MM VALUES (1, 'one')");
        Tr->Commit();
        MakePair(KeyMode, true);
        M->GetEditSQL()->SetText(u"UPDATE MM SET ID = :ID, N = :N WHERE ID = :OLD_ID");
        GoTo(M, 1);
        Add(D, 11, u"under one");
        M->Edit();
        M->FieldByName(u"ID")->SetAsInteger(3);
        M->Post();
        Add(M, 70, u"new");
        Add(D, 71, u"under the new row");
        if (Closed) D->Close();
        // Another program takes the new row's key in the meantime.
        Run(u"INSERT INTO MM VALUES (70, 'taken')");
        const std::string Refused = StringToUtf8(testsupport::MessageOf([&] { M->ApplyUpdates(); }));
        ASSERT_NE(Refused, "(no exception)");
        ASSERT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 3"), 1) << "the key edit was not written";
        const std::string Step = StringToUtf8(testsupport::MessageOf([&] {
          switch (C.Step) {
            case Then::CancelUpdates: M->CancelUpdates(); break;
            case Then::Rollback:
              Tr->Rollback();
              M->ApplyUpdates();
              break;
            case Then::ApplyAgain:
              Run(u"DELETE FROM MM WHERE ID = 70");
              M->ApplyUpdates();
              break;
          }
          D->ApplyUpdates();
        }));
        EXPECT_EQ(Step, "(no exception)");
        Tr->Commit();
        const bool NewRowWritten = C.Step != Then::CancelUpdates;
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 3"), 1);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MM WHERE ID = 70 AND N = 'new'"), NewRowWritten ? 1 : 0);
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 11 AND MID = 3"), 1)
            << "the row under the written key edit";
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 71 AND MID = 70"), NewRowWritten ? 1 : 0)
            << "the row under the new master row";
        EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 71"), NewRowWritten ? 1 : 0);
        Tr->Commit();
        FreePair();
      }
}

// A detail's record count under a master row is the number of rows it lists there, whatever its
// cache holds under the master's other rows: a new row, a deleted row, or a row whose cached
// edit moved it to another master row. Those rows are parked off the buffer while the master
// stands elsewhere; counted all the same, the count under a row with no rows said 1 (or -1,
// shown as 0, under a row with one).
TEST_F(ClosedDetailDbTest, ADetailsRecordCountIsTheRowsListedUnderTheMasterRow) {
  enum class Change { Insert, Delete, MoveAway };
  struct Case {
    const char* Name;
    Change What;
  };
  const Case Cases[] = {
      {"a new row under master row 2", Change::Insert},
      {"a row deleted under master row 2", Change::Delete},
      {"a row moved from master row 1 to 2", Change::MoveAway},
  };
  for (const Case& C : Cases)
    for (bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MM VALUES (1, 'one')");
      Run(u"INSERT INTO MM VALUES (2, 'two')");
      Run(u"INSERT INTO MM VALUES (3, 'three')");
      Run(u"INSERT INTO MDN VALUES (10, 1, 'ten')");
      Run(u"INSERT INTO MDN VALUES (20, 2, 'twenty')");
      Run(u"INSERT INTO MDN VALUES (21, 2, 'twenty-one')");
      Tr->Commit();
      MakePair(KeyMode, true);
      D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
      switch (C.What) {
        case Change::Insert:
          GoTo(M, 2);
          Add(D, 22, u"new");
          break;
        case Change::Delete:
          GoTo(M, 2);
          GoTo(D, 20);
          D->Delete();
          break;
        case Change::MoveAway:
          GoTo(M, 1);
          GoTo(D, 10);
          D->Edit();
          D->FieldByName(u"MID")->SetAsInteger(2);
          D->Post();
          break;
      }
      for (Integer Row : {1, 2, 3}) {
        SCOPED_TRACE("master row " + std::to_string(Row));
        GoTo(M, Row);
        Int64 Listed = 0;
        for (D->First(); !D->Eof(); D->Next()) ++Listed;
        EXPECT_EQ(D->RecordCount(), Listed);
        // Taken again from the start, before the rows are listed.
        D->Close();
        D->Open();
        EXPECT_EQ(D->RecordCount(), Listed);
      }
      D->CancelUpdates();
      Tr->Rollback();
      FreePair();
    }
}

// The same count through the other states a detail row can be in, taken under each master row
// before its rows are listed (the detail reads them a few at a time, so the count is the
// server's, put right for the cache), once they are listed, and after Close+Open. Master row 1
// has two rows, row 2 two, row 3 none. A row the cache holds under one master row counts there
// and nowhere else: under the row the server files it by only while it is still listed there.
// Before, every cached change of the dataset counted under whichever master row was current: a
// delete under row 2 took a row off row 1's count, an applied new row under row 2 made row 3
// count one, a row moved to row 2 counted under row 1 still.
TEST_F(ClosedDetailDbTest, ADetailsRecordCountUnderEachMasterRowFollowsItsCachedRows) {
  const auto Move = [this](Integer Id, Integer Mid) {
    GoTo(D, Id);
    D->Edit();
    D->FieldByName(u"MID")->SetAsInteger(Mid);
    D->Post();
  };
  const auto Rename = [this](Integer Id) {
    GoTo(D, Id);
    D->Edit();
    D->FieldByName(u"N")->SetAsString(u"renamed");
    D->Post();
  };
  const auto Drop = [this](Integer Id) {
    GoTo(D, Id);
    D->Delete();
  };
  struct Case {
    const char* Name;
    bool Cached;
    std::function<void()> Change;
    std::array<Int64, 3> Listed;  // under master rows 1, 2, 3
  };
  const Case Cases[] = {
      {"a new row under row 2", true, [&] { GoTo(M, 2); Add(D, 22, u"new"); }, {2, 3, 0}},
      {"a row deleted under row 2", true, [&] { GoTo(M, 2); Drop(20); }, {2, 1, 0}},
      {"a row moved from row 1 to 2", true, [&] { GoTo(M, 1); Move(10, 2); }, {1, 3, 0}},
      {"a row moved from row 1 to 2, then deleted", true,
       [&] { GoTo(M, 1); Move(10, 2); GoTo(M, 2); Drop(10); }, {1, 2, 0}},
      {"a new row under row 2, applied", true,
       [&] { GoTo(M, 2); Add(D, 22, u"new"); D->ApplyUpdates(); }, {2, 3, 0}},
      {"a new row under row 2, applied, deleted since", true,
       [&] { GoTo(M, 2); Add(D, 22, u"new"); D->ApplyUpdates(); Drop(22); }, {2, 2, 0}},
      {"a row deleted under row 2, applied", true,
       [&] { GoTo(M, 2); Drop(20); D->ApplyUpdates(); }, {2, 1, 0}},
      {"a row edited under row 2, applied, deleted since", true,
       [&] { GoTo(M, 2); Rename(20); D->ApplyUpdates(); Drop(20); }, {2, 1, 0}},
      {"a row moved from row 1 to 2, applied", true,
       [&] { GoTo(M, 1); Move(10, 2); D->ApplyUpdates(); }, {1, 3, 0}},
      // A change since the apply of a move: the server files the row under row 2 now.
      {"a row moved from row 1 to 2, applied, moved back since", true,
       [&] { GoTo(M, 1); Move(10, 2); D->ApplyUpdates(); GoTo(M, 2); Move(10, 1); }, {2, 2, 0}},
      {"a row moved from row 1 to 2, applied, renamed since", true,
       [&] { GoTo(M, 1); Move(10, 2); D->ApplyUpdates(); GoTo(M, 2); Rename(10); }, {1, 3, 0}},
      {"a row moved from row 1 to 2, applied, deleted since", true,
       [&] { GoTo(M, 1); Move(10, 2); D->ApplyUpdates(); GoTo(M, 2); Drop(10); }, {1, 2, 0}},
      {"a row moved from row 1 to 2, applied, moved on to 3 since", true,
       [&] { GoTo(M, 1); Move(10, 2); D->ApplyUpdates(); GoTo(M, 2); Move(10, 3); }, {1, 2, 1}},
      {"new rows the filter hides under rows 2 and 3", true,
       [&] {
         D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
           Accept = R->ByName(u"N")->GetAsString() != u"hidden";
         });
         D->SetFiltered(true);
         GoTo(M, 2);
         Add(D, 22, u"new");
         Add(D, 23, u"hidden");
         GoTo(M, 3);
         Add(D, 30, u"hidden");
       },
       {2, 3, 0}},
      {"no master: a new row, a deleted row and a moved row", true,
       [&] {
         D->SetMasterSource(nullptr);
         D->MasterLinks()->SetText(u"");
         D->Open();
         Add(D, 22, u"new");
         Drop(11);
         Move(10, 3);
       },
       {4, 4, 4}},
      {"no cache: a new row under row 2 and a row moved from row 1 to 2", false,
       [&] { GoTo(M, 2); Add(D, 22, u"new"); GoTo(M, 1); Move(10, 2); }, {1, 4, 0}},
  };
  for (const Case& C : Cases)
    for (bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Clear();
      Run(u"INSERT INTO MM VALUES (1, 'one')");
      Run(u"INSERT INTO MM VALUES (2, 'two')");
      Run(u"INSERT INTO MM VALUES (3, 'three')");
      Run(u"INSERT INTO MDN VALUES (10, 1, 'ten')");
      Run(u"INSERT INTO MDN VALUES (11, 1, 'eleven')");
      Run(u"INSERT INTO MDN VALUES (20, 2, 'twenty')");
      Run(u"INSERT INTO MDN VALUES (21, 2, 'twenty-one')");
      Tr->Commit();
      MakePair(KeyMode, C.Cached);
      D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
      C.Change();
      for (Integer Row : {1, 2, 3}) {
        SCOPED_TRACE("master row " + std::to_string(Row));
        GoTo(M, Row);
        const Int64 Before = D->RecordCount();
        Int64 Listed = 0;
        for (D->First(); !D->Eof(); D->Next()) ++Listed;
        EXPECT_EQ(Listed, C.Listed[static_cast<std::size_t>(Row - 1)]);
        EXPECT_EQ(Before, Listed) << "before the rows were listed";
        EXPECT_EQ(D->RecordCount(), Listed) << "with every row listed";
        D->Close();
        D->Open();
        EXPECT_EQ(D->RecordCount(), Listed) << "opened again";
      }
      D->CancelUpdates();
      Tr->Rollback();
      FreePair();
    }
}

// A commit that keeps the transaction open makes what the detail's apply wrote final: the rows
// leave its cache and the server counts them as its own. The count under each master row, taken
// before the commit, stays the rows listed there after it. The commit raised the count taken by
// every row it made final, those of the other master rows too: once those no longer counted
// under the current row, the count after the commit was one off under it for each.
TEST_F(ClosedDetailDbTest, ADetailsRecordCountUnderEachMasterRowHoldsOverACommitRetaining) {
  struct Case {
    const char* Name;
    std::function<void()> Change;
    std::array<Int64, 3> Listed;  // under master rows 1, 2, 3
  };
  const Case Cases[] = {
      {"a new row under row 2",
       [&] {
         GoTo(M, 2);
         Add(D, 22, u"new");
       },
       {2, 3, 0}},
      {"a row deleted under row 2",
       [&] {
         GoTo(M, 2);
         GoTo(D, 20);
         D->Delete();
       },
       {2, 1, 0}},
      {"a row moved from row 1 to 2",
       [&] {
         GoTo(M, 1);
         GoTo(D, 10);
         D->Edit();
         D->FieldByName(u"MID")->SetAsInteger(2);
         D->Post();
       },
       {1, 3, 0}},
  };
  for (const Case& C : Cases)
    for (bool KeyMode : {false, true})
      for (Integer Row : {1, 2, 3}) {
        SCOPED_TRACE(std::string(C.Name) + ", counted under master row " + std::to_string(Row) +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Clear();
        Run(u"INSERT INTO MM VALUES (1, 'one')");
        Run(u"INSERT INTO MM VALUES (2, 'two')");
        Run(u"INSERT INTO MM VALUES (3, 'three')");
        Run(u"INSERT INTO MDN VALUES (10, 1, 'ten')");
        Run(u"INSERT INTO MDN VALUES (11, 1, 'eleven')");
        Run(u"INSERT INTO MDN VALUES (20, 2, 'twenty')");
        Run(u"INSERT INTO MDN VALUES (21, 2, 'twenty-one')");
        Tr->Commit();
        MakePair(KeyMode, true);
        D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
        C.Change();
        D->ApplyUpdates();
        GoTo(M, Row);
        const Int64 Want = C.Listed[static_cast<std::size_t>(Row - 1)];
        EXPECT_EQ(D->RecordCount(), Want) << "before the commit";
        Tr->CommitRetaining();
        ASSERT_TRUE(D->Active());
        EXPECT_EQ(D->RecordCount(), Want) << "after the commit";
        Int64 Listed = 0;
        for (D->First(); !D->Eof(); D->Next()) ++Listed;
        EXPECT_EQ(Listed, Want);
        Clear();
        FreePair();
      }
}

// A cached detail read again in another order, or by a search posted without criteria, keeps its
// changes under the master row (pending, or applied in the open transaction and changed since):
// listed under that row as the user left them, under no other, and written by the next apply.
TEST_F(ClosedDetailDbTest, ADetailReadAgainInAnotherOrderOrByASearchKeepsItsChanges) {
  const struct {
    const char* Name;
    std::function<void(TDA_Query*)> Step;
  } Steps[] = {
      {"another order",
       [](TDA_Query* Q) {
         Q->OrderingItems()->SetText(u"By id=ID;ID DESC");
         Q->SetOrderingItemNo(Q->OrderingItemNo() == -1 ? 1 : -1);
       }},
      {"a search posted",
       [](TDA_Query* Q) {
         Q->Search();
         Q->Post();
       }},
  };
  for (const bool KeyMode : {false, true})
    for (const bool AppliedFirst : {false, true})
      for (const auto& St : Steps) {
        SCOPED_TRACE(std::string(St.Name) + (KeyMode ? ", key mode" : "") +
                     (AppliedFirst ? ", applied, then changed" : ""));
        Clear();
        Run(u"INSERT INTO MM VALUES (1, 'one')");
        Run(u"INSERT INTO MM VALUES (2, 'two')");
        Run(u"INSERT INTO MDN VALUES (10, 1, 'a')");
        Run(u"INSERT INTO MDN VALUES (11, 1, 'b')");
        Run(u"INSERT INTO MDN VALUES (20, 2, 'c')");
        Tr->Commit();
        MakePair(KeyMode, true);
        [&] {
          GoTo(M, 1);
          GoTo(D, 10);
          D->Edit();
          D->FieldByName(u"N")->SetAsString(u"first");
          D->Post();
          D->Append();
          D->FieldByName(u"ID")->SetAsInteger(12);
          D->FieldByName(u"N")->SetAsString(u"new");
          D->Post();
          if (AppliedFirst) {
            D->ApplyUpdates();
            GoTo(D, 12);
            D->Edit();
            D->FieldByName(u"N")->SetAsString(u"new since");
            D->Post();
          }
          GoTo(D, 10);
          D->Edit();
          D->FieldByName(u"N")->SetAsString(u"pending");
          D->Post();
          const std::string New = AppliedFirst ? "new since" : "new";
          const auto Listed = [&] {
            std::string R;
            std::set<Integer> Seen;
            for (D->First(); !D->Eof(); D->Next()) Seen.insert(D->FieldByName(u"ID")->GetAsInteger());
            for (Integer Id : Seen) {
              GoTo(D, Id);
              R += std::to_string(Id) + "=" + StringToUtf8(D->FieldByName(u"N")->GetAsString()) + " ";
            }
            return R;
          };
          const std::string Under1 = "10=pending 11=b 12=" + New + " ";
          St.Step(D);
          EXPECT_EQ(Listed(), Under1);
          GoTo(M, 2);
          EXPECT_EQ(Listed(), "20=c ");
          St.Step(D);
          EXPECT_EQ(Listed(), "20=c ");
          GoTo(M, 1);
          EXPECT_EQ(Listed(), Under1);
          ASSERT_NO_THROW(D->ApplyUpdates());
          Tr->Commit();
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE MID = 1"), 3);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 10 AND N = 'pending'"), 1);
          EXPECT_EQ(Count(u"SELECT COUNT(*) FROM MDN WHERE ID = 12 AND N = '" + Utf8ToString(New) +
                          u"'"),
                    1);
        }();
        FreePair();
        if (Tr->Started()) Tr->Rollback();
      }
}

}  // namespace
