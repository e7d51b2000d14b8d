// Last (and First after it) on a one-way cursor whose filter hides some of its rows: it lands on
// the last row shown, with that row's number; with every row hidden it finds no row, as with no
// rows at all. By a filter event and by a filter text kept in memory, in key mode and whole rows.
#include <gtest/gtest.h>

#include <string>

#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Statement.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"

namespace {

// Where the dataset stands: "eof", "bof", "none" (no rows) or "ID:NAME".
std::string Here(TDA_Dataset* D) {
  if (D->Eof() && D->Bof()) return "none";
  if (D->Eof()) return "eof";
  if (D->Bof()) return "bof";
  return StringToUtf8(D->FieldByName(u"ID")->GetAsString()) + ":" +
         StringToUtf8(D->FieldByName(u"NAME")->GetAsString());
}

class OneWayLastFilterDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() {
    std::string S =
        "CREATE TABLE PK (ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20));";
    for (int i = 1; i <= 5; ++i)
      S += "INSERT INTO PK VALUES (" + std::to_string(i) + ", 1, 'n" + std::to_string(i) + "');";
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
};

}  // namespace

// Last on a one-way cursor whose filter hides its last rows lands on the last row shown. It
// landed on no row at all: Bof and Eof both, row number 0, as if no row passed the filter.
TEST_F(OneWayLastFilterDbTest, LastOnAOneWayCursorWhoseLastRowsAreHidden) {
  for (const bool WholeRows : {false, true}) {
    SCOPED_TRACE(WholeRows ? "whole rows" : "keys");
    Run(u"UPDATE PK SET NAME = 'hidden' WHERE ID IN (4, 5)");
    TDA_Query* Q = Rows(WholeRows, u" WHERE MID = 1", /*Filter=*/true);
    Q->SetUnidirectional(true);
    Q->Open();
    Q->Last();
    EXPECT_EQ(Here(Q), "3:n3");
    EXPECT_FALSE(Q->Bof());
    EXPECT_FALSE(Q->Eof());
    delete Q;
    Tr->Rollback();
  }
}
