// A cached detail's changes applied while its rows are being read again: the detail row a
// re-read took out of the buffer waits for the fetch to come to it, found by the key the server
// holds it by. Written by the apply with another key, or written as a new row, it may stand
// where the fetch has already been. Each case changes a detail row under one master row, makes
// the detail read its rows again (the master's apply visiting another master row, the master
// moving away and back, the detail closed and opened, refreshed), applies the detail's cache and
// checks the rows the detail shows, the record count, the rows the server holds in the
// transaction and the rows shown once the transaction is committed; in whole rows and in key
// mode, with a foreign key and without one. A write of such a row that the server refuses leaves
// it pending and shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

std::string Script() {
  return "CREATE TABLE MM (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"
         "CREATE TABLE MDN (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, N VARCHAR(20));"
         "CREATE TABLE MDK (ID INTEGER NOT NULL PRIMARY KEY,"
         "  MID INTEGER REFERENCES MM (ID), N VARCHAR(20));";
}

// What is done to the detail row d24 (under master row 20, after d21) before the re-read.
enum class TChange {
  KeyEdit,         // its key edited to NewKey, its name to "e"
  NameEdit,        // its name edited to "e", its key kept
  Delete,          // deleted
  Insert,          // a new row NewKey "e" beside it
  AppliedKeyEdit,  // a new row 25 "e" applied in the open transaction, then its key to NewKey
};

// How the detail comes to read its rows again before its apply.
enum class TReRead {
  MasterApply,  // the master's cache applied: its walk visits master row 10 and comes back
  MasterMoves,  // the master moved to row 10 and back
  CloseOpen,    // the detail closed and opened
  Refresh,      // the detail refreshed
  None,         // not read again
};

struct TCase {
  const char* Name;
  TChange Change;
  Integer NewKey;
  TReRead ReRead;
};

class DetailKeyApplyDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  // A live cached query of the program's own row writes, the key among the columns written.
  TDA_Query* Make(const String& T, const String& Cols, const String& Params, const String& Sets,
                  bool KeyMode) {
    TDA_Query* Q = NewQuery(u"SELECT " + Cols + u" FROM " + T + u" ORDER BY ID");
    Q->KeyLinks()->SetText(T + u".ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(!KeyMode);
    Q->SetCachedUpdates(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + T + u" (" + Cols + u") VALUES (" + Params + u")");
    Q->GetEditSQL()->SetText(u"UPDATE " + T + u" SET " + Sets + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
    return Q;
  }
  // Master rows 10 (detail row d11) and 20 (detail rows d21 and d24) committed, and a cached
  // master over them with its cached detail over the given table, both open.
  void MakePair(const String& DT, bool MasterKeys, bool DetailKeys) {
    Run(u"DELETE FROM MDK");
    Run(u"DELETE FROM MDN");
    Run(u"DELETE FROM MM");
    Run(u"INSERT INTO MM VALUES (10, 'm10')");
    Run(u"INSERT INTO MM VALUES (20, 'm20')");
    Run(u"INSERT INTO " + DT + u" VALUES (11, 10, 'd11')");
    Run(u"INSERT INTO " + DT + u" VALUES (21, 20, 'd21')");
    Run(u"INSERT INTO " + DT + u" VALUES (24, 20, 'd24')");
    Tr->Commit();
    M = Make(u"MM", u"ID, N", u":ID, :N", u"ID = :ID, N = :N", MasterKeys);
    D = Make(DT, u"ID, MID, N", u":ID, :MID, :N", u"ID = :ID, MID = :MID, N = :N", DetailKeys);
    D->MasterLinks()->SetText(u"MID=ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
  }
  // The master's change of row 10, which its apply visits: the detail follows it there and back.
  void EditOtherMasterRow() {
    M->First();
    M->Edit();
    M->FieldByName(u"N")->SetAsString(u"m10 again");
    M->Post();
  }
  TDA_Query* M = nullptr;
  TDA_Query* D = nullptr;
  // The detail's rows under the master's current row as "key:name", in key order.
  static std::vector<std::string> Shown(TDA_Query* D) {
    std::vector<std::string> L;
    for (D->First(); !D->Eof(); D->Next())
      L.push_back(std::to_string(D->FieldByName(u"ID")->GetAsInteger()) + ":" +
                  StringToUtf8(D->FieldByName(u"N")->GetAsString()));
    std::sort(L.begin(), L.end(), [](const std::string& A, const std::string& B) {
      return std::stoi(A) < std::stoi(B);
    });
    return L;
  }
  // The detail table's rows under master row 20 as the test's transaction sees them.
  std::vector<std::string> OnServer(const String& Table) {
    std::vector<std::string> L;
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(u"SELECT ID, N FROM " + Table + u" WHERE MID = 20 ORDER BY ID");
    S->Open();
    for (; !S->Eof(); S->Next())
      L.push_back(std::to_string(S->Fields()->ColumnAt(0)->GetAsInteger()) + ":" +
                  StringToUtf8(S->Fields()->ColumnAt(1)->GetAsString()));
    delete S;
    return L;
  }
};

}  // namespace

TEST_F(DetailKeyApplyDbTest, ADetailRowWrittenWhileItsRowsAreReadAgainStaysShown) {
  const TCase Cases[] = {
      {"key edited before the first row, the master's apply", TChange::KeyEdit, 5,
       TReRead::MasterApply},
      {"key edited before the first row, the master away and back", TChange::KeyEdit, 5,
       TReRead::MasterMoves},
      {"key edited before the first row, closed and opened", TChange::KeyEdit, 5,
       TReRead::CloseOpen},
      {"key edited before the first row, refreshed", TChange::KeyEdit, 5, TReRead::Refresh},
      {"key edited between the rows, the master's apply", TChange::KeyEdit, 22,
       TReRead::MasterApply},
      {"key edited past the last row, the master's apply", TChange::KeyEdit, 30,
       TReRead::MasterApply},
      {"key edited past the last row, closed and opened", TChange::KeyEdit, 30, TReRead::CloseOpen},
      {"key edited, not read again", TChange::KeyEdit, 5, TReRead::None},
      {"name edited, the master's apply", TChange::NameEdit, 24, TReRead::MasterApply},
      {"deleted, the master's apply", TChange::Delete, 24, TReRead::MasterApply},
      {"a new row before the first row, the master's apply", TChange::Insert, 5,
       TReRead::MasterApply},
      {"a new row before the first row, closed and opened", TChange::Insert, 5, TReRead::CloseOpen},
      {"a new row past the last row, the master away and back", TChange::Insert, 30,
       TReRead::MasterMoves},
      {"an applied new row's key edited before the first row, the master's apply",
       TChange::AppliedKeyEdit, 5, TReRead::MasterApply},
      {"an applied new row's key edited before the first row, closed and opened",
       TChange::AppliedKeyEdit, 5, TReRead::CloseOpen},
      {"an applied new row's key edited past the last row, the master away and back",
       TChange::AppliedKeyEdit, 30, TReRead::MasterMoves},
  };
  for (bool ForeignKey : {true, false})
    for (auto [MasterKeys, DetailKeys] : {std::pair{false, false}, std::pair{true, true},
                                          std::pair{true, false}, std::pair{false, true}})
      for (const TCase& C : Cases) {
        const String DT = ForeignKey ? u"MDK" : u"MDN";
        SCOPED_TRACE(std::string(C.Name) + (ForeignKey ? ", foreign key" : ", no foreign key") +
                     (MasterKeys ? ", master keys only" : ", master whole rows") +
                     (DetailKeys ? ", detail keys only" : ", detail whole rows"));
        MakePair(DT, MasterKeys, DetailKeys);
        if (C.ReRead == TReRead::MasterApply) EditOtherMasterRow();
        ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(20)), {}));
        std::vector<std::string> Want;
        switch (C.Change) {
          case TChange::KeyEdit:
          case TChange::NameEdit:
            ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(24)), {}));
            D->Edit();
            D->FieldByName(u"ID")->SetAsInteger(C.NewKey);
            D->FieldByName(u"N")->SetAsString(u"e");
            D->Post();
            Want = {"21:d21", std::to_string(C.NewKey) + ":e"};
            break;
          case TChange::Delete:
            ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(24)), {}));
            D->Delete();
            Want = {"21:d21"};
            break;
          case TChange::Insert:
            D->Append();
            D->FieldByName(u"ID")->SetAsInteger(C.NewKey);
            D->FieldByName(u"N")->SetAsString(u"e");
            D->Post();
            Want = {"21:d21", "24:d24", std::to_string(C.NewKey) + ":e"};
            break;
          case TChange::AppliedKeyEdit:
            D->Append();
            D->FieldByName(u"ID")->SetAsInteger(25);
            D->FieldByName(u"N")->SetAsString(u"e");
            D->Post();
            D->ApplyUpdates();
            ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(25)), {}));
            D->Edit();
            D->FieldByName(u"ID")->SetAsInteger(C.NewKey);
            D->Post();
            Want = {"21:d21", "24:d24", std::to_string(C.NewKey) + ":e"};
            break;
        }
        std::sort(Want.begin(), Want.end(), [](const std::string& A, const std::string& B) {
          return std::stoi(A) < std::stoi(B);
        });
        switch (C.ReRead) {
          case TReRead::MasterApply: M->ApplyUpdates(); break;
          case TReRead::MasterMoves:
            M->First();
            ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(20)), {}));
            break;
          case TReRead::CloseOpen:
            D->Close();
            D->Open();
            break;
          case TReRead::Refresh: D->Refresh(); break;
          case TReRead::None: break;
        }
        ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 20);
        D->ApplyUpdates();
        EXPECT_FALSE(D->GetUpdatesPending());
        EXPECT_EQ(OnServer(DT), Want) << "the server's rows in the transaction";
        EXPECT_EQ(Shown(D), Want) << "the rows shown after the apply";
        EXPECT_EQ(D->RecordCount(), static_cast<Int64>(Want.size())) << "the record count";
        Tr->Commit();
        D->CommitUpdates();
        M->CommitUpdates();
        if (!M->Active()) M->Open();
        if (!D->Active()) D->Open();
        ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(20)), {}));
        EXPECT_EQ(Shown(D), Want) << "the rows shown after the commit";
        D->Close();
        D->Open();
        EXPECT_EQ(Shown(D), Want) << "the rows read again after the commit";
        delete D;
        delete M;
      }
}

// The server refuses the write of such a row: its new key is the key of d11 under master row
// 10. The apply fails, and the row stays pending, shown as the user posted it, the server's
// rows as they were; cancelled, it is shown with its server values under its own key.
TEST_F(DetailKeyApplyDbTest, ARefusedKeyWriteOfARowReadAgainLeavesItPendingAndShown) {
  const struct {
    const char* Name;
    TReRead ReRead;
  } Cases[] = {
      {"the master's apply", TReRead::MasterApply},
      {"closed and opened", TReRead::CloseOpen},
      {"not read again", TReRead::None},
  };
  for (bool ForeignKey : {true, false})
    for (bool KeyMode : {false, true})
      for (const auto& C : Cases) {
        const String DT = ForeignKey ? u"MDK" : u"MDN";
        SCOPED_TRACE(std::string(C.Name) + (ForeignKey ? ", foreign key" : ", no foreign key") +
                     (KeyMode ? ", keys only" : ", whole rows"));
        MakePair(DT, KeyMode, KeyMode);
        if (C.ReRead == TReRead::MasterApply) EditOtherMasterRow();
        ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(20)), {}));
        ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(24)), {}));
        D->Edit();
        D->FieldByName(u"ID")->SetAsInteger(11);
        D->FieldByName(u"N")->SetAsString(u"e");
        D->Post();
        if (C.ReRead == TReRead::MasterApply) M->ApplyUpdates();
        if (C.ReRead == TReRead::CloseOpen) {
          D->Close();
          D->Open();
        }
        const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); }));
        EXPECT_NE(Msg, "(no exception)") << "a key another row has was written";
        EXPECT_TRUE(D->GetUpdatesPending());
        const std::vector<std::string> Posted = {"11:e", "21:d21"};
        const std::vector<std::string> Stored = {"21:d21", "24:d24"};
        EXPECT_EQ(OnServer(DT), Stored) << "the server's rows in the transaction";
        EXPECT_EQ(Shown(D), Posted) << "the rows shown after the refused apply";
        EXPECT_EQ(D->RecordCount(), 2);
        D->CancelUpdates();
        EXPECT_FALSE(D->GetUpdatesPending());
        EXPECT_EQ(Shown(D), Stored) << "the rows shown after the cancel";
        Tr->Rollback();
        M->CancelUpdates();
        delete D;
        delete M;
      }
}
