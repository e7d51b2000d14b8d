// Buffered datasets on an embedded database: fetched rows in nodes, bookmarks of a two-column
// key, going to the end without fetching again, the record filter judging a fetched row as it is
// shown, the binding cursors' one-row fetch (singleton and named cursor, the retry only for a
// cursor still open), conflict records, the blob chain moving onto its node, a refresh that keeps
// nodes, and pending cached changes that a free or switching cached updates off no longer drops
// in silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_BDatasetConsts.h"
#include "DA_Database.h"
#include "DA_InternalCursor.h"
#include "DA_Query.h"
#include "DA_NodeRecord.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"

namespace {

constexpr int Rows = 12;
constexpr ISC_STATUS DsqlError = 335544569;
constexpr ISC_STATUS DsqlCursorOpen = 335544576;  // attempt to reopen an open cursor

std::string Script() {
  std::string S =
      "CREATE TABLE ORGS (CISLO_ORG INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(40));"
      "CREATE TABLE KEYS2 (ID INTEGER NOT NULL, CODE VARCHAR(4) NOT NULL, NAZEV VARCHAR(20),"
      " PRIMARY KEY (ID, CODE));"
      "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, TXT BLOB SUB_TYPE TEXT);"
      "CREATE TABLE CONFL (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(20), POZN VARCHAR(20));"
      // GENS: the server gives a new row its key from a generator when none is typed.
      "CREATE TABLE GENS (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(20));"
      "CREATE GENERATOR GENS_ID;"
      "SET GENERATOR GENS_ID TO 100;";
  for (int i = 1; i <= Rows; ++i)
    S += "INSERT INTO ORGS VALUES (" + std::to_string(i) + ", 'org " + std::to_string(i) + "');";
  for (int i = 1; i <= 6; ++i)
    S += "INSERT INTO KEYS2 VALUES (" + std::to_string(i) + ", 'K" + std::to_string(i) + "', 'n" +
         std::to_string(i) + "');";
  for (int i = 1; i <= 3; ++i)
    S += "INSERT INTO NOTES VALUES (" + std::to_string(i) + ", 'note " + std::to_string(i) + "');";
  S += "INSERT INTO CONFL VALUES (1, 'abc', 'x');";
  // QW: two group columns whose names differ only in letter case ("g" created quoted): "g" is
  // 1 for IDs 1-8 and 2 after; G is 2 for IDs 1-7 and 1 after.
  S += "CREATE TABLE QW (ID INTEGER NOT NULL PRIMARY KEY, \"g\" INTEGER, G INTEGER);";
  for (int i = 1; i <= 15; ++i)
    S += "INSERT INTO QW VALUES (" + std::to_string(i) + ", " + (i <= 8 ? "1" : "2") + ", " +
         (i <= 7 ? "2" : "1") + ");";
  return S;
}

// The dataset with the protected state a post sets in reach.
class TTestBDataset : public TDA_BDataset {
public:
  using TDA_BDataset::TDA_BDataset;
  TDA_InternalCursor* Desc() const { return FDescCursor; }
  TDA_InternalCursor* SyncEof(int i) const {
    return i == 1 ? FSyncEofCursor1 : i == 2 ? FSyncEofCursor2 : FSyncEofCursor3;
  }
  TDA_InternalCursor* SyncBof(int i) const {
    return i == 1 ? FSyncBofCursor1 : i == 2 ? FSyncBofCursor2 : FSyncBofCursor3;
  }
  using TDA_BDataset::SysUseReturningClause;
  void SimulateSuccessfulPost(bool On) {
    FIsPostingLevel = On ? 1 : 0;
    FWasPostSuccessful = On ? 1 : 0;
  }
};

class BDatasetDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() {
    auto& Db = CreateDatabase({.Script = Script()});
    // A trigger body has semicolons of its own: it goes in one piece, once per program.
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T,
            "CREATE TRIGGER CONFL_BU FOR CONFL BEFORE UPDATE AS BEGIN "
            "NEW.NAZEV = UPPER(NEW.NAZEV); END");
    Db.Exec(T,
            "CREATE TRIGGER GENS_BI FOR GENS BEFORE INSERT AS BEGIN "
            "IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GENS_ID, 1); END");
    Db.Commit(T);
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Tr = NewTransaction(Db);
  }
  void TearDown() override {
    monitor_dsql_fetch = nullptr;
    monitor_dsql_execute2 = nullptr;
    EmbeddedSessionTest::TearDown();
  }
  TTestBDataset* NewDataset(const String& Sql, const String& Keys, TComponent* Owner = nullptr) {
    auto* D = new TTestBDataset(Owner ? Owner : Session);
    if (Owner) D->SetSession(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(Sql);
    D->KeyLinks()->SetText(Keys);
    return D;
  }
  // Runs DML in the datasets' own transaction (another attachment would not see it).
  void Run(const String& Sql) {
    TDA_Statement S(nullptr);
    S.SetSession(Session);
    S.SetConnection(Db);
    S.SetTransaction(Tr);
    S.SetSQLText(Sql);
    S.ExecSQL();
  }
  static String Text(TDA_Dataset* D, const String& Name) {
    return D->FieldByName(Name)->GetAsString();
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

TEST_F(BDatasetDbTest, OpenFetchesOnDemandIntoNodesAndScrollsBackWithoutTheServer) {
  TTestBDataset* D =
      NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
  D->Open();
  EXPECT_EQ(D->State(), dssBrowse);
  EXPECT_FALSE(D->GetUnidirectional());
  EXPECT_EQ(D->RowNum(), 1);
  EXPECT_EQ(D->GetBufferRowCount(), 1);  // only what the first row needed
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 1");
  // Fields shows the fields cursor's row, borrowed from the dataset's own descriptors.
  EXPECT_EQ(D->Fields(), D->FieldsCursor()->Fields());
  EXPECT_FALSE(D->FieldsCursor()->HavePrepare());
  EXPECT_EQ(D->MoveBy(4), 4);
  EXPECT_EQ(D->RowNum(), 5);
  EXPECT_EQ(D->GetBufferRowCount(), 5);
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 5");
  // Each buffered row is a node holding its packed record and its key.
  TDA_Node* N = D->NodeList()->CurRef().Node;
  ASSERT_NE(N, nullptr);
  EXPECT_GT(N->RecordLen(), 0);
  int32_t Key = 0;
  std::memcpy(&Key, N->KeyData() + 2, sizeof Key);
  EXPECT_EQ(Key, 5);
  // Backwards from the buffer: no fetch reaches the server.
  int Fetches = 0;
  monitor_dsql_fetch = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_stmt_handle* H,
                           unsigned short Dialect, const XSQLDA* Da) -> ISC_STATUS {
    ++Fetches;
    return L->isc_dsql_fetch(St, H, Dialect, Da);
  };
  D->Prior();
  D->Prior();
  EXPECT_EQ(D->RowNum(), 3);
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 3");
  EXPECT_EQ(Fetches, 0);
  D->Last();
  EXPECT_EQ(D->RowNum(), Rows);
  EXPECT_TRUE(D->GetBufferHasEof());
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 12");
  EXPECT_EQ(D->MoveBy(1), 0);  // the end: nothing moved
  EXPECT_TRUE(D->Eof());
  // Going to the end again fetches nothing more and ends on the end's row number.
  Fetches = 0;
  EXPECT_TRUE(D->GotoEOF());
  EXPECT_EQ(D->RowNum(), D->GetEofRowNum());
  EXPECT_EQ(Fetches, 0);
  D->First();
  EXPECT_EQ(D->RowNum(), 1);
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 1");
  EXPECT_EQ(Fetches, 0);
  D->Close();
  EXPECT_EQ(D->GetBufferRowCount(), 0);
  EXPECT_EQ(Tr->OpenCursors(), 0);
}

TEST_F(BDatasetDbTest, BookmarksAreTheKeyBufferAsUpperCaseHex) {
  TTestBDataset* D =
      NewDataset(u"SELECT ID, CODE, NAZEV FROM KEYS2 ORDER BY ID", u"KEYS2.ID\r\nKEYS2.CODE");
  EXPECT_EQ(D->GetBookmark(), RawByteString());  // not prepared
  D->Open();
  // INTEGER: 2 + 4 bytes; VARCHAR(4) in a one-byte character set: 2 + 2 + 4 bytes.
  const RawByteString B1 = D->GetBookmark();
  EXPECT_EQ(B1.size(), 28u);
  EXPECT_EQ(B1,
            "000001000000"
            "00000200"
            "4B310000");
  for (char C : B1) EXPECT_TRUE((C >= '0' && C <= '9') || (C >= 'A' && C <= 'F')) << B1;
  EXPECT_EQ(D->GetBufferRowCount(), 1);
  // A bookmark of a row not fetched yet: the dataset fetches on until it has it.
  const RawByteString B5 =
      "000005000000"
      "00000200"
      "4B350000";
  D->SetBookmark(B5);
  EXPECT_EQ(D->RowNum(), 5);
  EXPECT_EQ(Text(D, u"NAZEV"), u"n5");
  EXPECT_EQ(D->GetBookmark(), B5);
  // The current bookmark again: nothing happens, not even a scroll.
  int Scrolls = 0;
  D->SetAfterScroll([&](TDA_Dataset*) { ++Scrolls; });
  D->SetBookmark(B5);
  EXPECT_EQ(Scrolls, 0);
  D->SetBookmark(B1);
  EXPECT_EQ(D->RowNum(), 1);
  EXPECT_EQ(Scrolls, 1);
  // Not hex of the key's length: the key row refuses it and the row stays.
  EXPECT_NE(testsupport::MessageOf([&] { D->SetBookmark("00FF"); }).find(u"Invalid Bookmark"),
            String::npos);
  EXPECT_EQ(D->RowNum(), 1);
  // A key that is not in the result: no row found, the dataset goes to the beginning.
  const Integer Seeks = D->SeekCount();
  D->SetBookmark(
      "000063000000"
      "00000200"
      "4B390000");
  EXPECT_FALSE(D->Found());
  EXPECT_EQ(D->RowNum(), D->GetBofRowNum());
  // The server said so: the buffer was not fetched to its end to find out.
  EXPECT_EQ(D->SeekCount(), Seeks + 1);
  EXPECT_FALSE(D->GetBufferHasEof());
  // The buffer row by bookmark leaves the current row where it is.
  D->First();
  D->SetBufferBookmark(B5);
  EXPECT_EQ(D->GetBufferRowNum(), 5);
  EXPECT_EQ(D->GetBufferFields()->ByName(u"NAZEV")->GetAsString(), u"n5");
  EXPECT_EQ(D->GetBufferBookmark(), B5);
  EXPECT_EQ(D->RowNum(), 1);
  D->SetBookmark(RawByteString());  // empty: to the beginning
  EXPECT_EQ(D->RowNum(), D->GetBofRowNum());
  EXPECT_EQ(D->GetBookmark(), RawByteString());
}

// A move by several rows that runs into the end counts the rows it moved, as a move by one row
// does: the end is no row. From the last row a Next answers 0; a move by two from the row before
// it moves one row, not two.
TEST_F(BDatasetDbTest, AMoveThatRunsIntoTheEndCountsOnlyTheRowsItMoved) {
  struct TCase {
    const char* What;
    bool FetchedAll;  // the buffer holds every row before the move
    Integer From, By, Moved, RowNum;
    bool Eof, Bof;
  };
  const TCase Cases[] = {
      {"next from the last row", true, Rows, 1, 0, Rows, true, false},
      {"two from the row before the last", true, Rows - 1, 2, 1, Rows, true, false},
      {"five from three before the last", true, Rows - 3, 5, 3, Rows, true, false},
      {"two from the row before the last, not fetched", false, Rows - 1, 2, 1, Rows, true, false},
      {"past the end from the first row, not fetched", false, 1, Rows + 5, Rows - 1, Rows, true,
       false},
      {"exactly to the last row", true, Rows - 2, 2, 2, Rows, false, false},
      {"back past the beginning", true, 2, -5, -1, 1, false, true},
      {"prior from the first row", true, 1, -1, 0, 1, false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestBDataset* D =
        NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
    D->Open();
    if (C.FetchedAll) D->FetchAll();
    D->SetRowNum(C.From);
    ASSERT_EQ(D->RowNum(), C.From);
    if (C.FetchedAll) ASSERT_TRUE(D->GetBufferHasEof());
    EXPECT_EQ(D->MoveBy(C.By), C.Moved);
    EXPECT_EQ(D->Eof(), C.Eof);
    EXPECT_EQ(D->Bof(), C.Bof);
    if (!D->Eof() && !D->Bof()) EXPECT_EQ(D->RowNum(), C.RowNum);
    delete D;
  }
}

// A move forward answers the rows it moved over alike on a plain dataset (which reads on and
// knows the end only when a read finds no row) and on a buffered one (whose end is a place of
// its own past the last row): the end counts on neither. Back, the plain dataset refuses, as it
// reads forward only; the buffered one counts the beginning no more than the end.
TEST_F(BDatasetDbTest, AMoveAnswersTheSameOnAPlainAndABufferedDataset) {
  struct TCase {
    const char* What;
    Integer From, By, Moved;
    bool AtEnd;  // Eof (Bof moving back) after the move
  };
  const TCase Cases[] = {
      {"no move", 4, 0, 0, false},
      {"one row on", 1, 1, 1, false},
      {"exactly to the last row", Rows - 2, 2, 2, false},
      {"next from the last row", Rows, 1, 0, true},
      {"two from the row before the last", Rows - 1, 2, 1, true},
      {"five from three before the last", Rows - 3, 5, 3, true},
      {"as far as a move goes, from the first row", 1, INT_MAX, Rows - 1, true},
      {"back onto the first row", 3, -2, -2, false},
      {"back past the beginning", 2, -5, -1, true},
      {"prior from the first row", 1, -1, 0, true},
      {"as far back as a move goes, from the last row", Rows, INT_MIN, 1 - Rows, true},
  };
  for (const TCase& C : Cases) {
    for (const bool Buffered : {false, true}) {
      SCOPED_TRACE(std::string(C.What) + (Buffered ? ", buffered" : ", plain"));
      TDA_Dataset* D = nullptr;
      if (Buffered) {
        D = NewDataset(u"SELECT CISLO_ORG FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
      } else {
        D = new TDA_Dataset(Session);
        D->SetConnection(Db);
        D->SetTransaction(Tr);
        D->SetSQLText(u"SELECT CISLO_ORG FROM ORGS ORDER BY CISLO_ORG");
      }
      D->Open();
      ASSERT_EQ(D->MoveBy(C.From - 1), C.From - 1);
      ASSERT_EQ(D->RowNum(), C.From);
      if (C.By < 0 && !Buffered) {
        EXPECT_EQ(testsupport::MessageOf([&] { D->MoveBy(C.By); }),
                  u"DA_CURSOR is unidirectional");
        EXPECT_EQ(D->RowNum(), C.From);
      } else {
        EXPECT_EQ(D->MoveBy(C.By), C.Moved);
        EXPECT_EQ(D->Eof(), C.AtEnd && C.By > 0);
        EXPECT_EQ(D->Bof(), C.AtEnd && C.By < 0);
        if (!C.AtEnd) {
          EXPECT_EQ(D->RowNum(), C.From + C.Moved);
          EXPECT_EQ(D->FieldByName(u"CISLO_ORG")->GetAsInteger(), C.From + C.Moved);
        }
      }
      delete D;
    }
  }
}

TEST_F(BDatasetDbTest, RowsWithoutKeyColumnsAreNumberedInFetchOrder) {
  TTestBDataset* D = NewDataset(u"SELECT NAZEV FROM ORGS ORDER BY CISLO_ORG", String());
  D->SetKeyLinksAutoDefine(false);  // else the rows' DB_KEY would become their key
  D->Open();
  D->Last();
  EXPECT_EQ(D->LastAllocatedKeyVal(), Rows);
  EXPECT_EQ(D->GetBookmark(), RawByteString("0000") + "0C000000");
  D->Close();
  D->Open();  // a new open numbers from 1 again
  EXPECT_EQ(D->LastAllocatedKeyVal(), 1);
  EXPECT_EQ(D->GetBookmark(), RawByteString("0000") + "01000000");
}

TEST_F(BDatasetDbTest, BindingCursorFetchesOneRowAsSingletonOrThroughANamedCursor) {
  TTestBDataset* D =
      NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
  D->Open();
  D->MoveBy(2);
  TDA_BindingCursor* FC = D->FieldsCursor();
  TDA_Node* N = D->NodeList()->CurRef().Node;
  // All records there and no cursor needed: true without a single client call.
  int Executes = 0;
  monitor_dsql_execute2 = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* T,
                              isc_stmt_handle* H, unsigned short Dialect, const XSQLDA* In,
                              const XSQLDA* Out) -> ISC_STATUS {
    ++Executes;
    return L->isc_dsql_execute2(St, T, H, Dialect, In, Out);
  };
  EXPECT_TRUE(FC->QuickFetch(N, false, false, false));
  EXPECT_EQ(Executes, 0);
  EXPECT_EQ(FC->QuickFetchGen(), 0u);
  // The server's row changed meanwhile: a singleton by key brings the new value.
  Run(u"UPDATE ORGS SET NAZEV = 'changed' WHERE CISLO_ORG = 3");
  EXPECT_TRUE(FC->QuickFetch(N, true, false, false));
  EXPECT_TRUE(FC->HavePrepare());
  EXPECT_EQ(Executes, 1);
  EXPECT_EQ(FC->QuickFetchGen(), 1u);
  EXPECT_EQ(Text(D, u"NAZEV"), u"changed");
  EXPECT_FALSE(FC->GetCursorIsOpen());  // a singleton never stays open
  // The value changed only on the server: taken over, its soft conflict applied.
  ASSERT_TRUE(N->Ext() && !N->Ext()->ConflictHead.empty());
  TDA_ConflictNode* C = N->Ext()->ConflictHead[1];
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->ConflictStatus, cnsIgnored);  // the old value kept aside
  // A named cursor for a positioned update stays open in the transaction (beside the
  // dataset's own cursor, not at its end yet).
  const Integer Open = Tr->OpenCursors();
  EXPECT_TRUE(FC->QuickFetch(N, true, true, false));
  EXPECT_TRUE(FC->GetCursorIsOpen());
  EXPECT_EQ(Tr->OpenCursors(), Open + 1);
  EXPECT_FALSE(FC->Fields()->CursorName().empty());
  FC->KillCursor();
  EXPECT_FALSE(FC->GetCursorIsOpen());
  EXPECT_EQ(Tr->OpenCursors(), Open);
  // A key the server no longer has: false, the node's records untouched.
  Run(u"DELETE FROM ORGS WHERE CISLO_ORG = 3");
  const Integer Len = N->RecordLen();
  EXPECT_FALSE(FC->QuickFetch(N, true, false, false));
  EXPECT_EQ(N->RecordLen(), Len);
  // The end markers have no key to fetch by.
  EXPECT_EQ(
      testsupport::MessageOf([&] { FC->QuickFetch(D->NodeList()->BofNode(), true, false, false); }),
      u"Cannot open cursor without key data");
  EXPECT_TRUE(FC->QuickFetch(D->NodeList()->BofNode(), false, false, false));
  EXPECT_EQ(FC->Fields()->RowState(), rsNone);
}

TEST_F(BDatasetDbTest, ARefetchIsRepeatedOnlyForACursorStillOpen) {
  TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS", u"ORGS.CISLO_ORG");
  D->Open();
  TDA_BindingCursor* FC = D->FieldsCursor();
  TDA_Node* N = D->NodeList()->CurRef().Node;
  struct TCase {
    ISC_STATUS Secondary;
    int ExpectedCalls;
    bool Raised;
  };
  for (const TCase& Case :
       {TCase{DsqlCursorOpen, 2, false}, TCase{335544578 /* column unknown */, 1, true}}) {
    SCOPED_TRACE(Case.Secondary);
    int Calls = 0;
    monitor_dsql_execute2 = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* T,
                                isc_stmt_handle* H, unsigned short Dialect, const XSQLDA* In,
                                const XSQLDA* Out) -> ISC_STATUS {
      if (++Calls == 1) {
        const ISC_STATUS V[] = {isc_arg_gds, DsqlError, isc_arg_gds, Case.Secondary, isc_arg_end};
        std::memcpy(St, V, sizeof V);
        return DsqlError;
      }
      return L->isc_dsql_execute2(St, T, H, Dialect, In, Out);
    };
    const std::uint64_t Gen = FC->QuickFetchGen();
    bool Raised = false;
    try {
      EXPECT_TRUE(FC->QuickFetch(N, true, false, false));
    } catch (EDA_Error&) {
      Raised = true;
    }
    EXPECT_EQ(Calls, Case.ExpectedCalls);
    EXPECT_EQ(Raised, Case.Raised);
    if (!Raised) {
      EXPECT_EQ(FC->QuickFetchGen(), Gen + 2);  // a retried fetch counts twice
    }
    monitor_dsql_execute2 = nullptr;
  }
}

// A read that keeps its cursor, whose execution fails while the program's error handler lets the
// failure pass: nothing is done with the failed statement, no cursor is named on it nor fetched
// from, the handler hears the one failure, and the row stays as it was.
TEST_F(BDatasetDbTest, AKeptCursorWhoseExecutionFailedIsNeitherNamedNorFetched) {
  TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS", u"ORGS.CISLO_ORG");
  D->Open();
  TDA_BindingCursor* FC = D->FieldsCursor();
  TDA_Node* N = D->NodeList()->CurRef().Node;
  int Executes = 0, Named = 0, Fetches = 0, Heard = 0;
  monitor_dsql_execute = [&](TDA_ClientLib*, ISC_STATUS* St, isc_tr_handle*, isc_stmt_handle*,
                             unsigned short, const XSQLDA*) -> ISC_STATUS {
    ++Executes;
    const ISC_STATUS V[] = {isc_arg_gds, DsqlError, isc_arg_gds, 335544578, isc_arg_end};
    std::memcpy(St, V, sizeof V);
    return DsqlError;
  };
  monitor_dsql_set_cursor_name = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_stmt_handle* H,
                                     const char* Name, unsigned short Type) -> ISC_STATUS {
    ++Named;
    return L->isc_dsql_set_cursor_name(St, H, Name, Type);
  };
  monitor_dsql_fetch = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_stmt_handle* H,
                           unsigned short Dialect, const XSQLDA* Da) -> ISC_STATUS {
    ++Fetches;
    return L->isc_dsql_fetch(St, H, Dialect, Da);
  };
  Session->SetOnError([&](TObject*, ISC_STATUS, TStrings*, TStrings*, Integer, TStrings*,
                          TStrings*, bool& Raise) {
    ++Heard;
    Raise = false;
  });
  auto Clean = OnScopeExit([&] {
    monitor_dsql_execute = nullptr;
    monitor_dsql_set_cursor_name = nullptr;
    monitor_dsql_fetch = nullptr;
    Session->SetOnError(nullptr);
  });
  bool Kept = false;
  const String Message =
      testsupport::MessageOf([&] { Kept = FC->QuickFetch(N, true, true, false); });
  EXPECT_EQ(Executes, 1);
  EXPECT_EQ(Heard, 1) << testsupport::U8(Message);
  EXPECT_EQ(Named, 0) << "a cursor named on a statement whose execution failed";
  EXPECT_EQ(Fetches, 0);
  // Not read is not gone: the row stays listed, and no cursor is left open to fetch from.
  EXPECT_TRUE(Kept);
  EXPECT_FALSE(FC->GetActive());
  EXPECT_EQ(D->NodeList()->CurRef().Node, N);
}

TEST_F(BDatasetDbTest, ConflictRecordsFollowWhatChangedWhere) {
  TTestBDataset* D = NewDataset(u"SELECT ID, NAZEV, POZN FROM CONFL", u"CONFL.ID");
  D->Open();
  TDA_BindingCursor* FC = D->FieldsCursor();
  TDA_Row* CF = FC->Fields();
  TDA_Node* N = D->NodeList()->CurRef().Node;
  auto Conflict = [&](Integer Col, TDA_ConflictNodeType T) -> TDA_ConflictNode* {
    if (!N->Ext() || N->Ext()->ConflictHead.size() <= static_cast<std::size_t>(Col)) return nullptr;
    for (TDA_ConflictNode* C = N->Ext()->ConflictHead[Col]; C; C = C->Next)
      if (C->ConflictType == T) return C;
    return nullptr;
  };
  // Posted 'xyz'; the trigger wrote 'XYZ': the server's value replaces the posted one and the
  // change is recorded as a returned value, applied.
  CF->ByName(u"NAZEV")->SetAsString(u"xyz");
  PutRecord(N, CF->PSQLDA(), CF->RowBuffer(), rbtNewRec);
  Run(u"UPDATE CONFL SET NAZEV = 'xyz' WHERE ID = 1");
  D->SimulateSuccessfulPost(true);
  EXPECT_TRUE(FC->QuickFetch(N, true, false, false));
  D->SimulateSuccessfulPost(false);
  EXPECT_EQ(CF->ByName(u"NAZEV")->GetAsString(), u"XYZ");
  TDA_ConflictNode* R = Conflict(1, cntReturnedValue);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->ConflictStatus, cnsApplied);
  EXPECT_EQ(Conflict(2, cntReturnedValue), nullptr);  // POZN came back unchanged
  // Edited here and changed on the server: a hard conflict, the local value kept.
  CF->ByName(u"POZN")->SetAsString(u"local");
  PutRecord(N, CF->PSQLDA(), CF->RowBuffer(), rbtNewRec);
  PutRecord(N, CF->PSQLDA(), CF->OldBuffer(), rbtOldRec);
  Run(u"UPDATE CONFL SET POZN = 'server' WHERE ID = 1");
  EXPECT_TRUE(FC->QuickFetch(N, true, false, false));
  EXPECT_EQ(CF->ByName(u"POZN")->GetAsString(), u"local");
  TDA_ConflictNode* H = Conflict(2, cntHardValue);
  ASSERT_NE(H, nullptr);
  EXPECT_EQ(H->ConflictStatus, cnsUnresolved);
  // The untouched NAZEV took the server's value again without a hard conflict.
  EXPECT_EQ(Conflict(1, cntHardValue), nullptr);
}

// A value the server changed as the row was written is kept as a returned-value conflict with its
// two values in one order whichever path took it in: the server's value as the conflicting one,
// the value posted (which it replaced) as the replaced one. A program showing "the server made X
// of Y" read them reversed after a row read again.
TEST_F(BDatasetDbTest, AReturnedValueConflictKeepsTheServersValueAsTheConflictingOne) {
  // A packed text: its indicator, its length, its characters.
  const auto Packed = [](const Byte* B, Integer Len) {
    return Len < 4 ? std::string("<null>") : std::string(reinterpret_cast<const char*>(B) + 4,
                                                         static_cast<std::size_t>(Len - 4));
  };
  const struct {
    const char* What;
    bool Returning;
  } Cases[] = {
      {"the row read again after its post", false},
      {"the post's own statement returning the value", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestBDataset* D = NewDataset(u"SELECT ID, NAZEV, POZN FROM CONFL", u"CONFL.ID");
    TDA_Node* N = nullptr;
    // Posted 'xyz'; the trigger wrote 'XYZ'.
    if (C.Returning) {
      D->SetRequestLive(true);
      D->GetEditSQL()->SetText(
          u"UPDATE CONFL SET NAZEV = :NAZEV WHERE ID = :OLD_ID RETURNING NAZEV");
      D->Open();
      D->Edit();
      D->FieldByName(u"NAZEV")->SetAsString(u"xyz");
      D->Post();
      EXPECT_EQ(Text(D, u"NAZEV"), u"XYZ");
      N = D->Fields()->RowNode();
    } else {
      D->Open();
      TDA_BindingCursor* FC = D->FieldsCursor();
      TDA_Row* CF = FC->Fields();
      N = D->NodeList()->CurRef().Node;
      CF->ByName(u"NAZEV")->SetAsString(u"xyz");
      PutRecord(N, CF->PSQLDA(), CF->RowBuffer(), rbtNewRec);
      Run(u"UPDATE CONFL SET NAZEV = 'xyz' WHERE ID = 1");
      D->SimulateSuccessfulPost(true);
      EXPECT_TRUE(FC->QuickFetch(N, true, false, false));
      D->SimulateSuccessfulPost(false);
    }
    const Integer No = D->Fields()->IndexOfColumn(D->FieldByName(u"NAZEV"));
    TDA_ConflictNode* R = N && N->Ext() && No >= 0 &&
                                  static_cast<std::size_t>(No) < N->Ext()->ConflictHead.size()
                              ? N->Ext()->ConflictHead[static_cast<std::size_t>(No)]
                              : nullptr;
    while (R && R->ConflictType != cntReturnedValue) R = R->Next;
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->ConflictStatus, cnsApplied);
    EXPECT_EQ(Packed(R->ConflictDataBuf, R->ConflictDataLen), "XYZ");
    EXPECT_EQ(Packed(R->ReplacedDataBuf, R->ReplacedDataLen), "xyz");
    delete D;
    if (Tr->Started()) Tr->Rollback();
  }
}

TEST_F(BDatasetDbTest, AFetchedBlobChainMovesOntoItsNode) {
  TTestBDataset* D = NewDataset(u"SELECT ID, TXT FROM NOTES ORDER BY ID", u"NOTES.ID");
  // Reading the blob while the row is fetched loads it into the cursor row's chain.
  D->SetAfterFetchRow([D](TDA_Dataset*) {
    EXPECT_FALSE(D->CursorFieldsRow()->ByName(u"TXT")->GetAsString().empty());
  });
  D->Open();
  TDA_Node* N = D->NodeList()->CurRef().Node;
  ASSERT_NE(N, nullptr);
  EXPECT_EQ(Text(D, u"TXT"), u"note 1");
  EXPECT_EQ(*D->CursorFieldsRow()->GetPBlobHead(), nullptr);  // nothing left behind
  D->Next();
  EXPECT_EQ(Text(D, u"TXT"), u"note 2");
  D->Prior();
  EXPECT_EQ(Text(D, u"TXT"), u"note 1");
}

TEST_F(BDatasetDbTest, ARefreshKeepsNodesOfBlobRowsAndSyntheticKeysNeverMeetKeptNodes) {
  {
    // Rows with blobs keep their nodes across a refresh: the same key finds the same node.
    TTestBDataset* D = NewDataset(u"SELECT ID, TXT FROM NOTES ORDER BY ID", u"NOTES.ID");
    D->Open();
    D->Last();
    D->SetRowNum(2);
    TDA_Node* Before = D->NodeList()->CurRef().Node;
    const RawByteString B = D->GetBookmark();
    EXPECT_TRUE(D->Refresh());
    D->SetBookmark(B);
    EXPECT_EQ(D->RowNum(), 2);
    EXPECT_EQ(D->NodeList()->CurRef().Node, Before);
    EXPECT_EQ(Text(D, u"TXT"), u"note 2");
  }
  {
    // Without key columns the rows are numbered 1, 2, 3 ...; a selected row keeps the nodes
    // across the refresh, and the first row after it is another row than before: it must not
    // take over the old first row's node and its selection.
    TTestBDataset* D = NewDataset(u"SELECT NAZEV FROM ORGS ORDER BY CISLO_ORG", String());
    D->SetKeyLinksAutoDefine(false);
    D->Open();
    TDA_Node* First = D->NodeList()->CurRef().Node;
    D->NodeList()->SetNodeSelected(First, true);
    Run(u"DELETE FROM ORGS WHERE CISLO_ORG = 1");
    D->Refresh();
    D->First();
    EXPECT_EQ(Text(D, u"NAZEV"), u"org 2");
    EXPECT_FALSE(HasRF(D->NodeList()->CurRef().Node->RowFlags, rfSelected));
    EXPECT_GT(D->LastAllocatedKeyVal(), 1);  // numbering went on past the kept nodes
  }
}

TEST_F(BDatasetDbTest, PendingCachedChangesAreNotDroppedInSilence) {
  auto WithPending = [&](TComponent* Owner = nullptr) {
    TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS", u"ORGS.CISLO_ORG", Owner);
    D->SetCachedUpdates(true);
    D->Open();
    D->NodeList()->PostUpdate(D->NodeList()->CurRef().Node, rfEdited);
    EXPECT_TRUE(D->GetUpdatesPending());
    return D;
  };
  // Switching cached updates off: refused unless the handler lets the changes go.
  TTestBDataset* D = WithPending();
  EXPECT_EQ(testsupport::MessageOf([&] { D->SetCachedUpdates(false); }),
            String(E_PendingCachedUpdates));
  EXPECT_TRUE(D->CachedUpdates());
  EXPECT_TRUE(D->GetUpdatesPending());
  bool Asked = false;
  D->SetOnDiscardCachedUpdates([&](TDA_Dataset*, bool& Discard) {
    Asked = true;
    Discard = true;
  });
  D->SetCachedUpdates(false);
  EXPECT_TRUE(Asked);
  EXPECT_FALSE(D->CachedUpdates());
  EXPECT_FALSE(D->GetUpdatesPending());
  // Freeing the dataset: refused and the dataset stays, unless the handler agrees.
  TTestBDataset* E = WithPending();
  EXPECT_EQ(testsupport::MessageOf([&] { E->Free(); }), String(E_PendingCachedUpdates));
  EXPECT_EQ(E->State(), dssBrowse);
  E->SetOnDiscardCachedUpdates([](TDA_Dataset*, bool& Discard) { Discard = true; });
  E->Free();
  // Torn down with its owner, it cannot refuse: the loss is reported, not dropped. (The owner
  // is no session: a session ends its transactions first, whose rollback cancels the changes.)
  auto* Owner = new TComponent(nullptr);
  WithPending(Owner);
  std::vector<String> Reports;
  SetSwallowedExceptionHandler([&](const String& Where) {
    try {
      throw;
    } catch (Exception& X) {
      Reports.push_back(Where + u": " + X.Message());
    }
  });
  delete Owner;
  SetSwallowedExceptionHandler(nullptr);
  ASSERT_EQ(Reports.size(), 1u);
  EXPECT_NE(Reports[0].find(S_PendingCachedUpdatesLost), String::npos);
}

TEST_F(BDatasetDbTest, APostRetainingIsRefusedWithCachedUpdates) {
  TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG FROM ORGS", u"ORGS.CISLO_ORG");
  D->SetCachedUpdates(true);
  D->Open();
  EXPECT_EQ(testsupport::MessageOf([&] { D->SysPost(false, true); }),
            u"Cannot Use PostRetaining with Cached Updates");
}

TEST_F(BDatasetDbTest, KeyModeFetchesKeysAndReadsEachRowByItsKey) {
  TTestBDataset* D =
      NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
  D->SetFetchWholeRows(false);
  D->Open();
  EXPECT_TRUE(D->CursorIsKeyFields());
  EXPECT_EQ(D->KeySQLSelect(), u"SELECT ORGS.CISLO_ORG");
  EXPECT_TRUE(D->FieldsCursor()->HavePrepare());  // prepared on the server with the dataset
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 1");
  const std::uint64_t Gen = D->FieldsCursor()->QuickFetchGen();
  D->MoveBy(3);
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 4");
  EXPECT_EQ(D->FieldsCursor()->QuickFetchGen(), Gen + 1);  // one execution for the row
  D->MoveBy(-3);
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 1");
  EXPECT_EQ(D->FieldsCursor()->QuickFetchGen(), Gen + 1);  // read before: kept in its node
}

TEST_F(BDatasetDbTest, KeyModeFallsBackToWholeRowsWhereKeysAloneCannotBeSelected) {
  struct TCase {
    const char16_t* Sql;
    bool KeyMode;
  };
  for (const TCase& C : {TCase{u"SELECT CISLO_ORG, NAZEV FROM ORGS", true},
                         TCase{u"SELECT FIRST 5 CISLO_ORG, NAZEV FROM ORGS", false},
                         TCase{u"SELECT CISLO_ORG, NAZEV FROM ORGS ROWS 2 TO 4", false},
                         TCase{u"SELECT CISLO_ORG, MAX(NAZEV) FROM ORGS GROUP BY CISLO_ORG", false},
                         TCase{u"SELECT CISLO_ORG, NAZEV FROM ORGS UNION "
                               u"SELECT CISLO_ORG, NAZEV FROM ORGS",
                               false}}) {
    SCOPED_TRACE(testsupport::U8(C.Sql));
    TTestBDataset* D = NewDataset(C.Sql, u"CISLO_ORG");
    D->SetFetchWholeRows(false);
    D->Prepare();
    EXPECT_EQ(D->CursorIsKeyFields(), C.KeyMode);
    // Key mode and a UNION prepare the binding cursors on the server; whole rows borrow.
    const bool Union = String(C.Sql).find(u"UNION") != String::npos;
    EXPECT_EQ(D->BufferCursor()->NeedPrepare(), C.KeyMode || Union);
    D->Free();
  }
}

TEST_F(BDatasetDbTest, SettingsThatChangeTheStatementsUnprepareFirst) {
  TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG FROM ORGS", u"CISLO_ORG");
  for (const auto& Change : std::vector<std::function<void()>>{
           [&] { D->SetFetchWholeRows(false); }, [&] { D->SetUnidirectional(true); }}) {
    D->Prepare();
    Change();
    EXPECT_FALSE(D->Prepared());
  }
  EXPECT_FALSE(D->FetchWholeRows());
  EXPECT_TRUE(D->GetUnidirectional());
  D->Prepare();
  D->SetFetchWholeRows(false);  // unchanged: the preparation stays
  EXPECT_TRUE(D->Prepared());
}

TEST_F(BDatasetDbTest, BindParametersOutOfSequenceAreRefused) {
  TTestBDataset* D = NewDataset(u"SELECT ID, CODE, NAZEV FROM KEYS2", u"ID\r\nCODE");
  auto* Custom = new TDA_StringList();
  Custom->SetText(
      u"SELECT ID, CODE, NAZEV FROM KEYS2 WHERE ID = ?/* BIND_0 */ AND CODE = ?/* BIND_2 */");
  D->SetSQLCustomKeySelect(Custom);
  delete Custom;
  D->Open();
  EXPECT_EQ(testsupport::MessageOf([&] {
              D->FieldsCursor()->QuickFetch(D->NodeList()->CurRef().Node, true, false, false);
            }),
            u"Invalid binding param sequence: BIND_2");
}

TEST_F(BDatasetDbTest, FetchedRowsAreFilteredAndDuplicateKeysDropped) {
  {
    TTestBDataset* D =
        NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
    D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"CISLO_ORG")->GetAsInteger() % 2 == 1;
    });
    D->Open();
    D->FetchAll();
    Integer Filtered = 0;
    for (TDA_Node* N = D->NodeList()->BofNode()->Next(); N != D->NodeList()->EofNode();
         N = N->Next())
      Filtered += HasRF(N->RowFlags, rfFiltered);
    EXPECT_EQ(Filtered, Rows / 2);  // flagged; hiding them is the filter's business
  }
  {
    TTestBDataset* D = NewDataset(
        u"SELECT CISLO_ORG FROM ORGS UNION ALL SELECT CISLO_ORG FROM ORGS", u"CISLO_ORG");
    D->SetSuppressDupRecs(true);
    D->Open();
    D->FetchAll();
    EXPECT_EQ(D->GetBufferRowCount(), Rows);
  }
}

TEST_F(BDatasetDbTest, AFailingCloseAfterASingletonIsReportedOnceAndNotTriedAgain) {
  TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS", u"ORGS.CISLO_ORG");
  D->Open();
  TDA_BindingCursor* FC = D->FieldsCursor();
  TDA_Node* N = D->NodeList()->CurRef().Node;
  int Closes = 0;
  monitor_dsql_free_statement = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_stmt_handle* H,
                                    unsigned short Option) -> ISC_STATUS {
    if (Option != DSQL_close || *H != FC->stHandle())
      return L->isc_dsql_free_statement(St, H, Option);
    ++Closes;
    const ISC_STATUS V[] = {isc_arg_gds, 335544569, isc_arg_end};
    std::memcpy(St, V, sizeof V);
    return 335544569;
  };
  Session->SetIgnoreSoftExceptions(false);
  EXPECT_NE(testsupport::MessageOf([&] { FC->QuickFetch(N, true, false, false); }),
            u"(no exception)");
  EXPECT_EQ(Closes, 1);
  EXPECT_FALSE(FC->QuickFetchAutoClose());
  EXPECT_TRUE(FC->QuickFetch(N, true, false, false));
  EXPECT_EQ(Closes, 1);
  monitor_dsql_free_statement = nullptr;
}

TEST_F(BDatasetDbTest, AnEmptyResultHasNoBookmark) {
  TTestBDataset* D =
      NewDataset(u"SELECT CISLO_ORG FROM ORGS WHERE CISLO_ORG < 0", u"ORGS.CISLO_ORG");
  D->Open();
  EXPECT_TRUE(D->Eof());
  EXPECT_EQ(D->GetBufferRowCount(), 0);
  EXPECT_EQ(D->GetBookmark(), RawByteString());
  EXPECT_EQ(D->RowFlags(), RF(rfBof) | RF(rfEof));
}

TEST_F(BDatasetDbTest, AnOrderingWithARefinePositionPreparesTheInternalCursors) {
  TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS", u"ORGS.CISLO_ORG");
  D->OrderingItems()->SetText(u"NAZEV=NAZEV ASC, CISLO_ORG DESC NULLS FIRST");
  D->OrderingLinks()->SetText(u"NAZEV=1");
  D->OrderingLinks()->SetLinkParamIsSet(u"NAZEV", u"POS", true);
  D->SetOrderingLinkName(u"NAZEV");
  D->SetOrderingItemNo(1);
  D->Prepare();
  ASSERT_NE(D->Desc(), nullptr);
  EXPECT_TRUE(D->GetHorizontalRefinement());
  // The descending cursor reads the order turned round, nulls at the other end.
  EXPECT_EQ(D->Desc()->FSQLOrderBy,
            u"ORDER BY NAZEV DESCENDING\r\n       , CISLO_ORG ASCENDING NULLS LAST");
  ASSERT_NE(D->SyncEof(1), nullptr);
  ASSERT_NE(D->SyncBof(1), nullptr);
  EXPECT_EQ(D->SyncEof(1)->FPrmName1, u"OLNK_NAZEV");
  EXPECT_EQ(D->SyncEof(1)->FColName1, u"NAZEV");
  EXPECT_TRUE(D->SyncEof(1)->FAscending);
  EXPECT_FALSE(D->SyncBof(1)->FAscending);
  EXPECT_EQ(D->SyncBof(1)->FSQLOrderBy, D->Desc()->FSQLOrderBy);
  EXPECT_EQ(D->SyncEof(1)->Name(), u"crSyncEof1_" + D->Name());
  // Without the position parameter the dual cursors go again.
  D->Unprepare();
  D->OrderingLinks()->SetLinkParamIsSet(u"NAZEV", u"POS", false);
  D->Prepare();
  EXPECT_EQ(D->Desc(), nullptr);
  EXPECT_EQ(D->SyncBof(1), nullptr);
  EXPECT_FALSE(D->GetHorizontalRefinement());
}

// A window ordered by two columns whose names differ only in letter case ("g", then G): each
// level keeps a boundary parameter of its own (the names may differ only in their quotes, as long
// as the server and the parameter row tell them apart), so the cursors reading past the window
// compare each level with its own value, whichever row the window is opened at, in both
// directions.
TEST_F(BDatasetDbTest, WindowLevelsWhoseColumnsDifferOnlyInCaseKeepTheirOwnValues) {
  const std::vector<Integer> Expected{8, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
  for (Integer Key : {1, 5, 8, 9, 13}) {
    SCOPED_TRACE(Key);
    TTestBDataset* D = NewDataset(u"SELECT ID, \"g\", G FROM QW", u"QW.ID");
    D->OrderingItems()->SetText(u"By=\"g\", G, ID");
    D->OrderingLinks()->SetText(u"\"g\"=1");
    D->OrderingLinks()->SetLinkParamIsSet(u"\"g\"", u"POS", true);
    D->SetOrderingLinkName(u"\"g\"");
    D->SetOrderingItemNo(1);
    D->Open();
    ASSERT_TRUE(D->GetHorizontalRefinement());
    ASSERT_NE(D->SyncEof(2), nullptr);
    EXPECT_NE(D->SyncEof(2)->FPrmName1, D->SyncEof(2)->FPrmName2);
    D->KeyFieldByName(u"ID")->SetAsInteger(Key);
    const bool Found = D->LookupKeyForFields(true);
    EXPECT_TRUE(Found);
    if (Found) {
      std::vector<Integer> Ids;
      for (Integer Guard = 0; !D->Eof() && Guard < 40; ++Guard, D->Next())
        Ids.push_back(D->FieldByName(u"ID")->GetAsInteger());
      const auto At = std::find(Expected.begin(), Expected.end(), Key);
      EXPECT_EQ(Ids, std::vector<Integer>(At, Expected.end()));
    }
    std::vector<Integer> Ids;
    D->Last();
    for (Integer Guard = 0; !D->Bof() && Guard < 40; ++Guard, D->Prior())
      Ids.push_back(D->FieldByName(u"ID")->GetAsInteger());
    EXPECT_EQ(Ids, std::vector<Integer>(Expected.rbegin(), Expected.rend()));
    delete D;
  }
}

TEST_F(BDatasetDbTest, ARefinePositionWithoutAnOrderingColumnCannotPrepare) {
  TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS", u"ORGS.CISLO_ORG");
  D->OrderingItems()->SetText(u"U=UPPER(NAZEV)");
  D->OrderingLinks()->SetText(u"U=1");
  D->OrderingLinks()->SetLinkParamIsSet(u"U", u"POS", true);
  D->SetOrderingLinkName(u"U");
  D->SetOrderingItemNo(1);
  EXPECT_EQ(testsupport::MessageOf([&] { D->Prepare(); }), u"Unable to prepare InternalCursor.");
  EXPECT_EQ(D->Desc(), nullptr);
  EXPECT_EQ(D->SyncEof(1), nullptr);
  EXPECT_EQ(D->KeySQLSelect(), String());
}

TEST_F(BDatasetDbTest, TheServersCurrentRecordIsReadAsideWithoutTouchingTheRow) {
  TTestBDataset* D =
      NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
  D->Open();
  TDA_Node* N = D->NodeList()->CurRef().Node;
  const Integer Len = N->RecordLen();
  // Changed, not committed: the current record is read in a transaction of its own and shows
  // what the server has committed.
  Run(u"UPDATE ORGS SET NAZEV = 'not committed' WHERE CISLO_ORG = 1");
  D->LoadCurBuffer(D->Fields());
  ASSERT_NE(N->CurRecInfo(), nullptr);
  ASSERT_GT(N->CurRecInfo()->CurRecLen, 0);
  EXPECT_EQ(N->RecordLen(), Len);
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 1");
  TDA_Row* B = D->BufferCursor()->Fields();
  GetRecord(B->PSQLDA(), N->CurRecInfo()->CurRecLen, N->CurRecInfo()->CurRecData, B->RowBuffer());
  EXPECT_EQ(B->ByName(u"NAZEV")->GetAsString(), u"org 1");
  EXPECT_EQ(B->ByName(u"CISLO_ORG")->GetAsInteger(), 1);
}

// A column's ordering item number comes from its dataset's ordering links, for a plain dataset
// and for a buffered one (whose columns live in its binding cursors), and follows a change of
// the links without a new prepare.
TEST_F(BDatasetDbTest, ColumnsTakeTheirOrderingItemFromTheDatasetsLinks) {
  auto* Plain = new TDA_Dataset(Session);
  Plain->SetConnection(Db);
  Plain->SetTransaction(Tr);
  Plain->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM ORGS");
  TTestBDataset* Buffered = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS", u"ORGS.CISLO_ORG");
  for (TDA_Dataset* D : {Plain, static_cast<TDA_Dataset*>(Buffered)}) {
    SCOPED_TRACE(StringToUtf8(D->ClassName()));
    D->OrderingItems()->SetText(u"NAZEV=NAZEV\r\nCISLO_ORG=CISLO_ORG");
    D->OrderingLinks()->SetText(u"NAZEV=1\r\nCISLO_ORG=-2");
    D->SetOrderingItemNo(1);
    D->Open();
    EXPECT_EQ(D->OrderingLink(), u"NAZEV");
    std::vector<TDA_Row*> Rows{D->Fields()};
    if (D == Buffered) Rows.push_back(Buffered->BufferCursor()->Fields());
    for (TDA_Row* R : Rows) {
      EXPECT_EQ(R->ByName(u"NAZEV")->GetOrderingLinkItemNo(), 1);
      EXPECT_EQ(R->ByName(u"CISLO_ORG")->GetOrderingLinkItemNo(), 2);  // as a positive number
    }
    // Item 1 moves to the other column: the dataset's ordering link and the columns follow.
    D->OrderingLinks()->SetText(u"CISLO_ORG=1");
    EXPECT_TRUE(D->Active());
    EXPECT_EQ(D->OrderingItemNo(), 1);
    EXPECT_EQ(D->OrderingLink(), u"CISLO_ORG");
    for (TDA_Row* R : Rows) {
      EXPECT_EQ(R->ByName(u"CISLO_ORG")->GetOrderingLinkItemNo(), 1);
      EXPECT_EQ(R->ByName(u"NAZEV")->GetOrderingLinkItemNo(), -1);  // no longer a link
    }
    D->Close();
  }
}

namespace {
// The key values of the rows as a walk from the first row lists them.
std::vector<Integer> WalkKeys(TDA_Dataset* D, const String& Key) {
  std::vector<Integer> Keys;
  for (D->First(); !D->Eof(); D->Next()) Keys.push_back(D->FieldByName(Key)->GetAsInteger());
  return Keys;
}
}  // namespace

// Without a RETURNING clause of its own (switched off, or not offered for the kind), the
// buffered dataset still asks for the row back where its buffer needs it: an edit that is read
// again afterwards, a new row whose key the server fills in, a lock that re-reads the row.
TEST_F(BDatasetDbTest, TheRowIsAskedBackWhereTheBufferNeedsItWithoutTheClauseSwitchedOn) {
  TTestBDataset* D =
      NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
  D->SetRequestLive(true);
  D->SetUseReturningClause(false);
  D->Open();
  const struct {
    const char* What;
    TDA_UpdateKind Kind;
    TDA_BufferSynchroFlagsSet Flags;
    bool Inserting, NullKey, Pessimistic, Expected;
  } Cases[] = {
      {"edit, no flags", ukiModify, {}, false, false, false, false},
      {"edit read again after it", ukiModify, {bsAfterEdit}, false, false, false, true},
      {"new row with its key given", ukiInsert, {}, true, false, false, false},
      {"new row whose key the server gives", ukiInsert, {}, true, true, false, true},
      {"new row read again after it", ukiInsert, {bsAfterInsert}, true, false, false, true},
      {"insert asked outside an insert", ukiInsert, {}, false, false, false, false},
      {"lock, no flags", ukiLock, {}, false, false, false, false},
      {"lock read again before the edit", ukiLock, {bsBeforeEdit}, false, false, false, true},
      {"lock, pessimistic", ukiLock, {}, false, false, true, true},
      {"row selected", ukiSelectRow, {}, false, false, false, true},
      {"delete", ukiDelete, {bsAfterEdit, bsAfterInsert}, false, false, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    D->SetBufferSynchroFlags(C.Flags);
    D->SetPessimisticLocking(C.Pessimistic);
    if (C.Inserting) {
      D->Insert();
      if (!C.NullKey) D->FieldByName(u"CISLO_ORG")->SetAsInteger(500);
      D->FieldByName(u"NAZEV")->SetAsString(u"new");
    }
    EXPECT_EQ(D->SysUseReturningClause(C.Kind, false), C.Expected);
    if (C.Inserting) D->Cancel();
  }
  D->SetPessimisticLocking(false);
}

// A new row whose key the server gives (a trigger over a generator) comes back with it, whether
// the key links are named or made from the table's primary key: the check reads the new row's
// own key column, which the links made at prepare point to as well. Without the key the row
// would stand in the buffer under a NULL key, and its bookmark would reach no row.
TEST_F(BDatasetDbTest, ANewRowTakesTheKeyTheServerGivesWithNamedOrSchemaKeyLinks) {
  const struct {
    const char* What;
    const char16_t* Keys;
  } Cases[] = {
      {"named key links", u"GENS.ID"},
      {"key links from the primary key", u""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestBDataset* D = NewDataset(u"SELECT ID, NAZEV FROM GENS ORDER BY ID", C.Keys);
    D->SetRequestLive(true);
    // The key column is NOT NULL; the trigger fills it, so the post does not ask for it.
    D->SetCheckRequired(false);
    D->Open();
    D->Insert();
    D->FieldByName(u"NAZEV")->SetAsString(u"given");
    EXPECT_TRUE(D->SysUseReturningClause(ukiInsert, false));
    D->Post();
    EXPECT_EQ(D->KeyLinks()->Count(), 1);
    ASSERT_FALSE(D->FieldByName(u"ID")->IsNull());
    const Integer Id = D->FieldByName(u"ID")->GetAsInteger();
    EXPECT_GT(Id, 100);
    const RawByteString Mark = D->GetBookmark();
    D->First();
    D->SetBookmark(Mark);
    EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), Id);
    EXPECT_EQ(Text(D, u"NAZEV"), u"given");
    delete D;
    if (Tr->Started()) Tr->Rollback();
  }
}

// A row taken out of the buffer is the row asked for, also when the before-scroll step it runs
// for the current row moves the buffer row (a grid paints the rows a post changed).
TEST_F(BDatasetDbTest, ABufferRowTakenOutIsTheRowAskedForWhateverTheScrollStepDoes) {
  TTestBDataset* D =
      NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
  D->Open();
  D->Last();
  D->SetRowNum(5);
  D->SetBeforeScroll([&](TDA_Dataset*) { D->SetBufferRowNum(2); });
  EXPECT_TRUE(D->DeleteBufferRowNum(5));
  EXPECT_EQ(D->FieldByName(u"CISLO_ORG")->GetAsInteger(), 6);
  D->SetBeforeScroll(nullptr);
  EXPECT_EQ(WalkKeys(D, u"CISLO_ORG"), (std::vector<Integer>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}));
}

// A new row pending in the cache waits off the list after the rows are read again until the
// fetch brings the row it followed; its bookmark reaches it meanwhile, for the current row and
// for the buffer row alike.
TEST_F(BDatasetDbTest, TheBookmarkOfAWaitingNewRowReachesIt) {
  TTestBDataset* D =
      NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
  D->SetRequestLive(true);
  D->SetCachedUpdates(true);
  D->Open();
  D->SetRowNum(7);
  D->Insert();
  D->FieldByName(u"CISLO_ORG")->SetAsInteger(600);
  D->FieldByName(u"NAZEV")->SetAsString(u"new");
  D->Post();
  const RawByteString New = D->GetBookmark();
  ASSERT_FALSE(New.empty());
  D->First();
  D->Refresh();
  EXPECT_LT(D->GetBufferRowCount(), 7);
  D->SetBufferBookmark(New);
  EXPECT_EQ(D->GetBufferBookmark(), New);
  EXPECT_EQ(D->GetBufferFields()->ByName(u"NAZEV")->GetAsString(), u"new");
  EXPECT_EQ(D->RowNum(), 1);
  D->SetBookmark(New);
  EXPECT_EQ(D->FieldByName(u"CISLO_ORG")->GetAsInteger(), 600);
  EXPECT_EQ(D->RowNum(), 7);
  D->CancelUpdates();
}

// What a grid reads through the buffer row while the current row is edited, and what a post
// that moves a sort column leaves on the row (cached, so that the server's rows stay).
TEST_F(BDatasetDbTest, TheBufferRowShowsTheRowBeingEditedAndAMovedSortColumnMarksTheRow) {
  TTestBDataset* D =
      NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
  D->SetRequestLive(true);
  D->SetCachedUpdates(true);
  D->Open();
  D->SetRowNum(3);
  const struct {
    const char* What;
    Integer BufferRow;
    const char16_t* Shown;
  } Rows[] = {{"on the edited row", 3, u"typed"}, {"on another row", 4, u"org 4"}};
  for (const auto& C : Rows) {
    SCOPED_TRACE(C.What);
    D->SetBufferRowNum(C.BufferRow);
    D->Edit();
    D->FieldByName(u"NAZEV")->SetAsString(u"typed");
    EXPECT_EQ(D->GetBufferFields()->ByName(u"NAZEV")->GetAsString(), String(C.Shown));
    D->Cancel();
  }
  const struct {
    const char* What;
    Integer Row;
    const char16_t* Column;
    bool Unsorted;
  } Posts[] = {{"another column", 5, u"NAZEV", false}, {"the sort column", 6, u"CISLO_ORG", true}};
  for (const auto& C : Posts) {
    SCOPED_TRACE(C.What);
    D->SetRowNum(C.Row);
    D->Edit();
    D->FieldByName(C.Column)->SetAsString(u"700");
    D->Post();
    EXPECT_EQ(HasRF(D->RowFlags(), rfUnsorted), C.Unsorted);
  }
  D->CancelUpdates();
}

// Nowhere, at each end of a refined order: an empty bookmark goes to the end the rows were
// opened from; the buffer row without either end in the buffer stands on no row.
TEST_F(BDatasetDbTest, AnEmptyBookmarkGoesToTheEndTheRefinedRowsWereOpenedFrom) {
  TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS", u"ORGS.CISLO_ORG");
  D->OrderingItems()->SetText(u"NAZEV=NAZEV ASC, CISLO_ORG ASC");
  D->OrderingLinks()->SetText(u"NAZEV=1");
  D->OrderingLinks()->SetLinkParamIsSet(u"NAZEV", u"POS", true);
  D->SetOrderingLinkName(u"NAZEV");
  D->SetOrderingItemNo(1);
  D->Open();
  ASSERT_TRUE(D->GetHorizontalRefinement());
  D->Last();
  EXPECT_EQ(D->RefineZone(), rzBot);
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 9");
  EXPECT_FALSE(D->GetBufferHasBof());
  D->Prior();
  D->Prior();
  D->SetBookmark(RawByteString());
  EXPECT_TRUE(D->Eof());
  EXPECT_EQ(D->GetBookmark(), RawByteString());
  // The buffer holds the end only: the buffer row goes there.
  D->SetBufferBookmark(RawByteString());
  EXPECT_EQ(D->GetBufferRowNum(), D->GetEofRowNum());
  EXPECT_EQ(D->GetBufferBookmark(), RawByteString());
  // Opened in the middle: neither end is in the buffer, and the buffer row shows no row.
  D->SetOrderingRefineStr(u"'org 4'");
  EXPECT_EQ(D->RefineZone(), rzMid);
  D->Next();  // the window opens before its first row
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 4");
  ASSERT_FALSE(D->GetBufferHasBof());
  ASSERT_FALSE(D->GetBufferHasEof());
  D->SetBufferRowNum(D->RowNum());
  D->SetBufferBookmark(RawByteString());
  EXPECT_EQ(D->GetBufferFields()->RowState(), rsNone);
  EXPECT_EQ(D->GetBufferBookmark(), RawByteString());
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 4");  // the current row stays
  // The empty bookmark in the middle: to the beginning, the rows read again from the top.
  D->SetBookmark(RawByteString());
  EXPECT_TRUE(D->Bof());
  EXPECT_EQ(D->RefineZone(), rzTop);
  D->Next();
  EXPECT_EQ(Text(D, u"NAZEV"), u"org 1");
}

// Written at the cursor position, a row needs the fields cursor opened on it: a row the server
// no longer holds stops the write with the message that says so, and the row waits as it was.
TEST_F(BDatasetDbTest, APositionedWriteOfARowGoneFromTheServerStopsWithItsMessage) {
  const struct {
    const char* What;
    bool Delete;
  } Cases[] = {{"edit", false}, {"delete", true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestBDataset* D =
        NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
    D->SetRequestLive(true);
    D->SetSearchedEdits(false);
    D->SetSearchedDeletes(false);
    D->Open();
    D->SetRowNum(4);
    ASSERT_EQ(D->FieldByName(u"CISLO_ORG")->GetAsInteger(), 4);
    Run(u"DELETE FROM ORGS WHERE CISLO_ORG = 4");
    const String Message = testsupport::MessageOf([&] {
      if (C.Delete) {
        D->Delete();
      } else {
        D->Edit();
        D->FieldByName(u"NAZEV")->SetAsString(u"typed");
        D->Post();
      }
    });
    EXPECT_NE(Message.find(u"Record key was lost\r\nFailed to open cursor"), String::npos)
        << testsupport::U8(Message);
    EXPECT_EQ(D->FieldByName(u"CISLO_ORG")->GetAsInteger(), 4);
    EXPECT_EQ(D->GetBufferRowCount(), 4);
    if (D->State() == dssEdit) D->Cancel();
    Run(u"INSERT INTO ORGS VALUES (4, 'org 4')");
    D->Free();
  }
}

// A row kept for its cached edit though the server no longer holds it waits off the list after
// the rows are read again, until the fetch brings the row it followed; its bookmark reaches it
// meanwhile, as a waiting new row's does.
TEST_F(BDatasetDbTest, TheBookmarkOfAWaitingRowGoneFromTheServerReachesIt) {
  TTestBDataset* D =
      NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
  D->SetRequestLive(true);
  D->SetCachedUpdates(true);
  D->Open();
  D->SetRowNum(6);
  D->Edit();
  D->FieldByName(u"NAZEV")->SetAsString(u"kept");
  D->Post();
  const RawByteString Kept = D->GetBookmark();
  Run(u"DELETE FROM ORGS WHERE CISLO_ORG = 6");
  D->NodeList()->CurRef().Node->RowFlags |= RF(rfNeedServerSync);
  D->First();
  D->SetRowNum(6);
  ASSERT_EQ(D->FieldByName(u"CISLO_ORG")->GetAsInteger(), 6);
  ASSERT_TRUE(HasRF(D->RowFlags(), rfGoneOnServer));
  D->First();
  D->Refresh();
  EXPECT_LT(D->GetBufferRowCount(), 6);
  D->SetBufferBookmark(Kept);
  EXPECT_EQ(D->GetBufferBookmark(), Kept);
  D->SetBookmark(Kept);
  EXPECT_EQ(D->FieldByName(u"CISLO_ORG")->GetAsInteger(), 6);
  EXPECT_EQ(Text(D, u"NAZEV"), u"kept");
  EXPECT_EQ(D->RowNum(), 6);
  // The walk lists it in its place, once.
  EXPECT_EQ(WalkKeys(D, u"CISLO_ORG"), (std::vector<Integer>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  D->CancelUpdates();
  Run(u"INSERT INTO ORGS VALUES (6, 'org 6')");
}

// A handler the fetch itself runs (the after-row step of the first row Last fetches, or the
// record filter testing that row) moves the buffer row or the current row. A move served by the
// rows listed so far is made; one that would fetch on (a row not fetched yet, the waiting row
// whose place is still ahead, FetchAll) must not start a fetch of its own inside the one running:
// that took the cursor's next rows in before the row being fetched (a row lost, one listed
// twice). Such a move finds no row: a bookmark leaves no row (as any bookmark not found does), a
// row number or Next leaves the current row where it is. The walk afterwards lists every row
// once, in order, and the waiting row keeps its edit.
TEST_F(BDatasetDbTest, TheBookmarkOfAWaitingRowGoneFromTheServerLookedUpDuringAFetch) {
  struct Marks {
    RawByteString First, Listed, Kept;
  };
  // What the handler sees right after its move: the current row's key (0: no current row) and,
  // for a move of the buffer row, whether the buffer row stands on the first row (or on none).
  enum class Buffer { NotMoved, None, First };
  const struct {
    const char* What;
    std::function<void(TTestBDataset*, const Marks&)> Move;
    Integer Current;
    Buffer Buf;
    bool ByFilter = false;  // moved by the record filter instead of AfterFetchRow
  } Cases[] = {
      {"the buffer row to a row not fetched yet",
       [](TTestBDataset* D, const Marks& M) { D->SetBufferBookmark(M.Listed); }, 1, Buffer::None},
      {"the buffer row to the waiting row",
       [](TTestBDataset* D, const Marks& M) { D->SetBufferBookmark(M.Kept); }, 1, Buffer::None},
      {"the buffer row to a listed row",
       [](TTestBDataset* D, const Marks& M) { D->SetBufferBookmark(M.First); }, 1, Buffer::First},
      {"the current row to a row not fetched yet, by bookmark",
       [](TTestBDataset* D, const Marks& M) { D->SetBookmark(M.Listed); }, 0, Buffer::NotMoved},
      {"the current row to the waiting row, by bookmark",
       [](TTestBDataset* D, const Marks& M) { D->SetBookmark(M.Kept); }, 0, Buffer::NotMoved},
      {"the current row to a row not fetched yet, by number",
       [](TTestBDataset* D, const Marks&) { D->SetRowNum(9); }, 1, Buffer::NotMoved},
      {"the current row to the next row, not fetched yet",
       [](TTestBDataset* D, const Marks&) { D->Next(); }, 1, Buffer::NotMoved},
      {"the current row to before the first row",
       [](TTestBDataset* D, const Marks&) { D->Prior(); }, 0, Buffer::NotMoved},
      {"the current row to the last row listed so far",
       [](TTestBDataset* D, const Marks&) { D->Last(); }, 1, Buffer::NotMoved},
      {"every row fetched, the current row kept",
       [](TTestBDataset* D, const Marks&) { D->FetchAll(); }, 1, Buffer::NotMoved},
      {"the record filter: the buffer row to the waiting row",
       [](TTestBDataset* D, const Marks& M) { D->SetBufferBookmark(M.Kept); }, 1, Buffer::None,
       true},
      {"the record filter: the current row to a row not fetched yet, by number",
       [](TTestBDataset* D, const Marks&) { D->SetRowNum(9); }, 1, Buffer::NotMoved, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestBDataset* D =
        NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    D->Open();
    Marks M;
    M.First = D->GetBookmark();
    D->SetRowNum(2);
    M.Listed = D->GetBookmark();
    D->SetRowNum(6);
    D->Edit();
    D->FieldByName(u"NAZEV")->SetAsString(u"kept");
    D->Post();
    M.Kept = D->GetBookmark();
    Run(u"DELETE FROM ORGS WHERE CISLO_ORG = 6");
    D->NodeList()->CurRef().Node->RowFlags |= RF(rfNeedServerSync);
    D->First();
    D->SetRowNum(6);
    ASSERT_TRUE(HasRF(D->RowFlags(), rfGoneOnServer));
    D->First();
    D->Refresh();
    ASSERT_LT(D->GetBufferRowCount(), 6);
    int Looked = 0;
    bool Armed = false;
    const auto Handler = [&] {
      if (!Armed || Looked++ != 0) return;
      C.Move(D, M);
      EXPECT_EQ(D->Bof() || D->Eof() ? 0 : D->FieldByName(u"CISLO_ORG")->GetAsInteger(), C.Current);
      if (C.Buf != Buffer::NotMoved)
        EXPECT_EQ(D->GetBufferBookmark(), C.Buf == Buffer::First ? M.First : RawByteString());
    };
    if (C.ByFilter)
      D->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row*, bool& Accept) {
        Accept = true;
        Handler();
      });
    else
      D->SetAfterFetchRow([&](TDA_Dataset*) { Handler(); });
    Armed = true;
    D->Last();
    Armed = false;
    D->SetAfterFetchRow(nullptr);
    D->SetOnFilterRecord(nullptr);
    EXPECT_GT(Looked, 0);
    EXPECT_EQ(WalkKeys(D, u"CISLO_ORG"),
              (std::vector<Integer>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    D->SetBookmark(M.Kept);
    EXPECT_EQ(Text(D, u"NAZEV"), u"kept");
    D->CancelUpdates();
    Run(u"INSERT INTO ORGS VALUES (6, 'org 6')");
    delete D;
  }
}

// In a refined order the rows come from the internal cursors, and the record filter tests each
// one as it is taken in: a move it asks there is served by the rows listed so far as well (a
// fetch of its own read the window's next rows in ahead of the row in hand).
TEST_F(BDatasetDbTest, TheRecordFilterMovingTheBufferRowWhileARefinedWindowReadsOn) {
  TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS", u"ORGS.CISLO_ORG");
  D->OrderingItems()->SetText(u"NAZEV=NAZEV ASC, CISLO_ORG ASC");
  D->OrderingLinks()->SetText(u"NAZEV=1");
  D->OrderingLinks()->SetLinkParamIsSet(u"NAZEV", u"POS", true);
  D->SetOrderingLinkName(u"NAZEV");
  D->SetOrderingItemNo(1);
  D->Open();
  ASSERT_TRUE(D->GetHorizontalRefinement());
  D->Last();
  ASSERT_EQ(Text(D, u"NAZEV"), u"org 9");
  const RawByteString Ahead = D->GetBookmark();
  D->SetOrderingRefineStr(u"'org 4'");
  ASSERT_EQ(D->RefineZone(), rzMid);
  D->Next();
  ASSERT_EQ(Text(D, u"NAZEV"), u"org 4");
  int Looked = 0;
  bool Armed = false;  // not while setting the handler tests the rows listed already
  D->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row*, bool& Accept) {
    Accept = true;
    if (Armed && Looked++ == 0) D->SetBufferBookmark(Ahead);
  });
  Armed = true;
  std::vector<String> Walked;
  for (; !D->Eof(); D->Next()) Walked.push_back(Text(D, u"NAZEV"));
  D->SetOnFilterRecord(nullptr);
  EXPECT_GT(Looked, 0);
  EXPECT_EQ(Walked,
            (std::vector<String>{u"org 4", u"org 5", u"org 6", u"org 7", u"org 8", u"org 9"}));
  delete D;
}

// A refresh asked by a handler of the fetch (the after-row step of a row Last fetches) reads the
// rows again while the row in hand is still to be taken in: the rows come once each, in order,
// whether or not the row in hand is the one the refresh reads again.
TEST_F(BDatasetDbTest, ARefreshAskedByAHandlerOfTheFetchListsEveryRowOnce) {
  for (const Integer At : {1, 5}) {
    SCOPED_TRACE(At);
    TTestBDataset* D =
        NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
    D->Open();
    ASSERT_LT(D->GetBufferRowCount(), 6);
    int Looked = 0;
    D->SetAfterFetchRow([&](TDA_Dataset*) {
      if (Looked++ == At - 1) D->Refresh();
    });
    D->Last();
    D->SetAfterFetchRow(nullptr);
    EXPECT_GE(Looked, At);
    // The cursor counts the rows it gave the list, not the one dropped.
    EXPECT_EQ(D->CursorRowNum(), D->GetBufferRowCount());
    EXPECT_EQ(WalkKeys(D, u"CISLO_ORG"),
              (std::vector<Integer>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(D->CursorRowNum(), 12);
    delete D;
  }
}

// A handler of the fetch (the after-row step of a row Last fetches) that reads the rows again
// (a refresh, or a close and an open), applies the cached changes or closes the dataset: the
// cursor a refresh or reopen makes reads its first rows as any open does, and Last, its fetch
// ended by the new cursor, stays on the row the reading left current. Held back like reading
// on from the cursor in hand, the new cursor gave the list no row: Last left the dataset open on
// no row, before the first. An apply leaves the cursor to go on to the end; a close ends it all.
TEST_F(BDatasetDbTest, AHandlerOfTheFetchReadingTheRowsAgainLeavesLastOnARow) {
  const struct {
    const char* What;
    std::function<void(TTestBDataset*)> Act;
    bool Open;         // the dataset is open after Last
    Integer Shown;     // the current row's key after Last
  } Cases[] = {
      {"a refresh", [](TTestBDataset* D) { D->Refresh(); }, true, 1},
      {"a close and an open",
       [](TTestBDataset* D) {
         D->Close();
         D->Open();
       },
       true, 1},
      {"the cached changes applied", [](TTestBDataset* D) { D->ApplyUpdates(); }, true, 12},
      {"a close", [](TTestBDataset* D) { D->Close(); }, false, 0},
  };
  for (const auto& C : Cases)
    for (const Integer At : {1, 5}) {
      SCOPED_TRACE(std::string(C.What) + ", at fetched row " + std::to_string(At));
      TTestBDataset* D =
          NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
      D->SetRequestLive(true);
      D->SetCachedUpdates(true);
      D->Open();
      ASSERT_LT(D->GetBufferRowCount(), 6);
      D->Edit();
      D->FieldByName(u"NAZEV")->SetAsString(u"kept");
      D->Post();
      int Looked = 0;
      D->SetAfterFetchRow([&](TDA_Dataset*) {
        if (Looked++ == At - 1) C.Act(D);
      });
      EXPECT_EQ(testsupport::MessageOf([&] { D->Last(); }), u"(no exception)");
      D->SetAfterFetchRow(nullptr);
      EXPECT_GE(Looked, At);
      EXPECT_EQ(D->Active(), C.Open);
      if (D->Active()) {
        EXPECT_FALSE(D->Bof());
        EXPECT_FALSE(D->Eof());
        EXPECT_EQ(D->FieldByName(u"CISLO_ORG")->GetAsInteger(), C.Shown);
        EXPECT_EQ(D->GetRowNum(), C.Shown);
        EXPECT_EQ(WalkKeys(D, u"CISLO_ORG"),
                  (std::vector<Integer>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        D->CancelUpdates();
      }
      delete D;
      if (Tr->Started()) Tr->Rollback();
    }
}

// The record filter asks for a refresh (or a close and an open) while it tests a row Last
// fetches, in whole rows and in key mode: the row in hand belongs to the cursor before the
// refresh, and nothing of it goes into the list the new cursor fills. Written into its node
// after the filter, it marked a node the refresh had taken out (and one the new cursor may have
// taken up for another row) and packed the old cursor's row into it.
TEST_F(BDatasetDbTest, TheRecordFilterReadingTheRowsAgainLeavesEveryRowItsOwnValues) {
  const struct {
    const char* What;
    std::function<void(TTestBDataset*)> Act;
  } Acts[] = {
      {"a refresh", [](TTestBDataset* D) { D->Refresh(); }},
      {"a close and an open",
       [](TTestBDataset* D) {
         D->Close();
         D->Open();
       }},
  };
  for (const bool WholeRows : {true, false})
    for (const auto& A : Acts)
      for (const Integer At : {1, 5}) {
        SCOPED_TRACE(std::string(A.What) + (WholeRows ? ", whole rows" : ", key mode") +
                     ", at fetched row " + std::to_string(At));
        TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG",
                                      u"ORGS.CISLO_ORG");
        D->SetFetchWholeRows(WholeRows);
        D->Open();
        ASSERT_LT(D->GetBufferRowCount(), 6);
        int Looked = 0;
        bool Armed = false;  // not while setting the handler tests the rows listed already
        D->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row*, bool& Accept) {
          Accept = true;
          if (Armed && Looked++ == At - 1) A.Act(D);
        });
        Armed = true;
        EXPECT_EQ(testsupport::MessageOf([&] { D->Last(); }), u"(no exception)");
        Armed = false;
        EXPECT_GE(Looked, At);
        std::vector<String> Walked;
        for (D->First(); !D->Eof(); D->Next())
          Walked.push_back(Text(D, u"CISLO_ORG") + u":" + Text(D, u"NAZEV"));
        std::vector<String> Expected;
        for (int i = 1; i <= 12; ++i)
          Expected.push_back(IntToStr(i) + u":org " + IntToStr(i));
        EXPECT_EQ(Walked, Expected);
        D->SetOnFilterRecord(nullptr);
        delete D;
      }
}

// The record filter moves the buffer row or the current row while it tests a row Last fetches,
// in key mode as in whole rows (in key mode the filter tests the row through the buffer row,
// which the fetch itself moved onto it): a move served by the rows listed so far is made, one
// that would read on is not, and the walk afterwards lists every row once, with its own values.
TEST_F(BDatasetDbTest, TheRecordFilterMovingARowWhileLastFetchesInKeyModeAndWholeRows) {
  const struct {
    const char* What;
    std::function<void(TTestBDataset*, const RawByteString&)> Move;
  } Moves[] = {
      {"the buffer row to the first row",
       [](TTestBDataset* D, const RawByteString& First) { D->SetBufferBookmark(First); }},
      {"the buffer row to a row not fetched yet",
       [](TTestBDataset* D, const RawByteString&) { D->SetBufferRowNum(10); }},
      {"the current row to a row not fetched yet",
       [](TTestBDataset* D, const RawByteString&) { D->SetRowNum(10); }},
      {"every row fetched", [](TTestBDataset* D, const RawByteString&) { D->FetchAll(); }},
  };
  for (const bool WholeRows : {true, false})
    for (const auto& M : Moves) {
      SCOPED_TRACE(std::string(M.What) + (WholeRows ? ", whole rows" : ", key mode"));
      TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG",
                                    u"ORGS.CISLO_ORG");
      D->SetFetchWholeRows(WholeRows);
      D->Open();
      ASSERT_LT(D->GetBufferRowCount(), 6);
      const RawByteString First = D->GetBookmark();
      int Looked = 0;
      bool Armed = false;  // not while setting the handler tests the rows listed already
      D->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row*, bool& Accept) {
        Accept = true;
        if (Armed && Looked++ == 0) M.Move(D, First);
      });
      Armed = true;
      EXPECT_EQ(testsupport::MessageOf([&] { D->Last(); }), u"(no exception)");
      Armed = false;
      EXPECT_GT(Looked, 0);
      EXPECT_EQ(D->FieldByName(u"CISLO_ORG")->GetAsInteger(), 12);
      std::vector<String> Walked;
      for (D->First(); !D->Eof(); D->Next())
        Walked.push_back(Text(D, u"CISLO_ORG") + u":" + Text(D, u"NAZEV"));
      std::vector<String> Expected;
      for (int i = 1; i <= 12; ++i) Expected.push_back(IntToStr(i) + u":org " + IntToStr(i));
      EXPECT_EQ(Walked, Expected);
      D->SetOnFilterRecord(nullptr);
      delete D;
    }
}

// In a refined order the rows come from the internal cursors; the record filter testing one of
// them reads the rows again (a refresh, or a close and an open). The row in hand came from the
// cursors before: nothing of it goes into the list the new reading fills, and a walk back from
// the end lists every row once with its own values. Marked and packed after the filter, it was
// written into a node the new reading had taken up for another row, which then showed empty (the
// first row); held back from reading its first rows, the new reading crashed the walk.
TEST_F(BDatasetDbTest, TheRecordFilterReadingTheRowsAgainWhileARefinedWindowReadsOn) {
  const struct {
    const char* What;
    std::function<void(TTestBDataset*)> Act;
  } Acts[] = {
      {"a refresh", [](TTestBDataset* D) { D->Refresh(); }},
      {"a close and an open",
       [](TTestBDataset* D) {
         D->Close();
         D->Open();
       }},
  };
  for (const auto& A : Acts) {
    SCOPED_TRACE(A.What);
    TTestBDataset* D = NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS", u"ORGS.CISLO_ORG");
    D->OrderingItems()->SetText(u"NAZEV=NAZEV ASC, CISLO_ORG ASC");
    D->OrderingLinks()->SetText(u"NAZEV=1");
    D->OrderingLinks()->SetLinkParamIsSet(u"NAZEV", u"POS", true);
    D->SetOrderingLinkName(u"NAZEV");
    D->SetOrderingItemNo(1);
    D->Open();
    ASSERT_TRUE(D->GetHorizontalRefinement());
    D->SetOrderingRefineStr(u"'org 4'");
    ASSERT_EQ(D->RefineZone(), rzMid);
    D->Next();
    ASSERT_EQ(Text(D, u"NAZEV"), u"org 4");
    int Looked = 0;
    bool Armed = false;  // not while setting the handler tests the rows listed already
    D->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row*, bool& Accept) {
      Accept = true;
      if (Armed && Looked++ == 0) A.Act(D);
    });
    Armed = true;
    EXPECT_EQ(testsupport::MessageOf([&] {
                for (int n = 0; !D->Eof() && n < 40; ++n) D->Next();
              }),
              u"(no exception)");
    Armed = false;
    EXPECT_GT(Looked, 0);
    ASSERT_TRUE(D->Eof());
    std::vector<String> Back;
    for (D->Prior(); !D->Bof(); D->Prior())
      Back.push_back(Text(D, u"CISLO_ORG") + u":" + Text(D, u"NAZEV"));
    std::vector<String> Expected;
    for (const int i : {9, 8, 7, 6, 5, 4, 3, 2, 12, 11, 10, 1})
      Expected.push_back(IntToStr(i) + u":org " + IntToStr(i));
    EXPECT_EQ(Back, Expected);
    D->SetOnFilterRecord(nullptr);
    delete D;
  }
}

// An edit starts from the row as the server has it when the buffer is to be synchronised
// before edits; otherwise from the buffered row. A row announced while the edit is open waits
// for the edit's end: the edit and what was typed stay.
TEST_F(BDatasetDbTest, AnEditStartsFromTheServersRowOnlyWhenAskedAndAnAnnouncedRowWaitsForIt) {
  const struct {
    const char* What;
    TDA_BufferSynchroFlagsSet Flags;
    const char16_t* Shown;
  } Cases[] = {{"buffered row", {}, u"org 3"}, {"read again before the edit", {bsBeforeEdit}, u"server"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestBDataset* D =
        NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
    D->SetRequestLive(true);
    D->SetBufferSynchroFlags(C.Flags);
    D->Open();
    D->SetRowNum(3);
    Run(u"UPDATE ORGS SET NAZEV = 'server' WHERE CISLO_ORG = 3");
    D->Edit();
    EXPECT_EQ(Text(D, u"NAZEV"), String(C.Shown));
    D->FieldByName(u"NAZEV")->SetAsString(u"typed");
    D->InsertBufferBookmark(D->GetBookmark());
    EXPECT_EQ(D->State(), dssEdit);
    EXPECT_EQ(Text(D, u"NAZEV"), u"typed");
    D->Cancel();
    Run(u"UPDATE ORGS SET NAZEV = 'org 3' WHERE CISLO_ORG = 3");
    D->Free();
  }
}

// A pessimistic edit that reads the row again before the edit (the buffer kept in step before an
// edit), the row gone from the server: the lock refuses it before the read, searched or
// positioned, and the dataset stays browsing on the row as shown.
TEST_F(BDatasetDbTest, ALockedEditOfARowGoneFromTheServerIsRefusedBeforeItsRead) {
  struct TCase {
    bool Searched;
    const char16_t* Message;
  };
  for (const TCase& C : {TCase{true, u"Record was not located to update"},
                         TCase{false, u"Record key was lost"}}) {
    SCOPED_TRACE(C.Searched ? "searched" : "positioned");
    TTestBDataset* D =
        NewDataset(u"SELECT CISLO_ORG, NAZEV FROM ORGS ORDER BY CISLO_ORG", u"ORGS.CISLO_ORG");
    D->SetRequestLive(true);
    D->SetSearchedEdits(C.Searched);
    D->SetPessimisticLocking(true);
    D->SetBufferSynchroFlags(TDA_BufferSynchroFlagsSet{bsBeforeEdit});
    D->Open();
    D->SetRowNum(3);
    Run(u"DELETE FROM ORGS WHERE CISLO_ORG = 3");
    const String Message = testsupport::MessageOf([&] { D->Edit(); });
    EXPECT_NE(Message.find(C.Message), String::npos) << testsupport::U8(Message);
    EXPECT_EQ(D->State(), dssBrowse);
    EXPECT_EQ(Text(D, u"NAZEV"), u"org 3");
    if (D->State() != dssBrowse) D->Cancel();
    Run(u"INSERT INTO ORGS VALUES (3, 'org 3')");
    D->Free();
  }
}

// The record filter judges a fetched row as the dataset shows it, whichever cursor fetched it and
// whether whole rows or keys are read: its calculated columns computed, its columns in the case
// the query's settings give them. The rows are walked down from the top (the dataset's own
// cursor) and up from the bottom (a window read backwards by an internal cursor).
TEST_F(BDatasetDbTest, TheRecordFilterJudgesAFetchedRowAsTheDatasetShowsIt) {
  struct Case {
    const char* What;
    bool Calculated;  // else NAZEV shown in capitals
    std::vector<int> Down;
  } Cases[] = {
      {"a calculated column", true, {10, 12, 2, 4, 6, 8}},
      {"a column shown in capitals", false, {1, 10, 11, 12}},
  };
  for (const bool KeyMode : {false, true})
    for (const Case& C : Cases) {
      SCOPED_TRACE(std::string(C.What) + (KeyMode ? ", key mode" : ", whole rows"));
      auto* Q = new TDA_Query(Session);
      Q->SetConnection(Db);
      Q->SetTransaction(Tr);
      Q->SetSQLText(u"SELECT CISLO_ORG, NAZEV FROM ORGS");
      Q->KeyLinks()->SetText(u"ORGS.CISLO_ORG");
      Q->SetFetchWholeRows(!KeyMode);
      Q->OrderingItems()->SetText(u"NAZEV=NAZEV ASC, CISLO_ORG ASC");
      Q->OrderingLinks()->SetText(u"NAZEV=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"NAZEV", u"POS", true);
      Q->SetOrderingLinkName(u"NAZEV");
      Q->SetOrderingItemNo(1);
      const bool Calc = C.Calculated;
      if (Calc) {
        Q->CalculatedFields()->SetText(u"PARITY=VARCHAR(4)");
        Q->SetOnCalculateField([](TObject*, TDA_Row* R, TDA_Column*) {
          const bool Odd = R->ByName(u"CISLO_ORG")->GetAsInteger() % 2;
          R->ByName(u"PARITY")->SetAsString(Odd ? u"ODD" : u"EVEN");
        });
      } else {
        Q->PubFieldsCharCase()->SetText(u"NAZEV=U");
      }
      Q->SetOnFilterRecord([Calc](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = Calc ? R->ByName(u"PARITY")->GetAsString() == u"EVEN"
                      : R->ByName(u"NAZEV")->GetAsString().rfind(u"ORG 1", 0) == 0;
      });
      Q->SetFiltered(true);
      Q->Open();
      const auto Id = [Q] { return Q->FieldByName(u"CISLO_ORG")->GetAsInteger(); };
      std::vector<int> Down, Up;
      for (Q->First(); !Q->Eof(); Q->Next()) Down.push_back(Id());
      for (Q->Last(); !Q->Bof(); Q->Prior()) Up.insert(Up.begin(), Id());
      EXPECT_EQ(Down, C.Down);
      EXPECT_EQ(Up, C.Down);
      delete Q;
    }
}
