// The field controls' steps that need a live row, offscreen on an embedded database: the check
// box's keys where it cannot stand for its column, a value the column refuses on leaving the box,
// Esc, and a column that asks for its control while the focus cannot move.
#include <gtest/gtest.h>

#include "DA_CheckBox.h"
#include "DA_Edit.h"
#include "ExceptionText.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "query_source_fixture.h"

namespace {

class FieldStepsTest : public ControlFormTest {
public:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10),"
                              " QTY INTEGER, FLAG CHAR(1));"
                              "INSERT INTO T VALUES (1, 'alpha', 10, 'Y');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeQuerySource(u"SELECT ID, NAME, QTY, FLAG FROM T ORDER BY ID");
    Q->ColumnAttributes()->Add(u"FLAG=BOOLEAN='Y,N'");
    Q->Prepare();
    Q->Open();
    MakeControlForm(300, 200, 200, 170);
  }
  template <class C>
  C* Add(const Char* Field) {
    auto* Ctl = new C(F);
    Ctl->SetParent(F);
    Ctl->SetBounds(10, 10, 150, Ctl->Height());
    Ctl->SetDataField(Field);
    Ctl->SetDataSource(Source);
    return Ctl;
  }
  TDA_Column* Col(const Char* Name) { return Q->FieldByName(Name); }
};

}  // namespace

// A box on a column that is neither boolean nor taken apart by an offset shows it grayed and
// cannot be toggled; Space and Backspace there do not mark a change either, so leaving the box
// writes nothing over the value it shows as grayed.
TEST_F(FieldStepsTest, KeysOnABoxThatCannotStandForItsColumnWriteNothing) {
  for (const Char* Field : {u"QTY", u"NAME"}) {
    SCOPED_TRACE(StringToUtf8(Field));
    auto* B = Add<TDA_CheckBox>(Field);
    const String Before = Col(Field)->AsString();
    Q->SetState(dssEdit);
    B->SetFocus();
    ASSERT_EQ(B->State(), cbGrayed);
    F->SimulateKey(VK_SPACE);
    F->SimulateKey(VK_BACK);
    EXPECT_FALSE(B->DataLink()->ControlIsModified());
    Other->SetFocus();
    EXPECT_EQ(Col(Field)->AsString(), Before);
    delete B;
    Q->SetState(dssBrowse);
  }
  // The boolean column beside them still takes the user's choice.
  auto* Flag = Add<TDA_CheckBox>(u"FLAG");
  Q->SetState(dssEdit);
  Flag->SetFocus();
  F->SimulateKey(VK_SPACE);
  Other->SetFocus();
  EXPECT_EQ(Col(u"FLAG")->AsString(), u"N");
}
