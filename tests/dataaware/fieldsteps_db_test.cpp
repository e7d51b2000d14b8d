// The field controls' steps that need a live row, offscreen on an embedded database: the check
// box's keys where it cannot stand for its column, a value the column refuses on leaving the box,
// Esc, and a column that asks for its control while the focus cannot move.
#include <gtest/gtest.h>

#include "DA_CheckBox.h"
#include "DA_Edit.h"
#include "DA_FieldDataLink.h"
#include "ExceptionText.h"
#include "Forms.h"
#include "Guards.h"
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

// A checked text the column refuses (a letter for a number) raises when the box is left: the box
// keeps the focus and the column its value; Esc shows the column's state again.
TEST_F(FieldStepsTest, ACheckBoxValueTheColumnRefusesKeepsTheFocus) {
  Q->Close();
  Q->Unprepare();
  Q->ColumnAttributes()->Add(u"QTY=BOOLEAN='1,0'");
  Q->Prepare();
  Q->Open();
  auto* B = Add<TDA_CheckBox>(u"QTY");
  B->SetCustomValChecked(u"X");
  B->SetCustomValUnchecked(u"0");
  Q->SetState(dssEdit);
  Col(u"QTY")->SetAsString(u"0");
  B->SetFocus();
  ASSERT_EQ(B->State(), cbUnchecked);
  F->SimulateKey(VK_SPACE);
  ASSERT_EQ(B->State(), cbChecked);
  const String Msg = testsupport::MessageOf([&] { Other->SetFocus(); });
  EXPECT_EQ(Msg, u"'X' is not a valid integer value");
  EXPECT_TRUE(B->Focused());
  EXPECT_EQ(Col(u"QTY")->AsString(), u"0");
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(B->State(), cbUnchecked);
}

// A column asking for its control while the focus cannot move (the focused control's exit
// handler raises): the error goes to the application's exception event, the control stays
// unfocused and the request stays open; once the focus can move it is taken and ends there.
TEST_F(FieldStepsTest, AFocusRequestThatFailsIsReportedAndStaysOpen) {
  auto* E = Add<TDA_Edit>(u"NAME");
  std::vector<String> Reported;
  const TExceptionEvent Saved = Application->OnException();
  Application->SetOnException([&](TObject*, Exception* X) { Reported.push_back(X->Message()); });
  auto Restore = OnScopeExit([&] { Application->SetOnException(Saved); });
  bool Veto = true;
  Other->SetOnExit([&](TObject*) {
    if (Veto) throw Exception(u"stay here");
  });
  TDA_Column* Asked = Col(u"NAME");
  E->DataLink()->FocusControl(Asked);
  EXPECT_EQ(Reported, std::vector<String>{u"stay here"});
  EXPECT_TRUE(Other->Focused());
  EXPECT_EQ(Asked, Col(u"NAME"));
  Veto = false;
  E->DataLink()->FocusControl(Asked);
  EXPECT_TRUE(E->Focused());
  EXPECT_EQ(Asked, nullptr);
  EXPECT_EQ(Reported.size(), 1u);
}

// The text road in its Unicode form follows the same states as the plain one: edit writes the
// column, browse drops the text, search fills the buffer; an unbound link shows its invalid
// text, and a new invalid text is shown at once.
TEST_F(FieldStepsTest, UnicodeTextAndInvalidText) {
  auto* E = Add<TDA_Edit>(u"NAME");
  TDA_FieldDataLink* L = E->DataLink();
  Q->SetState(dssEdit);
  L->SetFieldUnicodeText(u"žluť");
  EXPECT_EQ(Col(u"NAME")->AsString(), u"žluť");
  EXPECT_EQ(L->GetFieldUnicodeText(), L->GetFieldText());
  Q->SetState(dssBrowse);
  L->SetFieldUnicodeText(u"jiný");
  EXPECT_EQ(Col(u"NAME")->AsString(), u"žluť");
  Q->SetState(dssSearch);
  L->SetFieldUnicodeText(u"ž*");
  EXPECT_EQ(L->SearchBuffer(), u"ž*");
  EXPECT_EQ(L->GetFieldUnicodeText(), u"ž*");
  Q->SetState(dssBrowse);

  E->SetDataField(u"NOSUCH");
  L->SetInvalidText(u"(bez sloupce)");
  EXPECT_EQ(L->InvalidText(), u"(bez sloupce)");
  EXPECT_EQ(L->GetFieldUnicodeText(), u"(bez sloupce)");
  EXPECT_EQ(E->Text(), u"(bez sloupce)");
}

// The column's edit mask reaches the control in the row states and, while searching, only with
// SearchWithMask (whose change is announced as a state change in search mode); a handler of
// OnAssignField takes the place of the state and data change a new column otherwise brings.
TEST_F(FieldStepsTest, EditMaskWhileSearchingAndTheAssignmentEvent) {
  auto* Edit = new TEdit(F);
  Edit->SetParent(F);
  auto* L = new TDA_FieldDataLink(F);
  L->SetControl(Edit);
  int States = 0, Datas = 0;
  std::vector<TDA_Column*> Assigned;
  L->SetOnStateChanged([&](TDA_DataLink*, TDA_DataSource*) { ++States; });
  L->SetOnDataChange([&](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { ++Datas; });
  Col(u"NAME")->SetEditMask(u">LLLLL;0;_");
  L->SetFieldName(u"NAME");
  L->SetDataSource(Source);
  ASSERT_EQ(L->Field(), Col(u"NAME"));
  EXPECT_EQ(L->GetFieldEditMask(), u">LLLLL;0;_");
  Q->SetState(dssSearch);
  EXPECT_EQ(L->GetFieldEditMask(), u"");
  States = 0;
  L->SetSearchWithMask(true);
  EXPECT_EQ(States, 1);
  EXPECT_EQ(L->GetFieldEditMask(), u">LLLLL;0;_");
  Q->SetState(dssBrowse);

  L->SetOnAssignField([&](TDA_DataLink* Sender, TDA_DataSource* S, TDA_Column* C) {
    EXPECT_EQ(Sender, L);
    EXPECT_EQ(S, Source);
    Assigned.push_back(C);
  });
  States = Datas = 0;
  L->SetFieldName(u"QTY");
  EXPECT_EQ(Assigned, std::vector<TDA_Column*>{Col(u"QTY")});
  EXPECT_EQ(States, 0);
  EXPECT_EQ(Datas, 0);
  L->SetOnAssignField(nullptr);
  L->SetFieldName(u"NAME");
  EXPECT_EQ(States, 1);
  EXPECT_EQ(Datas, 1);
  L->SetDataSource(nullptr);
  L->SetOnStateChanged(nullptr);
  L->SetOnDataChange(nullptr);
}
