// The current row after a refresh that reads the rows again while it holds a kept cached change
// the server no longer has: the list puts that row back in its place itself, and the dataset
// must stand on it there (its row number, the moves from it).
#include <gtest/gtest.h>

#include <string>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Session.h"
#include "DA_Statement.h"
#include "DA_Transaction.h"
#include "DA_UpdateSQL.h"
#include "EmbeddedDatabase.h"

namespace {

class NodeListReadsDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE NLR (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
                              "INSERT INTO NLR VALUES (1, 'one');"
                              "INSERT INTO NLR VALUES (2, 'two');"
                              "INSERT INTO NLR VALUES (3, 'three');"
                              "INSERT INTO NLR VALUES (4, 'four');"
                              "CREATE TABLE NLD (ID INTEGER NOT NULL PRIMARY KEY, ORG INTEGER, "
                              "NOTE VARCHAR(20));"
                              "INSERT INTO NLD VALUES (10, 1, 'd10');"
                              "INSERT INTO NLD VALUES (11, 1, 'd11');"
                              "INSERT INTO NLD VALUES (12, 1, 'd12');"
                              "INSERT INTO NLD VALUES (20, 2, 'd20');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db, /*LockWait=*/false);
  }
  void TearDown() override {
    if (Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  TDA_Query* Rows(bool WholeRows) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT ID, NAME FROM NLR ORDER BY ID");
    Q->GetEditSQL()->SetText(u"UPDATE NLR SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO NLR (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM NLR WHERE ID = :OLD_ID");
    TStringList L;
    L.SetText(u"ID");
    Q->SetKeyLinks(&L);
    Q->SetCachedUpdates(true);
    Q->SetFetchWholeRows(WholeRows);
    return Q;
  }
  // The detail rows of the master row the master stands on, keyed by ID, cached.
  TDA_Query* Details(TDA_Query* Master, bool WholeRows) {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT ID, ORG, NOTE FROM NLD ORDER BY ID");
    Q->GetEditSQL()->SetText(u"UPDATE NLD SET NOTE = :NOTE WHERE ID = :OLD_ID");
    Q->MasterLinks()->SetText(u"ORG=ID");
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(Master);
    Q->SetMasterSource(S);
    TStringList L;
    L.SetText(u"ID");
    Q->SetKeyLinks(&L);
    Q->SetCachedUpdates(true);
    Q->SetFetchWholeRows(WholeRows);
    return Q;
  }
  static std::string Listed(TDA_Dataset* D) {
    std::string L;
    for (D->First(); !D->Eof(); D->Next())
      L += StringToUtf8(D->FieldByName(u"ID")->AsString()) + ":" +
           StringToUtf8(D->FieldByName(u"NOTE")->AsString()) + ",";
    return L;
  }
  void Statement(const String& Sql) {
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(Sql);
    S.ExecSQL();
  }
  static std::string Here(TDA_Dataset* D) {
    if (D->Eof()) return "Eof";
    return StringToUtf8(D->FieldByName(u"ID")->AsString()) + ":" +
           StringToUtf8(D->FieldByName(u"NAME")->AsString());
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

// The current row holds a cached edit, the server's row is deleted behind the dataset, and the
// rows are read again: the row stays listed in its place with the edit, and the dataset stands on
// it there: its row number is its place, Next goes to the row after it, Prior back onto it.
TEST_F(NodeListReadsDbTest, TheCurrentRowKeptForItsEditStaysTheCurrentRowInItsPlaceAfterARefresh) {
  const struct {
    const char* Name;
    Integer Edited;
    const char* After;   // the row Next reaches from it
    const char* Before;  // the row Prior reaches from it
  } Cases[] = {
      {"a middle row", 2, "3:three", "1:one"},
      {"the first row", 1, "2:two", "Bof"},
      {"the last row", 4, "Eof", "3:three"},
  };
  for (const auto& C : Cases)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows(WholeRows);
      Q->Open();
      ASSERT_TRUE(Q->Locate(u"ID", Variant(C.Edited), TDA_LocateOptions{}));
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"mine");
      Q->Post();
      Statement(u"DELETE FROM NLR WHERE ID = " + IntToStr(C.Edited));
      Q->Refresh();
      const std::string Mine = std::to_string(C.Edited) + ":mine";
      EXPECT_EQ(Here(Q), Mine);
      EXPECT_EQ(Q->GetRecNo(), C.Edited) << "its place among the rows";
      Q->Next();
      EXPECT_EQ(Here(Q), C.After);
      if (!Q->Eof()) {
        Q->Prior();
        EXPECT_EQ(Here(Q), Mine);
      }
      ASSERT_TRUE(Q->Locate(u"ID", Variant(C.Edited), TDA_LocateOptions{}));
      Q->Prior();
      EXPECT_EQ(Q->Bof() ? std::string("Bof") : Here(Q), C.Before);
      EXPECT_EQ(Q->RecordCount(), 4);
      Q->CancelUpdates();
      delete Q;
      Tr->Rollback();
    }
}

// A detail row kept for its cached edit after the server lost it, then the master moves to another
// row and back: under the other master row it is not listed, and back under its own it is listed
// again in its place with the edit. Found gone by a refresh before the master moves (listed as
// found gone there), or deleted on the server while the master stands on its row (found gone only
// by the read under its own master row).
TEST_F(NodeListReadsDbTest, ADetailRowKeptForItsEditComesBackUnderItsOwnMasterRow) {
  for (const bool RefreshFirst : {true, false})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(RefreshFirst ? "found gone by a refresh" : "not read again") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* M = Rows(true);
      TDA_Query* D = Details(M, WholeRows);
      M->Open();
      D->Open();
      ASSERT_EQ(Listed(D), "10:d10,11:d11,12:d12,");
      ASSERT_TRUE(D->Locate(u"ID", Variant(11), TDA_LocateOptions{}));
      D->Edit();
      D->FieldByName(u"NOTE")->SetAsString(u"mine");
      D->Post();
      Statement(u"DELETE FROM NLD WHERE ID = 11");
      if (RefreshFirst) {
        D->Refresh();
        EXPECT_EQ(Listed(D), "10:d10,11:mine,12:d12,") << "found gone, kept for the edit";
      }
      M->Next();
      EXPECT_EQ(Listed(D), "20:d20,") << "another master row";
      M->Prior();
      EXPECT_EQ(Listed(D), "10:d10,11:mine,12:d12,") << "its own master row again";
      EXPECT_EQ(D->RecordCount(), 3);
      EXPECT_TRUE(D->GetUpdatesPending());
      D->CancelUpdates();
      delete D;
      delete M;
      Tr->Rollback();
    }
}

// A detail row that was part of an applied walk is a plain row afterwards: moved to another
// master row by another statement, it leaves the list when it is read again, and is listed under
// the master row it moved to. The row the user stands on while the cache's delete of another row
// is applied (or while an apply writes nothing), and the deleted row itself once its applied
// delete is taken back (a rollback, plain or retaining, then CancelUpdates).
TEST_F(NodeListReadsDbTest, ARowOfAnAppliedWalkLeavesItsMasterRowWhenMoved) {
  enum TEnd { kNoEnd, kRollback, kRetaining };
  const struct {
    const char* Name;
    bool DeleteTwelve;  // the cache deletes row 12 before the apply
    TEnd End;           // then the apply's transaction ends so, and the cache is cancelled
    Integer Moved;      // the row stood on and moved to master row 2
    const char* Left;   // this master row's rows read again
    const char* There;  // master row 2's rows
  } Cases[] = {
      {"nothing applied, the row stood on moves", false, kNoEnd, 10, "11:d11,12:d12,",
       "10:d10,20:d20,"},
      {"a delete applied, the row stood on moves", true, kNoEnd, 10, "11:d11,", "10:d10,20:d20,"},
      {"the applied delete rolled back, the deleted row moves", true, kRollback, 12,
       "10:d10,11:d11,", "12:d12,20:d20,"},
      {"the applied delete rolled back retaining, the deleted row moves", true, kRetaining, 12,
       "10:d10,11:d11,", "12:d12,20:d20,"},
  };
  for (const auto& C : Cases)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* M = Rows(true);
      TDA_Query* D = Details(M, WholeRows);
      D->GetDeleteSQL()->SetText(u"DELETE FROM NLD WHERE ID = :OLD_ID");
      M->Open();
      D->Open();
      ASSERT_EQ(Listed(D), "10:d10,11:d11,12:d12,");
      if (C.DeleteTwelve) {
        ASSERT_TRUE(D->Locate(u"ID", Variant(12), TDA_LocateOptions{}));
        D->Delete();
      }
      if (C.End == kNoEnd) ASSERT_TRUE(D->Locate(u"ID", Variant(10), TDA_LocateOptions{}));
      D->ApplyUpdates();
      if (C.End != kNoEnd) {
        if (C.End == kRetaining)
          Tr->RollbackRetaining();
        else
          Tr->Rollback();
        if (!M->Active()) M->Open();
        if (!D->Active()) D->Open();
        D->CancelUpdates();
        ASSERT_EQ(Listed(D), "10:d10,11:d11,12:d12,");
        ASSERT_TRUE(D->Locate(u"ID", Variant(C.Moved), TDA_LocateOptions{}));
      }
      Statement(u"UPDATE NLD SET ORG = 2 WHERE ID = " + IntToStr(C.Moved));
      D->InvalidateCurrentRow();
      EXPECT_EQ(Listed(D), C.Left);
      M->Next();
      EXPECT_EQ(Listed(D), C.There) << "under the master row it moved to";
      delete D;
      delete M;
      Tr->Rollback();
    }
}

// Several deletes applied in one walk while the user stands on a row none of them deletes: the
// deleted rows leave, the row stood on stays a plain row, also after its master row was left and
// came back to, and moved to another master row by another statement it leaves this one.
TEST_F(NodeListReadsDbTest, SeveralDeletesAppliedInOneWalkLeaveTheRowStoodOnAPlainRow) {
  for (const bool AwayAndBack : {false, true})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(AwayAndBack ? "master away and back" : "master kept") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* M = Rows(true);
      TDA_Query* D = Details(M, WholeRows);
      D->GetDeleteSQL()->SetText(u"DELETE FROM NLD WHERE ID = :OLD_ID");
      M->Open();
      D->Open();
      for (const Integer Id : {11, 12}) {
        ASSERT_TRUE(D->Locate(u"ID", Variant(Id), TDA_LocateOptions{}));
        D->Delete();
      }
      ASSERT_TRUE(D->Locate(u"ID", Variant(10), TDA_LocateOptions{}));
      D->ApplyUpdates();
      EXPECT_EQ(Listed(D), "10:d10,");
      if (AwayAndBack) {
        M->Next();
        M->Prior();
        EXPECT_EQ(Listed(D), "10:d10,") << "back under its master row";
      }
      ASSERT_TRUE(D->Locate(u"ID", Variant(10), TDA_LocateOptions{}));
      Statement(u"UPDATE NLD SET ORG = 2 WHERE ID = 10");
      D->InvalidateCurrentRow();
      EXPECT_EQ(Listed(D), "");
      M->Next();
      EXPECT_EQ(Listed(D), "10:d10,20:d20,") << "under the master row it moved to";
      delete D;
      delete M;
      Tr->Rollback();
    }
}
