// Rows kept for a cached change the server no longer has, put back in their place when the rows
// are read again: the dataset stands on the current one there (at the head, at the tail, next to
// another such row, as the only row, under a filter, in a detail, read from the bottom). And
// Last on a one-way cursor: with no rows, one row, a filter hiding the last rows, a change
// waiting in the cache, and asked twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::Here;
using rowwalks::Listed;

// The row of that key made current by plain moves (false at the end without it).
bool GoTo(TDA_Dataset* D, Integer Id) {
  for (D->First(); !D->Eof(); D->Next())
    if (D->FieldByName(u"ID")->GetAsInteger() == Id) return true;
  return false;
}

class ParkedAndLastDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE PK (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));"
        "CREATE TABLE PM (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
        "INSERT INTO PM VALUES (1, 'm1');"
        "INSERT INTO PM VALUES (2, 'm2');";
    for (int i = 1; i <= 5; ++i)
      S += "INSERT INTO PK VALUES (" + std::to_string(i) + ", 1, 'n" + std::to_string(i) + "');";
    S += "INSERT INTO PK VALUES (21, 2, 'n21');";
    CreateDatabase({.Script = S});
  }
  // A cached live query over PK; Where narrows it; with Filter the rows named "hidden" are not
  // shown.
  TDA_Query* Rows(bool WholeRows, const String& Where = u" WHERE MID = 1", bool Filter = false) {
    TDA_Query* Q = NewQuery(u"SELECT ID, MID, NAME FROM PK" + Where + u" ORDER BY ID");
    Q->KeyLinks()->SetText(u"PK.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO PK (ID, MID, NAME) VALUES (:ID, :MID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE PK SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM PK WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    if (Filter) {
      Q->SetOnFilterRecord([](TDA_Dataset*, TDA_Row* R, bool& Accept) {
        Accept = R->ByName(u"NAME")->GetAsString() != u"hidden";
      });
      Q->SetFiltered(true);
    }
    return Q;
  }
  static void Rename(TDA_Dataset* D, Integer Id, const String& Name) {
    ASSERT_TRUE(GoTo(D, Id)) << Id;
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
};

}  // namespace

// Rows edited in the cache and deleted on the server behind the dataset, then the rows read
// again: each edited row stays listed in its key's place with its edit, and the dataset stands
// on the row it stood on, there: its row number, the row Next and Prior reach, the count. Both
// when the refresh goes back to the row number and when it goes back to the row itself (by its
// key, which finds it parked before the read links it back).
TEST_F(ParkedAndLastDbTest, TheCurrentParkedRowStandsInItsPlaceWhenLinkedBack) {
  const struct {
    const char* Name;
    std::vector<Integer> Edited;  // renamed "e<ID>" in the cache, in this order
    std::vector<Integer> Gone;    // deleted on the server afterwards
    Integer Current;              // the row made current before the refresh
    bool Filter;                  // row 1 renamed "hidden" on the server first (not shown)
    const char* Rows;             // the rows listed afterwards
    bool ByKeyOnly = false;       // at its old row number stands another row (or none)
  } Cases[] = {
      {"the head, two rows, on the second", {1, 2}, {1, 2}, 2, false, "1:e1,2:e2,3:n3,4:n4,5:n5,"},
      {"the head, two rows, on the first", {1, 2}, {1, 2}, 1, false, "1:e1,2:e2,3:n3,4:n4,5:n5,"},
      {"the tail, two rows, on the first", {4, 5}, {4, 5}, 4, false, "1:n1,2:n2,3:n3,4:e4,5:e5,"},
      {"the tail, two rows, on the last", {5, 4}, {4, 5}, 5, false, "1:n1,2:n2,3:n3,4:e4,5:e5,"},
      {"every row kept", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 4, false, "1:e1,2:e2,3:e3,4:e4,5:e5,"},
      // The row it followed is gone and not kept: it goes after the rows read.
      {"after a row gone too", {3}, {2, 3}, 3, false, "1:n1,4:n4,5:n5,3:e3,", true},
      {"the only row left", {3}, {1, 2, 3, 4, 5}, 3, false, "3:e3,", true},
      {"behind a hidden row", {3}, {3}, 3, true, "2:n2,3:e3,4:n4,5:n5,"},
      {"the second of two behind a hidden row", {2, 3}, {2, 3}, 3, true, "2:e2,3:e3,4:n4,5:n5,"},
  };
  for (const auto& C : Cases)
    for (const bool WholeRows : {false, true})
      for (const bool ByKey : {false, true}) {
        if (C.ByKeyOnly && !ByKey) continue;
        SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys") +
                     (ByKey ? ", back to the row" : ", back to the row number"));
        if (C.Filter) Run(u"UPDATE PK SET NAME = 'hidden' WHERE ID = 1");
        TDA_Query* Q = Rows(WholeRows, u" WHERE MID = 1", C.Filter);
        if (ByKey) Q->SetRefreshAction(raKeepDataPos);
        Q->Open();
        for (const Integer Id : C.Edited) Rename(Q, Id, u"e" + IntToStr(Id));
        for (const Integer Id : C.Gone) Run(u"DELETE FROM PK WHERE ID = " + IntToStr(Id));
        ASSERT_TRUE(GoTo(Q, C.Current));
        Q->Refresh();
        const std::string Raised = StringToUtf8(testsupport::MessageOf([&] {
          // The expected neighbours, from the listed rows.
          std::vector<std::string> L;
          for (std::string R = C.Rows; !R.empty(); R.erase(0, R.find(',') + 1))
            L.push_back(R.substr(0, R.find(',')));
          const std::string Mine = std::to_string(C.Current) + ":e" + std::to_string(C.Current);
          const auto At = std::find(L.begin(), L.end(), Mine);
          if (At == L.end()) return;
          const Integer Place = static_cast<Integer>(At - L.begin()) + 1;
          EXPECT_EQ(Here(Q), Mine);
          EXPECT_EQ(Q->GetRecNo(), Place) << "its place among the rows";
          EXPECT_EQ(Q->RecordCount(), static_cast<Integer>(L.size()));
          if (!Q->Eof()) Q->Next();
          EXPECT_EQ(Here(Q), Place < static_cast<Integer>(L.size()) ? L[Place] : "eof");
          ASSERT_TRUE(GoTo(Q, C.Current));
          Q->Prior();
          EXPECT_EQ(Q->Bof() ? std::string("bof") : Here(Q), Place > 1 ? L[Place - 2] : "bof");
          EXPECT_EQ(Listed(Q), C.Rows);
        }));
        EXPECT_EQ(Raised, "(no exception)");
        Q->CancelUpdates();
        delete Q;
        Tr->Rollback();
      }
}

// The same in a detail: its current row, edited in the cache and gone from the server, stays
// current in its place among the rows of its master row when the detail reads its rows again.
TEST_F(ParkedAndLastDbTest, TheCurrentParkedRowOfADetailStandsInItsPlace) {
  for (const Integer Edited : {1, 3, 5})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE("row " + std::to_string(Edited) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* M = NewQuery(u"SELECT ID, NAME FROM PM ORDER BY ID");
      M->KeyLinks()->SetText(u"PM.ID");
      TDA_Query* D = Rows(WholeRows, u"");
      D->MasterLinks()->SetText(u"MID=ID");
      auto* Src = new TDA_DataSource(Session);
      Src->SetDataset(M);
      D->SetMasterSource(Src);
      M->Open();
      D->Open();
      Rename(D, Edited, u"e" + IntToStr(Edited));
      Run(u"DELETE FROM PK WHERE ID = " + IntToStr(Edited));
      D->Refresh();
      const std::string Raised = StringToUtf8(testsupport::MessageOf([&] {
        const std::string Mine = std::to_string(Edited) + ":e" + std::to_string(Edited);
        EXPECT_EQ(Here(D), Mine);
        EXPECT_EQ(D->GetRecNo(), Edited);
        if (!D->Eof()) D->Next();
        EXPECT_EQ(Here(D), Edited == 5
                               ? "eof"
                               : std::to_string(Edited + 1) + ":n" + std::to_string(Edited + 1));
        D->Prior();
        if (Edited != 5) EXPECT_EQ(Here(D), Mine);
        // Away to the other master row and back: still listed with its change.
        M->Next();
        EXPECT_EQ(Listed(D), "21:n21,");
        M->First();
        std::string Expected;
        for (int i = 1; i <= 5; ++i)
          Expected += std::to_string(i) + (i == Edited ? ":e" : ":n") + std::to_string(i) + ",";
        EXPECT_EQ(Listed(D), Expected);
      }));
      EXPECT_EQ(Raised, "(no exception)");
      D->CancelUpdates();
      delete D;
      delete Src;
      delete M;
      Tr->Rollback();
    }
}

// Last on a one-way cursor lands on the last row shown, with its row number; asked again it
// stays there, and once past the end it is refused. With no rows it is refused at once, the
// cursor on no row; a change waiting in the cache stays pending through it.
TEST_F(ParkedAndLastDbTest, LastOnAOneWayCursor) {
  const struct {
    const char* Name;
    const char16_t* Where;
    bool Cached;  // the first row renamed in the cache before Last
    const char* Landed;
    Integer RowNum;
  } Cases[] = {
      {"no rows", u" WHERE MID = 9", false, "none", -1},
      {"one row", u" WHERE MID = 2", false, "21:n21", 1},
      {"five rows", u" WHERE MID = 1", false, "5:n5", 5},
      {"a change in the cache", u" WHERE MID = 1", true, "5:n5", 5},
      {"one row changed in the cache", u" WHERE MID = 2", true, "21:c", 1},
  };
  const std::string None = "(no exception)", AtEnd = "At end of dataset";
  for (const auto& C : Cases)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows(WholeRows, C.Where);
      Q->SetUnidirectional(true);
      Q->Open();
      if (C.Cached) {
        Q->Edit();
        Q->FieldByName(u"NAME")->SetAsString(u"c");
        Q->Post();
      }
      const bool Empty = std::string(C.Landed) == "none";
      for (int Time = 1; Time <= 2; ++Time) {
        SCOPED_TRACE("Last, time " + std::to_string(Time));
        EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->Last(); })), Empty ? AtEnd : None);
        EXPECT_EQ(Here(Q), C.Landed);
        if (!Empty) EXPECT_EQ(Q->RowNum(), C.RowNum);
        if (C.Cached) EXPECT_TRUE(Q->GetUpdatesPending());
      }
      if (!Empty) {
        Q->Next();
        EXPECT_TRUE(Q->Eof()) << Here(Q);
        EXPECT_EQ(StringToUtf8(testsupport::MessageOf([&] { Q->Last(); })), AtEnd);
        EXPECT_TRUE(Q->Eof());
      }
      if (C.Cached) Q->CancelUpdates();
      delete Q;
      Tr->Rollback();
    }
}

// A window inside the order by ID read from the bottom (Last): its last row edited in the cache
// and gone from the server stays listed last, where its key stands, and the dataset stands on it
// after the rows are read again; Last reaches it. It was listed first, ahead of row 1, and the
// dataset stood on row 4. Kept on the server, the edited row stays in its place.
TEST_F(ParkedAndLastDbTest, AKeptRowInAWindowReadFromTheBottomStaysInItsPlace) {
  for (const bool Gone : {false, true})
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(Gone ? "gone" : "kept on the server") +
                   (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* Q = Rows(WholeRows);
      Q->SetSQLText(u"SELECT ID, MID, NAME FROM PK WHERE MID = 1");
      Q->OrderingItems()->SetText(u"By=ID");
      Q->OrderingLinks()->SetText(u"ID=1");
      Q->OrderingLinks()->SetLinkParamIsSet(u"ID", u"POS", true);
      Q->SetOrderingLinkName(u"ID");
      Q->SetOrderingItemNo(1);
      Q->Open();
      Q->Last();
      ASSERT_EQ(Here(Q), "5:n5");
      Q->Edit();
      Q->FieldByName(u"NAME")->SetAsString(u"e5");
      Q->Post();
      if (Gone) Run(u"DELETE FROM PK WHERE ID = 5");
      Q->Refresh();
      EXPECT_EQ(Here(Q), "5:e5");
      if (!Q->Bof()) Q->Prior();
      EXPECT_EQ(Here(Q), "4:n4");
      Q->Last();
      EXPECT_EQ(Here(Q), "5:e5");
      EXPECT_EQ(Listed(Q), "1:n1,2:n2,3:n3,4:n4,5:e5,");
      Q->CancelUpdates();
      delete Q;
      Tr->Rollback();
    }
}
