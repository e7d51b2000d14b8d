// The editing keys of every data-aware control that holds a column's text (the edit, the memo,
// the combo box and the data grid's cell editor) as one table over an embedded database,
// offscreen: Delete, Backspace, Shift+Insert, Ctrl+V, Ctrl+X, Shift+Delete, Ctrl+Insert and a
// typed character, each on a row in edit state, a browsed row (the key starts the edit), a
// read-only control, a read-only dataset, a read-only column and a column at its size limit:
// the text shown, the clipboard, the dataset's state and what the column holds once the control
// is left. Then Esc and Enter after typing, per control, and the lookup combo's keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Clipbrd.h"
#include "DA_ComboBox.h"
#include "DA_Edit.h"
#include "DA_Grid.h"
#include "DA_Memo.h"
#include "DA_Query.h"
#include "EmbeddedDatabase.h"
#include "Forms.h"
#include "Grids.h"
#include "InplaceEdit.h"
#include "StdCtrls.h"
#include "query_source_fixture.h"

namespace {

std::string Script() {
  // The second name fills the column's ten characters.
  return "CREATE TABLE KT (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10));"
         "INSERT INTO KT VALUES (1, 'alpha');"
         "INSERT INTO KT VALUES (2, 'abcdefghij');";
}

enum TKind { kEdit, kMemo, kCombo, kGridCell };
const char* const KindNames[] = {"edit", "memo", "combo box", "grid cell"};

enum TSetup { suEdit, suBrowse, suReadOnlyControl, suReadOnlyDataset, suReadOnlyColumn };

struct TKeyRow {
  const char* Name;
  TSetup Setup;
  Integer Row;  // 1: "alpha", 2: "abcdefghij" (the column's size)
  Integer SelStart, SelLength;
  Word Key;
  TShiftState Shift;
  const char16_t* Shown;    // the control's text after the key
  const char16_t* Clip;     // the clipboard after the key (it holds "XY" before)
  TDA_DatasetState State;   // the dataset's state after the key
  const char16_t* Written;  // the column's value once the control is left
};

class EditKeysDbTest : public ControlFormTest {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeQuerySource(u"SELECT ID, NAME FROM KT ORDER BY ID");
    Q->KeyLinks()->SetText(u"ID");
    Q->SetRequestLive(true);
    Q->Prepare();
    Q->Open();
    MakeControlForm(400, 300, 300, 250);
  }
  TDA_Column* Name() { return Q->FieldByName(u"NAME"); }

  // Makes the control of Kind on NAME, focused, with the text editable through the form's keys;
  // the grid's cell editor is what a grid shows on its NAME cell.
  TEditControl* Make(TKind Kind, bool ReadOnly) {
    switch (Kind) {
      case kEdit: {
        auto* E = Bind(new TDA_Edit(F));
        E->SetReadOnly(ReadOnly);
        E->SetFocus();
        return E;
      }
      case kMemo: {
        auto* M = Bind(new TDA_Memo(F));
        M->SetHeight(60);
        M->SetReadOnly(ReadOnly);
        M->SetFocus();
        return M;
      }
      case kCombo: {
        auto* C = Bind(new TDA_ComboBox(F));
        C->SetStyle(csDropDown);
        C->SetReadOnly(ReadOnly);
        C->SetFocus();
        return C;
      }
      case kGridCell: {
        auto* G = new TDA_Grid(F);
        Made = G;
        G->SetParent(F);
        G->SetBounds(10, 10, 280, 150);
        G->SetOptions(G->Options() + TGridOptions{goEditing});
        G->SetReadOnly(ReadOnly);
        G->SetDataSource(Source);
        F->FlushPaint();
        G->SetFocus();
        for (Integer i = 0; i < G->GetGridFieldCount(); ++i)
          if (G->GetGridFields(i)->FieldName() == u"NAME") G->SetCol(G->GetGridCol(i));
        G->SetEditorMode(true);
        return G->InplaceEditor();
      }
    }
    return nullptr;
  }
  template <class C>
  C* Bind(C* Ctl) {
    Made = Ctl;
    Ctl->SetParent(F);
    Ctl->SetBounds(10, 10, 150, Ctl->Height());
    Ctl->SetDataField(u"NAME");
    Ctl->SetDataSource(Source);
    return Ctl;
  }
  // Back to a browsed, writable dataset on its first row without the control.
  void CleanUp() {
    Other->SetFocus();
    delete Made;
    Made = nullptr;
    if (Q->State() == dssEdit || Q->State() == dssInsert) Q->Cancel();
    Q->SetReadOnly(false);
    Name()->SetReadOnly(false);
  }
  void Prepare(TSetup Setup, Integer Row) {
    Q->First();
    if (Row == 2) Q->Next();
    ASSERT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), Row);
    if (Setup == suEdit) Q->Edit();
    if (Setup == suReadOnlyDataset) Q->SetReadOnly(true);
    if (Setup == suReadOnlyColumn) Name()->SetReadOnly(true);
    Clipboard()->SetAsText(u"XY");
  }

  TWinControl* Made = nullptr;
};

const TShiftState None{}, Shift{ssShift}, Ctrl{ssCtrl};

// The table every text control answers alike. A key that would change the text of a row that
// cannot change is dropped whole: neither the text, the clipboard nor the dataset's state moves;
// copying (Ctrl+Insert) is no change and starts no edit.
const TKeyRow KeyRows[] = {
    // Delete
    {"Delete in edit state", suEdit, 1, 0, 0, VK_DELETE, None, u"lpha", u"XY", dssEdit, u"lpha"},
    {"Delete of a selection", suEdit, 1, 1, 3, VK_DELETE, None, u"aa", u"XY", dssEdit, u"aa"},
    {"Delete at the end changes nothing", suEdit, 1, 5, 0, VK_DELETE, None, u"alpha", u"XY",
     dssEdit, u"alpha"},
    {"Delete on a browsed row starts the edit", suBrowse, 1, 0, 0, VK_DELETE, None, u"lpha", u"XY",
     dssEdit, u"lpha"},
    {"Delete on a read-only control", suReadOnlyControl, 1, 0, 0, VK_DELETE, None, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"Delete on a read-only dataset", suReadOnlyDataset, 1, 0, 0, VK_DELETE, None, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"Delete on a read-only column", suReadOnlyColumn, 1, 0, 0, VK_DELETE, None, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"Delete at the size limit", suEdit, 2, 9, 0, VK_DELETE, None, u"abcdefghi", u"XY", dssEdit,
     u"abcdefghi"},
    // Backspace
    {"Backspace in edit state", suEdit, 1, 5, 0, VK_BACK, None, u"alph", u"XY", dssEdit, u"alph"},
    {"Backspace at the start changes nothing", suEdit, 1, 0, 0, VK_BACK, None, u"alpha", u"XY",
     dssEdit, u"alpha"},
    {"Backspace on a browsed row starts the edit", suBrowse, 1, 5, 0, VK_BACK, None, u"alph", u"XY",
     dssEdit, u"alph"},
    {"Backspace on a read-only control", suReadOnlyControl, 1, 5, 0, VK_BACK, None, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"Backspace on a read-only dataset", suReadOnlyDataset, 1, 5, 0, VK_BACK, None, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"Backspace on a read-only column", suReadOnlyColumn, 1, 5, 0, VK_BACK, None, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    // Shift+Insert and Ctrl+V paste
    {"Shift+Insert in edit state", suEdit, 1, 5, 0, VK_INSERT, Shift, u"alphaXY", u"XY", dssEdit,
     u"alphaXY"},
    {"Shift+Insert on a browsed row starts the edit", suBrowse, 1, 0, 0, VK_INSERT, Shift,
     u"XYalpha", u"XY", dssEdit, u"XYalpha"},
    {"Shift+Insert on a read-only control", suReadOnlyControl, 1, 0, 0, VK_INSERT, Shift, u"alpha",
     u"XY", dssBrowse, u"alpha"},
    {"Shift+Insert on a read-only dataset", suReadOnlyDataset, 1, 0, 0, VK_INSERT, Shift, u"alpha",
     u"XY", dssBrowse, u"alpha"},
    {"Shift+Insert on a read-only column", suReadOnlyColumn, 1, 0, 0, VK_INSERT, Shift, u"alpha",
     u"XY", dssBrowse, u"alpha"},
    {"Shift+Insert past the size limit", suEdit, 2, 10, 0, VK_INSERT, Shift, u"abcdefghij", u"XY",
     dssEdit, u"abcdefghij"},
    {"Shift+Insert over a selection at the size limit", suEdit, 2, 8, 2, VK_INSERT, Shift,
     u"abcdefghXY", u"XY", dssEdit, u"abcdefghXY"},
    {"Ctrl+V in edit state", suEdit, 1, 0, 0, 'V', Ctrl, u"XYalpha", u"XY", dssEdit, u"XYalpha"},
    {"Ctrl+V on a browsed row starts the edit", suBrowse, 1, 5, 0, 'V', Ctrl, u"alphaXY", u"XY",
     dssEdit, u"alphaXY"},
    {"Ctrl+V on a read-only control", suReadOnlyControl, 1, 0, 0, 'V', Ctrl, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"Ctrl+V on a read-only dataset", suReadOnlyDataset, 1, 0, 0, 'V', Ctrl, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"Ctrl+V past the size limit", suEdit, 2, 10, 0, 'V', Ctrl, u"abcdefghij", u"XY", dssEdit,
     u"abcdefghij"},
    // Ctrl+X and Shift+Delete cut
    {"Ctrl+X in edit state", suEdit, 1, 0, 2, 'X', Ctrl, u"pha", u"al", dssEdit, u"pha"},
    {"Ctrl+X on a browsed row starts the edit", suBrowse, 1, 3, 2, 'X', Ctrl, u"alp", u"ha",
     dssEdit, u"alp"},
    {"Ctrl+X on a read-only control", suReadOnlyControl, 1, 0, 2, 'X', Ctrl, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"Ctrl+X on a read-only dataset", suReadOnlyDataset, 1, 0, 2, 'X', Ctrl, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"Shift+Delete in edit state", suEdit, 1, 0, 2, VK_DELETE, Shift, u"pha", u"al", dssEdit,
     u"pha"},
    {"Shift+Delete on a browsed row starts the edit", suBrowse, 1, 3, 2, VK_DELETE, Shift, u"alp",
     u"ha", dssEdit, u"alp"},
    {"Shift+Delete on a read-only dataset", suReadOnlyDataset, 1, 0, 2, VK_DELETE, Shift, u"alpha",
     u"XY", dssBrowse, u"alpha"},
    {"Shift+Delete on a read-only column", suReadOnlyColumn, 1, 0, 2, VK_DELETE, Shift, u"alpha",
     u"XY", dssBrowse, u"alpha"},
    // Ctrl+Insert copies
    {"Ctrl+Insert on a browsed row copies, no edit", suBrowse, 1, 0, 2, VK_INSERT, Ctrl, u"alpha",
     u"al", dssBrowse, u"alpha"},
    {"Ctrl+Insert on a read-only dataset copies", suReadOnlyDataset, 1, 1, 3, VK_INSERT, Ctrl,
     u"alpha", u"lph", dssBrowse, u"alpha"},
    // Typed characters
    {"a letter in edit state", suEdit, 1, 5, 0, 'Q', None, u"alphaq", u"XY", dssEdit, u"alphaq"},
    {"a letter replaces the selection", suEdit, 1, 0, 5, 'Q', None, u"q", u"XY", dssEdit, u"q"},
    {"a letter on a browsed row starts the edit", suBrowse, 1, 0, 0, 'Q', None, u"qalpha", u"XY",
     dssEdit, u"qalpha"},
    {"a letter on a read-only control", suReadOnlyControl, 1, 0, 0, 'Q', None, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"a letter on a read-only dataset", suReadOnlyDataset, 1, 0, 0, 'Q', None, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"a letter on a read-only column", suReadOnlyColumn, 1, 0, 0, 'Q', None, u"alpha", u"XY",
     dssBrowse, u"alpha"},
    {"a letter past the size limit", suEdit, 2, 10, 0, 'Q', None, u"abcdefghij", u"XY", dssEdit,
     u"abcdefghij"},
    {"a letter over the last character at the size limit", suEdit, 2, 9, 1, 'Q', None,
     u"abcdefghiq", u"XY", dssEdit, u"abcdefghiq"},
};

}  // namespace

TEST_F(EditKeysDbTest, EditingKeysAsATable) {
  for (TKind Kind : {kEdit, kMemo, kCombo, kGridCell}) {
    for (const TKeyRow& R : KeyRows) {
      SCOPED_TRACE(std::string(KindNames[Kind]) + ": " + R.Name);
      Prepare(R.Setup, R.Row);
      TEditControl* E = Make(Kind, R.Setup == suReadOnlyControl);
      if (Kind == kGridCell && R.Setup == suReadOnlyControl) {
        // A read-only grid opens no editor; its own keys leave the row alone.
        EXPECT_TRUE(!E || !E->Visible());
        F->SimulateKey(R.Key, R.Shift);
        EXPECT_EQ(Q->State(), R.State);
        EXPECT_EQ(Q->FieldByName(u"ID")->GetAsInteger(), R.Row);
        Other->SetFocus();
        EXPECT_EQ(Name()->AsString(), String(R.Written));
        CleanUp();
        continue;
      }
      ASSERT_NE(E, nullptr);
      ASSERT_TRUE(E->Focused());
      E->SetSelStart(R.SelStart);
      E->SetSelLength(R.SelLength);
      F->SimulateKey(R.Key, R.Shift);
      EXPECT_EQ(E->Text(), String(R.Shown));
      EXPECT_EQ(Clipboard()->AsText(), String(R.Clip));
      EXPECT_EQ(Q->State(), R.State);
      Other->SetFocus();
      EXPECT_EQ(Name()->AsString(), String(R.Written));
      CleanUp();
    }
  }
}

namespace {
class TKeyEdit : public TDA_Edit {
public:
  using TDA_Edit::KeyPress;
  using TDA_Edit::TDA_Edit;
};
class TKeyCombo : public TDA_ComboBox {
public:
  using TDA_ComboBox::KeyDown;
  using TDA_ComboBox::TDA_ComboBox;
};
}  // namespace

// An edit with a button keeps Enter to itself: the character comes back as 0 and clicks nothing
// (Ctrl+Enter is the button's key); without a button Enter goes on as typed.
TEST_F(EditKeysDbTest, AButtonEditSwallowsEnterAndOnlyCtrlEnterClicks) {
  auto* E = Bind(new TKeyEdit(F));
  int Clicks = 0;
  E->SetOnButtonClick([&](TObject*) { ++Clicks; });
  E->SetFocus();
  for (TDA_EditButtonStyle Style : {ebsEllipsis, ebsDropDown, ebsNone}) {
    SCOPED_TRACE(static_cast<int>(Style));
    E->SetButtonStyle(Style);
    Clicks = 0;
    Char Key = u'\r';
    E->KeyPress(Key);
    EXPECT_EQ(Key, Style == ebsNone ? Char(u'\r') : Char(0));
    F->SimulateKey(VK_RETURN);
    EXPECT_EQ(Clicks, 0);
    F->SimulateKey(VK_RETURN, {ssCtrl});
    EXPECT_EQ(Clicks, Style == ebsNone ? 0 : 1);
    EXPECT_EQ(E->Text(), u"alpha");
  }
  EXPECT_EQ(Q->State(), dssBrowse);
  CleanUp();
}

// The text typed into a button edit reaches the column before the button's handler runs, by
// Ctrl+Enter and by mouse: a picker opened from the button starts from what was typed, and the
// value it writes into the column is what the edit shows and what stays once the edit is left.
TEST_F(EditKeysDbTest, TheTypedTextReachesTheColumnBeforeTheButtonHandler) {
  auto* E = Bind(new TKeyEdit(F));
  E->SetButtonStyle(ebsEllipsis);
  E->SetAlwaysShowButton(true);
  String Seen;
  E->SetOnButtonClick([&](TObject*) {
    Seen = Name()->AsString();
    Name()->SetAsString(u"picked");
  });
  for (const bool ByMouse : {false, true}) {
    SCOPED_TRACE(ByMouse ? "by mouse" : "by Ctrl+Enter");
    E->SetFocus();
    E->SetSelStart(0);
    E->SetSelLength(static_cast<Integer>(E->Text().size()));
    F->SimulateKey('Q');
    F->SimulateKey('R');
    ASSERT_EQ(E->Text(), u"qr");
    Seen.clear();
    if (ByMouse) {
      const Integer BX = E->ClientWidth() - 5, BY = 5;
      F->SimulateMouseDown(E, BX, BY);
      F->SimulateMouseUp(E, BX, BY);
    } else {
      F->SimulateKey(VK_RETURN, {ssCtrl});
    }
    EXPECT_EQ(Seen, u"qr");
    EXPECT_EQ(E->Text(), u"picked");
    Other->SetFocus();
    EXPECT_EQ(Name()->AsString(), u"picked");
    Q->Cancel();
    EXPECT_EQ(Name()->AsString(), u"alpha");
  }
  CleanUp();
}

// Up and Down in the combo box on a row that cannot change are taken back in KeyDown itself (key
// 0), so nothing after it moves the selection; on a row that can change they pass on.
TEST_F(EditKeysDbTest, ComboUpDownOnARowThatCannotChangeAreTakenBack) {
  for (const bool Writable : {false, true}) {
    SCOPED_TRACE(Writable ? "a row that can change" : "a read-only dataset");
    Prepare(Writable ? suBrowse : suReadOnlyDataset, 1);
    auto* C = Bind(new TKeyCombo(F));
    C->Items()->SetText(u"alpha\r\nbeta\r\n");
    C->SetFocus();
    for (Word K : {VK_DOWN, VK_UP}) {
      Word Key = K;
      C->KeyDown(Key, {});
      EXPECT_EQ(Key, Writable ? K : Word(0));
    }
    EXPECT_EQ(Q->State(), Writable ? dssEdit : dssBrowse);
    CleanUp();
  }
}
