// Finding rows of a buffered query on an embedded database where a setting crosses the search:
// a key seek in a result with row limits finds rows not fetched yet; a filter change that fails
// while the rows are flagged keeps the old text and the old expression; a partial-key Locate of
// the empty text does not leave its statement to the next Locate; a dataset without key links
// that announces its writes posts them; announced writes reach a receiver whose key is text;
// the filter's PLAN joins the SELECT only while the query is filtered; filtering the server
// refuses leaves the query unfiltered as it was; a cached edit of a row the filter no longer
// takes is written as an edit; a row read again by its key meets the query's own conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_BDataset.h"
#include "DA_DataSource.h"
#include "DA_Query.h"
#include "DA_TransactionDMLCache.h"
#include "DA_UpdateSQL.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

constexpr int BigRows = 1200;

class SeekFilterLocateDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE O7 (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(12));"
        "CREATE TABLE F10 (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(12));"
        "CREATE ASCENDING INDEX F10_BY_ID ON F10 (ID);"
        "CREATE TABLE ORGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
        "INSERT INTO ORGS VALUES (1, 'one');"
        "INSERT INTO ORGS VALUES (2, 'two');"
        // Text keys, one the start of the other.
        "CREATE TABLE VK (K VARCHAR(10) NOT NULL PRIMARY KEY, N VARCHAR(10));"
        "INSERT INTO VK VALUES ('ab', 'short');"
        "INSERT INTO VK VALUES ('abcdef', 'long');"
        "INSERT INTO VK VALUES ('b', 'other');";
    // The first rows (those an open fetches) have no name; the later ones are "row N".
    for (int i = 1; i <= BigRows; ++i)
      S += "INSERT INTO O7 VALUES (" + std::to_string(i) + ", " +
           (i <= 100 ? std::string("NULL") : "'row " + std::to_string(i) + "'") + ");";
    for (int i = 1; i <= 10; ++i)
      S += "INSERT INTO F10 VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  static int Shown(TDA_Dataset* D) {
    int N = 0;
    D->First();
    while (!D->Eof()) {
      ++N;
      D->Next();
    }
    return N;
  }
  static Integer Id(TDA_Dataset* D) { return D->FieldByName(u"ID")->GetAsInteger(); }

  // A live query over F10 whose row 6 another statement changes to 'x' after the open; the rows
  // are then read again by their keys. Where the query leaves 'x' out, row 6 leaves the list;
  // elsewhere it stays and shows the value read. Every read goes without an error.
  struct TReadAgainCase {
    const char* What;
    const char16_t* Sql;
    bool WholeRows;
    const char16_t* Filter;  // the SQL filter, none when empty
    const char16_t* Skip;    // the value of the parameter SKIP, none when null
    bool Leaves;             // row 6, changed to 'x', is no longer in the query
    // Prepared again once open: another ordering item, the same order by another name.
    bool PreparedAgain = false;
    // The text marks its parameters with "?" alone: the first takes Leading (0: every ID above
    // it), the second the value of Skip.
    bool Unnamed = false;
    Integer Leading = 0;
  };
  void ReadRowSixAgain(const TReadAgainCase& C) {
    SCOPED_TRACE(C.What);
    // An error the query's own end meets counts as well; the next case starts from the suite's
    // rows.
    const String Escaped = testsupport::MessageOf([&] { OnLiveQuery(C.Sql, [&](TDA_Query* Q) {
      Q->KeyLinks()->SetText(u"F10.ID");
      Q->SetFetchWholeRows(C.WholeRows);
      if (*C.Filter) {
        Q->SetFilterInSQLText(C.Filter);
        Q->SetFiltered(true);
      }
      if (C.Unnamed) {
        Q->Prepare();
        ASSERT_EQ(Q->ParamCount(), 2);
        Q->Params()->Columns(0)->SetAsInteger(C.Leading);
        Q->Params()->Columns(1)->SetAsString(C.Skip);
      } else if (C.Skip) {
        Q->Prepare();
        Q->ParamByName(u"SKIP")->SetAsString(C.Skip);
      }
      if (C.PreparedAgain) {
        Q->OrderingItems()->SetText(u"By id=ID\r\nBy the column=F10.ID");
        Q->SetOrderingItemNo(1);
      }
      Q->Open();
      ASSERT_EQ(Shown(Q), 10);
      if (C.PreparedAgain) {
        Q->SetOrderingItemNo(2);
        ASSERT_EQ(Shown(Q), 10);
      }
      Run(u"UPDATE F10 SET N = 'x' WHERE ID = 6");
      Q->InvalidateRows();
      std::vector<Integer> Ids;
      String Sixth;
      EXPECT_EQ(testsupport::MessageOf([&] {
                  for (Q->First(); !Q->Eof(); Q->Next()) {
                    Ids.push_back(Id(Q));
                    if (Id(Q) == 6) Sixth = Q->FieldByName(u"N")->GetAsString();
                  }
                }),
                u"(no exception)");
      if (C.Leaves) {
        EXPECT_EQ(Ids, (std::vector<Integer>{1, 2, 3, 4, 5, 7, 8, 9, 10}));
      } else {
        EXPECT_EQ(Ids, (std::vector<Integer>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(Sixth, u"x");
      }
    }); });
    EXPECT_EQ(Escaped, u"(no exception)");
    if (Escaped != u"(no exception)") (void)testsupport::MessageOf([&] { Tr->Rollback(); });
  }
};

}  // namespace

TEST_F(SeekFilterLocateDbTest, AKeySeekInAResultWithRowLimitsFindsARowNotFetchedYet) {
  struct TCase {
    const char16_t* Sql;
    Integer Wanted;  // a row of the result, beyond the rows the open fetched
  } Cases[] = {
      {u"SELECT SKIP 2 ID, N FROM O7 ORDER BY ID", 1100},
      {u"SELECT FIRST 1150 SKIP 2 ID, N FROM O7 ORDER BY ID", 1100},
      {u"SELECT ID, N FROM O7 ORDER BY ID ROWS 3 TO 1190", 1100},
      {u"SELECT ID, N FROM O7 ORDER BY ID OFFSET 2 ROWS", 1100},
      {u"SELECT ID, N FROM O7 ORDER BY ID OFFSET 2 ROWS FETCH NEXT 1150 ROWS ONLY", 1100},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Sql));
    // The bookmark of the row, taken where the whole result was read.
    TDA_Query* All = NewQuery(C.Sql);
    All->KeyLinks()->SetText(u"O7.ID");
    All->Open();
    ASSERT_TRUE(All->Locate(u"ID", Variant(C.Wanted), {}));
    const RawByteString Mark = All->GetBookmark();
    delete All;

    TDA_Query* Q = NewQuery(C.Sql);
    Q->KeyLinks()->SetText(u"O7.ID");
    Q->Open();
    ASSERT_FALSE(Q->GetBufferHasEof());
    Q->SetBookmark(Mark);
    EXPECT_EQ(Id(Q), C.Wanted);
    Q->Close();
    Q->Open();
    ASSERT_FALSE(Q->GetBufferHasEof());
    EXPECT_TRUE(Q->Locate(u"ID", Variant(C.Wanted + 50), {}));
    EXPECT_EQ(Id(Q), C.Wanted + 50);
    delete Q;
  }
}

TEST_F(SeekFilterLocateDbTest, AFilterChangeThatFailsKeepsTheOldTextAndTheOldExpression) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM F10 ORDER BY ID");
  bool Raise = false;
  Q->SetOnFilterRecord([&](TDA_Dataset*, TDA_Row*, bool& Accept) {
    if (Raise) throw Exception(u"filter refused");
    Accept = true;
  });
  Q->SetFiltered(true);
  Q->Open();
  ASSERT_EQ(Shown(Q), 10);

  // A new text.
  Raise = true;
  EXPECT_EQ(testsupport::MessageOf([&] { Q->SetFilterInMemText(u"ID > 5"); }), u"filter refused");
  Raise = false;
  EXPECT_EQ(Q->FilterInMemText(), u"");
  Q->RefreshFilteredRows();
  EXPECT_EQ(Shown(Q), 10);

  // New options for the text in force.
  Q->SetFilterInMemText(u"N = \"N1\"");
  ASSERT_EQ(Shown(Q), 0);
  Raise = true;
  EXPECT_EQ(
      testsupport::MessageOf([&] { Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive}); }),
      u"filter refused");
  Raise = false;
  EXPECT_TRUE(Q->GetFilterOptions() == TDA_FilterOptions());
  Q->RefreshFilteredRows();
  EXPECT_EQ(Shown(Q), 0);
  Q->SetFilterOptions(TDA_FilterOptions{fopCaseInsensitive});
  EXPECT_EQ(Shown(Q), 1);
  Q->SetOnFilterRecord(nullptr);
}

TEST_F(SeekFilterLocateDbTest, APartialKeyLocateOfTheEmptyTextLeavesNoStatementBehind) {
  TDA_Query* Q = NewQuery(u"SELECT ID, N FROM O7 ORDER BY ID");
  Q->KeyLinks()->SetText(u"O7.ID");
  Q->Open();
  ASSERT_FALSE(Q->GetBufferHasEof());
  EXPECT_TRUE(Q->Locate(u"N", Variant(u""), {lopPartialKey}));
  const Integer At = Id(Q);
  EXPECT_GT(At, 100);
  // No row starts with "q": not found, and the row stays where it was.
  EXPECT_FALSE(Q->Locate(u"N", Variant(u"q"), {lopPartialKey}));
  EXPECT_EQ(Id(Q), At);
  // The empty text again after a text.
  EXPECT_TRUE(Q->Locate(u"N", Variant(u"row 11"), {lopPartialKey}));
  EXPECT_EQ(Q->FieldByName(u"N")->GetAsString().substr(0, 6), u"row 11");
  EXPECT_TRUE(Q->Locate(u"N", Variant(u""), {lopPartialKey}));
}

TEST_F(SeekFilterLocateDbTest, AnnouncedWritesPostWithAndWithoutKeyLinks) {
  auto Unbuffered = [&](bool Keyed) {
    auto* D = new TDA_Dataset(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    D->GetEditSQL()->SetText(u"UPDATE ORGS SET ID = :ID, NAME = :NAME WHERE ID = :OLD_ID");
    D->GetInsertSQL()->SetText(u"INSERT INTO ORGS (ID, NAME) VALUES (:ID, :NAME)");
    if (Keyed) D->KeyLinks()->SetText(u"ORGS.ID");
    D->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceEdit});
    return D;
  };
  std::vector<std::string> Heard;
  TDA_Query* R = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
  R->KeyLinks()->SetText(u"ORGS.ID");
  R->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveEdit, dcfReceiveInsert});
  R->SetOnDMLCacheReceivedItem([&](TDA_Dataset*, TDA_DMLCacheItem* Item) {
    Heard.push_back(StringToUtf8(Item->KeyFieldNames) + "=" +
                    StringToUtf8(VarToStr(Item->KeyFieldValues)));
  });
  R->Open();

  // Without key links the row number stands in for the key: nothing to announce, and the
  // posts go through.
  TDA_Dataset* D = Unbuffered(false);
  D->Open();
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"uno");
  D->Post();
  EXPECT_EQ(D->State(), dssBrowse);
  D->Insert();
  D->FieldByName(u"ID")->SetAsInteger(3);
  D->FieldByName(u"NAME")->SetAsString(u"three");
  D->Post();
  EXPECT_NE(D->State(), dssInsert);
  EXPECT_TRUE(Heard.empty());
  delete D;

  // With key links: a key edit announces the old key (as an edit) and the new one (as a new
  // row, so that receivers keep the row), an insert the new one.
  D = Unbuffered(true);
  D->Open();
  D->Next();
  D->Edit();
  D->FieldByName(u"ID")->SetAsInteger(9);
  D->Post();
  D->Insert();
  D->FieldByName(u"ID")->SetAsInteger(4);
  D->FieldByName(u"NAME")->SetAsString(u"four");
  D->Post();
  EXPECT_EQ(Heard, (std::vector<std::string>{"ID=2", "ID=9", "ID=4"}));
  delete D;
  R->SetOnDMLCacheReceivedItem(nullptr);
}

// A write another dataset announces reaches a receiving buffered query whose key is text: the
// row named by the announced key is the buffered row of that key (its bytes past the text
// compare too), so a delete takes it out, an edit has it read again and an insert brings a new
// one in, without a refresh.
TEST_F(SeekFilterLocateDbTest, AnnouncedWritesReachAReceiverWhoseKeyIsText) {
  TDA_Query* R = NewQuery(u"SELECT K, N FROM VK ORDER BY K");
  R->KeyLinks()->SetText(u"VK.K");
  R->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveEdit, dcfReceiveInsert, dcfReceiveDelete});
  R->Open();
  R->FetchAll();
  const auto Rows = [&] {
    std::vector<std::string> Out;
    for (R->First(); !R->Eof(); R->Next())
      Out.push_back(StringToUtf8(R->FieldByName(u"K")->GetAsString()) + "=" +
                    StringToUtf8(R->FieldByName(u"N")->GetAsString()));
    return Out;
  };
  ASSERT_EQ(Rows(), (std::vector<std::string>{"ab=short", "abcdef=long", "b=other"}));
  TDA_Query* D = NewQuery(u"SELECT K, N FROM VK ORDER BY K");
  D->KeyLinks()->SetText(u"VK.K");
  D->SetRequestLive(true);
  D->GetEditSQL()->SetText(u"UPDATE VK SET N = :N WHERE K = :OLD_K");
  D->GetInsertSQL()->SetText(u"INSERT INTO VK (K, N) VALUES (:K, :N)");
  D->GetDeleteSQL()->SetText(u"DELETE FROM VK WHERE K = :OLD_K");
  D->SetDMLCacheFlags(
      TDA_DMLCacheFlagsSet{dcfAnnounceEdit, dcfAnnounceInsert, dcfAnnounceDelete});
  D->Open();
  ASSERT_TRUE(D->Locate(u"K", Variant(u"ab"), {}));
  D->Delete();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"abcdef=long", "b=other"})) << "a delete";
  ASSERT_TRUE(D->Locate(u"K", Variant(u"b"), {}));
  D->Edit();
  D->FieldByName(u"N")->SetAsString(u"changed");
  D->Post();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"abcdef=long", "b=changed"})) << "an edit";
  D->Insert();
  D->FieldByName(u"K")->SetAsString(u"a");
  D->FieldByName(u"N")->SetAsString(u"new");
  D->Post();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a=new", "abcdef=long", "b=changed"}))
      << "an insert";
  delete D;
  delete R;
}

// The filter's PLAN joins the SELECT while the query is filtered, and only then; the rows are
// those of the filter either way.
TEST_F(SeekFilterLocateDbTest, TheFiltersPlanJoinsTheSelectOnlyWhileFiltered) {
  struct TCase {
    bool Filtered;
    const char16_t* Plan;
    bool PlanSent;
    int Rows;
  } Cases[] = {
      {true, u"(F10 NATURAL)", true, 7},
      {true, u"", false, 7},
      {false, u"(F10 NATURAL)", false, 10},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Filtered ? "filtered" : "not filtered") + ", plan " +
                 StringToUtf8(C.Plan));
    OnLiveQuery(u"SELECT ID, N FROM F10", [&](TDA_Query* Q) {
      Q->KeyLinks()->SetText(u"F10.ID");
      Q->SetFilterInSQLText(u"ID > 3");
      Q->SetFilterPlan(C.Plan);
      Q->SetFiltered(C.Filtered);
      Q->Open();
      const String Sent = UpperCase(Q->GetPreparedSQL());
      EXPECT_EQ(Sent.find(u"PLAN (F10 NATURAL)") != String::npos, C.PlanSent)
          << StringToUtf8(Sent);
      EXPECT_EQ(Shown(Q), C.Rows);
    });
  }
}

// Filtering switched on with an SQL filter the server refuses: the error goes on, and the query is
// left unfiltered, prepared, and open again when it was open, with every row; switched on once the
// text is sound, it filters.
TEST_F(SeekFilterLocateDbTest, FilteringRefusedByTheServerLeavesTheQueryUnfilteredAsItWas) {
  for (const bool WasOpen : {true, false}) {
    SCOPED_TRACE(WasOpen ? "open" : "prepared");
    OnLiveQuery(u"SELECT ID, N FROM F10 ORDER BY ID", [&](TDA_Query* Q) {
      Q->KeyLinks()->SetText(u"F10.ID");
      Q->Prepare();
      if (WasOpen) Q->Open();
      Q->SetFilterInSQLText(u"NO_SUCH_COLUMN = 1");  // waits: not filtered
      EXPECT_NE(testsupport::MessageOf([&] { Q->SetFiltered(true); }), u"(no exception)");
      EXPECT_FALSE(Q->GetFiltered());
      EXPECT_TRUE(Q->Prepared());
      EXPECT_EQ(Q->Active(), WasOpen);
      EXPECT_EQ(Shown(Q), 10);
      Q->SetFilterInSQLText(u"ID > 7");
      Q->SetFiltered(true);
      EXPECT_TRUE(Q->GetFiltered());
      EXPECT_EQ(Shown(Q), 3);
    });
  }
}

// A row with a cached edit that another statement changed so that the SQL filter no longer takes
// it is still on the server: kept or read again, its edit stays an edit, and the apply writes it
// over the row (never an insert of a row the server holds).
TEST_F(SeekFilterLocateDbTest, ACachedEditOfARowTheFilterNoLongerTakesIsWrittenAsAnEdit) {
  for (const bool WholeRows : {true, false})
    for (const bool ReadAgain : {true, false}) {
      SCOPED_TRACE(std::string(WholeRows ? "whole rows" : "keys") +
                   (ReadAgain ? ", read again" : ", kept"));
      OnLiveQuery(u"SELECT ID, N FROM F10 ORDER BY ID", [&](TDA_Query* Q) {
        Q->KeyLinks()->SetText(u"F10.ID");
        Q->SetFetchWholeRows(WholeRows);
        Q->SetCachedUpdates(true);
        // Written by its key: the other statement's change is no conflict here.
        Q->SetCachedUpdatesUpdateModeEdit(umModWhereKey);
        Q->SetFiltered(true);
        Q->SetFilterInSQLText(u"N <> 'x'");
        Q->Open();
        ASSERT_TRUE(Q->Locate(u"ID", Variant(Integer(6)), {}));
        Q->Edit();
        Q->FieldByName(u"N")->SetAsString(u"mine");
        Q->Post();
        Run(u"UPDATE F10 SET N = 'x' WHERE ID = 6");
        if (ReadAgain) Q->InvalidateRows();
        Shown(Q);
        EXPECT_EQ(testsupport::MessageOf([&] { Q->ApplyUpdates(); }), u"(no exception)");
        TDA_Query* S = NewQuery(u"SELECT N FROM F10 WHERE ID = 6");
        S->Open();
        EXPECT_EQ(S->FieldByName(u"N")->GetAsString(), u"mine");
        EXPECT_EQ(S->RecordCount(), 1);
        delete S;
      });
    }
}

// A row read again by its key is read under the query's own conditions (the SQL filter, a
// condition added as the SQL is prepared): one changed by another statement so that it no longer
// meets them leaves the list and the count at its read, as the query's SELECT would leave it out.
// Shown with its new values, the list held a row its own filter refuses. A filter changed on the
// open query prepares it again with the cursors' text kept: the row is read under the new one.
TEST_F(SeekFilterLocateDbTest, ARowReadAgainByItsKeyMeetsTheQuerysConditions) {
  struct TCase {
    const char* What;
    bool WholeRows;
    bool ByFilter;  // the condition is the SQL filter (else one added as the SQL is prepared)
    bool ChangedWhileOpen;  // the filter opened as another text and changed on the open query
  } Cases[] = {
      {"filter, whole rows", true, true, false},
      {"filter, keys", false, true, false},
      {"filter changed while open, whole rows", true, true, true},
      {"filter changed while open, keys", false, true, true},
      {"added condition, whole rows", true, false, false},
      {"added condition, keys", false, false, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    OnLiveQuery(u"SELECT ID, N FROM F10 ORDER BY ID", [&](TDA_Query* Q) {
      Q->KeyLinks()->SetText(u"F10.ID");
      Q->SetFetchWholeRows(C.WholeRows);
      if (C.ByFilter) {
        Q->SetFiltered(true);
        Q->SetFilterInSQLText(C.ChangedWhileOpen ? u"N <> 'y'" : u"N <> 'x'");
      } else {
        Q->SetOnPrepareSQL([Q](TObject*) { Q->SQLWhereMed()->Add(u"N <> 'x'"); });
      }
      Q->Open();
      if (C.ChangedWhileOpen) Q->SetFilterInSQLText(u"N <> 'x'");
      ASSERT_EQ(Shown(Q), 10);
      Run(u"UPDATE F10 SET N = 'x' WHERE ID = 6");
      Q->InvalidateRows();
      std::vector<Integer> Ids;
      for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Id(Q));
      EXPECT_EQ(Ids, (std::vector<Integer>{1, 2, 3, 4, 5, 7, 8, 9, 10}));
      EXPECT_EQ(Q->RecordCount(), 9);
    });
  }
}

// A filter with a PLAN of its own that walks an index for the ORDER BY: a row read again by its
// key is read without that PLAN (the single-row read has no ORDER BY for it to walk), and one
// another statement took out of the filter leaves the list.
TEST_F(SeekFilterLocateDbTest, ARowReadAgainByItsKeyUnderAFilterWithAPlanOfItsOwn) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    OnLiveQuery(u"SELECT ID, N FROM F10 ORDER BY ID", [&](TDA_Query* Q) {
      Q->KeyLinks()->SetText(u"F10.ID");
      Q->SetFetchWholeRows(WholeRows);
      Q->SetFilterInSQLText(u"N <> 'x'");
      Q->SetFilterPlan(u"(F10 ORDER F10_BY_ID)");
      Q->SetFiltered(true);
      Q->Open();
      ASSERT_EQ(Shown(Q), 10);
      Run(u"UPDATE F10 SET N = 'x' WHERE ID = 6");
      Q->InvalidateRows();
      std::vector<Integer> Ids;
      EXPECT_EQ(testsupport::MessageOf([&] {
                  for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Id(Q));
                }),
                u"(no exception)");
      EXPECT_EQ(Ids, (std::vector<Integer>{1, 2, 3, 4, 5, 7, 8, 9, 10}));
    });
  }
}

// The SQL filter changed while a row is edited: the edit is not lost on the way. It is posted to
// the row it was made on (the only row written), or is still there to post; the rows listed
// afterwards are those the new filter takes.
TEST_F(SeekFilterLocateDbTest, AFilterChangedWhileARowIsEditedKeepsTheEdit) {
  struct TCase {
    const char* What;
    bool WholeRows;
    const char16_t* Typed;
    std::vector<Integer> Listed;
  } Cases[] = {
      {"whole rows, a value both filters take", true, u"typed", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"keys, a value both filters take", false, u"typed", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"whole rows, a value the new filter refuses", true, u"y", {1, 2, 3, 4, 5, 7, 8, 9, 10}},
      {"keys, a value the new filter refuses", false, u"y", {1, 2, 3, 4, 5, 7, 8, 9, 10}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    OnLiveQuery(u"SELECT ID, N FROM F10 ORDER BY ID", [&](TDA_Query* Q) {
      Q->KeyLinks()->SetText(u"F10.ID");
      Q->SetFetchWholeRows(C.WholeRows);
      Q->SetFilterInSQLText(u"N <> 'x'");
      Q->SetFiltered(true);
      Q->Open();
      ASSERT_TRUE(Q->Locate(u"ID", Variant(Integer(6)), {}));
      Q->Edit();
      Q->FieldByName(u"N")->SetAsString(C.Typed);
      EXPECT_EQ(testsupport::MessageOf([&] { Q->SetFilterInSQLText(u"N <> 'y'"); }),
                u"(no exception)");
      if (Q->State() == dssEdit) {
        EXPECT_EQ(Q->FieldByName(u"N")->GetAsString(), C.Typed);
        Q->Post();
      }
      TDA_Query* S = NewQuery(u"SELECT ID, N FROM F10 WHERE N NOT STARTING WITH 'n' ORDER BY ID");
      S->Open();
      std::string Written;
      for (; !S->Eof(); S->Next())
        Written += StringToUtf8(S->FieldByName(u"ID")->GetAsString() + u":" +
                                S->FieldByName(u"N")->GetAsString()) + ",";
      delete S;
      EXPECT_EQ(Written, "6:" + StringToUtf8(C.Typed) + ",");
      std::vector<Integer> Ids;
      for (Q->First(); !Q->Eof(); Q->Next()) Ids.push_back(Id(Q));
      EXPECT_EQ(Ids, C.Listed);
    });
  }
}

// A PLAN written in the query's text that walks an index for its ORDER BY: the row read again
// by its key is read without it (the read has no ORDER BY for it to walk, and the server refuses
// the PLAN alone), beside the query's filter or without one.
TEST_F(SeekFilterLocateDbTest, ARowReadAgainByItsKeyIsReadWithoutThePlanOfTheText) {
  const char16_t* Sql = u"SELECT ID, N FROM F10 PLAN (F10 ORDER F10_BY_ID) ORDER BY ID";
  const TReadAgainCase Cases[] = {
      {"whole rows", Sql, true, u"", nullptr, false},
      {"keys", Sql, false, u"", nullptr, false},
      {"a filter, whole rows", Sql, true, u"N <> 'x'", nullptr, true},
      {"a filter, keys", Sql, false, u"N <> 'x'", nullptr, true},
  };
  for (const TReadAgainCase& C : Cases) ReadRowSixAgain(C);
}

// A WHERE written in the query's text: the row another statement moved out of it leaves the
// list at its read, also where the condition has a parameter of the query, names one parameter
// twice, or has an OR that must stay bracketed beside the key's condition, and beside a PLAN.
TEST_F(SeekFilterLocateDbTest, ARowReadAgainByItsKeyMeetsTheWhereOfTheText) {
  const TReadAgainCase Cases[] = {
      {"a condition, whole rows", u"SELECT ID, N FROM F10 WHERE N <> 'x' ORDER BY ID", true, u"",
       nullptr, true},
      {"a condition, keys", u"SELECT ID, N FROM F10 WHERE N <> 'x' ORDER BY ID", false, u"",
       nullptr, true},
      {"a parameter, whole rows", u"SELECT ID, N FROM F10 WHERE N <> :SKIP ORDER BY ID", true, u"",
       u"x", true},
      {"a parameter, keys", u"SELECT ID, N FROM F10 WHERE N <> :SKIP ORDER BY ID", false, u"",
       u"x", true},
      {"a parameter named twice, whole rows",
       u"SELECT ID, N FROM F10 WHERE N <> :SKIP AND NOT N = :SKIP ORDER BY ID", true, u"", u"x",
       true},
      {"a parameter named twice, keys",
       u"SELECT ID, N FROM F10 WHERE N <> :SKIP AND NOT N = :SKIP ORDER BY ID", false, u"", u"x",
       true},
      {"a parameter named twice, described narrower first, whole rows",
       u"SELECT ID, N FROM F10 WHERE SUBSTRING(N FROM 1 FOR 2) <> :SKIP AND N <> :SKIP "
       u"ORDER BY ID",
       true, u"", u"x", true},
      {"a parameter named twice, described narrower first, keys",
       u"SELECT ID, N FROM F10 WHERE SUBSTRING(N FROM 1 FOR 2) <> :SKIP AND N <> :SKIP "
       u"ORDER BY ID",
       false, u"", u"x", true},
      {"a parameter named twice, described narrower second, whole rows",
       u"SELECT ID, N FROM F10 WHERE N <> :SKIP AND SUBSTRING(N FROM 1 FOR 2) <> :SKIP "
       u"ORDER BY ID",
       true, u"", u"x", true},
      // The query prepared again lays its parameters out anew: the key read sends the value
      // the query holds now, not what stood where it held it before.
      {"a parameter, whole rows, prepared again",
       u"SELECT ID, N FROM F10 WHERE N <> :SKIP ORDER BY ID", true, u"", u"x", true, true},
      {"a parameter, keys, prepared again", u"SELECT ID, N FROM F10 WHERE N <> :SKIP ORDER BY ID",
       false, u"", u"x", true, true},
      {"an OR, whole rows", u"SELECT ID, N FROM F10 WHERE ID < 0 OR N <> 'x' ORDER BY ID", true,
       u"", nullptr, true},
      {"an OR, keys", u"SELECT ID, N FROM F10 WHERE ID < 0 OR N <> 'x' ORDER BY ID", false, u"",
       nullptr, true},
      // The WHERE stands in brackets in the key read: a line comment ending it must not take
      // the closing bracket with it.
      {"a WHERE ending in a line comment, whole rows",
       u"SELECT ID, N FROM F10 WHERE N <> 'x' -- not the marked rows\r\nORDER BY ID", true, u"",
       nullptr, true},
      {"a WHERE ending in a line comment, keys",
       u"SELECT ID, N FROM F10 WHERE N <> 'x' -- not the marked rows\r\nORDER BY ID", false, u"",
       nullptr, true},
      {"beside a PLAN, keys",
       u"SELECT ID, N FROM F10 WHERE N <> 'x' PLAN (F10 ORDER F10_BY_ID) ORDER BY ID", false, u"",
       nullptr, true},
      // The key's condition stands in front of these in the text that reads a row again: each
      // "?" still takes its own value and description, not the one of the "?" before it.
      {"unnamed parameters of two types, whole rows",
       u"SELECT ID, N FROM F10 WHERE ID > ? AND N <> ? ORDER BY ID", true, u"", u"x", true,
       /*PreparedAgain=*/false, /*Unnamed=*/true},
      {"unnamed parameters of two types, keys",
       u"SELECT ID, N FROM F10 WHERE ID > ? AND N <> ? ORDER BY ID", false, u"", u"x", true,
       /*PreparedAgain=*/false, /*Unnamed=*/true},
      // The row read again has no FIRST or SKIP: the "?" they hold are not in its text, and the
      // "?" of the WHERE still takes the value the query gives it, not theirs.
      {"an unnamed SKIP before an unnamed condition, whole rows",
       u"SELECT SKIP ? ID, N FROM F10 WHERE N <> ? ORDER BY ID", true, u"", u"x", true,
       /*PreparedAgain=*/false, /*Unnamed=*/true},
      {"an unnamed SKIP before an unnamed condition, keys",
       u"SELECT SKIP ? ID, N FROM F10 WHERE N <> ? ORDER BY ID", false, u"", u"x", true,
       /*PreparedAgain=*/false, /*Unnamed=*/true},
      {"unnamed parameters, prepared again",
       u"SELECT ID, N FROM F10 WHERE ID > ? AND N <> ? ORDER BY ID", false, u"", u"x", true,
       /*PreparedAgain=*/true, /*Unnamed=*/true},
      {"unnamed beside a named one named twice, a '?' in a literal and in a remark",
       u"SELECT ID, N FROM F10 WHERE N <> '?' /* ? */ AND ID > ? AND N <> :SKIP AND NOT N = :SKIP "
       u"ORDER BY ID",
       true, u"", u"x", true, /*PreparedAgain=*/false, /*Unnamed=*/true},
      {"unnamed beside a named one named twice, keys",
       u"SELECT ID, N FROM F10 WHERE ID > ? AND N <> :SKIP AND NOT N = :SKIP ORDER BY ID", false,
       u"", u"x", true, /*PreparedAgain=*/false, /*Unnamed=*/true},
      {"an unnamed FIRST before an unnamed condition",
       u"SELECT FIRST ? ID, N FROM F10 WHERE N <> ? ORDER BY ID", true, u"", u"x", true,
       /*PreparedAgain=*/false, /*Unnamed=*/true, /*Leading=*/20},
  };
  for (const TReadAgainCase& C : Cases) ReadRowSixAgain(C);
}

// A detail of ORGS over N = NAME: row 2 moved to the other master row by another statement leaves
// the detail's list at its read; on the other master row it is the detail's, read again under
// that row's value, not the one the detail was first opened with.
TEST_F(SeekFilterLocateDbTest, ARowReadAgainByItsKeyMeetsTheDetailsLinkToItsMasterRow) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    Run(u"UPDATE F10 SET N = 'one' WHERE ID <= 3");
    TDA_Query* M = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    M->KeyLinks()->SetText(u"ORGS.ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    TDA_Query* D = NewQuery(u"SELECT ID, N FROM F10 ORDER BY ID");
    D->KeyLinks()->SetText(u"F10.ID");
    D->SetFetchWholeRows(WholeRows);
    D->MasterLinks()->SetText(u"N=NAME");
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    std::vector<Integer> Ids;
    for (D->First(); !D->Eof(); D->Next()) Ids.push_back(Id(D));
    ASSERT_EQ(Ids, (std::vector<Integer>{1, 2, 3}));
    Run(u"UPDATE F10 SET N = 'two' WHERE ID = 2");
    D->InvalidateRows();
    Ids.clear();
    for (D->First(); !D->Eof(); D->Next()) Ids.push_back(Id(D));
    EXPECT_EQ(Ids, (std::vector<Integer>{1, 3}));
    M->Next();
    ASSERT_EQ(M->FieldByName(u"NAME")->GetAsString(), u"two");
    for (int Pass = 0; Pass < 2; ++Pass) {
      SCOPED_TRACE(Pass == 0 ? "the other master row" : "the other master row, read again");
      if (Pass == 1) D->InvalidateRows();
      Ids.clear();
      for (D->First(); !D->Eof(); D->Next()) Ids.push_back(Id(D));
      EXPECT_EQ(Ids, (std::vector<Integer>{2}));
    }
    delete D;
    delete Src;
    delete M;
    Tr->Rollback();
  }
}

// A cached detail row the user moved to the other master row (its N posted as 'two' into the
// cache) is listed under that row while the server still holds it under the first: read again
// there by its key, it is found, not taken for gone with its change, and the apply writes it.
// A row another statement moved out meanwhile leaves as a row of the master row does.
TEST_F(SeekFilterLocateDbTest, ACachedDetailRowReadAgainByItsKeyStaysUnderTheMasterRowItNames) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    Run(u"UPDATE F10 SET N = 'one' WHERE ID <= 3");
    Run(u"UPDATE F10 SET N = 'two' WHERE ID = 4");
    TDA_Query* M = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    M->KeyLinks()->SetText(u"ORGS.ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    TDA_Query* D = NewQuery(u"SELECT ID, N FROM F10 ORDER BY ID");
    D->KeyLinks()->SetText(u"F10.ID");
    D->SetFetchWholeRows(WholeRows);
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    D->SetCachedUpdatesUpdateModeEdit(umModWhereKey);
    D->MasterLinks()->SetText(u"N=NAME");
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    const auto Listed = [&] {
      std::vector<Integer> Ids;
      for (D->First(); !D->Eof(); D->Next()) Ids.push_back(Id(D));
      return Ids;
    };
    ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(2)), {}));
    D->Edit();
    D->FieldByName(u"N")->SetAsString(u"two");
    D->Post();
    EXPECT_EQ(Listed(), (std::vector<Integer>{1, 3}));
    M->Next();
    EXPECT_EQ(Listed(), (std::vector<Integer>{2, 4}));
    Run(u"UPDATE F10 SET N = 'x' WHERE ID = 4");
    D->InvalidateRows();
    EXPECT_EQ(Listed(), (std::vector<Integer>{2}));
    EXPECT_TRUE(D->Locate(u"ID", Variant(Integer(2)), {}));
    EXPECT_EQ(D->FieldByName(u"N")->GetAsString(), u"two");
    ASSERT_NO_THROW(D->ApplyUpdates());
    TDA_Query* S = NewQuery(u"SELECT N FROM F10 WHERE ID = 2");
    S->Open();
    EXPECT_EQ(S->FieldByName(u"N")->GetAsString(), u"two");
    delete S;
    delete D;
    delete Src;
    delete M;
    Tr->Rollback();
  }
}

// The same detail linked through a parameter of its text (WHERE N = :NAME, MasterParamLinks): the
// row the user moved to the other master row, read again by its key under that row's value, must
// not be taken for gone: its change is written by the apply as the edit it is.
TEST_F(SeekFilterLocateDbTest, ACachedDetailRowOfAParameterLinkReadAgainStaysUnderTheMasterRowItNames) {
  for (const bool WholeRows : {true, false}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    Run(u"UPDATE F10 SET N = 'one' WHERE ID <= 3");
    TDA_Query* M = NewQuery(u"SELECT ID, NAME FROM ORGS ORDER BY ID");
    M->KeyLinks()->SetText(u"ORGS.ID");
    auto* Src = new TDA_DataSource(Session);
    Src->SetDataset(M);
    TDA_Query* D = NewQuery(u"SELECT ID, N FROM F10 WHERE N = :NAME ORDER BY ID");
    D->KeyLinks()->SetText(u"F10.ID");
    D->SetFetchWholeRows(WholeRows);
    D->SetRequestLive(true);
    D->SetCachedUpdates(true);
    D->SetCachedUpdatesUpdateModeEdit(umModWhereKey);
    D->MasterParamLinks()->SetText(u"NAME=NAME");
    D->SetMasterSource(Src);
    M->Open();
    D->Open();
    ASSERT_TRUE(D->Locate(u"ID", Variant(Integer(2)), {}));
    D->Edit();
    D->FieldByName(u"N")->SetAsString(u"two");
    D->Post();
    M->Next();
    D->InvalidateRows();
    for (D->First(); !D->Eof(); D->Next()) {
    }
    EXPECT_EQ(testsupport::MessageOf([&] { D->ApplyUpdates(); }), u"(no exception)");
    TDA_Query* S = NewQuery(u"SELECT N FROM F10 WHERE ID = 2");
    S->Open();
    EXPECT_EQ(S->FieldByName(u"N")->GetAsString(), u"two");
    delete S;
    delete D;
    delete Src;
    delete M;
    Tr->Rollback();
  }
}

// A Locate in a query whose text has a parameter, for a row the open has not fetched yet: the
// statement that looks for it takes the query's text with its own conditions, and each parameter
// of the text still takes the query's value, also a "?" without a name.
TEST_F(SeekFilterLocateDbTest, ALocateOfARowNotFetchedYetKeepsTheParametersOfTheText) {
  // The last parameter is the condition's lower bound (1); one in the select list before it
  // (1200) is left out of the search's select list, and would leave row 1100 out if the
  // condition took its value.
  const std::vector<const char16_t*> Sqls = {
      u"SELECT ID, N FROM O7 WHERE ID > :LO ORDER BY ID",
      u"SELECT ID, N FROM O7 WHERE ID > ? ORDER BY ID",
      u"SELECT ID, N, CAST(? AS INTEGER) AS X FROM O7 WHERE ID > ? ORDER BY ID"};
  for (const char16_t* Sql : Sqls)
    for (const bool WholeRows : {true, false}) {
      SCOPED_TRACE(StringToUtf8(Sql));
      SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
      TDA_Query* Q = NewQuery(Sql);
      Q->KeyLinks()->SetText(u"O7.ID");
      Q->SetFetchWholeRows(WholeRows);
      Q->Prepare();
      ASSERT_GE(Q->ParamCount(), 1);
      ASSERT_LE(Q->ParamCount(), 2);
      if (Q->ParamCount() == 2) Q->Params()->Columns(0)->SetAsInteger(1200);
      Q->Params()->Columns(Q->ParamCount() - 1)->SetAsInteger(1);
      Q->Open();
      ASSERT_FALSE(Q->GetBufferHasEof());
      // By the key, then by another column.
      EXPECT_TRUE(Q->Locate(u"ID", Variant(Integer(1100)), {}));
      EXPECT_EQ(Id(Q), 1100);
      EXPECT_TRUE(Q->Locate(u"N", Variant(String(u"row 1150")), {}));
      EXPECT_EQ(Id(Q), 1150);
      // A row the parameter leaves out is not found.
      EXPECT_FALSE(Q->Locate(u"ID", Variant(Integer(1)), {}));
      delete Q;
    }
}
