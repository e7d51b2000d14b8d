// The selected bookmarks of a one-way cursor, which lets each row go as it reads on: which rows
// they name and in what order, read past before the call or by the reading the call does; the
// call leaves the cursor where it stood, and names no row deleted since it was read.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DA_Query.h"
#include "DA_Statement.h"
#include "chain_fixtures.h"
#include "row_walks.h"

namespace {

using namespace rowwalks;

class OneWayBookmarksDbTest : public chainfixtures::MadeQueriesDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = chainfixtures::RpScript()}); }
  TDA_Query* Rp(bool WholeRows) {
    TDA_Query* Q = Cached(u"RP", {u"ID", u"NAME"}, WholeRows);
    Q->SetUnidirectional(true);
    return Q;
  }
public:
  // Rows of RP deleted by another writer, committed.
  void DeletedElsewhere(const std::vector<Integer>& Ids) {
    TDA_Transaction* Other = nullptr;
    TDA_Database* Cn = Connect(Other);
    TDA_Statement St(nullptr);
    St.SetSession(Session);
    St.SetConnection(Cn);
    St.SetTransaction(Other);
    for (const Integer Id : Ids) {
      St.SetSQLText(u"DELETE FROM RP WHERE ID = " + IntToStr(Id));
      St.ExecSQL();
    }
    Other->Commit();
  }
};

// Each row's bookmark, by ID, read on a one-way cursor of its own.
std::map<std::string, std::string> BookmarksById(TDA_Query* Q) {
  std::map<std::string, std::string> Ids;
  Q->Open();
  for (Q->First(); !Q->Eof(); Q->Next())
    Ids[std::string(Q->GetBookmark())] = StringToUtf8(Q->FieldByName(u"ID")->GetAsString());
  Q->Close();
  return Ids;
}

void SelectHere(TDA_Query* Q, bool Value) { Q->SetSelected(Q->GetRowNum(), Value); }

// The rows the selected bookmarks name, "ID," in their order; each also answers as selected.
std::string Named(TDA_Query* Q, const std::map<std::string, std::string>& Ids) {
  TStringList B;
  Q->SelectedBookmarks(&B);
  std::string S;
  for (Integer i = 0; i < B.Count(); ++i) {
    const std::string Hex = StringToUtf8(B.Strings(i));
    const auto It = Ids.find(Hex);
    S += (It == Ids.end() ? "?" : It->second) + ",";
    EXPECT_TRUE(Q->GetBookmarkSelected(RawByteString(Hex))) << Hex;
  }
  return S;
}

TEST_F(OneWayBookmarksDbTest, TheyNameEverySelectedRowInOrderAlsoTheRowsReadPast) {
  const std::string All = "10,20,30,40,50,60,70,80,90,100,";
  struct TCase {
    const char* Name;
    std::function<void(TDA_Query*)> Step;
    std::string Named;
  };
  const std::vector<TCase> Cases = {
      {"every row selected on the first row", [](TDA_Query* Q) { Q->SelectAll(true); }, All},
      {"every row selected, 30 and 70 unselected and read past",
       [](TDA_Query* Q) {
         Q->SelectAll(true);
         ASSERT_TRUE(GoTo(Q, 30));
         SelectHere(Q, false);
         ASSERT_TRUE(GoTo(Q, 70));
         SelectHere(Q, false);
         ASSERT_TRUE(GoTo(Q, 90));
       },
       "10,20,40,50,60,80,90,100,"},
      {"20 and 50 selected, the cursor on 60",
       [](TDA_Query* Q) {
         ASSERT_TRUE(GoTo(Q, 20));
         SelectHere(Q, true);
         ASSERT_TRUE(GoTo(Q, 50));
         SelectHere(Q, true);
         ASSERT_TRUE(GoTo(Q, 60));
       },
       "20,50,"},
      {"20, 50 and 100 selected, read again from the top",
       [](TDA_Query* Q) {
         for (Integer Id : {20, 50, 100}) {
           ASSERT_TRUE(GoTo(Q, Id));
           SelectHere(Q, true);
         }
         Q->First();
       },
       "20,50,100,"},
      {"the last row selected, standing on it",
       [](TDA_Query* Q) {
         ASSERT_TRUE(GoTo(Q, 100));
         SelectHere(Q, true);
       },
       "100,"},
      {"every row selected on row 30, then read again from the top",
       [](TDA_Query* Q) {
         ASSERT_TRUE(GoTo(Q, 30));
         Q->SelectAll(true);
         Q->First();
       },
       All},
      {"every row selected, then the inverse", [](TDA_Query* Q) {
         Q->SelectAll(true);
         Q->ToggleSelected();
       },
       ""},
  };
  for (const bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      const std::map<std::string, std::string> Ids = BookmarksById(Rp(WholeRows));
      ASSERT_EQ(Ids.size(), 10u);
      Drop();
      TDA_Query* Q = Rp(WholeRows);
      Q->Open();
      C.Step(Q);
      EXPECT_EQ(Named(Q, Ids), C.Named);
      Drop();
    }
}

// The call on a row in the middle of the rows: the cursor stays on that row with its row number,
// no scroll event runs, and the next row is the one after it. The rows named are those still
// there: none deleted in the cache (it is pending as a delete) nor by another writer since it
// was read (read past, or not read yet).
TEST_F(OneWayBookmarksDbTest, TheyLeaveTheCursorWhereItStoodAndNameOnlyRowsThatAreThere) {
  struct TCase {
    const char* Name;
    std::function<void(OneWayBookmarksDbTest*, TDA_Query*)> Step;  // ends on the row to stay on
    std::string Named;
    Integer Next;  // the row a Next goes to afterwards
  };
  const std::vector<TCase> Cases = {
      // The rows let go before the select all were freed: the list knows them no more, and
      // they are named once read again.
      {"every row selected on row 30",
       [](OneWayBookmarksDbTest*, TDA_Query* Q) {
         ASSERT_TRUE(GoTo(Q, 30));
         Q->SelectAll(true);
       },
       "30,40,50,60,70,80,90,100,", 40},
      {"20 and 50 selected, the cursor on 60",
       [](OneWayBookmarksDbTest*, TDA_Query* Q) {
         for (Integer Id : {20, 50}) {
           ASSERT_TRUE(GoTo(Q, Id));
           SelectHere(Q, true);
         }
         ASSERT_TRUE(GoTo(Q, 60));
       },
       "20,50,", 70},
      {"every row selected, 40 deleted in the cache, 20 and 70 by another writer, on 50",
       [](OneWayBookmarksDbTest* T, TDA_Query* Q) {
         Q->SelectAll(true);
         ASSERT_TRUE(GoTo(Q, 40));
         Q->Delete();
         ASSERT_TRUE(GoTo(Q, 50));
         T->DeletedElsewhere({20, 70});
       },
       "10,30,50,60,80,90,100,", 60},
      {"20, 40 and 60 selected, 40 deleted in the cache, 20 by another writer, on 80",
       [](OneWayBookmarksDbTest* T, TDA_Query* Q) {
         for (Integer Id : {20, 40, 60}) {
           ASSERT_TRUE(GoTo(Q, Id));
           SelectHere(Q, true);
         }
         ASSERT_TRUE(GoTo(Q, 40));
         Q->Delete();
         ASSERT_TRUE(GoTo(Q, 80));
         T->DeletedElsewhere({20});
       },
       "60,", 90},
  };
  for (const bool WholeRows : {true, false})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? "" : ", key mode"));
      const std::map<std::string, std::string> Ids = BookmarksById(Rp(WholeRows));
      ASSERT_EQ(Ids.size(), 10u);
      Drop();
      TDA_Query* Q = Rp(WholeRows);
      const std::string Failed = Raised([&] {
        Q->Open();
        C.Step(this, Q);
        const std::string Here = rowwalks::Here(Q);
        const Integer RecNo = Q->GetRecNo();
        Integer Scrolls = 0;
        Q->SetBeforeScroll([&](TDA_Dataset*) { ++Scrolls; });
        Q->SetAfterScroll([&](TDA_Dataset*) { ++Scrolls; });
        EXPECT_EQ(Named(Q, Ids), C.Named);
        EXPECT_EQ(rowwalks::Here(Q), Here) << "the current row";
        EXPECT_EQ(Q->GetRecNo(), RecNo) << "its row number";
        EXPECT_EQ(Scrolls, 0) << "scroll events";
        Q->SetBeforeScroll(nullptr);
        Q->SetAfterScroll(nullptr);
        Q->Next();
        EXPECT_EQ(StringToUtf8(Q->FieldByName(u"ID")->GetAsString()), std::to_string(C.Next));
      });
      EXPECT_EQ(Failed, NoException);
      Drop();
      Reseed();
    }
}

}  // namespace
