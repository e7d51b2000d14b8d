// Column captions, the data-aware memo and its editor dialog on an embedded database, offscreen:
// the mandatory-column rule as a table, a label's caption and bold face from the column behind
// its control; the memo's deferred loading of a text blob, its keys and its write-back; the
// dialog's modal results as key scripts and its refusal to close on a value the row refuses.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "DAD_MemoEdit.h"
#include "DA_Database.h"
#include "DA_Edit.h"
#include "DA_Label.h"
#include "DA_Memo.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "EmbeddedDatabase.h"
#include "query_source_fixture.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace {

std::string Script() {
  return "CREATE TABLE NOTE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) NOT NULL,"
         " QTY INTEGER NOT NULL, FLAG CHAR(1) NOT NULL, REMARK VARCHAR(30),"
         " BODY BLOB SUB_TYPE TEXT);"
         "INSERT INTO NOTE VALUES (1, 'alpha', 1, 'Y', 'r', 'first line' || ASCII_CHAR(13) ||"
         " ASCII_CHAR(10) || 'second line');"
         "INSERT INTO NOTE VALUES (2, 'beta', 2, 'N', NULL, NULL);"
         "INSERT INTO NOTE VALUES (3, 'gamma', 3, 'Y', NULL, 'third body');";
}

class MemoLabelsDbTest : public ControlFormTest {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    MakeQuerySource(u"SELECT ID, NAME, QTY, FLAG, REMARK, BODY FROM NOTE ORDER BY ID");
    Q->ColumnAttributes()->Add(u"FLAG=BOOLEAN='Y,N'");
    Q->Prepare();
    Q->Open();
    MakeControlForm(400, 300, 300, 260);
    Application->SetOnException([this](TObject*, Exception* E) { Errors.push_back(E ? E->Message() : String()); });
  }
  void TearDown() override {
    Application->SetOnException(nullptr);
    ControlFormTest::TearDown();
  }
  TDA_Memo* AddMemo(const Char* Field, bool AutoDisplay) {
    auto* M = new TDA_Memo(F);
    M->SetParent(F);
    M->SetBounds(10, 10, 250, 120);
    M->SetAutoDisplay(AutoDisplay);
    M->SetDataField(Field);
    M->SetDataSource(Source);
    return M;
  }
  void Type(TCustomForm* Form, const String& Text) {
    for (Char C : Text) {
      if (C >= u'a' && C <= u'z')
        Form->SimulateKey(static_cast<Word>(C - 32));
      else if (C >= u'0' && C <= u'9')
        Form->SimulateKey(C);
      else
        Form->HandleCommittedText(String(1, C));
    }
  }
  TDA_Column* Col(const Char* Name) { return Q->FieldByName(Name); }
  void GoTo(Integer Id) {
    Q->First();
    while (Col(u"ID")->AsInteger() != Id && !Q->Eof()) Q->Next();
  }

  std::vector<String> Errors;
};

// ---------------------------------------------------------------------------------------------
// Labels

TEST_F(MemoLabelsDbTest, MandatoryColumnsAsATable) {
  TDA_StringList* DatasetDefaults = Q->DefaultValues();
  TDA_StringList* ConnectionDefaults = Db->ColumnSetting(TDA_Connection::csDefaultValues);
  struct Case {
    const char* Name;
    const Char* Field;
    TDA_DatasetState State;
    const Char* DatasetDefault;     // nullptr: none
    const Char* ConnectionDefault;  // nullptr: none
    bool IgnoreZero;
    bool Mandatory;
  };
  const Case Cases[] = {
      {"browsing: nothing is mandatory", u"NAME", dssBrowse, nullptr, nullptr, true, false},
      {"editing a required column", u"NAME", dssEdit, nullptr, nullptr, true, true},
      {"inserting a required column", u"NAME", dssInsert, nullptr, nullptr, true, true},
      {"a nullable column", u"REMARK", dssEdit, nullptr, nullptr, true, false},
      {"the dataset's default fills it", u"NAME", dssEdit, u"x", nullptr, true, false},
      {"the connection's default fills it", u"NAME", dssEdit, nullptr, u"x", true, false},
      {"a zero default fills no number", u"QTY", dssEdit, u"0", nullptr, true, true},
      {"unless zero defaults count", u"QTY", dssEdit, u"0", nullptr, false, false},
      {"a zero default fills a boolean", u"FLAG", dssEdit, u"0", nullptr, true, false},
      {"another default fills a number", u"QTY", dssEdit, u"5", nullptr, true, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    DatasetDefaults->Clear();
    ConnectionDefaults->Clear();
    TDA_Column* Column = Col(C.Field);
    if (C.DatasetDefault) DatasetDefaults->Add(Column->FullFieldName() + u"=" + C.DatasetDefault);
    if (C.ConnectionDefault)
      ConnectionDefaults->Add(Column->FullFieldName() + u"=" + C.ConnectionDefault);
    Q->SetState(C.State);
    EXPECT_EQ(IsDAColumnMandatory(Column, C.IgnoreZero), C.Mandatory);
    Q->SetState(dssBrowse);
  }
  DatasetDefaults->Clear();
  ConnectionDefaults->Clear();
  // A column the program made read-only is not the user's to fill.
  Col(u"NAME")->SetReadOnly(true);
  Q->SetState(dssEdit);
  EXPECT_FALSE(IsDAColumnMandatory(Col(u"NAME"), true));
  Col(u"NAME")->SetReadOnly(false);
  EXPECT_TRUE(IsDAColumnMandatory(Col(u"NAME"), true));
  Q->SetState(dssBrowse);
  EXPECT_FALSE(IsDAColumnMandatory(nullptr, true));
}

// The label shows its control's column caption (the shorter grid caption when a fixed label is
// too narrow), bold while the column must be filled in; a control that is not data-aware gives
// no caption at run time.
TEST_F(MemoLabelsDbTest, LabelTakesTheColumnsCaption) {
  auto* E = new TDA_Edit(F);
  E->SetParent(F);
  E->SetDataField(u"NAME");
  E->SetDataSource(Source);
  String Name;
  EXPECT_EQ(GetDAControlColumn(E, Name), Col(u"NAME"));
  EXPECT_EQ(Name, u"NAME");
  Col(u"NAME")->SetDisplayLabel(u"Customer name");
  Col(u"NAME")->SetGridDisplayLabel(u"Cust.");
  auto* L = new TDA_Label(F);
  L->SetParent(F);
  L->SetFocusControl(E);
  auto Shown = [&](bool& Bold) {
    String Text = L->Caption();
    TFont Font;
    L->DoGetLabel(Text, &Font);
    Bold = Font.Style().Contains(fsBold);
    return Text;
  };
  bool Bold = true;
  EXPECT_EQ(Shown(Bold), u"Customer name");
  EXPECT_FALSE(Bold);
  EXPECT_TRUE(L->CaptionInitialised());
  Q->SetState(dssEdit);
  Shown(Bold);
  EXPECT_TRUE(Bold);
  L->SetUseZOZBold(false);
  Shown(Bold);
  EXPECT_FALSE(Bold);
  Q->SetState(dssBrowse);
  L->SetAutoSize(false);
  L->SetWidth(10);
  EXPECT_EQ(Shown(Bold), u"Cust.");
  // The caption of its own when the column's is not wanted.
  L->SetUseZOZLabel(false);
  L->SetCaption(u"Own");
  EXPECT_EQ(Shown(Bold), u"Own");
  L->SetUseZOZLabel(true);
  L->SetFocusControl(Other);
  EXPECT_EQ(Shown(Bold), u"");
  EXPECT_FALSE(L->CaptionInitialised());

  // The memo's automatic label: the same caption above the memo, bold only with the option.
  auto* M = AddMemo(u"NAME", true);
  TDA_AutoLabel* A = M->AutoLabel();
  A->SetKind(albTop);
  L = A->theLabel();
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->FocusControl(), M);
  EXPECT_EQ(L->Top() + L->Height() + A->Spacing(), M->Top());
  Q->SetState(dssEdit);
  EXPECT_EQ(Shown(Bold), u"Customer name");
  EXPECT_FALSE(Bold);
  A->SetOptions({albBoldIfRequired});
  Shown(Bold);
  EXPECT_TRUE(Bold);
  Q->SetState(dssBrowse);
  Shown(Bold);
  EXPECT_FALSE(Bold);
}

// ---------------------------------------------------------------------------------------------
// Memo

// Without AutoDisplay a blob not yet read shows the short text and ignores keys in browse state;
// a double click reads it; a NULL blob counts as read; AutoDisplay on reads at once.
TEST_F(MemoLabelsDbTest, MemoLoadsABlobOnDemand) {
  auto* M = AddMemo(u"BODY", false);
  ASSERT_FALSE(Col(u"BODY")->GetIsLoaded());
  EXPECT_FALSE(M->MemoLoaded());
  EXPECT_EQ(M->Text(), M->DataLink()->GetFieldText());
  EXPECT_EQ(M->Text().find(u"first line"), String::npos);
  M->SetFocus();
  Type(F, u"ab");
  EXPECT_FALSE(M->MemoLoaded());
  EXPECT_EQ(M->Text().find(u"ab"), String::npos);
  M->Perform(WM_LBUTTONDBLCLK);
  EXPECT_TRUE(M->MemoLoaded());
  EXPECT_EQ(M->Text(), u"first line\r\nsecond line");
  EXPECT_FALSE(M->Modified());
  GoTo(2);
  EXPECT_TRUE(M->MemoLoaded());
  EXPECT_EQ(M->Text(), u"");
  GoTo(3);
  EXPECT_FALSE(M->MemoLoaded());
  M->SetAutoDisplay(true);
  EXPECT_TRUE(M->MemoLoaded());
  EXPECT_EQ(M->Text(), u"third body");
  // A column that is no blob is shown whole at once.
  auto* N = AddMemo(u"NAME", false);
  EXPECT_TRUE(N->MemoLoaded());
  EXPECT_EQ(N->Text(), u"gamma");
  // A blob the dataset has read already is shown whole at once, without AutoDisplay too.
  GoTo(1);
  EXPECT_EQ(Col(u"BODY")->GetAsString(), u"first line\r\nsecond line");
  ASSERT_TRUE(Col(u"BODY")->GetIsLoaded());
  auto* Read = AddMemo(u"BODY", false);
  EXPECT_TRUE(Read->MemoLoaded());
  EXPECT_EQ(Read->Text(), u"first line\r\nsecond line");
}

// In edit state the first key reads the blob and then counts; Esc puts the column's text back
// without touching the column; leaving writes the lines into the blob; with AllowCRLF off Enter
// adds no line break.
TEST_F(MemoLabelsDbTest, MemoEditsAndWritesTheBlob) {
  GoTo(3);
  auto* M = AddMemo(u"BODY", false);
  ASSERT_FALSE(M->MemoLoaded());
  Q->SetState(dssEdit);
  M->SetFocus();
  M->SetSelStart(0);
  Type(F, u"x");
  EXPECT_TRUE(M->MemoLoaded());
  EXPECT_EQ(M->Text().size(), String(u"third body").size() + 1);
  EXPECT_NE(M->Text().find(u"third body"), String::npos);
  F->SimulateKey(VK_ESCAPE);
  EXPECT_EQ(M->Text(), u"third body");
  EXPECT_EQ(Col(u"BODY")->AsString(), u"third body");
  M->SetAllowCRLF(false);
  M->SelectAll();
  Type(F, u"new");
  F->SimulateKey(VK_RETURN);
  EXPECT_EQ(M->Text(), u"new");
  M->SetAllowCRLF(true);
  F->SimulateKey(VK_RETURN);
  Type(F, u"two");
  EXPECT_EQ(M->Text(), u"new\r\ntwo");
  Other->SetFocus();
  EXPECT_EQ(Col(u"BODY")->AsString(), u"new\r\ntwo");
  EXPECT_FALSE(M->DataLink()->ControlIsModified());
  // A memo on a number column takes only what the column accepts.
  auto* N = AddMemo(u"QTY", true);
  N->SetFocus();
  N->SelectAll();
  Type(F, u"4a2");
  EXPECT_EQ(N->Text(), u"42");
  Other->SetFocus();
  EXPECT_EQ(Col(u"QTY")->AsString(), u"42");
}

// ---------------------------------------------------------------------------------------------
// Memo editor dialog

struct TKey {
  Word Key;
  TShiftState Shift;
};

// Runs Script on the dialog once its modal loop runs; the dialog frees itself when it closes.
TModalResult RunDialog(TdlgDAMemoEdit* D, std::function<void(TdlgDAMemoEdit*)> Script) {
  QTimer::singleShot(0, [D, Script] { Script(D); });
  TModalResult R = D->ShowModal();
  Application->ProcessMessages();
  return R;
}

TEST_F(MemoLabelsDbTest, DialogWordWrapSwitch) {
  auto* D = new TdlgDAMemoEdit(F);
  EXPECT_EQ(D->Caption(), u"Dialog");
  EXPECT_EQ(D->btMemoEditOK->Caption(), u"OK");
  EXPECT_EQ(D->cbWordWrap->Caption(), u"Word Wrap");
  EXPECT_FALSE(D->TabExits());
  EXPECT_TRUE(D->cbWordWrap->Checked());
  EXPECT_TRUE(D->meMemo->WordWrap());
  EXPECT_EQ(D->meMemo->ScrollBars(), ssVertical);
  D->cbWordWrap->SetChecked(false);
  D->cbWordWrapClick(D->cbWordWrap);
  EXPECT_FALSE(D->meMemo->WordWrap());
  EXPECT_EQ(D->meMemo->ScrollBars(), ssBoth);
  delete D;
}

// Each script: the keys pressed in the memo and the modal result after each key.
TEST_F(MemoLabelsDbTest, DialogModalResultsAsKeyScripts) {
  struct Case {
    const char* Name;
    bool TabExits;
    std::vector<TKey> Keys;
    std::vector<TModalResult> After;
    TModalResult Result;
    bool TabMovesFocus = false;
  };
  const Case Cases[] = {
      {"Esc in an unchanged memo", false, {{VK_ESCAPE, {}}}, {mrCancel}, mrCancel},
      {"Tab exits forwards", true, {{VK_TAB, {}}}, {mrYes}, mrYes},
      {"Shift+Tab exits backwards", true, {{VK_TAB, {ssShift}}}, {mrNo}, mrNo},
      {"Ctrl+Tab does not close", true, {{VK_TAB, {ssCtrl}}, {VK_ESCAPE, {}}}, {mrNone, mrCancel},
       mrCancel},
      {"Tab without TabExits moves on", false, {{VK_TAB, {}}, {VK_ESCAPE, {}}},
       {mrNone, mrCancel}, mrCancel, true},
      // The first Esc after typing puts the text back; the next one closes.
      {"a changed memo keeps the first Esc", false,
       {{u'Q', {}}, {VK_ESCAPE, {}}, {VK_ESCAPE, {}}}, {mrNone, mrNone, mrCancel}, mrCancel},
  };
  GoTo(3);
  Q->SetState(dssEdit);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* D = new TdlgDAMemoEdit(F);
    D->SetTabExits(C.TabExits);
    D->meMemo->SetDataField(u"BODY");
    D->meMemo->SetDataSource(Source);
    std::vector<TModalResult> After;
    bool TabLeftTheMemo = false;
    TModalResult R = RunDialog(D, [&](TdlgDAMemoEdit* Dlg) {
      Dlg->meMemo->SetFocus();
      for (const TKey& K : C.Keys) {
        Dlg->SimulateKey(K.Key, K.Shift);
        After.push_back(Dlg->ModalResult());
        if (K.Key == VK_TAB && !C.TabExits) TabLeftTheMemo = !Dlg->meMemo->Focused();
      }
      if (Dlg->ModalResult() == mrNone) Dlg->SetModalResult(mrAbort);
    });
    EXPECT_EQ(After, C.After);
    EXPECT_EQ(R, C.Result);
    EXPECT_EQ(TabLeftTheMemo, C.TabMovesFocus);
    EXPECT_EQ(Col(u"BODY")->AsString(), u"third body");
  }
  EXPECT_TRUE(Errors.empty());
}

// Closing writes the memo's edit into the row first, however the dialog closes; a value the row
// refuses keeps the dialog open with the error shown, and a good one then closes it.
TEST_F(MemoLabelsDbTest, DialogWritesOnCloseAndVetoesARefusedValue) {
  GoTo(3);
  Q->SetState(dssEdit);
  auto* D = new TdlgDAMemoEdit(F);
  D->meMemo->SetDataField(u"BODY");
  D->meMemo->SetDataSource(Source);
  TModalResult R = RunDialog(D, [&](TdlgDAMemoEdit* Dlg) {
    Dlg->meMemo->SetFocus();
    Dlg->meMemo->SelectAll();
    Type(Dlg, u"okay");
    Dlg->btMemoEditOK->Click();
  });
  EXPECT_EQ(R, mrOk);
  EXPECT_EQ(Col(u"BODY")->AsString(), u"okay");

  auto* V = new TdlgDAMemoEdit(F);
  V->SetTabExits(true);
  V->meMemo->SetDataField(u"QTY");
  V->meMemo->SetDataSource(Source);
  bool StayedOpen = false;
  std::vector<TModalResult> After;
  R = RunDialog(V, [&](TdlgDAMemoEdit* Dlg) {
    Dlg->meMemo->SetFocus();
    Dlg->meMemo->SelectAll();
    Type(Dlg, u"99999999999");
    Dlg->SimulateKey(VK_TAB);
    // The loop asks to close after this step; the next step sees the outcome.
    QTimer::singleShot(0, [&, Dlg] {
      StayedOpen = Dlg->Visible();
      After.push_back(Dlg->ModalResult());
      Dlg->meMemo->SetFocus();
      Dlg->meMemo->SelectAll();
      Type(Dlg, u"7");
      Dlg->SimulateKey(VK_TAB);
    });
  });
  EXPECT_TRUE(StayedOpen);
  EXPECT_EQ(After, std::vector<TModalResult>{mrNone});
  // Shown when the memo was left and again when the dialog was asked to close.
  EXPECT_FALSE(Errors.empty());
  EXPECT_EQ(R, mrYes);
  EXPECT_EQ(Col(u"QTY")->AsString(), u"7");
}

}  // namespace
