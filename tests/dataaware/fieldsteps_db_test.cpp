// The field controls' and their link's steps that need a live row, offscreen on an embedded
// database: the check box's keys where it cannot stand for its column, a value the column refuses
// on leaving the box, a column that asks for its control while the focus cannot move, the Unicode
// text road and the invalid text, the edit mask while searching, the assignment event, and a
// parameter link following only its own parameter.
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

namespace {

// A link on one of two input parameters of the statement.
class ParamLinkStepsTest : public QuerySourceTest {
public:
  static void SetUpTestSuite() {
    // The program's one database: this suite's table beside the other suite's.
    CreateDatabase({.Script = "CREATE TABLE P (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10));"
                              "INSERT INTO P VALUES (1, 'alpha');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeQuerySource(u"SELECT ID, NAME FROM P WHERE ID >= :LOW AND NAME <> :SKIP");
    Q->Prepare();
    Form = new TForm(nullptr);
    Edit = new TEdit(Form);
    Edit->SetParent(Form);
    Link = new TDA_FieldDataLink(Form);
    Link->SetControl(Edit);
    Link->SetParamName(u"LOW");
    Link->SetDataSource(Source);
    Link->SetOnStateChanged([this](TDA_DataLink*, TDA_DataSource*) { ++States; });
    Link->SetOnDataChange([this](TDA_DataLink*, TDA_DataSource*, TDA_Column*) { ++Datas; });
    Link->SetOnUpdateData([this](TDA_DataLink*, TDA_DataSource*, TDA_Column*) {
      ++Updates;
      Link->SetFieldText(u"7");
    });
  }
  void TearDown() override {
    Link->SetDataSource(nullptr);
    Link->SetOnStateChanged(nullptr);
    Link->SetOnDataChange(nullptr);
    Link->SetOnUpdateData(nullptr);
    delete Form;
    EmbeddedSessionTest::TearDown();
  }
  void Send(TDA_StatementEventType Event, TDA_Column* Column) {
    Link->ProcessStatementEvent(Event, reinterpret_cast<std::intptr_t>(Column));
  }

  TForm* Form = nullptr;
  TEdit* Edit = nullptr;
  TDA_FieldDataLink* Link = nullptr;
  int States = 0, Datas = 0, Updates = 0;
};

}  // namespace

// A parameter link answers the parameter events that name no parameter or its own, and leaves
// the row's column events alone.
TEST_F(ParamLinkStepsTest, AParameterLinkFollowsOnlyItsOwnParameter) {
  TDA_Column* Low = Q->Params()->ByName(u"LOW");
  TDA_Column* Skip = Q->Params()->ByName(u"SKIP");
  ASSERT_EQ(Link->Field(), Low);
  struct TCase {
    const char* Name;
    TDA_StatementEventType Event;
    TDA_Column* Column;
    bool Modified;
    int States;  // -1: not counted (the write-back's own notices vary)
    int Datas, Updates;
  };
  const TCase Cases[] = {
      {"data change of its parameter", setParamsDataChange, Low, false, 0, 1, 0},
      {"data change of all parameters", setParamsDataChange, nullptr, false, 0, 1, 0},
      {"data change of another parameter", setParamsDataChange, Skip, false, 0, 0, 0},
      {"data change of the row", setFieldsDataChange, nullptr, false, 0, 0, 0},
      {"write-back of its parameter", setParamsUpdateData, Low, true, -1, 0, 1},
      {"write-back of another parameter", setParamsUpdateData, Skip, true, 0, 0, 0},
      {"write-back of the row", setFieldsUpdateData, nullptr, true, 0, 0, 0},
      {"state of its parameter", setParamsStateChanged, Low, false, 1, 0, 0},
      {"state of another parameter", setParamsStateChanged, Skip, false, 0, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Modified) {
      Link->SetControlIsModified(true);
    }
    States = Datas = Updates = 0;
    Send(C.Event, C.Column);
    EXPECT_EQ(Updates, C.Updates);
    if (C.States >= 0) {
      EXPECT_EQ(Datas, C.Datas);
      EXPECT_EQ(States, C.States);
    }
    if (C.Updates) {
      EXPECT_EQ(Low->GetAsInteger(), 7);
      EXPECT_FALSE(Link->ControlIsModified());
    }
    Link->SetControlIsModified(false);
  }
}

// Esc shows the column's state again and drops the pending change with it: leaving the box then
// writes nothing, so a value the box shows grayed (a text that is neither boolean text) stays.
TEST_F(FieldStepsTest, EscOnACheckBoxDropsThePendingChange) {
  auto* B = Add<TDA_CheckBox>(u"FLAG");
  Q->SetState(dssEdit);
  Col(u"FLAG")->SetAsString(u"X");
  B->SetFocus();
  ASSERT_EQ(B->State(), cbGrayed);
  F->SimulateKey(VK_SPACE);
  ASSERT_NE(B->State(), cbGrayed);
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(B->State(), cbGrayed);
  EXPECT_FALSE(B->DataLink()->ControlIsModified());
  Other->SetFocus();
  EXPECT_EQ(Col(u"FLAG")->AsString(), u"X");
}
