// A one-way dataset that heard another dataset's new row while editing reads its cursor again
// within the edit step that takes the write in (a post, an asked cancel, a delete): the rows it
// reads on the way back to its row are read with the controls held by that step. A consumer
// hears the step's changes once the step lets the controls go, not row by row from inside it;
// one that frees the dataset on hearing a change leaves the step touching nothing of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "DA_DataSource.h"
#include "DA_Dataset.h"
#include "DA_DatasetConsts.h"
#include "DA_Query.h"
#include "ExceptionText.h"
#include "query_db_fixture.h"
#include "row_walks.h"

namespace {

std::string Script() {
  return "CREATE TABLE FH (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));"
         "INSERT INTO FH VALUES (10, 'a');"
         "INSERT INTO FH VALUES (20, 'b');"
         "INSERT INTO FH VALUES (30, 'c');";
}

using rowwalks::Listed;
using rowwalks::NoException;
using rowwalks::Raised;

class OneWayFetchHoldDbTest : public testsupport::QueryDbTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  TDA_Query* NewTable() {
    TDA_Query* Q = NewQuery(u"SELECT ID, NAME FROM FH ORDER BY ID");
    Q->KeyLinks()->SetText(u"FH.ID");
    Q->SetRequestLive(true);
    Q->GetInsertSQL()->SetText(u"INSERT INTO FH (ID, NAME) VALUES (:ID, :NAME)");
    Q->GetEditSQL()->SetText(u"UPDATE FH SET NAME = :NAME WHERE ID = :OLD_ID");
    Q->GetDeleteSQL()->SetText(u"DELETE FROM FH WHERE ID = :OLD_ID");
    return Q;
  }
  TDA_Query* Writer() {
    TDA_Query* Q = NewTable();
    Q->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfAnnounceInsert, dcfAnnounceDelete, dcfAnnounceEdit});
    return Q;
  }
  TDA_Query* OneWayReceiver() {
    TDA_Query* Q = NewTable();
    Q->SetUnidirectional(true);
    Q->SetDMLCacheFlags(TDA_DMLCacheFlagsSet{dcfReceiveInsert, dcfReceiveDelete, dcfReceiveEdit});
    return Q;
  }
  // Row 20 of a one-way receiver edited ("typed"), then another dataset adds row 25: the
  // receiver owes the write until its edit ends.
  static void EditThenHearARow(TDA_Query* B, TDA_Query* A) {
    B->Open();
    B->Next();
    B->Edit();
    B->FieldByName(u"NAME")->SetAsString(u"typed");
    A->Append();
    A->FieldByName(u"ID")->SetAsInteger(25);
    A->FieldByName(u"NAME")->SetAsString(u"x");
    A->Post();
  }
  std::string ServerRows() {
    TDA_Query* F = NewTable();
    F->Open();
    std::string Rows = Listed(F);
    delete F;
    return Rows;
  }
};

struct TStepCase {
  const char* What;
  std::function<void(TDA_Query*)> Step;
  bool Posts;        // the step writes the row (a delete cancels the edit first, then posts)
  const char* Rows;  // the table after the step
};

const TStepCase Steps[] = {
    {"post", [](TDA_Query* Q) { Q->Post(); }, true, "10:a,20:typed,25:x,30:c,"},
    {"asked cancel", [](TDA_Query* Q) { Q->Cancel(); }, false, "10:a,20:b,25:x,30:c,"},
    {"delete", [](TDA_Query* Q) { Q->Delete(); }, true, "10:a,25:x,30:c,"},
};

// What the consumer hears: nothing while the step runs with its controls held (the rows the
// reading passes on its way back to the row are not told one by one from inside the step), the
// step's changes once it has let the controls go.
TEST_F(OneWayFetchHoldDbTest, TheReadingAnEditStepMakesIsToldOnceTheStepIsDone) {
  for (const auto& C : Steps) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = OneWayReceiver();
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(B);
    auto* L = new TDA_DataLink(Session);
    L->SetDataSource(S);
    EditThenHearARow(B, A);
    // "held": heard while an edit step still holds the controls.
    std::string Heard;
    L->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column* Col) {
      if (Col) return;
      Heard += std::string(B->InEditStep() && B->ControlsDisabled() ? "held" : "told") + ":" +
               StringToUtf8(B->FieldByName(u"ID")->GetAsString()) + ",";
    });
    EXPECT_EQ(Raised([&] { C.Step(B); }), NoException);
    EXPECT_EQ(Heard.find("held:"), std::string::npos) << Heard;
    EXPECT_NE(Heard.find("told:"), std::string::npos) << Heard;
    EXPECT_EQ(B->State(), dssBrowse);
    EXPECT_EQ(Session->BusyLevel(), 0);
    delete L;
    delete S;
    delete B;
    delete A;
    EXPECT_EQ(ServerRows(), C.Rows);
    Tr->Rollback();
  }
}

// A consumer that frees the dataset on the first data change it hears once the step is under
// way (from the post's start; for the cancel, from its start): the step raises nothing and
// touches nothing of the freed dataset (the sanitizer sees to that), its busy period over, and
// the table holds what the step wrote.
TEST_F(OneWayFetchHoldDbTest, AConsumerMayFreeTheDatasetOnAChangeOfTheReading) {
  for (const auto& C : Steps) {
    SCOPED_TRACE(C.What);
    TDA_Query* A = Writer();
    TDA_Query* B = OneWayReceiver();
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(B);
    auto* L = new TDA_DataLink(Session);
    L->SetDataSource(S);
    EditThenHearARow(B, A);
    bool Armed = false;
    L->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
      if (Armed && B) delete std::exchange(B, nullptr);
    });
    if (C.Posts)
      B->SetBeforePost([&](TDA_Dataset*) { Armed = true; });
    else
      B->SetBeforeCancel([&](TDA_Dataset*) { Armed = true; });
    TDA_Query* Stepping = B;
    EXPECT_EQ(Raised([&] { C.Step(Stepping); }), NoException);
    EXPECT_EQ(B, nullptr);
    EXPECT_EQ(Session->BusyLevel(), 0);
    delete L;
    delete S;
    delete B;
    delete A;
    EXPECT_EQ(ServerRows(), C.Rows);
    Tr->Rollback();
  }
}

}  // namespace
