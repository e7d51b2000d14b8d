// A memo without AutoDisplay over a text blob the dataset has read already shows it as the memo
// reads a blob (line by line), not as the column's display text.
#include <gtest/gtest.h>

#include "DA_Memo.h"
#include "query_source_fixture.h"

namespace {

class MemoGuardDbTest : public ControlFormTest {
public:
  static void SetUpTestSuite() {
    CreateDatabase({.Script =
                        "CREATE TABLE NOTE (ID INTEGER NOT NULL PRIMARY KEY,"
                        " BODY BLOB SUB_TYPE TEXT);"
                        "INSERT INTO NOTE VALUES (1, 'first' || ASCII_CHAR(10) || 'second');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeQuerySource(u"SELECT ID, BODY FROM NOTE ORDER BY ID");
    Q->Prepare();
    Q->Open();
    MakeControlForm(400, 300, 300, 260);
  }
  TDA_Memo* AddMemo(bool AutoDisplay) {
    auto* M = new TDA_Memo(F);
    M->SetParent(F);
    M->SetBounds(10, 10, 250, 120);
    M->SetAutoDisplay(AutoDisplay);
    M->SetDataField(u"BODY");
    M->SetDataSource(Source);
    return M;
  }
};

}  // namespace

TEST_F(MemoGuardDbTest, ABlobReadAlreadyIsShownAsTheMemoReadsIt) {
  // What a memo that reads the blob itself shows.
  TDA_Memo* Reading = AddMemo(true);
  const String Whole = Reading->Text();
  ASSERT_TRUE(Q->FieldByName(u"BODY")->GetIsLoaded());
  TDA_Memo* M = AddMemo(false);
  EXPECT_TRUE(M->MemoLoaded());
  EXPECT_EQ(M->Text(), Whole);
  EXPECT_EQ(M->Lines()->Count(), 2);
}
