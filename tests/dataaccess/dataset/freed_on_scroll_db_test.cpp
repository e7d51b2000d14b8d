// A consumer closing a dataset for good on what a move tells it, with the controls enabled: the
// data change of a step, or the row-state change the after-scroll step tells (the first row of
// an open the move made). The move ends with the dataset: nothing of it is touched after (its
// busy period ended with it as it left the session), and no after-scroll handler runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "DA_DataSource.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "ExceptionText.h"

namespace {

template <class F>
std::string Raised(F&& Fn) {
  return StringToUtf8(testsupport::MessageOf(std::forward<F>(Fn)));
}

std::string Script() {
  std::string S = "CREATE TABLE DET (ID INTEGER NOT NULL PRIMARY KEY, NOTE VARCHAR(20));";
  for (int i = 1; i <= 5; ++i)
    S += "INSERT INTO DET VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
  return S;
}

class FreedOnScrollDbTest : public testsupport::EmbeddedSessionTest {
protected:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Db = NewConnection({.CharSet = u"WIN1250", .Connect = true});
    Tr = NewTransaction(Db);
  }
  TDA_Query* NewQuery() {
    auto* Q = new TDA_Query(Session);
    Q->SetConnection(Db);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT ID, NOTE FROM DET ORDER BY ID");
    return Q;
  }
  // Runs Move on Q (opened and on its third row, or only prepared) with a consumer that frees Q
  // on the first data change it hears, or on the first state change after one. Q is gone after,
  // the move raised nothing, and no after-scroll handler ran.
  void ExpectFreedBy(const std::function<void(TDA_Query*)>& Move, bool Opened, bool OnState) {
    TDA_Query* Q = NewQuery();
    auto* S = new TDA_DataSource(Session);
    S->SetDataset(Q);
    if (Opened) {
      Q->Open();
      Q->MoveBy(2);  // a row before and after it, two each way
    } else {
      Q->Prepare();
    }
    auto* Consumer = new TDA_DataLink(Session);
    Consumer->SetDataSource(S);
    int AfterScroll = 0;
    bool SawData = false;
    Q->SetAfterScroll([&AfterScroll](TDA_Dataset*) { ++AfterScroll; });
    Consumer->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
      SawData = true;
      if (!OnState && Q) delete std::exchange(Q, nullptr);
    });
    Consumer->SetOnStateChanged([&](TDA_DataLink*, TDA_DataSource*) {
      if (OnState && SawData && Q) delete std::exchange(Q, nullptr);
    });
    TDA_Query* Moving = Q;
    EXPECT_EQ(Raised([&] { Move(Moving); }), "(no exception)");
    EXPECT_EQ(Q, nullptr);
    EXPECT_EQ(AfterScroll, 0);
    EXPECT_EQ(Session->BusyLevel(), 0);  // the move's periods ended with the dataset
    delete Consumer;
    delete S;
    delete Q;
  }
  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

// A step by rows tells its data change as its controls are let go; the consumer frees the
// dataset on it, each way and by one row or several.
TEST_F(FreedOnScrollDbTest, AConsumerMayFreeTheDatasetOnTheDataChangeOfAStep) {
  const struct {
    const char* Name;
    std::function<void(TDA_Query*)> Move;
  } Cases[] = {
      {"Next", [](TDA_Query* Q) { Q->Next(); }},
      {"Prior", [](TDA_Query* Q) { Q->Prior(); }},
      {"MoveBy 2", [](TDA_Query* Q) { Q->MoveBy(2); }},
      {"MoveBy -2", [](TDA_Query* Q) { Q->MoveBy(-2); }},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectFreedBy(C.Move, true, false);
  }
}

// The moves to an end open a prepared dataset and land on its first (last) row: the row's state
// differs from the none the prepared dataset last told, and the after-scroll step tells it after
// the open's state and data changes; the consumer frees the dataset there. A jump to a row
// number tells its data change with the controls enabled; the consumer frees it on that.
TEST_F(FreedOnScrollDbTest, AConsumerMayFreeTheDatasetOnWhatAnEndMoveOrAJumpTells) {
  const struct {
    const char* Name;
    std::function<void(TDA_Query*)> Move;
    bool Opened, OnState;
  } Cases[] = {
      {"First, on the row state", [](TDA_Query* Q) { Q->First(); }, false, true},
      {"Last, on the row state", [](TDA_Query* Q) { Q->Last(); }, false, true},
      {"a row number, on the data change", [](TDA_Query* Q) { Q->SetRowNum(5); }, true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectFreedBy(C.Move, C.Opened, C.OnState);
  }
}
