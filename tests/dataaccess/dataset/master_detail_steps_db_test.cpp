// Single steps of a master and its detail query that the seeded model run of the two
// (master_detail_model_db_test.cpp) met, each over a small fixture: a master row's key edited
// while the detail's cache holds rows under it, and a detail row given another master row's key.
#include <gtest/gtest.h>

#include <algorithm>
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

// How the detail refuses the walk of its cached rows to the master row's new key, as long as
// the test lets it.
struct TRefusal {
  const char* Name;
  bool Closed;     // the detail closed with its cached rows before the key edit
  bool OpenFails;  // the detail's open refused (a closed detail), else every post
};
constexpr TRefusal Refusals[] = {{"every post", false, false},
                                 {"every post, detail closed", true, false},
                                 {"the open, detail closed", true, true}};

class MasterDetailStepsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase(
        {.Script = "CREATE TABLE MM (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(20));"
                   "CREATE TABLE MDN (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, N VARCHAR(20));"
                   "CREATE TABLE MDK (ID INTEGER NOT NULL PRIMARY KEY,"
                   "  MID INTEGER REFERENCES MM (ID), N VARCHAR(20));"});
  }
  void TearDown() override {
    delete D;
    delete M;
    D = M = nullptr;
    QueryDbTest::TearDown();
  }
  // A live query writing all its columns; its filter hides the rows named "hidden".
  TDA_Query* Make(const String& T, const String& Cols, const String& Params, const String& Sets,
                  bool KeyMode) {
    TDA_Query* Q = NewQuery(u"SELECT " + Cols + u" FROM " + T + u" ORDER BY ID");
    Q->KeyLinks()->SetText(T + u".ID");
    Q->SetFetchWholeRows(!KeyMode);
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO " + T + u" (" + Cols + u") VALUES (" + Params + u")");
    Q->GetEditSQL()->SetText(u"UPDATE " + T + u" SET " + Sets + u" WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM " + T + u" WHERE ID = :OLD_ID");
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"N")->GetAsString() != u"hidden";
    });
    return Q;
  }
  // Master row 10 with the stored detail row 101; the master and a cached detail over them,
  // the detail's new rows 102 ("new") and 103 ("hidden", which its filter hides) posted under
  // row 10 into its cache.
  void Open(const String& T, bool MasterCached, bool KeyMode, bool DetailFiltered) {
    Open(T, MasterCached, KeyMode, KeyMode, DetailFiltered);
  }
  void Open(const String& T, bool MasterCached, bool MasterKeyMode, bool DetailKeyMode,
            bool DetailFiltered) {
    Run(u"DELETE FROM MDK");
    Run(u"DELETE FROM MDN");
    Run(u"DELETE FROM MM");
    Run(u"INSERT INTO MM VALUES (10, 'a')");
    if (SecondMaster) Run(u"INSERT INTO MM VALUES (20, 'b')");
    Run(u"INSERT INTO " + T + u" VALUES (101, 10, 'stored')");
    Tr->Commit();
    M = Make(u"MM", u"ID, N", u":ID, :N", u"ID = :ID, N = :N", MasterKeyMode);
    M->SetCachedUpdates(MasterCached);
    D = Make(T, u"ID, MID, N", u":ID, :MID, :N", u"ID = :ID, MID = :MID, N = :N", DetailKeyMode);
    D->MasterLinks()->SetText(u"MID=ID");
    D->SetCachedUpdates(true);
    D->SetFiltered(DetailFiltered);
    Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    for (auto [Id, N] : {std::pair<Integer, String>{102, u"new"}, {103, u"hidden"}}) {
      D->Append();
      D->FieldByName(u"ID")->SetAsInteger(Id);
      D->FieldByName(u"N")->SetAsString(N);
      D->Post();
    }
  }
  // The detail rows shown under the master's current row, as "ID/MID" in the order of their
  // keys (its filter off).
  std::vector<std::string> DetailRows() {
    D->SetFiltered(false);
    std::vector<std::string> R = RowsOf(D);
    std::sort(R.begin(), R.end());
    return R;
  }
  // The rows a detail lists, as ID/MID, in its order.
  static std::vector<std::string> RowsOf(TDA_Dataset* Detail) {
    std::vector<std::string> R;
    for (Detail->First(); !Detail->Eof(); Detail->Next())
      R.push_back(std::to_string(Detail->FieldByName(u"ID")->GetAsInteger()) + "/" +
                  std::to_string(Detail->FieldByName(u"MID")->GetAsInteger()));
    return R;
  }
  // The server's detail rows as "ID/MID", read in the test's transaction.
  std::vector<std::string> ServerRows(const String& T) {
    auto* S = new TDA_Cursor(Session);
    S->SetConnection(Db);
    S->SetTransaction(Tr);
    S->SetSQLText(u"SELECT ID, MID FROM " + T + u" ORDER BY ID");
    S->Open();
    std::vector<std::string> R;
    for (; !S->Eof(); S->Next())
      R.push_back(std::to_string(S->Fields()->ColumnAt(0)->GetAsInteger()) + "/" +
                  std::to_string(S->Fields()->ColumnAt(1)->GetAsInteger()));
    delete S;
    return R;
  }
  void EditKey(Integer Key) {
    M->Edit();
    M->FieldByName(u"ID")->SetAsInteger(Key);
  }
  // The second master row (20, see SecondMaster) edited and posted, without a word.
  void PostTheSecondMasterRow() {
    M->Last();
    ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 20);
    M->Edit();
    M->FieldByName(u"N")->SetAsString(u"c");
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->Post(); })), "(no exception)");
  }
  // Open (over MDN), the detail then refusing the walk as C says while Refuse holds.
  void OpenRefusing(const TRefusal& C, const bool& Refuse) {
    Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
    if (C.Closed) D->Close();
    if (C.OpenFails)
      D->SetBeforeOpen([&Refuse](TDA_Dataset*) {
        if (Refuse) throw Exception(u"open refused");
      });
    else
      D->SetBeforePost([&Refuse](TDA_Dataset*) {
        if (Refuse) throw Exception(u"every row refused");
      });
  }
  // The detail shows the rows Shown (opened where it is closed) and, its rows applied and
  // committed, the server holds the rows Stored in MDN.
  void ExpectRowsAfterTheApply(const std::vector<std::string>& Shown,
                               const std::vector<std::string>& Stored) {
    if (!D->Active()) D->Open();
    EXPECT_EQ(DetailRows(), Shown);
    D->ApplyUpdates();
    Tr->Commit();
    EXPECT_EQ(ServerRows(u"MDN"), Stored);
    Tr->Commit();
  }
  // The detail's new rows 102 and 103 under the master's key Key, shown (the detail opened
  // where it is closed) and, applied and committed, on the server beside the stored row 101.
  void ExpectNewRowsUnderKeyAfterTheApply(const std::string& Key) {
    ExpectRowsAfterTheApply({"102/" + Key, "103/" + Key}, {"101/10", "102/" + Key, "103/" + Key});
  }
  // A second cached detail over Table (MDK's MID references the master's key), through the
  // data source Source (the first detail's where none is given), linked last so that it hears of
  // the master's changes first; its new row Id posted under the master's current row.
  TDA_Query* SecondDetailWithNewRow(const String& Table = u"MDK", TDA_DataSource* Source = nullptr,
                                    Integer Id = 201) {
    TDA_Query* D2 = Make(Table, u"ID, MID, N", u":ID, :MID, :N", u"ID = :ID, MID = :MID, N = :N",
                         /*KeyMode=*/false);
    D2->MasterLinks()->SetText(u"MID=ID");
    D2->SetCachedUpdates(true);
    D2->SetMasterSource(Source ? Source : Src);
    D2->Open();
    D2->Append();
    D2->FieldByName(u"ID")->SetAsInteger(Id);
    D2->FieldByName(u"N")->SetAsString(u"new");
    D2->Post();
    return D2;
  }
  TDA_Query* M = nullptr;
  TDA_Query* D = nullptr;
  TDA_DataSource* Src = nullptr;
  bool SecondMaster = false;  // Open adds the master row 20 (no detail rows) after row 10
};

// A master row's new key takes the detail's cached rows under it along, also those its filter
// hides; the stored row without a change keeps the key the server holds it by. Before, a hidden
// row stayed under the old key: out of sight under either key, and applied under it.
TEST_F(MasterDetailStepsDbTest, TheDetailsCachedRowsFollowTheMastersNewKeyAlsoWhereHidden) {
  for (bool KeyMode : {false, true})
    for (bool MasterCached : {false, true}) {
      SCOPED_TRACE(std::string(KeyMode ? "key mode" : "whole rows") +
                   (MasterCached ? ", cached master" : ""));
      Open(u"MDN", MasterCached, KeyMode, /*DetailFiltered=*/true);
      EditKey(11);
      M->Post();
      EXPECT_EQ(DetailRows(), (std::vector<std::string>{"102/11", "103/11"}));
      if (MasterCached) M->ApplyUpdates();
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10", "102/11", "103/11"}));
      Tr->Commit();
      delete D;
      delete M;
      D = M = nullptr;
    }
}

// A master key edit cancelled (by the user, or after the server refused the new key, with a
// foreign key while a stored detail row refers to the old one) leaves the detail's cached rows
// under the key the row keeps. Before, they stayed under the key that went: out of sight, and
// applied under no master row (or, with a foreign key, refused on every apply).
TEST_F(MasterDetailStepsDbTest, AMastersKeyEditCancelledLeavesTheDetailsCachedRowsUnderItsKey) {
  struct TCase {
    const char* Name;
    bool ForeignKey;  // the post is refused, then the edit is cancelled
  } Cases[] = {{"cancelled", false}, {"refused, then cancelled", true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const String T = C.ForeignKey ? u"MDK" : u"MDN";
    Open(T, /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
    EditKey(11);
    if (C.ForeignKey) {
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { M->Post(); }));
      EXPECT_NE(Msg, "(no exception)") << "a key that a detail row refers to was changed";
    }
    M->Cancel();
    ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 10);
    EXPECT_EQ(DetailRows(), (std::vector<std::string>{"101/10", "102/10", "103/10"}));
    D->ApplyUpdates();
    Tr->Commit();
    EXPECT_EQ(ServerRows(T), (std::vector<std::string>{"101/10", "102/10", "103/10"}));
    Tr->Commit();
    delete D;
    delete M;
    D = M = nullptr;
  }
}

// A cached master key edit taken back (RevertRecord of the row, CancelUpdates) takes the detail's
// cached rows that followed it back under the key the row has again. Before, they stayed under
// the key taken back: out of sight, and applied under no master row.
TEST_F(MasterDetailStepsDbTest, AMastersKeyEditTakenBackTakesTheDetailsCachedRowsBack) {
  // The detail's rows applied in the open transaction after they followed the key stay in its
  // cache until the transaction ends, with nothing pending: they follow it back all the same.
  for (bool DetailApplied : {false, true})
    for (bool Revert : {true, false}) {
      SCOPED_TRACE(std::string(Revert ? "RevertRecord" : "CancelUpdates") +
                   (DetailApplied ? ", the detail's rows applied" : ""));
      Open(u"MDN", /*MasterCached=*/true, /*KeyMode=*/false, /*DetailFiltered=*/false);
      EditKey(11);
      M->Post();
      if (DetailApplied) D->ApplyUpdates();
      ASSERT_EQ(DetailRows(), (std::vector<std::string>{"102/11", "103/11"}));
      if (Revert)
        M->RevertRecord();
      else
        M->CancelUpdates();
      ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 10);
      EXPECT_EQ(DetailRows(), (std::vector<std::string>{"101/10", "102/10", "103/10"}));
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10", "102/10", "103/10"}));
      Tr->Commit();
      delete D;
      delete M;
      D = M = nullptr;
    }
}

// A detail row that followed a master key edit and leaves that key again (its change taken back
// in the detail, or a rollback that gives the master row without a cache its old key while the
// detail's changes stay pending) is no longer shown under the master row: its link values name
// another key. It is shown again under the master row that is given its key.
TEST_F(MasterDetailStepsDbTest, ADetailRowThatLeavesTheMasterKeyIsNoLongerShownUnderIt) {
  enum class TWay { Revert, Cancel, Rollback };
  using TRows = std::vector<std::string>;
  struct TCase {
    const char* Name;
    TWay Way;
    bool MasterCached;
    bool DetailApplied;  // the detail's rows applied (the transaction left open) before the key edit
    Integer Row;         // the row reverted
    TRows Left;          // shown under the master row after the step
    Integer Then;        // the key the master row is given next
    TRows Back;          // shown under it then
    TRows Server;        // the server's rows after the applies and the commit
  };
  const TRows At10{"101/10", "102/10", "103/10"}, At11{"101/11", "102/11", "103/11"};
  const TCase Cases[] = {
      {"RevertRecord of a stored row's edit", TWay::Revert, false, false, 101,
       {"102/11", "103/11"}, 10, At10, At10},
      {"RevertRecord of a stored row's edit, cached master", TWay::Revert, true, false, 101,
       {"102/11", "103/11"}, 10, At10, At10},
      {"RevertRecord of an applied new row", TWay::Revert, false, true, 102,
       {"101/11", "103/11"}, 10, At10, At10},
      {"RevertRecord of an applied edit", TWay::Revert, true, true, 101, {"102/11", "103/11"},
       10, At10, At10},
      {"CancelUpdates", TWay::Cancel, false, false, 0, {}, 10, {"101/10"}, {"101/10"}},
      {"CancelUpdates, cached master", TWay::Cancel, true, false, 0, {}, 10, {"101/10"},
       {"101/10"}},
      {"CancelUpdates of applied rows", TWay::Cancel, false, true, 0, {}, 10, At10, At10},
      {"rollback keeping the changes", TWay::Rollback, false, false, 0, {}, 11, At11, At11},
      {"rollback keeping applied rows changed since", TWay::Rollback, false, true, 0, {}, 11,
       At11, At11},
  };
  for (bool KeyMode : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Open(u"MDN", C.MasterCached, KeyMode, /*DetailFiltered=*/false);
      ASSERT_TRUE(D->Locate(u"ID", Variant(101), {}));
      D->Edit();
      D->FieldByName(u"N")->SetAsString(u"edited");
      D->Post();
      if (C.DetailApplied) D->ApplyUpdates();
      EditKey(11);
      M->Post();
      ASSERT_EQ(DetailRows(), At11);
      switch (C.Way) {
        case TWay::Revert:
          ASSERT_TRUE(D->Locate(u"ID", Variant(C.Row), {}));
          D->RevertRecord();
          break;
        case TWay::Cancel: D->CancelUpdates(); break;
        case TWay::Rollback:
          Tr->Rollback();
          if (!M->Active()) M->Open();
          if (!D->Active()) D->Open();
          break;
      }
      ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), C.Way == TWay::Rollback ? 10 : 11);
      EXPECT_EQ(DetailRows(), C.Left);
      // The row it stands on names the master's key.
      D->First();
      if (!D->Eof())
        EXPECT_EQ(D->FieldByName(u"MID")->GetAsInteger(), M->FieldByName(u"ID")->GetAsInteger());
      EditKey(C.Then);
      M->Post();
      EXPECT_EQ(DetailRows(), C.Back);
      if (C.MasterCached) M->ApplyUpdates();
      D->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(ServerRows(u"MDN"), C.Server);
      Tr->Commit();
      delete D;
      delete M;
      D = M = nullptr;
    }
}

}  // namespace

namespace {

// A master row deleted takes back the detail's applied new rows under it with the change made
// since their apply: the next apply deletes them, as when nothing changed since.
TEST_F(MasterDetailStepsDbTest, AMasterDeleteTakesBackTheDetailsAppliedNewRowsChangedSince) {
  struct TCase {
    const char* Name;
    Integer Key;    // the detail row's key after its change since the apply
    String Name2;   // its name after that change
  } Cases[] = {
      {"nothing since", 102, u"new"},
      {"an edit since", 102, u"later"},
      {"a key edit since", 202, u"new"},
  };
  for (bool MasterCached : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (MasterCached ? ", cached master" : ""));
      Open(u"MDN", MasterCached, /*KeyMode=*/false, /*DetailFiltered=*/false);
      D->Locate(u"ID", Variant(103), {});
      D->Delete();
      D->ApplyUpdates();
      ASSERT_TRUE(D->Locate(u"ID", Variant(102), {}));
      if (C.Key != 102 || C.Name2 != u"new") {
        D->Edit();
        D->FieldByName(u"ID")->SetAsInteger(C.Key);
        D->FieldByName(u"N")->SetAsString(C.Name2);
        D->Post();
      }
      M->Delete();
      D->ApplyUpdates();
      if (MasterCached) M->ApplyUpdates();
      Tr->Commit();
      EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10"}));
      Tr->Commit();
      delete D;
      delete M;
      D = M = nullptr;
    }
}

// A detail row whose link value the user edits to another master row's key is shown under that
// master row only, and its apply writes it there: a stored row and a new row, the detail cached
// (its rows read again as the master moves) or not, the master cached or not.
TEST_F(MasterDetailStepsDbTest, ADetailRowMovedToAnotherMasterRowIsShownAndWrittenThereOnly) {
  using TRows = std::vector<std::string>;
  struct TCase {
    const char* Name;
    Integer Row;        // the row moved under master row 20
    bool DetailCached;
    TRows At10, At20;   // shown under each master row after the move
    TRows Server;       // the server's rows after the applies and the commit
  };
  const TCase Cases[] = {
      {"a stored row, cached", 101, true, {"102/10", "103/10"}, {"101/20"},
       {"101/20", "102/10", "103/10"}},
      {"a new row, cached", 102, true, {"101/10", "103/10"}, {"102/20"},
       {"101/10", "102/20", "103/10"}},
      {"a stored row, written at once", 101, false, {"102/10", "103/10"}, {"101/20"},
       {"101/20", "102/10", "103/10"}},
  };
  SecondMaster = true;
  for (bool MasterCached : {false, true})
    for (bool KeyMode : {false, true})
      for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + (MasterCached ? ", cached master" : "") +
                     (KeyMode ? ", key mode" : ", whole rows"));
        Open(u"MDN", MasterCached, KeyMode, /*DetailFiltered=*/false);
        if (!C.DetailCached) {
          D->ApplyUpdates();
          D->SetCachedUpdates(false);
        }
        ASSERT_TRUE(D->Locate(u"ID", Variant(C.Row), {}));
        D->Edit();
        D->FieldByName(u"MID")->SetAsInteger(20);
        D->Post();
        const auto Under = [&](Integer Key) {
          EXPECT_TRUE(M->Locate(u"ID", Variant(Key), {})) << "master row " << Key;
          return DetailRows();
        };
        EXPECT_EQ(Under(10), C.At10);
        EXPECT_EQ(Under(20), C.At20);
        EXPECT_EQ(Under(10), C.At10) << "back under master row 10";
        if (MasterCached) M->ApplyUpdates();
        if (C.DetailCached) D->ApplyUpdates();
        EXPECT_EQ(Under(20), C.At20) << "after the apply";
        EXPECT_EQ(Under(10), C.At10) << "after the apply";
        Tr->Commit();
        EXPECT_EQ(ServerRows(u"MDN"), C.Server);
        Tr->Commit();
        delete D;
        delete M;
        D = M = nullptr;
      }
}

// A new detail row applied in the open transaction that followed a cached master row's key edit
// and was changed again since is shown under the new key when the master moves to another row
// and back (the detail reads its rows again, and the row waits off the buffer for the key the
// server holds it by), and the applies write it there.
TEST_F(MasterDetailStepsDbTest, AnAppliedRowThatFollowedAMasterKeyEditStaysShownAfterAScroll) {
  SecondMaster = true;
  for (bool KeyMode : {false, true})
    for (bool DetailFirst : {false, true}) {
      SCOPED_TRACE(std::string(KeyMode ? "key mode" : "whole rows") +
                   (DetailFirst ? ", the detail applied first" : ", the master applied first"));
      Open(u"MDN", /*MasterCached=*/true, KeyMode, /*DetailFiltered=*/false);
      D->ApplyUpdates();
      EditKey(30);
      M->Post();
      ASSERT_TRUE(D->Locate(u"ID", Variant(102), {}));
      D->Edit();
      D->FieldByName(u"N")->SetAsString(u"later");
      D->Post();
      const std::vector<std::string> At30{"102/30", "103/30"};
      ASSERT_EQ(DetailRows(), At30);
      for (Integer Away : {20, 30}) {
        ASSERT_TRUE(M->Locate(u"ID", Variant(Away), {}));
        EXPECT_EQ(DetailRows(), Away == 30 ? At30 : std::vector<std::string>{})
            << "under master row " << Away;
      }
      ASSERT_TRUE(D->Locate(u"ID", Variant(102), {}));
      EXPECT_EQ(D->FieldByName(u"N")->GetAsString(), u"later");
      if (DetailFirst) D->ApplyUpdates();
      M->ApplyUpdates();
      if (!DetailFirst) D->ApplyUpdates();
      ASSERT_TRUE(M->Locate(u"ID", Variant(20), {}));
      ASSERT_TRUE(M->Locate(u"ID", Variant(30), {}));
      EXPECT_EQ(DetailRows(), At30) << "after the applies";
      Tr->Commit();
      EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10", "102/30", "103/30"}));
      Tr->Commit();
      delete D;
      delete M;
      D = M = nullptr;
    }
}

}  // namespace

// A detail whose BeforePost refuses one of its rows part-way through the walk that carries its
// cached rows along to the master row's new key: the key edit must not leave the rows split
// between the two keys (some filed under the new one, the others under a key the row no longer
// has). Whether the master then posts the key or cancels the edit, every row under the row ends
// under the key the row ends with, and so does what the server holds after the applies; also for
// a detail closed with its cached rows (opened for the walk): before, a cancel of the master's
// edit left its rows at the key that went back, under no master row.
TEST_F(MasterDetailStepsDbTest, ADetailPostRefusedPartWayThroughAKeyEditSplitsNoRows) {
  struct TCase {
    const char* Name;
    bool MasterCached;
    bool Cancel;  // the master's edit cancelled after the refusal, else posted
    bool Closed;  // the detail closed with its cached rows before the key edit
  } Cases[] = {{"posted", false, false, false},
               {"cancelled", false, true, false},
               {"posted, cached master", true, false, false},
               {"cancelled, cached master", true, true, false},
               {"posted, detail closed", false, false, true},
               {"cancelled, detail closed", false, true, true},
               {"posted, cached master, detail closed", true, false, true},
               {"cancelled, cached master, detail closed", true, true, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Open(u"MDN", C.MasterCached, /*KeyMode=*/false, /*DetailFiltered=*/false);
    if (C.Closed) D->Close();
    int Posts = 0;
    bool Refuse = true;
    D->SetBeforePost([&](TDA_Dataset*) {
      if (Refuse && ++Posts == 2) throw Exception(u"second row refused");
    });
    const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { EditKey(11); }));
    Refuse = false;
    if (C.Cancel) {
      if (M->State() != dssBrowse) M->Cancel();
    } else {
      const std::string PostMsg = StringToUtf8(testsupport::MessageOf([&] {
        if (M->State() != dssBrowse) M->Post();
      }));
      (void)PostMsg;
    }
    const Integer Key = M->FieldByName(u"ID")->GetAsInteger();
    if (!D->Active()) D->Open();
    SCOPED_TRACE("edit: " + Msg + ", master key now " + std::to_string(Key));
    const std::string K = std::to_string(Key);
    // The stored row without a change keeps the key the server holds it by.
    std::vector<std::string> Listed{"102/" + K, "103/" + K};
    if (Key == 10) Listed.insert(Listed.begin(), "101/10");
    EXPECT_EQ(DetailRows(), Listed);
    if (C.MasterCached) M->ApplyUpdates();
    D->ApplyUpdates();
    Tr->Commit();
    EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10", "102/" + K, "103/" + K}));
    Tr->Commit();
    delete D;
    delete M;
    D = M = nullptr;
  }
}

// The same key edit, with the detail refusing more: every post it is asked for (no row carried
// at all, nor the one the close posts), or its open for the walk (a closed detail: nothing
// carried). The rows must still end under the key the master row ends with, on the server too.
TEST_F(MasterDetailStepsDbTest, ADetailRefusingEveryPostOrItsOpenDuringAKeyEditSplitsNoRows) {
  struct TCase {
    const char* Name;
    bool Cancel;     // the master's edit cancelled after the refusal, else posted
    bool Closed;     // the detail closed with its cached rows before the key edit
    bool OpenFails;  // the detail's open refused (a closed detail), else every post
  } Cases[] = {{"every post, posted", false, false, false},
               {"every post, cancelled", true, false, false},
               {"every post, posted, detail closed", false, true, false},
               {"every post, cancelled, detail closed", true, true, false},
               {"the open, posted, detail closed", false, true, true},
               {"the open, cancelled, detail closed", true, true, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
    if (C.Closed) D->Close();
    bool Refuse = true;
    if (C.OpenFails)
      D->SetBeforeOpen([&](TDA_Dataset*) {
        if (Refuse) throw Exception(u"open refused");
      });
    else
      D->SetBeforePost([&](TDA_Dataset*) {
        if (Refuse) throw Exception(u"every row refused");
      });
    const std::string Msg = StringToUtf8(testsupport::MessageOf([&] { EditKey(11); }));
    Refuse = false;
    if (C.Cancel) {
      if (M->State() != dssBrowse) M->Cancel();
    } else {
      const std::string PostMsg = StringToUtf8(testsupport::MessageOf([&] {
        if (M->State() != dssBrowse) M->Post();
      }));
      (void)PostMsg;
    }
    const Integer Key = M->FieldByName(u"ID")->GetAsInteger();
    if (!D->Active()) D->Open();
    SCOPED_TRACE("edit: " + Msg + ", master key now " + std::to_string(Key));
    const std::string K = std::to_string(Key);
    std::vector<std::string> Listed{"102/" + K, "103/" + K};
    if (Key == 10) Listed.insert(Listed.begin(), "101/10");
    EXPECT_EQ(DetailRows(), Listed);
    D->ApplyUpdates();
    Tr->Commit();
    EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10", "102/" + K, "103/" + K}));
    Tr->Commit();
    delete D;
    delete M;
    D = M = nullptr;
  }
}

// The master's post while the detail still refuses the walk to the new key (every post, or a
// closed detail's open): the post fails with the detail's error before the master's row is
// written, the master still editing with the new key; once the detail lets the walk through,
// the next post writes the key and every row follows it.
TEST_F(MasterDetailStepsDbTest, AMastersPostFailsWhileItsDetailStillRefusesTheNewKey) {
  for (const TRefusal& C : Refusals) {
    SCOPED_TRACE(C.Name);
    bool Refuse = true;
    OpenRefusing(C, Refuse);
    (void)testsupport::MessageOf([&] { EditKey(11); });
    const std::string Refused = C.OpenFails ? "open refused" : "every row refused";
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
      const std::string PostMsg = StringToUtf8(testsupport::MessageOf([&] { M->Post(); }));
      EXPECT_NE(PostMsg.find(Refused), std::string::npos) << PostMsg;
      EXPECT_EQ(M->State(), dssEdit);
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 11);
      EXPECT_EQ(D->Active(), !C.Closed);
    }
    // Nothing of the master's row was written: the server still holds it under 10.
    {
      auto* S = new TDA_Cursor(Session);
      S->SetConnection(Db);
      S->SetTransaction(Tr);
      S->SetSQLText(u"SELECT ID FROM MM");
      S->Open();
      EXPECT_FALSE(S->Eof());
      if (!S->Eof()) EXPECT_EQ(S->Fields()->ColumnAt(0)->GetAsInteger(), 10);
      delete S;
    }
    Refuse = false;
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->Post(); })), "(no exception)");
    EXPECT_EQ(M->State(), dssBrowse);
    EXPECT_EQ(D->Active(), !C.Closed);
    ExpectNewRowsUnderKeyAfterTheApply("11");
    delete D;
    delete M;
    D = M = nullptr;
  }
}

// A master's key edit whose closed detail refuses the walk both ways (to the new key, and back
// at the cancel): the cancel fails with the detail's error, the master still in edit; let
// through, every row is back under the old key, and nothing is owed any more: a later post of
// another master row carries none of them there.
TEST_F(MasterDetailStepsDbTest, ACancelledKeyEditLeavesNothingOwedToTheNextPostedRow) {
  SecondMaster = true;
  Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
  SecondMaster = false;
  D->Close();
  bool Refuse = true;
  // Refused: row 103 carried to the new key, and row 102 carried back to the old one.
  D->SetBeforePost([&](TDA_Dataset* S) {
    const Integer Id = S->FieldByName(u"ID")->GetAsInteger();
    const Integer Mid = S->FieldByName(u"MID")->GetAsInteger();
    if (Refuse && ((Id == 103 && Mid == 11) || (Id == 102 && Mid == 10)))
      throw Exception(u"row refused");
  });
  EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { EditKey(11); })), "(no exception)");
  EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { M->Cancel(); })).find("row refused"),
            std::string::npos);
  EXPECT_EQ(M->State(), dssEdit);
  Refuse = false;
  EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->Cancel(); })), "(no exception)");
  EXPECT_EQ(M->State(), dssBrowse);
  EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 10);
  D->Open();
  EXPECT_EQ(DetailRows(), (std::vector<std::string>{"101/10", "102/10", "103/10"}));
  D->Close();
  ASSERT_NO_FATAL_FAILURE(PostTheSecondMasterRow());
  if (!D->Active()) D->Open();
  EXPECT_EQ(DetailRows(), std::vector<std::string>{});
  D->ApplyUpdates();
  Tr->Commit();
  for (const std::string& R : ServerRows(u"MDN")) EXPECT_EQ(R.find("/20"), std::string::npos) << R;
  Tr->Commit();
}

// A key edit whose walk the detail refused, then the same edit giving the row yet another key
// while the detail now lets the walk through: the rows the refused walk left under the first
// key follow the last one too, and the post writes them all under it, on the server as well.
TEST_F(MasterDetailStepsDbTest, AKeyEditedAgainAfterARefusedWalkTakesEveryRowAlong) {
  for (const TRefusal& C : Refusals) {
    SCOPED_TRACE(C.Name);
    bool Refuse = true;
    OpenRefusing(C, Refuse);
    EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { EditKey(11); })), "(no exception)");
    Refuse = false;
    EXPECT_EQ(M->State(), dssEdit);
    EXPECT_EQ(
        StringToUtf8(testsupport::MessageOf([&] { M->FieldByName(u"ID")->SetAsInteger(12); })),
        "(no exception)");
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->Post(); })), "(no exception)");
    EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 12);
    ExpectNewRowsUnderKeyAfterTheApply("12");
    delete D;
    delete M;
    D = M = nullptr;
  }
}

// A detail owing its master row's key is taken off that master (its data source detached) and
// the master's edit cancelled, then put back: the next post of another master row must not
// carry the rows left under the first row's key over to it.
TEST_F(MasterDetailStepsDbTest, ADetailTakenOffItsMasterWhileOwingTheKeyOwesNothingOnceBack) {
  // Taken off by its own master source, or by the source's dataset (the source kept).
  for (bool BySource : {false, true})
    for (bool Closed : {false, true}) {
      SCOPED_TRACE(std::string(Closed ? "detail closed" : "detail open") +
                   (BySource ? ", the source's dataset" : ""));
      SecondMaster = true;
      Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
      SecondMaster = false;
      if (Closed) D->Close();
      bool Refuse = true;
      D->SetBeforePost([&](TDA_Dataset*) {
        if (Refuse) throw Exception(u"every row refused");
      });
      EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { EditKey(11); })), "(no exception)");
      Refuse = false;
      if (D->Active()) D->Cancel();
      if (BySource)
        Src->SetDataset(nullptr);
      else
        D->SetMasterSource(nullptr);
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->Cancel(); })), "(no exception)");
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 10);
      D->Close();
      if (BySource)
        Src->SetDataset(M);
      else
        D->SetMasterSource(Src);
      ASSERT_NO_FATAL_FAILURE(PostTheSecondMasterRow());
      D->Open();
      EXPECT_EQ(DetailRows(), std::vector<std::string>{});
      D->ApplyUpdates();
      Tr->Commit();
      for (const std::string& R : ServerRows(u"MDN"))
        EXPECT_EQ(R.find("/20"), std::string::npos) << R;
      Tr->Commit();
      delete D;
      delete M;
      D = M = nullptr;
    }
}

// Other ends of a master's key edit whose walk the detail refused (every post), the detail
// letting it through afterwards: a retaining post, a refresh, a close and reopen, a delete of
// the row. Whatever the step does with the row, the detail's new rows end on the server under
// a key some master row has (or not at all), and a later post of another master row carries
// none of them there.
TEST_F(MasterDetailStepsDbTest, AMastersOtherStepsWhileItsDetailOwesTheKeyLeaveNoRowAstray) {
  enum TStep { sPostRetaining, sRefresh, sCloseOpen, sDelete };
  struct TCase {
    const char* Name;
    TStep Step;
    bool Closed;  // the detail closed with its cached rows before the key edit
  } Cases[] = {{"post retaining", sPostRetaining, false},
               {"post retaining, detail closed", sPostRetaining, true},
               {"refresh", sRefresh, false},
               {"refresh, detail closed", sRefresh, true},
               {"close and open", sCloseOpen, false},
               {"close and open, detail closed", sCloseOpen, true},
               {"delete", sDelete, false},
               {"delete, detail closed", sDelete, true}};
  // Every post refused (no row carried), or only row 103's (row 102 carried to the new key).
  for (bool PartWay : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(PartWay ? "row 103 refused" : "every row refused");
      SCOPED_TRACE(C.Name);
      SecondMaster = true;
      Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
      SecondMaster = false;
      if (C.Closed) D->Close();
      bool Refuse = true;
      D->SetBeforePost([&](TDA_Dataset* S) {
        if (Refuse && (!PartWay || S->FieldByName(u"ID")->GetAsInteger() == 103))
          throw Exception(u"row refused");
      });
      EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { EditKey(11); })), "(no exception)");
      Refuse = false;
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
        switch (C.Step) {
          case sPostRetaining: M->PostRetaining(); break;
          case sRefresh: M->Refresh(); break;
          case sCloseOpen:
            M->Close();
            M->Open();
            break;
          case sDelete: M->Delete(); break;
        }
      }));
      SCOPED_TRACE("step: " + Msg);
      if (M->State() != dssBrowse) M->Cancel();
      if (C.Step == sPostRetaining) {
        EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 11);
        if (!D->Active()) D->Open();
        EXPECT_EQ(DetailRows(), (std::vector<std::string>{"102/11", "103/11"}));
      }
      if (D->Active()) D->Close();
      ASSERT_NO_FATAL_FAILURE(PostTheSecondMasterRow());
      D->Open();
      EXPECT_EQ(DetailRows(), std::vector<std::string>{});
      D->ApplyUpdates();
      Tr->Commit();
      std::vector<std::string> Keys;
      {
        auto* S = new TDA_Cursor(Session);
        S->SetConnection(Db);
        S->SetTransaction(Tr);
        S->SetSQLText(u"SELECT ID FROM MM");
        for (S->Open(); !S->Eof(); S->Next())
          Keys.push_back(std::to_string(S->Fields()->ColumnAt(0)->GetAsInteger()));
        delete S;
      }
      for (const std::string& R : ServerRows(u"MDN")) {
        if (R.rfind("101/", 0) == 0) continue;  // the stored row, never touched
        const std::string Mid = R.substr(R.find('/') + 1);
        EXPECT_NE(Mid, "20") << R;
        EXPECT_NE(std::find(Keys.begin(), Keys.end(), Mid), Keys.end())
            << R << ": no such master row";
      }
      Tr->Commit();
      delete D;
      delete M;
      D = M = nullptr;
    }
}

// Two details under the master, only one of them refusing the walk to the new key (every post):
// the master's post fails while it refuses and writes nothing; let through (or the edit
// cancelled), the rows of both end under the key the master row ends with. The second detail's
// table holds a foreign key to the master's: a row left under a key no master row has fails
// its apply.
TEST_F(MasterDetailStepsDbTest, OfTwoDetailsOnlyOneOwingTheKeyBothEndUnderTheMastersKey) {
  for (bool Cancel : {false, true})
    for (bool Closed : {false, true}) {
      SCOPED_TRACE(std::string(Cancel ? "cancelled" : "posted") +
                   (Closed ? ", detail closed" : ""));
      Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
      TDA_Query* D2 = SecondDetailWithNewRow();
      if (Closed) D->Close();
      bool Refuse = true;
      D->SetBeforePost([&](TDA_Dataset*) {
        if (Refuse) throw Exception(u"every row refused");
      });
      EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { EditKey(11); })), "(no exception)");
      EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { M->Post(); })).find("every row refused"),
                std::string::npos);
      EXPECT_EQ(M->State(), dssEdit);
      Refuse = false;
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                  if (Cancel)
                    M->Cancel();
                  else
                    M->Post();
                })),
                "(no exception)");
      EXPECT_EQ(M->State(), dssBrowse);
      const std::string K = Cancel ? "10" : "11";
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), Cancel ? 10 : 11);
      if (!D->Active()) D->Open();
      std::vector<std::string> Listed{"102/" + K, "103/" + K};
      if (Cancel) Listed.insert(Listed.begin(), "101/10");
      EXPECT_EQ(DetailRows(), Listed);
      EXPECT_EQ(RowsOf(D2), std::vector<std::string>{"201/" + K});
      D->ApplyUpdates();
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D2->ApplyUpdates(); })),
                "(no exception)");
      Tr->Commit();
      EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10", "102/" + K, "103/" + K}));
      EXPECT_EQ(ServerRows(u"MDK"), std::vector<std::string>{"201/" + K});
      Tr->Commit();
      delete D2;
      delete D;
      delete M;
      D = M = nullptr;
    }
}

// A cached master whose key edit's walk the detail refused (every post): the master's apply,
// which posts the row first, fails while the detail refuses and writes nothing; let through,
// the apply writes the new key and every detail row follows it.
TEST_F(MasterDetailStepsDbTest, ACachedMastersApplyWaitsForItsDetailOwingTheKey) {
  for (bool Closed : {false, true}) {
    SCOPED_TRACE(Closed ? "detail closed" : "detail open");
    Open(u"MDN", /*MasterCached=*/true, /*KeyMode=*/false, /*DetailFiltered=*/false);
    if (Closed) D->Close();
    bool Refuse = true;
    D->SetBeforePost([&](TDA_Dataset*) {
      if (Refuse) throw Exception(u"every row refused");
    });
    EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { EditKey(11); })), "(no exception)");
    EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { M->ApplyUpdates(); })), "(no exception)");
    EXPECT_EQ(ServerRows(u"MDN"), std::vector<std::string>{"101/10"});
    {
      auto* S = new TDA_Cursor(Session);
      S->SetConnection(Db);
      S->SetTransaction(Tr);
      S->SetSQLText(u"SELECT ID FROM MM");
      S->Open();
      EXPECT_FALSE(S->Eof());
      if (!S->Eof()) EXPECT_EQ(S->Fields()->ColumnAt(0)->GetAsInteger(), 10);
      delete S;
    }
    Refuse = false;
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                if (M->State() != dssBrowse) M->Post();
                M->ApplyUpdates();
              })),
              "(no exception)");
    EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 11);
    ExpectNewRowsUnderKeyAfterTheApply("11");
    delete D;
    delete M;
    D = M = nullptr;
  }
}

// A detail owing the master row's key is freed: the master's post and cancel have nothing left
// to walk and go through (the freed detail's cached rows go with it).
TEST_F(MasterDetailStepsDbTest, ADetailFreedWhileOwingTheKeyLeavesTheMastersStepsFree) {
  for (bool Cancel : {false, true})
    for (bool Closed : {false, true}) {
      SCOPED_TRACE(std::string(Cancel ? "cancelled" : "posted") +
                   (Closed ? ", detail closed" : ""));
      Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
      if (Closed) D->Close();
      D->SetBeforePost([](TDA_Dataset*) { throw Exception(u"every row refused"); });
      EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { EditKey(11); })), "(no exception)");
      if (D->Active()) D->Cancel();
      delete D;
      D = nullptr;
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                  if (Cancel)
                    M->Cancel();
                  else
                    M->Post();
                })),
                "(no exception)");
      EXPECT_EQ(M->State(), dssBrowse);
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), Cancel ? 10 : 11);
      Tr->Commit();
      EXPECT_EQ(ServerRows(u"MDN"), std::vector<std::string>{"101/10"});
      Tr->Commit();
      delete M;
      M = nullptr;
    }
}

// A new master row (being inserted) given another key while its detail refuses the walk to it
// (every post, or a closed detail's open), then cancelled: the detail's rows under the new row
// go with it, those the refused walk left under the key the row had first too. Left, the next
// apply wrote them under a master row that never was.
TEST_F(MasterDetailStepsDbTest, ANewMasterRowCancelledWhileItsDetailOwesTheKeyTakesEveryRowAlong) {
  struct TCase {
    const char* Name;
    bool Closed;     // the detail closed with its cached rows before the key edit
    bool OpenFails;  // the detail's open refused (a closed detail), else every post
  } Cases[] = {{"every post", false, false},
               {"every post, detail closed", true, false},
               {"the open, detail closed", true, true}};
  for (bool MasterCached : {false, true})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(C.Name);
      SCOPED_TRACE(MasterCached ? "master cached" : "master written ahead");
      Open(u"MDN", MasterCached, /*KeyMode=*/false, /*DetailFiltered=*/false);
      D->ApplyUpdates();
      M->Append();
      M->FieldByName(u"ID")->SetAsInteger(30);
      for (Integer Id : {104, 105}) {
        D->Append();
        D->FieldByName(u"ID")->SetAsInteger(Id);
        D->FieldByName(u"N")->SetAsString(u"new");
        D->Post();
      }
      ASSERT_EQ(M->State(), dssInsert);
      ASSERT_EQ(DetailRows(), (std::vector<std::string>{"104/30", "105/30"}));
      if (C.Closed) D->Close();
      bool Refuse = true;
      if (C.OpenFails)
        D->SetBeforeOpen([&](TDA_Dataset*) {
          if (Refuse) throw Exception(u"open refused");
        });
      else
        D->SetBeforePost([&](TDA_Dataset*) {
          if (Refuse) throw Exception(u"every row refused");
        });
      EXPECT_NE(StringToUtf8(testsupport::MessageOf(
                    [&] { M->FieldByName(u"ID")->SetAsInteger(31); })),
                "(no exception)");
      Refuse = false;
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->Cancel(); })), "(no exception)");
      EXPECT_EQ(M->State(), dssBrowse);
      EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 10);
      if (!D->Active()) D->Open();
      EXPECT_EQ(DetailRows(), (std::vector<std::string>{"101/10", "102/10", "103/10"}));
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                  D->ApplyUpdates();
                  if (MasterCached) M->ApplyUpdates();
                })),
                "(no exception)");
      Tr->Commit();
      EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10", "102/10", "103/10"}));
      Tr->Commit();
      delete D;
      delete M;
      D = M = nullptr;
    }
}

// A detail owing its master row's key whose data source is given another master dataset that
// is editing a row of its own: the other dataset's post carries none of the detail's rows to
// its row, and the first master's cancel leaves them under its row.
TEST_F(MasterDetailStepsDbTest, ADetailsSourceGivenAnotherEditingMasterOwesItNoKey) {
  for (bool Closed : {false, true}) {
    SCOPED_TRACE(Closed ? "detail closed" : "detail open");
    SecondMaster = true;
    Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
    SecondMaster = false;
    TDA_Query* M2 = Make(u"MM", u"ID, N", u":ID, :N", u"ID = :ID, N = :N", /*KeyMode=*/false);
    M2->Open();
    M2->Last();
    ASSERT_EQ(M2->FieldByName(u"ID")->GetAsInteger(), 20);
    M2->Edit();
    M2->FieldByName(u"N")->SetAsString(u"c");
    if (Closed) D->Close();
    bool Refuse = true;
    D->SetBeforePost([&](TDA_Dataset*) {
      if (Refuse) throw Exception(u"every row refused");
    });
    EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { EditKey(11); })), "(no exception)");
    Refuse = false;
    if (D->Active()) D->Cancel();
    D->Close();
    Src->SetDataset(M2);
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M2->Post(); })), "(no exception)");
    EXPECT_EQ(M2->State(), dssBrowse);
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->Cancel(); })), "(no exception)");
    EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 10);
    D->Open();
    EXPECT_EQ(DetailRows(), std::vector<std::string>{});
    Src->SetDataset(M);
    D->Close();
    D->Open();
    EXPECT_EQ(DetailRows(), (std::vector<std::string>{"101/10", "102/10", "103/10"}));
    D->ApplyUpdates();
    Tr->Commit();
    EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10", "102/10", "103/10"}));
    Tr->Commit();
    delete D;
    delete M2;
    delete M;
    D = M = nullptr;
  }
}

// A cached master row's posted key edit taken back (RevertRecord, CancelUpdates) while the
// detail refuses the walk back: the master is not editing, so no later post of another master
// row may carry the detail's rows over to its own row.
TEST_F(MasterDetailStepsDbTest, AKeyEditTakenBackWhileTheDetailRefusesLeavesNoDebtToAnotherRow) {
  for (bool ByCancelUpdates : {false, true})
    for (bool Closed : {false, true}) {
      SCOPED_TRACE(std::string(ByCancelUpdates ? "CancelUpdates" : "RevertRecord") +
                   (Closed ? ", detail closed" : ", detail open"));
      SecondMaster = true;
      Open(u"MDN", /*MasterCached=*/true, /*KeyMode=*/false, /*DetailFiltered=*/false);
      SecondMaster = false;
      EditKey(11);
      M->Post();
      ASSERT_EQ(DetailRows(), (std::vector<std::string>{"102/11", "103/11"}));
      if (Closed) D->Close();
      bool Refuse = true;
      D->SetBeforePost([&](TDA_Dataset*) {
        if (Refuse) throw Exception(u"every row refused");
      });
      const std::string Msg = StringToUtf8(testsupport::MessageOf([&] {
        if (ByCancelUpdates)
          M->CancelUpdates();
        else
          M->RevertRecord();
      }));
      SCOPED_TRACE("take-back: " + Msg);
      Refuse = false;
      if (D->Active() && D->State() != dssBrowse) D->Cancel();
      ASSERT_NO_FATAL_FAILURE(PostTheSecondMasterRow());
      if (!D->Active()) D->Open();
      EXPECT_EQ(DetailRows(), std::vector<std::string>{});
      M->ApplyUpdates();
      D->ApplyUpdates();
      Tr->Commit();
      for (const std::string& R : ServerRows(u"MDN"))
        EXPECT_EQ(R.find("/20"), std::string::npos) << R;
      Tr->Commit();
      delete D;
      delete M;
      D = M = nullptr;
    }
}

// An open detail refusing the walk to its master row's new key (every post), then closed and
// opened again by the program (it reads the row by the new key, its rows left under the old
// one set aside): the master's post carries every row to the new key, and a new master row's
// cancel takes every row along.
TEST_F(MasterDetailStepsDbTest, AnOpenDetailOpenedAgainWhileOwingTheKeyLeavesNoRowBehind) {
  struct TCase {
    const char* Name;
    bool NewRow;       // a new master row, cancelled at the end; else a stored one, posted
    bool EditedAgain;  // the key edited once more (to 12) after the detail was opened again
  } Cases[] = {{"a stored master row, posted", false, false},
               {"a new master row, cancelled", true, false},
               {"a stored master row, its key edited again, posted", false, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const bool NewRow = C.NewRow;
    const std::string K = C.EditedAgain ? "12" : "11";
    Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
    if (NewRow) {
      D->ApplyUpdates();
      M->Append();
      M->FieldByName(u"ID")->SetAsInteger(30);
      for (Integer Id : {104, 105}) {
        D->Append();
        D->FieldByName(u"ID")->SetAsInteger(Id);
        D->FieldByName(u"N")->SetAsString(u"new");
        D->Post();
      }
    } else {
      M->Edit();
    }
    bool Refuse = true;
    D->SetBeforePost([&](TDA_Dataset*) {
      if (Refuse) throw Exception(u"every row refused");
    });
    EXPECT_NE(StringToUtf8(testsupport::MessageOf(
                  [&] { M->FieldByName(u"ID")->SetAsInteger(NewRow ? 31 : 11); })),
              "(no exception)");
    Refuse = false;
    if (D->State() != dssBrowse) D->Cancel();
    D->Close();
    D->Open();
    if (C.EditedAgain)
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf(
                    [&] { M->FieldByName(u"ID")->SetAsInteger(12); })),
                "(no exception)");
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                if (NewRow)
                  M->Cancel();
                else
                  M->Post();
              })),
              "(no exception)");
    EXPECT_EQ(M->State(), dssBrowse);
    D->Close();
    D->Open();
    if (NewRow)
      EXPECT_EQ(DetailRows(), (std::vector<std::string>{"101/10", "102/10", "103/10"}));
    else
      EXPECT_EQ(DetailRows(), (std::vector<std::string>{"102/" + K, "103/" + K}));
    D->ApplyUpdates();
    Tr->Commit();
    if (NewRow)
      EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10", "102/10", "103/10"}));
    else
      EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10", "102/" + K, "103/" + K}));
    Tr->Commit();
    delete D;
    delete M;
    D = M = nullptr;
  }
}

// Two cached details under one master row; the one told of the key edit first refuses its walk
// (every post), so the edit's news stops there and the other never hears of it. The master's
// post, the refusal lifted, must still carry both details' rows to the new key: left under the
// old one, the other detail's rows were out of sight and written under a key no master row has.
TEST_F(MasterDetailStepsDbTest, ADetailNotToldOfAKeyEditBehindARefusingOneFollowsAtThePost) {
  for (bool Closed : {false, true}) {
    SCOPED_TRACE(Closed ? "detail closed" : "detail open");
    Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
    // Linked last, the second detail hears of the master's changes first.
    TDA_Query* D2 = SecondDetailWithNewRow();
    if (Closed) D->Close();
    bool Refuse = true;
    D2->SetBeforePost([&](TDA_Dataset*) {
      if (Refuse) throw Exception(u"every row refused");
    });
    EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { EditKey(11); })), "(no exception)");
    Refuse = false;
    if (D2->State() != dssBrowse) D2->Cancel();
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->Post(); })), "(no exception)");
    EXPECT_EQ(M->State(), dssBrowse);
    EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 11);
    if (!D->Active()) D->Open();
    EXPECT_EQ(DetailRows(), (std::vector<std::string>{"102/11", "103/11"}));
    EXPECT_EQ(RowsOf(D2), std::vector<std::string>{"201/11"});
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                D->ApplyUpdates();
                D2->ApplyUpdates();
              })),
              "(no exception)");
    Tr->Commit();
    EXPECT_EQ(ServerRows(u"MDN"), (std::vector<std::string>{"101/10", "102/11", "103/11"}));
    EXPECT_EQ(ServerRows(u"MDK"), std::vector<std::string>{"201/11"});
    Tr->Commit();
    delete D2;
    delete D;
    delete M;
    D = M = nullptr;
  }
}

// A master row going (a new row cancelled, a stored row deleted) visits each closed detail
// holding cached rows under it: a new row's cancel first asks the server for the detail's rows
// under it, then each is opened for the walk. A program whose event on such a visit (the open,
// the count's execute) frees another of those details leaves nothing for the step to reach
// through a freed dataset, and the step goes through with the rows of the detail still there
// gone with the row.
TEST_F(MasterDetailStepsDbTest, ADetailFreedByAnotherDetailsOpenDuringTheMasterRowsGoingIsPassed) {
  struct TCase {
    const char* Name;
    bool Deleted;    // the stored row deleted, else a new row cancelled
    bool AtExecute;  // freed when the visited detail executes a statement, else at its open
    bool TakenBack;  // the new row posted into the master's cache, taken back by CancelUpdates
    bool KeyBack = false;  // a stored row's key edit cancelled: the rows walk back, none go
  } Cases[] = {{"new row cancelled, freed at the open", false, false, false},
               {"stored row deleted, freed at the open", true, false, false},
               {"new row cancelled, freed at the count", false, true, false},
               {"cached new row taken back, freed at the count", false, true, true},
               {"key edit cancelled, freed at the open", false, false, false, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const bool Deleted = C.Deleted;
    Open(u"MDN", /*MasterCached=*/C.TakenBack, /*KeyMode=*/false, /*DetailFiltered=*/false);
    TDA_Query* D2 = Make(u"MDN", u"ID, MID, N", u":ID, :MID, :N", u"ID = :ID, MID = :MID, N = :N",
                         /*KeyMode=*/false);
    D2->MasterLinks()->SetText(u"MID=ID");
    D2->SetCachedUpdates(true);
    D2->SetMasterSource(Src);
    D2->Open();
    if (!Deleted && !C.KeyBack) {
      D->ApplyUpdates();
      M->Append();
      M->FieldByName(u"ID")->SetAsInteger(30);
    }
    for (TDA_Query* Q : {D, D2}) {
      Q->Append();
      Q->FieldByName(u"ID")->SetAsInteger(Q == D ? 104 : 204);
      Q->FieldByName(u"N")->SetAsString(u"new");
      Q->Post();
      Q->Close();
    }
    if (C.TakenBack) M->Post();
    if (C.KeyBack) EditKey(11);
    const auto Free = [&] {
      delete D2;
      D2 = nullptr;
    };
    if (C.AtExecute)
      D->SetBeforeExecute([&](TObject*) { Free(); });
    else
      D->SetAfterOpen([&](TDA_Dataset*) { Free(); });
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                if (Deleted)
                  M->Delete();
                else if (C.TakenBack)
                  M->CancelUpdates();
                else
                  M->Cancel();
              })),
              "(no exception)");
    EXPECT_EQ(D2, nullptr);
    EXPECT_EQ(M->State(), dssBrowse);
    if (C.KeyBack) EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 10);
    D->SetAfterOpen({});
    D->SetBeforeExecute({});
    if (!D->Active()) D->Open();
    D->ApplyUpdates();
    Tr->Commit();
    if (C.KeyBack)
      EXPECT_EQ(ServerRows(u"MDN"),
                (std::vector<std::string>{"101/10", "102/10", "103/10", "104/10"}));
    else
      EXPECT_EQ(ServerRows(u"MDN"), Deleted ? (std::vector<std::string>{"101/10"})
                                            : (std::vector<std::string>{"101/10", "102/10",
                                                                        "103/10"}));
    Tr->Commit();
    delete D2;
    delete D;
    delete M;
    D = M = nullptr;
  }
}

// The master row given another key while the details cannot hear of it at once: the program
// holds the master's controls still (a batch of edits), or its before-post handler sets the key
// (the post holds them). The detail's cached rows under the row still end under the key the
// row is written with, not left under the old one, out of sight and written under no row.
TEST_F(MasterDetailStepsDbTest, AKeyEditWhileTheMastersControlsAreHeldTakesTheDetailsRowsAlong) {
  struct TCase {
    const char* Name;
    bool InBeforePost;  // the key set by the before-post handler, else with the controls held
    bool Closed;        // the detail closed with its cached rows
  } Cases[] = {{"controls held", false, false},
               {"controls held, detail closed", false, true},
               {"key set before the post", true, false},
               {"key set before the post, detail closed", true, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const bool InBeforePost = C.InBeforePost, Closed = C.Closed;
    Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
    if (Closed) D->Close();
    if (InBeforePost) {
      M->SetBeforePost([](TDA_Dataset* Q) { Q->FieldByName(u"ID")->SetAsInteger(11); });
      M->Edit();
      M->FieldByName(u"N")->SetAsString(u"renamed");
    } else {
      M->DisableControls();
      EditKey(11);
    }
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->Post(); })), "(no exception)");
    if (!InBeforePost) M->EnableControls();
    M->SetBeforePost({});
    EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 11);
    ExpectNewRowsUnderKeyAfterTheApply("11");
    delete D;
    delete M;
    D = M = nullptr;
  }
}

// The master moved to another row while its controls are held (the details not yet told of the
// move), then that row edited without touching its key and posted. The detail's cached rows
// belong to row 10 and stay under it: the post of row 20 moves none of them to row 20. Also
// when the edited column is the only change the held controls kept back.
TEST_F(MasterDetailStepsDbTest, APostWithoutAKeyEditMovesNoDetailRowsWhileTheControlsAreHeld) {
  struct TCase {
    const char* Name;
    bool Closed;  // the detail closed with its cached rows before the controls are held
  } Cases[] = {{"detail open", false}, {"detail closed", true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SecondMaster = true;
    Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
    if (C.Closed) D->Close();
    M->DisableControls();
    M->Next();
    ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 20);
    M->Edit();
    M->FieldByName(u"N")->SetAsString(u"renamed");
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { M->Post(); })), "(no exception)");
    M->EnableControls();
    M->First();
    ASSERT_EQ(M->FieldByName(u"ID")->GetAsInteger(), 10);
    const std::vector<std::string> UnderRow10 = {"101/10", "102/10", "103/10"};
    ExpectRowsAfterTheApply(UnderRow10, UnderRow10);
    delete D;
    delete M;
    D = M = nullptr;
  }
}

// Two closed details both owing the master row's key (each on a data source of its own, each
// refused its open for one of two key edits, the other told nothing then), the first one's open
// at the master's post or cancel frees the second: the walk goes on with the one left and
// passes the freed one by. Before, the second was walked after its free.
TEST_F(MasterDetailStepsDbTest, ADetailFreedByAnotherOwingDetailsOpenIsPassedByTheOwingWalk) {
  for (bool Cancel : {false, true}) {
    SCOPED_TRACE(Cancel ? "cancelled" : "posted");
    Open(u"MDN", /*MasterCached=*/false, /*KeyMode=*/false, /*DetailFiltered=*/false);
    auto* Src2 = new TDA_DataSource(Session);
    Src2->SetDataset(M);
    TDA_Query* D2 = SecondDetailWithNewRow(u"MDN", Src2, 204);
    D->Close();
    D2->Close();
    bool RefuseD = false, RefuseD2 = true;
    D->SetBeforeOpen([&](TDA_Dataset*) {
      if (RefuseD) throw Exception(u"open refused");
    });
    D2->SetBeforeOpen([&](TDA_Dataset*) {
      if (RefuseD2) throw Exception(u"open refused");
    });
    // The detail linked last hears the master first: the second refuses the first key edit
    // and the first is told nothing.
    EXPECT_NE(StringToUtf8(testsupport::MessageOf([&] { EditKey(11); })), "(no exception)");
    // Linked again, the first detail's source goes first among the master's and follows the
    // key at once; it refuses the next key edit, the second (still owing) told nothing.
    D->SetMasterSource(nullptr);
    D->SetMasterSource(Src);
    RefuseD = true;
    EXPECT_NE(StringToUtf8(testsupport::MessageOf(
                  [&] { M->FieldByName(u"ID")->SetAsInteger(12); })),
              "(no exception)");
    RefuseD = RefuseD2 = false;
    D->SetAfterOpen([&](TDA_Dataset*) {
      delete D2;
      D2 = nullptr;
    });
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] {
                if (Cancel)
                  M->Cancel();
                else
                  M->Post();
              })),
              "(no exception)");
    EXPECT_EQ(D2, nullptr);
    EXPECT_EQ(M->State(), dssBrowse);
    D->SetAfterOpen({});
    EXPECT_EQ(M->FieldByName(u"ID")->GetAsInteger(), Cancel ? 10 : 12);
    if (!D->Active()) D->Open();
    EXPECT_EQ(DetailRows(), Cancel ? (std::vector<std::string>{"101/10", "102/10", "103/10"})
                                   : (std::vector<std::string>{"102/12", "103/12"}));
    D->ApplyUpdates();
    Tr->Commit();
    delete D2;
    delete D;
    delete Src2;
    delete M;
    D = M = nullptr;
  }
}

// A detail's kept edit of a row under master row 10 is listed under row 10 only, whether the
// server still holds its row or deleted it, and scrolling the master to row 20 reads no more of
// row 20's detail rows than without that edit: the edit waits for row 10's rows, not row 20's.
TEST_F(MasterDetailStepsDbTest, ADetailsKeptEditUnderOneMasterRowCostsAnotherMasterRowNoReads) {
  SecondMaster = true;
  for (const bool KeyMode : {false, true})
    for (const bool Gone : {false, true}) {
      SCOPED_TRACE(std::string(KeyMode ? "key mode" : "whole rows") +
                   (Gone ? ", its row deleted on the server" : ", its row kept on the server"));
      int Asked[2] = {0, 0};
      for (const bool Edited : {false, true}) {
        Open(u"MDN", /*MasterCached=*/false, KeyMode, /*DetailFiltered=*/true);
        Run(u"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 300) DO BEGIN "
            u"INSERT INTO MDN VALUES (1000 + :I, 20, 'many'); I = I + 1; END END");
        if (Edited) {
          ASSERT_TRUE(D->Locate(u"ID", Variant(101), {}));
          D->Edit();
          D->FieldByName(u"N")->SetAsString(u"mine");
          D->Post();
        }
        if (Gone) Run(u"DELETE FROM MDN WHERE ID = 101");
        int Calls = 0;
        D->SetOnFilterRecord([&Calls](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          ++Calls;
          Accept = R->ByName(u"N")->GetAsString() != u"hidden";
        });
        ASSERT_TRUE(M->Locate(u"ID", Variant(20), {}));
        Asked[Edited] = Calls;
        const std::vector<std::string> At20 = DetailRows();
        EXPECT_EQ(At20.size(), 300u);
        EXPECT_EQ(std::count(At20.begin(), At20.end(), "101/10"), 0) << "under the wrong master";
        ASSERT_TRUE(M->Locate(u"ID", Variant(10), {}));
        std::vector<std::string> At10 = RowsOf(D);
        std::sort(At10.begin(), At10.end());
        const bool Shown101 = Edited || !Gone;
        const std::vector<std::string> Expected =
            Shown101 ? std::vector<std::string>{"101/10", "102/10", "103/10"}
                     : std::vector<std::string>{"102/10", "103/10"};
        EXPECT_EQ(At10, Expected);
        if (Edited) {
          ASSERT_TRUE(D->Locate(u"ID", Variant(101), {}));
          EXPECT_EQ(D->FieldByName(u"N")->GetAsString(), u"mine");
        }
        D->CancelUpdates();
        Tr->Rollback();
        delete D;
        delete M;
        D = M = nullptr;
      }
      EXPECT_EQ(Asked[1], Asked[0]) << "rows read under master row 20 for an edit under row 10";
    }
}

// A detail's kept edit under master row 10, its row deleted on the server: the open under row 10
// reads on to the end of the rows for it. The edit is asked about (through the filter, as the
// detail lists it) as often with 300 other rows under row 10 as with 30: asked again for each row
// fetched, the filter ran for the waiting row once per row read on.
TEST_F(MasterDetailStepsDbTest, ADetailsKeptEditIsAskedAboutOnceWhileTheOpenReadsOnForIt) {
  SecondMaster = true;
  for (const bool KeyMode : {false, true})
    for (const bool Refresh : {false, true}) {
      SCOPED_TRACE(std::string(KeyMode ? "key mode" : "whole rows") +
                   (Refresh ? ", the detail refreshed" : ", the master scrolled back"));
      int Asked[2] = {0, 0};
      for (const int Many : {0, 1}) {
        Open(u"MDN", /*MasterCached=*/false, KeyMode, /*DetailFiltered=*/true);
        Run(u"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " +
            String(Many ? u"300" : u"30") +
            u") DO BEGIN INSERT INTO MDN VALUES (1000 + :I, 10, 'many'); I = I + 1; END END");
        D->Refresh();
        ASSERT_TRUE(D->Locate(u"ID", Variant(101), {}));
        D->Edit();
        D->FieldByName(u"N")->SetAsString(u"mine");
        D->Post();
        Run(u"DELETE FROM MDN WHERE ID = 101");
        if (!Refresh) ASSERT_TRUE(M->Locate(u"ID", Variant(20), {}));
        int Calls = 0;
        D->SetOnFilterRecord([&Calls](TDA_Dataset*, TDA_Row* R, bool& Accept) {
          if (R->ByName(u"ID")->GetAsInteger() == 101) ++Calls;
          Accept = R->ByName(u"N")->GetAsString() != u"hidden";
        });
        if (Refresh)
          D->Refresh();
        else
          ASSERT_TRUE(M->Locate(u"ID", Variant(10), {}));
        Asked[Many] = Calls;
        ASSERT_TRUE(D->Locate(u"ID", Variant(101), {}));
        EXPECT_EQ(D->FieldByName(u"N")->GetAsString(), u"mine");
        EXPECT_EQ(D->RecordCount(), (Many ? 300 : 30) + 2);  // with 101 and 102, 103 hidden
        D->CancelUpdates();
        Tr->Rollback();
        delete D;
        delete M;
        D = M = nullptr;
      }
      EXPECT_GT(Asked[0], 0);
      EXPECT_EQ(Asked[1], Asked[0]) << "asked again for each row read on";
    }
}

// A detail linked through a parameter of its text (MasterParamLinks MKEY=ID, no master-field
// link) whose cached edit gives row 101 (of master row 10) the master row 20. Where the text's
// WHERE tells the detail column it compares with the parameter, the row goes with its cached
// value: it leaves row 10 at its post and is listed under row 20. Where it does not (the column
// in an expression, an OR over the comparison, another comparison), the dataset cannot tell and
// lists the row where the server lists it, under row 10. Either way one key is listed and
// counted once, and the apply writes the move.
TEST_F(MasterDetailStepsDbTest, ACachedRowOfAParameterLinkIsListedOnceUnderOneMasterRow) {
  struct TCase {
    const char* Name;
    String Where;
    bool Told;
  };
  const TCase Cases[] = {
      {"the column = the parameter", u"WHERE MID = :MKEY", true},
      {"the parameter = the column qualified, beside another condition and comments",
       u"WHERE N <> 'z' /* kept: MID = :MKEY */ AND :MKEY = MDN.MID -- the master row", true},
      {"in brackets, beside an OR in brackets",
       u"WHERE (MDN.MID = :MKEY) AND (N <> 'z' OR N IS NULL)", true},
      {"the column in an expression", u"WHERE MID + 0 = :MKEY", false},
      {"an OR over the comparison", u"WHERE MID = :MKEY OR MID IS NULL", false},
      {"no equality", u"WHERE MID >= :MKEY AND MID <= :MKEY", false},
      {"the parameter in a literal", u"WHERE MID = 10 AND N <> ':MKEY' AND :MKEY > 0", false},
  };
  using TRows = std::vector<std::string>;
  for (const TCase& C : Cases)
    for (const bool KeyMode : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (KeyMode ? ", key mode" : ", whole rows"));
      Run(u"DELETE FROM MDK");
      Run(u"DELETE FROM MDN");
      Run(u"DELETE FROM MM");
      Run(u"INSERT INTO MM VALUES (10, 'a')");
      Run(u"INSERT INTO MM VALUES (20, 'b')");
      Run(u"INSERT INTO MDN VALUES (101, 10, 'p')");
      Run(u"INSERT INTO MDN VALUES (102, 10, 'q')");
      Run(u"INSERT INTO MDN VALUES (201, 20, 'r')");
      Tr->Commit();
      M = NewQuery(u"SELECT ID, N FROM MM ORDER BY ID");
      M->KeyLinks()->SetText(u"MM.ID");
      D = NewQuery(u"SELECT ID, MID, N FROM MDN\r\n" + C.Where + u"\r\nORDER BY ID");
      D->KeyLinks()->SetText(u"MDN.ID");
      D->SetFetchWholeRows(!KeyMode);
      D->SetRequestLive(true);
      D->SetCachedUpdates(true);
      D->GetEditSQL()->SetText(u"UPDATE MDN SET MID = :MID, N = :N WHERE ID = :OLD_ID");
      D->MasterParamLinks()->SetText(u"MKEY=ID");
      Src = new TDA_DataSource(Session);
      Src->SetDataset(M);
      D->SetMasterSource(Src);
      M->Open();
      D->Open();
      const bool Literal = !C.Told && C.Where.find(u"':MKEY'") != String::npos;
      // The text with the parameter in a literal lists row 10's rows under every master row.
      ASSERT_EQ(RowsOf(D), (TRows{"101/10", "102/10"}));
      ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(101)), {}));
      D->Edit();
      D->FieldByName(u"MID")->SetAsInteger(20);
      D->Post();
      const TRows Under10 = C.Told ? TRows{"102/10"} : TRows{"101/20", "102/10"};
      const TRows Under20 = C.Told ? TRows{"101/20", "201/20"}
                            : Literal ? TRows{"101/20", "102/10"}
                                      : TRows{"201/20"};
      EXPECT_EQ(RowsOf(D), Under10) << "after the post";
      EXPECT_EQ(D->RecordCount(), Integer(Under10.size()));
      ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(20)), {}));
      EXPECT_EQ(RowsOf(D), Under20) << "under master row 20";
      EXPECT_EQ(D->RecordCount(), Integer(Under20.size()));
      ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(10)), {}));
      EXPECT_EQ(RowsOf(D), Under10) << "back under master row 10";
      EXPECT_EQ(D->RecordCount(), Integer(Under10.size()));
      EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })),
                "(no exception)");
      EXPECT_EQ(ServerRows(u"MDN"), (TRows{"101/20", "102/10", "201/20"}));
      delete D;
      delete M;
      D = M = nullptr;
      Tr->Rollback();
    }
}

// New rows of that detail (WHERE MID = :MKEY, MasterParamLinks MKEY=ID): the link fills in no
// column of a new row, so one posted with MID left NULL names no master row and stays listed
// where it was posted, while one given master row 20 leaves row 10 at its post and is listed
// under row 20 alone. The apply writes both.
TEST_F(MasterDetailStepsDbTest, ANewRowOfAParameterLinkIsListedUnderTheMasterRowItsColumnNames) {
  using TRows = std::vector<std::string>;
  const auto Has = [](const TRows& Rows, const char* Row) {
    return std::count(Rows.begin(), Rows.end(), Row);
  };
  for (const bool KeyMode : {false, true}) {
    SCOPED_TRACE(KeyMode ? "key mode" : "whole rows");
    Run(u"DELETE FROM MDK");
    Run(u"DELETE FROM MDN");
    Run(u"DELETE FROM MM");
    Run(u"INSERT INTO MM VALUES (10, 'a')");
    Run(u"INSERT INTO MM VALUES (20, 'b')");
    Run(u"INSERT INTO MDN VALUES (101, 10, 'p')");
    Run(u"INSERT INTO MDN VALUES (201, 20, 'r')");
    Tr->Commit();
    M = NewQuery(u"SELECT ID, N FROM MM ORDER BY ID");
    M->KeyLinks()->SetText(u"MM.ID");
    D = NewQuery(u"SELECT ID, MID, N FROM MDN WHERE MID = :MKEY ORDER BY ID");
    D->KeyLinks()->SetText(u"MDN.ID");
    D->SetFetchWholeRows(!KeyMode);
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    D->GetInsertSQL()->SetText(u"INSERT INTO MDN (ID, MID, N) VALUES (:ID, :MID, :N)");
    D->MasterParamLinks()->SetText(u"MKEY=ID");
    Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(103);
    D->FieldByName(u"N")->SetAsString(u"no master");
    D->Post();
    D->Append();
    D->FieldByName(u"ID")->SetAsInteger(104);
    D->FieldByName(u"MID")->SetAsInteger(20);
    D->Post();
    TRows Rows = RowsOf(D);
    EXPECT_EQ(Has(Rows, "103/0"), 1) << "the new row naming no master row, after its post";
    EXPECT_EQ(Has(Rows, "104/20"), 0) << "the new row of master row 20, after its post";
    ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(20)), {}));
    Rows = RowsOf(D);
    EXPECT_EQ(Has(Rows, "104/20"), 1) << "under master row 20";
    EXPECT_EQ(Has(Rows, "201/20"), 1) << "under master row 20";
    ASSERT_TRUE(M->Locate(u"ID", Variant(Integer(10)), {}));
    Rows = RowsOf(D);
    EXPECT_EQ(Has(Rows, "101/10"), 1) << "back under master row 10";
    EXPECT_EQ(Has(Rows, "103/0"), 1) << "back under master row 10";
    EXPECT_EQ(Has(Rows, "104/20"), 0) << "back under master row 10";
    EXPECT_EQ(D->RecordCount(), Integer(Rows.size()));
    EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { D->ApplyUpdates(); })), "(no exception)");
    EXPECT_EQ(ServerRows(u"MDN"), (TRows{"101/10", "103/0", "104/20", "201/20"}));
    delete D;
    delete M;
    D = M = nullptr;
    Tr->Rollback();
  }
}
