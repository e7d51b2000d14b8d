// Rows read again and rows marked on a buffered dataset: the binding cursor's bind parameters
// and merge of a row the cached updates left to the server, the plain cursor's first step, the
// calculated columns recomputed for every buffered row, the SQL of the dataset and its cursors
// made stale together, a row selected by bookmark while it waits aside during a refresh, rows
// invalidated all at once, the last search's criteria with their consumer data, and a range of
// rows selected by the numbers the dataset shows, a selected row deleted in the cache among the
// selected bookmarks, and a range of marked rows validated with both its ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_BindingCursor.h"
#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_NodeRecord.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

constexpr int Rows = 8;

std::string Script() {
  std::string S =
      "CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(20), POZN VARCHAR(20));"
      "CREATE TABLE PAIRS (ID INTEGER NOT NULL, CODE VARCHAR(4) NOT NULL, NAZEV VARCHAR(20),"
      " PRIMARY KEY (ID, CODE));";
  for (int i = 1; i <= Rows; ++i)
    S += "INSERT INTO ITEMS VALUES (" + std::to_string(i) + ", 'item " + std::to_string(i) +
         "', 'p');";
  for (int i = 1; i <= 3; ++i)
    S += "INSERT INTO PAIRS VALUES (" + std::to_string(i) + ", 'K" + std::to_string(i) + "', 'n" +
         std::to_string(i) + "');";
  return S;
}

class RereadDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  String CharSet() const override { return u"WIN1250"; }
  void TearDown() override {
    monitor_dsql_execute2 = nullptr;
    monitor_dsql_prepare = nullptr;
    QueryDbTest::TearDown();
  }
  TDA_BDataset* NewDataset(const String& Sql, const String& Keys) {
    auto* D = new TDA_BDataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(Sql);
    D->KeyLinks()->SetText(Keys);
    return D;
  }
};

}  // namespace

// ---- The binding cursor --------------------------------------------------------------------------

TEST_F(RereadDbTest, BindParametersTakeTheKeyColumnsNamesAndMismatchesAreRefused) {
  struct TCase {
    const char16_t* Sql;
    const char16_t* Keys;
    const char16_t* Custom;
    const char16_t* Error;  // the row is read
  };
  const TCase Cases[] = {
      {u"SELECT I.ID, I.NAZEV FROM ITEMS I", u"ITEMS.ID",
       u"SELECT I.ID, I.NAZEV FROM ITEMS I WHERE I.ID = ?/* BIND_0 */", u"(no exception)"},
      {u"SELECT ID, CODE, NAZEV FROM PAIRS", u"ID\r\nCODE",
       u"SELECT ID, CODE, NAZEV FROM PAIRS WHERE ID = ?/* BIND_0 */",
       u"Insufficient binding params"},
      {u"SELECT ID, CODE, NAZEV FROM PAIRS", u"ID\r\nCODE",
       u"SELECT ID, CODE, NAZEV FROM PAIRS WHERE ID = ?/* BIND_0 */ AND CODE = ?/* BIND_1 */"
       u" AND NAZEV = :NOSUCH",
       u"Invalid binding param: NOSUCH"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testsupport::U8(C.Custom));
    TDA_BDataset* D = NewDataset(C.Sql, C.Keys);
    auto* Custom = new TDA_StringList();
    Custom->SetText(C.Custom);
    D->SetSQLCustomKeySelect(Custom);
    delete Custom;
    D->Open();
    TDA_BindingCursor* FC = D->FieldsCursor();
    TDA_Node* N = D->NodeList()->CurRef().Node;
    const String Message = testsupport::MessageOf([&] { FC->QuickFetch(N, true, false, false); });
    EXPECT_EQ(Message, String(C.Error));
    if (Message == u"(no exception)") {
      // The key parameter stands for the key column: its names in the descriptor, and the
      // relation alias the column answers with.
      TDA_Column* P = FC->Params()->ByName(u"BIND_0");
      ASSERT_NE(P, nullptr);
      TDA_Column* K = D->GetKeyFields()->ColumnAt(0);
      EXPECT_EQ(P->Var().RelName(), RawByteString("ITEMS"));
      EXPECT_EQ(P->Var().SQLName(), RawByteString("ID"));
      EXPECT_EQ(P->RelAliasName(), K->RelAliasName());
      EXPECT_FALSE(P->RelAliasName().empty());
    }
    delete D;
  }
}

// Edited here, changed there, or left to the server by an ignored cached update: what the merge
// of the row read again keeps, and how it files the conflict.
TEST_F(RereadDbTest, ARowLeftToTheServerIsMergedByItsEditMode) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV, POZN FROM ITEMS ORDER BY ID", u"ITEMS.ID");
  D->SetUpdateModeEdit(umAllWhereAll);
  D->SetRequestLive(true);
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
  auto Reread = [&] {
    N->RowFlags |= RF(rfServerIgnore);
    EXPECT_TRUE(FC->QuickFetch(N, true, false, false));
    EXPECT_FALSE(HasRF(N->RowFlags, rfServerIgnore));
  };
  // Not changed here: the server's value is taken, the change counted as applied.
  Run(u"UPDATE ITEMS SET NAZEV = 'srv1' WHERE ID = 1");
  Reread();
  EXPECT_EQ(CF->ByName(u"NAZEV")->GetAsString(), u"srv1");
  ASSERT_NE(Conflict(1, cntSoftValue), nullptr);
  EXPECT_EQ(Conflict(1, cntSoftValue)->ConflictStatus, cnsApplied);
  // Changed here and there: the local value stays and the clash is filed, as ignored (a plain
  // re-read leaves it unresolved).
  CF->ByName(u"POZN")->SetAsString(u"local");
  PutRecord(N, CF->PSQLDA(), CF->RowBuffer(), rbtNewRec);
  PutRecord(N, CF->PSQLDA(), CF->OldBuffer(), rbtOldRec);
  Run(u"UPDATE ITEMS SET POZN = 'srv2' WHERE ID = 1");
  Reread();
  EXPECT_EQ(CF->ByName(u"POZN")->GetAsString(), u"local");
  ASSERT_NE(Conflict(2, cntHardValue), nullptr);
  EXPECT_EQ(Conflict(2, cntHardValue)->ConflictStatus, cnsIgnored);
  EXPECT_EQ(CF->ByName(u"POZN")->GetOldAsString(), u"srv2");
  // While the row is edited with all columns in its WHERE: the row keeps what the editor sees,
  // the server's value becomes the old one that the write compares against.
  D->Edit();
  Run(u"UPDATE ITEMS SET NAZEV = 'srv3' WHERE ID = 1");
  Reread();
  EXPECT_EQ(CF->ByName(u"NAZEV")->GetAsString(), u"srv1");
  EXPECT_EQ(CF->ByName(u"NAZEV")->GetOldAsString(), u"srv3");
  D->Cancel();
  delete D;
}

TEST_F(RereadDbTest, PlainCursorNextOpensThenStepsAndRaisesAtTheEnd) {
  auto* C = new TDA_Cursor(Session);
  C->SetConnection(Db);
  C->SetTransaction(Tr);
  C->SetSQLText(u"SELECT ID FROM ITEMS WHERE ID <= 2 ORDER BY ID");
  C->Next();  // not open yet: the first step opens it on its first row
  EXPECT_TRUE(C->Active());
  EXPECT_EQ(C->FieldByName(u"ID")->GetAsInteger(), 1);
  C->Next();
  EXPECT_EQ(C->FieldByName(u"ID")->GetAsInteger(), 2);
  EXPECT_FALSE(C->Eof());
  C->Next();
  EXPECT_TRUE(C->Eof());
  EXPECT_EQ(testsupport::MessageOf([&] { C->Next(); }), u"At end of Dataset");
  delete C;
}

// ---- Invalidation and selection -----------------------------------------------------------------

namespace {

// A link that notes the events it is handed and what a control would show at each.
class TShowingLink : public TDA_DataLink {
public:
  // Column: the one whose shown value is noted (none: nothing read).
  TShowingLink(TComponent* AOwner, TDA_Dataset* AD, const String& AColumn = String())
      : TDA_DataLink(AOwner), D(AD), Column(AColumn) {}
  void ProcessStatementEvent(TDA_StatementEventType Event, std::intptr_t Info) override {
    if (Event == setInvalidateRows || Event == setSelectedChanged) {
      Seen.push_back(
          {Event, Info, Column.empty() ? String() : D->FieldByName(Column)->GetAsString()});
    }
    TDA_DataLink::ProcessStatementEvent(Event, Info);
  }
  struct TSeen {
    TDA_StatementEventType Event;
    std::intptr_t Info;
    String Shown;
  };
  TDA_Dataset* D;
  String Column;
  std::vector<TSeen> Seen;
};

// Whether a node's packed record holds a text.
bool RecordHolds(TDA_Node* N, const std::string& Text) {
  const Byte* P = N->RecordData();
  const Byte* E = P + N->RecordLen();
  return P && std::search(P, E, Text.begin(), Text.end()) != E;
}

}  // namespace

TEST_F(RereadDbTest, RecomputedCalculationsReachEveryBufferedRowAndTheCurrentOne) {
  String Prefix = u"a:";
  TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ITEMS ORDER BY ID", u"ITEMS.ID");
  D->CalculatedFields()->SetText(u"CALC=VARCHAR(30)");
  D->SetRequestLive(true);
  D->SetOnCalculateField([&](TObject*, TDA_Row* R, TDA_Column*) {
    R->ByName(u"CALC")->SetAsString(Prefix + R->ByName(u"NAZEV")->GetAsString());
  });
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(D);
  auto* L = new TShowingLink(Session, D, u"CALC");
  L->SetDataSource(S);
  D->Open();
  D->FetchAll();
  D->SetRowNum(3);
  auto NodeOf = [&](Integer R) {
    TDA_Node* N = D->NodeList()->BofNode();
    for (Integer i = 0; i < R; ++i) N = N->Next();
    return N;
  };
  ASSERT_EQ(D->FieldByName(u"CALC")->GetAsString(), u"a:item 3");
  Prefix = u"b:";
  L->Seen.clear();
  D->InvalidateCalculatedFields();
  // One repaint of every row, and the current row's controls show the new value at it.
  ASSERT_EQ(L->Seen.size(), 1u);
  EXPECT_EQ(L->Seen[0].Event, setInvalidateRows);
  EXPECT_EQ(L->Seen[0].Info, InvalidNodePos);
  EXPECT_EQ(L->Seen[0].Shown, u"b:item 3");
  EXPECT_EQ(D->FieldByName(u"CALC")->GetAsString(), u"b:item 3");
  for (Integer R = 1; R <= Rows; ++R)
    EXPECT_TRUE(RecordHolds(NodeOf(R), "b:item " + std::to_string(R))) << R;
  // A row being edited keeps its values, in its controls and in its node.
  D->Edit();
  D->FieldByName(u"NAZEV")->SetAsString(u"edited");
  const String Shown = D->FieldByName(u"CALC")->GetAsString();
  Prefix = u"c:";
  D->InvalidateCalculatedFields();
  EXPECT_EQ(D->FieldByName(u"CALC")->GetAsString(), Shown);
  EXPECT_EQ(D->FieldByName(u"NAZEV")->GetAsString(), u"edited");
  EXPECT_TRUE(RecordHolds(NodeOf(3), "b:item 3"));
  EXPECT_TRUE(RecordHolds(NodeOf(4), "c:item 4"));
  D->Cancel();
  L->SetDataSource(nullptr);
  delete L;
  delete S;
  delete D;
}

TEST_F(RereadDbTest, InvalidatedSQLReachesTheDatasetAndEachOfItsCursors) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ITEMS ORDER BY ID", u"ITEMS.ID");
  D->SetName(u"Inv");
  D->Open();
  ASSERT_TRUE(D->Locate(u"ID", Variant(8), {lopCheckOnServer}));
  std::vector<String> Order;
  std::vector<TDA_Dataset*> All{D, D->FieldsCursor(), D->BufferCursor()};
  if (auto* Loc = dynamic_cast<TDA_Dataset*>(D->FindComponent(u"_locatecursor_Inv")))
    All.push_back(Loc);
  for (TDA_Dataset* X : All)
    X->SetOnInvalidateSQL([&Order, X](TObject*) { Order.push_back(X->Name()); });
  D->InvalidateSQLWithCursors();
  std::vector<String> Names;
  for (TDA_Dataset* X : All) Names.push_back(X->Name());
  EXPECT_EQ(Order, Names);
  delete D;
}

// A selected row that a refresh did not bring back waits aside: its bookmark still reaches it,
// and the change is reported with the row number such a row has.
TEST_F(RereadDbTest, ARowWaitingAsideKeepsItsSelectionByBookmark) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ITEMS ORDER BY ID", u"ITEMS.ID");
  std::vector<std::pair<Integer, bool>> Changes;
  D->SetOnRowSelectedChanged([&](TDA_Dataset*, Integer Row, bool Value, const RawByteString&) {
    Changes.emplace_back(Row, Value);
  });
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(D);
  auto* L = new TShowingLink(Session, D);
  L->SetDataSource(S);
  D->Open();
  D->SetRowNum(2);
  const RawByteString B2 = D->GetBookmark();
  D->SetSelected(2, true);
  Run(u"DELETE FROM ITEMS WHERE ID = 2");
  D->Refresh();
  ASSERT_EQ(D->NodeList()->FTempCount, 1);
  EXPECT_TRUE(D->GetBookmarkSelected(B2));
  TStringList Listed;
  D->SelectedBookmarks(&Listed);
  EXPECT_EQ(Listed.Count(), 0);  // not a row of the result any more
  Changes.clear();
  L->Seen.clear();
  D->SetBookmarkSelected(B2, false);
  EXPECT_FALSE(D->GetBookmarkSelected(B2));
  EXPECT_EQ(Changes, (std::vector<std::pair<Integer, bool>>{{StoredNodePos, false}}));
  EXPECT_TRUE(L->Seen.empty());  // no row of the grid changed
  // Marked to be read again like any row the buffer holds.
  EXPECT_TRUE(D->InvalidateBookmark(B2));
  EXPECT_TRUE(HasRF(D->NodeList()->FTempList->RowFlags, rfNeedServerSync));
  L->SetDataSource(nullptr);
  delete L;
  delete S;
  delete D;
}

// Every buffered row is marked to be read again and the current one is read at once; a row
// inserted in the cache has no server row to read and keeps its values.
TEST_F(RereadDbTest, InvalidatedRowsAreReadAgainButACachedInsertKeepsItsValues) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ITEMS ORDER BY ID", u"ITEMS.ID");
  D->SetRequestLive(true);
  D->SetCachedUpdates(true);
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(D);
  auto* L = new TShowingLink(Session, D);
  L->SetDataSource(S);
  D->Open();
  D->FetchAll();
  D->Append();
  D->FieldByName(u"ID")->SetAsInteger(100);
  D->FieldByName(u"NAZEV")->SetAsString(u"new");
  D->Post();
  TDA_Node* Inserted = D->NodeList()->CurRef().Node;
  ASSERT_TRUE(HasRF(Inserted->RowFlags, rfInserted));
  D->SetRowNum(1);
  Run(u"UPDATE ITEMS SET NAZEV = 'srv' WHERE ID IN (1, 5)");
  D->ClearChangeFlags();
  L->Seen.clear();
  D->InvalidateRows();
  EXPECT_TRUE(D->GetHasChangeFlags());
  ASSERT_EQ(L->Seen.size(), 1u);
  EXPECT_EQ(L->Seen[0].Event, setInvalidateRows);
  EXPECT_EQ(L->Seen[0].Info, InvalidNodePos);
  EXPECT_EQ(D->FieldByName(u"NAZEV")->GetAsString(), u"srv");  // the current row, read at once
  EXPECT_FALSE(HasRF(Inserted->RowFlags, rfNeedServerSync));
  Integer Marked = 0;
  for (TDA_Node* N = D->NodeList()->BofNode()->Next(); N != D->NodeList()->EofNode(); N = N->Next())
    Marked += HasRF(N->RowFlags, rfNeedServerSync) ? 1 : 0;
  EXPECT_EQ(Marked, Rows - 1);  // all but the current row and the insert
  D->SetRowNum(5);
  EXPECT_EQ(D->FieldByName(u"NAZEV")->GetAsString(), u"srv");
  D->SetRowNum(2);
  EXPECT_EQ(D->FieldByName(u"NAZEV")->GetAsString(), u"item 2");
  ASSERT_TRUE(D->Locate(u"ID", Variant(100), {}));
  EXPECT_EQ(D->FieldByName(u"NAZEV")->GetAsString(), u"new");
  D->CancelUpdates();
  L->SetDataSource(nullptr);
  delete L;
  delete S;
  delete D;
}

namespace {

// A consumer's link that files its criterion under an entry name.
class TEntryLink : public TDA_DataLink {
public:
  TEntryLink(TComponent* AOwner, String AEntry) : TDA_DataLink(AOwner), Entry(std::move(AEntry)) {}
  String GetSearchEntryName() override { return Entry; }
  String Entry;
};

}  // namespace

// The criteria of the last search posted come back on request, and a criteria list carries the
// consumer's opaque data (bytes the default code page leaves undefined included) both ways.
TEST_F(RereadDbTest, TheLastSearchAndItsConsumerDataComeBack) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ITEMS ORDER BY ID", u"ITEMS.ID");
  auto* S = new TDA_DataSource(Session);
  S->SetDataset(D);
  auto* A = new TEntryLink(Session, u"CTL.F.A");
  A->SetDataSource(S);
  int Invalidated = 0;
  D->SetOnInvalidateSQL([&](TObject*) { ++Invalidated; });
  const RawByteString Data("\x01\x81\xE9\xFF", 4);
  D->Prepare();
  D->Search();
  A->SetAdvSearchWhere(u"ID > 6");
  A->SetAdvSearchData(Data);
  D->SysPostSearch(true);
  ASSERT_EQ(D->State(), dssBrowse);
  D->FetchAll();
  EXPECT_EQ(D->GetBufferRowCount(), 2);
  D->ClearSearch();
  EXPECT_EQ(A->AdvSearchWhere(), u"");
  EXPECT_TRUE(A->AdvSearchData().empty());
  Invalidated = 0;
  D->RecallLastSearch();
  EXPECT_EQ(A->AdvSearchWhere(), u"ID > 6");
  EXPECT_EQ(A->AdvSearchData(), Data);
  EXPECT_EQ(Invalidated, 1);  // one batch, one invalidation
  Invalidated = 0;
  D->RecallLastSearch();  // the same values again: nothing marked
  EXPECT_EQ(Invalidated, 0);
  TStringList List;
  D->WriteSearch(&List);
  EXPECT_EQ(List.Count(), 2);
  EXPECT_EQ(List.Values(u"CTL.F.A.Where"), u"ID > 6");
  D->ClearSearch();
  D->ReadSearch(&List);
  EXPECT_EQ(A->AdvSearchData(), Data);
  EXPECT_EQ(A->AdvSearchWhere(), u"ID > 6");
  A->SetDataSource(nullptr);
  delete A;
  delete S;
  delete D;
}

// A range names the rows by the numbers the dataset shows: a row hidden between them (a cached
// delete, or a row the record filter rejects) takes no part and does not shift the range.
TEST_F(RereadDbTest, ARangeSelectsTheShownRowsOfItsNumbers) {
  struct TCase {
    const char* Name;
    bool Filter;  // hide ID 2 by the record filter (else by a cached delete)
  };
  for (const TCase& C : {TCase{"cached delete", false}, TCase{"record filter", true}}) {
    SCOPED_TRACE(C.Name);
    TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ITEMS ORDER BY ID", u"ITEMS.ID");
    D->SetRequestLive(true);
    D->SetCachedUpdates(!C.Filter);
    if (C.Filter) {
      D->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"ID")->GetAsInteger() != 2;
      });
      ASSERT_TRUE(D->OnFilterRecord());
      D->SetFiltered(true);
    }
    D->Open();
    D->FetchAll();
    if (!C.Filter) {
      ASSERT_TRUE(D->Locate(u"ID", Variant(2), {}));
      D->Delete();
    }
    // Shown: ID 1, 3, 4, ... numbered 1, 2, 3, ...
    D->SetRowNum(2);
    ASSERT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 3);
    auto SelectedIds = [&] {
      std::vector<Integer> Ids;
      for (TDA_Node* N = D->NodeList()->BofNode()->Next(); N != D->NodeList()->EofNode();
           N = N->Next())
        if (HasRF(N->RowFlags, rfSelected)) {
          Integer Id;
          std::memcpy(&Id, N->KeyData() + 2, 4);  // the key: null indicator, then the integer
          Ids.push_back(Id);
        }
      return Ids;
    };
    D->SelectRange(3, 2, true, false);
    EXPECT_EQ(SelectedIds(), (std::vector<Integer>{3, 4}));
    for (Integer R = 1; R <= 4; ++R) EXPECT_EQ(D->GetSelected(R), R == 2 || R == 3) << R;
    // Exclusive: every other row, hidden ones too, the opposite.
    D->SelectRange(4, 4, false, true);
    EXPECT_EQ(SelectedIds(), (std::vector<Integer>{1, 2, 3, 4, 6, 7, 8}));
    // A range before the first row names none: every row is cleared.
    D->SelectRange(D->GetBofRowNum(), D->GetBofRowNum(), true, true);
    EXPECT_TRUE(SelectedIds().empty());
    if (!C.Filter) D->CancelUpdates();
    delete D;
  }
}

// A selected row deleted in the cache is named by the selected bookmarks only while deleted rows
// are shown: hidden, no move reaches it (its bookmark lands before the first row), as a one-way
// cursor leaves it out too. Its mark stays: taken back, it is named again.
TEST_F(RereadDbTest, ASelectedRowDeletedInTheCacheIsNamedOnlyWhileShown) {
  for (const bool Shown : {false, true}) {
    SCOPED_TRACE(Shown ? "deleted rows shown" : "deleted rows hidden");
    TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ITEMS ORDER BY ID", u"ITEMS.ID");
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    D->SetFilterDeletedRecords(!Shown);
    D->Open();
    std::vector<String> Marks;
    for (const Integer Id : {3, 5}) {
      ASSERT_TRUE(D->Locate(u"ID", Variant(Id), {}));
      D->SetSelected(D->RowNum(), true);
      const RawByteString B = D->GetBookmark();
      Marks.push_back(String(B.begin(), B.end()));  // the bookmark is the key as hex text
    }
    ASSERT_TRUE(D->Locate(u"ID", Variant(3), {}));
    D->Delete();
    TStringList L;
    D->SelectedBookmarks(&L);
    std::vector<String> Named;
    for (Integer i = 0; i < L.Count(); ++i) Named.push_back(L.Strings(i));
    EXPECT_EQ(Named, Shown ? Marks : std::vector<String>{Marks[1]});
    D->CancelUpdates();
    D->SelectedBookmarks(&L);
    EXPECT_EQ(L.Count(), 2);
    delete D;
  }
}

// A read of a row that fails while an error handler lets the failure pass is no answer that the
// row is gone: the row stays in the buffer with its values, still to be read again.
TEST_F(RereadDbTest, AReadThatFailsQuietlyKeepsTheRow) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ITEMS ORDER BY ID", u"ITEMS.ID");
  int Heard = 0;
  D->SetOnErrorEx([&](TObject*, ISC_STATUS, const TDA_StatusVector&, TStrings*, TStrings*, Integer,
                      TStrings*, TStrings*, bool& RaiseException) {
    ++Heard;
    RaiseException = false;
  });
  D->Open();
  D->FetchAll();
  D->InvalidateRowNum(3);
  D->SetBufferRowNum(1);
  TDA_Node* N = D->NodeList()->BofNode()->Next()->Next()->Next();
  ASSERT_TRUE(HasRF(N->RowFlags, rfNeedServerSync));
  monitor_dsql_execute2 = [](TDA_ClientLib*, ISC_STATUS* St, isc_tr_handle*, isc_stmt_handle*,
                             unsigned short, const XSQLDA*, const XSQLDA*) -> ISC_STATUS {
    const ISC_STATUS V[] = {isc_arg_gds, 335544569, isc_arg_gds, 335544578, isc_arg_end};
    std::memcpy(St, V, sizeof V);
    return 335544569;
  };
  D->SetBufferRowNum(3);
  monitor_dsql_execute2 = nullptr;
  EXPECT_EQ(Heard, 1);
  EXPECT_EQ(D->GetBufferRowCount(), Rows);
  EXPECT_EQ(D->GetBufferRowNum(), 3);
  EXPECT_EQ(D->GetBufferFields()->ByName(u"NAZEV")->GetAsString(), u"item 3");
  EXPECT_TRUE(HasRF(N->RowFlags, rfNeedServerSync));
  // The current row likewise: it stays where it is and shows its values.
  D->SetRowNum(5);
  D->InvalidateRowNum(6);
  monitor_dsql_execute2 = [](TDA_ClientLib*, ISC_STATUS* St, isc_tr_handle*, isc_stmt_handle*,
                             unsigned short, const XSQLDA*, const XSQLDA*) -> ISC_STATUS {
    const ISC_STATUS V[] = {isc_arg_gds, 335544569, isc_arg_gds, 335544578, isc_arg_end};
    std::memcpy(St, V, sizeof V);
    return 335544569;
  };
  D->SetRowNum(6);
  monitor_dsql_execute2 = nullptr;
  EXPECT_EQ(Heard, 2);
  EXPECT_EQ(D->GetRowNum(), 6);
  EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 6);
  EXPECT_EQ(D->FieldByName(u"NAZEV")->GetAsString(), u"item 6");
  D->FetchAll();
  EXPECT_EQ(D->GetBufferRowCount(), Rows);
  delete D;
}

// The same when the statement that reads one row cannot be prepared: nothing is bound or run,
// and the row stays.
TEST_F(RereadDbTest, AReadWhosePrepareFailsQuietlyKeepsTheRow) {
  TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ITEMS ORDER BY ID", u"ITEMS.ID");
  D->Open();
  D->FetchAll();
  int Heard = 0;
  D->SetOnErrorEx([&](TObject*, ISC_STATUS, const TDA_StatusVector&, TStrings*, TStrings*, Integer,
                      TStrings*, TStrings*, bool& RaiseException) {
    ++Heard;
    RaiseException = false;
  });
  int Executes = 0;
  monitor_dsql_execute2 = [&](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* T,
                              isc_stmt_handle* H, unsigned short Dialect, const XSQLDA* In,
                              const XSQLDA* Out) -> ISC_STATUS {
    ++Executes;
    return L->isc_dsql_execute2(St, T, H, Dialect, In, Out);
  };
  monitor_dsql_prepare = [](TDA_ClientLib*, ISC_STATUS* St, auto...) -> ISC_STATUS {
    const ISC_STATUS V[] = {isc_arg_gds, 335544569, isc_arg_gds, 335544578, isc_arg_end};
    std::memcpy(St, V, sizeof V);
    return 335544569;
  };
  TDA_Node* N = D->NodeList()->CurRef().Node;
  TDA_BindingCursor* FC = D->FieldsCursor();
  EXPECT_TRUE(FC->QuickFetch(N, true, false, false));
  monitor_dsql_prepare = nullptr;
  EXPECT_EQ(Heard, 1);
  EXPECT_EQ(Executes, 0);
  EXPECT_FALSE(FC->HavePrepare());
  EXPECT_EQ(D->GetBufferRowCount(), Rows);
  EXPECT_EQ(D->FieldByName(u"NAZEV")->GetAsString(), u"item 1");
  // The next read prepares and reads.
  EXPECT_TRUE(FC->QuickFetch(N, true, false, false));
  EXPECT_TRUE(FC->HavePrepare());
  EXPECT_EQ(Executes, 1);
  delete D;
}

// Validating a range reads again every marked row from its first to its last number, both ends
// included (a grid page asks for the rows it shows, its first and last among them), whichever
// order the numbers come in; a range that runs past the end reads the rows up to it and answers
// false. The rows outside the range keep their marks for their own read.
TEST_F(RereadDbTest, ValidatingARangeReadsItsMarkedRowsEndsIncluded) {
  struct TCase {
    Integer Start, Finish;
    bool Result;
    std::vector<Integer> StillMarked;  // the IDs left to be read
  } Cases[] = {
      {3, 5, true, {2, 6, 7, 8}},
      {5, 3, true, {2, 6, 7, 8}},
      {4, 4, true, {2, 3, 5, 6, 7, 8}},
      {6, Rows + 5, false, {2, 3, 4, 5}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Start) + ".." + std::to_string(C.Finish));
    TDA_BDataset* D = NewDataset(u"SELECT ID, NAZEV FROM ITEMS ORDER BY ID", u"ITEMS.ID");
    D->Open();
    D->FetchAll();
    D->First();
    D->InvalidateRows();  // the current row, ID 1, is read again at once
    const Integer BufferRow = D->GetBufferRowNum();
    EXPECT_EQ(D->ValidateRows(C.Start, C.Finish), C.Result);
    std::vector<Integer> Marked;
    for (TDA_Node* N = D->NodeList()->BofNode()->Next(); N != D->NodeList()->EofNode();
         N = N->Next())
      if (HasRF(N->RowFlags, rfNeedServerSync)) {
        Integer Id;
        std::memcpy(&Id, N->KeyData() + 2, 4);  // the key: null indicator, then the integer
        Marked.push_back(Id);
      }
    EXPECT_EQ(Marked, C.StillMarked);
    EXPECT_EQ(D->GetBufferRowNum(), BufferRow);
    EXPECT_EQ(D->FieldByName(u"ID")->GetAsInteger(), 1);
    delete D;
  }
}
