// Rows kept in the cache that a read has to place itself: a kept edit whose server row another
// writer deleted, read again from the middle of the rows (a window opened at a refine value),
// and a new row applied in the open transaction on a one-way cursor, which the server then lists
// as its own row. Each is listed once, with its change, where it belongs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

using rowwalks::NoException;
using rowwalks::Raised;

// "ID:NAME" of the current row, "eof", "bof" or "none".
std::string Here(TDA_Dataset* D) {
  if (D->Eof() && D->Bof()) return "none";
  if (D->Eof()) return "eof";
  if (D->Bof()) return "bof";
  return StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
         StringToUtf8(D->FieldByName(u"NAME")->GetAsString());
}

// The rows as "ID:NAME," from where the dataset stands: up to the beginning, then down to the
// end (no First or Last, which read a window anew), and whether their row numbers follow one
// another.
struct TWalk {
  std::string Rows;
  bool Numbered = true;
};
TWalk WalkWindow(TDA_Dataset* D) {
  TWalk W;
  while (!D->Bof()) D->Prior();
  Integer Above = 0;
  bool First = true;
  for (D->Next(); !D->Eof(); D->Next()) {
    const Integer N = D->GetRecNo();
    if (!First && N != Above + 1) W.Numbered = false;
    First = false;
    Above = N;
    W.Rows += Here(D) + ",";
  }
  return W;
}

class MiddleReadsKeptRowsDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S = "CREATE TABLE FR (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER, NAME VARCHAR(20));";
    for (int i = 1; i <= 8; ++i)
      S += "INSERT INTO FR VALUES (" + std::to_string(i * 10) + ", " + std::to_string(i * 10) +
           ", 'n" + std::to_string(i * 10) + "');";
    S += "CREATE TABLE OW (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
         "INSERT INTO OW VALUES (1, 'a');"
         "INSERT INTO OW VALUES (2, 'b');"
         "INSERT INTO OW VALUES (3, 'c');";
    CreateDatabase({.Script = S});
  }
  // A cached live query over FR ordered by V that reads from where it is asked (the ordering
  // link on V with the row-number parameter): a refine value opens a window in the middle.
  TDA_Query* Rows(bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, V, NAME FROM FR");
    Q->KeyLinks()->SetText(u"FR.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetEditSQL()->SetText(u"UPDATE FR SET V = :V, NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM FR WHERE ID = :OLD_ID");
    Q->GetInsertSQL()->SetText(u"INSERT INTO FR (ID, V, NAME) VALUES (:ID, :V, :NAME)");
    Q->SetCachedUpdates(true);
    Q->OrderingItems()->SetText(u"By=V");
    Q->OrderingLinks()->SetText(u"V=1");
    Q->OrderingLinks()->SetLinkParamIsSet(u"V", u"POS", true);
    Q->SetOrderingLinkName(u"V");
    Q->SetOrderingItemNo(1);
    return Q;
  }
  // A cached live one-way query over OW.
  TDA_Query* OneWay(bool WholeRows) {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM OW ORDER BY ID");
    Q->KeyLinks()->SetText(u"OW.ID");
    Q->SetRequestLive(true);
    Q->SetFetchWholeRows(WholeRows);
    Q->GetInsertSQL()->SetText(u"INSERT INTO OW (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE OW SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM OW WHERE ID = :OLD_ID");
    Q->SetUnidirectional(true);
    Q->SetCachedUpdates(true);
    return Q;
  }
  static void Go(TDA_Dataset* D, Integer Id) {
    for (D->First(); !D->Eof(); D->Next())
      if (D->FieldByName(u"ID")->GetAsInteger() == Id) return;
    FAIL() << "no row " << Id;
  }
  static void Rename(TDA_Dataset* D, const String& Name) {
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(Name);
    D->Post();
  }
  // Runs Steps on a fresh query of each fetch mode, then takes the cache back and the server's
  // rows with it.
  void EachMode(const std::function<TDA_Query*(bool)>& Make,
                const std::function<void(TDA_Query*)>& Steps) {
    for (const bool Whole : {true, false}) {
      SCOPED_TRACE(Whole ? "whole rows" : "keys");
      TDA_Query* Q = Make(Whole);
      const std::string Failed = Raised([&] {
        Q->Open();
        Steps(Q);
      });
      EXPECT_EQ(Failed, NoException);
      Raised([&] { Q->CancelUpdates(); });
      delete Q;
      Tr->Rollback();
    }
  }
};

}  // namespace

// A row kept for a pending edit whose server row another writer deleted, read again from the
// middle (a window opened at a refine value): walked to both ends it is listed once, with the
// edit, and counted, as a read from the top or from the bottom lists it, the server's rows in
// their order around it; its bookmark and a Locate of its key reach it. Also once a visit has
// found it gone (such a row whose row before it comes up from the window's start goes last,
// after the rows read on downwards).
TEST_F(MiddleReadsKeptRowsDbTest, AKeptEditWhoseRowIsGoneIsListedReadFromTheMiddle) {
  for (const char* Reach : {"walk", "bookmark", "locate"})
    for (const bool Visited : {false, true}) {
      SCOPED_TRACE(std::string(Reach) + (Visited ? ", found gone by a visit first" : ", not visited"));
      EachMode([this](bool Whole) { return Rows(Whole); }, [&](TDA_Query* Q) {
        Go(Q, 30);
        Rename(Q, u"e30");
        const RawByteString Mark = Q->GetBookmark();
        Run(u"DELETE FROM FR WHERE ID = 30");
        if (Visited) {
          Q->InvalidateRows();
          ASSERT_EQ(Here(Q), "30:e30");
        }
        Q->SetOrderingRefineStr(u"'60'");
        if (std::string(Reach) == "bookmark") {
          Q->SetBookmark(Mark);
          EXPECT_EQ(Here(Q), "30:e30") << "the bookmark";
          return;
        }
        if (std::string(Reach) == "locate") {
          EXPECT_TRUE(Q->Locate(u"ID", Variant(30), {}));
          EXPECT_EQ(Here(Q), "30:e30") << "the Locate";
          return;
        }
        const TWalk W = WalkWindow(Q);
        std::string Others = W.Rows;
        const std::string::size_type At = Others.find("30:e30,");
        EXPECT_NE(At, std::string::npos) << W.Rows;
        if (At != std::string::npos) Others.erase(At, 7);
        EXPECT_EQ(Others, "10:n10,20:n20,40:n40,50:n50,60:n60,70:n70,80:n80,");
        EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
        EXPECT_EQ(Q->RecordCount(), 8);
      });
    }
}

// A kept edit whose row the server still holds above the window's start, read again from the
// middle: it is not settled as gone before the rows above the window are read, so it never
// stands after the rows read downwards, is counted once, and is listed once, in its own place,
// with the edit.
TEST_F(MiddleReadsKeptRowsDbTest, AKeptEditAboveTheWindowIsNotTakenForGone) {
  EachMode([this](bool Whole) { return Rows(Whole); }, [&](TDA_Query* Q) {
    Go(Q, 30);
    Rename(Q, u"e30");
    Q->SetOrderingRefineStr(u"'60'");
    EXPECT_EQ(Q->RecordCount(), 8);
    std::string Down;
    for (; !Q->Eof(); Q->Next()) Down += Here(Q) + ",";
    EXPECT_TRUE(Down.ends_with("60:n60,70:n70,80:n80,")) << Down;
    EXPECT_EQ(Down.find("30:"), std::string::npos) << "walked down from the window's start: " << Down;
    const TWalk W = WalkWindow(Q);
    EXPECT_EQ(W.Rows, "10:n10,20:n20,30:e30,40:n40,50:n50,60:n60,70:n70,80:n80,");
    EXPECT_TRUE(W.Numbered) << "row numbers skip or repeat";
    EXPECT_EQ(Q->RecordCount(), 8);
  });
}

// A one-way cursor that has read only its first row gets a new row appended (after the rows
// read), posted and applied in the open transaction; the server now lists the row as its own.
// Walked from the first row, the new row is listed once, where it stood, also after a later
// change of its name; walked again, the rows read afresh list it once, in the server's order.
TEST_F(MiddleReadsKeptRowsDbTest, AnAppliedNewRowIsListedOnceOnAOneWayCursor) {
  for (const bool EditedAfter : {false, true}) {
    SCOPED_TRACE(EditedAfter ? "its name changed after the apply" : "applied only");
    EachMode([this](bool Whole) { return OneWay(Whole); }, [&](TDA_Query* Q) {
      Q->Append();
      Q->FieldByName(u"ID")->SetAsInteger(50);
      Q->FieldByName(u"NAME")->SetAsString(u"new");
      Q->Post();
      Q->ApplyUpdates();
      if (EditedAfter) Rename(Q, u"ed");
      const std::string Name = EditedAfter ? "50:ed," : "50:new,";
      EXPECT_EQ(rowwalks::Listed(Q), "1:a," + Name + "2:b,3:c,") << "the first walk";
      EXPECT_EQ(rowwalks::Listed(Q), "1:a,2:b,3:c," + Name) << "the second walk";
    });
  }
}
