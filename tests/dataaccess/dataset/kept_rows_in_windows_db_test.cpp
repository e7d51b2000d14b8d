// Rows kept for a cached edit whose server row went, read again after the dataset had read only
// part of its rows: a window read from the bottom (Last), or from the top. Each such row stays
// where it stood among its neighbours when the rows are read again, also when the row before it
// was never read, and the dataset stands on it there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "live_tables.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::EditHere;
using rowwalks::Here;
using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;

class KeptRowsInWindowsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE WK (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));";
    for (int i = 1; i <= 5; ++i)
      S += "INSERT INTO WK VALUES (" + std::to_string(i) + ", 1, 'n" + std::to_string(i) + "');";
    CreateDatabase({.Script = S});
  }
  // A cached live query over WK ordered by ID, reading its rows from where it is asked to (the
  // ordering link by ID with the row-number parameter): Last reads them from the bottom.
  TDA_Query* Window(bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, MID, NAME FROM WK WHERE MID = 1");
    Q->KeyLinks()->SetText(u"WK.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetEditSQL()->SetText(u"UPDATE WK SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM WK WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(true);
    livetables::ReadFromWhereAsked(Q);
    return Q;
  }
};

}  // namespace

// Read from the bottom (Last), the rows edited are reached by moving up; some go on the server;
// then the rows are read again from the top (First, or a refresh and First). Each edited row
// stands where its key stands, among the rows it stood between; Prior and Last from it reach its
// neighbours. The first row a read from the bottom holds had no row before it in the buffer: it
// came back ahead of every row. Also with the edited row found gone before (visited after the
// rows were marked for a read) and with the rows after it gone as well.
TEST_F(KeptRowsInWindowsDbTest, AKeptRowReadFromTheBottomStaysAmongItsNeighbours) {
  const struct {
    const char* Name;
    std::vector<Integer> Edited;  // reached from Last by Prior, edited, in this order
    std::vector<Integer> Gone;    // deleted on the server then
    Integer Current;              // the row stood on afterwards (reached by Next)
    bool Visited;                 // the rows marked for a read and the current one visited
    const char* Rows;
  } Cases[] = {
      {"the last row", {5}, {5}, 5, false, "1:n1,2:n2,3:n3,4:n4,5:e5,"},
      {"the last row, kept on the server", {5}, {}, 5, false, "1:n1,2:n2,3:n3,4:n4,5:e5,"},
      {"the last row found gone first", {5}, {5}, 5, true, "1:n1,2:n2,3:n3,4:n4,5:e5,"},
      {"the row before the last", {5, 4}, {4}, 4, false, "1:n1,2:n2,3:n3,4:e4,5:e5,"},
      {"the row before the last found gone first", {5, 4}, {4}, 4, true,
       "1:n1,2:n2,3:n3,4:e4,5:e5,"},
      {"the two last rows", {5, 4}, {4, 5}, 4, false, "1:n1,2:n2,3:n3,4:e4,5:e5,"},
      {"the two last rows, the last found gone first", {5, 4}, {4, 5}, 5, true,
       "1:n1,2:n2,3:n3,4:e4,5:e5,"},
      {"a middle row, the rows after it gone", {5, 4, 3}, {3, 4, 5}, 3, false,
       "1:n1,2:n2,3:e3,4:e4,5:e5,"},
      {"the row before the last, the last gone unedited", {4}, {4, 5}, 4, false,
       "1:n1,2:n2,3:n3,4:e4,"},
  };
  for (const auto& C : Cases)
    for (const bool Refresh : {false, true})
      for (const bool WholeRows : {false, true}) {
        // Read from the bottom again by the refresh, a row found gone goes last at once (a
        // row read again from the bottom is not known to be before it): only the read from
        // the top is asked here for those.
        if (Refresh && C.Visited) continue;
        SCOPED_TRACE(std::string(C.Name) + (Refresh ? ", refreshed" : ", First") +
                     (WholeRows ? ", whole rows" : ", keys"));
        TDA_Query* Q = Window(WholeRows);
        Q->Open();
        Q->Last();
        ASSERT_EQ(Here(Q), "5:n5");
        for (const Integer Id : C.Edited) {
          while (!Q->Bof() && Q->FieldByName(u"ID")->GetAsInteger() > Id) Q->Prior();
          ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Id);
          EditHere(Q);
        }
        for (const Integer Id : C.Gone) Run(u"DELETE FROM WK WHERE ID = " + IntToStr(Id));
        while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() < C.Current) Q->Next();
        ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), C.Current);
        const std::string Mine = std::to_string(C.Current) + ":e" + std::to_string(C.Current);
        if (C.Visited) {
          Q->InvalidateRows();
          EXPECT_EQ(Here(Q), Mine);
        }
        const std::string Failed = Raised([&] {
          if (Refresh) Q->Refresh();
          EXPECT_EQ(Listed(Q), C.Rows);
          std::vector<std::string> L;
          for (std::string R = C.Rows; !R.empty(); R.erase(0, R.find(',') + 1))
            L.push_back(R.substr(0, R.find(',')));
          EXPECT_EQ(Q->RecordCount(), static_cast<Integer>(L.size()));
          const auto At = std::find(L.begin(), L.end(), Mine);
          ASSERT_NE(At, L.end());
          const std::size_t Place = static_cast<std::size_t>(At - L.begin());
          Q->First();
          while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() != C.Current) Q->Next();
          EXPECT_EQ(Here(Q), Mine);
          EXPECT_EQ(Q->GetRecNo(), static_cast<Integer>(Place) + 1);
          Q->Prior();
          EXPECT_EQ(Here(Q), Place > 0 ? L[Place - 1] : "bof");
          Q->Last();
          EXPECT_EQ(Here(Q), L.back());
        });
        EXPECT_EQ(Failed, NoException);
        Q->CancelUpdates();
        delete Q;
        Tr->Rollback();
      }
}

// The mirror: read from the top, an edited row gone on the server is put back after the row
// before it, the dataset on it; read again and walked up from Last (a read from the bottom), the
// rows keep that order: the row does not go to the end, past rows that followed it, and Last
// reaches the last row.
TEST_F(KeptRowsInWindowsDbTest, AKeptRowReadFromTheTopStaysAmongItsNeighboursReadFromTheBottom) {
  const struct {
    const char* Name;
    Integer Edited;
    const char* Rows;
  } Cases[] = {
      {"the first row", 1, "1:e1,2:n2,3:n3,4:n4,5:n5,"},
      {"the second row", 2, "1:n1,2:e2,3:n3,4:n4,5:n5,"},
  };
  for (const auto& C : Cases)
    for (const bool WholeRows : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (WholeRows ? ", whole rows" : ", keys"));
      TDA_Query* Q = Window(WholeRows);
      Q->Open();
      ASSERT_EQ(Here(Q), "1:n1");
      while (!Q->Eof() && Q->FieldByName(u"ID")->GetAsInteger() < C.Edited) Q->Next();
      EditHere(Q);
      Run(u"DELETE FROM WK WHERE ID = " + IntToStr(C.Edited));
      const std::string Failed = Raised([&] {
        Q->Refresh();
        const std::string Mine = std::to_string(C.Edited) + ":e" + std::to_string(C.Edited);
        EXPECT_EQ(Here(Q), Mine) << "the row stood on";
        EXPECT_EQ(Listed(Q), C.Rows);
        Q->Refresh();
        Q->Last();
        EXPECT_EQ(Here(Q), "5:n5");
        std::string Up;
        for (; !Q->Bof(); Q->Prior()) Up = Here(Q) + "," + Up;
        EXPECT_EQ(Up, C.Rows) << "walked up from Last";
      });
      EXPECT_EQ(Failed, NoException);
      Q->CancelUpdates();
      delete Q;
      Tr->Rollback();
    }
}
