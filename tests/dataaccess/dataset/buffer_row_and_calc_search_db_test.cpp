// The buffer row goes back to its own row after work that borrows it, also when that work fails,
// on an embedded database: reading the current row's server values (CurAsString) when the read,
// or the way back, fails; and a fetch whose record filter or calculated column raises on the row
// it fetched, in whole rows and in key mode, or whose way back raises in the calculation of the
// row put back. Afterwards the current row, the buffer row and its bookmark are what they were,
// and every row reads as the server holds it.
// Searches over a calculated column, alone or beside a column of the table, with the case and
// partial options, for rows not fetched yet; and a calculated column that raises, or aborts,
// while the rows are searched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_LocateCursor.h"
#include "DA_NodeList.h"
#include "DA_NodeRecord.h"
#include "DA_Query.h"
#include "ExceptionBoundary.h"
#include "ExceptionText.h"
#include "Guards.h"
#include "query_db_fixture.h"

namespace {

constexpr int Rows = 400;
constexpr ISC_STATUS DsqlError = 335544569;
constexpr ISC_STATUS ColumnUnknown = 335544578;

class BufferRowDbTest : public testsupport::QueryDbTest, public testing::WithParamInterface<bool> {
protected:
  static void SetUpTestSuite() {
    auto& Db = CreateDatabase({.Script = "CREATE TABLE CODES (ID INTEGER NOT NULL PRIMARY KEY,"
                                         " NAZEV VARCHAR(20));"
                                         "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY,"
                                         " TXT BLOB SUB_TYPE TEXT);"});
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(Rows) +
                   ") DO BEGIN INSERT INTO CODES VALUES (:I, 'code ' || :I); I = I + 1; END END");
    // Notes: the even rows hold a note, the odd ones a dash.
    Db.Exec(T,
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 40) DO BEGIN "
            "INSERT INTO NOTES VALUES (:I, IIF(MOD(:I, 2) = 0, 'note ' || :I, '-')); "
            "I = I + 1; END END");
    Db.Commit(T);
  }
  void SetUp() override {
    QueryDbTest::SetUp();
    Saved = ExceptionBoundaryHandler();
    SetExceptionBoundaryHandler(
        [this](TObject*) { Boundary.push_back(CurrentExceptionMessage()); });
  }
  void TearDown() override {
    monitor_dsql_execute2 = nullptr;
    SetExceptionBoundaryHandler(Saved);
    QueryDbTest::TearDown();
  }
  // A query over CODES in the mode of the case (true: key mode).
  TDA_Query* NewCodes() {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAZEV FROM CODES ORDER BY ID");
    Q->KeyLinks()->SetText(u"CODES.ID");
    Q->SetFetchWholeRows(!GetParam());
    return Q;
  }
  // A bookmark of CODES: the key buffer as hex (null indicator, then the value little-endian).
  static RawByteString Bookmark(int Id) {
    static const char* Hex = "0123456789ABCDEF";
    std::string S = "0000";
    for (int i = 0; i < 4; ++i) {
      const int B = (Id >> (8 * i)) & 0xFF;
      S += Hex[B >> 4];
      S += Hex[B & 15];
    }
    return RawByteString(S);
  }
  // Every one-row read by key fails from the given call on (counted from 1), with a server error.
  void FailReadsFrom(int First) {
    monitor_dsql_execute2 = [this, First](TDA_ClientLib* L, ISC_STATUS* St, isc_tr_handle* T,
                                          isc_stmt_handle* H, unsigned short Dialect,
                                          const XSQLDA* In, const XSQLDA* Out) -> ISC_STATUS {
      if (++Reads < First) return L->isc_dsql_execute2(St, T, H, Dialect, In, Out);
      const ISC_STATUS V[] = {isc_arg_gds, DsqlError, isc_arg_gds, ColumnUnknown, isc_arg_end};
      std::memcpy(St, V, sizeof V);
      return DsqlError;
    };
  }
  static int Id(TDA_Row* R) { return R->ByName(u"ID")->GetAsInteger(); }
  // A calculated column TAG: "near <ID>" for the first 300 rows, "Far <ID>" past them.
  static void FarAndNear(TDA_Query* Q) {
    Q->CalculatedFields()->SetText(u"TAG=VARCHAR(24)");
    Q->SetOnCalculateField([](TObject*, TDA_Row* R, TDA_Column*) {
      const int I = Id(R);
      R->ByName(u"TAG")->SetAsString((I > 300 ? u"Far " : u"near ") + IntToStr(I));
    });
  }
  // Walks every row from the first: each row's ID and NAZEV as the server holds them.
  static void ExpectEveryRow(TDA_Query* Q) {
    std::vector<int> Ids;
    int Wrong = 0;
    for (Q->First(); !Q->Eof(); Q->Next()) {
      Ids.push_back(Id(Q->Fields()));
      if (Q->FieldByName(u"NAZEV")->GetAsString() != u"code " + IntToStr(Ids.back())) ++Wrong;
    }
    ASSERT_EQ(Ids.size(), static_cast<std::size_t>(Rows));
    for (int i = 0; i < Rows; ++i) ASSERT_EQ(Ids[static_cast<std::size_t>(i)], i + 1);
    EXPECT_EQ(Wrong, 0);
  }
  TExceptionBoundaryHandler Saved;
  std::vector<String> Boundary;
  int Reads = 0;
};

}  // namespace

// The read of the current row's server values fails: the caller hears it, and the buffer row
// stands on its own row with that row's values. When the way back needs the server as well and
// fails too, the first failure is the one the caller hears; the second goes to the boundary and
// ends nothing. A read that succeeds, followed by a way back that fails, tells the caller that.
TEST_P(BufferRowDbTest, AFailedCurrentValueReadLeavesTheBufferRowOnItsRow) {
  struct TCase {
    const char* What;
    int FailFrom;        // the first one-row read that fails
    bool BackNeedsRead;  // the buffer row's row must be read from the server to go back
    bool Raises;
    std::size_t AtBoundary;
  };
  const TCase Cases[] = {
      {"the read fails", 1, false, true, 0},
      {"the read and the way back fail", 1, true, true, 1},
      {"only the way back fails", 2, true, true, 0},
      {"the read and the way back succeed", 3, true, false, 0},
  };
  int Current = 1;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewCodes();
    Q->Open();
    // A row of its own each time: its server values are read once.
    ASSERT_TRUE(Q->Locate(u"ID", Variant(Current), {}));
    Q->SetBufferBookmark(Bookmark(5));
    ASSERT_EQ(Id(Q->GetBufferFields()), 5);
    TDA_Node* Was = Q->NodeList()->BufRef().Node;
    if (C.BackNeedsRead) Was->RowFlags |= RF(rfNeedServerSync);
    Boundary.clear();
    Reads = 0;
    FailReadsFrom(C.FailFrom);
    String Got;
    const String Message =
        testsupport::MessageOf([&] { Got = Q->FieldByName(u"NAZEV")->CurAsString(); });
    monitor_dsql_execute2 = nullptr;
    EXPECT_EQ(Message != u"(no exception)", C.Raises) << testsupport::U8(Message);
    if (!C.Raises) {
      EXPECT_EQ(Got, u"code " + IntToStr(Current));
    }
    EXPECT_EQ(Boundary.size(), C.AtBoundary);
    EXPECT_EQ(Id(Q->Fields()), Current);
    EXPECT_EQ(Q->GetBufferBookmark(), Bookmark(5));
    EXPECT_EQ(Q->GetBufferFields()->RowNode(), Was);
    EXPECT_EQ(Id(Q->GetBufferFields()), 5);
    EXPECT_EQ(Q->GetBufferFields()->ByName(u"NAZEV")->GetAsString(), u"code 5");
    EXPECT_EQ(VarToStr(Q->Lookup(Bookmark(5), u"NAZEV")), u"code 5");
    EXPECT_EQ(VarToStr(Q->Lookup(Bookmark(Current), u"NAZEV")), u"code " + IntToStr(Current));
    delete Q;
    ++Current;
  }
}

// A fetch whose filter, or a calculated column the filter reads, raises on the row fetched: the
// caller hears the error, the current row and the buffer row stay on their rows, and once the
// handler lets the rows pass every row reads as the server holds it.
TEST_P(BufferRowDbTest, AFetchWhoseFilterRaisesLeavesTheBufferRowOnItsRow) {
  for (const bool InCalc : {false, true}) {
    SCOPED_TRACE(InCalc ? "the calculated column raises" : "the filter raises");
    TDA_Query* Q = NewCodes();
    int Refuse = -1;
    Q->CalculatedFields()->SetText(u"TAG=VARCHAR(24)");
    Q->SetOnCalculateField([&Refuse, InCalc](TObject*, TDA_Row* R, TDA_Column*) {
      if (InCalc && Id(R) == Refuse) throw Exception(u"refused");
      R->ByName(u"TAG")->SetAsString(u"tag " + IntToStr(Id(R)));
    });
    Q->SetOnFilterRecord([&Refuse, InCalc](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      if (!InCalc && Id(R) == Refuse) throw Exception(u"refused");
      Accept = R->ByName(u"TAG")->GetAsString() == u"tag " + IntToStr(Id(R));
    });
    Q->SetFiltered(true);
    Q->Open();
    Q->SetBufferBookmark(Bookmark(2));
    ASSERT_EQ(Id(Q->GetBufferFields()), 2);
    ASSERT_LT(Q->GetBufferRowCount(), Rows - 10);
    Refuse = Q->GetBufferRowCount() + 3;
    const auto ExpectRowsKept = [&] {
      EXPECT_EQ(Id(Q->Fields()), 1);
      EXPECT_EQ(Q->GetBufferBookmark(), Bookmark(2));
      EXPECT_EQ(Id(Q->GetBufferFields()), 2);
      EXPECT_EQ(Q->GetBufferFields()->ByName(u"NAZEV")->GetAsString(), u"code 2");
      EXPECT_EQ(Q->GetBufferFields()->ByName(u"TAG")->GetAsString(), u"tag 2");
      EXPECT_EQ(VarToStr(Q->Lookup(Bookmark(2), u"NAZEV")), u"code 2");
    };
    EXPECT_EQ(testsupport::MessageOf([&] { Q->FetchAll(); }), u"refused");
    ExpectRowsKept();
    // The rest fetched without a refusal: the rows stay as well.
    Refuse = -1;
    Q->FetchAll();
    EXPECT_TRUE(Q->GetBufferHasEof());
    ExpectRowsKept();
    ExpectEveryRow(Q);
    delete Q;
  }
}

// A record filter reading a blob column judges each fetched row by its own contents, with whole
// rows as in key mode; a fetch whose filter raised on one row leaves no contents of that row on
// the rows fetched after it.
TEST_P(BufferRowDbTest, TheRecordFilterReadsAFetchedRowsBlob) {
  for (const bool Raises : {false, true}) {
    SCOPED_TRACE(Raises ? "the filter raised on row 8 first" : "no refusal");
    TDA_Query* Q = NewQuery(u"SELECT ID, TXT FROM NOTES ORDER BY ID");
    Q->KeyLinks()->SetText(u"NOTES.ID");
    Q->SetFetchWholeRows(!GetParam());
    int Refuse = -1;
    Q->SetOnFilterRecord([&Refuse](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      if (Id(R) == Refuse) throw Exception(u"refused");
      Accept = R->ByName(u"TXT")->GetAsString() == u"note " + IntToStr(Id(R));
    });
    Q->SetFiltered(true);
    Q->Open();
    if (Raises) {
      Refuse = 8;
      EXPECT_EQ(testsupport::MessageOf([&] { Q->FetchAll(); }), u"refused");
      Refuse = -1;
    }
    std::vector<int> Shown;
    for (Q->First(); !Q->Eof(); Q->Next()) {
      Shown.push_back(Id(Q->Fields()));
      EXPECT_EQ(Q->FieldByName(u"TXT")->GetAsString(), u"note " + IntToStr(Shown.back()));
    }
    std::vector<int> Even;
    for (int i = 2; i <= 40; i += 2) Even.push_back(i);
    EXPECT_EQ(Shown, Even);
    delete Q;
  }
}

// A search naming a calculated column runs over the rows, fetched as needed: beside a column of
// the table, with the case, partial and nearest options, by a name written in small letters, and
// for Lookup; a value no row shows finds nothing and leaves the current row where it was.
TEST_P(BufferRowDbTest, ASearchNamingACalculatedColumnRunsOverTheRows) {
  struct TCase {
    const char* What;
    const Char* Fields;
    Variant Values;
    TDA_LocateOptions Options;
    int Found;  // 0: none
  };
  const TCase Cases[] = {
      {"calculated, then a table column",
       u"TAG;NAZEV",
       VarArrayOf({Variant(u"Far 350"), Variant(u"code 350")}),
       {},
       350},
      {"a table column, then calculated",
       u"NAZEV;TAG",
       VarArrayOf({Variant(u"code 351"), Variant(u"Far 351")}),
       {},
       351},
      {"the two name other rows",
       u"TAG;NAZEV",
       VarArrayOf({Variant(u"Far 352"), Variant(u"code 353")}),
       {},
       0},
      {"case-insensitive and partial",
       u"TAG",
       Variant(u"FAR 36"),
       {lopCaseInsensitive, lopPartialKey},
       360},
      {"nearest, a value a row shows", u"TAG", Variant(u"Far 390"), {lopFindNearest}, 390},
      {"with case", u"TAG", Variant(u"far 371"), {}, 0},
      {"partial with case", u"TAG", Variant(u"far 37"), {lopPartialKey}, 0},
      {"named in small letters", u"tag", Variant(u"Far 372"), {}, 372},
      {"a table column and a partial calculated one",
       u"NAZEV;TAG",
       VarArrayOf({Variant(u"code 383"), Variant(u"Far 38")}),
       {lopPartialKey},
       383},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewCodes();
    FarAndNear(Q);
    Q->Open();
    ASSERT_LT(Q->GetBufferRowCount(), 300);
    bool Found = false;
    const String Message =
        testsupport::MessageOf([&] { Found = Q->Locate(C.Fields, C.Values, C.Options); });
    EXPECT_EQ(Message, u"(no exception)") << testsupport::U8(Message);
    EXPECT_EQ(Found, C.Found != 0);
    EXPECT_EQ(Id(Q->Fields()), C.Found ? C.Found : 1);
    delete Q;
    // Lookup finds the same row, without moving.
    Q = NewCodes();
    FarAndNear(Q);
    Q->Open();
    if (C.Options.Empty()) {
      const Variant V = Q->Lookup(C.Fields, C.Values, u"NAZEV;TAG");
      if (C.Found) {
        ASSERT_TRUE(VarIsArray(V));
        EXPECT_EQ(VarToStr(V.GetElement({0})), u"code " + IntToStr(C.Found));
        EXPECT_EQ(VarToStr(V.GetElement({1})), u"Far " + IntToStr(C.Found));
      } else {
        EXPECT_TRUE(VarIsEmpty(V));
      }
      EXPECT_EQ(Id(Q->Fields()), 1);
    }
    delete Q;
    // So does a search by a table column alone, for a row the server names, read on its own:
    // its calculated columns are the row's own.
    Q = NewCodes();
    FarAndNear(Q);
    Q->Open();
    if (C.Found) {
      EXPECT_EQ(VarToStr(Q->Lookup(u"NAZEV", Variant(u"code " + IntToStr(C.Found)), u"TAG")),
                u"Far " + IntToStr(C.Found));
      EXPECT_EQ(VarToStr(Q->Lookup(Bookmark(C.Found + 1), u"TAG")),
                u"Far " + IntToStr(C.Found + 1));
      EXPECT_EQ(Id(Q->Fields()), 1);
    }
    delete Q;
  }
}

// A calculated column that raises while the buffered rows are searched: a search of a table
// column over the buffered rows ends without a match there, and the server still names the row
// (Locate moves to it, Lookup reads it); a search of the calculated column itself, which reads
// every row, lets the error through and leaves the current row. Afterwards the refusing row shows
// its own calculated value once the buffer row is loaded on it again.
TEST_P(BufferRowDbTest, ACalculatedColumnRaisingWhileTheRowsAreSearched) {
  enum TSearch { LocateTable, LookupTable, LocateCalculated };
  for (const TSearch How : {LocateTable, LookupTable, LocateCalculated}) {
    SCOPED_TRACE(How == LocateTable   ? "Locate by a table column"
                 : How == LookupTable ? "Lookup by a table column"
                                      : "Locate by the calculated column");
    TDA_Query* Q = NewCodes();
    int Refuse = -1;
    Q->CalculatedFields()->SetText(u"TAG=VARCHAR(24)");
    Q->SetOnCalculateField([&Refuse](TObject*, TDA_Row* R, TDA_Column*) {
      if (Id(R) == Refuse) throw Exception(u"refused");
      R->ByName(u"TAG")->SetAsString(u"tag " + IntToStr(Id(R)));
    });
    Q->Open();
    // Ten rows buffered: the search over them meets the refusing row before the server is asked.
    Q->SetBufferRowNum(10);
    Q->SetBufferRowNum(1);
    ASSERT_GE(Q->GetBufferRowCount(), 10);
    Refuse = 3;
    bool Found = false;
    Variant Tag;
    const String Message = testsupport::MessageOf([&] {
      if (How == LocateTable) Found = Q->Locate(u"NAZEV", Variant(u"code 390"), {});
      if (How == LookupTable) Tag = Q->Lookup(u"NAZEV", Variant(u"code 390"), u"TAG");
      if (How == LocateCalculated) Found = Q->Locate(u"TAG", Variant(u"tag 390"), {});
    });
    Refuse = -1;
    EXPECT_EQ(Message, How == LocateCalculated ? u"refused" : u"(no exception)")
        << testsupport::U8(Message);
    EXPECT_EQ(Found, How == LocateTable);
    EXPECT_EQ(VarToStr(Tag), How == LookupTable ? u"tag 390" : u"");
    EXPECT_EQ(Id(Q->Fields()), How == LocateTable ? 390 : 1);
    // The buffer row loaded on the refusing row again calculates it again.
    Q->SetBufferRowNum(3);
    EXPECT_EQ(Id(Q->GetBufferFields()), 3);
    EXPECT_EQ(Q->GetBufferFields()->ByName(u"TAG")->GetAsString(), u"tag 3");
    EXPECT_EQ(VarToStr(Q->Lookup(u"TAG", Variant(u"tag 3"), u"ID")), u"3");
    EXPECT_TRUE(Q->Locate(u"TAG", Variant(u"tag 391"), {}));
    EXPECT_EQ(Id(Q->Fields()), 391);
    delete Q;
  }
}

// A fetch during which the calculation of the row the buffer row goes back to raises: when the
// fetched row passed, the caller hears that error; when the filter raised on the fetched row
// first, the caller hears the filter's error and the way back's goes to the boundary, ending
// nothing. Either way the fetched row keeps its own values, and the row put back calculates
// again at its next load instead of showing another row's calculated value (or none). Then a
// filter handler that reads the rows again (Refresh) in the middle of a fetch: the fetch ends
// there and every row still reads as the server holds it.
TEST_P(BufferRowDbTest, AFetchWhoseRowPutBackRaisesOrWhoseFilterRefreshes) {
  for (const bool FilterRaises : {false, true}) {
    SCOPED_TRACE(FilterRaises ? "the filter raises first" : "the fetched row passes");
    TDA_Query* Q = NewCodes();
    int Refuse = -1, FilterRefuse = -1;
    Q->CalculatedFields()->SetText(u"TAG=VARCHAR(24)");
    Q->SetOnCalculateField([&Refuse](TObject*, TDA_Row* R, TDA_Column*) {
      if (Id(R) == Refuse) throw Exception(u"calculation refused");
      R->ByName(u"TAG")->SetAsString(u"tag " + IntToStr(Id(R)));
    });
    bool Refresh = false;
    int Refreshed = 0;
    Q->SetOnFilterRecord([&](TDA_Dataset* D, TDA_Row* R, bool& Accept) {
      if (Id(R) == FilterRefuse) throw Exception(u"filter refused");
      if (Refresh && Id(R) > 100) {
        Refresh = false;
        ++Refreshed;
        D->Refresh();
      }
      Accept = R->ByName(u"TAG")->GetAsString() == u"tag " + IntToStr(Id(R));
    });
    Q->SetFiltered(true);
    Q->Open();
    Q->SetBufferBookmark(Bookmark(2));
    ASSERT_EQ(Id(Q->GetBufferFields()), 2);
    const int Buffered = Q->GetBufferRowCount();
    ASSERT_LT(Buffered, Rows - 10);
    const int Next = Buffered + 1;
    Refuse = 2;
    if (FilterRaises) FilterRefuse = Next;
    Boundary.clear();
    EXPECT_EQ(testsupport::MessageOf([&] { Q->FetchAll(); }),
              FilterRaises ? u"filter refused" : u"calculation refused");
    EXPECT_EQ(Boundary, FilterRaises ? std::vector<String>{u"calculation refused"}
                                     : std::vector<String>{});
    Refuse = FilterRefuse = -1;
    EXPECT_EQ(Id(Q->Fields()), 1);
    EXPECT_EQ(Q->GetBufferBookmark(), Bookmark(2));
    Q->SetBufferBookmark(Bookmark(2));
    EXPECT_EQ(Id(Q->GetBufferFields()), 2);
    EXPECT_EQ(Q->GetBufferFields()->ByName(u"TAG")->GetAsString(), u"tag 2");
    EXPECT_EQ(VarToStr(Q->Lookup(Bookmark(Next), u"NAZEV")), u"code " + IntToStr(Next));
    EXPECT_EQ(VarToStr(Q->Lookup(u"ID", Variant(Next), u"NAZEV;TAG").GetElement({1})),
              u"tag " + IntToStr(Next));
    ExpectEveryRow(Q);
    // A filter handler that reads the rows again in the middle of a fetch.
    Q->Close();
    Q->Open();
    Refresh = true;
    const String Message = testsupport::MessageOf([&] { Q->FetchAll(); });
    EXPECT_EQ(Message, u"(no exception)") << testsupport::U8(Message);
    EXPECT_EQ(Refreshed, 1);
    Q->FetchAll();
    ExpectEveryRow(Q);
    delete Q;
  }
}

// A filter handler that moves the dataset while a fetch asks it about a row: it moves the current
// row on, searches a row not fetched yet (which fetches in the middle of the fetch) or looks one
// up. The fetch goes on, the buffer row is back on its row, and every row reads as the server
// holds it, in order, each once.
TEST_P(BufferRowDbTest, AFilterHandlerThatMovesTheDatasetDuringAFetch) {
  enum TMove { MoveOn, LocateFar, LookupFar };
  for (const TMove How : {MoveOn, LocateFar, LookupFar}) {
    SCOPED_TRACE(How == MoveOn ? "moves the current row on"
                 : How == LocateFar ? "locates a row not fetched yet"
                                    : "looks up a row not fetched yet");
    TDA_Query* Q = NewCodes();
    FarAndNear(Q);
    bool Move = false;
    Q->SetOnFilterRecord([&](TDA_Dataset* D, TDA_Row* R, bool& Accept) {
      if (Move && Id(R) > 100) {
        Move = false;
        auto* B = static_cast<TDA_BDataset*>(D);
        if (How == MoveOn) B->MoveBy(1);
        if (How == LocateFar) B->Locate(u"NAZEV", Variant(u"code 350"), {});
        if (How == LookupFar) B->Lookup(u"NAZEV", Variant(u"code 350"), u"TAG");
      }
      Accept = !R->ByName(u"TAG")->GetAsString().empty();
    });
    Q->SetFiltered(true);
    Q->Open();
    Q->SetBufferBookmark(Bookmark(2));
    Move = true;
    const String Message = testsupport::MessageOf([&] { Q->FetchAll(); });
    EXPECT_EQ(Message, u"(no exception)") << testsupport::U8(Message);
    EXPECT_FALSE(Move);
    EXPECT_EQ(Q->GetBufferBookmark(), Bookmark(2));
    EXPECT_EQ(Id(Q->GetBufferFields()), 2);
    EXPECT_EQ(Q->GetBufferFields()->ByName(u"TAG")->GetAsString(), u"near 2");
    ExpectEveryRow(Q);
    delete Q;
  }
}

// A handler that aborts (the silent exception) while the buffered rows are searched stops the
// search: Locate and Lookup end with the abort, the current row stays, and the server is not
// asked for the row.
TEST_P(BufferRowDbTest, AnAbortWhileTheBufferedRowsAreSearchedEndsTheSearch) {
  for (const bool IsLookup : {false, true}) {
    SCOPED_TRACE(IsLookup ? "Lookup" : "Locate");
    TDA_Query* Q = NewCodes();
    int Refuse = -1;
    Q->CalculatedFields()->SetText(u"TAG=VARCHAR(24)");
    Q->SetOnCalculateField([&Refuse](TObject*, TDA_Row* R, TDA_Column*) {
      if (Id(R) == Refuse) {
        Refuse = -1;
        Abort();
      }
      R->ByName(u"TAG")->SetAsString(u"tag " + IntToStr(Id(R)));
    });
    Q->Open();
    Q->SetBufferRowNum(10);
    Q->SetBufferRowNum(1);
    ASSERT_GE(Q->GetBufferRowCount(), 10);
    Refuse = 3;
    bool Found = false;
    Variant Tag;
    const String Message = testsupport::MessageOf<EAbort>([&] {
      if (IsLookup)
        Tag = Q->Lookup(u"NAZEV", Variant(u"code 390"), u"TAG");
      else
        Found = Q->Locate(u"NAZEV", Variant(u"code 390"), {});
    });
    EXPECT_EQ(Message, u"Operation aborted") << testsupport::U8(Message);
    EXPECT_FALSE(Found);
    EXPECT_TRUE(VarIsEmpty(Tag));
    EXPECT_EQ(Id(Q->Fields()), 1);
    // Asked again, the search finds the row.
    EXPECT_TRUE(Q->Locate(u"NAZEV", Variant(u"code 390"), {}));
    EXPECT_EQ(Id(Q->Fields()), 390);
    delete Q;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, BufferRowDbTest, testing::Bool(),
                         [](const auto& I) { return I.param ? "KeyMode" : "WholeRows"; });
