// Scripts run again exactly as a user met them, beside the broader tests of the same behaviour:
// a one-column query without an order made Active while its form loads; a window opened at a
// refine value whose cursors a commit kills, walked back to its start and on to its end; a buffer
// bookmark of a hidden row, after which the buffer row must not stand on that row either.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

constexpr int Rows = 300;

class FindingsRecheckDbTest : public testsupport::ReportingQueryDbTest {
protected:
  // PKS: five organisations. KC: IDs 1 to Rows, V in runs of ten (0 for 1-9, 1 for 10-19, ...).
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE PKS (CISLO_ORG INTEGER NOT NULL PRIMARY KEY, NAZEV VARCHAR(40));"
                    "CREATE TABLE KC (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, N VARCHAR(10));";
    for (int i = 1; i <= 5; ++i)
      S += "INSERT INTO PKS VALUES (" + std::to_string(i) + ", 'org " + std::to_string(i) + "');";
    auto& Db = CreateDatabase({.Script = S});
    isc_tr_handle T = Db.StartTransaction();
    Db.Exec(T, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " +
                   std::to_string(Rows) +
                   ") DO BEGIN INSERT INTO KC VALUES (:I, :I / 10, 'n' || :I); I = I + 1; END END");
    Db.Commit(T);
  }
  static int Id(TDA_Dataset* Q) {
    return Q->Bof() || Q->Eof() ? 0 : Q->FieldByName(u"ID")->GetAsInteger();
  }
};

}  // namespace

// Made Active between BeginLoading and EndLoading: the query's own cursor-fields row is described
// only by the deferred prepare, which its binding cursors must wait for. A text the server refuses
// is reported once, in the server's words, and the next query of the form still opens.
TEST_F(FindingsRecheckDbTest, AOneColumnQueryMadeActiveWhileLoadingOpensWhenLoadingEnds) {
  const struct {
    const char* What;
    const char16_t* Before;  // a query loaded first, whose text the server refuses (or none)
  } Cases[] = {
      {"alone", nullptr},
      {"after a refused text", u"SELECT NOSUCH FROM PKS"},
      {"after a text that is no SELECT at all", u"SELECT FROM"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    Handler->Reported.clear();
    if (C.Before) {
      TDA_Query* Bad = NewQuery(C.Before);
      Bad->BeginLoading();
      Bad->SetActive(true);
      Bad->EndLoading();
      EXPECT_FALSE(Bad->Active());
      ASSERT_EQ(Handler->Reported.size(), 1u);
      const std::string Msg = StringToUtf8(Handler->Reported[0]);
      EXPECT_EQ(Msg.find("Unsupported column type"), std::string::npos) << Msg;
      Handler->Reported.clear();
      delete Bad;
    }
    TDA_Query* Q = NewQuery(u"SELECT CISLO_ORG FROM PKS");
    Q->BeginLoading();
    Q->SetActive(true);
    EXPECT_FALSE(Q->Active());
    Q->EndLoading();
    ASSERT_TRUE(Q->Active());
    EXPECT_TRUE(Handler->Reported.empty());
    std::vector<Integer> Ids = Walk(Q);
    std::sort(Ids.begin(), Ids.end());
    EXPECT_EQ(Ids, (std::vector<Integer>{1, 2, 3, 4, 5}));
    delete Q;
  }
}

// A window opened at refine value '15', its cursors killed by a commit a few rows on
// (CommitAction caInvalidateCursor): walked back to the start and then on to the end, every row
// comes once; FetchAll then has them all and the count agrees.
TEST_F(FindingsRecheckDbTest, AWindowOpenedAtARefineValueListsEveryRowOnceAfterACommit) {
  const struct {
    const char16_t* Cols;
    int FirstId;  // the window's first row
  } Cases[] = {{u"V", 150}, {u"V, ID", 150}, {u"V, N", 150}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Cols));
    TDA_Query* Q = NewQuery(u"SELECT ID, V, N FROM KC");
    Q->KeyLinks()->SetText(u"ID");
    Q->SetCommitAction(caInvalidateCursor);
    Q->OrderingItems()->SetText(u"By=" + String(C.Cols));
    Q->OrderingLinks()->SetText(u"V=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
    Q->SetOrderingLinkName(u"V");
    Q->SetOrderingItemNo(1);
    Q->Open();
    ASSERT_TRUE(Q->GetHorizontalRefinement());
    Q->SetOrderingRefineStr(u"'15'");
    if (Id(Q) == 0) Q->Next();
    ASSERT_EQ(Q->FieldByName(u"V")->GetAsInteger(), 15);
    Q->MoveBy(3);
    Tr->Commit();
    ASSERT_TRUE(Q->Active());
    std::vector<int> Back;
    for (int Guard = 0; !Q->Bof() && Guard <= 2 * Rows; ++Guard) {
      Back.push_back(Id(Q));
      Q->Prior();
    }
    std::vector<int> Ids(Back.rbegin(), Back.rend());
    // On again from the row the walk back started at.
    for (int Guard = 0; !Q->Eof() && Id(Q) != Ids.back() && Guard <= 2 * Rows; ++Guard) Q->Next();
    ASSERT_EQ(Id(Q), Ids.back());
    Q->Next();
    for (int Guard = 0; !Q->Eof() && Guard <= 2 * Rows; ++Guard) {
      Ids.push_back(Id(Q));
      Q->Next();
    }
    std::set<int> Seen;
    for (int I : Ids) EXPECT_TRUE(Seen.insert(I).second) << "ID " << I << " twice";
    EXPECT_EQ(Ids.size(), std::size_t(Rows));
    EXPECT_EQ(Seen.size(), std::size_t(Rows));
    Q->FetchAll();
    EXPECT_EQ(Q->GetBufferRowCount(), Rows);
    EXPECT_EQ(Q->RecordCount(), Rows);
    delete Q;
  }
}

// A buffer bookmark of a row the buffer hides finds no row: the bookmark reads empty and the
// buffer row does not show the hidden row's values (a caller walking kept bookmarks through the
// buffer row would read the row as present). A row shown is found, as a guard.
TEST_F(FindingsRecheckDbTest, ABufferBookmarkOfAHiddenRowLeavesTheBufferRowOffIt) {
  const struct {
    const char* What;
    bool Delete;       // a cached delete of row 3
    bool ShowDeleted;  // deleted rows shown
    bool FilterOn;     // a record filter refusing row 3, switched on
    bool Found;
  } Cases[] = {
      {"cached delete, deleted rows hidden", true, false, false, false},
      {"cached delete, deleted rows shown", true, true, false, true},
      {"filtered out", false, false, true, false},
      {"nothing hidden", false, false, false, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TDA_Query* Q = NewQuery(u"SELECT ID, V, N FROM KC WHERE ID <= 6 ORDER BY ID");
    Q->KeyLinks()->SetText(u"KC.ID");
    Q->SetRequestLive(true);
    Q->SetCachedUpdates(true);
    Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
      Accept = R->ByName(u"ID")->GetAsInteger() != 3;
    });
    Q->Open();
    ASSERT_TRUE(Q->Locate(u"ID", Variant(3), {}));
    const RawByteString Three = Q->GetBookmark();
    ASSERT_FALSE(Three.empty());
    if (C.Delete) Q->Delete();
    Q->SetFilterDeletedRecords(!C.ShowDeleted);
    Q->SetFiltered(C.FilterOn);
    ASSERT_TRUE(Q->Locate(u"ID", Variant(5), {}));
    // The buffer row stands on another row first, so that "not moved" cannot pass for "no row".
    Q->SetBufferRowNum(Q->RowNum());
    ASSERT_EQ(Q->GetBufferFields()->ByName(u"ID")->GetAsInteger(), 5);
    Q->SetBufferBookmark(Three);
    const Integer Shown = Q->GetBufferFields()->ByName(u"ID")->GetAsInteger();
    if (C.Found) {
      EXPECT_EQ(Q->GetBufferBookmark(), Three);
      EXPECT_EQ(Shown, 3);
    } else {
      EXPECT_TRUE(Q->GetBufferBookmark().empty());
      EXPECT_NE(Shown, 3);
      EXPECT_NE(Shown, 5);
    }
    EXPECT_EQ(Id(Q), 5);  // the current row stays
    Q->CancelUpdates();
    delete Q;
  }
}
