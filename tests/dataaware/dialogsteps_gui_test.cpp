// The user-interface services' steps that reach other threads and the login dialog as the
// connection fills it, offscreen.
#include <gtest/gtest.h>

#include <QTimer>
#include <thread>
#include <vector>

#include "DAD_Login.h"
#include "DA_Connection.h"
#include "DA_VCL.h"
#include "Forms.h"
#include "Threads.h"

namespace {

void WhenModalRuns(std::function<void(TCustomForm*)> Action) {
  QTimer::singleShot(0, [Action] { Action(Screen->ActiveForm()); });
}

}  // namespace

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
