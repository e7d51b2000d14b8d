// The user-interface service interfaces: the colours a handler starts with, the abstract
// services, the fetch handler's fields, and where DefaultHandleException sends an exception.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DA_Handlers.h"

namespace {

// The table is walked in order, so each getter's default is checked only after every earlier
// entry's setter has run. A setter that wrote a later colour's field would therefore fail that
// later entry's default check.
TEST(ApplicationHandlerTest, ColoursStartAtTheDefaultsAndChangeThroughTheSetters) {
  TDA_ApplicationHandler H(nullptr);
  // Pointers to member functions let one loop cover all eleven getter and setter pairs of the
  // handler.
  struct Case {
    TColor (TDA_ApplicationHandler::*Get)();
    void (TDA_ApplicationHandler::*Set)(TColor);
    TColor Default;
  };
  const Case Cases[] = {
      {&TDA_ApplicationHandler::GetEditingColor, &TDA_ApplicationHandler::SetEditingColor,
       0x00AAFFFF},
      {&TDA_ApplicationHandler::GetInsertingColor, &TDA_ApplicationHandler::SetInsertingColor,
       0x00C0FFC0},
      {&TDA_ApplicationHandler::GetDeletingColor, &TDA_ApplicationHandler::SetDeletingColor,
       0x00C8C8FF},
      {&TDA_ApplicationHandler::GetSearchingColor, &TDA_ApplicationHandler::SetSearchingColor,
       0x00F0F0C8},
      {&TDA_ApplicationHandler::GetReadOnlyColor, &TDA_ApplicationHandler::SetReadOnlyColor,
       0x00C0C0C0},
      {&TDA_ApplicationHandler::GetSelectedColor, &TDA_ApplicationHandler::SetSelectedColor,
       0x00FF0000},
      {&TDA_ApplicationHandler::GetInvalidColor, &TDA_ApplicationHandler::SetInvalidColor,
       0x00000000},
      {&TDA_ApplicationHandler::GetPreparedColor, &TDA_ApplicationHandler::SetPreparedColor,
       0x00808080},
      {&TDA_ApplicationHandler::GetBrowsingColor, &TDA_ApplicationHandler::SetBrowsingColor,
       0x00FFFFFF},
      {&TDA_ApplicationHandler::GetOrderingColor, &TDA_ApplicationHandler::SetOrderingColor,
       0x00FFFFFF},
      {&TDA_ApplicationHandler::GetCurrentRowColor, &TDA_ApplicationHandler::SetCurrentRowColor,
       0x00FFFFFF},
  };
  // The loop sets the values 1 to 11. No default in the table lies in that range (the lowest is
  // 0), so every setter really changes its colour and the second check cannot pass on the default
  // alone.
  TColor Next = 1;
  for (const Case& C : Cases) {
    EXPECT_EQ((H.*C.Get)(), C.Default);
    (H.*C.Set)(Next);
    EXPECT_EQ((H.*C.Get)(), Next);
    ++Next;
  }
}

TEST(ApplicationHandlerTest, TheBaseLeavesTheServicesToTheUserInterfaceLayer) {
  TDA_ApplicationHandler H(nullptr);
  // Each of these services throws EAbstractError in the base class. A user-interface layer has to
  // override them before they can be called.
  EXPECT_THROW(H.GetEXEName(), EAbstractError);
  EXPECT_THROW(H.ShowMessage(u"x"), EAbstractError);
  EXPECT_THROW(H.MakeTimer(nullptr), EAbstractError);
  EXPECT_THROW(H.PromptUser(nullptr, u"?", 1, false), EAbstractError);
  EXPECT_FALSE(H.IsGraphic(nullptr));
  Exception E(u"x");
  // Handled starts as true, so the check after the call proves that the base ShowException clears
  // it rather than leaving it untouched.
  bool Handled = true;
  H.ShowException(nullptr, E, Handled);
  EXPECT_FALSE(Handled);
  // Action starts as uacRetry, and the check after the call shows that the base HandleUpdateError
  // leaves the action the caller chose.
  TDA_UpdateAction Action = uacRetry;
  H.HandleUpdateError(nullptr, E, ukiModify, Action, true, false);
  EXPECT_EQ(Action, uacRetry);
}

// Deleting a handler clears DA_ApplicationHandler only when that handler is the installed one.
// Other is deleted first, and the global still points at Installed afterwards.
TEST(ApplicationHandlerTest, AFreedHandlerIsNoLongerInstalled) {
  auto* Installed = new TDA_ApplicationHandler(nullptr);
  auto* Other = new TDA_ApplicationHandler(nullptr);
  DA_ApplicationHandler = Installed;
  delete Other;
  EXPECT_EQ(DA_ApplicationHandler, Installed);
  delete Installed;
  EXPECT_EQ(DA_ApplicationHandler, nullptr);
}

TEST(FetchHandlerTest, TheSettersStoreTheirFields) {
  TDA_FetchHandler F(nullptr);
  TComponent Dataset(nullptr);
  // A caption with a non-ASCII character checks that the text is stored and returned unchanged.
  F.SetCaption(u"Načítám");
  F.SetVisible(true);
  // 5000000000 does not fit in 32 bits, so the check fails unless RowNum keeps the full 64-bit
  // value.
  F.SetRowNum(5000000000LL);
  F.SetDatasetToAbort(&Dataset);
  EXPECT_EQ(F.Caption(), u"Načítám");
  EXPECT_TRUE(F.Visible());
  EXPECT_EQ(F.RowNum(), 5000000000LL);
  EXPECT_EQ(F.DatasetToAbort(), &Dataset);
  EXPECT_THROW(F.SetWindowStateNormal(), EAbstractError);
}

// ---------------------------------------------------------------------------------------------
class TRecordingHandler : public TDA_ApplicationHandler {
public:
  using TDA_ApplicationHandler::TDA_ApplicationHandler;
  // The "data:" and "show:" prefixes tell the test which of the two overridden paths an exception
  // took.
  std::vector<std::string> Log;
  // ShowException copies this flag into Handled, so a test decides whether the handler accepts the
  // exception.
  bool HandleInShow = false;
  void ShowDataException(const String& M, const String& S, const String& Q) override {
    // The three texts are joined with '|' so one string comparison checks all three and their
    // order.
    Log.push_back("data:" + StringToUtf8(M) + "|" + StringToUtf8(S) + "|" + StringToUtf8(Q));
  }
  void ShowException(TObject*, Exception& E, bool& Handled) override {
    Log.push_back("show:" + StringToUtf8(E.Message()));
    Handled = HandleInShow;
  }
};

class DefaultHandleExceptionTest : public ::testing::Test {
protected:
  // The standard display is redirected into the fixture's Log with a "standard:" prefix, so the
  // test sees when DefaultHandleException falls through to it.
  void SetUp() override {
    DA_ShowExceptionProc = [this](Exception& E) {
      Log.push_back("standard:" + StringToUtf8(E.Message()));
    };
  }
  // Clearing all three globals keeps a handler, hook or display installed by one test from
  // reaching the next.
  void TearDown() override {
    DA_ApplicationHandler = nullptr;
    DA_OnShowException = nullptr;
    DA_ShowExceptionProc = nullptr;
  }
  std::vector<std::string> Log;
};

TEST_F(DefaultHandleExceptionTest, ClientErrorsGoToTheDataExceptionDisplayAndNothingElse) {
  TRecordingHandler H(nullptr);
  DA_ApplicationHandler = &H;
  // The hook is installed only to prove it is bypassed: a client error must not produce a "hook"
  // entry in Log.
  DA_OnShowException = [this](TObject*, Exception&, bool&) { Log.push_back("hook"); };
  TStringList Msg, Codes, SqlMsg, Sql;
  Msg.Add(u"ISC ERROR CODE:1");
  SqlMsg.Add(u"SQL ERROR CODE:-902");
  Sql.Add(u"SELECT 1");
  EDA_ISCError E(nullptr, u"boom", 335544344, nullptr, &Msg, &Codes, -902, &SqlMsg, &Sql);
  TDA_ApplicationHandler::DefaultHandleException(nullptr, E);
  // Each string list arrives as its lines, each followed by CRLF. The message list, the SQL
  // message list and the SQL list fill the three fields in that order.
  EXPECT_EQ(H.Log, std::vector<std::string>{
                       "data:ISC ERROR CODE:1\r\n|SQL ERROR CODE:-902\r\n|SELECT 1\r\n"});
  EXPECT_TRUE(Log.empty());
}

TEST_F(DefaultHandleExceptionTest, OtherExceptionsTryTheHookThenTheHandlerThenTheStandardDisplay) {
  struct Case {
    const char* Name;
    bool Handler, Hook, HookHandles, HandlerHandles;
    std::vector<std::string> HandlerLog, Log;
  };
  // The tried order is hook, then handler, then standard display. A hook that sets Handled stops
  // the chain before the handler, and a handler that declines passes the exception on to the
  // standard display.
  const Case Cases[] = {
      {"nothing installed", false, false, false, false, {}, {"standard:x"}},
      {"hook handles", true, true, true, false, {}, {"hook"}},
      {"hook declines, handler handles", true, true, false, true, {"show:x"}, {"hook"}},
      {"handler declines", true, false, false, false, {"show:x"}, {"standard:x"}},
  };
  for (const Case& C : Cases) {
    Log.clear();
    TRecordingHandler H(nullptr);
    H.HandleInShow = C.HandlerHandles;
    DA_ApplicationHandler = C.Handler ? &H : nullptr;
    DA_OnShowException = nullptr;
    if (C.Hook)
      DA_OnShowException = [&](TObject*, Exception&, bool& Handled) {
        Log.push_back("hook");
        Handled = C.HookHandles;
      };
    Exception E(u"x");
    TDA_ApplicationHandler::DefaultHandleException(nullptr, E);
    EXPECT_EQ(H.Log, C.HandlerLog) << C.Name;
    EXPECT_EQ(Log, C.Log) << C.Name;
    DA_ApplicationHandler = nullptr;
  }
}

}  // namespace
