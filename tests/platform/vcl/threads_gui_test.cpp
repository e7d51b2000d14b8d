// Work from other threads reaches the GUI thread: posted window messages and the GUI thread's
// home queue, drained by every loop of the application.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Forms.h"
#include "StdCtrls.h"
#include "ThreadQueue.h"
#include "Threads.h"

namespace {
class ThreadsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Application->Initialize();
    Gui = GetCurrentThreadId();
    F = new TForm(nullptr);
  }
  void TearDown() override {
    Application->SetOnException(nullptr);
    delete F;
  }
  UInt64 Gui = 0;
  TForm* F = nullptr;
};
}  // namespace

TEST_F(ThreadsTest, WorkPostedFromAnotherThreadRunsOnTheGuiThreadInOrder) {
  auto* B = new TButton(F);
  B->SetParent(F);
  HWND H = B->Handle();
  std::vector<int> Items, Messages;
  std::vector<UInt64> On;
  TWndMethod Old = B->WindowProc();
  B->SetWindowProc([&](TMessage& M) {
    if (M.Msg == WM_APP + 3) {
      Messages.push_back(static_cast<int>(M.LParam));
      On.push_back(GetCurrentThreadId());
    }
    Old(M);
  });
  std::thread Worker([&] {
    for (int I = 1; I <= 3; ++I) {
      PostToThread(Gui, [&, I] {
        Items.push_back(I);
        On.push_back(GetCurrentThreadId());
      });
      EXPECT_TRUE(PostMessage(H, WM_APP + 3, 0, I));
    }
  });
  Worker.join();
  EXPECT_TRUE(Items.empty() && Messages.empty());  // nothing runs on the posting thread
  Application->ProcessMessages();
  // Each road keeps its order; the two are independent of each other.
  EXPECT_EQ(Items, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Messages, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(On, std::vector<UInt64>(6, Gui));
  B->SetWindowProc(Old);
}

// A modal loop waiting for input wakes up for posted work, and an item that raises is shown
// without losing the items after it.
TEST_F(ThreadsTest, ModalLoopsDrainTheQueueAndExceptionsReachTheApplication) {
  std::vector<String> Shown;
  Application->SetOnException([&](TObject*, Exception* E) { Shown.push_back(E->Message()); });
  std::atomic<bool> Showing{false};
  F->SetOnShow([&](TObject*) { Showing = true; });
  std::thread Worker([&] {
    while (!Showing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the loop is waiting now
    PostToThread(Gui, [] { throw Exception(u"from the queue"); });
    PostToThread(Gui, [&] { F->SetModalResult(mrOk); });
  });
  TModalResult R = F->ShowModal();
  Worker.join();
  EXPECT_EQ(R, mrOk);
  EXPECT_EQ(Shown, std::vector<String>{u"from the queue"});
  EXPECT_EQ(HomeQueueForThread(Gui)->Count(), 0);
}

TEST_F(ThreadsTest, PostedMessagesAndPostedWorkKeepOneOrder) {
  auto* B = new TButton(F);
  B->SetParent(F);
  HWND H = B->Handle();
  std::vector<std::string> Seen;
  B->SetWindowProc([&, Old = B->WindowProc()](TMessage& M) {
    if (M.Msg >= WM_USER) Seen.push_back("msg " + std::to_string(M.Msg - WM_USER));
    Old(M);
  });
  PostMessage(H, WM_USER + 1, 0, 0);
  PostToThread(Gui, [&] { Seen.push_back("work 1"); });
  std::thread Worker([&] {
    PostMessage(H, WM_USER + 2, 0, 0);
    PostToThread(Gui, [&] { Seen.push_back("work 2"); });
    PostMessage(H, WM_USER + 3, 0, 0);
  });
  Worker.join();
  PostMessage(H, WM_USER + 4, 0, 0);
  // Mouse messages waiting in the queue can be taken back; the others stay.
  PostMessage(H, WM_LBUTTONUP, 0, 0);
  PostMessage(H, WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(PurgeMouseMessages(), 2);
  for (int I = 0; I < 50 && Seen.size() < 6; ++I) Application->ProcessMessages();
  EXPECT_EQ(Seen,
            (std::vector<std::string>{"msg 1", "work 1", "msg 2", "work 2", "msg 3", "msg 4"}));
}

TEST_F(ThreadsTest, AWindowsQueuedButtonReleasesCanBeTakenBack) {
  std::vector<std::string> Seen;
  auto Watch = [&](TWinControl* C, const std::string& Name) {
    C->SetWindowProc([&Seen, Name, Old = C->WindowProc()](TMessage& M) {
      if (M.Msg >= WM_MOUSEFIRST && M.Msg <= WM_MOUSELAST)
        Seen.push_back(Name + (M.Msg == WM_LBUTTONUP ? " up " : " move ") +
                       std::to_string(M.LParam));
      Old(M);
    });
  };
  auto* A = new TButton(F);
  A->SetParent(F);
  auto* B = new TButton(F);
  B->SetParent(F);
  Watch(A, "A");
  Watch(B, "B");
  PostMessage(A->Handle(), WM_LBUTTONUP, 0, 1);
  PostMessage(A->Handle(), WM_MOUSEMOVE, 0, 2);
  PostMessage(B->Handle(), WM_LBUTTONUP, 0, 3);
  PostMessage(A->Handle(), WM_LBUTTONUP, 0, 4);
  // A's releases go; its move and the other window's release stay, in their order.
  EXPECT_EQ(RemoveQueuedMouseMessages(A->Handle(), WM_LBUTTONUP, WM_LBUTTONUP), 2);
  EXPECT_EQ(RemoveQueuedMouseMessages(A->Handle(), WM_LBUTTONUP, WM_LBUTTONUP), 0);
  Application->ProcessMessages();
  EXPECT_EQ(Seen, (std::vector<std::string>{"A move 2", "B up 3"}));
  // A purge counts only what was still to come.
  PostMessage(A->Handle(), WM_LBUTTONUP, 0, 5);
  PostMessage(B->Handle(), WM_LBUTTONUP, 0, 6);
  EXPECT_EQ(RemoveQueuedMouseMessages(B->Handle(), WM_MOUSEFIRST, WM_MOUSELAST), 1);
  EXPECT_EQ(PurgeMouseMessages(), 1);
  Application->ProcessMessages();
  EXPECT_EQ(Seen.size(), 2u);
}

#ifndef NDEBUG
TEST_F(ThreadsTest, ControlsRefuseMessagesSentFromOtherThreads) {
  HWND H = F->Handle();
  bool Refused = false, SendRefused = false;
  std::thread Worker([&] {
    try {
      F->Perform(WM_NULL);
    } catch (const EAssertionFailed&) {
      Refused = true;
    }
    try {
      SendMessage(H, WM_NULL, 0, 0);
    } catch (const EAssertionFailed&) {
      SendRefused = true;
    }
  });
  Worker.join();
  EXPECT_TRUE(Refused);
  EXPECT_TRUE(SendRefused);
}
#endif
