// Short fixed sequences of the steps the seeded model run of row changes takes
// (bdataset_rows_db_test.cpp), each the shortest form of a sequence on which the dataset and the
// model once parted: a bookmark of a row whose key a pending cached edit changed, after the rows
// were read again and before the fetch reached that row.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "query_db_fixture.h"

namespace {

// ID:V:N rows 2:2:s2 .. 40:5:s40 (even keys, V = ID mod 7), as the model run's table starts.
std::string Script() {
  std::string S = "CREATE TABLE BX (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, N VARCHAR(20));";
  for (int i = 2; i <= 40; i += 2)
    S += "INSERT INTO BX VALUES (" + std::to_string(i) + ", " + std::to_string(i % 7) + ", 's" +
         std::to_string(i) + "');";
  return S;
}

class ModelStepsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  // The model run's query: live, with its own DML, a key edit allowed.
  TDA_Query* NewTable(bool KeyMode, bool Cached) {
    TDA_Query* Q = NewQuery(u"SELECT ID, V, N FROM BX ORDER BY ID");
    Q->KeyLinks()->SetText(u"BX.ID");
    Q->SetFetchWholeRows(!KeyMode);
    Q->SetRequestLive(true);
    Q->GetEditSQL()->SetText(u"UPDATE BX SET ID = :ID, V = :V, N = :N WHERE ID = :OLD_ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO BX (ID, V, N) VALUES (:ID, :V, :N)");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM BX WHERE ID = :OLD_ID");
    Q->SetCachedUpdates(Cached);
    return Q;
  }
  static Integer Id(TDA_Dataset* D) { return D->FieldByName(u"ID")->GetAsInteger(); }
  // The keys listed, walked from the first row.
  static std::vector<Integer> Keys(TDA_Dataset* D) {
    std::vector<Integer> K;
    for (D->First(); !D->Eof(); D->Next()) K.push_back(Id(D));
    return K;
  }
};

}  // namespace

// Row 8's key is edited to 144 in the cache; the rows are read again from the first row, which
// leaves row 8 unfetched (the server still has it under 8). Its bookmark, by the new key or by
// the one it had before the edit, lands on it: the cursor is read up to the server's key. The
// server was asked about the new key and said no, and a fetch up to the old key found the row
// filed under the new one: both landed on an empty row.
TEST_F(ModelStepsDbTest, ABookmarkFindsAKeyEditedRowNotFetchedSinceTheRowsWereReadAgain) {
  for (bool KeyMode : {false, true})
    for (bool Refresh : {false, true})
      for (bool OldKey : {false, true}) {
        SCOPED_TRACE(std::string(KeyMode ? "key mode" : "whole rows") +
                     (Refresh ? ", refresh" : ", close+open") + (OldKey ? ", old key" : ""));
        TDA_Query* Q = NewTable(KeyMode, true);
        Q->Open();
        ASSERT_TRUE(Q->Locate(u"ID", Variant(8), {}));
        const RawByteString Before = Q->GetBookmark();
        Q->Edit();
        Q->FieldByName(u"ID")->SetAsInteger(144);
        Q->FieldByName(u"N")->SetAsString(u"x1");
        Q->Post();
        const RawByteString After = Q->GetBookmark();
        Q->First();
        if (Refresh) {
          Q->Refresh();
        } else {
          Q->Close();
          Q->Open();
        }
        ASSERT_EQ(Id(Q), 2);
        Q->SetBookmark(OldKey ? Before : After);
        EXPECT_EQ(Id(Q), 144);
        EXPECT_EQ(Q->FieldByName(u"N")->GetAsString(), u"x1");
        EXPECT_EQ(Q->RowNum(), 4);
        EXPECT_EQ(Q->GetBookmark(), After);
        // Listed once, under its new key, in the server's order of the old one.
        const std::vector<Integer> K = Keys(Q);
        ASSERT_EQ(K.size(), 20u);
        EXPECT_EQ(K[3], 144);
        EXPECT_EQ(std::count(K.begin(), K.end(), 8), 0);
        Q->CancelUpdates();
        Q->Free();
      }
}
