// A dataset prepared again while a control holds text it has not written yet (the user typed
// search criteria into an edit, then chose another ordering): the columns are made anew by the
// prepare, so the control's text goes into the criteria first. It is still shown afterwards and
// the search it is part of finds its rows, instead of being replaced by the new, empty column.
#include <gtest/gtest.h>

#include <string>

#include "DA_Edit.h"
#include "DA_Memo.h"
#include "DA_Query.h"
#include "EmbeddedDatabase.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "query_source_fixture.h"

namespace {

std::string Script() {
  return "CREATE TABLE RP (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10));"
         "INSERT INTO RP VALUES (1, 'alpha');"
         "INSERT INTO RP VALUES (2, 'beta');"
         "INSERT INTO RP VALUES (3, 'gamma');";
}

class RepreparingDbTest : public ControlFormTest {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeQuerySource(u"SELECT ID, NAME FROM RP");
    Q->KeyLinks()->SetText(u"ID");
    Q->OrderingItems()->SetText(u"By id=ID;ID DESC\r\nBy name=NAME;NAME DESC");
    Q->SetOrderingItemNo(1);
    Q->Prepare();
    Q->Open();
    MakeControlForm(300, 200, 200, 170);
  }
  template <class C>
  C* Add() {
    auto* Ctl = new C(F);
    Ctl->SetParent(F);
    Ctl->SetBounds(10, 10, 150, 40);
    Ctl->SetDataField(u"NAME");
    Ctl->SetDataSource(Source);
    return Ctl;
  }
  // The user's keys into the focused control.
  void Type(const String& Text) {
    for (Char C : Text) F->SimulateKey(static_cast<Word>(C - 32));
  }
  std::string Names() {
    std::string Out;
    for (Q->First(); !Q->Eof(); Q->Next())
      Out += (Out.empty() ? "" : " ") + StringToUtf8(Q->FieldByName(u"NAME")->AsString());
    return Out;
  }

};

}  // namespace

// A prepare while an edit or a memo holds typed criteria (typing them made the SQL invalid, so
// the prepare composes it again), directly or after choosing another ordering: the text goes
// into the criteria before the SQL is composed, the control still shows it, and the search finds
// the row it names, in the order chosen.
TEST_F(RepreparingDbTest, ControlTextTypedInSearchOutlivesAPrepare) {
  for (int Kind = 0; Kind < 2; ++Kind) {
    for (bool Reorder : {false, true}) {
      SCOPED_TRACE(std::string(Kind == 0 ? "edit" : "memo") +
                   (Reorder ? ", another ordering" : ", a prepare"));
      TWinControl* C = Kind == 0 ? static_cast<TWinControl*>(Add<TDA_Edit>())
                                 : static_cast<TWinControl*>(Add<TDA_Memo>());
      Q->Search();
      ASSERT_EQ(Q->State(), dssSearch);
      C->SetFocus();
      Type(u"beta");
      // Still unwritten: the control has the text, the column not yet.
      ASSERT_EQ(C->Text(), u"beta");
      ASSERT_EQ(Q->FieldByName(u"NAME")->AsString(), u"");
      if (Reorder) Q->SetOrderingItemNo(-2);
      Q->Prepare();
      // The text went into the criteria before the SQL was composed: the prepared text holds
      // it (the columns themselves are made anew by the prepare).
      EXPECT_NE(Q->ServerSQL().find(u"beta"), String::npos) << testsupport::U8(Q->ServerSQL());
      EXPECT_EQ(Q->State(), dssSearch);
      EXPECT_EQ(C->Text(), u"beta");
      Other->SetFocus();
      EXPECT_EQ(C->Text(), u"beta");
      Q->Open();
      EXPECT_EQ(Q->State(), dssBrowse);
      EXPECT_EQ(Names(), "beta");
      // Back to every row for the next case.
      delete C;
      Q->Search();
      Q->ClearSearch();
      Q->SetOrderingItemNo(1);
      Q->Open();
      ASSERT_EQ(Names(), "alpha beta gamma");
    }
  }
}
