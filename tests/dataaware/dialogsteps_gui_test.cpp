// The user-interface services' steps that reach other threads and the login dialog as the
// connection fills it, offscreen.
#include <gtest/gtest.h>

#include <QTimer>
#include <thread>
#include <vector>

#include "DAD_Error.h"
#include "DAD_Login.h"
#include "DA_Connection.h"
#include "DA_VCL.h"
#include "Forms.h"
#include "Threads.h"

namespace {

void WhenModalRuns(std::function<void(TCustomForm*)> Action) {
  QTimer::singleShot(0, [Action] { Action(Screen->ActiveForm()); });
}

// A user of the handlers: hears when one it asked for is freed.
class TUserOfHandlers : public TComponent {
  MORVELT_CLASS(TUserOfHandlers, TComponent)
public:
  using TComponent::TComponent;
  std::vector<TComponent*> Gone;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove) Gone.push_back(AComponent);
  }
};

}  // namespace

// The timer and fetch handlers belong to the application handler; the component that asked for
// one hears when it is freed, by itself or with the application handler.
TEST(HandlerSteps, TheUserHearsWhenItsHandlerIsFreed) {
  TUserOfHandlers User(nullptr);
  TDA_TimerHandler* T = nullptr;
  TDA_FetchHandler* F = nullptr;
  {
    TDA_ApplicationHandler_VCL H(nullptr);
    T = H.MakeTimer(&User);
    F = H.MakeFetch(&User);
    EXPECT_EQ(T->Owner(), &H);
    EXPECT_EQ(F->Owner(), &H);
    delete T;
    EXPECT_EQ(User.Gone, std::vector<TComponent*>{T});
  }
  EXPECT_EQ(User.Gone, (std::vector<TComponent*>{T, F}));
}

// The dialog shows what the connection holds: its database, user name, role (among the roles of
// its list) and a help button with the connection's help context.
TEST(LoginDialogSteps, FilledFromTheConnection) {
  TDA_Connection Con(nullptr);
  Con.SetDatabase(u"srv:/data/pks.fdb");
  Con.SetLoginUsername(u"NOVAK");
  Con.SetLoginSQLRole(u"CLERK");
  Con.SetLoginSQLRoleList(u"ADMIN, CLERK");
  Con.SetLoginHelpContext(12);
  TDA_ApplicationHandler_VCL H(nullptr);
  String Database, User, Role;
  bool Help = false;
  Integer Context = 0;
  TWinControl* Focused = nullptr;
  WhenModalRuns([&](TCustomForm* F) {
    auto* D = dynamic_cast<TdlgLogin*>(F);
    ASSERT_NE(D, nullptr);
    Database = D->edDatabase->Text();
    User = D->edUserName->Text();
    Role = D->cbSQLRole->Text();
    Help = D->HelpBtn->Visible();
    Context = D->HelpBtn->HelpContext();
    Focused = D->ActiveControl();
    EXPECT_FALSE(D->DatabaseReadOnly());
    F->SetModalResult(mrOk);
  });
  H.ShowLoginForm(&Con);
  EXPECT_EQ(Database, u"srv:/data/pks.fdb");
  EXPECT_EQ(User, u"NOVAK");
  EXPECT_EQ(Role, u"CLERK");
  EXPECT_TRUE(Help);
  EXPECT_EQ(Context, 12);
  EXPECT_EQ(Con.GetLoginSQLRole(), u"CLERK");
  EXPECT_EQ(Con.GetLoginUsername(), u"NOVAK");
}

// A wake-up asked for on another thread reaches the application window on the GUI thread as
// WM_ENTERIDLE with both parameters 0, so that an idle loop runs the session's passive tasks.
TEST(ServicesWakeUp, FromAnotherThreadReachesTheApplicationWindow) {
  ASSERT_NE(VCL_ApplicationHandler, nullptr);
  struct TSeen {
    WPARAM W;
    LPARAM L;
    bool OnMain;
  };
  std::vector<TSeen> Seen;
  const TWindowHook Hook = [&](TMessage& M) {
    if (M.Msg != WM_ENTERIDLE) return false;
    Seen.push_back({M.WParam, M.LParam, IsMainThread()});
    return true;
  };
  Application->HookMainWindow(Hook);
  std::thread Worker([] { VCL_ApplicationHandler->DoWakeUp(nullptr); });
  Worker.join();
  for (int I = 0; I < 100 && Seen.empty(); ++I) Application->ProcessMessages();
  Application->UnhookMainWindow(Hook);
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0].W, 0u);
  EXPECT_EQ(Seen[0].L, 0);
  EXPECT_TRUE(Seen[0].OnMain);
}

// The first time the user turns to the SQL page the memo takes the focus and shows the caret at
// the error's line with two lines below it; later turns leave the view where the user put it.
TEST(ErrorDialogSteps, TheFirstTurnToTheSqlPageShowsTheErrorLine) {
  String Sql;
  for (int I = 1; I <= 60; ++I) Sql += u"SELECT " + IntToStr(I) + u" FROM RDB$DATABASE\n";
  TdlgError D(nullptr);
  D.InitializeDialog(u"Token unknown - line 40, column 3", u"", Sql);
  Integer Top = -1, VisibleAfter = -1, TopAgain = -1;
  bool Focused = false;
  WhenModalRuns([&](TCustomForm*) {
    D.pcError->SelectNextPage(true);
    ASSERT_EQ(D.pcError->ActivePage(), D.tsSQL);
    Focused = D.meSQL->Focused();
    Top = static_cast<Integer>(D.meSQL->Perform(EM_GETFIRSTVISIBLELINE));
    // The caret's line and the two after it are in view.
    const Integer Rows = D.meSQL->ClientHeight() / D.meSQL->Canvas()->TextHeight(u"Ag");
    VisibleAfter = Top + Rows - 1;
    // The user goes back to the first line.
    D.meSQL->SetSelStart(0);
    D.meSQL->Perform(EM_LINESCROLL, 0, -Top);
    D.pcError->SelectNextPage(true);
    D.pcError->SelectNextPage(true);
    TopAgain = static_cast<Integer>(D.meSQL->Perform(EM_GETFIRSTVISIBLELINE));
    D.SetModalResult(mrOk);
  });
  D.ShowModal();
  EXPECT_TRUE(Focused);
  EXPECT_GT(Top, 0);
  EXPECT_GE(VisibleAfter, 39 + 2);
  EXPECT_LE(Top, 39);
  EXPECT_TRUE(D.Scrolled());
  EXPECT_EQ(TopAgain, 0);
}

// The progress dialog goes with the fetch handler that made it, also while it shows: its query
// frees the handler, and a window left behind would stay on top with nothing to stop.
TEST(FetchHandlerSteps, TheDialogGoesWithItsHandler) {
  TDA_ApplicationHandler_VCL H(nullptr);
  TDA_FetchHandler* F = H.MakeFetch(nullptr);
  F->SetVisible(true);
  TdlgCancelQuery* D = static_cast<TDA_FetchHandler_VCL*>(F)->Dialog();
  ASSERT_NE(D, nullptr);
  ASSERT_TRUE(D->Visible());
  const Integer Forms = Screen->FormCount();
  delete F;
  EXPECT_EQ(Screen->FormCount(), Forms - 1);
  EXPECT_EQ(H.ComponentCount(), 0);
}

// The "Explore Status" button is enabled only while the program's hook is set, and calls it with
// the dialog and the button; the caret label follows keys pressed in the SQL memo.
TEST(ErrorDialogSteps, ExploreStatusHookAndTheCaretLabel) {
  std::vector<std::pair<TdlgError*, TObject*>> Calls;
  DA_OnShowStatus = [&](TdlgError* Dialog, TObject* Sender) { Calls.push_back({Dialog, Sender}); };
  auto Clear = [] { DA_OnShowStatus = nullptr; };
  TdlgError D(nullptr);
  D.InitializeDialog(u"Token unknown - line 2, column 4", u"", u"SELECT *\nFROM T\nWHERE X = 1");
  bool Enabled = false;
  String Before, After;
  WhenModalRuns([&](TCustomForm*) {
    Enabled = D.btExploreStatus->Enabled();
    D.SimulateClick(D.btExploreStatus);
    D.pcError->SelectNextPage(true);
    Before = D.lbCursorPos->Caption();
    D.SimulateKey(VK_DOWN);
    After = D.lbCursorPos->Caption();
    D.SetModalResult(mrOk);
  });
  D.ShowModal();
  Clear();
  EXPECT_TRUE(Enabled);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].first, &D);
  EXPECT_EQ(Calls[0].second, D.btExploreStatus);
  EXPECT_EQ(Before, u"2: 4");
  EXPECT_EQ(After, u"3: 4");
  D.UpdateCursorPos();
  EXPECT_FALSE(D.btExploreStatus->Enabled());
}
