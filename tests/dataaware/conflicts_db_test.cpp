// The user-interface services against a live server, offscreen: a post that meets a row another
// attachment changed asks the update-conflict question (read-committed: the row is not found
// and the report shows the three values; snapshot: the server's update conflict, with Retry),
// and a server error raised by a post after a data-aware edit wrote its text reaches the error
// dialog through the application's exception event.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "DAD_Error.h"
#include "DA_Database.h"
#include "DA_Dataset.h"
#include "DA_Edit.h"
#include "DA_Query.h"
#include "DA_Transaction.h"
#include "DA_VCL.h"
#include "EmbeddedDatabase.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "StringLists.h"

namespace {

std::string Script() {
  return "CREATE TABLE CONF (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20),"
         " QTY INTEGER CHECK (QTY >= 0));"
         "INSERT INTO CONF VALUES (1, 'alpha', 10);"
         "INSERT INTO CONF VALUES (2, 'beta', 20);"
         "INSERT INTO CONF VALUES (3, 'gamma', 30);";
}

// Runs Action on the modal form once its loop runs.
void OnModal(std::function<void(TCustomForm*)> Action) {
  QTimer::singleShot(0, [Action] { Action(Screen->ActiveForm()); });
}

// What a message box showed: its text and its buttons' captions.
struct TAsked {
  String Text;
  std::vector<String> Buttons;
};

TAsked Read(TCustomForm* F) {
  TAsked A;
  for (Integer I = 0; I < F->ComponentCount(); ++I) {
    if (auto* L = dynamic_cast<TLabel*>(F->Components(I))) A.Text = L->Caption();
    if (auto* B = dynamic_cast<TButton*>(F->Components(I))) A.Buttons.push_back(B->Caption());
  }
  return A;
}

void Press(TCustomForm* F, const String& Caption) {
  for (Integer I = 0; I < F->ComponentCount(); ++I)
    if (auto* B = dynamic_cast<TButton*>(F->Components(I)); B && B->Caption() == Caption) {
      F->SimulateClick(B);
      return;
    }
  ADD_FAILURE() << "no button " << StringToUtf8(Caption);
  F->SetModalResult(mrCancel);
}

const String CRLF = u"\r\n";

bool Has(const String& Text, const String& Part) { return Text.find(Part) != String::npos; }

class ConflictsDbTest : public testsupport::EmbeddedSessionTest {
public:
  static void SetUpTestSuite() { CreateDatabase({.Script = Script()}); }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Application->Initialize();
    Db = NewConnection({.CharSet = u"", .Connect = true});
    Tr = NewTransaction(Db, /*LockWait=*/false);
  }
  void TearDown() override {
    if (Tr->Started()) Tr->Rollback();
    EmbeddedSessionTest::TearDown();
  }
  TDA_Query* Live(Integer Id) {
    auto* D = new TDA_Query(Session);
    D->SetConnection(Db);
    D->SetTransaction(Tr);
    D->SetSQLText(u"SELECT ID, NAME, QTY FROM CONF WHERE ID = " + IntToStr(Id));
    D->SetRequestLive(true);
    D->KeyLinks()->SetText(u"ID");
    return D;
  }

  TDA_Database* Db = nullptr;
  TDA_Transaction* Tr = nullptr;
};

}  // namespace

// The other attachment (the fixture's own) changes the row's name and commits while this one
// edits it; the post asks the question through the dataset's update-error event. Read-committed
// finds no row with the old values: a conflict, the key and the name's three values, OK and
// Ignore. A snapshot transaction meets the server's update conflict: a lock violation, without a
// report, with Retry. OK stops the post (a silent abort) and keeps the pending value.
TEST_F(ConflictsDbTest, APostOverAnotherAttachmentsChangeAsksTheQuestion) {
  ASSERT_EQ(DA_ApplicationHandler, VCL_ApplicationHandler);
  struct TCase {
    TDA_Isolation Isolation;
    Integer Id;
    const char* Headline;
    std::vector<String> Buttons;
    bool Report;
  };
  for (const TCase& C :
       {TCase{tiCommitted, 1, "A conflict occurred while updating record:", {u"OK", u"&Ignore"},
              true},
        TCase{tiConcurrency, 2, "A lock violation occurred while updating record:",
              {u"OK", u"&Retry"}, false}}) {
    SCOPED_TRACE(C.Headline);
    Tr->SetIsolation(C.Isolation);
    TDA_Query* D = Live(C.Id);
    D->SetUpdateModeEdit(umAllWhereAll);
    int Raised = 0;
    D->SetOnUpdateError(
        [&](TDA_Dataset* Ds, Exception& E, TDA_UpdateKind Kind, TDA_UpdateAction& Action) {
          ++Raised;
          Ds->DefaultUpdateError(E, Kind, Action, true, true);
        });
    D->Open();
    const String Old = D->FieldByName(u"NAME")->AsString();
    D->Edit();
    D->FieldByName(u"NAME")->SetAsString(u"mine");
    Exec("UPDATE CONF SET NAME = 'theirs' WHERE ID = " + std::to_string(C.Id));
    Commit();
    TAsked Asked;
    OnModal([&](TCustomForm* F) {
      Asked = Read(F);
      Press(F, u"OK");
    });
    EXPECT_THROW(D->Post(), EAbort);
    EXPECT_EQ(Raised, 1);
    EXPECT_EQ(Asked.Buttons, C.Buttons);
    EXPECT_TRUE(Has(Asked.Text, Utf8ToString(C.Headline))) << StringToUtf8(Asked.Text);
    EXPECT_TRUE(Has(Asked.Text, u"ID: " + IntToStr(C.Id))) << StringToUtf8(Asked.Text);
    const String Values = u"NAME was changed by another user:" + CRLF + CRLF +
                          u"   Original Value: " + Old + CRLF +
                          u"   Current Value: theirs" + CRLF +
                          u"   Pending Change: mine";
    EXPECT_EQ(Has(Asked.Text, Values), C.Report) << StringToUtf8(Asked.Text);
    // The quantity nobody changed is not reported.
    EXPECT_FALSE(Has(Asked.Text, u"QTY was changed")) << StringToUtf8(Asked.Text);
    EXPECT_EQ(D->State(), dssEdit);
    EXPECT_EQ(D->FieldByName(u"NAME")->AsString(), u"mine");
    D->Cancel();
    Tr->Rollback();
    delete D;
  }
}

// The user types a negative quantity into a data-aware edit and presses Save: leaving the edit
// writes the text into the column, the click posts, and the server's CHECK refusal reaches the
// application's exception event, which shows the error dialog with the server's message and SQL
// message lines; the row stays in edit state with the typed value.
TEST_F(ConflictsDbTest, AServerErrorOfAControlsWriteReachesTheErrorDialog) {
  ASSERT_EQ(DA_ApplicationHandler, VCL_ApplicationHandler);
  TDA_Query* D = Live(3);
  D->Open();
  auto* Source = new TDA_DataSource(Session);
  Source->SetDataset(D);
  TForm F(nullptr);
  F.SetClientSize(300, 120);
  auto* E = new TDA_Edit(&F);
  E->SetParent(&F);
  E->SetBounds(10, 10, 120, E->Height());
  E->SetDataField(u"QTY");
  E->SetDataSource(Source);
  auto* Save = new TButton(&F);
  Save->SetParent(&F);
  Save->SetBounds(10, 60, 75, 25);
  Save->SetOnClick([D](TObject*) { D->Post(); });
  F.Show();
  E->SetFocus();
  E->SelectAll();
  F.HandleCommittedText(u"-5");  // the first accepted keystroke starts the row's edit
  EXPECT_EQ(D->State(), dssEdit);
  std::vector<String> Lines;
  String SqlMsg, Sql;
  bool ErrorDialog = false;
  OnModal([&](TCustomForm* M) {
    if (auto* Dlg = dynamic_cast<TdlgError*>(M)) {
      ErrorDialog = true;
      for (Integer I = 0; I < Dlg->meError->Lines()->Count(); ++I)
        Lines.push_back(Dlg->meError->Lines()->Strings(I));
      SqlMsg = Dlg->meSQLMsg->Text();
      Sql = Dlg->meSQL->Text();
      Dlg->SimulateClick(Dlg->OKBtn);
    } else {
      M->SetModalResult(mrCancel);
    }
  });
  F.SimulateClick(Save);
  ASSERT_TRUE(ErrorDialog);
  String All;
  for (const String& L : Lines) All += L + u"\n";
  EXPECT_GE(Lines.size(), 2u) << StringToUtf8(All);
  EXPECT_TRUE(Has(All, u"CHECK")) << StringToUtf8(All);
  // The server's SQL code and message stand on the SQL message page.
  EXPECT_TRUE(Has(SqlMsg, u"-297")) << StringToUtf8(SqlMsg);
  EXPECT_TRUE(Has(SqlMsg, u"CHECK constraint")) << StringToUtf8(SqlMsg);
  // The server's own text names the constraint's table; the SQL page shows the refused write.
  EXPECT_TRUE(Has(All, u"CONF")) << StringToUtf8(All);
  EXPECT_TRUE(Has(Sql, u"UPDATE")) << StringToUtf8(Sql);
  EXPECT_EQ(D->State(), dssEdit);
  EXPECT_EQ(D->FieldByName(u"QTY")->AsString(), u"-5");
  EXPECT_EQ(ScalarInt("SELECT QTY FROM CONF WHERE ID = 3"), 30);
  D->Cancel();
}

// The plain dataset keeps no copy of the server's current row and no key row of its own: the
// question names the row by its key as the field row holds it and claims nothing about what
// the other user did (the row still exists).
TEST_F(ConflictsDbTest, APlainDatasetsQuestionNamesTheRowAndDoesNotCallItDeleted) {
  ASSERT_EQ(DA_ApplicationHandler, VCL_ApplicationHandler);
  Tr->SetIsolation(tiCommitted);
  auto* D = new TDA_Dataset(Session);
  D->SetConnection(Db);
  D->SetTransaction(Tr);
  D->SetSQLText(u"SELECT ID, NAME, QTY FROM CONF WHERE ID = 1");
  D->SetRequestLive(true);
  D->KeyLinks()->SetText(u"ID");
  D->Open();
  D->Edit();
  D->FieldByName(u"NAME")->SetAsString(u"mine");
  TAsked Asked;
  OnModal([&](TCustomForm* F) {
    Asked = Read(F);
    Press(F, u"OK");
  });
  // The row write that found no row, handed to the question as the dataset's update-error
  // event would hand it.
  EDA_Error E(D, u"Record was not located to update");
  TDA_UpdateAction Action = uacFail;
  D->DefaultUpdateError(E, ukiModify, Action, true, true);
  EXPECT_EQ(Action, uacAbort);
  EXPECT_TRUE(Has(Asked.Text, u"A conflict occurred while updating record:"))
      << StringToUtf8(Asked.Text);
  EXPECT_TRUE(Has(Asked.Text, u"ID: 1")) << StringToUtf8(Asked.Text);
  EXPECT_FALSE(Has(Asked.Text, u"deleted by another user")) << StringToUtf8(Asked.Text);
  EXPECT_FALSE(Has(Asked.Text, u"changed by another user")) << StringToUtf8(Asked.Text);
  EXPECT_EQ(D->State(), dssEdit);
  D->Cancel();
  Tr->Rollback();
  delete D;
}
