// The data-aware edit, check box and combo box on an embedded database, offscreen: typing into a
// browsed row starts its edit, the edit text is written on exit, Esc puts the column's text back,
// a refused value keeps the focus; the check box's values, offsets and custom texts as a table;
// the combo box's stored values and its text for the grid.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DA_CheckBox.h"
#include "DA_ComboBox.h"
#include "DA_Database.h"
#include "DA_Edit.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "query_source_fixture.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "StringLists.h"
#include "Threads.h"
#include "Guards.h"
#include "FormatSettings.h"

namespace {

std::string Script() {
  return "CREATE TABLE CTRL (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10), QTY INTEGER,"
         " FLAG CHAR(1), BITS INTEGER, CODES CHAR(5), D DATE, PRICE NUMERIC(9,2), T TIMESTAMP);"
         "INSERT INTO CTRL VALUES (1, 'alpha', 10, 'Y', 5, 'YNYNY', '2026-01-02', 1.5,"
         " '2026-01-02 10:00:00');";
}

class ControlsDbTest : public ControlFormTest {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeQuerySource(
        u"SELECT ID, NAME, QTY, FLAG, BITS, CODES, D, PRICE, T FROM CTRL ORDER BY ID");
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
  void Type(const String& Text) {
    for (Char C : Text) {
      if (C >= u'a' && C <= u'z')
        F->SimulateKey(static_cast<Word>(C - 32));
      else if (C >= u'0' && C <= u'9')
        F->SimulateKey(C);
      else
        F->HandleCommittedText(String(1, C));
    }
  }
  TDA_Column* Col(const Char* Name) { return Q->FieldByName(Name); }
  // The column takes a value in edit state (the program's write, not the user's).
  void Put(const Char* Name, const String& Value) {
    Q->SetState(dssEdit);
    if (Value == u"<null>")
      Col(Name)->Clear();
    else
      Col(Name)->SetAsString(Value);
  }

};

}  // namespace

// A browsed row that cannot start an edit takes no keystroke; in edit state the column keeps its
// value until the edit is left; Esc shows the column's text again and keeps the row in edit
// state; leaving writes the text; the column's length limits typing.
TEST_F(ControlsDbTest, EditWritesOnExitAndEscReverts) {
  auto* E = Add<TDA_Edit>(u"NAME");
  EXPECT_EQ(E->Text(), u"alpha");
  EXPECT_EQ(E->MaxLength(), 10);
  EXPECT_EQ(E->Perform(CM_GETDATALINK), reinterpret_cast<LRESULT>(E->DataLink()));
  E->SetFocus();
  ASSERT_EQ(Q->State(), dssBrowse);
  // The dataset here starts no edit of its own (no update statements): the keys are refused.
  Type(u"xy");
  EXPECT_EQ(E->Text(), u"alpha");
  EXPECT_EQ(Col(u"NAME")->AsString(), u"alpha");
  Q->SetState(dssEdit);
  E->SelectAll();
  Type(u"xy");
  EXPECT_EQ(E->Text(), u"xy");
  EXPECT_EQ(Col(u"NAME")->AsString(), u"alpha");
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(E->Text(), u"alpha");
  EXPECT_EQ(Q->State(), dssEdit);
  E->SelectAll();
  Type(u"newname");
  Other->SetFocus();
  EXPECT_EQ(Col(u"NAME")->AsString(), u"newname");
  EXPECT_FALSE(E->DataLink()->ControlIsModified());
  // Eleven characters do not fit the column.
  E->SetFocus();
  E->SelectAll();
  Type(u"abcdefghijk");
  EXPECT_EQ(E->Text(), u"abcdefghij");
}

// An integer column takes digits only; a number it cannot hold is refused on exit, and the edit
// keeps the focus with its text selected; a correct number then goes in.
TEST_F(ControlsDbTest, EditRefusedValueKeepsTheFocus) {
  auto* E = Add<TDA_Edit>(u"QTY");
  Q->SetState(dssEdit);
  E->SetFocus();
  E->SelectAll();
  Type(u"1a2");
  EXPECT_EQ(E->Text(), u"12");
  E->SelectAll();
  Type(u"99999999999");
  EXPECT_ANY_THROW(Other->SetFocus());
  EXPECT_TRUE(E->Focused());
  EXPECT_EQ(E->SelLength(), static_cast<Integer>(E->Text().size()));
  Type(u"77");
  Other->SetFocus();
  EXPECT_TRUE(Other->Focused());
  EXPECT_EQ(Col(u"QTY")->AsString(), u"77");
}

// The slice of a column's text: typed characters replace the third and fourth; a shorter text
// is padded with blanks to the slice's length, so the characters after the slice keep their
// places; a column shorter than the slice's start is padded up to it.
TEST_F(ControlsDbTest, EditSliceOfTheColumn) {
  // The slice is set before the edit is bound, as a form sets it.
  auto* E = new TDA_Edit(F);
  E->SetParent(F);
  E->SetDataOffset(3);
  E->SetDataOffsetLen(2);
  E->SetDataField(u"CODES");
  E->SetDataSource(Source);
  EXPECT_EQ(E->Text(), u"YN");
  Q->SetState(dssEdit);
  struct Case {
    const char16_t* Before;  // the column's value before typing
    const char16_t* Typed;
    const char16_t* After;
  } Cases[] = {
      {u"YNYNY", u"ab", u"YNabY"},
      {u"YNYNY", u"a", u"YNa Y"},
      {u"YNYNY", u"", u"YN  Y"},
      {u"Y", u"ab", u"Y ab"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Typed));
    Put(u"CODES", C.Before);
    E->SetFocus();
    E->SelectAll();
    E->Perform(WM_CHAR, 8, 0);
    Type(C.Typed);
    Other->SetFocus();
    EXPECT_EQ(Col(u"CODES")->AsString(), String(C.After));
  }
}

namespace {
int Beeps = 0;
}  // namespace

// The edit's key filter: a point in a number is the decimal comma, a colon in a date and time
// the time separator; a character the column refuses beeps and is dropped (a Czech letter too);
// the first letter of an empty value is upper-cased for a proper or first-upper case column.
TEST_F(ControlsDbTest, EditKeyFilter) {
  const TFormatSettings Saved = FormatSettings;
  FormatSettings.DecimalSeparator = u',';
  FormatSettings.DateSeparator = u'/';
  FormatSettings.TimeSeparator = u'.';
  const TBeepHook OldHook = SetBeepHook([] { ++Beeps; });
  auto Restore = OnScopeExit([&] {
    SetBeepHook(OldHook);
    FormatSettings = Saved;
  });
  struct Case {
    const char* Name;
    const Char* Column;
    TDA_CharCase CharCase;
    const char16_t* Start;  // the edit's text before the key (typed after emptying it)
    Char Key;
    const char16_t* Result;
    int Beeps;
  } Cases[] = {
      {"a point in a number is the decimal comma", u"PRICE", ccNormal, u"1", u'.', u"1,", 0},
      {"a comma in a number stays", u"PRICE", ccNormal, u"1", u',', u"1,", 0},
      {"a colon in a timestamp is the time separator", u"T", ccNormal, u"10", u':', u"10.", 0},
      {"a letter in an integer beeps and is dropped", u"QTY", ccNormal, u"1", u'x', u"1", 1},
      {"a Czech letter in an integer too", u"QTY", ccNormal, u"1", u'\u010D', u"1", 1},
      {"a point in an integer (the comma there) too", u"QTY", ccNormal, u"1", u'.', u"1", 1},
      {"the first letter of a proper-case value", u"NAME", ccProperCase, u"", u'q', u"Q", 0},
      {"a Czech first letter of a first-upper value", u"NAME", ccFirstUpperCase, u"",
       u'\u010D', u"\u010C", 0},
      {"not the second letter", u"NAME", ccProperCase, u"Q", u'q', u"Qq", 0},
      {"a normal-case value keeps its letters", u"NAME", ccNormal, u"", u'q', u"q", 0},
  };
  Q->SetState(dssEdit);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Col(C.Column)->SetCharCase(C.CharCase);
    auto* E = Add<TDA_Edit>(C.Column);
    E->SetFocus();
    E->SelectAll();
    E->Perform(WM_CHAR, 8, 0);
    for (Char Ch : String(C.Start)) E->Perform(WM_CHAR, Ch, 0);
    ASSERT_EQ(E->Text(), String(C.Start));
    Beeps = 0;
    E->Perform(WM_CHAR, C.Key, 0);
    EXPECT_EQ(E->Text(), String(C.Result));
    EXPECT_EQ(Beeps, C.Beeps);
    E->Perform(WM_CHAR, 27, 0);
    Other->SetFocus();
    delete E;
    Col(C.Column)->SetCharCase(ccNormal);
  }
  // The edit's event may overrule the column.
  auto* E = Add<TDA_Edit>(u"QTY");
  E->SetOnIsValidChar([](TObject*, Char& Key, bool& Valid) { Valid = Key == u'x'; });
  E->SetFocus();
  E->SelectAll();
  E->Perform(WM_CHAR, u'x', 0);
  E->Perform(WM_CHAR, u'7', 0);
  EXPECT_EQ(E->Text(), u"x");
  EXPECT_EQ(Beeps, 1);
}

// A column asks for its control (as a required-field check does): of two controls bound to it
// the first one takes the focus and the request ends there; a control that cannot take the
// focus leaves the request to the next one.
TEST_F(ControlsDbTest, AColumnFocusesTheFirstOfItsControls) {
  auto* First = Add<TDA_Edit>(u"NAME");
  auto* Second = Add<TDA_Edit>(u"NAME");
  Second->SetTop(40);
  ASSERT_TRUE(Other->Focused());
  Col(u"NAME")->FocusControl();
  EXPECT_TRUE(First->Focused());
  Other->SetFocus();
  First->SetEnabled(false);
  Col(u"NAME")->FocusControl();
  EXPECT_TRUE(Second->Focused());
}

// Values to states: boolean texts, NULL, offsets of an integer and a text column, custom texts,
// a date column and no column at all.
TEST_F(ControlsDbTest, CheckBoxValuesAsATable) {
  struct Case {
    const char* Name;
    const Char* Field;
    const Char* Value;  // nullptr: the row as it stands
    Integer Offset;
    const Char* Checked;
    const Char* Unchecked;
    TCheckBoxState State;
  };
  const Case Cases[] = {
      {"Y", u"FLAG", u"Y", 0, u"", u"", cbChecked},
      {"N", u"FLAG", u"N", 0, u"", u"", cbUnchecked},
      {"NULL", u"FLAG", u"<null>", 0, u"", u"", cbGrayed},
      {"custom texts replace the column's", u"FLAG", u"N", 0, u"N", u"Y", cbChecked},
      {"custom checked only: unchecked stays N", u"FLAG", u"N", 0, u"Z", u"", cbUnchecked},
      {"custom checked only: Y is any text", u"FLAG", u"Y", 0, u"Z", u"", cbGrayed},
      {"bit 2 of 5", u"BITS", u"5", 3, u"", u"", cbChecked},
      {"bit 1 of 5", u"BITS", u"5", 2, u"", u"", cbUnchecked},
      {"no number", u"BITS", u"<null>", 1, u"", u"", cbUnchecked},
      {"second character N", u"CODES", u"YNYNY", 2, u"Y", u"N", cbUnchecked},
      {"first character Y", u"CODES", u"YNYNY", 1, u"Y", u"N", cbChecked},
      {"date with a value", u"D", nullptr, 0, u"", u"", cbChecked},
      {"date NULL", u"D", u"<null>", 0, u"", u"", cbUnchecked},
      {"no such column", u"NOSUCH", nullptr, 0, u"", u"", cbGrayed},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* B = Add<TDA_CheckBox>(C.Field);
    B->SetDataOffset(C.Offset);
    B->SetCustomValChecked(C.Checked);
    B->SetCustomValUnchecked(C.Unchecked);
    if (C.Value) Put(C.Field, C.Value);
    EXPECT_EQ(B->State(), C.State);
    delete B;
    Q->SetState(dssBrowse);
  }
}

// Toggling writes: an offset bit at once (unchecking clears the bit, also when the state is
// written again while the bit is already clear), one character of a text column, custom texts on
// exit; a date column and an unbound box cannot be toggled.
TEST_F(ControlsDbTest, CheckBoxTogglesAndWrites) {
  auto* B = Add<TDA_CheckBox>(u"BITS");
  B->SetDataOffset(3);
  Q->SetState(dssEdit);
  B->SetFocus();
  ASSERT_EQ(B->State(), cbChecked);
  F->SimulateKey(VK_SPACE);
  EXPECT_EQ(B->State(), cbUnchecked);
  EXPECT_EQ(Col(u"BITS")->AsString(), u"1");
  // Written again as unchecked: the bit stays clear.
  B->DataLink()->SetControlIsModified(true);
  B->DataLink()->UpdateData();
  EXPECT_EQ(Col(u"BITS")->AsString(), u"1");
  F->SimulateKey(VK_SPACE);
  EXPECT_EQ(Col(u"BITS")->AsString(), u"5");
  delete B;

  auto* T = Add<TDA_CheckBox>(u"CODES");
  T->SetDataOffset(2);
  T->SetCustomValChecked(u"Y");
  T->SetCustomValUnchecked(u"N");
  T->SetFocus();
  F->SimulateKey(VK_SPACE);
  EXPECT_EQ(Col(u"CODES")->AsString(), u"YYYNY");
  delete T;

  auto* Flag = Add<TDA_CheckBox>(u"FLAG");
  Flag->SetCustomValChecked(u"N");
  Flag->SetCustomValUnchecked(u"Y");
  Put(u"FLAG", u"Y");
  EXPECT_EQ(Flag->State(), cbUnchecked);
  Flag->SetFocus();
  F->SimulateKey(VK_SPACE);
  EXPECT_EQ(Flag->State(), cbChecked);
  EXPECT_EQ(Col(u"FLAG")->AsString(), u"Y");  // written on exit
  Other->SetFocus();
  EXPECT_EQ(Col(u"FLAG")->AsString(), u"N");
  delete Flag;

  for (const Char* Field : {u"D", u"NOSUCH"}) {
    auto* X = Add<TDA_CheckBox>(Field);
    TCheckBoxState Before = X->State();
    X->SetFocus();
    F->SimulateKey(VK_SPACE);
    EXPECT_EQ(X->State(), Before);
    delete X;
  }
}

// A read-only box keeps its state and its column by key and by mouse, in browse and in edit
// state, and starts no edit.
TEST_F(ControlsDbTest, ReadOnlyCheckBoxDoesNotToggle) {
  auto* B = Add<TDA_CheckBox>(u"FLAG");
  B->SetReadOnly(true);
  ASSERT_EQ(B->State(), cbChecked);
  for (bool Editing : {false, true}) {
    SCOPED_TRACE(Editing ? "edit" : "browse");
    if (Editing) Q->SetState(dssEdit);
    B->SetFocus();
    F->SimulateKey(VK_SPACE);
    EXPECT_EQ(B->State(), cbChecked);
    F->SimulateClick(B);
    EXPECT_EQ(B->State(), cbChecked);
    EXPECT_FALSE(B->DataLink()->ControlIsModified());
    Other->SetFocus();
    EXPECT_EQ(Col(u"FLAG")->AsString(), u"Y");
    EXPECT_EQ(Q->State(), Editing ? dssEdit : dssBrowse);
  }
}

// A box on a date column stands for the criteria while the dataset searches: unchecked is IS
// NULL, checked IS NOT NULL, grayed no criterion, and the buffer reads back as the same state;
// outside search mode the box writes nothing into the column.
TEST_F(ControlsDbTest, CheckBoxOnADateColumnStandsForNullCriteria) {
  auto* B = Add<TDA_CheckBox>(u"D");
  Q->SetState(dssSearch);
  const struct {
    TCheckBoxState State;
    const Char* Criterion;
  } Cases[] = {{cbUnchecked, u"IS NULL"}, {cbChecked, u"IS NOT NULL"}, {cbGrayed, u""}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Criterion));
    // The program sets the state and hands it to the link as a change of the control.
    B->SetState(C.State);
    B->DataLink()->SetControlIsModified(true);
    B->DataLink()->UpdateData();
    EXPECT_EQ(B->DataLink()->GetSearchBuffer(), C.Criterion);
    B->SetState(C.State == cbChecked ? cbUnchecked : cbChecked);
    B->SysDataChange(nullptr);
    EXPECT_EQ(B->State(), C.State);
  }
  Q->SetState(dssEdit);
  B->SysDataChange(nullptr);
  ASSERT_EQ(B->State(), cbChecked);
  B->SetState(cbUnchecked);
  B->DataLink()->SetControlIsModified(true);
  B->DataLink()->UpdateData();
  EXPECT_FALSE(Col(u"D")->IsNull());
}

// Items A, B, C stand for the values 1, 2, 3: a column holding 2 selects B, choosing C writes 3
// at once, a value without an item leaves no selection; the grid's texts follow the values. A
// drop-down box writes exactly the typed text on exit.
TEST_F(ControlsDbTest, ComboBoxStoredValuesAndTypedText) {
  auto* C = Add<TDA_ComboBox>(u"BITS");
  C->SetStyle(csDropDownList);
  C->Items()->SetText(u"A\r\nB\r\nC");
  C->ItemValues()->SetText(u"1\r\n2\r\n3");
  Put(u"BITS", u"2");
  EXPECT_EQ(C->ItemIndex(), 1);
  C->SetFocus();
  F->SimulateKey(VK_DOWN);
  EXPECT_EQ(C->ItemIndex(), 2);
  EXPECT_EQ(Col(u"BITS")->AsString(), u"3");
  Put(u"BITS", u"7");
  EXPECT_EQ(C->ItemIndex(), -1);
  EXPECT_EQ(C->DAG_TranslateText(u"7"), u"");
  EXPECT_EQ(C->DAG_TranslateText(u"2"), u"B");
  EXPECT_EQ(C->DAG_GetText(), u"");
  Other->SetFocus();
  Q->SetState(dssBrowse);
  delete C;

  auto* D = Add<TDA_ComboBox>(u"NAME");
  D->Items()->SetText(u"one\r\ntwo");
  Q->SetState(dssEdit);
  D->SetFocus();
  D->SelectAll();
  Type(u"typed");
  Other->SetFocus();
  EXPECT_EQ(Col(u"NAME")->AsString(), u"typed");
  // Esc reverts a modified column to its old value.
  D->SetFocus();
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(Col(u"NAME")->AsString(), u"alpha");
}

// A dataset that can write its rows: the first key typed into a browsed row starts the edit
// through the dataset, and the typed text reaches the column on exit.
TEST_F(ControlsDbTest, TypingIntoABrowsedRowStartsTheEdit) {
  auto* Live = new TDA_Query(Session);
  Live->SetConnection(Db);
  Live->SetTransaction(Tr);
  Live->SetSQLText(u"SELECT ID, NAME FROM CTRL ORDER BY ID");
  Live->KeyLinks()->SetText(u"ID");
  Live->SetRequestLive(true);
  auto* LiveSource = new TDA_DataSource(Session);
  LiveSource->SetDataset(Live);
  Live->Prepare();
  Live->Open();
  auto* E = new TDA_Edit(F);
  E->SetParent(F);
  E->SetBounds(10, 40, 150, E->Height());
  E->SetDataField(u"NAME");
  E->SetDataSource(LiveSource);
  E->SetFocus();
  E->SelectAll();
  ASSERT_EQ(Live->State(), dssBrowse);
  Type(u"xy");
  EXPECT_EQ(Live->State(), dssEdit);
  EXPECT_EQ(E->Text(), u"xy");
  Other->SetFocus();
  EXPECT_EQ(Live->FieldByName(u"NAME")->AsString(), u"xy");
  Live->Cancel();
  EXPECT_EQ(Live->FieldByName(u"NAME")->AsString(), u"alpha");
  // A control that forbids editing leaves the row alone.
  E->SetPreventEditing(true);
  E->SetFocus();
  E->SelectAll();
  Type(u"zz");
  EXPECT_EQ(Live->State(), dssBrowse);
  EXPECT_EQ(E->Text(), u"alpha");
  delete E;
}

// The dataset saves, clears, recalls, writes and reads the search criteria; the edit's text
// follows each step, and the written list names the entry after the form and the control.
TEST_F(ControlsDbTest, SearchCriteriaSavedRecalledWrittenAndRead) {
  F->SetName(u"Main");
  auto* E = Add<TDA_Edit>(u"NAME");
  E->SetName(u"edName");
  Q->Search();
  ASSERT_EQ(Q->State(), dssSearch);
  E->SetFocus();
  Type(u"al");
  Other->SetFocus();
  EXPECT_EQ(E->Text(), u"al");
  Q->SaveSearch();
  Q->ClearSearch();
  EXPECT_EQ(E->Text(), u"");
  Q->RecallSearch();
  EXPECT_EQ(E->Text(), u"al");
  TStringList Written;
  Q->WriteSearch(&Written);
  EXPECT_EQ(Written.Values(u"CTL.Main.edName"), u"al");
  Q->ClearSearch();
  EXPECT_EQ(E->Text(), u"");
  Q->ReadSearch(&Written);
  EXPECT_EQ(E->Text(), u"al");
  TStringList Typed;
  Typed.Add(u"CTL.Main.edName=be");
  Q->ClearSearch();
  Q->ReadSearch(&Typed);
  EXPECT_EQ(E->Text(), u"be");
  // An entry of another control is not this edit's.
  TStringList Foreign;
  Foreign.Add(u"CTL.Other.edName=zz");
  Q->ClearSearch();
  Q->ReadSearch(&Foreign);
  EXPECT_EQ(E->Text(), u"");
}

// A row that cannot change: a letter typed into the open list picks no item that counts; the
// list closes once the selection's notification is over, and the box shows the column's value
// again.
TEST_F(ControlsDbTest, ComboBoxRefusedChoiceClosesTheListAfterwards) {
  // The items are set before the box is bound, as a form sets them.
  auto* C = new TDA_ComboBox(F);
  C->SetParent(F);
  C->SetStyle(csDropDownList);
  C->Items()->SetText(u"alpha\r\nbeta\r\ngamma");
  C->SetDataField(u"NAME");
  C->SetDataSource(Source);
  ASSERT_EQ(Q->State(), dssBrowse);
  ASSERT_EQ(C->ItemIndex(), 0);
  C->SetFocus();
  C->SetDroppedDown(true);
  F->SimulateKey(u'B');
  // Still open right after the notification; closed when the posted request arrives.
  EXPECT_TRUE(C->DroppedDown());
  Application->ProcessMessages();
  EXPECT_FALSE(C->DroppedDown());
  EXPECT_EQ(C->ItemIndex(), 0);
  EXPECT_EQ(Col(u"NAME")->AsString(), u"alpha");
}

namespace {
// Counts the selection notifications that reach the box.
class TSelCountCombo : public TDA_ComboBox {
public:
  using TDA_ComboBox::TDA_ComboBox;
  Integer Selections = 0;

protected:
  void CNCommand(TWMCommand& M) override {
    if (M.NotifyCode == CBN_SELCHANGE) ++Selections;
    TDA_ComboBox::CNCommand(M);
  }
};
}  // namespace

// The simple style's list part: a press on a row selects it where the row can change and is
// held back (no selection, no notification) where it cannot; the typed text of a simple box is
// its value and reaches the column on exit.
TEST_F(ControlsDbTest, SimpleComboBoxListPressCountsOnlyWhereTheRowCanChange) {
  struct Case {
    const char* Name;
    bool Editing, ReadOnly;
    Integer Selections, Index;
    const char16_t* Written;
  };
  const Case Cases[] = {
      {"row in edit", true, false, 1, 1, u"beta"},
      {"browsed row that cannot change", false, false, 0, 0, u"alpha"},
      {"read-only box", true, true, 0, 0, u"alpha"},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    auto* C = new TSelCountCombo(F);
    C->SetParent(F);
    C->SetStyle(csSimple);
    C->SetBounds(10, 10, 150, 100);
    C->Items()->SetText(u"alpha\r\nbeta\r\ngamma");
    C->SetReadOnly(c.ReadOnly);
    C->SetDataField(u"NAME");
    C->SetDataSource(Source);
    Q->SetState(c.Editing ? dssEdit : dssBrowse);
    ASSERT_EQ(C->ItemIndex(), 0);
    const Integer Y = C->ItemHeight() + C->ItemHeight() / 2;
    F->SimulateMouseDown(C->ListBox(), 20, Y);
    F->SimulateMouseUp(C->ListBox(), 20, Y);
    EXPECT_EQ(C->Selections, c.Selections);
    EXPECT_EQ(C->ItemIndex(), c.Index);
    Other->SetFocus();
    EXPECT_EQ(Col(u"NAME")->AsString(), c.Written);
    delete C;
    Put(u"NAME", u"alpha");
    Q->SetState(dssBrowse);
  }
  auto* S = Add<TDA_ComboBox>(u"NAME");
  S->SetStyle(csSimple);
  S->SetBounds(10, 10, 150, 100);
  S->Items()->SetText(u"alpha\r\nbeta");
  Q->SetState(dssEdit);
  S->SetFocus();
  S->SelectAll();
  Type(u"typed");
  Other->SetFocus();
  EXPECT_EQ(Col(u"NAME")->AsString(), u"typed");
}

// A choice in a drop-down list counts as a click wherever the row can change, also when it
// changes nothing (search mode fills the search buffer, the same value is chosen again); only
// the change event waits for a real change. A row that cannot change hears neither.
TEST_F(ControlsDbTest, ComboBoxChoiceClicksWhereTheRowCanChange) {
  struct Case {
    const char* Name;
    TDA_DatasetState State;
    const Char* Values;  // the items' stored values
    Integer Clicks, Changes;
  };
  const Case Cases[] = {
      {"ordinary change", dssEdit, u"alpha\r\nbeta", 1, 1},
      {"search mode", dssSearch, u"alpha\r\nbeta", 1, 0},
      {"the same value again", dssEdit, u"alpha\r\nalpha", 1, 0},
      {"row that cannot change", dssBrowse, u"alpha\r\nbeta", 0, 0},
  };
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    auto* C = Add<TDA_ComboBox>(u"NAME");
    C->SetStyle(csDropDownList);
    C->Items()->SetText(u"A\r\nB");
    C->ItemValues()->SetText(c.Values);
    Put(u"NAME", u"alpha");
    Q->SetState(dssBrowse);
    if (c.State == dssSearch)
      Q->Search();
    else
      Q->SetState(c.State);
    C->SetItemIndex(0);
    Integer Clicks = 0, Changes = 0;
    C->SetOnClick([&](TObject*) { ++Clicks; });
    C->SetOnChange([&](TObject*) { ++Changes; });
    C->SetFocus();
    F->SimulateKey(VK_DOWN);
    Application->ProcessMessages();
    EXPECT_EQ(Clicks, c.Clicks);
    EXPECT_EQ(Changes, c.Changes);
    Other->SetFocus();
    delete C;
    if (Q->State() == dssSearch) Q->Cancel();
  }
  Put(u"NAME", u"alpha");
  Q->SetState(dssBrowse);
}
